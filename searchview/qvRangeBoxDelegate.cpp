/*
 * Draws the rows of the range list from nothing more than a row's position, its text and a flag.
 * KindOf sorts a row number into a kind, which picks a picture drawn in code and kept for reuse,
 * while RangeItemLook decides on bold and blue. The delegate's paint brings both together with the
 * row count taken from the model. OwnRangeLast has to agree with the model's contents, since the
 * last row is otherwise treated as an ordinary named range.
 */
#include "qvRangeBoxDelegate.h"

#include "qvBibleSearchRun.h"
#include "qvConst.h"
#include "qvQtColors.h"

#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSize = 16;

// The kind of an item, which picks its picture.
enum TRangeKind { rkWhole, rkOld, rkOldPart, rkNew, rkNewPart, rkBook, rkNamed, rkOwn };

// The order of the tests matters: the view's own range also lies above CUSTOM_RANGES_FIRST_INDEX,
// so it must be caught before rkNamed. Below that index, 2 to 6 give rkOldPart, 7 gives rkNew and
// 8 onwards rkNewPart.
TRangeKind KindOf(int index, int count, bool ownRangeLast)
{
    if (ownRangeLast && index == count - 1)
        return rkOwn;
    if (index > CUSTOM_RANGES_FIRST_INDEX)
        return rkNamed;
    if (index == CUSTOM_RANGES_FIRST_INDEX)
        return rkBook;
    if (index == 0)
        return rkWhole;
    if (index == 1)
        return rkOld;
    if (index < 7)
        return rkOldPart;
    return index == 7 ? rkNew : rkNewPart;
}

QPixmap Picture(TRangeKind kind)
{
    // A closed book in the colour of its part of the Bible; a part of a
    // Testament lighter; the current book open; named ranges a list, the
    // view's own range a list with a pencil mark.
    static const QColor colors[] = {QColor(120, 72, 32), QColor(150, 90, 40), QColor(196, 150, 100),
                                    QColor(40, 80, 160),  QColor(110, 150, 210), QColor(60, 130, 60),
                                    QColor(0, 0, 255),    QColor(0, 0, 255)};
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colors[kind];
    p.setPen(c.darker(140));
    switch (kind) {
    case rkNamed:
    case rkOwn:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        // y takes the values 4, 7 and 10, which gives three text lines on the sheet.
        for (int y = 4; y <= 12; y += 3)
            p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
        if (kind == rkOwn) {
            p.setPen(QPen(QColor(200, 60, 0), 2));
            p.drawLine(QPointF(9, 14), QPointF(15, 8));
        }
        break;
    case rkBook:
        p.setBrush(c);
        p.drawRect(QRectF(1.5, 3.5, 6, 10));
        p.drawRect(QRectF(8.5, 3.5, 6, 10));
        break;
    default:
        p.setBrush(c);
        p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 1.5, 1.5);
        p.setPen(Qt::white);
        p.drawLine(QPointF(5.5, 4.5), QPointF(10.5, 4.5));
        break;
    }
    return pm;
}

}  // namespace

TRangeItemLook RangeItemLook(int index, int count, const QString& text, bool ownRangeLast, bool inList)
{
    TRangeItemLook look;
    look.blue = index > CUSTOM_RANGES_FIRST_INDEX;
    const bool own = ownRangeLast && index == count - 1 && index > CUSTOM_RANGES_FIRST_INDEX;
    // The own range is bold in the closed box too; predefined ranges are bold in the open list
    // alone, where a leading blank marks a sub-range.
    if (own)
        look.bold = true;
    else if (inList && index <= CUSTOM_RANGES_FIRST_INDEX)
        look.bold = !text.startsWith(u' ');
    return look;
}

QIcon RangeItemIcon(int index, int count, bool ownRangeLast)
{
    // Filled on first use, one picture per kind. The array size relies on rkOwn staying the last
    // enumerator.
    static QPixmap pictures[rkOwn + 1];
    const TRangeKind k = KindOf(index, count, ownRangeLast);
    if (pictures[k].isNull())
        pictures[k] = Picture(k);
    return QIcon(pictures[k]);
}

void TRangeBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    const int count = index.model()->rowCount(index.parent());
    const QString text = index.data(Qt::DisplayRole).toString();
    const TRangeItemLook look = RangeItemLook(index.row(), count, text, OwnRangeLast, true);
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    const QPalette& pal = option.palette;
    painter->save();
    const QColor back = selected ? ToQColor(GlobalUtils::SetLuma(FromQColor(pal.color(QPalette::Highlight)), 200))
                                 : pal.color(QPalette::Base);
    painter->fillRect(option.rect, back);
    const QRect r = option.rect;
    const QPixmap pm = RangeItemIcon(index.row(), count, OwnRangeLast).pixmap(kIconSize, kIconSize);
    const int iconTop = r.top() + (r.height() - kIconSize) / 2;
    painter->drawPixmap(r.left() + 1, iconTop, pm);
    QFont f = option.font;
    f.setBold(look.bold);
    painter->setFont(f);
    painter->setPen(look.blue ? QColor(0, 0, 255) : pal.color(QPalette::WindowText));
    // The text starts 21 pixels in (1 + 16 + 4) and leaves 2 free on the right: a row 200 wide
    // gives it 177. The max keeps a very narrow row from producing a negative width.
    const QRect textRect(r.left() + 1 + kIconSize + 4, r.top(), std::max(0, r.width() - kIconSize - 7), r.height());
    const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideMiddle, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
    painter->restore();
}

QSize TRangeBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured in bold whatever the row's look, so that bold rows fit as well. The width is the
    // text plus 27, while paint takes 23 for itself, so a row of this width is not shortened.
    QFont f = option.font;
    f.setBold(true);
    const QFontMetrics fm(f);
    return QSize(1 + kIconSize + 4 + fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 6,
                 std::max(kIconSize + 2, fm.height() + 2));
}
