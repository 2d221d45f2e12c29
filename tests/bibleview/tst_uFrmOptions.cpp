/*
 * Checks with GoogleTest that the options dialog and the Bible view agree on the settings they
 * keep in one ini section. The codec tests call the conversion helpers directly. The dialog tests
 * store keys, open a page so that it loads its controls, change the controls, then press OK, Apply
 * or Cancel and compare what the ini holds. The view tests go the other way: keys are written, the
 * view or its menu takes them up, and menu actions write keys back. The dialog is one instance
 * shared by its whole suite, so its ini, section, mode and module have to be set again before each
 * test, while each view test builds a view of its own.
 */
#include "uFrmOptions.h"
#include "uFrmStrongMorphAdvanced.h"
#include <QTableView>
#include <QStandardItemModel>
#include "qvBibleView.h"
#include "qvBibleViewOptions.h"
#include "qvOptionsPages.h"
#include "qvWordStudy.h"

#include "qvBibleModule.h"
#include "qvFontCombos.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvTestModules.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVirtualStringTreeEx.h"
#include "qvVerseListView.h"
#include "qvReaderBackground.h"
#include "qvVolume.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both fixtures use this one section, so the dialog tests and the view tests exercise the same
// keys.
const QString kSec = u"tlbx.fmBibleView1"_s;

// Turns book, chapter and verse into the running verse index that the view and the test Bibles
// work with; V(43, 3, 16) is John 3:16.
int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

// Fixture for the dialog tests. The scratch folder and the dialog live as long as the suite, the
// ini as long as one test, so a test must not rely on what an earlier one left in the dialog.
class Options : public ::testing::Test {
protected:
    // Runs once, before SetUp first creates the dialog, so the dialog comes up with the scratch
    // program folder and the English texts already in place.
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        // The dialog goes first, while the scratch folder still exists; deleting root removes that
        // folder from the disk.
        TfrmOptions::FreeInstance();
        qvtest::ClearMemoryFigures();
        delete root;
    }
    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(root->filePath(u"opts.ini"_s));
        // Each test starts without keys, whatever a file of this name may hold.
        ini->Clear();
        TfrmOptions::CreateIfNeeded();
        dlg = TfrmOptions::Instance();
        // The dialog survives from test to test, and some tests switch the interlinear mode or the
        // module. All four settings are therefore put back here and not just when the dialog is
        // created.
        dlg->SetIni(ini.get());
        dlg->IniSection = kSec;
        dlg->InterlinearMode = false;
        dlg->m_currentModuleID = u"NO_MODULEID"_s;
    }
    void TearDown() override
    {
        dlg->hide();
        // The ini is destroyed with the fixture right after this, while the dialog lives on;
        // without this line the dialog would keep a dangling pointer.
        dlg->SetIni(nullptr);
    }
    // The whole ini as one text, so that a comparison of before and after notices a change in any
    // section, not just in the one under test.
    QString Text() const { return ini->GetStrings().join(u'\n'); }
    // Shows the dialog (not modally) on page name and returns the page.
    TOptionsPage* Open(const QString& name)
    {
        dlg->show();
        dlg->FocusTab(name);
        return dlg->PageByName(name);
    }
public:
    // Finds a control by its object name. It is public because the lambdas in
    // StoredValuesShownAndWrittenBack call it through an Options reference, and a derived test
    // class may not reach a protected member that way.
    template <class W>
    W* C(const QString& name) const
    {
        W* w = dlg->findChild<W*>(name);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns a pointer. A wrong name is thus reported, but the caller still
        // gets null.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Calls the handler of the OK button directly, so no mouse event or event loop is needed.
    void Ok() { dlg->cmdOKClick(); }

protected:

    static inline QTemporaryDir* root = nullptr;
    std::unique_ptr<TMemIniFile> ini;
    // Borrowed: the instance belongs to TfrmOptions and is released in TearDownTestSuite.
    TfrmOptions* dlg = nullptr;
};

}  // namespace

