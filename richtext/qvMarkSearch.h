#pragma once
// Search hits marked in a rich-text document, and stepping through them.
//
// A hit is a text item of its own whose tag carries "_MARKSEARCH_" (a found
// word) or "_REFMARKSEARCH_" (a Bible-reference link that points at a
// searched verse), added to the tag the text had as a further "|" part. The
// look of a marked item stays as it was: the renderer's custom drawing
// paints the marks, so removing the markers (ClearSearchMarks) gives the
// document back unchanged. Marks belong to what is on screen only; the RTF
// writer leaves them out, so they never reach stored content.
//
// A hit becomes its own item without any splitting code here: an item is a
// maximal run of one character format, so giving the hit's range a tag of
// its own cuts the run into the part before, the hit and the part after.
// Formats never change text or positions, so the hits of every item are
// found first and tagged afterwards.
//
// Words are folded the way the search folds them (the same rule as the
// query engine's AdjustDPC: punctuation, diacritics, simple lower-casing,
// all of which keep or map positions), so a hit that the search found is
// a hit that is marked.
//
// User-interface thread, on the thread that owns the document; except
// LastPosWW and RefDataToLinkNos, which touch no document and hold no
// shared state (each call builds its own matcher), so any thread may call
// them at the same time.

#include "qvRichDoc.h"

#include <QString>
#include <QStringList>
#include <QStringView>

inline constexpr QStringView kMarkSearchTag = u"_MARKSEARCH_";
inline constexpr QStringView kRefMarkSearchTag = u"_REFMARKSEARCH_";
// A word hit of a search with several words keeps the word's colour as a
// further part after its marker: "_MARKCLR_" and the colour number.
inline constexpr QStringView kMarkColorTag = u"_MARKCLR_";
// The highlight colours the words take in turn.
inline constexpr int kSearchHitColours = 15;

// The colour of the search word numbered wordIndex (from 0): 1 to 15, the
// sixteenth word takes colour 1 again.
constexpr int SearchWordColour(int wordIndex)
{
    return wordIndex < 0 ? 1 : wordIndex % kSearchHitColours + 1;
}
// The colour number a marked tag carries (its last colour part); 0 when it
// carries none.
int SearchMarkColour(QStringView tag);

// The tag holds a search marker of either kind.
bool HasSearchMarker(QStringView tag);
// The tag without the search markers and their colour parts ("" when only
// a marker was there).
QString RemoveSearchMarkers(const QString& tag);

// The term folded as the search folds it (the options as for LocateW).
QString FoldSearchTerm(const QString& s, bool IgnoreCase, bool IgnoreDiacritics, bool IgnorePunctuation);

// 1-based position, in the folded str, of the last occurrence of the
// folded Substr (standing as a whole word with WholeWords); 0 when none.
int LastPosWW(const QString& Substr, const QString& str, bool IgnoreCase, bool IgnoreDiacritics,
              bool IgnorePunctuation, bool WholeWords);

// Marks every occurrence of s in the document (table cells included);
// returns how many were marked. A colour above 0 goes with each mark.
int MarkSubStringW(const QString& s, bool IgnoreCase, bool IgnoreDiacritics, bool IgnorePunctuation,
                   bool WholeWords, TRichDoc& doc, int colour = 0);
// The worker: sw already folded; marks inside part and the cells below it.
int MarkSubString(TRichDoc& doc, const TRichPart& part, const QString& sw, bool IgnoreCase,
                  bool IgnoreDiacritics, bool IgnorePunctuation, bool WholeWords, int colour = 0);

// The running numbers (ascending, each once) of the links in the topic's
// reference data that point at one of refs (",b.c.v" entries); returns the
// data's "Total_LINK_Count:" number, or -1 without a match, data or refs.
int RefDataToLinkNos(const QStringList& RefsFromBookSearch, const QString& refdataStr, QStringList& ItemNoList);

// Where a marked item stands: the part and the item's number in it.
struct TRichMarkPos {
    TRichPart part;
    int itemNo = -1;
};

// Marks the links numbered in RefLinkNoList (ascending). Links are counted
// in document order from 1 - CurrRefLinkNoOffset; neighbouring link items
// of one target are one link, as the reference data counts them. The walk
// ends after link RefTopLinkTCnt (when above 0). Returns how many links
// were marked; first receives the first one.
int MarkRefLinkNo(TRichDoc& doc, const QStringList& RefLinkNoList, int RefTopLinkTCnt, int CurrRefLinkNoOffset,
                  TRichMarkPos* first = nullptr);

// Moves pos to the next (previous) marked item in document order, into and
// out of table cells. From a part and item -1 the search starts before the
// part's first item. False at the end (pos: the root, after its last item)
// or the start (pos: the root, item -1).
bool MarkFindNextItem(const TRichDoc& doc, TRichMarkPos& pos);
bool MarkFindPreviousItem(const TRichDoc& doc, TRichMarkPos& pos);

// Every marked item, in document order.
QList<TRichMarkPos> MarkedItems(const TRichDoc& doc);

// Drops every search marker from the document's tags; returns how many
// items had one.
int ClearSearchMarks(TRichDoc& doc);

// What a found topic is marked with: the search words under their folding
// options and, when verses were searched, the numbers of the links that
// point at them.
struct TSearchMarks {
    QStringList words;
    bool ignoreCase = true;
    bool ignoreDiacritics = true;
    bool ignorePunctuation = true;
    bool wholeWords = false;
    bool markRefs = false;
    QStringList refLinkNos;
    int refTotal = 0;
    bool isEmpty() const { return words.isEmpty() && (!markRefs || refLinkNos.isEmpty()); }
};

// Marks the links (counted after linkOffset links, e.g. a title's) and
// every word, each word in its colour (SearchWordColour); returns how many
// items were marked.
int ApplySearchMarks(TRichDoc& doc, const TSearchMarks& marks, int linkOffset);
