#include "PatternSearch.h"

#include "Cp1251.h"
#include "PatternTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

using namespace PatternTables;

std::array<std::uint8_t, TablesLength> MakeTables() {
    std::array<std::uint8_t, TablesLength> t{};
    std::array<std::uint8_t, 256> flip{};
    for (int b = 0; b < 256; ++b)
        flip[b] = static_cast<std::uint8_t>(b);
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t lower = Cp1251::LowerTable[b];
        if (lower != b) {
            flip[b] = lower;
            flip[lower] = static_cast<std::uint8_t>(b);
        }
    }
    for (int b = 0; b < 256; ++b) {
        const bool upper = Cp1251::LowerTable[b] != b;
        // µ is a small letter whose capital the code page lacks.
        const bool lower = (!upper && flip[b] != b) || b == 0xB5;
        const bool letter = upper || lower;
        const bool digit = b >= '0' && b <= '9';
        const bool xdigit = digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
        // Perl's white space, and the no-break space.
        const bool space = b == ' ' || (b >= '\t' && b <= '\r') || b == 0xA0;
        // 0x98 has no character in the code page.
        const bool cntrl = b < 0x20 || b == 0x7F || b == 0x98;
        const bool print = !cntrl;
        const bool graph = print && b != ' ' && b != 0xA0;
        const bool word = letter || digit || b == '_';
        const bool punct = graph && !letter && !digit;
        t[LowerOffset + b] = Cp1251::LowerTable[b];
        t[FlipOffset + b] = flip[b];
        auto set = [&](std::size_t bits, bool on) {
            if (on)
                t[BitsOffset + bits + b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
        };
        set(BitSpace, space);
        set(BitXdigit, xdigit);
        set(BitDigit, digit);
        set(BitUpper, upper);
        set(BitLower, lower);
        set(BitWord, word);
        set(BitGraph, graph);
        set(BitPrint, print);
        set(BitPunct, punct);
        set(BitCntrl, cntrl);
        t[TypesOffset + b] = static_cast<std::uint8_t>(
            (space ? TypeSpace : 0) | (letter ? TypeLetter : 0) | (lower ? TypeLowerLetter : 0) |
            (digit ? TypeDigit : 0) | (word ? TypeWord : 0));
    }
    return t;
}

// Perl's defaults but for the letter case: "." takes any character but LF, "$" matches at the
// end and before an LF that ends the text (a message may hold a bare LF). The pattern cannot
// switch the engine to UTF-8 or Unicode properties, which would read the bytes otherwise.
constexpr std::uint32_t CompileOptions = PCRE2_CASELESS | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;

// What a search of the start of a text (`cut`) runs on: an LF that ends it is only the last
// byte so far, not the text's, so "$" may not match before it; without it, a match that would
// is partial, and waits for what follows.
std::string_view BeforeTrailingLf(std::string_view start) {
    return !start.empty() && start.back() == '\n' ? start.substr(0, start.size() - 1) : start;
}

// The engine's own work limit, and how far the JIT's stack may grow.
constexpr std::uint32_t MinMatchLimit = 1000000, MaxMatchLimit = 20000000;
constexpr std::size_t JitStackBytes = std::size_t{4} << 20;
// The interpreter's (where there is no JIT) memory for backtracking, in KiB.
constexpr std::uint32_t HeapLimitKib = 65536;

PCRE2_SPTR Bytes(std::string_view text) {
    static const char empty = '\0';
    return reinterpret_cast<PCRE2_SPTR>(text.empty() ? &empty : text.data());
}

} // namespace

const std::uint8_t* PatternCharacterTables() {
    static const std::array<std::uint8_t, TablesLength> tables = MakeTables();
    return tables.data();
}

namespace {

thread_local TPatternInterrupt* ThreadInterrupt = nullptr;

// What Run gives for a match that an interrupt stopped: no code of the engine's.
constexpr int StoppedRc = -100000;

} // namespace

TPatternInterrupt::TPatternInterrupt(std::function<bool()> stop)
    : Stop(std::move(stop)), Outer(ThreadInterrupt) {
    ThreadInterrupt = this;
}

TPatternInterrupt::~TPatternInterrupt() {
    ThreadInterrupt = Outer;
}

