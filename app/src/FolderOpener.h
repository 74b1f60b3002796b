#pragma once

#include <QString>

class QWidget;

namespace varnok {

// Shows the output folder in the desktop's file manager. The outcome is not
// examined: the program ends right after.
void OpenFolder(QWidget* owner, const QString& folder);

} // namespace varnok
