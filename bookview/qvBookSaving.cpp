// Writing in the book view's reader: when an edited topic is stored and
// what is stored, the indent keys, the Tab key's two roles, the caret
// leaving an auto-detected link, search-hit marks and the spelling
// decision.
//
// A topic is stored when the reader has rested for a moment after a change
// (kAutoStoreDelayMs without a change), and while the typing goes on at
// least every kAutoStoreMaxDelayMs after the first change not yet stored,
// so a kill or a power cut costs at most the last few seconds' words. It
// is stored at the latest when the reader loses the focus, before another
// topic or module is shown, before a new module set is applied and when
// the view closes. One store is one transaction of the module; the undo
// history and the caret stay as they are. What is stored is RTF (the
// program's editor cannot write another editor's native format): the
// document as the RTF writer writes it, its plain text for the search table
// and the verse references of its links for the reference table. A
// document that holds nothing but the placeholder line is stored empty.
//
// A store that fails leaves the reader modified: the reader's text stays on
// screen, the store is tried again on its own (after half a second, then
// doubling waits up to a few seconds), and every later occasion offers it
// again; the words are never dropped. Every road away from the topic
// (another topic, module, tab layout, the history, closing the view or the
// program) asks first and stays where it is when the store fails.
//
// Another program may hold the module file locked. The stores nobody asked
// for (a rest, a focus loss, a leave) run on the window's thread between
// key presses, so they wait for such a lock at most kStoreLockWaitMs and
// then give up until the next try; the reader never feels them. Only a
// store the reader asked for (Ctrl+S, closing the view or the program)
// waits longer, up to kAskedStoreLockWaitMs, with the busy cursor and a
// busy text, and says so when the file stays locked; a close then does not
// happen, so the words stay on screen. The program's own background reads
// of the file (the marking of the view's modules) are not another
// program: a leave or an asked store that met a lock lets them end and
// tries again first.
//
// The reader is told once per failure: a store at rest or on a focus loss
// that fails again stays quiet until one succeeds, and a leave right after
// the focus loss that told it already does not tell it twice. A lock of
// another program is told in the status bar, since it goes by itself and
// the reader may be typing (a message box would take the next keys); any
// other failure, which the reader must see to (a full disk, a file made
// read-only), is told in a message box. A leave or a store the reader asked
// for is refused with a message each time, since the reader waits for it.
// A topic the program cannot read ("rvf") is never written over.
//
// A long topic (more than kBackgroundStoreFrom characters) stored at rest
// or on a focus loss is written, read back for its search text and walked
// for its links on another thread, from a copy taken between two key
// presses: for a topic of a few megabytes that work takes seconds. The
// row is written on the window's thread when the copy's content is ready,
// under the same rules as any store; meanwhile the reader goes on. Every
// other store (a leave, an asked one, the close) waits for the copy on its
// way and writes it first, so nothing older is ever written over something
// newer; what changed since is stored after it.
//
// Search-hit marks live in item tags only while a topic is shown; they go
// before the document changes by editing and before it is stored, and the
// RTF writer leaves them out as well.
//
// In the reader's own modules the reader carries the typing hook of the
// reference detection: a reference or Strong's number typed before Enter,
// a blank or a closing bracket becomes a link, Backspace right after such a
// link turns it back into text, and the links are stored with the topic.

#include "qvBookDragDrop.h"
#include "qvBookEditing.h"
#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvDebug.h"
#include "qvDetectVerseRefs.h"
#include "qvDocVocabulary.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvRichSnapshot.h"
#include "qvRichViewEditEx.h"
#include "qvRtfWriter.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "uUtils.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIndentStep = 12;
constexpr int kMaxIndent = 480;
constexpr int kMaxListLevel = 9;  // the deepest list level the editor offers

TEditDialogRunner& DialogRunner()
{
    static TEditDialogRunner runner;
    return runner;
}

// Which view holds words of a topic not stored yet (by module serial and
// topic), and the views that follow the holds. One holder per topic: the
// first to change it; the others are read-only meanwhile.
using TTopicKey = std::pair<quint64, int>;

QHash<TTopicKey, const TFmBookView*>& TopicHolders()
{
    static QHash<TTopicKey, const TFmBookView*> holders;
    return holders;
}

QHash<const TFmBookView*, std::function<void()>>& HoldWatchers()
{
    static QHash<const TFmBookView*, std::function<void()>> watchers;
    return watchers;
}

void HoldsChanged(const TFmBookView* by)
{
    // A copy: a watcher may draw its topic again, which may change holds.
    const auto watchers = HoldWatchers();
    for (auto it = watchers.cbegin(); it != watchers.cend(); ++it)
        if (it.key() != by && HoldWatchers().contains(it.key()))
            it.value()();
}

QString TopicHeldText()
{
    return _rcw_key(u"Messages"_s, u"rc_bookview_topic_held"_s,
                    u"This topic has changes in another view that are not stored yet. It can be written here "
                    u"once they are stored."_s);
}

// The style-sheet side of an indent change: the paragraph of the cursor
// takes a style with the new look, found again or added.
void SetParagraphIndent(QTextCursor& c, std::optional<qreal> first, std::optional<qreal> left)
{
    QTextBlockFormat look = TRichStyleSheet::paraLook(c.blockFormat());
    if (first)
        look.setTextIndent(*first);
    if (left)
        look.setLeftMargin(*left);
    QTextBlockFormat f = look;
    if (TRichDoc* doc = TRichDoc::of(c.document()))
        f.setProperty(RichProp::ParaNo, doc->styles().findOrAddParaStyle(look));
    c.mergeBlockFormat(f);
}

