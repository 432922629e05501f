// Program entry: the application titled "Orv Log Viewer", the main window on the log named by
// the first argument.

#include "MyUtils.h"
#include "PlatformError.h"
#include "fMain.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Shows a platform failure the way the application's default error report does, and goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const TPlatformError& error) {
            QMessageBox::critical(activeWindow(), applicationName(),
                                  QString::fromUtf8(error.what()));
            return false;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TApplication::setApplicationName("Orv Log Viewer");
    const QStringList arguments = TApplication::arguments();
    const std::string logArgument =
        arguments.size() > 1 ? arguments[1].toLocal8Bit().toStdString() : std::string();
    TFormOrvLog FormOrvLog(GetExeDir() + TSettingsFile::Name, logArgument);
    FormOrvLog.show();
    return TApplication::exec();
}
