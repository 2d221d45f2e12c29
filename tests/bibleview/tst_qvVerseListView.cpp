/*
 * Tests the verse list frame TfmVerseList and the sorting in VerseListOps. The suite builds three
 * small Bibles and the localization once and shares them, while each fixture test gets its own
 * list store in a fresh folder. Frames are driven by calling their commands and handlers directly,
 * with text prompts answered through InputQuery and message boxes through a scoped hook, so that a
 * test need not wait for a user. Results are read back from the frame's entries, Bibles and title,
 * from the store, or from the painted pixels. Tests that change global state such as the language
 * or the skin colours put it back at their end, because later tests share it.
 */
#include "qvVerseListView.h"

#include "bsPolyglotUn.h"
#include "qvAddVersePopup.h"
#include "qvBibleMenu.h"
#include "qvVerseSelectEdit.h"
#include "qvDraggedVerses.h"
#include "qvBibleViewSettings.h"
#include "qvFolders.h"
#include "qvGlobalsSkin.h"
#include "qvMemIniFile.h"
#include "qvQtColors.h"
#include "qvReaderBackground.h"
#include "qvMessages.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVerseLists.h"
#include "qvVolume.h"

#include <QApplication>
#include <QImage>
#include <QTextBrowser>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives the flat verse index of a book, chapter and verse. Tests store such indexes in records and
// add to them to reach following verses.
int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }
// Builds a one-verse record: BCV0 as the end means that the passage has no end. volIdx is a
// position in the owning list's Bible order, not in the suite's vols.
TVLRec Rec(int vi, int volIdx = 0) { return TVLRec{_BCVR(_BCV(vi), BCV0), volIdx}; }

// Statics hold what is costly and shared by the suite; the plain members are new for each test,
// since gtest constructs a fixture object per test.
class VerseListView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        // A second language, read when the localization starts.
        QDir().mkpath(root->filePath(u"langs"_s));
        // The file must exist before the localization is started on this folder. Its base name is
        // the language name later passed to SetCurrentLang, and it translates one caption, which
        // CommandsFollowTheLanguage looks for.
        qvtest::WriteAll(root->filePath(u"langs/test.lng"_s),
                         QByteArray("[_main_]\nname=Test\n[TfmVerseList]\ncmdVLNew.Caption=Neue Liste\n"));
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s, u"CCC"_s});
    }
    static void TearDownTestSuite()
    {
        // The frames only borrow these Bibles, and many frames share them, so they are deleted
        // once here, after the last test. Clearing the list leaves no dangling pointers in the
        // static.
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        delete root;
    }
    // A store file in a new folder keeps lists saved by one test out of the titles and ids another
    // test sees.
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        vls = std::make_unique<TVerseLists>(dir->filePath(u"lists.vsls.qvm"_s), u"test"_s, true);
    }
    // Returns a frame showing a new, unsaved list. A null def is replaced by the first Bible, so a
    // test that needs a frame without a last used Bible has to build it itself.
    std::unique_ptr<TfmVerseList> NewFrame(TVolume* def = nullptr)
    {
        auto f = std::make_unique<TfmVerseList>(nullptr, vls.get());
        f->InitializeWithVolumes(vols, def ? def : vols[0]);
        // The modifiers are read from the fixture at each call, so a test may change keys after
        // the frame exists. The lambda captures the fixture, which must outlive the frame; a frame
        // local to the test body does.
        f->KeyState = [this] { return keys; };
        f->InputQuery = [this](const QString&, const QString&, QString& value) {
            // With no scripted answer left the prompt counts as cancelled, so an unexpected prompt
            // neither blocks nor invents a title.
            if (answers.isEmpty())
                return false;
            value = answers.takeFirst();
            return true;
        };
        f->resize(500, 400);
        f->DisplayVerseList(-1);
        return f;
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    // Declared before vls, so the store is destroyed first, while its folder still exists.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TVerseLists> vls;
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    // Taken from the front, one for each prompt, so the order here is the order of the questions.
    QStringList answers;
};

}  // namespace

