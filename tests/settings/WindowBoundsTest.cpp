/*
 * Checks how LimitToScreens fits a window placement, changed in place, to a list of screens: the
 * size is held between a given minimum and the whole desktop, and a window that touches no screen
 * is brought back.
 */
#include "WindowBounds.h"

#include <climits>
#include <gtest/gtest.h>

TEST(WindowBounds, LimitToScreens_ShrinksToTheDesktopAndBringsLostWindowsBack) {
    // Two screens side by side: 1920 x 1040 available on the primary, 1280 x 1024 to its right.
    const std::vector<TScreenRect> screens = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    // The desktop is the box round both screens, 1920 + 1280 = 3200 wide and 1040 high. A lost
    // window is centred on the primary: (1920 - 700) / 2 = 610 and (1040 - 300) / 2 = 370. A top
    // of 1030 lies inside that box but below the second screen's 1024, so that window counts as
    // lost.
    const struct {
        const char* what;
        int left, top, width, height;
        int wantLeft, wantTop, wantWidth, wantHeight;
    } cases[] = {
        {"fits: unchanged", 224, 237, 606, 193, 224, 237, 606, 193},
        {"on the second screen: unchanged", 2000, 100, 700, 300, 2000, 100, 700, 300},
        {"partly off the edge: unchanged", -100, -20, 700, 300, -100, -20, 700, 300},
        {"huge: shrinks to the desktop", 0, 0, INT_MAX, INT_MAX, 0, 0, 3200, 1040},
        {"below the minimum: grows to it", 10, 10, 5, 5, 10, 10, 400, 106},
        {"far right: centred on the primary", 100000, 50, 700, 300, 610, 50 + 320, 700, 300},
        {"far up and left", INT_MIN, INT_MIN, 700, 300, 610, 370, 700, 300},
        {"under the second screen only", 2000, 1030, 700, 300, 610, 370, 700, 300},
        {"huge and lost", INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, 3200, 1040},
    };
    for (const auto& c : cases) {
        TWindowPlacement window;
        window.Left = c.left;
        window.Top = c.top;
        window.Width = c.width;
        window.Height = c.height;
        LimitToScreens(window, screens, 400, 106);
        EXPECT_EQ(window.Width, c.wantWidth) << c.what;
        EXPECT_EQ(window.Height, c.wantHeight) << c.what;
        EXPECT_EQ(window.Left, c.wantLeft) << c.what;
        EXPECT_EQ(window.Top, c.wantTop) << c.what;
    }
}

TEST(WindowBounds, LimitToScreens_WithoutScreensChangesNothing) {
    TWindowPlacement window;
    window.Width = INT_MAX;
    // With no screens there is nothing to measure against, so even a width of INT_MAX stays.
    LimitToScreens(window, {}, 400, 106);
    EXPECT_EQ(window.Width, INT_MAX);
}
