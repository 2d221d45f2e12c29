/*
 * Checks how a Bible view lets the reader choose Bibles: the ranking behind its Bible box, the
 * removal of a Bible from a stored comparison, and the commands of the view itself. The first two
 * are tested as plain functions on name lists and in-memory settings. The view tests run on three
 * scratch Bibles and look at both sides of a command: what the view shows and what it writes to
 * the settings. They share one settings section, which the view has to be given before it loads
 * its volumes.
 */
#include "qvBibleSetsBox.h"

#include "qvBibleView.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvScratchProgramTest.h"
#include "qvSelectBibles.h"
#include "qvTestBibles.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The settings section handed to the view, so that what the view stores can be read back under the
// same name.
const QString kSec = u"tlbx.fmBibleView1"_s;

}  // namespace

// ---- The Bible box's ranking ----

TEST(BibleBoxRank, StartOfTheDescriptionComesFirst)
{
    // The expected lists below hold positions in this list, which Rank returns in place of the
    // names.
    const QList<BibleBox::TBibleName> names = {
        {u"New King James"_s, u"New King James"_s},                     // 0
        {u"King James"_s, u"King James Version 1769"_s},                // 1
        {u"Luther 1912"_s, u"Luther Bibel"_s},                          // 2
        {u"Elberfelder"_s, u"Elberfelder (king of revisions)"_s},       // 3
        {u"kingdom Interlinear"_s, u"kingdom Interlinear"_s},           // 4
    };
    // For "king", entries 1 and 4 begin with it and come first; 0 holds it in the middle and 3
    // only in its long description, so they follow. Case makes no difference.
    const struct {
        const char* typed;
        QList<int> expected;
    } cases[] = {
        // Starts first (in list order), then holds anywhere.
        {"king", {1, 4, 0, 3}},
        {"KING", {1, 4, 0, 3}},
        // Only the long description holds it: listed all the same.
        {"bibel", {2}},
        {"1769", {1}},
        // The display text's own parenthesis counts as text.
        {"(luther", {2}},
        {"zzz", {}},
        // Nothing typed: every Bible, as the set has them.
        {"", {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(BibleBox::Rank(names, QString::fromUtf8(c.typed)), c.expected);
    }
}

TEST(BibleBoxRank, DisplayTextAddsADifferingLongDescription)
{
    EXPECT_EQ(BibleBox::DisplayText({u"KJV"_s, u"King James"_s}), u"KJV (King James)"_s);
    EXPECT_EQ(BibleBox::DisplayText({u"KJV"_s, u"KJV"_s}), u"KJV"_s);
    // The long description is compared, not tested for being empty: an empty one differs from the
    // short name too and leaves empty parentheses.
    EXPECT_EQ(BibleBox::DisplayText({u"KJV"_s, QString()}), u"KJV ()"_s);
}

// ---- Taking a Bible out of the secondary ones ----

TEST(RemoveParSecondary, ClosesUpTheRestAndKeepsTheBase)
{
    // Each kind of comparison has its own keys, made of the title key, the slot number and this
    // suffix.
    const QString suffix = u".ot"_s;
    // Marks a slot that is stored but holds no Bible.
    const QString no = ParCompare::NoTitle;
    const struct {
        const char* name;
        QStringList stored;  // index 0 the base; the count is their number
        QString removed;
        QStringList expected;  // indices 0 .. new count - 1
    } cases[] = {
        {"the first of two secondaries", {u"A"_s, u"B"_s, u"C"_s}, u"B"_s, {u"A"_s, u"C"_s}},
        {"the last one", {u"A"_s, u"B"_s, u"C"_s}, u"C"_s, {u"A"_s, u"B"_s}},
        {"a title listed twice goes twice", {u"A"_s, u"B"_s, u"C"_s, u"B"_s}, u"B"_s, {u"A"_s, u"C"_s}},
        {"an empty slot goes too", {u"A"_s, no, u"C"_s}, u"X"_s, {u"A"_s, u"C"_s}},
        {"the base itself is not touched", {u"A"_s, u"B"_s}, u"A"_s, {u"A"_s, u"B"_s}},
        {"a title that is not there", {u"A"_s, u"B"_s}, u"X"_s, {u"A"_s, u"B"_s}},
        {"only the base", {u"A"_s}, u"A"_s, {u"A"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemIniFile ini(QString{});
        for (int k = 0; k < c.stored.size(); ++k)
            ini.WriteString(kSec, ParCompare::TitleKey + QString::number(k) + suffix, c.stored[k]);
        // The count includes the base in slot 0. With A, B, C and B stored it is 4, and after B is
        // removed it is 2, for A and C.
        ini.WriteInteger(kSec, ParCompare::CountKey + suffix, int(c.stored.size()));
        RemoveParSecondary(ini, kSec, suffix, c.removed);
        // The default of -1 tells a missing count from a stored one. ASSERT stops here on a wrong
        // count, before the slots are compared.
        ASSERT_EQ(ini.ReadInteger(kSec, ParCompare::CountKey + suffix, -1), c.expected.size());
        for (int k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(ini.ReadString(kSec, ParCompare::TitleKey + QString::number(k) + suffix, {}), c.expected[k]) << k;
        // Other set suffixes are left alone.
        EXPECT_FALSE(ini.ValueExists(kSec, ParCompare::CountKey + u".nt"_s));
    }
}

TEST(RemoveParSecondary, WithoutAStoredComparisonLeavesTheCountOne)
{
    // No count yet: nothing to collect, and the base slot alone counts.
    TMemIniFile ini(QString{});
    RemoveParSecondary(ini, kSec, u".nt"_s, u"B"_s);
    // The key did not exist before the call, so reading 1 and not the default shows that the call
    // wrote it.
    EXPECT_EQ(ini.ReadInteger(kSec, ParCompare::CountKey + u".nt"_s, -1), 1);
}

TEST(RemoveParSecondary, EntriesAboveTheNewCountStayStored)
{
    TMemIniFile ini(QString{});
    for (const auto& [k, t] : {std::pair{0, u"A"_s}, {1, u"B"_s}, {2, u"C"_s}})
        ini.WriteString(kSec, ParCompare::TitleKey + QString::number(k) + u".ot"_s, t);
    ini.WriteInteger(kSec, ParCompare::CountKey + u".ot"_s, 3);
    // C moves down from slot 2 to slot 1 and the count falls to 2, but slot 2 is not erased.
    // Readers of these keys therefore have to go by the count, or they would find C twice.
    RemoveParSecondary(ini, kSec, u".ot"_s, u"B"_s);
    EXPECT_EQ(ini.ReadInteger(kSec, ParCompare::CountKey + u".ot"_s, 0), 2);
    EXPECT_EQ(ini.ReadString(kSec, ParCompare::TitleKey + u"1.ot"_s, {}), u"C"_s);
    EXPECT_EQ(ini.ReadString(kSec, ParCompare::TitleKey + u"2.ot"_s, {}), u"C"_s);
}

// ---- The view: sets drop-down and Bible box ----

namespace {

class BibleSetsBoxView : public qvtest::ScratchProgramTest<BibleSetsBoxView> {
public:
    // The titles of the three scratch Bibles that SetUp expects the volume manager to hold.
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s, u"CCC"_s}; }

protected:
    void SetUp() override
    {
        // The base class comes first, because the volumes used in the next lines have to be loaded
        // by then.
        ScratchProgramTest::SetUp();
        ASSERT_EQ(g_volMgr->volNbr(), 3);
        // The texts are chosen for the Bible box: "alpha" begins the name of AAA, occurs only in
        // the long description of BBB, and is not in the name of CCC.
        Vol(u"AAA"_s)->Description = u"Alpha Text"_s;
        Vol(u"AAA"_s)->LongDescription = u"Alpha Text"_s;
        Vol(u"BBB"_s)->Description = u"Beta"_s;
        Vol(u"BBB"_s)->LongDescription = u"Beta after Alpha"_s;
        Vol(u"CCC"_s)->Description = u"Gamma"_s;
        g_volMgr->SetDefaultVolume(Vol(u"AAA"_s));
        view = std::make_unique<TfmBibleView>();
        // The section has to be set before LoadVolumes, which reads the name of the chosen set
        // from it.
        view->SetIniSection(kSec);
        view->LoadVolumes();
    }
    void TearDown() override
    {
        // The view goes before the base class tears down, since it still refers to volumes and
        // settings of the scratch program.
        view.reset();
        ScratchProgramTest::TearDown();
    }
    TVolume* Vol(const QString& title) const { return g_volMgr->volumeFromTitle(title); }
    QStringList MenuTexts() const
    {
        QMenu* menu = view->tbitemBibleSets->menu();
        // The drop-down is filled when it is about to show. Sending the signal by hand fills it
        // without opening a menu on screen.
        Q_EMIT menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? u"-"_s : (a->isChecked() ? u"[x] "_s : QString()) + a->text());
        return out;
    }
    QStringList TabTitles() const
    {
        QStringList out;
        for (TVolume* v : view->GetCurrentVols())
            out << v->Title;
        return out;
    }

    std::unique_ptr<TfmBibleView> view;
};

}  // namespace

TEST_F(BibleSetsBoxView, SetsDropDownListsTheSetsAndSwitchesTheView)
{
    // Zeta is written first, yet the menu is expected to list Two before it.
    iniFile->WriteString(u"Bibles.Sets"_s, u"Zeta"_s, TVolumeManager::VolumesToString({Vol(u"CCC"_s)}));
    iniFile->WriteString(u"Bibles.Sets"_s, u"Two"_s, TVolumeManager::VolumesToString({Vol(u"CCC"_s), Vol(u"BBB"_s)}));
    EXPECT_EQ(MenuTexts(), (QStringList{u"Edit sets..."_s, u"-"_s, u"[x] All Bibles"_s, u"Two"_s, u"Zeta"_s}));

    // The tabs follow the order stored in the set, CCC before BBB, and not the order in which the
    // volumes were loaded.
    view->OnBibleSet_Click(u"Two"_s);
    EXPECT_EQ(iniFile->ReadString(kSec, u"dbv.current.bible.set.name"_s, {}), u"Two"_s);
    EXPECT_EQ(TabTitles(), (QStringList{u"CCC"_s, u"BBB"_s}));
    EXPECT_EQ(MenuTexts(), (QStringList{u"Edit sets..."_s, u"-"_s, u"All Bibles"_s, u"[x] Two"_s, u"Zeta"_s}));

    // An empty name stands for all Bibles.
    view->OnBibleSet_Click(QString());
    EXPECT_EQ(TabTitles(), (QStringList{u"AAA"_s, u"BBB"_s, u"CCC"_s}));
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"All Bibles"_s);
}

// A stored set that lost its Bibles: the view shows all of them and its
// name in memory is empty, so the all-Bibles item changes nothing, while the
// drop-down still checks the stored name.
TEST_F(BibleSetsBoxView, SetThatLostItsBiblesKeepsItsStoredName)
{
    iniFile->WriteString(u"Bibles.Sets"_s, u"Old"_s, u"XXX,YYY"_s);
    iniFile->WriteString(kSec, u"dbv.current.bible.set.name"_s, u"Old"_s);
    // SetUp has already loaded the volumes once, so the set stored since then takes effect only
    // through a second load.
    view->LoadVolumes();
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"All Bibles"_s);
    EXPECT_TRUE(MenuTexts().contains(u"[x] Old"_s));
    view->OnBibleSet_Click(QString());
    EXPECT_EQ(iniFile->ReadString(kSec, u"dbv.current.bible.set.name"_s, {}), u"Old"_s);
}

