#pragma once
// The values a pattern's group captures over the shown rows, counted: the distinct values of
// the group named v (else the first) in the first match of each message, folded to lower case as
// the filter folds, most frequent first. At most MaxDistinct values are kept; the rows of any
// value met after that are counted together as the others.

#include "Filter.h"
#include "TextSearch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TValueTally;

// Values looked up by a view of their bytes, so that a value met again costs no copy.
struct TValueHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>()(text);
    }
};
using TValueCounts = std::unordered_map<std::string, std::uint64_t, TValueHash, std::equal_to<>>;

class TCapturedValues {
public:
    static constexpr std::size_t MaxDistinct = 10000;

    struct TValue {
        std::string Text; // Windows-1251, folded
        std::uint64_t Rows = 0;
        friend bool operator==(const TValue&, const TValue&) = default;
    };

    // Starts over for `pattern`; off (counting nothing) when it has no group or does not compile.
    void Reset(std::string_view pattern);
    bool IsOn() const {
        return Search.Pattern() != nullptr && Search.Pattern()->CaptureGroup() > 0;
    }
    const std::string& PatternText() const { return Pattern; }
    const TTextSearch& Matcher() const { return Search; }

    // Counts the value `message` gives, if any.
    void Add(std::string_view message);
    // Counts what a part of the rows after those counted so far gave, as Add over its rows
    // would; the tally must not have overflowed.
    void Merge(const TValueTally& tally);

    // The values kept, most rows first, equal counts in the order of their bytes.
    std::vector<TValue> Values() const;
    // The rows whose value was not kept.
    std::uint64_t Others() const { return OtherRows; }

private:
    void Count(std::string_view value, std::uint64_t rows);

    std::string Pattern;
    TTextSearch Search;
    TValueCounts Counts;
    std::uint64_t OtherRows = 0;
    std::string Folded; // the value being counted, its room kept
};

// The values one part of a pass over the rows counts while others count the parts before it:
// each value with its rows, in the order first met. Merged part after part, the tallies give
// what one count over all the rows gives, as long as none met more than MaxDistinct values: one
// that did has overflowed, and its part must be counted again once the parts before it are in
// (which of its later values are kept depends on the values met before the part).
class TValueTally {
public:
    explicit TValueTally(const TTextSearch& search) : Search(&search) {}
    const TTextSearch& Matcher() const { return *Search; }
    void Add(std::string_view message);
    bool Overflowed() const { return Over; }

private:
    friend class TCapturedValues;
    const TTextSearch* Search;
    TValueCounts Counts;
    std::vector<const TValueCounts::value_type*> Order; // as first met
    bool Over = false;
    std::string Folded;
};

// What the group of `pattern` captured in `message`, folded to lower case, into `folded`; false
// when the pattern does not match there or its group takes no part.
bool FoldedCapture(const TPatternSearch& pattern, std::string_view message, std::string& folded);

// The pattern whose values the summary lists: the text filter's when it is a pattern with a
// group, else find's when it is; none otherwise.
std::optional<std::string> ValuesPattern(const TFilter& filter, const std::string& findText,
                                         bool findRegex);
