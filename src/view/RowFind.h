#pragma once
// Find's search over the grid's rows: whether a record's row holds the text in one of its cells,
// and the first record row that does from a row on, searched in stretches on threads at once.

#include "LogCursor.h"
#include "LogGrid.h"
#include "TextSearch.h"
#include "uLog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// Whether `search` occurs in a cell of a record's row (message, thread, launch tag, time, date),
// each cell on its own. A line the file no longer holds is found in none of its cells. Keeps the
// last launch tag's answer, since a tag stands for many records: one a thread.
class TRecordFinder {
public:
    TRecordFinder(const TLog& log, const TTextSearch& search) : Log(log), Search(search) {}
    bool Holds(std::size_t record, TLogCursor& cursor);

private:
    bool PatternHolds(std::size_t record, TLogCursor& cursor);

    const TLog& Log;
    const TTextSearch& Search;
    // The launch span of the last record a pattern was looked for in, and whether its tag
    // holds the pattern; whether the empty text does, once asked.
    TLog::TLaunchSpan Span;
    bool SpanHolds = false;
    std::optional<bool> EmptyHolds;
};

// A search of rows shorter than this stays on the calling thread; each thread takes stretches of
// this many rows, the nearest to the start first.
constexpr std::size_t FindStretchRows = 8192;

struct TRowFound {
    // The first row that holds the text; none when no row does.
    std::optional<std::size_t> Row;
    // The rows before it (every row searched when none holds it) whose match a pattern could
    // not decide: they count as not holding it.
    std::uint64_t UndecidedLines = 0;
};

// The first of the rows [firstRow, endRow), record rows whose records the log holds, that holds
// `search`, found as one thread going down them finds it: stretches of rows searched by up to
// `threads` threads at once, the nearest match winning, and a stretch after a match found
// dropped. `stopAsked(done)`, given the rows decided so far, is called on the calling thread
// every few hundredths of a second; once it says yes the threads stop within a row or a step of
// a long match, and the answer is none.
std::optional<TRowFound> FindOnThreads(const TLog& log, const TLogGrid& grid,
                                       const TTextSearch& search, std::size_t firstRow,
                                       std::size_t endRow, unsigned threads,
                                       const std::function<bool(std::size_t done)>& stopAsked);
