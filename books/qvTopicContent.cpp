/*
 * Reads, writes, restores and exports the topic contents of one module through its SQLite
 * database, following alias records whose bytes name another topic. Content reads unpack the
 * stored blob and hop from alias to target, with a set of visited ids that ends loops. Changes
 * made of several statements run inside RunTransaction, and what is held in memory about them is
 * updated after it has returned true. BackupOriginalContent has to run before an edit if the edit
 * is to be undone later. The free functions parse and build alias records, make file names for the
 * export and turn the links of a document into verse lines for the search.
 */
#include "qvTopicContent.h"

#include "qvBookServices.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvModuleFormat.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvSystem.h"
#include "qvVerseParsers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <sqlite3.h>

#include <cassert>

using namespace Qt::StringLiterals;

namespace {

#ifdef QV_FAULT_INJECTION
// Exists in builds with QV_FAULT_INJECTION alone and is shared by all topic contents of the
// program; TTopicContent::FaultSeam hands it out so that a hook can be set.
TFaultSeam<const QString&> g_faultSeam;
#endif

// Called between the steps of a transaction with the name of the step. A hook that throws here
// drives RunTransaction into its rollback branch; in other builds the call does nothing and the
// argument goes unused.
void Fault([[maybe_unused]] const QString& step)
{
#ifdef QV_FAULT_INJECTION
    g_faultSeam(step);
#endif
}

// Returns what follows key on the first line that starts with it: "anchor=" on the line
// "anchor=top" gives "top". An absent key and a key with nothing behind it both give an empty
// string.
QString MetaLineValue(const QString& text, const QString& key)
{
    // The two-character line end has to come first in the pattern; otherwise "\r\n" would split
    // twice and leave an empty line between the two halves.
    const QStringList lines = text.split(QRegularExpression(u"\r\n|\r|\n"_s));
    for (const QString& line : lines)
        if (line.startsWith(key))
            return line.mid(key.size());
    return QString();
}

// Accepts blanks around the number but nothing else, so " 12 " is read and "12a" is not. On
// failure out keeps its former value, which callers may rely on as a default.
bool ParseIntStrict(const QString& s, int& out)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// Matches a first line made of numbers, such as "-8 1 3": two groups of digits or hyphens, each
// followed by a blank, then the start of a third. GetContentTypeImpl uses it to recognise the type
// "rvf" from the bytes.
const QRegularExpression& RvfFirstLinePattern()
{
    static const QRegularExpression re(u"([0-9\\-]+\\s){2}[0-9\\-]"_s);
    return re;
}

// Matches an abbreviated verse reference such as "1Jo 3:16-18". The pattern is not anchored, so
// "John 3:16" passes too, by way of its part "ohn 3:16"; it decides whether parsing is worth
// trying, not what the reference is.
const QRegularExpression& PlainRefPattern()
{
    static const QRegularExpression re(u"\\d?\\w{1,3} \\d{1,3}:(\\d{1,3}-\\d{1,3}|\\d{1,3})"_s);
    return re;
}

// Pads with zeros to five digits, so 3 gives "00003" and exported names sort in topic order. A
// longer number is kept whole.
QString Pad5(int n) { return u"%1"_s.arg(n, 5, 10, QChar(u'0')); }

}  // namespace

// ---- Meta records ----

bool IsMetaRec(const QByteArray& raw) { return raw.startsWith(kMetaRecPrefix); }
bool IsMetaRec(const QString& text) { return text.startsWith(QLatin1String(kMetaRecPrefix)); }

// A record is valid when it has both a line "type=link" and a numeric "id=" line, in either order;
// unknown lines are skipped. When a key occurs twice, the last line counts.
TMetaRec ParseMetaRecord(const QString& text)
{
    TMetaRec rec;
    if (!IsMetaRec(text))
        return rec;
    const QStringList lines = text.split(QRegularExpression(u"\r\n|\r|\n"_s));
    bool idOk = false;
    for (const QString& line : lines) {
        if (line == u"type=link"_s)
            rec.Typ = mrtLink;
        else if (line.startsWith(u"id="_s))
            idOk = ParseIntStrict(line.mid(3), rec.LinkTopicID);
        else if (line.startsWith(u"anchor="_s))
            rec.LinkAnchor = line.mid(7);
    }
    rec.Valid = rec.Typ == mrtLink && idOk;
    // An id read from a record that is not a valid link is reset to 0, so that no caller can
    // follow it by mistake.
    if (!rec.Valid)
        rec.LinkTopicID = 0;
    return rec;
}

// The counterpart of ParseMetaRecord: target 12 with the anchor "top" gives the prefix,
// "type=link", "id=12" and "anchor=top" on lines of their own. The anchor must be a single line,
// because the reader splits at line ends.
QByteArray MakeMetaLinkRecord(int targetId, const QString& anchor)
{
    QString s = QLatin1String(kMetaRecPrefix) + u"\r\ntype=link\r\nid="_s + QString::number(targetId);
    if (!anchor.isEmpty())
        s += u"\r\nanchor="_s + anchor;
    return s.toUtf8();
}

bool IsUnsupportedRichText(const QString& contentType) { return contentType.compare(u"rvf"_s, Qt::CaseInsensitive) == 0; }

// Makes one folder or file name, not a path: separators are escaped too. A replaced character
// becomes a percent sign and its decimal code, so ":" gives "%58"; the percent sign itself is
// escaped as "%37", which keeps a subject containing "%58" apart from one containing ":".
QString SafeExportFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127 || u == u'%' || QStringView(u"\\/:*?\"<>|").contains(c))
            out += u'%' + QString::number(u);
        else
            out += c;
    }
    // Windows does not keep dots and blanks at the end of a name. Dropping them also reduces "."
    // and ".." to nothing, and the empty name then becomes "_".
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' ')))
        out.chop(1);
    // The limit counts the escaped text, so a name with many replaced characters keeps fewer of
    // its own.
    if (out.size() > 150)
        out.truncate(150);
    if (out.isEmpty())
        out = u"_"_s;
    return out;
}

// Keeps ASCII letters and digits, at most ten, so a type taken from the module cannot bring a dot
// or a separator into the file name: "../rtf" gives "rtf". A type with nothing usable gives "bin".
QString SafeExportExtension(const QString& contentType)
{
    QString ext;
    for (const QChar c : contentType)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            ext += c;
    ext.truncate(10);
    return ext.isEmpty() ? u"bin"_s : ext;
}

