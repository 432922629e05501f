#pragma once
// Where the reader is in the grid: the record of the current row, of the block's anchor and of
// the top row on screen. A reload that is not to follow the log's end keeps them. Records only
// appended keep their indexes; after a whole reload a record counts as kept only when the record
// at its index is the same line: it starts where it did, is as long, and begins with the same
// bytes.

#include "uLog.h"

#include <cstdint>
#include <optional>
#include <string>

class TRecordMark {
public:
    // The bytes at the start of a line compared after a whole reload.
    static constexpr std::size_t HeadBytes = 256;

    // Record `record` of `log` as it is now; none when its line cannot be read back.
    static std::optional<TRecordMark> Take(const TLog& log, std::uint64_t record);
    // Whether record Record of `log`, loaded anew since, is still this line. Reads its head.
    bool SameLineIn(const TLog& log) const;

    std::uint64_t Record = 0;

private:
    std::uint64_t Start = 0;
    std::size_t Length = 0;
    std::string Head;
};

struct TReadingPlace {
    // The log's generation when the place was taken: while it stays, every record is kept.
    std::uint64_t Generation = 0;
    std::optional<TRecordMark> Current, Anchor, Top;

    // The index of `mark`'s record when `log` still holds it as it was.
    std::optional<std::uint64_t> Kept(const TLog& log,
                                      const std::optional<TRecordMark>& mark) const;
};
