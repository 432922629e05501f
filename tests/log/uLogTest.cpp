/*
 * Tests how TLog cuts lines into fields by column, passes the tag of a launch line on to later
 * lines and later loads, and rebuilds the text of a line. The parsing tests call ParseLine on a
 * log made with an empty path, while most others write a file and load it. Two tests watch the
 * process itself: one compares resident memory before and after a load, the other loads in a
 * forked child under an address-space limit and reads the result from its exit status.
 */
#include "uLog.h"
#include "LogGenerator.h"
#include "Sanitizers.h"
#include "TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Holds its own copies of the fields of one record, so that a whole record can be compared and
// printed in a single expectation.
struct TFields {
    char kind;
    std::string date, time, thread, text, lc;
};

TFields FieldsOf(const TLogItem& item) {
    return {item.Kind(),
            std::string(item.Date()),
            std::string(item.Time()),
            std::string(item.Thread()),
            std::string(item.Text()),
            std::string(item.LC())};
}

bool operator==(const TFields& a, const TFields& b) {
    return a.kind == b.kind && a.date == b.date && a.time == b.time && a.thread == b.thread &&
           a.text == b.text && a.lc == b.lc;
}

// GoogleTest finds this by argument type and uses it in failure messages; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const TFields& f) {
    return out << "{'" << f.kind << "' '" << f.date << "' '" << f.time << "' '" << f.thread << "' '"
               << f.text << "' '" << f.lc << "'}";
}

} // namespace

TEST(Log, ParseLine_TakesFieldsByColumnAsFarAsTheLineReaches) {
    // Kind is character 0, date 1 to 10, time 12 to 19, thread 21 to 24 and text from 26 on; 11,
    // 20 and 25 are separators. LineText puts one blank after date, time and thread even when they
    // are empty, so "!abcde" comes back with three blanks added. An empty line has four blanks as
    // its thread, which makes eight in all. The case with a zero byte gives its length, 29,
    // because the string would otherwise end at that byte.
    const struct {
        std::string line;
        TFields fields;
        std::string lineText;
    } cases[] = {
        {"", {' ', "", "", "    ", "", ""}, "        "},
        {"+AAAAAAAAAA BBBBBBBB CCCC DDDDDD",
         {'+', "AAAAAAAAAA", "BBBBBBBB", "CCCC", "DDDDDD", "???"},
         "+AAAAAAAAAA BBBBBBBB CCCC DDDDDD"},
        {"!abcde", {'!', "abcde", "", "", "", "???"}, "!abcde   "},
        {"x", {'x', "", "", "", "", "???"}, "x   "},
        {"-27.03.2004|12:00:01|0A1F|msg", // separators are not read, only replaced
         {'-', "27.03.2004", "12:00:01", "0A1F", "msg", "???"},
         "-27.03.2004 12:00:01 0A1F msg"},
        {"~27.03.2004 12:00:01 0A",
         {'~', "27.03.2004", "12:00:01", "0A", "", "???"},
         "~27.03.2004 12:00:01 0A "},
        {std::string("!27.03.2004 12:00:01 0A1F a\0b", 29),
         {'!', "27.03.2004", "12:00:01", "0A1F", std::string("a\0b", 3), "???"},
         std::string("!27.03.2004 12:00:01 0A1F a\0b", 29)},
    };
    for (const auto& c : cases) {
        TLog log("");
        log.ParseLine(c.line);
        ASSERT_EQ(log.Count(), 1u);
        const TFields expected = c.line.empty() ? TFields{' ', "", "", "    ", "", ""} : c.fields;
        EXPECT_EQ(FieldsOf(log.Item(0)), expected) << c.line;
        EXPECT_EQ(log.LineText(0), c.lineText) << c.line;
    }
}

