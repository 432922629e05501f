/*
 * Checks that reloading a growing or changed file with RefreshFromFile leaves a TLog with the
 * records and launch tags that reading the file whole would give. Several tests keep two logs on
 * one file: after each change one is refreshed, the other calls LoadFromFile, and their records
 * are compared. Both logs must go through the same sequence of loads, because lines before the
 * first launch line take the tag the previous load ended with. Where the bool from RefreshFromFile
 * is checked, true means the records were kept and reading went on from the old end, false that
 * the file was loaded whole.
 */
#include "LiveFile.h"
#include "TempDir.h"
#include "uLog.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Holds its own copies of the text, so a list taken from a log can still be compared after that
// log has been reloaded.
struct TLoadedRecord {
    std::string Source, LC;
    bool operator==(const TLoadedRecord&) const = default;
};

std::vector<TLoadedRecord> LoadedRecords(const TLog& log) {
    std::vector<TLoadedRecord> records;
    for (std::size_t i = 0; i < log.Count(); ++i)
        records.push_back({std::string(log.Item(i).Source()), std::string(log.Item(i).LC())});
    return records;
}

// The number n gives both the seconds, n % 60 padded to two digits, and the last word, so lines a
// minute apart still differ. Line('+', 7) is "+27.03.2004 10:00:07 0A1F event 7" with CR LF, and n
// = 99 shows second 39.
std::string Line(char kind, int n, const char* text = "event") {
    return std::string(1, kind) + "27.03.2004 10:00:" + (n % 60 < 10 ? "0" : "") +
           std::to_string(n % 60) + " 0A1F " + text + " " + std::to_string(n) + "\r\n";
}

// The tag follows "001" directly: LaunchLine("ABC") holds "001ABC", and the log is expected to
// give ABC to this line and to those after it.
std::string LaunchLine(const char* tag) {
    return std::string(".27.03.2004 10:00:00 0001 001") + tag + " Lumivarex started\r\n";
}

// Reloads `incremental` and loads `whole` from the file; both must hold the same records.
void ExpectSameAsWholeLoad(TLog& incremental, TLog& whole, const std::string& path,
                           bool expectAppended, const char* what) {
    // Nothing writes to the file between these two loads, so both logs read the same bytes.
    const bool appended = incremental.RefreshFromFile(path);
    whole.LoadFromFile(path);
    EXPECT_EQ(appended, expectAppended) << what;
    EXPECT_EQ(LoadedRecords(incremental), LoadedRecords(whole)) << what;
    // Equal records do not prove an equal CurrentLC, and a difference here would only show in
    // lines read by a later load.
    EXPECT_EQ(incremental.CurrentLC, whole.CurrentLC) << what;
}

} // namespace

TEST(Reload, AppendedBytesAreReadAloneAndSplitAnywhereComeOutAsAWholeLoad) {
    // Each step appends bytes that end at an awkward place; the reload must read only them.
    const struct {
        const char* what;
        // The steps add to one file, so their order matters: each piece starts where the one
        // before stopped. The half launch line ends in "00" and the next step begins with "1XYZ",
        // so the tag can be read only once both pieces are joined.
        std::string bytes;
    } steps[] = {
        {"a complete line", Line('+', 1)},
        {"a line without its end", "!27.03.2004 10:00:02 0A1F half"},
        {"the rest of it and its CR", " done\r"},
        {"the LF after that CR", "\n"},
        {"a line ended by CR alone", Line('>', 3).substr(0, Line('>', 3).size() - 1)},
        {"the next line right after the lone CR", Line('<', 4)},
        {"half a launch line", ".27.03.2004 10:00:05 0001 00"},
        {"the launch line's tag and end", "1XYZ started\r\n" + Line('@', 6)},
        {"nothing at all", ""},
        {"an empty line", "\r\n"},
        {"CR then another CR", "\r\r"},
        {"a long line over many blocks", "+" + std::string(70000, 'x') + "\r\n"},
    };
    TTempDir dir;
    TLiveFile file(dir, "Friday.log");
    file.Append(Line(' ', 0));
    TLog incremental(file.Path), whole(file.Path);
    for (const auto& step : steps) {
        file.Append(step.bytes);
        // True is expected at every step, the empty one included: a reload that finds no new bytes
        // still counts as appended.
        ExpectSameAsWholeLoad(incremental, whole, file.Path, true, step.what);
    }
}

