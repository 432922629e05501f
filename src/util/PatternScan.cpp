#include "PatternScan.h"

#include "MyUtils.h"
#include "PatternSearch.h"
#include "PatternTables.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cctype>
#include <cstring>
#include <hs.h>

namespace {

using TByteSet = std::bitset<256>;

using namespace PatternTables;

std::uint8_t Flip(std::uint8_t b) {
    return PatternCharacterTables()[FlipOffset + b];
}

TByteSet TableSet(std::size_t bits) {
    TByteSet set;
    const std::uint8_t* t = PatternCharacterTables() + BitsOffset + bits;
    for (int b = 0; b < 256; ++b)
        if (t[b / 8] & (1u << (b % 8)))
            set.set(b);
    return set;
}

// The letter case ignored as the pattern's engine ignores it: each byte with its other case.
TByteSet Folded(const TByteSet& set) {
    TByteSet out = set;
    for (int b = 0; b < 256; ++b)
        if (set[b])
            out.set(Flip(static_cast<std::uint8_t>(b)));
    return out;
}

// Reads a pattern that PCRE2 has compiled (so its syntax is sound) and writes it for
// Hyperscan, every byte in hexadecimal so that no byte means to one what it does not to the other.
class TRewriter {
public:
    explicit TRewriter(std::string_view pattern) : P(pattern) {}

    std::optional<std::string> Run(bool* exact) {
        while (Ok && I < P.size())
            Item();
        if (!Ok || Depth != 0)
            return std::nullopt;
        if (exact != nullptr)
            *exact = Exact;
        return Out;
    }

private:
    void Fail() { Ok = false; }

    void EmitSet(TByteSet set) {
        set = Folded(set);
        if (set.none()) {
            Fail(); // a class that takes nothing: the engine has no way to say it
            return;
        }
        if (set.count() == 1) {
            for (int b = 0; b < 256; ++b)
                if (set[b])
                    EmitHex(b);
            return;
        }
        Out += '[';
        for (int b = 0; b < 256;) {
            if (!set[b]) {
                ++b;
                continue;
            }
            int e = b;
            while (e + 1 < 256 && set[e + 1])
                ++e;
            EmitHex(b);
            if (e > b) {
                Out += '-';
                EmitHex(e);
            }
            b = e + 1;
        }
        Out += ']';
    }

    void EmitHex(int b) {
        static const char digits[] = "0123456789abcdef";
        Out += "\\x";
        Out += digits[b >> 4];
        Out += digits[b & 15];
    }

    void EmitByte(std::uint8_t b) {
        TByteSet set;
        set.set(b);
        EmitSet(set);
    }

    // An escape's one byte after the backslash and its letter, or -1 when it is not one; I is
    // past the letter on entry and past the escape on return.
    int EscapedByte(char c, bool inClass) {
        switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'f':
            return '\f';
        case 'e':
            return 0x1B;
        case 'a':
            return 0x07;
        case 'b':
            return inClass ? 0x08 : -1;
        case 'c':
            if (I < P.size()) {
                const char x = P[I++];
                return (x >= 'a' && x <= 'z' ? x - 32 : x) ^ 0x40;
            }
            return -1;
        case 'x': {
            int value = 0;
            if (I < P.size() && P[I] == '{') {
                const std::size_t close = P.find('}', I);
                if (close == std::string_view::npos)
                    return -1;
                for (std::size_t k = I + 1; k < close; ++k) {
                    const int h = HexDigitValue(P[k]);
                    if (h < 0 || (value = value * 16 + h) > 0xFF)
                        return -1;
                }
                I = close + 1;
                return value;
            }
            for (int n = 0; n < 2 && I < P.size() && HexDigitValue(P[I]) >= 0; ++n)
                value = value * 16 + HexDigitValue(P[I++]);
            return value;
        }
        case 'o': {
            if (I >= P.size() || P[I] != '{')
                return -1;
            const std::size_t close = P.find('}', I);
            if (close == std::string_view::npos)
                return -1;
            int value = 0;
            for (std::size_t k = I + 1; k < close; ++k) {
                if (P[k] < '0' || P[k] > '7' || (value = value * 8 + (P[k] - '0')) > 0xFF)
                    return -1;
            }
            I = close + 1;
            return value;
        }
        case '0': {
            int value = 0;
            for (int n = 0; n < 2 && I < P.size() && P[I] >= '0' && P[I] <= '7'; ++n)
                value = value * 8 + (P[I++] - '0');
            return value;
        }
        default:
            break;
        }
        if (inClass && c >= '1' && c <= '7') {
            // In a class a number is an octal byte, never a back reference.
            int value = c - '0';
            for (int n = 0; n < 2 && I < P.size() && P[I] >= '0' && P[I] <= '7'; ++n)
                value = value * 8 + (P[I++] - '0');
            return value <= 0xFF ? value : -1;
        }
        const auto u = static_cast<unsigned char>(c);
        // Any other character that is not a letter or a digit stands for itself.
        if (!(u < 0x80 && std::isalnum(u)))
            return u;
        return -1;
    }

