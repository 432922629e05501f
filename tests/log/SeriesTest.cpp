// A log opened as several files is the log of their concatenation: the same records, offsets,
// tags, times and bytes, however the files split it, and through reloads that append to the
// last file.

#include "Gzip.h"
#include "SeriesLog.h"
#include "TempDir.h"
#include "uLog.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One record with all that is compared between two logs. Start is an offset in the whole log, not
// in the file the line came from, so it must go on growing across a seam.
struct TSeriesRecord {
    std::uint64_t Start;
    std::size_t Length;
    char Kind;
    bool Violation, CrLf;
    std::string Tag, Source;
    // When this is false Time is set to 0, so two records without a time compare equal and the
    // index is never asked for a time it does not have.
    bool HasTime;
    TCivilSeconds Time;
    bool operator==(const TSeriesRecord&) const = default;
};

std::vector<TSeriesRecord> SeriesRecords(const TLog& log) {
    std::vector<TSeriesRecord> records;
    const TTimeIndex& times = log.TimeIndex();
    for (std::size_t i = 0; i < log.Count(); ++i)
        records.push_back({log.LineStart(i), log.LineLength(i), log.Kind(i), log.IsViolation(i),
                           log.EndsWithCrLf(i), std::string(log.Tag(i).View()),
                           std::string(log.Item(i).Source()), times.HasTime(i),
                           times.HasTime(i) ? times.Time(i) : 0});
    return records;
}

// Everything a caller can ask of the two logs agrees.
void ExpectSameLog(const TLog& series, const TLog& whole, const std::string& what) {
    // The counts must agree first, because the loop below indexes both lists by the length of one.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(series.Count(), whole.Count()) << what;
    const auto a = SeriesRecords(series), b = SeriesRecords(whole);
    // The fields are written out by hand in the message, so that a failure shows which of them
    // differs.
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << what << ", record " << i << ": " << a[i].Source << " | "
                                  << b[i].Source << " tags " << a[i].Tag << " " << b[i].Tag
                                  << " start " << a[i].Start << " " << b[i].Start << " length "
                                  << a[i].Length << " " << b[i].Length << " crlf " << a[i].CrLf
                                  << b[i].CrLf << " violation " << a[i].Violation << b[i].Violation
                                  << " time " << a[i].HasTime << b[i].HasTime << " " << a[i].Time
                                  << " " << b[i].Time;
    EXPECT_EQ(series.CurrentLC, whole.CurrentLC) << what;
    EXPECT_EQ(series.PrefixTag(), whole.PrefixTag()) << what;
    EXPECT_EQ(series.PrefixEnd(), whole.PrefixEnd()) << what;
    // The index Count() is one past the last record, and LineStart gives the end of the log there.
    // ExpectSameBytes relies on the same rule.
    EXPECT_EQ(series.LineStart(series.Count()), whole.LineStart(whole.Count())) << what;
    const TTimeIndex &x = series.TimeIndex(), &y = whole.TimeIndex();
    ASSERT_EQ(x.HasAnyTime(), y.HasAnyTime()) << what;
    // The smallest, largest and first times are asked for only when some line has a time.
    if (x.HasAnyTime()) {
        EXPECT_EQ(x.MinTime(), y.MinTime()) << what;
        EXPECT_EQ(x.MaxTime(), y.MaxTime()) << what;
        EXPECT_EQ(x.FirstTimed(), y.FirstTimed()) << what;
    }
    // Comes last on purpose: SeriesRecords has read the text of every line by now, and reading is
    // what can reveal that a file has changed under the log.
    EXPECT_FALSE(series.FileChanged()) << what;
}

