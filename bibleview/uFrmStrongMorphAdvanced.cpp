/*
 * Lets the reader bind each Bible to its own dictionaries for Strong's numbers, morphology codes
 * and lemmas, in a grid with one row per Bible. ShowFor fills the grid through Populate and runs
 * the dialog modally. The combo box delegate hands a choice to ChooseCell, which changes only the
 * grid item's data; the volumes stay untouched until cmdOKClick stores the bindings that differ
 * from those the grid was filled with. A binding is a module id or one of two marker strings, for
 * the Bible view's default and the module's default.
 */
#include "uFrmStrongMorphAdvanced.h"

#include "qvConst.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uFrmOptions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The one dialog, made by the first ShowFor and reused by later ones; the destructor clears the
// pointer.
TfrmStrongMorphAdvanced* frmStrongMorphAdvanced = nullptr;

const QString ViewDefault = MOD_STRONG_MORPH_VIEW_DEFAULT.toString();
const QString ModuleDefault = MOD_STRONG_MORPH_MOD_DEFAULT.toString();

constexpr int ValueRole = Qt::UserRole;         // the binding as it stands
constexpr int StoredRole = Qt::UserRole + 1;    // the binding when the dialog was filled
constexpr int VolumeRole = Qt::UserRole + 2;    // column 0: index into FVols

// Column 1 gives enumerator value 0 and column 5 gives 4, so the grid's column order and the
// enumeration's order must stay in step. Column 0 names the Bible and has no kind.
TStrHGMorph KindOfColumn(int column) { return TStrHGMorph(column - 1); }

// Folds the volume's flag and id into one comparable string. The module-default flag wins over the
// id; with the flag off, an empty id becomes ViewDefault.
QString StoredBinding(TVolume* vol, TStrHGMorph kind)
{
    bool def = false;
    QString id;
    switch (kind) {
    case StrH: def = vol->StrongHUsingModuleDefault(); id = vol->GetStrongsHDct(); break;
    case StrG: def = vol->StrongGUsingModuleDefault(); id = vol->GetStrongsGDct(); break;
    case Morph: def = vol->MorphUsingModuleDefault(); id = vol->GetMorphDct(); break;
    case LemH: def = vol->LemmaHUsingModuleDefault(); id = vol->GetLemmaHDct(); break;
    case LemG: def = vol->LemmaGUsingModuleDefault(); id = vol->GetLemmaGDct(); break;
    }
    if (def)
        return ModuleDefault;
    return id.isEmpty() ? ViewDefault : id;
}

// The value can be either marker string as well as a module id, and is passed on as it is.
void StoreBinding(TVolume* vol, TStrHGMorph kind, const QString& value)
{
    switch (kind) {
    case StrH: vol->SetStrongsHDct(value); break;
    case StrG: vol->SetStrongsGDct(value); break;
    case Morph: vol->SetMorphDct(value); break;
    case LemH: vol->SetLemmaHDct(value); break;
    case LemG: vol->SetLemmaGDct(value); break;
    }
}

// The lemma columns accept more than lemma dictionaries: whatever is not a morphology dictionary
// also passes. A morphology dictionary appears there only when it is flagged as a lemma dictionary
// too.
bool Qualifies(const TqVDictionary* d, TStrHGMorph kind)
{
    switch (kind) {
    case StrH: return d->IsStrongsH();
    case StrG: return d->IsStrongsG();
    case Morph: return d->IsMorphs();
    case LemH: return d->IsLemmaH() || !d->IsMorphs();
    case LemG: return d->IsLemmaG() || !d->IsMorphs();
    }
    return false;
}