TEST(Log, LaunchLine_SetsTagForItselfAndLaterLines) {
    TLog log("");
    log.ParseLine("+27.03.2004 10:00:00 0001 before any launch");
    // The tag is characters 29 to 31, the three that follow the first three of the text:
    // "123ABCmore text" gives "ABC". The rest of the line does not matter to it.
    log.ParseLine(".AAAAAAAAAA BBBBBBBB CCCC 123ABCmore text");
    log.ParseLine("+27.03.2004 10:00:01 0001 after");
    log.ParseLine("");
    log.ParseLine(".27.03.2004 10:00:02 0001 123X"); // 30 characters: one-letter tag
    log.ParseLine(">27.03.2004 10:00:03 0001 x");
    log.ParseLine(".27.03.2004 10:00:04 0001 123"); // 29 characters: empty tag
    log.ParseLine("<27.03.2004 10:00:05 0001 y");
    // A launch line already has its own new tag, not the one before it. The empty line at index 3
    // has no tag, although "ABC" is in force there.
    const char* expected[] = {"???", "ABC", "ABC", "", "X", "X", "", ""};
    ASSERT_EQ(log.Count(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(log.Item(i).LC(), expected[i]) << i;
}

TEST(Log, LoadFromFile_CarriesLastTagIntoTheNextLoad) {
    TTempDir dir;
    const std::string path = dir.Write("a.log", "+27.03.2004 10:00:00 0001 first\r\n"
                                                ".27.03.2004 10:00:01 0001 001QRS start\r\n");
    TLog log(path);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Item(0).LC(), "???");
    // Record 0 stands before the launch line in the file, so the only source for its tag now is
    // the end of the first load.
    log.LoadFromFile(path);
    EXPECT_EQ(log.Item(0).LC(), "QRS") << "the tag of the previous load, not ???";
}

TEST(Log, LoadFromFile_OfWhatCannotBeReadGivesEmptyLogWithItsName) {
    TTempDir dir;
    TLog log(dir.Write("a.log", "one\r\ntwo\r\n"));
    EXPECT_EQ(log.Count(), 2u);
    // A missing file, a folder and an empty file. The first comes right after a load of two
    // records, so a failed load must also drop what was there.
    for (const std::string& path : {dir.File("missing.log"), dir.Dir(), dir.Write("e.log", "")}) {
        log.LoadFromFile(path);
        EXPECT_EQ(log.Count(), 0u) << path;
        EXPECT_EQ(log.FileName, path);
    }
}

TEST(Log, LoadFromFile_LastLineWithoutLineEndIsNotLoaded) {
    TTempDir dir;
    // The leading CR LF is an empty line and makes record 0; "partial" makes no record.
    TLog log(dir.Write("a.log", "\r\n!27.03.2004 10:00:00 0001 x\r\npartial"));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.LineText(0), "        ");
    EXPECT_EQ(log.Item(1).Kind(), '!');
}

namespace {

// The second number in statm is the resident size in pages, hence the multiplication by the page
// size. Gives 0 if the file cannot be opened or the two numbers cannot be read.
std::size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A file of `prefix` followed by `size` bytes of zeros that are never written (a sparse file).
[[maybe_unused]] std::string WriteSparse(const TTempDir& dir, const std::string& name,
                                         std::string_view prefix, off_t size) {
    const std::string path = dir.Write(name, prefix);
    EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(prefix.size()) + size), 0);
    return path;
}

} // namespace

TEST(Log, LoadFromFile_DataWithoutALineEndCostsNoMemoryAfterTheLoad) {
    // 128 MB with LF line ends only: no record, and the bytes read are given back.
    TTempDir dir;
    std::string block;
    while (block.size() < (1 << 20))
        block += "+27.03.2004 10:00:00 0001 a line that ends in LF only\n";
    const std::string path = dir.Write("lf.log", "!27.03.2004 10:00:00 0001 kept\r\n");
    for (int i = 0; i < 128; ++i)
        dir.Append("lf.log", block);
    TLog log("");
    // Taken after the log is made, so that only the load itself counts towards the growth.
    const std::size_t before = ResidentBytes();
    log.LoadFromFile(path);
    const std::size_t after = ResidentBytes();
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Item(0).Text(), "kept");
    EXPECT_FALSE(log.OutOfMemory);
    // A quarter of the 128 MB read, which leaves room for the allocator's own overhead but not for
    // keeping the data.
    EXPECT_LT(after, before + (std::size_t{32} << 20)) << "resident grew by " << after - before;
}

