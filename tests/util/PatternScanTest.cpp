#include "PatternScan.h"
#include "CpText.h"

#include "Cp1251.h"
#include "PatternCases.h"
#include "PatternSearch.h"

#include <gtest/gtest.h>
#include <random>

namespace {

constexpr std::size_t MessageColumn = 26;

// Whether the scanning engine reports a match ending anywhere in `text`.
bool ScanFinds(const TPatternScan& scan, std::string_view text) {
    TScanScratch scratch;
    std::vector<std::uint32_t> ends;
    EXPECT_TRUE(scan.Ends(text, ends, scratch));
    return !ends.empty();
}

// The lines of `window` (each ending in CR LF) that a search of many lines passes: those where
// the window's candidate lies, confirmed by the pattern's own engine on the line from `column`
// on, as the cursor decides them.
std::vector<bool> LinesPassed(const TPatternSearch& pattern, const std::vector<std::string>& lines,
                              std::size_t column) {
    std::string window;
    for (const std::string& line : lines)
        window += line + "\r\n";
    TWindowScan scan;
    std::vector<bool> passed;
    std::size_t start = 0;
    for (const std::string& line : lines) {
        const std::size_t from = start + std::min(column, line.size());
        const std::size_t end = start + line.size();
        // The cursor gives a line with nothing from `column` on to the engine as it is.
        const bool candidate = from >= end || pattern.NextCandidate(window, from, scan) < end;
        passed.push_back(candidate &&
                         pattern.FoundIn(std::string_view(window).substr(from, end - from)));
        start = end + 2;
    }
    return passed;
}

} // namespace

TEST(PatternScan, ReferenceTable_ScanFindsEveryMatchAndExactlyWhereNothingWasDropped) {
    for (const TPatternCase& c : PatternCases()) {
        const TPatternSearch pattern(c.Pattern);
        const std::string_view message =
            std::string_view(c.Line).substr(std::min(MessageColumn, c.Line.size()));
        const auto scan = TPatternScan::Make(c.Pattern);
        if (!scan)
            continue; // the pattern keeps its engine's own search
        bool exact = false;
        ASSERT_TRUE(TPatternScan::Rewrite(c.Pattern, &exact)) << "line " << c.Number;
        const bool found = ScanFinds(*scan, message);
        if (c.Expected) {
            EXPECT_TRUE(found) << "line " << c.Number;
        } else if (exact) {
            EXPECT_FALSE(found) << "line " << c.Number << ": " << *TPatternScan::Rewrite(c.Pattern);
        }
    }
}

TEST(PatternScan, ReferenceTable_LinesAmongOthersPassAsAlone) {
    // Each case's line among lines of its own kind, before and after, in one window.
    for (const TPatternCase& c : PatternCases()) {
        const TPatternSearch pattern(c.Pattern);
        const std::vector<std::string> lines = {
            " 27.03.2004 10:00:00 0A1F SMTP session from 192.168.10.4", c.Line,
            " 27.03.2004 10:00:01 0A1F " + Cp("Ошибка доставки: ящик полон"), c.Line};
        const std::vector<bool> passed = LinesPassed(pattern, lines, MessageColumn);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line(lines[i]);
            EXPECT_EQ(passed[i], pattern.FoundIn(line.substr(std::min(MessageColumn, line.size()))))
                << "line " << c.Number << ", line " << i << " of the window";
        }
    }
}

TEST(PatternScan, Rewrite_TakesWhatItCanExpressAndWidensOnlyAssertions) {
    const struct {
        const char* pattern;
        int taken; // 1 exact, 0 widened, -1 not taken
    } cases[] = {
        {"relay.*denied", 1},
        {"\\d+\\.\\d+\\.\\d+\\.\\d+", 1},
        {"smtp|pop3|dns", 1},
        {"[а-яё]+\\s\\w{2,5}", 1},
        {"(?i)почта(?:\\s+|_)?(?<n>\\d)", 1},
        {"a{,3}b}", 1}, // braces that are no repeat stand for themselves
        {"\\Qa.b\\E+", 1},
        {"\\bпочта\\b", 0},
        {"^error$", 0},
        {"foo(?=bar)", 0},
        {"(?<!x)foo", 0},
        {"(?>a+)b", 0},
        {"a++b", 0},
        {"(a)\\1", -1},
        {"(?-i)abc", -1},
        {"(?x) a b", -1},
        {"[[:alpha:]]+", -1},
        {"\\p{L}", -1},
        {"(?(1)a|b)", -1},
        {"(*UCP)a", -1},
        {"(a|(?R))", -1},
    };
    for (const auto& c : cases) {
        const std::string pattern = Cp(c.pattern);
        bool exact = false;
        const auto rewritten = TPatternScan::Rewrite(pattern, &exact);
        EXPECT_EQ(rewritten ? (exact ? 1 : 0) : -1, c.taken) << c.pattern;
    }
}

