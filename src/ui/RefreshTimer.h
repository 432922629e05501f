#pragma once
// The refresh timer with the semantics the lifecycle relies on: a period of 0 gives no ticks
// (a Qt timer of 0 would fire continuously), setting the period it already has changes nothing,
// and setting another period while on, or switching it on, starts a new countdown.

#include <QObject>
#include <QTimer>

class TRefreshTimer : public QObject {
    Q_OBJECT
public:
    explicit TRefreshTimer(QObject* parent = nullptr);
    void SetPeriod(int milliseconds);
    void SetEnabled(bool enabled);
    bool Enabled() const { return On; }
    // Whether ticks will come: on, with a period above 0.
    bool Ticking() const { return Timer.isActive(); }
    int Interval() const { return Timer.interval(); }

signals:
    void Tick();

private:
    void Restart();
    QTimer Timer;
    int PeriodMs = 0;
    bool On = false;
};
