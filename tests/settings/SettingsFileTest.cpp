/*
 * Checks how the settings and the filter travel between memory and OrvLog.ini, and where that file
 * is placed. Tests save or load through a TSettingsFile in a temporary folder and compare the
 * file's bytes or the loaded fields exactly, so a change in key order, blank lines or defaults
 * shows up here. A save keeps the sections and keys already in the file, and throws TPlatformError
 * where the file cannot be read or is read-only. Two tests fork, because root would pass the
 * permission checks they are about.
 */
#include "SettingsFile.h"
#include "Cp1251.h"
#include "PlatformError.h"
#include "TempDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A load keeps the caller's window size where the file has none: the filter-only test below gets
// 606 back.
TSettings DesignSettings() {
    TSettings settings;
    settings.Window.Width = 606;
    settings.Window.Height = 193;
    return settings;
}

} // namespace

TEST(SettingsFile, SaveToIni_WritesAFreshFileInTheDocumentedOrder) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TSettings settings = DesignSettings();
    settings.AutoOpenLog = true;
    settings.Location.LogMode = 2;
    settings.Location.LogPath = "/var/log/lumivarex/";
    // The FileName key comes from this path, while Path comes from Location.LogPath; in a later
    // test /x/y.log gives FileName=y.log beside Path=Log/.
    file.SaveToIni(settings, "/var/log/lumivarex/Friday.log", false);
    EXPECT_EQ(dir.Read("OrvLog.ini"), "[Ini]\r\nAutoSave=0\r\n\r\n"
                                      "[Log]\r\nLogMode=2\r\nPath=/var/log/lumivarex/\r\n"
                                      "FileName=Friday.log\r\nAutoRefresh=0\r\nRefreshTime=10\r\n"
                                      "GotoLastError=1\r\nHighLightFont=1\r\n\r\n"
                                      "[MainWindow]\r\nWindowState=0\r\nStayOnTop=0\r\nLeft=224\r\n"
                                      "Top=237\r\nWidth=606\r\nHeight=193\r\n\r\n");

    TFilter filter;
    filter.SetFilterChars("!@");
    filter.SetFilterText("smtp");
    file.SaveFilterToIni(filter);
    EXPECT_TRUE(dir.Read("OrvLog.ini")
                    .ends_with("Height=193\r\n\r\n[Filter]\r\nChars=!@\r\nLC=\r\n"
                               "Date=\r\nThread=\r\nText=smtp\r\n\r\n"));
}

// Sections keep the place they first got: the filter is saved before any file exists, so its
// section stays on top when the rest is added.
TEST(SettingsFile, SaveFilterToIni_FirstKeepsFilterSectionFirst) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    file.SaveFilterToIni(TFilter());
    TSettings settings = DesignSettings();
    file.SaveToIni(settings, "Log/", false);
    const std::string text = dir.Read("OrvLog.ini");
    EXPECT_TRUE(text.starts_with("[Filter]\r\n")) << text;
    EXPECT_NE(text.find("FileName=\r\n"), std::string::npos) << "a path ending in / names no file";
}

// With no file, the load leaves both objects as the caller made them, so the values checked are
// the defaults of TSettings and TFilter. Centred stays true, unlike after reading a file.
TEST(SettingsFile, LoadFromIni_WithoutFileChangesNothing) {
    TTempDir dir;
    TSettings settings = DesignSettings();
    TFilter filter;
    TSettingsFile(dir.File("OrvLog.ini")).LoadFromIni(settings, filter);
    EXPECT_TRUE(settings.Window.Centred);
    EXPECT_TRUE(settings.GotoLastError);
    EXPECT_TRUE(settings.HighLightFont);
    EXPECT_FALSE(settings.AutoOpenLog);
    EXPECT_EQ(settings.Location.LogMode, 0);
    EXPECT_EQ(settings.Location.LogPath, "Log/");
    EXPECT_EQ(settings.RefreshTime, 10);
    EXPECT_EQ(filter.FilterDescription(), Cp1251::FromUtf8("выкл."));
}

// A file that lacks a key is not the same as no file. GotoLastError drops to false here, though it
// is true without a file, and the window is no longer centred; HighLightFont stays true either
// way.
TEST(SettingsFile, LoadFromIni_FilterOnlyFileGivesEveryOtherDefault) {
    TTempDir dir;
    dir.Write("OrvLog.ini", "[Filter]\r\nChars=!\r\n");
    TSettings settings = DesignSettings();
    TFilter filter;
    TSettingsFile(dir.File("OrvLog.ini")).LoadFromIni(settings, filter);
    EXPECT_FALSE(settings.Window.Centred) << "placed at its design Left and Top";
    EXPECT_EQ(settings.Window.Left, 224);
    EXPECT_EQ(settings.Window.Width, 606);
    EXPECT_FALSE(settings.GotoLastError);
    EXPECT_TRUE(settings.HighLightFont);
    EXPECT_EQ(filter.FilterChars(), "!");
}

