#pragma once
// What a search can learn of a Perl-compatible pattern without running it: texts that every
// match must hold, and whether a match depends on anything beyond the characters it matches. A
// search uses these to skip, a window of many lines at a time, the text that cannot match. Every
// answer errs on the safe side: a construct this reading does not follow makes it claim less, never
// more.

#include <string>
#include <string_view>
#include <vector>

struct TPatternShape {
    // Every match holds, letter case aside, one text of each of these sets; none when no such
    // set is known. The sets that tell the most come first.
    std::vector<std::vector<std::string>> Literals;
    // No anchor, word boundary, lookaround, backtracking verb or condition: whether the pattern
    // matches at a place depends only on the characters it matches there, so a search of many
    // lines at once finds every match a search of one of them finds.
    bool ContextFree = false;
    // A lookahead, a word boundary, an end anchor, a verb or a condition: a match may depend on
    // what follows it up to the end of the text, so a match found in the start of a text may
    // not hold in the whole of it.
    bool LooksAhead = true;
};

// The pattern must be one that compiles.
TPatternShape AnalysePattern(std::string_view pattern);

// The shortest text of a literal set, the measure of how well it tells windows apart; 0 for none.
std::size_t ShortestLiteral(const std::vector<std::string>& literals);
// The best such measure among the sets.
std::size_t BestLiteral(const std::vector<std::vector<std::string>>& sets);
