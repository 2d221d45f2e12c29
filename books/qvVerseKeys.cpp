/*
 * Answers which entry or topic of a module belongs to a Bible range, through SQL on `bible_refs`
 * for commentaries and on `rel_refs` for verse-synchronised books. The public look-ups branch on
 * the module type; for books, RelRefsStatement writes the clause for the range's level and
 * BookLookup widens the range until a record is found. Rows come back as TBCVR values with each
 * part clamped to a byte. Depending on the method, a database error is either raised again as
 * EVerseKeyError or traced and answered as no record. Between calls the object keeps the last
 * record id and one cached record list.
 */
#include "qvVerseKeys.h"

#include "qvDebug.h"
#include "qvSQLite3.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>

using namespace Qt::StringLiterals;

namespace {

// The statement with integer parameters bound in order.
TSqlStmt Bound(TSqlStmt q, const QList<int>& params)
{
    // SQLite numbers parameters from 1 while the list counts from 0. The values must stand in the
    // order of the question marks, so a clause added to a statement needs its value at the same
    // place in the list.
    for (int i = 0; i < params.size(); ++i)
        q.bind(i + 1, params[i]);
    return q;
}

// Prepared (raising when it does not) and bound.
TSqlStmt Query(sqlite3* db, const QString& sql, const QList<int>& params)
{
    return Bound(TSqlStmt::Prepare(db, sql), params);
}

// A look-up that answers "none" for a database error leaves the error in the
// trace.
void TraceDropped(const TModule& module, const char* method, const std::exception& e)
{
    debug(u"\"%1\" for module \"%2\": error taken as no record: %3"_s.arg(QLatin1String(method), module.Title(),
                                                                           QString::fromUtf8(e.what())));
}

// A plain cast would wrap: 256 from a damaged row would turn into 0, which here means no chapter
// or no verse. Clamping gives 255, and -1 gives 0.
uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A commentary row's range: to = (bi, ci, tvi) only for a verse range.
TBCVR EntryRange(int bi, int ci, int fvi, int tvi)
{
    TBCVR r{};
    r.fBCV = _BCV(Clamp8(bi), Clamp8(ci), Clamp8(fvi));
    if (tvi != 0)
        r.tBCV = _BCV(Clamp8(bi), Clamp8(ci), Clamp8(tvi));
    return r;
}

// `rel_refs` has no column for a to-book, so both ends take fbi. Unlike EntryRange, this fills the
// to part even when its chapter and verse are 0.
TBCVR RelRange(int fbi, int fci, int fvi, int tci, int tvi)
{
    TBCVR r{};
    r.fBCV = _BCV(Clamp8(fbi), Clamp8(fci), Clamp8(fvi));
    r.tBCV = _BCV(Clamp8(fbi), Clamp8(tci), Clamp8(tvi));
    return r;
}

// The rel_refs statement for a range at its level (book, chapter or verse),
// optionally for one topic; orderBy false leaves the ordering to the caller.
struct TRelSql {
    QString sql;
    QList<int> params;
};

// Text and parameters are built side by side so that they stay in step. A from chapter of 0 asks
// for book records, a from verse of 0 for chapter records whose chapters overlap the range, and
// anything else for records whose verses overlap it.
TRelSql RelRefsStatement(const TBCVR& r, int topicId, bool orderBy)
{
    TRelSql s;
    s.sql = u"select topic_id, fbi, fci, fvi, tci, tvi, id, topic_pos from rel_refs where "_s;
    if (topicId != 0) {
        s.sql += u" topic_id=? and "_s;
        s.params << topicId;
    }
    const int b = r.fbi(), fc = r.fci(), fv = r.fvi();
    // An empty to chapter means that the range stays in its from chapter; the to verse is
    // completed the same way below.
    const int tc = r.tci() ? r.tci() : fc;
    if (fc == 0) {
        s.sql += u"fbi=? and (fci=0 and tci=0 and fvi=0 and tvi=0) "_s;
        s.params << b;
    } else if (fv == 0) {
        s.sql += u"(fbi=?) and (?<=tci and ?>=fci) and (fvi=0 and tvi=0) "_s;
        s.params << b << fc << tc;
        if (orderBy) {
            s.sql += u"order by abs(fci-?) + abs(tci-?) "_s;
            s.params << fc << tc;
        }
    } else {
        const int tv = r.tvi() ? r.tvi() : fv;
        // Chapter and verse are packed into one number so that ranges across chapters compare in
        // reading order: 3:16 is 3*256+16 = 784 and 4:2 is 1026. The SQL must pack the same way,
        // with parentheses because + binds tighter than << in SQLite. Two ranges overlap when each
        // starts no later than the other ends.
        const int from = fc * 256 + fv, to = tc * 256 + tv;
        s.sql += u"(fbi=?) and (?<=tci and ?>=fci) and (?<=(tci<<8)+tvi and ?>=(fci<<8)+fvi) "_s;
        s.params << b << fc << tc << from << to;
        if (orderBy) {
            // The distances at both ends are added. For 3:16-18 (784 to 786) a record 3:16-17
            // scores 0+1 = 1 and a record 3:1-36 scores 15+18 = 33, so the first one wins. The to
            // value is bound first because the clause compares the ends first.
            s.sql += u"order by abs((tci<<8)+tvi-?) + abs((fci<<8)+fvi-?) "_s;
            s.params << to << from;
        }
    }
    return s;
}

}  // namespace

