#include "SaveLines.h"

#include "FileNames.h"
#include "LoadProgress.h"
#include "MyUtils.h"
#include "QtText.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

TSaveLines::TSaveLines(QWidget& window, const TLog& log, const TLogGrid& grid,
                       TLoadProgress& progress)
    : Window(window), Export(log, grid), Log(log), Progress(progress) {}

QFileDialog* TSaveLines::Dialog() {
    if (SaveDialog == nullptr) {
        SaveDialog = new QFileDialog(&Window);
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        SaveDialog->setNameFilters({Ru("Журналы (*.log)"), Ru("Все файлы (*)")});
    }
    return SaveDialog;
}

void TSaveLines::OfferDefaults() {
    const std::string path = TLineExport::DefaultPath(Log.FileName);
    std::string directory(DirectoryPart(path));
    if (directory.size() > 1)
        directory.pop_back(); // the trailing "/" stays only at the root
    QFileDialog* dialog = Dialog();
    dialog->setDirectory(QFile::decodeName(directory.c_str()));
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    dialog->selectFile(QFile::decodeName(std::string(FileNamePart(path)).c_str()));
}

void TSaveLines::Tell(const char* message) {
    QMessageBox::warning(&Window, QApplication::applicationName(), Ru(message));
}

void TSaveLines::Run() {
    OfferDefaults();
    QFileDialog* dialog = Dialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const std::string path = QFile::encodeName(dialog->selectedFiles().first()).toStdString();
    Progress.Begin(Ru("Сохранение строк в ") + ToQString(FileNameToText(FileNamePart(path))),
                   /*cancellable=*/true);
    TExportOutcome outcome = TExportOutcome::Cancelled;
    try {
        outcome = Export.SaveTo(path, [this](std::uint64_t done, std::uint64_t total) {
            return Progress.Update(done, total);
        });
    } catch (...) {
        Progress.End();
        throw;
    }
    Progress.End();
    if (outcome == TExportOutcome::OpenLog)
        Tell("Открытый журнал не перезаписывается: строки не сохранены.");
    else if (outcome == TExportOutcome::LogChanged)
        // The log reloads itself once this command has ended.
        Tell("Журнал изменился после загрузки: строки не сохранены. Журнал будет загружен "
             "заново.");
}
