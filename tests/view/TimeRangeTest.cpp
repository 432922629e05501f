/*
 * Checks a time range laid over the log: which records it lets through, how it is described, how
 * typed text becomes its ends and how the view's commands set it. The view tests parse one fixed
 * set of awkward lines into a log, show it through a filter and read the grid rows back as record
 * numbers. The range test compares these with a plain pass over the same lines, so a change to the
 * lines moves both sides there, while the command test names its record numbers outright. The
 * parsing tests need no log, only a row's time to borrow the date from.
 */
#include "CivilAt.h"
#include "Cp1251.h"
#include "CpText.h"
#include "LogView.h"
#include "NaiveTime.h"
#include "RecordingListener.h"
#include "Timeline.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Undated first lines, a launch, a continuation and a placeholder that carry the time before
// them, a step back, the next day and a step back over midnight.
const std::vector<std::string>& AwkwardLines() {
    // The position of a line here is its record number from 0, which the command test relies on:
    // inserting or reordering lines shifts the numbers it expects.
    static const std::vector<std::string> lines = {
        "~first line, undated",
        " 27.03.2004 08:29:59 0A1C before",
        ".27.03.2004 08:30:00 0001 001KDR Lumivarex started",
        "+27.03.2004 08:30:00 0A1C connected",
        "    continuation of the connect",
        "!27.03.2004 08:30:01 0A1C failed back",
        "----------- 08:31:00 ---- placeholder",
        ">27.03.2004 08:45:00 0B10 receive",
        "<27.03.2004 08:44:59 0B10 step back",
        "@27.03.2004 08:45:01 0B10 letter",
        "!28.03.2004 00:00:00 0A1C next day",
        " 27.03.2004 08:45:00 0B10 back again",
    };
    return lines;
}

// The view works on this object's own log and filter, so a test changes Filter directly and then
// has the view show the log again. Log and Filter must stay declared before View, because members
// are built in declaration order and View is given both.
struct TRangeFixture {
    TRangeFixture() : Log("") {
        for (const std::string& line : AwkwardLines())
            Log.ParseLine(line);
        // Set before a test first shows the log, so the rebuilds that follow are recorded.
        View.Listener = &Listener;
    }
    // Gives the record numbers in grid order. Grid rows count from 1 and records from 0, so with
    // no filter row 6 holds record 5.
    std::vector<std::uint64_t> Rows() const {
        std::vector<std::uint64_t> rows;
        for (std::size_t row = 1; row <= View.Grid.RecordRows(); ++row)
            rows.push_back(*View.Grid.RecordIndex(row));
        return rows;
    }
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
    TRecordingListener Listener;
};

} // namespace

// Each range is paired with each other filter, because a record has to pass both. The ranges lean
// on the edges: "one second" keeps records 2, 3 and 4, the last being a continuation that carries
// 08:30:00, while "over midnight" keeps 9 and 10 but not 11, which steps back to 08:45:00.
TEST(TimeRange, RowsAtTheEdgesCombinedWithEachOtherFilter) {
    using T = std::optional<TCivilSeconds>;
    const struct {
        const char* what;
        T from, to;
    } ranges[] = {
        {"both ends included", At("27.03.2004 08:30:00"), At("27.03.2004 08:45:00")},
        {"one second", At("27.03.2004 08:30:00"), At("27.03.2004 08:30:00")},
        {"open end", At("27.03.2004 08:45:00"), std::nullopt},
        {"open start", std::nullopt, At("27.03.2004 08:30:00")},
        {"a gap with no rows", At("27.03.2004 08:32:00"), At("27.03.2004 08:44:00")},
        {"over midnight", At("27.03.2004 08:45:01"), At("28.03.2004 00:00:00")},
        {"from after to", At("27.03.2004 08:45:00"), At("27.03.2004 08:30:00")},
    };
    const struct {
        const char* what;
        void (*set)(TFilter&);
    } otherFilters[] = {
        {"no other value", [](TFilter&) {}},
        {"kinds", [](TFilter& f) { f.SetFilterChars("!~"); }},
        {"launch", [](TFilter& f) { f.SetFilterLC("KDR"); }},
        {"date", [](TFilter& f) { f.SetFilterDate("27.03.2004"); }},
        {"thread", [](TFilter& f) { f.SetFilterThread("0B10"); }},
        {"text", [](TFilter& f) { f.SetFilterText("BACK"); }},
    };
    // Worked out from the raw lines instead of the log, so the expected rows don't depend on the
    // range code under test. Entry i belongs to record i.
    const auto times = NaiveTimes(AwkwardLines());
    for (const auto& other : otherFilters) {
        for (const auto& range : ranges) {
            // A fresh fixture for each pair, so no filter value or selection carries over from the
            // pair before.
            TRangeFixture f;
            other.set(f.Filter);
            // Copied before the range is set, so it answers for the other filter alone and the
            // loop below applies the range by hand.
            const TFilter otherOnly = f.Filter;
            f.Filter.Time.From = range.from;
            f.Filter.Time.To = range.to;
            f.View.ShowLog();
            std::vector<std::uint64_t> expected;
            // A record without a time fails even when the range is open at one end: up to 08:30:00
            // gives records 1 to 4 and leaves out the undated record 0. Both ends are inclusive,
            // and a start after the end leaves nothing.
            for (std::size_t i = 0; i < f.Log.Count(); ++i)
                if (otherOnly.ItemMatchesFilter(f.Log.Item(i)) && times[i] &&
                    (!range.from || *times[i] >= *range.from) &&
                    (!range.to || *times[i] <= *range.to))
                    expected.push_back(i);
            EXPECT_EQ(f.Rows(), expected) << other.what << ", " << range.what;
            EXPECT_TRUE(f.View.Marks.Filter) << "a range checks miFilter";
            EXPECT_TRUE(f.View.Marks.Filter0Enabled);
        }
    }
}

