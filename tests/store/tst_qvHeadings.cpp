/*
 * Checks how heading and paragraph-mark tags in verse text become rows of two SQLite tables, and
 * how those rows are read back verse by verse. The fixture gives each test a temporary directory
 * with one file per table. Tests write through ParseAndAddData or by plain SQL, then compare the
 * raw rows with what GetHeading and GetParaType answer. Both readers remember the chapter last
 * asked about, so the order of writes and reads matters. Two tests lend both tables one connection
 * they open themselves; there the table objects must be gone before it is closed.
 */
#include "qvHeadings.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Exec;
using qvtest::Raised;

// Every row of a query with its parameters bound, columns joined by "|".
QStringList Rows(sqlite3* db, const QString& sql, const QList<QVariant>& values = {})
{
    // Stays empty when the query has no rows, which is what the cases expecting {} compare with.
    QStringList out;
    TSQLStatement st(db, sql);
    st.BindAll(values);
    while (st.Next()) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st.Handle()); ++i)
            cols << st.Text(i);
        out << cols.join(u'|');
    }
    return out;
}

// The stored integer of a location, for use in raw SQL. The parts are cut to eight bits, so 255 is
// the largest that survives and 256 would turn into 0.
qint64 Db(int b, int c, int v) { return SQLBCV::ToDb(_BCV(uint8_t(b), uint8_t(c), uint8_t(v))); }

// Counts the statements run on a connection whose text starts with prefix.
class TQueryCounter {
public:
    TQueryCounter(sqlite3* db, const QString& prefix) : FDB(db), FPrefix(prefix)
    {
        // SQLite keeps a raw pointer to this object, so the counter must not outlive the
        // connection. A connection has room for one trace callback: a second counter on the same
        // one would replace the first.
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Callback, this);
    }
    // An empty mask and a null callback switch tracing off, so that later statements do not call
    // into a destroyed object.
    ~TQueryCounter() { sqlite3_trace_v2(FDB, 0, nullptr, nullptr); }
    int Count() const { return FCount; }

private:
    static int Callback(unsigned, void* ctx, void* stmt, void*)
    {
        auto* self = static_cast<TQueryCounter*>(ctx);
        // The text is the one the statement was prepared from, with its parameters unexpanded, so
        // the prefix matches whichever verse is bound. The event fires at each run, so a prepared
        // statement that is used again counts again.
        if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).startsWith(self->FPrefix))
            ++self->FCount;
        return 0;
    }
    sqlite3* FDB;
    QString FPrefix;
    int FCount = 0;
};

class HeadingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test touches stores
        // that were never made.
        ASSERT_TRUE(FDir.isValid());
        // No schema call follows and the tests write at once, so opening with true has to leave
        // the table ready for use. The stores built with false further down start without one.
        FHeadings = std::make_unique<TBHeadings>(Path(u"my.hdgs.qvm"_s), u"Headings"_s, true);
        FParas = std::make_unique<TBParas>(Path(u"my.prgs.qvm"_s), u"Marks"_s, true);
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Declared before the stores and therefore destroyed after them: the database files are closed
    // by the time the directory is removed.
    QTemporaryDir FDir;
    std::unique_ptr<TBHeadings> FHeadings;
    std::unique_ptr<TBParas> FParas;
};

// ---- Parsing ----

struct THeadingParseCase {
    const char* name;
    QString text;
    QStringList rows;  // "pos|level|content" in stored order
};

