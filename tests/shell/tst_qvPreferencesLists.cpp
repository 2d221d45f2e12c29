/*
 * Checks the lists behind a preferences dialog (highlight colours, spelling dictionaries, Bible
 * texts, file types, auto-start, popup Bibles) by a round trip: settings go into an ini store, a
 * list or function loads them, the test edits, and what was saved is read back. Much of the code
 * under test keeps global state, such as colour tables, spelling hooks, registry files and
 * environment variables, so fixtures point it at scratch folders and put it back afterwards.
 * PreferencesScratch gives a suite one temporary folder, so files written by one test are still
 * there for the next test of that suite.
 */
#include "qvPreferencesLists.h"

#include "qvCoreServices.h"
#include "qvFileRegistration.h"
#include "qvGlobalsSkin.h"
#include "qvMemIniFile.h"
#include "qvSelectBibles.h"
#include "qvSpell.h"
#include "qvSystem.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolume.h"
#include "uFmBibleTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Settings that belong to no single Bible are kept in this section; a Bible's own values go to
// "bible:" plus its title.
const QString kGeneral = u"general"_s;

// A store with no file behind it yet; Text() is what it would write.
struct TScratchIni {
    // Declared before the store because the store's path is built from it; it is also destroyed
    // after the store, so the folder outlives its user.
    QTemporaryDir dir;
    TMemIniFile ini{dir.filePath(u"config.ini"_s)};
    QStringList Text() const { return ini.GetStrings(); }
};

// The parts are 0-based and untrimmed, so colour n of a table is part n - 1.
QStringList Split(const QString& list) { return list.split(u','); }

// The program-wide highlight tables go back to their defaults after each
// test that loads them.
class HighlightColors : public ::testing::Test {
protected:
    // The list is a fixture member and so exists already when this runs; its width of 300 is what
    // the column width test counts on.
    void SetUp() override
    {
        SetDefaultSkinColors();
        list.resize(300, 400);
        // ResetShownSet takes no store as argument, so it works on the one set here.
        list.Ini = &store.ini;
    }
    void TearDown() override
    {
        // The tables are static and would carry a test's colours into the next one.
        GlobalSkins::LoadHighlightColorsFromString(GlobalSkins::DefaultLightHighlightColors,
                                                   GlobalSkins::DefaultDarkHighlightColors);
    }
    // Turns the list dark through its own background colour and leaves the skin alone. Nothing
    // here undoes it, so a test that needs both backgrounds has to do the light one first. The
    // assertion ends this helper only, not the test that called it.
    void UseDarkBackground()
    {
        list.SetCustomColor(TColor(0x202020));
        list.SetCustomColorBool(true);
        ASSERT_TRUE(list.ShowsDark());
    }
    // The list holds a pointer to this store, so the store is declared first and destroyed last.
    TScratchIni store;
    THighlightColorsList list;
};

}  // namespace

