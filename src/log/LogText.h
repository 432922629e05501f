#pragma once
// TLogText gives back the bytes of the loaded lines without holding them: it keeps the log file
// open (a renamed or deleted log stays readable through it) and a 64-bit fingerprint of every
// 16 KiB block the load read, and reads the bytes from the file again when asked. Every block
// read is checked against its fingerprint, so a file cut short or rewritten in place is never
// shown as the log that was loaded: the read fails, and Changed() tells the owner to load again.
//
// A log of several files is one run of offsets made of the files' extents, one after another in
// the order the log shows them: a read finds the file its offset lies in, and each file keeps its
// own handle and fingerprints. The blocks of a file lie at multiples of 16 KiB of that file.
//
// Bytes added by hand (lines parsed rather than read) are held in memory after the files'.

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

// A plain file read where it lies; owns its descriptor. Reads from several threads at once.
class TPlainFile final : public TByteSource {
public:
    explicit TPlainFile(int fd) : Fd(fd) {}
    ~TPlainFile() override;
    TPlainFile(const TPlainFile&) = delete;
    TPlainFile& operator=(const TPlainFile&) = delete;
    std::size_t Read(std::uint64_t offset, std::size_t length, char* out) const override;
    int Descriptor() const override { return Fd; }

private:
    int Fd;
};

class TLogText {
public:
    static constexpr std::size_t BlockSize = 16384;

    TLogText() = default;
    ~TLogText();
    TLogText(const TLogText&) = delete;
    TLogText& operator=(const TLogText&) = delete;

    // Forgets everything and closes the files.
    void Clear();
    void Release();

    // The file the next blocks come from, the last of the log's; takes ownership of `fd`.
    void UseFile(int fd);
    // Or where they come from when the file does not hold them as they are (a compressed file).
    void UseSource(std::shared_ptr<const TByteSource> source);
    // The load read the block of the last file at `offset` of that file (a multiple of
    // BlockSize): fingerprints it, and also its part before `linesEnd` (an offset of the log)
    // when the last complete line so far ends inside it.
    void NoteBlock(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length,
                   std::uint64_t linesEnd);
    // The fingerprint NoteBlock takes of a block's bytes, for a load that reads blocks on
    // threads of its own and hands their fingerprints over (TakePrints, NoteClip).
    static std::uint64_t BlockPrint(const void* bytes, std::size_t length);
    // The fingerprints of blocks [first, first + count) of the last file, each of the whole
    // block as read. Room for them must have been reserved (ReserveFor): nothing is thrown.
    void TakePrints(std::uint64_t first, const std::uint64_t* prints, std::size_t count);
    // The fingerprint of the last file's block that holds `linesEnd` (a file offset strictly
    // inside it), of its bytes before there: what NoteBlock takes when the lines end inside.
    void NoteClip(std::uint64_t linesEnd, std::uint64_t print);
    // The fingerprint of each block of each file that a read checks it against, in order: a
    // load on threads and one on a thread alone are compared by it.
    std::vector<std::uint64_t> Fingerprints() const;
    // The load's lines end at `end`, an offset of the log: the text of the last file is its
    // bytes up to there, followed by a CR the file lacks when `addCr` (a file of a series ends
    // its last line at its end, line end or not).
    void SetFileEnd(std::uint64_t end, bool addCr = false);
    // Makes room for the fingerprints of a last file of `size` bytes.
    void ReserveFor(std::uint64_t size);
    // Makes `source` the log's next file, its text beginning where the files' before ends.
    void AddFile(std::shared_ptr<const TByteSource> source);
    // Takes the file that `other` read (its only one) as the log's next file, whose text is its
    // bytes up to `end` of that file, followed by a CR the file lacks when `addCr`: a file of a
    // series ends its last line at its end, line end or not. No bytes may be held.
    void TakeFile(TLogText& other, std::uint64_t end, bool addCr);

    // Bytes held in memory after the file's.
    void AppendHeld(const char* bytes, std::size_t length) { Held.Append(bytes, length); }
    void TruncateHeld(std::size_t length) { Held.Resize(length); }

    // Where the files' text ends; where the last file's begins.
    std::uint64_t FileEnd() const;
    std::uint64_t LastFileBase() const { return Files.empty() ? 0 : Files.back().Base; }
    std::uint64_t End() const { return FileEnd() + Held.Size(); }
    std::size_t FileCount() const { return Files.size(); }