// The mode is read as a number, decimal or hexadecimal after 0x or $, and kept in one byte: 259
// becomes 259 - 256 = 3, 256 becomes 0 and -1 becomes 255. Text that is no number counts as 0.
// AutoOpenLog has no key here: it follows from the mode, on for every value but 0.
TEST(SettingsFile, LoadFromIni_ReadsValuesByTheirTypes) {
    const struct {
        const char* logMode;
        int mode;
        bool autoOpen;
    } modes[] = {{"0x3", 3, true},  {"$3", 3, true},   {"259", 3, true},
                 {"256", 0, false}, {"-1", 255, true}, {"three", 0, false}};
    TTempDir dir;
    for (const auto& m : modes) {
        // AutoSave=yes is no number and loads as false. Chars and Text lose their outer blanks;
        // LC, Date and Thread are cut to three, ten and four characters.
        dir.Write("OrvLog.ini",
                  std::string("[Ini]\r\nAutoSave=yes\r\n[Log]\r\nLogMode=") + m.logMode +
                      "\r\nPath=\r\nRefreshTime=0x10\r\n[MainWindow]\r\nLeft=-20\r\n"
                      "WindowState=2\r\n[Filter]\r\nChars= ! \r\nLC=ABCDEF\r\n"
                      "Date=27.03.2004XYZ\r\nThread=0A1F77\r\nText=  two words  \r\n");
        TSettings settings = DesignSettings();
        TFilter filter;
        TSettingsFile(dir.File("OrvLog.ini")).LoadFromIni(settings, filter);
        EXPECT_EQ(settings.Location.LogMode, m.mode) << m.logMode;
        EXPECT_EQ(settings.AutoOpenLog, m.autoOpen) << m.logMode;
        EXPECT_FALSE(settings.AutoSave);
        EXPECT_EQ(settings.Location.LogPath, "") << "present but empty is empty, not Log/";
        EXPECT_EQ(settings.RefreshTime, 16);
        EXPECT_EQ(settings.Window.Left, -20);
        EXPECT_EQ(settings.Window.Top, 237);
        EXPECT_EQ(settings.Window.WindowState, 2);
        EXPECT_EQ(filter.FilterChars(), "!");
        EXPECT_EQ(filter.FilterLC(), "ABC");
        EXPECT_EQ(filter.FilterDate(), "27.03.2004");
        EXPECT_EQ(filter.FilterThread(), "0A1F");
        EXPECT_EQ(filter.FilterText(), "two words");
    }
}

// Existing sections and keys keep their order and new ones go after them, so WindowState follows
// Height and [Ini] follows [Custom]. An unknown section survives, the comment line does not. Left
// to Height stay 1 to 4 instead of taking the window's 224, 237, 606 and 193.
TEST(SettingsFile, SaveToIni_MaximisedKeepsStoredBoundsAndAutoOpenOffZeroesMode) {
    TTempDir dir;
    dir.Write("OrvLog.ini", "; mine\r\n[MainWindow]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n"
                            "[Custom]\r\nKeep=me\r\n");
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TSettings settings = DesignSettings();
    settings.Location.LogMode = 3;
    settings.AutoOpenLog = false;
    settings.Window.WindowState = 2;
    file.SaveToIni(settings, "/x/y.log", true);
    // The save writes into the settings it is given: with AutoOpenLog off, mode 3 becomes 0 in
    // memory as well as in the file. A caller that needs the old mode must copy it beforehand.
    EXPECT_EQ(settings.Location.LogMode, 0);
    const std::string text = dir.Read("OrvLog.ini");
    EXPECT_EQ(text, "[MainWindow]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\nWindowState=2\r\n"
                    "StayOnTop=0\r\n\r\n[Custom]\r\nKeep=me\r\n\r\n[Ini]\r\nAutoSave=0\r\n\r\n"
                    "[Log]\r\nLogMode=0\r\nPath=Log/\r\nFileName=y.log\r\nAutoRefresh=0\r\n"
                    "RefreshTime=10\r\nGotoLastError=1\r\nHighLightFont=1\r\n\r\n");
}