// Shift alone switches Tab back to moving the focus; a key release with
// Shift up reconsiders. Tab and Backspace may be indent keys. Typing
// removes the search-hit marks first.
class TReaderKeys : public TBookViewFilter {
public:
    explicit TReaderKeys(TFmBookView* view) : TBookViewFilter(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        TRichViewEditEx* reader = FView->reader;
        if (watched != reader)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            FView->readerEnter();
            break;
        case QEvent::FocusOut:
            FView->readerExit();
            break;
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() == Qt::Key_Escape && FView->BigPasteRunning()) {
                FView->CancelBigPaste();
                return true;
            }
            if (reader->isReadOnly())
                break;
            if (ke->key() == Qt::Key_Shift) {
                reader->setTabChangesFocus(true);
                break;
            }
            if (reader->property("qvSearchMarks").toBool() &&
                (!ke->text().isEmpty() || ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete))
                FView->RemoveMarkSearchTags();
            if (ke->modifiers() == Qt::ControlModifier &&
                (ke->key() == Qt::Key_B || ke->key() == Qt::Key_I || ke->key() == Qt::Key_U)) {
                // The basic character formats, where no formatting command
                // of the program took the key before.
                QTextCharFormat f;
                const QTextCharFormat cur = reader->currentCharFormat();
                if (ke->key() == Qt::Key_B)
                    f.setFontWeight(cur.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
                else if (ke->key() == Qt::Key_I)
                    f.setFontItalic(!cur.fontItalic());
                else
                    f.setFontUnderline(!cur.fontUnderline());
                reader->mergeCurrentCharFormat(f);
                return true;
            }
            if (ke->modifiers() == Qt::ControlModifier && ke->key() == Qt::Key_Y) {
                // Redo, as the formatting toolbar's Redo says; the editor
                // itself may know only Ctrl+Shift+Z (as it does under X11),
                // and the toolbar's shortcut reaches no further than the
                // toolbar.
                reader->redo();
                return true;
            }
            if (ke->modifiers() == Qt::NoModifier && ke->key() == Qt::Key_Tab) {
                if (ChangeIndent(reader, kIndentStep, kMaxIndent))
                    return true;
                if (reader->tabChangesFocus())
                    break;
                // A typed Tab character: Tab moves the focus again until
                // the next key release.
                reader->textCursor().insertText(u"\t"_s);
                reader->setTabChangesFocus(true);
                return true;
            }
            if (ke->modifiers() == Qt::NoModifier && ke->key() == Qt::Key_Backspace &&
                ChangeIndent(reader, -kIndentStep, kMaxIndent))
                return true;
            break;
        }
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (!(ke->modifiers() & Qt::ShiftModifier))
                FView->UpdateWantTabsSetting(false);
            break;
        }
        default:
            break;
        }
        return false;
    }
};

}  // namespace

bool IsWritableModule(const TModule* md)
{
    return md && md->GetModType() != mtPlan && (md->GetIsUserModule() || md->IsWordStudy());
}

// ---- Free helpers ----

bool IsEmptyTopicDocument(const TRichDoc& doc)
{
    // Characters past what the placeholder line holds are text, in one
    // item or more: not empty, without a look at a long topic's items.
    if (doc.characterCount() > _rcw(u"rc_bookview_entercomments"_s).size() + 2)
        return false;
    // Two items of the document itself are enough to tell, and counting
    // them costs a fraction of building every item of a long topic.
    if (doc.root().itemCount() > 1)
        return false;
    int count = 0;
    QString text;
    bool isText = true;
    doc.root().walk(
        [&](const TRichItem& it) {
            if (++count > 1)
                return false;
            isText = it.isText();
            text = it.text();
            return true;
        },
        TRichWalk::TablesAndCells);
    if (count == 0)
        return true;
    return count == 1 && isText && (text.isEmpty() || text == _rcw(u"rc_bookview_entercomments"_s));
}

bool ChangeIndent(QTextEdit* rve, int Step, int max)
{
    QTextCursor c = rve->textCursor();  // the innermost part: a cell's cursor is the document's
    if (c.hasSelection())
        return false;
    if (QTextList* list = c.currentList(); list && c.atBlockStart()) {
        QTextListFormat lf = list->format();
        const int level = lf.indent() - 1;
        if (Step > 0 && level < kMaxListLevel - 1) {
            lf.setIndent(lf.indent() + 1);
        } else if (Step < 0 && level > 0) {
            lf.setIndent(lf.indent() - 1);
        } else {
            return false;
        }
        c.createList(lf);
        rve->setTextCursor(c);
        return true;
    }
    if (!c.atBlockStart())
        return false;
    if (c.block().length() <= 1)  // the caret's item is empty: the key acts normally
        return false;
    const QTextBlockFormat bf = c.blockFormat();
    const qreal FI = bf.textIndent();
    const qreal LI = bf.leftMargin();
    qreal L = LI + Step;
    if (Step < 0) {
        if (FI > 0) {
            SetParagraphIndent(c, 0.0, std::nullopt);
            return true;
        }
        L = std::max<qreal>(L, 0);
        if (L < LI || FI != 0) {
            SetParagraphIndent(c, L == 0 ? std::optional<qreal>(0.0) : std::nullopt, L);
            return true;
        }
        return false;
    }
    if (FI == 0) {
        SetParagraphIndent(c, qreal(kIndentStep), std::nullopt);
        return true;
    }
    L = std::min<qreal>(L, max);
    if (L > LI) {
        SetParagraphIndent(c, std::nullopt, L);
        return true;
    }
    return false;
}

