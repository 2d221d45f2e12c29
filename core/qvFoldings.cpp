// Text folding.
//
// The folds work on UTF-16 code units, one output value per input unit, so
// that a fold can keep the length of its input (removed units become
// PlaceholderChar) and a position found in a folded text maps back to the
// unfolded text by counting. Every routine that folds and every routine that
// maps positions goes through the same per-unit rule (FoldUnit,
// PunctuationFold below), so the two can never disagree.
//
// Diacritics. A unit above U+0080 is replaced by the first unit of its full
// canonical decomposition (NFD) that is not a mark (Mn, Mc, Me). We do not
// build that decomposition with QString::normalized for each unit: that costs
// two strings and a pass of the normaliser per character, and this fold runs
// over every verse of a Bible for a search. Instead:
//  - QChar::decompositionTag() says, without allocating, whether the unit has
//    a canonical decomposition at all; most units (unaccented Greek,
//    Cyrillic and Hebrew letters, Hebrew points, CJK) do not, and stay
//    themselves or, when they are marks, are removed;
//  - otherwise QChar::decomposition() gives one level of the decomposition
//    (Qt also decomposes Hangul syllables there, as NFD does), and each of its
//    units is expanded in turn until a unit without a canonical decomposition
//    that is not a mark turns up.
// The full NFD also puts marks into canonical order, but it only ever swaps
// two units of non-zero combining class, and in the BMP those are all marks:
// the first non-mark is the same either way. The tests compare this with
// QString::normalized for every BMP unit.
//
// Lower-casing is Unicode's simple per-unit mapping, which keeps the length.
// QChar::toLower leaves a unit alone when its full mapping is longer than one
// unit; in the BMP that is only U+0130, whose simple mapping U+0069 we apply
// ourselves (QString::toLower would give two units).
//
// Qt's normaliser cannot fail, so the normalisation routines have no error
// results, and an empty text simply gives an empty text.

#include "qvFoldings.h"

