#include "qvConst.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(Folders, HashMatchesTheStoredCacheNames)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"", "1"},
        {"a", "98"},
        {"ab", "197"},
        {"Bibles/kjv.ont", "1100542"},
        {"/home/reader/Quorvel/Bibles/kjv.ont", "6308505958"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_hash(QString::fromUtf8(c.in)), QString::fromLatin1(c.out)) << c.in;
}

class FoldersInScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_STATE_HOME", path("state").toUtf8());
        SetRunDir(path("prog"));
        QDir().mkpath(path("prog"));
        g_CompactMode = false;
        ResetFolderCache();
        CreateKnownFolders(false);
    }
    void TearDown() override { ResetFolderCache(); }
    QString path(const char* rel) const { return root.filePath(QString::fromUtf8(rel)); }
    void touch(const QString& p, const QByteArray& data = "x")
    {
        QDir().mkpath(QFileInfo(p).absolutePath());
        qvtest::WriteAll(p, data);
    }
    QTemporaryDir root;
};

TEST_F(FoldersInScratch, RoamingFolderWinsOverLocal)
{
    // Only the local one exists: it is used.
    ResetFolderCache();
    QDir(path("data/Quorvel")).removeRecursively();
    QDir().mkpath(path("state/Quorvel"));
    EXPECT_EQ(GetAppDataFolder(false), path("state/Quorvel") + QLatin1Char('/'));
    // Both exist: roaming.
    ResetFolderCache();
    QDir().mkpath(path("data/Quorvel"));
    EXPECT_EQ(GetAppDataFolder(false), path("data/Quorvel") + QLatin1Char('/'));
    EXPECT_EQ(GetAppCacheFolder(), path("data/Quorvel/Cache") + QLatin1Char('/'));
}

TEST_F(FoldersInScratch, CompactModeKeepsEverythingBesideTheProgram)
{
    touch(path("prog/compact"));
    EXPECT_TRUE(DecideCompactMode(path("prog"), false));
    EXPECT_TRUE(DecideCompactMode(path("data"), true));
    EXPECT_FALSE(DecideCompactMode(path("data"), false));
    g_CompactMode = true;
    const QString prog = path("prog") + QLatin1Char('/');
    EXPECT_EQ(GetUserDataFolder(), prog);
    EXPECT_EQ(GetAppCacheFolder(), prog + QStringLiteral("Cache/"));
    EXPECT_EQ(GetCommonModulesFolder(), prog);
    g_CompactMode = false;
}

TEST_F(FoldersInScratch, CacheNamesOfFilesInTheProgramFolderSurviveAMove)
{
    touch(path("prog/Bibles/kjv.ont"));
    const QString name = QFileInfo(GetCacheFileName(path("prog/Bibles/kjv.ont"), QStringLiteral(".idx"))).fileName();
    EXPECT_EQ(name, QStringLiteral("kjv.ont.") + _hash(QStringLiteral("Bibles/kjv.ont")) + QStringLiteral(".idx"));

    QDir().rename(path("prog"), path("moved"));
    SetRunDir(path("moved"));
    EXPECT_EQ(QFileInfo(GetCacheFileName(path("moved/Bibles/kjv.ont"), QStringLiteral(".idx"))).fileName(), name);

    // A sibling folder whose name merely begins like the program folder's is
    // outside it: its files are hashed over their whole path.
    touch(path("moved2/Bibles/kjv.ont"));
    const QString abs = QFileInfo(path("moved2/Bibles/kjv.ont")).canonicalFilePath();
    EXPECT_EQ(QFileInfo(GetCacheFileName(abs, QStringLiteral(".idx"))).fileName(),
              QStringLiteral("kjv.ont.") + _hash(abs) + QStringLiteral(".idx"));
}

