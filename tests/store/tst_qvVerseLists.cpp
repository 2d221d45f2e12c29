/*
 * Exercises three stores kept in SQLite files: verse lists, highlights of Bible verses, and
 * layouts. A test creates a store on a file in a temporary directory, writes through its methods,
 * and reads back through the same object or by plain SQL on its DB() handle, which pins both the
 * returned values and the stored rows. The failure tests near the end provoke SQLite errors with
 * triggers or read-only connections and compare a dump of the file taken before and after. Ids
 * count from 1 in a fresh file, so the order of the saves within a test matters.
 */
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvVerseLists.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Dump;
using qvtest::Raised;
using qvtest::Rows;

// The parts are narrowed to one byte, so book, chapter and verse must lie between 0 and 255; a
// larger number wraps without notice, 256 becoming 0.
TBCV V(int b, int c, int v) { return _BCV(uint8_t(b), uint8_t(c), uint8_t(v)); }

// Passing BCV0 as the second location makes a single verse instead of a range; Strs shows it as an
// empty part after the dash.
TVLRec Rec(TBCV from, TBCV to, int vol)
{
    TVLRec r;
    r.bcvr = {from, to};
    r.volIdx = vol;
    return r;
}

QStringList Strs(const TVLRecs& recs)
{
    QStringList out;
    for (const TVLRec& r : recs)
        out << u"%1-%2@%3"_s.arg(_BCV2Str(r.bcvr.fBCV), r.bcvr.tBCV.isZero() ? QString() : _BCV2Str(r.bcvr.tBCV))
                        .arg(r.volIdx);
    return out;
}

struct TList {
    TVLRecs recs;
    int columns = 0;
    QString widths, order;
};

// GetVerseList returns the records and fills three output arguments; the struct collects all four.
// For an unknown vlid the exception of GetVerseList passes through to the caller.
TList Load(const TVerseLists& vl, int vlid)
{
    TList l;
    l.recs = vl.GetVerseList(vlid, l.columns, l.widths, l.order);
    return l;
}

// Each test gets its own directory. Stores declared in a test body are destroyed before the
// fixture, so they are gone when QTemporaryDir removes the files.
class FileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so no store is opened
    // on a path in an invalid directory.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QTemporaryDir FDir;
};

}  // namespace

// ---- Verse lists ----

TEST_F(FileTest, SaveVerseListNumbersNewListsAndReplacesOldOnes)
{
    TVerseLists vl(Path(u"my.vsls.qvm"_s), u"Verse lists"_s, true);
    const TVLRecs first = {Rec(V(43, 3, 16), V(43, 3, 18), 0), Rec(V(1, 1, 1), BCV0, 1)};
    // An id of -1 asks for a new list. In the fresh file the two saves get 1 and 2, while a save
    // under an existing id returns that same id.
    EXPECT_EQ(vl.SaveVerseList(-1, u"Love"_s, 2, u"100,200"_s, u"KJV|ASV"_s, first), 1);
    EXPECT_EQ(vl.SaveVerseList(-1, u"Faith"_s, 1, u"300"_s, u"KJV"_s, {Rec(V(58, 11, 1), BCV0, 0)}), 2);

    TList l = Load(vl, 1);
    // Book 43 stays ahead of book 1, as it was saved: entries come back in the order of the list,
    // not sorted by verse.
    EXPECT_EQ(Strs(l.recs), (QStringList{u"43.3.16-43.3.18@0"_s, u"1.1.1-@1"_s}));
    EXPECT_EQ(l.columns, 2);
    EXPECT_EQ(l.widths, u"100,200"_s);
    EXPECT_EQ(l.order, u"KJV|ASV"_s);

    // Saving list 1 again replaces its master row and all its entries.
    const TVLRecs replaced = {Rec(V(19, 23, 1), V(19, 23, 6), 0), Rec(V(19, 119, 105), BCV0, 0),
                              Rec(V(66, 22, 21), BCV0, 0)};
    EXPECT_EQ(vl.SaveVerseList(1, u"Psalms"_s, 3, u"1,2,3"_s, u"ASV"_s, replaced), 1);
    // The old list had two entries and the new one has three, so any row that survived the
    // replacement would make the list longer than expected.
    l = Load(vl, 1);
    EXPECT_EQ(Strs(l.recs), (QStringList{u"19.23.1-19.23.6@0"_s, u"19.119.105-@0"_s, u"66.22.21-@0"_s}));
    EXPECT_EQ(l.columns, 3);
    EXPECT_EQ(l.order, u"ASV"_s);
    EXPECT_EQ(Rows(vl.DB(), u"select vlid, title from verselists_master order by vlid"_s),
              (QStringList{u"1|Psalms"_s, u"2|Faith"_s}));

    // The entries read in plain numbers through the view.
    EXPECT_EQ(Rows(vl.DB(), u"select fbi, fci, fvi, tbi, tci, tvi, vol from verselists_bcv where vlid=1 order by id"_s),
              (QStringList{u"19|23|1|19|23|6|0"_s, u"19|119|105|0|0|0|0"_s, u"66|22|21|0|0|0|0"_s}));

    // A deleted list's id comes back when it was the largest.
    vl.DeleteVerseList(u"Faith"_s);
    // A list without entries still gets an id. List 1 is the one left, so the next id is 1 + 1 =
    // 2.
    EXPECT_EQ(vl.SaveVerseList(-1, u"Hope"_s, 1, QString(), QString(), {}), 2);
}

