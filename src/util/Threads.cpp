/*
 * Settles the thread count from the number stored by SetCount, then the environment variable, then
 * the core count. While no number is stored, each Count reads the variable again.
 */
#include "Threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <thread>

namespace {

// 0 while none is set.
std::atomic<unsigned> SetNumber{0};

constexpr unsigned MaxThreads = 1024;

} // namespace

namespace Threads {

std::optional<unsigned> Parse(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "8x" parses as 8 and only the
    // end check turns it away.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > MaxThreads)
        return std::nullopt;
    return value;
}

unsigned MachineCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when the number is not known.
    return cores == 0 ? 1 : std::min(cores, MaxThreads);
}

unsigned Count() {
    if (const unsigned set = SetNumber.load(std::memory_order_relaxed); set != 0)
        return set;
    if (const char* variable = std::getenv("ORV_THREADS"))
        if (const auto parsed = Parse(variable))
            return *parsed;
    return MachineCount();
}

void SetCount(std::optional<unsigned> count) {
    // A count of 0 is stored as 1, because a stored 0 means that none is set.
    SetNumber.store(count ? std::clamp(*count, 1u, MaxThreads) : 0, std::memory_order_relaxed);
}

} // namespace Threads
