// A plain file's load on several threads. The file is cut into stretches of a few megabytes,
// many more than there are threads; each thread takes the next stretch no thread has taken and
// reads the lines that begin in it, as the load on one thread reads them (TLineShape), into a part
// of its own: each line's stride and symbol, the times, the launch lines, and the fingerprints of
// the blocks it read. The loading thread appends the parts to the index in the order of the file
// as they come in, while the threads read on, so that the index, the time index and the launch
// tags come out as one thread builds them, bit for bit. Stretches many and short keep the join
// from waiting long for any one of them, and the threads from ending far apart.
//
// What crosses a seam is settled so: a line belongs to the stretch it begins in, and the thread
// of that stretch reads it to its end however far it reaches; the next thread begins at the
// first line that begins in its own stretch, which the bytes just before the stretch tell. The
// launch tag in force and the time that lines without one take carry on from the stretch before
// at the join. A block that two stretches share is read whole by both, and their fingerprints of
// it must agree: when they do not, or the two threads saw the seam apart, the file changed under
// the load, which keeps what it joined before the seam and leaves the next load to read the file
// whole.
//
// The plain files of a series are read so too, as one run of stretches: no stretch holds bytes of
// two files, the join takes the files one after another, and a line a file before the last ends
// without a line end is a record that ends with its file.

#include "LineShape.h"
#include "MemoryReserve.h"
#include "MyUtils.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint64_t Block = TLogText::BlockSize;
constexpr char CrByte = '\r', LfByte = '\n';
// A thread reads this many bytes at once, in whole blocks as the reader on one thread does, so
// that a file that fails a part of a read ends its data at the same byte.
constexpr std::size_t WindowBytes = std::size_t{256} << 10;
constexpr std::size_t WindowPrints = WindowBytes / Block;
// A record's stride and its symbol (kind | flags << 8) in four bytes; a stride too long for them
// is kept aside (TStretch::LongStrides) and stands as 0, which no line's stride is.
constexpr unsigned SymbolShift = 22;
constexpr std::uint32_t StrideMask = (std::uint32_t{1} << SymbolShift) - 1;
// A part holds at most this many records: a stretch of short lines is read in several parts one
// after another, so that what waits to be joined stays small whatever the lines (four megabytes
// of empty lines would take sixteen).
constexpr std::size_t PartRecords = std::size_t{1} << 16;
// At most this many parts per thread wait to be joined, so that threads far ahead of the join do
// not hold the records of the whole file; the parts the join waits for are never held back.
constexpr std::size_t PartsAheadPerThread = 2;
// A larger file has longer stretches than the least, not more of them.
constexpr std::uint64_t MaxStretches = 4096;

std::uint64_t AlignDown(std::uint64_t offset) {
    return offset / Block * Block;
}

// Room for `wanted` items in all, grown by half again at least: a line of gigabytes is read a
// window at a time, and room made to the item at every window copied all its fingerprints each
// time. Where memory is short, room for just `wanted` is tried before giving up.
template <typename T> void ReserveGrowing(std::vector<T>& items, std::size_t wanted) {
    if (items.capacity() >= wanted)
        return;
    try {
        items.reserve(std::max(wanted, items.capacity() + items.capacity() / 2));
    } catch (const std::bad_alloc&) {
        items.reserve(wanted);
    }
}

// A window of whole blocks of the file, read front to back. The data ends, as for the reader on
// one thread (TReadCache), at the size the file had when it was opened, or where a read comes back
// short: a failed read is tried again a block and then a page at a time, so that the data ends at
// the first page that cannot be read.
class TWindow {
public:
    // `buffer` holds WindowBytes: a thread's, for every stretch it reads.
    TWindow(int fd, std::uint64_t size, char* buffer) : Size(size), Fd(fd), Buffer(buffer) {}

    // Reads up to `wanted` bytes (at most WindowBytes) from `offset`, a block's start.
    void Read(std::uint64_t offset, std::size_t wanted) {
        Start = offset;
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(wanted, Size > offset ? Size - offset : 0));
        char* out = Buffer;
        std::size_t got = ReadAt(Fd, offset, want, out);
        for (const std::size_t step : {std::size_t{Block}, std::size_t{4096}}) {
            while (got < want) {
                const std::size_t part = std::min(step - got % step, want - got);
                const std::size_t n = ReadAt(Fd, offset + got, part, out + got);
                got += n;
                if (n < part)
                    break;
            }
        }
        Length = got;
        Ended = got < want || offset + got >= Size;
    }
    std::uint64_t End() const { return Start + Length; }
    // The size the file had when the load opened it.
    std::uint64_t Size;
    const char* At(std::uint64_t offset) const { return Buffer + (offset - Start); }
    char operator[](std::uint64_t offset) const { return *At(offset); }

    std::uint64_t Start = 0;
    std::size_t Length = 0;
    // No data follows the window's.
    bool Ended = false;

