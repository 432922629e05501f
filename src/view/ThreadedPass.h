#pragma once
// A pass over the log split over threads that the calling thread watches: each part runs on a
// thread of its own (a kept one: WorkerPool) with its own place in the log's index and its own
// reads of the file (each block checked as every read is), while the calling thread asks every
// few hundredths of a second whether to stop. A change of the file that the parts' reads find is
// reported on the calling thread once they are done, as a read there would have reported it.

#include "uLog.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

// The bounds of up to `parts` stretches of [first, last), each at least `least` long (one
// stretch for a shorter span): stretch k is [bounds[k], bounds[k + 1]).
std::vector<std::size_t> StretchBounds(std::size_t first, std::size_t last, std::size_t parts,
                                       std::size_t least);

// Runs `work(part, stop)` for every part of [0, parts), each on a thread of its own, and asks
// `stopAsked()` on the calling thread every 30 ms meanwhile; with no `stopAsked`, the last part
// runs on the calling thread. Once it says yes, `stop` is set, and
// a part looks at it between records; a pattern's long match on a part's thread looks at it
// between its steps. False when stopped so. What a part throws ends the others (`stop` is set)
// and is thrown here once every part has ended.
bool RunOnThreads(const TLog& log, std::size_t parts,
                  const std::function<void(std::size_t part, const std::atomic<bool>& stop)>& work,
                  const std::function<bool()>& stopAsked);
// The same for work that counts what it did into `done`, which `stopAsked(done)` is given (the
// sum of the parts'): the progress of a pass. Each part counts into its own, so that parts that
// count every record do not fight over one place in the processors' caches.
bool RunOnThreads(const TLog& log, std::size_t parts,
                  const std::function<void(std::size_t part, const std::atomic<bool>& stop,
                                           std::atomic<std::size_t>& done)>& work,
                  const std::function<bool(std::size_t done)>& stopAsked);
