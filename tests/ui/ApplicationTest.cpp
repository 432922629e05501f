// The error report at the event boundary: a command that throws ends, its error is shown, and
// the program goes on.

#include "Application.h"
#include "PlatformError.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

TEST(Application, WhatACommandThrowsIsReportedAndTheProgramGoesOn) {
    const struct {
        const char* what;
        std::function<void()> command;
        QString reported;
        bool fault; // a fault of the program, which tests must hear of
    } cases[] = {
        {"a platform failure", [] { throw TPlatformError("Cannot open clipboard"); },
         "Cannot open clipboard", false},
        {"memory running out", [] { throw std::bad_alloc(); }, "Out of memory", false},
        {"any other error",
         [] { throw std::out_of_range("basic_string_view::substr: __pos (which is 6)"); },
         "basic_string_view::substr: __pos (which is 6)", true},
    };
    const auto savedReport = TApplication::Report;
    const auto savedFault = TApplication::OnFault;
    for (const auto& c : cases) {
        std::vector<QString> reports;
        std::vector<std::string> faults;
        TApplication::Report = [&](const QString& text) { reports.push_back(text); };
        TApplication::OnFault = [&](const char* what) { faults.emplace_back(what); };
        bool after = false;
        const QObject scope; // the timers go with the case
        QTimer::singleShot(0, &scope, c.command);
        QTimer::singleShot(0, &scope, [&after] { after = true; });
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(reports, std::vector<QString>{c.reported}) << c.what;
        EXPECT_EQ(faults.size(), c.fault ? 1u : 0u) << c.what;
        EXPECT_TRUE(after) << c.what << ": the events after it still run";
    }
    TApplication::Report = savedReport;
    TApplication::OnFault = savedFault;
}
