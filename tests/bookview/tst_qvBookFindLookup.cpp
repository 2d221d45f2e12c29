/*
 * Checks how a book view turns a right click, a menu choice, a key or a mouse button into
 * searches, lookups, topic changes, zoom and panning. The first tests call static rule functions
 * of TFmBookView and need no view. The others run on a fixture that writes small module files into
 * a temporary folder, builds the global module manager over them and shows a real view. A popup
 * test first prepares the menu at a point, which fixes the word or reference under it, then fills
 * or triggers the menu and reads the result from item captions or from signal spies.
 */
#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvPanningWindow.h"
#include "qvPrompt.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

// ---- Rules without a view ----

TEST(BookFindLookupRules, SearchScopeOfTagTable)
{
    // Tags 0 to 3 stand for themselves, 10000 to 19999 give 4, 20000 to 29999 give 5, and the
    // other values tried give -1. The pairs sit on both sides of each border, such as 9999 and
    // 10000, so a range moved by one shows up.
    const std::pair<int, int> cases[] = {
        {0, 0},     {1, 1},     {2, 2},     {3, 3},      {4, -1},     {9999, -1}, {10000, 4},
        {10001, 4}, {19999, 4}, {20000, 5}, {29999, 5},  {30000, -1}, {-1, -1},
    };
    for (const auto& [tag, what] : cases) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(TFmBookView::SearchWhatOfTag(tag), what);
    }
}

TEST(BookFindLookupRules, ContextWordAndCaptionLimits)
{
    const QString longWord(250, u'x');
    EXPECT_EQ(TFmBookView::ContextWordFrom(longWord), QString(200, u'x')) << "cut to 200";
    // The carriage return and the line feed each turn into a blank, which is why two blanks stand
    // between "grace" and "and". Blanks and line ends at the outside are dropped.
    EXPECT_EQ(TFmBookView::ContextWordFrom(u"  grace\r\nand peace\n"_s), u"grace  and peace"_s);
    EXPECT_EQ(TFmBookView::ContextWordFrom(u"a\u2029b"_s), u"a b"_s) << "a selection's paragraph end";
    // Blanks first, then 200 more: the cut comes before the trimming.
    EXPECT_EQ(TFmBookView::ContextWordFrom(u"   "_s + longWord).size(), 197);

    // 62 letters and the closing quote make 63 characters, a length that comes back unchanged.
    const QString at63 = QString(62, u'c') + u'"';
    EXPECT_EQ(TFmBookView::LimitMenuCaption(at63), at63);
    // Six characters of opening, 57 letters and four of closing make 67. The shortened caption
    // keeps the first 60, that is the opening and 54 letters, and adds three dots and a quote, so
    // the quotation still closes; the result has 64 characters.
    const QString at64 = u"Find \""_s + QString(57, u'w') + u"\"..."_s;
    ASSERT_EQ(at64.size(), 67);
    EXPECT_EQ(TFmBookView::LimitMenuCaption(at64), at64.left(60) + u"...\""_s);
}

