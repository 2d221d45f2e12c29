// Scenarios of installing from a catalogue against a local server: what an
// archive brings never takes the place of the reader's own files.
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
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// Drives the program through its catalogue window against a local HTTP server and checks on disk
// what an installation, a refusal or an abort leaves behind. Each scenario first starts and closes
// the program, then points its config file at the server. The repository address leads to a list
// of titles, and that list leads to the files to download. The helpers poll the program's reported
// widgets and message box, so a step waits for what the one before it brought about. The file
// checks then search both the reader's home and the program folder.
QJsonObject SafeWidget(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject o = v.toObject();
        // Several widgets may bear the name "vt"; the one wanted here carries catalogueRows, so
        // the others are passed over even when visible.
        if (name == u"vt"_s && !o.contains(u"catalogueRows"_s))
            continue;
        // A widget that reports no "visible" key counts as visible. The first match wins, and no
        // match gives an empty object, which callers test with isEmpty().
        if (o.value(u"name"_s).toString() == name && o.value(u"visible"_s).toBool(true))
            return o;
    }
    return {};
}

// Finds the first catalogue row whose text contains the given words, letter case included, so a
// title must not be part of another row's text. While the catalogue is not shown the array is
// empty and so is the result, which lets this be polled before the window exists.
QJsonObject SafeRowHolding(TProgram& app, const QString& text)
{
    for (const QJsonValue& r : SafeWidget(app, u"vt"_s).value(u"catalogueRows"_s).toArray())
        if (r.toObject().value(u"text"_s).toString().contains(text))
            return r.toObject();
    return {};
}

// Every file named name (letter case and all) below the folders.
QStringList SafeFilesNamed(const QStringList& folders, const QString& name)
{
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        // next() has to run before fileName(), which speaks of the entry last stepped to. The
        // comparison respects letter case: a search for "MY.LYTS.QVM" does not find "my.lyts.qvm",
        // so a look-alike unpacked beside the reader's file would show up separately.
        while (it.hasNext())
            if (it.next(); it.fileName() == name)
                found += it.filePath();
    }
    return found;
}

// A file that cannot be opened and a file with no content both give an empty array. Where that
// difference matters, the caller needs another check, such as the one for the SQLite header after
// the restart.
QByteArray SafeRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the text of the message box from the last reported state. It is empty when no box is open,
// so the scenarios use it both to wait for a box and to make sure there is none.
QString SafeModal(TProgram& app)
{
    return app.LastState().value(u"activeModal"_s).toObject().value(u"text"_s).toString();
}

}  // namespace

