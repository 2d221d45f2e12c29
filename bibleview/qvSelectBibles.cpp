/*
 * Lets the user tick and order Bibles in a list, keep such choices as named sets in the settings,
 * and see the form in a popup near the cursor. The list rows are the record of choice and order:
 * each holds a pointer to its volume, and larger changes read the rows and rebuild them through
 * Fill. A set is up to two settings entries, the ticked titles and optionally the row order.
 * LoadSet, SaveSet and PromptToSaveChanges share FCurrentSet, the name of the set in use.
 */
#include "qvSelectBibles.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvTextMetrics.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- The stored Bible sets ----

bool BibleSets::IsSetName(const QString& key) { return !key.contains(OrderSuffix, Qt::CaseInsensitive); }

// Lists the sets, not the entries: the order entry of a set has its own key, which IsSetName sorts
// out. Names differing only in case count once, with the spelling found first.
QStringList BibleSets::Names(const TMemIniFile& ini)
{
    QStringList names;
    for (const QString& key : ini.ReadSection(Section))
        if (IsSetName(key) && !names.contains(key, Qt::CaseInsensitive))
            names << key;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Trims name in place, so the caller goes on with the cleaned text, and returns an empty string
// when it is acceptable or else the message to show.
QString BibleSets::CheckName(QString& name)
{
    name = name.trimmed();
    if (name.isEmpty())
        return _rc(u"rc_selectbibles_setname_empty"_s);
    if (name.size() > MaxNameLength)
        return GlobalUtils::FormatSafe(_rc(u"rc_selectbibles_setname_too_long"_s), {QString::number(MaxNameLength)});
    // The name becomes a key in the settings file, where = ends a key, a line break ends the entry
    // and brackets mark a section.
    static const QString refused[] = {u"\r"_s, u"\n"_s, u"="_s, u"["_s, u"]"_s};
    for (const QString& s : refused)
        if (name.contains(s))
            return _rc(u"rc_selectbibles_setname_invalid"_s);
    // A name containing OrderSuffix would be taken for the order entry of another set and never
    // appear in Names.
    if (!IsSetName(name))
        return _rc(u"rc_selectbibles_setname_invalid"_s);
    return {};
}

// A null order leaves an order entry stored earlier under this name as it is.
void BibleSets::Write(TMemIniFile& ini, const QString& name, const TVolumes& checked, const TVolumes* order)
{
    ini.WriteString(Section, name, TVolumeManager::VolumesToString(checked));
    if (order)
        ini.WriteString(Section, name + OrderSuffix, TVolumeManager::VolumesToString(*order));
}

void BibleSets::Delete(TMemIniFile& ini, const QString& name)
{
    ini.DeleteKey(Section, name);
    ini.DeleteKey(Section, name + OrderSuffix);
}

// ---- The dialog ----

namespace {

// The rows carry the volume's address as a number and do not own it: a volume must not be deleted
// while a row still points to it.
constexpr int kVolumeRole = Qt::UserRole + 1;

TVolume* ItemVolume(const QListWidgetItem* item)
{
    return item ? reinterpret_cast<TVolume*>(item->data(kVolumeRole).value<quintptr>()) : nullptr;
}

TVolumes VisibleVolumes() { return g_volMgr ? g_volMgr->volumes() : TVolumes(); }

// A bold label inside a menu.
QWidgetAction* MenuLabel(QMenu* menu, const QString& text, const QString& name)
{
    auto* action = new QWidgetAction(menu);
    // Made without a parent, because setDefaultWidget hands the label to the action, which the
    // menu owns.
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(8, 3, 8, 3);
    action->setDefaultWidget(label);
    menu->addAction(action);
    return action;
}

}  // namespace

TfrmSelectBibles::TfrmSelectBibles(QWidget* owner) : QWidget(owner)
{
    setObjectName(u"frmSelectBibles"_s);
    setMinimumSize(220, 150);
    // This marker means that no stored set is in use; PromptToSaveChanges asks nothing while it is
    // set.
    FCurrentSet = u"__UNSAVED_SET__"_s;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);

    auto* top = new QHBoxLayout;
    lblModules = new QLabel(u"Select Bibles"_s, this);
    lblModules->setObjectName(u"lblModules"_s);
    cmdClear = new QPushButton(u"Clear"_s, this);
    cmdClear->setObjectName(u"cmdClear"_s);
    connect(cmdClear, &QPushButton::clicked, this, [this] { CheckAll(false); });
    cmdSetsActions = new QToolButton(this);
    cmdSetsActions->setObjectName(u"cmdSetsActions"_s);
    cmdSetsActions->setText(u"Sets"_s);
    cmdSetsActions->setPopupMode(QToolButton::InstantPopup);
    cmdSetsActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* sets = new QMenu(cmdSetsActions);
    sets->setObjectName(u"mnuSets"_s);
    mnuLoad = sets->addMenu(u"Load saved one"_s);
    mnuLoad->setObjectName(u"mnuLoad"_s);
    mnuLoad->menuAction()->setObjectName(u"mnuLoadItem"_s);
    mnuSave = sets->addMenu(u"Save current"_s);
    mnuSave->setObjectName(u"mnuSave"_s);
    mnuSave->menuAction()->setObjectName(u"mnuSaveItem"_s);
    mnuDelete = sets->addMenu(u"Delete a set"_s);
    mnuDelete->setObjectName(u"mnuDelete"_s);
    mnuDelete->menuAction()->setObjectName(u"mnuDeleteItem"_s);
    MenuLabel(mnuSave, u"Create a new set by entering a name and pressing enter"_s, u"lblNewSet"_s);
    {
        auto* field = new QWidgetAction(mnuSave);
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(8, 2, 8, 2);
        auto* caption = new QLabel(u"Set name:"_s, box);
        caption->setObjectName(u"lblSetName"_s);
        txtSetName = new QLineEdit(box);
        txtSetName->setObjectName(u"txtSetName"_s);
        txtSetName->setMaxLength(BibleSets::MaxNameLength);
        row->addWidget(caption);
        row->addWidget(txtSetName, 1);
        field->setDefaultWidget(box);
        mnuSave->addAction(field);
        connect(txtSetName, &QLineEdit::returnPressed, this, [this] {
            // After a stored name the loop climbs from mnuSave to the menu that opened it and
            // hides both, ending at the tool button, which is no menu. A refused name leaves the
            // menus open for another try.
            if (txtSetNameAcceptText(txtSetName->text()))
                for (QWidget* w = mnuSave; w; w = qobject_cast<QMenu*>(w) ? w->parentWidget() : nullptr)
                    if (auto* m = qobject_cast<QMenu*>(w))
                        m->hide();
        });
    }
    mnuSave->addSeparator();
    MenuLabel(mnuSave, u", or overwrite one of the existing sets below:"_s, u"lblOverwriteSet"_s);
    // Counts the two labels, the input field and the separator, 4 in all. cmdSetsActionsPopup
    // deletes whatever follows, so a new fixed entry has to be added before this line.
    m_fixedSaveItems = int(mnuSave->actions().size());
    cmdSetsActions->setMenu(sets);
    connect(sets, &QMenu::aboutToShow, this, [this] { cmdSetsActionsPopup(); });
    top->addWidget(lblModules);
    top->addWidget(cmdClear);
    top->addStretch(1);
    top->addWidget(cmdSetsActions);
    outer->addLayout(top);

    auto* filters = new QHBoxLayout;
    cmbType = new QComboBox(this);
    cmbType->setObjectName(u"cmbType"_s);
    // cmdAddGroupsClick goes by the position in this box and the next, not by the text, so the
    // entries can be translated but not reordered.
    cmbType->addItems({u"Any type"_s, u"ONT type"_s, u"OT type"_s, u"NT type"_s});
    cmbFeatures = new QComboBox(this);
    cmbFeatures->setObjectName(u"cmbFeatures"_s);
    cmbFeatures->addItems({u"Any feature"_s, u"Strongs feature"_s, u"Morphology feature"_s, u"Lemma feature"_s,
                           u"Strongs and Morphology features"_s, u"Lemma and Morphology features"_s,
                           u"Strongs, Morphology and Lemmas features"_s});
    cmbLanguage = new QComboBox(this);
    cmbLanguage->setObjectName(u"cmbLanguage"_s);
    cmdAddGroups = new QPushButton(u"Add"_s, this);
    cmdAddGroups->setObjectName(u"cmdAddGroups"_s);
    connect(cmdAddGroups, &QPushButton::clicked, this, [this] { cmdAddGroupsClick(); });
    for (QComboBox* c : {cmbType, cmbFeatures, cmbLanguage}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
        filters->addWidget(c, 1);
    }
    filters->addWidget(cmdAddGroups);
    outer->addLayout(filters);

    auto panel = [this](const QString& name, const QString& label, const QString& check, QCheckBox*& box) {
        auto* p = new QWidget(this);
        p->setObjectName(name);
        auto* row = new QVBoxLayout(p);
        row->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel(label, p);
        l->setObjectName(name == u"pnlHor"_s ? u"lblHor"_s : u"lblVer"_s);
        l->setWordWrap(true);
        box = new QCheckBox(check, p);
        box->setObjectName(name == u"pnlHor"_s ? u"chkHor"_s : u"chkVer"_s);
        row->addWidget(l);
        row->addWidget(box);
        p->setVisible(false);
        return p;
    };
    pnlHor = panel(u"pnlHor"_s, u"Select Bibles to display when they are arranged in columns"_s,
                   u"Use the selected Bible modules even when the modules are arranged in rows"_s, chkHor);
    pnlVer = panel(u"pnlVer"_s, u"Select Bibles to display when they are arranged in rows"_s,
                   u"Use the selected Bible modules even when the modules are arranged in columns"_s, chkVer);
    // The two boxes say the same thing for the two arrangements.
    connect(chkHor, &QCheckBox::clicked, this, [this](bool on) { chkVer->setChecked(on); });
    // setChecked emits no clicked signal, so the two handlers cannot set each other off in a
    // circle.
    connect(chkVer, &QCheckBox::clicked, this, [this](bool on) { chkHor->setChecked(on); });
    outer->addWidget(pnlHor);
    outer->addWidget(pnlVer);

    auto* middle = new QHBoxLayout;
    lst = new QListWidget(this);
    lst->setObjectName(u"lst"_s);
    lst->setSelectionMode(QAbstractItemView::SingleSelection);
    lst->setUniformItemSizes(true);
    middle->addWidget(lst, 1);
    tlbxSelPar = new QToolBar(this);
    tlbxSelPar->setObjectName(u"tlbxSelPar"_s);
    tlbxSelPar->setOrientation(Qt::Vertical);
    tlbxSelPar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto command = [this](const QString& name, const QString& hint, QStyle::StandardPixmap icon, auto run) {
        QAction* a = tlbxSelPar->addAction(style()->standardIcon(icon), hint);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    cmdParSelUp = command(u"cmdParSelUp"_s, u"Move up"_s, QStyle::SP_ArrowUp, [this] { cmdParSelUpClick(); });
    cmdParSelDown = command(u"cmdParSelDown"_s, u"Move down"_s, QStyle::SP_ArrowDown, [this] { cmdParSelDownClick(); });
    cmdParSelCheck = command(u"cmdParSelCheck"_s, u"Select all"_s, QStyle::SP_DialogYesButton, [this] { CheckAll(true); });
    cmdParSelUncheck =
        command(u"cmdParSelUncheck"_s, u"Deselect all"_s, QStyle::SP_DialogNoButton, [this] { CheckAll(false); });
    cmdResetOrder = command(u"cmdResetOrder"_s, u"Reset order of Bible texts"_s, QStyle::SP_BrowserReload,
                            [this] { cmdResetOrderClick(); });
    // Goes through the OK button, so whatever is connected to that runs for both ways of closing.
    cmdParSelOK = command(u"cmdParSelOK"_s, u"Save and Close"_s, QStyle::SP_DialogApplyButton,
                          [this] { cmdClose->click(); });
    middle->addWidget(tlbxSelPar);
    outer->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    chkDescr = new QCheckBox(u"Show descriptions"_s, this);
    chkDescr->setObjectName(u"chkDescr"_s);
    connect(chkDescr, &QCheckBox::clicked, this, [this] { chkDescrClick(); });
    cmdClose = new QPushButton(u"OK"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    bottom->addWidget(chkDescr, 1);
    bottom->addWidget(cmdClose);
    outer->addLayout(bottom);

    SetAllowReorder(false);
    if (const TMemIniFile* ini = Ini()) {
        const bool horVer = ini->ReadBool(BibleSets::DialogSection, u"chk.hor.ver"_s, false);
        chkHor->setChecked(horVer);
        chkVer->setChecked(horVer);
        chkDescr->setChecked(ini->ReadBool(BibleSets::DialogSection, u"chk.descr"_s, false));
    }

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    // Row heights are measured again, as the font may have changed. The language box is refilled
    // and falls back to entry 0, so the remembered positions are put back after it; clamp covers a
    // shorter list, a position of 7 among 3 entries becoming 2.
    polTr->AfterTranslate = [this] {
        const int h = QFontMetrics(lst->font()).height() + 4;
        for (int i = 0; i < lst->count(); ++i)
            lst->item(i)->setSizeHint(QSize(-1, h));
        PopulateLanguageMenu();
        cmbFeatures->setCurrentIndex(std::clamp(FFeaturesIDX, 0, cmbFeatures->count() - 1));
        cmbType->setCurrentIndex(std::clamp(FTypeIDX, 0, cmbType->count() - 1));
        cmbLanguage->setCurrentIndex(std::clamp(FLngIDX, 0, cmbLanguage->count() - 1));
    };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    // Without a language manager the translation above did not run.
    if (!g_polMgr)
        polTr->AfterTranslate();
}

TfrmSelectBibles::~TfrmSelectBibles()
{
    if (TMemIniFile* ini = Ini()) {
        ini->WriteBool(BibleSets::DialogSection, u"chk.hor.ver"_s, chkHor->isChecked() || chkVer->isChecked());
        ini->WriteBool(BibleSets::DialogSection, u"chk.descr"_s, chkDescr->isChecked());
    }
}

// A settings file given to this form goes before the global one. The result can be null, so
// callers test it.
TMemIniFile* TfrmSelectBibles::Ini() const { return m_ini ? m_ini : _getGlobalIni(); }

void TfrmSelectBibles::SetAllowReorder(bool value)
{
    FAllowReorder = value;
    cmdParSelUp->setVisible(value);
    cmdParSelDown->setVisible(value);
    cmdResetOrder->setVisible(value);
}

// With descriptions on, a title ABC with the long description A Bible reads ABC - A Bible; without
// a long description the title stands alone.
QString TfrmSelectBibles::ItemText(const TVolume* vol) const
{
    QString text = vol->Description;
    if (chkDescr->isChecked() && !vol->LongDescription.isEmpty())
        text += u" - "_s + vol->LongDescription;
    return text;
}

// Rebuilds the rows in the given order. A checked volume that is not among ordered gets no row and
// so drops out of the selection. Colours and layout follow, because both belong to the new rows.
void TfrmSelectBibles::Fill(const TVolumes& ordered, const TVolumes& checked)
{
    lst->clear();
    const int h = QFontMetrics(lst->font()).height() + 4;
    for (TVolume* v : ordered) {
        auto* item = new QListWidgetItem(ItemText(v), lst);
        item->setData(kVolumeRole, QVariant::fromValue(reinterpret_cast<quintptr>(v)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(v) ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(-1, h));
    }
    UpdateItemColors();
    Relayout();
}

void TfrmSelectBibles::SortByText()
{
    // Both lists are copied from the rows before Fill clears them. Rows with equal texts keep
    // their order, and as the text may include the long description, showing it can change the
    // result.
    TVolumes vols = ListVolumes();
    const TVolumes checked = GetSelectedVolumes();
    std::stable_sort(vols.begin(), vols.end(), [this](const TVolume* a, const TVolume* b) {
        return QString::localeAwareCompare(ItemText(a), ItemText(b)) < 0;
    });
    Fill(vols, checked);
}

TVolumes TfrmSelectBibles::ListVolumes() const
{
    TVolumes vols;
    for (int i = 0; i < lst->count(); ++i)
        vols << ItemVolume(lst->item(i));
    return vols;
}

TVolumes TfrmSelectBibles::GetSelectedVolumes() const
{
    TVolumes vols;
    for (int i = 0; i < lst->count(); ++i)
        if (lst->item(i)->checkState() == Qt::Checked)
            vols << ItemVolume(lst->item(i));
    return vols;
}

// Puts the volumes in alphabetical order, so a row order made by hand is lost;
// SetSelectedVolumesOrder keeps one.
void TfrmSelectBibles::SetSelectedVolumes(const TVolumes& vols)
{
    Fill(VisibleVolumes(), vols);
    SortByText();
}

void TfrmSelectBibles::SetSelectedVolumesOrder(const TVolumes& vols, const QString& order)
{
    const TVolumes visible = VisibleVolumes();
    TVolumes ordered;
    // Titles named in order come first, once each, then the remaining volumes in the manager's
    // order: with A, B and C present, the order C,A,C gives C, A, B. A newly added Bible thus
    // shows at the end instead of vanishing.
    if (g_volMgr)
        for (TVolume* v : g_volMgr->volumesFromTitles(order, u','))
            if (visible.contains(v) && !ordered.contains(v))
                ordered << v;
    for (TVolume* v : visible)
        if (!ordered.contains(v))
            ordered << v;
    Fill(ordered, vols);
}

QString TfrmSelectBibles::GetSelectedVolumesString() const { return TVolumeManager::VolumesToString(GetSelectedVolumes()); }

QString TfrmSelectBibles::GetVolumeOrder() const { return TVolumeManager::VolumesToString(ListVolumes()); }

bool TfrmSelectBibles::GetAllSelected() const
{
    for (int i = 0; i < lst->count(); ++i)
        if (lst->item(i)->checkState() != Qt::Checked)
            return false;
    return true;
}

// All rows ticked is reported as the empty name, which LoadSet in turn reads as a request for
// every visible Bible.
QString TfrmSelectBibles::GetCurrentSet() const { return GetAllSelected() ? QString() : FCurrentSet; }

// Narrows the visible volumes by type, then features, then language, and ticks what is left in
// addition to the rows ticked already.
void TfrmSelectBibles::cmdAddGroupsClick()
{
    TVolumes found = VisibleVolumes();
    switch (cmbType->currentIndex()) {
    case 1: found = TVolumeManager::VolumesByType(found, ONT_Type); break;
    case 2: found = TVolumeManager::VolumesByType(found, OT_Type); break;
    case 3: found = TVolumeManager::VolumesByType(found, NT_Type); break;
    default: break;
    }
    // The three flags stand for Strongs, morphology and lemma, as the box's entries show: position
    // 5, lemma and morphology, is false, true, true.
    switch (cmbFeatures->currentIndex()) {
    case 1: found = TVolumeManager::VolumesByFeature(found, true, false, false); break;
    case 2: found = TVolumeManager::VolumesByFeature(found, false, true, false); break;
    case 3: found = TVolumeManager::VolumesByFeature(found, false, false, true); break;
    case 4: found = TVolumeManager::VolumesByFeature(found, true, true, false); break;
    case 5: found = TVolumeManager::VolumesByFeature(found, false, true, true); break;
    case 6: found = TVolumeManager::VolumesByFeature(found, true, true, true); break;
    default: break;
    }
    if (cmbLanguage->currentIndex() > 0) {
        // Bibles without a language are listed under a translated label; the filter needs the
        // empty string for them, so the label is recognised by its text.
        const bool none = cmbLanguage->currentText() == _rc(u"rc_group_lng_none"_s);
        found = TVolumeManager::VolumesByLng(found, none ? QString() : cmbLanguage->currentText());
    }
    if (found.isEmpty()) {
        ShowMessageW(_rc(u"rc_selectbibles_no_matching_bibles"_s), MB_OK, this);
        return;
    }
    TVolumes checked = GetSelectedVolumes();
    for (TVolume* v : found)
        if (!checked.contains(v))
            checked << v;
    SetSelectedVolumes(checked);
}

void TfrmSelectBibles::cmdResetOrderClick() { SortByText(); }

void TfrmSelectBibles::cmdParSelUpClick()
{
    const int row = lst->currentRow();
    if (row <= 0)
        return;
    // takeItem runs first, as an argument, and hands the item over with its tick; insertItem gives
    // it back to the list. Row 0 and no current row (-1) have left above.
    lst->insertItem(row - 1, lst->takeItem(row));
    lst->setCurrentRow(row - 1);
}

void TfrmSelectBibles::cmdParSelDownClick()
{
    const int row = lst->currentRow();
    if (row < 0 || row >= lst->count() - 1)
        return;
    // Taking the row out moves the later ones up by one: in A, B, C with A current, B and C remain
    // and inserting at 1 gives B, A, C.
    lst->insertItem(row + 1, lst->takeItem(row));
    lst->setCurrentRow(row + 1);
}

void TfrmSelectBibles::CheckAll(bool checked)
{
    for (int i = 0; i < lst->count(); ++i)
        lst->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmSelectBibles::chkDescrClick()
{
    // Both arguments are read from the rows before Fill clears them, so order and ticks survive
    // while the texts change.
    Fill(ListVolumes(), GetSelectedVolumes());
}

void TfrmSelectBibles::Relayout()
{
    // Without descriptions the short titles take as many columns as the
    // width holds; with them, one line each.
    if (chkDescr->isChecked()) {
        lst->setWrapping(false);
        lst->setGridSize(QSize());
        lst->setFlow(QListView::TopToBottom);
    } else {
        GlobalUtils::CalcAndSetNumOfColumns(lst);
    }
}

void TfrmSelectBibles::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

void TfrmSelectBibles::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The palette is read at showing time. Lightness runs from 0 to 255, so below 128 the list's
    // background counts as dark and UpdateItemColors takes the first colour of each pair.
    FIsDarkColor = lst->palette().color(QPalette::Base).lightness() < 128;
    UpdateItemColors();
    Relayout();
}

void TfrmSelectBibles::UpdateItemColors()
{
    // The testament a Bible covers shows in its colour: the New Testament
    // alone red, the Old alone green, both in the list's own text colour.
    for (int i = 0; i < lst->count(); ++i) {
        QListWidgetItem* item = lst->item(i);
        const TVolume* v = ItemVolume(item);
        switch (v->GetVolumeType()) {
        case NT_Type: item->setForeground(ToQColor(FIsDarkColor ? TColor(8421610) : TColor(128))); break;
        case OT_Type: item->setForeground(ToQColor(FIsDarkColor ? TColor(6604900) : TColor(26112))); break;
        default: item->setData(Qt::ForegroundRole, QVariant()); break;
        }
    }
}

// cmdAddGroupsClick relies on the first entry meaning any language and on the label for none being
// the same text as here. That last entry appears only if a visible Bible has no language. The
// selection ends at 0; AfterTranslate restores it.
void TfrmSelectBibles::PopulateLanguageMenu()
{
    cmbLanguage->clear();
    cmbLanguage->addItem(_rc(u"rc_group_lng_any"_s));
    const QStringList langs = TVolumeManager::UniqueVolumesLanguages(VisibleVolumes());
    bool someNone = false;
    for (const QString& l : langs) {
        if (l.isEmpty())
            someNone = true;
        else
            cmbLanguage->addItem(l);
    }
    if (someNone)
        cmbLanguage->addItem(_rc(u"rc_group_lng_none"_s));
    cmbLanguage->setCurrentIndex(0);
}

// Builds the lists of sets anew each time the menu opens, so sets stored or deleted meanwhile show
// correctly.
void TfrmSelectBibles::cmdSetsActionsPopup()
{
    mnuLoad->clear();
    mnuDelete->clear();
    // A copy of the list is walked, since removeAction changes the menu's own; deletion waits for
    // the event loop.
    const QList<QAction*> saveItems = mnuSave->actions();
    for (qsizetype i = m_fixedSaveItems; i < saveItems.size(); ++i) {
        mnuSave->removeAction(saveItems[i]);
        saveItems[i]->deleteLater();
    }
    const TMemIniFile* ini = Ini();
    const QStringList names = ini ? BibleSets::Names(*ini) : QStringList();
    for (const QString& name : names) {
        // A set name is shown as it is: "&" is no mnemonic here.
        const QString caption = QString(name).replace(u'&', u"&&"_s);
        // The lambdas hold the plain name, not the caption: A&B is shown by way of A&&B but looked
        // up as A&B.
        connect(mnuLoad->addAction(caption), &QAction::triggered, this, [this, name] { LoadSet(name); });
        connect(mnuDelete->addAction(caption), &QAction::triggered, this, [this, name] { DeleteSet(name); });
        connect(mnuSave->addAction(caption), &QAction::triggered, this, [this, name] { SaveSet(name); });
    }
    const bool any = ini && !ini->ReadSection(BibleSets::Section).isEmpty();
    mnuLoad->setEnabled(any);
    mnuDelete->setEnabled(any);
    txtSetName->clear();
}

void TfrmSelectBibles::LoadSet(const QString& name)
{
    FCurrentSet = name;
    if (name.isEmpty()) {
        SetSelectedVolumes(VisibleVolumes());
        return;
    }
    const TMemIniFile* ini = Ini();
    if (!ini || !g_volMgr)
        return;
    const QString value = ini->ReadString(BibleSets::Section, name, QString());
    const QString order = ini->ReadString(BibleSets::Section, name + BibleSets::OrderSuffix, QString());
    if (value.isEmpty())
        return;
    // Titles of Bibles no longer installed are skipped: the others load.
    const TVolumes vols = g_volMgr->volumesFromTitles(value, u',');
    if (FAllowReorder && !order.isEmpty())
        SetSelectedVolumesOrder(vols, order);
    else
        SetSelectedVolumes(vols);
}

// Stores the selection and makes name the current set. The row order is written only where
// reordering is allowed. The filter positions are remembered for the next translation, and the
// event comes last, when the settings already hold the set.
void TfrmSelectBibles::SaveSet(const QString& name)
{
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    FCurrentSet = name;
    const TVolumes order = ListVolumes();
    BibleSets::Write(*ini, name, GetSelectedVolumes(), FAllowReorder ? &order : nullptr);
    FTypeIDX = cmbType->currentIndex();
    FFeaturesIDX = cmbFeatures->currentIndex();
    FLngIDX = cmbLanguage->currentIndex();
    if (OnBibleSetFormSaveEvent)
        OnBibleSetFormSaveEvent(this, name);
}

bool TfrmSelectBibles::txtSetNameAcceptText(const QString& text)
{
    TMemIniFile* ini = Ini();
    if (!ini)
        return false;
    QString name = text;
    const QString refused = BibleSets::CheckName(name);
    if (!refused.isEmpty()) {
        ShowMessageW(refused, MB_OK | MB_ICONWARNING, this);
        return false;
    }
    BibleSets::Write(*ini, name, GetSelectedVolumes(), nullptr);
    return true;
}

void TfrmSelectBibles::DeleteSet(const QString& name)
{
    if (TMemIniFile* ini = Ini())
        BibleSets::Delete(*ini, name);
}

// Asks only if a stored set is current and its stored titles differ from the ticked ones. Texts
// are compared, so the same Bibles in another row order count as a change. Accepting saves,
// declining lets go of the set so that it is not asked about again, and an empty selection brings
// just a message and is not stored.
void TfrmSelectBibles::PromptToSaveChanges()
{
    if (FCurrentSet.isEmpty())
        FCurrentSet = u"__UNSAVED_SET__"_s;
    const TMemIniFile* ini = Ini();
    if (!ini || FCurrentSet == u"__UNSAVED_SET__"_s)
        return;
    if (ini->ReadString(BibleSets::Section, FCurrentSet, QString()) == GetSelectedVolumesString())
        return;
    if (!GetSelectedVolumes().isEmpty()) {
        const QString text = GlobalUtils::FormatSafe(_rc(u"rc_selectbibles_prompt_save_set"_s), {FCurrentSet});
        if (ShowMessageW(text, MB_OKCANCEL | MB_ICONQUESTION, this) == IDOK)
            SaveSet(FCurrentSet);
        else
            FCurrentSet = u"__UNSAVED_SET__"_s;
    } else {
        ShowMessageW(GlobalUtils::FormatSafe(_rc(u"rc_selectbibles_prompt_save_empty_set"_s), {FCurrentSet, FCurrentSet}),
                     MB_OK | MB_ICONINFORMATION, this);
    }
}

// ---- The popup ----

QPoint PopupPosAtCursor(QPoint cursor, QSize size, const QRect& monitor)
{
    int x = cursor.x();
    int y = cursor.y();
    // QRect::right() is the last pixel column inside.
    const int rightLimit = monitor.x() + monitor.width() - 2;
    const int bottomLimit = monitor.y() + monitor.height() - 15;
    // A window that would cross a limit is pushed back to end at it. On a monitor of 1920 by 1080
    // at 0,0 the limits are 1918 and 1065: a cursor at 1900,1000 and a size of 300 by 200 give
    // 1618,865.
    if (x + size.width() > rightLimit)
        x = rightLimit - size.width();
    if (y + size.height() > bottomLimit)
        y = bottomLimit - size.height();
    return {std::max(x, monitor.x()), std::max(y, monitor.y())};
}

TFormPopup::TFormPopup(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(u"formPopup"_s);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
}

void TFormPopup::SetForm(QWidget* form)
{
    // form must not be null. The popup becomes its parent and so deletes it with itself; m_form is
    // kept for the focus.
    m_form = form;
    form->setParent(this);
    layout()->addWidget(form);
}

void TFormPopup::PopupAtCursor(QSize size)
{
    PopupAt(QCursor::pos(), size);
}

void TFormPopup::PopupAt(QPoint cursor, QSize size)
{
    int w = size.width(), h = size.height();
    if (OnBeforePopup)
        OnBeforePopup(w, h);
    // No screen lies under a point in a gap between monitors; the primary one is taken then.
    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, w, h);
    // Never larger than the monitor's work area.
    w = std::clamp(w, minimumSizeHint().width(), std::max(area.width() - 2, 1));
    h = std::clamp(h, minimumSizeHint().height(), std::max(area.height() - 15, 1));
    resize(w, h);
    move(PopupPosAtCursor(cursor, QSize(w, h), area));
    // Set before show, so the next hideEvent is known to end a popup that was opened here.
    m_shown = true;
    show();
    if (m_form)
        m_form->setFocus();
}

void TFormPopup::hideEvent(QHideEvent* e)
{
    QFrame::hideEvent(e);
    if (!m_shown)
        return;
    // Cleared before the callback, so a hide caused by it is not reported a second time.
    m_shown = false;
    if (OnBeforeClosePopup)
        OnBeforeClosePopup();
}
