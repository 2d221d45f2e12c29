/*
 * Shows a set of cross references as a tree of books, chapters and verses with totals beside it,
 * and lets the reader preview a reference or delete one of them or a whole branch. SetXRefs starts
 * everything: it hands the set to the model and brings the columns, check box and totals into line
 * with it. The model keeps its own nodes with cached counts, so a delete goes first to the set and
 * then to the model, which lowers the counts and drops emptied rows. The mouse drives the rest
 * through the event filter: moving shows a popup, and a right click notes what to delete before
 * the menu opens. RefreshViews is false after SetXRefs and true once something has been deleted.
 */
#include "uFrmViewXRefs.h"

#include "bsPolyglotUn.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvReaderLinks.h"
#include "qvVerseListRender.h"
#include "qvVirtualStringTreeEx.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvWaitBox.h"
#include "qvXrefs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// The explorer's helpers; named, as the library is built in unity batches.
namespace xrv {

const QString kGeneral = u"general"_s;
const QString kHideStatsKey = u"xrefs.viewer.hide.stats"_s;
const QString kPopupKey = u"xrefs.viewer.popup"_s;

// Not translated: the reader is to report them as they stand.
const QString kFailedOne = u"Failed to delete cross-reference. Please, report this error"_s;
const QString kFailedMany = u"Failed to delete cross-references. Please, report this error"_s;

// Gap between a caption and its count in the tree column.
constexpr int kCountGap = 6;

// One node's data: chapter and verse number, caption, the number of cross
// references under it, and a verse's pairs (source, target in span form),
// read the first time they are shown.
struct TVtRec {
    int ci = 0;
    int vi = 0;
    QString caption;
    int count = 0;
    TBCVRs bcvrs;
    bool populatedBCVRs = false;
};

// The parent owns its kids through unique_ptr, and the link back is a plain pointer. A node keeps
// its address when the kids vector grows or loses other rows, so model indexes can carry the node
// pointer itself.
struct TXNode {
    TXNode* parent = nullptr;
    int level = -1;  // -1 the invisible root, 0 book, 1 chapter, 2 verse
    int bi = 0;
    TVtRec rec;
    std::vector<std::unique_ptr<TXNode>> kids;
    bool fetched = false;

    // The parts a level lacks stay 0: a book gives (bi, 0, 0), a chapter (bi, ci, 0). The casts
    // need numbers up to 255, which Bible books, chapters and verses keep to.
    TBCV Place() const { return _BCV(uint8_t(bi), uint8_t(rec.ci), uint8_t(rec.vi)); }
    // Found by searching the parent's kids rather than stored, so it stays right after rows are
    // removed. A node must still be in that list, or the result is -1.
    int Row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->kids.size(); ++i)
            if (parent->kids[i].get() == this)
                return int(i);
        return -1;
    }
};

// A target in span form as a range; a pair stored with target 0 points at
// its own source.
TBCVR TargetRange(const TBCVR& pair)
{
    const TBCV t = pair.tBCV.isZero() ? pair.fBCV : pair.tBCV;
    try {
        // A span that cannot be resolved throws; the fallback then shows just the start verse,
        // with the span cleared and no end, so that one odd pair does not break painting.
        return _BCVSpan2BCVR(t);
    } catch (const std::exception&) {
        TBCV start = t;
        start.setSpan(0);
        return {start, TBCV{}};
    }
}

}  // namespace xrv

using xrv::TXNode;

// The set as a lazy tree: 66 books, their chapters and verses fetched when
// a node is expanded, a verse's targets when its row is first painted.
class TXRefsTreeModel : public QAbstractItemModel {
public:
    explicit TXRefsTreeModel(QObject* parent)
        : QAbstractItemModel(parent)
    {
    }

