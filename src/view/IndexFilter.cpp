/*
 * Decides which records of a range pass from each one's kind and launch tag. PassOnIndex cuts the
 * range into stretches and Pass fills each, on the calling thread when there is one and through
 * RunOnThreads otherwise. A task writes only to its own element, so the results need no lock.
 */
#include "IndexFilter.h"

#include "ThreadedPass.h"

#include <bitset>

bool FilterReadsNoLine(const TFilter& filter) {
    return filter.FilterDate().empty() && filter.FilterThread().empty() &&
           filter.FilterText().empty() && filter.FilterTextOut().empty() && !filter.Time.IsSet() &&
           !filter.Marked.IsOn() && !filter.Capture.IsOn();
}

namespace {

void Pass(const TLog& log, const TFilter& filter, TPassedStretch& stretch) {
    std::bitset<256> errors;
    errors.set(static_cast<unsigned char>('!'));
    if (filter.FilterChars().empty() && !filter.ChecksLaunch()) {
        stretch.All = true;
        log.ForEachOfKinds(stretch.First, stretch.Last, errors, [&](std::size_t index) {
            // Every record passes here, so its place is its distance from the stretch's start:
            // with First 100, an error at 103 gets place 3.
            stretch.ErrorPlaces.push_back(index - stretch.First);
        });
        return;
    }
    std::bitset<256> kinds;
    if (filter.FilterChars().empty())
        kinds.set();
    // Where char is signed, a kind above 127 would without the cast become a huge bit number, and
    // set would throw.
    for (const char kind : filter.FilterChars())
        kinds.set(static_cast<unsigned char>(kind));
    log.ForEachOfKinds(stretch.First, stretch.Last, kinds, [&](std::size_t index) {
        if (filter.ChecksLaunch() && !filter.LaunchMatches(log.Tag(index).View()))
            return;
        // Taken before the push, the size is the index this record is about to get in Records.
        if (log.Kind(index) == '!')
            stretch.ErrorPlaces.push_back(stretch.Records.size());
        stretch.Records.push_back(index);
    });
}

} // namespace

void PassOnIndex(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                 unsigned threads, std::vector<TPassedStretch>& stretches) {
    const std::vector<std::size_t> bounds = StretchBounds(first, last, threads, MinIndexStretch);
    stretches.resize(bounds.size() - 1);
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        TPassedStretch& stretch = stretches[k];
        stretch.First = bounds[k];
        stretch.Last = bounds[k + 1];
        stretch.All = false;
        stretch.Records.clear();
        stretch.ErrorPlaces.clear();
    }
    if (stretches.size() == 1) {
        Pass(log, filter, stretches[0]);
        return;
    }
    RunOnThreads(log, stretches.size(),
                 [&](std::size_t k, const std::atomic<bool>&) { Pass(log, filter, stretches[k]); },
                 {});
}