// The position is counted from 1 in the text with earlier headings taken out. In
// "<TS>A<Ts>text<TS2>B<Ts2>more" only the four letters of "text" count before the second heading,
// so it stands at 5. A tag without a number gives level 1.
TEST_F(HeadingsTest, ParseHeadingTags)
{
    const QList<THeadingParseCase> cases = {
            {"no tag", u"In the beginning God created"_s, {}},
            {"heading opens the verse", u"<TS>Creation<Ts>In the beginning"_s, {u"1|1|Creation"_s}},
            {"heading inside the verse", u"In the<TS>Mid<Ts> beginning"_s, {u"7|1|Mid"_s}},
            {"second heading placed as if the first were absent",
             u"<TS>A<Ts>text<TS2>B<Ts2>more"_s,
             {u"1|1|A"_s, u"5|2|B"_s}},
            {"two headings in a row are two matches", u"<TS>A<Ts>x<TS>B<Ts>"_s, {u"1|1|A"_s, u"2|1|B"_s}},
            {"blank heading stores nothing but shifts later ones", u"<TS> <Ts>ab<TS>X<Ts>"_s, {u"3|1|X"_s}},
            {"level from the opening tag", u"<TS3>A Psalm<Ts3>LORD"_s, {u"1|3|A Psalm"_s}},
            {"level 0 is kept", u"<TS0>Zero<Ts0>"_s, {u"1|0|Zero"_s}},
            {"level in another script's digits", u"<TS\u0663>X<Ts>"_s, {u"1|3|X"_s}},
            {"blanks inside the tags", u"< TS2 >Title< Ts2 >v"_s, {u"1|2|Title"_s}},
            {"text trimmed", u"<TS>  Title \t<Ts>"_s, {u"1|1|Title"_s}},
            {"inner tags kept", u"<TS3>Of <WH1732>David<Ts3>v"_s, {u"1|3|Of <WH1732>David"_s}},
            {"quotes are plain text", u"<TS>It's \"x\"'); drop table headings; --<Ts>"_s,
             {u"1|1|It's \"x\"'); drop table headings; --"_s}},
            {"position in UTF-16 units", u"\U0001D504b<TS>X<Ts>"_s, {u"4|1|X"_s}},
            {"unclosed tag", u"<TS>Never closed"_s, {}},
            {"closing tag letter case matters", u"<TS>Wrong<TS>"_s, {}},
            {"opening tag letter case matters", u"<ts>Wrong<Ts>"_s, {}},
            {"empty heading", u"<TS><Ts>text"_s, {}},
    };
    // Each case writes to a verse of its own, starting at 1, so the rows of one case cannot
    // satisfy or spoil another.
    int verse = 0;
    for (const THeadingParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++verse;
        FHeadings->ParseAndAddData(_BCV(1, 1, uint8_t(verse)), c.text);
        // Ordering by id gives the order of insertion, which is what the expected lists are
        // written in.
        EXPECT_EQ(Rows(FHeadings->DB(), u"select pos, level, content from headings where vi=? order by id"_s,
                       {Db(1, 1, verse)}),
                  c.rows);
    }
    // Catches rows that were stored under some other location. The query inside the loop would
    // merely miss them.
    EXPECT_EQ(Rows(FHeadings->DB(), u"select count(*) from headings where vi<? or vi>?"_s,
                   {Db(1, 1, 1), Db(1, 1, verse)}),
              QStringList{u"0"_s});
}

// One case checks both directions: typ is the number found in the table and type the answer of the
// reader. 1 goes with ptParagraph, 2 with ptLine and 3 with ptParagraphNoSpace.
struct TParaParseCase {
    const char* name;
    QString text;
    int typ;  // stored typ, 0 for no row
    TParaType type;
};

// A mark counts when no verse text follows it. Blanks, a footnote before it or a bare footnote tag
// after it do no harm, while "b" or "<FI>was<Fi>" after it leaves the verse without a row. With
// several marks the last one decides, so "a<CM>b<CI>" stores 3.
TEST_F(HeadingsTest, ParseParagraphMarks)
{
    const QList<TParaParseCase> cases = {
            {"CM ends the verse", u"In the beginning.<CM>"_s, 1, ptParagraph},
            {"CM followed by a footnote", u"the first day.<RF>Heb. evening<Rf><CM>"_s, 1, ptParagraph},
            {"CM before a footnote tag", u"the first day.<CM><RF>"_s, 1, ptParagraph},
            {"CL", u"the chaff.<CL>"_s, 2, ptLine},
            {"BR", u"text<BR>"_s, 2, ptLine},
            {"br closed", u"text< br />"_s, 2, ptLine},
            {"CI", u"text<CI>"_s, 3, ptParagraphNoSpace},
            {"p", u"text<p>"_s, 1, ptParagraph},
            {"P in capitals is a line break", u"text<P>"_s, 2, ptLine},
            {"cm in small letters is a line break", u"text<cm>"_s, 2, ptLine},
            {"blanks after the mark", u"text<CM>  "_s, 1, ptParagraph},
            {"mark alone", u"<CM>"_s, 1, ptParagraph},
            {"last of two marks", u"a<CM>b<CI>"_s, 3, ptParagraphNoSpace},
            {"mark in the middle", u"a<CM>b"_s, 0, ptNone},
            {"mark followed by tagged text", u"a<CM><FI>was<Fi>"_s, 0, ptNone},
            {"other tag", u"text<CMX>"_s, 0, ptNone},
            {"unclosed mark", u"text<CM"_s, 0, ptNone},
            {"no mark", u"plain text"_s, 0, ptNone},
            {"empty text", QString(), 0, ptNone},
    };
    // The 19 cases fit into the 31 verses of Genesis 1. Cases numbered beyond the chapter's last
    // verse would read back as ptNone even with a row stored.
    int verse = 0;
    for (const TParaParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++verse;
        const TBCV bcv = _BCV(1, 1, uint8_t(verse));
        FParas->ParseAndAddData(bcv, c.text);
        const QStringList rows =
                Rows(FParas->DB(), u"select typ from paragraphs where vi=?"_s, {SQLBCV::ToDb(bcv)});
        // A verse without a mark must have no row at all, not a row holding 0.
        EXPECT_EQ(rows, c.typ ? QStringList{QString::number(c.typ)} : QStringList{});
        // This read fills the cache of the very chapter the next case writes to, so the loop also
        // depends on each write dropping it.
        EXPECT_EQ(FParas->GetParaType(bcv), c.type);
    }
}

