// Reads lines back from a log file that changes under them: arbitrary appends, in-place rewrites,
// truncations, regrowths and replacements interleaved with what the window does (a screen of
// cells and colours, the error list, filters by kind, text, date and thread, find and find next,
// copies of ranges, reloads). Nothing may crash or throw, and every byte shown, found or copied
// must be a byte the last load read: each is checked against a copy of the file as the loads
// read it. A change the reads notice makes the log load whole, as the window does.

#include "LogView.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes, const char* mode) {
    if (FILE* f = std::fopen(path.c_str(), mode)) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

[[noreturn]] void Fail(const char* what, const std::string& got, const std::string& expected) {
    std::fprintf(stderr, "%s\n--- got\n%s\n--- expected\n%s\n", what, got.c_str(),
                 expected.c_str());
    std::abort();
}

// The window's log, its view, and what the loads read of the file.
struct TWindow {
    explicit TWindow(const std::string& path) : Log(path), View(Log, Filter), Path(path) {
        View.Grid.SetVisibleRows(6);
        Loaded = FileBytes();
        View.ShowLog();
    }

    std::string FileBytes() const {
        std::string bytes;
        if (FILE* f = std::fopen(Path.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.append(buffer, n);
            std::fclose(f);
        }
        return bytes;
    }

    // Record `index` as the load read it.
    TLogItem Expected(std::size_t index) const {
        const std::uint64_t start = Log.LineStart(index);
        const std::size_t length = Log.LineLength(index);
        if (start + length > Loaded.size())
            Fail("a record past what was loaded", std::to_string(start + length),
                 std::to_string(Loaded.size()));
        return TLogItem(std::string_view(Loaded).substr(start, length), Log.Tag(index));
    }
    std::string ExpectedCell(int col, std::size_t row) const {
        const auto record = View.Grid.RecordIndex(row);
        if (!record || col >= 6)
            return View.Grid.Cell(col, row);
        const TLogItem item = Expected(*record);
        switch (col) {
        case 0:
            return std::string(1, item.Kind());
        case 1:
            return std::string(item.Date());
        case 2:
            return std::string(item.Time());
        case 3:
            return std::string(item.LC());
        case 4:
            return std::string(item.Thread());
        default:
            return std::string(item.Text());
        }
    }
    std::string ExpectedLine(std::size_t record) const {
        std::string line;
        AppendItemText(Expected(record), line);
        return line;
    }

    // What the window does when a read finds the file changed: it loads the file whole.
    void LoadAgainIfChanged() {
        if (!Log.FileChanged())
            return;
        Loaded = FileBytes();
        Log.LoadFromFile(Path);
        View.SelectedItem = -1;
        View.ShowLog();
    }
    void Reload() {
        const std::uint64_t end = Log.LineStart(Log.Count());
        const std::string now = FileBytes();
        if (Log.RefreshFromFile(Path))
            Loaded = Loaded.substr(0, static_cast<std::size_t>(end)) +
                     now.substr(std::min(now.size(), static_cast<std::size_t>(end)));
        else
            Loaded = now;
        View.SelectedItem = -1;
        View.ShowLog();
    }

    // A shown unit is what the load read, or nothing because the read noticed the change.
    void Check(const char* what, const std::string& got, const std::string& expected,
               const std::string& unread) const {
        if (got != expected && !(Log.FileChanged() && got == unread))
            Fail(what, got, expected);
    }

    // The header and a screen of rows from `top`, as a paint reads them.
    void PaintScreen(std::size_t top) {
        View.Grid.SetTopRow(top % View.Grid.RowCount());
        std::vector<std::size_t> rows{0};
        for (std::size_t row = View.Grid.TopRow();
             row < View.Grid.RowCount() && row <= View.Grid.TopRow() + View.Grid.VisibleRows();
             ++row)
            rows.push_back(row);
        for (const std::size_t row : rows) {
            const bool record = View.Grid.RecordIndex(row).has_value();
            for (int col = 0; col < TLogGrid::CellCount; ++col) {
                const std::string unread = col == 0 ? " " : col == 4 ? "    " : "";
                const std::string expected = ExpectedCell(col, row);
                const std::string got = View.Grid.Cell(col, row);
                if (col == 3 || !record)
                    Check("cell", got, expected, expected);
                else
                    Check("cell", got, expected, unread);
                const std::string cut = View.Grid.Cell(col, row, 5);
                Check("cut cell", cut, expected.substr(0, 5), unread.substr(0, 5));
            }
            View.RowColours(row, {});
        }
    }
    void ErrorList() {
        for (std::size_t k = 0; k < View.ErrorRows.size(); ++k) {
            const auto record = View.Grid.RecordIndex(View.ErrorRows[k]);
            if (!record)
                Fail("an error entry without a record", std::to_string(k), "");
            std::string unread;
            AppendItemText(TLogItem("", Log.Tag(*record)), unread);
            Check("error entry", View.ErrorEntry(k), ExpectedLine(*record), unread);
        }
    }
    void FilterBy(std::uint8_t how, const std::string& text) {
        Filter.Clear();
        switch (how % 4) {
        case 0:
            Filter.SetFilterChars(text.empty() ? "!" : text.substr(0, 2));
            break;
        case 1:
            Filter.SetFilterText(text);
            break;
        case 2:
            Filter.SetFilterDate(text);
            break;
        default:
            Filter.SetFilterThread(text);
            break;
        }
        View.ShowLog();
        // Every row shown passes the filter on the line as the load read it.
        for (std::size_t row = 1; row < View.Grid.RowCount(); ++row)
            if (const auto record = View.Grid.RecordIndex(row))
                if (!Filter.ItemMatchesFilter(Expected(*record)))
                    Fail("a row the filter would not show", ExpectedLine(*record), text);
    }
    void Find(const std::string& text, std::size_t from) {
        if (View.Grid.RowCount() > 1)
            View.Grid.SelectRow(1 + from % (View.Grid.RowCount() - 1));
        View.FindText = text;
        const TTextSearch search(text);
        for (int hits = 0; hits < 4 && View.FindLogText(); ++hits) {
            bool holds = false;
            for (int col = 1; col < 6; ++col)
                holds = holds || search.FoundIn(ExpectedCell(col, View.Grid.Row()));
            if (!holds)
                Fail("a row found that does not hold the text",
                     ExpectedLine(*View.Grid.RecordIndex(View.Grid.Row())), text);
        }
    }
    void Copy(std::size_t top, std::size_t bottom) {
        const std::size_t rows = View.Grid.RowCount();
        View.Grid.SetSelection(1 + top % rows, 1 + bottom % rows);
        const std::size_t size = View.CopySize();
        const std::string text = View.CopyText();
        // A copy that met a change is not handed on; any other is the lines as loaded.
        if (Log.FileChanged())
            return;
        std::string expected = std::string(TLogView::CutHead) + "\r\n";
        for (std::size_t row = View.Grid.SelectionTop();
             row <= View.Grid.SelectionBottom() && row < rows; ++row)
            if (const auto record = View.Grid.RecordIndex(row))
                expected += ExpectedLine(*record) + "\r\n";
        expected += std::string(TLogView::CutTail) + "\r\n";
        if (text != expected)
            Fail("copy", text, expected);
        if (size != text.size())
            Fail("copy size", std::to_string(size), std::to_string(text.size()));
    }

    TLog Log;
    TFilter Filter;
    TLogView View;
    std::string Path;
    std::string Loaded; // the file's bytes as the loads read them
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/orv_fuzz_changed_" + std::to_string(getpid()) + ".log";
    static const std::string fresh = path + ".new";
    WriteFile(path, "", "wb");
    std::string bytes;
    TWindow window(path);
    std::size_t at = 0;
    while (at < size) {
        // An operation, its argument, and up to 45 bytes of text: enough for a line with a
        // message.
        const std::uint8_t op = data[at++];
        const std::uint8_t arg = at < size ? data[at++] : 0;
        const std::size_t length = std::min<std::size_t>(3 * (op >> 4), size - at);
        const std::string chunk(reinterpret_cast<const char*>(data) + at, length);
        at += length;
        switch (op & 15) {
        case 0:
        case 1:
            WriteFile(path, chunk, "ab");
            bytes += chunk;
            break;
        case 2: { // many lines at once, so that blocks of 16 KiB fill up
            std::string many;
            for (int i = 0; i < 64 * (arg % 16 + 1); ++i)
                many += chunk + "\r\n";
            WriteFile(path, many, "ab");
            bytes += many;
            break;
        }
        case 3: // cut short, and maybe grown again
            bytes.resize(bytes.size() * (arg % 8) / 8);
            if (truncate(path.c_str(), static_cast<off_t>(bytes.size())) != 0)
                return 0;
            if (op & 16) {
                WriteFile(path, chunk, "ab");
                bytes += chunk;
            }
            break;
        case 4: // one byte rewritten in place, anywhere
            if (!bytes.empty()) {
                const std::size_t offset = (arg * 2654435761u + length * 40503u) % bytes.size();
                bytes[offset] = static_cast<char>(bytes[offset] ^ (op | 1));
                if (FILE* f = std::fopen(path.c_str(), "r+b")) {
                    std::fseek(f, static_cast<long>(offset), SEEK_SET);
                    std::fputc(bytes[offset], f);
                    std::fclose(f);
                }
            }
            break;
        case 5: // rotated: a new file in its place
            bytes = chunk;
            WriteFile(fresh, bytes, "wb");
            std::rename(fresh.c_str(), path.c_str());
            break;
        case 6:
        case 7:
            window.Reload();
            break;
        case 8:
        case 9:
            window.PaintScreen(arg * 37u + length);
            break;
        case 10:
            window.ErrorList();
            break;
        case 11:
        case 12:
            window.FilterBy(arg, chunk);
            break;
        case 13:
            window.Find(chunk, arg);
            break;
        default:
            window.Copy(arg, length);
            break;
        }
        window.LoadAgainIfChanged();
    }
    return 0;
}
