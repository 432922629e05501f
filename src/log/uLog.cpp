#include "uLog.h"

#include "LineShape.h"

#include "MemoryReserve.h"
#include "MyUtils.h"
#include "Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {
// Bytes compared at the start of the file and before the end of the last complete line: what a
// reload checks before it trusts the records it already has.
constexpr std::size_t SnapshotBytes = 4096;
// The launch tag of lines before any launch line the log has seen.
const TLaunchTag FreshTag("???");
} // namespace

const std::array<const char*, 7> DayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};

TLog::TLog(const std::string& path) {
    LoadFromFile(path);
}

void TLog::BeginRecords() {
    FirstTag = CurrentLC;
    FirstLaunch = SIZE_MAX;
    ++LoadGeneration;
}

void TLog::Clear() {
    TailBase = 0;
    Series.clear();
    SeriesPaths.clear();
    Index.Clear();
    Times.Clear();
    Text.Clear();
    Archive.reset();
    LaunchRuns.clear();
    Loaded.Valid = false;
    LastLoadThreads = 1;
    BeginRecords();
}

void TLog::Release() {
    Index.Release();
    Times.Release();
    Text.Release();
    Archive.reset();
    LaunchRuns = {};
    Loaded = TLoadedFile();
    TailBase = 0;
    Series = {};
    SeriesPaths = {};
    BeginRecords();
}

std::size_t TLog::IndexBytes() const {
    return Index.Bytes() + LaunchRuns.capacity() * sizeof(LaunchRuns[0]);
}

TLaunchTag TLog::Tag(std::size_t index) const {
    if (Index.Length(index) == 0)
        return TLaunchTag(); // an empty line keeps the default, empty tag
    return LaunchSpanAt(index).Tag;
}

TLog::TLaunchSpan TLog::LaunchSpanAt(std::size_t index) const {
    if (index < FirstLaunch)
        return {0, std::min(FirstLaunch, Count()), FirstTag};
    const auto after = std::upper_bound(
        LaunchRuns.begin(), LaunchRuns.end(), index,
        [](std::size_t i, const std::pair<std::size_t, TLaunchTag>& run) { return i < run.first; });
    const auto run = std::prev(after);
    return {run->first, after == LaunchRuns.end() ? Count() : after->first, run->second};
}

TLogItem TLog::Item(std::size_t index, std::size_t maxBytes) const {
    const std::size_t length = std::min(Index.Length(index), maxBytes);
    auto bytes = std::make_shared<std::string>(length, '\0');
    if (!Text.Read(Index.Start(index), length, bytes->data()))
        bytes->clear();
    const std::string_view line(*bytes);
    return TLogItem(line, Tag(index), std::move(bytes));
}

TLogItem TLog::AddItem() {
    ParseLine("");
    return Item(Count() - 1);
}

void TLog::AddLine(std::uint64_t next, const TLineShape& shape) {
    Times.Reserve(); // before anything changes: the time's Add below cannot fail
    const std::size_t index = Count();
    const bool isLaunch = shape.Length > 0 && shape.Head[0] == '.';
    TLaunchTag launch = CurrentLC;
    if (isLaunch)
        launch.Assign(shape.LaunchTag());
    const bool newRun = isLaunch && (LaunchRuns.empty() || !(LaunchRuns.back().second == launch));
    if (newRun)
        LaunchRuns.emplace_back(index, launch);
    const std::uint64_t lineEnd = Index.End() + shape.Length + 1;
    std::uint8_t flags = next > lineEnd ? TLineIndex::LfFollows : 0;
    if (shape.Violation)
        flags |= TLineIndex::Violation;
    try {
        Index.Add(next, shape.Kind(), flags);
    } catch (const std::bad_alloc&) {
        if (newRun)
            LaunchRuns.pop_back();
        throw;
    }
    Times.Add(shape.Head, std::min(shape.Length, sizeof shape.Head));
    // The launch tag changes only once the record stands.
    if (isLaunch && FirstLaunch == SIZE_MAX)
        FirstLaunch = index;
    CurrentLC = launch;
}

