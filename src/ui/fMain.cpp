/*
 * Binds the log, its view and the widgets of the main window into one program. Construction makes
 * the log and the view, then the widgets and menus, then applies the settings and loads the log;
 * the rows are first built when the window is first seen unminimised. Commands change the view,
 * mostly through RunRebuild, and the view answers through the listener methods, which bring the
 * grid, error list, status bar, timeline and open side windows into step. Progress is shared by
 * loads, rebuilds and searches: while it is busy, a close or a changed file is put off with
 * WhenNotBusy. A close saves the settings first, then stops the timer and releases the log.
 */
#include "fMain.h"

#include "Appearance.h"
#include "CellPainter.h"
#include "CellToolTip.h"
#include "ClipboardCopy.h"
#include "FileDrop.h"
#include "LayoutAccelerators.h"
#include "LoadProgress.h"
#include "ModalResult.h"
#include "MyUtils.h"
#include "OpenLogDialog.h"
#include "PlatformError.h"
#include "QtText.h"
#include "RefreshTimer.h"
#include "SaveLines.h"
#include "TimelineWidget.h"
#include "fAbout.h"
#include "fFilter.h"
#include "fFind.h"
#include "fLine.h"
#include "fPeriod.h"
#include "fSummary.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <utility>

// An empty argument becomes an empty list, not a list holding an empty name, so FormCreate sees
// that no file was given and takes the name from the settings.
TFormOrvLog::TFormOrvLog(const std::string& iniFileName, const std::string& logArgument)
    : TFormOrvLog(iniFileName, logArgument.empty() ? std::vector<std::string>()
                                                   : std::vector<std::string>{logArgument}) {}

// The order matters. FormCreate at the end sets check marks, the strip's height and the window's
// place, so the menus, the timeline and Frame must exist by then, and its load reports through the
// callbacks set here.
TFormOrvLog::TFormOrvLog(const std::string& iniFileName,
                         const std::vector<std::string>& logArguments)
    : SettingsFile(iniFileName) {
    setWindowTitle("Orv Log Viewer");
    setFont(ProgramFont());

    Log = std::make_unique<TLog>("");
    View = std::make_unique<TLogView>(*Log, Filter);
    View->Listener = this;
    Progress = std::make_unique<TLoadProgress>(this);
    Frame =
        std::make_unique<TWindowFrame>(*this, QSize(MinOuterWidth, MinOuterHeight), FrameSettleMs);
    // The change can be noticed in the middle of work that is reading the log, so the reload waits
    // until that work has ended.
    Log->SetOnFileChanged([this] { WhenNotBusy([this] { LogFileChanged(); }); });
    Log->OnProgress = [this](std::uint64_t done, std::uint64_t total) {
        Progress->Update(done, total);
    };
    View->OnProgress = [this](std::size_t done, std::size_t total) {
        Progress->Update(done, total);
    };
    // One long match reports no rows done, so it has its own callback to keep the progress window
    // answering; a cancel asked for there reaches the view through CancelRequested below.
    View->OnLongMatch = [this] { Progress->KeepAnswering(); };
    View->CancelRequested = [this] { return Progress->Cancelled(); };

    auto* client = new QWidget(this);
    setCentralWidget(client);
    CreateGrid(client);
    CreateTimeline(client);
    CreateErrorList(client);
    StatusBar = new TStatusPanels(client);
    TimerLogRefresh = new TRefreshTimer(this);
    connect(TimerLogRefresh, &TRefreshTimer::Tick, this, [this] { LogRefresh(); });
    OpenDialog = std::make_unique<TOpenLogDialog>(this);
    SaveLines = std::make_unique<TSaveLines>(*this, *Log, View->Grid, *Progress);

    // Must come before the accelerators, which take pmFilter, and before FormCreate, whose
    // ApplySettings checks the items made here.
    CreateMenus();
    new TLayoutAccelerators(*this, {pmFilter});
    setWindowIcon(ApplicationIcon());
    new TFileDrop(*this, [this](const std::string& path) { OpenLog(path); });
    // Where windows have no frame this holds as it is; a frame, once known, is taken off.
    setMinimumSize(MinOuterWidth, MinOuterHeight);
    setTabOrder(SGLog, cbLogErrors);
    setTabOrder(SGLog, Timeline); // between them, while shown
    SGLog->setFocus();
    // The window's size takes in the menu bar, so its height is added to the client's: with a bar
    // 20 high the window is 590 by 155 and the client area keeps its 135.
    resize(DesignClientWidth, DesignClientHeight + menuBar()->sizeHint().height());
    FormCreate(logArguments);
    // Until this runs the dialog pointers are null, and the load in FormCreate comes before it;
    // the find, filter and about commands therefore test their pointer first.
    CreateDialogs();
}

