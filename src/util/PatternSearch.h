#pragma once
// A Perl-compatible pattern matched against Windows-1251 text, letter case ignored as the plain
// text search ignores it. The engine is PCRE2 with its JIT, given character tables made from the
// program's own Windows-1251 tables: Cyrillic letters, Ё/ё included, fold and count as letters
// whatever locale the program runs in, and a line's bytes are matched as they are, never
// converted. A text on which the engine runs into its limits counts as not matching; such texts
// are counted, so that the user can be told.

#include "FoldedSearch.h"
#include "PatternScan.h"
#include "PatternShape.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The character tables the engine is given, in PCRE2's layout (pcre2_maketables).
const std::uint8_t* PatternCharacterTables();

// A pattern that does not compile: the engine's message and the offset in the pattern.
struct TPatternError {
    std::string Message;
    std::size_t Offset = 0;
    int Code = 0; // the engine's number for it
    // The reason in Russian (Windows-1251) for the common mistakes: brackets or parentheses not
    // closed or not opened, a quantifier with nothing to repeat, a bad escape, a bad range in a
    // class, a pattern too large; empty for the rarer ones, where only the engine's message is.
    std::string Russian() const;
};

// Where a search of one window of many lines has got to, kept by whoever holds the window and
// reset whenever the window holds other bytes.
struct TWindowScan {
    void Reset() {
        LiteralAt.clear();
        LiteralFrom.clear();
        NoSkip = false;
        Ends.clear();
        Scanned = false;
    }
    std::vector<std::size_t> LiteralAt;   // the next place of each literal at or after...
    std::vector<std::size_t> LiteralFrom; // ...this offset
    bool NoSkip = false;                  // the engine ran into its limits on this window
    // The scanning engine's pass over the window from ScannedFrom on: where matches end, from
    // there. Kept for the lines after, since one pass answers for all of them.
    std::vector<std::uint32_t> Ends;
    std::size_t ScannedFrom = 0;
    bool Scanned = false;
    TScanScratch Scratch; // kept across windows: it is sized for the pattern once
};

// Long work over many texts (a rebuild, a search) stopped while one text's match runs. While
// one is alive on a thread, a match there that needs more work than a small share of its limit
// is run in steps, the engine's limit growing to the full one (the answer is the one a single
// run gives), and `stop` is asked between steps and between the pieces of a long text. Once it
// says yes, every match on the thread ends at once as no match, uncounted, and Stopped() tells
// the work to drop what it found. While `stop` runs (it may let the windows repaint, which
// matches too), matches run whole, as with no interrupt.
class TPatternInterrupt {
public:
    explicit TPatternInterrupt(std::function<bool()> stop);
    ~TPatternInterrupt();
    TPatternInterrupt(const TPatternInterrupt&) = delete;
    TPatternInterrupt& operator=(const TPatternInterrupt&) = delete;

    // Asks `stop`, also between texts; true once it has said yes.
    bool Poll();
    bool Stopped() const { return IsStopped; }
    // The thread's interrupt that may be asked now, or none.
    static TPatternInterrupt* Active();

    // While one is alive, matches run whole, as while `stop` runs: the work hands the windows a
    // turn of its own, and what they match then is not the work's.
    class TAside {
    public:
        explicit TAside(TPatternInterrupt& interrupt)
            : Interrupt(interrupt), Was(interrupt.Asking) {
            Interrupt.Asking = true;
        }
        ~TAside() { Interrupt.Asking = Was; }
        TAside(const TAside&) = delete;
        TAside& operator=(const TAside&) = delete;

    private:
        TPatternInterrupt& Interrupt;
        bool Was;
    };

private:
    std::function<bool()> Stop;
    TPatternInterrupt* Outer;
    bool IsStopped = false;
    bool Asking = false;
};

class TPatternSearch {
public:
    explicit TPatternSearch(std::string_view pattern);
    ~TPatternSearch();
    TPatternSearch(const TPatternSearch&) = delete;
    TPatternSearch& operator=(const TPatternSearch&) = delete;