// ---- Verse-link text ----

void RefRangeToList(const TBCVR& range, const QString& linkNumberText, QStringList& list)
{
    // linkNumberText brings its own leading comma: book 43, chapter 3, verse 16 with ",2" gives
    // the line ",43.3.16,2".
    auto add = [&](int b, int c, int v) { list.append(u",%1.%2.%3%4"_s.arg(b).arg(c).arg(v).arg(linkNumberText)); };
    const TBCV from = range.fBCV, to = range.tBCV;
    // A range without an end, or one that ends where it begins, is a single verse.
    if (to.isZero() || to == from) {
        add(from.bi(), from.ci(), from.vi());
        return;
    }
    // A range that runs backwards adds no line.
    if (to < from)
        return;
    // Writes one line for each verse, across chapter and book borders. From 1.1.30 to 1.2.2 this
    // gives verse 30 up to the last verse of chapter 1, then 1.2.1 and 1.2.2.
    for (int b = from.bi(); b <= to.bi(); ++b) {
        const int firstC = b == from.bi() ? from.ci() : 1;
        const int lastC = b == to.bi() ? to.ci() : GlobalUtils::BkToChpCnt(b);
        for (int c = firstC; c <= lastC; ++c) {
            // The start verse holds for the very first chapter of the range alone. The book is
            // tested along with the chapter, because a chapter of the same number in a later book
            // has to begin at verse 1.
            const int firstV = (b == from.bi() && c == from.ci()) ? from.vi() : 1;
            const int lastV = (b == to.bi() && c == to.ci()) ? to.vi() : GlobalUtils::LstVsOfChp(b, c);
            for (int v = firstV; v <= lastV; ++v)
                add(b, c, v);
        }
    }
}

// The program supplies the reading of Bible links as a service. When the service is not set, or
// finds no range in the link, the list stays as it was.
void RefStrToList(const QString& link, const QString& linkNumberText, QStringList& list)
{
    const auto services = BookServices();
    if (!services->BibleLinkRange)
        return;
    const std::optional<TBCVR> range = services->BibleLinkRange(link);
    if (range)
        RefRangeToList(*range, linkNumberText, list);
}

// Gives one line per verse and link, then a line with the total number of links. Links that lead
// to no verse are counted as well, so a number is the link's position in the document: if the
// second of three links alone is a Bible link, to 43.3.16, the result is ",43.3.16,2" followed by
// the total 3.
QString MakeRefDataStr(const QList<TDocLink>& links)
{
    QStringList lines;
    int linkNo = 0;
    for (const TDocLink& link : links) {
        ++linkNo;
        const QString num = u","_s + QString::number(linkNo);
        if (link.target.startsWith(u"qv://bible"_s, Qt::CaseInsensitive)) {
            RefStrToList(link.target, num, lines);
        } else if (link.target.isEmpty() && link.text.size() < 20 && PlainRefPattern().match(link.text).hasMatch()) {
            // A link without a target is read from its text, if that is shorter than 20 characters
            // and looks like a reference. The ranges found are turned into Bible links and take
            // the same way as written ones, so both kinds give lines of the same form.
            TBCVRs ranges;
            QList<int> b, e;
            Utils::ParseVerseList5(link.text, ranges, b, e, 0, 0);
            for (const TBCVR& r : ranges)
                RefStrToList(u"qv://bible.*?id="_s + _BCVR2Str(r), num, lines);
        }
    }
    // Without a verse line the total is left out too, so a document without verse links yields an
    // empty string.
    if (lines.isEmpty())
        return QString();
    lines.append(QLatin1String(kTotalLinkCountPrefix) + QString::number(linkNo));
    return lines.join(u"\r\n"_s);
}

QList<TDocLink> CollectDocumentLinks(const QTextDocument& doc)
{
    // Blocks come in document order, table cells included; a link split into
    // several runs (a bold word inside it) is one item.
    QList<TDocLink> links;
    // True while the previous run of text belonged to the last link in the list. A run with the
    // same target then extends that link: "John " and a bold "3:16" become one link with the text
    // "John 3:16".
    bool open = false;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat fmt = frag.charFormat();
            if (!fmt.isAnchor()) {
                // Plain text between two links to the same target ends the first, so that they
                // count as two.
                open = false;
                continue;
            }
            const QString href = fmt.anchorHref();
            if (open && links.last().target == href) {
                links.last().text += frag.text();
            } else {
                links.append({href, frag.text()});
                open = true;
            }
        }
        // The end of a block ends the link as well; the same target in the next paragraph is a new
        // link with a number of its own.
        open = false;
    }
    return links;
}

// ---- TTopicContent ----

TTopicContent::~TTopicContent() { UnloadEmbeddedFonts(); }

#ifdef QV_FAULT_INJECTION
TFaultSeam<const QString&>& TTopicContent::FaultSeam() { return g_faultSeam; }
#endif

// Runs work between begin and commit and turns an exception from any of the three into false. Work
// reports failure by throwing a type derived from std::exception; leaving it early with return
// counts as success and commits what was done up to there. Changes to state in memory belong after
// the call, since a rollback does not undo them.
bool TTopicContent::RunTransaction(const std::function<void()>& work)
{
    const auto trace = [this](QStringView step, const std::exception& e) {
        debug(u"%1: topic transaction failed to %2: %3"_s.arg(FModule.Title(), step, QString::fromUtf8(e.what())));
    };
    try {
        FModule.BeginTransaction();
    } catch (const std::exception& e) {
        // Nothing was written yet; the caller's false reports the failure.
        trace(u"begin", e);
        return false;
    }
    try {
        work();
    } catch (const std::exception& e) {
        // Rolled back, so the module is as before; the caller's false says so.
        FModule.Rollback();
        trace(u"run", e);
        return false;
    }
    try {
        FModule.Commit();
    } catch (const std::exception& e) {
        // A failed commit rolls back; the caller's false reports the failure.
        trace(u"commit", e);
        return false;
    }
    return true;
}

// False covers both a topic without content and one that could not be read; ReadContentRaw keeps
// the two apart.
bool TTopicContent::GetContentRaw(int id, QByteArray& sRaw, bool FollowMetaLinks)
{
    return ReadContentRaw(id, sRaw, FollowMetaLinks) == TRead::Found;
}

