// The versification tables and the conversions between locations, chapter
// indexes and verse indexes.
//
// The only data typed in by hand are the chapter count of each book and the
// verse count of each chapter (the King James Version's). Everything else, the
// "first chapter of each book" and "first verse of each chapter / book"
// tables, is computed from them at compile time, and static_asserts pin the
// totals, so a mistyped count fails the build instead of shifting every verse
// index after it. gc_Bk1stVs is kept as its own literal table because stored
// data was written against those numbers; it is checked against the derived
// table too.
//
// Finding the chapter of a verse index is a binary search over the 1,190
// "first verse of chapter" entries; the book of a chapter index is a search
// over the 67 "first chapter of book" entries.
#include "qvVersification.h"

#include "qvConst.h"

#include "qvGlobals.h"
#include "qvRegExHelper.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// Chapters per book, [0] unused.
constexpr std::array<uint8_t, BOOK_COUNT + 1> kChapters = {
    0,
    50, 40, 27, 36, 34, 24, 21, 4, 31, 24, 22, 25, 29, 36, 10, 13, 10, 42, 150, 31,  // Genesis .. Proverbs
    12, 8, 66, 52, 5, 48, 12, 14, 3, 9, 1, 4, 7, 3, 3, 3, 2, 14, 4,                  // Ecclesiastes .. Malachi
    28, 16, 24, 21, 28, 16, 16, 13, 6, 6, 4, 4, 5, 3, 6, 4, 3, 1, 13, 5,             // Matthew .. James
    5, 3, 5, 1, 1, 1, 22,                                                            // 1 Peter .. Revelation
};

}  // namespace