// Reads of every stretch that crosses a seam between two files give the concatenation's bytes.
void ExpectSameBytes(const TLog& series, const std::string& whole, std::mt19937& random,
                     const std::string& what) {
    // Offsets run through all the files as if they were one, so this is also the number of bytes
    // that can be read.
    const std::uint64_t end = series.LineStart(series.Count());
    // The test for end > 0 keeps an empty log from reaching the remainder by zero below.
    for (int k = 0; k < 50 && end > 0; ++k) {
        const std::uint64_t from = random() % end;
        // The length runs from 0 up to all that is left: with end 100 and from 90 it is 0 to 10. A
        // range therefore never passes the end, and an empty read must succeed too.
        const std::size_t n = static_cast<std::size_t>(random() % (end - from + 1));
        std::string got(n, '\0');
        ASSERT_TRUE(series.ReadText(from, n, got.data())) << what;
        ASSERT_EQ(got, whole.substr(from, n)) << what << " at " << from;
    }
}

// Writes the parts as f0.log, f1.log and so on into a directory of its own. Paths keeps the order
// of the parts, which is the order the tests expect the log to find again.
struct TSeriesFiles {
    // Declared before Paths and filled in the constructor body, so the directory exists before a
    // file is written. The paths are of use only as long as this object lives.
    TTempDir Dir;
    std::vector<std::string> Paths;

    explicit TSeriesFiles(const std::vector<std::string>& parts) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            Paths.push_back(Dir.Write("f" + std::to_string(i) + ".log", parts[i]));
    }
};

} // namespace

TEST(Series, RandomSplitsLoadAsTheirConcatenation) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Filled by RandomSeriesLog and handed on to RandomSplit, so the two calls must stay in
        // this order and share one list.
        std::vector<std::pair<std::size_t, std::size_t>> dated;
        const std::string bytes = RandomSeriesLog(random, dated);
        // Asks for 2 to 5 parts.
        const auto parts = RandomSplit(random, bytes, 2 + random() % 4, dated);
        TSeriesFiles files(parts);
        // The reference is joined from the parts rather than taken from the bytes they were cut
        // from, so it follows what the files hold.
        const std::string whole = TSeriesLog::Joined(parts);
        const std::string wholePath = files.Dir.Write("whole.log", whole);
        // Given in any order, they are shown by their first time.
        std::vector<std::string> given = files.Paths;
        // The shuffled list is also what the reloads below are given, so they have to find the
        // order again as well.
        std::shuffle(given.begin(), given.end(), random);

        TLog series, one;
        // Every other seed, stretches of a few hundred bytes put seams inside the files too.
        const std::uint64_t stretch = seed % 2 ? 1 + random() % 500 : TLog::DefaultMinStretchBytes;
        // Must be set before the load that is to use it. Odd seeds take 1 to 500 bytes and even
        // seeds the default, while the log of the single file keeps the default throughout.
        series.MinStretchBytes = stretch;
        series.LoadFromFiles(given);
        one.LoadFromFile(wholePath);
        const std::string what = "seed " + std::to_string(seed);
        ExpectSameLog(series, one, what);
        ExpectSameBytes(series, whole, random, what);
        ASSERT_EQ(series.SeriesFiles().size(), parts.size()) << what;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(series.SeriesFiles()[i].Path, files.Paths[i]) << what;
            // A file at the end may hold no record, and its FirstRecord then equals Count(), which
            // names no record to ask about.
            if (series.SeriesFiles()[i].FirstRecord < series.Count()) {
                EXPECT_EQ(series.FileNameOf(series.SeriesFiles()[i].FirstRecord), files.Paths[i]);
            }
        }
        EXPECT_EQ(series.FileName, files.Paths.back()) << what;

        // Reloads that append to the last file, in pieces that end anywhere.
        for (int step = 0; step < 4; ++step) {
            std::string more;
            std::vector<std::pair<std::size_t, std::size_t>> ignored;
            // A generator of its own, seeded for instance with 302 for seed 3 and step 2, makes
            // the added text depend on seed and step alone. Where it is cut still comes from the
            // main generator.
            std::mt19937 moreRandom(seed * 100 + step);
            // Keeps at most 399 bytes and may keep none, so a piece can stop inside a line, a tag
            // or a line end, and the next piece goes on from there.
            more = RandomSeriesLog(moreRandom, ignored).substr(0, random() % 400);
            // The same bytes go to the last part and to the single file, which keeps the two equal
            // for the comparison.
            files.Dir.Append("f" + std::to_string(parts.size() - 1) + ".log", more);
            files.Dir.Append("whole.log", more);
            EXPECT_TRUE(series.RefreshFromFiles(given)) << what << " step " << step;
            EXPECT_TRUE(one.RefreshFromFile(wholePath)) << what;
            ExpectSameLog(series, one, what + " step " + std::to_string(step));
            // New logs have no earlier load, so no tag is carried into their first lines. They are
            // compared with each other and not with the refreshed pair, whose first lines may have
            // a carried tag.
            TLog fresh, freshOne;
            fresh.MinStretchBytes = stretch;
            fresh.LoadFromFiles(given);
            freshOne.LoadFromFile(wholePath);
            ExpectSameLog(fresh, freshOne, what + " whole load, step " + std::to_string(step));
        }
        // Read from disk again, because the string whole lacks the bytes appended by the steps
        // above.
        ExpectSameBytes(series, files.Dir.Read("whole.log"), random, what);
    }
}

