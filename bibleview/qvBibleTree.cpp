/*
 * Shows the Bible as a tree of books, chapters and verses without storing any node: the model
 * packs a place into the internal id of its index and works out rows, parents and texts from that
 * id on demand. The control turns clicks, Enter, hovering and dragging into calls on the frame,
 * which raises OnShowBCV, opens a grid of chapters or verses, shows a verse tip or builds drag
 * data. Colours set by SetFormColors are read back through the frame by the model and the
 * delegate. SetVolume has to load the model before SetBCV can find a place, since an unloaded
 * model has no books.
 */
#include "qvBibleTree.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvReaderLinks.h"
#include "qvVerseListRender.h"
#include "qvVolume.h"

#include <QDrag>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>
#include <cstdlib>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

const QString kSkinColorsKey = u"Bible.tree.background.skin"_s;
const QString kBackColorKey = u"Bible.tree.background.color"_s;
const QString kFontColorKey = u"Bible.tree.font.color"_s;
// The lowest byte is red: 12642537 = 192 x 65536 + 232 x 256 + 233.
constexpr TColor kDefBackColor = 12642537;  // red 233, green 232, blue 192
constexpr TColor kDefFontColor = 4923904;   // red 0, green 34, blue 75

// Pixels the pointer moves with the left button down before a drag starts.
constexpr int kDragDistance = 10;

// Packs a place that also serves as a tree node: a verse of 0 makes it a chapter, a chapter and
// verse of 0 make it a book. Each part is cut to 8 bits, so callers must stay within 0..255.
TBCV Place(int book, int chapter, int verse)
{
    TBCV bcv;
    bcv.setBi(uint8_t(book));
    bcv.setCi(uint8_t(chapter));
    bcv.setVi(uint8_t(verse));
    return bcv;
}

// Half of each colour.
TColor Blend(TColor a, TColor b)
{
    const TColor x = ColorToRGB(a), y = ColorToRGB(b);
    // Integer division rounds down: channels 233 and 100 give 166.
    return RGB((GetRValue(x) + GetRValue(y)) / 2, (GetGValue(x) + GetGValue(y)) / 2,
               (GetBValue(x) + GetBValue(y)) / 2);
}

// The contrast of two colours as WCAG 2 defines it, from 1 (the same) to 21
// (black on white).
double ContrastRatio(TColor a, TColor b)
{
    // Relative luminance from 0 (black) to 1 (white). The channels are gamma-coded, so they are
    // made linear before being weighted; the weights add up to 1.
    const auto luminance = [](TColor c) {
        const TColor rgb = ColorToRGB(c);
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(GetRValue(rgb)) + 0.7152 * linear(GetGValue(rgb)) + 0.0722 * linear(GetBValue(rgb));
    };
    double x = luminance(a), y = luminance(b);
    if (x < y)
        std::swap(x, y);
    // The lighter colour must be on top, hence the swap before. The 0.05 keeps the divisor above
    // zero for black: white on black gives 1.05 / 0.05 = 21.
    return (x + 0.05) / (y + 0.05);
}

// Text on a selection must stay readable (WCAG's 4.5:1 for body text): the
// first of the wished colours that reads on it, else black or white,
// whichever reads better (one of them always reaches 4.5:1).
TColor ReadableOn(TColor back, std::initializer_list<TColor> wished)
{
    constexpr double kReadable = 4.5;
    for (const TColor c : wished)
        if (ContrastRatio(c, back) >= kReadable)
            return c;
    const TColor black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    return ContrastRatio(black, back) >= ContrastRatio(white, back) ? black : white;
}

