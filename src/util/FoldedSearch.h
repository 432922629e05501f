#pragma once
// Case-insensitive substring search over Windows-1251 text: Latin and Cyrillic letters fold
// alike. The needle is folded once; the haystack is scanned sixteen bytes at a time for the
// needle's first and last bytes in either case, and only candidates are compared in full. The
// text filter's and find's plain search, and the pattern engine's search for the literals every
// match holds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where a search matched in a text: its first byte and its length.
struct TTextMatch {
    std::size_t Start = 0;
    std::size_t Length = 0;
    friend bool operator==(const TTextMatch&, const TTextMatch&) = default;
};

class TFoldedSearch {
public:
    TFoldedSearch() = default;
    explicit TFoldedSearch(std::string_view needle);

    // True when the needle occurs in `text`; an empty needle occurs everywhere.
    bool FoundIn(std::string_view text) const { return Position(text) != std::string_view::npos; }
    // The first match that starts at or after `from`.
    std::optional<TTextMatch> Match(std::string_view text, std::size_t from = 0) const;
    // Where the needle first occurs in `text`, or npos.
    std::size_t Position(std::string_view text) const;
    bool Empty() const { return Needle.empty(); }
    std::size_t Size() const { return Needle.size(); }

private:
    std::string Needle; // folded to lower case
    char First[2] = {}; // the needle's first byte, lower and upper
    char Last[2] = {};  // and its last byte
};