TEST_F(FoldersInScratch, PreparedFileIsAdoptedAndCacheClearingTouchesOnlyItsOwnFiles)
{
    const QString bible = path("elsewhere/kjv.ont");
    touch(bible);
    const QString cache = GetAppCacheFolder();
    const QString idx = GetCacheFileName(bible, QStringLiteral(".idx"));
    touch(idx, "old");
    touch(cache + QStringLiteral("kjv.ont.pre.idx"), "prepared");
    EXPECT_EQ(GetAssocFileName(bible, QStringLiteral(".idx")), idx);
    EXPECT_EQ(qvtest::ReadAll(idx), QByteArray("prepared"));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("kjv.ont.pre.idx")));

    const QString idx3 = GetCacheFileName(bible, QStringLiteral(".idx3"));
    const QString letters = GetCacheFileName(bible, QStringLiteral(".ltrs.bin"));
    const QString otherFolder = GetCacheFileName(path("other/kjv.ont"), QStringLiteral(".idx"));
    const QString longerName = GetCacheFileName(path("elsewhere/kjv.ont2"), QStringLiteral(".idx"));
    for (const QString& f : {idx3, letters, otherFolder, longerName})
        touch(f);
    ClearCacheData(bible, {QStringLiteral(".idx")});
    EXPECT_TRUE(QFileInfo::exists(idx));
    EXPECT_FALSE(QFileInfo::exists(idx3));
    EXPECT_FALSE(QFileInfo::exists(letters));
    EXPECT_TRUE(QFileInfo::exists(otherFolder));
    EXPECT_TRUE(QFileInfo::exists(longerName));

    touch(cache + QStringLiteral("a.tmp"));
    touch(cache + QStringLiteral("sub/b.tmp"));
    DeleteFilesWExtInCache(QStringLiteral(".tmp"));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("a.tmp")));
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("sub/b.tmp")));
}

TEST_F(FoldersInScratch, PendingInstallations)
{
    const QString temp = path("tmp");
    const QString mods = GetCommonModulesFolder();
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    touch(path("downloads/plain.cmt.qvm"), "plain");
    touch(path("tmp/qvinstmod_1/pkg/moved.dct.qvm"), "moved");
    // Shares the temporary folder's name as a prefix but lies outside it.
    touch(path("tmp2/qvinstmod_2/fake.gbk.qvm"), "fake");
    touch(mods + QStringLiteral("blocker"), "a file where a folder is needed");
    touch(path("tmp/qvinstmod_3/stuck.cmt.qvm"), "stuck");
    touch(mods + QStringLiteral("Books/replaced.cmt.qvm"), "old version");
    touch(path("tmp/qvinstmod_4/new.cmt.qvm"), "new version");
    touch(path("tmp/qvinstmod_5/evil"), "evil");
    touch(path("tmp/qvinstmod_6/english.lng"), "language");
    QFile::setPermissions(path("tmp/qvinstmod_6/english.lng"), QFileDevice::Permissions(0x6666));
    const QStringList lines = {
        mods + QStringLiteral("Books/plain.cmt.qvm=") + path("downloads/plain.cmt.qvm"),
        mods + QStringLiteral("Books/moved.dct.qvm=") + path("tmp/qvinstmod_1/pkg/moved.dct.qvm"),
        mods + QStringLiteral("Books/fake.gbk.qvm=") + path("tmp2/qvinstmod_2/fake.gbk.qvm"),
        mods + QStringLiteral("Books/gone.cmt.qvm=") + path("tmp/qvinstmod_9/missing.cmt.qvm"),
        mods + QStringLiteral("blocker/stuck.cmt.qvm=") + path("tmp/qvinstmod_3/stuck.cmt.qvm"),
        mods + QStringLiteral("Books/replaced.cmt.qvm=") + path("tmp/qvinstmod_4/new.cmt.qvm"),
        path("elsewhere/x=") + path("tmp/qvinstmod_5/evil"),
        QStringLiteral("/etc/x=/tmp/y"),
        mods + QStringLiteral("../escape=") + path("tmp/qvinstmod_5/evil"),
        path("prog/english.lng=") + path("tmp/qvinstmod_6/english.lng"),
        QStringLiteral("no equals sign"),
        mods + QStringLiteral("Books/gone2.cmt.qvm=") + path("downloads/missing.cmt.qvm"),
    };
    touch(list, lines.join(QLatin1Char('\n')).toUtf8());
    QStringList notices;
    const TScopedPromptService prompts({[&](const TPromptRequest& r) {
        notices.append(r.text);
        return IDOK;
    }});
    InstallModulesFromTempFolder(temp);

    EXPECT_EQ(qvtest::ReadAll(mods + QStringLiteral("Books/moved.dct.qvm")), QByteArray("moved"));
    EXPECT_FALSE(QFileInfo::exists(path("tmp/qvinstmod_1")));  // emptied temporary folder removed
    EXPECT_EQ(qvtest::ReadAll(mods + QStringLiteral("Books/replaced.cmt.qvm")), QByteArray("new version"));
    EXPECT_EQ(qvtest::ReadAll(path("prog/english.lng")), QByteArray("language"));
    EXPECT_EQ(QFile::permissions(path("prog/english.lng")) & (QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    // The reader is told once of the line whose unpacked file is gone (the
    // temporary folder emptied), once of the one whose unpacking folder the
    // installer did not make; the other refused lines are only traced.
    EXPECT_EQ(notices, QStringList({QStringLiteral("These installations could not be completed because their "
                                                   "unpacked files are gone; please install them again:\r"
                                                   "gone.cmt.qvm"),
                                    GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_foreignsource")),
                                                            {QStringLiteral("fake.gbk.qvm")})}));
    // Refused: a source that is no temporary file of ours, a target outside
    // the module and program folders.
    for (const char* refused : {"Books/plain.cmt.qvm", "Books/fake.gbk.qvm", "../escape"})
        EXPECT_FALSE(QFileInfo::exists(mods + QString::fromLatin1(refused))) << refused;
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/x")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/x")));
    EXPECT_TRUE(QFileInfo::exists(path("downloads/plain.cmt.qvm")));
    EXPECT_TRUE(QFileInfo::exists(path("tmp/qvinstmod_5/evil")));
    // Only the line that could not be handled stays for the next start, in
    // the list's own format.
    EXPECT_EQ(qvtest::ReadAll(list), "\xEF\xBB\xBF" + lines[4].toUtf8() + "\r\n");

    // A list that cannot be read is set aside, never over one set aside
    // before, and the reader is told; nothing of it is carried out.
    touch(list + QStringLiteral(".bad"), "older");
    for (const char* aside : {".bad.1", ".bad.2"}) {
        SCOPED_TRACE(aside);
        notices.clear();
        const QByteArray garbage = QByteArray("\xFF\xFE\xFD garbage ") + aside;
        touch(list, garbage);
        InstallModulesFromTempFolder(temp);
        EXPECT_FALSE(QFileInfo::exists(list));
        EXPECT_EQ(qvtest::ReadAll(list + QString::fromLatin1(aside)), garbage);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(list + QString::fromLatin1(aside)));
    }
    EXPECT_EQ(qvtest::ReadAll(list + QStringLiteral(".bad")), QByteArray("older"));
}

}  // namespace

