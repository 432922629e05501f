#include "LogText.h"

#include "MyUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

std::uint64_t Fingerprint(const void* bytes, std::size_t length) {
    return XXH3_64bits(bytes, length);
}

} // namespace

TPlainFile::~TPlainFile() {
    if (Fd >= 0)
        ::close(Fd);
}

std::size_t TPlainFile::Read(std::uint64_t offset, std::size_t length, char* out) const {
    return Fd >= 0 ? ReadAt(Fd, offset, length, out) : 0;
}

std::size_t TLogText::TFilePart::BlockBytes(std::uint64_t block) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, Bytes - block * BlockSize));
}

std::uint64_t TLogText::TFilePart::Print(std::uint64_t block) const {
    // The block the text ends inside was read whole, and its part before the last line end
    // fingerprinted too: which of the two is the text's depends on where the text ends now.
    if (block == ClipBlock && ClipEnd == Bytes)
        return ClipPrint;
    return block < Prints.size() ? Prints[block] : 0;
}

TLogText::~TLogText() {
    Clear();
}

void TLogText::Clear() {
    Files.clear();
    Held.Clear();
    FileChanged = false;
    ForgetCache();
}

void TLogText::Release() {
    Clear();
    std::vector<TFilePart>().swap(Files);
    Held.Release();
    for (auto& cached : Cache)
        cached.Bytes.reset();
}

void TLogText::ForgetCache() {
    for (auto& cached : Cache)
        cached.Index = UINT64_MAX;
}

TLogText::TFilePart& TLogText::Last() {
    if (Files.empty())
        Files.emplace_back();
    return Files.back();
}

std::uint64_t TLogText::FileEnd() const {
    return Files.empty() ? 0 : Files.back().Base + Files.back().Extent();
}

void TLogText::UseFile(int fd) {
    TFilePart& last = Last();
    const int now = last.Source ? last.Source->Descriptor() : -1;
    if (fd < 0)
        last.Source.reset();
    else if (now != fd)
        last.Source = std::make_shared<TPlainFile>(fd);
    ForgetCache();
}

void TLogText::UseSource(std::shared_ptr<const TByteSource> source) {
    UseFile(-1);
    Last().Source = std::move(source);
}

void TLogText::ReserveFor(std::uint64_t size) {
    Last().Prints.reserve(static_cast<std::size_t>(size / BlockSize + 1));
}

void TLogText::NoteBlock(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
                         std::uint64_t linesEnd) {
    TFilePart& last = Last();
    const std::uint64_t block = offset / BlockSize;
    if (last.Prints.size() <= block)
        last.Prints.resize(static_cast<std::size_t>(block + 1));
    last.Prints[block] = Fingerprint(bytes, length);
    // Room for the next block's is kept ahead where the load could not tell the size (a
    // compressed file): the last block is reported after the load's failures are caught.
    // Should no memory be left for it, the next block's own resize above fails inside the load.
    if (last.Prints.size() == last.Prints.capacity()) {
        try {
            last.Prints.reserve(last.Prints.size() + last.Prints.size() / 8 + 16);
        } catch (const std::bad_alloc&) {
        }
    }
    // The lines' end as an offset of this file; none yet when it lies before the file.
    const std::uint64_t end = linesEnd > last.Base ? linesEnd - last.Base : 0;
    if (end > offset && end < offset + length) {
        last.ClipBlock = block;
        last.ClipEnd = end;
        last.ClipPrint = Fingerprint(bytes, static_cast<std::size_t>(end - offset));
    } else if (last.ClipBlock == block) {
        last.ClipBlock = UINT64_MAX; // an earlier load's, for lines that ended before
    }
}

std::uint64_t TLogText::BlockPrint(const void* bytes, std::size_t length) {
    return Fingerprint(bytes, length);
}

void TLogText::TakePrints(std::uint64_t first, const std::uint64_t* prints, std::size_t count) {
    TFilePart& last = Last();
    if (last.Prints.size() < first + count)
        last.Prints.resize(static_cast<std::size_t>(first + count));
    std::copy(prints, prints + count, last.Prints.begin() + static_cast<std::ptrdiff_t>(first));
}

void TLogText::NoteClip(std::uint64_t linesEnd, std::uint64_t print) {
    TFilePart& last = Last();
    last.ClipBlock = linesEnd / BlockSize;
    last.ClipEnd = linesEnd;
    last.ClipPrint = print;
}

std::vector<std::uint64_t> TLogText::Fingerprints() const {
    std::vector<std::uint64_t> prints;
    for (const TFilePart& part : Files)
        for (std::uint64_t block = 0; block < part.Prints.size(); ++block)
            prints.push_back(part.Print(block));
    return prints;
}

