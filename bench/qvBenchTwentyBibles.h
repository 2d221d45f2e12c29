#pragma once
// Twenty copies of one Bible text, each opened once so that its verse index
// and side database are current, beside a highlight store; and the read of
// one whole chapter from all twenty (a parallel view of 20 Bibles), plain or
// with the reader's highlights. bench_volume and bench_reader both time this
// read, so it lives here once.
//
// The index files go to the cache folder of the program folders in use: the
// benchmark points those at a scratch place first.
#include "qvBenchBibles.h"
#include "qvVerseLists.h"
#include "qvVolume.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <vector>

namespace qvbench {

class TTwentyBibles {
public:
    static constexpr int kCount = 20;

    // Writes "bNN.ont" (NN = 00..19) holding bytes into folder, builds their
    // caches and opens the highlight store "bench.bhls.qvm" there.
    TTwentyBibles(const QString& folder, const QByteArray& bytes)
    {
        QDir().mkpath(folder);
        for (int i = 0; i < kCount; ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral("b%1.ont").arg(i, 2, 10, QLatin1Char('0')));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            f.close();
            FTexts << path;
            TVolume(std::make_unique<TBibleModule>(path), false, {});  // builds index and side database
        }
        FHighlights = std::make_unique<TBibleHL>(QDir(folder).filePath(QStringLiteral("bench.bhls.qvm")),
                                                 QStringLiteral("HL"), true);
    }

    const QStringList& Texts() const { return FTexts; }
    TBibleHL* Highlights() const { return FHighlights.get(); }

    std::vector<std::unique_ptr<TVolume>> OpenAll() const
    {
        std::vector<std::unique_ptr<TVolume>> vols;
        for (const QString& t : FTexts)
            vols.push_back(std::make_unique<TVolume>(std::make_unique<TBibleModule>(t), false, QStringList()));
        return vols;
    }

    // Every third verse of the chapter gets two highlights in every text: a
    // back colour and bold. Done once; later calls do nothing.
    void StoreHighlights()
    {
        if (FHighlightsStored)
            return;
        for (const QString& t : FTexts)
            for (int vi = kChapterFirst; vi <= kChapterLast; vi += 3)
                FHighlights->UpdateHighlightTags(QFileInfo(t).completeBaseName(), _BCV(vi),
                                                 {{QStringLiteral("yellow"), int(ttBackColor), 4, 20},
                                                  {QStringLiteral(" "), int(ttBold), 10, 30}});
        FHighlightsStored = true;
    }

private:
    QStringList FTexts;
    std::unique_ptr<TBibleHL> FHighlights;
    bool FHighlightsStored = false;
};

// The chapter (kChapterFirst..kChapterLast) read from every volume, with
// the highlights of hl when given; the number of characters read.
inline qsizetype ReadChapterFromAll(const std::vector<std::unique_ptr<TVolume>>& vols, TBibleHL* hl)
{
    qsizetype chars = 0;
    for (const auto& vol : vols)
        for (int vi = kChapterFirst; vi <= kChapterLast; ++vi)
            chars += vol->verseTextFromIndex_UTF8(vi, hl).size();
    return chars;
}

}  // namespace qvbench
