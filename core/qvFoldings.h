#pragma once
// Folding of texts for comparison: the one place that decides which
// characters count as punctuation, quotes and the like, so that a text folded
// by one part of the program compares with a query folded by another.
//
// Characters are UTF-16 code units and are folded unit by unit; the character
// classes come from the Unicode general categories as Qt knows them, never
// from fixed tables.

#include <QString>

namespace Foldings {

// Stands for a removed character where a fold must keep the positions of its
// input (a private-use character that ordinary text does not contain).
inline constexpr char16_t PlaceholderChar = u'\uE000';

// The text without one enclosing pair of double quotes or of single quotes;
// the text unchanged when it is shorter than two characters or not enclosed
// by a matching pair.
QString RemoveQuotes(const QString& s);

// Every punctuation character (categories Pc, Pd, Ps, Pe, Pi, Pf, Po) is
// dropped; with dashToSpace a dash becomes a blank instead; with
// markRmvPunc a dropped character becomes PlaceholderChar, so the result has
// the length of the input.
QString RemovePunctuation(const QString& s, bool dashToSpace, bool markRmvPunc);

}  // namespace Foldings
