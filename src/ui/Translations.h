#pragma once
// Qt's own texts (the open dialog, the buttons of message boxes, the context menus of edits) in
// Russian like the rest of the window, whatever the user's locale. Debian ships them in
// qt6-translations-l10n; without it the program runs with those texts in English.

#include <QString>

class QCoreApplication;
class QTranslator;

// Installs Qt's Russian translations from `directory`, Qt's own translations folder when empty;
// the application owns them. None when they are not there.
QTranslator* LoadPlatformTranslations(QCoreApplication& application, const QString& directory = {});
