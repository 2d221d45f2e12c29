/*
 * Checks how stored settings, a Bible's own properties and loaded modules combine into the options
 * used to render Bible text. A test writes keys into an in-memory settings store, builds small
 * Bibles or SQLite modules in a temporary folder, runs PreparePH on a TParsingHelper and compares
 * its fields. Answers that depend on loaded modules, sets or word databases come from lambdas in
 * the fixture's services, which take part once Bind has run, so a test that changes the services
 * binds again. Later tests carry the prepared helper on into the colour table and the style sheet
 * of a document.
 */
#include "qvRenderPrep.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvHeadings.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"
#include "qvVolume.h"
#include "qvXrefs.h"

#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Both ends are verse indexes and both are included, so a test Bible has 31102 - 23146 + 1 = 7957
// verse lines.
constexpr int kNtFirst = 23146;
constexpr int kLast = 31102;

// View settings go in this section, while SetGeneral writes to "general". Some fonts and formats
// are looked up there, so a key written to the wrong section would leave its default in force.
const QString kSec = u"tlbx.fmBibleView1"_s;

// A TColor keeps red in its lowest byte, the reverse of the usual RRGGBB reading, so the parts are
// taken out one by one. RGB(1, 2, 3) is the number 197121 and becomes QColor(1, 2, 3).
QColor Q(TColor c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Gives each test a fresh folder, store and set of services. Tests fill the store with Set, make
// their Bibles and modules, then call Prepare. The raw TModule pointers handed out stay valid
// until TearDown.
class RenderPrep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        ini = std::make_unique<TMemIniFile>(path("config.ini"));
    }
    void TearDown() override
    {
        // The binding ends before the modules are freed, because the lambdas made by HookModules
        // hold raw pointers to them.
        bound.reset();
        modules.clear();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }

    QString path(const char* rel) const { return root.filePath(QString::fromUtf8(rel)); }

    // Keys stay in the store until they are erased. Loops over cases therefore clear the section
    // or delete single keys, or a key from one case would decide the next.
    void Set(const QString& key, const QString& value) { ini->WriteString(kSec, key, value); }
    void SetGeneral(const QString& key, const QString& value) { ini->WriteString(u"general"_s, key, value); }

    // A New Testament text: the first verse as given, "Verse n" elsewhere,
    // then the property lines.
    std::unique_ptr<TVolume> Bible(const QByteArray& firstVerses = "Verse", const QByteArray& props = {},
                                   const QStringList& xtra = {})
    {
        // The UTF-8 byte order mark marks the text as UTF-8. The style sheet test relies on this
        // when it expects the default character set.
        QByteArray bytes("\xEF\xBB\xBF");
        // One argument can give several verses, separated by a line feed: "A\nB" fills the first
        // two. Even a text without a line feed gives one element, so the first verse is the
        // caller's whenever the default is replaced.
        const QList<QByteArray> first = firstVerses.split('\n');
        for (int vi = kNtFirst; vi <= kLast; ++vi) {
            const int k = vi - kNtFirst;
            // The number in the filler text is the absolute verse index, not the place in the
            // file. With two verses given, the third line reads "Verse 23148".
            bytes += (k < first.size() ? first.at(k) : "Verse " + QByteArray::number(vi)) + "\r\n";
        }
        // Property lines follow the last verse line directly. A verse too few or too many would
        // shift them against the verse count, so the loop above has to cover the whole range.
        bytes += props;
        // The counter is shared with Module, so no two files of a test get the same name, even
        // when a test builds several Bibles in a loop.
        const QString file = path("Bibles") + u"/b%1.nt"_s.arg(++count);
        qvtest::WriteAll(file, bytes);
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(file), false, xtra);
    }

    // A book module of the config lines; a Strong's dictionary when they
    // say strong=1 (its topics table carries the original words).
    TModule* Module(const QStringList& props)
    {
        const QString file = path("Bibles") + u"/m%1.qvm"_s.arg(++count);
        sqlite3* db = sql_open(file);
        // The table has to exist before the handle goes to CreateModuleObject, since a Strong's
        // dictionary finds its original words in strong_orig_word.
        sql_exec(db, u"create table topics(id integer primary key, subject text, strong_orig_word text)"_s);
        auto m = CreateModuleObject(db, file, props);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a pointer. On failure the caller gets a null pointer.
        EXPECT_NE(m, nullptr);
        modules.push_back(std::move(m));
        // The vector owns the module and the caller borrows it. Later calls may move the vector's
        // elements, but the module itself stays where it is, so earlier pointers remain good.
        return modules.back().get();
    }

    // Binds the services as they stand now, in place of those bound before.
    void Bind()
    {
        bound.reset();
        bound.emplace(services);
    }

    // Services that know the given modules by id (any kind, or the asked one).
    void HookModules(const QList<TModule*>& known, TModules withVerseSync = {})
    {
        // Starting from a copy keeps lambdas that a test has already set, as only the two module
        // lookups are replaced.
        TRenderServices h = services;
        // The list is captured by value, because the lambda outlives this call and the caller's
        // list is often a temporary.
        h.GetModule = [known](const QString& id, TModType kind) -> TModule* {
            // Ids must match exactly, and an unknown id gives null. Tests use that null as "not
            // loaded", for instance with the id NotLoaded.
            for (TModule* m : known)
                if (m->ModuleID() == id && (kind == mtNone || m->GetModType() == kind))
                    return m;
            return nullptr;
        };
        h.GetModulesWithVerseSync = [withVerseSync] { return withVerseSync; };
        services = h;
        Bind();
    }

    // Leaving out the Bible tests the settings alone. Tests that need a missing store call
    // PreparePH directly, since this helper passes the fixture's store every time.
    void Prepare(TParsingHelper& ph, TVolume* vol = nullptr) { PreparePH(ph, vol, ini.get(), kSec); }

    // Declared first and so destroyed last: the folder outlives the store and the modules whose
    // files lie in it.
    QTemporaryDir root;
    std::unique_ptr<TMemIniFile> ini;
    std::vector<std::unique_ptr<TModule>> modules;
    TRenderServices services;
    std::optional<TScopedRenderServices> bound;
    int count = 0;
};

// ---- Defaults and stored values ----