// A missing key means the default text, while a short or damaged text is taken as far as it goes.
// The length of the light list also limits the dark one: with ten light colours, dark colours 11
// to 15 are grey even when the dark text names fifteen.
TEST_F(HighlightColors, LoadingFillsBothTablesAsTheTextsSay)
{
    const QStringList light = Split(GlobalSkins::DefaultLightHighlightColors);
    const QStringList dark = Split(GlobalSkins::DefaultDarkHighlightColors);
    const QString ten = light.mid(0, 10).join(u',');
    const QString otherDark =
        u"$00000001,$00000002,$00000003,$00000004,$00000005,$00000006,$00000007,$00000008,$00000009,$0000000A,"
        "$0000000B,$0000000C,$0000000D,$0000000E,$0000000F"_s;
    const TColor white = 0xFFFFFF, grey = 8421504, bad = 12632256;
    struct Case {
        const char* what;
        std::optional<QString> lightKey, darkKey;
        // colour n (1-based) of the light and the dark table
        std::function<TColor(int)> wantLight, wantDark;
    };
    const auto hex = [](const QString& s) { return GlobalSkins::HexStringToColor(s); };
    // In the damaged text only part 2, " zz ", is unreadable. It keeps its place, so colour 3 is
    // still the third part and does not move up. In the last case dark colours 1 to 3 come from
    // the text and 4 to 15 are taken from the light table.
    const Case cases[] = {
        {"no keys: the defaults", std::nullopt, std::nullopt, [&](int n) { return hex(light[n - 1]); },
         [&](int n) { return hex(dark[n - 1]); }},
        {"ten light colours, default dark", ten, std::nullopt,
         [&](int n) { return n <= 10 ? hex(light[n - 1]) : white; },
         [&](int n) { return n <= 10 ? hex(dark[n - 1]) : grey; }},
        {"ten light colours, a dark list of its own", ten, otherDark,
         [&](int n) { return n <= 10 ? hex(light[n - 1]) : white; }, [&](int n) { return n <= 10 ? TColor(n) : grey; }},
        {"a part that is no number", u"$0088FFFF, zz ,"_s + light.mid(2).join(u','), std::nullopt,
         [&](int n) { return n == 2 ? bad : hex(light[n - 1]); }, [&](int n) { return hex(dark[n - 1]); }},
        {"a short dark list reuses the light colours", std::nullopt, u"$00000001,$00000002,$00000003"_s,
         [&](int n) { return hex(light[n - 1]); }, [&](int n) { return n <= 3 ? TColor(n) : hex(light[n - 1]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a key of the case before would still be there, and "no key" could not be
        // tested.
        store.ini.Clear();
        if (c.lightKey)
            store.ini.WriteString(kGeneral, u"light_hlclrs"_s, *c.lightKey);
        if (c.darkKey)
            store.ini.WriteString(kGeneral, u"dark_hlclrs"_s, *c.darkKey);
        list.LoadColors(&store.ini);
        ASSERT_FALSE(list.ShowsDark());
        // The number of rows is fixed at 15, also when the text names ten colours.
        ASSERT_EQ(list.model()->rowCount(), 15);
        // Colours are counted from 1, both in the tables and in the list's rows.
        for (int n = 1; n <= 15; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(GlobalSkins::GetHLClr(n, false), c.wantLight(n));
            EXPECT_EQ(GlobalSkins::GetHLClr(n, true), c.wantDark(n));
            EXPECT_EQ(list.RowColor(n), c.wantLight(n));
        }
    }
}

// One list serves two colour sets; which one it shows depends on how dark its background is, and
// the header has to name the same set as the rows.
TEST_F(HighlightColors, TheListShowsTheSetOfItsBackground)
{
    list.LoadColors(&store.ini);
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), u"Light Highlight Color"_s);
    // With the width of 300 from SetUp this is 280.
    EXPECT_EQ(list.columnWidth(0), list.width() - 20);
    UseDarkBackground();
    list.LoadColors(&store.ini);
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), u"Dark Highlight Color"_s);
    EXPECT_EQ(list.RowColor(15), GlobalSkins::GetHLClr(15, true));

    // A skin with a light list background while the list shows.
    list.SetCustomColorBool(false);
    // The skin colour is global, so it is put back as soon as the instances have been updated.
    // Header and rows must have switched to the light set by then without another LoadColors.
    const TColor before = g_clSknListNormal;
    g_clSknListNormal = TColor(0xF0F0F0);
    TVirtualStringTreeEx::UpdateAllInstances();
    g_clSknListNormal = before;
    EXPECT_FALSE(list.ShowsDark());
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), u"Light Highlight Color"_s);
    EXPECT_EQ(list.RowColor(15), GlobalSkins::GetHLClr(15, false));
}

// Loading from an empty store gives the defaults, so saving must return both default texts
// character for character, the dark one too although the list shows the light set.
TEST_F(HighlightColors, SavingWritesBothTablesAsHexLists)
{
    list.LoadColors(&store.ini);
    list.SaveColors(&store.ini);
    EXPECT_EQ(store.ini.ReadString(kGeneral, u"light_hlclrs"_s, {}), GlobalSkins::DefaultLightHighlightColors);
    EXPECT_EQ(store.ini.ReadString(kGeneral, u"dark_hlclrs"_s, {}), GlobalSkins::DefaultDarkHighlightColors);
    // A colour is "$", eight hex digits and a comma, ten characters, so the first 20 hold exactly
    // two colours and pin down their order and format.
    EXPECT_EQ(store.ini.ReadString(kGeneral, u"light_hlclrs"_s, {}).left(20), u"$0088FFFF,$0064E0FF,"_s);
}

