#include "TimeRange.h"

#include "Cp1251.h"
#include "MyUtils.h"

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
