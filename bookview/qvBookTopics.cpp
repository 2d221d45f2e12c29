/*
 * Shows a module's topics as a tree: a model that makes its nodes as they are asked for, a
 * delegate that paints each row with its child count, and a frame that joins both to the view. A
 * topic chosen by the user leaves the frame through TopicSelected, while a selection made by code
 * runs under FSilent and isn't announced. The nodes keep child counts, so SetModule has to be
 * called again after topics are added or removed. The event filter notes each left press before
 * the tree handles it, for a later drag, and starts previews as the mouse moves.
 */
#include "qvBookTopics.h"

#include "qvFormTranslator.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvFrameUtils.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvQtColors.h"
#include "qvRvBookUtil.h"
#include "qvTextMetrics.h"
#include "qvTopicContent.h"
#include "qvVirtualStringTreeEx.h"
#include "qvTipWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The saved tree state, shared by every frame.
QList<int> FTS_TIDs;
// Scroll bar values, written by SaveTreeState unless it is asked for the selection alone. There is
// one set for all frames, so the last one to save wins.
int FTS_YOff = 0;
int FTS_XOff = 0;

// Marks a tree as a topics tree for drops.
constexpr int kTopicsTreeTag = 387234;

}  // namespace

// ---- Model ----

struct TBookTopicsModel::TNode {
    // Zero for the root, which is no topic; its children are the module's top level, asked for as
    // children of 0.
    int tid = 0;
    int row = 0;
    int AbsIdx = -1;
    TNode* parent = nullptr;
    int childCount = -1;  // -1 until asked
    int meta = -1;        // a link ("meta") topic: -1 until asked, else 0 or 1
    // One slot for each child, null until Child fills it. Nodes live on the heap so that their
    // addresses stay the same, as model indexes carry them as plain pointers.
    std::vector<std::unique_ptr<TNode>> children;
};

TBookTopicsModel::TBookTopicsModel(QObject* parent) : QAbstractItemModel(parent), FRoot(std::make_unique<TNode>()) {}

TBookTopicsModel::~TBookTopicsModel() = default;

// Indexes point into the nodes, so the old nodes are dropped between the begin and the end of a
// reset, when views let go of their indexes. Setting the same module again forgets the counts and
// link marks kept in the nodes; null gives an empty tree.
void TBookTopicsModel::SetModule(TModule* md)
{
    beginResetModel();
    FModule = md;
    FRoot = std::make_unique<TNode>();
    endResetModel();
}

TBookTopicsModel::TNode* TBookTopicsModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : FRoot.get();
}

// Asks the module once and keeps the number in the node. The slots are sized here without making
// child nodes, so a large tree costs a node just where it is visited.
int TBookTopicsModel::ChildCount(TNode* node) const
{
    if (node->childCount < 0) {
        if (!FModule)
            node->childCount = 0;
        else if (node == FRoot.get())
            node->childCount = FModule->GetChildCount(0);
        else
            node->childCount = FModule->GetTopicHasChildren(node->tid) ? FModule->GetChildCount(node->tid) : 0;
        node->children.resize(size_t(node->childCount));
    }
    return node->childCount;
}

// Calling ChildCount in the range check also sizes the slots, so it must come before a slot is
// taken. Without a module the count is 0 and the check returns before FModule is used.
TBookTopicsModel::TNode* TBookTopicsModel::Child(TNode* parent, int row) const
{
    if (row < 0 || row >= ChildCount(parent))
        return nullptr;
    std::unique_ptr<TNode>& slot = parent->children[size_t(row)];
    if (!slot) {
        slot = std::make_unique<TNode>();
        slot->parent = parent;
        slot->row = row;
        slot->tid = FModule->GetChildTopicId(parent == FRoot.get() ? 0 : parent->tid, row);
    }
    return slot.get();
}

QModelIndex TBookTopicsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0)
        return {};
    TNode* node = Child(NodeOf(parent), row);
    return node ? createIndex(row, 0, node) : QModelIndex();
}

// Top-level nodes have the root as parent and the root has no index, so they give an invalid one.
// Otherwise the row is the parent's own place, not the child's.
QModelIndex TBookTopicsModel::parent(const QModelIndex& child) const
{
    TNode* node = NodeOf(child);
    if (!child.isValid() || !node->parent || node->parent == FRoot.get())
        return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int TBookTopicsModel::rowCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : ChildCount(NodeOf(parent));
}

int TBookTopicsModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// Answers for a topic without counting its children or making their nodes, so the tree can draw
// the expand mark of a row nobody has opened.
bool TBookTopicsModel::hasChildren(const QModelIndex& parent) const
{
    TNode* node = NodeOf(parent);
    if (node == FRoot.get())
        return ChildCount(node) > 0;
    return FModule && FModule->GetTopicHasChildren(node->tid);
}

int TBookTopicsModel::TopicId(const QModelIndex& index) const
{
    return index.isValid() ? NodeOf(index)->tid : 0;
}

// In commentaries the blanks at the end of a subject tell its depth: two put four spaces in front,
// one puts two, none leaves the subject as it is. Two are tested first, because such a subject
// ends in a single blank as well.
QString TBookTopicsModel::DisplaySubject(const QString& subject) const
{
    if (!FModule || FModule->GetModType() != mtCmt)
        return subject;
    if (subject.endsWith(u"  "_s))
        return u"    "_s + subject;
    if (subject.endsWith(u' '))
        return u"  "_s + subject;
    return subject;
}

// Subject, font and colour are worked out from the module at each call, so a renamed topic shows
// with the next repaint. Only the link mark is kept in the node.
QVariant TBookTopicsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !FModule)
        return {};
    const int tid = NodeOf(index)->tid;
    const bool children = FModule->GetTopicHasChildren(tid);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return DisplaySubject(FModule->GetTopicSubject(tid));
    case TopicIdRole:
        return tid;
    case StaticTextRole:
        return children ? u"["_s + QString::number(FModule->GetChildCount(tid)) + u"]"_s : QString();
    case LinkFlagRole:
        return ShowsLinkFlag(NodeOf(index));
    case Qt::DecorationRole:
        // Image 0 of the link-flag list in every slot but the state slot.
        return ShowsLinkFlag(NodeOf(index)) ? QVariant(LinkFlagIcon()) : QVariant();
    case Qt::FontRole:
    case Qt::ForegroundRole: {
        QFont f;
        f.setBold(children);
        QVariant color;
        const QString subject = FModule->GetTopicSubject(tid);
        const bool memoryOnly = FModule->IsMemoryNodeOnly(tid);
        const bool noContent = memoryOnly || !FModule->TopicHasContent(tid);
        const TColor cmtColor = DarkBackground ? TEXTCOLOR_CMT_LIGHT : TEXTCOLOR_CMT;
        // With atsNone the blanks at the end of the subject choose the look as well: two give
        // plain text, one bold, none bold in the commentary colour. A subject of one character or
        // less keeps the starting weight, bold if it has children.
        if (FModule->GetModType() == mtCmt && FModule->AlphaTree() == atsNone) {
            if (subject.size() > 1) {
                if (subject.endsWith(u"  "_s)) {
                    f.setBold(false);
                } else if (subject.endsWith(u' ')) {
                    f.setBold(true);
                } else {
                    f.setBold(true);
                    color = ToQColor(cmtColor);
                }
            }
        } else if (FModule->GetModType() == mtCmt) {
            // In the other commentary trees a colon separates verses from headings. "John 3:16" is
            // plain, "John 3" ends in a digit and is bold in the normal text colour, and "John" is
            // bold in the commentary colour, as is an empty subject.
            const QString t = subject.trimmed();
            if (!t.contains(u':')) {
                f.setBold(true);
                color = ToQColor(!t.isEmpty() && t.back().isDigit() ? g_clSknListNormalText : cmtColor);
            } else {
                f.setBold(false);
            }
        }
        // A topic without content of its own (or only made up for the tree)
        // reads as italic alone, whatever weight the rules above gave it.
        if (noContent) {
            f.setBold(false);
            f.setItalic(true);
            if (memoryOnly)
                color = ToQColor(g_clSknListDisabledText);
        }
        // With no rule for the colour the variant stays invalid, which TopicRowColorsFor reads as
        // the tree's own font colour.
        return role == Qt::FontRole ? QVariant(f) : color;
    }
    default:
        return {};
    }
}

