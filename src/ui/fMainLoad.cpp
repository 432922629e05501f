// The main window's loads and rebuilds: opening and reading the log, building its rows, the
// progress they show, and the commands that can be cancelled.

#include "FileNames.h"
#include "LoadProgress.h"
#include "LogFolder.h"
#include "MyUtils.h"
#include "OpenLogDialog.h"
#include "PlatformError.h"
#include "QtText.h"
#include "RefreshTimer.h"
#include "fLine.h"
#include "fMain.h"
#include "fPeriod.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace {

// The caption of every command's progress that rebuilds the rows.
constexpr const char* BuildingRows = "Построение строк журнала";

} // namespace

void TFormOrvLog::LoadLog(const std::string& path, bool onlyAppended) {
    {
        const TProgressSpan span(*Progress, Ru("Загрузка журнала ") +
                                                ToQString(FileNameToText(FileNamePart(path))));
        // While the log is being read the window shows what it showed before: its rows name
        // records of the log that is being replaced.
        const TViewFreeze freeze(*this);
        if (SeriesPaths.size() > 1) {
            if (onlyAppended)
                Log->RefreshFromFiles(SeriesPaths);
            else
                Log->LoadFromFiles(SeriesPaths);
        } else if (onlyAppended) {
            Log->RefreshFromFile(path);
        } else {
            Log->LoadFromFile(path);
        }
    }
    // Of a log of several files, the first damaged archive's name.
    ReportArchiveDamage(Log->ArchiveDamageFile());
    if (!Log->OutOfMemory) {
        MemoryErrorShown = false;
        return;
    }
    // Told once, not on every refresh tick that fails the same way; after the command that
    // loaded has shown what was read.
    if (MemoryErrorShown)
        return;
    MemoryErrorShown = true;
    WhenNotBusy([] { throw TPlatformError(OutOfMemoryText); });
}

void TFormOrvLog::ReportArchiveDamage(const std::string& path) {
    const TGzIndex::TDamage& damage = Log->ArchiveDamage();
    if (damage.Kind == TGzIndex::TDamageKind::None) {
        ArchiveDamageShown.clear();
        return;
    }
    // Told once, not again on each reload of the same damaged archive; after the command that
    // loaded has shown what precedes the damage.
    const std::string shown = path + '\n' + std::to_string(damage.Offset);
    if (shown == ArchiveDamageShown)
        return;
    ArchiveDamageShown = shown;
    const std::string_view name = FileNamePart(path);
    const QString text =
        Ru(damage.Kind == TGzIndex::TDamageKind::Cut
               ? "Архив %1 обрывается после %2 байт; показано то, что до обрыва"
               : "Архив %1 повреждён после %2 байт; показано то, что до повреждения")
            .arg(QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))),
                 ToQString(GroupDigits(damage.Offset)));
    WhenNotBusy([message = text.toStdString()] { throw TPlatformError(message); });
}

TFormOrvLog::TViewFreeze::TViewFreeze(TFormOrvLog& form) : Form(form) {
    Form.SGLog->Freeze();
    Form.ErrorListModel->Freeze(Form.cbLogErrors->currentIndex());
    if (Form.FormLine)
        Form.FormLine->Freeze();
}

TFormOrvLog::TViewFreeze::~TViewFreeze() {
    if (Form.FormLine)
        Form.FormLine->Thaw();
    Form.ErrorListModel->Thaw();
    Form.SGLog->Thaw();
}

void TFormOrvLog::WhenNotBusy(const std::function<void()>& action) {
    // Long work processes timers to keep painting. What runs from here may open a box with a
    // loop of its own, where a signal can close the window and release the log under that work:
    // it waits for the work to end.
    QTimer::singleShot(0, this, [this, action] {
        if (Progress->Busy())
            QTimer::singleShot(100, this, [this, action] { WhenNotBusy(action); });
        else
            action();
    });
}

void TFormOrvLog::ShowLog() {
    BuildAfterLoad([this] { View->ShowLog(); });
}

void TFormOrvLog::BuildAfterLoad(const std::function<void()>& build) {
    {
        const TProgressSpan span(*Progress, Ru(BuildingRows), !Filter.FilterText().empty());
        build();
    }
    if (!View->Cancelled)
        return;
    View->SwitchTextOffAfterStop();
    // Without the text the rebuild is quick, and nothing stops it: the rows must be built.
    const auto cancelRequested = std::exchange(View->CancelRequested, nullptr);
    {
        const TProgressSpan span(*Progress, Ru(BuildingRows));
        build();
    }
    View->CancelRequested = cancelRequested;
}