// ---- Reading ----

struct TGetHeadingCase {
    const char* name;
    int verse;
    int idx;
    QString text;
    int count;
    int pos;    // -7: left alone
    int level;  // -7: left alone
};

// The count is reported even when the index is out of range, but pos and level are written only
// when a heading is found. Indexes start at 1.
TEST_F(HeadingsTest, GetHeadingOfAVerse)
{
    // Both headings open the verse, so both are stored at position 1 and only the index tells them
    // apart. In the next verse "Many there be" has 13 characters, which puts its heading at 14.
    FHeadings->ParseAndAddData(_BCV(19, 3, 1), u"<TS>First<Ts><TS2>Second<Ts2>LORD, how"_s);
    FHeadings->ParseAndAddData(_BCV(19, 3, 2), u"Many there be<TS3>Inside<Ts3> which say"_s);
    FHeadings->ParseAndAddData(_BCV(19, 3, 3), u"But thou, O LORD"_s);

    const QList<TGetHeadingCase> cases = {
            {"first of two", 1, 1, u"First"_s, 2, 1, 1},
            {"second of two", 1, 2, u"Second"_s, 2, 1, 2},
            {"beyond the count", 1, 3, QString(), 2, -7, -7},
            {"index 0", 1, 0, QString(), 2, -7, -7},
            {"index below 0", 1, -1, QString(), 2, -7, -7},
            {"one heading", 2, 1, u"Inside"_s, 1, 14, 3},
            {"verse without headings", 3, 1, QString(), 0, -7, -7},
            {"verse past the stored ones", 8, 1, QString(), 0, -7, -7},
            {"verse 0", 0, 1, QString(), 0, -7, -7},
    };
    for (const TGetHeadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case to a value that no heading yields, so an argument left untouched
        // can be told from one that was written.
        int count = -7, pos = -7, level = -7;
        EXPECT_EQ(FHeadings->GetHeading(_BCV(19, 3, uint8_t(c.verse)), count, pos, level, c.idx), c.text);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(level, c.level);
    }
}

TEST_F(HeadingsTest, HeadingsAtVerseZeroAreStoredButNeverReturned)
{
    FHeadings->ParseAndAddData(_BCV(1, 2, 0), u"<TS>Chapter<Ts>"_s);
    // Proves that the row exists, so the empty answer below comes from the reader and not from a
    // write that was skipped.
    EXPECT_EQ(Rows(FHeadings->DB(), u"select content from headings where vi=?"_s, {Db(1, 2, 0)}),
              QStringList{u"Chapter"_s});
    // Starting from -1 shows that the 0 expected below was really written.
    int count = -1, pos = 0, level = 0;
    EXPECT_EQ(FHeadings->GetHeading(_BCV(1, 2, 0), count, pos, level, 1), QString());
    EXPECT_EQ(count, 0);
}

