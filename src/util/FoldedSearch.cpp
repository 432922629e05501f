/*
 * Finds a needle regardless of case by testing its two end bytes before folding anything in
 * between. The constructor prepares the folded needle and both cases of its end bytes, Position
 * scans with them, and Match adds the starting offset to what Position returns.
 */
#include "FoldedSearch.h"

#include "Cp1251.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Both bytes that fold to `lower`: itself and its capital (or itself twice).
void Variants(char lower, char out[2]) {
    out[0] = out[1] = lower;
    for (int b = 0; b < 256; ++b)
        if (b != static_cast<unsigned char>(lower) && Cp1251::Lower(static_cast<char>(b)) == lower)
            out[1] = static_cast<char>(b);
}

// Leaves out the first and last bytes, which the caller has already compared, so a needle of one
// or two bytes passes at once. `needle` must come folded, since only the candidate's bytes are
// folded here.
bool MiddleMatches(const char* candidate, const std::string& needle) {
    for (std::size_t j = 1; j + 1 < needle.size(); ++j)
        if (Cp1251::Lower(candidate[j]) != needle[j])
            return false;
    return true;
}

} // namespace

TFoldedSearch::TFoldedSearch(std::string_view needle) : Needle(Cp1251::LowerCase(needle)) {
    if (Needle.empty())
        return;
    Variants(Needle.front(), First);
    Variants(Needle.back(), Last);
}

std::optional<TTextMatch> TFoldedSearch::Match(std::string_view text, std::size_t from) const {
    if (from > text.size())
        return std::nullopt;
    const std::size_t at = Position(text.substr(from));
    if (at == std::string_view::npos)
        return std::nullopt;
    return TTextMatch{from + at, Needle.size()};
}

std::size_t TFoldedSearch::Position(std::string_view text) const {
    const std::size_t m = Needle.size();
    if (m == 0)
        return 0;
    // Keeps the unsigned subtraction below from wrapping round.
    if (text.size() < m)
        return std::string_view::npos;
    const char* data = text.data();
    const std::size_t lastStart = text.size() - m; // the last position a match can begin
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first0 = _mm_set1_epi8(First[0]), first1 = _mm_set1_epi8(First[1]);
    const __m128i last0 = _mm_set1_epi8(Last[0]), last1 = _mm_set1_epi8(Last[1]);
    // Runs only while all sixteen starts are valid, which also keeps the tail load inside the
    // text. With 40 bytes and a needle of 5, lastStart is 35: blocks begin at 0 and 16, and starts
    // 32 to 35 go to the plain loop.
    for (; i + 16 <= lastStart + 1; i += 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
        const __m128i headHit =
            _mm_or_si128(_mm_cmpeq_epi8(head, first0), _mm_cmpeq_epi8(head, first1));
        const __m128i tailHit =
            _mm_or_si128(_mm_cmpeq_epi8(tail, last0), _mm_cmpeq_epi8(tail, last1));
        // Bit k stands for start i + k. Taking the lowest set bit first makes the first hit the
        // leftmost match.
        for (unsigned mask =
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(headHit, tailHit)));
             mask != 0; mask &= mask - 1)
            if (MiddleMatches(data + i + __builtin_ctz(mask), Needle))
                return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i <= lastStart; ++i) {
        const char head = data[i], tail = data[i + m - 1];
        if ((head == First[0] || head == First[1]) && (tail == Last[0] || tail == Last[1]) &&
            MiddleMatches(data + i, Needle))
            return i;
    }
    return std::string_view::npos;
}
