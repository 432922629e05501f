/*
 * Checks the log window's filter from both sides: which records it lets through and how it
 * describes itself in words. Each predicate case parses one line into a log of its own and asks a
 * filter built from five strings about that log's item, so kinds, launch code, date, thread and
 * text are judged on fields the real parser cut. The remaining tests need no log, apart from the
 * one on clearing, which uses a record to show that nothing is left to reject it.
 */
#include "Filter.h"
#include "Cp1251.h"
#include "CpText.h"

#include <gtest/gtest.h>

namespace {

// A log of one record per line, for testing the predicate on real items.
struct TOneLineLog {
    explicit TOneLineLog(const std::string& line) : Log("") { Log.ParseLine(line); }
    TLogItem Item() const { return Log.Item(0); }
    TLog Log;
};

// All five arguments are strings, so two swapped ones still compile. The launch code comes before
// the date here, while the description prints the date first.
TFilter MakeFilter(const std::string& chars, const std::string& lc, const std::string& date,
                   const std::string& thread, const std::string& text) {
    TFilter filter;
    filter.SetFilterChars(chars);
    filter.SetFilterLC(lc);
    filter.SetFilterDate(date);
    filter.SetFilterThread(thread);
    filter.SetFilterText(text);
    return filter;
}

} // namespace

TEST(Filter, BoundedValues_KeepTheirFirstCharactersOnEveryStore) {
    TFilter filter;
    filter.SetFilterLC("ABCDE");
    filter.SetFilterDate("27.03.2004 and more");
    filter.SetFilterThread("0A1F2");
    EXPECT_EQ(filter.FilterLC(), "ABC");
    EXPECT_EQ(filter.FilterDate(), "27.03.2004");
    EXPECT_EQ(filter.FilterThread(), "0A1F");
    // A shorter value after a longer one must replace it whole: a "C" left over from "ABC" would
    // show here.
    filter.SetFilterLC("AB");
    EXPECT_EQ(filter.FilterLC(), "AB");
}

TEST(Filter, ItemMatchesFilter_TestsEachValueAsDocumented) {
    const std::string record = "!27.03.2004 10:00:00 0A1F SMTP Error: " + Cp("Ящик ПЕРЕПОЛНЕН");
    const struct {
        const char* name;
        std::string chars, lc, date, thread, text;
        std::string line;
        bool passes;
    } cases[] = {
        {"no filter", "", "", "", "", "", record, true},
        {"kind listed", "@!", "", "", "", "", record, true},
        {"kind not listed", "+-", "", "", "", "", record, false},
        {"star is not bang", "!", "", "", "", "", "*27.03.2004 10:00:00 0A1F x", false},
        {"space selects information", " ", "", "", "", "", " 27.03.2004 10:00:00 0A1F x", true},
        {"empty line is of kind space", " ", "", "", "", "", "", true},
        {"launch exact", "", "???", "", "", "", record, true},
        {"launch prefix is no match", "", "??", "", "", "", record, false},
        {"date exact", "", "", "27.03.2004", "", "", record, true},
        {"short date is no match", "", "", "27.03.04", "", "", record, false},
        {"date prefix is no match", "", "", "27.03", "", "", record, false},
        {"thread exact", "", "", "", "0A1F", "", record, true},
        {"thread case matters", "", "", "", "0a1f", "", record, false},
        {"text any case, Latin", "", "", "", "", "error", record, true},
        {"text any case, Cyrillic", "", "", "", "", Cp("переполнен"), record, true},
        {"text capitals, Cyrillic", "", "", "", "", Cp("ЯЩИК"), record, true},
        {"text absent", "", "", "", "", "violation", record, false},
        {"text only searched in the message", "", "", "", "", "0A1F", record, false},
        {"all at once", "!", "???", "27.03.2004", "0A1F", "smtp", record, true},
    };
    for (const auto& c : cases) {
        const TFilter filter = MakeFilter(c.chars, c.lc, c.date, c.thread, c.text);
        // The temporary log lives until the whole comparison is done, so the item's log still
        // exists while the filter looks at it.
        EXPECT_EQ(filter.ItemMatchesFilter(TOneLineLog(c.line).Item()), c.passes) << c.name;
    }
}

TEST(Filter, FilterDescription_ListsKindsDateLaunchThreadText) {
    // A date alone gives " 27.03.2004": the separating blank stays although no kinds stand before
    // it. A single blank as the kinds is a filter in its own right, so it gives " " and not the
    // word for switched off.
    const struct {
        std::string chars, lc, date, thread, text;
        std::string expected;
    } cases[] = {
        {"", "", "", "", "", Cp("выкл.")},
        {"", "", "27.03.2004", "", "", " 27.03.2004"},
        {"!@", "QRT", "", "", "smtp", "!@ QRT \"smtp\""},
        {"+-", "ABC", "27.03.2004", "0A1F", "x y", "+- 27.03.2004 ABC 0A1F \"x y\""},
        {" ", "", "", "", "", " "},
    };
    for (const auto& c : cases) {
        const TFilter filter = MakeFilter(c.chars, c.lc, c.date, c.thread, c.text);
        EXPECT_EQ(filter.FilterDescription(), c.expected);
    }
}

TEST(Filter, Clear_EmptiesAllFiveValues) {
    TFilter filter;
    filter.SetFilterChars("!");
    filter.SetFilterLC("A");
    filter.SetFilterDate("d");
    filter.SetFilterThread("t");
    filter.SetFilterText("x");
    filter.Clear();
    // The line is of kind '+' and has no "x", so a kind or text left behind would reject it; a
    // leftover date, launch code or thread would show in the description below.
    EXPECT_TRUE(filter.ItemMatchesFilter(TOneLineLog("+anything").Item()));
    EXPECT_EQ(filter.FilterDescription(), Cp("выкл."));
}