TEST(Log, LoadFromFile_RunningOutOfMemoryKeepsTheRecordsReadAndSaysSo) {
#ifdef ORV_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // In a child limited to 16 MB more address space than it has, the records of 32 M empty
    // lines (about 24 MB of index) cannot be held: the load stops with the records it has, the
    // two complete lines before them among them.
    TTempDir dir;
    // Each CR followed by another CR ends an empty line, so the file is small for the number of
    // records it makes.
    const std::string path = dir.Write(
        "big.log", "!27.03.2004 10:00:00 0001 first\r\n.27.03.2004 10:00:01 0001 001ABC\r\n" +
                       std::string(std::size_t{32} << 20, '\r'));
    TLog log("");
    // The limit is set in the child because it would hold for the rest of the test process. The
    // child leaves by _exit, which runs no exit handlers and does not flush the output buffers
    // copied from the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
            _exit(10);
        std::fclose(statm);
        // The first number in statm is the whole address space in pages, so the limit is what the
        // child uses now plus 16 MB.
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (16 << 20);
        const rlimit as{limit, limit};
        if (setrlimit(RLIMIT_AS, &as) != 0)
            _exit(11);
        log.LoadFromFile(path);
        // Wraps round if the log is empty. That does no harm, as `kept` checks the count first and
        // && stops before Item(last) is reached.
        const std::size_t last = log.Count() - 1;
        // The load must have stopped part way: more than the two full lines, fewer than 32 M
        // records. The last record must be a whole empty line, the tag still the one from the
        // launch line, and the file must not count as changed.
        const bool kept = log.Count() > 2 && log.Count() < (std::size_t{32} << 20) &&
                          log.Item(0).Text() == "first" && log.Item(1).LC() == "ABC" &&
                          log.Item(last).Source().empty() && log.CurrentLC.View() == "ABC" &&
                          !log.FileChanged();
        _exit(!log.OutOfMemory ? 12 : !kept ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, as happens when an uncaught std::bad_alloc leads to
    // abort.
    ASSERT_TRUE(WIFEXITED(status)) << "the load ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "12: no out-of-memory flag, 13: records lost";

    log.LoadFromFile(path); // without the limit every line is read
    EXPECT_FALSE(log.OutOfMemory);
    // Two full lines and 32 M CRs make 32 M + 2 possible records, less one for the last CR, which
    // is not yet taken as a line end.
    EXPECT_EQ(log.Count(), (std::size_t{32} << 20) + 1); // the last CR may still get its LF
#endif
}

TEST(Log, LoadFromFile_EveryGeneratedLineRebuildsAsItself) {
    TTempDir dir;
    std::string bytes;
    std::vector<std::string> lines;
    TLogGenerator generator(3);
    while (bytes.size() < 2'000'000) {
        const std::string line = generator.NextLine();
        bytes += line;
        lines.push_back(line.substr(0, line.size() - 2));
    }
    TLog log(dir.Write("g.log", bytes));
    ASSERT_EQ(log.Count(), lines.size());
    std::string currentTag = "???";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string expected = lines[i];
        // From 27 characters on, all three separators and some text are present, and LineText
        // differs only in having blanks for separators. Shorter lines can gain blanks, as "x"
        // becomes "x   ", so only their Source is compared.
        if (expected.size() >= 27) {
            expected[11] = expected[20] = expected[25] = ' ';
            ASSERT_EQ(log.LineText(i), expected) << i;
        }
        ASSERT_EQ(log.Item(i).Source(), lines[i]);
        // Works out the tag apart from TLog. A launch line of 30 characters gives one letter, one
        // of 29 or fewer an empty tag. An empty line shows no tag but leaves the current one in
        // force for the lines after it.
        if (!lines[i].empty() && lines[i][0] == '.')
            currentTag = lines[i].size() > 29 ? lines[i].substr(29, 3) : "";
        ASSERT_EQ(log.Item(i).LC(), lines[i].empty() ? "" : currentTag) << i;
    }
}

// Index 0 is Monday, while tm_wday in the C library counts from Sunday, so such a value cannot be
// used here as it is.
TEST(Log, DayNames_AreEnglishMondayFirst) {
    const char* expected[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                              "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(DayNames[i], expected[i]);
}
