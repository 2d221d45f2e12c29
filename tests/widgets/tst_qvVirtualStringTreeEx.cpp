/*
 * Checks how a tree view turns skin colours, or its own custom pair, into line, selection and text
 * colours, and how it expands, draws header captions and reports selection changes. The skin lives
 * in global variables that the fixture fills before each test and resets after it. A tree takes
 * those values up when it is built, when its custom switch is set, or on UpdateAllInstances, so a
 * test changes the globals first and then triggers one of these. Colours are read back both from
 * the tree's colour record and from the palette Qt paints with. The expansion test runs on a model
 * that creates rows only on request.
 */
#include "qvVirtualStringTreeEx.h"

#include "qvGlobalsSkin.h"
#include "qvQtColors.h"

#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Known skin colours for the slots that come from the skin, restored to the
// system defaults afterwards.
class SkinnedTree : public testing::Test {
protected:
    // The values differ from slot to slot, so a colour that lands in the wrong place shows up as a
    // mismatch. Channels are stored blue, green, red from the high byte down: 0x00FF8000 is blue
    // 255, green 128, red 0.
    void SetUp() override
    {
        g_clSknListNormal = 0x00FFFFFF;
        g_clSknListNormalText = 0x00000000;
        g_clSknListDisabled = 0x00C0C0C0;
        g_clSknListDisabledText = 0x00808080;
        g_clSknListChecked = 0x00FF8000;
        g_clSknListCheckedText = 0x00400000;
        g_clSknListPushed = 0x000080FF;
        g_clSknListPushedText = 0x00004000;
        g_clSknListCheckAndHot = 0x00008000;
        g_clSknListCheckAndHotText = 0x00000080;
        g_clSknListHotText = 0x00800080;
    }
    // The globals outlive the fixture object, so without this reset the colours of one test would
    // leak into later tests in the same process.
    void TearDown() override { SetDefaultSkinColors(); }
};

TEST_F(SkinnedTree, CustomColourSlotsForDarkAndLightBackgrounds)
{
    // Expected values worked out by hand from the brightness step (away
    // from the colour's own lightness, clamped) and the half-and-half blend.
    const struct {
        // Traced for the dark row: border is 0x20 + 50 = 0x52 and grid 0x20 + 30 = 0x3E per
        // channel. The focused selection blends 0x00FF8000 with 0x00202020 to 0x008F5010, halves
        // rounded down, then adds 90 to give 0x00E9AA6A. The unfocused selection is the blend
        // alone, (0xC0 + 0x20) / 2 = 0x70. Hot and unfocused text start from the font instead:
        // 0xE0 - 90 = 0x86 and 0xE0 - 50 = 0xAE. In the light row the same steps run the other
        // way, so the border is 0xF0 - 50 = 0xBE.
        const char* name;
        TColor back, font;
        TColor border, grid, focusedSel, selRect, unfocusedSel, hot, selText, unfocused;
    } cases[] = {
        {"dark", 0x00202020, 0x00E0E0E0, 0x00525252, 0x003E3E3E, 0x00E9AA6A, 0x006AAAE9, 0x00707070, 0x00868686,
         0x00FFFFFF, 0x00AEAEAE},
        {"light", 0x00F0F0F0, 0x00101010, 0x00BEBEBE, 0x00D2D2D2, 0x009D5E1E, 0x001E5E9D, 0x00D8D8D8, 0x006A6A6A,
         0x00000000, 0x00424242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVirtualStringTreeEx tree;
        // Both colours are set while the custom switch is still off; turning it on last makes the
        // tree work out its slots from the complete pair.
        tree.SetCustomColor(c.back);
        tree.SetCustomFontColor(c.font);
        tree.SetCustomColorBool(true);
        const TVTColors& s = tree.Colors();
        EXPECT_EQ(tree.Color(), c.back);
        EXPECT_EQ(tree.FontColor(), c.font);
        EXPECT_EQ(s.BorderColor, c.border);
        EXPECT_EQ(s.GridLineColor, c.grid);
        EXPECT_EQ(s.TreeLineColor, c.border);
        EXPECT_EQ(s.FocusedSelectionColor, c.focusedSel);
        EXPECT_EQ(s.SelectionRectangleBlendColor, c.selRect);
        EXPECT_EQ(s.UnfocusedSelectionColor, c.unfocusedSel);
        EXPECT_EQ(s.UnfocusedSelectionBorderColor, GlobalSkins::AdjustBrightness(c.unfocusedSel, 50));
        EXPECT_EQ(s.HotColor, c.hot);
        EXPECT_EQ(s.SelectionTextColor, c.selText);
        EXPECT_EQ(s.UnfocusedColor, c.unfocused);
        // Taken from the skin whatever the background.
        EXPECT_EQ(s.DisabledColor, g_clSknListDisabled);
        EXPECT_EQ(s.FocusedSelectionBorderColor, g_clSknListCheckedText);
        EXPECT_EQ(s.SelectionRectangleBorderColor, g_clSknListPushedText);
        EXPECT_EQ(s.DropMarkColor, g_clSknListCheckAndHotText);
        EXPECT_EQ(s.DropTargetColor, g_clSknListCheckAndHot);
        // Lines and border stand out from the background on its far side.
        const bool dark = IsDarkColor(c.back);
        // A plain sum of the channels is enough here because the backgrounds and lines are greys.
        // For the dark case the border gives 3 * 0x52 = 246 against 3 * 0x20 = 96.
        const auto luma = [](TColor x) { return GetRValue(x) + GetGValue(x) + GetBValue(x); };
        for (TColor line : {s.BorderColor, s.GridLineColor, s.TreeLineColor})
            EXPECT_EQ(luma(line) > luma(c.back), dark);
        // What Qt paints with.
        const QPalette pal = tree.palette();
        EXPECT_EQ(pal.color(QPalette::Active, QPalette::Base), ToQColor(c.back));
        EXPECT_EQ(pal.color(QPalette::Active, QPalette::Text), ToQColor(c.font));
        EXPECT_EQ(pal.color(QPalette::Active, QPalette::Highlight), ToQColor(c.focusedSel));
        EXPECT_EQ(pal.color(QPalette::Active, QPalette::HighlightedText), ToQColor(c.selText));
        EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Highlight), ToQColor(c.unfocusedSel));
        // The palette's WindowText role carries the border colour, not the font colour; item text
        // comes from the Text role checked above.
        EXPECT_EQ(pal.color(QPalette::Active, QPalette::WindowText), ToQColor(c.border));
    }
}

