/*
 * Keeps the marked records as a sorted list of indexes with, beside it, the start and hash of each
 * marked line. Lookups go through the indexes with a hint owned by the caller. When the log's
 * generation changes, Follow finds the marks again by start and hash, and Toggle calls it before
 * changing anything. If a line cannot be read then, the marks turn stale: they are kept but answer
 * no lookup. Changes goes up whenever the lists or their staleness may have changed.
 */
#include "RecordMarks.h"

#include <algorithm>

#define XXH_INLINE_ALL
#include <xxhash.h>

bool TRecordMarks::Has(std::uint64_t record, std::size_t& hint) const {
    return FirstFrom(record, hint) == record;
}

// The hint only saves work: it is checked against the list first, so one left from before a change
// still gives the right answer. With marks 5, 9, 20 and hint 1, asking 8 needs no search, 12
// searches from 1 on and gives 20, and 3 searches the whole list and gives 5.
std::uint64_t TRecordMarks::FirstFrom(std::uint64_t record, std::size_t& hint) const {
    if (Stale)
        return UINT64_MAX;
    const std::size_t count = Indexes.size();
    // `hint` is the first mark at or after the record asked last.
    if (hint > count || (hint > 0 && Indexes[hint - 1] >= record))
        hint = static_cast<std::size_t>(std::lower_bound(Indexes.begin(), Indexes.end(), record) -
                                        Indexes.begin());
    else if (hint < count && Indexes[hint] < record)
        hint = static_cast<std::size_t>(
            std::lower_bound(Indexes.begin() + static_cast<std::ptrdiff_t>(hint), Indexes.end(),
                             record) -
            Indexes.begin());
    return hint < count ? Indexes[hint] : UINT64_MAX;
}

bool TRecordMarks::ReadLine(const TLog& log, TLogCursor& cursor, std::uint64_t record,
                            TLine& line) {
    const auto index = static_cast<std::size_t>(record);
    line.Start = log.LineStart(index);
    const std::size_t length = log.LineLength(index);
    if (length <= TLogCursor::WindowBytes) {
        const auto bytes = cursor.LineRead(index);
        if (!bytes)
            return false;
        line.Print = XXH3_64bits(bytes->data(), bytes->size());
        // A read shorter than the indexed length counts as failed, or the hash would stand for
        // part of a line.
        return bytes->size() == length;
    }
    // A line of megabytes is never gathered whole.
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    if (!cursor.ForEachPiece(index, 0, [&state](std::string_view piece) {
            XXH3_64bits_update(&state, piece.data(), piece.size());
        }))
        return false;
    line.Print = XXH3_64bits_digest(&state);
    return true;
}

void TRecordMarks::Bind(const TLog& log) {
    Bound = true;
    Generation = log.Generation();
    File = log.FileIdentity();
    Stale = false;
}

void TRecordMarks::Clear() {
    Indexes.clear();
    Lines.clear();
    Stale = false;
    ++Changes;
}

// The records must be increasing and without duplicates, since both branches walk them in step
// with Indexes.
bool TRecordMarks::Toggle(const TLog& log, TLogCursor& cursor,
                          std::span<const std::uint64_t> records) {
    Follow(log, cursor);
    if (Stale)
        return false;
    std::size_t hint = 0;
    const bool anyUnmarked = std::any_of(records.begin(), records.end(),
                                         [&](std::uint64_t record) { return !Has(record, hint); });
    std::vector<std::uint64_t> indexes;
    std::vector<TLine> lines;
    if (!anyUnmarked) {
        // Every record is marked here, so the difference cannot fall below zero.
        indexes.reserve(Indexes.size() - records.size());
        lines.reserve(indexes.capacity());
        std::size_t j = 0;
        for (std::size_t i = 0; i < Indexes.size(); ++i) {
            while (j < records.size() && records[j] < Indexes[i])
                ++j;
            if (j < records.size() && records[j] == Indexes[i])
                continue;
            indexes.push_back(Indexes[i]);
            lines.push_back(Lines[i]);
        }
    } else {
        // The lines are read before anything changes, so a file that changed leaves the marks
        // as they were.
        std::vector<std::uint64_t> added;
        std::vector<TLine> addedLines;
        hint = 0;
        for (const std::uint64_t record : records) {
            if (Has(record, hint))
                continue;
            TLine line;
            if (!ReadLine(log, cursor, record, line))
                return false;
            added.push_back(record);
            addedLines.push_back(line);
        }
        indexes.reserve(Indexes.size() + added.size());
        lines.reserve(indexes.capacity());
        // Merges two sorted lists: marks 2, 7 and added 5 become 2, 5, 7, each line moving with
        // its index.
        std::size_t i = 0, j = 0;
        while (i < Indexes.size() || j < added.size()) {
            if (j == added.size() || (i < Indexes.size() && Indexes[i] < added[j])) {
                indexes.push_back(Indexes[i]);
                lines.push_back(Lines[i++]);
            } else {
                indexes.push_back(added[j]);
                lines.push_back(addedLines[j++]);
            }
        }
    }
    Indexes = std::move(indexes);
    Lines = std::move(lines);
    ++Changes;
    return true;
}

// True when the log is another file than the marks were bound to, or none was bound yet; false
// otherwise, even if marks were lost or went stale.
bool TRecordMarks::Follow(const TLog& log, TLogCursor& cursor) {
    if (Bound && log.Generation() == Generation)
        return false;
    const auto file = log.FileIdentity();
    // An identity whose second part is 0 never counts as the same file.
    const bool anotherFile = !Bound || file != File || file.second == 0;
    if (Indexes.empty() || anotherFile) {
        if (!Indexes.empty())
            Clear();
        Bind(log);
        return anotherFile;
    }
    // The marks' lines lie in increasing order, and so do the new records' starts: each search
    // goes on from where the last one ended.
    std::vector<std::uint64_t> indexes;
    std::vector<TLine> lines;
    std::size_t from = 0;
    for (const TLine& old : Lines) {
        std::size_t low = from, high = log.Count();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (log.LineStart(middle) < old.Start)
                low = middle + 1;
            else
                high = middle;
        }
        from = low;
        // No record starts where the marked line did, so its mark is dropped.
        if (low == log.Count() || log.LineStart(low) != old.Start)
            continue;
        TLine now;
        if (!ReadLine(log, cursor, low, now)) {
            // Kept as they were, to be matched against the load that comes next.
            Stale = true;
            // Without Bind the old generation stays, so the next call tries again.
            ++Changes;
            return false;
        }
        // Another text now begins at the same place, so the mark goes.
        if (now.Print != old.Print)
            continue;
        indexes.push_back(low);
        lines.push_back(now);
    }
    Indexes = std::move(indexes);
    Lines = std::move(lines);
    Bind(log);
    ++Changes;
    return false;
}