    // Copies the bytes [offset, offset + length) to `out`; false, with Changed() set, when the
    // file no longer holds what the load read there. False alone for bytes past End().
    bool Read(std::uint64_t offset, std::size_t length, char* out) const;
    enum class TCopy { Copied, Changed, Unsupported, Stopped };
    // Copies the bytes [offset, offset + length) of the file into the file `fd` at its position,
    // within the kernel (no pass through memory), then reads them back from `fd` and checks each
    // block as Read does: Changed, with Changed() set, when they are not what the load read.
    // `offset` is a block's start and the end a block's end or the end of the file's text, both
    // in one file. Unsupported, with the position of `fd` as it was, where the files cannot be
    // copied so (bytes of two files, a text that is not the file's bytes as they are, another
    // kind of file system, or a write that failed and that a plain write will report).
    TCopy CopyTo(std::uint64_t offset, std::uint64_t length, int fd) const;
    // The same into the file `fd` at its offset `at`, its position left alone: threads may copy
    // into one file at once, each into its own part of it. `goOn`, when given, is asked after
    // each piece of a few megabytes whether to go on; Stopped when it said no.
    TCopy CopyToAt(std::uint64_t offset, std::uint64_t length, int fd, std::uint64_t at,
                   const std::function<bool()>& goOn = {}) const;
    // Whether the block that holds the last file's last byte of text still is what the load read.
    bool LastBlockUnchanged() const;
    // Whether file `file` still holds its first and last block of text as the load read them.
    bool EndsUnchanged(std::size_t file) const;
    // The size of file `file` now, as its descriptor sees it; -1 when unknown.
    std::int64_t CurrentSize(std::size_t file) const;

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
    // One file of the log: its bytes [0, Bytes) are the log's [Base, Base + Bytes), and the
    // log's byte Base + Bytes is a CR of no file when AddedCr.
    struct TFilePart {
        std::shared_ptr<const TByteSource> Source;
        std::uint64_t Base = 0;
        std::uint64_t Bytes = 0;
        bool AddedCr = false;
        std::vector<std::uint64_t> Prints; // one per block read, of the whole block as read
        std::uint64_t ClipBlock = UINT64_MAX;
        std::uint64_t ClipEnd = 0;   // the line end inside ClipBlock
        std::uint64_t ClipPrint = 0; // of ClipBlock's bytes before ClipEnd

        std::uint64_t Extent() const { return Bytes + (AddedCr ? 1 : 0); }
        std::size_t BlockBytes(std::uint64_t block) const;
        std::uint64_t Blocks() const { return (Bytes + BlockSize - 1) / BlockSize; }
        // The fingerprint of block `block`'s bytes of text.
        std::uint64_t Print(std::uint64_t block) const;
    };
    struct TCachedBlock {
        std::size_t File = SIZE_MAX;
        std::uint64_t Index = UINT64_MAX;
        std::unique_ptr<char[]> Bytes;
    };

    TFilePart& Last();
    // The file that holds the log's byte `offset`, below FileEnd().
    std::size_t FileAt(std::uint64_t offset) const;
    // Reads [offset, offset + length) of file `file`'s extent into `out`.
    bool ReadPart(std::size_t file, std::uint64_t offset, std::size_t length, char* out) const;
    // Reads whole blocks [first, first + count) of a file into `out` and checks each.
    bool ReadBlocks(const TFilePart& part, std::uint64_t first, std::size_t count, char* out) const;
    // Whether `bytes` hold blocks [first, first + count) as the load read them.
    static bool BlocksMatch(const TFilePart& part, std::uint64_t first, std::size_t count,
                            const char* bytes);
    // A verified block through the small cache that keeps paints from reading again.
    const char* CachedBlock(std::size_t file, std::uint64_t block) const;
    void ForgetCache();
    bool Fail() const;

    std::vector<TFilePart> Files;
    TMappedArray<char> Held;
    mutable bool FileChanged = false;
    mutable std::atomic<bool> ChangeSeenAside{false};
    // Reads from several threads share the cache; a source without a descriptor of its own (a
    // compressed file's) keeps one reader's state, and is read by one thread at a time.
    mutable std::mutex CacheLock;
    mutable std::mutex SourceLock;
    mutable std::array<TCachedBlock, 8> Cache;
    mutable std::size_t NextVictim = 0;
};
