#pragma once
// The open command's file dialog. A new dialog each time: a dialog kept between uses keeps its
// folder model watching the folder it showed, and its name completion popup, alive behind the
// window, where a busy folder makes the load that follows crawl and the popup takes the keyboard.
// Its place, size and view are kept from one use to the next.

#include "FileDialogPlace.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QWidget;

class TOpenLogDialog {
public:
    explicit TOpenLogDialog(QWidget* parent) : Parent(parent) {}

    // Asks for log files (one, or several with Ctrl and Shift in its list), starting in
    // `directory` with the first file filter selected. The chosen paths, as the file system's
    // bytes; none when cancelled. The dialog is gone, popups included, by the time this returns.
    std::vector<std::string> Choose(const QString& directory);

private:
    QWidget* Parent;
    TFileDialogPlace Place;
};
