// The main window's handlers around docking and its status bar: what
// happens when a view panel docks, floats or is about to move; which docks
// take which panels; the local minimise and maximise buttons per multi-dock;
// the switch that shows or hides the captions of all docked views; the Bible
// tree's display options; the busy text and the secondary progress bar; the
// global margins of book views and verses handed in from outside.
//
// The busy text and the progress bar are the receivers of the long-operation
// notices of core (uUtils.h): a notice carries its text by value, and one
// sent from a worker thread is queued to this window, so a worker never
// waits for the user-interface thread and never hands it a pointer.

#include "qvMainReaderForm.h"

#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvDockManager.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"
#include "uUtils.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;
const QString kDefaultNumberingFormat = u"%d. %s"_s;

// Local buttons are changed inside one update of the caption toolbar.
void ShowLocalButtons(TSpTBXDockablePanel* p, bool shown)
{
    p->CaptionToolbar()->setUpdatesEnabled(false);
    p->SetLocalButtonsShown(shown);
    p->CaptionToolbar()->setUpdatesEnabled(true);
}

bool ViewMinimized(const TSpTBXDockablePanel* p)
{
    auto* ex = qobject_cast<const TSpTbxDockablePanelEx*>(p);
    return ex && ex->Minimized;
}

bool ViewMaximized(const TSpTBXDockablePanel* p)
{
    auto* ex = qobject_cast<const TSpTbxDockablePanelEx*>(p);
    return ex && ex->Maximized;
}

}  // namespace

void TMainReaderForm::SetUpDocking()
{
    FDocks->OnRequestDock = [this](TSpTBXDockablePanel* p, TSpTBXMultiDock* d, const QPoint& at) {
        return RequestDock(p, d, at);
    };
    if (auto* customizer = dynamic_cast<TCustomizeDockSystemMenu*>(FCustomizeDockSystemMenu.get()))
        customizer->OnGeneralDockChangeReset = [this](TSpTbxDockablePanelEx* dp) { GeneralDockChanged(dp); };
    // Every panel, present and to come, reports its dock changes here.
    auto bind = [this](TSpTBXDockablePanel* p) {
        QPointer<TSpTBXDockablePanel> guard(p);
        connect(p, &TSpTBXDockablePanel::DockChanged, this, [this, guard] {
            if (guard && !FDestroying)
                GeneralDockChanged(guard);
        });
        connect(p, &TSpTBXDockablePanel::DockChanging, this, [this, guard](bool floating, TSpTBXMultiDock*) {
            if (guard && !FDestroying)
                GeneralDockChanging(guard, floating);
        });
    };
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        bind(p);
    connect(FDocks, &TqvDockManager::PanelAdded, this, bind);

    // Book views take the global margins through their own setter.
    ApplyBookViewMargins = [](QWidget* view, const QMargins& m) {
        if (auto* bv = qobject_cast<TFmBookView*>(view))
            bv->SetReaderMargins(m);
    };

    if (tlbxApp)
        BindToolbarDisplayMode(tlbxApp, TToolbarKind::Options);

    BindLongOperationReceiver(this, [this](const TLongOperationNotice& n) {
        if (n.kind == TLongOperationNotice::Long)
            LongOperation(int(n.step), n.text);
        else
            miniLongOperation(int(n.step), n.text, n.progress);
    });
}

// ---- Dock events ----

void TMainReaderForm::GeneralDockChanged(TSpTBXDockablePanel* sender)
{
    auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(sender);
    if (!dp || !FDocks)
        return;
    // A maximised panel that was moved elsewhere by the reader (a docked
    // maximised panel is locked in the middle area, so this is a floating
    // one docked) is maximised no more.
    if (dp->Maximized && !dp->DockLocked() && !dp->Floating()) {
        dp->Maximized = false;
        MaximizeIconUpdate(dp);
    }
    if (!dp->Minimized)
        dp->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    TSpTbxDockablePanelEx::SetLayoutinitializing(m_initializing);
    if (!dp->Minimized && !dp->IsLocallyMinimized() && !dp->IsLocallyMaximized() && dp != FDckPnlBibleTree)
        dp->SetCaptionVisible(dp->Floating() || actShowHideDockCaptions->isChecked());
    if (isVisible())
        UpdateLocalMinMaxButtons(FDocks, dp, m_ini->ReadBool(kGeneral, u"minmaxbuttons"_s, false));
    GeneralDockChanging(dp, dp->Floating());
    if (TSpTBXMultiDock* d = dp->CurrentDock())
        ReAlignMDckSplittersTimer(d);
}

