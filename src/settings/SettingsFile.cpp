/*
 * Carries options, log location, window placement and filter between plain values in memory and an
 * INI file. Loading parses the file once and gives each missing key a fallback. Every save takes
 * one path: ReadForUpdate parses the present file, the keys concerned are changed in that copy,
 * and Write puts the whole back. The object keeps nothing but the path between calls, so a save
 * has to start from ReadForUpdate; starting from an empty TIniFile would drop the other sections.
 */
#include "SettingsFile.h"

#include "FileNames.h"
#include "IniFile.h"
#include "MyUtils.h"
#include "PlatformError.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kIni = "Ini";
constexpr const char* kLog = "Log";
constexpr const char* kWindow = "MainWindow";
constexpr const char* kFilter = "Filter";

// The keys of the later features are written only while their feature is in use (a time range
// with an open end writes that end empty), and removed otherwise, so a file saved with them at
// their defaults is byte for byte what it was before they existed.
void WriteOnlyWhenSet(TIniFile& ini, const char* section, const char* key, const std::string& value,
                      bool set) {
    // The ini still holds what the former file said, so skipping the write is not enough: without
    // the deletion an old value would come back at the next load.
    if (set)
        ini.WriteString(section, key, value);
    else
        ini.DeleteKey(section, key);
}
} // namespace

std::string SettingsFilePath(const std::string& exeDir, const char* xdgConfigHome,
                             const char* home) {
    const std::string beside = exeDir + TSettingsFile::Name;
    struct stat info {};
    // An existing file is tested first, so it is chosen even where the folder itself cannot be
    // written.
    if (::stat(beside.c_str(), &info) == 0 || ::access(exeDir.c_str(), W_OK) == 0)
        return beside;
    std::string config;
    // An unset, empty or relative value fails the test for a leading "/" and falls through to the
    // home folder, then to the place beside the executable.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        config = xdgConfigHome;
    else if (home != nullptr && home[0] == '/')
        config = std::string(home) + "/.config";
    else
        return beside;
    // Both branches leave at least a "/" in config, so back() has a character to read. "/cfg" and
    // "/cfg/" both end up as "/cfg/".
    if (config.back() != '/')
        config += '/';
    return config + "orvlog/" + TSettingsFile::Name;
}

// The search starts at 1 to step over the root's slash. For "/home/u/.config/orvlog/OrvLog.ini" it
// tries "/home", "/home/u", "/home/u/.config" and "/home/u/.config/orvlog", parents before
// children.
void TSettingsFile::Write(const TIniFile& ini) const {
    // Each missing folder on the way is made for the user alone, as configuration folders are.
    for (std::size_t slash = IniFileName.find('/', 1); slash != std::string::npos;
         slash = IniFileName.find('/', slash + 1))
        ::mkdir(IniFileName.substr(0, slash).c_str(), 0700);
    // The results of mkdir are ignored because it also fails for a folder that already exists; one
    // that is still missing shows here, as the exception from the save.
    ini.SaveToFile(IniFileName);
}

TIniFile TSettingsFile::ReadForUpdate() const {
    TIniFile ini;
    struct stat info {};
    // LoadFromFile returns false both for a missing file and for an unreadable one, and stat tells
    // them apart. A missing file goes on as an empty ini, which the save then creates.
    if (!ini.LoadFromFile(IniFileName) && ::stat(IniFileName.c_str(), &info) == 0)
        throw TPlatformError("Cannot create file " + IniFileName);
    return ini;
}