// An EQvException brings its own class name and message; any other exception is called "Exception"
// and gives its what() text. Since this never returns, callers can end in their catch block
// without a return value.
void TVerseKeys::Reraise(const char* method, const std::exception& e) const
{
    const auto* qe = dynamic_cast<const EQvException*>(&e);
    const QString cls = qe ? QString::fromLatin1(qe->ClassName()) : u"Exception"_s;
    const QString msg = qe ? qe->Message() : QString::fromUtf8(e.what());
    throw EVerseKeyError(u"\"%1\" method for module \"%2\" raised exception: %3: %4"_s.arg(QLatin1String(method),
                                                                                          FModule.Title(), cls, msg));
}

// Asks at the range's own level, then at wider ones. Each round zeroes the verse, or verse and
// chapter, so the loop ends after at most three queries: 3:16, chapter 3, the book. Where only the
// chapter fallback is forbidden, a verse goes straight to the book. On a miss matched and recordId
// stay as the caller set them.
int TVerseKeys::BookLookup(const TBCVR& range, int topicId, TBCVR& matched, int& recordId)
{
    TBCVR r = range;
    for (;;) {
        TRelSql s = RelRefsStatement(r, topicId, true);
        s.sql += u" limit 1"_s;
        TSqlStmt q = Query(Db(), s.sql, s.params);
        if (q.next()) {
            recordId = sql_int(q, 6);
            matched = RelRange(sql_int(q, 1), sql_int(q, 2), sql_int(q, 3), sql_int(q, 4), sql_int(q, 5));
            return sql_int(q, 0);
        }
        if (!FModule.NoFallbackToChapterComments() && r.fvi() != 0) {
            r.fBCV.setVi(0);
            r.tBCV.setVi(0);
        } else if (!FModule.NoFallbackToBookComments() && r.fci() != 0) {
            r.fBCV.setVi(0);
            r.tBCV.setVi(0);
            r.fBCV.setCi(0);
            r.tBCV.setCi(0);
        } else {
            return 0;
        }
    }
}

int TVerseKeys::CommentExists(const TBCVR& range, TBCVR& matched)
{
    matched = BCVR0;
    if (IsCommentary()) {
        const int B = range.fbi(), C = range.fci(), FV = range.fvi();
        const int TV = range.tvi() ? range.tvi() : FV;
        try {
            // OrderID ranks the candidates: in book 43 an entry at 3:16 has 43003016, the comment
            // on chapter 3 has 43003000 and the book comment 43000000. The clauses accept an entry
            // that holds the from verse or the to verse, or lies between them. An entry with tvi 0
            // accepts any from verse at or after its start, which is how the nearest earlier entry
            // is found.
            TSqlStmt q = Query(
                Db(),
                u"select topic_id, +fvi+ci*1000+bi*1000000 OrderID, bi,ci,fvi,tvi from bible_refs where bi=? and "
                "(ci=? or ci=0) and ((?>=fvi and (?<=tvi or tvi=0)) or (tvi<>0 and ?>=fvi and ?<=tvi) or "
                "(tvi<>0 and ?<=fvi and ?>=tvi) or (fvi=0)) order by OrderID desc limit 1"_s,
                {B, C, FV, FV, TV, TV, FV, TV});
            if (!q.next())
                return 0;
            matched = EntryRange(sql_int(q, 2), sql_int(q, 3), sql_int(q, 4), sql_int(q, 5));
            return sql_int(q, 0);
        } catch (const std::exception& e) {
            Reraise("CommentExists", e);
        }
    }
    // Reset before the verse.sync test, so a book look-up without a result leaves no older id
    // behind for LastRecordID. Commentary look-ups have returned above and do not touch it.
    FLastRecordID = 0;
    if (!FModule.IsVerseSync())
        return 0;
    try {
        return BookLookup(range, 0, matched, FLastRecordID);
    } catch (const std::exception& e) {
        Reraise("CommentExists", e);
    }
}

int TVerseKeys::CommentExists(const TBCVR& range)
{
    TBCVR matched;
    return CommentExists(range, matched);
}

