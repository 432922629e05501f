/*
 * Reads one record back in steps: the constructor takes the fixed fields from the start of the
 * line, then each ReadMore call hands out the next piece of the message, moving Read towards
 * Length. A failed read sets Failed, after which ReadMore passes nothing more. TMessageBlocks
 * works apart from this, handing out views into the text it is given.
 */
#include "LineRecord.h"

#include "Cp1251.h"
#include "MyUtils.h"

#include <algorithm>
#include <cstdio>

TLineRecord::TLineRecord(const TLog& log, std::optional<std::uint64_t> record)
    : Log(log), Generation(log.Generation()) {
    // A record the log does not hold leaves the fields empty and Length 0, so Complete is true at
    // once.
    if (!record || *record >= log.Count())
        return;
    RecordIndex = record;
    const auto index = static_cast<std::size_t>(*record);
    const std::size_t length = log.LineLength(index);
    const std::uint64_t start = log.LineStart(index);
    std::string head(std::min(length, MessageColumn), '\0');
    if (!log.ReadText(start, head.size(), head.data())) {
        Failed = true;
        return;
    }
    const TLogItem item(head, log.Tag(index));
    const char kind = item.Kind();
    Fields[0].assign(1, kind);
    Fields[1] = item.Date();
    Fields[2] = item.Time();
    Fields[3] = item.LC();
    Fields[4] = item.Thread();
    if (length > MessageColumn) {
        MessageStart = start + MessageColumn;
        Length = length - MessageColumn;
    }
}

bool TLineRecord::ReadMore(std::size_t maxBytes,
                           const std::function<void(std::string_view)>& piece) {
    if (Failed || !Current())
        return false;
    const std::size_t count = std::min(maxBytes, Length - Read);
    if (count == 0)
        return true;
    Buffer.resize(count);
    // The read is whole or nothing: a piece the file no longer holds as loaded is never passed.
    if (!Log.ReadText(MessageStart + Read, count, Buffer.data())) {
        Failed = true;
        return false;
    }
    // Counted before the call, so that Complete and LengthNote, asked from inside `piece`, already
    // include this piece.
    Read += count;
    piece(std::string_view(Buffer.data(), count));
    return true;
}

std::string TLineRecord::LengthNote() const {
    if (Complete())
        return {};
    // In units of 1048576 bytes with a decimal comma: 1572864 gives "1,5".
    auto megabytes = [](std::size_t bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
        std::string decimal(text);
        std::replace(decimal.begin(), decimal.end(), '.', ',');
        return decimal;
    };
    return Cp1251::FromUtf8("Показано ") + megabytes(Read) + Cp1251::FromUtf8(" из ") +
           megabytes(Length) + Cp1251::FromUtf8(" МБ сообщения (") + GroupDigits(Length) +
           Cp1251::FromUtf8(" байт)");
}

void TMessageBlocks::ForEach(std::string_view bytes,
                             const std::function<void(std::string_view block)>& block) {
    while (bytes.size() > MaxBlock) {
        std::size_t cut = MaxBlock;
        const std::size_t blank = bytes.substr(MaxBlock - LookBack, LookBack).rfind(' ');
        // A blank at offset 100 of the final 512 bytes cuts at 8192 - 512 + 100 + 1 = 7781, so the
        // blank stays with this block and the next begins after it.
        if (blank != std::string_view::npos)
            cut = MaxBlock - LookBack + blank + 1;
        block(bytes.substr(0, cut));
        bytes.remove_prefix(cut);
    }
    if (!bytes.empty())
        block(bytes);
}
