#pragma once
// The application object, with the one error report at the event boundary: whatever a command
// throws ends that command, is shown in a message box, and the program goes on. A platform
// failure shows its own text, running out of memory "Out of memory"; any other exception is a
// fault of the program, shown with its text and told to OnFault, so tests can fail on it.

#include <QApplication>
#include <functional>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error report: a message box, and a line on stderr for the session's log. Tests
    // replace it, since a box would wait for them.
    static inline std::function<void(const QString& text)> Report;
    // Told of every exception other than a platform failure or running out of memory that
    // reached the event boundary.
    static inline std::function<void(const char* what)> OnFault;

private:
    void ReportError(const char* text);
};
