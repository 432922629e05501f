/*
 * Drives the main window as a user would, with keys, mouse clicks, menu items, dropped files and
 * dialogs, and checks the grid, error list, status panels, settings file and clipboard that
 * result. Except for the test of the progress window alone, the tests build a TUiFixture, which
 * holds a log, an optional settings file and the window, and reach the window's parts through it.
 * A dialog blocks the call that opens it, so the WhenModal callback that answers it is registered
 * before that call. Where a result comes through the event loop, processEvents runs before the
 * check. Row 0 of the grid is the header, so n records give n + 1 rows.
 */
#include "Appearance.h"
#include "Clock.h"
#include "IniFile.h"
#include "LoadProgress.h"
#include "MyUtils.h"
#include "QtText.h"
#include "RefreshTimer.h"
#include "UiFixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// `count` information lines numbered from 0.
std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(" 27.03.2004 08:00:00 0001 line " + std::to_string(i));
    return lines;
}

// Counts the events of one type a widget receives.
class TEventCounter : public QObject {
public:
    // Watching starts here, so the watched object must already exist. Qt drops the filter by
    // itself when the counter is destroyed.
    TEventCounter(QObject* watched, QEvent::Type type) : Type(type) {
        watched->installEventFilter(this);
    }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == Type;
        // False passes the event on to the widget. True would swallow it, and a watched grid would
        // then not paint at all.
        return false;
    }

private:
    QEvent::Type Type;
};

} // namespace

TEST(MainWindow, Menus_HaveTheDesignedCaptionsKeysAndStates) {
    // The window is built but not shown, so the captions are still the designed ones. The
    // auto-refresh item reads NN here, where a shown window has its number of seconds.
    TUiFixture f(SampleLogLines(), "", false);
    TFormOrvLog& w = *f.Window;
    const struct {
        QAction* item;
        const char* caption;
        // An empty string means no shortcut. pmCopy and pmSelectAll carry their key only as
        // caption text after a tab: if two enabled actions of one window had the same shortcut, Qt
        // would treat the key as ambiguous and run neither.
        const char* key;
        bool checkable, checked, enabled;
    } items[] = {
        {w.miOpenLog, "&Открыть журнал...", "Ctrl+O", false, false, true},
        {w.miRefreshLog, "О&бновить журнал", "Ctrl+R", false, false, true},
        {w.miSaveIni, "&Сохранить настройки", "", false, false, true},
        {w.miAutoOpenLog, "&Автооткрытие журнала", "", true, false, true},
        {w.miAutoRefreshLog, "Обновлять журнал &каждые NN сек.", "", true, false, true},
        {w.miAutoSaveIni, "Сохранять &настройки при выходе", "", true, false, true},
        {w.miGotoLastError, "Переходить к последней о&шибке", "", true, true, true},
        {w.miStayOnTop, "&Поверх всех окон", "", true, false, true},
        {w.miExit, "В&ыход", "", false, false, true},
        {w.miCopy, "&Копировать", "Ctrl+C", false, false, true},
        {w.miSelectAll, "&Выделить все", "Ctrl+A", false, false, true},
        {w.miFind, "&Найти...", "Ctrl+F", false, false, true},
        {w.miFindNext, "Найти &далее", "F3", false, false, true},
        {w.miFilter, "&Фильтр...", "Ctrl+Alt+F", true, false, true},
        {w.miFilterDate, "Фильтр по &дате", "", true, false, true},
        {w.miFilterLC, "Фильтр по &запуску", "", true, false, true},
        {w.miFilterThread, "Фильтр по &нити", "", true, false, true},
        {w.miFilter0, "&Снять фильтр", "", false, false, true},
        {w.miFilterSave, "Сохранить &установки фильтра", "", false, false, true},
        {w.miHighLightFont, "Подсветка &текста", "", true, true, true},
        {w.mAbout, "&О программе", "", false, false, true},
        {w.pmFilter0, "&Снять фильтр", "", false, false, false},
        {w.pmFilter12, "+/- - подключения/отключения", "", true, false, true},
        {w.pmFilter34, ">/< - прием/отправка", "", true, false, true},
        {w.pmFilter5, "@ - письма", "", true, false, true},
        {w.pmFilter6, "! - ошибки", "", true, false, true},
        {w.pmFilterDate, "Фильтр по &дате", "", true, false, true},
        {w.pmFilterLC, "Фильтр по &запуску", "", true, false, true},
        {w.pmFilterThread, "Фильтр по &нити", "", true, false, true},
        {w.pmCopy, "&Копировать\tCtrl+C", "", false, false, true},
        {w.pmSelectAll, "&Выделить все\tCtrl+A", "", false, false, true},
    };
    for (const auto& i : items) {
        EXPECT_EQ(i.item->text(), Ru(i.caption)) << i.caption;
        EXPECT_EQ(i.item->shortcut(), QKeySequence(i.key)) << i.caption;
        EXPECT_EQ(i.item->isCheckable(), i.checkable) << i.caption;
        EXPECT_EQ(i.item->isChecked(), i.checked) << i.caption;
        EXPECT_EQ(i.item->isEnabled(), i.enabled) << i.caption;
    }
    // The order counts as well as the captions: the lists are compared element by element.
    QStringList bar;
    for (QAction* menu : w.menuBar()->actions())
        bar << menu->text();
    EXPECT_EQ(bar, (QStringList{Ru("&Файл"), Ru("&Правка"), Ru("Ф&ильтр"), Ru("&Справка")}));
    EXPECT_EQ(w.windowTitle(), "Orv Log Viewer v0.05");
}

