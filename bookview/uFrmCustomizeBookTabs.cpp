/*
 * Lets the user pick or build the set of modules a book view shows as tabs, and stores such sets
 * by name. LoadTabsLayout fills the dialog from a layout, the user edits on one of two pages, and
 * GetTabsLayout turns the current page back into a new layout; OkOrApply checks the input and
 * saves before OK may close the dialog. Tree items carry their record in item data on column 0,
 * which copying and saving read instead of the visible text. The order of use is load, run, read
 * the layout, then FreeLayoutRecs, because reading needs the filled tree.
 */
#include "uFrmCustomizeBookTabs.h"

#include "bsPolyglotUn.h"
#include "qvBookEditing.h"
#include "qvBookSets.h"
#include "qvBookView.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvFormTranslator.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvModule.h"
#include "qvTabsLayout.h"
#include "uFrmEntryDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QToolTip>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Goes before a set's name in the store: the set listed as "Study" is loaded as "BTL.Study".
const QString kBtlPrefix = u"BTL."_s;
const QString kSection = u"FrmCustomizeBookTabs"_s;

// Data roles on column 0 of the items of both trees; they start at Qt::UserRole so that they don't
// collide with Qt's own. kHold is a module id that stays even where kModule is null, which keeps
// such a tab from being taken for a folder.
enum TRole : int {
    kRecId = Qt::UserRole,
    kHold,
    kModule,
    kCaption,
    kHide,
};

template <class W>
W* Named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// The pointer travels as a number in the item data, and the item doesn't own the module. Folders,
// records that only hold a module id and a null item give nullptr.
TModule* ModuleOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TModule*>(item->data(0, kModule).value<quintptr>()) : nullptr;
}

// An item is a module tab (pointer set), a tab that only holds a module id, or a folder (neither).
// Drops onto an item, renaming and child positions are offered for folders alone, so a new kind of
// item has to be told apart here first. A null item is no folder.
bool IsFolder(const QTreeWidgetItem* item)
{
    return item && !ModuleOf(item) && item->data(0, kHold).toString().isEmpty();
}

// The selected items of tree without a selected ancestor, in tree order.
QList<QTreeWidgetItem*> TopSelected(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> out;
    // A selected item is taken whole and not searched further. With folder F and its child a both
    // selected, only F is returned; otherwise qDeleteAll on the result would free a twice, and a
    // copy would contain it twice.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* c = item->child(i);
            if (c->isSelected())
                out.append(c);
            else
                walk(c);
        }
    };
    walk(tree->invisibleRootItem());
    return out;
}

// The position of a text is the number ApplyTemplate switches on, 0 for the first to 7 for the
// last; a text added or moved here needs the same change there.
const QStringList kTemplates{
    u"group by type..."_s,         u"group by type, separate personal modules..."_s,
    u"group alphabetically on first letter..."_s, u"group by categories..."_s,
    u"group by keywords..."_s,     u"group by publishers..."_s,
    u"group by authors..."_s,      u"group by languages..."_s,
};

}  // namespace

// The custom tree: takes copies from the available list and moves its own
// items; a module tab takes no children.
class TCustomSetTree : public QTreeWidget {
public:
    TCustomSetTree(TfrmCustomizeBookTabs* owner, QWidget* parent) : QTreeWidget(parent), FOwner(owner)
    {
        setHeaderHidden(true);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragDropMode(QAbstractItemView::DragDrop);
        // Moving is the default so that a drag inside the tree rearranges it; dropEvent turns
        // drags from the available list into copies.
        setDefaultDropAction(Qt::MoveAction);
        setAcceptDrops(true);
    }

protected:
    // Only the two trees of this dialog count as drag sources; text or files dragged in from
    // elsewhere are refused on entry.
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->source() == FOwner->vtA || e->source() == this)
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        // The base class runs first because it works out dropIndicatorPosition, which the tests
        // below read. Its own verdict is then overruled by accept or ignore.
        QTreeWidget::dragMoveEvent(e);
        QTreeWidgetItem* target = itemAt(e->position().toPoint());
        bool ok = true;
        // Only a drop right onto an item that is no folder is refused; above or below it is fine,
        // as that puts the dragged item beside it.
        if (target && dropIndicatorPosition() == OnItem && !IsFolder(target))
            ok = false;
        // No item into itself or its own children.
        if (e->source() == this)
            for (QTreeWidgetItem* s : TopSelected(this))
                for (QTreeWidgetItem* t = target; t; t = t->parent())
                    if (t == s)
                        ok = false;
        if (ok)
            e->accept();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override
    {
        // Moves inside the tree are left to Qt, which moves the items with their data, so the
        // record ids stay as they are.
        if (e->source() != FOwner->vtA) {
            QTreeWidget::dropEvent(e);
            return;
        }
        QTreeWidgetItem* target = itemAt(e->position().toPoint());
        // Translates Qt's drop position into the codes of CopyFromAvailable. A drop on the empty
        // area has no target and goes to the top level.
        int where = 0;
        switch (dropIndicatorPosition()) {
        case AboveItem: where = 1; break;
        case BelowItem: where = 2; break;
        case OnItem: where = 0; break;
        case OnViewport: target = nullptr; break;
        }
        FOwner->CopyFromAvailable(target, where);
        // Reporting a copy keeps the available list whole: after a drag that ends as a move, Qt's
        // item view removes the dragged rows from the source.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    TfrmCustomizeBookTabs* FOwner;
};