// Rows as high as "Wq" in the tree's font plus 4, and the testament colours
// of the nodes, lightened or darkened when selected (as far as they still
// read on the selection).
class TBibleTreeDelegate : public QStyledItemDelegate {
public:
    TBibleTreeDelegate(TfmBibleTree* tree, QObject* parent) : QStyledItemDelegate(parent), FTree(tree) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height depends on the font alone, not on the node, which is what the view's uniform
        // row heights rely on.
        size.setHeight(option.fontMetrics.height() + 4);
        return size;
    }

    // Opens the protected initStyleOption to TBibleTreeControl::ItemOption, so that hit testing
    // measures the same text and font that are painted.
    void Prepare(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class comes first: it fills in the text and takes the palette's text colour
        // from the model, and would otherwise overwrite the colours set below.
        QStyledItemDelegate::initStyleOption(option, index);
        // With images the testament shows in the icon, so the texts keep the plain list colours of
        // the view's palette. TBibleTreeModel::data makes the same choice for ForegroundRole; keep
        // the two in step.
        if (FTree->vt && FTree->vt->HasImages())
            return;
        const TBCV node = TBibleTreeModel::BCVOf(index);
        option->palette.setColor(QPalette::Text, ToQColor(FTree->NodeTextColor(node, false)));
        option->palette.setColor(QPalette::HighlightedText, ToQColor(FTree->SelectedNodeTextColor(node)));
    }

private:
    TfmBibleTree* FTree;
};

}  // namespace

// ---- The model ----

TBibleTreeModel::TBibleTreeModel(TfmBibleTree* tree) : QAbstractItemModel(tree), FTree(tree) {}

// Both fields must change between begin and end, because BookCount and with it the whole tree
// follow from them. A reset makes the view forget its current node and its open branches;
// SetVolume therefore saves the place beforehand.
void TBibleTreeModel::Reset(TVolumeType coverage)
{
    beginResetModel();
    FCoverage = coverage;
    FLoaded = true;
    endResetModel();
}

void TBibleTreeModel::Repaint()
{
    // Only what the view has shown is asked for again.
    Q_EMIT layoutAboutToBeChanged();
    // Rows and ids are the same before and after, so no persistent index has to be moved, and open
    // branches and the selection survive, unlike with Reset.
    Q_EMIT layoutChanged();
}

int TBibleTreeModel::BookCount() const
{
    // Until Reset has run the tree is empty: HasBook then refuses any book, and IndexOf finds
    // nothing.
    if (!FLoaded)
        return 0;
    switch (FCoverage) {
    case OT_Type:
        return OT_BOOK_COUNT;
    case NT_Type:
        return BOOK_COUNT - OT_BOOK_COUNT;
    case ONT_Type:
        break;
    }
    return BOOK_COUNT;
}

bool TBibleTreeModel::HasBook(int book) const { return book >= FirstBook() && book < FirstBook() + BookCount(); }

TBCV TBibleTreeModel::BCVOf(const QModelIndex& index)
{
    // The invalid index, which is also the invisible root, gives the zero place.
    return index.isValid() ? TBCV(uint32_t(index.internalId())) : BCV0;
}

// Turns a place into the index the view would get by walking down from the root. Rows count from 0
// among siblings, so chapter 3 is row 2 of its book and verse 16 is row 15 of its chapter. A place
// outside the loaded books, or past the last chapter or verse, gives an invalid index.
QModelIndex TBibleTreeModel::IndexOf(TBCV bcv) const
{
    const int b = bcv.bi(), c = bcv.ci(), v = bcv.vi();
    if (!HasBook(b))
        return {};
    // A verse without a chapter is no node of the tree.
    if (c == 0)
        return v == 0 ? createIndex(b - FirstBook(), 0, quintptr(Place(b, 0, 0).val)) : QModelIndex();
    if (c > GlobalUtils::BkToChpCnt(b))
        return {};
    if (v == 0)
        return createIndex(c - 1, 0, quintptr(Place(b, c, 0).val));
    if (v > GlobalUtils::LstVsOfChp(b, c))
        return {};
    return createIndex(v - 1, 0, quintptr(Place(b, c, v).val));
}

