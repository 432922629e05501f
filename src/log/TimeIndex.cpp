/*
 * Stores the times of a log's records as runs, each a start, a count and a step of 0 or 1 second.
 * The newest run stays open in memory; a time that does not continue it makes Flush write it to
 * Stream as two variable-length numbers. Runs store neither their first record nor an absolute
 * start, so reading goes forward from a checkpoint that holds both. TTimeCursor keeps its place
 * between lookups, so ascending reads need not decode from a checkpoint each time. Grow must
 * reserve room before the noexcept appends.
 */
#include "TimeIndex.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Seven bits a byte, lowest first, the high bit set on all but the last: 300 becomes 0xAC 0x02.
std::uint8_t* PutNumber(std::uint8_t* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

// `in` must stand at a number's first byte: nothing but a byte below 0x80 ends the loop.
const std::uint8_t* GetNumber(const std::uint8_t* in, std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return in;
    }
}

// Small steps back and forth both take few bytes.
std::uint64_t ZigZag(std::int64_t value) {
    // 0, -1, 1, -2 become 0, 1, 2, 3; the shift by 63 spreads the sign over all bits.
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t UnZigZag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

} // namespace

// `index` must not lie before the first record with a time, since no checkpoint covers those and
// std::prev would step before the first one.
TCivilSeconds TTimeIndex::Time(std::size_t index) const {
    if (index >= Open.First)
        return Open.TimeOf(index);
    const auto after = std::upper_bound(
        Checkpoints.begin(), Checkpoints.end(), index,
        [](std::size_t i, const TCheckpoint& checkpoint) { return i < checkpoint.First; });
    const TCheckpoint& from = *std::prev(after);
    TRun run;
    std::size_t offset = from.Offset;
    std::size_t first = from.First;
    TCivilSeconds prevLast = from.PrevLast;
    for (;;) {
        offset = Decode(offset, first, prevLast, run);
        if (index < run.End())
            return run.TimeOf(index);
        first = run.End();
        prevLast = run.Last();
    }
}

// A date that does not parse is cached too, with a day start of 0, so CachedDateValid has to be
// looked at first.
void TTimeIndex::CacheDate(std::uint64_t date8, std::uint16_t date2) noexcept {
    CachedDate8 = date8;
    CachedDate2 = date2;
    char text[10];
    std::memcpy(text, &date8, 8);
    std::memcpy(text + 8, &date2, 2);
    const auto days = ParseCivilDate(std::string_view(text, sizeof text));
    CachedDateValid = days.has_value();
    CachedDayStart = days.value_or(0) * SecondsPerDay;
}

// Sized for the worst case, where each new record ends a run: one Flush, at most MaxRunBytes, per
// record. At least doubling keeps many small calls from copying the data each time.
void TTimeIndex::Grow(std::size_t records) {
    const std::size_t bytes = records * MaxRunBytes;
    if (Stream.Capacity() - Stream.Size() < bytes)
        Stream.Reserve(std::max(Stream.Size() * 2, Stream.Size() + bytes));
    const std::size_t checkpoints = records / RunsPerCheckpoint + 1;
    if (Checkpoints.capacity() - Checkpoints.size() < checkpoints)
        Checkpoints.reserve(std::max(Checkpoints.size() * 2, Checkpoints.size() + checkpoints));
    ReservedUpTo = Records + records;
}

void TTimeIndex::AppendRun(TCivilSeconds start, std::size_t count, TCivilSeconds step) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const TCivilSeconds t = start + static_cast<TCivilSeconds>(i) * step;
        // Once the open run goes on as this one does, it takes the rest without a look each.
        if (t == OpenNext && Open.Step == step) {
            // With 10, 11 open (OpenNext 12) and 12, 13, 14 to come, rest is 3 and OpenNext
            // becomes 15. Max is left behind here; Flush raises it to the run's last time.
            const std::size_t rest = count - i;
            Open.Count += rest;
            Records += rest;
            OpenNext += static_cast<TCivilSeconds>(rest) * step;
            return;
        }
        Append(t);
    }
}

