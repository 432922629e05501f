/*
 * Keeps the filter's values in step with what the tests run on: the kind characters with their bit
 * set, and the two texts with their searches. Each setter rebuilds the derived form, so a text or
 * mode changed without its setter would leave the old search in use.
 */
#include "Filter.h"

#include "Cp1251.h"

void TFilter::SetFilterChars(std::string_view chars) {
    Chars = chars;
    KindSet.reset();
    // The cast keeps bytes above 127 from becoming negative where char is signed, which would
    // index outside the set.
    for (char c : Chars)
        KindSet.set(static_cast<unsigned char>(c));
}

void TFilter::SetFilterText(std::string_view text) {
    Text = text;
    TextSearch = TTextSearch(text, TextRegex);
}

void TFilter::SetFilterTextRegex(bool regex) {
    // Setting the present mode again keeps the search, with its id and its count of undecided
    // lines.
    if (regex == TextRegex)
        return;
    TextRegex = regex;
    // The setter assigns to Text, so it is given a copy rather than a view into the string being
    // overwritten.
    SetFilterText(std::string(Text));
}

void TFilter::SetFilterTextOut(std::string_view text) {
    TextOut = text;
    TextOutSearch = TTextSearch(text, TextOutRegex);
}

void TFilter::SetFilterTextOutRegex(bool regex) {
    if (regex == TextOutRegex)
        return;
    TextOutRegex = regex;
    SetFilterTextOut(std::string(TextOut));
}

void TFilter::Clear() {
    // The modes are reset directly and first: the text setters below read them, and the mode
    // setters would build searches for texts about to be emptied.
    TextRegex = false;
    TextOutRegex = false;
    SetFilterTextOut("");
    Capture.Clear();
    SetFilterChars("");
    SetFilterLC("");
    SetFilterDate("");
    SetFilterThread("");
    SetFilterText("");
    Time.Clear();
    Marked.Set(nullptr);
}

std::string TFilter::FilterDescription() const {
    std::string description = Chars;
    // Each part brings its own leading space, even when nothing stands before it.
    for (std::string_view part : {Date.View(), LC.View(), Thread.View()})
        if (!part.empty())
            description.append(" ").append(part);
    const char* quote = TextRegex ? "/" : "\"";
    if (!Text.empty())
        description.append(" ").append(quote).append(Text).append(quote);
    if (!TextOut.empty()) {
        static const std::string except = Cp1251::FromUtf8(" кроме ");
        const char* outQuote = TextOutRegex ? "/" : "\"";
        description.append(except).append(outQuote).append(TextOut).append(outQuote);
    }
    description += Time.Description();
    Marked.AppendDescription(description);
    Capture.AppendDescription(description);
    static const std::string off = Cp1251::FromUtf8("выкл.");
    return description.empty() ? off : description;
}
