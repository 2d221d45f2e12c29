#pragma once
// The scratch program of the search-table and background-indexing tests:
// its own configuration and cache, module files below "prog/Books" that the
// module manager finds, and the indexing globals as a fresh start has them.
#include "qvBookIndexer.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvSearchIndex.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qvtest {

// One topic of a generated module: content bytes and the topic's own
// content type (empty: the module's, "rtf").
struct TTopicSpec {
    QByteArray data;
    QString type;
};

class SearchIndexFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        UseScratchProgram(FRoot.path(), {QStringLiteral("prog/Books")});
        iniFile = std::make_unique<TqVMemIniFileEx>(Path(QStringLiteral("config.ini")));
        qvFileManagerFinalize();
        ResetIndexingGlobals();
        TPromptService reader;
        reader.ask = [this](const TPromptRequest& r) -> int {
            FAsked.append(r.text);
            return FAnswer;
        };
        FPrompt.emplace(std::move(reader));
    }
    void TearDown() override
    {
        StopBookSearchIndexing();
        QCoreApplication::processEvents();
        gModules.reset();
        FPrompt.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        ResetFolderCache();
        ResetIndexingGlobals();
    }

    static void ResetIndexingGlobals()
    {
        g_ShutdownRequested = false;
        SetApplicationIsClosing(false);
        g_bookProg = 0;
        g_bookTotal = 0;
        g_IndexThreadNum = 0;
        g_miniProgTotal = 0;
        g_IndexSearchErrorBool = false;
        g_IndexSearchDataErrorBool = false;
        g_IndexSearchShowStatus = true;
        g_TwoThreadSearchIdx = false;
        ResetIndexSearchRebuildIndexErrorCount();
        g_RdytoIndexEvent = std::make_unique<TEvent>(true, false);
    }

    QString Path(const QString& rel) const { return QDir::cleanPath(FRoot.filePath(rel)); }
    QString Book(const QString& name) const { return Path(QStringLiteral("prog/Books/") + name); }
    QString Cache(const QString& name) const { return GetAppCacheFolder() + name; }

    // A published dictionary with the topics (ids 1, 2, ...) and config rows.
    QString MakeModule(const QString& name, const QList<TTopicSpec>& topics,
                       const QList<std::pair<QString, QString>>& config = {})
    {
        const QString p = Book(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, TModuleKind::Dictionary,
                         {QStringLiteral("Title ") + name, QString(), QString(), name.section(u'.', 0, 0),
                          QStringLiteral("rtf")});
        TDb db(p);
        WriteConfigValue(db, QStringLiteral("user"), QStringLiteral("0"));
        WriteConfigValue(db, QStringLiteral("id"), name.section(u'.', 0, 0));
        for (const auto& [k, v] : config)
            WriteConfigValue(db, k, v);
        Exec(db, QStringLiteral("begin"));
        int id = 1;
        for (const TTopicSpec& t : topics) {
            SQLExecBound(db, QStringLiteral("insert into topics(id, pid, subject, rel_order, content_type) values(?, 0, ?, ?, ?)"),
                         {id, QStringLiteral("Topic %1").arg(id), id, t.type.isEmpty() ? QVariant() : QVariant(t.type)});
            sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(?, ?)"), {id, t.data});
            ++id;
        }
        Exec(db, QStringLiteral("commit"));
        return p;
    }

    static QList<TTopicSpec> RtfTopics(int n, const QByteArray& text = "Plain words")
    {
        QList<TTopicSpec> topics;
        for (int i = 0; i < n; ++i)
            topics.append({"{\\rtf1\\ansi " + text + ' ' + QByteArray::number(i + 1) + "\\par}", {}});
        return topics;
    }

    // The manager over the modules made so far (made on first use).
    TModule* Module(const QString& path)
    {
        if (!gModules)
            StartManager();
        return gModules->GetModuleFromPath(path);
    }

    // Scans the program folder and starts the manager as the program does.
    void StartManager()
    {
        gModules.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(Path(QStringLiteral("prog")));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
    }

    // The text a search table holds for a topic (content_search as UTF-16).
    static std::optional<QString> SearchText(const QString& path, int id)
    {
        TDb db(path);
        TSqlStmt st(db, QStringLiteral("select decompress(data) from content_search where topic_id=?"));
        st.bind(1, id);
        if (!st.next())
            return std::nullopt;
        const QByteArray b = sql_bytes(st, 0);
        return QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
    }
    static QStringList TableRows(const QString& path, const QString& table)
    {
        TDb db(path);
        return Rows(db, QStringLiteral("select topic_id from ") + table + QStringLiteral(" order by topic_id"));
    }
    static int RowCount(const QString& path, const QString& table)
    {
        TDb db(path);
        return sql_select_int(db, QStringLiteral("select count(*) from ") + table, -1);
    }
    static QString ConfigOf(const QString& path, const QString& key)
    {
        TDb db(path);
        return ReadConfigValue(db, key).value_or(QStringLiteral("<none>"));
    }

    // Runs the event loop until pred holds; false when it did not within
    // the time.
    static bool RunUntil(const std::function<bool()>& pred, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    QTemporaryDir FRoot;
    std::optional<TScopedPromptService> FPrompt;
    QStringList FAsked;
    int FAnswer = IDYES;
};

}  // namespace qvtest
