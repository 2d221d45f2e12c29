#pragma once
// Paints the rows of the Bible search result tree: a Bible row on a
// gradient, its description bold and its count in regular type after it;
// book names and references in the colour of their Testament, a book's
// share as a bar in the graph column.

#include <QStyledItemDelegate>

#include <functional>

class TSearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetDarkBackground(bool dark) { FDark = dark; }
    // The tree's background and whether it uses the view's own colours
    // (then a selected row is the background brightened by 60).
    void SetColors(const QColor& back, const QColor& font, bool custom)
    {
        FBack = back;
        FFont = font;
        FCustom = custom;
    }
    // Text mode: the rendered picture of a hit, drawn in the count column.
    std::function<const QImage*(const QModelIndex& hit)> Picture;
    // A colour with brightness added to each component.
    static QColor AdjustBrightness(const QColor& c, int amount);
    // The Testament colour of a book (New Testament: book 40 on).
    static QColor TestamentColor(bool newTestament, bool dark);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool FDark = false;
    bool FCustom = false;
    QColor FBack = Qt::white, FFont = Qt::black;
};