void TFormOrvLog::CreateGrid(QWidget* client) {
    SGLog = new TGridWidget(View->Grid, client);
    SGLog->OnDrawCell = [this](QPainter& painter, int col, std::size_t row, const QRect& rect,
                               TCellState state) { SGLogDrawCell(painter, col, row, rect, state); };
    // Configured on the grid, though the cells are drawn in the program's face.
    QFont gridFont("Courier New", 10);
    // Where Courier New is not installed, the hint makes Qt look for another fixed-width face.
    gridFont.setStyleHint(QFont::Monospace);
    SGLog->setFont(gridFont);
    connect(SGLog, &TGridWidget::ClientResized, this, [this] { ResizeColWidth(); });
    connect(SGLog, &TGridWidget::RowActivated, this, [this] { OpenLineWindow(); });
    SGLog->OnCellToolTip = [this](int col, std::size_t row, const QRect& visible) {
        return MessageCellToolTip(*View, col, row, visible, QFontMetrics(ProgramFont()));
    };
}

void TFormOrvLog::CreateTimeline(QWidget* client) {
    Timeline = new TTimelineWidget(*View, client);
    Timeline->hide();
    Timeline->OnShowLog = [this] { RunRebuild([this] { View->ShowLog(); }); };
    Timeline->OnRowSelected = [this] { SGLog->SyncWithGrid(); };
    Timeline->IsBusy = [this] { return Progress->Busy(); };
    Timeline->OnHeightChanged = [this] { LayoutClient(); };
}

void TFormOrvLog::CreateErrorList(QWidget* client) {
    ErrorListModel = new TErrorListModel(*View);
    cbLogErrors = MakeErrorListBox(*ErrorListModel, client);
    // Qt sends activated for the user's choice only, and also when the same entry is chosen again,
    // so picking the current error once more goes back to its row.
    connect(cbLogErrors, &QComboBox::activated, this, [this](int index) {
        View->ErrorIndex = index;
        cbLogErrorsChange();
    });
}

void TFormOrvLog::CreateDialogs() {
    OwnAbout = std::make_unique<TFormAbout>(this);
    OwnFilter = std::make_unique<TFormFilter>(Filter, this);
    OwnFind = std::make_unique<TFormFind>(View->FindText, this);
    FormAbout = OwnAbout.get();
    FormFilter = OwnFilter.get();
    FormFind = OwnFind.get();
    OwnPeriod = std::make_unique<TFormPeriod>(this);
    FormPeriod = OwnPeriod.get();
}

TFormOrvLog::~TFormOrvLog() {
    // The view is a member and is destroyed after this body, so it is cut off first from a form
    // that is already going.
    View->Listener = nullptr;
}

