#pragma once
// What the line window shows of one record: its fixed fields, and its whole message read back
// from the file a piece at a time through the log's checked reads. A message of megabytes thus
// opens at once with its first megabyte and the rest follows in pieces between paints. Nothing
// is read once the log has been loaded anew: the record would name a line of another load.

#include "uLog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class TLineRecord {
public:
    // What the window reads of a message when it opens.
    static constexpr std::size_t FirstPart = std::size_t{1} << 20;

    // Record `record` of `log`, or the placeholder row when none: reads the fields.
    TLineRecord(const TLog& log, std::optional<std::uint64_t> record);

    std::optional<std::uint64_t> Record() const { return RecordIndex; }
    // Whether the log is still the load the record was read from.
    bool Current() const { return Log.Generation() == Generation; }
    // False when the fields or a piece of the message could not be read back: the file no
    // longer holds what the load read, and nothing of the line is to be shown.
    bool Readable() const { return !Failed; }

    // The fields as the grid shows them, Windows-1251; empty for the placeholder row.
    const std::string& Kind() const { return Fields[0]; }
    const std::string& Date() const { return Fields[1]; }
    const std::string& Time() const { return Fields[2]; }
    const std::string& LC() const { return Fields[3]; }
    const std::string& Thread() const { return Fields[4]; }

    // The message's length in bytes, from the index: known without reading the message.
    std::size_t MessageLength() const { return Length; }
    bool Complete() const { return Read == Length; }
    // Reads up to `maxBytes` more of the message and passes them to `piece`. False, passing
    // nothing, when the log was loaded anew or the file no longer holds what the load read.
    bool ReadMore(std::size_t maxBytes, const std::function<void(std::string_view)>& piece);

    // Windows-1251: how much of the message is read, while not all of it is; empty after.
    std::string LengthNote() const;

private:
    const TLog& Log;
    std::uint64_t Generation;
    std::optional<std::uint64_t> RecordIndex;
    std::string Fields[5];
    std::uint64_t MessageStart = 0;
    std::size_t Length = 0;
    std::size_t Read = 0;
    bool Failed = false;
    std::string Buffer;
};

// Cuts a piece of a message into the paragraphs a text view lays out one at a time: a view lays
// out a paragraph whole, so a message of megabytes in one paragraph would stall it. A block is at
// most MaxBlock bytes and ends after the last blank of its final LookBack bytes when there is one,
// where wrapping would break the line anyway.
struct TMessageBlocks {
    static constexpr std::size_t MaxBlock = 8192;
    static constexpr std::size_t LookBack = 512;
    static void ForEach(std::string_view bytes,
                        const std::function<void(std::string_view block)>& block);
};
