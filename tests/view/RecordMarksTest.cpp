// Marks belong to records: they stay through rebuilds, filters and reloads that keep the
// record's line, and the commands over them work on the rows as built.

#include "Cp1251.h"
#include "LiveFile.h"
#include "LogView.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using TRecords = std::vector<std::uint64_t>;

// Short lines, many to a 16 KiB block: record i is "<kind>27.03.2004 10:00:00 0A1<i % 3> message
// i", the kinds cycling through "!+-@ ~".
std::string Line(int i) {
    // The text before the number takes 34 bytes, with the kind at byte 0 and "message" at bytes 26
    // to 32; the tests that rewrite part of a line count from there. Record 8, for example, has
    // the kind "-" (8 % 6 is 2) and the thread 0A12.
    std::string line(1, "!+-@ ~"[i % 6]);
    line.append("27.03.2004 10:00:00 0A1").append(std::to_string(i % 3));
    return line.append(" message ").append(std::to_string(i)).append("\r\n");
}

// A file in a directory of its own, loaded and shown without a filter. The order of the members
// matters: the file is made in Dir, and the view is given Log and Filter, so each of these has to
// be constructed before its user.
struct TMarksFixture {
    explicit TMarksFixture(int count) : File(Dir, "m.log") {
        for (int i = 0; i < count; ++i)
            File.Append(Line(i));
        Log.LoadFromFile(File.Path);
        View.ShowLog();
    }
    // Record `i`'s first byte in the file.
    std::size_t Offset(int i) const { return File.Bytes.find(Line(i)); }
    // Includes the marks of records that the filter hides, which MarkedRows leaves out. The order
    // counts in the comparison, and the expected lists are ascending.
    TRecords Marked() const {
        const auto records = View.RecordMarks.Records();
        return TRecords(records.begin(), records.end());
    }
    // The records of the rows that show a mark, checked against the marks themselves.
    TRecords MarkedRows() const {
        // The record index is read without a check, which relies on a row showing a mark only when
        // it names a record; the header and the placeholder must not.
        TRecords records;
        for (std::size_t row = 0; row < View.Grid.RowCount(); ++row)
            if (View.IsMarkedRow(row))
                records.push_back(*View.Grid.RecordIndex(row));
        return records;
    }
    // The anchor may lie below the current row, as after a drag upward.
    void Toggle(std::size_t anchor, std::size_t current) {
        View.Grid.SetSelection(anchor, current);
        View.ToggleMarks();
    }
    // Toggles one row at a time, so each record must have a row under the current filter and must
    // not be marked yet: a second toggle would take its mark away.
    void Mark(const TRecords& records) {
        for (const std::uint64_t record : records) {
            const std::size_t row = *View.Grid.RowOfRecord(record);
            Toggle(row, row);
        }
    }

    TTempDir Dir;
    TLiveFile File;
    TLog Log{""};
    TFilter Filter;
    TLogView View{Log, Filter};
};

} // namespace