TEST_F(FileTest, GetVerseListOfAMissingListRaises)
{
    TVerseLists vl(Path(u"my.vsls.qvm"_s), QString(), true);
    // A column count no list would have shows whether the output is written before the list is
    // known to exist; the exception must leave the argument as it was.
    int columns = -5;
    QString widths = u"w"_s, order = u"o"_s;
    EXPECT_EQ(Raised([&] { vl.GetVerseList(7, columns, widths, order); }), u"Could not locate vlid 7"_s);
    EXPECT_EQ(columns, -5);
}

TEST_F(FileTest, EntriesWrittenThroughTheViewAreReadPacked)
{
    TVerseLists vl(Path(u"my.vsls.qvm"_s), QString(), true);
    // The list must exist before entries are inserted for it, as GetVerseList raises for a vlid it
    // cannot locate. It is the first list of the file, hence vlid 1 in the insert.
    vl.SaveVerseList(-1, u"Outside"_s, 1, QString(), u"KJV"_s, {});
    sql_exec(vl.DB(),
             u"insert into verselists_bcv(vlid, fbi, fci, fvi, tbi, tci, tvi, vol) "
             "values(1, 45, 8, 28, 45, 8, 39, 0)"_s);
    EXPECT_EQ(Strs(Load(vl, 1).recs), QStringList{u"45.8.28-45.8.39@0"_s});
}

TEST_F(FileTest, AppendToVerseListAddsTheBibleOnlyWhenNew)
{
    struct Case {
        QString order, title, expected;
    };
    // The order string joins Bible titles with '|'. Whole titles are compared without regard to
    // case: "asv" is found in KJV|ASV, but KJV2 is not taken for KJV and is added. An empty order
    // gets a leading separator.
    const Case cases[] = {
            {u"KJV|ASV"_s, u"asv"_s, u"KJV|ASV"_s}, {u"KJV|ASV"_s, u"KJV"_s, u"KJV|ASV"_s},
            {u"KJV"_s, u"ASV"_s, u"KJV|ASV"_s},     {u"KJV|ASV"_s, u"KJV2"_s, u"KJV|ASV|KJV2"_s},
            {QString(), u"ASV"_s, u"|ASV"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.order + u" + "_s + c.title).toStdString());
        // A fresh directory per case keeps the lists of one case out of the next. It is declared
        // before the store and therefore outlives it.
        QTemporaryDir dir;
        TVerseLists vl(dir.filePath(u"a.vsls.qvm"_s), QString(), true);
        const int vlid = vl.SaveVerseList(-1, u"L"_s, 1, QString(), c.order, {Rec(V(1, 1, 1), BCV0, 0)});
        // The new records go behind the existing one and keep the volIdx they bring. It stays 1
        // even in the case where the title was already first in the order.
        vl.AppendToVerseList(vlid, c.title, {Rec(V(2, 1, 1), BCV0, 1), Rec(V(3, 1, 1), V(3, 1, 2), 1)});
        const TList l = Load(vl, vlid);
        EXPECT_EQ(l.order, c.expected);
        EXPECT_EQ(Strs(l.recs), (QStringList{u"1.1.1-@0"_s, u"2.1.1-@1"_s, u"3.1.1-3.1.2@1"_s}));
    }
}