    // \d, \w, \s and their opposites, as sets; none for another letter.
    std::optional<TByteSet> TypeSet(char c) {
        switch (c) {
        case 'd':
            return TableSet(BitDigit);
        case 'D':
            return ~TableSet(BitDigit);
        case 'w':
            return TableSet(BitWord);
        case 'W':
            return ~TableSet(BitWord);
        case 's':
            return TableSet(BitSpace);
        case 'S':
            return ~TableSet(BitSpace);
        case 'N':
            return ~TByteSet().set('\n');
        default:
            return std::nullopt;
        }
    }

    void Item() {
        const char c = P[I++];
        switch (c) {
        case '\\':
            Escape();
            return;
        case '[':
            Class();
            return;
        case '(':
            Group();
            return;
        case ')':
            if (Depth == 0)
                return Fail();
            --Depth;
            Out += ')';
            Quantifier();
            return;
        case '|':
            Out += '|';
            return;
        case '^':
        case '$':
            Assertion();
            return;
        case '.':
            // "." takes any byte but LF, as in the pattern's engine.
            EmitSet(~TByteSet().set('\n'));
            Quantifier();
            return;
        case '*':
        case '+':
        case '?':
            return Fail(); // a repeat with nothing before it: PCRE2 refused it already
        default:
            break;
        }
        EmitByte(static_cast<std::uint8_t>(c));
        Quantifier();
    }

    // What an assertion matches is empty: dropping it, with any repeat of it, only widens.
    void Assertion() {
        Exact = false;
        SkipQuantifier();
    }

    void Escape() {
        if (I >= P.size())
            return Fail();
        const char c = P[I++];
        if (const auto set = TypeSet(c)) {
            EmitSet(*set);
            Quantifier();
            return;
        }
        switch (c) {
        case 'b':
        case 'B':
        case 'A':
        case 'z':
        case 'Z':
        case 'G':
        case 'K':
            Assertion();
            return;
        case 'E':
            return;
        case 'Q': {
            const std::size_t end = P.find("\\E", I);
            const std::string_view literal =
                P.substr(I, end == std::string_view::npos ? std::string_view::npos : end - I);
            I = end == std::string_view::npos ? P.size() : end + 2;
            // A repeat after \Q...\E repeats its last character only.
            for (std::size_t k = 0; k < literal.size(); ++k) {
                EmitByte(static_cast<std::uint8_t>(literal[k]));
                if (k + 1 == literal.size())
                    Quantifier();
            }
            return;
        }
        default:
            break;
        }
        const int b = EscapedByte(c, false);
        if (b < 0)
            return Fail(); // back references, \p, \R, \h, \v, \X, \g, \k...
        EmitByte(static_cast<std::uint8_t>(b));
        Quantifier();
    }

