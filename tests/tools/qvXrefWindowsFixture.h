#pragma once
// The tools' scratch program with the reader's cross-reference sets: a
// fresh user-data manager per test over an emptied user-data folder, and
// sets made on request, writable or read-only.
#include "qvFileManager.h"
#include "qvToolsFixture.h"
#include "qvUserDataManager.h"

#include <QDir>
#include <QFile>

namespace qvtest {

class XrefWindowsTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        data = GetUserDataFolder();
        QDir(data).removeRecursively();
        QDir(root->filePath(QStringLiteral("elsewhere"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(root->filePath(QStringLiteral("elsewhere"))));
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(data);
        g_UserDataManager = std::make_unique<TUserDataManager>();
    }
    void TearDown() override
    {
        g_UserDataManager.reset();
        qvFileManagerFinalize();
        ToolsTest::TearDown();
    }
    // A writable set in a file of its own in the user-data folder.
    TBXrefs* NewSet(const QString& name, const QString& file)
    {
        return g_UserDataManager->CreateNewXRefsFile(name, data + file);
    }
    // A set whose file may not be written, added from outside the folder.
    TBXrefs* NewReadOnlySet(const QString& name, const QString& file, const QList<TBCVR>& pairs = {})
    {
        const QString path = root->filePath(QStringLiteral("elsewhere/") + file);
        {
            TBXrefs set(path, name, true, QStringLiteral("xrefs"));
            for (const TBCVR& p : pairs)
                set.AddXRef(p.fBCV, p.tBCV);
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        g_UserDataManager->AddXRefsFile(path, false);
        return g_UserDataManager->GetXRefs(g_UserDataManager->GetXRefsCount() - 1);
    }

    QString data;
};

}  // namespace qvtest
