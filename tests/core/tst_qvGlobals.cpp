#include "qvConfigAutoSave.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A store whose disk fills up after `limit` bytes of a save.
class TFailingIni : public TqVMemIniFileEx {
public:
    TFailingIni(const QString& f, qsizetype limit) : TqVMemIniFileEx(f), FLimit(limit) {}
    int attempts = 0;
    void SetLimit(qsizetype limit) { FLimit = limit; }

protected:
    void WriteFileBytes(const QString& path, const QByteArray& bytes) override
    {
        ++attempts;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(QStringLiteral("cannot create"));
        f.write(bytes.left(FLimit));
        f.close();
        if (bytes.size() > FLimit)
            throw EFCreateError(QStringLiteral("No space left on device"));
    }

private:
    qsizetype FLimit;
};

const QByteArray kOldConfig = "\xEF\xBB\xBF[general]\nlang=English\nnotes.font=Gentium\n";

TEST(ConfigStore, FailedSaveLeavesThePreviousFileAndNoBackup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    qvtest::WriteAll(path, kOldConfig);
    for (qsizetype limit : {qsizetype(0), qsizetype(5), qsizetype(30)}) {
        SCOPED_TRACE(limit);
        TFailingIni ini(path, limit);
        ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
        EXPECT_THROW(ini.UpdateFile(), EFCreateError);
        EXPECT_EQ(qvtest::ReadAll(path), kOldConfig);
        EXPECT_FALSE(QFileInfo::exists(TqVMemIniFileEx::BackupName(path)));
    }
    // A save that goes through replaces the file and leaves no backup.
    TqVMemIniFileEx ini(path);
    ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
    ini.UpdateFile();
    EXPECT_EQ(TqVMemIniFileEx(path).ReadString(QStringLiteral("general"), QStringLiteral("lang"), QString()), QStringLiteral("German"));
    EXPECT_FALSE(QFileInfo::exists(TqVMemIniFileEx::BackupName(path)));
}

// A save stopped at any point of its write (a kill, a power cut): at that
// moment config.ini is still the whole previous file, not a part of the new
// one, so whatever ends the program then leaves a file that reads.
class TCutIni : public TqVMemIniFileEx {
public:
    TCutIni(const QString& f, qsizetype limit) : TqVMemIniFileEx(f), FLimit(limit) {}
    QByteArray seenMeanwhile;

protected:
    void WriteFileBytes(const QString& path, const QByteArray& bytes) override
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(QStringLiteral("cannot create"));
        f.write(bytes.left(FLimit));
        f.close();
        seenMeanwhile = qvtest::ReadAll(FileName());
        throw EFCreateError(QStringLiteral("killed"));
    }

private:
    qsizetype FLimit;
};

TEST(ConfigStore, SaveCutOffAtAnyPointLeavesTheWholePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    for (qsizetype limit : {qsizetype(0), qsizetype(5), qsizetype(30), qsizetype(1000)}) {
        SCOPED_TRACE(limit);
        qvtest::WriteAll(path, kOldConfig);
        TCutIni ini(path, limit);
        ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
        EXPECT_THROW(ini.UpdateFile(), EFCreateError);
        EXPECT_EQ(ini.seenMeanwhile, kOldConfig);
        EXPECT_EQ(qvtest::ReadAll(path), kOldConfig);
        EXPECT_FALSE(QFileInfo::exists(TqVMemIniFileEx::TempName(path)));
    }
}

// Copies of the store written from two threads: the older never replaces
// the newer, whichever reaches the disk last.
TEST(ConfigStore, AnOlderCopyNeverReplacesANewerOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    TqVMemIniFileEx ini(path);
    ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
    const TqVMemIniFileEx::TSnapshot older = ini.Snapshot();
    ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("Greek"));
    ini.UpdateFile();
    ini.WriteSnapshot(older);
    EXPECT_EQ(TqVMemIniFileEx(path).ReadString(QStringLiteral("general"), QStringLiteral("lang"), QString()), QStringLiteral("Greek"));
    // Writing what a key holds already is no change.
    const quint64 count = ini.Generation();
    ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("Greek"));
    EXPECT_EQ(ini.Generation(), count);
}

