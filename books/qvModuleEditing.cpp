#include "qvModuleEditing.h"

#include "qvBookServices.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "uUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <type_traits>

using namespace Qt::StringLiterals;

QByteArray SearchTextBytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

namespace {

const QString kRtf = u"rtf"_s;
const QString kMeta = u"meta"_s;

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A message's "%d" (or "%s") places filled with the values in turn; places
// beyond the values stay as they are.
QString FormatCounts(const QString& format, const QStringList& values)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'd' || format[i + 1] == u's')
            && next < values.size()) {
            out += values[next++];
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

// ---- Statements ----

// Ready to run again with new values.
void Reuse(sqlite3_stmt* st)
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

void BindInt64(const TSqlStmt& st, int idx, qint64 value) { sql_check(st.db(), sql_set_int64(st, idx, value)); }

// Runs a statement whose values are ints, texts or blobs (QByteArray) to its
// end; raises on any error. Returns the rows it changed.
int ExecValues(sqlite3* db, const QString& sql, const QList<QVariant>& values)
{
    TSqlStmt st = TSqlStmt::Prepare(db, sql);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        switch (v.typeId()) {
        case QMetaType::QByteArray: st.bind(i + 1, v.toByteArray()); break;
        case QMetaType::QString: sql_check(db, sql_set_string(st, i + 1, v.toString())); break;
        case QMetaType::LongLong: BindInt64(st, i + 1, v.toLongLong()); break;
        default: st.bind(i + 1, v.toInt()); break;
        }
    }
    st.run();
    return sqlite3_changes(db);
}

// The first column of the first row as a 64-bit integer; 0 for no row or
// NULL. Raises on a database error.
qint64 SelectInt64(sqlite3* db, const QString& sql, const QList<QVariant>& values = {})
{
    TSQLStatement st(db, sql);
    st.BindAll(values);
    if (!st.Next() || st.IsNull(0))
        return 0;
    return st.Int64(0);
}

// The content placeholder of a module: its blobs are compressed or not.
QString Placeholder(bool compressed) { return compressed ? u"compress(?)"_s : u"?"_s; }

void CreateTableIfMissing(sqlite3* db, const QString& table, const char* ddl)
{
    if (!sql_object_exists(db, table))
        sql_exec(db, QString::fromLatin1(ddl));
}

// Runs work in one module transaction: committed when work returns, rolled
// back when it raises (which is passed on).
template <class F>
auto InModuleTransaction(TModule& m, F&& work)
{
    m.BeginTransaction();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            m.Commit();
        } else {
            auto result = work();
            m.Commit();
            return result;
        }
    } catch (...) {
        m.Rollback();
        throw;
    }
}

// ---- Topic order ----

// Places topics in the file's global rel_order (see the header's essay).
// The statements are prepared on first use and kept for the writer's life,
// so a long run of placements prepares each once.
class TTopicOrderWriter {
public:
    explicit TTopicOrderWriter(sqlite3* db) : FDb(db) {}

    // The rel_order a topic placed before or after relId takes: relId's own
    // (1 before topic 0, one past the highest after it); 0 when relId has
    // none.
    qint64 RelatedOrder(int relId, bool before)
    {
        if (relId == 0) {
            if (before)
                return 1;
            TSqlStmt& st = Prepared(FMax, "select max(rel_order) from topics");
            Reuse(st);
            const qint64 max = st.next() && !sql_null(st, 0) ? sqlite3_column_int64(st, 0) : 0;
            Reuse(st);
            return max + 1;
        }
        TSqlStmt& st = Prepared(FSelect, "select rel_order from topics where id=?");
        Reuse(st);
        st.bind(1, relId);
        const qint64 order = st.next() && !sql_null(st, 0) ? sqlite3_column_int64(st, 0) : 0;
        Reuse(st);
        return order;
    }

    // Shifts the topics from (before) or after (not before) relOrder up by
    // one and gives the topic its place.
    void Place(int topicId, qint64 relOrder, bool before)
    {
        TSqlStmt& shift = before ? Prepared(FShiftFrom, "update topics set rel_order=rel_order+1 where rel_order>=?")
                                 : Prepared(FShiftAfter, "update topics set rel_order=rel_order+1 where rel_order>?");
        Reuse(shift);
        BindInt64(shift, 1, relOrder);
        shift.run();
        TSqlStmt& set = Prepared(FSet, "update topics set rel_order=? where id=?");
        Reuse(set);
        BindInt64(set, 1, before ? relOrder : relOrder + 1);
        set.bind(2, topicId);
        set.run();
    }