TEST_F(HeadingsTest, HeadingsOfAVerseMustMatchItsWholeValue)
{
    // A stored span is part of the location: asking for the plain verse does
    // not find it.
    Exec(FHeadings->DB(), u"insert into headings(vi, pos, level, content) values(%1, 1, 1, 'Spanned')"_s.arg(
                                  Db(1, 1, 4) + 2));
    int count = -1, pos = 0, level = 0;
    EXPECT_EQ(FHeadings->GetHeading(_BCV(1, 1, 4), count, pos, level, 1), QString());
    EXPECT_EQ(count, 0);
    TBCV spanned = _BCV(1, 1, 4);
    // The row was inserted at the plain verse's value plus 2, and a span of 2 leads to exactly
    // that value.
    spanned.setSpan(2);
    EXPECT_EQ(FHeadings->GetHeading(spanned, count, pos, level, 1), u"Spanned"_s);
    EXPECT_EQ(count, 1);
}

// Chapter 255 fills its eight bits. An upper limit computed as chapter + 1 in the same width would
// become 0, and the range from chapter 255 to chapter 0 would hold nothing.
TEST_F(HeadingsTest, TheLastChapterNumberDoesNotWrapToChapterZero)
{
    Exec(FHeadings->DB(),
         u"insert into headings(vi, pos, level, content) values(%1, 1, 1, 'Far'), (%2, 1, 1, 'Next book')"_s
                 .arg(Db(1, 255, 3))
                 .arg(Db(2, 0, 1)));
    int count = -1, pos = 0, level = 0;
    EXPECT_EQ(FHeadings->GetHeading(_BCV(1, 255, 3), count, pos, level, 1), u"Far"_s);
    EXPECT_EQ(count, 1);
}

// ---- The chapter caches ----

TEST_F(HeadingsTest, OneQueryServesOneChapter)
{
    // Genesis 1 (31 verses) has a heading and marks, Genesis 2 has neither.
    FHeadings->ParseAndAddData(_BCV(1, 1, 1), u"<TS>Creation<Ts>In the beginning"_s);
    FParas->ParseAndAddData(_BCV(1, 1, 5), u"the first day.<CM>"_s);

    // Created after the writes, so that only the readers' queries are counted. The prefixes have
    // to agree with the text of the chapter queries in both stores; if that text is reworded, the
    // counts stay at 0.
    TQueryCounter headingQueries(FHeadings->DB(), u"select vi, content"_s);
    TQueryCounter paraQueries(FParas->DB(), u"select vi, typ"_s);
    // Asks both stores about each verse of a Genesis chapter, in order. For chapter 1 that makes
    // 31 questions to each store, which may cost one query.
    const auto walk = [this](int chapter) {
        for (int v = 1; v <= GlobalUtils::LstVsOfChp(1, chapter); ++v) {
            int count = 0, pos = 0, level = 0;
            FHeadings->GetHeading(_BCV(1, uint8_t(chapter), uint8_t(v)), count, pos, level, 1);
            FParas->GetParaType(_BCV(1, uint8_t(chapter), uint8_t(v)));
        }
    };
    struct TStep {
        const char* name;
        int chapter;
        int queries;  // of each table, counted from the start
    };
    // The totals run on from step to step. Staying at 2 shows that a chapter without rows is
    // remembered as well, and rising to 3 on the way back shows that only the last chapter is
    // kept.
    const QList<TStep> steps = {
            {"a chapter with rows", 1, 1},
            {"the same chapter again", 1, 1},
            {"a chapter without rows", 2, 2},
            {"that chapter again", 2, 2},
            {"back to the first", 1, 3},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.name);
        walk(s.chapter);
        EXPECT_EQ(headingQueries.Count(), s.queries);
        EXPECT_EQ(paraQueries.Count(), s.queries);
    }
}

TEST_F(HeadingsTest, WritingARowDropsTheCache)
{
    int count = -1, pos = 0, level = 0;
    // These reads make both stores remember Genesis 1 as empty. If the writes below left that in
    // place, the later reads would still find nothing.
    EXPECT_EQ(FHeadings->GetHeading(_BCV(1, 1, 1), count, pos, level, 1), QString());
    EXPECT_EQ(FParas->GetParaType(_BCV(1, 1, 1)), ptNone);

    FHeadings->ParseAndAddData(_BCV(1, 1, 1), u"<TS>Creation<Ts>In the beginning"_s);
    FParas->ParseAndAddData(_BCV(1, 1, 1), u"the earth.<CL>"_s);

    EXPECT_EQ(FHeadings->GetHeading(_BCV(1, 1, 1), count, pos, level, 1), u"Creation"_s);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(FParas->GetParaType(_BCV(1, 1, 1)), ptLine);
}

