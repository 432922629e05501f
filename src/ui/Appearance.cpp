#include "Appearance.h"

#include <QApplication>
#include <QDialog>

QFont ProgramFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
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
