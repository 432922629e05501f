/*
 * Finds which records of a log fall in a time range by arithmetic on the time index's runs, and
 * turns ranges into text and back. Decide works out one run at a time and leaves the answer in
 * Decided, which RecordMatches reads until the index, its generation, the range or the run
 * changes. The parsing half is separate: ParseTimeEdits puts two ParseTimeEdit results together
 * and refuses a pair that makes no range.
 */
#include "TimeRange.h"

#include "Cp1251.h"
#include "MyUtils.h"

#include <algorithm>

std::string TTimeRange::Description() const {
    if (!IsSet())
        return {};
    static const std::string word = Cp1251::FromUtf8(" время ");
    static const std::string dash = Cp1251::FromUtf8("–");
    const bool oneDay = From && To && CivilDay(*From) == CivilDay(*To);
    auto end = [oneDay](const std::optional<TCivilSeconds>& t) {
        if (!t)
            return std::string();
        return oneDay ? FormatCivilClock(*t) : FormatCivilDateTime(*t);
    };
    return word + end(From) + dash + end(To);
}

// The subtractions in RecordMatches are unsigned, so an index below First wraps to a huge number
// and fails the same comparison as one past the end. PassCount starts at 0, so the early returns
// below answer "does not pass".
void TTimeRange::Decide(const TTimeIndex& times, std::size_t index) const {
    Decided.Times = &times;
    Decided.Generation = times.Generation();
    Decided.From = From;
    Decided.To = To;
    Decided.PassCount = 0;
    const std::size_t firstTimed = times.FirstTimed();
    // A Count of 0 makes the next call decide again, by which time the index may have grown to
    // hold the record.
    if (index >= times.Count()) { // none such yet: decided for this call only
        Decided.First = index;
        Decided.Count = 0;
        Decided.PassFirst = index;
        return;
    }
    if (index < firstTimed) { // no time: none of them passes
        Decided.First = Decided.PassFirst = 0;
        Decided.Count = firstTimed;
        return;
    }
    const TTimeIndex::TRun& run = Cursor.RunAt(times, index);
    Decided.First = Decided.PassFirst = run.First;
    Decided.Count = run.Count;
    // The run's records k = 0 .. Count - 1 are at Start + k Step: those in the range are a
    // stretch [low, high) of them.
    const auto count = static_cast<TCivilSeconds>(run.Count);
    // Offsets into the run equal seconds after its start, which holds for a Step of 1. With Start
    // 100, Count 10, From 103 and To 105, low is 3 and high is 6, so three records pass.
    TCivilSeconds low = 0, high = count;
    if (run.Step == 0) {
        if (!Contains(run.Start))
            high = 0;
    } else {
        if (From)
            low = std::clamp<TCivilSeconds>(*From - run.Start, 0, count);
        // One is added because To itself passes while high is exclusive.
        if (To)
            high = std::clamp<TCivilSeconds>(*To - run.Start + 1, 0, count);
    }
    if (high > low) {
        Decided.PassFirst = run.First + static_cast<std::size_t>(low);
        Decided.PassCount = static_cast<std::size_t>(high - low);
    }
}

std::string TTimeRange::EndText(const std::optional<TCivilSeconds>& end) {
    return end ? FormatCivilDateTime(*end) : std::string();
}

std::optional<TCivilSeconds> TTimeRange::EndFromText(std::string_view text) {
    return ParseCivilDateTime(text);
}

TTimeEdit ParseTimeEdit(std::string_view text, std::optional<TCivilSeconds> rowTime, bool isEnd) {
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return {};
    constexpr TTimeEdit invalid{TTimeEdit::TState::Invalid, 0};
    // The date written, or the current row's; then the clock, with or without its seconds.
    std::optional<std::int64_t> day;
    std::string_view clockText = trimmed;
    // Ten characters of date, a blank and at least one of clock. A date alone goes on as clock
    // text and is refused for its length.
    if (trimmed.size() > 11 && trimmed[10] == ' ') {
        day = ParseCivilDate(trimmed.substr(0, 10));
        if (!day)
            return invalid;
        clockText = trimmed.substr(11);
    } else if (rowTime) {
        day = CivilDay(*rowTime);
    }
    std::optional<int> clock;
    int extra = 0;
    if (clockText.size() == 8) {
        clock = ParseCivilClock(clockText);
    } else if (clockText.size() == 5) {
        clock = ParseCivilClock(std::string(clockText) + ":00");
        // "12:30" gives 12:30:00 as a start and 12:30:59 as an end, so the same text in both edits
        // covers that whole minute.
        extra = isEnd ? 59 : 0;
    }
    if (!clock || !day)
        return invalid;
    return {TTimeEdit::TState::Time, *day * SecondsPerDay + *clock + extra};
}

TTimeEdits ParseTimeEdits(std::string_view fromText, std::string_view toText,
                          std::optional<TCivilSeconds> rowTime) {
    using S = TTimeEdit::TState;
    using E = TTimeEdits::TError;
    const TTimeEdit from = ParseTimeEdit(fromText, rowTime, false);
    const TTimeEdit to = ParseTimeEdit(toText, rowTime, true);
    const auto refused = [](E error) { return TTimeEdits{error, std::nullopt, std::nullopt}; };
    if (from.State == S::Invalid)
        return refused(E::FromInvalid);
    if (to.State == S::Invalid)
        return refused(E::ToInvalid);
    TTimeEdits edits;
    if (from.State == S::Time)
        edits.From = from.Time;
    if (to.State == S::Time)
        edits.To = to.Time;
    // Equal ends are accepted: they make a range of one second.
    if (edits.From && edits.To && *edits.To < *edits.From)
        return refused(E::Reversed);
    return edits;
}
