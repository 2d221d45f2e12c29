/*
 * Tests the SQL table classes against real SQLite files: what they create, what they refuse, and
 * what they leave untouched when something fails. A table built from a path alone opens the file
 * and adds whatever schema and config rows are absent, while one built over a ready connection
 * writes nothing until CreateSchema is called. The list returned by Kinds() carries a maker and
 * the expected objects for each kind, so several tests run one scenario over all kinds or pick one
 * by position. Results are checked through plain SQL, often on a second connection, so that a test
 * sees what is in the file and not just what the object reports. Fixture tests work in a temporary
 * folder of their own.
 */
#include "qvHeadings.h"
#include "qvSQLTable.h"
#include "qvXrefs.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvVerseLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Dump;
using qvtest::Raised;
using qvtest::Rows;

// A connection of the test's own, closed at the end of the scope.
struct TRawDb {
    sqlite3* db = nullptr;
    explicit TRawDb(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        // A failed open is reported as a test failure without stopping the constructor. SQLite
        // usually hands back a handle even then, which is why the destructor closes db whatever
        // the outcome; closing a null handle does nothing.
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr), SQLITE_OK);
    }
    ~TRawDb() { sqlite3_close(db); }
    void Exec(const QString& sql) const { qvtest::Exec(db, sql); }
};

// The objects of a file as "type:name", by name.
QStringList Objects(sqlite3* db)
{
    // Only SQLite's automatic indexes are filtered out. The sqlite_sequence table, which SQLite
    // adds by itself for AUTOINCREMENT columns, stays in the result, so the kinds that use such
    // columns must list it among their expected objects.
    return Rows(db,
                u"select type || ':' || name from sqlite_master where name not like 'sqlite_autoindex%' order by 1"_s);
}

// Columns are joined with a bar, so a row reads "type|10". Sorting by value as well as name gives
// a fixed order when one name occurs twice, as "table.xrefs" does in a file with two sets.
QStringList ConfigRows(sqlite3* db) { return Rows(db, u"select name, value from config order by name, value"_s); }

using TMaker =
        std::function<std::unique_ptr<TSQLTable>(const QString& path, const QString& descr, bool own, sqlite3* db)>;

// One kind of table together with what a fresh file of it must contain. The objects may be listed
// in any order, since the tests sort them before comparing. The make function takes a null db to
// open the file by path, or a ready connection to work over.
struct TKindCase {
    const char* label;
    TSQLTableKind kind;
    QString table;
    int type;
    QStringList objects;  // of a fresh file
    TMaker make;
};

// For "xrefs" this gives table:xrefs, view:xrefs_bcv and trigger:xrefs_bcv_ins_trg. Layouts have
// no such view and list their objects directly.
QStringList ViewObjects(const QString& t)
{
    return {u"table:"_s + t, u"view:"_s + t + u"_bcv"_s, u"trigger:"_s + t + u"_bcv_ins_trg"_s};
}

// The order matters: other tests pick entries by position, with 0 and 1 for the two
// cross-reference sets, 2 headings, 3 paragraphs, 4 verse lists, 5 highlights and 6 layouts. A new
// kind belongs at the end, or those indexes must change too. The second cross-reference entry is
// there to show that view, trigger and index names follow the table name and are not fixed.
const QList<TKindCase>& Kinds()
{
    static const QList<TKindCase> kinds = {
            {"xrefs", TSQLTableKind::Xrefs, u"xrefs"_s, 10,
             ViewObjects(u"xrefs"_s)
                     + QStringList{u"table:config"_s, u"index:xrefs_idx_vi1"_s, u"index:xrefs_idx_vi2"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TBXrefs>(p, d, o, u"xrefs"_s, db);
             }},
            {"xrefs_2", TSQLTableKind::Xrefs, u"xrefs_2"_s, 10,
             ViewObjects(u"xrefs_2"_s)
                     + QStringList{u"table:config"_s, u"index:xrefs_2_idx_vi1"_s, u"index:xrefs_2_idx_vi2"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TBXrefs>(p, d, o, u"xrefs_2"_s, db);
             }},
            {"headings", TSQLTableKind::Headings, u"headings"_s, 10,
             ViewObjects(u"headings"_s) + QStringList{u"index:headings_vi_idx"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TBHeadings>(p, d, o, db);
             }},
            {"paragraphs", TSQLTableKind::Paras, u"paragraphs"_s, 10,
             ViewObjects(u"paragraphs"_s) + QStringList{u"index:paragraphs_vi_idx"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TBParas>(p, d, o, db);
             }},
            {"verselists", TSQLTableKind::VerseLists, u"verselists"_s, 11,
             ViewObjects(u"verselists"_s)
                     + QStringList{u"table:config"_s, u"table:verselists_master"_s, u"index:verselists_vlid_idx"_s,
                                   u"table:sqlite_sequence"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TVerseLists>(p, d, o, db);
             }},
            {"highlight", TSQLTableKind::BibleHL, u"highlight"_s, 12,
             ViewObjects(u"highlight"_s)
                     + QStringList{u"table:config"_s, u"table:highlight_master"_s, u"index:highlight_volumeid_vi_idx"_s,
                                   u"table:sqlite_sequence"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TBibleHL>(p, d, o, db);
             }},
            {"layouts",
             TSQLTableKind::Layouts,
             u"layouts"_s,
             13,
             {u"table:layouts"_s, u"table:config"_s},
             [](const QString& p, const QString& d, bool o, sqlite3* db) {
                 return std::make_unique<TLayouts>(p, d, o, db);
             }},
    };
    return kinds;
}

