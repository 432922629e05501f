#pragma once
// Counts a log's reports that its file changed under it and notes the thread of the last: a pass
// split over threads must report once, on the thread that runs the window.

#include "uLog.h"

#include <thread>

struct TChangeReports {
    explicit TChangeReports(TLog& log) {
        log.SetOnFileChanged([this] {
            ++Count;
            On = std::this_thread::get_id();
        });
    }
    TChangeReports(const TChangeReports&) = delete;
    TChangeReports& operator=(const TChangeReports&) = delete;

    int Count = 0;
    std::thread::id On;
};