TEST(OptionCodecs, CommaTextQuotesWhatTheClassLibraryQuotes)
{
    struct Case {
        QStringList items;
        QString text;
    };
    // A blank, a comma or a quote inside an item makes the whole item quoted, and inner quotes are
    // doubled: say "hi" becomes "say ""hi""".
    const Case cases[] = {
        {{u"a"_s, u"b"_s}, u"a,b"_s},
        {{u"with blank"_s, u"x"_s}, u"\"with blank\",x"_s},
        {{u"a,b"_s}, u"\"a,b\""_s},
        {{u"say \"hi\""_s}, u"\"say \"\"hi\"\"\""_s},
        {{u""_s, u"z"_s}, u"\"\",z"_s},
        {{}, u""_s},
    };
    // Each pair is checked in both directions, so whatever is written must read back as the same
    // list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ToCommaText(c.items), c.text);
        EXPECT_EQ(FromCommaText(c.text), c.items);
    }
    // Blanks around unquoted entries do not count; blanks end them.
    EXPECT_EQ(FromCommaText(u" a , b c"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // A trailing comma opens one more entry, so this text gives a list of two.
    EXPECT_EQ(FromCommaText(u"a,"_s), (QStringList{u"a"_s, u""_s}));
    // A quote that is never closed runs to the end of the text, and the entry is kept.
    EXPECT_EQ(FromCommaText(u"\"open"_s), QStringList{u"open"_s});
}

TEST(OptionCodecs, ColoursGoThroughOneConverter)
{
    for (TColor c : {0, 223, 8882567, 16776434}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(OptionColorFromQColor(OptionColorToQColor(c)), c);
    }
    // The round trip above would also pass if red and blue were swapped in both directions. This
    // line fixes the order: 223 sits in the lowest byte and has to come out as red.
    EXPECT_EQ(OptionColorToQColor(223), QColor(223, 0, 0));
}

TEST(OptionCodecs, DigitOrdersAppendMissingItems)
{
    struct Case {
        QString text;
        int count;
        QString want;
    };
    // Digits from 1 to count keep the place of their first occurrence, other characters and
    // repeats are dropped, and the missing digits follow in ascending order. With 4 items, 4433
    // leaves 4 and 3, then 1 and 2 are added: 4312. In 90 neither digit is in range, so the plain
    // order 1234 results.
    const Case cases[] = {
        {u"31"_s, 4, u"3124"_s},   {u"7x1"_s, 7, u"7123456"_s}, {u""_s, 4, u"1234"_s},
        {u"4433"_s, 4, u"4312"_s}, {u"90"_s, 4, u"1234"_s},     {u"2143"_s, 4, u"2143"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(NormalizeDigitOrder(c.text, c.count), c.want);
    }
}

TEST(OptionCodecs, UserToggleHelpers)
{
    TMemIniFile ini(QString{});
    // The two lists overlap in one letter on purpose: a is offered by the module and switched on,
    // z is offered but off, and b is on but not offered. Each helper can then be seen to read its
    // own key.
    ini.WriteString(u"s"_s, u"dbv.user.switchable.keys.inmodule.m1"_s, u"az"_s);
    ini.WriteString(u"s"_s, u"dbv.switchable.keys.m1"_s, u"ab"_s);
    struct Case {
        const char* what;
        QString id;
        QString letter;
        bool fromId;
    };
    const Case cases[] = {
        {"stored letter", u"dbv.switchable.keys.m1"_s, u"a"_s, true},
        {"letter not stored", u"dbv.switchable.keys.m1"_s, u"z"_s, false},
        {"empty id", u""_s, u"a"_s, false},
        {"no module", u"NO_MODULEID"_s, u"a"_s, false},
        {"dotted no module", u".NO_MODULEID"_s, u"a"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TfrmOptions::SwitchableKeysFromId(&ini, u"s"_s, c.id, c.letter), c.fromId);
    }
    // This helper takes the bare module id and builds the key itself, whereas SwitchableKeysFromId
    // takes the complete key name. The letter z counts although it is not switched on, and b does
    // not although it is.
    EXPECT_TRUE(TfrmOptions::SwitchableKeysInModule(&ini, u"s"_s, u"m1"_s, u"z"_s));
    EXPECT_FALSE(TfrmOptions::SwitchableKeysInModule(&ini, u"s"_s, u"m1"_s, u"b"_s));
    EXPECT_FALSE(TfrmOptions::SwitchableKeysInModule(&ini, u"s"_s, u"NO_MODULEID"_s, u"a"_s));

    const QString id = u"dbv.switchable.keys.m1"_s;
    TfrmOptions::WriteSwitchableKeysToId(&ini, u"s"_s, id, u"a"_s, true);  // already there: not twice
    EXPECT_EQ(ini.ReadString(u"s"_s, id, {}), u"ab"_s);
    // A new letter goes to the end and a removed one leaves the others in their order: ab becomes
    // abz, then bz.
    TfrmOptions::WriteSwitchableKeysToId(&ini, u"s"_s, id, u"z"_s, true);
    TfrmOptions::WriteSwitchableKeysToId(&ini, u"s"_s, id, u"a"_s, false);
    EXPECT_EQ(ini.ReadString(u"s"_s, id, {}), u"bz"_s);
    // Without an id there is no key to write to, so the call must leave no nameless entry behind.
    TfrmOptions::WriteSwitchableKeysToId(&ini, u"s"_s, QString(), u"a"_s, true);
    EXPECT_FALSE(ini.ValueExists(u"s"_s, QString()));
}

TEST(OptionCodecs, LookupSetsReadKeepAndRewrite)
{
    TMemIniFile ini(QString{});
    // A set is a Bible followed by its dictionaries, separated by bars. The third key has no bar
    // and thus no dictionary, so it is passed over: four keys give three sets, and the KJV set of
    // key 4 becomes the third.
    ini.WriteString(u"s"_s, u"dbv.lookup.mods.1"_s, u"_all_volumes_|d1|d2"_s);
    ini.WriteString(u"s"_s, u"dbv.lookup.mods.2"_s, u"GONE|d9"_s);
    ini.WriteString(u"s"_s, u"dbv.lookup.mods.3"_s, u"lonely"_s);
    ini.WriteString(u"s"_s, u"dbv.lookup.mods.4"_s, u"KJV|d3"_s);
    TDctSets sets = ReadDctSets(ini, u"s"_s);
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0], (std::pair{u"_all_volumes_"_s, u"d1|d2"_s}));
    EXPECT_EQ(sets[1].first, u"GONE"_s);  // a Bible not installed now is kept
    EXPECT_TRUE(LookupSetApplies(ini, u"s"_s, u"KJV"_s));
    // Three keys edited down to one set: keys 2.. go.
    sets.resize(1);
    WriteDctSets(ini, u"s"_s, sets);
    EXPECT_EQ(ini.ReadString(u"s"_s, u"dbv.lookup.mods.1"_s, {}), u"_all_volumes_|d1|d2"_s);
    // The old keys reached up to 4, so clearing just the one after the last set would leave sets
    // behind that the next read would bring back.
    for (int n : {2, 3, 4})
        EXPECT_FALSE(ini.ValueExists(u"s"_s, u"dbv.lookup.mods."_s + QString::number(n))) << n;

    TMemIniFile other(QString{});
    // The set that gives KJV a dictionary comes last, behind one for another Bible and one that
    // names KJV alone. Neither may end the search early, and a Bible without a set, such as OT
    // here, gets false.
    other.WriteString(u"s"_s, u"dbv.lookup.mods.1"_s, u"NT|d1"_s);
    other.WriteString(u"s"_s, u"dbv.lookup.mods.2"_s, u"KJV"_s);
    other.WriteString(u"s"_s, u"dbv.lookup.mods.3"_s, u"KJV|d2"_s);
    EXPECT_TRUE(LookupSetApplies(other, u"s"_s, u"KJV"_s));
    EXPECT_FALSE(LookupSetApplies(other, u"s"_s, u"OT"_s));
}

