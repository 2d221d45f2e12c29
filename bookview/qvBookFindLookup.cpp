// What a book view offers for a word: the "Find" menu, which starts a book
// search in a chosen set of modules; the "Lookup" menu, which lists the
// dictionaries holding the word; "Find in Bible" and "Find Morphology in
// Bible". The word is the one under the last right click in the reader or
// the subject of the topic right-clicked in the tree; a right click on a
// verse link makes the Find menu a reference search for its range.
//
// Also here: the reader's key table, the tree's key-up and double click,
// and middle-button panning of the reader (the shared panning window).
//
// The view raises events only; the main window runs the searches and
// routes a looked-up topic.

#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvModuleManager.h"
#include "qvPanningWindow.h"
#include "qvReaderLinks.h"
#include "qvRichHelpers.h"
#include "qvRichViewEditEx.h"
#include "qvSubjectIndex.h"
#include "qvTabsLayout.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Counts UTF-16 units of the raw text, before trimming. It bounds words taken from the reader; a
// topic subject taken in the tree is used at full length.
constexpr int kMaxContextWord = 200;
const QString kLookupHint = u"(press CTRL to use the current view, if possible)"_s;

// The reader's keys and middle button for the view.
class TReaderKeysAndPanning : public TBookViewFilter {
public:
    explicit TReaderKeysAndPanning(TFmBookView* view) : TBookViewFilter(view) {}

protected:
    // The filter sits on both the reader and its viewport, because Qt delivers key presses to the
    // editor and mouse presses to the viewport. The watched tests tell the two apart.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FView->reader && event->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            // The answer decides whether the editor sees the key: true consumes it, false lets it
            // through as ordinary typing or caret movement.
            return FView->readerKeyDown(ke->key(), ke->modifiers());
        }
        if (watched == FView->reader->viewport() && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            if (const auto tip = ReaderLinkServices()->TipWindow)
                tip->HideMe(0);
            StartPan(FView->reader, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return false;
    }
};

// The tree's keys, clicks, double clicks and drag starts for the view;
// the tree frame's own handling runs after.
class TTreeKeysAndClicks : public TBookViewFilter {
public:
    explicit TTreeKeysAndClicks(TFmBookView* view) : TBookViewFilter(view) {}

protected:
    // Always returns false, so the tree still selects, expands and drags by itself. The quiet flag
    // is set on the press, before the tree moves its current row, and cleared on the release,
    // where fmTopicsvtKeyUp decides what to show.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QTreeView* vt = FView->fmTopics->vt;
        // A move with Ctrl, Shift or Alt held (or of Alt itself) leaves the
        // shown topic alone until the key-up decides.
        auto held = [](Qt::KeyboardModifiers mods) {
            return (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::NoModifier;
        };
        if (watched == vt && event->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            FView->SetTreeMoveQuiet(held(ke->modifiers()) || ke->key() == Qt::Key_Alt);
        } else if (watched == vt && event->type() == QEvent::KeyRelease) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            // Cleared before the call below, so that whatever fmTopicsvtKeyUp starts no longer
            // runs under the quiet flag.
            FView->SetTreeMoveQuiet(false);
            FView->fmTopicsvtKeyUp(ke->key(), ke->modifiers());
        } else if (watched == vt->viewport() && event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A click is a key-up of Enter with the modifiers held.
            FView->SetTreeMoveQuiet(false);
            // The modifiers go along, so a plain click on one row can show its topic, while a Ctrl
            // or Shift click that extends the selection does not.
            FView->fmTopicsvtKeyUp(Qt::Key_Return, static_cast<QMouseEvent*>(event)->modifiers());
        } else if (watched == vt->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            FView->fmTopicsvtDblClick();
        } else if (watched == vt->viewport() && event->type() == QEvent::MouseButtonPress) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // Noted for a press of any button. The move branch below measures from it, in the same
            // viewport coordinates.
            FPressAt = me->position().toPoint();
            FView->SetTreeMoveQuiet(me->button() == Qt::LeftButton && held(me->modifiers()));
        } else if (watched == vt->viewport() && event->type() == QEvent::MouseMove) {
            // A drag is starting: the tip goes at once, without snoozing.
            const auto* me = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both axes: with a start distance of 10, a move of 6
            // across and 4 down already counts as a drag.
            if ((me->buttons() & Qt::LeftButton) && vt->dragEnabled() &&
                (me->position().toPoint() - FPressAt).manhattanLength() >= QApplication::startDragDistance())
                if (const auto tip = ReaderLinkServices()->TipWindow; tip && tip->IsVisible())
                    tip->HideMe(0);
        }
        return false;
    }