// Turns the command line and the settings into the first load. With several names the last one is
// the log's name and the whole list is kept: "a.log b.log" gives logArgument "b.log" and both in
// SeriesPaths. With one name SeriesPaths stays empty.
void TFormOrvLog::FormCreate(const std::vector<std::string>& logArguments) {
    setWindowTitle(windowTitle() + " v" + Version);
    BaseTitle = windowTitle();
    const std::string logArgument = logArguments.empty() ? std::string() : logArguments.back();
    if (logArguments.size() > 1)
        SeriesPaths = logArguments;
    const int dpi = GetScreenDPI();
    TLogGrid& grid = View->Grid;
    grid.DefaultRowHeight = ScaleToDpi(14, dpi);
    for (int& width : grid.ColWidths)
        width = ScaleToDpi(width, dpi);
    // Comes after the scaling, since it works on widths already in screen pixels.
    FitColumnsToFont(grid.ColWidths, ProgramFont(), dpi);
    // Read before the argument is looked at, so that a name from the command line replaces the
    // saved location and not the other way round.
    SettingsFile.LoadFromIni(Settings, Filter);
    ApplySettings();
    TLogLocation& location = Settings.Location;
    if (!logArgument.empty()) {
        location.LogFileName = logArgument;
        location.LogMode = TLogLocation::SetLogMode(location.LogFileName);
    } else {
        location.LogFileName = location.SetLogFile(location.LogMode);
    }
    // A first open shows its progress from the load until the rows are built at the first
    // showing, with no stretch in between that paints nothing.
    Progress->Hold();
    // Pairs the Hold above with one Release in showEvent; without the flag each later showing
    // would release again.
    StartupBusy = true;
    LoadLog(location.LogFileName);
    View->ErrorRows.clear();
}

// Besides the check marks, the values that act at once are handed to the view, the strip and the
// frame here. The refresh timer is left to FormShow, so no refresh is timed before the first rows
// are built.
void TFormOrvLog::ApplySettings() {
    miAutoSaveIni->setChecked(Settings.AutoSave);
    miAutoRefreshLog->setChecked(Settings.AutoRefresh);
    miGotoLastError->setChecked(Settings.GotoLastError);
    miHighLightFont->setChecked(Settings.HighLightFont);
    miStayOnTop->setChecked(Settings.StayOnTop);
    miAutoOpenLog->setChecked(Settings.AutoOpenLog);
    miTimeline->setChecked(Settings.Timeline);
    Timeline->PreferredHeight = Settings.TimelineHeight;
    Timeline->setVisible(Settings.Timeline);
    miFollowLog->setChecked(Settings.Follow);
    View->HighLightFont = Settings.HighLightFont;
    View->AutoRefresh = Settings.AutoRefresh;
    Frame->Place(Settings.Window);
    // The window has not been shown yet, so the flag can be set without showing it again, as
    // miStayOnTopClick has to.
    if (Settings.StayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TFormOrvLog::ShowAsSaved() {
    switch (Settings.Window.WindowState) {
    case WindowMinimised:
        showMinimized();
        break;
    case WindowMaximised:
        showMaximized();
        break;
    default:
        show();
    }
}

// Runs once, from showEvent or changeEvent, whichever first finds the window not minimised. The
// rows are built before the timer starts, and the jump to the last error comes last because it
// needs the error rows of that build.
void TFormOrvLog::FormShow() {
    View->SelectedItem = -1;
    ShowLog();
    TellUndecided();
    miAutoRefreshLog->setText(Ru("О&бновлять журнал каждые ") +
                              QString::number(Settings.RefreshTime) + Ru(" сек."));
    TimerLogRefresh->SetPeriod(Settings.RefreshTime);
    TimerLogRefresh->SetEnabled(miAutoRefreshLog->isChecked());
    if (miGotoLastError->isChecked())
        cbLogErrorsChange();
}

void TFormOrvLog::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    Frame->Follow();
}

void TFormOrvLog::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Frame->StartSettling();
    Frame->Follow();
    // A window that starts minimised builds its grid when it is first restored.
    if (!Shown && !(windowState() & Qt::WindowMinimized)) {
        // Set before FormShow, because building the rows can let events in, and a second show or
        // state change would otherwise start the first showing again.
        Shown = true;
        FormShow();
    }
    // Stands outside the test above: a window that starts minimised builds no rows yet, but the
    // hold on the progress must end all the same.
    if (StartupBusy) {
        StartupBusy = false;
        Progress->Release();
    }
}