TEST(BookFindLookupRules, ReaderKeyTable)
{
    using K = TFmBookView;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        K::TReaderKeyCommand cmd;
    };
    // The modifiers decide as much as the key does. The keypad flag is ignored for zooming, and
    // plus is accepted with Shift because many keyboards type it that way, but an added Alt
    // cancels the zoom. The rkNone rows are keys that must be left to the editor, such as
    // Ctrl+Left.
    const Case cases[] = {
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, K::rkHistoryBack},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, K::rkHistoryForward},
        {"plain Left moves the caret", Qt::Key_Left, Qt::NoModifier, K::rkNone},
        {"Ctrl+Left moves by word", Qt::Key_Left, ctrl, K::rkNone},
        {"Ctrl+=", Qt::Key_Equal, ctrl, K::rkZoomIn},
        {"Ctrl+Shift+= types plus", Qt::Key_Plus, ctrlShift, K::rkZoomIn},
        {"Ctrl+pad plus", Qt::Key_Plus, ctrl | Qt::KeypadModifier, K::rkZoomIn},
        {"Ctrl+minus", Qt::Key_Minus, ctrl, K::rkZoomOut},
        {"Ctrl+pad minus", Qt::Key_Minus, ctrl | Qt::KeypadModifier, K::rkZoomOut},
        {"minus alone types", Qt::Key_Minus, Qt::NoModifier, K::rkNone},
        {"Ctrl+Alt+minus is no zoom", Qt::Key_Minus, ctrl | Qt::AltModifier, K::rkNone},
        {"Ctrl+Shift+Up", Qt::Key_Up, ctrlShift, K::rkPrevSearchHit},
        {"Ctrl+Shift+Down", Qt::Key_Down, ctrlShift, K::rkNextSearchHit},
        {"Ctrl+Up is no hit move", Qt::Key_Up, ctrl, K::rkNone},
        {"Ctrl+S", Qt::Key_S, ctrl, K::rkSave},
        {"Ctrl+D", Qt::Key_D, ctrl, K::rkAutoDetect},
        {"Ctrl+Shift+D", Qt::Key_D, ctrlShift, K::rkNone},
        {"Ctrl+Shift+U", Qt::Key_U, ctrlShift, K::rkToggleUserModule},
        {"Ctrl+U underlines", Qt::Key_U, ctrl, K::rkNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(K::ReaderKeyCommand(c.key, c.mods), c.cmd);
    }
}