private:
    QPoint FPressAt;
};

// Looks up the caption by its key, puts the text into it and shortens the result for a menu. An
// empty text gives the neutral caption used while no word is known.
QString Formatted(const QString& key, const QString& text)
{
    return TFmBookView::LimitMenuCaption(GlobalUtils::FormatSafe(_rcw(key), {text}));
}

}  // namespace

// ---- Pure parts ----

QString TFmBookView::ContextWordFrom(const QString& raw)
{
    // Cutting comes first; the replacements are one character for one and keep the length, so only
    // the final trim can shorten the word further.
    QString w = raw.left(kMaxContextWord);
    w.replace(u'\n', u' ').replace(u'\r', u' ');
    // A selection's line ends come as paragraph separators.
    w.replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' ');
    // A selection of nothing but blanks and line ends becomes empty here, which PrepareFindLookup
    // takes as no word and answers by leaving its items disabled.
    return w.trimmed();
}

QString TFmBookView::LimitMenuCaption(const QString& caption)
{
    // Up to 63 characters stay as they are. A caption of 64 keeps its first 60 and gains three
    // dots and a quote mark, so a shortened caption is 64 long.
    if (caption.size() <= 63)
        return caption;
    return caption.left(60) + u"...\""_s;
}

// Turns the tag of a search menu item into the kind of scope. Tags 0 to 3 are their own kind; the
// two ranges carry a list index that is dropped here, since the caption names the entry. So 10002,
// the third saved set, gives 4, and 20000, the first saved layout, gives 5.
int TFmBookView::SearchWhatOfTag(int tag)
{
    if (tag >= 0 && tag <= 3)
        return tag;
    if (tag >= 10000 && tag < 20000)
        return 4;
    if (tag >= 20000 && tag < 30000)
        return 5;
    return -1;
}

// Asks each dictionary once, in the order of mods, and lists those that answer with a topic id
// above zero. Null entries, other module types and repeated pointers are passed over.
QList<TFmBookView::TLookupHit> TFmBookView::LookupDictionaries(const TModules& mods, const QString& word, bool fuzzy,
                                                               bool reorient)
{
    QList<TLookupHit> hits;
    if (word.isEmpty())
        return hits;
    QSet<TModule*> seen;
    for (TModule* md : mods) {
        if (!md || md->GetModType() != mtDct || seen.contains(md))
            continue;
        seen.insert(md);
        // Copied anew for each dictionary, so that nothing TopicExists does to its arguments can
        // carry over to the next one.
        bool f = fuzzy, r = reorient;
        int tid = -1;
        try {
            tid = TopicExists(*md, word, f, r, true, false, false);
        } catch (const std::exception& e) {
            // One dictionary that cannot be read leaves the others listed.
            debug(u"Lookup in %1: %2"_s.arg(md->Abbrev(), QString::fromUtf8(e.what())));
            continue;
        }
        if (tid <= 0)
            continue;
        // Menu text takes a single "&" as the mark of a shortcut letter, so one in the
        // abbreviation is doubled to be shown as itself.
        QString caption = QString(md->Abbrev()).replace(u"&"_s, u"&&"_s) + u" ("_s + md->GetTopicSubject(tid) + u")"_s;
        if (caption.size() > 100)
            caption = caption.left(99) + u"..."_s;
        hits.append({md, tid, caption});
    }
    return hits;
}

