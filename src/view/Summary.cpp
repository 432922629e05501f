#include "Summary.h"

#include "Cp1251.h"
#include "MyUtils.h"
#include "ParallelFilter.h"
#include "PatternSearch.h"
#include "ThreadedPass.h"
#include "Threads.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

constexpr TCivilSeconds SecondsPerHour = 3600;

TCivilSeconds HourStart(TCivilSeconds t) {
    const TCivilSeconds rest = t % SecondsPerHour;
    return t - (rest < 0 ? rest + SecondsPerHour : rest);
}

// The buckets of `size` seconds from `start`, `count` of them, with the hours' rows in them.
std::vector<TTimeBucketSummary> Spread(const std::map<TCivilSeconds, std::uint64_t>& hours,
                                       TCivilSeconds start, TCivilSeconds size, std::size_t count) {
    std::vector<TTimeBucketSummary> buckets(count);
    for (std::size_t b = 0; b < count; ++b)
        buckets[b] = {start + static_cast<TCivilSeconds>(b) * size, size, 0};
    for (const auto& [hour, rows] : hours)
        buckets[static_cast<std::size_t>((hour - start) / size)].Rows += rows;
    return buckets;
}

// A launch tag as one number: its bytes and its length.
std::uint32_t TagKey(const TLaunchTag& tag) {
    std::uint32_t key = std::uint32_t{tag.Length} << 24;
    for (std::size_t i = 0; i < tag.Length; ++i)
        key |= std::uint32_t{static_cast<unsigned char>(tag.Bytes[i])} << (8 * i);
    return key;
}

// A thread's text (at most four bytes) as one number of 40 bits: its bytes from the first,
// highest first, then their number, so that numbers order as the texts do.
std::uint64_t ThreadNumber(std::string_view thread) {
    std::uint64_t number = thread.size();
    for (std::size_t i = 0; i < thread.size(); ++i)
        number |= std::uint64_t{static_cast<unsigned char>(thread[i])} << (32 - 8 * i);
    return number;
}

TBoundedString<4> ThreadText(std::uint64_t number) {
    char bytes[4] = {};
    const std::size_t length = std::min<std::size_t>(4, number & 0xFF);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((number >> (32 - 8 * i)) & 0xFF);
    return TBoundedString<4>(std::string_view(bytes, length));
}

// The value of each byte as a digit of a thread's number as the server writes it (0-9, A-F);
// 16 for any other byte.
constexpr std::array<std::uint8_t, 256> MakeHexDigits() {
    std::array<std::uint8_t, 256> digits{};
    for (unsigned c = 0; c < 256; ++c)
        digits[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                    : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                           : 16;
    return digits;
}
constexpr std::array<std::uint8_t, 256> HexDigits = MakeHexDigits();

// The two digits that write each byte, the first in the high byte.
constexpr std::array<std::uint16_t, 256> MakeHexPairs() {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::uint16_t, 256> pairs{};
    for (unsigned byte = 0; byte < 256; ++byte)
        pairs[byte] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(digits[byte >> 4]) << 8 |
                                       static_cast<unsigned char>(digits[byte & 15]));
    return pairs;
}
constexpr std::array<std::uint16_t, 256> HexPairs = MakeHexPairs();

// ThreadNumber of the four digits whose value is `slot`.
std::uint64_t SlotNumber(std::size_t slot) {
    return std::uint64_t{HexPairs[slot >> 8]} << 24 | std::uint64_t{HexPairs[slot & 0xFF]} << 8 | 4;
}

// Adds rows to the hour of their time, the hour's entry looked up only when the hour changes.
class THourCounter {
public:
    explicit THourCounter(std::map<TCivilSeconds, std::uint64_t>& hours) : Hours(hours) {}
    void Add(TCivilSeconds t, std::uint64_t rows) {
        if (Rows == nullptr || t < From || t - From >= SecondsPerHour) {
            From = HourStart(t);
            Rows = &Hours[From];
        }
        *Rows += rows;
    }

private:
    std::map<TCivilSeconds, std::uint64_t>& Hours;
    TCivilSeconds From = 0;
    std::uint64_t* Rows = nullptr;
};

// The launch of tag `tag` in `counts`, added when new.
template <typename TCounts> TLaunchSummary& LaunchOf(TCounts& counts, const TLaunchTag& tag) {
    const auto [place, added] = counts.LaunchOf.try_emplace(TagKey(tag), counts.Launches.size());
    if (added)
        counts.Launches.push_back({tag, std::nullopt, 0, 0});
    return counts.Launches[place->second];
}

} // namespace

// The threads one part of the read-back pass counts, a launch span at a time. Threads written as
// the server writes them, four digits 0-9 or A-F, are counted in a table with a place for each
// (in the processor's cache, a count is a few instructions); any other thread in a small map.
// At the end of a span both are taken out, in the order of their numbers.
class TSummary::TThreadTally {
public:
    // Counts into `counts`, after what they hold: the summary's own (no copy to make), or a
    // part's while another part counts into the summary's.
    explicit TThreadTally(TThreadCounts& counts) : Counts(counts) {}