// The unfocused selection is made of the skin's disabled pair, grey on
// grey in many skins; its text must still read at 4.5:1 at least. A pair
// that reads well is kept as it is.
TEST_F(SkinnedTree, UnfocusedSelectionTextStaysReadable)
{
    // By the WCAG formula the first two pairs reach only about 1.4:1 and 1.6:1, so their text has
    // to be replaced, while the third is at about 14:1 and must come through untouched.
    const struct {
        const char* name;
        TColor disabled, disabledText;
        bool kept;
    } cases[] = {
        {"grey on grey", 0x00C0C0C0, 0x00A0A0A0, false},
        {"dark grey on grey", 0x00808080, 0x00606060, false},
        {"readable pair", 0x00F0F0F0, 0x00202020, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The globals are set before the tree is constructed, because no update call follows and
        // the constructor is what picks them up. SetUp runs once per test, not per row, so each
        // row overwrites both values of the pair.
        g_clSknListDisabled = c.disabled;
        g_clSknListDisabledText = c.disabledText;
        TVirtualStringTreeEx tree;
        const QPalette pal = tree.palette();
        const TColor back = FromQColor(pal.color(QPalette::Inactive, QPalette::Highlight));
        const TColor text = FromQColor(pal.color(QPalette::Inactive, QPalette::HighlightedText));
        EXPECT_EQ(back, c.disabled);
        EXPECT_GE(ContrastRatio(text, back), 4.5);
        // Checks both directions: a poor pair must get a different text colour, and a good pair
        // must not be altered. The background is the skin's own in either case.
        EXPECT_EQ(text == c.disabledText, c.kept);
    }
}

TEST_F(SkinnedTree, SwitchingCustomColoursOffReturnsToTheSkin)
{
    // The custom colours go on first so that each slot holds a value that differs from the skin's.
    // Otherwise the checks after the switch back could pass without anything having been
    // recalculated.
    TVirtualStringTreeEx tree;
    tree.SetCustomColor(0x00202020);
    tree.SetCustomFontColor(0x00E0E0E0);
    tree.SetCustomColorBool(true);
    ASSERT_EQ(tree.Color(), 0x00202020);
    tree.SetCustomColorBool(false);
    const TVTColors& s = tree.Colors();
    EXPECT_EQ(tree.Color(), g_clSknListNormal);
    EXPECT_EQ(tree.SkinColor(), g_clSknListNormal);
    EXPECT_EQ(tree.FontColor(), g_clSknListNormalText);
    EXPECT_EQ(tree.FontSkinColor(), 0x00E0E0E0) << "the font colour just before the skin-coloured update";
    // Lines are still derived when the skin is in charge, now from the white list background: 0xFF
    // - 50 = 0xCD for the border and 0xFF - 30 = 0xE1 for the grid. The selection slots below take
    // the skin colours directly, with no blend or brightness step.
    EXPECT_EQ(s.BorderColor, 0x00CDCDCD);
    EXPECT_EQ(s.GridLineColor, 0x00E1E1E1);
    EXPECT_EQ(s.FocusedSelectionColor, g_clSknListChecked);
    EXPECT_EQ(s.SelectionRectangleBlendColor, g_clSknListPushed);
    EXPECT_EQ(s.UnfocusedSelectionColor, g_clSknListDisabled);
    EXPECT_EQ(s.HotColor, g_clSknListHotText);
    EXPECT_EQ(s.SelectionTextColor, g_clSknListCheckedText);
    EXPECT_EQ(s.UnfocusedColor, g_clSknListDisabledText);
    EXPECT_EQ(tree.palette().color(QPalette::Active, QPalette::Base), ToQColor(g_clSknListNormal));
    // The custom colours are kept for the next switch.
    EXPECT_EQ(tree.CustomColor(), 0x00202020);
}

TEST_F(SkinnedTree, SkinChangeRecoloursHiddenTreesAndOnlySkinColouredOnes)
{
    // Counts are compared with this starting value, so trees that exist elsewhere in the process
    // do not disturb the test.
    const qsizetype before = TVirtualStringTreeEx::InstanceCount();
    auto dialog = std::make_unique<QDialog>();  // never shown
    // The dialog owns this tree as its Qt parent. The pointer is valid only until dialog.reset()
    // below.
    auto* hidden = new TVirtualStringTreeEx(dialog.get());
    TVirtualStringTreeEx custom;
    custom.SetCustomColor(0x00336699);
    custom.SetCustomColorBool(true);
    EXPECT_EQ(TVirtualStringTreeEx::InstanceCount(), before + 2);
    ASSERT_FALSE(hidden->isVisible());

    g_clSknListNormal = 0x00302010;
    g_clSknListNormalText = 0x00F0E0D0;
    // Writing the globals alone changes no existing tree; this call carries them over. It has to
    // reach trees that were never shown, because the tree inside the dialog gets no show or paint
    // event that could refresh it later.
    TVirtualStringTreeEx::UpdateAllInstances();
    EXPECT_EQ(hidden->Color(), 0x00302010);
    EXPECT_EQ(hidden->FontColor(), 0x00F0E0D0);
    EXPECT_EQ(hidden->Colors().TreeLineColor, GlobalSkins::AdjustBrightness(0x00302010, 50));
    EXPECT_EQ(hidden->palette().color(QPalette::Base), ToQColor(0x00302010));
    EXPECT_EQ(custom.Color(), 0x00336699);
    // A custom tree still follows the skin's selection colours.
    g_clSknListChecked = 0x00000000;
    // The background of the custom tree stays 0x00336699, but its focused selection is blended
    // from the skin's checked colour. With that colour now black, the blend halves each background
    // channel before the step of 90 is applied.
    TVirtualStringTreeEx::UpdateAllInstances();
    EXPECT_EQ(custom.Colors().FocusedSelectionColor,
              GlobalSkins::AdjustBrightness(GlobalSkins::BlendColors(0, 0x00336699), 90));

    // Deleting the dialog deletes its child tree, which must leave the count. The custom tree is a
    // local and is still alive, hence one above the starting value.
    dialog.reset();
    EXPECT_EQ(TVirtualStringTreeEx::InstanceCount(), before + 1);
}

// A tree whose children are made only when the view asks for them: nodes
// above depth 3 have three children, and row 0 continues as a chain of
// single children down to depth 400.
class LazyTreeModel : public QAbstractItemModel {
public:
    struct Node {
        // Model indexes carry raw Node pointers, so nodes must never move. Holding the children
        // through unique_ptr keeps their addresses fixed when the vector grows.
        Node* parent = nullptr;
        int row = 0, depth = 0;
        bool chain = true, fetched = false;
        std::vector<std::unique_ptr<Node>> children;
        // The number of children a node will have, whether or not they exist yet. The root has
        // depth 0, so three levels branch by three, and only the node with row 0 at every level
        // continues below depth 3. The node at depth 400 is a leaf.
        int Planned() const { return depth < 3 ? 3 : (chain && depth < 400 ? 1 : 0); }
    };
    Node root;
    int fetches = 0;

    Node* NodeOf(const QModelIndex& i) const
    {
        // The invalid index stands for the root, as is usual in Qt models. The cast is needed
        // because the const model methods share this helper with fetchMore, which changes the
        // node.
        return i.isValid() ? static_cast<Node*>(i.internalPointer()) : const_cast<Node*>(&root);
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        Node* p = NodeOf(parent);
        if (column != 0 || row < 0 || row >= int(p->children.size()))
            return {};
        return createIndex(row, 0, p->children[row].get());
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        Node* n = NodeOf(child);
        // Validity is tested first because an invalid index resolves to the root, whose parent is
        // null. Top-level nodes report no parent, since the root itself has no index.
        if (!child.isValid() || n->parent == &root)
            return {};
        return createIndex(n->parent->row, 0, n->parent);
    }
    // Only rows already fetched are counted, while hasChildren goes by the planned number. A node
    // can therefore be expandable with no rows yet, which is what makes the view call fetchMore.
    int rowCount(const QModelIndex& parent) const override { return int(NodeOf(parent)->children.size()); }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override { return NodeOf(parent)->Planned() > 0; }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        const Node* n = NodeOf(parent);
        return !n->fetched && n->Planned() > 0;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        Node* n = NodeOf(parent);
        if (n->fetched)
            return;
        // Marked before the insertion is announced, so a view that asks again from inside the
        // insert signals finds nothing more to fetch. The caller must have a node with planned
        // children, as canFetchMore reports; for a leaf the last row announced would be -1.
        n->fetched = true;
        ++fetches;
        beginInsertRows(parent, 0, n->Planned() - 1);
        for (int r = 0; r < n->Planned(); ++r) {
            auto c = std::make_unique<Node>();
            c->parent = n;
            c->row = r;
            c->depth = n->depth + 1;
            c->chain = n->chain && r == 0;
            n->children.push_back(std::move(c));
        }
        endInsertRows();
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(NodeOf(i)->depth) : QVariant();
    }
};