// Rows a reader's file may hold that lie outside the chapter's verses, and
// questions about such verses, answer ptNone and never index outside the
// chapter cache.
TEST_F(HeadingsTest, ParaRowsOutsideTheChapterAreIgnored)
{
    struct TRow {
        int b, c, v;
        // Needs 64 bits: 4294967297 is 2^32 + 1, and a narrower field would already hand 1 to the
        // insert.
        qint64 typ;
    };
    const QList<TRow> rows = {
            {1, 1, 31, 1},          // last verse of Genesis 1
            {1, 1, 32, 2},          // one beyond it
            {1, 1, 255, 2},         // far beyond it
            {1, 1, 0, 1},           // verse 0
            {1, 1, 5, 9},           // an unknown typ
            {1, 1, 6, 4294967297},  // a typ that only looks like 1 in 32 bits
            {1, 51, 5, 1},          // Genesis has 50 chapters (Exodus 1 has 22 verses)
            {0, 1, 1, 1},           // no book 0
            {67, 1, 1, 1},          // no book 67
            {1, 0, 1, 1},           // no chapter 0
    };
    // Plain SQL goes past ParseAndAddData, which is what drops the cache, so all rows are in place
    // before the first question.
    for (const TRow& r : rows)
        Exec(FParas->DB(), u"insert into paragraphs(vi, typ) values(%1, %2)"_s.arg(Db(r.b, r.c, r.v)).arg(r.typ));

    struct TAsk {
        int b, c, v;
        TParaType type;
    };
    // The first question comes again at the end, to show that questions about books and chapters
    // that do not exist leave later answers right.
    const QList<TAsk> asks = {
            {1, 1, 31, ptParagraph}, {1, 1, 32, ptNone}, {1, 1, 255, ptNone}, {1, 1, 0, ptNone},
            {1, 1, 5, ptNone},       {1, 1, 6, ptNone},  {1, 1, 1, ptNone},   {1, 51, 5, ptNone},
            {0, 1, 1, ptNone},       {67, 1, 1, ptNone}, {1, 0, 1, ptNone},   {1, 1, 31, ptParagraph},
    };
    for (const TAsk& a : asks) {
        SCOPED_TRACE(QStringLiteral("%1.%2.%3").arg(a.b).arg(a.c).arg(a.v).toStdString());
        EXPECT_EQ(FParas->GetParaType(_BCV(uint8_t(a.b), uint8_t(a.c), uint8_t(a.v))), a.type);
    }
}

// ---- Writing and failures ----

TEST_F(HeadingsTest, HeadingsOfAVerseAreWrittenTogetherOrNotAtAll)
{
    // Refuses only the second heading of the verse, so the failure comes when there is already a
    // first one to undo.
    Exec(FHeadings->DB(), u"create trigger refuse before insert on headings when new.content='B' "
                          u"begin select raise(abort, 'refused'); end"_s);
    const QString error = Raised([this] { FHeadings->ParseAndAddData(_BCV(1, 1, 1), u"<TS>A<Ts>x<TS>B<Ts>"_s); });
    // 19 is SQLite's code for a constraint failure, under which raise(abort) in a trigger is
    // reported.
    EXPECT_TRUE(error.startsWith(u"[19]: "_s)) << error.toStdString();
    EXPECT_EQ(Rows(FHeadings->DB(), u"select count(*) from headings"_s), QStringList{u"0"_s});

    // The connection is usable afterwards.
    FHeadings->ParseAndAddData(_BCV(1, 1, 2), u"<TS>A<Ts>x"_s);
    EXPECT_EQ(Rows(FHeadings->DB(), u"select content from headings"_s), QStringList{u"A"_s});
}