TEST_F(Options, OnePageVisitedWritesOnlyItsKeysAndCancelWritesNothing)
{
    // A key outside the dialog's section, so that the comparison after Cancel also covers data
    // that is not the dialog's own.
    ini->WriteString(u"general"_s, u"keep"_s, u"1"_s);
    const QString before = Text();
    Open(u"pgBibleCompare"_s);
    dlg->reject();
    EXPECT_EQ(Text(), before);

    Open(u"pgBibleCompare"_s);
    Ok();
    const QStringList keys = ini->ReadSection(kSec);
    // The first page (read on the first showing) and the compare page.
    for (const QString& k : keys)
        EXPECT_TRUE(k.startsWith(u"dbv.par."_s) || k.startsWith(u"dbv.def."_s) || k.startsWith(u"dbv.active."_s)
                    || k.startsWith(u"font."_s) || k.startsWith(u"dbv.verse.numbers.font"_s)
                    || k.startsWith(u"dbv.woj"_s) || k.startsWith(u"dbv.added"_s) || k.startsWith(u"dbv.ot."_s)
                    || k.startsWith(u"dbv.thick"_s) || k.startsWith(u"dbv.show.header"_s)
                    || k.startsWith(u"dbv.background"_s))
            << k.toStdString();
    // The default passed to the read is the opposite of the value expected, so a missing key fails
    // the check. The other boolean reads in these tests mostly follow the same pattern.
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.par.ignore.punctuation"_s, false));  // the dialog's default
    // The page with this switch was not visited, so OK must not write it, not even with its
    // default.
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.strongs"_s));

    // A later showing that visits only the compare page writes only it.
    ini->Clear();
    Open(u"pgBibleCompare"_s);
    Ok();
    // The list of allowed prefixes is shorter than above because the first page was not read in
    // this showing.
    for (const QString& k : ini->ReadSection(kSec))
        EXPECT_TRUE(k.startsWith(u"dbv.par."_s)) << k.toStdString();
}

TEST_F(Options, ApplyThenOkWritesTheFinalValues)
{
    Open(u"pgBibleStrong"_s);
    C<QCheckBox>(u"chkBStrongs"_s)->setChecked(false);
    // Apply writes at once and leaves the dialog open with its pages loaded, so editing can go on.
    dlg->cmdApplyClick();
    EXPECT_FALSE(ini->ReadBool(kSec, u"dbv.strongs"_s, true));
    C<QCheckBox>(u"chkBStrongs"_s)->setChecked(true);
    C<QLineEdit>(u"txtBStrongsInstead"_s)->setText(u"#"_s);
    // The page was already written by Apply; OK has to write it again with the later changes and
    // not treat it as done.
    Ok();
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.strongs"_s, false));
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.strongs.instead.text"_s, {}), u"#"_s);
}

TEST_F(Options, PageByNameAnyCaseAndUnknownNameOpensTheFirst)
{
    dlg->show();
    // The queued call goes through the meta-object by method name, so FocusTab has to stay
    // invokable there. It does not run before the events are processed in the next line.
    QMetaObject::invokeMethod(dlg, "FocusTab", Qt::QueuedConnection, Q_ARG(QString, u"PGBIBLEDCTS"_s));
    QApplication::processEvents();
    EXPECT_EQ(dlg->ActivePage()->objectName(), u"pgBibleDcts"_s);
    // The tree selection has to follow the page. Rows count from 0, so a category added ahead of
    // this one changes the number.
    EXPECT_EQ(dlg->CategoryTree()->currentIndex().row(), 13);
    // An unknown name leads to page 0 and does not leave the dialog on the page it was on.
    dlg->FocusTab(u"pgNoSuchPage"_s);
    EXPECT_EQ(dlg->ActivePageIndex(), 0);
}

TEST_F(Options, ChangesSurviveSwitchingPagesAndCancelForgetsThem)
{
    Open(u"pgBibleMorph"_s);
    C<QCheckBox>(u"chkBMorph"_s)->setChecked(false);
    // Leaving the page and coming back must not load it from the ini again, or the unsaved change
    // would be lost.
    dlg->FocusTab(u"pgLemma"_s);
    dlg->FocusTab(u"pgBibleMorph"_s);
    EXPECT_FALSE(C<QCheckBox>(u"chkBMorph"_s)->isChecked());
    dlg->reject();
    Open(u"pgBibleMorph"_s);
    // No key was ever stored, so after Cancel the box is back at its default, which is on.
    EXPECT_TRUE(C<QCheckBox>(u"chkBMorph"_s)->isChecked());
}

