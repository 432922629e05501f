#pragma once
// Keeps the window's stored bounds within what the screens can show: a settings file may hold
// any number, and a window of 32767 x 32767 pixels costs gigabytes to paint.

#include "SettingsFile.h"

#include <vector>

struct TScreenRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Shrinks the outer size to the desktop the screens' available areas span (never below
// `minWidth` x `minHeight`), and brings a window that lies wholly off every screen back,
// centred, onto the primary one (screens[0]). With no screens it changes nothing.
void LimitToScreens(TWindowPlacement& window, const std::vector<TScreenRect>& screens, int minWidth,
                    int minHeight);
