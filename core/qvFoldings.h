#pragma once
// Folding of texts for comparison: the one place that decides which
// characters count as punctuation, quotes, blanks and diacritics, so that a
// text folded by one part of the program compares with a query folded by
// another. Search, word indexes, book-name patterns and hit marking all fold
// with these routines, so their character sets and the order of their steps
// are part of the stored data's meaning: change them and old indexes no
// longer match new queries.
//
// Characters are UTF-16 code units and are folded unit by unit (a surrogate
// pair is two units, neither of which decomposes). Character classes come
// from the Unicode general categories as Qt knows them, never from fixed
// tables; decomposition is Unicode's canonical decomposition (NFD) and
// composition its canonical composition (NFC).
//
// Nothing here has state: every routine may run on any thread at any time.

#include <QChar>
#include <QString>

namespace Foldings {

// Stands for a removed character where a fold must keep the positions of its
// input (a private-use character that ordinary text does not contain).
inline constexpr char16_t PlaceholderChar = u'\uE000';

// U+0022, U+0027, U+0060, U+00B4, U+0374, U+0384, U+2018, U+2019, U+201B,
// U+201C, U+201D, U+201F and U+2032..U+2037. The low-9 quotes U+201A and
// U+201E are not apostrophes.
bool CharIsApostrophe(QChar c);

// U+0020, U+00A0, U+2002..U+200A, U+202F, U+205F, U+3000 and U+FEFF.
bool CharIsSpace(QChar c);

// Unicode category Pd.
bool IsDashPunctuation(QChar c);

// The text folded for comparison. Each flag switches one step on:
//  - lowerCase: simple lower-casing of every unit first (the length stays);
//  - then each unit becomes one value, by the first rule that applies:
//    changeFinalSigma turns U+03C2 into U+03C3; normalizeSpaces turns a
//    space variant into U+0020; normalizeApostrophes turns an apostrophe
//    variant into U+0027; a unit above U+0080 becomes the first unit of its
//    canonical decomposition that is not a mark, or a removed character when
//    it has none or is a zero-width U+200B..U+200D; other units stay;
//  - removePunctuation then removes a punctuation value, except that
//    dashToSpace turns a dash into U+0020.
// Removed characters are left out, or with keepWC_X replaced by
// PlaceholderChar so that the result has the length of the input. Without
// keepWC_X a PlaceholderChar already in the input is left out too.
QString RemoveDiacriticsPunc(const QString& ws, bool normalizeApostrophes, bool normalizeSpaces,
                             bool changeFinalSigma, bool lowerCase, bool removePunctuation,
                             bool dashToSpace, bool keepWC_X);

// Diacritics dropped, nothing else changed (RemoveDiacriticsPunc with every
// flag off). The code page of the second form is not used; it is there for
// callers that hold one.
QString RemoveDiacritics(const QString& s);
QString RemoveDiacritics(const QString& s, int codePage);

// The text without one enclosing pair of double quotes or of single quotes;
// the text unchanged when it is shorter than two characters or not enclosed
// by a matching pair.
QString RemoveQuotes(const QString& s);

// Every punctuation character (categories Pc, Pd, Ps, Pe, Pi, Pf, Po) is
// dropped; with dashToSpace a dash becomes a blank instead; with
// markRmvPunc a dropped character becomes PlaceholderChar, so the result has
// the length of the input.
QString RemovePunctuation(const QString& s, bool dashToSpace, bool markRmvPunc);

// Greek Extended letters (U+1F00..U+1FFF) with oxia become the monotonic
// letters with tonos; unless tonosOnly, letters with varia become the tonos
// letters too (the plain vowels) or the letters with oxia (those with a
// breathing, dialytika or iota subscript). Every PlaceholderChar is dropped;
// all other characters are copied.
QString ReOrientDiacriticsW(const QString& ws, bool tonosOnly);

// Maps a 1-based position in the text that RemoveDiacriticsPunc(s,
// normalizeApostrophes, true, any, any, removePunctuation, dashToSpace, false)
// gives back to the 1-based position of that character in s (final sigma and
// lower-casing keep positions, so they do not matter). A position below 1 or
// beyond the folded text gives s.size() + 1. The search folds apostrophes
// (some of which, such as U+00B4 and U+0060, are no punctuation until they
// become U+0027), so its hits map back with normalizeApostrophes set.
qsizetype FindPosWithDiacriticsPunc(qsizetype posNoDcrs, const QString& s, bool removePunctuation,
                                    bool dashToSpace, bool normalizeApostrophes = false);

// The same for the text that RemovePunctuation(s, dashToSpace, false) gives.
qsizetype FindPosWithPunctuation(qsizetype posNoDcrs, const QString& s, bool dashToSpace);

// Unicode's simple lower-casing of every unit (U+0130 to U+0069): the length
// and every position stay as they are, unlike QString::toLower, which may
// turn one unit into several. Every fold that positions are mapped through
// lower-cases this way.
QString LowerCaseSimple(const QString& s);

// Canonical composition (NFC).
QString NormalizeCStr(const QString& s);

// s_out receives NormalizeCStr(s); true when that equals s.
bool NormalizedCStr(const QString& s, QString& s_out);

// Canonical decomposition (NFD) of a text and of one character.
QString NormalizeDStr(const QString& s);
QString NormalizeDChar(QChar c);

// The same as NormalizeDStr; kept for callers that name it.
QString NormalizeDStrV1(const QString& s);

}  // namespace Foldings
