#include "fMain.h"

#include "Cp1251.h"
#include "MyUtils.h"
#include "QtText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace {

QString Ru(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Scales a design size to the screen: the quotient first, halves to the even neighbour.
int Scaled(int designValue, int dpi) {
    return static_cast<int>(std::nearbyint(designValue * (dpi / 96.0)));
}

QFont CellFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

} // namespace

int GetScreenDPI() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96;
}

TFormOrvLog::TFormOrvLog(const std::string& iniFileName, const std::string& logArgument)
    : SettingsFile(iniFileName) {
    setWindowTitle("Orv Log Viewer");
    QFont font = QApplication::font();
    font.setPointSize(8);
    setFont(font);

    Log = std::make_unique<TLog>("");
    View = std::make_unique<TLogView>(*Log, Filter);
    View->Listener = this;

    auto* client = new QWidget(this);
    setCentralWidget(client);
    SGLog = new TGridWidget(View->Grid, client);
    SGLog->OnDrawCell = [this](QPainter& painter, int col, std::size_t row, const QRect& rect,
                               TCellState state) { SGLogDrawCell(painter, col, row, rect, state); };
    QFont gridFont("Courier New",
                   10); // configured on the grid, though the cells use the default face
    gridFont.setStyleHint(QFont::Monospace);
    SGLog->setFont(gridFont);
    connect(SGLog, &TGridWidget::ClientResized, this, [this] { ResizeColWidth(); });

    cbLogErrors = new QComboBox(client);
    ErrorListModel = new TErrorListModel(*View, cbLogErrors);
    auto* errorView = new QListView(cbLogErrors);
    errorView->setUniformItemSizes(
        true); // three hundred thousand entries are never measured one by one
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
    TimerLogRefresh = new QTimer(this);
    connect(TimerLogRefresh, &QTimer::timeout, this, [this] { LogRefresh(); });
    OpenDialog = new QFileDialog(this);
    OpenDialog->setNameFilters({Ru("Lumivarex log-файл (*.log)"), Ru("Все файлы (*.*)")});
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setOption(QFileDialog::ReadOnly, false);

    CreateMenus();
    setTabOrder(SGLog, cbLogErrors);
    SGLog->setFocus();
    resize(DesignClientWidth, DesignClientHeight + menuBar()->sizeHint().height());
    FormCreate(logArgument);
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
    on(miRefreshLog = AddItem(mFile, "О&бновить журнал", QKeySequence("Ctrl+R")),
       &TFormOrvLog::miRefreshLogClick);
    on(miSaveIni = AddItem(mFile, "&Сохранить настройки"), &TFormOrvLog::miSaveIniClick);
    mFile->addSeparator();
    miAutoOpenLog =
        AddCheckItem(mFile, "&Автооткрытие журнала", false, &TFormOrvLog::miAutoOpenLogClick);
    miAutoRefreshLog = AddCheckItem(mFile, "Обновлять журнал &каждые NN сек.", false,
                                    &TFormOrvLog::miAutoRefreshLogClick);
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
    for (QAction* item : {pmCopy, pmSelectAll})
        item->setShortcutVisibleInContextMenu(true);
    pmCopy->setShortcuts({});
    pmCopy->setText(pmCopy->text() + "\t" +
                    QKeySequence("Ctrl+C").toString(QKeySequence::NativeText));
    pmSelectAll->setText(pmSelectAll->text() + "\t" +
                         QKeySequence("Ctrl+A").toString(QKeySequence::NativeText));
    SGLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SGLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmFilter->popup(SGLog->mapToGlobal(pos)); });
}

void TFormOrvLog::FormCreate(const std::string& logArgument) {
    setWindowTitle(windowTitle() + " v" + Version);
    const int dpi = GetScreenDPI();
    TLogGrid& grid = View->Grid;
    grid.DefaultRowHeight = Scaled(14, dpi);
    for (int& width : grid.ColWidths)
        width = Scaled(width, dpi);
    Log->LoadFromFile(logArgument);
}

void TFormOrvLog::FormShow() {
    View->SelectedItem = -1;
    ShowLog();
    if (miGotoLastError->isChecked())
        cbLogErrorsChange();
}

void TFormOrvLog::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (Shown)
        return;
    Shown = true;
    FormShow();
}

void TFormOrvLog::LayoutClient() {
    QWidget* client = centralWidget();
    const int width = client->width(), height = client->height();
    SGLog->setGeometry(0, 0, width, std::max(0, height - 38));
    cbLogErrors->setGeometry(0, height - 39, width + 3, 21);
    StatusBar->setGeometry(0, height - 19, width, 19);
    StatusBar->raise();
}

void TFormOrvLog::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutClient();
}

void TFormOrvLog::ShowLog() {
    View->ShowLog();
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
}

void TFormOrvLog::ViewRebuilt() {
    ErrorListModel->Reset();
    {
        const QSignalBlocker block(cbLogErrors);
        cbLogErrors->setCurrentIndex(View->ErrorIndex);
    }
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
    miFilter0->setEnabled(marks.Filter0Enabled);
    pmFilter0->setEnabled(marks.Filter0Enabled);
    for (int panel = 0; panel < 4; ++panel)
        StatusBar->SetPanelText(panel,
                                ToQString(View->StatusPanels[static_cast<std::size_t>(panel)]));
    SGLog->SyncWithGrid();
}

void TFormOrvLog::SGLogDrawCell(QPainter& painter, int col, std::size_t row, const QRect& rect,
                                TCellState state) {
    const std::string text = View->Grid.Cell(col, row);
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
    static const QFont font = CellFont();
    painter.setFont(font);
    painter.setPen(resolve(colours.Text));
    const QFontMetrics metrics(font);
    painter.drawText(QPoint(rect.left() + 2, rect.top() + 1 + metrics.ascent()), ToQString(text));
}

void TFormOrvLog::miHighLightClick(QAction* sender) {
    View->HighLightFont = sender->isChecked();
    ShowLog();
}

void TFormOrvLog::miRefreshLogClick() {
    Log->LoadFromFile(Log->FileName);
    View->SelectedItem = -1;
    ShowLog();
}

void TFormOrvLog::LogRefresh() {
    miRefreshLogClick();
}

// Commands whose behaviour is added with the dialogs and the lifecycle.
void TFormOrvLog::miOpenLogClick() {}
void TFormOrvLog::miAutoOpenLogClick(QAction*) {}
void TFormOrvLog::miAutoRefreshLogClick(QAction* sender) {
    View->AutoRefresh = sender->isChecked();
}
void TFormOrvLog::miAutoSaveIniClick(QAction*) {}
void TFormOrvLog::miStayOnTopClick(QAction*) {}
void TFormOrvLog::miSaveIniClick() {}
void TFormOrvLog::miExitClick() {
    close();
}
void TFormOrvLog::miCopyClick() {}
void TFormOrvLog::miSelectAllClick() {}
void TFormOrvLog::miFindClick() {}
void TFormOrvLog::miFindNextClick() {}
void TFormOrvLog::miFilterClick() {}
void TFormOrvLog::miFilter0Click() {}
void TFormOrvLog::miFiltersClick(QAction*) {}
void TFormOrvLog::miFilterDateClick(QAction*) {}
void TFormOrvLog::miFilterLCClick(QAction*) {}
void TFormOrvLog::miFilterThreadClick(QAction*) {}
void TFormOrvLog::miFilterSaveClick() {}
void TFormOrvLog::mAboutClick() {}
