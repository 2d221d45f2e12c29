#include "qvSearchIndex.h"

#include "qvBookIndexer.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvFolders.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvTextFormats.h"
#include "qvTopicContent.h"
#include "uUtils.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QThread>

#include <sqlite3.h>

#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kCS = u"content_search"_s;
const QString kBL = u"bible_link_search"_s;
// The build's own tables of collected rows (temporary: they live in the
// build connection's temporary database, never in the module file).
const QString kStageCS = u"qv_stage_content_search"_s;
const QString kStageBL = u"qv_stage_bible_link_search"_s;
// Topics read at a time: the module file is read-locked only for a slice,
// and a slice is held in memory decompressed. A commentary's chapter is
// tens of kilobytes of RTF: 256 of them were some 10 MB, which a build
// started with the program held from its first seconds (and its thread's
// heap kept after); 32 are about a megabyte.
constexpr int kSliceRows = 32;
const QString kLineRule = u"----------------------------------------------------------"_s;
const QString kCrLf = u"\r\n"_s;

std::atomic<int> g_rebuildIndexErrors{0};

#ifdef QV_FAULT_INJECTION
TFaultSeam<int> g_rowSeam;
#endif

void RowSeam([[maybe_unused]] int done)
{
#ifdef QV_FAULT_INJECTION
    g_rowSeam(done);
#endif
}

QString ExceptionText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvException*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

// Text in the system's code page, as the data-error log is written.
QByteArray ToSystemCodePage(const QString& s)
{
    if (g_CodePage == 65001 || g_CodePage <= 0)
        return s.toUtf8();
    QStringEncoder enc(QByteArray("windows-" + QByteArray::number(g_CodePage)).constData());
    if (!enc.isValid())
        return s.toUtf8();
    return enc.encode(s);
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return GlobalUtils::CommitWhole(f);
}

// The connection a routine works on: the module's own on the
// user-interface thread, otherwise one of its own, opened on first use and
// closed (rolling back whatever it left open) with the routine.
class TIndexConnection {
public:
    TIndexConnection(TModule& module, bool own) : FModule(module), FOwn(own) {}
    ~TIndexConnection()
    {
        if (FOwnDb)
            sqlite3_close_v2(FOwnDb);
    }
    TIndexConnection(const TIndexConnection&) = delete;
    TIndexConnection& operator=(const TIndexConnection&) = delete;

    bool Own() const { return FOwn; }
    sqlite3* Get()
    {
        if (!FOwn)
            return FModule.Db();
        if (!FOwnDb) {
            // sql_open would make a new empty file where the module was.
            if (!QFileInfo(FModule.DbPath()).isFile())
                throw ESqlite3Exception(u"Error opening database: the file is gone: "_s + FModule.DbPath());
            FOwnDb = sql_open(FModule.DbPath());
        }
        return FOwnDb;
    }

private:
    TModule& FModule;
    const bool FOwn;
    sqlite3* FOwnDb = nullptr;
};

// Drops one of the two search tables when it exists; a failure is written
// to the module's database-error file and answers false.
bool DropSearchTable(TModule& m, sqlite3* db, const QString& table)
{
    Q_ASSERT(table == kCS || table == kBL);
    try {
        if (sql_object_exists(db, table))
            sql_exec(db, u"drop table "_s + table);  // one of two fixed names
        return true;
    } catch (const std::exception& e) {
        m.DatabaseError(u"Unexpected error dropping table %1: %2"_s.arg(table, ExceptionText(e)));
        return false;
    }
}