TTopicContent::TRead TTopicContent::ReadContentRaw(int id, QByteArray& sRaw, bool FollowMetaLinks)
{
    QSet<int> seen;
    return GetContentRawImpl(id, sRaw, FollowMetaLinks, seen);
}

// Follows aliases by recursion, so if topic 5 names 9 and 9 names 12, the bytes of 12 come back.
// In a loop of 5 and 9 the second hop finds 5 already in seen and stops, and the record stored
// under 9 is returned as found.
TTopicContent::TRead TTopicContent::GetContentRawImpl(int id, QByteArray& sRaw, bool follow, QSet<int>& seen)
{
    seen.insert(id);
    try {
        // decompress is not a built-in SQL function; it must have been registered on this
        // connection before contents can be read.
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select decompress(data) from content where topic_id=?"_s);
        st.bind(1, id);
        // Without a content row sRaw keeps whatever the caller passed in.
        if (!st.next())
            return TRead::None;
        sRaw = sql_bytes(st, 0);
    } catch (const std::exception& e) {
        // Reported to the caller as unreadable: shown as empty, never taken
        // as an empty topic by a copy or a move.
        debug(u"%1: content of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(id),
                                                            QString::fromUtf8(e.what())));
        sRaw.clear();
        return TRead::Unreadable;
    }
    if (follow && IsMetaRec(sRaw)) {
        const TMetaRec rec = ParseMetaRecord(QString::fromUtf8(sRaw));
        if (rec.Valid && !seen.contains(rec.LinkTopicID)) {
            QByteArray target;
            const TRead r = GetContentRawImpl(rec.LinkTopicID, target, true, seen);
            if (r == TRead::Found) {
                sRaw = target;
                return r;
            }
            // An alias whose target is missing or unreadable must not pass off its own record as
            // content. The bytes are cleared and the caller learns the target's outcome.
            sRaw.clear();
            return r;
        }
    }
    return TRead::Found;
}

// Finds out where a content lies and whether it is larger than bound, without loading or unpacking
// a large one. In a chain where 5 names 9 and 9 names 12, contentID ends as 12, the last topic
// looked at, while linkedID stays 9, the first hop. Without an alias both equal id.
TTopicContent::TProbe TTopicContent::ProbeContent(int id, qsizetype bound)
{
    TProbe probe;
    probe.contentID = id;
    probe.linkedID = id;
    QSet<int> seen;
    int at = id;
    for (;;) {
        seen.insert(at);
        probe.contentID = at;
        QByteArray raw;
        try {
            // length() of a blob is answered without reading the blob.
            TSqlStmt size = TSqlStmt::Prepare(FModule.Db(), u"select length(data) from content where topic_id=?"_s);
            size.bind(1, at);
            if (!size.next()) {
                probe.read = TRead::None;
                return probe;
            }
            // This is the size as stored, before unpacking, and belongs to the topic in contentID.
            probe.storedBytes = sqlite3_column_int64(size.get(), 0);
            // A blob over the bound is reported as large at once; it is not unpacked and not
            // searched for an alias record.
            if (probe.storedBytes > bound) {
                probe.read = TRead::Found;
                probe.large = true;
                return probe;
            }
            TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select data from content where topic_id=?"_s);
            st.bind(1, at);
            if (!st.next()) {
                probe.read = TRead::None;
                return probe;
            }
            raw = sql_bytes(st, 0);
            if (IsCompressedBlob(raw.constData(), raw.size())) {
                // A content can be small as stored and large once unpacked, so the unpacking is
                // given the same bound. As long as whole is not set, the content is reported as
                // large and the partial bytes are dropped.
                bool whole = false;
                raw = DecompressPrefix(raw.constData(), raw.size() - qsizetype(COMPRESS_MAGIC.size()), bound, &whole);
                if (!whole) {
                    probe.read = TRead::Found;
                    probe.large = true;
                    return probe;
                }
            }
        } catch (const std::exception& e) {
            debug(u"%1: content of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(at),
                                                                QString::fromUtf8(e.what())));
            probe.read = TRead::Unreadable;
            return probe;
        }
        probe.read = TRead::Found;
        if (!IsMetaRec(raw))
            return probe;
        const TMetaRec rec = ParseMetaRecord(QString::fromUtf8(raw));
        // The anchor and linkedID describe the alias that was asked for; records further along the
        // chain do not replace them.
        if (at == id && rec.Valid) {
            probe.linkedID = rec.LinkTopicID;
            probe.anchor = rec.LinkAnchor;
        }
        // A broken record or a loop ends the walk on the alias itself, with read still saying
        // Found.
        if (!rec.Valid || seen.contains(rec.LinkTopicID))
            return probe;
        at = rec.LinkTopicID;
    }
}

QString TTopicContent::GetContentType(int id, bool FollowMetaLinks)
{
    QSet<int> seen;
    return GetContentTypeImpl(id, FollowMetaLinks, seen);
}

// Takes the type from the loaded topic if there is one, otherwise from the table row, and falls
// back to the module's own type when that leaves it empty. Commentaries keep their types in
// bible_refs, books in topics.
QString TTopicContent::GetContentTypeImpl(int id, bool follow, QSet<int>& seen)
{
    seen.insert(id);
    QString result;
    if (const TTopic* t = FModule.Topics().Find(id)) {
        result = t->ContentType;
    } else {
        try {
            TSqlStmt st = TSqlStmt::Prepare(FModule.Db(),
                                            IsCommentary() ? u"select content_type from bible_refs where topic_id = ?"_s
                                                           : u"select content_type from topics where id = ?"_s);
            st.bind(1, id);
            if (st.next()) {
                result = sql_UnicodeString(st, 0);
            } else if (IsCommentary()) {
                // A commentary topic without a row in bible_refs is typed by its first bytes: a
                // line of numbers, an RTF header or an alias record. Anything else leaves the
                // result empty.
                QByteArray raw;
                if (GetContentRaw(id, raw, follow)) {
                    // The line of numbers must end in a carriage return; without one the content
                    // is not considered as "rvf".
                    const qsizetype cr = raw.indexOf('\r');
                    if (cr >= 0 && RvfFirstLinePattern().match(QString::fromLatin1(raw.left(cr))).hasMatch())
                        result = u"rvf"_s;
                    else if (raw.startsWith("{\\rtf"))
                        result = u"rtf"_s;
                    else if (IsMetaRec(raw))
                        result = u"meta"_s;
                }
            }
        } catch (const std::exception& e) {
            // An unreadable row falls back to the module's type just below.
            debug(u"%1: content type of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(id),
                                                                     QString::fromUtf8(e.what())));
            result.clear();
        }
    }
    if (result.isEmpty())
        result = FModule.ContentType();
    // The type of an alias is that of its target, found by the same rules. A loop or an invalid
    // record leaves the answer at "meta".
    if (follow && result == u"meta"_s) {
        const TMetaRec rec = GetMetaRecord(id);
        if (rec.Valid && !seen.contains(rec.LinkTopicID))
            result = GetContentTypeImpl(rec.LinkTopicID, true, seen);
    }
    return result;
}

