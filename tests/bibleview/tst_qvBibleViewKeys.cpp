/*
 * Drives a Bible view with key presses, menu commands and reading-plan updates, then checks the
 * verse it lands on, the menu entries it builds and what it asks of other parts of the program.
 * The scratch folder and two text Bibles are made once and shared by the tests, while each test
 * gets its own ini object and view. Most menu tests follow one path: display a verse, build the
 * popup at a point, which fixes the clicked verse, word and link, then run a command or trigger an
 * action. Scoped service bindings and callbacks record what the view hands out.
 */
#include "qvBibleView.h"

#include "qvDocVocabulary.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvParsingHelper.h"
#include "qvSubjectIndex.h"
#include "qvStudyToolServices.h"
#include "qvTestBibles.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "qvUserDataManager.h"
#include "qvVolume.h"
#include "qvXrefs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QScrollBar>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Verses of a chapter have consecutive indexes, which the tests rely on when they add to one:
// V(43, 3, 16) + 1 is John 3:17.
int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

// The temporary folder and the Bibles outlive a single test, so a test that alters a Bible has to
// put it back. The view is declared after the ini object and is therefore destroyed before it.
class BibleViewKeys : public ::testing::Test {
protected:
    // The scratch program folders have to be set up before the Bibles are written into one of
    // them. The tests count on the order of the list: vols[0] is AAA and vols[1] is BBB.
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s});
    }
    // The Bibles go first and the temporary folder last, since deleting the QTemporaryDir removes
    // the files the Bibles were made from.
    static void TearDownTestSuite()
    {
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(root->filePath(u"keys.ini"_s));
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        // The view gets its ini object and section before it is initialized with the Bibles.
        view->SetIni(ini.get());
        view->SetIniSection(u"tlbx.fmBibleView1"_s);
        view->InitializeWithVolumes(vols, vols[0]);
        view->show();
        // The view reads its time from the fixture's counter, so the gap between two key presses
        // is exactly what a test adds to it and never depends on the speed of the machine.
        view->TickCount = [this] { return now; };
    }
    // A key as the reader's key-down sees it; the key after the handler.
    int Press(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        // The handler takes the key by reference and sets it to 0 when it has dealt with it. An
        // unchanged key means the press is left to the reader, so callers compare the result with
        // 0 or with the key they sent.
        view->readerKeyDown(view->Reader(), key, mods, text);
        return key;
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TfmBibleView> view;
    // Milliseconds as the view sees them; they advance only when a test adds to them.
    quint32 now = 100000;
};

// The copies the view asks for, in place of the clipboard.
struct TCopies {
    struct TCopy {
        TBCVR range;
        // ignoreCtrl is the global flag as it stood during the call. It has to be kept here
        // because the flag is false again once the key press returns.
        bool noHeader, noFooter, ignoreCtrl;
    };
    // Declared before the binding, so the list exists before the first copy can arrive and is
    // still there when the binding is released.
    QList<TCopy> made;
    // The callback holds a pointer to this object, so a TCopies must stay where it was created for
    // as long as it is bound.
    TScopedCopyVersesService bound{[this](const TVolumes&, const TBCVR& r, bool h, bool f) {
        made.append({r, h, f, g_CopyVersesIgnoreCtrl});
    }};
};

// The reader's client point over the third character of text.
QPoint PointOfText(TfmBibleView& view, const QString& text)
{
    const int pos = view.Document()->toPlainText().indexOf(text);
    // A function that returns a value can't use ASSERT, so a missing text only records a failure.
    // The max() below then keeps the cursor position from going negative.
    EXPECT_GE(pos, 0) << text.toStdString();
    QTextCursor c(view.Document());
    c.setPosition(std::max(0, pos) + 2);
    return view.Reader()->cursorRect(c).center();
}

}  // namespace

// Up and Down cross a chapter border by one verse, so 3:1 goes to 2:25 and 3:36 to 4:1. The
// chapter and book moves land on verse 1 wherever they start: 3:16 goes to 4:1, 2:1 or Acts 1:1.
TEST_F(BibleViewKeys, MovesByKeyInTheirOrder)
{
    const struct {
        const char* name;
        int start;
        int key;
        Qt::KeyboardModifiers mods;
        int expected;
    } cases[] = {
        {"Up on verse 1: last verse of the chapter before", V(43, 3, 1), Qt::Key_Up, {}, V(43, 2, 25)},
        {"Down on the last verse: next chapter", V(43, 3, 36), Qt::Key_Down, {}, V(43, 4, 1)},
        {"Right: next chapter", V(43, 3, 16), Qt::Key_Right, {}, V(43, 4, 1)},
        {"Shift+Left: chapter back", V(43, 3, 16), Qt::Key_Left, Qt::ShiftModifier, V(43, 2, 1)},
        {"Ctrl+Right: next book", V(43, 3, 16), Qt::Key_Right, Qt::ControlModifier, V(44, 1, 1)},
        {"AltGr (group switch) does nothing", V(43, 3, 16), Qt::Key_Right, Qt::GroupSwitchModifier, V(43, 3, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own verse, so the result of one doesn't carry into the next.
        view->DisplayBibleVerse(c.start, vols[0]);
        Press(c.key, c.mods);
        EXPECT_EQ(view->VerseAbsolute(), c.expected);
    }
}

TEST_F(BibleViewKeys, BackspaceAndAltArrowsMoveInTheHistory)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    // The history now holds John 3:16 and Genesis 1:1 with the view at the second, so one step
    // back must give John and one forward Genesis.
    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    Press(Qt::Key_Left, Qt::AltModifier);  // history, not a chapter back
    EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 16));
    Press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(view->VerseAbsolute(), V(1, 1, 1));
    // The mouse's back button: one step per click.
    view->WMXButtonUp(Qt::BackButton);
    EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 16));
    // Each pass shows another psalm, so there is a new verse to step back from. The view stands at
    // John 3:16 before each display, and one step back must return there.
    int psalm = 1;
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(mods));
        view->DisplayBibleVerse(V(19, psalm++, 1), vols[0]);
        // The result 0 shows that the view used the key up, with Shift or Ctrl held as well as
        // without.
        EXPECT_EQ(Press(Qt::Key_Backspace, mods), 0);
        EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 16));
    }
}

