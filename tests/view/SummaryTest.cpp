// The summary of the shown rows, the values a pattern captures and the text that hides rows, held
// against a naive count over random logs: each line is generated with what a reader would say of
// it (its launch, thread, the value each pattern captures), and the rows and counts are worked out
// from that, line by line.

#include "Summary.h"
#include "Cp1251.h"
#include "CpText.h"
#include "NaiveTime.h"
#include "TempDir.h"
#include "Threads.h"
#include "ThreadsSet.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

// The patterns whose values are counted, each with the value a generated line gives it.
enum TValuePattern { Address, User, Id, Named, PatternCount };
const char* const ValuePatterns[PatternCount] = {
    R"(relaying denied.*?(\d+\.\d+\.\d+\.\d+))",
    "user=([^ ;]+);",
    R"(id=(\d*);)",
    R"(([a-z]+)@(?<v>[a-z]+)\.org)",
};

// A generated line and what it holds.
struct TLine {
    // Without the line end, which goes into Bytes alone; the column numbers used below count from
    // the start of this text.
    std::string Text;
    std::string Tag; // the launch tag it shows, "" for an empty line
    std::optional<std::string> Values[PatternCount];
};

struct TGenerated {
    std::string Bytes;
    std::vector<TLine> Lines;
};

std::string Two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Lines over a span of `spanHours` from 27.03.2004 00:00, some of them out of order, some without
// a time, empty lines, launch lines, up to `threads` threads, Cyrillic in both cases, and with
// `hugeLine` one line of 3 MB whose value lies at its end.
TGenerated RandomLog(std::mt19937& random, std::size_t lines, long spanHours, int threads,
                     bool hugeLine) {
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Upper and lower Cyrillic names, written out, so that the fold is not the program's.
    const std::pair<const char*, const char*> names[] = {
        {"ИВАН", "иван"}, {"Иван", "иван"}, {"ЁЖИК", "ёжик"}, {"ёжик", "ёжик"}, {"Bob", "bob"}};
    const char* words[] = {"smtp", "pop3", "spam", "Filter", "mail", "SPAM", "queue"};
    TGenerated log;
    std::string tag = "???";
    // Without a huge line this is an index past the last line, so the test for it below does not
    // hold for any line.
    const std::size_t huge = hugeLine ? below(lines) : lines;
    for (std::size_t i = 0; i < lines; ++i) {
        TLine line;
        // Leaves the line's Tag empty but keeps the running tag, so the lines after an empty one
        // still belong to the launch before it.
        if (below(40) == 0) {
            line.Text = ""; // an empty line: no tag, blank columns
        } else {
            const bool launch = below(30) == 0;
            std::string head(1, launch ? '.' : "!+-@ ~<>"[below(8)]);
            const long seconds =
                static_cast<long>(below(static_cast<std::size_t>(spanHours) * 3600));
            const long day = 27 + seconds / 86400; // days past March run on in the month: 27..
            // Months are cut to 28 days and years to March through November, so every date exists
            // without a calendar: day 27 gives 28.03.2004, day 28 gives 01.04.2004 and day 252
            // gives 01.03.2005.
            const int dd = static_cast<int>(day % 28 + 1), mm = static_cast<int>(3 + day / 28 % 9);
            const int yyyy = 2004 + static_cast<int>(day / 28 / 9);
            // The dashes fill columns 1 to 20, as the date, the time and the space after each do,
            // so the thread still starts at column 21.
            if (below(15) == 0)
                head += "--------------------"; // no time: takes the one before
            else
                head += Two(dd) + "." + Two(mm) + "." + std::to_string(yyyy) + " " +
                        Two(static_cast<int>(seconds / 3600 % 24)) + ":" +
                        Two(static_cast<int>(seconds / 60 % 60)) + ":" +
                        Two(static_cast<int>(seconds % 60)) + " ";
            // A blank thread keeps its four columns. The summary is expected to leave such a row
            // out of the threads while it still counts in the kinds and the launch.
            if (below(20) == 0) {
                head += "    ";
            } else {
                char thread[8];
                std::snprintf(thread, sizeof thread, "%04X", static_cast<unsigned>(below(threads)));
                head += thread;
            }
            // The space at column 25; the message starts at 26, where Passes cuts it off.
            head += " ";
            std::string message;
            if (launch) {
                const std::string tags[] = {"AAA", "BBB", "CCC", Cp("ЖЖЖ")};
                // The running tag changes before it is stored in the line, so a launch line
                // already belongs to the launch it starts. The tag lies three characters into the
                // message, here after "go ".
                tag = tags[below(4)];
                message = "go " + tag + " started";
            }
            // Comes before the value is added, so the pattern has to get through 3,145,728 letters
            // to reach it.
            if (i == huge)
                message += std::string(3 << 20, 'h') + " ";
            for (std::size_t n = below(4); n > 0; --n)
                message += std::string(words[below(7)]) + " ";
            // One case of four gives the line a value for one pattern. Draws 4 and 5 give none, so
            // lines that match no pattern are in the log too.
            switch (below(6)) {
            case 0: {
                const std::string a =
                    std::to_string(below(4)) + ".0.0." + std::to_string(below(300));
                message += below(2) ? "Relaying DENIED for " : "relaying denied from ";
                message += a + (below(2) ? " via 9.9.9.9" : "");
                line.Values[Address] = a;
                break;
            }
            case 1: {
                // The second "user=x;" is there to be ignored, since a line counts once, with its
                // first match. The expected name is in lower case, so "ИВАН" and "Иван" make one
                // value.
                const auto& name = names[below(5)];
                message += std::string("USER=") + Cp(name.first) + "; user=x;";
                line.Values[User] = Cp(name.second);
                break;
            }
            case 2: {
                // One time in three the id is empty. "id=;" does match, and its value is "", which
                // is different from a line without a value. The later 7 is outside the 0 to 4
                // drawn here, so it would stand out if it were counted.
                const std::string id = below(3) ? std::to_string(below(5)) : "";
                message += "id=" + id + "; id=7;";
                line.Values[Id] = id;
                break;
            }
            case 3: {
                // The two arrays run in step: "mx" and "MX" both count as "mx".
                const char* hosts[] = {"mx", "Relay", "MX"};
                const char* lower[] = {"mx", "relay", "mx"};
                const std::size_t host = below(3);
                message += std::string("from bob@") + hosts[host] + ".org";
                line.Values[Named] = lower[host];
                break;
            }
            default:
                // No value, but text for the filters: the word in capitals is what one hiding text
                // drops, and the first word, in either case, is what the Cyrillic text filter
                // looks for.
                message += below(2) ? Cp("Ящик ПЕРЕПОЛНЕН") : Cp("ящик свободен");
                break;
            }
            line.Text = head + message;
            line.Tag = tag;
        }
        // Has to read Text before the line is moved into the list.
        log.Bytes += line.Text + "\r\n";
        log.Lines.push_back(std::move(line));
    }
    return log;
}

