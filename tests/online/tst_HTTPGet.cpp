// The HTTP client against a server on 127.0.0.1.
#include "HTTPGet.h"
#include "qvGlobals.h"
#include "qvLocalHttpServer.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What one request raised.
struct THGOutcome {
    QString event;  // "string", "file", "error" or "" while none came
    QString text;
    QString file;
    // Stays at -1 until a file event comes, which keeps "no file event" apart from the size 0 that
    // a file reply without an announced length reports.
    qint64 size = -1;
    int progress = 0;
    // The running total from the latest progress event, not the bytes of that one read.
    qint64 lastReaded = 0;
};

// Sets all four handlers to write into out, which they hold by reference, so out has to live as
// long as events can come. The event names are appended, not assigned: a request that raised both
// a string and an error would leave "stringerror", which equals no expected value. A test that
// wants its own OnProgress has to set it after this call, or it would be overwritten here.
void HGRecord(THTTPGet& http, THGOutcome& out)
{
    http.OnProgress = [&out](QObject*, qint64, qint64 readed) {
        ++out.progress;
        out.lastReaded = readed;
    };
    http.OnDoneString = [&out](QObject*, const QString& text) {
        out.event += u"string"_s;
        out.text = text;
    };
    http.OnDoneFile = [&out](QObject*, const QString& file, qint64 size) {
        out.event += u"file"_s;
        out.file = file;
        out.size = size;
    };
    http.OnError = [&out](QObject*) { out.event += u"error"_s; };
}

// Starts the request and waits (bounded) until its one event came.
THGOutcome HGRun(THTTPGet& http, bool toFile)
{
    THGOutcome out;
    // Replaces the handlers of an earlier run, so one component can go through several runs, each
    // with its own outcome.
    HGRecord(http, out);
    toFile ? http.GetFile() : http.GetString();
    // A timeout is only recorded here, not fatal: the outcome is still returned with an empty
    // event, and a caller that compares the event fails as well. The URL is printed to tell the
    // runs apart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000)) << http.URL.toStdString();
    // The component has to be idle once its event was raised, since a component that is still
    // working ignores the next request.
    EXPECT_FALSE(http.Working());
    return out;
}

// Returns void because the ASSERT macros need it. A failed one ends only this helper, not the test
// that called it.
void HGWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Keeps the body apart from what is announced about its length, so the same bytes can be sent with
// the exact length, with none, or with one the test makes up.
TLocalHttpReply HGReply(const QByteArray& body, TLocalHttpReply::TLength length, int status = 200)
{
    TLocalHttpReply r = TLocalHttpReply::Text(body, status);
    r.length = length;
    return r;
}

}  // namespace

