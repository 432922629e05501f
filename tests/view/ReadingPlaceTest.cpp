// A reload that does not follow the log's end keeps the reader's place: the current record, the
// block and the top row, with new rows below exactly as a whole rebuild would add them; a reload
// that brought nothing changes nothing; a record a whole reload did not keep falls back to the
// last row.

#include "LiveFile.h"
#include "LogView.h"
#include "RecordingListener.h"

#include <gtest/gtest.h>

namespace {

// The text before the number takes 31 bytes, with the word "line" at bytes 26 to 29, so a number
// below 10 gives a line of 34 bytes and one from 10 to 99 a line of 35. The cases that edit the
// file at a computed byte rely on these lengths.
std::string Line(int i, char kind = ' ') {
    return kind + std::string("27.03.2004 10:00:00 0A1F line ") + std::to_string(i) + "\r\n";
}

// One file's log with a filter and a view over them. Members are constructed in the order they are
// declared, so the log and the filter have to stand before the view that is given them.
struct TReader {
    explicit TReader(const std::string& path) : Log(path) {
        View.Listener = &Calls;
        View.Grid.SetVisibleRows(5);
        View.ShowLog();
    }
    // The timer's reload while the log's end is not followed.
    bool Reload(const std::string& path) {
        // Taken before the refresh, while the log still holds the lines the rows were built from;
        // taken later, the place would be looked up in the reloaded log.
        const TReadingPlace place = View.Place();
        const bool appended = Log.RefreshFromFile(path);
        // Cleared after the refresh, so that the calls a test sees come from the rebuild alone.
        Calls.Calls.clear();
        View.ShowLogKeepingPlace(place);
        return appended;
    }
    std::vector<std::size_t> ErrorRows() const {
        return {View.ErrorRows.begin(), View.ErrorRows.end()};
    }
    // The record indexes in row order, without the header in row 0. The space after each keeps
    // records 1 and 12 apart from 11 and 2.
    std::string Rows() const {
        std::string rows;
        for (std::size_t row = 1; row < View.Grid.RowCount(); ++row)
            rows += View.Grid.Cell(7, row) + " ";
        return rows;
    }
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
    TRecordingListener Calls;
};

} // namespace

TEST(ReadingPlace, AppendedRowsComeBelowWhileTheRecordBlockAndTopRowStay) {
    for (const char* kinds : {"", "!"}) {
        SCOPED_TRACE(std::string("kind filter '") + kinds + "'");
        TTempDir dir;
        TLiveFile file(dir, "a.log");
        // Every third line is an error, 14 of the 40, so with the error filter there are still
        // rows enough for the block and for those below it.
        for (int i = 0; i < 40; ++i)
            file.Append(Line(i, i % 3 ? ' ' : '!'));
        TReader reader(file.Path);
        reader.Filter.SetFilterChars(kinds);
        reader.View.ShowLog();
        TLogGrid& grid = reader.View.Grid;
        // With five visible rows the screen shows rows 3 to 7, and the block lies inside it.
        grid.SetTopRow(3);
        grid.UserMoveTo(5, false);
        grid.UserMoveTo(6, true); // a block of rows 5 and 6
        // Row 6 shows record 5 without a filter, but record 15 when only errors pass (0, 3, 6, 9,
        // 12, 15).
        const auto record = grid.RecordIndex(6);
        for (int step = 0; step < 3; ++step) {
            const std::size_t rows = grid.RowCount();
            // Three of the seven new lines are errors (i = 0, 3 and 6), so rows are added with
            // either filter.
            for (int i = 0; i < 7; ++i)
                file.Append(Line(100 + step * 7 + i, i % 3 ? ' ' : '!'));
            ASSERT_TRUE(reader.Reload(file.Path)) << "only what was appended is read";
            EXPECT_GT(grid.RowCount(), rows);
            EXPECT_EQ(grid.Row(), 6u);
            EXPECT_EQ(grid.RecordIndex(6), record);
            EXPECT_EQ(grid.Anchor(), 5u) << "the block stays";
            EXPECT_EQ(grid.TopRow(), 3u) << "the rows on screen stay";
            EXPECT_EQ(reader.View.SelectedItem, static_cast<std::int64_t>(*record));
            // The rows are those a whole load and rebuild give.
            TReader whole(file.Path);
            whole.Filter.SetFilterChars(kinds);
            whole.View.ShowLog();
            EXPECT_EQ(reader.Rows(), whole.Rows());
            EXPECT_EQ(reader.ErrorRows(), whole.ErrorRows());
        }
    }
}

