/*
 * Turns search words and verse ranges into SQLite statements over topic tables, runs them, and
 * puts the topic ids found in order. Words go from SplitTerms to PrepareSQL, and ranges from
 * RefEntries to PrepareRefSQL. ChooseQuery merges the two statements into one plan for RunQuery,
 * and SortResults can then order the hits by the topic tree. User text travels only as bound
 * parameters, so each builder must add them in the order of its question marks. The connection
 * must already have decompress, Locate and LocateRegEx registered, as SQLite has none of them
 * built in.
 */
#include "qvBookSearch.h"

#include "qvConst.h"
#include "qvFoldings.h"
#include "qvMarkSearch.h"
#include "qvTopicContent.h"
#include "uSearchBnfParser.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace BookSearch {

QStringList SplitTerms(const QString& input, TSearchType type)
{
    QString text = input;
    text.remove(u'\r');
    text.remove(u'\n');
    QStringList terms;
    if (text.isEmpty())
        return terms;
    if (type == stPhrase || type == stRegEx) {
        terms.append(text);
    } else {
        const QStringList pieces = text.split(u' ');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // Only the last empty piece is dropped. Blanks inside the text still give empty terms,
            // which BuildWhere skips: "a  b" becomes "a", "" and "b".
            if (i == pieces.size() - 1 && pieces[i].isEmpty())
                break;  // a blank at the end gives no piece
            terms.append(Foldings::RemoveQuotes(pieces[i]));
        }
    }
    for (QString& t : terms)
        t = Foldings::NormalizeCStr(t);
    return terms;
}

QString FoldTerm(const QString& term, const TSearchParamsRec& rec)
{
    return TaaSearchParser::AdjustDPC(term, rec.IgnoreDiacritics, rec.IgnorePunctuation, rec.IgnoreCase);
}

// Five digits in a fixed order: whole words, case, diacritics, punctuation, UTF-8 source. Ignoring
// case and diacritics only, on a UTF-8 source, gives "01101".
QString LocateFlags(const TSearchParamsRec& rec, bool sourceIsUtf8)
{
    const auto f = [](bool b) { return b ? u'1' : u'0'; };
    QString s;
    s += f(rec.WholeWords);
    s += f(rec.IgnoreCase);
    s += f(rec.IgnoreDiacritics);
    s += f(rec.IgnorePunctuation);
    s += f(sourceIsUtf8);
    return s;
}

TBookQuery BuildWhere(const QString& source, bool sourceIsUtf8, const QStringList& terms,
                      const TSearchParamsRec& rec)
{
    TBookQuery q;
    const QString flags = LocateFlags(rec, sourceIsUtf8);
    const QString joint = rec.SearchType == stAny ? u" OR "_s : u" AND "_s;
    for (const QString& term : terms) {
        // A regular expression is matched as written (the source is folded
        // by the flags; case by a caseless match).
        const QString what = rec.SearchType == stRegEx ? term : FoldTerm(term, rec);
        if (what.isEmpty())
            continue;  // an empty term would match nothing and sink "All words"
        if (!q.sql.isEmpty())
            q.sql += joint;
        q.sql += (rec.SearchType == stRegEx ? u"LocateRegEx("_s : u"Locate("_s) + source + u", ?)"_s;
        // Flags and term share one parameter, the five flag digits first, so each call has a
        // single question mark. A skipped term adds neither SQL nor parameter, which keeps the two
        // in step.
        q.params.append(flags + what);
    }
    return q;
}

TBookQuery PrepareSQL(bool isCommentary, const QStringList& terms, const TSearchParamsRec& rec)
{
    if (terms.isEmpty())
        return {};
    const TBookQuery c = BuildWhere(u"decompress(data)"_s, false, terms, rec);
    // An empty result here means that no term was usable. The subject condition below is built
    // from the same terms, so it needs no test of its own.
    if (c.isEmpty())
        return {};
    const QString sc = u"SELECT topic_id FROM content_search WHERE ("_s + c.sql + u")"_s;
    if (isCommentary) {
        if (!rec.Content)
            return {};
        return {u"SELECT a.topic_id FROM ("_s + sc + u") a, bible_refs b WHERE a.topic_id=b.topic_id "_s
                    u"ORDER BY bi, ci, fvi, tvi"_s,
                c.params};
    }
    const TBookQuery s = BuildWhere(u"subject"_s, true, terms, rec);
    const QString ss = u"SELECT id as topic_id FROM topics WHERE ("_s + s.sql + u")"_s;
    // UNION gives a topic found by both subject and content once. The subject parameters come
    // first because that SELECT does.
    if (rec.Content && rec.Subjects)
        return {ss + u" UNION "_s + sc, s.params + c.params};
    if (rec.Content)
        return {sc, c.params};
    if (rec.Subjects)
        return {ss, s.params};
    return {};
}