// A filter as values, and whether a line passes it, by reading the line the obvious way.
struct TNaiveFilter {
    // An empty string sets no condition; neither does an unset time or a CapturePattern of -1.
    std::string Kinds, Tag, Date, Thread, Text;
    // Out spells out in lower case what OutText means, and the two must be set together: the
    // expression "spam|relaying denied" stands here as two entries.
    std::vector<std::string> Out; // hidden when the message holds any of these, case ignored
    std::string OutText;          // as the filter takes it
    bool OutRegex = false;
    std::optional<std::int64_t> From, To;
    int CapturePattern = -1;
    std::string CaptureValue;

    void Apply(TFilter& filter) const {
        // The same TFilter is filled more than once in a test. Without this a captured value set
        // earlier would stay, since Capture is set here just when there is a pattern.
        filter.Clear();
        filter.SetFilterChars(Kinds);
        filter.SetFilterLC(Tag);
        filter.SetFilterDate(Date);
        filter.SetFilterThread(Thread);
        filter.SetFilterText(Text);
        filter.SetFilterTextOutRegex(OutRegex);
        filter.SetFilterTextOut(OutText);
        filter.Time.From = From;
        filter.Time.To = To;
        if (CapturePattern >= 0)
            filter.Capture.Set(ValuePatterns[CapturePattern], CaptureValue);
    }
    // Takes the time from outside, because a line without one of its own gets it from a line
    // before, which cannot be seen from this line alone.
    bool Passes(const TLine& line, const std::optional<std::int64_t>& time) const {
        const std::string& text = line.Text;
        // An empty line counts as the blank kind, and further down as the blank thread, so a
        // filter on either shows it.
        const char kind = text.empty() ? ' ' : text[0];
        const std::string message = text.size() > 26 ? text.substr(26) : "";
        const std::string lower = Cp1251::LowerCase(message);
        // substr throws when it starts past the end of the text, so a short line gives an empty
        // column instead.
        const auto column = [&](std::size_t at, std::size_t n) {
            return at < text.size() ? text.substr(at, n) : std::string();
        };
        const std::string thread = text.empty() ? "    " : column(21, 4);
        if (!Kinds.empty() && Kinds.find(kind) == std::string::npos)
            return false;
        if (!Tag.empty() && line.Tag != Tag)
            return false;
        if (!Date.empty() && column(1, 10) != Date)
            return false;
        if (!Thread.empty() && thread != Thread)
            return false;
        if (!Text.empty() && lower.find(Cp1251::LowerCase(Text)) == std::string::npos)
            return false;
        for (const std::string& out : Out)
            if (lower.find(out) != std::string::npos)
                return false;
        // Both bounds are inclusive. Once either is set, a line without a time is hidden.
        if ((From || To) && (!time || (From && *time < *From) || (To && *time > *To)))
            return false;
        // A line without a value differs from every CaptureValue, the empty one included, so
        // picking "" shows the lines that captured nothing between "id=" and ";" and not those
        // that did not match.
        if (CapturePattern >= 0 && line.Values[CapturePattern] != CaptureValue)
            return false;
        return true;
    }
};

// The counts a reader would make of the lines shown.
struct TNaiveSummary {
    // One counter for each byte value. The kind is cast to unsigned char first, as a negative char
    // would index outside the array.
    std::array<std::uint64_t, 256> Kinds{};
    std::vector<TLaunchSummary> Launches;
    std::vector<TThreadSummary> Threads;
    std::map<std::int64_t, std::uint64_t> Hours;
    std::vector<TCapturedValues::TValue> Values;
    std::uint64_t Others = 0;
};

