#pragma once
// Saves rows of the grid to a file as the log's own lines: the bytes of each record's line read
// back from the log file exactly as loaded, each ended by CR LF, so that the viewer opens the
// file and shows the same records. It takes the selected rows when more than one is selected,
// else every row, like copy takes the selection. The file is written whole or not at all.

#include "LogGrid.h"
#include "ReplacingFile.h"
#include "uLog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

enum class TExportOutcome {
    Saved,
    Cancelled,
    // A line could not be read back as loaded: nothing was saved, the log must be loaded again.
    LogChanged,
    // The file named is the open log itself, which is never written.
    OpenLog,
};

class TLineExport {
public:
    // Told how many of the rows are done; false to cancel.
    using TProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

    TLineExport(const TLog& log, const TLogGrid& grid) : Log(log), Grid(grid) {}

    // The first and the last row saved.
    std::pair<std::size_t, std::size_t> Rows() const;
    // Writes the rows to `path` through a temporary file beside it. A failed write throws
    // TPlatformError "Cannot create file PATH"; then, as after a cancel or a changed log, no
    // temporary file is left and a file already at `path` is as it was.
    TExportOutcome SaveTo(const std::string& path, const TProgress& progress = {}) const;
    // Whether `path` names the open log (or the file it was loaded from).
    bool IsOpenLog(const std::string& path) const;

    // The name a save is offered: the log's name with "-выборка" before its extension, in the
    // log's folder (file-system bytes, UTF-8).
    static std::string DefaultPath(std::string_view logPath);

private:
    // Whether rows [first, last] show records that follow each other with none missing: their
    // lines lie in the file as one run of bytes, which one thread copies from file to file
    // while another checks what was copied. Threads copying pieces of it each would only wait
    // for one another on the file written, and burn the processor while they wait.
    bool OneRun(std::size_t first, std::size_t last) const;
    // The rows [first, last] written into `file` by up to `threads` threads, each stretch of
    // rows where its bytes go; `cancelled` is set when `progress` said to stop. False when
    // stopped so or when a line could not be read back as loaded.
    bool SaveOnThreads(const TReplacingFile& file, std::size_t first, std::size_t last,
                       unsigned threads, const TProgress& progress, bool& cancelled) const;

    const TLog& Log;
    const TLogGrid& Grid;
};
