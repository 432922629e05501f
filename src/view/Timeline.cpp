/*
 * Counts a log's shown records by kind into time buckets and answers what a timeline needs from
 * them: texts, axis labels, marks, zooming and moves between buckets. Update is the centre: it
 * takes the span, chooses a bucket layout, counts rows into BucketCounts, and then refreshes the
 * selected row's time and the marks. The zoom methods change only the span, so the buckets follow
 * at the next Update. The query methods read the layout and counts that the last Update left, and
 * bucket numbers refer to that layout.
 */
#include "Timeline.h"

#include "Cp1251.h"
#include "MyUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds down for negative times too, where plain division rounds towards zero: -1 by 60 gives -1
// here, not 0. Without it the buckets on both sides of time zero would share a number. The divisor
// must be positive.
TCivilSeconds FloorDiv(TCivilSeconds a, TCivilSeconds b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The round spans a bucket or an axis step takes, a second up to a day; after them whole days
// doubling, so that a log of any span fits.
constexpr TCivilSeconds RoundSpans[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

// Returns the smallest span that fits, trying the table first and then 2, 4, 8 days and so on. The
// predicate has to hold for one of these, since the doubling has no other end.
template <typename F> TCivilSeconds FirstRoundSpan(F fits) {
    for (const TCivilSeconds span : RoundSpans)
        if (fits(span))
            return span;
    TCivilSeconds span = 2 * SecondsPerDay;
    while (!fits(span))
        span *= 2;
    return span;
}

struct TTimelineTexts {
    std::string Of = Cp1251::FromUtf8(" из ");
    std::string Dash = Cp1251::FromUtf8("–");
    std::string Records = Cp1251::FromUtf8("записей: ");
    // Indexed by slot, so the order must match that of TTimelineCounts::Kinds; the last entry
    // names the kinds not listed there.
    std::array<std::string, TTimelineCounts::Slots> Kinds = {
        Cp1251::FromUtf8("! ошибки"),     Cp1251::FromUtf8("@ письма"),
        Cp1251::FromUtf8("< отправка"),   Cp1251::FromUtf8("> прием"),
        Cp1251::FromUtf8("- отключения"), Cp1251::FromUtf8("+ подключения"),
        Cp1251::FromUtf8(". запуски"),    Cp1251::FromUtf8("~ отладочное"),
        Cp1251::FromUtf8("  информация"), Cp1251::FromUtf8("прочие")};
};

// Built at the first call and kept, so the conversions to CP1251 are done once.
const TTimelineTexts& TimelineTexts() {
    static const TTimelineTexts texts;
    return texts;
}

} // namespace

// Buckets start at multiples of their size, not at `from`, so the origin and size often stay the
// same while a log grows, which Update relies on to keep its counts. From 58 to 125 with at most 3
// buckets, a size of 30 needs 4 (numbers 1 to 4) and 60 needs 3 (0 to 2), so the result is origin
// 0, size 60, count 3.
TBucketLayout ChooseBucketLayout(TCivilSeconds from, TCivilSeconds to, std::size_t maxBuckets) {
    maxBuckets = std::max<std::size_t>(maxBuckets, 1);
    to = std::max(from, to);
    auto buckets = [&](TCivilSeconds size) {
        return static_cast<std::uint64_t>(FloorDiv(to, size) - FloorDiv(from, size) + 1);
    };
    const TCivilSeconds size =
        FirstRoundSpan([&](TCivilSeconds span) { return buckets(span) <= maxBuckets; });
    return {FloorDiv(from, size) * size, size, static_cast<std::size_t>(buckets(size))};
}

std::uint64_t TTimelineCounts::TBucket::Total() const {
    std::uint64_t total = 0;
    for (const std::uint32_t n : Counts)
        total += n;
    return total;
}

// Gives a slot to every byte value, so counting needs no search and no check: a kind not in Kinds
// goes to the slot after them. The index must be an unsigned char, as a plain char may be
// negative.
const std::array<std::uint8_t, 256>& TTimelineCounts::SlotTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        t.fill(static_cast<std::uint8_t>(Kinds.size()));
        for (std::size_t slot = 0; slot < Kinds.size(); ++slot)
            t[static_cast<unsigned char>(Kinds[slot])] = static_cast<std::uint8_t>(slot);
        return t;
    }();
    return table;
}

