// Every command that reads lines back from the log's file meets a file rewritten in place under
// it: it must neither fail nor show, find or copy a byte the load did not read, and the log must
// notice the change so that the window loads the file again.

#include "LiveFile.h"
#include "LogCursor.h"
#include "LogView.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Lines over three blocks of 16 KiB and a part of a fourth: every fifth an error, and a short
// error line in the first block, shorter than the message column.
std::string Bytes() {
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * 16384 + 5000; ++i) {
        if (i == 40)
            bytes += "!short\r\n";
        bytes += (i % 5 ? " " : "!") + std::string("27.03.2004 10:00:00 0A1F message number ") +
                 std::to_string(i) + "\r\n";
    }
    return bytes;
}

using TUnits = std::vector<std::string>;

// What a command shows, finds or copies, unit by unit (a cell, a row, a line of the copy).
struct TPath {
    const char* what;
    bool readsText; // whether the command reads the lines themselves, not only the index
    std::function<TUnits(TLog& log, TFilter& filter, TLogView& view)> run;
};

TUnits Split(const std::string& text) {
    TUnits units;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        units.push_back(text.substr(start, end - start));
    units.push_back(text.substr(start));
    return units;
}

TUnits RowsShown(TLogView& view) {
    TUnits rows;
    for (std::size_t row = 1; row < view.Grid.RowCount(); ++row)
        rows.push_back(std::to_string(view.Grid.RecordIndex(row).value_or(~0ull)));
    return rows;
}

TUnits Filtered(TFilter& filter, TLogView& view, const std::function<void(TFilter&)>& set) {
    set(filter);
    view.ShowLog();
    return RowsShown(view);
}

const std::vector<TPath>& Paths() {
    static const std::vector<TPath> paths = {
        {"cells", true,
         [](TLog&, TFilter&, TLogView& v) {
             TUnits cells;
             for (std::size_t row = 1; row < v.Grid.RowCount(); ++row)
                 for (int col = 0; col < TLogGrid::CellCount; ++col)
                     cells.push_back(v.Grid.Cell(col, row));
             return cells;
         }},
        {"cells cut to what a screen shows", true,
         [](TLog&, TFilter&, TLogView& v) {
             TUnits cells;
             for (std::size_t row = 1; row < v.Grid.RowCount(); ++row)
                 cells.push_back(v.Grid.Cell(5, row, 12));
             return cells;
         }},
        {"colours", true,
         [](TLog&, TFilter&, TLogView& v) {
             TUnits colours;
             for (std::size_t row = 1; row < v.Grid.RowCount(); ++row) {
                 const TCellColours c = v.RowColours(row, {});
                 colours.push_back(std::to_string(c.Text.Red) + "," +
                                   std::to_string(c.Background.Green));
             }
             return colours;
         }},
        {"error entries", true,
         [](TLog&, TFilter&, TLogView& v) {
             TUnits entries;
             for (std::size_t k = 0; k < v.ErrorRows.size(); ++k)
                 entries.push_back(v.ErrorEntry(k));
             return entries;
         }},
        {"kind filter", false,
         [](TLog&, TFilter& f, TLogView& v) {
             return Filtered(f, v, [](TFilter& f) { f.SetFilterChars("!"); });
         }},
        {"text filter", true,
         [](TLog&, TFilter& f, TLogView& v) {
             return Filtered(f, v, [](TFilter& f) { f.SetFilterText("NUMBER 1"); });
         }},
        {"text filter longer than half a window", true,
         [](TLog&, TFilter& f, TLogView& v) {
             return Filtered(f, v, [](TFilter& f) {
                 f.SetFilterText(std::string(TLogCursor::WindowBytes / 2 + 10, 'm'));
             });
         }},
        {"date filter", true,
         [](TLog&, TFilter& f, TLogView& v) {
             return Filtered(f, v, [](TFilter& f) { f.SetFilterDate("27.03.2004"); });
         }},
        {"thread filter", true,
         [](TLog&, TFilter& f, TLogView& v) {
             return Filtered(f, v, [](TFilter& f) { f.SetFilterThread("0A1F"); });
         }},
        {"find and find next", true,
         [](TLog&, TFilter&, TLogView& v) {
             TUnits found;
             v.Grid.SelectRow(1);
             v.FindText = "er 1";
             while (v.FindLogText())
                 found.push_back(std::to_string(v.Grid.Row()));
             return found;
         }},
        {"find of a text longer than half a window", true,
         [](TLog&, TFilter&, TLogView& v) {
             v.Grid.SelectRow(1);
             v.FindText = std::string(TLogCursor::WindowBytes / 2 + 10, 'x');
             return TUnits{v.FindLogText() ? "found" : "none"};
         }},
        {"copy", true,
         [](TLog&, TFilter&, TLogView& v) {
             v.SelectAll();
             return Split(v.CopyText());
         }},
        {"copy size", true,
         [](TLog&, TFilter&, TLogView& v) {
             v.SelectAll();
             return TUnits{std::to_string(v.CopySize())};
         }},
        {"cursor: lines, pieces and searches", true,
         [](TLog& log, TFilter&, TLogView&) {
             TLogCursor cursor(log);
             const TTextSearch search("number");
             TUnits units;
             for (std::size_t i = 0; i < log.Count(); ++i) {
                 units.emplace_back(cursor.Line(i));
                 std::string pieces;
                 cursor.ForEachPiece(i, 3, [&](std::string_view p) { pieces += p; });
                 units.push_back(pieces);
                 units.push_back(cursor.Contains(i, MessageColumn, search) ? "yes" : "no");
                 units.push_back(cursor.Contains(i, 200, search) ? "yes" : "no");
             }
             return units;
         }},
    };
    return paths;
}

} // namespace

