#include "Appearance.h"

#include "LogGrid.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

QFont ProgramFont() {
    // Liberation Sans has the metrics of Windows' sans-serif face: dates and times fit the column
    // widths drawn for it. Without it, the platform's default sans-serif face.
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily("Liberation Sans"))
        font.setFamily("Liberation Sans");
    font.setPointSize(8);
    return font;
}

void FitColumnsToFont(std::array<int, 6>& widths, const QFont& font, int dpi) {
    QImage device(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    const QFontMetricsF metrics(font, &device);
    // The widest texts of the date, time, launch and thread cells; a cell's text starts two
    // pixels in, and one pixel stays free before the grid line.
    const char* widest[] = {"00.00.0000", "00:00:00", "000", "0000"};
    for (std::size_t col = ColDate; col <= ColThread; ++col) {
        const int needed =
            static_cast<int>(std::ceil(metrics.horizontalAdvance(widest[col - ColDate]))) + 3;
        widths[col] = std::max(widths[col], needed);
    }
}

QImage RenderApplicationIcon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::white);
    painter.drawRect(5, 1, 21, 29);
    const QColor lines[] = {Qt::darkMagenta, Qt::darkGreen, Qt::red,
                            Qt::blue,        Qt::darkCyan,  Qt::gray};
    for (int i = 0; i < 6; ++i)
        painter.fillRect(8, 5 + i * 4, i % 2 ? 12 : 16, 2, lines[i]);
    return icon;
}

namespace {

// Where a dialog first shows, and that each later showing is where it was last closed: Qt would
// centre it again on every showing unless it has been moved by the program.
class TDialogPlacement : public QObject {
public:
    TDialogPlacement(QDialog& dialog, TDialogOrigin origin) : QObject(&dialog), Origin(origin) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = static_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && !Shown) {
            Shown = true;
            if (Origin == TDialogOrigin::Screen) {
                const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
                dialog->move(screen.center() - dialog->rect().center());
            }
        } else if (event->type() == QEvent::Hide) {
            dialog->move(dialog->pos());
        }
        return false;
    }

private:
    TDialogOrigin Origin;
    bool Shown = false;
};

} // namespace

void SetUpDialogFrame(QDialog& dialog, const QString& title, int clientWidth, int clientHeight,
                      TDialogOrigin origin) {
    dialog.installEventFilter(new TDialogPlacement(dialog, origin));
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    dialog.setWindowTitle(title);
    dialog.setFixedSize(clientWidth, clientHeight);
    QPalette face = dialog.palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    dialog.setPalette(face);
}

int GetScreenDPI() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96;
}
