#pragma once
// Keeps the program alive on screen during long work (a load, the rebuild of millions of rows):
// the work calls Update now and then, and this lets the windows repaint, while user input and
// signals wait until the work ends, so commands still run in their designed order. Work that
// lasts more than half a second also shows a small window with the share done so far. Spans
// nest: the window stays up from the first Begin to the last End (a first open loads and then
// builds its rows).
//
// Work that can be undone may be begun as cancellable (when no other work is under way): its
// window then has a cancel button, and Esc anywhere in the program does the same. The work asks
// Cancelled() (or Update's result) and stops; every other input still waits, or is dropped, until
// the work ends.

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

class TLoadProgress : public QWidget {
    Q_OBJECT
public:
    // `over` is the window the progress is shown centred on, once it is visible; otherwise the
    // screen.
    explicit TLoadProgress(QWidget* over);
    ~TLoadProgress() override;

    // Keeps the window up, once shown, between spans until Release: a first open shows one
    // progress from the load to the rows built at the first showing. Nothing is under way in
    // between, so it does not count as busy.
    void Hold();
    void Release();
    void Begin(const QString& caption, bool cancellable = false);
    // Says what the work under way does, in place of its caption, and has the window show the
    // count of `unit` (records, rows) done of the total under the bar: a share that moves too
    // slowly for the bar's percent still shows it moving. Until the next Begin or End.
    void Describe(const QString& caption, const QString& unit);
    // False once the user has asked to cancel the cancellable work under way.
    bool Update(std::uint64_t done, std::uint64_t total);
    // Update with the share last told: work that has not moved on (one long step) keeps the
    // windows answering.
    bool KeepAnswering() { return Update(LastDone, LastTotal); }
    void End();
    bool Busy() const { return Depth > 0; }
    bool Cancelled() const { return CancelRequested; }
    // Asks the cancellable work under way to stop, as its cancel button does; nothing when the
    // work under way cannot be cancelled.
    void Cancel();

    static constexpr int ShowAfterMs = 500;
    static constexpr int PaintEveryMs = 50;
    // Tests set both to 0 to have the window up and the events run at the first Update, however
    // fast the machine does the work.
    int ShowAfter = ShowAfterMs;
    int PaintEvery = PaintEveryMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Cancellable() const { return CancellableDepth > 0; }
    // Hides the progress, and has the window it stood over paint itself once the work is done.
    void HideOver();

    QWidget* Over;
    QLabel* Caption;
    QProgressBar* Bar;
    QLabel* Count; // "done из total unit", while Unit is set
    QString Unit;
    QPushButton* CancelButton;
    QElapsedTimer Started;
    qint64 LastEvents = 0;
    std::uint64_t LastDone = 0, LastTotal = 0;
    int Depth = 0;
    bool Held = false;
    int CancellableDepth = 0; // the depth of the cancellable span, 0 for none
    bool CancelRequested = false;
    bool FocusOwed = false; // a cancellable span's window takes the keys once, when shown
    bool RepaintOwed = false;
};

// One span of long work, ended however the work ends: a span left open would keep the progress
// window up and the refresh waiting for good.
class TProgressSpan {
public:
    TProgressSpan(TLoadProgress& progress, const QString& caption, bool cancellable = false)
        : Progress(progress) {
        Progress.Begin(caption, cancellable);
    }
    ~TProgressSpan() { Progress.End(); }
    TProgressSpan(const TProgressSpan&) = delete;
    TProgressSpan& operator=(const TProgressSpan&) = delete;

private:
    TLoadProgress& Progress;
};