TEST_F(HighlightColors, AClickedRowTakesTheChosenColourAtOnce)
{
    // The row needs a place on the screen before it can be clicked.
    list.show();
    list.LoadColors(&store.ini);
    QStringList offered;
    TColor shownFirst = 0;
    // Takes the place of the colour dialog and records what it would have been given: the row's
    // present colour and the custom colours.
    list.ChooseColor = [&](TColor current, const QStringList& custom) -> std::optional<TColor> {
        shownFirst = current;
        offered = custom;
        return TColor(0x123456);
    };
    // Model rows count from 0, so index 2 is colour 3.
    const QRect row3 = list.visualRect(list.model()->index(2, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row3.center());
    EXPECT_EQ(shownFirst, TColor(0xFFFFCC));
    EXPECT_EQ(list.RowColor(3), TColor(0x123456));
    EXPECT_EQ(GlobalSkins::GetHLClr(3, false), TColor(0x123456));
    // Sixteen places are offered for fifteen colours: A to O carry the table as six hex digits, so
    // $0088FFFF becomes 88FFFF, and P is left without a value.
    ASSERT_EQ(offered.size(), 16);
    EXPECT_EQ(offered.first(), u"ColorA=88FFFF"_s);
    EXPECT_EQ(offered[2], u"ColorC=FFFFCC"_s);
    EXPECT_EQ(offered.last(), u"ColorP="_s);

    // Cancelled: nothing changes.
    list.ChooseColor = [](TColor, const QStringList&) -> std::optional<TColor> { return std::nullopt; };
    // EditRow counts from 1 like the tables. An empty answer stands for Cancel, so the colour
    // chosen by the click must remain.
    list.EditRow(3);
    EXPECT_EQ(GlobalSkins::GetHLClr(3, false), TColor(0x123456));
}

// Each round stores one colour under both keys and resets. On the light background the light key
// goes and the dark one stays; on the dark background it is the other way round.
TEST_F(HighlightColors, DefaultColorsDeletesOnlyTheShownSetsKey)
{
    // Light comes first because UseDarkBackground is not undone between the rounds.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark background" : "light background");
        if (dark)
            UseDarkBackground();
        store.ini.WriteString(kGeneral, u"light_hlclrs"_s, u"$00000001"_s);
        store.ini.WriteString(kGeneral, u"dark_hlclrs"_s, u"$00000002"_s);
        list.LoadColors(&store.ini);
        list.ResetShownSet();
        EXPECT_EQ(store.ini.ValueExists(kGeneral, u"light_hlclrs"_s), dark);
        EXPECT_EQ(store.ini.ValueExists(kGeneral, u"dark_hlclrs"_s), !dark);
        const QString defaults =
            dark ? GlobalSkins::DefaultDarkHighlightColors : GlobalSkins::DefaultLightHighlightColors;
        // The list must show the defaults at once; the single stored colour loaded above would
        // still be in row 1 if the reset touched the store alone.
        EXPECT_EQ(list.RowColor(1), GlobalSkins::HexStringToColor(Split(defaults)[0]));
    }
}

TEST_F(HighlightColors, TheRightButtonOffersDefaultColors)
{
    list.show();
    store.ini.WriteString(kGeneral, u"light_hlclrs"_s, u"$00000001"_s);
    list.LoadColors(&store.ini);
    QString offered;
    // The handler has to be in place before the button is pressed, since it acts on the menu while
    // that is open.
    qvtest::WhenPopupOpens([&](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 1);
        offered = menu->actions().first()->text();
        menu->actions().first()->trigger();
        menu->close();
    });
    // A press without a release is enough to open the menu.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(offered, u"Default Highlight Colors"_s);
    EXPECT_FALSE(store.ini.ValueExists(kGeneral, u"light_hlclrs"_s));
    EXPECT_EQ(list.RowColor(1), GlobalSkins::HexStringToColor(Split(GlobalSkins::DefaultLightHighlightColors)[0]));
}

// ---- Dictionaries ----

