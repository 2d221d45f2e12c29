// The view factory of the main window and the hosting of Bible views.
//
// A new view is made in three moves: its panel waits hidden in the temporary
// dock while the reader points at its place (the dock-to popup; a cancel
// frees the panel and the factory answers null, which every caller tests),
// the panel and the view get their number, names and handlers, and the panel
// is placed: by rule while the program starts or a caller asks for it, else
// where the popup put it, or where the last closed view of the kind was. A
// closed view leaves its settings and its place behind as the kind's
// templates; the next view the reader asks for takes and erases them. The
// lists, numbers and templates of each kind are kept by its controller
// (qvViewKinds.h); numbers only grow during a run, layouts name their own.
//
// Linked views: BV_OnViewChanged moves every view that follows the sender
// (sync checked, sender in its LinkedViews, not already on the verse). The
// moved view raises its own OnViewChanged, which comes back here nested;
// UpdatingLinkedViews counts the depth so that only the outermost call
// updates the tree and the current verse, and a view already on the verse
// ends the chain (two views that follow each other move once).

#include "qvMainReaderForm.h"

#include "qvMainBookFormatting.h"
#include "qvMainFormatting.h"
#include "qvVerseListView.h"

#include <QPointer>
#include <QTextCursor>

#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBibleSearchView.h"
#include "qvBibleViewSettings.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvDockManager.h"
#include "qvWordStudy.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvSystem.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QStatusBar>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

// Wait cursor for a scope; the cursor comes back whatever happens.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

bool UseDockColors(TMemIniFile* ini, const QString& kindKey)
{
    return ini->ReadBool(kGeneral, kindKey, ini->ReadBool(kGeneral, u"use.dock.colors"_s, true));
}

// A Bible view writes and reads its settings itself.
TViewHooks BibleViewHooks()
{
    TViewHooks h;
    h.save = [](QWidget* v, TMemIniFile* ini, const QString& section) {
        static_cast<TfmBibleView*>(v)->SaveSettings(ini, section);
    };
    h.load = [](QWidget* v, TMemIniFile* ini, const QString& section) {
        static_cast<TfmBibleView*>(v)->LoadSettings(ini, section);
    };
    return h;
}

// A view without saved state opens on the first verse of the default Bible.
// When that Bible lacks the verse (the default is a New Testament, as when a
// New Testament sorts before a whole Bible of the same name), the view shows
// the verse in the first of its Bibles that has it, or else opens on the
// first verse its own Bible has: never on a page that only says the Bible
// lacks the verse.
void ShowAVerseTheBibleHolds(TfmBibleView* view)
{
    TVolume* vol = view->ActiveVolume();
    const int vi = view->GetVerseAbsolute();
    if (!vol || view->ViewType() != vtSingle || vol->isVerseValid(vi))
        return;
    for (int i = 0; const TTlbxTabData* d = view->TabData(i); ++i) {
        if (d->typ == vtSingle && d->vol && d->vol->isVerseValid(vi)) {
            view->DisplayBibleVerse(_VsRefArray(vi), d->vol, false);
            return;
        }
    }
    view->DisplayBibleVerse(_VsRefArray(vol->GetFirstVerse()), vol, false);
}

}  // namespace

// ---- The factory steps shared by every kind ----

TSpTbxDockablePanelEx* TMainReaderForm::PanelOf(const QWidget* view)
{
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(w))
            return dp;
    return nullptr;
}

bool TMainReaderForm::PanelNameTaken(const QString& name) const
{
    return FDocks->FindPanel(name) || findChild<QObject*>(name);
}

bool TMainReaderForm::NewViewInitialize(TSpTbxDockablePanelEx* dp, bool floatShift, bool& recent, bool& alwaysFloat)
{
    dp->SetPanelVisible(false);
    FDocks->HideInTmpDock(dp);
    alwaysFloat = false;
    dp->SetAlwaysFloat(false);
    // Views built while the window starts are placed by rule: no popup.
    if (!ActiveWindowNow() || FRestoringLayout || floatShift || m_initializing)
        return true;

    // The popup runs modally: when it returns, the reader has chosen or
    // cancelled, so its answers are final.
    bool chosen = false;
    if (DockToPopupAnswer) {
        chosen = DockToPopupAnswer(dp, recent, alwaysFloat);
    } else {
        dp->DockToPopup();
        chosen = dp->GetPopupDoneProcessing() && !dp->GetWasCanceled();
        if (chosen) {
            // Carries the choice out: docks into the chosen cell, or marks
            // the panel always floating.
            dp->CloseDockToPopup();
            if (dp->GetRecentView())
                recent = true;
            if (dp->GetAlwaysFloat())
                alwaysFloat = true;
        }
    }
    if (!chosen) {
        delete dp;
        return false;
    }
    return true;
}