namespace {

// Adds no line end, so that each case can choose CR LF, a lone CR or nothing. Dated('+',
// "27.03.2004", "10:00:00", "a1") gives "+27.03.2004 10:00:00 0A1F a1".
std::string Dated(char kind, const char* date, const char* time, const char* text) {
    return std::string(1, kind) + date + " " + time + " 0A1F " + text;
}

// The date is fixed and the line end is again left to the caller. The tag stands right after
// "001".
std::string Launch(const char* time, const char* tag) {
    return std::string(".27.03.2004 ") + time + " 0001 001" + tag + " started";
}

// Each record as "line|tag".
std::vector<std::string> Shown(const TLog& log) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < log.Count(); ++i)
        shown.push_back(std::string(log.Item(i).Source()) + "|" + std::string(log.Item(i).LC()));
    return shown;
}

// As Shown, without the tag of the lines before the first launch line, which the load before
// gives them.
std::vector<std::string> Lines(const TLog& log) {
    // Records below PrefixEnd() lose everything from the last '|', so a '|' within the line itself
    // would stay. This lets a log that was reloaded be compared with one loaded once, whose first
    // lines have another tag.
    auto shown = Shown(log);
    for (std::size_t i = 0; i < log.PrefixEnd(); ++i)
        shown[i].erase(shown[i].rfind('|'));
    return shown;
}

} // namespace

