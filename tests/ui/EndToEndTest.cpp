// Starts the built program with a log path and its settings file in a temporary folder, lets it
// run, closes it the way the desktop does at log-out, and reads the settings file it wrote.

#include "TempDir.h"

#include <QProcess>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef ORV_PROGRAM
#error "ORV_PROGRAM names the built program"
#endif

namespace {

// A copy of the program in `dir`, so that its settings file is dir/OrvLog.ini.
std::string CopyProgram(const TTempDir& dir) {
    const std::string program = dir.File("OrvLog");
    std::filesystem::copy_file(ORV_PROGRAM, program);
    return program;
}

// Runs until the program has had `ms` to settle, then ends it as a logging-out session does.
void RunThenTerminate(QProcess& process, int ms) {
    ASSERT_TRUE(process.waitForStarted(10000));
    EXPECT_FALSE(process.waitForFinished(ms)) << process.readAllStandardError().toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000)) << "the program did not end on SIGTERM";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed, not ended";
}

void StartOffscreen(QProcess& process, const std::string& program, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(program), arguments);
}

} // namespace

TEST(EndToEnd, ProgramRunsOnTheLogAndSavesSettingsOnClose) {
    TTempDir dir;
    // The settings file lives beside the program, so the program runs from a copy in the folder.
    const std::string program = dir.File("OrvLog");
    std::filesystem::copy_file(ORV_PROGRAM, program);
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n[Log]\r\nRefreshTime=1\r\nAutoRefresh=1\r\n");
    const std::string log = dir.Write("20040327.log", "!27.03.2004 08:00:00 0001 failure\r\n");

    QProcess process;
    StartOffscreen(process, program, {QString::fromStdString(log)});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Let it show the log and take a few refresh ticks.
    EXPECT_FALSE(process.waitForFinished(2500)) << process.readAllStandardError().toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    const std::string ini = dir.Read("OrvLog.ini");
    EXPECT_NE(ini.find("[Ini]\r\nAutoSave=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("LogMode=0\r\n"), std::string::npos) << "auto-open is off";
    EXPECT_NE(ini.find("FileName=20040327.log\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Log]\r\nRefreshTime=1\r\nAutoRefresh=1\r\nLogMode=0\r\n"),
              std::string::npos)
        << "keys written where they stand, new ones after them: " << ini;
    EXPECT_NE(ini.find("[MainWindow]\r\nWindowState=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Width="), std::string::npos) << ini;
}

TEST(EndToEnd, ProgramStartsOnWhatIsNoLogWithoutAnError) {
    TTempDir dir;
    const std::string program = dir.File("OrvLog");
    std::filesystem::copy_file(ORV_PROGRAM, program);
    for (const std::string& argument : {dir.File("missing.log"), dir.Dir(), std::string()}) {
        QProcess process;
        QStringList arguments;
        if (!argument.empty())
            arguments << QString::fromStdString(argument);
        StartOffscreen(process, program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        EXPECT_FALSE(process.waitForFinished(1000)) << "still running on '" << argument << "'";
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.File("OrvLog.ini")))
            << "nothing saved: saving on exit is off";
    }
}

TEST(EndToEnd, SigtermEndsTheProgramEvenWhenTheSettingsCannotBeSaved) {
    // A file-size limit makes every write of the settings file fail, for root too.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    const std::string settings = "[Ini]\r\nAutoSave=1\r\n";
    dir.Write("OrvLog.ini", settings);
    const std::string log = dir.Write("a.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    QProcess process;
    process.setChildProcessModifier([] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{8, 8};
        setrlimit(RLIMIT_FSIZE, &tiny);
    });
    StartOffscreen(process, program, {QString::fromStdString(log)});
    RunThenTerminate(process, 1500);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().toStdString().find("Cannot create file " +
                                                                dir.File("OrvLog.ini")),
              std::string::npos);
    EXPECT_EQ(dir.Read("OrvLog.ini"), settings);
}

