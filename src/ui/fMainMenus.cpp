// The main window's menus and the grid's popup, as tables of commands: a command is one row.

#include "QtText.h"
#include "TimelineWidget.h"
#include "fMain.h"

#include <QMenuBar>
#include <utility>

namespace {

using TCheck = TCommand::TCheck;

// The captions both menus show.
constexpr const char* Filter0 = "&Снять фильтр";
// The ampersand marks the letter that picks the item from the keyboard while its menu is open. One
// caption serves both menus, so a changed letter must not clash with the neighbours in either of
// them.
constexpr const char* FilterDate = "Фильтр по &дате";
constexpr const char* FilterLC = "Фильтр по &запуску";
constexpr const char* FilterThread = "Фильтр по &нити";
constexpr const char* Copy = "&Копировать";
constexpr const char* SelectAll = "&Выделить все";
constexpr const char* TimeFrom = "&Показывать с этого времени";
constexpr const char* TimeTo = "Показывать д&о этого времени";
constexpr const char* Summary = "Сводк&а";

// A filter-by item: its mark and whether it can be chosen follow the view's `state`.
TCommand FilterByRow(QAction** item, const char* caption, std::function<void(QAction*)> run,
                     const TLogView* view, TMenuItemState TLogView::*state) {
    // The values are positional and must keep the order of TCommand's members. Both callbacks read
    // the state through the member pointer each time they are called, so the item follows later
    // changes of the view. The main menu and the popup pass the same member, FilterDateItem for
    // example, and so agree on mark and availability. The callbacks hold the bare `view` pointer,
    // so the view has to outlive them.
    return {item,
            caption,
            {},
            TCheck::Off,
            std::move(run),
            [view, state] { return (view->*state).Enabled; },
            true,
            [view, state] { return (view->*state).Checked; },
            {}};
}

// A kind item of the popup: its mark follows the view's `mark`; it stands for the kinds `shown`.
TCommand KindRow(QAction** item, const char* caption, std::function<void(QAction*)> run,
                 const TLogView* view, bool TFilterMarks::*mark, const char* shown) {
    // Positional like the filter-by rows, but with an empty condition in the place where those
    // test Enabled. The mark comes from one flag of the view's Marks, even where the item covers
    // two kinds: Filter12 answers for both "+" and "-". The kinds are plain ASCII signs, which is
    // what fromLatin1 needs here.
    return {item,
            caption,
            {},
            TCheck::Off,
            std::move(run),
            {},
            true,
            [view, mark] { return view->Marks.*mark; },
            QString::fromLatin1(shown)};
}

// Shared by the main menu's item and its twin in the popup, so that both are available under the
// same condition.
std::function<bool()> Filter0Enabled(const TLogView* view) {
    return [view] { return view->Marks.Filter0Enabled; };
}

// The time range's commands need the time of the current row.
std::function<bool()> CursorTimeKnown(const TTimelineWidget* strip) {
    // The pointer is copied when the table is built, so the strip must exist before the menus are
    // created. The time itself is asked for at each call: a strip without a time for the cursor
    // gives an empty optional, and the item cannot be chosen.
    return [strip] { return strip->Timeline.CursorTime().has_value(); };
}

} // namespace

// Adapts a handler that takes nothing to the signature the tables expect and drops the action. The
// compiler picks between the two overloads by the handler's own signature, so a handler that had
// both forms would make the call ambiguous.
std::function<void(QAction*)> TFormOrvLog::Runs(void (TFormOrvLog::*handler)()) {
    return [this, handler](QAction*) { (this->*handler)(); };
}

// Passes the action on, so that one handler can serve several items and tell which was chosen, as
// the popup's four kind rows need.
std::function<void(QAction*)> TFormOrvLog::Runs(void (TFormOrvLog::*handler)(QAction*)) {
    return [this, handler](QAction* item) { (this->*handler)(item); };
}