bool ReaderSpellingAccepts(const QString& word, bool isLinkStyle, const TMemIniFile* ini,
                           const std::function<bool()>& active, const std::function<bool(const QString&)>& accepts)
{
    const auto flag = [&](const QString& key) { return !ini || ini->ReadBool(u"general"_s, key, true); };
    if (!active || !active())
        return true;
    if (isLinkStyle && flag(u"spell.ignore.links"_s))
        return true;
    if (word == word.toUpper() && flag(u"spell.ignore.uppercase"_s))
        return true;
    if (flag(u"spell.ignore.words.with.numbers"_s))
        for (QChar c : word)
            if (c >= u'0' && c <= u'9')
                return true;
    return !accepts || accepts(word);
}

int ExecEditDialog(QDialog& dlg)
{
    if (DialogRunner())
        return DialogRunner()(dlg);
    return dlg.exec();
}

TScopedEditDialogRunner::TScopedEditDialogRunner(TEditDialogRunner runner)
    : FPrevious(std::exchange(DialogRunner(), std::move(runner)))
{
}

TScopedEditDialogRunner::~TScopedEditDialogRunner()
{
    DialogRunner() = std::move(FPrevious);
}

// ---- The view ----

void TFmBookView::CreateEditActions()
{
    const auto action = [this](const QString& name, const QString& text) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        return a;
    };
    cmdSave = action(u"cmdSave"_s, u"Save changes now"_s);
    cmdSave->setShortcut(QKeySequence::Save);
    cmdSave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(cmdSave);
    actNewTopic = action(u"actNewTopic"_s, u"New topic..."_s);
    actNewTopicCmt = action(u"actNewTopicCmt"_s, u"New topic on ..."_s);
    actUpdateTopicSubject = action(u"actUpdateTopicSubject"_s, u"Update topic's subject..."_s);
    actUpdateTopicVREF = action(u"actUpdateTopicVREF"_s, u"Update topic's verse reference..."_s);
    actDeleteSelTopics = action(u"actDeleteSelTopics"_s, u"Delete current topic..."_s);
    cmdEditModule = new QMenu(u"Edit"_s, this);
    cmdEditModule->setObjectName(u"cmdEditModule"_s);
    for (QAction* a : {actNewTopic, actNewTopicCmt, actUpdateTopicSubject, actUpdateTopicVREF, actDeleteSelTopics})
        cmdEditModule->addAction(a);
    cmdEditModule->addSeparator();
    cmdEditModule->addAction(cmdSave);
    QAction* editItem = tlbxMain->addAction(u"Edit"_s);
    editItem->setObjectName(u"cmdEditModuleItem"_s);
    editItem->setMenu(cmdEditModule);
    if (auto* b = qobject_cast<QToolButton*>(tlbxMain->widgetForAction(editItem)))
        b->setPopupMode(QToolButton::InstantPopup);
    // Shown for the reader's own modules only.
    const auto showEdit = [this, editItem] { editItem->setVisible(FCurModule && IsWritableModule(FCurModule)); };
    showEdit();
    connect(this, &TFmBookView::OnModuleViewChanged, this, showEdit, Qt::QueuedConnection);
    connect(this, &TFmBookView::OnDisplayedTopic, this, showEdit);
    connect(cmdEditModule, &QMenu::aboutToShow, this, &TFmBookView::cmdEditModulePopup);
    connect(cmdSave, &QAction::triggered, this, &TFmBookView::cmdSaveClick);
    connect(actNewTopic, &QAction::triggered, this, &TFmBookView::actNewTopicExecute);
    connect(actNewTopicCmt, &QAction::triggered, this, &TFmBookView::actNewTopicCmtExecute);
    connect(actUpdateTopicSubject, &QAction::triggered, this, &TFmBookView::actUpdateTopicSubjectExecute);
    connect(actUpdateTopicVREF, &QAction::triggered, this, &TFmBookView::actUpdateTopicVREFExecute);
    connect(actDeleteSelTopics, &QAction::triggered, this, &TFmBookView::actDeleteSelTopicsExecute);

    SetReorganization(this, true);
    reader->installEventFilter(new TReaderKeys(this));
    FAutoStoreTimer = new QTimer(this);
    FAutoStoreTimer->setSingleShot(true);
    connect(FAutoStoreTimer, &QTimer::timeout, this, [this] { StoreReaderContent(TStoreCause::Rest, true); });
    FStoreRetryTimer = new QTimer(this);
    FStoreRetryTimer->setSingleShot(true);
    connect(FStoreRetryTimer, &QTimer::timeout, this, [this] { StoreReaderContent(TStoreCause::Rest, true); });
    // Every change of an editable topic (typing, a paste, a bookmark, a
    // format) schedules a store; drawing a topic changes a read-only or
    // unmodified document, which the store passes over.
    connect(reader, &QTextEdit::textChanged, this, &TFmBookView::ChangeToStore);
    connect(reader, &QTextEdit::cursorPositionChanged, this, &TFmBookView::readerCaretMove);
    // DisplayTopic makes Tab move the focus; a shown topic of the reader's
    // own module gets its Tab key back.
    connect(this, &TFmBookView::OnDisplayedTopic, this, [this] { UpdateWantTabsSetting(false); });
    connect(this, &TFmBookView::OnDisplayedTopic, this, &TFmBookView::SyncDetectVerseRefsHook);
    // Whatever is drawn anew sets the reader's state afresh: the holds are
    // looked at again for it.
    connect(this, &TFmBookView::OnDisplayedTopic, this, [this] {
        const bool wasHeld = std::exchange(FHeldElsewhere, false);
        SyncTopicHold();
        TopicHoldChanged();
        if (wasHeld && !FHeldElsewhere)
            HideTopicHeldBar();
    });
    HoldWatchers().insert(this, [this] { TopicHoldChanged(); });
    connect(this, &TFmBookView::OnModuleViewChanged, this, &TFmBookView::SyncDetectVerseRefsHook);
}