    void Class() {
        TByteSet set;
        bool negated = false;
        if (I < P.size() && P[I] == '^') {
            negated = true;
            ++I;
        }
        bool first = true;
        int previous = -1; // the last single byte, which may start a range
        for (;;) {
            if (I >= P.size())
                return Fail();
            const char c = P[I];
            if (c == ']' && !first)
                break;
            first = false;
            ++I;
            if (c == '[' && I < P.size() && (P[I] == ':' || P[I] == '.' || P[I] == '='))
                return Fail(); // POSIX classes
            int b = static_cast<unsigned char>(c);
            if (c == '\\') {
                if (I >= P.size())
                    return Fail();
                const char e = P[I++];
                if (e == 'E')
                    continue;
                if (e == 'Q')
                    return Fail();
                if (const auto types = TypeSet(e); types && e != 'N') {
                    set |= *types;
                    previous = -1;
                    continue;
                }
                b = EscapedByte(e, true);
                if (b < 0)
                    return Fail();
            } else if (c == '-' && previous >= 0 && I < P.size() && P[I] != ']') {
                // A range: its end is the next single byte.
                int end = static_cast<unsigned char>(P[I++]);
                if (end == '\\') {
                    if (I >= P.size())
                        return Fail();
                    const char e = P[I++];
                    if (TypeSet(e))
                        return Fail();
                    end = EscapedByte(e, true);
                    if (end < 0)
                        return Fail();
                } else if (end == '[' && I < P.size() &&
                           (P[I] == ':' || P[I] == '.' || P[I] == '=')) {
                    return Fail();
                }
                if (end < previous)
                    return Fail();
                for (int k = previous; k <= end; ++k)
                    set.set(k);
                previous = -1;
                continue;
            }
            set.set(b);
            previous = b;
        }
        ++I; // the closing ]
        // Both cases are added before the class is turned over, as PCRE2 does without case.
        set = Folded(set);
        EmitSet(negated ? ~set : set);
        Quantifier();
    }

    void Group() {
        if (I < P.size() && P[I] == '*')
            return Fail(); // verbs and the long names of assertions
        if (I >= P.size() || P[I] != '?') {
            Open();
            return;
        }
        ++I;
        if (I >= P.size())
            return Fail();
        const char c = P[I];
        if (c == ':' || c == '|' || c == '>') {
            // An atomic group may refuse a match its plain form takes: the plain one is wider.
            if (c == '>')
                Exact = false;
            ++I;
            Open();
            return;
        }
        if (c == '#') {
            const std::size_t close = P.find(')', I);
            if (close == std::string_view::npos)
                return Fail();
            I = close + 1;
            return;
        }
        if (c == '=' || c == '!' ||
            (c == '<' && I + 1 < P.size() && (P[I + 1] == '=' || P[I + 1] == '!'))) {
            SkipGroup();
            Assertion();
            return;
        }
        if (c == '<' || c == '\'' || (c == 'P' && I + 1 < P.size() && P[I + 1] == '<')) {
            // A named group: the name goes, the group stays.
            const char close = c == '\'' ? '\'' : '>';
            const std::size_t end = P.find(close, I + 1);
            if (end == std::string_view::npos)
                return Fail();
            I = end + 1;
            Open();
            return;
        }
        // Options: only "i", which the pattern has already, may be set.
        std::size_t k = I;
        while (k < P.size() && P[k] == 'i')
            ++k;
        if (k == I || k >= P.size())
            return Fail();
        I = k + 1;
        if (P[k] == ':')
            Open();
        else if (P[k] != ')')
            Fail();
    }

    void Open() {
        ++Depth;
        Out += "(?:";
    }