TEST_F(RenderPrep, AnEmptyStoreGivesTheDefaults)
{
    // With neither keys nor a Bible, the values checked here are the fallbacks of the reading
    // code. A changed default has to be changed in this test too.
    TParsingHelper ph;
    Prepare(ph);
    const TBibleFormatOptions& o = ph.BFO;
    EXPECT_EQ(ph.ini, ini.get());
    EXPECT_EQ(ph.iniSection, kSec);
    EXPECT_EQ(ph.VolFont, u"Segoe UI"_s);
    EXPECT_EQ(o.defFont, u"Segoe UI"_s);
    EXPECT_EQ(o.othersFont, u"Segoe UI"_s);
    EXPECT_EQ(o.greekFont, u"Segoe UI"_s);
    EXPECT_EQ(o.hebrewFont, u"Segoe UI"_s);
    // The default is a system colour, which differs between machines, so the expected value is
    // resolved the same way instead of being written as a number.
    EXPECT_EQ(ph.BackColor, ColorToRGB(clWindow));
    EXPECT_EQ(o.defClr, ColorToRGB(clWindowText));

    // Each row holds the difference from the expected colour, so one loop can check them all
    // against 0. On failure the actual value is the expected number plus the printed difference.
    const std::pair<const char*, TColor> colours[] = {
        {"link", o.linkClr - 2931325},         {"header", o.headerClr - 12483649},
        {"hover", o.hoverClr - 12214161},      {"strong", o.strongClr - 4099657},
        {"morph", o.morphClr - 11501569},      {"lemma", o.lemmaClr - 12214161},
        {"lemtransl", o.lemtranslClr - 3107669}, {"origtransl", o.origtranslClr - 755384},
        {"origgloss", o.origglossClr - 0},     {"footnotes", o.footnotesClr - 4227327},
        {"headings", o.headingsClr - 4605510}, {"cmt links", o.relCmtsClr - 32896},
        {"perc", o.compPerCharClr - 8388608},  {"woj", o.wojClr - 223},
        {"added", o.addedClr - 8421504},       {"ot quotes", o.OTQuotesColor - 0},
        {"xrefs", o.xrefsClr - 16744448},      {"par alt", o.parAltClr - 14351610},
        {"inline back", o.inlineCmtsAltLineColor - 16776434},
        {"comp base", ph.CompBaseColor - 15780518}, {"comp sec", ph.CompSecColor - 12639424},
    };
    for (const auto& [name, diff] : colours)
        EXPECT_EQ(diff, 0) << name;

    // Each row holds the result of a comparison, not the switch itself. A switch that is off by
    // default, such as addedBrackets, therefore also gives true here.
    const std::pair<const char*, bool> switches[] = {
        {"showUserFormatting", o.showUserFormatting == true},
        {"AutoSplitWords", o.AutoSplitWords == true},
        {"footnotes", o.footnotes == true},
        {"xrefs", o.xrefs == true},
        {"ThickUnderline", o.ThickUnderline == true},
        {"woj", o.woj == true},
        {"addedItalics", o.addedItalics == true},
        {"addedBrackets", o.addedBrackets == false},
        {"OTQuotes", o.OTQuotes == true},
        {"headerFooter", o.headerFooter == true},
        {"paragraphMode", o.paragraphMode == false},
        {"showVerseNumbers", o.showVerseNumbers == true},
        {"noHighlightInGrabMode", o.noHighlightInGrabMode == false},
        {"strong", o.strong == true},
        {"morph", o.morph == true},
        {"lemma", o.lemma == true},
        {"lemtransl", o.lemtransl == true},
        {"origtransl", o.origtransl == true},
        // Glosses are offered as popups instead, unless the reader asks for them.
        {"origgloss", o.origgloss == false},
        {"strongUseOrigFont", o.strongUseOrigFont == true},
        {"lemmaUseOrigFont", o.lemmaUseOrigFont == true},
        {"origglossFirstOnly", o.origglossFirstOnly == true},
        {"xrefsBidi", o.xrefsBidi == true},
        {"xrefsMerge", o.xrefsMerge == true},
        {"showRelCmts", o.showRelCmts == true},
        {"showInlineCmts", o.showInlineCmts == false},
        {"parUseAltClr", o.parUseAltClr == true},
        {"ShowHeaderInParallel", ph.ShowHeaderInParallel == true},
        {"MultiVertical", ph.MultiVertical == false},
        {"ShowHeaderWithCmts", ph.ShowHeaderWithCmts == true},
        // Without a Bible there are no headings or paragraph marks to show.
        {"showHeadings", o.showHeadings == false},
        {"showParas", o.showParas == false},
    };
    for (const auto& [name, ok] : switches)
        EXPECT_TRUE(ok) << name;

    EXPECT_EQ(o.fnStyle, FNS_LINK);
    EXPECT_EQ(o.xrefsStyle, XRS_LINK);
    EXPECT_EQ(o.xrefsNumbering, XRN_DEFAULT);
    EXPECT_EQ(o.relCmtsLinkStyle, LS_CTRL_PRESSED);
    EXPECT_EQ(o.xrefsBidiPattern, u"[%s]"_s);
    EXPECT_EQ(o.strongHModuleID, u"[strong]"_s);
    EXPECT_EQ(o.strongGModuleID, u"[strong]"_s);
    EXPECT_EQ(o.morphModuleID, u"[morph]"_s);
    EXPECT_EQ(o.lemmaHModuleID, u"[lemma]"_s);
    EXPECT_EQ(o.lemmaGModuleID, u"[lemma]"_s);
    EXPECT_EQ(o.origglossHModuleId, u"[origgloss]"_s);
    EXPECT_EQ(o.origglossGModuleId, u"[origgloss]"_s);
    EXPECT_TRUE(o.strongInstead.isEmpty());
    // The text size is in points and the sizes of the word layers in half-points: 10 points give
    // 20 for Strong's numbers, and the lemma layer is 2 points larger, 2 * (10 + 2) = 24.
    EXPECT_EQ(o.defFontSize, 10);
    EXPECT_EQ(o.strongFontSize, 20);
    EXPECT_EQ(o.morphFontSize, 20);
    EXPECT_EQ(o.lemmaFontSize, 24);
    EXPECT_EQ(o.origglossFontSize, 24);
    EXPECT_TRUE(o.SwitchableKeysActive.isEmpty());
    EXPECT_TRUE(ph.colors.isEmpty());  // the colour table is the caller's next step
}

TEST_F(RenderPrep, StoredValuesAreRead)
{
    // The values differ from the defaults of the previous test, so a key that is not read shows up
    // as a mismatch. Colours are stored as decimal numbers: 16777215 is white.
    const std::pair<QString, QString> keys[] = {
        {u"font.name"_s, u"Gentium"_s},
        {u"font.name.others"_s, u"Cardo"_s},
        {u"dbv.def.back.color"_s, u"0"_s},
        {u"dbv.def.font.color"_s, u"16777215"_s},
        {u"dbv.def.link.color"_s, u"11"_s},
        {u"dbv.footnotes.pos"_s, u"4"_s},
        {u"dbv.xrefs.pos"_s, u"2"_s},
        {u"dbv.added.brackets"_s, u"1"_s},
        {u"dbv.added.color"_s, u"12"_s},
        {u"dbv.woj.color"_s, u"13"_s},
        {u"dbv.ot.quotes.color"_s, u"14"_s},
        {u"dbv.paragraph.mode"_s, u"true"_s},
        {u"dbv.cmt.links.popup"_s, u"1"_s},
        {u"dbv.par.alt.clr"_s, u"15"_s},
        {u"dbv.strongs.instead"_s, u"1"_s},
        {u"dbv.morph.instead"_s, u"1"_s},
        {u"dbv.morph.instead.text"_s, u"M!"_s},
        {u"dbv.morph.dct"_s, u"Robinson"_s},
        {u"dbv.origgloss.instead.popup"_s, u"0"_s},
    };
    for (const auto& [k, v] : keys)
        Set(k, v);
    // These three keys belong to the general section. No Hebrew font is stored, and the check
    // below shows it taking the view's main font, Gentium.
    SetGeneral(u"font.greek.name"_s, u"Galatia"_s);
    SetGeneral(u"strong.format"_s, u"<%s>"_s);
    SetGeneral(u"morph.case"_s, u"2"_s);

    TParsingHelper ph;
    Prepare(ph);
    const TBibleFormatOptions& o = ph.BFO;
    EXPECT_EQ(o.defFont, u"Gentium"_s);
    EXPECT_EQ(ph.VolFont, u"Gentium"_s);  // the Bible names no font of its own
    EXPECT_EQ(o.othersFont, u"Cardo"_s);
    EXPECT_EQ(o.greekFont, u"Galatia"_s);
    EXPECT_EQ(o.hebrewFont, u"Gentium"_s);
    EXPECT_EQ(ph.BackColor, 0);
    // Derived from the background just read, not stored: 0 is black and counts as dark.
    EXPECT_TRUE(ph.DarkBackground);
    EXPECT_EQ(o.defClr, 16777215);
    EXPECT_EQ(o.linkClr, 11);
    EXPECT_EQ(o.fnStyle, FNS_BOTTOM);
    EXPECT_EQ(o.xrefsStyle, XRS_AFTER);
    EXPECT_TRUE(o.addedBrackets);
    EXPECT_EQ(o.addedClr, 12);
    EXPECT_EQ(o.wojClr, 13);
    EXPECT_EQ(o.OTQuotesColor, 14);
    // The store holds the word "true" here, so switches have to accept it as well as "1".
    EXPECT_TRUE(o.paragraphMode);
    EXPECT_EQ(o.relCmtsLinkStyle, LS_ALWAYS);
    EXPECT_EQ(o.parAltClr, 15);
    // No text is stored for the Strong's mark, so it becomes "s". The morphology mark has its own
    // stored text and takes that.
    EXPECT_EQ(o.strongInstead, u"s"_s);
    EXPECT_EQ(o.morphInstead, u"M!"_s);
    EXPECT_EQ(o.morphModuleID, u"Robinson"_s);
    // The stored key says whether glosses appear as popups instead, so its sense is reversed: 0
    // puts them into the text.
    EXPECT_TRUE(o.origgloss);
    EXPECT_EQ(o.strongFormat, u"<%s>"_s);
    EXPECT_EQ(o.morphCase, 2);
}

TEST_F(RenderPrep, SwitchedOffElementsFallBackToTheTextColour)
{
    // The text colour 4096 matches neither the stored 99 nor any default, so finding it in the
    // three element colours proves the fallback. The brackets are asked for as well, yet go off
    // together with the added words.
    Set(u"dbv.def.font.color"_s, u"4096"_s);
    Set(u"dbv.woj"_s, u"0"_s);
    Set(u"dbv.woj.color"_s, u"99"_s);
    Set(u"dbv.added"_s, u"0"_s);
    Set(u"dbv.added.brackets"_s, u"1"_s);
    Set(u"dbv.ot.quotes"_s, u"0"_s);
    TParsingHelper ph;
    Prepare(ph);
    EXPECT_EQ(ph.BFO.wojClr, 4096);
    EXPECT_EQ(ph.BFO.addedClr, 4096);
    EXPECT_FALSE(ph.BFO.addedItalics);
    EXPECT_FALSE(ph.BFO.addedBrackets);
    EXPECT_EQ(ph.BFO.OTQuotesColor, 4096);
    // The converter's toggle "added" is off with the added-word colour.
    EXPECT_FALSE(ph.IsToggleActive(u"added"_s));
}