TEST_F(BibleViewKeys, DigitsJumpWithinTheirWindow)
{
    // Digits typed close together form one number: 1 and 2 give 12 when 100 ms apart, but 2 alone
    // when 700 ms apart. A number past the end is brought down to the last one there is, so 99
    // gives verse 45 in Mark 1 and chapter 21 in John.
    const struct {
        const char* name;
        int start;
        QList<std::pair<int, quint32>> digits;  // digit, ms after the one before
        bool shift;
        int expected;
    } cases[] = {
        {"1, 2 quickly: verse 12", V(43, 3, 1), {{1, 0}, {2, 100}}, false, V(43, 3, 12)},
        {"1, then 2 after a pause: verse 2", V(43, 3, 1), {{1, 0}, {2, 700}}, false, V(43, 3, 2)},
        {"1, 5 in a chapter of 10 verses: its last", V(41, 1, 1) /* Mark 1 has 45 */, {{9, 0}, {9, 10}}, false,
         V(41, 1, 45)},
        {"Shift 1, 4: chapter 14", V(43, 3, 1), {{1, 0}, {4, 50}}, true, V(43, 14, 1)},
        {"Shift 9, 9: the book's last chapter", V(43, 3, 1), {{9, 0}, {9, 50}}, true, V(43, 21, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->DisplayBibleVerse(c.start, vols[0]);
        // A long pause ends the number of the case before, so the first digit here starts a new
        // one.
        now += 5000;
        for (const auto& [digit, after] : c.digits) {
            now += after;
            // Qt numbers Key_0 to Key_9 consecutively, so adding the digit gives its key.
            const int key = Qt::Key_0 + digit;
            EXPECT_EQ(Press(key, c.shift ? Qt::ShiftModifier : Qt::NoModifier), key);  // digits pass on
        }
        EXPECT_EQ(view->VerseAbsolute(), c.expected);
    }
    // A verse digit right after a chapter digit starts a new number.
    view->DisplayBibleVerse(V(43, 3, 1), vols[0]);
    now += 5000;
    Press(Qt::Key_2, Qt::ShiftModifier);
    // Ten milliseconds is well inside the time in which digits join, so it is the change from
    // Shift to no Shift that separates them: Shift+2 goes to chapter 2, then 5 to verse 5 of it
    // rather than to 25.
    now += 10;
    Press(Qt::Key_5);
    EXPECT_EQ(view->VerseAbsolute(), V(43, 2, 5));
}

TEST_F(BibleViewKeys, CtrlCCopiesTheVerseOnlyWithoutASelection)
{
    TCopies copies;
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), 0);
    ASSERT_EQ(copies.made.size(), 1);
    EXPECT_EQ(copies.made[0].range, _BCVR(V(43, 3, 16)));
    EXPECT_TRUE(copies.made[0].noHeader && copies.made[0].noFooter);  // one verse: neither by default
    EXPECT_TRUE(copies.made[0].ignoreCtrl);  // Ctrl is held, and still it copies at once
    // The flag was raised for the copy alone; left set, it would affect copies made later by other
    // means.
    EXPECT_FALSE(g_CopyVersesIgnoreCtrl);

    // Any selection that isn't empty will do; positions 10 to 20 only need a document of at least
    // that length.
    QTextCursor c(view->Reader()->document());
    c.setPosition(10);
    c.setPosition(20, QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(c);
    EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), Qt::Key_C);  // the reader copies its selection
    // Still the one copy from the first press.
    EXPECT_EQ(copies.made.size(), 1);

    // AltGr typing a character on Ctrl+Alt reaches no command.
    c.clearSelection();
    // The selection is dropped first, because with one present the key would pass through anyway
    // and the next check would prove nothing.
    view->Reader()->setTextCursor(c);
    EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, u"©"_s), Qt::Key_C);
    EXPECT_EQ(copies.made.size(), 1);
}

