#include "LoadProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TLoadProgress::TLoadProgress(QWidget* over)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), Over(over) {
    setWindowTitle(QApplication::applicationName());
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    Caption = new QLabel(this);
    Bar = new QProgressBar(this);
    Bar->setRange(0, 100);
    layout->addWidget(Caption);
    layout->addWidget(Bar);
    setFixedWidth(320);
}

void TLoadProgress::Begin(const QString& caption) {
    if (Depth++ == 0) {
        Started.start();
        LastEvents = 0;
    }
    Caption->setText(caption);
}

void TLoadProgress::End() {
    if (Depth > 0 && --Depth == 0)
        hide();
}

void TLoadProgress::Update(std::uint64_t done, std::uint64_t total) {
    if (Depth == 0)
        return;
    const qint64 now = Started.elapsed();
    if (now - LastEvents < PaintEveryMs)
        return;
    LastEvents = now;
    if (now >= ShowAfterMs) {
        Bar->setValue(total == 0 ? 100 : static_cast<int>(done * 100 / total));
        if (!isVisible()) {
            adjustSize();
            const QRect area = Over && Over->isVisible()
                                   ? Over->frameGeometry()
                                   : QGuiApplication::primaryScreen()->availableGeometry();
            move(area.center() - rect().center());
            show();
        }
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                QEventLoop::ExcludeSocketNotifiers);
}