// Takes the list by value so that the shared expectations in Kinds() are not reordered. The plain
// code-unit order agrees with SQLite's default binary order for the ASCII names used here.
QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}

class SQLTableTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to create
    // files without a valid folder.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Lives in the fixture, so it is removed only after the local objects of the test body are
    // gone and have closed their connections.
    QTemporaryDir FDir;
};

}  // namespace

// ---- Kinds ----

TEST(SQLTableKinds, NumbersNamesAndFileEndings)
{
    struct Case {
        TSQLTableKind kind;
        int type;
        // Empty for cross-references, because one file can hold several sets under different table
        // names. The other kinds have a single name.
        QString fixed;
        QString ext;
    };
    // Cross-references, headings and paragraphs share type 10, so the type number alone doesn't
    // tell them apart; the kind and the file ending do.
    const Case cases[] = {
            {TSQLTableKind::Xrefs, 10, QString(), u".xrefs.qvm"_s},
            {TSQLTableKind::Headings, 10, u"headings"_s, u".hdgs.qvm"_s},
            {TSQLTableKind::Paras, 10, u"paragraphs"_s, u".prgs.qvm"_s},
            {TSQLTableKind::VerseLists, 11, u"verselists"_s, u".vsls.qvm"_s},
            {TSQLTableKind::BibleHL, 12, u"highlight"_s, u".bhls.qvm"_s},
            {TSQLTableKind::Layouts, 13, u"layouts"_s, u".lyts.qvm"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLTableType(c.kind), c.type);
        EXPECT_EQ(SQLTableFixedName(c.kind), c.fixed);
        EXPECT_EQ(SQLTableFileExt(c.kind), c.ext);
    }
}

// ---- Fresh and existing files ----

TEST_F(SQLTableTest, FreshFileHoldsSchemaDescriptionAndTypeRows)
{
    for (const TKindCase& k : Kinds()) {
        SCOPED_TRACE(k.label);
        // The label keeps the two cross-reference entries apart, since both have the same file
        // ending and would otherwise land in one file.
        const QString path = Path(u"fresh_"_s + QLatin1String(k.label) + SQLTableFileExt(k.kind));
        const auto t = k.make(path, u"My data"_s, true, nullptr);
        EXPECT_EQ(t->TableName(), k.table);
        EXPECT_EQ(t->GetType(), k.type);
        EXPECT_EQ(t->Description(), u"My data"_s);
        // The ID joins file name and table name, for example "fresh_xrefs_2.xrefs.qvm-xrefs_2", so
        // two sets in one file still have different IDs.
        EXPECT_EQ(t->ID(), QFileInfo(path).fileName() + u"-"_s + k.table);
        EXPECT_EQ(t->Path(), path);
        EXPECT_TRUE(t->OwnsDB());
        EXPECT_EQ(Objects(t->DB()), Sorted(k.objects));
        // On their own, headings and paragraphs create no config table. The description checked
        // above then comes from the constructor argument alone and is not stored in the file.
        if (k.kind == TSQLTableKind::Headings || k.kind == TSQLTableKind::Paras) {
            EXPECT_FALSE(sql_object_exists(t->DB(), u"config"_s));
            continue;
        }
        QStringList config = {u"tables."_s + k.table + u".description|My data"_s, u"type|"_s + QString::number(k.type)};
        // Only cross-reference sets register their table name, in a row named "table.xrefs". That
        // is one row more than the description and type rows of the other kinds.
        if (k.kind == TSQLTableKind::Xrefs)
            config << u"table.xrefs|"_s + k.table;
        EXPECT_EQ(ConfigRows(t->DB()), Sorted(config));
    }
}

TEST_F(SQLTableTest, ExistingFileOpenedByPathIsNotWritten)
{
    for (const TKindCase& k : Kinds()) {
        SCOPED_TRACE(k.label);
        const QString path = Path(u"existing_"_s + QLatin1String(k.label) + SQLTableFileExt(k.kind));
        // The temporary object creates the file and is destroyed at once, so its connection is
        // closed before the bytes are read as the reference.
        k.make(path, u"Kept"_s, true, nullptr).reset();
        const QByteArray bytes = qvtest::ReadAll(path);
        // Every way of opening it again: the same or another description,
        // none, by path or over a connection.
        for (const QString& descr : {u"Kept"_s, u"Another"_s, QString()}) {
            const auto t = k.make(path, descr, true, nullptr);
            const bool keepsConfig = k.objects.contains(u"table:config"_s);
            // Without a config table there is nothing stored to fall back on, so an empty argument
            // yields the file name less its last ending: "existing_headings.hdgs.qvm" gives
            // "existing_headings.hdgs". A description that is given wins for this object but must
            // not replace the stored "Kept".
            const QString stored = keepsConfig ? u"Kept"_s : QFileInfo(path).completeBaseName();
            EXPECT_EQ(t->Description(), descr.isEmpty() ? stored : descr);
        }
        {
            sqlite3* db = sql_open(path);
            // The object is told to own db, so the reset also closes the connection before the
            // final comparison.
            k.make(path, u"Over"_s, true, db).reset();
        }
        // Comparing bytes is stricter than comparing rows: it also catches a write that put the
        // same values back.
        EXPECT_EQ(qvtest::ReadAll(path), bytes);
    }
}

