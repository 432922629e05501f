// The log copies whole blocks of its text into another file without reading them into memory,
// and checks what it copied as every read back is checked.

#include "LiveFile.h"
#include "TempDir.h"
#include "uLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines of at least `size` bytes and a last line still being written.
std::string LinesOf(std::size_t size) {
    // Complete lines start with a space and only the unfinished one with '+', so rfind('+') in the
    // tests finds the end of the complete text. Changing either prefix breaks that.
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += " 27.03.2004 10:00:00 0A1F message number " + std::to_string(i) + "\r\n";
    return bytes + "+27.03.2004 10:00:00 0A1F unfinished";
}

// Several blocks of lines and a last line still being written.
std::string HundredKilobytesOfLines() {
    return LinesOf(100000);
}

// A file to copy into, open for reading and writing, and what it holds.
struct TOutput {
    // Owns the descriptor and closes it on destruction, so an object must not be copied. O_TRUNC
    // makes each one start with an empty file at position 0.
    explicit TOutput(const std::string& path)
        : Path(path), Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {}
    ~TOutput() { ::close(Fd); }
    // Reads through a stream of its own, opened by path, so the position of Fd stays where the
    // copy left it and can still be checked afterwards.
    std::string Bytes() const {
        std::ifstream in(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Path;
    int Fd;
};

} // namespace

// Each case loads the log, alters the file behind it and then copies the complete lines. Only a
// change inside the copied range counts; what happens behind textEnd, or to the file's name, must
// go unnoticed.
TEST(CopyText, WholeBlocksGoFileToFileAsLoadedOrTheChangeIsTold) {
    const std::string bytes = HundredKilobytesOfLines();
    // The end of the last complete line, which need not be a block edge; a copy that runs to the
    // end of the file's lines is accepted all the same.
    const std::size_t textEnd = bytes.rfind('+');
    const struct {
        const char* what;
        void (*change)(TLiveFile& file);
        // Whether the change touches a byte before textEnd. Rewriting the line end just before '+'
        // does, at the very last byte copied; rewriting 3 bytes before the file's end does not.
        bool changed;
    } cases[] = {
        {"nothing", [](TLiveFile&) {}, false},
        {"appended", [](TLiveFile& f) { f.Append(" done\r\n"); }, false},
        {"rotated: renamed, a new file in its place",
         [](TLiveFile& f) {
             // A rename keeps the file itself, so the expected bytes are still the old ones and
             // not "new".
             std::filesystem::rename(f.Path, f.Path + ".1");
             f.Dir.Write(f.Name, "new\r\n");
         },
         false},
        {"the unfinished line rewritten", [](TLiveFile& f) { f.Rewrite(f.Bytes.size() - 3, "x"); },
         false},
        {"one byte in the middle rewritten", [](TLiveFile& f) { f.Rewrite(50000, "#"); }, true},
        {"cut short", [](TLiveFile& f) { f.Truncate(40000); }, true},
        {"the last line end rewritten",
         [](TLiveFile& f) { f.Rewrite(f.Bytes.rfind('+') - 1, "x"); }, true},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TLiveFile file(dir, "a.log");
        file.Append(bytes);
        TLog log(file.Path);
        // The start of the line after the last is the end of the text; this makes sure that the
        // log loaded all complete lines before the file is altered.
        ASSERT_EQ(log.LineStart(log.Count()), textEnd);
        int told = 0;
        log.SetOnFileChanged([&told] { ++told; });
        c.change(file);
        TOutput out(dir.File("out"));
        // Four bytes ahead of the copy show that it goes in at the descriptor's current position
        // and leaves that position at its end, 4 + textEnd.
        ASSERT_EQ(::write(out.Fd, "head", 4), 4);
        const auto result = log.CopyText(0, textEnd, out.Fd);
        // When a change is told, the output may hold part of the copy, so its bytes are not
        // checked.
        if (c.changed) {
            EXPECT_EQ(result, TLogText::TCopy::Changed) << c.what;
        } else {
            EXPECT_EQ(result, TLogText::TCopy::Copied) << c.what;
            EXPECT_EQ(out.Bytes(), "head" + bytes.substr(0, textEnd)) << c.what;
            EXPECT_EQ(::lseek(out.Fd, 0, SEEK_CUR), static_cast<off_t>(4 + textEnd)) << c.what;
        }
        EXPECT_EQ(log.FileChanged(), c.changed) << c.what;
        EXPECT_EQ(told, c.changed ? 1 : 0) << c.what << ": told once";
    }
}

TEST(CopyText, OnlyWholeBlocksOfTheFileAreCopiedSo) {
    TTempDir dir;
    const std::string bytes = HundredKilobytesOfLines();
    const std::size_t textEnd = bytes.rfind('+');
    TLog log(dir.Write("a.log", bytes));
    // Adds a line that is in the log but not in the file, so the range up to textEnd + 10 crosses
    // from file bytes into memory.
    log.ParseLine(" 27.03.2004 10:00:00 0A1F held in memory");
    constexpr std::uint64_t Block = TLogText::BlockSize;
    TOutput out(dir.File("out"));
    // The source offset does not carry over to the output: blocks two and three of the log land at
    // position 0.
    EXPECT_EQ(log.CopyText(Block, 2 * Block, out.Fd), TLogText::TCopy::Copied);
    EXPECT_EQ(out.Bytes(), bytes.substr(Block, 2 * Block));
    const struct {
        const char* what;
        std::uint64_t offset, length;
    } refused[] = {
        {"from inside a block", 100, Block},
        {"to inside a block", 0, Block + 100},
        {"into the lines held in memory", 0, textEnd + 10},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(log.CopyText(r.offset, r.length, out.Fd), TLogText::TCopy::Unsupported) << r.what;
        // A refused copy must leave the position where the good copy ended, so that a caller can
        // write the same range by other means.
        EXPECT_EQ(::lseek(out.Fd, 0, SEEK_CUR), static_cast<off_t>(2 * Block)) << r.what;
    }
    // Another kind of file system, where the kernel may refuse: copied, or refused with the
    // position as it was.
    struct stat shm {
    }, here{};
    // Runs only where /dev/shm exists and is another device than the temporary directory;
    // otherwise the copy would not cross file systems.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(dir.Path.c_str(), &here) == 0 &&
        shm.st_dev != here.st_dev) {
        // The process id keeps test runs at the same time from writing to one file, as this path
        // lies outside the temporary directory.
        const std::string path = "/dev/shm/orv_copy_" + std::to_string(::getpid());
        TOutput other(path);
        const auto result = log.CopyText(0, Block, other.Fd);
        const off_t position = ::lseek(other.Fd, 0, SEEK_CUR);
        EXPECT_TRUE((result == TLogText::TCopy::Copied && position == Block) ||
                    (result == TLogText::TCopy::Unsupported && position == 0));
        std::filesystem::remove(path);
    }
    // A refusal is no sign of a changed file and must not be reported as one.
    EXPECT_FALSE(log.FileChanged());
}

