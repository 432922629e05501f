#include "LineIndex.h"
#include "TempDir.h"
#include "uLog.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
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

TEST(LineIndex, ClearedAfterManyStepsOfTheHighBitsAndRefilledStartsComeBackExact) {
    // With 8 low bits the high bits step in every block of long lines: a first fill over many
    // blocks leaves a long list of steps, which a clear must drop, or the refill's blocks take
    // their high bits from the old list. Refilled over a few blocks, with lines of other lengths
    // that step again, do not step, or step later.
    const struct {
        const char* what;
        std::uint64_t firstLength, refillLength;
        std::size_t refillRecords;
        std::uint64_t refillFrom;
    } cases[] = {
        {"longer lines, a step in each block", 300, 500, 4 * 128 + 7, 0},
        {"short lines, steps only now and then", 300, 3, 6 * 128, 0},
        {"from past the first fill's end", 37, 211, 3 * 128 + 1, 1u << 20},
        {"lines of one byte, no step", 1000, 1, 2 * 128 + 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLineIndex index(8);
        std::uint64_t end = 0;
        for (std::size_t i = 0; i < 40 * 128; ++i)
            index.Add(end += c.firstLength + i % 3, ' ', TLineIndex::LfFollows);
        ASSERT_EQ(index.Start(40 * 128 - 1), end - c.firstLength - (40 * 128 - 1) % 3);

        index.Clear(c.refillFrom);
        std::vector<std::uint64_t> starts{c.refillFrom};
        for (std::size_t i = 0; i < c.refillRecords; ++i) {
            starts.push_back(starts.back() + c.refillLength + i % 2);
            index.Add(starts.back(), '!', 0);
        }
        ASSERT_EQ(index.Count(), c.refillRecords);
        // Backward, so that every block is found from its own start.
        std::size_t wrong = 0;
        for (std::size_t i = index.Count() + 1; i-- > 0;)
            if (index.Start(i) != starts[i] && wrong++ == 0)
                ADD_FAILURE() << "record " << i << " starts at " << index.Start(i) << ", not "
                              << starts[i];
        EXPECT_EQ(wrong, 0u) << "records that start elsewhere";
    }
}

namespace {

// The naive index the compact one must agree with: every record's start, kind and flags.
struct TNaiveIndex {
    std::vector<std::uint64_t> Starts;
    std::string Kinds;
    std::vector<std::uint8_t> Flags;
};

// How a random log's lines are shaped: one shape for a stretch of records, so that the codes
// rebuilt from the records before meet both steady stretches and sudden changes.
enum class TShape { ServerLines, AnyLength, OneLength, Huge, Mixed };

std::uint64_t NextStride(std::mt19937_64& random, TShape shape) {
    auto below = [&](std::uint64_t n) { return random() % n; };
    switch (shape) {
    case TShape::ServerLines: // a server's lines: mostly 40 to 100 bytes, some up to 300
        return below(4) == 0 ? 28 + below(300) : 40 + below(60);
    case TShape::AnyLength:
        return 1 + below(std::uint64_t{1} << below(21));
    case TShape::OneLength:
        return 77;
    case TShape::Huge: // over 64 KiB, megabytes, past 4 GiB at once
        return below(3) == 0   ? 65537 + below(65536)
               : below(2) == 0 ? (std::uint64_t{3} << 20) + below(1000)
                               : (std::uint64_t{1} << 32) + below(std::uint64_t{1} << 33);
    case TShape::Mixed:
        break;
    }
    const std::uint64_t kinds[] = {1, 1, 2, 3, 65536, 65535, 65537, std::uint64_t{1} << 32};
    return below(2) == 0 ? kinds[below(std::size(kinds))] : 1 + below(400);
}

char NextKind(std::mt19937_64& random, bool anyByte) {
    static const char server[] = {' ', '+', '-', '>', '<', '@', '!', '*', '~', '.'};
    return anyByte ? static_cast<char>(random() % 256) : server[random() % std::size(server)];
}

// Checks every accessor of every record; `order` 0 visits them forward, 1 backward, 2 at random.
void ExpectSameIndex(const TLineIndex& index, const TNaiveIndex& naive, int order,
                     std::mt19937_64& random) {
    const std::size_t count = naive.Kinds.size();
    ASSERT_EQ(index.Count(), count);
    ASSERT_EQ(index.End(), naive.Starts.back());
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = order == 0 ? n : order == 1 ? count - 1 - n : random() % count;
        const std::uint64_t lineEnd = (naive.Flags[i] & TLineIndex::LfFollows) ? 2 : 1;
        ASSERT_EQ(index.Start(i), naive.Starts[i]) << i;
        ASSERT_EQ(index.Length(i), naive.Starts[i + 1] - naive.Starts[i] - lineEnd) << i;
        ASSERT_EQ(index.Kind(i), naive.Kinds[i]) << i;
        ASSERT_EQ(index.Has(i, TLineIndex::LfFollows),
                  (naive.Flags[i] & TLineIndex::LfFollows) != 0)
            << i;
        ASSERT_EQ(index.Has(i, TLineIndex::Violation),
                  (naive.Flags[i] & TLineIndex::Violation) != 0)
            << i;
    }
    ASSERT_EQ(index.Start(count), naive.Starts.back());
}

// The scan by kinds visits exactly the records of a range whose kind is in the set, in order:
// over the whole index and over ranges that start and end on odd records and inside chunks,
// with sets of common kinds, of rare ones, of none and of every byte.
void ExpectSameKindScan(const TLineIndex& index, const TNaiveIndex& naive,
                        std::mt19937_64& random) {
    const std::size_t count = naive.Kinds.size();
    for (int round = 0; round < 8; ++round) {
        std::bitset<256> kinds;
        if (round == 1)
            kinds.set();
        else if (round > 1)
            for (int k = 0; k < 1 + round; ++k)
                kinds.set(random() % 2 == 0 && count > 0
                              ? static_cast<unsigned char>(naive.Kinds[random() % count])
                              : random() % 256);
        const std::size_t first = round < 3 ? 0 : random() % (count + 1);
        const std::size_t last = round < 3 ? count : first + random() % (count - first + 1);
        std::vector<std::size_t> expected, visited;
        for (std::size_t i = first; i < last; ++i)
            if (kinds[static_cast<unsigned char>(naive.Kinds[i])])
                expected.push_back(i);
        index.ForEachOfKinds(first, last, kinds, [&](std::size_t i) { visited.push_back(i); });
        ASSERT_EQ(visited, expected) << "round " << round << ", records " << first << ".." << last;
    }
}

} // namespace

