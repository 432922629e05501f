/*
 * Sends every search call to the compiled pattern when there is one and to the plain folded search
 * otherwise. The choice is made once, at construction, and rests on whether PatternMode is set.
 */
#include "TextSearch.h"

#include "PatternSearch.h"

#include <atomic>

namespace {

std::uint64_t NewSearchId() {
    static std::atomic<std::uint64_t> searches{0};
    return ++searches;
}

} // namespace

TTextSearch::TTextSearch(std::string_view needle) : Plain(needle), SearchId(NewSearchId()) {}

TTextSearch::TTextSearch(std::string_view text, bool pattern) {
    if (!pattern) {
        *this = TTextSearch(text);
        return;
    }
    SearchId = NewSearchId();
    PatternLength = text.size();
    // An empty pattern compiles nothing and leaves PatternMode null, so the object then answers as
    // an empty plain search does.
    if (!text.empty())
        PatternMode = std::make_shared<const TPatternSearch>(text);
}

std::uint64_t TTextSearch::Undecided() const {
    return PatternMode ? PatternMode->Undecided() : 0;
}

std::optional<TTextMatch> TTextSearch::Match(std::string_view text, std::size_t from,
                                             bool cut) const {
    if (PatternMode)
        return PatternMode->Match(text, from, cut);
    return Plain.Match(text, from);
}

bool TTextSearch::FoundIn(std::string_view text) const {
    if (PatternMode)
        return PatternMode->FoundIn(text);
    return Plain.FoundIn(text);
}