TEST(CopyText, AskedBetweenPiecesItStopsAndStillTellsAChangeInWhatItCopied) {
    // Pieces of a few megabytes: the copy of ten is asked between them.
    const std::string bytes = LinesOf(10u << 20);
    // Rounded down to whole blocks, so the range is copied without its last partial block.
    const std::uint64_t length = bytes.size() / TLogText::BlockSize * TLogText::BlockSize;
    const struct {
        const char* what;
        int goOnTimes; // the asks answered yes before the first no; -1 for every one
        bool rewriteFirstBlock;
        TLogText::TCopy result;
    } cases[] = {
        {"always on", -1, false, TLogText::TCopy::Copied},
        {"stopped at the first ask", 0, false, TLogText::TCopy::Stopped},
        {"stopped at the second ask", 1, false, TLogText::TCopy::Stopped},
        {"stopped after a change in the first piece", 0, true, TLogText::TCopy::Changed},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TLiveFile file(dir, "a.log");
        file.Append(bytes);
        TLog log(file.Path);
        int told = 0;
        log.SetOnFileChanged([&told] { ++told; });
        // Byte 100 lies in the first block and is altered after the load, so the first piece
        // copied already differs from what was loaded.
        if (c.rewriteFirstBlock)
            file.Rewrite(100, "#");
        TOutput out(dir.File("out"));
        int asked = 0;
        const auto result = log.CopyTextAt(0, length, out.Fd, 0, [&] {
            ++asked;
            // With goOnTimes 1 the first ask gives 1 <= 1, yes, and the second 2 <= 1, no. So a
            // stopped copy asks goOnTimes + 1 times, which is checked below.
            return c.goOnTimes < 0 || asked <= c.goOnTimes;
        });
        // In the last case the first ask is answered no and the first piece has changed: the
        // change takes precedence over the stop.
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(told, c.result == TLogText::TCopy::Changed ? 1 : 0) << c.what;
        if (c.goOnTimes >= 0) {
            EXPECT_EQ(asked, c.goOnTimes + 1) << c.what << ": nothing copied after the no";
        } else {
            EXPECT_GE(asked, 2) << "asked between the pieces";
        }
        // A stopped copy leaves only some of the pieces in the output, so the full text is
        // expected of a finished one alone.
        if (result == TLogText::TCopy::Copied) {
            EXPECT_TRUE(out.Bytes() == bytes.substr(0, length)) << c.what;
        }
    }
}
