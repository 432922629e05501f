#pragma once
// Windows-1251 is the one code page of every text inside the program: log lines, filter values,
// the settings file and the clipboard. These helpers convert at the edges and fold case the same
// way whatever the user's locale.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Cp1251 {

// Unicode code point of one Windows-1251 byte. Byte 0x98 has no character in the code page; it
// decodes to U+0098 so that every byte survives a round trip.
char16_t ToUnicode(std::uint8_t byte);

std::u16string Decode(std::string_view text);
// Decodes into `out`, which has room for text.size() characters.
void DecodeTo(std::string_view text, char16_t* out);

// Characters the code page lacks (and UTF-16 surrogates) become "?".
std::string Encode(std::u16string_view text);

namespace Detail {
constexpr std::array<std::uint8_t, 256> MakeLowerTable() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint8_t>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<std::uint8_t>(c + 32);
    for (int c = 0xC0; c <= 0xDF; ++c) // А..Я
        t[c] = static_cast<std::uint8_t>(c + 32);
    constexpr std::pair<std::uint8_t, std::uint8_t> kOthers[] = {
        {0x80, 0x90}, // Ђ ђ
        {0x81, 0x83}, // Ѓ ѓ
        {0x8A, 0x9A}, // Љ љ
        {0x8C, 0x9C}, // Њ њ
        {0x8D, 0x9D}, // Ќ ќ
        {0x8E, 0x9E}, // Ћ ћ
        {0x8F, 0x9F}, // Џ џ
        {0xA1, 0xA2}, // Ў ў
        {0xA3, 0xBC}, // Ј ј
        {0xA5, 0xB4}, // Ґ ґ
        {0xA8, 0xB8}, // Ё ё
        {0xAA, 0xBA}, // Є є
        {0xAF, 0xBF}, // Ї ї
        {0xB2, 0xB3}, // І і
        {0xBD, 0xBE}, // Ѕ ѕ
    };
    for (auto [upper, lower] : kOthers)
        t[upper] = lower;
    return t;
}

} // namespace Detail

// Lower-case table over all 256 bytes: A-Z and every Cyrillic capital of the code page, Ё included.
inline constexpr std::array<std::uint8_t, 256> LowerTable = Detail::MakeLowerTable();

inline char Lower(char c) {
    return static_cast<char>(LowerTable[static_cast<std::uint8_t>(c)]);
}

std::string LowerCase(std::string_view text);

// Windows-1251 bytes of UTF-8 text: lets the source spell the program's Russian texts readably.
std::string FromUtf8(std::string_view utf8);

// UTF-8 of Windows-1251 text; every byte has a character, so it converts back exactly.
std::string ToUtf8(std::string_view text);

} // namespace Cp1251
