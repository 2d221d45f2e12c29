// The Bible search view offscreen, over three small text Bibles: the query
// box, the scope, what the reader does with the hits, the settings, the
// history and the statistics links.
#include "qvAddVersePopup.h"
#include "qvBibleSearchView.h"
#include "qvCopyVerses.h"
#include "qvMemIniFile.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvSearchInput.h"
#include "qvQtColors.h"
#include "qvRangeBoxDelegate.h"
#include "qvSearchRanges.h"
#include "qvTestBibles.h"
#include "qvVerseListRender.h"
#include "uDataModPopupVerses.h"
#include "uFrmDefineRanges.h"
#include "uUtils2.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The section the fixture's view reads its settings from. Tests that need a stored value write it
// here and then load the settings again or build another view.
const QString kSection = u"tlbx._search_view_1"_s;

// The folder with the three Bibles is written once for all tests, while the volume manager and the
// view are made anew for each, so volumes and view state do not carry over from one test to the
// next.
class BibleSearchView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {u"AAA"_s, u"BBB"_s, u"CCC"_s});
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override
    {
        // Comes before the view, because the view looks up its Bibles through the manager.
        qvtest::StartVolumeManager(root->path());
        // A global that is made once and then left in place for the tests that follow.
        if (!dataModPopupVerses)
            dataModPopupVerses = new TdataModPopupVerses();
        view = std::make_unique<TfmBibleSearch>(nullptr, iniFile.get());
        // Makes AAA the current Bible, the one a search uses when its scope names no other.
        view->OnGetSearchVolume = [this] {
            TfmBibleSearch::TSearchVolumeInfo info;
            info.vol = Vol(u"AAA"_s);
            return info;
        };
        view->LoadSettings(iniFile.get(), kSection);
        view->resize(420, 500);
    }
    void TearDown() override
    {
        // The view goes first, since its results hold pointers to volumes of the manager stopped
        // next.
        view.reset();
        qvtest::StopVolumeManager();
    }
    // Looked up on each call and not kept, because the manager, and with it each volume, is
    // replaced between tests.
    static TVolume* Vol(const QString& title) { return g_volMgr->volumeFromTitle(title); }
    // Gives null when no child has this name and type. Most tests use the result at once, so a
    // renamed widget ends in a crash and not in a failed check.
    template <class T> T* Child(const QString& name) const { return view->findChild<T*>(name); }

    // One Bible's results: hits at these verses, the first with a span.
    void ShowHits(const QList<QPair<int, int>>& hits)
    {
        auto sr = std::make_unique<TSearchResults>(Vol(u"AAA"_s), nullptr, u"AAA"_s);
        for (const auto& [vi, span] : hits) {
            auto rec = std::make_unique<TBSearchRec>();
            rec->vi = vi;
            // The number of verses the hit reaches past its first: verse 3 with span 2 covers
            // verses 3 to 5.
            rec->span = quint16(span);
            sr->AddHit(std::move(rec));
        }
        // Filled by push_back because a vector of unique pointers cannot be built from an
        // initializer list.
        std::vector<std::unique_ptr<TSearchResults>> v;
        v.push_back(std::move(sr));
        view->Model()->SetResults(std::move(v));
        // Rows inside a closed branch have no rectangle, and many tests click or open menus at the
        // place of a hit.
        view->Tree()->expandAll();
    }
    // The tree has three levels: Bible, book, hit. This is the first book of the first Bible.
    QModelIndex Book() const { return view->Model()->index(0, 0, view->Model()->index(0, 0)); }
    QModelIndex Hit(int row) const { return view->Model()->index(row, 0, Book()); }
    QStringList MenuTexts(QMenu* m) const
    {
        QStringList t;
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                t.append(a->text());
        return t;
    }
    // Finds an action by object name, since captions depend on the language. Gives null when the
    // menu lacks it.
    QAction* MenuAction(QMenu* m, const QString& name) const
    {
        for (QAction* a : m->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    }

    static QTemporaryDir* root;
    std::unique_ptr<TfmBibleSearch> view;
};
QTemporaryDir* BibleSearchView::root = nullptr;

}  // namespace

TEST(SearchInput, OperatorWordsAreMarkedUnlessEscaped)
{
    struct Case {
        QString text;
        QStringList marked;
    };
    // Only whole operator words are marked, in either case, and a backslash in front prevents it.
    // Of a morphology code just the "m/" is marked, and a Strong's number is not marked at all.
    const Case cases[] = {
        {u"jesus and christ"_s, {u"and"_s}},
        {u"jesus \\and christ"_s, {}},
        {u"love NEAR faith OR hope"_s, {u"NEAR"_s, u"OR"_s}},
        {u"android nearly"_s, {}},
        {u"m/N-* and g26"_s, {u"m/"_s, u"and"_s}},
        {u"(a xor b) nxt c tr d"_s, {u"xor"_s, u"nxt"_s, u"tr"_s}},
    };
    for (const Case& c : cases) {
        QStringList got;
        // The marks are turned back into text through their start and length, so a wrong offset
        // shows up as a wrong word.
        for (const TInputMark& m : MarkReservedWords(c.text, true, true))
            got.append(c.text.mid(m.start, m.length));
        EXPECT_EQ(got, c.marked) << c.text.toStdString();
    }
}

TEST(SearchInput, OperatorButtonsInsertAtTheSelection)
{
    struct Case {
        QString text;
        // The length is negative for a selection made backwards: start 3 with length -3 is the
        // text from 0 to 3.
        int start, length;
        QString op, result;
        int caret;
    };
    // An operator gets a space on each side, but one already in front is not doubled. Brackets and
    // quotes go around a selection. Without one the caret lands inside the pair: "love {}" with
    // caret 6 is between the braces. "m/" gets no space after it, so the code can be typed
    // straight on.
    const Case cases[] = {
        {u"love"_s, 4, 0, u"AND"_s, u"love AND "_s, 9},
        {u"love "_s, 5, 0, u"OR"_s, u"love OR "_s, 8},
        {u""_s, 0, 0, u"NOT"_s, u"NOT "_s, 4},
        {u"love"_s, 4, 0, u"m/"_s, u"love m/"_s, 7},
        {u"a b"_s, 0, 3, u"("_s, u"(a b) "_s, 6},
        {u"a b"_s, 3, -3, u"\""_s, u"\"a b\" "_s, 6},
        {u"love"_s, 4, 0, u"{"_s, u"love {}"_s, 6},
        {u"a b"_s, 1, 0, u"NEARv"_s, u"a NEARv  b"_s, 8},
    };
    for (const Case& c : cases) {
        const TInsertResult r = InsertOperator(c.text, c.start, c.length, c.op);
        EXPECT_EQ(r.text, c.result) << c.text.toStdString() << " " << c.op.toStdString();
        EXPECT_EQ(r.caret, c.caret) << c.text.toStdString() << " " << c.op.toStdString();
    }
}

TEST(SearchInput, HistoryCaptionsOfFiftyCharactersAreCut)
{
    const QString d = u"KJV"_s;  // " (KJV)" is 6 characters
    const QString p44(44, u'x'), p43(43, u'x');
    // 44 characters and the 6 of " (KJV)" make 50, which gets the dots. With 43 the caption has 49
    // and stays as it is.
    EXPECT_EQ(HistoryCaption(p44, {d}), p44 + u" (KJV)..."_s);
    EXPECT_EQ(HistoryCaption(p43, {d}), p43 + u" (KJV)"_s);
    EXPECT_EQ(HistoryCaption(u"love"_s, {u"A"_s, u"B"_s}), u"love (A, B)"_s);
}

// Regression: the box's mark painter was a child of the box's first
// document; a document given to the box later freed it, and the next marks
// went through a dangling pointer. The marks reach the new document.
TEST(SearchInput, MarksReachADocumentGivenToTheBoxLater)
{
    TSearchInputBox box;
    auto* doc = new QTextDocument(&box);
    // A plain text edit accepts a document only when its layout is of this class.
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    box.setDocument(doc);  // the box frees its own first document
    ASSERT_EQ(box.document(), doc);
    box.setPlainText(u"a and b"_s);
    box.SetMarks({TInputMark{2, 3}}, Qt::red);
    // The marks live in the block's layout and not in the text's own formats, so they are read
    // from there.
    const QList<QTextLayout::FormatRange> marks = box.document()->firstBlock().layout()->formats();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].start, 2);
    EXPECT_EQ(marks[0].length, 3);
}

TEST_F(BibleSearchView, TypingOverThePromptLeavesOnlyTheLetter)
{
    // The prompt is real text in the box. InputText() therefore returns it, while Query() reports
    // an empty query.
    EXPECT_EQ(view->InputText(), view->Prompt());
    EXPECT_TRUE(view->Query().isEmpty());
    TSearchInputBox* box = view->InputBox();
    // With the caret at the end, typing that merely added to the text would leave the prompt in
    // front of the letter.
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, u"x"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->InputText(), u"x"_s);
    EXPECT_EQ(view->Query(), u"x"_s);
}

TEST_F(BibleSearchView, OperatorWordsAreMarkedInTheBoxAfterTheChange)
{
    view->SetQuery(u"jesus and christ"_s);
    // The marks are set after the change and not during it, so the event loop has to run before
    // they are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(view->InputBox()->Marks().size(), 1);
    // "jesus " takes 6 characters, so "and" starts at 6 and is 3 long.
    EXPECT_EQ(view->InputBox()->Marks()[0], (TInputMark{6, 3}));
    view->SetQuery(u"jesus \\and christ"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->InputBox()->Marks().isEmpty());
}

TEST_F(BibleSearchView, InvalidQueriesTintTheParsedBox)
{
    struct Case {
        bool regex;
        QString query;
        bool invalid;
    };
    // "an" is an ordinary word, but one more letter makes it an operator without operands. That is
    // a state a reader passes through while typing "and faith".
    const Case cases[] = {
        {true, u"a("_s, true}, {true, u"\\d+"_s, false}, {false, u"an"_s, false}, {false, u"and"_s, true},
        {false, u"love and faith"_s, false}, {false, u"love and (faith"_s, true},
    };
    for (const Case& c : cases) {
        (c.regex ? Child<QRadioButton>(u"optRegEx"_s) : Child<QRadioButton>(u"optBoolean"_s))->setChecked(true);
        // Set after the mode, because the same text can be valid in one mode and invalid in the
        // other.
        view->SetQuery(c.query);
        EXPECT_EQ(view->ParsedInvalid(), c.invalid) << c.query.toStdString();
        // A Boolean query that cannot be read shows no reading at all, not
        // the one of the text typed before.
        if (c.invalid && !c.regex) {
            EXPECT_TRUE(view->ParsedBox()->toPlainText().isEmpty()) << view->ParsedBox()->toPlainText().toStdString();
        }
        if (!c.invalid) {
            // Only the first word of the query is looked for, as the rest of the reading carries
            // the box's own wording.
            EXPECT_TRUE(view->ParsedBox()->toPlainText().contains(c.query.section(u' ', 0, 0)))
                << view->ParsedBox()->toPlainText().toStdString();
        }
    }
}

