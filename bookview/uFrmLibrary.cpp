/*
 * Builds a check-box tree of the modules a book search covers and keeps the reader's ticks in
 * FLayout, from which the tree can be made anew at any time. Regrouping, clearing and loading a
 * set share one path: CopyCheckedStates settles the visible flags, and InitLibrary empties the
 * tree and lets AddChildren refill it. A tick by the reader goes the other way, through
 * OnItemChanged into the record. The items hold bare pointers to the layout's records, so the tree
 * must be emptied before a layout is replaced.
 */
#include "uFrmLibrary.h"

#include "bsPolyglotUn.h"
#include "qvBookSets.h"
#include "qvBookTopics.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvQtColors.h"
#include "qvTabsLayout.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

const QString kSetsPrefix = u"SETS."_s;

// Reads back the record pointer AddChildren stored as a number in the item's user data. It is good
// only while FLayout owns the record; a null item, or one without that data, gives null.
TTabLayoutRec* RecOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TTabLayoutRec*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

template <class W>
W* Named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// Only books and commentaries have a separate light shade. A type without a colour gives clNone,
// which AddChildren takes as "leave the default text colour".
TColor KindColor(TModType type, bool light)
{
    switch (type) {
    case mtBook: return light ? TEXTCOLOR_BOOK_LIGHT : TEXTCOLOR_BOOK;
    case mtCmt: return light ? TEXTCOLOR_CMT_LIGHT : TEXTCOLOR_CMT;
    case mtDct: return TEXTCOLOR_DCT;
    case mtMedia: return TEXTCOLOR_MEDIA;
    case mtPlan: return TEXTCOLOR_PLAN;
    default: return clNone;
    }
}

}  // namespace

