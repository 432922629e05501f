#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* LoadPlatformTranslations(QCoreApplication& application, const QString& directory) {
    const QString folder =
        directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
    auto* translator = new QTranslator(&application);
    // "qt_ru" gathers the catalogues of every Qt module; "qtbase_ru" alone holds the widgets'.
    if (!translator->load("qt_ru", folder) && !translator->load("qtbase_ru", folder)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