// The answer kept in meta lasts until SetModule makes new nodes, so a change of a topic's content
// type shows after that. Ids of 0 or below get no flag.
bool TBookTopicsModel::ShowsLinkFlag(TNode* node) const
{
    if (!ShowTopicFlags || !FModule || FModule->GetHideBookmarkFlags() || node->tid <= 0)
        return false;
    // The content type is read from the file once per node: rows are
    // painted over and over.
    if (node->meta < 0)
        node->meta = TTopicContent(*FModule).IsMetaTopic(node->tid) ? 1 : 0;
    return node->meta == 1;
}

// Drawn on the first call and then shared: a QPixmap needs the running application, which a
// constant at namespace level could come before.
QIcon TBookTopicsModel::LinkFlagIcon()
{
    // A small pennant on a pole: the topic leads to another topic.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
        p.drawLine(QPointF(4, 2), QPointF(4, 14));
        QPainterPath flag;
        flag.moveTo(4.5, 2.5);
        flag.lineTo(13.5, 5.5);
        flag.lineTo(4.5, 8.5);
        flag.closeSubpath();
        p.setPen(QPen(QColor(0x1a, 0x4f, 0x9c), 1));
        p.setBrush(QColor(0x2f, 0x7c, 0xe0));
        p.drawPath(flag);
        return QIcon(pm);
    }();
    return icon;
}

// Depth first, a parent before its children. Nodes are made on the way, so a search for a topic
// that isn't there makes the nodes of the whole tree before it gives up.
QModelIndex TBookTopicsModel::FindIn(TNode* node, const QModelIndex& nodeIndex, int tid) const
{
    const int n = ChildCount(node);
    for (int i = 0; i < n; ++i) {
        TNode* c = Child(node, i);
        const QModelIndex ci = createIndex(i, 0, c);
        if (c->tid == tid)
            return ci;
        if (FModule->GetTopicHasChildren(c->tid))
            if (QModelIndex found = FindIn(c, ci, tid); found.isValid())
                return found;
    }
    Q_UNUSED(nodeIndex);
    return {};
}

QModelIndex TBookTopicsModel::FindTopic(int tid) const
{
    if (!FModule || tid == 0)
        return {};
    return FindIn(FRoot.get(), {}, tid);
}

// Makes the nodes of the whole tree with a stack of its own instead of recursion, and returns
// their number without the root. Two top topics, the first with three children, give 2 + 3 = 5.
// Children are pushed last to first, so they are taken off in tree order.
int TBookTopicsModel::InitializeAll() const
{
    if (!FModule)
        return 0;
    int count = 0;
    std::vector<TNode*> stack{FRoot.get()};
    while (!stack.empty()) {
        TNode* n = stack.back();
        stack.pop_back();
        const int c = ChildCount(n);
        for (int i = c - 1; i >= 0; --i) {
            stack.push_back(Child(n, i));
            ++count;
        }
    }
    return count;
}

// ---- Painting: the child count follows the text in the book colour ----

TopicRowColors TopicRowColorsFor(const TVirtualStringTreeEx* tree, bool selected, bool hot, const QVariant& foreground)
{
    // A plain row returns early with its back colour left at the default. Hot wins over selected
    // when both hold. A tree with its own colours gets a shifted shade of them, others the skin's
    // list colours; a text colour given by the model is kept up to the check for readability.
    TopicRowColors c;
    const bool custom = tree->CustomColorBool();
    c.text = foreground.isValid() ? FromQColor(foreground.value<QColor>()) : tree->FontColor();
    if (hot) {
        c.back = custom ? GlobalSkins::AdjustBrightness(tree->Color(), TBookTopicsModel::kHotShift) : g_clSknListHot;
        if (!foreground.isValid())
            c.text = custom ? tree->FontColor() : g_clSknListHotText;
    } else if (selected) {
        c.back =
            custom ? GlobalSkins::AdjustBrightness(tree->Color(), TBookTopicsModel::kSelectedShift) : g_clSknListChecked;
        if (!foreground.isValid())
            c.text = custom ? tree->FontColor() : g_clSknListCheckedText;
    } else {
        return c;
    }
    // The kind colours were chosen for the plain row: on the hot or
    // selected row a colour that cannot be read gives way to black or white.
    c.text = ReadableTextColor(c.text, c.back);
    return c;
}

