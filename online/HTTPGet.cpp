#include "HTTPGet.h"

#include "qvGlobals.h"
#include "qvSystem.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Redirects followed before the request fails (a loop ends here).
constexpr int HTTPMaxRedirects = 10;
// What the reply keeps unread; while a request is held the socket stops
// being read once this is full, so the server is pushed back.
constexpr qint64 HTTPReadBufferSize = 256 * 1024;
// How often a wait looks whether the program started closing.
constexpr int HTTPClosingPollMs = 50;

// The proxy the desktop names (http_proxy and the like); addresses of this
// computer never go through it.
class THTTPSystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        QHostAddress address;
        if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 ||
            (address.setAddress(host) && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// Errors that only report the status of a response that did arrive (404,
// 500, ...): a text request still delivers the body.
bool HTTPIsStatusError(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError) ||
           e == QNetworkReply::ProtocolInvalidOperationError;
}

// The quoted name after "filename=" as a plain file name: only its last
// path element, nothing when that is empty, "." or ".." or holds control
// characters.
QString HTTPDispositionFileName(const QByteArray& header)
{
    const QString value = QString::fromUtf8(header);
    const qsizetype at = value.indexOf(u"filename=\""_s);
    if (at < 0)
        return {};
    const qsizetype start = at + 10;
    const qsizetype end = value.indexOf(u'"', start);
    if (end < 0)
        return {};
    QString name = value.mid(start, end - start);
    name = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return {};
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    return name;
}

// A header value as one line.
QByteArray HTTPHeaderValue(const QString& s)
{
    QByteArray v = s.toUtf8();
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

}  // namespace

std::optional<THTTPURLParts> ParseURL(const QString& url)
{
    THTTPURLParts parts;
    QString rest;
    if (url.startsWith(u"http://"_s, Qt::CaseInsensitive)) {
        rest = url.mid(7);
    } else if (url.startsWith(u"https://"_s, Qt::CaseInsensitive)) {
        parts.secure = true;
        parts.port = 443;
        rest = url.mid(8);
    } else {
        return std::nullopt;
    }
    const qsizetype slash = rest.indexOf(u'/');
    parts.host = slash < 0 ? rest : rest.left(slash);
    parts.path = slash < 0 ? u"/"_s : rest.mid(slash);
    const qsizetype colon = parts.host.indexOf(u':');
    if (colon >= 0) {
        const QString digits = parts.host.mid(colon + 1);
        if (digits.isEmpty() || digits.size() > 5)
            return std::nullopt;
        for (const QChar c : digits)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        const int port = digits.toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        parts.port = port;
        parts.host.truncate(colon);
    }
    if (parts.host.isEmpty())
        return std::nullopt;
    return parts;
}

struct THTTPGet::TRequest {
    quint64 id = 0;
    bool toFile = false;
    bool binaryData = false;
    QString userName;
    QString password;
    bool credentialsGiven = false;
    QString target;  // the file written, after a Content-Disposition rename
    // Written under a temporary name beside the target, which it replaces
    // only when the request succeeds.
    QSaveFile file;
    bool fileOpened = false;
    QPointer<QNetworkReply> reply;
    bool headersTaken = false;
    qint64 contentLength = -1;  // -1: the response named none
    qint64 received = 0;
    QByteArray text;
    bool paused = false;
    bool networkDone = false;  // the reply finished; the rest waits while paused
    bool inProgress = false;   // its progress event runs: nothing else is raised
    bool pendingRead = false;  // data arrived meanwhile, taken after it
    QTimer stall;              // runs out after a time without progress
    int stallMs = 0;           // its full interval
    qint64 minBytes = 0;       // what counts as progress (MinBytesPerTimeout)
    qint64 mark = 0;           // body bytes at the last progress
    QTimer total;              // runs out after TotalTimeoutMs
    THTTPFailure failure = THTTPFailure::NoAnswer;  // when the headers refuse it
};

THTTPGet::THTTPGet(QObject* owner) : QObject(owner) {}

THTTPGet::~THTTPGet()
{
    if (FRequest) {
        std::unique_ptr<TRequest> r = std::move(FRequest);
        Dispose(*r, false);
    }
    if (FWaitLoop)
        FWaitLoop->quit();
    // The component may go inside one of its own events, called from a
    // signal of a reply the manager owns.
    if (FNam)
        FNam->deleteLater();
}