bool TPatternInterrupt::Poll() {
    if (IsStopped || Asking)
        return IsStopped;
    const TAside aside(*this);
    IsStopped = Stop && Stop();
    return IsStopped;
}

TPatternInterrupt* TPatternInterrupt::Active() {
    TPatternInterrupt* interrupt = ThreadInterrupt;
    return interrupt != nullptr && !interrupt->Asking ? interrupt : nullptr;
}

namespace {

// What running a pattern needs besides the compiled pattern, one of each a thread, shared by all
// patterns there: a pass split over threads runs one pattern on all of them at once.
struct TMatchState {
    TMatchState() {
        Data = pcre2_match_data_create(1, nullptr);
        Context = pcre2_match_context_create(nullptr);
        if (Data == nullptr || Context == nullptr) {
            Free();
            throw std::bad_alloc();
        }
        pcre2_set_heap_limit(Context, HeapLimitKib);
        // Without it (no memory for it) the JIT's own small stack serves.
        Stack = pcre2_jit_stack_create(32 * 1024, JitStackBytes, nullptr);
        if (Stack != nullptr)
            pcre2_jit_stack_assign(Context, nullptr, Stack);
    }
    ~TMatchState() { Free(); }
    TMatchState(const TMatchState&) = delete;
    TMatchState& operator=(const TMatchState&) = delete;
    void Free() {
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_jit_stack_free(Stack);
        for (pcre2_match_data* groups : Groups)
            pcre2_match_data_free(groups);
        Groups.clear();
    }
    // Room for the places of `pairs` groups (the whole match counted as one). Data outgrown is
    // kept until the thread ends: a match that gave the window its turn meanwhile, which may
    // have matched another pattern, still reads its places from what it was given.
    pcre2_match_data* GroupsFor(std::uint32_t pairs) {
        if (GroupPairs < pairs) {
            Groups.reserve(Groups.size() + 1);
            pcre2_match_data* data = pcre2_match_data_create(pairs, nullptr);
            if (data == nullptr)
                throw std::bad_alloc();
            Groups.push_back(data);
            GroupPairs = pairs;
        }
        return Groups.back();
    }

    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    pcre2_jit_stack* Stack = nullptr;
    std::vector<pcre2_match_data*> Groups; // the last serves
    std::uint32_t GroupPairs = 0;
};

TMatchState& ThreadMatchState() {
    thread_local TMatchState state;
    return state;
}

} // namespace

struct TPatternSearch::TEngine {
    ~TEngine() { pcre2_code_free(Code); }
    int Run(std::string_view subject, std::size_t start, std::uint32_t options,
            std::uint32_t limit) const {
        return Run(subject, start, options, limit, ThreadMatchState().Data);
    }
    int Run(std::string_view subject, std::size_t start, std::uint32_t options, std::uint32_t limit,
            pcre2_match_data* data) const {
        TPatternInterrupt* interrupt = TPatternInterrupt::Active();
        if (interrupt != nullptr && interrupt->Stopped())
            return StoppedRc;
        TMatchState& state = ThreadMatchState();
        // With an interrupt, the limit is reached in steps of an eighth: a text that needs
        // more than a small share of it is run again, at most a seventh more work in all, and
        // the interrupt is asked in between; the last step is the single run's, answer and all.
        std::uint32_t step = interrupt != nullptr ? limit / 64 : limit;
        for (;;) {
            pcre2_set_match_limit(state.Context, step);
            const int rc = pcre2_match(Code, Bytes(subject), subject.size(), start, options, data,
                                       state.Context);
            if (rc != PCRE2_ERROR_MATCHLIMIT || step == limit)
                return rc;
            if (interrupt->Poll())
                return StoppedRc;
            step = step > limit / 8 ? limit : step * 8;
        }
    }
    // The last match that Run found on this thread.
    std::size_t Start() const { return pcre2_get_ovector_pointer(ThreadMatchState().Data)[0]; }
    std::size_t End() const { return pcre2_get_ovector_pointer(ThreadMatchState().Data)[1]; }

    pcre2_code* Code = nullptr;
    // The places Capture needs, every group's and the whole match's: a match that finds lines
    // needs none. Each thread that captures keeps its own room for them (TMatchState).
    std::uint32_t GroupPairs = 1;
};

