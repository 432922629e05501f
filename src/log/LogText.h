#pragma once
// TLogText gives back the bytes of the loaded lines without holding them: it keeps the log file
// open (a renamed or deleted log stays readable through it) and a 64-bit fingerprint of every
// 16 KiB block the load read, and reads the bytes from the file again when asked. Every block
// read is checked against its fingerprint, so a file cut short or rewritten in place is never
// shown as the log that was loaded: the read fails, and Changed() tells the owner to load again.
//
// Bytes added by hand (lines parsed rather than read) are held in memory after the file's.

#include "ByteSource.h"
#include "MappedArray.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TLogText {
public:
    static constexpr std::size_t BlockSize = 16384;

    TLogText() = default;
    ~TLogText();
    TLogText(const TLogText&) = delete;
    TLogText& operator=(const TLogText&) = delete;

    // Forgets everything and closes the file.
    void Clear();
    void Release();

    // The file the next blocks come from; takes ownership of `fd`.
    void UseFile(int fd);
    // Or where they come from when the file does not hold them as they are (a compressed file).
    void UseSource(std::shared_ptr<const TByteSource> source);
    // The load read the block at `offset` (a multiple of BlockSize): fingerprints it, and also
    // its part before `linesEnd` when the last complete line so far ends inside it.
    void NoteBlock(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
                   std::uint64_t linesEnd);
    // The load's lines end at `end`: the text is the file's bytes up to there.
    void SetFileEnd(std::uint64_t end);
    // Makes room for the fingerprints of a file of `size` bytes.
    void ReserveFor(std::uint64_t size);

    // Bytes held in memory after the file's.
    void AppendHeld(const char* bytes, std::size_t length) { Held.Append(bytes, length); }
    void TruncateHeld(std::size_t length) { Held.Resize(length); }

    std::uint64_t FileEnd() const { return FileBytes; }
    std::uint64_t End() const { return FileBytes + Held.Size(); }

    // Copies the bytes [offset, offset + length) to `out`; false, with Changed() set, when the
    // file no longer holds what the load read there. False alone for bytes past End().
    bool Read(std::uint64_t offset, std::size_t length, char* out) const;
    enum class TCopy { Copied, Changed, Unsupported };
    // Copies the bytes [offset, offset + length) of the file into the file `fd` at its position,
    // within the kernel (no pass through memory), then reads them back from `fd` and checks each
    // block as Read does: Changed, with Changed() set, when they are not what the load read.
    // `offset` is a block's start and the end a block's end or the end of the file's text.
    // Unsupported, with the position of `fd` as it was, where the files cannot be copied so
    // (another kind of file system, a text that is not the file's bytes as they are, or a write
    // that failed and that a plain write will report).
    TCopy CopyTo(std::uint64_t offset, std::uint64_t length, int fd) const;
    // Whether the block that holds the file's last byte of text still is what the load read.
    bool LastBlockUnchanged() const;

    bool Changed() const { return FileChanged; }
    // Called once when a read first finds the file changed.
    std::function<void()> OnChanged;

    // While one is alive on a thread (one of the threads of a pass split over several), a read
    // there that finds the file changed only notes it, since the report reaches the window: the
    // pass reports it on its own thread (ReportChangeSeenAside) once the threads are done.
    class TAsideReads {
    public:
        TAsideReads();
        ~TAsideReads();
        TAsideReads(const TAsideReads&) = delete;
        TAsideReads& operator=(const TAsideReads&) = delete;

    private:
        bool Was;
    };
    // Reports, as a read on this thread would have, a change a read aside found.
    void ReportChangeSeenAside() const;

private:
    struct TCachedBlock {
        std::uint64_t Index = UINT64_MAX;
        std::unique_ptr<char[]> Bytes;
    };

    std::size_t BlockBytes(std::uint64_t block) const;
    // Reads whole blocks [first, first + count) into `out` and checks each.
    bool ReadBlocks(std::uint64_t first, std::size_t count, char* out) const;
    // Whether `bytes` hold blocks [first, first + count) as the load read them.
    bool BlocksMatch(std::uint64_t first, std::size_t count, const char* bytes) const;
    // A verified block through the small cache that keeps paints from reading again.
    const char* CachedBlock(std::uint64_t block) const;
    bool Fail() const;

    int Handle = -1;
    std::shared_ptr<const TByteSource> Source;
    std::uint64_t FileBytes = 0;
    std::vector<std::uint64_t> Prints; // one per block of the file's text
    std::uint64_t ClipBlock = UINT64_MAX;
    std::uint64_t ClipPrint = 0; // of ClipBlock's bytes before the last line end
    TMappedArray<char> Held;
    mutable bool FileChanged = false;
    mutable std::atomic<bool> ChangeSeenAside{false};
    // Reads from several threads share the cache.
    mutable std::mutex CacheLock;
    mutable std::array<TCachedBlock, 8> Cache;
    mutable std::size_t NextVictim = 0;
};