TNaiveSummary Count(const TGenerated& log, const std::vector<std::size_t>& shown,
                    const std::vector<std::optional<std::int64_t>>& times, int pattern) {
    TNaiveSummary naive;
    // Keyed by launch tag and thread together, so 0001 in launch AAA and 0001 in launch BBB are
    // two entries. The map's order also settles ties once the threads are sorted.
    std::map<std::pair<std::string, std::string>, TThreadSummary> threads;
    std::map<std::string, std::uint64_t> values;
    std::vector<std::string> valueOrder;
    for (const std::size_t i : shown) {
        const TLine& line = log.Lines[i];
        const char kind = line.Text.empty() ? ' ' : line.Text[0];
        // Of the kinds "!" alone is an error; a "*" line is not counted as one.
        const bool error = kind == '!';
        ++naive.Kinds[static_cast<unsigned char>(kind)];
        // Rounds down to the start of the hour: 10:59:59 goes under 10:00:00.
        if (times[i])
            ++naive.Hours[*times[i] - *times[i] % 3600];
        if (!line.Tag.empty()) {
            // Launches stand in the order they are first met. A tag that comes up again later adds
            // to its first entry, so the list has one entry for each tag.
            auto launch = std::find_if(naive.Launches.begin(), naive.Launches.end(),
                                       [&](const auto& l) { return l.Tag.View() == line.Tag; });
            if (launch == naive.Launches.end())
                launch = naive.Launches.insert(naive.Launches.end(),
                                               {TLaunchTag(line.Tag), std::nullopt});
            if (!launch->First)
                launch->First = times[i];
            ++launch->Rows;
            launch->Errors += error;
        }
        // A line cut off inside the thread column gives the part that is there, such as "12";
        // blanks alone do not make a thread.
        const std::string thread = line.Text.size() > 21 ? line.Text.substr(21, 4) : "";
        if (thread.find_first_not_of(' ') != std::string::npos) {
            TThreadSummary& t = threads[{line.Tag, thread}];
            t.Tag.Assign(line.Tag);
            t.Thread.Assign(thread);
            ++t.Rows;
            t.Errors += error;
        }
        if (pattern >= 0 && line.Values[pattern]) {
            const std::string& value = *line.Values[pattern];
            // Once MaxDistinct values are kept, a new one goes to Others each time it comes, so
            // Others counts rows and not values. A kept value goes on counting.
            if (values.count(value) || values.size() < TCapturedValues::MaxDistinct)
                ++values[value];
            else
                ++naive.Others;
        }
    }
    for (const auto& [key, thread] : threads)
        naive.Threads.push_back(thread);
    // The stable sort keeps threads with equal rows in the map's order, by tag and then by thread.
    // The cut to the top comes after it, as before it the busiest could be lost.
    std::stable_sort(naive.Threads.begin(), naive.Threads.end(),
                     [](const auto& a, const auto& b) { return a.Rows > b.Rows; });
    if (naive.Threads.size() > TSummary::TopThreadCount)
        naive.Threads.resize(TSummary::TopThreadCount);
    for (const auto& [text, rows] : values)
        naive.Values.push_back({text, rows});
    // Values with equal rows stay in the order of their text, which the map gave them.
    std::stable_sort(naive.Values.begin(), naive.Values.end(),
                     [](const auto& a, const auto& b) { return a.Rows > b.Rows; });
    return naive;
}

void ExpectSummary(const TSummary& summary, const TNaiveSummary& naive, const std::string& what) {
    EXPECT_EQ(summary.Kinds(), naive.Kinds) << what;
    EXPECT_EQ(summary.Launches(), naive.Launches) << what;
    EXPECT_EQ(summary.Threads(), naive.Threads) << what;
    EXPECT_EQ(summary.Values().Values(), naive.Values) << what;
    EXPECT_EQ(summary.Values().Others(), naive.Others) << what;
    // Every bucket holds the rows whose time falls in it, and every timed row is in one.
    std::uint64_t timed = 0, bucketed = 0;
    for (const auto& [hour, rows] : naive.Hours)
        timed += rows;
    // A bucket may span an hour or a day, so the naive hours that fall in it are added up and not
    // matched one to one.
    for (const TTimeBucketSummary& bucket : summary.Buckets()) {
        std::uint64_t rows = 0;
        for (const auto& [hour, n] : naive.Hours)
            if (hour >= bucket.Start && hour <= bucket.Last())
                rows += n;
        EXPECT_EQ(bucket.Rows, rows) << what << " bucket " << FormatCivilDateTime(bucket.Start);
        bucketed += bucket.Rows;
    }
    // Finds the hours that no bucket covers, which the loop over the buckets cannot notice.
    EXPECT_EQ(bucketed, timed) << what;
}

std::vector<std::string> Lines(const TGenerated& log) {
    std::vector<std::string> lines;
    for (const TLine& line : log.Lines)
        lines.push_back(line.Text);
    return lines;
}

std::vector<std::size_t> ShownRecords(const TLogView& view) {
    std::vector<std::size_t> records;
    // Rows that stand for no record are passed over, so a view with nothing to show gives an empty
    // list.
    for (std::size_t row = 1; row < view.Grid.RowCount(); ++row)
        if (const auto record = view.Grid.RecordIndex(row))
            records.push_back(static_cast<std::size_t>(*record));
    return records;
}

// A filter drawn from every value, the hiding text always among them when `out`.
TNaiveFilter RandomFilter(std::mt19937& random, const TGenerated& log,
                          const std::vector<std::optional<std::int64_t>>& times) {
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    TNaiveFilter f;
    // Tag, date and thread are read from this line, so such a condition has at least one line to
    // match. An empty line gives "" and so no condition.
    const TLine& some = log.Lines[below(log.Lines.size())];
    const auto pick = [&](std::size_t at, std::size_t n) {
        // The whole column or nothing, so a cut-off thread or date does not become a filter.
        return some.Text.size() >= at + n ? some.Text.substr(at, n) : std::string();
    };
    switch (below(7)) {
    case 0:
        f.Kinds = below(2) ? "!@" : "+- ";
        break;
    case 1:
        f.Tag = some.Tag;
        break;
    case 2:
        f.Date = pick(1, 10);
        break;
    case 3:
        f.Thread = pick(21, 4);
        f.Tag = some.Tag;
        break;
    case 4:
        f.Text = below(2) ? "spam" : Cp("ящик");
        break;
    case 5: {
        const std::size_t a = below(times.size()), b = below(times.size());
        if (times[a])
            f.From = times[a];
        // The two times come from any two lines. An end that lies before the start is dropped,
        // which leaves the range open upwards.
        if (times[b] && (!f.From || *times[b] >= *f.From))
            f.To = times[b];
        break;
    }
    default:
        break;
    }
    // Drawn apart from the first condition, so a hiding text meets every kind of condition, and at
    // times both draws leave the filter empty.
    switch (below(4)) {
    case 0:
        f.OutText = "SPAM";
        f.Out = {"spam"};
        break;
    case 1:
        f.OutText = Cp("ПЕРЕПОЛНЕН");
        f.Out = {Cp("переполнен")};
        break;
    case 2:
        f.OutText = "spam|relaying denied";
        f.OutRegex = true;
        f.Out = {"spam", "relaying denied"};
        break;
    default:
        break;
    }
    return f;
}

// Every thread of every row of `log`, busiest first, counted on the threads set.
std::vector<TThreadSummary> AllThreads(const TLog& log) {
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    TSummary summary;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(summary.Update(view, std::nullopt));
    // SIZE_MAX lifts the limit of TopThreadCount, which holds when no number is given.
    return summary.Threads(SIZE_MAX);
}

} // namespace

