/*
 * Exercises saving a Bible view's state to an ini section and loading it back. A state goes
 * through SaveBibleViewState into a TMemIniFile, then either the raw key text is checked or Load
 * builds a state again for comparison. Other tests write damaged or missing values by hand and
 * check the defaults Load falls back to. Paths are stored relative to the program folder passed to
 * both calls, so save and load must be given the same folder to return the same full path. The
 * last test covers view identities, which are shared between calls and not tied to any store.
 */
#include "qvBibleViewSettings.h"

#include "qvMemIniFile.h"
#include "qvTestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSec = u"tlbx.fmBibleView1"_s;
// Used only as a path prefix for string comparison; no test creates or opens this folder.
const QString kProg = u"/opt/quorvel"_s;

class BibleViewSettings : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so keys written in one test cannot reach
    // another. If the folder could not be made, the fatal assertion leaves SetUp before ini is
    // created, and the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini = std::make_unique<TMemIniFile>(dir.filePath(u"view.ini"_s));
    }
    // The ppi argument is the fallback for a missing or bad dbv.ppi. It differs from the 144 in
    // Unusual(), so a round trip that ignored the stored value would come back as 120 and fail.
    TBibleViewState Load(int ppi = 120) { return LoadBibleViewState(*ini, kSec, ppi, kProg); }

    // Members are destroyed in reverse order, so ini goes away before the folder holding its file
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<TMemIniFile> ini;
};

// Builds a state that departs from the defaults, for example vlid 7 instead of -1 and tabIcons
// false instead of true, so that a key lost in saving or loading shows up as a difference.
// hasVerseList has to be true here, since without it vlid and vlGrabMode are not written. Both
// paths lie under kProg and so pass through the relative form.
TBibleViewState Unusual()
{
    TBibleViewState s;
    s.viewType = vtParallel;
    s.currentVolume = u"KJV"_s;
    s.currentVolumePath = kProg + u"/Bibles/KJV.ont"_s;
    s.currentVerse = 26137;
    s.hlVsWithNotes = false;
    s.grabMode = true;
    s.verseTarget = true;
    s.parVertical = true;
    s.parVolsVisibleHor = u"KJV,ASV"_s;
    s.parVolsVisibleVer = u"__SEPARATOR__;KJV;WEB"_s;
    s.parVolsOrderHor = u"ASV,KJV,WEB"_s;
    s.parVolsOrderVer = u"WEB,KJV"_s;
    s.parCompare = true;
    s.currentBibleSetName = u"Greek set"_s;
    s.biblesToolbarBackColor = 0x00C60095;
    s.toolbarVisible = false;
    s.tabMultiline = false;
    s.tabMoveItems = false;
    s.tabVerticalPopup = false;
    s.tabIcons = false;
    s.tabInterlinearSticky = false;
    s.tabParallelSticky = false;
    s.tabListSticky = false;
    s.ppi = 144;
    s.colWidths = u"120|340"_s;
    s.colWidthsParHor = u"100|200|200"_s;
    s.colWidthsParVer = u"300"_s;
    s.uniqueViewID = u"1700000000123"_s;
    s.linkedViewsActive = true;
    s.hasVerseList = true;
    s.vlid = 7;
    s.vlGrabMode = true;
    s.backgroundStyle = bgTiledAndScrolled;
    s.backgroundImage = kProg + u"/Backgrounds/paper.png"_s;
    return s;
}

}  // namespace

TEST_F(BibleViewSettings, SavedStateLoadsBackUnchanged)
{
    const TBibleViewState saved = Unusual();
    SaveBibleViewState(saved, *ini, kSec, nullptr, kProg);
    EXPECT_EQ(Load(), saved);

    // Through the file as well: what the store writes it reads back.
    ini->UpdateFile();
    // The new store is built before the assignment destroys the old one, so UpdateFile must
    // already have written the file by this point.
    ini = std::make_unique<TMemIniFile>(dir.filePath(u"view.ini"_s));
    EXPECT_EQ(Load(), saved);
}

