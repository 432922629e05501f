#include "fMain.h"

#include "Appearance.h"
#include "CellToolTip.h"
#include "Cp1251.h"
#include "FileDrop.h"
#include "FileNames.h"
#include "LayoutAccelerators.h"
#include "LoadProgress.h"
#include "MarkBand.h"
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

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// A drop-down list below the box, as on Windows. The popup style that some styles use instead
// measures the text of every entry before it opens: seconds for a log with many errors.
class TDropDownListStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int GetScreenDPI() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96;
}

TFormOrvLog::TFormOrvLog(const std::string& iniFileName, const std::string& logArgument)
    : TFormOrvLog(iniFileName, logArgument.empty() ? std::vector<std::string>()
                                                   : std::vector<std::string>{logArgument}) {}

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
    Log->SetOnFileChanged([this] { WhenNotBusy([this] { LogFileChanged(); }); });
    Log->OnProgress = [this](std::uint64_t done, std::uint64_t total) {
        Progress->Update(done, total);
    };
    View->OnProgress = [this](std::size_t done, std::size_t total) {
        Progress->Update(done, total);
    };
    View->OnLongMatch = [this] { Progress->KeepAnswering(); };
    View->CancelRequested = [this] { return Progress->Cancelled(); };

    auto* client = new QWidget(this);
    setCentralWidget(client);
    SGLog = new TGridWidget(View->Grid, client);
    SGLog->OnDrawCell = [this](QPainter& painter, int col, std::size_t row, const QRect& rect,
                               TCellState state) { SGLogDrawCell(painter, col, row, rect, state); };
    // Configured on the grid, though the cells are drawn in the program's face.
    QFont gridFont("Courier New", 10);
    gridFont.setStyleHint(QFont::Monospace);
    SGLog->setFont(gridFont);
    connect(SGLog, &TGridWidget::ClientResized, this, [this] { ResizeColWidth(); });
    connect(SGLog, &TGridWidget::RowActivated, this, [this] { OpenLineWindow(); });
    SGLog->OnCellToolTip = [this](int col, std::size_t row, const QRect& visible) {
        return MessageCellToolTip(*View, col, row, visible, QFontMetrics(ProgramFont()));
    };

    Timeline = new TTimelineWidget(*View, client);
    Timeline->hide();
    Timeline->OnShowLog = [this] {
        RunCancellable(Ru("Построение строк журнала"), [this] { View->ShowLog(); });
    };
    Timeline->OnRowSelected = [this] { SGLog->SyncWithGrid(); };
    Timeline->IsBusy = [this] { return Progress->Busy(); };
    Timeline->OnHeightChanged = [this] { LayoutClient(); };

    cbLogErrors = new QComboBox(client);
    auto* dropDownStyle = new TDropDownListStyle(QApplication::style()->name());
    dropDownStyle->setParent(cbLogErrors);
    cbLogErrors->setStyle(dropDownStyle);
    ErrorListModel = new TErrorListModel(*View, cbLogErrors);
    auto* errorView = new QListView(cbLogErrors);
    // Three hundred thousand entries are never measured one by one.
    errorView->setUniformItemSizes(true);
    cbLogErrors->setView(errorView);
    cbLogErrors->setModel(ErrorListModel);
    cbLogErrors->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QPalette errorPalette = cbLogErrors->palette();
    errorPalette.setColor(QPalette::Text, Qt::red);
    errorPalette.setColor(QPalette::ButtonText, Qt::red);
    cbLogErrors->setPalette(errorPalette);
    cbLogErrors->setFocusPolicy(Qt::StrongFocus);
    connect(cbLogErrors, &QComboBox::activated, this, [this](int index) {
        View->ErrorIndex = index;
        cbLogErrorsChange();
    });

    StatusBar = new TStatusPanels(client);
    TimerLogRefresh = new TRefreshTimer(this);
    connect(TimerLogRefresh, &TRefreshTimer::Tick, this, [this] { LogRefresh(); });
    OpenDialog = std::make_unique<TOpenLogDialog>(this);
    SaveLines = std::make_unique<TSaveLines>(*this, *Log, View->Grid, *Progress);

    CreateMenus();
    new TLayoutAccelerators(*this, {pmFilter});
    setWindowIcon(ApplicationIcon());
    new TFileDrop(*this, [this](const std::string& path) { OpenLog(path); });
    // Where windows have no frame this holds as it is; a frame, once known, is taken off.
    setMinimumSize(MinOuterWidth, MinOuterHeight);
    setTabOrder(SGLog, cbLogErrors);
    setTabOrder(SGLog, Timeline); // between them, while shown
    SGLog->setFocus();
    resize(DesignClientWidth, DesignClientHeight + menuBar()->sizeHint().height());
    FormCreate(logArguments);
}

