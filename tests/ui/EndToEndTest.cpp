// Starts the built program with a log path and its settings file in a temporary folder, lets it
// run, closes it the way the desktop does at log-out, and reads the settings file it wrote.

#include "Gzip.h"
#include "SlowWords.h"
#include "Sanitizers.h"
#include "TempDir.h"

#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

namespace {

// Waits until the process catches `signal`: its code runs from there on, and only from there
// can it act on a signal at all.
bool WaitUntilCatching(qint64 pid, int signal) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigCgt:") &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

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
    // From when the program can act on the signal, well inside the load.
    ASSERT_TRUE(WaitUntilCatching(process.processId(), SIGTERM));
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

namespace {

// A log of `bytes` bytes or a little more, of ordinary lines that name no violation.
std::string WriteLinesLog(const TTempDir& dir, const std::string& name, std::size_t bytes) {
    std::string block;
    for (int i = 0; block.size() < (std::size_t{1} << 20); ++i)
        block += (i % 7 ? " " : "!") + std::string("27.03.2004 08:00:00 0A1F line ") +
                 std::to_string(i) + " of an ordinary day\r\n";
    const std::string path = dir.Write(name, "");
    for (std::size_t written = 0; written < bytes; written += block.size())
        dir.Append(name, block);
    return path;
}

} // namespace

TEST(EndToEnd, ASignalAtAnyMomentOfStartUpEndsTheProgramWithTheSettingsSaved) {
    // A log of a few hundred megabytes, filtered by a text it does not hold: the first load and
    // the first rows built from it (every line read back) each take a while, and the signal
    // comes as soon as the program can catch it (before the window exists), in the load, in the
    // rows' building or after.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    const std::string log = WriteLinesLog(dir, "day.log", std::size_t{300} << 20);
    const struct {
        int signal;
        int afterMs;
    } cases[] = {{SIGTERM, 0},    {SIGTERM, 100}, {SIGTERM, 300}, {SIGTERM, 700},
                 {SIGTERM, 1500}, {SIGINT, 300},  {SIGHUP, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.afterMs) +
                     " ms");
        dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n[Filter]\r\nText=not in the log\r\n");
        QProcess process;
        StartOffscreen(process, program, {QString::fromStdString(log)});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(WaitUntilCatching(process.processId(), c.signal));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
        kill(static_cast<pid_t>(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit)
            << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_NE(dir.Read("OrvLog.ini").find("FileName=day.log\r\n"), std::string::npos);
    }
}

TEST(EndToEnd, ASignalWhileASlowPatternBuildsTheFirstRowsEndsTheProgram) {
    // A pattern from the settings on which the engine backtracks to its limit on every line:
    // the first rows would take minutes. The signal stops them, and the program ends as it
    // would at any other time.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    const std::string log = dir.Write("day.log", SlowWordLines(100000));
    dir.Write("OrvLog.ini",
              "[Ini]\r\nAutoSave=1\r\n[Filter]\r\nText=(\\w+\\s?)*$\r\nTextRegex=1\r\n");
    QProcess process;
    StartOffscreen(process, program, {QString::fromStdString(log)});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(WaitUntilCatching(process.processId(), SIGTERM));
    // The load of a few megabytes is done by then; the rows are being built.
    EXPECT_FALSE(process.waitForFinished(1500));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000)) << "the rows were built whole first";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(dir.Read("OrvLog.ini").find("FileName=day.log\r\n"), std::string::npos);
}

