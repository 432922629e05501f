// A pass over threads returns only once every part has ended, whatever fails on the way: a part
// that throws, the window's turn that throws, or a part that no thread or memory could be had
// for. Parts use what the calling function holds, so an early return would let them use it after
// it is gone (the sanitizer build then reports it).

#include "ThreadedPass.h"
#include "WorkerPool.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

// Handing over fails for the call numbered FailOn (from 0; -1 for none) and every call after it
// when FailAll.
int Calls = 0, FailOn = -1;
bool FailAll = false, FailForMemory = false;

void FailingHandOver(std::function<void()> job) {
    const int call = Calls++;
    if (call == FailOn || (FailAll && FailOn >= 0 && call > FailOn)) {
        if (FailForMemory)
            throw std::bad_alloc();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    WorkerPool::Run(std::move(job));
}

struct THandOverFailing {
    THandOverFailing(int failOn, bool failAll, bool forMemory) {
        Calls = 0;
        FailOn = failOn;
        FailAll = failAll;
        FailForMemory = forMemory;
        WorkerPool::HandOver = &FailingHandOver;
    }
    ~THandOverFailing() { WorkerPool::HandOver = &WorkerPool::Run; }
};

} // namespace

TEST(ThreadedPass, EveryPartRunsOnceAndHasEndedWhenThePassReturns) {
    constexpr std::size_t Parts = 4;
    const struct {
        const char* what;
        int failOn;
        bool failAll, forMemory;
        int throwingPart; // -1 for none
        bool withStop, stopThrows;
    } cases[] = {
        {"all handed over", -1, false, false, -1, true, false},
        {"no stop asked: the last part here", -1, false, false, -1, false, false},
        {"no memory for the second", 1, false, true, -1, true, false},
        {"no thread for the second and after", 1, true, false, -1, true, false},
        {"no memory for any", 0, true, true, -1, false, false},
        {"a part throws", -1, false, false, 2, true, false},
        {"a part throws, no memory for the third", 2, false, true, 0, true, false},
        {"the window's turn throws", -1, false, false, -1, true, true},
    };
    const TLog log("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const THandOverFailing failing(c.failOn, c.failAll, c.forMemory);
        std::array<std::atomic<int>, Parts> ran{}, ended{};
        const auto work = [&](std::size_t part, const std::atomic<bool>& stop) {
            ++ran[part];
            // Long enough for the window's turn to come, unless stopped.
            for (int i = 0; i < 20 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++ended[part];
            if (static_cast<int>(part) == c.throwingPart)
                throw std::runtime_error("part");
        };
        const auto stopAsked = [&]() -> bool {
            if (c.stopThrows)
                throw std::logic_error("turn");
            return false;
        };
        bool threw = false;
        try {
            const bool finished = c.withStop ? RunOnThreads(log, Parts, work, stopAsked)
                                             : RunOnThreads(log, Parts, work, {});
            EXPECT_TRUE(finished);
        } catch (const std::exception&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throwingPart >= 0 || c.stopThrows);
        for (std::size_t part = 0; part < Parts; ++part) {
            EXPECT_EQ(ran[part].load(), 1) << "part " << part;
            EXPECT_EQ(ended[part].load(), 1) << "part " << part << " ended before the return";
        }
    }
}
