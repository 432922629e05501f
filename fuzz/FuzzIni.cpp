// Parses arbitrary bytes as a settings file, reads every key the viewer reads, writes some and
// parses the written text again: what was written must read back.

#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TIniFile ini;
    ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"LogMode", "Path", "FileName", "RefreshTime", "Left", "Chars"}) {
        ini.ReadInteger("Log", key, 0);
        ini.ReadBool("MainWindow", key, true);
        ini.ReadString("Filter", key, "");
    }
    ini.WriteInteger("Log", "LogMode", 3);
    ini.WriteString("Filter", "Text", "a=b");
    TIniFile again;
    again.Parse(ini.Text());
    if (again.ReadInteger("Log", "LogMode", 0) != 3 ||
        again.ReadString("Filter", "Text", "") != "a=b")
        std::abort();
    return 0;
}
