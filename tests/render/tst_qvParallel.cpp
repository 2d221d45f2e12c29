/*
 * Renders chapters with several Bibles, or with commentaries beside one Bible, and reads the
 * resulting table back cell by cell. The fixture writes small Bibles into a temporary program
 * folder, and Set stores options in an ini section that Render hands to PreparePH before
 * RenderChapter builds the document. RenderChapter leaves the table's place in PH.BVTableItemNo,
 * and Table looks it up there. Other tests call the comparison and column-width functions
 * directly. A table pointer belongs to the document of the last Render, so it has to be fetched
 * again after another one.
 */
#include "qvParallel.h"

#include "qvChapterRender.h"
#include "qvColors.h"
#include "qvDocVocabulary.h"
#include "qvFolders.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvRenderPrep.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTextTable>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Set writes to this section and PreparePH is given the same name; with two different names the
// options would be saved but not found.
const QString kSec = u"tlbx.fmBibleView1"_s;

int V(int b, int c, int v)
{
    return GlobalUtils::getVerseIndex(b, c, v);
}

// The low byte is red: 14351610 is 0xDAFCFA and gives QColor(250, 252, 218). The two comparison
// colours used below, 15780518 and 12639424, are converted the same way.
QColor Q(TColor c)
{
    const TColor v = ColorToRGB(c);
    return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

// The text of a cell without zero-width blanks.
QString CellText(QTextTable* t, int row, int column)
{
    QString s;
    for (const TRichItem& it : TRichPart(t, row, column).items())
        s += it.text();
    // The zero-width characters go first because trimmed() does not count them as blanks; a space
    // in front of one at the end of the cell would otherwise survive.
    return s.remove(u'\uFEFF').trimmed();
}

// The texts of the runs in a cell that carry the background colour.
QStringList Marked(QTextTable* t, int row, int column, const QColor& color)
{
    QStringList out;
    for (const TRichItem& it : TRichPart(t, row, column).items()) {
        // The style has to be looked at as well as the colour: a brush that was never set still
        // reports black.
        const QBrush b = it.charFormat().background();
        if (it.isText() && b.style() != Qt::NoBrush && b.color() == color)
            out << it.text();
    }
    return out;
}

// An empty result means no background at all, which a colour alone could not express, since an
// unset brush answers black.
std::optional<QColor> CellColor(QTextTable* t, int row, int column)
{
    const QBrush b = t->cellAt(row, column).format().background();
    if (b.style() == Qt::NoBrush)
        return std::nullopt;
    return b.color();
}

// Gives each test its own program folder, ini file and localization. The root directory is
// declared before the ini file and the document, so it is destroyed after them and its files are
// not removed while those still exist.
class Parallel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        ini = std::make_unique<TMemIniFile>(root.filePath(u"view.ini"_s));
        qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
    }
    void TearDown() override
    {
        // These settings live outside the fixture and would reach the next test, which has a
        // different root directory.
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }

    // A whole Bible: the given verses, "Verse n" elsewhere, and a short
    // title of its own.
    std::unique_ptr<TVolume> Bible(const QString& name, const QHash<int, QString>& verses = {})
    {
        QByteArray bytes("\xEF\xBB\xBF");
        // Verses are found by their position in the file, so verses that were not given need a
        // line too. The loop writes one for each index from 1 to VERSE_COUNT, and the title line
        // may only follow after the last of them.
        for (int vi = 1; vi <= VERSE_COUNT; ++vi)
            bytes += verses.value(vi, u"Verse %1"_s.arg(vi)).toUtf8() + "\r\n";
        bytes += "short.title=" + name.toUtf8() + "\r\n";
        // The file name is the name in lower case, so two Bibles in one test need names that
        // differ in more than case; otherwise the second would overwrite the first.
        const QString file = root.filePath(u"Bibles/%1.ont"_s.arg(name.toLower()));
        qvtest::WriteAll(file, bytes);
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(file), false, QStringList());
    }

    // Takes effect with the next Render or PreparePH; a document that is already drawn does not
    // change.
    void Set(const QString& key, const QString& value) { ini->WriteString(kSec, key, value); }

    // Saves a comparison of the New Testament with the titles given, base
    // first, and switches it on.
    void SaveComparison(const QList<TVolume*>& vols)
    {
        // The keys end in .nt, so only verses of the New Testament are compared, and no set name
        // may be saved, because that would become part of the suffix. Number 0 is the base; the
        // count tells how many titles follow.
        Set(u"dbv.par.compare"_s, u"1"_s);
        Set(u"dbv.par.vol.title.cnt.nt"_s, QString::number(vols.size()));
        for (int k = 0; k < vols.size(); ++k)
            Set(u"dbv.par.vol.title.%1.nt"_s.arg(k), vols.at(k)->Title);
    }

    // Draws the whole chapter that holds the verse, whichever verse is given. The old document
    // goes first, and with it the tables taken from it. PH is kept between calls, so it has to be
    // prepared again for changed options to reach RenderChapter.
    void Render(const TVolumes& vols, int vi)
    {
        doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
        PreparePH(PH, vols.first(), ini.get(), kSec);
        RenderChapter(*doc, vols, _VsRefArray(vi), PH);
    }

    // Answers nullptr if there is no table, if the number lies outside the items, or if the item
    // there is something other than the view's own table. BVTableItemNo is -1 when a chapter was
    // drawn without one.
    QTextTable* Table()
    {
        const QList<TRichItem> items = doc->root().items();
        if (PH.BVTableItemNo < 0 || PH.BVTableItemNo >= items.size())
            return nullptr;
        const TRichItem& it = items.at(PH.BVTableItemNo);
        if (it.kind() != TRichItemKind::Table || it.name() != DocVocab::VIEW_TABLE_NAME)
            return nullptr;
        return it.table();
    }

    QTemporaryDir root;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TRichDoc> doc;
    TParsingHelper PH;
};