    // Rebuilds the tree between beginResetModel and endResetModel, which invalidates all indexes
    // the view holds. The old nodes are freed here, so no node pointer may be kept across a call.
    // A null set still gives all the books, with count 0.
    void Reset(TBXrefs* xrefs)
    {
        beginResetModel();
        FXRefs = xrefs;
        FRoot = std::make_unique<TXNode>();
        FRoot->fetched = true;
        QList<int> counts;
        FColumns = 1;
        if (xrefs) {
            counts = xrefs->GetBooksWithXRefs();
            // One column for the tree plus one for each target of the fullest verse: with at most
            // 7 targets in a verse there are 8 columns. The number stays as it is until the next
            // Reset, so after deletes the last columns can be empty.
            FColumns = 1 + std::max(0, xrefs->GetMaxXrefsForSingleVerse());
            FTitle = xrefs->Description();
        } else
            FTitle.clear();
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            auto n = std::make_unique<TXNode>();
            n->parent = FRoot.get();
            n->level = 0;
            n->bi = b;
            n->rec.caption = gc_Books[b].name;
            // The list counts from 0 and books from 1, so book 1 reads entry 0. A book beyond the
            // end of the list gets 0.
            n->rec.count = b - 1 < counts.size() ? counts.at(b - 1) : 0;
            FRoot->kids.push_back(std::move(n));
        }
        endResetModel();
    }

    void SetTitle(const QString& title)
    {
        FTitle = title;
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
    }
    void SetColors(bool dark, TColor disabled)
    {
        FDark = dark;
        FDisabled = disabled;
    }

    static TXNode* Node(const QModelIndex& index) { return static_cast<TXNode*>(index.internalPointer()); }

    // The root maps to the invalid index, which is how Qt names the top level; parent() relies on
    // this for books.
    QModelIndex IndexOf(TXNode* n, int column = 0) const
    {
        if (!n || n == FRoot.get())
            return {};
        return createIndex(n->Row(), column, n);
    }

    // The verse's pairs, read on first use.
    const TBCVRs& Targets(TXNode* n) const
    {
        if (n->level == 2 && !n->rec.populatedBCVRs) {
            // Set before the read, so the set is asked once per verse even if the read throws.
            // SingleDeleted clears the flag to have the list read again. The reference returned is
            // to the node's own cache and must not be kept across a delete.
            n->rec.populatedBCVRs = true;
            n->rec.bcvrs.clear();
            if (FXRefs)
                n->rec.bcvrs = FXRefs->GetXRefs(TBCVR{n->Place(), TBCV{}}, false);
        }
        return n->rec.bcvrs;
    }

    // The place a cell stands for: a verse node's source in column 0, the
    // target in its column; empty elsewhere.
    TBCVR RangeOf(const QModelIndex& index) const
    {
        TXNode* n = index.isValid() ? Node(index) : nullptr;
        if (!n || n->level != 2)
            return {};
        if (index.column() == 0)
            return {n->Place(), TBCV{}};
        const TBCVRs& t = Targets(n);
        // The columns are cut for the fullest verse, so most rows may run out earlier: a verse
        // with 2 targets fills columns 1 and 2, and column 3 is empty.
        if (index.column() - 1 >= t.size())
            return {};
        return xrv::TargetRange(t.at(index.column() - 1));
    }

    // After a delete of rows rows under node n (what says which of the
    // cases of the explorer's delete it was).
    void SingleDeleted(TXNode* verse, int rows)
    {
        // The cached targets are dropped before anything is repainted, so the remaining ones are
        // read anew and move up to close the gap left by the deleted one.
        verse->rec.populatedBCVRs = false;
        verse->rec.bcvrs.clear();
        Lower(verse, rows);
        if (verse->rec.count <= 0)
            RemoveUpward(verse);
        else
            Q_EMIT dataChanged(IndexOf(verse, 0), IndexOf(verse, FColumns - 1));
    }
    void VerseDeleted(TXNode* verse, int rows)
    {
        Lower(verse, rows);
        RemoveUpward(verse);
    }
    void ChapterDeleted(TXNode* chapter, int rows)
    {
        Lower(chapter, rows);
        Remove(chapter);
    }
    // A book's row stays in the tree, emptied and with count 0, where verses and chapters are
    // removed. Its count is set directly because only the root is above it.
    void BookDeleted(TXNode* book)
    {
        book->rec.count = 0;
        if (!book->kids.empty()) {
            // Qt wants the range of rows before they go, and the last row is inclusive, hence size
            // minus 1; an empty book must skip this, since the range would be 0 to -1.
            beginRemoveRows(IndexOf(book), 0, int(book->kids.size()) - 1);
            book->kids.clear();
            endRemoveRows();
        }
        book->fetched = true;
        const QModelIndex i = IndexOf(book);
        Q_EMIT dataChanged(i, i);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        TXNode* p = parent.isValid() ? Node(parent) : FRoot.get();
        if (!p || row < 0 || column < 0 || column >= FColumns || row >= int(p->kids.size()))
            return {};
        return createIndex(row, column, p->kids[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        return IndexOf(Node(child)->parent);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Only column 0 has children, by Qt's custom for trees; the target cells of a row report
        // none.
        if (parent.column() > 0)
            return 0;
        const TXNode* p = parent.isValid() ? Node(parent) : FRoot.get();
        return p ? int(p->kids.size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return FColumns; }
    bool hasChildren(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return FRoot && !FRoot->kids.empty();
        if (parent.column() > 0)
            return false;
        const TXNode* n = Node(parent);
        if (n->level >= 2)
            return false;
        // Before the fetch the count alone decides, so the view can offer to expand a node without
        // reading its children. Afterwards the real rows decide.
        return n->fetched ? !n->kids.empty() : n->rec.count > 0;
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        if (!parent.isValid() || parent.column() > 0)
            return false;
        const TXNode* n = Node(parent);
        return n->level < 2 && !n->fetched && n->rec.count > 0;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (!canFetchMore(parent))
            return;
        TXNode* n = Node(parent);
        // Marked first, so a node is fetched at most once, even when no child comes of it.
        n->fetched = true;
        if (!FXRefs)
            return;
        TBusyCursor busy;
        // The children are gathered aside because those with count 0 are left out, and
        // beginInsertRows must know the final number before the tree changes. Of 5 chapters with
        // one at 0, rows 0 to 3 are inserted.
        std::vector<std::unique_ptr<TXNode>> kids;
        const int total = n->level == 0 ? FXRefs->GetBookChaptersXRefCount(n->bi)
                                        : FXRefs->GetChapterVersesXRefCount(n->bi, n->rec.ci);
        for (int i = 0; i < total; ++i) {
            auto k = std::make_unique<TXNode>();
            k->parent = n;
            k->level = n->level + 1;
            k->bi = n->bi;
            k->rec.ci = n->rec.ci;
            if (n->level == 0) {
                // The last argument is filled by the call with the chapter's number; i is only its
                // place in the list. The caption therefore has to be made after this call. The
                // verse branch does the same with its number.
                k->rec.count = FXRefs->GetNChapterXrefCount(n->bi, i, k->rec.ci);
                k->rec.caption = QString::number(k->rec.ci);
            } else {
                k->rec.count = FXRefs->GetNVerseXrefCount(n->bi, n->rec.ci, k->rec.vi, i);
                k->rec.caption = QString::number(k->rec.vi);
            }
            if (k->rec.count > 0)
                kids.push_back(std::move(k));
        }
        if (kids.empty())
            return;
        beginInsertRows(parent, 0, int(kids.size()) - 1);
        n->kids = std::move(kids);
        endInsertRows();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        TXNode* n = Node(index);
        const int col = index.column();
        switch (role) {
        case Qt::DisplayRole:
            // Caption and count as one text, which the default size hint measures; the column's
            // delegate paints the two separately from their own roles.
            if (col == 0)
                return n->rec.caption + u' ' + CountText(n);
            if (n->level == 2) {
                const TBCVR r = RangeOf(index);
                return r.fBCV.isZero() ? QString() : GlobalUtils::VerseTextRefFromBCV(r, 3);
            }
            return QString();
        case TfrmViewXRefs::CaptionRole:
            return col == 0 ? n->rec.caption : QVariant();
        case TfrmViewXRefs::CountTextRole:
            return col == 0 ? CountText(n) : QVariant();
        case TfrmViewXRefs::LevelRole:
            return n->level;
        case TfrmViewXRefs::RangeStartRole:
        case TfrmViewXRefs::RangeEndRole: {
            const TBCVR r = RangeOf(index);
            return uint(role == TfrmViewXRefs::RangeStartRole ? r.fBCV.val : r.tBCV.val);
        }
        case Qt::ForegroundRole:
            // A book without references appears in the disabled colour; for the other tree cells
            // an empty value leaves the palette's text colour.
            if (col == 0)
                return n->level == 0 && n->rec.count <= 0 ? QVariant(ToQColor(FDisabled)) : QVariant();
            return QColor(FDark ? QColor(98, 204, 255) : QColor(0, 0, 206));
        case Qt::FontRole:
            if (col == 0) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? FTitle : u"(%1)"_s.arg(section);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QColor CountColor() const { return FDark ? QColor(53, 230, 68) : QColor(0, 128, 0); }

private:
    static QString CountText(const TXNode* n) { return u'[' + QString::number(n->rec.count) + u']'; }

    // Lowers the node's count and its ancestors' by rows.
    void Lower(TXNode* n, int rows)
    {
        // The root carries no count and ends the walk. Taking 4 from a verse in a chapter of 10
        // and a book of 30 leaves 6 and 26. The node itself is not reported as changed, since its
        // caller removes it or repaints its whole row.
        for (TXNode* a = n; a && a != FRoot.get(); a = a->parent) {
            a->rec.count = std::max(0, a->rec.count - rows);
            if (a != n) {
                const QModelIndex i = IndexOf(a);
                Q_EMIT dataChanged(i, i);
            }
        }
    }
    void Remove(TXNode* n)
    {
        TXNode* p = n->parent;
        // Both the parent and the row are taken before the erase, which destroys the node and
        // everything under it.
        const int row = n->Row();
        beginRemoveRows(IndexOf(p), row, row);
        p->kids.erase(p->kids.begin() + row);
        endRemoveRows();
    }
    // Removes a verse and, when it was the last, its chapter.
    void RemoveUpward(TXNode* verse)
    {
        // Read before the verse is removed, because the verse no longer exists afterwards. The
        // walk stops at the chapter: an emptied book keeps its row.
        TXNode* chapter = verse->parent;
        Remove(verse);
        if (chapter->kids.empty())
            Remove(chapter);
    }

    TBXrefs* FXRefs = nullptr;
    std::unique_ptr<TXNode> FRoot = std::make_unique<TXNode>();
    int FColumns = 1;
    QString FTitle;
    bool FDark = false;
    TColor FDisabled = clGrayText;
};

namespace xrv {

// The tree column: the caption in bold and its count after it in the
// count colour.
class TXRefsCaptionDelegate : public QStyledItemDelegate {
public:
    TXRefsCaptionDelegate(TXRefsTreeModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , FModel(model)
    {
    }

    // The style draws the cell without text, so background, selection and focus look as usual, and
    // the two strings are then drawn over it in the same text rectangle.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString caption = index.data(TfrmViewXRefs::CaptionRole).toString();
        const QString count = index.data(TfrmViewXRefs::CountTextRole).toString();
        // Without this the style would draw the display text under the strings painted below.
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        const bool selected = opt.state & QStyle::State_Selected;
        // The view shares this painter among its cells, so the font and pen set here have to be
        // undone at the end.
        p->save();
        p->setFont(opt.font);
        p->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                           : opt.palette.color(QPalette::Text));
        const QVariant fore = index.data(Qt::ForegroundRole);
        if (!selected && fore.canConvert<QColor>() && fore.value<QColor>().isValid())
            p->setPen(fore.value<QColor>());
        const QFontMetrics bold(opt.font);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, caption);
        QFont plain = opt.font;
        plain.setBold(false);
        p->setFont(plain);
        p->setPen(FModel->CountColor());
        // The count starts after the caption as measured in bold, the font it was drawn in: a
        // caption 20 pixels wide puts it 26 pixels from the left.
        p->drawText(r.adjusted(bold.horizontalAdvance(caption) + kCountGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    count);
        p->restore();
    }

    // Measures the parts in the fonts paint uses and takes the larger of that and the default
    // hint, so fitting the column does not cut off the count.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QFont plain = opt.font;
        plain.setBold(false);
        const int want = QFontMetrics(opt.font).horizontalAdvance(index.data(TfrmViewXRefs::CaptionRole).toString()) +
                         kCountGap +
                         QFontMetrics(plain).horizontalAdvance(index.data(TfrmViewXRefs::CountTextRole).toString()) +
                         12;
        s.setWidth(std::max(s.width(), want));
        return s;
    }

private:
    TXRefsTreeModel* FModel;
};

}  // namespace xrv

// Builds the widgets, connects them and ends with SetXRefs(nullptr), so the model has its book
// rows and the labels their zeros before a set is given.
TfrmViewXRefs::TfrmViewXRefs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"frmViewXRefs"_s);
    setWindowTitle(u"Cross-references Statistics"_s);
    resize(760, 480);

    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    box->addLayout(top, 1);

    vt = new TVirtualStringTreeEx(this);
    vt->setObjectName(u"vt"_s);
    FModel = new TXRefsTreeModel(this);
    vt->setModel(FModel);
    vt->setItemDelegateForColumn(0, new xrv::TXRefsCaptionDelegate(FModel, vt));
    // Without tracking, the viewport would get move events only while a button is held, and the
    // popup would not follow the pointer.
    vt->setMouseTracking(true);
    vt->setUniformRowHeights(true);
    vt->setSelectionMode(QAbstractItemView::SingleSelection);
    vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Otherwise the last column would be stretched to the edge instead of keeping the width
    // FitColumns gives it.
    vt->header()->setStretchLastSection(false);
    vt->viewport()->installEventFilter(this);
    top->addWidget(vt, 1);

    grpStats = new QGroupBox(u"Statistics"_s, this);
    grpStats->setObjectName(u"grpStats"_s);
    auto* grid = new QGridLayout(grpStats);
    // Each row ties a caption to the label member that UpdateStats fills; the value labels are
    // named "l1" to "l9" in the order of this table.
    const struct {
        const char* name;
        const char* text;
        QLabel** value;
    } rows[] = {
        {"lblTotal", "Cross-references:", &l1},
        {"lblOT", "Old Testament:", &l2},
        {"lblNT", "New Testament:", &l3},
        {"lblBooks", "Books:", &l4},
        {"lblChapters", "Chapters:", &l5},
        {"lblVerses", "Verses:", &l6},
        {"lblPerBook", "Average per book:", &l7},
        {"lblPerChapter", "Average per chapter:", &l8},
        {"lblPerVerse", "Average per verse:", &l9},
    };
    int r = 0;
    for (const auto& row : rows) {
        auto* caption = new QLabel(QString::fromUtf8(row.text), grpStats);
        caption->setObjectName(QString::fromUtf8(row.name));
        auto* value = new QLabel(grpStats);
        value->setObjectName(u"l%1"_s.arg(r + 1));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *row.value = value;
        grid->addWidget(caption, r, 0);
        grid->addWidget(value, r, 1);
        ++r;
    }
    // The empty row below the table takes the spare height, so the lines stay together at the top.
    grid->setRowStretch(r, 1);
    top->addWidget(grpStats);

    auto* bottom = new QHBoxLayout;
    box->addLayout(bottom);
    const auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Keeps these buttons from becoming the default one when focused; Close is made the
        // default explicitly.
        b->setAutoDefault(false);
        return b;
    };
    cmdHideStats = button(u"cmdHideStats"_s, u"Hide statistics"_s);
    cmdShowStats = button(u"cmdShowStats"_s, u"Show statistics"_s);
    cmdShowStats->hide();
    chkPopupVerses = new QCheckBox(u"Popup verse when mouse hovers over the tree"_s, this);
    chkPopupVerses->setObjectName(u"chkPopupVerses"_s);
    cmdClose = button(u"cmdClose"_s, u"Close"_s);
    cmdClose->setDefault(true);
    bottom->addWidget(cmdHideStats);
    bottom->addWidget(cmdShowStats);
    bottom->addWidget(chkPopupVerses);
    bottom->addStretch(1);
    bottom->addWidget(cmdClose);

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(u"mnuPopup"_s);
    cmdDelete = mnuPopup->addAction(u"Delete..."_s);
    cmdDelete->setObjectName(u"cmdDelete"_s);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    connect(cmdHideStats, &QPushButton::clicked, this, &TfrmViewXRefs::cmdHideStatsClick);
    connect(cmdShowStats, &QPushButton::clicked, this, &TfrmViewXRefs::cmdShowStatsClick);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdDelete, &QAction::triggered, this, &TfrmViewXRefs::cmdDeleteClick);
    // The clicked signal comes from the reader only. SetXRefs calls setChecked, which does not
    // raise it, so showing a stored or forced state does not overwrite the setting.
    connect(chkPopupVerses, &QCheckBox::clicked, this, [this](bool on) {
        if (iniFile)
            iniFile->WriteBool(xrv::kGeneral, xrv::kPopupKey, on);
    });
    vt->OnChange = [this](TVirtualStringTreeEx*, const QModelIndex& node) { NodeSelected(node); };
    // Opening a chapter brings verse rows into view, the only ones with text in the target
    // columns, so the widths are fitted again then.
    connect(vt, &QTreeView::expanded, this, [this](const QModelIndex& node) {
        if (node.data(LevelRole).toInt() == 1)
            FitColumns();
    });

    SetXRefs(nullptr);
}

