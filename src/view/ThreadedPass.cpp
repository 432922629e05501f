#include "ThreadedPass.h"

#include "LineIndex.h"
#include "LogText.h"
#include "PatternSearch.h"
#include "WorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

std::vector<std::size_t> StretchBounds(std::size_t first, std::size_t last, std::size_t parts,
                                       std::size_t least) {
    const std::size_t count = last > first ? last - first : 0;
    parts = std::max<std::size_t>(1, std::min(parts, count / std::max<std::size_t>(least, 1)));
    std::vector<std::size_t> bounds(parts + 1);
    for (std::size_t part = 0; part <= parts; ++part)
        bounds[part] = first + count / parts * part + count % parts * part / parts;
    return bounds;
}

bool RunOnThreads(const TLog& log, std::size_t parts,
                  const std::function<void(std::size_t part, const std::atomic<bool>& stop)>& work,
                  const std::function<bool()>& stopAsked) {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    std::size_t running = 0;
    std::exception_ptr failure;
    // One part, on whichever thread runs it.
    const auto runPart = [&](std::size_t part) {
        {
            const TLogText::TAsideReads asideReads;
            const TLineIndex::TAsideSeeks asideSeeks;
            TPatternInterrupt interrupt([&stop] { return stop.load(); });
            try {
                work(part, stop);
            } catch (...) {
                const std::lock_guard guard(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
        }
        const std::lock_guard guard(lock);
        --running;
        finished.notify_one();
    };
    // Parts no thread could be had for run here, after the others have started. With nothing to
    // ask meanwhile, the last part runs here too: a kept thread woken for it may be woken on
    // this thread's core, and wait there for the core this thread leaves idle.
    std::vector<std::size_t> leftOver;
    // Nothing may throw once a part runs elsewhere: it uses what this call holds.
    leftOver.reserve(parts);
    for (std::size_t part = 0; part < parts; ++part) {
        {
            const std::lock_guard guard(lock);
            ++running;
        }
        if (!stopAsked && part + 1 == parts) {
            leftOver.push_back(part);
            continue;
        }
        try {
            WorkerPool::HandOver([&runPart, part] { runPart(part); });
        } catch (...) { // no thread or no memory to be had for it
            leftOver.push_back(part);
        }
    }
    for (const std::size_t part : leftOver)
        runPart(part);
    // A part is done once it has counted itself out, under the lock: nothing of this call's is
    // touched by its thread after that.
    const auto joinAll = [&] {
        std::unique_lock guard(lock);
        finished.wait(guard, [&] { return running == 0; });
    };
    try {
        for (bool asked = false;;) {
            std::unique_lock guard(lock);
            if (finished.wait_for(guard, std::chrono::milliseconds(30),
                                  [&] { return running == 0; }))
                break;
            guard.unlock();
            if (!asked && stopAsked && stopAsked()) {
                asked = true;
                stop = true;
            }
        }
    } catch (...) {
        // What the window's turn threw ends the pass, not the program: the threads stop first.
        stop = true;
        joinAll();
        log.ReportChangeSeenAside();
        throw;
    }
    joinAll();
    log.ReportChangeSeenAside();
    if (failure)
        std::rethrow_exception(failure);
    return !stop;
}

bool RunOnThreads(const TLog& log, std::size_t parts,
                  const std::function<void(std::size_t part, const std::atomic<bool>& stop,
                                           std::atomic<std::size_t>& done)>& work,
                  const std::function<bool(std::size_t done)>& stopAsked) {
    // A cache line each.
    struct alignas(64) TDone {
        std::atomic<std::size_t> Count{0};
    };
    std::vector<TDone> done(parts);
    return RunOnThreads(
        log, parts,
        [&](std::size_t part, const std::atomic<bool>& stop) {
            work(part, stop, done[part].Count);
        },
        [&] {
            std::size_t sum = 0;
            for (const TDone& part : done)
                sum += part.Count.load(std::memory_order_relaxed);
            return stopAsked && stopAsked(sum);
        });
}