    // The spans' threads, each span's in the order of their numbers.
    std::vector<TLaunchThreads> Spans;
    TThreadCounts& Counts;

    // Begins counting the threads of a span of `tag`.
    void Start(const TLaunchTag& tag) {
        Finish();
        Tag = tag;
        Open = true;
    }
    // Counts a row of thread `thread` (the line's bytes 21 to 24, as far as it reaches).
    void Add(std::string_view thread, bool error) {
        if (thread.size() == 4) {
            const unsigned a = HexDigits[static_cast<unsigned char>(thread[0])];
            const unsigned b = HexDigits[static_cast<unsigned char>(thread[1])];
            const unsigned c = HexDigits[static_cast<unsigned char>(thread[2])];
            const unsigned d = HexDigits[static_cast<unsigned char>(thread[3])];
            if ((a | b | c | d) < 16) {
                Pending[PendingCount++] = a << 12 | b << 8 | c << 4 | d | (error ? 1u << 16 : 0);
                if (PendingCount == Pending.size())
                    CountPending();
                return;
            }
        }
        if (TrimBlanks(thread).empty())
            return;
        auto& count = Others[ThreadNumber(thread)];
        ++count.first;
        count.second += error ? 1 : 0;
    }
    // Ends the span begun last.
    void Finish() {
        if (!Open)
            return;
        CountPending();
        Emit();
        Open = false;
    }

private:
    // Counts the rows put aside in the table. Many at once, the table's places are fetched
    // together rather than each after the line before it is read.
    void CountPending() {
        for (std::size_t i = 0; i < PendingCount; ++i) {
            const unsigned slot = Pending[i] & 0xFFFF;
            TSlot& counted = Slots[slot];
            if (counted.Rows == 0) {
                Touched[slot >> 6] |= std::uint64_t{1} << (slot & 63);
                ++TouchedCount;
            }
            counted.Errors = static_cast<std::uint16_t>(counted.Errors + (Pending[i] >> 16));
            // The table's counts are of 16 bits, so that it stays in the processor's cache: a
            // thread that fills one goes on in another span of the same launch.
            const unsigned rows = ++counted.Rows;
            Busy = Busy || rows > NarrowMost;
            if (rows == UINT16_MAX)
                Emit();
        }
        PendingCount = 0;
    }
    // Takes the counts out of the table and the map, as the span's threads.
    void Emit() {
        const std::size_t threads = Others.size() + TouchedCount;
        TouchedCount = 0;
        const bool busy = Busy;
        Busy = false;
        if (threads == 0)
            return;
        if (Others.empty() && !busy) {
            // Four bytes a thread.
            const std::size_t begin = Counts.Narrow.Size();
            Counts.Narrow.Resize(begin + threads);
            TNarrowCount* out = Counts.Narrow.Data() + begin;
            for (std::size_t word = 0; word < Touched.size(); ++word) {
                for (std::uint64_t bits = Touched[word]; bits != 0; bits &= bits - 1) {
                    const std::size_t slot =
                        word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                    TSlot& counted = Slots[slot];
                    *out++ =
                        static_cast<TNarrowCount>(slot << 16 | counted.Rows << 8 | counted.Errors);
                    counted = {};
                }
                Touched[word] = 0;
            }
            Spans.push_back({Tag, begin, Counts.Narrow.Size(), true});
            return;
        }
        const std::size_t begin = Counts.Wide.Size();
        Counts.Wide.Resize(begin + threads);
        TThreadCount* out = Counts.Wide.Data() + begin;
        auto other = Others.begin();
        const auto takeOthersBefore = [&](std::uint64_t number) {
            for (; other != Others.end() && other->first < number; ++other)
                *out++ = {other->first, other->second.first, other->second.second};
        };
        for (std::size_t word = 0; word < Touched.size(); ++word) {
            for (std::uint64_t bits = Touched[word]; bits != 0; bits &= bits - 1) {
                const std::size_t slot =
                    word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                const std::uint64_t number = SlotNumber(slot);
                takeOthersBefore(number);
                *out++ = {number, Slots[slot].Rows, Slots[slot].Errors};
                Slots[slot] = {};
            }
            Touched[word] = 0;
        }
        takeOthersBefore(UINT64_MAX);
        Others.clear();
        Spans.push_back({Tag, begin, Counts.Wide.Size(), false});
    }

