/*
 * Converts text by handing QString's UTF-16 units straight to the Cp1251 routines.
 */
#include "QtText.h"

#include "Cp1251.h"

QString ToQString(std::string_view cp1251) {
    // One byte gives one UTF-16 unit, so the length is known beforehand.
    QString text(static_cast<qsizetype>(cp1251.size()), Qt::Uninitialized);
    Cp1251::DecodeTo(cp1251, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

std::string FromQString(const QString& text) {
    return Cp1251::Encode(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<std::size_t>(text.size())));
}