// Only maps a key to a command and touches no state; readerKeyDown carries the command out and
// checks whether it applies.
TFmBookView::TReaderKeyCommand TFmBookView::ReaderKeyCommand(int key, Qt::KeyboardModifiers mods)
{
    // Flags outside this set, such as Meta, are dropped, because most tests below compare the
    // modifiers for equality.
    mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier;
    // The pad flag is remembered for the zoom test and then removed. On macOS Qt sets it for the
    // arrow keys too, so leaving it in would break the equality tests for Alt+Left and the other
    // arrow commands.
    const bool keypad = mods & Qt::KeypadModifier;
    mods &= ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && key == Qt::Key_Left)
        return rkHistoryBack;
    if (mods == Qt::AltModifier && key == Qt::Key_Right)
        return rkHistoryForward;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Up)
        return rkPrevSearchHit;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Down)
        return rkNextSearchHit;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_U)
        return rkToggleUserModule;
    // Ctrl with plus or minus, on the pad or on the main keys (where "+"
    // shares its key with "=", and may come with Shift).
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        // Ctrl+= and Ctrl+Shift+= both zoom in, but "=" on the pad does not, and Ctrl+Shift+Minus
        // is left alone. Alt is ruled out above, so AltGr, which Windows reports as Ctrl+Alt, does
        // not zoom while typing.
        if (key == Qt::Key_Plus || (key == Qt::Key_Equal && !keypad))
            return rkZoomIn;
        if (key == Qt::Key_Minus && !(mods & Qt::ShiftModifier))
            return rkZoomOut;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_S)
        return rkSave;
    if (mods == Qt::ControlModifier && key == Qt::Key_D)
        return rkAutoDetect;
    return rkNone;
}

// ---- Menus ----

void TFmBookView::CreateFindLookupActions()
{
    // Reader menu: after the verse and picture items, before the editing ones.
    QAction* before = cmdAutoDetectVREFs;
    // Each insertion below goes before the same action, so the items appear in the order they are
    // made here. That action, the reader, its menu and the topics frame must exist before this
    // method runs.
    cmdFind = new QMenu(Formatted(u"rc_bookview_find"_s, QString()), popupReader);
    cmdFind->setObjectName(u"cmdFind"_s);
    popupReader->insertMenu(before, cmdFind);
    // The menu is filled on every opening, so it follows the word under the last right click and
    // the sets and layouts saved by then.
    connect(cmdFind, &QMenu::aboutToShow, this, &TFmBookView::cmdFindPopup);

    cmdLookup = new QMenu(Formatted(u"rc_bookview_lookup"_s, QString()), popupReader);
    cmdLookup->setObjectName(u"cmdLookup"_s);
    // Must remain the last action of its menu: cmdLookupPopup recognises the hint by that place
    // alone, removes everything else and inserts the hits before it. The same holds for the hint
    // of the tree's menu.
    lblLookupHint = cmdLookup->addAction(kLookupHint);
    lblLookupHint->setObjectName(u"lblLookupHint"_s);
    lblLookupHint->setEnabled(false);
    popupReader->insertMenu(before, cmdLookup);
    connect(cmdLookup, &QMenu::aboutToShow, this, [this] { cmdLookupPopup(cmdLookup); });

    cmdFindInBible = new QAction(Formatted(u"rc_bookview_findinbible"_s, QString()), popupReader);
    cmdFindInBible->setObjectName(u"cmdFindInBible"_s);
    popupReader->insertAction(before, cmdFindInBible);
    connect(cmdFindInBible, &QAction::triggered, this, &TFmBookView::cmdFindInBibleClick);
    popupReader->insertSeparator(before);

    // Topics-tree menu: after the jump to the verse.
    popupCtxTopicsTree->addSeparator();
    cmdFindTree = popupCtxTopicsTree->addAction(Formatted(u"rc_bookview_find"_s, QString()));
    cmdFindTree->setObjectName(u"cmdFindTree"_s);
    // The tree's "Find" offers the same scopes as the reader's, for the
    // topic's subject, once the tree's menu has closed.
    connect(cmdFindTree, &QAction::triggered, this,
            [this] { QTimer::singleShot(0, cmdFind, [this] { cmdFind->popup(QCursor::pos()); }); });
    cmdLookupTree = popupCtxTopicsTree->addMenu(Formatted(u"rc_bookview_lookup"_s, QString()));
    cmdLookupTree->setObjectName(u"cmdLookupTree"_s);
    cmdLookupTree->addAction(kLookupHint)->setEnabled(false);
    connect(cmdLookupTree, &QMenu::aboutToShow, this, [this] { cmdLookupPopup(cmdLookupTree); });
    cmdFindInBibleTree = popupCtxTopicsTree->addAction(Formatted(u"rc_bookview_findinbible"_s, QString()));
    cmdFindInBibleTree->setObjectName(u"cmdFindInBibleTree"_s);
    connect(cmdFindInBibleTree, &QAction::triggered, this, &TFmBookView::cmdFindInBibleClick);
    cmdFindMorphInBible = popupCtxTopicsTree->addAction(Formatted(u"rc_bookview_findmorphinbible"_s, QString()));
    cmdFindMorphInBible->setObjectName(u"cmdFindMorphInBible"_s);
    connect(cmdFindMorphInBible, &QAction::triggered, this, &TFmBookView::cmdFindMorphInBibleClick);
    // Hidden until PrepareTopicsTreeFindLookup finds a topic of a dictionary under the click.
    for (QAction* a : {cmdFindTree, cmdLookupTree->menuAction(), cmdFindInBibleTree, cmdFindMorphInBible})
        a->setVisible(false);

    auto* keys = new TReaderKeysAndPanning(this);
    reader->installEventFilter(keys);
    reader->viewport()->installEventFilter(keys);
    auto* tree = new TTreeKeysAndClicks(this);
    fmTopics->vt->installEventFilter(tree);
    fmTopics->vt->viewport()->installEventFilter(tree);
}