void TFormOrvLog::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Frame->Follow();
    // A state change that comes before the window is visible is left alone; showEvent then does
    // the first showing.
    if (event->type() == QEvent::WindowStateChange && !Shown && isVisible() &&
        !(windowState() & Qt::WindowMinimized)) {
        Shown = true;
        FormShow();
    }
}

void TFormOrvLog::closeEvent(QCloseEvent* event) {
    // A close asked for while long work goes through the log (the window manager's close box
    // is not held back while the work repaints) comes once the work has ended.
    if (!Closed && Progress->Busy()) {
        event->ignore();
        // Work that can be stopped is stopped, so the close comes at once.
        Progress->Cancel();
        // The event is refused now and close() is asked again later, which brings a new close
        // event through the same tests.
        WhenNotBusy([this] { close(); });
        return;
    }
    // Once FormClose has succeeded Closed is set, so a further close event neither saves nor
    // releases the log a second time.
    if (!Closed && !FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // A dialog still open would keep the program in its own loop after the window is gone.
    CloseDialogs();
    if (FormLine)
        FormLine->close();
    if (FormSummary)
        FormSummary->close();
}

// Closes the visible modal windows other than this one. The line and summary windows are not
// touched here unless modal; closeEvent closes them itself.
void TFormOrvLog::CloseDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this && widget->isVisible() && widget->isModal())
            widget->close();
}

// The save comes first because it needs the log's file name and may fail: on false nothing has
// been released, the timer still runs and the window can go on working. With saving on exit
// switched off, the close cannot be refused.
bool TFormOrvLog::FormClose() {
    if (miAutoSaveIni->isChecked()) {
        try {
            SaveToIni();
        } catch (const TPlatformError& error) {
            if (!ClosingBySignal) {
                ShowPlatformError(error);
                return false;
            }
            // The session is ending and nobody is there to answer a box: say it where the
            // session's log will keep it, and end anyway.
            std::fprintf(stderr, "%s\n", error.what());
            ExitCode = 1;
        }
    }
    // No refresh may run once the log is released.
    Closed = true;
    TimerLogRefresh->SetEnabled(false);
    View->ErrorRows.clear();
    Log->Release();
    return true;
}

void TFormOrvLog::CloseBySignal() {
    // Long work lets the windows repaint, and a signal can be noticed there: it is acted on
    // once the work has ended, or the log would be released under it.
    if (Progress->Busy()) {
        Progress->Cancel();
        WhenNotBusy([this] { CloseBySignal(); });
        return;
    }
    // Set only once no work is left, directly before the close, so that FormClose reports a failed
    // save on stderr instead of opening a box.
    ClosingBySignal = true;
    // An open dialog or message box would hold the program in its own loop: it goes first.
    CloseDialogs();
    close();
}

void TFormOrvLog::ShowPlatformError(const std::exception& error) {
    QMessageBox::critical(this, QApplication::applicationName(), QString::fromUtf8(error.what()));
}

// Places the widgets by hand, from the bottom up. For a client of 590 by 135 with the strip
// hidden, the grid is 97 high, the error list runs from 96 to 117 and the status bar from 116 to
// 135. The one-pixel overlaps hide doubled borders, so the status bar is raised above the list. A
// strip of 30 would leave the grid 67 and start at 67. isVisibleTo is asked so that the answer is
// right even before the window itself is shown.
void TFormOrvLog::LayoutClient() {
    QWidget* client = centralWidget();
    const int width = client->width(), height = client->height();
    // The strip, when shown, takes its height from the grid's.
    const int strip = Timeline->isVisibleTo(client)
                          ? TimelineHeightIn(Timeline->PreferredHeight, std::max(0, height - 38))
                          : 0;
    SGLog->setGeometry(0, 0, width, std::max(0, height - 38 - strip));
    Timeline->setGeometry(0, std::max(0, height - 38 - strip), width, strip);
    cbLogErrors->setGeometry(0, height - 39, width + 3, 21);
    StatusBar->setGeometry(0, height - 19, width, 19);
    StatusBar->raise();
}

