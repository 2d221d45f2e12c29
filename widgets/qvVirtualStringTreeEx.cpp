/*
 * Colours a QTreeView and its header from the skin's global colours or, when the custom switch is
 * on, mainly from the tree's own background and font colour. CustomColorsUpdate works out the
 * colour set and keeps it, and ApplyColors hands much of it to Qt through the palette; the header
 * and the tree lines read their colours while painting. Because the tree's colours are kept, they
 * must be worked out again after a change: the setters and showEvent do so for one tree,
 * UpdateAllInstances for every tree in the shared list. Whole subtrees are opened or closed with
 * animation and repainting paused.
 */
#include "qvVirtualStringTreeEx.h"

#include "qvGlobalsSkin.h"
#include "qvQtColors.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The class-wide list of living trees: made with the first, freed with the
// last.
std::unique_ptr<QList<TVirtualStringTreeEx*>> FInstances;

TColor A(TColor color, int amount) { return GlobalSkins::AdjustBrightness(color, amount); }
TColor B(TColor base, TColor tint) { return GlobalSkins::BlendColors(base, tint); }

// DrawSortArrow centres its glyph in this width, 10 pixels left of the cell's right edge, so the
// caption and the arrow move together when it changes.
constexpr int kRightCaptionGap = 20;  // room for the sort glyph
constexpr int kLeftCaptionGap = 5;

}  // namespace

// Raising the top by 2 while the bottom stays lifts a vertically centred caption by about a pixel;
// a pressed cell then shifts it by 1 right and down. A cell from x 0 to 99 gives a right-aligned
// caption 0 to 79 and any other caption 5 to 99.
QRect HeaderCaptionRect(const QRect& cell, bool rightAligned, bool pressed)
{
    QRect r = cell;
    if (rightAligned)
        r.setRight(cell.right() - kRightCaptionGap);
    else
        r.setLeft(cell.left() + kLeftCaptionGap);
    r.setTop(r.top() - 2);
    if (pressed)
        r.translate(1, 1);
    return r;
}

// ---- the header, painted in the skin's header colours ----

namespace {

// Keeps the pressed and the hovered section as logical indexes, so they stay with their column
// when the reader moves sections; -1 means none. The mouse handlers only record them and ask for a
// repaint, and paintSection chooses the colours.
class TSkinnedHeader : public QHeaderView {
public:
    explicit TSkinnedHeader(TVirtualStringTreeEx* tree)
        : QHeaderView(Qt::Horizontal, tree)
        , FTree(tree)
    {
        // As the header a tree view makes for itself.
        setStretchLastSection(true);
        setSectionsMovable(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setMouseTracking(true);
        // A QHeaderView made by hand starts with sections that do not react to clicks, and sorting
        // by a click on a column depends on them.
        setSectionsClickable(true);
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        const bool pressed = logicalIndex == FPressed;
        // Pressed wins over hot, since the mouse is normally over the section it presses.
        const bool hot = !pressed && logicalIndex == FHot;
        // Sections share one painter, so the pen, font and brush set here must not leak into the
        // next one.
        p->save();
        p->fillRect(rect, ToQColor(pressed ? g_clSknHeaderPushed : hot ? g_clSknHeaderHot : g_clSknHeaderNormal));
        // The edge lines follow the tree's background, custom or skin, while the fill stays in the
        // header's skin colours. This is why a change of custom colour must repaint the header
        // too.
        const TColor base = FTree->CustomColorBool() ? FTree->CustomColor() : g_clSknListNormal;
        p->setPen(ToQColor(A(base, 30)));
        p->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        p->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
        p->drawLine(rect.right(), rect.top() + 2, rect.right(), rect.bottom() - 2);

        if (const QAbstractItemModel* m = model()) {
            const QString caption = m->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
            if (!caption.isEmpty()) {
                const QVariant align = m->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
                // The model's alignment for this column goes first; the header's default counts
                // only when the model gives none.
                const Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : defaultAlignment();
                const bool right = a.testFlag(Qt::AlignRight);
                const QRect r = HeaderCaptionRect(rect, right, pressed);
                // Only the family comes from the tree; size and weight remain the header's own.
                QFont f = font();
                f.setFamily(FTree->font().family());
                p->setFont(f);
                p->setPen(ToQColor(pressed ? g_clSknHeaderPushedText
                                           : hot ? g_clSknHeaderHotText
                                                 : g_clSknHeaderNormalText));
                // Measured with the font just set on the painter and against the narrowed
                // rectangle, so a long caption ends in an ellipsis within its own room.
                const QString shown = QFontMetrics(f).elidedText(caption, Qt::ElideRight, r.width());
                p->drawText(r, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                            shown);
            }
        }
        if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
            DrawSortArrow(p, rect, sortIndicatorOrder() == Qt::AscendingOrder);
        p->restore();
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        SetHot(logicalIndexAt(e->position().toPoint()));
        QHeaderView::mouseMoveEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        SetHot(-1);
        QHeaderView::leaveEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            // Beyond the last section logicalIndexAt gives -1, so a press there marks nothing.
            FPressed = logicalIndexAt(e->position().toPoint());
            viewport()->update();
        }
        QHeaderView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && FPressed >= 0) {
            FPressed = -1;
            viewport()->update();
        }
        QHeaderView::mouseReleaseEvent(e);
    }

private:
    void SetHot(int section)
    {
        // Repaints only when the section changes, not on every mouse move. The whole viewport is
        // updated because the section left and the one entered both change colour.
        if (section != FHot) {
            FHot = section;
            viewport()->update();
        }
    }

