#pragma once
// The parts of a grid cell's text drawn on a highlight background: where the text filter
// matches in a message, and the part of a cell that find found. A plain function over the text
// a cell shows, so that what is marked is tested without painting.

#include "RowColours.h"
#include "TextSearch.h"

#include <cstddef>
#include <string_view>
#include <vector>

struct THighlight {
    std::size_t Start = 0;
    std::size_t Length = 0;
    bool Found = false; // the part find found, else a match of the filter
    friend bool operator==(const THighlight&, const THighlight&) = default;
};

namespace Colours {
inline constexpr TColour MatchBackground = TColour::Rgb(255, 255, 0);
inline constexpr TColour FoundBackground = TColour::Rgb(255, 160, 0);
inline constexpr TColour HighlightedText = Black;
} // namespace Colours

// A cell marks at most this many parts: drawing each costs a piece of text drawn on its own.
constexpr std::size_t MaxHighlights = 256;

// Appends the matches of `search` that begin in the first `visible` bytes of `text`, left to
// right and apart (matches that touch as one part), each cut at `visible`; with `firstOnly`,
// only the first. `cut` says `text` is only the start of what the search decides on. Empty
// matches mark nothing.
void AppendHighlights(const TTextSearch& search, std::string_view text, bool cut,
                      std::size_t visible, bool found, bool firstOnly,
                      std::vector<THighlight>& out);
