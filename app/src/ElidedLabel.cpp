/*
 * Paints a label's text on one line, cut with a right-hand ellipsis to the contents width, while
 * text() keeps the whole text.
 */
#include "ElidedLabel.h"

#include "PlainToolTip.h"

#include <QPainter>

void ElidedLabel::SetFullText(const QString& text)
{
    setText(text);
    // The width is measured when this is called, so a later resize does not update the tooltip.
    const bool cut = fontMetrics().horizontalAdvance(text) > contentsRect().width();
    setToolTip(cut ? PlainToolTip(text) : QString());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()), shown);
}
