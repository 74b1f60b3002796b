#pragma once

#include <QLineEdit>

class QAction;
class QToolButton;

// A one-line edit for a file or folder name with a browse button inside its
// right edge. The owner decides which dialog the button opens. The button takes
// focus by Tab like any other button; Space or Enter on it opens the dialog.
class PathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PathEdit(QWidget* parent);
    QAction* BrowseAction() const { return browse_; }
    QToolButton* BrowseButton() const { return button_; }

    // Marks the edit with a red frame and gives the reason as its tooltip; an
    // empty reason takes the mark away.
    void SetProblem(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* browse_;
    QToolButton* button_;
    bool marked_ = false;
};
