/*
 * Paints a style check-box indicator into the left margin of a QLabel and turns mouse events into
 * toggles. The mouse and hover handlers only keep FPushed and FHot and ask for a repaint; a change
 * of FChecked goes through Click, which also raises OnClick. DrawGlyph reads the three flags, and
 * both the screen and PaintToCanvas draw through it.
 */
#include "qvLabelCheckBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
// The caption starts this far right of the left edge; the indicator lives
// in the column before it.
constexpr int kCaptionIndent = 16;
}  // namespace

TLabelCheckBox::TLabelCheckBox(QWidget* parent) : QLabel(parent)
{
    // The label's own sizing keeps room for the indicator column.
    setContentsMargins(kCaptionIndent, 0, 0, 0);
    setAttribute(Qt::WA_Hover);
}

void TLabelCheckBox::SetChecked(bool value)
{
    if (value != FChecked)
        Click();
}

void TLabelCheckBox::Click()
{
    // The state flips before OnClick runs, so the handler already reads the new value from
    // Checked.
    FChecked = !FChecked;
    update();
    if (OnClick)
        OnClick(this);
}

void TLabelCheckBox::DrawGlyph(QPainter* p, const QRect& square) const
{
    QStyleOptionButton opt;
    opt.initFrom(this);
    // The indicator is the style's size, but at most 14 pixels and never larger than the square,
    // centred in the 16-pixel column. In a label 20 high with a 13-pixel style indicator, side is
    // 13, the left offset (16 - 13) / 2 = 1 and the top offset (20 - 13) / 2 = 3.
    const int side = std::min({square.width(), square.height(), kCaptionIndent - 2,
                               style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)});
    opt.rect = QRect(square.left() + (std::min(square.width(), kCaptionIndent) - side) / 2,
                     square.top() + (square.height() - side) / 2, side, side);
    // initFrom takes its state from the widget; these flags are cleared so that the label's own
    // fields alone decide them.
    opt.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_Sunken | QStyle::State_MouseOver);
    opt.state |= FChecked ? QStyle::State_On : QStyle::State_Off;
    if (FPushed)
        opt.state |= QStyle::State_Sunken;
    if (FHot)
        opt.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, this);
}

void TLabelCheckBox::paintEvent(QPaintEvent* e)
{
    QLabel::paintEvent(e);
    QPainter p(this);
    DrawGlyph(&p, QRect(0, 0, height(), height()));
}

void TLabelCheckBox::PaintToCanvas(QPainter* canvas, const QRect& rect) const
{
    canvas->save();
    canvas->fillRect(rect, palette().color(backgroundRole()));
    DrawGlyph(canvas, QRect(rect.left(), rect.top(), kCaptionIndent, rect.height()));
    canvas->setFont(font());
    canvas->setPen(palette().color(foregroundRole()));
    const QRect textRect = rect.adjusted(kCaptionIndent, 0, 0, 0);
    canvas->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    canvas->restore();
}

void TLabelCheckBox::enterEvent(QEnterEvent* e)
{
    FHot = true;
    update();
    QLabel::enterEvent(e);
}

void TLabelCheckBox::leaveEvent(QEvent* e)
{
    FHot = false;
    update();
    QLabel::leaveEvent(e);
}

void TLabelCheckBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        FPushed = true;
        update();
    }
    QLabel::mousePressEvent(e);
}

void TLabelCheckBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && FPushed) {
        // The pushed state ends even when the release falls outside, which cancels the click.
        FPushed = false;
        update();
        // A click is a press and a release both inside the label.
        if (rect().contains(e->position().toPoint()))
            Click();
    }
    QLabel::mouseReleaseEvent(e);
}