TEST(SettingsFile, AutoSaveChanged_WritesOnlyTheSwitchOff) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    file.AutoSaveChanged(true);
    EXPECT_FALSE(std::filesystem::exists(dir.File("OrvLog.ini")));
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n[Log]\r\nLogMode=3\r\n");
    // Only the AutoSave value changes and the mode stays 3. The blank lines appear because the
    // whole file is written anew, with one after each section.
    file.AutoSaveChanged(false);
    EXPECT_EQ(dir.Read("OrvLog.ini"), "[Ini]\r\nAutoSave=0\r\n\r\n[Log]\r\nLogMode=3\r\n\r\n");
}

TEST(SettingsFile, UnreadableFile_LoadsDefaultsAndRefusesEverySave) {
    // Neither a folder nor a FIFO in the file's place can be read, even by root; the rename of a
    // save would replace the FIFO, so only the refusal keeps it.
    const struct {
        const char* what;
        // Returns void, as ASSERT_EQ in the fifo row needs; a failure there leaves only the
        // lambda, not the test.
        void (*make)(const std::string& path);
        bool (*stillThere)(const std::string& path);
    } cases[] = {
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         [](const std::string& p) { return std::filesystem::is_directory(p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         [](const std::string& p) { return std::filesystem::is_fifo(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTempDir dir;
        const std::string path = dir.File("OrvLog.ini");
        c.make(path);
        const TSettingsFile file(path);
        TSettings settings = DesignSettings();
        TFilter filter;
        file.LoadFromIni(settings, filter);
        EXPECT_TRUE(settings.Window.Centred);
        settings.AutoOpenLog = true;
        // Mode 1 and 30 seconds differ from the defaults 0 and 10, so a change made before the
        // refusal would show.
        settings.Location.LogMode = 1;
        settings.RefreshTime = 30;
        try {
            file.SaveToIni(settings, "a.log", false);
            ADD_FAILURE() << "saved over what could not be read";
        } catch (const TPlatformError& e) {
            EXPECT_STREQ(e.what(), ("Cannot create file " + path).c_str());
        }
        EXPECT_THROW(file.SaveFilterToIni(filter), TPlatformError);
        EXPECT_THROW(file.AutoSaveChanged(false), TPlatformError);
        EXPECT_EQ(settings.Location.LogMode, 1) << "nothing in memory changes";
        EXPECT_EQ(settings.RefreshTime, 30);
        EXPECT_TRUE(c.stillThere(path));
    }
}

TEST(SettingsFile, SettingsFilePath_BesideTheProgramOrInTheUsersConfigurationFolder) {
    // The program's folder is made unwritable for the one who asks by asking as another user
    // (nobody) when run as root, whom no permission stops; otherwise by its mode.
    TTempDir dir;
    std::filesystem::create_directory(dir.File("writable"));
    std::filesystem::create_directory(dir.File("system"));
    std::filesystem::create_directory(dir.File("system-with-file"));
    dir.Write("system-with-file/OrvLog.ini", "[Ini]\r\n");
    for (const char* name : {"writable", "system", "system-with-file"})
        chmod(dir.File(name).c_str(), 0755);
    // A child running as nobody must be able to pass through the temporary folder to the ones
    // inside it.
    chmod(dir.Path.c_str(), 0755);
    const std::string home = dir.Dir() + "home";
    // The file stays beside the program if it already exists there, even in an unwritable folder
    // with XDG_CONFIG_HOME set. Otherwise an unwritable folder sends it to XDG_CONFIG_HOME if that
    // is absolute, else to .config under home.
    const struct {
        const char* what;
        std::string exeDir;
        const char* xdg;
        std::string expected;
    } cases[] = {
        {"a folder that cannot be written", dir.Dir() + "system/", nullptr,
         home + "/.config/orvlog/OrvLog.ini"},
        {"XDG_CONFIG_HOME set", dir.Dir() + "system/", "/etc/xdg-of-user",
         "/etc/xdg-of-user/orvlog/OrvLog.ini"},
        {"XDG_CONFIG_HOME relative is ignored", dir.Dir() + "system/", "cfg",
         home + "/.config/orvlog/OrvLog.ini"},
        {"a settings file already there", dir.Dir() + "system-with-file/", "/etc/x",
         dir.Dir() + "system-with-file/OrvLog.ini"},
    };
    const bool root = geteuid() == 0;
    if (!root)
        for (const char* name : {"system", "system-with-file"})
            chmod(dir.File(name).c_str(), 0555);
    for (const auto& c : cases) {
        // Giving up root can't be undone, so a child does it and the parent keeps its rights for
        // the next row. The exit code reports back: 0 for the expected path, 1 for another, 2 if
        // the user could not be changed.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once the user is no longer root, setgid would be refused.
            if (root && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(2);
            // A return would let the child destroy its copies of the parent's objects and go on
            // with the remaining tests.
            _exit(SettingsFilePath(c.exeDir, c.xdg, home.c_str()) == c.expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    }
    // The folder the user can write keeps the file beside the program.
    EXPECT_EQ(SettingsFilePath(dir.Dir() + "writable/", "/etc/x", home.c_str()),
              dir.Dir() + "writable/OrvLog.ini");
}

TEST(SettingsFile, SaveToIni_MakesTheConfigurationFolderOnTheFirstSave) {
    TTempDir dir;
    const std::string path = dir.Dir() + "home/.config/orvlog/OrvLog.ini";
    const TSettingsFile file(path);
    TSettings settings = DesignSettings();
    TFilter filter;
    // Loading from a path whose folders don't exist is no error; the save below then creates home,
    // .config and orvlog.
    file.LoadFromIni(settings, filter);
    EXPECT_TRUE(settings.Window.Centred) << "no file yet: the defaults";
    file.SaveToIni(settings, "a.log", false);
    EXPECT_NE(dir.Read("home/.config/orvlog/OrvLog.ini").find("FileName=a.log\r\n"),
              std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat((dir.Dir() + "home/.config/orvlog").c_str(), &info), 0);
    // The mask drops the file type bits; what is left lets the owner alone into the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// In memory a path has the bytes the file system uses, here UTF-8, while OrvLog.ini holds
// Windows-1251. The load converts one way, the save the other.
TEST(SettingsFile, FileNamesAreWindows1251InTheFileAndTheFileSystemsOwnOutside) {
    const std::string utf8Dir = "/logs/\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0/"; // Почта
    const std::string utf8Name = "\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log"; // Журнал
    TTempDir dir;
    dir.Write("OrvLog.ini", "[Log]\r\nLogMode=3\r\nPath=" + Cp1251::FromUtf8("/logs/Почта/") +
                                "\r\nFileName=" + Cp1251::FromUtf8("Журнал.log") + "\r\n");
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TSettings settings = DesignSettings();
    TFilter filter;
    file.LoadFromIni(settings, filter);
    EXPECT_EQ(settings.Location.LogPath, utf8Dir);
    EXPECT_EQ(settings.Location.LogFileName, utf8Name);
    EXPECT_EQ(settings.Location.SetLogFile(3), utf8Dir + utf8Name) << "opens the file on disk";

    // The mode survives only where the stored text converts back to the same path. The snowman is
    // not in Windows-1251 and becomes ?, and the raw byte name is stored unchanged but would come
    // back as UTF-8, a different file name. Such rows store mode 0, with which a load leaves
    // AutoOpenLog off.
    const struct {
        const char* what;
        std::string path, name;
        std::string storedPath, storedName;
        int storedMode;
    } cases[] = {
        {"spelt exactly", utf8Dir, utf8Name, Cp1251::FromUtf8("/logs/Почта/"),
         Cp1251::FromUtf8("Журнал.log"), 3},
        {"a name the code page lacks", utf8Dir, "\xE2\x98\x83.log",
         Cp1251::FromUtf8("/logs/Почта/"), "?.log", 0},
        {"Windows-1251 bytes on disk", "/logs/", "\xC6\xF3\xF0\xED\xE0\xEB.log", "/logs/",
         Cp1251::FromUtf8("Журнал.log"), 0},
        {"a folder the code page lacks", "/\xE2\x98\x83/", "a.log", "/?/", "a.log", 0},
    };
    for (const auto& c : cases) {
        settings.AutoOpenLog = true;
        // Set again for each row, as a save can zero the mode in the settings.
        settings.Location.LogMode = 3;
        settings.Location.LogPath = c.path;
        file.SaveToIni(settings, c.path + c.name, false);
        TIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(dir.File("OrvLog.ini")));
        EXPECT_EQ(ini.ReadString("Log", "Path", ""), c.storedPath) << c.what;
        EXPECT_EQ(ini.ReadString("Log", "FileName", ""), c.storedName) << c.what;
        EXPECT_EQ(ini.ReadInteger("Log", "LogMode", -1), c.storedMode)
            << c.what << ": never opens another file next time";
    }
}

TEST(SettingsFile, LoadFromIni_EveryOptionComesFromItsOwnKey) {
    // Each option set alone against its default: an option read from another's key shows.
    const struct {
        const char* key;
        bool TSettings::*option;
        // The value when the file exists without the key; for GotoLastError that is false, unlike
        // with no file at all.
        bool fallback;
    } options[] = {
        {"[Ini]\r\nAutoSave=1", &TSettings::AutoSave, false},
        {"[Log]\r\nAutoRefresh=1", &TSettings::AutoRefresh, false},
        {"[Log]\r\nGotoLastError=1", &TSettings::GotoLastError, false},
        {"[Log]\r\nHighLightFont=0", &TSettings::HighLightFont, true},
        {"[MainWindow]\r\nStayOnTop=1", &TSettings::StayOnTop, false},
    };
    TTempDir dir;
    for (const auto& set : options) {
        dir.Write("OrvLog.ini", std::string(set.key) + "\r\n");
        TSettings settings = DesignSettings();
        TFilter filter;
        TSettingsFile(dir.File("OrvLog.ini")).LoadFromIni(settings, filter);
        // Rows are told apart by address: the option whose key was written must be flipped from
        // its fallback, and the other four must hold theirs. With AutoRefresh=1, AutoRefresh alone
        // changes and HighLightFont stays true.
        for (const auto& other : options)
            EXPECT_EQ(settings.*other.option, &other == &set ? !other.fallback : other.fallback)
                << "with " << set.key << ", the option of " << other.key;
    }
}

TEST(SettingsFile, ReadOnlyFileIsNeverReplacedEvenWhereItsFolderCanBeWritten) {
    // Root passes every permission check, so the save runs as another user (nobody) then: the
    // folder lets that user replace the file by a rename, the file's mode says it is not to be.
    TTempDir dir;
    // Anyone may create and rename files in here, so only the file's own mode, 0444, is left to
    // stop the save.
    chmod(dir.Path.c_str(), 0777);
    const std::string path = dir.File("OrvLog.ini");
    const std::string kept = "[Ini]\r\nAutoSave=0\r\n";
    dir.Write("OrvLog.ini", kept);
    chmod(path.c_str(), 0444);
    const bool root = geteuid() == 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const TSettingsFile file(path);
        TSettings settings = DesignSettings();
        int refused = 0;
        const std::function<void()> saves[] = {
            [&] { file.SaveToIni(settings, "a.log", false); },
            [&] { file.SaveFilterToIni(TFilter()); },
            [&] { file.AutoSaveChanged(false); },
        };
        // Each save has its own try, so one that throws doesn't keep the next from running; exit
        // code 0 needs all three to throw.
        for (const auto& save : saves) {
            try {
                save();
            } catch (const TPlatformError&) {
                ++refused;
            }
        }
        _exit(refused == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save refused";
    EXPECT_EQ(dir.Read("OrvLog.ini"), kept);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path)->path(), path) << "nothing left";
}

// The same filter is saved plain, as a pattern and plain again, and the last file must equal the
// first byte for byte. Switching off therefore has to remove the TextRegex key, not write a 0.
TEST(SettingsFile, TextRegex_IsWrittenOnlyWhileOnAndReadBack) {
    TTempDir dir;
    const TSettingsFile file(dir.File("OrvLog.ini"));
    TFilter filter;
    filter.SetFilterChars("!");
    filter.SetFilterText("relay.*denied");
    file.SaveFilterToIni(filter);
    const std::string plain = dir.Read("OrvLog.ini");
    EXPECT_EQ(plain, "[Filter]\r\nChars=!\r\nLC=\r\nDate=\r\nThread=\r\nText=relay.*denied\r\n\r\n")
        << "the plain text writes what it always wrote";

    filter.SetFilterTextRegex(true);
    file.SaveFilterToIni(filter);
    EXPECT_EQ(dir.Read("OrvLog.ini"), "[Filter]\r\nChars=!\r\nLC=\r\nDate=\r\nThread=\r\n"
                                      "Text=relay.*denied\r\nTextRegex=1\r\n\r\n");
    TFilter read;
    TSettings options; // what the file holds besides the filter
    file.LoadFromIni(options, read);
    EXPECT_TRUE(read == filter) << "the pattern comes back as a pattern";
    EXPECT_TRUE(read.FilterTextRegex());

    filter.SetFilterTextRegex(false);
    file.SaveFilterToIni(filter);
    EXPECT_EQ(dir.Read("OrvLog.ini"), plain) << "switched off, the key goes";
    // Turned on beforehand, so the check below fails if a load passes over the missing key and
    // leaves the old switch.
    read.SetFilterTextRegex(true);
    file.LoadFromIni(options, read);
    EXPECT_FALSE(read.FilterTextRegex()) << "a file without the key gives the plain text";
}
