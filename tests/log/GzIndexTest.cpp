// A compressed file read in place: one pass gives exactly the bytes gzip would, any part is read
// back from the restart points exactly, and a damaged or cut archive gives what precedes the
// damage and says where.

#include "GzIndex.h"
#include "Gzip.h"
#include "LogGenerator.h"
#include "MyUtils.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>

namespace {

// Adds whole lines until the size is reached, so the text can be somewhat longer than asked. Tests
// therefore use its real size.
std::string LogText(std::uint64_t seed, std::size_t bytes) {
    TLogGenerator generator(seed);
    std::string text;
    while (text.size() < bytes)
        text += generator.NextLine();
    return text;
}

// The seed is fixed and the generator's sequence is set by the standard, so each run gets the same
// bytes. Deflate finds nothing to shorten in them.
std::string RandomBytes(std::uint64_t seed, std::size_t bytes) {
    std::mt19937_64 random(seed);
    std::string text(bytes, '\0');
    for (char& c : text)
        c = static_cast<char>(random());
    return text;
}

// Lines of megabytes: letters without a line end for megabytes, between short log lines.
std::string HugeLines() {
    std::mt19937_64 random(7);
    std::string text = LogText(3, 200000);
    // The two long lines have 3145728 and 2621440 letters, with ordinary log lines before, between
    // and after them.
    for (std::size_t length : {std::size_t{3} << 20, std::size_t{5} << 19}) {
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + random() % 26));
        text += "\r\n" + LogText(4, 100000);
    }
    return text;
}

// The descriptor is handed to the index and not closed here. The name log.gz matters too, as the
// last test cuts the file short under that name.
std::unique_ptr<TGzIndex> OpenIndex(const TTempDir& dir, const std::string& packed) {
    const std::string path = dir.Write("log.gz", packed);
    return std::make_unique<TGzIndex>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Runs the one full pass and joins its pieces in the order they come. The tests do this before the
// first Read, which works from what the pass recorded.
std::string Pass(TGzIndex& index) {
    std::string out;
    index.Scan([&out](const char* bytes, std::size_t length) { out.append(bytes, length); });
    return out;
}

// Reads back every kind of range the log asks for: single blocks anywhere (a paint after a
// jump), backwards, across restart points, and front to back a megabyte at a time (a filter).
void ExpectReadsMatch(const TGzIndex& index, const std::string& plain, const char* what) {
    std::mt19937_64 random(11);
    std::string out;
    // The check for an empty text guards the remainder below against a division by zero; archives
    // that give no output come through here as well.
    for (int i = 0; i < 120 && !plain.empty(); ++i) {
        const std::size_t offset = random() % plain.size();
        const std::size_t length =
            std::min<std::size_t>(1 + random() % 300000, plain.size() - offset);
        // Wipes the buffer, so that bytes left from the read before cannot pass for a correct
        // result.
        out.assign(length, '\0');
        // A failed ASSERT leaves only this helper; the calling test goes on with its next case.
        ASSERT_EQ(index.Read(offset, length, out.data()), length) << what << " at " << offset;
        ASSERT_TRUE(out == plain.substr(offset, length)) << what << " at " << offset;
    }
    for (std::size_t offset = plain.size(); offset > 0;) {
        // The length is taken before the offset moves back, so the read never passes the end of
        // the text. For 1500000 bytes the reads start at 800000, 100000 and 0; the one at 0 ends
        // the loop.
        const std::size_t length = std::min<std::size_t>(16384, offset);
        offset -= std::min<std::size_t>(offset, 700000); // backwards, over restart points
        out.assign(length, '\0');
        ASSERT_EQ(index.Read(offset, length, out.data()), length) << what << " at " << offset;
        ASSERT_TRUE(out == plain.substr(offset, length)) << what << " at " << offset;
    }
    std::string whole;
    // The step is the size that the body gave to out. It is at least 1 while offset is below the
    // end, so the loop finishes.
    for (std::size_t offset = 0; offset < plain.size(); offset += out.size()) {
        out.assign(std::min<std::size_t>(1 << 20, plain.size() - offset), '\0');
        ASSERT_EQ(index.Read(offset, out.size(), out.data()), out.size()) << what;
        whole += out;
    }
    EXPECT_TRUE(whole == plain) << what << ": read front to back";
    char byte = 0;
    EXPECT_EQ(index.Read(plain.size(), 1, &byte), 0u) << what << ": nothing past the end";
}

} // namespace

