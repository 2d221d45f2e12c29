#include "qvMemDictionary.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvModuleManager.h"
#include "qvSQLite3.h"

#include <QDateTime>

#include <atomic>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// The database of a new in-memory dictionary. The connection goes to the
// module object, which closes it.
sqlite3* NewMemoryDatabase()
{
    sqlite3* db = sql_open(u":memory:"_s);
    try {
        sql_exec(db, u"create table topics(id integer primary key, pid integer default 0, subject text, "
                     "rel_order, content_type text);"_s);
        sql_exec(db, u"CREATE INDEX idx_topics_rel_order on topics(rel_order)"_s);
        sql_exec(db, u"CREATE TABLE content(topic_id integer primary key, data BLOB, data2 blob);"_s);
        sql_exec(db, u"create table topics_wordindex(id integer, word text, priority integer)"_s);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

// The tick of a new dictionary's id: the current one, or the one after the
// last given when the clock has not moved on.
quint64 NextTick()
{
    static std::atomic<quint64> last{0};
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch());
    quint64 prev = last.load();
    quint64 next;
    do {
        next = now > prev ? now : prev + 1;
    } while (!last.compare_exchange_weak(prev, next));
    return next;
}

}  // namespace

TMemDictionary::TMemDictionary() : TqVDictionary(NewMemoryDatabase(), u":memory:"_s, QStringList())
{
    FModuleID = MemoryModuleId(NextTick());
    if (gModules)
        gModules->AddMemModule(this);
}

TMemDictionary::~TMemDictionary()
{
    if (gModules)
        gModules->RemoveMemModule(this);
}

void TMemDictionary::Clear()
{
    sql_exec(FDb, u"delete from content"_s);
    sql_exec(FDb, u"delete from topics"_s);
}

int TMemDictionary::AddTopic(const QString& subj, const QString& content)
{
    // RTF keeps every character as an escape: the stored bytes are ASCII.
    const QByteArray data = GlobalUtils::UnicodeToRTF(content).toLatin1();
    try {
        if (!FInsertTopic)
            FInsertTopic = TSqlStmt::Prepare(FDb, u"insert into topics(subject) values(?)"_s);
        if (!FInsertContent)
            FInsertContent = TSqlStmt::Prepare(FDb, u"insert into content(topic_id, data) values (?,?)"_s);
        TSqlTransaction transaction(FDb);
        for (sqlite3_stmt* st : {FInsertTopic.get(), FInsertContent.get()}) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        FInsertTopic.bind(1, subj);
        FInsertTopic.run();
        const int id = int(sqlite3_last_insert_rowid(FDb));
        FInsertContent.bind(1, id).bind(2, data);
        FInsertContent.run();
        transaction.commit();
        return id;
    } catch (const std::exception& e) {
        // 0 is the documented answer, with nothing kept (the guard has
        // rolled back): the footnote whose note this was gets a link that
        // leads nowhere, which is all its caller could offer anyway.
        debug(u"memory dictionary: topic not added: "_s + QString::fromUtf8(e.what()));
        return 0;
    }
}
