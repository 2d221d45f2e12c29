// Installing module files under a scratch home and temporary folder: where
// each kind goes, how files and archives are listed, the replace questions,
// the install list and what is refused.
#include "qvInstallModules.h"

#include "qvConst.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"
#include "qvTestZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A SQLite book module with the config type given (none when below 0).
void InstWriteBook(const QString& path, int type)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QByteArray sql = "create table config(name text, value text);";
    if (type >= 0)
        sql += "insert into config values('type', '" + QByteArray::number(type) + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void InstWrite(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    qvtest::WriteAll(path, data);
}

QString InstNote(const char* key, const QString& arg = {})
{
    return GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(key)), {arg});
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"tmp"_s, u"picked"_s});
        tmp = std::make_unique<qvtest::TEnvGuard>("TMPDIR", Path(u"tmp"_s));
        mods = GetCommonModulesFolder();
        prompts = std::make_unique<TScopedPromptService>(TPromptService{[this](const TPromptRequest& r) -> int {
            asked.append(r.text);
            if ((r.type & 0xF) == MB_OK)
                return IDOK;
            return answers.isEmpty() ? IDNO : answers.takeFirst();
        }});
        // The fixtures' modules are stand-ins, not whole modules: whether a
        // file opens as one has its own tests below.
        inst.ModuleCheck = {};
    }
    void TearDown() override
    {
        prompts.reset();
        tmp.reset();
        ResetFolderCache();
    }
    QString Path(const QString& rel) const { return root.filePath(rel); }
    QString Picked(const QString& name, const QByteArray& data = "new")
    {
        InstWrite(Path(u"picked/"_s + name), data);
        return Path(u"picked/"_s + name);
    }
    QStringList TempFolders() const
    {
        return QDir(Path(u"tmp"_s)).entryList({u"qvinstmod_*"_s}, QDir::Dirs);
    }

    QTemporaryDir root;
    std::unique_ptr<qvtest::TEnvGuard> tmp;
    std::unique_ptr<TScopedPromptService> prompts;
    QString mods;
    QStringList asked;
    QList<int> answers;
    TModuleInstaller inst;
};