TEST(MainWindow, Show_BuildsTheGridListPanelsAndMarks) {
    // The date is fixed just while the fixture is built and released straight after, so the panel
    // checked below must have taken its text by then.
    SetTodayForTesting(TDate{2004, 3, 27, 6});
    TUiFixture f(SampleLogLines());
    SetTodayForTesting(std::nullopt);
    TFormOrvLog& w = *f.Window;
    // Seven records plus the header.
    EXPECT_EQ(f.Grid().RowCount(), 8u);
    EXPECT_EQ(w.cbLogErrors->count(), 2);
    // The list holds the two errors, numbered from 0, so index 1 is the last of them, the one on
    // row 6.
    EXPECT_EQ(w.cbLogErrors->currentIndex(), 1);
    EXPECT_EQ(w.cbLogErrors->currentText(),
              ToQString("!27.03.2004 08:00:05 0B10 " + Cp("Ошибка доставки")));
    EXPECT_EQ(f.Grid().Row(), 6u) << "jumped to the last error on first showing";
    EXPECT_EQ(f.Panel(0), "");
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: Saturday.log"));
    EXPECT_EQ(f.Panel(2), Ru("Фильтр: выкл."));
    EXPECT_EQ(f.Panel(3), Ru("Сегодня: 27.03.2004"));
    EXPECT_FALSE(w.miFilter0->isEnabled());
    EXPECT_FALSE(w.pmFilter0->isEnabled());
    EXPECT_EQ(w.miFilterThread->text(), Ru("Фильтр по &нити: 0B10 (KDR)"));
    EXPECT_EQ(w.miAutoRefreshLog->text(), Ru("О&бновлять журнал каждые 10 сек."));

    w.pmFilter6->trigger();
    EXPECT_EQ(w.Filter.FilterChars(), "!");
    // The two errors plus the header.
    EXPECT_EQ(f.Grid().RowCount(), 3u);
    EXPECT_TRUE(w.pmFilter6->isChecked());
    EXPECT_TRUE(w.miFilter->isChecked());
    EXPECT_TRUE(w.miFilter0->isEnabled());
    EXPECT_TRUE(w.pmFilter0->isEnabled());
    EXPECT_EQ(f.Panel(2), Ru("Фильтр: !"));
    // The record on row 6 of the full view is the second of the two errors, so under this filter
    // the same record is on row 2.
    EXPECT_EQ(f.Grid().Row(), 2u) << "the same record stays selected";

    w.miFilterThread->trigger(); // current row: record 5, thread 0B10 of launch KDR
    // Filtering by thread sets the launch as well, and both filters' marks follow, in the menu
    // item and in its pm counterpart.
    EXPECT_EQ(w.Filter.FilterThread(), "0B10");
    EXPECT_EQ(w.Filter.FilterLC(), "KDR");
    EXPECT_TRUE(w.miFilterLC->isChecked());
    EXPECT_TRUE(w.pmFilterThread->isChecked());
    // One command clears the kind, thread and launch filters together, so the seven records return
    // and the marks go.
    w.miFilter0->trigger();
    EXPECT_EQ(f.Grid().RowCount(), 8u);
    EXPECT_FALSE(w.miFilterThread->isChecked());
    EXPECT_FALSE(w.pmFilter6->isChecked());
}

TEST(MainWindow, EmptyView_ShowsThePlaceholderWithTheItemsDisabled) {
    TUiFixture f({});
    TFormOrvLog& w = *f.Window;
    // With no record to show, the grid still keeps one row under the header, and that row is the
    // current one.
    EXPECT_EQ(f.Grid().RowCount(), 2u);
    EXPECT_EQ(f.Grid().Row(), 1u);
    EXPECT_EQ(w.cbLogErrors->count(), 0);
    EXPECT_EQ(w.cbLogErrors->currentIndex(), -1);
    for (QAction* item : {w.miFilterDate, w.miFilterLC, w.miFilterThread, w.pmFilterDate})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    // With no record to take a thread from, the caption is filled with blanks and empty brackets.
    EXPECT_EQ(w.miFilterThread->text(), Ru("Фильтр по &нити:      ()"));
    // The handler is called directly. The placeholder row adds no line of its own, so the text is
    // just the head and tail marks.
    w.miCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString(TLogView::CutHead) + "\r\n" + TLogView::CutTail + "\r\n");
}

TEST(MainWindow, Layout_FollowsTheWindow) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    const QWidget* client = w.centralWidget();
    // The parts overlap by a pixel: the grid ends at 97 and the error list starts at 96, the list
    // ends at 117 and the status bar starts at 116. The list is also 3 pixels wider than the
    // client area.
    EXPECT_EQ(client->size(), QSize(590, 135));
    EXPECT_EQ(w.SGLog->geometry(), QRect(0, 0, 590, 97));
    EXPECT_EQ(w.cbLogErrors->geometry(), QRect(0, 96, 593, 21));
    EXPECT_EQ(w.StatusBar->geometry(), QRect(0, 116, 590, 19));
    w.resize(w.width() + 200, w.height() + 100);
    // The resize reaches the child widgets through events, so these have to run before the
    // geometry is read.
    QApplication::processEvents();
    // The extra 200 pixels of width go to the grid, the list and the bar alike, while the extra
    // 100 of height go to the grid, and the other two move down.
    EXPECT_EQ(w.SGLog->geometry(), QRect(0, 0, 790, 197));
    EXPECT_EQ(w.cbLogErrors->geometry(), QRect(0, 196, 793, 21));
    EXPECT_EQ(w.StatusBar->geometry(), QRect(0, 216, 790, 19));
    const int client_width = w.SGLog->ClientWidth();
    EXPECT_EQ(f.Grid().ColWidths[5], client_width - 182) << "the message column takes the rest";
    EXPECT_EQ(f.Grid().ColWidths[0], 14);
}