TEST(LineIndex, EveryAccessorAgreesWithANaiveIndexOnRandomLogs) {
    // Stretches of each shape of line lengths, of kinds the server writes or any byte, and of
    // flags as a server sets them (CR LF, violations on errors) or at random; read between the
    // appends in every order, with full and with 8-bit low parts of the starts.
    for (const unsigned lowBits : {32u, 8u})
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            std::mt19937_64 random(seed);
            const std::uint64_t first = seed % 2 == 0 ? 0 : random() % 5000000000ull;
            TLineIndex index(lowBits);
            index.Clear(first);
            TNaiveIndex naive{{first}, {}, {}};
            for (int stretch = 0; stretch < 24; ++stretch) {
                const TShape shape = static_cast<TShape>(random() % 5);
                const bool anyKind = random() % 3 == 0;
                const bool anyFlags = random() % 3 == 0;
                // Seed 3 goes past the records that one symbol table serves.
                const std::size_t most = seed == 3 ? 24000 : 6000;
                const std::size_t records = random() % 4 == 0 ? random() % 5 : random() % most;
                for (std::size_t r = 0; r < records; ++r) {
                    const char kind = NextKind(random, anyKind);
                    std::uint8_t flags = anyFlags ? static_cast<std::uint8_t>(random() % 4)
                                                  : std::uint8_t{TLineIndex::LfFollows};
                    if (!anyFlags && kind == '!' && random() % 2 == 0)
                        flags |= TLineIndex::Violation;
                    const std::uint64_t stride =
                        std::max<std::uint64_t>(NextStride(random, shape), 1 + (flags & 1));
                    naive.Starts.push_back(naive.Starts.back() + stride);
                    naive.Kinds.push_back(kind);
                    naive.Flags.push_back(flags);
                    index.Add(naive.Starts.back(), kind, flags);
                }
                if (!naive.Kinds.empty() && random() % 2 == 0) {
                    // A few reads in the middle, as the window does between reloads.
                    const std::size_t i = random() % naive.Kinds.size();
                    ASSERT_EQ(index.Start(i), naive.Starts[i]) << "seed " << seed;
                    ASSERT_EQ(index.Kind(i), naive.Kinds[i]) << "seed " << seed;
                }
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + ", low bits " + std::to_string(lowBits));
            for (int order = 0; order < 3; ++order)
                ExpectSameIndex(index, naive, order, random);
            ExpectSameKindScan(index, naive, random);
            index.Clear();
            EXPECT_EQ(index.Count(), 0u);
            EXPECT_EQ(index.End(), 0u);
        }
}