    // A filled arrow in the gap the caption leaves at the cell's right.
    static void DrawSortArrow(QPainter* p, const QRect& cell, bool up)
    {
        // A third of the cell's height, held between 4 and 8. A cell 24 high gives size 8 and half
        // 4: the arrow is 8 wide, and pointing up it has its base at cy + 2 and its tip at cy - 3.
        const int size = qBound(4, cell.height() / 3, 8);
        const int cx = cell.right() - kRightCaptionGap / 2;
        const int cy = cell.center().y();
        const int half = size / 2;
        QPolygon arrow;
        if (up)
            arrow << QPoint(cx - half, cy + half / 2) << QPoint(cx + half, cy + half / 2) << QPoint(cx, cy - half / 2 - 1);
        else
            arrow << QPoint(cx - half, cy - half / 2) << QPoint(cx + half, cy - half / 2) << QPoint(cx, cy + half / 2 + 1);
        const QColor c = ToQColor(A(g_clSknHeaderNormalText, 60));
        p->setPen(c);
        p->setBrush(c);
        p->drawPolygon(arrow);
    }

    TVirtualStringTreeEx* FTree;
    int FHot = -1;
    int FPressed = -1;
};

}  // namespace

// ---- the tree ----

TVirtualStringTreeEx::TVirtualStringTreeEx(QWidget* parent)
    : QTreeView(parent)
    , FCustomColor(g_clSknListNormal)
    , FCustomFontColor(g_clSknListNormalText)
    , FSkinColor(g_clSknListNormal)
    , FFontSkinColor(g_clSknListNormalText)
{
    setHeader(new TSkinnedHeader(this));
    // One row height for all rows unless a view asks for its own.
    setUniformRowHeights(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    if (!FInstances)
        FInstances = std::make_unique<QList<TVirtualStringTreeEx*>>();
    FInstances->append(this);
    // No repaint is forced, as the tree is not on screen yet.
    CustomColorsUpdate(false);
}

// The list goes with the last tree, so InstanceCount is 0 again and the next tree made starts a
// new list.
TVirtualStringTreeEx::~TVirtualStringTreeEx()
{
    Q_ASSERT(FInstances && FInstances->contains(this));
    FInstances->removeOne(this);
    if (FInstances->isEmpty())
        FInstances.reset();
}

// Call it after the skin's colour globals have changed, as the trees compute from them at this
// moment. Without a living tree it does nothing.
void TVirtualStringTreeEx::UpdateAllInstances()
{
    if (!FInstances)
        return;
    // A copy: a handler may create or free trees.
    const QList<TVirtualStringTreeEx*> trees = *FInstances;
    for (TVirtualStringTreeEx* t : trees)
        t->SkinChanged();
}

qsizetype TVirtualStringTreeEx::InstanceCount() { return FInstances ? FInstances->size() : 0; }

void TVirtualStringTreeEx::SkinChanged() { CustomColorsUpdate(true); }

// Fills FColors from one of two sources. With the custom switch on, shades of the custom colour
// are used and the skin's selection colours are blended with it, so a selection still suits the
// background; otherwise the skin's list colours are taken nearly as they are. Disabled, drop and
// several border colours come from the skin either way.
void TVirtualStringTreeEx::CustomColorsUpdate(bool forceInvalidate)
{
    TVTColors& c = FColors;
    if (FCustomColorBool) {
        const TColor C = FCustomColor, F = FCustomFontColor;
        FColor = C;
        c.DisabledColor = g_clSknListDisabled;
        c.BorderColor = A(C, 50);
        c.GridLineColor = A(C, 30);
        c.TreeLineColor = A(C, 50);
        c.FocusedSelectionColor = A(B(g_clSknListChecked, C), 90);
        c.FocusedSelectionBorderColor = g_clSknListCheckedText;
        c.SelectionRectangleBlendColor = A(B(g_clSknListPushed, C), 90);
        c.SelectionRectangleBorderColor = g_clSknListPushedText;
        c.UnfocusedSelectionColor = B(g_clSknListDisabled, C);
        // Derived from the colour set on the line before, so the two must stay in this order.
        c.UnfocusedSelectionBorderColor = A(c.UnfocusedSelectionColor, 50);
        c.DropMarkColor = g_clSknListCheckAndHotText;
        c.DropTargetColor = g_clSknListCheckAndHot;
        FFontColor = F;
        c.HotColor = A(F, 90);
        // Selected text is shifted the opposite way from hot and unfocused text, as it lies on a
        // selection fill and not on the plain background.
        c.SelectionTextColor = A(F, -50);
        c.UnfocusedColor = A(F, 50);
    } else {
        FColor = g_clSknListNormal;
        FSkinColor = FColor;
        c.DisabledColor = g_clSknListDisabled;
        c.BorderColor = A(g_clSknListNormal, 50);
        c.GridLineColor = A(g_clSknListNormal, 30);
        c.TreeLineColor = A(g_clSknListNormal, 50);
        c.FocusedSelectionColor = g_clSknListChecked;
        c.FocusedSelectionBorderColor = g_clSknListCheckedText;
        c.SelectionRectangleBlendColor = g_clSknListPushed;
        c.SelectionRectangleBorderColor = g_clSknListPushedText;
        c.UnfocusedSelectionColor = g_clSknListDisabled;
        c.UnfocusedSelectionBorderColor = A(c.UnfocusedSelectionColor, 50);
        c.DropMarkColor = g_clSknListCheckAndHotText;
        c.DropTargetColor = g_clSknListCheckAndHot;
        FFontSkinColor = FFontColor;
        FFontColor = g_clSknListNormalText;
        c.HotColor = g_clSknListHotText;
        c.SelectionTextColor = g_clSknListCheckedText;
        c.UnfocusedColor = g_clSknListDisabledText;
    }
    ApplyColors();
    // The rows, the header and the frame are painted by different widgets, so each needs its own
    // update.
    if (forceInvalidate) {
        viewport()->update();
        header()->viewport()->update();
        update();
    }
}

// The contrast ratio of the web accessibility guidelines, from 1 for equal colours to 21 for black
// on white, whichever way round they are given. The 0.05 on both sides also keeps black from
// causing a division by zero.
double ContrastRatio(TColor a, TColor b)
{
    const auto luminance = [](TColor c) {
        const TColor rgb = ColorToRGB(c);
        const auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(GetRValue(rgb)) + 0.7152 * lin(GetGValue(rgb)) + 0.0722 * lin(GetBValue(rgb));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Keeps text when its contrast is at least 4.5, else takes black or white, whichever stands out
// more. Grey 128 on grey 192 reaches about 2.2, so black (about 11.5) replaces it, white giving
// only 1.8. One of the two is always enough: their ratios multiply to 21, so the larger is at
// least 4.58.
TColor ReadableTextColor(TColor text, TColor back)
{
    if (ContrastRatio(text, back) >= 4.5)
        return text;
    constexpr TColor black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    return ContrastRatio(black, back) >= ContrastRatio(white, back) ? black : white;
}

void TVirtualStringTreeEx::ApplyColors()
{
    // A palette is taken as it is, so unlike a colour property it needs no
    // detour through another value to make the view notice a change.
    QPalette pal = palette();
    const QColor back = ToQColor(FColor), text = ToQColor(FFontColor);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, back);
        pal.setColor(g, QPalette::Window, back);
        pal.setColor(g, QPalette::Text, text);
        // A plain frame is drawn in the window-text colour.
        pal.setColor(g, QPalette::WindowText, ToQColor(FColors.BorderColor));
    }
    pal.setColor(QPalette::Active, QPalette::Highlight, ToQColor(FColors.FocusedSelectionColor));
    pal.setColor(QPalette::Active, QPalette::HighlightedText, ToQColor(FColors.SelectionTextColor));
    pal.setColor(QPalette::Inactive, QPalette::Highlight, ToQColor(FColors.UnfocusedSelectionColor));
    // The unfocused selection's text stays readable on its colour: the
    // skins' disabled pair it is made of is often grey on grey.
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 ToQColor(ReadableTextColor(FColors.UnfocusedColor, FColors.UnfocusedSelectionColor)));
    // Must follow the loop, which gave the disabled group the normal text colour.
    pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(FColors.DisabledColor));
    setPalette(pal);
}

