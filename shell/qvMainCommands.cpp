// The main window's command set: the File, View, Tools and Window menus
// with their items, the "Close" and "Print" submenus filled each time they
// open, the toolbar toggles, "Search the Bible" and "Search Books", the copy
// of the status-bar verse, the tray icon's clicks, the notices every view
// hears (a reading-plan session, a refresh of the Bible views) and the views
// information the About window and the verse popup menu list.
//
// The Help menu, the Layout menu and the Bible tree options are built where
// their work is done (qvMainReaderForm.cpp, qvMainLayoutMenu.cpp).

#include "qvMainReaderForm.h"

#include "qvMainBookFormatting.h"
#include "qvMainFormatting.h"

#include "qvBibleSearchView.h"
#include "qvBibleView.h"
#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvDockManager.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvReadingPlan.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvStudyToolServices.h"
#include "qvVolumeManager.h"
#include "qvChapterRender.h"
#include "uFrmOrganizeXRefs.h"
#include "uFrmSplash.h"
#include "uUtils2.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

QAction* NamedCommand(QObject* parent, const QString& name, const QString& text)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(name);
    return a;
}

// A left click on the status-bar verse runs its copy.
class TStatusVerseClick : public QObject {
public:
    explicit TStatusVerseClick(TMainReaderForm* form) : QObject(form), FForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton)
                FForm->stBarCurVerseClick(me->modifiers());
        }
        return QObject::eventFilter(watched, e);
    }

private:
    TMainReaderForm* FForm;
};

// The panel an item of the "Close" or "Print" submenu carries.
TSpTbxDockablePanelEx* ItemPanel(const QAction* item)
{
    return qobject_cast<TSpTbxDockablePanelEx*>(item->data().value<QObject*>());
}

// Highlighting an item shows the dock guide over its panel.
void GuideOverItemPanel(QAction* item)
{
    TSpTbxDockablePanelEx* dp = ItemPanel(item);
    if (!dp || !dp->isVisible())
        return;
    DockGuide()->Display(QRect(dp->mapToGlobal(QPoint(0, 0)), dp->size()));
}

}  // namespace

bool IViewsInfo::BookViewHasEditor(const TModule* md, int topicId)
{
    return md && md->GetIsUserModule() && topicId != 0;
}