private:
    int Fd;
    char* Buffer;
};

} // namespace

// What a thread made of one stretch of the file, or of a part of it.
struct TLog::TStretch {
    // The lines that begin in [From, To) are the stretch's (To: UINT64_MAX for the last).
    std::uint64_t From = 0, To = UINT64_MAX;
    // From is where a line begins: the part goes on from the part before, which it ended.
    bool Continues = false;

    // Some line begins in [From, To), the first at Begin.
    bool Found = false;
    std::uint64_t Begin = 0;
    // Where the line after the last one read begins: the first that begins at To or after, or,
    // when the data ended first, where the last complete line ends.
    std::uint64_t End = 0;
    // The data ended before the stretch did (DataEnd), with a line unfinished or none after.
    bool ReachedEnd = false;
    std::uint64_t DataEnd = 0;
    // The stretch's file is not the log's last: a line its data ends without a line end (or with
    // a CR that is the file's last byte) is a record all the same, ending with the file (Tail,
    // and TailCr for the CR), since the server writes no line across two files.
    bool LastLineEndsWithFile = false;
    bool Tail = false, TailCr = false;
    // Memory ran out: the records end with the last line that got all of its.
    bool OutOfMemory = false;
    // The part holds PartRecords records and the stretch goes on from End in another part.
    bool Cut = false;

    // Each line's stride | symbol << SymbolShift, as TLineIndex::Add takes them; the strides
    // of StrideMask and more in order in LongStrides.
    std::vector<std::uint32_t> Records;
    std::vector<std::uint64_t> LongStrides;
    TTimeIndex Times;
    // (record, tag) of the first launch line and of each one after whose tag differs from the
    // launch line before it.
    std::vector<std::pair<std::size_t, TLaunchTag>> Launches;
    // The fingerprints of blocks FirstBlock, FirstBlock + 1 ...: from the block where Begin lies
    // to the one where End (or DataEnd) does, each of the whole block as read.
    std::uint64_t FirstBlock = 0;
    std::vector<std::uint64_t> Prints;
    // The fingerprint of the last block's bytes before End, when End lies inside a block read
    // (as TLogText::NoteBlock takes it); ClipEnd 0 for none.
    std::uint64_t ClipEnd = 0, ClipPrint = 0;

    // Makes it the stretch [from, to), or its part from `from` on when `continues`, with nothing
    // read yet; what it held keeps its memory, so that the next records go to pages touched
    // already.
    void Reset(std::uint64_t from, std::uint64_t to, bool continues, bool lastLineEndsWithFile) {
        From = from;
        To = to;
        Continues = continues;
        LastLineEndsWithFile = lastLineEndsWithFile;
        Found = ReachedEnd = OutOfMemory = Cut = Tail = TailCr = false;
        Begin = End = DataEnd = FirstBlock = ClipEnd = ClipPrint = 0;
        Records.clear();
        LongStrides.clear();
        Times.Clear();
        Launches.clear();
        Prints.clear();
    }