    // False when relId has no rel_order (nothing changes then).
    bool PlaceNear(int topicId, int relId, bool before)
    {
        const qint64 order = RelatedOrder(relId, before);
        if (order == 0)
            return false;
        Place(topicId, order, before);
        return true;
    }

private:
    TSqlStmt& Prepared(TSqlStmt& st, const char* sql)
    {
        if (!st)
            st = TSqlStmt::Prepare(FDb, QString::fromLatin1(sql));
        return st;
    }

    sqlite3* FDb;
    TSqlStmt FSelect, FMax, FShiftFrom, FShiftAfter, FSet;
};

// A new topic row: subject and parent, rel_order = its id. Returns the id.
class TTopicInserter {
public:
    explicit TTopicInserter(sqlite3* db)
        : FDb(db), FInsert(TSqlStmt::Prepare(db, u"insert into topics(subject, pid) values(?,?)"_s)),
          FOrder(TSqlStmt::Prepare(db, u"update topics set rel_order=id where id=?"_s))
    {
    }

    int Insert(const QString& subject, int pid)
    {
        Reuse(FInsert);
        // Bound as text also when empty: a subject is never NULL.
        const QByteArray utf8 = subject.toUtf8();
        sql_check(FDb, sqlite3_bind_text(FInsert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        FInsert.bind(2, pid);
        FInsert.run();
        const int id = int(sqlite3_last_insert_rowid(FDb));
        Reuse(FOrder);
        FOrder.bind(1, id);
        FOrder.run();
        return id;
    }

private:
    sqlite3* FDb;
    TSqlStmt FInsert, FOrder;
};

// Makes topicId an alias of targetId (at anchor when given).
void WriteAlias(sqlite3* db, int topicId, int targetId, const QString& anchor)
{
    ExecValues(db, u"update topics set content_type=? where id=?"_s, {kMeta, topicId});
    ExecValues(db, u"insert into content(topic_id, data) values(?, ?)"_s,
               {topicId, MakeMetaLinkRecord(targetId, anchor)});
}

// Writes a row of a table keyed by topic_id: updated when there, inserted
// when not, so no written text is ever dropped for a missing row.
void UpsertData(sqlite3* db, const QString& table, int topicId, const QString& placeholder, const QVariant& data)
{
    // table is one of the program's fixed names, never data.
    if (ExecValues(db, u"update %1 set data=%2 where topic_id=?"_s.arg(table, placeholder), {data, topicId}) == 0)
        ExecValues(db, u"insert into %1(topic_id, data) values(?,%2)"_s.arg(table, placeholder), {topicId, data});
}

// ---- Creation ----

void RemoveDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Makes the file of the kind, opens it as a T and runs finish on it. Any
// failure after the file exists closes the module and deletes the file.
template <class T>
std::unique_ptr<T> CreateAndOpen(TModuleKind kind, const QString& dbPath, const TNewModuleTexts& texts,
                                 const std::function<void(T&)>& finish)
{
    CreateModuleFile(dbPath, kind, texts);
    std::unique_ptr<T> module;
    try {
        sqlite3* db = sql_open(dbPath);
        try {
            QStringList props = ReadConfigLines(db);
            module = std::make_unique<T>(db, dbPath, std::move(props));
        } catch (...) {
            // The object never took the connection.
            sqlite3_close_v2(db);
            throw;
        }
        finish(*module);
    } catch (const std::exception& e) {
        module.reset();
        RemoveDatabaseFiles(dbPath);
        throw EModuleFormatError(u"Cannot create the module file %1: %2"_s.arg(QDir::toNativeSeparators(dbPath),
                                                                               ErrorText(e)));
    } catch (...) {
        module.reset();
        RemoveDatabaseFiles(dbPath);
        throw;
    }
    return module;
}

template <class T>
std::unique_ptr<T> CreateTopicModule(TModuleKind kind, const QString& dbPath, const TNewModuleTexts& texts)
{
    return CreateAndOpen<T>(kind, dbPath, texts, [](T& m) {
        CreateSubjectWordIndex(m);
        m.CheckSearchIndexExists(true, false, false, false);
    });
}

}  // namespace

// ---- Creating ----

std::unique_ptr<TqVDictionary> TqVDictionary::Create(const QString& dbPath, const QString& title,
                                                     const QString& description, const QString& about,
                                                     const QString& ContentType)
{
    return CreateTopicModule<TqVDictionary>(TModuleKind::Dictionary, dbPath,
                                            {title, description, about, QString(), ContentType});
}

std::unique_ptr<TBook> TBook::Create(const QString& dbPath, const QString& title, const QString& description,
                                     const QString& about, const QString& ContentType)
{
    return CreateTopicModule<TBook>(TModuleKind::GeneralBook, dbPath,
                                    {title, description, about, QString(), ContentType});
}

std::unique_ptr<TMedia> TMedia::Create(const QString& dbPath, const QString& title, const QString& description,
                                       const QString& about, const QString& ContentType)
{
    return CreateTopicModule<TMedia>(TModuleKind::Media, dbPath, {title, description, about, QString(), ContentType});
}

std::unique_ptr<TCommentary> TCommentary::Create(const QString& dbPath, const QString& title,
                                                 const QString& description, const QString& about,
                                                 const QString& ContentType)
{
    return CreateAndOpen<TCommentary>(TModuleKind::Commentary, dbPath,
                                      {title, description, about, QString(), ContentType},
                                      [](TCommentary& m) { m.CheckSearchIndexExists(true, false, false, false); });
}

// ---- Dictionaries, general books, media ----

int TqVDictionary::GetTopicRelOrderID(int TopicID) const
{
    try {
        return int(SelectInt64(FDb, u"SELECT rel_order FROM topics WHERE id = ?"_s, {TopicID}));
    } catch (const std::exception& e) {
        // 0 is the answer for a topic without a row.
        debug(u"%1: rel_order of topic %2 not read: %3"_s.arg(FDbPath).arg(TopicID).arg(ErrorText(e)));
        return 0;
    }
}

int TqVDictionary::GetTopicPID(int TopicID) const
{
    try {
        return int(SelectInt64(FDb, u"SELECT pid FROM topics WHERE id = ?"_s, {TopicID}));
    } catch (const std::exception& e) {
        // 0 is the answer for a topic without a row.
        debug(u"%1: parent of topic %2 not read: %3"_s.arg(FDbPath).arg(TopicID).arg(ErrorText(e)));
        return 0;
    }
}

int TqVDictionary::AddEntry(const QString& subject, const QByteArray& ContentRaw, const QString& SearchText,
                            const QString& SearchRefText, int RelTopicID, bool BeforeOrAfter, bool AsChild,
                            const QString& MetaAnchorBkm, bool VerifySearchTables)
{
    if (!FDb)
        return 0;
    const bool alias = !MetaAnchorBkm.isEmpty();
    // An entry under, next to or pointing at a topic that is not there
    // would be out of every tree, out of place or point nowhere: nothing is
    // added. An alias needs a real target; 0 is none.
    if ((alias || RelTopicID != 0) && !TopicIdExists(RelTopicID))
        return 0;
    CheckSearchIndexExists(true, false, false, false);
    try {
        return InModuleTransaction(*this, [&] {
            if (VerifySearchTables) {
                CreateTableIfMissing(FDb, u"content_search"_s, kSqlCreateContentSearch);
                CreateTableIfMissing(FDb, u"bible_link_search"_s, kSqlCreateBibleLinkSearch);
            }
            const int parent = AsChild ? RelTopicID : GetTopicPID(RelTopicID);
            const int id = TTopicInserter(FDb).Insert(subject, parent);
            AddToSubjectWordIndex(*this, id, subject, 1);

            if (alias) {
                WriteAlias(FDb, id, RelTopicID, MetaAnchorBkm);
            } else {
                if (!ContentRaw.isEmpty())
                    ExecValues(FDb, u"insert into content(topic_id, data) values (?,%1)"_s.arg(Placeholder(FCompressed)),
                               {id, ContentRaw});
                if (!SearchText.isEmpty())
                    ExecValues(FDb,
                               u"insert into content_search(topic_id, data) values (?,%1)"_s.arg(
                                   Placeholder(FCompressedSD)),
                               {id, SearchTextBytes(SearchText)});
                if (!SearchRefText.isEmpty())
                    ExecValues(FDb,
                               u"insert into bible_link_search(topic_id, data) values (?,%1)"_s.arg(
                                   Placeholder(FCompressedSD)),
                               {id, SearchRefText});
            }

            TTopicOrderWriter order(FDb);
            if (AsChild) {
                // The last child so far; a first child keeps its own order.
                const qint64 last = SelectInt64(
                    FDb, u"select id from topics where pid=? and id<>? order by rel_order desc limit 1"_s,
                    {parent, id});
                if (last != 0)
                    order.PlaceNear(id, int(last), false);
            } else {
                order.PlaceNear(id, RelTopicID, BeforeOrAfter);
            }
            return id;
        });
    } catch (const std::exception& e) {
        // 0 is the documented answer, with nothing kept.
        debug(u"%1: entry \"%2\" not added: %3"_s.arg(FDbPath, subject, ErrorText(e)));
        return 0;
    }
}

bool TqVDictionary::AddTopicsNoContent(const QStringList& topics, bool HebTopics, bool GrkTopics,
                                       bool AddStrongsMeta, int RelTopicID, bool BeforeOrAfter, bool AsChild,
                                       bool RebuildSubjectWordIndex)
{
    if (topics.isEmpty() || !FDb)
        return false;
    if (RelTopicID != 0 && !TopicIdExists(RelTopicID))
        return false;
    const std::shared_ptr<const TBookServices> services = BookServices();
    const bool strongs = AddStrongsMeta && (HebTopics || GrkTopics) && services->StrongsOfLemma;
    // The notice ends on every way out.
    struct TEndNotice {
        bool shown = false;
        ~TEndNotice()
        {
            if (shown)
                Utils::EndLongOperation();
        }
    } notice;
    try {
        InModuleTransaction(*this, [&] {
            const int parent = AsChild ? RelTopicID : GetTopicPID(RelTopicID);
            TTopicInserter inserter(FDb);
            TTopicOrderWriter order(FDb);
            int previous = RelTopicID;
            QElapsedTimer sinceText;
            sinceText.start();
            const QString count = QString::number(topics.size());
            for (int i = 0; i < topics.size(); ++i) {
                const QString& line = topics[i];
                if (line.trimmed().isEmpty())
                    continue;
                if (sinceText.elapsed() > 2000) {
                    Utils::StartLongOperation(FormatCounts(_rcw(u"rc_adding_topics"_s), {QString::number(i + 1), count}));
                    notice.shown = true;
                    sinceText.restart();
                }
                const int id = inserter.Insert(line, parent);
                order.PlaceNear(id, previous, BeforeOrAfter);
                previous = id;

                if (!strongs)
                    continue;
                QStringList numbers;
                if (HebTopics)
                    numbers += services->StrongsOfLemma(line, true);
                if (GrkTopics)
                    numbers += services->StrongsOfLemma(line, false);
                std::sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) {
                    return a.compare(b, Qt::CaseInsensitive) < 0;
                });
                numbers.erase(std::unique(numbers.begin(), numbers.end(),
                                          [](const QString& a, const QString& b) {
                                              return a.compare(b, Qt::CaseInsensitive) == 0;
                                          }),
                              numbers.end());
                for (const QString& number : std::as_const(numbers)) {
                    if (number.isEmpty() || number == u"G0"_s || number == u"H0"_s)
                        continue;
                    const int aliasId = inserter.Insert(number, id);
                    WriteAlias(FDb, aliasId, id, QString());
                    order.PlaceNear(aliasId, previous, BeforeOrAfter);
                    previous = aliasId;
                }
            }
            if (RebuildSubjectWordIndex)
                CreateSubjectWordIndex(*this);
        });
    } catch (const std::exception& e) {
        // false is the documented answer, with nothing kept.
        debug(u"%1: topics not added: %2"_s.arg(FDbPath, ErrorText(e)));
        return false;
    }
    return true;
}

