#include "uLog.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Bytes compared at the start of the file and before the end of the last complete line: what a
// reload checks before it trusts the records it already has.
constexpr std::size_t SnapshotBytes = 4096;
} // namespace

const std::array<const char*, 7> DayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};

TLog::TLog(const std::string& path) {
    LineStart.PushBack(0);
    LoadFromFile(path);
}

TLog::~TLog() {
    WaitForPrefault();
}

void TLog::WaitForPrefault() {
    if (Prefault.joinable())
        Prefault.join();
}

void TLog::PrefaultAhead(std::size_t textBytes) {
    // Below a megabyte the page faults cost less than a thread.
    if (textBytes < (std::size_t{1} << 20))
        return;
    textBytes = std::min<std::size_t>(textBytes, std::size_t{32} << 20);
    // About one record per 40 bytes of text, generously.
    const std::size_t records = textBytes / 40;
    std::pair<char*, std::size_t> ranges[3];
    try {
        ranges[0] = Text.ReserveAhead(textBytes);
        ranges[1] = LineStart.ReserveAhead(records);
        ranges[2] = Tags.ReserveAhead(records);
        Prefault = std::thread([ranges] {
            for (const auto& [start, bytes] : ranges)
                if (bytes > 0)
                    ::madvise(start, bytes, MADV_POPULATE_WRITE);
        });
    } catch (const std::exception&) {
        // No room or no thread: the next reload faults its pages in itself.
    }
}

void TLog::BeginRecords() {
    FirstTag = CurrentLC;
    FirstLaunch = SIZE_MAX;
    ++LoadGeneration;
}

void TLog::Clear() {
    WaitForPrefault();
    Text.Clear();
    LineStart.Clear();
    LineStart.PushBack(0);
    Tags.Clear();
    Loaded.Valid = false;
    BeginRecords();
}

void TLog::Release() {
    WaitForPrefault();
    Text.Release();
    LineStart.Release();
    Tags.Release();
    LineStart.PushBack(0);
    Loaded = TLoadedFile();
    BeginRecords();
}

TLogItem TLog::AddItem() {
    WaitForPrefault();
    LineStart.PushBack(Text.Size());
    Tags.PushBack(TLaunchTag());
    return Item(Count() - 1);
}

void TLog::AddLine(std::size_t start) {
    const std::string_view line(Text.Data() + start, Text.Size() - start);
    TLaunchTag launch = CurrentLC;
    const bool isLaunch = !line.empty() && line[0] == '.';
    if (isLaunch)
        launch.Assign(line.size() > 29 ? line.substr(29, 3) : std::string_view());
    // Both pushes may run out of memory; the launch tag changes only once the record stands.
    LineStart.PushBack(Text.Size());
    try {
        // An empty line keeps the default, empty tag rather than the current launch's.
        Tags.PushBack(line.empty() ? TLaunchTag() : launch);
    } catch (const std::bad_alloc&) {
        LineStart.Resize(Tags.Size() + 1);
        throw;
    }
    if (isLaunch && FirstLaunch == SIZE_MAX)
        FirstLaunch = Count() - 1;
    CurrentLC = launch;
}

void TLog::ParseLine(std::string_view line) {
    WaitForPrefault();
    const std::size_t start = Text.Size();
    Text.Append(line.data(), line.size());
    AddLine(start);
}

void TLog::AppendLineText(std::size_t index, std::string& out, std::size_t maxText) const {
    const TLogItem item = Item(index);
    out.push_back(item.Kind());
    out.append(item.Date());
    out.push_back(' ');
    out.append(item.Time());
    out.push_back(' ');
    out.append(item.Thread());
    out.push_back(' ');
    out.append(item.Text().substr(0, maxText));
}

std::string TLog::LineText(std::size_t index) const {
    std::string out;
    AppendLineText(index, out);
    return out;
}

void TLog::LoadFromFile(const std::string& path) {
    Clear();
    OutOfMemory = false;
    FileName = path;
    if (!Reader.Open(path))
        return;
    // The lines can never outgrow the file as sized at Open, so one reservation holds the whole
    // load; pages that stay unused are never touched. A buffer far too large from an earlier,
    // bigger load is given back. Where the address space cannot take the reservation, the
    // buffer grows as the lines come instead.
    const std::uint64_t size = Reader.FileSize;
    if (Text.Capacity() > 2 * size + (std::size_t{1} << 20))
        Text.Release();
    try {
        Text.Reserve(size);
    } catch (const std::bad_alloc&) {
    }
    ReadLines(false);
}

bool TLog::RefreshFromFile(const std::string& path) {
    WaitForPrefault();
    const bool appendable = Loaded.Valid && path == FileName && Reader.Open(path, Loaded.End);
    if (!appendable || !IsSameFileGrown()) {
        Reader.Close();
        LoadFromFile(path);
        return false;
    }
    // As a whole load would, the lines before the first launch line take the tag the last load
    // ended with; the records already read stay as they are.
    FirstTag = CurrentLC;
    OutOfMemory = false;
    ReadLines(true);
    return true;
}

bool TLog::IsSameFileGrown() {
    return Reader.Device == Loaded.Device && Reader.Inode == Loaded.Inode &&
           Reader.Start + Reader.FileSize >= Loaded.Size &&
           ReadBytes(0, Loaded.Head.size()) == Loaded.Head &&
           ReadBytes(Loaded.TailStart, Loaded.Tail.size()) == Loaded.Tail;
}

void TLog::ReadLines(bool appending) {
    Reader.OnProgress = OnProgress;
    Loaded.End = Reader.Start;
    const std::size_t textBefore = Text.Size();
    try {
        for (;;) {
            const std::size_t start = Text.Size();
            if (!Reader.AppendLine(Text))
                break;
            AddLine(start);
            Loaded.End = Reader.Offset();
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
    // What follows the last complete line (a line still being written, or data without any CR)
    // is dropped, and so is the memory it took.
    Text.Resize(LineStart[Count()]);
    Text.DiscardUnused();
    TakeSnapshot();
    Reader.Close();
    // A live log grows by about as much on every reload as it did on the last one; a whole load
    // says nothing of that.
    if (Loaded.Valid)
        PrefaultAhead(appending ? Text.Size() - textBefore : 0);
}

void TLog::TakeSnapshot() {
    // A load that ran out of memory stopped short of the file's lines, and one that could not
    // open the file read none of them: the next load reads the file whole.
    Loaded.Valid = !OutOfMemory && Reader.IsOpen();
    if (!Loaded.Valid)
        return;
    Loaded.Device = Reader.Device;
    Loaded.Inode = Reader.Inode;
    Loaded.Size = Reader.Start + Reader.FileSize;
    const std::size_t window =
        static_cast<std::size_t>(std::min<std::uint64_t>(SnapshotBytes, Loaded.End));
    Loaded.Head = ReadBytes(0, window);
    // The byte after the last line end belongs to the window too: whether it is an LF decides
    // where that line end stops.
    const std::size_t after = Loaded.End < Loaded.Size ? 1 : 0;
    Loaded.TailStart = Loaded.End - window;
    Loaded.Tail = ReadBytes(Loaded.TailStart, window + after);
}

std::string TLog::ReadBytes(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(Reader.Handle, bytes.data() + got, length - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}
