#include "Cache.h"

#include "MyUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::uint8_t LF = 10;
} // namespace

TReadCache::~TReadCache() {
    Close();
}

bool TReadCache::Open(const std::string& path, std::uint64_t start) {
    if (IsOpen())
        return true;
    struct stat info {};
    const int fd = OpenRegularFile(path, &info);
    const off_t end = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    if (end < 0 || static_cast<std::uint64_t>(end) < start) {
        if (fd >= 0)
            ::close(fd);
        Handle = -1;
        SetSize(0);
        BlocksRead = 0;
        Position = 0;
        HasPending = false;
        return false;
    }
    Handle = fd;
    Device = info.st_dev;
    Inode = info.st_ino;
    Start = start;
    Base = start & ~std::uint64_t{BlockSize - 1};
    SetSize(static_cast<std::uint64_t>(end) - Base);
    Rewind();
    return true;
}

void TReadCache::ReadFrom(TSource source) {
    Source = std::move(source);
    Start = 0;
    Base = 0;
    SetSize(std::uint64_t{1} << 62); // no end but the one the source gives
    Rewind();
}

std::size_t TReadCache::Fetch(std::uint64_t offset, std::size_t length, char* out) {
    return Source ? Source(offset, length, out) : ReadAt(Handle, offset, length, out);
}

void TReadCache::Close() {
    ReportBlock();
    Source = nullptr;
    if (IsOpen())
        ::close(Handle);
    Handle = -1;
}

void TReadCache::Rewind() {
    ReportBlock();
    BlocksRead = 0;
    Position = 0;
    HasPending = false;
    ChunkFirst = 0;
    ChunkBytes = 0;
}

void TReadCache::ReportBlock() {
    if (BlockReported || BlocksRead == 0)
        return;
    BlockReported = true;
    if (OnBlockDone && BlockLength > 0)
        OnBlockDone(Base + (BlocksRead - 1) * std::uint64_t{BlockSize}, Buffer, BlockLength);
}

std::uint64_t TReadCache::Offset() const {
    const std::uint64_t read =
        BlocksRead == 0 ? Start - Base : (BlocksRead - 1) * std::uint64_t{BlockSize} + Position;
    return Base + read - (HasPending ? 1 : 0);
}

// `span` counts from Base; FileSize from Start.
void TReadCache::SetSize(std::uint64_t span) {
    span = std::max(span, Start - Base);
    FileSize = span - (Start - Base);
    BlockCount = span >> 14;
    TailSize = static_cast<std::uint32_t>(span & 0x3FFF);
}

bool TReadCache::AllDelivered() const {
    if (TailSize > 0)
        return BlocksRead == BlockCount + 1 && Position == TailSize;
    return BlocksRead == BlockCount && Position == BlockSize;
}

void TReadCache::ReadBlock() {
    ReportBlock();
    BlockLength = static_cast<std::uint16_t>(BlocksRead < BlockCount ? BlockSize : TailSize);
    ++BlocksRead;
    if (OnProgress && BlocksRead % 256 == 0)
        OnProgress(Base + BlocksRead * std::uint64_t{BlockSize}, Start + FileSize);
    const std::uint64_t block = BlocksRead - 1;
    if (ChunkBytes == 0 || block < ChunkFirst || block >= ChunkFirst + ChunkBlocks)
        ReadChunk(block);
    const std::uint32_t inChunk = static_cast<std::uint32_t>(block - ChunkFirst) * BlockSize;
    Buffer = Chunk + inChunk;
    const std::uint32_t got =
        std::min<std::uint32_t>(BlockLength, ChunkBytes > inChunk ? ChunkBytes - inChunk : 0);
    BlockReported = false;
    if (got == BlockLength)
        return;
    // The file was cut short after Open: the data ends with the last byte actually read, so
    // nothing left in the buffer from an earlier block is ever delivered as new.
    const std::uint64_t blockStart = (BlocksRead - 1) * std::uint64_t{BlockSize};
    SetSize(blockStart + got);
    BlockLength = static_cast<std::uint16_t>(got);
    if (got == 0) {
        BlocksRead = BlockCount;
        Position = BlockSize;
    }
}

// Reads the blocks from `first` on, as many as the chunk holds and the data has; fewer when the
// file was cut short since Open.
void TReadCache::ReadChunk(std::uint64_t first) {
    const std::uint64_t span = BlockCount * std::uint64_t{BlockSize} + TailSize;
    const std::uint64_t from = first * BlockSize;
    const auto want = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sizeof Chunk, span > from ? span - from : 0));
    ChunkFirst = first;
    char* out = reinterpret_cast<char*>(Chunk);
    std::uint32_t got = static_cast<std::uint32_t>(Fetch(Base + from, want, out));
    // A file system may fail a read whole when a block in it cannot be read, the good blocks
    // before that one with it: the rest is read again in smaller steps, so that the data ends at
    // the first page that cannot be read and not at the start of the chunk that holds it. At the
    // end of a file cut short this costs a read or two that find nothing.
    for (const std::uint32_t step : {BlockSize, PageSize}) {
        while (got < want) {
            const std::uint32_t part = std::min(step - got % step, want - got);
            const auto n = static_cast<std::uint32_t>(Fetch(Base + from + got, part, out + got));
            got += n;
            if (n < part)
                break;
        }
    }
    ChunkBytes = got;
}

bool TReadCache::PrepareByte() {
    if (FileSize == 0)
        return false;
    if (AllDelivered()) {
        Rewind();
        return false;
    }
    if (Position == BlockSize)
        Position = 0;
    if (Position == 0) {
        const bool first = BlocksRead == 0;
        ReadBlock();
        // The first block may begin before the data: skip to Start.
        if (first && BlocksRead == 1)
            Position =
                static_cast<std::uint16_t>(std::min<std::uint64_t>(Start - Base, BlockLength));
        if (FileSize == 0 || AllDelivered()) {
            Rewind();
            return false;
        }
    }
    return true;
}

bool TReadCache::ReadChar(std::uint8_t& byte) {
    if (HasPending) {
        HasPending = false;
        byte = Pending;
        return true;
    }
    if (!PrepareByte())
        return false;
    byte = Buffer[Position++];
    return true;
}

bool TReadCache::ReadLine(std::string& line) {
    struct TStringSink {
        std::string& Text;
        void Append(const char* bytes, std::size_t n) { Text.append(bytes, n); }
    } sink{line};
    line.clear();
    return AppendLine(sink);
}

// Called right after a CR: an LF that follows belongs to the line end; any other byte begins the
// next line.
bool TReadCache::FinishLine() {
    std::uint8_t next = 0;
    if (!ReadChar(next))
        return false;
    if (next != LF) {
        Pending = next;
        HasPending = true;
    }
    return true;
}