QModelIndex TBibleTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, 0, quintptr(Place(FirstBook() + row, 0, 0).val));
    const TBCV p = BCVOf(parent);
    // The id must be built just as in IndexOf and parent, with zeros below the node's own level.
    // Qt compares indexes by row, column and id, so a differing id would make one node look like
    // two.
    const TBCV node = LevelOf(p) == 0 ? Place(p.bi(), row + 1, 0) : Place(p.bi(), p.ci(), row + 1);
    return createIndex(row, 0, quintptr(node.val));
}

// No parent is stored: dropping the last part of the place gives it. A verse belongs to row
// chapter - 1, a chapter to the row of its book counted from the first loaded one, and books lie
// at the top.
QModelIndex TBibleTreeModel::parent(const QModelIndex& child) const
{
    const TBCV c = BCVOf(child);
    switch (LevelOf(c)) {
    case 2:
        return createIndex(c.ci() - 1, 0, quintptr(Place(c.bi(), c.ci(), 0).val));
    case 1:
        return createIndex(c.bi() - FirstBook(), 0, quintptr(Place(c.bi(), 0, 0).val));
    default:
        return {};
    }
}

int TBibleTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return BookCount();
    // By Qt's convention children hang under column 0.
    if (parent.column() != 0)
        return 0;
    const TBCV p = BCVOf(parent);
    switch (LevelOf(p)) {
    case 0:
        return GlobalUtils::BkToChpCnt(p.bi());
    case 1:
        return GlobalUtils::LstVsOfChp(p.bi(), p.ci());
    default:
        return 0;
    }
}

int TBibleTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TBibleTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return BookCount() > 0;
    // Answered from the level alone, without looking up the number of chapters or verses.
    return parent.column() == 0 && LevelOf(BCVOf(parent)) < 2;
}

QVariant TBibleTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TBCV bcv = BCVOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return FTree->NodeText(bcv);
    case Qt::DecorationRole: {
        // The control's constructor sets the model before the frame has stored the control in vt,
        // so a query may come while there is no vt yet.
        if (!FTree->vt)
            return {};
        const QList<QIcon>& images = FTree->vt->Images();
        // Images 0 to 2 are book, chapter and verse of the Old Testament, 3 to 5 those of the New:
        // a New Testament chapter takes 1 + 3 = 4. A shorter list leaves the remaining nodes
        // without an icon.
        const int i = LevelOf(bcv) + (bcv.bi() > OT_BOOK_COUNT ? 3 : 0);
        return i < images.size() ? QVariant(images[i]) : QVariant();
    }
    case Qt::ForegroundRole:
        if (FTree->vt && FTree->vt->HasImages())
            return {};
        return ToQColor(FTree->NodeTextColor(bcv, false));
    case BCVRole:
        return bcv.val;
    case LevelRole:
        return LevelOf(bcv);
    default:
        return {};
    }
}

Qt::ItemFlags TBibleTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- The tree control ----

TBibleTreeControl::TBibleTreeControl(TfmBibleTree* tree) : QTreeView(tree), FTree(tree)
{
    setObjectName(u"vt"_s);
    // The model reads its texts and colours from the frame, which also owns it.
    FModel = new TBibleTreeModel(tree);
    setModel(FModel);
    setItemDelegate(new TBibleTreeDelegate(tree, this));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setIndentation(10);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, mouseMoveEvent would come with a button held down and the verse tips would
    // not appear on hovering.
    setMouseTracking(true);  // hot tracking
    setAttribute(Qt::WA_Hover);
    // Drags are started by hand (mouseMoveEvent), not by the view.
    setDragEnabled(false);
    setExpandsOnDoubleClick(true);
}

void TBibleTreeControl::SetImages(const QList<QIcon>& images)
{
    FImages = images;
    // Whether there are images also decides the text colours, so the nodes are asked for afresh,
    // not just drawn again.
    FModel->Repaint();
    viewport()->update();
}

