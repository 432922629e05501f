/*
 * Walks a cell's text from match to match and appends what to mark to a list that the caller owns
 * and that may already hold parts, which count towards MaxHighlights too.
 */
#include "Highlights.h"

#include <algorithm>

void AppendHighlights(const TTextSearch& search, std::string_view text, bool cut,
                      std::size_t visible, bool found, bool firstOnly,
                      std::vector<THighlight>& out) {
    if (search.Empty())
        return;
    std::size_t from = 0;
    while (from < std::min(text.size(), visible)) {
        const auto match = search.Match(text, from, cut);
        if (!match || match->Start >= visible)
            return;
        const std::size_t end = match->Start + match->Length;
        if (match->Length > 0) {
            // With `visible` 10, a match at 8 of length 5 is marked with length 2.
            const std::size_t length = std::min(end, visible) - match->Start;
            // Matches that touch are one part: a pattern of single characters marks a run of
            // them as one.
            if (!out.empty() && out.back().Found == found &&
                out.back().Start + out.back().Length == match->Start)
                out.back().Length += length;
            else if (out.size() < MaxHighlights)
                out.push_back({match->Start, length, found});
            else
                return;
            if (firstOnly)
                return;
        }
        // An empty match ends where it starts: without the step of one byte the loop would search
        // from there for ever.
        from = std::max(end, match->Start + 1);
    }
}