// Verses per chapter, one line per book.
constexpr std::array<uint8_t, CHAPTER_COUNT + 1> gc_VsPerCh = {
    0,
    // Genesis
    31, 25, 24, 26, 32, 22, 24, 22, 29, 32, 32, 20, 18, 24, 21, 16, 27, 33, 38, 18, 34, 24, 20, 67, 34, 35, 46, 22,
    35, 43, 55, 32, 20, 31, 29, 43, 36, 30, 23, 23, 57, 38, 34, 34, 28, 34, 31, 22, 33, 26,
    // Exodus
    22, 25, 22, 31, 23, 30, 25, 32, 35, 29, 10, 51, 22, 31, 27, 36, 16, 27, 25, 26, 36, 31, 33, 18, 40, 37, 21, 43,
    46, 38, 18, 35, 23, 35, 35, 38, 29, 31, 43, 38,
    // Leviticus
    17, 16, 17, 35, 19, 30, 38, 36, 24, 20, 47, 8, 59, 57, 33, 34, 16, 30, 37, 27, 24, 33, 44, 23, 55, 46, 34,
    // Numbers
    54, 34, 51, 49, 31, 27, 89, 26, 23, 36, 35, 16, 33, 45, 41, 50, 13, 32, 22, 29, 35, 41, 30, 25, 18, 65, 23, 31,
    40, 16, 54, 42, 56, 29, 34, 13,
    // Deuteronomy
    46, 37, 29, 49, 33, 25, 26, 20, 29, 22, 32, 32, 18, 29, 23, 22, 20, 22, 21, 20, 23, 30, 25, 22, 19, 19, 26, 68,
    29, 20, 30, 52, 29, 12,
    // Joshua
    18, 24, 17, 24, 15, 27, 26, 35, 27, 43, 23, 24, 33, 15, 63, 10, 18, 28, 51, 9, 45, 34, 16, 33,
    // Judges
    36, 23, 31, 24, 31, 40, 25, 35, 57, 18, 40, 15, 25, 20, 20, 31, 13, 31, 30, 48, 25,
    // Ruth
    22, 23, 18, 22,
    // 1 Samuel
    28, 36, 21, 22, 12, 21, 17, 22, 27, 27, 15, 25, 23, 52, 35, 23, 58, 30, 24, 42, 15, 23, 29, 22, 44, 25, 12, 25,
    11, 31, 13,
    // 2 Samuel
    27, 32, 39, 12, 25, 23, 29, 18, 13, 19, 27, 31, 39, 33, 37, 23, 29, 33, 43, 26, 22, 51, 39, 25,
    // 1 Kings
    53, 46, 28, 34, 18, 38, 51, 66, 28, 29, 43, 33, 34, 31, 34, 34, 24, 46, 21, 43, 29, 53,
    // 2 Kings
    18, 25, 27, 44, 27, 33, 20, 29, 37, 36, 21, 21, 25, 29, 38, 20, 41, 37, 37, 21, 26, 20, 37, 20, 30,
    // 1 Chronicles
    54, 55, 24, 43, 26, 81, 40, 40, 44, 14, 47, 40, 14, 17, 29, 43, 27, 17, 19, 8, 30, 19, 32, 31, 31, 32, 34, 21,
    30,
    // 2 Chronicles
    17, 18, 17, 22, 14, 42, 22, 18, 31, 19, 23, 16, 22, 15, 19, 14, 19, 34, 11, 37, 20, 12, 21, 27, 28, 23, 9, 27,
    36, 27, 21, 33, 25, 33, 27, 23,
    // Ezra
    11, 70, 13, 24, 17, 22, 28, 36, 15, 44,
    // Nehemiah
    11, 20, 32, 23, 19, 19, 73, 18, 38, 39, 36, 47, 31,
    // Esther
    22, 23, 15, 17, 14, 14, 10, 17, 32, 3,
    // Job
    22, 13, 26, 21, 27, 30, 21, 22, 35, 22, 20, 25, 28, 22, 35, 22, 16, 21, 29, 29, 34, 30, 17, 25, 6, 14, 23, 28,
    25, 31, 40, 22, 33, 37, 16, 33, 24, 41, 30, 24, 34, 17,
    // Psalms
    6, 12, 8, 8, 12, 10, 17, 9, 20, 18, 7, 8, 6, 7, 5, 11, 15, 50, 14, 9, 13, 31, 6, 10, 22, 12, 14, 9, 11, 12,
    24, 11, 22, 22, 28, 12, 40, 22, 13, 17, 13, 11, 5, 26, 17, 11, 9, 14, 20, 23, 19, 9, 6, 7, 23, 13, 11, 11, 17,
    12, 8, 12, 11, 10, 13, 20, 7, 35, 36, 5, 24, 20, 28, 23, 10, 12, 20, 72, 13, 19, 16, 8, 18, 12, 13, 17, 7, 18,
    52, 17, 16, 15, 5, 23, 11, 13, 12, 9, 9, 5, 8, 28, 22, 35, 45, 48, 43, 13, 31, 7, 10, 10, 9, 8, 18, 19, 2, 29,
    176, 7, 8, 9, 4, 8, 5, 6, 5, 6, 8, 8, 3, 18, 3, 3, 21, 26, 9, 8, 24, 13, 10, 7, 12, 15, 21, 10, 20, 14, 9, 6,
    // Proverbs
    33, 22, 35, 27, 23, 35, 27, 36, 18, 32, 31, 28, 25, 35, 33, 33, 28, 24, 29, 30, 31, 29, 35, 34, 28, 28, 27, 28,
    27, 33, 31,
    // Ecclesiastes
    18, 26, 22, 16, 20, 12, 29, 17, 18, 20, 10, 14,
    // Song of Solomon
    17, 17, 11, 16, 16, 13, 13, 14,
    // Isaiah
    31, 22, 26, 6, 30, 13, 25, 22, 21, 34, 16, 6, 22, 32, 9, 14, 14, 7, 25, 6, 17, 25, 18, 23, 12, 21, 13, 29, 24,
    33, 9, 20, 24, 17, 10, 22, 38, 22, 8, 31, 29, 25, 28, 28, 25, 13, 15, 22, 26, 11, 23, 15, 12, 17, 13, 12, 21,
    14, 21, 22, 11, 12, 19, 12, 25, 24,
    // Jeremiah
    19, 37, 25, 31, 31, 30, 34, 22, 26, 25, 23, 17, 27, 22, 21, 21, 27, 23, 15, 18, 14, 30, 40, 10, 38, 24, 22, 17,
    32, 24, 40, 44, 26, 22, 19, 32, 21, 28, 18, 16, 18, 22, 13, 30, 5, 28, 7, 47, 39, 46, 64, 34,
    // Lamentations
    22, 22, 66, 22, 22,
    // Ezekiel
    28, 10, 27, 17, 17, 14, 27, 18, 11, 22, 25, 28, 23, 23, 8, 63, 24, 32, 14, 49, 32, 31, 49, 27, 17, 21, 36, 26,
    21, 26, 18, 32, 33, 31, 15, 38, 28, 23, 29, 49, 26, 20, 27, 31, 25, 24, 23, 35,
    // Daniel
    21, 49, 30, 37, 31, 28, 28, 27, 27, 21, 45, 13,
    // Hosea
    11, 23, 5, 19, 15, 11, 16, 14, 17, 15, 12, 14, 16, 9,
    // Joel
    20, 32, 21,
    // Amos
    15, 16, 15, 13, 27, 14, 17, 14, 15,
    // Obadiah
    21,
    // Jonah
    17, 10, 10, 11,
    // Micah
    16, 13, 12, 13, 15, 16, 20,
    // Nahum
    15, 13, 19,
    // Habakkuk
    17, 20, 19,
    // Zephaniah
    18, 15, 20,
    // Haggai
    15, 23,
    // Zechariah
    21, 13, 10, 14, 11, 15, 14, 23, 17, 12, 17, 14, 9, 21,
    // Malachi
    14, 17, 18, 6,
    // Matthew
    25, 23, 17, 25, 48, 34, 29, 34, 38, 42, 30, 50, 58, 36, 39, 28, 27, 35, 30, 34, 46, 46, 39, 51, 46, 75, 66, 20,
    // Mark
    45, 28, 35, 41, 43, 56, 37, 38, 50, 52, 33, 44, 37, 72, 47, 20,
    // Luke
    80, 52, 38, 44, 39, 49, 50, 56, 62, 42, 54, 59, 35, 35, 32, 31, 37, 43, 48, 47, 38, 71, 56, 53,
    // John
    51, 25, 36, 54, 47, 71, 53, 59, 41, 42, 57, 50, 38, 31, 27, 33, 26, 40, 42, 31, 25,
    // Acts
    26, 47, 26, 37, 42, 15, 60, 40, 43, 48, 30, 25, 52, 28, 41, 40, 34, 28, 41, 38, 40, 30, 35, 27, 27, 32, 44, 31,
    // Romans
    32, 29, 31, 25, 21, 23, 25, 39, 33, 21, 36, 21, 14, 23, 33, 27,
    // 1 Corinthians
    31, 16, 23, 21, 13, 20, 40, 13, 27, 33, 34, 31, 13, 40, 58, 24,
    // 2 Corinthians
    24, 17, 18, 18, 21, 18, 16, 24, 15, 18, 33, 21, 14,
    // Galatians
    24, 21, 29, 31, 26, 18,
    // Ephesians
    23, 22, 21, 32, 33, 24,
    // Philippians
    30, 30, 21, 23,
    // Colossians
    29, 23, 25, 18,
    // 1 Thessalonians
    10, 20, 13, 18, 28,
    // 2 Thessalonians
    12, 17, 18,
    // 1 Timothy
    20, 15, 16, 16, 25, 21,
    // 2 Timothy
    18, 26, 17, 22,
    // Titus
    16, 15, 15,
    // Philemon
    25,
    // Hebrews
    14, 18, 19, 16, 14, 20, 28, 13, 28, 39, 40, 29, 25,
    // James
    27, 26, 18, 17, 20,
    // 1 Peter
    25, 25, 22, 19, 14,
    // 2 Peter
    21, 22, 18,
    // 1 John
    10, 29, 24, 21, 21,
    // 2 John
    13,
    // 3 John
    14,
    // Jude
    25,
    // Revelation
    20, 29, 22, 11, 14, 17, 17, 13, 21, 11, 19, 17, 18, 20, 8, 21, 18, 24, 21, 15, 27, 21,
};

// Entry b is the index of the first verse of book b: Exodus starts at 1534 because Genesis has
// 1533 verses. Entry 0 is unused and entry 67 is one past the last verse. The largest value,
// 31103, still fits int16_t.
constexpr std::array<int16_t, BOOK_COUNT + 2> gc_Bk1stVs = {
    0,     1,     1534,  2747,  3606,  4894,  5853,  6511,  7129,  7214,  8024,  8719,  9535,  10254,
    11196, 12018, 12298, 12704, 12871, 13941, 16402, 17317, 17539, 17656, 18948, 20312, 20466, 21739,
    22096, 22293, 22366, 22512, 22533, 22581, 22686, 22733, 22789, 22842, 22880, 23091, 23146, 24217,
    24895, 26046, 26925, 27932, 28365, 28802, 29059, 29208, 29363, 29467, 29562, 29651, 29698, 29811,
    29894, 29940, 29965, 30268, 30376, 30481, 30542, 30647, 30660, 30674, 30699, 31103,
};