    // The rows of threads of four digits not yet counted: the table's place, and 1 << 16 for
    // an error.
    std::array<std::uint32_t, 64> Pending{};
    std::size_t PendingCount = 0;
    // Per thread number of four digits, as a table's place: its rows and errors in the span,
    // side by side so that a row counted touches one place of the processor's cache.
    struct TSlot {
        std::uint16_t Rows = 0, Errors = 0;
    };
    std::vector<TSlot> Slots = std::vector<TSlot>(65536);
    std::array<std::uint64_t, 1024> Touched{}; // a bit a place that counts
    std::size_t TouchedCount = 0;
    bool Busy = false; // a place counts more rows than a narrow count holds
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> Others;
    TLaunchTag Tag;
    bool Open = false;
};

std::vector<TTimeBucketSummary> TimeBuckets(const std::map<TCivilSeconds, std::uint64_t>& hours) {
    if (hours.empty())
        return {};
    const TCivilSeconds first = hours.begin()->first, last = hours.rbegin()->first;
    const auto hourSpan = static_cast<std::size_t>((last - first) / SecondsPerHour + 1);
    const std::int64_t firstDay = CivilDay(first);
    const auto daySpan = static_cast<std::size_t>(CivilDay(last) - firstDay + 1);
    if (hourSpan > 1 && hourSpan <= TSummary::MaxBuckets)
        return Spread(hours, first, SecondsPerHour, hourSpan);
    if (daySpan > 1 && daySpan <= TSummary::MaxBuckets)
        return Spread(hours, firstDay * SecondsPerDay, SecondsPerDay, daySpan);
    if (hourSpan == 1)
        return Spread(hours, first, SecondsPerHour, 1);
    // Too many days to list each: only those that hold rows.
    std::vector<TTimeBucketSummary> days;
    for (const auto& [hour, rows] : hours) {
        const TCivilSeconds day = CivilDay(hour) * SecondsPerDay;
        if (days.empty() || days.back().Start != day)
            days.push_back({day, SecondsPerDay, 0});
        days.back().Rows += rows;
    }
    return days;
}

TSummary::TThreadCount TSummary::CountAt(const TThreadCounts& counts, const TLaunchThreads& launch,
                                         std::size_t i) {
    if (!launch.Narrow)
        return counts.Wide[i];
    const TNarrowCount count = counts.Narrow[i];
    return {SlotNumber(count >> 16), count >> 8 & 0xFF, count & 0xFF};
}

TSummary::TLaunchThreads TSummary::CopyThreads(const TThreadCounts& from,
                                               const TLaunchThreads& launch, TThreadCounts& to) {
    const std::size_t n = launch.End - launch.Begin;
    if (launch.Narrow) {
        const std::size_t begin = to.Narrow.Size();
        to.Narrow.Append(from.Narrow.Data() + launch.Begin, n);
        return {launch.Tag, begin, to.Narrow.Size(), true};
    }
    const std::size_t begin = to.Wide.Size();
    to.Wide.Append(from.Wide.Data() + launch.Begin, n);
    return {launch.Tag, begin, to.Wide.Size(), false};
}

std::vector<TThreadSummary> TSummary::Threads(std::size_t count) const {
    // The busiest `count` picked from every thread counted: a heap of them whose top is the
    // least busy, replaced by any thread busier than it.
    struct TRef {
        const TLaunchThreads* Launch;
        TThreadCount Thread;
    };
    const auto busier = [](const TRef& a, const TRef& b) {
        if (a.Thread.Rows() != b.Thread.Rows())
            return a.Thread.Rows() > b.Thread.Rows();
        if (a.Launch->Tag.View() != b.Launch->Tag.View())
            return a.Launch->Tag.View() < b.Launch->Tag.View();
        return a.Thread.Thread < b.Thread.Thread;
    };
    std::vector<TRef> kept;
    for (const TLaunchThreads& launch : Counts.Threads)
        for (std::size_t i = launch.Begin; i < launch.End; ++i) {
            const TRef ref{&launch, CountAt(ThreadCounts, launch, i)};
            if (kept.size() < count) {
                kept.push_back(ref);
                std::push_heap(kept.begin(), kept.end(), busier);
            } else if (count > 0 && busier(ref, kept.front())) {
                std::pop_heap(kept.begin(), kept.end(), busier);
                kept.back() = ref;
                std::push_heap(kept.begin(), kept.end(), busier);
            }
        }
    std::sort_heap(kept.begin(), kept.end(), busier);
    std::vector<TThreadSummary> threads;
    threads.reserve(kept.size());
    for (const TRef& ref : kept)
        threads.push_back(
            {ref.Launch->Tag, ThreadText(ref.Thread.Thread), ref.Thread.Rows(), ref.Thread.Errors});
    return threads;
}

