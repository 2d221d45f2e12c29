#include "qvHelperPrograms.h"

#include "qvTestUtil.h"
#include "qvUpdaterTestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(UpdaterKinds, Table)
{
    struct Case {
        const char* target;
        bool updater;
        bool program;
    };
    const Case cases[] = {
        {"/opt/q/english.lng", true, false},
        {"/opt/q/Deutsch.LNG", true, false},
        {"/opt/q/Skins/dark.skn", true, false},
        {"/opt/q/readme.txt", true, false},
        {"/opt/q/help.CHM", true, false},
        {"/opt/q/quorvel", true, true},
        {"/opt/q/Quorvel", true, true},
        {"/opt/q/Skins/HUELOOMERY", true, true},
        {"hueloomery", true, true},
        // The program files by their exact names only.
        {"/opt/q/quorvel2", false, false},
        {"/opt/q/quorvel.exe", false, false},
        {"/opt/q/hueloomery-old", false, false},
        {"/opt/q/quorvel.ont", false, false},
        {"/opt/q/sqlite3.64.dll", false, false},
        {"/opt/q/help.html", false, false},
        {"/opt/q/lng", false, false},
        {"/opt/q.lng/quorvel.bak", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(IsUpdaterTarget(QString::fromUtf8(c.target)), c.updater);
        EXPECT_EQ(IsProgramFileTarget(QString::fromUtf8(c.target)), c.program);
    }
}

// What the stand-ins saw; each start as the program and its arguments.
struct TSeen {
    QList<QStringList> started;
    QStringList shown;
    int looks = 0;
};

THelperHooks Recording(TSeen& seen)
{
    THelperHooks hooks;
    hooks.checker = [&seen](qint64) {
        ++seen.looks;
        return TProcessLook{};
    };
    hooks.start = [&seen](const QString& program, const QStringList& arguments) {
        seen.started.append(QStringList{program} + arguments);
        return true;
    };
    hooks.show = [&seen](const QString& text) { seen.shown.append(text); };
    return hooks;
}

TEST(RestartHelper, Arguments)
{
    struct Case {
        const char* name;
        QStringList args;
        bool starts;
    };
    const QString program = QStringLiteral("/opt/my programs/quorvel");
    const QString command = u'"' + program + u'"';
    const Case cases[] = {
        {"none", {}, false},
        {"one", {QStringLiteral("12")}, false},
        {"three", {QStringLiteral("12"), command, QStringLiteral("x")}, false},
        {"letters in the id", {QStringLiteral("12a"), command}, false},
        {"a sign", {QStringLiteral("-12"), command}, false},
        {"a blank", {QStringLiteral(" 12"), command}, false},
        {"plain id", {QStringLiteral("12"), command}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSeen seen;
        EXPECT_EQ(RestartMain(c.args, Recording(seen)), 0);
        EXPECT_EQ(seen.started, c.starts ? QList<QStringList>{{program}} : QList<QStringList>{});
        EXPECT_EQ(seen.looks > 0, c.starts);
    }
}

// The command to start again, as quorvel writes it and as older hand-overs
// gave it: the program and its arguments started.
TEST(RestartHelper, CommandLines)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("my programs/quorvel"));
    QDir().mkpath(QFileInfo(existing).absolutePath());
    qvtest::WriteAll(existing, "program");
    struct Case {
        const char* name;
        QString command;
        QList<QStringList> started;
    };
    const Case cases[] = {
        {"quoted path with blanks", u'"' + existing + u'"', {{existing}}},
        {"quoted path with blanks and -compact", u'"' + existing + QStringLiteral("\" -compact"),
         {{existing, QStringLiteral("-compact")}}},
        {"a double quote in the path", QStringLiteral("\"/opt/say \"\"\"hi\"\"\"/quorvel\" -compact"),
         {{QStringLiteral("/opt/say \"hi\"/quorvel"), QStringLiteral("-compact")}}},
        {"bare path with blanks of an existing file", existing, {{existing}}},
        {"bare path of no file: split at the blanks", QStringLiteral("/opt/my programs/quorvel"),
         {{QStringLiteral("/opt/my"), QStringLiteral("programs/quorvel")}}},
        {"empty", QString(), {}},
        {"only quotes", QStringLiteral("\"\""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSeen seen;
        EXPECT_EQ(RestartMain({QStringLiteral("12"), c.command}, Recording(seen)), 0);
        EXPECT_EQ(seen.started, c.started);
    }
}

// A program folder (with a blank in its path), a cache folder with the
// install list and an unpacking folder of new files.
class UpdaterRun : public ::testing::Test, protected TUpdaterTestFolders {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeFolders());
        ASSERT_TRUE(QDir().mkpath(Elsewhere()));
    }
    QString Elsewhere() const { return FDir.filePath(QStringLiteral("elsewhere")); }
    int Run(TSeen& seen, const QString& restart = QStringLiteral("true"))
    {
        return UpdaterMain({QStringLiteral("4242"), Program(), List(), restart}, Recording(seen));
    }
};