TEST_F(SQLTableTest, SideDatabaseSharesConfigAndTypeRowAmongKinds)
{
    // A Bible's side database: the cross-reference set creates `config`,
    // headings and paragraphs add their descriptions; one type row.
    const QString path = Path(u"kjv.idx3"_s);
    // Each of these temporaries is destroyed at the end of its statement, so the next one meets a
    // closed, finished file. The order matters: headings and paragraphs store their descriptions
    // only because the cross-reference set has already made config.
    TBXrefs(path, u"X"_s, true, u"xrefs"_s);
    TBHeadings(path, u"H"_s, true);
    TBParas(path, u"P"_s, true);
    TRawDb raw(path);
    EXPECT_EQ(ConfigRows(raw.db),
              (QStringList{u"table.xrefs|xrefs"_s, u"tables.headings.description|H"_s,
                           u"tables.paragraphs.description|P"_s, u"tables.xrefs.description|X"_s, u"type|10"_s}));
}

TEST_F(SQLTableTest, SecondSetInAFileAddsItsTableAndRows)
{
    const QString path = Path(u"my.xrefs.qvm"_s);
    TBXrefs(path, u"First"_s, true, u"xrefs"_s);
    const TBXrefs second(path, u"Second"_s, true, u"xrefs_1"_s);
    EXPECT_EQ(second.ID(), u"my.xrefs.qvm-xrefs_1"_s);
    // The name "table.xrefs" appears twice, once for each set, so a unique constraint on config
    // names would break this. The type row is shared and must not be added a second time.
    EXPECT_EQ(ConfigRows(second.DB()),
              (QStringList{u"table.xrefs|xrefs"_s, u"table.xrefs|xrefs_1"_s, u"tables.xrefs.description|First"_s,
                           u"tables.xrefs_1.description|Second"_s, u"type|10"_s}));
    EXPECT_TRUE(sql_object_exists(second.DB(), u"xrefs_1_bcv_ins_trg"_s));
}

TEST_F(SQLTableTest, OverAConnectionTheFileIsLeftAsItIs)
{
    const QString path = Path(u"empty.vsls.qvm"_s);
    sqlite3* db = sql_open(path);
    const TVerseLists t(path, u"Lists"_s, true, db);
    // With a connection passed in, the constructor creates no tables, not even the main one. The
    // description still takes the argument, although there is no config to hold it.
    EXPECT_TRUE(Objects(db).isEmpty());
    EXPECT_EQ(t.Description(), u"Lists"_s);
}

// ---- The "_bcv" views ----

