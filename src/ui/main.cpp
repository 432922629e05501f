// Program entry: the application titled "Orv Log Viewer"; the main window, which makes its
// dialogs; the message loop until the main window has closed.

#include "Appearance.h"
#include "Application.h"
#include "MyUtils.h"
#include "Translations.h"
#include "fMain.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* Usage =
    "Usage: OrvLog [Qt options] [--] [LOG]\n"
    "Orv Log Viewer: the activity log of the Lumivarex mail server.\n"
    "Просмотр журнала почтового сервера Lumivarex.\n"
    "\n"
    "  LOG         the log file to open; without it, the log the settings choose;\n"
    "              several open as one log\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "  --          end of options: what follows is a file name, even if it starts with \"-\"\n"
    "\n"
    "Qt's own options (-style NAME, -platform NAME, -reverse, ...) are taken before \"--\".\n";

// The command line split at "--": what Qt may read for its own options, and what is only file
// names. "--help" and "--version" count only before "--".
struct TCommandLine {
    std::vector<char*> ToolkitArguments; // the program's path first
    std::vector<std::string> FileNames;
    bool Help = false;
    bool Version = false;
};

TCommandLine SplitCommandLine(int argc, char** argv) {
    TCommandLine line;
    int i = 0;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        line.Help = line.Help || std::strcmp(argv[i], "--help") == 0;
        line.Version = line.Version || std::strcmp(argv[i], "--version") == 0;
        line.ToolkitArguments.push_back(argv[i]);
    }
    for (++i; i < argc; ++i)
        line.FileNames.emplace_back(argv[i]);
    return line;
}

int SignalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(SignalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // The desktop session may end the program (SIGTERM, SIGINT, SIGHUP) at any moment, even
    // during the first load: the signal is noted at once and closes the window, as the close box
    // does, as soon as the message loop runs, so settings are saved on exit.
    const bool signalsNoted = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) == 0;
    if (signalsNoted)
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, OnTerminate);

    TCommandLine commandLine = SplitCommandLine(argc, argv);
    if (commandLine.Help || commandLine.Version) {
        if (commandLine.Help)
            std::fputs(Usage, stdout);
        else
            std::printf("Orv Log Viewer v%s\n", TFormOrvLog::Version);
        return 0;
    }
    // Qt takes its own options out of the arguments before "--"; the rest name files, as the
    // bytes they are, whatever their encoding.
    int toolkitArgc = static_cast<int>(commandLine.ToolkitArguments.size());
    commandLine.ToolkitArguments.push_back(nullptr);
    TApplication app(toolkitArgc, commandLine.ToolkitArguments.data());
    TApplication::setApplicationName("Orv Log Viewer");
    TApplication::setFont(ProgramFont());
    // The platform's dialogs and menus speak the window's language; English where Qt's
    // translations are not installed.
    LoadPlatformTranslations(app);
    std::vector<std::string> fileNames(commandLine.ToolkitArguments.begin() + 1,
                                       commandLine.ToolkitArguments.begin() + toolkitArgc);
    fileNames.insert(fileNames.end(), commandLine.FileNames.begin(), commandLine.FileNames.end());

    const std::string iniFileName =
        SettingsFilePath(GetExeDir(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    // Several files open as one log.
    TFormOrvLog FormOrvLog(iniFileName, fileNames);

    if (signalsNoted) {
        auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &FormOrvLog, [&] {
            char byte;
            [[maybe_unused]] const ssize_t ignored = read(SignalPipe[0], &byte, 1);
            FormOrvLog.CloseBySignal();
        });
    }

    FormOrvLog.ShowAsSaved();
    const int result = TApplication::exec();
    return result != 0 ? result : FormOrvLog.ExitCode;
}
