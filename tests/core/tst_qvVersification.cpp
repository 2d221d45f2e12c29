/*
 * Checks the versification tables of 66 books, 1189 chapters and 31102 verses, and the functions
 * that convert, compare, shift, split, merge, print and read locations built on them. A location
 * is book.chapter.verse with a span byte, a range is two locations, and a zero end means that
 * there is no end. The helpers L, R and WithSpan build such values from short texts without the
 * parser under test, so both input and expected result can be written in a table row. The display
 * tests run in EnglishNames, which fills the global book table and the separators before each test
 * and cleans up after it.
 */
#include "qvVersification.h"

#include "qvGlobals.h"
#include "qvTestUtil.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <ostream>

using namespace GlobalUtils;

// Failure messages show every byte of a location, span included.
void PrintTo(TBCV bcv, std::ostream* os)
{
    *os << int(bcv.bi()) << '.' << int(bcv.ci()) << '.' << int(bcv.vi());
    // A span of 0 is left out, so ordinary locations keep the short form used in the tables. The
    // casts to int matter: a uint8_t sent to a stream is printed as a character.
    if (bcv.span() != 0)
        *os << '+' << int(bcv.span());
}
// The end is printed even when it is zero. R("43.3.16") and R("43.3.16-43.3.16") are different
// values, and the message has to show which one was met.
void PrintTo(const TBCVR& r, std::ostream* os)
{
    PrintTo(r.fBCV, os);
    *os << " / ";
    PrintTo(r.tBCV, os);
}

namespace {

// "b.c.v" (end 0) or "b.c.v-b.c.v"; independent of the parser under test.
TBCV L(const char* text)
{
    // A missing part reads as 0, because value() gives an empty string there and toInt() turns
    // that into 0. Nothing is checked against the versification, so invalid locations such as
    // 67.1.1 can be built on purpose. Numbers must stay within 0 to 255, as the cast would wrap
    // anything larger.
    const QStringList p = QString::fromLatin1(text).split(u'.');
    return _BCV(uint8_t(p.value(0).toInt()), uint8_t(p.value(1).toInt()), uint8_t(p.value(2).toInt()));
}
TBCVR R(const char* text)
{
    // Without a hyphen the end stays BCV0 and is not set to the start, which many functions here
    // treat as a separate case. The temporary byte arrays live until L has returned.
    const QStringList ends = QString::fromLatin1(text).split(u'-');
    return TBCVR{L(ends[0].toLatin1().constData()), ends.size() > 1 ? L(ends[1].toLatin1().constData()) : BCV0};
}
TBCV WithSpan(TBCV bcv, uint8_t span)
{
    // The location was passed by value, so the caller's own value keeps its span.
    bcv.setSpan(span);
    return bcv;
}

// In the order of the book numbers but counted from 0, so book b is at b - 1. A missing entry
// would leave a null pointer at the end of the array.
const char* const kLongNames[BOOK_COUNT] = {
    "Genesis",       "Exodus",          "Leviticus",       "Numbers",     "Deuteronomy", "Joshua",
    "Judges",        "Ruth",            "1 Samuel",        "2 Samuel",    "1 Kings",     "2 Kings",
    "1 Chronicles",  "2 Chronicles",    "Ezra",            "Nehemiah",    "Esther",      "Job",
    "Psalms",        "Proverbs",        "Ecclesiastes",    "Song of Solomon", "Isaiah",  "Jeremiah",
    "Lamentations",  "Ezekiel",         "Daniel",          "Hosea",       "Joel",        "Amos",
    "Obadiah",       "Jonah",           "Micah",           "Nahum",       "Habakkuk",    "Zephaniah",
    "Haggai",        "Zechariah",       "Malachi",         "Matthew",     "Mark",        "Luke",
    "John",          "Acts",            "Romans",          "1 Corinthians", "2 Corinthians", "Galatians",
    "Ephesians",     "Philippians",     "Colossians",      "1 Thessalonians", "2 Thessalonians", "1 Timothy",
    "2 Timothy",     "Titus",           "Philemon",        "Hebrews",     "James",       "1 Peter",
    "2 Peter",       "1 John",          "2 John",          "3 John",      "Jude",        "Revelation",
};
// Must keep the same order as kLongNames, since one loop in SetUp reads both by the same index.
const char* const kShortNames[BOOK_COUNT] = {
    "Gen",  "Exod", "Lev",  "Num",  "Deut", "Josh", "Judg", "Ruth",   "1Sam",   "2Sam", "1Kgs", "2Kgs",
    "1Chr", "2Chr", "Ezra", "Neh",  "Esth", "Job",  "Ps",   "Prov",   "Eccl",   "Song", "Isa",  "Jer",
    "Lam",  "Ezek", "Dan",  "Hos",  "Joel", "Amos", "Obad", "Jonah",  "Mic",    "Nah",  "Hab",  "Zeph",
    "Hag",  "Zech", "Mal",  "Matt", "Mark", "Luke", "John", "Acts",   "Rom",    "1Cor", "2Cor", "Gal",
    "Eph",  "Phil", "Col",  "1Thess", "2Thess", "1Tim", "2Tim", "Titus", "Phlm", "Heb",  "Jas",  "1Pet",
    "2Pet", "1John", "2John", "3John", "Jude", "Rev",
};

// The English book names and the default separators, as the language file and
// the configuration would set them; everything is put back afterwards.
class EnglishNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The separators are global and other tests may depend on them, so they are saved before
        // they are overwritten.
        FOldChVs = CH_VS_SEP;
        FOldSpan = VS_SPAN_SEP;
        CH_VS_SEP = QStringLiteral(":");
        VS_SPAN_SEP = QStringLiteral("-");
        // Alias 1 is the long name, and aliases 2 and 3 are both the short one. Alias 0 is not
        // filled, and the display tests expect no name from it.
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            TBookInfo& book = gc_Books[b];
            book.aliases[1].name = QString::fromLatin1(kLongNames[b - 1]);
            book.aliases[2].name = book.aliases[3].name = QString::fromLatin1(kShortNames[b - 1]);
            book.name = book.aliases[1].name;
        }
    }
    // Runs after each test, also after one that failed or changed a separator itself. The
    // separators get their saved values back, while the names are emptied, alias 0 included.
    void TearDown() override
    {
        CH_VS_SEP = FOldChVs;
        VS_SPAN_SEP = FOldSpan;
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            gc_Books[b].name.clear();
            for (TBookName& alias : gc_Books[b].aliases)
                alias.name.clear();
        }
    }

private:
    QString FOldChVs, FOldSpan;
};

// ---------------------------------------------------------------------------
// Tables

