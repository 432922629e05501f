#include "LineExport.h"

#include "LogCursor.h"
#include "MyUtils.h"
#include "ReplacingFile.h"
#include "ThreadedPass.h"
#include "Threads.h"

#include <algorithm>
#include <atomic>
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
// A save of fewer than two stretches of rows stays on the calling thread; each thread takes
// stretches of this many rows, and writes each where its bytes go in the file.
constexpr std::size_t StretchRows = 16384;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes rows of the grid as the export does, from a given offset of the file on: one writer
// takes every row, or each thread one writer for the stretches it takes.
class TRowsWriter {
public:
    // `report(done)`, given the rows gone through so far, is asked now and then whether to go
    // on.
    TRowsWriter(const TLog& log, const TLogGrid& grid, const TReplacingFile& file,
                std::function<bool(std::uint64_t done)> report)
        : Log(log), Grid(grid), File(file), Report(std::move(report)), Cursor(log),
          Buffer(std::make_unique_for_overwrite<char[]>(BufferBytes)) {}

    // Writes rows [first, last] from offset `at` on: false when a line could not be read back
    // as loaded, or `report` said to stop.
    bool Write(std::size_t first, std::size_t last, std::uint64_t at) {
        Position = at;
        Used = 0;
        RunFirst = RunLast = 0;
        RunStart = 0;
        // Nothing past the stretch is read ahead: the next one is another thread's.
        Cursor.LimitTo(Log.LineStart(LastRecord(first, last) + 1));
        for (std::size_t row = first; row <= last; ++row) {
            if (++Done % RowsPerReport == 0 && !Report(Done))
                return false;
            const auto record = Grid.RecordIndex(row);
            if (!record || *record >= Log.Count())
                continue;
            const auto index = static_cast<std::size_t>(*record);
            if (Log.EndsWithCrLf(index)) {
                if (index != RunLast || RunFirst == RunLast) {
                    if (!CopyRun())
                        return false;
                    RunFirst = index;
                    RunStart = Log.LineStart(index);
                }
                RunLast = index + 1;
            } else {
                // A lone CR ends it in the file: CR LF is written here.
                if (!CopyRun() || !AppendRecord(index))
                    return false;
                RunFirst = RunLast = index + 1;
            }
        }
        if (!CopyRun())
            return false;
        File.WriteAt(Position, {Buffer.get(), Used});
        Position += Used;
        Used = 0;
        return true;
    }

    // The rows gone through so far, by every Write.
    std::uint64_t Done = 0;

private:
    // The last record of rows [first, last] that the log holds; 0 for none.
    std::size_t LastRecord(std::size_t first, std::size_t last) const {
        for (std::size_t row = last; row >= first && row > 0; --row)
            if (const auto record = Grid.RecordIndex(row); record && *record < Log.Count())
                return static_cast<std::size_t>(*record);
        return 0;
    }

    bool Flush() {
        File.WriteAt(Position, {Buffer.get(), Used});
        Position += Used;
        Used = 0;
        return Report(Done);
    }

    // Copies the log's bytes [from, to), checked as every read back is: false when the file
    // changed or the user cancelled.
    bool Copy(std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            if (Used == BufferBytes && !Flush())
                return false;
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(to - from, BufferBytes - Used));
            if (!Log.ReadText(from, n, Buffer.get() + Used))
                return false;
            Used += n;
            from += n;
        }
        return true;
    }

    // The whole blocks of a long stretch go from file to file in the kernel, checked there as
    // they are read back, while they can. The part block at its end comes through memory: a
    // log being written often ends in part of a line, and then the last line end is no end of
    // the file that a kernel copy could stop at.
    bool CopyLong(std::uint64_t from, std::uint64_t to) {
        constexpr std::uint64_t Block = TLogText::BlockSize;
        const std::uint64_t first = (from + Block - 1) / Block * Block;
        const std::uint64_t last = to / Block * Block;
        if (!FileToFile || first >= last)
            return Copy(from, to);
        if (!Copy(from, first) || !Flush())
            return false;
        // The window gets its turn after every piece the kernel copies.
        switch (Log.CopyTextAt(first, last - first, File.Handle(), Position,
                               [this] { return Report(Done); })) {
        case TLogText::TCopy::Copied:
            break;
        case TLogText::TCopy::Changed:
        case TLogText::TCopy::Stopped:
            return false;
        case TLogText::TCopy::Unsupported:
            FileToFile = false;
            return Copy(first, to);
        }
        Position += last - first;
        return Report(Done) && Copy(last, to);
    }

    // Appends `line` and CR LF.
    bool Append(std::string_view line) {
        if (Used + line.size() + 2 > BufferBytes && !Flush())
            return false;
        if (!line.empty()) // an empty view has no bytes to copy from
            std::memcpy(Buffer.get() + Used, line.data(), line.size());
        Used += line.size();
        Buffer[Used++] = '\r';
        Buffer[Used++] = '\n';
        return true;
    }

    // Short lines come through a cursor, which reads the file a window at a time rather than a
    // block for each line.
    bool AppendRecord(std::size_t index) {
        const std::size_t length = Log.LineLength(index);
        if (length > TLogCursor::WindowBytes) {
            const std::uint64_t start = Log.LineStart(index);
            return Copy(start, start + length) && Append({});
        }
        const std::string_view line = Cursor.Line(index);
        return line.size() == length && Append(line);
    }

    // Records that follow each other in the file, each ended by CR LF there, form a run of
    // bytes; a long run is copied as it lies, so that a whole unfiltered log goes at the speed
    // of a file copy. Where a record's line ends is read only where a run begins and ends (the
    // index decodes starts onward); the flag of each line's end tells the rest.
    bool CopyRun() {
        const std::size_t from = RunFirst;
        RunFirst = RunLast;
        if (RunLast - from >= FewRecords) {
            const std::uint64_t runEnd = Log.LineStart(RunLast);
            if (runEnd - RunStart >= DirectBytes)
                return CopyLong(RunStart, runEnd);
        }
        for (std::size_t index = from; index < RunLast; ++index)
            if (!AppendRecord(index))
                return false;
        return true;
    }

    const TLog& Log;
    const TLogGrid& Grid;
    const TReplacingFile& File;
    std::function<bool(std::uint64_t done)> Report;
    TLogCursor Cursor;
    const std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
    std::uint64_t Position = 0; // where the buffer's bytes go in the file
    bool FileToFile = true;
    std::size_t RunFirst = 0, RunLast = 0; // records, RunLast past the end
    std::uint64_t RunStart = 0;
};

