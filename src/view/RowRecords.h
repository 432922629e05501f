#pragma once
// The record shown by each record row of the grid, in row order. While the rows show records 0,
// 1, 2 ... without a gap (a log with no filter) nothing is stored, so the common case costs no
// memory per row; the first row that breaks that run stores the run, and from then on every row
// takes eight bytes.

#include "MappedArray.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

class TRowRecords {
public:
    std::size_t Size() const { return Stored ? Records.Size() : Run; }
    // Whether row i shows record i for every row: counts over the rows may then be counts over
    // a stretch of records.
    bool Consecutive() const { return !Stored; }
    std::uint64_t operator[](std::size_t i) const { return Stored ? Records[i] : i; }

    void PushBack(std::uint64_t record) {
        if (!Stored && record == Run) {
            ++Run;
            return;
        }
        if (!Stored)
            StoreRun();
        Records.PushBack(record);
    }
    // Appends the records [first, first + count): while the rows run unbroken, in one step.
    void PushRun(std::uint64_t first, std::size_t count) {
        if (!Stored && first == Run) {
            Run += count;
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            PushBack(first + i);
    }
    // Keeps the first `n` rows; with none left, the next rows start a new run.
    void Shrink(std::size_t n) {
        if (n == 0)
            Clear();
        else if (Stored)
            Records.Resize(std::min(n, Records.Size()));
        else
            Run = std::min(n, Run);
    }
    void Clear() {
        Records.Clear();
        Run = 0;
        Stored = false;
    }
    // The row index of `record`; rows hold records in increasing order.
    std::optional<std::size_t> Find(std::uint64_t record) const {
        if (!Stored)
            return record < Run ? std::optional<std::size_t>(record) : std::nullopt;
        const std::uint64_t* begin = Records.Data();
        const std::uint64_t* end = begin + Records.Size();
        const std::uint64_t* found = std::lower_bound(begin, end, record);
        if (found == end || *found != record)
            return std::nullopt;
        return static_cast<std::size_t>(found - begin);
    }

private:
    void StoreRun() {
        Records.Clear();
        Records.Reserve(std::max<std::size_t>(Run * 2, 1024));
        for (std::uint64_t i = 0; i < Run; ++i)
            Records.PushBack(i);
        Stored = true;
    }

    TMappedArray<std::uint64_t> Records;
    std::uint64_t Run = 0; // rows 0 .. Run - 1 show the records of the same index
    bool Stored = false;
};
