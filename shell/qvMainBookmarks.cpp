// The reader's ten numbered Bible bookmarks and the keys of the whole main
// window.
//
// Bookmarks. Slot i (0..9) is the command actBkm<i>, captioned with its
// digit; the command's data is the verse index of the bookmark (0: empty)
// and it is enabled exactly when the slot holds one. The configuration
// section "bookmarks" is the only truth: every change writes it, saves the
// file at once (a reader's bookmark must survive a crash of the same run)
// and derives the ten commands from it again (ResetBookmarks). A stored
// value that is no verse index (hand-edited, or from a damaged file) counts
// as an empty slot, so it is neither shown nor taken for a bookmark, and a
// new bookmark may take its place.
//
// New bookmarks fill the slots in the order of the keys on the keyboard,
// 1..9 and then 0; Ctrl+digit goes to a slot, Ctrl+Shift+digit sets it.
//
// Window keys. The program's application-wide filter (qvMainShortcuts.cpp)
// hands FormKeyDown every key press meant for this window or one of its
// floating view windows before the focused control sees it, so these keys
// work wherever the focus is. Keys that are shortcuts of the window's
// commands (F2, F3, F4, F8, the new-view keys) stay with the commands.
// Ctrl+Shift+F / Ctrl+Shift+P reach the book formatting toolbar's font and
// size boxes while they show. Two keys serve whoever checks the program:
// Ctrl+Alt+Insert over a text asks for a line of the active Bible's file to
// go to, Ctrl+Alt+Numpad 8 names the focused control; a debug build also
// crashes on purpose at Ctrl+Alt+Home pressed twice.

#include "qvMainReaderForm.h"

#include "qvBibleSearchView.h"
#include "qvBibleView.h"
#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvDebug.h"
#include "qvDigitKeys.h"
#include "qvFontCombos.h"
#include "qvLang.h"
#include "qvMainBookFormatting.h"
#include "qvStorageFailure.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleBar.h"
#include "qvVerseSelectEdit.h"
#include "qvVersification.h"
#include "qvVolume.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kBookmarks = u"bookmarks"_s;

// Yes/No with No as the default: question icon, exclamation icon.
constexpr unsigned kBkmAsk = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr unsigned kBkmWarn = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

// The order new bookmarks take the slots: as the digit keys lie.
constexpr int kBkmSlotOrder[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};

QString BkmKey(int slot)
{
    return u"Bookmark"_s + QString::number(slot);
}

QString BkmVerseRef(int vindex)
{
    return GlobalUtils::verseTextRefFromIndex(int16_t(vindex), 1, 0);
}

bool IsBkmVerse(int vindex)
{
    return vindex >= 1 && vindex <= VERSE_COUNT;
}

// Ctrl+Alt+Home twice within 200 ms raises the fault of "Crash Quorvel on
// Purpose", so that the crash report can be tried without the hidden menu
// item. Debug builds only: a reader's program has no such key.
bool CrashKeyPressed(QAction* crash)
{
#ifdef NDEBUG
    Q_UNUSED(crash);
    return false;
#else
    static QElapsedTimer lastPress;
    const bool twice = lastPress.isValid() && lastPress.elapsed() < 200;
    lastPress.start();
    if (!twice || !crash)
        return false;
    lastPress.invalidate();
    crash->trigger();
    return true;
#endif
}

}  // namespace

