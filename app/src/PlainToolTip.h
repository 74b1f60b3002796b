#pragma once

#include <QString>
#include <QTextDocument>

// A tooltip that shows `text` as it is: a tooltip that looks like markup would
// otherwise be read as rich text, so such a text is handed over escaped.
inline QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}