void TTimelineCounts::Reset(const TBucketLayout& layout) {
    BucketLayout = layout;
    Items.assign(layout.Count, TBucket());
}

// Adds empty buckets at the end and keeps the counts already made. It never takes buckets away.
void TTimelineCounts::Extend(std::size_t count) {
    BucketLayout.Count = std::max(BucketLayout.Count, count);
    Items.resize(BucketLayout.Count);
}

// Adds to the counts without clearing them, so the caller must pass the first row not yet counted.
// Rows are numbered from 1. A layout without buckets means there is no time to count by.
void TTimelineCounts::CountRows(const TLog& log, const TLogGrid& grid, std::size_t firstRow) {
    if (BucketLayout.Count == 0)
        return;
    // Rows that show every record show them in order, row r record r - 1: the records are
    // counted a run of times at a time.
    if (grid.RecordRows() == log.Count())
        CountRecords(log, firstRow > 0 ? firstRow - 1 : 0);
    else
        CountShownRows(log, grid, firstRow);
}

void TTimelineCounts::CountRecords(const TLog& log, std::size_t first) {
    const TTimeIndex& times = log.TimeIndex();
    const TCivilSeconds origin = BucketLayout.Origin, end = BucketLayout.End();
    const TCivilSeconds size = BucketLayout.Size;
    const auto& slots = SlotTable();
    const std::size_t records = times.Count();
    TTimeCursor cursor;
    // Records before the first timed one have no bucket. The loop has no step of its own: each
    // turn of the inner loop moves `record` on.
    for (std::size_t record = std::max(first, times.FirstTimed()); record < records;) {
        const TTimeIndex::TRun run = cursor.RunAt(times, record);
        const std::size_t runEnd = std::min(run.End(), records);
        while (record < runEnd) {
            const TCivilSeconds t = run.TimeOf(record);
            // Times within a run do not fall, so once past the end the rest of the run is too, and
            // a flat run before the origin never reaches it. Only this run is skipped, since a
            // later one may go back in time.
            if (t >= end || (t < origin && run.Step == 0)) {
                record = runEnd;
                break;
            }
            // One record is one second here: at 90 with the origin at 100, ten records are skipped
            // at once.
            if (t < origin) { // a rising run that enters the buckets later
                record = std::min(runEnd, record + static_cast<std::size_t>(origin - t));
                continue;
            }
            const TCivilSeconds b = (t - origin) / size;
            // The records of the run that fall in this bucket.
            const std::size_t pieceEnd =
                run.Step == 0
                    ? runEnd
                    : std::min(runEnd,
                               record + static_cast<std::size_t>(origin + (b + 1) * size - t));
            TBucket& bucket = Items[static_cast<std::size_t>(b)];
            // Zero stands for "no row yet", which works because row numbers start at 1. Records
            // come in rising order, so the first to arrive has the lowest row, and later appended
            // rows leave it alone.
            if (bucket.FirstRow == 0)
                bucket.FirstRow = record + 1;
            for (; record < pieceEnd; ++record)
                ++bucket.Counts[slots[static_cast<unsigned char>(log.Kind(record))]];
        }
    }
}