void TMainReaderForm::GeneralDockChanging(TSpTBXDockablePanel* sender, bool)
{
    auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(sender);
    if (!dp)
        return;
    TSpTbxDockablePanelEx::SetLayoutinitializing(m_initializing);
    // A floating view is ghosted while it may be dragged; its timers bring
    // the contents back.
    if (dp->Floating() && !m_initializing && !dp->Minimized && !dp->Maximized) {
        dp->MoveDragBool = true;
        dp->DPGhost();
        dp->RestartGhostTimers();
    }
}

bool TMainReaderForm::MiddleAreaAccepts(const QRect& mainPanelScreenRect, const QPoint& globalPos)
{
    return mainPanelScreenRect.adjusted(50, 50, -50, -50).contains(globalPos);
}

bool TMainReaderForm::RequestDock(TSpTBXDockablePanel* panel, TSpTBXMultiDock* dock, const QPoint& globalPos) const
{
    if (!panel || !dock)
        return false;
    // A panel that only floats is refused by every multi-dock.
    if (!panel->CanDock())
        return false;
    if (dock->Area() == TDockArea::Main && panel->Floating()) {
        const QRect main(pnlBibleMain->mapToGlobal(QPoint(0, 0)), pnlBibleMain->size());
        return MiddleAreaAccepts(main, globalPos);
    }
    return true;
}

void TMainReaderForm::UpdateLocalMinMaxButtons(TqvDockManager* docks, TSpTbxDockablePanelEx* changed, bool minMaxButtons)
{
    if (!docks)
        return;
    // Rows of the top and bottom docks never show them.
    for (TDockArea a : {TDockArea::Top, TDockArea::Bottom}) {
        TSpTBXMultiDock* d = docks->MultiDock(a);
        if (changed && changed->CurrentDock() == d && changed->Minimized && d->PanelCount() == 0)
            ShowLocalButtons(changed, minMaxButtons);
        for (TSpTBXDockablePanel* p : d->Panels())
            ShowLocalButtons(p, false);
    }
    // Columns: shown while the column holds more than one panel, walking
    // down; a maximised panel ends the walk's showing.
    for (TDockArea a : {TDockArea::Left, TDockArea::Right, TDockArea::Main}) {
        TSpTBXMultiDock* d = docks->MultiDock(a);
        const QList<TSpTBXDockablePanel*> panels = d->ShownPanels();
        bool seed = false;
        if (changed && changed->CurrentDock() == d && changed->Minimized && !panels.isEmpty()) {
            ShowLocalButtons(changed, minMaxButtons);
            seed = minMaxButtons;
        } else {
            seed = panels.size() > 1;
        }
        for (TSpTBXDockablePanel* p : panels) {
            const bool shown = seed && !p->Floating() && !ViewMaximized(p) && minMaxButtons;
            ShowLocalButtons(p, shown);
            seed = shown;
        }
    }
    for (TSpTBXDockablePanel* p : docks->Panels())
        if (p->Floating() || (ViewMinimized(p) && !p->CurrentDock()) || ViewMaximized(p))
            ShowLocalButtons(p, false);
}

// ---- The toolbars' menu ----

QMenu* TMainReaderForm::ToolbarsPopup() const
{
    return tbxPopup;
}