void TMainReaderForm::NewViewFinalize(bool floatShift, bool alwaysFloat, TSpTbxDockablePanelEx* dp,
                                      const QString& sourceSection)
{
    Q_UNUSED(sourceSection);
    if (ActiveWindowNow() && !FRestoringLayout) {
        if (floatShift) {
            FloatDPWithDefaultSettings(dp);
        } else {
            dp->SetAlwaysFloat(alwaysFloat);
            if (!dp->Floating() && !dp->TmpMDCKVisible && dp->CurrentDock() != FDocks->TmpDock()) {
                dp->SetPanelVisible(true);
                if (dp->TmpMDCKSize.x() > 20 && dp->TmpMDCKSize.y() > 20)
                    dp->SetDockedClientSize(QSize(dp->TmpMDCKSize.x(), dp->TmpMDCKSize.y()));
                GiveNewViewRoom(dp);
            }
        }
    }
    dp->DPUnGhost();
}

void TMainReaderForm::GiveNewViewRoom(TSpTbxDockablePanelEx* dp)
{
    // The place picked for a new view in an empty side column or row is a
    // 100-pixel strip along the window's edge: a view that narrow cannot be
    // read. It gets a quarter of the window, at least 250 pixels, never
    // more than half.
    TSpTBXMultiDock* dock = dp->CurrentDock();
    if (!dock || dock->Area() == TDockArea::Main || dock->Area() == TDockArea::Tmp ||
        dock->ShownPanels() != QList<TSpTBXDockablePanel*>{dp})
        return;
    const bool column = dock->Vertical();
    const int total = column ? pnlBibleMain->width() : pnlBibleMain->height();
    const int usable = std::clamp(total / 4, std::min(250, total / 2), std::max(1, total / 2));
    QSize dockSize(dock->MultiDockWidth(), dock->MultiDockHeight());
    QSize client = dp->DockedClientSize();
    int& dockExtent = column ? dockSize.rwidth() : dockSize.rheight();
    int& clientExtent = column ? client.rwidth() : client.rheight();
    if (dockExtent >= usable)
        return;
    dockExtent = usable;
    clientExtent = std::max(clientExtent, usable);
    dock->SetMultiDockSize(dockSize);
    dp->SetDockedClientSize(client);
    FDocks->UpdateHostVisibility();
}

void TMainReaderForm::FloatDPWithDefaultSettings(TSpTbxDockablePanelEx* dp)
{
    const QRect g = geometry();
    FDocks->FloatPanel(dp, QPoint(g.left() + 10, g.top() + 85), QSize(g.width() / 3, g.height() / 3));
    dp->SetPanelVisible(true);
    dp->SetLoadingNewDP(false);
}

void TMainReaderForm::FloatDpInTmpDock()
{
    // Runs after every view a layout builds, over all the views still
    // waiting: the docks are laid out once for them, not once per view.
    FDocks->HoldArranging();
    const auto arrange = qScopeGuard([this] { FDocks->ReleaseArranging(); });
    for (TSpTBXDockablePanel* p : FDocks->PanelsInTmpDock())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p))
            FloatDPWithDefaultSettings(dp);
}

void TMainReaderForm::MinimizeIconUpdate(TSpTbxDockablePanelEx* dp)
{
    actMinimizeView->setProperty("ImageIndex", dp && dp->Minimized ? 35 : 34);
}

void TMainReaderForm::actMaximizeViewExecute(TSpTbxDockablePanelEx* dp)
{
    if (!dp)
        dp = FLastActivatedDP;
    if (!dp) {
        actMaximizeView->setChecked(false);
        ShowMessageW(_rcw(u"rc_maximize_view_warn"_s));
        return;
    }
    CollectLayoutAroundMaximize(dp, [this, dp] { VIEW_Maximize(dp); });
    MaximizeIconUpdate(dp);
}

void TMainReaderForm::actMinimizeViewExecute(TSpTbxDockablePanelEx* dp)
{
    if (!dp)
        dp = FLastActivatedDP;
    if (!dp) {
        ShowMessageW(_rcw(u"rc_minimize_view_warn"_s));
        return;
    }
    VIEW_Minimize(dp);
    MinimizeIconUpdate(dp);
    // Minimising a maximised view restored it first.
    MaximizeIconUpdate(dp);
}

void TMainReaderForm::VIEW_Maximize(TSpTbxDockablePanelEx* dp)
{
    dp->setUpdatesEnabled(false);
    FDocks->MaximizeView(dp, *dp, !dp->LoadingDP());
    dp->setUpdatesEnabled(true);
    dp->SetPanelVisible(true);
}