// ---- Arrangements ----

TEST_F(Parallel, TwoBiblesGetOneRowPerVerseSideBySideAndARowBlockPerVerseOneBelowTheOther)
{
    auto a = Bible(u"Alpha"_s);
    auto b = Bible(u"Beta"_s, {{V(43, 3, 16), u"For God so loved the world"_s}});
    const int first = V(43, 3, 1);
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical);
        Set(u"dbv.par.vertical"_s, vertical ? u"1"_s : u"0"_s);
        Render({a.get(), b.get()}, V(43, 3, 16));
        QTextTable* t = Table();
        ASSERT_NE(t, nullptr);
        // One below the other, a verse takes a row for each of the two Bibles and a separator;
        // side by side it takes one. With the closing row, John 3 has 3 * 36 + 1 = 109 rows or 37.
        const int block = vertical ? 3 : 1;
        ASSERT_EQ(t->rows(), block * 36 + 1);
        // Two columns in both arrangements, but with different contents: side by side there is one
        // per Bible, one below the other column 0 holds the names and column 1 the text.
        ASSERT_EQ(t->columns(), 2);

        for (int n = 1; n <= 36; ++n) {
            // Verse 16 starts at row 15 side by side and at row 45 one below the other, with Beta
            // in row 46 and the separator in row 47.
            const int row = (n - 1) * block;
            const QString textA = u"%1 Verse %2"_s.arg(n).arg(first + n - 1);
            const QString textB = n == 16 ? u"16 For God so loved the world"_s : u"%1 Verse %2"_s.arg(n).arg(first + n - 1);
            if (vertical) {
                EXPECT_EQ(CellText(t, row, 1), textA) << n;
                EXPECT_EQ(CellText(t, row + 1, 1), textB) << n;
                // Column 0 names each Bible, linked to the verse.
                const QList<TRichItem> name = TRichPart(t, row + 1, 0).items();
                ASSERT_FALSE(name.isEmpty());
                EXPECT_EQ(name.first().text(), u"Beta"_s);
                const auto link = DocVocab::ParseBibleNameLinkTag(name.first().tag());
                ASSERT_TRUE(link.has_value());
                EXPECT_EQ(link->bibleTitle, b->Title);
                EXPECT_EQ(link->range.fBCV, _BCV(first + n - 1));
                EXPECT_EQ(CellText(t, row + 2, 0), QString());  // the separator
                EXPECT_EQ(CellText(t, row + 2, 1), QString());
            } else {
                EXPECT_EQ(CellText(t, row, 0), textA) << n;
                EXPECT_EQ(CellText(t, row, 1), textB) << n;
            }
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(CellText(t, t->rows() - 1, c), QString());

        // Every second verse takes the alternate colour (on by default).
        const QColor alt = Q(14351610);
        EXPECT_EQ(CellColor(t, 0, vertical ? 1 : 0), std::nullopt);
        // The first row of verse 2: row 1 side by side, row 3 one below the other. The next check
        // takes Beta's cell of the same verse, so both Bibles change colour together by verse and
        // not by table row.
        EXPECT_EQ(CellColor(t, block, vertical ? 1 : 0), alt);
        EXPECT_EQ(CellColor(t, block + (vertical ? 1 : 0), 1), alt);

        // Each verse of each Bible has its checkpoint, and the end one follows.
        int verses = 0, ends = 0;
        // A negative number in a verse checkpoint stands for the end of the text. Tags that are
        // not verse checkpoints give no value and are not counted.
        for (const TRichCheckpointAt& cp : doc->root().checkpoints())
            if (const auto n = DocVocab::ParseVerseCheckpointTag(cp.checkpoint.tag))
                (*n < 0 ? ends : verses) += 1;
        EXPECT_EQ(verses, 2 * 36);
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(Parallel, OneBibleWithoutCommentariesBesideItFlowsWithoutATable)
{
    auto a = Bible(u"Alpha"_s);
    Render({a.get()}, V(43, 3, 1));
    EXPECT_EQ(PH.BVTableItemNo, -1);
    EXPECT_EQ(Table(), nullptr);
}

// ---- Comparison ----

TEST_F(Parallel, ComparedVersesColourTheWordsWithoutCounterpart)
{
    // The verse has to be in the New Testament, since SaveComparison saves nothing for the Old.
    const int vi = V(43, 1, 1);
    auto a = Bible(u"Alpha"_s, {{vi, u"In the beginning God created the heaven"_s}});
    auto b = Bible(u"Beta"_s, {{vi, u"In the beginning God made the heaven"_s}});
    SaveComparison({a.get(), b.get()});
    Render({a.get(), b.get()}, vi);
    QTextTable* t = Table();
    ASSERT_NE(t, nullptr);
    const QColor base = Q(15780518), sec = Q(12639424);
    // Only the differing word is marked, in the base's colour on the left and the other colour on
    // the right. The words around it are matched although "created" and "made" differ in length.
    EXPECT_EQ(Marked(t, 0, 0, base), QStringList{u"created"_s});
    EXPECT_EQ(Marked(t, 0, 1, sec), QStringList{u"made"_s});
    // Equal verses have nothing marked.
    EXPECT_TRUE(Marked(t, 1, 0, base).isEmpty());
    EXPECT_TRUE(Marked(t, 1, 1, sec).isEmpty());
    EXPECT_EQ(CellText(t, 0, 1), u"1 In the beginning God made the heaven"_s);

    // Switched off, nothing is compared.
    Set(u"dbv.par.compare"_s, u"0"_s);
    Render({a.get(), b.get()}, vi);
    // Fetched anew, because t pointed into the document that the second Render replaced.
    EXPECT_TRUE(Marked(Table(), 0, 0, base).isEmpty());
    EXPECT_TRUE(Marked(Table(), 0, 1, sec).isEmpty());
}

TEST_F(Parallel, OneBelowTheOtherShowsThePercentagesAndCountsBesideEachBible)
{
    const int vi = V(43, 1, 1);
    auto a = Bible(u"Alpha"_s, {{vi, u"In the beginning God created the heaven"_s}});
    auto b = Bible(u"Beta"_s, {{vi, u"In the beginning God made the heaven"_s}});
    SaveComparison({a.get(), b.get()});
    Set(u"dbv.par.vertical"_s, u"1"_s);
    Render({a.get(), b.get()}, vi);
    QTextTable* t = Table();
    ASSERT_NE(t, nullptr);
    // 33 letters with "created" (7) unmatched: 21 %; 30 letters with "made"
    // (4) unmatched: 13 %.
    EXPECT_EQ(CellText(t, 0, 0), u"Alpha21% | 7c"_s);
    // CellText joins the runs without a gap, so the name and the b behind it read as one word.
    // Alpha, being the base, has no b in its cell.
    EXPECT_EQ(CellText(t, 1, 0), u"Betab | 13% | 4c"_s);

    QStringList popups;
    // Collects the popups in the order of the runs: first the b, then the percentage, then the
    // character count. Each also carries a Bible's title, which is not the same for all three:
    // Beta for the first, Alpha for the other two.
    for (const TRichItem& it : TRichPart(t, 1, 0).items())
        if (const auto link = DocVocab::ParsePopupTextLinkTag(it.tag()))
            popups << link->text + u" @"_s + link->bibleTitle;
    EXPECT_EQ(popups, (QStringList{u"Base is Alpha @"_s + b->Title, u"Beta 13% different to Alpha @"_s + a->Title,
                                   u"Beta 4 characters different to Alpha @"_s + a->Title}));
}

TEST_F(Parallel, TheBaseIsMarkedOnlyWhenExactlyTwoBiblesAreCompared)
{
    const int vi = V(43, 1, 1);
    auto a = Bible(u"Alpha"_s, {{vi, u"the Lord God"_s}});
    auto b = Bible(u"Beta"_s, {{vi, u"the LORD God"_s}});
    auto c = Bible(u"Gamma"_s, {{vi, u"the Lord God"_s}});
    struct Case {
        QList<TVolume*> saved;
        TVolumes shown;
        int records;       // appended for the verse
        bool baseMarked;
    };
    // Each Bible compared with the base adds a pair of records, so two saved Bibles give 2 and
    // three give 4. In the last case Gamma is the base but is not shown, and nothing is compared
    // although Alpha is both saved and shown.
    const Case cases[] = {
        {{a.get(), b.get()}, {a.get(), b.get(), c.get()}, 2, true},   // C is shown but not compared
        {{a.get(), b.get(), c.get()}, {a.get(), b.get(), c.get()}, 4, false},
        {{c.get(), a.get()}, {a.get(), b.get()}, 0, false},           // the base is not shown
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.records);
        // Clears the titles and count of the previous case, so that each one starts from its own
        // saved list.
        ini->EraseSection(kSec);
        SaveComparison(k.saved);
        PreparePH(PH, k.shown.first(), ini.get(), kSec);
        TCompBibles cb;
        int base = 0, parCnt = 0, cnt = 0;
        // Runs first because it fills cb, base, parCnt and cnt, which ReadyCompVerses then takes.
        // It answers true even where no records follow, so success here does not mean that a
        // comparison is on.
        ASSERT_TRUE(ReadyCompBibles(cb, k.shown, int(k.shown.size()), PH, vi, base, parCnt, cnt));
        TVsRefArray vss;
        const TCompVersesResult res = ReadyCompVerses(vss, cb, PH, base, parCnt, cnt, 2, vi, vi);
        EXPECT_EQ(res.on, k.records > 0);
        ASSERT_EQ(vss.size(), k.records);
        if (vss.isEmpty())
            continue;
        // Records come in pairs, the base before the Bible compared with it. The base's figures
        // are switched on by CompPerOn1, the other's by CompPerOn2.
        EXPECT_EQ(vss[0].vol, a.get());
        EXPECT_TRUE(vss[0].CompPerOn1);
        EXPECT_EQ(vss[1].vol, b.get());
        EXPECT_TRUE(vss[1].CompPerOn2);
        // "LORD" at offsets 4..8 of Beta; "Lord" of Alpha when it is marked.
        EXPECT_EQ(vss[1].b, QList<int>{4});
        EXPECT_EQ(vss[1].e, QList<int>{8});
        // Only the marks depend on the number of Bibles. The base's count and percentage are
        // worked out either way, as the two checks below show.
        EXPECT_EQ(vss[0].b, k.baseMarked ? QList<int>{4} : QList<int>{});
        EXPECT_EQ(vss[0].CompCharCnt1, 4);
        EXPECT_EQ(vss[0].CompPer1, 40);  // 4 of 10 letters
    }
}

