#pragma once
// TLogCursor reads the lines of records visited in increasing order (a filter, a search, a copy)
// through a window of the log's bytes: a megabyte read at a time, so that going through ten
// million records costs a thousand reads rather than ten million.

#include "PatternSearch.h"
#include "TextSearch.h"
#include "uLog.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TLogCursor {
public:
    static constexpr std::size_t WindowBytes = std::size_t{1} << 20;

    explicit TLogCursor(const TLog& log) : Log(log) {}

    // Where a record's line lies in the log's bytes, for a caller that has it already (a walk
    // over the index, TLog::ForEachLine).
    struct TPlace {
        std::uint64_t Start = 0;
        std::size_t Length = 0;
    };
    TPlace PlaceOf(std::size_t index) const {
        return {Log.LineStart(index), Log.LineLength(index)};
    }

    // The line of record `index`, at most `maxBytes` of it; valid until the next call. None
    // when the file no longer holds what the load read (the log's FileChanged()).
    std::optional<std::string_view> LineRead(std::size_t index,
                                             std::size_t maxBytes = std::string::npos) {
        return LineRead(PlaceOf(index), maxBytes);
    }
    std::optional<std::string_view> LineRead(const TPlace& place,
                                             std::size_t maxBytes = std::string::npos) {
        const std::size_t length = std::min(place.Length, maxBytes);
        // A line in the window held is read at the cost of a few comparisons: passes call this
        // for every row.
        const bool held = Generation == Log.Generation() && place.Start >= WindowStart &&
                          place.Start + length <= WindowEnd;
        if (!held && !Cover(place.Start, length))
            return std::nullopt;
        return std::string_view(Window.get() + (place.Start - WindowStart), length);
    }
    // The same, empty when the file no longer holds it.
    std::string_view Line(std::size_t index, std::size_t maxBytes = std::string::npos) {
        return LineRead(index, maxBytes).value_or(std::string_view());
    }
    TLogItem Item(std::size_t index, std::size_t maxBytes = std::string::npos) {
        return TLogItem(Line(index, maxBytes), Log.Tag(index));
    }
    // Passes the line of record `index` from byte `from` on, in pieces of at most a window, so
    // that a line of megabytes is never gathered whole. False when the file changed.
    bool ForEachPiece(std::size_t index, std::size_t from,
                      const std::function<void(std::string_view)>& piece);

    // Whether the last read from the file failed: false from a call of Contains means then that
    // the line could not be read, not that it lacks the text.
    bool ReadFailed() const { return LastReadFailed; }

    // Whether `search` finds its text in the line of record `index` from byte `from` on. A line
    // longer than a window is searched a window at a time, each overlapping the one before by
    // the text's length less one. False when the file changed.
    bool Contains(std::size_t index, std::size_t from, const TTextSearch& search) {
        return Contains(PlaceOf(index), from, search);
    }
    bool Contains(const TPlace& place, std::size_t from, const TTextSearch& search) {
        // Plain text's common answers at once: the line starts between where the window was
        // last searched for the text and the place found there, and ends within the window.
        if (search.Id() == Found.Id && from < place.Length) {
            const std::uint64_t start = place.Start + from, end = place.Start + place.Length;
            if (start >= Found.From && start <= Found.At && end <= Found.WindowEnd)
                return Found.At + search.Size() <= end;
        }
        return ContainsSearched(place, from, search);
    }
    // For a pattern: false when no match of it can lie in the line of record `index` from byte
    // `from` on, told by the search of the whole window (TPatternSearch::NextCandidate) without
    // running the pattern on the line. Always true for plain text.
    bool MayContain(std::size_t index, std::size_t from, const TTextSearch& search) {
        return MayContain(PlaceOf(index), from, search);
    }
    bool MayContain(const TPlace& place, std::size_t from, const TTextSearch& search) {
        // The common answer at once: the line lies between where the window was last searched
        // for this pattern and the candidate found there.
        if (search.Id() == Clear.Id && place.Start + from >= Clear.From &&
            place.Start + place.Length <= Clear.To && from < place.Length &&
            place.Length - from <= WindowBytes)
            return false;
        return MayContainSearched(place, from, search);
    }

    // From here on a window reaches no further than the end of the block that holds the byte
    // before `end` (an offset of the log), unless a line asked for does: a pass split in
    // stretches reads no window of bytes that the next stretch, on another thread, reads again.
    // UINT64_MAX for no bound.
    void LimitTo(std::uint64_t end) { Limit = end; }

