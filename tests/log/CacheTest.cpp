/*
 * Holds TReadCache against files whose bytes are known: how it splits lines, delivers single
 * bytes, reports blocks, and behaves when a file grows, shrinks or stops being readable. Expected
 * lines come from a table for small inputs and from a naive in-memory splitter for large ones, so
 * the reader's block and chunk handling is compared with code that has neither. The reader's cycle
 * is open, read until false, close. Its size is taken at open, so a test that wants to see
 * appended bytes must close and open again.
 */
#include "Cache.h"
#include "FailingReads.h"
#include "LogGenerator.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// Drains the reader from wherever it stands, so after some ReadLine calls it returns only the
// remaining lines. An unfinished last line does not appear in the result.
std::vector<std::string> ReadAllLines(TReadCache& reader) {
    std::vector<std::string> lines;
    for (std::string line; reader.ReadLine(line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> LinesOfFile(const std::string& path) {
    TReadCache reader;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
    // open the reader yields no line, so the result is then empty.
    EXPECT_TRUE(reader.Open(path));
    return ReadAllLines(reader);
}

// Naive reference: a line ends at CR; an LF right after the CR belongs to the end; a line is
// complete only when a byte follows its CR.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            current.push_back(bytes[i]);
            continue;
        }
        // A CR as the final byte leaves its line incomplete, so the collected text is dropped:
        // "abc\r\ndef\r" gives only "abc". This test must come before the look at bytes[i + 1].
        if (i + 1 == bytes.size())
            break;
        // Skips the LF so that it does not start the next line. In "a\r\r\n" the first CR is
        // followed by a CR and ends "a"; the second is followed by LF and ends an empty line.
        if (bytes[i + 1] == '\n')
            ++i;
        lines.push_back(current);
        current.clear();
    }
    return lines;
}

// Returns exactly size bytes that end in CR LF. The size must be at least 2, as size - 2 is
// unsigned.
std::string CrLfLinesOfSize(std::size_t size) {
    std::string bytes;
    for (int n = 0; bytes.size() < size; ++n)
        bytes += "line " + std::to_string(n) + "\r\n";
    // The loop has made at least size bytes, so this only shortens and never pads with NUL. The
    // cut may fall inside a number or right after a CR, which makes the last lines irregular but
    // still complete.
    bytes.resize(size - 2);
    return bytes + "\r\n";
}

} // namespace

TEST(ReadCache, ReadLine_SplitsSmallFilesAsDocumented) {
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        // A std::string, as one case holds a NUL: its literal is passed with the length 5, since
        // without a length it would end after "a".
        std::string bytes;
        V lines;
    } cases[] = {
        {"empty", "", V{}},
        {"single byte", "x", V{}},
        {"one line", "abc\r\n", V{"abc"}},
        {"last line without CR", "abc\r\ndef", V{"abc"}},
        {"last CR is the final byte", "abc\r\ndef\r", V{"abc"}},
        {"byte after lone CR starts next line", "a\rb\r\n", V{"a", "b"}},
        {"lone CR then CR LF", "a\r\r\n", V{"a", ""}},
        {"only CR LF", "\r\n", V{""}},
        {"LF alone stays in the line", "a\nb\r\n", V{"a\nb"}},
        {"LF-only file has no line", "a\nb\n", V{}},
        {"NUL bytes kept", std::string("a\0b\r\n", 5), V{std::string("a\0b", 3)}},
        {"LF CR order", "a\n\rb\r\n", V{"a\n", "b"}},
    };
    TTempDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(LinesOfFile(dir.Write("f", c.bytes)), c.lines) << c.name;
}

