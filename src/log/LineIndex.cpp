/*
 * Appends to the line index and maintains its codes: the inline Add calls StartBlock on the first
 * record of a block, StartBlock calls StartChunk when a new code is due, and StartChunk builds the
 * code with BuildCode and installs it with UseCode. The encoder's tallies (StrideCodes,
 * EscapedSeen, the written KindCodes and the exception lists) are what the next code is built
 * from, so the stream adapts to the records just before it. Readers find a table by arithmetic on
 * the block or record number alone, so tables must be appended exactly at the boundaries that
 * CodeOf and SymbolChunkShift imply. The other methods answer counts over stretches of records,
 * using the four-bit codes and per-block totals to avoid decoding strides where they can.
 */
#include "LineIndex.h"

#include <cassert>

namespace {

// The symbols of the first chunk, before any counts: the kinds the server writes, each ended by
// CR LF, an error naming a violation, and the commonest ones ended by a CR alone.
constexpr std::array<std::uint16_t, 16> FirstSymbols = {
    ' ' | TLineIndex::LfFollows << 8,
    '+' | TLineIndex::LfFollows << 8,
    '-' | TLineIndex::LfFollows << 8,
    '>' | TLineIndex::LfFollows << 8,
    '<' | TLineIndex::LfFollows << 8,
    '@' | TLineIndex::LfFollows << 8,
    '!' | TLineIndex::LfFollows << 8,
    '!' | (TLineIndex::LfFollows | TLineIndex::Violation) << 8,
    '*' | TLineIndex::LfFollows << 8,
    '~' | TLineIndex::LfFollows << 8,
    '.' | TLineIndex::LfFollows << 8,
    ' ',
    '!',
    '!' | TLineIndex::Violation << 8,
    '+',
    0};

// Grows an array's room to at least `n` elements, doubling so that appending stays cheap.
template <typename T> void Grow(TMappedArray<T>& array, std::size_t n) {
    // Twice the size wins once the array is large, the request while it is small: with 8 elements
    // and no spare room, asking for 9 reserves 16, while an empty array asked for 9 reserves just
    // 9.
    if (n > array.Capacity())
        array.Reserve(std::max(n, array.Size() * 2));
}
template <typename T> void Grow(std::vector<T>& array, std::size_t n) {
    if (n > array.capacity())
        array.reserve(std::max(n, array.size() * 2));
}

} // namespace

// What BuildCode hands to UseCode, kept apart from the index so that building can stay const.
// Symbols and CodeOfSymbol mean something only when NewSymbols is set; otherwise the current
// symbol table stays in force.
struct TLineIndex::TNewCode {
    TCode Code;
    bool NewSymbols = false;
    TSymbols Symbols{};
    std::vector<std::uint16_t> Ranked; // the strides by rank
    std::vector<TRankedStride> StrideCodes;
    // Indexed by kind | flags << 8: eight bits of kind and two of flags make 1024 entries.
    std::array<std::uint8_t, 1024> CodeOfSymbol{};
};

// A block's low bits are stored as 32-bit numbers, so lowBits must not exceed 32. The shift is
// done in 64 bits, as 1 << 32 would not fit a 32-bit integer.
TLineIndex::TLineIndex(unsigned lowBits)
    : LowBits(lowBits), LowMask((std::uint64_t{1} << lowBits) - 1) {
    Reset(0);
}

void TLineIndex::Reset(std::uint64_t start) {
    Records = 0;
    EndOffset = start;
    // The cached position holds a record number, a start and a pointer into Codes, none of which
    // hold after the records are dropped.
    At = {};
    StartLow.Clear();
    Positions.Clear();
    Highs.clear();
    KindCodes.Clear();
    EmptyInBlock.Clear();
    ExceptionRecords.Clear();
    ExceptionSymbols.Clear();
    Payload.Clear();
    Bits = 0;
    RankStrides.clear();
    Codes.clear();
    // The first code has no buckets, so its escape prefix is a single zero bit and each stride of
    // block 0 is written by value. CodeOf(0) is 0, so this entry has to exist before a record is
    // added.
    Codes.push_back(TCode());
    SymbolTables.clear();
    SymbolTables.push_back(FirstSymbols);
    // Symbols outside the table map to the escape. The loop stops before the sixteenth entry of
    // FirstSymbols, which is only filler, since code 15 itself means an exception.
    CodeOfSymbol.fill(SymbolEscape);
    for (unsigned code = 0; code < SymbolEscape; ++code)
        CodeOfSymbol[FirstSymbols[code]] = static_cast<std::uint8_t>(code);
    NextChunkBlock = 1;
    ChunkFirstRecord = 0;
    SymbolChunkFirstRecord = 0;
    StrideCodes.clear();
    RankedLimit = 0;
    EscapedSeen.clear();
}