// A running sum of the chapter counts: book 2 starts at 1 + 50 = 51, book 3 at 51 + 40 = 91. Slot
// 0 stays 0 and belongs to no book.
constexpr std::array<int16_t, BOOK_COUNT + 2> gc_firstChapterOfBook = [] {
    std::array<int16_t, BOOK_COUNT + 2> t{};
    t[1] = 1;
    for (int b = 2; b <= BOOK_COUNT; ++b)
        t[b] = int16_t(t[b - 1] + kChapters[b - 1]);
    // The end marker is set from the constant, not from the sum, so the slot after the last book
    // can be read like that of any other book.
    t[BOOK_COUNT + 1] = CHAPTER_COUNT + 1;
    return t;
}();

// The same running sum over verses: chapter 2 starts at 1 + 31 = 32, chapter 3 at 32 + 25 = 57.
constexpr std::array<int16_t, CHAPTER_COUNT + 2> gc_firstVerseOfChapter = [] {
    std::array<int16_t, CHAPTER_COUNT + 2> t{};
    t[1] = 1;
    for (int c = 2; c <= CHAPTER_COUNT; ++c)
        t[c] = int16_t(t[c - 1] + gc_VsPerCh[c - 1]);
    // This end marker lets "first verse of the next chapter, minus one" give the last verse of the
    // last chapter too; _ChaptersToBCVRs relies on it.
    t[CHAPTER_COUNT + 1] = VERSE_COUNT + 1;
    return t;
}();

// Chains the two tables above: book 2 starts at chapter 51, and the first verse of chapter 51 is
// 1534. It must therefore stay below both of them.
constexpr std::array<int16_t, BOOK_COUNT + 2> gc_firstVerseOfBook = [] {
    std::array<int16_t, BOOK_COUNT + 2> t{};
    t[1] = 1;
    for (int b = 2; b <= BOOK_COUNT; ++b)
        t[b] = gc_firstVerseOfChapter[gc_firstChapterOfBook[b]];
    t[BOOK_COUNT + 1] = VERSE_COUNT + 1;
    return t;
}();

namespace {

// Adds the half-open span first..last. The total is an int because the elements are single bytes
// and their sum is far above 255.
constexpr int Sum(auto first, auto last)
{
    int n = 0;
    for (; first != last; ++first)
        n += *first;
    return n;
}

// An initialiser with too few numbers compiles and leaves zeros at the end of the array, so a
// chapter without verses is the sign of a missing entry.
constexpr bool NoChapterWithoutVerses()
{
    for (int c = 1; c <= CHAPTER_COUNT; ++c)
        if (gc_VsPerCh[c] == 0)
            return false;
    return true;
}

// Summing starts at + 1 because slot 0 is unused.
static_assert(Sum(kChapters.begin() + 1, kChapters.end()) == CHAPTER_COUNT);
// The Old Testament is checked by itself as well, so that an error in one testament cannot be
// hidden by an opposite one in the other.
static_assert(Sum(kChapters.begin() + 1, kChapters.begin() + OT_BOOK_COUNT + 1) == OT_CHAPTER_COUNT);
static_assert(NoChapterWithoutVerses());
static_assert(Sum(gc_VsPerCh.begin() + 1, gc_VsPerCh.end()) == VERSE_COUNT);
static_assert(Sum(gc_VsPerCh.begin() + 1, gc_VsPerCh.begin() + OT_CHAPTER_COUNT + 1) == OT_VERSE_COUNT);
// The end marker was not computed by the running sum, so this checks that the sum really arrives
// there.
static_assert(gc_firstVerseOfChapter[CHAPTER_COUNT] + gc_VsPerCh[CHAPTER_COUNT] == VERSE_COUNT + 1);
// Compares the start of every book, which also catches two wrong counts in different books that
// cancel out in the totals.
static_assert(gc_firstVerseOfBook == gc_Bk1stVs);
static_assert(gc_firstVerseOfBook[OT_BOOK_COUNT + 1] == OT_VERSE_COUNT + 1);

}  // namespace

// Constant-initialised: the chapter counts and testaments are there before any
// code runs; the names start empty and are filled by the book-name loader.
#define QV_BOOK(n) TBookInfo{QString(), kChapters[n], (n) <= OT_BOOK_COUNT ? OT_Type : NT_Type, {}}
// Slot 0 is a default entry, so that a book number 1..66 is the index itself.
constinit TBookInfo gc_Books[BOOK_COUNT + 1] = {
    TBookInfo{},
    QV_BOOK(1),  QV_BOOK(2),  QV_BOOK(3),  QV_BOOK(4),  QV_BOOK(5),  QV_BOOK(6),  QV_BOOK(7),  QV_BOOK(8),
    QV_BOOK(9),  QV_BOOK(10), QV_BOOK(11), QV_BOOK(12), QV_BOOK(13), QV_BOOK(14), QV_BOOK(15), QV_BOOK(16),
    QV_BOOK(17), QV_BOOK(18), QV_BOOK(19), QV_BOOK(20), QV_BOOK(21), QV_BOOK(22), QV_BOOK(23), QV_BOOK(24),
    QV_BOOK(25), QV_BOOK(26), QV_BOOK(27), QV_BOOK(28), QV_BOOK(29), QV_BOOK(30), QV_BOOK(31), QV_BOOK(32),
    QV_BOOK(33), QV_BOOK(34), QV_BOOK(35), QV_BOOK(36), QV_BOOK(37), QV_BOOK(38), QV_BOOK(39), QV_BOOK(40),
    QV_BOOK(41), QV_BOOK(42), QV_BOOK(43), QV_BOOK(44), QV_BOOK(45), QV_BOOK(46), QV_BOOK(47), QV_BOOK(48),
    QV_BOOK(49), QV_BOOK(50), QV_BOOK(51), QV_BOOK(52), QV_BOOK(53), QV_BOOK(54), QV_BOOK(55), QV_BOOK(56),
    QV_BOOK(57), QV_BOOK(58), QV_BOOK(59), QV_BOOK(60), QV_BOOK(61), QV_BOOK(62), QV_BOOK(63), QV_BOOK(64),
    QV_BOOK(65), QV_BOOK(66),
};
#undef QV_BOOK

// Goes into display texts only. Storage texts are written with fixed dots, so a change of this
// separator does not affect what _BCVRFromStr can read back.
QString CH_VS_SEP = QStringLiteral(":");

using namespace GlobalUtils;