void TMainReaderForm::BuildCommandMenus(QMenu* mnuTree)
{
    // ---- File ----
    cmdNewCmt = NamedCommand(this, u"cmdNewCmt"_s, u"New user module..."_s);
    connect(cmdNewCmt, &QAction::triggered, this, &TMainReaderForm::cmdNewCmtClick);
    mnuFile->addAction(cmdNewCmt);
    mnuFile->addAction(actNewReadingPlan);
    mnuFile->addAction(actOptions);
    mnuFile->addSeparator();
    actCopyVerses = NamedCommand(this, u"actCopyVerses"_s, u"Copy verses..."_s);
    actCopyVerses->setShortcut(QKeySequence(Qt::Key_F5));
    connect(actCopyVerses, &QAction::triggered, this, &TMainReaderForm::actCopyVersesExecute);
    mnuFile->addAction(actCopyVerses);
    cmdPrint = mnuFile->addMenu(u"Print"_s);
    cmdPrint->setObjectName(u"cmdPrint"_s);
    connect(cmdPrint, &QMenu::aboutToShow, this, &TMainReaderForm::cmdPrintPopup);
    connect(cmdPrint, &QMenu::aboutToHide, this, [] {
        if (frmDockGuide)
            frmDockGuide->HideIt();
    });
    actInstallModules = NamedCommand(this, u"actInstallModules"_s, u"Install modules..."_s);
    connect(actInstallModules, &QAction::triggered, this, &TMainReaderForm::actInstallModulesExecute);
    mnuFile->addAction(actInstallModules);
    mnuFile->addSeparator();
    mnuLanguages->setParent(mnuFile, mnuLanguages->windowFlags());
    mnuFile->addMenu(mnuLanguages);
    mnuFile->addSeparator();
    mnuFile->addAction(cmdCrash);
    mnuFile->addAction(cmdExit);

    // ---- View ----
    cmdViewToolbars = mnuView->addMenu(u"Toolbars"_s);
    cmdViewToolbars->setObjectName(u"cmdViewToolbars"_s);
    connect(cmdViewToolbars, &QMenu::aboutToShow, this, &TMainReaderForm::FillToolbarsMenu);
    cmdViewTlbVerseRef = NamedCommand(this, u"cmdViewTlbVerseRef"_s, u"Verse reference"_s);
    cmdViewTlbOptions = NamedCommand(this, u"cmdViewTlbOptions"_s, u"View options"_s);
    cmdViewTlbBFmt = NamedCommand(this, u"cmdViewTlbBFmt"_s, u"Formatting"_s);
    cmdViewTlbMinViews = NamedCommand(this, u"cmdViewTlbMinViews"_s, u"Minimized Views"_s);
    for (QAction* a : {cmdViewTlbVerseRef, cmdViewTlbOptions, cmdViewTlbBFmt, cmdViewTlbMinViews}) {
        a->setCheckable(true);
        a->setChecked(true);
        cmdViewToolbars->addAction(a);
    }
    connect(cmdViewTlbVerseRef, &QAction::triggered, this, &TMainReaderForm::cmdViewTlbVerseRefClick);
    connect(cmdViewTlbOptions, &QAction::triggered, this, &TMainReaderForm::cmdViewTlbOptionsClick);
    connect(cmdViewTlbBFmt, &QAction::triggered, this, &TMainReaderForm::cmdViewTlbBFmtClick);
    connect(cmdViewTlbMinViews, &QAction::triggered, this, &TMainReaderForm::cmdViewTlbMinViewsClick);
    mnuView->addAction(actBibleTreeShow);
    actSearch = NamedCommand(this, u"actSearch"_s, u"Search the Bible"_s);
    actSearch->setShortcut(QKeySequence(Qt::Key_F3));
    connect(actSearch, &QAction::triggered, this, [this] { actSearchExecute(); });
    mnuView->addAction(actSearch);
    // Inside a book view F3 steps to its next search hit: the view's key
    // wins there (two actions on one key would leave both silent).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (FDestroying)
            return;
        bool inBookView = false;
        for (QWidget* w = now; w && !inBookView; w = w->parentWidget())
            inBookView = qobject_cast<TFmBookView*>(w) != nullptr;
        const QKeySequence key = inBookView ? QKeySequence() : QKeySequence(Qt::Key_F3);
        if (actSearch->shortcut() != key)
            actSearch->setShortcut(key);
    });
    actBookSearch = NamedCommand(this, u"actBookSearch"_s, u"Search Books"_s);
    actBookSearch->setShortcut(QKeySequence(Qt::Key_F2));
    connect(actBookSearch, &QAction::triggered, this, &TMainReaderForm::actBookSearchExecute);
    mnuView->addAction(actBookSearch);
    mnuView->addSeparator();
    // "Layout" shows the Layout menu's items; the menu bar keeps its own
    // entry of the same menu.
    QAction* mnuLayout = mnuView->addMenu(cmdLayout);
    mnuLayout->setText(u"Layout"_s);
    tlbxMainMenu->insertMenu(mnuWindow->menuAction(), cmdLayout);
    // "Skin": filled at each opening (qvMainSkinMenu.cpp).
    cmdSkin = mnuView->addMenu(u"Ski&n"_s);
    cmdSkin->setObjectName(u"cmdSkin"_s);
    mnuTree->setParent(mnuView, mnuTree->windowFlags());
    mnuView->addMenu(mnuTree);

    // ---- Tools ----
    cmdBibleViewOptions = NamedCommand(this, u"cmdBibleViewOptions"_s, u"Bible view options"_s);
    cmdBibleViewOptions->setVisible(false);
    mnuTools->addAction(cmdBibleViewOptions);
    mnuTools->addAction(actOrganizeXRefs);
    mnuTools->addAction(actDailyReading);
    connect(mnuTools, &QMenu::aboutToShow, this, &TMainReaderForm::mnuToolsPopup);
    // The bound view's action runs; the item itself does nothing else.
    connect(cmdBibleViewOptions, &QAction::triggered, this, [this] {
        if (auto* source = qobject_cast<QAction*>(cmdBibleViewOptions->data().value<QObject*>()))
            source->trigger();
    });

    // ---- Window ----
    cmdNewView = mnuWindow->addMenu(u"New view"_s);
    cmdNewView->setObjectName(u"cmdNewView"_s);
    cmdNewView->addActions({actNewBibleView, actNewBookView, actNewSearchView, actNewBookSearchView});
    mnuWindow->addAction(actShowHideDockCaptions);
    cmdWindowClose = mnuWindow->addMenu(u"Close"_s);
    cmdWindowClose->setObjectName(u"cmdWindowClose"_s);
    connect(cmdWindowClose, &QMenu::aboutToShow, this, &TMainReaderForm::cmdWindowClosePopup);
    connect(cmdWindowClose, &QMenu::aboutToHide, this, [] {
        if (frmDockGuide)
            frmDockGuide->HideIt();
    });
    mnuWindow->addSeparator();
    mnuWindow->addAction(actMaximizeView);
    mnuWindow->addAction(actMinimizeView);

    // The status-bar verse copies itself when clicked.
    stBarCurVerse->setToolTip(u"Click to copy. Hold CTRL to exclude Bible abbreviation."_s);
    stBarCurVerse->setCursor(Qt::PointingHandCursor);
    stBarCurVerse->installEventFilter(new TStatusVerseClick(this));
}