TEST_F(BibleSearchView, ScopeFallsBackToTheCurrentBibleAndKeepsSetOrder)
{
    iniFile->WriteString(kSection, u"dsv.search.bibles.single"_s, u"NotInstalled"_s);
    view->SetSearchWhichVolume(swvSingle);
    EXPECT_EQ(view->GetSearchVolumes(), TVolumes{Vol(u"AAA"_s)});
    // The fallback changes the stored choice as well, not just the list returned for this search.
    EXPECT_EQ(view->SearchWhichVolume(), swvCurrent);

    iniFile->WriteString(u"Bibles.Sets"_s, u"NT"_s, u"CCC,BBB"_s);
    // Holds the opposite order on purpose. The Bibles must come in the order of the set itself,
    // and this helper key must not be listed as a set in the menu.
    iniFile->WriteString(u"Bibles.Sets"_s, u"NT._order_"_s, u"BBB,CCC"_s);
    iniFile->WriteString(kSection, u"dsv.search.bibles.user.set.name"_s, u"NT"_s);
    view->SetSearchWhichVolume(swvSavedSet);
    EXPECT_EQ(view->GetSearchVolumes(), (TVolumes{Vol(u"CCC"_s), Vol(u"BBB"_s)}));
    EXPECT_EQ(view->GetSearchVolumesDescription(), Vol(u"CCC"_s)->Description + u", "_s + Vol(u"BBB"_s)->Description);

    // The saved-set submenu lists sets only, and checks the one in use.
    view->PrepareScopeMenu();
    QMenu* sets = view->ScopeMenu()->findChild<QMenu*>(u"cmdSearchSavedSet"_s);
    ASSERT_TRUE(sets);
    EXPECT_EQ(MenuTexts(sets), QStringList{u"NT"_s});
    EXPECT_TRUE(sets->actions()[0]->isChecked());

    view->SetSearchWhichVolume(swvAll);
    EXPECT_EQ(view->GetSearchVolumes().size(), 3);
    // For all Bibles a fixed caption is given instead of a list of every description.
    EXPECT_EQ(view->GetSearchVolumesDescription(), u"All Bibles"_s);
}

TEST_F(BibleSearchView, ANearHitIsCopiedAddedAndPastedAsTheRulesSay)
{
    ShowHits({{3, 2}, {9, 0}});
    const QRect r = view->Tree()->visualRect(Hit(0));
    // The caller owns the menu that BuildTreeMenu returns.
    std::unique_ptr<QMenu> menu(view->BuildTreeMenu(r.center()));
    ASSERT_TRUE(menu);
    QSignalSpy added(view.get(), &TfmBibleSearch::OnPasteVersesToList);

    // Added to the list: the whole range (span 2).
    MenuAction(menu.get(), u"mnuPasteOne"_s)->trigger();
    ASSERT_EQ(added.size(), 1);
    // One number carries both parts: the span in the upper 16 bits and the first verse in the
    // lower 16.
    EXPECT_EQ(added[0][1].value<QList<quint32>>(), QList<quint32>{(2u << 16) | 3u});

    // Copied: verse 3 alone unless every verse of ranges is asked for.
    for (const bool all : {false, true}) {
        Child<QCheckBox>(u"chkCopyAllVersesFromRanges"_s)->setChecked(all);
        std::unique_ptr<QMenu> m(view->BuildTreeMenu(r.center()));
        MenuAction(m.get(), u"mnuCopyOne"_s)->trigger();
        // Copying only notes which verses are wanted; their text is still pending, so the
        // references can be read without rendering anything.
        TVersesMimeData* data = CurrentVersesMimeData();
        ASSERT_TRUE(data && data->Pending());
        TBCVRs expected{_BCVR(3)};
        if (all)
            expected = {_BCVR(3), _BCVR(4), _BCVR(5)};
        EXPECT_EQ(data->Pending()->bcvrs, expected) << all;
    }

    // Pasted to an editor: the hit's first verse; its book every verse.
    std::unique_ptr<QMenu> m(view->BuildTreeMenu(r.center()));
    // Building the menu also tells the shared module which verses an editor command would paste.
    // "Copy all verses" is still checked from the loop, and the single hit gives verse 3 alone all
    // the same.
    EXPECT_EQ(dataModPopupVerses->SingleVerses(), TBCVRs{_BCVR(3)});
    std::unique_ptr<QMenu> bm(view->BuildTreeMenu(view->Tree()->visualRect(Book()).center()));
    // For the book the span is written out: verse 3 with span 2 becomes 3, 4 and 5, followed by 9.
    EXPECT_EQ(dataModPopupVerses->SingleVerses(), (TBCVRs{_BCVR(3), _BCVR(4), _BCVR(5), _BCVR(9)}));
}