QList<int> TVerseKeys::CommentsExist(const TBCVR& range, QStringList& Anchors)
{
    // Rows are laid over the verses in SQL order and the first one to reach a verse keeps it, so
    // the `order by` decides the winner: the earliest start for a commentary, the shortest passage
    // for a book. For verses 5-8, index 0 is verse 5 and index 3 is verse 8.
    const int FV = range.fvi(), TV = range.tvi();
    const int n = TV == 0 || TV < FV ? 1 : TV - FV + 1;
    QList<int> result(n, 0);
    Anchors = QStringList(n, QString());
    auto fill = [&](int fvi, int tvi, int id, const QString& anchor) {
        if (tvi < fvi || fvi < FV || tvi > TV)
            return;
        for (int v = fvi; v <= tvi; ++v) {
            const int i = v - FV;
            if (i >= 0 && i < n && result[i] == 0) {
                result[i] = id;
                Anchors[i] = anchor;
            }
        }
    };
    if (IsCommentary()) {
        try {
            // Asked for every chapter shown with related commentaries: the
            // module's own connection keeps it prepared.
            static const QString sql =
                u"select topic_id, -fvi+ci*1000+bi*1000000 OrderID, fvi,tvi from bible_refs where bi=? and ci=? "
                "and ((?>=fvi and ?<=tvi) or (?>=fvi and ?<=tvi) or (?<=fvi and ?>=tvi)) order by OrderID desc"_s;
            // With a connection of its own the look-up prepares a fresh statement there, because a
            // kept one belongs to the module's connection.
            TSqlStmt q = Bound(FDb ? TSqlStmt::Prepare(FDb, sql) : FModule.KeptQuery(sql),
                               {range.fbi(), range.fci(), FV, FV, TV, TV, FV, TV});
            while (q.next())
                fill(sql_int(q, 2), sql_int(q, 3), sql_int(q, 0), QString());
        } catch (const std::exception& e) {
            Reraise("CommentExists/2", e);
        }
        for (QString& a : Anchors)
            a.clear();
        return result;
    }
    if (!FModule.IsVerseSync())
        return result;
    try {
        // The statement comes without its own ordering since another `order by` is appended here.
        // A passage 3:5-6 (length 1) is thus laid before 3:1-10 (length 9).
        TRelSql s = RelRefsStatement(range, 0, false);
        s.sql += u" order by ((tci<<8)+tvi) - ((fci<<8)+fvi)"_s;
        TSqlStmt q = Query(Db(), s.sql, s.params);
        while (q.next()) {
            const QString pos = sql_UnicodeString(q, 7);
            // Only bookmark anchors count; another kind of position, or the bare prefix with no
            // name after it, is passed over.
            if (pos.size() <= 4 || !pos.startsWith(u"bkm:"_s))
                continue;
            fill(sql_int(q, 3), sql_int(q, 5), sql_int(q, 0), pos.mid(4));
        }
    } catch (const std::exception& e) {
        Reraise("TModule.CommentsExist", e);
    }
    return result;
}

TBCVR TVerseKeys::GetBCV(int id)
{
    if (IsCommentary()) {
        try {
            TSqlStmt q = Query(Db(), u"select bi,ci,fvi,tvi from bible_refs where topic_id=?"_s, {id});
            if (q.next())
                return EntryRange(sql_int(q, 0), sql_int(q, 1), sql_int(q, 2), sql_int(q, 3));
        } catch (const std::exception& e) {
            // The loaded topics still know the entry's range; only a title
            // line depends on it, so the reader is better served by that
            // than by an error.
            TraceDropped(FModule, "GetBCV", e);
        }
        // Reached after an error and also when `bible_refs` has no row for the id.
        if (const TTopic* t = FModule.Topics().Find(id))
            return t->bcvr;
        return BCVR0;
    }
    if (!FModule.IsVerseSync())
        return BCVR0;
    try {
        TSqlStmt q = Query(Db(), u"select fbi,fci,fvi,tci,tvi from rel_refs where topic_id=?"_s, {id});
        if (q.next())
            return RelRange(sql_int(q, 0), sql_int(q, 1), sql_int(q, 2), sql_int(q, 3), sql_int(q, 4));
    } catch (const std::exception& e) {
        // A range the file cannot give is no range: the topic is shown
        // without its verse.
        TraceDropped(FModule, "GetBCV", e);
    }
    return BCVR0;
}

QString TVerseKeys::GetTopicPos(int id, const TBCVR& range)
{
    if (IsCommentary() || !FModule.IsVerseSync())
        return QString();
    try {
        TBCVR matched;
        // A local id, so asking for an anchor leaves LastRecordID alone. As BookLookup may fall
        // back, the position can come from a chapter or book record of the topic.
        int recordId = 0;
        if (BookLookup(range, id, matched, recordId) == 0)
            return QString();
        TSqlStmt q = Query(Db(), u"select topic_pos from rel_refs where id=?"_s, {recordId});
        return q.next() ? sql_UnicodeString(q, 0) : QString();
    } catch (const std::exception& e) {
        // No anchor: the topic opens at its top instead of at the passage.
        TraceDropped(FModule, "GetTopicPos", e);
        return QString();
    }
}