bool TSummary::Update(const TLogView& view, const std::optional<std::string>& valuesPattern) {
    const TLogGrid& grid = view.Grid;
    const TLog& log = view.Log;
    const std::size_t rows = grid.RecordRows();
    const std::string pattern = valuesPattern.value_or(std::string());
    // The rows counted are still the grid's first rows while the grid only appended rows to
    // them, and the records they show kept their tags.
    const bool appended = Counted.Valid && Counted.RowsVersion == grid.RowsVersion() &&
                          Counted.Generation == log.Generation() && rows >= Counted.Rows &&
                          Counted.PrefixTag == log.PrefixTag() &&
                          Counts.Values.PatternText() == pattern;
    // Counted aside: a pass stopped midway leaves the counts as they were. The threads' counts
    // of an appending pass go after those kept, which it leaves as they are.
    TCounts counts = appended ? Counts : TCounts();
    TThreadCounts fresh;
    TThreadCounts& threadCounts = appended ? ThreadCounts : fresh;
    const std::size_t keptWide = ThreadCounts.Wide.Size(), keptNarrow = ThreadCounts.Narrow.Size();
    const auto restore = [&] {
        ThreadCounts.Wide.Resize(keptWide);
        ThreadCounts.Narrow.Resize(keptNarrow);
    };
    if (!appended)
        counts.Values.Reset(pattern);
    bool counted = false;
    try {
        counted = CountRows(view, appended ? Counted.Rows : 0, rows, counts, threadCounts);
    } catch (...) {
        restore();
        throw;
    }
    if (!counted) {
        restore();
        return false;
    }
    if (!appended)
        ThreadCounts = std::move(fresh);
    // Stretches merged leave their old places behind: once those are the most, the live ones
    // move to fresh memory.
    // Memory short for it, they stay where they are: the counts hold all the same.
    if (ThreadCounts.Size() > 2 * counts.ThreadsLive) {
        try {
            TThreadCounts compact;
            std::vector<TLaunchThreads> moved = counts.Threads;
            for (TLaunchThreads& launch : moved)
                launch = CopyThreads(ThreadCounts, launch, compact);
            ThreadCounts = std::move(compact);
            counts.Threads = std::move(moved);
        } catch (const std::bad_alloc&) {
        }
    }
    Counts = std::move(counts);
    Counted = {true, grid.RowsVersion(), log.Generation(), rows, log.PrefixTag()};
    return true;
}

bool TSummary::CountRows(const TLogView& view, std::size_t from, std::size_t to, TCounts& counts,
                         TThreadCounts& threadCounts) const {
    CountFromIndex(view, from, to, counts);
    return !ReadBack || CountReadBack(view, from, to, counts, threadCounts);
}

void TSummary::CountFromIndex(const TLogView& view, std::size_t from, std::size_t to,
                              TCounts& counts) {
    const TLog& log = view.Log;
    const TRowRecords& rows = view.Grid.RowRecords();
    const TTimeIndex& times = log.TimeIndex();
    THourCounter hours(counts.Hours);
    TTimeCursor timeCursor;
    // The time of the first record of [first, last) whose line is not empty, if it has one.
    const auto firstTime = [&](std::size_t first,
                               std::size_t last) -> std::optional<TCivilSeconds> {
        for (std::size_t record = std::max(first, times.FirstTimed()); record < last; ++record)
            if (!log.MayBeEmpty(record) || log.LineLength(record) > 0)
                return timeCursor.Time(times, record);
        return std::nullopt;
    };
    if (rows.Consecutive()) {
        // Rows [from, to) show records [from, to): a launch span, a chunk of the index and a run
        // of times at a time.
        const std::size_t last = std::min(to, log.Count());
        for (std::size_t record = from; record < last;) {
            const TLog::TLaunchSpan span = log.LaunchSpanAt(record);
            const std::size_t end = std::min(span.End, last);
            std::array<std::uint64_t, 256> kinds{};
            log.CountKinds(record, end, kinds);
            for (std::size_t k = 0; k < kinds.size(); ++k)
                counts.Kinds[k] += kinds[k];
            // An empty line is of no launch.
            const std::size_t launchRows =
                span.Tag.Empty() ? 0 : end - record - log.EmptyLines(record, end);
            if (launchRows > 0) {
                TLaunchSummary& launch = LaunchOf(counts, span.Tag);
                if (!launch.First)
                    launch.First = firstTime(record, end);
                launch.Rows += launchRows;
                launch.Errors += kinds[static_cast<unsigned char>('!')];
            }
            record = end;
        }
        for (std::size_t record = std::max(from, times.FirstTimed()); record < last;) {
            const TTimeIndex::TRun& run = timeCursor.RunAt(times, record);
            const std::size_t end = std::min(run.End(), last);
            std::uint64_t n = end - record;
            TCivilSeconds t = run.TimeOf(record);
            if (run.Step == 0) {
                hours.Add(t, n);
            } else {
                // A second a record: the run's records up to each hour's end at once.
                while (n > 0) {
                    const auto inHour = std::min<std::uint64_t>(
                        n, static_cast<std::uint64_t>(HourStart(t) + SecondsPerHour - t));
                    hours.Add(t, inHour);
                    t += static_cast<TCivilSeconds>(inHour);
                    n -= inHour;
                }
            }
            record = end;
        }
        return;
    }
    const std::size_t count = log.Count();
    const std::size_t firstTimed = times.FirstTimed();
    std::size_t spanEnd = 0;
    TLaunchTag spanTag;
    TLaunchSummary* launch = nullptr;
    for (std::size_t row = from; row < to; ++row) {
        const auto record = static_cast<std::size_t>(rows[row]);
        if (record >= count)
            continue;
        const char kind = log.Kind(record);
        ++counts.Kinds[static_cast<unsigned char>(kind)];
        std::optional<TCivilSeconds> time;
        if (record >= firstTimed) {
            time = timeCursor.Time(times, record);
            hours.Add(*time, 1);
        }
        if (record >= spanEnd) {
            const TLog::TLaunchSpan span = log.LaunchSpanAt(record);
            spanEnd = span.End;
            spanTag = span.Tag;
            launch = nullptr;
        }
        if (spanTag.Empty() || (log.MayBeEmpty(record) && log.LineLength(record) == 0))
            continue;
        if (launch == nullptr)
            launch = &LaunchOf(counts, spanTag);
        if (!launch->First && time)
            launch->First = time;
        ++launch->Rows;
        launch->Errors += kind == '!' ? 1 : 0;
    }
}