TEST(Series, EdgesOfTheFiles) {
    const std::string a1 = Dated('+', "27.03.2004", "10:00:00", "a1");
    const std::string a2 = Dated('+', "27.03.2004", "10:00:05", "a2");
    // Lies between a1 at 10:00:00 and a2 at 10:00:05, so files starting with a1 and b1 overlap in
    // time. The expected result keeps a2 before b1, because files are put in order but their
    // records are not merged.
    const std::string b1 = Dated('!', "27.03.2004", "10:00:03", "b1");
    const std::string c1 = Dated('-', "28.03.2004", "00:00:01", "c1");
    const struct {
        const char* what;
        // The order here is the order passed to LoadFromFiles and may differ from the one
        // expected: z, e, c, a comes out as a, c, e, z.
        std::vector<std::pair<const char*, std::string>> files; // name, bytes, as given
        std::vector<std::string> shown;
        std::vector<const char*> order; // the files' names as the log orders them
    } cases[] = {
        {"a file before the last without its last line end: the line ends with its file",
         {{"a.log", a1 + "\r\n" + a2}, {"c.log", c1 + "\r\n"}},
         {a1 + "|???", a2 + "|???", c1 + "|???"},
         {"a.log", "c.log"}},
        {"the last file's line without its end is still being written",
         {{"a.log", a1 + "\r\n"}, {"c.log", c1 + "\r\n" + a2}},
         {a1 + "|???", c1 + "|???"},
         {"a.log", "c.log"}},
        {"a file ending in a CR alone ends its line there; the next file's LF is its own",
         {{"a.log", a1 + "\r"}, {"c.log", "\n" + c1 + "\r\n"}},
         {a1 + "|???", "\n" + c1 + "|???"},
         {"a.log", "c.log"}},
        {"an empty file and a file without a dated line go last, by name",
         {{"z.log", "no date at all\r\n"},
          {"e.log", ""},
          {"c.log", c1 + "\r\n"},
          {"a.log", a1 + "\r\n"}},
         {a1 + "|???", c1 + "|???", "no date at all|???"},
         {"a.log", "c.log", "e.log", "z.log"}},
        {"files whose times overlap: by the first time, each file's records in its order",
         {{"a.log", a1 + "\r\n" + a2 + "\r\n"}, {"b.log", b1 + "\r\n" + a1 + "\r\n"}},
         {a1 + "|???", a2 + "|???", b1 + "|???", a1 + "|???"},
         {"a.log", "b.log"}},
        {"the same first time: by name",
         {{"b.log", a1 + "\r\n" + b1 + "\r\n"}, {"a.log", a1 + "\r\n" + a2 + "\r\n"}},
         {a1 + "|???", a2 + "|???", a1 + "|???", b1 + "|???"},
         {"a.log", "b.log"}},
        {"the launch tag carries across the seam, and a new launch takes over",
         {{"a.log", Launch("09:00:00", "XYZ") + "\r\n" + a1 + "\r\n"},
          {"c.log", c1 + "\r\n" + Launch("00:00:02", "QQQ") + "\r\n" + c1 + "\r\n"}},
         {Launch("09:00:00", "XYZ") + "|XYZ", a1 + "|XYZ", c1 + "|XYZ",
          Launch("00:00:02", "QQQ") + "|QQQ", c1 + "|QQQ"},
         {"a.log", "c.log"}},
        {"a launch line without its end in a file before the last still launches",
         {{"a.log", a1 + "\r\n" + Launch("10:00:01", "NEW")}, {"c.log", c1 + "\r\n"}},
         {a1 + "|???", Launch("10:00:01", "NEW") + "|NEW", c1 + "|NEW"},
         {"a.log", "c.log"}},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : c.files)
            paths.push_back(dir.Write(name, bytes));
        TLog log;
        log.LoadFromFiles(paths);
        EXPECT_EQ(Shown(log), c.shown) << c.what;
        // Only the file names are compared, since the directory differs for every case.
        std::vector<std::string> order;
        for (const auto& file : log.SeriesFiles())
            order.push_back(std::filesystem::path(file.Path).filename().string());
        EXPECT_EQ(order, std::vector<std::string>(c.order.begin(), c.order.end())) << c.what;
        EXPECT_FALSE(log.FileChanged()) << c.what;
        // A reload with nothing changed keeps every record, as a second whole load would give
        // them (the tag the log ended with carried into the first lines).
        EXPECT_TRUE(log.RefreshFromFiles(paths)) << c.what;
        TLog twice;
        twice.LoadFromFiles(paths);
        twice.LoadFromFiles(paths);
        EXPECT_EQ(Shown(log), Shown(twice)) << c.what;
    }
}

