/*
 * Counts captured values, either message by message into TCapturedValues or part by part into
 * tallies that Merge adds afterwards. Both ways end in Count, which alone decides whether a value
 * gets a place of its own or joins the others. Because places go to the values met first, tallies
 * must be merged in the order of their rows.
 */
#include "CapturedValues.h"

#include "CaptureFilter.h"
#include "Cp1251.h"
#include "PatternSearch.h"

#include <algorithm>

bool FoldedCapture(const TPatternSearch& pattern, std::string_view message, std::string& folded) {
    const auto captured = pattern.Capture(message);
    if (!captured)
        return false;
    // Assigning into the caller's string reuses its room, so a pass over many messages seldom
    // allocates.
    folded.assign(*captured);
    for (char& c : folded)
        c = Cp1251::Lower(c);
    return true;
}

void TCapturedValues::Reset(std::string_view pattern) {
    Pattern = pattern;
    Search = TTextSearch(pattern, true);
    Counts.clear();
    OtherRows = 0;
}

void TCapturedValues::Count(std::string_view value, std::uint64_t rows) {
    // The lookup comes before the limit: with 10000 values kept, a known value still gains rows
    // and only a new one goes to OtherRows.
    if (const auto found = Counts.find(value); found != Counts.end())
        found->second += rows;
    else if (Counts.size() < MaxDistinct)
        Counts.emplace(value, rows);
    else
        OtherRows += rows;
}

void TCapturedValues::Add(std::string_view message) {
    if (IsOn() && FoldedCapture(*Search.Pattern(), message, Folded))
        Count(Folded, 1);
}

void TCapturedValues::Merge(const TValueTally& tally) {
    // Order is walked because the map's own order is unspecified. With 9999 values kept and a
    // tally that met new values "b" then "a", "b" takes the last place and the rows of "a" join
    // the others.
    for (const TValueCounts::value_type* value : tally.Order)
        Count(value->first, value->second);
}

void TValueTally::Add(std::string_view message) {
    const TPatternSearch* pattern = Search->Pattern();
    if (pattern == nullptr || pattern->CaptureGroup() == 0 ||
        !FoldedCapture(*pattern, message, Folded))
        return;
    if (const auto found = Counts.find(std::string_view(Folded)); found != Counts.end()) {
        ++found->second;
    } else if (Counts.size() < TCapturedValues::MaxDistinct) {
        // Elements of an unordered_map stay where they are when it rehashes, so the pointers in
        // Order hold while Counts grows.
        Order.push_back(&*Counts.emplace(Folded, 1).first);
    } else {
        // The row is not counted anywhere here, which is why an overflowed tally cannot be merged.
        Over = true;
    }
}

std::vector<TCapturedValues::TValue> TCapturedValues::Values() const {
    std::vector<TValue> values;
    values.reserve(Counts.size());
    for (const auto& [text, rows] : Counts)
        values.push_back({text, rows});
    // The texts are distinct, so breaking ties by text gives one fixed order whatever the map's
    // is.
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
