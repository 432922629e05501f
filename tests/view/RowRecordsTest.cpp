/*
 * Runs the same appends and the same cut on TRowRecords and on a plain vector, then compares the
 * size, each row by index and Find by value.
 */
#include "RowRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(RowRecords, HoldTheRowsAsAddedWhetherTheyRunOrNot) {
    // Each case appends, may shrink, and appends again; the rows must read back as a plain
    // array of them would, whether or not the rows ever left the run 0, 1, 2 ...
    const struct {
        const char* what;
        std::vector<std::uint64_t> first;
        // How many rows the cut between the two appends leaves: 0, 1, 2, 3 cut to 2 and followed
        // by 5 reads 0, 1, 5.
        std::size_t keep;
        std::vector<std::uint64_t> then;
    } cases[] = {
        {"a run", {0, 1, 2, 3}, 4, {4, 5}},
        {"a run, then a gap", {0, 1, 2}, 3, {7, 9}},
        {"no run from the start", {2, 3, 4}, 3, {5}},
        {"a run cut short, then a gap", {0, 1, 2, 3}, 2, {5}},
        {"a gap, cleared, then a run", {0, 5}, 0, {0, 1, 2}},
        {"empty", {}, 0, {}},
    };
    for (const auto& c : cases) {
        TRowRecords rows;
        std::vector<std::uint64_t> expected;
        for (const std::uint64_t r : c.first) {
            rows.PushBack(r);
            expected.push_back(r);
        }
        rows.Shrink(c.keep);
        expected.resize(c.keep);
        for (const std::uint64_t r : c.then) {
            rows.PushBack(r);
            expected.push_back(r);
        }
        ASSERT_EQ(rows.Size(), expected.size()) << c.what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rows[i], expected[i]) << c.what << " row " << i;
            EXPECT_EQ(rows.Find(expected[i]), i) << c.what << " row " << i;
        }
        // 100 lies past the rows of every case. The 0 below is looked for where the first row is
        // greater, as in 2, 3, 4, 5.
        EXPECT_EQ(rows.Find(100), std::nullopt) << c.what;
        if (!expected.empty() && expected.front() > 0) {
            EXPECT_EQ(rows.Find(0), std::nullopt) << c.what;
        }
    }
}
