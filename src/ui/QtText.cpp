#include "QtText.h"

#include "Cp1251.h"

QString ToQString(std::string_view cp1251) {
    QString text(static_cast<qsizetype>(cp1251.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < cp1251.size(); ++i)
        out[i] = QChar(Cp1251::ToUnicode(static_cast<std::uint8_t>(cp1251[i])));
    return text;
}

std::string FromQString(const QString& text) {
    return Cp1251::Encode(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<std::size_t>(text.size())));
}