int ConfigInt(sqlite3* db, const QString& name)
{
    bool ok = false;
    const int v = ReadConfigValue(db, name).value_or(QString()).trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool TableHasRows(sqlite3* db, const QString& table)
{
    Q_ASSERT(table == kCS || table == kBL);
    return sql_select_int(db, u"select count(*) from (select topic_id from %1 limit 1)"_s.arg(table), 0) > 0;
}

// Counts one failed background build of the file (not for a module that is
// merely being closed or a program that is closing).
void CountBuildFailure(const QString& path, int major, int minor)
{
    if (gModules)
        gModules->IdxErrIncrease(path, major, minor, TModule::kSearchIndexVer, TModule::kSearchIndexRefVer);
    ++g_rebuildIndexErrors;
    g_IndexSearchRebuildIndexError = true;
}

// ---- Converting one topic ----

struct TTopicText {
    bool loaded = false;   // the last attempt read the content
    int lines = 0;         // of the document after the last attempt
    int items = 0;
    bool haveMs = false;   // the last attempt had something to read
    QString plain;         // the plain text, when the document had a line
    QString errstr;        // the attempts, for the data-error log
    QString rtfRaw;        // what was read, for the log and the tolerance
    QString ct;            // the type of the last attempt
    bool failed = false;   // no attempt gave a usable document
};

class TTopicConverter {
public:
    TTopicConverter(bool dataErr, bool buildCS, bool buildBL)
        : FDataErr(dataErr), FBuildCS(buildCS), FBuildBL(buildBL),
          FHeader(_GenESWORDHeader(QString()).toUtf8())
    {
    }

    TRichDoc& Doc() { return FDoc; }

    // The attempts at one topic: RTF and the other editor's format in turn,
    // at most three, until the document has what the tables to build need.
    TTopicText Convert(const QByteArray& raw, const QString& contentType, int& errCount)
    {
        TTopicText t;
        t.ct = contentType;
        bool triedOnce = false, origCT = false;
        for (;;) {
            t.haveMs = false;
            t.loaded = true;
            t.lines = t.items = 0;
            t.plain.clear();
            if (t.ct != u"meta"_s) {
                if (t.ct.isEmpty() || t.ct == u"rtf"_s)
                    ReadRtf(raw, t);
                else if (t.ct == u"rvf"_s)
                    ReadRvf(raw, t);
            }
            if (!t.loaded)
                ++errCount;
            if (!t.haveMs)
                return t;  // nothing to read: no rows
            bool good = t.loaded && t.lines >= 1;
            if (!good)
                good = !FBuildCS;
            if (good) {
                if (t.loaded && t.items >= 1)
                    return t;
                if (!FBuildBL)
                    return t;
            }
            if (t.ct == u"rtf"_s && !triedOnce) {
                t.ct = u"rvf"_s;
                triedOnce = true;
            } else if (t.ct == u"rvf"_s && !triedOnce) {
                t.ct = u"rtf"_s;
                triedOnce = true;
            } else if (t.ct == u"rtf"_s && !origCT) {
                t.ct = u"rvf"_s;
                origCT = true;
            } else if (t.ct == u"rvf"_s && !origCT) {
                t.ct = u"rtf"_s;
                origCT = true;
            } else {
                t.failed = true;
                return t;
            }
            if (FDataErr)
                t.rtfRaw += u"\r\n\r\n ---RETRY---> \r\n"_s;
        }
    }

private:
    void ReadRtf(const QByteArray& raw, TTopicText& t)
    {
        if (FDataErr)
            t.rtfRaw += u"\r\n---RTF--->\r\n"_s;
        QByteArray ms;
        if (raw.left(50).contains("{\\rtf")) {
            ms = raw;
        } else {
            ms = FHeader + "\\fs20\\uc1 " + raw;
            t.errstr += u" | Added RTF Header"_s;
        }
        GlobalUtils::AppendMissingRTFBraces(ms);
        if (FDataErr)
            t.rtfRaw += QString::fromUtf8(ms);
        FDoc.clear();
        t.errstr += u" | (RTF)"_s;
        t.haveMs = !ms.isEmpty();
        try {
            FReader.read(ms, FDoc);
            t.loaded = !ms.isEmpty();
        } catch (const std::exception& e) {
            t.loaded = false;
            t.errstr += u" | "_s + ExceptionText(e);
        }
        Measure(t);
    }

    // The other editor's native format is not readable here: the attempt
    // fails, and the retry goes back to RTF.
    void ReadRvf(const QByteArray& raw, TTopicText& t)
    {
        if (FDataErr)
            t.rtfRaw += u"\r\n---RVF--->\r\n"_s;
        t.rtfRaw += QString::fromUtf8(raw);
        FDoc.clear();
        t.errstr += u" | (RVF) | "_s + QString::fromLatin1(kUnsupportedRichTextNote);
        t.haveMs = !raw.isEmpty();
        t.loaded = false;
    }

    void Measure(TTopicText& t)
    {
        t.items = FDoc.root().itemCount();
        t.lines = t.items > 0 ? FDoc.blockCount() : 0;
        if (t.lines >= 1 && FBuildCS) {
            // Pictures and other objects stand in the text as one mark
            // each; the search has no use for them.
            t.plain = FDoc.toPlainText();
            t.plain.remove(QChar(QChar::ObjectReplacementCharacter));
        }
    }

    const bool FDataErr, FBuildCS, FBuildBL;
    const QByteArray FHeader;
    TRichDoc FDoc;
    TRtfReader FReader;
};

// ---- Reading the topics ----

struct TTopicRow {
    int id = 0;
    QByteArray raw;
    QString ct;
};

// The statement that reads a slice of topics after a given id: id, the
// decompressed data and the topic's own content type (NULL when it has
// none); hidden topics are left out when the module hides topics.
QString TopicSliceSql(sqlite3* db, bool hiddenTopics)
{
    QString type = u"null"_s;
    if (sql_column_exists(db, u"topics"_s, u"content_type"_s))
        type = u"(select t.content_type from topics t where t.id = c.topic_id)"_s;
    else if (sql_column_exists(db, u"bible_refs"_s, u"content_type"_s))
        type = u"(select r.content_type from bible_refs r where r.topic_id = c.topic_id limit 1)"_s;
    QString sql = u"select c.topic_id, decompress(c.data), %1 from content c"_s.arg(type);
    if (hiddenTopics) {
        sql += u" where c.topic_id > ?1 and not exists (select 1 from topics_flags f"
               " where f.id = c.topic_id and f.hidden = 1)"_s;
    } else {
        sql += u" where c.topic_id > ?1"_s;
    }
    return sql + u" order by c.topic_id limit ?2"_s;
}

// Each row is decompressed as it is read, and a slice of a large module is
// megabytes of text: the read stops at the first row after stop() says so,
// so that a close is not held for a whole slice.
QList<TTopicRow> ReadSlice(sqlite3* db, const QString& sql, int afterId, const std::function<bool()>& stop)
{
    QList<TTopicRow> rows;
    TSqlStmt st = TSqlStmt::Prepare(db, sql);
    st.bind(1, afterId);
    st.bind(2, kSliceRows);
    while (!stop() && st.next())
        rows.append({sql_int(st, 0), sql_bytes(st, 1), sql_UnicodeString(st, 2)});
    return rows;
}

// ---- The build ----

struct TBuild {
    TBuild(TModule& module, TIndexConnection& connection, bool background)
        : m(module), conn(connection), bg(background)
    {
    }
    TModule& m;
    TIndexConnection& conn;
    bool bg;
    // What the routine reads of the module, taken once at its start.
    QString path, title, titleS, abbrevAmp, moduleCT;
    int major = 0, minor = 0;
    quint64 serial = 0;
    bool compressedSD = false, hiddenTopics = false;
};

void Notice(bool bg, const std::function<void()>& f)
{
    if (!bg)
        f();
    else if (g_IndexSearchShowStatus)
        RunOnUiThread(f);
}

void WriteDataErrorLog(const TBuild& b, QStringList list)
{
    if (list.isEmpty())
        return;
    list.prepend(b.title);
    WriteFileBytes(GetAppCacheFolder() + b.titleS + u".searchidxerrors"_s,
                   ToSystemCodePage(list.join(kCrLf) + kCrLf));
}

// The failure of a background build: what was built of the tables goes,
// and the file's failure is counted.
void GiveUpBackgroundBuild(TBuild& b, sqlite3* db)
{
    const auto drop = [&](const QString& table, int flag) {
        return flag != 0 || DropSearchTable(b.m, db, table);
    };
    if (drop(kCS, b.m.SearchIndexMem()))
        drop(kBL, b.m.SearchIndexRefMem());
    CountBuildFailure(b.path, b.major, b.minor);
}

void RunBuild(TBuild& b, bool csExisted, bool blExisted)
{
    TModule& m = b.m;
    sqlite3* db = b.conn.Get();

    if (m.SearchIndexMem() == 0 && csExisted && !DropSearchTable(m, db, kCS)) {
        if (b.bg)
            CountBuildFailure(b.path, b.major, b.minor);
        return;
    }
    if (m.SearchIndexRefMem() == 0 && blExisted && !DropSearchTable(m, db, kBL)) {
        if (b.bg)
            CountBuildFailure(b.path, b.major, b.minor);
        return;
    }
    if (b.bg && gModules
        && gModules->HasTooManyIdxErrs(b.path, b.major, b.minor, TModule::kSearchIndexVer, TModule::kSearchIndexRefVer))
        return;

    const bool dataErr = g_IndexSearchDataErrorBool;
    QFile::remove(GetAppCacheFolder() + b.titleS + u".searchidxerrors"_s);
    QStringList errorList;

    const QString starting = IndexMessage("rc_bookview_idx_starting", {b.abbrevAmp});
    Notice(b.bg, [starting] { IndexNoticeLongOperation(starting); });
    // The notice ends on every way out of the build.
    struct TEndNotice {
        bool bg;
        ~TEndNotice() { Notice(bg, [] { IndexNoticeEndLongOperation(); }); }
    } endNotice{b.bg};

    if (m.SearchIndexMem() == 0 || !sql_object_exists(db, kCS)) {
        sql_exec(db, u"create table if not exists content_search(topic_id integer primary key, data blob)"_s);
        m.SetSearchIndexMem(0);
    }
    if (m.SearchIndexRefMem() == 0 || !sql_object_exists(db, kBL)) {
        sql_exec(db, u"create table if not exists bible_link_search(topic_id integer primary key, data text)"_s);
        m.SetSearchIndexRefMem(0);
    }
    const bool buildCS = m.SearchIndexMem() == 0;
    const bool buildBL = m.SearchIndexRefMem() == 0;

    const int total = sql_select_int(db, u"select count(topic_id) from content"_s, 0);
    RunOnUiThread([total] { g_miniProgTotal = total; });
    const qint64 secsBetweenUpdates = g_TwoThreadSearchIdx ? 10000 : 2000;
    const QString param = b.compressedSD ? u"compress(?)"_s : u"?"_s;

    // The rows are collected apart and copied into the module at the end.
    const auto dropStages = [db] {
        sqlite3_exec(db, "drop table if exists temp.qv_stage_content_search", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "drop table if exists temp.qv_stage_bible_link_search", nullptr, nullptr, nullptr);
    };
    dropStages();
    struct TDropStages {
        std::function<void()> f;
        ~TDropStages() { f(); }
    } dropStagesAtEnd{dropStages};
    sql_exec(db, u"create temp table %1(topic_id integer primary key, data blob)"_s.arg(kStageCS));
    sql_exec(db, u"create temp table %1(topic_id integer primary key, data text)"_s.arg(kStageBL));
    const QString insertCS = u"insert or replace into temp.%1(topic_id, data ) values (?,%2)"_s.arg(kStageCS, param);
    const QString insertBL = u"insert or replace into temp.%1(topic_id, data ) values (?,%2)"_s.arg(kStageBL, param);

    if (total > 0) {
        if (!b.bg) {
            IndexNoticeLongOperation(IndexMessage("rc_bookview_idx_progress", {b.abbrevAmp, u"0"_s}));
        } else if (g_IndexSearchShowStatus) {
            const QString text = IndexMessage("rc_bookview_idx_progress_v2", {b.abbrevAmp});
            RunOnUiThread([total, text] {
                g_miniProgTotal = total;
                IndexNoticeLongOperation(text);
                IndexNoticeMiniProgress(0);
            });
        }
    }

    TTopicConverter conv(dataErr, buildCS, buildBL);
    const QString sliceSql = TopicSliceSql(db, b.hiddenTopics);
    bool ok = true, searchIndexProb = false, agreed = false, rtfFound = false;
    int prg = 0, errCount = 0, specificErrCount = 0, notOkErrCount = 0, itemCountErrCount = 0, lastPercent = -1;
    QString lastCT;
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    qint64 lastUpdate = -secsBetweenUpdates;
    int afterId = INT_MIN;
    TSqlStmt stCS = TSqlStmt::Prepare(db, insertCS);
    TSqlStmt stBL = TSqlStmt::Prepare(db, insertBL);

    const auto stopping = [&m] { return g_ShutdownRequested.load() || m.IsClosing(); };
    while (ok) {
        const QList<TTopicRow> slice = ReadSlice(db, sliceSql, afterId, stopping);
        // A slice cut short is no end of the topics.
        if (stopping()) {
            ok = false;
            break;
        }
        if (slice.isEmpty())
            break;
        afterId = slice.last().id;
        // The slice's rows go into the collecting tables in one transaction
        // of their own (which never touches the module file's tables).
        TSqlTransaction stage(db);
        for (const TTopicRow& row : slice) {
            if (stopping()) {
                ok = false;
                break;
            }
            RowSeam(prg);
            ++prg;
            if (total > 0) {
                if (!b.bg) {
                    // Every whole percent is shown.
                    const int percent = int(qint64(prg) * 100 / total);
                    if (percent != lastPercent) {
                        lastPercent = percent;
                        IndexNoticeLongOperation(
                            IndexMessage("rc_bookview_idx_progress", {b.abbrevAmp, QString::number(percent)}));
                    }
                } else if (g_IndexSearchShowStatus && prg <= total
                           && sinceUpdate.elapsed() - lastUpdate >= secsBetweenUpdates) {
                    lastUpdate = sinceUpdate.elapsed();
                    const QString text = IndexMessage("rc_bookview_idx_progress_v2", {b.abbrevAmp});
                    RunOnUiThread([total, text, prg] {
                        g_miniProgTotal = total;
                        IndexNoticeLongOperation(text);
                        IndexNoticeMiniProgress(prg);
                    });
                }
            }
            if (row.raw.isEmpty())
                continue;
            const QString ct = row.ct.isEmpty() ? b.moduleCT : row.ct;
            if (IsUnsupportedRichText(ct)) {
                // Nothing here reads that format: the topic has no rows, and
                // that is no failure of the module.
                if (dataErr)
                    errorList << kLineRule
                              << u"Topic in the unsupported rich-text format (rvf), not indexed: topicID:"_s
                                     + QString::number(row.id)
                              << QString();
                continue;
            }
            TTopicText t = conv.Convert(row.raw, ct, errCount);
            lastCT = t.ct;
            if (t.failed) {
                if (dataErr) {
                    errorList << kLineRule
                              << u"Data had potential problems conflict or bad data on the topicID:"_s
                                     + QString::number(row.id)
                              << u"\t error format(s) tries: "_s + t.errstr;
                    if (!t.loaded)
                        errorList << u"\t\treg IDX and ref IDX affected: Content didn't load right into "
                                     "TRichViewEditEx  [Total this type of error:"_s
                                         + QString::number(++notOkErrCount) + u']';
                    if (t.items <= 0)
                        errorList << u"\t\tref IDX affected: TRichViewEditEx Item Count is not more than 0 "
                                     "[Total this type of error:"_s
                                         + QString::number(++itemCountErrCount) + u']';
                    if (!t.rtfRaw.isEmpty())
                        errorList << t.rtfRaw;
                    errorList << QString();
                }
                ++specificErrCount;
                if (b.bg) {
                    rtfFound = t.rtfRaw.left(50).contains(u"{\\rtf"_s);
                    if (rtfFound
                        && (specificErrCount < 5 || specificErrCount < qRound(double(total) * 0.005)))
                        continue;
                    searchIndexProb = true;
                    ok = false;
                    break;
                }
                if (!t.loaded && !agreed) {
                    const QString text =
                        IndexMessage("rc_bookview_createsidx_err", {b.title, QString::number(row.id)})
                        + u"\r\r(error: "_s + t.errstr + u')';
                    // Unanswered for 40 seconds, the box closes and the
                    // build goes on, as with Yes.
                    const int answer =
                        AskUser(TPromptRequest{text, QString(), MB_YESNO | MB_ICONWARNING, IDYES, 40000});
                    if (answer == IDNO) {
                        ok = false;
                        break;
                    }
                    agreed = true;
                }
                continue;
            }
            if (t.plain.size() > 0 && t.lines >= 1 && buildCS) {
                const QString text = Foldings::NormalizeCStr(t.plain);
                const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                sqlite3_reset(stCS);
                stCS.bind(1, row.id).bind(2, bytes);
                stCS.run();
            }
            if (t.items >= 1 && buildBL) {
                const QString refs = MakeRefDataStr(CollectDocumentLinks(conv.Doc()));
                if (!refs.isEmpty()) {
                    sqlite3_reset(stBL);
                    stBL.bind(1, row.id).bind(2, refs);
                    stBL.run();
                }
            }
        }
        if (ok)
            stage.commit();
    }

    if (searchIndexProb && dataErr) {
        QStringList head{u"============================================================================="_s};
        if (rtfFound) {
            head << u"Too many errors (error count:"_s + QString::number(specificErrCount)
                        + u") - This Resource will try to index again during startup or during search"_s
                 << u"If you are ok with this many errors then do a search specifically on this module and tell it "
                    "to \"(YES) which means Ignore the errors\""_s;
        } else {
            head << u"RVF error(s) (error count:"_s + QString::number(specificErrCount)
                        + u")- This Resource will try to index again during startup or during search."_s
                 << u"If you are ok with this RVF error then do a search specifically on this module and tell it "
                    "to \"(YES) which means Ignore the errors\""_s;
        }
        errorList = head + errorList;
    }
    if (dataErr)
        WriteDataErrorLog(b, errorList);

    if (ok) {
        TSqlTransaction tx(db);
        const auto copy = [&](const QString& table, const QString& stageTable) {
            sql_exec(db, u"delete from %1"_s.arg(table));
            sql_exec(db, u"insert into %1(topic_id, data) select topic_id, data from temp.%2"_s.arg(table, stageTable));
            if (!TableHasRows(db, table))
                sql_exec(db, u"insert into %1(topic_id, data ) values (0,'')"_s.arg(table));
        };
        if (buildCS)
            copy(kCS, kStageCS);
        if (buildBL)
            copy(kBL, kStageBL);
        const QString ver = QString::number(TModule::kSearchIndexVer);
        const QString refVer = QString::number(TModule::kSearchIndexRefVer);
        WriteConfigValue(db, u"search.index.ver"_s, ver);
        WriteConfigValue(db, u"search.index.ref.ver"_s, refVer);
        tx.commit();
        m.SetSearchIndexMem(1);
        m.SetSearchIndexRefMem(1);
        // The property list belongs to the user-interface thread.
        const quint64 serial = b.serial;
        RunOnUiThread([serial, ver, refVer] {
            if (TModule* md = TModule::FromSerial(serial)) {
                md->NoteCommittedProperty(u"search.index.ver"_s, ver);
                md->NoteCommittedProperty(u"search.index.ref.ver"_s, refVer);
            }
        });
        return;
    }

    if (!b.bg && errCount > 0 && lastCT == u"rtf"_s)
        NotifyUser(IndexMessage("rc_bookview_createsidx_err3"), MB_ICONINFORMATION);
    if (searchIndexProb)
        GiveUpBackgroundBuild(b, db);
}

TBuild MakeBuild(TModule& m, TIndexConnection& conn, bool bg)
{
    TBuild b(m, conn, bg);
    b.path = m.DbPath();
    b.title = m.Title();
    b.titleS = m.TitleS();
    b.abbrevAmp = m.Abbrev();
    b.abbrevAmp.replace(u"&"_s, u"&&"_s);
    b.moduleCT = m.ContentType();
    b.major = m.VersionMajor();
    b.minor = m.VersionMinor();
    b.serial = m.Serial();
    b.compressedSD = m.CompressedSD();
    b.hiddenTopics = m.HasHiddenTopics();
    return b;
}

// The build with its failures caught: a module that cannot be built is
// left with invalid tables (and, in the background, counted), never more.
void BuildSearchTables(TModule& m, TIndexConnection& conn, bool csExisted, bool blExisted, bool bg)
{
    TBuild b = MakeBuild(m, conn, bg);
    try {
        RunBuild(b, csExisted, blExisted);
    } catch (const std::exception& e) {
        debug(u"%1: search tables not built: %2"_s.arg(b.path, ExceptionText(e)));
        if (!bg || g_ShutdownRequested.load() || m.IsClosing())
            return;
        try {
            GiveUpBackgroundBuild(b, conn.Get());
        } catch (const std::exception& e2) {
            // The file cannot even be opened: the failure still counts.
            debug(u"%1: search tables not dropped: %2"_s.arg(b.path, ExceptionText(e2)));
            CountBuildFailure(b.path, b.major, b.minor);
        }
    }
}

// Resets of all modules report their progress at most this often.
constexpr qint64 kResetStatusMs = 5000;

void ResetAll(const char* statusKey, const std::function<void(TModule&)>& reset)
{
    if (!gModules)
        return;
    // The list as it is now; each module through a hold, since this runs
    // in a background task.
    QList<quint64> serials;
    for (int i = 0; i < gModules->GetCount(); ++i)
        serials.append(gModules->Get(i)->Serial());
    QElapsedTimer sinceStatus;
    for (qsizetype i = 0; i < serials.size(); ++i) {
        if (g_IndexSearchShowStatus && (i == 0 || sinceStatus.elapsed() >= kResetStatusMs)) {
            sinceStatus.start();
            const QString text = IndexMessage(statusKey, {QString::number(i + 1), QString::number(serials.size())})
                                 + u"|||"_s + IndexMessage("rc_bookview_idx_books_background");
            RunOnUiThread([text] {
                ++g_bookProg;
                IndexNoticeMiniLongOperation(text);
            });
        }
        if (TModule::TBackgroundUse use = TModule::UseFromThread(serials[i]))
            reset(*use.get());
    }
}

}  // namespace

