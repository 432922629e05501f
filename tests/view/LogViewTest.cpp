/*
 * Checks the view that turns a log and a filter into what the window shows: grid rows, the error
 * list, menu items, filter marks, status panels, and the texts found or copied. Most tests parse
 * lines into a log in memory, set the filter, call ShowLog and read the view's public state.
 * Setting a value on the filter itself does not rebuild the rows; ShowLog does, and so do the
 * view's own filter commands. The listener keeps the view's notifications as a string of letters,
 * which shows their order and number.
 */
#include "LogView.h"
#include "Clock.h"
#include "Cp1251.h"
#include "CpText.h"
#include "RecordingListener.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// A log of `count` records; the kinds cycle through the string `kinds`, and record i carries the
// message "message i" on thread "T" + i % 10.
struct TViewFixture {
    // The kinds must not be empty, since the index is taken modulo their number. With the default
    // seven, "+" falls on records 1, 8 and 15 and "@" on 5, 12 and 19, which the tests below count
    // on.
    explicit TViewFixture(std::size_t count = 20, std::string kinds = " +-><@~") : Log("") {
        for (std::size_t i = 0; i < count; ++i) {
            std::ostringstream line;
            line << kinds[i % kinds.size()] << "27.03.2004 10:00:" << (i < 10 ? "0" : "") << i % 60
                 << " T00" << i % 10 << " message " << i;
            Log.ParseLine(line.str());
        }
        // No file is read; the name is set by hand for the status panel, which shows its last
        // part.
        Log.FileName = "/var/log/lumivarex/Saturday.log";
        View.Listener = &Listener;
    }
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
    TRecordingListener Listener;
};

// Fixes today's date for as long as the object lives. The destructor gives the clock back even
// when a failed ASSERT leaves the test early, so later tests are not affected.
struct TFixedDay {
    TFixedDay() { SetTodayForTesting(TDate{2004, 3, 27, 6}); }
    ~TFixedDay() { SetTodayForTesting(std::nullopt); }
};

// Splits a text at each CR LF and leaves the line ends out. A last line without its CR LF is not
// returned and fails the check after the loop; an empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

} // namespace

TEST(LogView, ShowLog_EmptyViewShowsTheSelectedPlaceholder) {
    TViewFixture f(0);
    f.View.ShowLog();
    // The header and one placeholder row. SelectedItem is 0 here although there is no record 0, so
    // 0 alone does not prove that a record is selected.
    EXPECT_EQ(f.View.Grid.RowCount(), 2u);
    EXPECT_EQ(f.View.Grid.Row(), 1u);
    EXPECT_EQ(f.View.Grid.Cell(4, 1), "    ");
    EXPECT_EQ(f.View.SelectedItem, 0);
    EXPECT_TRUE(f.View.ErrorRows.empty());
    EXPECT_EQ(f.View.ErrorIndex, -1);
    EXPECT_FALSE(f.View.FilterDateItem.Enabled);
    EXPECT_FALSE(f.View.FilterLCItem.Enabled);
    EXPECT_FALSE(f.View.FilterThreadItem.Enabled);
    EXPECT_EQ(f.View.FilterDateItem.Caption, Cp("Фильтр по &дате: "));
    EXPECT_EQ(f.View.FilterThreadItem.Caption, Cp("Фильтр по &нити:      ()"));
    EXPECT_EQ(f.Listener.Calls, "LsRU") << "one lock, one announcement, one rebuild, one unlock";
}

TEST(LogView, ShowLog_OneRecordIsRowOneAndAnnounced) {
    TViewFixture f(1, "+");
    f.View.ShowLog();
    EXPECT_EQ(f.View.Grid.RowCount(), 2u);
    EXPECT_EQ(f.View.Grid.Row(), 1u);
    EXPECT_EQ(f.View.FilterDateItem.Caption, Cp("Фильтр по &дате: 27.03.2004"));
    EXPECT_EQ(f.View.FilterThreadItem.Caption, Cp("Фильтр по &нити: T000 ("
                                                  "???"
                                                  ")"));
    EXPECT_TRUE(f.View.FilterThreadItem.Enabled);
    EXPECT_EQ(f.Listener.Calls, "LsRU");
}