void TLogText::SetFileEnd(std::uint64_t end, bool addCr) {
    TFilePart& last = Last();
    last.Bytes = end - last.Base;
    last.AddedCr = addCr;
    ForgetCache();
}

void TLogText::AddFile(std::shared_ptr<const TByteSource> source) {
    const std::uint64_t base = FileEnd();
    Files.emplace_back();
    Files.back().Base = base;
    Files.back().Source = std::move(source);
    ForgetCache();
}

void TLogText::TakeFile(TLogText& other, std::uint64_t end, bool addCr) {
    const std::uint64_t base = FileEnd();
    Files.push_back(std::move(other.Last()));
    other.Files.clear();
    TFilePart& part = Files.back();
    part.Base = base;
    part.Bytes = end;
    part.AddedCr = addCr;
    ForgetCache();
}

std::size_t TLogText::FileAt(std::uint64_t offset) const {
    const auto after =
        std::upper_bound(Files.begin(), Files.end(), offset,
                         [](std::uint64_t at, const TFilePart& part) { return at < part.Base; });
    return static_cast<std::size_t>(after - Files.begin()) - 1;
}

bool TLogText::ReadBlocks(const TFilePart& part, std::uint64_t first, std::size_t count,
                          char* out) const {
    const std::size_t length = (count - 1) * BlockSize + part.BlockBytes(first + count - 1);
    if (!part.Source)
        return false;
    std::size_t got = 0;
    if (part.Source->Descriptor() >= 0) {
        got = part.Source->Read(first * BlockSize, length, out);
    } else {
        const std::lock_guard lock(SourceLock);
        got = part.Source->Read(first * BlockSize, length, out);
    }
    return got == length && BlocksMatch(part, first, count, out);
}

bool TLogText::BlocksMatch(const TFilePart& part, std::uint64_t first, std::size_t count,
                           const char* bytes) {
    for (std::size_t i = 0; i < count; ++i)
        if (Fingerprint(bytes + i * BlockSize, part.BlockBytes(first + i)) != part.Print(first + i))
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

const char* TLogText::CachedBlock(std::size_t file, std::uint64_t block) const {
    for (const auto& cached : Cache)
        if (cached.Index == block && cached.File == file)
            return cached.Bytes.get();
    TCachedBlock& slot = Cache[NextVictim];
    NextVictim = (NextVictim + 1) % Cache.size();
    if (!slot.Bytes)
        slot.Bytes = std::make_unique<char[]>(BlockSize);
    slot.Index = UINT64_MAX;
    if (!ReadBlocks(Files[file], block, 1, slot.Bytes.get()))
        return nullptr;
    slot.File = file;
    slot.Index = block;
    return slot.Bytes.get();
}

bool TLogText::ReadPart(std::size_t file, std::uint64_t offset, std::size_t length,
                        char* out) const {
    const TFilePart& part = Files[file];
    const std::uint64_t to = std::min<std::uint64_t>(offset + length, part.Bytes);
    std::uint64_t block = offset / BlockSize;
    for (std::uint64_t at = offset; at < to;) {
        const std::uint64_t blockStart = block * BlockSize;
        const std::uint64_t blockEnd = blockStart + part.BlockBytes(block);
        if (at == blockStart && blockEnd <= to) {
            // A run of whole blocks goes straight into `out`, with one read.
            std::size_t count = 1;
            while (block + count < part.Blocks() &&
                   (block + count) * BlockSize + part.BlockBytes(block + count) <= to)
                ++count;
            if (!ReadBlocks(part, block, count, out + (at - offset)))
                return false;
            block += count;
            at = std::min<std::uint64_t>(block * BlockSize, to);
            continue;
        }
        const std::uint64_t partEnd = std::min(blockEnd, to);
        {
            const std::lock_guard lock(CacheLock);
            const char* bytes = CachedBlock(file, block);
            if (bytes == nullptr)
                return false; // reported by the caller outside the lock: the report may read again
            std::memcpy(out + (at - offset), bytes + (at - blockStart),
                        static_cast<std::size_t>(partEnd - at));
        }
        at = partEnd;
        ++block;
    }
    if (offset + length > part.Bytes) // the CR the file lacks
        out[part.Bytes - offset] = '\r';
    return true;
}

bool TLogText::Read(std::uint64_t offset, std::size_t length, char* out) const {
    // Nothing past the text is read: during a load the records run ahead of it.
    if (offset > End() || length > End() - offset)
        return false;
    const std::uint64_t fileEnd = FileEnd();
    while (length > 0 && offset < fileEnd) {
        const std::size_t file = FileAt(offset);
        const TFilePart& part = Files[file];
        const std::uint64_t local = offset - part.Base;
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, part.Extent() - local));
        if (!ReadPart(file, local, n, out))
            return Fail();
        out += n;
        length -= n;
        offset += n;
    }
    if (length > 0)
        std::memcpy(out, Held.Data() + (offset - fileEnd), length);
    return true;
}