class TComboDelegate : public QStyledItemDelegate {
public:
    TComboDelegate(TfrmStrongMorphAdvanced* dlg) : QStyledItemDelegate(dlg), m_dlg(dlg) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Returning no editor keeps the Bible's name from being edited.
        if (index.column() == 0)
            return nullptr;
        auto* cmb = new QComboBox(parent);
        cmb->setMaxVisibleItems(110);
        cmb->addItems(m_dlg->CellChoices(index.row(), index.column()));
        return cmb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* cmb = static_cast<QComboBox*>(editor);
        const QString shown = m_dlg->CellText(index.row(), index.column());
        const int i = cmb->findText(shown);
        // findText gives -1 when the shown text is not among the entries; the first entry is then
        // selected.
        cmb->setCurrentIndex(std::max(0, i));
        // A cell at the module default shows the title of the dictionary behind it, so the text
        // search would land on that dictionary's own entry. Position 1 is where Choices puts the
        // module default when it offers one.
        if (index.data(ValueRole).toString() == ModuleDefault && cmb->count() > 1)
            cmb->setCurrentIndex(1);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // The position is passed, not the text, so two dictionaries with the same title stay
        // distinct. ChooseCell builds the list again, so Choices must give the same order both
        // times.
        m_dlg->ChooseCell(index.row(), index.column(), static_cast<QComboBox*>(editor)->currentIndex());
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
    // While the list is closed, Up and Down without modifiers go to the grid
    // (the edit ends with the choice as it stands and the grid moves to the
    // neighbouring row) instead of changing the choice.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* cmb = qobject_cast<QComboBox*>(watched);
            const auto* k = static_cast<QKeyEvent*>(e);
            if (cmb && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::NoModifier
                && !cmb->view()->isVisible()) {
                auto* cmbEditor = static_cast<QWidget*>(cmb);
                // Commit comes before close: the grid answers the first signal by calling
                // setModelData, which needs the editor still there.
                Q_EMIT commitData(cmbEditor);
                Q_EMIT closeEditor(cmbEditor, QAbstractItemDelegate::NoHint);
                // After the edit has ended: the grid's own step to the row.
                QTableView* grid = m_dlg->Grid();
                const QModelIndex from = grid->currentIndex();
                const int step = k->key() == Qt::Key_Down ? 1 : -1;
                // Queued, so the step runs from the event loop after this key press has been
                // handled. From row 4, Down goes to row 5; beyond the first or last row the
                // sibling is invalid and the current cell stays.
                QMetaObject::invokeMethod(
                    grid,
                    [grid, from, step] {
                        const QModelIndex to = from.sibling(from.row() + step, from.column());
                        if (to.isValid())
                            grid->setCurrentIndex(to);
                    },
                    Qt::QueuedConnection);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, e);
    }

private:
    TfrmStrongMorphAdvanced* m_dlg;
};

}  // namespace

TfrmStrongMorphAdvanced::TfrmStrongMorphAdvanced(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmStrongMorphAdvanced"_s);
    setWindowTitle(RcOr(u"rc_smadv_caption"_s, u"Advanced settings for Strong's numbers and morphology codes"_s));
    auto* lay = new QVBoxLayout(this);
    auto* heading = new QLabel(u"Dictionaries for each Bible (these override the Bible view's choices):"_s, this);
    heading->setObjectName(u"lblHeading"_s);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    lay->addWidget(heading);
    m_model = new QStandardItemModel(0, 6, this);
    // These labels follow the column order that KindOfColumn relies on.
    m_model->setHorizontalHeaderLabels({u"Bible module"_s, u"Strong's Hebrew dictionary"_s, u"Strong's Greek dictionary"_s,
                                        u"Morphology dictionary"_s, u"Lemma Heb Dict"_s, u"Lemma Grk dict"_s});
    vt = new QTableView(this);
    vt->setObjectName(u"vt"_s);
    vt->setModel(m_model);
    vt->setItemDelegate(new TComboDelegate(this));
    // CurrentChanged opens a cell's editor as soon as it becomes current, so after an Up or Down
    // step the neighbouring cell is ready for a choice.
    vt->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                        | QAbstractItemView::EditKeyPressed | QAbstractItemView::CurrentChanged);
    vt->setSelectionBehavior(QAbstractItemView::SelectItems);
    vt->horizontalHeader()->setSectionsClickable(true);
    vt->horizontalHeader()->setStretchLastSection(true);
    vt->verticalHeader()->hide();
    vt->verticalHeader()->setDefaultSectionSize(vt->fontMetrics().height() + 14);
    connect(vt->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The order is worked out before m_sortColumn is overwritten, since it depends on the
        // previous column. Clicking column 2 twice gives ascending, then descending; a click on
        // column 3 starts ascending again.
        m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_sortColumn = column;
        // Sort the rows as they stand (texts compared ordinally).
        QList<QList<QStandardItem*>> rows;
        // takeRow hands over the items without deleting them, so their bindings and volume indexes
        // survive until the rows are appended again.
        while (m_model->rowCount() > 0)
            rows << m_model->takeRow(0);
        // The stable sort keeps the earlier order among equal texts: sorting by Bible and then by
        // a dictionary column leaves the Bibles in order within each dictionary. Column 0 compares
        // its separate sort text, not the text on show.
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            const QString ta = column == 0 ? a[0]->data(Qt::UserRole + 3).toString() : a[column]->text();
            const QString tb = column == 0 ? b[0]->data(Qt::UserRole + 3).toString() : b[column]->text();
            const int c = GlobalUtils::StrCompU(ta, tb);
            return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        for (const auto& r : rows)
            m_model->appendRow(r);
        vt->horizontalHeader()->setSortIndicatorShown(true);
        vt->horizontalHeader()->setSortIndicator(column, m_sortOrder);
    });
    lay->addWidget(vt, 1);
    auto* bottom = new QHBoxLayout;
    auto* tip = new QLabel(u"Click a cell to choose its dictionary."_s, this);
    tip->setObjectName(u"lblTip"_s);
    bottom->addWidget(tip, 1);
    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"cmdOK"_s);
    auto* cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cmdCancel"_s);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    lay->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    // Cancel needs no undo: the edits live in the grid items, and the next ShowFor fills them
    // afresh.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 420);
}