TEST(LogView, ShowLog_KeepsTheSelectedRecordOrFallsBackToTheLastRow) {
    TViewFixture f(20);
    f.View.Grid.SetVisibleRows(3);
    f.View.ShowLog();
    EXPECT_EQ(f.View.Grid.Row(), 20u) << "first build: the last row";
    EXPECT_EQ(f.View.SelectedItem, 19);
    f.View.Grid.SelectRow(6); // record 5, kind "@"
    // Records 1, 5, 8, 12, 15 and 19 pass, so record 5 moves from row 6 to row 2.
    f.Filter.SetFilterChars("@+");
    f.View.ShowLog();
    EXPECT_EQ(f.View.Grid.RecordIndex(f.View.Grid.Row()), 5u) << "same record, another row";
    EXPECT_EQ(f.View.Grid.Row(), 2u);
    // Three rows are visible and row 6 was in view before the rebuild, so the grid has to scroll
    // back up to show row 2.
    EXPECT_LE(f.View.Grid.TopRow(), 2u);
    EXPECT_EQ(f.View.SelectedItem, 5);
    // Records 1, 8 and 15 pass. Record 5 has no row any more, and the last row is record 15.
    f.Filter.SetFilterChars("+");
    f.View.ShowLog();
    EXPECT_EQ(f.View.Grid.Row(), f.View.Grid.RowCount() - 1) << "filtered out: the last row";
    EXPECT_EQ(f.View.SelectedItem, 15);
}

TEST(LogView, ShowLog_ErrorRowsHoldGridRowsNotRecordIndexes) {
    TViewFixture f(13, " ");
    // The fixture's own records are dropped, and the lines below take their place.
    f.Log.Clear();
    for (int i = 0; i < 13; ++i)
        f.Log.ParseLine((i == 12  ? "!"
                         : i == 7 ? "!"
                                  : " ") +
                        std::string("27.03.2004 10:00:00 T00") + std::to_string(i % 10) +
                        (i == 0 || i == 5 || i == 12 ? " keep" : " drop"));
    // Records 0, 5 and 12 pass and become rows 1, 2 and 3. Of the two errors, 7 and 12, the second
    // alone has a row, and that row is 3.
    f.Filter.SetFilterText("keep");
    f.View.ShowLog();
    ASSERT_EQ(f.View.Grid.RowCount(), 4u);
    EXPECT_EQ(f.View.Grid.Cell(7, 3), "12");
    ASSERT_EQ(f.View.ErrorRows, std::vector<std::size_t>{3}) << "record 7 is filtered out";
    EXPECT_EQ(std::to_string(f.View.ErrorRows[0]), "3");
    // ErrorEntry takes a place in the error list, which leads to a grid row and from there to the
    // record: entry 0, row 3, record 12.
    EXPECT_EQ(f.View.ErrorEntry(0), f.Log.LineText(12));
    EXPECT_EQ(f.View.ErrorIndex, 0) << "the last error is shown in the list";
    EXPECT_EQ(f.View.Grid.Row(), 3u) << "it is the last row anyway";
}

TEST(LogView, SelectCell_EachFilterByItemFollowsItsOwnCell) {
    // A short launch line empties the launch tag of what follows; a line of one character has
    // a tag but no date or thread.
    TViewFixture f(0);
    f.Log.ParseLine(".27.03.2004 10:00:00 0001 x");
    f.Log.ParseLine("+27.03.2004 10:00:01 0002 no launch tag");
    f.Log.ParseLine(".27.03.2004 10:00:02 0001 001ABC start");
    f.Log.ParseLine("!");
    f.View.ShowLog();
    const struct {
        std::size_t row;
        bool date, launch, thread;
    } cases[] = {{2, true, false, true}, {4, false, true, false}};
    // Row 2 follows the short launch line: it has a date and a thread but no launch tag. Row 4 is
    // the single character after a full launch line: it has the tag alone.
    for (const auto& c : cases) {
        f.View.Grid.SelectRow(c.row);
        EXPECT_EQ(f.View.FilterDateItem.Enabled, c.date) << c.row;
        EXPECT_EQ(f.View.FilterLCItem.Enabled, c.launch) << c.row;
        EXPECT_EQ(f.View.FilterThreadItem.Enabled, c.thread) << c.row;
    }
}

TEST(LogView, ErrorEntry_CutsALongMessage) {
    TViewFixture f(0);
    f.Log.ParseLine("!27.03.2004 10:00:00 0A1F " + std::string(std::size_t{3} << 20, 'X'));
    f.View.ShowLog();
    // The limit counts the bytes of the message, not of the entry: the fixed columns stay whole
    // and five bytes follow them. Without a limit the entry is the full line.
    EXPECT_EQ(f.View.ErrorEntry(0, 5), "!27.03.2004 10:00:00 0A1F XXXXX");
    EXPECT_EQ(f.View.ErrorEntry(0), f.Log.LineText(0));
}