TEST_F(BibleSetsBoxView, SetPopupClosedUnchangedWritesOnlyItsSize)
{
    view->OnEditBibleSets_Click();
    ASSERT_NE(view->EditBibleSetsPopup(), nullptr);
    view->EditBibleSetsPopup()->ClosePopup();
    EXPECT_TRUE(iniFile->ValueExists(u"general"_s, u"popup.edit.bible.sets.popup.width"_s));
    // ValueExists is used because reading with a default could not tell a value that was never
    // written from one equal to the default.
    EXPECT_FALSE(iniFile->ValueExists(kSec, u"dbv.current.bible.set.name"_s));
    EXPECT_FALSE(iniFile->ValueExists(kSec, u"dbv.vols.visible"_s));
}

TEST_F(BibleSetsBoxView, BibleBoxListsAndShowsThePickedBible)
{
    // Starting from John 3:16 in another Bible lets the end of the test show that a pick changes
    // the Bible but keeps the verse.
    view->DisplayBibleVerse(GlobalUtils::getVerseIndex(43, 3, 16), Vol(u"AAA"_s));
    TRefPickLines items;
    view->edtVolPopulate(view->edtVol, u"alpha"_s, items);
    // Starts with it first, then holds it in the long description.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, u"Alpha Text"_s);
    EXPECT_EQ(items[1].text, u"Beta (Beta after Alpha)"_s);

    view->edtVol->setText(u"alpha"_s);
    view->edtVolSelectedItem(view->edtVol, items, 1);
    EXPECT_TRUE(view->edtVol->text().isEmpty());
    // The second notice of the same pick finds the box empty.
    view->edtVolSelectedItem(view->edtVol, items, 0);
    // Lets work queued by the pick run before the result is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ActiveVolume(), Vol(u"BBB"_s));
    EXPECT_EQ(view->VerseAbsolute(), GlobalUtils::getVerseIndex(43, 3, 16));

    // Escape empties the box and is taken.
    view->edtVol->setText(u"g"_s);
    // True means that the box has dealt with the key; false, as for the letter A, leaves it to
    // normal typing.
    EXPECT_TRUE(view->edtVolKeyDown(Qt::Key_Escape));
    EXPECT_TRUE(view->edtVol->text().isEmpty());
    EXPECT_FALSE(view->edtVolKeyDown(Qt::Key_A));
}

