// Drives a log file through arbitrary appends, truncations, rewrites and replacements; after each
// step one log reloads only what was appended (with the view rebuilding only new rows) and another
// loads and rebuilds whole. Records, rows, selection and error list must always be equal, and so
// must the marks put on the same rows of both; rows saved to a file are their lines as loaded.

#include "LineExport.h"
#include "LogView.h"
#include "Timeline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

void WriteFile(const std::string& path, const std::string& bytes, const char* mode) {
    if (FILE* f = std::fopen(path.c_str(), mode)) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

std::string Shown(const TLog& log, const TLogView& view) {
    std::string text;
    for (std::size_t i = 0; i < log.Count(); ++i)
        text += std::string(log.Item(i).Source()) + "|" + std::string(log.Item(i).LC()) + "|" +
                (log.TimeIndex().HasTime(i) ? std::to_string(log.TimeIndex().Time(i)) : "-") + "\n";
    for (std::size_t row = 0; row < view.Grid.RowCount(); ++row)
        text += view.Grid.Cell(7, row) + ",";
    text += std::to_string(view.Grid.Row()) + "/" + std::to_string(view.Grid.TopRow()) + "/" +
            std::to_string(view.ErrorIndex);
    for (std::size_t row : view.ErrorRows)
        text += " " + std::to_string(row);
    text += "\nmarks";
    for (std::uint64_t record : view.RecordMarks.Records())
        text += " " + std::to_string(record);
    return text;
}

// The timeline's buckets: those of a view that only gained rows must be those counted anew.
std::string Counted(const TTimeline& timeline) {
    const TBucketLayout& layout = timeline.Layout();
    std::string text = std::to_string(layout.Origin) + "/" + std::to_string(layout.Size) + "/" +
                       std::to_string(layout.Count) + ":";
    for (const auto& bucket : timeline.Counts().Buckets()) {
        text += " " + std::to_string(bucket.FirstRow);
        for (const std::uint32_t n : bucket.Counts)
            text += "," + std::to_string(n);
    }
    return text;
}

// Saves every row of `view` and checks the file holds their lines, each ended by CR LF.
void CheckExport(const TLog& log, const TLogView& view) {
    static const std::string out = "/tmp/orv_fuzz_export_" + std::to_string(getpid()) + ".log";
    if (TLineExport(log, view.Grid).SaveTo(out) != TExportOutcome::Saved)
        std::abort();
    std::string expected;
    for (std::size_t row = 1; row < view.Grid.RowCount(); ++row)
        if (const auto record = view.Grid.RecordIndex(row))
            expected += std::string(log.Item(*record).Source()) + "\r\n";
    std::ifstream in(out, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/orv_fuzz_reload_" + std::to_string(getpid()) + ".log";
    static const std::string fresh = path + ".new";
    WriteFile(path, "", "wb");
    std::string bytes;
    TLog incremental(path), whole(path);
    TFilter filterA, filterB;
    TLogView viewA(incremental, filterA), viewB(whole, filterB);
    TTimeline timelineA(viewA);
    viewA.Grid.SetVisibleRows(4);
    viewB.Grid.SetVisibleRows(4);
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t op = data[at++];
        const std::size_t length = std::min<std::size_t>(op >> 3, size - at);
        const std::string chunk(reinterpret_cast<const char*>(data) + at, length);
        at += length;
        switch (op & 7) {
        case 0:
        case 1:
        case 2:
            WriteFile(path, chunk, "ab");
            bytes += chunk;
            break;
        case 3:
            bytes.resize(bytes.size() > length ? bytes.size() - length : 0);
            if (truncate(path.c_str(), static_cast<off_t>(bytes.size())) != 0)
                return 0;
            break;
        case 4:
            bytes += chunk;
            WriteFile(fresh, bytes, "wb");
            std::rename(fresh.c_str(), path.c_str());
            break;
        case 5:
            // A small file: every rewrite lies within the bytes a reload compares.
            if (!bytes.empty() && bytes.size() < 4096 && !chunk.empty()) {
                const std::size_t offset = chunk[0] % bytes.size();
                bytes[offset] = static_cast<char>(bytes[offset] + 1);
                WriteFile(path, bytes, "wb");
            }
            break;
        default: {
            const char* lcs[] = {"", "ABC", "???", ""};
            filterA.SetFilterLC(lcs[op >> 6]);
            filterB.SetFilterLC(lcs[op >> 6]);
            filterA.SetFilterChars((op & 8) ? "!" : "");
            filterB.SetFilterChars((op & 8) ? "!" : "");
            // A range from the first second of 2004 on, or none.
            filterA.Time.From = filterB.Time.From =
                (op & 16) ? std::optional<TCivilSeconds>(1072915200) : std::nullopt;
            // The last choice of launch, none, comes with only the marked records.
            filterA.Marked.Set(op >> 6 == 3 ? &viewA.RecordMarks : nullptr);
            filterB.Marked.Set(op >> 6 == 3 ? &viewB.RecordMarks : nullptr);
            viewA.ShowLog();
            viewB.ShowLog();
            if (op & 16) {
                // The same row marked, or unmarked, in both.
                const std::size_t row = 1 + (op >> 5) % (viewA.Grid.RowCount() - 1);
                for (TLogView* view : {&viewA, &viewB}) {
                    view->Grid.SetSelection(row, row);
                    view->ToggleMarks();
                }
            } else {
                CheckExport(whole, viewB);
            }
            break;
        }
        }
        incremental.RefreshFromFile(path);
        whole.LoadFromFile(path);
        viewA.SelectedItem = viewB.SelectedItem = -1;
        viewA.ShowLog();
        viewB.ShowLog();
        timelineA.Update(50);
        TTimeline timelineB(viewB);
        timelineB.Update(50);
        const std::string a = Shown(incremental, viewA) + Counted(timelineA);
        const std::string b = Shown(whole, viewB) + Counted(timelineB);
        if (a != b) {
            std::fprintf(stderr, "after op %u:\n--- appended\n%s\n--- whole\n%s\n", op, a.c_str(),
                         b.c_str());
            std::abort();
        }
    }
    return 0;
}