namespace {

// The work a text may cost grows with it, so that a line of megabytes is decided where a line
// of a hundred bytes would be, but a hostile pattern on one line ends in a bounded time.
std::uint32_t LimitFor(std::size_t bytes) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(MaxMatchLimit, MinMatchLimit + 8 * bytes));
}

bool Undecidable(int rc) {
    return rc < 0 && rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL && rc != StoppedRc;
}

// The compiled pattern, or none and why.
pcre2_code* Compile(std::string_view pattern, std::optional<TPatternError>& error) {
    pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
    pcre2_set_character_tables(compile, PatternCharacterTables());
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled =
        pcre2_compile(Bytes(pattern), pattern.size(), CompileOptions, &code, &offset, compile);
    // PCRE2 (10.42) looks for a last code unit of 0xFF, "я", in the text without its other
    // case: "моя" would never match "МОЯ". Without the start optimisations it is not looked for.
    std::uint32_t lastType = 0, last = 0;
    if (compiled != nullptr &&
        pcre2_pattern_info(compiled, PCRE2_INFO_LASTCODETYPE, &lastType) == 0 && lastType == 1 &&
        pcre2_pattern_info(compiled, PCRE2_INFO_LASTCODEUNIT, &last) == 0 && last == 0xFF) {
        pcre2_code_free(compiled);
        compiled = pcre2_compile(Bytes(pattern), pattern.size(),
                                 CompileOptions | PCRE2_NO_START_OPTIMIZE, &code, &offset, compile);
    }
    pcre2_compile_context_free(compile);
    if (compiled == nullptr) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(code, message, sizeof message) < 0)
            message[0] = 0;
        error = TPatternError{reinterpret_cast<const char*>(message), offset, code};
    }
    return compiled;
}

} // namespace

std::string TPatternError::Russian() const {
    const char* text = nullptr;
    switch (Code) {
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
        text = "нет закрывающей скобки )";
        break;
    case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
        text = "лишняя закрывающая скобка )";
        break;
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
        text = "нет скобки ], закрывающей класс символов";
        break;
    case PCRE2_ERROR_MISSING_COMMENT_CLOSING:
        text = "нет скобки ), закрывающей комментарий (?#";
        break;
    case PCRE2_ERROR_QUANTIFIER_INVALID:
        text = "квантификатору нечего повторять";
        break;
    case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
        text = "числа в квантификаторе {} в обратном порядке";
        break;
    case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
        text = "слишком большое число в квантификаторе {}";
        break;
    case PCRE2_ERROR_END_BACKSLASH:
        text = "\\ в конце выражения";
        break;
    case PCRE2_ERROR_UNKNOWN_ESCAPE:
    case PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE:
        text = "неизвестный символ после \\";
        break;
    case PCRE2_ERROR_ESCAPE_INVALID_IN_CLASS:
        text = "недопустимый символ после \\ в классе символов";
        break;
    case PCRE2_ERROR_CLASS_RANGE_ORDER:
        text = "диапазон в классе символов в обратном порядке";
        break;
    case PCRE2_ERROR_CLASS_INVALID_RANGE:
        text = "недопустимый диапазон в классе символов";
        break;
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
        text = "выражение слишком велико";
        break;
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
        text = "слишком глубоко вложены скобки";
        break;
    default:
        return {};
    }
    return Cp1251::FromUtf8(text);
}

