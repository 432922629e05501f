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

TEST(LoadProgress, CancellableWorkAfterAShownLoadTakesTheKeysWhenNoWindowHasThem) {
    // A first open on a big log: the load's progress is up, held, before the rows are built,
    // and only the build can be cancelled. With no window of the program active yet, the
    // progress window must take the keys once the build begins, so that Esc reaches it; it
    // asked for them only when it first showed, during the load, and Esc went nowhere.
    TLoadProgress progress(nullptr);
    progress.ShowAfter = 0;
    progress.PaintEvery = 0;
    progress.Hold();
    {
        const TProgressSpan load(progress, "load");
        progress.Update(1, 2);
    }
    ASSERT_TRUE(progress.isVisible());
    // Offscreen, a window shown is made active; a window manager need not do so. Another
    // window takes the keys and goes, leaving none active, as at a real start.
    {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 2000));
    }
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    {
        const TProgressSpan build(progress, "build", true);
        progress.Update(1, 2);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == &progress; }, 2000));
        QTest::keyClick(&progress, Qt::Key_Escape);
        EXPECT_FALSE(progress.Update(1, 2)) << "Esc cancels the build";
    }
    progress.Release();
}
