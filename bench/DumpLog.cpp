// Prints what a log loads as: its record count and every record rebuilt as a line, in UTF-8.
// Usage: orv_dumplog PATH

#include "Cp1251.h"
#include "uLog.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    TLog log(argc > 1 ? argv[1] : "");
    std::printf("%s: %zu records\n", log.FileName.c_str(), log.Count());
    for (std::size_t i = 0; i < log.Count(); ++i)
        std::printf("[%s] %s\n", std::string(log.Item(i).LC()).c_str(),
                    Cp1251::ToUtf8(log.LineText(i)).c_str());
    return 0;
}