// ---- Notices ----

bool IsUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnUiThread(std::function<void()> f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

QString IndexMessage(const char* key, const QStringList& args)
{
    return GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(key)), args);
}

void IndexNoticeLongOperation(const QString& text) { Utils::StartLongOperation(text); }
void IndexNoticeEndLongOperation() { Utils::EndLongOperation(); }
void IndexNoticeMiniLongOperation(const QString& text) { Utils::StartminiLongOperation(text); }
void IndexNoticeMiniProgress(int position) { Utils::ProgressminiLongOperation(position); }
void IndexNoticeEndMiniLongOperation() { Utils::EndminiLongOperation(); }

int IndexSearchRebuildIndexErrorCount() { return g_rebuildIndexErrors.load(); }

void ResetIndexSearchRebuildIndexErrorCount()
{
    g_rebuildIndexErrors = 0;
    g_IndexSearchRebuildIndexError = false;
}

#ifdef QV_FAULT_INJECTION
TFaultSeam<int>& SearchIndexRowSeam() { return g_rowSeam; }
#endif

// ---- TModule ----

bool TModule::CheckSearchIndexExists(bool CreateIfDoesNotExist, bool ForceRebuild, bool RunInThread, bool ErrCheck)
{
    if (!TryStartBusy())
        return false;  // another builder or a search owns the tables
    // Every way out below releases the flag. A build releases it only after
    // it has set the flags, so nobody sees the module free with the old
    // verdict.
    struct TRelease {
        TModule& m;
        ~TRelease() { m.ResetBusy(); }
    } release{*this};

    TIndexConnection conn(*this, RunInThread || !IsUiThread());
    try {
        if (ForceRebuild) {
            SetSearchIndexMem(0);
            if (!DropSearchTable(*this, conn.Get(), kCS))
                return false;
            SetSearchIndexRefMem(0);
            if (!DropSearchTable(*this, conn.Get(), kBL))
                return false;
        }
        if (SearchIndexMem() == 1 && SearchIndexRefMem() == 1)
            return true;
        if (ErrCheck && gModules
            && gModules->HasTooManyIdxErrs(FDbPath, FVersionMajor, FVersionMinor, kSearchIndexVer, kSearchIndexRefVer))
            return true;  // left alone: it failed too often

        sqlite3* db = conn.Get();
        const int ver = ConfigInt(db, u"search.index.ver"_s);
        const int refVer = ConfigInt(db, u"search.index.ref.ver"_s);
        if (sql_select_int(db, u"select count(*) from (select topic_id from content limit 1)"_s, 0) <= 0) {
            SetSearchIndexMem(0);
            SetSearchIndexRefMem(0);
            return true;
        }
        const bool csExists = sql_object_exists(db, kCS);
        const bool blExists = sql_object_exists(db, kBL);
        const bool csRows = csExists && TableHasRows(db, kCS);
        const bool blRows = blExists && TableHasRows(db, kBL);
        SetSearchIndexMem(ver == kSearchIndexVer && csRows ? 1 : 0);
        SetSearchIndexRefMem(refVer == kSearchIndexRefVer && blRows ? 1 : 0);
        if (SearchIndexMem() == 1 && SearchIndexRefMem() == 1)
            return true;
        if (CreateIfDoesNotExist)
            BuildSearchTables(*this, conn, csExists, blExists, RunInThread);
    } catch (const std::exception& e) {
        // A file that cannot be read is not indexed; the search goes on
        // without its tables.
        debug(u"%1: search tables not checked: %2"_s.arg(FDbPath, ExceptionText(e)));
    }
    return false;
}

