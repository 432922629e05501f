#include "OpenLogDialog.h"

#include "QtText.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <memory>

std::vector<std::string> TOpenLogDialog::Choose(const QString& directory) {
    auto dialog = std::make_unique<QFileDialog>(Parent);
    // Compressed logs, read in place, come after the two entries the dialog has always had.
    dialog->setNameFilters(
        {Ru("Lumivarex log-файл (*.log)"), Ru("Все файлы (*.*)"), Ru("Журналы (*.log *.log.gz)")});
    // Here a file name need not hold a dot ("Friday", "mylog"): "all files" must list them too.
    QFileDialog* open = dialog.get();
    QObject::connect(open, &QFileDialog::filterSelected, open, [open](const QString& filter) {
        if (filter != open->nameFilters().value(1))
            return;
        if (auto* files = open->findChild<QFileSystemModel*>())
            files->setNameFilters({"*"});
    });
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::ReadOnly, false);
    Place.Restore(*dialog);
    dialog->setDirectory(directory);
    dialog->selectNameFilter(dialog->nameFilters().value(0));

    return Place.RunForFiles(std::move(dialog));
}
