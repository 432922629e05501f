#pragma once
// The save command's file dialog: it offers a name and folder, log files first. A new dialog
// each time, gone before the lines are written, as the open command's is: a dialog kept between
// uses keeps watching the folder it showed. Its place, size and view are kept from one use to
// the next.

#include "FileDialogPlace.h"

#include <optional>
#include <string>

class QWidget;

class TSaveLinesDialog {
public:
    explicit TSaveLinesDialog(QWidget* parent) : Parent(parent) {}

    // Asks where to save, offering `offered` (a path, as the file system's bytes) with the first
    // file filter selected. The chosen path as the file system's bytes; none when cancelled.
    std::optional<std::string> Choose(const std::string& offered);

private:
    QWidget* Parent;
    TFileDialogPlace Place;
};