void TMainReaderForm::dckTopMouseDown(const QPoint& globalPos)
{
    delete tbxPopup;
    FillToolbarsMenu();
    tbxPopup = new QMenu(this);
    tbxPopup->setObjectName(u"tbxPopup"_s);
    if (cmdViewToolbars)
        tbxPopup->addActions(cmdViewToolbars->actions());
    tbxPopup->popup(globalPos + QPoint(0, 5));
}

bool TMainReaderForm::ToolbarContextMenu(QWidget* on, QContextMenuEvent* e)
{
    // A right click on the menu bar, a toolbar of this window or one of its
    // buttons; boxes inside a toolbar keep their own menus.
    if (e->reason() != QContextMenuEvent::Mouse || !on)
        return false;
    // A bookmark button in use offers to delete its bookmark instead.
    if (tlbxBkmMouseUp(on, e->globalPos())) {
        e->accept();
        return true;
    }
    QWidget* bar = qobject_cast<QToolButton*>(on) ? on->parentWidget() : on;
    if (!bar || bar->parentWidget() != this || (bar != tlbxMainMenu && !qobject_cast<QToolBar*>(bar)))
        return false;
    dckTopMouseDown(e->globalPos());
    e->accept();
    return true;
}

// ---- Captions of all docked views ----

void TMainReaderForm::ShowHideDockCaptionsAll()
{
    const bool lock = !FRestoringLayout;
    if (lock)
        setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this, lock] {
        if (lock)
            setUpdatesEnabled(true);
    });
    const bool b = actShowHideDockCaptions->isChecked();
    g_ShowCaptionWhenDockedGlobal = b;
    for (TSpTBXDockablePanel* p : FDocks->Panels()) {
        auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p);
        if (!dp || dp == FDckPnlBibleTree)
            continue;
        if (dp->Floating())
            dp->SetShowCaptionWhenDocked(dp->Minimized || b);
        else
            dp->SetCaptionVisible(dp->Minimized || dp->IsLocallyMinimized() || dp->IsLocallyMaximized() || b);
        dp->update();
    }
    if (FDckPnlBibleTree && !FDckPnlBibleTree->Floating())
        FDckPnlBibleTree->SetCaptionVisible(b);
}

// ---- Busy text and secondary progress ----

void TMainReaderForm::BuildMiniStatus()
{
    // A plain holder rather than a tool bar: a tool bar hides a widget that
    // did not fit when it was laid out, and this bar starts at no width, so
    // it stayed hidden however wide it grew.
    miniStatToolbar = new QWidget(stBar);
    miniStatToolbar->setObjectName(u"miniStatToolbar"_s);
    auto* row = new QHBoxLayout(miniStatToolbar);
    row->setContentsMargins(0, 0, 0, 0);
    miniProg = new QProgressBar(miniStatToolbar);
    miniProg->setObjectName(u"miniProg"_s);
    miniProg->setRange(0, 100);
    miniProg->setValue(0);
    miniProg->setTextVisible(true);
    miniProg->setFormat(QString());
    miniProg->setFixedWidth(0);
    row->addWidget(miniProg);
    // A status bar is as tall as its tallest item, hidden ones included: the
    // progress keeps to the text line, so the bar, and the reader above it,
    // keep their size whether background work runs or not.
    miniStatToolbar->setMaximumHeight(stBarMain->minimumHeight());
    stBar->addPermanentWidget(miniStatToolbar);
    miniStatToolbar->hide();
}

void TMainReaderForm::LongOperation(int step, const QString& text)
{
    if (!stBarMain)
        return;
    if (step == 2)
        return;
    QFont f = stBarMain->font();
    if (step == 1) {
        // The normal text is kept once per run.
        if (!FMainStatusSaved) {
            FSavedMainStatus = stBarMain->text();
            stBarMain->setToolTip(FSavedMainStatus);
            FMainStatusSaved = true;
        }
        stBarMain->setText(text);
        FLongOperationText = text;
        f.setBold(true);
    } else {
        // Only the operation's own text gives way to the saved one: a hint
        // shown since (the control under the mouse) stays.
        if (stBarMain->text() == FLongOperationText)
            stBarMain->setText(FSavedMainStatus);
        FLongOperationText.clear();
        f.setBold(false);
    }
    stBarMain->setFont(f);
    stBar->repaint();
}

