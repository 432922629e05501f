#pragma once
// The text filter's and find's search over Windows-1251 text: plain text with letter case
// ignored (TFoldedSearch), or, made as a pattern, a Perl-compatible pattern (TPatternSearch),
// behind the same calls.

#include "FoldedSearch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TPatternSearch;

class TTextSearch {
public:
    TTextSearch() = default;
    explicit TTextSearch(std::string_view needle);
    // With `pattern`, `text` is a pattern; one that does not compile matches nothing.
    TTextSearch(std::string_view text, bool pattern);

    // True when the needle occurs in `text`, letter case ignored. An empty needle occurs
    // everywhere; callers that want otherwise check Empty() first.
    bool FoundIn(std::string_view text) const;
    // The first match that starts at or after `from`. With `cut`, `text` is only the start of
    // what is searched (a pattern's match that may depend on what follows is not given).
    std::optional<TTextMatch> Match(std::string_view text, std::size_t from = 0,
                                    bool cut = false) const;
    bool Empty() const { return PatternMode ? PatternLength == 0 : Plain.Empty(); }
    std::size_t Size() const { return PatternMode ? PatternLength : Plain.Size(); }
    // Tells searches apart: every search made from a needle gets its own, and copies share it.
    std::uint64_t Id() const { return SearchId; }
    // The pattern the search runs, or none for plain text.
    const TPatternSearch* Pattern() const { return PatternMode.get(); }
    // Texts on which a pattern ran into the engine's limits, counted as not matching.
    std::uint64_t Undecided() const;

private:
    TFoldedSearch Plain;           // the plain text; empty for a pattern
    std::size_t PatternLength = 0; // the pattern's, as given
    std::uint64_t SearchId = 0;
    std::shared_ptr<const TPatternSearch> PatternMode; // copies share the compiled pattern
};