// Readies the reader's three items for a right click and is to run before the menu opens. pos is
// in viewport coordinates, as cursorForPosition expects; a negative itemPos means nothing to
// search for at that point.
void TFmBookView::PrepareFindLookup(QPoint pos, int itemPos, const QString& linkTag, const TBCVR& linkRange)
{
    // Everything is switched off and its caption emptied first, so the early return below cannot
    // leave an item offering the word of an earlier click.
    cmdFind->setEnabled(false);
    cmdLookup->setEnabled(false);
    cmdFindInBible->setEnabled(false);
    cmdFind->setTitle(Formatted(u"rc_bookview_find"_s, QString()));
    cmdLookup->setTitle(Formatted(u"rc_bookview_lookup"_s, QString()));
    cmdFindInBible->setText(Formatted(u"rc_bookview_findinbible"_s, QString()));
    if (itemPos < 0)
        return;

    // The clicked point becomes the caret unless it lies in the selection.
    const int clicked = reader->cursorForPosition(pos).position();
    QTextCursor c = reader->textCursor();
    // Both ends count as inside: with 10 to 15 selected, a click at 15 keeps the selection, while
    // one at 16 moves the caret there and drops it.
    if (!(c.hasSelection() && clicked >= c.selectionStart() && clicked <= c.selectionEnd())) {
        c.setPosition(clicked);
        reader->setTextCursor(c);
    }

    // The cursor is fetched again because the step above may have replaced it; c is only a copy.
    FContextWord = ContextWordFrom(RvGetWordAt(reader->textCursor(), clicked));
    // Holds the raw link just for the test below. Afterwards it is either empty or the text of a
    // reference, and cmdFindPopup takes any text in it as a reference search.
    FContextTag = linkTag;
    cmdFind->setEnabled(!FContextWord.isEmpty());
    if (!FContextTag.contains(u"qv://bible"_s, Qt::CaseInsensitive) || linkRange.fBCV.isZero()) {
        FContextTag.clear();
        cmdFind->setTitle(Formatted(u"rc_bookview_find"_s, FContextWord));
    } else {
        // The link is replaced by the readable reference, which serves both as the caption and as
        // the pattern of the search.
        FContextTag = GlobalUtils::VerseTextRefFromBCV(linkRange, 1);
        cmdFind->setTitle(Formatted(u"rc_bookview_find"_s, FContextTag));
    }
    const bool word = !FContextWord.isEmpty();
    cmdFindInBible->setEnabled(word);
    cmdLookup->setEnabled(word);
    if (word) {
        cmdFindInBible->setText(Formatted(u"rc_bookview_findinbible"_s, FContextWord));
        cmdLookup->setTitle(Formatted(u"rc_bookview_lookup"_s, FContextWord));
    }
}