    // Reads the stretch's lines through `window`, a buffer of WindowBytes.
    void Parse(int fd, std::uint64_t size, char* window, std::atomic<std::uint64_t>& progress,
               const std::atomic<bool>& stop) {
        TWindow in(fd, size, window);
        try {
            Read(in, progress, stop);
        } catch (const std::bad_alloc&) {
            // As on one thread, the lines read stand: their blocks get their fingerprints from
            // the room made for them before the window was read.
            OutOfMemory = true;
            if (Found)
                NotePrints(in, End);
        }
    }

private:
    void Read(TWindow& in, std::atomic<std::uint64_t>& progress, const std::atomic<bool>& stop) {
        const std::uint64_t size = in.Size;
        // An inner stretch's last line mostly ends within a block after To: the windows stop
        // there, and read on a whole window at a time only for a longer line.
        const std::uint64_t near = To == UINT64_MAX ? UINT64_MAX : AlignDown(To) + 2 * Block;
        const auto read = [&](std::uint64_t at) {
            in.Read(at, at < near ? static_cast<std::size_t>(
                                        std::min<std::uint64_t>(WindowBytes, near - at))
                                  : WindowBytes);
            progress.fetch_add(in.Length, std::memory_order_relaxed);
        };
        // The window after this one; false where the data ends.
        const auto next = [&] {
            if (in.Ended || stop.load(std::memory_order_relaxed))
                return false;
            // Room for this window's fingerprints and the next's, before this one's are taken.
            ReserveGrowing(Prints, Prints.size() + 2 * WindowPrints);
            if (Found)
                NotePrints(in, UINT64_MAX);
            read(in.End());
            return in.Length > 0;
        };
        const auto dataEnds = [&] {
            ReachedEnd = true;
            DataEnd = in.End();
        };

        // A line begins after each CR, or after the LF that follows it.
        std::uint64_t pos = From >= 2 && !Continues ? From - 2 : From;
        Prints.reserve(WindowPrints);
        read(AlignDown(pos));
        if (From == 0 || Continues) {
            Found = true;
        } else {
            for (;;) {
                // The data may end before the bytes the search starts from.
                if (pos >= in.End() && !next())
                    return dataEnds();
                const char* at = in.At(pos);
                const void* cr = std::memchr(at, CrByte, static_cast<std::size_t>(in.End() - pos));
                if (cr == nullptr) {
                    pos = in.End();
                    if (pos >= To)
                        return; // what begins after a later CR is the next stretch's
                    continue;
                }
                pos += static_cast<std::uint64_t>(static_cast<const char*>(cr) - at) + 1;
                if (pos > To)
                    return;
                // The CR that is the data's last byte may yet get its LF: no line begins.
                if (pos == in.End() && !next())
                    return dataEnds();
                if (in[pos] == LfByte)
                    ++pos;
                if (pos >= To)
                    return;
                if (pos >= From) {
                    Found = true;
                    break;
                }
            }
        }
        Begin = End = pos;
        FirstBlock = Begin / Block;
        // Room for lines of the usual length; shorter ones make it grow.
        Records.reserve(std::min<std::size_t>(
            PartRecords, static_cast<std::size_t>((std::min(To, size) - From) / 64 + 16)));

        TLineShape shape;
        for (std::uint64_t lineStart = pos;;) {
            if (pos == in.End() && !next()) {
                dataEnds();
                AddTail(lineStart, shape, false, size);
                break;
            }
            const char* at = in.At(pos);
            const std::size_t available = static_cast<std::size_t>(in.End() - pos);
            const auto* cr = static_cast<const char*>(std::memchr(at, CrByte, available));
            if (cr == nullptr) {
                shape.Append(at, available);
                pos = in.End();
                continue;
            }
            const auto length = static_cast<std::size_t>(cr - at);
            shape.Append(at, length);
            pos += length + 1;
            // A line is read once the byte after its CR is: the LF that belongs to its line end,
            // or the next line's first.
            if (pos == in.End() && !next()) {
                dataEnds();
                AddTail(lineStart, shape, true, size);
                break;
            }
            if (in[pos] == LfByte)
                ++pos;
            Add(lineStart, pos, shape);
            End = lineStart = pos;
            if (pos >= To)
                break;
            if (Records.size() >= PartRecords) {
                Cut = true;
                break;
            }
            shape.Reset();
        }
        NotePrints(in, ReachedEnd ? DataEnd : End);
    }

    // The record of the line from `start` to where the data ends, which a CR ends when `cr`:
    // when the file is not the log's last and was read to `size`, the size it had when opened.
    void AddTail(std::uint64_t start, const TLineShape& shape, bool cr, std::uint64_t size) {
        if (!LastLineEndsWithFile || start == DataEnd || DataEnd != size)
            return;
        // Its stride takes in the CR the file lacks, as the text will.
        Add(start, DataEnd + (cr ? 0 : 1), shape);
        Tail = true;
        TailCr = cr;
        End = DataEnd;
    }

