#pragma once
// TReadCache reads one log file front to back in 16 KiB blocks. It takes the
// file's size once, at Open, and delivers at most that many bytes, so a server that keeps
// appending never makes a load chase the end of the file. Blocks lie at multiples of 16 KiB in
// the file whatever byte the data starts at, so that a caller can fingerprint the file block by
// block across loads that start at different bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

class TReadCache {
public:
    static constexpr std::uint32_t BlockSize = 16384;
    // Blocks are read from the file this many bytes at a time: a read costs a system call
    // whatever its size, and one per block took a quarter of a load.
    static constexpr std::uint32_t ChunkSize = 8 * BlockSize;
    // The smallest part a failed read is tried again in: the page cache's unit, below which a
    // file system does not fail a part of a file on its own.
    static constexpr std::uint32_t PageSize = 4096;

    TReadCache() = default;
    ~TReadCache();
    TReadCache(const TReadCache&) = delete;
    TReadCache& operator=(const TReadCache&) = delete;

    // Opens an existing regular file for reading and takes its size; true on success. While
    // already open it changes nothing and returns true. With `start`, the data begins at that
    // byte of the file (a later part of a file read before); FileSize counts from there.
    bool Open(const std::string& path, std::uint64_t start = 0);
    void Close();
    void Rewind();
    // Delivers, in place of the open file's bytes, the bytes `source` gives: a compressed file's
    // contents, decompressed as they are read, front to back. Their size is not known
    // beforehand: fewer bytes than asked end them, as a file cut short after Open ends its data.
    using TSource = std::function<std::size_t(std::uint64_t offset, std::size_t length, char* out)>;
    void ReadFrom(TSource source);

    // The next byte; false at the end, after which the reader stands at the first byte again.
    bool ReadChar(std::uint8_t& byte);

    // The next line, without its CR and without an LF right after it. False when no further
    // complete line exists: a last line without CR, or whose CR is the file's last byte, is
    // not delivered (its line end may still be on the way).
    bool ReadLine(std::string& line);

    // As ReadLine, but appends the line to `out` (anything with Append(const char*, size_t))
    // instead of replacing it; on false, whatever was appended is no line and the caller drops
    // it. Finds the line end inside the block, so a line costs one copy per block it spans.
    template <typename TOut> bool AppendLine(TOut& out);

    bool IsOpen() const { return Handle >= 0; }
    // The file offset of the next byte a line would begin with: after the last complete line
    // delivered, its line end included. Valid between successful reads.
    std::uint64_t Offset() const;
    // Identity of the open file, so a later reader can tell it is the same file.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // Called every 4 MiB read with the file offset reached and the offset the data ends at.
    std::function<void(std::uint64_t done, std::uint64_t end)> OnProgress;
    // Called once for every block read, with its file offset and bytes, when the reader is done
    // with it: before the next block overwrites it, on rewinding, or on ReportBlock.
    std::function<void(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length)>
        OnBlockDone;
    // Reports the block in the buffer to OnBlockDone now, if not yet reported.
    void ReportBlock();

    int Handle = -1;
    // The block being delivered: BlockLength bytes inside Chunk.
    const std::uint8_t* Buffer = nullptr;
    std::uint64_t FileSize = 0;
    std::uint64_t BlockCount = 0;
    std::uint32_t TailSize = 0;
    std::uint64_t BlocksRead = 0;
    std::uint16_t BlockLength = 0;
    std::uint16_t Position = 0;
    std::uint64_t Start = 0;
    std::uint64_t Base = 0; // the start of the block that holds Start

private:
    bool AllDelivered() const;
    // Makes Buffer[Position] the next byte to deliver, reading a block when needed; false (and
    // rewound) at the end.
    bool PrepareByte();
    void ReadBlock();
    void ReadChunk(std::uint64_t first);
    void SetSize(std::uint64_t size);
    bool FinishLine();
    std::size_t Fetch(std::uint64_t offset, std::size_t length, char* out);

    TSource Source;

    // A byte read after a lone CR: it begins the next line instead of being lost.
    bool HasPending = false;
    std::uint8_t Pending = 0;
    bool BlockReported = true;
    // The blocks read ahead: ChunkBytes bytes from block ChunkFirst on.
    static constexpr std::uint32_t ChunkBlocks = ChunkSize / BlockSize;
    std::uint8_t Chunk[ChunkSize] = {};
    std::uint64_t ChunkFirst = 0;
    std::uint32_t ChunkBytes = 0;
};

template <typename TOut> bool TReadCache::AppendLine(TOut& out) {
    constexpr std::uint8_t CR = 13;
    if (HasPending) {
        HasPending = false;
        if (Pending == CR)
            return FinishLine();
        out.Append(reinterpret_cast<const char*>(&Pending), 1);
    }
    for (;;) {
        if (!PrepareByte())
            return false;
        const std::uint32_t end = (BlocksRead == BlockCount + 1) ? TailSize : BlockSize;
        const std::uint8_t* start = Buffer + Position;
        const std::size_t available = end - Position;
        const void* cr = std::memchr(start, CR, available);
        if (cr == nullptr) {
            out.Append(reinterpret_cast<const char*>(start), available);
            Position = static_cast<std::uint16_t>(end);
            continue;
        }
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - start);
        out.Append(reinterpret_cast<const char*>(start), length);
        Position = static_cast<std::uint16_t>(Position + length + 1);
        return FinishLine();
    }
}
