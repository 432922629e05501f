#pragma once
// The program's look that every window shares: its face, and the frame of the three dialogs.

#include <QFont>
#include <QImage>
#include <QString>
#include <array>

class QDialog;

// The primary screen's pixels per inch, 96 where there is no screen.
int GetScreenDPI();

// The platform's default sans-serif face at 8 points, in place of Windows' "MS Sans Serif 8".
QFont ProgramFont();

// Widens the date, time, launch and thread columns just enough for their widest texts
// in `font` at `dpi`, where the face is wider than the design's; the others stay.
void FitColumnsToFont(std::array<int, 6>& widths, const QFont& font, int dpi);

// The program's icon, `size` pixels square: a page of log lines in the colours of their kinds
// (data/org.example.OrvLog.svg draws the same).
QImage RenderApplicationIcon(int size);

// Where a dialog is shown the first time: centred over its parent, or on the screen.
enum class TDialogOrigin { Parent, Screen };

// A fixed-size dialog frame whose title bar holds only the close box, on the button face. The
// first showing is centred as `origin` says; every later one is where it was last closed.
void SetUpDialogFrame(QDialog& dialog, const QString& title, int clientWidth, int clientHeight,
                      TDialogOrigin origin = TDialogOrigin::Parent);