// Shows the tree's items for a topic of a dictionary and hides them otherwise. In the hidden case
// the stored word and tag stay as they were.
void TFmBookView::PrepareTopicsTreeFindLookup(bool validTopic)
{
    const bool dct = validTopic && FCurModule && FCurModule->GetModType() == mtDct;
    // The cast gives null for no module and for a module of another class, hence the test of
    // morphs before IsMorphs is called.
    const auto* morphs = dynamic_cast<const TqVDictionary*>(FCurModule);
    cmdFindTree->setVisible(dct);
    cmdLookupTree->menuAction()->setVisible(dct);
    cmdFindInBibleTree->setVisible(dct);
    cmdFindMorphInBible->setVisible(dct && morphs && morphs->IsMorphs());
    if (!dct)
        return;
    // The clicked row is not passed in, so FCurTopicID must already be the topic the menu is
    // opened for.
    FContextWord = FCurModule->GetTopicSubject(FCurTopicID);
    // The tree's Find opens the reader's Find menu. A reference left from an earlier click on a
    // verse link would otherwise turn this word search into a reference search.
    FContextTag.clear();
    cmdFindTree->setText(Formatted(u"rc_bookview_find"_s, FContextWord));
    cmdLookupTree->setTitle(Formatted(u"rc_bookview_lookup"_s, FContextWord));
    cmdFindInBibleTree->setText(Formatted(u"rc_bookview_findinbible"_s, FContextWord));
    cmdFindMorphInBible->setText(Formatted(u"rc_bookview_findmorphinbible"_s, u"m/"_s + FContextWord));
}

void TFmBookView::cmdFindPopup()
{
    cmdFind->clear();
    // The word and the reference have a pattern field each, so filling the menu for one kind
    // leaves the last pattern of the other in place.
    const bool isRef = !FContextTag.isEmpty();
    if (isRef)
        m_searchPatternBkRef = FContextTag;
    else
        m_searchPatternBk = FContextWord;
    PopulateSearchMenu(cmdFind, isRef ? m_searchPatternBkRef : m_searchPatternBk, isRef);
}

// Builds the list of scopes. Each item carries a tag that SearchWhatOfTag understands, and IsRef
// is fixed in the items at this moment, so a later click searches for the kind the menu was opened
// for.
void TFmBookView::PopulateSearchMenu(QMenu* menu, const QString& pattern, bool IsRef)
{
    Q_UNUSED(pattern);  // the click reads the pattern stored for its kind
    const auto label = [menu](const QString& key, const QString& hint = {}) {
        QAction* a = menu->addAction(_rcw(key));
        a->setEnabled(false);
        if (!hint.isEmpty())
            a->setToolTip(_rcw(hint));
    };
    const auto item = [this, menu, IsRef](const QString& caption, int tag) {
        QAction* a = menu->addAction(caption);
        a->setData(tag);
        // The caption is passed on as the name of the saved set or layout, so for those items it
        // has to be the stored name unchanged. It is captured by value, as the lists are gone by
        // the time of the click.
        connect(a, &QAction::triggered, this, [this, caption, tag, IsRef] { OnBookSearchClick(tag, caption, IsRef); });
        return a;
    };
    const auto savedNames = [this](const QString& prefix) {
        TSavedSetNames list;
        TTabsLayout::LoadSavedNames(list, Ini(), prefix, true);
        QStringList names;
        for (const TSavedSetName& n : list)
            names.append(n.name);
        return names;
    };
    label(u"rc_lblModulesToSearch"_s);
    menu->addSeparator();
    // The tags do not follow the order on screen; they are the scope kinds themselves, so items
    // may be moved but not renumbered.
    item(_rcw(u"rc_cmdSWCurMod"_s), 0);
    item(_rcw(u"rc_cmdSWAllMods"_s), 2);
    menu->addSeparator();
    label(u"rc_cmdSWSavedSet"_s, u"rc_cmdSWSavedSet_Hint"_s);
    item(_rcw(u"rc_cmdSWUserSet"_s), 1);
    // Without settings the list is empty, and the menu shows the disabled placeholder below
    // instead of names.
    const QStringList sets = Ini() ? savedNames(u"SETS."_s) : QStringList();
    // The index must stay below 10000 for the tag to remain in its own range; from 20000 on it
    // would be read as a layout.
    for (int i = 0; i < sets.size(); ++i)
        item(sets[i], 10000 + i);
    if (sets.isEmpty())
        menu->addAction(_rcw(u"rc_no_saved_sets"_s))->setEnabled(false);
    menu->addSeparator();
    label(u"rc_cmdSWSavedLayout"_s, u"rc_cmdSWSavedLayout_Hint"_s);
    item(_rcw(u"rc_cmdSWCurModsOfBKV"_s), 3);
    const QStringList layouts = Ini() ? savedNames(u"BTL."_s) : QStringList();
    for (int i = 0; i < layouts.size(); ++i)
        item(layouts[i], 20000 + i);
    if (layouts.isEmpty())
        menu->addAction(_rcw(u"rc_no_book_view_set"_s))->setEnabled(false);
    // QMenu does not show the tool tips of its actions by default, so without this the hints of
    // the two headings would not appear.
    menu->setToolTipsVisible(true);
}