TEST_F(RenderPrep, SkinColoursReplaceTheStoredBackgroundAndText)
{
    // The skin colours are globals shared by the whole test program, so they are saved here and
    // put back at the end. The checks between use EXPECT, which carries on after a failure. An
    // ASSERT would leave the changed colours to later tests.
    const TColor window = g_clSknWindow, text = g_clSknWindowText;
    g_clSknWindow = RGB(20, 20, 30);
    g_clSknWindowText = RGB(230, 230, 230);
    Set(u"dbv.def.color.skin"_s, u"1"_s);
    // The stored pair, black on white, is the opposite of the skin's light on dark. Reading the
    // stored background by mistake would also turn DarkBackground false.
    Set(u"dbv.def.back.color"_s, u"16777215"_s);
    Set(u"dbv.def.font.color"_s, u"0"_s);
    TParsingHelper ph;
    Prepare(ph);
    EXPECT_EQ(ph.BackColor, RGB(20, 20, 30));
    EXPECT_EQ(ph.BFO.defClr, RGB(230, 230, 230));
    EXPECT_TRUE(ph.DarkBackground);
    g_clSknWindow = window;
    g_clSknWindowText = text;
}

TEST_F(RenderPrep, EnumerationsStoredOutOfRangeTakeTheirDefault)
{
    // The three numbers lie outside their enumerations, one of them below zero, so both ends of
    // the range check are tried.
    Set(u"dbv.footnotes.pos"_s, u"6"_s);
    Set(u"dbv.xrefs.pos"_s, u"-1"_s);
    Set(u"dbv.cmt.links.popup"_s, u"3"_s);
    TParsingHelper ph;
    // Preset to a value that is neither stored nor the default, to show that a bad number resets
    // the field instead of leaving it as it was.
    ph.BFO.fnStyle = FNS_SIDE;
    Prepare(ph);
    EXPECT_EQ(ph.BFO.fnStyle, FNS_LINK);
    EXPECT_EQ(ph.BFO.xrefsStyle, XRS_LINK);
    EXPECT_EQ(ph.BFO.relCmtsLinkStyle, LS_CTRL_PRESSED);
}

// ---- Sizes, patterns, numbering ----

TEST_F(RenderPrep, WordLayerFontSizes)
{
    // The sizes are 2 * (10 + Bible's point + stored step), and outside the interlinear mode the
    // lemma group gets 2 points more. With step 2 this gives 2 * 13 = 26 and 2 * 15 = 30.
    struct Case {
        QString stored;  // empty: not stored
        bool interlinear;
        int strong, lemma;  // expected half-points (the Bible adds 1 point)
    };
    // A missing step and an unreadable one differ. Missing counts as 0, but "x" or "1.5" counts as
    // 2 in running text and "x" as -1 in the interlinear mode: 2 * (10 + 1 - 1) = 20.
    const Case cases[] = {
        {{}, false, 22, 26},          {u"2"_s, false, 26, 30},  {u"-1"_s, false, 20, 24},
        {u"x"_s, false, 26, 30},      {u"1.5"_s, false, 26, 30}, {{}, true, 22, 22},
        {u"2"_s, true, 26, 26},       {u"x"_s, true, 20, 20},
    };
    auto vol = Bible("Verse", "font.size=1\r\n");
    ASSERT_EQ(vol->RelevantFontSize, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored + (c.interlinear ? u" int"_s : u""_s)).toStdString());
        // Cleared for each row, or a row without a stored size would find the size of the row
        // before it.
        ini->EraseSection(kSec);
        if (!c.stored.isNull())
            for (const char* k : {"dbv.strongs.font.size", "dbv.morph.font.size", "dbv.lemma.font.size",
                                  "dbv.lemtransl.font.size", "dbv.origtransl.font.size", "dbv.origgloss.font.size"})
                Set(QString::fromLatin1(k), c.stored);
        TParsingHelper ph;
        // The mode is an input that PreparePH takes from the helper, so it has to be set before
        // the call.
        ph.BFO.Interlinear = c.interlinear;
        Prepare(ph, vol.get());
        EXPECT_EQ(ph.BFO.strongFontSize, c.strong);
        EXPECT_EQ(ph.BFO.morphFontSize, c.strong);
        EXPECT_EQ(ph.BFO.lemmaFontSize, c.lemma);
        EXPECT_EQ(ph.BFO.lemtranslFontSize, c.lemma);
        EXPECT_EQ(ph.BFO.origtranslFontSize, c.lemma);
        EXPECT_EQ(ph.BFO.origglossFontSize, c.lemma);
    }
}

TEST_F(RenderPrep, CrossReferencePatternMustTakeExactlyOneText)
{
    // The pattern is later filled with a single text, so it must use that text and ask for no
    // other. "%0:" names the first text, which may be used again, while "%1:" names a second that
    // does not exist. "%%" is a plain percent sign. A pattern that fails is replaced as a whole by
    // "%s".
    const std::pair<QString, QString> cases[] = {
        {u"(%s)"_s, u"(%s)"_s},
        {u"see "_s, u"see %s"_s},              // "%s" appended
        {u"%d [%s]"_s, u"%s"_s},               // a number placeholder cannot take a text
        {u"[%s] (%s)"_s, u"%s"_s},             // a second text that is never given
        {u"%s / %0:s"_s, u"%s / %0:s"_s},      // both name the one text
        {u"%0:s / %0:s"_s, u"%s"_s},           // no "%s": one is appended, which has no text
        {u"%s|%0:-8s"_s, u"%s|%0:-8s"_s},
        {u"100%% %s"_s, u"100%% %s"_s},
        {u"%1:s %s"_s, u"%s"_s},
        {u"%*s"_s, u"%s"_s},
        {u"%s%"_s, u"%s"_s},
    };
    for (const auto& [stored, used] : cases) {
        SCOPED_TRACE(stored.toStdString());
        Set(u"dbv.xrefs.back.pattern"_s, stored);
        TParsingHelper ph;
        Prepare(ph);
        EXPECT_EQ(ph.BFO.xrefsBidiPattern, used);
    }
}

// Unlike the words of Jesus or added words, which take the text colour when off, these fields keep
// what the helper held before. A caller that reuses a helper may thus find older values in them.
TEST_F(RenderPrep, CrossReferenceKeysAreReadOnlyWhileCrossReferencesAreShown)
{
    Set(u"dbv.xrefs"_s, u"0"_s);
    Set(u"dbv.xrefs.color"_s, u"77"_s);
    Set(u"dbv.xrefs.back.pattern"_s, u"<%s>"_s);
    TParsingHelper ph;
    // Both presets differ from the stored values and from the defaults, so either kind of write
    // would be noticed.
    ph.BFO.xrefsClr = 5;
    ph.BFO.xrefsBidiPattern = u"old %s"_s;
    Prepare(ph);
    EXPECT_FALSE(ph.BFO.xrefs);
    EXPECT_EQ(ph.BFO.xrefsClr, 5);
    EXPECT_EQ(ph.BFO.xrefsBidiPattern, u"old %s"_s);
}

TEST_F(RenderPrep, NumberingFollowsTheBible)
{
    // The scheme comes from a property line of the Bible, not from the store. Names are compared
    // with case, so "Alpha.Verse" is as unknown as "roman" and gives the default.
    const std::pair<QString, TXRefsNumbering> cases[] = {
        {QString(), XRN_DEFAULT},
        {u"alpha.verse"_s, XRN_ALPHA_VERSE},
        {u"alpha.chapter"_s, XRN_ALPHA_CHAPTER},
        {u"number.verse"_s, XRN_NUM_VERSE},
        {u"number.chapter"_s, XRN_NUM_CHAPTER},
        {u"Alpha.Verse"_s, XRN_DEFAULT},
        {u"roman"_s, XRN_DEFAULT},
    };
    for (const auto& [scheme, numbering] : cases) {
        SCOPED_TRACE(scheme.toStdString());
        // For an empty scheme no property line is written at all, which tests a missing property
        // and not an empty value.
        auto vol = Bible("Verse", scheme.isEmpty() ? QByteArray() : "xrefs.numbering.scheme=" + scheme.toUtf8());
        TParsingHelper ph;
        ph.BFO.xrefsNumbering = XRN_NUM_CHAPTER;  // nothing of an earlier Bible stays
        Prepare(ph, vol.get());
        EXPECT_EQ(ph.BFO.xrefsNumbering, numbering);
    }
}

