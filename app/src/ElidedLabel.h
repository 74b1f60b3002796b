#pragma once

#include <QLabel>

// A one-line label of fixed width whose text is cut with an ellipsis at the
// end when it does not fit; text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Sets the text; a text that has to be cut is also the tooltip, so that
    // the whole of it can be read.
    void SetFullText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
