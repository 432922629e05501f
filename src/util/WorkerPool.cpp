#include "WorkerPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

class TPool {
public:
    void Run(std::function<void()> job) {
        {
            const std::lock_guard guard(Lock);
            if (Idle > 0) {
                // The idle thread is taken for this job (once it is queued: a queue that finds
                // no memory takes none): a second job handed over before it wakes goes to
                // another.
                Jobs.push_back(std::move(job));
                --Idle;
                Waiting.notify_one();
                return;
            }
        }
        std::thread(&TPool::Serve, this, std::move(job)).detach();
    }

private:
    void Serve(std::function<void()> job) {
        for (;;) {
            job();
            // What the job holds goes before the thread waits, not with the next job.
            job = nullptr;
            std::unique_lock guard(Lock);
            ++Idle;
            Waiting.wait(guard, [this] { return !Jobs.empty(); });
            // Whichever thread takes the job, one thread fewer is idle than counted when it
            // came: the count went down then.
            job = std::move(Jobs.front());
            Jobs.pop_front();
        }
    }

    std::mutex Lock;
    std::condition_variable Waiting;
    std::deque<std::function<void()>> Jobs;
    std::size_t Idle = 0; // waiting threads no job has been handed to
};

} // namespace

namespace WorkerPool {

TRun HandOver = &Run;

void Run(std::function<void()> job) {
    // Never destroyed: its threads wait on it until the process ends.
    static TPool* const pool = new TPool;
    pool->Run(std::move(job));
}

} // namespace WorkerPool