// Gzip members placed one after another stand for their texts joined, so however a case is split
// or padded, the pass must give the same plain text. Reads are then compared at offsets that
// ignore member borders.
TEST(GzIndex, PassAndReadsGiveThePlainBytesOfEveryKindOfArchive) {
    const std::string log = LogText(1, 6 << 20);
    const std::string random = RandomBytes(2, 5 << 20);
    const std::string huge = HugeLines();
    const struct {
        const char* what;
        std::string plain;
        std::string packed;
    } cases[] = {
        {"a log, best compression", log, GzipBytes(log, 9)},
        {"a log, fastest compression", log, GzipBytes(log, 1)},
        {"random bytes (stored blocks)", random, GzipBytes(random)},
        {"lines of megabytes", huge, GzipBytes(huge)},
        {"several members, an empty one among them", log,
         GzipBytes(log.substr(0, 2500000)) + GzipBytes("") + GzipBytes(log.substr(2500000, 3)) +
             GzipBytes(log.substr(2500003))},
        {"many small members", log.substr(0, 3 << 20),
         [&log] {
             std::string packed;
             // 3145728 bytes in steps of 100000 make 32 members, the last with 45728 bytes.
             for (std::size_t at = 0; at < (3u << 20); at += 100000)
                 packed +=
                     GzipBytes(log.substr(at, std::min<std::size_t>(100000, (3u << 20) - at)));
             return packed;
         }()},
        {"several members then zero padding", log,
         GzipBytes(log.substr(0, 4000000)) + GzipBytes(log.substr(4000000)) +
             std::string(10000, '\0')},
        {"nothing compressed", "", GzipBytes("")},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const auto index = OpenIndex(dir, c.packed);
        EXPECT_TRUE(Pass(*index) == c.plain) << c.what;
        EXPECT_TRUE(index->Finished()) << c.what;
        EXPECT_EQ(index->Damage().Kind, TGzIndex::TDamageKind::None)
            << c.what << ": " << index->Damage().Message;
        EXPECT_EQ(index->Size(), c.plain.size()) << c.what;
        // The compressed input must be used up to its last byte, including an empty member and the
        // zero padding behind the last one.
        EXPECT_EQ(index->InputDone(), c.packed.size()) << c.what;
        ExpectReadsMatch(*index, c.plain, c.what);
    }
}