TFormOrvLog::~TFormOrvLog() {
    View->Listener = nullptr;
}

QAction* TFormOrvLog::AddItem(QMenu* menu, const char* caption, const QKeySequence& key) {
    QAction* action = menu->addAction(Ru(caption));
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

QAction* TFormOrvLog::AddCheckItem(QMenu* menu, const char* caption, bool checked,
                                   void (TFormOrvLog::*handler)(QAction*)) {
    QAction* action = AddItem(menu, caption);
    action->setCheckable(true);
    action->setChecked(checked);
    // Qt flips the mark before `triggered`, so the handler reads the new state from its sender.
    if (handler)
        connect(action, &QAction::triggered, this,
                [this, action, handler] { (this->*handler)(action); });
    return action;
}

void TFormOrvLog::CreateMenus() {
    auto on = [this](QAction* action, void (TFormOrvLog::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    mFile = menuBar()->addMenu(Ru("&Файл"));
    on(miOpenLog = AddItem(mFile, "&Открыть журнал...", QKeySequence("Ctrl+O")),
       &TFormOrvLog::miOpenLogClick);
    on(miOpenPeriod = AddItem(mFile, "Открыть &журналы за период..."),
       &TFormOrvLog::miOpenPeriodClick);
    on(miRefreshLog = AddItem(mFile, "О&бновить журнал", QKeySequence("Ctrl+R")),
       &TFormOrvLog::miRefreshLogClick);
    on(miSaveLines = AddItem(mFile, "Сохранить с&троки как...", QKeySequence("Ctrl+S")),
       &TFormOrvLog::miSaveLinesClick);
    on(miSaveIni = AddItem(mFile, "&Сохранить настройки"), &TFormOrvLog::miSaveIniClick);
    mFile->addSeparator();
    miAutoOpenLog =
        AddCheckItem(mFile, "&Автооткрытие журнала", false, &TFormOrvLog::miAutoOpenLogClick);
    miAutoRefreshLog = AddCheckItem(mFile, "Обновлять журнал &каждые NN сек.", false,
                                    &TFormOrvLog::miAutoRefreshLogClick);
    miFollowLog = AddCheckItem(mFile, "С&ледовать за концом журнала", true, nullptr);
    miAutoSaveIni = AddCheckItem(mFile, "Сохранять &настройки при выходе", false,
                                 &TFormOrvLog::miAutoSaveIniClick);
    miGotoLastError = AddCheckItem(mFile, "Переходить к последней о&шибке", true, nullptr);
    miStayOnTop = AddCheckItem(mFile, "&Поверх всех окон", false, &TFormOrvLog::miStayOnTopClick);
    mFile->addSeparator();
    on(miExit = AddItem(mFile, "В&ыход"), &TFormOrvLog::miExitClick);

    mEdit = menuBar()->addMenu(Ru("&Правка"));
    on(miCopy = AddItem(mEdit, "&Копировать", QKeySequence("Ctrl+C")), &TFormOrvLog::miCopyClick);
    on(miSelectAll = AddItem(mEdit, "&Выделить все", QKeySequence("Ctrl+A")),
       &TFormOrvLog::miSelectAllClick);
    mEdit->addSeparator();
    on(miFind = AddItem(mEdit, "&Найти...", QKeySequence("Ctrl+F")), &TFormOrvLog::miFindClick);
    on(miFindNext = AddItem(mEdit, "Найти &далее", QKeySequence("F3")),
       &TFormOrvLog::miFindNextClick);
    mEdit->addSeparator();
    on(miMark = AddItem(mEdit, "&Отметить строку", QKeySequence("Ctrl+M")),
       &TFormOrvLog::miMarkClick);
    on(miNextMark = AddItem(mEdit, "&Следующая отметка", QKeySequence("F2")),
       &TFormOrvLog::miNextMarkClick);
    on(miPreviousMark = AddItem(mEdit, "&Предыдущая отметка", QKeySequence("Shift+F2")),
       &TFormOrvLog::miPreviousMarkClick);
    on(miClearMarks = AddItem(mEdit, "Снять все о&тметки"), &TFormOrvLog::miClearMarksClick);

    mFilter = menuBar()->addMenu(Ru("Ф&ильтр"));
    miFilter = AddItem(mFilter, "&Фильтр...", QKeySequence("Ctrl+Alt+F"));
    // Its mark shows whether a kind or text filter is set; a click must not flip it.
    miFilter->setCheckable(true);
    connect(miFilter, &QAction::triggered, this, [this](bool checked) {
        miFilter->setChecked(!checked);
        miFilterClick();
    });
    mFilter->addSeparator();
    miFilterDate = AddCheckItem(mFilter, "Фильтр по &дате", false, &TFormOrvLog::miFilterDateClick);
    miFilterLC = AddCheckItem(mFilter, "Фильтр по &запуску", false, &TFormOrvLog::miFilterLCClick);
    miFilterThread =
        AddCheckItem(mFilter, "Фильтр по &нити", false, &TFormOrvLog::miFilterThreadClick);
    mFilter->addSeparator();
    on(miFilter0 = AddItem(mFilter, "&Снять фильтр"), &TFormOrvLog::miFilter0Click);
    on(miFilterSave = AddItem(mFilter, "Сохранить &установки фильтра"),
       &TFormOrvLog::miFilterSaveClick);
    mFilter->addSeparator();
    miHighLightFont =
        AddCheckItem(mFilter, "Подсветка &текста", true, &TFormOrvLog::miHighLightClick);
    mFilter->addSeparator();
    on(miTimeFrom = AddItem(mFilter, "&Показывать с этого времени"), &TFormOrvLog::miTimeFromClick);
    on(miTimeTo = AddItem(mFilter, "Показывать д&о этого времени"), &TFormOrvLog::miTimeToClick);
    miTimeline = AddCheckItem(mFilter, "&Шкала времени", false, &TFormOrvLog::miTimelineClick);
    miTimeline->setShortcut(QKeySequence("Ctrl+T"));
    miMarkedOnly =
        AddCheckItem(mFilter, "Только от&меченные", false, &TFormOrvLog::miMarkedOnlyClick);

    mHelp = menuBar()->addMenu(Ru("&Справка"));
    on(mAbout = AddItem(mHelp, "&О программе"), &TFormOrvLog::mAboutClick);

    // The popup's items never register their keys: Ctrl+C and Ctrl+A are carried by the main
    // menu alone, so one press runs the handler once, wherever the focus is.
    pmFilter = new QMenu(this);
    on(pmFilter0 = AddItem(pmFilter, "&Снять фильтр"), &TFormOrvLog::miFilter0Click);
    pmFilter0->setEnabled(false);
    pmFilter->addSeparator();
    pmFilter12 =
        AddCheckItem(pmFilter, "+/- - подключения/отключения", false, &TFormOrvLog::miFiltersClick);
    pmFilter34 =
        AddCheckItem(pmFilter, ">/< - прием/отправка", false, &TFormOrvLog::miFiltersClick);
    pmFilter5 = AddCheckItem(pmFilter, "@ - письма", false, &TFormOrvLog::miFiltersClick);
    pmFilter6 = AddCheckItem(pmFilter, "! - ошибки", false, &TFormOrvLog::miFiltersClick);
    pmFilter->addSeparator();
    pmFilterDate =
        AddCheckItem(pmFilter, "Фильтр по &дате", false, &TFormOrvLog::miFilterDateClick);
    pmFilterLC = AddCheckItem(pmFilter, "Фильтр по &запуску", false, &TFormOrvLog::miFilterLCClick);
    pmFilterThread =
        AddCheckItem(pmFilter, "Фильтр по &нити", false, &TFormOrvLog::miFilterThreadClick);
    pmFilter->addSeparator();
    on(pmCopy = AddItem(pmFilter, "&Копировать"), &TFormOrvLog::miCopyClick);
    on(pmSelectAll = AddItem(pmFilter, "&Выделить все"), &TFormOrvLog::miSelectAllClick);
    // The keys show beside the captions; the popup's items never take them.
    pmCopy->setText(pmCopy->text() + "\t" +
                    QKeySequence("Ctrl+C").toString(QKeySequence::NativeText));
    pmSelectAll->setText(pmSelectAll->text() + "\t" +
                         QKeySequence("Ctrl+A").toString(QKeySequence::NativeText));
    pmFilter->addSeparator();
    on(pmTimeFrom = AddItem(pmFilter, "&Показывать с этого времени"),
       &TFormOrvLog::miTimeFromClick);
    on(pmTimeTo = AddItem(pmFilter, "Показывать д&о этого времени"), &TFormOrvLog::miTimeToClick);
    on(pmMark = AddItem(pmFilter, "От&метить строку"), &TFormOrvLog::miMarkClick);
    pmMark->setText(pmMark->text() + "\t" +
                    QKeySequence("Ctrl+M").toString(QKeySequence::NativeText));
    SGLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SGLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmFilter->popup(SGLog->mapToGlobal(pos)); });
}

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
    FitColumnsToFont(grid.ColWidths, ProgramFont(), dpi);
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
    StartupBusy = true;
    LoadLog(location.LogFileName);
    View->ErrorRows.clear();
}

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
    if (Settings.StayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TFormOrvLog::ShowAsSaved() {
    switch (Settings.Window.WindowState) {
    case 1:
        showMinimized();
        break;
    case 2:
        showMaximized();
        break;
    default:
        show();
    }
}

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
        Shown = true;
        FormShow();
    }
    if (StartupBusy) {
        StartupBusy = false;
        Progress->Release();
    }
}