TEST_F(BibleViewSettings, EmptySectionGivesSingleViewOfFirstVerseAtScreenResolution)
{
    const TBibleViewState s = Load(120);
    TBibleViewState expected;
    expected.ppi = 120;
    // An empty section gets a freshly generated identity, which cannot be known beforehand.
    // Copying it lets the remaining fields be compared as a whole with a default-built state.
    expected.uniqueViewID = s.uniqueViewID;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.viewType, vtSingle);
    EXPECT_EQ(s.currentVerse, 1);
    EXPECT_TRUE(s.tabMultiline && s.tabIcons && s.toolbarVisible && s.hlVsWithNotes);
    EXPECT_EQ(s.biblesToolbarBackColor, 536870911);
    EXPECT_EQ(s.activeVerseColor, 8882567);
    EXPECT_FALSE(s.hasVerseList);

    bool digits = false;
    s.uniqueViewID.toLongLong(&digits);
    EXPECT_TRUE(digits) << s.uniqueViewID.toStdString();
    // Each fresh view has its own identity, even within one millisecond.
    EXPECT_NE(Load().uniqueViewID, s.uniqueViewID);
}

TEST_F(BibleViewSettings, DamagedValuesTakeTheirDefaults)
{
    struct Case {
        QString key, value;
        // Returning int lets enum, bool and integer fields share one table of cases.
        std::function<int(const TBibleViewState&)> field;
        int expected;
    };
    // Values just past a limit sit beside the last accepted one: verse 31102 is kept, while 31103
    // falls back to 1. A bad ppi takes the 110 passed to Load, not a fixed number. For the style,
    // 130 is 128 + 2, so its low 7 bits give 2. A flag reading "no" counts as false, whereas the
    // unreadable "maybe" takes the default, true.
    const QList<Case> cases{
        {u"dbv.view.type"_s, u"0"_s, [](auto& s) { return s.viewType; }, 1},
        {u"dbv.view.type"_s, u"5"_s, [](auto& s) { return s.viewType; }, 1},
        {u"dbv.view.type"_s, u"two"_s, [](auto& s) { return s.viewType; }, 1},
        {u"dbv.view.type"_s, u"4"_s, [](auto& s) { return s.viewType; }, 4},
        {u"dbv.current.verse"_s, u"0"_s, [](auto& s) { return s.currentVerse; }, 1},
        {u"dbv.current.verse"_s, u"31103"_s, [](auto& s) { return s.currentVerse; }, 1},
        {u"dbv.current.verse"_s, u"-20"_s, [](auto& s) { return s.currentVerse; }, 1},
        {u"dbv.current.verse"_s, u"31102"_s, [](auto& s) { return s.currentVerse; }, 31102},
        {u"dbv.current.verse"_s, u"12x"_s, [](auto& s) { return s.currentVerse; }, 1},
        {u"dbv.ppi"_s, u"0"_s, [](auto& s) { return s.ppi; }, 110},
        {u"dbv.ppi"_s, u"-96"_s, [](auto& s) { return s.ppi; }, 110},
        {u"dbv.ppi"_s, u"99999"_s, [](auto& s) { return s.ppi; }, 110},
        {u"dbv.ppi"_s, u"144"_s, [](auto& s) { return s.ppi; }, 144},
        {u"dbv.background.style"_s, u"9"_s, [](auto& s) { return s.backgroundStyle; }, 0},
        {u"dbv.background.style"_s, u"-1"_s, [](auto& s) { return s.backgroundStyle; }, 0},
        // Only the low 7 bits hold the style.
        {u"dbv.background.style"_s, u"130"_s, [](auto& s) { return s.backgroundStyle; }, 2},
        {u"dbv.vlid"_s, u"-5"_s, [](auto& s) { return s.vlid; }, -1},
        {u"dbv.vlid"_s, u"abc"_s, [](auto& s) { return s.vlid; }, -1},
        {u"dbv.bibles.tlb.backcolor"_s, u"red"_s, [](auto& s) { return s.biblesToolbarBackColor; }, clNone},
        {u"dbv.active.verse.highlight.light"_s, u"1000"_s, [](auto& s) { return s.activeVerseHighlightLight; }, 20},
        {u"dbv.hl.vs.notes"_s, u"maybe"_s, [](auto& s) { return int(s.hlVsWithNotes); }, 1},
        {u"dbv.tab.icons"_s, u"no"_s, [](auto& s) { return int(s.tabIcons); }, 0},
    };
    for (const Case& c : cases) {
        // Clearing the section leaves the case's key as the only one present, so no value from an
        // earlier case can affect the result.
        ini->EraseSection(kSec);
        ini->WriteString(kSec, c.key, c.value);
        EXPECT_EQ(c.field(Load(110)), c.expected) << c.key.toStdString() << "=" << c.value.toStdString();
    }
}

