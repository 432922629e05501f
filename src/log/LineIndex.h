#pragma once
// Where each record's line lies in the log's bytes, in six bytes a record: the low 32 bits of
// where it starts (the high bits step only every 4 GiB, so they are kept as a short list of the
// records where they change), its first byte, and two flags: whether an LF followed its CR, and
// whether it is an error line that names a violation. A record's line, without its line end, is
// the bytes from its start up to the CR before the next record's start.

#include "MappedArray.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

class TLineIndex {
public:
    enum : std::uint8_t { LfFollows = 1, Violation = 2 };

    // `lowBits` below 32 only to try the 64-bit paths on small data.
    explicit TLineIndex(unsigned lowBits = 32)
        : LowBits(lowBits), LowMask((std::uint64_t{1} << lowBits) - 1) {
        Clear();
    }

    std::size_t Count() const { return Kinds.Size(); }
    // Where record `index` starts; Start(Count()) is just after the last line end.
    std::uint64_t Start(std::size_t index) const { return (HighOf(index) << LowBits) | Low[index]; }
    std::uint64_t End() const { return (LastHigh() << LowBits) | Low[Count()]; }
    std::size_t Length(std::size_t index) const {
        return static_cast<std::size_t>(Start(index + 1) - Start(index) - 1 -
                                        (Flags[index] & LfFollows));
    }
    // The line's first byte; a blank for an empty line.
    char Kind(std::size_t index) const { return static_cast<char>(Kinds[index]); }
    bool Has(std::size_t index, std::uint8_t flag) const { return (Flags[index] & flag) != 0; }

    // Starts over with no records, the first to start at `start`.
    void Clear(std::uint64_t start = 0) {
        Low.Clear();
        Kinds.Clear();
        Flags.Clear();
        Highs.clear();
        PushStart(start);
    }
    void Release() {
        Low.Release();
        Kinds.Release();
        Flags.Release();
        Highs = {};
        PushStart(0);
    }

    // Appends a record whose line starts at End() and whose successor starts at `next`. Either
    // the whole record is added or, on bad_alloc, nothing.
    void Add(std::uint64_t next, char kind, std::uint8_t flags) {
        const std::size_t count = Count();
        const std::size_t highs = Highs.size();
        try {
            PushStart(next);
            Kinds.PushBack(static_cast<std::uint8_t>(kind));
            Flags.PushBack(flags);
        } catch (const std::bad_alloc&) {
            Low.Resize(count + 1);
            Kinds.Resize(count);
            Flags.Resize(count);
            Highs.resize(highs);
            throw;
        }
    }

    // The bytes the index takes.
    std::size_t Bytes() const {
        return Low.Size() * sizeof(std::uint32_t) + Kinds.Size() + Flags.Size() +
               Highs.size() * sizeof(Highs[0]);
    }

private:
    // The high bits of the last start pushed.
    std::uint64_t LastHigh() const { return Highs.empty() ? 0 : Highs.back().second; }
    // The high bits of Start(index): those of the last step at or before `index`.
    std::uint64_t HighOf(std::size_t index) const {
        if (Highs.empty() || index < Highs.front().first)
            return 0;
        if (index >= Highs.back().first)
            return LastHigh();
        const auto after =
            std::upper_bound(Highs.begin(), Highs.end(), index,
                             [](std::size_t i, const std::pair<std::size_t, std::uint64_t>& step) {
                                 return i < step.first;
                             });
        return std::prev(after)->second;
    }
    void PushStart(std::uint64_t start) {
        const std::size_t index = Low.Size();
        const std::uint64_t high = start >> LowBits;
        const bool step = high != LastHigh();
        if (step)
            Highs.emplace_back(index, high);
        try {
            Low.PushBack(static_cast<std::uint32_t>(start & LowMask));
        } catch (const std::bad_alloc&) {
            if (step)
                Highs.pop_back();
            throw;
        }
    }

    unsigned LowBits;
    std::uint64_t LowMask;
    TMappedArray<std::uint32_t> Low; // Count() + 1 entries
    TMappedArray<std::uint8_t> Kinds;
    TMappedArray<std::uint8_t> Flags;
    // (first record, high bits) wherever the high bits change; none below 4 GiB.
    std::vector<std::pair<std::size_t, std::uint64_t>> Highs;
};
