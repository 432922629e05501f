// GoogleTest entry for the GUI tests: the program's application object, offscreen unless a
// display is asked for, the platform's sans-serif face at 8 points as the program uses. An
// exception that reaches the event boundary is always a fault of the program: it fails the test
// that was running.

#include "Appearance.h"
#include "Application.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    TApplication::setApplicationName("Orv Log Viewer");
    TApplication::setFont(ProgramFont());
    TApplication::OnFault = [](const char* what) {
        ADD_FAILURE() << "an exception reached the event loop: " << what;
    };
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
