// Scenarios of the Help menu's web pages, the installed-items page, the
// help window, and the new titles a background check finds.
//
// No browser ever starts: the program is given a PATH whose first folder
// holds a stand-in "xdg-open" (the desktop's opener on an X server with no
// desktop), which writes what it was asked to open into a log. Every host
// points at this machine besides.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"
#include "qvLocalHttpServer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A stand-in opener first in the PATH of the programs started while it
// lives; each call adds its arguments to Log() as one line.
class TWebOpenerLog {
public:
    TWebOpenerLog()
        : FPath(qEnvironmentVariable("PATH")), FBrowser(qgetenv("BROWSER")),
          FHadBrowser(qEnvironmentVariableIsSet("BROWSER"))
    {
        const QString script = FDir.filePath(u"xdg-open"_s);
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + Log().toLocal8Bit() + "'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (FDir.path() + u':' + FPath).toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    ~TWebOpenerLog()
    {
        qputenv("PATH", FPath.toLocal8Bit());
        if (FHadBrowser)
            qputenv("BROWSER", FBrowser);
    }
    QString Log() const { return FDir.filePath(u"opened.log"_s); }
    QStringList Lines() const
    {
        QFile f(Log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir FDir;
    QString FPath;
    QByteArray FBrowser;
    bool FHadBrowser;
};

// Waits until the opener was asked for one more thing, and gives it.
testing::AssertionResult WebWaitForOpen(TProgram& app, const TWebOpenerLog& log, int before, QString& opened)
{
    testing::AssertionResult r = app.WaitFor(u"the opener asked for a page"_s,
                                             [&](const QJsonObject&) { return log.Lines().size() > before; });
    if (r)
        opened = log.Lines().value(before);
    return r;
}

QJsonObject WebWidgetNamed(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

// The catalogue's rows in sight, one text each (book views have trees of
// that name too).
QString WebCatalogueRows(TProgram& app)
{
    QStringList rows;
    for (const QJsonValue& v : app.Widgets())
        for (const QJsonValue& r : v.toObject().value(u"catalogueRows"_s).toArray())
            rows << r.toObject().value(u"text"_s).toString();
    return rows.join(u'\n');
}

QPoint WebCenter(const QJsonObject& o)
{
    return QPoint(o.value(u"x"_s).toInt() + o.value(u"w"_s).toInt() / 2,
                  o.value(u"y"_s).toInt() + o.value(u"h"_s).toInt() / 2);
}

}  // namespace

// Help > each web item opens its page (host from the configuration, path
// fixed); "Check for updates on language files ..." writes the page of the
// installed items into the cache and opens it; F1 shows the help window at
// its contents, and a contents link moves to its section.
TEST_F(E2eTest, WebLinksHelpMenuPagesAndHelpWindow)
{
    TProgram& app = App();
    TWebOpenerLog log;
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    for (const auto& [key, host] :
         {std::pair{u"web.site.url"_s, u"http://127.0.0.1:9"_s}, {u"web.home.url"_s, u"http://127.0.0.1:10/"_s},
          {u"web.forum.url"_s, u"http://127.0.0.1:11"_s}, {u"web.shop.url"_s, u"http://127.0.0.1:12"_s},
          {u"web.service.url"_s, u"http://127.0.0.1:13"_s}})
        ASSERT_TRUE(SetIniValue(config, u"general"_s, key, host));
    ASSERT_TRUE(StartWithOneBibleView(app));

    // The menu as the reader sees it.
    const QJsonObject help = MenuBarItem(app, u"mnuHelp"_s);
    ASSERT_FALSE(help.isEmpty());
    Click(WebCenter(help));
    ASSERT_TRUE(app.WaitFor(u"the Help menu open"_s, [&](const QJsonObject&) {
        return !WebWidgetNamed(app, u"mnuHelp"_s).isEmpty();
    }));
    KeepShot(u"help-menu"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the Help menu closed"_s, [&](const QJsonObject&) {
        return WebWidgetNamed(app, u"mnuHelp"_s).isEmpty();
    }));

    const struct {
        const char16_t* item;
        const char16_t* page;  // the start of the address
    } items[] = {
        {u"actInternetHelp", u"http://127.0.0.1:9/app/onlinehelp/?lang="},
        {u"cmdHomePage", u"http://127.0.0.1:10"},
        {u"cmdForum", u"http://127.0.0.1:11"},
        {u"cmdSurvey", u"http://127.0.0.1:12/index.php/survey-a-possible-resource-for-quorvel/"},
        {u"cmdRequest", u"http://127.0.0.1:12/index.php/request-a-resource-for-quorvel/"},
        {u"cmdSubmit", u"http://127.0.0.1:12/index.php/submit-a-resource-for-quorvel/"},
        {u"cmdSupport", u"http://127.0.0.1:12/index.php/product-category/software/"},
        {u"cmdDonate", u"http://127.0.0.1:12/index.php/product/donate/"},
    };
    for (const auto& it : items) {
        const QString item = QString::fromUtf16(it.item), page = QString::fromUtf16(it.page);
        SCOPED_TRACE(item.toStdString());
        const int before = int(log.Lines().size());
        ASSERT_TRUE(app.ClickMenuItem(u"mnuHelp"_s, item));
        QString opened;
        ASSERT_TRUE(WebWaitForOpen(app, log, before, opened)) << app.OutputTail().toStdString();
        EXPECT_TRUE(opened == page || (page.contains(u'?') && opened.startsWith(page) && opened.contains(u"&ver="_s)))
            << opened.toStdString();
    }

    // The installed items' page: written into the cache, then opened.
    {
        const int before = int(log.Lines().size());
        ASSERT_TRUE(app.ClickMenuItem(u"mnuHelp"_s, u"cmdCheckForUpdateOnLngFiles"_s));
        QString opened;
        ASSERT_TRUE(WebWaitForOpen(app, log, before, opened));
        const QUrl url(opened);
        ASSERT_TRUE(url.isLocalFile()) << opened.toStdString();
        EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), u"autopost.html"_s);
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).absolutePath().startsWith(app.Home())) << opened.toStdString();
        QFile f(url.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(page.contains(u"action=\"http://127.0.0.1:13/app/updatemodules/index.php\""_s));
        EXPECT_TRUE(page.contains(u"name=\"lang0\""_s)) << page.toStdString();
        EXPECT_TRUE(page.contains(u"name=\"bible"_s)) << page.toStdString();
        EXPECT_TRUE(page.endsWith(u"<input type=hidden name=\"lngonly\" value=\"1\"></form></body></html>"_s));
    }

    // F1: the guide at its contents; a contents link moves to its section.
    ASSERT_TRUE(ClickIntoTheReader(app));
    Key(u"F1"_s);
    ASSERT_TRUE(app.WaitFor(u"the help window"_s, [&](const QJsonObject&) {
        return !WebWidgetNamed(app, u"helpBrowser"_s).isEmpty();
    }));
    QJsonObject browser = WebWidgetNamed(app, u"helpBrowser"_s);
    EXPECT_EQ(browser.value(u"scroll"_s).toInt(), 0);
    QJsonObject keysLink;
    for (const QJsonValue& v : browser.value(u"links"_s).toArray())
        if (v.toObject().value(u"href"_s).toString() == u"#keys"_s)
            keysLink = v.toObject();
    ASSERT_FALSE(keysLink.isEmpty()) << QJsonDocument(browser).toJson().toStdString();
    KeepShot(u"help-window"_s);
    Click(WebCenter(keysLink));
    ASSERT_TRUE(app.WaitFor(u"the Keys section in sight"_s, [&](const QJsonObject&) {
        return WebWidgetNamed(app, u"helpBrowser"_s).value(u"scroll"_s).toInt() > 0;
    }));
    KeepShot(u"help-keys"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the help window closed"_s, [&](const QJsonObject&) {
        return WebWidgetNamed(app, u"helpBrowser"_s).isEmpty();
    }));
    ASSERT_TRUE(app.Close());
}