void TFmBookView::OnBookSearchClick(int tag, const QString& caption, bool isRef)
{
    // An unknown tag ends here, before any remembered choice is changed or a search raised.
    const int what = SearchWhatOfTag(tag);
    if (what < 0)
        return;
    const QString set = what == 4 ? caption : QString();
    const QString layout = what == 5 ? caption : QString();
    (isRef ? FBSVSearchWhatRef : FBSVSearchWhat) = what;
    // A name is stored only when its kind is chosen. After saved set "A" and then the current
    // module, the signal still carries "A" together with kind 0, so a receiver has to go by what
    // and not by the names.
    if (what == 4)
        (isRef ? FBSVSetRef : FBSVSet) = set;
    if (what == 5)
        (isRef ? FBSVLayoutRef : FBSVLayout) = layout;
    Q_EMIT OnBookSearch(this, isRef ? m_searchPatternBkRef : m_searchPatternBk, FCurModule,
                        isRef ? FBSVSetRef : FBSVSet, isRef ? FBSVLayoutRef : FBSVLayout, isRef, what);
}

// Fills either of the two Lookup menus, the reader's or the tree's, from FContextWord just before
// it is shown.
void TFmBookView::cmdLookupPopup(QMenu* menu)
{
    // Qt stacks override cursors, so this needs exactly one restore. A return added before the end
    // would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Everything but the hint goes; the hint stays last.
    const QList<QAction*> items = menu->actions();
    QAction* hint = items.isEmpty() ? nullptr : items.last();
    for (QAction* a : items)
        if (a != hint) {
            // Taken out of the menu at once but freed only when control is back in the event loop,
            // so an action still being handled is not destroyed under its caller.
            menu->removeAction(a);
            a->deleteLater();
        }
    // Without a module manager the list is empty, and an option whose action does not exist counts
    // as off.
    const QList<TLookupHit> hits =
        LookupDictionaries(gModules ? gModules->Modules() : TModules(), FContextWord,
                           cmdFuzzyMatching && cmdFuzzyMatching->isChecked(),
                           cmdReorientDiacritics && cmdReorientDiacritics->isChecked());
    for (const TLookupHit& h : hits) {
        auto* a = new QAction(h.caption, menu);
        // The module and topic id are copied because hits ends with this method. The modifiers are
        // read at the click, so Ctrl may be pressed after the menu has opened.
        connect(a, &QAction::triggered, this,
                [this, md = h.md, tid = h.tid] { OnLookupModuleClick(md, tid, QApplication::keyboardModifiers()); });
        // Inserting each hit before the hint keeps the order of the modules and leaves the hint
        // last for the next filling.
        menu->insertAction(hint, a);
    }
    QApplication::restoreOverrideCursor();
}

void TFmBookView::OnLookupModuleClick(TModule* md, int tid, Qt::KeyboardModifiers mods)
{
    Q_EMIT OnLookupWord(this, md, tid, FContextWord, mods.testFlag(Qt::ControlModifier));
}