TEST_F(BibleViewSettings, KeysAreWrittenUnderTheirExactNamesInOrder)
{
    TBibleViewState s = Unusual();
    s.linkedViewsIds = QStringList{u"17"_s, u"23"_s};
    // A second store with the same section name supplies the two dbv.vols keys, which have no
    // counterpart among the fields set in the state. Passing null instead leaves them out, as
    // WithoutVerseListNoListIdIsWritten checks.
    TMemIniFile running(dir.filePath(u"config.ini"_s));
    running.WriteString(kSec, u"dbv.vols.visible"_s, u"KJV,WEB"_s);
    running.WriteString(kSec, u"dbv.vols.order"_s, u"WEB,KJV"_s);
    SaveBibleViewState(s, *ini, kSec, &running, kProg);

    const QStringList expected{
        u"dbv.view.type"_s, u"dbv.current.volume"_s, u"dbv.current.volume.path"_s, u"dbv.current.verse"_s,
        u"dbv.hl.vs.notes"_s,
        u"dbv.par.vols.vis.hor"_s, u"dbv.par.vols.order.hor"_s, u"dbv.par.vols.vis.ver"_s,
        u"dbv.par.vols.order.ver"_s, u"dbv.bibles.tlb.backcolor"_s, u"dbv.vlid"_s, u"dbv.vl.grab.mode"_s,
        u"dbv.tab.multiline"_s, u"dbv.tab.moveitems"_s, u"dbv.tab.vertical.popup"_s,
        u"dbv.tab.interlinear.sticky"_s, u"dbv.tab.parallel.sticky"_s, u"dbv.tab.list.sticky"_s,
        u"dbv.tab.icons"_s, u"dbv.tlb"_s, u"dbv.par.vertical"_s, u"dbv.par.compare"_s,
        u"dbv.unique.view.id"_s, u"dbv.grab.mode"_s, u"dbv.verse.target"_s,
        u"dbv.current.bible.set.name"_s, u"dbv.vols.visible"_s, u"dbv.vols.order"_s,
        u"dbv.linked.views.ids"_s, u"dbv.linked.views.active"_s, u"dbv.ppi"_s, u"dbv.col.widths"_s,
        u"dbv.col.widths.parallel.hor"_s, u"dbv.col.widths.parallel.ver"_s, u"dbv.background.image"_s,
        u"dbv.background.style"_s};
    // List equality covers length and order, so an extra, missing or moved key fails here. A new
    // key has to be added both to this list and at the matching place in the key table.
    EXPECT_EQ(ini->ReadSection(kSec), expected);
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.linked.views.ids"_s, {}), u"17,23"_s);
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.vols.visible"_s, {}), u"KJV,WEB"_s);
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.vols.order"_s, {}), u"WEB,KJV"_s);
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.par.vertical"_s, {}), u"1"_s);
    // The title key stays as it always was; the file beside it tells two
    // Bibles of one title apart, relative to the program folder.
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.current.volume"_s, {}), u"KJV"_s);
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.current.volume.path"_s, {}), u"Bibles/KJV.ont"_s);

    // The table knows every written key, and the written order is its order.
    QStringList tableOrder;
    // The table also holds keys this save does not write, such as dbv.active.verse.color; they are
    // filtered out before the orders are compared.
    for (const TBVKeyInfo& k : BibleViewStateKeys())
        if (expected.contains(k.key.toString()))
            tableOrder << k.key.toString();
    EXPECT_EQ(tableOrder, expected);
    for (const QString& k : {u"dbv.active.verse.highlight.light"_s, u"dbv.active.verse.highlight.dark"_s,
                             u"dbv.active.verse.color"_s, u"color.idx.KJV"_s, u"icon.png.KJV"_s})
        EXPECT_NE(FindBibleViewStateKey(k), nullptr) << k.toStdString();
    // The volume keys match by prefix and need a name after it: color.idx.KJV is found, the bare
    // prefix is not. Fixed keys must match in full, though letter case is ignored, as DBV.PPI
    // shows.
    EXPECT_EQ(FindBibleViewStateKey(u"color.idx."), nullptr);
    EXPECT_EQ(FindBibleViewStateKey(u"dbv.current"), nullptr);
    EXPECT_EQ(FindBibleViewStateKey(u"DBV.PPI")->defKind, TBVKeyDefault::ScreenPpi);
    EXPECT_EQ(FindBibleViewStateKey(u"dbv.bibles.tlb.backcolor")->def, u"536870911");
}

