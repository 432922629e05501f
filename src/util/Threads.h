#pragma once
// How many threads a long pass over the log (a load, a rebuild, a search, an export) may use:
// as many as the machine has cores. The environment variable ORV_THREADS sets another number,
// so that tests can run a pass on one thread and on several and compare; the benchmark sets it
// for a run. Nothing the user sees or saves sets it.

#include <optional>
#include <string_view>

namespace Threads {

// The threads in force: the number set, else ORV_THREADS, else the machine's cores; at least 1.
unsigned Count();
// The machine's cores, at least 1.
unsigned MachineCount();
// Sets the number for the passes that start after; none gives the choice back to Count's rules.
void SetCount(std::optional<unsigned> count);
// The number an ORV_THREADS value gives: a whole number from 1 to 1024; none for anything else.
std::optional<unsigned> Parse(std::string_view text);

} // namespace Threads
