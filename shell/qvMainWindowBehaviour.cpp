// Window-level behaviour of the main window that runs as long as the program
// does: wheel and Back/Forward mouse input go to the control under the
// pointer, the end of the desktop session runs the close query, so does a
// close the desktop asks while a modal dialog holds the window, minimising
// can send the window to the tray, a change of the desktop's colours
// recolours the book views, the global hot keys, the memory-use display and
// the splitters of the edge docks.
//
// Icons are not rescaled here: the program's icons carry several sizes and
// Qt picks the one for the screen's scale.

#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvBibleSearchView.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBlockedClose.h"
#include "qvDebug.h"
#include "qvDockManager.h"
#include "qvFormPlacement.h"
#include "qvGlobalHotKeys.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvSystem.h"
#include "qvTipWindow.h"
#include "uFrmCopyVerses.h"
#include "qvVerseSelectEdit.h"
#include "qvVolumeManager.h"
#include "qvWaitBox.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

int HotKeyCode(TMemIniFile* ini, const QString& key, int def)
{
    const int v = ini->ReadInteger(kGeneral, key, def);
    return (v < 0 || v > 255) ? def : v;
}

}  // namespace

void TMainReaderForm::SetUpWindowBehaviour()
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { EndSessionRequested(); });
    FBlockedClose = new TBlockedCloseWatch(this, [this] {
        if (CloseOverModalDialogs())
            QCoreApplication::quit();
    });

    FHotKeys = new TGlobalHotKeys(this);
    FHotKeys->setObjectName(u"GlobalHotKeys"_s);
    FHotKeys->OnHotKey = [this](int id) { WMHotKey(id); };
    FHotKeys->Register(hkChangeLang, HotKeyCode(m_ini, u"lang.hot.key"_s, 76));
    FHotKeys->Register(hkReloadBibleModule, HotKeyCode(m_ini, u"bible.module.reload.hot.key"_s, 82));
    mnuParseClipboard = new QAction(u"Parse clipboard"_s, this);
    mnuParseClipboard->setObjectName(u"mnuParseClipboard"_s);
    if (m_ini->ReadBool(u"clipview"_s, u"hotkey"_s, true))
        RegisterCMHotKey();
    if (m_ini->ReadBool(u"clipview"_s, u"hotkey.parse"_s, false))
        RegisterCMForceParseHotKey();

    FMemoryCheckTimer = new QTimer(this);
    FMemoryCheckTimer->setObjectName(u"FMemoryCheckTimer"_s);
    FMemoryCheckTimer->setInterval(MemoryCheckIntervalMs(m_ini->ReadInteger(kGeneral, u"memory.check.interval"_s, 5)));
    connect(FMemoryCheckTimer, &QTimer::timeout, this, &TMainReaderForm::MemoryCheckTimerEvent);
    FMemoryCheckTimer->start();
}

// ---- Wheel and Back/Forward ----

int TMainReaderForm::XButtonKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    int s = 0;
    if (buttons & Qt::LeftButton)
        s |= 0x01;
    if (buttons & Qt::RightButton)
        s |= 0x02;
    if (mods & Qt::ShiftModifier)
        s |= 0x04;
    if (mods & Qt::ControlModifier)
        s |= 0x08;
    if (buttons & Qt::MiddleButton)
        s |= 0x10;
    if (buttons & Qt::BackButton)
        s |= 0x20;
    if (buttons & Qt::ForwardButton)
        s |= 0x40;
    return s;
}

bool TMainReaderForm::XButtonQualifies(int keyState)
{
    return keyState == 0x20 || keyState == 0x40;
}

bool TMainReaderForm::AppOnMessage(QObject* watched, QEvent* e)
{
    if (FRedirecting || !watched->isWidgetType())
        return false;
    QPoint global;
    if (e->type() == QEvent::Wheel) {
        global = static_cast<QWheelEvent*>(e)->globalPosition().toPoint();
    } else if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!XButtonQualifies(XButtonKeyState(me->buttons(), me->modifiers())))
            return false;
        global = me->globalPosition().toPoint();
    } else {
        return false;
    }
    if (!m_ini->ReadBool(kGeneral, u"wheel.scrolling.on.pointer"_s, true))
        return false;
    QWidget* under = QApplication::widgetAt(global);
    if (!under || under->window() != window())
        return false;  // other windows (popups, dialogs, floating views) keep Qt's own way
    // The drop-down list of the reference box scrolls itself.
    for (QWidget* w = under; w; w = w->parentWidget())
        if (qobject_cast<TVSEListBox*>(w))
            return false;
    // The control under the pointer takes the focus; the event itself
    // already goes to it (Qt delivers wheel and button input there).
    QWidget* target = under;
    while (target && target->focusPolicy() == Qt::NoFocus && !target->isWindow())
        target = target->parentWidget();
    if (target && !target->isWindow() && !target->hasFocus()) {
        FRedirecting = true;
        target->setFocus(Qt::MouseFocusReason);
        FRedirecting = false;
    }
    return false;
}

