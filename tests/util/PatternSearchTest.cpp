#include "PatternSearch.h"
#include "CpText.h"

#include "Cp1251.h"
#include "PatternCases.h"

#include <clocale>
#include <gtest/gtest.h>
#include <thread>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// What the text filter matches: the line from byte 26 on.
std::string_view Message(const std::string& line) {
    constexpr std::size_t MessageColumn = 26;
    return line.size() > MessageColumn ? std::string_view(line).substr(MessageColumn) : "";
}

using TStep = TPatternSearch::TPieces::TStep;

// Feeds `text` in pieces of `size` bytes, as the cursor feeds a line longer than its window.
TStep FeedInPieces(const TPatternSearch& pattern, std::string_view text, std::size_t size) {
    TPatternSearch::TPieces pieces(pattern);
    TStep step = TStep::More;
    for (std::size_t from = 0; step == TStep::More; from += size) {
        const std::size_t n = std::min(size, text.size() - from);
        step = pieces.Feed(text.substr(from, n), from + n >= text.size());
    }
    return step;
}

} // namespace

TEST(PatternSearch, ReferenceTable_MessagesMatchAsPythonsReSays) {
    const auto cases = PatternCases();
    ASSERT_GT(cases.size(), 50u);
    for (const TPatternCase& c : cases) {
        const TPatternSearch pattern(c.Pattern);
        ASSERT_TRUE(pattern.Valid()) << "line " << c.Number;
        EXPECT_EQ(pattern.FoundIn(Message(c.Line)), c.Expected) << "line " << c.Number;
        EXPECT_EQ(pattern.Undecided(), 0u) << "line " << c.Number;
    }
}

TEST(PatternSearch, Pieces_DecideAsTheWholeTextWhereverTheCutsFall) {
    // Matches that cross a cut, look behind into the piece before or ahead into the next, and
    // anchors at either end, decided a piece at a time.
    for (const TPatternCase& c : PatternCases()) {
        const TPatternSearch pattern(c.Pattern);
        const std::string_view message = Message(c.Line);
        const std::vector<std::size_t> sizes =
            message.size() > 4096 ? std::vector<std::size_t>{65536, std::size_t{1} << 20}
                                  : std::vector<std::size_t>{1, 2, 3, 5, 8, 13, 4096};
        for (std::size_t size : sizes)
            EXPECT_EQ(FeedInPieces(pattern, message, size) == TStep::Found, c.Expected)
                << "line " << c.Number << ", pieces of " << size;
    }
}