void TFormOrvLog::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutClient();
    Frame->Follow();
}

void TFormOrvLog::ResizeColWidth() {
    // The view shares out the columns from this width, so it has to be set before ResizeColWidth
    // is called.
    View->Grid.ClientWidth = SGLog->ClientWidth();
    View->ResizeColWidth();
    SGLog->viewport()->update();
}

void TFormOrvLog::cbLogErrorsChange() {
    View->GoToError();
    SGLog->SyncWithGrid();
}

void TFormOrvLog::LockWindowUpdate(bool locked) {
    // Holds back painting of the whole window with its children; Qt repaints by itself when
    // updates are switched on again.
    setUpdatesEnabled(!locked);
}

// The date, launch and thread items exist in both the main menu and the popup, so each pair gets
// the same caption from the view. With several files open, the second status panel names the
// current row's log and so has to follow each move, not just each rebuild.
void TFormOrvLog::SelectedRowChanged() {
    for (auto [main, popup, state] :
         {std::tuple{miFilterDate, pmFilterDate, &View->FilterDateItem},
          std::tuple{miFilterLC, pmFilterLC, &View->FilterLCItem},
          std::tuple{miFilterThread, pmFilterThread, &View->FilterThreadItem}})
        for (QAction* item : {main, popup})
            item->setText(ToQString(state->Caption));
    Timeline->SelectedRowChanged();
    Commands.UpdateEnabled();
    if (Log->SeriesFiles().size() > 1)
        StatusBar->SetPanelText(1, ToQString(View->CurrentLogPanel()));
    if (FormLine)
        FormLine->Follow();
}

void TFormOrvLog::ViewRebuilt() {
    // An open list keeps the entry the user moved to while the entries stay, so that Enter takes
    // that error; the box itself shows the last error after every rebuild.
    QAbstractItemView* errorView = cbLogErrors->view();
    // Asked before the model is told of the rebuild, since the test further down needs the state
    // from before it.
    const bool listOpen = errorView->isVisible();
    ErrorListModel->Rebuilt(View->ErrorRowsKept);
    {
        // Setting the index here reflects the view and is no choice of the user's, so the box's
        // signals are held back for this scope.
        const QSignalBlocker block(cbLogErrors);
        cbLogErrors->setCurrentIndex(View->ErrorIndex);
    }
    // The entry the user stood on did not survive the rebuild; the open list then moves to the
    // view's current error, if there is one.
    if (listOpen && !errorView->currentIndex().isValid() && View->ErrorIndex >= 0)
        errorView->setCurrentIndex(ErrorListModel->index(View->ErrorIndex));
    ApplyFilterMarks();
    for (int panel = 0; panel < 4; ++panel)
        StatusBar->SetPanelText(panel,
                                ToQString(View->StatusPanels[static_cast<std::size_t>(panel)]));
    const std::string series = View->SeriesCaption();
    // Built from BaseTitle each time, so captions do not pile up and the title returns to the
    // plain one when a single file is open again.
    setWindowTitle(series.empty() ? BaseTitle : BaseTitle + Ru(" — ") + ToQString(series));
    SGLog->SyncWithGrid();
    Timeline->ViewRebuilt();
    if (FormLine)
        FormLine->Follow();
    if (FormSummary)
        FormSummary->Follow();
}

void TFormOrvLog::RebuildCancelled() {
    // An item that marks itself was flipped by its click; the view's marks are as they were.
    ApplyFilterMarks();
}

void TFormOrvLog::PatternRebuildStarted() {
    Progress->Describe(Ru("Фильтр: /") + ToQString(Filter.FilterText()) + "/", Ru("записей"));
}

void TFormOrvLog::ApplyFilterMarks() {
    Commands.UpdateChecks();
    Commands.UpdateEnabled();
}