TEST_F(Options, StoredValuesShownAndWrittenBack)
{
    // One round through a page: the keys stored before it opens, what its controls then show (the
    // check may also change them), and the keys expected after OK.
    struct Case {
        const char* what;
        QString page;
        QList<std::pair<QString, QString>> stored;
        std::function<void(Options&)> check;  // on the controls
        QList<std::pair<QString, QString>> written;
    };
    // Several cases show that OK writes what the controls make of a stored value, not the value
    // itself. A colour that is no number leaves its box without a choice (-1), and 4227327 is
    // written for it, while a footnote position of 9 passes through unchanged.
    const QList<Case> cases = {
        {"verse in view -2", u"pgBibleGenBehavior"_s, {{u"dbv.verse.in.view"_s, u"-2"_s}},
         [](Options& t) {
             // The sign says whether the feature is on and the amount says which place is chosen.
             // With -2 the top button is chosen but disabled; ticking the box keeps the choice and
             // turns the value into 2.
             EXPECT_FALSE(t.C<QCheckBox>(u"chkBVerseInView"_s)->isChecked());
             EXPECT_TRUE(t.C<QRadioButton>(u"optBVerseTop"_s)->isChecked());
             EXPECT_FALSE(t.C<QRadioButton>(u"optBVerseTop"_s)->isEnabled());
             t.C<QCheckBox>(u"chkBVerseInView"_s)->setChecked(true);
         },
         {{u"dbv.verse.in.view"_s, u"2"_s}}},
        {"levels 42", u"pgBible"_s,
         {{u"dbv.active.verse.highlight.light"_s, u"42"_s}, {u"dbv.active.verse.highlight.dark"_s, u"42"_s}},
         [](Options& t) {
             // The light and the dark box have different lists: the same 42 shows as 20 in one and
             // as 45 in the other, and those are the values written.
             EXPECT_EQ(t.C<QComboBox>(u"cmbBActVerLight"_s)->currentText(), u"20"_s);
             EXPECT_EQ(t.C<QComboBox>(u"cmbBActVerDark"_s)->currentText(), u"45"_s);
         },
         {{u"dbv.active.verse.highlight.light"_s, u"20"_s}, {u"dbv.active.verse.highlight.dark"_s, u"45"_s}}},
        {"no paragraph mode key", u"pgBibleHeadings"_s, {},
         [](Options& t) { EXPECT_TRUE(t.C<QRadioButton>(u"optBParagraphMode"_s)->isChecked()); },
         {{u"dbv.paragraph.mode"_s, u"1"_s}}},
        {"non-number colour", u"pgBibleXRefsFootnotes"_s,
         {{u"dbv.footnotes.color"_s, u"red"_s}, {u"dbv.footnotes.pos"_s, u"9"_s}},
         [](Options& t) { EXPECT_EQ(t.C<QComboBox>(u"cmbBFootnotes"_s)->currentIndex(), -1); },
         {{u"dbv.footnotes.color"_s, u"4227327"_s}, {u"dbv.footnotes.pos"_s, u"9"_s}}},
        {"orders 31 and 7x1", u"pgLookupOptions"_s, {{u"dbv.lookupoptions.order"_s, u"31"_s}},
         [](Options& t) {
             // The order 31 is completed to 3124, so the entry that belongs to digit 3 heads the
             // list.
             EXPECT_EQ(t.C<QListWidget>(u"lstLU"_s)->item(0)->text(), u"the associated Lemma, if exists"_s);
         },
         {{u"dbv.lookupoptions.order"_s, u"3124"_s}}},
        {"popup order 7x1", u"pgGeneral"_s, {{u"dbv.word.popup.order"_s, u"7x1"_s}}, [](Options&) {},
         {{u"dbv.word.popup.order"_s, u"7123456"_s}}},
        {"relative size beyond the list", u"pgLemma"_s, {{u"dbv.lemma.font.size"_s, u"+99"_s}},
         [](Options& t) { EXPECT_EQ(t.C<QComboBox>(u"cmbBLemmaFontSize"_s)->currentText(), u"+3"_s); },
         {{u"dbv.lemma.font.size"_s, u"+3"_s}}},
        {"font boxes: stored name shown, an emptied box keeps the stored one", u"pgBible"_s,
         {{u"font.name"_s, u"Hand Made Serif"_s}, {u"font.name.others"_s, u"Other Face"_s}},
         [](Options& t) {
             // The name is shown as stored; it does not have to be a font on this machine.
             // Emptying the box means no change, whereas a newly typed name replaces the stored
             // one.
             EXPECT_EQ(t.C<TSpTbxFontComboBoxEx>(u"cmbBDefFont"_s)->Text(), u"Hand Made Serif"_s);
             t.C<TSpTbxFontComboBoxEx>(u"cmbBDefFont"_s)->SetText(QString());
             t.C<TSpTbxFontComboBoxEx>(u"cmbBOthersFont"_s)->SetText(u"Third Face"_s);
         },
         {{u"font.name"_s, u"Hand Made Serif"_s}, {u"font.name.others"_s, u"Third Face"_s}}},
        {"interlinear range shown as one digit", u"pgInterlinear"_s, {},
         [](Options& t) { EXPECT_EQ(t.C<QLineEdit>(u"editBInterLVerRng"_s)->text(), u"0"_s); },
         {{u"dbv.interl.rng"_s, u"0"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases run through the same dialog, so the keys of the previous case have to go
        // first.
        ini->Clear();
        for (const auto& [k, v] : c.stored)
            ini->WriteString(kSec, k, v);
        // The keys must be in the ini by now, since the page fills its controls from them when it
        // is opened.
        Open(c.page);
        c.check(*this);
        Ok();
        for (const auto& [k, v] : c.written)
            EXPECT_EQ(ini->ReadString(kSec, k, {}), v) << k.toStdString();
    }
}

TEST_F(Options, InterlinearModeWritesOnlyTheIntKeys)
{
    ini->WriteBool(kSec, u"dbv.strongs"_s, true);
    // Set before the page opens, so that loading and writing both work with the interlinear keys.
    dlg->InterlinearMode = true;
    Open(u"pgBibleStrong"_s);
    C<QCheckBox>(u"chkBStrongs"_s)->setChecked(false);
    Ok();
    EXPECT_FALSE(ini->ReadBool(kSec, u"dbv.strongs.int"_s, true));
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.strongs"_s, false));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.strongs.ctrl.int"_s));  // no mode variant
}

// What the original-language pages and the general page write is what the
// word popup of a view of that kind reads: every switch of its sections, the
// Ctrl-only switches and the popup order, in a single view and in column
// text alike, and the column text's own switches never reach the single view.
TEST_F(Options, WordPopupReadsWhatThePagesWrite)
{
    using O = TWordStudyOptions;
    // Ties each check box to the popup option it controls. The index means the same section in
    // feature, popup and ctrl: for example, 3 is Strong's numbers in all three, set by three boxes
    // on pgBibleStrong.
    const struct {
        const char* page;
        const char* box;
        std::function<bool(const O&)> read;
    } cases[] = {
        {"pgOrigWord", "chkBOrigWord", [](const O& o) { return o.origWord; }},
        {"pgOrigWord", "chkBOrigWordCTRL", [](const O& o) { return o.origWordCtrl; }},
        {"pgOrigWord", "chkBOrigTransl", [](const O& o) { return o.feature[0]; }},
        {"pgOrigWord", "chkBOrigTranslWordPopup", [](const O& o) { return o.popup[0]; }},
        {"pgOrigWord", "chkBOrigTranslCTRL", [](const O& o) { return o.ctrl[0]; }},
        {"pgGloss", "chkBGloss", [](const O& o) { return o.feature[1]; }},
        {"pgGloss", "chkBGlossWordPopup", [](const O& o) { return o.popup[1]; }},
        {"pgGloss", "chkBGlossCTRL", [](const O& o) { return o.ctrl[1]; }},
        {"pgBibleMorph", "chkBMorph", [](const O& o) { return o.feature[2]; }},
        {"pgBibleMorph", "chkBMorphWordPopup", [](const O& o) { return o.popup[2]; }},
        {"pgBibleMorph", "chkBMorphCTRL", [](const O& o) { return o.ctrl[2]; }},
        {"pgBibleStrong", "chkBStrongs", [](const O& o) { return o.feature[3]; }},
        {"pgBibleStrong", "chkBStrongWordPopup", [](const O& o) { return o.popup[3]; }},
        {"pgBibleStrong", "chkBStrongsCTRL", [](const O& o) { return o.ctrl[3]; }},
        {"pgLemma", "chkBLemma", [](const O& o) { return o.feature[4]; }},
        {"pgLemma", "chkBLemmaWordPopup", [](const O& o) { return o.popup[4]; }},
        {"pgLemma", "chkBLemmaCTRL", [](const O& o) { return o.ctrl[4]; }},
        {"pgLemma", "chkBLemTransl", [](const O& o) { return o.feature[5]; }},
        {"pgLemma", "chkBLemTranslWordPopup", [](const O& o) { return o.popup[5]; }},
        {"pgLemma", "chkBLemTranslCTRL", [](const O& o) { return o.ctrl[5]; }},
        {"pgGeneral", "chkStats", [](const O& o) { return o.stats; }},
        {"pgGeneral", "chkWordStudy", [](const O& o) { return o.wordStudy; }},
    };
    for (const bool columnText : {false, true}) {
        SCOPED_TRACE(columnText ? "column text" : "single view");
        ini->Clear();
        // Glosses can be looked up, so the gloss page reads and writes.
        ini->WriteBool(u"general"_s, u"gloss.greek"_s, true);
        // The dialog's mode and the last argument of Read have to agree, or the pages would write
        // one set of keys and the popup options be read from another.
        dlg->InterlinearMode = columnText;
        // Apart from the gloss switch the ini is empty here, so this reads the defaults. The test
        // needs no list of them and keeps working when a default changes.
        const O before = O::Read(ini.get(), kSec, columnText);
        // Every box the other way round from its default.
        for (const auto& c : cases) {
            // There is no OK or Cancel between the boxes, so the changes gather over several pages
            // and the one Ok below writes them all.
            Open(QString::fromLatin1(c.page));
            QCheckBox* box = C<QCheckBox>(QString::fromLatin1(c.box));
            ASSERT_TRUE(box);
            box->setChecked(!c.read(before));
        }
        // Strong's numbers first in the popup.
        Open(u"pgGeneral"_s);
        auto* order = C<QListWidget>(u"lstPO"_s);
        ASSERT_EQ(order->count(), 7);
        // Entry 4 is the fifth one, as rows count from 0. Moving it to the front turns 1234567
        // into 5123467.
        order->insertItem(0, order->takeItem(4));
        Ok();

        const O mode = O::Read(ini.get(), kSec, columnText);
        for (const auto& c : cases)
            EXPECT_NE(c.read(mode), c.read(before)) << c.box;
        EXPECT_EQ(mode.order, u"5123467"_s);
        if (columnText) {
            // The single view keeps its own switches of the sections.
            const O single = O::Read(ini.get(), kSec, false);
            // In this round just the column text was edited, so the single view must still show
            // its defaults: the section on and its popup switch off.
            EXPECT_TRUE(single.feature[3]);
            EXPECT_FALSE(single.popup[3]);
            EXPECT_EQ(single.order, u"5123467"_s) << "one order for every kind of view";
        }
    }
    dlg->InterlinearMode = false;
}

TEST_F(Options, GlossPageWithoutDatabasesWritesNothing)
{
    // No gloss source is switched on in the ini, unlike in the popup test above. The page then
    // stays disabled, and visiting it must not store values the user could not have chosen.
    Open(u"pgGloss"_s);
    EXPECT_FALSE(C<QCheckBox>(u"chkBGloss"_s)->isEnabled());
    Ok();
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.origgloss"_s));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.origgloss.color"_s));
}

