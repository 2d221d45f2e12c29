/*
 * Shows Bibles as rows of a table and lets the reader check, restyle, sort and move them, changing
 * just the in-memory rows. The rows live in the model's vector; the frame's commands and the two
 * cell editors change them there and then announce the change so that the view repaints. Sorting
 * and moving both come down to a permutation of old row numbers, which Reorder applies to the
 * rows, the persistent indexes and the focused row together. The default Bible is held twice, in
 * the frame and in the model, and both must be set together.
 */
#include "uFmBibleTexts.h"

#include "qvFontCombos.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvPrompt.h"
#include "qvConst.h"
#include "qvVirtualStringTreeEx.h"
#include "qvVolume.h"
#include "uFrmOptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>

using namespace Qt::StringLiterals;

// ---- Helpers ----

std::vector<int> MoveSelectedBlocks(int count, const QList<int>& selected, bool up)
{
    // A negative count is taken as 0: the result is empty and the loops below do nothing.
    std::vector<int> order(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // One flag per row makes the order of the selection and duplicates in it irrelevant, and lets
    // the loop find runs by looking at neighbours.
    std::vector<bool> sel(order.size(), false);
    for (int r : selected)
        if (r >= 0 && r < count)
            sel[size_t(r)] = true;
    // Each run of selected rows trades places with the unselected row beside
    // it; a run at the edge (or beside another run, which cannot happen
    // after merging runs) stays.
    int i = 0;
    // Example with count 5 and rows 1 and 2 selected: moving up gives 1, 2, 0, 3, 4 and moving
    // down gives 0, 3, 1, 2, 4. The order starts as 0, 1, 2, 3, 4 and one pass over the flags is
    // enough.
    while (i < count) {
        if (!sel[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < count && sel[size_t(j + 1)])
            ++j;
        // The row above a run is known to be unselected, or the run would have begun there, so the
        // edge of the table is all that needs testing. Likewise j stopped because row j + 1 is
        // unselected or past the end.
        if (up && i > 0) {
            const int other = order[size_t(i - 1)];
            // Source and target overlap. Copying forwards is right here because the target starts
            // before the source.
            std::copy(order.begin() + i, order.begin() + j + 1, order.begin() + i - 1);
            order[size_t(j)] = other;
        } else if (!up && j + 1 < count) {
            const int other = order[size_t(j + 1)];
            // The target ends after the source, so the copy has to run from the back; a forward
            // copy would overwrite entries before they were read.
            std::copy_backward(order.begin() + i, order.begin() + j + 1, order.begin() + j + 2);
            order[size_t(i)] = other;
            // The row moved in from below is not part of a later run.
            i = j + 2;
            continue;
        }
        i = j + 1;
    }
    return order;
}

// The result has to match the size list's entries letter for letter, because the size editor finds
// its current entry by this text.
QString FormatRelativeSize(int size) { return size > 0 ? u"+%1"_s.arg(size) : QString::number(size); }

QStringList FontSizeEntries()
{
    // There are 61 entries, and size n stands at position n + 30, so 0 is at position 30.
    QStringList l;
    for (int i = -30; i <= 30; ++i)
        l << FormatRelativeSize(i);
    return l;
}

// ---- Model ----

QVariant TBibleTextsModel::data(const QModelIndex& index, int role) const
{
    // An index beyond the current rows gets an empty value instead of a read past the end of
    // m_rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TBibleTextRec& r = m_rows[size_t(index.row())];
    if (role == Qt::CheckStateRole && index.column() == 0)
        return r.checked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Column 0 has no text of its own: it takes the default branch and ends as the single
        // blank, like an empty title or font.
        QString text;
        switch (index.column()) {
        case 1: text = r.description; break;
        case 2: text = r.vol ? r.vol->LongDescription : QString(); break;
        case 3: text = r.Font; break;
        case 4: text = FormatRelativeSize(r.RelevantFontSize); break;
        default: break;
        }
        // An empty cell shows one blank.
        return text.isEmpty() ? u" "_s : text;
    }
    // A Bible whose verse rules were refused when it opened says so on its
    // titles: a warning sign, and the sentence as the tip.
    if (r.vol && (index.column() == 1 || index.column() == 2) && !r.vol->RefusedRules().isEmpty()) {
        // Both title columns give the tip, but the icon appears in the short title alone. Roles
        // not answered here fall through to the font test below.
        if (role == Qt::ToolTipRole)
            return r.vol->RefusedRules();
        if (role == Qt::DecorationRole && index.column() == 1)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    // Bold follows the current row and covers all its cells; the underline marks the two titles of
    // the default Bible. The test of r.vol keeps rows without a Bible from matching when no
    // default is set.
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(index.row() == FocusedRow);
        f.setUnderline(r.vol && r.vol == DefaultVolume && (index.column() == 1 || index.column() == 2));
        return f;
    }
    return {};
}

// Accepts check marks in column 0 and nothing else. Font and size reach the rows through the
// frame's SetRowFont and SetRowSize instead.
bool TBibleTextsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    TBibleTextRec& r = m_rows[size_t(index.row())];
    // Just unchecking is put to the hook. It is asked before the record changes, so a refusal
    // leaves row and view as they were.
    if (!on && OnUnchecking && !OnUnchecking(index.row()))
        return false;
    r.checked = on;
    Q_EMIT dataChanged(index, index.siblingAtColumn(4));
    return true;
}