// A catalogue title whose archive holds files named like the reader's own
// (highlights, layouts, notes, subject notes, verse lists; another letter
// case, a folder inside the archive) beside a Bible: the Bible is installed,
// the others are refused and named, and the reader's files are the same,
// byte for byte, after the installation and after the next start.
TEST_F(E2eTest, ACatalogueArchiveNeverReplacesTheReadersOwnFiles)
{
    TProgram& app = App();
    TLocalHttpServerThread server;
    // This first start makes the reader's files and the config file. The program is closed again
    // before the settings are changed, so the next start reads them from the file.
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s)));
    // With both checks turned off, the requests and boxes of this scenario come from the steps
    // below and not from a check at the start.
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates"_s, u"0"_s));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"0"_s));

    // The reader's files a start has made, wherever the program keeps them.
    const QStringList where{app.Home(), ProgramFolder()};
    QStringList mine;
    for (const QString& name : {u"my.bhls.qvm"_s, u"my.lyts.qvm"_s, u"Verse-notes.cmt.qvm"_s,
                                u"Subject-notes.gbk.qvm"_s})
        mine += SafeFilesNamed(where, name);
    // Not each of the four names has to exist after a start, but with fewer than two files found
    // the comparisons below would prove little.
    ASSERT_GE(mine.size(), 2) << mine.join(u' ').toStdString();

    // The archive: the names of the reader's files, and a Bible of the sample
    // library (whichever comes first) under a name of its own.
    // Staged outside the reader's home, where the checks below look.
    const QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    const QString stage = staging.path();
    // Each entry tries another disguise: the exact name, the name in capitals, the name inside a
    // folder, and a mix of cases. The verse list is not among the files gathered above, so for it
    // the test checks at the end that no such file has appeared.
    const QStringList entries{u"my.bhls.qvm"_s, u"MY.LYTS.QVM"_s, u"Commentaries/Verse-notes.cmt.qvm"_s,
                              u"subject-notes.GBK.qvm"_s, u"Bibles/my.vsls.qvm"_s};
    for (const QString& e : entries) {
        // Some entries lie in subfolders, which must exist before the file can be opened. The last
        // entry also creates "Bibles", which the copy of the real Bible below relies on, since
        // QFile::copy makes no folders.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(stage + u'/' + e).absolutePath()));
        QFile f(stage + u'/' + e);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text instead of a database: if one of these files took the place of a reader's
        // file, its content would give it away.
        f.write("from the catalogue");
    }
    const QStringList bibles = QDir(ProgramFolder() + u"/Bibles"_s).entryList({u"*.ont"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(bibles.isEmpty());
    // The new name sets the copy apart from the library's own Bibles, so finding it later shows
    // that it came from the archive.
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/"_s + bibles.first(), stage + u"/Bibles/e2e-ownpack.ont"_s));
    const QString zip = app.Home() + u"/ownpack.zip"_s;
    // zip adds to an archive that already exists, so one left from an earlier run would bring its
    // old entries along.
    QFile::remove(zip);
    QProcess zipper;
    // Run from the staging folder, zip stores the relative paths just as they stand in entries,
    // and those are the names the refusal has to show.
    zipper.setWorkingDirectory(stage);
    zipper.start(u"zip"_s, QStringList{u"-q"_s, zip} + entries + QStringList{u"Bibles/e2e-ownpack.ont"_s});
    ASSERT_TRUE(zipper.waitForFinished(Scaled(kWaitMs)) && zipper.exitCode() == 0) << zipper.readAll().toStdString();

    // The base ends in a slash and the title's url has none in front: "/" plus "files/ownpack.zip"
    // gives the path "/files/ownpack.zip" that is served below.
    const QByteArray base = server.Url(u"/"_s).toUtf8();
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(
                     ("<repository url=\"" + server.Url(u"/repo"_s) + "\" descr=\"Local Titles\" />\n").toUtf8()));
    server.Route(u"/repo"_s,
                 TLocalHttpReply::Text("<modules baseurl=\"" + base + "\">\n"
                                       "<module identifier=\"ownpack\" type=\"Bible\" abbr=\"OWN\" "
                                       "title=\"Look-alike Pack\" author=\"Test House\" lang=\"en\" vermajor=\"1\" "
                                       "verminor=\"0\" verdate=\"2024-01-01\" dlsizekb=\"64\" "
                                       "url=\"files/ownpack.zip\" />\n"
                                       "</modules>\n"));
    TLocalHttpReply file;
    file.body = SafeRead(zip);
    file.Header("Content-Type", "application/zip");
    server.Route(u"/files/ownpack.zip"_s, file);

    // The program starts only now that the repository, the list and the archive all have their
    // routes.
    ASSERT_TRUE(StartWithOneBibleView(app));
    // Read after the start, because a start may itself write to these files. What differs from
    // here on is then due to the installation. The order follows mine, so both lists share their
    // indexes.
    QList<QByteArray> before;
    for (const QString& f : mine)
        before += SafeRead(f);

    const QJsonObject add = MenuBarItem(app, u"actAddTitles"_s);
    ASSERT_FALSE(add.isEmpty());
    // The middle of the item: an x of 100 and a width of 40 give 120.
    Click(QPoint(add.value(u"x"_s).toInt() + add.value(u"w"_s).toInt() / 2,
                 add.value(u"y"_s).toInt() + add.value(u"h"_s).toInt() / 2));
    // The list comes over HTTP, so the row is polled for, and its place on screen is read only
    // once it is there.
    ASSERT_TRUE(app.WaitFor(u"the look-alike title"_s, [&](const QJsonObject&) {
        return !SafeRowHolding(app, u"Look-alike Pack"_s).isEmpty();
    }));
    const QJsonObject row = SafeRowHolding(app, u"Look-alike Pack"_s);
    DoubleClick(QPoint(row.value(u"x"_s).toInt() + row.value(u"w"_s).toInt() / 2,
                       row.value(u"y"_s).toInt() + row.value(u"h"_s).toInt() / 2));
    // The double click ticks the title. Waiting for the tick keeps the download button from being
    // pressed with nothing chosen.
    ASSERT_TRUE(app.WaitFor(u"the title ticked"_s, [&](const QJsonObject&) {
        return SafeRowHolding(app, u"Look-alike Pack"_s).value(u"checked"_s).toBool();
    }));
    ASSERT_TRUE(app.ClickWidget(u"cmdDownload"_s));

    // Told which entries were refused, each by its name in the archive.
    ASSERT_TRUE(app.WaitFor(u"the refusal told"_s, [&](const QJsonObject&) {
        return SafeModal(app).contains(u"names of your own files"_s);
    }, 30000)) << SafeModal(app).toStdString();
    KeepShot(u"own-files-refused"_s);
    // The comparison respects letter case and includes the folder: the box must say
    // "Commentaries/Verse-notes.cmt.qvm", not just the file name.
    for (const QString& e : entries)
        EXPECT_TRUE(SafeModal(app).contains(e)) << e.toStdString() << "\n" << SafeModal(app).toStdString();
    EXPECT_FALSE(SafeModal(app).contains(u"e2e-ownpack.ont"_s));
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    // The question about a restart follows because the Bible was accepted. "No" keeps the program
    // running, so the reader's files can be compared before a restart has touched them.
    ASSERT_TRUE(app.WaitFor(u"the restart question"_s, [&](const QJsonObject&) {
        return SafeModal(app).contains(u"restart"_s);
    })) << SafeModal(app).toStdString();
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    for (qsizetype i = 0; i < mine.size(); ++i)
        EXPECT_EQ(SafeRead(mine[i]), before[i]) << mine[i].toStdString();
    ASSERT_TRUE(app.Close());

    // The next start carries out what waits and still leaves them alone.
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    // The refusals must not cost the reader the rest of the archive: the Bible has to be there
    // after the restart.
    EXPECT_FALSE(SafeFilesNamed(where, u"e2e-ownpack.ont"_s).isEmpty());
    // A running program may write to its own files, so after this start the test looks at the kind
    // of content: an SQLite header, and not the text the archive brought. A missing file fails as
    // well, since it reads as empty.
    for (const QString& f : mine) {
        const QByteArray now = SafeRead(f);
        EXPECT_TRUE(now.startsWith("SQLite format 3")) << f.toStdString();
        EXPECT_NE(now, QByteArray("from the catalogue")) << f.toStdString();
    }
    EXPECT_TRUE(SafeFilesNamed(where, u"my.vsls.qvm"_s).isEmpty());
    EXPECT_TRUE(SafeFilesNamed(where, u"MY.LYTS.QVM"_s).isEmpty());
}