// Regression: config.ini was written only at the end of the run, so a kill
// lost every setting changed since the start. The running saver writes each
// change (and what its collector brings in) without waiting for the end.
TEST(ConfigAutoSave, EveryChangeReachesTheFileWhileTheProgramRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    qvtest::WriteAll(path, kOldConfig);
    TqVMemIniFileEx ini(path);
    TConfigAutoSave saver(&ini, 1000);
    int collected = 0;
    saver.SetCollector([&] {
        ++collected;
        ini.WriteString(QStringLiteral("general"), QStringLiteral("layout"), QStringLiteral("Beginner"));
    });
    auto onDisk = [&](const QString& key) {
        return TqVMemIniFileEx(path).ReadString(QStringLiteral("Snippets"), key, QString());
    };
    ini.WriteString(QStringLiteral("Snippets"), QStringLiteral("Greeting"), QStringLiteral("Dear %dddd%,\\n"));
    EXPECT_TRUE(saver.Look());
    saver.WaitForWrites();
    EXPECT_EQ(onDisk(QStringLiteral("Greeting")), QStringLiteral("Dear %dddd%,\\n"));
    EXPECT_EQ(TqVMemIniFileEx(path).ReadString(QStringLiteral("general"), QStringLiteral("layout"), QString()), QStringLiteral("Beginner"));
    // Nothing changed: nothing is written.
    EXPECT_FALSE(saver.Look());
    ini.DeleteKey(QStringLiteral("Snippets"), QStringLiteral("Greeting"));
    EXPECT_TRUE(saver.Look());
    saver.WaitForWrites();
    EXPECT_EQ(onDisk(QStringLiteral("Greeting")), QString());
    EXPECT_EQ(collected, 3);
    // A run that must leave the file alone writes nothing.
    saver.SetAllowed([] { return false; });
    ini.WriteString(QStringLiteral("Snippets"), QStringLiteral("Other"), QStringLiteral("x"));
    EXPECT_FALSE(saver.Look());
    EXPECT_EQ(collected, 3);
}

// A copy that cannot be written leaves the file as it was, is tried again
// and is told to the reader once, with the file's name and the reason; not
// over another message, but at the first look after it.
TEST(ConfigAutoSave, AFailedWriteIsToldOnceAndTriedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    qvtest::WriteAll(path, kOldConfig);
    TFailingIni ini(path, 0);
    QStringList shown;
    const TScopedPromptService prompts(MessageBoxPromptService());
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    TConfigAutoSave saver(&ini, 1000);
    bool anotherMessageOpen = true;
    saver.SetCanTell([&] { return !anotherMessageOpen; });
    ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(saver.Look());
        saver.WaitForWrites();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.size(), round == 0 ? 0 : 1);
        anotherMessageOpen = false;
    }
    EXPECT_EQ(ini.attempts, 3);
    EXPECT_EQ(qvtest::ReadAll(path), kOldConfig);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(path)) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("the disk is full"))) << shown[0].toStdString();
}

// The notice came once per run: after the disk was freed and filled again,
// the second failure was not told and a kill lost the place without a word.
// A write that succeeds ends the failure: its notice closes, the next is told.
TEST(ConfigAutoSave, AFailureAfterASuccessfulWriteIsToldAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    qvtest::WriteAll(path, kOldConfig);
    TFailingIni ini(path, 0);
    QStringList told;
    TConfigAutoSave saver(&ini, 1000);
    saver.SetTell([&](const QString& text) { told << text; });
    const auto lookWith = [&](const char* value, qsizetype limit) {
        ini.SetLimit(limit);
        ini.WriteString(QStringLiteral("general"), QStringLiteral("lang"), QString::fromLatin1(value));
        EXPECT_TRUE(saver.Look());
        saver.WaitForWrites();
        QCoreApplication::processEvents();
    };
    lookWith("German", 0);  // the disk is full
    lookWith("French", 0);  // still full: told once
    ASSERT_EQ(told.size(), 1);
    lookWith("Dutch", 1 << 20);  // freed
    EXPECT_TRUE(qvtest::ReadAll(path).contains("Dutch"));
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].isEmpty()) << "the notice of the failure closes";
    lookWith("Greek", 1 << 20);
    EXPECT_EQ(told.size(), 2) << "a success without a failure before it says nothing";
    lookWith("Latin", 0);  // full again
    ASSERT_EQ(told.size(), 3);
    EXPECT_TRUE(told[2].contains(QStringLiteral("the disk is full"))) << told[2].toStdString();
}