// The dates are left out only when both ends are set and fall on the same day. Across midnight, or
// with one end open, the full date is written, since a bare time would not tell which day is
// meant. Characters chosen for the filter come before the range.
TEST(TimeRange, DescriptionFollowsTheOtherFiltersAndClearDropsIt) {
    using T = std::optional<TCivilSeconds>;
    const struct {
        const char* chars;
        T from, to;
        const char* description;
    } cases[] = {
        {"", At("27.03.2004 08:30:00"), At("27.03.2004 08:45:00"), " время 08:30:00–08:45:00"},
        {"!", At("27.03.2004 08:30:00"), At("27.03.2004 08:45:00"), "! время 08:30:00–08:45:00"},
        {"", At("27.03.2004 23:00:00"), At("28.03.2004 00:00:00"),
         " время 27.03.2004 23:00:00–28.03.2004 00:00:00"},
        {"", At("27.03.2004 08:45:00"), std::nullopt, " время 27.03.2004 08:45:00–"},
        {"", std::nullopt, At("27.03.2004 08:30:00"), " время –27.03.2004 08:30:00"},
        {"", std::nullopt, std::nullopt, "выкл."},
    };
    for (const auto& c : cases) {
        TFilter filter;
        filter.SetFilterChars(c.chars);
        filter.Time.From = c.from;
        filter.Time.To = c.to;
        EXPECT_EQ(filter.FilterDescription(), Cp(c.description)) << c.description;
        TFilter same = filter, other = filter;
        EXPECT_TRUE(same == filter);
        // Later than the end used in any case and also different from an open end, so the two
        // filters must differ in each case.
        other.Time.To = At("01.01.2005 00:00:00");
        EXPECT_FALSE(other == filter) << "another range is another filter";
        filter.Clear();
        EXPECT_FALSE(filter.Time.IsSet());
    }
}

