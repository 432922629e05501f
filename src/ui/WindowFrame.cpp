#include "WindowFrame.h"

#include "WindowBounds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <vector>

TWindowFrame::TWindowFrame(QWidget& window, QSize minOuter, int settleMs)
    : Window(window), MinOuter(minOuter), SettleMs(settleMs) {}

void TWindowFrame::Place(TWindowPlacement& placement) {
    Centred = placement.Centred;
    if (!Centred) {
        // Whatever the file says, the window fits the screens; the limited bounds are saved.
        std::vector<TScreenRect> screens;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect area = screen->availableGeometry();
            const TScreenRect rect{area.left(), area.top(), area.width(), area.height()};
            screens.insert(screen == primary ? screens.begin() : screens.end(), rect);
        }
        // A missing Width or Height keeps the designed size: the window's current one.
        const bool sized = placement.Width > 0 && placement.Height > 0;
        if (!sized) {
            placement.Width = placement.Width > 0 ? placement.Width : Window.width();
            placement.Height = placement.Height > 0 ? placement.Height : Window.height();
        }
        LimitToScreens(placement, screens, MinOuter.width(), MinOuter.height());
        // Right at once where windows have no frame; with one, corrected once it is known.
        Window.move(placement.Left, placement.Top);
        Window.resize(placement.Width, placement.Height);
        PendingOuter = QRect(placement.Left, placement.Top, sized ? placement.Width : 0,
                             sized ? placement.Height : 0);
    } else {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Window.move(screen.center() - Window.rect().center());
        PendingOuter = QRect();
    }
    GeometryPending = true;
}

void TWindowFrame::StartSettling() {
    if (SettleStarted)
        return;
    SettleStarted = true;
    QTimer::singleShot(SettleMs, &Window, [this] {
        Settled = true;
        Follow();
    });
}

QMargins TWindowFrame::Margins() const {
    const QRect outer = Window.frameGeometry(), inner = Window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void TWindowFrame::Follow() {
    if (!Window.isVisible())
        return;
    const QMargins frame = Margins();
    // The window manager tells the frame only after the window is mapped; without one (or until
    // it has had its time) the frame is none.
    if (frame.isNull() && !Settled)
        return;
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    // The smallest outer size counts the frame, the title and the menu bar.
    Window.setMinimumSize(MinOuter - frameSize);
    if (Window.windowState() != Qt::WindowNoState)
        return; // a maximised start takes its stored bounds when first restored
    if (GeometryPending) {
        GeometryPending = false;
        if (PendingOuter.width() > 0)
            Window.resize(PendingOuter.size() - frameSize);
        if (Centred) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            Window.move(screen.center() - QRect(QPoint(), Window.frameGeometry().size()).center());
        } else {
            Window.move(PendingOuter.topLeft());
        }
    }
    NormalOuter = Window.frameGeometry();
}

std::optional<QRect> TWindowFrame::NormalBounds() const {
    // The bounds of the normal window, frame included: as it is now, or as it will be when
    // restored from the taskbar. Until the frame is known the stored bounds still hold.
    const QRect outer = Window.isMinimized() ? NormalOuter : Window.frameGeometry();
    const bool known = !GeometryPending || Centred;
    if (Window.isMaximized() || !known || !outer.isValid())
        return std::nullopt;
    return outer;
}