TEST_F(VerseListView, SaveRenameAndEraseInOneFrameReachTheOther)
{
    auto a = NewFrame(), b = NewFrame();
    // The link runs one way, from a to b: b hears of changes only through Update, the way a host
    // would pass them on. Both frames work on the same store.
    a->OnListChanged = [&](TfmVerseList*, TVerseListAction act, int id, const QString& t) { b->Update(act, id, t); };
    a->AddVerse(_BCVR(_BCV(43, 3, 16), BCV0), vols[0], true);
    answers = {u"Mine"_s};
    a->cmdVLSaveClick();
    EXPECT_FALSE(a->SaveEnabled());
    ASSERT_EQ(b->ListTitles(), QStringList{u"Mine"_s});
    // Being told of the new list only adds its title to b; its entries appear once b displays the
    // id that saving gave to a.
    b->DisplayVerseList(a->VerseListID());
    EXPECT_EQ(b->CurrentTitle(), u"Mine"_s);
    ASSERT_EQ(b->Entries().size(), 1);

    answers = {u"Ours"_s};
    a->cmdVLRenameClick();
    EXPECT_EQ(b->ListTitles(), QStringList{u"Ours"_s});
    EXPECT_EQ(b->CurrentTitle(), u"Ours"_s);

    // Answers Yes to the question asked before a list is erased. It is installed only now, as the
    // steps above are to pass without a message.
    TScopedMessageBoxHook yes([](const QString&, const QString&, unsigned) { return IDYES; });
    a->cmdVLClearClick();
    EXPECT_TRUE(b->ListTitles().isEmpty());
    EXPECT_TRUE(b->Entries().isEmpty());
    // An empty frame alone would not prove the erase, so the store is asked as well.
    TTitleAndIds stored;
    vls->PopulateVLStrings(stored);
    EXPECT_TRUE(stored.isEmpty());
}

// Both default titles are taken, so the first proposal must be List 3. The first answer is then
// the taken List 1, which must bring one message and a second prompt, answered with a free title.
TEST_F(VerseListView, NewListTitleCountsOnPastTakenNamesAndAsksAgainForAnExistingOne)
{
    vls->SaveVerseList(-1, u"List 1"_s, 1, {}, u"AAA"_s, {Rec(1)});
    vls->SaveVerseList(-1, u"List 2"_s, 1, {}, u"AAA"_s, {Rec(1)});
    auto f = NewFrame();
    f->AddVerse(_BCVR(_BCV(1, 1, 1), BCV0), vols[0], true);
    QString proposed;
    QStringList told;
    f->InputQuery = [&](const QString&, const QString&, QString& value) {
        // An empty proposed marks the first prompt. The frame's own proposal is kept before value
        // is overwritten with the answer.
        if (proposed.isEmpty()) {
            proposed = value;
            value = u"List 1"_s;
        } else {
            value = u"Fresh"_s;
        }
        return true;
    };
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        told << text;
        return IDOK;
    });
    f->cmdVLSaveClick();
    EXPECT_EQ(proposed, u"List 3"_s);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(u"List 1"_s));
    EXPECT_EQ(f->CurrentTitle(), u"Fresh"_s);
}

// List One is stored with one entry and gets a second, unsaved one. Choosing another list asks
// about saving, and Cancel must leave title, both entries and the unsaved state as they were.
TEST_F(VerseListView, CancelInTheSavePromptKeepsThePreviousList)
{
    const int one = vls->SaveVerseList(-1, u"One"_s, 1, {}, u"AAA"_s, {Rec(1)});
    vls->SaveVerseList(-1, u"Two"_s, 1, {}, u"AAA"_s, {Rec(2), Rec(3)});
    auto f = NewFrame();
    f->DisplayVerseList(one);
    f->AddVerse(_BCVR(_BCV(1, 1, 5), BCV0), vols[0], true);
    QStringList asked;
    TScopedMessageBoxHook cancel([&](const QString& text, const QString&, unsigned) {
        asked << text;
        return IDCANCEL;
    });
    f->ListBox()->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand.
    Q_EMIT f->ListBox()->activated(1);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(u"One:\n"_s));
    EXPECT_EQ(f->CurrentTitle(), u"One"_s);
    EXPECT_EQ(f->Entries().size(), 2);
    EXPECT_TRUE(f->SaveEnabled());
}

