/*
 * Reads one topic's content and draws it into a rich document on a pool thread, so the calling
 * thread does not wait. Start enlists the load and queues Run, which fetches the bytes through
 * ReadContent on a database connection of its own, draws them and turns exceptions into fields of
 * the result. The document then moves to the application's thread, where the callback gets it
 * unless the load was cancelled or the receiver is gone. The cancel flag links the threads: it is
 * checked between reading and drawing, passed into the drawing, and checked again before delivery.
 */
#include "qvTopicLoad.h"

#include "qvDebug.h"
#include "qvRichDoc.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <sqlite3.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// How long the load's connection waits for a lock another program holds on
// the module file.
constexpr int kLoadBusyMs = 2000;

// The loads under way, so that the program's end cancels them all.
QMutex g_liveLock;
// Weak pointers, so the list does not keep a finished load alive; read and changed only under
// g_liveLock.
std::vector<std::weak_ptr<TTopicLoad>> g_live;
bool g_quitHooked = false;

void Register(const std::shared_ptr<TTopicLoad>& load)
{
    QMutexLocker lock(&g_liveLock);
    // Each new load sweeps out the expired entries, which keeps the list from growing with every
    // topic opened.
    std::erase_if(g_live, [](const std::weak_ptr<TTopicLoad>& w) { return w.expired(); });
    g_live.push_back(load);
    if (!g_quitHooked && QCoreApplication::instance()) {
        g_quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            QMutexLocker lock(&g_liveLock);
            for (const std::weak_ptr<TTopicLoad>& w : g_live)
                if (const auto l = w.lock())
                    l->Cancel();
        });
    }
}

// The content's row, as much of it as the load may show: read None when
// there is no row.
QByteArray ReadContent(const TTopicLoadRequest& r, TTopicLoadResult& result)
{
    if (!QFileInfo(r.dbPath).isFile())
        throw ESqlite3Exception(u"Error opening database: the file is gone: "_s + r.dbPath);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(r.dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Set before rc is checked because SQLite usually gives a handle even when opening fails.
    // Declared before st, so it runs after st is destroyed: sqlite3_close refuses a connection
    // that still has unfinalized statements.
    const auto close = qScopeGuard([&db] { sqlite3_close(db); });
    if (rc != SQLITE_OK)
        throw ESqlite3Exception(u"Error opening database: "_s + QString::fromUtf8(db ? sqlite3_errmsg(db) : "?"));
    sqlite3_busy_timeout(db, kLoadBusyMs);
    TSqlStmt st = TSqlStmt::Prepare(db, u"select data from content where topic_id=?"_s);
    st.bind(1, r.contentID);
    if (!st.next()) {
        result.read = TTopicContent::TRead::None;
        return {};
    }
    result.read = TTopicContent::TRead::Found;
    // SQLite owns these bytes only while the statement stays on this row, so both returns below
    // hand back a copy.
    const char* data = static_cast<const char*>(sqlite3_column_blob(st.get(), 0));
    const qsizetype size = sqlite3_column_bytes(st.get(), 0);
    result.storedBytes = size;
    if (IsCompressedBlob(data, size)) {
        bool whole = false;
        QByteArray raw = DecompressPrefix(data, size - qsizetype(COMPRESS_MAGIC.size()), r.maxRtfBytes, &whole);
        result.cut = !whole;
        return raw;
    }
    // With maxRtfBytes 1000, a row of 1500 bytes gives its first 1000 and cut true; one of exactly
    // 1000 is whole.
    result.cut = size > r.maxRtfBytes;
    return QByteArray(data, std::min<qsizetype>(size, r.maxRtfBytes));
}

}  // namespace

TTopicLoadResult TTopicLoad::Run(const TTopicLoadRequest& request, const std::atomic<bool>* cancel)
{
    TTopicLoadResult result;
    try {
        // Fills result directly, so read, storedBytes and cut survive when the drawing throws
        // later.
        const QByteArray raw = ReadContent(request, result);
        if (result.read != TTopicContent::TRead::Found || raw.isEmpty())
            return result;
        if (cancel && cancel->load())
            return result;
        auto doc = std::make_unique<TRichDoc>(request.sheet);
        const RvBookUtil::TDrawReport drawn = RvBookUtil::DrawContent(
            *doc, doc->root(), raw, request.type, request.env, request.options, cancel, request.maxTextChars);
        result.cut = result.cut || drawn.cut;
        result.notWhole = drawn.notWhole;
        result.titleLinks = drawn.titleLinks;
        result.doc = std::move(doc);
    } catch (const ETopicDrawCancelled&) {
        result.doc.reset();
    } catch (const ESqlite3Exception& e) {
        // The file cannot be read now: as a damaged content, told the reader.
        result.read = TTopicContent::TRead::Unreadable;
        result.error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        result.doc.reset();
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

std::shared_ptr<TTopicLoad> TTopicLoad::Start(TTopicLoadRequest request, QObject* receiver, TDone done)
{
    Q_ASSERT(receiver && receiver->thread() == QCoreApplication::instance()->thread());
    std::shared_ptr<TTopicLoad> load(new TTopicLoad);
    // Enlisted before the task is queued, so a quit in between still cancels it.
    Register(load);
    QPointer<QObject> to(receiver);
    QThreadPool::globalInstance()->start([load, request = std::move(request), to, done = std::move(done)] {
        auto result = std::make_shared<TTopicLoadResult>(Run(request, &load->FCancel));
        // A cancelled load's document goes here, on the thread that made it.
        if (load->Cancelled()) {
            result->doc.reset();
            return;
        }
        QObject* app = QCoreApplication::instance();
        if (!app)
            return;
        // Qt lets an object be pushed only from the thread it lives in, so this must happen here
        // and not in the queued call.
        if (result->doc)
            result->doc->moveToThread(app->thread());
        // The receiver is asked for on its own thread: it may go meanwhile.
        QMetaObject::invokeMethod(
            app,
            [load, result, to, done] {
                // Catches a cancel that came after posting. The receiver lives on this thread, so
                // it cannot go between the test and the call.
                if (to && !load->Cancelled())
                    done(*result);
            },
            Qt::QueuedConnection);
    });
    return load;
}
