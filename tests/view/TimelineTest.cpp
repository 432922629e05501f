/*
 * Checks how a timeline picks its time buckets, counts a log view's rows into them and answers
 * zooming, key moves, labels and marks. Log lines go into a log, the view filters them into grid
 * rows on ShowLog, and Timeline.Update(n) then lays out at most n buckets and counts those rows.
 * The order matters: a changed filter shows only after ShowLog, and a zoom gets its new layout
 * only at the following Update. Counts are compared either with a slow row-by-row count made here
 * or with those of a timeline built afresh from the same file.
 */
#include "Timeline.h"
#include "CivilAt.h"
#include "Cp1251.h"
#include "CpText.h"
#include "LogGenerator.h"
#include "MyUtils.h"
#include "NaiveTime.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The kind is the first character and the date follows it with no space between; NaiveCounts
// relies on this when it reads the kind back from character 0.
std::string Line(char kind, TCivilSeconds t, int n) {
    return std::string(1, kind) + FormatCivilDateTime(t) + " 0A1C message " + std::to_string(n);
}

// Random kinds and times that mostly rise, now and then step back or jump, with undated and
// continuation lines among them.
std::vector<std::string> RandomLines(std::size_t count, std::uint64_t seed) {
    // A fixed seed gives the same lines on each run, so a failing trial can be repeated.
    std::mt19937_64 random(seed);
    const std::string kinds = "!@<>-+.~ *x";
    TCivilSeconds t = At("27.03.2004 22:00:00");
    std::vector<std::string> lines = {"undated first line"};
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned pick = static_cast<unsigned>(random() % 100);
        if (pick < 5) {
            lines.push_back("    continuation " + std::to_string(i));
            continue;
        }
        // Of 100 picks, 5 give a continuation, 3 step back by up to 3,999 seconds, 2 jump ahead by
        // up to 39,999, and the remaining 90 move on by 0 to 2 seconds, so neighbouring records
        // often share a second.
        if (pick < 8)
            t -= static_cast<TCivilSeconds>(random() % 4000);
        else if (pick < 10)
            t += static_cast<TCivilSeconds>(random() % 40000);
        else
            t += static_cast<TCivilSeconds>(random() % 3);
        lines.push_back(Line(kinds[random() % kinds.size()], t, static_cast<int>(i)));
        // Pick 10 has already gone through the last branch above, so its ordinary line comes first
        // and the 300 follow it. Because t itself is advanced, the lines after the stretch go on
        // from its end.
        if (pick == 10) // a steady stretch, a record a second, across many buckets
            for (int k = 0; k < 300; ++k)
                lines.push_back(Line(kinds[random() % kinds.size()], ++t, static_cast<int>(i)));
    }
    return lines;
}

// A kind that is not in Kinds gives Kinds.size(), one past the last listed slot. NaiveCounts uses
// the result as an index into Counts, so Counts needs a place there for such kinds.
std::size_t Slot(char kind) {
    const auto& kinds = TTimelineCounts::Kinds;
    return static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
}

// The counts of the grid's rows, one row at a time from the lines themselves.
std::vector<TTimelineCounts::TBucket> NaiveCounts(const TLogView& view,
                                                  const std::vector<std::string>& lines,
                                                  const TBucketLayout& layout) {
    // Times are indexed by record, not by row: a filter hides records, so a row has to be turned
    // into its record before its time or text is looked up.
    const auto times = NaiveTimes(lines);
    std::vector<TTimelineCounts::TBucket> buckets(layout.Count);
    for (std::size_t row = 1; row <= view.Grid.RecordRows(); ++row) {
        const std::size_t record = *view.Grid.RecordIndex(row);
        const auto t = times[record];
        // End() is exclusive, so a time equal to it belongs to no bucket. Undated records and
        // those outside a zoomed span are left out here. The check also keeps the division below
        // from a negative or too large index.
        if (!t || *t < layout.Origin || *t >= layout.End())
            continue;
        auto& bucket = buckets[static_cast<std::size_t>((*t - layout.Origin) / layout.Size)];
        ++bucket.Counts[Slot(lines[record].empty() ? ' ' : lines[record][0])];
        // Grid rows are numbered from 1, so 0 can mean that no row has been found yet. Rows are
        // visited in rising order, which makes the first one met the lowest, even where times step
        // back and a bucket's rows are not neighbours.
        if (bucket.FirstRow == 0)
            bucket.FirstRow = row;
    }
    return buckets;
}

