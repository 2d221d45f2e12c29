#pragma once
// Small plain-text Bibles for tests of the views: every verse reads
// "Verse <index>", John 3:16 reads "For God so loved the world (<name>)".
// Header only; tests that include it link qv_store.
#include "qVIniFiles.h"
#include "qvBibleModule.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qvTestUtil.h"
#include "qvVersification.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qvtest {

// Writes "<folder>/<name>.ont" for each name and opens it as a volume (owned
// by the caller: qDeleteAll at the end).
inline QList<TVolume*> MakeTextBibles(const QString& folder, const QStringList& names)
{
    QDir().mkpath(folder);
    QList<TVolume*> vols;
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    for (const QString& name : names) {
        QByteArray bytes("\xEF\xBB\xBF");
        for (int vi = 1; vi <= VERSE_COUNT; ++vi) {
            QByteArray text = "Verse " + QByteArray::number(vi);
            if (vi == john316)
                text = "For God so loved the world (" + name.toUtf8() + ")";
            bytes += text + "\r\n";
        }
        const QString file = QDir(folder).filePath(name + QStringLiteral(".ont"));
        WriteAll(file, bytes);
        vols.push_back(new TVolume(std::make_unique<TBibleModule>(file), false, QStringList()));
    }
    return vols;
}

// Suite set-up of view tests: a scratch program below root (UseScratchProgram)
// whose "prog/Bibles" holds text Bibles of these names, the English
// localization and memory figures under which volumes keep what they load.
// A New Testament text file of "Verse" lines carrying rules verse rules
// that change nothing ("zq<n>" to "-"): with more than a text may bring,
// the rest are refused when it opens.
inline QByteArray NewTestamentWithVerseRules(int rules)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = 23146; vi <= VERSE_COUNT; ++vi)
        bytes += "Verse\r\n";
    for (int i = 0; i < rules; ++i)
        bytes += "verse.rule=\"zq" + QByteArray::number(i) + "\",\"-\"\n";
    return bytes;
}

inline void MakeScratchBibleProgram(const QString& root, const QStringList& names)
{
    UseScratchProgram(root, {QStringLiteral("prog/Bibles")});
    SetAmpleMemory();
    UseEnglishLocalization(QDir(root).filePath(QStringLiteral("langs")));
    qDeleteAll(MakeTextBibles(QDir(root).filePath(QStringLiteral("prog/Bibles")), names));
}

// Per test: a fresh configuration ("prog/config.ini", not read from disk
// unless a test wrote it) and the volume manager over the program's texts.
inline void StartVolumeManager(const QString& root)
{
    iniFile = std::make_unique<TqVMemIniFileEx>(QDir(root).filePath(QStringLiteral("prog/config.ini")));
    qvFileManagerFinalize();
    TFileManager::AddPathToKnownFilePaths(QDir(root).filePath(QStringLiteral("prog")));
    g_volMgr = std::make_unique<TVolumeManager>();
}

inline void StopVolumeManager()
{
    g_volMgr.reset();
    qvFileManagerFinalize();
    iniFile.reset();
}

}  // namespace qvtest
