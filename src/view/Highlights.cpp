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
            out.push_back({match->Start, std::min(end, visible) - match->Start, found});
            if (firstOnly)
                return;
        }
        from = std::max(end, match->Start + 1);
    }
}
