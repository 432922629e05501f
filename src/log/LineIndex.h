#pragma once
// Where each record's line lies in the log's bytes, its first byte and two flags (whether an LF
// followed its CR, whether it is an error line that names a violation), in about a byte and a
// third a record on a server's log. A record's line, without its line end, is the bytes from its
// start up to the CR before the next record's start.
//
// Records go in blocks of 128. A block keeps where its first record starts (the low 32 bits; the
// high bits step only every 4 GiB, so they are kept as a short list of the blocks where they
// change) and where its records' strides (start to next start) begin in a bit stream. A stride is
// coded by its rank among the strides that were frequent just before: a line length the server
// writes often takes four to six bits, a rare one a few more, an unknown one its own bit count and
// value. Kind and flags together are one symbol, coded in four bits through a table of the fifteen
// symbols that were frequent just before; any other symbol is an exception kept in a sorted list.
// The tables are rebuilt from the counts of the records before them every so many blocks (after
// 1, 2, 4 ... blocks, then every 256), so the code follows the log without a second pass and an
// appended record costs only its own bits.
//
// Reading a record's start decodes the strides before it in its block; the position reached is
// kept, so that visiting records in increasing order decodes each stride once. That position is
// why the index must be used from one thread at a time.

#include "MappedArray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TLineIndex {
public:
    enum : std::uint8_t { LfFollows = 1, Violation = 2 };

    // `lowBits` below 32 only to try the 64-bit paths on small data.
    explicit TLineIndex(unsigned lowBits = 32);

    std::size_t Count() const { return Records; }
    // Where record `index` starts; Start(Count()) is just after the last line end.
    std::uint64_t Start(std::size_t index) const {
        if (index >= Records)
            return EndOffset;
        return Seek(index).Start;
    }
    std::uint64_t End() const { return EndOffset; }
    std::size_t Length(std::size_t index) const {
        return static_cast<std::size_t>(Seek(index).Stride - 1 -
                                        ((Symbol(index) >> 8) & LfFollows));
    }
    // The line's first byte; a blank for an empty line.
    char Kind(std::size_t index) const { return static_cast<char>(Symbol(index) & 0xFF); }
    bool Has(std::size_t index, std::uint8_t flag) const {
        return ((Symbol(index) >> 8) & flag) != 0;
    }

    // Calls `visit(index, start, length, kind)` for each record of [first, last) in order,
    // each stride decoded once and nothing looked up twice: a pass over every line of a stretch.
    template <typename Visit>
    void ForEachLine(std::size_t first, std::size_t last, Visit&& visit) const {
        ForEachRecord(
            first, last,
            [&](std::size_t index, std::uint64_t start, std::uint64_t stride, unsigned symbol) {
                visit(index, start,
                      static_cast<std::size_t>(stride - 1 - ((symbol >> 8) & LfFollows)),
                      static_cast<char>(symbol & 0xFF));
            });
    }
    // The same with each record as Add took it: `visit(index, start, stride, symbol)`, the
    // symbol being kind | flags << 8.
    template <typename Visit>
    void ForEachRecord(std::size_t first, std::size_t last, Visit&& visit) const;

    // Adds to `counts[kind]` the records of [first, last) of each kind, a chunk's fifteen common
    // symbols counted from their four bits without decoding a record.
    void CountKinds(std::size_t first, std::size_t last,
                    std::array<std::uint64_t, 256>& counts) const;
    // How many records of [first, last) hold an empty line (a line end alone).
    std::size_t EmptyLines(std::size_t first, std::size_t last) const;
    // False when record `index` surely holds a line that is not empty: its block has none.
    bool MayBeEmpty(std::size_t index) const { return EmptyInBlock[index >> BlockShift] != 0; }

    // Calls `visit(index)` for each record of [first, last) whose kind is set in `kinds`, in
    // increasing order. Which of a chunk's fifteen common symbols pass is decided once for the
    // chunk, so a record costs a look at its four bits.
    template <typename Visit>
    void ForEachOfKinds(std::size_t first, std::size_t last, const std::bitset<256>& kinds,
                        Visit&& visit) const;

    // Starts over with no records, the first to start at `start`.
    void Clear(std::uint64_t start = 0);
    void Release();

    // Appends a record whose line starts at End() and whose successor starts at `next`. Either
    // the whole record is added or, on bad_alloc, nothing.
    void Add(std::uint64_t next, char kind, std::uint8_t flags) {
        // Only a block's first record may allocate, and it makes room for the whole block.
        if ((Records & (BlockSize - 1)) == 0) [[unlikely]]
            StartBlock();
        const unsigned symbol = static_cast<unsigned char>(kind) | (flags & 3u) << 8;
        const unsigned code = CodeOfSymbol[symbol];
        if (Records & 1)
            KindCodes[KindCodes.Size() - 1] |= static_cast<std::uint8_t>(code << 4);
        else
            KindCodes.PushBack(static_cast<std::uint8_t>(code));
        if (code == SymbolEscape) [[unlikely]]
            AddException(symbol);
        const std::uint64_t stride = next - EndOffset;
        if (stride == 1u + (flags & LfFollows)) [[unlikely]]
            ++EmptyInBlock[EmptyInBlock.Size() - 1];
        TRankedStride* ranked = stride < RankedLimit ? &StrideCodes[stride] : nullptr;
        if (ranked != nullptr && ranked->Length != 0) [[likely]] {
            Write(ranked->Code, ranked->Length);
            ++ranked->Count;
        } else {
            WriteEscaped(stride);
        }
        EndOffset = next;
        ++Records;
    }

    // The bytes the index takes.
    std::size_t Bytes() const;

    // Whether two indexes hold the same records coded alike, down to the counts the next
    // chunk's code will be built from.
    friend bool operator==(const TLineIndex& a, const TLineIndex& b);