TEST(ReadCache, ReadLine_MatchesReferenceAcrossBlockBoundaries) {
    TTempDir dir;
    // Line ends placed on every side of the 16 KiB boundaries.
    std::vector<std::string> files;
    // One byte over a block separates the final pair: with 16385 bytes the CR is at 16383, the
    // last byte of the first block, and the LF at 16384 is alone in the second.
    for (std::size_t size : {16384u, 16385u, 32768u, 49152u, 49153u})
        files.push_back(CrLfLinesOfSize(size));
    // With crAt 16383 the CR closes a block and its next byte opens another; with 16382 both still
    // fit and the following CR opens the block; with 16384 the CR itself is the first byte of a
    // block.
    for (std::size_t crAt : {16382u, 16383u, 16384u, 32767u}) {
        std::string bytes(crAt + 3, 'x');
        bytes[crAt] = '\r';
        bytes[crAt + 1] = 'y'; // a lone CR whose next byte may sit in the next block
        // This CR is followed by the appended CR LF, so each file also ends in an empty line: with
        // 'y' the lines are the x's, "y" and "".
        bytes[bytes.size() - 1] = '\r';
        files.push_back(bytes + "\r\n");
        // The same layout with a CR LF pair in place of the lone CR: at 16383 the pair is split
        // between two blocks, and the LF must not show up at the start of the next line.
        bytes[crAt + 1] = '\n';
        files.push_back(bytes + "\r\n");
    }
    std::string generated;
    TLogGenerator generator(7);
    while (generated.size() < 300000)
        generated += generator.NextLine();
    files.push_back(generated);
    for (const std::string& bytes : files)
        EXPECT_EQ(LinesOfFile(dir.Write("f", bytes)), ReferenceLines(bytes)) << bytes.size();
}

TEST(ReadCache, ReadChar_DeliversEveryByteThenEndsAndStartsOver) {
    TTempDir dir;
    for (std::size_t size : {1u, 16384u, 16385u}) {
        std::string bytes(size, '\0');
        // Multiples of 7 modulo 256 run through all 256 byte values, so NUL, CR, LF and bytes
        // above 127 must all come through ReadChar unaltered.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7);
        TReadCache reader;
        ASSERT_TRUE(reader.Open(dir.Write("f", bytes)));
        EXPECT_EQ(reader.FileSize, size);
        std::string delivered;
        for (std::uint8_t b; reader.ReadChar(b);)
            delivered.push_back(static_cast<char>(b));
        EXPECT_EQ(delivered, bytes);
        // The false that ended the loop is given once: the next call delivers the first byte
        // again, so a caller has to stop at the first false.
        std::uint8_t first = 0;
        ASSERT_TRUE(reader.ReadChar(first)) << "the reader starts over after the end";
        EXPECT_EQ(first, static_cast<std::uint8_t>(bytes[0]));
    }
    // With no bytes there is nothing to start over with, so ReadChar is false at once.
    TReadCache empty;
    ASSERT_TRUE(empty.Open(dir.Write("e", "")));
    std::uint8_t b = 0;
    EXPECT_FALSE(empty.ReadChar(b));
}

TEST(ReadCache, Open_FailsOnWhatIsNoReadableFile) {
    TTempDir dir;
    const std::string unreadable = dir.Write("locked", "abc\r\n");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Root may read a file with no permission bits, so opening it would succeed; the case is then
    // skipped instead of failing.
    const bool rootReadsAnyway = access(unreadable.c_str(), R_OK) == 0;
    for (const std::string& path : {dir.File("missing"), dir.Dir(), unreadable, std::string()}) {
        if (path == unreadable && rootReadsAnyway)
            continue;
        TReadCache reader;
        EXPECT_FALSE(reader.Open(path)) << path;
        // A failed open must leave the reader in an empty state, with size 0 and no line to give.
        EXPECT_EQ(reader.FileSize, 0u);
        std::string line;
        EXPECT_FALSE(reader.ReadLine(line));
    }
}

TEST(ReadCache, Open_WhileOpenKeepsPositionAndSize) {
    TTempDir dir;
    const std::string path = dir.Write("f", "one\r\ntwo\r\n");
    TReadCache reader;
    ASSERT_TRUE(reader.Open(path));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    dir.Append("f", "three\r\n");
    // A second open of an open reader returns true but changes nothing: the size stays 10, the two
    // lines of 5 bytes, and reading goes on at "two" without reaching the appended "three".
    EXPECT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.FileSize, 10u);
    EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"two"});
}