// The menus stand in the bar in the order of these calls. View, Timeline and SGLog must be set
// beforehand: the tables copy the first two pointers into their callbacks, and the popup is
// attached to the grid.
void TFormOrvLog::CreateMenus() {
    CreateFileMenu();
    CreateEditMenu();
    CreateFilterMenu();
    mHelp = menuBar()->addMenu(Ru("&Справка"));
    Commands.Add(
        *mHelp,
        {{.Item = &mAbout, .Caption = "&О программе", .Run = Runs(&TFormOrvLog::mAboutClick)}});
    CreatePopup();
}

// The tables keep a row to a command, or two where it is long.
// clang-format off

void TFormOrvLog::CreateFileMenu() {
    mFile = menuBar()->addMenu(Ru("&Файл"));
    // A row's Item is the address of the field through which the rest of the form reaches the
    // action, and an empty row parts two groups. Designated fields must stay in the order in which
    // TCommand declares them. "Follow the log's end" and "go to the last error" have no Run: their
    // marks are the setting itself, read by ReloadLog and OpenLogs at the moment they need it.
    Commands.Add(*mFile, {
        {.Item = &miOpenLog, .Caption = "&Открыть журнал...", .Key = "Ctrl+O",
         .Run = Runs(&TFormOrvLog::miOpenLogClick)},
        {.Item = &miOpenPeriod, .Caption = "Открыть &журналы за период...",
         .Run = Runs(&TFormOrvLog::miOpenPeriodClick)},
        {.Item = &miRefreshLog, .Caption = "О&бновить журнал", .Key = "Ctrl+R",
         .Run = Runs(&TFormOrvLog::miRefreshLogClick)},
        {.Item = &miSaveLines, .Caption = "Сохранить с&троки как...", .Key = "Ctrl+S",
         .Run = Runs(&TFormOrvLog::miSaveLinesClick)},
        {.Item = &miSaveIni, .Caption = "&Сохранить настройки",
         .Run = Runs(&TFormOrvLog::miSaveIniClick)},
        {},
        {.Item = &miAutoOpenLog, .Caption = "&Автооткрытие журнала", .Check = TCheck::Off,
         .Run = Runs(&TFormOrvLog::miAutoOpenLogClick)},
        {.Item = &miAutoRefreshLog, .Caption = "Обновлять журнал &каждые NN сек.",
         .Check = TCheck::Off, .Run = Runs(&TFormOrvLog::miAutoRefreshLogClick)},
        {.Item = &miFollowLog, .Caption = "С&ледовать за концом журнала", .Check = TCheck::On},
        {.Item = &miAutoSaveIni, .Caption = "Сохранять &настройки при выходе",
         .Check = TCheck::Off, .Run = Runs(&TFormOrvLog::miAutoSaveIniClick)},
        {.Item = &miGotoLastError, .Caption = "Переходить к последней о&шибке",
         .Check = TCheck::On},
        {.Item = &miStayOnTop, .Caption = "&Поверх всех окон", .Check = TCheck::Off,
         .Run = Runs(&TFormOrvLog::miStayOnTopClick)},
        {},
        {.Item = &miExit, .Caption = "В&ыход", .Run = Runs(&TFormOrvLog::miExitClick)},
    });
}

