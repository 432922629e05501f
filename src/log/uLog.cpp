#include "uLog.h"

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
    if (!line.empty() && line[0] == '.')
        CurrentLC.Assign(line.size() > 29 ? line.substr(29, 3) : std::string_view());
    LineStart.PushBack(Text.Size());
    // An empty line keeps the default, empty tag rather than the current launch's.
    Tags.PushBack(line.empty() ? TLaunchTag() : CurrentLC);
}

void TLog::ParseLine(std::string_view line) {
    const std::size_t start = Text.Size();
    Text.Append(line.data(), line.size());
    AddLine(start);
}

void TLog::AppendLineText(std::size_t index, std::string& out) const {
    const TLogItem item = Item(index);
    out.push_back(item.Kind());
    out.append(item.Date());
    out.push_back(' ');
    out.append(item.Time());
    out.push_back(' ');
    out.append(item.Thread());
    out.push_back(' ');
    out.append(item.Text());
}

std::string TLog::LineText(std::size_t index) const {
    std::string out;
    AppendLineText(index, out);
    return out;
}

void TLog::LoadFromFile(const std::string& path) {
    Clear();
    FileName = path;
    if (!Reader.Open(path))
        return;
    // The lines can never outgrow the file as sized at Open, so one reservation holds the whole
    // load; pages that stay unused are never touched. A buffer far too large from an earlier,
    // bigger load is given back.
    const std::uint64_t size = Reader.FileSize;
    if (Text.Capacity() > 2 * size + (std::size_t{1} << 20))
        Text.Release();
    Text.Reserve(size);
    for (;;) {
        const std::size_t start = Text.Size();
        if (!Reader.AppendLine(Text)) {
            Text.Resize(start);
            break;
        }
        AddLine(start);
    }
    Reader.Close();
}