// Buckets are compared as text so that a failed comparison prints both sides. A bucket with first
// row 8 begins " 8[", followed by its count for each slot.
std::string Describe(const std::vector<TTimelineCounts::TBucket>& buckets) {
    std::string text;
    for (const auto& bucket : buckets) {
        text += " " + std::to_string(bucket.FirstRow) + "[";
        for (const std::uint32_t n : bucket.Counts)
            text += std::to_string(n) + ",";
        text += "]";
    }
    return text;
}

// The layout goes in front, so equal counts over different origins or sizes still compare as
// different.
std::string Describe(const TTimelineCounts& counts) {
    const TBucketLayout& layout = counts.Layout();
    return std::to_string(layout.Origin) + "/" + std::to_string(layout.Size) + "/" +
           std::to_string(layout.Count) + ":" + Describe(counts.Buckets());
}

// Members are built in the order they are declared, and each of the last two takes the ones before
// it, so this order must stay. The lines are parsed only in the constructor's body, when the view
// and the timeline already exist; a test therefore calls ShowLog before it asks for counts.
struct TMemoryLog {
    explicit TMemoryLog(const std::vector<std::string>& lines) : Log("") {
        for (const std::string& line : lines)
            Log.ParseLine(line);
    }
    TLog Log;
    TFilter Filter;
    TLogView View{Log, Filter};
    TTimeline Timeline{View};
};

} // namespace

TEST(Timeline, BucketLayoutIsTheSmallestRoundSizeThatFits) {
    const TCivilSeconds sizes[] = {1,   2,    5,    10,   15,    30,    60,    120,   300,   600,
                                   900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800};
    std::mt19937_64 random(2);
    for (int trial = 0; trial < 2000; ++trial) {
        // Starts are spread over 50,000,000 seconds on either side of the beginning of 2004. Most
        // spans stay below 200,000 seconds, a little over two days; every seventh trial may reach
        // 400,000,000, over twelve years, to get to sizes beyond a day.
        const TCivilSeconds from =
            At("01.01.2004 00:00:00") + static_cast<TCivilSeconds>(random() % 100000000) - 50000000;
        const TCivilSeconds to =
            from + static_cast<TCivilSeconds>(random() % (trial % 7 == 0 ? 400000000 : 200000));
        const std::size_t max = 1 + random() % 700;
        const TBucketLayout layout = ChooseBucketLayout(from, to, max);
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to) + " in " +
                     std::to_string(max));
        ASSERT_LE(layout.Count, max);
        ASSERT_LE(layout.Origin, from);
        ASSERT_GT(layout.End(), to);
        // Buckets begin at whole multiples of their size, so minute buckets start on the minute
        // and the origin may lie before the first time.
        ASSERT_EQ(layout.Origin % layout.Size, 0);
        ASSERT_LT(layout.End() - layout.Size, to + 1) << "no empty bucket at the end";
        const auto at = std::find(std::begin(sizes), std::end(sizes), layout.Size);
        // Sizes beyond the table are checked only for being whole multiples of two days; whether a
        // smaller one would have fitted is not tested for them.
        if (at == std::end(sizes)) {
            ASSERT_EQ(layout.Size % (2 * 86400), 0) << "days doubling beyond a day";
            continue;
        }
        if (at != std::begin(sizes)) {
            const TCivilSeconds smaller = *std::prev(at);
            // Plain division rounds towards zero, which would put times on both sides of zero into
            // one bucket: -1 / 60 is 0, while the floor wanted here is -1.
            const auto floorDiv = [](TCivilSeconds a, TCivilSeconds b) {
                return a >= 0 ? a / b : -((-a + b - 1) / b);
            };
            // Counts the buckets the span touches, not its length divided by the size: seconds 59
            // to 61 last three seconds but touch two minute buckets, 1 - 0 + 1.
            ASSERT_GT(floorDiv(to, smaller) - floorDiv(from, smaller) + 1,
                      static_cast<TCivilSeconds>(max))
                << "a smaller round size would have fitted";
        }
    }
}