TEST(Reload, LinesBeforeTheFirstLaunchTakeTheTagTheLastLoadEndedWith) {
    TTempDir dir;
    TLiveFile file(dir, "a.log");
    // Gives four records: 0 is a line before any launch, 1 is the empty line, 2 launches ABC and 3
    // follows it.
    file.Append(Line('+', 1) + "\r\n" + LaunchLine("ABC") + Line('+', 2));
    TLog incremental(file.Path), whole(file.Path);
    EXPECT_EQ(incremental.Item(0).LC(), "???");
    // A reload with no new bytes gives the first line the tag the load before ended with.
    ExpectSameAsWholeLoad(incremental, whole, file.Path, true, "no new bytes");
    EXPECT_EQ(incremental.Item(0).LC(), "ABC");
    EXPECT_EQ(incremental.Item(1).LC(), "") << "an empty line keeps the empty tag";
    // The reload after this append still gives record 0 the tag ABC, since the load before ended
    // with it. Only the next reload, which starts from a log ending in DEF, changes record 0 to
    // DEF, while record 3 keeps the ABC launched inside the file.
    file.Append(LaunchLine("DEF") + Line('-', 3));
    ExpectSameAsWholeLoad(incremental, whole, file.Path, true, "a new launch");
    file.Append(Line('-', 4));
    ExpectSameAsWholeLoad(incremental, whole, file.Path, true, "after the new launch");
    EXPECT_EQ(incremental.Item(0).LC(), "DEF");
    EXPECT_EQ(incremental.Item(3).LC(), "ABC");

    TLiveFile plain(dir, "plain.log");
    plain.Append(Line('+', 1));
    // Both logs load the file while it has one line, so the second line reaches noLaunch through a
    // reload.
    TLog noLaunch(plain.Path), noLaunchWhole(plain.Path);
    plain.Append(Line('+', 2));
    ExpectSameAsWholeLoad(noLaunch, noLaunchWhole, plain.Path, true, "no launch line at all");
    EXPECT_EQ(noLaunch.Item(1).LC(), "???");
}