void TLog::ParseLine(std::string_view line) {
    TLineShape shape;
    shape.Append(line.data(), line.size());
    const std::uint64_t next = Text.End() + line.size() + 1;
    const std::size_t held = static_cast<std::size_t>(Text.End() - Text.FileEnd());
    try {
        Text.AppendHeld(line.data(), line.size());
        Text.AppendHeld("\r", 1);
        AddLine(next, shape);
    } catch (const std::bad_alloc&) {
        Text.TruncateHeld(held);
        throw;
    }
}

void AppendItemText(const TLogItem& item, std::string& out, std::size_t maxText) {
    out.push_back(item.Kind());
    out.append(item.Date());
    out.push_back(' ');
    out.append(item.Time());
    out.push_back(' ');
    out.append(item.Thread());
    out.push_back(' ');
    out.append(item.Text().substr(0, maxText));
}

void TLog::AppendLineText(std::size_t index, std::string& out, std::size_t maxText) const {
    AppendItemText(Item(index, maxText == std::string::npos ? maxText : MessageColumn + maxText),
                   out, maxText);
}

std::string TLog::LineText(std::size_t index) const {
    std::string out;
    AppendLineText(index, out);
    return out;
}

void TLog::LoadFromFile(const std::string& path) {
    // The tag carries on only into a load of the same path, which continues that file; another
    // file's first lines never belonged to its launch.
    if (path != FileName)
        CurrentLC = FreshTag;
    Clear();
    OutOfMemory = false;
    FileName = path;
    if (!Reader.Open(path))
        return;
    // The text stays in the file: the log keeps its own handle to it, so that a rename or a
    // delete after the load changes nothing of what it reads back.
    const int handle = ::dup(Reader.Handle);
    if (handle < 0) {
        Reader.Close();
        return;
    }
    if (IsCompressedName(path)) {
        // Decompressed as it is read, and read back later from the archive's restart points:
        // never unpacked to disk.
        Archive = std::make_shared<TGzIndex>(handle);
        Text.UseSource(Archive);
        Reader.ReadFrom([archive = Archive.get()](std::uint64_t offset, std::size_t length,
                                                  char* out) -> std::size_t {
            return offset == archive->Size() ? archive->Next(out, length) : 0;
        });
        ReadLines();
        return;
    }
    Text.UseFile(handle);
    // A compressed file is decompressed front to back by one thread: its restart points are
    // known only as it goes. A plain file is read where it lies, by as many threads as it has
    // stretches for.
    const unsigned threads = LoadThreads != 0 ? LoadThreads : Threads::Count();
    const std::uint64_t stretch = std::max<std::uint64_t>(1, MinStretchBytes);
    if (threads > 1 && Reader.FileSize / stretch >= 2)
        ReadLinesOnThreads(threads);
    else
        ReadLines();
}

bool LoadedAlike(const TLog& a, const TLog& b) {
    const TLog::TLoadedFile &x = a.Loaded, &y = b.Loaded;
    return a.Index == b.Index && a.Times == b.Times && a.LaunchRuns == b.LaunchRuns &&
           a.FirstLaunch == b.FirstLaunch && a.FirstTag == b.FirstTag &&
           a.CurrentLC == b.CurrentLC && a.OutOfMemory == b.OutOfMemory &&
           a.Text.FileEnd() == b.Text.FileEnd() && a.Text.Fingerprints() == b.Text.Fingerprints() &&
           x.Valid == y.Valid && x.Device == y.Device && x.Inode == y.Inode && x.Size == y.Size &&
           x.Head == y.Head && x.Tail == y.Tail && x.TailStart == y.TailStart;
}

