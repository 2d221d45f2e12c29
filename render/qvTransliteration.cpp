// Transliteration of Greek and Hebrew into Latin letters.
//
// Both operations work on the canonical decomposition (NFD) of their text, so
// that every accented or pointed letter arrives as a base letter followed by
// its marks, whichever precomposed or presentation form the module used
// (ά U+03AC, ά U+1F71 and α U+0301 read the same; U+FB2A is shin with its
// dot). Letters and marks are then replaced one by one from the tables below,
// and the result is composed again (NFC), so "o" + U+0301 leaves as "ó".
//
// Greek. The breathings are written where the letters are, and fixed up
// afterwards:
//   * a rough breathing stands after its vowel (or after both vowels of a
//     diphthong) and becomes an "h" there; each "h" is then moved in front of
//     the run of vowels before it (ἁ -> "ah" -> "ha", οὑ -> "ouh" -> "hou").
//     The "h" of θ, φ and χ follows a consonant and stays. A capital first
//     vowel gives way to "H" and becomes small (Ἁ -> "Ha", Ἡ -> "Hē"); ē and
//     ō count as capitals like the plain vowels, so the table of case pairs
//     holds them too;
//   * a smooth breathing becomes an apostrophe, and an accent or subscript
//     that follows it is moved in front of it (ἄ -> "á'"); only a text that
//     begins with a vowel and an apostrophe has the two swapped (ἀρχή ->
//     "'archḗ").
// Among the nasal gammas the table writes γγ "ng", γχ "nch" and γξ "nx";
// γκ is read letter by letter ("gk").
//
// Hebrew. Canonical ordering sorts the points of a letter by their combining
// classes: the vowels (10..20) come before the dagesh (21) and the dagesh
// before the shin and sin dots (24, 25), so שִּׁ decomposes to shin, hiriq,
// dagesh, shin dot. The rules below read a letter together with its dagesh or
// dot, so before reading, every dagesh is put back directly after its letter
// and every shin or sin dot directly after its shin. The text is then read
// left to right; the first rule that fits a character and the ones after it
// decides what is written and how many characters are used up (see
// HebrewToTransl). A yod after a vowel is read as a vowel letter, a dagesh
// hardens the letter but does not double it.
//
// Tables are searched in order; a character that no table names is copied.

#include "qvTransliteration.h"

#include "qvFoldings.h"

#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

// One character of the source script and what it becomes.
struct TTransRec {
    char16_t ch;
    QStringView text;
};

template <std::size_t N>
const TTransRec* Find(const TTransRec (&table)[N], char16_t c)
{
    const auto it = std::find_if(std::begin(table), std::end(table), [c](const TTransRec& r) { return r.ch == c; });
    return it == std::end(table) ? nullptr : it;
}

// ---- Greek ----

// Every combining mark becomes a combining mark of the Latin result; the
// breathings become letters.
constexpr TTransRec GreekDiacriticMap[] = {
    {u'\u0301', u"\u0301"},  // acute (oxia, tonos)
    {u'\u0300', u"\u0300"},  // grave
    {u'\u02DC', u"\u0302"},  // small tilde
    {u'\u0311', u"\u0302"},  // inverted breve
    {u'\u0342', u"\u0302"},  // perispomeni
    {u'\u00A8', u"\u0308"},  // spacing diaeresis
    {u'\u0308', u"\u0308"},  // diaeresis (dialytika)
    {u'\u037A', u"\u0327"},  // spacing ypogegrammeni
    {u'\u0345', u"\u0327"},  // ypogegrammeni (iota subscript)
    {u'\u1FFE', u"h"},       // spacing dasia
    {u'\u0314', u"h"},       // rough breathing
    {u'\u1FBF', u"'"},       // spacing psili
    {u'\u0313', u"'"},       // smooth breathing
};