void TSummary::MergeThreads(const TThreadTally& tally, TCounts& counts,
                            TThreadCounts& threadCounts) {
    // A tally that counted into the summary's own counts left its spans in place.
    const bool inPlace = &tally.Counts == &threadCounts;
    for (const TLaunchThreads& span : tally.Spans) {
        const std::size_t n = span.End - span.Begin;
        counts.ThreadsLive += n;
        const auto [place, added] =
            counts.ThreadsOf.try_emplace(TagKey(span.Tag), counts.Threads.size());
        if (added) {
            counts.Threads.push_back(inPlace ? span
                                             : CopyThreads(tally.Counts, span, threadCounts));
            continue;
        }
        TLaunchThreads& launch = counts.Threads[place->second];
        const std::size_t had = launch.End - launch.Begin;
        const std::size_t ends =
            launch.Narrow ? threadCounts.Narrow.Size() : threadCounts.Wide.Size();
        if (!inPlace && launch.Narrow == span.Narrow && launch.End == ends &&
            (had == 0 || CountAt(threadCounts, launch, launch.End - 1).Thread <
                             CountAt(tally.Counts, span, span.Begin).Thread)) {
            // New threads after those of a stretch that ends the counts: it grows.
            launch.End = CopyThreads(tally.Counts, span, threadCounts).End;
            continue;
        }
        if (launch.Narrow && span.Narrow &&
            MergeNarrow(tally.Counts, span, threadCounts, launch, counts.ThreadsLive))
            continue;
        // Both in the order of their numbers: merged so into a new stretch, a thread in both
        // counted once. Room is made first: growing may move the counts.
        const std::size_t begin = threadCounts.Wide.Size();
        threadCounts.Wide.Reserve(begin + had + n);
        std::size_t a = launch.Begin, b = span.Begin;
        while (a != launch.End || b != span.End) {
            const TThreadCount x =
                a != launch.End ? CountAt(threadCounts, launch, a) : TThreadCount();
            const TThreadCount y = b != span.End ? CountAt(tally.Counts, span, b) : TThreadCount();
            if (b == span.End || (a != launch.End && x.Thread < y.Thread)) {
                threadCounts.Wide.PushBack(x);
                ++a;
            } else if (a == launch.End || y.Thread < x.Thread) {
                threadCounts.Wide.PushBack(y);
                ++b;
            } else {
                threadCounts.Wide.PushBack({x.Thread, x.Rows() + y.Rows(), x.Errors + y.Errors});
                ++a;
                ++b;
                --counts.ThreadsLive;
            }
        }
        launch = {launch.Tag, begin, threadCounts.Wide.Size(), false};
    }
}

bool TSummary::MergeNarrow(const TThreadCounts& from, const TLaunchThreads& span, TThreadCounts& to,
                           TLaunchThreads& launch, std::size_t& live) {
    const std::size_t had = launch.End - launch.Begin, n = span.End - span.Begin;
    const std::size_t begin = to.Narrow.Size();
    // Room first: growing may move the counts, `from`'s too when they are the same.
    to.Narrow.Reserve(begin + had + n);
    const TNarrowCount *a = to.Narrow.Data() + launch.Begin, *aEnd = a + had;
    const TNarrowCount *b = from.Narrow.Data() + span.Begin, *bEnd = b + n;
    TNarrowCount* out = to.Narrow.Data() + begin;
    std::size_t both = 0;
    while (a != aEnd && b != bEnd) {
        const TNarrowCount slotA = *a >> 16, slotB = *b >> 16;
        if (slotA != slotB) {
            *out++ = slotA < slotB ? *a++ : *b++;
            continue;
        }
        // Errors are never more than rows: rows that fit, errors fit.
        const TNarrowCount rows = (*a >> 8 & 0xFF) + (*b >> 8 & 0xFF);
        if (rows > NarrowMost)
            return false; // nothing taken: the counts end where they did
        *out++ = slotA << 16 | rows << 8 | ((*a & 0xFF) + (*b & 0xFF));
        ++a;
        ++b;
        ++both;
    }
    out = std::copy(a, aEnd, out);
    out = std::copy(b, bEnd, out);
    to.Narrow.Resize(static_cast<std::size_t>(out - to.Narrow.Data()));
    launch = {launch.Tag, begin, to.Narrow.Size(), true};
    live -= both;
    return true;
}

