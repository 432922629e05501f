// What the window takes from lines as the load and the cursor read them from the file: texts
// found across the seams of the pieces a long line is read in, and the violation mark set at the
// load whatever block edges the word lies across.

#include "LogCursor.h"
#include "LogView.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* Needle = "Needle-Text";

// A log whose second line is longer than three cursor windows and holds the needle at byte
// `at` of the line, between lines that do not hold it.
std::string LongLineLog(std::size_t at) {
    std::string line = "!27.03.2004 10:00:00 0A1F ";
    line.resize(3 * TLogCursor::WindowBytes + 777, 'x');
    line.replace(at, std::string_view(Needle).size(), Needle);
    return " 27.03.2004 10:00:00 0A1F before\r\n" + line +
           "\r\n 27.03.2004 10:00:01 0A1F after\r\n";
}

} // namespace

TEST(LoadedLines, FilterAndFindFindATextAcrossTheSeamsALongLineIsReadIn) {
    // The pieces overlap by the text's length less one; a text that starts a byte earlier or
    // later than that overlap allows must still be found, at every seam.
    const std::size_t size = std::string_view(Needle).size();
    std::vector<std::size_t> places;
    for (std::size_t seam : {MessageColumn + TLogCursor::WindowBytes,
                             MessageColumn + 2 * TLogCursor::WindowBytes - (size - 1)})
        for (std::size_t before = 0; before <= size; ++before)
            places.push_back(seam - before);
    for (const std::size_t at : places) {
        SCOPED_TRACE("the text at byte " + std::to_string(at));
        TTempDir dir;
        TLog log(dir.Write("a.log", LongLineLog(at)));
        ASSERT_EQ(log.Count(), 3u);
        TFilter filter;
        TLogView view(log, filter);
        filter.SetFilterText("needle-TEXT");
        view.ShowLog();
        ASSERT_EQ(view.Grid.RowCount(), 2u) << "the filter keeps the long line alone";
        EXPECT_EQ(view.Grid.RecordIndex(1), 1u);

        filter.Clear();
        view.ShowLog();
        view.Grid.SelectRow(1);
        view.FindText = "NEEDLE-text";
        EXPECT_TRUE(view.FindLogText());
        EXPECT_EQ(view.Grid.Row(), 2u);
        EXPECT_FALSE(log.FileChanged());
    }
}

TEST(LoadedLines, ViolationIsMarkedAtTheLoadWhereverTheWordMeetsABlockEdge) {
    // The load reads the file in 16 KiB blocks; the word may lie across the edge at any byte.
    const std::string word = "violation";
    for (std::size_t split = 0; split <= word.size(); ++split) {
        SCOPED_TRACE("bytes of the word before the edge: " + std::to_string(split));
        std::string bytes;
        while (bytes.size() < 16384 - 200)
            bytes += " 27.03.2004 10:00:00 0A1F filler line\r\n";
        std::string error = "!27.03.2004 10:00:00 0A1F access ";
        const std::size_t lineStart = 16384 - split - error.size();
        bytes.resize(lineStart, ' ');
        bytes.replace(bytes.size() - 2, 2, "\r\n");
        bytes += error + word + " at 0x1\r\n";
        ASSERT_EQ(bytes.find(word), 16384 - split);
        TTempDir dir;
        TLog log(dir.Write("a.log", bytes));
        const std::size_t last = log.Count() - 1;
        ASSERT_EQ(log.Kind(last), '!');
        EXPECT_TRUE(log.IsViolation(last));
        TFilter filter;
        TLogView view(log, filter);
        view.ShowLog();
        EXPECT_EQ(view.RowColours(view.Grid.RowCount() - 1, {}),
                  (TCellColours{Colours::White, Colours::Red}));
    }
}

TEST(LoadedLines, ViolationColoursFollowTheCaseRuleOnThePathTheWindowPaints) {
    // The window paints from the mark the load set, not from the message: the mark must follow
    // the same rule, "iolation" in an error line, with or without the highlight option.
    using namespace Colours;
    const struct {
        const char* line;
        TCellColours highlighted, plain;
    } cases[] = {
        {"!27.03.2004 10:00:00 0A1F access violation", {White, Red}, {White, Red}},
        {"!27.03.2004 10:00:00 0A1F Violation of policy", {White, Red}, {White, Red}},
        {"!27.03.2004 10:00:00 0A1F VIOLATION", {Red, White}, {Black, White}},
        {"*27.03.2004 10:00:00 0A1F violation", {Red, White}, {Black, White}},
        {"@27.03.2004 10:00:00 0A1F violation", {Blue, White}, {Black, White}},
        {"!27.03.2004 10:00:00 violation in the thread", {Red, White}, {Black, White}},
        {"!27.03.2004 10:00:00 0A1F viol ation", {Red, White}, {Black, White}},
    };
    std::string bytes;
    for (const auto& c : cases)
        bytes += std::string(c.line) + "\r\n";
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    TFilter filter;
    TLogView view(log, filter);
    for (const bool highlight : {true, false}) {
        view.HighLightFont = highlight;
        view.ShowLog();
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(view.RowColours(i + 1, {}), highlight ? cases[i].highlighted : cases[i].plain)
                << cases[i].line << (highlight ? "" : ", highlight off");
    }
}
