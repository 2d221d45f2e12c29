#include "qvBibleHistory.h"

#include "qvBibleModule.h"
#include "qvFolders.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class BibleHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s, u"CCC"_s});
    }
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
        h.OnChanged = [this] { ++changes; };
    }

    // A display of verse vi in kind kind (1, 2 or 4) with Bible vol.
    bool Show(int vi, TVolume* vol, int kind = 1, bool fromHistory = false)
    {
        const bool made = h.Record(kind, kind == 2 ? nullptr : vol, _VsRefArray(vi), shown, scroll, fromHistory);
        shown = _VsRefArray(vi);
        return made;
    }
    QList<int> Verses() const
    {
        QList<int> out;
        for (int i = 0; i < h.Count(); ++i)
            out << h.At(i).vsref.first().vindex;
        return out;
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    TBibleHistory h;
    TVsRefArray shown = _VsRefArray(1);
    int scroll = 0;
    int changes = 0;
};

}  // namespace

TEST_F(BibleHistory, SameStateTwiceMakesOneEntryAnotherBibleASecond)
{
    EXPECT_EQ(h.Pos(), -1);
    EXPECT_FALSE(h.CanGoBack() || h.CanGoNext());
    EXPECT_TRUE(Show(100, vols[0]));
    EXPECT_FALSE(Show(100, vols[0]));
    EXPECT_EQ(h.Count(), 1);
    EXPECT_TRUE(Show(100, vols[1]));
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_TRUE(h.CanGoBack());
    EXPECT_FALSE(h.CanGoNext());
}

TEST_F(BibleHistory, ListKeepsTwentyEntriesDroppingTheOldest)
{
    for (int vi = 1; vi <= TBibleHistory::MaxEntries; ++vi)
        Show(vi, vols[0]);
    ASSERT_EQ(h.Count(), 20);
    EXPECT_TRUE(Show(21, vols[0]));
    EXPECT_EQ(h.Count(), 20);  // not 21
    EXPECT_EQ(h.At(0).vsref.first().vindex, 2);
    EXPECT_EQ(h.At(19).vsref.first().vindex, 21);
    EXPECT_EQ(h.Pos(), 19);
}

TEST_F(BibleHistory, NewDisplayAfterGoingBackReplacesWhatLayAhead)
{
    for (int vi : {1, 2, 3, 4})  // A, B, C, D
        Show(vi, vols[0]);
    ASSERT_NE(h.Back(), nullptr);
    const TBibleHistoryData* b = h.Back();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->vsref.first().vindex, 2);
    Show(2, vols[0], 1, true);  // the replay of B records nothing
    EXPECT_EQ(h.Count(), 4);
    EXPECT_TRUE(Show(5, vols[0]));  // E
    EXPECT_EQ(Verses(), (QList<int>{1, 2, 5}));
    EXPECT_EQ(h.Pos(), 2);
}

TEST_F(BibleHistory, RegressionFullListBackThenNewEntryKeepsTheEntryComeFrom)
{
    // Trimming the oldest entry of a full list must not shift which entry is
    // "current": going back from the new entry returns where the reader was.
    for (int vi = 1; vi <= 20; ++vi)
        Show(vi, vols[0]);
    for (int i = 0; i < 14; ++i)
        h.Back();
    ASSERT_EQ(h.At(h.Pos()).vsref.first().vindex, 6);
    Show(6, vols[0], 1, true);
    EXPECT_TRUE(Show(500, vols[0]));
    EXPECT_EQ(Verses(), (QList<int>{1, 2, 3, 4, 5, 6, 500}));
    const TBibleHistoryData* back = h.Back();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->vsref.first().vindex, 6);
}

