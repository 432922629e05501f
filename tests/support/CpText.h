#pragma once
// The program's own bytes (Windows-1251) of a text the tests write in UTF-8.

#include "Cp1251.h"

#include <string>

inline std::string Cp(const char* utf8) {
    return Cp1251::FromUtf8(utf8);
}