    // Compiles `pattern` only to tell whether it compiles.
    static std::optional<TPatternError> Check(std::string_view pattern);

    // A pattern that did not compile matches nothing.
    bool Valid() const { return Engine != nullptr; }
    const std::optional<TPatternError>& Error() const { return CompileError; }

    // Whether the pattern matches in `text`, the whole of what is searched (a message, a cell).
    bool FoundIn(std::string_view text) const;
    // The first match that starts at or after `from`. With `cut`, `text` is only the start of
    // what is searched: a match that may depend on what follows the cut is not given. Limits met
    // count as no match and are not counted: this serves painting.
    std::optional<TTextMatch> Match(std::string_view text, std::size_t from, bool cut) const;

    // For `window`, bytes of whole lines one after another: an offset at or after `from` that
    // no line holding a match (from `from` on) ends before (where a match could begin, or where
    // the first texts that every match holds lie); window.size() when no line after `from` can
    // hold one. Lines that end before it are skipped unread by the engine.
    std::size_t NextCandidate(std::string_view window, std::size_t from, TWindowScan& scan) const;

    // The texts so far on which the engine ran into its limits, counted as not matching.
    std::uint64_t Undecided() const { return UndecidedCount.load(std::memory_order_relaxed); }
    // The same on the calling thread alone, every pattern's together: a pass split over threads
    // tells which of its own texts were undecided while others count theirs.
    static std::uint64_t UndecidedOnThisThread() { return ThreadUndecided; }

    // The group whose text Capture gives: the one named v, else the first; 0 when the pattern
    // has no group (or did not compile).
    int CaptureGroup() const { return Group; }
    // What that group captured in the first match in `text`: a view into `text`, empty when the
    // group matched nothing; none when the pattern does not match, the group took no part, or
    // the engine ran into its limits (counted as Undecided). Threads may capture at once.
    std::optional<std::string_view> Capture(std::string_view text) const;

    // A text too long to hold at once (a line of megabytes), matched a piece at a time: what a
    // match in progress at the end of a piece needs is kept for the next one, so the answer is
    // FoundIn's of the whole text. A match that needs more than a few megabytes kept counts as
    // undecided.
    class TPieces {
    public:
        explicit TPieces(const TPatternSearch& pattern) : Pattern(pattern) {}
        enum class TStep { More, Found, NotFound };
        // `last` says the piece ends the text.
        TStep Feed(std::string_view piece, bool last);

        static constexpr std::size_t MaxHeld = std::size_t{4} << 20;

    private:
        const TPatternSearch& Pattern;
        std::string Held;      // the end of the pieces before, that a match may still need
        std::size_t Start = 0; // where in Held the next match may begin
        bool AtTextStart = true;
    };

private:
    // The compiled pattern and what running it needs.
    struct TEngine;
    enum class TSkip { Scan, Literals, Engine, None };

    std::unique_ptr<TEngine> Engine; // none when the pattern did not compile
    // The pattern as the scanning engine runs it over a window, when it can.
    std::unique_ptr<TPatternScan> Scanner;
    std::optional<TPatternError> CompileError;
    TPatternShape Shape;
    // The texts of Shape.Literals, set after set, and where each set ends.
    std::vector<TFoldedSearch> LiteralSearches;
    std::vector<std::size_t> LiteralSetEnds;
    TSkip Skip = TSkip::None;
    // How far before the next piece a match may look back.
    std::size_t LookBehind = 1;
    int Group = 0;
    // Counts an undecided text, for the pattern and for the thread.
    void CountUndecided() const {
        ++UndecidedCount;
        ++ThreadUndecided;
    }
    // Counted by every thread that runs the pattern.
    mutable std::atomic<std::uint64_t> UndecidedCount{0};
    static inline thread_local std::uint64_t ThreadUndecided = 0;
};