TEST_F(FileTest, AppendToAMissingListRaisesAndWritesNothing)
{
    const QString path = Path(u"a.vsls.qvm"_s);
    TVerseLists vl(path, QString(), true);
    vl.SaveVerseList(-1, u"L"_s, 1, QString(), u"KJV"_s, {});
    // The comparison covers the contents of the file, so it holds whether the id is looked up
    // before any write or the writes are rolled back.
    const QStringList before = Dump(path);
    EXPECT_EQ(Raised([&] { vl.AppendToVerseList(9, u"ASV"_s, {Rec(V(1, 1, 1), BCV0, 0)}); }),
              u"Could not locate vlid 9"_s);
    EXPECT_EQ(Dump(path), before);
}

TEST_F(FileTest, ListsAreNamedRenamedAndDeletedByTitle)
{
    TVerseLists vl(Path(u"a.vsls.qvm"_s), QString(), true);
    vl.SaveVerseList(-1, u"Same"_s, 1, QString(), QString(), {Rec(V(1, 1, 1), BCV0, 0)});
    vl.SaveVerseList(-1, u"Other"_s, 1, QString(), QString(), {Rec(V(1, 1, 2), BCV0, 0)});
    vl.SaveVerseList(-1, u"Same"_s, 1, QString(), QString(), {Rec(V(1, 1, 3), BCV0, 0)});

    // PopulateVLStrings appends to what the caller passes in. The entry put in beforehand must
    // survive, so a caller that wants a fresh list clears it first, as is done further down.
    TTitleAndIds titles = {{u"kept"_s, 99}};
    vl.PopulateVLStrings(titles);
    EXPECT_EQ(titles, (TTitleAndIds{{u"kept"_s, 99}, {u"Same"_s, 1}, {u"Other"_s, 2}, {u"Same"_s, 3}}));

    // Both kinds of quotes must come back unchanged, which fails if the title is pasted into the
    // SQL text.
    vl.RenameVerseList(2, u"Renamed \"quoted\" 'title'"_s);
    vl.DeleteVerseList(u"Same"_s);  // the first of that title only
    vl.DeleteVerseList(u"No such list"_s);
    titles.clear();
    vl.PopulateVLStrings(titles);
    EXPECT_EQ(titles, (TTitleAndIds{{u"Renamed \"quoted\" 'title'"_s, 2}, {u"Same"_s, 3}}));
    // The entry rows of the deleted list are gone along with its master row; lists 2 and 3 keep
    // theirs, although list 3 had the same title as the deleted one.
    EXPECT_EQ(Rows(vl.DB(), u"select vlid from verselists order by vlid"_s), (QStringList{u"2"_s, u"3"_s}));
}

// ---- Highlights ----

TEST_F(FileTest, HighlightRunsOfAVerseAreReplacedAndRead)
{
    TBibleHL hl(Path(u"my.bhls.qvm"_s), u"Bible formatting"_s, true);
    // A run holds a value, a kind, a start and an end. The first two overlap between 3 and 5 and
    // the last has an empty value; the store returns them as given, in the same order, without
    // merging.
    const THighlightRuns runs = {{u"#ff0000"_s, 2, 0, 5}, {u"_"_s, 1, 3, 9}, {QString(), 4, 10, 12}};
    hl.UpdateHighlightTags(u"KJV"_s, V(43, 3, 16), runs);
    // Saved after the runs of 43.3.16, yet listed before them at the end: replacing a verse's runs
    // deletes its rows and inserts new ones, which get higher ids.
    hl.UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {{u"#00ff00"_s, 3, 1, 2}});
    hl.UpdateHighlightTags(u"ASV"_s, V(43, 3, 16), {{u"#0000ff"_s, 2, 0, 1}});

    // getHighlightTags appends to the list it gets. The entry put in beforehand shows this, and it
    // is why the later reads clear the list first.
    THighlightRuns got = {{u"kept"_s, 0, 0, 0}};
    hl.getHighlightTags(u"KJV"_s, V(43, 3, 16), got);
    EXPECT_EQ(got, (THighlightRuns{{u"kept"_s, 0, 0, 0}} + runs));

    // Replacing the verse's runs.
    hl.UpdateHighlightTags(u"KJV"_s, V(43, 3, 16), {{u"#123456"_s, 2, 7, 8}});
    got.clear();
    hl.getHighlightTags(u"KJV"_s, V(43, 3, 16), got);
    EXPECT_EQ(got, (THighlightRuns{{u"#123456"_s, 2, 7, 8}}));

    // An empty list clears the verse and keeps the Bible's master row.
    hl.UpdateHighlightTags(u"ASV"_s, V(43, 3, 16), {});
    got.clear();
    hl.getHighlightTags(u"ASV"_s, V(43, 3, 16), got);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(Rows(hl.DB(), u"select volumeid, descr from highlight_master order by volumeid"_s),
              (QStringList{u"1|KJV"_s, u"2|ASV"_s}));

    // The stored runs in plain numbers.
    EXPECT_EQ(Rows(hl.DB(), u"select volumeid, typ, bi, ci, vi, pos1, pos2, value from highlight_bcv order by id"_s),
              (QStringList{u"1|3|1|1|1|1|2|#00ff00"_s, u"1|2|43|3|16|7|8|#123456"_s}));
}