void TBibleTreeControl::OptimizedFullCollapse()
{
    setUpdatesEnabled(false);
    const bool animated = isAnimated();
    // Animation is switched off for the collapse and then put back to what it was, not simply
    // switched on.
    setAnimated(false);
    collapseAll();
    setAnimated(animated);
    setUpdatesEnabled(true);
}

// indexAt answers for the whole row; this narrows it to the text itself, so clicks on the expand
// arrow or the empty space to the right neither open a place nor show a tip.
QModelIndex TBibleTreeControl::TextHit(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const QStyleOptionViewItem option = ItemOption(index);
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The style gives the text all the space left in the row. A text 40 pixels wide with a margin
    // of 3 is cut down to 46, or to less if the row has no more room.
    text.setWidth(std::min(text.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));
    return text.contains(pos) ? index : QModelIndex();
}

QStyleOptionViewItem TBibleTreeControl::ItemOption(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The rectangle has to be set before the style is asked for the text area, which it works out
    // from it.
    option.rect = visualRect(index);
    if (selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    // The cast holds as long as the delegate installed in the constructor is kept; replacing it
    // means changing this line too.
    static_cast<const TBibleTreeDelegate*>(itemDelegate())->Prepare(&option, index);
    return option;
}

void TBibleTreeControl::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        FTree->RaiseShowBCV(TBibleTreeModel::BCVOf(currentIndex()));
        // Enter ends here and does not reach the view; other keys keep their usual meaning there.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TBibleTreeControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The starting point is what mouseMoveEvent measures the drag distance from; the flag
        // tells a click from a drag when the button comes up.
        FTree->FMouseDownPt = event->position().toPoint();
        FTree->FMouseDown = true;
    }
    QTreeView::mousePressEvent(event);
}

void TBibleTreeControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Remembered before the flag is cleared. It is false after a drag, as mouseMoveEvent has reset
    // it, so letting go of a drag does not open a place.
    const bool wasDown = FTree->FMouseDown;
    if (event->button() == Qt::LeftButton) {
        FTree->FMouseDownPt = QPoint();
        FTree->FMouseDown = false;
    }
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && wasDown) {
        const QModelIndex hit = TextHit(pos);
        if (hit.isValid())
            FTree->RaiseShowBCV(TBibleTreeModel::BCVOf(hit));
    } else if (event->button() == Qt::RightButton) {
        // For the right button the whole row counts, not just the text.
        const QModelIndex index = indexAt(pos);
        if (index.isValid())
            FTree->ShowGridPopup(TBibleTreeModel::BCVOf(index), viewport()->mapToGlobal(pos) + QPoint(5, 5));
    }
}

void TBibleTreeControl::mouseMoveEvent(QMouseEvent* event)
{
    // Hovering: no left button, so a verse under the pointer may show its tip.
    if (!(event->buttons() & Qt::LeftButton)) {
        const QModelIndex hit = TextHit(event->position().toPoint());
        if (hit.isValid())
            FTree->ShowVerseTip(TBibleTreeModel::BCVOf(hit));
    }
    if (FTree->FMouseDown && (event->buttons() & Qt::LeftButton)) {
        const QPoint d = event->position().toPoint() - FTree->FMouseDownPt;
        // Either direction is enough on its own: a move of 9 and 9 pixels starts nothing, one of
        // 10 and 0 does.
        if (std::abs(d.x()) >= kDragDistance || std::abs(d.y()) >= kDragDistance) {
            if (const auto tip = ReaderLinkServices()->TipWindow)
                tip->HideMe(0);
            // Cleared before exec, which runs its own event loop until the drop; the move events
            // that follow must not start a second drag.
            FTree->FMouseDown = false;
            FTree->FMouseDownPt = QPoint();
            // The press has already selected the row under the pointer, so the selection names the
            // node being dragged.
            const QModelIndexList selected = selectionModel()->selectedIndexes();
            QMimeData* data = selected.isEmpty() ? nullptr : FTree->MakeDragData(TBibleTreeModel::BCVOf(selected.first()));
            if (data) {
                auto* drag = new QDrag(this);
                // The drag takes over the data, and Qt disposes of the drag object itself.
                drag->setMimeData(data);
                drag->exec(Qt::CopyAction);
            }
            event->accept();
            // The view does not see this move, so it cannot change the selection by it.
            return;
        }
    }
    QTreeView::mouseMoveEvent(event);
}