// ---- The Bible's part ----

TEST_F(RenderPrep, WithoutAStoreOnlyTheBiblesPartIsFilled)
{
    // The helper is new and has no store from an earlier call to go back to, so the Bible's
    // properties are the only source.
    auto vol = Bible("Verse", "notags=1\r\nmorph.case.sensitive=1\r\nfont.size=2\r\nsameword.strong.format=<%s>\r\n");
    TParsingHelper ph;
    ph.colors = {1, 2};
    // The presets here and in the two neighbouring lines fall into two groups: the settings and
    // the colour table must survive the call, but the footnote state must be cleared by it.
    ph.BFO.strong = false;
    ph.ParsingFootnotes = true;
    PreparePH(ph, vol.get(), nullptr, QString());
    EXPECT_TRUE(ph.VolNoTags);
    EXPECT_TRUE(ph.VolMorphCaseSensitive);
    EXPECT_EQ(ph.VolRelativeFontSize, 2);
    EXPECT_EQ(ph.VolSameWordAsPrevStrongFormat, u"<%s>"_s);
    // The Bible sets no format for untranslated words, so this one is the built-in default, unlike
    // the line above it.
    EXPECT_EQ(ph.VolUntranslatedStrongFormat, u"(%s)"_s);
    EXPECT_EQ(ph.VolFont, u"Segoe UI"_s);
    EXPECT_FALSE(ph.ParsingFootnotes);
    EXPECT_FALSE(ph.BFO.strong);  // no settings read
    EXPECT_EQ(ph.colors, (QList<TColor>{1, 2}));
}

TEST_F(RenderPrep, AgainWithoutAStoreReadsTheKeptOneAndKeepsTheColourTable)
{
    Set(u"dbv.strongs.color"_s, u"42"_s);
    TParsingHelper ph;
    Prepare(ph);
    AddDefaultColors(ph);
    ph.colors.append(999);  // a colour a conversion added
    Set(u"dbv.strongs.color"_s, u"43"_s);
    // A null store means the one kept in the helper, and the section given with it is not used.
    // The new colour 43 is read, though the table still holds the entries made from the old
    // settings.
    PreparePH(ph, nullptr, nullptr, u"ignored"_s);
    EXPECT_EQ(ph.iniSection, kSec);
    EXPECT_EQ(ph.BFO.strongClr, 43);
    // Fifteen default colours plus the one appended by hand.
    EXPECT_EQ(ph.colors.size(), 16);
    // A new store empties the table again.
    Prepare(ph);
    // The same store object was passed again, so giving a store is enough to empty the table.
    // AddDefaultColors must then be called again.
    EXPECT_TRUE(ph.colors.isEmpty());
}

// ---- Colour table ----

TEST_F(RenderPrep, DefaultColoursInTheirFixedOrder)
{
    TParsingHelper ph;
    TBibleFormatOptions& o = ph.BFO;
    const TColor values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // This order is the contract: a colour's place in the table follows from its field, so moving
    // a field changes the meaning of every later place.
    TColor* fields[] = {&o.defClr,       &o.addedClr,  &o.wojClr,        &o.strongClr,    &o.morphClr,
                        &o.footnotesClr, &o.xrefsClr,  &o.headingsClr,   &o.OTQuotesColor, &o.linkClr,
                        &o.headerClr,    &o.lemmaClr,  &o.lemtranslClr,  &o.origtranslClr, &o.origglossClr};
    // The colours differ in red, so none of them has to be moved apart and the table must repeat
    // them unchanged.
    for (int i = 0; i < 15; ++i)
        *fields[i] = RGB(values[i], 0, 0);
    // An entry that is already there stays in front, because the defaults are appended. That is
    // why the loop below compares from place 1.
    ph.colors = {RGB(200, 0, 0)};
    AddDefaultColors(ph);
    ASSERT_EQ(ph.colors.size(), 16);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(ph.colors[i + 1], RGB(values[i], 0, 0)) << i;
}

TEST_F(RenderPrep, RepeatedColoursMoveApartInTheirBluePart)
{
    TParsingHelper ph;
    TBibleFormatOptions& o = ph.BFO;
    // Everything black but three entries, and a system colour.
    o.headingsClr = RGB(1, 1, 200);
    o.linkClr = RGB(1, 1, 200);
    o.headerClr = clWindowText;
    AddDefaultColors(ph);
    const QList<TColor>& c = ph.colors;
    ASSERT_EQ(c.size(), 15);
    // Every entry differs from every other.
    for (int i = 0; i < c.size(); ++i)
        for (int j = i + 1; j < c.size(); ++j)
            EXPECT_NE(c[i], c[j]) << i << " " << j;
    // The first of equal entries keeps its value; blue below 127 goes up.
    EXPECT_EQ(c[0], RGB(0, 0, 0));
    // The second black moves to blue 1. The third finds both 0 and 1 taken and goes on to 2, so
    // one step is not enough and the search repeats until the colour is free.
    EXPECT_EQ(c[1], RGB(0, 0, 1));
    EXPECT_EQ(c[2], RGB(0, 0, 2));
    // Blue from 127 on goes down.
    EXPECT_EQ(c[7], RGB(1, 1, 200));
    EXPECT_EQ(c[9], RGB(1, 1, 199));
    // A system colour is resolved before it is compared.
    EXPECT_GE(c[10], 0);
}

TEST_F(RenderPrep, DefaultFormatOptionsSetTheirFieldsAndLeaveTheRest)
{
    // Two kinds of presets: woj and morphCase are outside the function's reach and must survive,
    // while fnStyle and defClr must be overwritten.
    TBibleFormatOptions o;
    o.woj = true;
    o.morphCase = 2;
    o.fnStyle = FNS_SIDE;
    o.defClr = 77;
    DefaultFormatOptions(o);
    EXPECT_TRUE(o.strong && o.morph && o.lemma && o.footnotes && o.showHeadings && o.showVerseNumbers && o.xrefs &&
                o.showRelCmts);
    // These defaults are a separate set from those of an empty store, where the Strong's colour is
    // 4099657. Changing one set does not change the other.
    EXPECT_EQ(o.strongClr, 3381555);
    EXPECT_EQ(o.morphClr, 16711680);
    EXPECT_EQ(o.lemmaClr, 5704529);
    EXPECT_EQ(o.footnotesClr, 6724095);
    EXPECT_EQ(o.xrefsClr, 16711748);
    EXPECT_EQ(o.wojClr, 3355647);
    EXPECT_EQ(o.addedClr, 10066329);
    EXPECT_EQ(o.defClr, 0);
    EXPECT_EQ(o.defFontSize, 10);
    EXPECT_EQ(o.fnStyle, FNS_LINK);
    EXPECT_EQ(o.inlineCmtsAltLineColor, 16382457);
    EXPECT_TRUE(o.woj);
    EXPECT_EQ(o.morphCase, 2);
}

// ---- Switchable keys ----