TEST_F(Options, UserTogglesPageFollowsTheModule)
{
    // The module offers a and z, while a and b are switched on. The page enables the boxes of
    // offered letters, so b stays locked although it is on.
    ini->WriteString(kSec, u"dbv.user.switchable.keys.inmodule.M1"_s, u"az"_s);
    ini->WriteString(kSec, u"dbv.switchable.keys.M1"_s, u"ab"_s);
    // The page picks its keys by module, so the id has to be known before the page opens.
    dlg->m_currentModuleID = u"M1"_s;
    Open(u"pgUserToggles"_s);
    EXPECT_TRUE(C<QCheckBox>(u"chkBaToggle"_s)->isEnabled());
    EXPECT_TRUE(C<QCheckBox>(u"chkBzToggle"_s)->isEnabled());
    EXPECT_FALSE(C<QCheckBox>(u"chkBbToggle"_s)->isEnabled());
    C<QCheckBox>(u"chkBaToggle"_s)->setChecked(false);
    Ok();
    // Unticking a removes that letter alone; b was not offered for editing and has to survive.
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.switchable.keys.M1"_s, {}), u"b"_s);
}

TEST_F(Options, DictionarySetsEditedToOne)
{
    ini->WriteString(kSec, u"dbv.lookup.mods.1"_s, u"_all_volumes_|a|b"_s);
    ini->WriteString(kSec, u"dbv.lookup.mods.2"_s, u"GONE|c"_s);
    ini->WriteString(kSec, u"dbv.lookup.mods.3"_s, u"OTHER|d"_s);
    Open(u"pgBibleDcts"_s);
    // The sets of Bibles not installed now are kept; an emptied set goes.
    dlg->FDctsLookup[0].second.clear();
    // Works on the dialog's own list in place of its controls. The first set has lost its
    // dictionaries and the last one is removed, which leaves GONE alone.
    dlg->FDctsLookup.pop_back();
    Ok();
    // The remaining set moves up from key 2 to key 1, and the keys behind it are deleted, as
    // numbering starts again at 1 on each write.
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.lookup.mods.1"_s, {}), u"GONE|c"_s);
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.lookup.mods.2"_s));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.lookup.mods.3"_s));
}

// ---- The view's side ----