TEST_F(SQLTableTest, ViewsPackOnInsertAndUnpackOnSelect)
{
    struct Case {
        const char* label;
        // A position in the list, so the cases here depend on its order. Layouts are absent
        // because they have no packed view.
        int kindIndex;  // into Kinds()
        QString insert;
        QString view;  // view columns in order
        QString packedQuery;
        QString packed;    // the stored row
        QString unpacked;  // the row read back through the view
    };
    // The packed form puts the book in bits 24 and up, the chapter in bits 16 to 23, the verse in
    // bits 8 to 15 and the span in the low 8 bits. John 3:16 with span 2 is 721420288 + 196608 +
    // 4096 + 2 = 721620994.
    const qint64 john3_16s2 = (43LL << 24) | (3 << 16) | (16 << 8) | 2;
    const qint64 eph4_9 = (62LL << 24) | (4 << 16) | (9 << 8);
    const Case cases[] = {
            {"xref with span", 0,
             u"insert into xrefs_bcv(id, fbi, fci, fvi, fspan, tbi, tci, tvi, tspan) "
             "values(5, 43, 3, 16, 2, 62, 4, 9, 0)"_s,
             u"id|fbi|fci|fvi|fspan|tbi|tci|tvi|tspan"_s, u"select id, vi1, vi2 from xrefs"_s,
             u"5|%1|%2"_s.arg(john3_16s2).arg(eph4_9), u"5|43|3|16|2|62|4|9|0"_s},
            {"heading", 2,
             u"insert into headings_bcv(id, bi, ci, vi, pos, level, content) values(7, 1, 1, 1, 1, 2, 'Creation')"_s,
             u"id|bi|ci|vi|pos|level|content"_s, u"select id, vi, pos, level, content from headings"_s,
             u"7|%1|1|2|Creation"_s.arg((1 << 24) | (1 << 16) | (1 << 8)), u"7|1|1|1|1|2|Creation"_s},
            {"paragraph mark", 3, u"insert into paragraphs_bcv(bi, ci, vi, typ) values(66, 22, 21, 3)"_s,
             u"bi|ci|vi|typ"_s, u"select vi, typ from paragraphs"_s, u"%1|3"_s.arg((66 << 24) | (22 << 16) | (21 << 8)),
             u"66|22|21|3"_s},
            {"verse-list entry", 4,
             u"insert into verselists_bcv(id, vlid, fbi, fci, fvi, tbi, tci, tvi, vol) "
             "values(3, 2, 19, 119, 1, 19, 119, 176, 1)"_s,
             u"id|vlid|fbi|fci|fvi|tbi|tci|tvi|vol"_s, u"select id, vlid, fvi, tvi, vol from verselists"_s,
             u"3|2|%1|%2|1"_s.arg((19 << 24) | (119 << 16) | (1 << 8)).arg((19 << 24) | (119 << 16) | (176 << 8)),
             u"3|2|19|119|1|19|119|176|1"_s},
            {"highlight run", 5,
             u"insert into highlight_bcv(id, volumeid, typ, bi, ci, vi, pos1, pos2, value) "
             "values(4, 1, 2, 40, 5, 3, 0, 10, '#ff0000')"_s,
             u"id|volumeid|typ|bi|ci|vi|pos1|pos2|value"_s,
             u"select id, volumeid, typ, vi, pos1, pos2, value from highlight"_s,
             u"4|1|2|%1|0|10|#ff0000"_s.arg((40 << 24) | (5 << 16) | (3 << 8)), u"4|1|2|40|5|3|0|10|#ff0000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TKindCase& k = Kinds().at(c.kindIndex);
        const QString path = Path(u"view_"_s + QLatin1String(k.label) + SQLTableFileExt(k.kind));
        const auto t = k.make(path, QString(), true, nullptr);
        // A separate connection does the insert and the reads, which shows that the view and its
        // trigger live in the file and work without the object that created them.
        TRawDb raw(path);
        raw.Exec(c.insert);
        // The row goes in through the view and is first read from the underlying table, to prove
        // that the trigger packed it. Genesis 1:1, for example, must be stored as 16777216 + 65536
        // + 256 = 16843008. The next check reads it back unpacked.
        EXPECT_EQ(Rows(raw.db, c.packedQuery), QStringList{c.packed});
        EXPECT_EQ(Rows(raw.db, u"select * from "_s + k.table + u"_bcv"_s), QStringList{c.unpacked});
        // Pins the names and order of the view's columns, which "select *" alone would not reveal.
        EXPECT_EQ(Rows(raw.db, u"select group_concat(name, '|') from pragma_table_info('"_s + k.table + u"_bcv')"_s),
                  QStringList{c.view});
    }
}

TEST_F(SQLTableTest, ViewBookMaskIsSevenBits)
{
    const TBXrefs t(Path(u"mask.xrefs.qvm"_s), QString(), true, u"xrefs"_s);
    // The top bit of a stored value is not part of the book.
    const qint64 topBit = 0x80000000LL | (1 << 24) | (2 << 16) | (3 << 8) | 4;
    // Writes to the table directly, since going through the view would pack the parts. The top
    // byte of the first value is 0x81, or 129, and masking it with 127 leaves book 1. The second
    // value has all 32 bits set, so its book is 127 while chapter, verse and span are each 255.
    SQLExecBound(t.DB(), u"insert into xrefs(id, vi1, vi2) values(1, ?, ?)"_s, {topBit, qint64(0xFFFFFFFFLL)});
    EXPECT_EQ(Rows(t.DB(), u"select fbi, fci, fvi, fspan, tbi, tci, tvi, tspan from xrefs_bcv"_s),
              QStringList{u"1|2|3|4|127|255|255|255"_s});
}

// Checks the SQL text builders against TBCV, so that locations computed inside a query and those
// computed in C++ agree bit for bit.
TEST(SQLBCV, ExpressionsAgreeWithThePackedLocation)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Numbered parameters let one packed value, bound once as ?1, feed all four unpacking
    // expressions, while ?2 to ?5 carry the separate parts to be packed again.
    const QString sql =
            u"select %1, %2, %3, %4, %5"_s.arg(SQLBCV::Book(u"?1"_s), SQLBCV::Chapter(u"?1"_s), SQLBCV::Verse(u"?1"_s),
                                               SQLBCV::Span(u"?1"_s), SQLBCV::Pack(u"?2"_s, u"?3"_s, u"?4"_s, u"?5"_s));
    // Covers zero, a span of 255, a chapter of 150 and the largest book that fits the seven-bit
    // mask, 127.
    const uint32_t values[] = {0, (1u << 24) | (1u << 16) | (1u << 8), (66u << 24) | (22u << 16) | (21u << 8) | 255u,
                               (19u << 24) | (150u << 16) | (6u << 8) | 1u, (127u << 24) | (255u << 16) | (255u << 8)};
    for (const uint32_t v : values) {
        const TBCV bcv(v);
        TSQLStatement st(db, sql);
        st.Bind(1, SQLBCV::ToDb(bcv)).Bind(2, int(bcv.bi())).Bind(3, int(bcv.ci())).Bind(4, int(bcv.vi()));
        st.Bind(5, int(bcv.span()));
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Int(0), bcv.bi());
        EXPECT_EQ(st.Int(1), bcv.ci());
        EXPECT_EQ(st.Int(2), bcv.vi());
        EXPECT_EQ(st.Int(3), bcv.span());
        // The parts packed by SQL must give back the value they came from, so this closes the
        // round trip.
        EXPECT_EQ(SQLBCV::FromDb(st.Int64(4)), bcv);
    }
    // Without a fourth argument the span term is left out altogether. The comparison is on exact
    // text, so even added spaces in the generated SQL would fail here.
    EXPECT_EQ(SQLBCV::Pack(u"a"_s, u"b"_s, u"c"_s), u"(a<<24)+(b<<16)+(c<<8)"_s);
    sqlite3_close(db);
}