bool TLog::RefreshFromFile(const std::string& path) {
    if (Archive) {
        // A compressed file does not grow: while it is the one loaded there is nothing new, and
        // changed in any way (a member appended too) it is loaded whole, never read on from its
        // compressed bytes.
        if (Loaded.Valid && path == FileName && !Text.Changed() && Archive->SameFileAs(path)) {
            FirstTag = CurrentLC;
            OutOfMemory = false;
            return true;
        }
        LoadFromFile(path);
        return false;
    }
    const bool appendable = Loaded.Valid && path == FileName && Text.End() == Text.FileEnd() &&
                            !Text.Changed() && Reader.Open(path, Index.End() - TailBase);
    if (!appendable || !IsSameFileGrown()) {
        Reader.Close();
        LoadFromFile(path);
        return false;
    }
    // As a whole load would, the lines before the first launch line take the tag the last load
    // ended with; the records already read stay as they are.
    FirstTag = CurrentLC;
    OutOfMemory = false;
    ReadLines();
    return true;
}

void TLog::StartAnew(const std::string& path) {
    struct stat status;
    const bool sameFile = Loaded.Valid && path == FileName && ::stat(path.c_str(), &status) == 0 &&
                          static_cast<std::uint64_t>(status.st_dev) == Loaded.Device &&
                          static_cast<std::uint64_t>(status.st_ino) == Loaded.Inode;
    if (!sameFile)
        CurrentLC = FreshTag;
}

void TLog::StartAnew(const std::vector<std::string>& paths) {
    if (paths.size() == 1) {
        StartAnew(paths.front());
        return;
    }
    std::vector<std::string> sorted(paths), before(SeriesPaths);
    std::sort(sorted.begin(), sorted.end());
    std::sort(before.begin(), before.end());
    if (sorted != before)
        CurrentLC = FreshTag;
}

bool TLog::IsSameFileGrown() {
    return Reader.Device == Loaded.Device && Reader.Inode == Loaded.Inode &&
           Reader.Start + Reader.FileSize >= Loaded.Size &&
           ReadBytes(0, Loaded.Head.size()) == Loaded.Head &&
           ReadBytes(Loaded.TailStart, Loaded.Tail.size()) == Loaded.Tail &&
           Text.LastBlockUnchanged();
}