TEST(ReadingPlace, AReloadThatBringsNothingChangesNothing) {
    TTempDir dir;
    TLiveFile file(dir, "n.log");
    for (int i = 0; i < 30; ++i)
        file.Append(Line(i, i % 4 ? ' ' : '!'));
    TReader reader(file.Path);
    file.Append("!27.03.2004 10:00:00 0A1F still being writ"); // no line end yet
    TLogGrid& grid = reader.View.Grid;
    grid.SetTopRow(2);
    grid.UserMoveTo(4, false);
    // The block is extended upward, which leaves the anchor below the current row; a reload that
    // put the two in order would show.
    grid.UserMoveTo(3, true);
    reader.View.ErrorIndex = 1; // an error picked in the list
    ASSERT_TRUE(reader.Reload(file.Path));
    EXPECT_EQ(reader.Calls.Calls, "") << "no rebuild, no paint, no notice";
    EXPECT_EQ(grid.Row(), 3u);
    EXPECT_EQ(grid.Anchor(), 4u);
    EXPECT_EQ(grid.TopRow(), 2u);
    EXPECT_EQ(reader.View.ErrorIndex, 1);
}

TEST(ReadingPlace, AWholeReloadKeepsARecordOnlyWhenItIsTheSameLine) {
    const struct {
        const char* change;
        std::function<void(TLiveFile&)> apply;
        bool kept;
    } cases[] = {
        {"rotated to a copy of itself", [](TLiveFile& f) { f.Replace(f.Bytes); }, true},
        {"cut after the record", [](TLiveFile& f) { f.Truncate(f.Bytes.size() - Line(19).size()); },
         true},
        {"cut before the record", [](TLiveFile& f) { f.Truncate(5 * Line(0).size()); }, false},
        {"replaced by a log that differs before the record",
         [](TLiveFile& f) { f.Replace(std::string(f.Bytes).replace(26, 4, "LINE")); }, true},
        {"rewritten at the record",
         [](TLiveFile& f) {
             // Records 0 to 9 take 34 bytes each, so record 10 starts at byte 340 and its word
             // "line" at 366. The length stays the same and only the text differs.
             f.Replace(std::string(f.Bytes).replace(10 * Line(0).size() + 26, 4, "LINE"));
         },
         false},
        {"replaced by a log where the record's line goes on past its old end",
         [](TLiveFile& f) {
             // Byte 373, just before the line end of record 10. The old text is still whole at its
             // old place, so comparing only that many bytes would wrongly keep the record.
             const std::size_t end = 10 * Line(0).size() + Line(10).size() - 2;
             f.Replace(std::string(f.Bytes).insert(end, " and more"));
         },
         false},
        {"replaced by a log of other lengths",
         [](TLiveFile& f) {
             // These lines take 37 bytes, so record 10 starts at byte 370 and no longer at 340.
             std::string bytes;
             for (int i = 0; i < 30; ++i)
                 bytes += Line(1000 + i);
             f.Replace(bytes);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TTempDir dir;
        TLiveFile file(dir, "w.log");
        for (int i = 0; i < 20; ++i)
            file.Append(Line(i));
        TReader reader(file.Path);
        TLogGrid& grid = reader.View.Grid;
        grid.SetTopRow(9);
        grid.UserMoveTo(11, false); // record 10
        c.apply(file);
        EXPECT_FALSE(reader.Reload(file.Path)) << "read whole";
        if (c.kept) {
            EXPECT_EQ(grid.Row(), 11u);
            EXPECT_EQ(grid.TopRow(), 9u);
        } else {
            // The file cut to five lines ends at row 5, above the old top row 9, while the one of
            // 30 lines ends at row 30, far below the old screen. The top row has to move in both.
            EXPECT_EQ(grid.Row(), grid.RowCount() - 1) << "the last row, as every reload selects";
            EXPECT_GE(grid.Row(), grid.TopRow()) << "and it is on screen";
            EXPECT_LT(grid.Row(), grid.TopRow() + grid.VisibleRows()) << "and it is on screen";
        }
        EXPECT_EQ(reader.View.SelectedItem,
                  static_cast<std::int64_t>(*grid.RecordIndex(grid.Row())));
    }
}

TEST(ReadingPlace, ThePlaceholderRowFallsBackToTheLastRowOnceRecordsCome) {
    TTempDir dir;
    TLiveFile file(dir, "e.log");
    TReader reader(file.Path);
    ASSERT_EQ(reader.View.Grid.RowCount(), 2u);
    file.Append(Line(0) + Line(1) + Line(2));
    // The placeholder row names no record, so there is nothing to find again in the reloaded log.
    reader.Reload(file.Path);
    EXPECT_EQ(reader.View.Grid.RowCount(), 4u);
    EXPECT_EQ(reader.View.Grid.Row(), 3u);
}