TEST_F(Installer, EachKindOfFileHasItsFolder)
{
    const QString known = Path(u"elsewhere/instknown.cmt.qvm"_s);
    InstWrite(known, "old");
    TFileManager::AddFileToKnownFiles(known);
    const struct {
        QString name;
        int book;  // -3: no file, -2: not SQLite, -1: no type, else the config type
        QString folderBefore;
        QString target;
        QString folderMade;
    } cases[] = {
        {u"new.ont"_s, -3, {}, u"Bibles/new.ont"_s, u"Bibles"_s},
        {u"instknown.cmt.qvm"_s, 2, {}, known, {}},
        {u"quorvel"_s, -3, {}, u"quorvel"_s, {}},
        {u"francais.lng"_s, -3, {}, u"francais.lng"_s, {}},
        {u"readme.txt"_s, -3, {}, u"readme.txt"_s, {}},
        {u"sqlite3.64.dll"_s, -3, {}, u"sqlite3.64.dll"_s, {}},
        {u"help.chm"_s, -3, {}, u"help.chm"_s, {}},
        {u"dark.skn"_s, -3, {}, u"Skins/dark.skn"_s, u"Skins"_s},
        {u"hueloomery"_s, -3, {}, u"Skins/hueloomery"_s, u"Skins"_s},
        {u"en_GB.dic"_s, -3, {}, u"Spelling/en_GB.dic"_s, u"Spelling"_s},
        {u"en_GB.aff"_s, -3, {}, u"Spelling/en_GB.aff"_s, u"Spelling"_s},
        {u"paper.jpeg"_s, -3, {}, u"Backgrounds/paper.jpeg"_s, u"Backgrounds"_s},
        {u"heb.qvdb"_s, -3, {}, u"BiblicalLngDatabases/heb.qvdb"_s, u"BiblicalLngDatabases"_s},
        {u"notes.cmt.qvm"_s, 2, {}, u"Books/notes.cmt.qvm"_s, u"Books"_s},
        {u"notes.cmt.qvm"_s, 2, u"Commentaries"_s, u"Commentaries/notes.cmt.qvm"_s, {}},
        {u"plan.rdp.qvm"_s, 5, {}, u"Books/plan.rdp.qvm"_s, u"Books"_s},
        {u"plan.rdp.qvm"_s, 5, u"Reading Plans"_s, u"Reading Plans/plan.rdp.qvm"_s, {}},
        {u"plan.rdp.qvm"_s, 5, u"Commentaries"_s, u"Books/plan.rdp.qvm"_s, u"Books"_s},
        {u"words.dct.qvm"_s, 1, u"Commentaries"_s, u"Books/words.dct.qvm"_s, u"Books"_s},
        {u"untyped.qvm"_s, -1, {}, u"Books/untyped.qvm"_s, u"Books"_s},
        {u"broken.qvm"_s, -2, {}, u"Books/broken.qvm"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        for (const QString& f : QDir(mods).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (f != u"Cache"_s)
                QDir(mods + f).removeRecursively();
        if (!c.folderBefore.isEmpty())
            QDir().mkpath(mods + c.folderBefore);
        const QString file = Path(u"picked/"_s + c.name);
        QFile::remove(file);
        if (c.book == -2)
            InstWrite(file, "not a database at all, just text");
        else if (c.book >= -1)
            InstWriteBook(file, c.book);
        EXPECT_EQ(FindBestPathForModule(c.name, mods, file), c.target);
        if (!c.folderMade.isEmpty()) {
            EXPECT_TRUE(QFileInfo(mods + c.folderMade).isDir());
        }
        if (c.book == -2) {
            EXPECT_FALSE(QFileInfo::exists(mods + u"Books"_s));  // nothing made for an unreadable book
        }
    }
}

TEST_F(Installer, FilesAndArchivesAreListedAsEntries)
{
    const QString mixed = Path(u"mixed.zip"_s);
    qvtest::WriteZip(mixed, {{u"kjv.ont"_s, "bible"},
                         {u"kjv.ont.pre.idx"_s, "idx"},
                         {u"Fonts/greek.ttf"_s, "font"},
                         {u"Bibles/web.ont"_s, "bible"},
                         {u"sub/en.dic"_s, "dic"},
                         {u"sub/en.aff"_s, "aff"},
                         {u"upper.DIC"_s, "dic"},
                         {u"lone.dic"_s, "dic"},
                         {u"quorvel"_s, "program"}});
    const QString empty1 = Path(u"empty1.zip"_s), empty2 = Path(u"empty2.zip"_s), empty3 = Path(u"empty3.zip"_s);
    for (const QString& z : {empty1, empty2, empty3})
        qvtest::WriteZip(z, {{u"readme.doc"_s, "doc"}});
    const QString plain = Picked(u"instplain.ont"_s), inUse = Picked(u"instinuse.ont"_s);
    TFileManager::AddFileToKnownFiles(inUse);
    const QString junk = Picked(u"junk.bin"_s, "\x01\x02 no archive");
    const struct {
        QStringList files;
        TInstallOrigin origin;
        QStringList captions;
        QStringList notices;
    } cases[] = {
        {{mixed},
         TInstallOrigin::Picked,
         {u"kjv.ont"_s, u"Bibles/web.ont"_s, u"quorvel"_s, u"Spelling diciontary (sub/en.dic)"_s},
         {InstNote("rc_instmod_noaffspellfile", mixed)}},
        {{mixed},
         TInstallOrigin::Downloaded,
         {u"kjv.ont"_s, u"Bibles/web.ont"_s, u"Spelling diciontary (sub/en.dic)"_s},
         {InstNote("rc_instmod_noaffspellfile", mixed)}},
        {{plain, plain, plain.chopped(3) + u"ONT"_s, inUse}, TInstallOrigin::Picked, {plain},
         {InstNote("rc_instmod_inuse", inUse)}},
        {{Picked(u"quorvel"_s)}, TInstallOrigin::Downloaded, {}, {}},
        {{empty1, junk, empty2, empty3},
         TInstallOrigin::Picked,
         {},
         {InstNote("rc_instmod_nomodsinarch", empty1), InstNote("rc_instmod_unknowntype", junk),
          InstNote("rc_instmod_nomodsinarch_more")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(u' ').toStdString());
        asked.clear();
        QList<TInstallItem> items;
        inst.ListFiles(c.files, c.origin, items);
        QStringList captions;
        for (const TInstallItem& i : items) {
            captions.append(i.Caption);
            EXPECT_EQ(i.Origin, c.origin);
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(asked, c.notices);
    }

    QList<TInstallItem> items;
    inst.ListFiles({mixed}, TInstallOrigin::Picked, items);
    ASSERT_EQ(items.size(), 4);
    const TExtractInfo& kjv = *items[0].Extract;
    EXPECT_EQ(kjv.ArchivePath, mixed);
    EXPECT_EQ(kjv.PreIdxPath, u"kjv.ont.pre.idx"_s);
    EXPECT_EQ(kjv.PreIdx3Path, QString());
    EXPECT_EQ(kjv.Fonts, QStringList{u"Fonts/greek.ttf"_s});
    EXPECT_EQ(items[1].Extract->PreIdxPath, QString());
    EXPECT_EQ(items[3].Extract->ItemPath, u"sub/en.dic"_s);
    EXPECT_EQ(items[3].Extract->SpellAffPath, u"sub/en.aff"_s);
}

// Entries of one installation: what lands where, what waits in the list.
TEST_F(Installer, YesToAllAsksOnceAndTheListKeepsItsFormat)
{
    QDir().mkpath(mods + u"Bibles"_s);
    InstWrite(mods + u"Bibles/insta.ont"_s, "old a");
    InstWrite(mods + u"Bibles/instb.ont"_s, "old b");
    const QString zip = Path(u"pack.zip"_s);
    qvtest::WriteZip(zip, {{u"instc.ont"_s, "new c"}, {u"instc.ont.pre.idx"_s, "idx c"}, {u"Fonts/instf.ttf"_s, "font"}});
    QList<TInstallItem> items;
    inst.ListFiles({Picked(u"insta.ont"_s, "new a"), Picked(u"instb.ont"_s, "new b"), zip}, TInstallOrigin::Picked,
                   items);
    ASSERT_EQ(items.size(), 3);
    // A line left by an earlier installation stays in front.
    const QString earlierSrc = Path(u"tmp/qvinstmod_earlier/x.ont"_s);
    InstWrite(earlierSrc, "x");
    const QString earlier = mods + u"Bibles/x.ont="_s + earlierSrc;
    ASSERT_TRUE(WriteInstallList({earlier}));

    answers = {IDYESTOALL};
    const TInstallResult r = inst.InstallItems(items, false);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(r.Count, 3);
    EXPECT_TRUE(r.NeedReplace);
    EXPECT_FALSE(r.DoReplaceExternally);
    EXPECT_EQ(qvtest::ReadAll(mods + u"Bibles/insta.ont"_s), "old a");  // waits for the next start
    EXPECT_EQ(qvtest::ReadAll(mods + u"Bibles/instc.ont"_s), "new c");
    EXPECT_EQ(qvtest::ReadAll(GetAppCacheFolder() + u"instc.ont.pre.idx"_s), "idx c");
    EXPECT_EQ(qvtest::ReadAll(GetAppCacheFolder() + u"instf.ttf"_s), "font");
    EXPECT_EQ(TempFolders().size(), 3);  // the earlier line's and the two waiting copies
    EXPECT_EQ(QFileInfo(mods + u"Bibles/instc.ont"_s).permissions() & QFileDevice::WriteOther, 0);

    const QByteArray list = qvtest::ReadAll(InstallListPath());
    ASSERT_TRUE(list.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(list.mid(3)).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], earlier);
    EXPECT_TRUE(lines[3].isEmpty());
    for (int i : {1, 2}) {
        const QString source = lines[i].section(u'=', 1);
        EXPECT_TRUE(lines[i].startsWith(mods + (i == 1 ? u"Bibles/insta.ont="_s : u"Bibles/instb.ont="_s)));
        // A private copy of the picked file, not the file itself.
        EXPECT_TRUE(source.startsWith(Path(u"tmp/qvinstmod_"_s))) << source.toStdString();
        EXPECT_EQ(qvtest::ReadAll(source), i == 1 ? "new a" : "new b");
    }

    // Without questions nothing is asked; the list is written again as it was.
    asked.clear();
    const TInstallResult quiet = inst.InstallItems({items[0]}, true);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(quiet.Count, 1);
    EXPECT_EQ(QString::fromUtf8(qvtest::ReadAll(InstallListPath()).mid(3)).split(u"\r\n"_s).size(), 5);
}

TEST_F(Installer, ProgramFilesComeOnlyFromPickedFilesAndAlwaysAsk)
{
    const QString program = Picked(u"quorvel"_s, "program");
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    TInstallItem item{program, program, std::nullopt, TInstallOrigin::Downloaded, true};
    QString oldFile, newFile;
    bool external = false;
    EXPECT_FALSE(inst.InstallEntry(item, oldFile, external, newFile));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(oldFile.isEmpty());

    item.Origin = TInstallOrigin::Picked;
    answers = {IDYES};
    const TInstallResult r = inst.InstallItems({item}, true);
    const QString target = _runDir() + running;
    EXPECT_EQ(asked, QStringList{GlobalUtils::FormatSafe(_rcw(u"rc_instmod_targetexists_quorvel"_s),
                                                         {target, target, u".backup"_s})});
    EXPECT_EQ(r.Count, 1);
    EXPECT_TRUE(r.DoReplaceExternally);
    EXPECT_EQ(inst.UpdateFileName(), running);
    EXPECT_TRUE(QString::fromUtf8(qvtest::ReadAll(InstallListPath())).contains(_runDir() + running + u'='));
    EXPECT_FALSE(QFileInfo::exists(_runDir() + running));
}

// A picked program file waits in the list and still runs once the next
// start has put it in place.
TEST_F(Installer, AProgramFileStaysRunnableThroughTheStartUpPass)
{
    const QString zip = Path(u"skins.zip"_s);
    qvtest::WriteZip(zip, {{u"hueloomery"_s, "editor"}});
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const struct {
        QString file, target;
        QByteArray data;
    } cases[] = {
        {Picked(u"quorvel"_s, "program"), _runDir() + running, "program"},
        {zip, _runDir() + u"Skins/hueloomery"_s, "editor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QList<TInstallItem> items;
        inst.ListFiles({c.file}, TInstallOrigin::Picked, items);
        ASSERT_EQ(items.size(), 1);
        answers = {IDYES};
        EXPECT_EQ(inst.InstallItems(items, true).Count, 1);
        InstallModulesFromTempFolder();
        EXPECT_EQ(qvtest::ReadAll(c.target), c.data);
        const QFileDevice::Permissions mode = QFile::permissions(c.target);
        EXPECT_TRUE(mode.testFlags(QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        EXPECT_FALSE(mode & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
        EXPECT_FALSE(QFileInfo::exists(InstallListPath()));
    }
}

TEST_F(Installer, AWrongPasswordAtListingMayBeRetyped)
{
    const QString zip = Path(u"listlock.zip"_s);
    qvtest::WriteZip(zip, {{u"instlock.ont"_s, "bible"}}, "right");
    QStringList typed;
    inst.AskPassword = [&](const QString&, QString& password) {
        password = typed.isEmpty() ? QString() : typed.takeFirst();
        return !password.isEmpty();
    };
    // No after a wrong one ends the file without calling it unknown, and the
    // wrong password is not kept: the next listing asks again. A cancelled
    // password box ends it without a word.
    const QStringList retry{InstNote("rc_instmod_extractretry", zip)};
    const struct {
        QStringList typed;
        int answer;
        QStringList captions;
        QStringList notes;
    } cases[] = {
        {{}, IDNO, {}, {}},
        {{u"wrong"_s}, IDNO, {}, retry},
        {{u"wrong"_s, u"right"_s}, IDYES, {u"instlock.ont"_s}, retry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.join(u' ').toStdString());
        asked.clear();
        typed = c.typed;
        answers = {c.answer};
        QList<TInstallItem> items;
        inst.ListFiles({zip}, TInstallOrigin::Picked, items);
        QStringList captions;
        for (const TInstallItem& i : items)
            captions.append(i.Caption);
        EXPECT_EQ(captions, c.captions);
        EXPECT_TRUE(typed.isEmpty());
        EXPECT_EQ(asked, c.notes);
    }
}

// All that one installation unpacks from an archive counts against one
// bound, and its fonts are unpacked once, not once per entry.
TEST_F(Installer, OneArchiveSharesOneSizeBound)
{
    const QString zip = Path(u"bound.zip"_s);
    qvtest::WriteZip(zip, {{u"instsa.ont"_s, QByteArray(30, 'a')},
                       {u"instsb.ont"_s, QByteArray(30, 'b')},
                       {u"instsc.ont"_s, QByteArray(30, 'c')},
                       {u"Fonts/instsf.ttf"_s, QByteArray(10, 'f')}});
    QList<TInstallItem> items;
    inst.ListFiles({zip}, TInstallOrigin::Picked, items);
    ASSERT_EQ(items.size(), 3);
    const struct {
        qint64 bound;
        bool lastInstalled;
    } cases[] = {{100, true}, {99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        asked.clear();
        inst.Limits = {c.bound, c.bound, 0};
        inst.InstallDir = Path(u"mods"_s + QString::number(c.bound));
        EXPECT_EQ(inst.InstallItems(items, true).Count, c.lastInstalled ? 3 : 2);
        EXPECT_EQ(QFileInfo::exists(inst.InstallDir + u"/Bibles/instsc.ont"_s), c.lastInstalled);
        EXPECT_EQ(asked, c.lastInstalled ? QStringList() : QStringList{InstNote("rc_instmod_extractfail",
                                                                                u"instsc.ont"_s)});
    }
    EXPECT_EQ(qvtest::ReadAll(GetAppCacheFolder() + u"instsf.ttf"_s), QByteArray(10, 'f'));
}

TEST_F(Installer, ListLinesOutsideOurFoldersAreNotWritten)
{
    const QString source = Path(u"tmp/qvinstmod_ok/m.qvm"_s);
    InstWrite(source, "m");
    const struct {
        QString target, source;
        bool taken;
    } cases[] = {
        {u"/etc/x"_s, u"/tmp/y"_s, false},
        {u"/etc/x"_s, source, false},
        {mods + u"Books/m.qvm"_s, Picked(u"m.qvm"_s), false},
        {mods + u"Books/../../../escape.qvm"_s, source, false},
        {mods + u"Books/a=b.qvm"_s, source, false},
        {mods + u"Books/m.qvm\r\n/etc/x"_s, source, false},
        {mods + u"Books/m.qvm"_s, source, true},
        {_runDir() + u"english.lng"_s, source, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.target + u'=' + c.source).toStdString());
        QStringList lines{u"kept"_s};
        EXPECT_EQ(AddInstallListLine(lines, c.target, c.source), c.taken);
        EXPECT_EQ(lines.size(), c.taken ? 2 : 1);
    }

    // A known copy outside those folders cannot wait for the next start.
    const QString known = Path(u"elsewhere/instfar.ont"_s);
    InstWrite(known, "old");
    TFileManager::AddFileToKnownFiles(known);
    const QString picked = Picked(u"instfar.ont"_s);
    answers = {IDYES};
    const TInstallResult r = inst.InstallItems({{picked, picked, std::nullopt, TInstallOrigin::Picked, true}}, false);
    EXPECT_EQ(r.Count, 0);
    EXPECT_FALSE(r.NeedReplace);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], InstNote("rc_instmod_copyfailed", u"instfar.ont"_s));
    EXPECT_EQ(qvtest::ReadAll(known), "old");
    EXPECT_EQ(TempFolders(), QStringList{u"qvinstmod_ok"_s});

    // Once that folder is one of the reader's module paths, the copy waits
    // there like any other.
    iniFile = std::make_unique<TqVMemIniFileEx>(Path(u"config.ini"_s));
    iniFile->WriteString(u"general"_s, u"module.root.paths"_s, u"\""_s + Path(u"elsewhere"_s) + u"\";x"_s);
    answers = {IDYES};
    const TInstallResult queued =
        inst.InstallItems({{picked, picked, std::nullopt, TInstallOrigin::Picked, true}}, false);
    iniFile.reset();
    EXPECT_EQ(queued.Count, 1);
    EXPECT_TRUE(queued.NeedReplace);
    EXPECT_TRUE(QString::fromUtf8(qvtest::ReadAll(InstallListPath())).contains(known + u'='));
}

TEST_F(Installer, AFailedExtractionKeepsTheOldFileAndAWrongPasswordMayBeRetyped)
{
    QDir().mkpath(mods + u"Bibles"_s);
    InstWrite(mods + u"Bibles/instk.ont"_s, "old");
    const QString zip = Path(u"locked.zip"_s);
    qvtest::WriteZip(zip, {{u"Bibles/instk.ont"_s, "new"}}, "right");
    QStringList typed;
    inst.AskPassword = [&](const QString&, QString& password) {
        password = typed.isEmpty() ? QString() : typed.takeFirst();
        return !password.isEmpty();
    };
    TExtractInfo info;
    info.ArchivePath = zip;
    info.ItemPath = u"Bibles/instk.ont"_s;
    info.TargetPath = info.ItemPath;
    info.CLS = ARCHIVE_FORMAT_ZIP;
    const TInstallItem item{info.TargetPath, zip, info, TInstallOrigin::Picked, true};
    QString oldFile, newFile;
    bool external = false;

    // A wrong password, then No to another try: the old file stays.
    typed = {u"wrong"_s};
    answers = {IDNO};
    EXPECT_FALSE(inst.InstallEntry(item, oldFile, external, newFile));
    EXPECT_EQ(asked, QStringList({InstNote("rc_instmod_extractretry", info.ItemPath),
                                  InstNote("rc_instmod_extractfail", info.ItemPath)}));
    EXPECT_EQ(qvtest::ReadAll(mods + u"Bibles/instk.ont"_s), "old");
    EXPECT_TRUE(TempFolders().isEmpty());

    // A wrong password, then Yes: it is asked again, and the right one goes on
    // to the replace question.
    asked.clear();
    typed = {u"wrong"_s, u"right"_s};
    answers = {IDYES, IDYES};
    EXPECT_TRUE(inst.InstallEntry(item, oldFile, external, newFile));
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(oldFile, mods + u"Bibles/instk.ont"_s);
    EXPECT_EQ(qvtest::ReadAll(newFile), "new");
    EXPECT_EQ(TempFolders().size(), 1);

    // An entry the archive does not hold: the extraction fails, nothing is asked.
    asked.clear();
    const QString open = Path(u"open.zip"_s);
    qvtest::WriteZip(open, {{u"Bibles/instk.ont"_s, "new"}});
    TInstallItem missing = item;
    missing.FilePath = open;
    missing.Extract->ArchivePath = open;
    missing.Extract->ItemPath = u"Bibles/missing.ont"_s;
    EXPECT_FALSE(inst.InstallEntry(missing, oldFile, external, newFile));
    EXPECT_EQ(asked, QStringList{InstNote("rc_instmod_extractfail", u"Bibles/missing.ont"_s)});
    EXPECT_EQ(qvtest::ReadAll(mods + u"Bibles/instk.ont"_s), "old");
}

// A dictionary goes to the spelling folder with its ".aff" beside it; an
// existing one is replaced at the next start without a question.
TEST_F(Installer, ASpellingDictionaryTakesItsAffixFileAlong)
{
    const QString zip = Path(u"spell.zip"_s);
    qvtest::WriteZip(zip, {{u"instsp.dic"_s, "dic"},
                       {u"instsp.aff"_s, "aff"},
                       {u"instsq.dic"_s, "dic"},
                       {u"instsq.aff"_s, "aff"}});
    InstWrite(mods + u"Spelling/instsq.dic"_s, "old dic");
    QList<TInstallItem> items;
    inst.ListFiles({zip}, TInstallOrigin::Picked, items);
    ASSERT_EQ(items.size(), 2);
    const TInstallResult r = inst.InstallItems(items, false);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(qvtest::ReadAll(mods + u"Spelling/instsp.dic"_s), "dic");
    EXPECT_EQ(qvtest::ReadAll(mods + u"Spelling/instsp.aff"_s), "aff");
    EXPECT_EQ(qvtest::ReadAll(mods + u"Spelling/instsq.dic"_s), "old dic");
    EXPECT_EQ(qvtest::ReadAll(mods + u"Spelling/instsq.aff"_s), "aff");
    EXPECT_TRUE(QString::fromUtf8(qvtest::ReadAll(InstallListPath())).contains(mods + u"Spelling/instsq.dic="_s));
}

// Nothing from outside takes the place of the reader's own work: not under
// its name, another letter case or a folder inside the archive, not a module
// the reader made under any name, not a plan the reader ticked; not now and
// not at the next start. The reader is told which entries were refused.
TEST_F(Installer, TheReadersOwnFilesAreNeverReplaced)
{
    const QString data = GetUserDataFolder();
    const auto own = [&](const QString& rel, const QByteArray& sql = {}) {
        const QString file = data + rel;
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (sql.isEmpty()) {
            InstWrite(file, "mine " + rel.toUtf8());
        } else {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        TFileManager::AddFileToKnownFiles(file);
        return file;
    };
    const QStringList mine{
        own(u"my.bhls.qvm"_s),
        own(u"my.lyts.qvm"_s),
        own(u"my.vsls.qvm"_s),
        own(u"my.xrefs.qvm"_s),
        own(u"Commentaries/Verse-notes.cmt.qvm"_s),
        own(u"Books/Subject-notes.gbk.qvm"_s),
        own(u"customdct.txt"_s),
        own(u"Books/Sermons.cmt.qvm"_s, "create table config(name text, value text);"
                                        "insert into config values('type', '2'), ('user', '1');"),
        own(u"Reading Plans/Year.rdp.qvm"_s, "create table config(name text, value text);"
                                             "insert into config values('type', '5');"
                                             "create table instance(id integer primary key, status, sid);"
                                             "insert into instance(status, sid) values(1, 1);"),
        // The flag in another letter case, as the program reads it too.
        own(u"Books/Study.cmt.qvm"_s, "create table config(name text, value text);"
                                      "insert into config values('type', '2'), ('User', '1');"),
        // A file another program holds while the installer asks: taken for
        // the reader's, not replaced.
        own(u"Books/Held.cmt.qvm"_s, "create table config(name text, value text);"
                                     "insert into config values('type', '2'), ('user', '1');"),
    };
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(mine.last()).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    QList<QByteArray> before;
    for (const QString& f : mine)
        before.append(qvtest::ReadAll(f));
    const QStringList entries{u"my.bhls.qvm"_s,          u"MY.LYTS.QVM"_s,         u"Bibles/my.vsls.qvm"_s,
                              u"my.xrefs.qvm"_s,         u"Commentaries/Verse-notes.cmt.qvm"_s,
                              u"subject-notes.GBK.qvm"_s, u"customdct.txt"_s,       u"Sermons.cmt.qvm"_s,
                              u"Year.rdp.qvm"_s,         u"Study.cmt.qvm"_s,       u"Held.cmt.qvm"_s};
    QList<std::pair<QString, QByteArray>> files;
    for (const QString& e : entries)
        files.append({e, "from the catalogue"});
    files.append({u"instfine.ont"_s, "bible"});
    const QString zip = Path(u"catalogue.zip"_s);
    qvtest::WriteZip(zip, files);
    const QString picked = Picked(u"Verse-notes.cmt.qvm"_s);
    QList<TInstallItem> items;
    inst.ListFiles({zip, picked}, TInstallOrigin::Downloaded, items);
    ASSERT_EQ(items.size(), entries.size() + 2);

    const TInstallResult r = inst.InstallItems(items, true);
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    InstallModulesFromTempFolder();  // the next start

    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(qvtest::ReadAll(mods + u"Bibles/instfine.ont"_s), "bible");
    for (qsizetype i = 0; i < mine.size(); ++i)
        EXPECT_EQ(qvtest::ReadAll(mine[i]), before[i]) << mine[i].toStdString();
    EXPECT_FALSE(QFileInfo::exists(mods + u"Bibles/my.vsls.qvm"_s));
    EXPECT_EQ(asked, QStringList{InstNote("rc_instmod_ownfiles", (entries + QStringList{picked}).join(u'\r'))});
    EXPECT_TRUE(TempFolders().isEmpty());
}

// A reading plan of one session, not read, written at path with the config
// rows given.
void InstWritePlan(const QString& path, const QList<std::pair<QString, QString>>& config)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "pragma synchronous=off;"
                           "create table config(name text, value text);"
                           "create table sessions(id integer primary key, sid integer, itemorder integer, url text);"
                           "create table instance(id integer primary key, sid integer, status text);"
                           "insert into sessions(sid, itemorder, url) values(1, 1, '1.1.1');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (const auto& [name, value] : config) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "insert into config(name, value) values(?, ?)", -1, &st, nullptr), SQLITE_OK);
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    EXPECT_EQ(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A config value of a module file; empty when absent.
QString InstConfig(const QString& path, const char* name)
{
    sqlite3* db = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select value from config where name = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// A plan in the reader's folder is replaced only by a copy of itself (the
// same id) and only when the reader did not make it: one the wizard marked
// as the reader's, one it made before it marked them (an id of its own, so
// no copy of it can come from outside), and one that a file of another kind
// would replace are refused and named, now and at the next start; a newer
// version of a published plan or a template goes in.
TEST_F(Installer, AReadingPlanIsReplacedOnlyByACopyOfItself)
{
    using TRows = QList<std::pair<QString, QString>>;
    struct Case {
        const char* file;
        TRows old;
        TRows incoming;
        bool replaced;
    };
    const auto plan = [](const char* id, TRows more = {}) {
        return TRows{{u"type"_s, u"5"_s}, {u"id"_s, QString::fromLatin1(id)}} + more;
    };
    const Case cases[] = {
        {"Made.rdp.qvm", plan("5E0C1A2B3C4D5E6F708192A3B4C5D6E7", {{u"user"_s, u"1"_s}}),
         plan("5E0C1A2B3C4D5E6F708192A3B4C5D6E7"), false},
        {"Older.rdp.qvm", plan("0F1E2D3C4B5A69788796A5B4C3D2E1F0", {{u"user"_s, u"0"_s}}),
         plan("YEAR", {{u"user"_s, u"0"_s}}), false},
        {"Other.rdp.qvm", plan("Other"), TRows{{u"type"_s, u"2"_s}, {u"id"_s, u"Other"_s}}, false},
        {"Published.rdp.qvm", plan("Bible-in-a-Year", {{u"user"_s, u"0"_s}}),
         plan("BIBLE-IN-A-YEAR", {{u"user"_s, u"0"_s}, {u"version.minor"_s, u"1"_s}}), true},
        {"Template.rdp.qvm", plan("T1", {{u"template"_s, u"1"_s}}), plan("T2", {{u"template"_s, u"1"_s}}), true},
    };
    const QString data = GetUserDataFolder();
    QList<std::pair<QString, QByteArray>> files;
    QStringList refused;
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        InstWritePlan(data + u"Reading Plans/"_s + file, c.old);
        TFileManager::AddFileToKnownFiles(data + u"Reading Plans/"_s + file);
        InstWritePlan(Path(u"staged/"_s + file), c.incoming);
        files.append({file, qvtest::ReadAll(Path(u"staged/"_s + file))});
        if (!c.replaced)
            refused.append(file);
    }
    const QString zip = Path(u"plans.zip"_s);
    qvtest::WriteZip(zip, files);
    QList<TInstallItem> items;
    inst.ListFiles({zip}, TInstallOrigin::Downloaded, items);
    ASSERT_EQ(items.size(), qsizetype(std::size(cases)));

    const TInstallResult r = inst.InstallItems(items, true);
    InstallModulesFromTempFolder(QString(), kInstallListLockWaitMs, HoldsReadersWork);  // the next start

    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(asked, QStringList{InstNote("rc_instmod_ownfiles", refused.join(u'\r'))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TRows& now = c.replaced ? c.incoming : c.old;
        EXPECT_EQ(InstConfig(data + u"Reading Plans/"_s + QString::fromLatin1(c.file), "id"), now[1].second);
    }
    EXPECT_FALSE(QFileInfo::exists(InstallListPath()));
    EXPECT_TRUE(TempFolders().isEmpty());
}

// A published plan whose newer version waits for the next start, and which
// the reader ticks meanwhile, stays as it is then; the reader is told, and
// nothing of the waiting file is left.
TEST_F(Installer, APlanTickedAfterItsReplacementWasQueuedStays)
{
    const QString target = GetUserDataFolder() + u"Reading Plans/Year.rdp.qvm"_s;
    InstWritePlan(target, {{u"type"_s, u"5"_s}, {u"id"_s, u"Year"_s}, {u"version.minor"_s, u"0"_s}});
    TFileManager::AddFileToKnownFiles(target);
    InstWritePlan(Path(u"staged/Year.rdp.qvm"_s), {{u"type"_s, u"5"_s}, {u"id"_s, u"Year"_s}, {u"version.minor"_s, u"1"_s}});
    const QString zip = Path(u"year.zip"_s);
    qvtest::WriteZip(zip, {{u"Year.rdp.qvm"_s, qvtest::ReadAll(Path(u"staged/Year.rdp.qvm"_s))}});
    QList<TInstallItem> items;
    inst.ListFiles({zip}, TInstallOrigin::Downloaded, items);
    ASSERT_EQ(items.size(), 1);
    const TInstallResult r = inst.InstallItems(items, true);
    ASSERT_EQ(r.Count, 1);
    ASSERT_TRUE(r.NeedReplace);
    ASSERT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();

    // The reader reads the first session before the next start.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(target).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "insert into instance(sid, status) values(1, '1')", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const QByteArray ticked = qvtest::ReadAll(target);

    InstallModulesFromTempFolder(QString(), kInstallListLockWaitMs, HoldsReadersWork);  // the next start
    EXPECT_EQ(qvtest::ReadAll(target), ticked);
    EXPECT_FALSE(QFileInfo::exists(target + u".backup"_s));
    EXPECT_EQ(asked, QStringList{InstNote("rc_instmod_ownfiles", target)});
    EXPECT_FALSE(QFileInfo::exists(InstallListPath()));
    EXPECT_TRUE(TempFolders().isEmpty());
}

// Unpacked on another file system (a memory-backed temporary folder is
// common), a module still appears under its name only whole: linked or
// renamed there once written, never written under that name, which a kill
// would leave cut short.
TEST_F(Installer, AFileAppearsUnderItsNameOnlyWhole)
{
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(mods).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to unpack on";
    QTemporaryDir other(u"/dev/shm/qvinst-XXXXXX"_s);
    ASSERT_TRUE(other.isValid());
    const qvtest::TEnvGuard otherTmp("TMPDIR", other.path());
    const QString zip = Path(u"whole.zip"_s);
    const QByteArray big(4 << 20, 'b');
    qvtest::WriteZip(zip, {{u"Bibles/instwhole.ont"_s, big}, {u"instwhole.dic"_s, big}, {u"instwhole.aff"_s, big}});
    QList<TInstallItem> items;
    inst.ListFiles({zip}, TInstallOrigin::Downloaded, items);
    ASSERT_EQ(items.size(), 2);

    const QStringList folders{mods + u"Bibles"_s, mods + u"Spelling"_s};
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const QString& f : folders) {
        ASSERT_TRUE(QDir().mkpath(f));
        ASSERT_GE(::inotify_add_watch(fd, QFile::encodeName(f).constData(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
    }
    EXPECT_EQ(inst.InstallItems(items, true).Count, 2);

    // The events on the final names: each appears once, and none is written.
    QStringList writtenInPlace, appeared;
    alignas(inotify_event) char buf[64 * 1024];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        for (char* at = buf; at < buf + n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(at);
            const QString name = ev->len ? QFile::decodeName(ev->name) : QString();
            if (name == u"instwhole.ont"_s || name == u"instwhole.dic"_s || name == u"instwhole.aff"_s)
                ((ev->mask & IN_MODIFY) ? writtenInPlace : appeared).append(name);
            at += sizeof(inotify_event) + ev->len;
        }
    }
    ::close(fd);
    EXPECT_TRUE(writtenInPlace.isEmpty()) << writtenInPlace.join(u' ').toStdString();
    appeared.sort();
    EXPECT_EQ(appeared, QStringList({u"instwhole.aff"_s, u"instwhole.dic"_s, u"instwhole.ont"_s}));
    for (const QString& f : {u"Bibles/instwhole.ont"_s, u"Spelling/instwhole.dic"_s, u"Spelling/instwhole.aff"_s})
        EXPECT_EQ(qvtest::ReadAll(mods + f), big) << f.toStdString();
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Installer, OnlyOurTemporaryFoldersAreRemoved)
{
    const QString made = MakeInstallTempFolder();
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(u"qvinstmod_"_s));
    EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(Path(u"tmp"_s)).canonicalFilePath());
    EXPECT_EQ(QFile::permissions(made) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    InstWrite(made + u"/sub/file.qvm"_s, "x");
    const QString other = Path(u"picked/qvinstmod_not_temp/file.qvm"_s);
    InstWrite(other, "x");
    SafeDeleteExtraceTempDir(other);
    EXPECT_TRUE(QFileInfo::exists(other));
    SafeDeleteExtraceTempDir(made + u"/sub/file.qvm"_s);
    EXPECT_FALSE(QFileInfo::exists(made));
}

// A Bible text of the kind ext with all its verse lines and a property.
QByteArray InstWholeBible(const QString& ext)
{
    const int lines = ext == u".ont"_s ? 31102 : ext == u".ot"_s ? 23145 : 7957;
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "verse " + QByteArray::number(i) + '\n';
    return text + "title=Whole\n";
}

// A book module of several pages (whole), as bytes.
QByteArray InstWholeBook(const QString& scratch)
{
    const QString file = scratch + u"/whole-book.qvm"_s;
    QFile::remove(file);
    InstWriteBook(file, 1);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_exec(db, "create table topics(id integer, body blob);"
                     "insert into topics values(1, zeroblob(200000));",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray bytes = qvtest::ReadAll(file);
    QFile::remove(file);
    return bytes;
}

// What cannot be used is never listed nor installed, and the reader is told
// which file and why: a file that is no module of its kind (too short, cut
// in half, random bytes, empty), something that is no file at all (a
// folder, a pipe, a link to a device: never opened), a damaged archive and
// a damaged entry of a whole archive. Whole modules are listed.
TEST(InstallerChecks, WhatCannotBeUsedIsNamedAndNeverInstalled)
{
    QTemporaryDir root;
    qvtest::UseScratchProgram(root.path(), {u"tmp"_s, u"picked"_s});
    const qvtest::TEnvGuard tmp("TMPDIR", root.filePath(u"tmp"_s));
    QStringList told;
    const TScopedPromptService prompts(TPromptService{[&](const TPromptRequest& r) -> int {
        told.append(r.text);
        return IDNO;
    }});
    const auto picked = [&](const QString& name, const QByteArray& data) {
        const QString p = root.filePath(u"picked/"_s + name);
        InstWrite(p, data);
        return p;
    };
    const QByteArray bible = InstWholeBible(u".ont"_s);
    const QByteArray book = InstWholeBook(root.filePath(u"tmp"_s));
    QByteArray random(65536, Qt::Uninitialized);
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    const QString fifo = root.filePath(u"picked/pipe.ont"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeroLink = root.filePath(u"picked/zero.qvm"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zeroLink));
    const QString folder = root.filePath(u"picked/folder.ont"_s);
    QDir().mkpath(folder);
    const QString cutZip = root.filePath(u"picked/cut.zip"_s);
    qvtest::WriteZip(cutZip, {{u"Bibles/whole.ont"_s, bible}});
    const QByteArray zipBytes = qvtest::ReadAll(cutZip);
    qvtest::WriteAll(cutZip, zipBytes.left(10));
    // Lines as a Bible text counts them: the last one may lack its end.
    const auto linesOf = [](const QByteArray& b) { return b.count('\n') + (b.endsWith('\n') ? 0 : 1); };

    const struct {
        QString file;
        const char* key;
        QString reason;  // for rc_instmod_notamodule
    } cases[] = {
        {picked(u"five.cmt.qvm"_s, "12345"), "rc_instmod_notamodule", u"it is not a module database"_s},
        {picked(u"half.cmt.qvm"_s, book.left(book.size() / 2)), "rc_instmod_notamodule",
         u"it holds %1 of the %2 bytes of its database"_s.arg(book.size() / 2).arg(book.size())},
        {picked(u"random.qvm"_s, random), "rc_instmod_notamodule", u"it is not a module database"_s},
        {picked(u"half.ont"_s, bible.left(bible.size() / 2)), "rc_instmod_notamodule",
         u"it holds %1 of the 31102 verse lines of a Bible text of its kind"_s.arg(linesOf(bible.left(bible.size() / 2)))},
        {picked(u"random.nt"_s, random), "rc_instmod_notamodule",
         u"it holds %1 of the 7957 verse lines of a Bible text of its kind"_s.arg(linesOf(random))},
        {picked(u"empty.ont"_s, {}), "rc_instmod_emptyfile", {}},
        {fifo, "rc_instmod_notafile", {}},
        {zeroLink, "rc_instmod_notafile", {}},
        {folder, "rc_instmod_notafile", {}},
        {root.filePath(u"picked/none.ont"_s), "rc_instmod_missing", {}},
        {cutZip, "rc_instmod_notamodule", u"it does not open as an archive"_s},
    };
    TModuleInstaller inst;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        told.clear();
        QList<TInstallItem> items;
        inst.ListFiles({c.file}, TInstallOrigin::Picked, items);
        EXPECT_TRUE(items.isEmpty());
        const QString expected = c.reason.isEmpty()
                                     ? GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(c.key)), {c.file})
                                     : GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(c.key)), {c.file, c.reason});
        EXPECT_EQ(told, QStringList{expected});
    }

    // Whole modules are listed without a word.
    told.clear();
    QList<TInstallItem> items;
    inst.ListFiles({picked(u"whole.ont"_s, bible), picked(u"whole.cmt.qvm"_s, book),
                    picked(u"whole.nt"_s, InstWholeBible(u".nt"_s))},
                   TInstallOrigin::Picked, items);
    EXPECT_EQ(items.size(), 3);
    EXPECT_TRUE(told.isEmpty()) << told.join(u" | "_s).toStdString();

    // A whole archive whose entry is cut short: listed, but the entry is not
    // installed; nothing of it lands anywhere.
    const QString zip = root.filePath(u"picked/pack.zip"_s);
    qvtest::WriteZip(zip, {{u"Bibles/cut.ont"_s, bible.left(1000)}});
    items.clear();
    inst.ListFiles({zip}, TInstallOrigin::Picked, items);
    ASSERT_EQ(items.size(), 1);
    told.clear();
    QString oldFile, newFile;
    bool external = false;
    EXPECT_FALSE(inst.InstallEntry(items[0], oldFile, external, newFile));
    EXPECT_EQ(told, QStringList{GlobalUtils::FormatSafe(
                        _rcw(u"rc_instmod_notamodule"_s),
                        {u"Bibles/cut.ont"_s, u"it holds %1 of the 31102 verse lines of a Bible text of its kind"_s.arg(
                                                  linesOf(bible.left(1000)))})});
    EXPECT_FALSE(QFileInfo::exists(GetCommonModulesFolder() + u"Bibles/cut.ont"_s));
    EXPECT_TRUE(QDir(root.filePath(u"tmp"_s)).entryList({u"qvinstmod_*"_s}, QDir::Dirs).isEmpty());
}

// Texts inside an archive's folders are no part of a module: a zip of
// 20,000 of them lists nothing and says so once, instead of asking about
// each (and about backups of files that do not exist in the program
// folder). A text at the archive's root is the program's and is listed.
TEST_F(Installer, TextsInAnArchivesFoldersAreNoModules)
{
    QList<std::pair<QString, QByteArray>> entries;
    for (int i = 0; i < 20000; ++i)
        entries.append({u"Books/%1.txt"_s.arg(i), "text"});
    const QString zip = Path(u"texts.zip"_s);
    qvtest::WriteZip(zip, entries);
    QList<TInstallItem> items;
    inst.ListFiles({zip}, TInstallOrigin::Picked, items);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(asked, QStringList{InstNote("rc_instmod_nomodsinarch", zip)});

    asked.clear();
    const QString root = Path(u"notice.zip"_s);
    qvtest::WriteZip(root, {{u"notice.txt"_s, "notice"}, {u"Books/notes.txt"_s, "notes"}});
    inst.ListFiles({root}, TInstallOrigin::Picked, items);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Caption, u"notice.txt"_s);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u" | "_s).toStdString();
}

}  // namespace

// A module the program was writing into when it was killed: its journal
// lies beside it. The file is whole once the journal is rolled back, which
// the check does before judging it (a read-only look could not), and what
// it holds afterwards is what it held before the cut write.
TEST(InstallerChecks, AModuleWithTheJournalOfACutWriteIsWhole)
{
    QTemporaryDir root;
    const QString live = root.filePath(u"live.cmt.qvm"_s), cut = root.filePath(u"cut.cmt.qvm"_s);
    InstWriteBook(live, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table topics(id integer, body blob);"
                           "insert into topics values(1, zeroblob(200000));"
                           "pragma cache_size=1; begin;"
                           "update topics set body=randomblob(300000);"
                           "insert into config values('type', '9');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The files as a kill in the middle of that write leaves them.
    ASSERT_TRUE(QFileInfo::exists(live + u"-journal"_s));
    qvtest::WriteAll(cut, qvtest::ReadAll(live));
    qvtest::WriteAll(cut + u"-journal"_s, qvtest::ReadAll(live + u"-journal"_s));
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    EXPECT_EQ(ModuleFileProblem(cut), QString());
    EXPECT_FALSE(QFileInfo::exists(cut + u"-journal"_s));
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(cut).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select (select count(*) from config), length(body) from topics", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    EXPECT_EQ(sqlite3_column_int(st, 1), 200000);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Only a whole Bible text is one: its verse lines, then its properties up
// to the last line end, all of it text in its encoding. Random bytes, bare
// line ends, a text cut inside its properties or short of its end are not.
TEST(InstallerChecks, OnlyAWholeBibleTextIsABible)
{
    QTemporaryDir root;
    const QByteArray bible = InstWholeBible(u".ont"_s);
    QByteArray verses;
    for (int i = 0; i < 31102; ++i)
        verses += "verse " + QByteArray::number(i) + '\n';
    const QByteArray props = "title=Whole\nabout=" + QByteArray(600, 'a') + "\nlang=English\n";
    QByteArray random(10 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : random) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QString::fromUtf8(verses + "title=UTF-16 \xC3\xA9\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    const struct {
        const char* name;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"whole", bible, true},
        {"whole with a byte order mark and CR LF", "\xEF\xBB\xBF" + QByteArray(verses).replace("\n", "\r\n") +
                                                         "title=\xC3\x89glise\r\n", true},
        {"whole in UTF-16", utf16, true},
        {"whole, 8-bit letters", verses + "charset=0\ntitle=\xC9glise\n", true},
        {"random bytes", random, false},
        {"bare line ends", QByteArray(31102, '\n'), false},
        {"verse lines alone", verses, false},
        {"lines that are no properties after the verses", verses + "no property\n\n", false},
        {"cut inside its properties", verses + props.left(props.size() - 300), false},
        {"cut 300 bytes before its end", bible.left(bible.size() - 300), false},
        {"a NUL byte in a verse", QByteArray(bible).replace("verse 17\n", QByteArray("verse\0 17\n", 10)), false},
        {"bad UTF-8 after a byte order mark", "\xEF\xBB\xBF" + QByteArray(bible).replace("verse 9\n", "verse \xC3\x28\n"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = root.filePath(u"b.ont"_s);
        qvtest::WriteAll(file, c.bytes);
        const QString problem = ModuleFileProblem(file);
        EXPECT_EQ(problem.isEmpty(), c.whole) << problem.toStdString();
    }
}
