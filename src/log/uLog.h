#pragma once
// TLog holds the records of one log file: every CR-terminated line, split by column into kind,
// date, time, thread, message and the launch tag it inherits. It does not hold the text: a
// record is where its line starts in the file, its first byte and two flags (TLineIndex), and
// the lines are read from the file again when shown (TLogText), so a log of gigabytes costs
// about a byte and a third a record. Launch tags are kept once per run of records that share one.
#include "Cache.h"
#include "GzIndex.h"
#include "LineIndex.h"
#include "LogText.h"
#include "TimeIndex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The English day names, Monday first, whatever the user's locale.
extern const std::array<const char*, 7> DayNames;

// A text of at most N bytes with its own length, as the fixed-width record fields are.
template <std::size_t N> struct TBoundedString {
    std::array<char, N> Bytes{};
    std::uint8_t Length = 0;

    TBoundedString() = default;
    TBoundedString(std::string_view text) { Assign(text); }
    void Assign(std::string_view text) {
        Length = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
        for (std::size_t i = 0; i < Length; ++i)
            Bytes[i] = text[i];
    }
    std::string_view View() const { return {Bytes.data(), Length}; }
    bool Empty() const { return Length == 0; }
    friend bool operator==(const TBoundedString& a, const TBoundedString& b) {
        return a.View() == b.View();
    }
};

using TLaunchTag = TBoundedString<3>;

// Where the message of a line begins.
constexpr std::size_t MessageColumn = 26;

// One parsed log line. Fields are views taken by column as far as the line reaches, into bytes
// the item keeps alive itself (items from TLog::Item) or that its maker keeps (a cursor's
// window, a test's string).
class TLogItem {
public:
    TLogItem() = default;
    TLogItem(std::string_view line, TLaunchTag lc, std::shared_ptr<const std::string> bytes = {})
        : Line(line), Tag(lc), Bytes(std::move(bytes)) {}

    std::string_view LC() const { return Tag.View(); }
    char Kind() const { return Line.empty() ? ' ' : Line[0]; }
    std::string_view Date() const { return Column(1, 10); }
    std::string_view Time() const { return Column(12, 8); }
    std::string_view Thread() const {
        return Line.empty() ? std::string_view("    ") : Column(21, 4);
    }
    std::string_view Text() const {
        return Line.size() > MessageColumn ? Line.substr(MessageColumn) : std::string_view();
    }

    // The whole line as read, without its line end.
    std::string_view Source() const { return Line; }

private:
    std::string_view Column(std::size_t start, std::size_t width) const {
        return start < Line.size() ? Line.substr(start, width) : std::string_view();
    }

    std::string_view Line;
    TLaunchTag Tag;
    std::shared_ptr<const std::string> Bytes;
};

// Appends the item's line as the log shows it: kind, date, time, thread and message, separated
// by blanks; with `maxText`, at most that many bytes of the message.
void AppendItemText(const TLogItem& item, std::string& out,
                    std::size_t maxText = std::string::npos);