namespace {

QByteArray Rtf(const QString& text)
{
    // The text goes in as it is, without escaping, so a brace or backslash in it would be read as
    // RTF. The blank after the control word ends that word and is not part of the text.
    return "{\\rtf1 " + text.toUtf8() + "}";
}

// Four dictionaries and a commentary: "A&B" and "ccc" hold "Grace" (ccc
// as a morphology dictionary), "ddd" does not, "eee" holds "Peace"; the
// commentary "cmt" has an entry for Genesis 1.
class BookFindLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One folder serves the whole suite and is deleted after its last test. The tests compare
        // captions in English, so the localization has to be set before a view is built.
        langs = new QTemporaryDir;
        qvtest::UseEnglishLocalization(langs->filePath(u"langs"_s));
    }
    static void TearDownTestSuite() { delete langs; }
    static inline QTemporaryDir* langs = nullptr;
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body but still run TearDown, so TearDown
        // has to cope with a view that was never made; resetting an empty optional or pointer does
        // nothing.
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        // The path added further down lies in this test's own temporary folder, so the file
        // manager is finalized both before a test and after it.
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        // The id and the abbreviation differ on purpose, so a test can tell which of them a
        // caption shows, and the ampersand tests its doubling in menus. Faith becomes topic 1 and
        // Grace topic 2.
        Dictionary(u"a.dct.qvm"_s, u"abd"_s, u"A&B"_s, {u"Faith"_s, u"Grace"_s}, false);
        // Here Grace is topic 1, not 2 as in "abd"; the tests rely on these numbers.
        Dictionary(u"c.dct.qvm"_s, u"ccc"_s, u"ccc"_s, {u"Grace"_s}, true);
        Dictionary(u"d.dct.qvm"_s, u"ddd"_s, u"ddd"_s, {u"Hope"_s}, false);
        Dictionary(u"e.dct.qvm"_s, u"eee"_s, u"eee"_s, {u"Peace"_s}, false);
        {
            // The block ends the life of the database object before the module manager is built
            // over the files. Dictionary() gets the same effect by returning.
            const QString p = Path(u"g.cmt.qvm"_s);
            CreateModuleFile(p, TModuleKind::Commentary, {u"Title cmt"_s, QString(), QString(), QString(), u"rtf"_s});
            qvtest::TDb c(p);
            WriteConfigValue(c, u"id"_s, u"cmt"_s);
            // The entry names book 1 and chapter 1 and has zeros in its last two columns. The
            // double-click test expects it to lead to verse 1 of that chapter.
            sql_exec_params(c, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(1, 1, 1, 0, 0)"_s, {});
            sql_exec_params(c, u"insert into content(topic_id, data) values(1, ?)"_s, {Rtf(u"Grace in Genesis"_s)});
        }
        // The modules must be on disk by now, as the manager is created next and its count is
        // checked right after. The folder made known is "prog", the parent of the "Books" folder
        // that holds the files.
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        // Four dictionaries and the commentary. Anyone adding a module to the fixture must change
        // this number and look again at the lookup counts in the tests.
        ASSERT_EQ(gModules->GetCount(), 5);
        view.emplace();
        view->SetIni(&ini);
        // The right-click test takes the point 650, 380 as one without text under it, so another
        // size must keep that true.
        view->resize(700, 400);
        view->CreateTabs(nullptr);
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, because its tabs were selected with module pointers obtained from
        // the manager that is released next.
        view.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
        // This is a static call: the saved tree state does not belong to one view and would
        // otherwise reach the next test.
        TfmBookTopics::ClearSavedTreeState();
    }
    QString Path(const QString& file) const { return QDir::cleanPath(root.filePath(u"prog/Books/"_s + file)); }
    // Writes a dictionary whose subjects become top-level topics numbered from 1 in list order,
    // each with a short text "About ...". The same number serves as id, as sort order and as the
    // key of the content row, so a test can name a topic by its place in the list.
    void Dictionary(const QString& file, const QString& id, const QString& abbrev, const QStringList& subjects,
                    bool morphs)
    {
        const QString p = Path(file);
        // The module file is created next and needs its folder.
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, TModuleKind::Dictionary, {u"Title "_s + id, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"abbrev"_s, abbrev);
        if (morphs)
            WriteConfigValue(db, u"morph"_s, u"1"_s);
        for (int i = 0; i < subjects.size(); ++i) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s,
                            {i + 1, subjects[i], i + 1});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {i + 1, Rtf(u"About "_s + subjects[i])});
        }
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    // The reader shows text (a link with tag when given) and the point of
    // the character at offset in the viewport.
    QPoint ShowText(const QString& before, const QString& link, const QString& tag, int offset)
    {
        // The text goes straight into the reader's document, past the topic display, so the view's
        // current module and topic stay what they were.
        view->reader->Clear();
        TRichDoc* doc = view->reader->Document();
        doc->appendText(doc->root(), before, rvsDefaultNormal, rvsDefaultPara, TRichStart::NewParagraph);
        if (!link.isEmpty())
            doc->appendText(doc->root(), link, rvsDefaultJump, rvsDefaultPara, TRichStart::Continue, tag);
        // The rectangle below is in viewport coordinates, so the scroll position has to be settled
        // before it is read.
        view->reader->verticalScrollBar()->setValue(0);
        QTextCursor c(doc);
        c.setPosition(offset);
        const QRect r = view->reader->cursorRect(c);
        // The caret rectangle stands in front of the character at offset; three pixels to its
        // right the point falls on the character itself. In "Amazing grace" offset 10 gives a
        // point on the "a" of "grace".
        return QPoint(r.right() + 3, r.center().y());
    }
    // The command items of a menu (captions and tags), the labels and
    // disabled items as "-caption".
    static QStringList Items(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions()) {
            // Separators are tested first because they are actions too, with an enabled state of
            // their own, and would otherwise be listed as captions.
            if (a->isSeparator())
                out.append(u"|"_s);
            else if (!a->isEnabled())
                out.append(u"-"_s + a->text());
            else
                out.append(a->text() + u"="_s + a->data().toString());
        }
        return out;
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    // The view is given a plain pointer to ini, so ini is declared before it and outlives it.
    std::optional<TFmBookView> view;
};

}  // namespace