#ifndef ORV_ASAN // the sanitizer reserves more address space than any limit
namespace {

// The program's peak address space on a tiny log, once it has shown it: what it needs before any
// log of size counts.
std::uint64_t BaselineAddressSpace(const std::string& program, const TTempDir& dir) {
    const std::string log = dir.Write("tiny.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    QProcess process;
    StartOffscreen(process, program, {QString::fromStdString(log)});
    EXPECT_TRUE(process.waitForStarted(10000));
    process.waitForFinished(1500);
    std::ifstream status("/proc/" + std::to_string(process.processId()) + "/status");
    std::uint64_t peak = 0;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmPeak:"))
            peak = std::stoull(line.substr(7)) * 1024;
    process.terminate();
    process.waitForFinished(20000);
    return peak;
}

// Runs the program offscreen until `ms` after its start, then ends it as the desktop session
// does; the exit status and the peak resident memory in bytes.
struct TMeasuredRun {
    int Status = -1;
    std::uint64_t PeakResident = 0;
};

TMeasuredRun RunMeasured(const std::string& program, const std::string& log, int ms) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(child, SIGTERM);
    TMeasuredRun run;
    rusage usage{};
    if (wait4(child, &run.Status, 0, &usage) == child)
        run.PeakResident = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    return run;
}

} // namespace

TEST(EndToEnd, ALogOfTensOfMillionsOfEmptyLinesOpensAtAFewBytesALine) {
    // What a record costs is its index entry: a log of nothing but line ends shows every one of
    // them for a few bytes a line.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    const std::string tiny = dir.Write("tiny.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    const std::size_t lines = 30'000'000;
    const std::string log = dir.Write("empty.log", "");
    const std::string block(std::size_t{2} << 20, '\r'); // CR alone ends a line as CR LF does
    for (std::size_t written = 0; written < lines; written += block.size())
        dir.Append("empty.log", block);
    const TMeasuredRun base = RunMeasured(program, tiny, 1500);
    const TMeasuredRun run = RunMeasured(program, log, 1500);
    ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status;
    ASSERT_TRUE(WIFEXITED(base.Status) && WEXITSTATUS(base.Status) == 0) << base.Status;
    const double perLine =
        static_cast<double>(run.PeakResident - std::min(run.PeakResident, base.PeakResident)) /
        static_cast<double>(lines);
    EXPECT_LE(perLine, 8.0) << "bytes a line";
}

