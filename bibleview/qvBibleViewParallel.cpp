// The Bible view's side of the parallel choice: the selection dialog in a
// popup at the mouse, the choice taken back when it closes, and the saved
// Bible sets in the Compare tab's drop-down.
//
// Each arrangement (side by side, one below the other) has its own choice
// (m_parVolsVisibleHor/Ver, a title list) and the order of all Bibles in the
// dialog (m_parVolsOrderHor/Ver). The dialog's two check boxes let one
// choice serve both arrangements; "dbv.parallel.use.same.set" remembers
// that for the saved sets. A hand-made choice is no saved set: taking one
// forgets the arrangement's last chosen set.

#include "qvBibleView.h"

#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvSelectBibles.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;
const QString kPopupWidth = u"parallel.select.popup.width"_s;
const QString kPopupHeight = u"parallel.select.popup.height"_s;
const QString kUseSameSet = u"dbv.parallel.use.same.set"_s;
const QString kLastSetHor = u"dbv.parallel.last.set.hor"_s;
const QString kLastSetVer = u"dbv.parallel.last.set.ver"_s;
// Marks the drop-down's set items, so that the next opening removes them.
constexpr int kSetItemTag = 1234;

QString LangText(const QString& key) { return _rc(key); }

}  // namespace

// The saved sets come from the same store as the view's own settings; callers still test both
// results, so a separate store could be returned here.
TMemIniFile* TfmBibleView::SetsIni() const { return Ini(); }

// The button is a child of tlbxBibles and is deleted with it. setMenu takes no ownership, so
// m_parallelMenu has to be set before this call and is not freed by the button.
QToolButton* TfmBibleView::NewParallelDropDown()
{
    auto* button = new QToolButton(tlbxBibles);
    button->setObjectName(u"cmdParallelSets"_s);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setArrowType(Qt::DownArrow);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(m_parallelMenu);
    button->setToolTip(LangText(u"rc_bv_biblesets"_s));
    const int side = QFontMetrics(tlbxBibles->font()).height();
    button->setFixedSize(side, side);
    // The arrow alone: no menu indicator beside it.
    button->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    return button;
}

// The popup and the dialog are built on the first call and kept; later calls only load the current
// choice again. The closing handler is set here after both exist, so formPopupBeforeClosePopup can
// use formPopup and m_selectBibles without a test.
void TfmBibleView::actParallelSelectExecute()
{
    if (!m_selectBibles) {
        formPopup = new TFormPopup(this);
        m_selectBibles = new TfrmSelectBibles(formPopup);
        m_selectBibles->SetIni(SetsIni());
        m_selectBibles->SetAllowReorder(true);
        m_selectBibles->pnlHor->setVisible(true);
        m_selectBibles->pnlVer->setVisible(true);
        formPopup->SetForm(m_selectBibles);
        formPopup->OnBeforePopup = [this](int& w, int& h) { formPopupBeforePopup(w, h); };
        formPopup->OnBeforeClosePopup = [this] { formPopupBeforeClosePopup(); };
        connect(m_selectBibles->cmdClose, &QPushButton::clicked, this, [this] { OnParSelOK_Click(); });
    }
    // The arrangement picks which pair of fields fills the dialog; formPopupBeforeClosePopup reads
    // the same flag again to decide where the answer goes.
    const bool vertical = m_keptState.parVertical;
    const QString visible = vertical ? m_parVolsVisibleVer : m_parVolsVisibleHor;
    const QString order = vertical ? m_parVolsOrderVer : m_parVolsOrderHor;
    const TVolumes chosen = g_volMgr ? g_volMgr->volumesFromTitles(visible, u',') : TVolumes();
    m_selectBibles->SetSelectedVolumesOrder(chosen, order);
    m_selectBibles->pnlHor->setVisible(!vertical);
    m_selectBibles->pnlVer->setVisible(vertical);
    formPopup->PopupAtCursor(formPopup->sizeHint());
}

// Both sizes come in with a proposed value, which stays when there is no store or no stored size.
// The keys lie in the general section, so views that share the store also share the popup's size.
void TfmBibleView::formPopupBeforePopup(int& FormWidth, int& FormHeight)
{
    const TMemIniFile* ini = Ini();
    if (!ini)
        return;
    FormWidth = ini->ReadInteger(kGeneral, kPopupWidth, FormWidth);
    FormHeight = ini->ReadInteger(kGeneral, kPopupHeight, FormHeight);
}

// Only closes the popup. The choice itself is read in formPopupBeforeClosePopup, the handler set
// in actParallelSelectExecute.
void TfmBibleView::OnParSelOK_Click()
{
    if (formPopup)
        formPopup->ClosePopup();
}

