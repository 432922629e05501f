#pragma once
// The time of every record, read from its date and time columns as a civil second (CivilTime.h)
// and kept in runs: a run is a stretch of records whose times are all the same second, or rise
// by one second a record. A busy log writes many records a second and a quiet one a record a
// second or less, so a run holds from a few records to hundreds, and costs two or three bytes:
// its length and step, and how far its first time lies from the last time of the run before,
// both as variable-length numbers. Every 64 runs a checkpoint tells where a run starts, for
// reading a record's time without decoding from the first run.
//
// A record whose columns hold no valid date and time (a continuation line, a placeholder, a
// line too short) takes the time of the record before it; records before the first that has
// one have no time.

#include "CivilTime.h"
#include "MappedArray.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TTimeIndex {
public:
    // Records [First, First + Count) at times Start, Start + Step, ...
    struct TRun {
        std::size_t First = 0;
        std::size_t Count = 0;
        TCivilSeconds Start = 0;
        TCivilSeconds Step = 0; // 0 or 1
        std::size_t End() const { return First + Count; }
        TCivilSeconds TimeOf(std::size_t index) const {
            return Start + static_cast<TCivilSeconds>(index - First) * Step;
        }
        TCivilSeconds Last() const { return TimeOf(First + Count - 1); }
    };

    TTimeIndex() = default;
    TTimeIndex(const TTimeIndex&) = delete;
    TTimeIndex& operator=(const TTimeIndex&) = delete;

    std::size_t Count() const { return Records; }
    // The first record that has a time; Count() when none has.
    std::size_t FirstTimed() const { return FirstWithTime < Records ? FirstWithTime : Records; }
    bool HasTime(std::size_t index) const { return index >= FirstTimed() && index < Records; }
    // The time of record `index`, which must have one. A cursor reads records visited in order
    // faster.
    TCivilSeconds Time(std::size_t index) const;
    // The earliest and the latest time of any record; only while some record has one.
    TCivilSeconds MinTime() const { return Min; }
    TCivilSeconds MaxTime() const { return Max; }
    bool HasAnyTime() const { return Open.Count > 0; }
    // Changes whenever records may have changed other than by being appended.
    std::uint64_t Generation() const { return Gen; }

    // Makes room for one more record, so that the Add that follows cannot fail. Throws
    // bad_alloc and changes nothing when there is none.
    void Reserve();
    // Appends the record of a line whose first `length` bytes are `head` (its date and time lie
    // in bytes 1-10 and 12-19). Needs the room Reserve made.
    void Add(const char* head, std::size_t length) noexcept {
        AddTime(length >= 20 ? ColumnsTime(head) : std::nullopt);
    }
    // Appends a record with `time`, or with the time of the record before when none.
    void AddTime(std::optional<TCivilSeconds> time) noexcept;
    void Clear();
    // Clears and gives the memory back.
    void Release();

    // The memory the index takes.
    std::size_t Bytes() const;

private:
    friend class TTimeCursor;
    struct TCheckpoint {
        std::size_t First;      // the first record of run 64 k
        TCivilSeconds PrevLast; // the last time of the run before it
        std::size_t Offset;     // where run 64 k is written
    };
    static constexpr std::size_t RunsPerCheckpoint = 64;
    // The most bytes a run takes: two numbers of up to ten bytes.
    static constexpr std::size_t MaxRunBytes = 20;

    std::optional<TCivilSeconds> ColumnsTime(const char* line) noexcept;
    // Writes the open run to the stream.
    void Flush() noexcept;
    // Reads the run written at `offset` that follows a run ending at `prevLast` with record
    // `first`; returns the offset after it.
    std::size_t Decode(std::size_t offset, std::size_t first, TCivilSeconds prevLast,
                       TRun& run) const;

    std::size_t Records = 0;
    std::size_t FirstWithTime = SIZE_MAX;
    // The run still growing, not yet written; Count 0 until some record has a time.
    TRun Open;
    std::size_t FlushedRuns = 0;
    TCivilSeconds PrevLast = 0; // the last time of the last run written
    TMappedArray<std::uint8_t> Stream;
    std::vector<TCheckpoint> Checkpoints;
    TCivilSeconds Min = 0, Max = 0;
    std::uint64_t Gen = 0;
    // The last date columns read and their days: consecutive records mostly share a date.
    char CachedDate[10] = {};
    std::optional<std::int64_t> CachedDays;
};

// Reads the times of records visited mostly in increasing order (a filter pass, a count over
// the grid's rows) at a few comparisons a record: it keeps the run it last read and goes on
// from there.
class TTimeCursor {
public:
    // The time of record `index` of `times`, which must have one.
    TCivilSeconds Time(const TTimeIndex& times, std::size_t index) {
        if (&times == Index && times.Gen == Generation && index - Run.First < Run.Count)
            return Run.TimeOf(index);
        return Seek(times, index).TimeOf(index);
    }
    // The run that holds record `index`, which must have a time.
    const TTimeIndex::TRun& RunAt(const TTimeIndex& times, std::size_t index) {
        if (&times == Index && times.Gen == Generation && index - Run.First < Run.Count)
            return Run;
        return Seek(times, index);
    }

private:
    const TTimeIndex::TRun& Seek(const TTimeIndex& times, std::size_t index);
    // Holds the first run of the checkpoint at or before record `index`, or the open run.
    void Start(const TTimeIndex& times, std::size_t index);
    // Holds the run after the one held.
    void Next(const TTimeIndex& times);
    // Holds the open run; what is read next is where it will be written.
    void HoldOpen(const TTimeIndex& times);

    const TTimeIndex* Index = nullptr;
    std::uint64_t Generation = 0;
    TTimeIndex::TRun Run; // Count 0: none held
    // Where the run after the held one is written (or will be), its number, its first record,
    // and the last time before it, which its start counts from.
    std::size_t NextOffset = 0;
    std::size_t NextNumber = 0;
    std::size_t NextFirst = 0;
    TCivilSeconds NextPrevLast = 0;
};