    // The record of a line that begins at `start` and whose successor begins at `next`, as
    // TLog::AddLine makes it.
    // Either the whole record is added or, on bad_alloc, nothing.
    void Add(std::uint64_t start, std::uint64_t next, const TLineShape& shape) {
        // The room first: nothing below throws.
        Times.Reserve();
        Room(Records);
        Room(LongStrides);
        Room(Launches);
        if (shape.Length > 0 && shape.Head[0] == '.') {
            TLaunchTag tag;
            tag.Assign(shape.LaunchTag());
            if (Launches.empty() || !(Launches.back().second == tag))
                Launches.emplace_back(Records.size(), tag);
        }
        std::uint32_t flags = next > start + shape.Length + 1 ? TLineIndex::LfFollows : 0;
        if (shape.Violation)
            flags |= TLineIndex::Violation;
        const std::uint32_t symbol = static_cast<unsigned char>(shape.Kind()) | flags << 8;
        const std::uint64_t stride = next - start;
        Records.push_back((stride < StrideMask ? static_cast<std::uint32_t>(stride) : 0) |
                          symbol << SymbolShift);
        if (stride >= StrideMask)
            LongStrides.push_back(stride);
        Times.Add(shape.Head, std::min(shape.Length, sizeof shape.Head));
    }

    template <typename T> static void Room(std::vector<T>& items) {
        if (items.size() == items.capacity())
            items.reserve(items.size() * 2 + 64);
    }

    // Fingerprints the window's blocks from FirstBlock on that begin before `limit`. Room for
    // them was made before the window was read.
    void NotePrints(const TWindow& in, std::uint64_t limit) {
        const std::uint64_t stop = std::min(limit, in.End());
        for (std::uint64_t block = std::max(in.Start / Block, FirstBlock); block * Block < stop;
             ++block) {
            const std::uint64_t start = block * Block;
            const auto length = static_cast<std::size_t>(std::min(Block, in.End() - start));
            Prints.push_back(TLogText::BlockPrint(in.At(start), length));
            if (End > start && End < start + length) {
                ClipEnd = End;
                ClipPrint =
                    TLogText::BlockPrint(in.At(start), static_cast<std::size_t>(End - start));
            }
        }
    }
};

// Where the join stands between stretches.
struct TLog::TJoin {
    // Where the next stretch's first line must begin: where the last one joined ended.
    std::uint64_t Expected = 0;
    // The blocks whose fingerprints the text holds, and the last one's.
    std::uint64_t Blocks = 0;
    std::uint64_t LastPrint = 0;
    // The last stretch's fingerprint of its last block before its end (TStretch::ClipEnd).
    std::uint64_t ClipEnd = 0, ClipPrint = 0;
    // The data ended, at DataEnd, in the last stretch joined.
    bool Finished = false;
    std::uint64_t DataEnd = 0;
    // Two stretches did not meet as one read of the file would have had them.
    bool Changed = false;
    // The last record is a line the file ends without a line end (TStretch::Tail), or with a CR
    // that is its last byte (TailCr).
    bool Tail = false, TailCr = false;
};

bool TLog::JoinStretch(TStretch& stretch, TJoin& join) {
    if (!stretch.Found) {
        OutOfMemory = stretch.OutOfMemory;
        return !OutOfMemory; // else a line of the stretch before covers it
    }
    if (stretch.Begin != join.Expected) {
        join.Changed = true;
        return false;
    }
    // The block where the two stretches meet was read by both.
    std::size_t shared = 0;
    if (!stretch.Prints.empty() && stretch.FirstBlock < join.Blocks) {
        if (stretch.FirstBlock + 1 != join.Blocks || stretch.Prints.front() != join.LastPrint) {
            join.Changed = true;
            return false;
        }
        shared = 1;
    }
    const std::size_t first = Count();
    const std::size_t records = stretch.Records.size();
    try {
        ReserveGrowing(LaunchRuns, LaunchRuns.size() + stretch.Launches.size());
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
        return false;
    }
    TTimeCursor cursor;
    std::size_t launch = 0, longStride = 0;
    for (std::size_t done = 0; done < records && !OutOfMemory;) {
        const std::size_t n = std::min(records - done, JoinRecords);
        std::size_t added = 0;
        try {
            Times.Reserve(n);
            for (; added < n; ++added) {
                const std::uint32_t record = stretch.Records[done + added];
                const std::uint32_t symbol = record >> SymbolShift;
                const std::uint64_t stride = (record & StrideMask) != 0
                                                 ? record & StrideMask
                                                 : stretch.LongStrides[longStride];
                Index.Add(Index.End() + stride, static_cast<char>(symbol & 0xFF),
                          static_cast<std::uint8_t>(symbol >> 8));
                longStride += (record & StrideMask) == 0 ? 1 : 0;
            }
        } catch (const std::bad_alloc&) {
            OutOfMemory = true;
        }
        Times.AppendRecords(stretch.Times, done, done + added, cursor);
        // The tag carries on from the stretch before into the lines before this one's first
        // launch line, as from one line to the next.
        for (; launch < stretch.Launches.size() && stretch.Launches[launch].first < done + added;
             ++launch) {
            const auto& [index, tag] = stretch.Launches[launch];
            if (LaunchRuns.empty() || !(LaunchRuns.back().second == tag))
                LaunchRuns.emplace_back(first + index, tag);
            if (FirstLaunch == SIZE_MAX)
                FirstLaunch = first + index;
            CurrentLC = tag;
        }
        done += added;
    }
    Text.TakePrints(stretch.FirstBlock + shared, stretch.Prints.data() + shared,
                    stretch.Prints.size() - shared);
    if (!stretch.Prints.empty()) {
        join.Blocks = stretch.FirstBlock + stretch.Prints.size();
        join.LastPrint = stretch.Prints.back();
    }
    if (stretch.ClipEnd != 0) {
        join.ClipEnd = stretch.ClipEnd;
        join.ClipPrint = stretch.ClipPrint;
    }
    join.Expected = stretch.End;
    join.Tail = stretch.Tail && !OutOfMemory;
    join.TailCr = stretch.TailCr;
    if (stretch.OutOfMemory)
        OutOfMemory = true;
    if (OutOfMemory)
        return false;
    if (stretch.ReachedEnd) {
        join.Finished = true;
        join.DataEnd = stretch.DataEnd;
        return false;
    }
    return true;
}