TPatternSearch::TPatternSearch(std::string_view pattern) {
    pcre2_code* code = Compile(pattern, CompileError);
    if (code == nullptr)
        return;
    Engine = std::make_unique<TEngine>();
    Engine->Code = code;
    // Without a JIT (a platform that has none, or no memory for it) the interpreter runs.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_SOFT | PCRE2_JIT_PARTIAL_HARD);

    std::uint32_t groupCount = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groupCount);
    if (groupCount > 0) {
        const int named = pcre2_substring_number_from_name(code, Bytes("v"));
        Group = named > 0 ? named : 1;
        Engine->GroupPairs = groupCount + 1;
    }

    Shape = AnalysePattern(pattern);
    // A lookbehind inside a lookbehind looks further back than either: their sum is at most
    // the longest times their number, which the groups bound. A word boundary looks back one.
    std::uint32_t lookBehind = 0;
    pcre2_pattern_info(code, PCRE2_INFO_MAXLOOKBEHIND, &lookBehind);
    const auto groups = static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '('));
    LookBehind = 1 + std::size_t{lookBehind} * (1 + groups);

    // One text of three bytes or more that every match holds is found faster by the plain search
    // than the scanning engine runs the whole pattern (measured: "relay.*denied" a third faster);
    // anything else, alternatives included, the engine takes in one pass over a window. Short
    // texts are worth it only when neither engine can search a window.
    const std::size_t best = BestLiteral(Shape.Literals);
    const bool oneText =
        std::any_of(Shape.Literals.begin(), Shape.Literals.end(),
                    [](const auto& set) { return set.size() == 1 && set.front().size() >= 3; });
    if (!oneText)
        Scanner = TPatternScan::Make(pattern);
    if (Scanner) {
        Skip = TSkip::Scan;
    } else if (best >= 3 || (best > 0 && !Shape.ContextFree)) {
        Skip = TSkip::Literals;
        for (const auto& set : Shape.Literals) {
            for (const std::string& literal : set)
                LiteralSearches.emplace_back(literal);
            LiteralSetEnds.push_back(LiteralSearches.size());
        }
    } else if (Shape.ContextFree) {
        Skip = TSkip::Engine;
    }
}

TPatternSearch::~TPatternSearch() = default;

std::optional<TPatternError> TPatternSearch::Check(std::string_view pattern) {
    std::optional<TPatternError> error;
    pcre2_code_free(Compile(pattern, error));
    return error;
}

bool TPatternSearch::FoundIn(std::string_view text) const {
    if (!Engine)
        return false;
    const int rc = Engine->Run(text, 0, 0, LimitFor(text.size()));
    if (rc >= 0)
        return true;
    if (Undecidable(rc))
        CountUndecided();
    return false;
}

std::optional<std::string_view> TPatternSearch::Capture(std::string_view text) const {
    if (!Engine || Group == 0)
        return std::nullopt;
    pcre2_match_data* groups = ThreadMatchState().GroupsFor(Engine->GroupPairs);
    const int rc = Engine->Run(text, 0, 0, LimitFor(text.size()), groups);
    if (rc < 0) {
        if (Undecidable(rc))
            CountUndecided();
        return std::nullopt;
    }
    const PCRE2_SIZE* places = pcre2_get_ovector_pointer(groups);
    const PCRE2_SIZE start = places[2 * Group], end = places[2 * Group + 1];
    // A group left out of the match (an alternative not taken) has no place.
    if (start == PCRE2_UNSET || end < start)
        return std::nullopt;
    return text.substr(start, end - start);
}

std::optional<TTextMatch> TPatternSearch::Match(std::string_view text, std::size_t from,
                                                bool cut) const {
    if (!Engine || from > text.size())
        return std::nullopt;
    const std::uint32_t options =
        cut ? (Shape.LooksAhead ? PCRE2_PARTIAL_HARD : PCRE2_PARTIAL_SOFT) : 0;
    if (cut && Shape.LooksAhead)
        text = BeforeTrailingLf(text);
    if (from > text.size() || Engine->Run(text, from, options, LimitFor(text.size() - from)) < 0)
        return std::nullopt;
    const std::size_t start = Engine->Start(), end = Engine->End();
    return TTextMatch{start, end > start ? end - start : 0};
}

