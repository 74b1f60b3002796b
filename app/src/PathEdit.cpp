#include "PathEdit.h"

#include <QAction>
#include <QStyle>

PathEdit::PathEdit(QWidget* parent)
    : QLineEdit(parent)
    , browse_(addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition))
{
    browse_->setObjectName(QStringLiteral("Browse"));
    browse_->setToolTip(QStringLiteral("Огляд..."));
    // Dropped files are taken by the window, which knows what they are for.
    setAcceptDrops(false);
}
