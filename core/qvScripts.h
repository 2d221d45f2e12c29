#pragma once
// Which writing system a text belongs to, and whether a font is
// fixed-pitch: the questions the book-topic renderer asks to choose styles,
// colours, fonts and direction.
//
// The script tests look at UTF-16 code units against fixed ranges (so that
// stored documents keep rendering alike everywhere). The direction test
// classifies characters by their Unicode bidirectional class, read per code
// point: a surrogate pair is one character.

#include <QString>

namespace GlobalUtils {

// At least one code unit in U+0590..U+05FF. Empty text: false.
bool IsHebrew(const QString& s);
// At least one code unit in U+0342..U+03CE or U+1F00..U+1FFE. Empty text:
// false.
bool IsGreek(const QString& s);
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