bool TSummary::ReadBackPart(const TLog& log, TLogCursor& cursor, const TRowRecords& rows,
                            std::size_t from, std::size_t to, TThreadTally* threads,
                            TCapturedValues* values, TValueTally* tally, std::size_t step,
                            const std::function<bool(std::size_t rows)>& turn,
                            const TPatternInterrupt* interrupt) {
    const TTextSearch* search = values ? &values->Matcher() : tally ? &tally->Matcher() : nullptr;
    const bool withValues =
        search != nullptr && search->Pattern() != nullptr && search->Pattern()->CaptureGroup() > 0;
    std::size_t spanEnd = 0;
    bool stopped = false;
    const auto one = [&](std::size_t record, const TLogCursor::TPlace& place, char kind) {
        if (threads != nullptr) {
            const auto head = cursor.LineRead(place, MessageColumn);
            if (!head)
                return;
            if (record >= spanEnd) {
                const TLog::TLaunchSpan span = log.LaunchSpanAt(record);
                spanEnd = span.End;
                threads->Start(span.Tag);
            }
            // The thread column as far as the line reaches; an empty line has none.
            if (head->size() > 21)
                threads->Add(head->substr(21, 4), kind == '!');
        }
        if (withValues && cursor.MayContain(place, MessageColumn, *search)) {
            const auto line = cursor.LineRead(place);
            if (line) {
                const std::string_view message =
                    line->size() > MessageColumn ? line->substr(MessageColumn) : std::string_view();
                if (values)
                    values->Add(message);
                else
                    tally->Add(message);
            }
            stopped = interrupt != nullptr && interrupt->Stopped();
        }
    };
    const std::size_t count = log.Count();
    // A chunk of rows between the turns.
    for (std::size_t chunk = from; chunk < to && !stopped;) {
        if (chunk > from && turn(std::min(step, chunk - from)))
            return false;
        const std::size_t chunkEnd = std::min(to, chunk + step);
        if (rows.Consecutive()) {
            // Row r shows record r: the index's walk gives each line's place.
            log.ForEachLine(
                chunk, std::min(chunkEnd, count),
                [&](std::size_t record, std::uint64_t start, std::size_t length, char kind) {
                    if (!stopped)
                        one(record, {start, length}, kind);
                });
        } else {
            for (std::size_t row = chunk; row < chunkEnd && !stopped; ++row) {
                const auto record = static_cast<std::size_t>(rows[row]);
                if (record < count)
                    one(record, cursor.PlaceOf(record), log.Kind(record));
            }
        }
        chunk = chunkEnd;
    }
    if (stopped)
        return false;
    if (threads != nullptr)
        threads->Finish();
    return !turn(to > from ? (to - from - 1) % step + 1 : 0);
}

struct TSummary::TReadBackPart {
    TThreadCounts Counts;
    std::optional<TThreadTally> Threads;
    std::optional<TValueTally> Values;
};

