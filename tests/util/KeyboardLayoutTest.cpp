// The Cyrillic letter on each key of the Latin layout: every letter of the Russian alphabet sits
// on exactly one key, either case of a Latin letter names the same key, and keys without a
// Cyrillic letter give none.

#include "KeyboardLayout.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(KeyboardLayout, EveryRussianLetterOnExactlyOneKey) {
    std::set<char16_t> letters;
    int keys = 0;
    for (int c = 0x20; c < 0x7F; ++c) {
        const char16_t letter = KeyboardLayout::RussianLetterOnKey(static_cast<char>(c));
        if (c >= 'A' && c <= 'Z') {
            EXPECT_EQ(letter, KeyboardLayout::RussianLetterOnKey(static_cast<char>(c + 32)));
            continue;
        }
        if (letter == u'\0')
            continue;
        ++keys;
        letters.insert(letter);
    }
    EXPECT_EQ(keys, 33);
    std::set<char16_t> alphabet = {u'Ё'};
    for (char16_t c = u'А'; c <= u'Я'; ++c)
        alphabet.insert(c);
    EXPECT_EQ(letters, alphabet);
    // The keys of the menus' accelerators: "&Файл", "&Правка", "Ф&ильтр", "&Справка".
    const std::pair<char, char16_t> menus[] = {{'a', u'Ф'}, {'g', u'П'}, {'b', u'И'}, {'c', u'С'}};
    for (const auto& [key, letter] : menus)
        EXPECT_EQ(KeyboardLayout::RussianLetterOnKey(key), letter) << key;
    for (char key : {'1', ' ', '/', '-', '\0'})
        EXPECT_EQ(KeyboardLayout::RussianLetterOnKey(key), u'\0') << int(key);
}