TEST_F(Parallel, IgnoringCaseMakesDifferentlyCasedWordsEqual)
{
    const int vi = V(43, 1, 1);
    auto a = Bible(u"Alpha"_s, {{vi, u"the Lord God"_s}});
    auto b = Bible(u"Beta"_s, {{vi, u"the LORD God"_s}});
    SaveComparison({a.get(), b.get()});
    // The texts are those of the previous test, where "Lord" and "LORD" count as different; this
    // option alone removes the marks.
    Set(u"dbv.par.ignore.case"_s, u"1"_s);
    Render({a.get(), b.get()}, vi);
    EXPECT_TRUE(Marked(Table(), 0, 0, Q(15780518)).isEmpty());
    EXPECT_TRUE(Marked(Table(), 0, 1, Q(12639424)).isEmpty());
}

// ---- The saved comparison ----

TEST_F(Parallel, TheSetSuffixNamesTheLastSetAndTheTestament)
{
    struct Case {
        const char* hor;
        const char* ver;
        int vi;
        const char* suffix;
    };
    // The horizontal set's name wins when both are saved, the vertical one steps in when the first
    // is empty, and with neither the name part is left out. The verses include both sides of the
    // border: 39 4:6 gives .ot and 40 1:1 gives .nt.
    const Case cases[] = {
        {"Study", "", V(40, 1, 1), ".Study.nt"},
        {"", "", V(1, 1, 1), ".ot"},
        {"", "Rows", V(39, 4, 6), ".Rows.ot"},
        {"Study", "Rows", V(66, 22, 21), ".Study.nt"},
    };
    for (const Case& c : cases) {
        Set(u"dbv.parallel.last.set.hor"_s, QString::fromLatin1(c.hor));
        Set(u"dbv.parallel.last.set.ver"_s, QString::fromLatin1(c.ver));
        EXPECT_EQ(GetBibleSet(kSec, c.vi, ini.get()), QString::fromLatin1(c.suffix)) << c.suffix;
    }
}