Qt::KeyboardModifiers TFmBookView::HeldModifiers()
{
    return QApplication::queryKeyboardModifiers();
}

QByteArray TFmBookView::GetReaderContentRaw()
{
    TRichDoc* doc = reader->Document();
    if (!doc)
        return {};
    return TRtfWriter::write(*doc);
}

QString TFmBookView::GetReaderContentW() const
{
    TRichDoc* doc = reader->Document();
    return doc ? TTopicContent::GetSearchText(TRtfWriter::write(*doc), u"rtf"_s) : QString();
}

QString TFmBookView::GetReaderRefContent() const
{
    TRichDoc* doc = reader->Document();
    return doc ? MakeRefDataStr(CollectDocumentLinks(*doc)) : QString();
}

void TFmBookView::RemoveMarkSearchTags()
{
    RemoveSearchMarks();
    reader->setProperty("qvSearchMarks", false);
    reader->viewport()->update();
}

void TFmBookView::readerEnter()
{
    UpdateWantTabsSetting(false);
    // A new topic's "Enter your comments here" goes as the reader starts
    // writing, so the first words do not land beside it.
    if (reader->isReadOnly())
        return;
    QTextDocument* doc = reader->document();
    if (doc->blockCount() != 1 || doc->firstBlock().text() != _rcw(u"rc_bookview_entercomments"_s))
        return;
    // The words typed next take the placeholder's look (the module's
    // normal style); nothing to undo back to.
    QTextCursor first(doc);
    first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat look = first.charFormat();
    doc->setUndoRedoEnabled(false);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    doc->setUndoRedoEnabled(true);
    reader->setTextCursor(all);
    reader->setCurrentCharFormat(look);
    doc->setModified(false);
}

bool TFmBookView::readerExit()
{
    return StoreReaderContent(TStoreCause::FocusLoss, true);
}

bool TFmBookView::SaveReaderContent()
{
    return StoreReaderContent(TStoreCause::Leave);
}

bool TFmBookView::SaveReaderContentNow()
{
    return StoreReaderContent(TStoreCause::Asked);
}

void TFmBookView::ChangeToStore()
{
    if (reader->isReadOnly())
        return;
    // Looked at once the event is over: a topic being drawn changes the
    // document too, and is unmodified again by the end of its drawing.
    if (!std::exchange(FHoldSyncQueued, true))
        QMetaObject::invokeMethod(this, [this] {
            FHoldSyncQueued = false;
            SyncTopicHold();
        }, Qt::QueuedConnection);
    // The wait for rest starts again at every change, but never reaches
    // past the limit counted from the first change it covers: steady
    // typing is stored every few seconds all the same.
    if (!FAutoStoreTimer->isActive())
        FUnstoredSince.start();
    const qint64 left = FAutoStoreMaxDelayMs - FUnstoredSince.elapsed();
    FAutoStoreTimer->start(int(std::clamp<qint64>(left, 0, FAutoStoreDelayMs)));
}

void TFmBookView::SetAutoStoreDelay(int ms, int maxMs)
{
    FAutoStoreDelayMs = ms;
    FAutoStoreMaxDelayMs = maxMs;
}

void TFmBookView::SetStoreRetryDelays(int firstMs, int maxMs)
{
    FStoreRetryFirstMs = firstMs;
    FStoreRetryMaxMs = maxMs;
}

bool TFmBookView::AutoStorePending() const
{
    return FAutoStoreTimer->isActive();
}

bool TFmBookView::StoreRetryPending() const
{
    return FStoreRetryTimer->isActive();
}

namespace {

QString StoreLockedText()
{
    return _rcw_key(u"Messages"_s, u"rc_bookview_store_locked"_s,
                    u"The module file is in use by another program, so your changes cannot be stored now. "
                    u"They are kept, and stored as soon as the file is free."_s);
}

}  // namespace

void TFmBookView::ReportStoreFailure(TStoreCause cause, bool locked)
{
    // Stores the reader did not ask for (a rest, a focus loss such as
    // opening a menu) tell a failure once, until a store succeeds; a leave,
    // an exit or Ctrl+S is refused or asked for, and says why each time.
    const bool unasked = cause == TStoreCause::Rest || cause == TStoreCause::FocusLoss;
    if (unasked && FRestFailureShown)
        return;
    if (cause == TStoreCause::Leave && std::exchange(FFocusFailureJustShown, false))
        return;
    FRestFailureShown = true;
    if (unasked && locked) {
        // Another program holds the file; it lets go sooner or later, and
        // the retry stores the words then. The reader goes on typing: a
        // notice in the status bar, never a box that takes the next keys.
        Utils::StartLongOperation(_rcw_key(u"Messages"_s, u"rc_bookview_store_locked_notice"_s,
                                           u"Your changes wait: the module file is in use by another program."_s));
        FStoreNoticeShown = true;
        return;
    }
    ShowMessageW(locked ? StoreLockedText() : _rcw(u"rc_bookview_errupdatecontent"_s), MB_OK | MB_ICONERROR, this);
    if (cause == TStoreCause::FocusLoss) {
        // A click on the topics tree takes the focus first and then leaves
        // the topic, within the same press: that leave says nothing more.
        // Anything later is a new attempt that tells the reader again.
        FFocusFailureJustShown = true;
        QTimer::singleShot(0, this, [this] { FFocusFailureJustShown = false; });
    }
}