bool TSummary::CountReadBack(const TLogView& view, std::size_t from, std::size_t to,
                             TCounts& counts, TThreadCounts& threadCounts) const {
    const TLog& log = view.Log;
    const TRowRecords& rows = view.Grid.RowRecords();
    const bool withValues = counts.Values.IsOn();
    const auto stopRequested = [&view] { return view.CancelRequested && view.CancelRequested(); };
    // Rows read back on this thread: the window gets its turn every so many rows, and within a
    // pattern's long match; `done` rows were read before them.
    const auto onThisThread = [&](std::size_t first, std::size_t last, TThreadTally* threads,
                                  std::size_t done) {
        TPatternInterrupt interrupt([&view, &stopRequested] {
            if (view.OnLongMatch)
                view.OnLongMatch();
            return stopRequested();
        });
        const std::size_t step = withValues ? 0x40 : 0x10000;
        return ReadBackPart(
            log, view.Cursor, rows, first, last, threads, &counts.Values, nullptr, step,
            [&](std::size_t rowsDone) {
                done += rowsDone;
                if (!view.OnProgress || done >= to - from)
                    return false;
                const TPatternInterrupt::TAside aside(interrupt);
                view.OnProgress(done, to - from);
                return stopRequested();
            },
            &interrupt);
    };
    const std::size_t parts = PartsFor(to - from, Threads::Count());
    if (parts <= 1) {
        TThreadTally threads(threadCounts);
        if (!onThisThread(from, to, CountThreads ? &threads : nullptr, 0))
            return false;
        MergeThreads(threads, counts, threadCounts);
        return true;
    }
    // Each part on a thread of its own; the first counts its values straight into the counts,
    // the others into tallies merged after it in order.
    std::vector<TReadBackPart> partCounts(parts);
    const auto partFrom = [&](std::size_t part) { return from + (to - from) * part / parts; };
    // A pattern's rows are counted a few at a time: a line may cost it a good part of a second,
    // and the progress window's count must move with the rows done.
    const std::size_t step = withValues ? 0x40 : 0x1000;
    const bool counted = RunOnThreads(
        log, parts,
        [&](std::size_t part, const std::atomic<bool>& stop, std::atomic<std::size_t>& done) {
            TReadBackPart& mine = partCounts[part];
            mine.Threads.emplace(part == 0 ? threadCounts : mine.Counts);
            if (part > 0 && withValues)
                mine.Values.emplace(counts.Values.Matcher());
            TLogCursor cursor(log);
            ReadBackPart(
                log, cursor, rows, partFrom(part), partFrom(part + 1),
                CountThreads ? &*mine.Threads : nullptr, part == 0 ? &counts.Values : nullptr,
                mine.Values ? &*mine.Values : nullptr, step,
                [&](std::size_t rowsDone) {
                    done += rowsDone;
                    return stop.load();
                },
                nullptr);
        },
        [&](std::size_t done) {
            if (!view.OnProgress)
                return false;
            view.OnProgress(done, to - from);
            return stopRequested();
        });
    if (!counted)
        return false;
    for (std::size_t part = 0; part < parts; ++part) {
        MergeThreads(*partCounts[part].Threads, counts, threadCounts);
        if (!partCounts[part].Values)
            continue;
        if (!partCounts[part].Values->Overflowed()) {
            counts.Values.Merge(*partCounts[part].Values);
            continue;
        }
        // More values than are kept met in this part: which of them are kept depends on those
        // counted before it, now known. Its values are counted again on this thread.
        partCounts[part].Values.reset();
        if (!onThisThread(partFrom(part), partFrom(part + 1), nullptr, 0))
            return false;
    }
    return true;
}

void SetSummaryFilter(TLogView& view, const TSummaryFilter& entry) {
    TFilter& filter = view.Filter;
    using W = TSummaryFilter::TWhat;
    switch (entry.What) {
    case W::Kind:
        filter.SetFilterChars(std::string(1, entry.Kind));
        break;
    case W::Thread:
        filter.SetFilterThread(entry.Thread.View());
        [[fallthrough]];
    case W::Launch:
        filter.SetFilterLC(entry.Tag.View());
        break;
    case W::Time:
        filter.Time.From = entry.From;
        filter.Time.To = entry.To;
        break;
    case W::Value:
        filter.Capture.Set(entry.Pattern, entry.Value);
        break;
    }
    view.ShowLog();
}

namespace {

struct TListTexts {
    std::string Kinds = Cp1251::FromUtf8("Типы событий");
    std::string Launches = Cp1251::FromUtf8("Запуски");
    std::string Threads = Cp1251::FromUtf8("Нити");
    std::string Hours = Cp1251::FromUtf8("По часам");
    std::string Days = Cp1251::FromUtf8("По дням");
    std::string Values = Cp1251::FromUtf8("Значения");
    std::string Kind = Cp1251::FromUtf8("Тип");
    std::string Name = Cp1251::FromUtf8("Название");
    std::string Rows = Cp1251::FromUtf8("Строк");
    std::string Errors = Cp1251::FromUtf8("Ошибок");
    std::string Launch = Cp1251::FromUtf8("Запуск");
    std::string First = Cp1251::FromUtf8("Начало");
    std::string Thread = Cp1251::FromUtf8("Нить");
    std::string Hour = Cp1251::FromUtf8("Час");
    std::string Day = Cp1251::FromUtf8("День");
    std::string Value = Cp1251::FromUtf8("Значение");
    std::string Others = Cp1251::FromUtf8("прочие");
    // The kinds' names, as the timeline's tooltip gives them.
    std::array<std::string, 256> KindNames{};
    TListTexts() {
        const std::pair<char, const char*> names[] = {
            {'!', "ошибки"},  {'@', "письма"},     {'<', "отправка"},
            {'>', "прием"},   {'-', "отключения"}, {'+', "подключения"},
            {'.', "запуски"}, {'~', "отладочное"}, {' ', "информация"}};
        for (const auto& [kind, name] : names)
            KindNames[static_cast<unsigned char>(kind)] = Cp1251::FromUtf8(name);
    }
};

const TListTexts& ListTexts() {
    static const TListTexts texts;
    return texts;
}

} // namespace