TEST(Versification, Totals)
{
    // Books 1 to 39 are counted apart, so an error that moves a chapter from one testament to the
    // other is seen even when the total still fits.
    int chapters = 0, otChapters = 0;
    for (int b = 1; b <= BOOK_COUNT; ++b) {
        chapters += gc_Books[b].nbCh;
        if (b <= 39)
            otChapters += gc_Books[b].nbCh;
        EXPECT_EQ(gc_Books[b].vtype, b <= 39 ? OT_Type : NT_Type) << b;
        EXPECT_EQ(gc_Books[b].aliases.size(), 4u);
    }
    EXPECT_EQ(chapters, 1189);
    EXPECT_EQ(otChapters, 929);
    // Element 0 belongs to no chapter and is skipped. The end of the second sum is exclusive, so
    // begin() + 930 takes in chapters 1 to 929, the Old Testament.
    EXPECT_EQ(std::accumulate(gc_VsPerCh.begin() + 1, gc_VsPerCh.end(), 0), 31102);
    EXPECT_EQ(std::accumulate(gc_VsPerCh.begin() + 1, gc_VsPerCh.begin() + 930, 0), 23145);
    EXPECT_EQ(gc_Bk1stVs, gc_firstVerseOfBook);

    // The tables of first chapters and first verses have one more entry after the last book or
    // chapter. The size of a unit is then the next entry less its own, for the last one too: 31103
    // - 23146 = 7957 New Testament verses.
    EXPECT_EQ(gc_firstChapterOfBook[1], 1);
    EXPECT_EQ(gc_firstChapterOfBook[40], 930);
    EXPECT_EQ(gc_firstChapterOfBook[67], 1190);
    EXPECT_EQ(gc_firstVerseOfChapter[1], 1);
    EXPECT_EQ(gc_firstVerseOfChapter[1190], 31103);
    EXPECT_EQ(gc_firstVerseOfBook[40], 23146);
    EXPECT_EQ(gc_firstVerseOfBook[67], 31103);
    EXPECT_EQ(gc_Bk1stVs[67], 31103);
}

TEST(Versification, ChapterCountsOfTellingBooks)
{
    // Each count is checked in the table and through BkToChpCnt, so a function that is off by one
    // book fails even if the table is right. Books 31, 57, 63, 64 and 65 are the ones with a
    // single chapter.
    const struct {
        int book, chapters;
    } cases[] = {{19, 150}, {39, 4}, {29, 3}, {31, 1}, {57, 1}, {63, 1}, {64, 1}, {65, 1},
                 {1, 50},   {40, 28}, {66, 22}};
    for (const auto& c : cases) {
        EXPECT_EQ(gc_Books[c.book].nbCh, c.chapters) << c.book;
        EXPECT_EQ(BkToChpCnt(c.book), c.chapters) << c.book;
    }
    // Counts over all the books that have one chapter. Together with the five rows above this
    // shows that there is no other, which the rule for one-chapter books depends on.
    int singles = 0;
    for (int b = 1; b <= BOOK_COUNT; ++b)
        singles += gc_Books[b].nbCh == 1;
    EXPECT_EQ(singles, 5);
}

TEST(Versification, VerseCountsOfTellingChapters)
{
    // Bibles divide some of these books in different ways, Joel and Malachi for example. The rows
    // fix the division used here: Joel with 3 chapters and Malachi with 4, the last having 6
    // verses.
    const struct {
        int book, chapter, verses;
    } cases[] = {
        {1, 1, 31},   {19, 3, 8},   {27, 3, 30},  {27, 4, 37},  {29, 2, 32},  {29, 3, 21},  {39, 3, 18},
        {39, 4, 6},   {44, 19, 41}, {45, 16, 27}, {47, 13, 14}, {64, 1, 14},  {66, 12, 17}, {66, 22, 21},
        {19, 119, 176}, {19, 117, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LstVsOfChp(c.book, c.chapter), c.verses) << c.book << "." << c.chapter;
        EXPECT_EQ(gc_VsPerCh[chapterIndexFromChapter(c.book, c.chapter)], c.verses) << c.book << "." << c.chapter;
    }
    // The search starts at element 1 so that the unused element 0 cannot be the minimum. The
    // positions are still counted from begin(), which makes them chapter indexes. On equal values
    // minmax_element gives the first minimum and the last maximum.
    const auto [lo, hi] = std::minmax_element(gc_VsPerCh.begin() + 1, gc_VsPerCh.end());
    EXPECT_EQ(*hi, 176);
    EXPECT_EQ(hi - gc_VsPerCh.begin(), chapterIndexFromChapter(19, 119));
    EXPECT_EQ(*lo, 2);
    EXPECT_EQ(lo - gc_VsPerCh.begin(), chapterIndexFromChapter(19, 117));
}

// ---------------------------------------------------------------------------
// Indexes

// Walks the whole versification in order: each verse index must follow the
// previous one by one verse, one chapter or one book, and every conversion
// must agree with the walk.
TEST(Versification, EveryVerseRoundTrips)
{
    // Starting at verse 0 of Genesis 1 makes index 1 an ordinary step to the next verse, so the
    // loop needs no special first round.
    int pb = 1, pc = 1, pv = 0;
    for (int i = 1; i <= VERSE_COUNT; ++i) {
        uint8_t b = 0, c = 0, v = 0;
        bciFromVerseIndex(i, b, c, v);
        // Three kinds of step are allowed, and a new chapter or book counts only if the old one
        // was finished. Index 32 is accepted as Genesis 2:1 because the verse before it was 31,
        // the last of Genesis 1.
        const bool nextVerse = b == pb && c == pc && v == pv + 1;
        const bool nextChapter = b == pb && c == pc + 1 && v == 1 && pv == LstVsOfChp(pb, pc);
        const bool nextBook = b == pb + 1 && c == 1 && v == 1 && pc == BkToChpCnt(pb) && pv == LstVsOfChp(pb, pc);
        // The checks are fatal because each round relies on the one before; after one bad step
        // thousands of messages would follow.
        ASSERT_TRUE(nextVerse || nextChapter || nextBook) << i;
        ASSERT_EQ(getVerseIndex(b, c, v), i);
        const TBCV bcv = _BCV(i);
        ASSERT_EQ(bcv, _BCV(b, c, v)) << i;
        ASSERT_EQ(_VerseFromBCV(bcv), i);
        ASSERT_TRUE(_BCVValid(bcv)) << i;
        ASSERT_EQ(bookFromVerseIndex(i), b) << i;
        ASSERT_EQ(chapterFromVerseIndex(i), chapterIndexFromChapter(b, c)) << i;
        ASSERT_EQ(verseFromVerseIndex(i), v) << i;
        pb = b;
        pc = c;
        pv = v;
    }
    // Reaching Revelation 22:21 exactly at the last index shows that no verse was left over or
    // counted twice.
    EXPECT_EQ(pb, 66);
    EXPECT_EQ(pc, 22);
    EXPECT_EQ(pv, 21);
}

TEST(Versification, EveryChapterRoundTrips)
{
    // Counts chapters through all books without a restart, so it must always equal the global
    // chapter index.
    int ci = 0;
    for (int b = 1; b <= BOOK_COUNT; ++b) {
        EXPECT_EQ(verseFromBookIndex(b), getVerseIndex(b, 1, 1)) << b;
        for (int c = 1; c <= BkToChpCnt(b); ++c) {
            ++ci;
            ASSERT_EQ(chapterIndexFromChapter(b, c), ci);
            ASSERT_EQ(bookFromChapterIndex(ci), b);
            ASSERT_EQ(chapterFromChapterIndex(ci), c);
            ASSERT_EQ(verseFromChapterIndex(ci), getVerseIndex(b, c, 1));
        }
    }
    EXPECT_EQ(ci, 1189);
    // One past the last chapter or book is accepted and gives 31103, which can serve as an
    // exclusive end. One further raises ERangeError, as the table of misuses shows.
    EXPECT_EQ(verseFromChapterIndex(1190), 31103);
    EXPECT_EQ(verseFromBookIndex(67), 31103);
}