void TFmBookView::StoreSucceeded()
{
    FStoreRetryTimer->stop();
    FStoreRetryTimer->setInterval(0);
    FRestFailureShown = false;
    // The notice of an earlier failure is over.
    if (std::exchange(FStoreNoticeShown, false))
        Utils::EndLongOperation();
}

namespace {

// The views' texts of the topics are numbered in the order they were taken
// in this run, and each topic keeps the number of the text stored last: a
// copy made on another thread is written only where nothing taken after it
// is stored, whichever copy is ready first.
quint64 NextTextOrder()
{
    static quint64 order = 0;
    return ++order;
}

QHash<std::pair<quint64, int>, quint64>& StoredTextOrder()
{
    static QHash<std::pair<quint64, int>, quint64> stored;  // by module serial and topic
    return stored;
}

}  // namespace

// A store whose content is made on another thread.
struct TFmBookView::TBackgroundStore {
    quint64 module = 0;  // its serial: the module may be freed meanwhile
    int tid = 0;
    quint64 order = 0;  // of the copy among the texts taken
    TStoreCause cause = TStoreCause::Rest;
    QPointer<QTextDocument> doc;  // the reader's document it was taken from
    std::unique_ptr<QThread> thread;
    // Made on the thread; read once it has finished.
    TStoredContent content;
    bool made = false;
    ~TBackgroundStore()
    {
        if (thread)
            thread->wait();
    }
};

void TFmBookView::SyncTopicHold()
{
    std::optional<TTopicKey> want;
    if (FCurModule && FCurTopicID && !FHeldElsewhere &&
        ((reader->document()->isModified() && !reader->isReadOnly()) ||
         (FBackgroundStore && FBackgroundStore->module == FCurModule->Serial() && FBackgroundStore->tid == FCurTopicID)))
        want = TTopicKey{FCurModule->Serial(), FCurTopicID};
    if (want == FHeldTopic)
        return;
    if (FHeldTopic && TopicHolders().value(*FHeldTopic) == this)
        TopicHolders().remove(*FHeldTopic);
    FHeldTopic.reset();
    // A topic held already (two views changed at once, before either
    // knew) keeps its first holder; this view's words are its own to store.
    if (want && !TopicHolders().contains(*want)) {
        TopicHolders().insert(*want, this);
        FHeldTopic = want;
    }
    HoldsChanged(this);
}

void TFmBookView::TopicHoldChanged()
{
    const TFmBookView* holder =
        FCurModule && FCurTopicID ? TopicHolders().value(TTopicKey{FCurModule->Serial(), FCurTopicID}) : nullptr;
    // A topic shown in part (damaged, cut) is read-only for itself. A view
    // changed before it knew of the holder keeps its words to store; one
    // held already stays held, whatever got into it meanwhile.
    const bool held = holder && holder != this &&
                      (FHeldElsewhere || (!reader->document()->isModified() &&
                                          !reader->document()->property(kShownInPartProperty).toBool()));
    if (held == FHeldElsewhere)
        return;
    FHeldElsewhere = held;
    if (held) {
        FReadOnlyBeforeHeld = reader->isReadOnly();
        reader->setReadOnly(true);
        ShowTopicBar(TopicHeldText(), false);
        return;
    }
    reader->setReadOnly(FReadOnlyBeforeHeld);
    HideTopicHeldBar();
    UpdateWantTabsSetting(false);
    // What the holder stored comes with its store (TopicStoredElsewhere);
    // words it dropped leave the topic as it is shown here. A change that
    // got into this view while it was held was made over an old copy of the
    // topic: stored, it would write over the holder's words. It is dropped,
    // and the topic drawn again as it is stored.
    if (reader->document()->isModified()) {
        debug(u"Book view: a change made while topic %1 was held by another view is dropped"_s.arg(FCurTopicID));
        RedrawTopicAsStored();
    }
}

void TFmBookView::HideTopicHeldBar()
{
    // The bar may tell of the topic itself (damaged, cut) by now.
    if (pnlTopicBar && lblTopicBar && lblTopicBar->text() == TopicHeldText())
        ShowTopicBar({}, false);
}

void TFmBookView::EndTopicHolds()
{
    HoldWatchers().remove(this);
    if (FHeldTopic && TopicHolders().value(*FHeldTopic) == this) {
        TopicHolders().remove(*FHeldTopic);
        FHeldTopic.reset();
        HoldsChanged(this);
    }
}

TFmBookView::TStoredContent TFmBookView::MakeStoredContent(const TRichDoc& doc)
{
    TStoredContent c;
    c.raw = TRtfWriter::write(doc);
    c.text = TTopicContent::GetSearchText(c.raw, u"rtf"_s);
    c.refs = MakeRefDataStr(CollectDocumentLinks(doc));
    return c;
}