// ---- The grid of chapters or verses ----

TBibleTreePalette::TBibleTreePalette(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"palette"_s);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(0);
}

void TBibleTreePalette::ClearStrings()
{
    // Deleting a button also takes it out of the grid layout.
    for (TCell& cell : FCells)
        delete cell.button;
    FCells.clear();
    FRows = FColumns = 0;
}

void TBibleTreePalette::AddString(const QString& text, TBCV place)
{
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const int i = int(FCells.size());
    // The cell is caught by its position, which stays right because cells are added at the end and
    // removed all together.
    connect(button, &QToolButton::clicked, this, [this, i] { ClickCell(i); });
    FCells.push_back({text, place, button});
}

// Lays out the buttons and so must be called after the last AddString; until then they have no
// place in the grid.
void TBibleTreePalette::SetMaxRowCount(int n)
{
    const int count = GetCount();
    if (count == 0 || n < 1) {
        FRows = FColumns = 0;
        return;
    }
    FRows = std::min(count, n);
    // Division rounded up: 50 cells in 5 rows need 49 / 5 + 1 = 10 columns, 51 need 11. Fewer
    // cells than n give one column.
    FColumns = (count - 1) / n + 1;
    auto* grid = static_cast<QGridLayout*>(layout());
    int width = 0;
    for (const TCell& cell : FCells)
        width = std::max(width, cell.button->sizeHint().width());
    // Numbered down the columns.
    for (int i = 0; i < count; ++i) {
        // All buttons get the width of the widest, so that the columns line up. With 5 rows, cell
        // 7 lands in row 2 of column 1, both counted from 0.
        FCells[i].button->setFixedWidth(width);
        grid->addWidget(FCells[i].button, i % FRows, i / FRows, Qt::AlignCenter);
    }
}

QString TBibleTreePalette::CellText(int i) const { return i >= 0 && i < GetCount() ? FCells[i].text : QString(); }

TBCV TBibleTreePalette::CellPlace(int i) const { return i >= 0 && i < GetCount() ? FCells[i].place : BCV0; }

void TBibleTreePalette::ClickCell(int i)
{
    if (i < 0 || i >= GetCount())
        return;
    // The handler may refill the palette; keep what it needs.
    const QString text = FCells[i].text;
    const TBCV place = FCells[i].place;
    if (OnItemClick)
        OnItemClick(this, text, place);
}

// ---- The frame ----

TfmBibleTree::TfmBibleTree(QWidget* owner) : QWidget(owner)
{
    setObjectName(u"fmBibleTree"_s);
    FBookNumberingFormat = u"%s %d"_s;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vt = new TBibleTreeControl(this);
    layout->addWidget(vt);

    popup = new QMenu(this);
    popup->setObjectName(u"popup"_s);
    lblBookChapter = new QLabel(popup);
    lblBookChapter->setObjectName(u"lblBookChapter"_s);
    lblBookChapter->setAlignment(Qt::AlignCenter);
    auto* labelAction = new QWidgetAction(popup);
    labelAction->setDefaultWidget(lblBookChapter);
    popup->addAction(labelAction);

    // Must come after vt has been made, since SetFormColors sets its palette and repaints it.
    SetFormColors(_confInt(kBackColorKey, QString(), kDefBackColor),
                  _confInt(kFontColorKey, QString(), kDefFontColor));
}

TfmBibleTree::~TfmBibleTree() = default;

void TfmBibleTree::RaiseShowBCV(TBCV bcv)
{
    if (OnShowBCV)
        OnShowBCV(this, bcv);
}

