// The update and new-titles check against a local server: the POST body,
// the reply rules, the new-titles scan and the wait for another instance.
#include "uInternetUtils.h"

#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLocalHttpServer.h"
#include "qvPrompt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One call of the host's CheckForUpdate, with the fields in the order of its arguments: {true,
// false} is a successful background check.
struct TUpdCall {
    bool success;
    bool interactive;
};

// Runs the check against a local server with a replaced host. The host's callbacks write to the
// counters and to calls, and the tests compare these after Finish().
class AutoUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.Listening());
        // iniFile is a global that Set() writes through, so it must exist before the first Set().
        // Both addresses then point to the local server.
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
        Set(u"check.for.updates.url"_s, server.Url(u"/webupdate/check.php"_s));
        Set(u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s));
        // The scan is off here, so tests of the plain check see the POST alone. NewTitlesScan
        // turns it on again.
        Set(u"check.for.new.titles"_s, u"0"_s);
        // The update file and the kept title lines live outside the fixture and outlast a test.
        // They are cleared here and again in TearDown, so that no test sees another's results.
        QFile::remove(AutoUpdateFileName());
        ClearAutoUpdateNewTitleLines();
        TAutoUpdateHost host;
        // The callbacks hold this, so the host has to be uninstalled before the fixture goes;
        // TearDown does that by resetting scopedHost.
        host.CheckForUpdate = [this](bool success, bool interactive) { calls.append({success, interactive}); };
        host.WriteCheckForUpdate = [this] { ++writes; };
        host.ShowNewTitlesLoading = [this](const QString&) { ++loading; };
        host.HideNewTitlesLoading = [this] { ++loadingHidden; };
        // Counts each question and reads otherInstance anew, so a test can change the answer while
        // a check is waiting.
        host.OtherInstanceRunning = [this] {
            ++instanceTests;
            return otherInstance;
        };
        // A fixed clock, 31 May 2024 at 15:00. The day limits in the scan tests are counted from
        // it.
        host.Now = [] { return QDateTime(QDate(2024, 5, 31), QTime(15, 0)); };
        // No delay at the start and 10 ms between questions about another instance keep the
        // waiting tests short.
        host.StartDelayMs = 0;
        host.InstanceWaitMs = 10;
        scopedHost = std::make_unique<TScopedAutoUpdateHost>(AutoUpdateHostSlot(), std::move(host));
    }
    void TearDown() override
    {
        // The order matters: cleanup first, then the events still queued while the host is
        // installed, then the host, and the ini file last. A callback that came later would reach
        // a fixture that is being destroyed.
        AutoUpdateThreadCleanup();
        QCoreApplication::processEvents();
        scopedHost.reset();
        ClearAutoUpdateNewTitleLines();
        QFile::remove(AutoUpdateFileName());
        iniFile.reset();
    }
    static void Set(const QString& key, const QString& value) { iniFile->WriteString(u"general"_s, key, value); }
    // Runs the events until the check has ended and its message (if any)
    // had its turn.
    bool Finish()
    {
        // Gives up after 10 seconds and then returns false, which is why the callers wrap Finish()
        // in ASSERT_TRUE.
        const bool ended = QTest::qWaitFor([] { return !AutoUpdateCheckPending(); }, 10000);
        // The wait stops as soon as no check is pending, when its message may still be queued. The
        // second pass handles events posted during the first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ended;
    }
    static QByteArray UpdateFile()
    {
        QFile f(AutoUpdateFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void ReplyWith(const QByteArray& body, int status = 200)
    {
        server.Route(u"/webupdate/check.php"_s, TLocalHttpReply::Text(body, status));
    }

    QTemporaryDir dir;
    TLocalHttpServer server;
    std::unique_ptr<TScopedAutoUpdateHost> scopedHost;
    QList<TUpdCall> calls;
    int writes = 0;
    int loading = 0;
    int loadingHidden = 0;
    int instanceTests = 0;
    bool otherInstance = false;
};

// Each value is percent-encoded, so "&x=1" becomes "%26x%3D1" and cannot start a parameter of its
// own. A plus becomes "%2B", since form decoding reads a bare plus as a blank. An empty brand
// leaves out brandid altogether.
TEST(AutoUpdateRules, PostBodyKeepsEveryValueOneParameter)
{
    const struct {
        const char* name;
        QString inst, ver;
        bool interactive;
        QString brand, body;
    } cases[] = {
        {"background without brand", u"a-b"_s, u"7.1.0.2"_s, false, {}, u"inst=a-b&ver=7.1.0.2&intr=0"_s},
        {"interactive with brand", u"a-b"_s, u"7.1.0.2"_s, true, u"acme"_s,
         u"inst=a-b&ver=7.1.0.2&intr=1&brandid=acme"_s},
        {"brand holding a parameter", u"a-b"_s, u"X.X.X.X"_s, true, u"&x=1"_s,
         u"inst=a-b&ver=X.X.X.X&intr=1&brandid=%26x%3D1"_s},
        {"blanks and plus in an id", u"a b+c"_s, u"1"_s, false, {}, u"inst=a%20b%2Bc&ver=1&intr=0"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreatePostData(c.inst, c.ver, c.interactive, c.brand), c.body);
    }
}

// Dates count from midnight and now is 15:00. 1 May lies 30 days and 15 hours back, which is 30
// whole days and listed; 30 April makes 31 and is not. The limit holds in both directions: 30 June
// is 29 days and 9 hours ahead, 2 July 31 days and 9 hours.
TEST(AutoUpdateRules, NewTitleDatesWithinThirtyWholeDays)
{
    const QDateTime now(QDate(2024, 5, 31), QTime(15, 0));
    const struct {
        QDate date;
        bool listed;
    } cases[] = {
        {QDate(2024, 5, 1), true},     // 30 days and some hours
        {QDate(2024, 4, 30), false},   // 31 days
        {QDate(2024, 6, 30), true},    // 29 days ahead
        {QDate(2024, 7, 2), false},    // 31 days ahead
        {QDate(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        // An invalid date is passed as an invalid QDateTime and must not be listed.
        EXPECT_EQ(IsNewTitleDate(c.date.isValid() ? c.date.startOfDay() : QDateTime(), now), c.listed);
    }
    // The form is id=date|title, language and repository, joined by non-breaking hyphens (U+2011)
    // with a blank on either side.
    EXPECT_EQ(NewTitleLine(u"b1"_s, QDate(2024, 5, 1), u"Title"_s, u"en"_s, u"Repository: R"_s),
              u"b1=2024-05-01|Title \u2011 en \u2011 Repository: R"_s);
    // The constant starts after the scheme's colon, so the tests put the scheme in front. http and
    // https both match, ftp does not.
    EXPECT_TRUE(IsOutsideRepository(u"https:"_s + QString::fromUtf16(kOutsideRepositoryHostPath)));
    EXPECT_TRUE(IsOutsideRepository(u"http:"_s + QString::fromUtf16(kOutsideRepositoryHostPath)));
    EXPECT_FALSE(IsOutsideRepository(u"ftp:"_s + QString::fromUtf16(kOutsideRepositoryHostPath)));
}

TEST_F(AutoUpdate, InstallationIdIsMadeOnceAndSentInTheBody)
{
    ReplyWith("valid=false\r\n");
    CheckForBibleAndAppUpdates_Interactive();
    ASSERT_TRUE(Finish());
    const QString id = iniFile->ReadString(u"general"_s, u"inst.id"_s, QString());
    // 36 characters is the length of a UUID written with its hyphens and without braces.
    EXPECT_EQ(id.size(), 36) << id.toStdString();
    CheckForBibleAndAppUpdates_Interactive();
    ASSERT_TRUE(Finish());
    ASSERT_EQ(server.Requests().size(), 2);
    // The id was read after the first check, and both requests must carry it. A second check that
    // made a new id would fail here.
    for (const TLocalHttpRequest& r : server.Requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.body.startsWith("inst=" + id.toLatin1() + "&ver=")) << r.body.constData();
        EXPECT_TRUE(r.body.endsWith("&intr=1")) << r.body.constData();
        EXPECT_TRUE(r.Header("User-Agent").startsWith("Quorvel AutoUpdateX ")) << r.Header("User-Agent").constData();
    }
}

TEST_F(AutoUpdate, ReplyDecidesTheFileAndWhatTheWindowHears)
{
    const struct {
        const char* name;
        bool interactive;
        QByteArray reply;  // empty: the request fails
        bool fails;
        // Expected bytes of the update file: a byte order mark, CRLF line ends and a closing line
        // break even if the reply had none. "valid=true" becomes the mark plus "valid=true\r\n". A
        // refused reply leaves no file.
        QByteArray file;
        QList<TUpdCall> heard;
        // The host's WriteCheckForUpdate is expected for a valid interactive check alone.
        int writes;
        // A failed background check does not call CheckForUpdate but still has to take the loading
        // caption away; an interactive one reports its failure instead.
        int loadingHidden;  // a background check that ends unheard
        int status = 200;
    } cases[] = {
        {"valid, interactive", true, "[app.update]\nlatest=9.0\nvalid=true\n", false,
         "\xEF\xBB\xBF[app.update]\r\nlatest=9.0\r\nvalid=true\r\n", {{true, true}}, 1, 0},
        {"valid, background", false, "valid=true", false, "\xEF\xBB\xBFvalid=true\r\n", {{true, false}}, 0, 0},
        // A reply that is not valid is a failed check for the reader, never
        // "the latest version".
        {"True is not valid, interactive", true, "valid=True\n", false, "<none>", {{false, true}}, 0, 0},
        {"True is not valid, background", false, "valid=True\n", false, "<none>", {}, 0, 1},
        {"error page, interactive", true, "<html><body>Internal Server Error</body></html>", false, "<none>",
         {{false, true}}, 0, 0, 500},
        {"newer version without valid, interactive", true, "[app.update]\nlatest=99.0\n", false, "<none>",
         {{false, true}}, 0, 0},
        {"blank reply, interactive", true, " \r\n", false, "<none>", {{false, true}}, 0, 0},
        {"blank reply, background", false, " \r\n", false, "<none>", {}, 0, 1},
        {"failure, interactive", true, {}, true, "<none>", {{false, true}}, 0, 0},
        {"failure, background", false, {}, true, "<none>", {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture. Without the resets and the removed file, the result of a
        // valid row would show up in the next.
        calls.clear();
        writes = 0;
        loadingHidden = 0;
        QFile::remove(AutoUpdateFileName());
        if (c.fails)
            Set(u"check.for.updates.url"_s, u"http://127.0.0.1:1/webupdate/check.php"_s);
        else {
            // Sets the address back each time, so a row does not depend on whether the one before
            // it used the failing address.
            Set(u"check.for.updates.url"_s, server.Url(u"/webupdate/check.php"_s));
            ReplyWith(c.reply, c.status);
        }
        if (c.interactive)
            CheckForBibleAndAppUpdates_Interactive();
        else
            CheckForBibleAndAppUpdatesAsync();
        ASSERT_TRUE(Finish());
        EXPECT_EQ(UpdateFile(), c.file);
        // ASSERT, not EXPECT: the loop below indexes both lists with the same i.
        ASSERT_EQ(calls.size(), c.heard.size());
        for (qsizetype i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].success, c.heard[i].success);
            EXPECT_EQ(calls[i].interactive, c.heard[i].interactive);
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(loadingHidden, c.loadingHidden);
    }
}

// While the main window asks whether it may close, the answer waits; a
// refused close lets it through.
TEST_F(AutoUpdate, AnswerWaitsWhileTheWindowDecidesToClose)
{
    bool deciding = true;
    // Starts from a copy of the installed host, so answers still arrive in calls; MainWindowAlive
    // is the one callback that changes. The inner host goes at the end of the test, before
    // TearDown resets the outer one.
    TAutoUpdateHost host = *AutoUpdateHostSlot().Get();
    host.MainWindowAlive = [&deciding] { return !deciding; };
    TScopedAutoUpdateHost scoped(AutoUpdateHostSlot(), std::move(host));
    ReplyWith("valid=True\n");
    CheckForBibleAndAppUpdates_Interactive();
    ASSERT_TRUE(Finish());
    // The check itself has ended, as Finish() confirmed, yet its answer is still held back.
    EXPECT_TRUE(calls.isEmpty());
    deciding = false;
    // Nothing triggers the answer from here. It must come by itself once MainWindowAlive returns
    // true, while the wait runs the events.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !calls.isEmpty(); }, 5000));
    // "valid=True" with a capital letter is not accepted, so the delivered answer is a failure.
    EXPECT_FALSE(calls[0].success);
    EXPECT_TRUE(calls[0].interactive);
}

TEST_F(AutoUpdate, ClosingWindowHearsNothingMore)
{
    ReplyWith("valid=true\n");
    CheckForBibleAndAppUpdates_Interactive();
    // Waits until the request has reached the server, so that the termination hits a check under
    // way and not one that has yet to start.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.Requests().size() == 1; }, 5000));
    TerminatePendingAutoUpdates();
    // Gives a late answer ample chance to arrive. Without these passes the empty list would prove
    // nothing, as a queued message would not have been handled yet.
    QTest::qWait(0);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(AutoUpdateCheckPending());
}

TEST_F(AutoUpdate, BackgroundCheckWaitsWhileAnotherInstanceRuns)
{
    ReplyWith("valid=true\n");
    otherInstance = true;
    CheckForBibleAndAppUpdatesAsync();
    // Three questions show that the check asks again and again and does not give up after the
    // first "yes".
    ASSERT_TRUE(QTest::qWaitFor([this] { return instanceTests >= 3; }, 5000));
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(AutoUpdateCheckPending());
    // The same check goes on from here: no new one is started, and a single request follows.
    otherInstance = false;
    ASSERT_TRUE(Finish());
    EXPECT_EQ(server.Requests().size(), 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].success);
}

// SetUp has already turned the new-titles switch off, so one more setting turns both off. No check
// may then become pending, nor may the loading caption appear.
TEST_F(AutoUpdate, BothSwitchesOffStartNothing)
{
    Set(u"check.for.updates"_s, u"0"_s);
    CheckForBibleAndAppUpdatesAsync();
    EXPECT_FALSE(AutoUpdateCheckPending());
    EXPECT_EQ(loading, 0);
}

// ---- The new-titles scan ----

QByteArray Catalogue(const QList<std::pair<const char*, QDate>>& modules)
{
    // Builds a module list as a repository serves it. {"m1", 30 May 2024} gives the identifier
    // "m1", the title "T m1" and the verdate "2024-05-30", which the scan turns into
    // "m1=2024-05-30|T m1" and so on.
    QByteArray text = "\xEF\xBB\xBF<modules baseurl=\"http://127.0.0.1/\">\n";
    for (const auto& [id, date] : modules)
        text += QByteArray("<module identifier=\"") + id + "\" title=\"T " + id + "\" lang=\"en\" vermajor=\"1\" "
                "verminor=\"0\" verdate=\"" + date.toString(Qt::ISODate).toLatin1() + "\" url=\"x.zip\">\n";
    return text + "</modules>\n";
}

class NewTitlesScan : public AutoUpdate {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it creates the ini file and sets the switch to 0, which
        // the next line overrides.
        AutoUpdate::SetUp();
        Set(u"check.for.new.titles"_s, u"1"_s);
        ReplyWith("[app.update]\nlatest=n/a\nvalid=true\n[titles.updates]\n");
    }
    // Enters a repository of the user's own as the pair r.n.url and r.n.descr, with path taken on
    // the local server.
    void UserRepository(int n, const QString& path)
    {
        iniFile->WriteString(u"DownloadRepositories"_s, u"r.%1.url"_s.arg(n), server.Url(path));
        iniFile->WriteString(u"DownloadRepositories"_s, u"r.%1.descr"_s.arg(n), u"Mine %1"_s.arg(n));
    }
    // Builds the official repository list. A path starting with "/" gets the local server's
    // address, and other text goes in unchanged, so a full address can be listed too.
    QByteArray List(const QStringList& paths)
    {
        QByteArray text;
        for (const QString& p : paths)
            text += "<repository url=\"" + (p.startsWith(u'/') ? server.Url(p) : p).toUtf8() + "\" descr=\"R " +
                    p.toUtf8() + "\" />\n";
        return text;
    }
};

TEST_F(NewTitlesScan, ThirtyDaysInThirtyOneOutAndLinesKeptForTheRun)
{
    server.Route(u"/app/downloadmodules/"_s, TLocalHttpReply::Text(List({u"/head"_s, u"/second"_s})));
    server.Route(u"/second"_s,
                 TLocalHttpReply::Text(Catalogue({{"in30", QDate(2024, 5, 1)}, {"out31", QDate(2024, 4, 30)}})));
    // The titles sit in "/second" because the first entry of the official list is skipped. They
    // lie 30 and 31 days before the host's fixed time.
    CheckForBibleAndAppUpdatesAsync();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(loading, 1);
    const QString file = QString::fromUtf8(UpdateFile());
    EXPECT_TRUE(file.contains(u"[titles.updates]\r\nin30=2024-05-01|T in30 \u2011 en \u2011 "_s)) << file.toStdString();
    EXPECT_FALSE(file.contains(u"out31"_s));
    EXPECT_EQ(AutoUpdateNewTitleLines().size(), 1);
    // The list is fetched with its query; the head is never asked.
    EXPECT_EQ(server.RequestCount(u"/head"_s), 0);
    ASSERT_GE(server.Requests().size(), 2);
    // Request 0 is the POST of the update check, and the list follows as request 1.
    EXPECT_EQ(server.Requests()[1].target, "/app/downloadmodules/?supportssl=1");
    // A second check of the run does not scan again; its file carries the
    // lines found.
    const auto before = server.Requests().size();
    // With the old file gone, the title line found below must have been written by the second
    // check.
    QFile::remove(AutoUpdateFileName());
    CheckForBibleAndAppUpdatesAsync();
    ASSERT_TRUE(Finish());
    // One more request, the POST. Neither the list nor a catalogue is fetched again once lines
    // have been found.
    EXPECT_EQ(server.Requests().size(), before + 1);
    EXPECT_TRUE(QString::fromUtf8(UpdateFile()).contains(u"in30="_s));
}

// Counted in whole days back from 31 May, 15:00: 25 May at 14:00 is 6 days and 1 hour ago and
// blocks the scan, 24 May at 14:00 is 7 days and 1 hour and allows it. No stored time allows it
// too.
TEST_F(NewTitlesScan, SixDayGateSinceTheReaderLastLooked)
{
    // The list holds just the skipped head, so no titles are found and kept. Kept lines would stop
    // the scan in the later cases.
    server.Route(u"/app/downloadmodules/"_s, TLocalHttpReply::Text(List({u"/head"_s})));
    const struct {
        const char* lastCheck;
        bool scanned;
    } cases[] = {{"2024-05-25 14:00:00", false}, {"2024-05-24 14:00:00", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastCheck);
        Set(u"new.titles.last.check"_s, QString::fromLatin1(c.lastCheck));
        // The server's count runs on over the cases, so each one compares with the count before
        // its own check.
        const int lists = server.RequestCount(u"/app/downloadmodules/"_s);
        CheckForBibleAndAppUpdatesAsync();
        ASSERT_TRUE(Finish());
        EXPECT_EQ(server.RequestCount(u"/app/downloadmodules/"_s) - lists, c.scanned ? 1 : 0);
    }
}

TEST_F(NewTitlesScan, OnlyTheHeadOfTheOfficialListIsSkipped)
{
    int warnings = 0;
    // Counts the prompts and answers each with IDOK, so a warning cannot block the test waiting
    // for a reader.
    TScopedPromptService prompt({[&](const TPromptRequest&) { return ++warnings, IDOK; }, {}});
    const QString outside = u"https:"_s + QString::fromUtf16(kOutsideRepositoryHostPath);
    server.Route(u"/app/downloadmodules/"_s, TLocalHttpReply::Text(List({u"/head"_s, outside, u"/second"_s})));
    // p + 1 drops the slash, so "/second" serves a module called "second" and each repository
    // contributes a title of its own.
    for (const char* p : {"/second", "/mine1", "/mine2"})
        server.Route(QString::fromLatin1(p), TLocalHttpReply::Text(Catalogue({{p + 1, QDate(2024, 5, 30)}})));
    UserRepository(1, u"/mine1?a=1"_s);
    UserRepository(2, u"/mine2"_s);
    CheckForBibleAndAppUpdatesAsync();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(server.RequestCount(u"/head"_s), 0);
    // The first user repository is asked although it heads its own list. RequestCount goes by the
    // path without the query, so "/mine1?a=1" counts under "/mine1".
    for (const char* p : {"/second", "/mine1", "/mine2"})
        EXPECT_EQ(server.RequestCount(QString::fromLatin1(p)), 1) << p;
    // One title each from "/second", "/mine1" and "/mine2". The outside repository adds none and,
    // as the next line checks, causes no warning.
    EXPECT_EQ(AutoUpdateNewTitleLines().size(), 3);
    EXPECT_EQ(warnings, 0);
    // The catalogue request's query follows an address's own with "&".
    for (const TLocalHttpRequest& r : server.Requests())
        if (r.path == "/mine1") {
            EXPECT_TRUE(r.target.startsWith("/mine1?a=1&lcid=")) << r.target.constData();
        }
}

// A check stopped halfway through the scan keeps none of its titles and
// takes its loading caption away; the next check scans everything again.
TEST_F(NewTitlesScan, StoppedScanKeepsNothingAndTheNextScansAgain)
{
    // With the official list failing, the scan is left with the two user repositories.
    server.Route(u"/app/downloadmodules/"_s, TLocalHttpReply::Text({}, 500));
    server.Route(u"/mine1"_s, TLocalHttpReply::Text(Catalogue({{"m1", QDate(2024, 5, 30)}})));
    TLocalHttpReply held = TLocalHttpReply::Text(Catalogue({{"m2", QDate(2024, 5, 30)}}));
    // The server keeps this reply back until Release(), which stops the scan at the second
    // repository.
    held.hold = true;
    server.Route(u"/mine2"_s, held);
    UserRepository(1, u"/mine1"_s);
    UserRepository(2, u"/mine2"_s);
    CheckForBibleAndAppUpdatesAsync();
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.RequestCount(u"/mine2"_s) == 1; }, 5000));
    EXPECT_EQ(loadingHidden, 0);
    // The reader's check stops the background one.
    CheckForBibleAndAppUpdates_Interactive();
    // Checked without running any events in between: starting the interactive check must itself
    // take away the caption of the stopped one.
    EXPECT_EQ(loadingHidden, 1);
    EXPECT_TRUE(AutoUpdateNewTitleLines().isEmpty());
    // The second request for "/mine2" comes from the interactive check. It has to reach the server
    // before Release() lets the held replies go.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.RequestCount(u"/mine2"_s) == 2; }, 5000));
    server.Release();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(server.RequestCount(u"/mine1"_s), 2);
    EXPECT_EQ(AutoUpdateNewTitleLines().size(), 2);
    // The one answer belongs to the interactive check; the stopped background check reports
    // nothing.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].success);
}