// Only builds widgets and connections; no module or set is read here. The trees stay empty until
// LoadTabsLayout runs, and the list of saved sets until RefreshSavedSets does.
TfrmCustomizeBookTabs::TfrmCustomizeBookTabs(TMemIniFile* ini, QWidget* parent) : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmCustomizeBookTabs"_s);
    setWindowTitle(u"Define module sets"_s);
    setSizeGripEnabled(true);
    auto* box = new QVBoxLayout(this);
    pages = Named(new QTabWidget(this), u"pages"_s);
    box->addWidget(pages, 1);

    // ---- Choose existing set / select directly ----
    auto* sheetChoose = Named(new QWidget(pages), u"sheetChoose"_s);
    auto* c = new QGridLayout(sheetChoose);
    optChooseFromSaved = Named(new QRadioButton(u"Choose one of the saved/available sets:"_s, sheetChoose),
                               u"optChooseFromSaved"_s);
    c->addWidget(optChooseFromSaved, 0, 0, 1, 2);
    lstLayouts = Named(new QListWidget(sheetChoose), u"lstLayouts"_s);
    lstLayouts->setToolTip(u"Check the saved sets that you want to be accessible directly from the context menu "
                           "(either as module-sets or search-sets)"_s);
    lstLayouts->installEventFilter(this);
    c->addWidget(lstLayouts, 1, 0);
    auto* listButtons = new QVBoxLayout;
    cmdMoveUpSavedLayout = Named(new QPushButton(u"Move up"_s, sheetChoose), u"cmdMoveUpSavedLayout"_s);
    cmdMoveDownSavedLayout = Named(new QPushButton(u"Move down"_s, sheetChoose), u"cmdMoveDownSavedLayout"_s);
    cmdDeleteSavedLayout = Named(new QPushButton(u"Delete..."_s, sheetChoose), u"cmdDeleteSavedLayout"_s);
    for (QPushButton* b : {cmdMoveUpSavedLayout, cmdMoveDownSavedLayout, cmdDeleteSavedLayout})
        listButtons->addWidget(b);
    listButtons->addStretch();
    c->addLayout(listButtons, 1, 1);
    optChooseDirectly = Named(new QRadioButton(u"or choose the types of modules you want in the set"_s, sheetChoose),
                              u"optChooseDirectly"_s);
    c->addWidget(optChooseDirectly, 2, 0, 1, 2);
    auto* kinds = new QHBoxLayout;
    chkDcts = Named(new QCheckBox(u"Dictionaries"_s, sheetChoose), u"chkDcts"_s);
    chkCmts = Named(new QCheckBox(u"Commentaries"_s, sheetChoose), u"chkCmts"_s);
    chkBKs = Named(new QCheckBox(u"Books"_s, sheetChoose), u"chkBKs"_s);
    chkMaps = Named(new QCheckBox(u"Maps"_s, sheetChoose), u"chkMaps"_s);
    chkPlans = Named(new QCheckBox(u"Reading Plans"_s, sheetChoose), u"chkPlans"_s);
    for (QCheckBox* k : {chkDcts, chkCmts, chkBKs, chkMaps, chkPlans}) {
        k->setChecked(true);
        kinds->addWidget(k);
    }
    // Each box as wide as its text: a click beside a text does not tick it.
    kinds->addStretch();
    c->addLayout(kinds, 3, 0, 1, 2);
    auto* order = new QHBoxLayout;
    optSortAlpha = Named(new QRadioButton(u"alphabetically"_s, sheetChoose), u"optSortAlpha"_s);
    optSortType = Named(new QRadioButton(u"by module type"_s, sheetChoose), u"optSortType"_s);
    optSortAlpha->setChecked(true);
    auto* orderBox = new QWidget(sheetChoose);  // its own group of radio buttons
    auto* ob = new QHBoxLayout(orderBox);
    ob->setContentsMargins(0, 0, 0, 0);
    // Radio buttons exclude each other among those with the same parent. Left on sheetChoose,
    // picking an order would untick the choice between a saved set and the direct one.
    optSortAlpha->setParent(orderBox);
    optSortType->setParent(orderBox);
    ob->addWidget(optSortAlpha);
    ob->addWidget(optSortType);
    ob->addStretch();
    order->addWidget(orderBox);
    c->addLayout(order, 4, 0, 1, 2);
    auto* save = new QHBoxLayout;
    chkSaveComb = Named(new QCheckBox(u"Save this combination:"_s, sheetChoose), u"chkSaveComb"_s);
    txtSaveComb = Named(new QLineEdit(sheetChoose), u"txtSaveComb"_s);
    save->addWidget(chkSaveComb);
    save->addWidget(txtSaveComb, 1);
    c->addLayout(save, 5, 0, 1, 2);
    pages->addTab(sheetChoose, u"Choose existing set / select directly"_s);

    // ---- Create custom set (advanced) ----
    auto* sheetCustom = Named(new QWidget(pages), u"sheetCustom"_s);
    auto* cb = new QVBoxLayout(sheetCustom);
    auto* split = Named(new QSplitter(sheetCustom), u"splLeft"_s);
    splLeft = split;
    cb->addWidget(split, 1);
    auto* left = Named(new QWidget(split), u"pnlLeft"_s);
    pnlLeft = left;
    // A drag of the handle sends splitterMoved, setSizes doesn't, so FLeftWidth stays the width
    // the user chose even while the page has not been laid out.
    connect(split, &QSplitter::splitterMoved, this, [this] { FLeftWidth = pnlLeft->width(); });
    // PutLeftWidth may have to wait until the splitter has room; the splitter's resize and show
    // events, seen in eventFilter, try it again.
    split->installEventFilter(this);
    auto* lb = new QVBoxLayout(left);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->addWidget(new QLabel(u"Available modules:"_s, left));
    auto* lf = new QHBoxLayout;
    lf->addWidget(Named(new QLabel(u"Filter:"_s, left), u"lblFilter"_s));
    txtFilter = Named(new QLineEdit(left), u"txtFilter"_s);
    txtFilter->setClearButtonEnabled(true);
    lf->addWidget(txtFilter, 1);
    lb->addLayout(lf);
    vtA = Named(new QTreeWidget(left), u"vtA"_s);
    // NewItem fills the cells by position, so these headings and its list of columns must stay in
    // the same order. Index 3, the number of sets, is also singled out by CellHint and
    // RefreshSavedSets.
    vtA->setHeaderLabels({u"Abbreviation"_s, u"Title"_s, u"Author"_s, u"in #sets"_s, u"ID"_s, u"Category"_s,
                          u"Keywords"_s, u"Description"_s, u"Path"_s});
    vtA->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtA->setDragDropMode(QAbstractItemView::DragOnly);
    // A header click sorts the modules inside their folders; a second
    // click on the same column turns the direction.
    vtA->header()->setSectionsClickable(true);
    vtA->header()->setSortIndicatorShown(true);
    // The lambda keeps the last column and direction between clicks. Clicks on columns 1, 1, 1, 2
    // give ascending, descending, ascending, ascending; last starts at -1 so that the first click
    // counts as a new column.
    connect(vtA->header(), &QHeaderView::sectionClicked, this, [this, last = -1, order = Qt::AscendingOrder](int column) mutable {
        order = column == last && order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        last = column;
        vtA->header()->setSortIndicator(column, order);
        for (int i = 0; i < vtA->topLevelItemCount(); ++i)
            vtA->topLevelItem(i)->sortChildren(column, order);
    });
    // Tooltip events arrive at the viewport, not at the tree itself.
    vtA->viewport()->installEventFilter(this);
    lb->addWidget(vtA, 1);
    auto* right = new QWidget(split);
    auto* rb = new QVBoxLayout(right);
    rb->setContentsMargins(0, 0, 0, 0);
    rb->addWidget(new QLabel(u"Drag from the list of \"available modules\" to create your custom set:"_s, right));
    auto* rf = new QHBoxLayout;
    rf->addWidget(new QLabel(u"Filter:"_s, right));
    setsFilter = Named(new QLineEdit(right), u"setsFilter"_s);
    setsFilter->setClearButtonEnabled(true);
    rf->addWidget(setsFilter, 1);
    rb->addLayout(rf);
    vt = Named(new TCustomSetTree(this, right), u"vt"_s);
    vt->installEventFilter(this);
    vt->setContextMenuPolicy(Qt::CustomContextMenu);
    rb->addWidget(vt, 1);
    auto* tb = new QHBoxLayout;
    cmdTemplates = Named(new QPushButton(u"Templates..."_s, right), u"cmdTemplates"_s);
    cmdRename = Named(new QPushButton(u"Rename folder..."_s, right), u"cmdRename"_s);
    cmdNewFolder = Named(new QPushButton(u"New folder..."_s, right), u"cmdNewFolder"_s);
    cmdDelete = Named(new QPushButton(u"Delete"_s, right), u"cmdDelete"_s);
    cmdClear = Named(new QPushButton(u"Clear tree..."_s, right), u"cmdClear"_s);
    for (QPushButton* b : {cmdTemplates, cmdRename, cmdNewFolder, cmdDelete, cmdClear})
        tb->addWidget(b);
    rb->addLayout(tb);
    auto* sb = new QHBoxLayout;
    chkSaveCustom = Named(new QCheckBox(u"Save this set:"_s, right), u"chkSaveCustom"_s);
    cbxSaveCustom = Named(new QComboBox(right), u"cbxSaveCustom"_s);
    cbxSaveCustom->setEditable(true);
    cbxSaveCustom->lineEdit()->setPlaceholderText(u"[enter a name]"_s);
    sb->addWidget(chkSaveCustom);
    sb->addWidget(cbxSaveCustom, 1);
    rb->addLayout(sb);
    auto* eb = new QHBoxLayout;
    cmdExportSet = Named(new QPushButton(u"Export this set"_s, right), u"cmdExportSet"_s);
    cmdImportSet = Named(new QPushButton(u"Import set from file"_s, right), u"cmdImportSet"_s);
    eb->addWidget(cmdExportSet);
    eb->addWidget(cmdImportSet);
    eb->addStretch();
    rb->addLayout(eb);
    pages->addTab(sheetCustom, u"Create custom set (advanced)"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    cmdOK = Named(new QPushButton(u"OK"_s, this), u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = Named(new QPushButton(u"Cancel"_s, this), u"cmdCancel"_s);
    cmdApply = Named(new QPushButton(u"&Apply"_s, this), u"cmdApply"_s);
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply})
        bottom->addWidget(b);
    box->addLayout(bottom);

    // Templates menu.
    auto* templates = new QMenu(cmdTemplates);
    for (int i = 0; i < kTemplates.size(); ++i)
        connect(templates->addAction(kTemplates.at(i)), &QAction::triggered, this, [this, i] { ApplyTemplate(i); });
    cmdTemplates->setMenu(templates);

    connect(optChooseFromSaved, &QRadioButton::toggled, this, &TfrmCustomizeBookTabs::EnableFirstPage);
    connect(optChooseDirectly, &QRadioButton::toggled, this, &TfrmCustomizeBookTabs::EnableFirstPage);
    // Connected to clicked, not toggled: ticking the box from code, as EnableFirstPage does, must
    // not move the focus.
    connect(chkSaveComb, &QCheckBox::clicked, this, [this](bool on) {
        txtSaveComb->setEnabled(on && optChooseDirectly->isChecked());
        if (on)
            txtSaveComb->setFocus();
    });
    // A click by the user starts with an empty name. LoadTabsLayout ticks the box with setChecked,
    // which sends no clicked signal, so the name it puts in isn't wiped.
    connect(chkSaveCustom, &QCheckBox::clicked, this, [this](bool on) {
        cbxSaveCustom->setEnabled(on);
        if (on) {
            cbxSaveCustom->setEditText(QString());
            cbxSaveCustom->setFocus();
        }
    });
    connect(cmdMoveUpSavedLayout, &QPushButton::clicked, this, [this] { MoveSavedLayout(-1); });
    connect(cmdMoveDownSavedLayout, &QPushButton::clicked, this, [this] { MoveSavedLayout(1); });
    connect(cmdDeleteSavedLayout, &QPushButton::clicked, this, &TfrmCustomizeBookTabs::DeleteSavedLayout);
    connect(cmdNewFolder, &QPushButton::clicked, this, &TfrmCustomizeBookTabs::NewFolder);
    connect(cmdRename, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* it = vt->currentItem(); IsFolder(it))
            vt->editItem(it);
    });
    connect(vt, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* it) { cmdRename->setEnabled(IsFolder(it)); });
    // An edited folder name lands in the display text, but GetTabsLayout reads kCaption, so it is
    // copied there. setData sends itemChanged once more; the second pass stores an equal value,
    // for which Qt sends no signal, and the chain ends.
    connect(vt, &QTreeWidget::itemChanged, this, [](QTreeWidgetItem* it) {
        if (IsFolder(it))
            it->setData(0, kCaption, it->text(0));
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { qDeleteAll(TopSelected(vt)); });
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        if (ShowMessageW(_rcw(u"rc_custtabs_cleartree"_s), MB_YESNO | MB_ICONWARNING, this) == IDYES)
            vt->clear();
    });
    connect(vt, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* it = vt->itemAt(at);
        if (!it)
            return;
        QMenu menu(this);
        QAction* children = menu.addAction(u"Sort children"_s);
        children->setEnabled(it->childCount() > 0);
        QAction* siblings = menu.addAction(u"Sort siblings"_s);
        QAction* got = menu.exec(vt->viewport()->mapToGlobal(at));
        // For "Sort siblings" on a top-level item the parent is null here, and the invisible root
        // takes its place below. A menu closed without a choice leaves before that.
        QTreeWidgetItem* parent = got == children ? it : got == siblings ? it->parent() : nullptr;
        if (!got)
            return;
        if (!parent)
            parent = vt->invisibleRootItem();
        // The children are taken out, sorted by their visible text and put back; entries that
        // compare equal keep their order. Only this level is sorted, deeper ones go along with
        // their parents.
        QList<QTreeWidgetItem*> items = parent->takeChildren();
        std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return GlobalUtils::StrCompIU(a->text(0), b->text(0)) < 0;
        });
        parent->addChildren(items);
    });
    connect(txtFilter, &QLineEdit::textChanged, this, [this](const QString& t) { ApplyFilter(vtA, t); });
    connect(setsFilter, &QLineEdit::textChanged, this, [this](const QString& t) { ApplyFilter(vt, t); });
    connect(cmdExportSet, &QPushButton::clicked, this, [this] {
        const QString filter = u"Quorvel Book set (*"_s + kBookSetExt + u")"_s;
        const QString f = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
        if (!f.isEmpty())
            ExportTo(f);
    });
    connect(cmdImportSet, &QPushButton::clicked, this, [this] {
        const QString filter = u"Quorvel Book set (*"_s + kBookSetExt + u")"_s;
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        if (!f.isEmpty())
            ImportFrom(f);
    });
    // OkOrApply returns false when input is missing or the user cancels the question about
    // overwriting; the dialog then stays open.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (OkOrApply(false))
            accept();
    });
    // Apply stores without closing. The view gets its new layout only after OK, in
    // cmdOrganizeClick.
    connect(cmdApply, &QPushButton::clicked, this, [this] { OkOrApply(true); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();
    // Has to come after the connections: the change of state runs EnableFirstPage, which gives the
    // widgets of the first page their starting enabled states.
    optChooseDirectly->setChecked(true);
    resize(760, 480);
}

TfrmCustomizeBookTabs::~TfrmCustomizeBookTabs() = default;

TfrmCustomizeBookTabs* TfrmCustomizeBookTabs::CreateIfNeeded(TMemIniFile* ini, QWidget* owner)
{
    // The guarded pointer goes null when the owner takes the dialog down with it, and the next
    // call makes a new one. ini is put in on every call, so the one dialog works on the store of
    // its latest caller, while owner counts only when the dialog is made.
    static QPointer<TfrmCustomizeBookTabs> dlg;
    if (!dlg)
        dlg = new TfrmCustomizeBookTabs(ini, owner);
    dlg->FIni = ini;
    return dlg;
}

// ---- Showing ----

bool TfrmCustomizeBookTabs::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == splLeft && (e->type() == QEvent::Resize || e->type() == QEvent::Show) && FLeftWidthPending) {
        // After the splitter's own handling, which shares out its room.
        QMetaObject::invokeMethod(this, &TfrmCustomizeBookTabs::PutLeftWidth, Qt::QueuedConnection);
        return QDialog::eventFilter(watched, e);
    }
    if (e->type() == QEvent::ToolTip && watched == vtA->viewport()) {
        const auto* he = static_cast<QHelpEvent*>(e);
        const QModelIndex at = vtA->indexAt(he->pos());
        const QString hint = at.isValid() ? CellHint(vtA->itemFromIndex(at), at.column()) : QString();
        // The event is consumed even without a hint: a hint still up from another cell is hidden,
        // and Qt's own tooltip doesn't follow.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), hint, vtA->viewport(), vtA->visualRect(at));
        return true;
    }
    // From here on only key presses count. They do the same work as the buttons Delete, Move up
    // and Move down, so a change to a button's action belongs here too.
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, e);
    const auto* k = static_cast<QKeyEvent*>(e);
    if (watched == lstLayouts) {
        if (k->key() == Qt::Key_Delete) {
            DeleteSavedLayout();
            return true;
        }
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            MoveSavedLayout(k->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    } else if (watched == vt && k->key() == Qt::Key_Delete) {
        qDeleteAll(TopSelected(vt));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmCustomizeBookTabs::showEvent(QShowEvent* e)
{
    if (FIni) {
        const QString geo = FIni->ReadString(kSection, u"geometry"_s, QString());
        if (!geo.isEmpty())
            restoreGeometry(QByteArray::fromBase64(geo.toLatin1()));
        // The widths the reader left: the available side, then its columns.
        FLeftWidth = std::max(50, FIni->ReadInteger(kSection, u"pnlLeft.width"_s, 300));
        const QStringList widths =
            FIni->ReadString(kSection, u"vta.header.column.widths"_s, QString()).split(u',', Qt::SkipEmptyParts);
        // Each entry belongs to the column at its position, and one that is no positive number
        // leaves its column alone. From "120,x,80" columns 0 and 2 get 120 and 80, column 1 keeps
        // its width.
        for (int i = 0; i < widths.size() && i < vtA->columnCount(); ++i) {
            bool ok = false;
            const int w = widths.at(i).trimmed().toInt(&ok);
            if (ok && w > 0)
                vtA->header()->resizeSection(i, w);
        }
    }
    // The available side keeps its width when the dialog is sized; the
    // custom set takes the rest.
    splLeft->setStretchFactor(0, 0);
    splLeft->setStretchFactor(1, 1);
    // Set on every show, so the stored width is put in place each time; PutLeftWidth clears it
    // once that is done.
    FLeftWidthPending = true;
    PutLeftWidth();
    // This is a second run after the one in LoadTabsLayout. It empties the list and the combo box
    // again, so RefreshSavedSets has to restore the name and the current row from
    // FInitialSavedName and txtSaveComb.
    RefreshSavedSets();
    QDialog::showEvent(e);
}

void TfrmCustomizeBookTabs::PutLeftWidth()
{
    // A splitter not laid out yet (its page not shown) would share out its
    // later width anew: the width is put once it has room for it.
    if (!FLeftWidthPending || !splLeft->isVisible() || splLeft->width() <= FLeftWidth + splLeft->handleWidth())
        return;
    FLeftWidthPending = false;
    // With a kept width of 300, a handle of 5 and a splitter of 740 the sides get 300 and 435. The
    // test above makes sure that the second size is over 0; until it passes, the flag stays set
    // for another try.
    splLeft->setSizes({FLeftWidth, splLeft->width() - FLeftWidth - splLeft->handleWidth()});
}

void TfrmCustomizeBookTabs::hideEvent(QHideEvent* e)
{
    // Every way out (OK, Cancel, Escape, the window's close box) hides the
    // dialog: the place and the widths are kept then.
    if (FIni && !e->spontaneous()) {
        // A spontaneous hide comes from the window system, as when the window is minimized, and
        // doesn't reach these lines, since the dialog isn't being left then.
        FIni->WriteString(kSection, u"geometry"_s, QString::fromLatin1(saveGeometry().toBase64()));
        QStringList widths;
        for (int i = 0; i < vtA->columnCount(); ++i)
            widths << QString::number(vtA->header()->sectionSize(i));
        FIni->WriteString(kSection, u"vta.header.column.widths"_s, widths.join(u','));
        FIni->WriteInteger(kSection, u"pnlLeft.width"_s, FLeftWidth);
    }
    // Clearing an edit that holds text sends textChanged, so ApplyFilter shows the hidden items
    // again before the next use.
    txtFilter->clear();
    setsFilter->clear();
    QDialog::hideEvent(e);
}

// An empty result means no hint. The column with the number of sets names those sets instead, as
// "[Study], [Maps]", and needs a module and a store for that; the other columns repeat the cell's
// text, which may be cut off on screen.
QString TfrmCustomizeBookTabs::CellHint(QTreeWidgetItem* item, int column) const
{
    if (!item)
        return {};
    QString hint;
    if (column == 3) {
        const auto* md = reinterpret_cast<const TModule*>(item->data(0, kModule).value<quintptr>());
        QStringList names;
        if (md && FIni)
            TTabsLayout::GetNamesThatContainModule(FIni, md, names, gModules.get());
        names.removeDuplicates();
        if (names.isEmpty())
            return {};
        for (QString& n : names)
            n = u"["_s + n + u"]"_s;
        hint = _rcw(u"rc_custtabs_modinsets"_s) + names.join(u", "_s);
    } else {
        hint = item->text(column);
    }
    return WrapString(hint, std::max(400, vtA->width()));
}

// Reads names, order and check marks of the saved sets from the store again, so moves and ticks in
// the list that have not gone through OkOrApply are lost here. It also counts anew in how many
// sets each module is and writes the numbers into vtA, which therefore has to be filled before.
void TfrmCustomizeBookTabs::RefreshSavedSets()
{
    lstLayouts->clear();
    cbxSaveCustom->clear();
    if (FIni) {
        TSavedSetNames names;
        TTabsLayout::LoadSavedNames(names, FIni, kBtlPrefix, true);
        for (const TSavedSetName& n : std::as_const(names)) {
            auto* it = new QListWidgetItem(n.name, lstLayouts);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(n.visible ? Qt::Checked : Qt::Unchecked);
        }
        TSavedSetNames user;
        TTabsLayout::LoadSavedNames(user, FIni, kBtlPrefix, false);
        for (const TSavedSetName& n : std::as_const(user))
            cbxSaveCustom->addItem(n.name);
    }
    // Adding the first name makes the combo box select it, so the edit text is put in afterwards.
    // "custom." has 7 characters: "custom.Study" gives "Study", while a set opened on the first
    // page ("virtual.Study") leaves the edit empty.
    cbxSaveCustom->setEditText(FInitialSavedName.startsWith(u"custom."_s) ? FInitialSavedName.mid(7) : QString());
    // Clearing the list lost its current row; the name in txtSaveComb finds it again, without
    // regard to upper and lower case.
    if (!txtSaveComb->text().isEmpty()) {
        const auto found = lstLayouts->findItems(txtSaveComb->text(), Qt::MatchFixedString);
        if (!found.isEmpty())
            lstLayouts->setCurrentItem(found.first());
    }
    optChooseFromSaved->setEnabled(lstLayouts->count() > 0);
    EnableFirstPage();
    FModulesInSetsCache = CountModulesInSets(FIni);
    QTreeWidgetItemIterator it(vtA);
    for (; *it; ++it)
        if (const TModule* md = ModuleOf(*it))
            (*it)->setData(3, Qt::DisplayRole, FModulesInSetsCache.value(md->ModuleID()));
}

// Brings the enabled states of the first page in line with its two radio buttons. A switch sends
// toggled from both of them, so this runs twice per change and has to give the same result each
// time.
void TfrmCustomizeBookTabs::EnableFirstPage()
{
    const bool direct = optChooseDirectly->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{chkDcts, chkCmts, chkBKs, chkMaps, chkPlans, optSortAlpha,
                                                      optSortType, chkSaveComb})
        w->setEnabled(direct);
    lstLayouts->setEnabled(!direct);
    for (QWidget* w : {cmdMoveUpSavedLayout, cmdMoveDownSavedLayout, cmdDeleteSavedLayout})
        w->setEnabled(!direct);
    // A name in txtSaveComb ticks the box; without a name the tick stays as it was. The next line
    // reads the result, so it must follow.
    chkSaveComb->setChecked(!txtSaveComb->text().isEmpty() || chkSaveComb->isChecked());
    txtSaveComb->setEnabled(direct && chkSaveComb->isChecked());
}

// ---- Trees ----

QTreeWidgetItem* TfrmCustomizeBookTabs::NewItem(const TTabLayoutRec& rec, bool availableList) const
{
    // The item belongs to the caller until it is put into a tree. What is needed to rebuild the
    // record goes into the roles, except the parent, which follows from the item's place; text,
    // font and colour are only for show.
    auto* item = new QTreeWidgetItem;
    item->setData(0, kRecId, rec.id);
    // With a module its own id is kept, otherwise the id the record holds, so a tab without a
    // module pointer still knows its module after being copied or saved.
    item->setData(0, kHold, rec.md ? rec.md->ModuleID() : rec.hold_modid);
    item->setData(0, kModule, QVariant::fromValue(quintptr(rec.md)));
    item->setData(0, kCaption, rec.caption);
    item->setData(0, kHide, rec.hide);
    // The text depends on the tree: a module shows its friendly title in the custom tree, but its
    // abbreviation in the available list, where the columns below overwrite the caption. A hidden
    // record without a caption gets the placeholder text.
    QString text = rec.caption;
    if (rec.hide && rec.caption.isEmpty())
        text = _rcw(u"rc_custtabs_placeholder"_s);
    if (rec.md && !availableList)
        text = rec.md->GetFriendlyTitleWithAuthor();
    item->setText(0, text);
    if (rec.md && availableList) {
        const TModule* md = rec.md;
        const QStringList cols{md->Abbrev(), md->Title(), md->GetAuthor(), QString(), md->ModuleID(),
                               md->GetAttribute(u"categories"_s), md->GetAttribute(u"keywords"_s),
                               md->Description(), md->DbPath()};
        for (int i = 0; i < cols.size(); ++i)
            if (i != 3)
                item->setText(i, cols.at(i));
        // Stored as data and not as text, so the value keeps its type when a click on the header
        // sorts this column.
        item->setData(3, Qt::DisplayRole, FModulesInSetsCache.value(md->ModuleID()));
    }
    QFont f = item->font(0);
    f.setBold(!rec.md && !rec.hide);
    f.setItalic(rec.hide);
    item->setFont(0, f);
    if (rec.hide)
        item->setForeground(0, Qt::gray);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // IsFolder reads the roles, so they must be set before this. Only folders of the custom tree
    // take drops and can be renamed in place; items of the available list can just be dragged.
    if (!availableList && IsFolder(item))
        flags |= Qt::ItemIsDropEnabled | Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

void TfrmCustomizeBookTabs::AddChildren(QTreeWidget* tree, QTreeWidgetItem* parent, const TTabsLayout& layout,
                                        const QString& pid)
{
    // Walks the flat records depth first: those with pid as parent become children, then each
    // one's id is looked up in turn. The empty id stands for the top level, so a record without an
    // id isn't looked up; it would get the top-level records as children, itself among them, and
    // so on without end.
    for (const TTabLayoutRec* r : layout.GetTabLayoutRecs(pid)) {
        QTreeWidgetItem* item = NewItem(*r, tree == vtA);
        parent->addChild(item);
        // A record naming itself as its parent would never end.
        if (!r->id.isEmpty() && r->id != pid)
            AddChildren(tree, item, layout, r->id);
    }
}

// Starts from the empty parent id, the top level. The items copy what they need, so the layout may
// be a local of the caller; only the modules it points to must outlive the items.
void TfrmCustomizeBookTabs::FillTree(QTreeWidget* tree, const TTabsLayout& layout)
{
    tree->clear();
    AddChildren(tree, tree->invisibleRootItem(), layout, QString());
    tree->expandAll();
}

// Draws numbers from 1000000000 up to but not including 2000000000 until one isn't in use, giving
// for example "_recid_1234567890". Only the ids in vt are looked at, so an item has to be in that
// tree for its id to count as taken.
QString TfrmCustomizeBookTabs::NewRecId() const
{
    QSet<QString> used;
    for (QTreeWidgetItemIterator it(vt); *it; ++it)
        used.insert((*it)->data(0, kRecId).toString());
    QString id;
    do
        id = u"_recid_"_s + QString::number(QRandomGenerator::global()->bounded(1000000000, 2000000000));
    while (used.contains(id));
    return id;
}

// The item must already be in vt: each call of NewRecId searches that tree and so also sees the
// ids just given to the parent and to earlier children. GetTabsLayout names a parent by its id, so
// a repeated id would mix up the folders.
void TfrmCustomizeBookTabs::GiveNewIds(QTreeWidgetItem* item) const
{
    item->setData(0, kRecId, NewRecId());
    for (int i = 0; i < item->childCount(); ++i)
        GiveNewIds(item->child(i));
}

// Copies the selected modules and folders of the available list into the custom tree. where is 0
// for into, 1 for before and 2 for after target; a null target means the start of the top level.
// An item that is no folder can't take children, so 0 counts as after there.
void TfrmCustomizeBookTabs::CopyFromAvailable(QTreeWidgetItem* target, int where)
{
    const QList<QTreeWidgetItem*> from = TopSelected(vtA);
    QTreeWidgetItem* parent = target ? target : vt->invisibleRootItem();
    int index = 0;
    if (target && (where != 0 || !IsFolder(target))) {
        parent = target->parent() ? target->parent() : vt->invisibleRootItem();
        index = parent->indexOfChild(target) + (where == 1 ? 0 : 1);
    }
    for (QTreeWidgetItem* src : from) {
        // The copy shows as the custom tree shows items.
        std::function<QTreeWidgetItem*(QTreeWidgetItem*)> copy = [&](QTreeWidgetItem* s) {
            TTabLayoutRec rec;
            rec.md = ModuleOf(s);
            rec.hold_modid = s->data(0, kHold).toString();
            rec.caption = s->data(0, kCaption).toString();
            rec.hide = s->data(0, kHide).toBool();
            QTreeWidgetItem* c = NewItem(rec, false);
            for (int i = 0; i < s->childCount(); ++i)
                c->addChild(copy(s->child(i)));
            return c;
        };
        QTreeWidgetItem* c = copy(src);
        // index++ keeps the copies in the order of the available list: dropped before a target at
        // position 2, three copies go to 2, 3 and 4. The ids come after the insertion because
        // GiveNewIds needs the copy in the tree.
        parent->insertChild(index++, c);
        GiveNewIds(c);
    }
    if (target)
        target->setExpanded(true);
    vt->expandAll();
}

// Hides the module tabs that don't contain text in their columns. Folders and tabs without a
// module stay visible, so a folder can look empty while a filter is on; an empty text shows
// everything.
void TfrmCustomizeBookTabs::ApplyFilter(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (!ModuleOf(item)) {
            item->setHidden(false);
            continue;
        }
        QString all;
        // The spaces keep neighbouring cells apart and let a typed space mark the edge of a cell:
        // "AB" and "Cd" become " AB  Cd ", in which " Cd" is found and "BC" is not.
        for (int c = 0; c < tree->columnCount(); ++c)
            all += u' ' + item->text(c) + u' ';
        item->setHidden(!text.isEmpty() && !all.contains(text, Qt::CaseInsensitive));
    }
}

void TfrmCustomizeBookTabs::NewFolder()
{
    TfrmNewFolder* dlg = TfrmNewFolder::CreateIfNeeded(this);
    // Selecting the first item when none is selected gives the new folder a reference item. Only
    // an empty tree leaves ref null, and the folder then goes to the top level.
    if (vt->topLevelItemCount() > 0 && vt->selectedItems().isEmpty())
        vt->topLevelItem(0)->setSelected(true);
    const QList<QTreeWidgetItem*> sel = TopSelected(vt);
    QTreeWidgetItem* ref = sel.isEmpty() ? nullptr : sel.first();
    const bool folder = IsFolder(ref);
    // Child positions need a folder. If one of them is still chosen while ref is no folder, the
    // choice moves to "before", so that no disabled button decides.
    dlg->optFirstChild->setEnabled(ref && folder);
    dlg->optLastChild->setEnabled(ref && folder);
    dlg->optSiblingBefore->setEnabled(ref);
    dlg->optSiblingAfter->setEnabled(ref);
    if (ref && !folder && !dlg->optSiblingAfter->isChecked())
        dlg->optSiblingBefore->setChecked(true);
    dlg->edtAdd->clear();
    if (ExecEditDialog(*dlg) != QDialog::Accepted)
        return;
    // Without a module and a held id the record counts as a folder, so NewItem makes the item
    // renameable and open to drops.
    TTabLayoutRec rec;
    rec.caption = dlg->edtAdd->text().trimmed();
    QTreeWidgetItem* item = NewItem(rec, false);
    item->setData(0, kRecId, NewRecId());
    if (!ref) {
        vt->insertTopLevelItem(0, item);
        return;
    }
    // A top-level ref has no parent item; the invisible root stands in, so that the index among
    // siblings works the same at every depth.
    QTreeWidgetItem* parent = ref->parent() ? ref->parent() : vt->invisibleRootItem();
    if (folder && dlg->optFirstChild->isChecked())
        ref->insertChild(0, item);
    else if (folder && dlg->optLastChild->isChecked())
        ref->addChild(item);
    else if (dlg->optSiblingAfter->isChecked())
        parent->insertChild(parent->indexOfChild(ref) + 1, item);
    else
        parent->insertChild(parent->indexOfChild(ref), item);
    ref->setExpanded(true);
}

// Groups the modules in the way which says and loads the result like any other layout.
// LoadTabsLayout clears the custom tree first, so a template replaces what was there and doesn't
// add to it. The last template, 7, is the default branch.
void TfrmCustomizeBookTabs::ApplyTemplate(int which)
{
    TTabsLayout layout;
    const TModTypes none;
    switch (which) {
    case 0: layout.GroupAllModulesByType(none); break;
    case 1: layout.GroupAllModulesByTypePersonal(none); break;
    case 2: layout.GroupAllModulesByFirstLetter(none); break;
    case 3: layout.GroupAllModulesByCategories(none); break;
    case 4: layout.GroupAllModulesByKeywords(none); break;
    case 5: layout.GroupAllModulesByPublishers(none); break;
    case 6: layout.GroupAllModulesByAuthors(none); break;
    default: layout.GroupAllModulesByLanguages(none); break;
    }
    LoadTabsLayout(&layout);
}

// ---- Loading and building ----

void TfrmCustomizeBookTabs::LoadTabsLayout(const TTabsLayout* layout)
{
    // vtA is filled before RefreshSavedSets, which writes the fresh counts into its column 3.
    // FInitialSavedName is emptied before that call too, so that the name of the set shown earlier
    // isn't put back into the combo box.
    TTabsLayout all;
    all.GroupAllModulesByType({});
    FillTree(vtA, all);
    FInitialSavedName.clear();
    vt->clear();
    RefreshSavedSets();
    // A set made from module types, or no layout at all, belongs on the first page. Other layouts
    // have a tree of their own and go on to the second page below.
    if (!layout || layout->VirtualLayout) {
        pages->setCurrentIndex(0);
        const auto found = layout && !layout->Name.isEmpty()
                               ? lstLayouts->findItems(TTabsLayout::LocalizeLayoutName(layout->Name),
                                                       Qt::MatchFixedString)
                               : QList<QListWidgetItem*>();
        if (!found.isEmpty()) {
            optChooseFromSaved->setChecked(true);
            // The name goes into txtSaveComb because showing the dialog rebuilds the list, and
            // RefreshSavedSets finds the current row again by this text.
            txtSaveComb->setText(found.first()->text());
            // The prefix remembers on which page the set was opened; SaveUnderName uses it to tell
            // saving the same set again from overwriting another one.
            FInitialSavedName = u"virtual."_s + found.first()->text();
            lstLayouts->setCurrentItem(found.first());
        } else {
            optChooseDirectly->setChecked(true);
        }
        // Without a layout all five kinds are ticked. A layout with the types mtDct and mtPlan
        // ticks chkDcts and chkPlans and clears the other three.
        const TModTypes types = layout ? layout->VirtualTypes : TModTypes{mtDct, mtCmt, mtBook, mtMedia, mtPlan};
        chkDcts->setChecked(types.contains(mtDct));
        chkCmts->setChecked(types.contains(mtCmt));
        chkBKs->setChecked(types.contains(mtBook));
        chkMaps->setChecked(types.contains(mtMedia));
        chkPlans->setChecked(types.contains(mtPlan));
        (layout && layout->VirtualOrder == moByType ? optSortType : optSortAlpha)->setChecked(true);
        // Called outright, because a radio button that was already checked sends no toggled
        // signal.
        EnableFirstPage();
        return;
    }
    pages->setCurrentIndex(1);
    const QString name = TTabsLayout::LocalizeLayoutName(layout->Name);
    // A layout without a name leaves saving off and FInitialSavedName at "custom.", from which
    // RefreshSavedSets takes an empty name.
    chkSaveCustom->setChecked(!name.isEmpty());
    cbxSaveCustom->setEnabled(!name.isEmpty());
    FInitialSavedName = u"custom."_s + name;
    cbxSaveCustom->setEditText(name);
    FillTree(vt, *layout);
}

// Builds a new layout, owned by the caller, from the current page and changes nothing in the
// dialog. It also works after the dialog has closed, until FreeLayoutRecs empties the tree. Null
// means there is nothing to build from, such as no current row in the list of saved sets.
std::unique_ptr<TTabsLayout> TfrmCustomizeBookTabs::GetTabsLayout() const
{
    if (pages->currentIndex() == 1) {
        auto layout = std::make_unique<TTabsLayout>();
        // The iterator visits parents before their children, from top to bottom, and includes
        // items hidden by the filter. Each item becomes a flat record with its parent's id, from
        // which AddChildren can build the same tree again.
        for (QTreeWidgetItemIterator it(vt); *it; ++it) {
            QTreeWidgetItem* item = *it;
            TModule* md = ModuleOf(item);
            const bool hide = item->data(0, kHide).toBool();
            // A hidden record is written without a caption and a module tab with the module's
            // abbreviation; the rest, such as folders, keep kCaption.
            QString caption = hide ? QString() : item->data(0, kCaption).toString();
            if (md)
                caption = md->Abbrev();
            layout->Append(TTabsLayout::CreateTabLayoutRec(
                item->data(0, kRecId).toString(), item->parent() ? item->parent()->data(0, kRecId).toString() : QString(),
                md, caption, true, hide, item->data(0, kHold).toString()));
        }
        return layout;
    }
    if (optChooseFromSaved->isChecked()) {
        if (!lstLayouts->currentItem() || !FIni)
            return nullptr;
        auto layout = std::make_unique<TTabsLayout>();
        layout->LoadFromIni(FIni, kBtlPrefix + lstLayouts->currentItem()->text(), kBtlPrefix);
        return layout;
    }
    if (optChooseDirectly->isChecked()) {
        TModTypes types;
        if (chkDcts->isChecked())
            types.insert(mtDct);
        if (chkCmts->isChecked())
            types.insert(mtCmt);
        if (chkBKs->isChecked())
            types.insert(mtBook);
        if (chkMaps->isChecked())
            types.insert(mtMedia);
        if (chkPlans->isChecked())
            types.insert(mtPlan);
        auto layout = std::make_unique<TTabsLayout>();
        layout->CreateVirtualLayout(types, optSortType->isChecked() ? moByType : moAlpha);
        if (chkSaveComb->isChecked())
            layout->Name = txtSaveComb->text().trimmed();
        return layout;
    }
    return nullptr;
}

// The items hold bare module pointers; emptying both trees leaves none behind while the dialog
// waits for its next use. Call it only after GetTabsLayout, which reads vt.
void TfrmCustomizeBookTabs::FreeLayoutRecs()
{
    vt->clear();
    vtA->clear();
}

// ---- OK and Apply ----

bool TfrmCustomizeBookTabs::SaveUnderName(const QString& name, const QString& mark)
{
    // False tells OkOrApply to stay open: the name can't be stored, or the user chose Cancel. True
    // lets it go on, and that includes the answer No, after which FSavedName stays empty because
    // nothing was saved.
    if (!IsStorableSetName(name)) {
        ShowMessageW(_rcw(u"rc_custtabs_badsetname"_s), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    const auto found = lstLayouts->findItems(name, Qt::MatchFixedString);
    int answer = IDYES;
    // No question is asked when a set is saved under the name and on the page it was opened with.
    // Opened as "virtual.Study", a custom set saved as "Study" compares as "custom.Study" and
    // asks. The list is searched without regard to case but this comparison is exact, so a set
    // opened as "custom.Study" and saved as "study" asks too.
    if (!found.isEmpty() && FInitialSavedName != mark + name) {
        answer = ShowMessageW(_rcw(u"rc_custtabs_layoutexists"_s), MB_YESNOCANCEL | MB_ICONWARNING, this);
        if (answer == IDCANCEL)
            return false;
    }
    if (answer != IDYES)
        return true;
    const std::unique_ptr<TTabsLayout> layout = GetTabsLayout();
    if (!layout || !SaveNamedSet(FIni, kBtlPrefix, name, *layout))
        return true;
    FSavedName = name;
    // The list must hold the new name before OkOrApply compares it with the store; otherwise the
    // order written back would lack the set just saved.
    if (found.isEmpty()) {
        auto* it = new QListWidgetItem(name, lstLayouts);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
    } else {
        found.first()->setCheckState(Qt::Checked);
    }
    return true;
}

// Checks the current page, saves under a name if that is ticked, then stores the order and ticks
// of the list; false keeps the dialog open. FSavedName afterwards names the stored set the result
// stands for and is empty for a set that was not saved.
bool TfrmCustomizeBookTabs::OkOrApply(bool apply)
{
    FSavedName.clear();
    if (pages->currentIndex() == 0 && optChooseDirectly->isChecked() && chkSaveComb->isChecked()) {
        const QString name = txtSaveComb->text().trimmed();
        if (name.isEmpty()) {
            ShowMessageW(_rcw(u"rc_custtabs_entername"_s), MB_OK, this);
            txtSaveComb->setFocus();
            return false;
        }
        if (!SaveUnderName(name, u"virtual."_s))
            return false;
    } else if (pages->currentIndex() == 0 && optChooseFromSaved->isChecked()) {
        if (!lstLayouts->currentItem()) {
            ShowMessageW(_rcw(u"rc_custtabs_applysaved"_s), MB_OK, this);
            lstLayouts->setFocus();
            return false;
        }
        FSavedName = lstLayouts->currentItem()->text();
    } else if (pages->currentIndex() == 1) {
        if (vt->topLevelItemCount() == 0) {
            ShowMessageW(_rcw(u"rc_custtabs_selmods"_s), MB_OK, this);
            return false;
        }
        if (chkSaveCustom->isChecked() && !SaveUnderName(cbxSaveCustom->currentText().trimmed(), u"custom."_s))
            return false;
    }
    // The list's order and check marks.
    if (FIni) {
        // Read only now, after SaveUnderName, so that the list is compared with the store as it is
        // at this point. The order is written only when number, names, order or ticks differ.
        TSavedSetNames stored;
        TTabsLayout::LoadSavedNames(stored, FIni, kBtlPrefix, true);
        TSavedSetNames shown;
        for (int i = 0; i < lstLayouts->count(); ++i)
            shown.append({lstLayouts->item(i)->text(), lstLayouts->item(i)->checkState() == Qt::Checked});
        bool differ = stored.size() != shown.size();
        for (int i = 0; !differ && i < shown.size(); ++i)
            differ = stored.at(i).name != shown.at(i).name || stored.at(i).visible != shown.at(i).visible;
        if (differ)
            TTabsLayout::SaveLayoutOrder(shown, FIni, kBtlPrefix);
    }
    // With the box cleared, an OK that follows Apply doesn't save the custom set a second time.
    if (apply)
        chkSaveCustom->setChecked(false);
    return true;
}

// ---- Saved-set list ----

void TfrmCustomizeBookTabs::MoveSavedLayout(int by)
{
    // Moves the current row by one place in the list alone; the store gets the new order from
    // OkOrApply. Without a current row, or at either end of the list, nothing happens.
    const int row = lstLayouts->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= lstLayouts->count())
        return;
    // Taking the item out first makes one index do for both directions: in A, B, C moving B down
    // leaves A, C and inserts at 2, giving A, C, B; moving it up inserts at 0, giving B, A, C.
    QListWidgetItem* it = lstLayouts->takeItem(row);
    lstLayouts->insertItem(to, it);
    lstLayouts->setCurrentRow(to);
}

void TfrmCustomizeBookTabs::DeleteSavedLayout()
{
    // Unlike a move in the list, a deletion goes to the store as soon as the user says yes; Cancel
    // in the dialog doesn't bring the set back.
    QListWidgetItem* it = lstLayouts->currentItem();
    if (!it)
        return;
    const QString text = _rcw(u"rc_custtabs_delete"_s) + u"\n('"_s + it->text() + u"')"_s;
    if (ShowMessageW(text, MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    DeleteSavedSet(FIni, kBtlPrefix, it->text());
    // The row is read before the delete, which takes the item out of the list. Of three rows,
    // deleting row 2 makes row 1 current, and deleting row 0 selects the row that moved up into
    // its place.
    const int row = lstLayouts->row(it);
    delete it;
    if (lstLayouts->count() > 0)
        lstLayouts->setCurrentRow(std::min(row, lstLayouts->count() - 1));
    else {
        // With no saved set left, the choice moves to the direct one before the other radio button
        // is disabled, so the page doesn't rest on a choice that has nothing to offer.
        optChooseDirectly->setChecked(true);
        optChooseFromSaved->setEnabled(false);
    }
    FModulesInSetsCache = CountModulesInSets(FIni);
}

// ---- Book-set files ----

void TfrmCustomizeBookTabs::ExportTo(const QString& chosen)
{
    // Exports what the current page holds now, whether or not it has been saved. The layout is
    // null when the saved-set choice has no current row.
    const std::unique_ptr<TTabsLayout> layout = GetTabsLayout();
    switch (ExportBookSet(layout.get(), chosen)) {
    case TBookSetExport::Written: break;
    case TBookSetExport::NothingToWrite:
        ShowMessageW(_rcw(u"rc_custtabs_nothingtoexport"_s), MB_OK, this);
        break;
    case TBookSetExport::WriteFailed:
        ShowMessageW(_rcw(u"rc_custtabs_exportfailed"_s), MB_OK | MB_ICONWARNING, this);
        break;
    }
}

void TfrmCustomizeBookTabs::ImportFrom(const QString& path)
{
    // The set goes into the store first and is then loaded from there under the name the import
    // reports, so it stays stored even if the dialog is cancelled. A failed import leaves the
    // dialog's contents as they were.
    const TBookSetImport got = ImportBookSet(FIni, path);
    if (!got.ok) {
        ShowMessageW(got.error, MB_OK | MB_ICONWARNING, this);
        return;
    }
    TTabsLayout layout;
    layout.LoadFromIni(FIni, kBtlPrefix + got.name, kBtlPrefix);
    LoadTabsLayout(&layout);
}

// ---- Use by a book view ----

void TFmBookView::cmdOrganizeClick()
{
    TfrmCustomizeBookTabs* dlg = TfrmCustomizeBookTabs::CreateIfNeeded(Ini(), window());
    // A view without a current layout passes null, which opens the first page with all kinds
    // ticked.
    dlg->LoadTabsLayout(FCurTabsLayout.get());
    // The window that was active gets the activation back: without a
    // window manager to hand it on, the reader's next click would only
    // activate the window.
    QPointer<QWidget> active = QApplication::activeWindow();
    const int result = ExecEditDialog(*dlg);
    if (active)
        active->activateWindow();
    if (result == QDialog::Accepted) {
        // The dialog is closed by now, but its pages still hold the user's choice, since hiding
        // only clears the filters. A null layout leaves the view as it is.
        if (std::unique_ptr<TTabsLayout> layout = dlg->GetTabsLayout()) {
            // The name comes from the dialog's last save, so a set that was not saved reaches the
            // view without a name and sends no OnLayoutUpdated. That signal has to come before
            // ApplyNewLayout, because the layout is moved away there.
            layout->Name = dlg->SavedLayoutName();
            if (!layout->Name.isEmpty())
                Q_EMIT OnLayoutUpdated(this, layout->Name);
            ApplyNewLayout(std::move(layout));
            Q_EMIT OnDisplayedTopic(this, FCurModule, FCurTopicID);
        }
    }
    // Runs after Cancel as well, since LoadTabsLayout has filled the trees in either case.
    dlg->FreeLayoutRecs();
}