void TVirtualStringTreeEx::SetCustomColorBool(bool value)
{
    if (value == FCustomColorBool)
        return;
    FCustomColorBool = value;
    CustomColorsUpdate(true);
}

// The colour is stored even while the custom switch is off; it shows once SetCustomColorBool turns
// the switch on.
void TVirtualStringTreeEx::SetCustomColor(TColor value)
{
    if (value == FCustomColor)
        return;
    FCustomColor = value;
    CustomColorsUpdate(true);
}

void TVirtualStringTreeEx::SetCustomFontColor(TColor value)
{
    if (value == FCustomFontColor)
        return;
    FCustomFontColor = value;
    CustomColorsUpdate(true);
}

namespace {

// Loads every lazy child below node (an explicit stack: trees may be deep).
void FetchWholeSubtree(QAbstractItemModel* m, const QModelIndex& node)
{
    // Persistent indexes, because fetching under one node may insert or remove rows and so shift
    // the nodes still waiting on the stack.
    std::vector<QPersistentModelIndex> stack{QPersistentModelIndex(node)};
    while (!stack.empty()) {
        const QModelIndex idx = stack.back();
        stack.pop_back();
        if (!idx.isValid() && idx != node)
            continue;  // gone while its siblings were fetched
        // A model may hand out its rows in batches: with 100 a time, 250 children take three
        // rounds.
        while (m->canFetchMore(idx)) {
            const int before = m->rowCount(idx);
            m->fetchMore(idx);
            if (m->rowCount(idx) == before)
                break;  // a model that offers more but gives nothing
        }
        const int rows = m->rowCount(idx);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = m->index(r, 0, idx);
            // A lazy model can report children before it has loaded them, so this also catches
            // nodes whose row count is still 0.
            if (m->hasChildren(child))
                stack.emplace_back(child);
        }
    }
}

}  // namespace