TEST_F(FileTest, HighlightVersesAreMarkedInTheBitSet)
{
    TBibleHL hl(Path(u"my.bhls.qvm"_s), QString(), true);
    // Two runs on one verse: they count as two rows but set a single bit.
    hl.UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {{u"a"_s, 1, 0, 1}, {u"b"_s, 2, 0, 1}});
    hl.UpdateHighlightTags(u"KJV"_s, V(66, 22, 21), {{u"c"_s, 1, 0, 1}});
    hl.UpdateHighlightTags(u"ASV"_s, V(43, 3, 16), {{u"d"_s, 1, 0, 1}});
    // A run of a verse outside the versification is counted, not marked.
    SQLExecBound(hl.DB(), u"insert into highlight(volumeid, typ, vi, pos1, pos2, value) values(1, 1, ?, 0, 1, 'x')"_s,
                 {SQLBCV::ToDb(V(1, 1, 200))});

    QBitArray bits;
    // Two rows for 1.1.1, one for 66.22.21 and one for 1.1.200 make four. The row of the other
    // Bible is not counted, and 1.1.200 sets no bit.
    EXPECT_EQ(hl.SetHighlightVerses(u"KJV"_s, bits), 4);
    // Verse indexes start at 1, so the array needs one place more than there are verses, and bit 0
    // stays unused.
    EXPECT_EQ(bits.size(), VERSE_COUNT + 1);
    EXPECT_EQ(bits.count(true), 2);
    EXPECT_TRUE(bits.testBit(1));
    EXPECT_TRUE(bits.testBit(VERSE_COUNT));

    QBitArray none;
    EXPECT_EQ(hl.SetHighlightVerses(u"NoSuchBible"_s, none), 0);
    EXPECT_EQ(none.count(true), 0);
}

// One pass over a Bible's rows gives what a look-up per verse gives: the
// same marked verses, and for each verse the runs getHighlightTags reads.
TEST_F(FileTest, AllHighlightsOfABibleAreWhatEachVerseGives)
{
    TBibleHL hl(Path(u"my.bhls.qvm"_s), QString(), true);
    hl.UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {{u"a"_s, 1, 0, 1}, {u"b"_s, 2, 0, 1}});
    hl.UpdateHighlightTags(u"KJV"_s, V(43, 3, 16), {{u"c"_s, 3, 4, 9}});
    hl.UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {{u"e"_s, 4, 2, 3}, {u"f"_s, 9, 0, 1}});  // replaces, new ids
    hl.UpdateHighlightTags(u"ASV"_s, V(43, 3, 16), {{u"d"_s, 1, 0, 1}});
    // Stored under a location with a span: the verse is marked, yet a
    // look-up of the verse does not find the row.
    TBCV spanned = V(66, 22, 21);
    spanned.setSpan(2);
    hl.UpdateHighlightTags(u"KJV"_s, spanned, {{u"g"_s, 1, 0, 1}});
    SQLExecBound(hl.DB(), u"insert into highlight(volumeid, typ, vi, pos1, pos2, value) values(1, 1, ?, 0, 1, 'x')"_s,
                 {SQLBCV::ToDb(V(1, 1, 200))});

    for (const QString& title : {u"KJV"_s, u"ASV"_s, u"NoSuchBible"_s}) {
        SCOPED_TRACE(title.toStdString());
        QBitArray expectedBits;
        const int rows = hl.SetHighlightVerses(title, expectedBits);
        QBitArray bits;
        QHash<int, THighlightRuns> runs;
        EXPECT_EQ(hl.GetVolumeHighlights(title, bits, runs), rows);
        EXPECT_EQ(bits, expectedBits);
        const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
        // These are the first verse and its neighbour, the last one of the Old Testament, a
        // highlighted verse and the one after it, and the last verse, whose row is stored under a
        // span.
        for (const int vi : {1, 2, 23145, john316, john316 + 1, VERSE_COUNT}) {
            THighlightRuns one;
            hl.getHighlightTags(title, _BCV(vi), one);
            EXPECT_EQ(runs.value(vi), one) << vi;
        }
        // The check goes one way only. A verse with runs must be marked, but a marked verse may
        // have no runs, as the spanned one shows.
        for (auto it = runs.cbegin(); it != runs.cend(); ++it)
            EXPECT_TRUE(bits.testBit(it.key()));
    }
    QBitArray bits;
    QHash<int, THighlightRuns> runs;
    hl.GetVolumeHighlights(u"KJV"_s, bits, runs);
    EXPECT_EQ(runs.size(), 2) << "Genesis 1:1 and John 3:16; Revelation 22:21 only through its span";
    EXPECT_TRUE(bits.testBit(VERSE_COUNT));
}