TEST_F(VerseListView, AListWithAMissingBibleKeepsEveryEntrysBibleThroughSaveAndReload)
{
    // ZZZ is none of the suite's Bibles. Its entry has volIdx 1, so dropping the unknown name
    // would shift BBB from 2 to 1 and tie the third entry to the wrong Bible.
    const int id = vls->SaveVerseList(-1, u"Gone"_s, 1, {}, u"AAA|ZZZ|BBB"_s, {Rec(1, 0), Rec(2, 1), Rec(3, 2)});
    auto f = std::make_unique<TfmVerseList>(nullptr, vls.get());
    f->InitializeWithVolumes(vols, nullptr);  // no last used Bible
    f->DisplayVerseList(id);
    // The missing Bible keeps its place as a null pointer, so code walking Volumes must expect
    // null.
    ASSERT_EQ(f->Volumes(), (TVolumes{vols[0], nullptr, vols[1]}));
    f->AddVerse(_BCVR(_BCV(4), BCV0), vols[1], false);
    // BBB is already in the list at position 2 and is reused instead of being appended as a fourth
    // Bible.
    EXPECT_EQ(f->Entries().last().volIdx, 2);
    f->cmdVLSaveClick();
    int columns = 0;
    QString widths, order;
    const TVLRecs back = vls->GetVerseList(id, columns, widths, order);
    // The name ZZZ must survive the save even though the frame has no volume to take it from.
    EXPECT_EQ(order, u"AAA|ZZZ|BBB"_s);
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ((QList<int>{back[0].volIdx, back[1].volIdx, back[2].volIdx, back[3].volIdx}), (QList<int>{0, 1, 2, 2}));
}

TEST_F(VerseListView, AnotherFramesSaveKeepsUnsavedEditsHere)
{
    const int id = vls->SaveVerseList(-1, u"One"_s, 1, {}, u"AAA"_s, {Rec(1)});
    auto f = NewFrame();
    f->DisplayVerseList(id);
    f->AddVerse(_BCVR(_BCV(7), BCV0), vols[0], true);
    // Plays the message another frame's save would send. The store still holds one entry, so
    // reloading here would show 1 instead of 2 and lose the added verse.
    f->Update(vlsUpdated, id, u"One"_s);
    EXPECT_EQ(f->Entries().size(), 2);
    EXPECT_TRUE(f->SaveEnabled());
}

TEST_F(VerseListView, UnknownListIdShowsANewList)
{
    auto f = NewFrame();
    // The store is new and empty, so this id cannot exist. The frame falls back to -1, the id of a
    // list not yet saved.
    f->DisplayVerseList(4711);
    EXPECT_EQ(f->VerseListID(), -1);
    EXPECT_TRUE(f->Entries().isEmpty());
}

TEST_F(VerseListView, DropsAreCutOrRefusedAtTheEntryCap)
{
    // held entries are in the frame before the drop, answer is what the message box returns, and
    // told is a part of the expected message, null when no message may appear.
    struct Case {
        int held, dropped, answer, expected;
        const char* told;
    };
    // The cap is 3000 entries. With 2995 held only 5 of 10 fit: Yes adds those 5, No adds none. A
    // full list can take nothing, so it gives a notice instead of an offer, and 10 + 10 stays well
    // below the cap and passes silently.
    const Case cases[] = {
        {2995, 10, IDYES, 3000, "add only the first 5"},
        {2995, 10, IDNO, 2995, "add only the first 5"},
        {3000, 1, IDOK, 3000, "more than 3000"},
        {10, 10, IDOK, 20, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        auto f = NewFrame();
        for (int i = 0; i < c.held; ++i)
            f->AddVerse(_BCVR(_BCV(1 + i), BCV0), vols[0], false);
        TDraggedVerses drop;
        for (int i = 0; i < c.dropped; ++i)
            drop.items << TDraggedVerse{100 + i, 0, vols[1]};
        QStringList told;
        // Made anew on each pass, as it returns that case's answer. It is declared after told,
        // which it fills by reference, and so is removed before told is destroyed.
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            told << text;
            return c.answer;
        });
        f->DropVerses(drop);
        EXPECT_EQ(f->Entries().size(), c.expected);
        if (c.told) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(QString::fromLatin1(c.told))) << told.first().toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
    }
}

