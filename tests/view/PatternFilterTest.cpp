// The text filter as a pattern: what it passes, decided through the cursor's windows as a
// rebuild decides it, and what it says of itself.

#include "Cp1251.h"
#include "CpText.h"
#include "Filter.h"
#include "LogGenerator.h"
#include "PatternCases.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

TFilter PatternFilter(const std::string& pattern) {
    TFilter filter;
    filter.SetFilterTextRegex(true);
    filter.SetFilterText(pattern);
    return filter;
}

} // namespace

TEST(PatternFilter, ReferenceTable_PassesAsPythonsReSaysThroughTheCursor) {
    // Every case's line in one log read back from the file, lines of more than a window among
    // them; each record decided with its own pattern by one cursor, as a rebuild decides it, and
    // by the predicate on the record alone.
    const auto cases = PatternCases();
    std::string bytes;
    for (const TPatternCase& c : cases)
        bytes += c.Line + "\r\n";
    TTempDir dir;
    TLog log(dir.Write("cases.log", bytes));
    ASSERT_EQ(log.Count(), cases.size());
    TLogCursor cursor(log);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TFilter filter = PatternFilter(cases[i].Pattern);
        EXPECT_EQ(filter.RecordMatches(log, i, cursor), cases[i].Expected)
            << "line " << cases[i].Number;
        EXPECT_EQ(filter.ItemMatchesFilter(log.Item(i)), cases[i].Expected)
            << "line " << cases[i].Number;
    }
}

TEST(PatternFilter, WindowSkipping_PassesWhatTheLinesOnTheirOwnPass) {
    // Several windows of generated log: a record passes through the cursor, which skips the
    // lines its search of the window rules out, exactly when its line on its own matches.
    TTempDir dir;
    const std::string path = dir.File("generated.log");
    ASSERT_GT(TLogGenerator(3).WriteFile(path, std::size_t{5} << 20), 0u);
    TLog log(path);
    const struct {
        const char* pattern;
        bool some; // whether some records pass
    } cases[] = {
        {"relay.*denied", true},             // texts every match holds
        {"qzqz.*denied", false},             // one of them nowhere
        {"smtp|pop3|dns", true},             // one of several texts
        {"\\d+\\.\\d+\\.\\d+\\.\\d+", true}, // no text: run over the window
        {"\\d+\\.\\d+\\.\\d+\\.\\d+\\.\\d+", false},
        {"^ошибка", true},     // anchored, with a text
        {"^\\w+\\s\\d", true}, // anchored, no text: every line is tried
        {"\\bviolation\\b", true},
        {"(?<=from )\\d+", true},
        {"\\]$", true},
        {"^$", true},
        {"[а-яё]{6}", true},
    };
    for (const auto& c : cases) {
        const TFilter filter = PatternFilter(Cp(c.pattern));
        TLogCursor cursor(log);
        std::size_t passed = 0;
        for (std::size_t i = 0; i < log.Count(); ++i) {
            const bool throughCursor = filter.RecordMatches(log, i, cursor);
            ASSERT_EQ(throughCursor, filter.ItemMatchesFilter(log.Item(i)))
                << c.pattern << " record " << i;
            passed += throughCursor;
        }
        EXPECT_EQ(passed > 0, c.some) << c.pattern;
        EXPECT_EQ(filter.TextMatcher().Undecided(), 0u) << c.pattern;
    }
}

TEST(PatternFilter, Mode_IsPartOfTheFilterAndOfItsDescription) {
    TFilter plain;
    plain.SetFilterChars("!");
    plain.SetFilterText("a.c");
    TFilter pattern = plain;
    pattern.SetFilterTextRegex(true);
    EXPECT_EQ(pattern.FilterText(), "a.c") << "the mode keeps the text";
    EXPECT_FALSE(plain == pattern) << "the same text in another mode shows other records";
    EXPECT_EQ(plain.FilterDescription(), "! \"a.c\"");
    EXPECT_EQ(pattern.FilterDescription(), "! /a.c/");
    TLog log("");
    log.ParseLine("!27.03.2004 10:00:00 0A1F abc");
    log.ParseLine("!27.03.2004 10:00:00 0A1F a.c");
    EXPECT_FALSE(plain.ItemMatchesFilter(log.Item(0)));
    EXPECT_TRUE(pattern.ItemMatchesFilter(log.Item(0)));
    EXPECT_TRUE(pattern.ItemMatchesFilter(log.Item(1)));
    pattern.Clear();
    EXPECT_FALSE(pattern.FilterTextRegex()) << "clearing makes the text plain again";
    // A pattern that does not compile (a hand-edited settings file) passes nothing.
    TFilter bad = PatternFilter("(abc");
    EXPECT_FALSE(bad.ItemMatchesFilter(log.Item(0)));
    TLogCursor cursor(log);
    EXPECT_FALSE(bad.RecordMatches(log, 0, cursor));
    // An empty pattern restricts nothing, as an empty text.
    EXPECT_TRUE(PatternFilter("").ItemMatchesFilter(log.Item(0)));
}