void TMainReaderForm::BuildBookmarks()
{
    auto named = [this](const QString& name, const QString& text) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        return a;
    };
    actAddBkm = named(u"actAddBkm"_s, u"Add bookmark"_s);
    actAddBkm->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    connect(actAddBkm, &QAction::triggered, this, [this] { actAddBkmExecute(); });
    actAddBkmTo = named(u"actAddBkmTo"_s, u"Add bookmark to index (Ctrl+Shift+[0-9])"_s);
    connect(actAddBkmTo, &QAction::triggered, this, &TMainReaderForm::actAddBkmToExecute);
    actDelAllBkm = named(u"actDelAllBkm"_s, u"Delete all bookmarks"_s);
    connect(actDelAllBkm, &QAction::triggered, this, &TMainReaderForm::actDelAllBkmExecute);
    actGotoBkm = named(u"actGotoBkm"_s, u"View bookmark"_s);
    connect(actGotoBkm, &QAction::triggered, this, &TMainReaderForm::actGotoBkmExecute);
    for (QAction* a : {actAddBkm, actAddBkmTo, actDelAllBkm, actGotoBkm})
        a->setToolTip(a->text());
    // Short button captions: the toolbar shares its row; the hints and
    // menus keep the full ones.
    actAddBkmTo->setIconText(u"Add to [0-9]"_s);
    actDelAllBkm->setIconText(u"Delete all"_s);
    actGotoBkm->setIconText(u"View bookmark"_s);

    tlbxBkm = new QToolBar(u"Bookmarks"_s, this);
    tlbxBkm->setObjectName(u"tlbxBkm"_s);
    tlbxBkm->addActions({actAddBkm, actAddBkmTo, actDelAllBkm, actGotoBkm});
    tlbxBkm->addSeparator();
    for (int slot : kBkmSlotOrder) {
        QAction* a = named(u"actBkm"_s + QString::number(slot), QString::number(slot));
        a->setData(0);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, slot] { actBkmExecute(slot); });
        tlbxBkm->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, tlbxBkm);
    // Ctrl+Shift+B works with the toolbar hidden.
    addAction(actAddBkm);
    ResetBookmarks();
}

QAction* TMainReaderForm::GetBkmAct(int i) const
{
    if (i < 0 || i > 9 || !tlbxBkm)
        throw std::out_of_range("Invalid bookmark index");
    auto* a = findChild<QAction*>(u"actBkm"_s + QString::number(i), Qt::FindDirectChildrenOnly);
    Q_ASSERT(a);
    return a;
}

QMenu* TMainReaderForm::TransientPopup() const
{
    return tbxPopup;
}

int TMainReaderForm::BookmarkVerse(int i) const
{
    return GetBkmAct(i)->data().toInt();
}

