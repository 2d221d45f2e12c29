// Cross-reference sets: the RX tag parser, queries, edits, statistics and the
// merge of two sets.
//
// Ends and spans. A pair's target vi2 is a passage start whose span byte
// counts its further verses, and a TBCVR end of 0 means "the start itself".
// Both facts leak into the queries:
//   * a range asked for with an end of 0 is the start's verse alone, and the
//     bounds of every asked range are verses, not packed values: the lower
//     bound drops the start's span byte, the upper bound takes any span of
//     the end verse, so a passage starting at the last verse of the range
//     (John 3:16-18 asked for as John 3:16) is found;
//   * a row with vi2 = 0 (written by a tool, or by AddXRef(v, 0)) is the pair
//     (vi1, vi1): it matches pairs asked for as (v, 0) or (v, v), and its
//     target, for the reverse look-up, is vi1.
// Pair look-ups (Contains, DeleteSingle, the duplicate test of AddXRef)
// compare whole packed values, spans included, apart from that end rule.
//
// The merge. CopyFrom rebuilds the set from the distinct pairs of both sets
// through a TEMP table, all in one transaction, so the reader's set is never
// left empty or half-filled by a failure, and the scratch table never lands
// in the reader's file. A set of another file is reached by attaching that
// file under "source_db", its path bound as a value. A file attached inside
// a transaction stays locked, and cannot be detached, until that transaction
// ends; so the attachment wraps the merge's own transaction, and a merge
// from another file while a transaction is open is refused.
//
// Every value is bound; the only identifiers in the SQL are table names,
// checked by the TSQLTable constructor and written quoted.

#include "qvXrefs.h"

#include "qvDebug.h"
#include "qvPrompt.h"
#include "qvRegExHelper.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace {

// "<RX b.c.v>", "<RX b.c.v-v>", "<RX b.c.v+n>" (also "." and ":"), optionally
// followed by a blank and text. Groups: 2 book, 3 chapter, 4 verse, 5 the
// end part, 6 its operator, 7 its number, 8 the text after the blank.
constinit TLazyRegEx reXrefTag(uR"re((<\s*RX\s*(\d+)\.(\d+)\.(\d+)(([\-\+\.\:])(\d+))?(\ .*?)?\s*>))re", roNotEmpty);
// A cross-reference link of a rendered document: "..._XREF_<vi1>:<vi2>...".
constinit TLazyRegEx reRvTag(uR"re(.*_XREF_(\d+):(\d+).*)re", roNotEmpty);

const QString kConfig = QStringLiteral("config");
const QString kSourceDb = QStringLiteral("source_db");