namespace Foldings {

namespace {

constexpr char16_t kSigma = u'\u03C3';
constexpr char16_t kFinalSigma = u'\u03C2';

inline bool IsApostropheUnit(char16_t c)
{
    switch (c) {
    case 0x0022: case 0x0027: case 0x0060: case 0x00B4: case 0x0374: case 0x0384:
    case 0x2018: case 0x2019: case 0x201B: case 0x201C: case 0x201D: case 0x201F:
        return true;
    default:
        return c >= 0x2032 && c <= 0x2037;
    }
}

inline bool IsSpaceUnit(char16_t c)
{
    switch (c) {
    case 0x0020: case 0x00A0: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2002 && c <= 0x200A;
    }
}

inline bool IsZeroWidth(char16_t c)
{
    return c >= 0x200B && c <= 0x200D;
}

inline bool IsMarkCategory(QChar::Category cat)
{
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
        || cat == QChar::Mark_Enclosing;
}

inline bool IsPunctCategory(QChar::Category cat)
{
    return cat >= QChar::Punctuation_Connector && cat <= QChar::Punctuation_Other;
}
static_assert(QChar::Punctuation_Other - QChar::Punctuation_Connector == 6,
              "the seven punctuation categories are consecutive");

inline char16_t SimpleLower(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    if (c == 0x0130)
        return u'i';
    return char16_t(QChar::toLower(char32_t(c)));
}

// The first unit of the full canonical decomposition of c that is not a
// mark; PlaceholderChar when every unit is a mark. c must have a canonical
// decomposition.
char16_t FirstBaseOfDecomposition(char16_t c)
{
    const QString d = QChar::decomposition(c);
    for (const QChar u : d) {
        char16_t b = u.unicode();
        if (QChar::decompositionTag(b) == QChar::Canonical)
            b = FirstBaseOfDecomposition(b);
        else if (QChar::isMark(b))
            continue;
        if (b != PlaceholderChar)
            return b;
    }
    return PlaceholderChar;
}

// A unit above U+0080 with its diacritics taken away: the base unit, the unit
// itself, or PlaceholderChar for a lone mark or a zero-width character.
char16_t BaseUnit(char16_t c)
{
    if (QChar::decompositionTag(c) == QChar::Canonical)
        c = FirstBaseOfDecomposition(c);
    else if (QChar::isMark(c))
        return PlaceholderChar;
    return IsZeroWidth(c) ? PlaceholderChar : c;
}

// Punctuation removal of one value: PlaceholderChar for punctuation, a blank
// for a dash when dashes become blanks, the value itself otherwise.
inline char16_t PunctuationFold(char16_t w, bool dashToSpace)
{
    const QChar::Category cat = QChar::category(char32_t(w));
    if (!IsPunctCategory(cat))
        return w;
    return (dashToSpace && cat == QChar::Punctuation_Dash) ? u' ' : PlaceholderChar;
}

struct FoldFlags {
    bool normalizeApostrophes;
    bool normalizeSpaces;
    bool changeFinalSigma;
    bool lowerCase;
    bool removePunctuation;
    bool dashToSpace;
};

// What one unit of the input becomes in RemoveDiacriticsPunc; PlaceholderChar
// when it is removed (or was PlaceholderChar already).
inline char16_t FoldUnit(char16_t c, const FoldFlags& f)
{
    if (f.lowerCase)
        c = SimpleLower(c);
    char16_t w;
    if (c <= 0x80) {
        // Of the earlier rules only the apostrophes can apply here: the only
        // space variant below U+0080 is the blank itself.
        w = (f.normalizeApostrophes && IsApostropheUnit(c)) ? u'\'' : c;
    } else if (f.changeFinalSigma && c == kFinalSigma) {
        w = kSigma;
    } else if (f.normalizeSpaces && IsSpaceUnit(c)) {
        w = u' ';
    } else if (f.normalizeApostrophes && IsApostropheUnit(c)) {
        w = u'\'';
    } else {
        w = BaseUnit(c);
        if (w == PlaceholderChar)
            return w;
    }
    return f.removePunctuation ? PunctuationFold(w, f.dashToSpace) : w;
}

// Greek Extended oxia letters and the oxia accent to the monotonic tonos forms.
char16_t OxiaToTonos(char16_t c)
{
    switch (c) {
    case 0x1F71: return 0x03AC;
    case 0x1F73: return 0x03AD;
    case 0x1F75: return 0x03AE;
    case 0x1F77: return 0x03AF;
    case 0x1F79: return 0x03CC;
    case 0x1F7B: return 0x03CD;
    case 0x1F7D: return 0x03CE;
    case 0x1FBB: return 0x0386;
    case 0x1FC9: return 0x0388;
    case 0x1FCB: return 0x0389;
    case 0x1FDB: return 0x038A;
    case 0x1FEB: return 0x038E;
    case 0x1FF9: return 0x038C;
    case 0x1FFB: return 0x038F;
    case 0x1FFD: return 0x0384;
    default: return c;
    }
}

// Greek Extended varia letters: the plain vowels straight to tonos, those with
// a breathing, dialytika or iota subscript to the oxia letter beside them.
char16_t VariaToAcute(char16_t c)
{
    switch (c) {
    case 0x1F70: return 0x03AC;
    case 0x1F72: return 0x03AD;
    case 0x1F74: return 0x03AE;
    case 0x1F76: return 0x03AF;
    case 0x1F78: return 0x03CC;
    case 0x1F7A: return 0x03CD;
    case 0x1F7C: return 0x03CE;
    case 0x1FBA: return 0x0386;
    case 0x1FC8: return 0x0388;
    case 0x1FCA: return 0x0389;
    case 0x1FDA: return 0x038A;
    case 0x1FEA: return 0x038E;
    case 0x1FF8: return 0x038C;
    case 0x1FFA: return 0x038F;
    case 0x1FEF: return 0x0384;

    case 0x1F02: case 0x1F03: case 0x1F0A: case 0x1F0B:
    case 0x1F12: case 0x1F13: case 0x1F1A: case 0x1F1B:
    case 0x1F22: case 0x1F23: case 0x1F2A: case 0x1F2B:
    case 0x1F32: case 0x1F33: case 0x1F3A: case 0x1F3B:
    case 0x1F42: case 0x1F43: case 0x1F4A: case 0x1F4B:
    case 0x1F52: case 0x1F53: case 0x1F5B:
    case 0x1F62: case 0x1F63: case 0x1F6A: case 0x1F6B:
    case 0x1F82: case 0x1F83: case 0x1F8A: case 0x1F8B:
    case 0x1F92: case 0x1F93: case 0x1F9A: case 0x1F9B:
    case 0x1FA2: case 0x1FA3: case 0x1FAA: case 0x1FAB:
    case 0x1FB2: case 0x1FC2: case 0x1FF2:
        return char16_t(c + 2);

    case 0x1FCD: case 0x1FD2: case 0x1FDD: case 0x1FE2: case 0x1FED:
        return char16_t(c + 1);

    default:
        return c;
    }
}

}  // namespace

bool CharIsApostrophe(QChar c)
{
    return IsApostropheUnit(c.unicode());
}

bool CharIsSpace(QChar c)
{
    return IsSpaceUnit(c.unicode());
}

bool IsDashPunctuation(QChar c)
{
    return c.category() == QChar::Punctuation_Dash;
}

QString RemoveDiacriticsPunc(const QString& ws, bool normalizeApostrophes, bool normalizeSpaces,
                             bool changeFinalSigma, bool lowerCase, bool removePunctuation,
                             bool dashToSpace, bool keepWC_X)
{
    const FoldFlags f{normalizeApostrophes, normalizeSpaces, changeFinalSigma,
                      lowerCase,            removePunctuation, dashToSpace};
    const qsizetype n = ws.size();
    if (n == 0)
        return QString();
    QString out(n, Qt::Uninitialized);
    const char16_t* src = reinterpret_cast<const char16_t*>(ws.constData());
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* dst = begin;
    for (qsizetype i = 0; i < n; ++i) {
        // Without placeholders a NUL is left out as well: the fold has always
        // treated 0 as "nothing".
        const char16_t w = FoldUnit(src[i], f);
        if (keepWC_X || (w != PlaceholderChar && w != 0))
            *dst++ = w;
    }
    out.truncate(dst - begin);
    Q_ASSERT(!keepWC_X || out.size() == n);
    return out;
}

QString RemoveDiacritics(const QString& s)
{
    return RemoveDiacriticsPunc(s, false, false, false, false, false, false, false);
}

QString RemoveDiacritics(const QString& s, int /*codePage*/)
{
    return RemoveDiacritics(s);
}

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
        const char16_t w = PunctuationFold(c.unicode(), dashToSpace);
        if (w == c.unicode() || w == u' ' || markRmvPunc)
            out.append(QChar(w));
    }
    return out;
}