bool TqVDictionary::SetTopicOrder(int TopicID, int RelTopicID, bool BeforeOrAfter)
{
    if (!FDb)
        return false;
    try {
        const bool placed = InModuleTransaction(*this, [&] {
            return TTopicOrderWriter(FDb).PlaceNear(TopicID, RelTopicID, BeforeOrAfter);
        });
        if (!placed)
            return false;
    } catch (const std::exception& e) {
        // false is the documented answer, with nothing changed.
        debug(u"%1: topic %2 not moved: %3"_s.arg(FDbPath).arg(TopicID).arg(ErrorText(e)));
        return false;
    }
    // The loaded tree follows what the file now holds.
    FTopics.MoveTopic(TopicID, RelTopicID, BeforeOrAfter);
    return true;
}

bool TqVDictionary::UpdateEntry(int topicID, const QString& NewSubject, const QByteArray& NewContentRaw,
                                const QString& NewSearchText, const QString& NewSearchRefText, bool DoUpdSubj,
                                bool DoUpdContent, bool packed)
{
    if (!FDb || !TopicIdExists(topicID))
        return false;
    bool result = true;
    if (DoUpdSubj) {
        try {
            InModuleTransaction(*this, [&] {
                ExecValues(FDb, u"update topics set subject=? where id=?"_s, {NewSubject, topicID});
                if (sql_object_exists(FDb, u"topics_wordindex"_s))
                    ExecValues(FDb, u"delete from topics_wordindex where id=?"_s, {topicID});
                AddToSubjectWordIndex(*this, topicID, NewSubject, 1);
            });
            FTopics.SetSubject(topicID, NewSubject);
        } catch (const std::exception& e) {
            // false tells the editor; the old subject stays everywhere.
            debug(u"%1: subject of topic %2 not stored: %3"_s.arg(FDbPath).arg(topicID).arg(ErrorText(e)));
            result = false;
        }
    }
    if (!DoUpdContent)
        return result;

    if (GetIsUserModule())
        CheckSearchIndexExists(true, false, false, false);
    const int target = TTopicContent(*this).GetLinkedTopicID(topicID);
    // Content for a topic that is not there (an alias whose target is gone)
    // would be a row no topic shows.
    if (!TopicIdExists(target))
        return false;
    const bool hasContent = !NewContentRaw.isEmpty() && !NewSearchText.trimmed().isEmpty();
    try {
        InModuleTransaction(*this, [&] {
            if (!NewContentRaw.isEmpty())
                ExecValues(FDb,
                           u"replace into content(topic_id, data) values(?,%1)"_s.arg(Placeholder(FCompressed && !packed)),
                           {target, NewContentRaw});
            else
                ExecValues(FDb, u"delete from content where topic_id=?"_s, {target});
            if (SearchIndexMem() == 1) {
                if (!NewSearchText.isEmpty())
                    ExecValues(FDb,
                               u"replace into content_search(topic_id, data) values (?,%1)"_s.arg(
                                   Placeholder(FCompressedSD)),
                               {target, SearchTextBytes(NewSearchText)});
                else
                    ExecValues(FDb, u"delete from content_search where topic_id=?"_s, {target});
            }
            if (SearchIndexRefMem() == 1) {
                if (!NewSearchRefText.isEmpty())
                    ExecValues(FDb,
                               u"replace into bible_link_search(topic_id, data) values (?,%1)"_s.arg(
                                   Placeholder(FCompressedSD)),
                               {target, NewSearchRefText});
                else
                    ExecValues(FDb, u"delete from bible_link_search where topic_id=?"_s, {target});
            }
            // The content is now RTF whatever the row said, loaded or not.
            ExecValues(FDb, u"update topics set content_type=? where id=? and content_type is not ?"_s,
                       {kRtf, target, kRtf});
        });
    } catch (const std::exception& e) {
        // false tells the editor, which keeps the reader's text open.
        debug(u"%1: content of topic %2 not stored: %3"_s.arg(FDbPath).arg(target).arg(ErrorText(e)));
        return false;
    }
    if (TTopic* t = FTopics.Find(target)) {
        t->HasContent = hasContent ? tsYes : tsNo;
        t->ContentType = kRtf;
    }
    return result;
}