TEST(Series, ReloadsNoticeEveryFileAndTakeTheNextDaysFile) {
    // The three days follow each other, so a.log, b.log and c.log sort in that order by their
    // first time.
    const std::string a = Dated('+', "27.03.2004", "23:59:58", "a") + "\r\n";
    const std::string b = Dated('+', "28.03.2004", "00:00:01", "b") + "\r\n";
    const std::string c = Dated('+', "29.03.2004", "00:00:01", "c") + "\r\n";
    const std::string later = Dated('+', "29.03.2004", "00:00:02", "later") + "\r\n";
    const struct {
        const char* what;
        // A std::function, because several of the changes capture the strings above by reference,
        // which a plain function pointer could not hold.
        std::function<void(const TTempDir&)> change;
        std::vector<const char*> after; // the files given to the reload
        bool kept;                      // the records of the load before were kept
    } cases[] = {
        {"nothing changed", [](const TTempDir&) {}, {"a.log", "b.log"}, true},
        {"the last file grew",
         [&](const TTempDir& d) { d.Append("b.log", b); },
         {"a.log", "b.log"},
         true},
        {"a file before the last grew",
         [&](const TTempDir& d) { d.Append("a.log", a); },
         {"a.log", "b.log"},
         false},
        {"a file before the last rewritten in place",
         [&](const TTempDir& d) {
             // Byte 1 is the first digit of the day, so "+27.03.2004" becomes "+37.03.2004" and
             // the size stays the same.
             std::string bytes = d.Read("a.log");
             bytes[1] = '3';
             // Opened with "r+b", which writes over the existing file without cutting it or
             // putting a new one in its place.
             std::FILE* f = std::fopen(d.File("a.log").c_str(), "r+b");
             std::fwrite(bytes.data(), 1, bytes.size(), f);
             std::fclose(f);
         },
         {"a.log", "b.log"},
         false},
        {"a file before the last cut short",
         [&](const TTempDir& d) { std::filesystem::resize_file(d.File("a.log"), a.size()); },
         {"a.log", "b.log"},
         false},
        {"a file before the last replaced by another under its name",
         [&](const TTempDir& d) {
             // The new file is written under another name and moved over a.log, so the name leads
             // to a different file, now with one line instead of three.
             d.Write("new.log", a);
             std::filesystem::rename(d.File("new.log"), d.File("a.log"));
         },
         {"a.log", "b.log"},
         false},
        {"a file before the last deleted: it stays readable as loaded",
         [&](const TTempDir& d) { std::filesystem::remove(d.File("a.log")); },
         {"a.log", "b.log"},
         true},
        {"the next day's file appears and joins at the end",
         [&](const TTempDir& d) { d.Write("c.log", c + c); },
         {"a.log", "b.log", "c.log"},
         true},
        {"the next day's file appears while the last holds a line without its end",
         [&](const TTempDir& d) {
             // While b.log is last, this line may still grow. With c.log behind it the line ends
             // with its file, and the reload is expected to load everything anew.
             d.Append("b.log", "+28.03.2004 23:59:59 0A1F half");
             d.Write("c.log", c);
         },
         {"a.log", "b.log", "c.log"},
         false},
    };
    // From here to the end of the loop c is the case and hides the string c; the changes in the
    // table still use the string.
    for (const auto& c : cases) {
        TTempDir dir;
        // The launch stands between two lines, so the first line of the log has no launch before
        // it, while the lines of b.log take OLD across the seam.
        dir.Write("a.log", a + Launch("23:59:59", "OLD") + "\r\n" + a);
        dir.Write("b.log", b + b);
        TLog log;
        log.LoadFromFiles({dir.File("a.log"), dir.File("b.log")});
        const auto before = Lines(log);
        // Copied before the reload, which may change CurrentLC. Its value is OLD, and the first
        // lines must have it afterwards, whether the records were kept or loaded anew.
        const TLaunchTag carried = log.CurrentLC;
        c.change(dir);
        std::vector<std::string> paths;
        for (const char* name : c.after)
            paths.push_back(dir.File(name));
        EXPECT_EQ(log.RefreshFromFiles(paths), c.kept) << c.what;
        EXPECT_FALSE(log.FileChanged()) << c.what;
        // The same files, or the same grown by the next day's: the launch goes on into the
        // first lines, as on a reload of one file.
        EXPECT_EQ(log.PrefixTag(), carried) << c.what;
        // With a.log deleted a second log could not load the same files, so the records must then
        // equal those from before the change.
        if (std::filesystem::exists(dir.File("a.log"))) {
            TLog whole;
            whole.LoadFromFiles(paths);
            // Compared without the first lines' tags: whole has loaded only once and has nothing
            // carried in, while log has OLD there.
            EXPECT_EQ(Lines(log), Lines(whole)) << c.what;
        } else {
            EXPECT_EQ(Lines(log), before) << c.what;
        }
        EXPECT_EQ(log.SeriesFiles().size(), paths.size()) << c.what;
        EXPECT_EQ(log.FileName, paths.back()) << c.what;
        // What follows reads on from the new last file.
        dir.Append(c.after.back(), later);
        // True is expected after every case, also after those that loaded whole, so that load too
        // must leave a state from which reading can go on.
        EXPECT_TRUE(log.RefreshFromFiles(paths)) << c.what;
        // Source() comes without the line end, which is added here to match the text as written.
        EXPECT_EQ(std::string(log.Item(log.Count() - 1).Source()) + "\r\n", later) << c.what;
    }
}