void TfmBibleView::formPopupBeforeClosePopup()
{
    TMemIniFile* ini = Ini();
    if (ini) {
        ini->WriteInteger(kGeneral, kPopupWidth, formPopup->width());
        ini->WriteInteger(kGeneral, kPopupHeight, formPopup->height());
    }
    const bool vertical = m_keptState.parVertical;
    const QString selection = m_selectBibles->GetSelectedVolumesString();
    const QString order = m_selectBibles->GetVolumeOrder();
    bool changed = false;
    // Runs for one or both arrangements, and one differing choice is enough to set changed. A
    // different order is stored but does not count by itself, while closing the dialog outside the
    // parallel view does count, which then brings that view up.
    auto take = [&](QString& visibleField, QString& orderField, bool useSame) {
        orderField = order;
        if (selection != visibleField || m_currentViewType != vtParallel)
            changed = true;
        visibleField = selection;
        if (ini && !m_iniSection.isEmpty())
            ini->WriteBool(m_iniSection, kUseSameSet, useSame);
    };
    // With parVertical false the Hor fields are always filled, and the Ver fields only when chkHor
    // is checked. With it true the Ver fields are always filled, and the Hor fields only when
    // chkVer is checked.
    if (!vertical || m_selectBibles->chkVer->isChecked())
        take(m_parVolsVisibleHor, m_parVolsOrderHor, m_selectBibles->chkVer->isChecked());
    // Written last when both ran.
    if (vertical || m_selectBibles->chkHor->isChecked())
        take(m_parVolsVisibleVer, m_parVolsOrderVer, m_selectBibles->chkHor->isChecked());
    // An unchanged choice needs no new display, and the last chosen set stays remembered.
    if (!changed)
        return;
    m_compareVolsChanged = true;
    TVsRefArray vs = m_currentVsRef;
    if (!vs.isEmpty()) {
        vs.first().b.clear();
        vs.first().e.clear();
    }
    DisplayBibleVerseParallel(vs, m_selectBibles->GetSelectedVolumes(), QString(), false);
    // With the key gone, OnParallelPopup finds no last name for this arrangement and ticks no set.
    if (ini && !m_iniSection.isEmpty())
        ini->DeleteKey(m_iniSection, vertical ? kLastSetVer : kLastSetHor);
}

void TfmBibleView::OnParallelPopup(QMenu* mi)
{
    // actions() returns a list of its own, so taking actions out of the menu does not disturb the
    // loop. removeAction does not delete the action, hence the deleteLater. Actions without data
    // read as 0 and stay.
    for (QAction* a : mi->actions())
        if (a->data().toInt() == kSetItemTag) {
            mi->removeAction(a);
            a->deleteLater();
        }
    if (!mi->actions().contains(actParallelSelect))
        mi->addAction(actParallelSelect);
    const TMemIniFile* sets = SetsIni();
    if (!sets)
        return;
    const QStringList keys = sets->ReadSection(BibleSets::Section);
    if (keys.isEmpty())
        return;
    auto tagged = [](QAction* a) {
        a->setData(kSetItemTag);
        return a;
    };
    tagged(mi->addSeparator());
    {
        QAction* label = tagged(mi->addAction(LangText(u"rc_bv_biblesets"_s)));
        label->setObjectName(u"lblBibleSets"_s);
        label->setEnabled(false);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    const TMemIniFile* ini = Ini();
    const QString last = ini && !m_iniSection.isEmpty()
                             ? ini->ReadString(m_iniSection, m_keptState.parVertical ? kLastSetVer : kLastSetHor, QString())
                             : QString();
    for (const QString& name : BibleSets::Names(*sets)) {
        // A single & would be taken as a shortcut mark: a set named "A & B" needs the text "A &&
        // B" to show as it is. The lambda keeps the plain name, because that is the key to look
        // up.
        QAction* item = tagged(mi->addAction(QString(name).replace(u'&', u"&&"_s)));
        item->setCheckable(true);
        item->setChecked(name.compare(last, Qt::CaseInsensitive) == 0);
        connect(item, &QAction::triggered, this, [this, name] { OnParallelSavedSetClick(name); });
    }
}

void TfmBibleView::OnParallelSavedSetClick(const QString& setName)
{
    TMemIniFile* ini = Ini();
    const TMemIniFile* sets = SetsIni();
    if (!ini || !sets || !g_volMgr)
        return;
    const bool vertical = m_keptState.parVertical;
    if (!m_iniSection.isEmpty())
        ini->WriteString(m_iniSection, vertical ? kLastSetVer : kLastSetHor, setName);
    const QString titles = sets->ReadString(BibleSets::Section, setName, QString());
    // A set takes two keys in the section: its name holds the titles, and the name plus
    // OrderSuffix holds the order.
    const QString order = sets->ReadString(BibleSets::Section, setName + BibleSets::OrderSuffix, QString());
    // Bibles the set names but that are not installed are left out.
    const TVolumes vols = g_volMgr->VolumesFromTitlesOrdered(titles, order);
    // A set with none of its Bibles installed leaves the fields and the display as they are.
    if (vols.isEmpty())
        return;
    // With sameSet both pairs of fields are filled; with it false and parVertical true only the
    // Ver pair is. A view without a section has no stored flag and counts as sharing, as does a
    // missing key.
    const bool sameSet = m_iniSection.isEmpty() || ini->ReadBool(m_iniSection, kUseSameSet, true);
    if (sameSet || !vertical) {
        m_parVolsOrderHor = order;
        m_parVolsVisibleHor = titles;
    }
    if (sameSet || vertical) {
        m_parVolsOrderVer = order;
        m_parVolsVisibleVer = titles;
    }
    m_compareVolsChanged = true;
    TVsRefArray vs = m_currentVsRef;
    if (!vs.isEmpty()) {
        vs.first().b.clear();
        vs.first().e.clear();
    }
    // With comparison on, the display chooses the compared Bibles again.
    DisplayBibleVerseParallel(vs, vols, setName, false);
    if (!m_iniSection.isEmpty() && ini->ReadBool(m_iniSection, BVKey::ParCompare, false))
        ini->WriteBool(m_iniSection, BVKey::ParCompare, true);
}