TEST(PatternScan, Rewrite_LettersFoldOnlyWithTheirOwnPartners) {
    const struct {
        const char* pattern;
        const char* text;
        bool found;
    } cases[] = {
        {"ёлка", "ЁЛКА", true},    {"ЁЛКА", "ёлка", true},   {"елка", "ёлка", false},
        {"ђ", "Ђ", true},          {"[а-я]", "Я", true},     {"[а-я]", "ё", false},
        {"[^а-я]", "Ж", false},    {"[^а-я]", "ё", true},    {"\\w", "ж", true},
        {"\\W", "Ё", false},       {"\\s", "\u00A0", true},  {"\\S", "\u00A0", false},
        {"\\d", "І", false},       {"µ", "µ", true},         {"\\x{C0}", "а", true},
        {"a.b", "a\nb", false},    {"a[^x]b", "a\nb", true}, {"[\\d-]", "-", true},
        {"\\Q.*\\E", "ab", false}, {"\\Q.*\\E", ".*", true},
    };
    for (const auto& c : cases) {
        const std::string pattern = Cp(c.pattern);
        const auto scan = TPatternScan::Make(pattern);
        ASSERT_TRUE(scan) << c.pattern;
        const std::string text = Cp(c.text);
        EXPECT_EQ(ScanFinds(*scan, text), c.found) << c.pattern << " in " << c.text;
        EXPECT_EQ(TPatternSearch(pattern).FoundIn(text), c.found) << c.pattern << " in " << c.text;
    }
}

TEST(PatternScan, RandomPatterns_PassTheSameLinesAsThePatternsOwnEngine) {
    // Patterns of Cyrillic and Latin letters in both cases, classes, alternations and repeats,
    // over lines of the same letters with blanks and punctuation: line by line, and many lines
    // in one window where matches of the rewriting may run across line ends.
    const std::vector<std::string> letters = {Cp("а"), Cp("Б"), Cp("ё"), Cp("Ё"), Cp("я"),
                                              Cp("Ж"), Cp("ж"), "q",     "Q",     "z"};
    const std::vector<std::string> atoms = {".",          "\\d",       "\\w",       "\\s",
                                            "\\W",        Cp("[а-е]"), Cp("[^Жя]"), Cp("[ёq]"),
                                            Cp("[А-ЯЁ]"), "[0-9]",     "\\.",       Cp("[\\wё.]")};
    std::mt19937 random(28);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::function<std::string(int)> pattern = [&](int depth) {
        std::string out;
        const int items = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < items; ++i) {
            const unsigned kind = random() % 10;
            if (kind < 5)
                out += pick(letters);
            else if (kind < 8 || depth == 0)
                out += pick(atoms);
            else
                out += "(" + pattern(depth - 1) + "|" + pattern(depth - 1) + ")";
            static const char* const repeats[] = {"", "", "", "?", "*", "+", "{1,3}", "{2}"};
            out += repeats[random() % 8];
        }
        return out;
    };
    const std::vector<std::string> lineBytes = {Cp("а"), Cp("А"), Cp("б"), Cp("Ё"),      Cp("ё"),
                                                Cp("Я"), Cp("ж"), "q",     "Z",          " ",
                                                "7",     ".",     "-",     Cp("\u00A0"), "\t"};
    int scanned = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string text = pattern(2);
        const TPatternSearch search(text);
        ASSERT_TRUE(search.Valid()) << text;
        std::vector<std::string> lines;
        for (int l = 0; l < 12; ++l) {
            std::string line = "prefix:";
            for (int n = static_cast<int>(random() % 24); n > 0; --n)
                line += pick(lineBytes);
            lines.push_back(line);
        }
        const auto scan = TPatternScan::Make(text);
        scanned += scan != nullptr;
        const std::vector<bool> passed = LinesPassed(search, lines, 7);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view message = std::string_view(lines[i]).substr(7);
            const bool found = search.FoundIn(message);
            EXPECT_EQ(passed[i], found) << text << " on " << lines[i];
            if (scan) {
                EXPECT_EQ(ScanFinds(*scan, message), found) << text << " on " << lines[i];
            }
        }
    }
    // Only patterns that match an empty text are left to the pattern's own engine.
    EXPECT_GT(scanned, 200);
}
