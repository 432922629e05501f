#include "CapturedValues.h"

#include "CaptureFilter.h"
#include "PatternSearch.h"

#include <algorithm>

void TCapturedValues::Reset(std::string_view pattern) {
    Pattern = pattern;
    Search = TTextSearch(pattern, true);
    Counts.clear();
    OtherRows = 0;
}

void TCapturedValues::Add(std::string_view message) {
    if (!IsOn())
        return;
    auto value = CapturedValue(*Search.Pattern(), message);
    if (!value)
        return;
    if (const auto found = Counts.find(*value); found != Counts.end())
        ++found->second;
    else if (Counts.size() < MaxDistinct)
        Counts.emplace(std::move(*value), 1);
    else
        ++OtherRows;
}

std::vector<TCapturedValues::TValue> TCapturedValues::Values() const {
    std::vector<TValue> values;
    values.reserve(Counts.size());
    for (const auto& [text, rows] : Counts)
        values.push_back({text, rows});
    std::sort(values.begin(), values.end(), [](const TValue& a, const TValue& b) {
        return a.Rows != b.Rows ? a.Rows > b.Rows : a.Text < b.Text;
    });
    return values;
}

std::optional<std::string> ValuesPattern(const TFilter& filter, const std::string& findText,
                                         bool findRegex) {
    const TPatternSearch* text = filter.TextMatcher().Pattern();
    if (text != nullptr && text->CaptureGroup() > 0)
        return filter.FilterText();
    if (findRegex && !findText.empty() && TPatternSearch(findText).CaptureGroup() > 0)
        return findText;
    return std::nullopt;
}