TEST(PatternSearch, Classes_FollowTheWindows1251Tables) {
    const struct {
        const char* pattern;
        const char* text;
        bool found;
    } cases[] = {
        {"^[[:alpha:]]+$", "ЁжикЪ", true},
        {"^[[:upper:]]+$", "ЁЖИК", true}, // caseless: lower case passes too
        {"^[[:alnum:]]+$", "Ёж2", true},
        {"[[:punct:]]", "«", true},
        {"[[:punct:]]", "Ёж", false},
        {"[[:space:]]",
         "a\xC2\xA0"
         "b",
         true},                             // the no-break space
        {"[[:graph:]]", "\xC2\xA0", false}, // a blank: printed, but neither graph nor punct
        {"[[:punct:]]", "\xC2\xA0", false},
        {"[[:print:]]", "\xC2\xA0", true},
        {"[[:cntrl:]]", "\xC2\x98", true}, // 0x98, which has no character
        {"^[[:print:]]+$", "Ёж№", true},
        {"[[:digit:]]", "Ёж", false},
        {"\\x{C0}", "а", true}, // the byte 0xC0 is А, and case is ignored
        {"[\\xC0-\\xDF]", "я", true},
        {"(?-i)Ё", "ё", false},
        {"(?-i)Ё", "Ё", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPatternSearch(Cp(c.pattern)).FoundIn(Cp(c.text)), c.found) << c.pattern;
}

TEST(PatternSearch, CharacterTables_AsciiHalfIsPcre2sOwnInTheCLocale) {
    // The tables are laid out as PCRE2 lays out its own: a change of that layout shows here.
    std::setlocale(LC_CTYPE, "C");
    const std::uint8_t* theirs = pcre2_maketables(nullptr);
    ASSERT_NE(theirs, nullptr);
    const std::uint8_t* ours = PatternCharacterTables();
    for (int b = 0; b < 128; ++b) {
        EXPECT_EQ(ours[b], theirs[b]) << "lower case of " << b;
        EXPECT_EQ(ours[256 + b], theirs[256 + b]) << "flipped case of " << b;
        EXPECT_EQ(ours[832 + b], theirs[832 + b]) << "type of " << b;
        for (int bitmap = 0; bitmap < 10; ++bitmap) {
            const int at = 512 + bitmap * 32 + b / 8, bit = 1 << (b % 8);
            EXPECT_EQ(ours[at] & bit, theirs[at] & bit) << "class " << bitmap << " of " << b;
        }
    }
    pcre2_maketables_free(nullptr, theirs);
}

TEST(PatternSearch, BadPattern_IsToldWithItsPlaceAndMatchesNothing) {
    const struct {
        const char* pattern;
        std::size_t offset;
    } cases[] = {
        {"(abc", 4},      {"a{2,1}", 5},  {"[z-a]", 3},
        {"abc\\", 4},     {"(*UTF)x", 6}, // the pattern may not switch the engine to UTF-8
        {"(*UCP)\\w", 6},
    };
    for (const auto& c : cases) {
        const TPatternSearch pattern(c.pattern);
        EXPECT_FALSE(pattern.Valid()) << c.pattern;
        ASSERT_TRUE(pattern.Error()) << c.pattern;
        EXPECT_FALSE(pattern.Error()->Message.empty()) << c.pattern;
        EXPECT_EQ(pattern.Error()->Offset, c.offset) << c.pattern;
        EXPECT_FALSE(pattern.FoundIn(c.pattern));
        EXPECT_FALSE(pattern.Match(c.pattern, 0, false));
        std::string window = std::string(c.pattern) + "\r\n";
        TWindowScan scan;
        EXPECT_EQ(pattern.NextCandidate(window, 0, scan), window.size()) << "nothing to try";
        const auto checked = TPatternSearch::Check(c.pattern);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->Offset, c.offset);
        EXPECT_EQ(checked->Message, pattern.Error()->Message);
    }
    EXPECT_FALSE(TPatternSearch::Check(Cp("(ошибка|сбой)\\s+\\d+")));
}

TEST(PatternSearch, BadPattern_CommonMistakesAreToldInRussianAtTheirPlace) {
    const struct {
        const char* pattern;
        std::size_t offset;
        const char* russian; // empty: the engine's message alone
    } cases[] = {
        {"(relay", 6, "нет закрывающей скобки )"},
        {"a(b(c)", 6, "нет закрывающей скобки )"},
        {"relay)", 5, "лишняя закрывающая скобка )"},
        {"[0-9", 4, "нет скобки ], закрывающей класс символов"},
        {"x(?#note", 8, "нет скобки ), закрывающей комментарий (?#"},
        {"*a", 0, "квантификатору нечего повторять"},
        {"a|+", 2, "квантификатору нечего повторять"},
        {"x{3,2}", 5, "числа в квантификаторе {} в обратном порядке"},
        {"a{99999}", 7, "слишком большое число в квантификаторе {}"},
        {"abc\\", 4, "\\ в конце выражения"},
        {"\\y", 1, "неизвестный символ после \\"},
        {"[\\y]", 2, "неизвестный символ после \\"},
        {"[z-a]", 3, "диапазон в классе символов в обратном порядке"},
        {"[\\d-z]", 3, "недопустимый диапазон в классе символов"},
        {"(?:(?:a{65535}){65535}){3}", 26, "выражение слишком велико"},
        {"(?<=a+)b", 0, ""},
    };
    for (const auto& c : cases) {
        const auto error = TPatternSearch::Check(c.pattern);
        ASSERT_TRUE(error) << c.pattern;
        EXPECT_EQ(error->Offset, c.offset) << c.pattern;
        EXPECT_EQ(error->Russian(), Cp(c.russian)) << c.pattern << ": " << error->Message;
        EXPECT_FALSE(error->Message.empty()) << "the engine's own words stay at hand";
    }
}