namespace {

class TTopicDelegate : public QStyledItemDelegate {
public:
    TTopicDelegate(TfmBookTopics* frame) : QStyledItemDelegate(frame), FFrame(frame) {}

    // The width grows by the child count drawn after the text, with its leading blank and 4
    // pixels, as the style knows nothing of it. The height is the frame's, the same for each row,
    // which setUniformRowHeights relies on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(FFrame->NodeHeight());
        const QString stat = index.data(StaticTextRole).toString();
        if (!stat.isEmpty())
            s.rwidth() += option.fontMetrics.horizontalAdvance(u' ' + stat) + 4;
        return s;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const auto* tree = static_cast<const TVirtualStringTreeEx*>(FFrame->vt);
        const QStyle* style = tree->style();
        // The tree paints as a popup does: always in its focused colours,
        // whichever window has the focus.
        const TopicRowColors colors = TopicRowColorsFor(tree, opt.state & QStyle::State_Selected,
                                                        opt.state & QStyle::State_MouseOver,
                                                        index.data(Qt::ForegroundRole));
        // The colours were taken from the state above; the flags go now, or the style would paint
        // its own selection over them.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
        if (colors.back != clNone)
            opt.backgroundBrush = ToQColor(colors.back);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            opt.palette.setColor(g, QPalette::Text, ToQColor(colors.text));
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, tree);

        const QString stat = index.data(StaticTextRole).toString();
        if (stat.isEmpty())
            return;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, tree);
        const QFontMetrics fm(opt.font);
        // The count starts 6 pixels after the subject, measured with the row's own font, since
        // that may be bold while the count is drawn plain.
        const int textRight = textRect.left() + fm.horizontalAdvance(opt.text) + 6;
        p->save();
        QFont f = opt.font;
        f.setBold(false);
        f.setItalic(false);
        p->setFont(f);
        TColor statColor = FFrame->DarkBackground() ? TEXTCOLOR_BOOK_LIGHT : TEXTCOLOR_BOOK;
        if (colors.back != clNone)
            statColor = ReadableTextColor(statColor, colors.back);
        p->setPen(ToQColor(statColor));
        p->drawText(QRect(textRight, opt.rect.top(), opt.rect.right() - textRight, opt.rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft, stat);
        p->restore();
    }

private:
    TfmBookTopics* FFrame;
};

}  // namespace

// ---- Frame ----

TfmBookTopics::TfmBookTopics(QWidget* owner) : QFrame(owner)
{
    setObjectName(u"fmTopics"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    vt = new TVirtualStringTreeEx(this);
    vt->setObjectName(u"vt"_s);
    vt->setProperty("Tag", kTopicsTreeTag);
    vt->setHeaderHidden(true);
    vt->setUniformRowHeights(true);
    vt->setIndentation(6 + 10);
    vt->setMouseTracking(true);
    vt->setSelectionMode(QAbstractItemView::SingleSelection);
    FModel = new TBookTopicsModel(this);
    vt->setModel(FModel);
    vt->setItemDelegate(new TTopicDelegate(this));
    // Mouse and tooltip events reach the viewport but keys reach the tree, so the filter sits on
    // both.
    vt->viewport()->installEventFilter(this);
    vt->installEventFilter(this);
    box->addWidget(vt);
    // Connected after setModel, because that call gives the view a new selection model. A change
    // to no node isn't announced.
    connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        if (!FSilent && cur.isValid())
            Q_EMIT TopicSelected(FModel->TopicId(cur));
    });
}

TfmBookTopics::~TfmBookTopics() = default;

void TfmBookTopics::SetDarkBackground(bool dark)
{
    FModel->DarkBackground = dark;
    vt->viewport()->update();
}

bool TfmBookTopics::DarkBackground() const
{
    return FModel->DarkBackground;
}

// Gives 18 pixels times the scale, so 23 at 1.25 (22.5 rounded away from zero). A module's own
// font size can raise this to the measured text height plus 2 but never lower it.
int TfmBookTopics::NodeHeightFor(TModule* md, qreal dpiScale)
{
    const int base = int(std::lround(18 * dpiScale));
    if (!md || md->GetCustomSubjectsFontSize() <= 0)
        return base;
    QString font = md->GetCustomSubjectsFontParsed();
    if (font.isEmpty() || font == u"Default"_s)
        font = u"Segoe UI"_s;
    return std::max(base, GlobalUtils::GetTextHeightW(font, md->GetCustomSubjectsFontSize(), u"Wqj"_s) + 2);
}