// Asks the stored row alone, not the loaded topic and not the module's default type as
// GetContentType does. A topic without a row is no alias.
bool TTopicContent::IsContentTypeMeta(int id)
{
    try {
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), IsCommentary()
                                                          ? u"select content_type from bible_refs where topic_id=?"_s
                                                          : u"select content_type from topics where id=?"_s);
        st.bind(1, id);
        return st.next() && sql_UnicodeString(st, 0) == u"meta"_s;
    } catch (const std::exception& e) {
        // A row that cannot be read is no alias; the topic is taken as it is.
        debug(u"%1: content type of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(id),
                                                                 QString::fromUtf8(e.what())));
        return false;
    }
}

// Writes the table first and the loaded topic afterwards, so a failed write cannot leave the two
// with different types.
bool TTopicContent::SetTopicContentType(int id, const QString& type)
{
    try {
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), IsCommentary()
                                                          ? u"update bible_refs set content_type=? where topic_id=?"_s
                                                          : u"update topics set content_type=? where id=?"_s);
        st.bind(1, type).bind(2, id).run();
    } catch (const std::exception& e) {
        // Nothing was stored and the loaded topic keeps its type; false says so.
        debug(u"%1: content type of topic %2 not stored: %3"_s.arg(FModule.Title(), QString::number(id),
                                                                   QString::fromUtf8(e.what())));
        return false;
    }
    if (TTopic* t = FModule.Topics().Find(id))
        t->ContentType = type;
    return true;
}

// Reads without following aliases, since following would return the target's bytes instead of the
// record. A topic without readable content gives an invalid record.
TMetaRec TTopicContent::GetMetaRecord(int id)
{
    QByteArray raw;
    if (!GetContentRaw(id, raw, false))
        return {};
    return ParseMetaRecord(QString::fromUtf8(raw));
}

// Goes one hop and no further. A topic that is not a valid alias gives its own id, so callers can
// use the result without a test.
int TTopicContent::GetLinkedTopicID(int id)
{
    const TMetaRec rec = GetMetaRecord(id);
    return rec.Valid ? rec.LinkTopicID : id;
}

// An empty string can mean no alias as well as an alias without an anchor.
QString TTopicContent::GetMetaLinkAnchor(int id)
{
    const TMetaRec rec = GetMetaRecord(id);
    return rec.Valid ? rec.LinkAnchor : QString();
}

// ---- Alias families ----

int TTopicContent::MainTopic(int id, bool StartCache)
{
    // Climbs to the topic that heads an alias family: the first one on the way up with a non-alias
    // among the children of its parent. If alias 20 lies under 10, and 10 lies under 3 beside an
    // ordinary topic, the climb passes 20, returns 10 and leaves 3 in FFamilyParent, which
    // CollectMetaLinks needs later. Here -1 stands for no family found yet.
    if (StartCache)
        FFamilyParent = -1;
    // Climbing stops at a parent seen before: a pid loop in the file ends.
    QSet<int> seen;
    int cur = id;
    while (!seen.contains(cur)) {
        seen.insert(cur);
        int parent = 0;
        try {
            TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select pid from topics where id=?"_s);
            st.bind(1, cur);
            if (!st.next())
                return cur;
            parent = sql_int(st, 0);
            bool nonAlias = false;
            // Looks at the whole set of siblings, the topic itself included, so an ordinary topic
            // is its own head at once.
            TSqlStmt ch = TSqlStmt::Prepare(FModule.Db(), u"select id, content_type from topics where pid=?"_s);
            ch.bind(1, parent);
            while (ch.next())
                if (!sql_UnicodeString(ch, 1).startsWith(u"meta"_s, Qt::CaseInsensitive))
                    nonAlias = true;
            if (nonAlias) {
                FFamilyParent = parent;
                return cur;
            }
        } catch (const std::exception& e) {
            // An unreadable parent ends the climb: the family is what was found.
            debug(u"%1: parent of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(cur),
                                                               QString::fromUtf8(e.what())));
            return cur;
        }
        if (parent == cur)
            return cur;
        cur = parent;
    }
    return cur;
}

// Collects the aliases of the family a topic belongs to and, with subSub, those below them. It
// depends on FFamilyParent as left by MainTopic. Database errors pass through to
// GetAllMetaLinkRecsForTopic, which keeps what is in recs by then.
void TTopicContent::CollectMetaLinks(int topicId, bool subSub, const QString& filter, TMetaLinkRecs& recs,
                                     QSet<int>& visited)
{
    if (visited.contains(topicId))
        return;
    visited.insert(topicId);
    int c = 0;
    {
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select pid from topics where id=?"_s);
        st.bind(1, topicId);
        if (st.next())
            c = sql_int(st, 0);
    }
    // The head of the family has its aliases as children; an alias has them as siblings. With 3 as
    // the family parent, topic 10 under 3 is searched at 10, and alias 20 under 10 is searched at
    // 10 as well, so both lead to the same list.
    if (c == FFamilyParent)
        c = topicId;
    // Ids of the aliases added by this call, whose children are searched next. An alias rejected
    // by the filter or found before is not entered, so its children are not reached through this
    // call.
    QList<int> handled;
    {
        TSqlStmt st = TSqlStmt::Prepare(
            FModule.Db(), u"select id, subject, content_type from topics where pid=? and content_type like ?"_s);
        st.bind(1, c).bind(2, u"meta%"_s);
        while (st.next()) {
            TMetaLinkRec r;
            r.MetaLinkID = sql_int(st, 0);
            r.MetaLinkPID = c;
            r.Subject = sql_UnicodeString(st, 1);
            QByteArray raw;
            // Read without following, because the anchor stands in the alias record and not in the
            // target. If the record cannot be read the anchor is empty, and a filter then rejects
            // the alias.
            if (GetContentRaw(r.MetaLinkID, raw, false))
                r.BkmAnchor = MetaLineValue(QString::fromUtf8(raw), u"anchor="_s);
            if (!filter.isEmpty() && !r.BkmAnchor.startsWith(filter, Qt::CaseInsensitive))
                continue;
            if (recs.contains(r))
                continue;
            recs.append(r);
            if (handled.isEmpty() || handled.last() != r.MetaLinkID)
                handled.append(r.MetaLinkID);
        }
    }
    if (!subSub)
        return;
    // The call for a child k looks up its parent e and lists the aliases under e, k among them.
    // The first child therefore brings in its siblings too, and the calls for the others find them
    // in recs already.
    for (int e : handled) {
        QList<int> kids;
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select id from topics where pid=? and content_type like ?"_s);
        st.bind(1, e).bind(2, u"meta%"_s);
        while (st.next())
            kids.append(sql_int(st, 0));
        for (int k : kids)
            CollectMetaLinks(k, true, filter, recs, visited);
    }
}