TEST(Series, CompressedFilesReadAsTheirBytes) {
    // Random splits with some of the files (the last one too) compressed: the log is the
    // concatenation of what they hold.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::pair<std::size_t, std::size_t>> dated;
        const std::string bytes = RandomSeriesLog(random, dated);
        // Asks for 2 to 4 parts.
        const auto parts = RandomSplit(random, bytes, 2 + random() % 3, dated);
        TTempDir dir;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".log";
            // Each file is compressed or left plain by its own draw, so a series may be all of one
            // sort or mixed. Paths stays in the order of the parts.
            paths.push_back(random() % 2 ? dir.Write(name + ".gz", GzipBytes(parts[i]))
                                         : dir.Write(name, parts[i]));
        }
        const std::string whole = TSeriesLog::Joined(parts);
        std::vector<std::string> given = paths;
        std::shuffle(given.begin(), given.end(), random);
        TLog series, one;
        // Every other seed, stretches of a few hundred bytes put seams inside the files too.
        const std::uint64_t stretch = seed % 2 ? 1 + random() % 500 : TLog::DefaultMinStretchBytes;
        series.MinStretchBytes = stretch;
        series.LoadFromFiles(given);
        // Written beside the parts but not listed in given, so it does not become part of the
        // series.
        const std::string wholePath = dir.Write("whole.log", whole);
        one.LoadFromFile(wholePath);
        const std::string what = "seed " + std::to_string(seed);
        ExpectSameLog(series, one, what);
        ExpectSameBytes(series, whole, random, what);
        ASSERT_EQ(series.SeriesFiles().size(), parts.size()) << what;
        for (std::size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(series.SeriesFiles()[i].Path, paths[i]) << what;
        // Complete archives must report no damage, also when their text is cut into short
        // stretches.
        EXPECT_EQ(series.ArchiveDamage().Kind, TGzIndex::TDamageKind::None) << what;
        // Nothing changed: the records stay.
        EXPECT_TRUE(series.RefreshFromFiles(given)) << what;
        // Refreshed along with the series, because a second load may carry a tag into the first
        // lines and the two logs must match again below.
        EXPECT_TRUE(one.RefreshFromFile(wholePath)) << what;
        ExpectSameLog(series, one, what + " refreshed");
    }
}

