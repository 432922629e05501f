#include "OpenLogDialog.h"

#include "QtText.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <memory>

std::optional<std::string> TOpenLogDialog::Choose(const QString& directory) {
    auto dialog = std::make_unique<QFileDialog>(Parent);
    dialog->setNameFilters({Ru("Lumivarex log-файл (*.log)"), Ru("Все файлы (*.*)")});
    // Here a file name need not hold a dot ("Friday", "mylog"): "all files" must list them too.
    QFileDialog* open = dialog.get();
    QObject::connect(open, &QFileDialog::filterSelected, open, [open](const QString& filter) {
        if (filter != open->nameFilters().value(1))
            return;
        if (auto* files = open->findChild<QFileSystemModel*>())
            files->setNameFilters({"*"});
    });
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ReadOnly, false);
    if (!State.isEmpty())
        dialog->restoreState(State);
    if (Geometry.isValid())
        dialog->setGeometry(Geometry);
    dialog->setDirectory(directory);
    dialog->selectNameFilter(dialog->nameFilters().value(0));

    const bool accepted = dialog->exec() == QDialog::Accepted;
    State = dialog->saveState();
    Geometry = dialog->geometry();
    const QStringList chosen = dialog->selectedFiles();
    // The name completion's popup can outlive the dialog's closing (Enter pressed while it was
    // open); it goes with it, or it would take the keyboard from the window.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    dialog.reset();
    if (!accepted || chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(chosen.first()).toStdString();
}