void TMainReaderForm::ResetBookmarks()
{
    if (!tlbxBkm)
        return;
    for (int slot = 0; slot < 10; ++slot) {
        QAction* a = GetBkmAct(slot);
        const QString digit = a->text();
        int v = m_ini->ReadInteger(kBookmarks, u"bookmark"_s + digit, 0);
        if (!IsBkmVerse(v))
            v = 0;
        a->setData(v);
        a->setEnabled(v > 0);
        const QString hint = v > 0 ? BkmVerseRef(v) + u" (Ctrl+"_s + digit + u")"_s
                                   : _rcw(u"rc_bm_none_hint"_s).replace(u"%s"_s, digit);
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
}

namespace {

// Saves the configuration after a bookmark change. A failed save leaves
// the change in the configuration held in memory, which the running saves
// and the close try again; the reader is told which bookmark was not
// written, where and why (what empty: only traced).
void SaveBookmarks(TMemIniFile* ini, const QString& what = {})
{
    try {
        ini->UpdateFile();
    } catch (const std::exception& e) {
        const QString error = QString::fromLocal8Bit(e.what());
        debug(u"Bookmarks: configuration not saved now: "_s + error);
        if (!what.isEmpty())
            ShowMessageW(StorageFailureText(u"rc_storage_bookmark_failed"_s, u"The bookmark %s could not be saved in \"%s\":"_s,
                                            what, ini->FileName(), error),
                         MB_OK | MB_ICONWARNING);
    }
}

}  // namespace

void TMainReaderForm::actAddBkmExecute(int slot)
{
    const int v = GetCurrentVerse().vindex;
    if (!IsBkmVerse(v) || !tlbxBkm)
        return;
    for (int i = 0; i < 10; ++i)
        if (BookmarkVerse(i) == v) {
            if (ShowMessageW(_rcw(u"rc_msg_bm_exists"_s).replace(u"%s"_s, BkmVerseRef(v)), kBkmAsk) == IDNO)
                return;
            break;
        }
    if (slot >= 0 && slot <= 9) {
        if (BookmarkVerse(slot) > 0 && ShowMessageW(_rcw(u"rc_msg_bm_confirm_overwrite"_s), kBkmAsk) == IDNO)
            return;
    } else {
        slot = -1;
        for (int s : kBkmSlotOrder)
            if (BookmarkVerse(s) == 0) {
                slot = s;
                break;
            }
        if (slot < 0) {
            ShowMessageW(_rcw(u"rc_msg_bm_no_more_vacancies"_s));
            return;
        }
    }
    m_ini->WriteInteger(kBookmarks, BkmKey(slot), v);
    SaveBookmarks(m_ini, BkmVerseRef(v));
    ResetBookmarks();
}

void TMainReaderForm::actAddBkmToExecute()
{
    delete tbxPopup;
    tbxPopup = new QMenu(this);
    tbxPopup->setObjectName(u"tbxPopup"_s);
    for (int slot : kBkmSlotOrder) {
        QAction* item = tbxPopup->addAction(u" ["_s + QString::number(slot) + u"] "_s);
        item->setData(slot);
        connect(item, &QAction::triggered, this, [this, slot] { actAddBkmExecute(slot); });
    }
    tbxPopup->popup(QCursor::pos() + QPoint(0, 5));
}

void TMainReaderForm::actGotoBkmExecute()
{
    delete tbxPopup;
    tbxPopup = new QMenu(this);
    tbxPopup->setObjectName(u"tbxPopup"_s);
    for (int slot = 0; slot < 10; ++slot) {
        const int v = BookmarkVerse(slot);
        if (v <= 0)
            continue;
        QAction* item = tbxPopup->addAction(u"["_s + QString::number(slot) + u"]: "_s + BkmVerseRef(v));
        item->setData(v);
        connect(item, &QAction::triggered, this, [this, v] {
            TVsRef ref;
            ref.vindex = int16_t(v);
            displayVerse({ref}, false, nullptr);
        });
    }
    if (!tbxPopup->isEmpty())
        tbxPopup->popup(QCursor::pos() + QPoint(0, 5));
}

void TMainReaderForm::actBkmExecute(int i)
{
    const int v = BookmarkVerse(i);
    if (v <= 0)
        return;
    TVsRef ref;
    ref.vindex = int16_t(v);
    displayVerse({ref}, false, nullptr);
}

void TMainReaderForm::actDelAllBkmExecute()
{
    bool any = false;
    for (int i = 0; i < 10 && !any; ++i)
        any = BookmarkVerse(i) > 0;
    if (!any || ShowMessageW(_rcw(u"rc_msg_bm_confirm_deleteall"_s), kBkmWarn) == IDNO)
        return;
    m_ini->EraseSection(kBookmarks);
    SaveBookmarks(m_ini);
    ResetBookmarks();
}

bool TMainReaderForm::tlbxBkmMouseUp(QWidget* on, const QPoint& globalPos)
{
    auto* button = qobject_cast<QToolButton*>(on);
    if (!button || !tlbxBkm || button->parentWidget() != tlbxBkm || !button->defaultAction())
        return false;
    int slot = -1;
    for (int i = 0; i < 10; ++i)
        if (GetBkmAct(i) == button->defaultAction())
            slot = i;
    if (slot < 0 || BookmarkVerse(slot) <= 0)
        return false;
    delete tbxPopup;
    tbxPopup = new QMenu(this);
    tbxPopup->setObjectName(u"tbxPopup"_s);
    QAction* item = tbxPopup->addAction(_rcw(u"rc_bm_mnu_bm_delete"_s).replace(u"%s"_s, BkmVerseRef(BookmarkVerse(slot))));
    item->setData(slot);
    connect(item, &QAction::triggered, this, [this, slot] { BkmDelHandler(slot); });
    tbxPopup->popup(globalPos + QPoint(0, 5));
    return true;
}

void TMainReaderForm::BkmDelHandler(int i)
{
    const int v = BookmarkVerse(i);
    m_ini->DeleteKey(kBookmarks, BkmKey(i));
    SaveBookmarks(m_ini, v > 0 ? BkmVerseRef(v) : QString());
    ResetBookmarks();
}

// ---- Window keys ----

void TMainReaderForm::ActivateNextView(TViewKind kind)
{
    QList<QWidget*> views;
    QWidget* active = nullptr;
    if (kind == TViewKind::Bible) {
        for (TfmBibleView* v : BibleViews())
            views << v;
        active = GetActiveBibleViewNoCreate();
    } else {
        views = Views(kind);
        active = ActiveView(kind);
    }
    if (views.isEmpty())
        return;
    // Without an active view the first one is taken.
    const int next = (views.indexOf(active) + 1) % views.size();
    QWidget* view = views.at(next);
    auto* bv = qobject_cast<TfmBibleView*>(view);
    // A single Bible view is deactivated first, so that activating it again
    // runs its activation (it takes the window's verse and focus).
    if (bv && views.size() == 1)
        bv->SetActive(false);
    if (TSpTbxDockablePanelEx* dp = PanelOf(view))
        dp->SetActive(true);
    if (bv)
        bv->SetActive(true);
    else if (auto* sv = qobject_cast<TfmBibleSearch*>(view))
        sv->Activate();
    else if (auto* bsv = qobject_cast<TfmBookSearch*>(view))
        bsv->Activate();
}

QString TMainReaderForm::ControlName(const QWidget* w)
{
    if (!w)
        return QString();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QWidget* TMainReaderForm::FormatBoxForKey(int key, Qt::KeyboardModifiers mods) const
{
    mods &= ~Qt::KeypadModifier;
    if (mods != (Qt::ControlModifier | Qt::ShiftModifier) || (key != Qt::Key_F && key != Qt::Key_P))
        return nullptr;
    const TBookViewFormatting* bf = BookFormatting();
    if (!bf || !bf->tlbxFormat || !bf->tlbxFormat->isVisible())
        return nullptr;
    QWidget* box = key == Qt::Key_F ? static_cast<QWidget*>(bf->cmbFonts) : static_cast<QWidget*>(bf->cmbFontsSize);
    return box && box->isVisible() ? box : nullptr;
}

void TMainReaderForm::VerseIndexTool(const QString& activeControl)
{
    QPointer<TfmBibleView> view = GetActiveBibleViewNoCreate();
    if (!view)
        return;
    const int v = GetCurrentVerse().vindex;
    // Verse indexes are lines of the Bible's text file, counted from its
    // first verse (a New Testament file starts at Matthew 1:1).
    TVolume* vol = view->GetActiveVolume();
    const int first = vol ? vol->GetFirstVerse() : 1;
    const QString prompt = u"Current verse index: %1, NT: %2\nActive control: %3\n\nInsert verse number (file line number):"_s
                               .arg(v)
                               .arg(v - OT_VERSE_COUNT)
                               .arg(activeControl);
    QString value = QString::number(v - first + 1);
    const QString caption = u"View/Set current verse index"_s;
    bool ok = false;
    if (VerseIndexAnswer) {
        ok = VerseIndexAnswer(caption, prompt, value);
    } else if (qEnvironmentVariableIsSet("QV_HEADLESS_MESSAGES")) {
        return;  // no screen to ask on, as with the message boxes
    } else {
        const QString answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = answer;
    }
    if (!ok || !view)
        return;
    const int n = value.trimmed().toInt(&ok);
    if (!ok)
        return;
    // The view may have changed its Bible while the question was open.
    vol = view->GetActiveVolume();
    view->SetVerseAbsolute(vol ? vol->GetFirstVerse() + n - 1 : n);
}

bool TMainReaderForm::FormKeyDown(int key, Qt::KeyboardModifiers mods, quint32 scanCode)
{
    const bool keypad = mods & Qt::KeypadModifier;
    mods &= ~Qt::KeypadModifier;
    // AltGr (a group switch, or Ctrl with Alt) types a character.
    if (mods & Qt::GroupSwitchModifier)
        return false;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    if (mods & Qt::MetaModifier)
        return false;

    // The formatting toolbar's font and size boxes, when they show.
    if (QWidget* box = FormatBoxForKey(key, mods)) {
        box->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (ctrl && alt) {
        QWidget* focus = QApplication::focusWidget();
        if (key == Qt::Key_Insert) {
            // Over a text (a Bible or a book) with a Bible view open; the key
            // itself goes on to the text. The question comes after this key
            // press, so no box runs inside the key's delivery.
            const bool overText = focus && (qobject_cast<QTextEdit*>(focus) ||
                                            qobject_cast<QTextEdit*>(focus->parentWidget()));
            if (overText && GetActiveBibleViewNoCreate()) {
                const QString name = ControlName(focus);
                QMetaObject::invokeMethod(this, [this, name] { VerseIndexTool(name); }, Qt::QueuedConnection);
            }
            return false;
        }
        if (key == Qt::Key_8 && keypad && !shift) {
            ShowMessageW(ControlName(focus));
            return true;
        }
        if (key == Qt::Key_Home && !shift)
            return CrashKeyPressed(cmdCrash);
        // Ctrl+Alt+Shift+D is Ctrl+Shift+D (below); nothing else with Alt.
        if (!shift || key != Qt::Key_D)
            return false;
    } else if (alt) {
        return false;
    }

    if (ctrl) {
        const int digit = DigitOfKey(key, shift ? scanCode : 0);
        if (digit >= 0 && tlbxBkm) {
            if (shift)
                actAddBkmExecute(digit);
            else
                actBkmExecute(digit);
            return true;  // also on an empty slot: Ctrl+digit means nothing else here
        }
        // The active book view's topic commands; taken also without one.
        if (key == Qt::Key_N || key == Qt::Key_G || (shift && key == Qt::Key_D)) {
            TFmBookView* bv = GetActiveBookViewNoCreate();
            if (!bv)
                return true;
            if (key == Qt::Key_N && !shift && bv->actNewTopic)
                bv->actNewTopic->trigger();
            else if (key == Qt::Key_N && shift)
                bv->UpdateCurrentTopicSubject();
            else if (key == Qt::Key_G && !shift && bv->actGotoTopicID)
                bv->actGotoTopicID->trigger();
            else if (key == Qt::Key_D && bv->actDeleteSelTopics && bv->actDeleteSelTopics->isEnabled())
                bv->DeleteSelTopics(Qt::NoModifier);  // always with its question: the keys held are no answer
            return true;
        }
        TViewKind kind;
        switch (key) {
        case Qt::Key_F9: kind = TViewKind::BookSearch; break;
        case Qt::Key_F10: kind = TViewKind::Search; break;
        case Qt::Key_F11: kind = TViewKind::Bible; break;
        case Qt::Key_F12: kind = TViewKind::Book; break;
        case Qt::Key_S:
            if (!shift)
                return false;
            UpdateLastSavedLayout(false);
            return true;
        default: return false;
        }
        const bool any = kind == TViewKind::Bible ? !BibleViews().isEmpty() : !Views(kind).isEmpty();
        if (!any)
            return false;
        if (!shift) {
            ActivateNextView(kind);
            return true;
        }
        QWidget* active = kind == TViewKind::Bible ? GetActiveBibleViewNoCreate() : ActiveView(kind);
        if (TSpTbxDockablePanelEx* dp = active ? PanelOf(active) : nullptr) {
            // After this key press: the close may free the focused control.
            QPointer<TSpTbxDockablePanelEx> panel(dp);
            QMetaObject::invokeMethod(
                this,
                [panel] {
                    if (panel)
                        panel->Close();
                },
                Qt::QueuedConnection);
        }
        return true;
    }

    if (shift && key == Qt::Key_F3) {
        TfmBibleView* bv = GetActiveBibleViewNoCreate();
        if (!bv || !bv->edtVol)
            return false;
        bv->edtVol->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (shift && key == Qt::Key_F2) {
        TFmBookView* bv = GetActiveBookViewNoCreate();
        if (!bv || !bv->tlbxModules || !bv->tlbxModules->edtVol)
            return false;
        bv->tlbxModules->edtVol->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}
