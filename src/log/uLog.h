#pragma once
// TLog holds the records of one log file: every CR-terminated line, split by column into kind,
// date, time, thread, message and the launch tag it inherits. The lines of a load live in one
// buffer; a record is just where its line starts plus its launch tag, so ten million records
// cost about twelve bytes each on top of the text.

#include "Cache.h"
#include "MappedArray.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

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

// One parsed log line. Fields are views into the log's buffer, taken by column as far as the
// line reaches; the item stays valid until the next load or Clear of its log.
class TLogItem {
public:
    TLogItem() = default;
    TLogItem(std::string_view line, TLaunchTag lc) : Line(line), Tag(lc) {}

    std::string_view LC() const { return Tag.View(); }
    char Kind() const { return Line.empty() ? ' ' : Line[0]; }
    std::string_view Date() const { return Column(1, 10); }
    std::string_view Time() const { return Column(12, 8); }
    std::string_view Thread() const {
        return Line.empty() ? std::string_view("    ") : Column(21, 4);
    }
    std::string_view Text() const {
        return Line.size() > 26 ? Line.substr(26) : std::string_view();
    }

    // The whole line as read, without its line end.
    std::string_view Source() const { return Line; }

private:
    std::string_view Column(std::size_t start, std::size_t width) const {
        return start < Line.size() ? Line.substr(start, width) : std::string_view();
    }

    std::string_view Line;
    TLaunchTag Tag;
};

class TLog {
public:
    explicit TLog(const std::string& path);
    ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    void Clear();
    // Clears and gives the memory of the last load back.
    void Release();
    std::size_t Count() const { return Tags.Size(); }
    TLogItem Item(std::size_t index) const { return TLogItem(LineOf(index), TagOf(index)); }
    // Appends a record of an empty line: every field at its default.
    TLogItem AddItem();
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
    // Called every few megabytes of a load with the file offset reached and the end.
    std::function<void(std::uint64_t done, std::uint64_t total)> OnProgress;

private:
    std::string_view LineOf(std::size_t index) const {
        return std::string_view(Text.Data() + LineStart[index],
                                LineStart[index + 1] - LineStart[index]);
    }
    TLaunchTag TagOf(std::size_t index) const {
        if (index >= FirstLaunch)
            return Tags[index];
        return LineStart[index + 1] == LineStart[index] ? TLaunchTag() : FirstTag;
    }
    // Records the line that occupies Text from `start` to its end.
    void AddLine(std::size_t start);
    // Starts a new set of records whose first lines take CurrentLC.
    void BeginRecords();
    // Reads complete lines from the open reader and appends their records; `appending` after the
    // records of the last load.
    void ReadLines(bool appending);
    // Whether the open reader's file is the file of the last load, grown or as it was.
    bool IsSameFileGrown();
    // Remembers what identifies the file's content up to the end of the last complete line.
    void TakeSnapshot();
    std::string ReadBytes(std::uint64_t offset, std::size_t length) const;
    // Fresh memory costs the kernel a page fault and zeroing per page, more than reading the log
    // on some machines: after a reload that appended a megabyte or more, another thread makes
    // room for about as much again resident, and the next reload appends into it. Every change
    // of the records waits for that thread first.
    void PrefaultAhead(std::size_t textBytes);
    void WaitForPrefault();

    // What the last load read, to tell a later reload whether only bytes were appended.
    struct TLoadedFile {
        bool Valid = false;
        std::uint64_t Device = 0, Inode = 0;
        std::uint64_t Size = 0; // as sized at the load's open
        std::uint64_t End = 0;  // after the last complete line and its line end
        std::string Head, Tail; // bytes at the start, and from TailStart to just after End
        std::uint64_t TailStart = 0;
    };

    TMappedArray<char> Text;               // every line of the load, back to back
    TMappedArray<std::uint64_t> LineStart; // Count() + 1 offsets into Text
    TMappedArray<TLaunchTag> Tags;         // one per record at or after FirstLaunch
    TReadCache Reader;
    TLoadedFile Loaded;
    TLaunchTag FirstTag{"???"};
    std::size_t FirstLaunch = SIZE_MAX; // the record of the first launch line
    std::uint64_t LoadGeneration = 0;
    std::thread Prefault;
};