TRelRefRecs TVerseKeys::GetAllRefRefRecsForTopic(int TopicID, const QString& TopicPosPrefixFilter)
{
    if (IsCommentary() || !FModule.IsVerseSync())
        return {};
    const QString key = QString::number(TopicID) + TopicPosPrefixFilter;
    if (FRecsCached && key == FRecsKey)
        return FRecs;
    TRelRefRecs recs;
    try {
        sqlite3* db = Db();
        QString sql = u"select id,topic_id,topic_pos,fbi,fci,fvi,tci,tvi from rel_refs where topic_id=?"_s;
        if (!TopicPosPrefixFilter.isEmpty())
            sql += u" and topic_pos like ?"_s;
        TSqlStmt st(db, sql);
        if (!st)
            return {};
        st.bind(1, TopicID);
        if (!TopicPosPrefixFilter.isEmpty())
            st.bind(2, TopicPosPrefixFilter + u'%');
        while (st.next()) {
            TRelRefRec r;
            r.ID = sql_int(st, 0);
            r.TopicID = sql_int(st, 1);
            r.TopicPos = sql_UnicodeString(st, 2);
            // With the filter "bkm:" the position "bkm:intro" is kept as "intro"; one no longer
            // than the filter keeps its text.
            if (!TopicPosPrefixFilter.isEmpty() && r.TopicPos.size() > TopicPosPrefixFilter.size())
                r.TopicPos = r.TopicPos.mid(TopicPosPrefixFilter.size());
            r.BCVR = RelRange(sql_int(st, 3), sql_int(st, 4), sql_int(st, 5), sql_int(st, 6), sql_int(st, 7));
            recs.append(r);
        }
    } catch (const std::exception& e) {
        // No records marks no passages in the topic; nothing is cached, so
        // the next call asks the file again.
        TraceDropped(FModule, "GetAllRefRefRecsForTopic", e);
        return {};
    }
    FRecs = recs;
    FRecsKey = key;
    FRecsCached = true;
    return recs;
}

int TVerseKeys::CommentExistExact(const TBCVR& range)
{
    if (!IsCommentary() || range.fBCV.isZero())
        return 0;
    // An entry row has one book and one chapter, so a range crossing either equals no row. An
    // empty to part, or one equal to from, asks for a single verse, which the file may hold with
    // tvi 0 or with tvi equal to fvi; the last query takes both.
    const bool hasTo = !range.tBCV.isZero();
    if (hasTo && (range.tbi() != range.fbi() || range.tci() != range.fci()))
        return 0;
    try {
        if (hasTo && range.tBCV != range.fBCV) {
            TSqlStmt q = Query(Db(),
                               u"select topic_id from bible_refs where bi=? and ci=? and fvi=? and tvi=?"_s,
                               {range.fbi(), range.fci(), range.fvi(), range.tvi()});
            return q.next() ? sql_int(q, 0) : 0;
        }
        TSqlStmt q = Query(Db(),
                           u"select topic_id from bible_refs where bi=? and ci=? and fvi=? and (tvi=fvi or tvi=0)"_s,
                           {range.fbi(), range.fci(), range.fvi()});
        return q.next() ? sql_int(q, 0) : 0;
    } catch (const std::exception& e) {
        // A link to an entry the file cannot look up is a link to no entry,
        // which the link already handles.
        TraceDropped(FModule, "CommentExistExact", e);
        return 0;
    }
}

int TVerseKeys::CommentExistsForVerse(const TBCVR& range, TBCVR& matched)
{
    matched = BCVR0;
    if (!IsCommentary())
        return 0;
    const int v = range.fvi();
    try {
        // Column 2 is 0 for a single-verse entry, so that comes first. Asked for verse 16, a range
        // 15-17 scores 17*2 = 34 and goes before 14-18 with 18*4 = 72.
        TSqlStmt q = Query(Db(),
                           u"select topic_id, tvi*(tvi-fvi), bi, ci, fvi, tvi from bible_refs where bi=? and ci=? and "
                           "(((tvi=fvi or tvi=0) and fvi=?) or (tvi<>0 and ?>=fvi and ?<=tvi)) order by 2 limit 1"_s,
                           {range.fbi(), range.fci(), v, v, v});
        if (!q.next())
            return 0;
        matched = EntryRange(sql_int(q, 2), sql_int(q, 3), sql_int(q, 4), sql_int(q, 5));
        return sql_int(q, 0);
    } catch (const std::exception& e) {
        Reraise("CommentExistForVerse", e);
    }
}