TEST_F(Parallel, ChoosingTheComparedBiblesKeepsAShownBaseAndTakesTheOthers)
{
    auto a = Bible(u"Alpha"_s);
    auto b = Bible(u"Beta"_s);
    auto c = Bible(u"Gamma"_s);
    const QString id = u"dbv.par.vol.title."_s;
    const int vi = V(43, 1, 1);
    // Reads the ini file at each call, so it shows what the latest SetCompareBiblesAsNeeded has
    // written. The calls below build on one another: each starts from the titles the one before
    // has left, and their order matters.
    const auto title = [&](int k) { return ini->ReadString(kSec, id + QString::number(k) + u".nt"_s, QString()); };

    // Nothing saved: the first shown Bible becomes the base, the others
    // are compared with it.
    EXPECT_EQ(SetCompareBiblesAsNeeded(kSec, id, 0, {a.get(), b.get(), c.get()}, vi, ini.get()), 3);
    EXPECT_EQ(title(0), a->Title);
    EXPECT_EQ(title(1), b->Title);
    EXPECT_EQ(title(2), c->Title);
    EXPECT_EQ(ini->ReadInteger(kSec, u"dbv.par.vol.title.cnt.nt"_s, 0), 3);
    // Gamma was saved as a compared Bible and answers 1, while Alpha, saved as the base, answers
    // 0: being in the list is not enough.
    EXPECT_EQ(CheckForCompareBible(c->Title, kSec, 1, vi, id, ini.get()), 1);
    EXPECT_EQ(CheckForCompareBible(a->Title, kSec, 1, vi, id, ini.get()), 0);

    // A saved base that is shown stays; a saved compared Bible that is
    // shown answers 2.
    EXPECT_EQ(SetCompareBiblesAsNeeded(kSec, id, 0, {c.get(), b.get(), a.get()}, vi, ini.get()), 2);
    EXPECT_EQ(title(0), a->Title);

    // A base that is not shown gives way to the first shown Bible.
    EXPECT_EQ(SetCompareBiblesAsNeeded(kSec, id, 0, {c.get(), b.get()}, vi, ini.get()), 2);
    EXPECT_EQ(title(0), c->Title);
    EXPECT_EQ(title(1), b->Title);

    // One shown Bible: a base, nothing to compare.
    ini->EraseSection(kSec);
    EXPECT_EQ(SetCompareBiblesAsNeeded(kSec, id, 0, {a.get()}, vi, ini.get()), 1);
    EXPECT_EQ(SetCompareBiblesAsNeeded(kSec, id, 0, {}, vi, ini.get()), 0);
}