TEST_F(RenderPrep, SwitchableKeyNames)
{
    // One leading dot is dropped from the id before it joins the prefix. The id NO_MODULEID stands
    // for no Bible and gives no key, but an empty id is a valid one and gives the bare prefix.
    const struct {
        QString id;
        QString active, activeInt, offered;
    } cases[] = {
        {u"KJV"_s, u"dbv.switchable.keys.KJV"_s, u"dbv.switchable.keys.int.KJV"_s,
         u"dbv.user.switchable.keys.inmodule.KJV"_s},
        {u".KJV"_s, u"dbv.switchable.keys.KJV"_s, u"dbv.switchable.keys.int.KJV"_s,
         u"dbv.user.switchable.keys.inmodule.KJV"_s},
        {u""_s, u"dbv.switchable.keys."_s, u"dbv.switchable.keys.int."_s, u"dbv.user.switchable.keys.inmodule."_s},
        {u"NO_MODULEID"_s, {}, {}, {}},
        {u".NO_MODULEID"_s, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(SwitchAbleKeysModuleID(false, c.id), c.active);
        EXPECT_EQ(SwitchAbleKeysModuleID(true, c.id), c.activeInt);
        EXPECT_EQ(SwitchAbleKeysInModuleID(c.id), c.offered);
    }
    // The null pointer has a type so that the calls take the form for a Bible and not the one for
    // an id. It is turned into NO_MODULEID, which is why both key names come out empty.
    const TVolume* none = nullptr;
    EXPECT_EQ(GetModuleID(none), u"NO_MODULEID"_s);
    EXPECT_TRUE(SwitchAbleKeysModuleID(false, none).isEmpty());
    EXPECT_TRUE(SwitchAbleKeysInModuleID(none).isEmpty());

    // A Bible whose id is empty still has its key.
    auto vol = Bible();
    vol->ModuleID.clear();
    EXPECT_EQ(SwitchAbleKeysModuleID(false, vol.get()), u"dbv.switchable.keys."_s);
    EXPECT_EQ(SwitchAbleKeysInModuleID(vol.get()), u"dbv.user.switchable.keys.inmodule."_s);
}

TEST_F(RenderPrep, ActiveTogglesComeFromTheModesKey)
{
    // The id line fixes the name of the key, so the settings below must end in MyBible to be
    // found.
    auto vol = Bible("Verse", "id=MyBible\r\n");
    Set(u"dbv.switchable.keys.MyBible"_s, u"ab"_s);
    Set(u"dbv.switchable.keys.int.MyBible"_s, u"z"_s);
    TParsingHelper ph;
    Prepare(ph, vol.get());
    EXPECT_EQ(ph.BFO.SwitchableKeysActive, u"ab"_s);
    // The stored string is a set of toggles, and one letter found in it makes that toggle active.
    EXPECT_TRUE(ph.IsToggleActive(u"b"_s));
    ph.BFO.Interlinear = true;
    Prepare(ph, vol.get());
    EXPECT_EQ(ph.BFO.SwitchableKeysActive, u"z"_s);
    // The helper still holds "z" from the call before. Without a Bible there is no key to read, so
    // the string has to be emptied.
    Prepare(ph, nullptr);
    EXPECT_TRUE(ph.BFO.SwitchableKeysActive.isEmpty());
}

// ---- Headings and paragraph marks ----

class RenderPrepSets : public RenderPrep {
protected:
    void SetUp() override
    {
        // The base part comes first, because the Bibles and sets below need its folder and
        // services.
        RenderPrep::SetUp();
        // The first verse carries a heading between its tags and a paragraph mark, so this one
        // Bible serves both the heading and the paragraph tests.
        withBoth = Bible("<TS>Heading<Ts>Verse one<CM>\nVerse two");
        plain = Bible("Verse");
        ASSERT_TRUE(withBoth->HasHeadings());
        ASSERT_TRUE(withBoth->HasParas());
        userHeadings = std::make_unique<TBHeadings>(path("user.hdgs.qvm"), u"Mine"_s, true);
        userParas = std::make_unique<TBParas>(path("user.prgs.qvm"), u"Mine"_s, true);
        // The lambda gives out a borrowed pointer and answers null for another id, which the "not
        // found" cases depend on.
        services.HeadingsFromID = [this](const QString& id) {
            return id == u"myHeadings"_s ? userHeadings.get() : nullptr;
        };
        services.ParasFromID = [this](const QString& id) { return id == u"myParas"_s ? userParas.get() : nullptr; };
        Bind();
    }
    // These go before the base members, but by then TearDown has ended the binding whose lambdas
    // point to them.
    std::unique_ptr<TVolume> withBoth, plain;
    std::unique_ptr<TBHeadings> userHeadings;
    std::unique_ptr<TBParas> userParas;
};

TEST_F(RenderPrepSets, WhichHeadingsAreShown)
{
    // In alt, 1 picks the reader's set, -1 allows only the Bible's own, and 0 or a missing key
    // takes the own one first and the reader's set if there is none. In para, 1 limits headings to
    // paragraph mode.
    struct Case {
        const char* name;
        bool bibleHasHeadings;
        QString alt, altId, para;
        bool paragraphMode;
        bool show;
        int set;  // 0 none, 1 the Bible's own, 2 the reader's
        bool hideOriginal;
    };
    // A chosen set that is not found does not fall back to the Bible's headings: none are shown.
    // The original headings are hidden in the cases where the reader's set is used, even if the
    // Bible has none.
    const Case cases[] = {
        {"own by default", true, {}, {}, {}, false, true, 1, false},
        {"own over a chosen set", true, u"0"_s, u"myHeadings"_s, {}, false, true, 1, false},
        {"chosen set", true, u"1"_s, u"myHeadings"_s, {}, false, true, 2, true},
        {"chosen set not found", true, u"1"_s, u"nothing"_s, {}, false, false, 0, false},
        {"own only, there are none", false, u"-1"_s, u"myHeadings"_s, {}, false, false, 0, false},
        {"own only", true, u"-1"_s, {}, {}, false, true, 1, false},
        {"a Bible without headings takes the set", false, u"0"_s, u"myHeadings"_s, {}, false, true, 2, true},
        {"only in paragraph mode, not in it", true, {}, {}, u"1"_s, false, false, 0, false},
        {"only in paragraph mode, in it", true, {}, {}, u"1"_s, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini->EraseSection(kSec);
        // A null string means the key is left out, which lets a row test the default. An empty but
        // non-null string would be stored.
        if (!c.alt.isNull())
            Set(u"dbv.chapter.headings.alt"_s, c.alt);
        if (!c.altId.isNull())
            Set(u"dbv.chapter.headings.alt.id"_s, c.altId);
        if (!c.para.isNull())
            Set(u"dbv.chapter.headings.para"_s, c.para);
        Set(u"dbv.paragraph.mode"_s, c.paragraphMode ? u"1"_s : u"0"_s);
        TVolume* vol = c.bibleHasHeadings ? withBoth.get() : plain.get();
        TParsingHelper ph;
        Prepare(ph, vol);
        EXPECT_EQ(ph.BFO.showHeadings, c.show);
        // The column named set is an index into this array. Pointers are compared, so the options
        // must refer to the existing set and not to a copy.
        TBHeadings* expected[] = {nullptr, withBoth->GetHeadingsData(), userHeadings.get()};
        EXPECT_EQ(ph.BFO.headings, expected[c.set]);
        EXPECT_EQ(ph.BFO.headingsHideOriginal, c.hideOriginal);
    }
}

TEST_F(RenderPrepSets, WhichParagraphMarksAreApplied)
{
    struct Case {
        const char* name;
        bool bibleHasParas;
        QString alt, altId, para;
        bool paragraphMode;
        bool show;
        int set;  // 0 none, 1 the Bible's own, 2 the reader's
    };
    // The default differs from that of headings: with no para key, marks apply in paragraph mode
    // only, so the rows that test the choice of a set store 0 to lift that limit.
    const Case cases[] = {
        {"off outside paragraph mode", true, {}, {}, {}, false, false, 0},
        {"own in paragraph mode", true, {}, {}, {}, true, true, 1},
        {"in any mode when asked", true, {}, {}, u"0"_s, false, true, 1},
        {"own over a chosen set", true, u"0"_s, u"myParas"_s, u"0"_s, false, true, 1},
        {"chosen set", true, u"1"_s, u"myParas"_s, u"0"_s, false, true, 2},
        {"chosen set not found", true, u"1"_s, u"x"_s, u"0"_s, false, false, 0},
        {"own only, there are none", false, u"-1"_s, u"myParas"_s, u"0"_s, false, false, 0},
        {"a Bible without marks takes the set", false, u"0"_s, u"myParas"_s, u"0"_s, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini->EraseSection(kSec);
        if (!c.alt.isNull())
            Set(u"dbv.paras.alt"_s, c.alt);
        if (!c.altId.isNull())
            Set(u"dbv.paras.alt.id"_s, c.altId);
        if (!c.para.isNull())
            Set(u"dbv.paras.para"_s, c.para);
        Set(u"dbv.paragraph.mode"_s, c.paragraphMode ? u"1"_s : u"0"_s);
        TVolume* vol = c.bibleHasParas ? withBoth.get() : plain.get();
        TParsingHelper ph;
        Prepare(ph, vol);
        EXPECT_EQ(ph.BFO.showParas, c.show);
        TBParas* expected[] = {nullptr, withBoth->GetParasData(), userParas.get()};
        EXPECT_EQ(ph.BFO.paras, expected[c.set]);
    }
}

// ---- Cross-reference sets shown with the text ----

TEST_F(RenderPrep, OverlaySetsAndHidingTheBiblesOwn)
{
    // The tag in the first verse gives this Bible a cross-reference of its own. The other has
    // none, which is the difference the "always" setting depends on.
    auto own = Bible("Verse one<RX 43.3.16>");
    auto none = Bible("Verse");
    ASSERT_TRUE(own->HasXRefs());
    TBXrefs mine(path("mine.xrefs.qvm"), u"Mine"_s, true, u"xrefs"_s);
    services.XRefsFromID = [&](const QString& id) { return id == u"mine"_s ? &mine : nullptr; };
    Bind();
    // The list is split at the bars. The empty ends and the unknown id "missing" are skipped, so
    // one set remains.
    Set(u"dbv.xrefs.overlay.userlist"_s, u"|mine|missing|"_s);

    struct Case {
        const char* name;
        TVolume* vol;
        QString overlay, always, hide;
        bool shown, hidden;
    };
    const Case cases[] = {
        {"always", own.get(), {}, {}, {}, true, false},
        {"always, own hidden", own.get(), {}, {}, u"1"_s, true, true},
        {"only for Bibles without their own", own.get(), {}, u"0"_s, u"1"_s, false, false},
        {"a Bible without its own", none.get(), {}, u"0"_s, {}, true, false},
        // Nothing is shown in place of the Bible's own, so they stay.
        {"overlay off", own.get(), u"0"_s, {}, u"1"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : {std::pair{u"dbv.xrefs.overlay"_s, c.overlay},
                                         std::pair{u"dbv.xrefs.overlay.always"_s, c.always},
                                         std::pair{u"dbv.xrefs.overlay.hide.original"_s, c.hide}}) {
            // Keys are deleted one by one here, since erasing the whole section would also remove
            // the list of sets written before the loop.
            if (value.isNull())
                ini->DeleteKey(kSec, key);
            else
                Set(key, value);
        }
        TParsingHelper ph;
        Prepare(ph, c.vol);
        // The set is shown if the overlay is on and either "always" is on, as it is by default, or
        // the Bible has no references. With "always" at 0, the first Bible gets no set, so its own
        // references stay despite the hide key.
        EXPECT_EQ(ph.BFO.xrefsOverlay, c.shown ? QList<TBXrefs*>{&mine} : QList<TBXrefs*>{});
        EXPECT_EQ(ph.BFO.xrefsHideOriginal, c.hidden);
    }
}

// ---- Original-language layers ----

TEST_F(RenderPrep, TheBiblesDictionaryWinsWhenItIsLoaded)
{
    TModule* strongs = Module({u"type=1"_s, u"id=BibleStrongs"_s});
    TModule* lemmas = Module({u"type=1"_s, u"id=BibleLemmas"_s});
    HookModules({strongs, lemmas});
    // None of these ids is loaded either. The view's choice is taken by name without that test, so
    // it can stand in for a Bible's dictionary that is missing.
    Set(u"dbv.strongs.dct"_s, u"ViewStrongs"_s);
    Set(u"dbv.lemma.g.dct"_s, u"ViewLemmaG"_s);
    Set(u"dbv.morph.dct"_s, u"ViewMorph"_s);
    // Hebrew and Greek are decided separately: BibleStrongs is loaded and wins, NotLoaded gives
    // way to ViewStrongs. The single lemma.dct line covers both languages and so also beats
    // ViewLemmaG.
    auto vol = Bible("Verse", "strongs.h.dct=BibleStrongs\r\nstrongs.g.dct=NotLoaded\r\nlemma.dct=BibleLemmas\r\n"
                              "morph.dct=NotLoaded\r\n");
    TParsingHelper ph;
    Prepare(ph, vol.get());
    EXPECT_EQ(ph.VolStrongsHDct, u"BibleStrongs"_s);
    EXPECT_EQ(ph.BFO.strongHModuleID, u"BibleStrongs"_s);
    EXPECT_EQ(ph.BFO.strongGModuleID, u"ViewStrongs"_s);
    EXPECT_EQ(ph.BFO.lemmaHModuleID, u"BibleLemmas"_s);
    EXPECT_EQ(ph.BFO.lemmaGModuleID, u"BibleLemmas"_s);
    EXPECT_EQ(ph.BFO.morphModuleID, u"ViewMorph"_s);
}

TEST_F(RenderPrep, OriginalWordsComeOnlyFromStrongsDictionaries)
{
    TModule* strongH = Module({u"type=1"_s, u"strong=1"_s, u"id=StrongH"_s});
    TModule* plainG = Module({u"type=1"_s, u"id=PlainG"_s});
    TModule* defaultG = Module({u"type=1"_s, u"strong=1"_s, u"id=DefaultG"_s});
    // Checks the test's own setup: if this were a plain dictionary, the checks below could not
    // tell the two kinds apart.
    ASSERT_NE(dynamic_cast<TStrongDictionary*>(strongH), nullptr);
    HookModules({strongH, plainG, defaultG});
    QString askedSection;
    // The lambda records the section it is asked about, so the test can show that the view's own
    // section is passed on.
    services.GetAStrongsGModule = [&](const QString& section) {
        askedSection = section;
        return defaultG;
    };
    Bind();
    Set(u"dbv.strongs.instead"_s, u"1"_s);
    Set(u"dbv.strongs.instead.orig"_s, u"1"_s);
    Set(u"dbv.strongs.h.dct"_s, u"StrongH"_s);
    Set(u"dbv.strongs.g.dct"_s, u"PlainG"_s);

    TParsingHelper ph;
    // With the original words switched on, the mark is not written at all, even though the Greek
    // dictionary turns out to be unusable. The preset text proves it.
    ph.BFO.strongInstead = u"kept"_s;
    Prepare(ph);
    EXPECT_EQ(ph.BFO.strongHDCT, strongH);
    EXPECT_EQ(ph.BFO.strongGDCT, nullptr);  // not a Strong's dictionary
    EXPECT_EQ(ph.BFO.strongInstead, u"kept"_s);

    // The placeholder stands for the view's default dictionary.
    Set(u"dbv.strongs.g.dct"_s, u"[strong]"_s);
    // The same helper is used again, so a dictionary pointer that was null must be filled now, and
    // in the last step both must be cleared.
    Prepare(ph);
    EXPECT_EQ(ph.BFO.strongGDCT, defaultG);
    EXPECT_EQ(askedSection, kSec);

    // Without the original words the dictionaries are forgotten.
    Set(u"dbv.strongs.instead.orig"_s, u"0"_s);
    Prepare(ph);
    EXPECT_EQ(ph.BFO.strongHDCT, nullptr);
    EXPECT_EQ(ph.BFO.strongGDCT, nullptr);
    EXPECT_EQ(ph.BFO.strongInstead, u"s"_s);
}

TEST_F(RenderPrep, WordPopupsInsteadOfTheLayers)
{
    // The link target holds a Strong's number, a morphology code and a lemma. Such links are what
    // makes popups possible for this Bible.
    auto tagged = Bible("<a href=\"_STRONG_G976|_MORPH_N-NSF|_LEMMA_x|\">Book</a>");
    auto plain = Bible("Verse");
    for (const char* k : {"dbv.strongs.instead.popup", "dbv.morph.instead.popup", "dbv.lemma.instead.popup",
                          "dbv.lemtransl.instead.popup"})
        Set(QString::fromLatin1(k), u"1"_s);

    TParsingHelper ph;
    // The translation layer goes off too, though the link has no part for it, so the presence of
    // word links counts and not each single part.
    Prepare(ph, tagged.get());
    EXPECT_FALSE(ph.BFO.strong);
    EXPECT_FALSE(ph.BFO.morph);
    EXPECT_FALSE(ph.BFO.lemma);
    EXPECT_FALSE(ph.BFO.lemtransl);
    // A Bible that offers no such popups keeps its layers.
    Prepare(ph, plain.get());
    EXPECT_TRUE(ph.BFO.strong && ph.BFO.morph && ph.BFO.lemma && ph.BFO.lemtransl);
    // The interlinear mode has switches of its own.
    ph.BFO.Interlinear = true;
    Prepare(ph, tagged.get());
    EXPECT_TRUE(ph.BFO.strong && ph.BFO.morph && ph.BFO.lemma && ph.BFO.lemtransl);
    // The interlinear keys end in ".int". Morphology is turned off through its popup key, Strong's
    // numbers through their own switch, and the lemma layer, with neither key stored, stays on.
    Set(u"dbv.morph.instead.popup.int"_s, u"1"_s);
    Set(u"dbv.strongs.int"_s, u"0"_s);
    Prepare(ph, tagged.get());
    EXPECT_FALSE(ph.BFO.strong);
    EXPECT_FALSE(ph.BFO.morph);
    EXPECT_TRUE(ph.BFO.lemma);
}

TEST_F(RenderPrep, GlossesAndTheWordDatabases)
{
    struct Db {
        bool loaded = false, ready = false, lowMemory = false;
        QString dct;
    };
    std::map<TOrigLng, Db> dbs;
    // The lambdas hold the map by reference, so later changes to it take effect without another
    // Bind.
    services.WordDbLoaded = [&](TOrigLng l) { return dbs[l].loaded; };
    services.WordDbReady = [&](TOrigLng l) { return dbs[l].ready; };
    services.WordDbLowMemory = [&](TOrigLng l) { return dbs[l].lowMemory; };
    services.WordDbSetDctModuleID = [&](TOrigLng l, const QString& id) { dbs[l].dct = id; };
    Bind();
    Set(u"dbv.origgloss.instead.popup"_s, u"0"_s);
    Set(u"dbv.origgloss.g.dct"_s, u"GreekGlosses"_s);
    // Only Hebrew glosses are switched on explicitly here. That decides which database the view
    // has to wait for.
    SetGeneral(u"gloss.hebrew"_s, u"1"_s);

    // The Hebrew database still builds its index: the view is to retry, once.
    dbs[TOrigLng::Hebrew].loaded = true;
    TParsingHelper ph;
    Prepare(ph);
    EXPECT_TRUE(ph.BFO.origgloss);
    EXPECT_TRUE(ph.AncientDataNeedsCheck);
    // Cleared once the databases have been tested, so the retry is asked for one time and not at
    // every preparation.
    EXPECT_FALSE(ph.TestAncientDataOnStartup);
    // Only loaded databases get their gloss dictionary.
    EXPECT_EQ(dbs[TOrigLng::Hebrew].dct, u"[origgloss]"_s);
    EXPECT_TRUE(dbs[TOrigLng::Greek].dct.isEmpty());

    // A database that is not used for glosses is not waited for.
    TParsingHelper greekOnly;
    dbs[TOrigLng::Hebrew] = Db();
    // Greek is now loaded but not ready, the same state that asked for a retry with Hebrew. No
    // check is wanted this time, yet the dictionary id is still handed over, as that depends on
    // loading alone.
    dbs[TOrigLng::Greek].loaded = true;
    Prepare(greekOnly);
    EXPECT_FALSE(greekOnly.AncientDataNeedsCheck);
    EXPECT_EQ(dbs[TOrigLng::Greek].dct, u"GreekGlosses"_s);

    // A database in low-memory mode stops glosses in running text only.
    dbs[TOrigLng::Greek].lowMemory = true;
    TParsingHelper low;
    Prepare(low);
    EXPECT_FALSE(low.BFO.origgloss);
    EXPECT_TRUE(low.TestAncientDataOnStartup);  // nothing tested while glosses are off
    // The interlinear mode reads its own popup key, so both lines are needed before glosses
    // appear, and they do so in spite of the low-memory flag.
    low.BFO.Interlinear = true;
    Set(u"dbv.origgloss.instead.popup.int"_s, u"0"_s);
    Prepare(low);
    EXPECT_TRUE(low.BFO.origgloss);
}

// ---- Commentaries ----

TEST_F(RenderPrep, CommentaryLinksAndInlineCommentaries)
{
    TModule* cmtA = Module({u"type=2"_s, u"id=CmtA"_s});
    TModule* cmtB = Module({u"type=2"_s, u"id=CmtB"_s});
    TModule* book = Module({u"type=3"_s, u"id=Book"_s});
    // The second list is in reverse order of creation, to show that the links keep the order the
    // service gives.
    HookModules({cmtA, cmtB, book}, {cmtB, cmtA});

    TParsingHelper ph;
    Prepare(ph);
    // With no keys stored, the links cover the modules that follow the verse, without a list from
    // the reader.
    EXPECT_EQ(ph.BFO.relCmts, (TModules{cmtB, cmtA}));
    EXPECT_FALSE(ph.BFO.showInlineCmts);
    EXPECT_TRUE(ph.BFO.inlineCmts.isEmpty());

    Set(u"dbv.cmt.links.all"_s, u"0"_s);
    // Unknown ids and the empty entry between two commas are skipped, and the rest keeps the order
    // of the list. A book is accepted here but not in the inline list below.
    Set(u"dbv.cmt.links.list"_s, u"Book,Nope,,CmtA"_s);
    Set(u"dbv.inline.cmts"_s, u"1"_s);
    Set(u"dbv.inline.cmts.list"_s, u"Book,CmtB,Nope"_s);
    Set(u"dbv.inline.cmts.lightenper"_s, u"30"_s);
    Prepare(ph);
    EXPECT_EQ(ph.BFO.relCmts, (TModules{book, cmtA}));
    EXPECT_EQ(ph.BFO.inlineCmts, (TModules{cmtB}));  // commentaries only
    EXPECT_EQ(ph.BFO.inlineCmtsIndent, 25);
    EXPECT_EQ(ph.BFO.inlineCmtsTitleClr, 32768);
    EXPECT_EQ(ph.BFO.inlineCmtsLightenPerc, 8);  // an index beyond the steps is the last step

    Set(u"dbv.inline.cmts.lighten"_s, u"0"_s);
    Set(u"dbv.cmt.links"_s, u"0"_s);
    Prepare(ph);
    // The lightening is switched off, and -1 marks that. The stored index 30 is still there but no
    // longer counts.
    EXPECT_EQ(ph.BFO.inlineCmtsLightenPerc, -1);
    EXPECT_TRUE(ph.BFO.relCmts.isEmpty());
    EXPECT_FALSE(ph.IsToggleActive(u"cmts"_s));
}

// ---- The style sheet ----

TEST(BibleStyleSheet, FixedStylesSitAtTheirNumbers)
{
    // Text and paragraph styles are addressed by their number, so a style inserted in the middle
    // would shift the later ones. Comparing names at known numbers catches that, and the counts
    // catch a style added at the end.
    const auto sheet = NewBibleStyleSheet();
    ASSERT_EQ(sheet->textStyleCount(), 22);
    ASSERT_EQ(sheet->paraStyleCount(), 14);
    const std::pair<int, const char*> text[] = {
        {TS_NORMAL, "Normal text"},
        {TS_VERSE_NUMBERS, "Verse numbers"},
        {TS_CHAPTER_LINKS, "Chapter links (header)"},
        {TS_HEADINGS1_R2L, "Chapter headings R2L"},
        {TS_HEADINGS1, "Chapter headings"},
        {TS_BIBLE_TEXT, "Bible Text"},
        {TS_BIBLE_TEXT_R2L, "Bible Text R2L"},
        {TS_HEADINGS2, "Chapter headings 2"},
        {TS_HEADINGS2_R2L, "Chapter headings 2 R2L"},
        {TS_HEADINGS3, "Chapter headings 3"},
        {TS_HEADINGS3_R2L, "Chapter headings 3 R2L"},
        {TS_CHAPTER_NO_LINK, "Chapter links (hearer) with no link"},
        {TS_READINGPLAN_HEADER, "Reading Plan Header"},
        {TS_COMPARE_PERCENT, "Compare Percent and Character Number"},
    };
    for (const auto& [no, name] : text)
        EXPECT_EQ(sheet->textStyle(no).name, QString::fromLatin1(name)) << no;
    const std::pair<int, const char*> para[] = {
        {PS_NORMAL, "Normal Text"},
        {PS_HEADINGS_R2L, "Chapter headings R2L"},
        {PS_HEADINGS, "Chapter headings"},
        {PS_BIBLE_TEXT, "Bible Text"},
        {PS_NEW_LINES, "Used for new lines (<CM>)"},
        {PS_BIBLE_TEXT_R2L, "Bible Text R2L"},
        {PS_NEW_LINES_R2L, "Used for new lnes (<CM>) R2L"},
        {PS_READINGPLAN_START, "Reading plan marker - start"},
        {PS_READINGPLAN_STOP, "Reading plan marker - stop"},
    };
    for (const auto& [no, name] : para)
        EXPECT_EQ(sheet->paraStyle(no).name, QString::fromLatin1(name)) << no;

    // Right-to-left twins differ from their left-to-right styles only there.
    for (const auto& [ltr, rtl] : {std::pair{TS_HEADINGS1, TS_HEADINGS1_R2L}, std::pair{TS_BIBLE_TEXT, TS_BIBLE_TEXT_R2L},
                                   std::pair{TS_HEADINGS2, TS_HEADINGS2_R2L}, std::pair{TS_HEADINGS3, TS_HEADINGS3_R2L}}) {
        QTextCharFormat l = sheet->textStyle(ltr).look, r = sheet->textStyle(rtl).look;
        EXPECT_TRUE(r.property(RichProp::RightToLeft).toBool()) << rtl;
        EXPECT_FALSE(l.property(RichProp::RightToLeft).toBool()) << ltr;
        // With the direction removed from the copy, the two formats can be compared as a whole, so
        // a change made to one twin alone fails here.
        r.clearProperty(RichProp::RightToLeft);
        EXPECT_EQ(l, r) << ltr;
    }
    const QTextBlockFormat b = sheet->paraStyle(PS_BIBLE_TEXT).look, br = sheet->paraStyle(PS_BIBLE_TEXT_R2L).look;
    EXPECT_EQ(br.layoutDirection(), Qt::RightToLeft);
    // Alignment is a set of flags, so the right bit is tested and others are allowed.
    EXPECT_TRUE(br.alignment() & Qt::AlignRight);
    EXPECT_EQ(br.topMargin(), b.topMargin());
    EXPECT_EQ(br.rightMargin(), 3);
    // The links of the sheet.
    for (const int no : {TS_CHAPTER_LINKS, TS_XREFS, TS_REL_CMTS, TS_COMPARE_PERCENT})
        EXPECT_TRUE(sheet->textStyle(no).look.isAnchor()) << no;
    EXPECT_FALSE(sheet->textStyle(TS_BIBLE_TEXT).look.isAnchor());
    for (int i = 0; i < sheet->textStyleCount(); ++i)
        EXPECT_TRUE(sheet->textStyle(i).standard) << i;
}

// Adds nothing to the fixture. The separate name groups the tests that go on from the options to a
// document's styles.
class PrepareStyles : public RenderPrep {};

TEST_F(PrepareStyles, TheSheetTakesTheOptionsAndTheBiblesFonts)
{
    // The two fonts and the colours are all different, so a style that takes the wrong option is
    // told apart from one that takes the right one.
    Set(u"font.name"_s, u"ViewFont"_s);
    Set(u"font.name.others"_s, u"OthersFont"_s);
    Set(u"dbv.verse.numbers.font.size"_s, u"13"_s);
    Set(u"dbv.def.header.color"_s, QString::number(RGB(1, 2, 3)));
    Set(u"dbv.def.link.color"_s, QString::number(RGB(4, 5, 6)));
    Set(u"dbv.chapter.headings.color"_s, QString::number(RGB(7, 8, 9)));
    Set(u"dbv.def.font.color"_s, QString::number(RGB(10, 11, 12)));
    Set(u"dbv.def.hover.color"_s, QString::number(RGB(13, 14, 15)));
    Set(u"dbv.par.perc.clr"_s, QString::number(RGB(16, 17, 18)));
    Set(u"dbv.inline.cmts"_s, u"1"_s);
    Set(u"dbv.inline.cmts.indent"_s, u"40"_s);
    Set(u"dbv.inline.cmts.backcolor.title"_s, QString::number(RGB(19, 20, 21)));
    auto vol = Bible();
    TParsingHelper ph;
    Prepare(ph, vol.get());

    TRichDoc doc(NewBibleStyleSheet());
    // Old content shows that PrepareRV empties the document as well as setting its styles.
    doc.appendText(doc.root(), u"old text"_s, 0);
    PrepareRV(doc, vol.get(), ph);
    EXPECT_TRUE(doc.toPlainText().isEmpty());
    const TRichStyleSheet& s = doc.styles();
    const auto family = [&](int no) { return s.textStyle(no).look.fontFamilies().toStringList().value(0); };
    const auto colour = [&](int no) { return s.textStyle(no).look.foreground().color(); };

    EXPECT_EQ(family(TS_BIBLE_TEXT), u"ViewFont"_s);  // the Bible names none
    for (const int no : {TS_VERSE_NUMBERS, TS_BOOK_NAME_HEADER, TS_CHAPTER_LINKS, TS_XREFS, TS_REL_CMTS,
                         TS_READINGPLAN_HEADER, TS_COMPARE_PERCENT, TS_INLINE_NOTES})
        EXPECT_EQ(family(no), u"OthersFont"_s) << no;
    // Headings take neither the view's font nor the one for other texts. They keep the font of the
    // sheet.
    EXPECT_EQ(family(TS_HEADINGS1), u"Tahoma"_s);
    // A UTF-8 Bible: the default character set.
    EXPECT_EQ(s.textStyle(TS_XREFS).look.property(RichProp::Charset).toInt(), 1);
    EXPECT_EQ(s.textStyle(TS_VERSE_NUMBERS).look.fontPointSize(), 13);
    EXPECT_EQ(s.textStyle(TS_COMPARE_PERCENT).look.fontPointSize(), 13);
    // Verse numbers and chapter links without a link have no colour key of their own here: both
    // use the header colour.
    EXPECT_EQ(colour(TS_VERSE_NUMBERS), Q(RGB(1, 2, 3)));
    EXPECT_EQ(colour(TS_CHAPTER_NO_LINK), Q(RGB(1, 2, 3)));
    EXPECT_EQ(colour(TS_CHAPTER_LINKS), Q(RGB(4, 5, 6)));
    EXPECT_EQ(colour(TS_HEADINGS3_R2L), Q(RGB(7, 8, 9)));
    EXPECT_EQ(colour(TS_BIBLE_TEXT), Q(RGB(10, 11, 12)));
    EXPECT_EQ(colour(TS_COMPARE_PERCENT), Q(RGB(16, 17, 18)));
    EXPECT_EQ(colour(TS_XREFS), Q(ph.BFO.xrefsClr));
    EXPECT_EQ(colour(TS_INLINE_NOTES), Q(ph.BFO.inlineCmtsTitleClr));
    EXPECT_EQ(s.textStyle(TS_COMPARE_PERCENT).look.property(BibleHoverColorProperty).value<QColor>(),
              Q(RGB(13, 14, 15)));
    EXPECT_EQ(s.textStyle(TS_XREFS).look.property(BibleHoverColorProperty).value<QColor>(), Q(RGB(13, 14, 15)));
    EXPECT_EQ(s.textStyle(TS_CHAPTER_LINKS).look.property(BibleHoverColorProperty).value<QColor>(),
              Q(RGB(128, 0, 0)));  // its own

    const QTextBlockFormat cmts = s.paraStyle(PS_INLINE_CMTS).look;
    EXPECT_EQ(cmts.background().color(), Q(RGB(19, 20, 21)));
    // One indent setting gives both margins, so inline commentaries are set in from either side.
    EXPECT_EQ(cmts.leftMargin(), 40);
    EXPECT_EQ(cmts.rightMargin(), 40);
    EXPECT_TRUE(s.paraStyle(PS_HEADER_BOOK_NAME).look.nonBreakableLines());
    // Paragraph mode is off in this test, so the first lines are not indented.
    for (const int no : {PS_BIBLE_TEXT, PS_BIBLE_TEXT_R2L, PS_NEW_LINES, PS_NEW_LINES_R2L})
        EXPECT_EQ(s.paraStyle(no).look.textIndent(), 0) << no;
}

TEST_F(PrepareStyles, FirstLineIndentOnlyForParagraphsWithMarks)
{
    SetGeneral(u"bible.first.indent"_s, u"33"_s);
    auto vol = Bible("Verse one<CM>");
    // Each condition is dropped once. Marks without paragraph mode give no indent because, by
    // default, they apply only in that mode.
    const struct {
        bool paragraphMode, marks;
        int indent;
    } cases[] = {{true, true, 33}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        Set(u"dbv.paragraph.mode"_s, c.paragraphMode ? u"1"_s : u"0"_s);
        Set(u"dbv.paras"_s, c.marks ? u"1"_s : u"0"_s);
        TParsingHelper ph;
        Prepare(ph, vol.get());
        TRichDoc doc(NewBibleStyleSheet());
        PrepareRV(doc, vol.get(), ph);
        for (const int no : {PS_BIBLE_TEXT, PS_BIBLE_TEXT_R2L, PS_NEW_LINES, PS_NEW_LINES_R2L})
            EXPECT_EQ(doc.styles().paraStyle(no).look.textIndent(), c.indent) << no;
        // The indent belongs to the first line alone, so the left margin stays 0 even in the case
        // with 33.
        EXPECT_EQ(doc.styles().paraStyle(PS_BIBLE_TEXT).look.leftMargin(), 0);
    }
}

TEST_F(PrepareStyles, WithoutAStoreTheVerseNumbersKeepEightPoints)
{
    TParsingHelper ph;
    // Called first because PreparePH reads no settings without a store, and the options would
    // otherwise keep their bare initial values.
    DefaultFormatOptions(ph.BFO);
    PreparePH(ph, nullptr, nullptr, QString());
    TRichDoc doc(NewBibleStyleSheet());
    PrepareRV(doc, nullptr, ph);
    // The size of verse numbers comes from a key in the store. With no store to ask, the style
    // keeps the size it has in the sheet.
    EXPECT_EQ(doc.styles().textStyle(TS_VERSE_NUMBERS).look.fontPointSize(), 8);
    EXPECT_EQ(doc.styles().textStyle(TS_BIBLE_TEXT).look.fontFamilies().toStringList().value(0), u"Segoe UI"_s);
}

}  // namespace