// Damage is placed in the header, the compressed data, the trailer or behind the last member. In
// each case the pass must stop there, report the kind and place, and leave an index whose reads
// agree with what came out.
TEST(GzIndex, DamagedOrCutArchiveGivesWhatPrecedesAndSaysWhere) {
    const std::string first = LogText(5, 3 << 20);
    const std::string second = LogText(6, 2 << 20);
    const std::string one = GzipBytes(first);
    const std::string two = GzipBytes(second);
    using K = TGzIndex::TDamageKind;
    const struct {
        const char* what;
        std::string packed;
        K kind;
        // Where the damage lies in the plain bytes, when it is known exactly; else only some
        // prefix of the plain bytes comes out.
        std::size_t at;
    } cases[] = {
        {"an empty file", "", K::Cut, 0},
        {"cut inside the header", one.substr(0, 5), K::Cut, 0},
        {"cut in the middle", one.substr(0, one.size() / 2), K::Cut, SIZE_MAX},
        {"cut inside the trailer", one.substr(0, one.size() - 3), K::Cut, first.size()},
        {"cut inside the second member", one + two.substr(0, two.size() / 3), K::Cut, SIZE_MAX},
        {"not gzip at all", "!27.03.2004 08:00:00 0001 plain text\r\n", K::Damaged, 0},
        {"the first block of an invalid type",
         [&one] {
             // A gzip header without optional fields takes 10 bytes, so index 10 is the first
             // deflate byte. Its lowest bit marks the last block and the next two hold the type;
             // setting all three gives type 3, which is not allowed.
             std::string bad = one;
             bad[10] = static_cast<char>(bad[10] | 7); // last block, type 3
             return bad;
         }(),
         K::Damaged, 0},
        {"the second member's first block of an invalid type",
         [&one, &two] {
             std::string bad = one + two;
             // The same change behind the first member, whose text must still come out in full.
             bad[one.size() + 10] = static_cast<char>(bad[one.size() + 10] | 7);
             return bad;
         }(),
         K::Damaged, first.size()},
        {"the first member's check sum wrong",
         [&one, &two] {
             std::string bad = one + two;
             // The trailer is 8 bytes long and starts with the check sum, so one bit is flipped
             // there. The mismatch shows only after the member's text is out, hence damage at
             // first.size() and nothing from the second member.
             bad[one.size() - 8] = static_cast<char>(bad[one.size() - 8] ^ 1);
             return bad;
         }(),
         K::Damaged, first.size()},
        {"garbage after the last member", one + "garbage", K::Damaged, first.size()},
        {"garbage after zero padding", one + std::string(100, '\0') + "x", K::Damaged,
         first.size()},
        {"bytes flipped in the middle",
         [&one] {
             std::string bad = one;
             // Inverts 64 bytes in the middle of the compressed data. How far the decoder gets
             // beyond them is not known in advance, so the case gives no exact place.
             for (std::size_t i = one.size() / 2; i < one.size() / 2 + 64; ++i)
                 bad[i] = static_cast<char>(~bad[i]);
             return bad;
         }(),
         K::Damaged, SIZE_MAX},
    };
    const std::string plain = first + second;
    for (const auto& c : cases) {
        TTempDir dir;
        const auto index = OpenIndex(dir, c.packed);
        const std::string out = Pass(*index);
        const TGzIndex::TDamage& damage = index->Damage();
        EXPECT_EQ(damage.Kind, c.kind) << c.what << ": " << damage.Message;
        EXPECT_FALSE(damage.Message.empty()) << c.what;
        // Offset counts plain bytes and must equal what the pass gave out; InputOffset counts
        // compressed bytes and is only bounded by the archive's size.
        EXPECT_EQ(damage.Offset, out.size()) << c.what;
        EXPECT_EQ(index->Size(), out.size()) << c.what;
        EXPECT_LE(damage.InputOffset, c.packed.size()) << c.what;
        if (c.at != SIZE_MAX) {
            EXPECT_EQ(out.size(), c.at) << c.what;
        }
        // Flipped bytes may decode into a few wrong bytes before the decoder can tell; up to
        // the block before them, what comes out is the log.
        const std::size_t trusted = c.kind == K::Damaged && c.at == SIZE_MAX
                                        ? std::min<std::size_t>(out.size(), first.size() / 3)
                                        : out.size();
        EXPECT_TRUE(out.substr(0, trusted) == plain.substr(0, trusted)) << c.what;
        if (c.kind == K::Cut || c.at != SIZE_MAX) {
            EXPECT_TRUE(out == plain.substr(0, out.size())) << c.what;
        }
        // Compared with the output of the pass and not with the plain text: even bytes decoded
        // wrongly after the flip must read back the same way.
        ExpectReadsMatch(*index, out, c.what);
    }
}

// Bounds the restart points from both sides: too many cost memory, too few make a read decompress
// a long stretch before it reaches its offset.
TEST(GzIndex, RestartPointsTakeAtMostThreeHundredthsOfTheOutput) {
    const struct {
        const char* what;
        std::string plain;
    } cases[] = {
        {"a log", LogText(8, 24 << 20)},
        {"random bytes", RandomBytes(9, 12 << 20)},
    };
    // Log text and random bytes are the two extremes here: one shrinks well, the other hardly at
    // all, and the same limit holds for both.
    for (const auto& c : cases) {
        TTempDir dir;
        const auto index = OpenIndex(dir, GzipBytes(c.plain, 6));
        Pass(*index);
        const double ratio =
            static_cast<double>(index->RestartBytes()) / static_cast<double>(c.plain.size());
        // The limit is relative to the plain size: for 24 MiB of log it allows about 0.72 MiB of
        // restart data.
        EXPECT_LE(ratio, 0.03) << c.what;
        // A point every few megabytes at most, or a read would decompress that much.
        EXPECT_GE(index->RestartCount(), c.plain.size() / (4 * TGzIndex::Span)) << c.what;
    }
}

TEST(GzIndex, ReadFailsWhereTheFileNoLongerHoldsTheArchive) {
    // The file rewritten under the index: what a read gives back is short, never made up from
    // bytes the pass did not read.
    TTempDir dir;
    const std::string plain = LogText(10, 4 << 20);
    const std::string packed = GzipBytes(plain);
    const auto index = OpenIndex(dir, packed);
    Pass(*index);
    // Shortens the same file that the index holds open, so reads find only the first half of the
    // archive. The pass before it has seen the whole.
    ASSERT_EQ(::truncate(dir.File("log.gz").c_str(), static_cast<off_t>(packed.size() / 2)), 0);
    std::string out(plain.size(), '\0');
    // Asks for the full text at once. The count returned is the only word on how much of the
    // buffer is valid, so just that much is compared.
    const std::size_t got = index->Read(0, out.size(), out.data());
    EXPECT_LT(got, plain.size());
    EXPECT_TRUE(out.substr(0, got) == plain.substr(0, got));
}
