// A Bible view's Bible set and the choices that hang on it.
//
// The view works with a set of Bibles (m_vols, one tab each): all Bibles, a
// named set of "Bibles.Sets", or the view's own unsaved choice (LoadVolumes
// in qvBibleView.cpp chooses them). Here are
//   * the sets drop-down of the tab row and the select-Bibles dialog shown
//     as a popup to edit the view's set;
//   * the Bible box edtVol: the reader types part of a Bible's name, picks
//     it, and the view shows the current verse in that Bible;
//   * the queries other parts ask (GetActiveVolume) and the swap of a
//     reloaded Bible (SetCurrentVolume);
//   * the parallel arrangement and the comparison's base and secondary
//     Bibles, kept in the view's section under the set suffix of
//     GetBibleSet (qvParallel.h), so each parallel set and testament has
//     its own.
//
// The stored set name is changed only by the reader's own choice: a set
// that lost its Bibles falls back to all Bibles in memory (LoadVolumes),
// while the drop-down still checks what is stored.

#include "qvBibleSetsBox.h"

#include "qvBibleView.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvParallel.h"
#include "qvSelectBibles.h"
#include "qvVerseListView.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- The pure parts ----

QString BibleBox::DisplayText(const TBibleName& name)
{
    if (name.longDescription == name.description)
        return name.description;
    return name.description + u" ("_s + name.longDescription + u")"_s;
}

QList<int> BibleBox::Rank(const QList<TBibleName>& names, const QString& typed)
{
    QList<int> ranked;
    std::vector<bool> taken(names.size(), false);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].description.startsWith(typed, Qt::CaseInsensitive)) {
            ranked << i;
            taken[i] = true;
        }
    for (int i = 0; i < names.size(); ++i)
        if (!taken[i] && DisplayText(names[i]).contains(typed, Qt::CaseInsensitive))
            ranked << i;
    return ranked;
}

void RemoveParSecondary(TMemIniFile& ini, const QString& section, const QString& suffix, const QString& title)
{
    // A count from a damaged file must not make this walk for ever; the
    // renderer reads no more than this many either.
    constexpr int maxCount = 1000;
    const int cnt = std::clamp(ini.ReadInteger(section, ParCompare::CountKey + suffix, 0), 0, maxCount);
    QStringList kept;
    for (int k = 1; k < cnt; ++k) {
        const QString t = ini.ReadString(section, ParCompare::TitleKey + QString::number(k) + suffix, ParCompare::NoTitle);
        if (t != ParCompare::NoTitle && t != title)
            kept << t;
    }
    ini.WriteInteger(section, ParCompare::CountKey + suffix, int(kept.size()) + 1);
    for (int k = 0; k < kept.size(); ++k)
        ini.WriteString(section, ParCompare::TitleKey + QString::number(k + 1) + suffix, kept[k]);
}

// ---- The view's side ----

namespace {

const QString kGeneral = u"general"_s;
const QString kSetsPopupWidth = u"popup.edit.bible.sets.popup.width"_s;
const QString kSetsPopupHeight = u"popup.edit.bible.sets.popup.height"_s;
const QString kKeepFocus = u"keep.focus.on.inputbox"_s;

// The box's width beside its button: narrow at rest, wider while typing.
constexpr int kBoxRestWidth = 16;
constexpr int kBoxTypingWidth = 35;
constexpr int kBoxButtonWidth = 13;

// Passes the Bible box's focus changes and Escape to the view.
class TBibleBoxFilter : public QObject {
public:
    TBibleBoxFilter(TfmBibleView* view, QObject* parent) : QObject(parent), m_view(view) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FocusIn: m_view->edtVolEnter(); break;
        case QEvent::FocusOut:
            // The candidate list never takes the focus; a popup of the
            // box's own (its list) is no leaving.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                m_view->edtVolExit();
            break;
        case QEvent::KeyPress: return m_view->edtVolKeyDown(static_cast<QKeyEvent*>(e)->key());
        default: break;
        }
        return false;
    }

private:
    TfmBibleView* m_view;
};

}  // namespace