TEST(ReadCache, AppendedBytes_AreReadOnlyAfterReopen) {
    TTempDir dir;
    const std::string path = dir.Write("f", "one\r\n");
    TReadCache reader;
    ASSERT_TRUE(reader.Open(path));
    dir.Append("f", "two\r\n");
    EXPECT_EQ(ReadAllLines(reader), std::vector<std::string>{"one"});
    // The close is what makes the next open take the new size and start at the first byte.
    reader.Close();
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(ReadAllLines(reader), (std::vector<std::string>{"one", "two"}));
}

TEST(ReadCache, FileCutShortAfterOpen_EndsAtLastByteReadWithoutStaleBytes) {
    TTempDir dir;
    constexpr std::size_t chunk = TReadCache::ChunkSize;
    const std::string bytes = CrLfLinesOfSize(2 * chunk + 50000);
    const struct {
        std::size_t readBefore; // lines read before the cut
        std::size_t cutTo;
    } cases[] = {{0, 20000},     {0, 16384},         {0, 0},
                 {1, 16390},     {1, chunk + 6},     {1500, 30000},
                 {1500, 5},      {15000, chunk + 9}, {15000, 2 * chunk + 30000},
                 {15000, chunk}, {25000, 40000}};
    for (const auto& c : cases) {
        // Written anew for each case, since the case before has cut the file short.
        const std::string path = dir.Write("f", bytes);
        TReadCache reader;
        ASSERT_TRUE(reader.Open(path));
        std::vector<std::string> lines;
        std::string line;
        // readBefore must not exceed the lines in the file, because the sum below indexes lines up
        // to it.
        for (std::size_t i = 0; i < c.readBefore && reader.ReadLine(line); ++i)
            lines.push_back(line);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.cutTo)), 0);
        for (auto rest = ReadAllLines(reader); const auto& l : rest)
            lines.push_back(l);
        // Bytes of the blocks read ahead at the cut were read before it and still count; past
        // them the data ends at the cut.
        std::size_t consumed = 0;
        // Each line read before the cut took its length plus 2 for CR LF. For 1500 lines that is
        // 80 + 810 + 9000 + 5500 = 15390 bytes.
        for (std::size_t i = 0; i < c.readBefore; ++i)
            consumed += lines[i].size() + 2;
        // Rounds up to whole chunks: 0 bytes consumed stays 0, as nothing was read before the cut,
        // while a single line of 8 bytes already counts as one full chunk.
        const std::size_t buffered = (consumed + chunk - 1) / chunk * chunk;
        const std::size_t available =
            std::min(bytes.size(), std::max<std::size_t>(c.cutTo, buffered));
        EXPECT_EQ(lines, ReferenceLines(bytes.substr(0, available))) << "cut to " << c.cutTo;
        // A later pass reads the shortened file and stops at its end.
        reader.Close();
        ASSERT_TRUE(reader.Open(path));
        // Nothing read ahead survives the close. Cut to 5, the file holds just "line ", so no line
        // comes back.
        EXPECT_EQ(ReadAllLines(reader), ReferenceLines(bytes.substr(0, c.cutTo)));
    }
}

TEST(ReadCache, Open_TakesSizesOfFourGibibytesAndMore) {
    TTempDir dir;
    const std::string path = dir.Write("big", "");
    // The first operand must be 64 bits wide, as 4 << 30 overflows an int. The size is 4295016453,
    // which makes 262147 blocks and a tail of 5; kept in 32 bits it would wrap to 49157 and give 3
    // blocks.
    const std::uint64_t size = (std::uint64_t{4} << 30) + 16384 * 3 + 5;
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0); // sparse: no disk used
    TReadCache reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.FileSize, size);
    EXPECT_EQ(reader.BlockCount, size / 16384);
    EXPECT_EQ(reader.TailSize, 5u);
}

