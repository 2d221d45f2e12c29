#pragma once
// The look of the range box's items. The first fifteen are the predefined
// ranges and "Just current book"; their main ranges stand bold in the open
// list and their sub-ranges (names that begin with a blank) in normal type.
// The named ranges that follow are blue, and the view's own unnamed range,
// always the last item when there is one, is blue and bold. Each item has
// a small picture of its kind before its text, and a text too long for the
// list is shortened in the middle.

#include <QIcon>
#include <QStyledItemDelegate>

struct TRangeItemLook {
    bool bold = false;
    bool blue = false;
    bool operator==(const TRangeItemLook&) const = default;
};

// index of count items with text; ownRangeLast: the last item is the
// view's unnamed range; inList: drawn in the open list (else in the box).
TRangeItemLook RangeItemLook(int index, int count, const QString& text, bool ownRangeLast, bool inList);

// The picture of item index (one per kind: the Old and New Testament and
// their parts, the current book, named ranges, the view's own range).
QIcon RangeItemIcon(int index, int count, bool ownRangeLast);

class TRangeBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The box shows the view's own range as its last item.
    bool OwnRangeLast = false;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