TEST_F(BibleHistory, BackAndNextStopAtTheEnds)
{
    EXPECT_EQ(h.Back(), nullptr);
    EXPECT_EQ(h.Next(), nullptr);
    Show(10, vols[0]);
    Show(20, vols[0]);
    const int before = changes;
    EXPECT_EQ(h.Next(), nullptr);
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_NE(h.Back(), nullptr);
    EXPECT_EQ(h.Back(), nullptr);
    EXPECT_EQ(h.Pos(), 0);
    EXPECT_FALSE(h.CanGoBack());
    EXPECT_TRUE(h.CanGoNext());
    EXPECT_NE(h.Next(), nullptr);
    EXPECT_EQ(h.Next(), nullptr);
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_EQ(changes, before + 2);
    EXPECT_EQ(h.GoTo(2), nullptr);
    EXPECT_EQ(h.GoTo(-1), nullptr);
    EXPECT_EQ(h.GoTo(0)->vsref.first().vindex, 10);
}

TEST_F(BibleHistory, ShowingTheNewestStateAgainAfterGoingBackAddsNothing)
{
    for (int vi : {1, 2, 3, 4})
        Show(vi, vols[0]);
    h.Back();
    h.Back();
    Show(2, vols[0], 1, true);
    EXPECT_FALSE(Show(4, vols[0]));  // compared with the newest entry
    EXPECT_EQ(h.Count(), 4);
    EXPECT_EQ(h.Pos(), 1);
}

TEST_F(BibleHistory, InterlinearIsRecordedAsSingleAndParallelWithoutBible)
{
    Show(V(43, 3, 16), vols[1], 4);
    ASSERT_EQ(h.Count(), 1);
    EXPECT_EQ(h.At(0).viewType, 1);
    EXPECT_EQ(h.At(0).vol, vols[1]);
    EXPECT_EQ(h.At(0).htmlPos, -1);
    // The same verse in the single kind of that Bible is the same state.
    EXPECT_FALSE(Show(V(43, 3, 16), vols[1], 1));

    EXPECT_TRUE(Show(V(43, 3, 16), nullptr, 2));
    EXPECT_EQ(h.At(1).viewType, 2);
    EXPECT_EQ(h.At(1).vol, nullptr);
    EXPECT_EQ(h.At(1).htmlPos, 0);
    EXPECT_FALSE(Show(V(43, 3, 16), nullptr, 2));
    EXPECT_TRUE(Show(V(43, 3, 16), vols[1], 1));
    EXPECT_EQ(h.Count(), 3);
}

TEST_F(BibleHistory, EntryLeftReceivesTheVersesAndScrollPositionOnce)
{
    Show(100, vols[0]);
    shown = _VsRefArray(105);  // the reader moved inside the chapter
    scroll = 240;
    Show(200, vols[0]);
    EXPECT_EQ(h.At(0).vsref.first().vindex, 105);
    EXPECT_EQ(h.At(0).htmlPos, 240);
    EXPECT_EQ(h.LastCreated(), &h.At(1));
    // Replays complete the open entry too, and then it is closed.
    scroll = 77;
    h.Back();
    Show(105, vols[0], 1, true);
    EXPECT_EQ(h.At(1).htmlPos, 77);
    EXPECT_EQ(h.LastCreated(), nullptr);
    scroll = 5;
    Show(200, vols[0], 1, true);
    EXPECT_EQ(h.At(1).htmlPos, 77);
}

TEST_F(BibleHistory, RemovingABibleDropsItsEntriesAndParallelOnes)
{
    Show(1, vols[0]);
    Show(2, vols[1]);
    Show(3, nullptr, 2);
    Show(4, vols[0]);
    Show(5, vols[1]);
    h.Back();
    ASSERT_EQ(h.Pos(), 3);
    h.RemoveEntriesWithout([](const TVolume* v) { return v != vols[1]; });
    EXPECT_EQ(Verses(), (QList<int>{1, 4}));
    EXPECT_EQ(h.Pos(), 1);
    EXPECT_EQ(h.LastCreated(), nullptr);  // entry 5 was the open one and is gone
    EXPECT_TRUE(h.CanGoBack());
    EXPECT_FALSE(h.CanGoNext());

    // Hiding every Bible of the history empties it and disables both ways.
    h.RemoveEntriesWithout([](const TVolume*) { return false; });
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.Pos(), -1);
    EXPECT_FALSE(h.CanGoBack() || h.CanGoNext());
    EXPECT_TRUE(Show(9, vols[0]));
    EXPECT_EQ(h.Pos(), 0);
}