constexpr TTransRec GreekMap[] = {
    {u'α', u"a"},  {u'β', u"b"},  {u'γ', u"g"},  {u'δ', u"d"},  {u'ε', u"e"},  {u'ζ', u"z"},
    {u'η', u"ē"},  {u'θ', u"th"}, {u'ι', u"i"},  {u'κ', u"k"},  {u'λ', u"l"},  {u'μ', u"m"},
    {u'ν', u"n"},  {u'ξ', u"x"},  {u'ο', u"o"},  {u'π', u"p"},  {u'ρ', u"r"},  {u'σ', u"s"},
    {u'ς', u"s"},  {u'τ', u"t"},  {u'υ', u"u"},  {u'φ', u"ph"}, {u'χ', u"ch"}, {u'ψ', u"ps"},
    {u'ω', u"ō"},
    {u'Α', u"A"},  {u'Β', u"B"},  {u'Γ', u"G"},  {u'Δ', u"D"},  {u'Ε', u"E"},  {u'Ζ', u"Z"},
    {u'Η', u"Ē"},  {u'Θ', u"Th"}, {u'Ι', u"I"},  {u'Κ', u"K"},  {u'Λ', u"L"},  {u'Μ', u"M"},
    {u'Ν', u"N"},  {u'Ξ', u"X"},  {u'Ο', u"O"},  {u'Π', u"P"},  {u'Ρ', u"R"},  {u'Σ', u"S"},
    {u'Τ', u"T"},  {u'Υ', u"U"},  {u'Φ', u"Ph"}, {u'Χ', u"Ch"}, {u'Ψ', u"Ps"}, {u'Ω', u"Ō"},
    // Punctuation. The Greek question mark U+037E and ano teleia U+0387
    // decompose to ";" and "·" and arrive here as those.
    {u';', u"?"},
    {u'\u00B7', u";"},
    {u'\u203F', u"-"},  // undertie
    {u'(', u"("},
    {u')', u")"},
};

// γ before these is nasal: the pair is written together.
constexpr TTransRec GreekGammaDigraphs[] = {
    {u'γ', u"ng"},
    {u'χ', u"nch"},
    {u'ξ', u"nx"},
};

constexpr char16_t GreekVowelsArr[] = {u'A', u'E', u'I', u'O', u'U', u'Y', u'a', u'e',
                                       u'i', u'o', u'u', u'y', u'ē', u'ō', u'Ē', u'Ō'};

struct TVowelCase {
    char16_t upper;
    char16_t lower;
};
constexpr TVowelCase GreekVowelCaseArr[] = {
    {u'A', u'a'}, {u'E', u'e'}, {u'I', u'i'}, {u'O', u'o'},
    {u'U', u'u'}, {u'Y', u'y'}, {u'Ē', u'ē'}, {u'Ō', u'ō'},
};

// Checked in this order after each apostrophe.
constexpr char16_t GreekDiacriticsBeforeApostrophe[] = {u'\u0301', u'\u0300', u'\u0302', u'\u0308', u'\u0327'};

bool IsGreekVowel(QChar c)
{
    return std::find(std::begin(GreekVowelsArr), std::end(GreekVowelsArr), c.unicode()) != std::end(GreekVowelsArr);
}

// The small form of a capital vowel; a null character for anything else.
QChar LowerVowel(QChar c)
{
    for (const TVowelCase& p : GreekVowelCaseArr)
        if (p.upper == c.unicode())
            return QChar(p.lower);
    return QChar();
}

// Each "h" goes in front of the vowels that precede it, from the end of the
// text to its start.
void MoveRoughBreathings(QString& s)
{
    QChar* d = s.data();
    for (qsizetype i = s.size() - 1; i > 0; --i) {
        if (d[i] != u'h')
            continue;
        qsizetype start = i;
        while (start > 0 && IsGreekVowel(d[start - 1]))
            --start;
        if (start == i)
            continue;  // th, ph, ch, rh: nothing to move over
        std::rotate(d + start, d + i, d + i + 1);
        if (const QChar lower = LowerVowel(d[start + 1]); !lower.isNull()) {
            d[start + 1] = lower;
            d[start] = u'H';
        }
        i = start;  // the moved "h" is not looked at again
    }
}

// An accent or subscript written after a smooth breathing goes in front of
// its apostrophe.
void MoveMarksBeforeApostrophes(QString& s)
{
    QChar* d = s.data();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != u'\'')
            continue;
        for (const char16_t mark : GreekDiacriticsBeforeApostrophe) {
            if (i + 1 < n && d[i + 1] == mark) {
                std::swap(d[i], d[i + 1]);
                ++i;
            }
        }
    }
}

// ---- Hebrew ----

constexpr char16_t kSheva = u'\u05B0';
constexpr char16_t kQamats = u'\u05B8';
constexpr char16_t kHolam = u'\u05B9';
constexpr char16_t kDagesh = u'\u05BC';
constexpr char16_t kShinDot = u'\u05C1';
constexpr char16_t kSinDot = u'\u05C2';
constexpr char16_t kHe = u'\u05D4';
constexpr char16_t kVav = u'\u05D5';
constexpr char16_t kYod = u'\u05D9';
constexpr char16_t kShin = u'\u05E9';

