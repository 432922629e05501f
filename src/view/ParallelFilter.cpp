#include "ParallelFilter.h"

#include "LogCursor.h"
#include "PatternSearch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

std::size_t PartsFor(std::size_t count, unsigned threads) {
    return std::max<std::size_t>(1, std::min<std::size_t>(threads, count / MinStretchRecords));
}

bool RunOnThreads(const TLog& log, std::size_t parts,
                  const std::function<void(std::size_t part, const std::atomic<bool>& stop,
                                           std::atomic<std::size_t>& done)>& work,
                  const std::function<bool(std::size_t done)>& stopAsked) {
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    std::size_t running = parts;
    std::vector<std::exception_ptr> faults(parts);
    std::vector<std::thread> workers;
    workers.reserve(parts);
    const auto joinAll = [&] {
        for (std::thread& worker : workers)
            worker.join();
    };
    try {
        for (std::size_t part = 0; part < parts; ++part)
            workers.emplace_back([&, part] {
                try {
                    const TLogText::TAsideReads asideReads;
                    const TLineIndex::TAsideSeeks asideSeeks;
                    TPatternInterrupt interrupt([&stop] { return stop.load(); });
                    work(part, stop, done);
                } catch (...) {
                    faults[part] = std::current_exception();
                    stop = true;
                }
                const std::lock_guard guard(lock);
                --running;
                finished.notify_one();
            });
        for (bool stopped = false;;) {
            std::unique_lock guard(lock);
            if (finished.wait_for(guard, std::chrono::milliseconds(30),
                                  [&] { return running == 0; }))
                break;
            guard.unlock();
            if (!stopped && stopAsked && stopAsked(done.load())) {
                stopped = true;
                stop = true;
            }
        }
    } catch (...) {
        // What the window's turn threw (or a thread that could not start) ends the pass, not
        // the program: the threads stop first.
        stop = true;
        joinAll();
        throw;
    }
    joinAll();
    log.ReportChangeSeenAside();
    for (const std::exception_ptr& fault : faults)
        if (fault)
            std::rethrow_exception(fault);
    return !stop;
}

bool FilterSuitsThreads(const TFilter& filter) {
    const bool readsMessages =
        !filter.TextMatcher().Empty() || !filter.TextOutMatcher().Empty() || filter.Capture.IsOn();
    return readsMessages && !filter.Time.IsSet() && !filter.Marked.IsOn();
}

bool FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                     unsigned threads, const std::function<bool(std::size_t done)>& stopAsked,
                     std::vector<std::vector<std::size_t>>& found) {
    const std::size_t count = last > first ? last - first : 0;
    const std::size_t parts = PartsFor(count, threads);
    found.resize(parts);
    for (std::vector<std::size_t>& part : found)
        part.clear();
    // The stop is looked at between chunks; a pattern's long match asks it within the match. A
    // pattern's records are counted one by one: a line may cost it a good part of a second, and
    // the progress window's count must move with every record done.
    const std::size_t chunk = filter.RunsPattern() ? 1 : 4096;
    return RunOnThreads(
        log, parts,
        [&](std::size_t part, const std::atomic<bool>& stop, std::atomic<std::size_t>& done) {
            const std::size_t from = first + count * part / parts;
            const std::size_t to = first + count * (part + 1) / parts;
            TLogCursor cursor(log);
            std::vector<std::size_t>& out = found[part];
            for (std::size_t at = from; at < to && !stop;) {
                const std::size_t next = std::min(to, at + chunk);
                filter.ForEachMatch(log, at, next, cursor,
                                    [&out](std::size_t index) { out.push_back(index); });
                done += next - at;
                at = next;
            }
        },
        stopAsked);
}

std::optional<std::vector<std::size_t>>
FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                unsigned threads, const std::function<bool(std::size_t done)>& stopAsked) {
    std::vector<std::vector<std::size_t>> found;
    if (!FilterOnThreads(log, filter, first, last, threads, stopAsked, found))
        return std::nullopt;
    std::vector<std::size_t> passed;
    std::size_t total = 0;
    for (const auto& part : found)
        total += part.size();
    passed.reserve(total);
    for (const auto& part : found)
        passed.insert(passed.end(), part.begin(), part.end());
    return passed;
}
