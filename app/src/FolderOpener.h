#pragma once

#include <QString>

class QWidget;

namespace varnok {

// Shows the output folder (a full path) in the desktop's file manager.
// Returns the reason when it cannot be shown, empty otherwise.
QString OpenFolder(QWidget* owner, const QString& folder);

}  // namespace varnok
