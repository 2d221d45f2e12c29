// Scenarios of the install window: modules the reader picks, or hands over
// from the desktop, listed, ticked and installed.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"
#include "qvLocalHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <memory>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The rows of the install window's list ("text" and "checked").
QJsonArray InstRows(const QJsonArray& widgets)
{
    for (const QJsonValue& v : widgets)
        if (v.toObject().value(u"name"_s).toString() == u"lstFiles"_s)
            return v.toObject().value(u"items"_s).toArray();
    return {};
}

QString InstWidgetText(const QJsonArray& widgets, const QString& name)
{
    return NamedWidget(widgets, name).info.value(u"text"_s).toString();
}

// The copies of a file named name below folder.
QStringList InstCopiesOf(const QString& folder, const QString& name)
{
    QStringList found;
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found += it.next();
    return found;
}

// Copies the first Bible of the sample library into stage/Bibles/name and
// zips that entry as "Bibles/name" into zip, with the zip tool's options
// given (a password); an error text, empty when it worked.
QString InstZipSampleBible(const QString& stage, const QString& name, const QString& zip,
                           const QStringList& options = {})
{
    const QStringList bibles = QDir(ProgramFolder() + u"/Bibles"_s).entryList({u"*.ont"_s}, QDir::Files, QDir::Name);
    if (bibles.isEmpty())
        return u"the sample library has no Bible"_s;
    const QString entry = u"Bibles/"_s + name;
    QFile::remove(stage + u'/' + entry);
    if (!QDir().mkpath(stage + u"/Bibles"_s) ||
        !QFile::copy(ProgramFolder() + u"/Bibles/"_s + bibles.first(), stage + u'/' + entry))
        return u"cannot copy the Bible into "_s + stage;
    QProcess zipper;
    zipper.setWorkingDirectory(stage);
    zipper.start(u"zip"_s, QStringList{u"-q"_s} + options + QStringList{zip, entry});
    if (!zipper.waitForFinished(Scaled(kWaitMs)) || zipper.exitCode() != 0)
        return u"zip failed: "_s + QString::fromLocal8Bit(zipper.readAll());
    return {};
}

}  // namespace