TEST(HTTPGet, ParseURLSplitsSchemeHostPortAndPath)
{
    // The defaults let a rejected URL be listed with just its text and false; the parts are not
    // compared for those.
    struct TCase {
        QString url;
        bool valid;
        bool secure = false;
        QString host = {};
        int port = 0;
        QString path = {};
    };
    // The rules behind the rows: the scheme matches in any case, a missing port becomes 80 or 443
    // by scheme, and a missing path becomes "/". A second "://" in the query belongs to the path
    // and must not split the URL again. Port 65535 is the last one accepted; 65536, a number too
    // big for 32 bits, a port with a letter in it and an empty one after the colon all reject the
    // whole URL, as do an empty host and a scheme other than http and https.
    const TCase cases[] = {
        {u"http://example.org/a/b.xml"_s, true, false, u"example.org"_s, 80, u"/a/b.xml"_s},
        {u"HTTPS://example.org/x?y=1"_s, true, true, u"example.org"_s, 443, u"/x?y=1"_s},
        {u"http://example.org:8080/p"_s, true, false, u"example.org"_s, 8080, u"/p"_s},
        {u"https://example.org:8443/p"_s, true, true, u"example.org"_s, 8443, u"/p"_s},
        {u"https://h.org/get?from=http://other.org/z"_s, true, true, u"h.org"_s, 443,
         u"/get?from=http://other.org/z"_s},
        {u"http://example.org"_s, true, false, u"example.org"_s, 80, u"/"_s},
        {u"http://example.org:65535/"_s, true, false, u"example.org"_s, 65535, u"/"_s},
        {u"http://example.org:65536/"_s, false},
        {u"http://example.org:99999999999/"_s, false},
        {u"http://example.org:8o/"_s, false},
        {u"http://example.org:/"_s, false},
        {u"http:///path"_s, false},
        {u"ftp://example.org/"_s, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const std::optional<THTTPURLParts> parts = ParseURL(c.url);
        // Has to be an ASSERT: if a valid URL gave no parts, going on would read through an empty
        // optional below.
        ASSERT_EQ(parts.has_value(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(parts->secure, c.secure);
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->path, c.path);
    }
}

// Runs one table of replies through both kinds of request, with BinaryData on and off, and checks
// that the event, Result() and the delivered bytes agree with each other.
TEST(HTTPGet, SuccessFollowsLengthStatusAndKind)
{
    using L = TLocalHttpReply::TLength;
    TLocalHttpServer srv;
    ASSERT_TRUE(srv.Listening());
    // Announces 10 bytes but stops after 4, so the client can tell from the length that the body
    // is incomplete.
    TLocalHttpReply cut = HGReply("0123456789", L::Exact);
    cut.cutAfter = 4;
    // The opposite way to a short body: all 4 bytes are sent, but the header promises 10.
    TLocalHttpReply longer = HGReply("0123", L::Custom);
    longer.customLength = "10";
    TLocalHttpReply notANumber = HGReply("0123", L::Custom);
    notANumber.customLength = "abc";
    // Goes out in pieces of 3, 3, 3 and 1 bytes with no length, so the end of the reply is the
    // only sign that it is complete.
    TLocalHttpReply pieces = HGReply("0123456789", L::None);
    pieces.chunkSize = 3;
    srv.Route(u"/exact"_s, HGReply("hello", L::Exact));
    srv.Route(u"/nolength"_s, pieces);
    srv.Route(u"/empty"_s, HGReply("", L::None));
    srv.Route(u"/emptyexact"_s, HGReply("", L::Exact));
    srv.Route(u"/missing"_s, HGReply("no such page", L::Exact, 404));
    srv.Route(u"/cut"_s, cut);
    srv.Route(u"/longer"_s, longer);
    srv.Route(u"/nan"_s, notANumber);
    srv.Route(u"/moved"_s, TLocalHttpReply::Redirect(u"/exact"_s));
    // Leads back to itself, so the request ends only if the client gives up following; the table
    // expects an error.
    srv.Route(u"/loop"_s, TLocalHttpReply::Redirect(u"/loop"_s));
    QTemporaryDir dir;
    const QString target = dir.filePath(u"module.zip"_s);

    struct TCase {
        QString path;
        bool toFile;
        bool binary;
        QString event;
        QByteArray body;  // the text delivered or the file written
        qint64 size;      // what OnDoneFile reports
    };
    // What decides the outcome: an error page such as the 404 counts as text but fails a file
    // request; an empty body fails a text request but gives an empty file; BinaryData makes a
    // missing length an error for both kinds. The reported size is the announced one, not the
    // bytes written: "/nolength" writes 10 bytes and reports 0, "/exact" reports 5. A length that
    // is no number, or larger than what arrives, is an error.
    const TCase cases[] = {
        {u"/exact"_s, false, false, u"string"_s, "hello", 0},
        {u"/nolength"_s, false, false, u"string"_s, "0123456789", 0},
        {u"/empty"_s, false, false, u"error"_s, "", 0},
        {u"/missing"_s, false, false, u"string"_s, "no such page", 0},
        {u"/moved"_s, false, false, u"string"_s, "hello", 0},
        {u"/exact"_s, false, true, u"string"_s, "hello", 0},
        {u"/nolength"_s, false, true, u"error"_s, "", 0},
        {u"/exact"_s, true, false, u"file"_s, "hello", 5},
        {u"/nolength"_s, true, false, u"file"_s, "0123456789", 0},
        {u"/empty"_s, true, false, u"file"_s, "", 0},
        {u"/emptyexact"_s, true, false, u"file"_s, "", 0},
        {u"/exact"_s, true, true, u"file"_s, "hello", 5},
        {u"/nolength"_s, true, true, u"error"_s, "", 0},
        {u"/missing"_s, true, false, u"error"_s, "", 0},
        {u"/cut"_s, false, false, u"error"_s, "", 0},
        {u"/cut"_s, true, false, u"error"_s, "", 0},
        {u"/longer"_s, true, false, u"error"_s, "", 0},
        {u"/nan"_s, false, false, u"error"_s, "", 0},
        {u"/nan"_s, true, false, u"error"_s, "", 0},
        {u"/loop"_s, false, false, u"error"_s, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 file=%2 binary=%3").arg(c.path).arg(c.toFile).arg(c.binary).toStdString());
        // The rows share one target, and a failed request leaves an existing file in place.
        // Without this, the file of an earlier row would make the check for a missing file fail.
        QFile::remove(target);
        THTTPGet http;
        http.URL = srv.Url(c.path);
        http.FileName = target;
        http.BinaryData = c.binary;
        const THGOutcome out = HGRun(http, c.toFile);
        EXPECT_EQ(out.event, c.event);
        // True for the 404 page fetched as text too: the result follows the event, not the status
        // code.
        EXPECT_EQ(http.Result(), c.event != u"error"_s);
        if (c.event == u"string"_s) {
            EXPECT_EQ(out.text, QString::fromUtf8(c.body));
            EXPECT_EQ(http.StringResult(), out.text);
        }
        if (c.event == u"file"_s) {
            EXPECT_EQ(out.file, target);
            EXPECT_EQ(out.size, c.size);
            EXPECT_EQ(qvtest::ReadAll(target), c.body);
        }
        // A failed file request leaves no file behind.
        if (c.toFile && c.event == u"error"_s) {
            EXPECT_FALSE(QFile::exists(target));
        }
    }
}

TEST(HTTPGet, TextIsUtf8AsAWholeAcrossReads)
{
    // A byte-order mark, "a" and the first byte of "é" come first; the
    // rest only after the client has read those.
    TLocalHttpReply r = TLocalHttpReply::Text("\xEF\xBB\xBF" "a\xC3\xA9\xE2\x82\xAC" "b");
    r.hold = true;
    // The ten bytes are the mark (3), "a" (1), "é" (2), the euro sign (3) and "b" (1), so stopping
    // at 5 falls between the two bytes of "é".
    r.holdAt = 5;
    TLocalHttpServer srv;
    srv.Route(u"/t"_s, r);
    THTTPGet http;
    THGOutcome out;
    HGRecord(http, out);
    http.URL = srv.Url(u"/t"_s);
    http.GetString();
    // Releasing before these five bytes were reported could let the whole body arrive in one read,
    // and the split character would not be tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.lastReaded == 5; }, 20000));
    srv.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
    EXPECT_EQ(out.event, u"string"_s);
    // Decoding each read by itself would turn both halves of "é" into replacement characters. The
    // byte-order mark is expected to stay in the text as U+FEFF.
    EXPECT_EQ(out.text, u"\uFEFFa\u00E9\u20ACb"_s);
    EXPECT_GE(out.progress, 2);
    EXPECT_EQ(out.lastReaded, 10);
}

// A binary reply read as text keeps its bytes exact beside the text:
// zero bytes, invalid UTF-8 and a split sequence included.
TEST(HTTPGet, TextRequestKeepsTheBytesAsTheyArrived)
{
    // The length is given because the body holds zero bytes: taken as a plain C string it would
    // end after 8 bytes, at the first of them.
    const QByteArray body("\x89PNG\r\n\x1A\n\x00\x00\xFF\xFE\xC3(\xE2\x82\x00\x80z", 19);
    TLocalHttpReply r = TLocalHttpReply::Text(body, 200, "image/png");
    r.hold = true;
    // Stops between \xFF and \xFE, so the bytes have to be joined again from at least two reads.
    r.holdAt = 11;
    TLocalHttpServer srv;
    srv.Route(u"/b"_s, r);
    THTTPGet http;
    THGOutcome out;
    HGRecord(http, out);
    http.URL = srv.Url(u"/b"_s);
    http.GetString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.lastReaded == 11; }, 20000));
    srv.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
    EXPECT_EQ(out.event, u"string"_s);
    EXPECT_EQ(http.BytesResult(), body);
    EXPECT_EQ(http.BytesResult().size(), 19);
}