void TFormOrvLog::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Frame->Follow();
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
        WhenNotBusy([this] { close(); });
        return;
    }
    if (!Closed && !FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // A dialog still open would keep the program in its own loop after the window is gone.
    CloseDialogs();
    if (FormLine)
        FormLine->close();
}

void TFormOrvLog::CloseDialogs() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this && widget->isVisible() && widget->isModal())
            widget->close();
}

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
    ClosingBySignal = true;
    // An open dialog or message box would hold the program in its own loop: it goes first.
    CloseDialogs();
    close();
}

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
        } else if (onlyAppended)
            Log->RefreshFromFile(path);
        else
            Log->LoadFromFile(path);
    }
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

void TFormOrvLog::ShowPlatformError(const std::exception& error) {
    QMessageBox::critical(this, QApplication::applicationName(), QString::fromUtf8(error.what()));
}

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

void TFormOrvLog::ShowLog() {
    BuildAfterLoad([this] { View->ShowLog(); });
}

void TFormOrvLog::BuildAfterLoad(const std::function<void()>& build) {
    {
        const TProgressSpan span(*Progress, Ru("Построение строк журнала"),
                                 !Filter.FilterText().empty());
        build();
    }
    if (!View->Cancelled)
        return;
    View->SwitchTextOffAfterStop();
    // Without the text the rebuild is quick, and nothing stops it: the rows must be built.
    const auto cancelRequested = std::exchange(View->CancelRequested, nullptr);
    {
        const TProgressSpan span(*Progress, Ru("Построение строк журнала"));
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

void TFormOrvLog::ResizeColWidth() {
    View->Grid.ClientWidth = SGLog->ClientWidth();
    View->ResizeColWidth();
    SGLog->viewport()->update();
}

void TFormOrvLog::cbLogErrorsChange() {
    View->cbLogErrorsChange();
    SGLog->SyncWithGrid();
}

void TFormOrvLog::LockWindowUpdate(bool locked) {
    setUpdatesEnabled(!locked);
}

void TFormOrvLog::SelectedRowChanged() {
    auto apply = [](QAction* main, QAction* popup, const TMenuItemState& state) {
        for (QAction* item : {main, popup}) {
            item->setText(ToQString(state.Caption));
            item->setEnabled(state.Enabled);
        }
    };
    apply(miFilterDate, pmFilterDate, View->FilterDateItem);
    apply(miFilterLC, pmFilterLC, View->FilterLCItem);
    apply(miFilterThread, pmFilterThread, View->FilterThreadItem);
    miFindNext->setEnabled(View->FindNextEnabled);
    Timeline->SelectedRowChanged();
    for (QAction* item : {miTimeFrom, pmTimeFrom, miTimeTo, pmTimeTo})
        item->setEnabled(Timeline->Timeline.CursorTime().has_value());
    if (Log->SeriesFiles().size() > 1)
        StatusBar->SetPanelText(1, ToQString(View->CurrentLogPanel()));
    if (FormLine)
        FormLine->Follow();
}

void TFormOrvLog::ViewRebuilt() {
    // An open list keeps the entry the user moved to while the entries stay, so that Enter takes
    // that error; the box itself shows the last error after every rebuild.
    QAbstractItemView* errorView = cbLogErrors->view();
    const bool listOpen = errorView->isVisible();
    ErrorListModel->Rebuilt(View->ErrorRowsKept);
    {
        const QSignalBlocker block(cbLogErrors);
        cbLogErrors->setCurrentIndex(View->ErrorIndex);
    }
    if (listOpen && !errorView->currentIndex().isValid() && View->ErrorIndex >= 0)
        errorView->setCurrentIndex(ErrorListModel->index(View->ErrorIndex));
    ApplyFilterMarks();
    for (int panel = 0; panel < 4; ++panel)
        StatusBar->SetPanelText(panel,
                                ToQString(View->StatusPanels[static_cast<std::size_t>(panel)]));
    const std::string series = View->SeriesCaption();
    setWindowTitle(series.empty() ? BaseTitle : BaseTitle + Ru(" — ") + ToQString(series));
    SGLog->SyncWithGrid();
    Timeline->ViewRebuilt();
    if (FormLine)
        FormLine->Follow();
}

void TFormOrvLog::RebuildCancelled() {
    // An item that marks itself was flipped by its click; the view's marks are as they were.
    ApplyFilterMarks();
}

void TFormOrvLog::PatternRebuildStarted() {
    Progress->Describe(Ru("Фильтр: /") + ToQString(Filter.FilterText()) + "/", Ru("записей"));
}

void TFormOrvLog::ApplyFilterMarks() {
    const TFilterMarks& marks = View->Marks;
    miFilter->setChecked(marks.Filter);
    pmFilter12->setChecked(marks.Filter12);
    pmFilter34->setChecked(marks.Filter34);
    pmFilter5->setChecked(marks.Filter5);
    pmFilter6->setChecked(marks.Filter6);
    for (auto [main, popup, state] :
         {std::tuple{miFilterDate, pmFilterDate, &View->FilterDateItem},
          std::tuple{miFilterLC, pmFilterLC, &View->FilterLCItem},
          std::tuple{miFilterThread, pmFilterThread, &View->FilterThreadItem}}) {
        main->setChecked(state->Checked);
        popup->setChecked(state->Checked);
    }
    miMarkedOnly->setChecked(marks.MarkedOnly);
    miFilter0->setEnabled(marks.Filter0Enabled);
    pmFilter0->setEnabled(marks.Filter0Enabled);
}

void TFormOrvLog::SGLogDrawCell(QPainter& painter, int col, std::size_t row, const QRect& rect,
                                TCellState state) {
    // No glyph is narrower than a pixel (but for the rare control character), so a cell never
    // shows more characters than twice its width: a line of megabytes is decoded and laid out
    // only as far as it can be seen.
    const std::size_t visible = 2 * static_cast<std::size_t>(std::max(rect.width(), 0)) + 16;
    const std::string text = View->Grid.Cell(col, row, visible);
    const TCellColours colours = View->RowColours(row, state);
    auto resolve = [this](TColour colour) {
        switch (colour.System) {
        case TColour::TSystem::Highlight:
            return palette().color(QPalette::Active, QPalette::Highlight);
        case TColour::TSystem::HighlightText:
            return palette().color(QPalette::Active, QPalette::HighlightedText);
        case TColour::TSystem::ButtonFace:
            return palette().color(QPalette::Button);
        default:
            return QColor(colour.Red, colour.Green, colour.Blue);
        }
    };
    painter.fillRect(rect, resolve(colours.Background));
    int textLeft = rect.left() + 2;
    if (col == 0 && View->IsMarkedRow(row)) {
        MarkBand::Draw(painter, rect);
        textLeft = MarkBand::TextLeft(rect);
    }
    static const QFont font = ProgramFont();
    painter.setFont(font);
    static const QFontMetrics metrics(font);
    const QPoint origin(textLeft, rect.top() + 1 + metrics.ascent());
    const QString shown = ToQString(text);
    painter.setPen(resolve(colours.Text));
    const std::vector<THighlight> spans = View->Highlights(col, row, text.size());
    if (spans.empty()) {
        painter.drawText(origin, shown);
        return;
    }
    // The text is drawn a piece at a time from one edge of a marked part to the next: a marked
    // piece on its own background, in its own colour, the others as the row's colours say. Each
    // piece is measured and drawn once, and none past the cell's right edge.
    std::vector<std::size_t> cuts{0, text.size()};
    for (const THighlight& span : spans) {
        cuts.push_back(span.Start);
        cuts.push_back(span.Start + span.Length);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const QColor plain = resolve(colours.Text), marked = resolve(Colours::HighlightedText);
    // The filter's parts come in order and apart; the find's part, one at most, last.
    const THighlight* found = spans.back().Found ? &spans.back() : nullptr;
    std::size_t next = 0; // the first filter part that does not end before the piece
    int x = origin.x();
    for (std::size_t i = 0; i + 1 < cuts.size() && x <= rect.right(); ++i) {
        const QString piece = shown.mid(static_cast<qsizetype>(cuts[i]),
                                        static_cast<qsizetype>(cuts[i + 1] - cuts[i]));
        const int width = metrics.horizontalAdvance(piece);
        auto covers = [&](const THighlight& span) {
            return span.Start <= cuts[i] && cuts[i] < span.Start + span.Length;
        };
        while (next < spans.size() && !spans[next].Found &&
               spans[next].Start + spans[next].Length <= cuts[i])
            ++next;
        // The find's part is drawn over the filter's.
        const THighlight* over = found != nullptr && covers(*found) ? found
                                 : next < spans.size() && !spans[next].Found && covers(spans[next])
                                     ? &spans[next]
                                     : nullptr;
        if (over != nullptr)
            painter.fillRect(
                QRect(x, rect.top(), width, rect.height()) & rect,
                resolve(over->Found ? Colours::FoundBackground : Colours::MatchBackground));
        painter.setPen(over != nullptr ? marked : plain);
        painter.drawText(QPoint(x, origin.y()), piece);
        x += width;
    }
}

void TFormOrvLog::miHighLightClick(QAction* sender) {
    View->HighLightFont = sender->isChecked();
    ShowLog();
}

void TFormOrvLog::miRefreshLogClick() {
    ReloadLog(false);
    TellUndecided();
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
    const std::string folder(DirectoryPart(Log->FileName));
    TFormPeriod dialog(ListLogFolder(folder.empty() ? Settings.Location.LogPath : folder),
                       Log->FileName, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const auto paths = dialog.Chosen(); !paths.empty())
        OpenLogs(paths);
}

void TFormOrvLog::OpenLogs(const std::vector<std::string>& paths) {
    if (paths.size() == 1)
        return OpenLog(paths.front());
    TLogLocation& location = Settings.Location;
    location.LogFileName = paths.back();
    location.LogPath = std::string(DirectoryPart(location.LogFileName));
    location.LogMode = TLogLocation::SetLogMode(location.LogFileName);
    SeriesPaths = paths;
    Log->StartAnew(paths);
    miRefreshLog->trigger();
    if (miGotoLastError->isChecked())
        cbLogErrorsChange();
}

void TFormOrvLog::OpenLog(const std::string& path) {
    SeriesPaths.clear();
    TLogLocation& location = Settings.Location;
    location.LogFileName = path;
    location.LogPath = std::string(DirectoryPart(location.LogFileName));
    location.LogMode = TLogLocation::SetLogMode(location.LogFileName);
    Log->StartAnew(path);
    miRefreshLog->trigger();
    if (miGotoLastError->isChecked())
        cbLogErrorsChange();
}

void TFormOrvLog::miAutoOpenLogClick(QAction* sender) {
    Settings.AutoOpenLog = sender->isChecked();
    if (!sender->isChecked())
        Settings.Location.LogMode = 0;
}

void TFormOrvLog::miAutoRefreshLogClick(QAction* sender) {
    View->AutoRefresh = sender->isChecked();
    TimerLogRefresh->SetEnabled(sender->isChecked());
    StatusBar->SetPanelText(0, sender->isChecked() ? "+" : "");
}

void TFormOrvLog::miAutoSaveIniClick(QAction* sender) {
    SettingsFile.miAutoSaveIniClick(sender->isChecked());
}

void TFormOrvLog::miStayOnTopClick(QAction* sender) {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, sender->isChecked());
    if (visible)
        show(); // a change of window flags hides the window
}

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
    window.WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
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
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        throw TPlatformError("Cannot open clipboard");
    const auto size = static_cast<qsizetype>(View->CopySize());
    QString text(size, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* const end = begin + size;
    char16_t* out = begin;
    // A copy of megabytes keeps the window painting and may be cancelled, the clipboard then
    // left as it was. The pieces come from deep in the reading; a cancel leaves it at once.
    struct TCopyCancelled {};
    try {
        const TProgressSpan span(*Progress, Ru("Копирование строк"), true);
        View->ForEachCopyPiece([this, &out, begin, end](std::string_view piece) {
            piece = piece.substr(0, static_cast<std::size_t>(end - out));
            Cp1251::DecodeTo(piece, out);
            out += piece.size();
            // Only once the piece is decoded: the repaints read lines through the same window.
            if (!Progress->Update(static_cast<std::uint64_t>(out - begin),
                                  static_cast<std::uint64_t>(end - begin)))
                throw TCopyCancelled();
        });
    } catch (const TCopyCancelled&) {
        return;
    }
    // Lines the file no longer holds are not handed on as if they were the log's; the window
    // is about to load the file again.
    if (Log->FileChanged())
        return;
    clipboard->setText(text);
}

void TFormOrvLog::miSelectAllClick() {
    View->SelectAll();
    SGLog->viewport()->update();
}

void TFormOrvLog::miFindClick() {
    if (!FormFind)
        return;
    const std::string text = View->FindText;
    const bool regex = View->FindRegex;
    if (FormFind->exec() != 6)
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
        if (View->FindRegex && !View->FindText.empty())
            Progress->Describe(Ru("Поиск: /") + ToQString(View->FindText) + "/", Ru("строк"));
        View->FindLogText();
    });
    SGLog->SyncWithGrid();
}