// ---- Description ----

TEST_F(SQLTableTest, DescriptionFromArgumentConfigOrFileName)
{
    struct Case {
        const char* label;
        QString argument;
        QStringList rows;  // name=value rows of config; "-" for no config table
        QString expected;
    };
    // The cases follow the order of precedence: the argument, then a localized key that can be
    // resolved, then the plain description row, then the file name. An unknown or empty key falls
    // through to the plain row, and a description belonging to another table is ignored.
    const Case cases[] = {
            {"argument wins", u"Given"_s, {u"tables.verselists.description=Notes"_s}, u"Given"_s},
            {"localized key",
             QString(),
             {u"tables.verselists.description.localized=rc_verselists_user_description"_s,
              u"tables.verselists.description=Notes"_s},
             u"Verse lists"_s},
            {"unknown localized key",
             QString(),
             {u"tables.verselists.description.localized=rc_no_such_key_anywhere"_s,
              u"tables.verselists.description=Notes"_s},
             u"Notes"_s},
            {"empty localized key",
             QString(),
             {u"tables.verselists.description.localized="_s, u"tables.verselists.description=Notes"_s},
             u"Notes"_s},
            {"plain description", QString(), {u"tables.verselists.description=Notes"_s}, u"Notes"_s},
            {"other table's description only", QString(), {u"tables.xrefs.description=Other"_s}, u"Mine.vsls"_s},
            {"no description rows", QString(), {}, u"Mine.vsls"_s},
            {"no config table", QString(), {u"-"_s}, u"Mine.vsls"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Mine.vsls.qvm"_s);
        sqlite3* db = sql_open(path);
        // An empty list still creates config, just without rows. Only the "-" marker leaves the
        // table out, so the two situations are tested apart.
        if (c.rows != QStringList{u"-"_s}) {
            sql_exec(db, u"create table config(name text, value text)"_s);
            for (const QString& row : c.rows)
                SQLExecBound(db, u"insert into config values(?, ?)"_s, {row.section(u'=', 0, 0), row.section(u'=', 1)});
        }
        // Declared after dir and owning db, so it closes the connection before the folder is
        // removed.
        const TVerseLists t(path, c.argument, true, db);
        EXPECT_EQ(t.Description(), c.expected);
    }
}

TEST_F(SQLTableTest, SetDescriptionChangesOnlyAnExistingRow)
{
    const QString path = Path(u"d.vsls.qvm"_s);
    TVerseLists withRow(path, u"Old"_s, true);
    withRow.SetDescription(u"New"_s);
    EXPECT_EQ(withRow.Description(), u"New"_s);
    // The update replaces the value in place and leaves the type row alone; no second description
    // row appears.
    EXPECT_EQ(ConfigRows(withRow.DB()), (QStringList{u"tables.verselists.description|New"_s, u"type|11"_s}));

    const QString path2 = Path(u"e.vsls.qvm"_s);
    // An empty description writes no description row at creation, so there is nothing for
    // SetDescription to update. The new name then lives only in this object and would be lost on
    // reopening the file.
    TVerseLists withoutRow(path2, QString(), true);
    withoutRow.SetDescription(u"Named"_s);
    EXPECT_EQ(withoutRow.Description(), u"Named"_s);
    EXPECT_EQ(ConfigRows(withoutRow.DB()), QStringList{u"type|11"_s});

    // A write that fails keeps the name the reader sees.
    sql_exec(withRow.DB(), u"create trigger keep before update on config begin select raise(abort, 'locked'); end"_s);
    EXPECT_THROW(withRow.SetDescription(u"Lost"_s), EQvException);
    EXPECT_EQ(withRow.Description(), u"New"_s);
    EXPECT_EQ(ConfigRows(withRow.DB()), (QStringList{u"tables.verselists.description|New"_s, u"type|11"_s}));
}

// ---- HasData, read-only ----

TEST_F(SQLTableTest, HasDataIsComputedOnce)
{
    const QString path = Path(u"h.xrefs.qvm"_s);
    {
        sqlite3* db = sql_open(path);
        TBXrefs missing(path, QString(), true, u"xrefs"_s, db);
        // The table does not exist yet, so the answer is false and no error is raised. That first
        // answer is what the object keeps, even after the row below is inserted.
        EXPECT_FALSE(missing.HasData());
        missing.CreateSchema();
        SQLExecBound(db, u"insert into xrefs(vi1, vi2) values(1, 2)"_s);
        EXPECT_FALSE(missing.HasData());  // stays as first found
    }
    EXPECT_TRUE(TBXrefs(path, QString(), true, u"xrefs"_s).HasData());
    // Opening by path adds the absent table xrefs_9 to the file, empty. The answer is false
    // although xrefs beside it holds a row, so only the object's own table counts.
    EXPECT_FALSE(TBXrefs(path, QString(), true, u"xrefs_9"_s).HasData());
}

TEST_F(SQLTableTest, ReadOnlyAttributeAndConnection)
{
    const QString path = Path(u"ro.lyts.qvm"_s);
    EXPECT_FALSE(TLayouts(path, u"L"_s, true).GetIsReadOnly());
    const QByteArray bytes = qvtest::ReadAll(path);

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    {
        // A complete file opens by path without being written.
        TLayouts t(path, u"L"_s, true);
        EXPECT_TRUE(t.GetIsReadOnly());
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The file is writable again by now, so a fresh look would answer false. Callers that
        // change permissions need a new object to see the change.
        EXPECT_TRUE(t.IsReadOnly());  // kept from the first answer
    }
    EXPECT_EQ(qvtest::ReadAll(path), bytes);

    sqlite3* ro = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &ro, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Permissions were restored above, so here the read-only answer can only come from the way the
    // connection was opened.
    EXPECT_TRUE(TLayouts(path, QString(), true, ro).GetIsReadOnly());
}

// ---- Table names ----

TEST_F(SQLTableTest, TableNamesFromFilesAreChecked)
{
    // Covers the empty name, a leading digit, punctuation, spaces, both kinds of quote and letters
    // outside ASCII. A table name ends up inside SQL text, where it can't be bound as a parameter,
    // hence the narrow set of allowed characters.
    const QString bad[] = {u""_s,   u"1xrefs"_s,        u"xrefs-1"_s, u"x y"_s, u"xrefs\"; drop table config; --"_s,
                           u"x'"_s, u"\u00e9t\u00e9"_s, u"xrefs;"_s};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        const QString path = Path(u"bad.xrefs.qvm"_s);
        EXPECT_TRUE(Raised([&] { TBXrefs(path, u"D"_s, true, name); }).startsWith(u"Invalid table name"_s));
        // The same path is used for each name, so the check holds only if none of the earlier
        // attempts created the file either.
        EXPECT_FALSE(QFileInfo::exists(path));  // refused before the file is touched
        EXPECT_FALSE(TSQLTable::IsValidTableName(name));
    }
    // Over a connection of the caller's, which stays open and the caller's.
    sqlite3* db = sql_open(Path(u"given.xrefs.qvm"_s));
    // The constructor is asked to own the connection but throws, so its destructor does not run
    // and ownership does not pass. The query after it proves that db is still open, and the test
    // closes it itself.
    EXPECT_TRUE(Raised([&] {
                    TBXrefs(Path(u"given.xrefs.qvm"_s), QString(), true, u"a b"_s, db);
                }).startsWith(u"Invalid table name"_s));
    EXPECT_EQ(sql_select_int(db, u"select 7"_s, -1), 7);
    sqlite3_close(db);

    for (const QString& name : {u"xrefs_1"_s, u"_x"_s, u"X9"_s, u"xrefs"_s}) {
        EXPECT_TRUE(TSQLTable::IsValidTableName(name));
        // All four names go into one file, each adding its own table, and names beginning with an
        // underscore or a capital letter are kept unchanged.
        EXPECT_EQ(TBXrefs(Path(u"good.xrefs.qvm"_s), QString(), true, name).TableName(), name);
    }
}