constexpr TTransRec HebrewMap[] = {
    {u'\u05D0', u"ʾ"},  // alef
    {u'\u05D1', u"ḇ"},  // bet
    {u'\u05D2', u"ḡ"},  // gimel
    {u'\u05D3', u"ḏ"},  // dalet
    {u'\u05D4', u"h"},  // he
    {u'\u05D5', u"w"},  // vav
    {u'\u05D6', u"z"},  // zayin
    {u'\u05D7', u"ḥ"},  // het
    {u'\u05D8', u"ṭ"},  // tet
    {u'\u05D9', u"y"},  // yod
    {u'\u05DA', u"ḵ"},  // final kaf
    {u'\u05DB', u"ḵ"},  // kaf
    {u'\u05DC', u"l"},  // lamed
    {u'\u05DD', u"m"},  // final mem
    {u'\u05DE', u"m"},  // mem
    {u'\u05DF', u"n"},  // final nun
    {u'\u05E0', u"n"},  // nun
    {u'\u05E1', u"s"},  // samekh
    {u'\u05E2', u"ʿ"},  // ayin
    {u'\u05E3', u"p\u0304"},  // final pe
    {u'\u05E4', u"p\u0304"},  // pe
    {u'\u05E5', u"ṣ"},  // final tsadi
    {u'\u05E6', u"ṣ"},  // tsadi
    {u'\u05E7', u"q"},  // qof
    {u'\u05E8', u"r"},  // resh
    {u'\u05E9', u"sh"},  // shin without its dot
    {u'\u05EA', u"ṯ"},  // tav
    {u'\u05B0', u"ə"},  // sheva
    {u'\u05B1', u"ĕ"},  // hataf segol
    {u'\u05B2', u"ă"},  // hataf patah
    {u'\u05B3', u"ŏ"},  // hataf qamats
    {u'\u05B4', u"ī"},  // hiriq
    {u'\u05B5', u"ē"},  // tsere
    {u'\u05B6', u"e"},  // segol
    {u'\u05B7', u"a"},  // patah
    {u'\u05B8', u"o"},  // qamats
    {u'\u05B9', u"ō"},  // holam
    {u'\u05BB', u"ū"},  // qubuts
    {u'\u05BC', u"\u05BC"},  // dagesh that no rule took
    {u'\u05C2', u"\u05C2"},  // sin dot without its shin
    {u'\u05C1', u"\u05C1"},  // shin dot without its shin
    {u'\u05BE', u"-"},       // maqaf
    {u'\u05BF', u"\u2013"},  // rafe
    {u'\u05C3', u"."},       // sof pasuq
    {u' ', u" "},
    {u'\u2022', u"\u2022"},
};

// A vowel followed by a yod that serves as its vowel letter.
constexpr TTransRec HebrewVowelYodMap[] = {
    {u'\u05B4', u"î"},   // hiriq
    {u'\u05B5', u"ê"},   // tsere
    {u'\u05B6', u"ê"},   // segol
    {u'\u05B7', u"ai"},  // patah
    {u'\u05B8', u"āi"},  // qamats
    {u'\u05B9', u"ōi"},  // holam
    {u'\u05BB', u"ui"},  // qubuts
};

// Letters under a dagesh. Alef, het, ayin and the final mem, nun and tsadi
// have no entry: their dagesh is kept as a mark.
constexpr TTransRec HebrewHardMap[] = {
    {u'\u05D1', u"b"}, {u'\u05D2', u"g"}, {u'\u05D3', u"d"}, {u'\u05D4', u"h"},
    {u'\u05D5', u"w"}, {u'\u05D6', u"z"}, {u'\u05D8', u"ṭ"}, {u'\u05D9', u"y"},
    {u'\u05DA', u"k"}, {u'\u05DB', u"k"}, {u'\u05DC', u"l"}, {u'\u05DE', u"m"},
    {u'\u05E0', u"n"}, {u'\u05E1', u"s"}, {u'\u05E3', u"p"}, {u'\u05E4', u"p"},
    {u'\u05E6', u"ṣ"}, {u'\u05E7', u"q"}, {u'\u05E8', u"r"}, {u'\u05E9', u"sh\u0320"},
    {u'\u05EA', u"t"},
};

bool IsHebrewLetter(char16_t c)
{
    return c >= u'\u05D0' && c <= u'\u05EA';
}

bool IsShinOrSinDot(char16_t c)
{
    return c == kShinDot || c == kSinDot;
}

