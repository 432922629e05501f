// GoogleTest entry for the GUI tests: one QApplication, offscreen unless a display is asked for,
// the platform's sans-serif face at 8 points as the program uses.

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orv Log Viewer");
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