TEST_F(BibleViewKeys, MenuCommandsCopyVersesAndChapters)
{
    TCopies copies;
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    // Building the popup records the verse under the point, which the commands below use, so it
    // has to come before them.
    QMenu* menu = view->BuildReaderPopup(20, 20, nullptr);
    ASSERT_TRUE(menu);
    const int rs = view->CurrentRSVerse();
    // Which verse lies under the point depends on fonts and layout, so only the chapter is checked
    // here and the rest is reckoned from the verse found.
    ASSERT_GE(rs, V(43, 3, 1));
    ASSERT_LE(rs, V(43, 3, 36));
    view->OnHtmlRightClick(5);
    // The second handler takes the last verse of the range and copies from the clicked one up to
    // it: with 3:1 clicked, the range is 3:1 to 3:3.
    view->OnHtmlRightClick2(rs + 2, nullptr);
    ASSERT_EQ(copies.made.size(), 2);
    EXPECT_EQ(copies.made[0].range, _BCVR(V(43, 3, 1), V(43, 3, 36)));
    EXPECT_FALSE(copies.made[0].noHeader);  // a chapter: header, no footer
    EXPECT_TRUE(copies.made[0].noFooter);
    EXPECT_EQ(copies.made[1].range, _BCVR(rs, rs + 2));

    // Close: the reader menu's entry closes the view.
    int closed = 0;
    // The callback only counts, so the view lives on and can be asked to close a second time.
    view->OnCloseView = [&](TfmBibleView*) { ++closed; };
    QAction* close = menu->findChild<QAction*>(u"mnuCloseView"_s);
    ASSERT_TRUE(close);
    // An entry carries its command number as data, and that number is what the handler is called
    // with. The tab's menu has its own handler and number for the same act, hence two closings in
    // the end.
    EXPECT_EQ(close->data().toInt(), 10);
    view->OnHtmlRightClick(close->data().toInt());
    view->OnTabPopupHandler(11);
    EXPECT_EQ(closed, 2);
}

TEST_F(BibleViewKeys, SendToNotesEscapesTheTitle)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->BuildReaderPopup(20, 20, nullptr);
    // The Bible is shared by the whole suite, so its title is kept and put back before the checks.
    const QString saved = vols[0]->Title;
    // The quote and the bracket would end the link's attribute and tag if they were written into
    // the HTML as they are.
    vols[0]->Title = u"A\"><script>x</script>"_s;
    QString got;
    view->OnMoveContentToNotes = [&](const QString& t) { got = t; };
    view->OnHtmlRightClick(8);
    vols[0]->Title = saved;
    EXPECT_FALSE(got.contains(u"<script>"_s)) << got.toStdString();
    // Each special character of the title has to arrive as an entity: the quote as &quot;, the
    // brackets as &gt; and &lt;, so the whole title stays inside the href.
    EXPECT_TRUE(got.startsWith(u"<a href=\"v:A&quot;&gt;&lt;script&gt;"_s)) << got.toStdString();
}

TEST_F(BibleViewKeys, MenuEntriesFollowTheTagUnderThePointer)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    TRichDoc* doc = view->Document();
    const QString text = u"loved the world"_s;
    const int pos = doc->toPlainText().indexOf(text);
    ASSERT_GE(pos, 0);
    std::optional<TRichItem> item;
    // Returning false ends the walk at the first text item that covers the position. Its end is
    // exclusive: an item at 100 with length 15 covers 100 to 114.
    doc->root().walk([&](const TRichItem& it) {
        if (it.isText() && it.position() <= pos + 2 && it.position() + it.length() > pos + 2) {
            item = it;
            return false;
        }
        return true;
    });
    ASSERT_TRUE(item);
    QTextCursor c(doc);
    c.setPosition(pos + 2);
    const QPoint at = view->Reader()->cursorRect(c).center();
    // Gives the visible entries in menu order, with (off) after a disabled one, and leaves out
    // actions without an object name. It asks the view for its popup on each call, so it describes
    // the one built last.
    const auto entries = [&] {
        QStringList names;
        for (QAction* a : view->ReaderPopup()->actions())
            if (!a->objectName().isEmpty() && a->isVisible())
                names << a->objectName() + (a->isEnabled() ? u""_s : u"(off)"_s);
        return names.join(u' ');
    };
    // The main window receives searches and closes views.
    view->OnSearch = [](TfmBibleView*, const QString&, TVolume*, bool) {};
    view->OnCloseView = [](TfmBibleView*) {};
    // The first case puts the item's own tag back unchanged and serves as the baseline. mnuAddXRef
    // is off in both because no study tools are bound in this test.
    const struct {
        const char* name;
        QString tag;
        QString expected;
    } cases[] = {
        {"a word of the text", item->tag(), u"mnuFindWord mnuAddXRef(off) mnuCopyVerse actOptions actShowHideViewerIcons mnuCloseView"_s},
        {"not part of the Bible text", item->tag() + u"|_NB_|"_s, u"mnuNotSearchable(off) mnuAddXRef(off) mnuCopyVerse actOptions actShowHideViewerIcons mnuCloseView"_s},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The tag is read while the popup is being built, so it has to be set before that.
        doc->setTag(*item, cs.tag);
        ASSERT_TRUE(view->BuildReaderPopup(at.x(), at.y(), nullptr));
        EXPECT_EQ(entries(), cs.expected);
        // The tag changes the entries offered but not the verse that counts as clicked.
        EXPECT_EQ(view->CurrentRSVerse(), V(43, 3, 16));
    }
    // Without a receiver an entry is shown disabled, never dead.
    view->OnSearch = nullptr;
    view->OnCloseView = nullptr;
    // The baseline tag is restored so that the two cleared callbacks are the only difference from
    // the first case.
    doc->setTag(*item, cases[0].tag);
    ASSERT_TRUE(view->BuildReaderPopup(at.x(), at.y(), nullptr));
    EXPECT_EQ(entries(), u"mnuFindWord(off) mnuAddXRef(off) mnuCopyVerse actOptions actShowHideViewerIcons mnuCloseView(off)"_s);
    // The find entry names the word and the Bible it searches.
    doc->setTag(*item, QString());
    QMenu* menu = view->BuildReaderPopup(at.x(), at.y(), nullptr);
    ASSERT_TRUE(menu);
    // The search word is set by building the popup, so it is read only afterwards.
    const QString w = view->SearchPatternW();
    EXPECT_FALSE(w.isEmpty());
    QAction* find = menu->findChild<QAction*>(u"mnuFindWord"_s);
    ASSERT_TRUE(find);
    // With "loved" under the pointer the entry reads Find "loved" followed by the Bible's
    // description in brackets. The text is complete even though no search receiver is set at this
    // point.
    EXPECT_EQ(find->text(), u"Find \"%1\" [%2]"_s.arg(w, vols[0]->Description));
}