namespace {

// Being noreturn, it can end a branch of a function that returns a value.
[[noreturn]] void RaiseRange(const char* what, int value)
{
    throw ERangeError(QStringLiteral("%1 out of range: %2").arg(QLatin1String(what)).arg(value));
}


// Clamps instead of casting: 300 becomes 255, where a plain cast would wrap it to 44 and turn it
// into a plausible verse. 255 is above every chapter and verse count in the tables (150 and 176 at
// most), so such a location still fails the validity test. Text that is no integer throws
// EConvertError, which _BCVRFromStr catches.
uint8_t ByteFromStr(const QString& s)
{
    int n = 0;
    if (!GlobalUtils::TryStrToInt(s, n))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return uint8_t(std::clamp(n, 0, 255));
}

// The verse index of a location that must have one.
int IndexOf(TBCV bcv)
{
    // The index is -1 for verse 0 too, so a whole-chapter location such as 43.3.0 throws here.
    // Callers that accept whole chapters deal with them before they come to this point.
    const int index = _VerseFromBCV(bcv);
    if (index < 0)
        throw ERangeError(QStringLiteral("No verse at %1").arg(_BCV2Str(bcv)));
    return index;
}

// These are the books whose entry in kChapters is 1; the two must agree.
bool IsSingleChapterBook(int bi) { return bi == 31 || bi == 57 || bi == 63 || bi == 64 || bi == 65; }

}  // namespace

// ---------------------------------------------------------------------------
// Building values

TBCV _BCV(uint8_t book, uint8_t chapter, uint8_t verse)
{
    // The book takes the top byte, then chapter and verse, so the packed numbers sort in Bible
    // order. 43.3.16 becomes 0x2B031000; the lowest byte stays 0.
    return TBCV((uint32_t(book) << 24) | (uint32_t(chapter) << 16) | (uint32_t(verse) << 8));
}

// The three bytes need no initial value: for an index outside the Bible bciFromVerseIndex throws
// before they are read.
TBCV _BCV(int index)
{
    uint8_t bi, ci, vi;
    bciFromVerseIndex(index, bi, ci, vi);
    return _BCV(bi, ci, vi);
}

// One part that is not a number throws EConvertError for the whole location. An absent verse must
// be passed as "0", not as an empty text.
TBCV _BCV(const QString& book, const QString& chapter, const QString& verse)
{
    return _BCV(ByteFromStr(book), ByteFromStr(chapter), ByteFromStr(verse));
}

// Sets the end equal to the start, while _BCVs2BCVRs leaves the end zero. Both forms mean a single
// location, and code that reads ranges has to accept both.
TBCVR _BCVR(TBCV bcv) { return TBCVR{bcv, bcv}; }

TBCVR _BCVR(TBCV from, TBCV to) { return TBCVR{from, to}; }

// A toIndex of 0 stands for "no end" and gives a range that ends where it starts. Any other index
// outside 1..VERSE_COUNT throws, and the order of the two is not checked.
TBCVR _BCVR(int fromIndex, int toIndex)
{
    return TBCVR{_BCV(fromIndex), _BCV(toIndex == 0 ? fromIndex : toIndex)};
}

TBCVR _BCVR(int index) { return _BCVR(index, index); }

void _BCV0(TBCV& bcv) { bcv = BCV0; }

void _BCVR0(TBCVR& range) { range = BCVR0; }

TBCVRs _BCVRs(const TBCVR& range) { return TBCVRs{range}; }

// Each location goes in as it is, with a zero end. A span it carries is not turned into a range
// end; _BCVSpan2BCVR does that.
TBCVRs _BCVs2BCVRs(const TBCVs& bcvs)
{
    TBCVRs result;
    result.reserve(bcvs.size());
    for (const TBCV bcv : bcvs)
        result.append(TBCVR{bcv, BCV0});
    return result;
}

TVsRefArray _VsRefArray(const TVsRef& ref) { return TVsRefArray{ref}; }

TVsRefArray _VsRefArray(int index)
{
    // The limits are those of the 16-bit field, not of the Bible: 0 and negative numbers pass,
    // while 40000 would otherwise be stored as -25536.
    if (index < std::numeric_limits<int16_t>::min() || index > std::numeric_limits<int16_t>::max())
        RaiseRange("Verse index", index);
    TVsRef ref;
    ref.vindex = int16_t(index);
    return TVsRefArray{ref};
}

// ---------------------------------------------------------------------------
// Validity

int _VerseFromBCV(TBCV bcv) { return getVerseIndex(bcv.bi(), bcv.ci(), bcv.vi()); }

// Verse 0 is valid and means the whole chapter, but chapter 0 is not. John 3 has 36 verses, so
// 43.3.0 and 43.3.36 pass and 43.3.37 fails.
bool _BCVValid(TBCV bcv)
{
    const int bi = bcv.bi(), ci = bcv.ci(), vi = bcv.vi();
    // The book is tested first because it then indexes kChapters, and the chapter before it is
    // used to reach gc_VsPerCh below.
    if (bi < 1 || bi > BOOK_COUNT || ci < 1 || ci > kChapters[bi])
        return false;
    return vi == 0 || vi <= gc_VsPerCh[gc_firstChapterOfBook[bi] + ci - 1];
}

// A zero end is allowed, and so is a start at verse 0, but an end that is present must name a
// verse: 1.1.0-1.1.31 is valid, 1.1.0-1.2.0 is not.
bool _BCVRValid(const TBCVR& range)
{
    if (!_BCVValid(range.fBCV))
        return false;
    if (range.tBCV.isZero())
        return true;
    return _BCVValid(range.tBCV) && range.tBCV >= range.fBCV && range.tvi() >= 1;
}

// ---------------------------------------------------------------------------
// Range operations

TBCVR _BCVRSwapFromToIfNeeded(const TBCVR& range)
{
    // A zero end sorts before every real start. Without the first test a single verse would be
    // swapped into a range that begins at zero.
    if (!range.tBCV.isZero() && range.tBCV < range.fBCV)
        return TBCVR{range.tBCV, range.fBCV};
    return range;
}

// A missing end counts as an end equal to the start, so 1.1.1 and 1.1.1-1.1.1 are the same. Whole
// chapters are not expanded: 1.1.0 and 1.1.1-1.1.31 differ.
bool _BCVRsSame(const TBCVR& a, const TBCVR& b)
{
    const TBCV aEnd = a.tBCV.isZero() ? a.fBCV : a.tBCV;
    const TBCV bEnd = b.tBCV.isZero() ? b.fBCV : b.tBCV;
    return a.fBCV == b.fBCV && aEnd == bEnd;
}