namespace {

// A text Bible with Strong's numbers: the first and last verses carry a
// Hebrew and a Greek number (what tells the Bible's data apart), John 3:16
// one after "God".
TVolume* MakeStrongsBible(const QString& folder, const QString& name)
{
    // The UTF-8 byte order mark at the head of the file.
    QByteArray bytes("\xEF\xBB\xBF");
    // Line n of the file is verse n, so each verse needs its line: leaving one out would move all
    // later verses. The running number in the text also makes an ordinary verse easy to find in
    // the shown page.
    for (int vi = 1; vi <= VERSE_COUNT; ++vi) {
        QByteArray text = "Verse " + QByteArray::number(vi);
        if (vi == 1)
            text = "In the beginning<WH7225> God created";
        else if (vi == VERSE_COUNT)
            text = "The grace<WG5485> of the Lord";
        else if (vi == V(43, 3, 16))
            text = "For God<WG2316> so loved the world";
        bytes += text + "\r\n";
    }
    const QString file = QDir(folder).filePath(name + u".ont"_s);
    qvtest::WriteAll(file, bytes);
    // The volume takes over the module. The volume itself belongs to the caller; the fixture below
    // deletes it at the end of the suite.
    return new TVolume(std::make_unique<TBibleModule>(file), false, QStringList());
}

// Fixture for the view tests. The Bibles are costly to write, one line for each verse, so they are
// made once for the suite, while the ini and the view are new for each test.
class ViewOptions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s});
        strongs = {MakeStrongsBible(root->filePath(u"Bibles"_s), u"SSS"_s),
                   MakeStrongsBible(root->filePath(u"Bibles"_s), u"TTT"_s)};
    }
    static void TearDownTestSuite()
    {
        // The views are gone by now, as each was destroyed with its own test, so nothing still
        // shows these volumes. They are deleted before the folder that holds their files.
        qDeleteAll(vols);
        vols.clear();
        qDeleteAll(strongs);
        strongs.clear();
        qvtest::ClearMemoryFigures();
        delete root;
    }
    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(root->filePath(u"view.ini"_s));
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        // The ini and the section come before the volumes, so the view already has its settings
        // when it is first filled.
        view->SetIni(ini.get());
        view->SetIniSection(kSec);
        view->InitializeWithVolumes(vols, vols[0]);
        view->show();
    }
    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    static inline QList<TVolume*> strongs;
    std::unique_ptr<TMemIniFile> ini;
    // Declared after ini on purpose: members are destroyed in reverse order, so the view goes
    // while the ini it points to still exists.
    std::unique_ptr<TfmBibleView> view;
};

}  // namespace

TEST_F(ViewOptions, MenuMarksFollowTheKeysAndEntriesWriteThem)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    ini->WriteBool(kSec, u"dbv.xrefs"_s, false);
    ini->WriteBool(kSec, u"dbv.strongs.ctrl"_s, true);
    ini->WriteInteger(kSec, u"dbv.cmt.links.popup"_s, 2);
    // Brings the marks in line with the keys. It has to run after the writes above, as they go
    // straight to the ini behind the view's back.
    view->cmdViewOptionsInitPopup();
    EXPECT_FALSE(view->ViewOptionAction(u"actXRefs"_s)->isChecked());
    // The switch itself has no key and counts as on; the underline in the next check comes from
    // the separate Ctrl key.
    EXPECT_TRUE(view->ViewOptionAction(u"actStrongs"_s)->isChecked());
    EXPECT_TRUE(view->ViewOptionAction(u"actStrongs"_s)->font().underline());
    EXPECT_TRUE(view->ViewOptionAction(u"actCmtLinks"_s)->font().underline());
    EXPECT_TRUE(view->ViewOptionAction(u"actInlineCmtsOff"_s)->isChecked());
    // No module toggles offered: none shown.
    EXPECT_FALSE(view->ViewOptionAction(u"actaToggle"_s)->isVisible());

    // A switch that changes the shown text has to render again, so the counter is compared before
    // and after.
    const int renders = view->RenderCount();
    view->ViewOptionAction(u"actXRefs"_s)->trigger();
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.xrefs"_s, false));
    EXPECT_GT(view->RenderCount(), renders);

    ini->WriteString(kSec, u"dbv.inline.cmts.list"_s, u"c1"_s);
    view->ViewOptionAction(u"actInlineCmtsBeside"_s)->trigger();
    // One menu choice sets two keys: inline comments on, and not placed after the text.
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.inline.cmts"_s, false));
    EXPECT_FALSE(ini->ReadBool(kSec, u"dbv.inline.cmts.after"_s, true));

    // Word definitions off: written, not rendered again.
    const int r2 = view->RenderCount();
    view->actDctsExecute(false);
    EXPECT_FALSE(ini->ReadBool(kSec, u"dbv.lookup"_s, true));
    EXPECT_EQ(view->RenderCount(), r2);
}

TEST_F(ViewOptions, InterlinearToggleWritesOnlyTheIntKey)
{
    view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
    // The view type decides which key the menu action writes, so the rest makes sense only in an
    // interlinear view.
    ASSERT_EQ(view->ViewType(), vtInterlinear);
    // Sets the mark from the key first. The trigger flips the mark, so starting from a stale one
    // would write the wrong value.
    view->cmdViewOptionsInitPopup();
    QAction* a = view->ViewOptionAction(u"actStrongs"_s);
    a->trigger();  // checked -> unchecked
    EXPECT_FALSE(ini->ReadBool(kSec, u"dbv.strongs.int"_s, true));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.strongs"_s));
}