void TfmBibleTree::Repaint()
{
    vt->TreeModel()->Repaint();
    vt->viewport()->update();
}

// The tree depends on the coverage alone, so a volume with the same coverage leaves it and its
// open branches as they are unless a reload is forced.
void TfmBibleTree::SetVolume(TVolumeType volumeType, bool forceReload)
{
    if (!forceReload && volumeType == FVolumeType && vt->TreeModel()->Loaded())
        return;
    // Read before Reset, which clears the current node. If the new coverage lacks that book,
    // SetBCV does nothing.
    const TBCV focused = GetBCV();
    FVolumeType = volumeType;
    vt->TreeModel()->Reset(volumeType);
    if (!focused.isZero())
        SetBCV(focused);
}

// Opens the tree down to the place as far as it exists. A book or chapter is opened but not
// selected; a verse is selected and scrolled to the middle. OnShowBCV is not raised from here, so
// its handler can call this without starting a loop.
void TfmBibleTree::SetBCV(TBCV value)
{
    TBibleTreeModel* model = vt->TreeModel();
    const QModelIndex book = model->IndexOf(Place(value.bi(), 0, 0));
    if (!book.isValid())
        return;
    vt->expand(book);
    const QModelIndex chapter = model->IndexOf(Place(value.bi(), value.ci(), 0));
    if (value.ci() == 0 || !chapter.isValid())
        return;
    vt->expand(chapter);
    if (value.vi() == 0)
        return;
    const QModelIndex verse = model->IndexOf(Place(value.bi(), value.ci(), value.vi()));
    if (!verse.isValid())
        return;
    vt->selectionModel()->setCurrentIndex(verse, QItemSelectionModel::ClearAndSelect);
    vt->scrollTo(verse, QAbstractItemView::PositionAtCenter);
}

TBCV TfmBibleTree::GetBCV() const { return TBibleTreeModel::BCVOf(vt->currentIndex()); }

void TfmBibleTree::SetFormColors(TColor background, TColor font)
{
    // The two colours passed in count only when the skin setting is off; by default it is on and
    // the skin's list colours are used.
    const bool custom = !_confBool(kSkinColorsKey, QString(), true);
    TColor selection, selectionText;
    if (custom) {
        FBackGroundColor = background;
        FFontColor = font;
        selection = GlobalSkins::AdjustBrightness(Blend(g_clSknListChecked, background), 90);
        selectionText = GlobalSkins::AdjustBrightness(font, -50);
    } else {
        FBackGroundColor = g_clSknListNormal;
        FFontColor = g_clSknListNormalText;
        selection = g_clSknListChecked;
        selectionText = g_clSknListCheckedText;
    }
    // Decides between the light and the dark set of testament colours in NodeTextColor, so it must
    // be settled before the repaint at the end.
    FIsDarkBackground = IsDarkColor(FBackGroundColor);
    // SelectedNodeTextColor checks its colours against this one, so it must be the same as the
    // Highlight colour set below.
    FSelectionColor = selection;
    FSelectionTextColor = ReadableOn(selection, {selectionText});

    QPalette pal = vt->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, ToQColor(FBackGroundColor));
        pal.setColor(group, QPalette::Window, ToQColor(FBackGroundColor));
        pal.setColor(group, QPalette::Text, ToQColor(FFontColor));
        pal.setColor(group, QPalette::WindowText, ToQColor(FFontColor));
        pal.setColor(group, QPalette::Highlight, ToQColor(selection));
        pal.setColor(group, QPalette::HighlightedText, ToQColor(FSelectionTextColor));
    }
    vt->setPalette(pal);
    Repaint();
}

void TfmBibleTree::SetBookAlias(int value)
{
    // This and the next three setters change texts but not nodes, so a repaint is enough and open
    // branches stay open.
    FBookAlias = value;
    Repaint();
}

void TfmBibleTree::SetUseNumbersForBooks(bool value)
{
    FUseNumbersForBooks = value;
    Repaint();
}

