#include "Appearance.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>

QFont ProgramFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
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

void SetUpDialogFrame(QDialog& dialog, const QString& title, int clientWidth, int clientHeight) {
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    dialog.setWindowTitle(title);
    dialog.setFixedSize(clientWidth, clientHeight);
    QPalette face = dialog.palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    dialog.setPalette(face);
}