// Two kinds of refusal: plain text lacks the verse format altogether, while the second payload
// carries the right format name with content that cannot be read. Both must return false and leave
// the list empty.
TEST_F(VerseListView, ADropThatIsNoVersePayloadIsRefused)
{
    auto f = NewFrame();
    QMimeData text;
    text.setText(u"John 3:16"_s);
    EXPECT_FALSE(TfmVerseList::AcceptsDrag(&text));
    EXPECT_FALSE(f->DropMimeData(&text));
    QMimeData broken;
    broken.setData(QString::fromLatin1(VerseDragMimeType), "garbage");
    EXPECT_FALSE(f->DropMimeData(&broken));
    EXPECT_TRUE(f->Entries().isEmpty());
}

TEST_F(VerseListView, AltSplitsAPassageAndShiftExpandsPackedItems)
{
    auto f = NewFrame();
    // With Alt, John 3:16-18 becomes three entries of one verse, each without an end.
    keys = Qt::AltModifier;
    f->AddVerse(_BCVR(_BCV(43, 3, 16), _BCV(43, 3, 18)), vols[0], true);
    ASSERT_EQ(f->Entries().size(), 3);
    EXPECT_EQ(f->Entries()[2].bcvr, _BCVR(_BCV(43, 3, 18), BCV0));

    keys = Qt::ShiftModifier;
    // A packed item holds the verse index in its low 16 bits and the number of further verses
    // above them. The first item is thus Genesis 1:1 plus two more, which Shift turns into three
    // entries, and the second is a single verse: 3 + 3 + 1 = 7 entries.
    f->AddVerse(QList<quint32>{quint32(V(1, 1, 1)) | (2u << 16), quint32(V(2, 1, 1))}, TVolumes{vols[1]});
    ASSERT_EQ(f->Entries().size(), 7);
    EXPECT_EQ(f->Entries()[3].bcvr.fBCV, _BCV(1, 1, 1));
    EXPECT_EQ(f->Entries()[5].bcvr.fBCV, _BCV(1, 1, 3));
    EXPECT_TRUE(f->Entries()[5].bcvr.tBCV.isZero());
    EXPECT_EQ(f->Entries()[6].bcvr.fBCV, _BCV(2, 1, 1));
}

TEST_F(VerseListView, PassageEndByWheelCapsAndStoresAnEndEqualToTheStartAsNone)
{
    struct Case {
        int extra;  // further verses before the turn
        int delta;
        int expectedExtra;  // -1: no end
    };
    // A negative delta moves the end one verse on, a positive one moves it back. In the third case
    // the end goes from vi + 1 to vi, equal to the start, and is stored as BCV0. In the last, 200
    // further verses are the most allowed, so the end stays.
    const Case cases[] = {
        {0, -120, 1},    // toward the reader: one verse longer
        {0, 120, -1},    // away at a single verse: stays single
        {1, 120, -1},    // back to the start: no end
        {200, -120, 200},  // the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        auto f = NewFrame();
        const int vi = V(19, 119, 1);
        // The passage starts in the form the frame itself keeps: zero further verses means no end,
        // not an end equal to the start.
        f->AddVerse(_BCVR(_BCV(vi), c.extra ? _BCV(vi + c.extra) : BCV0), vols[0], true);
        EXPECT_TRUE(f->readerMouseWheel(Qt::ControlModifier | Qt::ShiftModifier, c.delta));
        const TBCVR r = f->Entries()[0].bcvr;
        if (c.expectedExtra < 0)
            EXPECT_TRUE(r.tBCV.isZero());
        else
            EXPECT_EQ(r.tBCV, _BCV(vi + c.expectedExtra));
    }
}