TEST_F(FileTest, BibleTitlesAreValuesNotSql)
{
    // Titles with quotes find their own rows, and only those.
    TBibleHL hl(Path(u"my.bhls.qvm"_s), QString(), true);
    // The second title would make a condition built by joining strings true for any row, and the
    // third would end a string literal early.
    const QString titles[] = {u"The \"Good\" Bible"_s, u"x\" or \"1\"=\"1"_s, u"O'Brien's"_s, u"KJV"_s};
    for (int i = 0; i < 4; ++i)
        hl.UpdateHighlightTags(titles[i], V(1, 1, 1), {{QString::number(i), 1, 0, 1}});
    // Each Bible's run carries the Bible's own number as its value, so a row found under the wrong
    // title is noticed.
    for (int i = 0; i < 4; ++i) {
        THighlightRuns got;
        hl.getHighlightTags(titles[i], V(1, 1, 1), got);
        EXPECT_EQ(got, (THighlightRuns{{QString::number(i), 1, 0, 1}})) << titles[i].toStdString();
    }
    THighlightRuns none;
    hl.getHighlightTags(u"x\" or 1=1 --"_s, V(1, 1, 1), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(FileTest, ClearingANewBibleWritesNothing)
{
    const QString path = Path(u"my.bhls.qvm"_s);
    {
        // The scope creates the file with its tables and closes it again, so the bytes read next
        // do not include the work of the first opening.
        TBibleHL hl(path, QString(), true);
    }
    const QByteArray bytes = qvtest::ReadAll(path);
    TBibleHL hl(path, QString(), true);
    // This Bible has no master row yet. With no runs to store, the call must not create one.
    hl.UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {});
    EXPECT_EQ(qvtest::ReadAll(path), bytes);
}

TEST_F(FileTest, UsedColoursMoveToTheFront)
{
    struct Case {
        QString stored;  // "" for no row
        QString color;
        QString expected;
    };
    // A colour in the list moves to the front, another is put there, and the rest keep their
    // order. Twelve stored colours and a new one give thirteen, so nothing is cut off.
    const Case cases[] = {
            {QString(), u"#1"_s, u"#1"_s},
            {u"#1"_s, u"#9"_s, u"#9,#1"_s},
            {u"#1,#2,#3"_s, u"#3"_s, u"#3,#1,#2"_s},
            {u"#1,#2,#3"_s, u"#1"_s, u"#1,#2,#3"_s},
            {u"#1,#2,#3,#4,#5,#6,#7,#8,#9,#10,#11,#12"_s, u"#0"_s, u"#0,#1,#2,#3,#4,#5,#6,#7,#8,#9,#10,#11,#12"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored + u" + "_s + c.color).toStdString());
        QTemporaryDir dir;
        TBibleHL hl(dir.filePath(u"c.bhls.qvm"_s), QString(), true);
        // The attribute name becomes part of the config key: fmt.bg is kept under
        // highlight.fmt.bg. Writing the row directly pins that key.
        if (!c.stored.isEmpty())
            SQLExecBound(hl.DB(), u"insert into config values('highlight.fmt.bg', ?)"_s, {c.stored});
        hl.SaveUsedColors(u"fmt.bg"_s, c.color);
        EXPECT_EQ(hl.GetUsedColors(u"fmt.bg"_s), c.expected);
        // Saving must replace the row; a second row of the same name would leave it open which one
        // is read.
        EXPECT_EQ(Rows(hl.DB(), u"select count(*) from config where name='highlight.fmt.bg'"_s), QStringList{u"1"_s});
    }
}