TEST(ReadCache, StartInsideABlock_ReadsWholeBlocksAndReportsEachOnce) {
    // Starts at line boundaries inside the second, the third and the last block.
    TTempDir dir;
    const std::string bytes = CrLfLinesOfSize(50000);
    const std::string path = dir.Write("f", bytes);
    for (const std::size_t wanted : {std::size_t{20000}, std::size_t{16384}, std::size_t{49000}}) {
        // Moves to the next line start, so the first line read is a whole one and can be compared
        // with the reference.
        const std::size_t start = bytes.find("line", wanted);
        ASSERT_NE(start, std::string::npos);
        TReadCache reader;
        std::vector<std::pair<std::uint64_t, std::string>> blocks;
        reader.OnBlockDone = [&](std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
            // Copies the bytes, so the comparison after the close does not depend on the reader's
            // buffer.
            blocks.emplace_back(offset, std::string(reinterpret_cast<const char*>(data), n));
        };
        ASSERT_TRUE(reader.Open(path, start));
        EXPECT_EQ(reader.Offset(), start);
        // FileSize counts from the start given to Open, while Offset is a position in the whole
        // file.
        EXPECT_EQ(reader.FileSize, bytes.size() - start);
        EXPECT_EQ(ReadAllLines(reader), ReferenceLines(bytes.substr(start))) << start;
        reader.Close();
        // Every block from the one that holds the start, whole, at multiples of the block size.
        std::uint64_t offset = start / TReadCache::BlockSize * TReadCache::BlockSize;
        ASSERT_FALSE(blocks.empty());
        // The expected offset begins at the start rounded down to a block: a start just past 20000
        // gives 16384, one just past 49000 gives 32768. Stepping it by a block each time catches a
        // block that is skipped or reported twice.
        for (const auto& [at, data] : blocks) {
            EXPECT_EQ(at, offset) << start;
            // substr stops at the end of the text, so the last block is expected with its real
            // length: 50000 - 49152 = 848 bytes.
            EXPECT_EQ(data, bytes.substr(offset, TReadCache::BlockSize)) << start;
            offset += TReadCache::BlockSize;
        }
        EXPECT_GE(offset, bytes.size()) << start << ": up to the end";
    }
}

TEST(ReadCache, ReadErrorFromAByteOn_EndsTheDataThereWithEveryGoodByteBefore) {
    // A read that fails may take down the whole request, the good blocks before the bad one
    // with it: the data must still end at the first byte that cannot be read, not at the start
    // of the chunk that holds it.
    constexpr std::size_t block = TReadCache::BlockSize;
    constexpr std::size_t chunk = TReadCache::ChunkSize;
    TTempDir dir;
    const std::string bytes = CrLfLinesOfSize(3 * chunk);
    const std::string path = dir.Write("f", bytes);
    const std::size_t failingFrom[] = {0,
                                       block,
                                       3 * block,
                                       3 * block + 8192, // a page inside a block
                                       chunk,
                                       chunk + 5 * block + 4096,
                                       3 * chunk - block};
    for (const auto kind : {TFailingReads::TKind::Whole, TFailingReads::TKind::AfterTheGoodBytes})
        for (const std::size_t from : failingFrom) {
            const auto what = "from " + std::to_string(from) +
                              (kind == TFailingReads::TKind::Whole ? ", whole" : ", after");
            // Declared before the reader, so it is destroyed after it and covers the reader's
            // whole life.
            TFailingReads failing(path, from, kind);
            TReadCache reader;
            std::string delivered;
            std::uint64_t next = 0;
            reader.OnBlockDone = [&](std::uint64_t at, const std::uint8_t* data, std::size_t n) {
                // Each report must begin where the one before ended, which rules out gaps, repeats
                // and a wrong order.
                EXPECT_EQ(at, next) << what;
                delivered.append(reinterpret_cast<const char*>(data), n);
                next = at + n;
            };
            ASSERT_TRUE(reader.Open(path));
            const auto lines = ReadAllLines(reader);
            const auto expected = ReferenceLines(bytes.substr(0, from));
            // Counts are compared first and contents as a plain bool, so a failure prints two
            // numbers and not the whole text.
            EXPECT_EQ(lines.size(), expected.size()) << what;
            EXPECT_TRUE(lines == expected) << what;
            reader.Close();
            // Every block reported holds the file's bytes, none left from a block before.
            EXPECT_EQ(delivered.size(), from) << what;
            EXPECT_TRUE(delivered == bytes.substr(0, delivered.size())) << what;
        }
}
