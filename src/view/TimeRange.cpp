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

void TTimeRange::Decide(const TTimeIndex& times, std::size_t index) const {
    Decided.Times = &times;
    Decided.Generation = times.Generation();
    Decided.From = From;
    Decided.To = To;
    Decided.PassCount = 0;
    const std::size_t firstTimed = times.FirstTimed();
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
    TCivilSeconds low = 0, high = count;
    if (run.Step == 0) {
        if (!Contains(run.Start))
            high = 0;
    } else {
        if (From)
            low = std::clamp<TCivilSeconds>(*From - run.Start, 0, count);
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
    const std::string trimmed(TrimBlanks(text));
    if (trimmed.empty())
        return {};
    if (const auto full = ParseCivilDateTime(trimmed))
        return {TTimeEdit::TState::Time, *full};
    std::optional<int> clock;
    int extra = 0;
    if (trimmed.size() == 8) {
        clock = ParseCivilClock(trimmed);
    } else if (trimmed.size() == 5) {
        clock = ParseCivilClock(trimmed + ":00");
        extra = isEnd ? 59 : 0;
    }
    if (!clock || !rowTime)
        return {TTimeEdit::TState::Invalid, 0};
    return {TTimeEdit::TState::Time, CivilDay(*rowTime) * SecondsPerDay + *clock + extra};
}