// Blank text means an open end and needs no row. A full date and time needs no row either, but a
// bare time takes its date from the row and is invalid without one. Missing seconds become 00 for
// a start and 59 for an end, so "08:45" as an end covers the whole minute. Hours need two digits,
// and a date alone or one not in the calendar is refused.
TEST(TimeRange, EditsReadFullAndBareTimesOnTheRowsDate) {
    const TCivilSeconds row = At("27.03.2004 17:05:09");
    using S = TTimeEdit::TState;
    const struct {
        const char* text;
        std::optional<TCivilSeconds> rowTime;
        bool isEnd;
        S state;
        // Left empty where the state carries no time; the loop compares it only for S::Time.
        const char* time;
    } cases[] = {
        {"", row, false, S::Open, ""},
        {"   ", std::nullopt, true, S::Open, ""},
        {"26.03.2004 08:30:00", std::nullopt, false, S::Time, "26.03.2004 08:30:00"},
        {" 08:30:15 ", row, false, S::Time, "27.03.2004 08:30:15"},
        {"08:30", row, false, S::Time, "27.03.2004 08:30:00"},
        {"08:45", row, true, S::Time, "27.03.2004 08:45:59"},
        {"08:45:00", row, true, S::Time, "27.03.2004 08:45:00"},
        {"08:30", std::nullopt, false, S::Invalid, ""},
        {"8:30", row, false, S::Invalid, ""},
        {"24:00", row, false, S::Invalid, ""},
        {"08:30:00x", row, false, S::Invalid, ""},
        {"27.03.2004", row, false, S::Invalid, ""},
        {"31.02.2004 08:30:00", row, false, S::Invalid, ""},
    };
    for (const auto& c : cases) {
        const TTimeEdit edit = ParseTimeEdit(c.text, c.rowTime, c.isEnd);
        EXPECT_EQ(edit.State, c.state) << "'" << c.text << "'";
        if (c.state == S::Time) {
            EXPECT_EQ(FormatCivilDateTime(edit.Time), c.time) << c.text;
        }
    }
    EXPECT_EQ(TTimeRange::EndText(std::nullopt), "");
    // The text of an end must read back as the same moment, while text that can't be read gives an
    // open end and not an error.
    EXPECT_EQ(TTimeRange::EndFromText(TTimeRange::EndText(row)), row);
    EXPECT_EQ(TTimeRange::EndFromText("garbage"), std::nullopt);
}

// The order of the checks shows in the results: two bad values report the start, and the ends are
// compared only once both can be read. On an error neither end is given, even if one was good, as
// with "09:00" and "bad".
TEST(TimeRange, EditsTogetherRefuseABadValueFirstThenAnEndBeforeTheStart) {
    // Bare times take this date, which is why a start of 28.03.2004 00:00:00 with an end of
    // "23:59:59" is reversed: the end falls on the 27th. "08:30:15" to "08:30" is accepted, as the
    // end fills up to 08:30:59.
    const TCivilSeconds row = At("27.03.2004 17:05:09");
    using E = TTimeEdits::TError;
    const struct {
        const char *from, *to;
        E error;
        const char *rangeFrom, *rangeTo; // "" for an open end
    } cases[] = {
        {"", "", E::None, "", ""},
        {"08:30", "", E::None, "27.03.2004 08:30:00", ""},
        {"", "08:30", E::None, "", "27.03.2004 08:30:59"},
        {"08:30:15", "08:30:15", E::None, "27.03.2004 08:30:15", "27.03.2004 08:30:15"},
        {"08:30:15", "08:30", E::None, "27.03.2004 08:30:15", "27.03.2004 08:30:59"},
        {"08:30:15", "08:30:14", E::Reversed, "", ""},
        {"08:31", "08:30", E::Reversed, "", ""},
        {"28.03.2004 00:00:00", "23:59:59", E::Reversed, "", ""},
        {"26.03.2004 23:00:00", "08:00", E::None, "26.03.2004 23:00:00", "27.03.2004 08:00:59"},
        {"26.03.2004 23:00", "27.03.2004 08:00", E::None, "26.03.2004 23:00:00",
         "27.03.2004 08:00:59"},
        {"26.03.2004  23:00", "", E::FromInvalid, "", ""},
        {"", "30.02.2004 08:00", E::ToInvalid, "", ""},
        {"bad", "08:00", E::FromInvalid, "", ""},
        {"09:00", "bad", E::ToInvalid, "", ""},
        {"bad", "bad", E::FromInvalid, "", ""},
    };
    // Turns an open end into "", the way the table writes it.
    auto text = [](const std::optional<TCivilSeconds>& t) {
        return t ? FormatCivilDateTime(*t) : std::string();
    };
    for (const auto& c : cases) {
        const TTimeEdits edits = ParseTimeEdits(c.from, c.to, row);
        const std::string what = std::string("'") + c.from + "' to '" + c.to + "'";
        EXPECT_EQ(edits.Error, c.error) << what;
        EXPECT_EQ(text(edits.From), c.rangeFrom) << what;
        EXPECT_EQ(text(edits.To), c.rangeTo) << what;
    }
}