TEST(Versification, WordBookOverload)
{
    // The 16-bit type of b selects the other overload of bciFromVerseIndex; the numbers must be
    // the same as with a byte.
    uint16_t b = 0;
    uint8_t c = 0, v = 0;
    bciFromVerseIndex(26137, b, c, v);
    EXPECT_EQ(b, 43);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(v, 16);
}

TEST(Versification, GetVerseIndex)
{
    // Any location that does not exist gives -1 and no exception, negative numbers included. Psalm
    // 119:176 and 119:177 lie on the two sides of a chapter end. Genesis has 1533 verses, which
    // puts Exodus 1:1 at 1534.
    const struct {
        int b, c, v, index;
    } cases[] = {
        {43, 3, 16, 26137}, {1, 1, 1, 1},     {66, 22, 21, 31102}, {39, 4, 6, 23145}, {40, 1, 1, 23146},
        {2, 1, 1, 1534},    {19, 119, 176, 16075},
        {19, 119, 177, -1}, {65, 2, 1, -1},   {66, 23, 1, -1},     {67, 1, 1, -1},    {0, 1, 1, -1},
        {1, 0, 1, -1},      {1, 1, 0, -1},    {-1, 1, 1, -1},      {1, -1, 1, -1},    {1, 1, -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getVerseIndex(c.b, c.c, c.v), c.index) << c.b << "." << c.c << "." << c.v;
    // A whole chapter has no verse index, and a span does not change the index of the location
    // that carries it.
    EXPECT_EQ(_VerseFromBCV(L("43.3.0")), -1);
    EXPECT_EQ(_VerseFromBCV(WithSpan(L("43.3.16"), 9)), 26137);
}

TEST(Versification, ChapterIndexAnchors)
{
    // The index is the first chapter of the book plus the chapter less 1. Genesis 51 therefore
    // gives 51, which is also the index of Exodus 1, so a caller has to check the chapter first.
    EXPECT_EQ(chapterIndexFromChapter(1, 1), 1);
    EXPECT_EQ(chapterIndexFromChapter(40, 1), 930);
    EXPECT_EQ(chapterIndexFromChapter(66, 1), 1168);
    EXPECT_EQ(chapterIndexFromChapter(1, 51), 51);  // not checked against the book
    EXPECT_EQ(chapterIndexFromChapter(67, 1), 1190);
}

TEST(Versification, BciFromVerseIndex)
{
    // 23145 and 23146 are neighbours across the testaments, where book, chapter and verse all
    // change in one step.
    const struct {
        int index, b, c, v;
    } cases[] = {{23146, 40, 1, 1}, {31102, 66, 22, 21}, {1, 1, 1, 1}, {23145, 39, 4, 6}, {26137, 43, 3, 16}};
    for (const auto& c : cases) {
        uint8_t b = 0, ch = 0, v = 0;
        bciFromVerseIndex(c.index, b, ch, v);
        EXPECT_EQ(b, c.b) << c.index;
        EXPECT_EQ(ch, c.c) << c.index;
        EXPECT_EQ(v, c.v) << c.index;
    }
}

TEST(Versification, SearchesOutsideTheVersification)
{
    // These searches do not raise on an index outside the tables, and each has its own answer.
    // chapterFromVerseIndex gives 0 below the first verse and 1190 above the last one.
    const struct {
        int index, chapter;
    } chapters[] = {{1, 1}, {31, 1}, {32, 2}, {31102, 1189}, {0, 0}, {-5, 0}, {31103, 1190}, {40000, 1190}};
    for (const auto& c : chapters)
        EXPECT_EQ(chapterFromVerseIndex(c.index), c.chapter) << c.index;

    // Below the first chapter the answer is 0, but above the last one it stays at book 66. The
    // change of book lies between 50 and 51.
    const struct {
        int chapterIndex, book;
    } books[] = {{0, 0}, {-3, 0}, {1, 1}, {50, 1}, {51, 2}, {1189, 66}, {1190, 66}, {5000, 66}};
    for (const auto& c : books)
        EXPECT_EQ(bookFromChapterIndex(c.chapterIndex), c.book) << c.chapterIndex;

    // Here an index on either side gives 0, unlike the search by chapter above, so 0 is a reliable
    // sign of a bad verse index.
    const struct {
        int index, book;
    } verseBooks[] = {{0, 0}, {1, 1}, {1533, 1}, {1534, 2}, {31102, 66}, {31103, 0}, {-1, 0}};
    for (const auto& c : verseBooks)
        EXPECT_EQ(bookFromVerseIndex(c.index), c.book) << c.index;
}

TEST(Versification, BinSearchSmallint)
{
    // The result is a position and no proof that the value was found: 25 gives 2, where 30 stands.
    // A value above the searched part gives its last position, so 40 with last = 2 gives 2. A last
    // beyond the array is lowered to its end, and -1 means there was nothing to search.
    const int16_t values[] = {10, 20, 30, 40};
    const struct {
        int last, value, pos;
    } cases[] = {
        {3, 10, 0}, {3, 30, 2}, {3, 40, 3}, {3, 5, 0}, {3, 25, 2}, {3, 45, 3},  // absent: first greater or last
        {2, 40, 2},                                                            // beyond the searched part
        {9, 45, 3},                                                            // last beyond the array
        {-1, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BinSearchSmallint(values, c.last, c.value), c.pos) << c.last << " " << c.value;
}

TEST(Versification, ChapterCountsAndLastVerses)
{
    // Book numbers outside 1 to 66 have no chapters and do not raise, so a loop from 1 to the
    // count does nothing for them.
    const struct {
        int bi, chapters;
    } counts[] = {{0, 0}, {1, 50}, {66, 22}, {67, 0}, {-1, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(BkToChpCnt(c.bi), c.chapters) << c.bi;

    // The chapter is counted on in the global order: Genesis 51 is Exodus 1,
    // book 0 reads as book 1, and the end of the table gives 0.
    const struct {
        // For book 67 the count starts at chapter index 1190, so its chapter 0 is index 1189,
        // Revelation 22, with 21 verses. Chapter 0 of Genesis is index 0 and gives 0.
        int bi, ci, verses;
    } last[] = {
        {1, 1, 31}, {1, 50, 26}, {1, 51, 22}, {0, 1, 31}, {0, 0, 0},   {1, 0, 0},     {66, 22, 21},
        {66, 23, 0}, {67, 0, 21}, {67, 1, 0}, {68, 1, 0}, {-1, 1, 0},  {1, -5, 0},    {1, 100000, 0},
    };
    for (const auto& c : last)
        EXPECT_EQ(LstVsOfChp(c.bi, c.ci), c.verses) << c.bi << "." << c.ci;
}

TEST(Versification, MisuseRaisesRangeError)
{
    // Each call is wrapped in a function object so that it runs inside EXPECT_THROW and not while
    // the table is built. The limits differ: verse indexes must lie within 1 to 31102, while
    // _VsRefArray takes any signed 16-bit number. A span may not run past the end either: 66.22.20
    // is 31101, and 5 more would be 31106. Ranges that have to be turned into indexes need a
    // verse, so 1.1.0-1.2.0 cannot be counted.
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"_BCV(0)", [] { _BCV(0); }},
        {"_BCV(31103)", [] { _BCV(31103); }},
        {"_BCVR(-1)", [] { _BCVR(-1); }},
        {"_BCVR(1, 31103)", [] { _BCVR(1, 31103); }},
        {"bciFromVerseIndex(0)", [] { uint8_t b, c, v; bciFromVerseIndex(0, b, c, v); }},
        {"chapterFromChapterIndex(0)", [] { chapterFromChapterIndex(0); }},
        {"chapterFromChapterIndex(1190)", [] { chapterFromChapterIndex(1190); }},
        {"verseFromVerseIndex(0)", [] { verseFromVerseIndex(0); }},
        {"verseFromVerseIndex(31103)", [] { verseFromVerseIndex(31103); }},
        {"verseFromChapterIndex(0)", [] { verseFromChapterIndex(0); }},
        {"verseFromChapterIndex(1191)", [] { verseFromChapterIndex(1191); }},
        {"verseFromBookIndex(0)", [] { verseFromBookIndex(0); }},
        {"verseFromBookIndex(68)", [] { verseFromBookIndex(68); }},
        {"chapterIndexFromChapter(0, 1)", [] { chapterIndexFromChapter(0, 1); }},
        {"_VsRefArray(32768)", [] { _VsRefArray(32768); }},
        {"_VsRefArray(-32769)", [] { _VsRefArray(-32769); }},
        {"_BCVR2BCVSpan end before start", [] { _BCVR2BCVSpan(R("1.1.5-1.1.4")); }},
        {"_BCVSpan2BCVR past the end", [] { _BCVSpan2BCVR(WithSpan(L("66.22.20"), 5)); }},
        {"_BCVSpan2BCVR without a verse", [] { _BCVSpan2BCVR(WithSpan(L("43.3.0"), 2)); }},
        {"_BCVRExpand end without a book", [] { TBCVR r = R("43.3.0"); _BCVRExpand(r); }},
        {"_BCVEnsureVersesWithinChapter chapter 51", [] { TBCV b = L("1.51.40"); _BCVEnsureVersesWithinChapter(b); }},
        {"_BCVEnsureVersesWithinChapter book 67", [] { TBCV b = L("67.1.1"); _BCVEnsureVersesWithinChapter(b); }},
        {"_BCVOffset without a verse", [] { _BCVOffset(L("43.3.0"), 1); }},
        {"_BCVRCount end without a verse", [] { _BCVRCount(R("1.1.0-1.2.0")); }},
        {"_BCVR2BCVs start without a verse", [] { _BCVR2BCVs(R("1.1.0-1.1.3")); }},
        {"_ChaptersToBCVRs 1190", [] { _ChaptersToBCVRs({1189, 1190}); }},
        {"_ChaptersToBCVRs 0", [] { _ChaptersToBCVRs({0}); }},
        {"VerseTextRefFromBCV alias 4", [] { VerseTextRefFromBCV(R("43.3.16"), 4); }},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.call(), ERangeError) << c.what;
}

// ---------------------------------------------------------------------------
// Values

TEST(Versification, PackingAndOrder)
{
    // The bytes from the highest down are book, chapter, verse and span: 43 is 2B, 3 is 03, 16 is
    // 10 and 7 is 07. This places the book first when values are compared as whole numbers.
    const TBCV bcv = WithSpan(_BCV(43, 3, 16), 7);
    EXPECT_EQ(bcv.val, 0x2B031007u);
    EXPECT_EQ(bcv.bi(), 43);
    EXPECT_EQ(bcv.ci(), 3);
    EXPECT_EQ(bcv.vi(), 16);
    EXPECT_EQ(bcv.span(), 7);
    // The order of bytes in memory depends on the machine, so it is checked just on little-endian
    // ones, where the lowest byte, the span, comes first.
    if constexpr (std::endian::native == std::endian::little) {
        unsigned char bytes[4];
        std::memcpy(bytes, &bcv, 4);
        EXPECT_EQ(bytes[0], 7);  // span, vi, ci, bi
        EXPECT_EQ(bytes[1], 16);
        EXPECT_EQ(bytes[2], 3);
        EXPECT_EQ(bytes[3], 43);
    }
    TBCV changed = bcv;
    // Sets all four parts to different numbers, so a setter that writes to the wrong byte or
    // disturbs its neighbour changes the result.
    changed.setBi(1);
    changed.setCi(2);
    changed.setVi(3);
    changed.setSpan(4);
    EXPECT_EQ(changed.val, 0x01020304u);
    EXPECT_TRUE(BCV0.isZero());
    EXPECT_EQ(BCV0.val, 0u);
    EXPECT_EQ(BCVR0, TBCVR{});

    // Unsigned order: book, then chapter, verse and span; book 200 sorts last.
    const TBCV ordered[] = {BCV0, L("1.1.1"), WithSpan(L("1.1.1"), 1), L("1.1.2"), L("1.2.0"), L("2.0.0"), L("66.22.21"),
                            L("200.1.1")};
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(ordered[i - 1], ordered[i]) << i;

    // Eight different numbers make any mix-up between the start and end accessors visible. AltBCV
    // and StdBCV are further names for the start and the end.
    const TBCVR r = {WithSpan(L("1.2.3"), 4), WithSpan(L("5.6.7"), 8)};
    EXPECT_EQ((std::array{r.fbi(), r.fci(), r.fvi(), r.fspan(), r.tbi(), r.tci(), r.tvi(), r.tspan()}),
              (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(r.AltBCV(), r.fBCV);
    EXPECT_EQ(r.StdBCV(), r.tBCV);
}

TEST(Versification, BuildingValues)
{
    // _BCVR with one argument sets the end equal to the start, where the helper R leaves it zero.
    // An end index of 0 is read in the same way, as the start again.
    EXPECT_EQ(_BCVR(L("43.3.16")), R("43.3.16-43.3.16"));
    EXPECT_EQ(_BCVR(L("1.1.1"), L("1.1.5")), R("1.1.1-1.1.5"));
    EXPECT_EQ(_BCVR(26137, 26139), R("43.3.16-43.3.18"));
    EXPECT_EQ(_BCVR(26137, 0), R("43.3.16-43.3.16"));
    EXPECT_EQ(_BCVR(26137), R("43.3.16-43.3.16"));
    EXPECT_EQ(_BCV(23146), L("40.1.1"));

    TBCV bcv = L("1.2.3");
    // _BCV0 and _BCVR0 are functions that clear their argument, while BCV0 and BCVR0 without the
    // underscore are the zero values themselves.
    _BCV0(bcv);
    EXPECT_EQ(bcv, BCV0);
    TBCVR range = R("1.2.3-4.5.6");
    _BCVR0(range);
    EXPECT_EQ(range, BCVR0);

    EXPECT_EQ(_BCVRs(R("1.1.1-1.1.2")), TBCVRs{R("1.1.1-1.1.2")});
    // Unlike _BCVR, this conversion leaves the end of each range zero.
    EXPECT_EQ(_BCVs2BCVRs({L("1.1.1"), L("2.2.2")}), (TBCVRs{R("1.1.1"), R("2.2.2")}));
    EXPECT_TRUE(_BCVs2BCVRs({}).isEmpty());

    // A TVsRef is taken over with its list b, whereas a plain index gives an entry with just
    // vindex set. That index is not checked against the versification: -32768 passes because it
    // fits 16 bits.
    TVsRef ref;
    ref.vindex = 77;
    ref.b = {1, 5};
    const TVsRefArray copied = _VsRefArray(ref);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied[0].vindex, 77);
    EXPECT_EQ(copied[0].b, (QList<int>{1, 5}));
    const TVsRefArray byIndex = _VsRefArray(31102);
    ASSERT_EQ(byIndex.size(), 1);
    EXPECT_EQ(byIndex[0].vindex, 31102);
    EXPECT_EQ(_VsRefArray(-32768)[0].vindex, -32768);
}

TEST(Versification, NumbersFromText)
{
    // Each number is limited to 0 to 255 after it is read, so 300 becomes 255 and -4 becomes 0. A
    // sign is allowed.
    const struct {
        const char* b;
        const char* c;
        const char* v;
        const char* result;
    } cases[] = {
        {"43", "3", "16", "43.3.16"}, {"1", "2", "300", "1.2.255"}, {"-4", "+2", "0", "0.2.0"},
        {"2147483647", "0", "0", "255.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCV(QString::fromLatin1(c.b), QString::fromLatin1(c.c), QString::fromLatin1(c.v)), L(c.result))
            << c.result;
    // The whole text has to be a decimal number that fits a signed 32-bit integer; blanks around
    // it are refused too. 2147483647 is accepted and limited in the table above, while one more
    // raises EConvertError.
    for (const char* bad : {"", "abc", "1x", " 5", "5 ", "-", "2147483648", "99999999999", "0x10", "\u0663"})
        EXPECT_THROW(_BCV(QString::fromUtf8(bad), QStringLiteral("1"), QStringLiteral("1")), EConvertError) << bad;
}

// ---------------------------------------------------------------------------
// Validity

TEST(Versification, BCVValid)
{
    // Verse 0 is valid and stands for the whole chapter, but chapter 0 is not, so a whole book
    // fails. The span is not checked: it neither spoils 1.1.1 nor rescues 1.1.32.
    const struct {
        TBCV bcv;
        bool valid;
    } cases[] = {
        {L("1.1.0"), true},   {L("1.0.0"), false},  {L("1.51.1"), false}, {L("67.1.1"), false},
        {L("0.1.1"), false},  {L("1.1.31"), true},  {L("1.1.32"), false}, {L("19.119.176"), true},
        {L("66.22.21"), true}, {BCV0, false},
        {WithSpan(L("1.1.1"), 255), true},  {WithSpan(L("1.1.32"), 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCVValid(c.bcv), c.valid) << ::testing::PrintToString(c.bcv);
}

TEST(Versification, BCVRValid)
{
    // A zero end is accepted, since the range is then its start alone. Any other end needs a verse
    // that exists and may not come before the start. John 3 has 36 verses, so an end at 36 passes
    // and 37 does not.
    const struct {
        TBCVR range;
        bool valid;
    } cases[] = {
        {R("43.3.0"), true},
        {R("43.3.0-43.3.0"), false},  // an end needs a verse
        {R("43.3.0-43.4.0"), false},
        {R("43.3.0-43.4.1"), true},
        {R("43.3.16-43.3.15"), false},
        {R("43.3.16-43.3.16"), true},
        {R("43.3.16-43.3.36"), true},
        {R("43.3.16-43.3.37"), false},
        {R("1.50.26-2.1.5"), true},
        {R("2.1.1-1.50.26"), false},
        {R("43.0.0"), false},
        {R("43.3.16-67.1.1"), false},
        {{L("43.3.16"), WithSpan(L("43.3.16"), 1)}, true},
        {{WithSpan(L("43.3.16"), 2), L("43.3.16")}, false},  // the end compares below the start's span
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCVRValid(c.range), c.valid) << ::testing::PrintToString(c.range);
}

// ---------------------------------------------------------------------------
// Range operations

TEST(Versification, SwapAndSame)
{
    // The third row is the exception to plain ordering: a missing end is zero and so compares
    // below every start, yet it must not be swapped to the front.
    EXPECT_EQ(_BCVRSwapFromToIfNeeded(R("1.1.5-1.1.2")), R("1.1.2-1.1.5"));
    EXPECT_EQ(_BCVRSwapFromToIfNeeded(R("1.1.2-1.1.5")), R("1.1.2-1.1.5"));
    EXPECT_EQ(_BCVRSwapFromToIfNeeded(R("1.1.2")), R("1.1.2"));

    // A range without an end and one that ends where it starts mean the same verse, in whichever
    // order they are compared. Apart from that, both ends have to match.
    const struct {
        TBCVR a, b;
        bool same;
    } cases[] = {
        {R("43.3.16"), R("43.3.16-43.3.16"), true},
        {R("43.3.16-43.3.16"), R("43.3.16"), true},
        {R("43.3.16"), R("43.3.16"), true},
        {R("43.3.16-43.3.18"), R("43.3.16-43.3.18"), true},
        {R("43.3.16-43.3.18"), R("43.3.16"), false},
        {R("43.3.16"), R("43.3.17"), false},
        {R("43.3.15-43.3.18"), R("43.3.16-43.3.18"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCVRsSame(c.a, c.b), c.same) << ::testing::PrintToString(c.a) << " ~ " << ::testing::PrintToString(c.b);
}

TEST(Versification, FixSingleChapterBooks)
{
    // In a one-chapter book a chapter above 1 is taken as the verse, and the verse that was given
    // is lost: 57.2.9 becomes 57.1.2. Chapters 0 and 1 stay as they are, as does every location in
    // a longer book, even 30.2.1 next to book 31.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"31.5.0", "31.1.5"}, {"57.2.9", "57.1.2"}, {"63.13.0", "63.1.13"}, {"64.3.4", "64.1.3"},
        {"65.25.1", "65.1.25"}, {"65.1.5", "65.1.5"}, {"65.0.5", "65.0.5"}, {"43.5.0", "43.5.0"},
        {"30.2.1", "30.2.1"}, {"0.0.0", "0.0.0"},
    };
    for (const auto& c : cases) {
        TBCV bcv = L(c.in);
        _BCVFixSingleChapterBooks(bcv);
        EXPECT_EQ(bcv, L(c.out)) << c.in;
    }
    // Each end is corrected by its own book. A zero end has no book to match and stays zero, as
    // the second range shows.
    TBCVR range = R("57.3.0-65.4.0");
    _BCVRFixSingleChapterBooks(range);
    EXPECT_EQ(range, R("57.1.3-65.1.4"));
    range = R("31.4.0");
    _BCVRFixSingleChapterBooks(range);
    EXPECT_EQ(range, R("31.1.4"));
}

TEST(Versification, SpanConversions)
{
    // The span is the number of verses after the start, so three verses give 2. It has one byte
    // and stops at 255: Exodus 1:1 is 1533 verses after Genesis 1:1, and the real end is lost. A
    // span already in the start is dropped, not added.
    const struct {
        TBCVR range;
        TBCV packed;
    } toSpan[] = {
        {R("1.1.1-2.1.1"), WithSpan(L("1.1.1"), 255)},
        {R("1.1.1-1.1.3"), WithSpan(L("1.1.1"), 2)},
        {R("1.1.31-1.2.1"), WithSpan(L("1.1.31"), 1)},
        {R("1.1.1"), L("1.1.1")},
        {R("1.1.1-1.1.1"), L("1.1.1")},
        {{WithSpan(L("1.1.1"), 9), BCV0}, L("1.1.1")},
    };
    for (const auto& c : toSpan)
        EXPECT_EQ(_BCVR2BCVSpan(c.range), c.packed) << ::testing::PrintToString(c.range);

    // The end is the start's index plus the span, which may cross into another book: one verse
    // after 39.4.6 is 40.1.1. The start keeps its span byte, so it differs from a start that never
    // had one. Without a span the end stays zero.
    const struct {
        TBCV packed;
        TBCVR range;
    } fromSpan[] = {
        {WithSpan(L("1.1.1"), 2), {WithSpan(L("1.1.1"), 2), L("1.1.3")}},
        {WithSpan(L("39.4.6"), 1), {WithSpan(L("39.4.6"), 1), L("40.1.1")}},
        {L("1.1.1"), R("1.1.1")},
        {L("43.3.0"), R("43.3.0")},  // no span: no verse index needed
    };
    for (const auto& c : fromSpan)
        EXPECT_EQ(_BCVSpan2BCVR(c.packed), c.range) << ::testing::PrintToString(c.packed);
}

TEST(Versification, VersesOfRanges)
{
    // With an end, the range is walked by verse index, which takes it across chapters and books.
    // Without one the start is returned as it is, so even a whole chapter works there. Spans are
    // removed from the result, and a reversed range gives an empty list.
    EXPECT_EQ(_BCVR2BCVs(R("1.1.30-1.2.2")), (TBCVs{L("1.1.30"), L("1.1.31"), L("1.2.1"), L("1.2.2")}));
    EXPECT_EQ(_BCVR2BCVs(R("39.4.6-40.1.1")), (TBCVs{L("39.4.6"), L("40.1.1")}));
    EXPECT_EQ(_BCVR2BCVs({WithSpan(L("43.3.16"), 3), BCV0}), TBCVs{L("43.3.16")});
    EXPECT_EQ(_BCVR2BCVs(R("43.3.16-43.3.16")), TBCVs{L("43.3.16")});
    EXPECT_EQ(_BCVR2BCVs(R("43.3.0")), TBCVs{L("43.3.0")});
    EXPECT_TRUE(_BCVR2BCVs(R("1.1.5-1.1.4")).isEmpty());

    EXPECT_EQ(_BCVRs2BCVRsSingleVerses({R("1.1.1-1.1.2"), R("2.1.1")}),
              (TBCVRs{R("1.1.1"), R("1.1.2"), R("2.1.1")}));
    EXPECT_TRUE(_BCVRs2BCVRsSingleVerses({}).isEmpty());

    // The count is the end index less the start index plus 1, so 1.1.5-1.1.4 gives 4 - 5 + 1 = 0.
    // Equal ends count as 1 without an index, which is why 43.3.0-43.3.0 does not raise.
    const struct {
        TBCVR range;
        int count;
    } counts[] = {
        {R("1.1.31-1.2.1"), 2}, {R("39.4.6-40.1.1"), 2}, {R("43.3.16"), 1}, {R("43.3.16-43.3.16"), 1},
        {R("1.1.1-66.22.21"), 31102}, {R("43.3.0-43.3.0"), 1}, {R("1.1.5-1.1.4"), 0},
    };
    for (const auto& c : counts)
        EXPECT_EQ(_BCVRCount(c.range), c.count) << ::testing::PrintToString(c.range);
}

TEST(Versification, ExpandAndCollapse)
{
    // A 0 is filled in with the first chapter or verse at the start and with the last one at the
    // end. The end 2.0.0 first becomes Exodus 40 and then its verse 38. Both ends are needed here:
    // a range without an end raises ERangeError.
    const struct {
        const char* in;
        const char* out;
    } expand[] = {
        {"43.0.0-43.0.0", "43.1.1-43.21.25"},
        {"43.3.0-43.4.0", "43.3.1-43.4.54"},
        {"1.0.0-2.0.0", "1.1.1-2.40.38"},
        {"43.3.16-43.3.18", "43.3.16-43.3.18"},
    };
    for (const auto& c : expand) {
        TBCVR r = R(c.in);
        _BCVRExpand(r);
        EXPECT_EQ(r, R(c.out)) << c.in;
    }
    TBCVRs many = {R("43.3.0-43.3.0"), R("1.1.0-1.1.0")};
    _BCVRsExpand(many);
    EXPECT_EQ(many, (TBCVRs{R("43.3.1-43.3.36"), R("1.1.1-1.1.31")}));

    // The reverse step for verses. It happens only when the start is verse 1 and the end is the
    // last verse of its chapter: Genesis 2 has 25 verses, so 1.2.25 collapses and 1.2.24 does not.
    // Both ends change or neither does.
    const struct {
        const char* in;
        const char* out;
    } collapse[] = {
        {"1.1.1-1.2.25", "1.1.0-1.2.0"},
        {"1.1.2-1.2.25", "1.1.2-1.2.25"},
        {"1.1.1-1.2.24", "1.1.1-1.2.24"},
        {"1.1.1-1.1.31", "1.1.0-1.1.0"},
        {"1.1.1-1.1.1", "1.1.1-1.1.1"},  // the end is not after the start
        {"1.1.1", "1.1.1"},
    };
    for (const auto& c : collapse) {
        TBCVR r = R(c.in);
        _BCVRCollapseChapters(r);
        EXPECT_EQ(r, R(c.out)) << c.in;
    }

    // Narrower than _BCVRExpand: it fills in a single whole chapter, with its end missing or the
    // same as the start. Two chapters or a whole book stay as they were.
    const struct {
        const char* in;
        const char* out;
    } chapter[] = {
        {"43.3.0", "43.3.1-43.3.36"},
        {"43.3.0-43.3.0", "43.3.1-43.3.36"},
        {"43.3.0-43.4.0", "43.3.0-43.4.0"},
        {"43.0.0", "43.0.0"},
        {"43.3.16", "43.3.16"},
    };
    for (const auto& c : chapter) {
        TBCVR r = R(c.in);
        _BCVRExpandChapter(r);
        EXPECT_EQ(r, R(c.out)) << c.in;
    }
    // Ranges in a list are treated one by one, and 19.119.5 keeps its zero end.
    many = {R("19.117.0"), R("19.119.5")};
    _BCVRsExpandChapter(many);
    EXPECT_EQ(many, (TBCVRs{R("19.117.1-19.117.2"), R("19.119.5")}));
}

TEST(Versification, EnsureVersesWithinChapter)
{
    // The verse is only ever lowered, to the last one of its chapter. Verse 0 stays 0, because it
    // means the whole chapter, and a location without a book or chapter is left alone as there is
    // no limit to look up.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.1.40", "1.1.31"}, {"1.1.31", "1.1.31"}, {"1.1.0", "1.1.0"},     {"19.117.255", "19.117.2"},
        {"1.0.40", "1.0.40"}, {"0.1.40", "0.1.40"}, {"0.0.0", "0.0.0"},
    };
    for (const auto& c : cases) {
        TBCV bcv = L(c.in);
        _BCVEnsureVersesWithinChapter(bcv);
        EXPECT_EQ(bcv, L(c.out)) << c.in;
    }
    // Each end is limited by its own chapter, 36 verses for John 3 and 54 for John 4. A missing
    // end stays missing.
    TBCVR r = R("43.3.40-43.4.99");
    _BCVREnsureVersesWithinChapter(r);
    EXPECT_EQ(r, R("43.3.36-43.4.54"));
    r = R("43.3.40");
    _BCVREnsureVersesWithinChapter(r);
    EXPECT_EQ(r, R("43.3.36"));
}

TEST(Versification, Offsets)
{
    // The move stops at the first or last verse of the Bible. The largest and smallest steps must
    // do so too, though adding them to an index in 32 bits could overflow.
    const struct {
        const char* in;
        int n;
        const char* out;
    } single[] = {
        {"1.1.1", -10, "1.1.1"},  {"1.1.31", 1, "1.2.1"},  {"40.1.1", -1, "39.4.6"},
        {"66.22.20", 5, "66.22.21"}, {"43.3.16", 0, "43.3.16"}, {"1.1.1", 31101, "66.22.21"},
        {"1.1.1", 2147483647, "66.22.21"}, {"66.22.21", -2147483647, "1.1.1"},
    };
    for (const auto& c : single)
        EXPECT_EQ(_BCVOffset(L(c.in), c.n), L(c.out)) << c.in << " " << c.n;

    // A range keeps its length when it cannot move. Shifting 66.22.20-66.22.21 by 1 leaves both
    // ends in place, where limiting each end alone would shrink it to one verse. A range without
    // an end comes back with the end equal to the start, even if it did not move.
    const struct {
        const char* in;
        int n;
        const char* out;
    } ranges[] = {
        {"66.22.20-66.22.21", 1, "66.22.20-66.22.21"},
        {"66.22.21", 5, "66.22.21-66.22.21"},
        {"1.1.1-1.1.2", -1, "1.1.1-1.1.2"},
        {"1.1.30-1.1.31", 1, "1.1.31-1.2.1"},
        {"43.3.16-43.3.16", 2, "43.3.18-43.3.18"},
        {"43.3.16", -2, "43.3.14-43.3.14"},
    };
    for (const auto& c : ranges)
        EXPECT_EQ(_BCVROffset(R(c.in), c.n), R(c.out)) << c.in << " " << c.n;
}

TEST(Versification, RunsOfIndexes)
{
    // A run grows only while each index is one more than the last: 1, 2, 3 make one range, and 7
    // starts another. The list is not sorted first, and duplicates are kept as ranges of their
    // own. Runs may cross a chapter, as 31 and 32 do.
    const struct {
        QList<int> verses;
        TBCVRs ranges;
    } verseCases[] = {
        {{1, 2, 3, 7}, {R("1.1.1-1.1.3"), R("1.1.7-1.1.7")}},
        {{}, {}},
        {{31, 32}, {R("1.1.31-1.2.1")}},
        {{5, 4}, {R("1.1.5-1.1.5"), R("1.1.4-1.1.4")}},  // a step down starts a new run
        {{9, 9}, {R("1.1.9-1.1.9"), R("1.1.9-1.1.9")}},
    };
    for (const auto& c : verseCases)
        EXPECT_EQ(_VersesToBCVRs(c.verses), c.ranges) << c.verses.size();

    // A run of chapters goes from verse 1 of the first to the last verse of the last. Chapters 929
    // and 930 are neighbours in the global count, so Malachi 4 and Matthew 1 become one range.
    const struct {
        QList<int> chapters;
        TBCVRs ranges;
    } chapterCases[] = {
        {{1, 2, 5}, {R("1.1.1-1.2.25"), R("1.5.1-1.5.32")}},
        {{}, {}},
        {{929, 930}, {R("39.4.1-40.1.25")}},
        {{1189}, {R("66.22.1-66.22.21")}},
    };
    for (const auto& c : chapterCases)
        EXPECT_EQ(_ChaptersToBCVRs(c.chapters), c.ranges) << c.chapters.size();
}

TEST(Versification, ArraysMergeAndAppend)
{
    // Elements at the same position are joined, first array before second. With cycle the shorter
    // array starts again: in the row of three against two, the third element takes element 2 % 2 =
    // 0 of the second array. Without it the surplus is copied unchanged. An empty array has
    // nothing to repeat, so the other one is the result either way.
    const TBCVR x = R("1.1.1"), y = R("2.2.2"), z = R("3.3.3");
    const struct {
        TBCVRsArray a, b;
        bool cycle;
        TBCVRsArray result;
    } cases[] = {
        {{{x}}, {{y}, {z}}, true, {{x, y}, {x, z}}},
        {{{x}}, {{y}, {z}}, false, {{x, y}, {z}}},
        {{{y}, {z}}, {{x}}, true, {{y, x}, {z, x}}},
        {{{y}, {z}}, {{x}}, false, {{y, x}, {z}}},
        {{}, {{y}, {z}}, true, {{y}, {z}}},
        {{{x}, {y}, {z}}, {{x}, {y}}, true, {{x, x}, {y, y}, {z, x}}},
        {{}, {}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCVRsArrayMerge(c.a, c.b, c.cycle), c.result) << c.a.size() << "+" << c.b.size() << " " << c.cycle;

    TBCVRsArray arrays;
    // The type of the target decides what is added. A list goes into an array of lists as one
    // element, even when it is empty, so positions are kept.
    _BCVRAppend(TBCVRs{x, y}, arrays);
    _BCVRAppend(TBCVRs{}, arrays);
    EXPECT_EQ(arrays, (TBCVRsArray{{x, y}, {}}));
    TBCVRs list;
    _BCVRAppend(x, list);
    // Into a plain list of ranges, the items of another list are added one after the other.
    _BCVRAppend(TBCVRs{y, z}, list);
    AddBCVRsArr(list, TBCVRs{x});
    EXPECT_EQ(list, (TBCVRs{x, y, z, x}));
    TBCVs bcvs{L("1.1.1")};
    _BCVAppend(TBCVs{L("2.2.2"), L("3.3.3")}, bcvs);
    EXPECT_EQ(bcvs, (TBCVs{L("1.1.1"), L("2.2.2"), L("3.3.3")}));
}

// ---------------------------------------------------------------------------
// Storage text

TEST(Versification, StorageText)
{
    // The end is written only if it differs from the start, so a range with equal ends reads like
    // a single verse. Spans are not written and cannot be read back. Nothing is checked, and zero
    // values print as 0.0.0.
    const struct {
        TBCVR range;
        const char* text;
    } cases[] = {
        {R("43.3.16"), "43.3.16"},
        {R("43.3.16-43.3.16"), "43.3.16"},
        {R("1.1.0-1.2.0"), "1.1.0-1.2.0"},
        {R("1.50.26-2.1.5"), "1.50.26-2.1.5"},
        {{WithSpan(L("43.3.16"), 4), BCV0}, "43.3.16"},
        {BCVR0, "0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCVR2Str(c.range), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(_BCV2Str(L("255.0.7")), QStringLiteral("255.0.7"));
}

TEST(Versification, StorageParser)
{
    // A short end takes its missing parts from the start: one number is a verse, two are chapter
    // and verse, three a full location. So 43.3.16-18 ends at 43.3.18 and 43.3.16-4.2 at 43.4.2.
    // Without an end, the end is set equal to the start. Underscores work like the other marks,
    // and text around the first reference is ignored. Less than a book and chapter gives BCVR0,
    // and chapter 0 leads to the first verse of the book.
    const struct {
        const char* text;
        TBCVR range;
    } cases[] = {
        {"43.3.16", R("43.3.16-43.3.16")},
        {"43.3.16-18", R("43.3.16-43.3.18")},
        {"43.3.16-4.2", R("43.3.16-43.4.2")},
        {"1.1.1-2.3.4", R("1.1.1-2.3.4")},
        {"19.23", R("19.23.0-19.23.0")},
        {"2.0.5", R("2.1.1-2.1.1")},
        {"65.5", R("65.1.5-65.1.5")},
        {"43_3_16_18", R("43.3.16-43.3.18")},
        {"43_3_16", R("43.3.16-43.3.16")},
        {"qv://bible.open?id=43.3.16", R("43.3.16-43.3.16")},
        {"", BCVR0},
        {"abc", BCVR0},
        {"12", BCVR0},
        {"1.2.3.4", R("1.2.3-1.2.3")},
        {"1.2.300", R("1.2.255-1.2.255")},
        {"65.3.4", R("65.1.3-65.1.3")},
        {"see 45.8.28-39 and 1.1.1", R("45.8.28-45.8.39")},
        {"0.0.0", BCVR0},
        {"57.1.1-3.0", R("57.1.1-57.1.3")},  // the end, too, in a one-chapter book
        // A number beyond 32 bits ends the parse, keeping what came before.
        {"99999999999.1.1", BCVR0},
        {"43.3.16-99999999999", {L("43.3.16"), BCV0}},
        // A third end number that is not an integer falls back to book.chapter.
        {"1.1.1-2.3.99999999999", R("1.1.1-1.2.3")},
        {"\u0664\u0663.3.16", R("3.16.0-3.16.0")},  // only ASCII digits count
    };
    for (const auto& c : cases)
        EXPECT_EQ(_BCVRFromStr(QString::fromUtf8(c.text)), c.range) << c.text;

    // A text that cannot be read keeps its place as BCVR0, so results and inputs still match by
    // position.
    EXPECT_EQ(_BCVRsFromStrs({QStringLiteral("43.3.16"), QString(), QStringLiteral("1.1.1-2")}),
              (TBCVRs{R("43.3.16-43.3.16"), BCVR0, R("1.1.1-1.1.2")}));
}

TEST(Versification, StorageTextRoundTrips)
{
    // This holds for texts in their shortest form. "43.3.16" is read with both ends equal and
    // written once again, while "43.3.16-18" would come back with its end in full.
    for (const char* text : {"1.1.1-66.22.21", "43.3.16", "19.119.1-19.119.176", "1.1.0-1.2.0"})
        EXPECT_EQ(_BCVR2Str(_BCVRFromStr(QString::fromLatin1(text))), QString::fromLatin1(text)) << text;
}

// ---------------------------------------------------------------------------
// Display text

TEST_F(EnglishNames, VerseTextRefFromBCV)
{
    // The end repeats just what differs: the verse within a chapter, chapter and verse within a
    // book, and the name as well in another book. Verse 0 drops the verse, and chapter 0 the
    // chapter too. An invalid start gives an empty text, but an invalid end is left out and the
    // start is still shown.
    const struct {
        TBCVR range;
        uint8_t alias;
        const char* text;
    } cases[] = {
        {R("43.3.16"), 1, "John 3:16"},
        {R("43.3.16-43.3.18"), 1, "John 3:16-18"},
        {R("43.3.16-43.4.2"), 1, "John 3:16-4:2"},
        {R("1.50.26-2.1.5"), 1, "Genesis 50:26-Exodus 1:5"},
        {R("43.3.0-43.3.0"), 1, "John 3"},
        {R("43.3.0-43.4.0"), 1, "John 3-4"},
        {R("43.3.16-43.3.18"), 0, "3:16-18"},
        {R("43.3.16-43.3.18"), 3, "John 3:16-18"},
        {R("1.50.26-2.1.5"), 2, "Gen 50:26-Exod 1:5"},
        {R("43.0.0"), 1, "John "},           // whole book: not trimmed
        {R("43.0.0-43.0.0"), 1, "John"},
        {R("43.0.0-44.0.0"), 1, "John-Acts"},
        {R("43.3.16-43.3.10"), 1, "John 3:16"},  // an end before the start is left out
        {R("1.50.26-2.1.5"), 0, "50:26- 1:5"},   // no name, but the book still counts as written
        {R("0.3.16"), 1, ""},
        {R("67.1.1"), 1, ""},
        {R("43.3.16-67.1.1"), 1, "John 3:16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerseTextRefFromBCV(c.range, c.alias), QString::fromLatin1(c.text))
            << ::testing::PrintToString(c.range) << " alias " << int(c.alias);
}

TEST_F(EnglishNames, SeparatorsComeFromTheLanguage)
{
    // The separators are changed between calls and take effect at once, so they are looked up each
    // time. TearDown puts the saved ones back.
    CH_VS_SEP = QStringLiteral(",");
    EXPECT_EQ(VerseTextRefFromBCV(R("43.3.16-43.4.2"), 1), QStringLiteral("John 3,16-4,2"));
    VS_SPAN_SEP = QStringLiteral("\u2013");
    EXPECT_EQ(VerseTextRefFromBCV(R("43.3.16-43.3.18"), 1), QStringLiteral("John 3,16\u201318"));
    EXPECT_EQ(verseTextRefFromIndex(26137, 1, 26139), QStringLiteral("John 3,16\u201318"));
}

TEST_F(EnglishNames, VerseTextRefFromBCVRs)
{
    // The ranges are joined in the order given, not sorted, and each has its book name. There is
    // no separator at the end, and an empty list gives an empty text.
    EXPECT_EQ(VerseTextRefFromBCVRs({R("43.3.16"), R("1.1.1-1.1.3")}, 1), QStringLiteral("John 3:16; Genesis 1:1-3"));
    EXPECT_EQ(VerseTextRefFromBCVRs({R("43.3.16")}, 1), QStringLiteral("John 3:16"));
    EXPECT_EQ(VerseTextRefFromBCVRs({}, 1), QString());
}

TEST_F(EnglishNames, VerseTextRefFromIndex)
{
    // An end of 0 or below counts as missing, but one past the last verse empties the whole text.
    // John 3 ends at 26157, so 26166 is nine verses on, John 4:9. With alias 0 the blank before
    // the chapter stays here, while VerseTextRefFromBCV drops it at the start.
    const struct {
        int from;
        int alias;
        int to;
        const char* text;
    } cases[] = {
        {26137, 1, 0, "John 3:16"},
        {26137, 1, 26139, "John 3:16-18"},
        {26137, 1, 26137, "John 3:16"},
        {26137, 1, 26166, "John 3:16-4:9"},
        {1, 3, 1534, "Gen 1:1-Exod 1:1"},
        {1, 0, 0, " 1:1"},
        {1, 200, 0, "Gen 1:1"},                  // alias lowered to 3
        {26137, 1, -5, "John 3:16"},
        {26139, 1, 26137, "John 3:18-16"},        // not put in order
        {0, 1, 0, ""},
        {-1, 1, 0, ""},
        {31103, 1, 0, ""},
        {1, 1, 31103, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verseTextRefFromIndex(int16_t(c.from), uint8_t(c.alias), int16_t(c.to)), QString::fromLatin1(c.text))
            << c.from << " " << c.alias << " " << c.to;
}

TEST_F(EnglishNames, ChapterTextRefFromIndex)
{
    // Uses the long names. An index outside 1 to 1189 gives an empty text, although
    // chapterFromChapterIndex raises ERangeError for the same numbers.
    const struct {
        int chapterIndex;
        const char* text;
    } cases[] = {{1, "Genesis 1"}, {930, "Matthew 1"}, {1189, "Revelation 22"}, {0, ""}, {1190, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(chapterTextRefFromindex(int16_t(c.chapterIndex)), QString::fromLatin1(c.text)) << c.chapterIndex;
}

}  // namespace
