#pragma once

#include <QStringList>

class QTranslator;

namespace varnok {

// Where Qt's own Ukrainian texts are looked for: a "translations" folder beside
// the program (as the Windows package ships them), then Qt's own folder.
QStringList QtTranslationFolders();

// Loads Qt's Ukrainian texts (buttons, file and folder dialogs) into
// `translator` from the first of `folders` that holds them.
bool LoadQtTranslation(QTranslator& translator, const QStringList& folders);

// Loads them from QtTranslationFolders() and installs them in the application,
// which keeps them for its life. False when none were found.
bool InstallQtTranslation();

}  // namespace varnok
