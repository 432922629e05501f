/*
 * Passes a message when the folded capture of the pattern's group equals the folded value. Set
 * prepares both sides, Matches decides on a message in hand, and RecordMatches reads the line
 * through the cursor and then asks Matches.
 */
#include "CaptureFilter.h"

#include "Cp1251.h"
#include "PatternSearch.h"

std::optional<std::string> CapturedValue(const TPatternSearch& pattern, std::string_view message) {
    const auto captured = pattern.Capture(message);
    if (!captured)
        return std::nullopt;
    return Cp1251::LowerCase(*captured);
}

void TCaptureFilter::Set(std::string_view pattern, std::string_view value) {
    On = true;
    Pattern = pattern;
    Folded = Cp1251::LowerCase(value);
    Search = TTextSearch(pattern, true);
}

void TCaptureFilter::Clear() {
    *this = TCaptureFilter();
}

bool TCaptureFilter::Matches(std::string_view message) const {
    if (!On)
        return true;
    const TPatternSearch* pattern = Search.Pattern();
    // The pattern is null here when Set was given an empty one: the filter is on, yet passes
    // nothing.
    if (pattern == nullptr)
        return false;
    const auto value = CapturedValue(*pattern, message);
    // A group that captured empty text still gives a value, which equals an empty Folded; no
    // capture never passes.
    return value && *value == Folded;
}

bool TCaptureFilter::RecordMatches(std::size_t index, TLogCursor& cursor) const {
    if (!On)
        return true;
    // Lines the window's search rules out are not read one by one.
    if (!cursor.MayContain(index, MessageColumn, Search))
        return false;
    const auto line = cursor.LineRead(index);
    if (!line)
        return false;
    // A line that ends before the message column counts as an empty message, since substr throws
    // when its start lies past the end.
    return Matches(line->size() > MessageColumn ? line->substr(MessageColumn) : std::string_view());
}

void TCaptureFilter::AppendDescription(std::string& description) const {
    static const std::string word = Cp1251::FromUtf8(" значение \"");
    if (On)
        description.append(word).append(Folded).append("\"");
}