std::size_t TPatternSearch::NextCandidate(std::string_view window, std::size_t from,
                                          TWindowScan& scan) const {
    if (!Engine || from >= window.size())
        return window.size();
    switch (Skip) {
    case TSkip::Scan: {
        if (scan.NoSkip)
            return from;
        if (!scan.Scanned || from < scan.ScannedFrom) {
            scan.Ends.clear();
            scan.Scanned = Scanner->Ends(window.substr(from), scan.Ends, scan.Scratch);
            scan.ScannedFrom = from;
            if (!scan.Scanned) {
                scan.NoSkip = true; // the engine failed: every line is tried on its own
                return from;
            }
        }
        // A line that holds a match from `from` on holds one that ends after `from`, and the
        // pass saw it end: the first end after `from` is past the line's first byte at most.
        const auto end = std::upper_bound(scan.Ends.begin(), scan.Ends.end(),
                                          static_cast<std::uint32_t>(from - scan.ScannedFrom));
        return end == scan.Ends.end() ? window.size() : scan.ScannedFrom + *end - 1;
    }
    case TSkip::Literals: {
        const std::size_t count = LiteralSearches.size();
        if (scan.LiteralAt.size() != count) {
            scan.LiteralAt.assign(count, 0);
            scan.LiteralFrom.assign(count, SIZE_MAX);
        }
        // Each literal's next place is kept until the search passes it, so a window costs one
        // pass per literal however many lines are asked about.
        auto nextOf = [&](std::size_t i) {
            if (scan.LiteralFrom[i] > from || scan.LiteralAt[i] < from) {
                const auto found = LiteralSearches[i].Match(window, from);
                scan.LiteralAt[i] = found ? found->Start : window.size();
                scan.LiteralFrom[i] = from;
            }
            return scan.LiteralAt[i];
        };
        // A line that holds a match holds a text of every set: it cannot end before the first
        // place of the set whose first text comes last.
        std::size_t next = from;
        for (std::size_t set = 0, i = 0; set < LiteralSetEnds.size(); ++set) {
            std::size_t first = window.size();
            for (; i < LiteralSetEnds[set]; ++i)
                first = std::min(first, nextOf(i));
            next = std::max(next, first);
        }
        return next;
    }
    case TSkip::Engine: {
        if (scan.NoSkip)
            return from;
        const int rc = Engine->Run(window, from, 0, LimitFor(window.size() - from));
        if (rc >= 0)
            return Engine->Start();
        if (rc == PCRE2_ERROR_NOMATCH)
            return window.size();
        if (rc == StoppedRc)
            return from;    // the work is being dropped: no line is ruled out
        scan.NoSkip = true; // undecided here: every line is tried on its own
        return from;
    }
    case TSkip::None:
        break;
    }
    return from;
}

TPatternSearch::TPieces::TStep TPatternSearch::TPieces::Feed(std::string_view piece, bool last) {
    const TEngine* engine = Pattern.Engine.get();
    if (engine == nullptr)
        return TStep::NotFound;
    // A line of hundreds of megabytes is hundreds of pieces: each gives the interrupt a turn.
    if (TPatternInterrupt* interrupt = TPatternInterrupt::Active(); interrupt && interrupt->Poll())
        return TStep::NotFound;
    std::string_view subject = piece;
    if (!Held.empty()) {
        Held.append(piece);
        subject = Held;
    }
    std::uint32_t options = AtTextStart ? 0 : PCRE2_NOTBOL;
    // A pattern that may look past a match needs the hard kind: a match at the end of a piece
    // is only partial until the next piece shows what follows. Any other pattern's complete
    // match holds whatever follows, and the soft kind gives it at once.
    if (!last)
        options |= Pattern.Shape.LooksAhead ? PCRE2_PARTIAL_HARD : PCRE2_PARTIAL_SOFT;
    if (!last && Pattern.Shape.LooksAhead && BeforeTrailingLf(subject).size() >= Start)
        subject = BeforeTrailingLf(subject);
    const int rc = engine->Run(subject, Start, options, LimitFor(subject.size() - Start));
    if (rc >= 0)
        return TStep::Found;
    if ((rc == PCRE2_ERROR_NOMATCH && last) || rc == StoppedRc)
        return TStep::NotFound;
    if (Undecidable(rc) || (rc == PCRE2_ERROR_PARTIAL && last)) {
        Pattern.CountUndecided();
        return TStep::NotFound;
    }
    // No match begins before `resume`: keep from there, with what a lookbehind may look at.
    const std::size_t resume = rc == PCRE2_ERROR_PARTIAL ? engine->Start() : subject.size();
    const std::size_t keepFrom = resume - std::min(resume, Pattern.LookBehind);
    if (subject.size() - keepFrom > MaxHeld) {
        Pattern.CountUndecided();
        return TStep::NotFound;
    }
    AtTextStart = AtTextStart && keepFrom == 0;
    if (Held.empty())
        Held.assign(piece.substr(keepFrom));
    else
        Held.erase(0, keepFrom);
    Start = resume - keepFrom;
    return TStep::More;
}