QString ReOrientDiacriticsW(const QString& ws, bool tonosOnly)
{
    QString out;
    out.reserve(ws.size());
    for (const QChar qc : ws) {
        char16_t c = qc.unicode();
        if (c == PlaceholderChar)
            continue;
        if (c >= 0x1F00 && c <= 0x1FFF) {
            const char16_t t = OxiaToTonos(c);
            c = (t == c && !tonosOnly) ? VariaToAcute(c) : t;
        }
        out.append(QChar(c));
    }
    return out;
}

qsizetype FindPosWithDiacriticsPunc(qsizetype posNoDcrs, const QString& s, bool removePunctuation,
                                    bool dashToSpace, bool normalizeApostrophes)
{
    const FoldFlags f{normalizeApostrophes, true, false, false, removePunctuation, dashToSpace};
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A NUL is left out by the fold as a removed character is.
        const char16_t w = FoldUnit(s[i].unicode(), f);
        if (w != PlaceholderChar && w != 0 && ++count == posNoDcrs)
            return i + 1;
    }
    return s.size() + 1;
}

qsizetype FindPosWithPunctuation(qsizetype posNoDcrs, const QString& s, bool dashToSpace)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // RemovePunctuation keeps a placeholder that stood in the text; only
        // what it removed is not counted.
        const char16_t c = s[i].unicode();
        if ((c == PlaceholderChar || PunctuationFold(c, dashToSpace) != PlaceholderChar) && ++count == posNoDcrs)
            return i + 1;
    }
    return s.size() + 1;
}

QString LowerCaseSimple(const QString& s)
{
    QString out(s);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = out.size(); i < n; ++i)
        p[i] = SimpleLower(p[i]);
    return out;
}

QString NormalizeCStr(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

bool NormalizedCStr(const QString& s, QString& s_out)
{
    s_out = NormalizeCStr(s);
    return s_out == s;
}

QString NormalizeDStr(const QString& s)
{
    return s.normalized(QString::NormalizationForm_D);
}

QString NormalizeDChar(QChar c)
{
    return NormalizeDStr(QString(c));
}

QString NormalizeDStrV1(const QString& s)
{
    return NormalizeDStr(s);
}

}  // namespace Foldings