namespace {
// While an updater works on the list (it holds the lock beside it), the
// start leaves the list alone; the next start carries it out.
TEST_F(FoldersInScratch, PendingInstallationsWaitForTheUpdater)
{
    const QString temp = path("tmp");
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    touch(path("tmp/qvinstmod_1/english.lng"), "language");
    const QByteArray text = "\xEF\xBB\xBF" + (path("prog/english.lng=") + path("tmp/qvinstmod_1/english.lng")).toUtf8() +
                            "\r\n";
    touch(list, text);
    {
        const int fd = ::open(QFile::encodeName(list + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        InstallModulesFromTempFolder(temp, 0);
        ::close(fd);
    }
    EXPECT_EQ(qvtest::ReadAll(list), text);
    EXPECT_FALSE(QFileInfo::exists(path("prog/english.lng")));

    InstallModulesFromTempFolder(temp, 0);
    EXPECT_EQ(qvtest::ReadAll(path("prog/english.lng")), QByteArray("language"));
    EXPECT_FALSE(QFileInfo::exists(list));
}

// A pending line never puts a file in place of one of the reader's own,
// whatever folder or letter case its target has: the line is dropped and
// the reader told which ones.
TEST_F(FoldersInScratch, PendingInstallationsNeverReplaceTheReadersOwnFiles)
{
    const QString temp = path("tmp");
    const QString data = GetUserDataFolder();
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    const char* const targets[] = {
        "my.bhls.qvm",        "Commentaries/Verse-notes.cmt.qvm", "Books/VERSE-NOTES.CMT.QVM",
        "my.lyts.qvm",        "Bibles/my.vsls.qvm",               "notes.XREFS.qvm",
        "Books/Subject-notes.gbk.qvm", "config.ini",             "customdct.txt",
        "module.list",
    };
    QStringList lines, refused;
    int n = 0;
    for (const char* t : targets) {
        const QString target = data + QString::fromLatin1(t);
        touch(target, QByteArray("mine ") + t);
        const QString source = path("tmp/qvinstmod_") + QString::number(++n) + QStringLiteral("/new");
        touch(source, "from outside");
        lines.append(target + QLatin1Char('=') + source);
        refused.append(target);
    }
    touch(path("tmp/qvinstmod_0/fine.cmt.qvm"), "fine");
    lines.append(data + QStringLiteral("Books/fine.cmt.qvm=") + path("tmp/qvinstmod_0/fine.cmt.qvm"));
    touch(list, lines.join(QLatin1Char('\n')).toUtf8());
    QStringList notices;
    const TScopedPromptService prompts({[&](const TPromptRequest& r) {
        notices.append(r.text);
        return IDOK;
    }});
    InstallModulesFromTempFolder(temp);

    for (const char* t : targets)
        EXPECT_EQ(qvtest::ReadAll(data + QString::fromLatin1(t)), QByteArray("mine ") + t) << t;
    EXPECT_EQ(qvtest::ReadAll(data + QStringLiteral("Books/fine.cmt.qvm")), QByteArray("fine"));
    ASSERT_EQ(notices.size(), 1);
    for (const QString& target : refused)
        EXPECT_TRUE(notices[0].contains(target)) << target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(list));
}

// The replace question promises a backup: the replaced file is kept as
// target.backup through the run that first opens the new one, and goes at
// the start after that.
TEST_F(FoldersInScratch, AReplacedFileIsKeptAsBackupUntilTheNewOneHasRun)
{
    const QString temp = path("tmp");
    const QString mods = GetCommonModulesFolder();
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    const QString target = mods + QStringLiteral("Bibles/web.ont");
    touch(target, "old version");
    touch(target + QStringLiteral(".backup"), "a backup of long ago");
    touch(path("tmp/qvinstmod_1/web.ont"), "new version");
    touch(list, (target + QLatin1Char('=') + path("tmp/qvinstmod_1/web.ont")).toUtf8());
    const QString fresh = mods + QStringLiteral("Bibles/fresh.ont");
    touch(path("tmp/qvinstmod_2/fresh.ont"), "fresh");
    touch(list, (target + QLatin1Char('=') + path("tmp/qvinstmod_1/web.ont") + QLatin1Char('\n') + fresh +
                 QLatin1Char('=') + path("tmp/qvinstmod_2/fresh.ont"))
                    .toUtf8());

    InstallModulesFromTempFolder(temp);
    EXPECT_EQ(qvtest::ReadAll(target), QByteArray("new version"));
    EXPECT_EQ(qvtest::ReadAll(target + QStringLiteral(".backup")), QByteArray("old version"));
    EXPECT_FALSE(QFileInfo::exists(fresh + QStringLiteral(".backup")));  // nothing was replaced

    // The next start: the new file has run once; its backup goes.
    InstallModulesFromTempFolder(temp);
    EXPECT_EQ(qvtest::ReadAll(target), QByteArray("new version"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".backup")));
}

// Two installations of one file before a start leave two lines for one
// target: the backup keeps the file the reader had, not the one the first
// line put there, and is listed once; a file that was new at the first line
// gets no backup at all.
TEST_F(FoldersInScratch, SeveralLinesForOneTargetKeepTheReadersFileAsBackup)
{
    const QString temp = path("tmp");
    const QString mods = GetCommonModulesFolder();
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    const QString target = mods + QStringLiteral("Bibles/web.ont");
    const QString fresh = mods + QStringLiteral("Bibles/fresh.ont");
    touch(target, "the reader's");
    const char* const sources[] = {"tmp/qvinstmod_1/web.ont", "tmp/qvinstmod_2/fresh.ont", "tmp/qvinstmod_3/web.ont",
                                   "tmp/qvinstmod_4/fresh.ont"};
    touch(path(sources[0]), "first new");
    touch(path(sources[1]), "fresh 1");
    touch(path(sources[2]), "second new");
    touch(path(sources[3]), "fresh 2");
    // The second line spells the target another way.
    const QStringList lines = {target + QLatin1Char('=') + path(sources[0]), fresh + QLatin1Char('=') + path(sources[1]),
                               mods + QStringLiteral("Bibles/./web.ont=") + path(sources[2]),
                               fresh + QLatin1Char('=') + path(sources[3])};
    touch(list, lines.join(QLatin1Char('\n')).toUtf8());

    InstallModulesFromTempFolder(temp);
    EXPECT_EQ(qvtest::ReadAll(target), QByteArray("second new"));
    EXPECT_EQ(qvtest::ReadAll(target + QStringLiteral(".backup")), QByteArray("the reader's"));
    EXPECT_EQ(qvtest::ReadAll(fresh), QByteArray("fresh 2"));
    EXPECT_FALSE(QFileInfo::exists(fresh + QStringLiteral(".backup")));
    EXPECT_EQ(qvtest::ReadAll(GetAppCacheFolder() + QStringLiteral("install.backups.list")),
              (target + QStringLiteral(".backup\n")).toUtf8());
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The next start: the new file has run once; the backup goes.
    InstallModulesFromTempFolder(temp);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".backup")));
}

