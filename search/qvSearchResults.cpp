/*
 * Collects the hits of one search in one Bible and derives the figures per book from them. Hits
 * are kept sorted by first verse, one per verse, which the binary lookups rely on. Adding a hit, a
 * verse or a book count marks the figures stale, and the next getter that needs them runs
 * CalcStats. Getters may therefore write, so even reading must stay on one thread at a time.
 */
#include "qvSearchResults.h"

#include "qvConst.h"
#include "qvFoldings.h"
#include "uSearchBnfParser.h"

TSearchResults::TSearchResults(TVolume* volume, std::unique_ptr<TaaSearchParser> parser, QString description)
    : FVolume(volume), FParser(std::move(parser)), FDescription(std::move(description))
{
}

// The list holds plain pointers, so the hits are freed here.
TSearchResults::~TSearchResults()
{
    qDeleteAll(FVerses);
}

// Cheap when hits arrive in verse order, since the scan stops at once. With hits at 5 and 9, a new
// 7 passes 9, stops at 5 and goes in at place 1. A merged record is freed on return. rec must not
// be null.
qsizetype TSearchResults::AddHit(std::unique_ptr<TBSearchRec> rec)
{
    Q_ASSERT(rec);
    FStatsUpToDate = false;
    qsizetype i = FVerses.size();
    while (i > 0) {
        TBSearchRec* sr = FVerses[i - 1];
        if (sr->vi < rec->vi)
            break;
        if (sr->vi == rec->vi) {
            sr->span = std::max(sr->span, rec->span);
            for (int f = 0; f < cfFamilyCount; ++f)
                sr->counts[f] += rec->counts[f];
            return i - 1;
        }
        --i;
    }
    FVerses.insert(i, rec.release());
    return i;
}

qsizetype TSearchResults::LowerBound(int vi) const
{
    const auto it = std::lower_bound(FVerses.cbegin(), FVerses.cend(), vi,
                                     [](const TBSearchRec* r, int v) { return r->vi < v; });
    return it - FVerses.cbegin();
}

qsizetype TSearchResults::HasHitFor(int vi) const
{
    const qsizetype i = LowerBound(vi);
    return i < FVerses.size() && FVerses[i]->vi == vi ? i : -1;
}

// The list grows 25 entries ahead, so its size isn't the number of verses: only the first
// FVerseCount entries are real.
void TSearchResults::AddVerse(TBCV bcv)
{
    if (FBCVs.size() <= FVerseCount)
        FBCVs.resize(FVerseCount + 25);
    FBCVs[FVerseCount++] = bcv;
    FStatsUpToDate = false;
}

void TSearchResults::CalcStats()
{
    FBooks.fill(0);
    for (auto& b : FBookCounts)
        (void)b;
    for (const TBSearchRec* r : FVerses) {
        // A hit counts once, for the book of its first verse, however many verses it spans.
        const int b = GlobalUtils::bookFromVerseIndex(r->vi);
        if (b >= 1 && b <= 66)
            ++FBooks[b];
    }
    FMaxVsForBook = *std::max_element(FBooks.cbegin(), FBooks.cend());
    FBookCount = int(std::count_if(FBooks.cbegin() + 1, FBooks.cend(), [](int n) { return n > 0; }));
    // The counts per book were gathered by AddBookCount; here they are only summed into totals.
    for (int f = 0; f < cfFamilyCount; ++f) {
        int sum = 0;
        for (int b = 1; b <= 66; ++b)
            sum += FBookCounts[f][b];
        FTotals[f] = sum;
    }
    FStatsUpToDate = true;
}

int TSearchResults::GetBooksCount()
{
    if (!FStatsUpToDate)
        CalcStats();
    return FBookCount;
}

int TSearchResults::GetBookCount(int idx)
{
    if (!FStatsUpToDate)
        CalcStats();
    return idx >= 1 && idx <= 66 ? FBooks[idx] : 0;
}

int TSearchResults::GetMaxVsForBook()
{
    if (!FStatsUpToDate)
        CalcStats();
    return FMaxVsForBook;
}

// Counts n down over the books with hits: with hits in books 1, 19 and 40, n = 1 passes 1 and
// returns 19.
int TSearchResults::GetNthBookIdxWithVerses(int n)
{
    if (!FStatsUpToDate)
        CalcStats();
    if (n < 0)
        return 0;
    for (int b = 1; b <= 66; ++b)
        if (FBooks[b] > 0 && n-- == 0)
            return b;
    return 0;
}

int TSearchResults::GetTotal(TCountFamily f)
{
    if (!FStatsUpToDate)
        CalcStats();
    return FTotals[f];
}

int TSearchResults::GetPerVerse(TCountFamily f, qsizetype idx)
{
    if (!FStatsUpToDate)
        CalcStats();
    return idx >= 0 && idx < FVerses.size() ? FVerses[idx]->counts[f] : 0;
}

int TSearchResults::GetPerBook(TCountFamily f, int idx)
{
    if (!FStatsUpToDate)
        CalcStats();
    return idx >= 1 && idx <= 66 ? FBookCounts[f][idx] : 0;
}

void TSearchResults::AddBookCount(TCountFamily f, int book, int n)
{
    if (book >= 1 && book <= 66) {
        FBookCounts[f][book] += n;
        FStatsUpToDate = false;
    }
}

// Folding of case comes last, on the text already stripped. With no option set the text comes back
// as it is.
QString TSearchResults::AdjustDPC(const QString& s, bool IgnoreDiacriticsB, bool IgnorePunctuationB, bool IgnoreCaseB)
{
    QString r;
    if (IgnorePunctuationB && !IgnoreDiacriticsB)
        r = Foldings::RemovePunctuation(s, true, false);
    else if (IgnorePunctuationB || IgnoreDiacriticsB)
        r = Foldings::RemoveDiacriticsPunc(s, true, true, false, false, IgnorePunctuationB, IgnorePunctuationB, false);
    else
        r = s;
    if (IgnoreCaseB)
        r = GlobalUtils::StrToLowerU(r);
    return r;
}

void TSearchResults::StatArrRefUpdate(int vidx, const TArrCntMRec& inCntM, TArrCntMRec& outCntM)
{
    TaaSearchParser::StatArrRefUpdate(vidx, inCntM, outCntM, true);
}