private:
    static constexpr unsigned BlockShift = 7;
    static constexpr std::size_t BlockSize = std::size_t{1} << BlockShift;
    // A table of codes is rebuilt at most every this many blocks.
    static constexpr unsigned ChunkShift = 10;
    static constexpr std::size_t ChunkBlocks = std::size_t{1} << ChunkShift;
    // The symbol table changes only every this many records, so that finding a record's table,
    // which the kind filter does for every record, takes a shift.
    static constexpr unsigned SymbolChunkShift = ChunkShift + BlockShift;
    static constexpr unsigned MaxBuckets = 14;
    static constexpr std::size_t MaxRanks = 255;
    // Strides ranked must be below this; longer lines are always coded by value.
    static constexpr std::uint64_t RankedStrideLimit = 65536;
    // How many strides coded by value a chunk remembers for the next table.
    static constexpr std::size_t MaxEscapedSeen = 4096;
    static constexpr unsigned SymbolEscape = 15;

    // The code of the strides and symbols of the blocks of one chunk. A stride's code is bucket
    // j's prefix (j one bits and a zero), then its rank less First[j] in Width[j] bits; the
    // prefix of bucket Buckets is the escape: six bits of bit count less one, then the stride.
    struct TCode {
        std::uint32_t RankBase = 0; // the strides by rank start at RankStrides[RankBase]
        std::uint8_t Buckets = 0;
        std::array<std::uint8_t, MaxBuckets> Width{};
        std::array<std::uint16_t, MaxBuckets> First{};
        bool operator==(const TCode&) const = default;
    };
    // Kind byte | flags << 8 of each 4-bit symbol code; code 15 is an exception.
    using TSymbols = std::array<std::uint16_t, 16>;
    // The encoder's entry for a stride: its code and length (0 when not ranked), and its count.
    struct TRankedStride {
        std::uint32_t Code = 0;
        std::uint16_t Length = 0;
        std::uint32_t Count = 0;
        bool operator==(const TRankedStride&) const = default;
    };
    // A table built for the next chunk, with what the encoder needs of it.
    struct TNewCode;

    // The position of record `Record`: where it starts, its stride, and where the next
    // stride's code begins in the code of its block.
    struct TSeek {
        std::size_t Record = SIZE_MAX;
        std::uint64_t Start = 0;
        std::uint64_t Stride = 0;
        std::uint64_t Bit = 0;
        const TCode* Code = nullptr;
    };

    // For each byte of two codes: bit 0 the first record passes, bit 1 the second, bit 2 either
    // code is an exception to be looked up.
    using TPairTable = std::array<std::uint8_t, 256>;
    TPairTable PassingPairs(std::size_t chunk, const std::bitset<256>& kinds) const;

    unsigned Symbol(std::size_t index) const {
        const unsigned code = (KindCodes[index >> 1] >> ((index & 1) * 4)) & 15;
        if (code == SymbolEscape) [[unlikely]]
            return ExceptionSymbol(index);
        return SymbolTables[index >> SymbolChunkShift][code];
    }
    unsigned ExceptionSymbol(std::size_t index) const;
    // The code of a block's chunk: chunks start at blocks 0, 1, 2, 4 ... ChunkBlocks, then
    // every ChunkBlocks blocks, each with a code of its own.
    static std::size_t CodeOf(std::size_t block) {
        return block < ChunkBlocks ? static_cast<std::size_t>(std::bit_width(block))
                                   : ChunkShift + (block >> ChunkShift);
    }
    std::uint64_t BlockStart(std::size_t block) const {
        return (HighOf(block) << LowBits) | StartLow[block];
    }
    // The place of the thread that asks (see TAsideSeeks), moved to record `index`.
    const TSeek& Seek(std::size_t index) const {
        TSeek& at = Place();
        if (at.Record == index)
            return at;
        const std::size_t block = index >> BlockShift;
        if (at.Record > index || (at.Record >> BlockShift) != block) {
            at.Record = block << BlockShift;
            at.Start = BlockStart(block);
            at.Bit = Positions[block];
            at.Code = &Codes[CodeOf(block)];
            at.Stride = Stride(*at.Code, at.Bit);
        }
        while (at.Record < index) {
            at.Start += at.Stride;
            ++at.Record;
            at.Stride = Stride(*at.Code, at.Bit);
        }
        return at;
    }
    struct TAsideSeek {
        const TLineIndex* Index = nullptr;
        TSeek At;
    };
    static inline thread_local TAsideSeek* Aside = nullptr;
    TSeek& Place() const {
        if (Aside == nullptr) [[likely]]
            return At;
        if (Aside->Index != this) {
            Aside->Index = this;
            Aside->At = {};
        }
        return Aside->At;
    }