// ---- Commentaries beside the verses ----

struct CmtEntry {
    // One reference for a commentary, always in book 43. Both ends of the verse range belong to
    // it: 3 and 5 appear as 3:3-5, and a single verse gives the same number twice.
    int topic, ci, fvi, tvi;
};

TEST_F(Parallel, EmptyCommentaryCellsMergeIntoTheVerseUpToTheFirstNewEntry)
{
    // Builds a commentary file and fills only its references. No topic text is written, so the
    // cells checked below hold just the heading line. The database is closed before the file is
    // opened again as a module.
    const auto commentary = [&](const QString& title, std::initializer_list<CmtEntry> entries) {
        const QString path = root.filePath(title + u".cmt.qvm"_s);
        CreateModuleFile(path, TModuleKind::Commentary, {title, {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(path);
        for (const CmtEntry& e : entries)
            sql_exec_params(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?,?,?,?,?)"_s,
                            {e.topic, 43, e.ci, e.fvi, e.tvi});
        sqlite3_close(db);
        return OpenModule(path);
    };
    // CA covers verse 2; CB verse 1 and verses 3 to 5.
    auto ca = commentary(u"CA"_s, {{1, 3, 2, 2}});
    auto cb = commentary(u"CB"_s, {{5, 3, 1, 1}, {6, 3, 3, 5}});
    TRenderServices services;
    // Hands out borrowed pointers; ca and cb keep ownership. The services object is bound after
    // both were created and is destroyed before them, while the function still refers to them. An
    // unknown ID gives nullptr.
    services.GetModule = [&](const QString& id, TModType) -> TModule* {
        for (TModule* m : {ca.get(), cb.get()})
            if (m->ModuleID() == id)
                return m;
        return nullptr;
    };
    const TScopedRenderServices bound(services);
    Set(u"dbv.inline.cmts"_s, u"1"_s);
    Set(u"dbv.inline.cmts.after"_s, u"0"_s);
    Set(u"dbv.inline.cmts.merge"_s, u"1"_s);
    // The order of the list is the order of the columns: CA stands in column 1, CB in column 2, to
    // the right of the verse.
    Set(u"dbv.inline.cmts.list"_s, ca->ModuleID() + u","_s + cb->ModuleID());
    auto a = Bible(u"Alpha"_s);
    Render({a.get()}, V(43, 3, 1));
    QTextTable* t = Table();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows(), 36 + 1);
    ASSERT_EQ(t->columns(), 3);

    // Columns the verse's cell spans, per verse 1..6.
    const int spans[] = {2, 1, 2, 3, 3, 3};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(t->cellAt(n - 1, 0).columnSpan(), spans[n - 1]) << n;
    EXPECT_EQ(CellText(t, 0, 2), u"CB - John 3:1"_s);
    EXPECT_EQ(CellText(t, 1, 1), u"CA - John 3:2"_s);
    // Empty cells to the right of an entry are not merged into the verse; this one stays as an
    // empty cell of its own.
    EXPECT_EQ(CellText(t, 1, 2), QString());
    // An entry over verses 3 to 5 is drawn in the row of verse 3 only.
    EXPECT_EQ(CellText(t, 2, 2), u"CB - John 3:3-5"_s);
    const QList<TRichItem> first = TRichPart(t, 0, 2).items();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(first.first().checkpoint().has_value());
    EXPECT_EQ(DocVocab::ParseModuleCheckpointTag(first.first().checkpoint()->tag), cb->ModuleID());
    EXPECT_TRUE(CellText(t, 3, 0).startsWith(u"4 Verse"_s));

    // Without merging every verse keeps its own cell.
    Set(u"dbv.inline.cmts.merge"_s, u"0"_s);
    Render({a.get()}, V(43, 3, 1));
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Table()->cellAt(n - 1, 0).columnSpan(), 1) << n;
}