// Every mark that does not directly follow a host character is moved to
// directly after the last host before it; a mark with no host before it
// stays where it is. The characters between the host and the mark hold no
// host, so one pass that remembers the last host is enough.
void MoveMarksToHost(QString& s, bool (*isMark)(char16_t), bool (*isHost)(char16_t))
{
    QChar* d = s.data();
    qsizetype lastHost = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = d[i].unicode();
        if (isHost(c))
            lastHost = i;
        else if (isMark(c) && lastHost >= 0 && lastHost != i - 1)
            std::rotate(d + lastHost + 1, d + i, d + i + 1);
    }
}

// Hebrew accents (cantillation), meteg and the upper and lower dots: marks
// of the reading of the text that no transliteration writes.
bool IsCantillation(char16_t c)
{
    return (c >= u'\u0591' && c <= u'\u05AF') || c == u'\u05BD' || c == u'\u05C4' || c == u'\u05C5';
}

}  // namespace

QString Translit::WordLetters(const QString& word)
{
    QString s = word;
    s.removeIf([](QChar c) { return IsCantillation(c.unicode()); });
    // From the first letter to the last letter or mark of a letter.
    qsizetype first = 0;
    while (first < s.size() && !s.at(first).isLetter())
        ++first;
    qsizetype end = s.size();
    while (end > first && !s.at(end - 1).isLetter() && !s.at(end - 1).isMark())
        --end;
    return s.mid(first, end - first);
}

QString Translit::GreekToTransl(const QString& text)
{
    // Composing first would change nothing: NFD is the same for every
    // canonically equivalent form.
    const QString src = Foldings::NormalizeDStr(text);
    const qsizetype n = src.size();

    QString s;
    s.reserve(n + n / 2);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (const TTransRec* r = Find(GreekDiacriticMap, c)) {
            s += r->text;
            continue;
        }
        if (c == u'γ' && i + 1 < n) {
            if (const TTransRec* r = Find(GreekGammaDigraphs, src[i + 1].unicode())) {
                s += r->text;
                ++i;
                continue;
            }
        }
        if (const TTransRec* r = Find(GreekMap, c))
            s += r->text;
        else
            s += QChar(c);
    }

    MoveRoughBreathings(s);
    MoveMarksBeforeApostrophes(s);
    if (s.size() >= 2 && s[1] == u'\'' && IsGreekVowel(s[0]))
        std::swap(s[0], s[1]);

    return Foldings::NormalizeCStr(s);
}

QString Translit::HebrewToTransl(const QString& text)
{
    QString s = Foldings::NormalizeDStr(text);
    MoveMarksToHost(s, [](char16_t c) { return c == kDagesh; }, IsHebrewLetter);
    MoveMarksToHost(s, IsShinOrSinDot, [](char16_t c) { return c == kShin; });

    const qsizetype n = s.size();
    const auto at = [&s, n](qsizetype k) -> char16_t { return k < n ? s[k].unicode() : u'\0'; };

    QString out;
    out.reserve(n + n / 2);
    for (qsizetype i = 0; i < n;) {
        const char16_t c = at(i);
        const TTransRec* r = Find(HebrewMap, c);
        if (!r) {
            out += QChar(c);
            ++i;
            continue;
        }
        const char16_t n1 = at(i + 1);
        const char16_t n2 = at(i + 2);

        if (c == kShin && IsShinOrSinDot(n1)) {
            out += QChar(n1 == kShinDot ? u'š' : u'ś');
            i += n2 == kDagesh ? 3 : 2;
        } else if (c == kQamats && n1 == kHe) {
            out += QChar(u'â');
            i += 2;
        } else if (n1 == kYod) {
            if (const TTransRec* v = Find(HebrewVowelYodMap, c)) {
                out += v->text;
                i += 2;
            } else {
                out += r->text;
                ++i;
            }
        } else if (c == kVav && n1 == kHolam) {
            out += QChar(u'ô');
            i += 2;
        } else if (c == kVav && n1 == kDagesh && n2 == kYod) {
            // Shureq and a yod; a sheva under the yod is written by itself.
            out += at(i + 3) == kSheva ? QStringView(u"û") : QStringView(u"ûi");
            i += 3;
        } else if (c == kVav && n1 == kDagesh) {
            out += QChar(u'û');
            i += 2;
        } else if (const TTransRec* h = n1 == kDagesh ? Find(HebrewHardMap, c) : nullptr) {
            out += h->text;
            i += 2;
        } else {
            out += r->text;
            ++i;
        }
    }
    return Foldings::NormalizeCStr(out);
}
