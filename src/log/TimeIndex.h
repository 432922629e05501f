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

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

class TTimeCursor;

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
    TCivilSeconds MaxTime() const { return Open.Count > 0 ? std::max(Max, Open.Last()) : Max; }
    bool HasAnyTime() const { return Open.Count > 0; }
    // Changes whenever records may have changed other than by being appended. A serial of the
    // whole process, so no other index, even one built later at this one's address, ever has
    // it: a cache keyed by it cannot answer for another log.
    std::uint64_t Generation() const { return Gen; }

    // Makes room for `records` more records, so that the Adds that follow cannot fail. Throws
    // bad_alloc and changes nothing when there is none. Room is made for many records at once.
    void Reserve(std::size_t records = 1) {
        if (Records + records > ReservedUpTo)
            Grow(std::max(records, ReserveRecords));
    }
    // Appends the record of a line whose first `length` bytes are `head` (its date and time lie
    // in bytes 1-10 and 12-19). Needs the room Reserve made. Runs for every line of a load:
    // what most lines need is inline.
    void Add(const char* head, std::size_t length) noexcept {
        TCivilSeconds t;
        if (length >= 20 && ColumnsTime(head, t))
            Append(t);
        else
            Carry();
    }
    // Appends a record with `time`, or with the time of the record before when none.
    void AddTime(std::optional<TCivilSeconds> time) noexcept {
        if (time)
            Append(*time);
        else
            Carry();
    }
    // Appends records [first, last) of `part`, an index of the lines that follow this one's
    // (read apart, on another thread): each with its time, and those before the part's first
    // time with the time before them, as if their lines had been added here one by one. Needs
    // the room Reserve made for them; `cursor` reads the part.
    void AppendRecords(const TTimeIndex& part, std::size_t first, std::size_t last,
                       TTimeCursor& cursor) noexcept;
    void Clear();
    // Clears and gives the memory back.
    void Release();

    // Whether two indexes hold the same records at the same times, stored alike.
    friend bool operator==(const TTimeIndex& a, const TTimeIndex& b);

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
    // Records that Reserve makes room for at once: each may start a run.
    static constexpr std::size_t ReserveRecords = 1024;

    // The time of a line's columns; false when they hold none.
    bool ColumnsTime(const char* line, TCivilSeconds& t) noexcept {
        std::uint64_t date8;
        std::uint16_t date2;
        std::memcpy(&date8, line + 1, 8);
        std::memcpy(&date2, line + 9, 2);
        if (date8 != CachedDate8 || date2 != CachedDate2)
            CacheDate(date8, date2);
        int clock;
        if (!CachedDateValid || !ClockSeconds(line + 12, clock))
            return false;
        t = CachedDayStart + clock;
        return true;
    }
    void CacheDate(std::uint64_t date8, std::uint16_t date2) noexcept;
    // "hh:mm:ss" at `text`, all eight bytes at once.
    static bool ClockSeconds(const char* text, int& seconds) noexcept {
        std::uint64_t x;
        std::memcpy(&x, text, 8);
        if constexpr (std::endian::native != std::endian::little)
            x = ByteSwap(x);
        // The colons exact; then, with '0' taken from every byte, each digit 0 to 9: a byte
        // below '0' turns its top bit on, and one above '9' does so once 0x76 is added. A byte
        // that borrows or carries into the next has turned its own top bit on already.
        if ((x & 0x0000FF0000FF0000) != 0x00003A00003A0000)
            return false;
        const std::uint64_t d = x - 0x3030303030303030;
        if (((d | (d + 0x7676757676757676)) & 0x8080808080808080) != 0)
            return false;
        // Byte 0, 3 and 6: ten times the digit there and the one after it.
        const std::uint64_t pairs = d * 10 + (d >> 8);
        const int hour = static_cast<int>(pairs & 0xFF);
        const int minute = static_cast<int>((pairs >> 24) & 0xFF);
        const int second = static_cast<int>((pairs >> 48) & 0xFF);
        seconds = hour * 3600 + minute * 60 + second;
        return hour < 24 && minute < 60 && second < 60;
    }
    static std::uint64_t ByteSwap(std::uint64_t x) {
        std::uint64_t y = 0;
        for (int i = 0; i < 8; ++i)
            y = (y << 8) | ((x >> (8 * i)) & 0xFF);
        return y;
    }
    // A record without a time of its own: the time of the one before, if any.
    void Carry() noexcept {
        if (Open.Count == 0)
            ++Records;
        else
            Append(Open.Last());
    }
    void Append(TCivilSeconds t) noexcept {
        if (t == OpenNext) {
            ++Open.Count;
            ++Records;
            OpenNext += Open.Step;
            return;
        }
        StartOrGrow(t);
    }
    // Appends a record that does not continue the open run as it is.
    void StartOrGrow(TCivilSeconds t) noexcept;
    // Appends `count` records at times start, start + step, ...: those the open run takes at
    // once, the others as Append would.
    void AppendRun(TCivilSeconds start, std::size_t count, TCivilSeconds step) noexcept;
    void Grow(std::size_t records);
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
    // The next serial; starts at 1, so a cache's 0 matches no index.
    static std::uint64_t NewGeneration() noexcept;
    std::uint64_t Gen = NewGeneration();
    // The time the open run's next record continues it with; none while it holds one record,
    // whose step is not known yet.
    static constexpr TCivilSeconds NoTime = INT64_MIN;
    TCivilSeconds OpenNext = NoTime;
    // Room is made for the records up to this one.
    std::size_t ReservedUpTo = 0;
    // The last date columns read and the start of their day: consecutive records mostly share
    // a date.
    std::uint64_t CachedDate8 = 0;
    std::uint16_t CachedDate2 = 0;
    TCivilSeconds CachedDayStart = 0;
    bool CachedDateValid = false;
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