// ---- Search commands ----

void TMainReaderForm::actBookSearchExecute()
{
    const Qt::KeyboardModifiers mods =
        KeyboardModifiersOverride ? KeyboardModifiersOverride() : QGuiApplication::queryKeyboardModifiers();
    if (!(mods & Qt::ControlModifier) && !Views(TViewKind::BookSearch).isEmpty()) {
        QWidget* active = GetActiveBookSearchViewNoCreate();
        QWidget* target = active ? active : Views(TViewKind::BookSearch).first();
        if (TSpTbxDockablePanelEx* dp = PanelOf(target)) {
            dp->SetActive(true);
            dp->raise();
        }
        target->setFocus();
        return;
    }
    CreateBookSearchView();
}

// The copy window for the active Bible view: its selected verses, else its
// current verse (the verse a right click chose plays no part), in the Bible
// the view holds (the default one when it holds none, as a parallel or list
// view may). Without a Bible view the window opens with no range.
void TMainReaderForm::actCopyVersesExecute()
{
    TfmBibleView* bv = GetActiveBibleViewNoCreate();
    TVolume* vol = bv ? bv->ActiveVolume() : nullptr;
    if (!vol)
        vol = g_volMgr ? g_volMgr->DefaultVolume() : nullptr;
    TBCVR range{};
    if (bv) {
        const int current = bv->GetVerseAbsolute();
        if (bv->SelectionExists())
            range = bv->GetSelectedVerses();
        if (range.fBCV.isZero() && current >= 1 && current <= VERSE_COUNT)
            range = _BCVR(current);
    }
    OpenCopyVersesWindow(vol, range, GetActiveBibleViewIniSection());
}

// ---- The "Close" and "Print" submenus ----