// The reader may write into a file after its replacement was queued (tick
// a plan, make a module their own). The start asks of each file it is
// about to replace whether it holds the reader's work, leaves such a file
// as it is, drops its lines and their unpacked files, and names it to the
// reader once. A file that does not exist yet, or that this start put in
// place, is not asked about.
TEST_F(FoldersInScratch, PendingInstallationsLeaveTheReadersWorkInPlace)
{
    const QString temp = path("tmp");
    const QString data = GetUserDataFolder();
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    const QString ticked = data + QStringLiteral("Reading Plans/Year.rdp.qvm");
    const QString published = data + QStringLiteral("Books/upd.cmt.qvm");
    const QString fresh = data + QStringLiteral("Books/new.cmt.qvm");
    touch(ticked, "ticked since");
    touch(published, "published");
    const QStringList sources{path("tmp/qvinstmod_1/Year.rdp.qvm"), path("tmp/qvinstmod_2/upd.cmt.qvm"),
                              path("tmp/qvinstmod_3/new.cmt.qvm"), path("tmp/qvinstmod_4/Year.rdp.qvm"),
                              path("tmp/qvinstmod_5/upd.cmt.qvm")};
    for (const QString& s : sources)
        touch(s, "from the catalogue " + QFileInfo(s).absolutePath().right(1).toUtf8());
    const QStringList lines{ticked + QLatin1Char('=') + sources[0], published + QLatin1Char('=') + sources[1],
                            fresh + QLatin1Char('=') + sources[2], ticked + QLatin1Char('=') + sources[3],
                            published + QLatin1Char('=') + sources[4]};
    touch(list, lines.join(QLatin1Char('\n')).toUtf8());
    QStringList notices;
    const TScopedPromptService prompts({[&](const TPromptRequest& r) {
        notices.append(r.text);
        return IDOK;
    }});
    QList<std::pair<QString, QString>> asked;
    InstallModulesFromTempFolder(temp, kInstallListLockWaitMs, [&](const QString& target, const QString& replacement) {
        asked.append({target, replacement});
        return target == ticked;
    });

    EXPECT_EQ(qvtest::ReadAll(ticked), QByteArray("ticked since"));
    EXPECT_FALSE(QFileInfo::exists(ticked + QStringLiteral(".backup")));
    EXPECT_EQ(qvtest::ReadAll(published), QByteArray("from the catalogue 5"));
    EXPECT_EQ(qvtest::ReadAll(published + QStringLiteral(".backup")), QByteArray("published"));
    EXPECT_EQ(qvtest::ReadAll(fresh), QByteArray("from the catalogue 3"));
    EXPECT_EQ(asked, (QList<std::pair<QString, QString>>{
                         {ticked, sources[0]}, {published, sources[1]}, {ticked, sources[3]}}));
    EXPECT_EQ(notices, QStringList{GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_ownfiles")), {ticked})});
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A line whose unpacked file lies in another temporary folder than this
// start's (the temporary folder changed between the runs) is still carried
// out when its folder is one the installer made (private to this user), and
// otherwise named to the reader; either way the line does not stay.
TEST_F(FoldersInScratch, PendingInstallationsFromAnotherTemporaryFolder)
{
    const QString mods = GetCommonModulesFolder();
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    const QString ours = path("othertmp/qvinstmod_1/ours.cmt.qvm");
    const QString foreign = path("othertmp/qvinstmod_2/foreign.cmt.qvm");
    touch(ours, "ours");
    touch(foreign, "foreign");
    QFile::setPermissions(path("othertmp/qvinstmod_1"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path("othertmp/qvinstmod_2"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                            QFileDevice::ExeOther | QFileDevice::WriteOther);
    touch(list, (mods + QStringLiteral("Books/ours.cmt.qvm=") + ours + QLatin1Char('\n') + mods +
                 QStringLiteral("Books/foreign.cmt.qvm=") + foreign)
                    .toUtf8());
    QStringList notices;
    const TScopedPromptService prompts({[&](const TPromptRequest& r) {
        notices.append(r.text);
        return IDOK;
    }});
    InstallModulesFromTempFolder(path("tmp"));

    EXPECT_EQ(qvtest::ReadAll(mods + QStringLiteral("Books/ours.cmt.qvm")), QByteArray("ours"));
    EXPECT_FALSE(QFileInfo::exists(path("othertmp/qvinstmod_1")));
    EXPECT_FALSE(QFileInfo::exists(mods + QStringLiteral("Books/foreign.cmt.qvm")));
    EXPECT_TRUE(QFileInfo::exists(foreign));  // not ours to remove
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("foreign.cmt.qvm")));
    EXPECT_FALSE(QFileInfo::exists(list));
}

namespace {
// Stands for a kill at a step of the start pass: the pass is left there,
// with what it wrote on the disk so far.
struct TKilledAtStep {};

// One replacement (its backup promised) and one new file, pending.
struct TPendingPair {
    QString target, fresh, list, journal, backups;
};
TPendingPair QueueReplacementAndNewFile(const std::function<void(const QString&, const QByteArray&)>& touch,
                                        const QString& temp)
{
    TPendingPair p;
    const QString mods = GetCommonModulesFolder();
    p.list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    p.journal = GetAppCacheFolder() + QStringLiteral("install.placing");
    p.backups = GetAppCacheFolder() + QStringLiteral("install.backups.list");
    p.target = mods + QStringLiteral("Bibles/web.ont");
    p.fresh = mods + QStringLiteral("Bibles/fresh.ont");
    touch(p.target, "old version");
    touch(temp + QStringLiteral("/qvinstmod_1/web.ont"), "new version");
    touch(temp + QStringLiteral("/qvinstmod_2/fresh.ont"), "fresh");
    touch(p.list, (p.target + QLatin1Char('=') + temp + QStringLiteral("/qvinstmod_1/web.ont\n") + p.fresh +
                   QLatin1Char('=') + temp + QStringLiteral("/qvinstmod_2/fresh.ont"))
                      .toUtf8());
    return p;
}
}  // namespace

// A kill at any step of the start pass (each step of each of two lines):
// the next start completes the installation without telling the reader
// that anything is gone, the replaced file's backup is kept and listed, and
// nothing of the pass is left behind; the start after it removes the
// backup.
TEST_F(FoldersInScratch, AKillAtAnyStepOfThePassLosesNeitherAFileNorItsBackup)
{
#ifndef QV_FAULT_INJECTION
    GTEST_SKIP() << "needs the fault seams (QV_FAULT_INJECTION)";
#else
    const QString temp = path("tmp");
    const auto put = [this](const QString& p, const QByteArray& data) { touch(p, data); };
    const auto unhook = qScopeGuard([] { SetInstallPassStepHook({}); });
    for (const char* step : {"journal", "backup", "placed", "tidied", "listed"}) {
        for (int arrival : {1, 2}) {
            SCOPED_TRACE(std::string(step) + " #" + std::to_string(arrival));
            for (const char* sub : {"data", "state", "tmp"})
                QDir(path(sub)).removeRecursively();
            ResetFolderCache();
            CreateKnownFolders(false);
            const TPendingPair p = QueueReplacementAndNewFile(put, temp);
            int seen = 0;
            SetInstallPassStepHook([&](const char* at) {
                if (qstrcmp(at, step) == 0 && ++seen == arrival)
                    throw TKilledAtStep{};
            });
            EXPECT_THROW(InstallModulesFromTempFolder(temp), TKilledAtStep);
            SetInstallPassStepHook({});

            QStringList notices;
            const TScopedPromptService prompts({[&](const TPromptRequest& r) {
                notices.append(r.text);
                return IDOK;
            }});
            InstallModulesFromTempFolder(temp);  // the next start
            EXPECT_TRUE(notices.isEmpty()) << notices.join(u" | ").toStdString();
            EXPECT_EQ(qvtest::ReadAll(p.target), QByteArray("new version"));
            EXPECT_EQ(qvtest::ReadAll(p.target + QStringLiteral(".backup")), QByteArray("old version"));
            EXPECT_EQ(qvtest::ReadAll(p.fresh), QByteArray("fresh"));
            EXPECT_FALSE(QFileInfo::exists(p.fresh + QStringLiteral(".backup")));
            EXPECT_EQ(qvtest::ReadAll(p.backups), (p.target + QStringLiteral(".backup\n")).toUtf8());
            EXPECT_FALSE(QFileInfo::exists(p.list));
            EXPECT_FALSE(QFileInfo::exists(p.journal));
            EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
                << QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u", ").toStdString();

            InstallModulesFromTempFolder(temp);  // the start after it
            EXPECT_FALSE(QFileInfo::exists(p.target + QStringLiteral(".backup")));
            EXPECT_FALSE(QFileInfo::exists(p.backups));
        }
    }
#endif
}

// A file that does not open as a module takes no place: its line goes, the
// file it was to replace stays as it was (no backup is made), and the
// reader is told which and why. A backup is kept until the file that
// replaced it opens, and put back when that one does not.
TEST_F(FoldersInScratch, OnlyAFileThatOpensIsPlacedAndItsBackupStaysUntilItHasOpened)
{
    const QString temp = path("tmp");
    const auto put = [this](const QString& p, const QByteArray& data) { touch(p, data); };
    const TPendingPair p = QueueReplacementAndNewFile(put, temp);
    touch(temp + QStringLiteral("/qvinstmod_1/web.ont"), "half");
    // Only the test's "whole" files open.
    const TModuleFileCheck opens = [](const QString& file, const QString&) {
        const QByteArray bytes = qvtest::ReadAll(file);
        return bytes == "half" || bytes == "broken" ? QStringLiteral("cut short") : QString();
    };
    QStringList notices;
    const TScopedPromptService prompts({[&](const TPromptRequest& r) {
        notices.append(r.text);
        return IDOK;
    }});
    InstallModulesFromTempFolder(temp, kInstallListLockWaitMs, {}, opens);
    EXPECT_EQ(qvtest::ReadAll(p.target), QByteArray("old version"));
    EXPECT_FALSE(QFileInfo::exists(p.target + QStringLiteral(".backup")));
    EXPECT_EQ(qvtest::ReadAll(p.fresh), QByteArray("fresh"));
    EXPECT_FALSE(QFileInfo::exists(p.list));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/qvinstmod_1")));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_notplaced")),
                                                  {QStringLiteral("web.ont (cut short)")}));

    // A backup whose new file does not open (placed by an earlier version,
    // or damaged since) is not removed: the file it replaced comes back.
    notices.clear();
    touch(p.target, "broken");
    touch(p.target + QStringLiteral(".backup"), "old version");
    touch(p.fresh, "broken");
    touch(p.fresh + QStringLiteral(".backup"), "broken");
    touch(p.backups, (p.target + QStringLiteral(".backup\n") + p.fresh + QStringLiteral(".backup\n")).toUtf8());
    InstallModulesFromTempFolder(temp, kInstallListLockWaitMs, {}, opens);
    EXPECT_EQ(qvtest::ReadAll(p.target), QByteArray("old version"));
    EXPECT_FALSE(QFileInfo::exists(p.target + QStringLiteral(".backup")));
    // Neither opens: the backup stays, listed.
    EXPECT_TRUE(QFileInfo::exists(p.fresh + QStringLiteral(".backup")));
    EXPECT_EQ(qvtest::ReadAll(p.backups), (p.fresh + QStringLiteral(".backup\n")).toUtf8());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(p.target + QStringLiteral(" (cut short)"))) << notices[0].toStdString();
}