TfrmViewXRefs::~TfrmViewXRefs()
{
    // The delegate and the event filter must not see a tree being torn down.
    if (vt) {
        vt->viewport()->removeEventFilter(this);
        vt->OnChange = nullptr;
    }
}

// Takes a new set, or null for none, and forgets the pending delete and the last previewed place,
// which belong to the old tree. Volume and iniFile are read here for the check box and the hidden
// totals, so they should be in place before the call.
void TfrmViewXRefs::SetXRefs(TBXrefs* xrefs)
{
    RefreshViews = false;
    FXRefs = xrefs;
    FDelNode = QPersistentModelIndex();
    FDelTarget = false;
    xref2del = {};
    FTipBCVR = {};
    FDarkBackground = GlobalSkins::IsDarkColor(vt->Color());
    // The colours go in before the reset, so the new rows are first painted with the right ones.
    FModel->SetColors(FDarkBackground, vt->Colors().DisabledColor);
    {
        TBusyCursor busy;
        FModel->Reset(xrefs);
    }
    FitColumns();
    // Only hides; false keeps a setting that was just read from being written back.
    if (iniFile && iniFile->ReadBool(xrv::kGeneral, xrv::kHideStatsKey, false))
        HideStats(false);
    // Popups need a volume: without one the box is off and disabled whatever is stored. With one,
    // a missing setting counts as on.
    chkPopupVerses->setChecked(Volume && (!iniFile || iniFile->ReadBool(xrv::kGeneral, xrv::kPopupKey, true)));
    chkPopupVerses->setEnabled(Volume != nullptr);
    FModel->SetTitle(xrefs ? xrefs->Description() : QString());
    UpdateStats();
}

