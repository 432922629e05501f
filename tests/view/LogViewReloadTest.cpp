// A reload that reads only what was appended, followed by the rebuild that visits only the new
// records, must leave the view exactly as a whole load and a whole rebuild do.

#include "LiveFile.h"
#include "LogView.h"
#include "RecordingListener.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// One log with its own filter, view and record of calls, so that two sides share nothing but the
// file they read.
struct TSide {
    // The listener is set in the constructor's body because Calls is declared after View and is
    // built by then.
    explicit TSide(const std::string& path) : Log(path) { View.Listener = &Calls; }
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
    TRecordingListener Calls;
};

// Everything the window shows of the view.
std::string Shown(const TLogView& view) {
    const TLogGrid& grid = view.Grid;
    std::string text;
    // Column 7 gives 0 for the header, for the placeholder and for record 0 alike, so rows without
    // a record get a dash: a header and two records read "0-|0|1|".
    for (std::size_t row = 0; row < grid.RowCount(); ++row)
        text += grid.Cell(7, row) + (grid.RecordIndex(row) ? "|" : "-|");
    text += "\nrow " + std::to_string(grid.Row()) + " anchor " + std::to_string(grid.Anchor()) +
            " top " + std::to_string(grid.TopRow()) + " rows " + std::to_string(grid.RowCount()) +
            " fixed " + std::to_string(grid.FixedRows()) + "\nerrors";
    for (std::size_t row : view.ErrorRows)
        text += " " + std::to_string(row);
    text += " picked " + std::to_string(view.ErrorIndex) + " item " +
            std::to_string(view.SelectedItem) + "\n";
    for (const TMenuItemState* item :
         {&view.FilterDateItem, &view.FilterLCItem, &view.FilterThreadItem})
        text += item->Caption + (item->Enabled ? "+" : "-") + (item->Checked ? "v" : "o") + "\n";
    for (const std::string& panel : view.StatusPanels)
        text += panel + "\n";
    return text;
}

// The filter is cleared first so that choices do not add up; choice 0 leaves it empty, and choice
// 5 combines two values.
void SetFilter(TFilter& filter, unsigned choice) {
    filter.Clear();
    switch (choice) {
    case 1:
        filter.SetFilterChars("!");
        break;
    case 2:
        filter.SetFilterText("x");
        break;
    case 3:
        filter.SetFilterLC("ABC");
        break;
    case 4:
        filter.SetFilterLC("???");
        break;
    case 5:
        filter.SetFilterThread("0A1F");
        filter.SetFilterDate("27.03.2004");
        break;
    default:
        break;
    }
}

} // namespace

TEST(LogViewReload, RandomChangesAndFiltersShowWhatAWholeRebuildShows) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // The generator's sequence is fixed for a given seed, so the seed and step printed by a
        // failure are enough to replay it.
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) { return random() % n; };
        TTempDir dir;
        TLiveFile file(dir, "v.log");
        TSide incremental(file.Path), whole(file.Path);
        for (auto* side : {&incremental, &whole}) {
            side->View.Grid.SetVisibleRows(5);
            side->View.ShowLog();
        }
        for (int step = 0; step < 80; ++step) {
            // Ten steps in twelve change the file, and the other two change the filter and may
            // move the row.
            if (below(12) < 10) {
                file.RandomChange(random);
            } else {
                // The user changes the filter or moves; both sides alike.
                const unsigned choice = below(6);
                for (auto* side : {&incremental, &whole}) {
                    SetFilter(side->Filter, choice);
                    side->View.ShowLog();
                }
                // The header and at least two data rows are needed for a choice of row. With three
                // rows the draw gives 1 or 2, never the header, and it is made once so that both
                // sides move to the same row.
                if (incremental.View.Grid.RowCount() > 2) {
                    const std::size_t row = 1 + below(incremental.View.Grid.RowCount() - 1);
                    incremental.View.Grid.UserMoveTo(row, false);
                    whole.View.Grid.UserMoveTo(row, false);
                }
            }
            // The two sides differ here alone: one refreshes the log it already holds, the other
            // loads the whole file again.
            incremental.Log.RefreshFromFile(file.Path);
            whole.Log.LoadFromFile(file.Path);
            for (auto* side : {&incremental, &whole}) {
                // No record has the index -1, so neither rebuild has a selected record to keep.
                side->View.SelectedItem = -1;
                // Earlier calls are dropped so that the comparison below covers this rebuild
                // alone.
                side->Calls.Calls.clear();
                side->View.ShowLog();
            }
            ASSERT_EQ(Shown(incremental.View), Shown(whole.View))
                << "seed " << seed << " step " << step;
            ASSERT_EQ(incremental.Calls.Calls, whole.Calls.Calls) << "seed " << seed;
        }
    }
}

TEST(LogViewReload, RebuildAfterAppendingKeepsTheSelectedRecord) {
    // A rebuild that keeps its record (not after a reload, which selects the last row) finds the
    // record's row among the rows already built.
    TTempDir dir;
    TLiveFile file(dir, "k.log");
    for (int i = 0; i < 10; ++i)
        file.Append("!27.03.2004 10:00:00 0A1F line " + std::to_string(i) + "\r\n");
    TSide side(file.Path);
    side.View.ShowLog();
    // Without a filter, record i is on row i + 1, so row 4 is record 3. SelectedItem is not reset
    // before the second rebuild, which therefore has a record to keep.
    side.View.Grid.SelectRow(4);
    EXPECT_EQ(side.View.SelectedItem, 3);
    file.Append("!27.03.2004 10:00:00 0A1F line 10\r\n");
    EXPECT_TRUE(side.Log.RefreshFromFile(file.Path));
    side.View.ShowLog();
    EXPECT_EQ(side.View.Grid.Row(), 4u);
    // Eleven records and the header. The lines are all errors, so the error rows must hold the ten
    // from the first build and the one appended.
    EXPECT_EQ(side.View.Grid.RowCount(), 12u);
    EXPECT_EQ(side.View.ErrorRows.size(), 11u);
}
