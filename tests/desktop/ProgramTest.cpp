// The built program on a real X server under a window manager, driven as a user drives it: keys
// typed with xdotool (XTEST), the clipboard read back with xclip as another program pastes it. Run
// by tests/desktop/run.sh, which starts Xvfb and openbox.

#include "SlowWords.h"
#include "Sanitizers.h"
#include "TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

#ifndef ORV_PROGRAM
#error "ORV_PROGRAM names the built program"
#endif

namespace {

constexpr const char* MainTitle = "Orv Log Viewer v0.05";

// xdotool's answer to `arguments`, trimmed; empty when it failed.
QString Xdo(const QStringList& arguments) {
    QProcess xdo;
    xdo.start("xdotool", arguments);
    if (!xdo.waitForFinished(20000) || xdo.exitCode() != 0)
        return {};
    return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
}

// The visible windows of the program named exactly `title`.
QStringList Windows(qint64 pid, const QString& title) {
    const QString found = Xdo({"search", "--all", "--onlyvisible", "--pid", QString::number(pid),
                               "--name", "^" + QRegularExpression::escape(title) + "$"});
    return found.isEmpty() ? QStringList() : found.split('\n');
}

// The clipboard's text, as another program pasting it gets it.
QString Clipboard() {
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    xclip.waitForFinished(10000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

template <typename F> bool WaitFor(F done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The program running on a log, its settings file beside a copy of it in the test's folder.
class TProgram {
public:
    // Started once a window titled `firstTitle` shows (the main window, unless another comes
    // first).
    TProgram(const TTempDir& dir, const std::string& log,
             const std::function<void()>& childSetup = {}, const QString& firstTitle = MainTitle) {
        const std::string program = dir.File("OrvLog");
        if (!std::filesystem::exists(program))
            std::filesystem::copy_file(ORV_PROGRAM, program);
        Process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        if (childSetup)
            Process.setChildProcessModifier(childSetup);
        Process.start(QString::fromStdString(program), {QString::fromStdString(log)});
        Started = Process.waitForStarted(10000) &&
                  WaitFor([&] { return !Windows(Pid(), firstTitle).isEmpty(); }, 60000);
        if (Started && firstTitle == MainTitle)
            Window = Windows(Pid(), MainTitle).first();
    }
    ~TProgram() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }

    qint64 Pid() const { return Process.processId(); }
    // Keys go to the window that has the focus, as a user's do.
    void Keys(const QStringList& keys) {
        Xdo({"windowactivate", "--sync", Window});
        for (const QString& key : keys)
            Xdo({"key", "--clearmodifiers", key});
    }
    void Type(const QString& text) { Xdo({"type", "--delay", "15", text}); }
    // Copies the last row alone and waits until the clipboard holds `expected`: the program has
    // done all it was asked before (keys wait while long work runs).
    bool LastRowIs(const QString& expected, int ms = 120000) {
        return WaitFor(
            [&] {
                Keys({"ctrl+Home", "ctrl+End", "ctrl+c"}); // one row, whatever was selected
                return Clipboard().contains(expected);
            },
            ms);
    }
    QImage Grab() const {
        return QGuiApplication::primaryScreen()->grabWindow(Window.toULongLong()).toImage();
    }
    // Ends the program as the desktop session does; true when it ended well.
    bool Terminate() {
        Process.terminate();
        return Process.waitForFinished(120000) && Process.exitStatus() == QProcess::NormalExit &&
               Process.exitCode() == 0;
    }

    QProcess Process;
    bool Started = false;
    QString Window;
};

// A log of at least `bytes` bytes of ordinary lines; its last line names `last`.
std::string WriteLog(const TTempDir& dir, const std::string& name, std::size_t bytes,
                     const std::string& last) {
    std::string block;
    for (int i = 0; block.size() < (std::size_t{1} << 20); ++i)
        block += (i % 7 ? " " : "!") + std::string("28.03.2004 09:00:00 0B2F line ") +
                 std::to_string(i) + " of a long day\r\n";
    const std::string path = dir.Write(name, "");
    for (std::size_t written = 0; written < bytes; written += block.size())
        dir.Append(name, block);
    dir.Append(name, "!28.03.2004 23:59:59 0B2F " + last + "\r\n");
    return path;
}

} // namespace

TEST(Program, OpenCommandLoadsABigLogOverTheOneShownAndTheWindowLivesOn) {
    // A user opens a big log over the one shown, typing its path into the open dialog while the
    // folder it lies in keeps changing (a busy temporary folder). The load and the rows built
    // from it (a text filter reads every line) show progress; afterwards the window answers
    // keys, repaints, and no part of the dialog is left behind.
    TTempDir dir;
    std::filesystem::create_directory(dir.File("busy"));
    const std::string big = WriteLog(dir, "busy/big.log", std::size_t{400} << 20, "the final line");
    const std::string small = dir.Write("Saturday.log", "!27.03.2004 08:00:00 0001 small log\r\n");
    dir.Write("OrvLog.ini", "[Filter]\r\nText=l\r\n");
    TProgram program(dir, small);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.LastRowIs("small log"));

    std::atomic<bool> busy{true};
    std::thread churn([&] {
        for (int i = 0; busy; ++i) {
            dir.Write("busy/churn" + std::to_string(i % 40), "x");
            std::filesystem::remove(dir.File("busy/churn" + std::to_string((i + 20) % 40)));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    program.Keys({"ctrl+o"});
    const bool dialogUp = WaitFor(
        [&] {
            return Xdo({"getactivewindow", "getwindowname"}) != MainTitle;
        },
        20000);
    program.Type(QString::fromStdString(dir.File("busy/")));
    QTest::qWait(700); // the name completion lists the folder
    program.Type("big.log");
    Xdo({"key", "Return"});
    const bool loaded = program.LastRowIs("the final line");
    busy = false;
    churn.join();
    ASSERT_TRUE(dialogUp);
    ASSERT_TRUE(loaded) << "the new log's last line is copied";

    EXPECT_TRUE(WaitFor([&] { return Windows(program.Pid(), "Orv Log Viewer").isEmpty(); }, 5000))
        << "the progress window is gone";
    const QString popups = Xdo({"search", "--all", "--onlyvisible", "--pid",
                                QString::number(program.Pid()), "--class", ""});
    EXPECT_EQ(popups.split('\n').size(), 1)
        << "only the main window is shown: " << popups.toStdString();
    // The window paints what it is told: the selection moves to the first row on screen.
    const QImage atEnd = program.Grab();
    program.Keys({"ctrl+Home"});
    EXPECT_TRUE(WaitFor([&] { return program.Grab() != atEnd; }, 10000)) << "repainted";
    // The open command still answers: the dialog comes up again, and goes.
    program.Keys({"ctrl+o"});
    EXPECT_TRUE(WaitFor(
        [&] {
            return Xdo({"getactivewindow", "getwindowname"}) != MainTitle;
        },
        20000));
    Xdo({"key", "Escape"});
    EXPECT_TRUE(program.Terminate());
}

TEST(Program, FindAfterTheLogWasRewrittenInPlaceLoadsItAgainAndRunsOn) {
    // A line shorter than the message column in the third block of the file, then a byte
    // rewritten after it, same length, before anything read that block: the find reads lines
    // that the file no longer holds as loaded.
    TTempDir dir;
    std::string bytes;
    int n = 0;
    while (bytes.size() < 2 * 16384 + 1000)
        bytes += " 27.03.2004 08:00:00 0001 line " + std::to_string(n++) + "\r\n";
    bytes += "~short\r\n"; // not an error: the jump to the last error would read its block
    const std::size_t rewritten = bytes.size() + 60;
    while (bytes.size() < 12 * 16384)
        bytes += " 27.03.2004 08:00:00 0001 line " + std::to_string(n++) + "\r\n";
    bytes += " 27.03.2004 08:00:00 0001 the last line\r\n";
    const std::string log = dir.Write("Saturday.log", bytes);
    TProgram program(dir, log);
    ASSERT_TRUE(program.Started);
    QTest::qWait(500);
    {
        std::fstream file(log, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(rewritten));
        file.put('#');
    }
    program.Keys({"ctrl+Home", "ctrl+f"});
    ASSERT_TRUE(WaitFor(
        [&] {
            return Xdo({"getactivewindow", "getwindowname"}) != MainTitle;
        },
        20000));
    program.Type("no such text");
    Xdo({"key", "Return"});
    QTest::qWait(1000);
    ASSERT_EQ(program.Process.state(), QProcess::Running)
        << program.Process.readAllStandardError().toStdString();
    EXPECT_TRUE(program.LastRowIs("the last line"));
    EXPECT_TRUE(program.Terminate());
    const std::string err = program.Process.readAllStandardError().toStdString();
    EXPECT_EQ(err.find("OrvLog:"), std::string::npos) << "nothing to report: " << err;
}

#ifndef ORV_ASAN // the sanitizer reserves more address space than any limit
namespace {

void SetClipboard(const QString& text) {
    QProcess xclip;
    xclip.start("xclip", {"-i", "-selection", "clipboard"});
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    xclip.waitForFinished(10000);
}

} // namespace

TEST(Program, CopyTooBigForTheMemoryLeftIsRefusedAndTheProgramRunsOn) {
    // Under an address-space limit just above what the program takes with the log shown, the
    // text of a copy of every line (twice the log's size) cannot be made: the copy is refused
    // with a message. The log is big enough that no spread in what the program reserves lets
    // that text fit.
    TTempDir dir;
    const std::string log = WriteLog(dir, "Saturday.log", std::size_t{300} << 20, "last line");
    rlim_t peak = 0;
    {
        TProgram probe(dir, log);
        ASSERT_TRUE(probe.Started);
        ASSERT_TRUE(probe.LastRowIs("last line"));
        std::ifstream status("/proc/" + std::to_string(probe.Pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmPeak:"))
                peak = std::stoull(line.substr(7)) * 1024;
        ASSERT_TRUE(probe.Terminate());
    }
    ASSERT_GT(peak, 0u);
    const rlim_t limit = peak + (rlim_t{64} << 20);
    TProgram program(dir, log, [limit] {
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
    });
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.LastRowIs("last line"));
    SetClipboard("before");
    program.Keys({"ctrl+a", "ctrl+c"});
    std::string err;
    EXPECT_TRUE(WaitFor(
        [&] {
            err += program.Process.readAllStandardError().toStdString();
            return err.find("OrvLog: Out of memory") != std::string::npos;
        },
        60000))
        << err;
    EXPECT_EQ(Clipboard(), "before");
    // The report's box, titled with the program's name; Esc closes it.
    QStringList box;
    ASSERT_TRUE(WaitFor([&] { return !(box = Windows(program.Pid(), "Orv Log Viewer")).isEmpty(); },
                        20000));
    Xdo({"windowactivate", "--sync", box.first()});
    Xdo({"key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return Windows(program.Pid(), "Orv Log Viewer").isEmpty(); }, 20000));
    ASSERT_EQ(program.Process.state(), QProcess::Running);
    EXPECT_TRUE(program.LastRowIs("last line")) << "runs on";
    EXPECT_TRUE(program.Terminate());
}
#endif

TEST(Program, SignalWithADialogOpenEndsTheProgramWithTheSettingsSaved) {
    TTempDir dir;
    const std::string log = dir.Write("Saturday.log", "!27.03.2004 08:00:00 0001 small log\r\n");
    dir.Write("OrvLog.ini", "[Ini]\r\nAutoSave=1\r\n");
    TProgram program(dir, log);
    ASSERT_TRUE(program.Started);
    program.Keys({"ctrl+f"});
    ASSERT_TRUE(WaitFor(
        [&] {
            return Xdo({"getactivewindow", "getwindowname"}) != MainTitle;
        },
        20000));
    EXPECT_TRUE(program.Terminate());
    std::ifstream ini(dir.File("OrvLog.ini"));
    const std::string saved((std::istreambuf_iterator<char>(ini)), {});
    EXPECT_NE(saved.find("FileName=Saturday.log\r\n"), std::string::npos) << saved;
}

TEST(Program, EscWhileASlowPatternFromTheSettingsBuildsTheFirstRowsShowsTheLogWithoutIt) {
    // The settings' pattern backtracks to the engine's limit on every line: the first rows would
    // take minutes. Esc, typed as soon as the progress shows and before anything is clicked,
    // reaches it (no window of the program had the focus yet) and the log is shown whole.
    TTempDir dir;
    std::string lines = SlowWordLines(100000);
    lines += " 27.03.2004 08:00:01 0A1F the last line.\r\n";
    const std::string log = dir.Write("day.log", lines);
    dir.Write("OrvLog.ini", "[Filter]\r\nText=(\\w+\\s?)*$\r\nTextRegex=1\r\n");
    // The progress window is the first to show.
    const QString progressTitle = "Orv Log Viewer";
    TProgram program(dir, log, {}, progressTitle);
    ASSERT_TRUE(program.Started);
    // Where the load itself outlasts half a second (a slow build, a busy machine), the progress
    // shows for the load first, which cannot be cancelled, and an Esc then is lost; a user
    // presses it again, as this does, until the rows' build takes it.
    EXPECT_TRUE(WaitFor(
        [&] {
            Xdo({"key", "Escape"});
            QTest::qWait(250);
            return Windows(program.Pid(), progressTitle).isEmpty();
        },
        20000))
        << "the rows were still being built";
    ASSERT_TRUE(WaitFor([&] { return !Windows(program.Pid(), MainTitle).isEmpty(); }, 20000));
    program.Window = Windows(program.Pid(), MainTitle).first();
    EXPECT_TRUE(program.LastRowIs("the last line.", 30000));
    EXPECT_TRUE(program.Terminate());
}
