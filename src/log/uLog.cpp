#include "uLog.h"

#include "MemoryReserve.h"
#include "MyUtils.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Bytes compared at the start of the file and before the end of the last complete line: what a
// reload checks before it trusts the records it already has.
constexpr std::size_t SnapshotBytes = 4096;
// What a load that runs out of memory leaves for the window to paint, report and save in.
constexpr std::size_t ReserveBytes = std::size_t{32} << 20;
// Where the launch tag of a launch line begins.
constexpr std::size_t TagColumn = 29;
constexpr std::string_view ViolationMark = "iolation"; // Violation and violation alike
// The launch tag of lines before any launch line the log has seen.
const TLaunchTag FreshTag("???");
} // namespace

const std::array<const char*, 7> DayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};

// What a record needs of its line, gathered from the pieces the reader passes: its length, its
// first bytes (kind and launch tag) and whether an error message names a violation.
struct TLog::TLineShape {
    std::size_t Length = 0;
    char Head[TagColumn + 3] = {};
    bool Violation = false;
    char Carry[ViolationMark.size() - 1] = {};
    std::size_t CarryLength = 0;

    void Reset() {
        Length = 0;
        Violation = false;
        CarryLength = 0;
    }
    void Append(const char* bytes, std::size_t n) {
        if (Length < sizeof Head)
            std::memcpy(Head + Length, bytes, std::min(n, sizeof Head - Length));
        if (!Violation && (Length > 0 || n > 0) && (Length > 0 ? Head[0] : bytes[0]) == '!')
            FindViolation(bytes, n);
        Length += n;
    }
    char Kind() const { return Length == 0 ? ' ' : Head[0]; }
    std::string_view LaunchTag() const {
        return Length > TagColumn ? std::string_view(Head + TagColumn,
                                                     std::min<std::size_t>(3, Length - TagColumn))
                                  : std::string_view();
    }

private:
    // Searches the message part of a piece, and across the seam with the piece before.
    void FindViolation(const char* bytes, std::size_t n) {
        const std::size_t skip = Length < MessageColumn ? std::min(n, MessageColumn - Length) : 0;
        const std::string_view piece(bytes + skip, n - skip);
        if (piece.empty())
            return;
        if (CarryLength > 0) {
            char seam[2 * sizeof Carry];
            std::memcpy(seam, Carry, CarryLength);
            const std::size_t more = std::min(piece.size(), sizeof Carry);
            std::memcpy(seam + CarryLength, piece.data(), more);
            if (std::string_view(seam, CarryLength + more).find(ViolationMark) !=
                std::string_view::npos)
                Violation = true;
        }
        if (piece.find(ViolationMark) != std::string_view::npos)
            Violation = true;
        if (piece.size() >= sizeof Carry) {
            CarryLength = sizeof Carry;
            std::memcpy(Carry, piece.data() + piece.size() - sizeof Carry, sizeof Carry);
        } else {
            const std::size_t keep = std::min(CarryLength, sizeof Carry - piece.size());
            std::memmove(Carry, Carry + CarryLength - keep, keep);
            std::memcpy(Carry + keep, piece.data(), piece.size());
            CarryLength = keep + piece.size();
        }
    }
};

TLog::TLog(const std::string& path) {
    LoadFromFile(path);
}

void TLog::BeginRecords() {
    FirstTag = CurrentLC;
    FirstLaunch = SIZE_MAX;
    ++LoadGeneration;
}

void TLog::Clear() {
    Index.Clear();
    Times.Clear();
    Text.Clear();
    Archive.reset();
    LaunchRuns.clear();
    Loaded.Valid = false;
    BeginRecords();
}

void TLog::Release() {
    Index.Release();
    Times.Release();
    Text.Release();
    Archive.reset();
    LaunchRuns = {};
    Loaded = TLoadedFile();
    BeginRecords();
}

const TGzIndex::TDamage& TLog::ArchiveDamage() const {
    static const TGzIndex::TDamage none;
    return Archive ? Archive->Damage() : none;
}

std::size_t TLog::IndexBytes() const {
    return Index.Bytes() + LaunchRuns.capacity() * sizeof(LaunchRuns[0]);
}

TLaunchTag TLog::Tag(std::size_t index) const {
    if (Index.Length(index) == 0)
        return TLaunchTag(); // an empty line keeps the default, empty tag
    if (index < FirstLaunch)
        return FirstTag;
    const auto after = std::upper_bound(
        LaunchRuns.begin(), LaunchRuns.end(), index,
        [](std::size_t i, const std::pair<std::size_t, TLaunchTag>& run) { return i < run.first; });
    return std::prev(after)->second;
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
    } else {
        Text.UseFile(handle);
    }
    ReadLines();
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
                            !Text.Changed() && Reader.Open(path, Index.End());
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
    TMemoryReserve reserve(ReserveBytes);
    try {
        Text.ReserveFor(Archive ? Archive->InputSize() * 4 : Reader.Start + Reader.FileSize);
        for (;;) {
            shape.Reset();
            if (!Reader.AppendLine(shape))
                break;
            AddLine(Reader.Offset(), shape);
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

void TLog::TakeSnapshot() {
    // A load that ran out of memory stopped short of the file's lines, and one that could not
    // open the file read none of them: the next load reads the file whole.
    Loaded.Valid = !OutOfMemory && Reader.IsOpen();
    if (!Loaded.Valid)
        return;
    Loaded.Device = Reader.Device;
    Loaded.Inode = Reader.Inode;
    Loaded.Size = Reader.Start + Reader.FileSize;
    if (Archive)
        return; // read again only when it changes, and then whole
    const std::uint64_t end = Index.End();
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