void TSettingsFile::LoadFromIni(TSettings& settings, TFilter& filter) const {
    TIniFile ini;
    if (!ini.LoadFromFile(IniFileName))
        return;
    settings.AutoSave = ini.ReadBool(kIni, "AutoSave", false);
    TLogLocation& location = settings.Location;
    // Only the low byte is kept: 255 stays 255, which names no mode, while 258 becomes 2,
    // LogModeWeekday.
    location.LogMode =
        static_cast<std::uint8_t>(ini.ReadInteger(kLog, "LogMode", LogModeNone) & 0xFF);
    location.LogPath = TextToFileName(ini.ReadString(kLog, "Path", "Log/"));
    location.LogFileName = TextToFileName(ini.ReadString(kLog, "FileName", ""));
    settings.AutoRefresh = ini.ReadBool(kLog, "AutoRefresh", false);
    settings.RefreshTime = ini.ReadInteger(kLog, "RefreshTime", settings.RefreshTime);
    // The fallback differs from the initial true in TSettings, which lasts only while no file is
    // loaded.
    settings.GotoLastError = ini.ReadBool(kLog, "GotoLastError", false);
    settings.HighLightFont = ini.ReadBool(kLog, "HighLightFont", true);
    settings.Follow = ini.ReadBool(kLog, "Follow", true);
    TWindowPlacement& window = settings.Window;
    // Any file that loads ends the centring, even one without bounds; the position then comes from
    // the values the caller passed in.
    window.Centred = false;
    window.Left = ini.ReadInteger(kWindow, "Left", window.Left);
    window.Top = ini.ReadInteger(kWindow, "Top", window.Top);
    window.Width = ini.ReadInteger(kWindow, "Width", window.Width);
    window.Height = ini.ReadInteger(kWindow, "Height", window.Height);
    window.WindowState = ini.ReadInteger(kWindow, "WindowState", WindowNormal);
    settings.StayOnTop = ini.ReadBool(kWindow, "StayOnTop", false);
    settings.Timeline = ini.ReadBool(kWindow, "Timeline", false);
    settings.TimelineHeight = ini.ReadInteger(kWindow, "TimelineHeight", TimelineDefaultHeight);
    // Derived from the mode instead of having a key of its own, so a byte that names no mode also
    // switches it on.
    settings.AutoOpenLog = location.LogMode != LogModeNone;
    ReadFilter(ini, filter);
}

// Missing keys pass empty text or false to the setters, so loading replaces the whole filter and
// keeps nothing of the former one.
void TSettingsFile::ReadFilter(const TIniFile& ini, TFilter& filter) {
    filter.SetFilterChars(ini.ReadString(kFilter, "Chars", ""));
    filter.SetFilterLC(ini.ReadString(kFilter, "LC", ""));
    filter.SetFilterDate(ini.ReadString(kFilter, "Date", ""));
    filter.SetFilterThread(ini.ReadString(kFilter, "Thread", ""));
    filter.SetFilterTextRegex(ini.ReadBool(kFilter, "TextRegex", false));
    filter.SetFilterText(ini.ReadString(kFilter, "Text", ""));
    filter.SetFilterTextOutRegex(ini.ReadBool(kFilter, "TextOutRegex", false));
    filter.SetFilterTextOut(ini.ReadString(kFilter, "TextOut", ""));
    filter.Time.From = TTimeRange::EndFromText(ini.ReadString(kFilter, "TimeFrom", ""));
    filter.Time.To = TTimeRange::EndFromText(ini.ReadString(kFilter, "TimeTo", ""));
}