TEST(Timeline, CountsMatchANaiveCountForRandomFiltersAndWidths) {
    const auto lines = RandomLines(6000, 4);
    const auto times = NaiveTimes(lines);
    std::mt19937_64 random(8);
    for (int trial = 0; trial < 40; ++trial) {
        TMemoryLog m(lines);
        std::string what;
        // The different moduli combine the filters in pairs: trial 10 has kinds and a range, 13
        // kinds and text, 18 a range and text. All three would first meet at trial 58, beyond the
        // 40 run here.
        if (trial % 3 == 1) {
            m.Filter.SetFilterChars(trial % 2 ? "!@" : ".~ x");
            what += "kinds ";
        }
        if (trial % 4 == 2) {
            // Starting at 1 passes over the undated first line, which has no time to make a range
            // from.
            const std::size_t a = 1 + random() % (lines.size() - 1);
            const std::size_t b = 1 + random() % (lines.size() - 1);
            m.Filter.Time.From = std::min(*times[a], *times[b]);
            m.Filter.Time.To = std::max(*times[a], *times[b]);
            what += "range ";
        }
        if (trial % 5 == 3) {
            m.Filter.SetFilterText("7");
            what += "text ";
        }
        m.View.ShowLog();
        const std::size_t width = 1 + random() % 600;
        m.Timeline.Update(width);
        if (trial % 6 == 5 || trial % 7 == 0) {
            // Twice on the bucket of a random record, mostly inside a steady stretch: the
            // zoomed span then begins inside a run.
            std::optional<std::int64_t> t;
            while (!t)
                t = times[1 + random() % (lines.size() - 1)];
            for (int zoom = 0; zoom < 2; ++zoom) {
                // The layout is fetched again on each pass, since the Update after the first zoom
                // has changed it and the second bucket number must be counted from the new origin
                // and size.
                const TBucketLayout& outer = m.Timeline.Layout();
                m.Timeline.ZoomIn(static_cast<std::size_t>((*t - outer.Origin) / outer.Size));
                m.Timeline.Update(width);
            }
            what += "zoomed ";
        }
        SCOPED_TRACE(what + std::to_string(width));
        const TBucketLayout& layout = m.Timeline.Layout();
        ASSERT_GT(layout.Count, 0u);
        // The naive count uses the layout the timeline chose, so this checks the counts and first
        // rows only; the choice of layout has a test of its own.
        EXPECT_EQ(Describe(m.Timeline.Counts().Buckets()),
                  Describe(NaiveCounts(m.View, lines, layout)));
    }
}

