/*
 * Flattens passages into lists of verse or chapter indexes, cuts those lists into runs and turns
 * each run back into ranges. Both split functions start from PassageElements, which completes each
 * range and drops those that name no place. The equal split then hands its portions to Spread,
 * which relies on there being no more portions than days.
 */
#include "qvReadingPlanSplit.h"

#include "qvConst.h"
#include "qvExceptions.h"

#include <algorithm>
#include <optional>

namespace ReadingPlanUtils {

namespace {

// A range completed for cutting: a single location (end 0) becomes a range
// ending where it starts (or where its span ends), then the zeros are filled
// in. std::nullopt when the range names no place.
std::optional<TBCVR> Completed(TBCVR r)
{
    try {
        if (r.tBCV.isZero()) {
            if (r.fspan() != 0)
                r = _BCVSpan2BCVR(r.fBCV);
            else
                r.tBCV = r.fBCV;
        }
        // Spans are cleared only after the single location above has used its span to find the
        // end.
        r.fBCV.setSpan(0);
        r.tBCV.setSpan(0);
        if (r.fbi() < 1 || r.fbi() > BOOK_COUNT || r.tbi() < 1 || r.tbi() > BOOK_COUNT)
            return std::nullopt;
        _BCVRExpand(r);
    } catch (const ERangeError&) {
        return std::nullopt;
    }
    return r;
}

bool ChapterValid(int bi, int ci) { return bi >= 1 && bi <= BOOK_COUNT && ci >= 1 && ci <= GlobalUtils::BkToChpCnt(bi); }

TBCVRs ToRanges(const QList<int>& elements, TRPSplitEdge edge)
{
    return edge == rpseChapter ? _ChaptersToBCVRs(elements) : _VersesToBCVRs(elements);
}

// Portion i goes to day i * (days div portions); the other days stay empty.
TBCVRsArray Spread(const TBCVRsArray& portions, int days)
{
    TBCVRsArray result(days);
    if (portions.isEmpty())
        return result;
    // 3 portions over 10 days give step 3: days 0, 3 and 6 are filled, the rest stay empty.
    const int step = days / int(portions.size());
    Q_ASSERT(step >= 1);
    for (qsizetype i = 0; i < portions.size(); ++i)
        result[i * step] = portions[i];
    return result;
}

}  // namespace

QList<int> PassageElements(const TBCVRs& BCVRs, TRPSplitEdge Edge)
{
    QList<int> elements;
    for (const TBCVR& given : BCVRs) {
        const std::optional<TBCVR> r = Completed(given);
        if (!r)
            continue;
        int from = -1, to = -1;
        if (Edge == rpseChapter) {
            if (ChapterValid(r->fbi(), r->fci()) && ChapterValid(r->tbi(), r->tci())) {
                from = GlobalUtils::chapterIndexFromChapter(r->fbi(), r->fci());
                to = GlobalUtils::chapterIndexFromChapter(r->tbi(), r->tci());
            }
        } else {
            from = _VerseFromBCV(r->fBCV);
            to = _VerseFromBCV(r->tBCV);
        }
        if (from < 1 || to < 1)
            continue;
        // Runs zero times when the range ends before it starts.
        for (int e = from; e <= to; ++e)
            elements.append(e);
    }
    return elements;
}

bool isVerseOnChapterBoundary(int verseIndex)
{
    const int c = GlobalUtils::chapterFromVerseIndex(verseIndex);
    if (c < 1 || c > CHAPTER_COUNT)
        return false;
    // The last chapter has no next chapter whose first verse could mark its end.
    if (c == CHAPTER_COUNT)
        return verseIndex == VERSE_COUNT;
    return verseIndex == gc_firstVerseOfChapter[c + 1] - 1;
}

TBCVRsArray SplitBiblesPassagesEqually(const TBCVRs& BCVRs, int Num, TRPSplitEdge Edge, bool BreakOnChapters)
{
    if (Num < 1)
        return {};
    const QList<int> el = PassageElements(BCVRs, Edge);
    const int Count = int(el.size());
    // Returning here also keeps N above zero for the division below.
    if (Count == 0)
        return TBCVRsArray(Num);
    // No portion may be empty, so there are at most as many portions as elements.
    const int N = std::min(Num, Count);

    TBCVRsArray portions;
    // Integer division: 109 verses over 10 days give 10 and are split plainly, 110 give 11 and
    // follow chapters.
    const bool UseBreakOnChaptersAlgorithm = BreakOnChapters && Edge == rpseVerse && Count / N > 10;
    if (!UseBreakOnChaptersAlgorithm) {
        int start = 0;
        for (const int size : GlobalUtils::SplitNum(Count, N)) {
            portions.append(ToRanges(el.mid(start, size), Edge));
            start += size;
        }
    } else {
        int start = 0;
        int n = N;
        do {
            Q_ASSERT(n >= 1);  // the portion made with n = 1 takes all that is left
            const int remaining = Count - start;
            // The size is worked out anew from what is left, so a day that was extended makes
            // later ones shorter. Genesis 1-3 (80 verses) over 3 days: 80 / 3 = 26 grows to 31, 49
            // / 2 = 24 grows to 25, and the last day takes 24.
            int size = remaining / std::max(n, 1);
            // Earlier extensions can leave fewer verses than days; one portion then takes them
            // all, and Spread deals with the shortfall.
            if (size == 0)
                size = remaining;
            --n;
            const int end = start + size - 1;
            // A day's end moves forward only to a chapter end that more of
            // the passage follows without a gap.
            int k = 0;
            // Looks ahead from the planned end. k stays 0, leaving the end where it was, if the
            // passage runs out or a gap comes before a chapter end is found.
            for (int v = 0;; ++v) {
                const int p = end + v;
                if (p >= Count - 1)
                    break;
                const int step = el[p + 1] - el[p];
                if (isVerseOnChapterBoundary(el[p])) {
                    if (step <= 1)
                        k = v;
                    break;
                }
                if (step >= 2)
                    break;
            }
            const int last = std::min(end + k, Count - 1);
            portions.append(_VersesToBCVRs(el.mid(start, last - start + 1)));
            start += size + k;
        } while (start < Count);
    }
    return Spread(portions, Num);
}

TBCVRsArray SplitBiblesPassagesFixedRange(const TBCVRs& BCVRs, int Num, TRPSplitEdge Typ)
{
    if (Num < 1)
        return {};
    const QList<int> el = PassageElements(BCVRs, Typ);
    const int Count = int(el.size());
    // Rounds up: 10 elements by 3 make 4 portions of 3, 3, 3 and 1. An empty passage makes none.
    const int P = (Count + Num - 1) / Num;
    TBCVRsArray result;
    result.reserve(P);
    for (int i = 0; i < P; ++i)
        result.append(ToRanges(el.mid(qsizetype(i) * Num, Num), Typ));
    return result;
}

}  // namespace ReadingPlanUtils