// Opens node and everything below it, or the whole tree when node is invalid. Without a model it
// does nothing.
void TVirtualStringTreeEx::OptimizedFullExpand(const QModelIndex& node)
{
    QAbstractItemModel* m = model();
    if (!m)
        return;
    const bool animated = isAnimated();
    // The earlier state is put back at the end, not simply switched on, so a caller that has
    // paused updates itself keeps them paused.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    setAnimated(false);
    setUniformRowHeights(true);
    // Has to come before the expanding, since Qt's expandAll and expandRecursively do not fetch
    // missing rows themselves.
    FetchWholeSubtree(m, node);
    if (node.isValid())
        expandRecursively(node);
    else
        expandAll();
    setAnimated(animated);
    setUpdatesEnabled(updates);
}

// Closes node and the expanded nodes reached below it, so that opening node again shows just its
// next level. An invalid node closes the whole tree.
void TVirtualStringTreeEx::OptimizedFullCollapse(const QModelIndex& node)
{
    QAbstractItemModel* m = model();
    if (!m)
        return;
    const bool animated = isAnimated();
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    setAnimated(false);
    setUniformRowHeights(true);
    if (!node.isValid()) {
        collapseAll();
    } else {
        // Only loaded children can be expanded; nothing is fetched.
        std::vector<QModelIndex> stack{node};
        // Plain indexes do here: unlike fetching, collapsing changes the view's state and not the
        // model's rows.
        while (!stack.empty()) {
            const QModelIndex idx = stack.back();
            stack.pop_back();
            if (!isExpanded(idx))
                continue;
            collapse(idx);
            const int rows = m->rowCount(idx);
            for (int r = 0; r < rows; ++r)
                stack.push_back(m->index(r, 0, idx));
        }
    }
    setAnimated(animated);
    setUpdatesEnabled(updates);
}

