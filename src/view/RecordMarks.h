#pragma once
// The records the user marked in the open log: a sorted list of record indexes, so an unmarked
// record costs nothing and a pass over the records in order answers each one in constant time.
// A mark belongs to its record, whatever rows show it. Each mark also keeps where its line lay and
// a fingerprint of its bytes as loaded, so that a whole reload of the same file keeps the marks
// of the lines it finds unchanged at the same place.

#include "LogCursor.h"
#include "uLog.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class TRecordMarks {
public:
    // The marked records, in increasing order.
    std::span<const std::uint64_t> Records() const {
        return Stale ? std::span<const std::uint64_t>() : std::span(Indexes);
    }
    std::size_t Count() const { return Records().size(); }
    bool Has(std::uint64_t record) const {
        std::size_t hint = 0;
        return Has(record, hint);
    }
    // The same, for records asked in increasing order: `hint` (0 at first) keeps where the last
    // answer lay, so that each answer costs a step, not a search.
    bool Has(std::uint64_t record, std::size_t& hint) const;
    // The first marked record at or after `record`, UINT64_MAX when none; `hint` as for Has.
    std::uint64_t FirstFrom(std::uint64_t record, std::size_t& hint) const;
    // Changes whenever the marked records may have changed.
    std::uint64_t Version() const { return Changes; }

    // Marks the records of `records` (increasing, records of `log`) when any of them is unmarked,
    // else unmarks them all. Their lines are read through `cursor` to be fingerprinted: false,
    // with nothing changed, when the file no longer holds what the load read.
    bool Toggle(const TLog& log, TLogCursor& cursor, std::span<const std::uint64_t> records);
    void Clear();
    // Takes the log as the last load left it. While the log only gained records nothing changes.
    // After a whole load of the same file a mark moves to the record whose line starts where its
    // line started, with the same bytes, and is dropped when there is none; a load of
    // another file (rotated, replaced, opened) drops every mark. When a line cannot be read back
    // the marks count as none until a later call reads them: the log is about to load again.
    // True when the load is of another file than the marks belonged to.
    bool Follow(const TLog& log, TLogCursor& cursor);

private:
    struct TLine {
        std::uint64_t Start = 0;
        std::uint64_t Print = 0; // of the bytes, so of the length too
    };
    // Where record `record`'s line starts and the fingerprint of its bytes; false when the file
    // changed.
    static bool ReadLine(const TLog& log, TLogCursor& cursor, std::uint64_t record, TLine& line);
    void Bind(const TLog& log);

    std::vector<std::uint64_t> Indexes;
    std::vector<TLine> Lines; // Lines[i] belongs to Indexes[i]
    bool Bound = false;       // Generation and File name the load the marks belong to
    std::uint64_t Generation = 0;
    std::pair<std::uint64_t, std::uint64_t> File{0, 0};
    bool Stale = false; // a load came whose lines could not all be read back yet
    std::uint64_t Changes = 0;
};