bool TqVDictionary::DeleteEntry(int TopicID, bool SubTopicsAlso)
{
    if (!FDb)
        return false;
    try {
        InModuleTransaction(*this, [&] {
            if (SubTopicsAlso) {
                // Depth first, every topic once: a pid loop in the file ends
                // where it comes back.
                QSet<int> visited;
                std::function<void(int)> remove = [&](int id) {
                    if (visited.contains(id))
                        return;
                    visited.insert(id);
                    QList<int> children;
                    {
                        TSQLStatement st(FDb, u"select id from topics where pid=?"_s);
                        st.Bind(1, id);
                        while (st.Next())
                            children.append(st.Int(0));
                    }
                    for (int child : std::as_const(children))
                        remove(child);
                    if (!DeleteTopicRows(FDb, id))
                        throw EModuleError(u"The rows of topic %1 could not be deleted."_s.arg(id));
                };
                remove(TopicID);
            } else {
                const int parent = GetTopicPID(TopicID);
                ExecValues(FDb, u"update topics set pid=? where pid=?"_s, {parent, TopicID});
                if (!DeleteTopicRows(FDb, TopicID))
                    throw EModuleError(u"The rows of topic %1 could not be deleted."_s.arg(TopicID));
            }
        });
    } catch (const std::exception& e) {
        // false is the documented answer, with nothing deleted.
        debug(u"%1: topic %2 not deleted: %3"_s.arg(FDbPath).arg(TopicID).arg(ErrorText(e)));
        return false;
    }
    return true;
}

