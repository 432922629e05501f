// A log in a compressed file: loaded, read back, filtered and reloaded, it is exactly the log its
// uncompressed file gives; a damaged or cut archive is the log of the bytes before the damage.

#include "Gzip.h"
#include "LogCursor.h"
#include "LogGenerator.h"
#include "TempDir.h"
#include "uLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct TArchiveRecord {
    std::string Source, LC;
    char Kind;
    bool CrLf, Violation;
    std::uint64_t Start;
    bool operator==(const TArchiveRecord&) const = default;
};

// Every record as the window would take it.
std::vector<TArchiveRecord> ArchiveRecords(const TLog& log) {
    std::vector<TArchiveRecord> records;
    for (std::size_t i = 0; i < log.Count(); ++i) {
        const TLogItem item = log.Item(i);
        records.push_back({std::string(item.Source()), std::string(item.LC()), log.Kind(i),
                           log.EndsWithCrLf(i), log.IsViolation(i), log.LineStart(i)});
    }
    return records;
}

// The lines front to back, as a filter reads them.
std::vector<std::string> CursorLines(const TLog& log) {
    TLogCursor cursor(log);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.Count(); ++i)
        lines.emplace_back(cursor.Line(i));
    return lines;
}

void ExpectSameLog(const TLog& gz, const TLog& plain, const std::string& what) {
    ASSERT_EQ(gz.Count(), plain.Count()) << what;
    EXPECT_TRUE(ArchiveRecords(gz) == ArchiveRecords(plain)) << what;
    EXPECT_TRUE(CursorLines(gz) == CursorLines(plain)) << what;
    // Lines here and there, as jumps about the log read them.
    std::mt19937 random(5);
    for (int jump = 0; jump < 100 && gz.Count() > 0; ++jump) {
        const std::size_t i = random() % gz.Count();
        ASSERT_EQ(gz.Item(i).Source(), plain.Item(i).Source()) << what << " record " << i;
    }
    EXPECT_EQ(gz.CurrentLC, plain.CurrentLC) << what;
    EXPECT_EQ(gz.TimeIndex().Count(), plain.TimeIndex().Count()) << what;
    for (std::size_t i = 0; i < gz.Count(); i += 97) {
        ASSERT_EQ(gz.TimeIndex().HasTime(i), plain.TimeIndex().HasTime(i)) << what << " " << i;
        if (gz.TimeIndex().HasTime(i)) {
            EXPECT_EQ(gz.TimeIndex().Time(i), plain.TimeIndex().Time(i)) << what << " " << i;
        }
    }
    EXPECT_FALSE(gz.FileChanged()) << what;
}

std::string GeneratedLog(std::uint64_t seed, std::size_t bytes) {
    TLogGenerator generator(seed);
    std::string text;
    while (text.size() < bytes)
        text += generator.NextLine();
    return text;
}

} // namespace

