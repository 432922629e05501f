/*
 * Checks the conversion between file system names, normally UTF-8, and the Windows-1251 text shown
 * for them. Showing a name may lose something; the exact form is given just when the text leads
 * back to the same bytes, and that way back is tested too.
 */
#include "FileNames.h"
#include "Cp1251.h"

#include <gtest/gtest.h>

TEST(FileNames, ConvertBetweenTheFileSystemAndWindows1251) {
    const std::string journal = Cp1251::FromUtf8("Журнал.log");
    // Journal bytes already in Windows-1251 show correctly but are not exact: TextToFileName turns
    // that text into the UTF-8 name, which is a different file.
    const struct {
        const char* what;
        std::string name; // file system bytes
        std::string text; // as shown
        bool exact;       // the text names the same file again
    } cases[] = {
        {"ASCII", "/var/log/Friday.log", "/var/log/Friday.log", true},
        {"Cyrillic in UTF-8", "/logs/\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log",
         "/logs/" + journal, true},
        {"Windows-1251 bytes from a share", "\xC6\xF3\xF0\xED\xE0\xEB.log", journal, false},
        {"a character the code page lacks", "\xE2\x82\xAC\xE2\x98\x83.log", "\x88?.log",
         false}, // the euro sign has a byte, the snowman none
        {"outside the BMP", "\xF0\x9F\x93\x9C.log", "?.log", false},
        {"an overlong form is no sequence", "\xC0\xAF", "\xC0\xAF", false},
        {"a cut sequence", "a\xD0", "a\xD0", false},
        {"a surrogate is no sequence", "\xED\xA0\x80", "\xED\xA0\x80", false},
        {"empty", "", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameToText(c.name), c.text) << c.what;
        const auto exact = FileNameToExactText(c.name);
        EXPECT_EQ(exact.has_value(), c.exact) << c.what;
        if (c.exact) {
            EXPECT_EQ(*exact, c.text) << c.what;
            EXPECT_EQ(TextToFileName(*exact), c.name) << c.what;
        }
    }
}

TEST(FileNames, EveryWindows1251TextBecomesAFileNameAndBack) {
    std::string all;
    // Zero is left out because a file name cannot hold it. 0x98 stays in, so even the byte without
    // a defined character must survive both conversions.
    for (int byte = 1; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::string name = TextToFileName(all);
    EXPECT_EQ(FileNameToExactText(name), all);
}