void TfmBibleView::SetupBibleSetsBox()
{
    // The sets drop-down is made afresh at each opening; it is filled once
    // now so that its button is in the row.
    QMenu* sets = tbitemBibleSets->menu();
    connect(sets, &QMenu::aboutToShow, this, [this] { tbitemBibleSetsPopup(); });
    tbitemBibleSetsPopup();

    edtVol->setVisible(true);
    edtVol->OnPopulate = [this](TVerseSelectEdit* sender, const QString& text, TRefPickLines& items) {
        edtVolPopulate(sender, text, items);
    };
    edtVol->OnSelectedItem = [this](TVerseSelectEdit* sender, const TRefPickLines& items, int index) {
        edtVolSelectedItem(sender, items, index);
    };
    edtVol->installEventFilter(new TBibleBoxFilter(this, edtVol));
    edtVol->List()->setObjectName(u"lstBibleBox"_s);
    // The box's button only shows that the box is there: a click on it is
    // a click into the box, which hides it while the reader types.
    edtVol->Button()->setAttribute(Qt::WA_TransparentForMouseEvents);
    edtVol->SetButtonWidth(kBoxButtonWidth);
    auto* find = new QAction(this);
    find->setObjectName(u"actFindBible"_s);
    find->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] { edtVol->setFocus(Qt::ShortcutFocusReason); });
    addAction(find);

    // The parallel arrangement: one of two, shared handlers.
    auto makeAction = [this](const QString& name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setCheckable(true);
        return a;
    };
    actParHorizontal = makeAction(u"actParHorizontal"_s, u"Arrange modules one besides the other"_s);
    actParVertical = makeAction(u"actParVertical"_s, u"Arrange modules one below the other"_s);
    actParHorizontal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    actParVertical->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    auto* group = new QActionGroup(this);
    group->addAction(actParHorizontal);
    group->addAction(actParVertical);
    for (QAction* a : {actParHorizontal, actParVertical}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { actParArrangeExecute(a); });
    }
    actParCompare = makeAction(u"actParCompare"_s, u"Compare verses in the Parallel view"_s);
    connect(actParCompare, &QAction::triggered, this, [this](bool checked) { actParCompareExecute(checked); });
    actParBase = makeAction(u"actParBase"_s, u"Bible is Base for Comparing"_s);
    connect(actParBase, &QAction::triggered, this, [this] { actParBaseExecute(); });
    actParSecondary = makeAction(u"actParSecondary"_s, u"Bible is Secondary for Comparing"_s);
    connect(actParSecondary, &QAction::triggered, this, [this] { actParSecondaryExecute(); });
}

// ---- Queries and the swap of a reloaded Bible ----

TVolume* TfmBibleView::GetActiveVolume() const
{
    TVolume* vol = nullptr;
    if (m_currentViewType == vtParallel)
        vol = m_compareViewClickedVolume ? m_compareViewClickedVolume
                                         : (m_currentParVols.isEmpty() ? nullptr : m_currentParVols.first());
    return vol ? vol : m_currentVolume;
}

void TfmBibleView::GetVisibleVolumesAndTheirIcons(TVolumes& volumes, TVolumes& parallelVolumes, TVolume*& activeVolume,
                                                  TVolume*& defaultVolume) const
{
    volumes.clear();
    for (const TTlbxTabData& d : m_tabData)
        if (d.typ == vtSingle && d.vol)
            volumes << d.vol;
    activeVolume = m_currentVolume;
    defaultVolume = m_defaultVolume;
    if (m_currentViewType == vtParallel)
        parallelVolumes = m_currentValidParVols;
}

bool TfmBibleView::SetCurrentVolume(const QHash<TVolume*, TVolume*>& reloaded, TVolume* active)
{
    // The old objects are freed: looked up by address, never read (see
    // TakeReloaded).
    bool changed = false;
    for (TVolumes* list : {&m_vols, &m_currentParVols, &m_currentValidParVols, &m_edtVolCandidates, &m_searchVolumes})
        changed = TakeReloaded(*list, reloaded) || changed;
    for (TVolume** v : {&m_defaultVolume, &m_prevVolume, &m_compareViewClickedVolume, &m_currentHoverVolume,
                        &m_searchVolume})
        changed = TakeReloaded(*v, reloaded) || changed;
    for (TTlbxTabData& d : m_tabData)
        changed = TakeReloaded(d.vol, reloaded) || changed;
    if (m_verseList)
        m_verseList->VolumesReloaded(reloaded);
    // Back and Next replay their Bibles: they take the new objects too.
    if (m_history.ReplaceVolumes([&](TVolume* v) { return reloaded.value(v); }))
        changed = true;
    // The reloaded active Bible becomes the current one.
    if (TVolume* now = active ? reloaded.value(active) : nullptr) {
        m_currentVolume = now;
        changed = true;
    } else {
        changed = TakeReloaded(m_currentVolume, reloaded) || changed;
    }
    return changed;
}

