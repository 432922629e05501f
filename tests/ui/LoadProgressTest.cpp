// The progress of long work: shown only when it lasts, and cancellable only when begun so.

#include "LoadProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A window that counts the keys it receives, standing for the main window behind the work.
class TKeyCounter : public QWidget {
public:
    int Keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++Keys; }
};

// Runs "work" for up to `ms`, calling Update as long work does; `during` runs once from a timer
// while it goes on. Returns whether the work ran to its end (was not cancelled).
bool RunWork(TLoadProgress& progress, int ms, const std::function<void()>& during) {
    // A timer of this scope: it cannot fire into a test that has ended.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, during);
    timer.start(TLoadProgress::ShowAfterMs + 100);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        if (!progress.Update(static_cast<std::uint64_t>(clock.elapsed()),
                             static_cast<std::uint64_t>(ms)))
            return false;
    return true;
}

} // namespace

TEST(LoadProgress, CancellableWork_StopsOnTheButtonOrEscAndDropsOtherInput) {
    struct TCase {
        const char* how;
        bool escape; // Esc in the window behind, else a click on the button
    } cases[] = {{"the cancel button", false}, {"Esc", true}};
    for (const TCase& c : cases) {
        TKeyCounter behind;
        behind.show();
        TLoadProgress progress(&behind);
        progress.Begin("Filtering", true);
        auto* button = progress.findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        bool buttonShown = false;
        const bool finished = RunWork(progress, 5000, [&] {
            buttonShown = progress.isVisible() && button->isVisible();
            QTest::keyClick(&behind, Qt::Key_A); // not for the window while the work runs
            if (c.escape)
                QTest::keyClick(&behind, Qt::Key_Escape);
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        EXPECT_FALSE(finished) << c.how;
        EXPECT_TRUE(progress.Cancelled()) << c.how;
        EXPECT_TRUE(buttonShown) << c.how;
        EXPECT_EQ(button->text(), QString::fromUtf8("Отмена"));
        EXPECT_EQ(behind.Keys, 0) << c.how << ": input behind the work is dropped";
        progress.End();
        EXPECT_FALSE(progress.Cancelled()) << "the next work starts afresh";
        EXPECT_FALSE(progress.isVisible());
        QTest::keyClick(&behind, Qt::Key_A);
        EXPECT_EQ(behind.Keys, 1) << c.how << ": input flows again once the work ended";
    }
}

TEST(LoadProgress, WorkNotBegunCancellable_HasNoCancelAndIgnoresEsc) {
    TKeyCounter behind;
    behind.show();
    TLoadProgress progress(&behind);
    progress.Begin("Loading");
    auto* button = progress.findChild<QPushButton*>();
    bool buttonShown = true;
    const bool finished = RunWork(progress, TLoadProgress::ShowAfterMs + 400, [&] {
        buttonShown = button->isVisible();
        QTest::keyClick(&behind, Qt::Key_Escape);
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(progress.Cancelled());
    EXPECT_FALSE(buttonShown);
    // Work that ends a load (the rows built after it) is not undone on its own.
    progress.Begin("Building rows", true);
    EXPECT_FALSE(button->isVisibleTo(&progress));
    progress.End();
    progress.End();
}