private:
    // Makes the window hold [offset, offset + length); false when the file changed.
    bool Cover(std::uint64_t offset, std::size_t length);
    // Whether `search` finds its text anywhere in the window, searched whole once per window:
    // when it does not, no line in the window holds it, and a filter or search that finds
    // nothing costs one pass over the bytes rather than one call a line.
    bool WindowMayContain(const TTextSearch& search);
    // MayContain and Contains past their answers at once.
    bool MayContainSearched(const TPlace& place, std::size_t from, const TTextSearch& search);
    bool ContainsSearched(const TPlace& place, std::size_t from, const TTextSearch& search);
    // A pattern's Contains: a line is matched only when the window's search puts a candidate in
    // it; a line longer than a window is matched a piece at a time.
    bool PatternContains(const TPlace& place, std::size_t from, const TTextSearch& search);
    // Whether the window's next candidate for `search` at or after `from` lies before `end`;
    // the window must hold [from, end).
    bool CandidateBefore(const TTextSearch& search, std::uint64_t from, std::uint64_t end);
    // For plain text: whether the window's first place of the text at or after `from` ends by
    // `end`; the window must hold [from, end). The place found answers for every line before
    // it, so that lines visited in order search the window once in all, however many of them
    // hold the text.
    bool TextBefore(const TTextSearch& search, std::uint64_t from, std::uint64_t end);

    const TLog& Log;
    std::unique_ptr<char[]> Window;
    std::size_t Capacity = 0;
    std::uint64_t Generation = 0;
    std::uint64_t WindowStart = 0;
    std::uint64_t WindowEnd = 0; // WindowStart when nothing is held
    std::uint64_t Limit = UINT64_MAX;
    bool LastReadFailed = false;
    // What the searches asked about last learnt of the window: a filter may test a line for a
    // text, a text to hide and a captured value, and none of them must make the others search
    // the window again.
    struct TSearched {
        std::uint64_t Id = UINT64_MAX; // the search, none when UINT64_MAX
        bool HasText = false;          // WindowMayContain's answer
        // A pattern's search of the window: where it started and the candidate it found.
        TWindowScan Scan;
        std::uint64_t CandidateFrom = UINT64_MAX;
        std::uint64_t CandidateAt = 0;
        // Plain text's: from where it was looked for, and its first place there (the window's
        // end for none).
        std::uint64_t TextFrom = UINT64_MAX;
        std::uint64_t TextAt = 0;
    };
    // The slot of `search`; `fresh` when it was taken for it now.
    TSearched& SlotOf(const TTextSearch& search, bool& fresh);
    std::array<TSearched, 3> Searched;
    std::size_t NextSlot = 0;
    // The bytes [From, To) of the window that the last search for a pattern's candidate (of the
    // search Id) found none in; forgotten when the window is read anew.
    struct TClear {
        std::uint64_t Id = UINT64_MAX;
        std::uint64_t From = 0, To = 0;
    } Clear;
    // The first place At of the plain text of the search Id in the window's bytes from From on,
    // the window then ending at WindowEnd (At is WindowEnd for none); forgotten when the window is
    // read anew.
    struct TFound {
        std::uint64_t Id = UINT64_MAX;
        std::uint64_t From = 0, At = 0, WindowEnd = 0;
    } Found;
};
