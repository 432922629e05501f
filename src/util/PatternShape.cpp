#include "PatternShape.h"

#include "MyUtils.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Texts one of which every match of a part of the pattern holds.
using TCover = std::vector<std::string>;
// Covers that every match holds all of; empty when none is known.
using TCovers = std::vector<TCover>;

// More texts than this make a window search slower than the lines it would skip.
constexpr std::size_t MaxLiterals = 8;
constexpr std::size_t MaxCovers = 3;

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The better of two covers: the one whose shortest text is longer, then the one of fewer texts.
bool Better(const TCover& a, const TCover& b) {
    const std::size_t x = ShortestLiteral(a), y = ShortestLiteral(b);
    return x > y || (x == y && a.size() < b.size());
}

// The best few covers of a part, best first, without covers that tell nothing.
TCovers Best(TCovers covers) {
    std::erase_if(covers, [](const TCover& c) { return ShortestLiteral(c) == 0; });
    std::stable_sort(covers.begin(), covers.end(), Better);
    TCovers kept;
    std::size_t texts = 0;
    for (TCover& cover : covers) {
        if (kept.size() == MaxCovers || texts + cover.size() > MaxLiterals)
            break;
        texts += cover.size();
        kept.push_back(std::move(cover));
    }
    return kept;
}

// A recursive reading of the pattern's syntax, just deep enough to find the literal runs of each
// branch and the constructs that look around a match.
class TReader {
public:
    explicit TReader(std::string_view pattern) : P(pattern) {}

    TPatternShape Read() {
        TCovers covers = Alternation();
        if (Bail || I != P.size())
            return {};
        TPatternShape shape;
        shape.Literals = Best(std::move(covers));
        shape.LooksAhead = LooksAhead;
        shape.ContextFree = !LooksAhead && !LooksBehind;
        return shape;
    }

private:
    enum class TKind {
        Text,      // literal characters
        Group,     // a group whose matches hold Covers
        Other,     // one character of a class, a back reference, a subroutine call
        ZeroWidth, // an assertion or an option setting: matches no character
    };
    struct TAtom {
        TKind Kind = TKind::Other;
        std::string Text;
        TCovers Covers;
    };

    bool AtEnd() const { return I >= P.size(); }

    // One branch: all of its covers. Several: one cover, a text of each branch's best.
    TCovers Alternation() {
        std::vector<TCovers> branches;
        for (;;) {
            branches.push_back(Sequence());
            if (Bail)
                return {};
            if (AtEnd() || P[I] != '|')
                break;
            ++I;
        }
        if (branches.size() == 1)
            return std::move(branches.front());
        TCover all;
        for (TCovers& branch : branches) {
            if (branch.empty())
                return {};
            all.insert(all.end(), branch.front().begin(), branch.front().end());
        }
        if (all.size() > MaxLiterals)
            return {};
        return {all};
    }

    TCovers Sequence() {
        TCovers covers;
        std::string run;
        auto endRun = [&] {
            if (!run.empty())
                covers.push_back({run});
            run.clear();
        };
        while (!Bail && !AtEnd() && P[I] != '|' && P[I] != ')') {
            TAtom atom = Atom();
            if (Bail)
                break;
            const auto [quantified, min] = Quantifier();
            switch (atom.Kind) {
            case TKind::Text:
                if (!quantified) {
                    run += atom.Text;
                    break;
                }
                // The quantifier repeats the last character only.
                run += atom.Text.substr(0, atom.Text.size() - 1);
                if (min > 0)
                    run += atom.Text.back();
                endRun();
                break;
            case TKind::Group:
                endRun();
                if (min > 0)
                    covers.insert(covers.end(), atom.Covers.begin(), atom.Covers.end());
                break;
            case TKind::Other:
            case TKind::ZeroWidth:
                endRun();
                break;
            }
        }
        endRun();
        return Best(std::move(covers));
    }

    // A quantifier after an item, if one follows: whether there is one, and its least count.
    std::pair<bool, unsigned> Quantifier() {
        bool quantified = false;
        unsigned min = 1;
        for (;;) {
            unsigned least;
            if (AtEnd())
                break;
            if (P[I] == '*' || P[I] == '?') {
                least = 0;
                ++I;
            } else if (P[I] == '+') {
                least = 1;
                ++I;
            } else if (P[I] == '{') {
                const auto braces = Braces();
                if (!braces)
                    break;
                least = *braces;
            } else {
                break;
            }
            quantified = true;
            min = min == 0 || least == 0 ? 0 : 1;
            if (!AtEnd() && (P[I] == '+' || P[I] == '?'))
                ++I; // possessive or lazy
        }
        return {quantified, min};
    }

