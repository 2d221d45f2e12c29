#pragma once
// The program's HTTP(S) client. Every transfer the program makes over the
// network goes through THTTPGet: repository lists and catalogues,
// description pages and their pictures, module downloads and the update
// check.
//
// One component runs one request at a time over Qt Network, asynchronously
// on the thread that owns it (no worker threads): the caller sets the
// fields, starts a request and learns the outcome through the events, all
// raised on that thread. For one request: OnProgress after every block
// received, then exactly one of OnDoneFile, OnDoneString or OnError - unless
// the request was aborted, after which nothing follows. A request started
// while another runs is ignored.
//
// A progress handler may let events run (a modal window, processEvents):
// while it runs, its request raises nothing else. Blocks that arrive
// meanwhile are taken after it returns, in one further OnProgress, and the
// completion follows only after it has returned (on a later turn of the
// event loop when it ended inside it); the request does not time out while
// the handler runs.
//
// Success: a text request succeeds when at least one byte arrived (the
// status is not examined: a 404 page with a body is delivered); a file
// request succeeds when the status is 2xx and, when the response named a
// Content-Length, exactly that many bytes arrived. BinaryData refuses a
// response without Content-Length unread. Text is decoded as UTF-8 as a
// whole (a byte-order mark stays as U+FEFF). A text request whose body
// passes HTTPMaxTextSize fails at once; a file request has no limit.
//
// A file request writes to a temporary file beside the target and puts it
// in the target's place only on success: a failed or aborted request
// leaves an existing file of that name as it was.
//
// Safety: certificates are checked, a redirect from https down to http is
// refused and at most a few redirects are followed (a loop ends in
// OnError); a Content-Disposition file name is reduced to a plain base name
// inside the folder of FileName.
//
// A request without progress for 30 seconds fails (the clock stands while
// it is held); a caller may ask for more (MinBytesPerTimeout, TotalTimeoutMs).
// Failure() tells why the last completed request failed. The desktop's proxy settings apply, never to addresses of
// this computer. Nothing is served from a cache.
//
// Waiting (WaitThread, GetStringSync) runs a local event loop until the
// request ends or the program starts closing. Use it only behind a modal
// wait box: other events of the program run meanwhile.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class QNetworkReply;
class QNetworkAccessManager;

// The longest body a text request accepts (lists, catalogues, pages,
// pictures in memory); more ends it in OnError, nothing decoded.
inline constexpr qint64 HTTPMaxTextSize = 32 * 1024 * 1024;

// Why a request failed, so that callers can name the cause.
enum class THTTPFailure {
    None,        // it succeeded
    NoAnswer,    // no connection, no reply, an empty body, a refused reply
    TooLarge,    // a text body above HTTPMaxTextSize
    CutShort,    // fewer bytes than the Content-Length named
    TooSlow,     // no (or too little) progress in time, or over the total time
};

// totalSize: the Content-Length, 0 when the response gave none; readed: the
// bytes received so far. Sender is the component.
using TOnProgressEvent = std::function<void(QObject* sender, qint64 totalSize, qint64 readed)>;
// The file written (after a Content-Disposition rename) and the
// Content-Length, 0 when the response gave none.
using TOnDoneFileEvent = std::function<void(QObject* sender, const QString& fileName, qint64 fileSize)>;
using TOnDoneStringEvent = std::function<void(QObject* sender, const QString& result)>;
using TOnErrorEvent = std::function<void(QObject* sender)>;

// The parts of an address: "http://" gives port 80, "https://" 443 and
// secure; the host is the text before the first "/" (a ":" in it names the
// port), the path the rest from that "/" on, query included. None for
// another scheme, a port that is not a number or above 65535.
struct THTTPURLParts {
    bool secure = false;
    QString host;
    int port = 80;
    QString path;  // "/" when the address has nothing after the host
};
std::optional<THTTPURLParts> ParseURL(const QString& url);

class THTTPGet : public QObject {
    Q_OBJECT
public:
    explicit THTTPGet(QObject* owner = nullptr);
    // Destroying a working component aborts its request without an event.
    ~THTTPGet() override;

    QString URL;
    QString Agent = QStringLiteral("Quorvel HTTPGet");
    QString AcceptTypes = QStringLiteral("*/*");
    // Not empty: the request is a POST of this form body (its characters
    // sent as Latin-1 bytes, the caller encodes the values).
    QString PostQuery;
    QString Referer;
    QString UserName;
    QString Password;
    QString FileName;  // target of GetFile
    bool UseCache = false;
    bool BinaryData = false;
    // GetString and GetFile return only after the request has ended.
    bool WaitThread = false;
    // Progress within each time-out of 30 seconds (TransferTimeoutMs) must
    // be at least this many body bytes, else the request fails (TooSlow):
    // a server that trickles a byte at a time cannot hold a wait forever.
    // 0: any byte counts.
    qint64 MinBytesPerTimeout = 0;
    int TransferTimeoutMs = 30000;
    // > 0: the request fails (TooSlow) when it has not ended after this
    // long in all, whatever its progress.
    int TotalTimeoutMs = 0;

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;
    TOnErrorEvent OnError;

    void GetString();
    void GetFile();
    // Runs a text request and waits for it; the text received ("" on
    // failure or when the component is busy).
    QString GetStringSync();
    // Stops the request: Working() is false at once and no event follows.
    void Abort();
    // Holds the transfer (nothing more is read) until Resume.
    void Pause();
    void Resume();
    bool Working() const;

    // The text and success flag of the last delivered completion.
    QString StringResult() const { return FStringResult; }
    bool Result() const { return FResult; }
    THTTPFailure Failure() const { return FFailure; }
    // The bytes of that text as they arrived, undecoded (pictures and
    // other binary replies read in memory).
    QByteArray BytesResult() const { return FBytesResult; }

private:
    struct TRequest;
    void Start(bool toFile);
    void Finish(bool ok, THTTPFailure why = THTTPFailure::NoAnswer);
    void WaitForEnd();
    bool Current(quint64 id) const;
    void ContinueLater();
    bool TakeHeaders(TRequest& r);
    bool ReadAvailable();
    void Complete();
    void FailLater();
    void Dispose(TRequest& r, bool keepFile);

    std::unique_ptr<TRequest> FRequest;
    bool FResult = false;
    THTTPFailure FFailure = THTTPFailure::None;
    QString FStringResult;
    QByteArray FBytesResult;
    QNetworkAccessManager* FNam = nullptr;  // made on first use, released later
    QEventLoop* FWaitLoop = nullptr;  // the innermost wait of this component
    quint64 FLastId = 0;                    // of the last request started
    quint64 FCompletedId = 0;               // of the last request completed
};

// A picture request of a description page: ImageURL is the location as the
// page wrote it, so that the arriving picture finds its placeholders.
class THTTPGetEx : public THTTPGet {
    Q_OBJECT
public:
    using THTTPGet::THTTPGet;
    QString ImageURL;
};