bool TqVDictionary::ClearEntries()
{
    if (!FDb)
        return false;
    const QStringList versions{u"search.topics.index.ver"_s, u"search.index.ver"_s, u"search.index.ref.ver"_s};
    try {
        InModuleTransaction(*this, [&] {
            for (const char* table :
                 {"bible_link_search", "content_search", "topics_wordindex", "topics_flags", "content", "topics"})
                sql_exec(FDb, u"DROP TABLE IF EXISTS "_s + QLatin1String(table));
            for (const char* ddl : {kSqlCreateTopics, kSqlCreateTopicsRelOrderIndex, kSqlCreateContent,
                                    kSqlCreateTopicsWordIndex, kSqlCreateTopicsWordIndexWordIndex,
                                    kSqlCreateContentSearch, kSqlCreateBibleLinkSearch})
                sql_exec(FDb, QLatin1String(ddl));
            // With the tables, in the same transaction: the versions never
            // claim tables that are gone.
            for (const QString& key : versions)
                WriteConfigValue(FDb, key, u"0"_s);
        });
    } catch (const std::exception& e) {
        // false is the documented answer, with the module as it was.
        debug(u"%1: entries not cleared: %2"_s.arg(FDbPath, ErrorText(e)));
        return false;
    }
    for (const QString& key : versions)
        NoteCommittedProperty(key, u"0"_s);
    FHasHiddenTopics = false;
    SetSearchIndexMem(0);
    SetSearchIndexRefMem(0);
    UnloadTopics();
    return true;
}

