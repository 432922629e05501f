#pragma once
// TGzIndex reads a gzip file (of one member or several) in place, without unpacking it to disk.
// One pass decompresses it front to back and hands the bytes on; on the way it keeps a restart
// point about every megabyte of output: where the decompressor stood in the compressed file, to
// the bit, and the 32 KiB of output before it, which the next bytes may refer back to. Any part
// of the output is read again later by decompressing from the nearest restart point before it.
// The windows are kept compressed, so the points take about a hundredth of the output's size or
// less.
//
// A damaged or cut archive ends the output where the damage shows: the bytes before it are
// delivered and read back as any others, and Damage() says where and what.

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Whether the log at `path` is a compressed file, read in place: its name ends in ".gz".
bool IsCompressedName(std::string_view path);

class TGzIndex : public TByteSource {
public:
    // Output between restart points, at least.
    static constexpr std::uint64_t Span = std::uint64_t{1} << 20;
    // What the restart points may take at most, as a share of the output so far: where the
    // windows do not compress (random data) the points stand further apart.
    static constexpr double MaxRestartShare = 0.025;

    enum class TDamageKind { None, Cut, Damaged };
    struct TDamage {
        TDamageKind Kind = TDamageKind::None;
        std::uint64_t Offset = 0;      // in the output: every byte before it was delivered
        std::uint64_t InputOffset = 0; // in the compressed file, about where it showed
        std::string Message;           // the decompressor's words for it
    };

    // Takes ownership of `fd`, a compressed file open for reading.
    explicit TGzIndex(int fd);
    ~TGzIndex() override;
    TGzIndex(const TGzIndex&) = delete;
    TGzIndex& operator=(const TGzIndex&) = delete;

    // The pass: decompresses the next bytes into `out`, as many as fit; fewer only once the pass
    // has ended (at the archive's end or at damage), and none from then on.
    std::size_t Next(char* out, std::size_t length);
    // The whole pass, handing each piece of output to `deliver` in order.
    void Scan(const std::function<void(const char* bytes, std::size_t length)>& deliver);
    bool Finished() const { return PassEnded; }
    // The output delivered so far; once Finished(), all there is.
    std::uint64_t Size() const { return Out; }
    // How far the pass has read the compressed file, and its size.
    std::uint64_t InputDone() const;
    std::uint64_t InputSize() const { return CompressedSize; }
    const TDamage& Damage() const { return Found; }
    // Whether `path` names the file this index reads, as it was when opened: the same file, of
    // the same size and time of change.
    bool SameFileAs(const std::string& path) const;

    // Reads delivered output again, from the nearest restart point (or on from the last read,
    // when that is nearer, so that reading front to back decompresses each byte once).
    std::size_t Read(std::uint64_t offset, std::size_t length, char* out) const override;

    // The memory the restart points take, and how many there are.
    std::size_t RestartBytes() const;
    std::size_t RestartCount() const { return Points.size(); }

private:
    struct TPoint {
        std::uint64_t Out = 0;         // the output offset it restarts at
        std::uint64_t In = 0;          // the first whole compressed byte still to read
        std::uint8_t Bits = 0;         // bits of the byte before In still to read
        bool Packed = false;           // Window holds the window deflated
        std::uint32_t WindowBytes = 0; // the window's length as output
        std::uint32_t Stored = 0;
        std::unique_ptr<std::uint8_t[]> Window;
    };
    struct TStream; // the decompressor's state, apart from zlib's header

    bool FillInput(TStream& stream, std::uint64_t& at, std::uint8_t* buffer,
                   std::size_t size) const;
    // After a member: a next member, padding of zero bytes to the end, or anything else.
    bool BeginMember();
    void AddPoint();
    void SetDamage(TDamageKind kind, const char* message);
    void EndPass();
    // Makes the read stream start at `point`.
    bool Restart(const TPoint& point) const;
    // Decompresses the read stream's next piece into its chunk; false when the file gave less.
    bool Advance() const;

    int Handle = -1;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Device = 0, Inode = 0;
    std::int64_t ChangeSeconds = 0, ChangeNanoseconds = 0;
    std::vector<TPoint> Points;
    std::uint64_t Out = 0;
    TDamage Found;

    // The pass.
    std::unique_ptr<TStream> Pass;
    std::unique_ptr<std::uint8_t[]> PassInput;
    std::uint64_t PassAt = 0; // the compressed offset the next input is read from
    bool PassEnded = false;
    bool InMember = false;
    std::uint64_t Members = 0;

    // Reads: a stream of their own, and the piece of output it made last.
    mutable std::unique_ptr<TStream> Reader;
    mutable std::unique_ptr<std::uint8_t[]> ReaderInput;
    mutable std::unique_ptr<char[]> Chunk;
    mutable std::uint64_t ReaderAt = 0;  // the compressed offset its next input is read from
    mutable std::uint64_t ReaderOut = 0; // the output offset it makes next
    mutable bool ReaderReady = false;
    mutable bool ReaderRaw = false;
    mutable std::uint64_t ChunkStart = 0;
    mutable std::size_t ChunkLength = 0;
};