// The Lookup menu lists the dictionaries that hold the word, each once and
// in the manager's order, with the hint last, however often it opens; a
// choice with Ctrl held asks to use this view first.
TEST_F(BookFindLookupTest, LookupListsOnlyDictionariesThatHitEachOnce)
{
    TModules mods = gModules->Modules();
    mods.append(Mod(u"abd"_s));  // a module twice is still listed once
    // The lower-case word finds the subject "Grace". "ddd" and "eee" have no such subject and drop
    // out, and the second mention of "abd" adds nothing, which leaves two hits.
    const QList<TFmBookView::TLookupHit> hits = TFmBookView::LookupDictionaries(mods, u"grace"_s, false, false);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].md, Mod(u"abd"_s));
    EXPECT_EQ(hits[0].tid, 2);
    // Qt menus take a single ampersand as the mark of a shortcut letter, so it is doubled to show
    // as one.
    EXPECT_EQ(hits[0].caption, u"A&&B (Grace)"_s);
    EXPECT_EQ(hits[1].md, Mod(u"ccc"_s));
    // An empty word finds nothing, even with both flags set.
    EXPECT_TRUE(TFmBookView::LookupDictionaries(mods, QString(), true, true).isEmpty());
    EXPECT_TRUE(TFmBookView::LookupDictionaries(mods, u"nowhere"_s, false, false).isEmpty());

    // The view shows a dictionary without the word, so the hits cannot come from the module on
    // show.
    ASSERT_TRUE(view->SelectTab(Mod(u"eee"_s)));
    view->PrepareReaderPopup(ShowText(u"Amazing grace"_s, QString(), QString(), 10));
    ASSERT_EQ(view->ContextWord(), u"grace"_s);
    EXPECT_TRUE(view->cmdLookup->isEnabled());
    EXPECT_EQ(view->cmdLookup->title(), u"Lookup \"grace\" in"_s);
    // The second round shows that filling the menu replaces the old items: two dictionaries and
    // the hint stay three actions instead of growing.
    for (int round = 0; round < 2; ++round) {
        view->cmdLookupPopup(view->cmdLookup);
        const QList<QAction*> items = view->cmdLookup->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0]->text(), u"A&&B (Grace)"_s);
        EXPECT_EQ(items[1]->text(), u"ccc (Grace)"_s);
        // This compares the action itself and not its caption: the hint is one lasting object, so
        // emptying the menu must not delete it.
        EXPECT_EQ(items[2], view->lblLookupHint);
    }
    QSignalSpy looked(&*view, &TFmBookView::OnLookupWord);
    // The handler is called directly, with the modifiers as an argument, so no key has to be held.
    // The topic numbers are those of Grace: 1 in "ccc" and 2 in "abd".
    view->OnLookupModuleClick(Mod(u"ccc"_s), 1, Qt::ControlModifier);
    view->OnLookupModuleClick(Mod(u"abd"_s), 2, Qt::NoModifier);
    ASSERT_EQ(looked.count(), 2);
    EXPECT_EQ(looked[0][1].value<TModule*>(), Mod(u"ccc"_s));
    EXPECT_EQ(looked[0][3].toString(), u"grace"_s);
    EXPECT_TRUE(looked[0][4].toBool()) << "Ctrl: this view first";
    EXPECT_FALSE(looked[1][4].toBool());
}