// The selected entry and the first one change places: 10, 20, 30, 40 becomes 40, 20, 30, 10.
// Moving the rest down by one would give 40, 10, 20, 30 instead. The selection goes with the entry
// to index 0.
TEST_F(VerseListView, ToTopExchangesWithTheFirstEntry)
{
    auto f = NewFrame();
    for (int vi : {10, 20, 30, 40})
        f->AddVerse(_BCVR(_BCV(vi), BCV0), vols[0], false);
    f->SelectVerse(3, false);
    f->ExecuteCommand(3);
    QList<int> order;
    for (const TVLRec& r : f->Entries())
        order << VerseListOps::FirstVerse(r);
    EXPECT_EQ(order, (QList<int>{40, 20, 30, 10}));
    EXPECT_EQ(f->CurrentIndex(), 0);
    EXPECT_TRUE(f->SaveEnabled());
}

TEST(VerseListOps, SortWithEqualKeysFollowsTheExchangeOrder)
{
    // Keys 5, 3, 5, 1, told apart by volIdx 0..3.
    TVLRecs recs{Rec(5, 0), Rec(3, 1), Rec(5, 2), Rec(1, 3)};
    // The sort is not stable, and the test pins its order for equal keys. Exchanging 5, 3, 5, 1
    // puts the last record first and the first one last, giving 3, 1, 2, 0; a stable sort would
    // give 3, 1, 0, 2.
    VerseListOps::Sort(recs, true);
    QList<int> ids;
    for (const TVLRec& r : recs)
        ids << r.volIdx;
    EXPECT_EQ(ids, (QList<int>{3, 1, 2, 0}));
    // Starts from the ascending result, not from the original order, so the expected ids depend on
    // the sort before it.
    VerseListOps::Sort(recs, false);
    ids.clear();
    for (const TVLRec& r : recs)
        ids << r.volIdx;
    EXPECT_EQ(ids, (QList<int>{2, 0, 1, 3}));
}

TEST_F(VerseListView, ChangingTheOnlyEntryOfABibleRenumbersTheOthers)
{
    auto f = NewFrame();
    f->AddVerse(_BCVR(_BCV(1), BCV0), vols[0], false);
    f->AddVerse(_BCVR(_BCV(2), BCV0), vols[1], false);
    f->AddVerse(_BCVR(_BCV(3), BCV0), vols[0], false);
    f->SelectVerse(1, false);
    // Entry 1 was the only one using the second Bible, so that Bible leaves the list and the new
    // one gets index 1. The entries around it must still point to index 0.
    f->ChangeVolume(vols[2]);
    EXPECT_EQ(f->Volumes(), (TVolumes{vols[0], vols[2]}));
    QList<int> idx;
    for (const TVLRec& r : f->Entries())
        idx << r.volIdx;
    EXPECT_EQ(idx, (QList<int>{0, 1, 0}));
}

TEST_F(VerseListView, PageDownMovesSixInOneColumnAndNineInThree)
{
    for (const auto& [columns, expected] : {std::pair{1, 6}, std::pair{3, 9}}) {
        SCOPED_TRACE(columns);
        auto f = NewFrame();
        // Twenty entries leave room for either jump from index 0, so the end of the list cannot
        // cut it short. In three columns, nine entries are three full rows.
        for (int vi = 1; vi <= 20; ++vi)
            f->AddVerse(_BCVR(_BCV(vi), BCV0), vols[0], false);
        f->SetColumns(columns);
        f->SelectVerse(0, false);
        EXPECT_TRUE(f->readerKeyDown(Qt::Key_PageDown, Qt::NoModifier));
        EXPECT_EQ(f->CurrentIndex(), expected);
    }
}

TEST_F(VerseListView, ViewingAnEntryInABibleLeavesSaveAlone)
{
    const int id = vls->SaveVerseList(-1, u"One"_s, 1, {}, u"AAA"_s, {Rec(V(43, 3, 16))});
    auto f = NewFrame();
    f->DisplayVerseList(id);
    int shown = 0;
    TVolume* in = nullptr;
    // Records the request: the verse must be the entry's own, while the Bible is the one asked
    // for, not the list's AAA. Since this only shows the entry, the list must not count as
    // changed.
    f->OnShowVerse = [&](TfmVerseList*, int vi, TVolume* v) {
        shown = vi;
        in = v;
    };
    f->ViewEntryIn(vols[2]);
    EXPECT_EQ(shown, V(43, 3, 16));
    EXPECT_EQ(in, vols[2]);
    EXPECT_FALSE(f->SaveEnabled());
}