TEST(MainWindow, Keys_RunTheirHandlersOnceAndNeverWhenDisabled) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    w.activateWindow();
    w.SGLog->setFocus();
    // Cleared before the counter is connected, so that this change is not counted as a copy.
    QApplication::clipboard()->clear();
    int changes = 0;
    // Disconnected when the test ends: the clipboard outlives it.
    const QObject scope;
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &scope,
                     [&] { ++changes; });
    QTest::keyClick(w.SGLog, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.Grid().SelectionTop(), 1u);
    EXPECT_EQ(f.Grid().SelectionBottom(), 7u);
    QTest::keyClick(w.SGLog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(changes, 1) << "one copy per press";
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(TLogView::CutHead));
    // Seven records and the head and tail marks, each ended by CR LF, make nine.
    EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 9);

    QTest::keyClick(w.SGLog, Qt::Key_Home);
    EXPECT_FALSE(w.miFindNext->isEnabled()) << "no search text yet";
    // Setting the text directly does not enable the item. That happens when the current row next
    // changes, so the first F3 finds the item disabled and the one after Down runs the search.
    w.View->FindText = "letter";
    QTest::keyClick(w.SGLog, Qt::Key_F3);
    EXPECT_EQ(f.Grid().Row(), 1u) << "F3 while disabled does nothing";
    QTest::keyClick(w.SGLog, Qt::Key_Down);
    EXPECT_TRUE(w.miFindNext->isEnabled());
    QTest::keyClick(w.SGLog, Qt::Key_F3);
    // The search goes on from row 2 and finds the text on row 7.
    EXPECT_EQ(f.Grid().Row(), 7u);

    f.Dir.Append("Saturday.log", "+27.03.2004 08:00:07 0C00 new line\r\n");
    QTest::keyClick(w.SGLog, Qt::Key_R, Qt::ControlModifier);
    // Eight records now, plus the header. The last error is still on row 6, so row 8 tells the two
    // kinds of jump apart.
    EXPECT_EQ(f.Grid().RowCount(), 9u);
    EXPECT_EQ(f.Grid().Row(), 8u) << "a reload selects the last row, not the last error";
}

TEST(MainWindow, Mouse_SelectsBlocksAndRightClickKeepsTheRow) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    QWidget* viewport = w.SGLog->viewport();
    auto rowCentre = [&](std::size_t row) { return w.SGLog->CellRect(2, row).center(); };
    QTest::keyClick(w.SGLog, Qt::Key_Home); // rows 1 to 5 in view
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(f.Grid().Row(), 2u);
    // Shift extends the block from the row clicked before, 2, to this one, which becomes the
    // current row.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowCentre(4));
    EXPECT_EQ(f.Grid().SelectionTop(), 2u);
    EXPECT_EQ(f.Grid().SelectionBottom(), 4u);
    QTest::mouseClick(viewport, Qt::RightButton, {}, rowCentre(1));
    EXPECT_EQ(f.Grid().Row(), 4u);
    // The caption shows the date of the current record. Row 4 has a dashed date, so the dashes
    // confirm that the right click on row 1 did not move the current row.
    EXPECT_EQ(w.miFilterDate->text(), Ru("Фильтр по &дате: ----------"));
}

TEST(MainWindow, Painting_ColoursViolationDashedSelectedAndHeaderRows) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    // The checks read rows 2 to 5, so these have to be on the image together. With 20 rows counted
    // as visible, the eight rows fit without scrolling.
    f.Grid().SetVisibleRows(20);
    f.Grid().SelectRow(5); // the information row
    // The selection was made in the grid's data and not by a key, so the widget has to take it
    // over before it is painted.
    w.SGLog->SyncWithGrid();
    const QImage image = w.SGLog->viewport()->grab().toImage();
    // The picture is kept for a person to look at; no check depends on it.
    image.save("/tmp/orv_grid_rows.png");
    auto pixel = [&](std::size_t row) {
        const QRect cell = w.SGLog->CellRect(5, row);
        return image.pixelColor(cell.right() - 3,
                                cell.top() + 1); // right end of the message, no text there
    };
    EXPECT_EQ(pixel(3), QColor(255, 0, 0)) << "violation: white on red";
    EXPECT_EQ(pixel(4), QColor(128, 128, 128)) << "dashed date: grey on grey";
    // The active colour group is named outright, so the expected colour does not depend on whether
    // the window has the focus during the test.
    EXPECT_EQ(pixel(5), w.palette().color(QPalette::Active, QPalette::Highlight)) << "selected";
    EXPECT_EQ(pixel(0), w.palette().color(QPalette::Button)) << "header: button face";
    EXPECT_EQ(pixel(2), QColor(255, 255, 255)) << "connection: white background";
    // The violation row's text is white: some pixel of its message cell is white.
    const QRect violation = w.SGLog->CellRect(5, 3);
    // The cell's background is pure red, whose green part is 0, so a green part over 200 can come
    // only from the white letters.
    bool whiteText = false;
    for (int x = violation.left(); x < violation.left() + 60; ++x)
        for (int y = violation.top(); y <= violation.bottom(); ++y)
            whiteText |= image.pixelColor(x, y).green() > 200; // on red, only the text is light
    EXPECT_TRUE(whiteText);
}