void TFormOrvLog::miFilterClick() {
    if (!FormFilter)
        return;
    FormFilter->RowTime = CurrentRowTime(*View);
    const int result = FormFilter->exec();
    if (result == 6)
        RunCancellable(Ru("Построение строк журнала"), [this] { View->ShowLog(); });
    else if (result == 7)
        miFilter0Click();
}

void TFormOrvLog::miFilter0Click() {
    RunCancellable(Ru("Построение строк журнала"), [this] { View->miFilter0Click(); });
}

void TFormOrvLog::miFiltersClick(QAction* sender) {
    RunCancellable(Ru("Построение строк журнала"), [this, sender] {
        View->miFiltersClick(FromQString(sender->text()), sender->isChecked());
    });
}

void TFormOrvLog::miFilterDateClick(QAction* sender) {
    RunCancellable(Ru("Построение строк журнала"),
                   [this, sender] { View->miFilterDateClick(sender->isChecked()); });
}
void TFormOrvLog::miFilterLCClick(QAction* sender) {
    RunCancellable(Ru("Построение строк журнала"),
                   [this, sender] { View->miFilterLCClick(sender->isChecked()); });
}
void TFormOrvLog::miFilterThreadClick(QAction* sender) {
    RunCancellable(Ru("Построение строк журнала"),
                   [this, sender] { View->miFilterThreadClick(sender->isChecked()); });
}
void TFormOrvLog::miFilterSaveClick() {
    SettingsFile.SaveFilterToIni(Filter);
}