// The table topics holds the parent ids this search runs on, so a commentary gets an empty list.
// Call MainTopic first, so that FFamilyParent fits the topic.
TMetaLinkRecs TTopicContent::GetAllMetaLinkRecsForTopic(int TopicID, bool SetCache, bool SubSubTopics,
                                                        const QString& BkmAnchorPrefixFilter)
{
    if (IsCommentary())
        return {};
    const QString key = QString::number(TopicID) + BkmAnchorPrefixFilter;
    // One result is kept, that of the latest search made with SetCache; a call without it neither
    // uses nor replaces the cache. The separate flag lets an empty list count as a cached answer.
    if (SetCache && FMetaCacheSet && key == FMetaCacheKey)
        return FMetaCache;
    TMetaLinkRecs recs;
    QSet<int> visited;
    try {
        CollectMetaLinks(TopicID, SubSubTopics, BkmAnchorPrefixFilter, recs, visited);
    } catch (const std::exception& e) {
        // What was read stands; a damaged table gives fewer aliases.
        debug(u"%1: aliases of topic %2 not all read: %3"_s.arg(FModule.Title(), QString::number(TopicID),
                                                                QString::fromUtf8(e.what())));
    }
    if (SetCache) {
        FMetaCache = recs;
        FMetaCacheKey = key;
        FMetaCacheSet = true;
    }
    return recs;
}

// ---- Writing ----