// Used when a filter hides records: row and record numbers then differ, and neighbouring rows may
// be far apart in the log, so records are looked up one by one. The run and the bucket of the last
// row are kept to spare most lookups.
void TTimelineCounts::CountShownRows(const TLog& log, const TLogGrid& grid, std::size_t firstRow) {
    const TTimeIndex& times = log.TimeIndex();
    const std::size_t firstTimed = times.FirstTimed();
    const TCivilSeconds origin = BucketLayout.Origin, end = BucketLayout.End();
    const TCivilSeconds size = BucketLayout.Size;
    const auto& slots = SlotTable();
    TTimeCursor cursor;
    TTimeIndex::TRun run;
    // The bucket of the row before: times mostly rise, so most rows fall in the same one.
    TCivilSeconds low = 0, high = 0;
    TBucket* bucket = nullptr;
    const TRowRecords& rows = grid.RowRecords();
    for (std::size_t row = std::max<std::size_t>(firstRow, 1); row <= rows.Size(); ++row) {
        const std::size_t record = static_cast<std::size_t>(rows[row - 1]);
        // The subtraction is unsigned, so this one comparison also catches a record before the
        // run.
        if (record - run.First >= run.Count) {
            if (record < firstTimed || record >= times.Count())
                continue;
            run = cursor.RunAt(times, record);
        }
        const TCivilSeconds t = run.TimeOf(record);
        // With low and high both 0 at the start, any time fails this test, so `bucket` is set
        // before its first use. A row outside the buckets leaves all three as they were, still
        // matching one another.
        if (t < low || t >= high) {
            if (t < origin || t >= end)
                continue;
            const TCivilSeconds b = (t - origin) / size;
            low = origin + b * size;
            high = low + size;
            bucket = &Items[static_cast<std::size_t>(b)];
        }
        ++bucket->Counts[slots[static_cast<unsigned char>(log.Kind(record))]];
        if (bucket->FirstRow == 0)
            bucket->FirstRow = row;
    }
}

std::uint64_t TTimelineCounts::Peak() const {
    std::uint64_t peak = 0;
    for (const TBucket& bucket : Items)
        peak = std::max(peak, bucket.Total());
    return peak;
}

std::uint64_t TTimelineCounts::Peak(std::size_t slot) const {
    std::uint64_t peak = 0;
    for (const TBucket& bucket : Items)
        peak = std::max<std::uint64_t>(peak, bucket.Counts[slot]);
    return peak;
}

// The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
// When there is too little room for both, the timeline keeps its least height and the grid gives
// way.
int TimelineHeightIn(int wanted, int available) {
    return std::clamp(wanted, TimelineMinHeight,
                      std::max(TimelineMinHeight, available - TimelineMinGridHeight));
}

// About a quarter goes to the errors, within 5 to 40, and one pixel is left between the two parts:
// a height of 100 gives 74 and 25, a height of 12 gives 6 and 5.
TPlotRows SplitPlot(int height) {
    // Too low for two rows to tell anything: the bars alone.
    if (height < 12)
        return {std::max(0, height), 0};
    const int errors = std::clamp(height / 4, 5, 40);
    return {height - errors - 1, errors};
}

// The zoomed span if there is one, else the whole log's. Nothing when no record has a time; Update
// then lays out no buckets.
std::optional<std::pair<TCivilSeconds, TCivilSeconds>> TTimeline::Span() const {
    if (ViewSpan)
        return ViewSpan;
    const TTimeIndex& times = View.Log.TimeIndex();
    if (!times.HasAnyTime())
        return std::nullopt;
    return std::pair{times.MinTime(), times.MaxTime()};
}

void TTimeline::Update(std::size_t maxBuckets) {
    const TLog& log = View.Log;
    const TLogGrid& grid = View.Grid;
    const std::size_t rows = grid.RecordRows();
    Rows = GroupDigits(rows) + TimelineTexts().Of + GroupDigits(log.Count());
    // A log loaded anew may lie anywhere in time.
    if (ViewSpan && ZoomedGeneration != log.Generation())
        ViewSpan.reset();
    const auto span = Span();
    const TBucketLayout layout =
        span ? ChooseBucketLayout(span->first, span->second, maxBuckets) : TBucketLayout();
    // A reference to the layout that Extend and Reset change below, so the comparisons must come
    // before them.
    const TBucketLayout& was = BucketCounts.Layout();
    // The rows counted are still the grid's first rows while the grid only appended rows.
    const bool appended = Counted.Valid && Counted.RowsVersion == grid.RowsVersion() &&
                          rows >= Counted.Rows && layout.Origin == was.Origin &&
                          layout.Size == was.Size && layout.Count >= was.Count;
    if (appended)
        BucketCounts.Extend(layout.Count);
    else
        BucketCounts.Reset(layout);
    BucketCounts.CountRows(log, grid, appended ? Counted.Rows + 1 : 1);
    // Set after the counting, which still needs the old number of rows to know where to begin.
    Counted = {true, grid.RowsVersion(), rows};
    SelectedRowChanged();
    UpdateMarks();
}