TEST(Summary, RandomLogsAndFilters_CountsAndRowsAreTheNaiveOnes) {
    // Hours to be spread over, chosen by seed % 6. The short spans come out as buckets of an hour,
    // the longest as buckets of a day.
    const long spans[] = {1, 5, 200, 201, 24 * 30, 24 * 400};
    for (unsigned seed = 1; seed <= 36; ++seed) {
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) { return random() % n; };
        // 300 to 1,799 lines. Every third seed has up to 3,000 threads and the others up to 12;
        // seeds 5, 17 and 29 ask for the huge line.
        const TGenerated log = RandomLog(random, 300 + below(1500), spans[seed % 6],
                                         seed % 3 == 0 ? 3000 : 12, seed % 12 == 5);
        // Worked out over every line before any is filtered, since a line without a time takes it
        // from an earlier line even when that one is hidden.
        const auto times = NaiveTimes(Lines(log));
        TTempDir dir;
        TLog loaded(dir.Write("a.log", log.Bytes));
        ASSERT_EQ(loaded.Count(), log.Lines.size());
        TFilter filter;
        TLogView view(loaded, filter);
        const TNaiveFilter naiveFilter = RandomFilter(random, log, times);
        naiveFilter.Apply(filter);
        view.ShowLog();
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < log.Lines.size(); ++i)
            if (naiveFilter.Passes(log.Lines[i], times[i]))
                shown.push_back(i);
        const std::string what =
            "seed " + std::to_string(seed) + " filter " + filter.FilterDescription();
        // Ends the test on a difference, since the naive counts below are made from the expected
        // rows and would mean nothing for others.
        ASSERT_EQ(ShownRecords(view), shown) << what;

        // Gives -1 to 3, where -1 counts no values: seed 5 has none and seed 6 takes the first
        // pattern.
        const int pattern = static_cast<int>(seed % (PatternCount + 1)) - 1;
        TSummary summary;
        ASSERT_TRUE(summary.Update(view, pattern >= 0
                                             ? std::optional<std::string>(ValuePatterns[pattern])
                                             : std::nullopt));
        ExpectSummary(summary, Count(log, shown, times, pattern), what);

        // A value picked from the list shows the rows that captured it, within the filter.
        if (pattern >= 0 && !summary.Values().Values().empty()) {
            // Starts from a copy of the filter in force, and the rows expected are looked for
            // among those already shown, because a picked value narrows the filter and does not
            // replace it.
            TNaiveFilter byValue = naiveFilter;
            byValue.CapturePattern = pattern;
            const auto& values = summary.Values().Values();
            // The check for an empty list above is needed here, as below divides by the size.
            byValue.CaptureValue = values[below(values.size())].Text;
            byValue.Apply(filter);
            view.ShowLog();
            std::vector<std::size_t> valueRows;
            for (const std::size_t i : shown)
                if (byValue.Passes(log.Lines[i], times[i]))
                    valueRows.push_back(i);
            EXPECT_EQ(ShownRecords(view), valueRows) << what << " value " << byValue.CaptureValue;
        }
    }
}

TEST(Summary, AReloadThatAppendsGivesTheCountsOfAWholeCount) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const TGenerated log = RandomLog(random, 800, seed % 2 ? 3 : 24 * 10, 20, false);
        // Cuts after the first line end past the middle, so the first load holds whole lines and
        // the appended part begins with a new one.
        const std::size_t cut = log.Bytes.find("\r\n", log.Bytes.size() / 2) + 2;
        TTempDir dir;
        const std::string path = dir.Write("a.log", log.Bytes.substr(0, cut));
        TLog loaded(path);
        TFilter filter;
        // Seeds that divide by 3 run without a filter, the others with a hiding text or with a
        // choice of kinds.
        if (seed % 3 == 1)
            filter.SetFilterTextOut("spam");
        if (seed % 3 == 2)
            filter.SetFilterChars("!@<>");
        TLogView view(loaded, filter);
        view.ShowLog();
        const std::optional<std::string> pattern = ValuePatterns[seed % PatternCount];
        TSummary summary;
        ASSERT_TRUE(summary.Update(view, pattern));
        dir.Append("a.log", log.Bytes.substr(cut));
        ASSERT_TRUE(loaded.RefreshFromFile(path));
        // The summary reads the rows from the view, so the view has to be rebuilt after the log
        // has grown and before the next count.
        view.ShowLog();
        ASSERT_TRUE(summary.Update(view, pattern));
        // Counts the same view from nothing; the summary that went through both loads has to equal
        // it.
        TSummary whole;
        ASSERT_TRUE(whole.Update(view, pattern));
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_EQ(summary.Kinds(), whole.Kinds()) << what;
        EXPECT_EQ(summary.Launches(), whole.Launches()) << what;
        EXPECT_EQ(summary.Threads(), whole.Threads()) << what;
        EXPECT_EQ(summary.Buckets(), whole.Buckets()) << what;
        EXPECT_EQ(summary.Values().Values(), whole.Values().Values()) << what;
        EXPECT_EQ(summary.Rows(), whole.Rows()) << what;
        // Held against the grid as well, since the two summaries could agree and both be wrong.
        EXPECT_EQ(summary.Rows(), ShownRecords(view).size()) << what;
    }
}