bool TMainReaderForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        ToolbarContextMenu(static_cast<QWidget*>(watched), static_cast<QContextMenuEvent*>(e)))
        return true;
    AppOnMessage(watched, e);
    return QMainWindow::eventFilter(watched, e);
}

// ---- Session end, tray ----

void TMainReaderForm::EndSessionRequested()
{
    if (close())
        QCoreApplication::quit();
}

bool TMainReaderForm::CloseOverModalDialogs()
{
    // A close already under way (its own questions are modal) goes on alone.
    if (ApplicationIsClosing())
        return false;
    // Whatever the dialogs held goes as with Escape; the close then asks
    // what it always asks (verse lists, book topics) without them on top.
    // A dialog that stays (it refused to go, or asks something first) keeps
    // the window open under it, as its own close button would.
    if (!TBlockedCloseWatch::DismissModalWindows())
        return false;
    return close();
}

void TMainReaderForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // The skin is the desktop's colours, so a new palette is a change of
    // skin. The window hears of it before its children take the new
    // palette, so the book views follow once every widget has it; several
    // changes in a row make one update.
    if (e->type() == QEvent::PaletteChange && !FSkinColorsPending) {
        FSkinColorsPending = true;
        QTimer::singleShot(0, this, [this] {
            FSkinColorsPending = false;
            // A new skin: the highlight colours the configuration holds.
            GlobalSkins::LoadHighlightColorsFromIni(m_ini);
            UpdateBookViewsColors();
        });
    }
    if (e->type() == QEvent::WindowStateChange && isMinimized() && trayIcon && trayIcon->isVisible() && !FInTray)
        QTimer::singleShot(0, this, [this] { TrayMinimize(); });
}

void TMainReaderForm::TrayMinimize()
{
    if (isVisible() && !isMinimized())
        SaveFormPosition(this, m_ini, kGeneral);
    if (!trayIcon || !trayIcon->isVisible()) {
        showMinimized();
        return;
    }
    // In the tray only: no task-bar entry while hidden.
    FInTray = true;
    hide();
}