void TLineIndex::Clear(std::uint64_t start) {
    Reset(start);
}

void TLineIndex::Release() {
    StartLow.Release();
    Positions.Release();
    KindCodes.Release();
    EmptyInBlock.Release();
    ExceptionRecords.Release();
    ExceptionSymbols.Release();
    Payload.Release();
    Highs = {};
    Codes = {};
    SymbolTables = {};
    RankStrides = {};
    StrideCodes = {};
    EscapedSeen = {};
    // Must come last: Codes and SymbolTables are empty at this point, and Reset puts back the
    // first entry of each, which Add and the readers rely on.
    Reset(0);
}

// Turns the kind filter into a lookup by KindCodes byte for ForEachOfKinds. Only the kind is
// tested, so codes that share a kind and differ in flags pass together. If code 0 alone passes,
// byte 0x10 gives 1 (low record passes), and byte 0xF0 gives 5: the low record passes and the high
// one is an exception, which makes the caller look at its sixteen records one by one.
TLineIndex::TPairTable TLineIndex::PassingPairs(std::size_t chunk,
                                                const std::bitset<256>& kinds) const {
    const TSymbols& symbols = SymbolTables[chunk];
    unsigned passing = 0;
    for (unsigned code = 0; code < SymbolEscape; ++code)
        if (kinds[symbols[code] & 0xFF])
            passing |= 1u << code;
    TPairTable pairs{};
    for (unsigned byte = 0; byte < pairs.size(); ++byte) {
        const unsigned low = byte & 15, high = byte >> 4;
        pairs[byte] =
            static_cast<std::uint8_t>(((passing >> low) & 1) | ((passing >> high) & 1) << 1 |
                                      (low == SymbolEscape || high == SymbolEscape ? 4 : 0));
    }
    return pairs;
}

// Counts elements in use, not reserved room; the payload is counted up to the last word written,
// since StartBlock sizes it ahead for a whole block.
std::size_t TLineIndex::Bytes() const {
    return StartLow.Size() * sizeof(std::uint32_t) + Positions.Size() * sizeof(std::uint64_t) +
           Highs.size() * sizeof(Highs[0]) + KindCodes.Size() + EmptyInBlock.Size() +
           ExceptionRecords.Size() * sizeof(std::uint64_t) +
           ExceptionSymbols.Size() * sizeof(std::uint16_t) +
           static_cast<std::size_t>((Bits + 63) / 64) * sizeof(std::uint64_t) +
           Codes.size() * sizeof(TCode) + SymbolTables.size() * sizeof(TSymbols) +
           RankStrides.size() * sizeof(std::uint16_t) + sizeof CodeOfSymbol +
           StrideCodes.size() * sizeof(TRankedStride) + EscapedSeen.size() * sizeof(std::uint64_t);
}

namespace {

// The sizes are compared first, so std::equal never runs past the end of the second array.
template <typename T> bool SameItems(const TMappedArray<T>& a, const TMappedArray<T>& b) {
    return a.Size() == b.Size() && std::equal(a.Data(), a.Data() + a.Size(), b.Data());
}

} // namespace

