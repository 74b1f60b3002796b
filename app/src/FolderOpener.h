#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace varnok {

// Shows the output folder (a full path) in the desktop's file manager.
// Returns the reason when it cannot be shown, empty otherwise.
QString OpenFolder(QWidget* owner, const QString& folder);

// Tests put a receiver of the folder in the file manager's place, so that no
// window of the desktop opens; an empty function brings the file manager back.
void SetFolderOpenerForTesting(std::function<QString(const QString& folder)> opener);

// The platform's own way, which OpenFolder takes unless a test replaced it.
QString OpenFolderInFileManager(QWidget* owner, const QString& folder);

}  // namespace varnok