bool TBook::SetTopicParent(int TopicID, int ParentTopicID)
{
    if (!FDb || !TopicIdExists(TopicID))
        return false;
    if (GetTopicPID(TopicID) == ParentTopicID)
        return true;
    if (ParentTopicID != 0) {
        if (ParentTopicID == TopicID || !TopicIdExists(ParentTopicID))
            return false;
        // The new parent must not hang below the topic: the pair would close
        // a loop and drop out of the tree. A loop already in the file ends
        // the climb.
        QSet<int> seen;
        for (int p = ParentTopicID; p != 0 && !seen.contains(p); p = GetTopicPID(p)) {
            if (p == TopicID)
                return false;
            seen.insert(p);
        }
    }
    try {
        ExecValues(FDb, u"update topics set pid=? where id=?"_s, {ParentTopicID, TopicID});
    } catch (const std::exception& e) {
        // false tells the caller; the tree keeps the old parent.
        debug(u"%1: parent of topic %2 not stored: %3"_s.arg(FDbPath).arg(TopicID).arg(ErrorText(e)));
        return false;
    }
    FTopics.SetTopicParent(TopicID, ParentTopicID);
    return true;
}

// ---- Commentaries ----

int TCommentary::AddEntry(const TBCVR& bcvr)
{
    if (bcvr.fBCV.isZero() || !FDb)
        return 0;
    CheckSearchIndexExists(true, false, false, false);
    TBCVR range = bcvr;
    if (range.tBCV.isZero())
        range.tBCV = range.fBCV;
    if (const int existing = TVerseKeys(*this).CommentExistExact(range))
        return existing;
    const int id = InModuleTransaction(*this, [&] {
        ExecValues(FDb, u"insert into bible_refs(bi,ci,fvi,tvi) values(?, ?, ?, ?)"_s,
                   {int(range.fbi()), int(range.fci()), int(range.fvi()), int(range.tvi())});
        const int newId = int(sqlite3_last_insert_rowid(FDb));
        ExecValues(FDb, u"insert into content(topic_id) values(?)"_s, {newId});
        CreateTableIfMissing(FDb, u"content_search"_s, kSqlCreateContentSearch);
        ExecValues(FDb, u"insert into content_search(topic_id) values (?)"_s, {newId});
        CreateTableIfMissing(FDb, u"bible_link_search"_s, kSqlCreateBibleLinkSearch);
        ExecValues(FDb, u"insert into bible_link_search(topic_id) values (?)"_s, {newId});
        return newId;
    });
    LoadTopics(false, AlphaTree());
    return id;
}