// ---- Column widths ----

TEST_F(Parallel, ColumnWidthsAreSavedAndLoadedAndADamagedStringGivesEqualWidths)
{
    auto a = Bible(u"Alpha"_s);
    auto b = Bible(u"Beta"_s);
    auto c = Bible(u"Gamma"_s);
    Render({a.get(), b.get(), c.get()}, V(43, 3, 1));
    QTextTable* t = Table();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->columns(), 3);
    EXPECT_EQ(GetNonMergedCellsRowIndex(t), 0);
    // Equal shares are written as negative numbers, here 100 / 3 cut to 33, which sets them apart
    // from given widths such as 120.
    EXPECT_EQ(SaveBVTableColWidths(*doc, PH.BVTableItemNo), u"-33|-33|-33"_s);
    EXPECT_EQ(SaveBVTableColWidths(*doc, PH.BVTableItemNo + 1), QString());  // no table there

    struct Case {
        const char* widths;
        const char* saved;
    };
    // The cases run in this order on one table, and each starts from the widths the one before has
    // left: the second expects 120|-33|80 only because the first has just set it. One entry that
    // is not a number resets all columns, not just its own.
    const Case cases[] = {
        {"120|0|80", "120|-33|80"},   // the 0 leaves its column
        {"200|90", "120|-33|80"},     // too few entries: nothing changes
        {"50|60|70|80", "50|60|70"},  // more entries than columns
        {"120|abc|80", "-33|-33|-33"},  // damaged: equal shares
        {"||", "-33|-33|-33"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.widths);
        LoadBVTableColWidths(*doc, PH.BVTableItemNo, QString::fromLatin1(k.widths));
        EXPECT_EQ(SaveBVTableColWidths(*doc, PH.BVTableItemNo), QString::fromLatin1(k.saved));
    }
    // The document still lays out and renders again.
    EXPECT_GT(doc->size().height(), 0);
    Render({a.get(), b.get(), c.get()}, V(43, 3, 1));
    LoadBVTableColWidths(*doc, PH.BVTableItemNo, u"x|y|z"_s);
    EXPECT_EQ(CellText(Table(), 0, 2), u"1 Verse %1"_s.arg(V(43, 3, 1)));
}

