#include "ParallelFilter.h"

#include "LogCursor.h"
#include "ThreadedPass.h"

#include <algorithm>

std::size_t PartsFor(std::size_t count, unsigned threads) {
    return std::max<std::size_t>(1, std::min<std::size_t>(threads, count / MinStretchRecords));
}

bool FilterSuitsThreads(const TFilter& filter) {
    const bool readsMessages =
        !filter.TextMatcher().Empty() || !filter.TextOutMatcher().Empty() || filter.Capture.IsOn();
    return readsMessages && !filter.Time.IsSet() && !filter.Marked.IsOn();
}

bool FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                     unsigned threads, const std::function<bool(std::size_t done)>& stopAsked,
                     std::vector<std::vector<std::size_t>>& found) {
    const std::size_t count = last > first ? last - first : 0;
    const std::size_t parts = PartsFor(count, threads);
    found.resize(parts);
    for (std::vector<std::size_t>& part : found)
        part.clear();
    // The stop is looked at between chunks; a pattern's long match asks it within the match. A
    // pattern's records are counted one by one: a line may cost it a good part of a second, and
    // the progress window's count must move with every record done.
    const std::size_t chunk = filter.RunsPattern() ? 1 : 4096;
    return RunOnThreads(
        log, parts,
        [&](std::size_t part, const std::atomic<bool>& stop, std::atomic<std::size_t>& done) {
            const std::size_t from = first + count * part / parts;
            const std::size_t to = first + count * (part + 1) / parts;
            TLogCursor cursor(log);
            // Appended to here, with its room from the last pass: the parts' vectors lie side
            // by side, and a thread appending to one would fight the others over the cache
            // line they share.
            std::vector<std::size_t> out;
            out.swap(found[part]);
            for (std::size_t at = from; at < to && !stop;) {
                const std::size_t next = std::min(to, at + chunk);
                filter.ForEachMatch(log, at, next, cursor,
                                    [&out](std::size_t index) { out.push_back(index); });
                done += next - at;
                at = next;
            }
            found[part].swap(out);
        },
        stopAsked);
}

std::optional<std::vector<std::size_t>>
FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                unsigned threads, const std::function<bool(std::size_t done)>& stopAsked) {
    std::vector<std::vector<std::size_t>> found;
    if (!FilterOnThreads(log, filter, first, last, threads, stopAsked, found))
        return std::nullopt;
    std::vector<std::size_t> passed;
    std::size_t total = 0;
    for (const auto& part : found)
        total += part.size();
    passed.reserve(total);
    for (const auto& part : found)
        passed.insert(passed.end(), part.begin(), part.end());
    return passed;
}