// An ASCII decimal number of at most 10 digits; -1 for anything else
// (digits of other scripts match \d but are not numbers here).
qint64 AsciiNumber(const QString& s)
{
    if (s.isEmpty() || s.size() > 10)
        return -1;
    qint64 n = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The range a tag names, its span already in the start's low byte; the empty
// range (which _BCVRValid refuses) for a tag naming no place.
TBCVR RangeOfTag(const TMatch& m)
{
    const auto group = [&m](int i) { return m.GetSafeGroupInfo(i).Value; };
    try {
        TBCV from = _BCV(group(2), group(3), group(4));
        if (m.GetSafeGroupInfo(5).Index < 0)
            return {from, BCV0};
        // An end counts from the start verse, so a start without one (a
        // chapter, an unknown place) cannot have an end.
        const int fromIndex = _VerseFromBCV(from);
        if (fromIndex <= 0)
            return BCVR0;
        TBCV to;
        const QString op = group(6);
        if (op == u"-" || op == u".") {
            to = _BCV(group(2), group(3), group(7));
        } else {
            const qint64 n = AsciiNumber(group(7));
            const qint64 d = fromIndex + n;
            if (n < 0 || d <= 0 || d > VERSE_COUNT)
                return BCVR0;
            to = _BCV(int(d));
        }
        const int toIndex = _VerseFromBCV(to);
        if (toIndex > 0)
            from.setSpan(uint8_t(std::clamp(toIndex - fromIndex, 0, 255)));
        return {from, to};
    } catch (const EConvertError&) {
        return BCVR0;  // a number that is no ASCII decimal or exceeds 32 bits
    }
}

// Bounds of the verses of an asked range, as stored integers (see the top of
// this file).
std::pair<qint64, qint64> VerseBounds(const TBCVR& range)
{
    const TBCV to = range.tBCV.isZero() ? range.fBCV : range.tBCV;
    return {SQLBCV::ToDb(TBCV(range.fBCV.val & ~0xFFu)), SQLBCV::ToDb(TBCV(to.val | 0xFFu))};
}

// The end of an asked pair: 0 means the start.
TBCV PairEnd(const TBCVR& pair) { return pair.tBCV.isZero() ? pair.fBCV : pair.tBCV; }

// Matches the stored pair (?1, ?2), a stored vi2 of 0 standing for vi1.
const QString kPairWhere = QStringLiteral("vi1=?1 and (vi2=?2 or (vi2=0 and vi1=?2))");

// The other connection reaches the same database file (or is this one).
bool SameFile(sqlite3* a, sqlite3* b)
{
    if (a == b)
        return true;
    const char* fa = sqlite3_db_filename(a, "main");
    const char* fb = sqlite3_db_filename(b, "main");
    if (!fa || !fb || !*fa || !*fb)
        return false;
    const QString ca = QFileInfo(QFile::decodeName(fa)).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(QFile::decodeName(fb)).canonicalFilePath();
}

// Attaches a file as source_db for the life of the object.
class TSourceAttachment {
public:
    TSourceAttachment(sqlite3* db, const char* fileName) : FDB(db)
    {
        TSQLStatement st(db, QStringLiteral("attach database ? as ") + kSourceDb);
        // The name as the library gave it, byte for byte: no round trip
        // through UTF-16 for names that are not valid UTF-8.
        const int rc = sqlite3_bind_text(st.Handle(), 1, fileName, -1, SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw ESqlite3Exception(QStringLiteral("[%1]: %2").arg(rc).arg(QString::fromUtf8(sqlite3_errstr(rc))));
        st.Exec();
    }
    ~TSourceAttachment()
    {
        const QByteArray sql = (QStringLiteral("detach database ") + kSourceDb).toUtf8();
        sqlite3_exec(FDB, sql.constData(), nullptr, nullptr, nullptr);
    }
    TSourceAttachment(const TSourceAttachment&) = delete;
    TSourceAttachment& operator=(const TSourceAttachment&) = delete;

private:
    sqlite3* FDB;
};

}  // namespace

TBXrefs::TBXrefs(const QString& filePath, bool IsUserSet, const QString& description, bool OwnDb,
                 const QString& tableName, sqlite3* db)
    : TSQLTable(TSQLTableKind::Xrefs, filePath, description, OwnDb, tableName, db), FIsUserSet(IsUserSet)
{
}

TBXrefs::TBXrefs(const QString& filePath, const QString& description, bool OwnDb, const QString& tableName, sqlite3* db)
    : TBXrefs(filePath, true, description, OwnDb, tableName, db)
{
}

int TBXrefs::CountOf(const QString& sql, const QList<QVariant>& values) const
{
    TSQLStatement st(DB(), sql);
    st.BindAll(values);
    return st.Next() ? st.Int(0) : 0;
}

// ---- The tag parser ----

void TBXrefs::ParseAndAddData(TBCV bcv, const QString& text)
{
    if (!text.contains(u"RX"))
        return;
    TBCVs targets;
    QString badTags;
    for (const TMatch& m : reXrefTag->Matches(text)) {
        const TBCVR range = RangeOfTag(m);
        if (_BCVRValid(range))
            targets.append(range.fBCV);
        else
            badTags += m.GetSafeGroupInfo(1).Value + u'\r';
    }

    if (!targets.isEmpty()) {
        TSQLWriteTransaction tr(DB());
        TSQLStatement ins(DB(), QStringLiteral("insert into %1(vi1,vi2) values(?,?)").arg(TableIdent()));
        for (const TBCV target : std::as_const(targets)) {
            ins.Reset();
            ins.Bind(1, SQLBCV::ToDb(bcv)).Bind(2, SQLBCV::ToDb(target));
            ins.Exec();
        }
        tr.Commit();
    }

    if (!badTags.isEmpty() && !FIgnoreMoreErrors) {
        const QString msg = QStringLiteral("Invalid XREF(s) detected during indexing of ")
                            + QFileInfo(Path()).fileName() + QStringLiteral(": ") + badTags
                            + QStringLiteral("\rIt will be ignored\r\r")
                            + QStringLiteral("Would you like to ignore similar errors for this module?");
        // Unattended, the bad tags are skipped quietly from here on.
        FIgnoreMoreErrors = AskUser(msg, MB_YESNO, IDYES) == IDYES;
    }
}

// ---- Queries ----

TBCVRs TBXrefs::GetXRefs(const TBCVR& bcvr, bool reverseAlso) const
{
    const QString T = TableIdent();
    QString sql = QStringLiteral("select vi1, vi2 from %1 where (vi1>=?1 and vi1<=?2)").arg(T);
    if (reverseAlso)
        sql += QStringLiteral(" union all select vi1, vi2 from %1 where (vi2<>0 and vi2>=?1 and vi2<=?2)"
                              " or (vi2=0 and vi1>=?1 and vi1<=?2)")
                       .arg(T);
    sql += QStringLiteral(" order by vi1, vi2");

    TBCVRs result;
    // Asked for every chapter shown: kept prepared. A set whose table is
    // gone has no pairs.
    TSqlStmt st;
    try {
        st = KeptStatement(sql);
    } catch (const ESqlite3Exception&) {
        return result;
    }
    const auto [low, high] = VerseBounds(bcvr);
    sql_set_int64(st, 1, low);
    sql_set_int64(st, 2, high);
    try {
        while (sql_next(st))
            result.append(TBCVR{SQLBCV::FromDb(sqlite3_column_int64(st, 0)),
                                SQLBCV::FromDb(sqlite3_column_int64(st, 1))});
    } catch (const ESqlite3Exception&) {
        // The pairs read so far are kept; the reader hears why the rest is
        // missing, and the trace names the set.
        const QString error = QString::fromUtf8(sqlite3_errmsg(DB()));
        debug(QStringLiteral("cross references of %1 (%2): read failed: %3").arg(Path(), TableName(), error));
        NotifyUser(error);
    }
    return result;
}

bool TBXrefs::Contains(const TBCVR& bcvr) const
{
    return CountOf(QStringLiteral("select count(*) from %1 where %2").arg(TableIdent(), kPairWhere),
                   {SQLBCV::ToDb(bcvr.fBCV), SQLBCV::ToDb(PairEnd(bcvr))})
           > 0;
}

// ---- Edits ----

bool TBXrefs::AddXRef(TBCV v1, TBCV v2)
{
    TSQLWriteTransaction tr(DB());
    if (Contains(TBCVR{v1, v2}))
        return false;
    Exec(QStringLiteral("insert into %1(vi1,vi2) values(?,?)").arg(TableIdent()),
         {SQLBCV::ToDb(v1), SQLBCV::ToDb(v2)});
    tr.Commit();
    return true;
}

int TBXrefs::DeleteSingle(const TBCVR& bcvr)
{
    return Exec(QStringLiteral("delete from %1 where %2").arg(TableIdent(), kPairWhere),
                {SQLBCV::ToDb(bcvr.fBCV), SQLBCV::ToDb(PairEnd(bcvr))});
}

int TBXrefs::DeleteAllOfVerse(TBCV bcv)
{
    return Exec(QStringLiteral("delete from %1 where vi1=?").arg(TableIdent()), {SQLBCV::ToDb(bcv)});
}

int TBXrefs::DeleteAllOfChapter(TBCV bcv)
{
    const QString vi1 = QStringLiteral("vi1");
    return Exec(QStringLiteral("delete from %1 where %2=? and %3=?")
                        .arg(TableIdent(), SQLBCV::Book(vi1), SQLBCV::Chapter(vi1)),
                {int(bcv.bi()), int(bcv.ci())});
}

int TBXrefs::DeleteAllOfBook(TBCV bcv)
{
    return Exec(QStringLiteral("delete from %1 where %2=?").arg(TableIdent(), SQLBCV::Book(QStringLiteral("vi1"))),
                {int(bcv.bi())});
}

int TBXrefs::DeleteAll() { return Exec(QStringLiteral("delete from %1").arg(TableIdent())); }

void TBXrefs::DeleteSchema()
{
    const QString descKey = QStringLiteral("tables.") + TableName() + QStringLiteral(".description");
    TSQLWriteTransaction tr(DB());
    // The trigger goes with the view, the indexes with the table.
    Exec(QStringLiteral("drop view if exists %1").arg(TableIdent(QStringLiteral("_bcv"))));
    Exec(QStringLiteral("drop table if exists %1").arg(TableIdent()));
    if (sql_object_exists(DB(), kConfig))
        Exec(QStringLiteral("delete from config where (name=? and value=?) or name=? or name=?"),
             {QStringLiteral("table.xrefs"), TableName(), descKey, descKey + QStringLiteral(".localized")});
    tr.Commit();
}

bool TBXrefs::MoreXRefsExistInFile() const
{
    if (!sql_object_exists(DB(), kConfig))
        return false;
    return CountOf(QStringLiteral("select count(*) from config where name=?"), {QStringLiteral("table.xrefs")}) > 0;
}

// ---- The merge ----

void TBXrefs::CopyFrom(const TBXrefs& xrefs)
{
    // Both names were checked when the objects were made; the merge builds
    // SQL from them, so it does not rely on that alone.
    for (const QString& name : {TableName(), xrefs.TableName()})
        if (!IsValidTableName(name))
            throw ESqlite3Exception(QStringLiteral("Invalid table name: ") + QuoteIdent(name));

    sqlite3* db = DB();
    QString source = QuoteIdent(xrefs.TableName());
    std::optional<TSourceAttachment> attachment;
    if (!SameFile(db, xrefs.DB())) {
        // Inside an open transaction the attached file stays locked until
        // that transaction ends, so it could not be detached again.
        if (sqlite3_get_autocommit(db) == 0)
            throw ESqlite3Exception(
                    QStringLiteral("[%1]: cannot merge a set of another file within a transaction").arg(SQLITE_MISUSE));
        const char* fileName = sqlite3_db_filename(xrefs.DB(), "main");
        if (!fileName || !*fileName)
            throw ESqlite3Exception(QStringLiteral("The set %1 has no file to merge from").arg(xrefs.ID()));
        attachment.emplace(db, fileName);
        source = kSourceDb + u'.' + source;
    } else {
        source = QStringLiteral("main.") + source;
    }

    const QString T = TableIdent();
    TSQLWriteTransaction tr(db);
    sql_exec(db, QStringLiteral("drop table if exists temp.tmptable"));
    sql_exec(db, QStringLiteral("create temp table tmptable as select vi1, vi2 from %1").arg(source));
    sql_exec(db, QStringLiteral("insert into temp.tmptable select vi1, vi2 from %1").arg(T));
    sql_exec(db, QStringLiteral("delete from %1").arg(T));
    sql_exec(db, QStringLiteral("insert into %1(vi1, vi2) select distinct vi1, vi2 from temp.tmptable"
                                " order by vi1, vi2")
                         .arg(T));
    sql_exec(db, QStringLiteral("drop table temp.tmptable"));
    tr.Commit();
}

// ---- Statistics ----

QList<int> TBXrefs::GetBooksWithXRefs() const
{
    QList<int> counts(BOOK_COUNT, 0);
    TSQLStatement st(DB(), QStringLiteral("select %1, count(*) from %2 group by 1")
                                   .arg(SQLBCV::Book(QStringLiteral("vi1")), TableIdent()));
    while (st.Next()) {
        const int book = st.Int(0);
        // A row of a tool that names no book belongs to none.
        if (book >= 1 && book <= BOOK_COUNT)
            counts[book - 1] = st.Int(1);
    }
    return counts;
}

int TBXrefs::GetNChapterXrefCount(int bi, int n, int& ci) const
{
    if (n < 0)
        return 0;
    const QString vi1 = QStringLiteral("vi1");
    TSQLStatement st(DB(), QStringLiteral("select %1, count(*) from %2 where %3=? group by 1 order by 1"
                                          " limit -1 offset ?")
                                   .arg(SQLBCV::Chapter(vi1), TableIdent(), SQLBCV::Book(vi1)));
    st.BindAll({bi, n});
    if (!st.Next())
        return 0;
    ci = st.Int(0);
    return st.Int(1);
}

int TBXrefs::GetNVerseXrefCount(int bi, int ci, int& vi, int n) const
{
    if (n < 0)
        return 0;
    const QString vi1 = QStringLiteral("vi1");
    TSQLStatement st(DB(), QStringLiteral("select %1, count(*) from %2 where %3=? and %4=? group by 1 order by 1"
                                          " limit -1 offset ?")
                                   .arg(SQLBCV::Verse(vi1), TableIdent(), SQLBCV::Book(vi1), SQLBCV::Chapter(vi1)));
    st.BindAll({bi, ci, n});
    if (!st.Next())
        return 0;
    vi = st.Int(0);
    return st.Int(1);
}

int TBXrefs::GetBookChaptersXRefCount(int bi) const
{
    const QString vi1 = QStringLiteral("vi1");
    return CountOf(QStringLiteral("select count(distinct %1) from %2 where %3=?")
                           .arg(SQLBCV::Chapter(vi1), TableIdent(), SQLBCV::Book(vi1)),
                   {bi});
}

int TBXrefs::GetChapterVersesXRefCount(int bi, int ci) const
{
    const QString vi1 = QStringLiteral("vi1");
    return CountOf(QStringLiteral("select count(distinct %1) from %2 where %3=? and %4=?")
                           .arg(SQLBCV::Verse(vi1), TableIdent(), SQLBCV::Book(vi1), SQLBCV::Chapter(vi1)),
                   {bi, ci});
}

int TBXrefs::GetMaxXrefsForSingleVerse() const
{
    return CountOf(QStringLiteral("select coalesce(max(n), 0) from (select count(*) as n from %1 group by vi1)")
                           .arg(TableIdent()),
                   {});
}

void TBXrefs::GetStats1(int& tot, int& bkTot, int& chTot, int& vsTot) const
{
    const QString vi1 = QStringLiteral("vi1");
    const QString B = SQLBCV::Book(vi1), C = SQLBCV::Chapter(vi1), V = SQLBCV::Verse(vi1), T = TableIdent();
    TSQLStatement st(DB(), QStringLiteral("select count(*), count(distinct %1),"
                                          " (select count(*) from (select distinct %1, %2 from %4)),"
                                          " (select count(*) from (select distinct %1, %2, %3 from %4))"
                                          " from %4")
                                   .arg(B, C, V, T));
    st.Next();
    tot = st.Int(0);
    bkTot = st.Int(1);
    chTot = st.Int(2);
    vsTot = st.Int(3);
}

void TBXrefs::GetStats2(int& totOT, int& totNT) const
{
    const QString B = SQLBCV::Book(QStringLiteral("vi1"));
    TSQLStatement st(DB(), QStringLiteral("select coalesce(sum(%1 between 1 and ?1), 0),"
                                          " coalesce(sum(%1 between ?1 + 1 and ?2), 0) from %2")
                                   .arg(B, TableIdent()));
    st.BindAll({OT_BOOK_COUNT, BOOK_COUNT});
    st.Next();
    totOT = st.Int(0);
    totNT = st.Int(1);
}

// ---- Rendered links ----

TBCVR TBXrefs::ParseXRefRvTag(const QString& text)
{
    const TMatch m = reRvTag->Match(text);
    if (!m.Success())
        return BCVR0;
    const qint64 from = AsciiNumber(m.GetSafeGroupInfo(1).Value);
    const qint64 to = AsciiNumber(m.GetSafeGroupInfo(2).Value);
    if (from < 0 || to < 0 || from > qint64(UINT32_MAX) || to > qint64(UINT32_MAX))
        return BCVR0;
    return TBCVR{TBCV(uint32_t(from)), TBCV(uint32_t(to))};
}