// A verse link makes the Find menu a reference search for its range; plain
// text searches the word; a click inside the selection keeps it as the word.
TEST_F(BookFindLookupTest, RightClickTakesAReferenceTheWordOrTheSelection)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"eee"_s)));
    QSignalSpy searched(&*view, &TFmBookView::OnBookSearch);
    QSignalSpy bible(&*view, &TFmBookView::OnBibleSearch);

    // The link's text says nothing of a verse; the reference comes from its tag, where 43.3.16 is
    // book 43, chapter 3, verse 16. Offset 6 is the "l" of "link", past the four characters of
    // "See ".
    view->PrepareReaderPopup(ShowText(u"See "_s, u"a link"_s, u"qv://bible.*?43.3.16"_s, 6));
    EXPECT_EQ(view->ContextTag(), u"John 3:16"_s);
    EXPECT_EQ(view->cmdFind->title(), u"Find \"John 3:16\"..."_s);
    view->cmdFindPopup();
    view->OnBookSearchClick(2, u"All modules"_s, true);
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched[0][1].toString(), u"John 3:16"_s);
    // The signal also carries the module on show, which a search of the current module needs.
    EXPECT_EQ(searched[0][2].value<TModule*>(), Mod(u"eee"_s));
    EXPECT_TRUE(searched[0][5].toBool()) << "a reference search";
    EXPECT_EQ(searched[0][6].toInt(), 2);

    // A link elsewhere is no reference: the word under it is searched.
    view->PrepareReaderPopup(ShowText(u"See "_s, u"website"_s, u"https://example.org"_s, 6));
    EXPECT_TRUE(view->ContextTag().isEmpty());
    EXPECT_EQ(view->cmdFind->title(), u"Find \"website\"..."_s);

    // The point is kept because it is used again below with a selection. Calling ShowText a second
    // time would rebuild the text and lose that selection.
    const QPoint onPeace = ShowText(u"Peace be with you"_s, QString(), QString(), 2);
    view->PrepareReaderPopup(onPeace);
    EXPECT_EQ(view->ContextWord(), u"Peace"_s);
    EXPECT_TRUE(view->ContextTag().isEmpty());
    EXPECT_EQ(view->cmdFindInBible->text(), u"Find \"Peace\" in Bible..."_s);
    view->cmdFindPopup();
    view->OnBookSearchClick(0, u"Current module"_s, false);
    ASSERT_EQ(searched.count(), 2);
    EXPECT_EQ(searched[1][1].toString(), u"Peace"_s);
    EXPECT_FALSE(searched[1][5].toBool());
    view->cmdFindInBible->trigger();
    ASSERT_EQ(bible.count(), 1);
    EXPECT_EQ(bible[0][1].toString(), u"Peace"_s);

    // Inside a selection: the selection stays and is the word.
    QTextCursor sel(view->reader->document());
    sel.setPosition(0);
    // Anchor 0 and position 8 select "Peace be", and the kept point, on the third letter, lies
    // inside it. The word is therefore the whole selection and not just "Peace".
    sel.setPosition(8, QTextCursor::KeepAnchor);
    view->reader->setTextCursor(sel);
    view->PrepareReaderPopup(onPeace);
    EXPECT_TRUE(view->reader->textCursor().hasSelection());
    EXPECT_EQ(view->ContextWord(), u"Peace be"_s);
    // Outside it: the caret goes to the click, the word under it counts.
    view->PrepareReaderPopup(ShowText(u"Peace be with you"_s, QString(), QString(), 12));
    EXPECT_FALSE(view->reader->textCursor().hasSelection());
    EXPECT_EQ(view->ContextWord(), u"with"_s);

    // Nothing under the mouse: the items stay disabled.
    view->PrepareReaderPopup(QPoint(650, 380));
    // The clicks before this one had enabled the items, so an empty spot has to switch them off
    // again.
    EXPECT_FALSE(view->cmdFind->isEnabled());
    EXPECT_FALSE(view->cmdLookup->isEnabled());
    EXPECT_FALSE(view->cmdFindInBible->isEnabled());
}

// Without saved sets the Find menu says so with a disabled item and still
// offers every other scope; saved sets and layouts follow with their tags.
TEST_F(BookFindLookupTest, FindMenuScopesAndTags)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"eee"_s)));
    view->PrepareReaderPopup(ShowText(u"Peace"_s, QString(), QString(), 2));
    view->cmdFindPopup();
    const QStringList none = Items(view->cmdFind);
    // The tags do not follow the menu's order: 0 and 2 come before 1 and 3. They name a scope for
    // SearchWhatOfTag, not a position, so items can move without changing their tags.
    const QStringList expected{u"-Which modules do you want to search?"_s,
                               u"|"_s,
                               u"Current module=0"_s,
                               u"All modules=2"_s,
                               u"|"_s,
                               u"-All modules of this Book search saved set"_s,
                               u"Select modules to search (Save Book search set)...=1"_s,
                               u"-No Book search saved set"_s,
                               u"|"_s,
                               u"-All modules of this Book view set"_s,
                               u"All modules of active Book view=3"_s};
    // Built-in layouts may follow the last label.
    ASSERT_GE(none.size(), expected.size()) << none.join(u" ; "_s).toStdString();
    // Just the beginning is compared, as more entries may come after it.
    EXPECT_EQ(none.mid(0, expected.size()), expected) << none.join(u" ; "_s).toStdString();

    // The sets are written after the menu was first opened, so they appear only if each opening
    // reads the settings afresh.
    ini.WriteString(u"SETS.Greek"_s, u"Tab1"_s, u"abd"_s);
    ini.WriteString(u"SETS.Hebrew"_s, u"Tab1"_s, u"ccc"_s);
    view->cmdFindPopup();
    const QStringList two = Items(view->cmdFind);
    EXPECT_FALSE(two.contains(u"-No Book search saved set"_s));
    // Saved sets are numbered from 10000 in the order listed. The index is -1 when the item is
    // missing, so the assertion has to come before the look at the next entry.
    const qsizetype greek = two.indexOf(u"Greek=10000"_s);
    ASSERT_GE(greek, 0) << two.join(u" ; "_s).toStdString();
    EXPECT_EQ(two.value(greek + 1), u"Hebrew=10001"_s);

    QSignalSpy searched(&*view, &TFmBookView::OnBookSearch);
    for (QAction* a : view->cmdFind->actions())
        if (a->text() == u"Hebrew"_s)
            a->trigger();
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched[0][3].toString(), u"Hebrew"_s) << "the set's name";
    // The Hebrew item's tag 10001 falls in the range 10000 to 19999, which SearchWhatOfTag turns
    // into 4. The receiver gets that kind and the set's name.
    EXPECT_EQ(searched[0][6].toInt(), 4);
    // A reopened menu holds each item once.
    view->cmdFindPopup();
    EXPECT_EQ(Items(view->cmdFind), two);
}

