#pragma once
// Small plain-text Bibles for tests of the views: every verse reads
// "Verse <index>", John 3:16 reads "For God so loved the world (<name>)".
// Header only; tests that include it link qv_store.
#include "qvBibleModule.h"
#include "qvTestUtil.h"
#include "qvVersification.h"
#include "qvVolume.h"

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

}  // namespace qvtest