TEST_F(HeadingsTest, AFileWithoutTheTables)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path(u"empty.qvm"_s).toUtf8().constData(), &db), SQLITE_OK);
    {
        // With false and a connection of the caller's, the stores create no tables. The inner
        // block destroys them before the connection is closed below.
        TBHeadings headings(Path(u"empty.qvm"_s), QString(), false, db);
        TBParas paras(Path(u"empty.qvm"_s), QString(), false, db);

        int count = -1, pos = 0, level = 0;
        // Reading takes a missing table for one without rows, while writing to it further down
        // raises SQLite's own message.
        EXPECT_EQ(headings.GetHeading(_BCV(1, 1, 1), count, pos, level, 1), QString());
        EXPECT_EQ(count, 0);
        EXPECT_EQ(paras.GetParaType(_BCV(1, 1, 1)), ptNone);

        EXPECT_EQ(Raised([&] { headings.ParseAndAddData(_BCV(1, 1, 1), u"<TS>A<Ts>"_s); }),
                  u"[1]: no such table: headings"_s);
        EXPECT_EQ(Raised([&] { paras.ParseAndAddData(_BCV(1, 1, 1), u"a<CM>"_s); }),
                  u"[1]: no such table: paragraphs"_s);
        // Texts without tags write nothing, so they do not fail either.
        EXPECT_EQ(Raised([&] { headings.ParseAndAddData(_BCV(1, 1, 1), u"plain"_s); }), u"<none>"_s);
        EXPECT_EQ(Raised([&] { paras.ParseAndAddData(_BCV(1, 1, 1), u"plain"_s); }), u"<none>"_s);
    }
    sqlite3_close(db);
}

// A Bible's side database: both tables over one connection, filled verse by
// verse inside one transaction, then read by a later session.
TEST_F(HeadingsTest, SideDatabaseIsBuiltAndReadAgain)
{
    const QString path = Path(u"bible.idx3"_s);
    const QStringList lines = {
            u"<TS3>A Psalm of David<Ts3>LORD, how are they increased<CL>"_s,
            u"Many there be which say<CL>"_s,
            u"But thou, O LORD, art a shield<RF>note<Rf><CM>"_s,
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    {
        TBHeadings headings(path, QString(), false, db);
        TBParas paras(path, QString(), false, db);
        // Has to come before the first write, since stores opened with false do not make their
        // tables themselves.
        headings.CreateSchema();
        paras.CreateSchema();
        // One call is enough for both tables: they share the connection, so the paragraph rows
        // fall into the same transaction.
        headings.BeginUpdate();
        for (int i = 0; i < lines.size(); ++i) {
            headings.ParseAndAddData(_BCV(19, 3, uint8_t(i + 1)), lines.at(i));
            paras.ParseAndAddData(_BCV(19, 3, uint8_t(i + 1)), lines.at(i));
        }
        headings.EndUpdate();
        // Read over the shared connection: the tables keep their chapter
        // queries prepared, and those go with them.
        int count = 0, pos = 0, level = 0;
        EXPECT_EQ(headings.GetHeading(_BCV(19, 3, 1), count, pos, level, 1), u"A Psalm of David"_s);
        EXPECT_EQ(paras.GetParaType(_BCV(19, 3, 3)), ptParagraph);
    }
    // sqlite3_close answers SQLITE_BUSY while a prepared statement is left, so SQLITE_OK proves
    // that both destructors finalized theirs.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << "a statement of the tables outlived them";

    // Opens the finished file by its path, without the lent connection. Opening with true must
    // keep the rows that are already there.
    TBHeadings headings(path, QString(), true);
    TBParas paras(path, QString(), true);
    int count = 0, pos = 0, level = 0;
    EXPECT_EQ(headings.GetHeading(_BCV(19, 3, 1), count, pos, level, 1), u"A Psalm of David"_s);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(level, 3);
    // Verse 4 was never written, so the last entry checks that a verse without a row answers
    // ptNone beside neighbours that have one.
    const QList<TParaType> expected = {ptLine, ptLine, ptParagraph, ptNone};
    for (int v = 1; v <= expected.size(); ++v)
        EXPECT_EQ(paras.GetParaType(_BCV(19, 3, uint8_t(v))), expected.at(v - 1)) << "verse " << v;
    // The view shows the rows in plain numbers.
    EXPECT_EQ(Rows(paras.DB(), u"select bi, ci, vi, typ from paragraphs_bcv order by vi"_s),
              (QStringList{u"19|3|1|2"_s, u"19|3|2|2"_s, u"19|3|3|1"_s}));
    // In the view vi is the bare verse number, here 1, whereas in the table vi holds the whole
    // packed location.
    EXPECT_EQ(Rows(headings.DB(), u"select bi, ci, vi, pos, level, content from headings_bcv"_s),
              QStringList{u"19|3|1|1|3|A Psalm of David"_s});
}

}  // namespace