TEST(Summary, TimeBuckets_HoursOrDaysAtTheEdgesOfTheRule) {
    const TCivilSeconds day0 = *ParseCivilDateTime("27.03.2004 00:00:00");
    const TCivilSeconds hour = 3600, day = 86400;
    const struct {
        const char* what;
        std::vector<TCivilSeconds> hours; // the hours that hold a row
        TCivilSeconds size;
        // Empty hours between two that hold rows make buckets too, hence 200 from two hours. 200
        // hours after midnight lies in the ninth day, hence 9. Over 200 days the days without rows
        // are left out, and 3 remain.
        std::size_t count;
    } cases[] = {
        {"one hour", {day0 + 5 * hour}, hour, 1},
        {"two hours", {day0, day0 + hour}, hour, 2},
        {"200 hours, first and last", {day0, day0 + 199 * hour}, hour, 200},
        {"201 hours go by day", {day0, day0 + 200 * hour}, day, 9},
        {"hours across midnight", {day0 + 23 * hour, day0 + 24 * hour}, hour, 2},
        {"200 days", {day0, day0 + 199 * day}, day, 200},
        {"201 days: the days that hold rows", {day0, day0 + 100 * day, day0 + 200 * day}, day, 3},
    };
    for (const auto& c : cases) {
        std::map<TCivilSeconds, std::uint64_t> hours;
        // Two rows in each hour, so a count of hours taken for a count of rows gives the wrong
        // sum.
        for (const TCivilSeconds h : c.hours)
            hours[h] += 2;
        const auto buckets = TimeBuckets(hours);
        ASSERT_EQ(buckets.size(), c.count) << c.what;
        std::uint64_t rows = 0;
        for (const auto& bucket : buckets) {
            EXPECT_EQ(bucket.Size, c.size) << c.what;
            // day0 is a midnight, so an hour or a day that starts round leaves the same remainder
            // as it does.
            EXPECT_EQ(bucket.Start % c.size, day0 % c.size) << c.what << ": buckets start round";
            rows += bucket.Rows;
        }
        EXPECT_EQ(rows, 2 * c.hours.size()) << c.what;
        // The hours of each case are written in ascending order, so the first and the last are the
        // ends the buckets have to reach.
        EXPECT_LE(buckets.front().Start, c.hours.front()) << c.what;
        EXPECT_GE(buckets.back().Last(), c.hours.back()) << c.what;
    }
    EXPECT_TRUE(TimeBuckets({}).empty());
}

// The rows of a value are those the list counted for it: the last second of an hour and the
// first of the next fall in two buckets.
TEST(Summary, ARowAtTheLastSecondOfAnHourCountsInThatHour) {
    TTempDir dir;
    TLog log(dir.Write("a.log", " 27.03.2004 10:59:59 0001 a\r\n"
                                " 27.03.2004 11:00:00 0001 b\r\n"
                                " 27.03.2004 11:59:59 0002 c\r\n"));
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    TSummary summary;
    ASSERT_TRUE(summary.Update(view, std::nullopt));
    const auto buckets = summary.Buckets();
    // Three rows in two hours: the first alone, the other two at both ends of the hour that starts
    // at 11:00:00.
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(FormatCivilDateTime(buckets[0].Start), "27.03.2004 10:00:00");
    EXPECT_EQ(buckets[0].Rows, 1u);
    EXPECT_EQ(buckets[1].Rows, 2u);
}

TEST(Summary, MoreThanTheDistinctValuesKeptCountTheRestAsOthers) {
    std::string bytes;
    // The ids run from 0 to MaxDistinct + 4. The last five come when the list is full and make the
    // 5 others expected below.
    const std::size_t distinct = TCapturedValues::MaxDistinct + 5;
    for (std::size_t i = 0; i < distinct; ++i)
        bytes += " 27.03.2004 10:00:00 0001 id=" + std::to_string(i) + ";\r\n";
    bytes += " 27.03.2004 10:00:00 0001 id=3;\r\n"; // a value kept counts again
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    TSummary summary;
    ASSERT_TRUE(summary.Update(view, std::string(R"(id=(\d*);)")));
    const auto values = summary.Values().Values();
    ASSERT_EQ(values.size(), TCapturedValues::MaxDistinct);
    EXPECT_EQ(summary.Values().Others(), 5u);
    // Every other kept value has one row, so the 3 met twice leads the list.
    EXPECT_EQ(values[0], (TCapturedValues::TValue{"3", 2}));
}

TEST(Summary, ACancelledPassLeavesTheCountsAsTheyWere) {
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "!27.03.2004 10:00:00 000" + std::to_string(i % 3) + " id=1;\r\n";
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    TFilter filter;
    // The 300 lines go round three threads, so the filter leaves 100 rows, all of them errors;
    // these are the counts that have to outlive the cancelled pass.
    filter.SetFilterThread("0001");
    TLogView view(log, filter);
    view.ShowLog();
    TSummary summary;
    ASSERT_TRUE(summary.Update(view, std::string(R"(id=(\d*);)")));
    filter.Clear();
    view.ShowLog();
    int calls = 0;
    // Set after ShowLog, so that the calls counted are those of the summary's pass. Cancelling at
    // the second call stops it when it has already begun.
    view.OnProgress = [&calls](std::size_t, std::size_t) { ++calls; };
    view.CancelRequested = [&calls] { return calls >= 2; };
    EXPECT_FALSE(summary.Update(view, std::string(R"(id=(\d*);)")));
    EXPECT_EQ(summary.Rows(), 100u);
    EXPECT_EQ(summary.Kinds()['!'], 100u);
    ASSERT_EQ(summary.Values().Values().size(), 1u);
    EXPECT_EQ(summary.Values().Values()[0].Rows, 100u);
    view.CancelRequested = nullptr;
    // The same summary must be able to count again after a cancelled pass, now over the 300 rows.
    EXPECT_TRUE(summary.Update(view, std::string(R"(id=(\d*);)")));
    EXPECT_EQ(summary.Rows(), 300u);
}

TEST(Summary, ValuesPattern_TheFiltersPatternWithAGroupElseFinds) {
    // A text serves as the pattern when it is marked as an expression, compiles and has a group;
    // the filter's is tried before find's. "(b)" as plain text has no group, so find's "(?<v>c)"
    // is taken.
    const struct {
        const char* what;
        std::string text;
        bool textRegex;
        std::string find;
        bool findRegex;
        std::optional<std::string> pattern;
    } cases[] = {
        {"filter's group", "a(b)", true, "(c)", true, "a(b)"},
        {"filter without a group: find's", "ab", true, "(c)", true, "(c)"},
        {"plain filter text: find's", "(b)", false, "(?<v>c)", true, "(?<v>c)"},
        {"plain find", "", false, "(c)", false, std::nullopt},
        {"no group anywhere", "a", true, "c", true, std::nullopt},
        {"a pattern that does not compile", "(b", true, "", true, std::nullopt},
    };
    for (const auto& c : cases) {
        TFilter filter;
        filter.SetFilterTextRegex(c.textRegex);
        filter.SetFilterText(c.text);
        EXPECT_EQ(ValuesPattern(filter, c.find, c.findRegex), c.pattern) << c.what;
    }
}

