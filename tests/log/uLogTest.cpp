#include "uLog.h"
#include "LogGenerator.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

struct TFields {
    char kind;
    std::string date, time, thread, text, lc;
};

TFields FieldsOf(const TLogItem& item) {
    return {item.Kind(),
            std::string(item.Date()),
            std::string(item.Time()),
            std::string(item.Thread()),
            std::string(item.Text()),
            std::string(item.LC())};
}

bool operator==(const TFields& a, const TFields& b) {
    return a.kind == b.kind && a.date == b.date && a.time == b.time && a.thread == b.thread &&
           a.text == b.text && a.lc == b.lc;
}

std::ostream& operator<<(std::ostream& out, const TFields& f) {
    return out << "{'" << f.kind << "' '" << f.date << "' '" << f.time << "' '" << f.thread << "' '"
               << f.text << "' '" << f.lc << "'}";
}

} // namespace

TEST(Log, ParseLine_TakesFieldsByColumnAsFarAsTheLineReaches) {
    const struct {
        std::string line;
        TFields fields;
        std::string lineText;
    } cases[] = {
        {"", {' ', "", "", "    ", "", ""}, "        "},
        {"+AAAAAAAAAA BBBBBBBB CCCC DDDDDD",
         {'+', "AAAAAAAAAA", "BBBBBBBB", "CCCC", "DDDDDD", "???"},
         "+AAAAAAAAAA BBBBBBBB CCCC DDDDDD"},
        {"!abcde", {'!', "abcde", "", "", "", "???"}, "!abcde   "},
        {"x", {'x', "", "", "", "", "???"}, "x   "},
        {"-27.03.2004|12:00:01|0A1F|msg", // separators are not read, only replaced
         {'-', "27.03.2004", "12:00:01", "0A1F", "msg", "???"},
         "-27.03.2004 12:00:01 0A1F msg"},
        {"~27.03.2004 12:00:01 0A",
         {'~', "27.03.2004", "12:00:01", "0A", "", "???"},
         "~27.03.2004 12:00:01 0A "},
        {std::string("!27.03.2004 12:00:01 0A1F a\0b", 29),
         {'!', "27.03.2004", "12:00:01", "0A1F", std::string("a\0b", 3), "???"},
         std::string("!27.03.2004 12:00:01 0A1F a\0b", 29)},
    };
    for (const auto& c : cases) {
        TLog log("");
        log.ParseLine(c.line);
        ASSERT_EQ(log.Count(), 1u);
        const TFields expected = c.line.empty() ? TFields{' ', "", "", "    ", "", ""} : c.fields;
        EXPECT_EQ(FieldsOf(log.Item(0)), expected) << c.line;
        EXPECT_EQ(log.LineText(0), c.lineText) << c.line;
    }
}

TEST(Log, LaunchLine_SetsTagForItselfAndLaterLines) {
    TLog log("");
    log.ParseLine("+27.03.2004 10:00:00 0001 before any launch");
    log.ParseLine(".AAAAAAAAAA BBBBBBBB CCCC 123ABCmore text");
    log.ParseLine("+27.03.2004 10:00:01 0001 after");
    log.ParseLine("");
    log.ParseLine(".27.03.2004 10:00:02 0001 123X"); // 30 characters: one-letter tag
    log.ParseLine(">27.03.2004 10:00:03 0001 x");
    log.ParseLine(".27.03.2004 10:00:04 0001 123"); // 29 characters: empty tag
    log.ParseLine("<27.03.2004 10:00:05 0001 y");
    const char* expected[] = {"???", "ABC", "ABC", "", "X", "X", "", ""};
    ASSERT_EQ(log.Count(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(log.Item(i).LC(), expected[i]) << i;
}

TEST(Log, LoadFromFile_CarriesLastTagIntoTheNextLoad) {
    TTempDir dir;
    const std::string path = dir.Write("a.log", "+27.03.2004 10:00:00 0001 first\r\n"
                                                ".27.03.2004 10:00:01 0001 001QRS start\r\n");
    TLog log(path);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Item(0).LC(), "???");
    log.LoadFromFile(path);
    EXPECT_EQ(log.Item(0).LC(), "QRS") << "the tag of the previous load, not ???";
}

TEST(Log, LoadFromFile_OfWhatCannotBeReadGivesEmptyLogWithItsName) {
    TTempDir dir;
    TLog log(dir.Write("a.log", "one\r\ntwo\r\n"));
    EXPECT_EQ(log.Count(), 2u);
    for (const std::string& path : {dir.File("missing.log"), dir.Dir(), dir.Write("e.log", "")}) {
        log.LoadFromFile(path);
        EXPECT_EQ(log.Count(), 0u) << path;
        EXPECT_EQ(log.FileName, path);
    }
}

TEST(Log, LoadFromFile_LastLineWithoutLineEndIsNotLoaded) {
    TTempDir dir;
    TLog log(dir.Write("a.log", "\r\n!27.03.2004 10:00:00 0001 x\r\npartial"));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.LineText(0), "        ");
    EXPECT_EQ(log.Item(1).Kind(), '!');
}

TEST(Log, LoadFromFile_EveryGeneratedLineRebuildsAsItself) {
    TTempDir dir;
    std::string bytes;
    std::vector<std::string> lines;
    TLogGenerator generator(3);
    while (bytes.size() < 2'000'000) {
        const std::string line = generator.NextLine();
        bytes += line;
        lines.push_back(line.substr(0, line.size() - 2));
    }
    TLog log(dir.Write("g.log", bytes));
    ASSERT_EQ(log.Count(), lines.size());
    std::string currentTag = "???";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string expected = lines[i];
        if (expected.size() >= 27) {
            expected[11] = expected[20] = expected[25] = ' ';
            ASSERT_EQ(log.LineText(i), expected) << i;
        }
        ASSERT_EQ(log.Item(i).Source(), lines[i]);
        if (!lines[i].empty() && lines[i][0] == '.')
            currentTag = lines[i].size() > 29 ? lines[i].substr(29, 3) : "";
        ASSERT_EQ(log.Item(i).LC(), lines[i].empty() ? "" : currentTag) << i;
    }
}

TEST(Log, DayNames_AreEnglishMondayFirst) {
    const char* expected[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                              "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(DayNames[i], expected[i]);
}
