/*
 * Exercises the registry of files the program knows: what a scan of the program, user and
 * configured folders records, how entries are sorted and looked up, which modules are disabled and
 * which fonts are added. A fixture test lays out files and settings in a scratch folder, usually
 * calls qvFileManagerInitialize to scan them, and reads the result back through static functions
 * of TFileManager. The registry, iniFile and g_CompactMode belong to the whole process, so the
 * fixture prepares and clears them around each test. Prompts go to a recording service, which lets
 * tests count the warnings shown.
 */
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvPrompt.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Some tests need Qt to accept a font for real, so an empty file will not do; they skip themselves
// where this one is not installed.
const QString kFontFixture = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Scratch program, user-data and extra folders, the folder functions pointed
// at them, and a configuration store of our own.
class FileRegistry : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so without a scratch folder no
    // test goes on to scan other folders.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path());
        // iniFile is no member of the fixture: the code under test reads its path settings from it
        // and stores disabled.modules in it, so it has to exist before the first scan.
        iniFile = std::make_unique<TqVMemIniFileEx>(path("config.ini"));
        TPromptService reader;
        // Answering IDOK at once keeps a warning raised during a scan from waiting for a person,
        // and the recorded copy lets a test check its text and icon.
        reader.ask = [this](const TPromptRequest& r) {
            shown.append({r.text, r.type});
            return IDOK;
        };
        prompt.emplace(std::move(reader));
    }
    // What is undone here would outlive the fixture object and leak into the next test.
    // g_CompactMode is one example: FoldersScannedByMode ends with it set to true. Fonts and
    // registry go first, while the prompt service and the configuration store still exist.
    void TearDown() override
    {
        TFileManager::UnloadFonts();
        qvFileManagerFinalize();
        prompt.reset();
        iniFile.reset();
        g_CompactMode = false;
        ResetFolderCache();
    }

    // Cleaned paths matter because expectations are compared as plain strings; a leftover ".." or
    // double slash would make an equal path look different.
    QString path(const QString& rel) const { return QDir::cleanPath(root.filePath(rel)); }
    QString path(const char* rel) const { return path(QString::fromUtf8(rel)); }
    QString prog(const char* rel) const { return path(QStringLiteral("prog/") + QString::fromUtf8(rel)); }
    // Relies on GetUserDataFolder ending in a slash, since nothing is put between the two parts.
    QString user(const char* rel) const { return GetUserDataFolder() + QString::fromUtf8(rel); }
    static void touch(const QString& p, const QByteArray& data = QByteArray())
    {
        QDir().mkpath(QFileInfo(p).absolutePath());
        qvtest::WriteAll(p, data);
    }
    // The target need not exist, which is how dangling links are made. The assertion leaves this
    // helper but not the calling test, which carries on with a recorded failure.
    static void link(const QString& target, const QString& name)
    {
        QDir().mkpath(QFileInfo(name).absolutePath());
        ASSERT_TRUE(QFile::link(target, name)) << name.toStdString();
    }
    void setConf(const char* key, const QString& value)
    {
        iniFile->WriteString(QStringLiteral("general"), QString::fromLatin1(key), value);
    }
    // An exact, case-sensitive comparison of whole paths, so a file recorded through a link or in
    // another spelling does not count as known here.
    static bool known(const QString& p) { return TFileManager::GetAllFiles().contains(p); }

    struct Shown {
        QString text;
        unsigned type;
    };
    QList<Shown> shown;
    std::optional<TScopedPromptService> prompt;
    QTemporaryDir root;
};