TEST(MainWindow, ErrorList_PickJumpsToTheErrorRow) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    QTest::keyClick(w.SGLog, Qt::Key_End);
    EXPECT_EQ(f.Grid().Row(), 7u);
    // Sends the signal a pick from the list would send, without opening the list. Item 0 is the
    // first error.
    emit w.cbLogErrors->activated(0);
    EXPECT_EQ(f.Grid().Row(), 3u);
    // SelectedItem counts records from 0 and Row counts rows with the header at 0, so row 3 is
    // item 2.
    EXPECT_EQ(w.View->SelectedItem, 2);
}

TEST(MainWindow, Timer_FirstTickInMillisecondsThenSeconds) {
    // Left hidden by the fixture, since its own showing could let the 7 ms timer tick before the
    // first checks.
    TUiFixture f(SampleLogLines(), "[Log]\r\nAutoRefresh=1\r\nRefreshTime=7\r\n", false);
    TFormOrvLog& w = *f.Window;
    w.show(); // shows synchronously; no event runs before the checks, so no tick can come between
    EXPECT_TRUE(w.TimerLogRefresh->Ticking());
    // The first interval is the stored number taken as milliseconds, 7, so the first tick comes
    // almost at once.
    EXPECT_EQ(w.TimerLogRefresh->Interval(), 7);
    EXPECT_EQ(f.Panel(0), "+");
    // Called directly in place of a tick. From here the interval is the same number in seconds, 7
    // * 1000.
    w.LogRefresh();
    EXPECT_EQ(w.TimerLogRefresh->Interval(), 7000);
    w.miAutoRefreshLog->trigger();
    EXPECT_FALSE(w.TimerLogRefresh->Ticking());
    EXPECT_EQ(f.Panel(0), "");
    // A reload by hand rebuilds the view and its panels, and must not bring back the "+" that
    // marks a running timer.
    w.miRefreshLogClick();
    EXPECT_EQ(f.Panel(0), "") << "the rebuild after a reload knows auto-refresh is off";

    TUiFixture zero(SampleLogLines(), "[Log]\r\nAutoRefresh=1\r\nRefreshTime=0\r\n");
    EXPECT_FALSE(zero.Window->TimerLogRefresh->Ticking()) << "a period of 0 gives no ticks";
    EXPECT_EQ(zero.Window->miAutoRefreshLog->text(), Ru("О&бновлять журнал каждые 0 сек."));
}

TEST(MainWindow, Close_SavesSettingsWhenAskedAndStaysOpenWhenTheSaveFails) {
    TUiFixture f(SampleLogLines(), "[Ini]\r\nAutoSave=1\r\n[Custom]\r\nKeep=me\r\n");
    TFormOrvLog& w = *f.Window;
    // Changes one setting, so that the saved file can be told from the one the window started
    // with.
    w.miStayOnTop->trigger();
    EXPECT_TRUE(w.close());
    const std::string ini = f.Dir.Read("OrvLog.ini");
    EXPECT_NE(ini.find("StayOnTop=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FileName=Saturday.log\r\n"), std::string::npos);
    EXPECT_NE(ini.find("LogMode=0\r\n"), std::string::npos) << "auto-open is off";
    // Sections the program does not know must survive the save.
    EXPECT_NE(ini.find("[Custom]\r\nKeep=me\r\n"), std::string::npos);
    EXPECT_EQ(w.Log->Count(), 0u) << "the log is released";
    // A refresh that comes after closing must not load the log again.
    w.LogRefresh();
    EXPECT_EQ(w.Log->Count(), 0u) << "no refresh after the release";

    TUiFixture failing(SampleLogLines(), "", true);
    std::filesystem::remove(failing.Dir.File("OrvLog.ini"));
    // A directory in the place of the settings file makes writing fail whatever the user's rights
    // are, which a read-only file would not do for root.
    std::filesystem::create_directory(failing.Dir.File("OrvLog.ini")); // cannot be written
    failing.Window->miAutoSaveIni->setChecked(true);
    // Registered first, because close() does not return until the message about the failed save
    // has been dismissed.
    WhenModal([](QWidget* box) { box->close(); });
    EXPECT_FALSE(failing.Window->close());
    EXPECT_TRUE(failing.Window->isVisible());
    // The log is released only after a successful save, so a window that stays open still has its
    // seven records.
    EXPECT_EQ(failing.Window->Log->Count(), 7u);
}

TEST(MainWindow, StartUp_AppliesTheSettingsFile) {
    TUiFixture f(SampleLogLines(),
                 "[Log]\r\nLogMode=2\r\nGotoLastError=0\r\nHighLightFont=0\r\n[MainWindow]\r\n"
                 "Left=30\r\nTop=40\r\nWidth=700\r\nHeight=300\r\n[Filter]\r\nChars=@\r\n");
    TFormOrvLog& w = *f.Window;
    EXPECT_TRUE(w.miAutoOpenLog->isChecked());
    EXPECT_FALSE(w.miGotoLastError->isChecked());
    EXPECT_FALSE(w.miHighLightFont->isChecked());
    EXPECT_EQ(w.Settings.Location.LogMode, 2) << "the argument's name, a weekday, decides the mode";
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(30, 40));
    QApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().size(), QSize(700, 300)) << "the outer size, frame included";
    // One record passes the "@" filter; with the header that is two rows.
    EXPECT_EQ(f.Grid().RowCount(), 2u) << "the saved filter applies";
    EXPECT_EQ(f.Grid().Row(), 1u) << "no jump to the last error";
}