void TfrmViewXRefs::SetReadOnly(bool readOnly) { FIsReadOnly = readOnly; }

void TfrmViewXRefs::UpdateStats()
{
    TBusyCursor busy;
    int tot = 0, bk = 0, ch = 0, vs = 0, ot = 0, nt = 0;
    if (FXRefs) {
        FXRefs->GetStats1(tot, bk, ch, vs);
        FXRefs->GetStats2(ot, nt);
    }
    // Rounded half to even, as the averages always were.
    const auto average = [tot](int divisor) {
        // For example 5 references in 2 books give 2.5 and "2", while 7 in 2 give 3.5 and "4". A
        // divisor of 0, as with an empty set, shows a dash instead of dividing.
        return divisor == 0 ? u"-"_s : QString::number(qint64(std::nearbyint(double(tot) / divisor)));
    };
    l1->setText(QString::number(tot));
    l2->setText(QString::number(ot));
    l3->setText(QString::number(nt));
    l4->setText(QString::number(bk));
    l5->setText(QString::number(ch));
    l6->setText(QString::number(vs));
    l7->setText(average(bk));
    l8->setText(average(ch));
    l9->setText(average(vs));
}

void TfrmViewXRefs::FitColumns()
{
    for (int c = 0; c < FModel->columnCount(); ++c)
        vt->resizeColumnToContents(c);
}