TEST(ConfigStore, SaveCutOffByACrashIsUndoneAtTheNextStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // What a crash between moving the old file aside and finishing the new
    // one leaves behind: the backup and a half-written config.ini.
    qvtest::WriteAll(TqVMemIniFileEx::BackupName(path), kOldConfig);
    qvtest::WriteAll(path, "\xEF\xBB\xBF[gene");
    TqVMemIniFileEx ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("general"), QStringLiteral("notes.font"), QString()), QStringLiteral("Gentium"));
    EXPECT_EQ(qvtest::ReadAll(path), kOldConfig);
    EXPECT_FALSE(QFileInfo::exists(TqVMemIniFileEx::BackupName(path)));

    // Crash before anything was written: only the backup exists.
    QFile::remove(path);
    qvtest::WriteAll(TqVMemIniFileEx::BackupName(path), kOldConfig);
    EXPECT_EQ(TqVMemIniFileEx(path).ReadString(QStringLiteral("general"), QStringLiteral("lang"), QString()), QStringLiteral("English"));
}

TEST(ConfigStore, NulCharactersAndDates)
{
    QTemporaryDir dir;
    TqVMemIniFileEx ini(dir.filePath(QStringLiteral("config.ini")));
    const QString nul(QChar(0));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k") + nul, QStringLiteral("a") + nul + QStringLiteral("b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k\x01"), QString()), QStringLiteral("a\x01"
                                                                                                       "b"));

    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    ini.WriteDateYYYYMMDD(QStringLiteral("d"), QStringLiteral("day"), false, when);
    ini.WriteDateYYYYMMDD(QStringLiteral("d"), QStringLiteral("time"), true, when);
    EXPECT_EQ(ini.ReadString(QStringLiteral("d"), QStringLiteral("day"), QString()), QStringLiteral("2024-03-05"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("d"), QStringLiteral("time"), QString()), QStringLiteral("2024-03-05 07:08:09"));
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(ini.ReadDateYYYYMMDD(QStringLiteral("d"), QStringLiteral("day"), def), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(ini.ReadDateYYYYMMDD(QStringLiteral("d"), QStringLiteral("time"), def), when);
    ini.WriteString(QStringLiteral("d"), QStringLiteral("bad"), QStringLiteral("2024-13-45"));
    EXPECT_EQ(ini.ReadDateYYYYMMDD(QStringLiteral("d"), QStringLiteral("bad"), def), def);
    EXPECT_EQ(ini.ReadDateYYYYMMDD(QStringLiteral("d"), QStringLiteral("missing"), def), def);
}

TEST(ConfigStore, OpeningRetriesThenReportsAndRaises)
{
    QTemporaryDir dir;
    // A folder in the place of the file cannot be opened, even by root.
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QDir().mkpath(path);
    QStringList shown;
    {
        const TScopedPromptService prompts(MessageBoxPromptService());
        TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) { shown << text; return IDOK; });
        EXPECT_THROW(CreateTqVMemIniFileExSafe(path), EFOpenError);
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Failed to read ini file: \"") + path));
}

TEST(ConfigStore, MergeAddsOnlyMissingKeys)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("config.ini")), source = dir.filePath(QStringLiteral("template.ini"));
    qvtest::WriteAll(target, "[general]\nlang=German\n[view]\nx=1\n");
    qvtest::WriteAll(source, "[general]\nlang=English\ndebug=0\n[view]\nx=2\ny=3\n[new]\nz=4\n");
    MergeIniFile(target, source);
    TqVMemIniFileAccess ini(target);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("general")), QStringList({QStringLiteral("lang=German"), QStringLiteral("debug=0")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("view")), QStringList({QStringLiteral("x=1"), QStringLiteral("y=3")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("new")), QStringList({QStringLiteral("z=4")}));
    // Nothing happens unless both files exist.
    MergeIniFile(dir.filePath(QStringLiteral("none.ini")), source);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.ini"))));
}