namespace {

// The reader's menu as a right click just inside the first place the text
// stands in the view's document opens it; null when the text is not there.
QMenu* ReaderMenuOver(TfmBibleView& view, const QString& text)
{
    TRichDoc* doc = view.Document();
    const int pos = doc->toPlainText().indexOf(text);
    if (pos < 0)
        return nullptr;
    QTextCursor c(doc);
    c.setPosition(pos + 1);
    const QPoint at = view.Reader()->cursorRect(c).center();
    return view.BuildReaderPopup(at.x(), at.y(), nullptr);
}

}  // namespace

TEST_F(BibleViewKeys, ParallelCopyEntriesNameTheClickedBible)
{
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    // The text (BBB) stands in the second Bible's part of the page, so a click there must make the
    // copy entry name vols[1] and not the first Bible.
    QMenu* menu = ReaderMenuOver(*view, u"(BBB)"_s);
    ASSERT_TRUE(menu);
    QAction* copy = menu->findChild<QAction*>(u"mnuCopyVerse"_s);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->text().endsWith(u" ["_s + vols[1]->Description + u"]"_s)) << copy->text().toStdString();
}

// Space pages down and makes the verse at the new top current; at the end
// of the chapter it goes to the next one.
TEST_F(BibleViewKeys, SpacePagesDownThenGoesToTheNextChapter)
{
    // A small window makes the chapter longer than the page; without a scroll range there would be
    // nothing to page through, which the assertion below guards against.
    view->resize(400, 200);
    view->DisplayBibleVerse(V(43, 3, 1), vols[0]);
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    bar->setValue(0);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(Press(Qt::Key_Space), 0);
    EXPECT_GT(bar->value(), 0);
    // How far a page reaches depends on the fonts, so the test asks only for a later verse in the
    // same chapter.
    EXPECT_GT(view->GetVerse(), 1);
    EXPECT_EQ(view->Chapter(), GlobalUtils::chapterIndexFromChapter(43, 3));
    // At the very bottom a further page down isn't possible, so this press has to go on to 4:1.
    bar->setValue(bar->maximum());
    Press(Qt::Key_Space);
    EXPECT_EQ(view->VerseAbsolute(), V(43, 4, 1));
}

// A reading-plan session is taken over only when it is the view's own and
// touches the shown chapter.
TEST_F(BibleViewKeys, ReadingPlanUpdateTakesOnlyTheViewsSession)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    TModule* plan = reinterpret_cast<TModule*>(vols[0]);  // only compared, never used
    // The view's own session is number 7 of this plan and not yet done. The updates below arrive
    // with done set, so the flag tells whether one was taken over.
    view->CurRPS = {plan, 7, {u"43.3.1-43.3.36"_s}, false, {}};
    // The session is not reset between cases, so the one that is taken has to stay last: after it
    // done is true. In that case the unreadable entry is passed over and 43.2.1-43.3.5 still
    // counts, as it reaches into the shown chapter 3.
    const struct {
        const char* name;
        int sid;
        QStringList urls;
        bool taken;
    } cases[] = {
        {"another session of the plan", 8, {u"43.3.1-43.3.36"_s}, false},
        {"ranges elsewhere", 7, {u"1.1.1-1.1.31"_s}, false},
        {"a bad text, then the shown chapter", 7, {u"junk"_s, u"43.2.1-43.3.5"_s}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int renders = view->RenderCount();
        view->ReadingPlanSessionUpdated({plan, c.sid, c.urls, true, {}});
        EXPECT_EQ(view->CurRPS.done, c.taken);
        // An update that is refused must not cause a new rendering either.
        EXPECT_EQ(view->RenderCount() > renders, c.taken);
    }
}

// A display letter flips what the view shows now, also at the first press
// on a view whose menu was never opened.
TEST_F(BibleViewKeys, DisplayLetterFlipsTheShownStateAtTheFirstPress)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    // The setting may not have been written yet, so each read uses true as the default. The first
    // press must therefore store the opposite of that default and not merely the default itself.
    const bool before = ini->ReadBool(view->IniSection(), u"dbv.strongs"_s, true);
    EXPECT_EQ(Press(Qt::Key_S), 0);
    EXPECT_EQ(ini->ReadBool(view->IniSection(), u"dbv.strongs"_s, true), !before);
    Press(Qt::Key_S);
    EXPECT_EQ(ini->ReadBool(view->IniSection(), u"dbv.strongs"_s, true), before);
}

