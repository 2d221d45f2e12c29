#pragma once
// Readers of Scripture references in free text.
//
// Two parsers turn written references into locations:
//
//   * ParseVerseList5 finds the first reference in a text, with the
//     references chained to it by ";" or ",", and gives packed ranges with the
//     positions of the text each came from. It knows book names of every
//     chosen language (through Utils::parseBookNameW), book-number prefixes
//     (1 Jn, II Kings), Roman and Greek chapter numerals, and can read a text
//     that names no book against a current book and chapter.
//   * parseVerseList4 reads one reference text into a book and its chapter
//     passages; parseVerseReference gives the first passage as two global
//     verse indexes.
//
// Beside them: the Strong's reference at the end of a text, Roman and Greek
// numerals, the test for Greek letters and the verse of an internal Bible link.
//
// Positions are 1-based UTF-16 positions in the text given, first and last
// character inclusive. A "digit" is whatever \d matches (any Unicode decimal
// digit); numbers too long for an int saturate instead of failing, so they
// fall under the usual range checks ("above 255 is stored as 255", "beyond the
// book's last chapter ends the parse").
//
// Every pattern is compiled once per process and shared, and the parsers keep
// no state between calls, so they may run on several threads at once as long
// as the book-name patterns are not being reloaded meanwhile. No routine here
// depends on the process or thread locale.

#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// One chapter passage of a parsed reference; viFrom = viTo = 0 is the whole
// chapter. vif, vit and offset are left 0 by the parser for its callers.
struct TVsPassage {
    int chapter = 0;
    int viFrom = 0;
    int viTo = 0;
    int vif = 0;
    int vit = 0;
    int offset = 0;

    friend bool operator==(const TVsPassage&, const TVsPassage&) = default;
};

// A parsed reference. parseVerseList4 fills bi and verses only; the other
// fields belong to the callers that locate the reference in a document.
struct TBRef {
    QString parsedText;
    int bi = 0;  // book 1..66
    QList<TVsPassage> verses;
    int BOff = 0;
    int ndeEOff = 0;
    int EOff = 0;
    int sBOff = 0;
};

// How far a scan of a long text for references may go, and what it cost. The
// scan asks stop between the pieces of the text it reads; when stop says
// yes it ends at once with the references found so far and sets stopped.
// work counts the characters the scan examined, so that its cost can be
// compared for texts of different sizes. The scan may run on a worker
// thread; stop is then called on that thread.
struct TRefScanBudget {
    std::function<bool()> stop;
    qint64 work = 0;
    bool stopped = false;
};

namespace Utils {

// Appends the ranges of the first reference in s and of those chained to it.
// For each range, BOffs and EOffs get the positions of the first and last
// character of the text it came from (the first range of a reference starts
// at its book name or book-number prefix; the last character is the last
// digit of its verse, end verse or chapter). A range is a single verse (end
// 0), a hyphenated range, or verse 0 for a whole chapter; numbers above 255
// are stored as 255. CurrentBook and CurrentChapter (0 = none) let a text
// that names no book, or gives only a verse, be read against that place; a
// book named in the text drops them. A CurrentBook outside 1..66 counts as
// none. The arrays are appended to, never cleared. True when a range was
// appended.
bool ParseVerseList5(const QString& s, TBCVRs& bcvrs, QList<int>& BOffs, QList<int>& EOffs, int CurrentBook,
                     int CurrentChapter);

// Book and chapter passages of one reference text. bref.bi and bref.verses
// are set only when a book is recognised; passages are appended.
void parseVerseList4(const QString& s, TBRef& bref);

// The first passage of s as global verse indexes: a whole chapter gives its
// first and last verse, a single verse gives tvindex = fvindex, a verse range
// with no end gives tvindex 0, and an end beyond its chapter -1. With no
// passage both stay unchanged. True when fvindex > 0.
bool parseVerseReference(const QString& s, int16_t& fvindex, int16_t& tvindex);

// The Strong's reference at the end of s (trailing blanks allowed): a Strong's
// number ("G3056", "H1254a") is appended to StrongRefs by itself; a Greek or
// Hebrew word followed by "@" adds the word and then "@"; a following "*"
// adds "*". Each entry's first and last position go to BOffs and EOffs. True
// when anything was appended.
bool ParseStrongs(const QString& s, QStringList& StrongRefs, QList<int>& BOffs, QList<int>& EOffs);

// "iv" -> 4, "cxxxix" -> 139, case ignored; 0 for any other letter, a
// malformed numeral ("ic", "vx"), an empty text or one longer than 255.
int RomanToArabic(const QString& roman);
// Greek alphabetic numeral of 1..199 ("ιβ'" -> 12, "ρκγ" -> 123), lower case,
// accents ignored, an optional final apostrophe; 0 for anything else.
int GreekToArabic(const QString& s);
// True when ws holds an unaccented Greek letter (U+0391..U+03A9 or
// U+03B1..U+03C9, final sigma included).
bool ContainsGreekLetters(const QString& ws);

}  // namespace Utils

namespace GlobalUtils {

// The global verse index an internal Bible link points to
// ("qv://bible.*?id=43.3.16", the "*" standing for any Bible, "id=" optional,
// anything before and after), or -1: no such
// link, an invalid location, or a number too long to read. Takes the link as
// the QString the document layer keeps it in; an 8-bit tag is converted by
// its caller.
int ExtractvidxFromURL(const QString& url);

}  // namespace GlobalUtils