void TfrmViewXRefs::HideStats(bool writeKey)
{
    grpStats->hide();
    cmdHideStats->hide();
    cmdShowStats->show();
    if (writeKey && iniFile)
        iniFile->WriteBool(xrv::kGeneral, xrv::kHideStatsKey, true);
}

void TfrmViewXRefs::cmdHideStatsClick() { HideStats(true); }

void TfrmViewXRefs::cmdShowStatsClick()
{
    // The totals are not kept up to date while the panel is hidden, so they are counted again
    // before it is shown.
    UpdateStats();
    grpStats->show();
    cmdShowStats->hide();
    cmdHideStats->show();
    if (iniFile)
        iniFile->WriteBool(xrv::kGeneral, xrv::kHideStatsKey, false);
}

// Puts the selected place into the header of the tree column. An invalid node, or no set, leaves
// the title as it was.
void TfrmViewXRefs::NodeSelected(const QModelIndex& node)
{
    if (!node.isValid() || !FXRefs)
        return;
    const TXNode* n = TXRefsTreeModel::Node(node);
    QString title;
    switch (n->level) {
    case 0:
        title = gc_Books[n->bi].name;
        break;
    case 1:
        title = gc_Books[n->bi].name + u' ' + QString::number(n->rec.ci);
        break;
    default:
        title = GlobalUtils::VerseTextRefFromBCV(TBCVR{n->Place(), TBCV{}}, 1);
        break;
    }
    FModel->SetTitle(title);
}