void TMainReaderForm::VIEW_Minimize(TSpTbxDockablePanelEx* dp)
{
    dp->setUpdatesEnabled(false);
    FDocks->MinimizeView(dp, *dp, !dp->LoadingDP(), tlbxMinViewsStrip);
    dp->setUpdatesEnabled(true);
    UpdateMinViewsBar();
    if (dp->Minimized) {
        dp->SetPanelVisible(true);
        // As wide as its caption plus room for the buttons.
        dp->setFixedWidth(dp->fontMetrics().horizontalAdvance(dp->Caption()) + 60);
    } else {
        dp->setMinimumWidth(0);
        dp->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void TMainReaderForm::MaximizeIconUpdate(TSpTbxDockablePanelEx* dp)
{
    const bool on = dp && dp->Maximized;
    actMaximizeView->setProperty("ImageIndex", on ? 14 : 13);
    actMaximizeView->setChecked(on);
}

// ---- Bible views ----

TfmBibleView* TMainReaderForm::CreateBibleView(const QString& dockName, bool activate)
{
    TWaitCursor wait;
    // Whatever happens, no panel is left hidden in the temporary dock.
    struct TFloatLeftovers {
        TMainReaderForm* f;
        ~TFloatLeftovers() { f->FloatDpInTmpDock(); }
    } leftovers{this};

    // A maximised view is restored first.
    for (TfmBibleView* v : FBibleViews.Views())
        if (TSpTbxDockablePanelEx* p = PanelOf(v); p && p->Maximized)
            p->MaximizeView();

    const bool floatShift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    auto* dp = new TSpTbxDockablePanelEx(FDocks, this, FCustomizeDockSystemMenu);
    bool recent = false;
    bool alwaysFloat = false;
    if (!NewViewInitialize(dp, floatShift, recent, alwaysFloat))
        return nullptr;  // the panel is gone

    const TViewKindInfo& info = FBibleViews.Info();
    const int n = FBibleViews.NewNumber(dockName, [this](const QString& name) { return PanelNameTaken(name); });
    const QString title = ViewKindCaption(TViewKind::Bible, n);

    dp->SetTitleColor(info.titleColor);
    dp->SetGroupIndex(info.groupIndex);
    dp->SetCaption(title);
    dp->setObjectName(info.panelPrefix + QString::number(n));
    dp->SetShowCaptionWhenDocked(actShowHideDockCaptions->isChecked());
    dp->SetLoadingNewDP(true);
    if (UseDockColors(m_ini, info.colorKey))
        dp->SetCaptionColor(info.captionColor);
    QPointer<TSpTbxDockablePanelEx> guard(dp);
    connect(dp, &TSpTBXDockablePanel::Closed, this, [this, guard] {
        if (guard)
            DBV_Close(guard);
    });
    dp->OnActivated = [this](TSpTbxDockablePanelEx* p) { DBV_Activated(p); };
    dp->SetOnMaximize([this](TSpTbxDockablePanelEx* p) { actMaximizeViewExecute(p); });
    dp->SetOnMinimize([this](TSpTbxDockablePanelEx* p) { actMinimizeViewExecute(p); });

    auto* view = new TfmBibleView(dp);
    view->ViewID = n;
    view->setObjectName(info.viewPrefix + QString::number(n));
    const QString section = ViewSection(view);
    const bool savedState = m_ini->SectionExists(section);
    view->SetIni(m_ini);
    view->SetIniSection(section);
    view->setFocusPolicy(Qt::NoFocus);
    view->Hint = u"%1 [%2]"_s.arg(title).arg(n);
    FBibleViews.Add(view, BibleViewHooks());
    AssignBibleViewHandlers(view);
    dp->SetClientWidget(view);
    dp->AppObject = view;
    view->LoadVolumes();
    TfmBibleView* lastActive = FBibleViews.Active();

    bool placedFromTemplate = false;
    QString sourceSection;
    if (!FRestoringLayout) {
        // The view shows its chapter once, in the state the steps below
        // leave: each of them would show it.
        TfmBibleView::TDisplayDeferral show(view);
        if (!activate || m_initializing) {
            PlaceByRule(TViewKind::Bible, dp);
            // Its own section when it has one, else the defaults: the view
            // opens on a chapter, never empty.
            view->LoadSettings(m_ini, section);
            if (!savedState)
                ShowAVerseTheBibleHolds(view);
        } else {
            sourceSection = FBibleViews.SeedNewViewSection(section, lastActive);
            TMemIniFile place{QString()};
            if (recent && FBibleViews.DockTemplateAsPlace(ViewSection(dp), place)) {
                FDocks->LoadPositions(place, u"tlbx."_s);
                placedFromTemplate = true;
            }
            view->LoadSettings(m_ini, section);
            FBibleViews.EraseTemplates();
            view->SetActive(true);
            view->UniqueViewID = NewUniqueViewID();
            view->LoadVolumes();
            view->VolumesRearranged();
        }
        show.End();
    }

    if (ActiveWindowNow() && !placedFromTemplate)
        NewViewFinalize(floatShift, alwaysFloat, dp, sourceSection);

    // Links to the views this one followed when it was saved.
    const QStringList ids = m_ini->ReadString(section, u"dbv.linked.views.ids"_s, QString()).split(u',', Qt::SkipEmptyParts);
    for (TfmBibleView* other : FBibleViews.Views())
        if (ids.contains(other->UniqueViewID) && !view->LinkedViews.contains(other))
            view->LinkedViews.append(other);

    UpdateSyncActions(false);
    if (dp->CurrentDock() != FDocks->TmpDock())
        dp->SetPanelVisible(true);
    dp->SetLoadingNewDP(false);
    return view;
}

void TMainReaderForm::actNewBibleViewExecute()
{
    CreateBibleView(QString(), true);
}

void TMainReaderForm::EnsureActiveBibleView()
{
    if (FBibleViews.Views().isEmpty())
        CreateBibleView(QString(), true);
    if (!FBibleViews.Active() && !FBibleViews.Views().isEmpty())
        FBibleViews.SetActive(FBibleViews.Views().first());
}

TfmBibleView* TMainReaderForm::GetActiveBibleView()
{
    EnsureActiveBibleView();
    return FBibleViews.Active();
}

QString TMainReaderForm::GetActiveBibleViewIniSection() const
{
    TfmBibleView* active = FBibleViews.Active();
    return active ? ViewSection(active) : FBibleViews.ViewTemplateSection();
}

void TMainReaderForm::AssignBibleViewHandlers(TfmBibleView* view)
{
    const bool locked = view->RefreshLocked();
    view->SetRefreshLocked(true);
    const auto unlock = qScopeGuard([view, locked] { view->SetRefreshLocked(locked); });
    view->OnViewChanged = [this](TfmBibleView* s, const TVsRef& r, TVolume* vol, TViewType t) {
        BV_OnViewChanged(s, r, vol, t);
    };
    view->OnActivate = [this](TfmBibleView* s) { BV_OnActivate(s); };
    view->OnNewWindow = [this](TfmBibleView* s, bool jump, TVolume* vol, TViewType t) { BV_OnNewWindow(s, jump, vol, t); };
    view->OnCloseView = [this](TfmBibleView* s) { BV_OnCloseView(s); };
    view->OnGetAllBibleViews = [this](TfmBibleView* s, QList<TfmBibleView*>& all) { BV_OnGetAllBibleViews(s, all); };
    view->OnVerseListChanged = [this](TfmBibleView* s, int action, int vlid, const QString& title) {
        BV_OnVerseListChanged(s, action, vlid, title);
    };
    view->OnVerseLink = [this](TfmBibleView* s, TBCV bcv, TVolume* vol, bool& handled) {
        BV_OnVerseLink(s, bcv, vol, handled);
    };
    view->OnBibleSetSaveEvent = [this](TfmBibleView* s, const QString& name) { BV_OnBibleSetSaveEvent(s, name); };
    view->OnSetDefaultVolume = [this](TfmBibleView* s, TVolume* vol) { BV_OnSetDefaultVolume(s, vol); };
    view->OnVolumeRenamed = [this](TfmBibleView* s, TVolume* vol) { BV_OnVolumeRenamed(s, vol); };
    view->OnChapterContentChanged = [this](TfmBibleView* s) { BV_OnChapterContentChanged(s); };
    // The formatting commands follow the selection of the text.
    view->OnSelectionChanged = [this](TfmBibleView*) {
        if (FFormatting)
            FFormatting->actFmtToggleExecute(false);
    };
    view->OnCopyVerse = [this](TfmBibleView*) { actCopyVersesExecute(); };
    view->OnSearchInfos = [this](TfmBibleView* s, QString& description, TVolumes& volumes) {
        BV_OnSearchInfos(s, description, volumes);
    };
    BindBibleViewBookEvents(view);
    // The word study's statistics, appended to the popup's document
    // (qvMainWordStudy.cpp); the Bible information window.
    view->OnSearchStats = [this](TfmBibleView* s, const QString& pattern, TVolume* vol, TRichDoc& rve, bool exact,
                                 bool wordStudy) { BV_OnSearchStats(s, pattern, vol, rve, exact, wordStudy); };
    view->OnVolumeInfo = [this](TfmBibleView* s, TVolume* vol) { BV_OnVolumeInfo(s, vol); };
    view->OnReorderVolumes = [this](TfmBibleView* s) { BV_OnReorderVolumes(s); };
    view->OnBookSearch = [this](const QString& text, const QString& set, int scope, bool isRef, const QString& layout) {
        BV_OnBookSearch(text, set, scope, isRef, layout);
    };
    BindBibleViewSearchEvents(view);
    // The button's drop-down, and the command's submenu in the toolbar's
    // overflow menu while the button does not fit.
    for (QMenu* menu : {view->cmdSync->menu(), view->actSync->menu()}) {
        if (!menu)
            continue;
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { BV_OnSyncPopup(menu); });
        connect(menu, &QMenu::aboutToHide, this, [this] { BV_OnSyncClosePopup(); });
    }
}

void TMainReaderForm::UpdateSyncActions(bool keepOnlyLinked)
{
    const bool several = FBibleViews.Views().size() >= 2;
    for (TfmBibleView* v : FBibleViews.Views()) {
        v->actSync->setEnabled(several);
        if (keepOnlyLinked)
            v->actSync->setChecked(v->actSync->isChecked() && !v->LinkedViews.isEmpty());
    }
}

QString TMainReaderForm::ExeVersionSuffix(const QString& exeFileName, const QString& fileVersion,
                                         const QString& customCaption)
{
    QString suffix;
    if (exeFileName == u"quorvel"_s)
        suffix = u" ("_s + _rcw(u"rc_version"_s) + u" "_s + fileVersion + u")"_s;
    else if (exeFileName.count(u'.') >= 4)
        suffix = u" ("_s + exeFileName + u")"_s;
    return suffix + customCaption;
}

void TMainReaderForm::SetCaptionOfView(TfmBibleView* sender, const QString& title)
{
    if (TSpTbxDockablePanelEx* dp = PanelOf(sender)) {
        dp->SetCaption(u"%1 - %2: %3"_s.arg(title, sender->Hint, sender->GetCurrentBibleSetDescription()));
    } else {
        setWindowTitle(title + FBrandedCaption);
    }
    stBarActiveBV->setText(_rcw(u"rc_statusbar_active"_s) + u": "_s + sender->Hint);
}

void TMainReaderForm::BV_OnViewChanged(TfmBibleView* sender, const TVsRef& vsRef, TVolume* volume, TViewType viewType)
{
    const bool isTarget = sender->actVerseTarget->isChecked();

    // Views that follow the sender move to its verse; each comes back here
    // nested through its own verse change.
    if (!isTarget) {
        const QList<TfmBibleView*> views = FBibleViews.Views();
        for (TfmBibleView* v : views) {
            if (v == sender || !FBibleViews.Contains(v) || !v->actSync->isChecked() || !v->LinkedViews.contains(sender))
                continue;
            if (v->GetVerseAbsolute() == vsRef.vindex)
                continue;
            const QScopedValueRollback<int> nested(UpdatingLinkedViews, UpdatingLinkedViews + 1);
            v->SetVerseAbsolute(vsRef.vindex);
        }
    }

    TVolume* vol = volume ? volume : m_currentVolume;
    const QString desc = vol ? vol->Description : QString();
    const QString fullRef = GlobalUtils::verseTextRefFromIndex(vsRef.vindex, 1, 0);
    const QString shortRef = GlobalUtils::verseTextRefFromIndex(vsRef.vindex, 3, 0);
    switch (viewType) {
    case vtSingle:
    case vtInterlinear:
        SetCaptionOfView(sender, fullRef + u" ("_s + desc + u") "_s);
        break;
    case vtParallel:
        SetCaptionOfView(sender, fullRef);
        break;
    case vtList:
        SetCaptionOfView(sender, _rcw(u"rc_vl_list"_s));
        break;
    default:
        break;
    }

    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (UpdatingLinkedViews == 0 && !FForwardingVerseLinkVerseTargetView) {
        switch (viewType) {
        case vtSingle:
        case vtInterlinear:
            stBarCurVerse->setText(shortRef + u"-"_s + desc);
            break;
        case vtParallel:
            stBarCurVerse->setText(shortRef);
            break;
        case vtList:
            stBarCurVerse->setText(u"["_s + _rcw(u"rc_vl_list"_s) + u"]"_s);
            break;
        default:
            break;
        }
        if (viewType == vtSingle || viewType == vtParallel || viewType == vtInterlinear)
            setWindowTitle(shortRef + u" - Quorvel"_s + FBrandedCaption +
                           ExeVersionSuffix(exeName, GlobalUtils::GetFileInfo(QCoreApplication::applicationFilePath()),
                                            m_ini->ReadString(kGeneral, u"custom.caption"_s, QString())));
    }

    if (FForwardingVerseLinkVerseTargetView || UpdatingLinkedViews > 0)
        return;

    if (fmBibleTree) {
        if ((viewType == vtSingle || viewType == vtInterlinear) && volume) {
            m_currentVolume = volume;
            fmBibleTree->SetVolume(volume->GetVolumeType(), false);
        } else {
            fmBibleTree->SetVolume(ONT_Type, false);
        }
    } else if ((viewType == vtSingle || viewType == vtInterlinear) && volume) {
        m_currentVolume = volume;
    }
    m_currentViewType = viewType;
    m_currentVerse = vsRef;
    if (FFormatting)
        FFormatting->actFmtToggleExecute(false);

    // The reference box and the tree show where the reader is, whatever
    // moved the verse: a click, a command, a link or the tree itself. The
    // box keeps what the reader is typing into it.
    if (vsRef.vindex >= 1 && vsRef.vindex <= VERSE_COUNT) {
        const TBCV bcv = _BCV(vsRef.vindex);
        if (txtVRef && !txtVRef->hasFocus())
            txtVRef->SetTextEx(GlobalUtils::VerseTextRefFromBCV(_BCVR(bcv), 3));
        if (fmBibleTree)
            fmBibleTree->SetBCV(bcv);
    }
    // The search views read the Bible view's Bible and settings again.
    for (QWidget* w : FSearchViews.Views())
        if (auto* sv = qobject_cast<TfmBibleSearch*>(w))
            sv->SearchVolumeChanged();
    BookViewsFollowVerseAfterFrame(sender, vsRef.vindex);
}

void TMainReaderForm::BV_OnActivate(TfmBibleView* sender)
{
    FBibleViews.SetActive(sender);
    for (TfmBibleView* v : FBibleViews.Views())
        if (v != sender && v->Active())
            v->SetActive(false);
    if (FFormatting)
        FFormatting->actFmtToggleExecute(false);
}

void TMainReaderForm::BV_OnNewWindow(TfmBibleView* sender, bool jump, TVolume* volume, TViewType viewType)
{
    TfmBibleView* view = CreateBibleView(QString(), true);
    if (!view)
        return;  // the reader cancelled the placement
    const QString from = u"tlbx."_s + sender->objectName();
    const QString to = u"tlbx."_s + view->objectName();
    sender->SaveSettings(m_ini, from);
    GlobalUtils::IniCopySection(m_ini, from, to);
    view->LoadSettings(m_ini, to);
    view->UniqueViewID = NewUniqueViewID();
    if (!jump)
        return;
    TfmBibleView* last = FBibleViews.Views().last();
    const TVsRefArray here = last->VsRef();
    if (viewType == vtSingle && volume)
        last->DisplayBibleVerse(here, volume, false);
    else if (viewType == vtInterlinear && volume)
        last->DisplayBibleVerseInterlinear(here, volume, false);
    else if (viewType == vtParallel) {
        TfmBibleView* active = FBibleViews.Active();
        if (!active)
            active = sender;
        last->DisplayBibleVerseParallel(here, active->ParallelVolumes(), QString(), false);
    }
}

void TMainReaderForm::BV_OnCloseView(TfmBibleView* sender)
{
    if (TSpTbxDockablePanelEx* dp = PanelOf(sender))
        dp->Close();
}

void TMainReaderForm::DBV_Activated(TSpTbxDockablePanelEx* dp)
{
    if (FRestoringLayout)
        return;
    FLastActivatedDP = dp;
    MinimizeIconUpdate(dp);
    MaximizeIconUpdate(dp);
    if (auto* view = qobject_cast<TfmBibleView*>(dp->AppObject); view && !view->Active())
        view->SetActive(true);
    // The Bible text formatting toolbar takes the book one's place.
    if (FBookFormatting)
        FBookFormatting->BibleViewActivated(dp);
}

bool TMainReaderForm::DBV_CloseQuery(TSpTbxDockablePanelEx* dp)
{
    auto* view = qobject_cast<TfmBibleView*>(dp->AppObject);
    return !view || view->CheckAndSaveVL();
}

void TMainReaderForm::DBV_Close(TSpTbxDockablePanelEx* dp)
{
    auto* view = qobject_cast<TfmBibleView*>(dp->AppObject);
    if (!FBibleViews.Contains(view))
        return;
    // The verse list may refuse: the panel stays open.
    if (!DBV_CloseQuery(dp)) {
        dp->SetPanelVisible(true);
        return;
    }
    if (!FRestoringLayout) {
        if (dp->Maximized)
            dp->MaximizeView();
        if (dp->Minimized)
            dp->MinimizeView();
    }

    if (TfmBibleView* first = FBibleViews.Remove(view)) {
        try {
            first->SetActive(true);
        } catch (const EQvException& e) {
            // Activating shows the view's verse. A verse that cannot be
            // shown must not stop the close half-way: the closed view is
            // out of the list already and its settings are still to become
            // the templates.
            debug(u"Main window: the Bible view after a closed one not activated: "_s + e.Message());
        }
    }

    if (!FRestoringLayout)
        SaveClosingViewTemplates(FBibleViews, view, dp);

    for (TfmBibleView* v : FBibleViews.Views())
        v->LinkedViews.removeAll(view);
    if (!FRestoringLayout)
        UpdateSyncActions(true);

    FBibleViews.Retire(view, ViewSection(dp));

    // The view must not call back while it waits to be freed; its panel
    // leaves the docks now so that its name is free again.
    view->OnViewChanged = nullptr;
    view->OnActivate = nullptr;
    view->OnNewWindow = nullptr;
    view->OnCloseView = nullptr;
    view->OnGetAllBibleViews = nullptr;
    view->OnVerseListChanged = nullptr;
    view->OnVerseLink = nullptr;
    view->OnBibleSetSaveEvent = nullptr;
    view->OnWordClick = nullptr;
    view->OnBookTopic = nullptr;
    view->OnBookSearch = nullptr;
    view->OnSearchStats = nullptr;
    view->OnWordStudy = nullptr;
    view->OnVolumeInfo = nullptr;
    view->OnReorderVolumes = nullptr;
    view->OnSearch = nullptr;
    view->OnSetDefaultVolume = nullptr;
    view->OnVolumeRenamed = nullptr;
    view->OnChapterContentChanged = nullptr;
    view->OnSelectionChanged = nullptr;
    view->OnCopyVerse = nullptr;
    view->OnSearchInfos = nullptr;
    if (QMenu* menu = view->cmdSync->menu())
        disconnect(menu, nullptr, this, nullptr);
    DiscardPanel(dp, view);
    if (!FBibleViews.Active())
        setWindowTitle(u"Quorvel"_s + FBrandedCaption);
}

// ---- Requests of the views ----

bool UpdatingVerseTargetView = false;

void TMainReaderForm::BV_OnGetAllBibleViews(TfmBibleView*, QList<TfmBibleView*>& views) const
{
    views = FBibleViews.Views();
}

void TMainReaderForm::BV_OnVerseListChanged(TfmBibleView* sender, int action, int vlid, const QString& title)
{
    // Every other view's list hears of it; a view that has not made its
    // list yet reads the stored lists fresh when it does.
    for (TfmBibleView* v : FBibleViews.Views())
        if (v && v != sender)
            if (TfmVerseList* vl = v->VerseList())
                vl->Update(TVerseListAction(action), vlid, title);
}

void TMainReaderForm::BV_OnVerseLink(TfmBibleView* sender, TBCV bcv, TVolume* volume, bool& handled)
{
    handled = false;
    // A link to a whole chapter shows its first verse.
    if (bcv.vi() == 0)
        bcv.setVi(1);
    const int vi = _VerseFromBCV(bcv);
    if (vi < 1)
        return;
    const bool ctrl = (KeyboardModifiersOverride ? KeyboardModifiersOverride()
                                                 : QGuiApplication::queryKeyboardModifiers()) &
                      Qt::ControlModifier;
    auto show = [&](TfmBibleView* v) {
        if (volume)
            v->DisplayBibleVerse(_VsRefArray(vi), volume, false);
        else
            v->DisplayVerseCurrentView(_VsRefArray(vi));
    };
    QList<TfmBibleView*> targets;
    for (TfmBibleView* v : FBibleViews.Views())
        if (v->actVerseTarget->isChecked())
            targets << v;
    if (!targets.isEmpty()) {
        if (ctrl)
            return;  // the sender shows the link itself
        handled = true;
        const QScopedValueRollback<bool> updating(UpdatingVerseTargetView, true);
        for (TfmBibleView* t : targets)
            if (FBibleViews.Contains(t))
                show(t);
        return;
    }
    if (!ctrl)
        return;
    const QList<TfmBibleView*>& views = FBibleViews.Views();
    if (views.size() == 1)
        actNewBibleViewExecute();
    handled = views.size() > 1;
    if (!handled)
        return;
    const qsizetype i = views.indexOf(sender);
    show(views[(i + 1) % views.size()]);
}

void TMainReaderForm::BV_OnBibleSetSaveEvent(TfmBibleView*, const QString& savedBibleSetName)
{
    for (TfmBibleView* v : FBibleViews.Views()) {
        if (m_ini->ReadString(u"tlbx."_s + v->objectName(), u"dbv.current.bible.set.name"_s, QString()) !=
            savedBibleSetName)
            continue;
        v->LoadVolumes();
        v->VolumesRearranged();
    }
}

void TMainReaderForm::BV_OnSyncPopup(QMenu* menu)
{
    menu->clear();
    TfmBibleView* active = FBibleViews.Active();
    for (TfmBibleView* v : FBibleViews.Views()) {
        if (v == active)
            continue;
        TSpTbxDockablePanelEx* dp = PanelOf(v);
        QAction* item = menu->addAction(dp ? dp->Caption() : v->Hint);
        item->setCheckable(true);
        item->setChecked(active && active->LinkedViews.contains(v));
        item->setData(v->objectName());
        connect(item, &QAction::triggered, this, [this, item] { OnSyncItemClick(item); });
        connect(item, &QAction::hovered, this, [this, item] { OnSyncItemSelect(item); });
    }
}

void TMainReaderForm::BV_OnSyncClosePopup()
{
    if (frmDockGuide)
        frmDockGuide->HideIt();
}

// The living Bible view an item of the sync drop-down names, or null.
static TfmBibleView* SyncItemView(const QList<TfmBibleView*>& views, const QAction* item)
{
    const QString name = item->data().toString();
    for (TfmBibleView* v : views)
        if (!name.isEmpty() && v->objectName() == name)
            return v;
    return nullptr;
}

void TMainReaderForm::OnSyncItemSelect(QAction* item)
{
    TfmBibleView* v = SyncItemView(FBibleViews.Views(), item);
    if (!v)
        return;
    DockGuide()->Display(QRect(v->mapToGlobal(QPoint(0, 0)), v->size()));
}

void TMainReaderForm::OnSyncItemClick(QAction* item)
{
    TfmBibleView* v = SyncItemView(FBibleViews.Views(), item);
    TfmBibleView* a = FBibleViews.Active();
    if (!v || !a)
        return;
    // The click has toggled the check mark already: checked now means the
    // reader asked to follow the view.
    if (!item->isChecked() && a->LinkedViews.contains(v)) {
        a->LinkedViews.removeAll(v);
        if (a->LinkedViews.isEmpty())
            a->actSync->setChecked(false);
    } else if (!a->LinkedViews.contains(v)) {
        a->LinkedViews.append(v);
        a->actSync->setChecked(true);
    }
}

void TMainReaderForm::RecheckForDefaultVolume()
{
    if (!g_volMgr)
        return;
    if (TVolume* vol = g_volMgr->volumeFromTitle(m_ini->ReadString(kGeneral, u"vol.default"_s, QString())))
        BV_OnSetDefaultVolume(nullptr, vol);
}

void TMainReaderForm::BV_OnSetDefaultVolume(TfmBibleView* sender, TVolume* vol)
{
    if (!vol)
        return;
    if (g_volMgr)
        g_volMgr->SetDefaultVolume(vol);
    for (TfmBibleView* v : FBibleViews.Views())
        if (v != sender)
            v->SetDefaultVolume(vol);
    m_defaultVolume = vol;
}

void TMainReaderForm::BV_OnVolumeRenamed(TfmBibleView* sender, TVolume* volume)
{
    if (!volume)
        return;
    // The volume manager reads a Bible's overrides from this section when it
    // loads the Bible again (next start or reload).
    m_ini->WriteString(u"bible:"_s + volume->Title, u"short.title"_s, volume->Description);
    for (TfmBibleView* v : FBibleViews.Views())
        if (v != sender)
            v->SetVolumeTitle(volume);
}

void TMainReaderForm::BV_OnChapterContentChanged(TfmBibleView* sender)
{
    if (!sender)
        return;
    // A copy: a refresh may reach the main window again.
    const QList<TfmBibleView*> views = FBibleViews.Views();
    for (TfmBibleView* v : views)
        v->RefreshIfSimilarView(sender);
}

void TMainReaderForm::BV_OnSearchInfos(TfmBibleView*, QString& description, TVolumes& volumes)
{
    volumes.clear();
    if (TfmBibleSearch* sv = GetActiveSearchViewNoCreate()) {
        description = sv->GetSearchVolumesDescription();
        volumes = sv->GetSearchVolumes();
    }
}
