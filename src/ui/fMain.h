#pragma once
// The main window: the log grid, the error list under it, the status bar, the main menu and the
// grid's popup menu. It binds these widgets to the view logic and runs the commands.

#include "Commands.h"
#include "ErrorListModel.h"
#include "Filter.h"
#include "GridWidget.h"
#include "LogView.h"
#include "SettingsFile.h"
#include "StatusPanels.h"
#include "WindowFrame.h"
#include "uLog.h"

#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class TFormAbout;
class TFormFilter;
class TFormFind;
class TFormLine;
class TFormPeriod;
class TFormSummary;
class TLoadProgress;
class TRefreshTimer;
class TTimelineWidget;
class TSaveLines;
class QComboBox;
class TOpenLogDialog;
class QMenu;
class QTimer;

class TFormOrvLog : public QMainWindow, public TLogViewListener {
    Q_OBJECT
public:
    static constexpr const char* Version = ORV_VERSION;
    static constexpr int DesignClientWidth = 590;
    static constexpr int DesignClientHeight = 135;
    // A window manager that frames the window has told its frame by then.
    static constexpr int FrameSettleMs = 500;
    static constexpr int MinOuterWidth = 400;
    static constexpr int MinOuterHeight = 106;

    // `iniFileName` is the settings file; `logArgument` the first command-line argument, empty
    // when none was given.
    TFormOrvLog(const std::string& iniFileName, const std::string& logArgument);
    // With the command line's file names: several open as one log.
    TFormOrvLog(const std::string& iniFileName, const std::vector<std::string>& logArguments);
    ~TFormOrvLog() override;

    // Components.
    TGridWidget* SGLog = nullptr;
    QComboBox* cbLogErrors = nullptr;
    TStatusPanels* StatusBar = nullptr;
    QMenu *mFile = nullptr, *mEdit = nullptr, *mFilter = nullptr, *mHelp = nullptr;
    QMenu* pmFilter = nullptr;
    QAction* miOpenPeriod = nullptr; // the days of a series of files, picked in a dialog
    QAction *miOpenLog, *miRefreshLog, *miSaveIni, *miAutoOpenLog, *miAutoRefreshLog,
        *miAutoSaveIni, *miGotoLastError, *miStayOnTop, *miExit;
    QAction *miCopy, *miSelectAll, *miFind, *miFindNext;
    QAction *miFilter, *miFilterDate, *miFilterLC, *miFilterThread, *miFilter0, *miFilterSave,
        *miHighLightFont;
    QAction* mAbout;
    // Unchecked: the timer's reloads keep the current record and the rows on screen.
    QAction* miFollowLog = nullptr;
    QAction *pmFilter0, *pmFilter12, *pmFilter34, *pmFilter5, *pmFilter6, *pmFilterDate,
        *pmFilterLC, *pmFilterThread, *pmCopy, *pmSelectAll;
    // The time range's commands in both menus, and the timeline strip's item.
    QAction *miTimeFrom, *miTimeTo, *miTimeline, *pmTimeFrom, *pmTimeTo;
    TTimelineWidget* Timeline = nullptr;
    QAction *miSaveLines, *miMark, *miNextMark, *miPreviousMark, *miClearMarks, *miMarkedOnly,
        *pmMark;
    TRefreshTimer* TimerLogRefresh = nullptr;
    std::unique_ptr<TLoadProgress> Progress; // long loads and rebuilds

    // The dialogs, made by the window after its first load.
    TFormAbout* FormAbout = nullptr;
    TFormFilter* FormFilter = nullptr;
    TFormFind* FormFind = nullptr;
    // The line window, made when first opened.
    TFormLine* FormLine = nullptr;
    // The summary window "Сводка", made when first opened; its items end the filter menus, and
    // the popup's command that hides the rows holding a text stands before it.
    TFormSummary* FormSummary = nullptr;
    // The period dialog, made by the window with the others, filled each time it opens.
    TFormPeriod* FormPeriod = nullptr;
    QAction *miSummary = nullptr, *pmSummary = nullptr, *pmHideText = nullptr;
    // The grid's column the popup was opened over, -1 from the keyboard.
    int PopupColumn = -1;

    // State shared by the commands.
    TFilter Filter;
    TSettings Settings;
    std::unique_ptr<TLog> Log;
    std::unique_ptr<TLogView> View;
    // The files of the log opened as several, as given; empty while one file is open.
    std::vector<std::string> SeriesPaths;

