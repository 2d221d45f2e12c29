#pragma once
// Scripture locations and the one versification every Bible text uses.
//
// A place in the Bible is named in three interchangeable ways:
//
//   * TBCV, a packed 32-bit location: book in the top byte, then chapter,
//     verse and a span (further verses covered) in the low byte. Verse 0 means
//     the whole chapter, chapter 0 the whole book, and the value 0 no location.
//     Because the fields are packed most significant first, comparing two
//     values as unsigned integers orders them by book, chapter, verse and span;
//     sorting, the range checks and the verse-keyed database tables all rely on
//     that, so the packing is part of the stored formats and must not change.
//   * TBCVR, a range of two TBCV. An end of 0 means the single location of the
//     start; many producers write a single location with end = start instead,
//     and every routine here accepts both.
//   * A global verse index 1..31102 (and a chapter index 1..1189) of the fixed
//     versification, which is the King James Version's. Every Bible text stores
//     one line per verse index, so these numbers are a file format too.
//
// The tables are compiled in and constant (the derived "first of" tables are
// computed at compile time), so every routine here may be called from any
// thread. Only the display names of the books (gc_Books[b].name and
// .aliases) change at run time: the book-name loader fills them after each
// change of language, on the user-interface thread.
//
// Routines named with a leading "_" work on locations and ranges; the index
// conversions live in GlobalUtils. Conversions from an index outside its
// range, and the other misuses listed at each routine, raise ERangeError
// rather than answer with a wrong location; queries that can simply fail
// (getVerseIndex, _BCVValid, LstVsOfChp, ...) answer with a neutral value.

#include "qvColors.h"
#include "qvExceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <compare>
#include <cstdint>
#include <span>

// A location or index outside what a routine accepts.
QV_DECLARE_EXCEPTION(ERangeError, EQvException)

class TVolume;  // one loaded Bible text (books subsystem)

// ---- Locations and ranges ----

struct TBCV {
    // bi << 24 | ci << 16 | vi << 8 | span; in memory (little endian) the
    // bytes are span, vi, ci, bi.
    uint32_t val = 0;

    constexpr TBCV() noexcept = default;
    constexpr explicit TBCV(uint32_t v) noexcept : val(v) {}

    constexpr uint8_t bi() const noexcept { return uint8_t(val >> 24); }
    constexpr uint8_t ci() const noexcept { return uint8_t(val >> 16); }
    constexpr uint8_t vi() const noexcept { return uint8_t(val >> 8); }
    constexpr uint8_t span() const noexcept { return uint8_t(val); }

    constexpr void setBi(uint8_t b) noexcept { val = (val & 0x00FFFFFFu) | (uint32_t(b) << 24); }
    constexpr void setCi(uint8_t c) noexcept { val = (val & 0xFF00FFFFu) | (uint32_t(c) << 16); }
    constexpr void setVi(uint8_t v) noexcept { val = (val & 0xFFFF00FFu) | (uint32_t(v) << 8); }
    constexpr void setSpan(uint8_t s) noexcept { val = (val & 0xFFFFFF00u) | uint32_t(s); }

    constexpr bool isZero() const noexcept { return val == 0; }

    friend constexpr bool operator==(TBCV, TBCV) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(TBCV, TBCV) noexcept = default;
};
static_assert(sizeof(TBCV) == 4);

inline constexpr TBCV BCV0{};

struct TBCVR {
    TBCV fBCV;  // start
    TBCV tBCV;  // end; 0 = the single location fBCV

    constexpr uint8_t fspan() const noexcept { return fBCV.span(); }
    constexpr uint8_t fvi() const noexcept { return fBCV.vi(); }
    constexpr uint8_t fci() const noexcept { return fBCV.ci(); }
    constexpr uint8_t fbi() const noexcept { return fBCV.bi(); }
    constexpr uint8_t tspan() const noexcept { return tBCV.span(); }
    constexpr uint8_t tvi() const noexcept { return tBCV.vi(); }
    constexpr uint8_t tci() const noexcept { return tBCV.ci(); }
    constexpr uint8_t tbi() const noexcept { return tBCV.bi(); }