TEST(MainWindow, OpenLog_TakesPathDirectoryAndModeFromTheChosenFile) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    std::filesystem::create_directory(f.Dir.File("logs"));
    // The name is a weekday's, which is what makes the mode 2 below, and the single line makes the
    // grid two rows high.
    const std::string chosen = f.Dir.Write("logs/Friday.log", "!27.03.2004 08:00:00 0001 only\r\n");
    WhenModal([&](QWidget* dialog) {
        // The cast is unchecked, so the first dialog to appear must be the file dialog.
        auto* open = static_cast<QFileDialog*>(dialog);
        EXPECT_EQ(open->directory().absolutePath().toStdString(), f.Dir.Path.string());
        EXPECT_EQ(open->selectedNameFilter(), Ru("Lumivarex log-файл (*.log)"));
        open->selectFile(QString::fromStdString(chosen));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(open, "accept"); // as the Open button does
    });
    w.miOpenLogClick();
    EXPECT_EQ(w.Settings.Location.LogFileName, chosen);
    // The stored path ends with a slash, and the status panel shows the name without the
    // directory.
    EXPECT_EQ(w.Settings.Location.LogPath, f.Dir.File("logs") + "/");
    EXPECT_EQ(w.Settings.Location.LogMode, 2);
    EXPECT_EQ(f.Grid().RowCount(), 2u);
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: Friday.log"));

    WhenModal([&](QWidget* dialog) {
        auto* open = static_cast<QFileDialog*>(dialog);
        // The second dialog starts in the directory of the file chosen last.
        EXPECT_EQ(open->directory().absolutePath().toStdString(), f.Dir.File("logs"));
        open->reject();
    });
    w.miOpenLogClick();
    EXPECT_EQ(w.Settings.Location.LogFileName, chosen) << "cancel changes nothing";
}

TEST(MainWindow, OpenLog_AllFilesListsNamesWithoutADot) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    f.Dir.Write("Friday", "!27.03.2004 08:00:00 0001 only\r\n");
    QStringList listed;
    WhenModal([&](QWidget* dialog) {
        auto* open = static_cast<QFileDialog*>(dialog);
        open->selectNameFilter(open->nameFilters().value(1));
        // selectNameFilter sets the box without sending this signal, so it is sent here for the
        // handlers that wait for it.
        emit open->filterSelected(open->nameFilters().value(1)); // as the filter box does
        // The dialog's own widgets keep their files in this model, which a native dialog would not
        // have.
        auto* files = open->findChild<QFileSystemModel*>();
        // The model reads a directory in the background, so the list is taken again until the name
        // turns up. A timeout is not checked here: the expectations after the dialog fail in that
        // case.
        [[maybe_unused]] const bool seen = QTest::qWaitFor([&] {
            const QModelIndex folder = files->index(QString::fromStdString(f.Dir.Path.string()));
            listed.clear();
            for (int i = 0; i < files->rowCount(folder); ++i) {
                const QModelIndex file = files->index(i, 0, folder);
                // The model can show files its name filter rejects as disabled instead of hiding
                // them, so only enabled ones count as listed.
                if (files->flags(file) & Qt::ItemIsEnabled)
                    listed << files->fileName(file);
            }
            return listed.contains("Friday");
        });
        // Reached after a timeout too, since the dialog would otherwise stay open and
        // miOpenLogClick would not return.
        open->reject();
    });
    w.miOpenLogClick();
    EXPECT_TRUE(listed.contains("Friday")) << listed.join(' ').toStdString();
    EXPECT_TRUE(listed.contains("Saturday.log"));
}

TEST(MainWindow, AutoOpen_UncheckedSetsModeZeroAndCheckingKeepsIt) {
    TUiFixture f(SampleLogLines(), "[Log]\r\nLogMode=3\r\n");
    TFormOrvLog& w = *f.Window;
    ASSERT_TRUE(w.miAutoOpenLog->isChecked());
    w.miAutoOpenLog->trigger();
    // Unchecking overwrites the stored mode 3 with 0, and checking again has no earlier mode to
    // bring back.
    EXPECT_EQ(w.Settings.Location.LogMode, 0);
    w.miAutoOpenLog->trigger();
    EXPECT_EQ(w.Settings.Location.LogMode, 0);
}

TEST(MainWindow, StartedMinimised_BuildsTheGridWhenFirstRestored) {
    TUiFixture f(SampleLogLines(), "[Log]\r\nAutoRefresh=1\r\n[MainWindow]\r\nWindowState=1\r\n",
                 false);
    TFormOrvLog& w = *f.Window;
    // Shows the window in the state read from the settings, here minimised.
    w.ShowAsSaved();
    QApplication::processEvents();
    // The header and one empty row, although the log has seven records: the rows are built, and
    // the timer enabled, when the window is first restored.
    EXPECT_EQ(f.Grid().RowCount(), 2u) << "not built yet";
    EXPECT_FALSE(w.TimerLogRefresh->Ticking());
    w.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(f.Grid().RowCount(), 8u);
    EXPECT_TRUE(w.TimerLogRefresh->Enabled());
}

TEST(MainWindow, MinimumSize_Is400By106) {
    TUiFixture f(SampleLogLines());
    // The limit applies to the size with the frame, so frameGeometry is compared and not size().
    f.Window->resize(1, 1);
    QApplication::processEvents();
    EXPECT_EQ(f.Window->frameGeometry().size(), QSize(400, 106)) << "the outer size";
}