TEST(FileKinds, ExtensionTestsIgnoreLetterCase)
{
    using F = bool (*)(const QString&);
    // One row per kind. The "yes" lists mix letter case; the "no" lists hold near misses such as
    // "ont" without its dot, ".ontx" with a letter too many, and the empty string.
    const struct {
        const char* test;
        F fn;
        std::vector<const char*> yes, no;
    } cases[] = {
        {"Bible", TFileManager::IsBibleModExt, {".ont", ".OT", ".Nt"}, {".qvm", "ont", ".ontx", ""}},
        {"word database", TFileManager::IsBiblicalDBFileExt, {".qvdb", ".QVDB"}, {".qvm", ".db"}},
        {"font", TFileManager::IsFontFileExt, {".ttf", ".TTC", ".fon"}, {".otf", ".woff"}},
        {"spelling", TFileManager::IsSpellFileExt, {".dic", ".AFF"}, {".txt"}},
        {"language", TFileManager::IsLngFileExt, {".lng", ".LNG"}, {".lang"}},
        {"skin", TFileManager::IsSknFileExt, {".skn"}, {".skin"}},
        {"picture", TFileManager::IsImgFileExt, {".jpg", ".JPEG", ".png"}, {".gif", ".bmp"}},
        {"text", TFileManager::IsTxtFileExt, {".txt", ".TXT"}, {".text"}},
        {"help", TFileManager::IsChmFileExt, {".chm"}, {".hlp"}},
    };
    for (const auto& c : cases) {
        for (const char* e : c.yes)
            EXPECT_TRUE(c.fn(QString::fromLatin1(e))) << c.test << " " << e;
        for (const char* e : c.no)
            EXPECT_FALSE(c.fn(QString::fromLatin1(e))) << c.test << " " << e;
    }
}