TEST(HTTPGet, DispositionNameStaysInTheTargetFolder)
{
    TLocalHttpServer srv;
    QTemporaryDir dir;
    const QString target = dir.filePath(u"sub/asked.zip"_s);
    // The target lies one level below dir, so a name like "../x" that was followed would land in
    // dir itself, where the listing at the end would show it.
    QDir(dir.path()).mkpath(u"sub"_s);
    struct TCase {
        QByteArray disposition;
        QString written;  // relative to dir
    };
    // Only the last part of the name is used, with both "/" and "\" taken as separators. When that
    // leaves nothing usable, as for ".." and the empty name, the name from FileName is kept. The
    // parameter name is matched by case, so the FILENAME row falls back to the asked name too.
    const TCase cases[] = {
        {"attachment; filename=\"new name.zip\"", u"sub/new name.zip"_s},
        {"attachment; filename=\"../x\"", u"sub/x"_s},
        {"attachment; filename=\"/etc/evil\"", u"sub/evil"_s},
        {"attachment; filename=\"..\\\\..\\\\win.ini\"", u"sub/win.ini"_s},
        {"attachment; filename=\"..\"", u"sub/asked.zip"_s},
        {"attachment; filename=\"\"", u"sub/asked.zip"_s},
        {"attachment; FILENAME=\"upper.zip\"", u"sub/asked.zip"_s},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.disposition.toStdString());
        const QString path = u"/d%1"_s.arg(++n);
        srv.Route(path, TLocalHttpReply::Text("payload").Header("Content-Disposition", c.disposition));
        THTTPGet http;
        http.URL = srv.Url(path);
        http.FileName = target;
        const THGOutcome out = HGRun(http, true);
        ASSERT_EQ(out.event, u"file"_s);
        EXPECT_EQ(out.file, dir.filePath(c.written));
        EXPECT_EQ(qvtest::ReadAll(dir.filePath(c.written)), "payload");
        // Three rows expect sub/asked.zip, so each must find it gone, or the file of an earlier
        // row could pass for its own.
        QFile::remove(out.file);
    }
    // Nothing was written outside the target's folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{u"sub"_s});
}