void TfmBibleTree::SetBookNumberingFormat(const QString& value)
{
    FBookNumberingFormat = value;
    Repaint();
}

void TfmBibleTree::SetShowGreekAbbrevForChapters(bool value)
{
    FShowGreekAbbrevForChapters = value;
    Repaint();
}

// Puts number and name into the format by hand: "%d. %s" with 1 and "Genesis" gives "1. Genesis",
// and "%%" gives a percent sign. Anything else after a percent sign, even a width as in "%3d", or
// a percent sign at the end makes it return the bare name.
QString TfmBibleTree::FormatBookName(const QString& format, int book, const QString& name)
{
    if (!format.contains(u"%d"_s) || !format.contains(u"%s"_s))
        return name;
    QString result;
    int numbers = 0, names = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            result += c;
            continue;
        }
        if (++i >= n)
            return name;
        switch (format.at(i).unicode()) {
        case u'%':
            result += u'%';
            break;
        case u'd':
            result += QString::number(book);
            ++numbers;
            break;
        case u's':
            result += name;
            ++names;
            break;
        default:
            return name;
        }
    }
    // The test at the top is a rough one: "%%d %s" passes it but holds no number, and "%d %d %s"
    // holds two. Both end here with the bare name.
    return numbers == 1 && names == 1 ? result : name;
}

QString TfmBibleTree::BookDisplayName(int book) const
{
    // Books are counted from 1; the check keeps the table lookup below within bounds.
    if (book < 1 || book > BOOK_COUNT)
        return {};
    // Forms outside the table fall back to the full name.
    const int alias = FBookAlias >= 1 && FBookAlias <= 3 ? FBookAlias : 1;
    const QString name = gc_Books[book].aliases[size_t(alias)].name;
    return FUseNumbersForBooks ? FormatBookName(FBookNumberingFormat, book, name) : name;
}

QString TfmBibleTree::NodeText(TBCV node) const
{
    switch (TBibleTreeModel::LevelOf(node)) {
    case 0:
        return BookDisplayName(node.bi());
    case 1: {
        QString text = QString::number(node.ci());
        if (FShowGreekAbbrevForChapters)
            text += u'/' + GlobalUtils::toGrString(node.ci());
        return text;
    }
    default:
        return QString::number(node.vi());
    }
}

TColor TfmBibleTree::NodeTextColor(TBCV node, bool selected) const
{
    TColor color;
    if (node.bi() <= OT_BOOK_COUNT)
        color = FIsDarkBackground ? RGB(100, 200, 100) : RGB(0, 102, 0);
    else
        color = FIsDarkBackground ? RGB(234, 128, 128) : RGB(128, 0, 0);
    return selected ? GlobalSkins::AdjustBrightness(color, 50) : color;
}

TColor TfmBibleTree::SelectedNodeTextColor(TBCV node) const
{
    // In order of preference: the brightened testament colour, the plain one, then the general
    // selection text. If none is readable, ReadableOn falls back to black or white.
    return ReadableOn(FSelectionColor, {NodeTextColor(node, true), NodeTextColor(node, false), FSelectionTextColor});
}