TEST_F(BibleSetsBoxView, ActiveVolumeIsTheCurrentOneOutsideCompare)
{
    view->DisplayBibleVerse(1, Vol(u"CCC"_s));
    EXPECT_EQ(view->GetActiveVolume(), Vol(u"CCC"_s));
    // BBB is neither the default Bible nor the one shown just before, so getting it back shows
    // that the answer comes from the parallel list.
    view->DisplayBibleVerseParallel(_VsRefArray(1), {Vol(u"BBB"_s), Vol(u"AAA"_s)}, QString(), false);
    // No column clicked: the first parallel Bible.
    EXPECT_EQ(view->GetActiveVolume(), Vol(u"BBB"_s));
}

TEST_F(BibleSetsBoxView, ArrangementStoresItAndShowsCompare)
{
    view->DisplayBibleVerse(1, Vol(u"AAA"_s));
    // Starts from a single Bible, so one command has to do both: store the arrangement and switch
    // to the parallel view.
    view->actParVertical->trigger();
    EXPECT_EQ(view->ViewType(), vtParallel);
    EXPECT_TRUE(iniFile->ReadBool(kSec, u"dbv.par.vertical"_s, false));
    EXPECT_TRUE(view->actParVertical->isChecked());
    EXPECT_FALSE(view->actParHorizontal->isChecked());
    view->actParHorizontal->trigger();
    // The default is the opposite of the expected value, so a missing key would fail the test
    // instead of passing by chance.
    EXPECT_FALSE(iniFile->ReadBool(kSec, u"dbv.par.vertical"_s, true));
}