TEST(Filter, TextOutAndCapturedValue_DescribedAfterTheDesignsValuesAndCleared) {
    TFilter filter;
    filter.SetFilterChars("!");
    filter.SetFilterText("smtp");
    filter.SetFilterTextOut("spam");
    // Plain text is shown in quotes and an expression between slashes, so the same "spam" reads
    // differently after the switch below.
    EXPECT_EQ(filter.FilterDescription(), Cp("! \"smtp\" кроме \"spam\""));
    filter.SetFilterTextOutRegex(true);
    // Set with capitals and described in small letters: the value is compared with case ignored.
    filter.Capture.Set("(a+)", Cp("ААa"));
    EXPECT_EQ(filter.FilterDescription(), Cp("! \"smtp\" кроме /spam/ значение \"ааa\""));
    TFilter only;
    only.SetFilterTextOut("x");
    // The space before the word is part of the expected text even when nothing stands in front of
    // it.
    EXPECT_EQ(only.FilterDescription(), Cp(" кроме \"x\""));
    filter.Clear();
    // Compares the whole filter, so the expression switch and the captured value have to be gone
    // as well as the texts.
    EXPECT_TRUE(filter == TFilter());
    EXPECT_EQ(filter.FilterDescription(), Cp("выкл."));
}

// Each row of the lists sets a filter that shows exactly the rows it counted, and the copy gives
// every row of every list, tab-separated.
TEST(Summary, EachEntrysFilterShowsTheRowsItCountedAndTheCopyHoldsThem) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const TGenerated log = RandomLog(random, 600, seed % 2 ? 6 : 24 * 20, 8, false);
        TTempDir dir;
        TLog loaded(dir.Write("a.log", log.Bytes));
        TFilter filter;
        TLogView view(loaded, filter);
        // The filter the summary was counted under. It is set again before each entry, since the
        // entry's own condition is added to it and the one from the entry before must not stay.
        const auto setUp = [&] {
            filter.Clear();
            if (seed % 3 == 0)
                filter.SetFilterTextOut("spam");
            if (seed % 3 == 1)
                filter.SetFilterChars("!@<> ");
        };
        setUp();
        view.ShowLog();
        TSummary summary;
        ASSERT_TRUE(summary.Update(view, std::string(ValuePatterns[seed % PatternCount])));
        const auto lists = SummaryLists(summary);
        ASSERT_EQ(lists.size(), 5u);
        const std::string text = SummaryText(lists);
        for (const TSummaryList& list : lists) {
            // In a list of four columns another column follows the row count, so the count is
            // third there and last in the others; the header check confirms the choice.
            const std::size_t countColumn =
                list.Columns.size() == 4 ? 2 : list.Columns.size() - 1; // "Строк"
            EXPECT_EQ(list.Columns[countColumn], Cp("Строк"));
            for (const TSummaryList::TRow& row : list.Rows) {
                std::string line;
                for (std::size_t i = 0; i < row.Cells.size(); ++i)
                    line += (i > 0 ? "\t" : "") + row.Cells[i];
                // Line ends on both sides make the match a whole line, so a row that is part of a
                // longer one does not pass.
                EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
                // An entry without a filter has no rows to be shown; its place in the copied text
                // has been checked by now.
                if (!row.Filter)
                    continue;
                setUp();
                // The grid is read straight after this call with no ShowLog between, so the call
                // must rebuild the view as well as set the filter.
                SetSummaryFilter(view, *row.Filter);
                EXPECT_EQ(std::to_string(view.Grid.RecordRows()), row.Cells[countColumn])
                    << "seed " << seed << " " << list.Title << " " << line << " filter "
                    << filter.FilterDescription();
            }
        }
    }
}

// Thousands of threads: every one counted apart, however many the table grows to hold.
TEST(Summary, ThousandsOfThreadsAreEachCountedApart) {
    std::string bytes;
    const unsigned threads = 3000;
    for (unsigned round = 0; round < 4; ++round)
        for (unsigned t = 0; t < threads; ++t)
            if (round <= t % 4) {
                char line[64];
                std::snprintf(line, sizeof line, "%c27.03.2004 10:00:00 %04X x\r\n",
                              round == 0 ? '!' : ' ', t);
                bytes += line;
            }
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    TSummary summary;
    ASSERT_TRUE(summary.Update(view, std::nullopt));
    const auto all = summary.Threads(SIZE_MAX);
    ASSERT_EQ(all.size(), threads);
    for (const TThreadSummary& thread : all) {
        // Reads the hexadecimal name back into the number it was made from, so "0BB7" is thread
        // 2999.
        const unsigned t = std::stoul(std::string(thread.Thread.View()), nullptr, 16);
        EXPECT_EQ(thread.Rows, t % 4 + 1) << t;
        EXPECT_EQ(thread.Errors, 1u) << t;
    }
    const auto top = summary.Threads();
    ASSERT_EQ(top.size(), TSummary::TopThreadCount);
    // 750 threads share the highest count of 4. The tie goes by name, and 3 is the lowest number
    // with t % 4 equal to 3.
    EXPECT_EQ(top.front().Thread.View(), "0003");
    EXPECT_EQ(top.back().Rows, 4u);
}