TfrmStrongMorphAdvanced::~TfrmStrongMorphAdvanced()
{
    // The rows go before the grid: a cell editor still open would hand its
    // choice to them when it loses the focus as the grid goes.
    QObject::disconnect(vt->itemDelegate(), nullptr, vt, nullptr);
    // The owner may delete the dialog without FreeInstance; clearing the pointer here lets ShowFor
    // make a new one instead of using a dead object.
    if (frmStrongMorphAdvanced == this)
        frmStrongMorphAdvanced = nullptr;
}

TfrmStrongMorphAdvanced* TfrmStrongMorphAdvanced::Instance() { return frmStrongMorphAdvanced; }

void TfrmStrongMorphAdvanced::FreeInstance()
{
    delete frmStrongMorphAdvanced;
    frmStrongMorphAdvanced = nullptr;
}

void TfrmStrongMorphAdvanced::ShowFor(QWidget* parent)
{
    if (!frmStrongMorphAdvanced)
        frmStrongMorphAdvanced = new TfrmStrongMorphAdvanced(ApplicationMainForm() ? ApplicationMainForm() : parent);
    // Filled on each showing, so edits left by a cancelled one are dropped. Without a volume
    // manager the grid is empty.
    frmStrongMorphAdvanced->Populate(g_volMgr ? g_volMgr->allVolumes() : TVolumes());
    frmStrongMorphAdvanced->exec();
}

bool TfrmStrongMorphAdvanced::Supports(TVolume* vol, TStrHGMorph kind)
{
    switch (kind) {
    case StrH: return vol->HasStrongH();
    case StrG: return vol->HasStrongG();
    case Morph: return vol->HasMorph();
    case LemH: return vol->HasLemmaH();
    case LemG: return vol->HasLemmaG();
    }
    return false;
}

QString TfrmStrongMorphAdvanced::ModuleDictionary(const TVolume* vol, TStrHGMorph kind)
{
    switch (kind) {
    case StrH: return vol->StrongsHOrigDct();
    case StrG: return vol->StrongsGOrigDct();
    case Morph: return vol->MorphOrigDct();
    case LemH: return vol->LemmaHOrigDct();
    case LemG: return vol->LemmaGOrigDct();
    }
    return {};
}

// The index is kept in the column 0 item and moves with its row, so the right Bible is found after
// sorting, when row number and position in FVols no longer agree.
TVolume* TfrmStrongMorphAdvanced::RowVolume(int row) const
{
    const QStandardItem* it = m_model->item(row, 0);
    const int i = it ? it->data(VolumeRole).toInt() : -1;
    return i >= 0 && i < FVols.size() ? FVols[i] : nullptr;
}

void TfrmStrongMorphAdvanced::Populate(const TVolumes& vols)
{
    FVols = vols;
    m_model->removeRows(0, m_model->rowCount());
    // With no column remembered, the first header click after filling sorts ascending.
    m_sortColumn = -1;
    vt->horizontalHeader()->setSortIndicatorShown(false);
    for (int i = 0; i < FVols.size(); ++i) {
        TVolume* vol = FVols[i];
        QList<QStandardItem*> row;
        auto* first = new QStandardItem(vol->Description + u" - "_s + vol->LongDescription);
        first->setData(i, VolumeRole);
        // The sort text for column 0 begins with the title, whereas the cell shows the description
        // first.
        first->setData(vol->Title + u" - "_s + vol->Description, Qt::UserRole + 3);
        first->setEditable(false);
        row << first;
        for (int c = 1; c <= 5; ++c) {
            auto* it = new QStandardItem;
            const QString b = StoredBinding(vol, KindOfColumn(c));
            it->setData(b, ValueRole);
            // Both roles start equal; a later difference between them is what marks the cell as
            // changed for cmdOKClick.
            it->setData(b, StoredRole);
            row << it;
        }
        m_model->appendRow(row);
        // Comes after appendRow because RefreshRow looks up its items and volume by row number in
        // the model.
        RefreshRow(m_model->rowCount() - 1);
    }
    vt->resizeColumnsToContents();
}

