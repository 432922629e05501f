// Prints what a log loads as: its record count and every record rebuilt as a line, in UTF-8.
// Usage: orv_dumplog PATH

#include "Cp1251.h"
#include "uLog.h"

#include <cstdio>
#include <string>

namespace {
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    TLog log(argc > 1 ? argv[1] : "");
    std::printf("%s: %zu records\n", log.FileName.c_str(), log.Count());
    for (std::size_t i = 0; i < log.Count(); ++i)
        std::printf("[%s] %s\n", std::string(log.Item(i).LC()).c_str(),
                    ToUtf8(Cp1251::Decode(log.LineText(i))).c_str());
    return 0;
}
