// GoogleTest entry for the GUI tests: one QApplication, offscreen unless a display is asked for,
// the platform's sans-serif face at 8 points as the program uses.

#include "Appearance.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orv Log Viewer");
    QApplication::setFont(ProgramFont());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