TEST_F(FileTest, UsedColoursPerAttributeAndCleared)
{
    TBibleHL hl(Path(u"c.bhls.qvm"_s), QString(), true);
    EXPECT_EQ(hl.GetUsedColors(u"fg"_s), QString());
    hl.SaveUsedColors(u"fg"_s, u"#a"_s);
    hl.SaveUsedColors(u"bg"_s, u"#b"_s);
    hl.ClearUsedColors(u"fg"_s);
    EXPECT_EQ(hl.GetUsedColors(u"fg"_s), QString());
    EXPECT_EQ(hl.GetUsedColors(u"bg"_s), u"#b"_s);
}

// ---- Layouts ----

TEST_F(FileTest, LayoutsAreAddedReadChangedAndDeleted)
{
    TLayouts ly(Path(u"my.lyts.qvm"_s), u"Default user layouts"_s, true);
    EXPECT_EQ(ly.Add(u"Study"_s, u"[layout]\nA=1"_s, true), 1);
    EXPECT_EQ(ly.Add(u"Read"_s, QString(), false), 2);

    TTitleAndIds names = {{u"kept"_s, 0}};
    ly.Descriptions(names);
    EXPECT_EQ(names, (TTitleAndIds{{u"kept"_s, 0}, {u"Study"_s, 1}, {u"Read"_s, 2}}));

    struct Case {
        int id;
        bool isDefault;
        QString data;
    };
    // Ids that do not exist, 3 and -1, answer false and an empty string without raising. That is
    // also what layout 2 gives, so GetData alone cannot tell an empty layout from a missing one.
    const Case before[] = {
            {1, true, u"[layout]\nA=1"_s}, {2, false, QString()}, {3, false, QString()}, {-1, false, QString()}};
    for (const Case& c : before) {
        EXPECT_EQ(ly.IsDefault(c.id), c.isDefault) << c.id;
        EXPECT_EQ(ly.GetData(c.id), c.data) << c.id;
    }

    // Layout 2 is changed by id. SetDescription has two forms: with an id it renames a layout,
    // with text alone it sets the description of the whole table, which is a row in config.
    ly.SetData(2, u"B=2"_s);
    ly.SetDescription(2, u"Reading"_s);
    ly.SetDescription(u"My layouts"_s);  // the table's own description
    ly.DeleteLayout(1);
    ly.SetData(7, u"nothing"_s);  // no such layout: nothing happens
    names.clear();
    ly.Descriptions(names);
    EXPECT_EQ(names, (TTitleAndIds{{u"Reading"_s, 2}}));
    EXPECT_EQ(ly.GetData(2), u"B=2"_s);
    EXPECT_EQ(ly.Description(), u"My layouts"_s);
    EXPECT_EQ(Rows(ly.DB(), u"select value from config where name='tables.layouts.description'"_s),
              QStringList{u"My layouts"_s});
}

// ---- Failures ----

namespace {

// Three stores on one database file, each with its own connection. A change that one of them
// leaves uncommitted could block the others.
struct TFiles {
    std::unique_ptr<TVerseLists> vl;
    std::unique_ptr<TBibleHL> hl;
    std::unique_ptr<TLayouts> ly;
};

}  // namespace

