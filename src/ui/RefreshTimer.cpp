/*
 * Keeps a wanted period and an on switch; Restart derives from the two whether the one QTimer
 * runs.
 */
#include "RefreshTimer.h"

TRefreshTimer::TRefreshTimer(QObject* parent) : QObject(parent) {
    connect(&Timer, &QTimer::timeout, this, &TRefreshTimer::Tick);
}

void TRefreshTimer::SetPeriod(int milliseconds) {
    if (milliseconds == PeriodMs)
        return;
    PeriodMs = milliseconds;
    if (On)
        Restart();
}

void TRefreshTimer::SetEnabled(bool enabled) {
    if (enabled == On)
        return;
    On = enabled;
    // With the period still 0 this only stops the timer.
    Restart();
}

void TRefreshTimer::Restart() {
    if (On && PeriodMs > 0)
        Timer.start(PeriodMs);
    else
        Timer.stop();
}
