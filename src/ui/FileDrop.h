#pragma once
// Opens a file dropped on a window: the first local file among the dropped addresses, as the
// bytes of its name in the file system's encoding.

#include <QObject>
#include <functional>
#include <string>

class QWidget;

class TFileDrop : public QObject {
public:
    TFileDrop(QWidget& window, std::function<void(const std::string& path)> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const std::string& path)> Open;
};
