#pragma once
// The filter of the log view: five values, one per record field that can be restricted. An empty
// value restricts nothing. The date, launch and thread values keep at most 10, 3 and 4
// characters whatever is stored into them. The text is plain, or a pattern when TextRegex is on.
// Beside them: a text that hides the messages holding it (plain or a pattern of its own), and
// the value a pattern's group must capture (TCaptureFilter).

#include "CaptureFilter.h"
#include "LogCursor.h"
#include "MarkedFilter.h"
#include "TextSearch.h"
#include "TimeRange.h"
#include "uLog.h"

#include <bitset>
#include <string>
#include <string_view>

class TFilter {
public:
    const std::string& FilterChars() const { return Chars; }
    std::string_view FilterLC() const { return LC.View(); }
    std::string_view FilterDate() const { return Date.View(); }
    std::string_view FilterThread() const { return Thread.View(); }
    const std::string& FilterText() const { return Text; }
    bool FilterTextRegex() const { return TextRegex; }
    // The search the text value runs: for highlighting its matches and counting the lines a
    // pattern could not decide.
    const TTextSearch& TextMatcher() const { return TextSearch; }
    // The text whose messages are hidden, and its mode.
    const std::string& FilterTextOut() const { return TextOut; }
    bool FilterTextOutRegex() const { return TextOutRegex; }
    const TTextSearch& TextOutMatcher() const { return TextOutSearch; }
    // Whether some value runs a pattern over the lines: a rebuild then gives the window its turn
    // every few records.
    bool RunsPattern() const {
        return TextSearch.Pattern() || TextOutSearch.Pattern() || Capture.IsOn();
    }
    // The lines the values' patterns could not decide so far.
    std::uint64_t Undecided() const {
        return TextSearch.Undecided() + TextOutSearch.Undecided() + Capture.Undecided();
    }

    void SetFilterChars(std::string_view chars);
    void SetFilterLC(std::string_view lc) { LC.Assign(lc); }
    void SetFilterDate(std::string_view date) { Date.Assign(date); }
    void SetFilterThread(std::string_view thread) { Thread.Assign(thread); }
    // The text in the present mode; the mode keeps the present text. Clear makes it plain.
    void SetFilterText(std::string_view text);
    void SetFilterTextRegex(bool regex);
    void SetFilterTextOut(std::string_view text);
    void SetFilterTextOutRegex(bool regex);
    void Clear();

    // Kind first, then launch, date and thread; the costly text test last, and only for a record
    // that passed the others.
    bool ItemMatchesFilter(const TLogItem& item) const {
        return KindMatches(item.Kind()) && LaunchMatches(item.LC()) && ColumnsMatch(item) &&
               (TextSearch.Empty() || TextSearch.FoundIn(item.Text())) &&
               (TextOutSearch.Empty() || !TextOutSearch.FoundIn(item.Text())) &&
               Capture.Matches(item.Text());
    }

    // The tests a record's index can answer without reading its line.
    bool KindMatches(char kind) const {
        return Chars.empty() || KindSet[static_cast<unsigned char>(kind)];
    }
    bool ChecksLaunch() const { return !LC.Empty(); }
    bool LaunchMatches(std::string_view lc) const { return LC.Empty() || lc == LC.View(); }
    // The date and thread columns.
    bool ColumnsMatch(const TLogItem& item) const {
        return (Date.Empty() || item.Date() == Date.View()) &&
               (Thread.Empty() || item.Thread() == Thread.View());
    }