void TMainReaderForm::TrayRestore()
{
    FInTray = false;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ---- Hot keys ----

void TMainReaderForm::RegisterCMHotKey()
{
    if (FHotKeys)
        FHotKeys->Register(hkPasteFromCM, HotKeyCode(m_ini, u"cm.paste.hot.key"_s, 86));
}

void TMainReaderForm::UnregisterCMHotKey()
{
    if (FHotKeys)
        FHotKeys->Unregister(hkPasteFromCM);
}

void TMainReaderForm::RegisterCMForceParseHotKey()
{
    if (FHotKeys)
        FHotKeys->Register(hkParseClipboard, HotKeyCode(m_ini, u"cm.parse.hot.key"_s, 80));
    if (mnuParseClipboard)
        mnuParseClipboard->setShortcut(QKeySequence(u"Shift+Ctrl+P"_s));
}

void TMainReaderForm::UnregisterCMForceParseHotKey()
{
    if (FHotKeys)
        FHotKeys->Unregister(hkParseClipboard);
    if (mnuParseClipboard)
        mnuParseClipboard->setShortcut(QKeySequence());
}

void TMainReaderForm::WMHotKey(int id)
{
    if (OnGlobalHotKey)
        OnGlobalHotKey(id);
    switch (id) {
    case hkChangeLang: {
        // The same language again: a language file changed on disk takes
        // effect without a restart.
        TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
        if (!core)
            return;
        const QString current = core->CurrentLang();
        if (current.isEmpty())
            return;
        core->SetCurrentLang(QString());
        OnChangeLanguage(current);
        break;
    }
    case hkPasteFromCM:
        if (ClipboardMonitorPasteBack)
            ClipboardMonitorPasteBack();
        break;
    case hkParseClipboard:
        if (ClipboardMonitorParseNow)
            ClipboardMonitorParseNow();
        break;
    case hkReloadBibleModule:
        ReloadBibleModules();
        break;
    default:
        break;
    }
}

void TMainReaderForm::ReloadBibleModules()
{
    if (!g_volMgr)
        return;
    // The hot key reaches the program past a modal window or a popup (a
    // global key), and such a window (the copy window, the preferences, an
    // options dialog, a Bible menu) keeps the Bibles it was opened with: the
    // reload waits for it to close.
    const auto windowHoldsBibles = [] { return QApplication::activeModalWidget() || QApplication::activePopupWidget(); };
    if (windowHoldsBibles()) {
        if (!FReloadAfterModal) {
            FReloadAfterModal = new QTimer(this);
            FReloadAfterModal->setObjectName(u"FReloadAfterModal"_s);
            FReloadAfterModal->setInterval(200);
            connect(FReloadAfterModal, &QTimer::timeout, this, [this, windowHoldsBibles] {
                if (windowHoldsBibles())
                    return;
                FReloadAfterModal->stop();
                ReloadBibleModules();
            });
        }
        debug(u"Bible reload waits for a modal window or popup to close"_s);
        FReloadAfterModal->start();
        return;
    }
    if (FReloadAfterModal)
        FReloadAfterModal->stop();
    // Old volume -> the one read again. A reload frees the old volume, so a
    // later view that showed it must take the new one, never read it again.
    QHash<TVolume*, TVolume*> reloaded;
    QHash<TfmBibleView*, TVolume*> activeOf;  // each view's Bible before the reloads
    QStringList failed;                        // what the reader is told of the Bibles not read again
    // The wait box goes when the reloads are done, or, after a rebuilt verse
    // index, once it has been seen for 2 s: a timer hides it then, so the
    // window keeps drawing and answering meanwhile.
    QElapsedTimer clock;
    clock.start();
    qint64 holdUntil = 0;
    const auto hide = qScopeGuard([this, &clock, &holdUntil] {
        if (!frmWait)
            return;
        const qint64 left = holdUntil - clock.elapsed();
        if (left <= 0) {
            frmWait->hide();
            return;
        }
        if (!FReloadWaitHide) {
            FReloadWaitHide = new QTimer(this);
            FReloadWaitHide->setObjectName(u"FReloadWaitHide"_s);
            FReloadWaitHide->setSingleShot(true);
            connect(FReloadWaitHide, &QTimer::timeout, this, [] {
                if (frmWait)
                    frmWait->hide();
            });
        }
        FReloadWaitHide->start(int(left));
    });
    // The search views read Bibles on other threads (a search, the texts
    // read ahead): they let go of them before any is freed.
    for (QWidget* w : FSearchViews.Views())
        if (auto* sv = qobject_cast<TfmBibleSearch*>(w))
            sv->StopReadingBibles();
    // A view still showing only a chapter's beginning reads the rest from
    // its Bible: it does so now, while that Bible is alive.
    for (TfmBibleView* view : FBibleViews.Views())
        view->CompleteChapter();
    for (TfmBibleView* view : QList<TfmBibleView*>(FBibleViews.Views())) {
        TVolume* vol = view->GetActiveVolume();
        if (!vol)
            continue;
        activeOf.insert(view, vol);
        TVolume* newVol = reloaded.value(vol);
        if (!newVol && !reloaded.contains(vol)) {
            if (!frmWait)
                frmWait = new TfrmWait(this);
            if (FReloadWaitHide)
                FReloadWaitHide->stop();
            const qint64 shown = clock.elapsed();
            const QString title = vol->Title;
            frmWait->SetWaitMessasge(_rcw(u"rc_bible_reload"_s) + title + u"..."_s);
            frmWait->show();
            bool rebuilt = false;
            QString fault;
            try {
                if (!g_volMgr->ReloadVolume(vol, newVol, &rebuilt, &fault))
                    newVol = nullptr;
            } catch (const std::exception& e) {
                fault = QString::fromLocal8Bit(e.what());
                newVol = nullptr;
            }
            // The Bible that could not be read again stays as it was read
            // before; the reader hears which one and why, once for the reload.
            if (!newVol)
                failed << GlobalUtils::FormatSafe(_rcw(u"rc_error_opening_bible_file"_s), {vol->GetPath(), fault});
            reloaded.insert(vol, newVol);
            if (newVol && rebuilt) {
                // A rebuilt index is worth telling: the box stays at least 2 s.
                frmWait->SetWaitMessasge(_rcw(u"rc_bible_reload_changed"_s) + title + u"..."_s);
                holdUntil = std::max(holdUntil, shown + 2000);
            }
        }
    }
    // Then every view takes the new objects: a view may hold a Bible another
    // view's reload freed (among its tabs or parallel Bibles), so none is
    // touched before all reloads are done.
    reloaded.removeIf([](QHash<TVolume*, TVolume*>::iterator it) { return !it.value(); });
    for (TfmBibleView* view : QList<TfmBibleView*>(FBibleViews.Views())) {
        if (!view->SetCurrentVolume(reloaded, activeOf.value(view)))
            continue;
        view->InitializeWithVolumes(TVolumes(view->GetCurrentVols()), view->DefaultVolume());
        view->RefreshView();
    }
    for (TVolume** v : {&m_currentVolume, &m_defaultVolume, &m_searchVolume})
        TakeReloaded(*v, reloaded);
    // The tree's drags carry its own Bible, which need not be the current one.
    if (TVolume* treeVol = fmBibleTree ? fmBibleTree->Volume() : nullptr; TakeReloaded(treeVol, reloaded))
        fmBibleTree->SetVolume(treeVol);
    // Whatever else keeps a Bible past the reload takes the new objects
    // before anything reads or stores them again (the settings saver writes
    // the search histories within seconds).
    QList<BibleSearch::TSearchHistory*> histories{BibleSearch::USearchHistory()};
    for (QWidget* w : FSearchViews.Views())
        if (auto* sv = qobject_cast<TfmBibleSearch*>(w)) {
            sv->VolumesReloaded(reloaded);
            histories << &sv->OwnSearchHistory();
        }
    BibleSearch::TakeReloaded(histories, reloaded);
    CopyVersesWindowVolumesReloaded(reloaded);
    // The tip knows what it shows by the Bible's address, which a new
    // volume may take over.
    if (tips2 && !reloaded.isEmpty())
        tips2->ClearCache();
    // The search views read the Bibles read again ahead of the next search.
    for (QWidget* w : FSearchViews.Views())
        if (auto* sv = qobject_cast<TfmBibleSearch*>(w))
            sv->ScheduleReadAhead();
    ++FBibleReloads;
    // Told once everything took the new Bibles and the wait box is gone.
    if (!failed.isEmpty())
        QTimer::singleShot(0, this, [this, text = failed.join(u"\n\n"_s)] {
            ShowMessageW(text, MB_OK | MB_ICONERROR, this);
        });
}

// ---- Memory ----

int TMainReaderForm::MemoryCheckIntervalMs(int seconds)
{
    return std::clamp(seconds, 2, 120) * 1000;
}

void TMainReaderForm::MemoryCheckTimerEvent()
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    RefreshProcessMemoryUsage();
    if (!g_ProcessMemoryStatus || !stBarMain)
        return;
    const QString text = _rcw(u"rc_memory_usage"_s);
    stBarMain->setText(QString::asprintf(text.toUtf8().constData(), g_ProcessMemoryUsageGB, g_ProcessMemoryUsageMB.load(),
                                         g_ProcessThresholdGB, g_ProcessThresholdMB, g_MaxMemoryGB, g_MaxMemoryMB));
}

// ---- Splitters ----

void TMainReaderForm::ReAlignMDckSplitters(TSpTBXMultiDock*)
{
    // The docks' splitters are the handles between the docks themselves, so
    // they follow any dock; what may be stale is which docks show.
    if (FDocks)
        FDocks->UpdateHostVisibility();
}

void TMainReaderForm::ReAlignMDckSplittersTimer(TSpTBXMultiDock* dock)
{
    FReAlignDock = dock;
    if (!FReAlignTimer) {
        FReAlignTimer = new QTimer(this);
        FReAlignTimer->setSingleShot(true);
        FReAlignTimer->setInterval(10);
        connect(FReAlignTimer, &QTimer::timeout, this, [this] { ReAlignMDckSplitters(FReAlignDock); });
    }
    FReAlignTimer->start();
}

void TMainReaderForm::SetSplitterDimensions(QWidget* component, int value)
{
    if (!component)
        return;
    const int v = std::max(1, value);
    if (auto* s = qobject_cast<QSplitter*>(component))
        s->setHandleWidth(v);
    for (QSplitter* s : component->findChildren<QSplitter*>())
        s->setHandleWidth(v);
}