// "Add verse to list" asks through the add-verse popup in the last used
// Bible: a pick from its book menu is added, Escape adds nothing, and at
// the entry cap the popup does not open.
TEST_F(VerseListView, AddVersePopupAddsItsPickInTheLastUsedBible)
{
    auto f = NewFrame();
    f->show();
    // NewFrame starts with the first Bible as the last used one. Adding from the second makes the
    // popup's Bible distinguishable from that default.
    f->AddVerse(_BCVR(_BCV(1), BCV0), vols[1], false);
    f->cmdVLAddClick();
    ASSERT_NE(frmAddVerse, nullptr);
    ASSERT_TRUE(frmAddVerse->isVisible());
    EXPECT_EQ(frmAddVerse->Volume, vols[1]);  // the current entry's Bible

    TBibleMenu* menu = frmAddVerse->vse->BibleMenu();
    // The menu is walked without showing it, in the order a reader would open it: the handler for
    // a level runs before its submenu is read. Books are numbered from 1, but actions are counted
    // from 0, so 22 is chapter 23 and 0 is verse 1.
    menu->beforePopup();
    menu->bk_itemClick(menu->BookItem(19));
    QAction* ps23 = TBibleMenuLevel::SubMenuOf(menu->BookItem(19))->actions().value(22);
    menu->ch_itemClick(ps23);
    TBibleMenuLevel::SubMenuOf(ps23)->actions().value(0)->trigger();
    // Several rounds, because handling one event can post another, and the pick must have fully
    // arrived before the result is checked.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(frmAddVerse->isVisible());
    ASSERT_EQ(f->Entries().size(), 2);
    // Psalm 23:1 in the same Bible as the first entry.
    EXPECT_EQ(f->Entries()[1].bcvr.fBCV, _BCV(19, 23, 1));
    EXPECT_EQ(f->Entries()[1].volIdx, f->Entries()[0].volIdx);

    f->cmdVLAddClick();
    ASSERT_TRUE(frmAddVerse->isVisible());
    // The release is sent, not the press, and it goes to the verse editor inside the popup.
    QKeyEvent esc(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(frmAddVerse->vse, &esc);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(frmAddVerse->isVisible());
    EXPECT_EQ(f->Entries().size(), 2);

    // Two entries exist already; i runs from 2 to 2999 and adds 2998 more, which fills the list to
    // exactly 3000. The next add command must show one message in place of the popup.
    for (int i = 2; i < 3000; ++i)
        f->AddVerse(_BCVR(_BCV(1 + i), BCV0), vols[0], false);
    QStringList told;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        told << text;
        return IDOK;
    });
    f->cmdVLAddClick();
    EXPECT_FALSE(frmAddVerse->isVisible());
    EXPECT_EQ(told.size(), 1);
    delete frmAddVerse;
}

// The frame's commands follow the language the reader picks, their hints
// too, and come back in English.
TEST_F(VerseListView, CommandsFollowTheLanguage)
{
    auto f = NewFrame();
    QAction* add = f->findChild<QAction*>(u"cmdVLNew"_s);
    ASSERT_TRUE(add);
    // The hint is read from the button the toolbar made for the action, fetched again on each
    // call. Without a button it is empty, so the comparison fails instead of crashing.
    const auto hint = [&] {
        auto* b = qobject_cast<QToolButton*>(f->Toolbar()->widgetForAction(add));
        return b ? b->toolTip() : QString();
    };
    ASSERT_EQ(add->text(), u"New list"_s);

    g_polMgr->SetCurrentLang(u"test"_s);
    EXPECT_EQ(add->text(), u"Neue Liste"_s);
    EXPECT_EQ(hint(), u"Neue Liste"_s);

    // Tests the way back and also restores the global language manager, on which the English texts
    // in other tests depend.
    g_polMgr->SetCurrentLang(u"english"_s);
    EXPECT_EQ(add->text(), u"New list"_s);
    EXPECT_EQ(hint(), u"New list"_s);
}