TEST(Series, CompressedFilesReloadedAndDamaged) {
    const std::string a = Dated('+', "27.03.2004", "23:59:58", "a") + "\r\n";
    const std::string b = Dated('+', "28.03.2004", "00:00:01", "b") + "\r\n";
    const struct {
        const char* what;
        // The ending of the name decides how the file is written: ".gz" compresses the text,
        // anything else stores it as it is.
        const char* first; // the series' files
        const char* second;
        std::function<void(const TTempDir&)> change;
        bool kept; // the records of the load before were kept
    } cases[] = {
        {"nothing changed, the first compressed", "a.log.gz", "b.log", [](const TTempDir&) {},
         true},
        {"nothing changed, the last compressed", "a.log", "b.log.gz", [](const TTempDir&) {}, true},
        {"the last file grew after a compressed one", "a.log.gz", "b.log",
         [&](const TTempDir& d) { d.Append("b.log", b); }, true},
        {"a compressed file before the last replaced by another", "a.log.gz", "b.log",
         [&](const TTempDir& d) {
             // Holds three lines where the file before held two, so records kept by mistake would
             // show in the comparison with a whole load.
             d.Write("new.gz", GzipBytes(a + a + a));
             std::filesystem::rename(d.File("new.gz"), d.File("a.log.gz"));
         },
         false},
        {"a compressed file before the last deleted: it stays readable", "a.log.gz", "b.log",
         [&](const TTempDir& d) { std::filesystem::remove(d.File("a.log.gz")); }, true},
        {"the compressed last file replaced by another", "a.log", "b.log.gz",
         [&](const TTempDir& d) {
             d.Write("new.gz", GzipBytes(b + b + b));
             std::filesystem::rename(d.File("new.gz"), d.File("b.log.gz"));
         },
         false},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const auto write = [&](const char* name, const std::string& bytes) {
            // Both forms hold the same text, so the count of four records below does not depend on
            // which file is compressed.
            dir.Write(name, std::string_view(name).ends_with(".gz") ? GzipBytes(bytes) : bytes);
        };
        write(c.first, a + a);
        write(c.second, b + b);
        const std::vector<std::string> paths{dir.File(c.first), dir.File(c.second)};
        TLog log;
        log.LoadFromFiles(paths);
        ASSERT_EQ(log.Count(), 4u) << c.what;
        const auto before = Lines(log);
        c.change(dir);
        EXPECT_EQ(log.RefreshFromFiles(paths), c.kept) << c.what;
        EXPECT_FALSE(log.FileChanged()) << c.what;
        // Only the first file is deleted in these cases, so it alone decides whether a whole load
        // can serve as the reference.
        if (std::filesystem::exists(paths[0])) {
            TLog whole;
            whole.LoadFromFiles(paths);
            EXPECT_EQ(Lines(log), Lines(whole)) << c.what;
        } else {
            EXPECT_EQ(Lines(log), before) << c.what;
        }
    }

    // A cut archive in the series: the lines before the cut (the last of them as far as it
    // goes, as any file's before the last), the files after it, the damage told with the
    // archive's name.
    TTempDir dir;
    std::string lines;
    // All 2000 lines are the same, so a single line is enough to check whatever can still be read
    // from the cut archive.
    for (int i = 0; i < 2000; ++i)
        lines += Dated('+', "27.03.2004", "23:59:58", "line of the first day") + "\r\n";
    const std::string packed = GzipBytes(lines);
    // Half of the compressed bytes are kept, so the archive breaks off before its end.
    const std::string cut = dir.Write("a.log.gz", packed.substr(0, packed.size() / 2));
    const std::string next = dir.Write("b.log", b);
    TLog log;
    log.LoadFromFiles({cut, next});
    EXPECT_EQ(log.ArchiveDamage().Kind, TGzIndex::TDamageKind::Cut);
    EXPECT_EQ(log.ArchiveDamageFile(), cut);
    // More than one record means that at least one line came out of the archive besides the one in
    // b.log. A complete archive would give 2000 + 1 = 2001, hence the limit below.
    ASSERT_GT(log.Count(), 1u);
    EXPECT_LT(log.Count(), 2001u);
    // The damage must not cost the file after the archive: its line is still the last record.
    EXPECT_EQ(std::string(log.Item(log.Count() - 1).Source()) + "\r\n", b);
    const std::string line = lines.substr(0, lines.find('\r'));
    // Stops before the last record, which belongs to b.log. A prefix is enough for a match,
    // because the line at the cut may be incomplete.
    for (std::size_t i = 0; i + 1 < log.Count(); ++i)
        ASSERT_TRUE(line.starts_with(log.Item(i).Source())) << i;
}