void TTimeIndex::AppendRecords(const TTimeIndex& part, std::size_t first, std::size_t last,
                               TTimeCursor& cursor) noexcept {
    // Clamped to the range: for records 0 to 10, a first timed record of 3 gives 3, and one of 20
    // gives 10, so the loop below has nothing to do.
    const std::size_t timed = std::min(last, std::max(first, part.FirstTimed()));
    if (timed > first) {
        // What a record without a time takes: the time before it, or none yet.
        if (Open.Count == 0)
            Records += timed - first;
        else
            AppendRun(Open.Last(), timed - first, 0);
    }
    for (std::size_t index = timed; index < last;) {
        const TRun& run = cursor.RunAt(part, index);
        const std::size_t end = std::min(last, run.End());
        // Takes the part of the run inside the range at once: for a run of records 100 to 149 and
        // a range of 120 to 140, 20 records from the time of record 120.
        AppendRun(run.TimeOf(index), end - index, run.Step);
        index = end;
    }
}

// Compares the encoded form, not time by time. The stream sizes must be compared before the bytes,
// as std::equal reads as many from b as a has. Generation, reserved room and cached date do not
// count.
bool operator==(const TTimeIndex& a, const TTimeIndex& b) {
    const auto sameRun = [](const TTimeIndex::TRun& x, const TTimeIndex::TRun& y) {
        return x.First == y.First && x.Count == y.Count && x.Start == y.Start && x.Step == y.Step;
    };
    const auto sameCheckpoint = [](const TTimeIndex::TCheckpoint& x,
                                   const TTimeIndex::TCheckpoint& y) {
        return x.First == y.First && x.PrevLast == y.PrevLast && x.Offset == y.Offset;
    };
    return a.Records == b.Records && a.FirstWithTime == b.FirstWithTime &&
           sameRun(a.Open, b.Open) && a.OpenNext == b.OpenNext && a.FlushedRuns == b.FlushedRuns &&
           a.PrevLast == b.PrevLast && a.Min == b.Min && a.Max == b.Max &&
           a.Stream.Size() == b.Stream.Size() &&
           std::equal(a.Stream.Data(), a.Stream.Data() + a.Stream.Size(), b.Stream.Data()) &&
           std::equal(a.Checkpoints.begin(), a.Checkpoints.end(), b.Checkpoints.begin(),
                      b.Checkpoints.end(), sameCheckpoint);
}

// The second time of a run fixes its step: after 5, another 5 gives step 0 and a 6 gives step 1
// with OpenNext 7, while an 8 closes the run and opens a new one.
void TTimeIndex::StartOrGrow(TCivilSeconds t) noexcept {
    if (Open.Count == 0) {
        FirstWithTime = Records;
        Min = Max = t;
    } else if (Open.Count == 1 && (t == Open.Start || t == Open.Start + 1)) {
        Open.Step = t - Open.Start;
        Open.Count = 2;
        OpenNext = t + Open.Step;
        Max = std::max(Max, t);
        ++Records;
        return;
    } else {
        Flush();
    }
    Open = {Records, 1, t, 0};
    // A run of one record has no step yet, so no next time may match it.
    OpenNext = NoTime;
    Min = std::min(Min, t);
    Max = std::max(Max, t);
    ++Records;
}

// Leaves Open as it was, so the caller must replace it at once or the run would be written twice.
void TTimeIndex::Flush() noexcept {
    const std::size_t offset = Stream.Size();
    // Checkpoint k thus stands at run k * RunsPerCheckpoint, which TTimeCursor::Start relies on.
    if (FlushedRuns % RunsPerCheckpoint == 0)
        Checkpoints.push_back({Open.First, PrevLast, offset}); // room reserved
    std::uint8_t bytes[MaxRunBytes];
    // The step takes the lowest bit, so it must be 0 or 1: count 3 with step 1 gives 2 * 2 + 1 =
    // 5.
    std::uint8_t* end = PutNumber(bytes, (std::uint64_t{Open.Count - 1} << 1) |
                                             static_cast<std::uint64_t>(Open.Step));
    end = PutNumber(end, ZigZag(Open.Start - PrevLast));
    Stream.Append(bytes, static_cast<std::size_t>(end - bytes)); // room reserved
    PrevLast = Open.Last();
    Max = std::max(Max, PrevLast);
    ++FlushedRuns;
}