// Logs long enough that the lines are read back over several threads, with every row shown (the
// index counted a stretch at a time, the lines walked in the index's order) and with a filter
// (row by row): the counts are the naive ones, whatever the number of threads and wherever the
// parts meet a launch.
TEST(Summary, ManyRowsOverThreads_CountsAreTheNaiveOnesWhateverTheThreads) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) { return random() % n; };
        const TGenerated log = RandomLog(random, 9000 + below(4000), seed % 2 ? 30 : 24 * 300,
                                         seed % 3 == 0 ? 12 : 3000, seed == 4);
        const auto times = NaiveTimes(Lines(log));
        TTempDir dir;
        TLog loaded(dir.Write("a.log", log.Bytes));
        TFilter filter;
        TLogView view(loaded, filter);
        const TNaiveFilter naiveFilter =
            seed % 2 ? TNaiveFilter() : RandomFilter(random, log, times);
        naiveFilter.Apply(filter);
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < log.Lines.size(); ++i)
            if (naiveFilter.Passes(log.Lines[i], times[i]))
                shown.push_back(i);
        const int pattern = static_cast<int>(seed % (PatternCount + 1)) - 1;
        // Counted once outside the loop, as the number of threads must not change the result.
        const TNaiveSummary naive = Count(log, shown, times, pattern);
        for (const unsigned threads : {1u, 2u, 3u, 5u}) {
            // Stands before ShowLog and lives to the end of the loop's body, so the rebuild and
            // the count both run under it.
            const TThreadsSet set(threads);
            view.ShowLog();
            const std::string what = "seed " + std::to_string(seed) + ", " +
                                     std::to_string(threads) + " threads, filter " +
                                     filter.FilterDescription();
            ASSERT_EQ(ShownRecords(view), shown) << what;
            TSummary summary;
            ASSERT_TRUE(summary.Update(
                view,
                pattern >= 0 ? std::optional<std::string>(ValuePatterns[pattern]) : std::nullopt));
            ExpectSummary(summary, naive, what);
            EXPECT_EQ(summary.Rows(), shown.size()) << what;
        }
    }
}

// More distinct values than are kept, in every part of the rows: the values kept are the first
// met in the order of the rows, a kept value met again in a later part counts with it, and the
// rest are the others; so too when the rows come in two reloads.
TEST(Summary, MoreDistinctValuesThanKeptInEveryPart_TheFirstMetAreKept) {
    std::mt19937 random(3);
    std::vector<std::string> lines;
    // About two lines in three bring the value i, not met before, so roughly twice MaxDistinct
    // values and more go by and the list overflows.
    for (std::size_t i = 0; i < 3 * TCapturedValues::MaxDistinct + 6000; ++i) {
        // New values, and now and then one met before: early, or just before.
        const std::size_t value = random() % 3 == 0 ? random() % (i + 1) : i;
        lines.push_back(std::string(random() % 7 == 0 ? "!" : " ") +
                        "27.03.2004 10:00:00 0001 id=" + std::to_string(value) + ";");
    }
    std::string bytes;
    TGenerated log;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
        TLine parsed;
        parsed.Text = line;
        // No line here starts a launch, so each has the tag the generator too gives to lines
        // before the first launch.
        parsed.Tag = "???";
        // What lies between "=" and the closing ";": for "id=42;" two characters from the one
        // after "=".
        parsed.Values[Id] = line.substr(line.find('=') + 1, line.size() - line.find('=') - 2);
        log.Lines.push_back(parsed);
    }
    const auto times = NaiveTimes(lines);
    std::vector<std::size_t> all(lines.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    const TNaiveSummary naive = Count(log, all, times, Id);
    // Without others the comparisons below would pass and show nothing about a full list.
    ASSERT_GT(naive.Others, 0u);
    for (const unsigned threads : {1u, 2u, 3u, 4u}) {
        const TThreadsSet set(threads);
        TTempDir dir;
        const std::size_t cut = bytes.find("\r\n", bytes.size() / 3) + 2;
        const std::string path = dir.Write("a.log", bytes.substr(0, cut));
        TLog loaded(path);
        TFilter filter;
        TLogView view(loaded, filter);
        view.ShowLog();
        TSummary summary;
        ASSERT_TRUE(summary.Update(view, std::string(ValuePatterns[Id])));
        dir.Append("a.log", bytes.substr(cut));
        ASSERT_TRUE(loaded.RefreshFromFile(path));
        view.ShowLog();
        // Continues from the values kept in the first load; choosing afresh which to keep would
        // give a list that differs from the naive one.
        ASSERT_TRUE(summary.Update(view, std::string(ValuePatterns[Id])));
        const std::string what = std::to_string(threads) + " threads";
        EXPECT_EQ(summary.Values().Values(), naive.Values) << what << ", appended";
        EXPECT_EQ(summary.Values().Others(), naive.Others) << what << ", appended";
        TSummary whole;
        ASSERT_TRUE(whole.Update(view, std::string(ValuePatterns[Id])));
        EXPECT_EQ(whole.Values().Values(), naive.Values) << what;
        EXPECT_EQ(whole.Values().Others(), naive.Others) << what;
    }
}

// A thread with more rows in one launch than the table's count holds, beside threads the table
// does not take (lower-case digits, letters past F, cut short): each counted whole.
TEST(Summary, AThreadBusierThanTheTableHoldsAndThreadsOutsideItAreCountedWhole) {
    std::string bytes = ".27.03.2004 09:00:00 0001 001AAA started\r\n";
    const char* others[] = {"0a1c", "ZZ01", "00G0", "12"};
    std::uint64_t busyErrors = 0;
    for (std::size_t i = 0; i < 140000; ++i) {
        const bool error = i % 11 == 0;
        // Every ninth line goes to the other four threads in turn: i = 0, 9, 18, 27 give
        // remainders 0, 1, 2, 3. The two-character name ends its line at once, so nothing fills
        // its column.
        if (i % 9 == 0) {
            bytes += std::string(error ? "!" : " ") + "27.03.2004 10:00:00 " + others[i % 4] +
                     (i % 4 == 3 ? "" : " x") + "\r\n";
            continue;
        }
        busyErrors += error ? 1 : 0;
        bytes += std::string(error ? "!" : " ") + "27.03.2004 10:00:00 0A1C x\r\n";
    }
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    for (const unsigned threads : {1u, 2u}) {
        const TThreadsSet set(threads);
        const auto all = AllThreads(log);
        const std::string what = std::to_string(threads) + " threads";
        ASSERT_EQ(all.size(), 6u) << what; // the launch line's 0001, 0A1C and the four others
        EXPECT_EQ(all[0].Thread.View(), "0A1C") << what;
        EXPECT_EQ(all[0].Rows, 140000u - 140000u / 9 - 1) << what;
        EXPECT_EQ(all[0].Errors, busyErrors) << what;
        std::uint64_t otherRows = 0;
        for (const TThreadSummary& thread : all) {
            EXPECT_EQ(thread.Tag.View(), "AAA") << what;
            if (thread.Thread.View() != "0A1C" && thread.Thread.View() != "0001")
                otherRows += thread.Rows;
        }
        EXPECT_EQ(otherRows, 140000u / 9 + 1) << what;
    }
}

