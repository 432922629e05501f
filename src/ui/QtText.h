#pragma once
// Where the program's Windows-1251 text meets Qt.

#include <QString>
#include <string>
#include <string_view>

QString ToQString(std::string_view cp1251);
// Characters the code page lacks become "?".
std::string FromQString(const QString& text);
