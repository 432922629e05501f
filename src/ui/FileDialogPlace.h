#pragma once
// What a file dialog keeps from one use to the next (its place, size and view), and its run: a
// dialog made anew for each use, gone with any popup it left by the time the path is returned.
// A dialog kept between uses keeps its folder model watching the folder it showed and its name
// completion popup alive behind the window.

#include <QByteArray>
#include <QRect>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;

class TFileDialogPlace {
public:
    // Gives `dialog` the place, size and view of the last use; before its folder is set, which
    // the restored view would otherwise replace.
    void Restore(QFileDialog& dialog) const;
    // Runs `dialog`, keeps its place for the next use and destroys it. The chosen path as the
    // file system's bytes; none when cancelled.
    std::optional<std::string> Run(std::unique_ptr<QFileDialog> dialog);
    // As Run, with every path chosen; none when cancelled.
    std::vector<std::string> RunForFiles(std::unique_ptr<QFileDialog> dialog);

private:
    QByteArray State;
    QRect Geometry;
};