// Every node with children below from, and whether each is expanded.
void Walk(const QTreeView& view, const QModelIndex& from, int& withChildren, int& expanded)
{
    // An explicit stack replaces recursion, so the 400 levels cost no call depth. The counters are
    // added to and not cleared, so callers zero them, and the starting node itself is not counted.
    // Nothing is fetched here: children that were never requested are missing from the totals.
    std::vector<QModelIndex> stack{from};
    while (!stack.empty()) {
        const QModelIndex i = stack.back();
        stack.pop_back();
        const QAbstractItemModel* m = view.model();
        for (int r = 0; r < m->rowCount(i); ++r) {
            const QModelIndex c = m->index(r, 0, i);
            if (m->hasChildren(c)) {
                ++withChildren;
                expanded += view.isExpanded(c);
                stack.push_back(c);
            }
        }
    }
}

TEST_F(SkinnedTree, FullExpandAndCollapseOfADeepLazyTree)
{
    // The model is declared before the tree so that it is destroyed after it; setModel does not
    // take ownership.
    LazyTreeModel model;
    TVirtualStringTreeEx tree;
    tree.setModel(&model);
    // Both settings start opposite to what a fast expansion wants, which lets the checks tell them
    // apart: animation must be put back, uniform row heights stay switched on.
    tree.setAnimated(true);
    tree.setUniformRowHeights(false);

    // The rows appear only through fetchMore during this call, so the total counted afterwards
    // also proves that every level was fetched.
    tree.OptimizedFullExpand();
    int withChildren = 0, expanded = 0;
    Walk(tree, {}, withChildren, expanded);
    // The 3 + 9 nodes above depth 3, then the chain from depth 3 to 399.
    EXPECT_EQ(withChildren, 12 + 397);
    EXPECT_EQ(expanded, withChildren);
    EXPECT_TRUE(tree.isAnimated()) << "the animation setting is as before";
    EXPECT_TRUE(tree.uniformRowHeights());
    EXPECT_TRUE(tree.updatesEnabled());

    tree.OptimizedFullCollapse();
    withChildren = expanded = 0;
    Walk(tree, {}, withChildren, expanded);
    EXPECT_EQ(expanded, 0);

    // A subtree only: the second top-level node and its descendants.
    const QModelIndex second = model.index(1, 0, {});
    tree.OptimizedFullExpand(second);
    EXPECT_TRUE(tree.isExpanded(second));
    EXPECT_FALSE(tree.isExpanded(model.index(0, 0, {})));
    withChildren = expanded = 0;
    Walk(tree, second, withChildren, expanded);
    // The second top-level node has three children of depth 2, each with three of its own. Those
    // are off the chain and have none, so only three nodes below it can be expanded.
    EXPECT_EQ(withChildren, 3);
    EXPECT_EQ(expanded, 3);
    tree.OptimizedFullCollapse(second);
    EXPECT_FALSE(tree.isExpanded(second));
    // A view remembers the expanded state of nodes under a collapsed parent, so the child is
    // checked as well as the node itself.
    EXPECT_FALSE(tree.isExpanded(model.index(0, 0, second)));
}