TEST(HTTPGet, RequestCarriesItsSettingsAndPostBytes)
{
    TLocalHttpServer srv;
    srv.Route(u"/post"_s, TLocalHttpReply::Text("ok"));
    THTTPGet http;
    http.URL = srv.Url(u"/post?x=1"_s);
    http.Agent = u"Agent 1"_s;
    http.AcceptTypes = u"text/xml"_s;
    http.Referer = u"http://ref.example/"_s;
    // Already percent-encoded by the caller. The body has to reach the server byte for byte:
    // encoding it again would turn %20 into %2520.
    http.PostQuery = u"id=a%20b&brand=x%26y&n=1"_s;
    EXPECT_EQ(HGRun(http, false).event, u"string"_s);
    ASSERT_EQ(srv.Requests().size(), 1);
    const TLocalHttpRequest& req = srv.Requests().first();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/post?x=1");
    EXPECT_EQ(req.body, "id=a%20b&brand=x%26y&n=1");
    // The test sets no content type; the component adds this one itself when it sends a body.
    EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.Header("User-Agent"), "Agent 1");
    EXPECT_EQ(req.Header("Accept"), "text/xml");
    EXPECT_EQ(req.Header("Referer"), "http://ref.example/");

    // Without a body the same component sends a GET with no body.
    http.PostQuery.clear();
    // The URL and the other settings stay as they were, so the empty PostQuery alone turns the
    // request from POST into GET.
    EXPECT_EQ(HGRun(http, false).event, u"string"_s);
    ASSERT_EQ(srv.Requests().size(), 2);
    EXPECT_EQ(srv.Requests()[1].method, "GET");
    EXPECT_TRUE(srv.Requests()[1].body.isEmpty());
}

TEST(HTTPGet, CredentialsAnswerTheServersChallenge)
{
    TLocalHttpServer srv;
    // A route may be a function of the request. This one answers 401 with a challenge until the
    // Authorization header matches, so the first, bare request and the one with credentials get
    // different replies. With the wrong password the 401 page arrives as ordinary text, as any
    // error page does for a text request.
    srv.Route(u"/private"_s, [](const TLocalHttpRequest& req) {
        if (req.Header("Authorization") == "Basic " + QByteArray("reader:secret").toBase64())
            return TLocalHttpReply::Text("welcome");
        return TLocalHttpReply::Text("who?", 401).Header("WWW-Authenticate", "Basic realm=\"r\"");
    });
    // Wrong ones are given once, then the challenge page is what arrives.
    for (const auto& [password, text] : {std::pair{u"secret"_s, u"welcome"_s}, std::pair{u"wrong"_s, u"who?"_s}}) {
        THTTPGet http;
        http.URL = srv.Url(u"/private"_s);
        http.UserName = u"reader"_s;
        http.Password = password;
        EXPECT_EQ(HGRun(http, false).text, text);
    }
}

TEST(HTTPGet, BusyComponentIgnoresASecondRequest)
{
    TLocalHttpServer srv;
    TLocalHttpReply held = TLocalHttpReply::Text("first");
    held.hold = true;
    srv.Route(u"/first"_s, held);
    srv.Route(u"/second"_s, TLocalHttpReply::Text("second"));
    THTTPGet http;
    THGOutcome out;
    HGRecord(http, out);
    http.URL = srv.Url(u"/first"_s);
    http.GetString();
    ASSERT_TRUE(http.Working());
    // Makes sure the first request is at the server and held there, so the calls below meet a
    // component in the middle of a transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return srv.Requests().size() == 1; }, 20000));
    // Changing the URL during a transfer must not disturb it: the text that arrives in the end is
    // still "first".
    http.URL = srv.Url(u"/second"_s);
    http.GetString();
    http.GetFile();
    // A refused wait returns an empty string at once instead of waiting for the request that is
    // running, and it leaves WaitThread false.
    EXPECT_EQ(http.GetStringSync(), QString());
    EXPECT_TRUE(http.Working());
    EXPECT_FALSE(http.WaitThread);
    srv.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
    EXPECT_EQ(out.event, u"string"_s);
    EXPECT_EQ(out.text, u"first"_s);
    EXPECT_EQ(srv.RequestCount(u"/second"_s), 0);
}