namespace {
// A config value of a module file; empty when absent or unreadable.
QString SafeConfig(const QString& path, const char* name)
{
    sqlite3* db = nullptr;
    QString value;
    // Opened read-only, so a missing file is not created and the program's file is not changed by
    // looking at it.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select value from config where name = ?", -1, &st, nullptr) == SQLITE_OK) {
            // SQLITE_STATIC makes no copy of the name, which is fine here because the caller's
            // string outlives the statement.
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        // The text of a column is valid only until the statement is finalized, so it has been
        // copied into value by now. If the preparation failed, st is still null and this does
        // nothing.
        sqlite3_finalize(st);
    }
    // SQLite can hand back a handle even when opening fails, so the close stands outside the
    // condition. It comes after the statement is finalized, as an open statement would keep the
    // connection from closing.
    sqlite3_close(db);
    return value;
}
}  // namespace

// A reading plan the reader makes in the wizard is theirs before any
// session is read: a catalogue title bringing a plan of its name (here the
// same plan, published) is refused and named, and the reader's plan is the
// same after the installation and after the next start.
TEST_F(E2eTest, ACatalogueNeverReplacesAPlanTheReaderMade)
{
    TProgram& app = App();
    TLocalHttpServerThread server;
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates"_s, u"0"_s));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"0"_s));

    // Unlike in the scenario above, the program runs before the routes exist: the archive is made
    // from the plan, and the plan must first be made in the wizard. The routes are ready before
    // the catalogue is opened.
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(MakeThreeDayPlanInTheWizard(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.WaitFor(u"a book view showing the plan"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() &&
               BookView(s).value(u"doneBoxes"_s).toArray().size() == 3;
    })) << Describe(app.LastState()).toStdString();
    QString plan;
    // The plan's file name is chosen by the program, so it is found by its ending. The loop keeps
    // the last match.
    for (QDirIterator it(app.Home(), {u"*.rdp.qvm"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        plan = it.next();
    ASSERT_FALSE(plan.isEmpty());
    const QString name = QFileInfo(plan).fileName();
    const QString id = SafeConfig(plan, "id");
    ASSERT_FALSE(id.isEmpty());

    // The same plan as a catalogue would publish it: its id, not marked as
    // anyone's, a title of its own.
    const QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    const QString published = staging.path() + u'/' + name;
    ASSERT_TRUE(QFile::copy(plan, published));
    // QFile::copy takes the permissions of the source along, so the copy is made writable for the
    // updates that follow.
    QFile::setPermissions(published, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(published).constData(), &db), SQLITE_OK);
    // The file name and the id stay the same, so the clash is real. The changed "user" and "title"
    // values are what tells the published plan from the reader's own at the end.
    ASSERT_EQ(sqlite3_exec(db,
                           "update config set value = '0' where name = 'user';"
                           "update config set value = 'Published' where name = 'title';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before zip reads the file, so the archive gets the finished database.
    sqlite3_close(db);
    const QString zip = staging.path() + u"/plans.zip"_s;
    QProcess zipper;
    zipper.setWorkingDirectory(staging.path());
    zipper.start(u"zip"_s, QStringList{u"-q"_s, zip, name});
    ASSERT_TRUE(zipper.waitForFinished(Scaled(kWaitMs)) && zipper.exitCode() == 0) << zipper.readAll().toStdString();
    const QByteArray base = server.Url(u"/"_s).toUtf8();
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(
                     ("<repository url=\"" + server.Url(u"/repo"_s) + "\" descr=\"Local Titles\" />\n").toUtf8()));
    server.Route(u"/repo"_s,
                 TLocalHttpReply::Text("<modules baseurl=\"" + base + "\">\n"
                                       "<module identifier=\"plans\" type=\"Reading Plan\" abbr=\"RP\" "
                                       "title=\"Plan of Three Days\" author=\"Test House\" lang=\"en\" vermajor=\"1\" "
                                       "verminor=\"0\" verdate=\"2024-01-01\" dlsizekb=\"8\" "
                                       "url=\"files/plans.zip\" />\n"
                                       "</modules>\n"));
    TLocalHttpReply file;
    file.body = SafeRead(zip);
    file.Header("Content-Type", "application/zip");
    server.Route(u"/files/plans.zip"_s, file);

    const QJsonObject add = MenuBarItem(app, u"actAddTitles"_s);
    ASSERT_FALSE(add.isEmpty());
    Click(QPoint(add.value(u"x"_s).toInt() + add.value(u"w"_s).toInt() / 2,
                 add.value(u"y"_s).toInt() + add.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(app.WaitFor(u"the plan title"_s, [&](const QJsonObject&) {
        return !SafeRowHolding(app, u"Plan of Three Days"_s).isEmpty();
    }));
    const QJsonObject row = SafeRowHolding(app, u"Plan of Three Days"_s);
    DoubleClick(QPoint(row.value(u"x"_s).toInt() + row.value(u"w"_s).toInt() / 2,
                       row.value(u"y"_s).toInt() + row.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(app.WaitFor(u"the title ticked"_s, [&](const QJsonObject&) {
        return SafeRowHolding(app, u"Plan of Three Days"_s).value(u"checked"_s).toBool();
    }));
    ASSERT_TRUE(app.ClickWidget(u"cmdDownload"_s));

    ASSERT_TRUE(app.WaitFor(u"the refusal told"_s, [&](const QJsonObject&) {
        return SafeModal(app).contains(u"your own files"_s);
    }, 30000)) << SafeModal(app).toStdString();
    KeepShot(u"own-plan-refused"_s);
    EXPECT_TRUE(SafeModal(app).contains(name)) << SafeModal(app).toStdString();
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    // Nothing was installed: the catalogue closes without the restart question.
    ASSERT_TRUE(app.WaitFor(u"the catalogue closed"_s, [&](const QJsonObject&) {
        // Both conditions are needed: a restart question would leave a box open, and the wait
        // would then run out and print its text.
        return SafeWidget(app, u"frmDownloadModules"_s).isEmpty() && SafeModal(app).isEmpty();
    })) << SafeModal(app).toStdString();
    ASSERT_TRUE(app.Close());

    // The next start (the plan's book view and today's readings come back).
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitFor(u"a verse shown"_s, [](const QJsonObject& s) { return ShowsAVerse(s); }))
        << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.Close());
    // The published copy holds "0" and "Published" here, so these two checks would catch a
    // replacement. The id is the same in both files and shows that the plan can still be read and
    // is still the same one.
    EXPECT_EQ(SafeConfig(plan, "user"), u"1"_s);
    EXPECT_NE(SafeConfig(plan, "title"), u"Published"_s);
    EXPECT_EQ(SafeConfig(plan, "id"), id);
    EXPECT_FALSE(QFileInfo::exists(plan + u".backup"_s));
}

// Two titles ticked; the first has arrived when the reader aborts the
// second. The abort deletes what had arrived, so nothing is installed and
// nothing is told of files that are gone.
TEST_F(E2eTest, AnAbortedCatalogueDownloadInstallsNothing)
{
    TProgram& app = App();
    TLocalHttpServerThread server;
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString config = app.ConfigFile();
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"official.repositories.url"_s, server.Url(u"/app/downloadmodules/"_s)));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.updates"_s, u"0"_s));
    ASSERT_TRUE(SetIniValue(config, u"general"_s, u"check.for.new.titles"_s, u"0"_s));

    const QStringList bibles = QDir(ProgramFolder() + u"/Bibles"_s).entryList({u"*.ont"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(bibles.isEmpty());
    const QByteArray base = server.Url(u"/"_s).toUtf8();
    server.Route(u"/app/downloadmodules/"_s,
                 TLocalHttpReply::Text(
                     ("<repository url=\"" + server.Url(u"/repo"_s) + "\" descr=\"Local Titles\" />\n").toUtf8()));
    server.Route(u"/repo"_s,
                 TLocalHttpReply::Text("<modules baseurl=\"" + base + "\">\n"
                                       "<module identifier=\"first\" type=\"Bible\" abbr=\"FST\" title=\"Arrives First\" "
                                       "lang=\"en\" vermajor=\"1\" verminor=\"0\" verdate=\"2024-01-01\" "
                                       "dlsizekb=\"64\" url=\"files/e2e-first.ont\" />\n"
                                       "<module identifier=\"second\" type=\"Bible\" abbr=\"SND\" title=\"Held Second\" "
                                       "lang=\"en\" vermajor=\"1\" verminor=\"0\" verdate=\"2024-01-01\" "
                                       "dlsizekb=\"64\" url=\"files/e2e-second.ont\" />\n"
                                       "</modules>\n"));
    TLocalHttpReply first;
    first.body = SafeRead(ProgramFolder() + u"/Bibles/"_s + bibles.first());
    first.Header("Content-Type", "application/octet-stream");
    server.Route(u"/files/e2e-first.ont"_s, first);
    // A copy of the first reply, headers and body included, but held at 1024, so this download is
    // still unfinished when the abort is clicked.
    TLocalHttpReply second = first;
    second.hold = true;
    second.holdAt = 1024;
    server.Route(u"/files/e2e-second.ont"_s, second);

    ASSERT_TRUE(StartWithOneBibleView(app));
    const QJsonObject add = MenuBarItem(app, u"actAddTitles"_s);
    ASSERT_FALSE(add.isEmpty());
    Click(QPoint(add.value(u"x"_s).toInt() + add.value(u"w"_s).toInt() / 2,
                 add.value(u"y"_s).toInt() + add.value(u"h"_s).toInt() / 2));
    // The titles are ticked one after the other. Each row's place is read afresh, and its tick is
    // confirmed before the next title is touched.
    for (const QString& title : {u"Arrives First"_s, u"Held Second"_s}) {
        ASSERT_TRUE(app.WaitFor(title, [&](const QJsonObject&) { return !SafeRowHolding(app, title).isEmpty(); }));
        const QJsonObject row = SafeRowHolding(app, title);
        DoubleClick(QPoint(row.value(u"x"_s).toInt() + row.value(u"w"_s).toInt() / 2,
                           row.value(u"y"_s).toInt() + row.value(u"h"_s).toInt() / 2));
        ASSERT_TRUE(app.WaitFor(u"ticked: "_s + title, [&](const QJsonObject&) {
            return SafeRowHolding(app, title).value(u"checked"_s).toBool();
        }));
    }
    ASSERT_TRUE(app.ClickWidget(u"cmdDownload"_s));
    // Two signs are awaited: the server has been asked for the second file, and the window whose
    // Cancel button is clicked next is visible.
    ASSERT_TRUE(app.WaitFor(u"the second download under way"_s, [&](const QJsonObject&) {
        return server.Count(u"/files/e2e-second.ont"_s) >= 1 && !SafeWidget(app, u"frmDownloadFiles"_s).isEmpty();
    }));
    ASSERT_TRUE(app.ClickWidget(u"cmdCancel"_s, u"frmDownloadFiles"_s));
    ASSERT_TRUE(app.WaitFor(u"the abort question"_s, [&](const QJsonObject&) { return !SafeModal(app).isEmpty(); }));
    // The question's text is kept so that the wait below can tell this box, still closing, from a
    // new one.
    const QString question = SafeModal(app);
    ASSERT_TRUE(AnswerBox(app, u"Yes"_s));
    // Released only after the abort is confirmed, so the held file cannot finish before the
    // reader's answer.
    server.Release();

    // The catalogue closes without a word, or another box speaks up.
    ASSERT_TRUE(app.WaitFor(u"the catalogue closed"_s, [&](const QJsonObject&) {
        // The wait ends on either outcome. An unexpected box therefore fails in the check below
        // with its text shown, instead of using up the time limit.
        const QString modal = SafeModal(app);
        return (SafeWidget(app, u"frmDownloadModules"_s).isEmpty() && modal.isEmpty()) ||
               (!modal.isEmpty() && modal != question);
    })) << SafeModal(app).toStdString();
    KeepShot(u"aborted"_s);
    EXPECT_TRUE(SafeModal(app).isEmpty()) << SafeModal(app).toStdString();
    EXPECT_TRUE(SafeWidget(app, u"frmDownloadModules"_s).isEmpty());
    // The name comes from the catalogue and not from the library, so a match in either folder
    // could only be the download that was to be discarded.
    EXPECT_TRUE(SafeFilesNamed({app.Home(), ProgramFolder()}, u"e2e-first.ont"_s).isEmpty());
}
