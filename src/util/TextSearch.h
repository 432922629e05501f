#pragma once
// Case-insensitive substring search over Windows-1251 text: Latin and Cyrillic letters fold
// alike. The needle is folded once; the haystack is scanned sixteen bytes at a time for the
// needle's first and last bytes in either case, and only candidates are compared in full.
// Made as a pattern, the search runs a Perl-compatible pattern instead (TPatternSearch), behind
// the same calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TPatternSearch;

// Where a search matched in a text: its first byte and its length.
struct TTextMatch {
    std::size_t Start = 0;
    std::size_t Length = 0;
    friend bool operator==(const TTextMatch&, const TTextMatch&) = default;
};

class TTextSearch {
public:
    TTextSearch() = default;
    explicit TTextSearch(std::string_view needle);
    // With `pattern`, `text` is a pattern; one that does not compile matches nothing.
    TTextSearch(std::string_view text, bool pattern);

    // True when the needle occurs in `text`, letter case ignored. An empty needle occurs
    // everywhere; callers that want otherwise check Empty() first.
    bool FoundIn(std::string_view text) const;
    // The first match that starts at or after `from`. With `cut`, `text` is only the start of
    // what is searched (a pattern's match that may depend on what follows is not given).
    std::optional<TTextMatch> Match(std::string_view text, std::size_t from = 0,
                                    bool cut = false) const;
    bool Empty() const { return Needle.empty(); }
    std::size_t Size() const { return Needle.size(); }
    // Tells searches apart: every search made from a needle gets its own, and copies share it.
    std::uint64_t Id() const { return SearchId; }
    // The pattern the search runs, or none for plain text.
    const TPatternSearch* Pattern() const { return PatternMode.get(); }
    // Texts on which a pattern ran into the engine's limits, counted as not matching.
    std::uint64_t Undecided() const;

private:
    // Where the needle first occurs in `text`, or npos.
    std::size_t Position(std::string_view text) const;

    std::string Needle; // folded to lower case; a pattern as given
    char First[2] = {}; // the needle's first byte, lower and upper
    char Last[2] = {};  // and its last byte
    std::uint64_t SearchId = 0;
    std::shared_ptr<const TPatternSearch> PatternMode; // copies share the compiled pattern
};
