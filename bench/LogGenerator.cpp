/*
 * Builds synthetic mail server log text line by line and writes it to a file. WriteFile gathers
 * lines from NextLine into chunks; NextLine formats a 26-character prefix and takes the rest from
 * Message, unless ShortLines is set. LineNumber drives the timestamps and Launch the counter in
 * start records, so both carry over from one call to the next.
 */
#include "LogGenerator.h"

#include <cstdio>
#include <memory>

namespace {

// Windows-1251 bytes of a few Russian phrases the server writes.
const char* const kCyrillic[] = {
    ("\xCF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5 "
     "\xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xEE"), // Подключение установлено
    "\xCF\xE8\xF1\xFC\xEC\xEE \xEF\xF0\xE8\xED\xFF\xF2\xEE",     // Письмо принято
    "\xCE\xD8\xC8\xC1\xCA\xC0 \xE4\xEE\xF1\xF2\xE0\xE2\xEA\xE8", // ОШИБКА доставки
    "\xD1\xE5\xF0\xE2\xE5\xF0 \xE7\xE0\xEF\xF3\xF9\xE5\xED",     // Сервер запущен
    "\xB8\xEB\xEA\xE0 \xA8\xCB\xCA\xC0",                         // ёлка ЁЛКА
};
const std::string kLatin[] = {
    "SMTP session from 192.168.10.4 accepted",
    "POP3 user ivanov logged in",
    "Message 4711 queued for delivery to <petrov@example.ru>",
    "Relay denied for <spam@bad.example>",
    "DNS lookup of mx.example.ru took 12 ms",
};
// The '.' must stay last: NextLine draws with a bound of `sizeof kKinds - 1`, which is 9 here, so
// that kind appears only when a launch is forced.
const char kKinds[] = {'~', ' ', '+', '-', '>', '<', '@', '!', '*', '.'};
const char kTagLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

} // namespace

std::uint64_t TLogGenerator::Next() {
    // splitmix64
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string TLogGenerator::Message(char kind) {
    std::string text;
    if (kind == '.') {
        // Columns 27-29 carry a counter, 30-32 the launch tag.
        char head[8];
        // The remainder keeps the counter three digits wide, so the tag after it stays in its
        // columns: launch 1007 gives 007.
        std::snprintf(head, sizeof head, "%03d", Launch % 1000);
        text = head;
        for (int i = 0; i < 3; ++i)
            text.push_back(kTagLetters[Below(sizeof kTagLetters - 1)]);
        text += " Lumivarex mail server started";
        return text;
    }
    text = Below(3) == 0 ? kCyrillic[Below(5)] : kLatin[Below(5)];
    if (kind == '!' || kind == '*') {
        const std::uint64_t pick = Below(4);
        if (pick == 0)
            text += ": access violation at 0x004F2A10";
        else if (pick == 1)
            text = "Violation of relay policy by " + text;
    }
    if (Below(4) == 0) { // some detail after the message
        text += " [";
        for (std::uint64_t n = Below(200); n > 0; --n)
            text.push_back(static_cast<char>(' ' + Below(95)));
        text += "]";
    }
    if (Below(20000) == 0) // now and then a very long line, up to 64 KiB
        text.append(Below(65536), static_cast<char>('a' + Below(26)));
    return text;
}

std::string TLogGenerator::NextLine() {
    ++LineNumber;
    const std::uint64_t shape = Below(1000);
    if (shape == 0)
        return "\r\n"; // an empty line
    char kind = kKinds[Below(sizeof kKinds - 1)];
    if (LineNumber == 1 || Below(5000) == 0) {
        kind = '.';
        ++Launch;
    }
    char head[40];
    const unsigned seconds = static_cast<unsigned>(LineNumber % 86400);
    if (Below(200) == 0)
        std::snprintf(head, sizeof head, "%c---------- %02u:%02u:%02u %04X ", kind, seconds / 3600,
                      seconds / 60 % 60, seconds % 60, static_cast<unsigned>(Below(0x10000)));
    else
        std::snprintf(head, sizeof head, "%c%02u.%02u.2004 %02u:%02u:%02u %04X ", kind,
                      static_cast<unsigned>(1 + LineNumber / 86400 % 28),
                      static_cast<unsigned>(3 + LineNumber / 2419200 % 9), seconds / 3600,
                      seconds / 60 % 60, seconds % 60, static_cast<unsigned>(Below(0x10000)));
    std::string line = head;
    // Keeps 1 to 26 characters of the prefix, so the cut can fall inside the date or time, then
    // adds at most 10 characters of Latin text.
    if (ShortLines)
        line = line.substr(0, 1 + Below(26)) + kLatin[Below(5)].substr(0, Below(11));
    else
        line += Message(kind);
    // The new length is below the old one; the line is never empty here, so the bound passed to
    // Below is at least 1.
    if (shape == 1)
        line.resize(Below(line.size())); // a short, cut line
    line += "\r\n";
    return line;
}

std::uint64_t TLogGenerator::WriteFile(const std::string& path, std::uint64_t bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    if (!file)
        return 0;
    std::uint64_t written = 0;
    std::string chunk;
    while (written < bytes) {
        chunk.clear();
        // The size is checked before each line and lines go in whole, so the file can run past
        // `bytes` by part of its last line.
        while (chunk.size() < (1u << 20) && written + chunk.size() < bytes)
            chunk += NextLine();
        if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
            return 0;
        written += chunk.size();
    }
    return written;
}