    // Handlers that tests and the program entry run as the user would.
    // Shows the window normal, minimised or maximised, as the settings say.
    void ShowAsSaved();
    void ShowLog();
    void ResizeColWidth();
    void miRefreshLogClick();
    void miOpenLogClick();
    // Opens `path` as the open command does with that file chosen.
    void OpenLog(const std::string& path);
    // Opens the files as one log; one file as OpenLog does.
    void OpenLogs(const std::vector<std::string>& paths);
    void miOpenPeriodClick();
    void miSaveIniClick();
    void miCopyClick();
    void miSelectAllClick();
    void miFindClick();
    void miFindNextClick();
    void miFilterClick();
    void miFilter0Click();
    void mAboutClick();
    void miMarkClick();
    void miNextMarkClick();
    void miClearMarksClick();
    void miSummaryClick();
    void pmHideTextClick();
    // Enter or a double click on a row: the line window shows the current row's record.
    void OpenLineWindow();
    void LogRefresh();
    void SaveToIni();
    // The desktop session asks the program to end (SIGTERM, SIGINT, SIGHUP): open dialogs close,
    // and a save that fails is reported on stderr instead of keeping the window.
    void CloseBySignal();
    // The program's exit code: 1 when a close by signal could not save the settings.
    int ExitCode = 0;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    // The design's handlers that only the menus, the grid and the timer run.
    void FormCreate(const std::vector<std::string>& logArguments);
    void FormShow();
    // Runs the close: saving on exit, then the log is released. False when the save failed and
    // the window stays open.
    bool FormClose();
    void cbLogErrorsChange();
    void SGLogDrawCell(QPainter& painter, int col, std::size_t row, const QRect& rect,
                       TCellState state);
    void miHighLightClick(QAction* sender);
    void miAutoOpenLogClick(QAction* sender);
    void miAutoRefreshLogClick(QAction* sender);
    void miAutoSaveIniClick(QAction* sender);
    void miStayOnTopClick(QAction* sender);
    void miExitClick();
    void miFiltersClick(QAction* sender);
    void miFilterDateClick(QAction* sender);
    void miFilterLCClick(QAction* sender);
    void miFilterThreadClick(QAction* sender);
    void miFilterSaveClick();
    void miTimeFromClick();
    void miTimeToClick();
    void miTimelineClick(QAction* sender);
    void miSaveLinesClick();
    void miPreviousMarkClick();
    void miMarkedOnlyClick(QAction* sender);
    // Loads the log again when reading it back found the file changed under the window.
    void LogFileChanged();
    // Runs `action` from the event loop once no load or rebuild is in progress.
    void WhenNotBusy(const std::function<void()>& action);

    // TLogViewListener
    void LockWindowUpdate(bool locked) override;
    void SelectedRowChanged() override;
    void ViewRebuilt() override;
    void RebuildCancelled() override;
    void PatternRebuildStarted() override;

    // The parts of the window, made by the constructor.
    void CreateGrid(QWidget* client);
    void CreateTimeline(QWidget* client);
    void CreateErrorList(QWidget* client);
    void CreateDialogs();
    // The menus and the popup, from their tables of commands.
    void CreateMenus();
    void CreateFileMenu();
    void CreateEditMenu();
    void CreateFilterMenu();
    void CreatePopup();
    // A row's handler: the form's `handler` run on a click.
    std::function<void(QAction*)> Runs(void (TFormOrvLog::*handler)());
    std::function<void(QAction*)> Runs(void (TFormOrvLog::*handler)(QAction*));
    void CloseDialogs();
    void LayoutClient();

    void ApplySettings();
    void ShowPlatformError(const std::exception& error);
    // Loads the log, whole or only what was appended; a load that ran out of memory is reported
    // once, through the error report.
    void LoadLog(const std::string& path, bool onlyAppended = false);
    // Says once that the compressed file just loaded is damaged or cut short, and where.
    void ReportArchiveDamage(const std::string& path);
    // Loads the current log again and rebuilds with the last row selected.
    void ReloadLog(bool onlyAppended);
    // Runs a command of the user's that rebuilds or searches: its progress window can cancel
    // it, and the lines a pattern could not decide are told once it ends.
    void RunCancellable(const QString& caption, const std::function<void()>& command);
    // The same for a command that rebuilds the rows.
    void RunRebuild(const std::function<void()>& command);
    // Tells, once the work under way has ended, how many lines the last rebuild or search could
    // not decide.
    void TellUndecided();
    // The filter menu marks and the items' enabled states, from the view.
    void ApplyFilterMarks();
    void ShowLogKeepingPlace(const TReadingPlace& place);
    // Runs `build`, a rebuild that follows a load, with its progress; while the filter has a
    // text, Esc or the cancel button stops it, and the rows are then built with the text
    // switched off (the rows of before the load cannot stay).
    void BuildAfterLoad(const std::function<void()>& build);

    // Paints show the rows as they were until the scope ends, whatever happens to the log.
    class TViewFreeze {
    public:
        explicit TViewFreeze(TFormOrvLog& form);
        ~TViewFreeze();
        TViewFreeze(const TViewFreeze&) = delete;
        TViewFreeze& operator=(const TViewFreeze&) = delete;

    private:
        TFormOrvLog& Form;
    };

    TSettingsFile SettingsFile;
    std::unique_ptr<TOpenLogDialog> OpenDialog;
    std::unique_ptr<TSaveLines> SaveLines; // its dialog and the export behind it
    TCommands Commands{*this};
    // The dialogs the form owns; the pointers above name them unless a test puts its own there.
    std::unique_ptr<TFormAbout> OwnAbout;
    std::unique_ptr<TFormFilter> OwnFilter;
    std::unique_ptr<TFormFind> OwnFind;
    std::unique_ptr<TFormPeriod> OwnPeriod;
    TErrorListModel* ErrorListModel = nullptr;
    bool Shown = false;
    bool Closed = false;
    bool ClosingBySignal = false;
    bool StartupBusy = false; // from the first load until the window is first shown
    bool MemoryErrorShown = false;
    std::string ArchiveDamageShown; // the archive and the place last told of
    // The title as the design gives it, which a log of several files extends.
    QString BaseTitle;
    std::unique_ptr<TWindowFrame> Frame;
};
