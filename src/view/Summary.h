#pragma once
// The summary of the rows the grid shows: how many of each kind, per launch (its first time,
// rows and errors), per thread of a launch (the busiest first), per hour or per day, and the
// values a pattern's group captures (TCapturedValues). Kinds, launches and times come from the
// index; threads and values from one pass that reads the lines back. A reload that only
// appended rows adds the new rows' counts to those kept.

#include "CapturedValues.h"
#include "CivilTime.h"
#include "LogView.h"
#include "MappedArray.h"
#include "RowColours.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct TLaunchSummary {
    TLaunchTag Tag;
    std::optional<TCivilSeconds> First; // the time of its first shown row, if it has one
    std::uint64_t Rows = 0, Errors = 0;
    friend bool operator==(const TLaunchSummary&, const TLaunchSummary&) = default;
};

struct TThreadSummary {
    TLaunchTag Tag; // a thread number is only unique within one launch
    TBoundedString<4> Thread;
    std::uint64_t Rows = 0, Errors = 0;
    friend bool operator==(const TThreadSummary&, const TThreadSummary&) = default;
};

struct TTimeBucketSummary {
    TCivilSeconds Start = 0;
    TCivilSeconds Size = 3600; // an hour or a day
    std::uint64_t Rows = 0;
    TCivilSeconds Last() const { return Start + Size - 1; }
    friend bool operator==(const TTimeBucketSummary&, const TTimeBucketSummary&) = default;
};

// The hour or day buckets from the rows counted per hour (the start of each hour, rows): hours
// when the hours from the first to the last number more than one and at most MaxBuckets, else
// days when the days do; failing both, hours when all fall in one, else the days that hold
// rows. Within the span every bucket is listed, those without rows included.
std::vector<TTimeBucketSummary> TimeBuckets(const std::map<TCivilSeconds, std::uint64_t>& hours);

class TSummary {
public:
    static constexpr std::size_t MaxBuckets = 200;
    static constexpr std::size_t TopThreadCount = 50;

    // Brings the counts in line with the rows `view` shows, and the values in line with
    // `valuesPattern` (none: no values). Gives the window its turn through the view's OnProgress
    // and stops when its CancelRequested says so: false then, and the counts are as they were.
    bool Update(const TLogView& view, const std::optional<std::string>& valuesPattern);
    // Makes the next Update count every row again.
    void Invalidate() { Counted.Valid = false; }
    // Off, Update makes only the counts the index holds (kinds, launches, times) and reads no
    // line: what the benchmark measures of the index alone.
    bool ReadBack = true;
    // Off, the lines read back count the values alone, no thread: what the benchmark measures
    // of the values a pattern captures, against a tool that finds only them.
    bool CountThreads = true;

    // Rows per kind byte.
    const std::array<std::uint64_t, 256>& Kinds() const { return Counts.Kinds; }
    // In the order of their first shown row; records of an empty line (no tag) are in none.
    const std::vector<TLaunchSummary>& Launches() const { return Counts.Launches; }
    // The busiest threads, most rows first, then by launch and thread; threads left blank are
    // in none.
    std::vector<TThreadSummary> Threads(std::size_t count = TopThreadCount) const;
    std::vector<TTimeBucketSummary> Buckets() const { return TimeBuckets(Counts.Hours); }
    const TCapturedValues& Values() const { return Counts.Values; }
    std::uint64_t Rows() const { return Counted.Rows; }

private:
    // A thread of a launch and its counts, in two words: a log's threads may be millions. Thread
    // is the thread's bytes, the first highest, then their number, so that numbers order as the
    // texts do; the counts have 44 bits each, which a log would need a petabyte to fill.
    struct TThreadCount {
        TThreadCount() = default;
        TThreadCount(std::uint64_t thread, std::uint64_t rows, std::uint64_t errors)
            : Thread(thread), RowsHigh(rows >> 20), RowsLow(rows & 0xFFFFF), Errors(errors) {}
        std::uint64_t Rows() const { return std::uint64_t{RowsHigh} << 20 | RowsLow; }
        std::uint64_t Thread : 40 = 0;
        std::uint64_t RowsHigh : 24 = 0;
        std::uint64_t RowsLow : 20 = 0;
        std::uint64_t Errors : 44 = 0;
    };
    // A thread counted in one span of a launch in four bytes, as most are: written as the
    // server writes threads (four digits 0-9 or A-F, whose value is its place in the table
    // and the high half), with its rows and its errors at most 255 each (a byte each). A span
    // of any other thread, or of more rows, keeps TThreadCount's two words.
    using TNarrowCount = std::uint32_t;
    // The most rows (and so errors) a narrow count holds.
    static constexpr unsigned NarrowMost = 0xFF;
    // The counts of every thread of every launch: a stretch of the one or of the other.
    struct TThreadCounts {
        TMappedArray<TThreadCount> Wide;
        TMappedArray<TNarrowCount> Narrow;
        std::size_t Size() const { return Wide.Size() + Narrow.Size(); }
    };
    // The threads of one launch: a stretch [Begin, End) of the wide or of the narrow counts, in
    // the order of their numbers.
    struct TLaunchThreads {
        TLaunchTag Tag;
        std::size_t Begin = 0, End = 0;
        bool Narrow = false;
    };
    // Thread `i` of the stretch of `launch`.
    static TThreadCount CountAt(const TThreadCounts& counts, const TLaunchThreads& launch,
                                std::size_t i);
    // The stretch of `launch` in `from` copied to the end of `to`, as the stretch it makes there.
    static TLaunchThreads CopyThreads(const TThreadCounts& from, const TLaunchThreads& launch,
                                      TThreadCounts& to);
    struct TCounts {
        std::array<std::uint64_t, 256> Kinds{};
        std::vector<TLaunchSummary> Launches;
        std::unordered_map<std::uint32_t, std::size_t> LaunchOf; // tag -> index in Launches
        std::vector<TLaunchThreads> Threads;
        std::unordered_map<std::uint32_t, std::size_t> ThreadsOf; // tag -> index in Threads
        std::size_t ThreadsLive = 0; // the thread counts in the stretches of Threads
        std::map<TCivilSeconds, std::uint64_t> Hours;
        TCapturedValues Values;
    };
    // What the counts were made from: the grid's first `Rows` record rows as they stood at
    // `RowsVersion`, of the load `Generation`, the records before the first launch line tagged
    // `PrefixTag`.
    struct TCountedFrom {
        bool Valid = false;
        std::uint64_t RowsVersion = 0;
        std::uint64_t Generation = 0;
        std::size_t Rows = 0;
        TLaunchTag PrefixTag;
    };
    class TThreadTally;
    struct TReadBackPart;

