// Scenario of the module catalogue: "Add Titles..." against a local server
// of this test (the program's configuration points at it), the catalogue's
// grouping, filter, sorting, description page and repositories, then a
// ticked Bible downloaded and installed.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"
#include "qvLocalHttpServer.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <memory>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject CatWidget(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject o = v.toObject();
        // The book views have trees named so too.
        if (name == u"vt"_s && !o.contains(u"catalogueRows"_s))
            continue;
        if (o.value(u"name"_s).toString() == name && o.value(u"visible"_s).toBool(true))
            return o;
    }
    return {};
}

// The catalogue's rows in sight.
QJsonArray CatRows(TProgram& app) { return CatWidget(app, u"vt"_s).value(u"catalogueRows"_s).toArray(); }

QJsonObject CatRowHolding(TProgram& app, const QString& text)
{
    for (const QJsonValue& r : CatRows(app))
        if (r.toObject().value(u"text"_s).toString().contains(text))
            return r.toObject();
    return {};
}

QStringList CatRowTexts(TProgram& app)
{
    QStringList out;
    for (const QJsonValue& r : CatRows(app))
        out << r.toObject().value(u"text"_s).toString();
    return out;
}

QString CatFileUnder(const QString& folder, const QString& name)
{
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// A first start makes the settings; then the official repositories come
// from the local server at url, and no background check runs beside the
// scenario. The program is left closed for the keys a scenario adds.
testing::AssertionResult PointAtCatalogue(TProgram& app, const QString& url)
{
    if (testing::AssertionResult r = StartWithOneBibleView(app); !r)
        return r;
    if (testing::AssertionResult r = app.Close(); !r)
        return r;
    const QString config = app.ConfigFile();
    if (!SetIniValue(config, u"general"_s, u"official.repositories.url"_s, url) ||
        !SetIniValue(config, u"general"_s, u"check.for.updates"_s, u"0"_s) ||
        !SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"0"_s))
        return testing::AssertionFailure() << "config.ini could not be written";
    return testing::AssertionSuccess();
}

// The middle of "Add Titles..." on the menu bar, or a null point.
QPoint AddTitlesAt(TProgram& app)
{
    const QJsonObject add = MenuBarItem(app, u"actAddTitles"_s);
    if (add.isEmpty())
        return {};
    return QPoint(add.value(u"x"_s).toInt() + add.value(u"w"_s).toInt() / 2,
                  add.value(u"y"_s).toInt() + add.value(u"h"_s).toInt() / 2);
}

}  // namespace