namespace {

// A small picture in the program folder, named as the settings name it.
void WriteProgramPicture(const QString& name)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    // Plain red lets a later test recognise the picture by its colour under a neutral grey.
    img.fill(Qt::red);
    // A failed ASSERT in a helper returns only from the helper; the calling test is marked failed
    // but goes on.
    ASSERT_TRUE(img.save(QDir(_runDir()).filePath(name), "PNG"));
}

}  // namespace

TEST_F(VerseListView, AppearanceTakesTheReadersPictureAndColours)
{
    WriteProgramPicture(u"vlpaper.png"_s);
    const TColor light = 0xE0F0F0, dark = 0x202020, skinBack = 0x30C0A0, skinText = 0x102030;
    // The skin colours are globals read by other frames too, so they are kept here and put back
    // after the loop.
    const TColor keptBack = g_clSknWindow, keptText = g_clSknWindowText;
    g_clSknWindow = skinBack;
    g_clSknWindowText = skinText;
    // The toolbar gets its own background colour only without a picture and on a light background.
    // The missing picture falls back to the plain colour and so counts as none. In the skin case
    // the stored colour is dark, but the skin's lighter one is in force, hence true.
    const struct {
        const char* name;
        const char* image;  // stored value; null: none
        int style;
        bool skin;
        TColor back;
        TColor expectedBack;
        int expectedStyle;  // -1: no picture
        bool barOwnColour;
    } cases[] = {
        {"picture relative to the program, tiled", "vlpaper.png", 0, false, light, light, bgTiled, false},
        {"picture centred", "vlpaper.png", bgCentered, false, light, light, bgCentered, false},
        {"missing picture", "gone.png", 0, false, light, light, -1, true},
        {"light colour", nullptr, 0, false, light, light, -1, true},
        {"dark colour", nullptr, 0, false, dark, dark, -1, false},
        {"skin colours", nullptr, 0, true, dark, skinBack, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The braces matter: with round brackets this would declare a function. The settings are
        // declared before the frame, so they outlive it.
        TMemIniFile ini{QString()};
        const QString sec = u"tlbx.view"_s;
        if (c.image)
            ini.WriteString(sec, BVKey::BackgroundImage, QString::fromLatin1(c.image));
        ini.WriteInteger(sec, BVKey::BackgroundStyle, c.style);
        ini.WriteBool(sec, u"dbv.def.color.skin"_s, c.skin);
        ini.WriteInteger(sec, u"dbv.def.back.color"_s, int(c.back));
        ini.WriteInteger(sec, u"dbv.def.font.color"_s, 0x0000AA);
        auto f = NewFrame();
        // The settings are complete before the frame gets them, so the checks below see the look
        // taken from the section at this point.
        f->SetIni(&ini);
        f->SetIniSection(sec);
        EXPECT_EQ(f->Reader()->palette().color(QPalette::Base), ToQColor(c.expectedBack));
        EXPECT_EQ(f->Background()->HasPicture(), c.expectedStyle >= 0);
        if (c.expectedStyle >= 0) {
            EXPECT_EQ(f->Background()->Style(), c.expectedStyle);
        }
        EXPECT_EQ(f->EntryLook().pen, c.skin ? skinText : TColor(0x0000AA));
        EXPECT_EQ(f->Toolbar()->autoFillBackground(), c.barOwnColour);
        if (c.barOwnColour) {
            EXPECT_EQ(f->Toolbar()->palette().color(QPalette::Window), ToQColor(c.expectedBack));
        }
    }
    g_clSknWindow = keptBack;
    g_clSknWindowText = keptText;
}

TEST_F(VerseListView, CurrentEntryColourFollowsTheBackgroundAndTheViewsOwnColour)
{
    // Without an own colour, the background is shifted per channel: a light one goes down by the
    // light amount, 0xFF - 20 = 0xEB, a dark one up by the dark amount, 0x20 + 40 = 0x48. 0x80
    // still counts as light, so 16 applies and 99 is ignored: 0x70. An own colour replaces the
    // result, 43520 being 0x00AA00, except for the default value 8882567, which is treated as not
    // set.
    const struct {
        const char* name;
        TColor back;
        const char* own;    // "dbv.active.verse.color"; null: not set
        const char* light;  // "dbv.active.verse.highlight.light"
        const char* dark;   // "dbv.active.verse.highlight.dark"
        TColor expected;
    } cases[] = {
        {"light background darkened by 20", 0xFFFFFF, nullptr, nullptr, nullptr, 0xEBEBEB},
        {"dark background lightened by 40", 0x202020, nullptr, nullptr, nullptr, 0x484848},
        {"the default value is no colour", 0xFFFFFF, "8882567", nullptr, nullptr, 0xEBEBEB},
        {"own amounts", 0x808080, nullptr, "16", "99", 0x707070},
        {"own amounts on dark", 0x101010, nullptr, "16", "32", 0x303030},
        {"own colour", 0x202020, "43520", nullptr, nullptr, 0x00AA00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemIniFile ini{QString()};
        const QString sec = u"tlbx.view"_s;
        ini.WriteInteger(sec, u"dbv.def.back.color"_s, int(c.back));
        // Null keys are left out instead of written empty, so these cases exercise the built-in
        // amounts.
        if (c.own)
            ini.WriteString(sec, u"dbv.active.verse.color"_s, QString::fromLatin1(c.own));
        if (c.light)
            ini.WriteString(sec, u"dbv.active.verse.highlight.light"_s, QString::fromLatin1(c.light));
        if (c.dark)
            ini.WriteString(sec, u"dbv.active.verse.highlight.dark"_s, QString::fromLatin1(c.dark));
        auto f = NewFrame();
        f->SetIni(&ini);
        f->SetIniSection(sec);
        EXPECT_EQ(f->EntryLook().brush, c.expected);
        EXPECT_FALSE(f->EntryLook().overPicture);
    }
}

// The current entry is filled over a plain background and laid over a
// picture, which shows through.
TEST_F(VerseListView, CurrentEntryIsLaidOverAPictureAndFilledOtherwise)
{
    WriteProgramPicture(u"vlpaper.png"_s);
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "picture" : "plain");
        TMemIniFile ini{QString()};
        const QString sec = u"tlbx.view"_s;
        ini.WriteInteger(sec, u"dbv.def.back.color"_s, 0xFFFFFF);
        if (picture)
            ini.WriteString(sec, BVKey::BackgroundImage, u"vlpaper.png"_s);
        auto f = NewFrame();
        f->SetIni(&ini);
        f->SetIniSection(sec);
        f->AddVerse(_BCVR(_BCV(V(43, 3, 16)), BCV0), vols[0], true);
        f->AddVerse(_BCVR(_BCV(V(43, 3, 17)), BCV0), vols[0], true);
        // Only the current entry gets the highlight, so the one whose pixels are examined is
        // selected explicitly.
        f->SelectVerse(0, false);
        f->show();
        // Layout and painting must have happened before the entry's rectangle and the grabbed
        // image can be used.
        QApplication::processEvents();
        const QRect entry = f->EntryRect(0);
        ASSERT_FALSE(entry.isEmpty());
        const QImage shot = f->Reader()->viewport()->grab().toImage();
        // Inside the rounded box, left of the text.
        const QColor at = shot.pixelColor(entry.left() - 1, entry.center().y());
        const QColor brush = ToQColor(f->EntryLook().brush);
        EXPECT_EQ(f->EntryLook().overPicture, picture);
        if (picture) {
            // On white the brush is 0xEBEBEB, whose channels are equal. Red clearly above green
            // can therefore only come from the red picture beneath, which proves that the
            // highlight is translucent.
            EXPECT_NE(at, brush);
            EXPECT_GT(at.red(), at.green() + 10) << at.name().toStdString();
        } else {
            EXPECT_EQ(at, brush) << at.name().toStdString();
        }
    }
}
