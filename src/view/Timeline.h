#pragma once
// The timeline of the grid's rows: how many of the records the grid shows fall in each time
// bucket, by kind, over the span of the log or a stretch of it zoomed in on; what the strip
// under the grid paints, and what its mouse and the two "show from/until this time" commands
// do with it. The bucket is a round span (a second up to a day) chosen so that the buckets fit
// the strip's width.

#include "CivilTime.h"
#include "LogView.h"
#include "TimeRange.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Count buckets of Size seconds from Origin, a multiple of Size: bucket b holds the seconds
// [Origin + b Size, Origin + (b + 1) Size).
struct TBucketLayout {
    TCivilSeconds Origin = 0;
    TCivilSeconds Size = 1;
    std::size_t Count = 0;

    TCivilSeconds Start(std::size_t bucket) const {
        return Origin + static_cast<TCivilSeconds>(bucket) * Size;
    }
    // The first second after the last bucket.
    TCivilSeconds End() const { return Start(Count); }
    friend bool operator==(const TBucketLayout&, const TBucketLayout&) = default;
};

// The fewest buckets of one round size (1, 2, 5, 10, 15, 30 seconds, the same in minutes, 1, 2,
// 3, 6, 12 hours, a day, then days doubling) that cover [from, to] in at most `maxBuckets`.
TBucketLayout ChooseBucketLayout(TCivilSeconds from, TCivilSeconds to, std::size_t maxBuckets);

// The records counted per bucket and kind.
class TTimelineCounts {
public:
    // The kinds told apart, in the order a bar stacks them from its foot; the last slot counts
    // every other kind.
    static constexpr std::array<char, 9> Kinds = {'!', '@', '<', '>', '-', '+', '.', '~', ' '};
    static constexpr std::size_t Slots = Kinds.size() + 1;
    static std::size_t SlotOf(char kind) { return SlotTable()[static_cast<unsigned char>(kind)]; }

    struct TBucket {
        std::array<std::uint32_t, Slots> Counts{};
        std::size_t FirstRow = 0; // the first grid row that falls here; 0 for none
        std::uint64_t Total() const;
    };

    // Starts over with no rows counted.
    void Reset(const TBucketLayout& layout);
    // More buckets after the last, the same size: the rows counted stay where they are.
    void Extend(std::size_t count);
    // Counts the grid's record rows from `firstRow` on, split over up to `threads` threads.
    void CountRows(const TLog& log, const TLogGrid& grid, std::size_t firstRow,
                   unsigned threads = 1);

    const TBucketLayout& Layout() const { return BucketLayout; }
    const std::vector<TBucket>& Buckets() const { return Items; }
    // The most records of one bucket, and the most of one kind's slot in a bucket.
    std::uint64_t Peak() const;
    std::uint64_t Peak(std::size_t slot) const;

private:
    static const std::array<std::uint8_t, 256>& SlotTable();
    // Records [first, last) into `items`, when row r shows record r - 1.
    void CountRecords(const TLog& log, std::size_t first, std::size_t last,
                      std::vector<TBucket>& items) const;
    // Rows [firstRow, endRow) into `items`.
    void CountShownRows(const TLog& log, const TLogGrid& grid, std::size_t firstRow,
                        std::size_t endRow, std::vector<TBucket>& items) const;

    TBucketLayout BucketLayout;
    std::vector<TBucket> Items;
};

// The strip's height in pixels until the user drags it to another, and the least it keeps, and
// the grid beside it keeps, when dragged.
constexpr int TimelineDefaultHeight = 48;
constexpr int TimelineMinHeight = 32;
constexpr int TimelineMinGridHeight = 40;
// The strip's height for the one the user chose when `available` pixels are shared by the grid
// and the strip.
int TimelineHeightIn(int wanted, int available);

// The bars' area split in two rows, their heights: every kind's records above, and below on a
// scale of their own the errors, which a busy log's bars would leave a pixel or none. A pixel
// parts the rows.
struct TPlotRows {
    int Bars = 0;
    int Errors = 0;
};
TPlotRows SplitPlot(int height);

// Where a key on the strip moves the current bucket.
enum class TBucketMove { Previous, Next, First, Last };

// A label of the strip's time axis, at the left edge of a bucket.
struct TAxisLabel {
    std::size_t Bucket = 0;
    std::string Text;
};

