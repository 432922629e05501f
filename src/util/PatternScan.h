#pragma once
// A pattern scanned over a whole window of lines at once by Hyperscan, a multi-pattern engine
// that runs in time linear in the bytes, to tell which lines may hold a match. The engine folds
// only ASCII letters and knows only ASCII word and space characters, so the pattern is rewritten
// for it: each letter becomes the class of its Windows-1251 case pair, and \w, \s and the classes
// become the explicit sets of bytes the program's own tables give them. What the engine cannot
// express (anchors, word boundaries, lookarounds, atomic groups, possessive repeats) is dropped
// or widened, so that the rewritten pattern matches at least wherever the original does: what it
// reports is where to run the original, never an answer of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct hs_database;
struct hs_scratch;

// The engine's memory for one scan, one a thread: each cursor over the file keeps its own.
class TScanScratch {
public:
    TScanScratch() = default;
    ~TScanScratch();
    TScanScratch(const TScanScratch&) = delete;
    TScanScratch& operator=(const TScanScratch&) = delete;

private:
    friend class TPatternScan;
    hs_scratch* Scratch = nullptr;
    std::uint64_t SizedFor = 0; // the scan whose database the scratch last fitted
};

class TPatternScan {
public:
    // The pattern rewritten for the engine (see above); none where a construct cannot be
    // rewritten (back references, recursion, conditions, options other than the letter case,
    // Unicode properties, POSIX classes). `exact` says nothing was dropped or widened.
    static std::optional<std::string> Rewrite(std::string_view pattern, bool* exact = nullptr);

    // None where the pattern cannot be rewritten or the engine rejects the rewriting (one that
    // matches an empty text, one too large).
    static std::unique_ptr<TPatternScan> Make(std::string_view pattern);
    ~TPatternScan();
    TPatternScan(const TPatternScan&) = delete;
    TPatternScan& operator=(const TPatternScan&) = delete;

    // Appends to `ends`, in increasing order and once each, the offsets in `text` just past the
    // last byte of every match of the rewritten pattern; every match of the original pattern
    // that lies in `text` is among them. False when the engine failed, and `ends` says nothing.
    bool Ends(std::string_view text, std::vector<std::uint32_t>& ends, TScanScratch& scratch) const;

private:
    TPatternScan() = default;
    hs_database* Database = nullptr;
    std::uint64_t Id = 0; // tells scans apart for their scratch, addresses being reused
};
