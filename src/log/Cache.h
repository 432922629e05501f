#pragma once
// TReadCache reads one log file front to back through a single 16 KiB block buffer. It takes the
// file's size once, at Open, and delivers at most that many bytes, so a server that keeps
// appending never makes a load chase the end of the file.

#include <cstdint>
#include <string>

class TReadCache {
public:
    static constexpr std::uint32_t BlockSize = 16384;

    TReadCache() = default;
    ~TReadCache();
    TReadCache(const TReadCache&) = delete;
    TReadCache& operator=(const TReadCache&) = delete;

    // Opens an existing regular file for reading and takes its size; true on success. While
    // already open it changes nothing and returns true.
    bool Open(const std::string& path);
    void Close();
    void Rewind();

    // The next byte; false at the end, after which the reader stands at the first byte again.
    bool ReadChar(std::uint8_t& byte);

    // The next line, without its CR and without an LF right after it. False when no further
    // complete line exists: a last line without CR, or whose CR is the file's last byte, is
    // not delivered (its line end may still be on the way).
    bool ReadLine(std::string& line);

    // As ReadLine, but appends the line to `out` instead of replacing it; on false, whatever
    // was appended is no line and the caller drops it.
    bool AppendLine(std::string& out);

    bool IsOpen() const { return Handle >= 0; }

    int Handle = -1;
    std::uint8_t Buffer[BlockSize] = {};
    std::uint64_t FileSize = 0;
    std::uint64_t BlockCount = 0;
    std::uint32_t TailSize = 0;
    std::uint64_t BlocksRead = 0;
    std::uint16_t BlockLength = 0;
    std::uint16_t Position = 0;

private:
    bool AllDelivered() const;
    // Makes Buffer[Position] the next byte to deliver, reading a block when needed; false (and
    // rewound) at the end.
    bool PrepareByte();
    void ReadBlock();
    void SetSize(std::uint64_t size);
    bool FinishLine();

    // A byte read after a lone CR: it begins the next line instead of being lost.
    bool HasPending = false;
    std::uint8_t Pending = 0;
};