// The editable flag on columns 3 and 4 is needed even though the view has no edit triggers:
// without it the view would refuse the explicit edit call as well.
Qt::ItemFlags TBibleTextsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == 3 || index.column() == 4)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TBibleTextsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 1: return u"Title"_s;
        case 2: return u"Description"_s;
        case 3: return u"Font"_s;
        case 4: return u"Size"_s;
        default: return QString();
        }
    }
    if (role == Qt::ToolTipRole && section == 0)
        return u"Visible"_s;
    return {};
}

// Sorts row numbers instead of the records, because Reorder needs the permutation to carry the
// selection and the focused row along. The new order is the real order of the rows, so it is also
// what Rows returns afterwards.
void TBibleTextsModel::sort(int column, Qt::SortOrder order)
{
    std::vector<int> idx(m_rows.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = int(i);
    auto key = [&](int i) -> const TBibleTextRec& { return m_rows[size_t(i)]; };
    auto cmp = [&](int a, int b) {
        int c = 0;
        const TBibleTextRec& x = key(a);
        const TBibleTextRec& y = key(b);
        switch (column) {
        case 0: c = int(x.checked) - int(y.checked); break;  // checked after unchecked
        case 1: c = GlobalUtils::StrCompU(x.description, y.description); break;
        case 2: c = GlobalUtils::StrCompU(x.vol ? x.vol->LongDescription : QString(), y.vol ? y.vol->LongDescription : QString()); break;
        case 3: c = GlobalUtils::StrCompU(x.Font, y.Font); break;
        case 4: c = x.RelevantFontSize - y.RelevantFontSize; break;
        default: break;
        }
        // Descending tests c > 0 and does not negate the ascending result. Equal rows must compare
        // false both ways, or the sort would have no valid ordering to work with.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    };
    // Rows with equal keys keep their present order, so sorting by font and then by size leaves
    // rows of one size ordered by font. An unknown column makes all rows equal and changes
    // nothing.
    std::stable_sort(idx.begin(), idx.end(), cmp);
    Reorder(idx);
}

// Replaces all rows. The focused row is dropped too, since its old number would make an unrelated
// row bold.
void TBibleTextsModel::Reset(const std::vector<TBibleTextRec>& rows)
{
    beginResetModel();
    m_rows = rows;
    FocusedRow = -1;
    endResetModel();
}

// The order must hold each old row number exactly once. With order 2, 0, 1 the old row 2 comes
// first, and a FocusedRow of 0 becomes 1, the position where 0 is found.
void TBibleTextsModel::Reorder(const std::vector<int>& order)
{
    assert(order.size() == m_rows.size());
    Q_EMIT layoutAboutToBeChanged();
    std::vector<TBibleTextRec> rows;
    rows.reserve(order.size());
    for (int i : order)
        rows.push_back(m_rows[size_t(i)]);
    // Taken after layoutAboutToBeChanged, since views and selection models may create persistent
    // indexes in answer to that signal. Mapping them is what keeps the selection and the current
    // cell on the same Bibles.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& ix : from) {
        const auto at = std::find(order.begin(), order.end(), ix.row());
        to << index(int(at - order.begin()), ix.column());
    }
    // FocusedRow is a plain number that Qt does not maintain, so it is mapped by hand.
    if (FocusedRow >= 0) {
        const auto at = std::find(order.begin(), order.end(), FocusedRow);
        FocusedRow = at == order.end() ? -1 : int(at - order.begin());
    }
    // The new rows must be in place before layoutChanged, because listeners read the model again
    // at that signal.
    m_rows = std::move(rows);
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged();
}

// Reports columns 0 to 4, the whole row, because a change of focus or default alters the font of
// cells beyond the one edited.
void TBibleTextsModel::RowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, 4)); }