bool TLogText::LastBlockUnchanged() const {
    if (Files.empty() || Files.back().Bytes == 0)
        return true;
    const TFilePart& last = Files.back();
    char bytes[BlockSize];
    return ReadBlocks(last, (last.Bytes - 1) / BlockSize, 1, bytes);
}

bool TLogText::EndsUnchanged(std::size_t file) const {
    const TFilePart& part = Files[file];
    if (part.Bytes == 0)
        return true;
    char bytes[BlockSize];
    return ReadBlocks(part, 0, 1, bytes) && ReadBlocks(part, part.Blocks() - 1, 1, bytes);
}

std::int64_t TLogText::CurrentSize(std::size_t file) const {
    const int fd = Files[file].Source ? Files[file].Source->Descriptor() : -1;
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

TLogText::TCopy TLogText::CopyTo(std::uint64_t offset, std::uint64_t length, int fd) const {
    const off_t begin = ::lseek(fd, 0, SEEK_CUR);
    if (begin < 0)
        return TCopy::Unsupported;
    const TCopy copy = CopyToAt(offset, length, fd, static_cast<std::uint64_t>(begin));
    if (copy == TCopy::Copied && ::lseek(fd, begin + static_cast<off_t>(length), SEEK_SET) < 0)
        return TCopy::Unsupported;
    return copy;
}

TLogText::TCopy TLogText::CopyToAt(std::uint64_t offset, std::uint64_t length, int fd,
                                   std::uint64_t at, const std::function<bool()>& goOn) const {
    if (Files.empty() || offset >= FileEnd())
        return TCopy::Unsupported;
    const TFilePart& part = Files[FileAt(offset)];
    const int source = part.Source ? part.Source->Descriptor() : -1;
    // From here on, offsets of that file.
    offset -= part.Base;
    const std::uint64_t end = offset + length;
    if (source < 0 || offset % BlockSize != 0 || end > part.Bytes ||
        (end % BlockSize != 0 && end != part.Bytes))
        return TCopy::Unsupported;
    // Copied and checked a piece at a time, so the piece read back is still in the page cache.
    // Each piece is read back and checked while the next one is copied: the copy runs in the
    // kernel, the check on a thread of its own, and neither waits for the other.
    // On a thread of a pass split over several, the others keep the cores busy: each piece is
    // checked there right after its copy, a smaller one, which the processor's cache still
    // partly holds.
    const bool checkHere = ReadsAside;
    const std::uint64_t Piece = std::uint64_t{checkHere ? 64u : 256u} * BlockSize;
    // A piece is read back a few blocks at a time, into a buffer that stays in the processor's
    // cache while they are fingerprinted.
    static constexpr std::size_t ReadBack = 16 * BlockSize;
    const auto back = std::make_unique_for_overwrite<char[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(ReadBack, length)));
    const auto check = [&part, fd, at, offset, &back](std::uint64_t done, std::size_t n) {
        for (std::size_t from = 0; from < n; from += ReadBack) {
            const std::size_t piece = std::min(ReadBack, n - from);
            if (ReadAt(fd, at + done + from, piece, back.get()) != piece)
                return false;
            if (!BlocksMatch(part, (offset + done + from) / BlockSize,
                             (piece + BlockSize - 1) / BlockSize, back.get()))
                return false;
        }
        return true;
    };
    std::future<bool> checking; // the piece before, while the next is copied
    const auto checked = [&checking] { return !checking.valid() || checking.get(); };
    for (std::uint64_t done = 0; done < length;) {
        const auto n = static_cast<std::size_t>(std::min(Piece, length - done));
        loff_t from = static_cast<loff_t>(offset + done);
        loff_t to = static_cast<loff_t>(at + done);
        for (std::size_t copied = 0; copied < n;) {
            const ssize_t k = ::copy_file_range(source, &from, fd, &to, n - copied, 0);
            if (k < 0 && errno == EINTR)
                continue;
            if (k < 0) {
                checked(); // nothing reads `fd` once this returns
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
        if (checkHere) {
            if (!check(done, n)) {
                Fail();
                return TCopy::Changed;
            }
        } else {
            try {
                checking = std::async(std::launch::async, check, done, n);
            } catch (const std::system_error&) { // no thread to be had: checked here
                if (!check(done, n)) {
                    Fail();
                    return TCopy::Changed;
                }
            }
        }
        done += n;
        if (done < length && goOn && !goOn()) {
            // What was copied is checked all the same: a change found is the log's news.
            if (!checked()) {
                Fail();
                return TCopy::Changed;
            }
            return TCopy::Stopped;
        }
    }
    if (!checked()) {
        Fail();
        return TCopy::Changed;
    }
    return TCopy::Copied;
}
