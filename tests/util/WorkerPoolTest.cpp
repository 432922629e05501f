#include "WorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Jobs that each wait until all of their round have started: they finish only when none waits
// behind another.
struct TRound {
    explicit TRound(int jobs) : Jobs(jobs) {}
    const int Jobs;
    std::mutex Lock;
    std::condition_variable Changed;
    int Started = 0, Finished = 0, MetAll = 0, OnCaller = 0;
};

} // namespace

TEST(WorkerPool, JobsThatWaitForEachOtherAllRunWhileThreadsAreKeptAndAdded) {
    // Growing, shrinking and growing again: kept threads are handed jobs, and new ones are
    // started only for the jobs that find none idle.
    std::mutex seenLock;
    std::set<std::thread::id> seen;
    for (const int jobs : {3, 8, 2, 8, 1, 12}) {
        SCOPED_TRACE(jobs);
        auto round = std::make_shared<TRound>(jobs);
        const std::thread::id caller = std::this_thread::get_id();
        for (int k = 0; k < jobs; ++k)
            WorkerPool::Run([round, caller, &seenLock, &seen] {
                {
                    const std::lock_guard seenGuard(seenLock);
                    seen.insert(std::this_thread::get_id());
                }
                std::unique_lock guard(round->Lock);
                round->OnCaller += std::this_thread::get_id() == caller ? 1 : 0;
                ++round->Started;
                round->Changed.notify_all();
                if (round->Changed.wait_for(guard, std::chrono::seconds(10),
                                            [&] { return round->Started == round->Jobs; }))
                    ++round->MetAll;
                ++round->Finished;
                round->Changed.notify_all();
            });
        std::unique_lock guard(round->Lock);
        ASSERT_TRUE(round->Changed.wait_for(guard, std::chrono::seconds(20),
                                            [&] { return round->Finished == jobs; }));
        EXPECT_EQ(round->MetAll, jobs) << "a job waited behind another";
        EXPECT_EQ(round->OnCaller, 0);
        // The round's threads go idle once their jobs have returned.
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // As many threads as the largest round needed, each kept for the rounds after.
    EXPECT_LE(seen.size(), 12u);
}