public:
    // While one is alive on a thread (one of the threads of a pass split over several), the
    // seeks there keep a place of their own: the index's own place is its owner's thread's.
    // The index must not change while one is alive.
    class TAsideSeeks {
    public:
        TAsideSeeks() : Was(Aside) { Aside = &Mine; }
        ~TAsideSeeks() { Aside = Was; }
        TAsideSeeks(const TAsideSeeks&) = delete;
        TAsideSeeks& operator=(const TAsideSeeks&) = delete;

    private:
        TAsideSeek Mine;
        TAsideSeek* Was;
    };

private:
    // 64 bits of the stream from `bit` on.
    std::uint64_t Peek(std::uint64_t bit) const {
        const std::size_t word = static_cast<std::size_t>(bit >> 6);
        const unsigned shift = static_cast<unsigned>(bit & 63);
        return (Payload[word] >> shift) | ((Payload[word + 1] << 1) << (63 - shift));
    }
    // Decodes the stride whose code begins at `bit` and moves `bit` past it.
    std::uint64_t Stride(const TCode& code, std::uint64_t& bit) const {
        const std::uint64_t x = Peek(bit);
        const unsigned bucket = static_cast<unsigned>(std::countr_one(x));
        if (bucket < code.Buckets) [[likely]] {
            const unsigned width = code.Width[bucket];
            const unsigned rank = code.First[bucket] +
                                  static_cast<unsigned>((x >> (bucket + 1)) & ((1u << width) - 1));
            bit += bucket + 1 + width;
            return RankStrides[code.RankBase + rank];
        }
        return EscapedStride(code, bit);
    }
    std::uint64_t EscapedStride(const TCode& code, std::uint64_t& bit) const;

    // The high bits of the start of `block`: those of the last step at or before it.
    std::uint64_t HighOf(std::size_t block) const {
        if (Highs.empty() || block < Highs.front().first)
            return 0;
        if (block >= Highs.back().first)
            return Highs.back().second;
        const auto after =
            std::upper_bound(Highs.begin(), Highs.end(), block,
                             [](std::size_t b, const std::pair<std::size_t, std::uint64_t>& step) {
                                 return b < step.first;
                             });
        return std::prev(after)->second;
    }

    // The code for the chunk that starts now, from the counts of the one before; the symbol table
    // too when a symbol chunk starts.
    TNewCode BuildCode() const;
    // Builds the next chunk's code and encodes with it from the next record on.
    void StartChunk();
    void UseCode(TNewCode& fresh);
    // Starts the block of the next record; the only step of adding that allocates.
    void StartBlock();
    void AddException(unsigned symbol);
    void WriteEscaped(std::uint64_t stride);
    void Write(std::uint64_t value, unsigned bits) {
        const std::size_t word = static_cast<std::size_t>(Bits >> 6);
        const unsigned shift = static_cast<unsigned>(Bits & 63);
        Payload[word] |= value << shift;
        if (shift + bits > 64)
            Payload[word + 1] |= value >> (64 - shift);
        Bits += bits;
    }
    void Reset(std::uint64_t start);

    unsigned LowBits;
    std::uint64_t LowMask;
    std::size_t Records = 0;
    std::uint64_t EndOffset = 0;
    mutable TSeek At;

    // Per block: the low bits of its start, and where its strides begin in the stream.
    TMappedArray<std::uint32_t> StartLow;
    TMappedArray<std::uint64_t> Positions;
    // (first block, high bits) wherever the high bits change; none below 4 GiB.
    std::vector<std::pair<std::size_t, std::uint64_t>> Highs;
    // Two 4-bit symbol codes a byte, the even record in the low half.
    TMappedArray<std::uint8_t> KindCodes;
    // Per block: how many of its records hold an empty line, so that a count over many records
    // (the summary's rows per launch) need not decode each one's stride.
    TMappedArray<std::uint8_t> EmptyInBlock;
    // Records whose symbol is not in their chunk's table, in order, and their symbols.
    TMappedArray<std::uint64_t> ExceptionRecords;
    TMappedArray<std::uint16_t> ExceptionSymbols;
    // The strides' codes; one zero word always follows the last bit written.
    TMappedArray<std::uint64_t> Payload;
    std::uint64_t Bits = 0;
    std::vector<TCode> Codes;
    std::vector<TSymbols> SymbolTables;
    std::vector<std::uint16_t> RankStrides;

    // The encoder's side of the current code, and the counts its successor is built from.
    std::size_t NextChunkBlock = 1;
    std::size_t ChunkFirstRecord = 0;
    std::size_t SymbolChunkFirstRecord = 0;
    std::array<std::uint8_t, 1024> CodeOfSymbol{};
    // Per stride below its size.
    std::vector<TRankedStride> StrideCodes;
    std::uint64_t RankedLimit = 0; // StrideCodes.size()
    std::vector<std::uint64_t> EscapedSeen;
};