void TFormOrvLog::miTimeFromClick() {
    RunCancellable(Ru("Построение строк журнала"), [this] { ShowFromThisTime(*View); });
}
void TFormOrvLog::miTimeToClick() {
    RunCancellable(Ru("Построение строк журнала"), [this] { ShowUntilThisTime(*View); });
}
void TFormOrvLog::miTimelineClick(QAction* sender) {
    Timeline->setVisible(sender->isChecked());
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
    RunCancellable(Ru("Построение строк журнала"), [this] { View->miMarkClick(); });
    SGLog->viewport()->update();
    Timeline->MarksChanged();
}

void TFormOrvLog::miNextMarkClick() {
    View->miNextMarkClick();
    SGLog->SyncWithGrid();
}

void TFormOrvLog::miPreviousMarkClick() {
    View->miPreviousMarkClick();
    SGLog->SyncWithGrid();
}

void TFormOrvLog::miMarkedOnlyClick(QAction* sender) {
    RunCancellable(Ru("Построение строк журнала"),
                   [this, sender] { View->miMarkedOnlyClick(sender->isChecked()); });
}

void TFormOrvLog::miClearMarksClick() {
    RunCancellable(Ru("Построение строк журнала"), [this] { View->miClearMarksClick(); });
    SGLog->viewport()->update();
    Timeline->MarksChanged();
}

void TFormOrvLog::OpenLineWindow() {
    if (!FormLine)
        FormLine = new TFormLine(
            *View, [this] { return Closed || Progress->Busy(); }, this);
    FormLine->show();
    FormLine->raise();
    FormLine->activateWindow();
    FormLine->ShowCurrentRow();
}