TEST(SpellDictionaries, KnownAndDisabledListsGiveTheItems)
{
    // The known text holds pairs of path and language, the disabled text holds paths alone; both
    // use bars as separators.
    struct Case {
        const char* what;
        QString known, disabled;
        QList<std::tuple<QString, QString, bool>> want;  // path, language, enabled
    };
    // In the second case the final bar leaves an empty fifth part, and the four before it give two
    // items. A disabled path without a known pair makes no item, as the first case shows.
    const Case cases[] = {
        {"empty known list", u""_s, u"/d/en_US.dic|"_s, {}},
        {"pairs, a final bar adds nothing", u"/d/en_US.dic|en_US|/d/de_DE.dic|de_DE|"_s, u""_s,
         {{u"/d/en_US.dic"_s, u"en_US"_s, true}, {u"/d/de_DE.dic"_s, u"de_DE"_s, true}}},
        {"disabled paths match without letter case", u"/d/en_US.dic|en_US|/d/de_DE.dic|de_DE"_s, u"/D/DE_de.DIC|"_s,
         {{u"/d/en_US.dic"_s, u"en_US"_s, true}, {u"/d/de_DE.dic"_s, u"de_DE"_s, false}}},
        {"a disabled list without its final bar", u"/d/a.dic|a|/d/b.dic|b"_s, u"/d/a.dic|/d/b.dic"_s,
         {{u"/d/a.dic"_s, u"a"_s, false}, {u"/d/b.dic"_s, u"b"_s, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tuples compare field by field, so one check covers the order, the number and the
        // contents of the items.
        QList<std::tuple<QString, QString, bool>> got;
        for (const TSpellDctItem& item : ParseSpellDcts(c.known, c.disabled))
            got.append({item.path, item.language, item.enabled});
        EXPECT_EQ(got, c.want);
    }
    // Written back, each disabled path gets a bar after it and enabled ones are left out, so a and
    // c give "/a.dic|/c.dic|". With nothing disabled the text is empty.
    EXPECT_EQ(DisabledSpellDctsText(
                  {{u"/a.dic"_s, u"a"_s, false}, {u"/b.dic"_s, u"b"_s, true}, {u"/c.dic"_s, u"c"_s, false}}),
              u"/a.dic|/c.dic|"_s);
    EXPECT_EQ(DisabledSpellDctsText({{u"/a.dic"_s, u"a"_s, true}}), QString());
}

TEST(SpellDictionaries, TheListShowsChecksSavesAndShowsTheFolder)
{
    // A program-wide switch, set back on the last line of the test.
    SpellHooks().NoLibrary = true;
    QTemporaryDir dicts;
    const QString en = dicts.filePath(u"en_US.dic"_s), de = dicts.filePath(u"de_DE.dic"_s);
    TScratchIni store;
    store.ini.WriteString(kGeneral, u"spell.dcts.known"_s, en + u"|en_US|"_s + de + u"|de_DE|"_s);
    store.ini.WriteString(kGeneral, u"spell.dcts.disabled"_s, de + u"|"_s);
    TSpellDctsList list;
    list.Load(&store.ini);
    ASSERT_EQ(list.count(), 2);
    // An item shows its language first and its path after the bar.
    EXPECT_EQ(list.item(0)->text(), u"en_US  |  "_s + en);
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
    // Loaded before it shows, the first item still has its height.
    list.show();
    EXPECT_GE(list.visualItemRect(list.item(0)).height(), list.fontMetrics().height());
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), list.visualItemRect(list.item(1)).height());

    // The two checks are swapped, so the saved text must name the first dictionary alone. The old
    // entry for the second is replaced, not added to.
    list.item(0)->setCheckState(Qt::Unchecked);
    list.item(1)->setCheckState(Qt::Checked);
    list.Save(&store.ini);
    EXPECT_EQ(store.ini.ReadString(kGeneral, u"spell.dcts.disabled"_s, {}), en + u"|"_s);

    // A double click shows the file in the file manager.
    qvtest::WriteAll(de, "1\nWort\n");
    QStringList shown;
    TCoreServices services;
    // Both hooks write to the same list, so the check below also tells showing the file apart from
    // merely opening its folder.
    services.showFile = [&](const QString& file) { shown << file; };
    services.openFolder = [&](const QString& folder) { shown << folder; };
    // Holds for the rest of this test and ends with its scope, so no file manager is started.
    const TScopedCoreServices fakeDesktop(services);
    Q_EMIT list.itemDoubleClicked(list.item(1));
    EXPECT_EQ(shown, QStringList{QFileInfo(de).absoluteFilePath()});
    SpellHooks().NoLibrary = false;
}

namespace {

// The set-up runs once per suite and not per test. The derived fixtures share the one root
// pointer, which works because the suites run one after another, each making and deleting its own
// folder.
class PreferencesScratch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first, as the scratch program and the language files are placed inside it.
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        delete root;
        root = nullptr;
    }
    static inline QTemporaryDir* root = nullptr;
};

// A fixture class of its own makes this a suite of its own, with a fresh scratch folder.
class CustomDictionary : public PreferencesScratch {};

}  // namespace

// The default path is expressed by a missing key, and a stored path whose file does not exist is
// shown as the default.
TEST_F(CustomDictionary, TheBoxShowsAnExistingFileAndSavingWritesOnlyAChange)
{
    SpellHooks().NoLibrary = true;
    TScratchIni store;
    const QString def = DefaultCustomDctPath();
    EXPECT_TRUE(def.endsWith(u"/customdct.txt"_s));
    EXPECT_EQ(CustomDctPathShown(&store.ini), def);
    store.ini.WriteString(kGeneral, u"spell.custom.dct.path"_s, root->filePath(u"missing.txt"_s));
    EXPECT_EQ(CustomDctPathShown(&store.ini), def);

    const QString mine = root->filePath(u"mine.txt"_s);
    qvtest::WriteAll(mine, "word\n");
    store.ini.DeleteKey(kGeneral, u"spell.custom.dct.path"_s);
    const QStringList before = store.Text();
    SaveCustomDct(&store.ini, def);
    // Saving the default while no key is there must leave the text of the store exactly as it was.
    EXPECT_EQ(store.Text(), before);
    SaveCustomDct(&store.ini, mine);
    EXPECT_EQ(store.ini.ReadString(kGeneral, u"spell.custom.dct.path"_s, {}), mine);
    EXPECT_EQ(CustomDctPathShown(&store.ini), mine);
    // Going back to the default deletes the key instead of storing the default path.
    SaveCustomDct(&store.ini, def);
    EXPECT_FALSE(store.ini.ValueExists(kGeneral, u"spell.custom.dct.path"_s));
    SpellHooks().NoLibrary = false;
}

