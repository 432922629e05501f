#pragma once
// Case-insensitive substring search over Windows-1251 text: Latin and Cyrillic letters fold
// alike. The needle is folded once; the haystack is scanned sixteen bytes at a time for the
// needle's first and last bytes in either case, and only candidates are compared in full.

#include <cstdint>
#include <string>
#include <string_view>

class TTextSearch {
public:
    TTextSearch() = default;
    explicit TTextSearch(std::string_view needle);

    // True when the needle occurs in `text`, letter case ignored. An empty needle occurs
    // everywhere; callers that want otherwise check Empty() first.
    bool FoundIn(std::string_view text) const;
    bool Empty() const { return Needle.empty(); }
    std::size_t Size() const { return Needle.size(); }
    // Tells searches apart: every search made from a needle gets its own, and copies share it.
    std::uint64_t Id() const { return SearchId; }

private:
    std::string Needle; // folded to lower case
    char First[2] = {}; // the needle's first byte, lower and upper
    char Last[2] = {};  // and its last byte
    std::uint64_t SearchId = 0;
};
