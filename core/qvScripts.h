#pragma once
// Which writing system a text belongs to, and whether a font is
// fixed-pitch: the questions the renderers, the message box and the book
// views ask to choose styles, colours, fonts, direction and word handling.
//
// The script tests look at UTF-16 code units against fixed ranges (so that
// stored documents keep rendering alike everywhere); each is true when at
// least one code unit lies in one of its ranges, and false for an empty text.
// The ranges are deliberately coarse and not Unicode's script blocks: the
// Greek test starts at U+0342 (inside the combining marks) and stops at
// U+03CE, before the archaic and Coptic letters; the East Asian one stops at
// U+D7AF. Callers depend on exactly these edges. The letter and direction
// tests classify characters by their Unicode properties, read per code
// point: a surrogate pair is one character.

#include <QString>

namespace GlobalUtils {

// At least one code unit in U+0590..U+05FF. Empty text: false.
bool IsHebrew(const QString& s);
// At least one code unit in U+0342..U+03CE or U+1F00..U+1FFE. Empty text:
// false.
bool IsGreek(const QString& s);
// At least one code unit in A..Z or a..z.
bool IsEnglish(const QString& s);
// At least one code unit in U+0B80..U+0BFF (Tamil), U+2FF0..U+2FFF,
// U+3400..U+4DBF or U+4E00..U+9FAF.
bool ContainsChineseOrTamil(const QString& s);
// Scripts that need shaping or run right to left: at least one code unit in
// U+0530..U+06FF, U+0900..U+0C7F, U+0D00..U+0E7F, U+10A0..U+10FF,
// U+1900..U+194F, U+1C00..U+1C7F, U+A800..U+A82F or U+A880..U+A8DF.
bool IsComplexScriptOrRightToLeftString(const QString& s);
// At least one code unit in U+1100..U+11FF, U+3040..U+30FF, U+3130..U+318F,
// U+31F0..U+31FF, U+4E00..U+9FC3 or U+AC00..U+D7AF.
bool IsEastAsianString(const QString& s);
// Some character is a letter (Unicode general category L*).
bool ContainsLetters(const QString& s);
// True when the text has at least one right-to-left character (bidi class R
// or AL) and no left-to-right one (class L); digits, punctuation and blanks
// are neither. mixed tells whether both kinds were seen (the scan stops as
// soon as they were). For an empty text the result is false and mixed is
// left as it was.
bool IsRightToLeftString(const QString& s, bool& mixed);

}  // namespace GlobalUtils

// Whether the font family is a fixed-pitch one, the name compared without
// case. The list of fixed-pitch families is read from the font database on
// the first call made while a GUI application exists; without one the
// answer is false.
bool IsFixedPitchFont(const QString& faceName);