// The font starts from the frame's own, so nothing of the last module's font is carried over. Row
// height and flag setting are in place before the model is reset, since the new rows are laid out
// and painted with both.
void TfmBookTopics::SetModule(TModule* md)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFont f = font();
    if (md && !md->GetCustomSubjectsFontParsed().isEmpty())
        f.setFamily(md->GetCustomSubjectsFontParsed());
    if (md && md->GetCustomSubjectsFontSize() > 0)
        f.setPointSize(md->GetCustomSubjectsFontSize());
    vt->setFont(f);
    FNodeHeight = NodeHeightFor(md, Utils::GetDPIMultiplierForHandle(this));
    FModel->ShowTopicFlags = g_TopicHyperlinkFlag;
    FModel->SetModule(md);
    QApplication::restoreOverrideCursor();
}

// Opens the parents of the topic and selects it. A topic already selected returns at once, so the
// tree doesn't jump under the user, and one not found leaves the selection as it was.
void TfmBookTopics::SetTopicID(int tid)
{
    if (tid == 0)
        return;
    const QModelIndexList sel = vt->selectionModel()->selectedIndexes();
    if (!sel.isEmpty() && FModel->TopicId(sel.first()) == tid)
        return;
    const QModelIndex idx = FModel->FindTopic(tid);
    if (!idx.isValid())
        return;
    for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent())
        vt->expand(p);
    vt->scrollTo(idx, QAbstractItemView::PositionAtCenter);
    // The caller already knows the topic; without this the selection would go out as
    // TopicSelected, as if the user had chosen it.
    FSilent = true;
    vt->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    FSilent = false;
}

void TfmBookTopics::ClearTopicSelection()
{
    FSilent = true;
    vt->selectionModel()->clear();
    FSilent = false;
}

int TfmBookTopics::SelectedTopicID() const
{
    const QModelIndexList sel = vt->selectionModel()->selectedIndexes();
    return sel.isEmpty() ? 0 : FModel->TopicId(sel.first());
}

namespace {

// The topics of nodes in tree order (nodes without a topic left out).
QList<int> TopicsInTreeOrder(const TBookTopicsModel* model, QModelIndexList rows)
{
    const auto path = [](QModelIndex i) {
        QList<int> p;
        for (; i.isValid(); i = i.parent())
            p.prepend(i.row());
        return p;
    };
    std::sort(rows.begin(), rows.end(), [&](const QModelIndex& a, const QModelIndex& b) { return path(a) < path(b); });
    QList<int> ids;
    for (const QModelIndex& i : std::as_const(rows))
        if (const int tid = model->TopicId(i))
            ids.append(tid);
    return ids;
}

}  // namespace

QList<int> TfmBookTopics::SelectedTopicIDs() const
{
    return TopicsInTreeOrder(FModel, vt->selectionModel()->selectedRows());
}

