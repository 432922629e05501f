/*
 * Checks TTextSearch against fixed cases and against a plain reference search that lower-cases
 * both sides. Text and needles are CP1251 bytes, so literals with Cyrillic go through
 * Cp1251::FromUtf8 first.
 */
#include "TextSearch.h"
#include "Cp1251.h"

#include <gtest/gtest.h>

namespace {

// Reference: fold both sides and use the standard search.
bool NaiveFound(const std::string& needle, const std::string& text) {
    return Cp1251::LowerCase(text).find(Cp1251::LowerCase(needle)) != std::string::npos;
}

} // namespace

TEST(TextSearch, FoundIn_IgnoresCaseOfLatinAndCyrillic) {
    // In CP1251 Ё and Ђ lie outside the unbroken run of А to я, so a fold that only shifts that
    // run would miss them.
    const std::string text = Cp1251::FromUtf8("Ошибка: ЁЛКА violation at 0x1F, Ђ");
    const struct {
        const char* needle;
        bool found;
    } cases[] = {
        {"ошибка", true}, {"ОШИБКА", true}, {"ёлка", true}, {"VIOLATION", true},
        {"ђ", true},      {"ЁЛКИ", false},  {"0X1f", true}, {"ошибкаа", false},
        {"а", true},      {"", true},       {"q", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTextSearch(Cp1251::FromUtf8(c.needle)).FoundIn(text), c.found) << c.needle;
}

TEST(TextSearch, FoundIn_AgreesWithNaiveSearchAtEveryOffsetAndLength) {
    // Matches placed at every position around the sixteen-byte steps, in the other letter case,
    // and near misses whose last byte differs.
    const std::pair<std::string, std::string> needles[] = {
        {"a", "A"},
        {"Ab", "aB"},
        {"abc", "ABC"},
        {Cp1251::FromUtf8("пРиВеТ"), Cp1251::FromUtf8("ПрИвЕт")},
        {"xxxxxxxxxxxxxxxxxy", "XXXXXXXXXXXXXXXXXY"},
    };
    for (const auto& [needle, inserted] : needles) {
        const TTextSearch search(needle);
        for (std::size_t length = 0; length < 70; ++length) {
            // Adding on the left avoids unsigned wrap when the needle is longer than the text:
            // "abc" in 5 bytes gives offsets 0 to 2, in 2 bytes none.
            for (std::size_t at = 0; at + needle.size() <= length; ++at) {
                // The filler is also the repeated letter of the last needle, so there many offsets
                // match until the final byte.
                std::string text(length, 'x');
                text.replace(at, inserted.size(), inserted);
                ASSERT_TRUE(search.FoundIn(text)) << needle << " " << length << " " << at;
                text[at + needle.size() - 1] = '#';
                ASSERT_EQ(search.FoundIn(text), NaiveFound(needle, text))
                    << needle << " " << length << " " << at;
            }
            // Lengths shorter than the needle, the empty text included, are tested only here.
            const std::string plain(length, 'x');
            ASSERT_EQ(search.FoundIn(plain), NaiveFound(needle, plain));
        }
    }
}
