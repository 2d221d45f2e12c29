/*
 * Serves canned replies over HTTP or HTTPS on the loopback interface, including slow, held, cut
 * and endless ones, so that client code can be tested without a network. An accepted socket gets a
 * connection record; incoming bytes gather there until a request is complete, which is then
 * recorded, announced by a signal and matched to a route. The reply's head is written at once and
 * its body in pieces as the reply asks, after which the connection closes, so each connection
 * carries one request. The event loop drives all this, and callbacks look their record up in
 * FConnections before using it, because it may have been deleted meanwhile.
 */
#include "qvLocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The key and certificate of the TLS variant, made once per run.
struct TLocalTlsIdentity {
    // Both stay null when the pair couldn't be made, and the TLS server then doesn't listen.
    QSslCertificate certificate;
    QSslKey key;
};

// The static local is filled on the first call and kept, failure included, so openssl runs at most
// once per process.
const TLocalTlsIdentity& LocalTlsIdentity()
{
    static const TLocalTlsIdentity identity = [] {
        TLocalTlsIdentity made;
        QTemporaryDir dir;
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (!dir.isValid() || openssl.isEmpty())
            return made;
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess p;
        // Makes a self-signed certificate with a P-256 key. -nodes leaves the key without a
        // passphrase, so it can be loaded unattended, and the subjectAltName entry names the IP
        // address because clients check the host they connect to against it.
        p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                          QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                          QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                          QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // waitForFinished() also returns false when the program didn't start or ran over the 60
        // seconds.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return made;
        QFile keyFile(keyPath);
        QFile certFile(certPath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return made;
        // The algorithm must match the "ec" passed to -newkey, or the key would load as null. Both
        // files are read into memory here because the temporary folder vanishes when the lambda
        // returns.
        made.key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        const QList<QSslCertificate> certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        if (!certs.isEmpty())
            made.certificate = certs.first();
        return made;
    }();
    return identity;
}

// Hands out encrypted sockets through the usual pending-connection queue, so the rest of the
// server treats both modes alike.
class TLocalTlsServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be set before the handshake starts.
        socket->setLocalCertificate(LocalTlsIdentity().certificate);
        socket->setPrivateKey(LocalTlsIdentity().key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
        // The socket is queued while the handshake is still running. That does no harm, since
        // readyRead comes only with decrypted data.
        addPendingConnection(socket);
    }
};

// Statuses not listed still get a phrase, so a test may reply with an unusual number.
QByteArray LocalHttpReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give an empty array.
QByteArray TLocalHttpRequest::Header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

TLocalHttpReply TLocalHttpReply::Text(const QByteArray& body, int status, const QByteArray& contentType)
{
    TLocalHttpReply r;
    r.status = status;
    r.body = body;
    // An empty content type leaves the header out altogether.
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", contentType});
    return r;
}

TLocalHttpReply TLocalHttpReply::Redirect(const QString& location, int status)
{
    TLocalHttpReply r;
    r.status = status;
    r.headers.append({"Location", location.toUtf8()});
    return r;
}

// Appends without replacing, so the same name given twice is sent twice. Returning the reply
// itself allows chained calls.
TLocalHttpReply& TLocalHttpReply::Header(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

// The state of one accepted socket. The record is owned through FConnections and deleted by Drop()
// or the server's destructor.
struct TLocalHttpServer::TConnection {
    QTcpSocket* socket = nullptr;
    QByteArray received;
    bool answered = false;
    TLocalHttpReply reply;
    QByteArray toSend;  // the body as it goes out (cut when asked)
    // Bytes of toSend already handed to the socket; the head isn't counted.
    qint64 sent = 0;
    // Set once the body has been sent up to the hold point and the connection waits for Release().
    bool held = false;
    // Keeps the hold from applying a second time when sending resumes.
    bool released = false;
};

TLocalHttpServer::TLocalHttpServer(TMode mode, QObject* parent) : QObject(parent), FMode(mode)
{
    if (mode == TMode::Tls) {
        // Without an identity FServer stays null, so Listening() is false and Port() is 0; a test
        // can check for that and skip.
        if (LocalTlsIdentity().certificate.isNull() || LocalTlsIdentity().key.isNull())
            return;
        FServer = new TLocalTlsServer(this);
    } else {
        FServer = new QTcpServer(this);
    }
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = FServer->nextPendingConnection())
            Accept(s);
    });
    // Port 0 lets the system pick a free port, so servers in parallel test runs don't collide.
    if (!FServer->listen(QHostAddress::LocalHost, 0)) {
        delete FServer;
        FServer = nullptr;
    }
}