TEST(HTTPGet, NoEventAfterAbort)
{
    TLocalHttpServer srv;
    TLocalHttpReply slow = TLocalHttpReply::Text(QByteArray(4000, 'x'));
    slow.chunkSize = 1000;
    slow.hold = true;
    srv.Route(u"/slow"_s, slow);
    QTemporaryDir dir;
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "text");
        THTTPGet http;
        THGOutcome out;
        HGRecord(http, out);
        http.URL = srv.Url(u"/slow"_s);
        http.FileName = dir.filePath(u"partial.bin"_s);
        // Aborted inside its first progress event, while the rest is on its way.
        http.OnProgress = [&](QObject*, qint64, qint64) {
            ++out.progress;
            http.Abort();
            EXPECT_FALSE(http.Working());
        };
        // Both rounds use the same route and server, so the wait below needs the count from before
        // this request; comparing with zero would be true at once in the second round.
        const int before = srv.RequestCount(u"/slow"_s);
        toFile ? http.GetFile() : http.GetString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return srv.RequestCount(u"/slow"_s) > before; }, 20000));
        srv.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.progress > 0; }, 20000));
        // The server sends the rest and closes: nothing reaches the component.
        ASSERT_TRUE(QTest::qWaitFor([&] { return srv.OpenConnections() == 0; }, 20000));
        QCoreApplication::processEvents();
        // The body is sent in four pieces of 1000 bytes, so a component that went on after Abort()
        // could report progress again.
        EXPECT_EQ(out.progress, 1);
        EXPECT_EQ(out.event, QString());
        EXPECT_FALSE(QFile::exists(http.FileName));
    }

    // An abort before anything arrived, then a new request on the same component.
    THTTPGet http;
    THGOutcome out;
    HGRecord(http, out);
    http.URL = srv.Url(u"/slow"_s);
    http.GetString();
    // Comes before the event loop has run, so no part of the reply can have been handled. The next
    // request must get only its own event: a late one from the aborted request would show in
    // out.event.
    http.Abort();
    EXPECT_FALSE(http.Working());
    srv.Route(u"/quick"_s, TLocalHttpReply::Text("quick"));
    http.URL = srv.Url(u"/quick"_s);
    http.GetString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
    EXPECT_EQ(out.event, u"string"_s);
    EXPECT_EQ(out.text, u"quick"_s);
}

TEST(HTTPGet, PausedRequestRaisesNothingUntilResumed)
{
    TLocalHttpReply pieces = TLocalHttpReply::Text(QByteArray(3000, 'p'));
    pieces.chunkSize = 500;
    TLocalHttpServer srv;
    srv.Route(u"/p"_s, pieces);
    THTTPGet http;
    THGOutcome out;
    HGRecord(http, out);
    // Pauses from inside the first progress event, when at most part of the 3000 bytes has been
    // reported. The total is expected to be the full 3000 in each event.
    http.OnProgress = [&](QObject*, qint64 total, qint64 readed) {
        EXPECT_EQ(total, 3000);
        if (++out.progress == 1)
            http.Pause();
        out.lastReaded = readed;
    };
    http.URL = srv.Url(u"/p"_s);
    http.GetString();
    // Waiting until the server has sent all and closed proves that the silence comes from the
    // pause and not from a slow server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.progress == 1 && srv.OpenConnections() == 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(out.progress, 1);
    EXPECT_EQ(out.event, QString());
    // A paused request still counts as working, so the component stays busy until it is resumed
    // and ends.
    EXPECT_TRUE(http.Working());
    http.Resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
    EXPECT_EQ(out.event, u"string"_s);
    // What arrived during the pause must be kept: after Resume() the text and the last progress
    // total both come to the full 3000.
    EXPECT_EQ(out.text.size(), 3000);
    EXPECT_EQ(out.lastReaded, 3000);
}

TEST(HTTPGet, WaitingReturnsTheTextOrEndsWhenTheProgramCloses)
{
    TLocalHttpServer srv;
    srv.Route(u"/t"_s, TLocalHttpReply::Text("sync text"));
    srv.Route(u"/missing"_s, TLocalHttpReply::Text("gone", 404));
    TLocalHttpReply held = TLocalHttpReply::Text("never");
    held.hold = true;
    srv.Route(u"/held"_s, held);
    THTTPGet http;
    THGOutcome out;
    HGRecord(http, out);
    http.URL = srv.Url(u"/t"_s);
    // The waiting call both returns the text and raises OnDoneString, so a caller with handlers
    // set sees the result twice.
    EXPECT_EQ(http.GetStringSync(), u"sync text"_s);
    EXPECT_EQ(out.event, u"string"_s);
    EXPECT_TRUE(http.WaitThread);
    http.URL = srv.Url(u"/missing"_s);
    EXPECT_EQ(http.GetStringSync(), u"gone"_s);

    // The program starts closing during the wait: it ends with no event.
    out = {};
    http.URL = srv.Url(u"/held"_s);
    // A zero timer fires only when events run, which here is inside GetStringSync(). The flag is
    // therefore set during the wait, not before it.
    QTimer::singleShot(0, [] { SetApplicationIsClosing(true); });
    const QString text = http.GetStringSync();
    // The flag belongs to the whole program, so it is put back before the checks, and later tests
    // do not start in a closing program.
    SetApplicationIsClosing(false);
    EXPECT_EQ(text, QString());
    EXPECT_FALSE(http.Working());
    EXPECT_EQ(out.event, QString());
}