// vlid is still 7 in the state, yet hasVerseList decides whether it is written, so loading gives
// -1.
TEST_F(BibleViewSettings, WithoutVerseListNoListIdIsWritten)
{
    TBibleViewState s = Unusual();
    s.hasVerseList = false;
    SaveBibleViewState(s, *ini, kSec, nullptr, kProg);
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.vlid"_s));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.vl.grab.mode"_s));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.vols.visible"_s));
    EXPECT_EQ(Load().vlid, -1);
}

TEST_F(BibleViewSettings, BackgroundInsideProgramFolderIsStoredRelative)
{
    struct Case {
        QString full, stored;
    };
    // The quorvel-old path begins with the same characters as kProg but is a sibling folder, so a
    // plain prefix test without the separator would cut it wrongly. An empty path has to stay
    // empty both ways and not turn into the program folder.
    const QList<Case> cases{
        {kProg + u"/Backgrounds/paper.png"_s, u"Backgrounds/paper.png"_s},
        {u"/home/reader/pic.png"_s, u"/home/reader/pic.png"_s},
        {u"/opt/quorvel-old/pic.png"_s, u"/opt/quorvel-old/pic.png"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        TBibleViewState s;
        s.backgroundImage = c.full;
        SaveBibleViewState(s, *ini, kSec, nullptr, kProg);
        EXPECT_EQ(ini->ReadString(kSec, u"dbv.background.image"_s, {}), c.stored) << c.full.toStdString();
        EXPECT_EQ(Load().backgroundImage, c.full);
    }
    // After the program folder moved, the relative picture is found in the new place.
    ini->WriteString(kSec, u"dbv.background.image"_s, u"Backgrounds/paper.png"_s);
    EXPECT_EQ(LoadBibleViewState(*ini, kSec, 96, u"/usr/local/quorvel"_s).backgroundImage,
              u"/usr/local/quorvel/Backgrounds/paper.png"_s);
    // A value with a drive is taken as it is.
    ini->WriteString(kSec, u"dbv.background.image"_s, u"C:/pics/a.png"_s);
    // On Unix this path has no leading slash and could pass for a relative one, but it must not be
    // joined to the program folder.
    EXPECT_EQ(Load().backgroundImage, u"C:/pics/a.png"_s);
}

TEST(BibleViewIds, NewIdentitiesNeverRepeatLoadedOnes)
{
    const qint64 first = NewUniqueViewID().toLongLong();
    EXPECT_GT(NewUniqueViewID().toLongLong(), first);
    // An identity from a store that lies ahead of the clock is never given out.
    const qint64 ahead = first + 10'000'000;
    NoteUniqueViewID(QString::number(ahead));
    EXPECT_GT(NewUniqueViewID().toLongLong(), ahead);
    // Text that is no number must leave the highest known identity alone; taking it as 0 would let
    // numbers up to ahead be given out again.
    NoteUniqueViewID(u"not a number"_s);
    EXPECT_GT(NewUniqueViewID().toLongLong(), ahead);
}