TEST(RecordMarks, Toggle_MarksTheSelectionWhenAnyIsUnmarkedElseUnmarksIt) {
    TMarksFixture f(10); // row r shows record r - 1
    // The steps share one fixture, and each starts from the marks the step before left. Rows 4 to
    // 7 show records 3 to 6, of which 5 and 6 are unmarked, so all four end up marked; then rows 2
    // to 5, records 1 to 4, are all marked and lose their marks.
    const struct {
        const char* name;
        std::size_t anchor, current;
        TRecords after;
    } steps[] = {
        {"one row", 3, 3, {2}},
        {"the same row again", 3, 3, {}},
        {"a block, none marked", 2, 5, {1, 2, 3, 4}},
        {"a block, some marked", 4, 7, {1, 2, 3, 4, 5, 6}},
        {"a block, all marked", 2, 5, {5, 6}},
        {"dragged upward", 7, 6, {}},
        {"every row", 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& step : steps) {
        f.Toggle(step.anchor, step.current);
        EXPECT_EQ(f.Marked(), step.after) << step.name;
        EXPECT_EQ(f.MarkedRows(), step.after) << step.name;
    }
    EXPECT_EQ(f.View.Grid.SelectionTop(), 1u) << "a toggle keeps the selection";
    EXPECT_EQ(f.View.Grid.SelectionBottom(), 10u);

    // No message holds this word, so the placeholder is the only row below the header.
    f.Filter.SetFilterText("nowhere");
    f.View.ShowLog();
    f.Toggle(1, 1); // the placeholder row names no record
    EXPECT_EQ(f.Marked().size(), 10u);
    // The marks go although the filter hides every record that has one.
    f.View.ClearMarks();
    EXPECT_TRUE(f.Marked().empty());
}

TEST(RecordMarks, FollowTheirRecordsThroughFiltersAndAppendedLines) {
    TMarksFixture f(12);
    f.Mark({1, 4, 7});
    f.Filter.SetFilterChars("+"); // records 1 and 7, rows 1 and 2
    f.View.ShowLog();
    EXPECT_EQ(f.MarkedRows(), (TRecords{1, 7}));
    EXPECT_TRUE(f.View.IsMarkedRow(2));
    f.Filter.Clear();
    f.View.ShowLog();
    EXPECT_EQ(f.MarkedRows(), (TRecords{1, 4, 7}));

    f.File.Append(Line(12) + Line(13));
    ASSERT_TRUE(f.Log.RefreshFromFile(f.File.Path)) << "only the appended lines were read";
    f.View.ShowLog();
    EXPECT_EQ(f.View.Grid.RowCount(), 15u);
    EXPECT_EQ(f.MarkedRows(), (TRecords{1, 4, 7}));
    // One of the appended records takes a mark beside those kept over the reload.
    f.Mark({13});
    EXPECT_EQ(f.Marked(), (TRecords{1, 4, 7, 13}));
}

TEST(RecordMarks, WholeReload_KeepsTheMarksOfLinesUnchangedAtTheSamePlace) {
    // Every line lies in the first 16 KiB block, so a kept mark shows the lines are told apart
    // one by one, not by their block.
    const struct {
        const char* name;
        void (*change)(TMarksFixture&);
        TRecords after;
    } cases[] = {
        {"nothing changed", [](TMarksFixture&) {}, {1, 4, 8}},
        {"only appended", [](TMarksFixture& f) { f.File.Append(Line(20)); }, {1, 4, 8}},
        {"line 4 rewritten, same length",
         [](TMarksFixture& f) { f.File.Rewrite(f.Offset(4) + 26, "MESSAGE"); },
         {1, 8}},
        {"a line end put into line 4: the lines after it are records one further on",
         [](TMarksFixture& f) { f.File.Rewrite(f.Offset(4) + 30, "\r"); },
         {1, 9}},
        {"line 2 made longer: the lines after it moved",
         [](TMarksFixture& f) {
             const std::string bytes = f.File.Bytes;
             const std::size_t lineEnd = f.Offset(3) - 2;
             f.File.Truncate(0);
             f.File.Append(bytes.substr(0, lineEnd) + "+++" + bytes.substr(lineEnd));
         },
         {1}},
        {"cut short, then the same lines written again",
         [](TMarksFixture& f) {
             const std::string bytes = f.File.Bytes;
             const std::size_t cut = f.Offset(6);
             f.File.Truncate(cut);
             f.File.Append(bytes.substr(cut));
         },
         {1, 4, 8}},
        {"rotated: the same bytes in a new file",
         [](TMarksFixture& f) { f.File.Replace(f.File.Bytes); },
         {}},
    };
    for (const auto& c : cases) {
        // The user's reload reads the file whole; the timer's falls back to that.
        for (const bool timer : {false, true}) {
            // Each run needs a fixture of its own, since the change alters the file and the reload
            // may drop marks.
            TMarksFixture f(12);
            f.Mark({1, 4, 8});
            c.change(f);
            if (timer)
                f.Log.RefreshFromFile(f.File.Path);
            else
                f.Log.LoadFromFile(f.File.Path);
            f.View.ShowLog();
            EXPECT_EQ(f.Marked(), c.after) << c.name << (timer ? ", timer" : "");
            EXPECT_EQ(f.MarkedRows(), c.after) << c.name << (timer ? ", timer" : "");
        }
    }

    TMarksFixture f(12);
    f.Mark({1, 4});
    // The lines and their places are the same, so only the file itself can tell the marks that
    // they do not belong here.
    const std::string other = f.Dir.Write("other.log", f.File.Bytes);
    f.Log.LoadFromFile(other);
    f.View.ShowLog();
    EXPECT_TRUE(f.Marked().empty()) << "another file, although of the same bytes";
}

TEST(RecordMarks, LinesThatCannotBeReadBackAfterALoad_WaitForTheNextLoad) {
    TMarksFixture f(12);
    f.Mark({1, 4});
    f.Log.LoadFromFile(f.File.Path);
    // Changed between the load and the rebuild: the marked lines cannot be read as loaded.
    f.File.Rewrite(0, "#");
    f.View.ShowLog();
    EXPECT_TRUE(f.Log.FileChanged());
    EXPECT_TRUE(f.Marked().empty());
    EXPECT_TRUE(f.MarkedRows().empty());
    // Row 2 shows record 1, whose mark is waiting. The refused toggle must not disturb that mark
    // either, as the last check shows.
    f.Toggle(2, 2);
    EXPECT_TRUE(f.Marked().empty()) << "no mark on a line the load did not read";
    f.Log.LoadFromFile(f.File.Path); // the load the window makes once the change is found
    f.View.ShowLog();
    EXPECT_EQ(f.Marked(), (TRecords{1, 4}));
}

TEST(RecordMarks, NextAndPrevious_SelectTheNearestShownMarkWithoutWrapping) {
    // The expected rows, or nullopt when no shown mark lies in that direction. The current row
    // does not count, even when marked: from row 6 the next is 9 and the previous 3.
    const struct {
        const char* chars;
        std::size_t from;
        std::optional<std::size_t> next, previous;
    } cases[] = {
        {"", 1, 3, std::nullopt},  // marks on records 2, 5, 8: rows 3, 6, 9
        {"", 3, 6, std::nullopt},  // from a marked row
        {"", 6, 9, 3},             //
        {"", 9, std::nullopt, 6},  // the last mark
        {"", 10, std::nullopt, 9}, // the last row
        {"-", 1, 2, std::nullopt}, // records 2 and 8 shown, rows 1 and 2; 5 is hidden
        {"-", 2, std::nullopt, 1}, //
    };
    for (const auto& c : cases) {
        for (const bool forward : {true, false}) {
            // Both directions start from a fresh view, since a successful move changes the current
            // row.
            TMarksFixture f(10);
            // Marked before the filter is set, because Mark needs a row for each record and the
            // filter "-" hides record 5.
            f.Mark({2, 5, 8});
            f.Filter.SetFilterChars(c.chars);
            f.View.ShowLog();
            f.View.Grid.SelectRow(c.from);
            const auto expected = forward ? c.next : c.previous;
            const bool found = forward ? f.View.GoToNextMark() : f.View.GoToPreviousMark();
            EXPECT_EQ(found, expected.has_value()) << c.chars << " " << c.from << " " << forward;
            // When nothing is found the current row must stay where it was.
            EXPECT_EQ(f.View.Grid.Row(), expected.value_or(c.from))
                << "filter '" << c.chars << "' from row " << c.from
                << (forward ? " next" : " prev");
            EXPECT_EQ(f.View.SelectedItem,
                      static_cast<std::int64_t>(*f.View.Grid.RecordIndex(f.View.Grid.Row())))
                << "the move is announced";
            // A move leaves a single row selected, not a block reaching back to the old row.
            EXPECT_EQ(f.View.Grid.SelectionTop(), f.View.Grid.SelectionBottom());
        }
    }
}

TEST(RecordMarks, MarkedOnly_CombinesWithEveryFilterValueAndIsClearedWithThem) {
    TTempDir dir;
    // Records 0 to 2 belong to the launch AAA and 3 to 5 to BBB. The two errors write "error" with
    // a different first letter, so the text case also shows that letter case is ignored.
    const std::string path = dir.Write("f.log", ".27.03.2004 10:00:00 0001 001AAA start\r\n"
                                                "!27.03.2004 10:00:01 0A10 error one\r\n"
                                                "+27.03.2004 10:00:02 0A11 connected\r\n"
                                                ".28.03.2004 10:00:00 0001 001BBB start\r\n"
                                                "!28.03.2004 10:00:04 0A10 Error two\r\n"
                                                "@28.03.2004 10:00:05 0A11 letter\r\n");
    // The rows shown are the marked records that also pass the other value: the thread 0A11 has
    // records 2 and 5, but 5 is unmarked, so only 2 is left. The description starts with the
    // kinds, and where none are set it starts with the space that follows them.
    const struct {
        const char* name;
        void (*set)(TFilter&);
        TRecords shown;
        const char* description;
    } cases[] = {
        {"alone", [](TFilter&) {}, {1, 2, 4}, " отмеченные"},
        {"kinds", [](TFilter& f) { f.SetFilterChars("!"); }, {1, 4}, "! отмеченные"},
        {"launch", [](TFilter& f) { f.SetFilterLC("BBB"); }, {4}, " BBB отмеченные"},
        {"date",
         [](TFilter& f) { f.SetFilterDate("27.03.2004"); },
         {1, 2},
         " 27.03.2004 отмеченные"},
        {"thread", [](TFilter& f) { f.SetFilterThread("0A11"); }, {2}, " 0A11 отмеченные"},
        {"text", [](TFilter& f) { f.SetFilterText("error"); }, {1, 4}, " \"error\" отмеченные"},
    };
    for (const auto& c : cases) {
        TLog log(path);
        TFilter filter;
        TLogView view(log, filter);
        view.ShowLog();
        for (const std::size_t row : {2, 3, 5}) { // records 1, 2 and 4
            view.Grid.SelectRow(row);
            view.ToggleMarks();
        }
        // Only sets the value; the rows change when ShowMarkedOnly rebuilds them, with both
        // conditions in force.
        c.set(filter);
        view.ShowMarkedOnly(true);
        TRecords shown;
        for (std::size_t row = 1; row < view.Grid.RowCount(); ++row)
            if (const auto record = view.Grid.RecordIndex(row))
                shown.push_back(*record);
        EXPECT_EQ(shown, c.shown) << c.name;
        // The panel's text is in code page 1251, so the expected UTF-8 literals are converted
        // before they are compared.
        EXPECT_EQ(view.StatusPanels[2],
                  Cp1251::FromUtf8("Фильтр: ") + Cp1251::FromUtf8(c.description))
            << c.name;
        EXPECT_TRUE(view.Marks.MarkedOnly) << c.name;
        EXPECT_TRUE(view.Marks.Filter0Enabled) << c.name;
        // Brings the rows back by itself, the header and all six records, with no ShowLog call
        // here.
        view.ClearFilter();
        EXPECT_FALSE(view.Marks.MarkedOnly) << c.name;
        EXPECT_FALSE(filter.Marked.IsOn()) << c.name;
        EXPECT_EQ(view.Grid.RowCount(), 7u) << c.name;
        EXPECT_EQ(view.RecordMarks.Count(), 3u) << "clearing the filter keeps the marks";
    }
}

TEST(RecordMarks, MarkedOnly_RebuildsWhenTheMarksChange) {
    TMarksFixture f(10);
    f.Mark({2, 5, 8});
    f.View.ShowMarkedOnly(true);
    ASSERT_EQ(f.View.Grid.RowCount(), 4u);
    f.View.Grid.SelectRow(2); // record 5
    // With only marked records shown, a change of the marks changes the rows, so the toggle has to
    // rebuild them itself. Record 8 moves up from row 3 to row 2.
    f.View.ToggleMarks();
    EXPECT_EQ(f.View.Grid.RowCount(), 3u) << "the unmarked record leaves the rows";
    EXPECT_EQ(f.View.Grid.RecordIndex(2), 8u);

    f.File.Append(Line(10));
    ASSERT_TRUE(f.Log.RefreshFromFile(f.File.Path));
    f.View.ShowLog();
    EXPECT_EQ(f.View.Grid.RowCount(), 3u) << "an appended record is not marked";
}

TEST(RecordMarks, MarkedOnly_GoesWithTheMarksOfAnotherFileOrAllCleared) {
    // Whatever drops every mark as belonging to another file drops the value too, so the rows
    // come back; what keeps the file keeps the value.
    const struct {
        const char* name;
        void (*change)(TMarksFixture&);
        bool stays;
    } cases[] = {
        {"another file opened",
         [](TMarksFixture& f) { f.Log.LoadFromFile(f.Dir.Write("other.log", f.File.Bytes)); },
         false},
        {"rotated",
         [](TMarksFixture& f) {
             // The path and the bytes stay the same, but a replaced file counts as another one, so
             // its marks go and the value with them.
             f.File.Replace(f.File.Bytes);
             f.Log.RefreshFromFile(f.File.Path);
         },
         false},
        {"all marks cleared", [](TMarksFixture& f) { f.View.ClearMarks(); }, false},
        {"the same file loaded again", [](TMarksFixture& f) { f.Log.LoadFromFile(f.File.Path); },
         true},
        {"appended",
         [](TMarksFixture& f) {
             f.File.Append(Line(10));
             f.Log.RefreshFromFile(f.File.Path);
         },
         true},
    };
    for (const auto& c : cases) {
        TMarksFixture f(10);
        f.Mark({2, 5});
        f.View.ShowMarkedOnly(true);
        ASSERT_EQ(f.View.Grid.RowCount(), 3u);
        c.change(f);
        // Most of the changes reach only the log or the file, so the filter and the rows are
        // checked after a rebuild.
        f.View.ShowLog();
        EXPECT_EQ(f.Filter.Marked.IsOn(), c.stays) << c.name;
        EXPECT_EQ(f.View.Marks.MarkedOnly, c.stays) << c.name;
        // Two marked records and the header make 3 rows; without the value, all ten records and
        // the header make 11. The appended line raises the log's count but has no mark, so the
        // rows stay at 3.
        EXPECT_EQ(f.View.Grid.RowCount(), c.stays ? 3u : f.Log.Count() + 1) << c.name;
        // The two spaces after the colon are right: the list of kinds, empty here, stands between
        // them.
        EXPECT_EQ(f.View.StatusPanels[2],
                  Cp1251::FromUtf8(c.stays ? "Фильтр:  отмеченные" : "Фильтр: выкл."))
            << c.name;
    }
}
