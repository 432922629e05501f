// The view with patterns: a rebuild or a search stopped on request leaves everything as it was,
// find matches each cell on its own, lines the engine gives up on are counted, and the parts of
// cells that matched are told for highlighting.

#include "Cp1251.h"
#include "CpText.h"
#include "LiveFile.h"
#include "LogView.h"
#include "RecordingListener.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// `count` records; every third an error, kinds otherwise cycling, messages "message i" with a
// word after them that patterns can tell apart.
struct TPatternView {
    explicit TPatternView(std::size_t count) : Log("") {
        const char* words[] = {"alpha", "beta", "gamma", "delta"};
        for (std::size_t i = 0; i < count; ++i) {
            std::ostringstream line;
            line << (i % 3 == 0 ? '!' : "+-@"[i % 3])
                 << "27.03.2004 10:00:" << (i % 60 < 10 ? "0" : "") << i % 60 << " T"
                 << (100 + i % 10) << " message " << i << ' ' << words[i % 4];
            Log.ParseLine(line.str());
        }
        Log.FileName = "/var/log/lumivarex/Saturday.log";
        View.Listener = &Listener;
        View.OnProgress = [this](std::size_t, std::size_t) { ++ProgressCalls; };
        View.CancelRequested = [this] { return CancelAt != 0 && ProgressCalls >= CancelAt; };
    }

    // What a cancelled command must leave as it was.
    struct TState {
        std::vector<std::string> Records; // every row's record index
        std::size_t Row, Anchor, Top;
        int Fixed;
        std::vector<std::size_t> ErrorRows;
        int ErrorIndex;
        std::int64_t SelectedItem, SelectedRow;
        std::string DateCaption, ThreadCaption, Panel2;
        bool FilterMark, DateMark;
        std::string Chars, Text;
        bool Regex;
        friend bool operator==(const TState&, const TState&) = default;
    };
    TState State() const {
        TState s;
        for (std::size_t row = 0; row < View.Grid.RowCount(); ++row)
            s.Records.push_back(View.Grid.Cell(7, row));
        s.Row = View.Grid.Row();
        s.Anchor = View.Grid.Anchor();
        s.Top = View.Grid.TopRow();
        s.Fixed = View.Grid.FixedRows();
        s.ErrorRows.assign(View.ErrorRows.begin(), View.ErrorRows.end());
        s.ErrorIndex = View.ErrorIndex;
        s.SelectedItem = View.SelectedItem;
        s.SelectedRow = View.SelectedRow;
        s.DateCaption = View.FilterDateItem.Caption;
        s.ThreadCaption = View.FilterThreadItem.Caption;
        s.Panel2 = View.StatusPanels[2];
        s.FilterMark = View.Marks.Filter;
        s.DateMark = View.FilterDateItem.Checked;
        s.Chars = Filter.FilterChars();
        s.Text = Filter.FilterText();
        s.Regex = Filter.FilterTextRegex();
        return s;
    }

    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
    TRecordingListener Listener;
    int ProgressCalls = 0;
    int CancelAt = 0; // the progress call at which the user cancels; 0: never
};

} // namespace

TEST(PatternView, CancelledRebuild_LeavesTheViewAsItWas) {
    // A rebuild of every record (the filter changed) and one of only the records a reload
    // appended, each stopped on the second progress call.
    const struct {
        const char* how;
        bool appended;
    } cases[] = {{"filter changed", false}, {"records appended", true}};
    for (const auto& c : cases) {
        TPatternView f(400);
        f.View.Grid.SetVisibleRows(10);
        f.Filter.SetFilterTextRegex(true);
        f.Filter.SetFilterText("alpha|beta");
        f.Filter.SetFilterDate("27.03.2004");
        f.View.ShowLog();
        f.View.Grid.SelectRow(40);
        f.View.Grid.SetTopRow(35);
        f.View.ErrorIndex = 3;
        const auto before = f.State();
        ASSERT_EQ(before.Records.size(), 201u);
        if (c.appended) {
            for (int i = 0; i < 300; ++i)
                f.Log.ParseLine("!27.03.2004 11:00:00 T200 appended alpha");
        } else {
            f.Filter.SetFilterChars("!");
            f.Filter.SetFilterText("gamma|delta");
        }
        f.Listener.Calls.clear();
        f.ProgressCalls = 0;
        f.CancelAt = 2;
        f.View.ShowLog();
        EXPECT_TRUE(f.View.Cancelled) << c.how;
        EXPECT_EQ(f.State(), before) << c.how;
        EXPECT_EQ(f.Listener.Calls, "LU") << c.how << ": no rebuild is announced";

        // Done again without cancelling, the rows are those a fresh view builds.
        f.CancelAt = 0;
        if (!c.appended) {
            f.Filter.SetFilterChars("!");
            f.Filter.SetFilterText("gamma|delta");
        }
        f.View.ShowLog();
        EXPECT_FALSE(f.View.Cancelled);
        TLogView fresh(f.Log, f.Filter);
        fresh.ShowLog();
        ASSERT_EQ(f.View.Grid.RowCount(), fresh.Grid.RowCount()) << c.how;
        for (std::size_t row = 1; row < fresh.Grid.RowCount(); ++row)
            ASSERT_EQ(f.View.Grid.Cell(7, row), fresh.Grid.Cell(7, row)) << c.how;
        EXPECT_EQ(std::vector<std::size_t>(f.View.ErrorRows.begin(), f.View.ErrorRows.end()),
                  std::vector<std::size_t>(fresh.ErrorRows.begin(), fresh.ErrorRows.end()))
            << c.how;
    }
}