// Marks on records without a time, or beyond those the time index holds so far, are left out.
void TTimeline::UpdateMarks() {
    Marks.clear();
    // The marks are in record order: one cursor goes through the runs once, however many.
    const TTimeIndex& times = View.Log.TimeIndex();
    TTimeCursor cursor;
    for (const std::uint64_t record : View.RecordMarks.Records())
        if (record < times.Count() && times.HasTime(static_cast<std::size_t>(record)))
            Marks.push_back(cursor.Time(times, static_cast<std::size_t>(record)));
}

void TTimeline::SelectedRowChanged() {
    // The row announced, as the filter-by captions show it: the grid moves its current row
    // only after the announcement.
    const bool recordRow = View.Grid.RecordRows() > 0 && View.SelectedItem >= 0;
    // Empty when no record row is selected or its record has no time; CursorBucket then finds no
    // bucket.
    Cursor = recordRow ? RecordTime(View.Log, static_cast<std::uint64_t>(View.SelectedItem))
                       : std::nullopt;
}

void TTimeline::ZoomIn(std::size_t bucket) {
    const TBucketLayout& layout = Layout();
    const TTimeIndex& times = View.Log.TimeIndex();
    if (bucket >= layout.Count || !times.HasAnyTime())
        return;
    // One second cannot be split further, so zooming in once more goes back out.
    if (layout.Size == 1) {
        ZoomOut();
        return;
    }
    // Only the part of the bucket the log reaches: the first or last bucket may stretch well
    // past the log's ends.
    ZoomTo(std::max(layout.Start(bucket), times.MinTime()),
           std::min(layout.Start(bucket) + layout.Size - 1, times.MaxTime()));
}

// Scales the span by `factor` (below 1 zooms in) and keeps the bucket's centre at the same share
// of the width. For a span of 0 to 99 and a bucket from 20 to 29, the centre is 25 and the share
// 0.25; a factor of 0.5 gives a width of 50, from 12 to 61.
void TTimeline::Zoom(std::size_t bucket, double factor) {
    const TBucketLayout& layout = Layout();
    const auto span = Span();
    if (!span || bucket >= layout.Count)
        return;
    const double width = static_cast<double>(span->second - span->first + 1);
    const double centre = static_cast<double>(layout.Start(bucket)) + layout.Size / 2.0;
    // The first and last buckets may stretch past the span, so their centre can lie outside it.
    const double share = std::clamp((centre - span->first) / width, 0.0, 1.0);
    const double newWidth = std::max(1.0, std::round(width * factor));
    const auto from = static_cast<TCivilSeconds>(std::floor(centre - share * newWidth));
    ZoomTo(from, from + static_cast<TCivilSeconds>(newWidth) - 1);
}

void TTimeline::ZoomTo(TCivilSeconds from, TCivilSeconds to) {
    const TTimeIndex& times = View.Log.TimeIndex();
    const TCivilSeconds first = times.MinTime(), last = times.MaxTime();
    const TCivilSeconds width = to - from; // the seconds after the first
    // A span as wide as the log is no zoom. Turning it away here also keeps the upper bound of the
    // clamp below from falling under `first`.
    if (!times.HasAnyTime() || width >= last - first) {
        ZoomOut();
        return;
    }
    // Moved inside the log, the same width: a zoom out near an end never shows time past it.
    from = std::clamp(from, first, last - width);
    ViewSpan = std::pair{from, from + width};
    ZoomedGeneration = View.Log.Generation();
}