void TFormOrvLog::SGLogDrawCell(QPainter& painter, int col, std::size_t row, const QRect& rect,
                                TCellState state) {
    PaintLogCell(painter, *View, palette(), col, row, rect, state);
}

void TFormOrvLog::miHighLightClick(QAction* sender) {
    View->HighLightFont = sender->isChecked();
    ShowLog();
}

void TFormOrvLog::miRefreshLogClick() {
    ReloadLog(false);
    TellUndecided();
}

void TFormOrvLog::miAutoOpenLogClick(QAction* sender) {
    Settings.AutoOpenLog = sender->isChecked();
    // Switching the item off also drops the mode from which FormCreate derives a file name when no
    // argument is given.
    if (!sender->isChecked())
        Settings.Location.LogMode = LogModeNone;
}

void TFormOrvLog::miAutoRefreshLogClick(QAction* sender) {
    View->AutoRefresh = sender->isChecked();
    TimerLogRefresh->SetEnabled(sender->isChecked());
    StatusBar->SetPanelText(0, sender->isChecked() ? "+" : "");
}

void TFormOrvLog::miAutoSaveIniClick(QAction* sender) {
    SettingsFile.AutoSaveChanged(sender->isChecked());
}

void TFormOrvLog::miStayOnTopClick(QAction* sender) {
    // Read first, because changing the flag hides the window and isVisible would then be false.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, sender->isChecked());
    if (visible)
        show(); // a change of window flags hides the window
}

// Gathers the state that lives in the widgets back into Settings before writing; a write that
// fails throws TPlatformError, which FormClose catches.
void TFormOrvLog::SaveToIni() {
    Settings.AutoSave = miAutoSaveIni->isChecked();
    Settings.AutoOpenLog = miAutoOpenLog->isChecked();
    Settings.AutoRefresh = miAutoRefreshLog->isChecked();
    Settings.GotoLastError = miGotoLastError->isChecked();
    Settings.HighLightFont = miHighLightFont->isChecked();
    Settings.StayOnTop = miStayOnTop->isChecked();
    Settings.Timeline = miTimeline->isChecked();
    Settings.TimelineHeight = Timeline->PreferredHeight;
    Settings.Follow = miFollowLog->isChecked();
    TWindowPlacement& window = Settings.Window;
    window.WindowState = isMaximized()   ? WindowMaximised
                         : isMinimized() ? WindowMinimised
                                         : WindowNormal;
    // The bounds are those of the normal window, also while it is maximised or minimised, so it
    // can be restored to them. When none are known, the values already in Settings stay.
    if (const auto outer = Frame->NormalBounds()) {
        window.Left = outer->left();
        window.Top = outer->top();
        window.Width = outer->width();
        window.Height = outer->height();
    }
    SettingsFile.SaveToIni(Settings, Log->FileName, isMaximized());
}

void TFormOrvLog::miSaveIniClick() {
    SaveToIni();
}

void TFormOrvLog::miExitClick() {
    close();
}

void TFormOrvLog::miCopyClick() {
    CopyRowsToClipboard(*View, *Log, *Progress);
}

void TFormOrvLog::miSelectAllClick() {
    View->SelectAll();
    SGLog->viewport()->update();
}

void TFormOrvLog::miFindClick() {
    if (!FormFind)
        return;
    // Kept from before the dialog, which is built on View->FindText, so that a cancelled search
    // can put the text and the switch back.
    const std::string text = View->FindText;
    const bool regex = View->FindRegex;
    if (FormFind->exec() != ModalYes)
        return;
    View->FindRegex = FormFind->Regex;
    miFindNextClick();
    if (View->Cancelled) {
        // As if the command had not run: the text and the switch are the ones from before.
        View->FindText = text;
        View->FindRegex = FormFind->Regex = regex;
    }
}

void TFormOrvLog::miFindNextClick() {
    RunCancellable(Ru("Поиск"), [this] {
        // A plain text search keeps the short caption; the pattern is shown only when there is
        // one, as matching it can take long.
        if (View->FindRegex && !View->FindText.empty())
            Progress->Describe(Ru("Поиск: /") + ToQString(View->FindText) + "/", Ru("строк"));
        View->FindLogText();
    });
    SGLog->SyncWithGrid();
}