// ---- Cell editors ----

namespace {

// Edits the font and size columns. Current values are read from the frame's records and choices go
// back through its setters, so the model's setData is not involved.
class TBibleTextsDelegate : public QStyledItemDelegate {
public:
    explicit TBibleTextsDelegate(TfmBibleTexts* frame) : QStyledItemDelegate(frame), m_frame(frame) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (index.column() == 3) {
            // The program's font box without recent fonts; the entry at the
            // top stands for the default font.
            auto* f = new TSpTbxFontComboBoxEx(parent);
            f->KeepRecentFonts = false;
            f->List()->insertItem(0, TfmBibleTexts::DefaultFontEntry());
            f->OnFontChanged = [this, f](TSpTbxFontComboBoxEx*, const QString&) {
                // The signals are not const while createEditor is, hence the cast. The commit has
                // to come before the close, because the view gives up the editor once it is
                // closed.
                auto* self = const_cast<TBibleTextsDelegate*>(this);
                Q_EMIT self->commitData(f);
                Q_EMIT self->closeEditor(f);
            };
            return f;
        }
        if (index.column() == 4) {
            auto* c = new QComboBox(parent);
            c->addItems(FontSizeEntries());
            // Larger than the 61 entries, so this limit does not shorten the list.
            c->setMaxVisibleItems(110);
            // Choosing an entry ends the edit at once.
            connect(c, &QComboBox::activated, c, [this, c] {
                auto* self = const_cast<TBibleTextsDelegate*>(this);
                Q_EMIT self->commitData(c);
                Q_EMIT self->closeEditor(c);
            });
            return c;
        }
        // Without an editor the view does not start an edit, so the check box and both titles stay
        // read-only here.
        return nullptr;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Read from the record and not through the model's data, which would turn an empty font
        // into a blank.
        const TBibleTextRec& r = m_frame->Rows()[size_t(index.row())];
        if (auto* f = qobject_cast<TSpTbxFontComboBoxEx*>(editor)) {
            f->SetText(r.Font);
            f->Edit()->selectAll();
        } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
            // A size outside -30 to 30 is not in the list, so the box starts with nothing chosen.
            // Its text is then empty, and SetRowSize leaves the stored size alone if that is
            // committed.
            c->setCurrentIndex(c->findText(FormatRelativeSize(r.RelevantFontSize)));
        }
    }
    // Both setters check the row number themselves, so a commit for an index that is no longer
    // valid changes nothing.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* f = qobject_cast<TSpTbxFontComboBoxEx*>(editor)) {
            f->ClosePopup();
            m_frame->SetRowFont(index.row(), f->Text());
        } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
            m_frame->SetRowSize(index.row(), c->currentText());
        }
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    // The frame is the parent and owns this delegate; the pointer is not owned here.
    TfmBibleTexts* m_frame;
};

}  // namespace

// ---- Frame ----