void TFormOrvLog::RunCancellable(const QString& caption, const std::function<void()>& command) {
    {
        const TProgressSpan span(*Progress, caption, true);
        command();
    }
    TellUndecided();
}

void TFormOrvLog::RunRebuild(const std::function<void()>& command) {
    RunCancellable(Ru(BuildingRows), command);
}

void TFormOrvLog::TellUndecided() {
    const std::uint64_t lines = View->UndecidedLines;
    if (lines == 0)
        return;
    WhenNotBusy([this, lines] {
        QMessageBox::warning(
            this, QApplication::applicationName(),
            Ru("Строк, в которых регулярное выражение не удалось проверить (поиск превысил "
               "свой предел): ") +
                QString::number(lines) + Ru(". Они считаются несовпавшими."));
    });
}

void TFormOrvLog::ReloadLog(bool onlyAppended) {
    // The timer's reload, while the log's end is not followed, keeps the reader's place.
    std::optional<TReadingPlace> place;
    if (onlyAppended && !miFollowLog->isChecked())
        place = View->Place();
    // A series that ends with a day's file goes on into the next day's once it appears.
    if (onlyAppended && SeriesPaths.size() > 1 && !Log->SeriesFiles().empty()) {
        const std::string next = NextDayLog(Log->SeriesFiles().back().Path);
        if (!next.empty() &&
            std::find(SeriesPaths.begin(), SeriesPaths.end(), next) == SeriesPaths.end())
            SeriesPaths.push_back(next);
    }
    LoadLog(Settings.Location.LogFileName, onlyAppended);
    if (place)
        return ShowLogKeepingPlace(*place);
    View->SelectedItem = -1;
    ShowLog();
}

void TFormOrvLog::ShowLogKeepingPlace(const TReadingPlace& place) {
    BuildAfterLoad([this, &place] { View->ShowLogKeepingPlace(place); });
}

void TFormOrvLog::LogFileChanged() {
    // The file was cut short or rewritten where the loaded lines lie, so they can no longer be
    // read back as loaded: the window shows the file as it is now instead.
    if (!Closed)
        ReloadLog(false);
}

void TFormOrvLog::LogRefresh() {
    // A tick that comes while long work lets the window repaint waits for the next one.
    if (Closed || Progress->Busy())
        return;
    // The first tick comes RefreshTime milliseconds after showing; from then on, seconds.
    const long long period = static_cast<long long>(Settings.RefreshTime) * 1000;
    TimerLogRefresh->SetPeriod(static_cast<int>(std::clamp<long long>(period, 0, INT_MAX)));
    // The server only appends between ticks: read what it appended. The user's own refresh
    // command reads the whole file.
    ReloadLog(true);
}

void TFormOrvLog::miOpenLogClick() {
    std::string directory(DirectoryPart(Log->FileName));
    if (directory.size() > 1)
        directory.pop_back(); // the trailing "/" stays only at the root
    // The dialog is gone before the load starts: nothing of it runs in the load's repaints.
    if (const auto paths = OpenDialog->Choose(QFile::decodeName(directory.c_str())); !paths.empty())
        OpenLogs(paths);
}

void TFormOrvLog::miOpenPeriodClick() {
    // A name without a folder lies in the working folder; with no log open, the settings' folder.
    const std::string folder(Log->FileName.empty() ? Settings.Location.LogPath
                                                   : DirectoryPart(Log->FileName));
    FormPeriod->Fill(ListLogFolder(folder), Log->FileName);
    // The dialog is gone before the load starts, as the open dialog is.
    if (FormPeriod->exec() != QDialog::Accepted)
        return;
    if (const auto paths = FormPeriod->Chosen(); !paths.empty())
        OpenLogs(paths);
}

void TFormOrvLog::OpenLogs(const std::vector<std::string>& paths) {
    TLogLocation& location = Settings.Location;
    location.LogFileName = paths.back();
    location.LogPath = std::string(DirectoryPart(location.LogFileName));
    location.LogMode = TLogLocation::SetLogMode(location.LogFileName);
    // One file is the log as it always was; several are a series, followed into the next day.
    if (paths.size() == 1) {
        SeriesPaths.clear();
        Log->StartAnew(paths.front());
    } else {
        SeriesPaths = paths;
        Log->StartAnew(paths);
    }
    miRefreshLog->trigger();
    if (miGotoLastError->isChecked())
        cbLogErrorsChange();
}

void TFormOrvLog::OpenLog(const std::string& path) {
    OpenLogs({path});
}
