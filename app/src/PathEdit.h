#pragma once

#include <QLineEdit>

class QAction;

// A one-line edit for a file or folder name with a browse button inside its
// right edge. The owner decides which dialog the button opens.
class PathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PathEdit(QWidget* parent);
    QAction* BrowseAction() const { return browse_; }

private:
    QAction* browse_;
};