void TMainReaderForm::miniLongOperation(int step, const QString& text, int progress)
{
    if (!miniProg)
        return;
    // The bar grows to fit its text at 1.25 times its font, never shrinks.
    auto widen = [this](const QString& shown) {
        QFont f = miniProg->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        const int w = QFontMetrics(f).horizontalAdvance(shown);
        if (w > FMiniMaxWidth)
            FMiniMaxWidth = w;
        miniProg->setFixedWidth(FMiniMaxWidth);
    };
    switch (step) {
    case 1: {
        miniProg->setFixedWidth(FMiniMaxWidth);
        miniStatToolbar->show();
        const QStringList parts = text.split(u"|||"_s);
        if (parts.size() >= 2) {
            FMiniCaption = parts[0];
            FMiniHint = parts[1];
        }
        widen(FMiniCaption);
        miniProg->setFormat(FMiniCaption);
        miniProg->setToolTip(FMiniHint);
        break;
    }
    case 2: {
        const int total = g_miniProgTotal.load();
        if (total <= 0)
            return;
        const QString shown =
            FMiniCaption + u" | "_s + QString::number(progress) + _rcw(u"rc_bookview_idx_of"_s) + QString::number(total);
        widen(shown);
        miniProg->setFormat(shown);
        miniProg->setValue(std::clamp(int(qint64(progress) * 100 / total), 0, 100));
        break;
    }
    default:
        miniStatToolbar->hide();
        FMiniHint.clear();
        FMiniCaption.clear();
        miniProg->setToolTip(QString());
        miniProg->setFormat(QString());
        miniProg->setFixedWidth(0);
        break;
    }
}

// ---- Book margins and verses from outside ----

QMargins TMainReaderForm::GlobalBookMargins(const QString& ltrb)
{
    return TFmBookView::MarginsFromText(ltrb);
}

void TMainReaderForm::ApplyGlobalBookMargins()
{
    const QMargins m = GlobalBookMargins(m_ini->ReadString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, u"5,5,5,0"_s));
    if (!ApplyBookViewMargins)
        return;
    for (QWidget* v : Views(TViewKind::Book))
        ApplyBookViewMargins(v, m);
}

void TMainReaderForm::AddVersesToList(const QList<quint32>& vindexes, const QList<TVolume*>& volumes)
{
    if (TfmBibleView* bv = GetActiveBibleViewNoCreate())
        bv->AddVersesToList(vindexes, volumes);
    if (isMinimized())
        showNormal();
}

// ---- Bible tree options ----

void TMainReaderForm::cmdBibleTreeShowIconsClick()
{
    auto* vt = fmBibleTree ? fmBibleTree->vt : nullptr;
    if (!vt)
        return;
    if (!cmdBibleTreeShowIcons->isChecked()) {
        vt->SetImages({});
        return;
    }
    // Book, chapter and verse of each Testament.
    QStyle* st = style();
    const QIcon book = st->standardIcon(QStyle::SP_DirIcon), chapter = st->standardIcon(QStyle::SP_FileIcon),
                verse = st->standardIcon(QStyle::SP_ArrowRight);
    vt->SetImages({book, chapter, verse, book, chapter, verse});
}

void TMainReaderForm::edtBibleTreeNumberingFormatAcceptText(const QString& text)
{
    if (!fmBibleTree)
        return;
    fmBibleTree->SetBookNumberingFormat(text);
    if (!cmdBibleTreeNumberingActive->isChecked())
        cmdBibleTreeNumberingActive->setChecked(true);  // applies through its toggle
}

void TMainReaderForm::cmdBibleTreeNumberingFormatRestoreClick()
{
    if (edtBibleTreeNumberingFormat)
        edtBibleTreeNumberingFormat->setText(kDefaultNumberingFormat);
    if (fmBibleTree)
        fmBibleTree->SetBookNumberingFormat(kDefaultNumberingFormat);
}
