/*
 * Filters the events of one window so that a drag is accepted only while it carries a local file,
 * and a drop passes that file's path to the callback.
 */
#include "FileDrop.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace {

// The first local file among dropped URLs, if any.
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return std::nullopt;
}

} // namespace

// The window is the QObject parent, so it deletes this filter along with itself.
TFileDrop::TFileDrop(QWidget& window, std::function<void(const std::string& path)> open)
    : QObject(&window), Open(std::move(open)) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedFile(drag->mimeData()))
            drag->acceptProposedAction();
        // Handled even when nothing was accepted, so the window's own drag handling does not see
        // the event.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const auto file = DroppedFile(drop->mimeData());
        if (file) {
            drop->acceptProposedAction();
            Open(QFile::encodeName(*file).toStdString());
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