// Returns the topics a drag carries. By then the press may have changed the tree's selection, so
// the state noted in eventFilter decides: with 3, 5 and 7 selected, a press on 5 takes all three
// again, a press on 9 takes 9 alone. The noted press is used up by the call.
QList<int> TfmBookTopics::TakeDragSelection()
{
    if (std::exchange(FPressOnNoNode, false)) {
        // A press below the rows points at no topic; with a modifier held
        // the tree kept its selection, which the reader did not point at.
        FSelectionBeforePress.clear();
        return {};
    }
    // No press is on record, or its node has gone with a rebuilt tree: what is selected now
    // counts.
    if (!FPressNode.isValid())
        return SelectedTopicIDs();
    QItemSelection take;
    if (FPressNodeWasSelected) {
        // Nodes gone since (the tree was rebuilt) are left out.
        for (const QItemSelectionRange& r : std::as_const(FSelectionBeforePress))
            if (r.isValid())
                take.append(r);
    } else {
        take.select(FPressNode, FPressNode);
    }
    FPressNode = QPersistentModelIndex();
    FSelectionBeforePress.clear();
    // The owner already shows the pressed node's topic: the current node
    // stays, and nobody is told again.
    FSilent = true;
    vt->selectionModel()->select(take, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FSilent = false;
    return SelectedTopicIDs();
}

void TfmBookTopics::SaveTreeState(bool SelectionOnly)
{
    if (!SelectionOnly) {
        FTS_YOff = vt->verticalScrollBar()->value();
        FTS_XOff = vt->horizontalScrollBar()->value();
    }
    FTS_TIDs.clear();
    for (const QModelIndex& i : vt->selectionModel()->selectedIndexes())
        FTS_TIDs.append(FModel->TopicId(i));
}

void TfmBookTopics::RestoreTreeState(const QList<int>& ids)
{
    // Only nodes the tree has made count: topics that are gone, or not yet
    // reached, are passed over.
    QList<int> wanted = FTS_TIDs + ids;
    FSilent = true;
    QItemSelection selection;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int n = FModel->rowCount(parent);
        for (int i = 0; i < n; ++i) {
            const QModelIndex c = FModel->index(i, 0, parent);
            if (wanted.contains(FModel->TopicId(c)))
                selection.select(c, c);
            if (vt->isExpanded(c))
                walk(c);
        }
    };
    walk({});
    vt->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    FSilent = false;
    // Set after the selection, so the saved offsets have the last word.
    vt->verticalScrollBar()->setValue(FTS_YOff);
    vt->horizontalScrollBar()->setValue(FTS_XOff);
}

void TfmBookTopics::ClearSavedTreeState()
{
    FTS_TIDs.clear();
    FTS_YOff = FTS_XOff = 0;
}

// The frame's own Config goes before the shared one; with neither, or without the entry, tips are
// allowed.
bool TfmBookTopics::TipsAllowed() const
{
    TMemIniFile* ini = Config ? Config : iniFile.get();
    return !ini || ini->ReadBool(u"general"_s, u"show.tips.on.book.topics.tree"_s, true);
}

namespace {

// The tip's link handler while it shows a topics-tree preview: a link
// clicked in that preview goes to the reader of the tree's view, as if
// clicked there. The shared tip has one handler; whatever handler it had
// keeps every other preview (the document shown is not the topic's).
struct TTopicTipLinks {
    std::function<void(QTextBrowser*, QPointF)> other;
    QPointer<QTextDocument> shown;  // the preview rendered last
    // Becomes null when the frame goes; the handler stays in the shared tip, so a click may come
    // later than that.
    QPointer<TfmBookTopics> frame;

    void operator()(QTextBrowser* reader2, QPointF docPos) const
    {
        if (!shown || reader2->document() != shown.data()) {
            if (other)
                other(reader2, docPos);
            return;
        }
        if (!frame || !frame->AssocReader || !frame->AssocLink)
            return;
        // An exact hit gives -1 where no text lies under the click, so a click beside the words
        // does nothing.
        const int pos = reader2->document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
        if (pos < 0)
            return;
        const QTextBlock block = reader2->document()->findBlock(pos);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (pos < f.position() || pos >= f.position() + f.length())
                continue;
            const QTextCharFormat cf = f.charFormat();
            const QString href = cf.isAnchor() ? cf.anchorHref() : cf.stringProperty(RichProp::Tag);
            if (!href.isEmpty())
                frame->AssocLink(href, f.text());
            return;
        }
    }
};

}  // namespace