// A path the list cannot be kept at is refused before it is stored: a word
// added to it later would go nowhere and the box would show the default.
TEST_F(CustomDictionary, APathThatCannotHoldTheListIsRefusedWithTheReason)
{
    const QString file = root->filePath(u"words.txt"_s);
    qvtest::WriteAll(file, "");
    // An empty box means the default. A file need not exist yet, but its folder must, and what
    // already stands at the path has to be a regular file.
    const struct {
        const char* name;
        QString box;
        const char* said;  // a part of the reason, or nullptr when it is taken
    } cases[] = {
        {"the default", QString(), nullptr},
        {"a new file in a folder that is there", root->filePath(u"new.txt"_s), nullptr},
        {"an existing file", file, nullptr},
        {"a new file in a missing folder", root->filePath(u"no/such/words.txt"_s), "does not exist"},
        {"a folder", root->path(), "not a regular file"},
        {"a device", u"/dev/zero"_s, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString why = CustomDctBoxProblem(c.box);
        if (!c.said) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        } else {
            // Comparing a part of the reason is enough to tell the two kinds of refusal apart.
            EXPECT_TRUE(why.contains(QString::fromLatin1(c.said))) << why.toStdString();
        }
    }
}

// ---- Bible texts ----

namespace {

// The volumes are made once and shared by the tests, so SetUp returns the fields that saving
// changes to known values and fills the frame anew.
class BibleTextsSaving : public PreferencesScratch {
protected:
    static void SetUpTestSuite()
    {
        // The base goes first because the Bibles are written into its folder; the tear-down runs
        // in the opposite order, freeing the volumes before the folder goes.
        PreferencesScratch::SetUpTestSuite();
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"aaa"_s, u"bbb"_s, u"ccc"_s});
    }
    static void TearDownTestSuite()
    {
        qDeleteAll(vols);
        vols.clear();
        PreferencesScratch::TearDownTestSuite();
    }
    void SetUp() override
    {
        for (TVolume* v : vols) {
            v->Visible = 1;
            // Differs from any position a row can have, so saving the order writes a number for
            // every row.
            v->Order = INT_MAX;
            v->RelevantFontSize = 0;
            v->ProposedFonts.clear();
            // Differs from the title in letter case alone, "BBB" for "bbb", which the case of a
            // rename in letter case builds on.
            v->Description = v->Title.toUpper();
        }
        // The rows take their values from the volumes, so this has to follow the resets above.
        frame.populate(vols, vols[0]);
    }
    static inline QList<TVolume*> vols;
    TfmBibleTexts frame;
};

}  // namespace