// ---- The sets drop-down and the set popup ----

void TfmBibleView::tbitemBibleSetsPopup()
{
    QMenu* menu = tbitemBibleSets->menu();
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        a->deleteLater();
    }
    QAction* edit = menu->addAction(_rc(u"rc_tabvolume_mnu_biblesets_edit"_s));
    edit->setObjectName(u"mnuEditBibleSets"_s);
    connect(edit, &QAction::triggered, this, [this] { OnEditBibleSets_Click(); });
    menu->addSeparator();
    const TMemIniFile* ini = Ini();
    const QString stored = ini ? ini->ReadString(m_iniSection, BVKey::CurrentBibleSetName, QString()) : QString();
    QAction* all = menu->addAction(_rc(u"rc_tabvolume_mnu_biblesets_allbibles"_s));
    all->setObjectName(u"mnuAllBibles"_s);
    all->setCheckable(true);
    all->setChecked(stored.isEmpty());
    QFont bold = all->font();
    bold.setBold(true);
    all->setFont(bold);
    connect(all, &QAction::triggered, this, [this] { OnBibleSet_Click(QString()); });
    if (const TMemIniFile* sets = SetsIni())
        for (const QString& name : BibleSets::Names(*sets)) {
            QAction* item = menu->addAction(QString(name).replace(u'&', u"&&"_s));
            item->setCheckable(true);
            item->setChecked(name == stored);
            connect(item, &QAction::triggered, this, [this, name] { OnBibleSet_Click(name); });
        }
}

void TfmBibleView::OnBibleSet_Click(const QString& setName)
{
    if (setName == m_currentBibleSet)
        return;
    if (TMemIniFile* ini = Ini())
        ini->WriteString(m_iniSection, BVKey::CurrentBibleSetName, setName);
    LoadVolumes();
    VolumesRearranged();
}

void TfmBibleView::OnEditBibleSets_Click()
{
    if (!m_editSets) {
        editBibleSetsPopupMenu = new TFormPopup(this);
        editBibleSetsPopupMenu->setObjectName(u"editBibleSetsPopupMenu"_s);
        m_editSets = new TfrmSelectBibles(editBibleSetsPopupMenu);
        m_editSets->SetIni(SetsIni());
        m_editSets->SetAllowReorder(true);
        editBibleSetsPopupMenu->SetForm(m_editSets);
        editBibleSetsPopupMenu->OnBeforePopup = [this](int& w, int& h) { editBibleSetsPopupMenuBeforePopup(w, h); };
        editBibleSetsPopupMenu->OnBeforeClosePopup = [this] { editBibleSetsPopupMenuBeforeClosePopup(); };
        connect(m_editSets->cmdClose, &QPushButton::clicked, editBibleSetsPopupMenu, &TFormPopup::ClosePopup);
        m_editSets->OnBibleSetFormSaveEvent = [this](TfrmSelectBibles*, const QString& name) {
            if (OnBibleSetSaveEvent)
                OnBibleSetSaveEvent(this, name);
        };
    }
    if (m_currentBibleSet == UNSAVED_BIBLE_SET) {
        const TMemIniFile* ini = Ini();
        m_editSets->SetSelectedVolumesOrder(m_vols,
                                            ini ? ini->ReadString(m_iniSection, BVKey::VolsOrder, QString()) : QString());
    } else {
        m_editSets->LoadSet(m_currentBibleSet);
    }
    editBibleSetsPopupMenu->PopupAtCursor(editBibleSetsPopupMenu->sizeHint());
}

void TfmBibleView::editBibleSetsPopupMenuBeforePopup(int& width, int& height)
{
    if (const TMemIniFile* ini = Ini()) {
        width = ini->ReadInteger(kGeneral, kSetsPopupWidth, width);
        height = ini->ReadInteger(kGeneral, kSetsPopupHeight, height);
    }
}