QStringList RefEntries(const TBCVRs& ranges)
{
    QStringList entries;
    // Each range is taken by value, so expanding a chapter leaves the caller's list unchanged.
    for (TBCVR r : ranges) {
        _BCVRExpandChapter(r);
        RefRangeToList(r, QString(), entries);
    }
    return entries;
}

namespace {

struct TEntry {
    int b = 0, c = 0, v = 0;
};

// Reads book, chapter and verse, with or without a leading comma: ",43.3.16" gives 43, 3 and 16.
// Parts after the third are ignored. A part that is no number still writes to out, so use out only
// when the result is true.
bool ParseEntry(const QString& e, TEntry& out)
{
    const QStringList parts = QStringView(e).mid(e.startsWith(u',') ? 1 : 0).toString().split(u'.');
    if (parts.size() < 3)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    out = {parts[0].toInt(&ok1), parts[1].toInt(&ok2), parts[2].toInt(&ok3)};
    return ok1 && ok2 && ok3;
}

QString Join(const QStringList& conds, const QString& joint)
{
    QString s;
    for (const QString& c : conds)
        s += (s.isEmpty() ? QString() : joint) + c;
    return s;
}

}  // namespace

TBookQuery PrepareRefSQL(bool isCommentary, bool hasRelRefs, const QStringList& refs, const TSearchParamsRec& rec)
{
    if (refs.isEmpty() || !rec.Content)
        return {};
    const QString joint = rec.SearchType == stAny ? u" OR "_s : u" AND "_s;
    QStringList link, key;
    QList<QVariant> linkParams, keyParams;
    for (const QString& e : refs) {
        TEntry t;
        if (!ParseEntry(e, t))
            continue;
        // SQLite's LIKE does not read a blob as text: the cast does.
        link.append(u"(CAST(decompress(data) AS TEXT) LIKE ? )"_s);
        // The closing comma keeps verse 1 from matching verse 16: "43.3.1," does not occur in
        // "43.3.16,".
        linkParams.append(u"%"_s + e + u",%"_s);
        if (isCommentary) {
            key.append(u"(bi=? AND ci=? AND fvi<=? AND tvi>=?)"_s);
            keyParams << t.b << t.c << t.v << t.v;
        } else {
            // Chapter and verse compared as one pair, within the book of the
            // range (a related range never leaves its book): 3:20-4:5 holds 3:25.
            key.append(u"(fbi=? AND (fci<<8)+fvi<=? AND (tci<<8)+tvi>=?)"_s);
            // Shifting the chapter by 8 bits leaves room for verses up to 255. In the example
            // above, 3:25 becomes 793, which lies between 788 (3:20) and 1029 (4:5).
            keyParams << t.b << ((t.c << 8) + t.v) << ((t.c << 8) + t.v);
        }
    }
    if (link.isEmpty())
        return {};
    const QString l = Join(link, joint);
    const QString k = Join(key, joint);
    if (isCommentary)
        return {u"SELECT a.topic_id AS topic_id FROM (SELECT topic_id FROM bible_link_search WHERE "_s + l
                    + u" UNION ALL SELECT topic_id FROM bible_refs WHERE "_s + k
                    + u") a JOIN bible_refs b ON a.topic_id = b.topic_id ORDER BY b.bi, b.ci, b.fvi, b.tvi"_s,
                linkParams + keyParams};
    const QString linkSql = u"SELECT topic_id FROM bible_link_search WHERE "_s + l;
    // The rel_refs table is named only when the caller says it is there. Otherwise the key
    // conditions and their parameters are both left out.
    if (hasRelRefs)
        return {u"SELECT a.topic_id AS topic_id FROM ("_s + linkSql
                    + u" UNION SELECT DISTINCT topic_id FROM rel_refs WHERE "_s + k
                    + u") a ORDER BY a.topic_id"_s,
                linkParams + keyParams};
    return {linkSql, linkParams};
}

// With both queries present, a topic counts as a hit when either finds it. DISTINCT in the final
// query removes those found twice.
TModuleQuery ChooseQuery(const TBookQuery& q, const TBookQuery& qr, bool isCommentary)
{
    TModuleQuery m;
    if (q.isEmpty() && qr.isEmpty())
        return m;
    if (q.isEmpty()) {
        m.query = qr;
        return m;
    }
    if (qr.isEmpty()) {
        m.query = q;
        return m;
    }
    // Both: the verse hits and the word hits gathered in a table of the
    // connection's temporary database, never in the module file. The two
    // statements run with their own parameters (RunQuery runs setup first).
    m.setup = {u"DROP TABLE IF EXISTS temp.blsearch_tmp"_s};
    TBookQuery create{u"CREATE TEMP TABLE blsearch_tmp AS "_s + qr.sql, qr.params};
    TBookQuery insert{u"INSERT INTO temp.blsearch_tmp "_s + q.sql, q.params};
    m.setupQueries = {create, insert};
    if (isCommentary)
        m.query = {u"SELECT DISTINCT t.topic_id FROM temp.blsearch_tmp t JOIN bible_refs b ON t.topic_id=b.topic_id "_s
                   u"GROUP BY t.topic_id ORDER BY MIN(b.bi), MIN(b.ci), MIN(b.fvi), MIN(b.tvi)"_s,
                   {}};
    else
        m.query = {u"SELECT DISTINCT * FROM temp.blsearch_tmp"_s, {}};
    return m;
}

