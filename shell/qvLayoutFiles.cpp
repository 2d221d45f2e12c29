#include "qvLayoutFiles.h"

#include "qvConst.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace LayoutFiles {

namespace {
const QRegularExpression& LineBreaks()
{
    static const QRegularExpression re(u"\r\n|\n|\r"_s);
    return re;
}

// Seconds of a span rounded as the progress rule counts them.
qint64 RoundedSeconds(qint64 ms) { return qint64(std::nearbyint(double(ms) / 1000.0)); }
}  // namespace

QByteArray FileBytes(const QString& layoutText)
{
    const QString text = QString::fromLatin1(kHeader) + u"\r\n"_s + layoutText.split(LineBreaks()).join(u"\r\n"_s);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

std::optional<QString> LayoutText(const QByteArray& bytes)
{
    if (bytes.size() > MaxLayoutFileBytes)
        return std::nullopt;
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringList lines = QString::fromUtf8(body).split(LineBreaks());
    if (lines.isEmpty() || lines.first() != QLatin1String(kHeader))
        return std::nullopt;
    lines.removeFirst();
    return lines.join(u"\r\n"_s);
}

QString ExportPath(const QString& folder, const QString& fileName)
{
    return QDir(folder).filePath(QString(fileName).remove(u".lyt"_s) + u".lyt"_s);
}

QString ImportName(const QString& path) { return QFileInfo(path).completeBaseName(); }

QString ProposedName(const QStringList& captions, const QString& format)
{
    // Among captions.size() + 1 numbers one is free, unless the format
    // ignores its number (a language file's mistake): its text is then
    // proposed as it is, names need not be unique.
    for (int k = 1; k <= captions.size(); ++k) {
        const QString name = GlobalUtils::FormatSafe(format, {QString::number(k)});
        if (!captions.contains(name, Qt::CaseSensitive))
            return name;
    }
    return GlobalUtils::FormatSafe(format, {QString::number(captions.size() + 1)});
}

int SavePercent(int i, int n)
{
    Q_ASSERT(i >= 0 && i < n);
    return int(std::nearbyint(100.0 / (double(n) / double(i + 1))));
}

bool LytStatusDue(qint64 sumMs, qint64 stepMs) { return RoundedSeconds(sumMs) > 1 || RoundedSeconds(stepMs) > 1; }

}  // namespace LayoutFiles