void TfmBibleView::editBibleSetsPopupMenuBeforeClosePopup()
{
    TMemIniFile* ini = Ini();
    if (ini) {
        ini->WriteInteger(kGeneral, kSetsPopupWidth, editBibleSetsPopupMenu->width());
        ini->WriteInteger(kGeneral, kSetsPopupHeight, editBibleSetsPopupMenu->height());
    }
    m_editSets->PromptToSaveChanges();
    const QString chosen = m_editSets->GetSelectedVolumesString();
    if (chosen == TVolumeManager::VolumesToString(m_vols))
        return;
    m_currentBibleSet = m_editSets->GetCurrentSet();
    if (ini) {
        ini->WriteString(m_iniSection, BVKey::CurrentBibleSetName, m_currentBibleSet);
        ini->WriteString(m_iniSection, BVKey::VolsVisible, chosen);
        ini->WriteString(m_iniSection, BVKey::VolsOrder, m_editSets->GetVolumeOrder());
    }
    LoadVolumes();
    VolumesRearranged();
}

// ---- The Bible box ----

namespace {

void AnimateWidth(QWidget* w, int to)
{
    // One pixel a step, done within 100 ms.
    auto* anim = new QVariantAnimation(w);
    anim->setStartValue(w->width());
    anim->setEndValue(to);
    anim->setDuration(100);
    QObject::connect(anim, &QVariantAnimation::valueChanged, w, [w](const QVariant& v) { w->setFixedWidth(v.toInt()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

int BoxWidth(const TVerseSelectEdit* box, int textWidth)
{
    return box->sizeHint().height() + textWidth * std::max(96, box->logicalDpiX()) / 96;
}

}  // namespace

void TfmBibleView::edtVolEnter()
{
    edtVol->SetTextEx(QString());
    edtVol->SetButtonWidth(0);
    AnimateWidth(edtVol, BoxWidth(edtVol, kBoxTypingWidth));
}

void TfmBibleView::edtVolExit()
{
    edtVol->SetTextEx(QString());
    edtVol->ClosePopup();
    edtVol->SetButtonWidth(kBoxButtonWidth);
    AnimateWidth(edtVol, BoxWidth(edtVol, kBoxRestWidth));
}

bool TfmBibleView::edtVolKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    edtVol->ClosePopup();
    edtVol->SetTextEx(QString());
    return true;
}

void TfmBibleView::edtVolPopulate(TVerseSelectEdit*, const QString& text, TRefPickLines& items)
{
    items.clear();
    m_edtVolCandidates.clear();
    QList<BibleBox::TBibleName> names;
    for (const TVolume* v : std::as_const(m_vols))
        names << BibleBox::TBibleName{v ? v->Description : QString(), v ? v->LongDescription : QString()};
    for (int i : BibleBox::Rank(names, text)) {
        if (!m_vols[i])
            continue;
        items << TRefPickLine{BibleBox::DisplayText(names[i]), int(m_edtVolCandidates.size())};
        m_edtVolCandidates << m_vols[i];
    }
}

void TfmBibleView::edtVolSelectedItem(TVerseSelectEdit*, const TRefPickLines& items, int itemIndex)
{
    // The box tells of one pick twice; the second finds it empty.
    if (edtVol->text().isEmpty())
        return;
    edtVol->SetTextEx(QString());
    if (itemIndex < 0 || itemIndex >= items.size())
        return;
    const int c = items[itemIndex].object;
    TVolume* vol = c >= 0 && c < m_edtVolCandidates.size() ? m_edtVolCandidates[c] : nullptr;
    // The set may have changed since the list was made.
    if (!vol || !m_vols.contains(vol))
        return;
    QMetaObject::invokeMethod(this, [this, vol] { WMSETREADERFOCUS(vol); }, Qt::QueuedConnection);
}

void TfmBibleView::WMSETREADERFOCUS(TVolume* vol)
{
    if (!m_vols.contains(vol))
        return;
    DisplayBibleVerse(m_currentVsRef.first().vindex, vol);
    const TMemIniFile* ini = Ini();
    if (!ini || !ini->ReadBool(kGeneral, kKeepFocus, false))
        reader->setFocus(Qt::OtherFocusReason);
}

// ---- The parallel arrangement and the comparison ----

void TfmBibleView::actParArrangeExecute(QAction* sender)
{
    const bool vertical = sender == actParVertical;
    if (m_currentViewType != vtParallel)
        OnTabClick(TabItemFromType(vtParallel));
    m_currentParVols = g_volMgr ? g_volMgr->volumesFromTitles(vertical ? m_parVolsVisibleVer : m_parVolsVisibleHor, u',')
                                : m_currentParVols;
    m_compareVolsChanged = true;
    m_keptState.parVertical = vertical;
    if (TMemIniFile* ini = Ini())
        ini->WriteBool(m_iniSection, BVKey::ParVertical, vertical);
    actParArrangeUpdate();
    RefreshView();
    ReSelectVerse();
}

void TfmBibleView::actParArrangeUpdate()
{
    const TMemIniFile* ini = Ini();
    const bool vertical = ini ? ini->ReadBool(m_iniSection, BVKey::ParVertical, false) : m_keptState.parVertical;
    actParVertical->setChecked(vertical);
    actParHorizontal->setChecked(!vertical);
    actParCompare->setChecked(ini && ini->ReadBool(m_iniSection, BVKey::ParCompare, false));
    actParBase->setChecked(IsParBase());
    actParSecondary->setChecked(IsParSecondary());
}

QString TfmBibleView::ParCompareSuffix() const
{
    return GetBibleSet(m_iniSection, m_currentVsRef.first().vindex, Ini());
}

bool TfmBibleView::IsParBase() const
{
    const TMemIniFile* ini = Ini();
    if (!ini || !m_compareViewClickedVolume)
        return false;
    const QString base = ini->ReadString(m_iniSection, ParCompare::TitleKey + u"0"_s + ParCompareSuffix(), ParCompare::NoTitle);
    return m_compareViewClickedVolume->Title == base;
}

bool TfmBibleView::IsParSecondary() const
{
    if (!m_compareViewClickedVolume)
        return false;
    return CheckForCompareBible(m_compareViewClickedVolume->Title, m_iniSection, 1, m_currentVsRef.first().vindex,
                                ParCompare::TitleKey, Ini()) != 0;
}

void TfmBibleView::RemoveParSecondary(const QString& title)
{
    if (TMemIniFile* ini = Ini())
        ::RemoveParSecondary(*ini, m_iniSection, ParCompareSuffix(), title);
}

void TfmBibleView::actParCompareExecute(bool checked)
{
    TMemIniFile* ini = Ini();
    if (checked) {
        const TVolumes vols = m_currentParVols.isEmpty() ? m_currentValidParVols : m_currentParVols;
        if (!ini || SetCompareBiblesAsNeeded(m_iniSection, ParCompare::TitleKey, 0, vols, m_currentVsRef.first().vindex,
                                             ini) < 1)
            checked = false;
    }
    actParCompare->setChecked(checked);
    m_keptState.parCompare = checked;
    if (ini)
        ini->WriteBool(m_iniSection, BVKey::ParCompare, checked);
    RefreshView();
}

void TfmBibleView::ParCompareChanged()
{
    const TMemIniFile* ini = Ini();
    if (ini && ini->ReadBool(m_iniSection, BVKey::ParCompare, false))
        RefreshView();
    else
        actParCompareExecute(true);
}

void TfmBibleView::actParBaseExecute()
{
    TMemIniFile* ini = Ini();
    TVolume* vol = m_compareViewClickedVolume;
    if (ini && vol) {
        if (!IsParBase()) {
            RemoveParSecondary(vol->Title);
            ini->WriteString(m_iniSection, ParCompare::TitleKey + u"0"_s + ParCompareSuffix(), vol->Title);
        } else if (ini->ReadBool(m_iniSection, BVKey::ParCompare, false)) {
            ShowMessageW(_rc(u"rc_bible_view_par_isbase"_s), MB_OK | MB_ICONINFORMATION, this);
        }
    }
    ParCompareChanged();
}

void TfmBibleView::actParSecondaryExecute()
{
    TMemIniFile* ini = Ini();
    TVolume* vol = m_compareViewClickedVolume;
    if (ini && vol) {
        if (IsParSecondary()) {
            RemoveParSecondary(vol->Title);
        } else if (IsParBase()) {
            ShowMessageW(_rc(u"rc_bible_view_par_isbase_NoSec"_s), MB_OK | MB_ICONINFORMATION, this);
        } else {
            const QString suffix = ParCompareSuffix();
            const int cnt = std::max(0, ini->ReadInteger(m_iniSection, ParCompare::CountKey + suffix, 0));
            ini->WriteString(m_iniSection, ParCompare::TitleKey + QString::number(cnt) + suffix, vol->Title);
            ini->WriteInteger(m_iniSection, ParCompare::CountKey + suffix, cnt + 1);
        }
    }
    ParCompareChanged();
}
