// The error list while the refresh timer runs: the user's place in its open list outlives the
// ticks, whether they read nothing or bring new lines.

#include "UiFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

// Ten errors among information lines, numbered from `from`.
std::vector<std::string> Errors(int from, int count) {
    std::vector<std::string> lines;
    for (int i = from; i < from + count; ++i) {
        lines.push_back(" 27.03.2004 08:00:00 0001 line " + std::to_string(i));
        lines.push_back("!27.03.2004 08:00:00 0001 error " + std::to_string(i));
    }
    return lines;
}

} // namespace

TEST(ErrorList, TheOpenListKeepsItsHighlightedEntryOverRefreshTicks) {
    // Follow on and off: the ticks rebuild the rows either way.
    for (const bool follow : {true, false}) {
        TUiFixture f(Errors(0, 10));
        TFormOrvLog& w = *f.Window;
        if (!follow)
            w.miFollowLog->trigger();
        ASSERT_EQ(w.cbLogErrors->count(), 10);
        QAbstractItemView* list = w.cbLogErrors->view();
        w.cbLogErrors->setFocus();
        w.cbLogErrors->showPopup();
        QApplication::processEvents();
        ASSERT_TRUE(list->isVisible());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Up);
        ASSERT_EQ(list->currentIndex().row(), 6) << follow;

        w.LogRefresh(); // nothing new
        QApplication::processEvents();
        EXPECT_TRUE(list->isVisible()) << follow;
        EXPECT_EQ(list->currentIndex().row(), 6) << follow << ": a tick that read nothing";
        EXPECT_EQ(w.cbLogErrors->count(), 10);

        f.Dir.Append("Saturday.log", LogBytes(Errors(10, 2)));
        w.LogRefresh();
        QApplication::processEvents();
        EXPECT_EQ(w.cbLogErrors->count(), 12) << follow << ": the new errors are listed";
        EXPECT_EQ(list->currentIndex().row(), 6) << follow << ": a tick that appended";
        EXPECT_EQ(list->currentIndex().data().toString().toStdString(),
                  "!27.03.2004 08:00:00 0001 error 6")
            << follow;

        // Enter takes the highlighted error, not the first nor the last.
        QTest::keyClick(list, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(f.Grid().Row(), 14u) << follow << ": the row of error 6";
        EXPECT_EQ(w.cbLogErrors->currentIndex(), 6) << follow;
    }
}

TEST(ErrorList, ClosedTheListShowsTheLastErrorAfterEveryTickThatBringsErrors) {
    TUiFixture f(Errors(0, 3));
    TFormOrvLog& w = *f.Window;
    emit w.cbLogErrors->activated(0);
    w.cbLogErrors->setCurrentIndex(0);
    f.Dir.Append("Saturday.log", LogBytes(Errors(3, 1)));
    w.LogRefresh();
    EXPECT_EQ(w.cbLogErrors->count(), 4);
    EXPECT_EQ(w.cbLogErrors->currentIndex(), 3);
    EXPECT_EQ(w.cbLogErrors->currentText().toStdString(), "!27.03.2004 08:00:00 0001 error 3");
}