void TMainReaderForm::cmdWindowClosePopup()
{
    cmdWindowClose->clear();
    auto addItem = [this](QWidget* view, const QString& keys, bool withShortcut) {
        TSpTbxDockablePanelEx* dp = PanelOf(view);
        if (!dp)
            return;
        // A caption is shown as it is: "&" ("Stats & Actions") marks no key.
        QAction* item = cmdWindowClose->addAction(QString(dp->Caption()).replace(u'&', u"&&"_s) + u"\t"_s + keys);
        item->setData(QVariant::fromValue<QObject*>(dp));
        if (withShortcut)
            item->setShortcut(QKeySequence(keys));
        QPointer<TSpTbxDockablePanelEx> panel(dp);
        connect(item, &QAction::hovered, this, [item] { GuideOverItemPanel(item); });
        connect(item, &QAction::triggered, this, [panel] {
            if (frmDockGuide)
                frmDockGuide->HideIt();
            if (panel)
                panel->Close();
        });
    };
    for (TfmBibleView* v : BibleViews())
        addItem(v, u"Shift+Ctrl+F11"_s, true);
    cmdWindowClose->addSeparator();
    for (QWidget* v : Views(TViewKind::Book))
        addItem(v, u"Shift+Ctrl+F12"_s, false);
    cmdWindowClose->addSeparator();
    for (QWidget* v : Views(TViewKind::Search))
        addItem(v, u"Shift+Ctrl+F10"_s, false);
    cmdWindowClose->addSeparator();
    for (QWidget* v : Views(TViewKind::BookSearch))
        addItem(v, u"Shift+Ctrl+F9"_s, false);
    cmdWindowClose->addSeparator();
    if (FDckPnlBibleTree && FDckPnlBibleTree->PanelVisible() && actBibleTreeShow->isChecked()) {
        QAction* item = cmdWindowClose->addAction(FDckPnlBibleTree->Caption());
        item->setObjectName(u"cmdWindowCloseBibleTree"_s);
        item->setData(QVariant::fromValue<QObject*>(FDckPnlBibleTree));
        connect(item, &QAction::hovered, this, [item] { GuideOverItemPanel(item); });
        // The tree's own command toggles it, so its check mark follows.
        connect(item, &QAction::triggered, this, [this] {
            if (frmDockGuide)
                frmDockGuide->HideIt();
            actBibleTreeShow->trigger();
        });
    }
}

void TMainReaderForm::cmdPrintPopup()
{
    cmdPrint->clear();
    auto addItem = [this](QWidget* view, const std::function<void()>& print) {
        TSpTbxDockablePanelEx* dp = PanelOf(view);
        if (!dp)
            return;
        QAction* item = cmdPrint->addAction(QString(dp->Caption()).replace(u'&', u"&&"_s) + u"..."_s);
        item->setData(QVariant::fromValue<QObject*>(dp));
        connect(item, &QAction::hovered, this, [item] { GuideOverItemPanel(item); });
        connect(item, &QAction::triggered, this, [print] {
            if (frmDockGuide)
                frmDockGuide->HideIt();
            print();
        });
    };
    for (TfmBibleView* v : BibleViews()) {
        QPointer<TfmBibleView> view(v);
        addItem(v, [view] {
            if (view && view->actBiblePrintText)
                view->actBiblePrintText->trigger();
        });
    }
    cmdPrint->addSeparator();
    for (TFmBookView* v : BookViews()) {
        QPointer<TFmBookView> view(v);
        addItem(v, [view] {
            if (view)
                view->cmdPrintClick();
        });
    }
    cmdPrint->addSeparator();
}

// ---- Tools ----

void TMainReaderForm::mnuToolsPopup()
{
    TfmBibleView* bv = GetActiveBibleViewNoCreate();
    QAction* source = bv ? bv->actOptions : nullptr;
    cmdBibleViewOptions->setVisible(source != nullptr);
    cmdBibleViewOptions->setData(QVariant::fromValue<QObject*>(source));
    if (source) {
        cmdBibleViewOptions->setIcon(source->icon());
        cmdBibleViewOptions->setEnabled(source->isEnabled());
    }
}

// ---- Toolbar toggles ----

void TMainReaderForm::FillToolbarsMenu()
{
    // The items keep their own check marks; they follow their toolbars
    // (BindToolbarToggles), so nothing is rebuilt here.
}