    // fBCV and tBCV under their second pair of names.
    constexpr TBCV& AltBCV() noexcept { return fBCV; }
    constexpr const TBCV& AltBCV() const noexcept { return fBCV; }
    constexpr TBCV& StdBCV() noexcept { return tBCV; }
    constexpr const TBCV& StdBCV() const noexcept { return tBCV; }

    friend constexpr bool operator==(const TBCVR&, const TBCVR&) noexcept = default;
};
static_assert(sizeof(TBCVR) == 8);

inline constexpr TBCVR BCVR0{};

using TBCVs = QList<TBCV>;
using TBCVRs = QList<TBCVR>;
using TBCVRsArray = QList<TBCVRs>;

// One verse-list entry.
struct TVLRec {
    TBCVR bcvr;
    int volIdx = 0;  // index of the Bible volume
};
using TVLRecs = QList<TVLRec>;

// One verse a Bible view shows, with the search hits and verse comparison to
// mark in it. The search fills the hit fields and the renderer reads them.
struct TVsRef {
    int16_t vindex = 0;  // global verse index
    QList<int> b, e;     // begin and end offsets of each hit in the verse text
    QList<int> grpIdx;   // group number of each hit
    QList<int> bOrg, eOrg;  // b and e before the search adjusted them
    QStringList strOrgs, morOrgs;  // Strong's numbers and morphology codes of the hits
    TVolume* vol = nullptr;
    QStringList strongs, morphs;   // to highlight in the verse
    bool IgnoreCase = false;
    bool IgnoreDiacritics = false;
    bool IgnorePunctuation = false;
    bool AdjustedExtraSpaces = false;
    bool CompOn = false;
    TColor CompColor = 0;
    bool CompPerOn1 = false;
    bool CompPerOn2 = false;
    int CompPer1 = 0;
    int CompPer2 = 0;
    int CompCharCnt1 = 0;
    int CompCharCnt2 = 0;
    QString OppCompBibleTitleWS;
    QString OppCompBibleDescrWS;
};
using TVsRefArray = QList<TVsRef>;

// ---- The versification ----

enum TVolumeType { OT_Type, NT_Type, ONT_Type };

struct TBookName {
    QString name;
};

struct TBookInfo {
    QString name;  // display name in the current language
    uint8_t nbCh = 0;
    TVolumeType vtype = OT_Type;
    // [1] long name, [2] and [3] short name, [0] always empty.
    std::array<TBookName, 4> aliases;
};

inline constexpr int BOOK_COUNT = 66;
inline constexpr int CHAPTER_COUNT = 1189;
inline constexpr int VERSE_COUNT = 31102;
inline constexpr int OT_BOOK_COUNT = 39;
inline constexpr int OT_CHAPTER_COUNT = 929;
inline constexpr int OT_VERSE_COUNT = 23145;

// All tables are indexed from 1 as the stored numbers count; entry 0 is unused
// (0). The "one past the end" entries (67, 1190) close the last book and
// chapter so a lookup of the next entry never needs a special case.
extern TBookInfo gc_Books[BOOK_COUNT + 1];                       // [1..66]
extern const std::array<uint8_t, CHAPTER_COUNT + 1> gc_VsPerCh;  // [1..1189]
extern const std::array<int16_t, BOOK_COUNT + 2> gc_Bk1stVs;     // [1..67]
extern const std::array<int16_t, BOOK_COUNT + 2> gc_firstChapterOfBook;      // [1..67]
extern const std::array<int16_t, CHAPTER_COUNT + 2> gc_firstVerseOfChapter;  // [1..1190]
extern const std::array<int16_t, BOOK_COUNT + 2> gc_firstVerseOfBook;        // [1..67]

// Between chapter and verse of a display reference; the main window sets it
// from the language file after each translation. The range separator is
// VS_SPAN_SEP (qvGlobals.h).
extern QString CH_VS_SEP;