void TModule::CreateSearchIndex(bool objExistsT, bool objrefExistsT, bool RunInThread)
{
    TIndexConnection conn(*this, RunInThread || !IsUiThread());
    BuildSearchTables(*this, conn, objExistsT, objrefExistsT, RunInThread);
}

void TModule::ResetSearchIndex()
{
    SetSearchIndexMem(0);
    TIndexConnection conn(*this, !IsUiThread());
    try {
        DropSearchTable(*this, conn.Get(), kCS);
    } catch (const std::exception& e) {
        // The flag says "invalid" already; the next build drops the table.
        debug(u"%1: content_search not reset: %2"_s.arg(FDbPath, ExceptionText(e)));
    }
}

void TModule::ResetSearchIndexRef()
{
    SetSearchIndexRefMem(0);
    TIndexConnection conn(*this, !IsUiThread());
    try {
        DropSearchTable(*this, conn.Get(), kBL);
    } catch (const std::exception& e) {
        // The flag says "invalid" already; the next build drops the table.
        debug(u"%1: bible_link_search not reset: %2"_s.arg(FDbPath, ExceptionText(e)));
    }
}

void TModule::ResetAllSearchIndex()
{
    ResetAll("rc_bookview_resetidx_start_bookof", [](TModule& m) { m.ResetSearchIndex(); });
}

void TModule::ResetAllSearchIndexRef()
{
    ResetAll("rc_bookview_resetidx_ref_start_bookof", [](TModule& m) { m.ResetSearchIndexRef(); });
}

void TModule::ResetAllSearchIndexANDSearchIndexRef()
{
    ResetAll("rc_bookview_resetidx_both_start_bookof", [](TModule& m) {
        m.ResetSearchIndex();
        m.ResetSearchIndexRef();
    });
}

void TModule::DatabaseError(const QString& err)
{
    const QString text = FTitle + u": Database is not ok - try deleting and redownloading"_s + kCrLf + u"Error:"_s
                         + err + kCrLf + u"Located at:"_s + FDbPath + kCrLf;
    debug(text);
    WriteFileBytes(GetAppCacheFolder() + FTitleS + u".searchidx_dberror"_s, text.toUtf8());
}
