/*
 * Checks sets of Bible cross-references, each kept as a table of verse pairs in an SQLite file:
 * reading them from RX tags, querying, editing, merging, counting and removing them. A typical
 * test makes a new file in the fixture's temporary folder, fills it with plain SQL through Insert,
 * calls one method and reads the table back through Pairs or Rows, so that what is stored is
 * judged apart from the class. The fixture answers message boxes itself and records them, and
 * several tests plant SQL triggers that fail halfway to see whether a change is undone completely.
 */
#include "qvXrefs.h"

#include "qvPrompt.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Dump;
using qvtest::Exec;
using qvtest::Raised;
using qvtest::Rows;

// span counts the verses after the first one: B(43, 3, 16, 2) is John 3:16-18. Each part is cut to
// one byte, so it must lie within 0 to 255.
TBCV B(int b, int c, int v, int span = 0)
{
    TBCV bcv = _BCV(uint8_t(b), uint8_t(c), uint8_t(v));
    bcv.setSpan(uint8_t(span));
    return bcv;
}

// "b.c.v" or "b.c.v+span"; "0" for no location.
QString Fmt(TBCV bcv)
{
    if (bcv.isZero())
        return u"0"_s;
    QString s = u"%1.%2.%3"_s.arg(bcv.bi()).arg(bcv.ci()).arg(bcv.vi());
    if (bcv.span())
        s += u"+%1"_s.arg(bcv.span());
    return s;
}

QString Fmt(const TBCVR& pair) { return Fmt(pair.fBCV) + u" > "_s + Fmt(pair.tBCV); }

QStringList Fmt(const TBCVRs& pairs)
{
    QStringList out;
    for (const TBCVR& p : pairs)
        out << Fmt(p);
    return out;
}

// The pairs of a set as "from > to", in row-id order.
QStringList Pairs(const TBXrefs& xr)
{
    QStringList out;
    for (const QString& row : Rows(xr.DB(), u"select vi1, vi2 from \""_s + xr.TableName() + u"\" order by id"_s)) {
        const QStringList cols = row.split(u'|');
        // A row that doesn't split into two columns is returned as it stands, so the failing
        // comparison shows its text instead of two made-up places.
        if (cols.size() != 2)
            return {row};
        out << Fmt(TBCVR{TBCV(cols[0].toUInt()), TBCV(cols[1].toUInt())});
    }
    return out;
}

// Writes straight to the table, past the duplicate check of AddXRef, so tests can store repeated
// pairs and choose the row order. The table name is quoted because one set is named "select" and
// another "order".
void Insert(const TBXrefs& xr, const QList<TBCVR>& pairs)
{
    for (const TBCVR& p : pairs)
        Exec(xr.DB(), u"insert into \"%1\"(vi1, vi2) values(%2, %3)"_s.arg(xr.TableName())
                             .arg(qint64(p.fBCV.val))
                             .arg(qint64(p.tBCV.val)));
}

class XrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        TPromptService reader;
        // The lambda holds this, so the installed service must not outlive the fixture. FAnswer is
        // read when a box is shown, so a test can change the answer after SetUp.
        reader.ask = [this](const TPromptRequest& r) {
            FMessages << r.text;
            FTypes << r.type;
            return FAnswer;
        };
        FPrompt.emplace(std::move(reader));
    }
    // Resetting an empty optional does nothing, so a test may already have dropped the service
    // itself.
    void TearDown() override { FPrompt.reset(); }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    // The fourth constructor argument has the tables created at once; tests that pass false call
    // CreateSchema or create the table by hand.
    std::unique_ptr<TBXrefs> NewSet(const QString& name, const QString& table = u"xrefs"_s)
    {
        return std::make_unique<TBXrefs>(Path(name + u".xrefs.qvm"_s), true, u"Mine"_s, true, table);
    }

    QTemporaryDir FDir;
    QStringList FMessages;
    QList<unsigned> FTypes;
    int FAnswer = IDNO;
    // Declared last and therefore destroyed first, before the lists its lambda writes to. An
    // optional lets a test remove the service early and run without a reader.
    std::optional<TScopedPromptService> FPrompt;
};

// ---- Construction ----

