/*
 * Tests two desktop services: how long tooltips stay up, and how a file is shown in the file
 * manager with its folder as the fallback. The tooltip part sends help events straight to widgets
 * and reads the timers of the tip window. The file manager part plays both ends of a D-Bus call
 * over a private peer connection: a fake service records the requests it gets, and a callback
 * records the folders that would be opened. No desktop service is needed for either.
 */
#include "qvWidgetServices.h"

#include "qvTestUtil.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QDir>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- tooltips ----

// The tooltip window Qt shows, and how long it is to stay up: the interval
// of the timer that hides it.
QWidget* TipLabel()
{
    // The tip window's class is private to Qt, so it is found by class name among the top-level
    // windows. Hidden ones are passed over, because Qt can keep a tip window around after use.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

QList<int> TipTimerIntervals()
{
    // Stays empty when no tip is visible, so a missing tip fails the check on the interval and
    // nothing is dereferenced.
    QList<int> intervals;
    if (QWidget* tip = TipLabel())
        for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(tip))
            intervals << t.interval;
    return intervals;
}

void AskForTip(QWidget* w, QPoint pos)
{
    // Sent synchronously, so the tip is up when this returns and the test need not wait for the
    // hover delay. The event needs the position in both widget and screen coordinates.
    QHelpEvent e(QEvent::ToolTip, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &e);
}

TEST(HintHidePause, TooltipsStayUpForThePause)
{
    QWidget window;
    window.resize(300, 200);
    auto* plain = new QWidget(&window);
    plain->setGeometry(0, 0, 100, 50);
    plain->setToolTip(QStringLiteral("plain hint"));
    auto* own = new QWidget(&window);
    own->setGeometry(0, 60, 100, 50);
    own->setToolTip(QStringLiteral("hint with its own duration"));
    // A duration set on the widget itself takes precedence over the general pause, so this tip
    // must close after 2 seconds, not 30.
    own->setToolTipDuration(2000);
    auto* child = new QWidget(plain);  // no hint: its parent's is shown
    child->setGeometry(10, 10, 20, 20);
    auto* tabs = new QTabBar(&window);
    tabs->setGeometry(0, 120, 300, 30);
    tabs->addTab(QStringLiteral("one"));
    tabs->addTab(QStringLiteral("two"));
    tabs->setTabToolTip(1, QStringLiteral("tab hint"));
    tabs->setToolTip(QStringLiteral("tab bar hint"));
    // Shown before the cases are built, because they take their positions from tabRect, which
    // depends on the laid-out tab bar.
    window.show();

    // Qt's own time for short texts is about 10 seconds, so an interval of 30000 can only come
    // from this setting.
    SetHintHidePause(30000);
    const struct {
        const char* name;
        QWidget* widget;
        QPoint pos;
        const char* text;
        int interval;
    } cases[] = {
        {"plain", plain, {5, 5}, "plain hint", 30000},
        {"own duration", own, {5, 5}, "hint with its own duration", 2000},
        {"child without hint", child, {5, 5}, "plain hint", 30000},
        {"tab with hint", tabs, tabs->tabRect(1).center(), "tab hint", 30000},
        {"tab without hint", tabs, tabs->tabRect(0).center(), "tab bar hint", 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QToolTip::hideText();
        AskForTip(c.widget, c.pos);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.text));
        // The tip window can own more than one timer, so the expected interval is looked for among
        // them and not compared with a single value.
        EXPECT_TRUE(TipTimerIntervals().contains(c.interval)) << TipTimerIntervals().size();
    }
    SetHintHidePause(0);
    QToolTip::hideText();
}

// ---- the file manager ----

// A file manager on a private connection: the request the desktop's one
// would get.
class TFakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each call appends one entry to both lists, so their sizes also tell how many requests
    // arrived. The slot's name and parameter types form the D-Bus method that callers must match,
    // and the class info above gives the interface name.
    QList<QStringList> shown;
    QStringList startupIds;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shown << uris;
        startupIds << startupId;
    }
};

class FileManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs. The space and the
        // # in the path are deliberate: both must be escaped in a URL.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Bible texts")));
        file = dir.filePath(QStringLiteral("Bible texts/kjv#1.ont"));
        qvtest::WriteAll(file, "x");
    }
    void TearDown() override
    {
        // The name stays empty in tests that never connect. Otherwise the connection is closed
        // while the server and the fake still exist, and its fixed name is free for the next test.
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromPeer(connectionName);
    }

    // A connection to a peer that offers the fake file manager, or nothing.
    QDBusConnection ConnectToPeer(bool withFileManager)
    {
        server = std::make_unique<QDBusServer>();
        // The object is registered on the server's end of each new connection. The handler gets a
        // const reference, and registerObject is not const, so it works on a copy that refers to
        // the same connection.
        QObject::connect(server.get(), &QDBusServer::newConnection, server.get(), [this, withFileManager](const QDBusConnection& c) {
            if (withFileManager)
                QDBusConnection(c).registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                                  QDBusConnection::ExportAllSlots);
        });
        connectionName = QStringLiteral("qvtest-file-manager");
        return QDBusConnection::connectToPeer(server->address(), connectionName);
    }

    // Waits for the answer to the request; false when none came.
    static bool WaitForAnswer(QDBusPendingCallWatcher* request)
    {
        // No watcher means that no call was sent. An error reply also finishes the watcher, so
        // true says only that an answer came, not that it was a success. The wait is limited to 30
        // seconds.
        if (!request)
            return false;
        QSignalSpy answered(request, &QDBusPendingCallWatcher::finished);
        return request->isFinished() || answered.wait(30000);
    }

    QTemporaryDir dir;
    QString file;
    // Declared before the server, hence destroyed after it, because the server's connections hand
    // out this object.
    TFakeFileManager fake;
    std::unique_ptr<QDBusServer> server;
    QString connectionName;
    QStringList opened;
    std::function<void(const QString&)> openFolder = [this](const QString& folder) { opened << folder; };
};

TEST_F(FileManager, RequestNamesTheFileAsAnEncodedUrl)
{
    const QDBusMessage m = FileManagerShowItemsMessage(file);
    EXPECT_EQ(m.type(), QDBusMessage::MethodCallMessage);
    EXPECT_EQ(m.service(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(m.path(), QStringLiteral("/org/freedesktop/FileManager1"));
    EXPECT_EQ(m.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(m.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(m.arguments().size(), 2);
    const QStringList uris = m.arguments()[0].toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_TRUE(uris[0].startsWith(QStringLiteral("file:///"))) << uris[0].toStdString();
    // The space becomes %20 and the # becomes %23. Left as it is, the # would begin a URL fragment
    // and cut the file name short, which the conversion back to a local path would reveal.
    EXPECT_TRUE(uris[0].endsWith(QStringLiteral("/Bible%20texts/kjv%231.ont"))) << uris[0].toStdString();
    EXPECT_EQ(QUrl(uris[0]).toLocalFile(), file);
    EXPECT_EQ(m.arguments()[1].toString(), QString());
}

TEST_F(FileManager, FileManagerThatAnswersShowsTheFile)
{
    QDBusConnection bus = ConnectToPeer(true);
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(WaitForAnswer(ShowFileInFileManager(file, bus, openFolder)));
    EXPECT_EQ(fake.shown, (QList<QStringList>{{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}}));
    EXPECT_EQ(fake.startupIds, QStringList{QString()});
    // The fallback must stay unused after a good answer, or the user would get two windows.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileManager, WithoutAFileManagerTheFolderOpens)
{
    // A bus without a file manager answers with an error.
    QDBusConnection bus = ConnectToPeer(false);
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(WaitForAnswer(ShowFileInFileManager(file, bus, openFolder)));
    // The fallback gets the folder that holds the file, not the file itself.
    EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("Bible texts"))});
    EXPECT_TRUE(fake.shown.isEmpty());

    // Without a bus at all it opens at once.
    opened.clear();
    // A QDBusConnection made from an unknown name is not connected. There is no call to wait for,
    // so the result is null and the folder has been handed over before the function returns.
    EXPECT_EQ(ShowFileInFileManager(file, QDBusConnection(QStringLiteral("qvtest-no-bus")), openFolder), nullptr);
    EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("Bible texts"))});
}

}  // namespace

#include "tst_qvWidgetServices.moc"