bool operator==(const TLineIndex& a, const TLineIndex& b) {
    // The payload's words past the last bit written are room, zeroed alike.
    const auto words = static_cast<std::size_t>((a.Bits + 63) / 64);
    // Bits is compared before the payload, so the word count taken from one index holds for the
    // other too. The cached position At is left out: it depends on what was read last, not on the
    // records.
    return a.LowBits == b.LowBits && a.Records == b.Records && a.EndOffset == b.EndOffset &&
           SameItems(a.StartLow, b.StartLow) && SameItems(a.Positions, b.Positions) &&
           a.Highs == b.Highs && SameItems(a.KindCodes, b.KindCodes) &&
           SameItems(a.ExceptionRecords, b.ExceptionRecords) &&
           SameItems(a.ExceptionSymbols, b.ExceptionSymbols) && a.Bits == b.Bits &&
           std::equal(a.Payload.Data(), a.Payload.Data() + words, b.Payload.Data()) &&
           a.Codes == b.Codes && a.SymbolTables == b.SymbolTables &&
           a.RankStrides == b.RankStrides && a.NextChunkBlock == b.NextChunkBlock &&
           a.ChunkFirstRecord == b.ChunkFirstRecord &&
           a.SymbolChunkFirstRecord == b.SymbolChunkFirstRecord &&
           a.CodeOfSymbol == b.CodeOfSymbol && a.StrideCodes == b.StrideCodes &&
           a.RankedLimit == b.RankedLimit && a.EscapedSeen == b.EscapedSeen &&
           SameItems(a.EmptyInBlock, b.EmptyInBlock);
}

// Works one symbol chunk at a time, because a four-bit code means something only through its
// chunk's table. Counts are added to what the caller passes in, and an empty range adds nothing.
void TLineIndex::CountKinds(std::size_t first, std::size_t last,
                            std::array<std::uint64_t, 256>& counts) const {
    last = std::min(last, Records);
    const auto one = [&](std::size_t index) { ++counts[Symbol(index) & 0xFF]; };
    for (std::size_t index = first; index < last;) {
        const std::size_t chunk = index >> SymbolChunkShift;
        const std::size_t chunkEnd = std::min(last, (chunk + 1) << SymbolChunkShift);
        if (chunkEnd - index < 1024) {
            // Too few for the tables' cost: record by record.
            for (; index < chunkEnd; ++index)
                one(index);
            continue;
        }
        // An odd record sits in the high half of a byte whose low half belongs to the record
        // before the range, so it is counted alone to reach a byte boundary.
        if (index & 1)
            one(index++);
        // The whole bytes between: each byte's two codes counted at once, in four tables in turn
        // so that a run of one byte does not wait on its own count.
        const std::size_t pairs = chunkEnd > index ? (chunkEnd - index) / 2 : 0;
        const std::uint8_t* codes = KindCodes.Data() + (index >> 1);
        std::array<std::array<std::uint32_t, 256>, 4> bytes{};
        std::size_t k = 0;
        for (; k + 4 <= pairs; k += 4) {
            ++bytes[0][codes[k]];
            ++bytes[1][codes[k + 1]];
            ++bytes[2][codes[k + 2]];
            ++bytes[3][codes[k + 3]];
        }
        for (; k < pairs; ++k)
            ++bytes[0][codes[k]];
        std::array<std::uint64_t, 16> byCode{};
        // Splits each byte's tally over its two codes: byte 0x21 seen five times adds five to code
        // 1 and five to code 2.
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint64_t n =
                std::uint64_t{bytes[0][byte]} + bytes[1][byte] + bytes[2][byte] + bytes[3][byte];
            byCode[byte & 15] += n;
            byCode[byte >> 4] += n;
        }
        // Several codes may carry the same kind with different flags, hence the addition into the
        // kind's count.
        const TSymbols& symbols = SymbolTables[chunk];
        for (unsigned code = 0; code < SymbolEscape; ++code)
            counts[symbols[code] & 0xFF] += byCode[code];
        if (byCode[SymbolEscape] > 0) {
            // The exceptions among them, from their own list.
            const std::uint64_t* begin = ExceptionRecords.Data();
            const std::uint64_t* end = begin + ExceptionRecords.Size();
            // Exceptions are taken only from the whole bytes. The odd records at either end go
            // through `one`, which looks up their exceptions itself, so none is counted twice.
            const std::size_t pairsEnd = index + 2 * pairs;
            for (const std::uint64_t* e = std::lower_bound(begin, end, std::uint64_t{index});
                 e != end && *e < pairsEnd; ++e)
                ++counts[ExceptionSymbols[static_cast<std::size_t>(e - begin)] & 0xFF];
        }
        index += 2 * pairs;
        if (index < chunkEnd)
            one(index++);
    }
}

