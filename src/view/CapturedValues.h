#pragma once
// The values a pattern's group captures over the shown rows, counted: the distinct values of
// the group named v (else the first) in the first match of each message, folded to lower case as
// the filter folds, most frequent first. At most MaxDistinct values are kept; the rows of any
// value met after that are counted together as the others.

#include "Filter.h"
#include "TextSearch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    // The values kept, most rows first, equal counts in the order of their bytes.
    std::vector<TValue> Values() const;
    // The rows whose value was not kept.
    std::uint64_t Others() const { return OtherRows; }

private:
    std::string Pattern;
    TTextSearch Search;
    std::unordered_map<std::string, std::uint64_t> Counts;
    std::uint64_t OtherRows = 0;
};

// The pattern whose values the summary lists: the text filter's when it is a pattern with a
// group, else find's when it is; none otherwise.
std::optional<std::string> ValuesPattern(const TFilter& filter, const std::string& findText,
                                         bool findRegex);