TEST(MainWindow, Grid_ColumnBordersDragAndShiftArrowsExtend) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    QWidget* viewport = w.SGLog->viewport();
    const QRect dateHeader = w.SGLog->CellRect(1, 0);
    const int before = f.Grid().ColWidths[1];
    // The first pixel to the right of the date heading, which is where the border can be grabbed.
    const QPoint border(dateHeader.right() + 1, dateHeader.center().y());
    QTest::mousePress(viewport, Qt::LeftButton, {}, border);
    // Built by hand so that the event says the left button is held down while no button changes,
    // as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(border + QPoint(20, 0)),
                     viewport->mapToGlobal(QPointF(border + QPoint(20, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, border + QPoint(20, 0));
    EXPECT_EQ(f.Grid().ColWidths[1], before + 20);
    // Row 6 is the last error, selected when the window opened, so neither the press nor the
    // release took the heading for a row to select.
    EXPECT_EQ(f.Grid().Row(), 6u) << "dragging a border selects nothing";

    QTest::keyClick(w.SGLog, Qt::Key_Home);
    QTest::keyClick(w.SGLog, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.SGLog, Qt::Key_Down, Qt::ShiftModifier);
    // Home puts the fixed end of the block on row 1, and two presses of Down with Shift carry the
    // other end to row 3.
    EXPECT_EQ(f.Grid().SelectionTop(), 1u);
    EXPECT_EQ(f.Grid().SelectionBottom(), 3u);
    QTest::keyClick(w.SGLog, Qt::Key_Down);
    EXPECT_EQ(f.Grid().SelectionTop(), 4u) << "a plain move collapses the block";
}

TEST(MainWindow, PageKeys_MoveByTheVisibleRowsLessOne) {
    TUiFixture f(NumberedLines(60));
    TFormOrvLog& w = *f.Window;
    w.resize(600, 300);
    QApplication::processEvents();
    // One row of the old page stays in view. With 15 visible rows a page is 14, so the keys go
    // from row 1 to 15, to 29 and back to 15.
    const std::size_t page = f.Grid().VisibleRows() - 1;
    // A window too low would give a page of one or two rows, too small to tell a page from a step
    // by a single row.
    ASSERT_GT(page, 2u);
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    QTest::keyClick(w.SGLog, Qt::Key_PageDown);
    EXPECT_EQ(f.Grid().Row(), 1 + page);
    QTest::keyClick(w.SGLog, Qt::Key_PageDown);
    EXPECT_EQ(f.Grid().Row(), 1 + 2 * page);
    QTest::keyClick(w.SGLog, Qt::Key_PageUp);
    EXPECT_EQ(f.Grid().Row(), 1 + page);
    QTest::keyClick(w.SGLog, Qt::Key_End);
    QTest::keyClick(w.SGLog, Qt::Key_PageDown);
    // Without the limit the row would run past the 60 records.
    EXPECT_EQ(f.Grid().Row(), 60u) << "stops at the last row";
}

TEST(MainWindow, FilterItem_CancelledDialogLeavesTheMarkAsTheFilterSays) {
    for (const char* chars : {"", "!"}) {
        TUiFixture f(SampleLogLines(), std::string("[Filter]\r\nChars=") + chars + "\r\n");
        TFormOrvLog& w = *f.Window;
        // The empty string starts with its closing zero, so the first round runs without a filter
        // and the second with one.
        const bool filtered = *chars != 0;
        ASSERT_EQ(w.miFilter->isChecked(), filtered);
        WhenModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        // Qt flips the mark of a checkable item before its handler runs, so after a cancelled
        // dialog the handler has to set it back to what the filter says, in both directions.
        w.miFilter->trigger();
        EXPECT_EQ(w.miFilter->isChecked(), filtered) << "chars '" << chars << "'";
    }
}

TEST(MainWindow, StoredBounds_AreLimitedToTheScreenAndSavedSo) {
    // The greatest 32-bit integers would overflow if a position were added to them, so the stored
    // values also try the arithmetic of the limits.
    TUiFixture f(SampleLogLines(), "[Ini]\r\nAutoSave=1\r\n[MainWindow]\r\nLeft=900000\r\n"
                                   "Top=0\r\nWidth=2147483647\r\nHeight=2147483647\r\n");
    TFormOrvLog& w = *f.Window;
    QApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.frameGeometry().width(), screen.width());
    EXPECT_LE(w.frameGeometry().height(), screen.height());
    EXPECT_TRUE(screen.intersects(w.frameGeometry())) << "back on the screen";
    // Closing saves the settings because AutoSave is on, which lets the file show whether the
    // limited bounds were stored or the original ones.
    ASSERT_TRUE(w.close());
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(f.Dir.File("OrvLog.ini")));
    EXPECT_LE(ini.ReadInteger("MainWindow", "Width", 0), screen.width());
    EXPECT_LE(ini.ReadInteger("MainWindow", "Height", 0), screen.height());
    EXPECT_LT(ini.ReadInteger("MainWindow", "Left", 0), screen.right());
}

TEST(MainWindow, Drop_OpensTheFirstLocalFileAsTheOpenCommandDoes) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    const std::string friday = f.Dir.Write(
        "Friday.log", LogBytes({" 27.03.2004 08:00:00 0001 a", "!27.03.2004 08:00:01 0001 b",
                                " 27.03.2004 08:00:02 0001 c"}));
    const std::string other = f.Dir.Write("other.log", LogBytes({" x"}));
    // Sends the two events of a drag in their order and returns whether the window accepted the
    // first. The events only point to the data, which may be local because sendEvent returns after
    // the handlers have run.
    auto drop = [&w](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = w.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &dropped);
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop({QUrl("https://example.org/x.log")})) << "not a local file";
    EXPECT_EQ(w.Log->FileName, f.LogPath);
    // The web address is passed over, the first local file is opened and the second one ignored.
    EXPECT_TRUE(drop({QUrl("https://example.org/x.log"), QUrl::fromLocalFile(friday.c_str()),
                      QUrl::fromLocalFile(other.c_str())}));
    EXPECT_EQ(w.Log->FileName, friday);
    EXPECT_EQ(w.Settings.Location.LogMode, 2) << "a weekday's name: the mode is learnt";
    EXPECT_EQ(w.Settings.Location.LogPath, f.Dir.Dir());
    // Three records plus the header; the error is the second record, hence row 2.
    EXPECT_EQ(f.Grid().RowCount(), 4u);
    EXPECT_EQ(f.Grid().Row(), 2u) << "the jump to the last error, as after an open";
    EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: Friday.log"));
}

