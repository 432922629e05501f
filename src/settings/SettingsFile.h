#pragma once
// The settings file "OrvLog.ini" beside the executable: options, log location, the main
// window's placement and, on explicit request only, the filter. Every operation reads the file
// afresh, changes its keys and writes it whole, so keys written meanwhile by another instance
// survive.

#include "Filter.h"
#include "IniFile.h"
#include "LogLocation.h"
#include "Timeline.h"

#include <string>
#include <string_view>

// The main window's state as the settings file stores it.
enum TWindowState : int {
    WindowNormal = 0,
    WindowMinimised = 1,
    WindowMaximised = 2,
};

struct TWindowPlacement {
    int Left = 224;
    int Top = 237;
    int Width = 0; // outer size, frame included; 0 keeps the window's designed size
    int Height = 0;
    int WindowState = WindowNormal; // a TWindowState; another number shows it normal
    bool Centred = true;            // until a settings file places the window itself
};

// What the settings file holds, as plain values; the main window applies them to its menu
// marks, timer and placement.
struct TSettings {
    bool AutoSave = false;
    bool AutoOpenLog = false;
    bool AutoRefresh = false;
    bool GotoLastError = true;
    bool HighLightFont = true;
    bool StayOnTop = false;
    bool Follow = true;   // reloads by the timer select the last row; stored only when off
    int RefreshTime = 10; // seconds
    // The time strip under the grid; stored only while shown.
    bool Timeline = false;
    // Its height, as the user dragged it; stored only when not the default.
    int TimelineHeight = TimelineDefaultHeight;
    TLogLocation Location;
    TWindowPlacement Window;
};

// Where the settings file lives: beside the executable (`exeDir`, with its trailing "/") when a
// settings file is already there or the user can write that folder, as for a copy unpacked into
// a folder of the user's own; otherwise, for an installed copy, in the user's configuration
// folder: $XDG_CONFIG_HOME/orvlog/OrvLog.ini, or ~/.config/orvlog/OrvLog.ini when that variable
// is unset or not an absolute path.
std::string SettingsFilePath(const std::string& exeDir, const char* xdgConfigHome,
                             const char* home);

class TSettingsFile {
public:
    explicit TSettingsFile(std::string iniFileName) : IniFileName(std::move(iniFileName)) {}

    static constexpr const char* Name = "OrvLog.ini";

    // Reads options, location and placement, then the filter. A missing or unreadable file
    // changes nothing. The window's fields serve as defaults for missing keys.
    void LoadFromIni(TSettings& settings, TFilter& filter) const;

    // Writes options, location and placement. `logFileName` is the path the log was last
    // loaded from; `maximized` keeps the stored bounds. Sets LogMode to none first when
    // automatic opening is off. Throws TPlatformError when the file cannot be written (or exists
    // but cannot be read, so that keys it holds are never wiped).
    void SaveToIni(TSettings& settings, std::string_view logFileName, bool maximized) const;
    void SaveFilterToIni(const TFilter& filter) const;

    // Saving on exit switched off is written at once, since no save follows on exit.
    void AutoSaveChanged(bool on) const;

    const std::string IniFileName;

private:
    TIniFile ReadForUpdate() const;
    // Writes the file, making its folder first when it is missing (the user's configuration
    // folder before the first save).
    void Write(const TIniFile& ini) const;
    static void ReadFilter(const TIniFile& ini, TFilter& filter);
};