namespace {

TSqlStmt Bound(sqlite3* db, const TBookQuery& q)
{
    TSqlStmt st = TSqlStmt::Prepare(db, q.sql);
    for (qsizetype i = 0; i < q.params.size(); ++i) {
        const QVariant& v = q.params[i];
        // Numbers must be bound as integers. The shifted chapter and verse sum is an expression
        // without type affinity, and SQLite ranks every integer below every text, so a text
        // parameter would make "<=" true for each row and ">=" for none.
        if (v.typeId() == QMetaType::Int)
            st.bind(int(i + 1), v.toInt());
        else
            st.bind(int(i + 1), v.toString());
    }
    return st;
}

}  // namespace

QString RefDataOf(sqlite3* db, int topicID)
{
    TSqlStmt st = TSqlStmt::Prepare(db, u"select decompress(data) from bible_link_search where topic_id=?"_s);
    st.bind(1, topicID);
    if (st.next())
        return QString::fromUtf8(sql_bytes(st, 0));
    return QString();
}

// All steps need the same connection, since the temporary table is visible to that one alone.
std::vector<TSearchRec> RunQuery(sqlite3* db, const TModuleQuery& mq, const QStringList& refs)
{
    std::vector<TSearchRec> out;
    if (mq.isEmpty())
        return out;
    for (const QString& s : mq.setup)
        sql_exec(db, s);
    for (const TBookQuery& s : mq.setupQueries)
        Bound(db, s).run();
    TSqlStmt st = Bound(db, mq.query);
    // Reading to the last row matters: SQLite refuses to drop a table that an unfinished SELECT is
    // still using.
    while (st.next())
        out.push_back({sql_int(st, 0), 0, {}});
    if (!mq.setup.isEmpty())
        sql_exec(db, u"DROP TABLE IF EXISTS temp.blsearch_tmp"_s);
    if (!refs.isEmpty() && sql_object_exists(db, u"bible_link_search"_s)) {
        for (TSearchRec& r : out)
            r.RefTopLinkTCnt = RefDataToLinkNos(refs, RefDataOf(db, r.TopicID), r.RefLinkNos);
    }
    return out;
}

void SortResults(sqlite3* db, std::vector<TSearchRec>& records)
{
    if (records.empty())
        return;
    struct TNode {
        int pid = 0;
        int relOrder = 0;
    };
    QHash<int, TNode> nodes;
    bool anyParent = false;
    {
        TSqlStmt st = TSqlStmt::Prepare(db, u"select id,pid,rel_order from topics"_s);
        while (st.next()) {
            const int pid = sql_int(st, 1);
            nodes.insert(sql_int(st, 0), {pid, sql_int(st, 2)});
            anyParent = anyParent || pid != 0;
        }
    }
    // Without any parent the list is flat, and the order of the query stays.
    if (!anyParent)
        return;
    // The key of a topic: its ancestors' rel_order values from the top down,
    // then its own. A parent seen already on the way up closes a cycle; the
    // walk stops there, as it does at a parent that is not a topic.
    QHash<int, std::vector<int>> keys;
    const auto keyOf = [&](int id) -> const std::vector<int>& {
        auto it = keys.find(id);
        if (it != keys.end())
            return *it;
        std::vector<int> path;
        QSet<int> seen;
        for (int cur = id; cur != 0 && !seen.contains(cur);) {
            seen.insert(cur);
            const auto n = nodes.constFind(cur);
            if (n == nodes.constEnd())
                break;
            path.push_back(n->relOrder);
            cur = n->pid;
        }
        std::reverse(path.begin(), path.end());
        // A topic with order 3 under a parent with order 2 gets the key {2, 3}, which sorts after
        // {2} and before {3}, so parents precede their children. An id absent from topics gets an
        // empty key and comes first.
        return *keys.insert(id, std::move(path));
    };
    // All keys are made before sorting, so the comparison's lookups never insert into the hash
    // while references to its values are in use.
    for (const TSearchRec& r : records)
        keyOf(r.TopicID);
    // The stable sort leaves topics with equal keys in query order.
    std::stable_sort(records.begin(), records.end(),
                     [&](const TSearchRec& a, const TSearchRec& b) { return keys[a.TopicID] < keys[b.TopicID]; });
}

}  // namespace BookSearch