// Opens a menu with the chapters of a book or the verses of a chapter. Returns false without
// opening anything for a verse, an unknown book or an empty list.
bool TfmBibleTree::ShowGridPopup(TBCV node, const QPoint& globalPos)
{
    const int level = TBibleTreeModel::LevelOf(node);
    const int book = node.bi();
    if (level == 2 || book < 1 || book > BOOK_COUNT)
        return false;
    const int count = level == 0 ? GlobalUtils::BkToChpCnt(book) : GlobalUtils::LstVsOfChp(book, node.ci());
    if (count < 1)
        return false;

    QString label = BookDisplayName(book);
    if (level == 1)
        label += u' ' + QString::number(node.ci());
    lblBookChapter->setText(u"  "_s + label + u"  "_s);

    // The palette is built at the first use and then refilled, so the handler is attached once.
    if (!FPalette) {
        FPalette = new TBibleTreePalette(popup);
        FPalette->OnItemClick = [this](TBibleTreePalette*, const QString&, TBCV place) {
            // The menu is closed first, so that it is gone when the handler shows the place.
            popup->close();
            RaiseShowBCV(place);
        };
        FPaletteAction = new QWidgetAction(popup);
        FPaletteAction->setDefaultWidget(FPalette);
        popup->addAction(FPaletteAction);
    }
    FPalette->ClearStrings();
    for (int i = 1; i <= count; ++i)
        FPalette->AddString(QString::number(i), level == 0 ? Place(book, i, 0) : Place(book, node.ci(), i));
    // Long lists get more rows so the grid does not grow too wide: 59 cells make 5 rows of 12
    // columns, 60 make 10 rows of 6, and 150 make 10 rows of 15.
    FPalette->SetMaxRowCount(count > 59 ? 10 : 5);
    // The palette comes first, because the menu takes its size from it.
    FPalette->adjustSize();
    popup->adjustSize();
    popup->popup(globalPos);
    return true;
}

bool TfmBibleTree::ShowVerseTip(TBCV node)
{
    const auto tip = ReaderLinkServices()->TipWindow;
    if (!tip || !FVolume || TBibleTreeModel::LevelOf(node) != 2 || !tip->GetCanRender())
        return false;
    const TBCVR range{node, TBCV{}};
    // Pointer moves come in quick succession; the verse the tip already holds is not rendered
    // again. The result is false here too, so false does not mean that no tip is showing.
    if (tip->CacheVol == FVolume && tip->CacheBCVR == range)
        return false;
    // A preview: whatever goes wrong goes to the trace, not to the reader
    // moving the pointer over the tree.
    try {
        // Noted before rendering, so a verse that fails is not tried again at each further move
        // over it.
        tip->CacheVol = FVolume;
        tip->CacheBCVR = range;
        tip->CacheMD = nullptr;
        tip->PrepareFor(TCT_BIBLE);
        RenderVersesForPopup_Multi(tip->Content(), FVolume, {range}, {}, QString(), true, true, false, QString(),
                                   false);
        tip->DisplayMe(vt);
    } catch (const std::exception& e) {
        debug(u"Bible tree: no verse popup: "_s + QString::fromUtf8(e.what()), false, false);
        return false;
    }
    return true;
}

// Builds what a drag carries: a chapter stands for all its verses, a verse for itself. A book, a
// tree without a volume or a place without a verse index gives null, and then no drag starts. The
// caller owns the result.
QMimeData* TfmBibleTree::MakeDragData(TBCV node) const
{
    const int level = TBibleTreeModel::LevelOf(node);
    if (!FVolume || level == 0)
        return nullptr;
    const int b = node.bi(), c = node.ci();
    const int first = GlobalUtils::getVerseIndex(b, c, level == 2 ? node.vi() : 1);
    if (first < 1)
        return nullptr;
    const int count = level == 2 ? 1 : GlobalUtils::LstVsOfChp(b, c);

    // The volume's title on the first line, then one line per verse. Verses of a chapter have
    // consecutive indexes: three verses from index 100 give "100,0", "101,0" and "102,0".
    QByteArray verses = FVolume->Title.toUtf8() + '\n';
    for (int i = 0; i < count; ++i)
        verses += QByteArray::number(first + i) + ",0\n";
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(BibleTreeVersesMime), verses);
    const TBCVR range = level == 2 ? _BCVR(node) : _BCVR(Place(b, c, 1), Place(b, c, count));
    // The plain text is the reference, for targets that do not know the private format. Its book
    // name follows the same fallback to form 1 as BookDisplayName.
    data->setText(GlobalUtils::VerseTextRefFromBCV(range, uint8_t(FBookAlias >= 1 && FBookAlias <= 3 ? FBookAlias : 1)));
    return data;
}