bool TTopicContent::UpdateContent(int TopicID, const QByteArray& DataRaw)
{
    // Replaces an existing row or creates a new one, packed according to the module's flag so that
    // the row fits what the flag says. It opens no transaction and saves no original; both are up
    // to the caller.
    try {
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(),
                                        FModule.Compressed()
                                            ? u"replace into content(topic_id, data) values(?, compress(?))"_s
                                            : u"replace into content(topic_id, data) values(?, ?)"_s);
        st.bind(1, TopicID).bind(2, DataRaw).run();
    } catch (const std::exception& e) {
        // Nothing was written; the caller's false reports the failure.
        debug(u"%1: content of topic %2 not written: %3"_s.arg(FModule.Title(), QString::number(TopicID),
                                                               QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

namespace {
// SQLite refuses to vacuum inside a transaction. Both the module's own level and SQLite's
// autocommit state are checked, since a transaction begun directly on the connection would not
// show in the level.
void Vacuum(TModule& m)
{
    // Space only: never inside a transaction, and a failure loses nothing.
    if (m.Db() && m.TransactionLevel() == 0 && sqlite3_get_autocommit(m.Db()))
        sqlite3_exec(m.Db(), "vacuum;", nullptr, nullptr, nullptr);
}
}  // namespace

// Converts the contents and saved originals together with the stored flag, so a failure at any
// step leaves the module as it was. Setting the present value again succeeds without touching the
// database.
bool TTopicContent::SetCompressed(bool flag)
{
    if (flag == FModule.Compressed())
        return true;
    sqlite3* db = FModule.Db();
    const bool hasContent = sql_object_exists(db, u"content"_s);
    const bool hasOrig = ContentOrigExists();
    const QString value = flag ? u"1"_s : u"0"_s;
    const bool ok = RunTransaction([&] {
        // The conditions pick out rows not yet in the wanted form. A table with mixed rows thus
        // ends up uniform, and no row is packed twice.
        if (flag) {
            if (hasContent)
                sql_exec(db, u"update content set data=compress(data) where not compressed(data);"_s);
            Fault(u"content"_s);
            if (hasOrig)
                sql_exec(db, u"update content_orig set data=compress(data) where not compressed(data);"_s);
        } else {
            if (hasContent)
                sql_exec(db, u"update content set data=decompress(data) where compressed(data);"_s);
            Fault(u"content"_s);
            if (hasOrig)
                sql_exec(db, u"update content_orig set data=decompress(data) where compressed(data);"_s);
        }
        Fault(u"content_orig"_s);
        // Written in the same transaction as the rows, so the stored flag and the data change
        // together or not at all.
        WriteConfigValue(db, u"compressed"_s, value);
        Fault(u"config"_s);
    });
    if (!ok)
        return false;
    // The module learns of the new state after the commit; done earlier, a rollback would leave it
    // packing new contents against the stored flag.
    FModule.NoteCommittedProperty(u"compressed"_s, value);
    FModule.NoteCommittedCompressed(flag);
    Vacuum(FModule);
    return true;
}

// The same scheme as SetCompressed for the two search tables, either of which may be absent.
bool TTopicContent::SetCompressedSD(bool flag)
{
    sqlite3* db = FModule.Db();
    // When the flag is unchanged the tables are left alone and no vacuum runs, but the
    // configuration value is still written, so it is present afterwards in either case.
    const bool change = flag != FModule.CompressedSD();
    const QString value = flag ? u"1"_s : u"0"_s;
    const bool ok = RunTransaction([&] {
        if (change) {
            for (const QString& table : {u"content_search"_s, u"bible_link_search"_s}) {
                if (!sql_object_exists(db, table))
                    continue;
                // The table name is one of two fixed names, never data.
                sql_exec(db, flag ? u"update %1 set data=compress(data) where not compressed(data);"_s.arg(table)
                                  : u"update %1 set data=decompress(data) where compressed(data);"_s.arg(table));
                Fault(u"search"_s);
            }
        }
        WriteConfigValue(db, u"compressed.search.data"_s, value);
        Fault(u"config"_s);
    });
    if (!ok)
        return false;
    FModule.NoteCommittedProperty(u"compressed.search.data"_s, value);
    FModule.NoteCommittedCompressedSD(flag);
    if (change)
        Vacuum(FModule);
    return true;
}

// Drops both search tables in one transaction and then gives the space back to the file. Contents
// and saved originals are not touched.
bool TTopicContent::PrepareForDistribution()
{
    sqlite3* db = FModule.Db();
    const bool hasCS = sql_object_exists(db, u"content_search"_s);
    const bool hasBLS = sql_object_exists(db, u"bible_link_search"_s);
    const bool ok = RunTransaction([&] {
        if (hasCS)
            sql_exec(db, u"drop table content_search"_s);
        Fault(u"search"_s);
        if (hasBLS)
            sql_exec(db, u"drop table bible_link_search"_s);
    });
    if (!ok)
        return false;
    // Set to 0 for tables that were there, and after the commit, so a failed drop leaves the
    // module's values standing.
    if (hasCS)
        FModule.SetSearchIndexMem(0);
    if (hasBLS)
        FModule.SetSearchIndexRefMem(0);
    Vacuum(FModule);
    return true;
}

// ---- Originals ----

bool TTopicContent::ContentOrigExists()
{
    // Asked of the database once and remembered. The answer stays right because the functions here
    // empty content_orig but do not drop it, and BackupOriginalContent sets it to true on creating
    // the table.
    if (!FContentOrigExists)
        FContentOrigExists = sql_object_exists(FModule.Db(), u"content_orig"_s);
    return *FContentOrigExists;
}

// Saves bytes and type as they are before an edit. For an alias the topic it names is saved, since
// that one holds the content. A topic saved before keeps its first copy, so a restore goes back to
// the state before the first edit, not the latest.
bool TTopicContent::BackupOriginalContent(int TopicID)
{
    sqlite3* db = FModule.Db();
    const bool create = !ContentOrigExists();
    const int id = GetLinkedTopicID(TopicID);
    const bool ok = RunTransaction([&] {
        if (create)
            sql_exec(db, QString::fromLatin1(kSqlCreateContentOrig));
        TSqlStmt cnt = TSqlStmt::Prepare(db, u"select count(topic_id) from content_orig where topic_id=?"_s);
        cnt.bind(1, id);
        if (cnt.next() && sql_int(cnt, 0) > 0)
            return;  // the content from before the first edit stays
        // The bytes are copied as stored, packed or not. A topic without a content row adds
        // nothing, and the call still succeeds.
        TSqlStmt ins = TSqlStmt::Prepare(
            db, IsCommentary()
                    ? u"insert into content_orig(topic_id, data, content_type) select topic_id, data, "
                      "(select content_type from bible_refs where topic_id=?) from content where topic_id=?"_s
                    : u"insert into content_orig(topic_id, data, content_type) select topic_id, data, "
                      "(select content_type from topics where id=?) from content where topic_id=?"_s);
        ins.bind(1, id).bind(2, id).run();
    });
    // Set after the commit, because a rollback would undo the creation of the table along with the
    // copy.
    if (ok && create)
        FContentOrigExists = true;
    return ok;
}

// A saved original is what counts as a change; the bytes are not compared. A topic edited back to
// its old text is still reported as changed.
bool TTopicContent::IsContentChanged(int TopicID)
{
    if (!ContentOrigExists())
        return false;
    try {
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select count(topic_id) from content_orig where topic_id=?"_s);
        st.bind(1, TopicID);
        return st.next() && sql_int(st, 0) > 0;
    } catch (const std::exception& e) {
        // Without a readable original there is nothing to restore: unchanged.
        debug(u"%1: original of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(TopicID),
                                                             QString::fromUtf8(e.what())));
        return false;
    }
}

// False when the module has no table of originals or when the transaction fails. A topic without a
// saved row is left as it is and gives true.
bool TTopicContent::RestoreOriginalContent(int TopicID)
{
    if (!ContentOrigExists())
        return false;
    sqlite3* db = FModule.Db();
    const int id = GetLinkedTopicID(TopicID);
    // Carried out of the transaction so that the loaded topic gets its old type after the commit
    // and not before.
    bool had = false;
    QString restoredType;
    const bool ok = RunTransaction([&] {
        {
            TSqlStmt st = TSqlStmt::Prepare(db, u"select content_type from content_orig where topic_id=?"_s);
            st.bind(1, id);
            had = st.next();
            if (had)
                restoredType = sql_UnicodeString(st, 0);
        }
        if (!had)
            return;
        // Insert when the content row is gone, so the saved bytes never
        // vanish with the saved row.
        TSqlStmt::Prepare(db, u"insert or ignore into content(topic_id) values(?)"_s).bind(1, id).run();
        TSqlStmt::Prepare(db, u"update content set data=(select data from content_orig where topic_id=? limit 1) "
                              "where topic_id=?"_s)
            .bind(1, id)
            .bind(2, id)
            .run();
        Fault(u"content"_s);
        TSqlStmt::Prepare(db, IsCommentary() ? u"update bible_refs set content_type=(select content_type from "
                                               "content_orig where topic_id=? limit 1) where topic_id=?"_s
                                             : u"update topics set content_type=(select content_type from content_orig "
                                               "where topic_id=? limit 1) where id=?"_s)
            .bind(1, id)
            .bind(2, id)
            .run();
        Fault(u"restore"_s);
        // Deleted last, since both updates above read from this row.
        TSqlStmt::Prepare(db, u"delete from content_orig where topic_id=?"_s).bind(1, id).run();
    });
    if (!ok)
        return false;
    if (had)
        if (TTopic* t = FModule.Topics().Find(id))
            t->ContentType = restoredType;
    return true;
}

bool TTopicContent::RestoreOriginalContentAll()
{
    // Without a table of originals no content was changed, so everything is already restored.
    if (!ContentOrigExists())
        return true;
    sqlite3* db = FModule.Db();
    // The types are noted before the table is emptied, because the loaded topics are brought up to
    // date after the commit.
    QHash<int, QString> saved;
    const bool ok = RunTransaction([&] {
        {
            TSqlStmt st = TSqlStmt::Prepare(db, u"select topic_id, content_type from content_orig"_s);
            while (st.next())
                saved.insert(sql_int(st, 0), sql_UnicodeString(st, 1));
        }
        sql_exec(db, u"insert or ignore into content(topic_id) select topic_id from content_orig"_s);
        // The condition limits the update to topics that have an original; without it the inner
        // query would find nothing for the others and set their data to null.
        sql_exec(db, u"update content set data=(select data from content_orig where topic_id=content.topic_id) "
                     "where topic_id in (select topic_id from content_orig)"_s);
        Fault(u"content"_s);
        sql_exec(db, IsCommentary() ? u"update bible_refs set content_type=(select content_type from content_orig where "
                                      "topic_id=bible_refs.topic_id) where topic_id in (select topic_id from content_orig)"_s
                                    : u"update topics set content_type=(select content_type from content_orig where "
                                      "topic_id=topics.id) where id in (select topic_id from content_orig)"_s);
        Fault(u"restore"_s);
        sql_exec(db, u"delete from content_orig"_s);
    });
    if (!ok)
        return false;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (TTopic* t = FModule.Topics().Find(it.key()))
            t->ContentType = it.value();
    return true;
}

// Deletes the originals, so that the present contents can no longer be undone and IsContentChanged
// answers false for them. The empty table stays for later backups.
bool TTopicContent::MakePermanentAllUserFormatting()
{
    if (!ContentOrigExists())
        return true;
    return RunTransaction([&] { sql_exec(FModule.Db(), u"delete from content_orig"_s); });
}

// ---- Fonts ----

bool TTopicContent::GetPreserveFonts() const
{
    // A module without properties has nowhere to state a choice, and its fonts are kept. Otherwise
    // the value "1" alone means yes; a missing attribute means no.
    if (FModule.Props().isEmpty())
        return true;
    return FModule.GetAttribute(u"preserve.fonts"_s).trimmed() == u"1"_s;
}

bool TTopicContent::SetPreserveFonts(bool flag) { return FModule.SetAttribute(u"preserve.fonts"_s, flag ? u"1"_s : u"0"_s); }

// Adds to the list without emptying it first, so the result also tells true when the caller passed
// in names. Blank entries are dropped: "A, ,B" gives two names. A comma separates names and cannot
// be part of one.
bool TTopicContent::GetPreservedFonts(QStringList& list) const
{
    for (const QString& name : FModule.GetAttribute(u"preserve.fonts.list"_s).split(u',')) {
        const QString n = name.trimmed();
        if (!n.isEmpty())
            list.append(n);
    }
    return !list.isEmpty();
}

// The remembered list is replaced once the attribute is stored; if storing fails, PreserveFont
// goes on answering from the old one.
bool TTopicContent::SetPreservedFonts(const QStringList& list)
{
    if (!FModule.SetAttribute(u"preserve.fonts.list"_s, list.join(u',')))
        return false;
    FPreservedFonts = list;
    return true;
}

// Loads the list of names on first use and keeps it until SetPreservedFonts replaces it. Names are
// compared without regard to case.
bool TTopicContent::PreserveFont(const QString& fontName)
{
    if (FModule.Props().isEmpty())
        return true;
    if (!FPreservedFonts) {
        QStringList l;
        GetPreservedFonts(l);
        FPreservedFonts = l;
    }
    return FPreservedFonts->contains(fontName.trimmed(), Qt::CaseInsensitive);
}

void TTopicContent::CheckEmbeddedFonts()
{
    if (FEmbeddedChecked)
        return;
    // Set before the work begins, so a failed attempt is not repeated on the next call.
    FEmbeddedChecked = true;
    bool has = false;
    // The noted property answers without a look at the database; where it is absent, the presence
    // of the table fonts decides, and the answer is noted for the next time.
    if (FModule.HasAttribute(u"_cache.embedded.fonts"_s))
        has = FModule.GetAttribute(u"_cache.embedded.fonts"_s) == u"1"_s;
    else
        has = sql_object_exists(FModule.Db(), u"fonts"_s);
    FModule.NoteCommittedProperty(u"_cache.embedded.fonts"_s, has ? u"1"_s : u"0"_s);
    if (!has)
        return;
    try {
        TSqlStmt st = TSqlStmt::Prepare(FModule.Db(), u"select filename, data from fonts"_s);
        while (st.next()) {
            // The module's name is a name, never a path: only its base name is
            // used, and the file manager writes it into the cache folder.
            const QString base = QFileInfo(TFileManager::SafeCacheFilePath(sql_UnicodeString(st, 0))).fileName();
            if (base.isEmpty())
                continue;
            // Only fonts the file manager reports as installed enter FEmbeddedFonts, so unloading
            // does not remove one that this module failed to add.
            try {
                if (TFileManager::InstallEmbeddedFont(base, sql_bytes(st, 1)))
                    FEmbeddedFonts.append(base);
            } catch (const std::exception& e) {
                // One font that cannot be added must not keep the others
                // (or the module, which opens with this) from the reader;
                // the text then shows in a fallback font.
                debug(u"%1: embedded font %2 not installed: %3"_s.arg(FModule.Title(), base,
                                                                      QString::fromUtf8(e.what())));
            }
        }
    } catch (const std::exception& e) {
        // The last step of opening a module, documented as never raising:
        // a damaged fonts table leaves the fonts read so far installed.
        debug(u"%1: embedded fonts not read: %2"_s.arg(FModule.Title(), QString::fromUtf8(e.what())));
    }
}

// Emptying the list at the end makes a second call harmless. FEmbeddedChecked stays set, so
// CheckEmbeddedFonts does not install the fonts again afterwards.
void TTopicContent::UnloadEmbeddedFonts()
{
    for (const QString& name : std::as_const(FEmbeddedFonts)) {
        try {
            TFileManager::UninstallEmbeddedFont(name);
        } catch (const std::exception& e) {
            // Runs from the destructor: a font that stays added stays only
            // until the program ends, and the other fonts are still removed.
            debug(u"embedded font %1 not removed: %2"_s.arg(name, QString::fromUtf8(e.what())));
        }
    }
    FEmbeddedFonts.clear();
}

// ---- Export ----
//
// Names: flat, "order_00003 id_12 pid_4 subj_Intro.rtf"; with sub-folders
// one folder per ancestor, "00001_Part One", and "00003_Intro.rtf" (a topic
// with children gets a folder of its own, named the same way, holding its
// file). A commentary writes "<subject>.<ext>" flat. Subjects and types come
// from the module: each folder or file name is made safe on its own (no
// separators, no "..", no control characters), so every file lands inside
// the chosen folder; a file that exists already is left alone.

namespace {
bool WriteNewFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // NewOnly makes opening fail when the file exists, so the test and the creation are one step
    // and no other program can slip a file in between.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // A short write, as on a full disk, removes the partial file; left in place, it would also
    // block the name for the next export.
    if (f.write(data) != data.size()) {
        f.close();
        f.remove();
        return false;
    }
    // Written bytes may still sit in the buffer, so the flush has to succeed before the file
    // counts as written.
    return f.flush();
}
}  // namespace

// A commentary stops at the first file that cannot be written and returns false. A book notes the
// path and goes on, and the result stays true, so its caller has to look at failures to learn
// whether files are missing.
bool TTopicContent::ExportContent(const QString& Path, bool UseSubFolders, QStringList* failures)
{
    const QDir root(Path);
    if (Path.isEmpty() || !root.exists())
        return false;
    const TTopicList& list = FModule.Topics().Topics();
    const bool cmt = IsCommentary();
    auto fail = [&](const QString& where) {
        if (failures)
            failures->append(where);
    };
    for (int i = 0; i < list.Count(); ++i) {
        const TTopic* t = list.At(i);
        // Topics that exist in memory alone are left out, and so are aliases, whose content is
        // exported with the topic they name.
        if (!t || t->MemOnly || IsContentTypeMeta(t->id))
            continue;
        const QString ext = SafeExportExtension(GetContentType(t->id, true));
        QByteArray raw;
        GetContentRaw(t->id, raw, true);
        const QString subj = t->subject.trimmed();
        if (cmt) {
            QString name = subj;
            // The separators of a verse reference become dots first, so "John 3:16" is exported as
            // "John 3.16" and not in the escaped form SafeExportFileName would give it.
            for (QChar& c : name)
                if (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c))
                    c = u'.';
            name = SafeExportFileName(name) + u'.' + ext;
            if (!WriteNewFile(root.filePath(name), raw)) {
                fail(root.filePath(name));
                return false;
            }
            continue;
        }
        QString folder = root.path();
        QString name;
        if (!UseSubFolders) {
            // The subject is filled in last: a subject containing something like "%2" would
            // otherwise have that part replaced by the next value.
            name = SafeExportFileName(u"order_%1 id_%2 pid_%3 subj_%4"_s.arg(Pad5(t->order)).arg(t->id).arg(t->pid).arg(subj))
                   + u'.' + ext;
        } else {
            QStringList chain;
            // Climbs from the parent to the top and puts each ancestor in front, so the chain
            // reads from the outside in. The set of ids ends the climb if the parents form a loop.
            QSet<int> seen{t->id};
            for (const TTopic* p = FModule.Topics().Find(t->pid); p && !seen.contains(p->id);
                 p = FModule.Topics().Find(p->pid)) {
                seen.insert(p->id);
                chain.prepend(SafeExportFileName(Pad5(p->order) + u'_' + p->subject.trimmed()));
            }
            const QString own = SafeExportFileName(Pad5(t->order) + u'_' + subj);
            // A topic with children lies inside its own folder: "Part One" with order 1 goes to
            // "00001_Part One/00001_Part One.rtf", and its child "Intro" with order 3 to
            // "00001_Part One/00003_Intro.rtf".
            if (!t->Children.isEmpty())
                chain.append(own);
            for (const QString& part : chain)
                folder += u'/' + part;
            name = own + u'.' + ext;
            if (!QDir().mkpath(folder)) {
                fail(folder + u'/' + name);
                continue;
            }
        }
        if (!WriteNewFile(folder + u'/' + name, raw))
            fail(folder + u'/' + name);
    }
    return true;
}