TEST(FileKinds, InstallableFiles)
{
    // The decision rests on the file name, not on its folders: "/quorvel/notes" is refused
    // although a folder has the program's name. A bare "quorvel" passes while "quorvel.desktop"
    // does not, and "sqlite3.32.dll" passes while "sqlite3.dll" does not.
    const struct {
        const char* path;
        bool installable;
    } cases[] = {
        {"/m/Book.QVM", true},          {"/m/kjv.ont", true},           {"/m/greek.qvdb", true},
        {"/m/german.lng", true},        {"/m/Blue.skn", true},          {"/m/map.jpeg", true},
        {"/m/readme.txt", true},        {"/m/help.chm", true},          {"/m/quorvel", true},
        {"/m/QuorvelUpdater", true},    {"/m/Hueloomery", true},        {"/m/sqlite3.32.dll", true},
        {"/m/SQLITE3.64.DLL", true},    {"/m/sqlite3.dll", false},      {"/m/quorvel.desktop", false},
        {"/m/hueloomery.log", false},   {"/m/font.ttf", false},         {"/m/en.dic", false},
        {"/m/archive.zip", false},      {"/quorvel/notes", false},      {"/m/x.qvm.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFileManager::IsQVModuleFileFromExt(QString::fromLatin1(c.path)), c.installable) << c.path;
    EXPECT_TRUE(TFileManager::IsHueloomeryFile(QStringLiteral("/any/HUELOOMERY-2")));
    EXPECT_FALSE(TFileManager::IsQuorvelFile(QStringLiteral("/any/quorvel.exe")));
}

TEST_F(FileRegistry, ScanRecordsTheKnownKindsAndSkipsParkedFolders)
{
    // These files are empty, so the path alone decides. Folders called "templates" in any letter
    // case, or starting with "-" or ".", are skipped with what is below them. The rule is about
    // whole folder names: "templates2" is entered, and the file ".hidden-file.qvm" is recorded
    // despite its dot.
    const struct {
        const char* rel;
        bool found;
    } cases[] = {
        {"Bibles/kjv.ont", true},
        {"Bibles/old.OT", true},
        {"Bibles/new.nt", true},
        {"Books/Dictionary.qvm", true},
        {"greek.qvdb", true},
        {"Skins/Blue.skn", true},
        {"Help/guide.chm", true},
        {"Pictures/a.JPG", true},
        {"Pictures/b.jpeg", true},
        {"Pictures/c.png", true},
        {"Spelling/en.dic", true},
        {"Fonts/a.ttf", true},
        {"Fonts/b.fon", true},
        {"Fonts/c.ttc", true},
        {"Hueloomery", true},
        {".hidden-file.qvm", true},
        {"templates2/ok.qvm", true},
        {"deep/er/and/deeper/x.qvm", true},
        {"Templates/t.qvm", false},
        {"TEMPLATES/u.qvm", false},
        {"-old/x.qvm", false},
        {".hidden/y.qvm", false},
        {"Books/-parked/x.qvm", false},
        {"Spelling/en.aff", false},
        {"english.lng", false},
        {"readme.txt", false},
        {"quorvel", false},
        {"font.otf", false},
        {"Books/Dictionary.qvm.bak", false},
    };
    for (const auto& c : cases)
        touch(prog(c.rel));
    // Not regular files: a pipe and a link to nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(prog("pipe.qvm")).constData(), 0600), 0);
    link(prog("nowhere"), prog("dangling.qvm"));

    qvFileManagerInitialize();
    for (const auto& c : cases)
        EXPECT_EQ(known(prog(c.rel)), c.found) << c.rel;
    // Both names end in ".qvm", so the file type is the one thing that can keep them out.
    EXPECT_FALSE(known(prog("pipe.qvm")));
    EXPECT_FALSE(known(prog("dangling.qvm")));
}

TEST_F(FileRegistry, KnownFilesAreSortedWithoutCaseAndListedOnce)
{
    for (const char* n : {"b.qvm", "a.qvm", "C.qvm", "A.qvm", "sub/B.qvm"})
        touch(prog(n));
    // The program folder again, by a relative piece and a trailing slash.
    setConf("extra.paths", QStringLiteral(".;") + path("prog") + QStringLiteral("/"));

    qvFileManagerInitialize();
    // Letter case is ignored first and breaks ties afterwards: "A.qvm" and "a.qvm" are equal
    // without case, so the capital comes first, and "C.qvm" still follows "b.qvm".
    const QStringList expected = {prog("A.qvm"), prog("a.qvm"), prog("b.qvm"), prog("C.qvm"), prog("sub/B.qvm")};
    EXPECT_EQ(TFileManager::GetAllFiles(), expected);

    // Adding a known path again changes nothing; a new one goes in its place.
    TFileManager::AddFileToKnownFiles(prog("b.qvm"));
    // prog() has already reduced "sub/../Ab.qvm" to "Ab.qvm", so the registry receives a clean
    // path here.
    TFileManager::AddFileToKnownFiles(prog("sub/../Ab.qvm"));
    QStringList withNew = expected;
    // Position 2 lies after "A.qvm" and "a.qvm", because "." sorts before "b", and ahead of
    // "b.qvm".
    withNew.insert(2, prog("Ab.qvm"));
    EXPECT_EQ(TFileManager::GetAllFiles(), withNew);
}

TEST_F(FileRegistry, FoldersScannedByMode)
{
    touch(prog("p.qvm"));
    const QString userFile = user("u.qvm");
    touch(userFile);
    const QString progDir = path("prog") + QLatin1Char('/');
    const QString userDir = GetUserDataFolder();

    // dirs is the expected list of known directories. In normal mode it holds the user folder
    // alone, although the program folder's file is found in all four cases.
    const struct {
        const char* name;
        bool compact, useAll;
        bool userFound;
        QStringList dirs;
    } cases[] = {
        {"normal", false, false, true, {userDir}},
        {"normal, use-all ignored", false, true, true, {userDir}},
        {"compact", true, false, false, {progDir}},
        {"compact with all modules", true, true, true, {userDir, progDir}},
    };
    // The cases share one registry with no finalize between them, so each initialize must replace
    // the earlier result: the user file found in the second case has to be gone in the third.
    for (const auto& c : cases) {
        g_CompactMode = c.compact;
        setConf("use.all.mods.in.compact.mode", c.useAll ? QStringLiteral("1") : QStringLiteral("0"));
        qvFileManagerInitialize();
        EXPECT_TRUE(known(prog("p.qvm"))) << c.name;
        EXPECT_EQ(known(userFile), c.userFound) << c.name;
        QStringList dirs = c.dirs;
        // Which of the two folders sorts first depends on the scratch paths, so the expectation is
        // sorted by the same caseless rule instead of being written in a fixed order.
        std::sort(dirs.begin(), dirs.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        EXPECT_EQ(TFileManager::GetKnownDirectories(), dirs) << c.name;
    }
}

TEST_F(FileRegistry, PathKeysAddFoldersRelativeToTheProgramFolder)
{
    touch(prog("-parked/vol/r.ont"));  // the program folder scan skips it
    touch(path("vol/v.ont"));
    touch(path("mods/m.qvm"));
    touch(path("userfiles/n.qvm"));
    touch(path("extra/e.qvm"));
    touch(path("notlisted/x.qvm"));
    // Lists are split at ";", with blanks and quotes around an entry dropped. The relative
    // "-parked/vol" is taken from the program folder and scanned although a scan from above skips
    // "-parked"; "missing" does not exist and is passed over.
    setConf("volume.root.paths", QStringLiteral("  \"-parked/vol\" ;") + path("vol") + QStringLiteral(";missing"));
    setConf("module.root.paths", QLatin1Char('"') + path("mods") + QLatin1Char('"'));
    // The trailing ";;" yields empty entries, which must not disturb the entry before them.
    setConf("user.file.paths", path("userfiles") + QStringLiteral(";;"));
    setConf("extra.paths", QStringLiteral(" ") + path("extra") + QStringLiteral(" ;") + path("nothere"));

    qvFileManagerInitialize();
    for (const QString& f : {prog("-parked/vol/r.ont"), path("vol/v.ont"), path("mods/m.qvm"), path("userfiles/n.qvm"),
                             path("extra/e.qvm")})
        EXPECT_TRUE(known(f)) << f.toStdString();
    EXPECT_FALSE(known(path("notlisted/x.qvm")));
    const QStringList dirs = TFileManager::GetKnownDirectories();
    for (const QString& d : {prog("-parked/vol"), path("vol"), path("mods"), path("userfiles"), path("extra")})
        EXPECT_TRUE(dirs.contains(d + QLatin1Char('/'))) << d.toStdString();
    EXPECT_FALSE(dirs.contains(prog("missing") + QLatin1Char('/')));
    EXPECT_FALSE(dirs.contains(path("nothere") + QLatin1Char('/')));
}

TEST_F(FileRegistry, LinkedFoldersAreEnteredOnceAndLoopsEnd)
{
    touch(path("collection/c.qvm"));
    touch(prog("Books/b.qvm"));
    link(path("collection"), prog("Linked"));
    link(path("collection"), prog("Books/AlsoLinked"));  // the same folder twice
    link(path("prog"), prog("Books/loop"));               // back up the tree
    link(prog("Books"), path("collection/back"));         // and across
    setConf("extra.paths", path("collection"));

    // The collection can be reached by two links and by extra.paths, and "Books/loop" leads back
    // to the program folder. Without a record of folders already entered, the walk would produce
    // paths such as Books/loop/Books/loop and list the same files repeatedly.
    qvFileManagerInitialize();
    QStringList collectionFiles;
    TFileManager::GetFilesWithExt(QStringLiteral("c.qvm"), collectionFiles);
    EXPECT_EQ(collectionFiles.size(), 1) << collectionFiles.join(QLatin1Char(' ')).toStdString();
    QStringList books;
    // The search matches the end of the whole path, so the leading slash restricts it to files
    // named exactly "b.qvm". The direct path is expected, not one that runs through a link.
    TFileManager::GetFilesWithExt(QStringLiteral("/b.qvm"), books);
    EXPECT_EQ(books, QStringList{prog("Books/b.qvm")});
}

TEST_F(FileRegistry, LookupsByExtensionAndName)
{
    touch(prog("Books/Notes.XREFS.QVM"));
    touch(prog("Books/plain.qvm"));
    touch(prog("Bibles/kjv.ont"));
    touch(prog("Bibles/lxx.OT"));
    touch(prog("Bibles/kjv.ont.idx"));  // not a known kind
    touch(prog("a/Default.Layouts.qvm"));
    touch(prog("b/default.layouts.qvm"));
    qvFileManagerInitialize();

    const struct {
        const char* suffix;
        QStringList expected;
    } bySuffix[] = {
        {".xrefs.qvm", {prog("Books/Notes.XREFS.QVM")}},
        {".qvm",
         {prog("a/Default.Layouts.qvm"), prog("b/default.layouts.qvm"), prog("Books/Notes.XREFS.QVM"),
          prog("Books/plain.qvm")}},
        {".ot", {prog("Bibles/lxx.OT")}},
        {".idx", {}},
    };
    for (const auto& c : bySuffix) {
        // The list starts with an entry to show that results are appended and the caller's content
        // stays.
        QStringList got{QStringLiteral("kept")};
        TFileManager::GetFilesWithExt(QString::fromLatin1(c.suffix), got);
        EXPECT_EQ(got, QStringList{QStringLiteral("kept")} + c.expected) << c.suffix;
    }

    QStringList bibles;
    TFileManager::GetBibleModules(bibles);
    EXPECT_EQ(bibles, (QStringList{prog("Bibles/kjv.ont"), prog("Bibles/lxx.OT")}));

    // Two files have this name when case is ignored; the first in sorted order wins, the one under
    // "a/". The next lookups show that the whole file name must match: "layouts.qvm" is just an
    // ending, and a name with a folder in front finds nothing.
    EXPECT_EQ(TFileManager::GetFilePath(QStringLiteral("DEFAULT.layouts.QVM")), prog("a/Default.Layouts.qvm"));
    EXPECT_EQ(TFileManager::GetFilePath(QStringLiteral("kjv.ont")), prog("Bibles/kjv.ont"));
    EXPECT_EQ(TFileManager::GetFilePath(QStringLiteral("layouts.qvm")), QString());
    EXPECT_EQ(TFileManager::GetFilePath(QStringLiteral("Bibles/kjv.ont")), QString());
}

TEST_F(FileRegistry, RelativePaths)
{
    const QString run = _runDir();
    // A path is shortened when it lies below the run folder. The folder itself stays as it is,
    // with or without its last slash; "prog2" merely begins with the same letters; and the
    // upper-case spelling shows that the prefix is compared with case.
    const struct {
        QString in, out;
    } cases[] = {
        {run + QStringLiteral("Bibles/kjv.ont"), QStringLiteral("Bibles/kjv.ont")},
        {run, run},
        {run.chopped(1), run.chopped(1)},
        {path("prog2/x.ont"), path("prog2/x.ont")},
        {QStringLiteral("/elsewhere/x.ont"), QStringLiteral("/elsewhere/x.ont")},
        {run.toUpper() + QStringLiteral("x.ont"), run.toUpper() + QStringLiteral("x.ont")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFileManager::toRelativePath(c.in), c.out) << c.in.toStdString();
}

TEST_F(FileRegistry, AddingAFolderLater)
{
    qvFileManagerInitialize();
    touch(path("later/Bibles/new.ont"));
    touch(path("later/Templates/skip.ont"));
    TFileManager::AddPathToKnownFilePaths(path("later"));
    EXPECT_TRUE(known(path("later/Bibles/new.ont")));
    EXPECT_FALSE(known(path("later/Templates/skip.ont")));
    // Adding a folder later records its files but does not enter the folder in the list of known
    // directories.
    EXPECT_FALSE(TFileManager::GetKnownDirectories().contains(path("later") + QLatin1Char('/')));
    TFileManager::AddPathToKnownFilePaths(path("missing"));

    QStringList list{path("later/Bibles/new.ont")};
    touch(path("later/Bibles/second.ont"));
    // The list already holds new.ont, so the result shows that no duplicate is added and that the
    // "Templates" folder is skipped here as well.
    RecurseDirs(path("later"), list);
    EXPECT_EQ(list, (QStringList{path("later/Bibles/new.ont"), path("later/Bibles/second.ont")}));
}

TEST_F(FileRegistry, WritePermissionRestoredOnModulesButNotThroughLinks)
{
    const QString mod = prog("Books/locked.qvm");
    const QString other = prog("Books/locked.ont");
    const QString target = path("outside/target.qvm");
    touch(mod);
    touch(other);
    touch(target);
    link(target, prog("Books/linked.qvm"));
    for (const QString& f : {mod, other, target})
        ASSERT_TRUE(QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    qvFileManagerInitialize();
    // The scan gives the owner write permission back on the ".qvm" file and keeps its group-read
    // bit. The ".ont" file is left alone, and so is the target of the link, which lies outside the
    // scanned folders.
    EXPECT_TRUE(QFileInfo(mod).permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo(other).permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo(target).permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(QFileInfo(mod).permissions() & QFileDevice::ReadGroup);
}

// A folder nobody can create files in, not even the super-user: one below a
// regular file.
TEST_F(FileRegistry, ModulesInReadOnlyFoldersAreDisabledAndAnnouncedOnce)
{
    touch(path("blocker"));
    const QString ro = path("blocker/mods/");
    QStringList modules;
    // None of these files exists; the registry is given their names, and the check turns on
    // whether their folder can be written to.
    for (int i = 1; i <= 8; ++i)
        modules << ro + QStringLiteral("m%1.qvm").arg(i);
    const QString db = ro + QStringLiteral("greek.qvdb");
    const QString bible = ro + QStringLiteral("kjv.ont");
    const QString writable = prog("ok.qvm");
    touch(writable);

    // What a start does once the scan has found these files.
    auto start = [&](const QStringList& extra) {
        // Finalizing plays the end of the previous run. The stored disabled.modules value survives
        // it in iniFile, and that is what a later start can be compared with.
        qvFileManagerFinalize();
        for (const QString& f : modules + extra + QStringList{db, bible, writable})
            TFileManager::AddFileToKnownFiles(f);
        CheckForReadonlyModule();
    };

    start({});
    // Eight modules and the database make nine; the Bible text is not disabled. Sorted, greek.qvdb
    // comes first, so the message lists it with m1 to m5, and m6 to m8 are covered by the "more"
    // line.
    QStringList disabled = modules + QStringList{db};
    std::sort(disabled.begin(), disabled.end());
    EXPECT_EQ(TFileManager::GetDisabledFiles(), disabled);
    EXPECT_TRUE(known(bible));
    EXPECT_TRUE(known(writable));
    for (const QString& f : disabled)
        EXPECT_FALSE(known(f)) << f.toStdString();
    EXPECT_EQ(iniFile->ReadString(QStringLiteral("general"), QStringLiteral("disabled.modules"), QString()),
              disabled.join(QLatin1Char('|')));

    ASSERT_EQ(shown.size(), 1);
    const QString text = shown[0].text;
    EXPECT_EQ(shown[0].type & 0xF0u, unsigned(MB_ICONWARNING));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("  - ") + disabled[i] + QLatin1Char('\n'))) << i;
    for (int i = 6; i < disabled.size(); ++i)
        EXPECT_FALSE(text.contains(disabled[i])) << i;
    EXPECT_TRUE(text.contains(QStringLiteral("more disabled modules exist")));
    EXPECT_TRUE(text.contains(GetCommonModulesFolder().chopped(1)));

    // The next start with the same folder: nothing new, nothing shown.
    start({});
    EXPECT_EQ(shown.size(), 1);

    // One more module there: shown again. A "%" in a name is shown as it is.
    const QString percent = ro + QStringLiteral("100%.qvm");
    // "100%.qvm" sorts ahead of greek.qvdb and so falls within the six names listed. With it the
    // disabled files number ten.
    start({percent});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(TFileManager::GetDisabledFiles().size(), 10);
    EXPECT_TRUE(shown[1].text.contains(QStringLiteral("  - ") + percent + QLatin1Char('\n')));
}

// The whole start with a folder the scan finds but may not write to; the
// super-user may write everywhere, so this runs for other users only.
TEST_F(FileRegistry, ScannedModulesInAWriteProtectedFolderAreDisabledAtStart)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the super-user can write to every folder";
    touch(prog("Locked/a.qvm"));
    touch(prog("Locked/b.ont"));
    // Read and enter rights let the scan find the files, while the missing write right makes the
    // folder read-only.
    ASSERT_TRUE(QFile::setPermissions(prog("Locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    qvFileManagerInitialize();
    // Restored before the checks, since the scratch folder cannot be deleted while this subfolder
    // refuses changes.
    QFile::setPermissions(prog("Locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(TFileManager::GetDisabledFiles(), QStringList{prog("Locked/a.qvm")});
    EXPECT_TRUE(known(prog("Locked/b.ont")));
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(FileRegistry, FewDisabledModulesGetNoMoreLine)
{
    touch(path("blocker"));
    qvFileManagerInitialize();
    TFileManager::AddFileToKnownFiles(path("blocker/a.qvm"));
    CheckForReadonlyModule();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].text.contains(QStringLiteral("more disabled modules exist")));
    // Emptied again: the stored list is emptied and nobody is told.
    qvFileManagerFinalize();
    qvFileManagerInitialize();
    // The default "x" tells the two cases apart: a missing key would give "x", so an empty result
    // means that an empty value was stored.
    EXPECT_TRUE(iniFile->ReadString(QStringLiteral("general"), QStringLiteral("disabled.modules"), QStringLiteral("x"))
                    .isEmpty());
    EXPECT_EQ(shown.size(), 1);
}

// The ids of the fonts the application has added; removed ones have none.
QSet<int> ApplicationFontIds()
{
    QSet<int> ids;
    // Qt returns no families for an id that is not in use. Ids from 256 up are not looked at, so a
    // run must stay below that.
    for (int id = 0; id < 256; ++id)
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty())
            ids.insert(id);
    return ids;
}

TEST_F(FileRegistry, FontsBesideModulesAreAddedForTheRunAndRemovedOnce)
{
    if (!QFileInfo::exists(kFontFixture))
        GTEST_SKIP() << "no font fixture";
    QDir().mkpath(prog("Fonts"));
    ASSERT_TRUE(QFile::copy(kFontFixture, prog("Fonts/Sans.ttf")));
    // The extension makes this a known font file, but its bytes are not a font, so it must appear
    // neither in the loaded list nor among the ids.
    touch(prog("Fonts/broken.ttf"), "not a font");
    const QSet<int> before = ApplicationFontIds();

    qvFileManagerInitialize();
    TFileManager::LoadFonts();
    TFileManager::LoadFonts();  // start-up and main window: two additions
    EXPECT_EQ(TFileManager::GetLoadedFonts(), (QStringList{prog("Fonts/Sans.ttf"), prog("Fonts/Sans.ttf")}));
    EXPECT_EQ(ApplicationFontIds().size(), before.size() + 2);

    TFileManager::UnloadFonts();
    EXPECT_TRUE(TFileManager::GetLoadedFonts().isEmpty());
    EXPECT_EQ(ApplicationFontIds(), before);
    TFileManager::UnloadFonts();
    EXPECT_EQ(ApplicationFontIds(), before);
}

// The program block's fonts: added at its font step, gone at its end (the
// embedded fonts added meanwhile for the run too).
TEST_F(FileRegistry, FontsOfTheRunAreRemovedAtItsEnd)
{
    if (!QFileInfo::exists(kFontFixture))
        GTEST_SKIP() << "no font fixture";
    QDir().mkpath(prog("Fonts"));
    ASSERT_TRUE(QFile::copy(kFontFixture, prog("Fonts/Sans.ttf")));
    QFile f(kFontFixture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QSet<int> before = ApplicationFontIds();
    qvFileManagerInitialize();
    {
        // The object's lifetime is the run: constructing it loads the known fonts and leaving the
        // block removes them, which is why the scan has to come first.
        const TFontsForTheRun fonts;
        EXPECT_EQ(TFileManager::GetLoadedFonts(), QStringList{prog("Fonts/Sans.ttf")});
        ASSERT_TRUE(TFileManager::InstallEmbeddedFont(QStringLiteral("Module.ttf"), f.readAll()));
        EXPECT_EQ(ApplicationFontIds().size(), before.size() + 2);
    }
    EXPECT_TRUE(TFileManager::GetLoadedFonts().isEmpty());
    EXPECT_EQ(ApplicationFontIds(), before);
}

TEST(EmbeddedFonts, CacheFileNamesKeepOnlyTheBaseName)
{
    const QString cache = GetAppCacheFolder();
    // Both kinds of slash separate folders, and a NUL ends the name. What remains must be a real
    // name: "..ttf" is one, while ".", ".." and an empty rest are refused with an empty path.
    const struct {
        QString in;
        QString out;  // below the cache folder; empty: refused
    } cases[] = {
        {QStringLiteral("Gentium.ttf"), QStringLiteral("Gentium.ttf")},
        {QStringLiteral("../../../etc/evil.ttf"), QStringLiteral("evil.ttf")},
        {QStringLiteral("..\\..\\Windows\\Fonts\\x.ttf"), QStringLiteral("x.ttf")},
        {QStringLiteral("C:\\Fonts\\z.ttf"), QStringLiteral("z.ttf")},
        {QStringLiteral("/usr/share/fonts/y.ttf"), QStringLiteral("y.ttf")},
        {QStringLiteral("good.ttf") + QChar(0) + QStringLiteral("/../../x"), QStringLiteral("good.ttf")},
        {QStringLiteral("..ttf"), QStringLiteral("..ttf")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("fonts/.."), QString()},
        {QStringLiteral("fonts/"), QString()},
        {QStringLiteral("fonts\\"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFileManager::SafeCacheFilePath(c.in), c.out.isEmpty() ? QString() : cache + c.out)
            << c.in.toStdString();
}

TEST_F(FileRegistry, EmbeddedFontNamedWithFoldersIsWrittenUnderItsBaseNameInsideTheCache)
{
    if (!QFileInfo::exists(kFontFixture))
        GTEST_SKIP() << "no font fixture";
    QFile f(kFontFixture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray font = f.readAll();
    const QString cache = GetAppCacheFolder();
    const QSet<int> before = ApplicationFontIds();
    qvFileManagerInitialize();

    // A name that climbs out of the cache lands in it.
    ASSERT_TRUE(TFileManager::InstallEmbeddedFont(QStringLiteral("../../../escape.ttf"), font));
    EXPECT_EQ(qvtest::ReadAll(cache + QStringLiteral("escape.ttf")), font);
    // Climbs from the cache folder towards the scratch root and checks that no folder on the way
    // received the file.
    for (QDir up(cache); up.cdUp() && up.absolutePath().startsWith(root.path());)
        EXPECT_FALSE(QFileInfo::exists(up.filePath(QStringLiteral("escape.ttf")))) << up.path().toStdString();
    EXPECT_EQ(TFileManager::GetLoadedFonts(), QStringList{cache + QStringLiteral("escape.ttf")});

    // A file already there is used as it is.
    ASSERT_TRUE(TFileManager::InstallEmbeddedFont(QStringLiteral("escape.ttf"), "other bytes", false));
    EXPECT_EQ(qvtest::ReadAll(cache + QStringLiteral("escape.ttf")), font);
    EXPECT_EQ(TFileManager::GetLoadedFonts().size(), 1);

    // Nothing is written through a link planted in the cache, nor for a name
    // that reduces to nothing, nor for bytes that are no font.
    link(path("planted-target.ttf"), cache + QStringLiteral("planted.ttf"));
    EXPECT_FALSE(TFileManager::InstallEmbeddedFont(QStringLiteral("planted.ttf"), font));
    EXPECT_FALSE(QFileInfo::exists(path("planted-target.ttf")));
    EXPECT_FALSE(TFileManager::InstallEmbeddedFont(QStringLiteral("sub/.."), font));
    EXPECT_FALSE(TFileManager::InstallEmbeddedFont(QStringLiteral("junk.ttf"), "junk"));
    EXPECT_EQ(ApplicationFontIds().size(), before.size() + 2);

    // Each uninstall removes one addition; the listed one leaves the list.
    TFileManager::UninstallEmbeddedFont(QStringLiteral("escape.ttf"));
    // This name reduces to the same cache file, so it removes the second of the two additions; the
    // third call below finds nothing left to remove.
    TFileManager::UninstallEmbeddedFont(QStringLiteral("../escape.ttf"));
    EXPECT_EQ(ApplicationFontIds(), before);
    EXPECT_TRUE(TFileManager::GetLoadedFonts().isEmpty());
    TFileManager::UninstallEmbeddedFont(QStringLiteral("escape.ttf"));
    EXPECT_EQ(ApplicationFontIds(), before);
    const QStringList leftovers = QDir(cache).entryList({QStringLiteral(".qvfont-*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