// A new file that is judged broken while SQLite journals lie beside it:
// the backup put back must not meet them, or its first open plays the
// journal of the other file into it.
TEST_F(FoldersInScratch, ABackupPutBackHasNoJournalOfTheFileItReplacesBesideIt)
{
    const QString temp = path("tmp");
    const auto put = [this](const QString& p, const QByteArray& data) { touch(p, data); };
    const TPendingPair p = QueueReplacementAndNewFile(put, temp);
    QFile::remove(p.list);
    touch(p.target, "broken");
    touch(p.target + QStringLiteral(".backup"), "old version");
    for (const char* side : {"-journal", "-wal", "-shm"})
        touch(p.target + QLatin1String(side), "journal of the broken file");
    touch(p.backups, (p.target + QStringLiteral(".backup\n")).toUtf8());
    const TModuleFileCheck opens = [](const QString& file, const QString&) {
        return qvtest::ReadAll(file) == "broken" ? QStringLiteral("cut short") : QString();
    };
    const TScopedPromptService prompts({[](const TPromptRequest&) { return IDOK; }});
    InstallModulesFromTempFolder(temp, kInstallListLockWaitMs, {}, opens);
    EXPECT_EQ(qvtest::ReadAll(p.target), QByteArray("old version"));
    for (const char* side : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(p.target + QLatin1String(side))) << side;
}

