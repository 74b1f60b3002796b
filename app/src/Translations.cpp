/*
 * Finds Qt's own Ukrainian base texts in the program's translations folder or Qt's, and installs
 * them on the application, which owns the translator as its parent.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace varnok {

QStringList QtTranslationFolders()
{
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool LoadQtTranslation(QTranslator& translator, const QStringList& folders)
{
    for (const QString& folder : folders) {
        // The first folder holding qtbase_uk wins.
        if (translator.load(QStringLiteral("qtbase_uk"), folder))
            return true;
    }
    return false;
}

bool InstallQtTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!LoadQtTranslation(*translator, QtTranslationFolders())) {
        // Deleted here, since it never reached the application.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace varnok