TEST(Timeline, IncrementalReloadGivesTheCountsOfAFullOne) {
    // A generated log grows by pieces; the span grows with it, so some reloads keep the buckets
    // and add to them and some need another size. Now and then the server's clock steps back.
    TLogGenerator generator(21);
    std::string bytes;
    std::mt19937 random(6);
    while (bytes.size() < (300u << 10)) {
        bytes += generator.NextLine();
        if (random() % 3000 == 0)
            bytes += "!01.03.2004 00:00:00 0001 back to the start\r\n";
    }
    for (int round = 0; round < 3; ++round) {
        TTempDir dir;
        const std::string path = dir.Write("live.log", "");
        TLog incremental(path);
        TFilter filter;
        if (round == 1)
            filter.SetFilterChars("!.");
        if (round == 2)
            filter.Time.From = At("01.03.2004 00:10:00");
        TLogView view(incremental, filter);
        TTimeline timeline(view);
        for (std::size_t at = 0; at < bytes.size();) {
            // Pieces of 1 to 20,000 bytes end anywhere, often in the middle of a line, so a reload
            // also has to complete a record it had read only in part.
            const std::size_t piece =
                std::min<std::size_t>(1 + random() % 20000, bytes.size() - at);
            dir.Append("live.log", bytes.substr(at, piece));
            at += piece;
            incremental.RefreshFromFile(path);
            // No record has the index -1, so the reload does not carry over a current row from the
            // piece before.
            view.SelectedItem = -1;
            view.ShowLog();
            timeline.Update(300);

            // Built from the same file at the same length, with a copy of the filter but no
            // earlier state. Whatever the long-lived timeline wrongly kept from previous pieces
            // shows up as a difference.
            TLog whole(path);
            TFilter wholeFilter = filter;
            TLogView wholeView(whole, wholeFilter);
            wholeView.ShowLog();
            TTimeline wholeTimeline(wholeView);
            wholeTimeline.Update(300);
            ASSERT_EQ(Describe(timeline.Counts()), Describe(wholeTimeline.Counts()))
                << "round " << round << " at " << at;
            ASSERT_EQ(timeline.RowsText(), wholeTimeline.RowsText());
        }
    }
}

TEST(Timeline, ZoomRangesFirstRowsAndTexts) {
    std::vector<std::string> lines = {"~undated"};
    // One record every 20 seconds from 08:00:00 to 08:59:40; record 7 (at 08:02:00) an error.
    for (int i = 0; i < 180; ++i)
        lines.push_back(Line(i == 6 ? '!' : '+', At("27.03.2004 08:00:00") + 20 * i, i));
    TMemoryLog m(lines);
    m.View.ShowLog();
    m.Timeline.Update(60);
    EXPECT_EQ(m.Timeline.Layout(), (TBucketLayout{At("27.03.2004 08:00:00"), 60, 60}));
    EXPECT_EQ(m.Timeline.RowsText(), Cp("181 из 181"));
    EXPECT_EQ(m.Timeline.CursorTime(), At("27.03.2004 08:59:40")) << "the last row is current";
    EXPECT_EQ(m.Timeline.FirstRowIn(2), 8u) << "row 8 shows record 7, the first at 08:02:00";
    EXPECT_EQ(m.Timeline.BucketText(2),
              Cp("27.03.2004 08:02:00–08:02:59\nзаписей: 3\n! ошибки: 1\n+ подключения: 2"));

    // The ends may be given in either order, as a drag to the left would. Buckets 1 to 3 cover
    // 08:01:00 to 08:03:59, the last second included.
    const TTimeRange range = m.Timeline.RangeOf(3, 1);
    EXPECT_EQ(range.From, At("27.03.2004 08:01:00"));
    EXPECT_EQ(range.To, At("27.03.2004 08:03:59")) << "rounded to whole buckets";

    // Labels every 5 minutes when a minute is 10 pixels and a label needs 45.
    const auto labels = m.Timeline.AxisLabels(10, 45);
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[1].Bucket, 5u);
    EXPECT_EQ(labels[1].Text, "08:05");

    // Bucket 2 spans 60 seconds and 60 buckets are allowed, so the zoomed layout has one-second
    // buckets, and its bucket 20 is 08:02:20.
    m.Timeline.ZoomIn(2);
    m.Timeline.Update(60);
    EXPECT_EQ(m.Timeline.Layout(), (TBucketLayout{At("27.03.2004 08:02:00"), 1, 60}));
    EXPECT_EQ(m.Timeline.Counts().Buckets()[0].Counts[TTimelineCounts::SlotOf('!')], 1u);
    EXPECT_EQ(m.Timeline.BucketText(20), Cp("27.03.2004 08:02:20\nзаписей: 1\n+ подключения: 1"));
    EXPECT_EQ(m.Timeline.AxisLabels(10, 45)[1].Text, "08:02:05");
    m.Timeline.ZoomIn(0);
    m.Timeline.Update(60);
    EXPECT_FALSE(m.Timeline.Zoomed()) << "a second cannot be zoomed into: back to the whole log";

    // A factor below 1 narrows the span and one above 1 widens it. The log lasts 3,581 seconds, so
    // half is about 1,790; the allowance of two buckets below is for rounding the ends out to
    // whole buckets.
    m.Timeline.Zoom(30, 0.5); // around 08:30
    m.Timeline.Update(60);
    const TBucketLayout half = m.Timeline.Layout();
    EXPECT_TRUE(m.Timeline.Zoomed());
    EXPECT_LE(half.End() - half.Origin, 1800 + 2 * half.Size) << "about half the hour";
    EXPECT_LE(half.Origin, At("27.03.2004 08:30:30"));
    EXPECT_GT(half.End(), At("27.03.2004 08:30:30"));
    // Four times half the log is more than the whole, so the zoom is dropped at once, without
    // waiting for an Update.
    m.Timeline.Zoom(half.Count / 2, 4);
    EXPECT_FALSE(m.Timeline.Zoomed()) << "zoomed out past the log";

    // Midnight is labelled with the day.
    TMemoryLog days(
        {Line(' ', At("27.03.2004 20:00:00"), 0), Line(' ', At("28.03.2004 04:00:00"), 1)});
    days.View.ShowLog();
    // Eight hours take 241 buckets of two minutes but only 97 of five, so five minutes is the size
    // and midnight begins bucket 48.
    days.Timeline.Update(100);
    const auto dayLabels = days.Timeline.AxisLabels(30, 40);
    EXPECT_TRUE(std::any_of(dayLabels.begin(), dayLabels.end(),
                            [](const TAxisLabel& label) { return label.Text == "28.03"; }));
}