// The template merge of a first run over a damaged config.ini of many keyless
// lines: the merge writes one empty key per section and then removes every
// empty key, which must not cost a pass over the section per key.
TEST(ConfigStore, MergeOverManyEmptyKeysRemovesThemAll)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("config.ini")), source = dir.filePath(QStringLiteral("template.ini"));
    QByteArray bytes = "[general]\nlang=German\n";
    for (int i = 0; i < 50000; ++i)
        bytes += "=\n";
    qvtest::WriteAll(target, bytes);
    qvtest::WriteAll(source, "[general]\nlang=English\ndebug=0\n[new]\nz=4\n");
    MergeIniFile(target, source);
    TqVMemIniFileAccess ini(target);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("general")), QStringList({QStringLiteral("lang=German"), QStringLiteral("debug=0")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("new")), QStringList({QStringLiteral("z=4")}));

    // The same removal on its own, keys of blanks included.
    ini.WriteString(QStringLiteral("general"), QStringLiteral(" "), QString());
    ini.WriteString(QStringLiteral("new"), QString(), QStringLiteral("v"));
    RemoveEmptyIniKeys(&ini);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("general")), QStringList({QStringLiteral("lang"), QStringLiteral("debug")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("new")), QStringList({QStringLiteral("z")}));
}

TEST(ConfigStore, DefaultModuleSets)
{
    QTemporaryDir dir;
    TqVMemIniFileEx ini(dir.filePath(QStringLiteral("config.ini")));
    ini.WriteBool(QStringLiteral("general"), QStringLiteral("BTL.rc_Dictionaries.deleted"), true);
    ini.WriteString(QStringLiteral("BTL.rc_All_modules"), QStringLiteral("visible"), QStringLiteral("0"));
    CheckAndRecreateDefaultModuleSets(&ini);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("BTL.rc_Dictionaries")));
    // An existing set keeps its keys but always gains reading plans.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("BTL.rc_All_modules")), QStringList({QStringLiteral("visible=0"), QStringLiteral("btl.plan=1")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("BTL.rc_Maps_and_Graphics")),
              QStringList({QStringLiteral("btl.virtual=1"), QStringLiteral("btl.order.alpha=1"), QStringLiteral("visible=1"),
                           QStringLiteral("order=4"), QStringLiteral("btl.media=1")}));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("BTL.rc_Books"), QStringLiteral("order"), 0), 4);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("BTL.rc_Reading_Plans"), QStringLiteral("btl.plan"), 0), 1);
}

// Start-up opening in normal mode, with the XDG folders in a scratch place.
class StartupConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
        program = home.filePath(QStringLiteral("program"));
        QDir().mkpath(program + QStringLiteral("/Templates"));
        qvtest::WriteAll(program + QStringLiteral("/Templates/config.ini"), "[general]\nlang=English\nmemory.check.interval=5\n");
        qvtest::WriteAll(program + QStringLiteral("/Templates/notes.txt"), "template file");
        SetRunDir(program);
        g_CompactMode = false;
        ResetFolderCache();
    }
    void TearDown() override
    {
        iniFile.reset();
        ResetFolderCache();
    }
    QTemporaryDir home;
    QString program;
};

TEST_F(StartupConfig, FirstRunTakesTheTemplateLaterRunsKeepTheirSettings)
{
    OpenGlobalIniAtStart();
    EXPECT_FALSE(g_IniFileExists);
    EXPECT_TRUE(g_justUpdateFromVer2);
    const QString user = GetUserDataFolder();
    EXPECT_TRUE(user.startsWith(home.filePath(QStringLiteral("data/Quorvel"))));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("notes.txt")));
    EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QString()), QStringLiteral("English"));
    EXPECT_EQ(_confInt(QStringLiteral("memory.check.interval"), QString(), 0), 5);
    EXPECT_TRUE(_confBool(QStringLiteral("ver.3"), QStringLiteral("general"), false));

    iniFile->WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
    EXPECT_EQ(SaveGlobalIniWithRetries(9), QString());
    iniFile.reset();

    OpenGlobalIniAtStart();
    EXPECT_TRUE(g_IniFileExists);
    EXPECT_FALSE(g_justUpdateFromVer2);
    EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QString()), QStringLiteral("German"));
}