// One file of those a load reads on threads: its stretches are numbered on from the file's
// before, and its records follow theirs.
struct TLog::TFileToRead {
    std::string Path;
    // Its handle for the text, which the log takes when the file's first stretch is joined;
    // none when the log holds the file's handle already (a file loaded alone).
    std::shared_ptr<const TByteSource> Source;
    int Fd = -1;
    std::uint64_t Size = 0, Device = 0, Inode = 0;
    // A file of a series, listed in SeriesFiles() once joined.
    bool OfSeries = false;
    // The log's last file: a reload reads on from it, and a line it ends without a line end is
    // still being written.
    bool Last = true;
    std::size_t FirstStretch = 0, Stretches = 0;
};

void TLog::ReadLinesOnThreads(unsigned threads) {
    std::vector<TFileToRead> files(1);
    files[0].Path = FileName;
    files[0].Fd = Reader.Handle;
    files[0].Size = Reader.FileSize;
    if (!ReadFilesOnThreads(files, threads))
        ReadLines(); // no thread to be had
}

bool TLog::ReadSeriesOnThreads(const std::vector<std::string>& paths, unsigned threads) {
    std::vector<TFileToRead> files(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        TFileToRead& file = files[i];
        file.Path = paths[i];
        file.OfSeries = true;
        file.Last = i + 1 == paths.size();
        int fd = -1;
        if (file.Last) {
            // Opened by the reader, which a reload goes on with and the snapshot reads through.
            Reader.Close();
            if (Reader.Open(file.Path)) {
                fd = ::dup(Reader.Handle);
                file.Size = Reader.FileSize;
                file.Device = Reader.Device;
                file.Inode = Reader.Inode;
            }
        } else {
            struct stat info {};
            fd = OpenRegularFile(file.Path, &info);
            file.Size = static_cast<std::uint64_t>(info.st_size);
            file.Device = static_cast<std::uint64_t>(info.st_dev);
            file.Inode = static_cast<std::uint64_t>(info.st_ino);
        }
        if (fd < 0) {
            Reader.Close();
            return false;
        }
        try {
            file.Source = std::make_shared<TPlainFile>(fd);
        } catch (const std::bad_alloc&) {
            ::close(fd);
            Reader.Close();
            return false;
        }
        file.Fd = fd;
    }
    try {
        Series.reserve(Series.size() + files.size());
    } catch (const std::bad_alloc&) {
        Reader.Close();
        return false;
    }
    if (ReadFilesOnThreads(files, threads))
        return true;
    Reader.Close();
    return false;
}