// The two buckets may come in either order. Both ends of a range pass, hence the last second and
// not the next bucket's start: buckets 2 and 4 of 60 seconds from origin 0 give 120 to 299.
TTimeRange TTimeline::RangeOf(std::size_t a, std::size_t b) const {
    const TBucketLayout& layout = Layout();
    TTimeRange range;
    range.From = layout.Start(std::min(a, b));
    range.To = layout.Start(std::max(a, b)) + layout.Size - 1;
    return range;
}

// Gives a grid row number, counted from 1, or nothing for a bucket that is empty or does not
// exist.
std::optional<std::size_t> TTimeline::FirstRowIn(std::size_t bucket) const {
    const auto& buckets = BucketCounts.Buckets();
    if (bucket >= buckets.size() || buckets[bucket].FirstRow == 0)
        return std::nullopt;
    return buckets[bucket].FirstRow;
}

std::string TTimeline::BucketText(std::size_t bucket) const {
    const TBucketLayout& layout = Layout();
    const auto& buckets = BucketCounts.Buckets();
    if (bucket >= buckets.size())
        return {};
    const TCivilSeconds start = layout.Start(bucket), last = start + layout.Size - 1;
    std::string text;
    // The second end needs no date below a day: those sizes divide a day evenly and buckets start
    // at their multiples, so none crosses midnight.
    if (layout.Size == 1)
        text = FormatCivilDateTime(start);
    else if (layout.Size < SecondsPerDay)
        text = FormatCivilDateTime(start) + TimelineTexts().Dash + FormatCivilClock(last);
    else if (layout.Size == SecondsPerDay)
        text = FormatCivilDate(start);
    else
        text = FormatCivilDate(start) + TimelineTexts().Dash + FormatCivilDate(last);
    const TTimelineCounts::TBucket& counts = buckets[bucket];
    text += "\n" + TimelineTexts().Records + GroupDigits(counts.Total());
    for (std::size_t slot = 0; slot < TTimelineCounts::Slots; ++slot)
        if (counts.Counts[slot] > 0)
            text += "\n" + TimelineTexts().Kinds[slot] + ": " + GroupDigits(counts.Counts[slot]);
    return text;
}

std::vector<TAxisLabel> TTimeline::AxisLabels(double bucketPixels, double minPixels) const {
    const TBucketLayout& layout = Layout();
    std::vector<TAxisLabel> labels;
    if (layout.Count == 0 || bucketPixels <= 0)
        return labels;
    // The step must be a multiple of the bucket size, or labels would fall inside buckets. With
    // 300-second buckets of 4 pixels and 60 pixels wanted, 3600 gives only 48, so the step is
    // 7200, which gives 96.
    const TCivilSeconds step = FirstRoundSpan([&](TCivilSeconds span) {
        return span % layout.Size == 0 &&
               static_cast<double>(span / layout.Size) * bucketPixels >= minPixels;
    });
    for (std::size_t bucket = 0; bucket < layout.Count; ++bucket) {
        const TCivilSeconds start = layout.Start(bucket);
        // Labels stand at multiples of the step, not at every so many buckets from the first, so
        // they show round times wherever the buckets begin.
        if (start - FloorDiv(start, step) * step != 0)
            continue;
        const TCivilDate date = CivilFromDays(CivilDay(start));
        char text[32];
        // Midnight and day-long steps show the day; the rest the time of day.
        if (start - CivilDay(start) * SecondsPerDay == 0)
            std::snprintf(text, sizeof text, "%02d.%02d", date.Day, date.Month);
        else if (step % 60 == 0)
            std::snprintf(text, sizeof text, "%s", FormatCivilClock(start).substr(0, 5).c_str());
        else
            std::snprintf(text, sizeof text, "%s", FormatCivilClock(start).c_str());
        labels.push_back({bucket, text});
    }
    return labels;
}