// In a book of one chapter a lone number is read as the verse: 65.5.0 becomes 65.1.5. Chapter 1 is
// left alone, so 65.1.0 remains the whole chapter. A verse already present is overwritten, and the
// new one is not checked against the length of the chapter.
void _BCVFixSingleChapterBooks(TBCV& bcv)
{
    if (IsSingleChapterBook(bcv.bi()) && bcv.ci() >= 2) {
        // The verse must be taken from the chapter before the chapter is reset to 1.
        bcv.setVi(bcv.ci());
        bcv.setCi(1);
    }
}

void _BCVRFixSingleChapterBooks(TBCVR& range)
{
    _BCVFixSingleChapterBooks(range.fBCV);
    _BCVFixSingleChapterBooks(range.tBCV);
}

// The span counts the verses after the first: 43.3.16 with span 2 ends at 43.3.18. It is added to
// the verse index, so it runs on into the next chapter: 1.1.31 with span 1 ends at 1.2.1. With
// span 0 no index is needed, and a whole chapter passes through.
TBCVR _BCVSpan2BCVR(TBCV bcv)
{
    TBCVR result{bcv, BCV0};
    if (bcv.span() > 0)
        result.tBCV = _BCV(IndexOf(bcv) + bcv.span());
    return result;
}

// The reverse of _BCVSpan2BCVR for ranges of up to 256 verses; 43.3.16-43.3.18 gives 43.3.16 with
// span 2.
TBCV _BCVR2BCVSpan(const TBCVR& range)
{
    TBCV result = range.fBCV;
    // Leaves before any index is looked up, so a whole chapter is accepted here; the span is
    // cleared in case the start carried one.
    if (range.tBCV.isZero() || range.tBCV == range.fBCV) {
        result.setSpan(0);
        return result;
    }
    const int diff = IndexOf(range.tBCV) - IndexOf(range.fBCV);
    if (diff < 0)
        throw ERangeError(QStringLiteral("Range ends before it starts: %1").arg(_BCVR2Str(range)));
    // The span is one byte, so a longer range is cut to its first 256 verses.
    result.setSpan(uint8_t(std::min(diff, 255)));
    return result;
}

// A single location gives one entry, and a whole chapter counts as single: 43.3.0 stays 43.3.0. To
// get its verses, run _BCVRExpandChapter on the range first.
TBCVs _BCVR2BCVs(const TBCVR& range)
{
    TBCVs result;
    if (range.tBCV.isZero() || range.tBCV == range.fBCV) {
        TBCV start = range.fBCV;
        start.setSpan(0);
        result.append(start);
        return result;
    }
    // Working on indexes lets a range cross chapters and books: 1.1.31-1.2.2 gives three verses.
    // An end before the start gives an empty list here, where _BCVR2BCVSpan throws.
    const int first = IndexOf(range.fBCV), last = IndexOf(range.tBCV);
    if (last >= first)
        result.reserve(last - first + 1);
    for (int i = first; i <= last; ++i)
        result.append(_BCV(i));
    return result;
}

TBCVRs _BCVRs2BCVRsSingleVerses(const TBCVRs& ranges)
{
    TBCVRs result;
    for (const TBCVR& range : ranges)
        for (const TBCV bcv : _BCVR2BCVs(range))
            result.append(TBCVR{bcv, BCV0});
    return result;
}

// Counts both ends. A whole chapter without an end counts as 1, not as its number of verses,
// unless it was expanded before. The order is not checked: 1.1.3-1.1.1 gives -1.
int _BCVRCount(const TBCVR& range)
{
    if (range.tBCV.isZero() || range.tBCV == range.fBCV)
        return 1;
    return IndexOf(range.tBCV) - IndexOf(range.fBCV) + 1;
}

// Fills the zero parts outwards, the start down to 1 and the end up to the last chapter or verse:
// 1.0.0-1.0.0 becomes 1.1.1-1.50.26. The end must name its book; a range with a zero end throws.
void _BCVRExpand(TBCVR& range)
{
    if (range.tbi() == 0)
        throw ERangeError(QStringLiteral("Range end without a book: %1").arg(_BCVR2Str(range)));
    if (range.fci() == 0)
        range.fBCV.setCi(1);
    if (range.fvi() == 0)
        range.fBCV.setVi(1);
    // The end chapter has to be filled before the end verse, because the last verse is looked up
    // from it.
    if (range.tci() == 0)
        range.tBCV.setCi(uint8_t(BkToChpCnt(range.tbi())));
    if (range.tvi() == 0)
        range.tBCV.setVi(uint8_t(LstVsOfChp(range.tbi(), range.tci())));
}

// If one range throws, the ranges before it are already expanded.
void _BCVRsExpand(TBCVRs& ranges)
{
    for (TBCVR& range : ranges)
        _BCVRExpand(range);
}

// Writes a range of full chapters without verses: 1.1.1-1.2.25 becomes 1.1.0-1.2.0. Only
// _BCVRExpand turns that form back, since _BCVRExpandChapter wants a single chapter. The
// comparison of the ends also keeps out ranges with a zero end.
void _BCVRCollapseChapters(TBCVR& range)
{
    if (range.tBCV > range.fBCV && range.fvi() == 1 && range.tvi() == LstVsOfChp(range.tbi(), range.tci())) {
        range.fBCV.setVi(0);
        range.tBCV.setVi(0);
    }
}

// Only a single whole chapter is changed: 43.3.0 becomes 43.3.1-43.3.36. Whole books (chapter 0)
// and ranges over several chapters stay as they are.
void _BCVRExpandChapter(TBCVR& range)
{
    if (range.fbi() != 0 && range.fci() != 0 && range.fvi() == 0
        && (range.tBCV.isZero() || range.tBCV == range.fBCV)) {
        range.fBCV.setVi(1);
        range.tBCV = _BCV(range.fbi(), range.fci(), uint8_t(LstVsOfChp(range.fbi(), range.fci())));
    }
}

void _BCVRsExpandChapter(TBCVRs& ranges)
{
    for (TBCVR& range : ranges)
        _BCVRExpandChapter(range);
}

// A verse that is too high is lowered, 43.3.99 to 43.3.36, but a chapter that is too high throws.
// Verse 0 stays 0.
void _BCVEnsureVersesWithinChapter(TBCV& bcv)
{
    // Lets the zero end of a single-verse range pass untouched.
    if (bcv.bi() == 0 || bcv.ci() == 0)
        return;
    if (bcv.ci() > BkToChpCnt(bcv.bi()))
        throw ERangeError(QStringLiteral("No such chapter: %1").arg(_BCV2Str(bcv)));
    const int last = LstVsOfChp(bcv.bi(), bcv.ci());
    if (bcv.vi() > last)
        bcv.setVi(uint8_t(last));
}

