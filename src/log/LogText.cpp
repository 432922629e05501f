#include "LogText.h"

#include "MyUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

std::uint64_t Fingerprint(const void* bytes, std::size_t length) {
    return XXH3_64bits(bytes, length);
}

} // namespace

TLogText::~TLogText() {
    Clear();
}

void TLogText::Clear() {
    UseFile(-1);
    FileBytes = 0;
    Prints.clear();
    ClipBlock = UINT64_MAX;
    Held.Clear();
    FileChanged = false;
}

void TLogText::Release() {
    Clear();
    Prints = {};
    Held.Release();
    for (auto& cached : Cache)
        cached.Bytes.reset();
}

void TLogText::UseSource(std::shared_ptr<const TByteSource> source) {
    UseFile(-1);
    Source = std::move(source);
}

void TLogText::UseFile(int fd) {
    if (Handle >= 0 && Handle != fd)
        ::close(Handle);
    Handle = fd;
    Source.reset();
    for (auto& cached : Cache)
        cached.Index = UINT64_MAX;
}

void TLogText::ReserveFor(std::uint64_t size) {
    Prints.reserve(static_cast<std::size_t>(size / BlockSize + 1));
}

void TLogText::NoteBlock(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
                         std::uint64_t linesEnd) {
    const std::uint64_t block = offset / BlockSize;
    if (Prints.size() <= block)
        Prints.resize(static_cast<std::size_t>(block + 1));
    Prints[block] = Fingerprint(bytes, length);
    // Room for the next block's is kept ahead where the load could not tell the size (a
    // compressed file): the last block is reported after the load's failures are caught.
    // Should no memory be left for it, the next block's own resize above fails inside the load.
    if (Prints.size() == Prints.capacity()) {
        try {
            Prints.reserve(Prints.size() + Prints.size() / 8 + 16);
        } catch (const std::bad_alloc&) {
        }
    }
    if (linesEnd > offset && linesEnd < offset + length) {
        ClipBlock = block;
        ClipPrint = Fingerprint(bytes, static_cast<std::size_t>(linesEnd - offset));
    } else if (ClipBlock == block) {
        ClipBlock = UINT64_MAX; // an earlier load's, for lines that ended before
    }
}

void TLogText::SetFileEnd(std::uint64_t end) {
    FileBytes = end;
    Prints.resize(static_cast<std::size_t>((end + BlockSize - 1) / BlockSize));
    if (end % BlockSize != 0 && ClipBlock == end / BlockSize)
        Prints.back() = ClipPrint;
    for (auto& cached : Cache)
        cached.Index = UINT64_MAX;
}

std::size_t TLogText::BlockBytes(std::uint64_t block) const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(BlockSize, FileBytes - block * BlockSize));
}

namespace {

// A source (a compressed file's restart points) keeps one reader's state: the threads of a pass
// read sources one at a time, where a plain file is read by all at once.
std::mutex SourceLock;

} // namespace

bool TLogText::ReadBlocks(std::uint64_t first, std::size_t count, char* out) const {
    const std::size_t length = (count - 1) * BlockSize + BlockBytes(first + count - 1);
    std::size_t got = 0;
    if (Source) {
        const std::lock_guard lock(SourceLock);
        got = Source->Read(first * BlockSize, length, out);
    } else if (Handle >= 0) {
        got = ReadAt(Handle, first * BlockSize, length, out);
    }
    return got == length && BlocksMatch(first, count, out);
}

bool TLogText::BlocksMatch(std::uint64_t first, std::size_t count, const char* bytes) const {
    for (std::size_t i = 0; i < count; ++i)
        if (Fingerprint(bytes + i * BlockSize, BlockBytes(first + i)) != Prints[first + i])
            return false;
    return true;
}

namespace {

thread_local bool ReadsAside = false;

} // namespace

TLogText::TAsideReads::TAsideReads() : Was(ReadsAside) {
    ReadsAside = true;
}

TLogText::TAsideReads::~TAsideReads() {
    ReadsAside = Was;
}

void TLogText::ReportChangeSeenAside() const {
    if (ChangeSeenAside.exchange(false))
        Fail();
}

bool TLogText::Fail() const {
    if (ReadsAside) {
        ChangeSeenAside = true;
        return false;
    }
    if (!FileChanged) {
        FileChanged = true;
        if (OnChanged)
            OnChanged();
    }
    return false;
}

const char* TLogText::CachedBlock(std::uint64_t block) const {
    for (const auto& cached : Cache)
        if (cached.Index == block)
            return cached.Bytes.get();
    TCachedBlock& slot = Cache[NextVictim];
    NextVictim = (NextVictim + 1) % Cache.size();
    if (!slot.Bytes)
        slot.Bytes = std::make_unique<char[]>(BlockSize);
    slot.Index = UINT64_MAX;
    if (!ReadBlocks(block, 1, slot.Bytes.get()))
        return nullptr;
    slot.Index = block;
    return slot.Bytes.get();
}