QString TfrmStrongMorphAdvanced::CellText(int row, int column) const
{
    TVolume* vol = RowVolume(row);
    if (!vol || column < 1 || column > 5)
        return m_model->item(row, column) ? m_model->item(row, column)->text() : QString();
    const TStrHGMorph kind = KindOfColumn(column);
    if (!Supports(vol, kind))
        return RcOr(u"rc_smadv_notsupported"_s, u"[Not Supported in this Bible]"_s);
    QString value = m_model->item(row, column)->data(ValueRole).toString();
    // The marker is replaced by the dictionary the module names, so the reader sees a real title;
    // RefreshRow sets it in italics to tell it from an explicit choice.
    if (value == ModuleDefault)
        value = ModuleDictionary(vol, kind);
    // An id for which no module is found is shown as the Bible view default, while ValueRole keeps
    // the id.
    TModule* m = gModules && value != ViewDefault ? gModules->GetModule(value) : nullptr;
    return m ? m->GetFriendlyTitle() : RcOr(u"rc_smadv_bvdefault"_s, u"[Bible View default]"_s);
}

void TfrmStrongMorphAdvanced::RefreshRow(int row)
{
    TVolume* vol = RowVolume(row);
    if (!vol)
        return;
    const bool any = vol->HasStrong() || vol->HasMorph() || vol->HasLemma();
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::Text);
    m_model->item(row, 0)->setForeground(any ? palette().color(QPalette::Text) : disabled);
    for (int c = 1; c <= 5; ++c) {
        QStandardItem* it = m_model->item(row, c);
        it->setText(CellText(row, c));
        const bool sup = Supports(vol, KindOfColumn(c));
        it->setForeground(sup ? palette().color(QPalette::Text) : disabled);
        QFont f = vt->font();
        f.setItalic(sup && it->data(ValueRole).toString() == ModuleDefault);
        it->setFont(f);
        // Editing is allowed for the whole row when the Bible has any of the three kinds of codes,
        // so a cell shown as not supported can be editable too.
        it->setEditable(any);
    }
}

QList<TfrmStrongMorphAdvanced::TChoice> TfrmStrongMorphAdvanced::Choices(int row, TStrHGMorph kind) const
{
    QList<TChoice> out;
    TVolume* vol = RowVolume(row);
    if (!vol)
        return out;
    // One answer serves both Strong's columns and one serves both lemma columns, whereas Supports
    // asks for each column separately.
    const bool supported = kind == StrH || kind == StrG ? vol->HasStrong() : kind == Morph ? vol->HasMorph() : vol->HasLemma();
    if (!supported) {
        // The empty value marks an entry that cannot be chosen; ChooseCell ignores it.
        out << TChoice{RcOr(u"rc_smadv_notsupported"_s, u"[Not Supported in this Bible]"_s), QString()};
        return out;
    }
    out << TChoice{RcOr(u"rc_smadv_bvdefault"_s, u"[Bible View default]"_s), ViewDefault};
    // Must stay directly after the Bible view entry, because setEditorData selects the module
    // default by position 1. It is left out when the module names no dictionary of this kind.
    if (!ModuleDictionary(vol, kind).isEmpty())
        out << TChoice{RcOr(u"rc_smadv_moddefault"_s, u"[Module default]"_s), ModuleDefault};
    if (gModules)
        for (TModule* m : gModules->Modules()) {
            auto* d = dynamic_cast<TqVDictionary*>(m);
            if (d && m->GetModType() == mtDct && Qualifies(d, kind))
                out << TChoice{m->GetFriendlyTitle(), m->ModuleID()};
        }
    return out;
}

QStringList TfrmStrongMorphAdvanced::CellChoices(int row, int column) const
{
    QStringList l;
    if (column < 1 || column > 5)
        return l;
    for (const TChoice& c : Choices(row, KindOfColumn(column)))
        l << c.text;
    return l;
}

void TfrmStrongMorphAdvanced::ChooseCell(int row, int column, int choice)
{
    if (column < 1 || column > 5)
        return;
    const QList<TChoice> cs = Choices(row, KindOfColumn(column));
    // An out-of-range position, such as the -1 of a combo box without a selection, leaves the
    // binding as it was.
    if (choice < 0 || choice >= cs.size() || cs[choice].value.isEmpty())
        return;
    m_model->item(row, column)->setData(cs[choice].value, ValueRole);
    RefreshRow(row);
}

// The open edit has to end before the loop, which reads item data and would miss a choice still
// held by the combo box. A cell changed and then set back has equal roles again, so nothing is
// stored for it.
void TfrmStrongMorphAdvanced::cmdOKClick()
{
    vt->setCurrentIndex(QModelIndex());  // commits an edit in progress
    for (int r = 0; r < m_model->rowCount(); ++r) {
        TVolume* vol = RowVolume(r);
        if (!vol)
            continue;
        for (int c = 1; c <= 5; ++c) {
            const QStandardItem* it = m_model->item(r, c);
            const QString value = it->data(ValueRole).toString();
            // Only what the reader changed: an unchanged binding stays as
            // stored, also one that names a dictionary not installed now.
            if (value != it->data(StoredRole).toString())
                StoreBinding(vol, KindOfColumn(c), value);
        }
    }
    accept();
}