// Threads whose rows and errors in one launch lie about 255, the most a count of a byte holds:
// each counted whole, on one thread and split over several, and when its rows come in two loads.
TEST(Summary, ThreadsOfAboutTwoHundredFiftyFiveRowsOrErrorsAreCountedWhole) {
    const struct {
        unsigned rows, errors;
    } cases[] = {{255, 255}, {255, 0}, {256, 1}, {300, 200}, {511, 130}, {1, 1}, {40, 39}};
    std::string bytes;
    std::vector<std::size_t> halves; // where each launch's first half ends
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        bytes += ".27.03.2004 09:00:00 0001 001L" + std::to_string(c) + "Z started\r\n";
        // The case's thread among others of a row each, its errors first.
        for (unsigned i = 0; i < cases[c].rows; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%c27.03.2004 10:00:00 0C%02X x\r\n",
                          i < cases[c].errors ? '!' : ' ', 0xC0 + static_cast<unsigned>(c));
            bytes += line;
            // Steps of 600 are wider than the most rows of a case, 511, so no filler thread comes
            // twice; the highest number, DE37, still has four digits.
            std::snprintf(line, sizeof line, " 27.03.2004 10:00:00 %04X y\r\n",
                          static_cast<unsigned>(0xD000 + c * 600 + i));
            bytes += line;
            // Reached once in each case, so halves[c] belongs to case c. For 256 rows the cut
            // comes after row 129 and leaves 127 for the second load.
            if (i == cases[c].rows / 2)
                halves.push_back(bytes.size());
        }
    }
    const auto expect = [&](const std::vector<TThreadSummary>& threads, const std::string& what) {
        for (std::size_t c = 0; c < std::size(cases); ++c) {
            const std::string tag = "L" + std::to_string(c) + "Z";
            char thread[8];
            std::snprintf(thread, sizeof thread, "0C%02X", 0xC0 + static_cast<unsigned>(c));
            std::size_t found = 0;
            for (const TThreadSummary& t : threads)
                if (t.Tag.View() == tag && t.Thread.View() == thread) {
                    ++found;
                    EXPECT_EQ(t.Rows, cases[c].rows) << what << ", case " << c;
                    EXPECT_EQ(t.Errors, cases[c].errors) << what << ", case " << c;
                }
            // One entry exactly: none would mean a lost thread, two a thread whose parts were not
            // joined.
            EXPECT_EQ(found, 1u) << what << ", case " << c;
        }
    };
    TTempDir dir;
    TLog whole(dir.Write("a.log", bytes));
    for (const unsigned threads : {1u, 2u, 3u}) {
        const TThreadsSet set(threads);
        expect(AllThreads(whole), std::to_string(threads) + " threads");
    }
    // A launch's thread counted half before a reload and half after: two halves that fit a
    // byte each, whose sum does not (256 rows), and two that fit together.
    for (const std::size_t cut : {halves[2], halves.back()}) {
        const std::string path = dir.Write("b.log", bytes.substr(0, cut));
        TLog grown(path);
        TFilter filter;
        TLogView view(grown, filter);
        view.ShowLog();
        TSummary summary;
        ASSERT_TRUE(summary.Update(view, std::nullopt));
        dir.Append("b.log", bytes.substr(cut));
        ASSERT_TRUE(grown.RefreshFromFile(path));
        view.ShowLog();
        // Launches after the cut come whole in this second pass, and those before it must keep the
        // counts of the first.
        ASSERT_TRUE(summary.Update(view, std::nullopt));
        expect(summary.Threads(SIZE_MAX), "over a reload at " + std::to_string(cut));
    }
}

// The values counted over several threads with a pattern that costs its engine's whole limit on
// every line: stopped at the window's first turn, the counts stay as they were.
TEST(Summary, ACancelledPassOverThreadsLeavesTheCountsAsTheyWere) {
    std::string bytes;
    // The "!" after 26 letters makes the pattern below fail, but not before its nested repeats
    // have tried very many ways to split the letters.
    for (int i = 0; i < 4000; ++i)
        bytes += " 27.03.2004 10:00:00 0001 " + std::string(26, 'a') + "!\r\n";
    TTempDir dir;
    TLog log(dir.Write("slow.log", bytes));
    const TThreadsSet set(2);
    TFilter filter;
    TLogView view(log, filter);
    view.ShowLog();
    TSummary summary;
    // Counted without a pattern, so Values is off; after the cancelled pass it has to be off
    // still.
    ASSERT_TRUE(summary.Update(view, std::nullopt));
    int turns = 0;
    view.OnProgress = [&](std::size_t, std::size_t) { ++turns; };
    view.CancelRequested = [&] { return turns > 0; };
    EXPECT_FALSE(summary.Update(view, std::string("^(a+)+()$")));
    // Shows that the pass did report progress, so the false above comes from the cancel and not
    // from a pass that did not start.
    EXPECT_GT(turns, 0);
    EXPECT_EQ(summary.Rows(), 4000u);
    EXPECT_FALSE(summary.Values().IsOn()) << "the counts of the pass before";
    const auto threads = summary.Threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].Rows, 4000u);
}
