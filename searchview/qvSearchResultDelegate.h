#pragma once
// Paints the rows of the Bible search result tree: a Bible row on a
// gradient, its description bold and its count in regular type after it;
// book names and references in the colour of their Testament, a book's
// share as a bar in the graph column.

#include <QStyledItemDelegate>

class TSearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetDarkBackground(bool dark) { FDark = dark; }
    // The Testament colour of a book (New Testament: book 40 on).
    static QColor TestamentColor(bool newTestament, bool dark);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool FDark = false;
};
