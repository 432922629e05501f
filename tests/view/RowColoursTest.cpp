/*
 * Pins the text and background colours of a log cell in one table. Each case passes a kind, a
 * date, a message, the highlight switch and the cell's state to CellColours. The overlapping cases
 * fix which rule wins: selection over a dash date, a dash date over a violation, a violation over
 * the colour of the kind.
 */
#include "RowColours.h"

#include <gtest/gtest.h>

// Highlight off takes away the colours of the kinds, so "+" falls from Purple to Black, while
// "Violation of policy" stays White on Red.
TEST(RowColours, CellColours_FollowTheRulesInOrder) {
    using namespace Colours;
    // Set by member order, the selected flag first and the fixed flag second; swapping the members
    // would swap the two constants without a compile error.
    const TCellState plain{}, selected{true, false}, fixed{false, true};
    const struct {
        const char* name;
        const char* kind;
        const char* date;
        const char* message;
        bool highlight;
        TCellState state;
        TCellColours expected;
    } cases[] = {
        {"header", " ", "\xC4\xE0\xF2\xE0", "", true, fixed, {Black, ButtonFace}},
        {"error", "!", "27.03.2004", "failed", true, plain, {Red, White}},
        {"star like error", "*", "27.03.2004", "x", true, plain, {Red, White}},
        {"connect", "+", "27.03.2004", "x", true, plain, {Purple, White}},
        {"disconnect", "-", "27.03.2004", "x", true, plain, {Maroon, White}},
        {"send", "<", "27.03.2004", "x", true, plain, {Teal, White}},
        {"receive", ">", "27.03.2004", "x", true, plain, {Green, White}},
        {"letter", "@", "27.03.2004", "x", true, plain, {Blue, White}},
        {"debug", "~", "27.03.2004", "x", true, plain, {Grey, White}},
        {"launch", ".", "27.03.2004", "x", true, plain, {Black, White}},
        {"information", " ", "27.03.2004", "x", true, plain, {Black, White}},
        {"empty kind cell", "", "27.03.2004", "x", true, plain, {Black, White}},
        {"highlight off", "+", "27.03.2004", "x", false, plain, {Black, White}},
        {"violation", "!", "27.03.2004", "access violation", true, plain, {White, Red}},
        {"Violation", "!", "27.03.2004", "Violation of policy", false, plain, {White, Red}},
        {"VIOLATION does not match", "!", "27.03.2004", "VIOLATION", true, plain, {Red, White}},
        {"star violation stays red text",
         "*",
         "27.03.2004",
         "violation",
         true,
         plain,
         {Red, White}},
        {"dash date", "+", "----------", "x", true, plain, {Grey, Grey}},
        {"dash date beats violation", "!", "-", "violation", true, plain, {Grey, Grey}},
        {"selected violation",
         "!",
         "27.03.2004",
         "violation",
         true,
         selected,
         {HighlightText, Highlight}},
        {"selected dash date", "+", "--", "x", false, selected, {HighlightText, Highlight}},
        {"placeholder selected", " ", "", "", true, selected, {HighlightText, Highlight}},
    };
    // Every case fails at the same source line, so its name goes into the message.
    for (const auto& c : cases)
        EXPECT_EQ(CellColours(c.kind, c.date, c.message, c.highlight, c.state), c.expected)
            << c.name;
}