TEST_F(ViewOptions, SelectedTextOfOneVerse)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    QTextBrowser* r = view->Reader();
    const QString plain = r->document()->toPlainText();
    // This is a position in the whole shown document, not in the verse. GetSelectedBibleText_RV
    // has to convert it, which is why start is checked as 4 further down.
    const int at = int(plain.indexOf(u"God so"_s));
    ASSERT_GE(at, 0);
    auto select = [&](int from, int to) {
        QTextCursor c(r->document());
        c.setPosition(from);
        // The first position sets the anchor and the second extends from it; with equal ends there
        // is no selection.
        c.setPosition(to, QTextCursor::KeepAnchor);
        r->setTextCursor(c);
    };
    // Values that no successful call would return, so results that were not filled in are noticed.
    int vi = 0, start = -1, len = 0;
    select(at, at + 3);
    ASSERT_TRUE(view->GetSelectedBibleText_RV(vi, start, len));
    EXPECT_EQ(vi, V(43, 3, 16));
    EXPECT_EQ(start, 4);  // "For " before it
    EXPECT_EQ(len, 3);

    // From inside verse 16 into verse 17: cut at the end of verse 16.
    const int v17 = int(plain.indexOf(u"Verse "_s + QString::number(V(43, 3, 17))));
    ASSERT_GT(v17, at);
    select(at, v17 + 3);
    ASSERT_TRUE(view->GetSelectedBibleText_RV(vi, start, len));
    EXPECT_EQ(vi, V(43, 3, 16));
    // The verse has 32 characters with its ending (AAA). The selection starts at 4, so it is cut
    // to 28 characters.
    EXPECT_EQ(start + len, int(u"For God so loved the world (AAA)"_s.size()));

    // No selection, and the parallel kind: nothing.
    select(at, at);
    EXPECT_FALSE(view->GetSelectedBibleText_RV(vi, start, len));
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    // Everything is selected here, so the refusal comes from the kind of view and not from a
    // missing selection.
    select(0, int(view->Reader()->document()->toPlainText().size()));
    EXPECT_FALSE(view->GetSelectedBibleText_RV(vi, start, len));
}

// What the dialog writes reaches the view: the user-formatting switch its
// verse list and menu mark, the background picture the reader (after the
// dialog asked the views to apply their colours again).
TEST_F(ViewOptions, WrittenSettingsReachTheViewAndItsVerseList)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    TfmVerseList* vl = view->EnsureVerseList();
    ASSERT_NE(vl, nullptr);
    // Goes through off and on, so neither direction can pass merely because it is the default.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        view->SetShowUserFormatting(on);
        EXPECT_EQ(ini->ReadBool(kSec, u"dbv.show.fmt"_s, !on), on);
        EXPECT_EQ(vl->ShowUserFormatting, on);
        EXPECT_EQ(view->ViewOptionAction(u"cmdShowUserFormatting"_s)->isChecked(), on);
    }

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString file = root->filePath(u"texture.png"_s);
    ASSERT_TRUE(picture.save(file));
    struct Case {
        QString image;
        int style;
        bool picture;
        int shownStyle;
    };
    // A picture with style 0 is shown tiled, and so is one with the unknown style 99. Without a
    // picture the style is 0. That case follows two with a picture, so it also proves that an old
    // picture is dropped.
    const Case cases[] = {{file, 1, true, 1}, {file, 0, true, 2 /* tiled */}, {QString(), 0, false, 0}, {file, 99, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        ini->WriteString(kSec, u"dbv.background.image"_s, c.image);
        ini->WriteInteger(kSec, u"dbv.background.style"_s, c.style);
        // The reader takes up the image and the style here, so both keys have to be written first.
        view->ApplyColors();
        EXPECT_EQ(view->Background()->HasPicture(), c.picture);
        EXPECT_EQ(view->Background()->Style(), c.shownStyle);
    }
}

// A word selected together with the Strong's number shown after it: the
// place and length of the word alone in the verse's text.
TEST_F(ViewOptions, SelectedWordWithItsStrongsNumberGivesTheWord)
{
    // Written before the verse is shown, so that the number appears in the text.
    ini->WriteBool(kSec, u"dbv.strongs"_s, true);
    // Replaces the volumes set up by the fixture, which do not come from MakeStrongsBible.
    view->InitializeWithVolumes(strongs, strongs[0]);
    view->DisplayBibleVerse(V(43, 3, 16), strongs[0]);
    QTextBrowser* r = view->Reader();
    const QString plain = r->document()->toPlainText();
    const int god = int(plain.indexOf(u"God"_s));
    const int so = int(plain.indexOf(u" so loved"_s));
    ASSERT_GE(god, 0);
    // Makes sure that something really stands between the two words; the next line checks that it
    // is the number. Otherwise the test would pass without testing anything.
    ASSERT_GT(so, god + 3) << "the number is shown between: " << plain.mid(god, 20).toStdString();
    ASSERT_TRUE(plain.mid(god + 3, so - god - 3).contains(u"2316"_s)) << plain.mid(god, 20).toStdString();
    QTextCursor c(r->document());
    c.setPosition(god);
    c.setPosition(so, QTextCursor::KeepAnchor);
    r->setTextCursor(c);
    int vi = 0, start = -1, len = 0;
    ASSERT_TRUE(view->GetSelectedBibleText_RV(vi, start, len));
    EXPECT_EQ(vi, V(43, 3, 16));
    EXPECT_EQ(start, 4);  // "For "
    EXPECT_EQ(len, 3);    // "God" without its number
}

// Down pressed in a cell's closed list moves the grid to the next row and
// leaves the cell's choice as it was; Up comes back. The dialog then goes
// with a cell still open (it used to hand the cell's choice to rows
// already freed).
TEST_F(ViewOptions, DictionaryGridDownMovesToTheNextRow)
{
    TfrmStrongMorphAdvanced dlg;
    // Two Bibles, so that there is a next row for Down to move to.
    dlg.Populate({strongs[0], strongs[1]});
    dlg.show();
    QTableView* grid = dlg.Grid();
    auto openEditor = [&]() -> QComboBox* {
        // The editors of a table view are children of its viewport. A closed one may stay there
        // hidden until it is deleted, so only a visible one counts.
        for (QComboBox* c : grid->viewport()->findChildren<QComboBox*>())
            if (c->isVisible())
                return c;
        return nullptr;
    };
    const QString before = dlg.CellText(0, 1);
    // The grid edits the cell it moves to.
    grid->setCurrentIndex(dlg.Model()->index(0, 1));
    QComboBox* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // With the list dropped down, the arrow keys would move inside it; the test is about the
    // closed list.
    ASSERT_FALSE(editor->view()->isVisible());
    ASSERT_GE(editor->count(), 1);
    QTest::keyClick(editor, Qt::Key_Down);
    // Lets the view finish closing one editor and opening the next before the grid is checked.
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex(), dlg.Model()->index(1, 1));
    // Down in a closed combo box normally picks its next entry, so the text must be compared to
    // show that the grid took the key instead.
    EXPECT_EQ(dlg.CellText(0, 1), before);
    QComboBox* next = openEditor();
    ASSERT_NE(next, nullptr);
    QTest::keyClick(next, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex(), dlg.Model()->index(0, 1));
    EXPECT_NE(openEditor(), nullptr);
}