TEST(HTTPGet, ComponentMayBeDeletedInsideItsEvent)
{
    TLocalHttpServer srv;
    srv.Route(u"/t"_s, TLocalHttpReply::Text("bye"));
    bool done = false;
    // The pointer turns null when the object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QPointer<THTTPGet> http = new THTTPGet;
    http->URL = srv.Url(u"/t"_s);
    http->OnDoneString = [&](QObject* sender, const QString&) {
        delete sender;
        done = true;
    };
    http->GetString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_TRUE(http.isNull());

    // The same inside a wait.
    done = false;
    http = new THTTPGet;
    http->URL = srv.Url(u"/t"_s);
    http->OnDoneString = [&](QObject* sender, const QString&) {
        delete sender;
        done = true;
    };
    // The text did arrive, but the component that held it is gone when the wait ends, so the call
    // has to return an empty string without reading its own members.
    EXPECT_EQ(http->GetStringSync(), QString());
    EXPECT_TRUE(done);
    QCoreApplication::processEvents();
}

TEST(HTTPGet, CertificatesAndRedirectsStaySafe)
{
    TLocalHttpServer plain;
    TLocalHttpServer tls(TLocalHttpServer::TMode::Tls);
    ASSERT_TRUE(tls.Listening());
    plain.Route(u"/a"_s, TLocalHttpReply::Text("plain"));
    tls.Route(u"/a"_s, TLocalHttpReply::Text("secure"));
    // Leads from the https server to the http one, which is the step down the client has to
    // refuse.
    tls.Route(u"/down"_s, TLocalHttpReply::Redirect(plain.Url(u"/a"_s)));
    THTTPGet http;
    // A self-signed certificate is refused.
    http.URL = tls.Url(u"/a"_s);
    EXPECT_EQ(HGRun(http, false).event, u"error"_s);
    // The connection fails while it is being set up, before any request is sent, so the server has
    // nothing to count.
    EXPECT_EQ(tls.Requests().size(), 0);

    // Trusted, the same server answers, but a redirect down to http fails.
    TTrustLocalCertificate trust(tls);
    THTTPGet trusting;
    trusting.URL = tls.Url(u"/a"_s);
    EXPECT_EQ(HGRun(trusting, false).text, u"secure"_s);
    trusting.URL = tls.Url(u"/down"_s);
    EXPECT_EQ(HGRun(trusting, false).event, u"error"_s);
    // An error alone could also come after the page was fetched; the zero shows that the http
    // address was not asked at all.
    EXPECT_EQ(plain.Requests().size(), 0);
}

// A progress handler that lets events run sees no other event of its
// request inside it: the rest of the body and the end come after it.
TEST(HTTPGet, EventsWaitWhileAProgressHandlerRuns)
{
    TLocalHttpServer srv;
    srv.Route(u"/body"_s, TLocalHttpReply::Text(QByteArray(100000, 'b')));
    srv.Route(u"/other"_s, TLocalHttpReply::Text("other"));
    QTemporaryDir dir;
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "text");
        THTTPGet http;
        THGOutcome out;
        HGRecord(http, out);
        // Above zero only while the first progress handler is waiting. An event noted at that time
        // was raised inside the handler and ends up in nested.
        int depth = 0;
        QStringList nested;  // events raised while the handler ran
        const auto note = [&](const QString& what) {
            if (depth > 0)
                nested << what;
        };
        http.OnProgress = [&](QObject*, qint64, qint64 readed) {
            note(u"progress"_s);
            out.lastReaded = readed;
            // Only the first event waits. Later ones just record their total, or each would start
            // another wait and another request.
            if (++out.progress > 1)
                return;
            ++depth;
            // The server has sent everything and closed; a second request,
            // answered only after that, lets the rest reach this program.
            EXPECT_TRUE(QTest::qWaitFor([&] { return srv.OpenConnections() == 0; }, 20000));
            THTTPGet other;
            other.URL = srv.Url(u"/other"_s);
            EXPECT_EQ(other.GetStringSync(), u"other"_s);
            --depth;
        };
        // The recording handlers are copied out and then called from the wrappers. The wrappers
        // capture the copies by value; calling http.OnDoneString from inside its own replacement
        // would call itself without end.
        const auto done = http.OnDoneString;
        http.OnDoneString = [&, done](QObject* sender, const QString& text) {
            note(u"string"_s);
            done(sender, text);
        };
        const auto doneFile = http.OnDoneFile;
        http.OnDoneFile = [&, doneFile](QObject* sender, const QString& file, qint64 size) {
            note(u"file"_s);
            doneFile(sender, file, size);
        };
        const auto error = http.OnError;
        http.OnError = [&, error](QObject* sender) {
            note(u"error"_s);
            error(sender);
        };
        http.URL = srv.Url(u"/body"_s);
        http.FileName = dir.filePath(u"body.bin"_s);
        toFile ? http.GetFile() : http.GetString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
        EXPECT_EQ(nested, QStringList());
        EXPECT_EQ(out.event, toFile ? u"file"_s : u"string"_s);
        EXPECT_EQ(out.lastReaded, 100000);
        if (toFile)
            EXPECT_EQ(qvtest::ReadAll(out.file).size(), 100000);
        else
            EXPECT_EQ(out.text.size(), 100000);
    }
}