void TFormOrvLog::CreateEditMenu() {
    mEdit = menuBar()->addMenu(Ru("&Правка"));
    // The callback keeps this bare pointer for as long as the menu lives, so replacing the object
    // that View owns would leave it dangling.
    const TLogView* view = View.get();
    Commands.Add(*mEdit, {
        {.Item = &miCopy, .Caption = Copy, .Key = "Ctrl+C", .Run = Runs(&TFormOrvLog::miCopyClick)},
        {.Item = &miSelectAll, .Caption = SelectAll, .Key = "Ctrl+A",
         .Run = Runs(&TFormOrvLog::miSelectAllClick)},
        {},
        {.Item = &miFind, .Caption = "&Найти...", .Key = "Ctrl+F",
         .Run = Runs(&TFormOrvLog::miFindClick)},
        {.Item = &miFindNext, .Caption = "Найти &далее", .Key = "F3",
         .Run = Runs(&TFormOrvLog::miFindNextClick),
         .Enabled = [view] { return view->FindNextEnabled; }},
        {},
        {.Item = &miMark, .Caption = "&Отметить строку", .Key = "Ctrl+M",
         .Run = Runs(&TFormOrvLog::miMarkClick)},
        {.Item = &miNextMark, .Caption = "&Следующая отметка", .Key = "F2",
         .Run = Runs(&TFormOrvLog::miNextMarkClick)},
        {.Item = &miPreviousMark, .Caption = "&Предыдущая отметка", .Key = "Shift+F2",
         .Run = Runs(&TFormOrvLog::miPreviousMarkClick)},
        {.Item = &miClearMarks, .Caption = "Снять все о&тметки",
         .Run = Runs(&TFormOrvLog::miClearMarksClick)},
    });
}

void TFormOrvLog::CreateFilterMenu() {
    mFilter = menuBar()->addMenu(Ru("Ф&ильтр"));
    const TLogView* view = View.get();
    // Its mark shows whether a kind or text filter is set; a click must not flip it.
    auto filter = [this](QAction* item) {
        // Qt flips a checkable action before it reports the click, so flipping it once more
        // restores the mark. With a filter set the mark goes from on to off by the click and back
        // to on here. setChecked does not emit triggered, so the handler is not entered again.
        item->setChecked(!item->isChecked());
        miFilterClick();
    };
    // Rows with a Checked callback take their mark from the view, which can change without a click
    // on the item. Text highlighting and the time strip have none, so there the action's own check
    // state is the mark.
    Commands.Add(*mFilter, {
        {.Item = &miFilter, .Caption = "&Фильтр...", .Key = "Ctrl+Alt+F", .Check = TCheck::Off,
         .Run = filter, .Checked = [view] { return view->Marks.Filter; }},
        {},
        FilterByRow(&miFilterDate, FilterDate, Runs(&TFormOrvLog::miFilterDateClick), view,
                    &TLogView::FilterDateItem),
        FilterByRow(&miFilterLC, FilterLC, Runs(&TFormOrvLog::miFilterLCClick), view,
                    &TLogView::FilterLCItem),
        FilterByRow(&miFilterThread, FilterThread, Runs(&TFormOrvLog::miFilterThreadClick), view,
                    &TLogView::FilterThreadItem),
        {},
        {.Item = &miFilter0, .Caption = Filter0, .Run = Runs(&TFormOrvLog::miFilter0Click),
         .Enabled = Filter0Enabled(view)},
        {.Item = &miFilterSave, .Caption = "Сохранить &установки фильтра",
         .Run = Runs(&TFormOrvLog::miFilterSaveClick)},
        {},
        {.Item = &miHighLightFont, .Caption = "Подсветка &текста", .Check = TCheck::On,
         .Run = Runs(&TFormOrvLog::miHighLightClick)},
        {},
        {.Item = &miTimeFrom, .Caption = TimeFrom, .Run = Runs(&TFormOrvLog::miTimeFromClick),
         .Enabled = CursorTimeKnown(Timeline)},
        {.Item = &miTimeTo, .Caption = TimeTo, .Run = Runs(&TFormOrvLog::miTimeToClick),
         .Enabled = CursorTimeKnown(Timeline)},
        {.Item = &miTimeline, .Caption = "&Шкала времени", .Key = "Ctrl+T", .Check = TCheck::Off,
         .Run = Runs(&TFormOrvLog::miTimelineClick)},
        {.Item = &miMarkedOnly, .Caption = "Только от&меченные", .Check = TCheck::Off,
         .Run = Runs(&TFormOrvLog::miMarkedOnlyClick),
         .Checked = [view] { return view->Marks.MarkedOnly; }},
        {.Item = &miSummary, .Caption = Summary, .Key = "Ctrl+I",
         .Run = Runs(&TFormOrvLog::miSummaryClick)},
    });
}