void TLog::ReadLines() {
    Reader.OnProgress = OnProgress;
    // A compressed file's progress is how far its compressed bytes are read: the size of what
    // they hold is known only at their end.
    if (Archive && OnProgress)
        Reader.OnProgress = [this](std::uint64_t, std::uint64_t) {
            OnProgress(Archive->InputDone(), Archive->InputSize());
        };
    // Every block the reader is done with is fingerprinted for the reads that come later, and
    // so is its part up to the last line end when that lies inside it.
    Reader.OnBlockDone = [this](std::uint64_t offset, const std::uint8_t* bytes,
                                std::size_t length) {
        Text.NoteBlock(offset, bytes, length, Index.End());
    };
    TLineShape shape;
    // The pages are never touched: the reserve costs address space and commit, not memory.
    TMemoryReserve reserve(LoadReserveBytes);
    try {
        Text.ReserveFor(Archive ? Archive->InputSize() * 4 : Reader.Start + Reader.FileSize);
        for (;;) {
            shape.Reset();
            if (!Reader.AppendLine(shape))
                break;
            AddLine(TailBase + Reader.Offset(), shape);
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
    reserve.Release();
    // The fingerprints have their room reserved, so the last block's cannot fail here.
    Reader.ReportBlock();
    Reader.OnBlockDone = nullptr;
    // What follows the last complete line (a line still being written, or data without any CR)
    // is not part of the log.
    Text.SetFileEnd(Index.End());
    TakeSnapshot();
    Reader.Close();
}

void TLog::TakeSnapshot(std::optional<std::uint64_t> dataEnd) {
    // A load that ran out of memory stopped short of the file's lines, and one that could not
    // open the file read none of them: the next load reads the file whole.
    Loaded.Valid = !OutOfMemory && Reader.IsOpen();
    if (!Loaded.Valid)
        return;
    Loaded.Device = Reader.Device;
    Loaded.Inode = Reader.Inode;
    Loaded.Size = dataEnd.value_or(Reader.Start + Reader.FileSize);
    if (Archive)
        return; // read again only when it changes, and then whole
    const std::uint64_t end = Index.End() - TailBase;
    const std::size_t window =
        static_cast<std::size_t>(std::min<std::uint64_t>(SnapshotBytes, end));
    Loaded.Head = ReadBytes(0, window);
    // The byte after the last line end belongs to the window too: whether it is an LF decides
    // where that line end stops.
    const std::size_t after = end < Loaded.Size ? 1 : 0;
    Loaded.TailStart = end - window;
    Loaded.Tail = ReadBytes(Loaded.TailStart, window + after);
}

std::string TLog::ReadBytes(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    bytes.resize(ReadAt(Reader.Handle, offset, length, bytes.data()));
    return bytes;
}

const TGzIndex::TDamage& TLog::ArchiveDamage() const {
    static const TGzIndex::TDamage none;
    for (const TSeriesFile& file : Series)
        if (file.Archive && file.Archive->Damage().Kind != TGzIndex::TDamageKind::None)
            return file.Archive->Damage();
    return Archive && Series.empty() ? Archive->Damage() : none;
}

const std::string& TLog::ArchiveDamageFile() const {
    for (const TSeriesFile& file : Series)
        if (file.Archive && file.Archive->Damage().Kind != TGzIndex::TDamageKind::None)
            return file.Path;
    return FileName;
}

std::size_t TLog::FileOf(std::size_t index) const {
    const auto after = std::upper_bound(
        Series.begin(), Series.end(), index,
        [](std::size_t i, const TSeriesFile& file) { return i < file.FirstRecord; });
    return after == Series.begin() ? 0 : static_cast<std::size_t>(after - Series.begin()) - 1;
}

const std::string& TLog::FileNameOf(std::size_t index) const {
    return Series.empty() ? FileName : Series[FileOf(index)].Path;
}

void TLog::LoadPart(const std::string& path) {
    LoadFromFile(path);
    PartLinesEnd = Index.End();
    PartTail = PartTailCr = false;
    if (!Loaded.Valid || Loaded.Size <= PartLinesEnd)
        return;
    // The bytes after the last line end are one line: the reader delivers every line whose CR
    // is followed by a byte, so they hold a CR only as their last byte.
    Text.SetFileEnd(Loaded.Size);
    TLineShape shape;
    std::vector<char> buffer(std::size_t{1} << 16);
    for (std::uint64_t at = PartLinesEnd; at < Loaded.Size;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), Loaded.Size - at));
        if (!Text.Read(at, n, buffer.data()))
            return; // changed while it loaded: the lines read stand, as in any load
        at += n;
        PartTailCr = at == Loaded.Size && buffer[n - 1] == '\r';
        shape.Append(buffer.data(), n - (PartTailCr ? 1 : 0));
    }
    try {
        AddLine(Loaded.Size + (PartTailCr ? 0 : 1), shape);
        PartTail = true;
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
}

namespace {

// The time of the first dated line of `head` whose line end it holds.
std::optional<TCivilSeconds> FirstTimeOf(std::string_view head) {
    TTimeIndex times;
    std::size_t start = 0;
    for (std::size_t cr; (cr = head.find('\r', start)) != std::string::npos;) {
        times.Reserve();
        times.Add(head.data() + start, cr - start);
        if (times.HasAnyTime())
            return times.Time(times.FirstTimed());
        start = cr + 1;
        if (start < head.size() && head[start] == '\n')
            ++start;
    }
    return std::nullopt;
}

// The time of the first dated line in the first megabyte of a file, read as a load reads lines
// and dates them; none when none lies there. A plain file's first 64 KiB are read alone first:
// they hold a dated line in any file the server wrote.
std::optional<TCivilSeconds> FirstTimeInHead(const std::string& path) {
    constexpr std::size_t HeadBytes = std::size_t{1} << 20, FirstBytes = std::size_t{64} << 10;
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    std::string head;
    if (IsCompressedName(path)) {
        // The first megabyte of what it holds, decompressed.
        head.resize(HeadBytes);
        TGzIndex archive(fd);
        head.resize(archive.Next(head.data(), HeadBytes));
    } else {
        head.resize(FirstBytes);
        head.resize(ReadAt(fd, 0, FirstBytes, head.data()));
        if (!FirstTimeOf(head) && head.size() == FirstBytes) {
            head.resize(HeadBytes);
            head.resize(ReadAt(fd, 0, HeadBytes, head.data()));
        }
        ::close(fd);
    }
    return FirstTimeOf(head);
}

} // namespace