TEST(EndToEnd, SigtermDuringTheFirstLoadEndsTheProgramWithTheSettingsSaved) {
    // A gigabyte that holds no line end takes seconds to read and drop here.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n");
    const std::string log = dir.Write("big.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    ASSERT_EQ(truncate(log.c_str(), off_t{1} << 30), 0);
    QProcess process;
    StartOffscreen(process, program, {QString::fromStdString(log)});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Long enough for any start-up to reach main(), well inside the load.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(dir.Read("OrvLog.ini").find("FileName=big.log\r\n"), std::string::npos)
        << dir.Read("OrvLog.ini");
}

TEST(EndToEnd, SettingsFileThatIsAFifoNeitherHangsStartUpNorIsReplaced) {
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    ASSERT_EQ(mkfifo(dir.File("OrvLog.ini").c_str(), 0600), 0);
    QProcess process;
    StartOffscreen(process, program, {QString::fromStdString(dir.File("none.log"))});
    RunThenTerminate(process, 1500);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("OrvLog.ini")));
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(EndToEnd, RunningOutOfMemoryInTheLoadKeepsTheProgramRunning) {
    // Under an address-space limit the records of 256 M empty lines (their index alone would
    // take 1.5 GB) cannot be held: the program reports it and goes on, and still saves its
    // settings on exit.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n");
    const std::string log = dir.Write("huge.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    const std::string emptyLines(std::size_t{1} << 20, '\r');
    for (int megabyte = 0; megabyte < 256; ++megabyte)
        dir.Append("huge.log", emptyLines);
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit space{rlim_t{1536} << 20, rlim_t{1536} << 20};
        setrlimit(RLIMIT_AS, &space);
    });
    StartOffscreen(process, program, {QString::fromStdString(log)});
    ASSERT_TRUE(process.waitForStarted(10000));
    EXPECT_FALSE(process.waitForFinished(8000)) << process.readAllStandardError().toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(dir.Read("OrvLog.ini").find("FileName=huge.log\r\n"), std::string::npos);
}
#endif

TEST(EndToEnd, HelpAndVersionPrintAndExit) {
    const struct {
        const char* option;
        const char* expected;
        bool whole;
    } cases[] = {{"--help", "Usage: OrvLog [Qt options] [--] [LOG]\n", false},
                 {"--version", "Orv Log Viewer v0.05\n", true}};
    for (const auto& c : cases) {
        QProcess process;
        StartOffscreen(process, ORV_PROGRAM, {c.option});
        ASSERT_TRUE(process.waitForFinished(10000)) << c.option;
        EXPECT_EQ(process.exitCode(), 0) << c.option;
        const std::string out = process.readAllStandardOutput().toStdString();
        if (c.whole)
            EXPECT_EQ(out, c.expected);
        else
            EXPECT_TRUE(out.starts_with(c.expected)) << out;
    }
}

TEST(EndToEnd, FileNamesThatLookLikeOptionsOpenAfterTheMarkerOrWithAPath) {
    // "-reverse" is one of Qt's options; "--help" one of the program's.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    const struct {
        QStringList arguments;
        const char* opened;
        bool warnsOfTheRest;
    } cases[] = {
        {{"--", "-reverse"}, "-reverse", false},
        {{"-reverse", "--", "-reverse", "second.log"}, "-reverse", true},
        {{"./--help"}, "--help", false},
        {{"first.log", "second.log"}, "first.log", true},
        // As the desktop entry's %f passes it; stored in Windows-1251.
        {{QString::fromUtf8("мой журнал.log")}, "\xEC\xEE\xE9 \xE6\xF3\xF0\xED\xE0\xEB.log", false},
    };
    for (const char* name :
         {"-reverse", "--help", "first.log", "second.log",
          "\xD0\xBC\xD0\xBE\xD0\xB9 \xD0\xB6\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log"})
        dir.Write(name, "!27.03.2004 08:00:00 0001 failure\r\n");
    for (const auto& c : cases) {
        dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n");
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(dir.Path.string()));
        StartOffscreen(process, program, c.arguments);
        RunThenTerminate(process, 1200);
        EXPECT_EQ(process.exitCode(), 0);
        const std::string ini = dir.Read("OrvLog.ini");
        EXPECT_NE(ini.find(std::string("FileName=") + c.opened + "\r\n"), std::string::npos)
            << c.arguments.join(' ').toStdString() << ": " << ini;
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_EQ(err.find("ignored: second.log") != std::string::npos, c.warnsOfTheRest) << err;
    }
}
