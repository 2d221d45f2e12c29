/*
 * Drives the inspection channel both through its socket and by direct calls that turn one request
 * line into one JSON answer. The socket tests run server and client in the same process and
 * thread, so the client's waits have to let Qt events run or no answer would arrive. The channel
 * is switched by an environment variable shared by the whole process; a scoped helper sets it
 * before the start call, then stops the channel and restores the variable. The remaining tests
 * need no socket and check which requests are accepted and which widgets are reported.
 */
#include "qvInspection.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An answer that is no JSON object becomes an empty object, so a missing "ok" reads as false, just
// like a refusal.
QJsonObject Ask(const QByteArray& line) { return QJsonDocument::fromJson(AnswerInspectionRequest(line)).object(); }

// Sets the switch for one test and puts the environment back after it.
class ChannelSwitch {
public:
    explicit ChannelSwitch(const QByteArray& value) : FOld(qgetenv(kInspectionSocketVariable)), FHad(qEnvironmentVariableIsSet(kInspectionSocketVariable))
    {
        // A null value removes the variable, while an empty but non-null one sets it to the empty
        // string; the first test relies on the difference.
        if (value.isNull())
            qunsetenv(kInspectionSocketVariable);
        else
            qputenv(kInspectionSocketVariable, value);
    }
    ~ChannelSwitch()
    {
        // Runs even when an ASSERT leaves the test early, so no listening channel is carried over
        // into the next test.
        StopInspectionChannel();
        if (FHad)
            qputenv(kInspectionSocketVariable, FOld);
        else
            qunsetenv(kInspectionSocketVariable);
    }

private:
    QByteArray FOld;
    // Tells a variable that was set to an empty string from one that was not set, which FOld alone
    // cannot do.
    bool FHad;
};

TEST(InspectionChannel, IsOffWithoutTheVariable)
{
    for (const QByteArray& value : {QByteArray(), QByteArray("")}) {
        SCOPED_TRACE(value.isNull() ? "unset" : "empty");
        ChannelSwitch sw(value);
        EXPECT_FALSE(StartInspectionChannel());
        EXPECT_FALSE(InspectionChannelActive());
        EXPECT_TRUE(InspectionChannelPath().isEmpty());
    }
}

TEST(InspectionChannel, ListensOnlyForItsUserAndAnswersLineByLine)
{
    // Declared before the switch and so destroyed after it: the channel stops while its directory
    // still exists.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"probe"_s);
    ChannelSwitch sw(path.toLocal8Bit());
    ASSERT_TRUE(StartInspectionChannel());
    EXPECT_EQ(InspectionChannelPath(), path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFile::Permissions()) << "the socket is open to other users";

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("{\"q\":\"ping\"}\n{\"q\":\"launch\"}\n");
    // qWaitFor runs the event loop, which lets the server side answer. The lambda peeks without
    // consuming, so once two newlines are there both answers can still be read with readLine
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (client.bytesAvailable() == 0)
            client.waitForReadyRead(10);
        return client.bytesAvailable() > 0 && client.peek(4096).count('\n') >= 2;
    }, 5000));
    // The ping answers with the program's process id (a scenario follows
    // a program that starts itself again by it).
    const QJsonObject ping = QJsonDocument::fromJson(client.readLine()).object();
    EXPECT_TRUE(ping.value(u"ok"_s).toBool());
    EXPECT_EQ(ping.value(u"pid"_s).toInteger(), QCoreApplication::applicationPid());
    EXPECT_FALSE(QJsonDocument::fromJson(client.readLine()).object().value(u"ok"_s).toBool());

    StopInspectionChannel();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// While the program block makes its managers and windows, the rounds of
// events the splash lets through between the steps answer nothing; an
// event loop (a message box during the start, then the program's own)
// answers what waited.
TEST(InspectionChannel, DuringTheStartAnswersFromAnEventLoopOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"probe"_s);
    ChannelSwitch sw(path.toLocal8Bit());
    ASSERT_TRUE(StartInspectionChannel());
    SetInspectionStartingUp(true);
    // Clears the flag on an early return too; being declared after the switch, it runs before the
    // channel is stopped.
    const auto done = qScopeGuard([] { SetInspectionStartingUp(false); });

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("{\"q\":\"ping\"}\n");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    // Up to 20 rounds of about 5 ms each give a wrongly sent answer time to reach the client
    // before the count is checked.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        client.waitForReadyRead(5);
    }
    EXPECT_EQ(client.bytesAvailable(), 0) << "answered between the start-up steps";

    QEventLoop loop;
    // readyRead can come with part of a line, so the loop ends only once a whole line is there.
    QObject::connect(&client, &QLocalSocket::readyRead, &loop, [&] {
        if (client.canReadLine())
            loop.quit();
    });
    // Bounds the wait: without an answer the loop ends after 5 seconds, readLine gives nothing and
    // the check below fails.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(QJsonDocument::fromJson(client.readLine()).object().value(u"ok"_s).toBool());
}

TEST(InspectionChannel, ReadsButNeverActs)
{
    struct Case {
        const char* request;
        bool ok;
    };
    // Besides the accepted queries: text that does not parse, valid JSON that is an array instead
    // of an object, and two object requests that must be refused.
    const Case cases[] = {
        {"{\"q\":\"ping\"}", true},
        {"{\"q\":\"state\"}", true},
        {"{\"q\":\"widgets\"}", true},
        {"not json", false},
        {"[\"ping\"]", false},
        {"{\"q\":\"click\",\"name\":\"cmdExit\"}", false},
        {"{\"q\":\"shot\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Ask(c.request).value(u"ok"_s).toBool(), c.ok);
    }
    // Without a main window the state has no program part.
    EXPECT_FALSE(Ask("{\"q\":\"state\"}").contains(u"main"_s));
}

TEST(InspectionChannel, ListsVisibleWidgetsWithTheirText)
{
    QLabel label(u"In the beginning"_s);
    label.setObjectName(u"lblProbe"_s);
    label.show();
    const QJsonObject answer = Ask("{\"q\":\"widgets\"}");
    bool found = false;
    // Other widgets of the process may be listed as well, so the label is looked up by its object
    // name.
    for (const QJsonValue& v : answer.value(u"widgets"_s).toArray()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"name"_s).toString() == u"lblProbe"_s) {
            found = true;
            EXPECT_EQ(w.value(u"class"_s).toString(), u"QLabel"_s);
            EXPECT_EQ(w.value(u"text"_s).toString(), u"In the beginning"_s);
            EXPECT_TRUE(w.contains(u"wid"_s));
            EXPECT_GT(w.value(u"w"_s).toInt(), 0);
        }
    }
    EXPECT_TRUE(found);
    label.hide();
    // The label still exists here and is merely hidden, so its absence shows that visibility
    // decides. The raw answer is searched, which would catch the name in any field.
    EXPECT_FALSE(AnswerInspectionRequest("{\"q\":\"widgets\"}").contains("lblProbe"));
}

}  // namespace