bool TFmBookView::StoreReaderContent(TStoreCause cause, bool background)
{
    TModule* md = FCurModule;
    if (!md)
        return true;
    if (FBigPaste) {
        // Nothing half pasted is stored: the paste is stored once it is
        // whole. The reader's words from before it were stored as it began;
        // where that failed, a leave or an asked store takes the paste out
        // again and stores them. Otherwise there is nothing to store now: a
        // leave that goes on to empty the reader ends the paste there (and
        // a leave that stays, such as the settings' save, lets it go on).
        if (cause == TStoreCause::Rest || cause == TStoreCause::FocusLoss || BigPasteWordsStored())
            return true;
        CancelBigPaste();
    }
    QTextDocument* qdoc = reader->document();
    // The wait of an asked store spins the event loop: the focus loss and
    // the timers it lets in find the store under way. (The box that tells a
    // failure comes after the store's end.)
    if (FStoring)
        return !qdoc->isModified();
    // A copy on its way is stored when it is ready, and looks for changes
    // made since then.
    if (FBackgroundStore && background)
        return true;
    FStoring = true;
    struct TEndStore {
        bool& flag;
        ~TEndStore() { flag = false; }
    } endStore{FStoring};
    FAutoStoreTimer->stop();
    FStoreRetryTimer->stop();
    // The copy on its way is written before anything newer; where that
    // fails the reader is changed again and what follows stores it all.
    if (FBackgroundStore)
        WriteBackgroundStore(std::exchange(FBackgroundStore, nullptr), kStoreLockWaitMs);
    TStoreResult result = StoreReaderContentOnce(md, kStoreLockWaitMs, background, cause);
    if (result == TStoreResult::Pending)
        return true;
    // The lock may be the program's own: the marking of the view's modules
    // reads the file on a thread, and on a busy machine such a read outlasts
    // the short wait. Where the reader waits for the store (a leave, an
    // asked store), those reads end and wait while it tries again; a store
    // nobody asked for is simply tried again later.
    std::optional<TOwnWrite> ownReadsWait;
    if (result == TStoreResult::Locked && (cause == TStoreCause::Leave || cause == TStoreCause::Asked)) {
        ownReadsWait.emplace(md->DbPath(), kOwnReadsWaitMs);
        result = StoreReaderContentOnce(md, kStoreLockWaitMs, false, cause);
    }
    if (result == TStoreResult::Locked && cause == TStoreCause::Asked) {
        // The reader asked and waits: so does the store, for a while, and
        // shows it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FStoreNoticeShown = false;  // the busy text takes its place
        Utils::StartLongOperation(_rcw_key(u"Messages"_s, u"rc_bookview_store_waiting"_s,
                                           u"Waiting for the module file to store your changes..."_s));
        // The cursor and the text reach the screen before the wait, which
        // holds the window's thread; the reader's own input waits for the
        // store (the timers that come in find it under way).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        result = StoreReaderContentOnce(md, kAskedStoreLockWaitMs, false, cause);
        Utils::EndLongOperation();
        QApplication::restoreOverrideCursor();
    }
    // The reads go on before anything tells the reader: a box stays up as
    // long as the reader leaves it. So does the store's end: the store is
    // over before the box comes, and the retry it arms stores the words
    // while the reader reads it.
    ownReadsWait.reset();
    FStoring = false;
    return EndStore(cause, result);
}

bool TFmBookView::EndStore(TStoreCause cause, TStoreResult result)
{
    SyncTopicHold();
    if (result == TStoreResult::Done) {
        StoreSucceeded();
        return true;
    }
    // Kept, and tried again on its own: a lock that goes, a disk that has
    // room again, and the words reach the file without the reader.
    const int last = FStoreRetryTimer->interval();
    const int next = last <= 0 ? FStoreRetryFirstMs : std::min(last * 2, FStoreRetryMaxMs);
    // Armed before the box that tells it: the box says the words are stored
    // as soon as the file is free, and a reader may leave it up for long
    // (or never close it, when the program is killed). A retry while it is
    // up tells a failure quietly (one told already).
    FStoreRetryTimer->start(next);
    ReportStoreFailure(cause, result == TStoreResult::Locked);
    return false;
}

bool TFmBookView::BackgroundStorePending() const
{
    return bool(FBackgroundStore);
}

void TFmBookView::DropBackgroundStore()
{
    if (FBackgroundStore)
        FDroppedStores.push_back(std::exchange(FBackgroundStore, nullptr));
}

void TFmBookView::BackgroundStoreMade(const std::shared_ptr<TBackgroundStore>& store)
{
    if (FBackgroundStore != store) {
        // A store that could not wait has written it already, or it was
        // dropped and ends here.
        std::erase(FDroppedStores, store);
        return;
    }
    if (FStoring) {
        // A message box of a store is up: the copy is written after it.
        QTimer::singleShot(50, this, [this, weak = std::weak_ptr(store)] {
            if (const auto s = weak.lock())
                BackgroundStoreMade(s);
        });
        return;
    }
    FStoring = true;
    const TStoreResult result = WriteBackgroundStore(std::exchange(FBackgroundStore, nullptr), kStoreLockWaitMs);
    FStoring = false;
    EndStore(store->cause, result);
    // What the reader changed meanwhile waits for its own rest.
    if (result == TStoreResult::Done && reader->document()->isModified() && !FAutoStoreTimer->isActive())
        ChangeToStore();
}

