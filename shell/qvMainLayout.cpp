// The window's arrangement in the configuration store: written when the
// window closes, read back when it is first shown. The store holds it as the
// layout text does: "tlbx." + panel name for every panel's place and
// settings, "tlbx." + view name for every view's settings, "tlbx." + dock
// name for the multi-dock sizes, and a few "general" keys (window position,
// captions, the active view of each kind, the Bible tree options).
//
// A view is recognised by its panel section alone; its settings come from
// the section of its frame. A Bible view panel whose "Visible" is false or
// missing builds no view.

#include "qvMainReaderForm.h"

#include "qvBibleSearchView.h"

#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvDebug.h"
#include "qvDockManager.h"
#include "qvExceptions.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvFileRegistration.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"

#include <QAction>
#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace {
const QString kGeneral = u"general"_s;
// Every Bible view panel's section starts so.
const QString kBibleDockSection = u"tlbx."_s + ViewKindInfo(TViewKind::Bible).panelPrefix;
}  // namespace

void TMainReaderForm::BuildViews(TMemIniFile* ini)
{
    const QStringList sections = ini->ReadSections();

    // Dock sizes the INI gives; without a section a dock keeps the size the
    // window gave it (the Bible tree's column on a first run).
    for (TDockArea a : {TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom, TDockArea::Main}) {
        TSpTBXMultiDock* d = FDocks->MultiDock(a);
        const QString sec = u"tlbx."_s + d->objectName();
        if (!ini->SectionExists(sec))
            continue;
        d->SetMultiDockSize(QSize(ini->ReadInteger(sec, u"MultiDockWidth"_s, 100),
                                  ini->ReadInteger(sec, u"MultiDockHeight"_s, 100)));
    }

    // Bible views, by their panel sections.
    for (const QString& sec : sections) {
        if (!sec.startsWith(kBibleDockSection) || !ini->ReadBool(sec, u"Visible"_s, false))
            continue;
        const QString dockName = sec.mid(5);
        bool ok = false;
        dockName.mid(dockName.lastIndexOf(u'_') + 1).toInt(&ok);
        if (!ok || FDocks->FindPanel(dockName))
            continue;  // a name without a number, or one already built
        TfmBibleView* view = CreateBibleView(dockName, false);
        if (!view)
            continue;
        // The view shows its chapter once, in the state these steps leave:
        // its settings, its Bibles and their arrangement would each show it.
        TfmBibleView::TDisplayDeferral show(view);
        const QString viewSec = u"tlbx."_s + view->objectName();
        if (ini != m_ini)
            GlobalUtils::IniCopySection(m_ini, viewSec, viewSec, ini);
        view->LoadSettings(m_ini, viewSec);
        view->LoadVolumes();
        view->VolumesRearranged();
        show.End();
    }

    // Links between them, by their unique ids.
    for (TfmBibleView* v : FBibleViews.Views()) {
        const QStringList ids =
            m_ini->ReadString(u"tlbx."_s + v->objectName(), u"dbv.linked.views.ids"_s, QString()).split(u',', Qt::SkipEmptyParts);
        for (TfmBibleView* other : FBibleViews.Views())
            if (ids.contains(other->UniqueViewID) && !v->LinkedViews.contains(other))
                v->LinkedViews.append(other);
    }

    QList<QWidget*> views;
    for (TfmBibleView* v : FBibleViews.Views())
        views << v;
    ActivateView(views, ini->ReadString(kGeneral, u"active.bible.view"_s, QString()));

    // The places of all panels (saved in their normal arrangement), then
    // every panel's own settings, which maximise or minimise a panel saved
    // so from that arrangement.
    FDocks->LoadPositions(*ini, u"tlbx."_s);
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p); dp && !dp->objectName().isEmpty())
            dp->LoadSettings(*ini, u"tlbx."_s + dp->objectName());
    if (FDckPnlBibleTree)
        actBibleTreeShow->setChecked(FDckPnlBibleTree->PanelVisible());
    FloatDpInTmpDock();
}

void TMainReaderForm::SaveLayoutToConfig()
{
    TMemIniFile* ini = m_ini;
    SaveFormPosition(this, ini, kGeneral);
    ini->WriteBool(kGeneral, u"bible.tree.icons"_s, cmdBibleTreeShowIcons->isChecked());
    ini->WriteBool(kGeneral, u"bible.tree.full.booknames"_s, cmdBibleTreeNamesDefault->isChecked());
    ini->WriteBool(kGeneral, u"bible.tree.numbering.active"_s, cmdBibleTreeNumberingActive->isChecked());

    // Sections of views that no longer exist would be rebuilt next time.
    for (const QString& sec : ini->ReadSections())
        if (sec.startsWith(kBibleDockSection) && !FDocks->FindPanel(sec.mid(5)))
            ini->EraseSection(sec);

    // A maximised view is saved in its normal place (with every view it hid
    // shown) and keeps its mark; it is maximised again afterwards.
    QList<TSpTbxDockablePanelEx*> maximized;
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p); dp && dp->Maximized) {
            VIEW_Maximize(dp);
            maximized << dp;
        }
    for (TfmBibleView* v : FBibleViews.Views())
        v->SaveSettings(ini, u"tlbx."_s + v->objectName());
    for (QWidget* v : Views(TViewKind::Search))
        static_cast<TfmBibleSearch*>(v)->SaveSettings(ini, u"tlbx."_s + v->objectName());
    for (TSpTBXDockablePanel* p : FDocks->Panels()) {
        auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p);
        if (!dp || dp->objectName().isEmpty())
            continue;
        const bool mark = maximized.contains(dp);
        dp->Maximized = dp->Maximized || mark;
        dp->SaveSettings(*ini, u"tlbx."_s + dp->objectName());
        if (mark)
            dp->Maximized = false;
    }
    if (TfmBibleView* active = FBibleViews.Active())
        ini->WriteString(kGeneral, u"active.bible.view"_s, active->objectName());
    ini->WriteBool(kGeneral, u"dbv.dock.captions"_s, actShowHideDockCaptions->isChecked());
    FDocks->SavePositions(*ini, u"tlbx."_s);
    for (TSpTbxDockablePanelEx* dp : maximized)
        VIEW_Maximize(dp);
    ini->WriteBool(kGeneral, u"first.run"_s, false);
}

void TMainReaderForm::closeEvent(QCloseEvent* e)
{
    // A verse list with unsaved changes may keep the program open.
    for (TfmBibleView* v : FBibleViews.Views()) {
        if (!v->CheckAndSaveVL()) {
            e->ignore();
            return;
        }
    }
    // From here the close goes ahead: background work stops at its next
    // check while the window saves.
    RequestShutdown();
    if (m_ini && FConstructed && m_currentVolume)
        SaveLayoutToConfig();
    // File types registered for this run only go with it.
    if (FShellExtAction == u"delete-on-exit"_s) {
        try {
            RemoveShellExt();
        } catch (const EQvException& ex) {
            // The registration is a service to the desktop: the program
            // closes whether or not its files could be taken back (the
            // reader's data is saved already).
            debug(u"Main window: file types of this run not unregistered: "_s + ex.Message());
        }
    }
    e->accept();
}
