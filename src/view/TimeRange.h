#pragma once
// The time-range value of the filter: from and to, each a civil second (CivilTime.h), either end
// open. A record passes when it has a time within the range, both ends included; it is decided
// from the log's time index, without reading the line.

#include "CivilTime.h"
#include "TimeIndex.h"
#include "uLog.h"

#include <optional>
#include <string>
#include <string_view>

class TTimeRange {
public:
    std::optional<TCivilSeconds> From, To;

    bool IsSet() const { return From || To; }
    void Clear() {
        From.reset();
        To.reset();
    }
    bool Contains(TCivilSeconds t) const { return (!From || t >= *From) && (!To || t <= *To); }

    // Whether record `index` of `log` passes; every record passes while no range is set. A pass
    // over the log answers most records from the run decided last, with two comparisons.
    bool RecordMatches(const TLog& log, std::size_t index) const {
        if (!IsSet())
            return true;
        const TTimeIndex& times = log.TimeIndex();
        if (index - Decided.First >= Decided.Count || !Decided.Holds(times, *this))
            Decide(times, index);
        return index - Decided.PassFirst < Decided.PassCount;
    }

    // What the status bar adds after the filter's description: " время hh:mm:ss–hh:mm:ss", with
    // the dates when the range reaches beyond one day (an open end does); empty when not set.
    std::string Description() const;

    // The settings file's text of an end, "dd.mm.yyyy hh:mm:ss", empty for an open end, and
    // back; text that does not parse gives an open end.
    static std::string EndText(const std::optional<TCivilSeconds>& end);
    static std::optional<TCivilSeconds> EndFromText(std::string_view text);

    // The same range: a filter that shows the same records.
    friend bool operator==(const TTimeRange& a, const TTimeRange& b) {
        return a.From == b.From && a.To == b.To;
    }

private:
    // The records whose answer is known at once: the run of the record tested last (or the
    // records before the first with a time), and the stretch of it that passes. A run's times
    // rise by a fixed step, so the stretch is found by arithmetic, not record by record.
    struct TDecided {
        const TTimeIndex* Times = nullptr;
        std::uint64_t Generation = 0;
        std::optional<TCivilSeconds> From, To;
        std::size_t First = 0, Count = 0;
        std::size_t PassFirst = 0, PassCount = 0;
        // Decided for this index as it is now, and this range.
        bool Holds(const TTimeIndex& times, const TTimeRange& range) const {
            return Times == &times && Generation == times.Generation() && From == range.From &&
                   To == range.To;
        }
    };
    void Decide(const TTimeIndex& times, std::size_t index) const;

    // Filters visit records in increasing order: the cursor keeps the run it is in.
    mutable TTimeCursor Cursor;
    mutable TDecided Decided;
};

// What the filter dialog's time edit held: nothing (an open end), a time, or text that does
// not parse.
struct TTimeEdit {
    enum class TState { Open, Time, Invalid } State = TState::Open;
    TCivilSeconds Time = 0;
};

// Reads a time edit: "hh:mm:ss" or "hh:mm", after a date "dd.mm.yyyy " or alone (the bare times on
// the date of `rowTime`, the current row's time; invalid without one), blanks around it ignored,
// empty for an open end. An "hh:mm" as the range's end (`isEnd`) reaches to the minute's last
// second.
TTimeEdit ParseTimeEdit(std::string_view text, std::optional<TCivilSeconds> rowTime, bool isEnd);

// What the filter dialog's two time edits give together: both ends, or what is wrong with them.
// A range whose end lies before its start would show no row: it is refused, as text that does
// not parse is.
struct TTimeEdits {
    enum class TError { None, FromInvalid, ToInvalid, Reversed } Error = TError::None;
    std::optional<TCivilSeconds> From, To;
};
TTimeEdits ParseTimeEdits(std::string_view from, std::string_view to,
                          std::optional<TCivilSeconds> rowTime);