// A block without empty lines is skipped, a block wholly inside the range gives its stored count,
// and only a partly covered block has its lengths decoded. With 1000 records and the range [100,
// 300), block 1 (128 to 255) is never decoded. The unfinished last block counts as whole when the
// range reaches Records.
std::size_t TLineIndex::EmptyLines(std::size_t first, std::size_t last) const {
    last = std::min(last, Records);
    std::size_t empty = 0;
    for (std::size_t index = first; index < last;) {
        const std::size_t block = index >> BlockShift;
        const std::size_t blockStart = block << BlockShift;
        const std::size_t blockEnd = std::min(Records, blockStart + BlockSize);
        const std::size_t end = std::min(last, blockEnd);
        if (EmptyInBlock[block] != 0 && index == blockStart && end == blockEnd) {
            empty += EmptyInBlock[block];
        } else if (EmptyInBlock[block] != 0) {
            for (std::size_t i = index; i < end; ++i)
                empty += Length(i) == 0 ? 1 : 0;
        }
        index = end;
    }
    return empty;
}

// Valid only for a record whose code is SymbolEscape: the search then lands exactly on it, as Add
// appends exceptions in record order. For another record it would give a later record's symbol or
// run off the list.
unsigned TLineIndex::ExceptionSymbol(std::size_t index) const {
    const std::uint64_t* begin = ExceptionRecords.Data();
    const std::uint64_t* found =
        std::lower_bound(begin, begin + ExceptionRecords.Size(), std::uint64_t{index});
    return ExceptionSymbols[static_cast<std::size_t>(found - begin)];
}

// Reverses WriteEscaped. The stream is peeked a second time for the value, which can be 64 bits
// long and so may not fit in one peek along with the prefix and bit count.
std::uint64_t TLineIndex::EscapedStride(const TCode& code, std::uint64_t& bit) const {
    bit += code.Buckets + 1u;
    const unsigned width = static_cast<unsigned>(Peek(bit) & 63) + 1;
    bit += 6;
    // A shift by 64 is undefined, so the full width needs its own mask.
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    const std::uint64_t stride = Peek(bit) & mask;
    bit += width;
    return stride;
}

