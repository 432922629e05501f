#include "FileDialogPlace.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

void TFileDialogPlace::Restore(QFileDialog& dialog) const {
    if (!State.isEmpty())
        dialog.restoreState(State);
    if (Geometry.isValid())
        dialog.setGeometry(Geometry);
}

std::optional<std::string> TFileDialogPlace::Run(std::unique_ptr<QFileDialog> dialog) {
    const auto chosen = RunForFiles(std::move(dialog));
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
}

std::vector<std::string> TFileDialogPlace::RunForFiles(std::unique_ptr<QFileDialog> dialog) {
    const bool accepted = dialog->exec() == QDialog::Accepted;
    State = dialog->saveState();
    Geometry = dialog->geometry();
    const QStringList chosen = dialog->selectedFiles();
    // The name completion's popup can outlive the dialog's closing (Enter pressed while it was
    // open); it goes with it, or it would take the keyboard from the window.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    dialog.reset();
    std::vector<std::string> paths;
    if (accepted)
        for (const QString& path : chosen)
            paths.push_back(QFile::encodeName(path).toStdString());
    return paths;
}
