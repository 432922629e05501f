#pragma once
// Where the program's Windows-1251 text meets Qt.

#include <QString>
#include <string>
#include <string_view>

QString ToQString(std::string_view cp1251);
// The program's own Russian texts, spelt in UTF-8 in the source.
inline QString Ru(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// Characters the code page lacks become "?".
std::string FromQString(const QString& text);