// Damaged config.ini files: the program starts on what they hold (a file
// that lost its first-run mark starts as a first run, on the template), says
// so once, keeps the file as found beside it and writes the readable part as
// config.ini, so the next start finds nothing to report.
TEST_F(StartupConfig, DamagedConfigStartsOnWhatItHoldsKeptAsideAndToldOnce)
{
    const QString path = GetUserDataFolder() + QStringLiteral("config.ini");
    const QByteArray sound = "\xEF\xBB\xBF[general]\nver.3=1\nlang=German\n[view]\nzoom=120\n";
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) & 0xFF);
    QByteArray emptyKeys = "[general]\nver.3=1\nlang=German\n";
    for (int i = 0; i < 50000; ++i)
        emptyKeys += "=\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* lang;  // what the store reads after opening
        bool firstRun;
        bool keptAside;    // an empty file holds nothing worth keeping
    } cases[] = {
        {"cut inside a line", sound.left(sound.indexOf("zoom=1") + 6), "German", false, true},
        {"cut inside the first section", sound.left(sound.indexOf("ver.3") + 3), "English", true, true},
        {"junk after the settings", sound + binary, "German", false, true},
        {"binary only", binary, "English", true, true},
        {"many empty keys", emptyKeys, "German", false, true},
        {"empty", QByteArray(), "English", true, false},
        {"byte-order mark only", QByteArray("\xEF\xBB\xBF"), "English", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(GetUserDataFolder()).entryList({QStringLiteral("config.ini*")}, QDir::Files))
            QFile::remove(GetUserDataFolder() + f);
        qvtest::WriteAll(path, c.bytes);
        QStringList told;
        const TScopedPromptService prompts(TPromptService{[&](const TPromptRequest& r) {
            told << r.text;
            return IDOK;
        }});

        OpenGlobalIniAtStart();
        EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QString()), QString::fromLatin1(c.lang));
        EXPECT_EQ(g_justUpdateFromVer2, c.firstRun);
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        if (c.keptAside) {
            EXPECT_EQ(qvtest::ReadAll(path + QStringLiteral(".damaged")), c.bytes);
            EXPECT_TRUE(told[0].contains(QStringLiteral("kept as \"") + path + QStringLiteral(".damaged\""))) << told[0].toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged")));
            EXPECT_TRUE(told[0].contains(QStringLiteral("was empty"))) << told[0].toStdString();
        }
        // config.ini holds only settings now, also when this run is killed.
        EXPECT_FALSE(TMemIniFile::CheckBytes(qvtest::ReadAll(path)).Damaged());
        EXPECT_FALSE(TMemIniFile::CheckBytes(qvtest::ReadAll(path)).empty);
        if (!c.firstRun) {
            EXPECT_EQ(TMemIniFile(path).ReadString(QStringLiteral("view"), QStringLiteral("zoom"), QStringLiteral("none")),
                      c.bytes.contains("zoom=120\n") ? QStringLiteral("120") : QStringLiteral("none"));
        }

        iniFile.reset();
        told.clear();
        OpenGlobalIniAtStart();
        EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
        EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QString()), QString::fromLatin1(c.lang));
        iniFile.reset();
    }
}

TEST_F(StartupConfig, SoundConfigIsNotReportedAndEarlierDamagedCopiesStay)
{
    const QString path = GetUserDataFolder() + QStringLiteral("config.ini");
    QStringList told;
    const TScopedPromptService prompts(TPromptService{[&](const TPromptRequest& r) {
        told << r.text;
        return IDOK;
    }});
    // Written by another tool: CR LF, no byte-order mark, comments.
    qvtest::WriteAll(path, "; my settings\r\n[general]\r\nver.3=1\r\nlang=German\r\n");
    OpenGlobalIniAtStart();
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
    EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QString()), QStringLiteral("German"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged")));
    iniFile.reset();

    // Two earlier damaged copies: the third goes beside them.
    qvtest::WriteAll(path + QStringLiteral(".damaged"), "first");
    qvtest::WriteAll(path + QStringLiteral(".damaged.2"), "second");
    qvtest::WriteAll(path, "[general]\nver.3=1\nlang=Ger");
    OpenGlobalIniAtStart();
    EXPECT_EQ(qvtest::ReadAll(path + QStringLiteral(".damaged")), QByteArray("first"));
    EXPECT_EQ(qvtest::ReadAll(path + QStringLiteral(".damaged.2")), QByteArray("second"));
    EXPECT_EQ(qvtest::ReadAll(path + QStringLiteral(".damaged.3")), QByteArray("[general]\nver.3=1\nlang=Ger"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral(".damaged.3\""))) << told[0].toStdString();
    // The cut-off value is not taken: the setting has its default.
    EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QStringLiteral("default")), QStringLiteral("default"));
    EXPECT_TRUE(_confBool(QStringLiteral("ver.3"), QString(), false));
}