TEST_F(BibleSearchView, CtrlInsertCopiesWithoutAddingAndCtrlLAdds)
{
    ShowHits({{3, 2}, {9, 0}});
    // Rows selects every column of the hit, as a click by the reader would.
    view->Tree()->selectionModel()->select(Hit(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy added(view.get(), &TfmBibleSearch::OnPasteVersesToList);
    // Emptied first, so that verses found on the clipboard later can only come from the key
    // pressed next.
    QApplication::clipboard()->clear();
    QTest::keyClick(view->Tree(), Qt::Key_Insert, Qt::ControlModifier);
    // Copying and adding to the list are separate commands, and the copy must not raise the signal
    // of the other.
    EXPECT_EQ(added.size(), 0);
    ASSERT_TRUE(CurrentVersesMimeData());
    EXPECT_EQ(CurrentVersesMimeData()->Pending()->bcvrs, TBCVRs{_BCVR(9)});
    QTest::keyClick(view->Tree(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(added.size(), 1);
    // A span of 0 leaves the upper bits clear, so the number is simply the verse.
    EXPECT_EQ(added[0][1].value<QList<quint32>>(), QList<quint32>{9u});
}

// Regression: a book selected together with its hits (Select All on an
// opened tree, the Bible's row with them) copied and added those hits
// twice, once for the book and once for each row.
TEST_F(BibleSearchView, ABookSelectedWithItsHitsTakesEachHitOnce)
{
    ShowHits({{3, 2}, {9, 0}});
    auto* sm = view->Tree()->selectionModel();
    // Each call adds to the selection, so in the end the Bible, its book and both hits are
    // selected together, and the same hits can be reached in three ways.
    for (const QModelIndex& idx : {Book().parent(), Book(), Hit(0), Hit(1)})
        sm->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy added(view.get(), &TfmBibleSearch::OnPasteVersesToList);
    QApplication::clipboard()->clear();
    QTest::keyClick(view->Tree(), Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_TRUE(CurrentVersesMimeData());
    EXPECT_EQ(CurrentVersesMimeData()->Pending()->bcvrs, (TBCVRs{_BCVR(3), _BCVR(9)}));
    QTest::keyClick(view->Tree(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(added.size(), 1);
    // The list gets the span with the first hit, while the copy above took only its first verse.
    EXPECT_EQ(added[0][1].value<QList<quint32>>(), (QList<quint32>{(2u << 16) | 3u, 9u}));
}

TEST_F(BibleSearchView, CtrlOrAltKeepsTheBibleOfTheBibleView)
{
    ShowHits({{3, 2}});
    // With this option on, a plain double click asks for the hit's own Bible; the test shows that
    // a modifier key overrides it for one click.
    Child<QCheckBox>(u"chkJumpToOrig"_s)->setChecked(true);
    QSignalSpy clicks(view.get(), &TfmBibleSearch::OnSearchResultClick);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->Tree()->setCurrentIndex(QModelIndex());
    view->Tree()->scrollTo(Hit(0));
    const QPoint at = view->Tree()->visualRect(Hit(0)).center();
    // A click outside the visible area would reach no row, and the checks below would fail for the
    // wrong reason.
    ASSERT_TRUE(view->Tree()->viewport()->rect().contains(at));
    for (const Qt::KeyboardModifier mod : {Qt::NoModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::mouseDClick(view->Tree()->viewport(), Qt::LeftButton, mod, at);
        ASSERT_FALSE(clicks.isEmpty());
        // Looks at the last signal because a double click may raise more than one. Argument 3 asks
        // for the switch to the hit's Bible and argument 0 is the verse.
        EXPECT_EQ(clicks.last()[3].toBool(), mod == Qt::NoModifier) << int(mod);
        EXPECT_EQ(clicks.last()[0].toInt(), 3);
    }
}

TEST_F(BibleSearchView, ZoomStopsAt56And400)
{
    struct Case {
        int delta, steps, ppi;
    };
    // The second case starts where the first ended, at 56, so 60 steps have to cross the whole
    // span and still stop at 400.
    const Case cases[] = {{-1, 10, 56}, {1, 60, 400}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.steps; ++i)
            view->ZoomBy(c.delta);
        EXPECT_EQ(view->PixelsPerInch(), c.ppi);
    }
}

TEST_F(BibleSearchView, ARightClickOnEmptySpaceOffersOnlyClose)
{
    ShowHits({{3, 0}});
    // Two pixels above the lower edge, where a tree with three short rows has nothing.
    std::unique_ptr<QMenu> m(view->BuildTreeMenu(QPoint(5, view->Tree()->viewport()->height() - 2)));
    EXPECT_EQ(MenuTexts(m.get()), QStringList{u"Close this view"_s});
    // The same tree gives a full menu on a hit, so the short one is due to the place clicked and
    // not to an empty view.
    std::unique_ptr<QMenu> onHit(view->BuildTreeMenu(view->Tree()->visualRect(Hit(0)).center()));
    EXPECT_GT(MenuTexts(onHit.get()).size(), 5);
}

TEST_F(BibleSearchView, HistoryLoweredFromTenToFiveKeepsTheNewest)
{
    // A reference to the view's own history, so that cutting it can be seen here afterwards.
    BibleSearch::TSearchHistory& h = view->SearchHistory();
    h.clear();
    // Appended from q0 on, and the history is ordered newest first, so q0 is the newest entry and
    // q9 the oldest.
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_shared<BibleSearch::TSearchParams>();
        p->phrase = u"q"_s + QString::number(i);
        p->vols = {Vol(u"AAA"_s)};
        h.append(p);
    }
    Child<QLineEdit>(u"txtSearchHistoryItems"_s)->setText(u"5"_s);
    // Filling the menu also cuts the history itself down to the number in the field.
    view->FillHistoryMenu();
    QStringList items = MenuTexts(view->HistoryMenu());
    // Five searches and the command that clears them.
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[0].startsWith(u"q0 ("_s));
    EXPECT_TRUE(items[4].startsWith(u"q4 ("_s));
    EXPECT_EQ(items[5], u"Clear search history"_s);
    EXPECT_EQ(h.size(), 5);
}

TEST_F(BibleSearchView, EverySettingRoundTrips)
{
    // Every key with a value other than its default.
    const QList<QPair<QString, QString>> values = {
        {u"dsv.expandall"_s, u"0"_s},        {u"dsv.showtext"_s, u"1"_s},          {u"dsv.boolean"_s, u"0"_s},
        {u"dsv.defOR"_s, u"1"_s},            {u"dsv.breaknear"_s, u"0"_s},         {u"dsv.breakBKs"_s, u"0"_s},
        {u"dsv.wholewords"_s, u"1"_s},       {u"dsv.ignorecase"_s, u"0"_s},        {u"dsv.ignorediacritics"_s, u"0"_s},
        {u"dsv.ignorepunctuation"_s, u"0"_s}, {u"dsv.matches"_s, u"1"_s},          {u"dsv.stats"_s, u"0"_s},
        {u"dsv.puncs"_s, u"1"_s},            {u"dsv.stats.refs"_s, u"0"_s},        {u"dsv.stats.group"_s, u"0"_s},
        {u"dsv.stats.sortmethod"_s, u"3"_s}, {u"dsv.range"_s, u"7"_s},             {u"dsv.tab"_s, u"2"_s},
        {u"dsv.autoexpand"_s, u"1"_s},       {u"dsv.autosize.font"_s, u"1"_s},     {u"dsv.tooltips"_s, u"0"_s},
        {u"dsv.notooltips.text"_s, u"0"_s},  {u"dsv.short.booknames"_s, u"0"_s},   {u"dsv.copyall.ranges"_s, u"1"_s},
        {u"dsv.sync.text"_s, u"1"_s},        {u"dsv.global.ver.ref.pop"_s, u"1"_s}, {u"dsv.jump.to.orig"_s, u"1"_s},
        {u"dsv.show.parsed.box"_s, u"0"_s},  {u"dsv.show.parsed.box.always"_s, u"1"_s},
        {u"dsv.near.range"_s, u"7"_s},       {u"dsv.near.range.word"_s, u"44"_s},  {u"dsv.near.def.verses"_s, u"0"_s},
        {u"dsv.near.splitgroup"_s, u"0"_s},  {u"dsv.near.group"_s, u"1"_s},        {u"dsv.pixelsperinch"_s, u"120"_s},
        {u"dsv.search.bibles.which"_s, u"3"_s}, {u"dsv.phrase"_s, u"love NEAR faith"_s},
        {u"dsv.phrase.font"_s, u"Gentium"_s}, {u"dsv.history.maxitems"_s, u"7"_s}, {u"dsv.history.separate"_s, u"0"_s},
        {u"dsv.history.saveonexit"_s, u"0"_s}, {u"dsv.user.range"_s, u"40.1.1-40.2.3"_s},
    };
    // Read from one section and written to another: a value found in the second can only have been
    // put there by SaveSettings.
    const QString from = u"tlbx._search_view_7"_s, to = u"tlbx._search_view_8"_s;
    for (const auto& [k, v] : values)
        iniFile->WriteString(from, k, v);
    // Read from the general section but written back to the view's own, where it is checked below.
    iniFile->WriteBool(u"general"_s, u"dsv.debug"_s, true);
    TfmBibleSearch v(nullptr, iniFile.get());
    v.LoadSettings(iniFile.get(), from);
    v.SaveSettings(iniFile.get(), to);
    for (const auto& [k, val] : values) {
        // The default marks a key that was not written. For on/off values the reading further down
        // uses the opposite value as its default, so a missing key fails there too.
        const QString back = iniFile->ReadString(to, k, u"<none>"_s);
        // Compared after parsing, because a range may be written back in another form and still
        // mean the same verses.
        if (k == u"dsv.user.range"_s)
            EXPECT_EQ(SearchRanges::RangeFromString(back), SearchRanges::RangeFromString(val));
        else if (val == u"0"_s || val == u"1"_s)
            EXPECT_EQ(iniFile->ReadBool(to, k, val != u"1"_s), val == u"1"_s) << k.toStdString();
        else
            EXPECT_EQ(back, val) << k.toStdString();
    }
    EXPECT_TRUE(iniFile->ReadBool(to, u"dsv.debug"_s, false));
    // With the debug setting on, the fifth page is shown.
    EXPECT_TRUE(v.Tabs()->isTabVisible(4));
}

TEST_F(BibleSearchView, OutOfRangeSettingsFallBack)
{
    // None of these values can be used: the range index and the scope lie past the last choice,
    // the sort method is unknown and two fields are empty.
    iniFile->WriteInteger(kSection, u"dsv.range"_s, 17);
    iniFile->WriteInteger(kSection, u"dsv.stats.sortmethod"_s, 4);
    iniFile->WriteString(kSection, u"dsv.history.maxitems"_s, QString());
    iniFile->WriteString(kSection, u"dsv.near.range"_s, QString());
    iniFile->WriteInteger(kSection, u"dsv.search.bibles.which"_s, 9);
    TfmBibleSearch v(nullptr, iniFile.get());
    v.LoadSettings(iniFile.get(), kSection);
    // Without a range of the view's own there are 15 built-in items, so index 17 selects the
    // first.
    EXPECT_EQ(v.RangeBox()->count(), 15);
    EXPECT_EQ(v.RangeBox()->currentIndex(), 0);
    EXPECT_TRUE(v.findChild<QRadioButton*>(u"optNum"_s)->isChecked());
    // An empty field falls back to its default, 10 searches here and a distance of 3 below.
    EXPECT_EQ(v.findChild<QLineEdit*>(u"txtSearchHistoryItems"_s)->text(), u"10"_s);
    EXPECT_EQ(v.findChild<QLineEdit*>(u"txtNearRange"_s)->text(), u"3"_s);
    EXPECT_EQ(v.SearchWhichVolume(), swvCurrent);
}

TEST_F(BibleSearchView, AStrongsEntryClickRaisesTheWordClickTwice)
{
    QSignalSpy words(view.get(), &TfmBibleSearch::OnWordClick);
    view->StatsLinkClicked(u"qv://[strong]?t=G26|_STRONG_G26|modid:AAA"_s);
    // The link names the number twice, once as its text and once as a dictionary key, and each
    // raises a word click with the bare number.
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0][0].toString(), u"G26"_s);
    EXPECT_EQ(words[1][0].toString(), u"G26"_s);
    words.clear();
    view->StatsLinkClicked(u"qv://Dct?t=love|modid:AAA"_s);
    EXPECT_EQ(words.size(), 1);
    // A verse link opens like a hit.
    QSignalSpy opened(view.get(), &TfmBibleSearch::OnSearchResultClick);
    view->StatsLinkClicked(u"qv://bible.*?id=1.1.3|modid:AAA|modid:AAA"_s);
    ASSERT_EQ(opened.size(), 1);
    // The link's 1.1.3 is book, chapter and verse, which is the third verse of the Bible.
    EXPECT_EQ(opened[0][0].toInt(), 3);
}

TEST_F(BibleSearchView, SearchForWEscapesOperatorWords)
{
    struct Case {
        QString word;
        bool exact;
        QString query;
    };
    // "nearly" is escaped although it is no reserved word, since the parser would take its
    // beginning for an operator. An exact search puts the words in quotes.
    const Case cases[] = {
        {u"and"_s, false, u"\\and"_s}, {u"nearly"_s, false, u"\\nearly"_s}, {u"love"_s, false, u"love"_s},
        {u"so loved"_s, true, u"\"so loved\""_s},
    };
    for (const Case& c : cases) {
        // This also starts a search, so the loop has to end it before the next word is tried.
        view->SearchForW(c.word, nullptr, c.exact);
        EXPECT_EQ(view->Query(), c.query);
        view->Runner().Cancel();
        // Cancelling only asks the run to stop. Its end is reported through the event loop, which
        // therefore has to keep running.
        while (view->IsBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

namespace {

// A tip window that counts what it rendered.
class TCountingTip : public ITipWindow {
public:
    // The double says it can render at once, so nothing outside the view's own rules keeps a tip
    // from being made.
    bool GetCanRender() const override { return true; }
    bool IsActiveWindow() const override { return false; }
    bool IsVisible() const override { return shown; }
    QRect Geometry() const override { return {}; }
    void PrepareFor(TTipsContentType) override
    {
        // Each rendering passes through here first and gets an empty document, so this count is
        // the number of renderings.
        ++renders;
        doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    }
    TRichDoc& Content() override { return *doc; }
    void DisplayMe(QWidget* control) override
    {
        shown = true;
        over = control;
        // Keeps the text of each tip shown, so a test can check how many there were as well as
        // what they said.
        texts << doc->toPlainText();
    }
    void HideMe(int) override { shown = false; }
    void ActivateWindow() override {}
    void BindLinkClick(TfmBibleView*) override {}
    // Only stored and handed back. The view uses it to tell what the tip already holds, so the
    // double must not change it.
    void SetCacheTID(qint64 id) override { tid = id; }
    qint64 CacheTID() const override { return tid; }
    void SetAnchor(const QString&) override {}

    // Present from the start, so Content() has a document to return even before PrepareFor is
    // called.
    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    int renders = 0;
    bool shown = false;
    qint64 tid = -1;
    QWidget* over = nullptr;
    QStringList texts;
};

}  // namespace

TEST_F(BibleSearchView, HoveringAHitTwiceRendersItsVersesOnce)
{
    auto tip = std::make_shared<TCountingTip>();
    // Replaces the reader's tip window only for as long as this object lives, so other tests are
    // not affected.
    TScopedReaderLinkServices binding(TReaderLinkServices{tip, {}, {}});
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    ShowHits({{john316, 0}, {john316 + 1, 0}});
    EXPECT_FALSE(view->ShowHitTip(Book()));  // a book has no tip
    ASSERT_TRUE(view->ShowHitTip(Hit(0)));
    ASSERT_EQ(tip->texts.size(), 1);
    EXPECT_TRUE(tip->texts[0].contains(u"For God so loved the world (AAA)"_s)) << tip->texts[0].toStdString();
    EXPECT_EQ(tip->over, view->Tree());
    // False means that nothing new was shown: the pointer is still on the same hit, and its verses
    // are already in the tip.
    EXPECT_FALSE(view->ShowHitTip(Hit(0)));
    EXPECT_TRUE(view->ShowHitTip(Hit(1)));
    // Three hovers over hits have led to two renderings, one for each hit.
    EXPECT_EQ(tip->renders, 2);
    // Tooltips switched off: none.
    Child<QCheckBox>(u"chkTooltips"_s)->setChecked(false);
    EXPECT_FALSE(view->ShowHitTip(Hit(0)));
}

TEST_F(BibleSearchView, HoveringAStatisticsLinkTwiceRendersOnce)
{
    // Shares the tip between two kinds of link, to show that each replaces what the other left
    // there.
    auto tip = std::make_shared<TCountingTip>();
    TScopedReaderLinkServices binding(TReaderLinkServices{tip, {}, {}});
    // A Strong's entry without a loaded dictionary tells so, once.
    const QString strong = u"qv://[strong]?t=G26|_STRONG_G26|modid:AAA"_s;
    ASSERT_TRUE(view->ShowStatsLinkTip(strong));
    EXPECT_TRUE(tip->texts.last().contains(u"G26"_s)) << tip->texts.last().toStdString();
    EXPECT_TRUE(tip->texts.last().contains(u"Strongs"_s)) << tip->texts.last().toStdString();
    // The message about the missing dictionary counts as content like any other and is not made
    // again for the same link.
    EXPECT_FALSE(view->ShowStatsLinkTip(strong));
    // A verse reference shows its verse in the link's Bible, once.
    const QString ref = u"qv://bible.*?id=43.3.16|modid:BBB|modid:BBB"_s;
    ASSERT_TRUE(view->ShowStatsLinkTip(ref));
    EXPECT_TRUE(tip->texts.last().contains(u"For God so loved the world (BBB)"_s)) << tip->texts.last().toStdString();
    EXPECT_FALSE(view->ShowStatsLinkTip(ref));
    EXPECT_EQ(tip->renders, 2);
    // Back on the entry: rendered again.
    EXPECT_TRUE(view->ShowStatsLinkTip(strong));
    // Only the last link is remembered, so going back to an earlier one costs a third rendering.
    EXPECT_EQ(tip->renders, 3);
}

TEST_F(BibleSearchView, ExpandingABigResultOpensOnlyTheBooksInView)
{
    view->show();
    // Twenty hits in each of 66 books: one opened book already fills much of the window, so
    // opening them all at once would be easy to notice.
    QList<QPair<int, int>> hits;
    for (int b = 1; b <= 66; ++b)
        for (int v = 1; v <= 20; ++v)
            hits.append({GlobalUtils::getVerseIndex(b, 1, v), 0});
    ShowHits(hits);
    QTreeView* vt = view->Tree();
    // ShowHits opened everything, and the count of open books has to start from none.
    vt->collapseAll();
    auto* expand = Child<QToolButton>(u"cmdExpandAll"_s);
    // setChecked does not count as a click. It only makes sure that the click that follows turns
    // the button on.
    expand->setChecked(false);
    expand->click();  // on
    ASSERT_TRUE(expand->isChecked());
    const QModelIndex bible = view->Model()->index(0, 0);
    const auto expandedBooks = [&] {
        int n = 0;
        // Only the books of the first Bible are counted, as there is no other in these results.
        for (int r = 0; r < view->Model()->rowCount(bible); ++r)
            n += vt->isExpanded(view->Model()->index(r, 0, bible));
        return n;
    };
    EXPECT_TRUE(vt->isExpanded(bible));
    EXPECT_TRUE(vt->isExpanded(Book()));
    const int first = expandedBooks();
    // At least the book in view must open. Fewer than 5 of 66 shows that the rest was put off.
    EXPECT_GE(first, 1);
    EXPECT_LT(first, 5);
    // Scrolling runs another pass where the tree now shows.
    vt->scrollToBottom();
    // Reaching the end of the tree opens the books that come into view there, on top of those
    // opened before.
    EXPECT_GT(expandedBooks(), first);
    // Off: all closed.
    expand->click();
    EXPECT_EQ(expandedBooks(), 0);
    EXPECT_FALSE(vt->isExpanded(bible));
}

TEST_F(BibleSearchView, AutoCollapseClosesTheBookTheFocusLeft)
{
    ShowHits({{GlobalUtils::getVerseIndex(1, 1, 1), 0}, {GlobalUtils::getVerseIndex(2, 1, 1), 0}});
    Child<QCheckBox>(u"chkAutoExpand"_s)->setChecked(true);
    QTreeView* vt = view->Tree();
    const QModelIndex bible = view->Model()->index(0, 0);
    const QModelIndex gen = view->Model()->index(0, 0, bible), exo = view->Model()->index(1, 0, bible);
    // Makes a hit in the first book current, so that the move to the second book leaves the first.
    vt->setCurrentIndex(view->Model()->index(0, 0, gen));
    ASSERT_TRUE(vt->isExpanded(gen));
    vt->setCurrentIndex(exo);
    EXPECT_FALSE(vt->isExpanded(gen));
    EXPECT_TRUE(vt->isExpanded(exo));
    // Only the book that was left closes; the Bible above both stays open.
    EXPECT_TRUE(vt->isExpanded(bible));
}

// ---- The on-screen keyboard ----

TEST_F(BibleSearchView, KeyboardKeysTypeAtTheSelectionStart)
{
    struct Case {
        QString text;  // empty: the prompt shows
        int selStart, selEnd;
        int key;
        QString result;
        int caret;
    };
    // A letter goes in at the start of the selection and the selected text stays: "abc" with "b"
    // selected and X typed becomes "aXbc". Key -1 deletes the character before that start, and at
    // position 0 it does nothing. The last character needs two UTF-16 units, so the caret moves
    // from 2 to 4.
    const Case cases[] = {
        {u"abc"_s, 3, 3, u'd', u"abcd"_s, 4},
        {u"abc"_s, 1, 2, u'X', u"aXbc"_s, 2},      // a selection is not replaced
        {u"abc"_s, 2, 2, -1, u"ac"_s, 1},
        {u"abc"_s, 0, 0, -1, u"abc"_s, 0},         // nothing before the start
        {u"abc"_s, 1, 3, -1, u"bc"_s, 0},          // the character before the selection
        {{}, 0, 0, 0x03B1, u"\u03B1"_s, 1},        // typed over the prompt
        {u"ab"_s, 2, 2, 0x1D400, u"ab\U0001D400"_s, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " key " + std::to_string(c.key));
        // An empty text brings back the prompt, which is how the row typed over it gets its start.
        view->SetQuery(c.text);
        QTextCursor cur = view->InputBox()->textCursor();
        cur.setPosition(c.selStart);
        // The anchor stays at the first position and the caret moves to the second, so the caret
        // is at the end of the selection and not where the key acts.
        cur.setPosition(c.selEnd, QTextCursor::KeepAnchor);
        view->InputBox()->setTextCursor(cur);
        view->OnVirtualKeyboard(c.key);
        EXPECT_EQ(view->InputText(), c.result);
        EXPECT_EQ(view->InputBox()->textCursor().position(), c.caret);
    }
}

TEST_F(BibleSearchView, KeyboardOpensBelowTheBoxWithTheBiblesLettersAndCloses)
{
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    Child<QAction>(u"cmdVirtualKeyboard"_s)->trigger();
    // The keyboard is one window shared by its users and reached through this global.
    ASSERT_TRUE(frmVirtualKeyboard);
    TfrmVirtualKeyboard* kb = frmVirtualKeyboard;
    EXPECT_TRUE(kb->isVisible());
    // The lower left corner of the query box on the screen, where the keyboard has to open.
    const QPoint below = view->InputBox()->mapToGlobal(QPoint(0, view->InputBox()->height()));
    EXPECT_EQ(kb->geometry().topLeft(), below);
    EXPECT_EQ(kb->width(), view->InputBox()->width());
    EXPECT_TRUE(kb->lblTop->text().contains(Vol(u"AAA"_s)->Description.trimmed()));
    // Every key is one of the Bible's letters, or one of the two commands.
    const QString letters = Vol(u"AAA"_s)->GetUniqueLetters();
    QStringList targets;
    for (QTextBlock b = kb->rv->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                targets.append(it.fragment().charFormat().anchorHref());
    ASSERT_GT(targets.size(), 2);
    // Each key is a link whose target is the character's code as a decimal number; -1 deletes and
    // -2 closes.
    for (const QString& t : targets)
        EXPECT_TRUE(t == u"-1"_s || t == u"-2"_s || letters.contains(QChar(t.toInt()))) << t.toStdString();
    // A key types into the box; Close closes and leaves the box focused.
    const int letter = targets.first().toInt();
    kb->OnKey(letter);
    EXPECT_EQ(view->InputText(), QString(QChar(letter)));
    kb->OnKey(-2);
    // Closing may finish only in a later pass of the event loop, so the check is repeated until it
    // holds or time runs out.
    QTRY_VERIFY(!kb->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view->InputBox());
    // The keyboard stays for the next user but no longer types here.
    view.reset();
    ASSERT_TRUE(frmVirtualKeyboard);
    // The view that used the keyboard is gone. A key pressed now must not reach it, or the call
    // would go through a dead pointer.
    frmVirtualKeyboard->OnKey(u'x');
}

// ---- A change of language ----

TEST_F(BibleSearchView, LanguageChangeRelaysTheCaptionsAndTheRanges)
{
    view->resize(700, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The choice is made before the names change and must still be the same item afterwards.
    view->RangeBox()->setCurrentIndex(7);
    // What a language file sets: the captions, the range names (one short).
    const QString longLabel = u"Standardbereich des Operators NEARv in Versen, wenn keiner angegeben ist"_s;
    // Longer than the original label, so a layout kept from before would cut it off or let it run
    // under the field.
    Child<QLabel>(u"lblNearRange"_s)->setText(longLabel);
    Child<QLabel>(u"lblRange"_s)->setText(u"&Bereiche der Suche:"_s);
    Child<QLabel>(u"lnkRange"_s)->setText(u"(eigenen &Bereich festlegen)"_s);
    Child<QAction>(u"cmdVirtualKeyboard"_s)->setText(u"Bildschirmtastatur..."_s);
    Child<QAction>(u"cmdVirtualKeyboard"_s)->setToolTip(u"Buchstaben der Bibel"_s);
    QStringList names = view->RangeNames();
    names[0] = u"Ganze Bibel"_s;
    // In a label a doubled ampersand stands for a real one, while a single one marks a shortcut
    // letter. The name shown has to come out with just one.
    names[8] = u"  Evangelien && Apg (NT)"_s;
    // A language file may name fewer ranges than there are. The last one then keeps the name it
    // had.
    names.removeLast();
    // This label only carries the range names, separated by commas, so that a translation can
    // reach them.
    Child<QLabel>(u"RangeItems"_s)->setText(names.join(u','));
    // The prompt is shown only while the box is empty and without focus, and it is expected back
    // after the change.
    view->InputBox()->clearFocus();
    QEvent change(QEvent::LanguageChange);
    // Sent directly, so the view has handled the change by the time the call returns.
    QCoreApplication::sendEvent(view.get(), &change);

    const QStringList shown = view->RangeNames();
    EXPECT_EQ(shown[0], u"Ganze Bibel"_s);
    EXPECT_EQ(shown[8], u"  Evangelien & Apg (NT)"_s);
    EXPECT_EQ(shown[14], u"Just current book"_s);  // not given: kept
    EXPECT_EQ(view->RangeBox()->itemText(0), u"Ganze Bibel"_s);
    EXPECT_EQ(view->RangeBox()->currentIndex(), 7);
    auto* link = Child<QLabel>(u"lnkRange"_s);
    EXPECT_TRUE(link->text().startsWith(u"<a "_s)) << link->text().toStdString();
    EXPECT_TRUE(link->text().contains(u"<u>B</u>ereich"_s)) << link->text().toStdString();
    // The "&B" in the new caption gives the link an underlined B and its command the shortcut
    // Alt+B.
    EXPECT_EQ(Child<QAction>(u"cmdRange"_s)->shortcut(), QKeySequence(u"Alt+B"_s));
    // This button opens the same keyboard, so it has to take over the text and tooltip of the
    // command changed above.
    QAction* button = Child<QAction>(u"cmdOpKeyboard"_s);
    EXPECT_EQ(button->text(), u"Bildschirmtastatur..."_s);
    EXPECT_EQ(button->toolTip(), u"Buchstaben der Bibel"_s);
    EXPECT_TRUE(view->InputBox()->toolTip().isEmpty());
    EXPECT_EQ(view->InputText(), view->Prompt());
    EXPECT_EQ(Child<QLabel>(u"lblSelectBibles"_s)->toolTip(), Child<QToolButton>(u"cmdSearchWhat"_s)->toolTip());

    // Laid out again: each field after its whole label, the link after the label.
    for (const int tab : {1, 2}) {
        // A page may be laid out only once it is shown, so both are visited before anything is
        // measured.
        view->Tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    // Both edges are measured in the window's coordinates, because the widgets compared need not
    // have the same parent.
    const auto rightOf = [](QWidget* w) { return w->mapTo(w->window(), QPoint(w->width(), 0)).x(); };
    const auto leftOf = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); };
    auto* lblNear = Child<QLabel>(u"lblNearRange"_s);
    EXPECT_GE(lblNear->width(), lblNear->fontMetrics().horizontalAdvance(longLabel));
    EXPECT_GE(leftOf(Child<QLineEdit>(u"txtNearRange"_s)), rightOf(lblNear));
    EXPECT_GE(leftOf(Child<QLineEdit>(u"txtSearchHistoryItems"_s)), rightOf(Child<QLabel>(u"lblSearchHistoryItems"_s)));
    view->Tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // The link must also keep a gap of at least 10 pixels, so the two texts do not run together.
    EXPECT_GE(leftOf(link), rightOf(Child<QLabel>(u"lblRange"_s)) + 10);
}

// ---- The range box's look ----

TEST(RangeBox, ItemLooksByPlaceKindAndWhereDrawn)
{
    struct Case {
        int index, count;
        QString text;
        // Tells that the last item is the view's own range. Without it an item at the same place
        // is an ordinary named range, as the last row shows.
        bool ownLast, inList;
        TRangeItemLook look;
    };
    // Up to index 14 the items are built in, and two leading spaces make one a sub-item. The first
    // flag is set for the built-in headings only in the open list, but for the view's own range
    // also in the closed box. The second flag is set from index 15 on.
    const Case cases[] = {
        {0, 15, u"Entire Bible"_s, false, true, {true, false}},
        {2, 15, u"  Pentateuch (OT)"_s, false, true, {false, false}},
        {14, 15, u"Just current book"_s, false, true, {true, false}},
        {0, 15, u"Entire Bible"_s, false, false, {false, false}},  // the closed box
        {15, 17, u"Prophets"_s, true, true, {false, true}},
        {16, 17, u"Gen 1-3"_s, true, true, {true, true}},          // the view's own range
        {16, 17, u"Gen 1-3"_s, true, false, {true, true}},
        {16, 17, u"Psalms"_s, false, true, {false, true}},          // a named range last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.index) + (c.inList ? " list" : " box"));
        EXPECT_EQ(RangeItemLook(c.index, c.count, c.text, c.ownLast, c.inList), c.look);
    }
}

TEST(RangeBox, ASelectedItemIsPaintedOnTheHighlightAtLuma200)
{
    QStandardItemModel model;
    // Sixteen items, so that the last one is the first past the 15 built-in ranges and gets the
    // look of a named range.
    for (int i = 0; i < 16; ++i)
        model.appendRow(new QStandardItem(i == 15 ? u"My named range"_s : u"Range"_s));
    TRangeBoxDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    // Both colours are set here, so the result does not depend on the desktop's theme.
    option.palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    option.palette.setColor(QPalette::Base, Qt::white);
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        QImage img(200, 20, QImage::Format_RGB32);
        // Black is neither of the two backgrounds, so any part the delegate left unpainted would
        // fail the colour check.
        img.fill(Qt::black);
        QPainter p(&img);
        delegate.paint(&p, option, model.index(15, 0));
        // Painting has to end before the pixels are read.
        p.end();
        const QColor back = selected ? ToQColor(GlobalUtils::SetLuma(FromQColor(QColor(0, 120, 215)), 200)) : QColor(Qt::white);
        // Close to the upper right corner, where neither the picture nor the text reaches.
        EXPECT_EQ(img.pixelColor(198, 1), back);
        // The picture one pixel from the left, the named range's text blue after it.
        EXPECT_EQ(img.pixelColor(0, 10), back);
        bool picture = false, blue = false;
        // Any pixel that differs from the background counts as the picture, whatever it looks
        // like.
        for (int x = 1; x < 17; ++x)
            for (int y = 0; y < 20; ++y)
                picture = picture || img.pixelColor(x, y) != back;
        // The limits on the colours leave room for smoothed letter edges, which blend the blue
        // with the background.
        for (int x = 21; x < 198; ++x)
            for (int y = 0; y < 20; ++y)
                blue = blue || (img.pixelColor(x, y).blue() > 200 && img.pixelColor(x, y).red() < 60
                                && img.pixelColor(x, y).green() < 60);
        EXPECT_TRUE(picture);
        EXPECT_TRUE(blue);
    }
}

// ---- Fixes: regular-expression marks, opening a hit, columns, range, order, wheel, report font ----

namespace {

// One regular-expression hit (0-based offsets of the folded text) in Bible
// title at verse vi.
struct TRegexHit {
    QString title;
    int vi;
    QList<int> b, e;
};

// The texts of a document that carry a background: the marked words.
QStringList MarkedTexts(const QTextDocument& doc)
{
    // A fragment ends where the format changes, so each marked stretch comes out as one string.
    QStringList marked;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().background().style() != Qt::NoBrush)
                marked.append(it.fragment().text());
    return marked;
}

}  // namespace

TEST_F(BibleSearchView, ARegexHitIsMarkedInTheTipAndInlineFromItsMappedOffsets)
{
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    const QString plain = u"For God so loved the world (AAA)"_s;
    struct Case {
        bool igDiacr, igPunct;
        QString word;
    };
    // The offsets of a regular expression belong to the folded text, so each word is tried with
    // different folds. Offset 0 is among them because it must not be taken for "no position".
    const Case cases[] = {
        {true, true, u"For"_s},  // a hit at offset 0
        {false, true, u"For"_s},
        {true, false, u"For"_s},
        {false, false, u"For"_s},
        {true, true, u"AAA"_s},  // after the folded parenthesis
        {false, true, u"AAA"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString() + " " + std::to_string(c.igDiacr) + std::to_string(c.igPunct));
        // The expression's offsets: in the text it ran on.
        const QString folded = TSearchResults::AdjustDPC(plain, c.igDiacr, c.igPunct, false);
        // Finds the word in the folded text just as the expression would, and the view has to map
        // this offset back to the verse as written.
        const int b = int(folded.indexOf(c.word));
        ASSERT_GE(b, 0);
        auto sr = std::make_unique<TSearchResults>(Vol(u"AAA"_s), nullptr, u"AAA"_s);
        // The results carry the options of their search. Without them the view could not tell
        // which fold to undo.
        sr->FIgnoreDiacritics = c.igDiacr;
        sr->FIgnorePunctuation = c.igPunct;
        auto rec = std::make_unique<TBSearchRec>();
        rec->vi = john316;
        TVsRef vs;
        // The field has 16 bits, which is enough for verse numbers up to 31102.
        vs.vindex = int16_t(john316);
        vs.b = {b};
        vs.e = {b + int(c.word.size())};
        rec->vss.append(vs);
        sr->AddHit(std::move(rec));
        std::vector<std::unique_ptr<TSearchResults>> v;
        v.push_back(std::move(sr));
        // Turned off first, so the tip is checked before the verses are drawn into the rows.
        view->SetShowText(false);
        view->Model()->SetResults(std::move(v));
        view->Tree()->expandAll();

        auto tip = std::make_shared<TCountingTip>();
        TScopedReaderLinkServices binding(TReaderLinkServices{tip, {}, {}});
        ASSERT_TRUE(view->ShowHitTip(Hit(0)));
        const QStringList marked = MarkedTexts(*tip->doc);
        EXPECT_TRUE(marked.contains(c.word)) << marked.join(u" | "_s).toStdString();
        // Inline: the marked word is drawn in red.
        view->SetShowText(true);
        // Binding to the member also keeps a returned temporary alive for the rest of the turn.
        const QImage& pic = view->GetRenderedVersesBitmap(Hit(0)).picture;
        int red = 0;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) {
                const QColor px = pic.pixelColor(x, y);
                // A comparison adds 0 or 1, so this counts the clearly red pixels; one is enough
                // to show that the mark was drawn.
                red += px.red() > 150 && px.green() < 80 && px.blue() < 80;
            }
        EXPECT_GT(red, 0);
    }
}

TEST_F(BibleSearchView, OpeningAHitHandsOverEachBiblesMarksAndTheSetName)
{
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    // CCC has its hit one verse later, so it must be left out when John 3:16 is opened. The
    // offsets differ between the Bibles so that mixed-up marks would be noticed.
    const TRegexHit hits[] = {
        {u"AAA"_s, john316, {4}, {7}}, {u"BBB"_s, john316, {0}, {3}}, {u"CCC"_s, john316 + 1, {0}, {5}}};
    std::vector<std::unique_ptr<TSearchResults>> v;
    for (const TRegexHit& h : hits) {
        auto sr = std::make_unique<TSearchResults>(Vol(h.title), nullptr, h.title);
        sr->FIgnorePunctuation = sr->FIgnoreDiacritics = true;
        auto rec = std::make_unique<TBSearchRec>();
        rec->vi = h.vi;
        TVsRef vs;
        // The marks name their verse again, apart from the hit's own number, because a hit may
        // cover several verses.
        vs.vindex = int16_t(h.vi);
        vs.b = h.b;
        vs.e = h.e;
        rec->vss.append(vs);
        sr->AddHit(std::move(rec));
        v.push_back(std::move(sr));
    }
    view->Model()->SetResults(std::move(v));
    view->Tree()->expandAll();
    QSignalSpy opened(view.get(), &TfmBibleSearch::OnSearchResultClick);
    const QModelIndex aaaHit = view->Model()->index(0, 0, Book());

    struct Case {
        TSearchWhichVolume scope;
        QString setName;
    };
    iniFile->WriteString(u"Bibles.Sets"_s, u"Two"_s, u"AAA,BBB"_s);
    iniFile->WriteString(kSection, u"dsv.search.bibles.user.set.name"_s, u"Two"_s);
    // The same click is made with a scope that has no set name and with one that has.
    for (const Case& c : {Case{swvCurrent, QString()}, Case{swvSavedSet, u"Two"_s}}) {
        view->SetSearchWhichVolume(c.scope);
        view->ExecuteOnSearchResultClick(aaaHit, true);
        ASSERT_EQ(opened.size(), 1);
        // takeFirst removes the signal it reads, so the count of 1 checked above holds on the next
        // turn too.
        const auto vref = opened.takeFirst()[4].value<TVsRefArray>();
        // The two Bibles with a hit at John 3:16, each with its own words.
        ASSERT_EQ(vref.size(), 2);
        EXPECT_EQ(vref[0].vol, Vol(u"AAA"_s));
        EXPECT_EQ(vref[0].vindex, john316);
        EXPECT_EQ(vref[0].b, QList<int>{4});
        EXPECT_EQ(vref[0].e, QList<int>{7});
        EXPECT_EQ(vref[1].vol, Vol(u"BBB"_s));
        EXPECT_EQ(vref[1].b, QList<int>{0});
        EXPECT_EQ(vref[1].e, QList<int>{3});
        // Clicked once more, since the first signal has been used up; argument 5 carries the name
        // of the set.
        view->ExecuteOnSearchResultClick(aaaHit, true);
        EXPECT_EQ(opened.takeFirst()[5].toString(), c.setName);
    }
}

TEST_F(BibleSearchView, ADraggedColumnEdgeIsWrittenAndComesBack)
{
    // Defaults: the first column as wide as a whole reference needs, at
    // least 100; the next 100.
    const int start = view->Tree()->columnWidth(0);
    // A lower limit only, because the width of a reference depends on the font.
    EXPECT_GE(start, 100);
    EXPECT_EQ(view->Tree()->columnWidth(1), 100);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ShowHits({{3, 0}});
    QHeaderView* header = view->Tree()->header();
    // A width set by the program is not the reader's: nothing is written.
    view->Tree()->setColumnWidth(1, 90);
    EXPECT_EQ(iniFile->ReadString(kSection, u"dsv.column.1.width"_s, u"<none>"_s), u"<none>"_s);
    // The reader drags the edge of column 0 by 40 pixels.
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // Built by hand so that the left button counts as held during the move, without which the
    // header would not drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 40, y), header->viewport()->mapToGlobal(QPointF(edge + 40, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    ASSERT_EQ(view->Tree()->columnWidth(0), start + 40);
    EXPECT_EQ(iniFile->ReadInteger(kSection, u"dsv.column.0.width"_s, 0), start + 40);
    // A drag writes the width of each column, so the 90 set by the program before is stored now,
    // although it was not stored then.
    EXPECT_EQ(iniFile->ReadInteger(kSection, u"dsv.column.1.width"_s, 0), 90);
    // The last column stretches over what is left, so its stored width is
    // only a starting value.
    EXPECT_GT(iniFile->ReadInteger(kSection, u"dsv.column.2.width"_s, 0), 0);
    // The next view of that section starts with them.
    TfmBibleSearch next(nullptr, iniFile.get());
    next.LoadSettings(iniFile.get(), kSection);
    EXPECT_EQ(next.Tree()->columnWidth(0), start + 40);
    EXPECT_EQ(next.Tree()->columnWidth(1), 90);
}

// At the default column widths a hit row shows its whole reference, the
// long book names too; a width the reader chose stays.
TEST_F(BibleSearchView, HitRowsShowTheirWholeReferenceAtTheDefaultWidth)
{
    // Narrow on purpose, so that the width cannot come from spare room in the window.
    view->resize(320, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ShowHits({{3, 0}});
    const QModelIndex hit = Hit(0);
    const QString reference = hit.data().toString();
    ASSERT_FALSE(reference.isEmpty());
    const QFontMetrics fm(view->Tree()->font());
    // The first text is the one in the row; the second is a long reference that no hit here has,
    // so the column must have been sized with such names in mind.
    for (const QString& text : {reference, u"Deuteronomy 34:12"_s}) {
        SCOPED_TRACE(text.toStdString());
        // The delegate keeps 3 pixels clear on each side.
        EXPECT_GE(view->Tree()->visualRect(hit).width() - 6, fm.horizontalAdvance(text));
    }
    iniFile->WriteInteger(kSection, u"dsv.column.0.width"_s, 70);
    view->LoadSettings(iniFile.get(), kSection);
    // 70 is less than the smallest default of 100 and is still kept, because a stored width is the
    // reader's own choice.
    EXPECT_EQ(view->Tree()->columnWidth(0), 70);
}

TEST_F(BibleSearchView, AStoredRangeIndexPastTheItemsSelectsTheFirst)
{
    struct Case {
        QString userRange;
        int stored, count, selected;
    };
    // Valid positions end one before the count: with 16 items, 15 is the last that can be selected
    // and 16 already falls back to the first.
    const Case cases[] = {
        {u"40.1.1-40.2.3"_s, 17, 16, 0},  // the view's own range makes 16 items
        {u"40.1.1-40.2.3"_s, 16, 16, 0},
        {u"40.1.1-40.2.3"_s, 15, 16, 15},
        {QString(), 15, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The rows share one section, so the range written by an earlier row has to be removed
        // here.
        if (c.userRange.isEmpty())
            iniFile->DeleteKey(kSection, u"dsv.user.range"_s);
        else
            iniFile->WriteString(kSection, u"dsv.user.range"_s, c.userRange);
        iniFile->WriteInteger(kSection, u"dsv.range"_s, c.stored);
        TfmBibleSearch v(nullptr, iniFile.get());
        v.LoadSettings(iniFile.get(), kSection);
        EXPECT_EQ(v.RangeBox()->count(), c.count);
        EXPECT_EQ(v.RangeBox()->currentIndex(), c.selected);
    }
}

TEST_F(BibleSearchView, TextOrderReordersTheReportWithoutASearch)
{
    Child<QRadioButton>(u"optRegEx"_s)->setChecked(true);
    Child<QRadioButton>(u"optNum"_s)->setChecked(true);
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    // "Verse 3110" in verse 3110 and verses 31100 to 31102, "God" in John
    // 3:16 alone.
    view->SetQuery(u"God|Verse 3110"_s);
    view->cmdDetailedSearchClick(false, false);
    // The search runs in the background, and the signal tells that its results and its report are
    // in place.
    ASSERT_TRUE(finished.wait(60000));
    const auto order = [&] {
        const QString text = view->StatsPane()->toPlainText();
        // The search starts at this heading, so the same words in the text above it, such as the
        // query, do not count.
        const qsizetype at = text.indexOf(u"Search Match(es)"_s);
        return std::pair{text.indexOf(u"verse 3110"_s, at, Qt::CaseInsensitive),
                         text.indexOf(u"god"_s, at, Qt::CaseInsensitive)};
    };
    auto [verse, god] = order();
    ASSERT_GE(verse, 0) << view->StatsPane()->toPlainText().toStdString();
    ASSERT_GE(god, 0);
    // By number of hits the larger count comes first.
    EXPECT_LT(verse, god);  // 4 before 1
    Child<QRadioButton>(u"optText"_s)->click();
    // The same lambda reads the pane again, and tie assigns to the two names declared before.
    std::tie(verse, god) = order();
    EXPECT_LT(god, verse);  // alphabetical
    // Still the one signal of the first search, so the new order was made from results already at
    // hand.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(view->IsBusy());
}

// The report is installed after the new results, in a pass of its own; a
// pane cleared in between stays clear (the report dropped, not shown over
// the clearing), and the search still says once that it has finished.
TEST_F(BibleSearchView, AReportClearedBeforeItIsInstalledStaysAway)
{
    Child<QRadioButton>(u"optRegEx"_s)->setChecked(true);
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    // The first turn clears nothing and shows that the report does arrive; without it the empty
    // pane of the second would prove little.
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        finished.clear();
        view->SetQuery(u"God|Verse 3110"_s);
        const QMetaObject::Connection c = QObject::connect(
            view->Model(), &QAbstractItemModel::modelReset, view.get(),
            [&] {
                // The model is also reset when it is emptied. Asking for results makes the
                // clearing wait for the reset that brings new ones, and keeps it from setting off
                // another.
                if (clear && view->Model()->ResultCount() > 0)
                    view->ClearAll();
            },
            Qt::QueuedConnection);
        view->cmdDetailedSearchClick(false, false);
        ASSERT_TRUE(finished.wait(60000));
        // A few more passes give a report that was only late the chance to appear.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // The handler refers to variables of this turn and must be gone before the next one
        // begins.
        QObject::disconnect(c);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(view->IsBusy());
        if (clear) {
            EXPECT_TRUE(view->StatsPane()->toPlainText().isEmpty()) << view->StatsPane()->toPlainText().toStdString();
        } else {
            EXPECT_TRUE(view->StatsPane()->toPlainText().contains(u"Search Match(es)"_s));
        }
    }
}

TEST_F(BibleSearchView, CtrlWheelOnTheTreeZoomsBetween56And400)
{
    struct Case {
        int delta, turns, ppi;
    };
    // The rows go on from each other: down to the lower limit, up to the upper one, then a single
    // turn back, which takes 8 off 400.
    const Case cases[] = {{-120, 10, 56}, {120, 60, 400}, {-120, 1, 392}};
    QWidget* viewport = view->Tree()->viewport();
    const QPointF at(10, 10);
    for (const Case& c : cases) {
        for (int i = 0; i < c.turns; ++i) {
            // 120 in the angle is one notch of an ordinary mouse wheel; the pixel distance is left
            // empty, as such a mouse gives none.
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        EXPECT_EQ(view->PixelsPerInch(), c.ppi) << c.delta;
    }
    // Without Ctrl the wheel scrolls and the size stays.
    QWheelEvent plain(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &plain);
    EXPECT_EQ(view->PixelsPerInch(), 392);
}

TEST_F(BibleSearchView, TheReportFontComesFromANewTestamentBiblesFirstVerse)
{
    QTemporaryDir dir;
    struct Case {
        QString file, props;
        QString family;  // empty: the rendered Bible text's
    };
    // The first file names its font and the second does not, in which case the font must be the
    // one its verses are rendered in.
    const Case cases[] = {
        {u"NTF.nt"_s, u"font=DejaVu Serif\r\n"_s, u"DejaVu Serif"_s},
        {u"NTN.nt"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The UTF-8 byte order mark at the start of the file.
        QByteArray bytes("\xEF\xBB\xBF");
        // The file holds only the verses after the Old Testament, so a font taken from verse 1
        // would find no text in it.
        for (int vi = OT_VERSE_COUNT + 1; vi <= VERSE_COUNT; ++vi)
            bytes += "Verse " + QByteArray::number(vi) + "\r\n";
        // The properties follow the last verse.
        bytes += c.props.toUtf8();
        const QString path = dir.filePath(c.file);
        qvtest::WriteAll(path, bytes);
        TVolume nt(std::make_unique<TBibleModule>(path), false, QStringList());
        // Makes sure that the file was read as a New Testament, without which the rest would test
        // an ordinary Bible.
        ASSERT_EQ(nt.GetFirstVerse(), OT_VERSE_COUNT + 1);
        SearchStats::TStatsDicts d;
        StatsVerseFont(&nt, kSection, QString(), d);
        EXPECT_GT(d.verseFontSize, 0);
        if (!c.family.isEmpty()) {
            EXPECT_EQ(d.verseFont, c.family);
        } else {
            TRichDoc doc(NewBibleStyleSheet());
            // Renders the same verse in the way a popup does, to learn what the report's font
            // should be without writing down a font name.
            RenderVersesForPopup_Multi(doc, &nt, {_BCVR(OT_VERSE_COUNT + 1)}, {}, QString(), false, false, true,
                                       kSection, false);
            const QTextCharFormat look = doc.styles().textStyle(TS_BIBLE_TEXT).look;
            EXPECT_EQ(d.verseFont, look.fontFamilies().toStringList().value(0));
            EXPECT_EQ(d.verseFontSize, look.fontPointSize());
        }
    }
}

TEST_F(BibleSearchView, ARunLocksTheOptionsAndEndsOnThePageOfItsResults)
{
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    auto* detailed = Child<QWidget>(u"DetailBckPnl"_s);
    auto* options = Child<QWidget>(u"GenBckPnl"_s);
    auto* history = Child<QToolButton>(u"cmdHistory"_s);
    auto* refs = Child<QCheckBox>(u"chkRefs"_s);
    auto* puncs = Child<QCheckBox>(u"chkPuncs"_s);
    // Leaves one option disabled by a rule of its own before the run starts, to see whether the
    // run's end wrongly enables it.
    Child<QCheckBox>(u"chkIgnorePunctuation"_s)->setChecked(true);  // turns "Stats Punctuation" off
    ASSERT_FALSE(puncs->isEnabled());

    // Started from the Detailed page: the options are off while it runs,
    // and the found verses are shown on the Fast page.
    view->Tabs()->setCurrentIndex(1);
    view->SetQuery(u"God"_s);
    view->cmdDetailedSearchClick(false, false);
    // The click returns while the search is still running, so the locked state can be looked at
    // here.
    ASSERT_TRUE(view->IsBusy());
    EXPECT_FALSE(detailed->isEnabled());
    EXPECT_FALSE(options->isEnabled());
    EXPECT_FALSE(history->isEnabled());
    EXPECT_FALSE(refs->isEnabled());
    ASSERT_TRUE(finished.wait(60000));
    // Only a search that found something moves to the first page.
    EXPECT_EQ(view->Tabs()->currentIndex(), 0);
    EXPECT_TRUE(detailed->isEnabled() && options->isEnabled() && history->isEnabled() && refs->isEnabled());
    // Unlocking has to bring back the state each option had before, not simply enable them all.
    EXPECT_FALSE(puncs->isEnabled()) << "an option off for its own reason stays off";

    // Nothing found from the Detailed page: it stays and says so.
    view->Tabs()->setCurrentIndex(1);
    view->SetQuery(u"zzzqqq"_s);
    view->cmdDetailedSearchClick(false, false);
    // Waits for a new signal; the one from the first search does not count.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    EXPECT_EQ(view->ParsedBox()->toPlainText(), u"No verses found"_s);
}

TEST_F(BibleSearchView, AStrongsNumberInRegexModeIsSearchedAsBoolean)
{
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    Child<QRadioButton>(u"optRegEx"_s)->setChecked(true);
    view->SetQuery(u"G2316"_s);
    view->cmdDetailedSearchClick(false, false);
    ASSERT_TRUE(finished.wait(60000));
    // The view changes the mode itself, because a Strong's number has a meaning only in a Boolean
    // query.
    EXPECT_TRUE(Child<QRadioButton>(u"optBoolean"_s)->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(u"optRegEx"_s)->isChecked());
}


namespace {

// The verse links of the pane's most crowded paragraph, all of them, and
// the "more" links.
struct TPaneLinks {
    int mostRefsInAParagraph = 0, refs = 0;
    QStringList more;
};
TPaneLinks PaneLinks(QTextBrowser* pane)
{
    TPaneLinks r;
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
        int n = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            // Adds 1 for a piece of text that links to a verse and 0 for any other.
            n += href.contains(u"bible.*?id="_s);
            if (SearchStats::IsMoreLink(href))
                r.more.append(href);
        }
        r.refs += n;
        // The largest count in any one paragraph shows whether the limit holds; the total alone
        // would not.
        r.mostRefsInAParagraph = std::max(r.mostRefsInAParagraph, n);
    }
    return r;
}

}  // namespace

// A word in every verse gave a report whose entries were paragraphs of
// 31,101 links, which the pane laid out for minutes. The pane shows the
// report in bounded paragraphs, and a click on a "more" line adds the next
// piece in its place.
TEST_F(BibleSearchView, AWordInEveryVerseShowsInBoundedPiecesThatMoreExtends)
{
    // These three are turned on so that the report lists references, which is what makes it long.
    Child<QCheckBox>(u"chkMatches"_s)->setChecked(true);
    Child<QCheckBox>(u"chkStats"_s)->setChecked(true);
    Child<QCheckBox>(u"chkRefs"_s)->setChecked(true);
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    view->SetQuery(u"Verse"_s);
    view->cmdDetailedSearchClick(false, false);
    ASSERT_TRUE(finished.wait(120000));
    const TPaneLinks first = PaneLinks(view->StatsPane());
    ASSERT_GT(first.refs, 0) << view->StatsPane()->toPlainText().left(500).toStdString();
    // No paragraph may hold more than one batch, however many verses were found.
    EXPECT_LE(first.mostRefsInAParagraph, SearchStats::kRefsPerBatch);
    ASSERT_FALSE(first.more.isEmpty());
    // A report with every reference would be far longer, so this shows that the rest was held
    // back.
    EXPECT_LT(view->StatsPane()->document()->characterCount(), 200000);
    view->StatsLinkClicked(first.more.first());
    const TPaneLinks next = PaneLinks(view->StatsPane());
    // One click adds exactly one batch, neither the whole rest nor a partly filled piece.
    EXPECT_EQ(next.refs, first.refs + SearchStats::kRefsPerBatch);
    EXPECT_LE(next.mostRefsInAParagraph, SearchStats::kRefsPerBatch);
    EXPECT_EQ(next.more.size(), first.more.size());  // the line moved on, with fewer left
    // The link says where its next piece starts, so the line put in its place must have a
    // different one.
    EXPECT_FALSE(next.more.contains(first.more.first()));
}

// The pane's menu: "Select all and Copy" with the clipboard monitor paused
// around the copy, and "Paste All to User Editor", off without an editor.
TEST_F(BibleSearchView, TheStatsMenuCopiesWithTheMonitorPausedAndOffersTheUserEditors)
{
    ShowHits({{1, 0}, {2, 0}});
    view->StatsPane()->setPlainText(u"the report"_s);
    QStringList log;
    // The first function pauses the monitor and the second starts it again; here both only write
    // down that they were called.
    BindClipboardMonitor({[&] { log << u"unhook"_s; }, [&] { log << u"hook"_s; }});
    QApplication::clipboard()->clear();
    // Asks for the menu as a right click would; the view then builds the one fetched next.
    Q_EMIT view->StatsPane()->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = view->StatsMenu();
    ASSERT_TRUE(menu);
    auto* paste = menu->findChild<QMenu*>(u"mnuStatsPasteEditorAll"_s);
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->title(), _rcw(u"rc_searchview_ctxmenu_stats_pasteeditorall"_s));
    EXPECT_FALSE(paste->menuAction()->isEnabled()) << "no book view has an editor";
    QAction* copy = MenuAction(menu, u"actStatsCopyAll"_s);
    ASSERT_TRUE(copy);
    copy->trigger();
    // Once each and in this order: the pause has to come before the copy, so that the program does
    // not react to its own text.
    EXPECT_EQ(log, (QStringList{u"unhook"_s, u"hook"_s}));
    EXPECT_EQ(QApplication::clipboard()->text(), u"the report"_s);
    // The copy selects the whole report on its way, and the selection must be gone again
    // afterwards.
    EXPECT_FALSE(view->StatsPane()->textCursor().hasSelection());
    menu->close();
    // The functions bound above refer to the local log and must be replaced before it goes out of
    // scope.
    BindClipboardMonitor({});
}

// "Paste all [n] References to Custom Range" opens the range dialog with
// the hits (memo lines with long book names, list items with short ones,
// the ranges) and OK on; on OK the view searches that range.
TEST_F(BibleSearchView, TheStatsCustomRangeItemOpensTheRangeDialogWithTheHits)
{
    const QList<int> verses{1, 3, 23146};
    ShowHits({{1, 0}, {3, 2}, {23146, 0}});
    // The statistics pane's item and the result tree's are one command.
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "the result tree's menu" : "the statistics pane's menu");
        QMenu* menu = nullptr;
        if (tree) {
            menu = view->BuildTreeMenu(QPoint(2, 2));
        } else {
            Q_EMIT view->StatsPane()->customContextMenuRequested(QPoint(5, 5));
            menu = view->StatsMenu();
        }
        ASSERT_TRUE(menu);
        QAction* item = MenuAction(menu, tree ? u"actTreeRefsToCustom"_s : u"actStatsRefsToCustom"_s);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->text().contains(u"[3]"_s)) << item->text().toStdString();
        menu->close();
        // Stays false when the dialog is not there, so the test fails with a clear message instead
        // of comparing empty lists.
        bool seen = false;
        QStringList memo, list;
        TBCVRs ranges;
        bool okOn = false;
        // Queued before the command is triggered, because the dialog may hold that call until it
        // is closed. The timer then runs inside the dialog's own event loop.
        QTimer::singleShot(0, view.get(), [&] {
            TfrmDefineRanges* dlg = view->RangesDialog();
            if (!dlg)
                return;
            seen = true;
            memo = dlg->memoRanges->toPlainText().split(u'\n');
            for (int i = 0; i < dlg->lstRanges->count(); ++i)
                list << dlg->lstRanges->item(i)->text();
            // Everything is copied out before OK is clicked, as the dialog may be gone after that.
            ranges = dlg->BCVRs;
            okOn = dlg->cmdOK->isEnabled();
            dlg->cmdOK->click();
        });
        item->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(seen) << "the range dialog did not open";
        QStringList wantMemo, wantList;
        TBCVRs wantRanges;
        for (int vi : verses) {
            // The same verse in two styles: 1 gives the long book name for the memo and 3 the
            // short one for the list.
            wantMemo << GlobalUtils::VerseTextRefFromBCV(_BCVR(vi), 1);
            wantList << u" \u2022 "_s + GlobalUtils::VerseTextRefFromBCV(_BCVR(vi), 3);
            // Only the first verse of each hit is taken, so the hit at verse 3 with span 2 adds
            // verse 3 and not 3 to 5.
            wantRanges << _BCVR(vi);
        }
        EXPECT_EQ(memo, wantMemo);
        EXPECT_EQ(list, wantList);
        EXPECT_EQ(ranges, wantRanges);
        EXPECT_TRUE(okOn);
        // Taken as from the range link: the view's own range, selected.
        EXPECT_EQ(view->RangeBox()->currentIndex(), view->RangeBox()->count() - 1);
        EXPECT_GE(view->RangeBox()->currentIndex(), CUSTOM_RANGES_FIRST_INDEX);
    }
}

namespace {

// Tells on which thread it was destroyed, as a child of what it watches.
class TDeathThread : public QObject {
public:
    // As a child of the watched object it is deleted by that object's destructor, and so on the
    // thread that destroys it.
    TDeathThread(QObject* watched, std::atomic<QThread*>& diedIn) : FDiedIn(diedIn) { setParent(watched); }
    ~TDeathThread() override { FDiedIn = QThread::currentThread(); }

private:
    // Atomic because it is written on one thread and read on another. The variable has to outlive
    // this object.
    std::atomic<QThread*>& FDiedIn;
};

}  // namespace

// Freeing the report shown before (hundreds of thousands of paragraphs
// after a search over several Bibles) held the window; a new search and
// "Clear" let go of it on another thread, and the pane is empty at once.
TEST_F(BibleSearchView, TheReportShownBeforeIsFreedOffTheViewsThread)
{
    Child<QCheckBox>(u"chkMatches"_s)->setChecked(true);
    Child<QCheckBox>(u"chkStats"_s)->setChecked(true);
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    // The two ways in which a shown report is given up.
    const std::function<void()> leave[] = {
        [this] { view->cmdDetailedSearchClick(false, false); },
        [this] { view->ClearAll(); },
    };
    for (const auto& how : leave) {
        view->SetQuery(u"Verse"_s);
        view->cmdDetailedSearchClick(false, false);
        ASSERT_TRUE(finished.wait(120000));
        // There must be a report to let go of, or the wait below would measure nothing.
        ASSERT_FALSE(view->StatsPane()->document()->isEmpty());
        std::atomic<QThread*> diedIn{nullptr};
        // The document owns the object, so nothing here deletes it.
        new TDeathThread(view->StatsPane()->document(), diedIn);
        how();
        // Checked straight after the call, before any event is processed: the pane must not wait
        // for the old report to be freed.
        EXPECT_TRUE(view->StatsPane()->document()->isEmpty());
        // Only the new search is still running here; clearing starts none.
        if (view->IsBusy()) {
            ASSERT_TRUE(finished.wait(120000));
        }
        // Keeps the event loop going until the document has been freed, and gives up after a
        // minute.
        for (QDeadlineTimer limit(60000); !diedIn.load() && !limit.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_NE(diedIn.load(), nullptr);
        EXPECT_NE(diedIn.load(), QThread::currentThread());
    }
}

// A pasted query of 100 KB held the window while its reading was made for
// the parsed box and thousands of operator words were marked in the one
// line of the query box. The reading comes from another thread (a newer
// text's wins), and the words are marked at the start of the box only.
TEST_F(BibleSearchView, AHugeQueryIsReadElsewhereAndMarkedOnlyAtItsStart)
{
    QString huge;
    // Adds whole phrases until the text has at least 102400 characters, with two operators in each
    // phrase.
    while (huge.size() < 100 * 1024)
        huge += u"love and faith or hope "_s;
    // The reading is made on another thread, so its result shows only after some passes of the
    // event loop. The deadline keeps a failure from hanging the test.
    const auto settle = [](const std::function<bool()>& done) {
        for (QDeadlineTimer limit(60000); !done() && !limit.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // So many operators nest deeper than a query may: the box is tinted.
    view->SetQuery(huge);
    settle([this] { return view->ParsedInvalid(); });
    EXPECT_TRUE(view->ParsedInvalid());
    QCoreApplication::processEvents();  // the marks follow the change
    const QList<TInputMark> marks = view->InputBox()->Marks();
    ASSERT_FALSE(marks.isEmpty());
    // The text has thousands of operator words, so a small number shows that the marking stopped
    // early; the next check shows that it stopped near the start.
    EXPECT_LT(marks.size(), 1000);
    EXPECT_LT(marks.last().start, 5000);

    // A reading of an older text never replaces the newer one's.
    view->SetQuery(huge + u" charity"_s);
    // Follows the huge text at once, while the reading of that one may still be under way.
    view->SetQuery(u"grace"_s);
    // After this the older reading is finished too, so it had its chance to overwrite the newer
    // one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();  // what the pool thread sent back
    const QString shown = view->ParsedBox()->toPlainText();
    EXPECT_FALSE(view->ParsedInvalid());
    EXPECT_TRUE(shown.contains(u"grace"_s)) << shown.left(200).toStdString();
    // The reading of the huge text would be far longer, so none of it can have been left behind.
    EXPECT_LT(shown.size(), 1000);
}

TEST_F(BibleSearchView, ASearchStoppedByAReloadRunsAgainOnTheBiblesReadAgain)
{
    QSignalSpy finished(view.get(), &TfmBibleSearch::SearchFinished);
    view->SetQuery(u"God"_s);
    view->cmdDetailedSearchClick(false, false);
    ASSERT_TRUE(finished.wait(60000));
    // The full number of hits, which the repeated search must reach again.
    const int whole = view->Model()->TotalHits();
    ASSERT_GT(whole, 0);

    // The reload stops the run before it has read its Bible (the texts
    // kept are dropped, so the run has a whole Bible to read first).
    TBibleSearchRunner::DropCachedTexts();
    view->cmdDetailedSearchClick(false, false);
    // If the search had already ended, the reload would have nothing to stop.
    ASSERT_TRUE(view->IsBusy());
    view->StopReadingBibles();
    // Taken before the reload, since afterwards the title leads to the new volume. The view needs
    // both to replace one by the other.
    TVolume* old = Vol(u"AAA"_s);
    TVolume* fresh = nullptr;
    ASSERT_TRUE(g_volMgr->ReloadVolume(old, fresh) && fresh);
    view->VolumesReloaded({{old, fresh}});

    // Not the stopped part as if it were the answer: the whole search again,
    // over the volume read again.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(view->IsBusy());
    // A part of the results taken for the whole would give a smaller number.
    EXPECT_EQ(view->Model()->TotalHits(), whole);
    ASSERT_EQ(view->Model()->ResultCount(), 1);
    // The results must refer to the new volume, not to the one the reload has replaced.
    EXPECT_EQ(view->Model()->Result(0)->Volume(), fresh);
}