void THTTPGet::GetString() { Start(false); }

void THTTPGet::GetFile() { Start(true); }

QString THTTPGet::GetStringSync()
{
    if (FRequest)
        return {};
    WaitThread = true;
    QPointer<THTTPGet> self(this);
    Start(false);
    // Gone inside its own event, or the program is closing: nothing to give.
    if (!self || FCompletedId != FLastId)
        return {};
    return FStringResult;
}

void THTTPGet::Abort()
{
    if (!FRequest)
        return;
    std::unique_ptr<TRequest> r = std::move(FRequest);
    Dispose(*r, false);
    if (FWaitLoop)
        FWaitLoop->quit();
}

void THTTPGet::Pause()
{
    if (!FRequest)
        return;
    FRequest->paused = true;
    FRequest->stall.stop();
}

void THTTPGet::Resume()
{
    if (!FRequest || !FRequest->paused)
        return;
    FRequest->paused = false;
    if (!FRequest->inProgress)
        FRequest->stall.start(FRequest->stallMs);
    FRequest->pendingRead = true;
    ContinueLater();
}

bool THTTPGet::Working() const { return FRequest != nullptr; }

bool THTTPGet::Current(quint64 id) const { return FRequest && FRequest->id == id; }

void THTTPGet::ContinueLater()
{
    // On the next turn, not inside the caller's own call; a held request
    // or one whose progress event still runs goes on later.
    QTimer::singleShot(0, this, [this, id = FRequest->id] {
        if (!Current(id) || FRequest->paused || FRequest->inProgress)
            return;
        if (FRequest->networkDone)
            Complete();
        else
            ReadAvailable();
    });
}

void THTTPGet::Start(bool toFile)
{
    if (FRequest)
        return;
    FRequest = std::make_unique<TRequest>();
    TRequest& r = *FRequest;
    r.id = ++FLastId;
    r.toFile = toFile;
    r.binaryData = BinaryData;
    r.userName = UserName;
    r.password = Password;
    r.target = FileName;

    const std::optional<THTTPURLParts> parts = ParseURL(URL);
    QUrl url;
    if (parts) {
        // The default port is left out, so the Host header names none.
        const bool defaultPort = parts->port == (parts->secure ? 443 : 80);
        url = QUrl(u"%1://%2%3%4"_s.arg(parts->secure ? u"https"_s : u"http"_s, parts->host,
                                        defaultPort ? QString() : u":"_s + QString::number(parts->port),
                                        parts->path),
                   QUrl::TolerantMode);
    }
    if (!parts || !url.isValid() || url.host().isEmpty()) {
        FailLater();
    } else {
        if (!FNam) {
            FNam = new QNetworkAccessManager;
            FNam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
            FNam->setProxyFactory(new THTTPSystemProxyFactory);
            connect(FNam, &QNetworkAccessManager::authenticationRequired, this,
                    [this](QNetworkReply* reply, QAuthenticator* auth) {
                        // The credentials once; refused again, the request fails.
                        if (!FRequest || FRequest->reply != reply || FRequest->credentialsGiven ||
                            FRequest->userName.isEmpty())
                            return;
                        FRequest->credentialsGiven = true;
                        auth->setUser(FRequest->userName);
                        auth->setPassword(FRequest->password);
                    });
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, HTTPHeaderValue(Agent));
        if (!AcceptTypes.isEmpty())
            request.setRawHeader("Accept", HTTPHeaderValue(AcceptTypes));
        if (!Referer.isEmpty())
            request.setRawHeader("Referer", HTTPHeaderValue(Referer));
        // The body as the server sends it, so that its length is the one
        // the Content-Length names.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             UseCache ? QNetworkRequest::PreferCache : QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, UseCache);
        request.setMaximumRedirectsAllowed(HTTPMaxRedirects);
        if (PostQuery.isEmpty()) {
            r.reply = FNam->get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
            r.reply = FNam->post(request, PostQuery.toLatin1());
        }
        r.reply->setReadBufferSize(HTTPReadBufferSize);
        r.stall.setSingleShot(true);
        // Its time left is taken over a progress event: a coarse timer
        // would round it up each time.
        r.stall.setTimerType(Qt::PreciseTimer);
        // No progress for this long (connecting, sending or receiving)
        // ends a request. The clock stands while a request is held: a held
        // transfer stops reading on purpose.
        r.stallMs = qMax(1, TransferTimeoutMs);
        r.stall.setInterval(r.stallMs);
        r.minBytes = qMax<qint64>(0, MinBytesPerTimeout);
        connect(&r.stall, &QTimer::timeout, this, [this, id = r.id] {
            if (Current(id) && !FRequest->paused && !FRequest->inProgress)
                Finish(false, THTTPFailure::TooSlow);
        });
        if (TotalTimeoutMs > 0) {
            r.total.setSingleShot(true);
            r.total.setInterval(TotalTimeoutMs);
            connect(&r.total, &QTimer::timeout, this, [this, id = r.id] {
                if (!Current(id))
                    return;
                // Not inside the request's own progress event: just after.
                if (FRequest->paused || FRequest->inProgress)
                    FRequest->total.start(HTTPClosingPollMs);
                else
                    Finish(false, THTTPFailure::TooSlow);
            });
            r.total.start();
        }
        const auto progressed = [this, id = r.id] {
            if (Current(id) && !FRequest->paused && !FRequest->inProgress)
                FRequest->stall.start(FRequest->stallMs);
        };
        connect(r.reply, &QNetworkReply::downloadProgress, this, [this, id = r.id](qint64 got, qint64) {
            if (!Current(id) || FRequest->paused || FRequest->inProgress || got - FRequest->mark < FRequest->minBytes)
                return;
            FRequest->mark = qMax(FRequest->mark, got);
            FRequest->stall.start(FRequest->stallMs);
        });
        connect(r.reply, &QNetworkReply::uploadProgress, this, progressed);
        connect(r.reply, &QNetworkReply::metaDataChanged, this, progressed);
        connect(r.reply, &QNetworkReply::redirected, this, progressed);
        r.stall.start(r.stallMs);
        // While the request's progress event runs, what arrives waits for
        // its end.
        connect(r.reply, &QNetworkReply::readyRead, this, [this, id = r.id] {
            if (!Current(id) || FRequest->paused)
                return;
            if (FRequest->inProgress)
                FRequest->pendingRead = true;
            else
                ReadAvailable();
        });
        connect(r.reply, &QNetworkReply::finished, this, [this, id = r.id] {
            if (!Current(id))
                return;
            FRequest->networkDone = true;
            if (!FRequest->paused && !FRequest->inProgress)
                Complete();
        });
    }
    if (WaitThread)
        WaitForEnd();
}