void TFormOrvLog::miFilterClick() {
    if (!FormFilter)
        return;
    // Given anew for each opening, since the current row may have changed since the last one.
    FormFilter->RowTime = CurrentRowTime(*View);
    const int result = FormFilter->exec();
    if (result == ModalYes)
        RunRebuild([this] { View->ShowLog(); });
    else if (result == ModalNo)
        miFilter0Click();
}

void TFormOrvLog::miFilter0Click() {
    RunRebuild([this] { View->ClearFilter(); });
}

void TFormOrvLog::miFiltersClick(QAction* sender) {
    RunRebuild([this, sender] {
        // The item carries its record kinds in its data, so one handler serves all the kind items,
        // and the check mark tells whether to add or remove them. After a cancelled rebuild,
        // RebuildCancelled sets the mark back.
        View->SetKinds(FromQString(sender->data().toString()), sender->isChecked());
    });
}

void TFormOrvLog::miFilterDateClick(QAction* sender) {
    RunRebuild([this, sender] { View->ToggleDateFilter(sender->isChecked()); });
}
void TFormOrvLog::miFilterLCClick(QAction* sender) {
    RunRebuild([this, sender] { View->ToggleLaunchFilter(sender->isChecked()); });
}
void TFormOrvLog::miFilterThreadClick(QAction* sender) {
    RunRebuild([this, sender] { View->ToggleThreadFilter(sender->isChecked()); });
}
void TFormOrvLog::miFilterSaveClick() {
    SettingsFile.SaveFilterToIni(Filter);
}

void TFormOrvLog::miTimeFromClick() {
    RunRebuild([this] { ShowFromThisTime(*View); });
}
void TFormOrvLog::miTimeToClick() {
    RunRebuild([this] { ShowUntilThisTime(*View); });
}
void TFormOrvLog::miTimelineClick(QAction* sender) {
    Timeline->setVisible(sender->isChecked());
    // The client has no layout manager, so showing or hiding the strip does not resize the grid by
    // itself.
    LayoutClient();
}

void TFormOrvLog::mAboutClick() {
    if (FormAbout)
        FormAbout->exec();
}

void TFormOrvLog::miSaveLinesClick() {
    SaveLines->Run();
}

void TFormOrvLog::miMarkClick() {
    // Marks change the rows shown while only marked records are.
    RunRebuild([this] { View->ToggleMarks(); });
    // The marks are painted in the cells, so the grid is repainted even when the rows themselves
    // did not change; the timeline is told for the same reason.
    SGLog->viewport()->update();
    Timeline->MarksChanged();
}

void TFormOrvLog::miNextMarkClick() {
    View->GoToNextMark();
    SGLog->SyncWithGrid();
}

void TFormOrvLog::miPreviousMarkClick() {
    View->GoToPreviousMark();
    SGLog->SyncWithGrid();
}

void TFormOrvLog::miMarkedOnlyClick(QAction* sender) {
    RunRebuild([this, sender] { View->ShowMarkedOnly(sender->isChecked()); });
}

void TFormOrvLog::miClearMarksClick() {
    RunRebuild([this] { View->ClearMarks(); });
    SGLog->viewport()->update();
    Timeline->MarksChanged();
}

void TFormOrvLog::pmHideTextClick() {
    // The column is taken and reset to -1 in one step, so a later call from the keyboard does not
    // use the place of an old mouse click.
    const std::string text = TextToHide(*View, std::exchange(PopupColumn, -1));
    if (text.empty())
        return;
    RunRebuild([this, &text] {
        // Switched off before the text is set, so that a text such as "a.b(" is taken as it stands
        // and not as a pattern.
        Filter.SetFilterTextOutRegex(false);
        Filter.SetFilterTextOut(text);
        View->ShowLog();
    });
}