void TMainReaderForm::BindToolbarToggles()
{
    // A toolbar the reader closed (or a window the layout hid) takes its
    // item's check mark with it. The book formatting toolbar comes and
    // goes with the active book view by itself, so "Formatting" follows
    // the Bible one only.
    auto follow = [this](QToolBar* bar, QAction* item) {
        if (!bar || !item)
            return;
        item->setChecked(bar->isVisibleTo(this) || bar == tlbxMinViews);
        connect(bar, &QToolBar::visibilityChanged, this, [this, bar, item](bool visible) {
            if (FDestroying || bar == tlbxMinViews)
                return;
            if (bar == FFormatting->tlbxFmt && FBookFormatting->tlbxFormat->isVisibleTo(this))
                return;
            item->setChecked(visible);
        });
    };
    follow(tlbxVerseRef, cmdViewTlbVerseRef);
    follow(tlbxApp, cmdViewTlbOptions);
    follow(FFormatting ? FFormatting->tlbxFmt : nullptr, cmdViewTlbBFmt);
    follow(tlbxMinViews, cmdViewTlbMinViews);
}

void TMainReaderForm::SyncToolbarItems()
{
    if (tlbxVerseRef && cmdViewTlbVerseRef)
        cmdViewTlbVerseRef->setChecked(!tlbxVerseRef->isHidden());
    if (tlbxApp && cmdViewTlbOptions)
        cmdViewTlbOptions->setChecked(!tlbxApp->isHidden());
    const QToolBar* bible = FFormatting ? FFormatting->tlbxFmt : nullptr;
    const QToolBar* book = FBookFormatting ? FBookFormatting->tlbxFormat : nullptr;
    if (cmdViewTlbBFmt)
        cmdViewTlbBFmt->setChecked((bible && !bible->isHidden()) || (book && !book->isHidden()));
}

void TMainReaderForm::cmdViewTlbVerseRefClick(bool checked)
{
    cmdViewTlbVerseRef->setChecked(checked);
    tlbxVerseRef->setVisible(checked);
}

void TMainReaderForm::cmdViewTlbOptionsClick(bool checked)
{
    cmdViewTlbOptions->setChecked(checked);
    tlbxApp->setVisible(checked);
}

void TMainReaderForm::cmdViewTlbBFmtClick(bool checked)
{
    cmdViewTlbBFmt->setChecked(checked);
    QToolBar* bible = FFormatting ? FFormatting->tlbxFmt : nullptr;
    QToolBar* book = FBookFormatting ? FBookFormatting->tlbxFormat : nullptr;
    if (!checked) {
        if (bible)
            bible->hide();
        if (book)
            book->hide();
        return;
    }
    // The toolbar of the editor that has the focus: a book view's reader,
    // else a Bible view's.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<TFmBookView*>(w)) {
            if (book && qobject_cast<QTextEdit*>(focus))
                book->show();
            break;
        }
        if (qobject_cast<TfmBibleView*>(w)) {
            if (bible)
                bible->show();
            break;
        }
    }
    if (bible && !bible->isVisibleTo(this) && !(book && book->isVisibleTo(this)))
        bible->show();
}

void TMainReaderForm::cmdViewTlbMinViewsClick(bool checked)
{
    cmdViewTlbMinViews->setChecked(checked);
    UpdateMinViewsBar();
}

void TMainReaderForm::UpdateMinViewsBar()
{
    bool any = false;
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* ex = qobject_cast<TSpTbxDockablePanelEx*>(p); ex && ex->Minimized)
            any = true;
    tlbxMinViews->setVisible(any && (!cmdViewTlbMinViews || cmdViewTlbMinViews->isChecked()));
}

// ---- The status-bar verse ----

QString TMainReaderForm::StatusVerseCopyText(const QString& caption, bool ctrl)
{
    if (!ctrl)
        return caption;
    const qsizetype dash = caption.indexOf(u'-');
    return dash < 0 ? caption : caption.left(dash);
}