void TFormOrvLog::CreatePopup() {
    const TLogView* view = View.get();
    // One handler for the four kind rows; the action passed to it tells them apart.
    const auto kinds = Runs(&TFormOrvLog::miFiltersClick);
    // The popup's items never register their keys: Ctrl+C, Ctrl+A and Ctrl+M are carried by the
    // main menu alone, so one press runs the handler once, wherever the focus is.
    pmFilter = new QMenu(this);
    // This is the one table added with a second argument of true. Its rows still name their keys,
    // though the main menu carries them. The actions are separate from the main menu's but run the
    // same handlers. The reset item starts disabled, unlike its twin in the main menu, until its
    // condition is consulted.
    Commands.Add(*pmFilter, {
        {.Item = &pmFilter0, .Caption = Filter0, .Run = Runs(&TFormOrvLog::miFilter0Click),
         .Enabled = Filter0Enabled(view), .StartsEnabled = false},
        {},
        KindRow(&pmFilter12, "+/- - подключения/отключения", kinds, view, &TFilterMarks::Filter12,
                "+-"),
        KindRow(&pmFilter34, ">/< - прием/отправка", kinds, view, &TFilterMarks::Filter34, "><"),
        KindRow(&pmFilter5, "@ - письма", kinds, view, &TFilterMarks::Filter5, "@"),
        KindRow(&pmFilter6, "! - ошибки", kinds, view, &TFilterMarks::Filter6, "!"),
        {},
        FilterByRow(&pmFilterDate, FilterDate, Runs(&TFormOrvLog::miFilterDateClick), view,
                    &TLogView::FilterDateItem),
        FilterByRow(&pmFilterLC, FilterLC, Runs(&TFormOrvLog::miFilterLCClick), view,
                    &TLogView::FilterLCItem),
        FilterByRow(&pmFilterThread, FilterThread, Runs(&TFormOrvLog::miFilterThreadClick), view,
                    &TLogView::FilterThreadItem),
        {},
        {.Item = &pmCopy, .Caption = Copy, .Key = "Ctrl+C", .Run = Runs(&TFormOrvLog::miCopyClick)},
        {.Item = &pmSelectAll, .Caption = SelectAll, .Key = "Ctrl+A",
         .Run = Runs(&TFormOrvLog::miSelectAllClick)},
        {},
        {.Item = &pmTimeFrom, .Caption = TimeFrom, .Run = Runs(&TFormOrvLog::miTimeFromClick),
         .Enabled = CursorTimeKnown(Timeline)},
        {.Item = &pmTimeTo, .Caption = TimeTo, .Run = Runs(&TFormOrvLog::miTimeToClick),
         .Enabled = CursorTimeKnown(Timeline)},
        {.Item = &pmMark, .Caption = "От&метить строку", .Key = "Ctrl+M",
         .Run = Runs(&TFormOrvLog::miMarkClick)},
        {.Item = &pmHideText, .Caption = "Ск&рыть строки с этим текстом",
         .Run = Runs(&TFormOrvLog::pmHideTextClick)},
        {.Item = &pmSummary, .Caption = Summary, .Key = "Ctrl+I",
         .Run = Runs(&TFormOrvLog::miSummaryClick)},
    }, true);
    // Without this policy Qt does not emit customContextMenuRequested, and the popup would not
    // open.
    SGLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SGLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The column under the pointer is kept in a member because popup() returns at once: by the
        // time an item is chosen, the click's position is gone.
        PopupColumn = SGLog->ColumnAt(pos.x());
        pmFilter->popup(SGLog->mapToGlobal(pos));
    });
}

// clang-format on
