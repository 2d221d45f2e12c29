/*
 * Converts lists of ranges to and from a single text whose pieces are joined by '|', stores that
 * text in an ini file, and builds a short display text. Loading reuses the string parser, then
 * drops a list in which no entry names a place.
 */
#include "qvSearchRanges.h"

#include "qvMemIniFile.h"

using namespace Qt::StringLiterals;

namespace SearchRanges {

namespace {

// Strips one matching pair of quotes; the size check stops a lone quote from counting as both
// ends.
QString Unquote(QString s)
{
    if (s.size() >= 2 && ((s.front() == u'"' && s.back() == u'"') || (s.front() == u'\'' && s.back() == u'\'')))
        s = s.mid(1, s.size() - 2);
    return s;
}

}  // namespace

TBCVRs RangeFromString(const QString& ws)
{
    TBCVRs out;
    if (ws.trimmed().isEmpty())
        return out;
    // Empty pieces are parsed too, so "a||b" yields three entries.
    for (const QString& piece : ws.split(u'|'))
        out.append(_BCVRFromStr(Unquote(piece.trimmed())));
    return out;
}

QString RangeToString(const TBCVRs& bcvrs)
{
    QStringList parts;
    parts.reserve(bcvrs.size());
    for (const TBCVR& r : bcvrs)
        parts.append(_BCVR2Str(r));
    return parts.join(u'|');
}

TBCVRs LoadRangeFromIni(const TMemIniFile& ini, const QString& section, const QString& name)
{
    if (name.isEmpty())
        return {};
    TBCVRs out = RangeFromString(ini.ReadString(section, name, QString()));
    // A stored text none of whose pieces names a place is no range.
    if (std::all_of(out.cbegin(), out.cend(), [](const TBCVR& r) { return r.fBCV.isZero(); }))
        out.clear();
    return out;
}

void SaveRangeToIni(TMemIniFile& ini, const TBCVRs& bcvrs, const QString& section, const QString& name)
{
    ini.WriteString(section, name, RangeToString(bcvrs));
}

QString CreateFriendlyName(const TBCVRs& bcvrs, int maxlen)
{
    QString out;
    for (qsizetype i = 0; i < bcvrs.size(); ++i) {
        QString one;
        try {
            one = GlobalUtils::VerseTextRefFromBCV(bcvrs[i], 3);
        } catch (const std::exception&) {
            // A range without a valid place has no display text; it adds nothing.
            continue;
        }
        if (!out.isEmpty())
            out += u"; "_s;
        out += one;
        // Tested after appending, so maxlen is a stopping threshold, not a hard cap: with maxlen
        // 20 the loop ends once the text reaches 16 characters.
        if (out.size() + 5 > maxlen) {
            if (i + 1 < bcvrs.size())
                out += u"; ..."_s;
            break;
        }
    }
    return out;
}

bool IsValidRangeName(const QString& name)
{
    const QString n = name.trimmed();
    // As an ini key, a leading '[' would read as a section header and ';' as a comment.
    if (n.isEmpty() || n.startsWith(u'[') || n.startsWith(u';'))
        return false;
    return !n.contains(u'=') && !n.contains(u'\n') && !n.contains(u'\r');
}

}  // namespace SearchRanges
