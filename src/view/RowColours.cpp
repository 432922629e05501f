/*
 * Settles a cell's text and background by rules applied in turn, each overwriting what the earlier
 * ones set, so the order of the tests is their precedence.
 */
#include "RowColours.h"

namespace {

TColour KindColour(std::string_view kind) {
    // front() of an empty view is undefined, so an empty kind stands as '\0' and comes out Black.
    switch (kind.empty() ? '\0' : kind.front()) {
    case '!':
    case '*':
        return Colours::Red;
    case '+':
        return Colours::Purple;
    case '-':
        return Colours::Maroon;
    case '<':
        return Colours::Teal;
    case '>':
        return Colours::Green;
    case '@':
        return Colours::Blue;
    case '~':
        return Colours::Grey;
    default:
        return Colours::Black;
    }
}

} // namespace

TCellColours CellColours(std::string_view kind, std::string_view date, std::string_view message,
                         bool highlightFont, TCellState state) {
    // "iolation" catches both Violation and violation.
    return RecordCellColours(kind, date, message.find("iolation") != std::string_view::npos,
                             highlightFont, state);
}

TCellColours RecordCellColours(std::string_view kind, std::string_view date, bool namesViolation,
                               bool highlightFont, TCellState state) {
    TCellColours colours{Colours::Black, Colours::White};
    if (highlightFont)
        colours.Text = KindColour(kind);
    // Holds with highlightFont off too, and needs the whole kind to be "!", where KindColour looks
    // at its first byte alone.
    if (kind == "!" && namesViolation)
        colours = {Colours::White, Colours::Red};
    // Text in the background's own grey cannot be seen until selection replaces both colours.
    if (!date.empty() && date.front() == '-')
        colours = {Colours::Grey, Colours::Grey};
    if (state.Selected)
        colours = {Colours::HighlightText, Colours::Highlight};
    // Leaves the text colour alone: a cell both selected and fixed ends as HighlightText on
    // ButtonFace.
    if (state.Fixed)
        colours.Background = Colours::ButtonFace;
    return colours;
}
