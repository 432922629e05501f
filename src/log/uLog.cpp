#include "uLog.h"

#include <new>

const std::array<const char*, 7> DayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};

TLog::TLog(const std::string& path) {
    LineStart.PushBack(0);
    LoadFromFile(path);
}

void TLog::Clear() {
    Text.Clear();
    LineStart.Clear();
    LineStart.PushBack(0);
    Tags.Clear();
}

void TLog::Release() {
    Text.Release();
    LineStart.Release();
    Tags.Release();
    LineStart.PushBack(0);
}

TLogItem TLog::AddItem() {
    LineStart.PushBack(Text.Size());
    Tags.PushBack(TLaunchTag());
    return Item(Count() - 1);
}

void TLog::AddLine(std::size_t start) {
    const std::string_view line(Text.Data() + start, Text.Size() - start);
    TLaunchTag launch = CurrentLC;
    if (!line.empty() && line[0] == '.')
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
    CurrentLC = launch;
}

void TLog::ParseLine(std::string_view line) {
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
    try {
        for (;;) {
            const std::size_t start = Text.Size();
            if (!Reader.AppendLine(Text))
                break;
            AddLine(start);
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
    // What follows the last complete line (a line still being written, or data without any CR)
    // is dropped, and so is the memory it took.
    Text.Resize(LineStart[Count()]);
    Text.DiscardUnused();
    Reader.Close();
}
