/*
 * Tests reading, editing and saving of ini files: loose input is accepted, names match without
 * case, and a save either replaces the file whole or leaves the old one as it was. The parsing
 * tests stay in memory, going from Parse through the read and write calls to Text. The saving
 * tests work in a temporary folder, and several count its entries to show that no temporary file
 * remains. Two of them change settings of the whole process, the umask or the file-size limit, and
 * put them back for the tests that follow.
 */
#include "IniFile.h"
#include "PlatformError.h"
#include "TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(IniFile, Parse_TrimsSkipsCommentsAndMatchesNamesWithoutCase) {
    TIniFile ini;
    // Mixes CR LF, LF and a lone CR, each of which ends a line. The second [log] section and its
    // two path entries must not hide the first Path.
    ini.Parse("junk before=1\r\n"
              "  [ Log ]  \n"
              "; a comment\r"
              "\t Path =  /var/log/ \r\n"
              "no equals sign\r\n"
              "Empty=\r\n"
              "Key=a=b\r\n"
              "[log]\r\n"
              "Path=second section\r\n"
              "path=duplicate key\r\n");
    EXPECT_EQ(ini.ReadString("LOG", "path", "?"), "/var/log/");
    // A key that is there with nothing after the equals sign gives an empty string; the default is
    // only for a key that is not found.
    EXPECT_EQ(ini.ReadString("Log", "Empty", "default"), "");
    // Only the first equals sign divides name from value.
    EXPECT_EQ(ini.ReadString("Log", "Key", ""), "a=b");
    EXPECT_EQ(ini.ReadString("Log", "no equals sign", "absent"), "absent");
    // An entry above the first section header belongs to no section, so it must not turn up in the
    // one that follows.
    EXPECT_EQ(ini.ReadString("Log", "junk before", "absent"), "absent");
    EXPECT_EQ(ini.ReadString("Other", "Path", "absent"), "absent");
}

TEST(IniFile, Text_KeepsUnknownEntriesDropsCommentsAndWritesCrLf) {
    TIniFile ini;
    ini.Parse(
        "; header comment\n[Ini]\nAutoSave=0\nUnknown=keep me\n\n[Mine]\nx = 1\nloose line\n");
    ini.WriteBool("ini", "AUTOSAVE", true); // replaced where it stands, name kept
    ini.WriteString("Ini", "Added", "new"); // appended to its section
    ini.WriteInteger("Fresh", "Value", -5); // new section at the end
    // Sections and keys keep the spelling of the file, not that of the write calls. Blanks around
    // the equals sign go, a line without one stays, and one empty line closes each section.
    EXPECT_EQ(ini.Text(), "[Ini]\r\nAutoSave=1\r\nUnknown=keep me\r\nAdded=new\r\n\r\n"
                          "[Mine]\r\nx=1\r\nloose line\r\n\r\n"
                          "[Fresh]\r\nValue=-5\r\n\r\n");
}

TEST(IniFile, ParseInteger_AcceptsDecimalAndHexWithinThirtyTwoBits) {
    // Hex is taken as a 32-bit pattern, so $FFFFFFFF gives -1, while decimal must fit a signed int
    // and 2147483648 is refused. The smallest int is written as -2147483647 - 1 because 2147483648
    // is no int literal.
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"-1", -1},
        {"+7", 7},
        {"$3", 3},
        {"0x3", 3},
        {"0X1f", 31},
        {"259", 259},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"99999999999", {}},
        {"$FFFFFFFF", -1},
        {"$100000000", {}},
        {"yes", {}},
        {"", {}},
        {"1 2", {}},
        {"0x", {}},
        {"$", {}},
        {"12a", {}},
        {"--1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIniFile::ParseInteger(c.text), c.value) << c.text;
    TIniFile ini;
    ini.Parse("[S]\nBad=yes\nGood=1\n");
    // Text that is no number counts like a missing key: the caller's default comes back.
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 42), 42);
    EXPECT_FALSE(ini.ReadBool("S", "Bad", false));
    EXPECT_TRUE(ini.ReadBool("S", "Good", false));
}

TEST(IniFile, Parse_SurvivesGarbageAndHugeLines) {
    std::string garbage;
    // 131 is odd, so i * 131 % 256 goes through all 256 byte values in turn, zero bytes, line ends
    // and brackets among them.
    for (int i = 0; i < 100000; ++i)
        garbage.push_back(static_cast<char>(i * 131 % 256));
    // The line end in front closes the last garbage line, so that [S] starts a line and is read as
    // a header. The value of 10 MB must come back uncut.
    garbage += "\n[S]\nK=" + std::string(10 << 20, 'v') + "\n";
    TIniFile ini;
    ini.Parse(garbage);
    EXPECT_EQ(ini.ReadString("S", "K", "").size(), std::size_t{10} << 20);
}

TEST(IniFile, SaveToFile_ReplacesTheFileWholeAndLeavesNoTemporary) {
    TTempDir dir;
    const std::string path = dir.Write("OrvLog.ini", "[A]\r\nx=1\r\n");
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    ini.WriteInteger("A", "x", 2);
    ini.SaveToFile(path);
    EXPECT_EQ(dir.Read("OrvLog.ini"), "[A]\r\nx=2\r\n\r\n");
    // One entry means that only the ini file itself is in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);
}

