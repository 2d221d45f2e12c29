/*
 * Measures and draws the rows of a three-level tree whose facts all come from the model's roles:
 * level 0 is a heading, level 1 a book and level 2 a hit. Both sizeHint and paint read the same
 * roles and the same Picture callback, so a change to the fonts, margins or picture column of one
 * has to be matched in the other. Painting fills the row's ground first and then takes one of
 * three ways: a bar, a picture or text. The colours and the dark flag are read afresh at each
 * paint, so they must be set before the view is redrawn.
 */
#include "qvSearchResultDelegate.h"

#include "qvSearchResultModel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

QColor TSearchResultDelegate::TestamentColor(bool newTestament, bool dark)
{
    if (newTestament)
        return dark ? QColor(234, 128, 128) : QColor(128, 0, 0);
    return dark ? QColor(100, 200, 100) : QColor(0, 102, 0);
}

QColor TSearchResultDelegate::AdjustBrightness(const QColor& c, int amount)
{
    // The clamp keeps each component valid: 250 raised by 60 becomes 255, not 310. The alpha of c
    // is not carried over, so the result is opaque.
    const auto a = [amount](int v) { return std::clamp(v + amount, 0, 255); };
    return QColor(a(c.red()), a(c.green()), a(c.blue()));
}

QSize TSearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The picture belongs to column 1, but any column of the row can be asked for its size, hence
    // the sibling. The height only grows, so a low picture never squeezes the text.
    if (Picture && index.data(TSearchResultModel::LevelRole).toInt() == 2)
        if (const QImage* pic = Picture(index.siblingAtColumn(1)))
            s.setHeight(std::max(s.height(), pic->height()));
    if (index.column() == 0) {
        const QString extra = index.data(TSearchResultModel::StaticTextRole).toString();
        if (!extra.isEmpty()) {
            QFont bold = option.font;
            bold.setBold(true);
            // Mirrors the text branch of paint: the bold text, then the extra in regular type. The
            // 8 covers the 3 pixel margins on both sides and leaves 2 to spare, so neither part is
            // elided at this width.
            s.setWidth(QFontMetrics(bold).horizontalAdvance(index.data().toString())
                       + option.fontMetrics.horizontalAdvance(extra) + 8);
        }
    }
    return s;
}

void TSearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int level = index.data(TSearchResultModel::LevelRole).toInt();
    const bool nt = index.data(TSearchResultModel::NewTestamentRole).toBool();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    const QRect r = opt.rect;
    const bool selected = opt.state & QStyle::State_Selected;
    // The row's ground: a book row a shade lighter while open, every other
    // hit row a shade lighter; a selected row much lighter (own colours) or
    // the style's selection.
    QColor ground = FBack;
    // Level 2 rows alternate by their row number within the parent. On the default white ground
    // the clamp swallows the step, so the stripes show only on a darker colour.
    if ((level == 1 && (opt.state & QStyle::State_Open)) || (level == 2 && index.row() % 2 == 1))
        ground = AdjustBrightness(FBack, 2);
    if (selected)
        painter->fillRect(r, FCustom ? AdjustBrightness(ground, 60) : opt.palette.color(QPalette::Highlight));
    else if (level != 0)
        painter->fillRect(r, ground);
    else {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        const QColor base = opt.palette.color(QPalette::Button);
        g.setColorAt(0, base);
        g.setColorAt(1, base.lighter(115));
        painter->fillRect(r, g);
    }
    // Selection outranks the level, so a selected hit loses its Testament colour and stays
    // readable on the selection's ground.
    const QColor textColor = selected ? (FCustom ? AdjustBrightness(FFont, 60) : opt.palette.color(QPalette::HighlightedText))
                             : level == 0 ? opt.palette.color(QPalette::ButtonText)
                                          : TestamentColor(nt, FDark);
    QRect tr = r.adjusted(3, 0, -3, 0);
    if (level == 1 && index.column() == 2) {
        const double ratio = index.data(TSearchResultModel::GraphRatioRole).toDouble();
        QRect bar = r.adjusted(1, 3, 0, -3);
        // The width is the book's share of the column less 2 pixels: a ratio of 0.25 in a column
        // of 102 gives 25. The minimum of 1 keeps a tiny share visible.
        bar.setWidth(std::max(1, int(std::lround(ratio * (r.width() - 2)))));
        // The dark flag is not used here because the bar brings its own light fill, whatever the
        // tree's background.
        const QColor pen = TestamentColor(nt, false);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A one pixel outline reaches one pixel beyond the rectangle's width and height, so both
        // are reduced to keep it inside the bar.
        painter->drawRect(bar.adjusted(0, 0, -1, -1));
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        g.setColorAt(0, pen.lighter(230));
        g.setColorAt(1, pen.lighter(160));
        painter->fillRect(bar.adjusted(1, 1, -1, -1), g);
        painter->restore();
        return;
    }
    if (level == 2 && index.column() == 1 && Picture) {
        // A hit without a picture yet falls through to the text below. Each early return needs its
        // own restore to balance the save above.
        if (const QImage* pic = Picture(index)) {
            painter->drawImage(r.topLeft(), *pic);
            painter->restore();
            return;
        }
    }
    QFont f = opt.font;
    if (level == 0)
        f.setBold(true);
    painter->setFont(f);
    painter->setPen(textColor);
    QString text = index.data().toString();
    // The Bible of a book or hit under the mouse.
    if (level >= 1 && index.column() == 0 && (opt.state & QStyle::State_MouseOver))
        text += QStringLiteral(" (") + index.data(TSearchResultModel::DescriptionRole).toString() + u')';
    const Qt::Alignment align = Qt::AlignVCenter | (index.column() == 1 ? Qt::AlignRight : Qt::AlignLeft);
    QRect used;
    // The rectangle actually covered comes back in used; the extra text below starts right after
    // it, so this call has to come first.
    painter->drawText(tr, int(align) | Qt::TextSingleLine,
                      QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width()), &used);
    const QString extra = index.data(TSearchResultModel::StaticTextRole).toString();
    if (!extra.isEmpty()) {
        f.setBold(false);
        painter->setFont(f);
        QRect rest = tr;
        rest.setLeft(used.right() + 1);
        painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(f).elidedText(extra, Qt::ElideRight, rest.width()));
    }
    painter->restore();
}
