/*
 * Runs the save command in one call: a path is chosen, the rows are written under a progress span,
 * and a refusal is told afterwards. The export's callback passes its counts to Progress and hands
 * back the answer.
 */
#include "SaveLines.h"

#include "FileNames.h"
#include "LoadProgress.h"
#include "MyUtils.h"
#include "QtText.h"

#include <QApplication>
#include <QMessageBox>

TSaveLines::TSaveLines(QWidget& window, const TLog& log, const TLogGrid& grid,
                       TLoadProgress& progress)
    : Window(window), Dialog(&window), Export(log, grid), Log(log), Progress(progress) {}

void TSaveLines::Tell(const char* message) {
    QMessageBox::warning(&Window, QApplication::applicationName(), Ru(message));
}

void TSaveLines::Run() {
    const auto path = Dialog.Choose(TLineExport::DefaultPath(Log.FileName));
    if (!path)
        return;
    TExportOutcome outcome = TExportOutcome::Cancelled;
    {
        // The block ends the span before a message box can open; `outcome` is declared outside to
        // outlive it.
        const TProgressSpan span(
            Progress, Ru("Сохранение строк в ") + ToQString(FileNameToText(FileNamePart(*path))),
            /*cancellable=*/true);
        outcome = Export.SaveTo(*path, [this](std::uint64_t done, std::uint64_t total) {
            return Progress.Update(done, total);
        });
    }
    // Other outcomes, a cancelled export among them, end without a message.
    if (outcome == TExportOutcome::OpenLog)
        Tell("Открытый журнал не перезаписывается: строки не сохранены.");
    else if (outcome == TExportOutcome::LogChanged)
        // The log is loaded again once this command has ended.
        Tell("Журнал изменился после загрузки: строки не сохранены. Журнал будет загружен "
             "заново.");
}
