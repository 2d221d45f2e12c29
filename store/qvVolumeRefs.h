#pragma once
// Typed references: what a reader types into a reference box ("Jn 3:16",
// "1 Cor 13:4-7", "Gen 1", "zalmy 23") turned into candidate verses and the
// lines of a pick list.
//
// The typed text is split into a book part (everything before the first
// digit that follows the first non-digit, blanks removed), a chapter and a
// verse. The book part is scored against the sorted book-name patterns of
// every chosen language (gc_bookSearchPatterns_Sorted): its first character
// must equal the pattern's, and each further character must be found, in
// order, in the rest of the pattern; the earlier it is found the more it
// scores. When the whole book part matches nothing as typed it is folded
// (lower case, no diacritics, as the patterns are stored) and tried again;
// each pass that matches nothing tries the next shorter prefix.
//
// Candidates of a pass are ordered by score, best first, and on equal scores
// by verse index, which within a pass is book order. The order never depends
// on the order of the pattern list or of any hash, so the same text always
// gives the same pick list.
//
// A volume, when given, limits the candidates to the testaments it holds;
// nullptr means any testament. The routines read the global pattern list and
// book names, so they belong to the thread that reloads them (the
// user-interface thread).

#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringView>

class TVolume;

// One line of a pick list: its text and the number it stands for (a verse
// index or a book number, as each routine says).
struct TRefPickLine {
    QString text;
    int object = 0;
    friend bool operator==(const TRefPickLine&, const TRefPickLine&) = default;
};
using TRefPickLines = QList<TRefPickLine>;

// The three parts of a typed reference, as typed (chapter and verse in the
// digits the reader used).
struct TTypedRef {
    QString book;
    QString chapter;
    QString verse;
};

namespace VolumeRefs {

// Splits a trimmed typed reference into its book, chapter and verse texts.
// Digits are "0".."9" and those of the current language.
TTypedRef SplitTypedReference(const QString& text);

// How well typed letters match a pattern: 0 when either is empty, their
// first characters differ or a typed character is not found in order; 1 for
// one typed character; otherwise the sum of 100000 - 1000 * w over the
// 1-based pattern positions w at which typed characters 2, 3, ... were found.
qint64 SmartMatch(QStringView typed, QStringView pattern);

// Appends the candidate verse indexes of text to vs, best first (never one
// already in vs). VsIdx and ChIdx receive the typed verse and chapter, 0
// when not typed. A book with one chapter, typed with one number of 2 or
// more, is read as that verse of its chapter ("Jude 3" is Jude 1:3).
void ParseVerseStringW(const QString& text, const TVolume* volume, int& VsIdx, int& ChIdx, QList<int>& vs);

// One line per candidate ("John 3:16", short book names), the verse index as
// its object. items is cleared first.
void ParseVerseStringW_BookNames(const QString& text, const TVolume* volume, TRefPickLines& items);

// The candidates as pick-list lines with their book numbers as objects, and
// the first of them as range (a single place has end = start). A hyphen,
// dash or comma followed by a number, or by a chapter and verse, makes each
// candidate a range; an end verse beyond its chapter is lowered to the
// chapter's last verse. With bookOnly the lines name the book with long
// names, and the chapter, unless a verse was typed. strings is cleared and
// range emptied first; a text that gives nothing leaves them so.
void ParseVerseStringRangeW_BookNames(const QString& text, const TVolume* volume, TBCVR& range, bool bookOnly,
                                      int& VsIdx, int& ChIdx, TRefPickLines& strings);

// The range of the line the reader picked: its text read again, both ends
// set to the line's book, the verse cleared when the line names none and the
// chapter cleared when it names none. False (range empty) for an index
// outside items or a line that reads as nothing.
bool ParseVerseStringRangeW_BookNames_GET(const TRefPickLines& items, int itemIndex, TBCVR& range, bool bookOnly,
                                          const TVolume* volume);

// Two references joined by a hyphen ("Gen 1-3", "John 3:16-18",
// "Gen 1 - Exod 2") as one range; a single reference as a range of one
// place. Empty when nothing is recognised.
void ParseVerseRange(const QString& text, TBCVR& range);

}  // namespace VolumeRefs