TEST(MainWindow, ScrollBar_FollowsTheRowCountAfterEveryRebuild) {
    // Information lines alone, so there is no error to jump to and opening the log selects its
    // last row.
    const std::vector<std::string> lines = NumberedLines(201);
    TUiFixture f(lines);
    TFormOrvLog& w = *f.Window;
    QApplication::processEvents();
    EXPECT_TRUE(w.SGLog->verticalScrollBar()->isVisible()) << "201 rows, no resize";
    EXPECT_EQ(f.Grid().TopRow(), f.Grid().MaxTopRow()) << "the last row is in view";
    // The scroll bar has to go and come back with the number of rows alone: the window is not
    // resized at any point in this test.
    f.Dir.Write("Saturday.log", LogBytes({lines[0], lines[1]}));
    w.miRefreshLogClick();
    QApplication::processEvents();
    EXPECT_FALSE(w.SGLog->verticalScrollBar()->isVisible()) << "2 rows fit";
    f.Dir.Write("Saturday.log", LogBytes(lines));
    w.miRefreshLogClick();
    QApplication::processEvents();
    EXPECT_TRUE(w.SGLog->verticalScrollBar()->isVisible());
}

TEST(MainWindow, ClosingTheWindowEndsAnOpenDialog) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    bool closed = false;
    // Runs while the About box is open and closes the main window beneath it. The box has to end
    // as well, or mAboutClick below would not return.
    WhenModal([&](QWidget*) { closed = w.close(); });
    w.mAboutClick(); // returns only once the box has ended
    EXPECT_TRUE(closed);
    EXPECT_FALSE(f.About->isVisible());
    EXPECT_FALSE(w.isVisible());
}

TEST(MainWindow, FileNames_ShowInCyrillicWhateverTheirBytesAndOpen) {
    TUiFixture f(SampleLogLines());
    TFormOrvLog& w = *f.Window;
    // The same word in two encodings. The file is written and opened by the bytes as they are, and
    // both names must read the same in the panel.
    for (const char* name : {"\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log", // UTF-8
                             "\xC6\xF3\xF0\xED\xE0\xEB.log"}) {                      // Windows-1251
        const std::string path = f.Dir.Write(name, "!27.03.2004 08:00:00 0001 only\r\n");
        w.OpenLog(path);
        EXPECT_EQ(w.Log->Count(), 1u) << "opened by its own bytes";
        EXPECT_EQ(f.Panel(1), Ru("Текущий журнал: Журнал.log"));
    }
}

TEST(MainWindow, DatesAndTimesFitTheirColumnsInTheFaceInUse) {
    TUiFixture f(SampleLogLines());
    const QFont font = ProgramFont();
    // The designed widths are compared exactly only where this face is installed. With another
    // face the dates and times must still fit, but the columns may be wider.
    const bool liberation = QFontDatabase::hasFamily("Liberation Sans");
    if (liberation) {
        EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
    }
    // Measured apart from the program: on images of each dpi, two pixels in as cells draw.
    const int design[] = {14, 60, 47, 26, 30, 354};
    for (int dpi : {96, 120, 144}) {
        std::array<int, 6> widths{};
        for (std::size_t col = 0; col < 6; ++col)
            widths[col] = ScaleToDpi(design[col], dpi);
        // FitColumnsToFont changes the array in place, so the widths before it are kept for
        // comparison.
        const std::array<int, 6> scaled = widths;
        FitColumnsToFont(widths, font, dpi);
        QImage device(1, 1, QImage::Format_RGB32);
        // An image holds its resolution in dots per metre and an inch is 0.0254 m: 96 dpi is
        // 3779.5, and adding 0.5 before the cut to an integer rounds it to 3780.
        device.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        device.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        // Metrics built for a device take its resolution, so a font sized in points is measured at
        // the dpi of this round and not at the screen's.
        const QFontMetricsF metrics(font, &device);
        EXPECT_LE(metrics.horizontalAdvance("27.03.2004") + 2, widths[1]) << dpi;
        EXPECT_LE(metrics.horizontalAdvance("08:37:19") + 2, widths[2]) << dpi;
        EXPECT_EQ(widths[0], scaled[0]);
        EXPECT_EQ(widths[5], scaled[5]) << "the message column is sized by the window";
        if (liberation) {
            EXPECT_EQ(widths, scaled) << "the designed widths suffice at " << dpi << " dpi";
        }
    }
    // The same check on the running window, with the resolution of its grid and the widths it
    // really uses.
    const QFontMetricsF window(font, f.Window->SGLog);
    EXPECT_LE(window.horizontalAdvance("27.03.2004") + 2, f.Grid().ColWidths[1]);
    EXPECT_LE(window.horizontalAdvance("08:37:19") + 2, f.Grid().ColWidths[2]);
}