TEST_F(XrefsTest, ConstructorsKeepWhetherTheSetIsTheReaders)
{
    // The constructor form without the flag must act like the one with true, which is why the last
    // two cases expect the same answer.
    struct Case {
        const char* label;
        std::function<std::unique_ptr<TBXrefs>(const QString&)> make;
        bool userSet;
    };
    const QList<Case> cases = {
            {"side database set",
             [](const QString& p) { return std::make_unique<TBXrefs>(p, false, u"Bible"_s, true, u"xrefs"_s); }, false},
            {"reader's set",
             [](const QString& p) { return std::make_unique<TBXrefs>(p, true, u"Mine"_s, true, u"xrefs"_s); }, true},
            {"form without the flag",
             [](const QString& p) { return std::make_unique<TBXrefs>(p, u"Mine"_s, true, u"xrefs"_s); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto xr = c.make(Path(u"ctor%1.xrefs.qvm"_s.arg(n++)));
        EXPECT_EQ(xr->IsUserSet(), c.userSet);
        EXPECT_EQ(xr->GetType(), 10);
        EXPECT_EQ(Rows(xr->DB(), u"select value from config where name='table.xrefs'"_s), QStringList{u"xrefs"_s});
    }
}

// ---- The tag parser ----

TEST_F(XrefsTest, ParseAndAddDataStoresValidTagsAndReportsBadOnes)
{
    // A hyphen or dot gives the last verse, so 16-18 is stored as span 18 - 16 = 2; a plus or
    // colon gives the number of further verses directly. Text that doesn't have the form of a tag
    // is skipped without a report, whereas a tag with impossible numbers is reported and not
    // stored.
    struct Case {
        const char* label;
        QString text;
        QStringList stored;  // targets of the line, in order
        QString bad;         // the reported tags, each followed by CR
    };
    // A plus may leave the chapter or book: John 3 ends at verse 36, so 43.3.36 with one more
    // verse reaches 4:1. It may not pass Revelation 22:21. Book 300 is clamped to 255 and refused;
    // cut to a byte it would become 300 - 256 = 44, a valid book.
    const QList<Case> cases = {
            {"range with a hyphen", u"In <RX 43.3.16-18> love"_s, {u"43.3.16+2"_s}, {}},
            {"plus counts further verses", u"<RX 43.3.16+2>"_s, {u"43.3.16+2"_s}, {}},
            {"single verse", u"<RX 43.3.16>"_s, {u"43.3.16"_s}, {}},
            {"end equal to the start", u"<RX 43.3.16-16>"_s, {u"43.3.16"_s}, {}},
            {"plus nothing", u"<RX 43.3.16+0>"_s, {u"43.3.16"_s}, {}},
            {"text after a blank is ignored", u"<RX 43.3.16 see also>"_s, {u"43.3.16"_s}, {}},
            {"dot as hyphen, blanks inside", u"< RX 43.3.16.18 >"_s, {u"43.3.16+2"_s}, {}},
            {"colon as plus, across a chapter", u"<RX 43.3.36:1>"_s, {u"43.3.36+1"_s}, {}},
            {"plus across a book", u"<RX 1.50.26+1>"_s, {u"1.50.26+1"_s}, {}},
            {"span clamped to 255", u"<RX 1.1.1+300>"_s, {u"1.1.1+255"_s}, {}},
            {"last verse of the Bible", u"<RX 66.22.21>"_s, {u"66.22.21"_s}, {}},
            {"whole chapter", u"<RX 43.3.0>"_s, {u"43.3.0"_s}, {}},
            {"two tags", u"<RX 43.3.16><RX 45.8.28-30>"_s, {u"43.3.16"_s, u"45.8.28+2"_s}, {}},
            {"past Revelation 22:21", u"<RX 66.22.21+5>"_s, {}, u"<RX 66.22.21+5>\r"_s},
            {"end before start", u"<RX 43.3.18-16>"_s, {}, u"<RX 43.3.18-16>\r"_s},
            {"end verse 0", u"<RX 43.3.16-0>"_s, {}, u"<RX 43.3.16-0>\r"_s},
            {"no such book", u"<RX 67.1.1>"_s, {}, u"<RX 67.1.1>\r"_s},
            {"book clamped to 255", u"<RX 300.1.1>"_s, {}, u"<RX 300.1.1>\r"_s},
            {"verse beyond the chapter", u"<RX 43.3.37>"_s, {}, u"<RX 43.3.37>\r"_s},
            {"end part after a chapter", u"<RX 43.3.0-5>"_s, {}, u"<RX 43.3.0-5>\r"_s},
            {"plus after a chapter", u"<RX 66.22.0+1>"_s, {}, u"<RX 66.22.0+1>\r"_s},
            {"number beyond 32 bits", u"<RX 43.3.99999999999>"_s, {}, u"<RX 43.3.99999999999>\r"_s},
            {"plus beyond 32 bits", u"<RX 43.3.16+99999999999>"_s, {}, u"<RX 43.3.16+99999999999>\r"_s},
            {"digits of another script", u"<RX 43.3.\u0661\u0666>"_s, {}, u"<RX 43.3.\u0661\u0666>\r"_s},
            {"one good, two bad", u"<RX 67.1.1> <RX 43.3.16> <RX 43.3.18-16>"_s, {u"43.3.16"_s},
             u"<RX 67.1.1>\r<RX 43.3.18-16>\r"_s},
            {"lower-case rx is no tag", u"<rx 43.3.16>"_s, {}, {}},
            {"RX without a tag", u"RX 43.3.16 and <RX 43.3>"_s, {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture lives through the whole table, so messages of an earlier case would spoil
        // the count of this one.
        FMessages.clear();
        const QString name = u"tags%1"_s.arg(n++);
        const auto xr = NewSet(name);
        xr->ParseAndAddData(B(1, 1, 1), c.text);
        QStringList expected;
        for (const QString& t : c.stored)
            expected << u"1.1.1 > "_s + t;
        EXPECT_EQ(Pairs(*xr), expected);
        if (c.bad.isEmpty()) {
            EXPECT_TRUE(FMessages.isEmpty());
        } else {
            // All bad tags of one line share a single box, even when good tags stand between them.
            ASSERT_EQ(FMessages.size(), 1);
            EXPECT_EQ(FMessages[0], u"Invalid XREF(s) detected during indexing of "_s + name + u".xrefs.qvm: "_s
                                            + c.bad + u"\rIt will be ignored\r\r"_s
                                            + u"Would you like to ignore similar errors for this module?"_s);
            // The low four bits of a message box type hold the button set; icon and default-button
            // flags are masked off.
            EXPECT_EQ(FTypes[0] & 0xF, unsigned(MB_YESNO));
        }
    }
}

TEST_F(XrefsTest, ParseAndAddDataAsksAgainUntilTheReaderSaysYes)
{
    struct Case {
        const char* label;
        int answer;
        int boxes;  // after three lines with bad tags
    };
    // Three lines with one bad tag each give three boxes while the answer is No. A Yes is
    // remembered by the set, so the second and third lines pass in silence.
    const QList<Case> cases = {{"answer No", IDNO, 3}, {"answer Yes", IDYES, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FMessages.clear();
        FAnswer = c.answer;
        const auto xr = NewSet(u"ask%1"_s.arg(n++));
        for (int v = 1; v <= 3; ++v)
            xr->ParseAndAddData(B(1, 1, v), u"<RX 43.3.18-16> <RX 43.3.16>"_s);
        EXPECT_EQ(FMessages.size(), c.boxes);
        EXPECT_EQ(Pairs(*xr).size(), 3);  // the good tags are stored either way
    }
}

TEST_F(XrefsTest, ParseAndAddDataUnattendedIgnoresTheRestAfterTheFirstLine)
{
    // Without a service the question gets its default answer, Yes. That silences the later lines,
    // so the trace holds the message once for three bad lines.
    FPrompt.reset();
    qvtest::TTraceCapture trace;
    const auto xr = NewSet(u"unattended"_s);
    for (int v = 1; v <= 3; ++v)
        xr->ParseAndAddData(B(1, 1, v), u"<RX 43.3.18-16> <RX 43.3.16>"_s);
    EXPECT_EQ(Pairs(*xr).size(), 3);
    EXPECT_EQ(trace.Text().count(u"Invalid XREF(s) detected"_s), 1) << trace.Text().toStdString();
    EXPECT_TRUE(trace.Text().contains(u"-> Yes (default answer, unbound)"_s));
}

TEST_F(XrefsTest, ParseAndAddDataStoresALineWholeOrNotAtAll)
{
    const auto xr = NewSet(u"line"_s);
    // The first insert finds an empty table and passes, the second counts one row and aborts. In
    // SQLite raise(abort) undoes just the failing statement, so the table ends up empty only if
    // the method takes the first row back itself.
    Exec(xr->DB(), u"create trigger second_fails before insert on xrefs when (select count(*) from xrefs) >= 1"
                   u" begin select raise(abort, 'injected'); end"_s);
    const QString error = Raised([&] { xr->ParseAndAddData(B(1, 1, 1), u"<RX 43.3.16><RX 45.8.28>"_s); });
    EXPECT_TRUE(error.contains(u"injected"_s)) << error.toStdString();
    EXPECT_TRUE(Pairs(*xr).isEmpty());
}

// The lines are added within an open bulk update, and one of them has no tag. The pairs are read
// after EndUpdate, in the order they were added.
TEST_F(XrefsTest, ParseAndAddDataInsideABulkUpdate)
{
    const auto xr = NewSet(u"bulk"_s);
    xr->BeginUpdate();
    xr->ParseAndAddData(B(1, 1, 1), u"<RX 43.3.16-18>"_s);
    xr->ParseAndAddData(B(1, 1, 2), u"no tags"_s);
    xr->ParseAndAddData(B(1, 1, 3), u"<RX 45.8.28>"_s);
    xr->EndUpdate();
    EXPECT_EQ(Pairs(*xr), (QStringList{u"1.1.1 > 43.3.16+2"_s, u"1.1.3 > 45.8.28"_s}));
    EXPECT_EQ(Fmt(xr->GetXRefs(TBCVR{B(1, 1, 1), BCV0}, false)), QStringList{u"1.1.1 > 43.3.16+2"_s});
}

// ---- Queries ----

class XrefsQueryTest : public XrefsTest {
protected:
    // The base SetUp comes first, because NewSet needs the temporary folder and the recorder for
    // messages.
    void SetUp() override
    {
        XrefsTest::SetUp();
        FSet = NewSet(u"query"_s);
        Insert(*FSet, FRows);
    }
    // A row number may be given twice, for pairs that a query returns twice.
    QStringList Expect(const QList<int>& rows) const
    {
        QStringList out;
        for (int r : rows)
            out << Fmt(FRows.at(r));
        return out;
    }

    // The expected results name rows by their position here, so a new row belongs at the end or
    // the numbers in GetXRefs must change with it.
    const QList<TBCVR> FRows = {
            {B(1, 1, 1), B(43, 3, 16, 2)},  // 0
            {B(1, 1, 1), B(45, 8, 28)},     // 1
            {B(1, 1, 2), B(1, 1, 1)},       // 2
            {B(43, 3, 16), B(1, 1, 1, 1)},  // 3
            {B(1, 1, 3, 1), B(19, 23, 1)},  // 4: leaves from a passage
            {B(19, 23, 1), BCV0},           // 5: end 0, the pair (Ps 23:1, Ps 23:1)
            {B(1, 2, 1), B(1, 1, 2)},       // 6
    };
    std::unique_ptr<TBXrefs> FSet;
};

TEST_F(XrefsQueryTest, GetXRefs)
{
    struct Case {
        const char* label;
        TBCVR range;
        bool reverseAlso;
        QList<int> rows;
    };
    // Results are ordered by the start of the pair, not with the forward ones first: for John 3:16
    // with reverse, row 0 leaves from Genesis 1:1 and precedes row 3. For Genesis 1:1-2 row 2 has
    // both its start and its target in the range and comes twice. Row 4 starts at 1:3 with a span
    // and must still count as starting within a range that ends at plain 1:3.
    const QList<Case> cases = {
            {"single verse with end 0", {B(1, 1, 1), BCV0}, false, {0, 1}},
            {"single verse with end = start", {B(1, 1, 1), B(1, 1, 1)}, false, {0, 1}},
            {"span of the asked start ignored", {B(1, 1, 1, 3), BCV0}, false, {0, 1}},
            {"range takes a passage leaving from its last verse", {B(1, 1, 1), B(1, 1, 3)}, false, {0, 1, 2, 4}},
            {"reverse finds targets in the verse", {B(1, 1, 1), BCV0}, true, {0, 1, 2, 3}},
            {"reverse finds a passage starting in the verse", {B(43, 3, 16), BCV0}, true, {0, 3}},
            {"pair qualifying both ways comes twice", {B(1, 1, 1), B(1, 1, 2)}, true, {0, 1, 2, 2, 6, 3}},
            {"stored end 0 is the verse itself", {B(19, 23, 1), BCV0}, true, {4, 5, 5}},
            {"stored end 0 forward", {B(19, 23, 1), BCV0}, false, {5}},
            {"nothing there", {B(2, 1, 1), BCV0}, true, {}},
            {"end before start", {B(1, 1, 3), B(1, 1, 1)}, false, {}},
            {"no location", BCVR0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Fmt(FSet->GetXRefs(c.range, c.reverseAlso)), Expect(c.rows));
    }
    EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(XrefsTest, GetXRefsOfAMissingTableIsEmptyAndSilent)
{
    const auto xr = NewSet(u"missing"_s);
    // Reading references from a vanished table gives an empty list without a message, unlike the
    // operations in OperationsOnAVanishedTableRaise.
    Exec(xr->DB(), u"drop view xrefs_bcv; drop table xrefs"_s);
    EXPECT_TRUE(xr->GetXRefs(TBCVR{B(1, 1, 1), BCV0}, true).isEmpty());
    EXPECT_TRUE(FMessages.isEmpty());
}

struct TInterrupt {
    long calls = 0;
    long limit = -1;  // -1: count only
};

// An SQLite progress handler: a result other than 0 stops the running statement as interrupted.
// With limit 10 the first ten calls pass and the eleventh stops it.
int InterruptAfter(void* arg)
{
    auto* s = static_cast<TInterrupt*>(arg);
    ++s->calls;
    return s->limit >= 0 && s->calls > s->limit ? 1 : 0;
}

TEST_F(XrefsTest, GetXRefsReportsAReadErrorAndKeepsWhatItRead)
{
    const auto xr = NewSet(u"interrupt"_s);
    QList<TBCVR> rows;
    // The 300 different starts rise with i, so the rows come back in a known order and a partial
    // result can be compared with the head of the full one.
    for (int i = 1; i <= 300; ++i)
        rows.append({_BCV(i), B(43, 3, 16)});
    Insert(*xr, rows);
    const TBCVR all{_BCV(1), _BCV(300)};

    TInterrupt count;
    // The first run counts the handler calls of a complete read. The second stops after half of
    // them, which avoids a fixed step count that would depend on how SQLite runs the query.
    sqlite3_progress_handler(xr->DB(), 1, InterruptAfter, &count);
    const QStringList full = Fmt(xr->GetXRefs(all, false));
    ASSERT_EQ(full.size(), 300);

    qvtest::TTraceCapture trace;
    TInterrupt stop;
    stop.limit = count.calls / 2;
    sqlite3_progress_handler(xr->DB(), 1, InterruptAfter, &stop);
    const QStringList part = Fmt(xr->GetXRefs(all, false));
    // The handler stays on the connection and points to a local variable, so it is removed before
    // that variable goes and before more SQL can be interrupted.
    sqlite3_progress_handler(xr->DB(), 0, nullptr, nullptr);

    EXPECT_FALSE(part.isEmpty());
    EXPECT_LT(part.size(), full.size());
    EXPECT_EQ(part, full.mid(0, part.size()));
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], u"interrupted"_s);
    // The trace names the set that failed.
    EXPECT_TRUE(trace.Text().contains(xr->Path() + u" (xrefs): read failed: interrupted"_s)) << trace.Text().toStdString();
}

// ---- Edits ----

TEST_F(XrefsTest, AddXRefAndContainsTreatEndZeroAsTheStart)
{
    const TBCV a = B(1, 1, 1), b = B(43, 3, 16);
    struct Step {
        const char* label;
        std::function<bool(TBXrefs&)> op;
        bool expected;
    };
    // The steps share one set and build on each other, so their order matters: end 0 is first not
    // found, then added, and then refused as a duplicate when written as end = start.
    const QList<Step> steps = {
            {"add a pair", [&](TBXrefs& x) { return x.AddXRef(a, b); }, true},
            {"add it again", [&](TBXrefs& x) { return x.AddXRef(a, b); }, false},
            {"contains it", [&](TBXrefs& x) { return x.Contains({a, b}); }, true},
            {"not the other way round", [&](TBXrefs& x) { return x.Contains({b, a}); }, false},
            {"another span is another passage", [&](TBXrefs& x) { return x.AddXRef(a, B(43, 3, 16, 2)); }, true},
            {"not yet: the verse itself", [&](TBXrefs& x) { return x.Contains({b, BCV0}); }, false},
            {"add with end 0", [&](TBXrefs& x) { return x.AddXRef(b, BCV0); }, true},
            {"the same pair as end = start", [&](TBXrefs& x) { return x.AddXRef(b, b); }, false},
            {"found as end 0", [&](TBXrefs& x) { return x.Contains({b, BCV0}); }, true},
            {"found as end = start", [&](TBXrefs& x) { return x.Contains({b, b}); }, true},
            {"end 0 is not another verse", [&](TBXrefs& x) { return x.Contains({b, a}); }, false},
    };
    const auto xr = NewSet(u"add"_s);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(s.op(*xr), s.expected);
    }
    // The end is stored as it was given: the last pair keeps 0, and the comparison alone treats it
    // as the start verse.
    EXPECT_EQ(Pairs(*xr), (QStringList{u"1.1.1 > 43.3.16"_s, u"1.1.1 > 43.3.16+2"_s, u"43.3.16 > 0"_s}));

    // A set written with end = start is found when asked with end 0 too.
    const auto other = NewSet(u"add2"_s);
    EXPECT_TRUE(other->AddXRef(b, b));
    EXPECT_FALSE(other->AddXRef(b, BCV0));
    EXPECT_TRUE(other->Contains({b, BCV0}));
}

TEST_F(XrefsTest, Deletes)
{
    // The rows differ in one respect each, and the cases list by position those that must remain.
    // Row 2 starts at the same verse as rows 0 and 1 but has a span.
    const QList<TBCVR> rows = {
            {B(1, 1, 1), B(43, 3, 16)}, {B(1, 1, 1), B(45, 8, 28)}, {B(1, 1, 1, 1), B(45, 8, 28)},
            {B(1, 1, 2), B(43, 3, 16)}, {B(1, 1, 5), BCV0},         {B(1, 2, 1), B(43, 3, 16)},
            {B(2, 1, 1), B(43, 3, 16)},
    };
    struct Case {
        const char* label;
        std::function<int(TBXrefs&)> op;
        int deleted;
        QList<int> left;
    };
    // Each delete looks at the start of the pair and uses as much of its argument as its level
    // needs: for a chapter the verse 9 is ignored, for a book both 9s are. DeleteAllOfVerse
    // compares the span too, so it removes rows 0 and 1 and leaves row 2.
    const QList<Case> cases = {
            {"single pair", [](TBXrefs& x) { return x.DeleteSingle({B(1, 1, 1), B(45, 8, 28)}); }, 1,
             {0, 2, 3, 4, 5, 6}},
            {"single pair not stored", [](TBXrefs& x) { return x.DeleteSingle({B(1, 1, 1), B(1, 1, 2)}); }, 0,
             {0, 1, 2, 3, 4, 5, 6}},
            {"single pair stored with end 0, asked with end = start",
             [](TBXrefs& x) { return x.DeleteSingle({B(1, 1, 5), B(1, 1, 5)}); }, 1, {0, 1, 2, 3, 5, 6}},
            {"single pair stored with end 0, asked with end 0",
             [](TBXrefs& x) { return x.DeleteSingle({B(1, 1, 5), BCV0}); }, 1, {0, 1, 2, 3, 5, 6}},
            {"verse: the whole packed value", [](TBXrefs& x) { return x.DeleteAllOfVerse(B(1, 1, 1)); }, 2,
             {2, 3, 4, 5, 6}},
            {"chapter", [](TBXrefs& x) { return x.DeleteAllOfChapter(B(1, 1, 9)); }, 5, {5, 6}},
            {"book", [](TBXrefs& x) { return x.DeleteAllOfBook(B(1, 9, 9)); }, 6, {6}},
            {"book without rows", [](TBXrefs& x) { return x.DeleteAllOfBook(B(3, 1, 1)); }, 0, {0, 1, 2, 3, 4, 5, 6}},
            {"all", [](TBXrefs& x) { return x.DeleteAll(); }, 7, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto xr = NewSet(u"del%1"_s.arg(n++));
        Insert(*xr, rows);
        EXPECT_EQ(c.op(*xr), c.deleted);
        QStringList left;
        for (int r : c.left)
            left << Fmt(rows.at(r));
        EXPECT_EQ(Pairs(*xr), left);
    }
}

TEST_F(XrefsTest, OperationsOnAVanishedTableRaise)
{
    const auto xr = NewSet(u"gone"_s);
    Exec(xr->DB(), u"drop view xrefs_bcv; drop table xrefs"_s);
    int ci = 0, a = 0, b = 0, c = 0, d = 0;
    // ParseAndAddData gets a valid tag because a line without one would have nothing to store.
    const QList<std::pair<const char*, std::function<void()>>> ops = {
            {"AddXRef", [&] { xr->AddXRef(B(1, 1, 1), B(2, 1, 1)); }},
            {"Contains", [&] { xr->Contains({B(1, 1, 1), BCV0}); }},
            {"DeleteSingle", [&] { xr->DeleteSingle({B(1, 1, 1), BCV0}); }},
            {"DeleteAllOfVerse", [&] { xr->DeleteAllOfVerse(B(1, 1, 1)); }},
            {"DeleteAll", [&] { xr->DeleteAll(); }},
            {"GetBooksWithXRefs", [&] { xr->GetBooksWithXRefs(); }},
            {"GetNChapterXrefCount", [&] { xr->GetNChapterXrefCount(1, 0, ci); }},
            {"GetStats1", [&] { xr->GetStats1(a, b, c, d); }},
            {"GetStats2", [&] { xr->GetStats2(a, b); }},
            {"ParseAndAddData", [&] { xr->ParseAndAddData(B(1, 1, 1), u"<RX 43.3.16>"_s); }},
    };
    for (const auto& [label, op] : ops) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(Raised(op).startsWith(u"[1]: no such table"_s)) << Raised(op).toStdString();
    }
}

// ---- Removing a set ----

TEST_F(XrefsTest, DeleteSchemaRemovesOneSetOfTheFile)
{
    const QString path = Path(u"two.xrefs.qvm"_s);
    TBXrefs first(path, true, u"First"_s, true, u"xrefs"_s);
    TBXrefs second(path, true, u"Second"_s, true, u"xrefs_1"_s);
    // An extra setting of the second set, which has to go with it. Its name begins with
    // "tables.xrefs", as the first set's description does, so the removal must tell the two apart.
    Exec(first.DB(), u"insert into config(name, value) values('tables.xrefs_1.description.localized', 'rc_x')"_s);
    second.AddXRef(B(1, 1, 1), B(2, 1, 1));

    second.DeleteSchema();
    EXPECT_EQ(Rows(first.DB(), u"select type || ':' || name from sqlite_master order by name"_s),
              (QStringList{u"table:config"_s, u"table:xrefs"_s, u"view:xrefs_bcv"_s, u"trigger:xrefs_bcv_ins_trg"_s,
                           u"index:xrefs_idx_vi1"_s, u"index:xrefs_idx_vi2"_s}));
    EXPECT_EQ(Rows(first.DB(), u"select name, value from config order by name"_s),
              (QStringList{u"table.xrefs|xrefs"_s, u"tables.xrefs.description|First"_s, u"type|10"_s}));
    // One set is left in the file, and it is the asking one, so the object counts its own set as
    // well.
    EXPECT_TRUE(first.MoreXRefsExistInFile());

    first.DeleteSchema();
    EXPECT_EQ(Rows(first.DB(), u"select type || ':' || name from sqlite_master"_s), QStringList{u"table:config"_s});
    EXPECT_FALSE(first.MoreXRefsExistInFile());
}

TEST_F(XrefsTest, DeleteSchemaOfASetMissingPiecesCleansUp)
{
    struct Case {
        const char* label;
        QString damage;
    };
    // Both cases must end like a normal removal, with just the config table and its type row left.
    // A removal that stopped at the first absent object would leave settings behind.
    const QList<Case> cases = {
            {"view missing", u"drop view xrefs_bcv"_s},
            {"table and view missing", u"drop view xrefs_bcv; drop table xrefs"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto xr = NewSet(u"damaged%1"_s.arg(n++));
        Exec(xr->DB(), c.damage);
        xr->DeleteSchema();
        EXPECT_EQ(Rows(xr->DB(), u"select type || ':' || name from sqlite_master"_s), QStringList{u"table:config"_s});
        EXPECT_EQ(Rows(xr->DB(), u"select name from config"_s), QStringList{u"type"_s});
    }
}

TEST_F(XrefsTest, DeleteSchemaThatFailsLeavesTheFileAsItWas)
{
    const auto xr = NewSet(u"keep"_s);
    xr->AddXRef(B(1, 1, 1), B(2, 1, 1));
    Exec(xr->DB(), u"create trigger keep_config before delete on config begin select raise(abort, 'injected'); end"_s);
    // Taken after the trigger is created, since the trigger belongs to the file and would
    // otherwise show up as a difference. SQLite can roll back dropped tables, so a failure at the
    // config rows can still restore everything.
    const QStringList before = Dump(xr->Path());
    EXPECT_TRUE(Raised([&] { xr->DeleteSchema(); }).contains(u"injected"_s));
    EXPECT_EQ(Dump(xr->Path()), before);
}

TEST_F(XrefsTest, MoreXRefsExistInFileWithoutConfig)
{
    const QString path = Path(u"noconfig.xrefs.qvm"_s);
    sqlite3* db = sql_open(path);
    Exec(db, u"create table xrefs(id integer primary key, vi1 int, vi2 int)"_s);
    {
        // The test opened db and closes it itself, so the inner scope ends the set's life first.
        // With the fourth argument false no config table is made, and its absence must read as "no
        // sets" instead of raising an error.
        const TBXrefs xr(path, true, QString(), false, u"xrefs"_s, db);
        EXPECT_FALSE(xr.MoreXRefsExistInFile());
    }
    sqlite3_close(db);
}

// ---- Merging ----

TEST_F(XrefsTest, CopyFromMergesDistinctPairs)
{
    // Holds one pair twice and the later verse first. The merged list therefore shows three
    // effects: repeats go, pairs found in both sets are kept once, and the rows are written again
    // in rising order.
    const QList<TBCVR> mine = {{B(1, 1, 3), B(2, 1, 1)}, {B(1, 1, 1), B(2, 1, 1)}, {B(1, 1, 3), B(2, 1, 1)}};
    const QList<TBCVR> theirs = {{B(1, 1, 1), B(2, 1, 1)}, {B(1, 1, 2), B(3, 1, 1, 4)}};
    const QStringList merged = {u"1.1.1 > 2.1.1"_s, u"1.1.2 > 3.1.1+4"_s, u"1.1.3 > 2.1.1"_s};
    enum Where { SameFile, SameFileOtherConnection, OtherFile, Itself };
    struct Case {
        const char* label;
        Where where;
        QStringList result;
    };
    const QList<Case> cases = {
            {"set of the same file", SameFile, merged},
            {"same file through another connection", SameFileOtherConnection, merged},
            {"set of another file", OtherFile, merged},
            {"the set itself", Itself, {u"1.1.1 > 2.1.1"_s, u"1.1.3 > 2.1.1"_s}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = Path(u"merge%1.xrefs.qvm"_s.arg(n++));
        TBXrefs target(path, true, u"Mine"_s, true, u"xrefs"_s);
        Insert(target, mine);
        std::unique_ptr<TBXrefs> source;
        switch (c.where) {
        case SameFile:
            // Shares the target's connection, so the target has to outlive it; being declared
            // first, it does. The next case reaches the same file through a connection of its own.
            source = std::make_unique<TBXrefs>(path, true, u"Theirs"_s, false, u"xrefs_1"_s, target.DB());
            source->CreateSchema();
            break;
        case SameFileOtherConnection:
            source = std::make_unique<TBXrefs>(path, true, u"Theirs"_s, true, u"xrefs_1"_s);
            break;
        case OtherFile:
            source = std::make_unique<TBXrefs>(path + u".src.xrefs.qvm"_s, true, u"Theirs"_s, true, u"xrefs"_s);
            break;
        case Itself:
            break;
        }
        if (source)
            Insert(*source, theirs);

        // With no source the set is merged with itself, which must remove its repeats without
        // losing a pair.
        target.CopyFrom(source ? *source : target);
        EXPECT_EQ(Pairs(target), c.result);
        EXPECT_EQ(Rows(target.DB(), u"select id from xrefs order by id"_s).size(), c.result.size());
        if (source) {
            QStringList unchanged;
            for (const TBCVR& p : theirs)
                unchanged << Fmt(p);
            EXPECT_EQ(Pairs(*source), unchanged);
        }
        // A merge has to leave nothing behind: no attached source_db, no temporary objects and no
        // tmp tables in the file.
        EXPECT_EQ(Rows(target.DB(), u"select name from pragma_database_list where name='source_db'"_s), QStringList());
        EXPECT_TRUE(Rows(target.DB(), u"select name from sqlite_temp_master"_s).isEmpty());
        EXPECT_TRUE(Rows(target.DB(), u"select name from sqlite_master where name like 'tmp%'"_s).isEmpty());
    }
}

TEST_F(XrefsTest, CopyFromAttachesAnyPathAndQuotesNames)
{
    // A folder name that would end a quoted SQL text or identifier, and a
    // set named by an SQL keyword: both work only when bound and quoted.
    const QString dir = FDir.filePath(u"it's \"odd\"; detach main; --"_s);
    ASSERT_TRUE(QDir().mkpath(dir));
    TBXrefs source(dir + u"/src.xrefs.qvm"_s, true, u"Theirs"_s, true, u"order"_s);
    Insert(source, {{B(40, 1, 1), B(41, 1, 1)}});
    const auto target = NewSet(u"quoted"_s, u"select"_s);
    Insert(*target, {{B(1, 1, 1), B(2, 1, 1)}});

    target->CopyFrom(source);
    EXPECT_EQ(Pairs(*target), (QStringList{u"1.1.1 > 2.1.1"_s, u"40.1.1 > 41.1.1"_s}));
    EXPECT_EQ(Rows(target->DB(), u"select name from pragma_database_list where name='source_db'"_s), QStringList());
}

TEST_F(XrefsTest, CopyFromThatFailsLeavesTheSetAsItWas)
{
    struct Case {
        const char* label;
        bool otherFile;
        std::function<void(TBXrefs& target, TBXrefs& source)> inject;
        QString error;
    };
    const QList<Case> cases = {
            {"the third insert of the refill fails, same file", false,
             [](TBXrefs& t, TBXrefs&) {
                 // Lets two inserts pass and stops the third. The merge yields four pairs, so it
                 // fails halfway through the refill, when the old rows are already gone and must
                 // be brought back.
                 Exec(t.DB(), u"create trigger fail_third before insert on xrefs when (select count(*) from xrefs) >= 2"
                              u" begin select raise(abort, 'injected'); end"_s);
             },
             u"injected"_s},
            {"the third insert of the refill fails, other file", true,
             [](TBXrefs& t, TBXrefs&) {
                 Exec(t.DB(), u"create trigger fail_third before insert on xrefs when (select count(*) from xrefs) >= 2"
                              u" begin select raise(abort, 'injected'); end"_s);
             },
             u"injected"_s},
            {"the other set vanished from its file", true,
             [](TBXrefs&, TBXrefs& s) { Exec(s.DB(), u"drop view xrefs_bcv; drop table xrefs"_s); }, u"no such table"_s},
            {"emptying the set fails", false,
             [](TBXrefs& t, TBXrefs&) {
                 Exec(t.DB(), u"create trigger keep before delete on xrefs"
                              u" begin select raise(abort, 'injected'); end"_s);
             },
             u"injected"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = Path(u"fail%1.xrefs.qvm"_s.arg(n++));
        TBXrefs target(path, true, u"Mine"_s, true, u"xrefs"_s);
        Insert(target, {{B(1, 1, 1), B(2, 1, 1)}, {B(1, 1, 2), B(2, 1, 1)}});
        TBXrefs source(c.otherFile ? path + u".src.xrefs.qvm"_s : path, true, u"Theirs"_s, true,
                       c.otherFile ? u"xrefs"_s : u"xrefs_1"_s);
        Insert(source, {{B(1, 1, 3), B(2, 1, 1)}, {B(1, 1, 4), B(2, 1, 1)}});
        // The damage follows the inserts, because the source needs its table to be filled, and
        // precedes the dump, because the planted trigger is part of what must stay unchanged.
        c.inject(target, source);
        const QStringList before = Dump(path);

        EXPECT_TRUE(Raised([&] { target.CopyFrom(source); }).contains(c.error));
        EXPECT_EQ(Dump(path), before);
        // The other file must be detached after a failure too, not just after a merge that works.
        EXPECT_EQ(Rows(target.DB(), u"select name from pragma_database_list where name='source_db'"_s), QStringList());
        EXPECT_TRUE(Rows(target.DB(), u"select name from sqlite_temp_master"_s).isEmpty());
    }
}

TEST_F(XrefsTest, CopyFromInsideABulkUpdate)
{
    const QString path = Path(u"nested.xrefs.qvm"_s);
    TBXrefs target(path, true, u"Mine"_s, true, u"xrefs"_s);
    // Sits on the target's connection, so a merge from it can join the open update. Its tables are
    // created before that update begins.
    TBXrefs sibling(path, true, u"Theirs"_s, false, u"xrefs_1"_s, target.DB());
    sibling.CreateSchema();
    TBXrefs stranger(Path(u"stranger.xrefs.qvm"_s), true, u"Other"_s, true, u"xrefs"_s);
    Insert(sibling, {{B(1, 1, 1), B(2, 1, 1)}});
    Insert(stranger, {{B(5, 1, 1), B(6, 1, 1)}});

    target.BeginUpdate();
    target.CopyFrom(sibling);  // a savepoint of the open transaction
    // Merging from another file is refused while the update is open. The refusal must not harm the
    // update: the sibling's pair is still there after EndUpdate.
    EXPECT_TRUE(Raised([&] { target.CopyFrom(stranger); }).contains(u"within a transaction"_s));
    target.EndUpdate();
    EXPECT_EQ(Rows(target.DB(), u"select name from pragma_database_list where name='source_db'"_s), QStringList());
    EXPECT_EQ(Pairs(target), QStringList{u"1.1.1 > 2.1.1"_s});
    target.CopyFrom(stranger);  // outside it, the same merge works
    EXPECT_EQ(Pairs(target), (QStringList{u"1.1.1 > 2.1.1"_s, u"5.1.1 > 6.1.1"_s}));
}

// ---- Statistics ----

TEST_F(XrefsTest, Statistics)
{
    const auto xr = NewSet(u"stats"_s);
    Insert(*xr, {
                        {B(1, 1, 1), B(40, 1, 1)},
                        {B(1, 1, 1), B(40, 1, 2)},
                        {B(1, 1, 1), B(40, 1, 3)},
                        {B(1, 1, 2), B(40, 1, 1)},
                        {B(1, 3, 5), B(40, 1, 1)},
                        {B(1, 3, 5), B(40, 1, 2)},
                        {B(2, 1, 1), B(40, 1, 1)},
                        {B(40, 1, 1), B(1, 1, 1)},
                        {B(66, 22, 21), B(1, 1, 1)},
                        {B(70, 1, 1), B(1, 1, 1)},  // a book no Bible has, written by a tool
                });

    // Place b - 1 belongs to book b, so Genesis with 3 + 1 + 2 rows has 6 at place 0. Book 70 has
    // no place in the list and is left out.
    QList<int> books(66, 0);
    books[0] = 6;
    books[1] = 1;
    books[39] = 1;
    books[65] = 1;
    EXPECT_EQ(xr->GetBooksWithXRefs(), books);

    struct NthCase {
        const char* label;
        std::function<int(int&)> op;
        int count;
        int found;  // the out value; 99 = left unchanged
    };
    // n starts at 0 and counts the chapters or verses that have rows, not chapter numbers: Genesis
    // has rows in chapters 1 and 3, so n = 1 finds chapter 3 with its two rows.
    const QList<NthCase> nth = {
            {"first chapter of Genesis", [&](int& o) { return xr->GetNChapterXrefCount(1, 0, o); }, 4, 1},
            {"second chapter of Genesis", [&](int& o) { return xr->GetNChapterXrefCount(1, 1, o); }, 2, 3},
            {"no third chapter", [&](int& o) { return xr->GetNChapterXrefCount(1, 2, o); }, 0, 99},
            {"negative n", [&](int& o) { return xr->GetNChapterXrefCount(1, -1, o); }, 0, 99},
            {"book without rows", [&](int& o) { return xr->GetNChapterXrefCount(3, 0, o); }, 0, 99},
            {"first verse of Genesis 1", [&](int& o) { return xr->GetNVerseXrefCount(1, 1, o, 0); }, 3, 1},
            {"second verse of Genesis 1", [&](int& o) { return xr->GetNVerseXrefCount(1, 1, o, 1); }, 1, 2},
            {"no third verse", [&](int& o) { return xr->GetNVerseXrefCount(1, 1, o, 2); }, 0, 99},
            {"verse of Revelation 22", [&](int& o) { return xr->GetNVerseXrefCount(66, 22, o, 0); }, 1, 21},
    };
    for (const NthCase& c : nth) {
        SCOPED_TRACE(c.label);
        // When there is no nth entry the count is 0 and the out value is not written, so a caller
        // must look at the count first.
        int out = 99;
        EXPECT_EQ(c.op(out), c.count);
        EXPECT_EQ(out, c.found);
    }

    struct CountCase {
        const char* label;
        int value;
        int expected;
    };
    const QList<CountCase> counts = {
            {"chapters of Genesis", xr->GetBookChaptersXRefCount(1), 2},
            {"chapters of Exodus", xr->GetBookChaptersXRefCount(2), 1},
            {"chapters of Leviticus", xr->GetBookChaptersXRefCount(3), 0},
            {"verses of Genesis 1", xr->GetChapterVersesXRefCount(1, 1), 2},
            {"verses of Genesis 3", xr->GetChapterVersesXRefCount(1, 3), 1},
            {"verses of Genesis 2", xr->GetChapterVersesXRefCount(1, 2), 0},
            {"most of one verse", xr->GetMaxXrefsForSingleVerse(), 3},
    };
    for (const CountCase& c : counts) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value, c.expected);
    }

    int tot = -1, bk = -1, ch = -1, vs = -1, ot = -1, nt = -1;
    xr->GetStats1(tot, bk, ch, vs);
    // Ten rows start in books 1, 2, 40, 66 and 70, in six chapters and seven verses. Book 70
    // counts here, but GetStats2 puts it in neither testament, so 7 + 2 makes nine and not ten.
    EXPECT_EQ(QList<int>({tot, bk, ch, vs}), QList<int>({10, 5, 6, 7}));
    xr->GetStats2(ot, nt);
    EXPECT_EQ(QList<int>({ot, nt}), QList<int>({7, 2}));
}

TEST_F(XrefsTest, StatisticsOfAnEmptySet)
{
    // Without rows the list still has 66 places, all 0, and the out values are set to 0 rather
    // than left at -1.
    const auto xr = NewSet(u"empty"_s);
    EXPECT_EQ(xr->GetBooksWithXRefs(), QList<int>(66, 0));
    EXPECT_EQ(xr->GetMaxXrefsForSingleVerse(), 0);
    EXPECT_EQ(xr->GetBookChaptersXRefCount(1), 0);
    int tot = -1, bk = -1, ch = -1, vs = -1, ot = -1, nt = -1;
    xr->GetStats1(tot, bk, ch, vs);
    EXPECT_EQ(QList<int>({tot, bk, ch, vs}), QList<int>({0, 0, 0, 0}));
    xr->GetStats2(ot, nt);
    EXPECT_EQ(QList<int>({ot, nt}), QList<int>({0, 0}));
}

// ---- Rendered links ----

TEST(XrefsRvTag, ParseXRefRvTag)
{
    struct Case {
        const char* label;
        QString text;
        TBCVR expected;
    };
    // The last link in the text wins, and what stands around it is ignored. Both numbers must be
    // ASCII digits and fit 32 bits: 4294967295 is accepted, while 4294967296 gives BCVR0 instead
    // of wrapping to 0.
    const QList<Case> cases = {
            {"a link", u"xr_XREF_16843008:721619458"_s, {TBCV(16843008u), TBCV(721619458u)}},
            {"the last of two", u"a_XREF_1:2 b_XREF_3:4 c"_s, {TBCV(3u), TBCV(4u)}},
            {"largest 32-bit values", u"_XREF_4294967295:0"_s, {TBCV(4294967295u), BCV0}},
            {"beyond 32 bits", u"_XREF_4294967296:1"_s, BCVR0},
            {"second number missing", u"_XREF_12:"_s, BCVR0},
            {"digits of another script", u"_XREF_\u0661:\u0662"_s, BCVR0},
            {"no link", u"hello"_s, BCVR0},
            {"empty", QString(), BCVR0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Fmt(TBXrefs::ParseXRefRvTag(c.text)), Fmt(c.expected));
    }
}

}  // namespace
