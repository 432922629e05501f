#pragma once
// The open command's file dialog. A new dialog each time: a dialog kept between uses keeps its
// folder model watching the folder it showed, and its name completion popup, alive behind the
// window, where a busy folder makes the load that follows crawl and the popup takes the keyboard.
// Its place, size and view are kept from one use to the next.

#include "FileDialogPlace.h"

#include <QString>
#include <optional>
#include <string>

class QWidget;

class TOpenLogDialog {
public:
    explicit TOpenLogDialog(QWidget* parent) : Parent(parent) {}

    // Asks for a log file, starting in `directory` with the first file filter selected. The
    // chosen path, as the file system's bytes; none when cancelled. The dialog is gone, popups
    // included, by the time this returns.
    std::optional<std::string> Choose(const QString& directory);

private:
    QWidget* Parent;
    TFileDialogPlace Place;
};