TEST(GzLog, CompressedFileLoadsAsItsUncompressedFile) {
    const std::string generated = GeneratedLog(21, 5 << 20);
    const std::string line = "!27.03.2004 10:00:00 0A1F ";
    const struct {
        const char* what;
        std::string plain;
    } cases[] = {
        {"a generated log", generated},
        {"a last line without its line end", generated + line + "unfinished"},
        {"a last line whose CR is the last byte", generated + line + "cr\r"},
        {"an empty file", ""},
        {"no line end at all", line + "only"},
        {"no dated line", "no date here\r\n----------- 08:00:03 ---- dashes\r\n\r\n"},
        {"lone CRs and empty lines", line + "a\r\r" + line + "b\r\n\r\n\r"},
        {"a launch tag carried on",
         "+27.03.2004 08:00:00 0001 before\r\n.27.03.2004 08:00:01 0001 001ABC started\r\n" + line +
             "after\r\n"},
        {"a line of megabytes", line + std::string(3 << 20, 'x') + "\r\n" + line + "next\r\n"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string plainPath = dir.Write("Friday.log", c.plain);
        const std::string half = c.plain.substr(0, c.plain.size() / 2);
        const struct {
            const char* how;
            std::string packed;
        } archives[] = {
            {"one member", GzipBytes(c.plain)},
            {"two members", GzipBytes(half) + GzipBytes(c.plain.substr(half.size()))},
        };
        for (const auto& archive : archives) {
            const std::string what = std::string(c.what) + ", " + archive.how;
            const std::string gzPath = dir.Write("Friday.log.gz", archive.packed);
            TLog plain(plainPath), gz(gzPath);
            ExpectSameLog(gz, plain, what);
            EXPECT_EQ(gz.ArchiveDamage().Kind, TGzIndex::TDamageKind::None) << what;
        }
    }
}

TEST(GzLog, DamagedOrCutArchiveLoadsTheLinesBeforeTheDamage) {
    const std::string plain = GeneratedLog(22, 4 << 20);
    const std::string packed = GzipBytes(plain);
    const std::string second = GzipBytes(GeneratedLog(23, 1 << 20));
    using K = TGzIndex::TDamageKind;
    const struct {
        const char* what;
        std::string packed;
        K kind;
    } cases[] = {
        {"cut in the middle", packed.substr(0, packed.size() / 2), K::Cut},
        {"cut in the trailer", packed.substr(0, packed.size() - 2), K::Cut},
        {"the second member's block of an invalid type",
         [&] {
             std::string bad = packed + second;
             bad[packed.size() + 10] = static_cast<char>(bad[packed.size() + 10] | 7);
             return bad;
         }(),
         K::Damaged},
        {"not gzip at all", plain.substr(0, 5000), K::Damaged},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TLog gz(dir.Write("Friday.log.gz", c.packed));
        const TGzIndex::TDamage& damage = gz.ArchiveDamage();
        EXPECT_EQ(damage.Kind, c.kind) << c.what;
        ASSERT_LE(damage.Offset, plain.size()) << c.what;
        // The lines are those of a file that holds the bytes before the damage.
        TLog before(dir.Write("before.log", plain.substr(0, damage.Offset)));
        ExpectSameLog(gz, before, c.what);
    }
}

TEST(GzLog, RefreshKeepsAnUnchangedArchiveAndLoadsAChangedOneWhole) {
    const std::string first = GeneratedLog(24, 1 << 20);
    const std::string more = first + GeneratedLog(25, 1 << 20);
    TTempDir dir;
    const std::string path = dir.Write("Friday.log.gz", GzipBytes(first));
    TLog gz(path);
    const std::size_t count = gz.Count();
    ASSERT_GT(count, 0u);
    const std::uint64_t generation = gz.Generation();
    EXPECT_TRUE(gz.RefreshFromFile(path)) << "unchanged: the records are kept";
    EXPECT_EQ(gz.Count(), count);
    EXPECT_EQ(gz.Generation(), generation);

    // Rotation writes a new archive in its place: the log is that archive's.
    const std::string fresh = dir.Write("new.gz", GzipBytes(more));
    std::filesystem::rename(fresh, path);
    EXPECT_FALSE(gz.RefreshFromFile(path));
    TLog expected(dir.Write("more.log", more));
    ExpectSameLog(gz, expected, "replaced");

    // Rewritten in place, same file: the change is seen by its size and time, or, before any
    // refresh, by the fingerprints of what is read back.
    dir.Write("Friday.log.gz", GzipBytes(GeneratedLog(26, 2 << 20)));
    for (std::size_t i = gz.Count(); i-- > 0 && !gz.FileChanged();)
        gz.Item(i);
    EXPECT_TRUE(gz.FileChanged()) << "lines read back from the rewritten archive are not shown";
    EXPECT_FALSE(gz.RefreshFromFile(path));
    TLog rewritten(dir.Write("rewritten.log", GeneratedLog(26, 2 << 20)));
    ExpectSameLog(gz, rewritten, "rewritten in place");
}

TEST(GzLog, MemberAppendedInPlaceLoadsTheArchiveWhole) {
    // `gzip -c more >> log.gz` leaves the file's start as it was: the log must not be read on
    // from its compressed bytes as if they were lines appended to a plain file.
    TTempDir dir;
    const std::string first = GeneratedLog(27, 300);
    const std::string more = GeneratedLog(28, 1 << 20);
    const std::string path = dir.Write("Friday.log.gz", GzipBytes(first));
    TLog gz(path);
    dir.Append("Friday.log.gz", GzipBytes(more));
    EXPECT_FALSE(gz.RefreshFromFile(path));
    TLog expected(dir.Write("all.log", first + more));
    ExpectSameLog(gz, expected, "a member appended");
}