TEST(LogView, ShowLog_ErrorListShowsLastErrorWithoutMovingTheGrid) {
    // Every third record is an error: 0, 3, 6 and so on to 18, seven in all. The last of them is
    // on row 19, so the current row 20 shows that the list did not move the grid.
    TViewFixture f(20, "!  ");
    f.View.ShowLog();
    EXPECT_EQ(f.View.ErrorRows.size(), 7u);
    EXPECT_EQ(f.View.ErrorIndex, 6);
    EXPECT_EQ(f.View.Grid.Row(), 20u);
    // Entry 2 is record 6, on row 7. Setting the index moves nothing by itself; GoToError does.
    f.View.ErrorIndex = 2;
    f.View.GoToError();
    EXPECT_EQ(f.View.Grid.Row(), 7u);
    const std::string calls = f.Listener.Calls;
    f.View.GoToError();
    EXPECT_EQ(f.Listener.Calls, calls) << "picking the current row changes nothing";
}

TEST(LogView, ShowLog_FillsTheStatusPanels) {
    // The last panel shows today's date, so the day must be fixed before the rebuild that writes
    // it.
    const TFixedDay day;
    TViewFixture f(3);
    f.View.AutoRefresh = true;
    f.Filter.SetFilterDate("27.03.2004");
    f.View.ShowLog();
    EXPECT_EQ(f.View.StatusPanels[0], "+");
    EXPECT_EQ(f.View.StatusPanels[1], Cp("Текущий журнал: Saturday.log"));
    EXPECT_EQ(f.View.StatusPanels[2], Cp("Фильтр:  27.03.2004"));
    EXPECT_EQ(f.View.StatusPanels[3], Cp("Сегодня: 27.03.2004"));
    f.View.AutoRefresh = false;
    f.View.ShowLog();
    EXPECT_EQ(f.View.StatusPanels[0], "");
}

// Filter12 and Filter34 need both of their kinds: "+-" sets the first, "+" alone does not. Filter
// is set by kinds or text but not by a date, launch or thread, which check their own menu items.
// Filter0Enabled is set as soon as any of the five values is.
TEST(LogView, MenuFilterCheck_MirrorsTheFilterValues) {
    const struct {
        std::string chars, text, date, lc, thread;
        bool filter, f12, f34, f5, f6, date_, lc_, thread_, filter0;
    } cases[] = {
        {"", "", "", "", "", false, false, false, false, false, false, false, false, false},
        {"+-", "", "", "", "", true, true, false, false, false, false, false, false, true},
        {"+", "", "", "", "", true, false, false, false, false, false, false, false, true},
        {"<>@!", "", "", "", "", true, false, true, true, true, false, false, false, true},
        {"~ ", "", "", "", "", true, false, false, false, false, false, false, false, true},
        {"", "x", "", "", "", true, false, false, false, false, false, false, false, true},
        {"", "", "d", "", "", false, false, false, false, false, true, false, false, true},
        {"", "", "", "A", "T", false, false, false, false, false, false, true, true, true},
    };
    for (const auto& c : cases) {
        TViewFixture f(1);
        f.Filter.SetFilterChars(c.chars);
        f.Filter.SetFilterText(c.text);
        f.Filter.SetFilterDate(c.date);
        f.Filter.SetFilterLC(c.lc);
        f.Filter.SetFilterThread(c.thread);
        // Called without ShowLog: the marks come from the filter's values and need no rebuilt
        // rows.
        f.View.UpdateFilterMarks();
        const TFilterMarks& m = f.View.Marks;
        EXPECT_EQ((std::vector<bool>{m.Filter, m.Filter12, m.Filter34, m.Filter5, m.Filter6,
                                     f.View.FilterDateItem.Checked, f.View.FilterLCItem.Checked,
                                     f.View.FilterThreadItem.Checked, m.Filter0Enabled}),
                  (std::vector<bool>{c.filter, c.f12, c.f34, c.f5, c.f6, c.date_, c.lc_, c.thread_,
                                     c.filter0}))
            << "chars '" << c.chars << "'";
    }
}