TEST(SQLTableQuote, IdentifiersAreQuotedWithInnerQuotesDoubled)
{
    EXPECT_EQ(TSQLTable::QuoteIdent(u"xrefs"_s), u"\"xrefs\""_s);
    EXPECT_EQ(TSQLTable::QuoteIdent(u"a\"b"_s), u"\"a\"\"b\""_s);
    EXPECT_EQ(TSQLTable::QuoteIdent(QString()), u"\"\""_s);
}

// ---- Failures while a file is completed ----

TEST_F(SQLTableTest, SchemaFailingHalfwayLeavesTheFileAsItWas)
{
    struct Case {
        const char* label;
        int kindIndex;
        QString occupy;  // SQL run on the empty file first
    };
    // Each object takes a name the schema needs after it has created its
    // first tables, or makes the config rows fail after the schema.
    const QString configView = u"create view config as select 'x' as name, 'y' as value"_s;
    const Case cases[] = {
            {"xrefs view name taken", 0, u"create table xrefs_bcv(a)"_s},
            {"xrefs config rows fail", 0, configView},
            {"headings view name taken", 2, u"create table headings_bcv(a)"_s},
            {"paragraphs trigger name taken", 3,
             u"create table t(a); create trigger paragraphs_bcv_ins_trg after insert on t begin select 1; end"_s},
            {"verse lists index name taken", 4, u"create table t(a); create index verselists_vlid_idx on t(a)"_s},
            {"verse lists config rows fail", 4, configView},
            {"highlights view name taken", 5, u"create table highlight_bcv(a)"_s},
            {"highlights config rows fail", 5, configView},
            {"layouts config rows fail", 6, configView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TKindCase& k = Kinds().at(c.kindIndex);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"half"_s + SQLTableFileExt(k.kind));
        // The temporary connection is closed at the end of the statement, so the file is complete
        // and unlocked before it is dumped and opened by the class.
        TRawDb(path).Exec(c.occupy);
        const QStringList before = Dump(path);
        EXPECT_NE(Raised([&] { k.make(path, u"D"_s, true, nullptr); }), u"<none>"_s);
        // The dump taken afterwards must match the earlier one, so tables created before the
        // failing step have to be rolled back and the occupying objects must survive.
        EXPECT_EQ(Dump(path), before);
    }
}