TEST(SkinnedTreeHeader, CaptionRect)
{
    // QRect corners are inclusive, so this cell ends at x = 179 and y = 19. A left-aligned caption
    // starts at 100 + 5 = 105 and a right-aligned one ends at 179 - 20 = 159; the top moves up by
    // 2. Pressing shifts the whole rectangle by one pixel right and down.
    const QRect cell(100, 0, 80, 20);
    const struct {
        bool right, pressed;
        QRect expected;
    } cases[] = {
        {false, false, QRect(QPoint(105, -2), QPoint(179, 19))},
        {true, false, QRect(QPoint(100, -2), QPoint(159, 19))},
        {false, true, QRect(QPoint(106, -1), QPoint(180, 20))},
        {true, true, QRect(QPoint(101, -1), QPoint(160, 20))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.right << c.pressed);
        EXPECT_EQ(HeaderCaptionRect(cell, c.right, c.pressed), c.expected);
    }
}

TEST_F(SkinnedTree, RightAlignedCaptionKeepsTwentyPixelsFree)
{
    g_clSknHeaderNormal = 0x00FFFFFF;
    g_clSknHeaderNormalText = 0x00000000;
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({u"x"_s, u"A caption far too long for its column"_s, u"y"_s});
    model.setHeaderData(1, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    TVirtualStringTreeEx tree;
    tree.setModel(&model);
    tree.resize(400, 200);
    tree.header()->resizeSection(0, 60);
    tree.header()->resizeSection(1, 150);
    tree.show();
    const QImage img = tree.header()->grab().toImage();
    const int left = tree.header()->sectionViewportPosition(1);
    // The last pixel column of the 150 pixel wide section. The 19 columns before it must be pure
    // background, and the caption must leave ink further left. The overlong text makes this
    // strict, as it would otherwise run into the gap.
    const int right = left + 149;
    const QColor back = ToQColor(g_clSknHeaderNormal);
    bool inked = false;
    for (int y = 1; y < img.height() - 1; ++y) {
        for (int x = right - 19; x < right; ++x)
            ASSERT_EQ(img.pixelColor(x, y), back) << x << "," << y;
        for (int x = left + 1; x < right - 20; ++x)
            inked = inked || img.pixelColor(x, y) != back;
    }
    EXPECT_TRUE(inked) << "the caption is drawn left of the gap";
}

TEST_F(SkinnedTree, OnChangeFollowsTheSelection)
{
    QStandardItemModel model(3, 1);
    TVirtualStringTreeEx tree;
    tree.setModel(&model);
    QList<int> rows;
    // Set after the model, so only the two selections below are recorded. The exact list also
    // shows that each change is reported once, with the newly selected node.
    tree.OnChange = [&](TVirtualStringTreeEx* sender, const QModelIndex& node) {
        EXPECT_EQ(sender, &tree);
        rows.append(node.row());
    };
    tree.setCurrentIndex(model.index(2, 0));
    tree.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(rows, (QList<int>{2, 1}));
}

}  // namespace