// The list of backups cannot be written (a full disk): the journal of the
// placement stays, so the next start lists the backup and the start after
// it removes it; none is left listed nowhere. Temporary copies of the
// pass's lists left by a kill go at the next start.
TEST_F(FoldersInScratch, ABackupIsListedEvenWhenTheListCouldNotBeWrittenAtOnce)
{
    const QString temp = path("tmp");
    const auto put = [this](const QString& p, const QByteArray& data) { touch(p, data); };
    const TPendingPair p = QueueReplacementAndNewFile(put, temp);
    ASSERT_TRUE(QDir().mkpath(p.backups));  // no file can be written there
    InstallModulesFromTempFolder(temp);
    EXPECT_EQ(qvtest::ReadAll(p.target), QByteArray("new version"));
    EXPECT_EQ(qvtest::ReadAll(p.target + QStringLiteral(".backup")), QByteArray("old version"));
    EXPECT_TRUE(QFileInfo::exists(p.journal));

    ASSERT_TRUE(QDir(p.backups).removeRecursively());
    const QString leftA = p.backups + QStringLiteral(".aB3xYz"), leftB = p.journal + QStringLiteral(".Qw12er");
    touch(leftA, "half a list");
    touch(leftB, "half a journal");
    InstallModulesFromTempFolder(temp);  // the next start
    EXPECT_EQ(qvtest::ReadAll(p.backups), (p.target + QStringLiteral(".backup\n")).toUtf8());
    EXPECT_FALSE(QFileInfo::exists(p.journal));
    EXPECT_FALSE(QFileInfo::exists(leftA));
    EXPECT_FALSE(QFileInfo::exists(leftB));

    InstallModulesFromTempFolder(temp);  // the start after it
    EXPECT_FALSE(QFileInfo::exists(p.target + QStringLiteral(".backup")));
    EXPECT_FALSE(QFileInfo::exists(p.backups));
}

