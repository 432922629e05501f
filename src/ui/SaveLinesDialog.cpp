#include "SaveLinesDialog.h"

#include "MyUtils.h"
#include "QtText.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <memory>

std::optional<std::string> TSaveLinesDialog::Choose(const std::string& offered) {
    auto dialog = std::make_unique<QFileDialog>(Parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({Ru("Журналы (*.log)"), Ru("Все файлы (*)")});
    if (!State.isEmpty())
        dialog->restoreState(State);
    if (Geometry.isValid())
        dialog->setGeometry(Geometry);
    std::string directory(DirectoryPart(offered));
    if (directory.size() > 1)
        directory.pop_back(); // the trailing "/" stays only at the root
    dialog->setDirectory(QFile::decodeName(directory.c_str()));
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    dialog->selectFile(QFile::decodeName(std::string(FileNamePart(offered)).c_str()));

    const bool accepted = dialog->exec() == QDialog::Accepted;
    State = dialog->saveState();
    Geometry = dialog->geometry();
    const QStringList chosen = dialog->selectedFiles();
    // The name completion's popup can outlive the dialog's closing; it goes with it, or it
    // would take the keyboard from the window.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    dialog.reset();
    if (!accepted || chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(chosen.first()).toStdString();
}