// The distance is measured from the last bucket kept, not the last one seen. With 4 pixels a
// bucket and 10 wanted, launches in buckets 3, 4, 5 and 6 give marks at 3 and 6.
std::vector<std::size_t> TTimeline::LaunchBuckets(double bucketPixels, double minPixels) const {
    std::vector<std::size_t> marks;
    const std::size_t launches = TTimelineCounts::SlotOf('.');
    const auto& buckets = BucketCounts.Buckets();
    for (std::size_t bucket = 0; bucket < buckets.size(); ++bucket)
        if (buckets[bucket].Counts[launches] > 0 &&
            (marks.empty() ||
             static_cast<double>(bucket - marks.back()) * bucketPixels >= minPixels))
            marks.push_back(bucket);
    return marks;
}

std::optional<std::size_t> TTimeline::CursorBucket() const {
    const TBucketLayout& layout = Layout();
    if (!Cursor || *Cursor < layout.Origin || *Cursor >= layout.End())
        return std::nullopt;
    return static_cast<std::size_t>((*Cursor - layout.Origin) / layout.Size);
}

// Finds the nearest bucket with rows in the direction of the move, passing over empty ones.
// Nothing is returned when there is none that way.
std::optional<std::size_t> TTimeline::MoveBucket(TBucketMove move) const {
    const auto& buckets = BucketCounts.Buckets();
    const auto holdsRows = [&](std::size_t b) { return buckets[b].FirstRow != 0; };
    const std::size_t count = buckets.size();
    const auto cursor = CursorBucket();
    // Where the search starts, before the bucket it looks at first, and which way it goes.
    bool forward = true;
    // Going forward, `from` is itself the first bucket looked at; going back, it is the one after
    // it. Last therefore starts at `count`.
    std::size_t from = 0;
    switch (move) {
    case TBucketMove::First:
        break;
    case TBucketMove::Last:
        forward = false;
        from = count;
        break;
    case TBucketMove::Next:
        // From a time before the buckets, or none, the first; after them, nothing.
        if (cursor)
            from = *cursor + 1;
        else if (Cursor && *Cursor >= Layout().End())
            return std::nullopt;
        break;
    // Mirrors Next: from a time after the buckets, or none, the search starts at the last bucket;
    // from before them there is nothing to find.
    case TBucketMove::Previous:
        forward = false;
        if (cursor)
            from = *cursor;
        else if (Cursor && *Cursor < Layout().Origin)
            return std::nullopt;
        else
            from = count;
        break;
    }
    if (forward) {
        for (std::size_t b = from; b < count; ++b)
            if (holdsRows(b))
                return b;
    } else {
        // The test comes before the decrement, so bucket 0 is still looked at and the unsigned
        // counter ends the loop before it can wrap into an index.
        for (std::size_t b = from; b-- > 0;)
            if (holdsRows(b))
                return b;
    }
    return std::nullopt;
}

std::optional<TCivilSeconds> RecordTime(const TLog& log, std::uint64_t record) {
    const TTimeIndex& times = log.TimeIndex();
    // The number is compared at its full 64 bits before it is narrowed to an index.
    if (record >= times.Count() || !times.HasTime(static_cast<std::size_t>(record)))
        return std::nullopt;
    return times.Time(static_cast<std::size_t>(record));
}

// Nothing when the grid's current row stands for no record, or its record has no time.
std::optional<TCivilSeconds> CurrentRowTime(const TLogView& view) {
    const auto record = view.Grid.RecordIndex(view.Grid.Row());
    if (!record)
        return std::nullopt;
    return RecordTime(view.Log, *record);
}

// Moves only the start and leaves the other end as it was. If the row has no time the filter stays
// unchanged, but the log is still shown anew.
void ShowFromThisTime(TLogView& view) {
    if (const auto t = CurrentRowTime(view))
        view.Filter.Time.From = *t;
    view.ShowLog();
}

// The end passes too, so records of the same second as the current row stay in range.
void ShowUntilThisTime(TLogView& view) {
    if (const auto t = CurrentRowTime(view))
        view.Filter.Time.To = *t;
    view.ShowLog();
}
