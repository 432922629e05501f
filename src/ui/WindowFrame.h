#pragma once
// The main window's outer bounds, frame included, as the settings file stores them. A window
// manager tells the frame only once the window is mapped, so the stored (or centred) first
// placement and the minimum outer size are applied when the frame is known, and the bounds of
// the normal window are remembered for saving, also while the window is minimised.

#include "SettingsFile.h"

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

class TWindowFrame {
public:
    // `minOuter` is the smallest outer size; `settleMs` how long a window manager may take to
    // tell the frame before the window is taken to have none.
    TWindowFrame(QWidget& window, QSize minOuter, int settleMs);

    // Places the window as `placement` says, before it is shown: fitted to the screens (the
    // fitted bounds are written back), or centred on the primary screen.
    void Place(TWindowPlacement& placement);
    // The window was shown, moved, resized or changed state: applies what waits for the frame.
    void Follow();
    // The window was shown for the first time: after `settleMs` a frame not told is none.
    void StartSettling();
    // The outer bounds of the normal window to save, or none while they are not known yet (the
    // stored ones still hold).
    std::optional<QRect> NormalBounds() const;

private:
    QMargins Margins() const;

    QWidget& Window;
    QSize MinOuter;
    int SettleMs;
    bool Centred = true;
    QRect PendingOuter;           // stored outer bounds; a width of 0 keeps the designed size
    bool GeometryPending = false; // PendingOuter or the centring not applied yet
    bool SettleStarted = false;
    bool Settled = false;
    QRect NormalOuter; // the outer bounds of the normal window, last seen
};