TfrmLibrary::TfrmLibrary(TMemIniFile* ini, QWidget* parent) : QWidget(parent), FIni(ini)
{
    setObjectName(u"frmLibrary"_s);
    setWindowTitle(u"Book library"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    lblModules = Named(new QLabel(u"Check the modules you want to search"_s, this), u"lblModules"_s);
    bar->addWidget(lblModules, 1);
    cmdClear = Named(new QToolButton(this), u"cmdClear"_s);
    cmdClear->setText(u"Clear"_s);
    cmdClear->setToolTip(u"Click here to clear all selections from the tree below"_s);
    bar->addWidget(cmdClear);

    cmdGroup = Named(new QToolButton(this), u"cmdGroup"_s);
    cmdGroup->setText(u"Group"_s);
    cmdGroup->setPopupMode(QToolButton::InstantPopup);
    auto* groupMenu = new QMenu(cmdGroup);
    auto* groups = new QActionGroup(groupMenu);
    optGroupByType = Named(groupMenu->addAction(u"by type"_s), u"optGroupByType"_s);
    optGroupAlpha = Named(groupMenu->addAction(u"alphabetically"_s), u"optGroupAlpha"_s);
    optGroupFlat = Named(groupMenu->addAction(u"flat (no grouping)"_s), u"optGroupFlat"_s);
    for (QAction* a : {optGroupByType, optGroupAlpha, optGroupFlat}) {
        a->setCheckable(true);
        groups->addAction(a);
    }
    optGroupByType->setChecked(true);
    cmdGroup->setMenu(groupMenu);
    bar->addWidget(cmdGroup);

    cmdSetsActions = Named(new QToolButton(this), u"cmdSetsActions"_s);
    cmdSetsActions->setText(u"Sets"_s);
    cmdSetsActions->setPopupMode(QToolButton::InstantPopup);
    auto* sets = new QMenu(cmdSetsActions);
    mnuLoad = Named(sets->addMenu(u"Load saved one"_s), u"mnuLoad"_s);
    mnuSave = Named(sets->addMenu(u"Save current"_s), u"mnuSave"_s);
    mnuDelete = Named(sets->addMenu(u"Delete a set"_s), u"mnuDelete"_s);
    // "Save current": a label, the name box, a separator, a label; the saved
    // sets follow.
    Named(mnuSave->addAction(u"Create a new set by entering a name and pressing enter"_s), u"lblNewSet"_s)
        ->setEnabled(false);
    // The label before this row, the row itself, the separator and the label after it are the four
    // fixed actions of mnuSave. FillSetsMenu removes everything from index 4 on, so adding or
    // dropping one here means changing that index too.
    auto* nameRow = new QWidget(mnuSave);
    auto* nr = new QHBoxLayout(nameRow);
    nr->setContentsMargins(4, 2, 4, 2);
    nr->addWidget(new QLabel(u"Set name:"_s, nameRow));
    txtSetName = Named(new QLineEdit(nameRow), u"txtSetName"_s);
    txtSetName->setMaxLength(50);
    nr->addWidget(txtSetName, 1);
    auto* nameItem = new QWidgetAction(mnuSave);
    nameItem->setDefaultWidget(nameRow);
    mnuSave->addAction(nameItem);
    mnuSave->addSeparator();
    Named(mnuSave->addAction(u", or overwrite one of the existing sets below:"_s), u"lblOverwrite"_s)
        ->setEnabled(false);
    cmdSetsActions->setMenu(sets);
    bar->addWidget(cmdSetsActions);

    cmdClose = Named(new QToolButton(this), u"cmdClose"_s);
    cmdClose->setText(u"OK"_s);
    bar->addWidget(cmdClose);
    box->addLayout(bar);

    vt = Named(new QTreeWidget(this), u"vt"_s);
    vt->setHeaderHidden(true);
    vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->addWidget(vt, 1);

    connect(sets, &QMenu::aboutToShow, this, &TfrmLibrary::FillSetsMenu);
    // Passing the library's own layout is how LoadSet is told to untick everything.
    connect(cmdClear, &QToolButton::clicked, this, [this] { LoadSet(*FLayout); });
    connect(optGroupByType, &QAction::triggered, this, [this] { SetGrouping(grByType); });
    connect(optGroupAlpha, &QAction::triggered, this, [this] { SetGrouping(grAlpha); });
    connect(optGroupFlat, &QAction::triggered, this, [this] { SetGrouping(grFlat); });
    // A refused name leaves the menu open, with the text still in the box to be corrected.
    connect(txtSetName, &QLineEdit::returnPressed, this, [this, sets] {
        if (SaveSet(txtSetName->text()))
            sets->close();
    });
    // Embedded in another widget, the library only announces the press and the owner decides what
    // happens; it hides itself just when it is a window of its own.
    connect(cmdClose, &QToolButton::clicked, this, [this] {
        Q_EMIT Closed();
        if (isWindow())
            hide();
    });
    connect(vt, &QTreeWidget::itemChanged, this, &TfrmLibrary::OnItemChanged);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();
    LoadLibrary();
}

// Defined here because the header only forward-declares TTabsLayout, and the unique_ptr needs the
// complete type to delete it.
TfrmLibrary::~TfrmLibrary() = default;

// ---- Layouts and ticks ----

void TfrmLibrary::CopyCheckedStates(const TTabsLayout* FromSet, TTabsLayout& ToSet)
{
    // Cleared first, so a module that FromSet does not contain ends up unticked instead of keeping
    // an old tick.
    for (int i = 0; i < ToSet.Count(); ++i)
        ToSet.Rec(i)->visible = false;
    if (!FromSet)
        return;
    for (int i = 0; i < ToSet.Count(); ++i) {
        TTabLayoutRec* to = ToSet.Rec(i);
        if (!to->md)
            continue;
        // Modules are matched by id, not by record, since the two layouts may be grouped
        // differently. The first match decides, even if a later record of the same module has
        // another tick.
        for (int j = 0; j < FromSet->Count(); ++j) {
            const TTabLayoutRec* from = FromSet->Rec(j);
            if (from->md && from->md->ModuleID() == to->md->ModuleID()) {
                to->visible = from->visible;
                break;
            }
        }
    }
}

void TfrmLibrary::LoadLibrary()
{
    auto layout = std::make_unique<TTabsLayout>();
    switch (FGrouping) {
    case grByType: layout->GroupAllModulesByType({}); break;
    case grAlpha: layout->GroupAllModulesByFirstLetter({}); break;
    case grFlat: layout->GroupAllFlat({}); break;
    }
    vt->setUpdatesEnabled(false);
    InitLibrary(std::move(layout));
    vt->setUpdatesEnabled(true);
}

void TfrmLibrary::SetGrouping(TGrouping grouping)
{
    FGrouping = grouping;
    (grouping == grByType ? optGroupByType : grouping == grAlpha ? optGroupAlpha : optGroupFlat)->setChecked(true);
    LoadLibrary();
}

void TfrmLibrary::InitLibrary(std::unique_ptr<TTabsLayout> layout)
{
    // Writing to items already in the tree emits itemChanged; while this is set, OnItemChanged
    // ignores it.
    FFilling = true;
    // Must come before FLayout is replaced below, as the old items point into the old layout's
    // records.
    vt->clear();
    if (layout) {
        // The first layout starts with no ticks.
        CopyCheckedStates(FLayout.get(), *layout);
        FLayout = std::move(layout);
    }
    if (FLayout)
        AddChildren(vt->invisibleRootItem(), QString(), true);
    vt->expandAll();
    FFilling = false;
}

void TfrmLibrary::LoadSet(const TTabsLayout& layout)
{
    if (!FLayout)
        return;
    // Copying a layout onto itself would also clear it, because CopyCheckedStates unticks the
    // target first; the separate branch makes that plain.
    if (&layout == FLayout.get()) {
        CopyCheckedStates(nullptr, *FLayout);
    } else {
        CopyCheckedStates(&layout, *FLayout);
    }
    vt->setUpdatesEnabled(false);
    // Null keeps the present layout, so only the tree is rebuilt, now showing the new ticks.
    InitLibrary(nullptr);
    vt->setUpdatesEnabled(true);
}

void TfrmLibrary::AddChildren(QTreeWidgetItem* parent, const QString& pid, bool topLevel)
{
    // Toolbar text that is not dark implies a dark background, which calls for the light shades.
    const bool light = !GlobalSkins::IsDarkColor(g_clSknToolbarItemText);
    for (TTabLayoutRec* r : FLayout->GetTabLayoutRecs(pid)) {
        auto* item = new QTreeWidgetItem;
        item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(r)));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // A record listed under its own id counts as a leaf. Descending into it would ask for the
        // same pid again and never end.
        const bool folder = FLayout->HasChildren(r->id) && r->id != pid;
        // With this flag Qt works out the folder's box from its children and passes a click on it
        // down to them, so each module below reports its own change.
        if (topLevel && folder)
            flags |= Qt::ItemIsAutoTristate;
        item->setFlags(flags);
        item->setText(0, r->caption);
        if (folder) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        } else if (r->md) {
            const TColor c = KindColor(r->md->GetModType(), light);
            if (c != clNone)
                item->setForeground(0, ToQColor(c));
        }
        parent->addChild(item);
        if (folder) {
            AddChildren(item, r->id, false);
            // The number is known only after the recursion and counts direct children only: a
            // folder "B" holding three entries becomes "B (3)".
            item->setText(0, r->caption + u" ("_s + QString::number(item->childCount()) + u")"_s);
        } else {
            // Only leaves get a check state of their own. A leaf without a module is always shown
            // unticked, and OnItemChanged ignores ticks on it.
            item->setCheckState(0, r->md && r->visible ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void TfrmLibrary::OnItemChanged(QTreeWidgetItem* item)
{
    if (FFilling)
        return;
    TTabLayoutRec* r = RecOf(item);
    if (r && r->md)
        r->visible = item->checkState(0) == Qt::Checked;
}

// ---- Sets ----

bool TfrmLibrary::SaveSet(const QString& name)
{
    // Also refuses when there is no settings file to write to. An existing set of the same name is
    // written to the same section.
    if (!FIni || !FLayout || !IsStorableSetName(name))
        return false;
    FLayout->SaveToIni(FIni, kSetsPrefix + name);
    return true;
}

void TfrmLibrary::LoadSavedSet(const QString& name)
{
    if (!FIni)
        return;
    // The stored layout serves only as a source of ticks and is dropped at the end; the library
    // keeps its own grouping.
    TTabsLayout layout;
    layout.LoadFromIni(FIni, kSetsPrefix + name, kSetsPrefix);
    LoadSet(layout);
}

void TfrmLibrary::DeleteSet(const QString& name)
{
    if (FIni)
        FIni->EraseSection(TTabsLayout::GetSectionFromLocalizedTabDescription(FIni, kSetsPrefix + name, kSetsPrefix));
}

void TfrmLibrary::FillSetsMenu()
{
    mnuLoad->clear();
    mnuDelete->clear();
    // A copy of the list, so removing actions from the menu does not shift the indexes of the
    // loop.
    const QList<QAction*> keep = mnuSave->actions();
    // Indexes 0 to 3 are the fixed rows built in the constructor. removeAction only detaches an
    // action, so each is also deleted, once control is back in the event loop.
    for (qsizetype i = 4; i < keep.size(); ++i) {
        mnuSave->removeAction(keep.at(i));
        keep.at(i)->deleteLater();
    }
    TSavedSetNames names;
    if (FIni)
        TTabsLayout::LoadSavedNames(names, FIni, kSetsPrefix, true);
    for (const TSavedSetName& n : std::as_const(names)) {
        connect(mnuLoad->addAction(n.name), &QAction::triggered, this, [this, name = n.name] { LoadSavedSet(name); });
        connect(mnuSave->addAction(n.name), &QAction::triggered, this, [this, name = n.name] { SaveSet(name); });
        connect(mnuDelete->addAction(n.name), &QAction::triggered, this, [this, name = n.name] { DeleteSet(name); });
    }
    mnuLoad->setEnabled(!names.isEmpty());
    mnuDelete->setEnabled(!names.isEmpty());
    txtSetName->clear();
}