// Lists, catalogues and pages are small: a text body past the limit ends
// the request at once, whether it is endless or announced; files have none.
TEST(HTTPGet, TextBodiesHaveALimitFilesNone)
{
    using L = TLocalHttpReply::TLength;
    TLocalHttpServer srv;
    TLocalHttpReply endless = HGReply(QByteArray(1024 * 1024, 'e'), L::None);
    endless.endless = true;
    TLocalHttpReply announced = HGReply("small", L::Custom);
    // One byte over the limit in the header, with only 5 bytes of body, so the request can fail on
    // the announced length alone.
    announced.customLength = QByteArray::number(HTTPMaxTextSize + 1);
    srv.Route(u"/endless"_s, endless);
    srv.Route(u"/announced"_s, announced);
    // Exactly at the limit and without a length, so the client has to count what it reads. This
    // one passes and one byte more fails, which makes the limit inclusive.
    srv.Route(u"/limit"_s, HGReply(QByteArray(HTTPMaxTextSize, 'l'), L::None));
    srv.Route(u"/over"_s, HGReply(QByteArray(HTTPMaxTextSize + 1, 'o'), L::Exact));
    QTemporaryDir dir;
    struct TCase {
        QString path;
        bool toFile;
        QString event;
        qint64 size;  // of the text or file delivered
    };
    const TCase cases[] = {
        {u"/endless"_s, false, u"error"_s, 0},
        {u"/announced"_s, false, u"error"_s, 0},
        {u"/over"_s, false, u"error"_s, 0},
        {u"/limit"_s, false, u"string"_s, HTTPMaxTextSize},
        {u"/over"_s, true, u"file"_s, HTTPMaxTextSize + 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 file=%2").arg(c.path).arg(c.toFile).toStdString());
        THTTPGet http;
        http.URL = srv.Url(c.path);
        http.FileName = dir.filePath(u"big.bin"_s);
        THGOutcome out = HGRun(http, c.toFile);
        EXPECT_EQ(out.event, c.event);
        if (c.event == u"error"_s) {
            // The part read before the limit was reached is thrown away, so a caller cannot take
            // it for a whole text.
            EXPECT_TRUE(http.StringResult().isEmpty());
            EXPECT_TRUE(http.BytesResult().isEmpty());
            // The reply was dropped: the server sees the connection go.
            EXPECT_TRUE(QTest::qWaitFor([&] { return srv.OpenConnections() == 0; }, 20000));
        } else if (c.toFile) {
            EXPECT_EQ(QFileInfo(out.file).size(), c.size);
        } else {
            EXPECT_EQ(out.text.size(), c.size);
        }
    }
}

// A failed request names its cause; a caller may ask for a least rate of
// progress and a time in all, and a transfer above that rate goes on.
TEST(HTTPGet, FailureNamesItsCause)
{
    using L = TLocalHttpReply::TLength;
    using F = THTTPFailure;
    TLocalHttpServer srv;
    TLocalHttpReply endless = HGReply(QByteArray(1024 * 1024, 'e'), L::None);
    endless.endless = true;
    TLocalHttpReply announced = HGReply("small", L::Custom);
    announced.customLength = QByteArray::number(HTTPMaxTextSize + 1);
    TLocalHttpReply cut = HGReply(QByteArray(1000, 'c'), L::Exact);
    cut.cutAfter = 10;
    // 1 byte in every 10 ms, 100 in all; and 10 bytes in every 10 ms.
    TLocalHttpReply trickle = HGReply(QByteArray(100, 't'), L::None);
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 10;
    TLocalHttpReply flowing = HGReply(QByteArray(1000, 'f'), L::None);
    flowing.chunkSize = 10;
    flowing.chunkDelayMs = 10;
    srv.Route(u"/ok"_s, HGReply("fine", L::Exact));
    srv.Route(u"/endless"_s, endless);
    srv.Route(u"/announced"_s, announced);
    srv.Route(u"/cut"_s, cut);
    srv.Route(u"/empty"_s, HGReply(QByteArray(), L::Exact));
    srv.Route(u"/trickle"_s, trickle);
    srv.Route(u"/flowing"_s, flowing);
    struct TCase {
        QString url;
        qint64 minBytes;
        int totalMs;
        F failure;
    };
    // With a window of 400 ms, the trickle brings at most about 40 bytes, under the 500 asked for,
    // while the flowing reply brings up to about 400, well over 50. The whole trickle takes about
    // 100 x 10 ms = 1 s, past the total of 200 ms. Zero switches either limit off, and then the
    // trickle succeeds, since its bytes keep coming. An empty text counts as no answer, the same
    // as a port where nobody listens.
    const TCase cases[] = {
        {srv.Url(u"/ok"_s), 0, 0, F::None},
        {srv.Url(u"/endless"_s), 0, 0, F::TooLarge},
        {srv.Url(u"/announced"_s), 0, 0, F::TooLarge},
        {srv.Url(u"/cut"_s), 0, 0, F::CutShort},
        {srv.Url(u"/empty"_s), 0, 0, F::NoAnswer},
        {u"http://127.0.0.1:1/"_s, 0, 0, F::NoAnswer},
        {srv.Url(u"/trickle"_s), 0, 0, F::None},
        {srv.Url(u"/trickle"_s), 500, 0, F::TooSlow},
        {srv.Url(u"/trickle"_s), 0, 200, F::TooSlow},
        {srv.Url(u"/flowing"_s), 50, 0, F::None},
    };
    for (const TCase& c : cases) {
        // The limits must work the same with no progress handler set, so each row runs both ways.
        for (const bool withProgress : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 min=%2 total=%3 progress=%4")
                             .arg(c.url)
                             .arg(c.minBytes)
                             .arg(c.totalMs)
                             .arg(withProgress)
                             .toStdString());
            THTTPGet http;
            http.URL = c.url;
            http.MinBytesPerTimeout = c.minBytes;
            http.TransferTimeoutMs = 400;
            http.TotalTimeoutMs = c.totalMs;
            THGOutcome out;
            HGRecord(http, out);
            if (!withProgress)
                http.OnProgress = nullptr;
            http.GetString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !out.event.isEmpty(); }, 20000));
            EXPECT_EQ(out.event, c.failure == F::None ? u"string"_s : u"error"_s);
            EXPECT_EQ(http.Failure(), c.failure);
        }
    }
}