// `offset` must be a run's first byte, and `first` and `prevLast` must belong to that run, or all
// later runs decode wrongly as well. Returns the offset of the run after it.
std::size_t TTimeIndex::Decode(std::size_t offset, std::size_t first, TCivilSeconds prevLast,
                               TRun& run) const {
    const std::uint8_t* const begin = Stream.Data() + offset;
    std::uint64_t shape = 0, delta = 0;
    const std::uint8_t* in = GetNumber(begin, shape);
    in = GetNumber(in, delta);
    run.First = first;
    run.Count = static_cast<std::size_t>(shape >> 1) + 1;
    run.Step = static_cast<TCivilSeconds>(shape & 1);
    run.Start = prevLast + UnZigZag(delta);
    return offset + static_cast<std::size_t>(in - begin);
}

void TTimeIndex::Clear() {
    Records = 0;
    FirstWithTime = SIZE_MAX;
    Open = TRun();
    OpenNext = NoTime;
    ReservedUpTo = 0;
    FlushedRuns = 0;
    PrevLast = 0;
    Stream.Clear();
    Checkpoints.clear();
    Min = Max = 0;
    // Tells a cursor that its held run and offset no longer apply, even though the index has the
    // same address.
    Gen = NewGeneration();
}

std::uint64_t TTimeIndex::NewGeneration() noexcept {
    // One counter for all indexes, so no two calls get the same number; relaxed order is enough
    // for that.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TTimeIndex::Release() {
    Clear();
    Stream.Release();
    Checkpoints = {};
}

std::size_t TTimeIndex::Bytes() const {
    return Stream.Size() + Checkpoints.size() * sizeof(TCheckpoint);
}

// The next position is the end of the stream, where the open run will be written once it closes. A
// cursor held here can therefore go on after more appends: Next decodes the run in its final form,
// or copies the grown open run again.
void TTimeCursor::HoldOpen(const TTimeIndex& times) {
    Run = times.Open;
    NextOffset = times.Stream.Size();
    NextNumber = times.FlushedRuns;
    NextFirst = times.Open.First;
    NextPrevLast = times.PrevLast;
}

void TTimeCursor::Start(const TTimeIndex& times, std::size_t index) {
    Index = &times;
    Generation = times.Gen;
    if (times.Checkpoints.empty() || index >= times.Open.First) {
        HoldOpen(times);
        return;
    }
    const auto after =
        std::upper_bound(times.Checkpoints.begin(), times.Checkpoints.end(), index,
                         [](std::size_t i, const TTimeIndex::TCheckpoint& checkpoint) {
                             return i < checkpoint.First;
                         });
    const auto& from = *std::prev(after);
    NextOffset = from.Offset;
    NextNumber = static_cast<std::size_t>(std::prev(after) - times.Checkpoints.begin()) *
                 TTimeIndex::RunsPerCheckpoint;
    NextFirst = from.First;
    NextPrevLast = from.PrevLast;
    Next(times);
}

void TTimeCursor::Next(const TTimeIndex& times) {
    if (NextOffset >= times.Stream.Size()) {
        HoldOpen(times);
        return;
    }
    NextOffset = times.Decode(NextOffset, NextFirst, NextPrevLast, Run);
    ++NextNumber;
    NextFirst = Run.End();
    NextPrevLast = Run.Last();
}

// When the cursor goes on from its place, `index` must lie past the held run, since Next is called
// without a look at it. Runs decode forward only, so an earlier index starts again from a
// checkpoint.
const TTimeIndex::TRun& TTimeCursor::Seek(const TTimeIndex& times, std::size_t index) {
    if (&times != Index || times.Gen != Generation || Run.Count == 0 || index < Run.First) {
        Start(times, index);
    } else {
        // Far ahead, a checkpoint is nearer than the runs in between.
        const std::size_t checkpoint = NextNumber / TTimeIndex::RunsPerCheckpoint + 1;
        // Were RunsPerCheckpoint 64 and the next run number 130, this would be checkpoint 3, at
        // run 192; it is worth the jump only if it does not lie past `index`.
        if (checkpoint < times.Checkpoints.size() && times.Checkpoints[checkpoint].First <= index)
            Start(times, index);
        else
            Next(times);
    }
    // The open run holds every record after the written ones.
    while (index >= Run.End() && Run.First != times.Open.First)
        Next(times);
    return Run;
}
