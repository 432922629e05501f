/*
 * Compares the Windows-1251 tables with two outside references: iconv for decoding, and the C
 * library's towlower for case folding. Encoding is then checked as the inverse of the decoding
 * already compared, with "?" for characters that the code page lacks.
 */
#include "Cp1251.h"

#include <clocale>
#include <cwctype>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// glibc's own converter, an independent reference for the code page.
bool DecodeWithIconv(unsigned char byte, char16_t& out) {
    // Naming the byte order keeps iconv from writing a byte order mark, which would otherwise take
    // the first two bytes of the result.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char in[1] = {static_cast<char>(byte)};
    unsigned char result[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(result);
    size_t inLeft = 1, outLeft = sizeof result;
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // Low byte first: 0xC0 decodes to the bytes 10 04, giving 0x0410.
    out = static_cast<char16_t>(result[0] | (result[1] << 8));
    return ok;
}

std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    return all;
}

} // namespace

TEST(Cp1251, Decode_AgreesWithIconvForEveryDefinedByte) {
    for (int b = 0; b < 256; ++b) {
        char16_t expected = 0;
        if (!DecodeWithIconv(static_cast<unsigned char>(b), expected)) {
            EXPECT_EQ(b, 0x98) << "only 0x98 is undefined in the code page";
            // The undefined byte still needs a character of its own, or the round trip of all 256
            // bytes below would lose it.
            EXPECT_EQ(Cp1251::ToUnicode(0x98), u'\u0098');
            continue;
        }
        EXPECT_EQ(Cp1251::ToUnicode(static_cast<std::uint8_t>(b)), expected) << std::hex << b;
    }
}

TEST(Cp1251, Encode_RoundTripsEveryByteAndMarksMissingCharacters) {
    const std::string all = AllBytes();
    EXPECT_EQ(Cp1251::Encode(Cp1251::Decode(all)), all);
    const char16_t missing[] = {0x4E2D, 0x00E9, 0xD83D, 0xDE00, u'x'}; // CJK, é, an emoji's halves
    EXPECT_EQ(Cp1251::Encode(std::u16string_view(missing, 5)), "????x");
    EXPECT_EQ(Cp1251::Encode(u"\u0401\u0451\u2116"), "\xA8\xB8\xB9");
}

TEST(Cp1251, LowerTable_FoldsAsUnicodeDoesForEveryByte) {
    // In the default "C" locale towlower leaves Cyrillic letters alone. The setting is
    // process-wide and is not restored here.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int b = 0; b < 256; ++b) {
        const wchar_t decoded = Cp1251::ToUnicode(static_cast<std::uint8_t>(b));
        const wchar_t lowered = Cp1251::ToUnicode(Cp1251::LowerTable[b]);
        EXPECT_EQ(static_cast<wint_t>(lowered), std::towlower(decoded)) << std::hex << b;
    }
    EXPECT_EQ(Cp1251::LowerCase("\xA8\xCB\xCA\xC0 Error"), "\xB8\xEB\xEA\xE0 error");
}
