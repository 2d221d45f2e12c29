#pragma once
// Cutting a passage of the Bible into daily portions for a reading plan.
//
// A passage is a list of verse ranges in the order the reader gave them. It
// is flattened into a list of elements, global verse indexes (1..31102) or
// global chapter indexes (1..1189), in input order with repeats kept; the
// portions are runs of that list, turned back into ranges one range per run
// of consecutive indexes. Nothing here reads a Bible or a module: only the
// fixed versification tables.
//
// Two rules:
//   * an equal split over a number of days, optionally moving each day's end
//     forward to the end of a chapter (only in verse mode, and only when the
//     days average more than ten verses). The result always has exactly one
//     entry per day; when fewer portions than days are made the portions are
//     spread with a fixed step and the days between stay empty;
//   * a fixed-range split into portions of a given number of verses or
//     chapters, as many as that takes (the last may be shorter).
//
// Ranges may be partial (chapter or verse 0); they are completed the usual
// way (start verse/chapter 1, end the last chapter of the end book and its
// last verse). A range whose start or end names no place in the
// versification adds nothing; a range ending before its start adds nothing.

#include "qvVersification.h"

#include <QList>

// The unit of cutting.
enum TRPSplitEdge { rpseVerse = 0, rpseChapter = 1 };

namespace ReadingPlanUtils {

// One entry per day, day 0 first; Num days (none for Num < 1). A passage
// without any element gives Num empty days (callers do not ask for it).
TBCVRsArray SplitBiblesPassagesEqually(const TBCVRs& BCVRs, int Num, TRPSplitEdge Edge, bool BreakOnChapters);

// Portions of Num elements each (the last may be shorter): one entry per
// portion; empty for an empty passage and for Num < 1.
TBCVRsArray SplitBiblesPassagesFixedRange(const TBCVRs& BCVRs, int Num, TRPSplitEdge Typ);

// The passage as elements of the given unit, in input order, repeats kept.
QList<int> PassageElements(const TBCVRs& BCVRs, TRPSplitEdge Edge);

// The verse is the last verse of its chapter.
bool isVerseOnChapterBoundary(int verseIndex);

}  // namespace ReadingPlanUtils