// The bytes the export writes for rows [first, last]: each record's line and CR LF, told from
// the index without a line read. A run of records that follow each other takes the bytes
// between its first and its end, and a byte more for each line that a CR alone ends.
std::uint64_t ExportedBytes(const TLog& log, const TLogGrid& grid, std::size_t first,
                            std::size_t last) {
    std::uint64_t bytes = 0;
    std::size_t runFirst = 0, runLast = 0;
    const auto closeRun = [&] {
        if (runLast > runFirst)
            bytes += log.LineStart(runLast) - log.LineStart(runFirst);
    };
    for (std::size_t row = first; row <= last; ++row) {
        const auto record = grid.RecordIndex(row);
        if (!record || *record >= log.Count())
            continue;
        const auto index = static_cast<std::size_t>(*record);
        if (index != runLast || runFirst == runLast) {
            closeRun();
            runFirst = index;
        }
        runLast = index + 1;
        if (!log.EndsWithCrLf(index))
            ++bytes;
    }
    closeRun();
    return bytes;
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
    const unsigned threads = Threads::Count();
    bool cancelled = false;
    bool saved = false;
    const bool many = total >= 2 * StretchRows;
    if (threads > 1 && many && !OneRun(first, last)) {
        saved = SaveOnThreads(file, first, last, threads, progress, cancelled);
    } else {
        const auto report = [&](std::uint64_t done) {
            cancelled = progress && !progress(done, total);
            return !cancelled;
        };
        // The window hears of a long save at once, as of one on threads: a copy from file to
        // file may end before its first turn.
        if (many && !report(0))
            return TExportOutcome::Cancelled;
        TRowsWriter writer(Log, Grid, file, report);
        saved = writer.Write(first, last, 0);
    }
    if (!saved)
        return cancelled ? TExportOutcome::Cancelled : TExportOutcome::LogChanged;
    file.Commit(false);
    return TExportOutcome::Saved;
}

bool TLineExport::OneRun(std::size_t first, std::size_t last) const {
    // Rows show records in increasing order: the ends tell whether any is missing between.
    const auto firstRecord = Grid.RecordIndex(first);
    const auto lastRecord = Grid.RecordIndex(last);
    return firstRecord && lastRecord && *lastRecord - *firstRecord == last - first;
}

bool TLineExport::SaveOnThreads(const TReplacingFile& file, std::size_t first, std::size_t last,
                                unsigned threads, const TProgress& progress,
                                bool& cancelled) const {
    const std::uint64_t total = last - first + 1;
    const std::size_t stretches = static_cast<std::size_t>((total + StretchRows - 1) / StretchRows);
    const std::size_t parts = std::min<std::size_t>(threads, stretches);
    const auto stretchFirst = [&](std::size_t k) { return first + k * StretchRows; };
    const auto stretchLast = [&](std::size_t k) { return std::min(last, stretchFirst(k + 1) - 1); };
    std::atomic<std::uint64_t> done{0};
    const auto stopAsked = [&] {
        cancelled = progress && !progress(done.load(), total);
        return cancelled;
    };
    // The window hears of the save at once: a short one may end before its first turn.
    if (stopAsked())
        return false;
    // Where each stretch's bytes go: the sizes of those before it, from the index.
    std::vector<std::uint64_t> offsets(stretches + 1, 0);
    std::atomic<std::size_t> next{0};
    const auto measure = [&](std::size_t, const std::atomic<bool>& stop) {
        for (std::size_t k; !stop && (k = next++) < stretches;)
            offsets[k + 1] = ExportedBytes(Log, Grid, stretchFirst(k), stretchLast(k));
    };
    if (!RunOnThreads(Log, parts, measure, stopAsked))
        return false;
    for (std::size_t k = 0; k < stretches; ++k)
        offsets[k + 1] += offsets[k];
    // Each thread writes the stretches it takes where their bytes go; a line that cannot be
    // read back as loaded stops them all.
    next = 0;
    std::atomic<bool> changed{false};
    const auto write = [&](std::size_t, const std::atomic<bool>& stop) {
        std::uint64_t told = 0;
        TRowsWriter writer(Log, Grid, file, [&](std::uint64_t rows) {
            done += rows - told;
            told = rows;
            return !stop && !changed;
        });
        for (std::size_t k; !stop && !changed && (k = next++) < stretches;) {
            if (!writer.Write(stretchFirst(k), stretchLast(k), offsets[k])) {
                if (!stop)
                    changed = true;
                return;
            }
        }
        done += writer.Done - told;
    };
    return RunOnThreads(Log, parts, write, stopAsked) && !changed;
}

std::string TLineExport::DefaultPath(std::string_view logPath) {
    const std::string_view name = FileNamePart(logPath);
    const std::size_t dot = name.rfind('.');
    // A name that only begins with a dot has no extension.
    const std::size_t stem = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(DirectoryPart(logPath)) + std::string(name.substr(0, stem)) + "-выборка" +
           std::string(name.substr(stem));
}
