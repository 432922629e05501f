// A pattern and the lines of a log, both arbitrary bytes. Whatever the pattern, the text filter
// passes a record through the cursor (skipping what its search of the window rules out) exactly
// when the record's message on its own matches; a message fed in small pieces is decided as the
// whole; a match found in the start of a message is one in the whole; and find stops at the
// first row one of whose cells, each on its own, matches.
//
// Input: one byte n, then n bytes of pattern, one byte for the size of the pieces, then the log's
// lines separated by LF (CR, which ends a line in a log, is left out).

#include "LogView.h"
#include "PatternSearch.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TStep = TPatternSearch::TPieces::TStep;

TStep FeedInPieces(const TPatternSearch& pattern, std::string_view text, std::size_t size) {
    TPatternSearch::TPieces pieces(pattern);
    TStep step = TStep::More;
    for (std::size_t from = 0; step == TStep::More; from += size) {
        const std::size_t n = std::min(size, text.size() - from);
        step = pieces.Feed(text.substr(from, n), from + n >= text.size());
    }
    return step;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t patternLength = std::min<std::size_t>(data[0], size - 1);
    const std::string pattern(reinterpret_cast<const char*>(data) + 1, patternLength);
    std::size_t at = 1 + patternLength;
    const std::size_t pieceSize = at < size ? data[at++] % 16 + 1 : 1;

    TLog log("");
    std::string line;
    for (; at <= size; ++at) {
        if (at == size || data[at] == '\n') {
            log.ParseLine(line);
            line.clear();
        } else if (data[at] != '\r') {
            line.push_back(static_cast<char>(data[at]));
        }
    }

    TFilter filter;
    filter.SetFilterTextRegex(true);
    filter.SetFilterText(pattern);
    const TTextSearch& search = filter.TextMatcher();
    const TPatternSearch* compiled = search.Pattern();
    TLogCursor cursor(log);
    for (std::size_t i = 0; i < log.Count(); ++i) {
        const TLogItem item = log.Item(i);
        const std::uint64_t before = search.Undecided();
        const bool alone = filter.ItemMatchesFilter(item);
        Check(filter.RecordMatches(log, i, cursor) == alone);
        if (compiled == nullptr || search.Undecided() != before)
            continue;
        const std::string_view message = item.Text();
        const TStep pieces = FeedInPieces(*compiled, message, pieceSize);
        if (search.Undecided() == before)
            Check((pieces == TStep::Found) == alone);
        const auto match = compiled->Match(message, 0, false);
        if (search.Undecided() == before && match)
            Check(alone);
        // A match in the start of the message, told so, is a match of the whole.
        const auto start = compiled->Match(message.substr(0, message.size() / 2), 0, true);
        if (start && search.Undecided() == before)
            Check(alone);
    }

    TLogView view(log, filter);
    filter.Clear();
    view.ShowLog();
    view.Grid.SelectRow(1);
    view.FindText = pattern;
    view.FindRegex = true;
    const TTextSearch find(pattern, true);
    const bool found = view.FindLogText();
    if (view.UndecidedLines != 0 || pattern.empty())
        return 0;
    const std::size_t last = found ? view.Grid.Row() : view.Grid.RowCount() - 1;
    for (std::size_t row = 2; row <= last; ++row) {
        bool any = false;
        for (int col = 1; col < TLogGrid::ColCount; ++col)
            any = any || find.FoundIn(view.Grid.Cell(col, row));
        if (find.Undecided() != 0)
            return 0;
        Check(any == (found && row == last));
    }
    return 0;
}