TEST_F(BibleHistory, DropDownsListNeighboursWithReferenceAndBible)
{
    Show(V(1, 1, 1), vols[0]);
    Show(V(43, 3, 16), nullptr, 2);
    Show(V(19, 23, 1), vols[2]);
    Show(V(40, 5, 3), vols[1]);
    h.Back();
    h.Back();  // current: John 3:16 (parallel)

    const QList<TBibleHistoryMenuItem> back = h.BackItems(u"Compare"_s);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].caption, u"Genesis 1:1 ("_s + vols[0]->Description + u")"_s);
    EXPECT_EQ(back[0].imageIndex, 16);
    EXPECT_EQ(back[0].index, 0);

    const QList<TBibleHistoryMenuItem> next = h.NextItems(u"Compare"_s);
    ASSERT_EQ(next.size(), 2);
    EXPECT_EQ(next[0].index, 2);
    EXPECT_EQ(next[0].imageIndex, 16);
    EXPECT_EQ(next[1].caption, u"Matthew 5:3 ("_s + vols[1]->Description + u")"_s);
    EXPECT_EQ(next[1].imageIndex, 17);
    EXPECT_EQ(TBibleHistory::MenuItem(h.At(1), 1, u"Compare"_s).caption, u"John 3:16 (Compare)"_s);
}

// A page that makes no entry (a Bible lacking the verse) closes the entry
// made last with the place the reader left, so a later display does not
// write the page's verse into it; Back then returns to the current entry
// and Next goes on from it, and any display ends the detour.
TEST_F(BibleHistory, APageWithoutEntryLeavesTheCurrentEntryBehindTheReader)
{
    ASSERT_TRUE(Show(100, vols[0]));
    ASSERT_TRUE(Show(200, vols[0]));
    ASSERT_TRUE(Show(300, vols[0]));
    shown = _VsRefArray(305);  // the reader moved on in the newest entry
    scroll = 40;
    const int before = changes;
    h.LeaveForPageWithoutEntry(shown, scroll);
    EXPECT_GT(changes, before);
    EXPECT_EQ(h.LastCreated(), nullptr);
    shown = _VsRefArray(1);  // the page's verse
    EXPECT_EQ(h.At(2).vsref.first().vindex, 305);
    EXPECT_EQ(h.At(2).htmlPos, 40);

    EXPECT_TRUE(h.CanGoBack());
    const TBibleHistoryData* back = h.Back();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->vsref.first().vindex, 305);
    EXPECT_EQ(h.Pos(), 2);
    // The replay leaves the entry as it was.
    EXPECT_FALSE(Show(305, vols[0], 1, true));
    EXPECT_EQ(Verses(), (QList<int>{100, 200, 305}));
    const TBibleHistoryData* again = h.Back();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->vsref.first().vindex, 200) << "once back on the entry, Back steps as usual";

    // Next from the detour goes on from the current entry.
    Show(200, vols[0], 1, true);
    h.LeaveForPageWithoutEntry(shown, scroll);
    const TBibleHistoryData* next = h.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->vsref.first().vindex, 305);

    // A display ends the detour: Back steps from the newest entry again.
    h.LeaveForPageWithoutEntry(shown, scroll);
    EXPECT_TRUE(Show(400, vols[0]));
    EXPECT_EQ(Verses(), (QList<int>{100, 200, 305, 400}));
    const TBibleHistoryData* last = h.Back();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->vsref.first().vindex, 305);

    // An empty history has nothing to go back to.
    TBibleHistory empty;
    empty.LeaveForPageWithoutEntry(shown, scroll);
    EXPECT_FALSE(empty.CanGoBack());
    EXPECT_EQ(empty.Back(), nullptr);
}
