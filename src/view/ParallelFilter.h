#pragma once
// The filter's pass over a stretch of records split over threads: each thread decides its own
// part with its own cursor over the file, and the records that pass are joined in order, the
// same as one thread finds. Reads on the threads check every block as any read does; a change
// of the file they find is reported on the calling thread once they are done.

#include "Filter.h"
#include "uLog.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// A thread's part is never shorter: threads cost more than they save on fewer records, and a
// pass shorter than two parts stays on the calling thread.
constexpr std::size_t MinStretchRecords = 1024;
// A rebuild decides the records a slice of this many at a time: the window gets its turn between
// slices, and the rows passed on threads wait in vectors of a bounded size, reused from slice to
// slice.
constexpr std::size_t RebuildSliceRecords = std::size_t{1} << 20;

// How many parts a pass over `count` records or rows is split into on `threads` threads.
std::size_t PartsFor(std::size_t count, unsigned threads);

// Whether `filter` may be decided so: one that reads messages (for a text, a text to hide or a
// captured value), and keeps no state of its own between records (the time range and the
// marked-only filter do).
bool FilterSuitsThreads(const TFilter& filter);

// The records of [first, last) that `filter` passes, in order, decided by up to `threads`
// threads (fewer for a short stretch). `stopAsked(done)`, given the records decided so far, is
// called on the calling thread every few hundredths of a second while they work; once it says
// yes the threads stop within a record or a step of a long match, and the answer is none.
std::optional<std::vector<std::size_t>>
FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                unsigned threads, const std::function<bool(std::size_t done)>& stopAsked);
// The same, the records that pass left in `parts`, part after part in order: false when
// stopped. The vectors keep their room from one call to the next, so that a rebuild of many
// slices of records touches no fresh memory for them after the first.
bool FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                     unsigned threads, const std::function<bool(std::size_t done)>& stopAsked,
                     std::vector<std::vector<std::size_t>>& parts);
