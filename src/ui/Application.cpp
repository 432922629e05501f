/*
 * Wraps event delivery in a try block and turns the exceptions it catches into a report and a
 * false result, so the event loop carries on.
 */
#include "Application.h"

#include "PlatformError.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <new>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const TPlatformError& error) {
        ReportError(error.what());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler must come first or it would
        // reach OnFault.
        ReportError(OutOfMemoryText);
    } catch (const std::exception& error) {
        if (OnFault)
            OnFault(error.what());
        ReportError(error.what());
    }
    return false;
}

void TApplication::ReportError(const char* text) {
    std::fprintf(stderr, "OrvLog: %s\n", text);
    const QString message = QString::fromUtf8(text);
    if (Report)
        Report(message);
    else
        QMessageBox::critical(activeWindow(), applicationName(), message);
}