TEST_F(UpdaterRun, InstallsItsKindsWithBackupsAndWritesTheOtherLinesBack)
{
    qvtest::WriteAll(Prog() + QStringLiteral("/english.lng"), "old language");
    qvtest::WriteAll(Program(), "old program");
    const QString lng = New(QStringLiteral("english.lng"), "new language");
    const QString exe = New(QStringLiteral("quorvel"), "new program");
    const QString bible = New(QStringLiteral("kjv.ont"), "bible");
    const QString bibleLine = FDir.filePath(QStringLiteral("modules/Bibles/kjv.ont")) + u'=' + bible;
    const QString noEquals = QStringLiteral("a line without an equals sign");
    const QString lookalike = Prog() + QStringLiteral("/quorvel2=") + New(QStringLiteral("quorvel2"), "x");
    WriteList({Prog() + QStringLiteral("/english.lng=") + lng, bibleLine, noEquals, Program() + u'=' + exe, lookalike});

    TSeen seen;
    EXPECT_EQ(Run(seen), 0);

    EXPECT_EQ(seen.shown, QStringList{});
    EXPECT_GT(seen.looks, 0);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/english.lng")), "new language");
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/english.lng.backup")), "old language");
    EXPECT_EQ(qvtest::ReadAll(Program()), "new program");
    EXPECT_EQ(qvtest::ReadAll(Program() + QStringLiteral(".backup")), "old program");
    EXPECT_FALSE(QFileInfo::exists(lng));
    EXPECT_FALSE(QFileInfo::exists(exe));
    EXPECT_EQ(QFileInfo(Program()).permissions() & 0x7777, QFileDevice::Permissions(0x7755));
    EXPECT_FALSE(QFileInfo::exists(Prog() + QStringLiteral("/quorvel2")));
    EXPECT_EQ(qvtest::ReadAll(List()),
              "\xEF\xBB\xBF" + (bibleLine + QStringLiteral("\r\n") + noEquals + QStringLiteral("\r\n") + lookalike +
                                QStringLiteral("\r\n"))
                                   .toUtf8());
    EXPECT_EQ(seen.started, QList<QStringList>{{Program()}});
}