void _BCVREnsureVersesWithinChapter(TBCVR& range)
{
    _BCVEnsureVersesWithinChapter(range.fBCV);
    _BCVEnsureVersesWithinChapter(range.tBCV);
}

TBCV _BCVOffset(TBCV bcv, int n)
{
    // The sum is made in 64 bits, so a large n cannot overflow before the clamp. A move past
    // either end of the Bible stops at its first or last verse.
    const int64_t index = int64_t(IndexOf(bcv)) + n;
    return _BCV(int(std::clamp<int64_t>(index, 1, VERSE_COUNT)));
}

// A range keeps its length or does not move: when either end would leave the Bible the range comes
// back unchanged. A range with a zero end is clamped by _BCVOffset instead and returns with its
// end equal to its start.
TBCVR _BCVROffset(const TBCVR& range, int n)
{
    if (range.tBCV.isZero())
        return _BCVR(_BCVOffset(range.fBCV, n));
    const int64_t from = int64_t(IndexOf(range.fBCV)) + n;
    const int64_t to = int64_t(IndexOf(range.tBCV)) + n;
    if (from < 1 || from > VERSE_COUNT || to < 1 || to > VERSE_COUNT)
        return range;
    return _BCVR(int(from), int(to));
}

namespace {

// Calls emit(first, last) for each run of consecutive values.
template <typename Emit>
void ForEachRun(const QList<int>& values, Emit emit)
{
    // Only neighbours in the list are compared, so the values should be ascending. A gap or a
    // duplicate starts a new run: 3, 4, 4, 5 gives 3..4 and 4..5.
    qsizetype i = 0;
    while (i < values.size()) {
        qsizetype j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1)
            ++j;
        emit(values[i], values[j]);
        i = j + 1;
    }
}

}  // namespace

// Indexes 1, 2, 3, 7 give 1.1.1-1.1.3 and 1.1.7. A run may cross a chapter border, so 31, 32 gives
// 1.1.31-1.2.1. An index outside the Bible throws.
TBCVRs _VersesToBCVRs(const QList<int>& verseIndexes)
{
    TBCVRs result;
    ForEachRun(verseIndexes, [&](int first, int last) { result.append(_BCVR(first, last)); });
    return result;
}

TBCVRs _ChaptersToBCVRs(const QList<int>& chapterIndexes)
{
    TBCVRs result;
    ForEachRun(chapterIndexes, [&](int first, int last) {
        // Only the end of the run is tested here; a start below 1 is refused by
        // verseFromChapterIndex.
        if (last < 1 || last > CHAPTER_COUNT)
            RaiseRange("Chapter index", last);
        // The run ends one verse before the next chapter begins: chapters 1 and 2 give verses 1 to
        // 57 - 1 = 56, that is 1.1.1-1.2.25.
        result.append(_BCVR(verseFromChapterIndex(first), verseFromChapterIndex(last + 1) - 1));
    });
    return result;
}

// Joins the lists position by position, those of a first. With three lists in a and two in b,
// cycling joins a[2] with b[0]; without it a[2] stands alone.
TBCVRsArray _BCVRsArrayMerge(const TBCVRsArray& a, const TBCVRsArray& b, bool cycle)
{
    const qsizetype n = std::max(a.size(), b.size());
    // Element i of x, or of x repeated when cycling; nullptr when there is none.
    const auto at = [cycle](const TBCVRsArray& x, qsizetype i) -> const TBCVRs* {
        if (i < x.size())
            return &x[i];
        // An empty array is never cycled, as the remainder below would divide by zero.
        if (cycle && !x.isEmpty())
            return &x[i % x.size()];
        return nullptr;
    };
    TBCVRsArray result(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (const TBCVRs* ra = at(a, i))
            result[i].append(*ra);
        if (const TBCVRs* rb = at(b, i))
            result[i].append(*rb);
    }
    return result;
}

// Adds the whole list as one new element, even when it is empty, whereas the overload for two
// TBCVRs adds the ranges one by one. The target is the last argument in all of these.
void _BCVRAppend(const TBCVRs& bcvrs, TBCVRsArray& arrays) { arrays.append(bcvrs); }

void _BCVRAppend(const TBCVR& range, TBCVRs& bcvrs) { bcvrs.append(range); }

void _BCVRAppend(const TBCVRs& src, TBCVRs& dst) { dst.append(src); }

void _BCVAppend(const TBCVs& src, TBCVs& dst) { dst.append(src); }

// ---------------------------------------------------------------------------
// Storage text

QString _BCV2Str(TBCV bcv)
{
    // Zero parts are written out, so a whole chapter reads 43.3.0.
    return QString::number(bcv.bi()) + u'.' + QString::number(bcv.ci()) + u'.' + QString::number(bcv.vi());
}

// An end is written with all three numbers, even within one chapter, so _BCVRFromStr reads it back
// through its full form and borrows nothing from the start.
QString _BCVR2Str(const TBCVR& range)
{
    if (range.tBCV.isZero() || range.tBCV == range.fBCV)
        return _BCV2Str(range.fBCV);
    return _BCV2Str(range.fBCV) + u'-' + _BCV2Str(range.tBCV);
}

namespace {

// Groups: 1 book, 2 chapter, 3 verse; 5, 7 and 9 the numbers after the end
// separator. Stored texts are written with ASCII digits, hence [0-9] rather
// than \d, which would also take other scripts' digits.
constinit const TLazyRegEx reStorageDots(u"([0-9]+)\\.([0-9]+)\\.?([0-9]+)?(-([0-9]+)(\\.([0-9]+)(\\.([0-9]+))?)?)?",
                                         roCompiled);
constinit const TLazyRegEx reStorageUnderscores(u"([0-9]+)_([0-9]+)_?([0-9]+)?(_([0-9]+)(_([0-9]+)(_([0-9]+))?)?)?",
                                                roCompiled);

}  // namespace