// Works the colours out again at each show, so a tree is right even if the skin's globals changed
// without a call to UpdateAllInstances.
void TVirtualStringTreeEx::showEvent(QShowEvent* e)
{
    QTreeView::showEvent(e);
    CustomColorsUpdate(true);
}

void TVirtualStringTreeEx::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Passes the current index, not the items whose selection changed; it can be invalid, for
    // example in an empty tree, so a handler must check it.
    if (OnChange)
        OnChange(this, currentIndex());
}

void TVirtualStringTreeEx::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    QTreeView::drawBranches(painter, rect, index);
    // Dotted tree lines over the indentation, leaving the expand button of
    // a node with children free.
    const int indent = indentation();
    // The column arithmetic below counts from the left edge, so it holds only for left-to-right
    // layouts.
    if (indent <= 0 || isRightToLeft())
        return;
    const QAbstractItemModel* m = model();
    QList<QModelIndex> chain;  // the node and its ancestors, nearest first
    for (QModelIndex i = index; i.isValid() && i != rootIndex(); i = i.parent())
        chain.append(i);
    // Without root decoration the top level has no column of its own, so a top-level node has 0
    // levels and gets no lines.
    const int levels = chain.size() - (rootIsDecorated() ? 0 : 1);
    if (levels <= 0)
        return;
    painter->save();
    QPen pen(ToQColor(FColors.TreeLineColor));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const int midY = rect.top() + rect.height() / 2;
    // The x where the item's content begins. With indent 20, rect.left() 0 and three levels it is
    // 60, and the columns for levels 0, 1 and 2 have their lines at x = 50, 30 and 10.
    const int right = rect.left() + levels * indent;
    for (int level = 0; level < levels; ++level) {
        const QModelIndex node = chain[level];
        const bool hasNext = node.sibling(node.row() + 1, 0).isValid();
        const int x = right - (level + 1) * indent + indent / 2;
        // The node's own column: a line from the top to the middle, on to the bottom only if a
        // sibling follows, and a branch across to the item. A last child thus ends in a corner.
        // With an expand button each line keeps 5 pixels away from the centre.
        if (level == 0) {
            const bool button = m->hasChildren(node);
            const int gap = button ? 5 : 0;
            painter->drawLine(x, rect.top(), x, midY - gap);
            if (hasNext)
                painter->drawLine(x, midY + gap, x, rect.bottom());
            painter->drawLine(x + gap, midY, right - 2, midY);
        } else if (hasNext) {
            painter->drawLine(x, rect.top(), x, rect.bottom());
        }
    }
    painter->restore();
}
