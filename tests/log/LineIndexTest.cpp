#include "LineIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(LineIndex, StartsAcrossManyStepsOfTheHighBitsComeBackExact) {
    // With 8 low bits the high bits step every 256 bytes, as they do every 4 GiB with 32: lines
    // that cross one step, several at once, or end right on one.
    const struct {
        std::uint64_t length; // with its line end
        char kind;
        std::uint8_t flags;
    } lines[] = {{10, '!', 0},
                 {246, ' ', TLineIndex::LfFollows},
                 {1, ' ', 0}, // an empty line ended by a CR alone, just past the step
                 {3000, '@', TLineIndex::Violation},
                 {255, '+', TLineIndex::LfFollows},
                 {257, '-', 0},
                 {std::uint64_t{1} << 20, '.', TLineIndex::LfFollows | TLineIndex::Violation},
                 {2, '>', 0}};
    for (const std::uint64_t first : {std::uint64_t{0}}) {
        TLineIndex index(8);
        std::vector<std::uint64_t> starts{first};
        for (const auto& line : lines) {
            starts.push_back(starts.back() + line.length);
            index.Add(starts.back(), line.kind, line.flags);
        }
        ASSERT_EQ(index.Count(), std::size(lines));
        for (std::size_t i = 0; i < index.Count(); ++i) {
            EXPECT_EQ(index.Start(i), starts[i]) << i;
            EXPECT_EQ(index.Kind(i), lines[i].kind) << i;
            EXPECT_EQ(index.Has(i, TLineIndex::LfFollows),
                      (lines[i].flags & TLineIndex::LfFollows) != 0)
                << i;
            EXPECT_EQ(index.Has(i, TLineIndex::Violation),
                      (lines[i].flags & TLineIndex::Violation) != 0)
                << i;
            const std::uint64_t lineEnd = (lines[i].flags & TLineIndex::LfFollows) ? 2 : 1;
            EXPECT_EQ(index.Length(i), lines[i].length - lineEnd) << i;
        }
        EXPECT_EQ(index.End(), starts.back());
        index.Clear();
        EXPECT_EQ(index.Count(), 0u);
        EXPECT_EQ(index.End(), 0u);
        index.Add(300, 'x', 0);
        EXPECT_EQ(index.Start(0), 0u);
        EXPECT_EQ(index.End(), 300u) << "no step left over from before the clear";
    }
}