// Runs at a block boundary before anything of the new block is stored, and reads the tallies
// without changing them. The result depends only on those tallies, as both sorts break ties by
// value, so equal records give equal codes, which operator== relies on.
TLineIndex::TNewCode TLineIndex::BuildCode() const {
    TNewCode fresh;

    // The strides of the chunk that ends here, by count: those ranked, counted as coded, and a
    // sample of those coded by value.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> counted; // (count, stride)
    std::uint64_t ranked = 0;
    for (std::size_t stride = 0; stride < StrideCodes.size(); ++stride)
        if (StrideCodes[stride].Count > 0) {
            counted.emplace_back(StrideCodes[stride].Count, static_cast<std::uint16_t>(stride));
            ranked += StrideCodes[stride].Count;
        }
    // Sorting a copy puts equal strides next to each other, so each run's length is its count. A
    // stride is either ranked or escaped for the whole chunk, so no stride enters `counted` from
    // both sources.
    std::vector<std::uint64_t> seen(EscapedSeen);
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 0; i < seen.size();) {
        std::size_t j = i;
        while (j < seen.size() && seen[j] == seen[i])
            ++j;
        // The limit also makes the stride fit the 16 bits in which ranks store it.
        if (seen[i] < RankedStrideLimit) {
            counted.emplace_back(static_cast<std::uint32_t>(j - i),
                                 static_cast<std::uint16_t>(seen[i]));
            ranked += j - i;
        }
        i = j;
    }
    std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const std::uint64_t records = Records - ChunkFirstRecord;
    if (counted.size() > MaxRanks) {
        // Strides past the last rank will be written by value, so their records leave `ranked` and
        // are charged as escapes below.
        for (std::size_t i = MaxRanks; i < counted.size(); ++i)
            ranked -= counted[i].first;
        counted.resize(MaxRanks);
    }
    // The rest of the chunk's records: strides too long to rank, those cut off above, and those
    // escaped after EscapedSeen was full.
    const std::uint64_t escapes = records - std::min(records, ranked);

    // The bucket widths that code the chunk's strides in the fewest bits: cost[j][p] covers the
    // first p ranks with j buckets.
    const std::size_t m = counted.size();
    // before[r] is how many records the first r ranks cover: counts 50, 30, 20 give 0, 50, 80,
    // 100. A bucket's records are then a single subtraction.
    std::vector<std::uint64_t> before(m + 1, 0);
    for (std::size_t r = 0; r < m; ++r)
        before[r + 1] = before[r] + counted[r].first;
    constexpr std::uint64_t None = UINT64_MAX;
    std::vector<std::uint64_t> cost((MaxBuckets + 1) * (m + 1), None);
    std::vector<std::uint8_t> widthTaken(cost.size(), 0);
    std::vector<std::uint16_t> startTaken(cost.size(), 0);
    auto at = [m](std::size_t j, std::size_t p) { return j * (m + 1) + p; };
    cost[at(0, 0)] = 0;
    for (std::size_t j = 0; j < MaxBuckets; ++j)
        for (std::size_t p = 0; p < m; ++p) {
            if (cost[at(j, p)] == None)
                continue;
            // Bucket j costs j + 1 + width bits a record. For counts 50, 30, 20, one bucket of
            // width 2 takes 300 bits, two buckets at best 200, and three of width 0 take 50 + 60 +
            // 60 = 170. Width 8 spans 256 ranks, more than MaxRanks, so the last rank is always
            // reachable.
            for (unsigned width = 0; width <= 8; ++width) {
                const std::size_t q = std::min(m, p + (std::size_t{1} << width));
                const std::uint64_t c = cost[at(j, p)] + (before[q] - before[p]) * (j + 1 + width);
                if (c < cost[at(j + 1, q)]) {
                    cost[at(j + 1, q)] = c;
                    widthTaken[at(j + 1, q)] = static_cast<std::uint8_t>(width);
                    startTaken[at(j + 1, q)] = static_cast<std::uint16_t>(p);
                }
                // A wider bucket would cover the same ranks at a higher cost.
                if (q == m)
                    break;
            }
        }
    // An escape costs its prefix, the bit count and, taken as typical, two bytes of value.
    std::size_t buckets = 0;
    std::uint64_t best = None;
    // More buckets shorten the frequent strides but lengthen the escape prefix, so escapes are
    // weighed in here. With no ranks only zero buckets is reachable, and the code consists of the
    // escape alone.
    for (std::size_t j = 0; j <= MaxBuckets; ++j)
        if (cost[at(j, m)] != None) {
            const std::uint64_t total = cost[at(j, m)] + escapes * (j + 1 + 6 + 16);
            if (total < best) {
                best = total;
                buckets = j;
            }
        }
    TCode& code = fresh.Code;
    code.Buckets = static_cast<std::uint8_t>(buckets);
    // The tables remember only the last bucket of each best solution, so the buckets are recovered
    // from the end back to rank 0.
    for (std::size_t j = buckets, p = m; j > 0; --j) {
        const unsigned width = widthTaken[at(j, p)];
        code.Width[j - 1] = static_cast<std::uint8_t>(width);
        const std::size_t from = startTaken[at(j, p)];
        code.First[j - 1] = static_cast<std::uint16_t>(from);
        p = from;
    }
    std::uint16_t longest = 0;
    for (const auto& entry : counted) {
        fresh.Ranked.push_back(entry.second);
        longest = std::max(longest, entry.second);
    }
    if (m > 0) {
        // Indexed by stride, up to the longest ranked one; Add compares a stride with this size
        // before looking it up. Entries left at length 0 are strides to escape.
        fresh.StrideCodes.assign(std::size_t{longest} + 1, TRankedStride());
    }
    for (std::size_t j = 0; j < buckets; ++j) {
        const std::size_t first = code.First[j];
        const std::size_t last = std::min(m, first + (std::size_t{1} << code.Width[j]));
        for (std::size_t rank = first; rank < last; ++rank) {
            // The prefix goes in the low bits because Write and Peek work from the low end. In
            // bucket 2 with First 3 and width 2, rank 5 becomes 3 | 2 << 3 = 19 in five bits;
            // Stride counts two trailing ones, reads 2 after the zero and gets 3 + 2 = 5.
            const std::uint32_t bits = ((std::uint32_t{1} << j) - 1) |
                                       static_cast<std::uint32_t>((rank - first) << (j + 1));
            const std::uint32_t length = static_cast<std::uint32_t>(j + 1 + code.Width[j]);
            fresh.StrideCodes[fresh.Ranked[rank]] = {bits, static_cast<std::uint16_t>(length), 0};
        }
    }

    // The early chunks, at blocks 1, 2, 4 up to 512, all lie in symbol chunk 0 and keep its table;
    // from block 1024 on, each chunk brings a new one.
    if ((Records >> SymbolChunkShift) < SymbolTables.size())
        return fresh;
    // The symbols: the fifteen commonest of the chunk, then those of the table before.
    std::array<std::uint32_t, 1024> symbols{};
    // Counted from the codes written rather than as each record is added, which costs the load.
    std::array<std::uint32_t, 16> counts{};
    for (std::size_t record = SymbolChunkFirstRecord; record < Records; ++record)
        ++counts[(KindCodes[record >> 1] >> ((record & 1) * 4)) & 15];
    // Code 15 is skipped, since the exception list below supplies the actual symbols of those
    // records.
    for (unsigned c = 0; c < SymbolEscape; ++c)
        symbols[SymbolTables.back()[c]] += counts[c];
    const std::uint64_t* begin = ExceptionRecords.Data();
    const std::uint64_t* end = begin + ExceptionRecords.Size();
    for (const std::uint64_t* e = std::lower_bound(begin, end, SymbolChunkFirstRecord); e != end;
         ++e)
        ++symbols[ExceptionSymbols[static_cast<std::size_t>(e - begin)]];
    fresh.NewSymbols = true;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> bySymbol; // (count, symbol)
    for (std::size_t s = 0; s < symbols.size(); ++s)
        if (symbols[s] > 0)
            bySymbol.emplace_back(symbols[s], static_cast<std::uint16_t>(s));
    std::sort(bySymbol.begin(), bySymbol.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    fresh.CodeOfSymbol.fill(SymbolEscape);
    unsigned used = 0;
    // Gives the next free code to a symbol that has none yet. The old table's symbols come after
    // the counted ones, so a chunk with few distinct symbols still fills all fifteen codes.
    auto take = [&](std::uint16_t symbol) {
        if (used < SymbolEscape && fresh.CodeOfSymbol[symbol] == SymbolEscape) {
            fresh.Symbols[used] = symbol;
            fresh.CodeOfSymbol[symbol] = static_cast<std::uint8_t>(used++);
        }
    };
    for (const auto& entry : bySymbol)
        take(entry.second);
    for (unsigned c = 0; c < SymbolEscape; ++c)
        take(SymbolTables.back()[c]);
    return fresh;
}