// The tree's menu offers Find, Lookup and "Find in Bible" for a dictionary
// topic's subject, and "Find Morphology" for a morphology dictionary only.
TEST_F(BookFindLookupTest, TreeMenuSearchesTheTopicsSubject)
{
    QTreeView* vt = view->fmTopics->vt;
    QSignalSpy bible(&*view, &TFmBookView::OnBibleSearch);

    ASSERT_TRUE(view->SelectTab(Mod(u"abd"_s)));
    // Topic 1, Faith, is on show while the menu opens over topic 2. The word must come from the
    // node under the mouse, not from the topic displayed.
    view->DisplayTopic(1);
    const QRect grace = vt->visualRect(view->fmTopics->Model()->FindTopic(2));
    ASSERT_TRUE(view->PrepareTopicsTreeMenu(grace.center()));
    EXPECT_EQ(view->ContextWord(), u"Grace"_s);
    EXPECT_TRUE(view->cmdFindTree->isVisible());
    EXPECT_TRUE(view->cmdLookupTree->menuAction()->isVisible());
    EXPECT_EQ(view->cmdFindInBibleTree->text(), u"Find \"Grace\" in Bible..."_s);
    EXPECT_FALSE(view->cmdFindMorphInBible->isVisible());
    view->cmdLookupPopup(view->cmdLookupTree);
    // The tree's own Lookup menu is filled by the same routine as the reader's: two dictionaries
    // and the hint.
    EXPECT_EQ(view->cmdLookupTree->actions().size(), 3);

    ASSERT_TRUE(view->SelectTab(Mod(u"ccc"_s)));
    view->DisplayTopic(1);
    const QRect morph = vt->visualRect(view->fmTopics->Model()->FindTopic(1));
    ASSERT_TRUE(view->PrepareTopicsTreeMenu(morph.center()));
    ASSERT_TRUE(view->cmdFindMorphInBible->isVisible());
    // For a morphology search the subject gets the prefix "m/"; the ordinary Bible search below
    // sends the bare subject.
    EXPECT_EQ(view->cmdFindMorphInBible->text(), u"Find Morphology \"m/Grace\" in Bible..."_s);
    view->cmdFindMorphInBible->trigger();
    view->cmdFindInBibleTree->trigger();
    ASSERT_EQ(bible.count(), 2);
    EXPECT_EQ(bible[0][1].toString(), u"m/Grace"_s);
    EXPECT_EQ(bible[1][1].toString(), u"Grace"_s);

    // A commentary's entries offer none of them.
    ASSERT_TRUE(view->SelectTab(Mod(u"cmt"_s)));
    view->DisplayTopic(1);
    const QModelIndex entry = view->fmTopics->Model()->FindTopic(1);
    ASSERT_TRUE(entry.isValid());
    // The return value is not checked here; what counts is that the search items are hidden again
    // after the dictionary tabs had shown them.
    view->PrepareTopicsTreeMenu(vt->visualRect(entry).center());
    EXPECT_FALSE(view->cmdFindTree->isVisible());
    EXPECT_FALSE(view->cmdFindInBibleTree->isVisible());
}