TEST_F(SQLTableTest, CreateSchemaDeniedAtItsLastStatementLeavesNothing)
{
    for (const TKindCase& k : Kinds()) {
        SCOPED_TRACE(k.label);
        const QString path = Path(u"deny_"_s + QLatin1String(k.label) + SQLTableFileExt(k.kind));
        sqlite3* db = sql_open(path);
        // The last object each schema creates is refused.
        static QString s_last;
        s_last = k.kind == TSQLTableKind::Layouts ? u"config"_s : k.table + u"_bcv_ins_trg"_s;
        // SQLite calls this while preparing statements, and SQLITE_DENY makes the preparation
        // fail. For the create actions the first string is the name of the new object, so
        // everything before the last one goes through. Reads stay allowed, which lets Objects work
        // while the authorizer is set.
        sqlite3_set_authorizer(
                db,
                [](void*, int action, const char* a, const char*, const char*, const char*) {
                    const bool creates = action == SQLITE_CREATE_TRIGGER || action == SQLITE_CREATE_TABLE;
                    return creates && a && QString::fromUtf8(a) == s_last ? SQLITE_DENY : SQLITE_OK;
                },
                nullptr);
        // Working over a connection creates no schema, so the refusal hits the explicit
        // CreateSchema call and not the constructor.
        const auto t = k.make(path, QString(), true, db);
        EXPECT_NE(Raised([&] { t->CreateSchema(); }), u"<none>"_s);
        EXPECT_TRUE(Objects(db).isEmpty());
        sqlite3_set_authorizer(db, nullptr, nullptr);
        // The same object and connection must succeed once the refusal is lifted, so the failed
        // attempt may not leave behind a half-open transaction or a remembered state.
        t->CreateSchema();
        EXPECT_EQ(Objects(db), Sorted(k.objects));
        t->CreateSchema();  // a second time changes nothing
        EXPECT_EQ(Objects(db), Sorted(k.objects));
    }
}

// ---- Connections ----

namespace {

// True when another connection can read the file now (no waiting).
bool Readable(const QString& path)
{
    TRawDb probe(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(probe.db, "select count(*) from sqlite_master", -1, &st, nullptr);
    const bool ok = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    // Must run before probe goes out of scope, because sqlite3_close refuses a connection with
    // unfinalized statements. If the preparation failed, st is null and this does nothing.
    sqlite3_finalize(st);
    return ok;
}

// Makes the connection hold an exclusive lock on its file until it closes.
void HoldLock(sqlite3* db)
{
    sql_exec(db,
             u"PRAGMA locking_mode=EXCLUSIVE; create table if not exists lockme(a); insert into lockme values(1)"_s);
}

}  // namespace

TEST_F(SQLTableTest, SharedConnectionIsClosedByItsLastOwner)
{
    const QString path = Path(u"shared.vsls.qvm"_s);
    sqlite3* db = sql_open(path);
    auto a = std::make_unique<TVerseLists>(path, QString(), true, db);
    auto b = std::make_unique<TBibleHL>(path, QString(), true, db);
    // Passes false for ownership, so destroying it must leave the connection open for the others.
    auto c = std::make_unique<TLayouts>(path, QString(), false, db);  // not an owner
    HoldLock(db);
    ASSERT_FALSE(Readable(path));

    a->ReOpen();  // a leaves the shared connection; b still owns it
    // The old connection is still open through b, so its address can't have been reused and
    // different pointers do mean different connections.
    EXPECT_NE(a->DB(), db);
    EXPECT_TRUE(a->OwnsDB());
    EXPECT_FALSE(Readable(path));
    EXPECT_EQ(sql_select_int(b->DB(), u"select count(*) from lockme"_s, -1), 1);

    c.reset();
    EXPECT_FALSE(Readable(path));
    b.reset();  // the last owner closes it
    EXPECT_TRUE(Readable(path));
    // Reading through the connection that a opened for itself works only now that the lock is
    // gone, and it finds the row written over the shared one.
    EXPECT_EQ(sql_select_int(a->DB(), u"select count(*) from lockme"_s, -1), 1);
}

TEST_F(SQLTableTest, FileOpenedByTheObjectIsClosedByIt)
{
    const QString path = Path(u"own.lyts.qvm"_s);
    // Ownership is declined, but no connection is given either. The object opens the file itself
    // and so must own what it opened, or nobody would close it.
    auto t = std::make_unique<TLayouts>(path, QString(), false, nullptr);
    EXPECT_TRUE(t->OwnsDB());
    HoldLock(t->DB());
    EXPECT_FALSE(Readable(path));
    t.reset();
    EXPECT_TRUE(Readable(path));
}

TEST_F(SQLTableTest, ReOpenOfAFileThatCannotOpenKeepsTheConnection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"gone.lyts.qvm"_s);
    TLayouts t(path, QString(), true);
    sqlite3* before = t.DB();
    ASSERT_TRUE(QFile::remove(path));
    // SQLite can't open a folder as a database, which makes the reopening fail reliably even
    // though creating an absent file would have succeeded.
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file was
    EXPECT_TRUE(Raised([&] { t.ReOpen(); }).startsWith(u"Error opening database"_s));
    // The old connection may be given up only after the new one has opened; otherwise a failed
    // ReOpen would leave the object with no usable connection.
    EXPECT_EQ(t.DB(), before);
}