// Room in all three tables is reserved before UseCode appends to any, so it cannot stop halfway
// and leave them out of step.
void TLineIndex::StartChunk() {
    TNewCode fresh = BuildCode();
    Grow(Codes, Codes.size() + 1);
    Grow(SymbolTables, SymbolTables.size() + 1);
    Grow(RankStrides, RankStrides.size() + fresh.Ranked.size());
    UseCode(fresh);
}

void TLineIndex::UseCode(TNewCode& fresh) {
    // Taken before the insertion: the new strides start where the list ends now.
    fresh.Code.RankBase = static_cast<std::uint32_t>(RankStrides.size());
    RankStrides.insert(RankStrides.end(), fresh.Ranked.begin(), fresh.Ranked.end());
    Codes.push_back(fresh.Code);
    At = {}; // it may point into the codes as they were
    // The new entries start with zero counts, and EscapedSeen is emptied with them, so the next
    // code is built from this chunk's records alone.
    StrideCodes.swap(fresh.StrideCodes);
    RankedLimit = StrideCodes.size();
    EscapedSeen.clear();
    ChunkFirstRecord = Records;
    if (fresh.NewSymbols) {
        SymbolTables.push_back(fresh.Symbols);
        CodeOfSymbol = fresh.CodeOfSymbol;
        SymbolChunkFirstRecord = Records;
    }
    const std::size_t block = Records >> BlockShift;
    // The distance doubles until it reaches 1024 blocks: block 1 leads to 2, 512 to 1024, 1024 to
    // 2048 and 2048 to 3072.
    NextChunkBlock = block + std::min(block, ChunkBlocks);
    // Readers find a chunk's code by its first block.
    assert(CodeOf(block) == Codes.size() - 1 && CodeOf(NextChunkBlock) == Codes.size());
    assert((Records >> SymbolChunkShift) == SymbolTables.size() - 1);
}