    // "{n}", "{n,}", "{n,m}" and, as newer engines read it, "{,m}", blanks allowed: the least
    // count. Anything that might be read as a quantifier is taken for one, so that a character
    // it could make optional is never counted on.
    std::optional<unsigned> Braces() {
        std::size_t j = I + 1;
        auto blanks = [&] {
            while (j < P.size() && (P[j] == ' ' || P[j] == '\t'))
                ++j;
        };
        auto number = [&] {
            unsigned long value = 0;
            bool any = false;
            while (j < P.size() && IsAsciiDigit(P[j])) {
                value = std::min<unsigned long>(value * 10 + static_cast<unsigned>(P[j] - '0'),
                                                1u << 20);
                any = true;
                ++j;
            }
            return std::pair{any, static_cast<unsigned>(value)};
        };
        blanks();
        const auto [hasMin, least] = number();
        blanks();
        bool hasMax = false;
        if (j < P.size() && P[j] == ',') {
            ++j;
            blanks();
            hasMax = number().first;
            blanks();
        }
        if (j >= P.size() || P[j] != '}' || (!hasMin && !hasMax))
            return std::nullopt;
        I = j + 1;
        return hasMin ? least : 0u;
    }

    TAtom Atom() {
        const char c = P[I];
        switch (c) {
        case '\\':
            return Escape();
        case '[':
            return Class();
        case '(':
            return Group();
        case '.':
            ++I;
            return {TKind::Other, {}, {}};
        case '^':
            ++I;
            LooksBehind = true;
            return {TKind::ZeroWidth, {}, {}};
        case '$':
            ++I;
            LooksAhead = true;
            return {TKind::ZeroWidth, {}, {}};
        case '*':
        case '+':
        case '?':
            Bail = true; // a quantifier of nothing does not compile
            return {};
        default:
            ++I;
            return {TKind::Text, std::string(1, c), {}};
        }
    }

    TAtom Escape() {
        ++I;
        if (AtEnd()) {
            Bail = true;
            return {};
        }
        const char e = P[I++];
        auto text = [](char byte) { return TAtom{TKind::Text, std::string(1, byte), {}}; };
        const TAtom other{TKind::Other, {}, {}}, zeroWidth{TKind::ZeroWidth, {}, {}};
        if (!IsAsciiLetter(e) && !IsAsciiDigit(e))
            return text(e); // an escaped character that is not a letter or digit stands for itself
        switch (e) {
        case 't':
            return text('\t');
        case 'n':
            return text('\n');
        case 'r':
            return text('\r');
        case 'f':
            return text('\f');
        case 'e':
            return text('\x1B');
        case 'a':
            return text('\a');
        case 'x': {
            unsigned value = 0;
            if (!AtEnd() && P[I] == '{') {
                const std::size_t close = P.find('}', I);
                if (close == std::string_view::npos || close == I + 1) {
                    Bail = true;
                    return {};
                }
                for (std::size_t k = I + 1; k < close; ++k) {
                    if (!IsHexDigit(P[k]) || value > 0xFF) {
                        I = close + 1;
                        return other;
                    }
                    value = value * 16 + static_cast<unsigned>(HexDigitValue(P[k]));
                }
                I = close + 1;
            } else {
                for (int k = 0; k < 2 && !AtEnd() && IsHexDigit(P[I]); ++k)
                    value = value * 16 + static_cast<unsigned>(HexDigitValue(P[I++]));
            }
            return value <= 0xFF ? text(static_cast<char>(value)) : other;
        }
        case 'Q': {
            const std::size_t end = P.find("\\E", I);
            const std::size_t stop = end == std::string_view::npos ? P.size() : end;
            const std::string quoted(P.substr(I, stop - I));
            I = end == std::string_view::npos ? P.size() : end + 2;
            // An empty quote would pass a quantifier after it to the item before.
            if (quoted.empty())
                Bail = true;
            return {TKind::Text, quoted, {}};
        }
        case 'E':
            Bail = true; // a lone \E is nothing, and a quantifier after it would skip it
            return {};
        case 'b':
        case 'B':
            LooksAhead = LooksBehind = true;
            return zeroWidth;
        case 'z':
        case 'Z':
            LooksAhead = true;
            return zeroWidth;
        case 'A':
        case 'G':
        case 'K': // moves the start of the match reported, away from where it began
            LooksBehind = true;
            return zeroWidth;
        case 'p':
        case 'P':
        case 'o':
            if (!AtEnd() && P[I] == '{')
                SkipPast('}');
            else if (e != 'o' && !AtEnd())
                ++I;
            return other;
        case 'c':
            if (!AtEnd())
                ++I;
            return other;
        case 'g':
        case 'k':
            if (!AtEnd() && P[I] == '{')
                SkipPast('}');
            else if (!AtEnd() && P[I] == '<')
                SkipPast('>');
            else if (!AtEnd() && P[I] == '\'') {
                ++I;
                SkipPast('\'');
            } else {
                if (!AtEnd() && (P[I] == '+' || P[I] == '-'))
                    ++I;
                while (!AtEnd() && IsAsciiDigit(P[I]))
                    ++I;
            }
            return other;
        default:
            if (IsAsciiDigit(e)) // a back reference or an octal character
                while (!AtEnd() && IsAsciiDigit(P[I]))
                    ++I;
            return other; // \d, \w, \s, \h, \v, \R, \N, \X, \C and the like
        }
    }