// The reader opens File > "Install modules...": the window shows where
// modules go. A zip holding a Bible in its folder "Bibles" is handed over
// from the desktop (a ".qvzip") while the window is open and is listed at
// once, ticked, under its path in the archive. "Install selected modules..." installs it
// and asks whether to restart; No keeps the program running, the window
// closes, and the Bible lies in the reader's "Bibles" folder. Then a second
// zip comes by address from a local server the same way.
TEST_F(E2eTest, AZippedBibleIsListedInstalledAndTheRestartDeclined)
{
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.WaitFor(u"listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    })) << Describe(app.LastState()).toStdString();

    // A Bible of the sample library, zipped (the program's own ".qvzip"
    // archive kind, which the desktop hands over) in a folder "Bibles" under a
    // name the library does not hold.
    const QString stage = app.Home() + u"/Downloads/stage"_s;
    const QString zip = app.Home() + u"/Downloads/psalter-pack.qvzip"_s;
    const QString zipped1 = InstZipSampleBible(stage, u"e2e-psalter.ont"_s, zip);
    ASSERT_TRUE(zipped1.isEmpty()) << zipped1.toStdString();

    ASSERT_TRUE(app.ClickMenuItem(u"mnuFile"_s, u"actInstallModules"_s));
    TWidget list;
    ASSERT_TRUE(app.WaitForWidget(u"lstFiles"_s, list)) << Describe(app.LastState()).toStdString();
    EXPECT_TRUE(OnScreen(list));
    const QJsonArray opened = app.Widgets();
    EXPECT_TRUE(InstWidgetText(opened, u"txtInstallDir"_s).startsWith(app.Home() + u"/data/"_s))
        << InstWidgetText(opened, u"txtInstallDir"_s).toStdString();

    QProcess second;
    StartAsTheDesktopDoes(second, app, ProgramFolder(), zip);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)));
    ASSERT_TRUE(second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    ASSERT_TRUE(app.WaitFor(u"the zipped Bible listed and ticked"_s, [&](const QJsonObject&) {
        const QJsonArray rows = InstRows(app.Widgets());
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == u"Bibles/e2e-psalter.ont"_s &&
               rows[0].toObject().value(u"checked"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    EXPECT_EQ(InstWidgetText(app.Widgets(), u"lblFiles"_s), u"1 modules detected, 1 checked for installation"_s);
    KeepShot(u"listed"_s);

    ASSERT_TRUE(app.ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(app.WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
        const QString text = s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
        return text.startsWith(u"1 new module(s)/package(s) have been installed."_s) &&
               text.endsWith(u"Would you like to restart Quorvel now?"_s);
    })) << Describe(app.LastState()).toStdString();
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(app, u"No"_s));

    ASSERT_TRUE(app.WaitFor(u"the install window closed"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(app.Widgets(), u"lstFiles"_s).valid();
    })) << Describe(app.LastState()).toStdString();
    EXPECT_TRUE(app.Running());
    const QStringList installed = InstCopiesOf(app.Home() + u"/data"_s, u"e2e-psalter.ont"_s);
    ASSERT_EQ(installed.size(), 1) << installed.join(u", "_s).toStdString();
    EXPECT_TRUE(installed[0].endsWith(u"/Bibles/e2e-psalter.ont"_s)) << installed[0].toStdString();
    QFile original(stage + u"/Bibles/e2e-psalter.ont"_s), copy(installed[0]);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(original.readAll() == copy.readAll());

    // Again, by address: a zip on a local server, its address typed into
    // the box of "Download file from URL...".
    const QString zip2 = app.Home() + u"/Downloads/downloaded.zip"_s;
    const QString zipped2 = InstZipSampleBible(stage, u"e2e-downloaded.ont"_s, zip2);
    ASSERT_TRUE(zipped2.isEmpty()) << zipped2.toStdString();
    QFile zipped(zip2);
    ASSERT_TRUE(zipped.open(QIODevice::ReadOnly));
    TLocalHttpServerThread server;
    server.Route(u"/packs/downloaded.zip"_s, TLocalHttpReply::Text(zipped.readAll(), 200, "application/zip"));

    ASSERT_TRUE(app.ClickMenuItem(u"mnuFile"_s, u"actInstallModules"_s));
    ASSERT_TRUE(app.WaitForWidget(u"cmdDownload"_s, list)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdDownload"_s));
    ASSERT_TRUE(app.WaitFor(u"the address box"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"class"_s).toString() == u"QInputDialog"_s;
    })) << Describe(app.LastState()).toStdString();
    Type(server.Url(u"/packs/downloaded.zip"_s));
    KeepShot(u"address"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the downloaded Bible listed and ticked"_s, [&](const QJsonObject&) {
        const QJsonArray rows = InstRows(app.Widgets());
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == u"Bibles/e2e-downloaded.ont"_s &&
               rows[0].toObject().value(u"checked"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    KeepShot(u"downloaded"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(app.WaitFor(u"the restart question again"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(u"1 new module(s)"_s);
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.WaitFor(u"the install window closed again"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(app.Widgets(), u"lstFiles"_s).valid();
    })) << Describe(app.LastState()).toStdString();
    const QStringList downloaded = InstCopiesOf(app.Home() + u"/data"_s, u"e2e-downloaded.ont"_s);
    ASSERT_EQ(downloaded.size(), 1) << downloaded.join(u", "_s).toStdString();
    EXPECT_TRUE(downloaded[0].endsWith(u"/Bibles/e2e-downloaded.ont"_s)) << downloaded[0].toStdString();

    ASSERT_TRUE(app.Close());
    EXPECT_FALSE(app.Crashed());
    EXPECT_TRUE(app.CrashReport().isEmpty()) << app.CrashReport().toStdString();
}

// The reader installs a Bible whose name is already in the library and is
// asked whether to replace it. While that question is open the desktop
// hands over another file: the question stays in front and the list as it
// was. No leaves the library as it was and ends the installation; the
// handed file was not installed, and the window comes back with it listed.
TEST_F(E2eTest, AFileHandedOverDuringAnInstallationIsListedWhenItEnds)
{
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.WaitFor(u"listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickMenuItem(u"mnuFile"_s, u"actInstallModules"_s));
    TWidget list;
    ASSERT_TRUE(app.WaitForWidget(u"lstFiles"_s, list)) << Describe(app.LastState()).toStdString();
    const QString modules = InstWidgetText(app.Widgets(), u"txtInstallDir"_s);
    ASSERT_FALSE(modules.isEmpty());

    const QStringList bibles = QDir(ProgramFolder() + u"/Bibles"_s).entryList({u"*.ont"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(bibles.isEmpty());
    const QString sample = ProgramFolder() + u"/Bibles/"_s + bibles.first();
    const QString downloads = app.Home() + u"/Downloads"_s;
    const QString twice = downloads + u"/e2e-twice.ont"_s, late = downloads + u"/e2e-late.ont"_s;
    ASSERT_TRUE(QDir().mkpath(downloads) && QDir().mkpath(modules + u"/Bibles"_s));
    for (const QString& copy : {twice, late, modules + u"/Bibles/e2e-twice.ont"_s})
        ASSERT_TRUE(QFile::copy(sample, copy)) << copy.toStdString();

    QProcess first;
    StartAsTheDesktopDoes(first, app, ProgramFolder(), twice);
    ASSERT_TRUE(first.waitForStarted(Scaled(kWaitMs)) && first.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    ASSERT_TRUE(app.WaitFor(u"the Bible listed"_s, [&](const QJsonObject&) {
        const QJsonArray rows = InstRows(app.Widgets());
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == twice;
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdInstallSelected"_s));
    const auto asksToReplace = [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"/Bibles/e2e-twice.ont]"_s);
    };
    ASSERT_TRUE(app.WaitFor(u"the replace question"_s, asksToReplace)) << Describe(app.LastState()).toStdString();

    QProcess second;
    StartAsTheDesktopDoes(second, app, ProgramFolder(), late);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)) && second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    ASSERT_TRUE(app.WaitFor(u"the handed path in the status bar"_s, [&](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"statusMain"_s).toString() == late;
    })) << Describe(app.LastState()).toStdString();
    EXPECT_TRUE(asksToReplace(app.LastState())) << Describe(app.LastState()).toStdString();
    const QJsonArray meanwhile = InstRows(app.Widgets());
    ASSERT_EQ(meanwhile.size(), 1);
    EXPECT_EQ(meanwhile[0].toObject().value(u"text"_s).toString(), twice);
    KeepShot(u"question-in-front"_s);
    ASSERT_TRUE(AnswerBox(app, u"No"_s));

    ASSERT_TRUE(app.WaitFor(u"the handed file listed now"_s, [&](const QJsonObject&) {
        const QJsonArray rows = InstRows(app.Widgets());
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == late;
    })) << Describe(app.LastState()).toStdString();
    EXPECT_TRUE(InstCopiesOf(app.Home() + u"/data"_s, u"e2e-late.ont"_s).isEmpty());
    KeepShot(u"listed-later"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdClose"_s));
    ASSERT_TRUE(app.WaitFor(u"the install window closed again"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(app.Widgets(), u"lstFiles"_s).valid();
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.Close());
    EXPECT_FALSE(app.Crashed());
}

// A zip locked with a password asks for it when it is listed; the box shows
// dots, not what is typed. With the right password the Bible is listed and
// installed.
TEST_F(E2eTest, ALockedZipAsksForItsPasswordWithoutShowingIt)
{
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.WaitFor(u"listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    const QString stage = app.Home() + u"/Downloads/locked"_s;
    const QString zip = app.Home() + u"/Downloads/locked.zip"_s;
    const QString zipped = InstZipSampleBible(stage, u"e2e-locked.ont"_s, zip, {u"-P"_s, u"secret"_s});
    ASSERT_TRUE(zipped.isEmpty()) << zipped.toStdString();

    ASSERT_TRUE(app.ClickMenuItem(u"mnuFile"_s, u"actInstallModules"_s));
    TWidget list;
    ASSERT_TRUE(app.WaitForWidget(u"lstFiles"_s, list)) << Describe(app.LastState()).toStdString();
    QProcess second;
    StartAsTheDesktopDoes(second, app, ProgramFolder(), zip);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)) && second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    ASSERT_TRUE(app.WaitFor(u"the password box"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QInputDialog"_s &&
               box.value(u"title"_s).toString() == u"Archive is password protected"_s;
    })) << Describe(app.LastState()).toStdString();
    Type(u"secret"_s);
    KeepShot(u"password"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the locked Bible listed"_s, [&](const QJsonObject&) {
        const QJsonArray rows = InstRows(app.Widgets());
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == u"Bibles/e2e-locked.ont"_s;
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(app.WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(u"1 new module(s)"_s);
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.WaitFor(u"the install window closed"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(app.Widgets(), u"lstFiles"_s).valid();
    })) << Describe(app.LastState()).toStdString();
    const QStringList installed = InstCopiesOf(app.Home() + u"/data"_s, u"e2e-locked.ont"_s);
    ASSERT_EQ(installed.size(), 1) << installed.join(u", "_s).toStdString();
    QFile original(stage + u"/Bibles/e2e-locked.ont"_s), copy(installed[0]);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(original.readAll() == copy.readAll());
    ASSERT_TRUE(app.Close());
    EXPECT_FALSE(app.Crashed());
}
