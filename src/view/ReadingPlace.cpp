/*
 * Notes a record by its index, start, length and first bytes, and later tells whether a log still
 * holds it: by the index alone while the generation is unchanged, else by comparing the line.
 */
#include "ReadingPlace.h"

#include <algorithm>

std::optional<TRecordMark> TRecordMark::Take(const TLog& log, std::uint64_t record) {
    if (record >= log.Count())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(record);
    TRecordMark mark;
    mark.Record = record;
    mark.Start = log.LineStart(index);
    mark.Length = log.LineLength(index);
    // A line of 40 bytes is kept whole, one of 1000 by its first 256.
    mark.Head.resize(std::min(mark.Length, HeadBytes));
    if (!log.ReadText(mark.Start, mark.Head.size(), mark.Head.data()))
        return std::nullopt;
    return mark;
}

bool TRecordMark::SameLineIn(const TLog& log) const {
    if (Record >= log.Count())
        return false;
    const auto index = static_cast<std::size_t>(Record);
    // Start and length come from the index, so the text is read only when both agree.
    if (log.LineStart(index) != Start || log.LineLength(index) != Length)
        return false;
    std::string head(Head.size(), '\0');
    return log.ReadText(Start, head.size(), head.data()) && head == Head;
}

std::optional<std::uint64_t> TReadingPlace::Kept(const TLog& log,
                                                 const std::optional<TRecordMark>& mark) const {
    if (!mark)
        return std::nullopt;
    if (log.Generation() == Generation)
        return mark->Record < log.Count() ? std::optional(mark->Record) : std::nullopt;
    return mark->SameLineIn(log) ? std::optional(mark->Record) : std::nullopt;
}