    // Counts record rows [from, to) of the view's grid into `counts`, their threads' counts
    // appended to `threadCounts`; false when stopped.
    bool CountRows(const TLogView& view, std::size_t from, std::size_t to, TCounts& counts,
                   TThreadCounts& threadCounts) const;
    // The counts the index holds (kinds, launches, hours): of a stretch of records without a
    // gap a chunk of the index or a run of times at a time, else row by row.
    static void CountFromIndex(const TLogView& view, std::size_t from, std::size_t to,
                               TCounts& counts);
    // The threads and values, from the lines read back; over several threads when the rows are
    // many. False when stopped.
    bool CountReadBack(const TLogView& view, std::size_t from, std::size_t to, TCounts& counts,
                       TThreadCounts& threadCounts) const;
    // Reads back rows [from, to) for one part, counting threads into `threads` (none: only
    // values) and values into `values` or `tally` (whichever is given); `turn(rows)` is called
    // every so many rows with the rows done since the last call, and stops the part when it
    // says so; `interrupt`, if any, is the one that stops a long match. False when stopped.
    static bool ReadBackPart(const TLog& log, TLogCursor& cursor, const TRowRecords& rows,
                             std::size_t from, std::size_t to, TThreadTally* threads,
                             TCapturedValues* values, TValueTally* tally, std::size_t step,
                             const std::function<bool(std::size_t rows)>& turn,
                             const TPatternInterrupt* interrupt);
    // Adds a part's threads to the counts. A launch's stretch grows where it ends the thread
    // counts, or is merged with the new threads into a stretch appended to them: the counts
    // before stay as they were, for a pass that stops.
    static void MergeThreads(const TThreadTally& tally, TCounts& counts,
                             TThreadCounts& threadCounts);
    // Merges the narrow stretch `span` of `from` with the narrow stretch of `launch` in `to`
    // into a narrow stretch appended to `to`, which `launch` becomes, taking the threads in both
    // from `live`: false, with nothing changed, when a sum does not fit in a narrow count.
    static bool MergeNarrow(const TThreadCounts& from, const TLaunchThreads& span,
                            TThreadCounts& to, TLaunchThreads& launch, std::size_t& live);

    TCounts Counts;
    TCountedFrom Counted;
    // The counts of every thread of every launch, stretch after stretch, in memory of their own:
    // millions of them would cost more in fresh pages touched one by one than the read of the
    // log. A pass that counts anew fills a fresh one.
    TThreadCounts ThreadCounts;
};

// The filter value a row of the summary stands for: a kind, a launch, a thread of a launch, the
// time range of a bucket, or a value the pattern captured.
struct TSummaryFilter {
    enum class TWhat { Kind, Launch, Thread, Time, Value } What = TWhat::Kind;
    char Kind = ' ';
    TLaunchTag Tag;
    TBoundedString<4> Thread;
    TCivilSeconds From = 0, To = 0;
    std::string Pattern, Value;
};

// Sets the value `entry` stands for, as the filter commands set theirs, the others kept; one
// rebuild. A kind shows that kind alone; a thread goes with its launch.
void SetSummaryFilter(TLogView& view, const TSummaryFilter& entry);

// One of the summary's lists as the window shows it and the copy gives it: a title, the column
// headers and the rows' cells (Windows-1251), each row with the filter value it sets, if any.
struct TSummaryList {
    struct TRow {
        std::vector<std::string> Cells;
        std::optional<TSummaryFilter> Filter;
        TColour Colour = Colours::Black; // of a kind: the grid's text colour for it
    };
    std::string Title;
    std::vector<std::string> Columns;
    std::vector<TRow> Rows;
};

// The kinds that have rows, the launches, the busiest threads, the hours or days, and while a
// pattern's values are counted, its values with the others last.
std::vector<TSummaryList> SummaryLists(const TSummary& summary);
// The lists as tab-separated text: per list its title, its headers and its rows, a blank line
// between lists, every line ended by CR LF.
std::string SummaryText(const std::vector<TSummaryList>& lists);

// The text "Скрыть строки с этим текстом" takes into the filter's text to hide: the current
// row's cell in column `col` (date, time, launch or thread; blanks around it dropped), else its
// message up to its first line end, at most MaxHiddenText bytes; empty when the row shows none.
std::string TextToHide(const TLogView& view, int col);
constexpr std::size_t MaxHiddenText = 256;