    // Whether record `index` of `log` passes: kind and launch from the index, then the line read
    // through `cursor` only as far as the filter needs it (a line of megabytes a window at a
    // time).
    bool RecordMatches(const TLog& log, std::size_t index, TLogCursor& cursor) const {
        return Marked.Matches(index) && KindMatches(log.Kind(index)) &&
               MatchesBeyondKind(log, index, cursor);
    }
    // Calls `visit(index)` for each record of [first, last) that passes, in order: as
    // RecordMatches decides, with the kinds tested a chunk of the index at a time.
    template <typename Visit>
    void ForEachMatch(const TLog& log, std::size_t first, std::size_t last, TLogCursor& cursor,
                      Visit&& visit) const {
        if (Marked.IsOn()) {
            // Only the marked records are visited.
            for (std::size_t index = Marked.FirstCandidate(first); index < last;
                 index = Marked.FirstCandidate(index + 1))
                if (KindMatches(log.Kind(index)) && MatchesBeyondKind(log, index, cursor))
                    visit(index);
            return;
        }
        const auto rest = [&](std::size_t index) {
            if (MatchesBeyondKind(log, index, cursor))
                visit(index);
        };
        if (Chars.empty() && !ChecksLaunch() && !Capture.IsOn()) {
            // Every record is visited: the index's walk gives each line's place, where asking
            // the index for it would decode it again for every record. (The launch and the
            // captured value ask the index themselves.)
            log.ForEachLine(
                first, last, [&](std::size_t index, std::uint64_t start, std::size_t length, char) {
                    if (MatchesBeyondKind(log, index, cursor, TLogCursor::TPlace{start, length}))
                        visit(index);
                });
        } else if (Chars.empty()) {
            for (std::size_t index = first; index < last; ++index)
                rest(index);
        } else {
            log.ForEachOfKinds(first, last, KindSet, rest);
        }
    }

    // The same values: a filter that shows the same records.
    friend bool operator==(const TFilter& a, const TFilter& b) {
        return a.Chars == b.Chars && a.LC == b.LC && a.Date == b.Date && a.Thread == b.Thread &&
               a.Text == b.Text && a.TextRegex == b.TextRegex && a.TextOut == b.TextOut &&
               a.TextOutRegex == b.TextOutRegex && a.Time == b.Time && a.Marked == b.Marked &&
               a.Capture == b.Capture;
    }

    // The status bar's summary: kinds, date, launch, thread and "text" (a pattern as /text/), or
    // "выкл." for none. The text hidden follows as кроме "text" (/text/), then the time range,
    // the marks and the captured value.
    std::string FilterDescription() const;

    // The time range, beside the five values: cleared, compared and described with them.
    TTimeRange Time;
    // Only marked records pass while it is on; it is not saved with the five values.
    TMarkedFilter Marked;
    // Only records whose pattern's group captured one value pass while it is on; not saved.
    TCaptureFilter Capture;

private:
    bool MatchesBeyondKind(const TLog& log, std::size_t index, TLogCursor& cursor) const {
        return MatchesBeyondKind(log, index, cursor, index);
    }
    // `line` is the record's index, or its line's place when the caller knows it.
    template <typename Line>
    bool MatchesBeyondKind(const TLog& log, std::size_t index, TLogCursor& cursor,
                           const Line& line) const {
        if (ChecksLaunch() && !LaunchMatches(log.Tag(index).View()))
            return false;
        if (!Time.RecordMatches(log, index))
            return false;
        if (!Date.Empty() || !Thread.Empty()) {
            // A line the file no longer holds matches nothing: its blank columns are not the
            // log's.
            const auto head = cursor.LineRead(line, MessageColumn);
            if (!head || !ColumnsMatch(TLogItem(*head, {})))
                return false;
        }
        if (!TextSearch.Empty() && !cursor.Contains(line, MessageColumn, TextSearch))
            return false;
        // A line the file no longer holds holds no text to hide it by, and passes nothing.
        if (!TextOutSearch.Empty() &&
            (cursor.Contains(line, MessageColumn, TextOutSearch) || cursor.ReadFailed()))
            return false;
        return !Capture.IsOn() || Capture.RecordMatches(index, cursor);
    }

    std::string Chars;
    std::bitset<256> KindSet;
    TBoundedString<3> LC;
    TBoundedString<10> Date;
    TBoundedString<4> Thread;
    std::string Text;
    bool TextRegex = false;
    TTextSearch TextSearch;
    std::string TextOut;
    bool TextOutRegex = false;
    TTextSearch TextOutSearch;
};
