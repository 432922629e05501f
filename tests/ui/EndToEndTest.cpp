// Starts the built program with a log path and its settings file in a temporary folder, lets it
// run, closes it the way the desktop does at log-out, and reads the settings file it wrote.

#include "TempDir.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#ifndef ORV_PROGRAM
#error "ORV_PROGRAM names the built program"
#endif

namespace {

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