TEST_F(BibleSetsBoxView, CompareSwitchesOnWithTheShownBibles)
{
    view->DisplayBibleVerseParallel(_VsRefArray(1), {Vol(u"BBB"_s), Vol(u"AAA"_s)}, QString(), false);
    // Switching comparison on takes the first shown Bible as the base in slot 0. Verse 1 lies in
    // the Old Testament, hence the keys ending in ".ot".
    view->actParCompareExecute(true);
    EXPECT_TRUE(iniFile->ReadBool(kSec, u"dbv.par.compare"_s, false));
    EXPECT_TRUE(view->actParCompare->isChecked());
    EXPECT_EQ(iniFile->ReadString(kSec, u"dbv.par.vol.title.0.ot"_s, {}), u"BBB"_s);
    // Without a clicked column the base and secondary commands change
    // nothing, and comparison stays on.
    view->actParSecondaryExecute();
    EXPECT_EQ(iniFile->ReadString(kSec, u"dbv.par.vol.title.0.ot"_s, {}), u"BBB"_s);
    EXPECT_TRUE(iniFile->ReadBool(kSec, u"dbv.par.compare"_s, false));
    view->actParCompareExecute(false);
    EXPECT_FALSE(iniFile->ReadBool(kSec, u"dbv.par.compare"_s, true));
}