    void SkipPast(char closer) {
        const std::size_t close = P.find(closer, I);
        if (close == std::string_view::npos) {
            Bail = true;
            I = P.size();
            return;
        }
        I = close + 1;
    }

    TAtom Class() {
        // Spencer's word boundaries look like classes.
        if (P.substr(I).starts_with("[[:<:]]") || P.substr(I).starts_with("[[:>:]]")) {
            I += 7;
            LooksAhead = LooksBehind = true;
            return {TKind::ZeroWidth, {}, {}};
        }
        ++I;
        if (!AtEnd() && P[I] == '^')
            ++I;
        if (!AtEnd() && P[I] == ']')
            ++I; // a "]" first is one of the class's characters
        while (!AtEnd()) {
            const char c = P[I];
            if (c == '\\') {
                if (I + 1 < P.size() && P[I + 1] == 'Q') {
                    const std::size_t end = P.find("\\E", I + 2);
                    I = end == std::string_view::npos ? P.size() : end + 2;
                } else {
                    I += 2;
                }
                continue;
            }
            if (c == '[' && I + 1 < P.size() && P[I + 1] == ':') {
                std::size_t j = I + 2;
                if (j < P.size() && P[j] == '^')
                    ++j;
                while (j < P.size() && IsAsciiLetter(P[j]))
                    ++j;
                if (j + 1 < P.size() && P[j] == ':' && P[j + 1] == ']') {
                    I = j + 2;
                    continue;
                }
            }
            ++I;
            if (c == ']')
                return {TKind::Other, {}, {}};
        }
        Bail = true;
        return {};
    }

    TAtom Group() {
        ++I;
        if (AtEnd() || P[I] == '*') { // a backtracking verb or an alphabetic assertion
            Bail = true;
            return {};
        }
        if (P[I] != '?')
            return Inner();
        ++I;
        if (AtEnd()) {
            Bail = true;
            return {};
        }
        const char c = P[I];
        const char next = I + 1 < P.size() ? P[I + 1] : '\0';
        if (c == ':' || c == '|' || c == '>') {
            ++I;
            return Inner();
        }
        if (c == '=' || c == '!') {
            ++I;
            LooksAhead = LooksBehind = true;
            return Assertion();
        }
        if (c == '<' && (next == '=' || next == '!')) {
            I += 2;
            LooksBehind = true;
            return Assertion();
        }
        if (c == '<' || c == '\'' || (c == 'P' && next == '<')) { // a named group
            if (c == 'P')
                ++I;
            const char closer = P[I] == '\'' ? '\'' : '>';
            ++I;
            SkipPast(closer);
            return Bail ? TAtom{} : Inner();
        }
        if ((c == 'P' && (next == '=' || next == '>')) || c == 'R' || c == '&' || IsAsciiDigit(c) ||
            ((c == '+' || c == '-') && IsAsciiDigit(next))) {
            SkipPast(')'); // a back reference by name, a recursion or a subroutine call
            return {TKind::Other, {}, {}};
        }
        // Option letters, then ")" or ":"; anything else (comments, conditions, callouts) is more
        // than this reading follows.
        std::size_t j = I;
        while (j < P.size() && (IsAsciiLetter(P[j]) || P[j] == '-' || P[j] == '^'))
            ++j;
        if (j >= P.size() || j == I || P.substr(I, j - I).find('x') != std::string_view::npos ||
            (P[j] != ')' && P[j] != ':')) {
            Bail = true;
            return {};
        }
        I = j + 1;
        if (P[j] == ':')
            return Inner();
        // A quantifier after a setting would repeat the item before it.
        if (!AtEnd() && (P[I] == '*' || P[I] == '+' || P[I] == '?' || P[I] == '{'))
            Bail = true;
        return {TKind::ZeroWidth, {}, {}};
    }

    TAtom Inner() {
        TCovers covers = Alternation();
        if (Bail || AtEnd() || P[I] != ')') {
            Bail = true;
            return {};
        }
        ++I;
        return {TKind::Group, {}, std::move(covers)};
    }

    TAtom Assertion() {
        Alternation(); // its characters are looked at, not matched: they cover nothing
        if (Bail || AtEnd() || P[I] != ')') {
            Bail = true;
            return {};
        }
        ++I;
        return {TKind::ZeroWidth, {}, {}};
    }

    std::string_view P;
    std::size_t I = 0;
    bool Bail = false;
    bool LooksAhead = false;
    bool LooksBehind = false;
};

} // namespace

std::size_t BestLiteral(const std::vector<std::vector<std::string>>& sets) {
    std::size_t best = 0;
    for (const auto& set : sets)
        best = std::max(best, ShortestLiteral(set));
    return best;
}

std::size_t ShortestLiteral(const std::vector<std::string>& literals) {
    if (literals.empty())
        return 0;
    std::size_t shortest = literals.front().size();
    for (const std::string& literal : literals)
        shortest = std::min(shortest, literal.size());
    return shortest;
}

TPatternShape AnalysePattern(std::string_view pattern) {
    return TReader(pattern).Read();
}