TEST(MainWindow, LoadProgress_ShowsOnlyForALoadOverHalfASecond) {
    TLoadProgress progress(nullptr);
    progress.Begin("Loading big.log");
    // Comes right after Begin, well before the delay has passed, so the window stays hidden.
    progress.Update(10, 100);
    EXPECT_FALSE(progress.isVisible()) << "a short load shows nothing extra";
    progress.Begin("Building rows"); // nested: the same span goes on
    // The delay counts from the first Begin. The nested one changes the caption but does not start
    // the time again.
    QTest::qWait(TLoadProgress::ShowAfterMs + 50);
    progress.Update(42, 100);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.findChild<QProgressBar*>()->value(), 42);
    EXPECT_EQ(progress.findChild<QLabel*>()->text(), "Building rows");
    // Ends the nested span. Each Begin needs its own End, and the window goes with the last one.
    progress.End();
    EXPECT_TRUE(progress.Busy() && progress.isVisible()) << "until the outermost span ends";
    progress.End();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.Busy());
}

TEST(MainWindow, LogRewrittenUnderTheWindow_IsLoadedAgainAndItsOldLinesNotCopied) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) // several blocks of the file
        lines.push_back(" 27.03.2004 10:00:00 0A1F line " + std::to_string(i));
    TUiFixture f(lines);
    ASSERT_EQ(f.Grid().Cell(5, 1), "line 0");
    // Rewritten in place, as an editor that keeps the file does: same size, another first line.
    {
        // "r+b" writes into the existing file without cutting it first, so its size stays the
        // same.
        std::FILE* file = std::fopen(f.LogPath.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // Skips the kind (1), the date and a blank (11), the time and a blank (9) and the thread
        // and a blank (5): 26 bytes, after which the message begins.
        std::fseek(file, 26, SEEK_SET);
        std::fputs("LINE", file);
        std::fclose(file);
    }
    QApplication::clipboard()->setText("before");
    f.Grid().SetSelection(1, 2);
    // Copying reads the rows from the file, which is when the change is noticed. The copy is then
    // given up instead of mixing old and new lines.
    f.Window->miCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "lines the file no longer holds";
    // The reload waits for the event loop, so the new text is not in the grid until the events
    // have run.
    QApplication::processEvents();
    EXPECT_EQ(f.Grid().Cell(5, 1), "LINE 0") << "loaded again";
    EXPECT_FALSE(f.Window->Log->FileChanged());
    f.Grid().SetSelection(1, 1);
    f.Window->miCopy->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("LINE 0"));
}

TEST(MainWindow, CopyOfMegabytes_ShowsItsProgressPaintsAndCancelsLeavingTheClipboard) {
    // A message of several of the reader's windows, in Russian, so that it is decoded in pieces.
    std::string message;
    for (int i = 0; message.size() < (std::size_t{4} << 20); ++i)
        message += Cp("Ошибка доставки ") + std::to_string(i) + "; ";
    message += "end";
    struct TCase {
        const char* how; // how it is cancelled, if it is
        bool cancel;
        bool escape; // Esc in the grid, else a click on the button
    } cases[] = {
        {"run to its end", false, false}, {"the cancel button", true, false}, {"Esc", true, true}};
    for (const TCase& c : cases) {
        TUiFixture f({" 27.03.2004 08:00:00 0001 before", "!27.03.2004 08:00:01 0A1C " + message,
                      " 27.03.2004 08:00:02 0001 after"});
        TFormOrvLog& w = *f.Window;
        TLoadProgress* progress = w.Progress.get();
        // With no delay before showing and none between paints, the progress can be seen even
        // where the copy takes only a moment.
        progress->ShowAfter = 0;
        progress->PaintEvery = 0;
        w.miSelectAllClick();
        QApplication::clipboard()->setText("before");
        // Declared after the fixture and so destroyed before it, while the viewport it watches
        // still exists.
        const TEventCounter paints(w.SGLog->viewport(), QEvent::Paint);
        int paintsBefore = -1; // the grid's paints when the copy was first seen under way
        QString caption;
        bool paintedDuring = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!progress->isVisible())
                return;
            // The first tick that sees the progress window notes the caption and the paint count
            // and asks for a repaint. A later tick that finds the count higher knows the grid
            // painted while the copy ran.
            if (paintsBefore < 0) {
                caption = progress->findChild<QLabel*>()->text();
                paintsBefore = paints.Count;
                w.SGLog->viewport()->update();
                return;
            }
            if (paints.Count == paintsBefore)
                return;
            paintedDuring = true;
            // Stopped before the cancel, so that the key or click is sent once.
            poll.stop();
            if (!c.cancel)
                return;
            if (c.escape)
                QTest::keyClick(w.SGLog, Qt::Key_Escape);
            else
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
        // A timer of no delay fires each time the copy lets events run.
        poll.start(0);
        // Returns when the copy has ended or was cancelled, so the ticks above come from inside
        // this call.
        w.miCopy->trigger();
        poll.stop();
        EXPECT_EQ(caption, Ru("Копирование строк")) << c.how;
        EXPECT_TRUE(paintedDuring) << c.how << ": the grid paints while the copy runs";
        EXPECT_FALSE(progress->Busy());
        EXPECT_FALSE(progress->isVisible());
        if (c.cancel) {
            // The clipboard is set only by a copy that ran to its end; a cancelled one leaves no
            // partial text.
            EXPECT_EQ(QApplication::clipboard()->text(), "before") << c.how;
            continue;
        }
        const QString text = QApplication::clipboard()->text();
        // Decoding the message in pieces must give the same text as converting the whole copy at
        // once, with no character lost or doubled where two pieces meet.
        EXPECT_EQ(text, QString::fromStdString(Cp1251::ToUtf8(w.View->CopyText())));
        EXPECT_TRUE(text.contains(QString::fromStdString(Cp1251::ToUtf8(message)))) << "whole";
        EXPECT_TRUE(text.endsWith("after\r\n" + QString(TLogView::CutTail) + "\r\n"));
    }
}