TEST(LogView, ResizeColWidth_GivesTheMessageColumnTheRest) {
    TViewFixture f(1);
    f.View.Grid.ClientWidth = 590;
    f.View.ResizeColWidth();
    // The message column is 408 wide in a client width of 590 and 818 in one of 1000, so it takes
    // the whole 410 that was added.
    EXPECT_EQ(f.View.Grid.ColWidths[5], 590 - 182);
    f.View.Grid.ClientWidth = 1000;
    f.View.ResizeColWidth();
    EXPECT_EQ(f.View.Grid.ColWidths[5], 1000 - 182);
    EXPECT_EQ(f.View.Grid.ColWidths[0], 14);
}

// The search begins on the row below the current one and ignores case. A text that is not found
// leaves the current row where it was.
TEST(LogView, FindLogText_SearchesDownwardWithoutWrapping) {
    TViewFixture f(0);
    f.Log.ParseLine("!27.03.2004 10:00:00 0A1F " + Cp("ОШИБКА доставки"));
    f.Log.ParseLine(" 27.03.2004 10:00:01 0B20 plain");
    f.Log.ParseLine(" 27.03.2004 10:00:02 0B20 " + Cp("ошибка снова"));
    f.Log.ParseLine(" 28.03.2004 10:00:03 0C30 last");
    f.View.ShowLog();
    const struct {
        std::size_t from;
        std::string text;
        std::size_t expected; // the current row afterwards
    } cases[] = {
        {0, Cp("ошибка"), 1}, {1, Cp("ОШИБКА"), 3}, {3, Cp("ошибка"), 3}, // no wrap
        {0, "28.03", 4},      {0, "0b20", 2},       {0, "???", 1},        // date, thread, launch
        {0, "!", 0},          {0, "", 0},                                 // kind cell, empty text
        {4, "last", 4},
    };
    for (const auto& c : cases) {
        // SetSelection can put the current row on the header, which a user's move cannot, so a
        // search from row 0 covers the first record as well.
        f.View.Grid.SetSelection(c.from, c.from);
        f.View.FindText = c.text;
        f.View.FindLogText();
        EXPECT_EQ(f.View.Grid.Row(), c.expected) << "'" << c.text << "' from " << c.from;
    }
}

TEST(LogView, FindLogText_NeverSearchesTheIndexCell) {
    TViewFixture f(0);
    // The indexes run from 0 to 14, so the searched "14" stands in the index cell of row 15 and
    // nowhere else in the rows.
    for (int i = 0; i < 15; ++i)
        f.Log.ParseLine("+abc");
    f.View.ShowLog();
    f.View.Grid.SetSelection(1, 1);
    f.View.FindText = "14";
    EXPECT_FALSE(f.View.FindLogText());
    EXPECT_EQ(f.View.Grid.Row(), 1u);
}

TEST(LogView, CopyText_PutsTheSelectedRecordsBetweenCutMarkers) {
    TViewFixture f(12);
    f.View.ShowLog();
    EXPECT_EQ(std::string(TLogView::CutHead).size(), 78u);
    EXPECT_EQ(std::string(TLogView::CutTail).size(), 78u);
    // The anchor is below the current row, yet the lines must come out in the log's order. Rows 4
    // to 9 are records 3 to 8: six lines and two markers.
    f.View.Grid.SetSelection(9, 4); // dragged upward from row 9 to row 4
    const auto lines = Lines(f.View.CopyText());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front(), TLogView::CutHead);
    EXPECT_EQ(lines.back(), TLogView::CutTail);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i + 1], f.Log.LineText(3 + i));

    f.View.Grid.SetSelection(2, 4);
    EXPECT_EQ(Lines(f.View.CopyText()).size(), 5u) << "three rows, five lines";
}

TEST(LogView, CopyText_OfThePlaceholderHoldsOnlyTheMarkers) {
    TViewFixture f(3, "+");
    // No record is of this kind, so the selected row is the placeholder, which must not add even
    // an empty line to the copy.
    f.Filter.SetFilterChars("!");
    f.View.ShowLog();
    EXPECT_EQ(f.View.CopyText(),
              std::string(TLogView::CutHead) + "\r\n" + TLogView::CutTail + "\r\n");
}

TEST(LogView, SelectAll_SelectsEveryDataRowSilently) {
    TViewFixture f(1);
    f.View.ShowLog();
    const std::string calls = f.Listener.Calls;
    f.View.SelectAll();
    EXPECT_EQ(f.Listener.Calls, calls);
    EXPECT_EQ(Lines(f.View.CopyText()).size(), 3u);
    TViewFixture g(10);
    g.View.ShowLog();
    g.View.Grid.SelectRow(3);
    g.View.SelectAll();
    EXPECT_EQ(g.View.Grid.SelectionTop(), 1u);
    EXPECT_EQ(g.View.Grid.Row(), 10u);
    // Row 10 is current now, while SelectedItem still names the record of row 3, the last row
    // announced. Code that runs after SelectAll cannot take the two as one.
    EXPECT_EQ(g.View.SelectedItem, 2) << "select all announces nothing";
}

