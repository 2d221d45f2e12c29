#pragma once
// What one Bible search run found in one Bible.
//
// Verses holds the hits sorted by their first verse (key "%.5d" of vi, the
// TBSearchRec owned). A hit of NEAR covers span verses after vi. Each hit
// carries its own per-verse counts of the four kinds of matches, so that a
// hit merged with another or inserted before earlier ones shows its own
// figures: the per-verse getters read the hit at that place of Verses.
//
// Book figures (verses per book, the counts per book and the totals of each
// family) are computed lazily from the hits, once, by CalcStats; AddVerse
// and AddHit make them stale again.
//
// Threads: filled by one worker, then read by the user-interface thread
// only after the run has handed it over. No locks.

#include "qvMorphMatch.h"
#include "qvVersification.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>

class TVolume;
class TaaSearchParser;

// The count families: words, Strong's numbers, morphology codes, lemmas,
// highlighted hits (the statistics report fills these) and the held counts
// (summed like the others; nothing fills them).
enum TCountFamily : int { cfWords = 0, cfStr, cfMor, cfLem, cfHi, cfHold, cfFamilyCount };

class TBSearchRec {
public:
    int vi = 0;              // first verse of the hit (1..31102)
    quint16 span = 0;        // further verses the hit covers
    bool alignedUTF16 = false;
    TVsRefArray vss;
    TVsRefArray Statvss;
    bool RegExPosUpdate = false;
    std::array<int, cfFamilyCount> counts{};  // this hit's matches per family

    bool equals(const TBSearchRec& sr) const { return vi == sr.vi && span == sr.span; }
};

class TSearchResults {
public:
    // volume is not owned (it may be null where a test searches texts of its
    // own); parser is owned (null for a regular-expression run).
    TSearchResults(TVolume* volume, std::unique_ptr<TaaSearchParser> parser, QString description = {});
    ~TSearchResults();
    TSearchResults(const TSearchResults&) = delete;
    TSearchResults& operator=(const TSearchResults&) = delete;

    // ---- The hits ----
    qsizetype Size() const { return FVerses.size(); }
    const TBSearchRec& Hit(qsizetype i) const { return *FVerses[i]; }
    TBSearchRec& Hit(qsizetype i) { return *FVerses[i]; }
    QString Key(qsizetype i) const { return KeyOf(FVerses[i]->vi); }
    static QString KeyOf(int vi) { return QString::asprintf("%.5d", vi); }
    // Inserts by vi, scanning back from the end. A hit with the same vi is
    // merged: the kept entry takes the larger span and adds the new hit's
    // counts. Returns the hit's place.
    qsizetype AddHit(std::unique_ptr<TBSearchRec> rec);
    // Position of the hit that starts at vi; -1 when none does (a verse
    // inside a NEAR span is not found).
    qsizetype HasHitFor(int vi) const;
    // Position of the first hit at or after vi (binary search).
    qsizetype LowerBound(int vi) const;

    // ---- The location list (not used by the search run) ----
    void AddVerse(TBCV bcv);
    int GetCount() const { return FVerseCount; }

    // ---- Book figures ----
    void CalcStats();
    int GetBooksCount();
    int GetBookCount(int idx);  // 1..66
    int GetMaxVsForBook();
    // Book number of the (n+1)-th book with hits; 0 for n < 0 or beyond.
    int GetNthBookIdxWithVerses(int n);

    // ---- Count families ----
    int GetTotal(TCountFamily f);
    int GetPerVerse(TCountFamily f, qsizetype idx);  // 0 beyond the hits
    int GetPerBook(TCountFamily f, int idx);         // 0 outside 1..66
    // Adds to the per-book count of book (the run does this per matched verse).
    void AddBookCount(TCountFamily f, int book, int n);

    int GetTotalMatchesCount() { return GetTotal(cfWords); }
    int GetMatchCount(qsizetype idx) { return GetPerVerse(cfWords, idx); }
    int GetBookMatchCount(int idx) { return GetPerBook(cfWords, idx); }
    int GetTotalStrMatchesCount() { return GetTotal(cfStr); }
    int GetStrMatchCount(qsizetype idx) { return GetPerVerse(cfStr, idx); }
    int GetBookStrMatchCount(int idx) { return GetPerBook(cfStr, idx); }
    int GetTotalMorMatchesCount() { return GetTotal(cfMor); }
    int GetMorMatchCount(qsizetype idx) { return GetPerVerse(cfMor, idx); }
    int GetBookMorMatchCount(int idx) { return GetPerBook(cfMor, idx); }
    int GetTotalLemMatchesCount() { return GetTotal(cfLem); }
    int GetLemMatchCount(qsizetype idx) { return GetPerVerse(cfLem, idx); }
    int GetBookLemMatchCount(int idx) { return GetPerBook(cfLem, idx); }
    int GetTotalHiMatchesCount() { return GetTotal(cfHi); }
    int GetHiMatchCount(qsizetype idx) { return GetPerVerse(cfHi, idx); }
    int GetBookHiMatchCount(int idx) { return GetPerBook(cfHi, idx); }
    int GetTotalHoldMatchesCount() { return GetTotal(cfHold); }
    int GetHoldMatchCount(qsizetype idx) { return GetPerVerse(cfHold, idx); }
    int GetBookHoldMatchCount(int idx) { return GetPerBook(cfHold, idx); }

    // The matched items of each family (statistics pane).
    std::array<TArrCntMRec, cfFamilyCount> CntM;
    // The text order of each family's items (positions in CntM[f].cntm),
    // kept once made: a large table is sorted on the search's worker, not
    // when the reader switches the report to text order. Empty when not
    // made (or no longer of the table's size).
    std::array<QList<int>, cfFamilyCount> TextOrder;

    // Folds a verse text for regular-expression matching.
    static QString AdjustDPC(const QString& s, bool IgnoreDiacriticsB, bool IgnorePunctuationB, bool IgnoreCaseB);
    // Merges the items of one verse into a statistics list, always by text.
    static void StatArrRefUpdate(int vidx, const TArrCntMRec& inCntM, TArrCntMRec& outCntM);

    TVolume* Volume() const { return FVolume; }
    // The user-interface thread names the Bible again by its title when it
    // takes the results over (null when that Bible is gone by then).
    void SetVolume(TVolume* vol) { FVolume = vol; }
    QString Title;  // the searched Bible's title
    TaaSearchParser* Parser() const { return FParser.get(); }
    const QString& Description() const { return FDescription; }

    bool FDoStats = false;
    bool FIgnoreCase = false, FIgnoreDiacritics = false, FIgnorePunctuation = false;

private:
    TVolume* FVolume;
    std::unique_ptr<TaaSearchParser> FParser;
    QString FDescription;
    QList<TBSearchRec*> FVerses;  // owned
    TBCVs FBCVs;
    int FVerseCount = 0;
    bool FStatsUpToDate = false;
    int FMaxVsForBook = 0;
    int FBookCount = 0;
    std::array<int, 67> FBooks{};
    std::array<int, cfFamilyCount> FTotals{};
    std::array<std::array<int, 67>, cfFamilyCount> FBookCounts{};
};
