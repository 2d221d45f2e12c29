/*
 * Runs the check that makes personal modules at simulated program starts, in a temporary user-data
 * folder, and compares the module files on disk, a flag in the ini file and the modules the
 * manager holds. The ini file, file registry, prompt service and module manager are process-wide,
 * so the fixture sets them up before a test and takes them down after it. A start can be repeated
 * within one test: it rebuilds registry and manager but keeps the ini file, as a real restart
 * would.
 */
#include "qvPersonalModules.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class PersonalModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path());
        iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"config.ini"_s));
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        // Tests append file names straight to this path, so it has to end with a separator.
        data = GetUserDataFolder();
        ASSERT_TRUE(QDir().mkpath(data));
    }
    void TearDown() override
    {
        // The manager goes first, so that its modules are destroyed while the prompt service,
        // registry and ini file still exist.
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        ResetFolderCache();
    }

    // A start: the registry scans the user-data folder, the manager loads
    // what it found, then the check runs.
    TModuleManager& Start()
    {
        gModules.reset();
        qvFileManagerFinalize();
        // The registry must know the folder before the manager is constructed, because the manager
        // loads what the registry found.
        TFileManager::AddPathToKnownFilePaths(data);
        gModules = std::make_unique<TModuleManager>();
        CheckAndCreatePersonalModules(*gModules);
        return *gModules;
    }
    // The module files below the user-data folder, relative to it.
    QStringList Modules() const
    {
        QStringList files;
        QDirIterator it(data, {u"*.qvm"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files += QDir(data).relativeFilePath(it.next());
        // The iterator promises no order. Sorting is by character code, so "Subject-notes" comes
        // before "mine".
        files.sort();
        return files;
    }
    bool Checked() const { return iniFile->ReadBool(u"general"_s, u"checked.default.personal.modules"_s, false); }

    QTemporaryDir root;
    QString data;
    std::optional<TScopedPromptService> prompt;
};

TEST_F(PersonalModulesTest, AFirstStartMakesBothRegisteredAndInRtf)
{
    ASSERT_TRUE(QDir().mkpath(data + u"Commentaries"_s));
    ASSERT_TRUE(QDir().mkpath(data + u"Books"_s));
    TModuleManager& m = Start();
    EXPECT_EQ(Modules(), (QStringList{u"Books/Subject-notes.gbk.qvm"_s, u"Commentaries/Verse-notes.cmt.qvm"_s}));
    EXPECT_TRUE(Checked());
    ASSERT_EQ(m.GetCount(), 2);
    QStringList known;
    TFileManager::GetFilesWithExt(u".qvm"_s, known);
    for (const TModule* md : m.Modules()) {
        SCOPED_TRACE(md->DbPath().toStdString());
        EXPECT_TRUE(md->GetIsUserModule());
        EXPECT_EQ(md->ContentType(), u"rtf"_s);
        EXPECT_TRUE(known.contains(md->DbPath()));
    }
    EXPECT_NE(dynamic_cast<const TCommentary*>(m.GetModuleFromPath(data + u"Commentaries/Verse-notes.cmt.qvm"_s)), nullptr);
}

TEST_F(PersonalModulesTest, WithAUserCommentaryOnlyTheBookIsMadeAndLaterStartsMakeNothing)
{
    // No subfolders: the book goes into the user-data folder itself.
    { auto own = TCommentary::Create(data + u"mine.cmt.qvm"_s, u"Mine"_s, u"d"_s, u"a"_s, u"rtf"_s); }
    Start();
    EXPECT_EQ(Modules(), (QStringList{u"Subject-notes.gbk.qvm"_s, u"mine.cmt.qvm"_s}));
    EXPECT_TRUE(Checked());

    // Modules are released before their files are removed. The ini file survives, so the flag set
    // by the first start, not the now empty folder, decides the second one.
    gModules.reset();
    ASSERT_TRUE(QFile::remove(data + u"Subject-notes.gbk.qvm"_s));
    ASSERT_TRUE(QFile::remove(data + u"mine.cmt.qvm"_s));
    Start();
    EXPECT_EQ(Modules(), QStringList());
    EXPECT_EQ(gModules->GetCount(), 0);
}

TEST_F(PersonalModulesTest, AModuleThatCannotBeMadeIsSkipped)
{
    // The commentary's name is taken by a folder; the book is still made.
    ASSERT_TRUE(QDir().mkpath(data + u"Verse-notes.cmt.qvm"_s));
    TModuleManager& m = Start();
    EXPECT_EQ(Modules(), QStringList{u"Subject-notes.gbk.qvm"_s});
    EXPECT_EQ(m.GetCount(), 1);
    // The flag is set although one module could not be made.
    EXPECT_TRUE(Checked());
}

}  // namespace