// Shows the topic under the mouse in the shared tip. ShowPopups 1 does so on hovering, 2 asks for
// Ctrl as well, other values turn it off.
void TfmBookTopics::PreviewTopic(const QModelIndex& index, Qt::KeyboardModifiers mods)
{
    if (!(ShowPopups == 1 || (ShowPopups == 2 && (mods & Qt::ControlModifier))))
        return;
    TModule* md = FModel->Module();
    const int tid = FModel->TopicId(index);
    if (!md || tid == 0 || !TipWindow || !TipsAllowed())
        return;
    // Module and topic in one cache value.
    const qint64 cache = (qint64(md->Serial()) << 32) | quint32(tid);
    // Mouse moves over a row call this again and again, and the same topic stops here. Module
    // serial 3 and topic 7 give 3 * 2^32 + 7, which keeps equal ids of two modules apart. The
    // value is stored before drawing, so a topic that fails isn't tried again at each move.
    if (TipWindow->CacheTID() == cache)
        return;
    TipWindow->SetCacheTID(cache);
    TipWindow->PrepareFor(TCT_BOOK);
    TRenderTopicOptions opts;
    opts.title = true;
    opts.ReplaceSELFlinks = true;
    try {
        if (!RvBookUtil::RenderTopic(TipWindow->Content(), TipWindow->Content().root(), tid, md, opts))
            return;
    } catch (const std::exception& e) {
        // A topic that cannot be drawn shows no preview; reading it is the
        // reader's next step and reports the error there.
        qWarning("topic preview: %s", e.what());
        return;
    }
    TipWindow->Anchor = TTopicContent(*md).GetMetaLinkAnchor(tid);
    if (AssocReader) {
        // The old handler is wrapped once: at later previews the target is already a
        // TTopicTipLinks and just its document and frame are renewed, so wrappers don't pile up.
        auto* links = TipWindow->OnLinkClick.target<TTopicTipLinks>();
        if (!links) {
            TipWindow->OnLinkClick = TTopicTipLinks{std::move(TipWindow->OnLinkClick), {}, {}};
            links = TipWindow->OnLinkClick.target<TTopicTipLinks>();
        }
        links->shown = &TipWindow->Content();
        links->frame = this;
    }
    TipWindow->DisplayMe(vt);
}

QString TfmBookTopics::DiagnosticsText(const QModelIndex& index) const
{
    TModule* md = FModel->Module();
    if (!md || !index.isValid())
        return {};
    const int tid = FModel->TopicId(index);
    return u"Module: \""_s + md->Abbrev() + u"\", Topid: \""_s + md->GetTopicSubject(tid) + u"\", Topic id: \""_s +
           QString::number(tid) + u"\""_s;
}

// Watches the tree without taking events from it, apart from tooltips and the double click with
// Shift and Ctrl on a topic, which end here.
bool TfmBookTopics::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == vt->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Taken before the tree makes its selection of the press.
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                const QModelIndex idx = vt->indexAt(me->position().toPoint());
                FPressNode = idx;
                FPressOnNoNode = !idx.isValid();
                FPressNodeWasSelected = idx.isValid() && vt->selectionModel()->isSelected(idx);
                FSelectionBeforePress = vt->selectionModel()->selection();
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QModelIndex idx = vt->indexAt(me->position().toPoint());
            FHoverTopicID = FModel->TopicId(idx);
            // indexAt also answers for the indent in front of a node; the rectangle check keeps
            // the preview to the item itself.
            if (idx.isValid() && vt->visualRect(idx).contains(me->position().toPoint()))
                PreviewTopic(idx, me->modifiers());
        } else if (event->type() == QEvent::Leave) {
            FHoverTopicID = 0;
        } else if (event->type() == QEvent::ToolTip) {
            auto* he = static_cast<QHelpEvent*>(event);
            // The text is wrapped to the tree's width, but to at least 400, and the event is
            // reported as handled even over empty space, so no other tooltip appears.
            const QModelIndex idx = vt->indexAt(he->pos());
            if (idx.isValid()) {
                const QString text = WrapString(idx.data().toString(), std::max(400, vt->width()));
                QToolTip::showText(he->globalPos(), text, vt);
            }
            return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QModelIndex idx = vt->currentIndex();
            if ((me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) ==
                    (Qt::ShiftModifier | Qt::ControlModifier) &&
                idx.isValid() && FModel->Module()) {
                TModule* md = FModel->Module();
                const int tid = FModel->TopicId(idx);
                ShowMessageW(u"Module: %1\rTopic ID: %2\rTopic: %3\rSize: %4KB"_s.arg(md->Abbrev())
                                 .arg(tid)
                                 .arg(md->GetTopicSubject(tid))
                                 .arg(md->GetTopicSize(tid) / 1024),
                             MB_OK | MB_ICONINFORMATION, this);
                return true;
            }
        }
    } else if (watched == vt && event->type() == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Tested on release and with Shift ignored; the key still goes on to the tree.
        if (ke->key() == Qt::Key_Insert &&
            (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == (Qt::ControlModifier | Qt::AltModifier))
            ShowMessageW(DiagnosticsText(vt->currentIndex()), MB_OK, this);
    }
    return QFrame::eventFilter(watched, event);
}