void THTTPGet::FailLater()
{
    QTimer::singleShot(0, this, [this, id = FRequest->id] {
        if (Current(id))
            Finish(false);
    });
}

bool THTTPGet::TakeHeaders(TRequest& r)
{
    r.headersTaken = true;
    QNetworkReply* reply = r.reply;
    if (reply->hasRawHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || length < 0)
            return false;
        r.contentLength = length;
    }
    if (r.binaryData && r.contentLength < 0)
        return false;
    if (!r.toFile) {
        if (r.contentLength <= HTTPMaxTextSize)
            return true;
        r.failure = THTTPFailure::TooLarge;
        return false;
    }
    // An error page is never saved as the file asked for.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        return false;
    const QString name = HTTPDispositionFileName(reply->rawHeader("Content-Disposition"));
    if (!name.isEmpty())
        r.target = r.target.left(qMax(r.target.lastIndexOf(u'/'), r.target.lastIndexOf(u'\\')) + 1) + name;
    r.file.setFileName(r.target);
    if (!r.file.open(QIODevice::WriteOnly))
        return false;
    r.fileOpened = true;
    return true;
}

bool THTTPGet::ReadAvailable()
{
    TRequest& r = *FRequest;
    r.pendingRead = false;
    if (!r.headersTaken && !TakeHeaders(r)) {
        Finish(false, r.failure);
        return false;
    }
    const QByteArray block = r.reply->readAll();
    if (block.isEmpty())
        return true;
    if (r.toFile) {
        if (r.file.write(block) != block.size()) {
            Finish(false);
            return false;
        }
    } else {
        if (block.size() > HTTPMaxTextSize - r.received) {
            r.text.clear();  // too long to be what was asked for
            Finish(false, THTTPFailure::TooLarge);
            return false;
        }
        r.text += block;
    }
    r.received += block.size();
    if (!OnProgress)
        return true;
    const quint64 id = r.id;
    QPointer<THTTPGet> self(this);
    const TOnProgressEvent progress = OnProgress;
    // The handler may let events run: the request stands meanwhile (no
    // time-out, no nested event) and goes on after it.
    r.inProgress = true;
    // The handler's time does not count; below the least progress asked
    // for, the clock goes on from where it stood.
    const int left = r.stall.isActive() ? r.stall.remainingTime() : r.stallMs;
    r.stall.stop();
    progress(this, qMax<qint64>(0, r.contentLength), r.received);
    if (!self || !Current(id))
        return false;
    FRequest->inProgress = false;
    if (!FRequest->paused) {
        if (FRequest->received - FRequest->mark >= FRequest->minBytes) {
            FRequest->mark = FRequest->received;
            FRequest->stall.start(FRequest->stallMs);
        } else if (left > 0) {
            FRequest->stall.start(left);
        } else {
            // Run out while blocks kept coming, each too little.
            Finish(false, THTTPFailure::TooSlow);
            return false;
        }
    }
    if (FRequest->pendingRead || FRequest->networkDone)
        ContinueLater();
    return true;
}

