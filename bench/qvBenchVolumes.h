#pragma once
// A scratch program folder holding copies of one Bible text, known to the
// file registry, with every index built once (as on every start but the
// first). For benchmarks that link the module store.
#include "qvBenchBibles.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qvVolumeManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace qvbench {

struct TBibleCopies {
    QTemporaryDir dir;
    QString label;  // which text, and how large
    // Runs unattended: no prompt is bound, so the volume manager's questions
    // take their default answers.

    // count copies "Bibles/bNN.ont" of the sample text, or of synthetic().
    TBibleCopies(int count, const std::function<QByteArray()>& synthetic)
    {
        qputenv("QV_HEADLESS_MESSAGES", "1");
        QDir().mkpath(ProgramFolder() + QStringLiteral("/Bibles"));
        UseScratchProgram(dir.path());
        g_ProcessThresholdMB = 1 << 20;

        const QByteArray bytes = SampleOrSyntheticBible(synthetic, label);
        for (int i = 0; i < count; ++i) {
            QFile f(ProgramFolder() + QStringLiteral("/Bibles/b%1.ont").arg(i, 2, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        TFileManager::AddPathToKnownFilePaths(ProgramFolder());
        TVolumeManager warm;  // builds every index and side database
    }

    QString ProgramFolder() const { return dir.filePath(QStringLiteral("prog")); }
};

}  // namespace qvbench