bool TCommentary::UpdateEntry(int TopicID, const QByteArray& ContentRaw, const QString& SearchText,
                              const QString& SearchRefText, bool packed)
{
    if (TopicID == 0)
        return true;
    if (!FDb)
        return false;
    if (GetIsUserModule())
        CheckSearchIndexExists(true, false, false, false);
    const int target = TTopicContent(*this).GetLinkedTopicID(TopicID);
    // Rows for an entry that is not there (an alias whose target is gone)
    // would be rows no entry shows.
    if (!TopicIdExists(target))
        return false;
    try {
        InModuleTransaction(*this, [&] {
            UpsertData(FDb, u"content"_s, target, Placeholder(FCompressed && !packed), ContentRaw);
            if (SearchIndexMem() == 1)
                UpsertData(FDb, u"content_search"_s, target, Placeholder(FCompressedSD), SearchTextBytes(SearchText));
            if (SearchIndexRefMem() == 1)
                UpsertData(FDb, u"bible_link_search"_s, target, Placeholder(FCompressedSD), SearchRefText);
            // The content is now RTF whatever the row said, loaded or not.
            ExecValues(FDb, u"update bible_refs set content_type=? where topic_id=? and content_type is not ?"_s,
                       {kRtf, target, kRtf});
        });
    } catch (const std::exception& e) {
        // false tells the editor, which keeps the reader's text open.
        debug(u"%1: entry %2 not stored: %3"_s.arg(FDbPath).arg(target).arg(ErrorText(e)));
        return false;
    }
    if (TTopic* t = FTopics.Find(target)) {
        t->HasContent = SearchText.trimmed().isEmpty() ? tsNo : tsYes;
        t->ContentType = kRtf;
    }
    return true;
}

bool TCommentary::UpdateEntry(int TopicID, const TBCVR& NewBCVR)
{
    if (!FDb)
        return false;
    try {
        ExecValues(FDb, u"update bible_refs set bi=?, ci=?, fvi=?, tvi=? where topic_id=?"_s,
                   {int(NewBCVR.fbi()), int(NewBCVR.fci()), int(NewBCVR.fvi()),
                    NewBCVR.tBCV.isZero() ? 0 : int(NewBCVR.tvi()), TopicID});
        return true;
    } catch (const std::exception& e) {
        // false is the documented answer; the entry keeps its range.
        debug(u"%1: range of entry %2 not stored: %3"_s.arg(FDbPath).arg(TopicID).arg(ErrorText(e)));
        return false;
    }
}

void TCommentary::FilterTopics(QList<TTopicMatch>& topics, const TBCV& bcv) const
{
    if (!FDb)
        return;
    const int b = bcv.bi(), c = bcv.ci(), v = bcv.vi();
    QString where = u"bi=?"_s;
    QList<QVariant> values{b};
    if (v != 0) {
        where += u" and ci=? and fvi=?"_s;
        values << c << v;
    } else if (c != 0) {
        where += u" and ci=?"_s;
        values << c;
    }
    try {
        TSQLStatement st(FDb, u"select topic_id, bi, ci, fvi, tvi from bible_refs where %1 order by bi, ci, fvi, tvi"_s
                                  .arg(where));
        st.BindAll(values);
        while (st.Next()) {
            const int id = st.Int(0);
            if (FTopics.Find(id))
                topics.append({GetTopicSubject(id), id});
        }
    } catch (const std::exception& e) {
        // The list shows the entries read up to the failure.
        debug(u"%1: entries of %2 not listed: %3"_s.arg(FDbPath).arg(bcv.val).arg(ErrorText(e)));
    }
}