// A background check at the start finds new titles: "New Titles..." shows
// with its red count and its hint, and a click on it opens the catalogue
// with the new titles only.
TEST_F(E2eTest, WebLinksNewTitlesFromTheStartOpenTheCatalogue)
{
    TProgram& app = App();
    TWebOpenerLog log;
    TLocalHttpServerThread server;
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    server.Route(u"/webupdate/check.php"_s,
                 TLocalHttpReply::Text("[app.update]\nlatest=n/a\nvalid=true\n[titles.updates]\n"
                                       "webnew=" + today + "|Web New Bible \xE2\x80\x91 English\n"
                                       "catnew=" + today + "|Cat New Commentary \xE2\x80\x91 English\n"));
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(("<repository url=\"" + server.Url(u"/head"_s) + "\" descr=\"Head\" />\n").toUtf8()));
    server.Route(u"/head"_s, TLocalHttpReply::Text("<modules baseurl=\"http://127.0.0.1/\">\n"
                                                   "<module identifier=\"webnew\" type=\"Bible\" title=\"Web New Bible\" "
                                                   "lang=\"en\" vermajor=\"1\" verminor=\"0\" verdate=\"" + today +
                                                   "\" url=\"w.ont\" />\n"
                                                   "<module identifier=\"old1\" type=\"Bible\" title=\"Old Bible\" "
                                                   "lang=\"en\" vermajor=\"1\" verminor=\"0\" verdate=\"2001-01-01\" "
                                                   "url=\"o.ont\" />\n</modules>\n"));
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates.url"_s, server.Url(u"/webupdate/check.php"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"1"_s));
    ASSERT_TRUE(StartWithOneBibleView(app));

    ASSERT_TRUE(app.WaitFor(u"New Titles... with its count"_s, [&](const QJsonObject&) {
        return MenuBarItem(app, u"cmdNewTitles"_s).value(u"text"_s).toString().startsWith(u"New Titles..."_s) &&
               !WebWidgetNamed(app, u"cmdNewTitlesBadge"_s).isEmpty();
    })) << app.OutputTail().toStdString();
    const QJsonObject item = MenuBarItem(app, u"cmdNewTitles"_s);
    const QJsonObject add = MenuBarItem(app, u"actAddTitles"_s);
    EXPECT_TRUE(add.value(u"enabled"_s).toBool(false));
    // The count's badge: red, inside the item, beside the caption.
    const QJsonObject badge = WebWidgetNamed(app, u"cmdNewTitlesBadge"_s);
    const QRect badgeRect(badge.value(u"x"_s).toInt(), badge.value(u"y"_s).toInt(), badge.value(u"w"_s).toInt(),
                          badge.value(u"h"_s).toInt());
    const QRect itemRect(item.value(u"x"_s).toInt(), item.value(u"y"_s).toInt(), item.value(u"w"_s).toInt(),
                         item.value(u"h"_s).toInt());
    EXPECT_TRUE(itemRect.contains(badgeRect)) << badgeRect.x() << "," << badgeRect.y();
    const QImage screen = GrabScreen();
    const QColor mid = screen.pixelColor(badgeRect.left() + 2, badgeRect.center().y());
    EXPECT_GT(mid.red(), 200);
    EXPECT_LT(mid.green(), 80);
    KeepShot(u"new-titles-badge"_s);

    MoveTo(WebCenter(item) - QPoint(item.value(u"w"_s).toInt() / 4, 0));
    ASSERT_TRUE(app.WaitFor(u"the new titles' hint"_s, [](const QJsonObject& s) {
        return s.value(u"toolTip"_s).toString().contains(u"  - Cat New Commentary - English"_s);
    })) << app.LastState().value(u"toolTip"_s).toString().toStdString();
    KeepShot(u"new-titles-hint"_s);

    Click(WebCenter(item));
    ASSERT_TRUE(app.WaitFor(u"the catalogue with the new titles only"_s, [&](const QJsonObject&) {
        return WebWidgetNamed(app, u"btnTitles"_s).value(u"text"_s).toString().startsWith(u"Show New Titles"_s);
    }));
    ASSERT_TRUE(app.WaitFor(u"the new title's row"_s, [&](const QJsonObject&) {
        return WebCatalogueRows(app).contains(u"Web New Bible"_s);
    })) << WebCatalogueRows(app).toStdString();
    EXPECT_FALSE(WebCatalogueRows(app).contains(u"Old Bible"_s)) << WebCatalogueRows(app).toStdString();
    KeepShot(u"catalogue-new-titles"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the catalogue closed"_s, [&](const QJsonObject&) {
        return WebWidgetNamed(app, u"btnTitles"_s).isEmpty();
    }));
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(u"\n"_s).toStdString();
    ASSERT_TRUE(app.Close());
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(u"new.titles.last.check="_s));
}