// ---- Transactions ----

TEST_F(SQLTableTest, BulkUpdateIsSeenByOthersOnlyAfterEndUpdate)
{
    const QString path = Path(u"bulk.xrefs.qvm"_s);
    TBXrefs t(path, QString(), true, u"xrefs"_s);
    // Opened before the update begins, so the counts below show what an independent reader sees: 0
    // while the three inserts are pending and 3 once EndUpdate has committed them.
    TRawDb other(path);
    t.BeginUpdate();
    for (int i = 1; i <= 3; ++i)
        SQLExecBound(t.DB(), u"insert into xrefs(vi1, vi2) values(?, ?)"_s, {i, i});
    EXPECT_EQ(Rows(other.db, u"select count(*) from xrefs"_s), QStringList{u"0"_s});
    t.EndUpdate();
    EXPECT_EQ(Rows(other.db, u"select count(*) from xrefs"_s), QStringList{u"3"_s});
}

TEST_F(SQLTableTest, WriteTransactionUndoesOnlyItsOwnPart)
{
    const QString path = Path(u"tx.db"_s);
    sqlite3* db = sql_open(path);
    sql_exec(db, u"create table t(a integer primary key)"_s);
    const auto count = [&] { return sql_select_int(db, u"select count(*) from t"_s, -1); };

    {  // outside a transaction: all or nothing
        // No Commit follows, so leaving the scope rolls back. The first insert succeeds and the
        // duplicate fails, yet the count is 0 afterwards because the first insert is undone as
        // well.
        TSQLWriteTransaction tr(db);
        SQLExecBound(db, u"insert into t values(1)"_s);
        EXPECT_NE(Raised([&] { SQLExecBound(db, u"insert into t values(1)"_s); }), u"<none>"_s);
    }
    EXPECT_EQ(count(), 0);
    // Autocommit being on again shows that no transaction was left open by the rollback.
    EXPECT_TRUE(sqlite3_get_autocommit(db));

    // Inside an outer transaction a failed write leaves the outer one going.
    sql_exec(db, u"begin"_s);
    SQLExecBound(db, u"insert into t values(10)"_s);
    {
        // Goes out of scope without Commit, so 11 is undone while 10, written earlier in the same
        // outer transaction, stays.
        TSQLWriteTransaction tr(db);
        SQLExecBound(db, u"insert into t values(11)"_s);
    }
    {
        TSQLWriteTransaction tr(db);
        SQLExecBound(db, u"insert into t values(12)"_s);
        tr.Commit();
    }
    // The inner Commit must not end the outer transaction; the caller's own commit does that. Rows
    // 10 and 12 are left in the end.
    EXPECT_FALSE(sqlite3_get_autocommit(db));
    sql_exec(db, u"commit"_s);
    EXPECT_EQ(Rows(db, u"select a from t order by a"_s), (QStringList{u"10"_s, u"12"_s}));
    sqlite3_close(db);
}

TEST(SQLExecBound, RaisesWhereTheLenientRoutinesKeepQuiet)
{
    sqlite3* db = sql_open(u":memory:"_s);
    sql_exec(db, u"create table t(a unique)"_s);
    struct Case {
        QString sql;
        QList<QVariant> values;
        QString error;  // "" for success
    };
    // The cases run in order on one table: the first stores 1, which is why the same insert fails
    // in the third. The number in brackets is SQLite's result code, and 21, its code for misuse,
    // is also used for an unsupported value type and for an empty statement.
    const QList<Case> cases = {
            {u"insert into t values(?)"_s, {1}, QString()},
            {u"insert into missing values(?)"_s, {1}, u"[1]: no such table: missing"_s},
            {u"insert into t values(?)"_s, {1}, u"[19]: UNIQUE constraint failed: t.a"_s},
            {u"insert into t values(?)"_s,
             {QVariant::fromValue(QByteArray("x"))},
             u"[21]: unsupported parameter type QByteArray"_s},
            {QString(), {}, u"[21]: empty statement"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const QString got = Raised([&] { SQLExecBound(db, c.sql, c.values); });
        EXPECT_EQ(got, c.error.isEmpty() ? u"<none>"_s : c.error);
    }
    // Returns the number of rows changed. Only the first case stored a row, so exactly one is
    // updated, from 1 to 2.
    EXPECT_EQ(SQLExecBound(db, u"update t set a = a + ?"_s, {qint64(1)}), 1);
    // A null QString is bound as empty text. Had it become NULL, the comparison with '' below
    // would not match and the count would be 0.
    EXPECT_EQ(SQLExecBound(db, u"insert into t values(?)"_s, {QString()}), 1);
    EXPECT_EQ(sql_select_int(db, u"select count(*) from t where a = ''"_s, -1), 1);  // "" is text, not NULL
    sqlite3_close(db);
}
