// A log opened as several files shows, finds, copies and exports what the one file of their
// concatenation does.

#include "Cp1251.h"
#include "LineExport.h"
#include "LogView.h"
#include "SeriesLog.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// View is built from Log and Filter, so it has to be declared after them: members are constructed
// in order of declaration and destroyed in reverse.
struct TOpened {
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};

    // Starts past grid row 0. A row without a record reads as UINT64_MAX, so it still takes a
    // place in the list and cannot pass for a record.
    std::vector<std::uint64_t> Rows() const {
        std::vector<std::uint64_t> rows;
        for (std::size_t row = 1; row < View.Grid.RowCount(); ++row)
            rows.push_back(View.Grid.RecordIndex(row).value_or(UINT64_MAX));
        return rows;
    }
};

} // namespace

// The one-file opening is the reference: both openings go through the same filter, find, copy and
// export, and have to agree after each step.
TEST(SeriesView, FiltersFindCopyAndExportAsTheConcatenation) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        // A generator of its own for each seed, so that a failing seed can be run again without
        // those before it.
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) { return random() % n; };
        std::vector<std::pair<std::size_t, std::size_t>> dated;
        const std::string bytes = RandomSeriesLog(random, dated);
        const auto parts = RandomSplit(random, bytes, 2 + below(4), dated);
        TTempDir dir;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < parts.size(); ++i)
            paths.push_back(dir.Write("f" + std::to_string(i) + ".log", parts[i]));
        TOpened series, one;
        series.Log.LoadFromFiles(paths);
        // Written from Joined(parts) and not from bytes, so the reference is the concatenation as
        // the series log defines it.
        one.Log.LoadFromFile(dir.Write("whole.log", TSeriesLog::Joined(parts)));
        const std::string what = "seed " + std::to_string(seed);
        ASSERT_EQ(series.Log.Count(), one.Log.Count()) << what;

        for (int round = 0; round < 6; ++round) {
            for (TOpened* o : {&series, &one})
                o->Filter.Clear();
            // Pick 4 sets nothing, nor does pick 3 on a record without a time, so the unfiltered
            // rows are compared too.
            const std::size_t pick = below(5);
            const std::size_t record = below(one.Log.Count());
            const TLogItem item = one.Log.Item(record);
            // Both filters take their values from the one-file log; a difference in the rows then
            // cannot come from different filter values.
            for (TOpened* o : {&series, &one}) {
                if (pick == 0)
                    o->Filter.SetFilterChars("!@.");
                else if (pick == 1)
                    o->Filter.SetFilterText(std::string(1, static_cast<char>('a' + round)));
                else if (pick == 2)
                    o->Filter.SetFilterLC(item.LC());
                else if (pick == 3 && one.Log.TimeIndex().HasTime(record))
                    o->Filter.Time.From = one.Log.TimeIndex().Time(record);
                o->View.ShowLog();
            }
            // Stops the test on a difference, because the selection below uses the row count of
            // the series for both views.
            ASSERT_EQ(series.Rows(), one.Rows()) << what << " filter " << pick;

            // Find, from the top, every row holding a letter.
            const std::string text(1, static_cast<char>('a' + below(26)));
            for (TOpened* o : {&series, &one}) {
                o->View.FindText = text;
                o->View.Grid.SelectRow(1);
            }
            // Up to ten finds. The current row is compared before the break, so a find that fails
            // must also leave both views on the same row.
            for (int k = 0; k < 10; ++k) {
                const bool found = series.View.FindLogText();
                ASSERT_EQ(found, one.View.FindLogText()) << what;
                ASSERT_EQ(series.View.Grid.Row(), one.View.Grid.Row()) << what;
                if (!found)
                    break;
            }

            // A block of rows copied, and the rows exported.
            const std::size_t rows = series.View.Grid.RowCount();
            // Each end lies between 1 and rows - 1, and bottom may come out above top, so blocks
            // selected backwards are copied as well.
            const std::size_t top = 1 + below(rows - 1), bottom = 1 + below(rows - 1);
            for (TOpened* o : {&series, &one})
                o->View.Grid.SetSelection(top, bottom);
            EXPECT_EQ(series.View.CopyText(), one.View.CopyText()) << what;
            const std::string a = dir.File("a.out"), b = dir.File("b.out");
            ASSERT_EQ(TLineExport(series.Log, series.View.Grid).SaveTo(a), TExportOutcome::Saved);
            ASSERT_EQ(TLineExport(one.Log, one.View.Grid).SaveTo(b), TExportOutcome::Saved);
            EXPECT_EQ(ReadAll(a), ReadAll(b)) << what;
        }
    }
}