void TFmBookView::cmdFindInBibleClick()
{
    Q_EMIT OnBibleSearch(this, FContextWord);
}

void TFmBookView::cmdFindMorphInBibleClick()
{
    // The prefix matches the one PrepareTopicsTreeFindLookup puts in the caption; change both
    // together, or the menu will announce another search than it starts.
    Q_EMIT OnBibleSearch(this, u"m/"_s + FContextWord);
}

// ---- Keys ----

bool TFmBookView::readerKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // Each command of the table answers true even when it turns out to do nothing, so the editor
    // does not also act on its key.
    switch (ReaderKeyCommand(key, mods)) {
    case rkHistoryBack: cmdHistoryPrevClick(); return true;
    case rkHistoryForward: cmdHistoryNextClick(); return true;
    case rkZoomIn: cmdZoomInClick(); return true;
    case rkZoomOut: cmdZoomOutClick(); return true;
    case rkPrevSearchHit: GoToSearchHit(false, true); return true;
    case rkNextSearchHit: GoToSearchHit(true, true); return true;
    case rkSave: cmdSaveClick(); return true;
    case rkAutoDetect:
        // In a read-only reader or a module that is not the user's own, Ctrl+D is taken without
        // effect.
        if (!reader->isReadOnly() && FCurModule && FCurModule->GetIsUserModule())
            cmdAutoDetectVREFsClick(mods);
        return true;
    case rkToggleUserModule:
        // A reading plan, or no module, leaves Ctrl+Shift+U without effect, though the key is
        // still consumed.
        if (FCurModule && FCurModule->GetModType() != mtPlan)
            ToggleUserModule();
        return true;
    case rkNone: break;
    }
    // Bookmarks, print, find and replace.
    return ReaderMenuKeyDown(ReaderMenuKeyCommand(key, mods));
}

// Serves key releases in the tree and, with Key_Return, left clicks as well. By then the tree has
// updated its selection, which decides between showing a topic and only marking related modules.
void TFmBookView::fmTopicsvtKeyUp(int key, Qt::KeyboardModifiers mods)
{
    // Drops the pad flag among others, so the equality tests for Alt with an arrow hold wherever
    // the flag is set.
    mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (mods == Qt::AltModifier && key == Qt::Key_Left) {
        cmdHistoryPrevClick();
        return;
    }
    if (mods == Qt::AltModifier && key == Qt::Key_Right) {
        cmdHistoryNextClick();
        return;
    }
    QTreeView* vt = fmTopics->vt;
    const QModelIndexList selected = vt->selectionModel()->selectedRows();
    const QModelIndex focused = vt->currentIndex();
    if (selected.size() == 1 && focused.isValid()) {
        if (const auto tip = ReaderLinkServices()->TipWindow; tip && tip->IsVisible())
            tip->HideMe(300);
        const int tid = focused.data(TopicIdRole).toInt();
        // Nodes without a topic and the topic already shown are skipped. After Ctrl+Down,
        // releasing Down with Ctrl still held shows nothing; releasing Ctrl afterwards leaves no
        // modifier and shows the topic. Releasing Alt also leaves none, so it is excluded by its
        // key.
        if (tid != 0 && tid != FCurTopicID && mods == Qt::NoModifier && key != Qt::Key_Alt)
            DisplayTopic(tid);
    } else if (FCurModule && !FCurModule->IsVerseSync() && FCurTopicID) {
        const QString subj = FCurModule->GetTopicSubject(FCurTopicID);
        // Several selected rows, or none, bring the key-up here each time; the remembered subject
        // keeps the marking from being repeated until the subject changes.
        if (subj != FLastDctPhraseChanged) {
            MarkModulesWithSimilarSubject(subj, TBCVR{});
            FLastDctPhraseChanged = subj;
            FCurDctPhrase = subj;
        }
    }
}

void TFmBookView::fmTopicsvtDblClick()
{
    // Only topics of a commentary lead to a verse here; in other modules the double click is left
    // to the tree's own handling.
    if (FCurModule && FCurModule->GetModType() == mtCmt)
        actJumpToVerseExecute();
}
