#pragma once
// The layout of PCRE2's character tables: lower case, flipped case, the class bitmaps, the
// character types. PCRE2 builds them only from the C library's locale (pcre2_maketables), which
// may lack Windows-1251 or be another one; the program makes them from its own tables, and the
// scan for patterns reads its letter cases and classes from the same tables.

#include <cstddef>
#include <cstdint>

namespace PatternTables {

constexpr std::size_t LowerOffset = 0, FlipOffset = 256, BitsOffset = 512, TypesOffset = 832,
                      TablesLength = 1088;
enum : std::size_t {
    BitSpace = 0,
    BitXdigit = 32,
    BitDigit = 64,
    BitUpper = 96,
    BitLower = 128,
    BitWord = 160,
    BitGraph = 192,
    BitPrint = 224,
    BitPunct = 256,
    BitCntrl = 288,
};
enum : std::uint8_t {
    TypeSpace = 1,
    TypeLetter = 2,
    TypeLowerLetter = 4,
    TypeDigit = 8,
    TypeWord = 16
};

} // namespace PatternTables
