#include "PathEdit.h"

#include <varnok/Texts.h>

#include <QAction>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>

namespace {

// An auto-raised tool button draws no focus mark of its own; this one draws
// the style's focus frame while it has the focus, as other buttons show it.
class FocusMarkedButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Button);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
};

}  // namespace

PathEdit::PathEdit(QWidget* parent)
    : QLineEdit(parent), browse_(new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), varnok::texts::BrowseCaption(), this)), button_(new FocusMarkedButton(this))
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

// The mark is painted over the edit's own frame: a style sheet would replace
// the style's drawing of the whole edit, its font and text colour with it.
void PathEdit::SetProblem(const QString& reason)
{
    setToolTip(reason);
    if (marked_ == !reason.isEmpty())
        return;
    marked_ = !reason.isEmpty();
    update();
}

void PathEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!marked_)
        return;
    QPainter painter(this);
    painter.setPen(QColor(0xd0, 0, 0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PathEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const int side = height() - 2;
    button_->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, side, 0);
}
