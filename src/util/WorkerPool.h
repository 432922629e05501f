#pragma once
// Threads kept for the passes over the log. Starting a thread costs tens of microseconds, and a
// rebuild starts its parts afresh for every slice of records: kept threads make a pass over a
// few million records cost what its work costs. A job handed over starts at once on a thread of
// its own (an idle kept thread, else a new one that is kept after), never queued behind another
// job, so parts that wait on one another still all run.

#include <functional>

namespace WorkerPool {

// Runs `job` on another thread than the caller's. Throws std::system_error when no thread can
// be had, or std::bad_alloc when no memory; the job has not run then.
void Run(std::function<void()> job);

// The call the passes hand their parts over with: Run, unless a test puts here a stand-in that
// fails as a machine out of threads or memory does, which no test machine is on demand.
using TRun = void (*)(std::function<void()> job);
extern TRun HandOver;

} // namespace WorkerPool
