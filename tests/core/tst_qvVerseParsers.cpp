/*
 * Feeds reference texts to the verse parsers and compares the books, chapters, verses, verse
 * indexes and character offsets they give. The first tests need no set-up, because Roman and Greek
 * numerals, Strong's references and internal links are read without book names. The later ones run
 * in the VerseParsers fixture, which installs the English names once for the suite. There Parse
 * turns the three parallel arrays of ParseVerseList5 into one list of strings, so a table row can
 * state a range and its offsets together. The rows of ListCases serve twice, on one thread and
 * then on several at once.
 */
#include "qvVerseParsers.h"

#include "qVIniFiles.h"
#include "qvBookNames.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvTestUtil.h"
#include "qvVersification.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace Utils;

// GoogleTest uses this overload when it reports passages that differ, so a failure reads 3:16-18.
// A whole chapter shows as 4:0-0, since both verses are 0 then.
void PrintTo(const TVsPassage& p, std::ostream* os) { *os << p.chapter << ':' << p.viFrom << '-' << p.viTo; }

namespace {

// ---------------------------------------------------------------------------
// Without book names

TEST(RomanToArabic, Values)
{
    // A result of 0 means the text is not a number. Read from the right, xcix gives x = 10, less i
    // = 9, plus c = 109, less x = 99. MCMXCIV runs 5, 4, 104, 94, 1094, 994, 1994 in the same way.
    // Repeats have no limit, so iiii is 4 and vv is 10, and both letter cases count.
    const struct { QString roman; int value; } cases[] = {
        {QStringLiteral("i"), 1},         {QStringLiteral("iv"), 4},       {QStringLiteral("ix"), 9},
        {QStringLiteral("xlii"), 42},     {QStringLiteral("xcix"), 99},    {QStringLiteral("cxix"), 119},
        {QStringLiteral("cxxxix"), 139},  {QStringLiteral("cxcix"), 199},  {QStringLiteral("iiii"), 4},
        {QStringLiteral("vv"), 10},       {QStringLiteral("XLII"), 42},    {QStringLiteral("MCMXCIV"), 1994},
        {QStringLiteral("CD"), 400},      {QStringLiteral("mcm"), 1900},
        // each lower letter is subtracted from the highest seen after it
        {QStringLiteral("iix"), 8},
        // malformed: V, L, D never subtracted, nor a letter from one more than ten times it
        {QStringLiteral("ic"), 0},        {QStringLiteral("vx"), 0},       {QStringLiteral("xm"), 0},
        {QStringLiteral("il"), 0},        {QStringLiteral("ld"), 0},
        // not Roman letters
        {QStringLiteral("a"), 0},         {QStringLiteral("i v"), 0},      {QStringLiteral("x1"), 0},
        {QStringLiteral("\u0131"), 0},  // dotless i: no Roman digit, although it upper-cases to I
        // outside the length 1..255
        {QString(), 0},                   {QString(255, u'i'), 255},       {QString(256, u'i'), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RomanToArabic(c.roman), c.value) << c.roman.toStdString();
}

TEST(GreekToArabic, Values)
{
    // The letters add up from the highest value down: ρκγ is 100 + 20 + 3 = 123, and ρ¥θ is 100 +
    // 90 + 9 = 199, with ¥ counting as 90. The pair στ is a single 6, in either spelling of sigma,
    // so ρστ is 106, while τ alone is no number. One closing apostrophe is accepted and two are
    // not. A rising or repeated letter (βα, ρρ), a capital and an apostrophe alone all give 0.
    const struct { QString text; int value; } cases[] = {
        {QStringLiteral("α"), 1},     {QStringLiteral("ε"), 5},      {QStringLiteral("σ"), 6},
        {QStringLiteral("ς"), 6},     {QStringLiteral("στ"), 6},     {QStringLiteral("ςτ"), 6},
        {QStringLiteral("ζ"), 7},     {QStringLiteral("θ"), 9},      {QStringLiteral("ι"), 10},
        {QStringLiteral("ιβ'"), 12},  {QStringLiteral("κ'"), 20},    {QStringLiteral("πα"), 81},
        {QStringLiteral("¥θ"), 99},   {QStringLiteral("ρ"), 100},    {QStringLiteral("ρι"), 110},
        {QStringLiteral("ρστ"), 106}, {QStringLiteral("ρκγ"), 123},  {QStringLiteral("ρ¥θ'"), 199},
        {QStringLiteral("ά"), 1},     // accents are dropped first
        {QStringLiteral("ρρ"), 0},    {QStringLiteral("Α"), 0},      {QStringLiteral("ιβ''"), 0},
        {QStringLiteral("βα"), 0},    {QStringLiteral("'"), 0},      {QString(), 0},
        {QStringLiteral("12"), 0},    {QStringLiteral("τ"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreekToArabic(c.text), c.value) << c.text.toStdString();
}

TEST(ContainsGreekLetters, Letters)
{
    // One plain letter from alpha to omega, in either case, is enough to make a text Greek. An
    // accented letter alone does not count, so λόγος is found through its other letters. The code
    // point U+03A2 lies between the capitals but is no letter, which a simple range check from
    // Alpha to Omega would get wrong.
    const struct { QString text; bool greek; } cases[] = {
        {QStringLiteral("John 3:16"), false},
        {QString(), false},
        {QStringLiteral("λόγος"), true},
        {QStringLiteral("x\u0391"), true},   // Alpha
        {QStringLiteral("\u03A9"), true},    // Omega
        {QStringLiteral("\u03A2"), false},   // unassigned
        {QStringLiteral("\u03C2"), true},    // final sigma
        {QStringLiteral("\u03C9"), true},    // omega
        {QStringLiteral("\u03CC"), false},   // accented omicron
        {QStringLiteral("\u0386"), false},   // accented Alpha
        {QStringLiteral("\u03CA"), false},   // iota with dialytika
        {QStringLiteral("\u1F00"), false},   // Greek Extended
        {QStringLiteral("¥"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsGreekLetters(c.text), c.greek) << c.text.toStdString();
}

TEST(ParseStrongs, ReferenceAtTheEnd)
{
    // Offsets are one-based and include the last character: in "see G3056" the G is at 5 and the 6
    // at 9. A closing @ or * becomes an entry of its own with equal start and end. A Greek or
    // Hebrew word counts only with the @ after it, and Hebrew points take up positions, so the
    // word before @ covers 1 to 6. Blanks may follow the reference but other text may not, and of
    // "G1 H2" just the last one is taken.
    const struct { QString text; QStringList refs; QList<int> b, e; } cases[] = {
        {QStringLiteral("see G3056"), {QStringLiteral("G3056")}, {5}, {9}},
        {QStringLiteral("word H1254a  "), {QStringLiteral("H1254a")}, {6}, {11}},
        {QStringLiteral("G3056*"), {QStringLiteral("G3056"), QStringLiteral("*")}, {1, 6}, {5, 6}},
        {QStringLiteral("G1 H2"), {QStringLiteral("H2")}, {4}, {5}},
        {QStringLiteral("λόγος@*"), {QStringLiteral("λόγος"), QStringLiteral("@"), QStringLiteral("*")},
         {1, 6, 7}, {5, 6, 7}},
        {QStringLiteral("x ἀρχή@"), {QStringLiteral("ἀρχή"), QStringLiteral("@")}, {3, 7}, {6, 7}},
        {QStringLiteral("בָּרָא@ "), {QStringLiteral("בָּרָא"), QStringLiteral("@")}, {1, 7}, {6, 7}},
        {QStringLiteral("G3056 more"), {}, {}, {}},
        {QStringLiteral("g3056"), {}, {}, {}},
        {QStringLiteral("λόγος"), {}, {}, {}},
        {QStringLiteral("G"), {}, {}, {}},
        {QString(), {}, {}, {}},
    };
    for (const auto& c : cases) {
        // Each array starts with an entry of its own, so the comparisons below show that
        // ParseStrongs appends. When it finds nothing, these entries must be all that is left.
        QStringList refs{QStringLiteral("kept")};
        QList<int> b{-7}, e{-8};
        EXPECT_EQ(ParseStrongs(c.text, refs, b, e), !c.refs.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(refs, QStringList{QStringLiteral("kept")} + c.refs) << c.text.toStdString();
        EXPECT_EQ(b, QList<int>{-7} + c.b) << c.text.toStdString();
        EXPECT_EQ(e, QList<int>{-8} + c.e) << c.text.toStdString();
    }
}

TEST(ExtractvidxFromURL, InternalBibleLinks)
{
    // 26137 is the index of John 3:16. The "id=" may be absent, text may stand before the link,
    // and of a range just the first verse is read. The book part must be "bible.*", so the same
    // location under bible.kjv or book.* gives -1, as does a location that lacks its verse.
    const struct { const char* url; int index; } cases[] = {
        {"qv://bible.*?id=43.3.16", 26137},
        {"qv://bible.*?43.3.16", 26137},
        {"qv://bible.*?id=43.3.16-43.3.18|_AUTODETECT_|", 26137},
        {"link: qv://bible.*?id=1.1.1", 1},
        {"qv://bible.*?id=66.22.21", 31102},
        {"qv://bible.*?id=43.3.0", -1},            // a whole chapter has no verse index
        {"qv://bible.*?id=43.300.1", -1},          // chapter read as 255
        {"qv://bible.*?id=43.3.99999999999", -1},  // beyond 32 bits
        {"qv://bible.*?id=43.3", -1},
        {"qv://bible.kjv?id=43.3.16", -1},
        {"qv://book.*?id=43.3.16", -1},
        {"qv://[strong]?t=G3056", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlobalUtils::ExtractvidxFromURL(QString::fromLatin1(c.url)), c.index) << c.url;
}

// ---------------------------------------------------------------------------
// With the program's English book names

// The localization as the program sets it up, with the built-in English file
// in a scratch languages folder and the pattern cache in a scratch data
// folder. The patterns are only read by the tests, so one set-up serves all.
class VerseParsers : public ::testing::Test {
protected:
    // The order matters: the directory has to exist before any path below it is handed out, and
    // iniFile is in place before the English localization is set up. ASSERT_TRUE returns from this
    // function, so a directory that could not be made stops the steps after it.
    static void SetUpTestSuite()
    {
        home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home->isValid());
        qvtest::UseScratchProgram(home->path());
        iniFile = std::make_unique<TqVMemIniFileEx>(home->filePath(QStringLiteral("config.ini")));
        qvtest::UseEnglishLocalization(home->filePath(QStringLiteral("langs")));
    }
    static void TearDownTestSuite()
    {
        // Undoes the set-up in reverse order. The directory goes last, because QTemporaryDir
        // deletes its contents when it is destroyed, and the localization, iniFile and the folder
        // cache were all set up with paths inside it.
        qvLocalizationFinalize();
        iniFile.reset();
        ResetFolderCache();
        home.reset();
    }

    // Static because the suite functions are static and the tests share one directory, which must
    // outlive each test object.
    static inline std::unique_ptr<QTemporaryDir> home;
};

// A location as "b.c.v"; a range as start "-" end when it has an end.
QString Storage(const TBCVR& r)
{
    const auto one = [](TBCV l) { return QStringLiteral("%1.%2.%3").arg(l.bi()).arg(l.ci()).arg(l.vi()); };
    // A missing end and an end equal to the start are different results, and the text keeps them
    // apart: "John 3:16" gives "43.3.16", but "John 3:16-14" gives "43.3.16-43.3.16".
    return r.tBCV.isZero() ? one(r.fBCV) : one(r.fBCV) + u'-' + one(r.tBCV);
}

// Each range as storage text with its positions: "43.3.16 1..9".
QStringList Parse(const QString& text, int currentBook, int currentChapter, bool* found = nullptr)
{
    // The arrays start empty on each call because ParseVerseList5 appends to what it is given. The
    // offsets in the result therefore belong to this text alone.
    TBCVRs ranges;
    QList<int> b, e;
    const bool ok = ParseVerseList5(text, ranges, b, e, currentBook, currentChapter);
    if (found)
        *found = ok;
    QStringList out;
    // The three arrays are read by the same index below, so unequal lengths have to be caught
    // first. The message is returned as if it were a range, and no table expects such a text, so
    // it shows up in the caller's comparison.
    if (ranges.size() != b.size() || ranges.size() != e.size())
        return {QStringLiteral("arrays of different lengths")};
    // ParseVerseList5 must return true exactly when it added a range; callers may rely on either
    // sign.
    if (ok != !ranges.isEmpty())
        return {QStringLiteral("result disagrees with the ranges")};
    // Positions are one-based and inclusive, so the last permitted end is text.size() itself. A
    // bad pair adds an extra entry before the range, which changes the size of the list and can be
    // searched for by its text.
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        // Every range covers characters of the text, in order.
        if (b[i] < 1 || b[i] > e[i] || e[i] > text.size())
            out << QStringLiteral("bad offsets");
        out << QStringLiteral("%1 %2..%3").arg(Storage(ranges[i])).arg(b[i]).arg(e[i]);
    }
    return out;
}

// One call of ParseVerseList5 and what Parse must make of it. Book and chapter are the current
// location, 0 for none, and an empty list means that the call has to return false.
struct TListCase {
    QString text;
    int book, chapter;
    QStringList ranges;
};

// Built on the first call and never changed, so the threaded test can hold a reference to the rows
// and index them from every thread.
const QList<TListCase>& ListCases()
{
    // Offsets leave out the separators: in "1 Jn 2:3-5; 4:1" the first range ends at 10 and the
    // second starts at 13. A lone number after ";" is a chapter, so "John 3:16; 5" gives 43.5.0,
    // but after a comma or a blank it is a verse of the last chapter. A verse is capped at 255 and
    // not at the end of its chapter, so "Ps 119:300" gives 19.119.255. A letter after the verse,
    // as in 16a, and a hyphen without an end stay outside the offsets.
    static const QList<TListCase> cases = {
        // the forms of a reference
        {QStringLiteral("John 3:16"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        {QStringLiteral("Jn 3:16"), 0, 0, {QStringLiteral("43.3.16 1..7")}},
        {QStringLiteral("Ps 119:176"), 0, 0, {QStringLiteral("19.119.176 1..10")}},
        {QStringLiteral("Ps 23"), 0, 0, {QStringLiteral("19.23.0 1..5")}},
        {QStringLiteral("1 Cor 13:4-7"), 0, 0, {QStringLiteral("46.13.4-46.13.7 1..12")}},
        {QStringLiteral("Rom 8:28-9:2"), 0, 0, {QStringLiteral("45.8.28-45.9.2 1..12")}},
        {QStringLiteral("John 3.16"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        {QStringLiteral("John 3,16"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        {QStringLiteral("John 3/16"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        {QStringLiteral("John 3,16-18"), 0, 0, {QStringLiteral("43.3.16-43.3.18 1..12")}},
        {QStringLiteral("John 3/16-4/2"), 0, 0, {QStringLiteral("43.3.16-43.4.2 1..13")}},
        {QStringLiteral("John 3.16-4.2"), 0, 0, {QStringLiteral("43.3.16-43.4.2 1..13")}},
        {QStringLiteral("John 3:16a"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        {QStringLiteral("John 3:16-"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        {QStringLiteral("John 3:-5"), 0, 0, {}},
        {QStringLiteral("John \u0663:\u0661\u0666"), 0, 0, {QStringLiteral("43.3.16 1..9")}},  // Arabic-Indic digits
        // book-number prefixes, Arabic and Roman
        {QStringLiteral("1 Jn 2:3-5; 4:1"), 0, 0, {QStringLiteral("62.2.3-62.2.5 1..10"), QStringLiteral("62.4.1 13..15")}},
        {QStringLiteral("I John 2:1"), 0, 0, {QStringLiteral("62.2.1 1..10")}},
        {QStringLiteral("II Kings 3:4"), 0, 0, {QStringLiteral("12.3.4 1..12")}},
        {QStringLiteral("ii Kings 3:4"), 0, 0, {QStringLiteral("12.3.4 1..12")}},
        {QStringLiteral("III John 1:4"), 0, 0, {QStringLiteral("64.1.4 1..12")}},
        // one-chapter books: a lone number is the verse
        {QStringLiteral("Jude 5"), 0, 0, {QStringLiteral("65.1.5 1..6")}},
        {QStringLiteral("Jude 3"), 0, 0, {QStringLiteral("65.1.3 1..6")}},
        {QStringLiteral("Jude 2-4"), 0, 0, {QStringLiteral("65.1.2-65.1.4 1..8")}},
        {QStringLiteral("Jude 1:3"), 0, 0, {QStringLiteral("65.1.3 1..8")}},
        {QStringLiteral("Jude 300"), 0, 0, {QStringLiteral("65.1.255 1..8")}},
        // chained references: parts at ";", or at "," when each has chapter and verse
        {QStringLiteral("John 3:16,18"), 0, 0, {QStringLiteral("43.3.16 1..9"), QStringLiteral("43.3.18 11..12")}},
        {QStringLiteral("Gen 1:1, 2:3"), 0, 0, {QStringLiteral("1.1.1 1..7"), QStringLiteral("1.2.3 10..12")}},
        {QStringLiteral("John 3:16; 5"), 0, 0, {QStringLiteral("43.3.16 1..9"), QStringLiteral("43.5.0 12..12")}},
        {QStringLiteral("John 3:16 17"), 0, 0, {QStringLiteral("43.3.16 1..9"), QStringLiteral("43.3.17 11..12")}},
        {QStringLiteral("John 3:16  17"), 0, 0, {QStringLiteral("43.3.16 1..9"), QStringLiteral("43.3.17 12..13")}},
        // only the first reference: the next one needs another call
        {QStringLiteral("Gen 1; Ex 2:3-5"), 0, 0, {QStringLiteral("1.1.0 1..5")}},
        // a chapter beyond the book ends the parse; what came before stays
        {QStringLiteral("Gen 51:1"), 0, 0, {}},
        {QStringLiteral("Gen 50:1; 51:1; 2:1"), 0, 0, {QStringLiteral("1.50.1 1..8")}},
        {QStringLiteral("John 0:5"), 0, 0, {}},
        // end verse before the start verse
        {QStringLiteral("John 3:16-14"), 0, 0, {QStringLiteral("43.3.16-43.3.16 1..12")}},
        {QStringLiteral("John 3:16-4"), 0, 0, {QStringLiteral("43.3.16-43.3.16 1..11")}},
        // numbers above 255
        {QStringLiteral("Ps 119:300"), 0, 0, {QStringLiteral("19.119.255 1..10")}},
        {QStringLiteral("300:5"), 19, 1, {QStringLiteral("19.255.5 1..5")}},
        // words before the name are dropped
        {QStringLiteral("see John 3:16"), 0, 0, {QStringLiteral("43.3.16 5..13")}},
        {QStringLiteral("and see John 3:16"), 0, 0, {QStringLiteral("43.3.16 9..17")}},
        // Roman chapters: lower case, after a mark that ends the name
        {QStringLiteral("Ps. cxix:105"), 0, 0, {QStringLiteral("19.119.105 1..12")}},
        {QStringLiteral("John iii:16"), 0, 0, {}},
        {QStringLiteral("Ps. CXIX:105"), 0, 0, {}},
        // Greek chapters
        {QStringLiteral("v. ρκγ':5"), 19, 0, {QStringLiteral("19.123.5 4..9")}},
        {QStringLiteral("John 3:16 λόγος"), 0, 0, {QStringLiteral("43.3.16 1..9")}},
        // the current book and chapter
        {QStringLiteral("v. 5"), 43, 3, {QStringLiteral("43.3.5 4..4")}},
        {QStringLiteral("vv. 5, 7"), 43, 3, {QStringLiteral("43.3.5 5..5"), QStringLiteral("43.3.7 8..8")}},
        {QStringLiteral("v. 5:"), 43, 3, {QStringLiteral("43.3.5 4..4")}},
        {QStringLiteral("4:2"), 43, 3, {QStringLiteral("43.4.2 1..3")}},
        {QStringLiteral("John 5"), 43, 3, {QStringLiteral("43.5.0 1..6")}},
        {QStringLiteral("see 5"), 43, 3, {}},
        {QStringLiteral("v. 5"), 0, 0, {}},
        {QStringLiteral("v. 5"), 67, 3, {}},  // no such current book
        // nothing to read
        {QString(), 0, 0, {}},
        {QStringLiteral("In the beginning"), 0, 0, {}},
        {QStringLiteral("3:16"), 0, 0, {}},
        {QStringLiteral("Xyzzy 3:16"), 0, 0, {}},
    };
    return cases;
}

TEST_F(VerseParsers, ParseVerseList5Table)
{
    // The current location goes into the message with the text, because the same text can appear
    // in several rows: "v. 5" gives John 3:5 with 43 and 3 but nothing with 0 and 0.
    for (const TListCase& c : ListCases()) {
        bool found = false;
        const QStringList got = Parse(c.text, c.book, c.chapter, &found);
        EXPECT_EQ(got, c.ranges) << c.text.toStdString() << " in " << c.book << ':' << c.chapter;
        EXPECT_EQ(found, !c.ranges.isEmpty()) << c.text.toStdString();
    }
}

// Texts no reference looks like, numbers beyond every range, characters a
// text should not hold: every parser ends quietly, and ParseVerseList5's
// offsets stay inside the text.
TEST_F(VerseParsers, HostileTextsEndQuietly)
{
    // The numbers run through 0 to 299 again and again, so the list holds zeros and values above
    // 255. Each of them must still give one range, 3000 in all.
    QString manyVerses = QStringLiteral("Jn 3:");
    for (int i = 1; i <= 3000; ++i)
        manyVerses += QString::number(i % 300) + u',';
    // These rows fix just the number of ranges. A huge chapter number gives none, but a huge
    // number after Jude gives one, since a lone number is a verse in a one-chapter book. The
    // characters built from 0xD800 and 0xDC00 are halves of surrogate pairs, which form no
    // character alone, and the runs of 5000 equal characters would expose a pattern that
    // backtracks too far.
    const struct { QString text; int book, chapter; qsizetype ranges; } cases[] = {
        {QStringLiteral("John 99999999999999999999:1"), 0, 0, 0},
        {QStringLiteral("Jude 99999999999999999999"), 0, 0, 1},
        {QStringLiteral("Jn 3:16-99999999999999999999"), 0, 0, 1},
        {QStringLiteral("Jn 99999999999999999999"), 43, 3, 0},
        {QStringLiteral("99999999999999999999:1"), 43, 3, 0},
        {QStringLiteral("v. 5"), 43, -4, 1},  // no current chapter: John 5
        {QStringLiteral("v. 5"), 43, 99999, 0},
        {QStringLiteral("Jn 3:16;;;;,,,, ;"), 0, 0, 1},
        {QStringLiteral("Jn 3:16") + QChar(u'\0') + QStringLiteral(" 17"), 0, 0, 1},
        {QStringLiteral("Jn ") + QChar(0xD800) + QStringLiteral(" 3:16"), 0, 0, 0},
        {QStringLiteral("Jn 3:") + QChar(0xDC00), 0, 0, 1},
        {QStringLiteral("Ps. ") + QString(300, u'x') + QStringLiteral(":1"), 0, 0, 0},
        {QStringLiteral("Ps. ") + QString(300, u'ι') + QStringLiteral(":1"), 0, 0, 0},
        {QString(5000, u'1'), 43, 3, 0},
        {QString(5000, u' '), 43, 3, 0},
        {QString(5000, u':'), 43, 3, 0},
        {QStringLiteral("''"), 43, 3, 0},
        {QStringLiteral("\u4E2D\u6587 3:16"), 0, 0, 0},
        {manyVerses, 0, 0, 3000},
    };
    for (const auto& c : cases) {
        const QStringList got = Parse(c.text, c.book, c.chapter);
        // The message takes the first 40 characters, because some of these texts are thousands of
        // characters long.
        EXPECT_EQ(got.size(), c.ranges) << c.text.left(40).toStdString();
        EXPECT_FALSE(got.contains(QStringLiteral("bad offsets"))) << c.text.left(40).toStdString();
        // The results of the calls from here on are ignored, except the last one: the point is
        // that they return at all for the same texts. The variables are new in each round, so
        // nothing carries over from one text to the next.
        TBRef bref;
        parseVerseList4(c.text, bref);
        int16_t from = 0, to = 0;
        parseVerseReference(c.text, from, to);
        QStringList refs;
        QList<int> b, e;
        ParseStrongs(c.text, refs, b, e);
        GreekToArabic(c.text);
        RomanToArabic(c.text);
        // None of the texts holds an internal link, so -1 is the single right answer for all of
        // them.
        EXPECT_EQ(GlobalUtils::ExtractvidxFromURL(c.text), -1);
    }
}

TEST_F(VerseParsers, ParseVerseList5AppendsToTheArrays)
{
    // One entry in each array, with values the parser would not give for this text, makes an
    // overwritten or cleared array visible.
    TBCVRs ranges{_BCVR(_BCV(1, 1, 1))};
    QList<int> b{100}, e{200};
    ASSERT_TRUE(ParseVerseList5(QStringLiteral("Jn 3:16"), ranges, b, e, 0, 0));
    // Stops the test here if the range was not added, since ranges[1] is read below.
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0], _BCVR(_BCV(1, 1, 1)));
    EXPECT_EQ(Storage(ranges[1]), QStringLiteral("43.3.16"));
    // The new offsets count from the start of the parsed text, 1 to 7 for "Jn 3:16", and do not
    // continue from the 100 and 200 already there.
    EXPECT_EQ(b, (QList<int>{100, 1}));
    EXPECT_EQ(e, (QList<int>{200, 7}));
    // Nothing found leaves them as they were.
    EXPECT_FALSE(ParseVerseList5(QStringLiteral("Gen 51:1"), ranges, b, e, 0, 0));
    EXPECT_EQ(ranges.size(), 2);
    EXPECT_EQ(b.size(), 2);
}

// Callers find every reference of a text by calling again on the text after
// the last one found.
TEST_F(VerseParsers, ParseVerseList5ReadsTheRestOnTheNextCall)
{
    const QString text = QStringLiteral("Gen 1; Ex 2:3-5");
    TBCVRs ranges;
    QList<int> b, e;
    ASSERT_TRUE(ParseVerseList5(text, ranges, b, e, 0, 0));
    // A one-based inclusive end is also the number of characters used up. Here it is 5, so
    // text.mid(5) starts at the semicolon and the second call sees "; Ex 2:3-5".
    const int next = e.last();
    ASSERT_EQ(next, 5);
    TBCVRs rest;
    QList<int> rb, re;
    ASSERT_TRUE(ParseVerseList5(text.mid(next), rest, rb, re, 0, 0));
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(Storage(rest[0]), QStringLiteral("2.2.3-2.2.5"));
    // Turns offsets in the remainder into a place in the whole text. The remainder has its range
    // at 3 to 10, so the zero-based start is 5 + 3 - 1 = 7 and the length is 10 - 3 + 1 = 8.
    EXPECT_EQ(text.mid(next + rb[0] - 1, re[0] - rb[0] + 1), QStringLiteral("Ex 2:3-5"));
}

// The patterns are compiled once and shared; several threads parsing at once
// (all four variants of the reference pattern, the hyphen patterns of every
// separator, Roman and Greek chapters) must get what one thread gets.
TEST_F(VerseParsers, ParseVerseList5FromSeveralThreadsAtOnce)
{
    const QList<TListCase>& inputs = ListCases();
    // The expected lists come from this one thread before any other starts, and after that they
    // are only read. The test thus compares the threads with a single-threaded run, while the
    // table test checks the values themselves.
    std::vector<QStringList> expected;
    for (const TListCase& c : std::as_const(inputs))
        expected.push_back(Parse(c.text, c.book, c.chapter));

    constexpr int threadCount = 8;
    constexpr int rounds = 20;
    // One list for each thread, created at full size before the threads start. Each thread writes
    // to its own element and the vector never grows meanwhile, so no lock is needed.
    std::vector<QStringList> mismatches(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The shared data is captured by reference and lives until the joins below. The thread
        // number is captured by value, because the loop changes t while earlier threads are
        // running.
        threads.emplace_back([&inputs, &expected, &mismatches, t] {
            for (int r = 0; r < rounds; ++r) {
                // Each thread walks the cases from another place, so different
                // variants are in use at the same moment.
                for (qsizetype i = 0; i < inputs.size(); ++i) {
                    // Thread 3, for example, starts at case 21. The remainder wraps the walk
                    // round, so every thread still covers all the cases in each round.
                    const qsizetype k = (i + t * 7) % inputs.size();
                    const TListCase& c = inputs[k];
                    const QStringList got = Parse(c.text, c.book, c.chapter);
                    if (got != expected[size_t(k)])
                        mismatches[size_t(t)] << c.text + QStringLiteral(" gave ") + got.join(u'|');
                }
            }
        });
    }
    // The joins must come before the lists are read and before the captured variables go out of
    // scope. A std::thread destroyed while still joinable would end the program.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(mismatches[size_t(t)], QStringList()) << "thread " << t;
}

TEST_F(VerseParsers, ParseVerseList4Table)
{
    // A passage is chapter, first verse, last verse. A single verse repeats its number, a whole
    // chapter has 0 and 0, and an open hyphen leaves only the last verse 0. The book is set as
    // soon as its name is recognised, even if no passage follows: "Gen 51:1" gives book 1 and an
    // empty list. Unlike ParseVerseList5, this parser takes the chapter in "Ps cxix:105" without a
    // mark after the name, and it finds no passage in "Jude 5".
    const struct { QString text; int bi; QList<TVsPassage> passages; } cases[] = {
        {QStringLiteral("John 3:16-18; 4"), 43, {{3, 16, 18}, {4, 0, 0}}},
        {QStringLiteral("John 3:16,18 20"), 43, {{3, 16, 16}, {3, 18, 18}, {3, 20, 20}}},
        {QStringLiteral("John 3:16  20"), 43, {{3, 16, 16}, {3, 20, 20}}},
        {QStringLiteral("  Jn 3.16 "), 43, {{3, 16, 16}}},
        {QStringLiteral("1Jn 2:3"), 62, {{2, 3, 3}}},
        {QStringLiteral("1 John 2:1"), 62, {{2, 1, 1}}},
        {QStringLiteral("I John 2:1"), 62, {{2, 1, 1}}},
        {QStringLiteral("II Kings 3:4"), 12, {{3, 4, 4}}},
        {QStringLiteral("III John 4"), 64, {}},  // no one-chapter rule here
        {QStringLiteral("III John 1:4"), 64, {{1, 4, 4}}},
        {QStringLiteral("Ps cxix:105"), 19, {{119, 105, 105}}},
        {QStringLiteral("John 3:16-"), 43, {{3, 16, 0}}},
        {QStringLiteral("John 3:-5"), 43, {}},
        {QStringLiteral("John 3:16 (ESV)"), 43, {{3, 16, 16}}},
        {QStringLiteral("John 3:16 'for God so loved'"), 43, {{3, 16, 16}}},
        {QStringLiteral("Gen 51:1"), 1, {}},
        {QStringLiteral("Gen 50:1; 51:1; 2:1"), 1, {{50, 1, 1}}},
        {QStringLiteral("Jude 5"), 65, {}},
        {QStringLiteral("Xyzzy 3:16"), 99, {}},
        {QString(), 99, {}},
    };
    for (const auto& c : cases) {
        TBRef bref;
        bref.bi = 99;  // kept when no book is recognised
        // The parser has to leave these three fields alone, so they get values that it would not
        // produce, to be compared after the call.
        bref.parsedText = QStringLiteral("mine");
        bref.BOff = 7;
        bref.EOff = 8;
        parseVerseList4(c.text, bref);
        EXPECT_EQ(bref.bi, c.bi) << c.text.toStdString();
        EXPECT_EQ(bref.verses, c.passages) << c.text.toStdString();
        EXPECT_EQ(bref.parsedText, QStringLiteral("mine"));
        EXPECT_EQ(bref.BOff, 7);
        EXPECT_EQ(bref.EOff, 8);
    }
}

TEST_F(VerseParsers, ParseVerseReferenceTable)
{
    using GlobalUtils::getVerseIndex;
    // Just the first passage counts, so "John 3:16 18" ends at verse 16. A whole chapter becomes
    // its first and last index: John 3 has 36 verses, from 26122 to 26157. The result depends on
    // the first verse alone: 3:35-37 returns true with -1 as its end, because verse 37 does not
    // exist, while 3:37 returns false with -1 in both. An open hyphen gives 0 as the end.
    const struct { QString text; bool ok; int from, to; } cases[] = {
        {QStringLiteral("John 3:16-18"), true, 26137, 26139},
        {QStringLiteral("John 3"), true, 26122, 26157},
        {QStringLiteral("John 3:16"), true, 26137, 26137},
        {QStringLiteral("Jn 3:16"), true, 26137, 26137},
        {QStringLiteral("John 3.16"), true, 26137, 26137},
        {QStringLiteral("John 3:16 18"), true, 26137, 26137},
        {QStringLiteral("John 3:16; 4:1"), true, 26137, 26137},
        {QStringLiteral("John 3:16 (ESV)"), true, 26137, 26137},
        {QStringLiteral("John 3:16-"), true, 26137, 0},
        {QStringLiteral("Gen 1:1"), true, 1, 1},
        {QStringLiteral("Rev 22:21"), true, 31102, 31102},
        {QStringLiteral("II Kings 3:4"), true, getVerseIndex(12, 3, 4), getVerseIndex(12, 3, 4)},
        {QStringLiteral("1 John 2:1"), true, getVerseIndex(62, 2, 1), getVerseIndex(62, 2, 1)},
        {QStringLiteral("Ps cxix:105"), true, getVerseIndex(19, 119, 105), getVerseIndex(19, 119, 105)},
        {QStringLiteral("John 3:35-37"), true, 26156, -1},
        {QStringLiteral("John 3:37"), false, -1, -1},
        {QStringLiteral("John 3:99999999999"), false, -1, -1},
        // no passage: the indexes stay as they were
        {QStringLiteral("Jude 5"), false, 111, 222},
        {QStringLiteral("Gen 51:1"), false, 111, 222},
        {QStringLiteral("nothing here"), false, 111, 222},
        {QString(), false, 111, 222},
    };
    for (const auto& c : cases) {
        // 111 and 222 are not results of any row that finds a passage, so seeing them again proves
        // that the call wrote nothing, as opposed to writing -1.
        int16_t from = 111, to = 222;
        EXPECT_EQ(parseVerseReference(c.text, from, to), c.ok) << c.text.toStdString();
        EXPECT_EQ(from, c.from) << c.text.toStdString();
        EXPECT_EQ(to, c.to) << c.text.toStdString();
    }
}

}  // namespace