// The dictionary list of a word names only the dictionaries that hold it,
// each with the topic found, and its entry opens that topic.
TEST_F(BibleViewKeys, DictionaryListHoldsOnlyDictionariesWithTheWord)
{
    gModules = std::make_unique<TModuleManager>();
    // The guard clears the global module manager even when an assertion leaves the test early.
    const auto stop = qScopeGuard([] { gModules.reset(); });
    // Both dictionaries hold "grace" but only the first holds "loved", so a list that merely named
    // every dictionary would fail.
    const struct {
        QString name;
        QStringList subjects;
    } dictionaries[] = {{u"Holds"_s, {u"grace"_s, u"loved"_s}}, {u"Lacks"_s, {u"grace"_s, u"mercy"_s}}};
    QMap<QString, TModule*> byName;
    for (const auto& d : dictionaries) {
        const QString path = root->filePath(d.name + u".dct.qvm"_s);
        // The topics are inserted only into a file made just now, so they can't be entered twice.
        if (!QFile::exists(path)) {
            qvtest::NewModuleFile(path, TModuleKind::Dictionary, d.name, {});
            // Ids count from 1 in list order, which gives "loved" the id 2 that the test expects
            // at the end.
            for (int i = 0; i < d.subjects.size(); ++i)
                qvtest::ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order) values(?1, 0, ?2, ?1)"_s,
                                   {i + 1, d.subjects[i]});
        }
        std::unique_ptr<TModule> m = OpenModule(path);
        CreateSubjectWordIndex(*m);
        // The pointer is noted before the module is handed to the manager, because the unique_ptr
        // is empty after the move.
        byName[d.name] = m.get();
        gModules->AddNewModule(std::move(m));
    }
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const QPoint at = PointOfText(*view, u"loved the world"_s);
    QMenu* menu = view->BuildReaderPopup(at.x(), at.y(), nullptr);
    ASSERT_TRUE(menu);
    ASSERT_EQ(view->SearchPatternW(), u"loved"_s);
    auto* lookups = menu->findChild<QMenu*>(u"mnuLookup"_s);
    ASSERT_TRUE(lookups);
    // value(0) gives null for an empty menu where first() would not be allowed, so a missing list
    // fails the assertion instead of crashing.
    QMenu* wordList = lookups->actions().value(0) ? lookups->actions().value(0)->menu() : nullptr;
    ASSERT_TRUE(wordList);
    // The list is filled only when it is about to open; emitting the signal fills it without
    // showing a menu.
    Q_EMIT wordList->aboutToShow();
    QStringList captions;
    for (QAction* a : wordList->actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList{byName[u"Holds"_s]->Abbrev() + u" (loved)"_s});

    TModule* opened = nullptr;
    QString id;
    view->OnBookTopic = [&](TfmBibleView*, TModule* m, const QString& topic, const QString&) {
        opened = m;
        id = topic;
    };
    ASSERT_FALSE(wordList->actions().isEmpty());
    wordList->actions().first()->trigger();
    EXPECT_EQ(opened, byName[u"Holds"_s]);
    EXPECT_EQ(id, u"2"_s);
}

namespace {

// The study tools' editor entries as the paste submenus get them: every
// fill is kept, and the one entry a fill adds copies the verses of the
// last fill when picked, as the tools' entries do.
struct TPasteToEditor {
    struct TFill {
        TBCVRs ranges;
        TVolumes vols;
    };
    QList<TFill> fills;
    std::optional<TFill> picked;
    // Bound last, after the fields its callbacks write to, and therefore released first.
    TScopedStudyToolServices bound{[this] {
        TStudyToolServices services;
        services.PopulatePasteToEditor = [this](const TBCVRs& ranges, QMenu* submenu, const TVolumes& vols) {
            fills.append({ranges, vols});
            QAction* a = submenu->addAction(u"Notes"_s);
            // The fill is looked up when the entry is picked, not when it is made. The connection
            // has no context object, so this object must still exist whenever an entry is
            // triggered.
            QObject::connect(a, &QAction::triggered, [this] { picked = fills.last(); });
        };
        return services;
    }()};
};

// The text item of the document that holds the third character of text.
std::optional<TRichItem> TextItemOf(TRichDoc& doc, const QString& text)
{
    // When the text is missing the position is -1, no item matches, and the result stays empty for
    // the caller to assert on.
    const int pos = doc.toPlainText().indexOf(text);
    std::optional<TRichItem> found;
    doc.root().walk([&](const TRichItem& it) {
        if (pos >= 0 && it.isText() && it.position() <= pos + 2 && it.position() + it.length() > pos + 2) {
            found = it;
            return false;
        }
        return true;
    });
    return found;
}

// The span counts the verses after the first, so Spanned(Romans 5:8, 2) means 5:8-10. It is
// narrowed to eight bits, so further must not exceed 255.
TBCV Spanned(int verseIndex, int further)
{
    TBCV b = _BCV(verseIndex);
    b.setSpan(uint8_t(further));
    return b;
}

}  // namespace