TEST_F(StartupConfig, Utf16ConfigIsWrittenBackAsUtf8)
{
    const QString user = GetUserDataFolder();
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("[general]\r\nver.3=1\r\nlang=Ελληνικά\r\n"))
        utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
    qvtest::WriteAll(user + QStringLiteral("config.ini"), utf16);
    OpenGlobalIniAtStart();
    EXPECT_EQ(_confString(QStringLiteral("lang"), QString(), QString()), QStringLiteral("Ελληνικά"));
    EXPECT_EQ(SaveGlobalIniWithRetries(1), QString());
    const QByteArray written = qvtest::ReadAll(user + QStringLiteral("config.ini"));
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF[general]"));
    EXPECT_TRUE(written.contains(QStringLiteral("lang=Ελληνικά").toUtf8()));
}

TEST_F(StartupConfig, SaveAtExitRetriesAndKeepsTheFileWhenTheDiskIsFull)
{
    const QString path = GetUserDataFolder() + QStringLiteral("config.ini");
    qvtest::WriteAll(path, kOldConfig);
    auto failing = std::make_unique<TFailingIni>(path, 10);
    TFailingIni* raw = failing.get();
    iniFile = std::move(failing);
    iniFile->WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("German"));
    const QString err = SaveGlobalIniWithRetries(3);
    EXPECT_EQ(err, QStringLiteral("No space left on device"));
    EXPECT_EQ(raw->attempts, 3);
    EXPECT_EQ(qvtest::ReadAll(path), kOldConfig);
}

}  // namespace

namespace {
TEST_F(StartupConfig, ManualSaveReportsEitherWay)
{
    const QString path = GetUserDataFolder() + QStringLiteral("config.ini");
    QStringList shown;
    {
        const TScopedPromptService prompts(MessageBoxPromptService());
        TScopedMessageBoxHook boxes([&](const QString& text, const QString& caption, unsigned) {
            shown << caption + QStringLiteral(": ") + text;
            return IDOK;
        });
        iniFile = std::make_unique<TqVMemIniFileEx>(path);
        Global_manuallySaveConfig();
        iniFile = std::make_unique<TFailingIni>(path, 0);
        Global_manuallySaveConfig();
    }
    EXPECT_EQ(shown, QStringList({QStringLiteral("Quorvel: Configuration file (config.ini) updated."),
                                  QStringLiteral("Quorvel: Failed to update the configuration file (config.ini): No space left on device")}));
}
}  // namespace

// The end of the run waits for background tasks by their own completion: a
// task that watches the shut-down flag ends as soon as it is set, and one
// that ignores it does not keep the program beyond the bound.
TEST(Shutdown, BackgroundWorkStopsOnTheFlagAndTheWaitIsBounded)
{
    g_ShutdownRequested = false;
    SetApplicationIsClosing(false);
    std::atomic<bool> started{false}, stopped{false};
    QThreadPool::globalInstance()->start([&] {
        started = true;
        while (!g_ShutdownRequested)
            QThread::msleep(1);
        stopped = true;
    });
    while (!started)
        QThread::msleep(1);
    RequestShutdown();
    EXPECT_TRUE(ApplicationIsClosing());
    EXPECT_TRUE(WaitForBackgroundWork(60000));
    EXPECT_TRUE(stopped);

    QSemaphore release;
    QThreadPool::globalInstance()->start([&] { release.acquire(); });
    EXPECT_FALSE(WaitForBackgroundWork(20));
    release.release();
    EXPECT_TRUE(WaitForBackgroundWork(60000));
    g_ShutdownRequested = false;
    SetApplicationIsClosing(false);
}