namespace {

// The pictures of the list's four commands, drawn in the text colour: an
// arrow up, an arrow down, a ticked box, an empty box.
QIcon BibleTextsIcon(const QString& name, const QColor& ink)
{
    QIcon icon;
    // Two sizes let the icon supply a sharp picture where 32 pixels are wanted, instead of
    // enlarging the small one.
    for (const int side : {16, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below use a 16 by 16 grid. For side 32 the factor is 2, which also widens the
        // 1.4 pen to 2.8.
        p.scale(side / 16.0, side / 16.0);
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (name == u"actUp"_s || name == u"actDown"_s) {
            p.setBrush(ink);
            const bool up = name == u"actUp"_s;
            const QPolygonF head = up ? QPolygonF({QPointF(8, 2), QPointF(14, 9), QPointF(2, 9)})
                                      : QPolygonF({QPointF(8, 14), QPointF(14, 7), QPointF(2, 7)});
            p.drawPolygon(head);
            p.drawLine(QPointF(8, up ? 9 : 7), QPointF(8, up ? 14 : 2));
        } else {
            // Names other than the two arrows draw the box, and just actSelAll adds the tick.
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            if (name == u"actSelAll"_s)
                p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
        }
        // The painter has to finish with the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

// Builds the table with the command row below it and ties both to the model. The rows themselves
// come later, through populate.
TfmBibleTexts::TfmBibleTexts(QWidget* parent) : QFrame(parent)
{
    setObjectName(u"fmBibleTexts"_s);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_model = new TBibleTextsModel(this);
    vt = new TVirtualStringTreeEx(this);
    vt->setObjectName(u"vt"_s);
    vt->setModel(m_model);
    vt->setRootIsDecorated(false);
    vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vt->setSelectionBehavior(QAbstractItemView::SelectRows);
    vt->setItemDelegate(new TBibleTextsDelegate(this));
    // Editing is started by the clicked handler below, so a double click or a key press does not
    // open an editor by itself.
    vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vt->header()->setSectionsClickable(true);
    vt->header()->setStretchLastSection(false);
    vt->header()->setMinimumSectionSize(18);
    vt->header()->setFixedHeight(vt->fontMetrics().height() + 4 + 4);
    // Two filters are needed: key events go to the table itself, while eventFilter watches for
    // size changes on its viewport.
    vt->installEventFilter(this);
    vt->viewport()->installEventFilter(this);
    lay->addWidget(vt, 1);

    auto* bottom = new QHBoxLayout;
    cmdSetAsDefault = new QPushButton(u"Set as default"_s, this);
    cmdSetAsDefault->setObjectName(u"cmdSetAsDefault"_s);
    bottom->addWidget(cmdSetAsDefault);
    bottom->addStretch(1);
    tlbx = new QToolBar(this);
    tlbx->setObjectName(u"tlbxBibleTexts"_s);
    // The captions are long ("Move Up selected (CTRL + Up Arrow)"): the
    // buttons show pictures and the captions as their hints, so all four
    // fit beside "Set as default" in a narrow dialog.
    tlbx->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Makes one toolbar action. The name serves both as object name and as the choice of picture,
    // and the member function passed in runs on each trigger.
    auto mk = [&](const QString& name, const QString& text, void (TfmBibleTexts::*run)()) {
        auto* a = tlbx->addAction(BibleTextsIcon(name, palette().color(QPalette::ButtonText)), text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return a;
    };
    actUp = mk(u"actUp"_s, u"Move Up selected (CTRL + Up Arrow)"_s, &TfmBibleTexts::actUpExecute);
    actDown = mk(u"actDown"_s, u"Move Down selected (CTRL + Down Arrow)"_s, &TfmBibleTexts::actDownExecute);
    actSelAll = mk(u"actSelAll"_s, u"Check all/selected"_s, &TfmBibleTexts::actSelAllExecute);
    actDelAll = mk(u"actDelAll"_s, u"Uncheck all/selected"_s, &TfmBibleTexts::actDelAllExecute);
    // The embedding dialog enables moving while it saves the order.
    actUp->setEnabled(false);
    actDown->setEnabled(false);
    bottom->addWidget(tlbx);
    lay->addLayout(bottom);
    connect(cmdSetAsDefault, &QPushButton::clicked, this, [this] { cmdSetAsDefaultClick(); });

    // The model calls this from setData before it clears a check mark, and false keeps the mark.
    // The row becomes current first, so the message refers to a row the reader sees highlighted.
    // SetChecked does not come through here.
    m_model->OnUnchecking = [this](int row) {
        // Checking or unchecking selects and focuses the row.
        vt->setCurrentIndex(m_model->index(row, 0));
        if (m_model->Row(row).vol && m_model->Row(row).vol == m_defaultVolume) {
            ShowMessageW(RcOr(u"rc_msg_default_always_visible"_s, u"The default Bible translation must always be visible."_s),
                         MB_OK | MB_ICONWARNING, this);
            return false;
        }
        return true;
    };
    // Connected after setModel, which gives the view a new selection model. Keeps FocusedRow in
    // step and repaints both the row that loses the bold font and the one that gains it. The old
    // number is checked against the row count, and an invalid current index stores -1.
    connect(vt->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        const int was = m_model->FocusedRow;
        m_model->FocusedRow = cur.row();
        if (was >= 0 && was < m_model->rowCount())
            m_model->RowChanged(was);
        if (cur.isValid())
            m_model->RowChanged(cur.row());
    });
    // A click starts editing the font or size of the row once the click
    // has been handled.
    connect(vt, &QAbstractItemView::clicked, this, [this](const QModelIndex& ix) {
        if (ix.column() == 3 || ix.column() == 4)
            QMetaObject::invokeMethod(this, [this, ix] { vt->edit(ix); }, Qt::QueuedConnection);
    });
    // The first click on a column sorts it ascending and a second one reverses it: clicks on
    // columns 1, 1 and 3 sort ascending, descending and ascending.
    connect(vt->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sortColumn = column;
        m_model->sort(column, m_sortOrder);
        vt->header()->setSortIndicatorShown(true);
        vt->header()->setSortIndicator(column, m_sortOrder);
    });
}

// Cutting the delegate off from the table stops a late commit from ending in SetRowFont or
// SetRowSize. The child widgets are deleted by the base class, when this class's own part of the
// frame is already gone.
TfmBibleTexts::~TfmBibleTexts()
{
    // The rows go before the table: a cell editor still open would hand its
    // choice to them when it loses the focus as the table goes.
    QObject::disconnect(vt->itemDelegate(), nullptr, vt, nullptr);
}

// This text is both what the reader sees and the marker SetRowFont compares with, so the editor
// and the setter must both take it from here.
QString TfmBibleTexts::DefaultFontEntry()
{
    return u"--"_s + RcOr(u"rc_msg_use_def_font"_s, u"[ Use default font ]"_s) + u"--"_s;
}

// Copies each Bible's values into a row; later edits stay in the rows and do not reach the TVolume
// objects. The pointers must not be null and must outlive the rows, since painting reads titles
// through them.
void TfmBibleTexts::populate(const TVolumes& vols, TVolume* defVol)
{
    m_vols = vols;
    m_defaultVolume = defVol;
    std::vector<TBibleTextRec> rows;
    for (TVolume* v : vols) {
        TBibleTextRec r;
        r.vol = v;
        r.description = v->Description;
        r.Font = v->GetFont();
        r.RelevantFontSize = v->RelevantFontSize;
        r.checked = v->Visible != 0;
        rows.push_back(r);
    }
    // Set before Reset, so that the repaint it causes already finds the new default.
    m_model->DefaultVolume = defVol;
    m_model->Reset(rows);
    // The rows are in the caller's order, so no column counts as sorted and the next header click
    // sorts ascending.
    m_sortColumn = -1;
    vt->header()->setSortIndicatorShown(false);
}

// Makes the Bible's row current and centres it. If no row holds the Bible, the current row stays
// as it is.
void TfmBibleTexts::SelectVolume(TVolume* vol)
{
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->Rows()[size_t(i)].vol == vol) {
            const QModelIndex ix = m_model->index(i, 0);
            vt->setCurrentIndex(ix);
            vt->scrollTo(ix, QAbstractItemView::PositionAtCenter);
            return;
        }
}

int TfmBibleTexts::getCheckCount() const
{
    return int(std::count_if(Rows().begin(), Rows().end(), [](const TBibleTextRec& r) { return r.checked; }));
}

// Makes the current row's Bible the default; without a current row the number is -1 and nothing
// happens.
void TfmBibleTexts::cmdSetAsDefaultClick()
{
    const int row = vt->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_defaultVolume = m_model->Row(row).vol;
    m_model->DefaultVolume = m_defaultVolume;
    // The default has to be visible, so a hidden Bible gets its check mark along with the role.
    m_model->Row(row).checked = true;
    // All rows are repainted because the underline also has to leave the former default, whose row
    // is not looked up.
    for (int i = 0; i < m_model->rowCount(); ++i)
        m_model->RowChanged(i);
    vt->setFocus();
}

// Row numbers in ascending order. Sorting is needed because Qt promises no order for the selected
// rows.
QList<int> TfmBibleTexts::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& ix : vt->selectionModel()->selectedRows())
        rows << ix.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Writes the marks directly, without the model's hook. The default Bible is therefore skipped here
// in silence, and a bulk uncheck shows no message.
void TfmBibleTexts::SetChecked(const QList<int>& rows, bool on)
{
    for (int r : rows) {
        TBibleTextRec& rec = m_model->Row(r);
        if (!on && rec.vol && rec.vol == m_defaultVolume)
            continue;
        rec.checked = on;
        m_model->RowChanged(r);
    }
}

// Fewer than two selected rows count as no selection, and the command then covers the whole list:
// with just row 3 of 10 selected, rows 0 to 9 are checked.
void TfmBibleTexts::actSelAllExecute()
{
    QList<int> rows = SelectedRows();
    if (rows.size() < 2) {
        rows.clear();
        for (int i = 0; i < m_model->rowCount(); ++i)
            rows << i;
    }
    SetChecked(rows, true);
}

// Chooses its rows as actSelAllExecute does. The default Bible's row stays checked even when all
// rows are covered.
void TfmBibleTexts::actDelAllExecute()
{
    QList<int> rows = SelectedRows();
    if (rows.size() < 2) {
        rows.clear();
        for (int i = 0; i < m_model->rowCount(); ++i)
            rows << i;
    }
    SetChecked(rows, false);
}

void TfmBibleTexts::MoveRows(bool up)
{
    // An edit in progress is cancelled first.
    for (QWidget* w : vt->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (qobject_cast<QComboBox*>(w) || qobject_cast<TSpTbxFontComboBoxEx*>(w)))
            Q_EMIT vt->itemDelegate()->closeEditor(w, QAbstractItemDelegate::RevertModelCache);
    // Two or more selected rows move as blocks. Otherwise the current row moves, even if a
    // different single row is the selected one.
    QList<int> rows = SelectedRows();
    if (rows.size() <= 1 && vt->currentIndex().isValid())
        rows = {vt->currentIndex().row()};
    if (rows.isEmpty())
        return;
    m_model->Reorder(MoveSelectedBlocks(m_model->rowCount(), rows, up));
    // Reorder has carried the current index along, so this follows the moved row to its new place.
    vt->scrollTo(vt->currentIndex());
}

void TfmBibleTexts::actUpExecute() { MoveRows(true); }
void TfmBibleTexts::actDownExecute() { MoveRows(false); }

void TfmBibleTexts::SetRowFont(int row, const QString& fontOrTopEntry)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // An empty font means the default font, so the marker entry is stored as an empty string and
    // not as its caption.
    m_model->Row(row).Font = fontOrTopEntry == DefaultFontEntry() ? QString() : fontOrTopEntry.trimmed();
    m_model->RowChanged(row);
}

