#pragma once
// The passes' thread count set for a test, given back to the machine however the test ends.

#include "Threads.h"

#include <optional>

struct TThreadsSet {
    explicit TThreadsSet(unsigned count) { Threads::SetCount(count); }
    ~TThreadsSet() { Threads::SetCount(std::nullopt); }
};