// The link range of a menu: a cross reference offers its other end than
// the right-clicked verse, with its further verses; any other link its
// text read as a reference.
TEST_F(BibleViewKeys, LinkRangeIsTheCrossReferencesOtherEndOrTheReferencesText)
{
    const int john316 = V(43, 3, 16), rom58 = V(45, 5, 8);
    // Builds the tag of a cross reference listed under a verse: both ends, the target's range, the
    // verse it stands under and a Bible's title.
    const auto listed = [](TBCV from, TBCV to, int under) {
        return DocVocab::XrefItemTag({from, to, _BCVSpan2BCVR(to), _BCV(under), u"AAA"_s});
    };
    // The source is offered unless the clicked verse is the source, in which case the target is.
    // Under John 3:17 a reference from 3:16-18 offers 3:16-18: the clicked verse lies within the
    // span but isn't its first verse. With neither a usable tag nor a reference in the text, the
    // range is empty.
    const struct {
        const char* name;
        QString tag, text;
        int rsVerse;
        TBCVR expected;
    } cases[] = {
        {"from the clicked verse: the target", listed(_BCV(john316), _BCV(rom58), john316), u"Rom 5:8"_s, john316,
         _BCVR(rom58, rom58)},
        {"from the clicked verse: the target with its span", listed(_BCV(john316), Spanned(rom58, 2), john316),
         u"Rom 5:8-10"_s, john316, _BCVR(rom58, rom58 + 2)},
        {"to the clicked verse: the source with its span", listed(Spanned(rom58, 1), _BCV(john316), john316),
         u"see Rom 5:8"_s, john316, _BCVR(rom58, rom58 + 1)},
        {"from another verse: the source", listed(Spanned(john316, 2), _BCV(rom58), john316 + 1), QString(),
         john316 + 1, _BCVR(john316, john316 + 2)},
        {"a pair with no target: its source", listed(_BCV(john316), BCV0, john316), QString(), john316,
         _BCVR(john316, john316)},
        {"a module's cross reference: its range",
         u"qv://bible.*?id=x|_XREF_"_s + QString::number(Spanned(rom58, 2).val) + u":"_s +
             QString::number(_BCV(rom58 + 2).val),
         u"Rom 5:8-10"_s, john316, _BCVR(rom58, rom58 + 2)},
        {"the tag wins over the text", listed(_BCV(john316), _BCV(rom58), john316), u"Genesis 1:1"_s, john316,
         _BCVR(rom58, rom58)},
        {"a reference's text", u"qv://bible.*"_s, u"Romans 5:8-10"_s, john316, _BCVR(rom58, rom58 + 2)},
        {"a single verse's text", QString(), u"Romans 5:8"_s, john316, _BCVR(rom58, rom58)},
        {"no reference", QString(), u"loved"_s, john316, TBCVR{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBCVR got = TfmBibleView::LinkRangeOf(c.tag, c.text, c.rsVerse);
        // Compared as text, so a failure prints readable references.
        EXPECT_EQ(_BCVR2Str(got).toStdString(), _BCVR2Str(c.expected).toStdString());
    }
}

// Both paste submenus hand the study tools their verses and Bible: the
// right-clicked verse, and the range of the cross reference under the
// pointer. Without an editor to paste to the entry is there but disabled.
TEST_F(BibleViewKeys, PasteToEditorHandsTheVersesAndTheLinkRangeToTheStudyTools)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    TRichDoc* doc = view->Document();
    const auto item = TextItemOf(*doc, u"loved the world"_s);
    ASSERT_TRUE(item);
    // A cross reference from this verse to Romans 5:8-10, on the word.
    const TBCV source = _BCV(V(43, 3, 16)), target = Spanned(V(45, 5, 8), 2);
    // The reference is listed under its own source, which is also the clicked verse, so the link
    // range must be the target's: 5:8 with two further verses, 5:8-10.
    doc->setTag(*item, DocVocab::XrefItemTag({source, target, _BCVSpan2BCVR(target), source, vols[0]->Title}));
    const QPoint at = PointOfText(*view, u"loved the world"_s);

    QMenu* menu = view->BuildReaderPopup(at.x(), at.y(), nullptr);
    ASSERT_TRUE(menu);
    for (const QString& name : {u"mnuPasteToEditor"_s, u"mnuPasteToEditorVRef"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto* sub = menu->findChild<QMenu*>(name);
        ASSERT_TRUE(sub);
        EXPECT_TRUE(menu->actions().contains(sub->menuAction()));
        EXPECT_FALSE(sub->menuAction()->isEnabled());
    }

    TPasteToEditor tools;
    // Whether the submenus are enabled is settled when the popup is built, so binding the tools
    // calls for a new one.
    menu = view->BuildReaderPopup(at.x(), at.y(), nullptr);
    ASSERT_TRUE(menu);
    const TBCVR link = _BCVR(V(45, 5, 8), V(45, 5, 10));
    EXPECT_EQ(_BCVR2Str(view->LinkRange()).toStdString(), _BCVR2Str(link).toStdString());
    // The first submenu comes up again after the link's, to show that filling one leaves neither
    // its range nor its entries in the other.
    const struct {
        const char* name;
        QString submenu;
        TBCVR range;
    } cases[] = {
        {"the right-clicked verse", u"mnuPasteToEditor"_s, _BCVR(V(43, 3, 16))},
        {"the cross reference's target", u"mnuPasteToEditorVRef"_s, link},
        {"the verse again, after the link's submenu was filled", u"mnuPasteToEditor"_s, _BCVR(V(43, 3, 16))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sub = menu->findChild<QMenu*>(c.submenu);
        ASSERT_TRUE(sub);
        EXPECT_TRUE(sub->menuAction()->isEnabled());
        EXPECT_TRUE(sub->title().contains(GlobalUtils::VerseTextRefFromBCV(c.range, 1))) << sub->title().toStdString();
        Q_EMIT sub->aboutToShow();
        ASSERT_EQ(sub->actions().size(), 1);  // filled afresh, not added to
        // Cleared before each pick, so the result of the case before can't pass for this one.
        tools.picked.reset();
        sub->actions().first()->trigger();
        ASSERT_TRUE(tools.picked);
        ASSERT_EQ(tools.picked->ranges.size(), 1);
        EXPECT_EQ(_BCVR2Str(tools.picked->ranges.first()).toStdString(), _BCVR2Str(c.range).toStdString());
        EXPECT_EQ(tools.picked->vols, TVolumes{vols[0]});
    }
}

// In the parallel kind the verses are pasted from the clicked column's Bible.
TEST_F(BibleViewKeys, PasteToEditorTakesTheClickedColumnsBible)
{
    TPasteToEditor tools;
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    // The click falls on the second Bible's label, so the fill must carry vols[1] alone although
    // both Bibles are shown.
    QMenu* menu = ReaderMenuOver(*view, u"(BBB)"_s);
    ASSERT_TRUE(menu);
    auto* sub = menu->findChild<QMenu*>(u"mnuPasteToEditor"_s);
    ASSERT_TRUE(sub);
    Q_EMIT sub->aboutToShow();
    ASSERT_FALSE(tools.fills.isEmpty());
    EXPECT_EQ(tools.fills.last().vols, TVolumes{vols[1]});
}

namespace {

// The reader's data for the cross-reference entries: a fresh user-data
// manager over an emptied user-data folder and the program's configuration,
// which the view reads too; all gone at the end.
class TXrefData {
public:
    // Deletes the user-data folder with everything in it, so this may be used only while the
    // program's folders point to scratch ones. The ini file is removed too, since the tests using
    // this class share one path and would otherwise see each other's settings.
    explicit TXrefData(const QString& iniPath)
    {
        const QString data = GetUserDataFolder();
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(data);
        QFile::remove(iniPath);
        iniFile = std::make_unique<TqVMemIniFileEx>(iniPath);
        g_UserDataManager = std::make_unique<TUserDataManager>();
    }
    ~TXrefData()
    {
        // Taken down in the reverse of the order in which it was set up, so the user-data manager
        // is gone before the configuration.
        g_UserDataManager.reset();
        iniFile.reset();
        qvFileManagerFinalize();
    }
    // The destructor resets globals, so a copy would tear them down while the first object is
    // still in use.
    TXrefData(const TXrefData&) = delete;
    TXrefData& operator=(const TXrefData&) = delete;
};

}  // namespace

// "Add cross-reference": the reader's first one makes the default set; the
// pair chosen in the study tools' window is stored, its set shown in this
// view and the display of cross references switched on; a failure to store
// is told and changes nothing.
TEST_F(BibleViewKeys, AddCrossReferenceStoresThePairTheWindowChose)
{
    TXrefData userData(root->filePath(u"xrefs.ini"_s));
    view->SetIni(iniFile.get());
    const QString section = view->IniSection();
    // The display of cross references starts switched off, so that the check further down can see
    // it being switched on.
    iniFile->WriteBool(section, u"dbv.xrefs"_s, false);
    int redrawn = 0;
    view->OnChapterContentChanged = [&](TfmBibleView*) { ++redrawn; };
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);

    // Unbound, the entry is there but disabled.
    QMenu* menu = ReaderMenuOver(*view, u"loved the world"_s);
    ASSERT_TRUE(menu);
    QAction* add = menu->findChild<QAction*>(u"mnuAddXRef"_s);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), u"Add cross-reference from John 3:16..."_s);
    EXPECT_FALSE(add->isEnabled());

    struct TAsked {
        TVolume* vol;
        TBCV source;
        QString section;
        // The number of sets at the moment the window is asked for, which shows whether the
        // default set was made before or after that.
        int setsThen;
    };
    QList<TAsked> asked;
    TAddXRefChoice answer;
    TScopedStudyToolServices tools{[&] {
        TStudyToolServices services;
        services.AddXRef = [&](TVolume* vol, TBCV source, const QString& s) {
            asked.append({vol, source, s, g_UserDataManager->GetXRefsCount()});
            // Works on a copy, so the prepared answer stays as it was. The default set doesn't
            // exist yet when the test writes its answer, so an accepted answer without a set gets
            // the manager's first one here.
            TAddXRefChoice a = answer;
            if (!a.XRefs && a.OK)
                a.XRefs = g_UserDataManager->GetXRefs(0);
            return a;
        };
        return services;
    }()};
    menu = ReaderMenuOver(*view, u"loved the world"_s);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->findChild<QAction*>(u"mnuAddXRef"_s)->isEnabled());

    const TBCV source = _BCV(V(43, 3, 16)), target = Spanned(V(45, 5, 8), 2);
    answer = {true, nullptr, target, true};
    view->OnHtmlRightClick(130);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].vol, vols[0]);
    EXPECT_EQ(asked[0].source, source);
    EXPECT_EQ(asked[0].section, section);
    EXPECT_EQ(asked[0].setsThen, 1);  // the default set, made before the window
    TBXrefs* mine = g_UserDataManager->GetXRefs(0);
    EXPECT_EQ(mine->Description(), u"My cross-references"_s);
    EXPECT_TRUE(mine->Contains({source, target}));
    // The overlay setting stores the ID of the set, not its description or path.
    EXPECT_EQ(iniFile->ReadString(section, u"dbv.xrefs.overlay.userlist"_s, QString()), mine->ID());
    EXPECT_TRUE(iniFile->ReadBool(section, u"dbv.xrefs"_s, false));
    EXPECT_EQ(redrawn, 1);

    // A set whose table vanished behind the manager's back: told, nothing
    // stored, no set added.
    const QString brokenPath = GetUserDataFolder() + u"broken.xrefs.qvm"_s;
    TBXrefs* broken = g_UserDataManager->CreateNewXRefsFile(u"Broken"_s, brokenPath);
    // A second, temporary object on the same file drops the table, so the manager's own object
    // still counts as a set but can no longer store anything.
    TBXrefs(brokenPath, u"Broken"_s, true, u"xrefs"_s).DeleteSchema();
    QStringList told;
    // The hook records the text and answers at once; a real message box would hold up the test.
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        told += text;
        return IDOK;
    });
    // The last field of an answer tells that references were changed while the window was open. A
    // cancelled window thus still causes one redraw when it is true, and none when it is false.
    const struct {
        const char* name;
        TAddXRefChoice answer;
        QStringList told;
        int redrawn;
    } cases[] = {
        {"cancelled", {false, nullptr, BCV0, false}, {}, 0},
        {"cancelled after the explorer deleted", {false, nullptr, BCV0, true}, {}, 1},
        {"a set that cannot store", {true, broken, _BCV(V(1, 1, 1)), true}, {u"Unexpected error adding cross reference."_s}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        told.clear();
        redrawn = 0;
        view->OnHtmlRightClick(130);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(redrawn, c.redrawn);
        // The default set and the broken one: no case may add a third.
        EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 2);
    }
    EXPECT_EQ(iniFile->ReadString(section, u"dbv.xrefs.overlay.userlist"_s, QString()), mine->ID());
}

