// Scenarios of a module handed over by a second start with -install.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A program folder with the sample Bibles and no book module; empty when it
// is ready, else why not.
QString MakeFolderWithoutBooks(const QString& folder)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/Bibles"_s, folder + u"/Bibles"_s}) != 0)
        return u"cannot copy the Bibles"_s;
    return {};
}

// A dictionary written with the program's module code at path, outside
// every folder the program reads modules from; empty when it is there.
QString MakeDictionary(const QString& path, const QStringList& config)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString entries = path + u".txt"_s;
    QFile f(entries);
    if (!f.open(QIODevice::WriteOnly))
        return u"cannot write "_s + entries;
    f.write("$$$Anchor\n<p>Hope as an anchor of the soul.</p>\n$$$Harbour\n<p>A safe place.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), QStringList{u"dictionary"_s, path, entries} + config);
    if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
        return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
    QFile::remove(entries);
    return {};
}

// The copies of a file named name below folder, other than skip.
QStringList CopiesOf(const QString& folder, const QString& name, const QString& skip)
{
    QStringList found;
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (QFileInfo(p).canonicalFilePath() != QFileInfo(skip).canonicalFilePath())
            found += p;
    }
    return found;
}

}  // namespace

// The reader opens a book module they were given (a valid module, not yet
// in the library) from the desktop while the program runs. The desktop's
// second start hands the file to the running window and ends at once; the
// window opens the install window with the module listed and ticked. The
// reader installs it and declines the restart: the program keeps running
// and the module lies among the reader's modules, the original left alone.
TEST_F(E2eTest, AHandedOverModuleIsListedInTheInstallWindowAndInstalled)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-handover"_s;
    const QString why = MakeFolderWithoutBooks(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().WaitFor(u"the start-up chain done, listening for handed-over files"_s, [](const QJsonObject& s) {
        const QJsonObject main = s.value(u"main"_s).toObject();
        return main.value(u"handOverListening"_s).toBool() &&
               main.value(u"startupSteps"_s).toArray().contains(u"indexing"_s) && BookView(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();

    const QString module = App().Home() + u"/Downloads/Harbour words.dct.qvm"_s;
    const QString made = MakeDictionary(module, {u"id=harbour"_s, u"title=Harbour words"_s, u"abbrev=Harbour"_s});
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();

    QProcess second;
    StartAsTheDesktopDoes(second, App(), folder, module);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)));
    // The second start ends as soon as the file is handed over.
    ASSERT_TRUE(second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    // The install window lists the module, ticked.
    ASSERT_TRUE(App().WaitFor(u"the module in the install window"_s, [&](const QJsonObject&) {
        const QJsonObject list = NamedWidget(App().Widgets(), u"lstFiles"_s).info;
        const QJsonArray rows = list.value(u"items"_s).toArray();
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == module &&
               rows[0].toObject().value(u"checked"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"listed"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(App().WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(u"1 new module(s)"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"No"_s));
    ASSERT_TRUE(App().WaitFor(u"the install window closed"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(App().Widgets(), u"lstFiles"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().Running());
    EXPECT_TRUE(ShowsAVerse(App().LastState()));
    // Installed: a copy among the reader's modules, the original left alone.
    EXPECT_EQ(CopiesOf(App().Home() + u"/data"_s, QFileInfo(module).fileName(), module).size(), 1)
        << CopiesOf(App().Home(), QFileInfo(module).fileName(), module).join(u", "_s).toStdString();
    EXPECT_TRUE(QFileInfo::exists(module));

    // The program goes on as before: the reader quits it as usual.
    ASSERT_TRUE(App().Close());
    EXPECT_FALSE(App().Crashed());
    EXPECT_TRUE(App().CrashReport().isEmpty()) << App().CrashReport().toStdString();
}
