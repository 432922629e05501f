/*
 * Converts text between Windows-1251, UTF-16 and UTF-8. Decoding looks high bytes up in one table,
 * and encoding searches a sorted reverse built from that same table, so the two directions agree.
 * UTF-8 input becomes UTF-16 first and then passes through Encode, which puts "?" for what the
 * code page lacks.
 */
#include "Cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Cp1251 {
namespace {

// Indexed by the byte minus 0x80. Entries must stay distinct and not below 0x80, or a byte would
// not survive a round trip.
constexpr char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// Reverse of the high half, sorted by code point, for encoding.
using TReverseTable = std::array<std::pair<char16_t, std::uint8_t>, 128>;

// Built on the first call; initialization of a local static is thread-safe.
const TReverseTable& ReverseTable() {
    static const TReverseTable table = [] {
        TReverseTable t{};
        for (int i = 0; i < 128; ++i)
            t[i] = {kHighHalf[i], static_cast<std::uint8_t>(0x80 + i)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

} // namespace

char16_t ToUnicode(std::uint8_t byte) {
    return byte < 0x80 ? char16_t(byte) : kHighHalf[byte - 0x80];
}

void DecodeTo(std::string_view text, char16_t* out) {
    // The cast matters where char is signed: a high byte would otherwise be negative.
    for (const char c : text)
        *out++ = ToUnicode(static_cast<std::uint8_t>(c));
}

std::u16string Decode(std::string_view text) {
    // One byte gives exactly one UTF-16 unit, so the size is known beforehand.
    std::u16string out(text.size(), u'\0');
    DecodeTo(text, out.data());
    return out;
}

std::string Encode(std::u16string_view text) {
    const TReverseTable& table = ReverseTable();
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Pairs compare by code point, then byte, so a zero byte finds the first entry not below
        // c. That may be the next larger character, hence the equality test.
        auto it = std::lower_bound(table.begin(), table.end(), std::pair{c, std::uint8_t{0}});
        out.push_back(it != table.end() && it->first == c ? static_cast<char>(it->second) : '?');
    }
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

std::string ToUtf8(std::string_view text) {
    std::string utf8;
    // Only a first estimate: some characters take three bytes, and the string then grows.
    utf8.reserve(text.size() * 2);
    for (const char c : text) {
        const char16_t code = ToUnicode(static_cast<std::uint8_t>(c));
        if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            // U+0410 becomes D0 90.
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // U+2116 becomes E2 84 96.
            utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

std::string FromUtf8(std::string_view utf8) {
    std::u16string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte decides the length. A continuation byte in its place counts as one
        // character, so the loop still advances.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 1;
        // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound keeps reads inside the text when its last sequence is cut short.
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // A plain cast would cut a larger code down to some other character. One "?" stands for
        // the whole sequence, while Encode gives two for a surrogate pair.
        wide.push_back(code > 0xFFFF ? u'?' : static_cast<char16_t>(code));
        i += static_cast<std::size_t>(length);
    }
    return Encode(wide);
}

} // namespace Cp1251
