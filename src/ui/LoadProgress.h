#pragma once
// Keeps the program alive on screen during a long load: the load calls Update now and then, and
// this lets the windows repaint (user input and signals wait until the load ends, so commands
// still run in their designed order). A load that takes more than half a second also shows a
// small window with the share read so far.

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;

class TLoadProgress : public QWidget {
    Q_OBJECT
public:
    // `over` is the window the progress is shown centred on, once it is visible; otherwise the
    // screen.
    TLoadProgress(QWidget* over, const QString& fileName);
    void Update(std::uint64_t done, std::uint64_t total);

    static constexpr int ShowAfterMs = 500;
    static constexpr int PaintEveryMs = 50;

private:
    QWidget* Over;
    QLabel* Caption;
    QProgressBar* Bar;
    QElapsedTimer Started;
    qint64 LastEvents = 0;
};
