#include "PatternShape.h"

#include <gtest/gtest.h>

TEST(PatternShape, Literals_AreOnlyTextsEveryMatchMustHold) {
    // Sets of texts, every one of which a match holds a text of; best first.
    using TList = std::vector<std::vector<std::string>>;
    const struct {
        const char* pattern;
        TList literals;
    } cases[] = {
        {"relay.*denied", {{"denied"}, {"relay"}}},
        {"smtp|pop3|dns", {{"smtp", "pop3", "dns"}}},
        {"(smtp|pop3) session", {{" session"}, {"smtp", "pop3"}}},
        {"(smtp|pop3)x", {{"smtp", "pop3"}, {"x"}}},
        {"smtp|\\d+", {}}, // one branch holds no text
        {"colou?r", {{"colo"}, {"r"}}},
        {"ab*cdef", {{"cdef"}, {"a"}}},
        {"abc+d", {{"abc"}, {"d"}}},
        {"abc{0,2}d", {{"ab"}, {"d"}}},
        {"abc{,2}xy", {{"ab"}, {"xy"}}}, // taken for a quantifier, as newer engines read it
        {"(?:abc)?xy", {{"xy"}}},
        {"(?:abcd)+xy", {{"abcd"}, {"xy"}}},
        {"a\\.b\\Q(*)\\E", {{"a.b(*)"}}},
        {"ab\\Qcd\\E?", {{"abc"}}},
        {"[abc]]xyz", {{"]xyz"}}},
        {"[]abc]xyz", {{"xyz"}}},
        {"[^]a]bcd", {{"bcd"}}}, // the "]" after "^" is the class's too
        {"[[:alpha:]\\]x]yz", {{"yz"}}},
        {"\\x41\\x{42}C", {{"ABC"}}},
        {"(?=abc)x", {{"x"}}},
        {"(?<!abc)xy", {{"xy"}}},
        {"(?i)abc", {{"abc"}}},
        {"(?i:abc)d", {{"abc"}, {"d"}}},
        {"(?x) a b c", {}},    // blanks do not count: not followed
        {"a(*ACCEPT)bcd", {}}, // a verb may end the match early
        {"(?(1)abc|def)", {}},
        {"abc(?#note)?", {}},
        {"(?<name>abc)\\k<name>", {{"abc"}}},
        {"\\d{3}-\\d{4}", {{"-"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalysePattern(c.pattern).Literals, c.literals) << c.pattern;
}

TEST(PatternShape, ContextFreeAndLooksAhead_FollowTheAssertions) {
    const struct {
        const char* pattern;
        bool contextFree, looksAhead;
    } cases[] = {
        {"\\d+\\.\\d+", true, false}, {"[^a]+x", true, false}, // a negated class is no anchor
        {"a[$^]b", true, false},      {"\\$\\^", true, false},     {"^abc", false, false},
        {"abc$", false, true},        {"\\babc", false, true},     {"abc(?=d)", false, true},
        {"(?<=a)bc", false, false},   {"ab\\Kc", false, false},    {"[[:<:]]abc", false, true},
        {"a\\z", false, true},        {"(*COMMIT)a", false, true},
    };
    for (const auto& c : cases) {
        const TPatternShape shape = AnalysePattern(c.pattern);
        EXPECT_EQ(shape.ContextFree, c.contextFree) << c.pattern;
        EXPECT_EQ(shape.LooksAhead, c.looksAhead) << c.pattern;
    }
}