void TLog::LoadAndJoin(const std::vector<std::string>& paths, bool inOrder) {
    const std::size_t n = paths.size();
    // The order of the files: by the time of their first dated line, ties and the files
    // without one (after the others) by name. Where each file's first megabyte shows its first
    // time, the order is known before the files are read, and each file joins the log as soon
    // as it is read, while the next ones are still being read.
    std::vector<std::optional<TCivilSeconds>> firstTimes(n);
    bool known = true;
    if (!inOrder)
        for (std::size_t i = 0; i < n && known; ++i)
            known = (firstTimes[i] = FirstTimeInHead(paths[i])).has_value();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    const auto sortBy = [&](const std::vector<std::optional<TCivilSeconds>>& times) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::tuple(!times[a], times[a].value_or(0), std::string_view(paths[a])) <
                   std::tuple(!times[b], times[b].value_or(0), std::string_view(paths[b]));
        });
    };
    if (!inOrder && known)
        sortBy(firstTimes);
    // Plain files whose order is known are read straight into the log, their stretches on every
    // thread (on one core too: the join goes on beside the thread that reads, as it did beside
    // the files read apart); a compressed file is decompressed by one thread, which the others
    // need not wait for, and files whose order only their records tell are read before they are
    // ordered.
    const unsigned cores = LoadThreads != 0 ? LoadThreads : Threads::Count();
    if ((inOrder || known) && std::none_of(paths.begin(), paths.end(), [](const std::string& path) {
            return IsCompressedName(path);
        })) {
        std::vector<std::string> ordered;
        for (const std::size_t i : order)
            ordered.push_back(paths[i]);
        if (ReadSeriesOnThreads(ordered, cores))
            return;
    }

    std::vector<std::unique_ptr<TLog>> parts;
    for (std::size_t i = 0; i < n; ++i)
        parts.push_back(std::make_unique<TLog>());
    // The progress counts the files' bytes as they lie on disk: a compressed file's tells how
    // far its compressed bytes are read.
    std::vector<std::uint64_t> sizes(n, 0);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        struct stat status {};
        if (::stat(paths[i].c_str(), &status) == 0)
            total += sizes[i] = static_cast<std::uint64_t>(status.st_size);
    }
    std::vector<std::atomic<std::uint64_t>> done(n);
    std::vector<std::exception_ptr> faults(n);
    std::vector<char> finished(n, 0);
    std::mutex lock;
    std::condition_variable finishing;
    std::atomic<std::size_t> next{0};
    // The files read at once share the threads: each file's stretches get its share of them.
    const unsigned share =
        std::max(1u, cores / static_cast<unsigned>(std::min<std::size_t>(n, cores)));
    // Each thread takes the next file in the order not yet taken.
    const auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < n;) {
            const std::size_t i = order[k];
            TLog& part = *parts[i];
            part.LoadThreads = share;
            part.MinStretchBytes = MinStretchBytes;
            part.OnProgress = [&done, i](std::uint64_t reached, std::uint64_t) {
                done[i].store(reached, std::memory_order_relaxed);
            };
            try {
                part.LoadPart(paths[i]);
            } catch (const std::bad_alloc&) {
                part.OutOfMemory = true;
            } catch (...) {
                faults[i] = std::current_exception();
            }
            part.OnProgress = nullptr;
            done[i].store(sizes[i], std::memory_order_relaxed);
            {
                const std::lock_guard<std::mutex> hold(lock);
                finished[i] = 1;
            }
            finishing.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < std::min<std::size_t>(n, cores); ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: the files wait for the threads there are
        }
    }
    if (threads.empty())
        work();
    // The calling thread joins the files and tells the progress of all of them, since the
    // owner's progress handler is not for other threads.
    const auto waitFor = [&](std::size_t i) {
        std::unique_lock<std::mutex> hold(lock);
        while (!finished[i]) {
            finishing.wait_for(hold, std::chrono::milliseconds(100));
            if (OnProgress) {
                hold.unlock();
                std::uint64_t sum = 0;
                for (const auto& d : done)
                    sum += d.load(std::memory_order_relaxed);
                OnProgress(sum, total);
                hold.lock();
            }
        }
    };
    if (!inOrder && !known) {
        for (std::size_t i = 0; i < n; ++i)
            waitFor(i);
        for (std::size_t i = 0; i < n; ++i) {
            const TTimeIndex& times = parts[i]->Times;
            firstTimes[i] =
                times.HasAnyTime() ? std::optional(times.Time(times.FirstTimed())) : std::nullopt;
        }
        sortBy(firstTimes);
    }
    bool joining = true;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        waitFor(i);
        if (joining && !faults[i])
            joining = AppendPart(*parts[i], paths[i], k + 1 == n);
        parts[i].reset(); // its memory back before the next is joined
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& fault : faults)
        if (fault)
            std::rethrow_exception(fault);
}

