#include "qvRectText.h"

#include "qvConst.h"

#include <QRegularExpression>

namespace GlobalUtils {

QString RectToStr(const QRect& r)
{
    // QRect keeps its last pixel; one past it is computed wide, so a rectangle
    // that ends at INT_MAX is still written as it is.
    const qint64 right = qint64(r.right()) + 1;
    const qint64 bottom = qint64(r.bottom()) + 1;
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(right).arg(bottom);
}

QRect StrToRect(const QString& s, const QRect& def)
{
    static const QRegularExpression re(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return def;
    int v[4];
    for (int i = 0; i < 4; ++i)
        if (!TryStrToInt(m.capturedView(i + 1), v[i]))
            return def;
    // Both numbers are at least 0, so the differences fit an int.
    return QRect(v[0], v[1], v[2] - v[0], v[3] - v[1]);
}

}  // namespace GlobalUtils