TEST(PatternView, Find_MatchesEachCellOnItsOwn) {
    TPatternView f(0);
    f.Log.ParseLine(".27.03.2004 10:00:00 0001 001KDR Lumivarex started");
    f.Log.ParseLine("+27.03.2004 10:00:01 0A1C connected from 10.0.0.1");
    f.Log.ParseLine("!27.03.2004 10:00:02 0B10 " + Cp("Ошибка доставки"));
    f.Log.ParseLine("@28.03.2004 11:22:33 0B10 letter");
    f.View.ShowLog();
    const struct {
        const char* pattern;
        std::size_t row; // 0: not found
        int col;         // the cell whose part is marked
    } cases[] = {
        {"^0A1C$", 2, 4},                    // the thread cell, whole
        {"^KDR$", 2, 3},                     // the launch tag, from the launch line on
        {"\\d+\\.\\d+\\.\\d+\\.\\d+", 2, 5}, // the message; the date has only three parts
        {"^ошибка", 3, 5},
        {"^28\\.", 4, 1},
        {"^11:22", 4, 2},
        {"0B10 letter", 0, 0}, // across the thread and the message: no cell holds it
        {"33 0B10", 0, 0},
        {"^\\+", 0, 0}, // the kind cell is never searched
    };
    for (const auto& c : cases) {
        f.View.Grid.SelectRow(1);
        f.View.FindText = Cp(c.pattern);
        f.View.FindRegex = true;
        EXPECT_EQ(f.View.FindLogText(), c.row != 0) << c.pattern;
        EXPECT_EQ(f.View.Grid.Row(), c.row == 0 ? 1 : c.row) << c.pattern;
        if (c.row == 0)
            continue;
        for (int col = 1; col < TLogGrid::ColCount; ++col)
            EXPECT_EQ(f.View.Highlights(col, c.row, 100).size(), col == c.col ? 1u : 0u)
                << c.pattern << " column " << col;
    }
}

TEST(PatternView, Find_ALaunchTagHoldsForEachOfItsRowsButAnEmptyLine) {
    // The tag's answer is kept from row to row while the launch lasts: a later launch, and an
    // empty line (which has no tag, so that only a pattern of the empty text finds it), must be
    // asked again.
    TPatternView f(0);
    f.Log.ParseLine(".27.03.2004 10:00:00 0001 001KDR Lumivarex started");
    f.Log.ParseLine("+27.03.2004 10:00:01 0A1C connected");
    f.Log.ParseLine("");
    f.Log.ParseLine(".27.03.2004 10:00:03 0001 001XYZ Lumivarex started");
    f.Log.ParseLine("+27.03.2004 10:00:04 0A1C connected");
    f.View.ShowLog();
    const struct {
        const char* pattern;
        std::size_t from; // the current row: the search begins on the row after it
        std::size_t row;  // 0: not found
    } cases[] = {
        {"^KDR$", 1, 2}, {"^KDR$", 2, 0}, {"^XYZ$", 1, 4},
        {"^XYZ$", 4, 5}, {"^$", 1, 3},    {"^$", 3, 0},
    };
    for (const auto& c : cases) {
        f.View.Grid.SelectRow(c.from);
        f.View.FindText = c.pattern;
        f.View.FindRegex = true;
        EXPECT_EQ(f.View.FindLogText(), c.row != 0) << c.pattern << " from " << c.from;
        EXPECT_EQ(f.View.Grid.Row(), c.row == 0 ? c.from : c.row)
            << c.pattern << " from " << c.from;
    }
}

