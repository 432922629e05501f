/*
 * Converts names between file-system bytes and Windows-1251 text. Reading a name goes through
 * UTF-16, one UTF-8 sequence at a time, with an undecodable byte taken by itself. The exact
 * variant converts the resulting text back and compares it with the original bytes.
 */
#include "FileNames.h"

#include "Cp1251.h"

namespace {

// The code point of the valid UTF-8 sequence at `text[i]` and its length, or a length of 0 when
// the bytes there are no valid sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> DecodeAt(std::string_view text, std::size_t i) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                               : lead >= 0xE0                ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    if (length == 0 || i + length > text.size())
        return {0, 0};
    // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. D0 96 gives 0x10, then 0x10 << 6 | 0x16 = 0x416.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

} // namespace

std::string FileNameToText(std::string_view name) {
    std::u16string wide;
    wide.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto [code, length] = DecodeAt(name, i);
        if (length == 0) {
            wide.push_back(Cp1251::ToUnicode(static_cast<std::uint8_t>(name[i])));
            ++i;
            continue;
        }
        // One UTF-16 unit cannot hold a code above 0xFFFF, so a single "?" takes its place.
        wide.push_back(code > 0xFFFF ? u'?' : static_cast<char16_t>(code));
        i += length;
    }
    return Cp1251::Encode(wide);
}

std::optional<std::string> FileNameToExactText(std::string_view name) {
    std::string text = FileNameToText(name);
    // A lone byte C6 reads as "Ж" but goes back as D0 96, so the comparison fails.
    if (TextToFileName(text) != name)
        return std::nullopt;
    return text;
}

std::string TextToFileName(std::string_view text) {
    return Cp1251::ToUtf8(text);
}