// "Delete cross-reference" is offered on a cross reference that one of the
// reader's sets shown in the view holds, and hands the pair and those sets
// to the study tools' window; a set no longer held by the user-data
// manager is never asked.
TEST_F(BibleViewKeys, DeleteCrossReferenceIsOfferedForTheReadersShownSets)
{
    TXrefData userData(root->filePath(u"xrefs.ini"_s));
    view->SetIni(iniFile.get());
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    TRichDoc* doc = view->Document();
    const auto item = TextItemOf(*doc, u"loved the world"_s);
    ASSERT_TRUE(item);
    const TBCV source = _BCV(V(43, 3, 16)), target = Spanned(V(45, 5, 8), 2);
    doc->setTag(*item, DocVocab::XrefItemTag({source, target, _BCVSpan2BCVR(target), source, vols[0]->Title}));
    const QPoint at = PointOfText(*view, u"loved the world"_s);

    TBXrefs* holding = g_UserDataManager->CreateDefaultXRefFile();
    ASSERT_TRUE(holding->AddXRef(source, target));
    TBXrefs* empty = g_UserDataManager->CreateNewXRefsFile(u"Empty"_s, GetUserDataFolder() + u"empty.xrefs.qvm"_s);
    const QString loosePath = root->filePath(u"loose.xrefs.qvm"_s);
    QFile::remove(loosePath);
    TBXrefs loose(loosePath, u"Loose"_s, true, u"xrefs"_s);  // not the manager's
    // The loose set holds the very same pair, so if no entry is offered for it, the reason is that
    // the manager doesn't know the set.
    ASSERT_TRUE(loose.AddXRef(source, target));

    struct TAsked {
        TBCVR pair;
        QList<TBXrefs*> sets;
    };
    QList<TAsked> asked;
    TScopedStudyToolServices tools{[&] {
        TStudyToolServices services;
        services.DeleteXRef = [&](const TBCVR& pair, const QList<TBXrefs*>& sets) {
            asked.append({pair, sets});
            return true;
        };
        return services;
    }()};
    int redrawn = 0;
    view->OnChapterContentChanged = [&](TfmBibleView*) { ++redrawn; };
    // One set that holds the pair is enough for the entry to be offered, even when another shown
    // set is empty.
    const struct {
        const char* name;
        QList<TBXrefs*> overlay;
        bool offered;
    } cases[] = {
        {"a shown set holds it", {empty, holding}, true},
        {"no set shown", {}, false},
        {"the shown set does not hold it", {empty}, false},
        {"a set the manager no longer holds", {&loose}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The overlay is read while the popup is being built, so it is set directly before each
        // build.
        view->ParsingHelper().BFO.xrefsOverlay = c.overlay;
        QMenu* menu = view->BuildReaderPopup(at.x(), at.y(), nullptr);
        ASSERT_TRUE(menu);
        QAction* del = menu->findChild<QAction*>(u"mnuDelXRef"_s);
        // Unlike the entry for adding, this one is left out altogether when it doesn't apply,
        // rather than shown disabled.
        ASSERT_EQ(bool(del), c.offered);
        if (!del)
            continue;
        EXPECT_EQ(del->text(), u"Delete cross-reference to Romans 5:8-10"_s);
        EXPECT_TRUE(del->isEnabled());
        view->OnDeleteXRef();
        // The record is not cleared between cases, so the counts of 1 here hold only while a
        // single case offers the entry.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].pair, (TBCVR{source, target}));
        // The window gets the shown sets of the reader, the empty one included, not just those
        // that hold the pair.
        EXPECT_EQ(asked[0].sets, (QList<TBXrefs*>{empty, holding}));
        // The service returned true, and the view answers that with one redraw of the chapter.
        EXPECT_EQ(redrawn, 1);
    }
    // The last case left a pointer to the loose set in the overlay. That set ends with this test's
    // body, while the view lives until the fixture is destroyed.
    view->ParsingHelper().BFO.xrefsOverlay.clear();
}