TEST(PatternView, CancelledFind_SelectsNothing) {
    TPatternView f(1000);
    f.View.ShowLog();
    f.View.Grid.SelectRow(1);
    f.View.FindText = "message 999 delta";
    f.View.FindRegex = true;
    f.CancelAt = 3;
    EXPECT_FALSE(f.View.FindLogText());
    EXPECT_TRUE(f.View.Cancelled);
    EXPECT_EQ(f.View.Grid.Row(), 1u);
    f.CancelAt = 0;
    EXPECT_TRUE(f.View.FindLogText());
    EXPECT_EQ(f.View.Grid.Row(), 1000u);
}

TEST(PatternView, CancelWithinOneSlowLine_StopsTheRebuildOrFind) {
    // The last line costs the engine its whole limit, and no turn between records comes after
    // it: a cancel asked for while its match runs must stop the command there, as if it had not
    // run. A line longer than the cursor's window is matched in pieces, each giving a turn.
    for (const std::size_t length : {std::size_t{3000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(length);
        TPatternView f(6);
        f.Log.ParseLine("!27.03.2004 10:00:00 0001 " + std::string(length, 'a') + "!");
        f.View.ShowLog();
        f.View.Grid.SelectRow(1);
        const auto before = f.State();
        int turns = 0;
        f.View.OnLongMatch = [&] { ++turns; };
        f.View.CancelRequested = [&] { return turns > 0; };

        f.Filter.SetFilterTextRegex(true);
        f.Filter.SetFilterText("^(a+)+$|message 2");
        f.View.ShowLog();
        EXPECT_TRUE(f.View.Cancelled) << "the rebuild";
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.View.UndecidedLines, 0u);
        EXPECT_EQ(turns, 1);

        turns = 0;
        f.View.FindText = "^(a+)+$";
        f.View.FindRegex = true;
        EXPECT_FALSE(f.View.FindLogText());
        EXPECT_TRUE(f.View.Cancelled) << "find";
        EXPECT_EQ(f.View.Grid.Row(), 1u);
        EXPECT_EQ(turns, 1);

        // Not cancelled, the same commands decide the line as the engine's limit says.
        f.View.CancelRequested = nullptr;
        EXPECT_FALSE(f.View.FindLogText());
        EXPECT_EQ(f.View.UndecidedLines, 1u);
        f.Filter.SetFilterTextRegex(true);
        f.Filter.SetFilterText("^(a+)+$|message 2");
        f.View.ShowLog();
        EXPECT_FALSE(f.View.Cancelled);
        EXPECT_EQ(f.View.UndecidedLines, 1u);
        ASSERT_EQ(f.View.Grid.RowCount(), 2u);
        EXPECT_EQ(f.View.Grid.Cell(7, 1), "2");
    }
}

TEST(PatternView, LinesTheEngineGivesUpOn_AreCountedAndDoNotPass) {
    // Catastrophic backtracking on two lines; the third matches at once, the fourth fails fast.
    TPatternView f(0);
    const std::string as(3000, 'a');
    f.Log.ParseLine(" 27.03.2004 10:00:00 0001 " + as + "!");
    f.Log.ParseLine(" 27.03.2004 10:00:00 0001 " + as + "?");
    f.Log.ParseLine(" 27.03.2004 10:00:00 0001 " + as);
    f.Log.ParseLine(" 27.03.2004 10:00:00 0001 b");
    f.Filter.SetFilterTextRegex(true);
    f.Filter.SetFilterText("(a+)+$");
    f.View.ShowLog();
    EXPECT_EQ(f.View.UndecidedLines, 2u);
    ASSERT_EQ(f.View.Grid.RowCount(), 2u);
    EXPECT_EQ(f.View.Grid.Cell(7, 1), "2");
    EXPECT_EQ(f.ProgressCalls, 2) << "the window gets its turn after each line given up on";
    f.View.ShowLog();
    EXPECT_EQ(f.View.UndecidedLines, 0u) << "nothing visited: nothing undecided";

    f.Filter.Clear();
    f.View.ShowLog();
    f.View.Grid.SelectRow(1);
    f.View.FindText = "(a+)+$";
    f.View.FindRegex = true;
    EXPECT_TRUE(f.View.FindLogText());
    EXPECT_EQ(f.View.Grid.Row(), 3u);
    EXPECT_EQ(f.View.UndecidedLines, 1u) << "the line of row 2, passed over";
}

TEST(PatternView, Highlights_MarkFilterMatchesAndTheFoundPart) {
    TPatternView f(0);
    f.Log.ParseLine(" 27.03.2004 10:00:00 0A1C nothing here");
    f.Log.ParseLine(" 27.03.2004 10:00:00 0A1C " + Cp("Ёлка и ёлка, ЁЛКА"));
    const struct {
        const char* text;
        bool regex;
        std::size_t visible;
        std::vector<THighlight> spans; // in the message of the one row that passes
    } cases[] = {
        {"ёлка", false, 100, {{0, 4, false}, {7, 4, false}, {13, 4, false}}},
        {"[её]л(ка)", true, 100, {{0, 4, false}, {7, 4, false}, {13, 4, false}}},
        {"ёлка", false, 9, {{0, 4, false}, {7, 2, false}}}, // cut where the cell ends
        {"[её]\\w+$", true, 100, {{13, 4, false}}},
        {"(?=ёлка)", true, 100, {}}, // empty matches mark nothing
        {"[ёл]", true, 100, {{0, 2, false}, {7, 2, false}, {13, 2, false}}}, // touching: one part
    };
    for (const auto& c : cases) {
        f.Filter.SetFilterTextRegex(c.regex);
        f.Filter.SetFilterText(Cp(c.text));
        f.View.ShowLog();
        ASSERT_EQ(f.View.Grid.RowCount(), 2u) << c.text;
        EXPECT_EQ(f.View.Highlights(5, 1, c.visible), c.spans) << c.text;
        EXPECT_TRUE(f.View.Highlights(4, 1, 100).empty()) << "only messages: " << c.text;
    }
    f.Filter.Clear();
    f.View.ShowLog();
    ASSERT_EQ(f.View.Grid.RowCount(), 3u);
    EXPECT_TRUE(f.View.Highlights(5, 2, 100).empty()) << "no filter text";

    // Find marks the first match in the cell it found, and only in the row it reached.
    const struct {
        const char* text;
        bool regex;
        THighlight span;
    } finds[] = {{"ёлка", false, {0, 4, true}}, {"ёлка$", true, {13, 4, true}}};
    for (const auto& c : finds) {
        f.View.Grid.SelectRow(1);
        f.View.FindText = Cp(c.text);
        f.View.FindRegex = c.regex;
        ASSERT_TRUE(f.View.FindLogText()) << c.text;
        EXPECT_EQ(f.View.Highlights(5, 2, 100), std::vector<THighlight>{c.span}) << c.text;
        EXPECT_TRUE(f.View.Highlights(5, 1, 100).empty()) << c.text;
    }
    f.View.HighLightFont = false;
    EXPECT_TRUE(f.View.Highlights(5, 2, 100).empty()) << "highlighting off";
}

TEST(PatternView, ALineTheFileNoLongerHolds_MatchesNoPatternAndMarksNothing) {
    // The file is rewritten under the window before a line is read back: a pattern finds nothing
    // in it, not even by the launch tag, which is not read from the line, and marks nothing in
    // it. The same steps on the file as loaded find and mark it.
    std::string bytes = ".27.03.2004 10:00:00 0001 001KDR started\r\n";
    for (int i = 0; i < 2000; ++i)
        bytes += " 27.03.2004 10:00:00 0A1F message-" + std::to_string(i) + "\r\n";
    for (const bool rewritten : {false, true}) {
        TTempDir dir;
        TLiveFile file(dir, "a.log");
        file.Append(bytes);
        TLog log(file.Path);
        TFilter filter;
        TLogView view(log, filter);
        view.ShowLog(); // no filter: no line is read
        ASSERT_EQ(view.Grid.RowCount(), 2002u);
        // The row whose line holds the byte that changes, in the second block.
        std::size_t changed = 1;
        while (log.LineStart(changed) + log.LineLength(changed) < 20000)
            ++changed;
        const std::size_t row = changed + 1; // rows show the records in order
        if (rewritten)
            file.Rewrite(20000, "#");
        filter.SetFilterTextRegex(true);
        filter.SetFilterText("message-\\d+");
        EXPECT_EQ(view.Highlights(5, row, 100).empty(), rewritten) << rewritten;
        view.FindRegex = true;
        view.FindText = "^KDR$";
        view.Grid.SelectRow(row - 1);
        const bool found = view.FindLogText();
        EXPECT_EQ(found && view.Grid.Row() == row, !rewritten) << rewritten;
        EXPECT_EQ(log.FileChanged(), rewritten);
    }
}