TFmBookView::TStoreResult TFmBookView::WriteBackgroundStore(std::shared_ptr<TBackgroundStore> store, int lockWaitMs)
{
    Q_ASSERT(store);
    store->thread->wait();
    TModule* md = TModule::FromSerial(store->module);
    if (!md) {
        debug(u"Book view: the module of topic %1 went before its store"_s.arg(store->tid));
        return TStoreResult::Done;
    }
    // Another view stored a text of the topic taken after the copy: in the
    // order of the changes, the copy would have been written first and then
    // over.
    if (StoredTextOrder().value({store->module, store->tid}) > store->order)
        return TStoreResult::Done;
    const bool shown =
        store->doc && store->doc == reader->document() && FCurModule == md && FCurTopicID == store->tid;
    if (!store->made) {
        if (shown)
            reader->document()->setModified(true);
        return TStoreResult::Failed;
    }
    return WriteStoredContent(md, store->tid, store->content, lockWaitMs, shown, store->order);
}

bool TFmBookView::NewerCopyOnItsWay(const TModule* md, int tid) const
{
    return FBackgroundStore && md && FBackgroundStore->module == md->Serial() && FBackgroundStore->tid == tid &&
           FBackgroundStore->order > StoredTextOrder().value({md->Serial(), tid});
}

TFmBookView::TStoreResult TFmBookView::StoreReaderContentOnce(TModule* md, int lockWaitMs, bool background,
                                                              TStoreCause cause)
{
    QTextDocument* qdoc = reader->document();
    // A paste still waiting for its clean-up gets it before it is stored.
    if (PendingPastes() > 0)
        WMAfterPaste(HeldModifiers());
    TRichDoc* doc = reader->Document();
    // A read-only reader stores nothing; one held by another view least of
    // all: whatever got into it was made over a copy the holder is changing.
    if (!qdoc->isModified() || reader->isReadOnly() || !doc)
        return TStoreResult::Done;
    qdoc->setModified(false);
    // While a big topic is read the reader holds the wait, not the topic:
    // whoever made it editable meanwhile, it is never stored over the topic.
    if (TopicLoading())
        return TStoreResult::Done;
    // Only the beginning of a big topic is shown: storing it would drop the
    // rest.
    if (qdoc->property(kShownInPartProperty).toBool())
        return TStoreResult::Done;
    const int tid = FCurTopicID;
    if (md->GetModType() == mtPlan || tid == 0)
        return TStoreResult::Done;
    {
        // The statements of the store run on the window's thread and wait
        // for another program's lock only so long.
        TSqlLockWait lockWait(md->Db(), lockWaitMs);
        TTopicContent content(*md);
        try {
            if (IsUnsupportedRichText(content.GetContentType(tid, true)))
                return TStoreResult::Done;  // another editor's format is never written over
        } catch (const std::exception& e) {
            debug(u"Book view: content type of topic %1 not read: %2"_s.arg(tid).arg(QString::fromUtf8(e.what())));
        }
        if (!md->GetIsUserModule()) {
            try {
                if (!content.BackupOriginalContent(tid))
                    throw std::runtime_error("the copy was not stored");
            } catch (const std::exception& e) {
                // Storing the reader's formatting over a published topic whose
                // original could not be kept would lose that original.
                debug(u"Book view: original of topic %1 not kept: %2"_s.arg(tid).arg(QString::fromUtf8(e.what())));
                qdoc->setModified(true);
                return lockWait.MetLock() ? TStoreResult::Locked : TStoreResult::Failed;
            }
        }
    }
    const bool empty = IsEmptyTopicDocument(*doc);
    RemoveMarkSearchTags();
    if (empty)
        return WriteStoredContent(md, tid, {}, lockWaitMs, true, NextTextOrder());
    // A topic with tables is stored here at once: the fragment a copy of it
    // would be would have to be read on the other thread, which makes
    // objects of the fragment's own document there.
    std::optional<TRichSnapshot> snapshot;
    if (background && doc->characterCount() > kBackgroundStoreFrom)
        snapshot = TakeRichSnapshot(*doc);
    if (snapshot) {
        auto store = std::make_shared<TBackgroundStore>();
        store->module = md->Serial();
        store->tid = tid;
        store->cause = cause;
        store->doc = qdoc;
        store->order = NextTextOrder();
        TBackgroundStore* s = store.get();
        const bool pack = md->Compressed();
        store->thread.reset(QThread::create([s, snapshot = std::move(*snapshot), pack] {
            try {
                const std::unique_ptr<TRichDoc> copy = BuildRichDoc(snapshot);
                s->content = MakeStoredContent(*copy);
                // Compressing megabytes is the dearest part of the row's
                // write: it is done here too.
                if (pack)
                    s->content.packed = CompressBlob(s->content.raw);
                s->made = true;
            } catch (const std::exception& e) {
                debug(u"Book view: content of topic %1 not made: %2"_s.arg(s->tid).arg(QString::fromUtf8(e.what())));
            }
        }));
        store->thread->setObjectName(u"qvTopicStore"_s);
        connect(store->thread.get(), &QThread::finished, this, [this, weak = std::weak_ptr(store)] {
            if (const auto s = weak.lock())
                BackgroundStoreMade(s);
        });
        FBackgroundStore = store;
        store->thread->start(QThread::LowPriority);
        return TStoreResult::Pending;
    }
    return WriteStoredContent(md, tid, MakeStoredContent(*doc), lockWaitMs, true, NextTextOrder());
}

