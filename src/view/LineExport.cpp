#include "LineExport.h"

#include "MyUtils.h"
#include "ReplacingFile.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace {

// Reads and writes go in pieces of this size: few system calls, and a line of megabytes never
// held whole.
constexpr std::size_t BufferBytes = std::size_t{4} << 20;
// Progress is told at least this often, in rows.
constexpr std::uint64_t RowsPerReport = 65536;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::pair<std::size_t, std::size_t> TLineExport::Rows() const {
    if (Grid.SelectionBottom() > Grid.SelectionTop())
        return {std::max<std::size_t>(Grid.SelectionTop(), 1), Grid.SelectionBottom()};
    return {1, Grid.RowCount() - 1};
}

bool TLineExport::IsOpenLog(const std::string& path) const {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return false;
    // The file the log keeps open, even when rotated away from its name, and the file that now
    // bears its name.
    const auto [device, inode] = Log.FileIdentity();
    if (inode != 0 && target.st_dev == device && target.st_ino == inode)
        return true;
    struct stat log {};
    return !Log.FileName.empty() && ::stat(Log.FileName.c_str(), &log) == 0 &&
           SameFile(log, target);
}

TExportOutcome TLineExport::SaveTo(const std::string& path, const TProgress& progress) const {
    if (IsOpenLog(path))
        return TExportOutcome::OpenLog;
    const auto [first, last] = Rows();
    const std::uint64_t total = last >= first ? last - first + 1 : 0;
    TReplacingFile file(path);
    const auto buffer = std::make_unique_for_overwrite<char[]>(BufferBytes);
    std::size_t used = 0;
    std::uint64_t done = 0;
    bool cancelled = false;
    const auto report = [&] {
        cancelled = progress && !progress(done, total);
        return !cancelled;
    };
    const auto flush = [&] {
        file.Write({buffer.get(), used});
        used = 0;
        return report();
    };
    // Copies the log's bytes [from, to), checked as every read back is: false when the file
    // changed or the user cancelled.
    const auto copy = [&](std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            if (used == BufferBytes && !flush())
                return false;
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(to - from, BufferBytes - used));
            if (!Log.ReadText(from, n, buffer.get() + used))
                return false;
            used += n;
            from += n;
        }
        return true;
    };
    const auto lineEnd = [&] {
        if (used + 2 > BufferBytes && !flush())
            return false;
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        return true;
    };
    // Lines that follow each other in the file, each ended by CR LF there, are copied as one
    // run of bytes: a whole unfiltered log goes at the speed of a file copy.
    std::uint64_t runStart = 0, runEnd = 0;
    bool ok = true;
    for (std::size_t row = first; ok && row <= last; ++row) {
        if (++done % RowsPerReport == 0 && !report()) {
            ok = false;
            break;
        }
        const auto record = Grid.RecordIndex(row);
        if (!record || *record >= Log.Count())
            continue;
        const auto index = static_cast<std::size_t>(*record);
        const std::uint64_t start = Log.LineStart(index);
        const std::uint64_t end = start + Log.LineLength(index);
        const std::uint64_t next = Log.LineStart(index + 1);
        if (next == end + 2) {
            if (start != runEnd) {
                ok = copy(runStart, runEnd);
                runStart = start;
            }
            runEnd = next;
        } else {
            // A lone CR ends it in the file (or it was never in a file): CR LF is written here.
            ok = copy(runStart, runEnd) && copy(start, end) && lineEnd();
            runStart = runEnd = next;
        }
    }
    ok = ok && copy(runStart, runEnd);
    if (!ok)
        return cancelled ? TExportOutcome::Cancelled : TExportOutcome::LogChanged;
    file.Write({buffer.get(), used});
    file.Commit(false);
    return TExportOutcome::Saved;
}

std::string TLineExport::DefaultPath(std::string_view logPath) {
    const std::string_view name = FileNamePart(logPath);
    const std::size_t dot = name.rfind('.');
    // A name that only begins with a dot has no extension.
    const std::size_t stem = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(DirectoryPart(logPath)) + std::string(name.substr(0, stem)) + "-выборка" +
           std::string(name.substr(stem));
}