TEST(PatternSearch, HostilePattern_CountsAsNotMatchingAndIsCounted) {
    // Catastrophic backtracking: every way of splitting the a's is tried before "!" fails the
    // end. The engine's limit ends it; the text counts as undecided, once.
    const TPatternSearch pattern("(a+)+$");
    const std::string text = std::string(5000, 'a') + "!";
    EXPECT_FALSE(pattern.FoundIn(text));
    EXPECT_EQ(pattern.Undecided(), 1u);
    EXPECT_EQ(FeedInPieces(pattern, text, 1000), TStep::NotFound);
    EXPECT_EQ(pattern.Undecided(), 2u) << "a text fed in pieces counts once";
    EXPECT_FALSE(pattern.Match(text, 0, false)) << "painting gives up too";
    EXPECT_EQ(pattern.Undecided(), 2u) << "but is not counted: it decides no line";
    EXPECT_TRUE(pattern.FoundIn(std::string(5000, 'a')));
}

TEST(PatternSearch, Pieces_AMatchThatNeedsMoreThanFourMegabytesKeptIsUndecided) {
    // A match begun in the first piece of a megabyte and still open: its pieces are kept while
    // they stay within the limit. One that runs on past it counts as not matching, once, though
    // the whole text would match; a text with no match begun keeps nothing, however long.
    const std::size_t mib = std::size_t{1} << 20;
    const struct {
        const char* pattern;
        std::size_t open; // bytes between "a" and "!"
        TStep step;
        std::uint64_t undecided;
    } cases[] = {
        {"a[^!]*!", 3 * mib, TStep::Found, 0},
        {"a[^!]*!", TPatternSearch::TPieces::MaxHeld - 1, TStep::Found,
         0}, // exactly the limit kept
        {"a[^!]*!", 5 * mib, TStep::NotFound, 1},
        {"a[^!]*!", 9 * mib, TStep::NotFound, 1},
        {"xyz", 9 * mib, TStep::NotFound, 0},
    };
    for (const auto& c : cases) {
        const TPatternSearch pattern(c.pattern);
        const std::string text = "a" + std::string(c.open, 'b') + "!";
        EXPECT_EQ(FeedInPieces(pattern, text, mib), c.step) << c.pattern << ", " << c.open;
        EXPECT_EQ(pattern.Undecided(), c.undecided) << c.pattern << ", " << c.open;
        EXPECT_EQ(pattern.FoundIn(text), c.pattern[0] == 'a') << "the whole text at once";
    }
}

TEST(PatternSearch, Interrupt_IsAskedWithinOneSlowTextAndStopsIt) {
    // Texts that cost the engine its whole limit or a good share of it, and one that costs
    // nothing: an interrupt that never stops changes no answer and no count; one that stops at
    // its first turn ends the slow text's match there, uncounted, and every match after it.
    const struct {
        const char* pattern;
        std::string text;
        bool found;
        std::uint64_t undecided;
        bool slow;
    } cases[] = {
        {"(a+)+$", std::string(5000, 'a') + "!", false, 1, true},
        {"(a+)+b", std::string(16, 'a') + "!ab", true, 0, true},
        {"(a+)+b", std::string(16, 'a') + "!ba", false, 0, true},
        {"relay", "relay denied", true, 0, false},
    };
    for (const auto& c : cases) {
        int asked = 0;
        {
            const TPatternSearch pattern(c.pattern);
            const TPatternInterrupt never([&] { return ++asked, false; });
            EXPECT_EQ(pattern.FoundIn(c.text), c.found) << c.text;
            EXPECT_EQ(pattern.Undecided(), c.undecided) << c.text;
            EXPECT_EQ(asked > 0, c.slow) << c.text << ": turns only within a text that costs";
            EXPECT_FALSE(never.Stopped());
        }
        if (!c.slow)
            continue;
        asked = 0;
        const TPatternSearch pattern(c.pattern);
        {
            TPatternInterrupt stop([&] { return ++asked, true; });
            EXPECT_FALSE(pattern.FoundIn(c.text)) << c.text;
            EXPECT_EQ(asked, 1) << c.text;
            EXPECT_TRUE(stop.Stopped());
            EXPECT_EQ(pattern.Undecided(), 0u) << c.text << ": stopped, not undecided";
            EXPECT_FALSE(TPatternSearch("relay").FoundIn("relay denied")) << "nothing after it";
            EXPECT_EQ(FeedInPieces(pattern, c.text, 4), TStep::NotFound);
        }
        EXPECT_EQ(pattern.FoundIn(c.text), c.found) << "once the interrupt is gone";
    }

    // A text fed in pieces gives a turn at each piece.
    int asked = 0;
    const TPatternSearch pattern("denied$");
    const TPatternInterrupt never([&] { return ++asked, false; });
    EXPECT_EQ(FeedInPieces(pattern, "relay denied", 3), TStep::Found);
    EXPECT_EQ(asked, 4);
}