void TMainReaderForm::stBarCurVerseClick(Qt::KeyboardModifiers mods)
{
    try {
        const QString text = StatusVerseCopyText(stBarCurVerse->text(), mods & Qt::ControlModifier);
        TClipboardMonitorPause pause;
        auto* data = new QMimeData;
        data->setHtml(text.toHtmlEscaped());
        data->setText(text);
        QApplication::clipboard()->setMimeData(data);
    } catch (const std::exception& e) {
        // The copy is a convenience: nothing is said when it fails.
        debug(u"Status verse not copied: "_s + QString::fromUtf8(e.what()));
    }
}

// ---- The tray icon ----

void TMainReaderForm::TrayIconActivated(int reason)
{
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    if (isMinimized() || FInTray || !isVisible())
        TrayRestore();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
}

// ---- Cross-reference sets ----

void TMainReaderForm::actOrganizeXRefsExecute() { WMExecuteOrganizeXRefs(); }

void TMainReaderForm::WMExecuteOrganizeXRefs()
{
    TfrmOrganizeXRefs* frm = TfrmOrganizeXRefs::CreateIfNeeded(this);
    if (frm->isVisible())
        return;
    TfmBibleView* active = GetActiveBibleViewNoCreate();
    TVolume* vol = active ? active->ActiveVolume() : nullptr;
    frm->Volume = vol ? vol : g_volMgr ? g_volMgr->DefaultVolume() : nullptr;
    frm->BVIniSection = GetActiveBibleViewIniSection();
    frm->Execute();
    if (frm->RefreshViews)
        WMRefreshBibleViews();
}

// ---- Notices to every view ----

void TMainReaderForm::WMRefreshBibleViews()
{
    TfmBibleView* active = GetActiveBibleViewNoCreate();
    for (TfmBibleView* v : BibleViews())
        if (v != active) {
            v->RefreshView();
            v->ApplyColors();
        }
    if (active) {
        active->RefreshView();
        active->ApplyColors();
    }
}

void TMainReaderForm::WMReadingPlanSidUpdate(TReadingPlan* plan, int sid, QObject* sender)
{
    if (!plan)
        return;
    const TReadingPlanSession s = plan->GetSession(sid);
    if (s.sid == 0)
        return;
    if (s.done) {
        const QDate today = TodayOverride ? TodayOverride() : ReadingPlanToday();
        m_ini->WriteString(u"DailyReading"_s, plan->ModuleID() + u".last.done"_s, today.toString(u"yyyy-MM-dd"_s));
    }
    const TRenderReadingSession rps{s.RP, s.sid, s.URLs, s.done, s.day};
    for (TfmBibleView* v : BibleViews())
        if (v != sender)
            v->ReadingPlanSessionUpdated(rps);
    for (TFmBookView* v : BookViews()) {
        if (v == sender)
            continue;
        if (OnBookViewReadingPlanSession)
            OnBookViewReadingPlanSession(v, rps);
        else
            v->ReadingPlanSessionUpdated(rps);
    }
    ReloadDailyReadings();
}

// ---- About ----

void TMainReaderForm::actAboutExecute()
{
    if (!FSplash)
        FSplash = new TfrmSplash(this);
    // Centred on the main window each time.
    FSplash->move(frameGeometry().center() - FSplash->rect().center());
    FSplash->exec();
}

TfrmSplash* TMainReaderForm::SplashDialog() const { return FSplash; }

// ---- Views information ----

QList<TViewInfo> TMainReaderForm::ViewsInfo(TViewInfoType type) const
{
    QList<TViewInfo> out;
    auto caption = [](QWidget* v) {
        TSpTbxDockablePanelEx* dp = PanelOf(v);
        return dp ? dp->Caption() : v->windowTitle();
    };
    switch (type) {
    case TViewInfoType::vitBibleViews:
        for (TfmBibleView* v : BibleViews())
            out.append({v, caption(v)});
        break;
    case TViewInfoType::vitBookViews:
    case TViewInfoType::vitBookViewsWithEditor:
        for (TFmBookView* v : BookViews())
            if (type == TViewInfoType::vitBookViews || BookViewHasEditor(v->CurModule(), v->CurTopicID()))
                out.append({v, caption(v)});
        break;
    }
    return out;
}