class TLog {
public:
    TLog() = default;
    explicit TLog(const std::string& path);
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    void Clear();
    // Clears and gives the memory of the last load back.
    void Release();
    std::size_t Count() const { return Index.Count(); }
    // The record read from the file again; with `maxBytes`, only the line's first that many
    // bytes. An empty line when the file no longer holds what the load read (FileChanged()).
    TLogItem Item(std::size_t index, std::size_t maxBytes = std::string::npos) const;
    // Appends a record of an empty line: every field at its default.
    TLogItem AddItem();
    // Appends a record of `line`, held in memory.
    void ParseLine(std::string_view line);
    std::string LineText(std::size_t index) const;
    // Appends LineText(index) to `out`, for callers that gather many lines; with `maxText`, at
    // most that many bytes of the message.
    void AppendLineText(std::size_t index, std::string& out,
                        std::size_t maxText = std::string::npos) const;
    // Loads every complete line of the file. Running out of memory ends the load early with
    // the records read so far and sets OutOfMemory; nothing is thrown.
    void LoadFromFile(const std::string& path);
    // Loads the file again. When it is the file of the last load and has only grown, only the
    // bytes after the last complete line are read and their records appended; otherwise it is
    // loaded whole. The records come out as a whole load would give them. True when the records
    // of the last load were kept.
    bool RefreshFromFile(const std::string& path);
    // Loads the files as one log: the files in the order of the time of their first dated line
    // (ties by name, files without one after the rest), the records of each in file order, a
    // launch tag carrying on from one file into the next. The last line of a file before the
    // last ends at the end of its file, line end or not (the server writes no line across two
    // files); the last file is read as one file alone is. The files load on threads of their
    // own where there are cores for them. One path loads as LoadFromFile does.
    void LoadFromFiles(const std::vector<std::string>& paths);
    // Loads the files again: when they are the files of the last load, the last grown and the
    // others as they were, only the last file's appended bytes are read; files added after them
    // join the log at its end (a new day's file of a server's series). Otherwise they are loaded
    // whole. True when the records of the last load were kept.
    bool RefreshFromFiles(const std::vector<std::string>& paths);
    // The files of the last load of several, in the order the log shows them; empty when one
    // file was loaded.
    struct TSeriesFile {
        std::string Path;
        std::size_t FirstRecord = 0;
        // What the file was at the load: its identity and the size its text was read to.
        std::uint64_t Device = 0, Inode = 0, Size = 0;
        // The file decompressed in place; none for a plain file.
        std::shared_ptr<TGzIndex> Archive;
    };
    const std::vector<TSeriesFile>& SeriesFiles() const { return Series; }
    // The place in SeriesFiles() of the file that holds record `index`.
    std::size_t FileOf(std::size_t index) const;
    // The path of the file that holds record `index`: FileName when one file was loaded.
    const std::string& FileNameOf(std::size_t index) const;

    // Called before the user opens `path`: unless it is the file the last load read, still at
    // that path, the launch tag that load ended with is dropped, so that the new file's lines
    // before its first launch line show "???" as on a fresh start. A reload of the same path
    // (grown, rewritten or rotated) carries the tag on, since it continues the server's launch.
    void StartAnew(const std::string& path);

    // As StartAnew for one path; for several, the tag is dropped unless they are the files the
    // last load read.
    void StartAnew(const std::vector<std::string>& paths);

    // What a record is made of without reading its line.
    char Kind(std::size_t index) const { return Index.Kind(index); }
    TLaunchTag Tag(std::size_t index) const;
    // Calls `visit(index)` for each record of [first, last) whose kind is set in `kinds`, in
    // order, much faster than asking each record's kind.
    template <typename Visit>
    void ForEachOfKinds(std::size_t first, std::size_t last, const std::bitset<256>& kinds,
                        Visit&& visit) const {
        Index.ForEachOfKinds(first, last, kinds, std::forward<Visit>(visit));
    }
    // Calls `visit(index, start, length, kind)` for each record of [first, last) in order: where
    // its line starts, its length and its kind, much faster than asking each record's.
    template <typename Visit>
    void ForEachLine(std::size_t first, std::size_t last, Visit&& visit) const {
        Index.ForEachLine(first, last, std::forward<Visit>(visit));
    }
    // Adds to `counts[kind]` the records of [first, last) of each kind, much faster than asking
    // each record's kind.
    void CountKinds(std::size_t first, std::size_t last,
                    std::array<std::uint64_t, 256>& counts) const {
        Index.CountKinds(first, last, counts);
    }
    // How many records of [first, last) hold an empty line.
    std::size_t EmptyLines(std::size_t first, std::size_t last) const {
        return Index.EmptyLines(first, last);
    }
    // False when record `index` surely holds a line that is not empty, told without reading its
    // length.
    bool MayBeEmpty(std::size_t index) const { return Index.MayBeEmpty(index); }
    // The records around record `index` that share its launch tag: [First, End) and the tag,
    // which each of them has but an empty line (Tag gives it none).
    struct TLaunchSpan {
        std::size_t First = 0, End = 0;
        TLaunchTag Tag;
    };
    TLaunchSpan LaunchSpanAt(std::size_t index) const;
    std::size_t LineLength(std::size_t index) const { return Index.Length(index); }
    std::uint64_t LineStart(std::size_t index) const { return Index.Start(index); }
    // An error line whose message names a violation, which the grid paints white on red.
    bool IsViolation(std::size_t index) const { return Index.Has(index, TLineIndex::Violation); }
    // Whether record `index`'s line ends with CR LF in the file, not with a CR alone.
    bool EndsWithCrLf(std::size_t index) const { return Index.Has(index, TLineIndex::LfFollows); }
    // Copies the log's bytes [offset, offset + length) to `out`: false when the file no longer
    // holds what the load read there.
    bool ReadText(std::uint64_t offset, std::size_t length, char* out) const {
        return Text.Read(offset, length, out);
    }
    // Copies the log's bytes [offset, offset + length) into the file `fd` at its position, file
    // to file, checked as ReadText checks them (TLogText::CopyTo).
    TLogText::TCopy CopyText(std::uint64_t offset, std::uint64_t length, int fd) const {
        return Text.CopyTo(offset, length, fd);
    }
    // The same into `fd` at its offset `at` (TLogText::CopyToAt).
    TLogText::TCopy CopyTextAt(std::uint64_t offset, std::uint64_t length, int fd, std::uint64_t at,
                               const std::function<bool()>& goOn = {}) const {
        return Text.CopyToAt(offset, length, fd, at, goOn);
    }
    // A read found the file cut short or rewritten where the loaded lines lie: what the window
    // shows can no longer be read back, and the log must be loaded again.
    bool FileChanged() const { return Text.Changed(); }
    void SetOnFileChanged(std::function<void()> handler) { Text.OnChanged = std::move(handler); }
    // See TLogText::TAsideReads.
    void ReportChangeSeenAside() const { Text.ReportChangeSeenAside(); }
    // The last load read a compressed file that ends in damage or is cut short: the records are
    // the lines before it. Kind None otherwise. Of a log of several files, the first such file's,
    // which ArchiveDamageFile names (FileName otherwise).
    const TGzIndex::TDamage& ArchiveDamage() const;
    const std::string& ArchiveDamageFile() const;
    // The memory the records take.
    std::size_t IndexBytes() const;
    // The time of every record, from its date and time columns.
    const TTimeIndex& TimeIndex() const { return Times; }
    // The file the last load read, as its device and inode: a later load of the same file, grown
    // or rewritten in place, gives the same pair; a rotated or replaced one does not. {0, 0} when
    // the last load read no file to its end (none opened, or memory ran out).
    std::pair<std::uint64_t, std::uint64_t> FileIdentity() const {
        return Loaded.Valid ? std::pair(Loaded.Device, Loaded.Inode)
                            : std::pair<std::uint64_t, std::uint64_t>(0, 0);
    }