TEST(PatternSearch, Match_GivesEachMatchFromAPlaceOn) {
    const TPatternSearch pattern(Cp("\\d+|ёж"));
    const std::string text = Cp("ab 12 ЁЖ 345");
    EXPECT_EQ(pattern.Match(text, 0, false), (TTextMatch{3, 2}));
    EXPECT_EQ(pattern.Match(text, 5, false), (TTextMatch{6, 2}));
    EXPECT_EQ(pattern.Match(text, 8, false), (TTextMatch{9, 3}));
    EXPECT_FALSE(pattern.Match(text, 12, false));
    // The start of a longer text: a match that depends on what follows the cut is not given;
    // one that matches whatever follows is.
    EXPECT_EQ(TPatternSearch("\\d+").Match("ab 12", 0, true), (TTextMatch{3, 2}));
    EXPECT_EQ(TPatternSearch("c$").Match("abc", 0, true), std::nullopt);
    EXPECT_EQ(TPatternSearch("c(?=d)").Match("abc", 0, true), std::nullopt);
    EXPECT_EQ(TPatternSearch("c\\b").Match("abc", 0, true), std::nullopt);
    EXPECT_EQ(TPatternSearch("c$").Match("abc", 0, false), (TTextMatch{2, 1}));
}

TEST(PatternSearch, NextCandidate_SkipsWhatCannotMatch) {
    // Three ways to tell: texts every match holds, the pattern run over the whole window when
    // nothing around a match matters, and, for anything else, no skipping at all.
    const std::string first = " 27.03.2004 10:00:00 0A1F SMTP session from 192.168.10.4\r\n";
    const std::string window = first + " 27.03.2004 10:00:00 0A1F Relay denied for <spam@x.ru>\r\n";
    const struct {
        const char* pattern;
        int line; // the line the candidate lies in; -1 for none
    } cases[] = {
        {"relay.*denied", 1},
        {"^relay.*denied", 1},
        {"qzqz.*denied", -1}, // every text must be there
        {"smtp|pop3|relay", 0},
        {"pop3|relay", 1},
        {"\\d+\\.\\d+\\.\\d+\\.\\d+", 0},
        {"\\d+\\.\\d+\\.\\d+\\.\\d+\\.\\d+", -1},
        {"^\\d+$", 0}, // anchored, and no text to look for: every line is tried
    };
    for (const auto& c : cases) {
        const TPatternSearch pattern(c.pattern);
        TWindowScan scan;
        const std::size_t at = pattern.NextCandidate(window, 0, scan);
        const int line = at >= window.size() ? -1 : at < first.size() ? 0 : 1;
        EXPECT_EQ(line, c.line) << c.pattern;
        if (c.line == 0) { // asked again from the next line: the search goes on from there
            EXPECT_GE(pattern.NextCandidate(window, first.size(), scan), first.size()) << c.pattern;
        }
    }
}

// The values a pattern's group captures are counted on several threads at once: each thread's
// capture is of its own text, whatever the others match meanwhile, with patterns of one group and
// of many.
TEST(PatternSearch, Capture_ThreadsCapturingAtOnceEachGetTheirOwnText) {
    const TPatternSearch one(R"(denied.*?(\d+\.\d+\.\d+\.\d+))");
    const TPatternSearch many(R"((a)?(b)?(c)?(d)?(e)?(f)?(?<v>x+)(g)?)");
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100000; ++i) {
                const std::string address = std::to_string(t) + ".0." + std::to_string(i) + ".1";
                const std::string text = std::string(static_cast<std::size_t>(t * 7), ' ') +
                                         "relaying DENIED for " + address;
                const std::string xs(static_cast<std::size_t>(1 + (i + t) % 9), 'x');
                const std::string other = std::string(static_cast<std::size_t>(t), '-') + "ab" + xs;
                if (one.Capture(text) != std::optional<std::string_view>(address))
                    ++wrong[static_cast<std::size_t>(t)];
                if (many.Capture(other) != std::optional<std::string_view>(xs))
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