TEST(EndToEnd, RunningOutOfMemoryInTheLoadKeepsTheProgramRunning) {
    // Under an address-space limit a little above what the program needs on a tiny log, the
    // records of 256 M empty lines cannot all be held: the program says so once, keeps what it
    // read, goes on, and still saves its settings on exit.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    const rlim_t limit = BaselineAddressSpace(program, dir) + (rlim_t{128} << 20);
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n");
    const std::string log = dir.Write("huge.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    const std::string emptyLines(std::size_t{1} << 20, '\r');
    for (int megabyte = 0; megabyte < 256; ++megabyte)
        dir.Append("huge.log", emptyLines);
    QProcess process;
    process.setChildProcessModifier([limit] {
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
    });
    StartOffscreen(process, program, {QString::fromStdString(log)});
    ASSERT_TRUE(process.waitForStarted(10000));
    // However long the load takes on a busy machine, the report comes before the signal.
    std::string err;
    QElapsedTimer clock;
    clock.start();
    while (err.find("OrvLog: Out of memory") == std::string::npos && clock.elapsed() < 180000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(500);
        err += process.readAllStandardError().toStdString();
    }
    ASSERT_NE(err.find("OrvLog: Out of memory"), std::string::npos) << err;
    EXPECT_FALSE(process.waitForFinished(1000)) << "runs on after the report";
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(120000));
    err += process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    std::size_t reports = 0;
    for (std::size_t at = 0; (at = err.find("Out of memory", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 1u) << err;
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
        // Several files open as one log; the settings name its last file.
        {{"-reverse", "--", "-reverse", "second.log"}, "second.log", false},
        {{"./--help"}, "--help", false},
        {{"--", "--help"}, "--help", false},
        {{"first.log", "second.log"}, "second.log", false},
        // In the order of their times: the later day's is the last.
        {{"early.log", "--", "late.log"}, "late.log", false},
        {{"late.log", "early.log"}, "late.log", false},
        // A compressed day among them is ordered by its first time too.
        {{"late.log", "earliest.log.gz", "early.log"}, "late.log", false},
        {{"early.log", "later.log.gz", "late.log"}, "later.log.gz", false},
        // As the desktop entry's %f passes it; stored in Windows-1251.
        {{QString::fromUtf8("мой журнал.log")}, "\xEC\xEE\xE9 \xE6\xF3\xF0\xED\xE0\xEB.log", false},
    };
    for (const char* name :
         {"-reverse", "--help", "first.log", "second.log",
          "\xD0\xBC\xD0\xBE\xD0\xB9 \xD0\xB6\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log"})
        dir.Write(name, "!27.03.2004 08:00:00 0001 failure\r\n");
    dir.Write("early.log", "!26.03.2004 08:00:00 0001 failure\r\n");
    dir.Write("late.log", "!28.03.2004 08:00:00 0001 failure\r\n");
    dir.Write("earliest.log.gz", GzipBytes("!25.03.2004 08:00:00 0001 failure\r\n"));
    dir.Write("later.log.gz", GzipBytes("!29.03.2004 08:00:00 0001 failure\r\n"));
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

TEST(EndToEnd, ProgramRunsWithoutQtsTranslations) {
    // Qt reads its folders from a qt.conf beside the program: one that names an empty folder for
    // the translations is a machine without qt6-translations-l10n. One that names an empty
    // folder for the plugins shows that the file is read: no platform, no start.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    std::filesystem::create_directory(dir.File("empty"));
    const std::string log = dir.Write("a.log", "!27.03.2004 08:00:00 0001 failure\r\n");
    const QString empty = QString::fromStdString(dir.File("empty"));
    const struct {
        const char* what;
        QString plugins, translations;
        bool runs;
    } cases[] = {
        {"no translations", QLibraryInfo::path(QLibraryInfo::PluginsPath), empty, true},
        {"no plugins", empty, QLibraryInfo::path(QLibraryInfo::TranslationsPath), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("qt.conf", ("[Paths]\nPrefix=" + QLibraryInfo::path(QLibraryInfo::PrefixPath) +
                              "\nLibraries=" + QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                              "\nPlugins=" + c.plugins + "\nTranslations=" + c.translations + "\n")
                                 .toStdString());
        QProcess process;
        StartOffscreen(process, program, {QString::fromStdString(log)});
        ASSERT_TRUE(process.waitForStarted(10000));
        const bool ended = process.waitForFinished(1500);
        EXPECT_EQ(!ended, c.runs) << process.readAllStandardError().toStdString();
        if (!ended) {
            process.terminate();
            ASSERT_TRUE(process.waitForFinished(20000));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0);
        }
    }
}

TEST(EndToEnd, DamagedArchiveOnTheCommandLineIsToldOnceAcrossRefreshes) {
    // The compressed log is cut short: the program says so once, however many refresh ticks
    // find the same archive, and ends normally.
    TTempDir dir;
    const std::string program = CopyProgram(dir);
    dir.Write("OrvLog.ini", "[Log]\r\nRefreshTime=1\r\nAutoRefresh=1\r\n");
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes += "!27.03.2004 08:00:00 0001 failure " + std::to_string(i) + "\r\n";
    const std::string packed = GzipBytes(bytes);
    const std::string log = dir.Write("20040327.log.gz", packed.substr(0, packed.size() / 2));
    QProcess process;
    StartOffscreen(process, program, {QString::fromStdString(log)});
    RunThenTerminate(process, 3500);
    const std::string err = process.readAllStandardError().toStdString();
    const std::string told = "OrvLog: Архив 20040327.log.gz обрывается после ";
    const std::size_t first = err.find(told);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(told, first + 1), std::string::npos) << "told once: " << err;
    EXPECT_EQ(process.exitCode(), 0);
}