// Download folders of a run that was killed are removed at the next start;
// those of running processes, of another form or of this run stay.
TEST_F(FoldersInScratch, DownloadFoldersOfEndedRunsAreRemoved)
{
    const QString temp = path("tmp");
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 endedPid = gone.processId();
    gone.kill();
    ASSERT_TRUE(gone.waitForFinished());
    const QString ended = temp + QStringLiteral("/qvdownload_%1_abcdef").arg(endedPid);
    const QString running = temp + QStringLiteral("/qvdownload_1_abcdef");  // init runs
    const QString own = temp + QStringLiteral("/qvdownload_%1_abcdef").arg(QCoreApplication::applicationPid());
    const QString older = temp + QStringLiteral("/qvdownload_abcdef");
    for (const QString& folder : {ended, running, own, older})
        touch(folder + QStringLiteral("/module.zip"), "zip");
    EXPECT_TRUE(QFileInfo(DownloadFolderTemplate()).fileName().startsWith(
        QStringLiteral("qvdownload_%1_").arg(QCoreApplication::applicationPid())));
    RemoveLeftoverDownloadFolders(temp);
    EXPECT_FALSE(QFileInfo::exists(ended));
    for (const QString& folder : {running, own, older})
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/module.zip"))) << folder.toStdString();
}

TEST_F(FoldersInScratch, DefaultLanguageFileIsUnpackedIntoTheCache)
{
    const QString folder = ExtractDefaultLangFile();
    ASSERT_EQ(folder, GetAppCacheFolder());
    const QByteArray lng = qvtest::ReadAll(folder + QStringLiteral("english.lng"));
    EXPECT_TRUE(lng.contains("[Messages]"));
    EXPECT_TRUE(lng.contains("rc_app_message_title="));
}
}  // namespace
