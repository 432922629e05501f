#include "ParallelFilter.h"

#include "LogCursor.h"
#include "PatternSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

bool FilterSuitsThreads(const TFilter& filter) {
    const bool readsMessages =
        !filter.TextMatcher().Empty() || !filter.TextOutMatcher().Empty() || filter.Capture.IsOn();
    return readsMessages && !filter.Time.IsSet() && !filter.Marked.IsOn();
}

std::optional<std::vector<std::size_t>>
FilterOnThreads(const TLog& log, const TFilter& filter, std::size_t first, std::size_t last,
                unsigned threads, const std::function<bool(std::size_t done)>& stopAsked) {
    const std::size_t count = last > first ? last - first : 0;
    const std::size_t parts =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, count / MinStretchRecords));
    // The stop is looked at between chunks; a pattern's long match asks it within the match. A
    // pattern's records are counted one by one: a line may cost it a good part of a second, and
    // the progress window's count must move with every record done.
    const std::size_t chunk = filter.RunsPattern() ? 1 : 4096;
    std::vector<std::vector<std::size_t>> found(parts);
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    std::size_t running = parts;
    std::vector<std::thread> workers;
    workers.reserve(parts);
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t from = first + count * part / parts;
        const std::size_t to = first + count * (part + 1) / parts;
        workers.emplace_back([&, part, from, to] {
            {
                const TLogText::TAsideReads asideReads;
                const TLineIndex::TAsideSeeks asideSeeks;
                TPatternInterrupt interrupt([&stop] { return stop.load(); });
                TLogCursor cursor(log);
                std::vector<std::size_t>& out = found[part];
                for (std::size_t at = from; at < to && !interrupt.Stopped() && !stop;) {
                    const std::size_t next = std::min(to, at + chunk);
                    filter.ForEachMatch(log, at, next, cursor,
                                        [&out](std::size_t index) { out.push_back(index); });
                    done += next - at;
                    at = next;
                }
            }
            const std::lock_guard guard(lock);
            --running;
            finished.notify_one();
        });
    }
    const auto joinAll = [&] {
        for (std::thread& worker : workers)
            worker.join();
    };
    try {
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
        // What the window's turn threw ends the pass, not the program: the threads stop first.
        stop = true;
        joinAll();
        throw;
    }
    joinAll();
    log.ReportChangeSeenAside();
    if (stop)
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