TBCVR _BCVRFromStr(const QString& text)
{
    TBCVR result = BCVR0;
    if (text.isEmpty())
        return result;
    // An underscore anywhere in the text selects the underscore form, in which the same sign also
    // separates the end from the start.
    const TRegExx& re = text.contains(u'_') ? *reStorageUnderscores : *reStorageDots;
    const TMatch m = re.Match(text);
    if (!m.Success())
        return result;
    const auto group = [&m](int i) { return m.GetSafeGroupInfo(i).Value; };
    try {
        const QString verse = group(3);
        // An absent verse is replaced by "0", since an empty text would throw in ByteFromStr.
        result.fBCV = _BCV(group(1), group(2), verse.isEmpty() ? QStringLiteral("0") : verse);
        // A verse without a chapter cannot be placed, so 1.0.5 is read as the first verse of the
        // book, 1.1.1.
        if (result.fbi() != 0 && result.fci() == 0 && result.fvi() != 0) {
            result.fBCV.setCi(1);
            result.fBCV.setVi(1);
        }
        if (!group(5).isEmpty()) {
            int unused = 0;
            // The last number present tells how the end was written: 1.2.3-4.5.6 is complete,
            // 1.2.3-4.5 takes the book from the start and ends at 1.4.5, and 1.2.3-6 takes book
            // and chapter and ends at 1.2.6.
            if (GlobalUtils::TryStrToInt(group(9), unused))
                result.tBCV = _BCV(group(5), group(7), group(9));
            else if (GlobalUtils::TryStrToInt(group(7), unused))
                result.tBCV = _BCV(group(1), group(5), group(7));
            else
                result.tBCV = _BCV(group(1), group(2), group(5));
        }
        // A text without an end gives an end equal to its start, not a zero one.
        if (!result.fBCV.isZero() && result.tBCV.isZero())
            result.tBCV = result.fBCV;
        // Has to come after the end is set, so that both ends are changed alike: "65.5" becomes
        // 65.1.5 at either end.
        _BCVRFixSingleChapterBooks(result);
    } catch (const EConvertError&) {
        // A number beyond 32 bits: keep what was read before it.
    }
    return result;
}

// Each text gives exactly one range, BCVR0 when it cannot be read, so positions in the result
// match those in the list.
TBCVRs _BCVRsFromStrs(const QStringList& texts)
{
    TBCVRs result;
    result.reserve(texts.size());
    for (const QString& text : texts)
        result.append(_BCVRFromStr(text));
    return result;
}

// ---------------------------------------------------------------------------
// Index conversions