// A file request replaces the target only when it succeeds: a body cut
// short, an error page or an abort leave the old file as it was, and no
// temporary file stays behind.
TEST(HTTPGet, FailedFileRequestKeepsTheOldFile)
{
    using L = TLocalHttpReply::TLength;
    TLocalHttpServer srv;
    TLocalHttpReply cut = HGReply("0123456789", L::Exact);
    cut.cutAfter = 4;
    // Copied before the header is added, so "/cut" keeps the asked name while "/cutnamed" points
    // at other.zip and then breaks off. That puts the second file at risk instead of the first.
    TLocalHttpReply cutNamed = cut;
    cutNamed.Header("Content-Disposition", "attachment; filename=\"other.zip\"");
    TLocalHttpReply held = HGReply(QByteArray(4000, 'h'), L::Exact);
    held.hold = true;
    // The first progress event comes with at most 1000 of the 4000 bytes there, so the abort hits
    // a file that is only partly written.
    held.holdAt = 1000;
    srv.Route(u"/cut"_s, cut);
    srv.Route(u"/cutnamed"_s, cutNamed);
    srv.Route(u"/missing"_s, HGReply("no such file", L::Exact, 404));
    srv.Route(u"/held"_s, held);
    srv.Route(u"/fresh"_s, HGReply("fresh module", L::Exact));
    srv.Route(u"/freshnamed"_s, HGReply("fresh other", L::Exact).Header("Content-Disposition",
                                                                          "attachment; filename=\"other.zip\""));
    QTemporaryDir dir;
    const QString asked = dir.filePath(u"asked.zip"_s);
    const QString other = dir.filePath(u"other.zip"_s);
    struct TCase {
        QString path;
        bool abort;  // inside the first progress event
        QString event;
        QByteArray asked;  // what each file holds afterwards
        QByteArray other;
    };
    const TCase cases[] = {
        {u"/cut"_s, false, u"error"_s, "precious asked", "precious other"},
        {u"/cutnamed"_s, false, u"error"_s, "precious asked", "precious other"},
        {u"/missing"_s, false, u"error"_s, "precious asked", "precious other"},
        {u"/held"_s, true, QString(), "precious asked", "precious other"},
        {u"/fresh"_s, false, u"file"_s, "fresh module", "precious other"},
        {u"/freshnamed"_s, false, u"file"_s, "precious asked", "fresh other"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both files are written anew for each row, because the rows that succeed replace one of
        // them.
        HGWriteFile(asked, "precious asked");
        HGWriteFile(other, "precious other");
        THTTPGet http;
        THGOutcome out;
        HGRecord(http, out);
        if (c.abort)
            http.OnProgress = [&](QObject*, qint64, qint64) {
                ++out.progress;
                http.Abort();
            };
        http.URL = srv.Url(c.path);
        http.FileName = asked;
        http.GetFile();
        // An aborted request raises no final event, so that row waits for its progress event
        // instead; waiting for an event would run into the timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.abort ? out.progress > 0 : !out.event.isEmpty(); }, 20000));
        EXPECT_EQ(out.event, c.event);
        EXPECT_EQ(qvtest::ReadAll(asked), c.asked);
        EXPECT_EQ(qvtest::ReadAll(other), c.other);
        // QDir sorts by name by default, so the expected order is fixed. Any temporary file left
        // in the folder would make the list longer.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  (QStringList{u"asked.zip"_s, u"other.zip"_s}));
    }
    // The reply for "/held" is still being held back by the server, since the loop only aborted
    // the client's side.
    srv.Release();
}
