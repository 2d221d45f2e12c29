#pragma once
// The cross-reference set windows' tests: the tools' scratch program with
// an empty user data folder and the user-data manager over it per test;
// on request a volume manager whose one Bible "XRX" brings a set of its own
// (John 3:16 > Genesis 1:1), and outside files of sets.
#include "qvBookEditing.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvMessages.h"
#include "qvPrompt.h"
#include "qvToolsFixture.h"
#include "qvUserDataManager.h"
#include "qvVolumeManager.h"
#include "uFrmOrganizeXRefs.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace qvtest {

class XrefSetsTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        data = GetUserDataFolder();
        // Its files only: the cache folder below it is the volumes'.
        for (const QString& f : QDir(data).entryList(QDir::Files))
            QFile::remove(data + f);
        QDir().mkpath(data);
        outside = root->filePath(QStringLiteral("outside"));
        QDir(outside).removeRecursively();
        QDir().mkpath(outside);
        hook.emplace([this](const QString& text, const QString&, unsigned) {
            shown.append(text);
            return answers.isEmpty() ? IDOK : answers.takeFirst();
        });
        // The data layers' notices count as shown too.
        TPromptService reader;
        reader.ask = [this](const TPromptRequest& r) {
            shown.append(r.text);
            return r.defaultAnswer;
        };
        prompts.emplace(std::move(reader));
        StartUserData();
    }
    void TearDown() override
    {
        FreeOrganizeXRefsWindows();
        g_UserDataManager.reset();
        g_volMgr.reset();
        hook.reset();
        prompts.reset();
        qvFileManagerFinalize();
        ToolsTest::TearDown();
    }
    void StartUserData()
    {
        g_UserDataManager.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(data);
        g_UserDataManager = std::make_unique<TUserDataManager>();
    }
    // The volume manager over a program folder holding the Bible "XRX"
    // whose John 3:16 refers to Genesis 1:1.
    void StartBibleWithXrefs()
    {
        const QString folder = root->filePath(QStringLiteral("prog/XrefBibles"));
        QDir().mkpath(folder);
        QByteArray bytes("\xEF\xBB\xBF");
        for (int vi = 1; vi <= VERSE_COUNT; ++vi)
            bytes += (vi == V(43, 3, 16) ? QByteArray("So loved<RX 1.1.1>") : "Verse " + QByteArray::number(vi)) + "\r\n";
        WriteAll(folder + QStringLiteral("/XRX.ont"), bytes);
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(folder);
        TFileManager::AddPathToKnownFilePaths(data);
        g_volMgr = std::make_unique<TVolumeManager>();
        ASSERT_EQ(g_volMgr->allVolNbr(), 1) << shown.join(u'\n').toStdString();
        bible = g_volMgr->allVolumes().first();
        ASSERT_TRUE(bible->HasXRefs());
    }
    // A file outside the scanned folders with one set per table name, each
    // holding the pair (Genesis 1:n, Exodus 2:n).
    QString OutsideFile(const QString& name, const QStringList& tables = {QStringLiteral("xrefs")})
    {
        const QString path = QDir(outside).filePath(name);
        int n = 1;
        for (const QString& t : tables) {
            TBXrefs set(path, QStringLiteral("set ") + t, true, t);
            set.AddXRef(_BCV(1, 1, uint8_t(n)), _BCV(2, 2, uint8_t(n)));
            ++n;
        }
        return path;
    }
    static QStringList Descriptions()
    {
        QStringList list;
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i)
            list += g_UserDataManager->GetXRefs(i)->Description();
        return list;
    }

    QString data, outside;
    TVolume* bible = nullptr;
    QStringList shown;
    QList<int> answers;  // what the boxes answer in turn; then OK
    std::optional<TScopedMessageBoxHook> hook;
    std::optional<TScopedPromptService> prompts;
};

}  // namespace qvtest
