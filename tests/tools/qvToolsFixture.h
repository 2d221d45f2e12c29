/*
 * Builds two text Bibles in a temporary folder once per suite and, for each test, opens a settings
 * store and binds a copy host that answers from the fixture's own members. A test sets keys or
 * gone before the copying code asks for them, and reads windows afterwards to see which copies
 * went to the preset window. A derived fixture that overrides SetUp or TearDown has to call the
 * base version too, or the host is not bound or not released.
 */
#pragma once
// The scratch program of the tools' tests: the English localization, two
// text Bibles "AAA" and "BBB" (short titles "ABC" and "BCD") that the
// copies find by key, and a fresh config.ini per test.
#include "qvCopyVerses.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qvtest {

inline int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class ToolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        UseScratchProgram(root->path(), {QStringLiteral("Bibles")});
        SetAmpleMemory();
        UseEnglishLocalization(root->filePath(QStringLiteral("langs")));
        vols = MakeTextBibles(root->filePath(QStringLiteral("Bibles")), {QStringLiteral("AAA"), QStringLiteral("BBB")});
        vols[0]->Description = QStringLiteral("ABC");
        vols[1]->Description = QStringLiteral("BCD");
    }
    static void TearDownTestSuite()
    {
        // The Bibles are freed first, because deleting root removes the folder that holds their
        // files.
        qDeleteAll(vols);
        vols.clear();
        ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    void SetUp() override
    {
        // The old file has to go before the store opens, or settings written by an earlier test
        // could be read back.
        QFile::remove(root->filePath(QStringLiteral("config.ini")));
        iniFile = std::make_unique<TqVMemIniFileEx>(root->filePath(QStringLiteral("config.ini")));
        TCopyVersesHost host;
        host.VolumeFromKey = [this](const QString& key, int) -> TVolume* {
            for (TVolume* v : vols)
                if (TVolumeManager::VolumeKey(v) == key && !gone.contains(v->Title))
                    return v;
            return nullptr;
        };
        host.AllVolumes = [] { return vols; };
        host.KeyState = [this] { return keys; };
        host.OpenPresetWindow = [this](const TVolumes& vs, const TBCVR&, const TBCVRs& verses, const QString&) {
            windows.append({vs, verses});
        };
        BindCopyVersesHost(std::move(host));
    }
    void TearDown() override
    {
        // The bound callbacks capture this, and the fixture object dies after the test, so they
        // are unbound here.
        BindCopyVersesHost({});
        iniFile.reset();
    }
    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    Qt::KeyboardModifiers keys;
    QStringList gone;  // titles the lookup no longer finds
    struct TWindow {
        TVolumes vols;
        TBCVRs verses;
    };
    QList<TWindow> windows;
};

}  // namespace qvtest