bool TLog::AppendPart(TLog& part, const std::string& path, bool last) {
    const std::size_t records = part.Count() - (last && part.PartTail ? 1 : 0);
    const std::uint64_t base = Text.FileEnd();
    const std::size_t first = Count();
    bool complete = true;
    try {
        Series.push_back(
            {path, first, part.Loaded.Device, part.Loaded.Inode, part.Loaded.Size, part.Archive});
        // The records go in again rather than being parsed again: their strides, kinds and
        // flags as the part read them, walked once in order, their offsets moved to where the
        // file lies in the log; their times a run at a time, those before the part's first
        // time taking the time before them, as in one file.
        TTimeCursor cursor;
        for (std::size_t done = 0; done < records;) {
            const std::size_t n = std::min(records - done, JoinRecords);
            Times.Reserve(n);
            std::size_t added = 0;
            try {
                part.Index.ForEachRecord(
                    done, done + n,
                    [&](std::size_t, std::uint64_t start, std::uint64_t stride, unsigned symbol) {
                        Index.Add(base + start + stride, static_cast<char>(symbol & 0xFF),
                                  static_cast<std::uint8_t>(symbol >> 8));
                        ++added;
                    });
            } catch (const std::bad_alloc&) {
                Times.AppendRecords(part.Times, done, done + added, cursor);
                throw;
            }
            Times.AppendRecords(part.Times, done, done + n, cursor);
            done += n;
        }
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    const std::size_t added = Count() - first;
    // The launch tag carries on from the files before into the lines before this file's first
    // launch line, as from one line to the next.
    try {
        for (const auto& [index, tag] : part.LaunchRuns) {
            if (index >= added)
                break;
            if (LaunchRuns.empty() || !(LaunchRuns.back().second == tag))
                LaunchRuns.emplace_back(first + index, tag);
            if (FirstLaunch == SIZE_MAX)
                FirstLaunch = first + index;
            CurrentLC = tag;
        }
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    const bool whole = added == part.Count();
    const std::uint64_t end = whole && part.PartTail ? part.Loaded.Size : Index.End() - base;
    Text.TakeFile(part.Text, end, whole && part.PartTail && !part.PartTailCr);
    if (last) {
        Loaded = std::move(part.Loaded);
        Archive = part.Archive;
        TailBase = base;
        FileName = path;
    }
    if (!complete || part.OutOfMemory) {
        OutOfMemory = true;
        Loaded.Valid = false;
        return false;
    }
    return true;
}

void TLog::LoadFromFiles(const std::vector<std::string>& paths) {
    if (paths.size() == 1) {
        LoadFromFile(paths.front());
        return;
    }
    // The tag carries on only into a load of the same files, or of the same and the ones that
    // followed them (see LoadFromFile).
    std::vector<std::string> sorted(paths), before(SeriesPaths);
    std::sort(sorted.begin(), sorted.end());
    std::sort(before.begin(), before.end());
    if (before.empty() ||
        !std::includes(sorted.begin(), sorted.end(), before.begin(), before.end()))
        CurrentLC = FreshTag;
    Clear();
    OutOfMemory = false;
    SeriesPaths = paths;
    FileName = paths.empty() ? std::string() : paths.back();
    if (paths.empty())
        return;
    LoadAndJoin(paths, false);
    // What the last load read of the last file, for a refresh to go on from.
    Loaded.Valid = Loaded.Valid && !OutOfMemory && Series.size() == paths.size();
}

bool TLog::EarlierFilesUnchanged() const {
    for (std::size_t i = 0; i + 1 < Series.size(); ++i) {
        const TSeriesFile& file = Series[i];
        struct stat status {};
        // A file deleted or renamed away stays readable through its handle; one that another
        // file took the name of is no longer the file loaded.
        const bool named = ::stat(file.Path.c_str(), &status) == 0;
        if (named && (static_cast<std::uint64_t>(status.st_dev) != file.Device ||
                      static_cast<std::uint64_t>(status.st_ino) != file.Inode))
            return false;
        // A compressed file changed in any way is loaded again (it does not grow); its bytes are
        // not read to see, since that means decompressing them.
        if (file.Archive) {
            if (named && !file.Archive->SameFileAs(file.Path))
                return false;
            continue;
        }
        if (Text.CurrentSize(i) != static_cast<std::int64_t>(file.Size) || !Text.EndsUnchanged(i))
            return false;
    }
    return true;
}

bool TLog::RefreshFromFiles(const std::vector<std::string>& paths) {
    if (Series.empty() && paths.size() == 1)
        return RefreshFromFile(paths.front());
    // The files loaded, in the order given then, and any that follow them now.
    const bool same = !Series.empty() && paths.size() >= SeriesPaths.size() &&
                      std::equal(SeriesPaths.begin(), SeriesPaths.end(), paths.begin());
    const bool kept = same && Loaded.Valid && Series.size() == SeriesPaths.size() &&
                      Text.End() == Text.FileEnd() && !Text.Changed() && EarlierFilesUnchanged();
    // A compressed last file has nothing new while it is the file loaded (see RefreshFromFile).
    const bool appendable =
        kept && (Archive ? Archive->SameFileAs(FileName)
                         : Reader.Open(FileName, Index.End() - TailBase) && IsSameFileGrown());
    if (!appendable) {
        Reader.Close();
        LoadFromFiles(paths);
        return false;
    }
    FirstTag = CurrentLC; // as a whole load of the same files gives it
    OutOfMemory = false;
    if (!Archive)
        ReadLines();
    Series.back().Size = Loaded.Size;
    if (paths.size() == SeriesPaths.size())
        return true;
    // New files join at the end, the last file becoming one before the last: its text must
    // end at its file's end, as it would in a whole load.
    if (!Loaded.Valid || Index.End() - TailBase != Loaded.Size) {
        LoadFromFiles(paths);
        return false;
    }
    const std::vector<std::string> added(
        paths.begin() + static_cast<std::ptrdiff_t>(SeriesPaths.size()), paths.end());
    SeriesPaths = paths;
    LoadAndJoin(added, true);
    return true;
}
