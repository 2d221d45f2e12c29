#pragma once
// Word alignment of two translations of one verse.
//
// The parallel view can mark, in a base translation and in a compared one,
// the words that have no counterpart in the other. The two verse texts are
// simplified first (tags stripped, folded, punctuation turned into blanks,
// runs of blanks collapsed), then aligned word by word, and the offsets of the
// unmatched words are mapped back through the simplifications so the renderer
// can colour them in the text it shows.
//
// The alignment is a global (Needleman-Wunsch) alignment of the two word
// lists. Two words score -3 per character in which they differ (the length
// difference plus the differing positions of the common length), identical
// words 0; leaving a word unmatched costs the caller's gap penalty. With the
// penalty -1 the parallel view passes, two differing words never pair up
// (-3 is worse than the -2 of leaving both alone), so the unmatched words are
// those outside one longest common run of identical words. Of several best
// alignments the one found by tracing back from the ends is taken, preferring
// at each step a pair, then a word of text 1 alone, then a word of text 2
// alone, so the marks are reproducible.
//
// Offsets: a word occupying the 0-based indexes [p, q) of its text has the
// begin offset p and the end offset q. CompareVerse hands them out from the
// end of each text towards its start; AdjustOffsetANDReverse puts them in
// text order while moving them back over the blanks SpaceTabPosVal removed,
// and CorrectOffsetsForExtraSpaces (also used for search hits) moves them back
// over the blanks the tag stripper put in place of paragraph tags and titles.
//
// Cost: the alignment fills an (n + 1) x (m + 1) table for n and m words. Only
// two rows of scores are kept; the traceback reads a table of 2-bit choices
// (which of the three moves was taken), so a 300 x 300 word pair needs about
// 22 KB. Pairs with more than kMaxAlignCells cells are not aligned in full:
// their common leading and trailing words are paired and every word between
// them counts as unmatched (see AlignWordsN). Real verses stay far below the
// cap; it bounds time and memory for damaged modules that put a whole book in
// one verse.
//
// Characters are UTF-16 code units throughout, as in the rest of the text
// pipeline. Stateless; every routine may run on any thread.

#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

// One run of characters removed from a text.
struct TPosVal {
    int32_t Pos = 0;     // 1-based position, in the text before removal, of the run's last character
    int32_t Offset = 0;  // number of characters removed
    QString Val;         // the removed characters
    friend bool operator==(const TPosVal&, const TPosVal&) = default;
};
using TPosVals = QList<TPosVal>;

// A begin and an end offset.
struct TSpaceBEPos {
    int32_t b = 0;
    int32_t e = 0;
    friend bool operator==(const TSpaceBEPos&, const TSpaceBEPos&) = default;
};

// What the alignment of two texts yields.
struct TCompareVerseResult {
    // The two texts in aligned form: each word followed by the delimiter, a
    // word without counterpart faced by as many gap characters as it is long.
    QString aligned1, aligned2;
    // Begin and end offsets of the unmatched words of text 1 (b, e) and of
    // text 2 (b2, e2), the last word of the text first.
    QList<int> b, e, b2, e2;
    // Gap characters written into aligned text 1 (the characters of text 2's
    // unmatched words) and into aligned text 2 (those of text 1).
    int gapCnt1 = 0;
    int gapCnt2 = 0;
    // Lengths of the texts without their blanks (CompareVerse only).
    int len1 = 0;
    int len2 = 0;
    // Notes on unusual input, for the comparison trace.
    QString debug;
};

// Word pairs with more cells than this are aligned only through their common
// leading and trailing words.
inline constexpr int64_t kMaxAlignCells = 16'000'000;

// The score of two words: -3 x (the length difference + the number of
// positions of the shorter length where the characters differ); 0 for
// identical words. Wide enough for any pair of QStrings.
int64_t WordSim(QStringView a, QStringView b);

// Aligns the word lists (see the header note) and traces back from the ends.
// textLen1 and textLen2 are the lengths of the texts the words were cut from
// at each delimiter, so that the offsets land in those texts. Borders of the
// score table are gap - i and gap - j. An empty word left unmatched adds
// " GapCharsW length 0 " to the debug text. len1 and len2 of the result stay 0.
TCompareVerseResult AlignWordsN(const QList<QStringView>& words1, const QList<QStringView>& words2, int textLen1,
                                int textLen2, int gap, QStringView delim, QChar gapChar);

class vComp {
public:
    vComp() = delete;

    static constexpr QChar GapChar = u'_';
    static constexpr QStringView Delimiter = u" ";

    // Splits both texts at every blank (empty pieces kept; an empty text has
    // no words), aligns them with the delimiter " " and the gap character "_"
    // and fills the lengths of the texts without blanks.
    static TCompareVerseResult CompareVerse(const QString& text1, const QString& text2, int gap);

    // Every character that is not a letter, a number or a combining mark
    // replaced by c. A surrogate pair is judged by its code point and stays
    // two characters (two c's when replaced), so offsets keep their meaning.
    static QString swapNotLetNumMrk(const QString& text, QChar c);

    // The text without leading and trailing blanks and tabs and without any
    // blank or tab that follows a blank. Each removed run is recorded in text
    // order with the 1-based position of its last character in the original
    // text; trailing runs have their Val reversed. A text of blanks and tabs
    // only becomes empty with nothing recorded. records is cleared first.
    static QString SpaceTabPosVal(const QString& text, TPosVals& records);

    // Moves a range of the collapsed text back over the runs removed before
    // it (or, for its end, inside it). offset and index carry the running
    // shift and the next record from one call to the next, for ranges passed
    // in ascending order; both start at 0.
    static TSpaceBEPos CorrectOffsetForPV(const TSpaceBEPos& be, const TPosVals& records, int& offset, int& index);

    // The grpIdx, b and e of the entry at the 1-based position get n + 1
    // elements (none for n < 0). A position outside the list changes nothing.
    static void SetLenGrpIdxBE(TVsRefArray& vss, int position, int n);

    // Fills marks 0..n of the entry at the 1-based position from the offsets
    // e and b of CompareVerse (which run from the end of the text): mark k
    // gets b[n - k] and e[n - k] moved back over the removed runs, and grpIdx
    // the entry's 0-based index. The marks end up in text order. The entry's
    // arrays grow to n + 1 when shorter; n is limited to the offsets given; a
    // position outside the list changes nothing.
    static void AdjustOffsetANDReverse(TVsRefArray& vss, int n, const QList<int>& e, const QList<int>& b,
                                       const TPosVals& records, int position);

    // Moves every begin and end offset of the entry back by the number of
    // positions (1-based positions of inserted blanks, as Filters::stripAllTags6
    // lists them) that are not greater than the offset.
    static void CorrectOffsetsForExtraSpaces(const QList<int>& positions, TVsRef& vs);

    // CorrectOffsetsForExtraSpaces on the entry at the 0-based index unless its
    // AdjustedExtraSpaces is set; sets it. The text is not read (callers pass
    // the stripped verse). An index outside the list changes nothing.
    static void AdjustExtraSpaces(TVsRefArray& vss, const QString& text, const QList<int>& positions, int index);
};