TEST(LogView, FilterCommands_ChangeValuesAndRebuildOnce) {
    TViewFixture f(20);
    f.View.ShowLog();
    f.Filter.SetFilterChars("+");
    // The rebuild above is forgotten here, so the calls counted below come from SetKinds alone.
    f.Listener.Calls.clear();
    f.View.SetKinds("+-", true);
    // Switching kinds on appends them without looking for those already there, hence the double
    // "+". Switching them off must therefore remove each occurrence, as the next two checks show.
    EXPECT_EQ(f.Filter.FilterChars(), "++-");
    EXPECT_TRUE(f.View.Marks.Filter12);
    EXPECT_EQ(f.Listener.Calls.find('R'), f.Listener.Calls.rfind('R')) << "one rebuild";
    f.View.SetKinds("+-", false);
    EXPECT_EQ(f.Filter.FilterChars(), "");

    f.Filter.SetFilterChars("@!@");
    f.View.SetKinds("@", false);
    EXPECT_EQ(f.Filter.FilterChars(), "!");
    // The fixture has no "!" records, so the grid holds just the placeholder at this point.
    // Clearing the filter brings back the twenty rows that the selection below needs.
    f.View.ClearFilter();

    f.View.Grid.SelectRow(4); // record 3, thread T003
    // The value comes from the selected record. Switching the thread filter on sets the launch
    // filter too, but switching it off clears the thread alone.
    f.View.ToggleThreadFilter(true);
    EXPECT_EQ(f.Filter.FilterThread(), "T003");
    EXPECT_EQ(f.Filter.FilterLC(), "???");
    EXPECT_TRUE(f.View.FilterThreadItem.Checked);
    EXPECT_TRUE(f.View.FilterLCItem.Checked);
    f.View.ToggleThreadFilter(false);
    EXPECT_EQ(f.Filter.FilterThread(), "");
    EXPECT_EQ(f.Filter.FilterLC(), "???") << "the launch filter stays";

    f.View.ToggleDateFilter(true);
    EXPECT_EQ(f.Filter.FilterDate(), "27.03.2004");
    f.Filter.SetFilterChars("*"); // nothing passes
    f.View.ShowLog();
    // With no record selected there is no date to offer, so the item is disabled, but its check
    // mark still follows the filter. Marks.Filter0Enabled stays set, as there are still values to
    // clear.
    EXPECT_FALSE(f.View.FilterDateItem.Enabled) << "disabled while checked";
    EXPECT_TRUE(f.View.FilterDateItem.Checked);
    EXPECT_TRUE(f.View.Marks.Filter0Enabled);

    f.View.ClearFilter();
    f.Listener.Calls.clear();
    f.View.ClearFilter();
    EXPECT_NE(f.Listener.Calls.find('R'), std::string::npos) << "rebuilds with nothing to clear";
    EXPECT_EQ(f.Filter.FilterDescription(), Cp("выкл."));
}

TEST(LogView, CopySize_IsTheLengthOfTheCopyForLinesOfEveryShape) {
    // The clipboard's text is sized before it is filled, without reading the messages: lines
    // that end inside their fixed columns, empty lines and long messages must all add up.
    TViewFixture f(0);
    // The shapes are a full line, an empty one, a kind alone, a line cut inside the time, one that
    // ends after the thread, and a message of 3 MiB.
    for (const std::string& line :
         {std::string("!27.03.2004 10:00:00 0A1F message"), std::string(""), std::string("+"),
          std::string(" 27.03.2004 10:0"), std::string("@27.03.2004 10:00:00 0A1F"),
          std::string("~27.03.2004 10:00:00 0A1F ") + std::string(3 << 20, 'y')})
        f.Log.ParseLine(line);
    f.View.ShowLog();
    for (std::size_t top = 1; top < f.View.Grid.RowCount(); ++top) {
        // Each pass leaves one more line out at the top, down to the long line alone, so the first
        // pass that agrees points to the line whose size was wrong.
        f.View.Grid.SetSelection(top, f.View.Grid.RowCount() - 1);
        EXPECT_EQ(f.View.CopySize(), f.View.CopyText().size()) << "from row " << top;
    }
}