// ---- Building values ----

TBCV _BCV(uint8_t book, uint8_t chapter, uint8_t verse);
// The location of a global verse index; ERangeError outside 1..31102.
TBCV _BCV(int index);
// Each text a decimal integer (EConvertError otherwise, also beyond 32 bits),
// clamped to 0..255.
TBCV _BCV(const QString& book, const QString& chapter, const QString& verse);

TBCVR _BCVR(TBCV bcv);  // start = end = bcv
TBCVR _BCVR(TBCV from, TBCV to);
// The locations of two verse indexes; toIndex 0 means fromIndex.
TBCVR _BCVR(int fromIndex, int toIndex);
TBCVR _BCVR(int index);

void _BCV0(TBCV& bcv);
void _BCVR0(TBCVR& range);
TBCVRs _BCVRs(const TBCVR& range);
// One range per location, end 0.
TBCVRs _BCVs2BCVRs(const TBCVs& bcvs);
TVsRefArray _VsRefArray(const TVsRef& ref);
// ERangeError for an index outside the 16-bit range.
TVsRefArray _VsRefArray(int index);

// ---- Validity ----

// -1 for a location with verse 0 or any invalid part.
int _VerseFromBCV(TBCV bcv);
// Book 1..66, chapter within the book, verse 0 or within the chapter; the
// span is not examined.
bool _BCVValid(TBCV bcv);
// A valid start and an end that is 0, or valid, not before the start and with
// a verse (so an end of verse 0, even end = start, is invalid).
bool _BCVRValid(const TBCVR& range);

// ---- Range operations ----
//
// Those that need the verse index of a location (the span conversions,
// _BCVR2BCVs, _BCVRCount with two ends, the offsets) raise ERangeError for a
// location that has none.

TBCVR _BCVRSwapFromToIfNeeded(const TBCVR& range);
bool _BCVRsSame(const TBCVR& a, const TBCVR& b);
// Books with one chapter (Obadiah, Philemon, 2 and 3 John, Jude): a chapter
// of 2 or more is taken as the verse.
void _BCVFixSingleChapterBooks(TBCV& bcv);
void _BCVRFixSingleChapterBooks(TBCVR& range);
// The span byte turned into an end, and back (span at most 255; ERangeError
// when the end lies before the start).
TBCVR _BCVSpan2BCVR(TBCV bcv);
TBCV _BCVR2BCVSpan(const TBCVR& range);
// Every verse of the range, span 0.
TBCVs _BCVR2BCVs(const TBCVR& range);
TBCVRs _BCVRs2BCVRsSingleVerses(const TBCVRs& ranges);
int _BCVRCount(const TBCVR& range);
// Zeros completed: start chapter and verse 1, end chapter and verse the last
// ones. ERangeError when the end names no book.
void _BCVRExpand(TBCVR& range);
void _BCVRsExpand(TBCVRs& ranges);
// Verse 1 to the end chapter's last verse becomes the whole-chapter form.
void _BCVRCollapseChapters(TBCVR& range);
// A whole-chapter location becomes verse 1 to the chapter's last verse.
void _BCVRExpandChapter(TBCVR& range);
void _BCVRsExpandChapter(TBCVRs& ranges);
// A verse beyond its chapter lowered to the chapter's last verse; ERangeError
// for a chapter outside its book.
void _BCVEnsureVersesWithinChapter(TBCV& bcv);
void _BCVREnsureVersesWithinChapter(TBCVR& range);
// n verses on (back for n < 0), clamped to 1..31102.
TBCV _BCVOffset(TBCV bcv, int n);
// A single location (end 0) moves with _BCVOffset; two ends move together
// only when both stay within 1..31102, else the range is unchanged.
TBCVR _BCVROffset(const TBCVR& range, int n);
// One range per run of consecutive indexes of an ascending list.
TBCVRs _VersesToBCVRs(const QList<int>& verseIndexes);
TBCVRs _ChaptersToBCVRs(const QList<int>& chapterIndexes);
// Result[i] = a[i] followed by b[i]; with cycle the shorter array is repeated
// to the length of the longer.
TBCVRsArray _BCVRsArrayMerge(const TBCVRsArray& a, const TBCVRsArray& b, bool cycle);
void _BCVRAppend(const TBCVRs& bcvrs, TBCVRsArray& arrays);
void _BCVRAppend(const TBCVR& range, TBCVRs& bcvrs);
void _BCVRAppend(const TBCVRs& src, TBCVRs& dst);
void _BCVAppend(const TBCVs& src, TBCVs& dst);

