// The follow switch of the File menu: checked, every reload selects the last row as it always did;
// unchecked, the timer's reloads keep the current record and the rows on screen, and one that
// brought nothing changes nothing on screen.

#include "IniFile.h"
#include "QtText.h"
#include "UiFixture.h"

#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A line's text and kind come from its own number, not its position: a number divisible by 10
// makes an error ("!"), any other an information line. Numbered(80, 25) runs from 80 to 104 and so
// holds three errors: 80, 90 and 100.
std::vector<std::string> Numbered(int from, int count) {
    std::vector<std::string> lines;
    for (int i = from; i < from + count; ++i)
        lines.push_back((i % 10 ? " " : "!") + std::string("27.03.2004 08:00:00 0001 line ") +
                        std::to_string(i));
    return lines;
}

} // namespace

TEST(Follow, TheSwitchFollowsAutoRefreshInTheFileMenuCheckedWithAFreeLetter) {
    TUiFixture f(Numbered(0, 3));
    TFormOrvLog& w = *f.Window;
    const QList<QAction*> items = w.mFile->actions();
    const qsizetype at = items.indexOf(w.miFollowLog);
    ASSERT_GT(at, 0);
    EXPECT_EQ(items[at - 1], w.miAutoRefreshLog);
    EXPECT_EQ(w.miFollowLog->text(), Ru("С&ледовать за концом журнала"));
    EXPECT_TRUE(w.miFollowLog->isCheckable());
    EXPECT_TRUE(w.miFollowLog->isChecked());
    // The mnemonic is the Alt key sequence made from the letter after "&". An item without such a
    // letter gives an empty sequence, which can't equal this one.
    const QKeySequence letter = QKeySequence::mnemonic(w.miFollowLog->text());
    for (QAction* item : items)
        if (item != w.miFollowLog && !item->isSeparator()) {
            EXPECT_NE(QKeySequence::mnemonic(item->text()), letter) << item->text().toStdString();
        }
}

TEST(Follow, UncheckedTheTimerKeepsTheRecordAndTheRowsOnScreen) {
    TUiFixture f(Numbered(0, 80));
    TFormOrvLog& w = *f.Window;
    w.resize(600, 300);
    QApplication::processEvents();
    w.miFollowLog->trigger();
    ASSERT_FALSE(w.miFollowLog->isChecked());
    // Home goes to row 1 and four presses of Down to row 5, with row 1 still at the top. The
    // current row is thus neither the first nor the last, so a jump either way would show.
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w.SGLog, Qt::Key_Down);
    ASSERT_EQ(f.Grid().Row(), 5u);
    ASSERT_EQ(f.Grid().TopRow(), 1u);
    const int scrollMax = w.SGLog->verticalScrollBar()->maximum();

    f.Dir.Append("Saturday.log", LogBytes(Numbered(80, 25)));
    w.LogRefresh();
    QApplication::processEvents();
    // 80 records and 25 appended ones, plus the header row.
    EXPECT_EQ(f.Grid().RowCount(), 106u) << "the new rows are added";
    EXPECT_EQ(f.Grid().Row(), 5u);
    EXPECT_EQ(f.Grid().TopRow(), 1u);
    EXPECT_EQ(w.SGLog->verticalScrollBar()->maximum(), scrollMax + 25) << "the scroll bar grows";
    // Numbers 0 to 79 hold eight errors and 80 to 104 three more, so the error list is brought up
    // to date although the selection stays.
    EXPECT_EQ(w.cbLogErrors->count(), 11);

    // The whole window is compared as an image, so a change in the grid, the error list or the
    // panels would fail the check.
    const QImage before = w.grab().toImage();
    const QString caption = w.miFilterDate->text();
    w.LogRefresh(); // nothing appended
    QApplication::processEvents();
    EXPECT_EQ(w.grab().toImage(), before) << "nothing changes on screen";
    EXPECT_EQ(w.miFilterDate->text(), caption);

    // Replaced by another file: the record is gone, the last row is selected as without the switch.
    f.Dir.Write("Saturday.log", LogBytes(Numbered(500, 30)));
    w.LogRefresh();
    // The new file's 30 records plus the header; its last record is on row 30.
    EXPECT_EQ(f.Grid().RowCount(), 31u);
    EXPECT_EQ(f.Grid().Row(), 30u);
    EXPECT_EQ(f.Grid().TopRow(), f.Grid().MaxTopRow());

    // Ctrl+R and opening a file select the last row either way.
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    // 531 is not divisible by 10, so the added line is information and the last error stays where
    // it was.
    f.Dir.Append("Saturday.log", LogBytes(Numbered(531, 1)));
    QTest::keyClick(w.SGLog, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(f.Grid().Row(), 31u);
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    w.OpenLog(f.LogPath);
    // The file now holds 500 to 529 and 531. Its last error is 520, the 21st record, hence row 21
    // and not the last row, 31.
    EXPECT_EQ(f.Grid().Row(), 21u) << "the jump to the last error, as after every open";
}

TEST(Follow, CheckedTheTimerSelectsTheLastRow) {
    TUiFixture f(Numbered(0, 40));
    TFormOrvLog& w = *f.Window;
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    // Checked, a reload moves the selection to the last row even when the log has not grown.
    w.LogRefresh(); // nothing appended
    EXPECT_EQ(f.Grid().Row(), 40u);
    QTest::keyClick(w.SGLog, Qt::Key_Home);
    f.Dir.Append("Saturday.log", LogBytes(Numbered(40, 2)));
    w.LogRefresh();
    EXPECT_EQ(f.Grid().Row(), 42u);
}

TEST(Follow, StoredOnlyWhileUncheckedAndReadAtStart) {
    TUiFixture f(Numbered(0, 3), "[Log]\r\nFollow=0\r\n");
    TFormOrvLog& w = *f.Window;
    EXPECT_FALSE(w.miFollowLog->isChecked());
    w.miSaveIniClick();
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(f.Dir.File("OrvLog.ini")));
    EXPECT_EQ(ini.Find("Log", "Follow"), std::optional<std::string>("0"));
    w.miFollowLog->trigger();
    w.miSaveIniClick();
    // The same object is loaded again and must drop the "0" it read before, or the check for a
    // missing key would fail.
    ASSERT_TRUE(ini.LoadFromFile(f.Dir.File("OrvLog.ini")));
    EXPECT_EQ(ini.Find("Log", "Follow"), std::nullopt);

    // A window started without a settings file has the switch checked, so saving its settings
    // writes no Follow key.
    TUiFixture fresh(Numbered(0, 3));
    fresh.Window->miSaveIniClick();
    EXPECT_EQ(fresh.Dir.Read("OrvLog.ini").find("Follow"), std::string::npos);
}