std::vector<TSummaryList> SummaryLists(const TSummary& summary) {
    const TListTexts& t = ListTexts();
    using W = TSummaryFilter::TWhat;
    std::vector<TSummaryList> lists;

    TSummaryList& kinds = lists.emplace_back();
    kinds.Title = t.Kinds;
    kinds.Columns = {t.Kind, t.Name, t.Rows};
    for (std::size_t k = 0; k < 256; ++k) {
        const std::uint64_t rows = summary.Kinds()[k];
        if (rows == 0)
            continue;
        const char kind = static_cast<char>(k);
        TSummaryFilter filter;
        filter.What = W::Kind;
        filter.Kind = kind;
        const std::string_view kindText(&kind, 1);
        kinds.Rows.push_back({{std::string(1, kind), t.KindNames[k], std::to_string(rows)},
                              filter,
                              RecordCellColours(kindText, {}, false, true, {}).Text});
    }

    TSummaryList& launches = lists.emplace_back();
    launches.Title = t.Launches;
    launches.Columns = {t.Launch, t.First, t.Rows, t.Errors};
    for (const TLaunchSummary& launch : summary.Launches()) {
        TSummaryFilter filter;
        filter.What = W::Launch;
        filter.Tag = launch.Tag;
        launches.Rows.push_back({{std::string(launch.Tag.View()),
                                  launch.First ? FormatCivilDateTime(*launch.First) : std::string(),
                                  std::to_string(launch.Rows), std::to_string(launch.Errors)},
                                 filter});
    }

    TSummaryList& threads = lists.emplace_back();
    threads.Title = t.Threads;
    threads.Columns = {t.Thread, t.Launch, t.Rows, t.Errors};
    for (const TThreadSummary& thread : summary.Threads()) {
        TSummaryFilter filter;
        filter.What = W::Thread;
        filter.Tag = thread.Tag;
        filter.Thread = thread.Thread;
        threads.Rows.push_back({{std::string(thread.Thread.View()), std::string(thread.Tag.View()),
                                 std::to_string(thread.Rows), std::to_string(thread.Errors)},
                                filter});
    }

    const auto buckets = summary.Buckets();
    const bool days = !buckets.empty() && buckets.front().Size == SecondsPerDay;
    TSummaryList& times = lists.emplace_back();
    times.Title = days ? t.Days : t.Hours;
    times.Columns = {days ? t.Day : t.Hour, t.Rows};
    for (const TTimeBucketSummary& bucket : buckets) {
        TSummaryFilter filter;
        filter.What = W::Time;
        filter.From = bucket.Start;
        filter.To = bucket.Last();
        const std::string start =
            days ? FormatCivilDate(bucket.Start) : FormatCivilDateTime(bucket.Start).substr(0, 16);
        times.Rows.push_back({{start, std::to_string(bucket.Rows)}, filter});
    }

    const TCapturedValues& values = summary.Values();
    if (values.IsOn()) {
        TSummaryList& list = lists.emplace_back();
        list.Title = t.Values;
        list.Columns = {t.Value, t.Rows};
        for (const TCapturedValues::TValue& value : values.Values()) {
            TSummaryFilter filter;
            filter.What = W::Value;
            filter.Pattern = values.PatternText();
            filter.Value = value.Text;
            list.Rows.push_back({{value.Text, std::to_string(value.Rows)}, filter});
        }
        if (values.Others() > 0)
            list.Rows.push_back({{t.Others, std::to_string(values.Others())}, std::nullopt});
    }
    return lists;
}

std::string SummaryText(const std::vector<TSummaryList>& lists) {
    std::string text;
    const auto line = [&text](const std::vector<std::string>& cells) {
        // A value may hold a tab or a line end of its own: the columns stay columns.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text.append(i > 0 ? "\t" : "");
            for (const char c : cells[i])
                text += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
        }
        text += "\r\n";
    };
    for (const TSummaryList& list : lists) {
        if (!text.empty())
            text += "\r\n";
        line({list.Title});
        line(list.Columns);
        for (const TSummaryList::TRow& row : list.Rows)
            line(row.Cells);
    }
    return text;
}

std::string TextToHide(const TLogView& view, int col) {
    const TLogGrid& grid = view.Grid;
    const std::size_t row = grid.Row();
    if (!grid.RecordIndex(row))
        return {};
    if (col >= 1 && col <= 4) {
        const std::string cell = grid.Cell(col, row);
        if (const std::string_view text = TrimBlanks(cell); !text.empty())
            return std::string(text);
    }
    // A part of the message from its start is held by the message itself: the row is hidden.
    std::string message = grid.Cell(5, row, MaxHiddenText);
    message.resize(std::min(message.size(), message.find_first_of("\r\n")));
    return message;
}
