#include "LineExport.h"

#include "LogCursor.h"
#include "MyUtils.h"
#include "ReplacingFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Reads and writes go in pieces of this size: few system calls, and a line of megabytes never
// held whole.
constexpr std::size_t BufferBytes = std::size_t{4} << 20;
// Runs of at least this many bytes are copied as they lie in the file; a run of fewer records
// than FewRecords hardly ever comes to that, and goes line by line without asking.
constexpr std::uint64_t DirectBytes = 65536;
constexpr std::size_t FewRecords = 64;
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
    // Every file of a log of several, as loaded and as its name now names it.
    for (const auto& file : Log.SeriesFiles()) {
        struct stat now {};
        if ((target.st_dev == file.Device && target.st_ino == file.Inode) ||
            (::stat(file.Path.c_str(), &now) == 0 && SameFile(now, target)))
            return true;
    }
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
    // The whole blocks of a long stretch go from file to file in the kernel, checked there as
    // they are read back, while they can. The part block at its end comes through memory: a
    // log being written often ends in part of a line, and then the last line end is no end of
    // the file that a kernel copy could stop at.
    bool fileToFile = true;
    const auto copyLong = [&](std::uint64_t from, std::uint64_t to) {
        constexpr std::uint64_t Block = TLogText::BlockSize;
        const std::uint64_t first = (from + Block - 1) / Block * Block;
        const std::uint64_t last = to / Block * Block;
        if (!fileToFile || first >= last)
            return copy(from, to);
        if (!copy(from, first) || !flush())
            return false;
        for (std::uint64_t at = first; at < last;) {
            const std::uint64_t n = std::min<std::uint64_t>(last - at, 64 * BufferBytes);
            switch (Log.CopyText(at, n, file.Handle())) {
            case TLogText::TCopy::Copied:
                break;
            case TLogText::TCopy::Changed:
                return false;
            case TLogText::TCopy::Unsupported:
                fileToFile = false;
                return copy(at, to);
            }
            at += n;
            if (!report())
                return false;
        }
        return copy(last, to);
    };
    // Appends `line` and CR LF.
    const auto append = [&](std::string_view line) {
        if (used + line.size() + 2 > BufferBytes && !flush())
            return false;
        if (!line.empty()) // an empty view has no bytes to copy from
            std::memcpy(buffer.get() + used, line.data(), line.size());
        used += line.size();
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        return true;
    };
    // Short lines come through a cursor, which reads the file a window at a time rather than a
    // block for each line.
    TLogCursor cursor(Log);
    const auto appendRecord = [&](std::size_t index) {
        const std::size_t length = Log.LineLength(index);
        if (length > TLogCursor::WindowBytes) {
            const std::uint64_t start = Log.LineStart(index);
            return copy(start, start + length) && append({});
        }
        const std::string_view line = cursor.Line(index);
        return line.size() == length && append(line);
    };
    // Records that follow each other in the file, each ended by CR LF there, form a run of
    // bytes; a long run is copied as it lies, so that a whole unfiltered log goes at the speed
    // of a file copy. Where a record's line ends is read only where a run begins and ends (the
    // index decodes starts onward); the flag of each line's end tells the rest.
    std::size_t runFirst = 0, runLast = 0; // records, runLast past the end
    std::uint64_t runStart = 0;
    const auto copyRun = [&] {
        const std::size_t from = runFirst;
        runFirst = runLast;
        if (runLast - from >= FewRecords) {
            const std::uint64_t runEnd = Log.LineStart(runLast);
            if (runEnd - runStart >= DirectBytes)
                return copyLong(runStart, runEnd);
        }
        for (std::size_t index = from; index < runLast; ++index)
            if (!appendRecord(index))
                return false;
        return true;
    };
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
        if (Log.EndsWithCrLf(index)) {
            if (index != runLast || runFirst == runLast) {
                ok = copyRun();
                runFirst = index;
                runStart = Log.LineStart(index);
            }
            runLast = index + 1;
        } else {
            // A lone CR ends it in the file: CR LF is written here.
            ok = copyRun() && appendRecord(index);
            runFirst = runLast = index + 1;
        }
    }
    ok = ok && copyRun();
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