bool TLogText::Read(std::uint64_t offset, std::size_t length, char* out) const {
    // Nothing past the text is read: during a load the records run ahead of it.
    if (offset > End() || length > End() - offset)
        return false;
    if (offset < FileBytes && length > 0) {
        const std::uint64_t to = std::min<std::uint64_t>(offset + length, FileBytes);
        std::uint64_t block = offset / BlockSize;
        for (std::uint64_t at = offset; at < to;) {
            const std::uint64_t blockStart = block * BlockSize;
            const std::uint64_t blockEnd = blockStart + BlockBytes(block);
            if (at == blockStart && blockEnd <= to) {
                // A run of whole blocks goes straight into `out`, with one read.
                std::size_t count = 1;
                while (block + count < Prints.size() &&
                       (block + count) * BlockSize + BlockBytes(block + count) <= to)
                    ++count;
                if (!ReadBlocks(block, count, out + (at - offset)))
                    return Fail();
                block += count;
                at = std::min<std::uint64_t>(block * BlockSize, to);
                continue;
            }
            const std::uint64_t partEnd = std::min(blockEnd, to);
            bool cached = false;
            {
                const std::lock_guard lock(CacheLock);
                if (const char* bytes = CachedBlock(block)) {
                    std::memcpy(out + (at - offset), bytes + (at - blockStart),
                                static_cast<std::size_t>(partEnd - at));
                    cached = true;
                }
            }
            if (!cached)
                return Fail(); // outside the lock: the report may read again
            at = partEnd;
            ++block;
        }
        const std::size_t fromFile = static_cast<std::size_t>(to - offset);
        out += fromFile;
        length -= fromFile;
        offset = to;
    }
    if (length > 0)
        std::memcpy(out, Held.Data() + (offset - FileBytes), length);
    return true;
}

bool TLogText::LastBlockUnchanged() const {
    if (FileBytes == 0)
        return true;
    const std::uint64_t block = (FileBytes - 1) / BlockSize;
    char bytes[BlockSize];
    return ReadBlocks(block, 1, bytes);
}

TLogText::TCopy TLogText::CopyTo(std::uint64_t offset, std::uint64_t length, int fd) const {
    const std::uint64_t end = offset + length;
    if (Handle < 0 || offset % BlockSize != 0 || end > FileBytes ||
        (end % BlockSize != 0 && end != FileBytes))
        return TCopy::Unsupported;
    const off_t begin = ::lseek(fd, 0, SEEK_CUR);
    if (begin < 0)
        return TCopy::Unsupported;
    // Copied and checked a piece at a time, so the piece read back is still in the page cache.
    // Each piece is read back and checked while the next one is copied: the copy runs in the
    // kernel, the check on a thread of its own, and neither waits for the other.
    constexpr std::uint64_t Piece = std::uint64_t{256} * BlockSize;
    // A piece is read back a few blocks at a time, into a buffer that stays in the processor's
    // cache while they are fingerprinted.
    static constexpr std::size_t ReadBack = 16 * BlockSize;
    const auto back = std::make_unique_for_overwrite<char[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(ReadBack, length)));
    const auto check = [this, fd, begin, offset, &back](std::uint64_t done, std::size_t n) {
        for (std::size_t at = 0; at < n; at += ReadBack) {
            const std::size_t part = std::min(ReadBack, n - at);
            if (ReadAt(fd, static_cast<std::uint64_t>(begin) + done + at, part, back.get()) != part)
                return false;
            if (!BlocksMatch((offset + done + at) / BlockSize, (part + BlockSize - 1) / BlockSize,
                             back.get()))
                return false;
        }
        return true;
    };
    std::future<bool> checking; // the piece before, while the next is copied
    const auto checked = [&checking] { return !checking.valid() || checking.get(); };
    for (std::uint64_t done = 0; done < length;) {
        const auto n = static_cast<std::size_t>(std::min(Piece, length - done));
        loff_t from = static_cast<loff_t>(offset + done);
        for (std::size_t copied = 0; copied < n;) {
            const ssize_t k = ::copy_file_range(Handle, &from, fd, nullptr, n - copied, 0);
            if (k < 0 && errno == EINTR)
                continue;
            if (k < 0) {
                checked(); // nothing reads `fd` once this returns
                ::lseek(fd, begin, SEEK_SET);
                return TCopy::Unsupported;
            }
            if (k == 0) { // the file ends before the load's text does
                checked();
                Fail();
                return TCopy::Changed;
            }
            copied += static_cast<std::size_t>(k);
        }
        if (!checked()) {
            Fail();
            return TCopy::Changed;
        }
        try {
            checking = std::async(std::launch::async, check, done, n);
        } catch (const std::system_error&) { // no thread to be had: checked here
            if (!check(done, n)) {
                Fail();
                return TCopy::Changed;
            }
        }
        done += n;
    }
    if (!checked()) {
        Fail();
        return TCopy::Changed;
    }
    return TCopy::Copied;
}