// "Organize..." is offered only while overlays are on and the main window
// has bound an organiser; a click runs it.
TEST_F(Options, OrganizeButtonNeedsAnOrganiser)
{
    struct Case {
        bool bound, overlay, enabled;
    };
    const Case cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bound) + std::to_string(c.overlay));
        int runs = 0;
        // The callback is static and holds a reference to runs, a variable of this one pass. Each
        // pass replaces it, and the line after the loop clears it, so no call can reach a counter
        // that is gone.
        TfrmOptions::OnOrganizeXrefs = c.bound ? std::function<void()>([&] { ++runs; }) : std::function<void()>();
        ini->WriteBool(kSec, u"dbv.xrefs.overlay"_s, c.overlay);
        Open(u"pgBibleXRefsFootnotes"_s);
        QPushButton* organize = C<QPushButton>(u"cmdOrganizeXrefs"_s);
        EXPECT_EQ(organize->isEnabled(), c.enabled);
        // A click on a disabled button does nothing, so runs stays at 0 there.
        organize->click();
        EXPECT_EQ(runs, c.enabled ? 1 : 0);
        // Closes the dialog so that the next case opens the page afresh with its own overlay key.
        dlg->reject();
    }
    TfrmOptions::OnOrganizeXrefs = nullptr;
}

// The Strong's and lemma lists choose by the list's own key, then the
// shared key, then the program's default, then their first entry; OK
// writes the choice into the view's section and into "general", and the
// shared keys are never written.
TEST_F(Options, DictionaryChoiceFallsBackThroughTheChain)
{
    gModules = std::make_unique<TModuleManager>();
    // Releases the global manager on any way out, including an early return from a failed ASSERT,
    // so later tests do not see these modules.
    const auto stop = qScopeGuard([] { gModules.reset(); });
    struct Dct {
        QString id;
        QList<std::pair<QString, QString>> flags;
    };
    // The flags decide which list a dictionary appears in: two are for Hebrew, one for Greek, and
    // the last serves morphology alone and must stay out of both.
    const Dct dcts[] = {{u"HebA"_s, {{u"strong.h"_s, u"1"_s}}},
                        {u"HebB"_s, {{u"strong.h"_s, u"1"_s}}},
                        {u"GrkA"_s, {{u"strong.g"_s, u"1"_s}}},
                        {u"MorphOnly"_s, {{u"morphs"_s, u"1"_s}}}};
    for (const Dct& d : dcts) {
        const QString path = root->filePath(d.id + u".dct.qvm"_s);
        if (!QFile::exists(path)) {
            QList<std::pair<QString, QString>> config{{u"id"_s, d.id}};
            config << d.flags;
            qvtest::NewModuleFile(path, TModuleKind::Dictionary, d.id, config);
        }
        gModules->AddNewModule(OpenModule(path));
    }
    struct Case {
        const char* what;
        QList<std::pair<QString, QString>> stored;
        QString hebrew;  // the id chosen in the Hebrew list
    };
    // A stored id counts only if the list contains it. GrkA under the Hebrew key is a real module
    // but not a Hebrew one, so the choice ends at the first entry, HebA, just as it does for a
    // module that is not installed.
    const Case cases[] = {
        {"the list's own key", {{u"dbv.strongs.h.dct"_s, u"HebB"_s}, {u"dbv.strongs.dct"_s, u"HebA"_s}}, u"HebB"_s},
        {"the shared key when the own one is missing", {{u"dbv.strongs.dct"_s, u"HebB"_s}}, u"HebB"_s},
        {"the shared key when the own one is empty", {{u"dbv.strongs.h.dct"_s, u""_s}, {u"dbv.strongs.dct"_s, u"HebB"_s}},
         u"HebB"_s},
        {"a Greek dictionary is not in the Hebrew list", {{u"dbv.strongs.h.dct"_s, u"GrkA"_s}}, u"HebA"_s},
        {"a module not installed", {{u"dbv.strongs.h.dct"_s, u"Gone"_s}}, u"HebA"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini->Clear();
        for (const auto& [k, v] : c.stored)
            ini->WriteString(kSec, k, v);
        Open(u"pgBibleStrong"_s);
        QComboBox* heb = C<QComboBox>(u"cmbBStrongsHDct"_s);
        QStringList entries;
        for (int i = 0; i < heb->count(); ++i)
            entries << heb->itemData(i).toString();
        EXPECT_EQ(entries, (QStringList{u"HebA"_s, u"HebB"_s}));
        EXPECT_EQ(heb->currentData().toString(), c.hebrew);
        // The Greek list has a single entry, so it ends there in each case, also when the shared
        // key names a Hebrew dictionary.
        EXPECT_EQ(C<QComboBox>(u"cmbBStrongsGDct"_s)->currentData().toString(), u"GrkA"_s);
        // The default "-" stands for a missing key, so the comparison after OK also notices a
        // shared key that was newly created.
        const QString shared = ini->ReadString(kSec, u"dbv.strongs.dct"_s, u"-"_s);
        Ok();
        // The choice after the fallbacks is what gets stored: Gone under this key becomes HebA.
        EXPECT_EQ(ini->ReadString(kSec, u"dbv.strongs.h.dct"_s, {}), c.hebrew);
        EXPECT_EQ(ini->ReadString(u"general"_s, u"dbv.strongs.h.dct"_s, {}), c.hebrew);
        EXPECT_EQ(ini->ReadString(kSec, u"dbv.strongs.dct"_s, u"-"_s), shared);
    }
    // The lemma lists take Strong's dictionaries too, never one only for
    // morphology.
    ini->Clear();
    Open(u"pgLemma"_s);
    QComboBox* lemG = C<QComboBox>(u"cmbBLemmaGDct"_s);
    // Of the four modules just GrkA fits; a count of 2 would mean that the morphology dictionary
    // or a Hebrew one had slipped in.
    EXPECT_EQ(lemG->count(), 1);
    EXPECT_EQ(lemG->currentData().toString(), u"GrkA"_s);
    dlg->reject();
}