TEST(TimeRange, CommandsTakeTheCurrentRowsTimeKeepItSelectedAndRebuildOnce) {
    TRangeFixture f;
    f.View.ShowLog();
    f.View.Grid.SelectRow(6); // record 5, "failed back" at 08:30:01
    // Drops the calls made by the first showing, so the count below covers the command alone.
    f.Listener.Calls.clear();
    ShowFromThisTime(f.View);
    EXPECT_EQ(f.Filter.Time.From, At("27.03.2004 08:30:01"));
    EXPECT_FALSE(f.Filter.Time.To);
    EXPECT_EQ(f.Rows(), (std::vector<std::uint64_t>{5, 6, 7, 8, 9, 10, 11}))
        << "the placeholder carries 08:30:01 and passes";
    // SelectedItem is a record number, not a row: record 5 has moved from row 6 to row 1 of the
    // filtered grid.
    EXPECT_EQ(f.View.SelectedItem, 5) << "the same record stays selected";
    EXPECT_EQ(std::count(f.Listener.Calls.begin(), f.Listener.Calls.end(), 'R'), 1);

    // The rows are now records 5, 6, 7, 8 and on, so row 4 is record 8.
    f.View.Grid.SelectRow(4); // record 8, the step back to 08:44:59
    ShowUntilThisTime(f.View);
    EXPECT_EQ(f.Filter.Time.To, At("27.03.2004 08:44:59"));
    // The start set before still holds, and the range goes by time and not by position: record 7
    // stands before record 8 in the log but is dropped, because its 08:45:00 is past the new end.
    EXPECT_EQ(f.Rows(), (std::vector<std::uint64_t>{5, 6, 8}));
    EXPECT_EQ(f.View.SelectedItem, 8);
    EXPECT_EQ(f.View.StatusPanels[2], Cp("Фильтр:  время 08:30:01–08:44:59"));

    // A row without a time changes nothing, and still rebuilds once.
    f.View.ClearFilter();
    // With the filter cleared the grid starts at record 0 again.
    f.View.Grid.SelectRow(1); // record 0, undated
    f.Listener.Calls.clear();
    ShowFromThisTime(f.View);
    EXPECT_FALSE(f.Filter.Time.IsSet());
    EXPECT_EQ(std::count(f.Listener.Calls.begin(), f.Listener.Calls.end(), 'R'), 1);
}

TEST(TimeRange, FreshLogsAtTheSameAddressAreNotAnsweredFromTheOldOnesDecision) {
    // A driver that makes a fresh log per case may build each at the address of the one before,
    // with as many loads behind it: a decision kept from the old log must not answer the new.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        // One entry for each line, in the same order. The logs all have three lines, so their
        // record counts can't tell them apart.
        std::vector<bool> passes;
    } logs[] = {
        {"all in the range",
         {" 27.03.2004 08:30:00 0001 a", " 27.03.2004 08:30:01 0001 b",
          " 27.03.2004 08:30:02 0001 c"},
         {true, true, true}},
        {"all after it",
         {" 27.03.2004 09:00:00 0001 a", " 27.03.2004 09:00:01 0001 b",
          " 27.03.2004 09:00:02 0001 c"},
         {false, false, false}},
        {"the first in it, the rest after",
         {" 27.03.2004 08:30:05 0001 a", " 27.03.2004 08:30:06 0001 b",
          " 27.03.2004 09:00:00 0001 c"},
         {true, true, false}},
        {"undated first",
         {"undated", " 27.03.2004 08:30:00 0001 b", "still 08:30:00"},
         {false, true, true}},
    };
    // One range serves all the logs on purpose: a new one for each log would have no earlier
    // decision to keep, and the test would prove nothing.
    TTimeRange range;
    range.From = At("27.03.2004 08:00:00");
    range.To = At("27.03.2004 08:59:59");
    std::optional<TLog> log;
    const TLog* address = nullptr;
    for (const auto& c : logs) {
        // Destroys the previous log and builds the next in the optional's own storage, which is
        // what gives them the same address.
        log.emplace("");
        if (address) {
            // Stops the test if the addresses differ, since the checks after it would then pass
            // without trying the case.
            ASSERT_EQ(&*log, address) << "the case needs the same address";
        }
        address = &*log;
        for (const std::string& line : c.lines)
            log->ParseLine(line);
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            EXPECT_EQ(range.RecordMatches(*log, i), c.passes[i]) << c.what << ", record " << i;
        }
    }
}