// ---- Search texts ----

namespace {
// Reads RTF, or content of no stated type, which is taken as RTF; other types return false with
// the document untouched.
bool LoadRtf(const QByteArray& sRaw, const QString& ct, TRichDoc& doc)
{
    if (!(ct.isEmpty() || ct == u"rtf"_s))
        return false;
    QByteArray rtf;
    // A fragment without a header near its start gets one, so that the reader sees a document. The
    // brace added further down closes that group; a content with its own header ends with one
    // brace more, which the reader has to accept.
    if (!sRaw.left(50).contains("{\\rtf"))
        rtf = "{\\rtf1 ";
    rtf += sRaw;
    rtf += '}';
    TRtfReader().read(rtf, doc);
    return true;
}
}  // namespace

// Expects bytes already unpacked and the type of the content itself, not of an alias. Types other
// than RTF give an empty text.
QString TTopicContent::GetSearchText(const QByteArray& sRaw, const QString& ct)
{
    if (sRaw.isEmpty())
        return QString();
    try {
        TRichDoc doc;
        if (!LoadRtf(sRaw, ct, doc))
            return QString();
        return doc.toPlainText();
    } catch (const std::exception& e) {
        // Text that cannot be read gives the search nothing to match there.
        debug(u"Search text not made: "_s + QString::fromUtf8(e.what()));
        return QString();
    }
}