void THTTPGet::Complete()
{
    if (!ReadAvailable())
        return;
    TRequest& r = *FRequest;
    if (r.paused)
        return;  // held in its last progress event: Resume completes it
    const QNetworkReply::NetworkError error = r.reply->error();
    bool ok = true;
    if (error != QNetworkReply::NoError) {
        // A text request delivers a page whatever its status; a file
        // request refused it when the headers came.
        const bool arrived = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (r.toFile || !arrived || !HTTPIsStatusError(error))
            ok = false;
    }
    THTTPFailure why = THTTPFailure::NoAnswer;
    if (r.contentLength >= 0 && r.received != r.contentLength) {
        ok = false;
        why = THTTPFailure::CutShort;
    }
    if (!r.toFile && r.received == 0) {
        ok = false;
        why = THTTPFailure::NoAnswer;
    }
    Finish(ok, ok ? THTTPFailure::None : why);
}

void THTTPGet::Dispose(TRequest& r, bool keepFile)
{
    if (r.reply) {
        QNetworkReply* reply = r.reply;
        reply->disconnect(this);
        // Ended here and now: a running reply only deleted later may see
        // its connection close first and be sent to the server again.
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    if (r.fileOpened) {
        // Only the temporary file goes; what the target held stays.
        if (!keepFile)
            r.file.cancelWriting();
        GlobalUtils::CommitWhole(r.file);
        r.fileOpened = false;
    }
}

void THTTPGet::Finish(bool ok, THTTPFailure why)
{
    // Detached first: a handler may start the next request.
    std::unique_ptr<TRequest> r = std::move(FRequest);
    if (ok && r->fileOpened) {
        // The target is replaced only now; if that fails, it stays as it was.
        ok = GlobalUtils::CommitWhole(r->file);
        r->fileOpened = false;
    }
    Dispose(*r, ok);
    FResult = ok;
    FFailure = ok ? THTTPFailure::None : why;
    FStringResult = r->toFile ? QString() : QStringDecoder(QStringConverter::Utf8,
                                                           QStringConverter::Flag::ConvertInitialBom)
                                                .decode(r->text);
    FBytesResult = r->toFile ? QByteArray() : std::move(r->text);
    FCompletedId = r->id;
    if (FWaitLoop)
        FWaitLoop->quit();
    if (!ok) {
        if (const TOnErrorEvent handler = OnError)
            handler(this);
    } else if (r->toFile) {
        if (const TOnDoneFileEvent handler = OnDoneFile)
            handler(this, r->target, qMax<qint64>(0, r->contentLength));
    } else {
        if (const TOnDoneStringEvent handler = OnDoneString)
            handler(this, FStringResult);
    }
}

void THTTPGet::WaitForEnd()
{
    if (!FRequest)
        return;
    const quint64 id = FRequest->id;
    QPointer<THTTPGet> self(this);
    QEventLoop loop;
    QEventLoop* outer = FWaitLoop;
    FWaitLoop = &loop;
    QTimer closing;
    connect(&closing, &QTimer::timeout, &loop, [&loop] {
        if (ApplicationIsClosing())
            loop.quit();
    });
    closing.start(HTTPClosingPollMs);
    while (self && Current(id) && !ApplicationIsClosing())
        loop.exec();
    if (!self)
        return;
    FWaitLoop = outer;
    // The program is closing: the request goes without an event.
    if (Current(id))
        Abort();
}