bool TLog::BeginFile(const TFileToRead& file) {
    if (file.Source) {
        try {
            Text.AddFile(file.Source);
        } catch (const std::bad_alloc&) {
            OutOfMemory = true;
            return false;
        }
    }
    if (file.Last)
        TailBase = Text.LastFileBase();
    try {
        Text.ReserveFor(file.Size);
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
    return true;
}

void TLog::EndFile(const TFileToRead& file, const TJoin& join, std::size_t firstRecord) {
    const std::uint64_t base = Text.LastFileBase();
    // Where the file's lines end, in the file.
    const std::uint64_t end = Index.End() - base;
    if (join.Tail) {
        // Its last line ends with the file, by a CR the text adds where the file has none.
        Text.SetFileEnd(base + join.DataEnd, !join.TailCr);
    } else {
        // As on one thread, the block the lines end inside is fingerprinted up to their end too.
        if (end % Block != 0 && (!join.Finished || end < join.DataEnd)) {
            if (join.ClipEnd == end) {
                Text.NoteClip(end, join.ClipPrint);
            } else {
                // Memory ran out inside a stretch: its bytes before the end are read again.
                char bytes[Block];
                const std::uint64_t start = AlignDown(end);
                const std::size_t got =
                    ReadAt(file.Fd, start, static_cast<std::size_t>(end - start), bytes);
                Text.NoteClip(end, TLogText::BlockPrint(bytes, got));
            }
        }
        // What follows the last complete line (a line still being written, or data without
        // any CR) is not part of the log.
        Text.SetFileEnd(Index.End());
    }
    const std::uint64_t dataEnd = join.Finished ? join.DataEnd : end;
    if (file.OfSeries) {
        // Room was made for it: nothing is thrown.
        Series.push_back({file.Path, firstRecord, file.Device, file.Inode, dataEnd, nullptr});
        if (file.Last) {
            FileName = file.Path;
            Archive.reset();
        }
    }
    if (file.Last) {
        TakeSnapshot(dataEnd);
        // Stretches that did not meet were read from a file that changed meanwhile: the next
        // load reads it whole rather than trusting what this one read.
        if (!join.Finished && !OutOfMemory)
            Loaded.Valid = false;
    }
}

bool TLog::ReadFilesOnThreads(std::vector<TFileToRead>& files, unsigned threads) {
    std::uint64_t total = 0;
    for (const TFileToRead& file : files)
        total += file.Size;
    const std::uint64_t stretchBytes = std::max(std::max<std::uint64_t>(1, MinStretchBytes),
                                                (total + MaxStretches - 1) / MaxStretches);
    // The file of each stretch; each file has one stretch at least.
    std::vector<std::size_t> fileOf;
    for (std::size_t f = 0; f < files.size(); ++f) {
        files[f].FirstStretch = fileOf.size();
        files[f].Stretches =
            static_cast<std::size_t>(std::max<std::uint64_t>(1, files[f].Size / stretchBytes));
        fileOf.insert(fileOf.end(), files[f].Stretches, f);
    }
    const std::size_t count = fileOf.size();
    // Stretch k holds the lines of its file that begin in [from, to): to is UINT64_MAX for its
    // file's last.
    const auto bounds = [&](std::size_t k) {
        const TFileToRead& file = files[fileOf[k]];
        const std::uint64_t size = file.Size, n = file.Stretches;
        const auto bound = [size, n](std::uint64_t j) {
            return j >= n ? UINT64_MAX : size / n * j + size % n * j / n;
        };
        const std::uint64_t j = k - file.FirstStretch;
        return std::pair(bound(j), bound(j + 1));
    };

    std::mutex lock;
    std::condition_variable turn; // a part is done, or the join took one
    // The parts of each stretch in order, those before Joined[k] taken by the join; Complete[k]
    // once its last part is there. A missing part means memory ran out.
    std::vector<std::vector<std::unique_ptr<TStretch>>> ready(count);
    std::vector<std::size_t> joinedParts(count, 0);
    std::vector<char> complete(count, 0);
    std::vector<std::unique_ptr<TStretch>> spare; // parts joined, for the next ones
    std::size_t taken = 0, head = 0, waiting = 0; // waiting: parts done, not yet joined
    bool stopping = false;
    std::atomic<bool> stop{false};
    std::exception_ptr fault;
    std::atomic<std::uint64_t> progress{0};
    const std::size_t workers = std::min<std::size_t>(threads, count);
    const std::size_t ahead = PartsAheadPerThread * workers;
    // Whether a thread may start a part of stretch `k`: always one the join waits for, else only
    // while few parts wait.
    const auto mayStart = [&](std::size_t k) { return k == head || waiting < ahead; };
    const auto work = [&] {
        std::unique_ptr<char[]> window;
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock hold(lock);
                turn.wait(hold, [&] { return stopping || taken == count || mayStart(taken); });
                if (stopping || taken == count)
                    return;
                k = taken++;
            }
            const TFileToRead& file = files[fileOf[k]];
            // The stretch's parts, each from where the one before ended.
            auto [from, to] = bounds(k);
            for (bool continues = false;;) {
                std::unique_ptr<TStretch> part;
                {
                    std::unique_lock hold(lock);
                    turn.wait(hold, [&] { return stopping || mayStart(k); });
                    if (stopping)
                        return;
                    if (!spare.empty()) {
                        part = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                try {
                    if (!window)
                        window = std::make_unique_for_overwrite<char[]>(WindowBytes);
                    if (!part)
                        part = std::make_unique<TStretch>();
                    part->Reset(from, to, continues, !file.Last);
                    part->Parse(file.Fd, file.Size, window.get(), progress, stop);
                } catch (const std::bad_alloc&) {
                    part.reset(); // the join takes a missing part as memory run out
                } catch (...) {
                    const std::lock_guard hold(lock);
                    fault = std::current_exception();
                    stopping = true;
                }
                const bool more = part && part->Cut;
                if (more)
                    from = part->End;
                {
                    const std::lock_guard hold(lock);
                    ready[k].push_back(std::move(part));
                    ++waiting;
                    complete[k] = !more;
                }
                turn.notify_all();
                if (!more)
                    break;
                continues = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are read all the stretches
        }
    }
    if (pool.empty())
        return false;
    LastLoadThreads = static_cast<unsigned>(pool.size());
    const auto finish = [&] {
        {
            const std::lock_guard hold(lock);
            stopping = true;
        }
        stop = true;
        turn.notify_all();
        for (std::thread& thread : pool)
            thread.join();
        pool.clear();
    };
    const auto tell = [&] {
        if (OnProgress)
            OnProgress(std::min(progress.load(std::memory_order_relaxed), total), total);
    };

    // The pages are never touched: the reserve costs address space and commit, not memory.
    TMemoryReserve reserve(LoadReserveBytes);
    TJoin join;
    // The file being joined, from record firstRecord on; whether its stretches still join.
    std::size_t current = SIZE_MAX, firstRecord = 0;
    bool joining = false;
    try {
        bool more = true;
        for (std::size_t k = 0; k < count && more; ++k) {
            if (fileOf[k] != current) {
                if (current != SIZE_MAX)
                    EndFile(files[current], join, firstRecord);
                current = SIZE_MAX;
                join = TJoin();
                firstRecord = Count();
                if (!BeginFile(files[fileOf[k]]))
                    break;
                current = fileOf[k];
                joining = !OutOfMemory;
                if (!joining)
                    break;
            }
            {
                const std::lock_guard hold(lock);
                head = k;
            }
            turn.notify_all();
            for (;;) {
                std::unique_ptr<TStretch> part;
                {
                    std::unique_lock hold(lock);
                    // The window's turn, as the load on one thread gives it every few megabytes.
                    while (joinedParts[k] == ready[k].size() && !complete[k] && !fault) {
                        turn.wait_for(hold, std::chrono::milliseconds(20));
                        hold.unlock();
                        tell();
                        hold.lock();
                    }
                    if (fault || joinedParts[k] == ready[k].size()) {
                        more = !fault;
                        break; // the stretch is joined
                    }
                    part = std::move(ready[k][joinedParts[k]++]);
                    --waiting;
                }
                turn.notify_all();
                // Once a file's data ended, or two of its stretches did not meet, the rest of
                // its stretches are taken and not joined (one that memory ran out for too); the
                // next file's are.
                if (!part && !joining)
                    continue;
                if (!part) {
                    OutOfMemory = true;
                    more = false;
                    break;
                }
                if (joining)
                    joining = JoinStretch(*part, join);
                {
                    const std::lock_guard hold(lock);
                    spare.push_back(std::move(part));
                }
                tell();
                if (OutOfMemory || (!joining && files[current].Last)) {
                    more = false;
                    break;
                }
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    reserve.Release();
    if (fault)
        std::rethrow_exception(fault);
    if (current != SIZE_MAX)
        EndFile(files[current], join, firstRecord);
    Reader.Close();
    return true;
}
