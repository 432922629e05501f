#pragma once
// A moment written as the time edits take it ("27.03.2004 10:00:00"), for fixtures.

#include "CivilTime.h"

inline TCivilSeconds At(const char* text) {
    return *ParseCivilDateTime(text);
}
