// Program entry: the application titled "Orv Log Viewer"; the main window, then the about,
// filter and find dialogs; the message loop until the main window has closed.

#include "Appearance.h"
#include "MyUtils.h"
#include "PlatformError.h"
#include "fAbout.h"
#include "fFilter.h"
#include "fFind.h"
#include "fMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Shows a platform failure the way the application's default error report does, and goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const TPlatformError& error) {
            Report(error.what());
        } catch (const std::bad_alloc&) {
            Report("Out of memory");
        }
        return false;
    }

private:
    void Report(const char* text) {
        QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(text));
    }
};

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

    TApplication app(argc, argv);
    TApplication::setApplicationName("Orv Log Viewer");
    TApplication::setFont(ProgramFont());
    const QStringList arguments = TApplication::arguments();
    const std::string logArgument =
        arguments.size() > 1 ? arguments[1].toLocal8Bit().toStdString() : std::string();

    TFormOrvLog FormOrvLog(GetExeDir() + TSettingsFile::Name, logArgument);
    TFormAbout FormAbout(nullptr);
    TFormFilter FormFilter(FormOrvLog.Filter, &FormOrvLog);
    TFormFind FormFind(FormOrvLog.View->FindText, &FormOrvLog);
    FormOrvLog.FormAbout = &FormAbout;
    FormOrvLog.FormFilter = &FormFilter;
    FormOrvLog.FormFind = &FormFind;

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