// The command is quorvel's path in double quotes, with " -compact" for a
// portable installation; the older bare path still works.
TEST_F(UpdaterRun, NothingLeftLeavesNoListAndRestartsWhenAsked)
{
    struct Case {
        const char* name;
        bool withLine;
        QString restart;
        QString command;
        QList<QStringList> started;
    };
    qvtest::WriteAll(Program(), "program");
    const QString quoted = u'"' + Program() + u'"';
    const Case cases[] = {
        {"empty list", false, QStringLiteral("true"), quoted, {{Program()}}},
        {"every line done", true, QStringLiteral("true"), quoted, {{Program()}}},
        {"every line done, portable", true, QStringLiteral("true"), quoted + QStringLiteral(" -compact"),
         {{Program(), QStringLiteral("-compact")}}},
        {"every line done, bare path", true, QStringLiteral("true"), Program(), {{Program()}}},
        {"not asked", true, QStringLiteral("false"), quoted, {}},
        {"asked the wrong way", false, QStringLiteral("True"), quoted, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Prog() + QStringLiteral("/notes.txt");
        QFile::remove(target);
        WriteList(c.withLine ? QStringList{target + u'=' + New(QStringLiteral("n.txt"), "n")} : QStringList{});
        TSeen seen;
        UpdaterMain({QStringLiteral("4242"), c.command, List(), c.restart}, Recording(seen));
        EXPECT_FALSE(QFileInfo::exists(List()));
        EXPECT_EQ(QFileInfo::exists(target), c.withLine);
        EXPECT_EQ(seen.started, c.started);
        EXPECT_EQ(seen.shown, QStringList{});
    }
}

TEST_F(UpdaterRun, BadArguments)
{
    WriteList({Prog() + QStringLiteral("/a.lng=") + New(QStringLiteral("a.lng"), "a")});
    const QByteArray list = qvtest::ReadAll(List());
    struct Case {
        const char* name;
        QStringList args;
        QStringList shown;
    };
    const QString message = QStringLiteral("PID is -99999 installation stopped please contact support@quorvel.org");
    const Case cases[] = {
        {"three arguments", {QStringLiteral("12"), Program(), List()}, {}},
        {"letters as id", {QStringLiteral("abc"), Program(), List(), QStringLiteral("true")}, {message}},
        {"negative id", {QStringLiteral("-1"), Program(), List(), QStringLiteral("true")}, {message}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSeen seen;
        EXPECT_EQ(UpdaterMain(c.args, Recording(seen)), 0);
        EXPECT_EQ(seen.shown, c.shown);
        EXPECT_EQ(seen.started, QList<QStringList>{});
        EXPECT_EQ(seen.looks, 0);
        EXPECT_EQ(qvtest::ReadAll(List()), list);
        EXPECT_FALSE(QFileInfo::exists(Prog() + QStringLiteral("/a.lng")));
    }
    EXPECT_TRUE(Log().contains(message));
}

TEST_F(UpdaterRun, UnreadableListIsReportedKeptAndNothingStarts)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"not UTF-8", QByteArray("\xEF\xBB\xBF/x/a.lng=/y/\xFF\xFE.lng\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(List());
        if (c.content)
            qvtest::WriteAll(List(), *c.content);
        TSeen seen;
        Run(seen);
        ASSERT_EQ(seen.shown.size(), 1);
        EXPECT_TRUE(seen.shown[0].startsWith(QStringLiteral("Installation stopped: Error loading module list: ")))
            << seen.shown[0].toStdString();
        EXPECT_TRUE(seen.shown[0].contains(List()));
        EXPECT_EQ(seen.started, QList<QStringList>{});
        EXPECT_EQ(QFileInfo::exists(List()), c.content.has_value());
        if (c.content) {
            EXPECT_EQ(qvtest::ReadAll(List()), *c.content);
        }
    }
}

// Lines of the updater's kinds that it must not carry out: each is dropped
// from the list and logged, and nothing is written.
// A portable installation keeps the reader's spelling list beside the
// program: no line replaces it, in any letter case, and the reader is told.
TEST_F(UpdaterRun, TheReadersSpellingListIsNeverReplaced)
{
    const QStringList names{QStringLiteral("customdct.txt"), QStringLiteral("CustomDct.TXT")};
    QStringList lines;
    for (const QString& name : names) {
        qvtest::WriteAll(Prog() + u'/' + name, "my words " + name.toUtf8());
        lines.append(Prog() + u'/' + name + u'=' + New(name, "from outside"));
    }
    WriteList(lines);
    TSeen seen;
    Run(seen, QStringLiteral("false"));
    for (const QString& name : names) {
        EXPECT_EQ(qvtest::ReadAll(Prog() + u'/' + name), "my words " + name.toUtf8());
        EXPECT_FALSE(QFileInfo::exists(Prog() + u'/' + name + QStringLiteral(".backup")));
    }
    EXPECT_FALSE(QFileInfo::exists(List()));
    ASSERT_EQ(seen.shown.size(), 1);
    for (const QString& name : names)
        EXPECT_TRUE(seen.shown[0].contains(name)) << name.toStdString();
}

// Two installations of one language file before the updater ran leave two
// lines for it: the second new file goes in, and the backup keeps the file
// the reader had, not the first new one.
TEST_F(UpdaterRun, SeveralLinesForOneTargetKeepTheOriginalAsBackup)
{
    const QString target = Prog() + QStringLiteral("/english.lng");
    qvtest::WriteAll(target, "the reader's");
    qvtest::WriteAll(target + QStringLiteral(".backup"), "a backup of long ago");
    WriteList({target + u'=' + New(QStringLiteral("a/english.lng"), "first new"),
               target + u'=' + New(QStringLiteral("b/english.lng"), "second new")});
    TSeen seen;
    Run(seen, QStringLiteral("false"));
    EXPECT_EQ(seen.shown, QStringList{});
    EXPECT_EQ(qvtest::ReadAll(target), "second new");
    EXPECT_EQ(qvtest::ReadAll(target + QStringLiteral(".backup")), "the reader's");
    EXPECT_FALSE(QFileInfo::exists(List()));
}

// The unpacking folder a carried-out line emptied goes with it.
TEST_F(UpdaterRun, AnEmptiedUnpackingFolderIsRemoved)
{
    WriteList({Prog() + QStringLiteral("/english.lng=") + New(QStringLiteral("sub/english.lng"), "language")});
    TSeen seen;
    Run(seen, QStringLiteral("false"));
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/english.lng")), "language");
    EXPECT_FALSE(QFileInfo::exists(Unpacked()));
}

TEST_F(UpdaterRun, RefusedLines)
{
    const QString src = New(QStringLiteral("x.lng"), "new");
    ASSERT_TRUE(QFile::link(src, Unpacked() + QStringLiteral("/link.lng")));
    ASSERT_TRUE(QDir().mkpath(Unpacked() + QStringLiteral("/folder.lng")));
    ASSERT_TRUE(QFile::link(Elsewhere() + QStringLiteral("/t.lng"), Prog() + QStringLiteral("/linked.lng")));
    struct Case {
        const char* name;
        QString target;
        QString source;
        QString written;  // a file that must not appear
    };
    const Case cases[] = {
        {"target outside the program folder", Elsewhere() + QStringLiteral("/x.lng"), src,
         Elsewhere() + QStringLiteral("/x.lng")},
        {"target climbs out", Prog() + QStringLiteral("/../x.lng"), src,
         FDir.filePath(QStringLiteral("Program Files/x.lng"))},
        {"target climbs back in", Prog() + QStringLiteral("/../Quorvel/x.lng"), src, Prog() + QStringLiteral("/x.lng")},
        {"relative target", QStringLiteral("x.lng"), src, QDir::current().filePath(QStringLiteral("x.lng"))},
        {"target a link", Prog() + QStringLiteral("/linked.lng"), src, Elsewhere() + QStringLiteral("/t.lng")},
        {"source missing", Prog() + QStringLiteral("/x.lng"), Unpacked() + QStringLiteral("/gone.lng"),
         Prog() + QStringLiteral("/x.lng")},
        {"source a link", Prog() + QStringLiteral("/x.lng"), Unpacked() + QStringLiteral("/link.lng"),
         Prog() + QStringLiteral("/x.lng")},
        {"source a folder", Prog() + QStringLiteral("/x.lng"), Unpacked() + QStringLiteral("/folder.lng"),
         Prog() + QStringLiteral("/x.lng")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = c.target + u'=' + c.source;
        WriteList({line});
        TSeen seen;
        Run(seen, QStringLiteral("false"));
        EXPECT_FALSE(QFileInfo::exists(List()));
        EXPECT_FALSE(QFileInfo::exists(c.written));
        EXPECT_TRUE(QFileInfo::exists(src));
        EXPECT_EQ(seen.shown, QStringList{});
        EXPECT_TRUE(Log().contains(QStringLiteral("Refused")) && Log().contains(line));
    }
}

}  // namespace
