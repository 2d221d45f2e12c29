#pragma once
// A small HTTP server on 127.0.0.1 for tests, run by the test's own event
// loop: each path gets a canned reply, every request is recorded.
//
//   TLocalHttpServer srv;
//   srv.Route("/list", TLocalHttpReply::Text("<repository .../>"));
//   http.URL = srv.Url("/list?x=1");
//
// Each connection serves one request and closes. An unknown path gets a
// 404 with a short body. The TLS variant presents a self-signed
// certificate made for 127.0.0.1 (by the openssl command, once per run).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

struct TLocalHttpRequest {
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // path with its query, as sent
    QByteArray path;    // without the query
    QList<QPair<QByteArray, QByteArray>> headers;  // as sent, in order
    QByteArray body;
    QByteArray raw;  // request line, headers and body, byte for byte

    // The first header of that name (compared without regard to case).
    QByteArray Header(const QByteArray& name) const;
};

struct TLocalHttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent after the status line
    QByteArray body;

    // Content-Length: the body's size (Exact), none at all (the body then
    // ends with the connection), or the text of customLength as it stands.
    enum class TLength { Exact, None, Custom };
    TLength length = TLength::Exact;
    QByteArray customLength;

    // > 0: the body goes out in pieces of this many bytes, one per timer
    // turn of chunkDelayMs (0 = the next turn of the event loop).
    int chunkSize = 0;
    int chunkDelayMs = 0;
    // >= 0: the connection closes after this many bytes of the body.
    qint64 cutAfter = -1;
    // The body waits until Release() is called (headers go out at once),
    // after its first holdAt bytes.
    bool hold = false;
    qint64 holdAt = 0;
    // The body goes out again and again, without end, until the client
    // closes the connection (the other body settings are not used).
    bool endless = false;

    static TLocalHttpReply Text(const QByteArray& body, int status = 200,
                                const QByteArray& contentType = "text/plain; charset=utf-8");
    static TLocalHttpReply Redirect(const QString& location, int status = 302);
    TLocalHttpReply& Header(const QByteArray& name, const QByteArray& value);
};

class TLocalHttpServer : public QObject {
    Q_OBJECT
public:
    enum class TMode { Plain, Tls };
    explicit TLocalHttpServer(TMode mode = TMode::Plain, QObject* parent = nullptr);
    ~TLocalHttpServer() override;

    // False when it could not listen (or, for TLS, no certificate could be
    // made); tests then fail on it.
    bool Listening() const;
    quint16 Port() const;
    // "http://127.0.0.1:<port>" (or "https://...") followed by pathAndQuery.
    QString Url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // The reply for a path (the query is not part of the match).
    void Route(const QString& path, const TLocalHttpReply& reply);
    // The reply computed from the request.
    void Route(const QString& path, std::function<TLocalHttpReply(const TLocalHttpRequest&)> handler);
    // Sends the bodies held so far (TLocalHttpReply::hold).
    void Release();

    // Every request received, in order.
    const QList<TLocalHttpRequest>& Requests() const { return FRequests; }
    int RequestCount(const QString& path) const;
    // How many connections are still open (a held or slow reply).
    int OpenConnections() const;

    // The certificate of the TLS variant (empty for the plain one).
    QSslCertificate Certificate() const;

Q_SIGNALS:
    void RequestReceived(const TLocalHttpRequest& request);

private:
    struct TConnection;
    void Accept(QTcpSocket* socket);
    void ReadFrom(TConnection* c);
    void Answer(TConnection* c);
    void SendMore(TConnection* c);
    void Drop(TConnection* c);

    TMode FMode;
    QTcpServer* FServer = nullptr;
    QHash<QString, std::function<TLocalHttpReply(const TLocalHttpRequest&)>> FRoutes;
    QList<TLocalHttpRequest> FRequests;
    QList<TConnection*> FConnections;
};

// Makes the TLS server's certificate trusted by every TLS connection of the
// program while it lives (the default configuration is put back after).
class TTrustLocalCertificate {
public:
    explicit TTrustLocalCertificate(const TLocalHttpServer& server);
    ~TTrustLocalCertificate();
    TTrustLocalCertificate(const TTrustLocalCertificate&) = delete;
    TTrustLocalCertificate& operator=(const TTrustLocalCertificate&) = delete;

private:
    QSslConfiguration FOld;
};

// A local server answering from a thread of its own, for scenarios whose
// waits run no event loop of the test's thread.
class TLocalHttpServerThread {
public:
    TLocalHttpServerThread()
    {
        FThread.start();
        QMetaObject::invokeMethod(
            &FAnchor, [this] { FServer = std::make_unique<TLocalHttpServer>(); }, Qt::BlockingQueuedConnection);
    }
    ~TLocalHttpServerThread()
    {
        QMetaObject::invokeMethod(&FAnchor, [this] { FServer.reset(); }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    TLocalHttpServerThread(const TLocalHttpServerThread&) = delete;
    TLocalHttpServerThread& operator=(const TLocalHttpServerThread&) = delete;

    void Route(const QString& path, const TLocalHttpReply& reply)
    {
        QMetaObject::invokeMethod(
            &FAnchor, [=, this] { FServer->Route(path, reply); }, Qt::BlockingQueuedConnection);
    }
    QString Url(const QString& path) const { return FServer->Url(path); }
    // Lets held replies go (see TLocalHttpServer::Release).
    void Release()
    {
        QMetaObject::invokeMethod(&FAnchor, [this] { FServer->Release(); }, Qt::BlockingQueuedConnection);
    }
    int Count(const QString& path)
    {
        int n = 0;
        QMetaObject::invokeMethod(
            &FAnchor, [&] { n = FServer->RequestCount(path); }, Qt::BlockingQueuedConnection);
        return n;
    }

private:
    struct TAnchor : QObject {
        explicit TAnchor(QThread* t) { moveToThread(t); }
    };
    QThread FThread;
    TAnchor FAnchor{&FThread};
    std::unique_ptr<TLocalHttpServer> FServer;
};