void TSettingsFile::SaveToIni(TSettings& settings, std::string_view logFileName,
                              bool maximized) const {
    // Changes the caller's settings before the file is read, so the change stands even when the
    // save throws.
    if (!settings.AutoOpenLog)
        settings.Location.LogMode = LogModeNone;
    TIniFile ini = ReadForUpdate();
    // A name the settings file cannot hold exactly would name another file, or none, next time:
    // it is stored as it is shown, and the automatic opening that would rely on it is off.
    const std::string_view fileName = FileNamePart(logFileName);
    const auto path = FileNameToExactText(settings.Location.LogPath);
    const auto name = FileNameToExactText(fileName);
    // A copy, so that a mode lowered for the file leaves the running settings alone. An inexact
    // name matters only to the fixed mode, since date and weekday paths are built without it; an
    // inexact path affects them all.
    std::uint8_t mode = settings.Location.LogMode;
    if (!path || (mode == LogModeFixed && !name))
        mode = LogModeNone;
    ini.WriteBool(kIni, "AutoSave", settings.AutoSave);
    ini.WriteInteger(kLog, "LogMode", mode);
    ini.WriteString(kLog, "Path", path.value_or(FileNameToText(settings.Location.LogPath)));
    ini.WriteString(kLog, "FileName", name.value_or(FileNameToText(fileName)));
    ini.WriteBool(kLog, "AutoRefresh", settings.AutoRefresh);
    ini.WriteInteger(kLog, "RefreshTime", settings.RefreshTime);
    ini.WriteBool(kLog, "GotoLastError", settings.GotoLastError);
    ini.WriteBool(kLog, "HighLightFont", settings.HighLightFont);
    // Following the log's end is what the file says when it says nothing.
    WriteOnlyWhenSet(ini, kLog, "Follow", "0", !settings.Follow);
    ini.WriteInteger(kWindow, "WindowState", settings.Window.WindowState);
    ini.WriteBool(kWindow, "StayOnTop", settings.StayOnTop);
    // The state above is written either way; the bounds skipped here stay as ReadForUpdate found
    // them.
    if (!maximized) {
        ini.WriteInteger(kWindow, "Left", settings.Window.Left);
        ini.WriteInteger(kWindow, "Top", settings.Window.Top);
        ini.WriteInteger(kWindow, "Width", settings.Window.Width);
        ini.WriteInteger(kWindow, "Height", settings.Window.Height);
    }
    WriteOnlyWhenSet(ini, kWindow, "Timeline", "1", settings.Timeline);
    // Does not depend on the strip being shown, so a hidden strip keeps its height for the next
    // time.
    WriteOnlyWhenSet(ini, kWindow, "TimelineHeight", std::to_string(settings.TimelineHeight),
                     settings.TimelineHeight != TimelineDefaultHeight);
    Write(ini);
}

void TSettingsFile::SaveFilterToIni(const TFilter& filter) const {
    TIniFile ini = ReadForUpdate();
    ini.WriteString(kFilter, "Chars", filter.FilterChars());
    ini.WriteString(kFilter, "LC", filter.FilterLC());
    ini.WriteString(kFilter, "Date", filter.FilterDate());
    ini.WriteString(kFilter, "Thread", filter.FilterThread());
    ini.WriteString(kFilter, "Text", filter.FilterText());
    // The plain text writes nothing more, so that such a file is what it always was.
    if (filter.FilterTextRegex())
        ini.WriteBool(kFilter, "TextRegex", true);
    else
        ini.DeleteKey(kFilter, "TextRegex");
    // The exclusion's regex flag is stored only beside a text: with an empty text it is deleted
    // and loads as false. TextRegex above has no such tie.
    const bool textOut = !filter.FilterTextOut().empty();
    WriteOnlyWhenSet(ini, kFilter, "TextOut", filter.FilterTextOut(), textOut);
    if (textOut && filter.FilterTextOutRegex())
        ini.WriteBool(kFilter, "TextOutRegex", true);
    else
        ini.DeleteKey(kFilter, "TextOutRegex");
    // One condition governs both ends, so the two keys are present together or absent together.
    const bool range = filter.Time.IsSet();
    WriteOnlyWhenSet(ini, kFilter, "TimeFrom", TTimeRange::EndText(filter.Time.From), range);
    WriteOnlyWhenSet(ini, kFilter, "TimeTo", TTimeRange::EndText(filter.Time.To), range);
    Write(ini);
}

// Switching on leaves the file alone until the next SaveToIni. Switching off changes this one key,
// so other options altered in memory stay unsaved.
void TSettingsFile::AutoSaveChanged(bool on) const {
    if (on)
        return;
    TIniFile ini = ReadForUpdate();
    ini.WriteBool(kIni, "AutoSave", false);
    Write(ini);
}
