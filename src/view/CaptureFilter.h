#pragma once
// The filter value "the pattern's group captured this": a record passes when the first match of
// the pattern in its message has its group (the one named v, else the first) capture the value,
// letter case ignored as the text filter ignores it. Set from the summary's list of the values a
// pattern captures; never saved.

#include "LogCursor.h"
#include "TextSearch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the group of `pattern` captures in `message`, folded to lower case; none when the
// pattern does not match there or its group takes no part.
std::optional<std::string> CapturedValue(const TPatternSearch& pattern, std::string_view message);

class TCaptureFilter {
public:
    // On with `pattern` (a pattern with a group) and the value its group must capture.
    void Set(std::string_view pattern, std::string_view value);
    void Clear();
    bool IsOn() const { return On; }
    const std::string& PatternText() const { return Pattern; }
    // Folded to lower case.
    const std::string& Value() const { return Folded; }

    // Whether a message passes; every one does while it is off.
    bool Matches(std::string_view message) const;
    // Whether record `index` passes, its line read through `cursor`; a line the file no longer
    // holds passes nothing.
    bool RecordMatches(std::size_t index, TLogCursor& cursor) const;
    std::uint64_t Undecided() const { return On ? Search.Undecided() : 0; }
    // The status bar's words for it, after the other values: значение "value".
    void AppendDescription(std::string& description) const;

    friend bool operator==(const TCaptureFilter& a, const TCaptureFilter& b) {
        return a.On == b.On && a.Pattern == b.Pattern && a.Folded == b.Folded;
    }

private:
    bool On = false;
    std::string Pattern;
    std::string Folded;
    TTextSearch Search;
};
