/*
 * Builds a fresh save dialog from an offered path, split into folder and name, and lets Place run
 * it.
 */
#include "SaveLinesDialog.h"

#include "MyUtils.h"
#include "QtText.h"

#include <QFile>
#include <QFileDialog>
#include <memory>

std::optional<std::string> TSaveLinesDialog::Choose(const std::string& offered) {
    auto dialog = std::make_unique<QFileDialog>(Parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({Ru("Журналы (*.log)"), Ru("Все файлы (*)")});
    // Folder, filter and name are set after this, so the offered ones win over what it restores.
    Place.Restore(*dialog);
    std::string directory(DirectoryPart(offered));
    // "/var/log/" becomes "/var/log"; "/" has size 1 and stays whole.
    if (directory.size() > 1)
        directory.pop_back(); // the trailing "/" stays only at the root
    dialog->setDirectory(QFile::decodeName(directory.c_str()));
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    dialog->selectFile(QFile::decodeName(std::string(FileNamePart(offered)).c_str()));

    return Place.Run(std::move(dialog));
}
