#include "uLog.h"

const std::array<const char*, 7> DayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};

TLog::TLog(const std::string& path) {
    LoadFromFile(path);
}

void TLog::Clear() {
    Text.clear();
    LineStart.assign(1, 0);
    Tags.clear();
}

void TLog::Release() {
    std::string().swap(Text);
    std::vector<std::uint64_t>{0}.swap(LineStart);
    std::vector<TLaunchTag>().swap(Tags);
}

TLogItem TLog::AddItem() {
    LineStart.push_back(Text.size());
    Tags.emplace_back();
    return Item(Count() - 1);
}

void TLog::AddLine(std::size_t start) {
    const std::string_view line = std::string_view(Text).substr(start);
    if (!line.empty() && line[0] == '.')
        CurrentLC.Assign(line.size() > 29 ? line.substr(29, 3) : std::string_view());
    LineStart.push_back(Text.size());
    // An empty line keeps the default, empty tag rather than the current launch's.
    Tags.push_back(line.empty() ? TLaunchTag() : CurrentLC);
}

void TLog::ParseLine(std::string_view line) {
    const std::size_t start = Text.size();
    Text.append(line);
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
    if (Text.capacity() < size || Text.capacity() > 2 * size + (1u << 20)) {
        std::string().swap(Text);
        Text.reserve(size);
    }
    for (;;) {
        const std::size_t start = Text.size();
        if (!Reader.AppendLine(Text)) {
            Text.resize(start);
            break;
        }
        AddLine(start);
    }
    Reader.Close();
}