TEST(LineIndex, ALoadAndEveryReloadAgreeWithANaiveSplitOfTheFile) {
    // A file grown by pieces cut anywhere: lines of every length from empty to megabytes, any
    // first byte, CR LF or a lone CR, errors that name a violation. After each reload that
    // appended, and after a whole load, every record is where a naive split of the bytes puts it.
    const TTempDir dir;
    const std::string path = dir.Write("grown.log", "");
    std::mt19937_64 random(11);
    std::string bytes;
    TLog incremental(path);
    for (int step = 0; step < 16; ++step) {
        std::string piece;
        for (std::size_t lines = random() % 2000; lines > 0; --lines) {
            const std::uint64_t shape = random() % 1000;
            // One line of megabytes in the whole file.
            const std::size_t length = step == 5 && lines == 1 ? (std::size_t{3} << 20) + 17
                                       : shape < 2             ? 65536 + random() % 70000
                                       : shape < 50            ? random() % 3
                                                               : 26 + random() % 120;
            std::string line(length, 'a');
            if (length > 0)
                line[0] = NextKind(random, random() % 4 == 0);
            if (length > 40 && random() % 3 == 0)
                line.replace(26 + random() % (length - 40), 9, "Violation");
            piece += line + (random() % 5 == 0 ? "\r" : "\r\n");
        }
        const std::size_t cut = piece.empty() ? 0 : random() % piece.size();
        for (const std::string& part : {piece.substr(0, cut), piece.substr(cut)}) {
            bytes += part;
            std::ofstream(path, std::ios::binary | std::ios::app) << part;
            incremental.RefreshFromFile(path);
            TLog whole(path);
            for (const TLog* log : {&incremental, &whole}) {
                std::size_t record = 0, start = 0;
                for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
                    if (bytes[i] != '\r')
                        continue;
                    const std::string_view line = std::string_view(bytes).substr(start, i - start);
                    ASSERT_LT(record, log->Count()) << "step " << step;
                    ASSERT_EQ(log->LineStart(record), start) << record;
                    ASSERT_EQ(log->LineLength(record), line.size()) << record;
                    ASSERT_EQ(log->Kind(record), line.empty() ? ' ' : line[0]) << record;
                    ASSERT_EQ(log->IsViolation(record),
                              line.size() > 26 && line[0] == '!' &&
                                  line.substr(26).find("iolation") != std::string_view::npos)
                        << record;
                    ++record;
                    if (bytes[i + 1] == '\n')
                        ++i;
                    start = i + 1;
                }
                ASSERT_EQ(log->Count(), record) << "step " << step;
                ASSERT_EQ(log->LineStart(record), start) << "step " << step;
            }
        }
    }
}

// The counts over a range (the summary's rows by kind, and the empty lines a launch's rows leave
// out) against the naive index: ranges across symbol tables, starting and ending on odd records,
// too short for the tables and long enough, over kinds of any byte (the exceptions) and lines
// empty with and without an LF.
TEST(LineIndex, KindAndEmptyLineCountsOverARangeAgreeWithTheNaiveIndex) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        std::mt19937_64 random(seed);
        TLineIndex index;
        TNaiveIndex naive{{0}, {}, {}};
        while (naive.Kinds.size() < 300000) {
            const TShape shape = static_cast<TShape>(random() % 5);
            const bool anyKind = random() % 3 == 0;
            const bool manyEmpty = random() % 3 == 0;
            const std::size_t records = random() % 20000;
            for (std::size_t r = 0; r < records; ++r) {
                const char kind = NextKind(random, anyKind);
                const std::uint8_t flags = static_cast<std::uint8_t>(random() % 4);
                std::uint64_t stride =
                    shape == TShape::Huge ? 2 + random() % 70000 : NextStride(random, shape);
                if (manyEmpty && random() % 4 == 0)
                    stride = 1;
                stride = std::max<std::uint64_t>(stride, 1 + (flags & 1));
                naive.Starts.push_back(naive.Starts.back() + stride);
                naive.Kinds.push_back(kind);
                naive.Flags.push_back(flags);
                index.Add(naive.Starts.back(), kind, flags);
            }
        }
        const std::size_t count = naive.Kinds.size();
        for (int round = 0; round < 40; ++round) {
            std::size_t first = 0, last = count;
            if (round == 1) {
                first = 131072 - 3; // across the first symbol table's end
                last = 131072 + 5000;
            } else if (round > 1) {
                first = random() % (count + 1);
                const std::size_t most = round % 3 == 0 ? 3000 : count - first + 1;
                last = std::min(count, first + random() % most);
            }
            std::array<std::uint64_t, 256> kinds{}, expectedKinds{};
            std::size_t expectedEmpty = 0;
            for (std::size_t i = first; i < last; ++i) {
                ++expectedKinds[static_cast<unsigned char>(naive.Kinds[i])];
                const std::uint64_t lineEnd = (naive.Flags[i] & TLineIndex::LfFollows) ? 2 : 1;
                expectedEmpty += naive.Starts[i + 1] - naive.Starts[i] == lineEnd ? 1 : 0;
            }
            index.CountKinds(first, last, kinds);
            const std::string what = "seed " + std::to_string(seed) + ", records " +
                                     std::to_string(first) + ".." + std::to_string(last);
            EXPECT_EQ(kinds, expectedKinds) << what;
            EXPECT_EQ(index.EmptyLines(first, last), expectedEmpty) << what;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t lineEnd = (naive.Flags[i] & TLineIndex::LfFollows) ? 2 : 1;
            if (naive.Starts[i + 1] - naive.Starts[i] == lineEnd) {
                ASSERT_TRUE(index.MayBeEmpty(i)) << "seed " << seed << ", record " << i;
            }
        }
    }
}
