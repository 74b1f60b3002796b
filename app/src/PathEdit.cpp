#include "PathEdit.h"

#include <varnok/Texts.h>

#include <varnok/Texts.h>

#include <QAction>
#include <QStyle>
#include <QToolButton>

PathEdit::PathEdit(QWidget* parent)
    : QLineEdit(parent), browse_(new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), varnok::texts::BrowseCaption(), this)), button_(new QToolButton(this))
{
    browse_->setObjectName(QStringLiteral("Browse"));
    browse_->setToolTip(browse_->text());
    button_->setDefaultAction(browse_);
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::TabFocus);
    button_->setCursor(Qt::ArrowCursor);
    // Dropped files are taken by the window, which knows what they are for.
    setAcceptDrops(false);
}

void PathEdit::SetProblem(const QString& reason)
{
    setToolTip(reason);
    setStyleSheet(reason.isEmpty() ? QString() : QStringLiteral("PathEdit { border: 1px solid #d00000; }"));
}

void PathEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const int side = height() - 2;
    button_->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, side, 0);
}