// Each case installs a trigger that makes one kind of statement fail, runs a write that meets it,
// and expects an exception, an unchanged file and no open transaction. The same write then has to
// work without the trigger, which shows that the trigger alone made it fail.
TEST(WriteFailure, FailedWritesRaiseAndLeaveTheOldDataIntact)
{
    struct Case {
        const char* label;
        QString trigger;  // installed after the baseline data
        std::function<void(TFiles&)> write;
    };
    // The trigger name is fixed so that the loop can drop it, and the message is what the
    // exception must contain. In SQLite raise(abort) undoes the failing statement only, so rows
    // from earlier statements disappear only if the store rolls them back itself.
    const auto raiseOn = [](const char* when, const char* table, const char* condition) {
        return u"create trigger injected %1 on %2 when %3 begin select raise(abort, 'injected'); end"_s.arg(
                QLatin1String(when), QLatin1String(table), QLatin1String(condition));
    };
    const TVLRecs five = {Rec(V(1, 1, 1), BCV0, 0), Rec(V(1, 1, 2), BCV0, 0), Rec(V(1, 1, 3), BCV0, 0),
                          Rec(V(1, 1, 4), BCV0, 0), Rec(V(1, 1, 5), BCV0, 0)};
    // The third entry of a list fails, after the old rows are gone.
    const QString thirdEntry =
            raiseOn("before insert", "verselists", "(select count(*) from verselists where vlid = new.vlid) >= 2");
    const QString secondRun =
            raiseOn("before insert", "highlight",
                    "(select count(*) from highlight where volumeid = new.volumeid and vi = new.vi) >= 1");
    // The count in the trigger is taken before each insert. A replaced or new list passes with 0
    // and 1 and fails at 2, its third entry. List 2 already has one entry, so an append fails at
    // its second. For runs, the first passes with 0 and the second fails with 1.
    const Case cases[] = {
            {"replace a list", thirdEntry,
             [&](TFiles& f) { f.vl->SaveVerseList(1, u"New"_s, 4, u"w"_s, u"o"_s, five); }},
            {"new list", thirdEntry, [&](TFiles& f) { f.vl->SaveVerseList(-1, u"New"_s, 4, u"w"_s, u"o"_s, five); }},
            {"append to a list", thirdEntry, [&](TFiles& f) { f.vl->AppendToVerseList(2, u"NewBible"_s, five); }},
            {"delete a list", raiseOn("before delete", "verselists", "1"),
             [](TFiles& f) { f.vl->DeleteVerseList(u"First"_s); }},
            {"rename a list", raiseOn("before update", "verselists_master", "1"),
             [](TFiles& f) { f.vl->RenameVerseList(1, u"New"_s); }},
            {"replace a verse's runs", secondRun,
             [](TFiles& f) {
                 f.hl->UpdateHighlightTags(u"KJV"_s, V(43, 3, 16), {{u"#1"_s, 1, 0, 1}, {u"#2"_s, 1, 2, 3}});
             }},
            {"first runs of a new Bible", secondRun,
             [](TFiles& f) {
                 f.hl->UpdateHighlightTags(u"New Bible"_s, V(1, 1, 1), {{u"#1"_s, 1, 0, 1}, {u"#2"_s, 1, 2, 3}});
             }},
            {"save a used colour", raiseOn("before insert", "config", "1"),
             [](TFiles& f) { f.hl->SaveUsedColors(u"bg"_s, u"#9"_s); }},
            {"clear used colours", raiseOn("before delete", "config", "1"),
             [](TFiles& f) { f.hl->ClearUsedColors(u"bg"_s); }},
            {"add a layout", raiseOn("before insert", "layouts", "1"),
             [](TFiles& f) { f.ly->Add(u"New"_s, u"data"_s, false); }},
            {"change a layout", raiseOn("before update", "layouts", "1"),
             [](TFiles& f) { f.ly->SetData(1, u"new data"_s); }},
            {"rename a layout", raiseOn("before update", "layouts", "1"),
             [](TFiles& f) { f.ly->SetDescription(1, u"New"_s); }},
            {"delete a layout", raiseOn("before delete", "layouts", "1"), [](TFiles& f) { f.ly->DeleteLayout(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"all.qvm"_s);
        TFiles f;
        f.vl = std::make_unique<TVerseLists>(path, u"V"_s, true);
        f.hl = std::make_unique<TBibleHL>(path, u"H"_s, true);
        f.ly = std::make_unique<TLayouts>(path, u"L"_s, true);
        // The baseline fixes the numbers used by the cases: First is list 1, Second is list 2, and
        // the layout Study has id 1.
        f.vl->SaveVerseList(-1, u"First"_s, 1, u"10"_s, u"KJV"_s, {Rec(V(19, 23, 1), BCV0, 0)});
        f.vl->SaveVerseList(-1, u"Second"_s, 1, u"10"_s, u"KJV"_s, {Rec(V(19, 23, 2), BCV0, 0)});
        f.hl->UpdateHighlightTags(u"KJV"_s, V(43, 3, 16), {{u"#old"_s, 2, 0, 4}});
        f.hl->SaveUsedColors(u"bg"_s, u"#1"_s);
        f.hl->SaveUsedColors(u"bg"_s, u"#2"_s);
        f.ly->Add(u"Study"_s, u"old data"_s, true);
        // The trigger comes after the baseline, which it would otherwise stop, and before the
        // dump, so that it is in the file for both dumps.
        sql_exec(f.vl->DB(), c.trigger);
        const QStringList before = Dump(path);

        EXPECT_TRUE(Raised([&] { c.write(f); }).contains(u"injected"_s));
        EXPECT_EQ(Dump(path), before);
        // Every connection is out of its transaction and can write again.
        for (sqlite3* db : {f.vl->DB(), f.hl->DB(), f.ly->DB()})
            EXPECT_TRUE(sqlite3_get_autocommit(db));
        sql_exec(f.vl->DB(), u"drop trigger injected"_s);
        EXPECT_NO_THROW(c.write(f));
    }
}

TEST(WriteFailure, ReadOnlyConnectionRefusesWritesLoudly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ro.qvm"_s);
    {
        TVerseLists vl(path, QString(), true);
        vl.SaveVerseList(-1, u"First"_s, 1, QString(), u"KJV"_s, {Rec(V(1, 1, 1), BCV0, 0)});
        TBibleHL(path, QString(), true).UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {{u"#1"_s, 1, 0, 1}});
        TLayouts(path, QString(), true).Add(u"L"_s, u"d"_s, false);
    }
    const QStringList before = Dump(path);
    // Opens a new connection for each call. The handle goes to a store, and nothing in this test
    // closes it.
    const auto readOnly = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        return db;
    };
    // Building a store on such a connection must do without writing, as any write would fail. The
    // tables are there already from the scope above.
    TVerseLists vl(path, QString(), true, readOnly());
    TBibleHL hl(path, QString(), true, readOnly());
    TLayouts ly(path, QString(), true, readOnly());
    const std::function<void()> writes[] = {
            [&] { vl.SaveVerseList(1, u"X"_s, 1, QString(), QString(), {}); },
            [&] { vl.AppendToVerseList(1, u"ASV"_s, {Rec(V(1, 1, 2), BCV0, 0)}); },
            [&] { vl.DeleteVerseList(u"First"_s); },
            [&] { vl.RenameVerseList(1, u"X"_s); },
            [&] { hl.UpdateHighlightTags(u"KJV"_s, V(1, 1, 1), {}); },
            [&] { hl.SaveUsedColors(u"bg"_s, u"#1"_s); },
            [&] { ly.Add(u"X"_s, QString(), false); },
            [&] { ly.SetData(1, u"X"_s); },
    };
    // The word comes from SQLite's own message for a write on a read-only database, so the error
    // has to reach the caller with its text.
    for (const auto& write : writes)
        EXPECT_TRUE(Raised(write).contains(u"readonly"_s));
    EXPECT_EQ(Dump(path), before);
    // Reading still works.
    EXPECT_EQ(Strs(Load(vl, 1).recs), QStringList{u"1.1.1-@0"_s});
}

