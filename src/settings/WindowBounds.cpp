/*
 * Takes the box around all screens, limits the window's size to it, then tests the resized window
 * against each screen and moves it only if it touches none.
 */
#include "WindowBounds.h"

#include <algorithm>
#include <cstdint>

void LimitToScreens(TWindowPlacement& window, const std::vector<TScreenRect>& screens, int minWidth,
                    int minHeight) {
    if (screens.empty())
        return;
    std::int64_t left = screens[0].Left, top = screens[0].Top;
    std::int64_t right = left + screens[0].Width, bottom = top + screens[0].Height;
    for (const TScreenRect& s : screens) {
        left = std::min<std::int64_t>(left, s.Left);
        top = std::min<std::int64_t>(top, s.Top);
        right = std::max<std::int64_t>(right, std::int64_t{s.Left} + s.Width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{s.Top} + s.Height);
    }
    // Raising the upper limit to the minimum keeps the bounds in order; std::clamp is undefined
    // when the lower exceeds the upper.
    const auto desktopWidth = static_cast<int>(std::max<std::int64_t>(right - left, minWidth));
    const auto desktopHeight = static_cast<int>(std::max<std::int64_t>(bottom - top, minHeight));
    window.Width = std::clamp(window.Width, minWidth, desktopWidth);
    window.Height = std::clamp(window.Height, minHeight, desktopHeight);

    // Touching edges do not count: an 800 wide window at -800 ends at 0 and misses a screen
    // starting there.
    const auto overlaps = [&window](const TScreenRect& s) {
        const std::int64_t wl = window.Left, wt = window.Top;
        return wl < std::int64_t{s.Left} + s.Width && wl + window.Width > s.Left &&
               wt < std::int64_t{s.Top} + s.Height && wt + window.Height > s.Top;
    };
    if (std::none_of(screens.begin(), screens.end(), overlaps)) {
        const TScreenRect& primary = screens[0];
        // A window larger than the screen gets offset 0, keeping its top left corner in view.
        window.Left = primary.Left + std::max(0, (primary.Width - window.Width) / 2);
        window.Top = primary.Top + std::max(0, (primary.Height - window.Height) / 2);
    }
}