// Notes in FDelNode, FDelTarget and xref2del what cmdDeleteClick is to delete, and returns whether
// there is anything. Earlier choices are cleared first, so a refusal leaves nothing pending. A
// verse's target cell means that one pair; every other cell with a count means its whole book,
// chapter or verse.
bool TfrmViewXRefs::ChooseXRef2Del(const QModelIndex& node, int column)
{
    xref2del = {};
    FDelNode = QPersistentModelIndex();
    FDelTarget = false;
    if (FIsReadOnly || !FXRefs || !node.isValid() || node.model() != FModel)
        return false;
    TXNode* n = TXRefsTreeModel::Node(node);
    if (n->rec.count <= 0)
        return false;
    xref2del.fBCV = n->Place();
    if (n->level == 2 && column > 0) {
        const TBCVRs& targets = FModel->Targets(n);
        if (column - 1 < targets.size()) {
            // Taken as the set returned it, still in span form or 0, and not as the resolved range
            // the cell shows, because this value goes back to the set in DeleteSingle.
            xref2del.tBCV = targets.at(column - 1).tBCV;
            FDelTarget = true;
        }
    }
    // Persistent, because the menu opens without waiting and the choice has to survive until its
    // action is triggered. Column 0 stands for the node, as the column is already spent in
    // FDelTarget.
    FDelNode = node.siblingAtColumn(0);
    return true;
}

