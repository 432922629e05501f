#include "LoadProgress.h"

#include "MyUtils.h"
#include "QtText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// What a user does to the windows: while cancellable work runs, only the progress window
// takes it.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

TLoadProgress::TLoadProgress(QWidget* over)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), Over(over) {
    setWindowTitle(QApplication::applicationName());
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    Caption = new QLabel(this);
    Bar = new QProgressBar(this);
    Bar->setRange(0, 100);
    Count = new QLabel(this);
    Count->hide();
    CancelButton = new QPushButton(Ru("Отмена"), this);
    CancelButton->setFocusPolicy(Qt::NoFocus);
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    layout->addWidget(Caption);
    layout->addWidget(Bar);
    layout->addWidget(Count);
    layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
    setFixedWidth(320);
}

TLoadProgress::~TLoadProgress() {
    qApp->removeEventFilter(this);
}

void TLoadProgress::Hold() {
    if (Depth == 0 && !Held) {
        Started.start();
        LastEvents = 0;
    }
    Held = true;
}

void TLoadProgress::Release() {
    Held = false;
    if (Depth == 0)
        HideOver();
}

void TLoadProgress::HideOver() {
    // After an open through the file dialog, under a window manager, the window below kept the
    // progress window's pixels where it stood and painted none of what it was told to update
    // while the work ran, until some later resize. It paints itself whole once all work is done:
    // between a load and the rebuild that follows it, its rows still name records of the log that
    // was replaced.
    RepaintOwed = RepaintOwed || isVisible();
    hide();
    if (RepaintOwed && Over)
        QTimer::singleShot(0, this, [this] {
            if (Depth > 0 || !RepaintOwed)
                return; // the span that runs now owes it when it ends
            RepaintOwed = false;
            Over->repaint();
        });
}

void TLoadProgress::Begin(const QString& caption, bool cancellable) {
    if (Depth == 0)
        LastDone = LastTotal = 0;
    if (Depth++ == 0 && !Held) {
        Started.start();
        LastEvents = 0;
    }
    // Only work begun on its own can be undone: a rebuild that ends a load cannot.
    if (cancellable && Depth == 1) {
        CancellableDepth = Depth;
        CancelRequested = false;
        FocusOwed = true;
        CancelButton->show();
        // Input is let through while this work runs, so that the cancel can reach it; the
        // filter keeps everything else from the windows.
        qApp->installEventFilter(this);
    }
    Describe(caption, {});
}

void TLoadProgress::Describe(const QString& caption, const QString& unit) {
    // A pattern of thousands of characters does not widen the window.
    const QMargins margins = layout()->contentsMargins();
    Caption->setText(Caption->fontMetrics().elidedText(caption, Qt::ElideMiddle,
                                                       width() - margins.left() - margins.right()));
    Unit = unit;
    Count->setVisible(!Unit.isEmpty());
    Count->clear();
}

void TLoadProgress::End() {
    if (Depth == 0)
        return;
    if (Depth == CancellableDepth) {
        CancellableDepth = 0;
        CancelButton->hide();
        qApp->removeEventFilter(this);
    }
    Describe(Caption->text(), {});
    if (--Depth == 0) {
        CancelRequested = false;
        if (!Held)
            HideOver();
    }
}

void TLoadProgress::Cancel() {
    if (Cancellable())
        CancelRequested = true;
}

bool TLoadProgress::Update(std::uint64_t done, std::uint64_t total) {
    if (Depth == 0)
        return true;
    LastDone = done;
    LastTotal = total;
    const qint64 now = Started.elapsed();
    if (now - LastEvents < PaintEvery)
        return !CancelRequested;
    LastEvents = now;
    if (now >= ShowAfter) {
        Bar->setValue(total == 0 ? 100 : static_cast<int>(done * 100 / total));
        if (!Unit.isEmpty())
            Count->setText(ToQString(GroupDigits(done)) + Ru(" из ") +
                           ToQString(GroupDigits(total)) + " " + Unit);
        if (!isVisible()) {
            adjustSize();
            const QRect area = Over && Over->isVisible()
                                   ? Over->frameGeometry()
                                   : QGuiApplication::primaryScreen()->availableGeometry();
            move(area.center() - rect().center());
            show();
        }
        // Keys reach only the active window: at the start, before the main window is up, no
        // window of the program is, and Esc went nowhere. The progress window then takes them,
        // so that Esc cancels; also when it was already up for the load that came before.
        if (FocusOwed && Cancellable()) {
            FocusOwed = false;
            if (QApplication::activeWindow() == nullptr)
                activateWindow();
        }
    }
    // Work that can be cancelled lets a signal through too (its notifier), so that the session's
    // end stops the work rather than waiting for it.
    QApplication::processEvents(Cancellable() ? QEventLoop::AllEvents
                                              : QEventLoop::ExcludeUserInputEvents |
                                                    QEventLoop::ExcludeSocketNotifiers);
    return !CancelRequested;
}

bool TLoadProgress::eventFilter(QObject* watched, QEvent* event) {
    // Closing the progress window asks to cancel too; other windows close as they would.
    if (event->type() == QEvent::Close) {
        if (watched != this)
            return false;
        Cancel();
        event->ignore();
        return true;
    }
    if (!IsUserInput(event->type()))
        return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    // Input reaches a window first, then its widgets: the progress window's own reaches its
    // button, every other is dropped.
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window != windowHandle();
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget == nullptr || widget->window() != this;
}
