#include "qvFoldings.h"

namespace Foldings {

namespace {
bool IsDashPunctuation(QChar c)
{
    return c.category() == QChar::Punctuation_Dash;
}
}  // namespace

QString RemoveQuotes(const QString& s)
{
    if (s.size() < 2)
        return s;
    const QChar first = s.front();
    if ((first == u'"' || first == u'\'') && s.back() == first)
        return s.mid(1, s.size() - 2);
    return s;
}

QString RemovePunctuation(const QString& s, bool dashToSpace, bool markRmvPunc)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (!c.isPunct())
            out.append(c);
        else if (dashToSpace && IsDashPunctuation(c))
            out.append(u' ');
        else if (markRmvPunc)
            out.append(QChar(PlaceholderChar));
    }
    return out;
}

}  // namespace Foldings
