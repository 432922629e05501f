// A log past 4 GiB, made as a sparse file: a line of 4 GiB of NUL bytes (a hole that costs no
// disk) and then the lines the window works with, whose offsets need more than 32 bits.

#include "LogView.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

constexpr off_t Hole = (off_t{1} << 32) + 12345;

std::string Tail(int first, int count) {
    std::string bytes;
    for (int i = first; i < first + count; ++i)
        bytes += (i % 4 ? " " : "!") + std::string("27.03.2004 10:00:00 0A1F tail line ") +
                 std::to_string(i) + (i % 7 ? " violation" : "") + "\r\n";
    return bytes;
}

std::string WithoutLineEnd(const std::string& line) {
    return line.substr(0, line.find('\r'));
}

} // namespace

TEST(LargeLog, PastFourGibibytesEveryCommandWorksOnTheLinesBeyond) {
    TTempDir dir;
    const std::string head = "!27.03.2004 10:00:00 0A1F first\r\n";
    const std::string path = dir.Write("big.log", head);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size()) + Hole), 0);
    const std::string launch = "\r\n.27.03.2004 10:00:00 0001 001XYZ started\r\n";
    dir.Append("big.log", launch + Tail(0, 40) + "!27.03.2004 10:00:00 0A1F half");

    TLog log(path);
    ASSERT_EQ(log.Count(), 43u);
    EXPECT_GT(log.LineStart(2), std::uint64_t{1} << 32);
    EXPECT_EQ(log.LineLength(1), static_cast<std::size_t>(Hole));
    EXPECT_EQ(log.Item(2).LC(), "XYZ");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(log.LineText(static_cast<std::size_t>(3 + i)), WithoutLineEnd(Tail(i, 1))) << i;

    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    EXPECT_EQ(view.Grid.Cell(5, view.Grid.RowCount() - 1), "tail line 39 violation");
    EXPECT_EQ(view.RowColours(view.Grid.RowCount() - 1, {}).Background, Colours::White);

    // The kind filter and the text filter, decided past 4 GiB.
    filter.SetFilterChars("!");
    filter.SetFilterText("VIOLATION");
    view.ShowLog();
    ASSERT_EQ(view.Grid.RowCount(), 1u + 8u); // i = 4, 8, ... 36, but not 28 (a multiple of 7)
    EXPECT_EQ(view.Grid.Cell(5, 1), "tail line 4 violation");
    EXPECT_EQ(view.RowColours(1, {}), (TCellColours{Colours::White, Colours::Red}));
    EXPECT_EQ(view.ErrorEntry(0, 100), "!27.03.2004 10:00:00 0A1F tail line 4 violation");

    // Find, then copy the last rows.
    filter.Clear();
    view.ShowLog();
    view.Grid.SelectRow(3); // below the line of 4 GiB
    view.FindText = "TAIL LINE 38";
    ASSERT_TRUE(view.FindLogText());
    EXPECT_EQ(view.Grid.Row(), view.Grid.RowCount() - 2);
    view.Grid.SetSelection(view.Grid.Row(), view.Grid.RowCount() - 1);
    EXPECT_EQ(view.CopyText(),
              std::string(TLogView::CutHead) + "\r\n" + Tail(38, 2) + TLogView::CutTail + "\r\n");

    // The server appends: the timer's reload reads only that.
    dir.Append("big.log", " done\r\n" + Tail(40, 3));
    EXPECT_TRUE(log.RefreshFromFile(path));
    ASSERT_EQ(log.Count(), 47u);
    EXPECT_EQ(log.Item(43).Text(), "half done");
    EXPECT_EQ(log.LineText(46), WithoutLineEnd(Tail(42, 1)));
    EXPECT_FALSE(log.FileChanged());
}