// The new-title lines go under "[titles.updates]" whatever section the
// reply ends with.
TEST_F(NewTitlesScan, TitleLinesFollowTheirOwnSectionLine)
{
    // The official list fails, so the single title comes from the user repository and the expected
    // line is the same in each case.
    server.Route(u"/app/downloadmodules/"_s, TLocalHttpReply::Text({}, 500));
    server.Route(u"/mine1"_s, TLocalHttpReply::Text(Catalogue({{"m1", QDate(2024, 5, 30)}})));
    UserRepository(1, u"/mine1"_s);
    const struct {
        const char* name;
        QByteArray reply;
        // A reply ending in another section gets a second "[titles.updates]" line even though it
        // has one further up, which makes 2. A reply already ending in that section does not get
        // it again.
        int sectionLines;  // "[titles.updates]" in the file
    } cases[] = {
        {"ending in another section", "[titles.updates]\nx=2024-05-30|X\n[app.update]\nlatest=n/a\nvalid=true\n", 2},
        {"without sections", "valid=true\n", 1},
        {"ending in its own section", "[app.update]\nvalid=true\n[titles.updates]\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept lines would keep the next case from scanning, so each case starts without them.
        ClearAutoUpdateNewTitleLines();
        QFile::remove(AutoUpdateFileName());
        ReplyWith(c.reply);
        CheckForBibleAndAppUpdatesAsync();
        ASSERT_TRUE(Finish());
        // The file ends with a line break, so the last element is empty: the title line stands at
        // size - 2 and its section line at size - 3. The size test below guards these indexes.
        const QStringList lines = QString::fromUtf8(UpdateFile()).split(u"\r\n"_s);
        ASSERT_GE(lines.size(), 3) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines[lines.size() - 2].startsWith(u"m1=2024-05-30|T m1 \u2011 en"_s));
        EXPECT_EQ(lines[lines.size() - 3], u"[titles.updates]"_s);
        EXPECT_EQ(lines.count(u"[titles.updates]"_s), c.sectionLines);
    }
}