// Reserves everything first and appends the block's own entries last, so a failed reservation
// leaves no half-started block and the next Add tries again. A chunk already begun is not built
// twice, as UseCode has moved NextChunkBlock on.
void TLineIndex::StartBlock() {
    const std::size_t block = Records >> BlockShift;
    // A failure here leaves the records as they were; only the code of the blocks to come may
    // have changed, which no reader sees.
    if (block == NextChunkBlock)
        StartChunk();
    // Room for the whole block, so that adding its records allocates nothing.
    Grow(StartLow, StartLow.Size() + 1);
    Grow(Positions, Positions.Size() + 1);
    Grow(Highs, Highs.size() + 1);
    Grow(KindCodes, KindCodes.Size() + BlockSize / 2);
    Grow(EmptyInBlock, EmptyInBlock.Size() + 1);
    Grow(ExceptionRecords, ExceptionRecords.Size() + BlockSize);
    Grow(ExceptionSymbols, ExceptionSymbols.Size() + BlockSize);
    Grow(EscapedSeen, std::min(EscapedSeen.size() + BlockSize, MaxEscapedSeen));
    // The longest code of each record, and the word Peek reads after the last; zeroed, as Write
    // only sets bits.
    const std::size_t words =
        static_cast<std::size_t>((Bits + BlockSize * (MaxBuckets + 1 + 6 + 64)) / 64 + 2);
    // The payload keeps its size between blocks, so only the shortfall is added. From Bits 0 it
    // becomes 128 * 85 / 64 + 2 = 172 words; if the first block then used 1000 bits, the second
    // asks for 187 and zeroes 15 more.
    if (words > Payload.Size()) {
        Grow(Payload, words);
        const std::size_t before = Payload.Size();
        Payload.Resize(words);
        std::fill(Payload.Data() + before, Payload.Data() + words, 0);
    }

    const std::uint64_t high = EndOffset >> LowBits;
    // No entry is made while the high bits are still 0, which HighOf returns for blocks before the
    // first step. With 32 low bits, a block starting at 0x100000005 records high 1 here and 5 in
    // StartLow.
    if (high != (Highs.empty() ? 0 : Highs.back().second))
        Highs.emplace_back(block, high);
    StartLow.PushBack(static_cast<std::uint32_t>(EndOffset & LowMask));
    Positions.PushBack(Bits);
    EmptyInBlock.PushBack(0);
}

void TLineIndex::AddException(unsigned symbol) {
    // Add calls this before it raises Records, so Records is the number of the record being added.
    ExceptionRecords.PushBack(Records);
    ExceptionSymbols.PushBack(static_cast<std::uint16_t>(symbol));
}

// With no buckets, stride 300 takes 16 bits: a zero, then 8 in six bits for its nine-bit width,
// then the value. Stride 0 is given one bit, as the width is stored less one.
void TLineIndex::WriteEscaped(std::uint64_t stride) {
    const unsigned buckets = Codes.back().Buckets;
    Write((std::uint64_t{1} << buckets) - 1, buckets + 1);
    const unsigned width = std::max(1u, static_cast<unsigned>(std::bit_width(stride)));
    Write(width - 1, 6);
    Write(stride, width);
    // Past the limit strides are still written but no longer remembered; BuildCode sees them only
    // as records without a rank.
    if (EscapedSeen.size() < MaxEscapedSeen)
        EscapedSeen.push_back(stride);
}