TLocalHttpServer::~TLocalHttpServer()
{
    // The list is emptied first so that a late callback finds nothing. The signals are cut before
    // abort(), which emits disconnected and would otherwise run Drop() in the middle of this loop.
    const QList<TConnection*> open = FConnections;
    FConnections.clear();
    for (TConnection* c : open) {
        c->socket->disconnect(this);
        c->socket->abort();
        delete c;
    }
}

bool TLocalHttpServer::Listening() const { return FServer && FServer->isListening(); }

quint16 TLocalHttpServer::Port() const { return FServer ? FServer->serverPort() : 0; }

QString TLocalHttpServer::Url(const QString& pathAndQuery) const
{
    // The path goes in last, so percent escapes in it, such as %20, aren't taken for place
    // markers. It has to start with a slash, as none is added after the port.
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(FMode == TMode::Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(Port())
        .arg(pathAndQuery);
}

void TLocalHttpServer::Route(const QString& path, const TLocalHttpReply& reply)
{
    // The reply is captured by value and given to each request for this path. A second route for
    // the same path replaces the first.
    FRoutes.insert(path, [reply](const TLocalHttpRequest&) { return reply; });
}

void TLocalHttpServer::Route(const QString& path, std::function<TLocalHttpReply(const TLocalHttpRequest&)> handler)
{
    FRoutes.insert(path, std::move(handler));
}

void TLocalHttpServer::Release()
{
    // Works on a copy, because SendMore() can close a socket and so remove its record from
    // FConnections. Only connections already waiting at their hold point are let go.
    const QList<TConnection*> open = FConnections;
    for (TConnection* c : open)
        if (c->held) {
            c->held = false;
            c->released = true;
            SendMore(c);
        }
}

int TLocalHttpServer::RequestCount(const QString& path) const
{
    // Paths are compared without the query, and requests answered with 404 count too.
    int n = 0;
    for (const auto& r : FRequests)
        if (QString::fromLatin1(r.path) == path)
            ++n;
    return n;
}

int TLocalHttpServer::OpenConnections() const { return int(FConnections.size()); }

QSslCertificate TLocalHttpServer::Certificate() const
{
    return FMode == TMode::Tls ? LocalTlsIdentity().certificate : QSslCertificate();
}

void TLocalHttpServer::Accept(QTcpSocket* socket)
{
    auto* c = new TConnection;
    c->socket = socket;
    FConnections.append(c);
    // The pointer is looked up in the list before anything is read through it, since the record
    // may be gone by the time the signal arrives.
    connect(socket, &QTcpSocket::readyRead, this, [this, c] {
        if (FConnections.contains(c))
            ReadFrom(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, c] {
        if (FConnections.contains(c))
            Drop(c);
    });
}

// Runs on each arrival of data and starts over from the gathered bytes until the head and the
// whole body are there.
void TLocalHttpServer::ReadFrom(TConnection* c)
{
    // Later data is still taken off the socket after the answer, but no second request is served.
    c->received += c->socket->readAll();
    if (c->answered)
        return;
    const qsizetype headEnd = c->received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    TLocalHttpRequest req;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // value() gives an empty array for a missing part, so a malformed request line ends up with
    // empty fields.
    const QList<QByteArray> lines = c->received.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    req.method = requestLine.value(0);
    req.target = requestLine.value(1);
    const qsizetype q = req.target.indexOf('?');
    req.path = q < 0 ? req.target : req.target.left(q);
    // Stays 0 without a Content-Length, and toLongLong() also gives 0 for a value that isn't a
    // number; the request then has no body.
    qint64 bodyLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        req.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            bodyLength = value.toLongLong();
    }
    // Skips the four bytes of the blank line. With headEnd at 60 and a Content-Length of 10, the
    // body starts at 64 and 74 bytes must have arrived.
    const qsizetype bodyStart = headEnd + 4;
    if (c->received.size() - bodyStart < bodyLength)
        return;  // the rest of the body is still on its way
    req.body = c->received.mid(bodyStart, bodyLength);
    req.raw = c->received.left(bodyStart + bodyLength);
    // Set before the signal, so that a slot that runs the event loop can't have the same request
    // handled twice.
    c->answered = true;
    FRequests.append(req);
    Q_EMIT RequestReceived(req);
    // A slot may have caused the connection to be dropped, and the record with it.
    if (!FConnections.contains(c))
        return;
    // The lookup follows the signal, so a slot can still add or change the route for this very
    // request.
    const auto route = FRoutes.constFind(QString::fromLatin1(req.path));
    c->reply = route != FRoutes.constEnd() ? (*route)(req) : TLocalHttpReply::Text("not found", 404);
    Answer(c);
}

void TLocalHttpServer::Answer(TConnection* c)
{
    const TLocalHttpReply& r = c->reply;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + LocalHttpReasonPhrase(r.status) + "\r\n";
    for (const auto& h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    // The full body size is announced even when cutAfter shortens what is sent, which is how a
    // test gets a broken-off download. With neither length mode there is no such header and the
    // body ends when the connection closes.
    if (r.length == TLocalHttpReply::TLength::Exact)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    else if (r.length == TLocalHttpReply::TLength::Custom)
        head += "Content-Length: " + r.customLength + "\r\n";
    head += "Connection: close\r\n\r\n";
    c->socket->write(head);
    // A negative cutAfter means no cut, while 0 sends the head alone.
    c->toSend = r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body;
    // An empty body is excluded because writing it would never fill the buffer and the loop below
    // wouldn't end. Endless replies skip SendMore(), so chunks, cuts and holds don't apply to
    // them.
    if (r.endless && !r.body.isEmpty()) {
        // A little ahead of what the client took, never the whole stream.
        constexpr qint64 ahead = 1024 * 1024;
        const auto more = [this, c] {
            if (!FConnections.contains(c))
                return;
            while (c->socket->bytesToWrite() < ahead)
                c->socket->write(c->reply.body);
        };
        // Each time the socket has passed data on, the buffer is filled up again to about one
        // megabyte.
        connect(c->socket, &QTcpSocket::bytesWritten, this, more);
        more();
        return;
    }
    SendMore(c);
}

// Sends the next piece, then schedules another, waits at the hold point or closes. With a body of
// 10 bytes, chunks of 4 and a hold at 6, it sends 4 and 2 bytes and stops; Release() sends the
// last 4 and the connection closes.
void TLocalHttpServer::SendMore(TConnection* c)
{
    const bool holding = c->reply.hold && !c->released;
    const qint64 limit = holding ? qMin<qint64>(c->reply.holdAt, c->toSend.size()) : c->toSend.size();
    const qint64 left = limit - c->sent;
    // A chunk size of 0 or less sends all that is left up to the limit in one go.
    const qint64 piece = c->reply.chunkSize > 0 ? qMin<qint64>(c->reply.chunkSize, left) : left;
    if (piece > 0) {
        c->socket->write(c->toSend.mid(c->sent, piece));
        c->sent += piece;
    }
    if (c->sent < limit) {
        // The socket is the timer's context, so the call is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(c->reply.chunkDelayMs, c->socket, [this, c] {
            if (FConnections.contains(c) && !c->held)
                SendMore(c);
        });
        return;
    }
    if (holding) {
        c->held = true;  // the rest, and the end, wait for Release()
        return;
    }
    // Everything written (or the cut reached): close once it has gone out.
    c->socket->disconnectFromHost();
}

void TLocalHttpServer::Drop(TConnection* c)
{
    // The record leaves the list before it is deleted, so pending callbacks ignore it. The socket
    // is only marked for deletion because this runs inside its own disconnected signal.
    FConnections.removeOne(c);
    c->socket->deleteLater();
    delete c;
}

// Adds the server's certificate to the default TLS configuration of the whole process for as long
// as this object lives. Connections that should accept the server must be set up after this point;
// for a plain HTTP server nothing is added.
TTrustLocalCertificate::TTrustLocalCertificate(const TLocalHttpServer& server)
    : FOld(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = FOld;
    if (!server.Certificate().isNull())
        trusting.addCaCertificate(server.Certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

// Puts back the configuration saved at construction, so nested objects have to be destroyed in
// reverse order.
TTrustLocalCertificate::~TTrustLocalCertificate() { QSslConfiguration::setDefaultConfiguration(FOld); }
