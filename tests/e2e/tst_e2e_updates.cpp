// Scenario of the check for a newer version and new titles, against a
// local server of this test (the program's configuration points at it).
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"
#include "qvLocalHttpServer.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <memory>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The text of the modal box on screen, empty when none.
QString UpdModalText(TProgram& app) { return app.State().value(u"activeModal"_s).toObject().value(u"text"_s).toString(); }

testing::AssertionResult UpdWaitForBox(TProgram& app, const QString& start)
{
    return app.WaitFor(u"a box beginning "_s + start,
                       [&](const QJsonObject& s) {
                           return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(start);
                       });
}

QJsonObject UpdWidgetNamed(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

}  // namespace

// The reader asks for a check from the Help menu: the question, the newer
// version offered (No), then "New Titles..." with its badge from the
// official reply and one repository's catalogue; a restart keeps the time
// of the check. A server that fails gives the manual-check question.
TEST_F(E2eTest, UpdateCheckOffersTheVersionAndShowsNewTitles)
{
    TProgram& app = App();
    TLocalHttpServerThread server;
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    server.Route(u"/webupdate/check.php"_s,
                 TLocalHttpReply::Text("[app.update]\nlatest=999.0.0.0\nvalid=true\n[titles.updates]\n"
                                       "web2=" + today + "|World English 2 \xE2\x80\x91 English\n"
                                       "kjv3=" + today + "|King James 3 \xE2\x80\x91 English\n"));
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(("<repository url=\"" + server.Url(u"/head"_s) + "\" descr=\"Head\" />\n"
                                        "<repository url=\"" + server.Url(u"/other"_s) + "\" descr=\"Other\" />\n")
                                           .toUtf8()));
    server.Route(u"/other"_s, TLocalHttpReply::Text("<modules baseurl=\"http://127.0.0.1/\">\n<module identifier=\"x1\" "
                                                    "title=\"Extra Commentary\" lang=\"English\" vermajor=\"1\" "
                                                    "verminor=\"0\" verdate=\"" + today + "\" url=\"x.zip\">\n"
                                                    "</modules>\n"));
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates.url"_s, server.Url(u"/webupdate/check.php"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"1"_s));
    ASSERT_TRUE(StartWithOneBibleView(app));

    ASSERT_TRUE(app.ClickMenuItem(u"mnuHelp"_s, u"actWebUpdate"_s));
    ASSERT_TRUE(UpdWaitForBox(app, u"To check for updates you need a working Internet connection."_s));
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(app, u"Yes"_s));
    ASSERT_TRUE(UpdWaitForBox(app, u"A newer version of the program is available."_s)) << UpdModalText(app).toStdString();
    KeepShot(u"newer-version"_s);
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.WaitFor(u"New Titles... in the menu bar"_s, [&](const QJsonObject&) {
        return MenuBarItem(app, u"cmdNewTitles"_s).value(u"text"_s).toString().startsWith(u"New Titles..."_s);
    }));
    const QJsonObject item = MenuBarItem(app, u"cmdNewTitles"_s);
    const QJsonObject badge = UpdWidgetNamed(app, u"cmdNewTitlesBadge"_s);
    ASSERT_FALSE(badge.isEmpty());
    // The badge lies within the item, beside its caption.
    EXPECT_GE(badge.value(u"x"_s).toInt(), item.value(u"x"_s).toInt());
    EXPECT_LE(badge.value(u"x"_s).toInt() + badge.value(u"w"_s).toInt(),
              item.value(u"x"_s).toInt() + item.value(u"w"_s).toInt());
    EXPECT_EQ(server.Count(u"/head"_s), 0);
    EXPECT_EQ(server.Count(u"/other"_s), 1);
    KeepShot(u"new-titles-wide"_s);

    // The mouse rests on the item: its hint lists the new titles, one a
    // line under their repositories, whole on the screen.
    MoveTo(QPoint(item.value(u"x"_s).toInt() + 12, item.value(u"y"_s).toInt() + item.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(app.WaitFor(u"the new titles' hint"_s, [](const QJsonObject& s) {
        return s.value(u"toolTip"_s).toString().startsWith(u"The following titles have been added or updated:"_s);
    })) << app.LastState().value(u"toolTip"_s).toString().toStdString();
    const QString hint = app.LastState().value(u"toolTip"_s).toString();
    EXPECT_TRUE(hint.contains(u"\n  - World English 2 - English\n"_s)) << hint.toStdString();
    EXPECT_TRUE(hint.contains(u"---Repository: Other---\n  - Extra Commentary - English\n"_s)) << hint.toStdString();
    const QJsonObject tip = UpdWidgetNamed(app, u"qtooltip_label"_s);
    const QRect tipRect(tip.value(u"x"_s).toInt(), tip.value(u"y"_s).toInt(), tip.value(u"w"_s).toInt(),
                        tip.value(u"h"_s).toInt());
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(tipRect))
        << tipRect.x() << "," << tipRect.y() << " " << tipRect.width() << "x" << tipRect.height();
    // Seven lines of text, not one.
    EXPECT_GE(tipRect.height(), 7 * 12) << tipRect.height();
    KeepShot(u"new-titles-hint"_s);
    MoveTo(QPoint(item.value(u"x"_s).toInt(), item.value(u"y"_s).toInt() + 300));
    ASSERT_TRUE(app.WaitFor(u"the hint gone when the pointer leaves"_s,
                            [](const QJsonObject& s) { return s.value(u"toolTip"_s).toString().isEmpty(); }));

    // A narrower window: the badge stays on its item (or goes with it into
    // the bar's extension menu), never left clipped elsewhere.
    ResizeWindowNamed(app, u"MainReaderForm"_s, 640, 480);
    ASSERT_TRUE(app.WaitFor(u"the badge on its item or gone"_s, [&](const QJsonObject&) {
        const QJsonObject narrowItem = MenuBarItem(app, u"cmdNewTitles"_s);
        const QJsonObject narrowBadge = UpdWidgetNamed(app, u"cmdNewTitlesBadge"_s);
        const QJsonObject window = UpdWidgetNamed(app, u"MainReaderForm"_s);
        if (window.value(u"w"_s).toInt() >= 1100)
            return false;  // not narrowed yet
        if (narrowBadge.isEmpty())
            return true;
        const int x = narrowBadge.value(u"x"_s).toInt();
        return x >= narrowItem.value(u"x"_s).toInt() &&
               x + narrowBadge.value(u"w"_s).toInt() <=
                   narrowItem.value(u"x"_s).toInt() + narrowItem.value(u"w"_s).toInt();
    }));
    KeepShot(u"new-titles-narrow"_s);

    ASSERT_TRUE(app.Close());
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(u"last.check.for.update="_s));
    f.close();

    // The service fails: the reader may look by hand.
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates.url"_s, u"http://127.0.0.1:1/webupdate/check.php"_s));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"0"_s));
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.ClickMenuItem(u"mnuHelp"_s, u"actWebUpdate"_s));
    ASSERT_TRUE(AnswerBox(app, u"Yes"_s));
    ASSERT_TRUE(UpdWaitForBox(app, u"An error occured while trying to check"_s)) << UpdModalText(app).toStdString();
    KeepShot(u"check-failed"_s);
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.Close());
}