TEST(SeriesView, ExportOfLongRunsCrossingTheFilesIsTheirBytes) {
    // Runs of whole blocks go file to file where one file holds them, and through memory where
    // they cross from one file into the next.
    std::string bytes;
    // Messages of 40 to 89 letters make lines of 68 to 117 bytes with the line end, 555,000 bytes
    // in all. The changing length and letter show up bytes that are shifted or taken from another
    // line.
    for (int i = 0; i < 6000; ++i)
        bytes += " 27.03.2004 10:00:00 0A1F " + std::string(40 + i % 50, 'a' + i % 26) + "\r\n";
    // Both cuts fall inside a line, so a record begins in one file and ends in the next.
    const std::vector<std::string> parts = {bytes.substr(0, 70001), bytes.substr(70001, 200000),
                                            bytes.substr(270001)};
    TTempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < parts.size(); ++i)
        paths.push_back(dir.Write("f" + std::to_string(i) + ".log", parts[i]));
    TOpened series, one;
    series.Log.LoadFromFiles(paths);
    one.Log.LoadFromFile(dir.Write("whole.log", TSeriesLog::Joined(parts)));
    series.View.ShowLog();
    one.View.ShowLog();
    const std::string out = dir.File("out.log"), expected = dir.File("expected.log");
    ASSERT_EQ(TLineExport(series.Log, series.View.Grid).SaveTo(out), TExportOutcome::Saved);
    ASSERT_EQ(TLineExport(one.Log, one.View.Grid).SaveTo(expected), TExportOutcome::Saved);
    // Compared with == inside EXPECT_TRUE, so that a failure does not print two files of half a
    // megabyte.
    EXPECT_TRUE(ReadAll(out) == ReadAll(expected));
    // None of the series' files is ever written over.
    for (const auto& path : paths)
        EXPECT_EQ(TLineExport(series.Log, series.View.Grid).SaveTo(path), TExportOutcome::OpenLog);
}

// New lines come in behind the marked ones, so the marks set once at the start must still stand at
// rows 2 and 8 after each refresh and rebuild.
TEST(SeriesView, MarksStayWhileTheSeriesGrowsAndTheNextDaysFileJoins) {
    const auto day = [](int d, int lines) {
        std::string bytes;
        for (int i = 0; i < lines; ++i)
            bytes += " " + std::to_string(d) + ".03.2004 10:00:0" + std::to_string(i % 10) +
                     " 0A1F line " + std::to_string(d * 100 + i) + "\r\n";
        return bytes;
    };
    TTempDir dir;
    std::vector<std::string> paths = {dir.Write("20040327.log", day(27, 5)),
                                      dir.Write("20040328.log", day(28, 5))};
    TOpened series;
    series.Log.LoadFromFiles(paths);
    series.View.ShowLog();
    for (const std::size_t row : {2, 8}) { // one row in each file
        series.View.Grid.SelectRow(row);
        series.View.ToggleMarks();
    }
    const auto marked = [&series] {
        std::vector<std::size_t> rows;
        for (std::size_t row = 1; row < series.View.Grid.RowCount(); ++row)
            if (series.View.IsMarkedRow(row))
                rows.push_back(row);
        return rows;
    };
    ASSERT_EQ(marked(), (std::vector<std::size_t>{2, 8}));

    struct TStep {
        const char* what;
        bool nextDay; // else the last file grows
    };
    // The order matters: growth goes to paths.back(), which is the file of the 28th until the next
    // day's file is added.
    for (const TStep& step :
         {TStep{"the last file grows", false}, TStep{"the next day joins", true}}) {
        if (step.nextDay) {
            paths.push_back(dir.Write("20040329.log", day(29, 3)));
        } else {
            // The stream is a temporary and closes at the end of the statement, so the bytes are
            // in the file before the refresh reads it.
            std::ofstream(paths.back(), std::ios::binary | std::ios::app) << day(28, 2);
        }
        ASSERT_TRUE(series.Log.RefreshFromFiles(paths)) << step.what;
        series.View.ShowLog();
        EXPECT_EQ(marked(), (std::vector<std::size_t>{2, 8})) << step.what;
    }
}

TEST(SeriesView, CaptionNamesTheFolderAndTheCountOfFiles) {
    TTempDir dir;
    const std::string folder = dir.Path.filename().string();
    std::vector<std::string> names;
    // As many files as the largest count below asks for; each caption opens the first n of them.
    for (int i = 0; i < 22; ++i) {
        names.push_back("2004032" + std::to_string(i) + ".log");
        dir.Write(names.back(), " 27.03.2004 10:00:00 0A1F line\r\n");
    }
    const auto caption = [&](const std::string& prefix, std::size_t n) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < n; ++i)
            paths.push_back(prefix + names[i]);
        TOpened opened;
        opened.Log.LoadFromFiles(paths);
        return Cp1251::ToUtf8(opened.View.SeriesCaption());
    };
    const std::string absolute = dir.Path.string() + "/";
    // The word follows the Russian plural: 21 takes the form of 1, 22 that of 2, and 11 goes with
    // 5.
    struct {
        std::size_t n;
        const char* ending;
    } counts[] = {{2, " — 2 журнала"},    {4, " — 4 журнала"},  {5, " — 5 журналов"},
                  {11, " — 11 журналов"}, {21, " — 21 журнал"}, {22, " — 22 журнала"}};
    for (const auto& c : counts)
        EXPECT_EQ(caption(absolute, c.n), folder + c.ending);
    EXPECT_EQ(caption(absolute, 1), "") << "one file keeps the program's own title";

    // Names given relative to the working folder name it, not nothing.
    const auto was = std::filesystem::current_path();
    // The working folder belongs to the whole process. The captions are kept in strings and
    // compared once it is set back.
    std::filesystem::current_path(dir.Path);
    const std::string bare = caption("", 2), dotted = caption("./", 2);
    std::filesystem::current_path(dir.Path.parent_path());
    const std::string below = caption(folder + "/", 2);
    std::filesystem::current_path(was);
    EXPECT_EQ(bare, folder + " — 2 журнала");
    EXPECT_EQ(dotted, folder + " — 2 журнала");
    EXPECT_EQ(below, folder + " — 2 журнала");
}