// Takes the same way as GetSearchText up to the document, then collects its links and turns them
// into verse lines instead of returning the text.
QString TTopicContent::GetSearchRefText(const QByteArray& sRaw, const QString& ct)
{
    if (sRaw.isEmpty())
        return QString();
    try {
        TRichDoc doc;
        if (!LoadRtf(sRaw, ct, doc))
            return QString();
        return MakeRefDataStr(CollectDocumentLinks(doc));
    } catch (const std::exception& e) {
        // Text that cannot be read gives the search no verse links to match.
        debug(u"Verse links for the search not made: "_s + QString::fromUtf8(e.what()));
        return QString();
    }
}

// Reads the prepared verse links from the search table and does not build them.
// PrepareForDistribution drops that table; the query then fails and the answer is empty.
QString TTopicContent::GetRefdataStr(int id)
{
    try {
        TSqlStmt st =
            TSqlStmt::Prepare(FModule.Db(), u"select decompress(data) from bible_link_search where topic_id=?"_s);
        st.bind(1, id);
        if (st.next())
            return QString::fromUtf8(sql_bytes(st, 0));
    } catch (const std::exception& e) {
        // Empty is the documented answer for a topic without verse links;
        // a row that cannot be read gives the search no links to match.
        debug(u"%1: verse links of topic %2 not read: %3"_s.arg(FModule.Title(), QString::number(id),
                                                                QString::fromUtf8(e.what())));
    }
    return QString();
}
