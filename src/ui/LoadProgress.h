#pragma once
// Keeps the program alive on screen during long work (a load, the rebuild of millions of rows):
// the work calls Update now and then, and this lets the windows repaint, while user input and
// signals wait until the work ends, so commands still run in their designed order. Work that
// lasts more than half a second also shows a small window with the share done so far. Spans
// nest: the window stays up from the first Begin to the last End (a first open loads and then
// builds its rows).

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
    explicit TLoadProgress(QWidget* over);

    void Begin(const QString& caption);
    void Update(std::uint64_t done, std::uint64_t total);
    void End();
    bool Busy() const { return Depth > 0; }

    static constexpr int ShowAfterMs = 500;
    static constexpr int PaintEveryMs = 50;

private:
    QWidget* Over;
    QLabel* Caption;
    QProgressBar* Bar;
    QElapsedTimer Started;
    qint64 LastEvents = 0;
    int Depth = 0;
};