TEST(ChangedFile, EveryPathThatReadsLinesBackShowsOnlyWhatTheLoadRead) {
    const std::string bytes = Bytes();
    const std::size_t shortLine = bytes.find("!short");
    const struct {
        const char* where;
        std::size_t offset;
        bool readBefore; // the block was read and checked before the change: it stays as read
    } places[] = {
        {"inside a short line", shortLine + 3, false},
        {"in a line end", bytes.find('\n', 20000), false},
        {"at a 16 KiB edge", 2 * 16384, false},
        {"in the last block, which the selected last row read", bytes.size() - 30, true},
    };
    for (const TPath& path : Paths()) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(path.what) + ", the byte " + place.where);
            TTempDir dir;
            TLiveFile file(dir, "a.log");
            file.Append(bytes);
            // What the command gives on the file as loaded, from another log of the same bytes.
            const std::string pristine = dir.Write("pristine.log", bytes);
            TLog reference(pristine);
            TFilter referenceFilter;
            TLogView referenceView(reference, referenceFilter);
            referenceView.ShowLog();
            const TUnits expected = path.run(reference, referenceFilter, referenceView);

            TLog log(file.Path);
            TFilter filter;
            TLogView view(log, filter);
            view.ShowLog();
            file.Rewrite(place.offset, "#");
            TUnits got;
            ASSERT_NO_THROW(got = path.run(log, filter, view));

            bool differs = got.size() != expected.size();
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].find('#'), std::string::npos) << "a byte the load never read";
                differs = differs || i >= expected.size() || got[i] != expected[i];
            }
            if (differs) {
                EXPECT_TRUE(log.FileChanged()) << "what differs from the load is told";
            }
            if (path.readsText && !place.readBefore) {
                EXPECT_TRUE(log.FileChanged()) << "the change under the lines read is noticed";
            }
        }
    }
}

TEST(ChangedFile, ATimerReloadLoadsTheRewrittenFileWholeOrItsReadsNoticeTheChange) {
    // A reload compares only the start, the bytes before the last line end and the last block
    // before it trusts the records it has; a rewrite elsewhere is noticed when its block is read.
    const std::string bytes = Bytes();
    const struct {
        const char* where;
        std::size_t offset;
        bool loadedWhole;
    } places[] = {
        {"in the first bytes", 100, true},
        {"between the compared windows", 2 * 16384, false},
        {"in the last block, before the bytes compared at the end", 3 * 16384 + 10, true},
        {"in the last line end", bytes.size() - 1, true},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        TTempDir dir;
        TLiveFile file(dir, "a.log");
        file.Append(bytes);
        TLog log(file.Path);
        const std::size_t count = log.Count();
        file.Rewrite(place.offset, "#");
        file.Append(" 27.03.2004 10:00:00 0A1F appended\r\n");
        EXPECT_EQ(log.RefreshFromFile(file.Path), !place.loadedWhole);
        const TLog whole(file.Path);
        if (place.loadedWhole) {
            ASSERT_EQ(log.Count(), whole.Count());
            for (std::size_t i = 0; i < log.Count(); ++i)
                EXPECT_EQ(log.LineText(i), whole.LineText(i));
            continue;
        }
        ASSERT_EQ(log.Count(), count + 1);
        for (std::size_t i = 0; i < log.Count(); ++i)
            EXPECT_EQ(log.LineText(i).find('#'), std::string::npos) << "line " << i;
        EXPECT_TRUE(log.FileChanged());
        EXPECT_FALSE(log.RefreshFromFile(file.Path)) << "the next reload loads whole";
        EXPECT_EQ(log.LineText(count / 2), whole.LineText(count / 2));
    }
}

TEST(ChangedFile, ALineNotReadBackMatchesNoFilterOrFindByTheBlanksOfAnEmptyLine) {
    // A line that does not come back reads as nothing; the blank thread an empty line has must
    // not make it match a thread of four blanks, nor a find of a blank. No line here has a blank
    // past its columns.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += " 27.03.2004 10:00:00 0A1F message-" + std::to_string(i) + "\r\n";
    TTempDir dir;
    TLiveFile file(dir, "a.log");
    file.Append(bytes);
    TLog log(file.Path);
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    file.Rewrite(100, "#");
    filter.SetFilterThread("    ");
    view.ShowLog();
    EXPECT_EQ(view.Grid.RowCount(), 2u) << "the placeholder alone";
    EXPECT_FALSE(view.Grid.RecordIndex(1).has_value());
    EXPECT_TRUE(log.FileChanged());
    filter.Clear();
    view.ShowLog();
    view.Grid.SelectRow(1);
    view.FindText = " ";
    EXPECT_FALSE(view.FindLogText());
}