TFmBookView::TStoreResult TFmBookView::WriteStoredContent(TModule* md, int tid, const TStoredContent& c, int lockWaitMs,
                                                          bool shown, quint64 order)
{
    QTextDocument* qdoc = reader->document();
    // Every statement of the store runs on the window's thread and waits
    // for another program's lock only so long; what the module's listeners
    // do afterwards waits as it always does.
    std::optional<TSqlLockWait> lockWait(std::in_place, md->Db(), lockWaitMs);
    const auto failed = [&] {
        // The words stay in the reader, changed, for the next store; a copy
        // of a topic no longer shown is told, and only the reader's own
        // stores of that topic can bring it back.
        if (shown)
            qdoc->setModified(true);
        return lockWait->MetLock() ? TStoreResult::Locked : TStoreResult::Failed;
    };
    // Bytes compressed aside serve a module that still compresses.
    const bool packed = !c.packed.isEmpty() && md->Compressed();
    const QByteArray& data = packed ? c.packed : c.raw;
    if (auto* cmt = dynamic_cast<TCommentary*>(md)) {
        if (!cmt->UpdateEntry(tid, data, c.text, c.refs, packed))
            return failed();
        lockWait.reset();
        StoredTextOrder()[{md->Serial(), tid}] = std::max(StoredTextOrder().value({md->Serial(), tid}), order);
        TBCVR range{};
        try {
            range = TVerseKeys(*md).GetBCV(tid);
        } catch (const std::exception& e) {
            debug(u"Book view: range of entry %1 not read: %2"_s.arg(tid).arg(QString::fromUtf8(e.what())));
        }
        Q_EMIT OnCmtTopicUpdated(this, md, range);
        // The others take writing again before they draw what was stored.
        SyncTopicHold();
        Q_EMIT OnTopicStored(this, md, tid);
        fmTopics->vt->viewport()->update();
    } else if (auto* dct = dynamic_cast<TqVDictionary*>(md)) {
        if (md->IsMemoryNodeOnly(tid))
            return TStoreResult::Done;
        if (!dct->UpdateEntry(tid, QString(), data, c.text, c.refs, false, true, packed))
            return failed();
        lockWait.reset();
        StoredTextOrder()[{md->Serial(), tid}] = std::max(StoredTextOrder().value({md->Serial(), tid}), order);
        fmTopics->vt->viewport()->update();
        if (shown)
            Q_EMIT OnDisplayedTopic(this, md, tid);
        SyncTopicHold();
        Q_EMIT OnTopicStored(this, md, tid);
    }
    return TStoreResult::Done;
}

void TFmBookView::UpdateWantTabsSetting(bool shiftDown)
{
    const bool want = (!Ini() || Ini()->ReadBool(u"general"_s, u"bookview.want.tabs"_s, true)) && FCurModule &&
                      FCurModule->GetIsUserModule() && !reader->isReadOnly() && !shiftDown;
    reader->setTabChangesFocus(!want);
}

// References typed become links in the reader's own modules only: a
// published topic takes the reader's formatting, never links of ours. The
// hook leaves the reader alone while it is read-only (generated pages,
// topics in another editor's format).
void TFmBookView::SyncDetectVerseRefsHook()
{
    const bool want = FCurModule && FCurModule->GetIsUserModule() && FCurModule->GetModType() != mtPlan;
    if (want && !FDetectVRefsHook)
        FDetectVRefsHook = new TDetectVerseRefsKeyHook(reader);
    else if (!want && FDetectVRefsHook)
        delete FDetectVRefsHook.data();
}

bool TFmBookView::DetectsVerseRefs() const
{
    return FDetectVRefsHook && !reader->isReadOnly();
}

void TFmBookView::readerCaretMove()
{
    // A big paste moves the caret with every slice, and finding the
    // caret's paragraph lists the topic's paragraphs; nothing is typed
    // meanwhile, and the paste's end asks once where the caret came to rest.
    if (FBigPaste)
        return;
    try {
        TRichDoc* doc = reader->Document();
        if (!doc)
            return;
        const QTextCursor c = reader->textCursor();
        if (c.hasSelection())
            return;
        const int pos = c.position();
        TRichPart part = doc->root();
        if (QTextTable* t = c.currentTable()) {
            const QTextTableCell cell = t->cellAt(c);
            part = TRichPart(t, cell.row(), cell.column());
        }
        // Only the caret's paragraph: the items after it would cost each
        // caret move as much as the rest of a long topic.
        const QList<TRichItem> items = part.itemsAround(pos);
        for (const TRichItem& it : items) {
            if (it.position() > pos)
                break;
            if (!it.isText() || (pos != it.position() && pos != it.position() + it.length()))
                continue;
            if (!DocVocab::HasMarker(it.tag(), DocVocab::AUTODETECT))
                continue;
            const int next = doc->styles().textStyle(it.styleNo()).nextStyleNo;
            if (next < 0 || next >= doc->styles().textStyleCount())
                return;
            QTextCharFormat f = doc->styles().textStyle(next).look;
            f.setProperty(RichProp::StyleNo, next);
            f.setAnchor(false);
            f.setAnchorHref(QString());
            reader->setCurrentCharFormat(f);
            return;
        }
    } catch (const std::exception& e) {
        // Only the style typed next depends on it; typing goes on.
        debug(u"Book view: caret move: "_s + QString::fromUtf8(e.what()));
    }
}