// Keys of the reader: Alt+Left goes back in the history, Ctrl+minus zooms
// out; both are consumed.
TEST_F(BookFindLookupTest, ReaderKeysReachTheViewsCommands)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"abd"_s)));
    // Showing two topics in turn gives the history a step to go back to; Alt+Right then needs the
    // step that Alt+Left took.
    view->DisplayTopic(1);
    view->DisplayTopic(2);
    ASSERT_EQ(view->CurTopicID(), 2);
    view->reader->setFocus();
    QTest::keyClick(view->reader, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(view->CurTopicID(), 1);
    QTest::keyClick(view->reader, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(view->CurTopicID(), 2);
    const int ppi = view->Ppi();
    QTest::keyClick(view->reader, Qt::Key_Minus, Qt::ControlModifier);
    // The zoom is seen as a changed resolution; the size of the step is left open.
    EXPECT_NE(view->Ppi(), ppi);
}

// The tree's key-up: Alt+Left and Alt+Right walk the history; any other
// key shows the focused topic only with Ctrl, Shift and Alt all up and not
// for Alt itself (so a node reached with Ctrl held shows when Ctrl is let
// go). Keys go through the tree (which moves its current node first) or
// straight to the handler with topic 2 focused quietly; clicks show the
// clicked topic unless Ctrl is held.
TEST_F(BookFindLookupTest, TreeKeyUpAndClicksFollowTheKeyTable)
{
    QTreeView* vt = view->fmTopics->vt;
    // Focus, real key events and clicks at node positions need a window that is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*view));
    ASSERT_TRUE(view->SelectTab(Mod(u"abd"_s)));
    TBookTopicsModel* m = view->fmTopics->Model();
    enum TVia { Tree, Handler, Click };
    struct Case {
        const char* name;
        TVia via;
        int key;
        Qt::KeyboardModifiers mods;
        bool back;  // start one step back in the history (topic 2)
        int shown;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, alt = Qt::AltModifier;
    // The dictionary has two topics, so End and Down both lead to topic 2. A row with 1 in its
    // last column expects no change, apart from Alt+Right, which starts on topic 2 and returns to
    // 1.
    const Case cases[] = {
        {"Down shows the next topic", Tree, Qt::Key_Down, none, false, 2},
        {"End shows the last topic", Tree, Qt::Key_End, none, false, 2},
        {"Ctrl+Down only moves", Tree, Qt::Key_Down, Qt::ControlModifier, false, 1},
        {"Shift+Down only moves", Tree, Qt::Key_Down, Qt::ShiftModifier, false, 1},
        {"Alt+Left goes back", Tree, Qt::Key_Left, alt, false, 2},
        {"Alt+Right goes forward", Tree, Qt::Key_Right, alt, true, 1},
        {"Return shows the focused topic", Handler, Qt::Key_Return, none, false, 2},
        {"a pad key shows it", Handler, Qt::Key_Down, Qt::KeypadModifier, false, 2},
        {"Alt itself", Handler, Qt::Key_Alt, none, false, 1},
        {"Ctrl let go", Handler, Qt::Key_Control, none, false, 2},
        {"Alt+Down", Handler, Qt::Key_Down, alt, false, 1},
        {"Ctrl+Shift+Down", Handler, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, false, 1},
        {"a click shows the clicked topic", Click, 0, none, false, 2},
        {"a click with Ctrl only selects", Click, 0, Qt::ControlModifier, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Showing 2 and then 1 puts every case on the same footing: topic 1 on show with topic 2
        // one step behind it. One step back leaves topic 2 on show with topic 1 ahead.
        view->DisplayTopic(2);
        view->DisplayTopic(1);
        if (c.back)
            view->cmdHistoryPrevClick();
        const int start = view->CurTopicID();
        ASSERT_EQ(start, c.back ? 2 : 1);
        // The tree's current node must match the topic on show, or an arrow key would start from
        // the wrong place.
        ASSERT_EQ(vt->currentIndex(), m->FindTopic(start));
        vt->setFocus();
        switch (c.via) {
        case Tree: {
            // The key alone, its modifiers held throughout.
            QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
            QKeyEvent release(QEvent::KeyRelease, c.key, c.mods);
            QApplication::sendEvent(vt, &press);
            QApplication::sendEvent(vt, &release);
            break;
        }
        case Handler: {
            // With the selection model's signals blocked, moving the current node to topic 2
            // cannot show that topic by itself. Whatever is shown afterwards is the work of the
            // key-up handler called below.
            const QSignalBlocker quiet(vt->selectionModel());
            vt->selectionModel()->setCurrentIndex(m->FindTopic(2), QItemSelectionModel::ClearAndSelect);
            view->fmTopicsvtKeyUp(c.key, c.mods);
            break;
        }
        case Click:
            QTest::mouseClick(vt->viewport(), Qt::LeftButton, c.mods, vt->visualRect(m->FindTopic(2)).center());
            break;
        }
        EXPECT_EQ(view->CurTopicID(), c.shown);
    }
}

// A double click on a commentary entry sends the Bible view to its verse;
// on a dictionary topic it sends nothing.
TEST_F(BookFindLookupTest, TreeDoubleClickJumpsOnlyFromACommentary)
{
    QTreeView* vt = view->fmTopics->vt;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*view));
    QSignalSpy jumped(&*view, &TFmBookView::OnBookVerseClick);
    // The number is the count of jumps expected from one double click: none for the dictionary,
    // one for the commentary.
    const std::pair<const char*, int> cases[] = {{"abd", 0}, {"cmt", 1}};
    for (const auto& [id, jumps] : cases) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(view->SelectTab(Mod(QString::fromLatin1(id))));
        view->DisplayTopic(1);
        const QModelIndex node = view->fmTopics->Model()->FindTopic(1);
        ASSERT_TRUE(node.isValid());
        // Selecting the tab and showing the topic come before this, so a signal they might send is
        // not counted as the double click's.
        jumped.clear();
        QTest::mouseDClick(vt->viewport(), Qt::LeftButton, Qt::NoModifier, vt->visualRect(node).center());
        ASSERT_EQ(jumped.count(), jumps);
        if (jumps) {
            // The entry covers the whole chapter, and the jump goes to its first verse, Genesis
            // 1:1.
            EXPECT_EQ(jumped[0][1].toInt(), _VerseFromBCV(_BCV(uint8_t(1), uint8_t(1), uint8_t(1))));
        }
    }
}

