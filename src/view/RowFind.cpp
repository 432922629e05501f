#include "RowFind.h"

#include "PatternSearch.h"
#include "ThreadedPass.h"

#include <algorithm>
#include <atomic>
#include <vector>

bool TRecordFinder::Holds(std::size_t record, TLogCursor& cursor) {
    if (Search.Pattern())
        return PatternHolds(record, cursor);
    const auto line = cursor.LineRead(record, MessageColumn);
    const TLogItem item(line.value_or(std::string_view()), Log.Tag(record));
    return line && (Search.FoundIn(item.Thread()) || Search.FoundIn(item.LC()) ||
                    Search.FoundIn(item.Time()) || Search.FoundIn(item.Date()) ||
                    cursor.Contains(record, MessageColumn, Search));
}

bool TRecordFinder::PatternHolds(std::size_t record, TLogCursor& cursor) {
    const TLogCursor::TPlace place = cursor.PlaceOf(record);
    // A launch tag stands for many records: its answer is kept for its span. An empty line has
    // no tag, and the empty text's answer is kept too.
    if (record < Span.First || record >= Span.End) {
        Span = Log.LaunchSpanAt(record);
        SpanHolds = Search.FoundIn(Span.Tag.View());
    }
    if (place.Length == 0 && !EmptyHolds)
        EmptyHolds = Search.FoundIn({});
    const bool tagHolds = place.Length == 0 ? *EmptyHolds : SpanHolds;
    // The cells but the launch tag lie in the line: a line the window's search rules out is
    // not matched cell by cell, nor read at all when the tag does not hold the pattern either.
    const bool mayHold = cursor.MayContain(place, 0, Search);
    if (!mayHold && !tagHolds)
        return false;
    const auto line = cursor.LineRead(place, MessageColumn);
    if (!line)
        return false;
    if (tagHolds)
        return true;
    const TLogItem item(*line, place.Length == 0 ? TLaunchTag() : Span.Tag);
    return Search.FoundIn(item.Thread()) || Search.FoundIn(item.Time()) ||
           Search.FoundIn(item.Date()) || cursor.Contains(place, MessageColumn, Search);
}

std::optional<TRowFound> FindOnThreads(const TLog& log, const TLogGrid& grid,
                                       const TTextSearch& search, std::size_t firstRow,
                                       std::size_t endRow, unsigned threads,
                                       const std::function<bool(std::size_t done)>& stopAsked) {
    const std::size_t rows = endRow > firstRow ? endRow - firstRow : 0;
    const std::size_t stretches = (rows + FindStretchRows - 1) / FindStretchRows;
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, stretches));
    // A pattern's rows are counted one by one: a line may cost it a good part of a second.
    const bool pattern = search.Pattern() != nullptr;
    std::atomic<std::size_t> nextStretch{0};
    std::atomic<std::size_t> best{SIZE_MAX}; // the nearest row found so far
    std::atomic<std::size_t> done{0};
    // Each thread's rows whose match the engine could not decide.
    std::vector<std::vector<std::size_t>> undecided(parts);
    const auto searchStretches = [&](std::size_t part, const std::atomic<bool>& stop) {
        TRecordFinder finder(log, search);
        TLogCursor cursor(log);
        std::vector<std::size_t>& mine = undecided[part];
        for (;;) {
            // Stretches are taken in order: once one begins after the nearest row found, so
            // does every one left.
            const std::size_t from = firstRow + nextStretch.fetch_add(1) * FindStretchRows;
            if (from >= endRow || from > best.load())
                return;
            const std::size_t to = std::min(endRow, from + FindStretchRows);
            cursor.LimitTo(log.LineStart(static_cast<std::size_t>(*grid.RecordIndex(to - 1)) + 1));
            std::size_t counted = from;
            for (std::size_t row = from; row < to; ++row) {
                if (stop.load(std::memory_order_relaxed) ||
                    row > best.load(std::memory_order_relaxed)) {
                    done += row - counted;
                    return;
                }
                const auto record = static_cast<std::size_t>(*grid.RecordIndex(row));
                const std::uint64_t undecidedBefore = TPatternSearch::UndecidedOnThisThread();
                const bool found = finder.Holds(record, cursor);
                // A match the stop cut short answers nothing.
                if (stop.load())
                    return;
                if (found) {
                    std::size_t nearest = best.load();
                    while (row < nearest && !best.compare_exchange_weak(nearest, row)) {
                    }
                    return;
                }
                if (TPatternSearch::UndecidedOnThisThread() != undecidedBefore)
                    mine.push_back(row);
                if (pattern) {
                    ++done;
                    counted = row + 1;
                }
            }
            done += to - counted;
        }
    };
    if (!RunOnThreads(log, parts, searchStretches,
                      [&] { return stopAsked && stopAsked(done.load()); }))
        return std::nullopt;
    TRowFound result;
    if (best.load() != SIZE_MAX)
        result.Row = best.load();
    for (const auto& rowsOfPart : undecided)
        result.UndecidedLines += static_cast<std::uint64_t>(std::count_if(
            rowsOfPart.begin(), rowsOfPart.end(), [&](std::size_t row) { return row < best; }));
    return result;
}