template <typename Visit>
void TLineIndex::ForEachRecord(std::size_t first, std::size_t last, Visit&& visit) const {
    last = std::min(last, Records);
    if (first >= last)
        return;
    TSeek at = Seek(first);
    for (;;) {
        visit(at.Record, at.Start, at.Stride, Symbol(at.Record));
        if (at.Record + 1 == last)
            break;
        ++at.Record;
        at.Start += at.Stride;
        if ((at.Record & (BlockSize - 1)) == 0) {
            const std::size_t block = at.Record >> BlockShift;
            at.Bit = Positions[block];
            at.Code = &Codes[CodeOf(block)];
        }
        at.Stride = Stride(*at.Code, at.Bit);
    }
    // The next seek goes on from here.
    Place() = at;
}

template <typename Visit>
void TLineIndex::ForEachOfKinds(std::size_t first, std::size_t last, const std::bitset<256>& kinds,
                                Visit&& visit) const {
    last = std::min(last, Records);
    const auto one = [&](std::size_t index) {
        if (kinds[Symbol(index) & 0xFF])
            visit(index);
    };
    for (std::size_t index = first; index < last;) {
        const std::size_t chunk = index >> SymbolChunkShift;
        const std::size_t chunkEnd = std::min(last, (chunk + 1) << SymbolChunkShift);
        const TPairTable pairs = PassingPairs(chunk, kinds);
        for (; index < chunkEnd && (index & 15) != 0; ++index)
            one(index);
        // Sixteen records at a time: their passing bits gathered without a branch, then
        // visited by the bits set, so a record that fails costs no guess of the processor's.
        for (; index + 16 <= chunkEnd; index += 16) {
            const std::uint8_t* codes = KindCodes.Data() + (index >> 1);
            unsigned passing = 0, either = 0;
            for (unsigned pair = 0; pair < 8; ++pair) {
                const unsigned bits = pairs[codes[pair]];
                passing |= (bits & 3u) << (2 * pair);
                either |= bits;
            }
            if (either & 4) [[unlikely]] {
                for (std::size_t k = 0; k < 16; ++k)
                    one(index + k);
                continue;
            }
            for (; passing != 0; passing &= passing - 1)
                visit(index + static_cast<unsigned>(std::countr_zero(passing)));
        }
        for (; index < chunkEnd; ++index)
            one(index);
    }
}