TEST(Timeline, BucketText_NamesTheBucketsSpanAsItsSizeNeeds) {
    // A second alone; a part of a day with its date once; a day as its date alone; days as two
    // dates. The log runs from the first record's time to the last's, in `buckets` at most.
    const struct {
        const char* first;
        const char* last;
        // This is a limit, not the number of buckets obtained: 08:00 to 20:00 with at most 20
        // needs 25 half-hour buckets but only 13 of an hour, so bucket 12 is the last.
        std::size_t buckets;
        TCivilSeconds size;
        std::size_t bucket;
        const char* text;
    } cases[] = {
        {"27.03.2004 08:00:00", "27.03.2004 08:00:50", 60, 1, 50,
         "27.03.2004 08:00:50\nзаписей: 1\n! ошибки: 1"},
        {"27.03.2004 08:00:00", "27.03.2004 20:00:00", 20, 3600, 12,
         "27.03.2004 20:00:00–20:59:59\nзаписей: 1\n! ошибки: 1"},
        {"27.03.2004 08:00:00", "27.03.2004 23:59:59", 1, SecondsPerDay, 0,
         "27.03.2004\nзаписей: 2\n! ошибки: 1\n+ подключения: 1"},
        {"27.03.2004 08:00:00", "05.04.2004 12:00:00", 10, SecondsPerDay, 9,
         "05.04.2004\nзаписей: 1\n! ошибки: 1"},
        {"27.03.2004 08:00:00", "27.05.2004 12:00:00", 10, 8 * SecondsPerDay, 0,
         "27.03.2004–03.04.2004\nзаписей: 1\n+ подключения: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last);
        TMemoryLog m({Line('+', At(c.first), 0), Line('!', At(c.last), 1)});
        m.View.ShowLog();
        m.Timeline.Update(c.buckets);
        // Checked first, because the expected text only makes sense for a bucket of this size.
        ASSERT_EQ(m.Timeline.Layout().Size, c.size);
        EXPECT_EQ(m.Timeline.BucketText(c.bucket), Cp(c.text));
    }
}

TEST(Timeline, ZoomStaysWithinTheLogsSpan) {
    // A record every 20 seconds from 08:00:00 to 08:59:40, and one more at 09:00:05: the last
    // bucket of two minutes holds the log's last six seconds.
    std::vector<std::string> lines;
    for (int i = 0; i < 180; ++i)
        lines.push_back(Line('+', At("27.03.2004 08:00:00") + 20 * i, i));
    lines.push_back(Line('!', At("27.03.2004 09:00:05"), 180));
    const TCivilSeconds first = At("27.03.2004 08:00:00"), last = At("27.03.2004 09:00:05");
    const struct {
        const char* what;
        std::vector<std::pair<std::size_t, double>> steps; // (bucket, factor); 0: a double click
        TCivilSeconds from, to;                            // the span shown at the end
    } cases[] = {
        {"a double click on the last bucket", {{30, 0}}, At("27.03.2004 09:00:00"), last},
        {"a double click on the first bucket", {{0, 0}}, first, At("27.03.2004 08:01:59")},
        // A quarter of the log's 3,606 seconds is 902; twice that, 1,804.
        {"in at the end, then out around its first bucket",
         {{30, 0.25}, {0, 2}},
         last - 1803,
         last},
        {"in at the start, then out around its last bucket",
         {{0, 0.25}, {59, 2}},
         first,
         first + 1803},
    };
    for (const auto& c : cases) {
        TMemoryLog m(lines);
        m.View.ShowLog();
        m.Timeline.Update(60);
        // One-minute buckets would need 61, one more than allowed, so two minutes are used. Bucket
        // 30 then starts at 09:00:00, and zooming into it must end at 09:00:05, not at 09:01:59.
        ASSERT_EQ(m.Timeline.Layout(), (TBucketLayout{first, 120, 31}));
        for (const auto& [bucket, factor] : c.steps) {
            // Lets 59 stand for the last bucket however many there are: the quarter span of 902
            // seconds is shown in 31 buckets of 30 seconds, so 59 becomes 30.
            const std::size_t at = std::min(bucket, m.Timeline.Layout().Count - 1);
            if (factor == 0)
                m.Timeline.ZoomIn(at);
            else
                m.Timeline.Zoom(at, factor);
            m.Timeline.Update(60);
            const TBucketLayout& layout = m.Timeline.Layout();
            // No bucket lies wholly before the log's first time or after its last.
            EXPECT_GT(layout.Start(1), first) << c.what;
            EXPECT_LE(layout.Start(layout.Count - 1), last) << c.what;
        }
        const TBucketLayout& layout = m.Timeline.Layout();
        EXPECT_TRUE(m.Timeline.Zoomed()) << c.what;
        // Comparing with the layout chosen for the expected span checks its two ends together, as
        // finely as the bucket size allows.
        EXPECT_EQ(layout, ChooseBucketLayout(c.from, c.to, 60)) << c.what;
    }
}

TEST(Timeline, KeysMoveByBucketsThatHoldRowsAndLaunchMarksThinWhereTheyCrowd) {
    // Minute buckets from 08:00; rows in buckets 2, 3 and 7 (launches in 2, 3 and 7), an error in
    // 3, and an undated first line.
    const TCivilSeconds origin = At("27.03.2004 08:00:00");
    TMemoryLog m({"undated", Line('.', origin + 150, 1), Line(' ', origin + 170, 2),
                  Line('.', origin + 185, 3), Line('!', origin + 200, 4),
                  Line('.', origin + 7 * 60, 5), Line(' ', origin + 7 * 60 + 59, 6)});
    m.View.ShowLog();
    // Half-minute buckets would run from number 5 to 15 after 08:00, which is 11 and too many for
    // 10. Minutes give numbers 2 to 7, hence six buckets starting at 08:02.
    m.Timeline.Update(10);
    ASSERT_EQ(m.Timeline.Layout(), (TBucketLayout{origin + 120, 60, 6}));
    // Buckets are counted from 08:02: the rows lie in 0, 1 and 5.
    EXPECT_EQ(m.Timeline.Counts().Peak(TTimelineCounts::SlotOf('!')), 1u);
    // A peak is the largest count in one bucket, not the total: three launches in three different
    // buckets give 1.
    EXPECT_EQ(m.Timeline.Counts().Peak(TTimelineCounts::SlotOf('.')), 1u);
    using M = TBucketMove;
    using B = std::optional<std::size_t>;
    const struct {
        std::size_t row; // the current row
        B cursor, previous, next, first, last;
    } cases[] = {
        {1, std::nullopt, 5, 0, 0, 5}, // undated: from outside the buckets
        {2, 0, std::nullopt, 1, 0, 5},
        {3, 0, std::nullopt, 1, 0, 5}, // not the bucket's first row: still its bucket
        {5, 1, 0, 5, 0, 5},
        {6, 5, 1, std::nullopt, 0, 5},
        {7, 5, 1, std::nullopt, 0, 5},
    };
    for (const auto& c : cases) {
        // The grid's row and the view's record index are set together, since the timeline is told
        // of the change only by the call that follows. Rows count from 1 and records from 0, so
        // row 5 is record 4 here.
        m.View.Grid.SelectRow(c.row);
        m.View.SelectedItem = static_cast<int>(*m.View.Grid.RecordIndex(c.row));
        m.Timeline.SelectedRowChanged();
        EXPECT_EQ(m.Timeline.CursorBucket(), c.cursor) << "row " << c.row;
        EXPECT_EQ(m.Timeline.MoveBucket(M::Previous), c.previous) << "row " << c.row;
        EXPECT_EQ(m.Timeline.MoveBucket(M::Next), c.next) << "row " << c.row;
        EXPECT_EQ(m.Timeline.MoveBucket(M::First), c.first) << "row " << c.row;
        EXPECT_EQ(m.Timeline.MoveBucket(M::Last), c.last) << "row " << c.row;
    }

    // Zoomed in on bucket 1 (08:03): the current row at 08:07 lies after it, the undated one
    // before none.
    m.Timeline.ZoomIn(1);
    m.Timeline.Update(10);
    ASSERT_TRUE(m.Timeline.Zoomed());
    m.View.SelectedItem = 6;
    m.Timeline.SelectedRowChanged();
    EXPECT_EQ(m.Timeline.CursorBucket(), std::nullopt);
    EXPECT_EQ(m.Timeline.MoveBucket(M::Next), std::nullopt) << "nothing after the span";
    EXPECT_NE(m.Timeline.MoveBucket(M::Previous), std::nullopt) << "the span's last";
    // Brings back the six minute buckets, which the launch marks below are numbered by.
    m.Timeline.ZoomOut();
    m.Timeline.Update(10);

    // Launch marks: all three while a bucket is 10 pixels and a mark needs 8; where they crowd,
    // the first of a crowd.
    EXPECT_EQ(m.Timeline.LaunchBuckets(10, 8), (std::vector<std::size_t>{0, 1, 5}));
    // At 4 pixels a bucket, bucket 1 is only 4 pixels after bucket 0 and is dropped, while bucket
    // 5 is 20 away and stays. At 1 pixel even bucket 5 is too close.
    EXPECT_EQ(m.Timeline.LaunchBuckets(4, 8), (std::vector<std::size_t>{0, 5}));
    EXPECT_EQ(m.Timeline.LaunchBuckets(1, 8), (std::vector<std::size_t>{0}));
}

TEST(Timeline, StripRowsAndHeightStayWithinWhatThereIs) {
    // Heights 11 and 12 lie on either side of the point from which an error row is required. At 12
    // the checks leave just one height for it, 5: six would need six for the bars and one between,
    // 13 in all.
    for (int height : {0, 5, 11, 12, 20, 26, 60, 200, 1000}) {
        const TPlotRows rows = SplitPlot(height);
        EXPECT_LE(rows.Bars + rows.Errors + (rows.Errors > 0 ? 1 : 0), std::max(height, 0))
            << height;
        EXPECT_GE(rows.Bars, rows.Errors) << height;
        if (height >= 12) {
            EXPECT_GE(rows.Errors, 5) << height << ": an error row worth reading";
        }
    }
    const struct {
        int wanted, available, height;
    } cases[] = {
        {TimelineDefaultHeight, 400, TimelineDefaultHeight},
        {390, 400, 400 - TimelineMinGridHeight},
        {10, 400, TimelineMinHeight},
        {TimelineDefaultHeight, 50, TimelineMinHeight},
    };
    // The wanted height gives way to the grid's minimum, as 390 of 400 does, but the strip does
    // not go below its own minimum, even with only 50 available.
    for (const auto& c : cases)
        EXPECT_EQ(TimelineHeightIn(c.wanted, c.available), c.height) << c.wanted;
}

TEST(Timeline, CountsFollowTheMarkedOnlyRowsAfterTheMarksChanged) {
    // Shown marked-only, then all records while one mark moves, then marked-only again: as many
    // rows as before and the same last one, but not the same rows.
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back(Line('+', At("27.03.2004 08:00:00") + 60 * i, i));
    TMemoryLog m(lines);
    m.View.ShowLog();
    // Works only while no record is hidden, when row and record differ by one; in the marked-only
    // view the same row number would mean another record.
    const auto toggleMark = [&](std::size_t record) {
        m.View.Grid.SelectRow(record + 1); // every record shown
        m.View.ToggleMarks();
    };
    toggleMark(5);
    toggleMark(10);
    m.View.ShowMarkedOnly(true);
    m.Timeline.Update(60);
    EXPECT_EQ(Describe(m.Timeline.Counts().Buckets()),
              Describe(NaiveCounts(m.View, lines, m.Timeline.Layout())));
    // The marks go from records 5 and 10 to 1 and 10. There is no Update while all records are
    // shown, so the timeline meets the two marked-only states one straight after the other and has
    // to notice the difference itself.
    m.View.ShowMarkedOnly(false);
    toggleMark(5);
    toggleMark(1);
    m.View.ShowMarkedOnly(true);
    m.Timeline.Update(60);
    EXPECT_EQ(Describe(m.Timeline.Counts().Buckets()),
              Describe(NaiveCounts(m.View, lines, m.Timeline.Layout())));
}

TEST(Timeline, MarkTimesAreThoseOfTheMarkedRecordsThatHaveOne) {
    std::vector<std::string> lines = {"~undated"};
    for (int i = 0; i < 10; ++i)
        lines.push_back(Line('+', At("27.03.2004 08:00:00") + 60 * i, i));
    TMemoryLog m(lines);
    m.View.ShowLog();
    m.Timeline.Update(60);
    EXPECT_TRUE(m.Timeline.MarkTimes().empty());
    // Rows 1 (the undated record), 3 and 9 marked; the undated one has no time to show.
    for (const std::size_t row : {9u, 3u, 1u}) {
        m.View.Grid.SelectRow(row);
        m.View.ToggleMarks();
    }
    // Takes the marks again without counting the rows; further down, Update alone has to do the
    // same after the marks are cleared.
    m.Timeline.UpdateMarks();
    EXPECT_EQ(m.Timeline.MarkTimes(),
              (std::vector<TCivilSeconds>{At("27.03.2004 08:01:00"), At("27.03.2004 08:07:00")}));
    m.View.ClearMarks();
    m.Timeline.Update(60);
    EXPECT_TRUE(m.Timeline.MarkTimes().empty()) << "taken again by a count";
}

TEST(Timeline, NumbersAreGroupedByThousands) {
    const struct {
        std::uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {305588, "305 588"}, {10218354, "10 218 354"}};
    for (const auto& c : cases)
        EXPECT_EQ(GroupDigits(c.n), c.text);
}