TEST_F(BibleTextsSaving, OnlyWhatDiffersIsWritten)
{
    // A row states the lines expected in the store, the flag for order or visibility, and how
    // often each callback runs.
    struct Case {
        const char* what;
        bool saveOrder;
        std::function<void(std::vector<TBibleTextRec>&)> edit;
        QStringList wantText;
        bool wantFlag;
        int wantRenamed, wantFontChanged;
    };
    const auto swapFirstTwo = [](std::vector<TBibleTextRec>& rows) { std::swap(rows[0], rows[1]); };
    // Swapping the first two rows and saving the order gives bbb 0, aaa 1 and ccc 2. Renames and
    // fonts are reported through the callbacks and leave the flag false; a font and a size changed
    // together count as two font changes.
    const Case cases[] = {
        {"nothing changed", false, [](auto&) {}, {}, false, 0, 0},
        {"rows moved without saving the order", false, swapFirstTwo, {}, false, 0, 0},
        {"a rename in letter case only", false, [](auto& rows) { rows[1].description = u"bbb"_s; }, {}, false, 0, 0},
        {"a hidden Bible", false, [](auto& rows) { rows[2].checked = false; },
         {u"[bible:ccc]"_s, u"visible=0"_s}, true, 0, 0},
        {"the order saved", true, swapFirstTwo,
         {u"[bible:bbb]"_s, u"order=0"_s, u"[bible:aaa]"_s, u"order=1"_s, u"[bible:ccc]"_s, u"order=2"_s}, true, 0, 0},
        {"a new short title", false, [](auto& rows) { rows[0].description = u"Old Text"_s; },
         {u"[bible:aaa]"_s, u"short.title=Old Text"_s}, false, 1, 0},
        {"a font and a size", false,
         [](auto& rows) {
             rows[1].Font = u"Serif Face"_s;
             rows[1].RelevantFontSize = 3;
         },
         {u"[bible:bbb]"_s, u"font=Serif Face"_s, u"font.size=3"_s}, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saving also writes into the volumes, so without this the next case would be compared
        // with the values of the one before.
        SetUp();
        // A copy: the edits reach the save through it and leave the frame's own rows as they were.
        std::vector<TBibleTextRec> rows = frame.Rows();
        c.edit(rows);
        TScratchIni store;
        int renamed = 0, fontChanged = 0;
        const TBibleTextsSaved saved = SaveBibleTexts(
            rows, c.saveOrder, &store.ini, [&](TVolume*) { ++renamed; }, [&](TVolume*) { ++fontChanged; });
        QStringList text = store.Text();
        // Blank lines between sections are layout and not part of what is checked.
        text.removeAll(QString());
        EXPECT_EQ(text, c.wantText);
        EXPECT_EQ(saved.orderOrVisibilityChanged, c.wantFlag);
        EXPECT_EQ(renamed, c.wantRenamed);
        EXPECT_EQ(fontChanged, c.wantFontChanged);
    }
    // The volumes took the values saved last.
    EXPECT_EQ(vols[1]->ProposedFonts, QStringList{u"Serif Face"_s});
    EXPECT_EQ(vols[1]->RelevantFontSize, 3);
}

// Two Bibles of one title share their section: hiding one must not hide
// the one kept shown at the next start.
TEST_F(BibleTextsSaving, HidingOneOfTwoSameTitledBiblesLeavesTheirSectionAlone)
{
    vols[2]->Title = vols[0]->Title;
    // SetUp filled the rows before the title changed, so they are filled again.
    frame.populate(vols, vols[0]);
    std::vector<TBibleTextRec> rows = frame.Rows();
    rows[2].checked = false;
    TScratchIni store;
    const TBibleTextsSaved saved = SaveBibleTexts(rows, false, &store.ini, {}, {});
    // The hiding reaches the volume in memory and the flag, but not the store, where the key would
    // apply to both Bibles.
    EXPECT_FALSE(store.ini.ValueExists(u"bible:"_s + vols[0]->Title, u"visible"_s));
    EXPECT_TRUE(saved.orderOrVisibilityChanged);
    EXPECT_EQ(vols[2]->Visible, 0);
}

TEST_F(BibleTextsSaving, AFontChangedOnlyInLetterCaseIsNoChange)
{
    vols[0]->ProposedFonts = {u"Serif Face"_s};
    // The rows made by SetUp still have no font, so they are read again after the volume got one.
    frame.populate(vols, vols[0]);
    std::vector<TBibleTextRec> rows = frame.Rows();
    rows[0].Font = u"SERIF FACE"_s;
    TScratchIni store;
    int fontChanged = 0;
    SaveBibleTexts(rows, false, &store.ini, {}, [&](TVolume*) { ++fontChanged; });
    EXPECT_EQ(fontChanged, 0);
    rows[0].Font.clear();  // back to the default font
    SaveBibleTexts(rows, false, &store.ini, {}, [&](TVolume*) { ++fontChanged; });
    // The counter runs on from the first save: 0 for the change of letter case, then 1 for
    // clearing the font.
    EXPECT_EQ(fontChanged, 1);
    EXPECT_TRUE(vols[0]->ProposedFonts.isEmpty());
    // The font key is there although the font is now the default one, so this choice is recorded
    // and not expressed by a missing key.
    EXPECT_TRUE(store.ini.ValueExists(u"bible:aaa"_s, u"font"_s));
}

// ---- File types ----

namespace {

// Registration writes outside the program's own folders, so both registry files and the system
// data folder are moved under the scratch root.
class FileTypes : public PreferencesScratch {
protected:
    void SetUp() override
    {
        GlobalUtils::SetRegistryFiles(root->filePath(u"config/Quorvel/registry.ini"_s),
                                      root->filePath(u"machine/registry.ini"_s));
    }
    void TearDown() override
    {
        // Has to run while the registry files still point into the scratch folder; after the next
        // call it would work on other files.
        RemoveShellExt();
        GlobalUtils::SetRegistryFiles(QString(), QString());
    }
    // The space in the path makes the tests cover quoting as well.
    const QString prog = u"/opt/Quorvel Bible/quorvel"_s;
    qvtest::TEnvGuard noRefresh{"QV_NO_XDG_REFRESH", u"1"_s};
    qvtest::TEnvGuard systemData{"XDG_DATA_DIRS", root->filePath(u"system"_s)};
};

}  // namespace

TEST_F(FileTypes, CheckedTypesAreRegisteredOnlyWhenChanged)
{
    TFileTypesList list;
    ASSERT_EQ(list.count(), 6);
    QStringList shown;
    for (int i = 0; i < list.count(); ++i)
        shown << list.item(i)->text();
    EXPECT_EQ(shown, ModuleFileTypes());
    EXPECT_EQ(shown, (QStringList{u"qvm"_s, u"ont"_s, u"ot"_s, u"nt"_s, u"qvzip"_s, u"qvdb"_s}));

    // Toggled back to nothing: no registration.
    list.Load(prog);
    list.item(0)->setCheckState(Qt::Checked);
    list.item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(list.Changed());
    list.RegisterIfChanged(prog);
    EXPECT_FALSE(IsShellExtRegistered());
    EXPECT_FALSE(QFile::exists(XdgDesktopFile()));

    // Items 0, 1 and 4 are qvm, ont and qvzip.
    for (const int i : {0, 1, 4})
        list.item(i)->setCheckState(Qt::Checked);
    list.RegisterIfChanged(prog);
    QStringList registered = GetExtsAssocWithInstance(prog);
    // Sorted so that the check does not depend on the order in which the registered types are
    // returned.
    registered.sort();
    EXPECT_EQ(registered, (QStringList{u"ont"_s, u"qvm"_s, u"qvzip"_s}));

    TFileTypesList again;
    // A second list reads the registration back. The checks set by loading must not count as
    // changes by the user.
    again.Load(prog);
    EXPECT_FALSE(again.Changed());
    EXPECT_EQ(again.CheckedTypes(), (QStringList{u"qvm"_s, u"ont"_s, u"qvzip"_s}));
    // Unchecking removes nothing; "Select all" registers the rest.
    again.item(0)->setCheckState(Qt::Unchecked);
    again.RegisterIfChanged(prog);
    // Still three: registering adds types and takes none away, so the unchecked qvm stays
    // registered.
    EXPECT_EQ(GetExtsAssocWithInstance(prog).size(), 3);
    again.SelectAll();
    EXPECT_EQ(again.CheckedTypes(), ModuleFileTypes());
    again.RegisterIfChanged(prog);
    EXPECT_EQ(GetExtsAssocWithInstance(prog).size(), 6);
}

// ---- Auto-start ----

namespace {

class AutoStart : public PreferencesScratch {
protected:
    // Gives an empty text for a valid entry, otherwise what the validator said. Both output
    // channels are joined, so a warning counts as a failure even when the exit code is 0.
    QString Validate() const
    {
        QProcess p;
        p.start(u"desktop-file-validate"_s, {AutoStartEntryPath()});
        if (!p.waitForFinished(30000))
            return u"validator did not finish"_s;
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
        return p.exitCode() == 0 && out.isEmpty() ? QString() : out;
    }
    // The path of the entry follows this variable, which keeps the real auto-start folder of the
    // user untouched.
    qvtest::TEnvGuard config{"XDG_CONFIG_HOME", root->filePath(u"autostart-config"_s)};
};

}  // namespace

TEST_F(AutoStart, TheEntryIsValidAndReadsBack)
{
    if (QStandardPaths::findExecutable(u"desktop-file-validate"_s).isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(AutoStartEntryPath(), root->filePath(u"autostart-config/autostart/InTheBeginningWasQuorvel.desktop"_s));
    // The third path holds characters with a meaning of their own in an Exec line: quotes, dollar,
    // backtick and backslash need escaping inside quotes, and a percent sign starts a field code.
    const QString paths[] = {
        u"/usr/bin/quorvel"_s,
        u"/opt/My Bible Programs/quorvel"_s,
        u"/home/a b/it's \"odd\" $HOME `x` 100% \\ /quorvel"_s,
    };
    for (const QString& prog : paths) {
        for (const bool minimized : {false, true}) {
            SCOPED_TRACE(prog.toStdString() + (minimized ? " minimized" : ""));
            // The same file is written again in each round, so a leftover of the round before
            // would show up in the state read back.
            ASSERT_TRUE(WriteAutoStart(prog, true, minimized));
            EXPECT_EQ(Validate(), QString());
            const TAutoStartState state = ReadAutoStart(prog);
            EXPECT_TRUE(state.exists);
            EXPECT_TRUE(state.start);
            EXPECT_EQ(state.minimized, minimized);
            // Another program's path is not this one.
            EXPECT_FALSE(ReadAutoStart(u"/usr/bin/other"_s).start);
        }
    }
    // The program path is one quoted argument.
    ASSERT_TRUE(WriteAutoStart(paths[1], true, true));
    EXPECT_TRUE(QString::fromUtf8(qvtest::ReadAll(AutoStartEntryPath()))
                    .split(u'\n')
                    .contains(u"Exec=\"/opt/My Bible Programs/quorvel\" -minimized"_s));
    // With start off the file is removed, whatever the minimized argument says.
    ASSERT_TRUE(WriteAutoStart(paths[1], false, true));
    EXPECT_FALSE(QFile::exists(AutoStartEntryPath()));
    const TAutoStartState gone = ReadAutoStart(paths[1]);
    EXPECT_FALSE(gone.exists);
    // Switching off what is already off counts as success.
    EXPECT_TRUE(WriteAutoStart(paths[1], false, false));
}

// The entry is written by hand here, so reading is tested apart from the program's own writer, and
// the option is recognised in capitals too.
TEST_F(AutoStart, EntriesWrittenElsewhereReadBack)
{
    const QString prog = u"/opt/My Bible/quorvel"_s;
    // WriteAutoStart is not used in this test, so the folder may not be there yet.
    QDir().mkpath(QFileInfo(AutoStartEntryPath()).absolutePath());
    qvtest::WriteAll(AutoStartEntryPath(),
                     "[Desktop Entry]\nType=Application\nName=Quorvel\nExec=\"/opt/My Bible/quorvel\" -MINIMIZED\n");
    const TAutoStartState state = ReadAutoStart(prog);
    EXPECT_TRUE(state.exists);
    EXPECT_TRUE(state.start);
    EXPECT_TRUE(state.minimized);

    // Switched off in the desktop's own settings: the program does not start.
    for (const QByteArray& off : {QByteArray("Hidden=true\n"), QByteArray("X-GNOME-Autostart-enabled=false\n")}) {
        qvtest::WriteAll(AutoStartEntryPath(), "[Desktop Entry]\nType=Application\nName=Quorvel\n"
                                               "Exec=\"/opt/My Bible/quorvel\"\n" + off);
        EXPECT_TRUE(ReadAutoStart(prog).exists);
        EXPECT_FALSE(ReadAutoStart(prog).start) << off.constData();
    }
    // The folder is shared by the tests of the suite, which should not find this entry.
    QFile::remove(AutoStartEntryPath());
}

// ---- Additional popup Bibles ----

TEST(PopupBibles, TheChooserOpensBelowItsLabelAndKeepsItsSize)
{
    TScratchIni store;
    QWidget form;
    form.resize(400, 300);
    auto* label = new QLabel(u"Choose Bibles..."_s, &form);
    label->setGeometry(20, 40, 150, 20);
    form.show();
    TPopupBiblesChooser chooser(label);
    chooser.SetIni(&store.ini);
    // Saving before the chooser was ever opened must neither write a key nor create the window.
    chooser.Save(&store.ini);
    EXPECT_TRUE(store.Text().join(QString()).isEmpty());
    EXPECT_FALSE(chooser.Created());

    // Stored before the first opening, as ShowPopup takes the window's size from these keys.
    store.ini.WriteInteger(kGeneral, u"popup.extra.bibles.popup.width"_s, 330);
    store.ini.WriteInteger(kGeneral, u"popup.extra.bibles.popup.height"_s, 280);
    chooser.ShowPopup();
    ASSERT_TRUE(chooser.Created());
    QWidget* popup = chooser.Chooser()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(popup->size(), QSize(330, 280));
    const QRect screen = popup->screen()->availableGeometry();
    const QPoint below = label->mapToGlobal(QPoint(0, label->height()));
    // The place is checked only where the popup fits: 330 wide and 280 high below the label, with
    // 15 pixels to spare at the bottom. On a smaller screen it may have to open elsewhere.
    if (below.x() + 330 <= screen.right() && below.y() + 280 <= screen.bottom() - 15) {
        // The window system may shift a window by its frame.
        EXPECT_LE((popup->pos() - below).manhattanLength(), 4) << popup->pos().x() << "," << popup->pos().y();
    }

    popup->resize(340, 290);
    // Closing stores the new size by itself; Save has not been called again at this point.
    chooser.Chooser()->cmdClose->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(store.ini.ReadInteger(kGeneral, u"popup.extra.bibles.popup.width"_s, 0), 340);
    EXPECT_EQ(store.ini.ReadInteger(kGeneral, u"popup.extra.bibles.popup.height"_s, 0), 290);

    // Now that the chooser exists, the same call that wrote nothing before stores the chosen
    // Bibles and their order.
    chooser.Save(&store.ini);
    EXPECT_TRUE(store.ini.ValueExists(kGeneral, u"popup.extra.bibles"_s));
    EXPECT_TRUE(store.ini.ValueExists(kGeneral, u"popup.extra.bibles._order_"_s));
    chooser.Free();
    EXPECT_FALSE(chooser.Created());
}