// ---- Storage text: "b.c.v" and "b.c.v-b.c.v" ----

QString _BCV2Str(TBCV bcv);
// The start alone when the end is 0 or equal to it; spans are not written.
QString _BCVR2Str(const TBCVR& range);
// The first "b.c[.v][-…]" (or "b_c[_v][_…]") anywhere in the text; the empty
// range when there is none. Never raises.
TBCVR _BCVRFromStr(const QString& text);
TBCVRs _BCVRsFromStrs(const QStringList& texts);

// ---- Index conversions and display text ----

namespace GlobalUtils {

// -1 unless 1 <= bk <= 66, 1 <= ch <= chapters of bk, 1 <= vs <= verses.
int getVerseIndex(int bk, int ch, int vs);
// ERangeError for an index outside 1..31102.
void bciFromVerseIndex(int index, uint8_t& bi, uint8_t& ci, uint8_t& vi);
void bciFromVerseIndex(int index, uint16_t& bi, uint8_t& ci, uint8_t& vi);
// The chapter whose first verse is the greatest not above the index: 0 below
// verse 1, 1190 beyond the last verse.
int chapterFromVerseIndex(int index);
// 0 below chapter 1, 66 beyond the last chapter.
int bookFromChapterIndex(int chapterIndex);
// 0 outside 1..31102.
int bookFromVerseIndex(int index);
// Chapter number within its book; ERangeError outside 1..1189.
int chapterFromChapterIndex(int chapterIndex);
// No check of ci against the book's chapter count; ERangeError for bi
// outside 1..67.
int chapterIndexFromChapter(int bi, int ci);
// Verse number within its chapter; ERangeError outside 1..31102.
int verseFromVerseIndex(int index);
// Index of the chapter's first verse; ERangeError outside 1..1190.
int verseFromChapterIndex(int chapterIndex);
// Index of the book's first verse; ERangeError outside 1..67.
int verseFromBookIndex(int bi);
// 0 outside 1..66.
int BkToChpCnt(int bi);
// Verse count of chapter ci of book bi, the chapter counted on from the
// book's first chapter without checking it against the book (so chapter 51 of
// Genesis is Exodus 1) and book 0 taken as book 1; 0 when that leaves
// 1..1189 or bi is above 67.
int LstVsOfChp(int bi, int ci);
// Position of value in values[0..last] (ascending); when absent, the smaller
// of last and the position of the first greater value.
int BinSearchSmallint(std::span<const int16_t> values, int last, int value);

// Display references ("John 3:16-18") with alias bookAlias of the book names
// (0 none, 1 long, 2 and 3 short). ERangeError for an alias above 3; an empty
// text for a start without a valid book.
QString VerseTextRefFromBCV(const TBCVR& range, uint8_t bookAlias);
QString VerseTextRefFromBCVRs(const TBCVRs& ranges, uint8_t bookAlias);
// One verse index or two (tvindex 0: one); the alias is lowered to 3. An
// empty text for a start outside 1..31102 or an end beyond 31102.
QString verseTextRefFromIndex(int16_t fvindex, uint8_t bookAlias, int16_t tvindex);
// Book display name and chapter number; an empty text outside 1..1189.
QString chapterTextRefFromindex(int16_t chapterIndex);
void AddBCVRsArr(TBCVRs& main, const TBCVRs& join);

}  // namespace GlobalUtils