TEST_F(NewTitlesScan, FailedListScansEveryUserRepositoryAndWarnsPerEmptyOne)
{
    QStringList warnings;
    TScopedPromptService prompt({[&](const TPromptRequest& r) { return warnings << r.text, IDOK; }, {}});
    server.Route(u"/app/downloadmodules/"_s, TLocalHttpReply::Text({}, 500));
    server.Route(u"/mine1"_s, TLocalHttpReply::Text(Catalogue({{"m1", QDate(2024, 5, 30)}})));
    // A reply with status 200 but an empty body. It counts as a repository that could not be
    // reached and gives the one warning expected below.
    server.Route(u"/mine2"_s, TLocalHttpReply::Text({}));
    UserRepository(1, u"/mine1"_s);
    UserRepository(2, u"/mine2"_s);
    CheckForBibleAndAppUpdatesAsync();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(server.RequestCount(u"/mine1"_s), 1);
    EXPECT_EQ(server.RequestCount(u"/mine2"_s), 1);
    EXPECT_EQ(AutoUpdateNewTitleLines().size(), 1);
    // While user repositories exist, the failed official list gives no warning of its own; the
    // only one is for "/mine2".
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"Could not contact the module repository"_s)) << warnings[0].toStdString();
    // With no repository at all the list's warning comes.
    iniFile->EraseSection(u"DownloadRepositories"_s);
    // The line found for "m1" would otherwise stop the second check from scanning, and its warning
    // would not come.
    ClearAutoUpdateNewTitleLines();
    warnings.clear();
    CheckForBibleAndAppUpdatesAsync();
    ASSERT_TRUE(Finish());
    // Again a single warning, but with the text about the official list, as no user repository is
    // left to fall back on.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"Could not get information about official modules"_s))
        << warnings[0].toStdString();
}

}  // namespace
