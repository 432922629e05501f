// The error list keeps only every 64th entry's row and finds the others from the log's kinds:
// every entry, in any order of asking, must be the row a list of every error row would hold.

#include "LogView.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The rows of the grid whose record is an error line, as the rebuild used to list them.
std::vector<std::size_t> EveryErrorRow(const TLog& log, const TLogGrid& grid) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 1; row <= grid.RecordRows(); ++row)
        if (log.Kind(static_cast<std::size_t>(*grid.RecordIndex(row))) == '!')
            rows.push_back(row);
    return rows;
}

void AddLines(TLog& log, std::mt19937_64& random, std::size_t count) {
    static const char kinds[] = {'!', '!', '*', ' ', '+', '.'};
    for (std::size_t i = 0; i < count; ++i) {
        // Stretches without any error between dense ones: entries far apart and close.
        const bool quiet = (log.Count() / 700) % 2 == 1;
        const char kind = quiet ? '+' : kinds[random() % std::size(kinds)];
        std::string line(1, kind);
        line.append("27.03.2004 10:00:00 0A1F ").append(random() % 2 ? "keep" : "drop");
        log.ParseLine(line.append(std::to_string(i)));
    }
}

} // namespace

TEST(ErrorRows, EveryEntryIsTheRowOfItsErrorInAnyOrderAndAfterAppendedRecords) {
    const char* filters[][2] = {{"", ""}, {"!", ""}, {"!+", ""}, {"", "keep"}, {"+", ""}};
    for (const auto& filter : filters) {
        SCOPED_TRACE(std::string("kinds '") + filter[0] + "' text '" + filter[1] + "'");
        std::mt19937_64 random(3);
        TLog log("");
        TFilter chosen;
        chosen.SetFilterChars(filter[0]);
        chosen.SetFilterText(filter[1]);
        TLogView view(log, chosen);
        view.Grid.SetVisibleRows(10);
        AddLines(log, random, 3000);
        for (int rebuild = 0; rebuild < 3; ++rebuild) {
            view.ShowLog();
            const std::vector<std::size_t> expected = EveryErrorRow(log, view.Grid);
            ASSERT_EQ(view.ErrorRows.size(), expected.size());
            EXPECT_TRUE(view.ErrorRows == expected) << "in grid order";
            EXPECT_EQ(view.ErrorIndex, static_cast<int>(expected.size()) - 1)
                << "the last entry is picked";
            for (std::size_t n = 0; n < expected.size(); ++n) {
                const std::size_t k =
                    n % 2 == 0 ? expected.size() - 1 - n / 2 : random() % expected.size();
                ASSERT_EQ(view.ErrorRows[k], expected[k]) << k;
            }
            if (!expected.empty()) {
                const std::size_t k = random() % expected.size();
                view.ErrorIndex = static_cast<int>(k);
                view.GoToError();
                EXPECT_EQ(view.Grid.Row(), expected[k]) << "the jump selects the entry's row";
            }
            // The next rebuild visits only these records and appends their rows and entries.
            AddLines(log, random, 1 + random() % 500);
        }
    }
}

TEST(ErrorRows, AnEntryLookedUpBeforeAFilterChangeLeavesNoTraceAfterIt) {
    // An entry looked up, the filter changed and the rows rebuilt whole, then a later entry of
    // the same group of 64 asked for first: it is the row of the new rows' error, not one found
    // on from the entry looked up in the rows before.
    const struct {
        const char* kindsBefore;
        const char* kindsAfter;
        const char* textAfter;
        std::size_t before, after; // the entries asked for
    } cases[] = {
        {"", "!", "", 3, 10},
        {"!", "", "", 3, 10},
        {"", "", "keep", 5, 63},
        {"!+", "!", "drop", 64, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("kinds '") + c.kindsBefore + "', then '" + c.kindsAfter +
                     "' and text '" + c.textAfter + "'");
        std::mt19937_64 random(7);
        TLog log("");
        TFilter chosen;
        chosen.SetFilterChars(c.kindsBefore);
        TLogView view(log, chosen);
        view.Grid.SetVisibleRows(10);
        AddLines(log, random, 3000);
        view.ShowLog();
        ASSERT_GT(view.ErrorRows.size(), c.before);
        EXPECT_EQ(view.ErrorRows[c.before], EveryErrorRow(log, view.Grid)[c.before]);

        chosen.SetFilterChars(c.kindsAfter);
        chosen.SetFilterText(c.textAfter);
        view.ShowLog();
        const std::vector<std::size_t> expected = EveryErrorRow(log, view.Grid);
        ASSERT_GT(expected.size(), c.after);
        EXPECT_EQ(view.ErrorRows[c.after], expected[c.after]);
        EXPECT_TRUE(view.ErrorRows == expected);
    }
}