    // Changes whenever records may have changed other than by being appended.
    std::uint64_t Generation() const { return LoadGeneration; }
    // The records before the file's first launch line (all of them when it has none) carry the
    // tag the load before ended with; a reload gives them the new one.
    const TLaunchTag& PrefixTag() const { return FirstTag; }
    std::size_t PrefixEnd() const { return std::min(FirstLaunch, Count()); }

    TLaunchTag CurrentLC{"???"};
    std::string FileName;
    // The last load ran out of memory: it holds the records read before that.
    bool OutOfMemory = false;
    // Called every few megabytes of a load with the file offset reached and the end; on a load
    // read by several threads, with the bytes they have read so far.
    std::function<void(std::uint64_t done, std::uint64_t total)> OnProgress;

    // A plain file is read by as many threads as the machine has (Threads::Count), each taking
    // the lines of one stretch of the file after another, the stretches at least this many bytes
    // long (LoadOnThreads.cpp); a file of less than two is read by the loading thread alone. The
    // records are the same whatever the threads and stretches: tests shorten the stretches to put
    // their seams anywhere.
    static constexpr std::uint64_t DefaultMinStretchBytes = std::uint64_t{4} << 20;
    std::uint64_t MinStretchBytes = DefaultMinStretchBytes;
    // How many threads read the stretches of the last whole load of a file; 1 when the loading
    // thread read it alone.
    unsigned LoadedByThreads() const { return LastLoadThreads; }