void TfmBibleTexts::SetRowSize(int row, const QString& entry)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    bool ok = false;
    // "+5" becomes 5 and "-7" stays as it is. Text that is no number fails the conversion, and the
    // row keeps its size.
    const int v = QString(entry).remove(u'+').toInt(&ok);
    // The same range as FontSizeEntries; widening one without the other would offer sizes that are
    // refused here.
    if (!ok || v < -30 || v > 30)
        return;
    m_model->Row(row).RelevantFontSize = v;
    m_model->RowChanged(row);
}

void TfmBibleTexts::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    LayoutColumns();
}

// With a viewport 920 wide the rest is 800, shared as 200, 480 and 120. The 120 held back covers
// the fixed 30 and 60 and leaves 30 spare.
void TfmBibleTexts::LayoutColumns()
{
    // Check box and size fixed; the rest shared out 25/60/15.
    const int rest = std::max(0, vt->viewport()->width() - 120);
    vt->setColumnWidth(0, 30);
    vt->setColumnWidth(1, qRound(rest * 0.25));
    vt->setColumnWidth(2, qRound(rest * 0.60));
    vt->setColumnWidth(3, qRound(rest * 0.15));
    vt->setColumnWidth(4, 60);
}

// Testing actUp ties the keys to the toolbar: while that action is disabled, neither shortcut
// moves rows.
bool TfmBibleTexts::eventFilter(QObject* watched, QEvent* e)
{
    // The columns follow the table's own width, which the layout settles
    // only after the frame has its size.
    if (watched == vt->viewport() && e->type() == QEvent::Resize)
        LayoutColumns();
    // Ctrl+Up and Ctrl+Down in the table move while moving is enabled.
    if (watched == vt && e->type() == QEvent::KeyRelease && actUp->isEnabled()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // The modifiers must match exactly, so Ctrl together with Shift moves nothing.
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            MoveRows(k->key() == Qt::Key_Up);
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}