// The reader opens "Add Titles...": the catalogue of the local repository
// loads, grouped by type; grouping, filter and sorting answer; a row shows
// its description page; the repository editor opens and is cancelled; a
// Bible ticked is downloaded and installed into Bibles/.
TEST_F(E2eTest, CatalogueDownloadsAndInstallsATickedBible)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-catalogue"_s;
    QDir(folder).removeRecursively();
    ASSERT_EQ(MakeFolderWithTheSampleBooks(folder), QString());
    app.SetProgramFolder(folder);

    QFile sample(folder + u"/Bibles/web.ont"_s);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bible = sample.readAll();
    sample.close();

    TLocalHttpServerThread server;
    const QByteArray today = QDate::currentDate().toString(u"yyyy-MM-dd"_s).toLatin1();
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(("<repository url=\"" + server.Url(u"/repo"_s) + "\" descr=\"Local Titles\" />\n"
                                        "<repository url=\"" + server.Url(u"/other"_s) + "\" descr=\"Other\" />\n")
                                           .toUtf8()));
    const QByteArray base = server.Url(u"/"_s).toUtf8();
    server.Route(u"/repo"_s,
                 TLocalHttpReply::Text(
                     "<modules baseurl=\"" + base + "\">\n"
                     "<module identifier=\"catweb\" type=\"Bible\" abbr=\"CWEB\" title=\"Catalogue Web Bible\" "
                     "author=\"Test House\" lang=\"en\" vermajor=\"1\" verminor=\"0\" verdate=\"" + today +
                     "\" dlsizekb=\"2048\" url=\"files/catweb.ont\" descrurl=\"descr/catweb.html\" />\n"
                     "<module identifier=\"catluther\" type=\"Bible\" abbr=\"LUT\" title=\"Luther Bibel\" "
                     "author=\"Verlag\" lang=\"de\" vermajor=\"1\" verminor=\"2\" verdate=\"2020-03-01\" "
                     "dlsizekb=\"4096\" url=\"files/luther.ont\" descrurl=\"descr/luther.html\" />\n"
                     "<module identifier=\"catmhc\" type=\"Commentary\" abbr=\"MHC\" title=\"Concise Commentary\" "
                     "author=\"Matthew\" lang=\"en\" vermajor=\"2\" verminor=\"1\" verdate=\"2021-05-01\" "
                     "dlsizekb=\"9000\" price=\"4.50\" cur=\"$\" url=\"files/mhc.cmt\" />\n"
                     "</modules>\n"));
    server.Route(u"/other"_s, TLocalHttpReply::Text("<modules baseurl=\"" + base + "\">\n<module identifier=\"x1\" "
                                                    "type=\"Dictionary\" title=\"Other Dictionary\" lang=\"en\" "
                                                    "vermajor=\"1\" verminor=\"0\" url=\"files/x1.dct\" />\n"
                                                    "</modules>\n"));
    server.Route(u"/descr/catweb.html"_s,
                 TLocalHttpReply::Text("<html><body><h2>Catalogue Web Bible</h2><p>A Bible served by the test.</p>"
                                       "</body></html>",
                                       200, "text/html; charset=utf-8"));
    TLocalHttpReply file;
    file.body = bible;
    file.Header("Content-Type", "application/octet-stream");
    server.Route(u"/files/catweb.ont"_s, file);

    ASSERT_TRUE(PointAtCatalogue(app, server.Url(u"/app/downloadmodules/"_s)));
    ASSERT_TRUE(StartWithOneBibleView(app));

    // "Add Titles..." on the menu bar.
    const QPoint addAt = AddTitlesAt(app);
    ASSERT_FALSE(addAt.isNull());
    Click(addAt);
    ASSERT_TRUE(app.WaitFor(u"the catalogue's rows"_s, [&](const QJsonObject&) { return CatRows(app).size() >= 5; }))
        << CatRowTexts(app).join(u"\n"_s).toStdString();
    EXPECT_EQ(server.Count(u"/repo"_s), 1);
    EXPECT_EQ(server.Count(u"/other"_s), 0);
    // Grouped by type: the Bibles' group first (the reader's language).
    EXPECT_TRUE(CatRowTexts(app).value(0).startsWith(u"Bible"_s)) << CatRowTexts(app).join(u"\n"_s).toStdString();
    EXPECT_TRUE(CatWidget(app, u"lblCurrentRepository"_s).value(u"text"_s).toString().startsWith(u"Local Titles"_s));
    KeepShot(u"catalogue-wide"_s);

    // "Lng:" narrows the catalogue to German titles; emptied, all return.
    ASSERT_TRUE(app.ClickWidget(u"txtAddTitleLang"_s));
    Type(u"de"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the German Bible alone"_s, [&](const QJsonObject&) {
        const QStringList rows = CatRowTexts(app);
        return rows.size() == 2 && rows.value(1).contains(u"Luther Bibel"_s);
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();
    EXPECT_EQ(server.Count(u"/repo"_s), 2);
    ASSERT_TRUE(app.ClickWidget(u"txtAddTitleLang"_s));
    Key(u"ctrl+a"_s);
    Key(u"BackSpace"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"every title again"_s, [&](const QJsonObject&) { return CatRows(app).size() == 5; }))
        << CatRowTexts(app).join(u"\n"_s).toStdString();

    // By language: two groups, each with its flag.
    ASSERT_TRUE(app.ClickWidget(u"btnGroupBY"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Group by Language"_s));
    ASSERT_TRUE(app.WaitFor(u"the language groups"_s, [&](const QJsonObject&) {
        const QStringList rows = CatRowTexts(app);
        return rows.size() == 5 && rows.contains(u"German||||||||"_s);
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();
    KeepShot(u"by-language"_s);
    // New titles only: the Bible dated today.
    ASSERT_TRUE(app.ClickWidget(u"btnTitles"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Show New Titles (added in the last 30 days)!"_s));
    ASSERT_TRUE(app.WaitFor(u"the new title alone"_s, [&](const QJsonObject&) {
        const QStringList rows = CatRowTexts(app);
        return rows.size() == 2 && rows.value(1).contains(u"Catalogue Web Bible"_s);
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();
    EXPECT_TRUE(CatWidget(app, u"btnTitles"_s).value(u"text"_s).toString().startsWith(u"Show New Titles"_s));
    ASSERT_TRUE(app.ClickWidget(u"btnTitles"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Show all titles"_s));

    // No grouping: one row per module.
    ASSERT_TRUE(app.ClickWidget(u"btnGroupBY"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"[No Grouping]"_s));
    ASSERT_TRUE(app.WaitFor(u"three rows"_s, [&](const QJsonObject&) { return CatRows(app).size() == 3; }))
        << CatRowTexts(app).join(u"\n"_s).toStdString();

    // The filter: only the commentary, then everything again.
    ASSERT_TRUE(app.ClickWidget(u"txtFilter"_s));
    Type(u"concise"_s);
    ASSERT_TRUE(app.WaitFor(u"one row"_s, [&](const QJsonObject&) { return CatRows(app).size() == 1; }))
        << CatRowTexts(app).join(u"\n"_s).toStdString();
    EXPECT_TRUE(CatRowTexts(app).value(0).contains(u"Concise Commentary"_s));
    Key(u"ctrl+a"_s);
    Key(u"BackSpace"_s);
    ASSERT_TRUE(app.WaitFor(u"three rows again"_s, [&](const QJsonObject&) { return CatRows(app).size() == 3; }));

    // Sorting by the header's "Language": descending first, then reversed.
    const QJsonObject tree = CatWidget(app, u"vt"_s);
    const QJsonObject firstRow = CatRows(app).at(0).toObject();
    const int headerY = (tree.value(u"y"_s).toInt() + firstRow.value(u"y"_s).toInt()) / 2;
    const QJsonObject mhc = CatRowHolding(app, u"Concise Commentary"_s);
    ASSERT_FALSE(mhc.isEmpty());
    // The language column starts after the tick column; clicking it sorts
    // by language, descending: German first.
    Click(QPoint(tree.value(u"x"_s).toInt() + 85, headerY));
    ASSERT_TRUE(app.WaitFor(u"German first"_s, [&](const QJsonObject&) {
        return CatRowTexts(app).value(0).contains(u"Luther Bibel"_s);
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();
    // Again, far enough from the first click not to make a double click.
    Click(QPoint(tree.value(u"x"_s).toInt() + 150, headerY));
    ASSERT_TRUE(app.WaitFor(u"German last"_s, [&](const QJsonObject&) {
        return CatRowTexts(app).value(2).contains(u"Luther Bibel"_s);
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();

    // Hints: the install state over the status column, the summary over
    // the others.
    const QJsonObject luther = CatRowHolding(app, u"Luther Bibel"_s);
    const int lutherY = luther.value(u"y"_s).toInt() + luther.value(u"h"_s).toInt() / 2;
    MoveTo(QPoint(tree.value(u"x"_s).toInt() + 279, lutherY));
    ASSERT_TRUE(app.WaitFor(u"the status hint"_s, [](const QJsonObject& s) {
        return s.value(u"toolTip"_s).toString().startsWith(u"This title is not installed."_s);
    })) << app.LastState().value(u"toolTip"_s).toString().toStdString();
    MoveTo(QPoint(tree.value(u"x"_s).toInt() + 420, lutherY));
    ASSERT_TRUE(app.WaitFor(u"the summary hint"_s, [](const QJsonObject& s) {
        return s.value(u"toolTip"_s).toString().startsWith(u"Title: Luther Bibel\nAbbreviation: LUT\nAuthor(s): Verlag\n"
                                                          u"Version: 1.2\n"_s);
    })) << app.LastState().value(u"toolTip"_s).toString().toStdString();
    KeepShot(u"summary-hint"_s);

    // A row: its description page in the pane.
    QJsonObject web = CatRowHolding(app, u"Catalogue Web Bible"_s);
    ASSERT_FALSE(web.isEmpty());
    const QPoint webAt(web.value(u"x"_s).toInt() + web.value(u"w"_s).toInt() / 2,
                       web.value(u"y"_s).toInt() + web.value(u"h"_s).toInt() / 2);
    Click(webAt);
    ASSERT_TRUE(app.WaitFor(u"the description page"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"vt"_s).value(u"descrURL"_s).toString().endsWith(u"/descr/catweb.html"_s);
    }));
    ASSERT_TRUE(app.WaitFor(u"the page fetched"_s, [&](const QJsonObject&) {
        return server.Count(u"/descr/catweb.html"_s) >= 1;
    }));

    // The repositories: the editor opens and is cancelled.
    ASSERT_TRUE(app.ClickWidget(u"lblCurrentRepository"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Edit Repositories..."_s));
    ASSERT_TRUE(app.WaitFor(u"the repository editor"_s, [&](const QJsonObject&) {
        return !CatWidget(app, u"frmDownloadModulesRepositories"_s).isEmpty();
    }));
    KeepShot(u"repositories"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdCancel"_s, u"frmDownloadModulesRepositories"_s));
    ASSERT_TRUE(app.WaitFor(u"the editor gone"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"frmDownloadModulesRepositories"_s).isEmpty();
    }));

    // The other repository, then back.
    ASSERT_TRUE(app.ClickWidget(u"lblCurrentRepository"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Other"_s));
    ASSERT_TRUE(app.WaitFor(u"the other catalogue"_s, [&](const QJsonObject&) {
        return CatRowTexts(app).join(u"\n"_s).contains(u"Other Dictionary"_s);
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();
    EXPECT_EQ(CatWidget(app, u"lblCurrentRepository"_s).value(u"text"_s).toString(), u"Other"_s);
    ASSERT_TRUE(app.ClickWidget(u"lblCurrentRepository"_s));
    ASSERT_TRUE(app.ClickMenuEntry(u"Local Titles"_s));
    ASSERT_TRUE(app.WaitFor(u"the first catalogue again"_s, [&](const QJsonObject&) {
        return !CatRowHolding(app, u"Catalogue Web Bible"_s).isEmpty();
    })) << CatRowTexts(app).join(u"\n"_s).toStdString();

    // A double click ticks the Bible; the panel counts it.
    web = CatRowHolding(app, u"Catalogue Web Bible"_s);
    DoubleClick(QPoint(web.value(u"x"_s).toInt() + web.value(u"w"_s).toInt() / 2,
                       web.value(u"y"_s).toInt() + web.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(app.WaitFor(u"the Bible ticked"_s, [&](const QJsonObject&) {
        return CatRowHolding(app, u"Catalogue Web Bible"_s).value(u"checked"_s).toBool();
    }));
    ASSERT_TRUE(app.WaitFor(u"one selected"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"lblSelection"_s).value(u"text"_s).toString().contains(u"<b>1</b>"_s);
    })) << CatWidget(app, u"lblSelection"_s).value(u"text"_s).toString().toStdString();
    KeepShot(u"catalogue-ticked"_s);

    // Narrow: the texts are cut short, not clipped.
    ResizeWindowNamed(app, u"frmDownloadModules"_s, 640, 420);
    ASSERT_TRUE(app.WaitFor(u"the narrow catalogue"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"frmDownloadModules"_s).value(u"w"_s).toInt() <= 700;
    }));
    KeepShot(u"catalogue-narrow"_s);

    // Download and install.
    ASSERT_TRUE(app.ClickWidget(u"cmdDownload"_s));
    ASSERT_TRUE(app.WaitFor(u"the Bible downloaded"_s, [&](const QJsonObject&) {
        return server.Count(u"/files/catweb.ont"_s) >= 1;
    }));
    ASSERT_TRUE(app.WaitFor(u"the restart question"_s, [&](const QJsonObject& s) {
        return !s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().isEmpty();
    }, 30000)) << app.LastState().value(u"activeModal"_s).toObject().value(u"text"_s).toString().toStdString();
    KeepShot(u"installed"_s);
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.WaitFor(u"the Bible in its folder"_s, [&](const QJsonObject&) {
        const QString found = CatFileUnder(folder, u"catweb.ont"_s) + CatFileUnder(app.Home(), u"catweb.ont"_s);
        return found.contains(u"/Bibles/catweb.ont"_s);
    }));
    ASSERT_TRUE(app.Close());
    // The window's choices outlive it.
    QFile ini(app.ConfigFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains(u"group.by.col=1"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"visible.modules=0"_s));
    EXPECT_TRUE(text.contains(u"column.widths=0:"_s));
    EXPECT_TRUE(text.contains(u"active.repository=Local Titles"_s));
}

// Nothing to be had: the list server answers with nothing and the reader's
// own repository with an empty catalogue. While the list loads, the wait
// box keeps the reader out of the main window; then each failure is told,
// the own repository is still listed, and the narrow window keeps its
// controls apart.
TEST_F(E2eTest, CatalogueTellsWhatCouldNotBeHad)
{
    TProgram& app = App();
    TLocalHttpServerThread server;
    // One blank, held back until released: a list without repositories.
    TLocalHttpReply held = TLocalHttpReply::Text(" ");
    held.hold = true;
    server.Route(u"/list"_s, held);
    server.Route(u"/mine"_s, TLocalHttpReply::Text(QByteArray()));

    ASSERT_TRUE(PointAtCatalogue(app, server.Url(u"/list"_s)));
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"DownloadRepositories"_s, u"r.1.url"_s, server.Url(u"/mine"_s)));
    ASSERT_TRUE(SetIniValue(config, u"DownloadRepositories"_s, u"r.1.descr"_s, u"Mine"_s));
    ASSERT_TRUE(StartWithOneBibleView(app));

    const QPoint addAt = AddTitlesAt(app);
    ASSERT_FALSE(addAt.isNull());
    Click(addAt);
    ASSERT_TRUE(app.WaitFor(u"the wait box"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"lblWait"_s).value(u"text"_s).toString().startsWith(u"Loading module repositories"_s);
    }));
    KeepShot(u"loading"_s);
    // A second "Add Titles..." meanwhile is not taken.
    Click(addAt);
    ASSERT_TRUE(app.WaitFor(u"the click handled"_s, [](const QJsonObject&) { return true; }));
    server.Release();

    ASSERT_TRUE(app.WaitFor(u"the empty catalogue told"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(
            u"Could not contact the module repository"_s);
    })) << app.LastState().value(u"activeModal"_s).toObject().value(u"text"_s).toString().toStdString();
    KeepShot(u"catalogue-failed"_s);
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    ASSERT_TRUE(app.WaitFor(u"the catalogue window"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"lblCurrentRepository"_s).value(u"text"_s).toString() == u"Mine"_s;
    }));
    EXPECT_EQ(server.Count(u"/list"_s), 1);
    EXPECT_EQ(server.Count(u"/mine"_s), 1);

    ResizeWindowNamed(app, u"frmDownloadModules"_s, 560, 380);
    ASSERT_TRUE(app.WaitFor(u"the narrow catalogue"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"frmDownloadModules"_s).value(u"w"_s).toInt() <= 600;
    }));
    KeepShot(u"narrow"_s);
    const QRect search = RectOf(CatWidget(app, u"txtFilter"_s));
    const QRect lng = RectOf(CatWidget(app, u"lblAddTitleLang"_s));
    const QRect langs = RectOf(CatWidget(app, u"txtAddTitleLang"_s));
    EXPECT_FALSE(search.intersects(lng));
    EXPECT_FALSE(lng.intersects(langs));
    EXPECT_GE(langs.width(), 50);
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the catalogue closed"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"frmDownloadModules"_s).isEmpty();
    }));
    EXPECT_EQ(server.Count(u"/list"_s), 1);
    ASSERT_TRUE(app.Close());
}

// The repository's catalogue arrives cut in the middle of a tag, without a
// length to tell: the reader is told so, and the half is not shown.
TEST_F(E2eTest, CatalogueCutShortIsToldNotShown)
{
    TProgram& app = App();
    TLocalHttpServerThread server;
    server.Route(u"/list"_s, TLocalHttpReply::Text(
                                 ("<repository url=\"" + server.Url(u"/cut"_s) + "\" descr=\"Cut Titles\" />\n").toUtf8()));
    TLocalHttpReply cut = TLocalHttpReply::Text(
        "<modules baseurl=\"http://127.0.0.1/\">\n<module identifier=\"a\" title=\"Half A\" url=\"a.zip\" "
        "vermajor=\"1\" verminor=\"0\" />\n<module identifier=\"b\" title=\"Half B\" url=\"b.z");
    cut.length = TLocalHttpReply::TLength::None;
    server.Route(u"/cut"_s, cut);

    ASSERT_TRUE(PointAtCatalogue(app, server.Url(u"/list"_s)));
    ASSERT_TRUE(StartWithOneBibleView(app));

    const QPoint addAt = AddTitlesAt(app);
    ASSERT_FALSE(addAt.isNull());
    Click(addAt);
    ASSERT_TRUE(app.WaitFor(u"the cut catalogue told"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(
            u"The answer from Cut Titles was cut short"_s);
    })) << app.LastState().value(u"activeModal"_s).toObject().value(u"text"_s).toString().toStdString();
    KeepShot(u"catalogue-cut"_s);
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    ASSERT_TRUE(app.WaitFor(u"the catalogue window"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"lblCurrentRepository"_s).value(u"text"_s).toString() == u"Cut Titles"_s;
    }));
    EXPECT_TRUE(CatRows(app).isEmpty()) << CatRowTexts(app).join(u"|"_s).toStdString();
    KeepShot(u"catalogue-cut-empty"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the catalogue closed"_s, [&](const QJsonObject&) {
        return CatWidget(app, u"frmDownloadModules"_s).isEmpty();
    }));
    ASSERT_TRUE(app.Close());
}