class TTimeline {
public:
    explicit TTimeline(const TLogView& view) : View(view) {}

    // Brings the counts in line with the rows the grid shows now, for at most `maxBuckets`
    // buckets. When the grid has only gained rows since the last call (a reload that appended)
    // and the buckets still cover the span, only the new rows are counted.
    void Update(std::size_t maxBuckets);
    // Makes the next Update count every row again.
    void Invalidate() { Counted.Valid = false; }
    // The time of the row the grid last announced as current (SelectedItem), for the cursor
    // line; called at every announcement.
    void SelectedRowChanged();

    const TTimelineCounts& Counts() const { return BucketCounts; }
    const TBucketLayout& Layout() const { return BucketCounts.Layout(); }
    std::optional<TCivilSeconds> CursorTime() const { return Cursor; }
    // The times of the marked records, in order, for the strip's ticks: taken at every Update
    // and by UpdateMarks when marks change, so that a paint never reads the log.
    const std::vector<TCivilSeconds>& MarkTimes() const { return Marks; }
    void UpdateMarks();
    // "305 588 из 10 218 354": rows the grid shows of the records the log holds (Windows-1251).
    const std::string& RowsText() const { return Rows; }

    // Zooming: on one bucket (a double click; on a strip of one-second buckets it goes back
    // out to the whole log), or by `factor` around a bucket (the wheel: below 1 in, above 1
    // out). Zoomed out as far as the log reaches, the strip follows the log's span again. The
    // span shown never reaches past the log's first or last time.
    void ZoomIn(std::size_t bucket);
    void Zoom(std::size_t bucket, double factor);
    void ZoomOut() { ViewSpan.reset(); }
    bool Zoomed() const { return ViewSpan.has_value(); }

    // The range that a drag over buckets `a` to `b` sets: from the first one's start to the
    // last second of the other.
    TTimeRange RangeOf(std::size_t a, std::size_t b) const;
    // The first shown row whose time falls in `bucket`.
    std::optional<std::size_t> FirstRowIn(std::size_t bucket) const;
    // The tooltip of a bucket: its span, its records and their number per kind (Windows-1251).
    std::string BucketText(std::size_t bucket) const;
    // Labels of round times at least `minPixels` apart when a bucket is `bucketPixels` wide.
    std::vector<TAxisLabel> AxisLabels(double bucketPixels, double minPixels) const;
    // The buckets that hold a server launch and get its mark: where launches crowd, the first
    // of those closer than `minPixels` to the mark before.
    std::vector<std::size_t> LaunchBuckets(double bucketPixels, double minPixels) const;

    // The bucket of the current row's time, if shown; and the bucket holding rows that a key
    // moves to from it (from outside the buckets, Next goes to the first and Previous to the
    // last), none when there is none that way.
    std::optional<std::size_t> CursorBucket() const;
    std::optional<std::size_t> MoveBucket(TBucketMove move) const;

private:
    // Shows [from, to], moved inside the log's span; the whole log when it is as wide.
    void ZoomTo(TCivilSeconds from, TCivilSeconds to);
    // The span the strip shows: the zoomed one, or every record's.
    std::optional<std::pair<TCivilSeconds, TCivilSeconds>> Span() const;

    // What the counts were made from: the grid's first `Rows` record rows, as they stood at
    // `RowsVersion`.
    struct TCountedFrom {
        bool Valid = false;
        std::uint64_t RowsVersion = 0;
        std::size_t Rows = 0;
    };

    const TLogView& View;
    TTimelineCounts BucketCounts;
    TCountedFrom Counted;
    std::optional<std::pair<TCivilSeconds, TCivilSeconds>> ViewSpan;
    std::uint64_t ZoomedGeneration = 0;
    std::optional<TCivilSeconds> Cursor;
    std::vector<TCivilSeconds> Marks;
    std::string Rows;
};

// The time of a record, none before the first dated one (or past the log's end).
std::optional<TCivilSeconds> RecordTime(const TLog& log, std::uint64_t record);
// The time of the grid's current row.
std::optional<TCivilSeconds> CurrentRowTime(const TLogView& view);
// "Показывать с этого времени" and "Показывать до этого времени": the current row's time
// becomes the range's start or end; one rebuild.
void ShowFromThisTime(TLogView& view);
void ShowUntilThisTime(TLogView& view);
