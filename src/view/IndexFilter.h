#pragma once
// The rebuild's pass for a filter that the log's index decides alone (no value at all, or kinds
// and the launch tag): the records of a stretch split over threads, each finding the records of
// its part that pass and the error lines among them, joined in order. With no value set every
// record passes, and only the error lines are looked for.

#include "Filter.h"
#include "uLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether `filter` reads no line and keeps no state between records: only kinds and the launch
// tag, or nothing, are set.
bool FilterReadsNoLine(const TFilter& filter);

// What passes of the records [First, Last): all of them, or those in Records, in order; and the
// places among them (0 for the first that passes) of the error lines.
// A cache line of its own each: the threads append to the vectors of stretches that lie side by
// side.
struct alignas(64) TPassedStretch {
    std::size_t First = 0, Last = 0;
    bool All = false;
    std::vector<std::uint64_t> Records; // when not All
    std::vector<std::size_t> ErrorPlaces;
};

// A thread's part is never shorter.
constexpr std::size_t MinIndexStretch = std::size_t{1} << 15;

// The records of [first, last) that `filter` (one that reads no line) passes, in stretches in
// order, decided by up to `threads` threads. The stretches are those of `stretches`, whose
// vectors keep their room from the last call: a rebuild of millions of rows then allocates and
// faults in its lists once, not for every slice.
void PassOnIndex(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                 unsigned threads, std::vector<TPassedStretch>& stretches);