TEST(IniFile, SaveToFile_FailureKeepsTheOldFileAndReportsThePath) {
    // The temporary file cannot be made where a folder of that name already stands, and the
    // rename cannot replace a folder that holds something: both fail for root too.
    TTempDir dir;
    const std::string path = dir.Write("OrvLog.ini", "[A]\r\nx=1\r\n");
    TIniFile ini;
    ini.Parse("[A]\nx=2\n");
    // Expects the exact message with the path the caller gave, not that of some temporary file. An
    // exception of another type is not caught here and fails the test.
    const auto expectFailure = [&ini](const std::string& target) {
        try {
            ini.SaveToFile(target);
            ADD_FAILURE() << "saved to " << target;
        } catch (const TPlatformError& e) {
            EXPECT_STREQ(e.what(), ("Cannot create file " + target).c_str());
        }
    };
    const std::string blocked = dir.File("blocked/OrvLog.ini");
    expectFailure(blocked); // no such folder
    std::filesystem::create_directories(dir.File("full.ini/inside"));
    expectFailure(dir.File("full.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("full.ini/inside")));
    EXPECT_EQ(dir.Read("OrvLog.ini"), "[A]\r\nx=1\r\n");
    // The two entries are OrvLog.ini and full.ini; the missing folder must not have been made
    // either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 2)
        << "no temporary file is left behind";
}

TEST(IniFile, SaveToFile_KeepsTheModeOfAnExistingFileAndGivesANewOneTheUsualMode) {
    TTempDir dir;
    TIniFile ini;
    ini.Parse("[A]\nx=2\n");
    const std::string existing = dir.Write("Shared.ini", "[A]\r\n");
    // Differs from the 0644 that a new file gets under the common umask of 022, so a file made
    // anew with default rights would be noticed.
    chmod(existing.c_str(), 0640);
    ini.SaveToFile(existing);
    struct stat info {};
    ASSERT_EQ(stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // umask returns the old mask, which goes back right after the save and before any assertion
    // can leave the test. 0666 without the bits of 0027 is 0640.
    const mode_t mask = umask(0027);
    ini.SaveToFile(dir.File("New.ini"));
    umask(mask);
    ASSERT_EQ(stat(dir.File("New.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "0666 less the umask, as a plain create gives";
}

TEST(IniFile, SaveToFile_WritesThroughASymbolicLink) {
    TTempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    dir.Write("real/OrvLog.ini", "[A]\r\nx=1\r\n");
    std::filesystem::create_symlink("real/OrvLog.ini", dir.File("OrvLog.ini"));
    // Makes a chain, Chain.ini to OrvLog.ini to real/OrvLog.ini. The last step is a relative
    // target, which counts from the folder the link is in.
    std::filesystem::create_symlink(dir.File("OrvLog.ini"), dir.File("Chain.ini"));
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(dir.File("Chain.ini")));
    ini.WriteInteger("A", "x", 2);
    ini.SaveToFile(dir.File("Chain.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("OrvLog.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Chain.ini")));
    EXPECT_EQ(dir.Read("real/OrvLog.ini"), "[A]\r\nx=2\r\n\r\n");
    // Looks in the folder of the real file, where a temporary file made beside the target would be
    // left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("real")), {}), 1);

    // A dangling link makes its target on the first save.
    std::filesystem::create_symlink("real/Later.ini", dir.File("Later.ini"));
    ini.SaveToFile(dir.File("Later.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Later.ini")));
    EXPECT_EQ(dir.Read("real/Later.ini"), "[A]\r\nx=2\r\n\r\n");
}

TEST(IniFile, LoadFromFile_AFifoReadsAsMissingWithoutBlocking) {
    TTempDir dir;
    // A plain open of a FIFO for reading waits until someone opens it for writing. No one does
    // here, so a load that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(dir.File("OrvLog.ini").c_str(), 0600), 0);
    TIniFile ini;
    EXPECT_FALSE(ini.LoadFromFile(dir.File("OrvLog.ini")));
    std::filesystem::create_directory(dir.File("Folder.ini"));
    EXPECT_FALSE(ini.LoadFromFile(dir.File("Folder.ini")));
}

TEST(IniFile, SaveToFile_WriteThatRunsOutOfSpaceKeepsTheOldFile) {
    // A file-size limit makes the write fail the way a full disk does, also for root.
    TTempDir dir;
    const std::string old = "[A]\r\nx=1\r\n";
    const std::string path = dir.Write("OrvLog.ini", old);
    TIniFile ini;
    // About 100 kB against a limit of 4096 bytes, so the write must fail before it is complete.
    ini.Parse("[A]\nx=" + std::string(100000, '2') + "\n");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down. The hard one stays, so the old value can be set again without
    // special rights.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // EXPECT and not ASSERT: the test must go on to restore the limit and the signal handler even
    // if nothing is thrown.
    EXPECT_THROW(ini.SaveToFile(path), TPlatformError);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(dir.Read("OrvLog.ini"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);
}

TEST(IniFile, DeleteKey_RemovesEveryCopyFromTheSectionRead) {
    TIniFile ini;
    ini.Parse("[A]\r\nk=1\r\nother=2\r\nK=3\r\n[B]\r\nk=4\r\n");
    // Both k=1 and K=3 match and go; the key of the same name in [B] stays.
    ini.DeleteKey("a", "K");
    EXPECT_EQ(ini.Find("A", "k"), std::nullopt) << "no later copy shows through";
    EXPECT_EQ(ini.Text(), "[A]\r\nother=2\r\n\r\n[B]\r\nk=4\r\n\r\n");
    // Deleting from a section that does not exist changes nothing and does not create it.
    ini.DeleteKey("none", "k");
    EXPECT_EQ(ini.Text(), "[A]\r\nother=2\r\n\r\n[B]\r\nk=4\r\n\r\n");
}