TEST(Reload, TheLastTagIsCarriedOnlyIntoTheSameFileOrItsContinuationAtThatPath) {
    // A log that ends in launch BAQ, and what comes next: its first line is before any launch.
    const struct {
        const char* name;
        // Runs on a log that has already loaded the file and ended in BAQ.
        void (*next)(TLog& log, TLiveFile& file, const TTempDir& dir);
        const char* tag;
    } cases[] = {
        {"another path loaded",
         [](TLog& log, TLiveFile&, const TTempDir& dir) {
             log.LoadFromFile(dir.Write("other.log", Line('+', 7)));
         },
         "???"},
        {"another path reloaded",
         [](TLog& log, TLiveFile&, const TTempDir& dir) {
             log.RefreshFromFile(dir.Write("other.log", Line('+', 7)));
         },
         "???"},
        {"another path opened",
         [](TLog& log, TLiveFile&, const TTempDir& dir) {
             const std::string other = dir.Write("other.log", Line('+', 7));
             log.StartAnew(other);
             log.LoadFromFile(other);
         },
         "???"},
        {"the same file opened again",
         [](TLog& log, TLiveFile& file, const TTempDir&) {
             log.StartAnew(file.Path);
             log.LoadFromFile(file.Path);
         },
         "BAQ"},
        {"another file opened at the same path",
         [](TLog& log, TLiveFile& file, const TTempDir&) {
             // Replacing the file and then calling StartAnew drops the tag. The rotated case below
             // makes the same replacement but only refreshes, and there BAQ carries over.
             file.Replace(Line('+', 7));
             log.StartAnew(file.Path);
             log.LoadFromFile(file.Path);
         },
         "???"},
        {"the same path reloaded whole",
         [](TLog& log, TLiveFile& file, const TTempDir&) { log.LoadFromFile(file.Path); }, "BAQ"},
        {"appended",
         [](TLog& log, TLiveFile& file, const TTempDir&) {
             file.Append(Line('+', 7));
             log.RefreshFromFile(file.Path);
         },
         "BAQ"},
        {"rotated: a new file at the same path, reloaded",
         [](TLog& log, TLiveFile& file, const TTempDir&) {
             file.Replace(Line('+', 7));
             log.RefreshFromFile(file.Path);
         },
         "BAQ"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TLiveFile file(dir, "Saturday.log");
        file.Append(Line('+', 1) + LaunchLine("BAQ") + Line('-', 2));
        TLog log(file.Path);
        // Shows that BAQ, if found in record 0 later, was carried there by the second load and not
        // by the first.
        ASSERT_EQ(log.Item(0).LC(), "???");
        c.next(log, file, dir);
        ASSERT_GT(log.Count(), 0u) << c.name;
        EXPECT_EQ(log.Item(0).LC(), c.tag) << c.name;
        EXPECT_EQ(std::string(log.PrefixTag().View()), c.tag) << c.name;
    }
}

TEST(Reload, ChangesOtherThanGrowthLoadTheWholeFile) {
    // A file larger than the compared windows, so that each change lands where it says.
    std::string base;
    // Lines are 35 to 38 bytes long, so the loop writes about a thousand of them, every seventh of
    // kind '!'.
    for (int i = 0; base.size() < 40000; ++i)
        base += Line(i % 7 ? ' ' : '!', i);
    const std::size_t middle = base.size() / 2;
    const struct {
        const char* what;
        void (*change)(TLiveFile& file, std::size_t middle);
        bool appended;
    } cases[] = {
        {"shrunk", [](TLiveFile& f, std::size_t) { f.Truncate(f.Bytes.size() - 100); }, false},
        {"cut to nothing", [](TLiveFile& f, std::size_t) { f.Truncate(0); }, false},
        {"replaced by a longer file",
         [](TLiveFile& f, std::size_t) { f.Replace(f.Bytes + Line('@', 99)); }, false},
        {"replaced by the same bytes", [](TLiveFile& f, std::size_t) { f.Replace(f.Bytes); },
         false},
        {"first line rewritten", [](TLiveFile& f, std::size_t) { f.Rewrite(1, "28"); }, false},
        {"last line rewritten",
         [](TLiveFile& f, std::size_t) { f.Rewrite(f.Bytes.size() - 4, "XY"); }, false},
        {"cut and written again, longer",
         [](TLiveFile& f, std::size_t) {
             // Built before the truncation, from the bytes the file still has. The result is one
             // line longer than the old file, so its size alone would look like growth.
             const std::string again = Line('*', 1) + f.Bytes;
             f.Truncate(0);
             f.Append(again);
         },
         false},
        {"grown", [](TLiveFile& f, std::size_t) { f.Append(Line('~', 5)); }, true},
        // Seen by no check a reload makes: bytes in the middle rewritten, size and ends
        // unchanged. Reading the lines back sees it, and the reload after that loads whole.
        {"middle rewritten", [](TLiveFile& f, std::size_t m) { f.Rewrite(m, "#"); }, true},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TLiveFile file(dir, "a.log");
        file.Append(base);
        TLog incremental(file.Path), whole(file.Path);
        c.change(file, middle);
        const bool appended = incremental.RefreshFromFile(file.Path);
        whole.LoadFromFile(file.Path);
        EXPECT_EQ(appended, c.appended) << c.what;
        // The order in this block matters. LoadedRecords reads the lines back, which makes
        // FileChanged true, and that in turn makes the next reload load the whole file. After it
        // the comparison below holds for this case too.
        if (c.appended && std::string(c.what) == "middle rewritten") {
            EXPECT_NE(LoadedRecords(incremental), LoadedRecords(whole))
                << "the changed line is not shown";
            EXPECT_TRUE(incremental.FileChanged());
            EXPECT_FALSE(incremental.RefreshFromFile(file.Path));
        }
        EXPECT_EQ(LoadedRecords(incremental), LoadedRecords(whole)) << c.what;
    }
}

TEST(Reload, ByteAfterALoneCrAtTheOldEndIsPartOfWhatIsCompared) {
    // "!" ended by a lone CR: the tab after it began the next line. Rewritten to an LF, the CR
    // LF is one line end, and the next line no longer starts with it.
    TTempDir dir;
    TLiveFile file(dir, "a.log");
    file.Append("!\r\tx");
    TLog incremental(file.Path), whole(file.Path);
    file.Rewrite(2, "\n");
    // Makes the file longer, so that the size speaks for an append and only the rewritten byte at
    // offset 2 speaks against it.
    file.Append("\r\n");
    EXPECT_FALSE(incremental.RefreshFromFile(file.Path));
    whole.LoadFromFile(file.Path);
    EXPECT_EQ(LoadedRecords(incremental), LoadedRecords(whole));
    EXPECT_EQ(incremental.Item(1).Source(), "x");
}

TEST(Reload, AnotherPathOrAFailedLoadLoadsWhole) {
    TTempDir dir;
    const std::string a = dir.Write("a.log", Line('+', 1));
    const std::string b = dir.Write("b.log", Line('+', 1) + Line('-', 2));
    TLog log(a);
    EXPECT_FALSE(log.RefreshFromFile(b));
    EXPECT_EQ(log.Count(), 2u);
    // A load that fails leaves the log empty instead of keeping the two records of b.log.
    EXPECT_FALSE(log.RefreshFromFile(dir.File("missing.log")));
    EXPECT_EQ(log.Count(), 0u);
    dir.Write("missing.log", Line('@', 3));
    EXPECT_FALSE(log.RefreshFromFile(dir.File("missing.log"))) << "it did not exist before";
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.RefreshFromFile(dir.File("missing.log")));
}

TEST(Reload, RandomChangesAlwaysGiveTheRecordsOfAWholeLoad) {
    // Small files, so every rewrite falls inside what the check compares.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        TTempDir dir;
        TLiveFile file(dir, "r.log");
        TLog incremental(file.Path), whole(file.Path);
        for (int step = 0; step < 60; ++step) {
            file.RandomChange(random);
            // The result is not checked, because a random change may or may not be an append; only
            // the records must agree.
            incremental.RefreshFromFile(file.Path);
            whole.LoadFromFile(file.Path);
            // Stops at the first difference, since each later step builds on the state this one
            // leaves.
            ASSERT_EQ(LoadedRecords(incremental), LoadedRecords(whole))
                << "seed " << seed << " step " << step;
            ASSERT_EQ(incremental.CurrentLC, whole.CurrentLC) << "seed " << seed;
        }
    }
}
