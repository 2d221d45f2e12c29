#pragma once
// Set-up shared by the benchmarks over whole Bible texts: the program in a
// scratch folder, and the text they run on, the sample "kjv.ont" when one is
// found (in the program folder of this build, or of the main build in
// "build/bin/Bibles/", or in this build's sample library of the end-to-end
// check, "tests/e2e-library/Bibles/") or else a synthetic text the
// benchmark makes.
#include "qvFolders.h"
#include "qvVersification.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace qvbench {

// The sample text's canonical path, or empty when there is none.
inline QString FindSampleBible()
{
    for (const QString& folder : {QStringLiteral(QV_PROGRAM_DIR "/Bibles"), QStringLiteral(QV_MAIN_PROGRAM_DIR "/Bibles"),
                                  QStringLiteral(QV_SAMPLE_LIBRARY "/Bibles")}) {
        const QString kjv = QDir(folder).filePath(QStringLiteral("kjv.ont"));
        if (QFileInfo::exists(kjv))
            return QFileInfo(kjv).canonicalFilePath();
    }
    return {};
}

// The bytes of the sample text, or of synthetic() when there is none or it
// cannot be read; label tells which and how large.
inline QByteArray SampleOrSyntheticBible(const std::function<QByteArray()>& synthetic, QString& label)
{
    QByteArray bytes;
    if (const QString sample = FindSampleBible(); !sample.isEmpty()) {
        QFile f(sample);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        label = QStringLiteral("kjv.ont");
    }
    if (bytes.isEmpty()) {
        bytes = synthetic();
        label = QStringLiteral("synthetic");
    }
    label += QStringLiteral(", %1 bytes each").arg(bytes.size());
    return bytes;
}

// Points the program at a scratch place below root: user data and state in
// "data" and "state", "prog" as the program folder, the known folders made.
inline void UseScratchProgram(const QString& root)
{
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
    SetRunDir(root + QStringLiteral("/prog"));
    ResetFolderCache();
    CreateKnownFolders(false);
}

// A copy of the sample text in "Bibles/" of a scratch program (made once
// for the run of the benchmark), so that its index files never touch the
// main build; empty when there is no sample.
inline QString ScratchSampleBible()
{
    static const QString copy = []() -> QString {
        const QString sample = FindSampleBible();
        if (sample.isEmpty())
            return {};
        static QTemporaryDir dir;
        UseScratchProgram(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("Bibles")));
        const QString path = dir.filePath(QStringLiteral("Bibles/kjv.ont"));
        return QFile::copy(sample, path) ? path : QString();
    }();
    return copy;
}

// John 3: 36 verses.
inline const int kChapterFirst = GlobalUtils::getVerseIndex(43, 3, 1);
inline const int kChapterLast = GlobalUtils::getVerseIndex(43, 3, 36);

}  // namespace qvbench