TEST_F(Parallel, ARowWithMergedCellsIsNotTheWidthRow)
{
    // Merging two cells of row 0 leaves row 1 as the first whole row. The second merge covers rows
    // 1 and 2, so no row is left and the answer is -1, the same as for a missing table.
    QTextDocument d;
    QTextCursor cur(&d);
    QTextTable* t = cur.insertTable(3, 3);
    t->mergeCells(0, 0, 1, 2);
    EXPECT_EQ(GetNonMergedCellsRowIndex(t), 1);
    t->mergeCells(1, 1, 2, 2);
    EXPECT_EQ(GetNonMergedCellsRowIndex(t), -1);
    EXPECT_EQ(GetNonMergedCellsRowIndex(nullptr), -1);
}

// ---- The sample KJV ----

QString SampleKjv()
{
    // The folder is fixed when the test is compiled. Without the file the result is empty, and the
    // test below is skipped, not failed.
    for (const QString& folder : {QStringLiteral(QV_PROGRAM_DIR "/Bibles")}) {
        const QString kjv = QDir(folder).filePath(u"kjv.ont"_s);
        if (QFileInfo::exists(kjv))
            return kjv;
    }
    return {};
}

TEST_F(Parallel, TwoCopiesOfTheSampleKjvSideBySideAgreeVerseByVerse)
{
    const QString sample = SampleKjv();
    if (sample.isEmpty())
        GTEST_SKIP() << "No sample KJV (scripts/make-sample-bible writes build/bin/Bibles/kjv.ont).";
    ASSERT_TRUE(QFile::copy(sample, root.filePath(u"Bibles/kjv.ont"_s)));
    ASSERT_TRUE(QFile::copy(sample, root.filePath(u"Bibles/kjva.ont"_s)));
    TVolume one(std::make_unique<TBibleModule>(root.filePath(u"Bibles/kjv.ont"_s)), false, QStringList());
    TVolume two(std::make_unique<TBibleModule>(root.filePath(u"Bibles/kjva.ont"_s)), false, QStringList());
    // A comparison is saved by title, so two copies with the same title could not be told apart
    // and the rest would prove nothing.
    ASSERT_NE(one.Title, two.Title);
    // With the numbers on, they would stand between the words, and the search for the plain phrase
    // in verse 16 would fail.
    Set(u"dbv.strongs"_s, u"0"_s);
    SaveComparison({&one, &two});
    Render({&one, &two}, V(43, 3, 16));
    QTextTable* t = Table();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows(), 36 + 1);
    for (int r = 0; r < 36; ++r) {
        const QString left = CellText(t, r, 0);
        // The blank after the number keeps verse 1 from also matching a cell that starts with 10.
        EXPECT_TRUE(left.startsWith(QString::number(r + 1) + u' ')) << r;
        EXPECT_EQ(left, CellText(t, r, 1)) << r;
        EXPECT_TRUE(Marked(t, r, 0, Q(15780518)).isEmpty()) << r;
        EXPECT_TRUE(Marked(t, r, 1, Q(12639424)).isEmpty()) << r;
    }
    EXPECT_TRUE(CellText(t, 15, 0).contains(u"For God so loved the world"_s));
}

}  // namespace