// Asks first, then deletes from the set, and touches the tree only when rows were really deleted,
// so the two stay in step after a failure.
void TfrmViewXRefs::cmdDeleteClick()
{
    if (!FXRefs || !FDelNode.isValid())
        return;
    TXNode* n = TXRefsTreeModel::Node(FDelNode);
    const bool single = FDelTarget && n->level == 2;
    const int count = single ? 1 : n->rec.count;
    const QString ask = _rcw(u"rc_xref_confirm_delete2"_s).replace(u"%d"_s, QString::number(count));
    // Cancel is the preselected button, so a hasty Enter deletes nothing.
    if (ShowMessageW(ask, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDOK)
        return;

    int rows = 0;
    try {
        TBusyCursor busy;
        // 3 is no level of the tree but stands for a single pair; the others are the node's own
        // level.
        switch (single ? 3 : n->level) {
        case 3:
            rows = FXRefs->DeleteSingle(xref2del);
            break;
        case 2:
            rows = FXRefs->DeleteAllOfVerse(n->Place());
            break;
        case 1:
            rows = FXRefs->DeleteAllOfChapter(n->Place());
            break;
        default:
            rows = FXRefs->DeleteAllOfBook(n->Place());
            break;
        }
    } catch (const std::exception& e) {
        debug(u"Cross-reference explorer: delete failed: "_s + QString::fromUtf8(e.what()));
        // An exception is traced and then treated like a delete that found nothing: both end in
        // the same message below.
        rows = 0;
    }
    if (rows <= 0) {
        ShowMessageW(single ? xrv::kFailedOne : xrv::kFailedMany, MB_OK | MB_ICONERROR, this);
        return;
    }

    // Let go before the rows are removed. The calls below may free n, so it must not be used after
    // them.
    FDelNode = QPersistentModelIndex();
    FTipBCVR = {};
    if (single)
        FModel->SingleDeleted(n, rows);
    else if (n->level == 2)
        FModel->VerseDeleted(n, n->rec.count);
    else if (n->level == 1)
        FModel->ChapterDeleted(n, n->rec.count);
    else
        FModel->BookDeleted(n);
    xref2del = {};
    FDelTarget = false;
    RefreshViews = true;
    if (!grpStats->isHidden())
        UpdateStats();
}

// Shows the text of the cell's verse or target range in the shared tip window and returns whether
// it did. Cells without a place, such as books and chapters, are refused.
bool TfrmViewXRefs::PreviewCell(const QModelIndex& index)
{
    const auto tip = ReaderLinkServices()->TipWindow;
    if (!tip || !tip->GetCanRender() || !index.isValid() || index.model() != FModel)
        return false;
    const TBCVR range = FModel->RangeOf(index);
    // Mouse moves arrive many times over one cell; comparing with the last range avoids rendering
    // the same verses each time. Opening the menu or deleting clears it, so the same cell can be
    // shown again.
    if (range.fBCV.isZero() || _BCVRsSame(range, FTipBCVR))
        return false;
    FTipBCVR = range;
    // The modifier keys held at this moment take part in choosing the volume, besides the dialog's
    // own and the default one.
    TVolume* vol = TVolume::ChooseVolume(Volume, g_volMgr ? g_volMgr->DefaultVolume() : nullptr, false, range.fBCV,
                                         QGuiApplication::queryKeyboardModifiers());
    if (!vol)
        return false;
    // A preview: whatever goes wrong goes to the trace, not to the reader
    // moving the pointer over the tree.
    try {
        tip->CacheVol = vol;
        tip->CacheBCVR = range;
        tip->CacheMD = nullptr;
        tip->PrepareFor(TCT_BIBLE);
        RenderVersesForPopup_Multi(tip->Content(), vol, {range}, {}, BVIniSection, true, true, false, QString(),
                                   false);
        tip->DisplayMe(vt);
    } catch (const std::exception& e) {
        debug(u"Cross-reference explorer: no verse popup: "_s + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Watches the viewport, since that is where a scrolling view gets its mouse events. Moves are
// passed on after the preview, so the tree still handles them.
bool TfrmViewXRefs::eventFilter(QObject* watched, QEvent* event)
{
    if (vt && watched == vt->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            if (chkPopupVerses->isChecked())
                PreviewCell(vt->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton && !FIsReadOnly) {
                const QModelIndex node = vt->indexAt(me->position().toPoint());
                if (ChooseXRef2Del(node, node.column())) {
                    // The verse popup is hidden first so that it does not cover the menu.
                    if (const auto tip = ReaderLinkServices()->TipWindow)
                        tip->HideMe(0);
                    FTipBCVR = {};
                    mnuPopup->popup(me->globalPosition().toPoint() + QPoint(5, 5));
                }
                // With deleting allowed, a right release ends here even when the cell offers
                // nothing to delete; in read-only mode it goes on to the tree.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