    // Past the group that starts before I, its nesting, classes and escapes followed.
    void SkipGroup() {
        int depth = 1;
        while (I < P.size() && depth > 0) {
            const char c = P[I++];
            if (c == '\\') {
                if (I < P.size() && P[I] == 'Q') {
                    const std::size_t end = P.find("\\E", I);
                    I = end == std::string_view::npos ? P.size() : end + 2;
                } else {
                    ++I;
                }
            } else if (c == '[') {
                if (I < P.size() && P[I] == '^')
                    ++I;
                if (I < P.size() && P[I] == ']')
                    ++I;
                while (I < P.size() && P[I] != ']') {
                    if (P[I] == '[' && I + 1 < P.size() &&
                        (P[I + 1] == ':' || P[I + 1] == '.' || P[I + 1] == '=')) {
                        const std::size_t end = P.find(P[I + 1] == ':' ? ":]" : "]", I + 2);
                        if (end == std::string_view::npos)
                            return Fail();
                        I = end + (P[I + 1] == ':' ? 2 : 1);
                        continue;
                    }
                    if (P[I] == '\\')
                        ++I;
                    ++I;
                }
                ++I;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
        if (depth != 0)
            Fail();
    }

    // The length of a counted repeat {n}, {n,} or {n,m} at I, or 0 where "{" is a plain brace.
    std::size_t QuantifierLength() const {
        std::size_t k = I;
        if (k >= P.size() || P[k] != '{')
            return 0;
        ++k;
        const std::size_t digits = k;
        while (k < P.size() && IsAsciiDigit(P[k]))
            ++k;
        if (k == digits)
            return 0;
        if (k < P.size() && P[k] == ',') {
            ++k;
            while (k < P.size() && IsAsciiDigit(P[k]))
                ++k;
        }
        return k < P.size() && P[k] == '}' ? k + 1 - I : 0;
    }

    // The repeat after an item, if any. A lazy repeat matches where the greedy one does; a
    // possessive one may refuse what the greedy one takes, so the greedy one is wider.
    void Quantifier() {
        std::size_t length = 0;
        if (I < P.size() && (P[I] == '*' || P[I] == '+' || P[I] == '?'))
            length = 1;
        else
            length = QuantifierLength();
        if (length == 0)
            return;
        Out.append(P.substr(I, length));
        I += length;
        if (I < P.size() && P[I] == '?') {
            ++I;
        } else if (I < P.size() && P[I] == '+') {
            ++I;
            Exact = false;
        }
        // A repeat of a repeat is rare enough to leave to the pattern's own engine.
        if (I < P.size() && (P[I] == '*' || P[I] == '+' || P[I] == '?' || QuantifierLength()))
            Fail();
    }

    void SkipQuantifier() {
        const std::size_t before = Out.size();
        Quantifier();
        Out.resize(before);
    }

    std::string_view P;
    std::size_t I = 0;
    std::string Out;
    int Depth = 0;
    bool Ok = true;
    bool Exact = true;
};

int OnMatch(unsigned int, unsigned long long, unsigned long long to, unsigned int, void* context) {
    auto& ends = *static_cast<std::vector<std::uint32_t>*>(context);
    const auto end = static_cast<std::uint32_t>(to);
    if (ends.empty() || ends.back() != end)
        ends.push_back(end);
    return 0;
}

} // namespace

TScanScratch::~TScanScratch() {
    hs_free_scratch(Scratch);
}

std::optional<std::string> TPatternScan::Rewrite(std::string_view pattern, bool* exact) {
    return TRewriter(pattern).Run(exact);
}

std::unique_ptr<TPatternScan> TPatternScan::Make(std::string_view pattern) {
    const std::optional<std::string> rewritten = Rewrite(pattern);
    if (!rewritten)
        return nullptr;
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile(rewritten->c_str(), 0, HS_MODE_BLOCK, nullptr, &database, &error) !=
        HS_SUCCESS) {
        hs_free_compile_error(error);
        return nullptr;
    }
    static std::atomic<std::uint64_t> made{0};
    std::unique_ptr<TPatternScan> scan(new TPatternScan());
    scan->Database = database;
    scan->Id = ++made;
    return scan;
}

TPatternScan::~TPatternScan() {
    hs_free_database(Database);
}

bool TPatternScan::Ends(std::string_view text, std::vector<std::uint32_t>& ends,
                        TScanScratch& scratch) const {
    if (text.size() > UINT32_MAX)
        return false;
    if (scratch.SizedFor != Id) {
        if (hs_alloc_scratch(Database, &scratch.Scratch) != HS_SUCCESS)
            return false;
        scratch.SizedFor = Id;
    }
    const std::size_t first = ends.size();
    if (hs_scan(Database, text.data(), static_cast<unsigned int>(text.size()), 0, scratch.Scratch,
                OnMatch, &ends) != HS_SUCCESS) {
        ends.resize(first);
        return false;
    }
    // The engine does not promise its matches in order of their ends.
    if (!std::is_sorted(ends.begin() + static_cast<std::ptrdiff_t>(first), ends.end())) {
        std::sort(ends.begin() + static_cast<std::ptrdiff_t>(first), ends.end());
        ends.erase(std::unique(ends.begin() + static_cast<std::ptrdiff_t>(first), ends.end()),
                   ends.end());
    }
    return true;
}