    // Whether two loads made the same of their files, down to how the records, their times and
    // the fingerprints of the blocks are stored and what a reload goes on from.
    friend bool LoadedAlike(const TLog& a, const TLog& b);

private:
    // What a load that runs out of memory leaves for the window to paint, report and save in.
    static constexpr std::size_t LoadReserveBytes = std::size_t{32} << 20;
    // Records of a part read apart (a stretch, a file of a series) joined at once, with room made
    // for their times before.
    static constexpr std::size_t JoinRecords = 4096;
    struct TLineShape;
    struct TStretch;
    struct TJoin;
    struct TFileToRead;
    // Appends the record of a line that `shape` describes, whose successor starts at `next`.
    void AddLine(std::uint64_t next, const TLineShape& shape);
    // Starts a new set of records whose first lines take CurrentLC.
    void BeginRecords();
    // Reads complete lines from the open reader and appends their records.
    void ReadLines();
    // As ReadLines, for a whole plain file: its stretches read by `threads` threads at once,
    // their records joined in order on this thread (LoadOnThreads.cpp).
    void ReadLinesOnThreads(unsigned threads);
    // Appends the records of plain files, in the order given, as LoadPart and AppendPart would:
    // their stretches read by `threads` threads at once, one file's after another's, joined in
    // order on this thread. False, with nothing changed, where a file cannot be opened or no
    // thread started.
    bool ReadSeriesOnThreads(const std::vector<std::string>& paths, unsigned threads);
    // Reads the stretches of `files` on `threads` threads; false, with nothing read, where no
    // thread could be started.
    bool ReadFilesOnThreads(std::vector<TFileToRead>& files, unsigned threads);
    // The text of `file` begins; false when memory ran out before it did.
    bool BeginFile(const TFileToRead& file);
    // Ends the text of `file`, whose records from `firstRecord` on the join `join` appended.
    void EndFile(const TFileToRead& file, const TJoin& join, std::size_t firstRecord);
    // Appends the records of a stretch that follows those of the stretches joined before;
    // false once no further stretch can follow.
    bool JoinStretch(TStretch& stretch, TJoin& join);
    // Whether the open reader's file is the file of the last load, grown or as it was.
    bool IsSameFileGrown();
    // Remembers what identifies the file's content up to the end of the last complete line;
    // `dataEnd` where the data the load read ended, when not where the reader's ended.
    void TakeSnapshot(std::optional<std::uint64_t> dataEnd = std::nullopt);
    std::string ReadBytes(std::uint64_t offset, std::size_t length) const;
    // Loads one file of several: as LoadFromFile does, and then a last line without a line end
    // (or with a CR that may yet be followed by an LF) as a record of its own, which the log
    // keeps when the file is not its last.
    void LoadPart(const std::string& path);
    // Loads every file of `paths` on threads of their own, as far as there are cores, and
    // appends their records in the order of the files' first times (`inOrder`: as given).
    void LoadAndJoin(const std::vector<std::string>& paths, bool inOrder);
    // Appends the records of `part`, loaded from `path`, with its file; without its last line
    // without line end when it is the log's last file. False when memory ran out.
    bool AppendPart(TLog& part, const std::string& path, bool last);
    // Whether every file before the last is still what the load read of it.
    bool EarlierFilesUnchanged() const;

    // What the last load read, to tell a later reload whether only bytes were appended.
    struct TLoadedFile {
        bool Valid = false;
        std::uint64_t Device = 0, Inode = 0;
        std::uint64_t Size = 0; // as sized at the load's open
        // Bytes at the start, and from TailStart to just after the last line end (Index.End()).
        std::string Head, Tail;
        std::uint64_t TailStart = 0;
    };

    TLineIndex Index;
    TTimeIndex Times;
    TLogText Text;
    // The compressed file the last load read (of several: the last file), decompressed in place;
    // none for a plain file.
    std::shared_ptr<TGzIndex> Archive;
    // (first record, tag) from the first launch line on, one entry per change of tag.
    std::vector<std::pair<std::size_t, TLaunchTag>> LaunchRuns;
    TReadCache Reader;
    TLoadedFile Loaded;
    TLaunchTag FirstTag{"???"};
    std::size_t FirstLaunch = SIZE_MAX; // the record of the first launch line
    std::uint64_t LoadGeneration = 0;
    // Where the last file's bytes begin among the log's: 0 but in a log of several files.
    std::uint64_t TailBase = 0;
    std::vector<TSeriesFile> Series;
    std::vector<std::string> SeriesPaths; // as the last load of several was given them
    // A part's: where its complete lines end, and whether a last line without line end follows
    // (ended by a CR that is its file's last byte when PartTailCr).
    std::uint64_t PartLinesEnd = 0;
    bool PartTail = false, PartTailCr = false;
    // The threads a load may use; 0 for Threads::Count(). A file of a series gets its share.
    unsigned LoadThreads = 0;
    unsigned LastLoadThreads = 1;
};