// The middle button pans a reader that can scroll, and does nothing in one
// that cannot; the next click ends panning and goes no further.
TEST_F(BookFindLookupTest, MiddleButtonPansOnlyAReaderThatScrolls)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*view));
    QWidget* port = view->reader->viewport();
    ShowText(u"short"_s, QString(), QString(), 0);
    QTest::mousePress(port, Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(PanningWindowOf(view->reader)->IsPanning());

    // 12,000 characters in a view 400 pixels high; the next assertion makes sure the scroll bar
    // has a range before panning is tried.
    ShowText(QString(u"Grace "_s).repeated(2000), QString(), QString(), 0);
    ASSERT_GT(view->reader->verticalScrollBar()->maximum(), 0);
    QTest::mousePress(port, Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
    TPanningWindow* pan = PanningWindowOf(view->reader);
    ASSERT_TRUE(pan->IsPanning());
    // The text wraps to the width, so up and down is the one direction offered.
    EXPECT_EQ(pan->PanOptions(), int(poVertical));
    const int top = view->reader->verticalScrollBar()->value();
    // The position is given in screen coordinates, 40 pixels below the press. The direct call
    // moves the text without waiting for a timer, and a pointer below the start scrolls down.
    pan->UpdateAt(port->mapToGlobal(QPoint(20, 60)));
    EXPECT_GT(view->reader->verticalScrollBar()->value(), top);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_FALSE(pan->IsPanning());
}