TEST_F(FileTest, WritesInsideABulkUpdateJoinIt)
{
    const QString path = Path(u"bulk.vsls.qvm"_s);
    TVerseLists vl(path, QString(), true);
    // From here to EndUpdate one transaction is open, and the saves inside must not commit or roll
    // it back on their own.
    vl.BeginUpdate();
    EXPECT_EQ(vl.SaveVerseList(-1, u"A"_s, 1, QString(), QString(), {Rec(V(1, 1, 1), BCV0, 0)}), 1);
    sql_exec(vl.DB(),
             u"create trigger injected before insert on verselists begin select raise(abort, 'injected'); end"_s);
    // The failing save must undo just what it wrote itself. A rollback of the whole transaction
    // would also take away list A and the trigger, which was created inside it.
    EXPECT_TRUE(Raised([&] {
                    vl.SaveVerseList(-1, u"B"_s, 1, QString(), QString(), {Rec(V(1, 1, 2), BCV0, 0)});
                }).contains(u"injected"_s));
    sql_exec(vl.DB(), u"drop trigger injected"_s);
    vl.EndUpdate();
    TTitleAndIds titles;
    vl.PopulateVLStrings(titles);
    EXPECT_EQ(titles, (TTitleAndIds{{u"A"_s, 1}}));
}
