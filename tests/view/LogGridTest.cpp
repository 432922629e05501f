/*
 * Checks how the grid presents a log's records as rows below a header: the text of each cell, the
 * current row, the block between it and the anchor, and scrolling. A row is given a record's
 * index, and its cell texts are derived from the log when asked for. Tests that need a current row
 * cut the grid to one row, append the records and fix the header last, which puts the current row
 * on row 1.
 */
#include "LogGrid.h"
#include "Cp1251.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Log stands before Grid because members are built in the order they are declared, and Grid is
// built from Log.
struct TGridFixture {
    TGridFixture() : Log("") {
        Log.ParseLine("!27.03.2004 10:00:00 0A1F first message");
        Log.ParseLine("+27.03.2004 10:00:01 0B20 second");
        Log.ParseLine("");
        // The callback holds this fixture's own address, so a fixture must be used where it was
        // built, not copied or moved.
        Grid.OnSelectCell = [this](std::size_t row) { Announced.push_back(row); };
    }
    // Rows 1 to 3 for the three records, the header fixed, the current row on row 1.
    void ShowAllRecords() {
        Grid.SetRowCount(1);
        for (std::uint64_t i = 0; i < 3; ++i)
            Grid.AppendRecordRow(i);
        Grid.SetFixedRows(1);
    }
    TLog Log;
    TLogGrid Grid{Log};
    std::vector<std::size_t> Announced;
};

} // namespace

TEST(LogGrid, Cell_DerivesHeaderPlaceholderAndRecordTexts) {
    TGridFixture f;
    f.Grid.SetRowCount(1);
    f.Grid.AppendRecordRow(2);
    f.Grid.AppendRecordRow(0);
    f.Grid.SetRowCount(4); // one row beyond the records: a placeholder
    // The last cell is the record's index, not its row: row 1 shows record 2 and row 2 shows
    // record 0. The header and the placeholder give 0 as well.
    const std::vector<std::string> expected[] = {
        {" ", Cp1251::FromUtf8("Дата"), Cp1251::FromUtf8("Время"), Cp1251::FromUtf8("Запуск"),
         Cp1251::FromUtf8("Нить"), Cp1251::FromUtf8("Сообщение"), " ", "0"},
        {" ", "", "", "", "    ", "", " ", "2"},
        {"!", "27.03.2004", "10:00:00", "???", "0A1F", "first message", " ", "0"},
        {" ", "", "", "", "    ", "", " ", "0"},
    };
    for (std::size_t row = 0; row < 4; ++row)
        for (int col = 0; col < TLogGrid::CellCount; ++col)
            EXPECT_EQ(f.Grid.Cell(col, row), expected[row][static_cast<std::size_t>(col)])
                << col << "," << row;
}

TEST(LogGrid, Cell_CutToALengthGivesOnlyItsFirstBytes) {
    // A cell on screen asks for no more than it can show of a line of megabytes.
    TLog log("");
    log.ParseLine("!27.03.2004 10:00:00 0A1F " + std::string(std::size_t{4} << 20, 'X'));
    TLogGrid grid(log);
    grid.SetRowCount(1);
    grid.AppendRecordRow(0);
    EXPECT_EQ(grid.Cell(5, 1, 100), std::string(100, 'X'));
    EXPECT_EQ(grid.Cell(5, 1).size(), std::size_t{4} << 20);
    // The limit holds for the other columns and the header too, and a limit of 0 gives an empty
    // text, not the whole cell.
    EXPECT_EQ(grid.Cell(1, 1, 3), "27.");
    EXPECT_EQ(grid.Cell(0, 1, 0), "");
    // The limit counts bytes; in Windows-1251 a Cyrillic letter is one byte, so four bytes are
    // four letters.
    EXPECT_EQ(grid.Cell(5, 0, 4), Cp1251::FromUtf8("Сооб"));
}

TEST(LogGrid, RowCountAndFixedRows_MoveTheCurrentRowSilently) {
    TGridFixture f;
    f.Grid.SetRowCount(1);
    EXPECT_EQ(f.Grid.FixedRows(), 0) << "lowering the rows lowers the fixed rows first";
    EXPECT_EQ(f.Grid.Row(), 0u);
    for (std::uint64_t i = 0; i < 3; ++i)
        f.Grid.AppendRecordRow(i);
    EXPECT_EQ(f.Grid.RowCount(), 4u);
    f.Grid.SetFixedRows(1);
    EXPECT_EQ(f.Grid.Row(), 1u);
    EXPECT_EQ(f.Grid.Anchor(), 1u);
    EXPECT_TRUE(f.Announced.empty());
}

TEST(LogGrid, SelectRow_AnnouncesOnlyRealMovesAndCollapsesTheBlock) {
    TGridFixture f;
    f.ShowAllRecords();
    // The anchor is row 1 and the current row is 3, which is why selecting row 3 next is no move
    // and leaves the block whole.
    f.Grid.SetSelection(1, 3);
    EXPECT_TRUE(f.Announced.empty()) << "setting the block is silent";
    EXPECT_EQ(f.Grid.SelectionTop(), 1u);
    EXPECT_EQ(f.Grid.SelectionBottom(), 3u);
    f.Grid.SelectRow(3);
    EXPECT_TRUE(f.Announced.empty()) << "the current row: nothing happens";
    EXPECT_EQ(f.Grid.SelectionTop(), 1u);
    f.Grid.SelectRow(2);
    EXPECT_EQ(f.Announced, std::vector<std::size_t>{2});
    EXPECT_EQ(f.Grid.SelectionTop(), 2u);
    EXPECT_EQ(f.Grid.SelectionBottom(), 2u);
}

TEST(LogGrid, UserMoveTo_AlwaysAnnouncesAndExtendsFromTheAnchor) {
    TGridFixture f;
    f.ShowAllRecords();
    f.Grid.UserMoveTo(1, false); // a click on the current row is announced too
    f.Grid.UserMoveTo(3, true);  // Shift+click
    f.Grid.UserMoveTo(0, false); // the header cannot be selected
    EXPECT_EQ(f.Announced, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(f.Grid.SelectionTop(), 1u);
    EXPECT_EQ(f.Grid.SelectionBottom(), 3u);
    EXPECT_TRUE(f.Grid.IsSelected(2));
    EXPECT_FALSE(f.Grid.IsSelected(0));
}

TEST(LogGrid, SelectRow_ScrollsTheRowFullyIntoView) {
    TLog log("");
    for (int i = 0; i < 100; ++i)
        log.ParseLine(" 27.03.2004 10:00:00 0001 line");
    TLogGrid grid(log);
    grid.SetRowCount(1);
    for (std::uint64_t i = 0; i < 100; ++i)
        grid.AppendRecordRow(i);
    grid.SetFixedRows(1);
    grid.SetVisibleRows(10);
    // With ten rows visible, row 100 comes into view as the last of them: 100 - 10 + 1 = 91.
    grid.SelectRow(100);
    EXPECT_EQ(grid.TopRow(), 91u);
    // A row above the visible ones becomes the top row, so rows 50 to 59 are shown next.
    grid.SelectRow(50);
    EXPECT_EQ(grid.TopRow(), 50u);
    grid.SelectRow(55);
    EXPECT_EQ(grid.TopRow(), 50u) << "already in view";
    grid.SelectRow(59);
    EXPECT_EQ(grid.TopRow(), 50u) << "the last visible row";
    grid.SelectRow(60);
    EXPECT_EQ(grid.TopRow(), 51u) << "the row just below the visible ones";
    grid.SetTopRow(1000);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
}