namespace GlobalUtils {

// For 2.2.3 the chapter index is 51 + 2 - 1 = 52, which starts at verse 1556, so the index is 1556
// + 3 - 1 = 1558. Gives -1 instead of throwing for anything outside the tables, verse 0 included.
int getVerseIndex(int bk, int ch, int vs)
{
    if (bk < 1 || bk > BOOK_COUNT || ch < 1 || ch > kChapters[bk] || vs < 1)
        return -1;
    const int chapter = gc_firstChapterOfBook[bk] + ch - 1;
    if (vs > gc_VsPerCh[chapter])
        return -1;
    return gc_firstVerseOfChapter[chapter] + vs - 1;
}

// The reverse of getVerseIndex: 1558 lies in chapter 52, which lies in book 2 starting at chapter
// 51, so the result is chapter 52 - 51 + 1 = 2 and verse 1558 - 1556 + 1 = 3.
void bciFromVerseIndex(int index, uint8_t& bi, uint8_t& ci, uint8_t& vi)
{
    if (index < 1 || index > VERSE_COUNT)
        RaiseRange("Verse index", index);
    const int c = chapterFromVerseIndex(index);
    const int book = bookFromChapterIndex(c);
    bi = uint8_t(book);
    ci = uint8_t(c - gc_firstChapterOfBook[book] + 1);
    vi = uint8_t(index - gc_firstVerseOfChapter[c] + 1);
}

void bciFromVerseIndex(int index, uint16_t& bi, uint8_t& ci, uint8_t& vi)
{
    // A uint16_t cannot bind to the uint8_t reference of the other overload, so the book goes
    // through a local.
    uint8_t b = 0;
    bciFromVerseIndex(index, b, ci, vi);
    bi = b;
}

// Does not check its argument: an index below 1 gives 0, and one past the last verse gives
// CHAPTER_COUNT + 1.
int chapterFromVerseIndex(int index)
{
    // Positions 0..1189 of the search are chapters 1..1190.
    const std::span<const int16_t> firsts(gc_firstVerseOfChapter.data() + 1, CHAPTER_COUNT + 1);
    // The search gives an exact match or the next greater entry. For index 40 among 1, 32, 57 it
    // stops at 57, chapter 3; since 40 is below 57, the chapter before it is the answer.
    const int c = BinSearchSmallint(firsts, CHAPTER_COUNT, index) + 1;
    return index >= gc_firstVerseOfChapter[c] ? c : c - 1;
}

// Chapter 51 is followed by the start of book 3 at 91, so it belongs to book 2. An index below 1
// gives 0.
int bookFromChapterIndex(int chapterIndex)
{
    // The first book starting after the chapter, minus one; 66 after the end.
    const auto first = gc_firstChapterOfBook.begin() + 1, last = gc_firstChapterOfBook.begin() + BOOK_COUNT + 1;
    return int(std::upper_bound(first, last, chapterIndex) - gc_firstChapterOfBook.begin()) - 1;
}

// Unlike the neighbouring conversions it answers 0 for an index outside the Bible instead of
// throwing. 1533 gives book 1, 1534 book 2.
int bookFromVerseIndex(int index)
{
    if (index < 1 || index > VERSE_COUNT)
        return 0;
    // The end marker is part of the search, so for a valid index there is always a greater entry
    // to find.
    const auto first = gc_firstVerseOfBook.begin() + 1, last = gc_firstVerseOfBook.end();
    return int(std::upper_bound(first, last, index) - gc_firstVerseOfBook.begin()) - 1;
}

int chapterFromChapterIndex(int chapterIndex)
{
    if (chapterIndex < 1 || chapterIndex > CHAPTER_COUNT)
        RaiseRange("Chapter index", chapterIndex);
    return chapterIndex - gc_firstChapterOfBook[bookFromChapterIndex(chapterIndex)] + 1;
}

// Book 67 with chapter 1 is accepted and gives the index after the last chapter. The chapter is
// not checked: chapter 51 of book 1 gives 51, which is the first of book 2.
int chapterIndexFromChapter(int bi, int ci)
{
    if (bi < 1 || bi > BOOK_COUNT + 1)
        RaiseRange("Book", bi);
    return gc_firstChapterOfBook[bi] + ci - 1;
}

int verseFromVerseIndex(int index)
{
    if (index < 1 || index > VERSE_COUNT)
        RaiseRange("Verse index", index);
    return index - gc_firstVerseOfChapter[chapterFromVerseIndex(index)] + 1;
}

// One index past the last chapter is allowed, so that a caller can take the start of the next
// chapter minus one as the end of any chapter.
int verseFromChapterIndex(int chapterIndex)
{
    if (chapterIndex < 1 || chapterIndex > CHAPTER_COUNT + 1)
        RaiseRange("Chapter index", chapterIndex);
    return gc_firstVerseOfChapter[chapterIndex];
}

int verseFromBookIndex(int bi)
{
    if (bi < 1 || bi > BOOK_COUNT + 1)
        RaiseRange("Book", bi);
    return gc_firstVerseOfBook[bi];
}

// Answers 0 for an unknown book, so that in _BCVEnsureVersesWithinChapter every chapter of such a
// book is too high.
int BkToChpCnt(int bi) { return bi >= 1 && bi <= BOOK_COUNT ? kChapters[bi] : 0; }

// The chapter is counted on from the start of the book and not held within it: (1, 51) gives the
// 22 verses of Exodus 1, and (2, 0) the 26 of Genesis 50. Book 0 counts as book 1. Outside the
// Bible the answer is 0.
int LstVsOfChp(int bi, int ci)
{
    if (bi < 0 || bi > BOOK_COUNT + 1)
        return 0;
    // In 64 bits, so an extreme ci cannot overflow before the range test.
    const int64_t chapter = int64_t(gc_firstChapterOfBook[bi == 0 ? 1 : bi]) + ci - 1;
    return chapter >= 1 && chapter <= CHAPTER_COUNT ? gc_VsPerCh[chapter] : 0;
}

// Needs ascending values. Without a match it returns the position of the first greater value, or
// last when there is none, so the caller must compare the entry it gets. An empty array gives -1.
int BinSearchSmallint(std::span<const int16_t> values, int last, int value)
{
    // A last position beyond the array would read past it.
    last = std::min<int>(last, int(values.size()) - 1);
    int first = 0, hi = last;
    while (first <= hi) {
        const int pivot = (first + hi) / 2;
        if (values[pivot] == value)
            return pivot;
        if (value < values[pivot])
            hi = pivot - 1;
        else
            first = pivot + 1;
    }
    return std::min(last, first);
}

// ---------------------------------------------------------------------------
// Display text

QString VerseTextRefFromBCV(const TBCVR& r, uint8_t bookAlias)
{
    // Without a valid start book there is no text at all. Alias 0 leaves the name of the start
    // book out, and 1 to 3 choose one of its names.
    if (r.fbi() < 1 || r.fbi() > BOOK_COUNT)
        return QString();
    if (bookAlias > 3)
        RaiseRange("Book-name alias", bookAlias);
    QString result;
    if (bookAlias != 0)
        result = gc_Books[r.fbi()].aliases[bookAlias].name + u' ';
    if (r.fvi() != 0)
        result += QString::number(r.fci()) + CH_VS_SEP + QString::number(r.fvi());
    else if (r.fci() != 0)
        result += QString::number(r.fci());

    if (r.tbi() < 1 || r.tbi() > BOOK_COUNT)
        return result;  // a whole-book location keeps the blank after its name
    // An end that is missing a book, equal to the start or before it is not written.
    const bool endAfterStart = r.tbi() > r.fbi() || (r.tbi() == r.fbi() && r.tci() > r.fci())
        || (r.tbi() == r.fbi() && r.tci() == r.fci() && r.tvi() > r.fvi());
    if (endAfterStart) {
        // A whole-book start ends in the blank after its name, which must go before the span
        // separator.
        if (result.endsWith(u' '))
            result.chop(1);
        result += VS_SPAN_SEP;
        bool bookWritten = false, chapterWritten = false;
        if (r.tbi() != r.fbi()) {
            result += gc_Books[r.tbi()].aliases[bookAlias].name;
            bookWritten = true;
        }
        // Only what differs from the start is written: after 43.3.16 an end at 43.3.18 adds "18"
        // and one at 43.4.2 adds the chapter as well. When the book differs the chapter is
        // repeated even if its number is the same.
        if (r.tci() != 0 && (r.tbi() != r.fbi() || r.tci() != r.fci())) {
            if (bookWritten)
                result += u' ';
            result += QString::number(r.tci());
            chapterWritten = true;
        }
        if (r.tvi() != 0) {
            if (chapterWritten)
                result += CH_VS_SEP;
            result += QString::number(r.tvi());
        }
    }
    return result.trimmed();
}

// A range without a valid book still takes its place as an empty part between the separators.
QString VerseTextRefFromBCVRs(const TBCVRs& ranges, uint8_t bookAlias)
{
    QStringList parts;
    parts.reserve(ranges.size());
    for (const TBCVR& range : ranges)
        parts.append(VerseTextRefFromBCV(range, bookAlias));
    return parts.join(QStringLiteral("; "));
}

QString verseTextRefFromIndex(int16_t fvindex, uint8_t bookAlias, int16_t tvindex)
{
    // An end of 0 or below means no end, which covers both the 0 and the -1 that
    // parseVerseReference can give.
    if (fvindex <= 0 || fvindex > VERSE_COUNT || tvindex > VERSE_COUNT)
        return QString();
    // An alias above 3 is lowered to 3 here, where VerseTextRefFromBCV throws.
    const uint8_t alias = std::min<uint8_t>(bookAlias, 3);
    const int to = std::max<int>(tvindex, 0);
    uint8_t fb, fc, fv;
    bciFromVerseIndex(fvindex, fb, fc, fv);
    QString result = gc_Books[fb].aliases[alias].name + u' ' + QString::number(fc) + CH_VS_SEP + QString::number(fv);
    if (to > 0 && to != fvindex) {
        uint8_t tb, tc, tv;
        bciFromVerseIndex(to, tb, tc, tv);
        result += VS_SPAN_SEP;
        // The end repeats no more than it needs: the verse within one chapter, chapter and verse
        // within one book, otherwise the book name too. The end is not required to come after the
        // start.
        if (tb == fb && tc == fc)
            result += QString::number(tv);
        else if (tb == fb)
            result += QString::number(tc) + CH_VS_SEP + QString::number(tv);
        else
            result += gc_Books[tb].aliases[alias].name + u' ' + QString::number(tc) + CH_VS_SEP + QString::number(tv);
    }
    return result;
}

QString chapterTextRefFromindex(int16_t chapterIndex)
{
    if (chapterIndex < 1 || chapterIndex > CHAPTER_COUNT)
        return QString();
    // Uses the main name of the book, not an alias. Index 52 gives the name of book 2 followed by
    // "2".
    return gc_Books[bookFromChapterIndex(chapterIndex)].name + u' '
        + QString::number(chapterFromChapterIndex(chapterIndex));
}

// The target comes first here, the other way round from the _BCVRAppend functions.
void AddBCVRsArr(TBCVRs& main, const TBCVRs& join) { main.append(join); }

}  // namespace GlobalUtils
