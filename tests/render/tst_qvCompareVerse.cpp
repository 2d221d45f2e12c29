/*
 * Tests the comparison that marks the words by which two verse texts differ, and the way those
 * marks travel back to the text they came from. In the full path, punctuation is first turned to
 * blanks, runs of blanks are then collapsed and recorded, the two results are aligned word by
 * word, and the recorded runs finally shift the marks to their places in the original. The
 * alignment yields marks from the last word to the first, while the verse records hold them in
 * text order. The later tests cover a separate correction for blanks that were inserted rather
 * than removed.
 */
#include "qvCompareVerse.h"

#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

// The alignment is checked against a plain transcription of the algorithm (a
// full score table, traced back by comparing scores), on random word lists;
// the mapping back through the collapsed blanks is checked end to end on
// random texts by reading the marked words out of the original text.

namespace {

// The parentheses of the call shield the commas of a braced list from the test macros, since the
// preprocessor does not treat braces as grouping.
QList<int> Ints(std::initializer_list<int> v)
{
    return QList<int>(v);
}

QList<QStringView> Words(const QString& text)
{
    // Splitting an empty text would give one empty word, so the empty text is handled apart and
    // gives no words. Double and trailing blanks do give empty words. The views point into text,
    // which must outlive them.
    return text.isEmpty() ? QList<QStringView>() : QStringView(text).split(u' ');
}

// The algorithm as written: the whole (n + 1) x (m + 1) table, traceback by
// testing which neighbour gives the cell's score, the pair first.
TCompareVerseResult ReferenceAlign(const QString& text1, const QString& text2, int g)
{
    const QList<QStringView> A = Words(text1), B = Words(text2);
    const qsizetype n = A.size(), m = B.size();
    std::vector<std::vector<int64_t>> F(size_t(n + 1), std::vector<int64_t>(size_t(m + 1)));
    // The penalty enters the border once, and each further step costs 1 whatever g is: with g =
    // -5, F[2][0] is -7, not -10. Both loops write F[0][0], with the same value g.
    for (qsizetype i = 0; i <= n; ++i)
        F[i][0] = g - i;
    for (qsizetype j = 0; j <= m; ++j)
        F[0][j] = g - j;
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j)
            F[i][j] = std::max({F[i - 1][j - 1] + WordSim(A[i - 1], B[j - 1]), F[i - 1][j] + g, F[i][j - 1] + g});

    TCompareVerseResult r;
    // Both positions start one past the end of the text, as if a blank followed the last word too,
    // so every word takes its size plus one. In "the Lord God" p1 starts at 13 and the pair "God"
    // brings it to 9. "Lord" alone then ends at 8 and begins at 4.
    int p1 = int(text1.size()) + 1, p2 = int(text2.size()) + 1;
    qsizetype i = n, j = m;
    // Takes a word of the first text that has no partner. The end is stored after stepping back
    // over the blank, the start after stepping back over the word, so the order of these two
    // appends matters. The word faces underscores of its own width in the second text, hence its
    // characters count in gapCnt2, not gapCnt1.
    const auto alone1 = [&] {
        const QStringView a = A[i - 1];
        r.aligned1.prepend(a.toString() + u' ');
        r.aligned2.prepend(QString(a.size(), u'_') + u' ');
        r.gapCnt2 += int(a.size());
        r.e.append(--p1);
        r.b.append(p1 -= int(a.size()));
        --i;
    };
    const auto alone2 = [&] {
        const QStringView b = B[j - 1];
        r.aligned2.prepend(b.toString() + u' ');
        r.aligned1.prepend(QString(b.size(), u'_') + u' ');
        r.gapCnt1 += int(b.size());
        r.e2.append(--p2);
        r.b2.append(p2 -= int(b.size()));
        --j;
    };
    while (i > 0 && j > 0) {
        // Ties are settled by the order of these tests: a pair first, then a word of the first
        // text alone, then one of the second. The last branch needs no test, because the cell's
        // score can only have come from one of the three moves. Another order could give an
        // equally good alignment with different marks.
        if (F[i][j] == F[i - 1][j - 1] + WordSim(A[i - 1], B[j - 1])) {
            r.aligned1.prepend(A[i - 1].toString() + u' ');
            r.aligned2.prepend(B[j - 1].toString() + u' ');
            p1 -= int(A[i - 1].size()) + 1;
            p2 -= int(B[j - 1].size()) + 1;
            --i;
            --j;
        } else if (F[i][j] == F[i - 1][j] + g) {
            alone1();
        } else {
            alone2();
        }
    }
    // Once one text is used up, the words still left at the start of the other have nothing to
    // pair with. At most one of these two loops runs.
    while (i > 0)
        alone1();
    while (j > 0)
        alone2();
    return r;
}

// Leaves out debug, len1 and len2, which ReferenceAlign does not fill.
void ExpectSameAlignment(const TCompareVerseResult& got, const TCompareVerseResult& want, const std::string& what)
{
    EXPECT_EQ(got.aligned1, want.aligned1) << what;
    EXPECT_EQ(got.aligned2, want.aligned2) << what;
    EXPECT_EQ(got.b, want.b) << what;
    EXPECT_EQ(got.e, want.e) << what;
    EXPECT_EQ(got.b2, want.b2) << what;
    EXPECT_EQ(got.e2, want.e2) << what;
    EXPECT_EQ(got.gapCnt1, want.gapCnt1) << what;
    EXPECT_EQ(got.gapCnt2, want.gapCnt2) << what;
}

// The words at the given ranges, in array order.
QStringList Marked(const QString& text, const QList<int>& b, const QList<int>& e)
{
    // Ranges are half-open, so the end is the offset just after the word. e must hold at least as
    // many entries as b.
    QStringList out;
    for (qsizetype k = 0; k < b.size(); ++k)
        out << text.mid(b[k], e[k] - b[k]);
    return out;
}

}  // namespace

// ---- Word score ----

TEST(WordSim, CountsDifferingCharactersTimesThree)
{
    // Characters are compared place by place, and those the longer word has in excess count as
    // differing. "abc" against "xbcde" differs in the first place and has two extra characters, so
    // 3 x 3 gives -9.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int64_t score;
    } const cases[] = {
        {u"God", u"God", 0},      {u"God", u"god", -3},     {u"Lord", u"LORD", -9},
        {u"in", u"into", -6},     {u"", u"word", -12},      {u"", u"", 0},
        {u"abc", u"xbcde", -9},   {u"\u03BB\u03CC\u03B3\u03BF\u03C2", u"\u03BB\u03BF\u03B3\u03BF\u03C2", -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordSim(QStringView(c.a), QStringView(c.b)), c.score) << QString::fromUtf16(c.a).toStdString();
        // Swapping the words must not change the score.
        EXPECT_EQ(WordSim(QStringView(c.b), QStringView(c.a)), c.score);
    }
}

// ---- Alignment ----

TEST(CompareVerse, MarksTheWordsWithoutCounterpart)
{
    // With a penalty of -1, leaving two words alone costs 2 while pairing words that differ in one
    // character costs 3, so a changed word is marked on both sides. gapCnt1 counts the characters
    // of the second text's unmatched words and gapCnt2 those of the first's. len1 and len2 count
    // characters without the blanks: "the Lord God" gives 3 + 4 + 3 = 10.
    struct Case {
        const char* what;
        QString t1, t2;
        QList<int> b, e, b2, e2;
        int gapCnt1, gapCnt2, len1, len2;
    } const cases[] = {
        {"a changed word is unmatched on both sides", u"the Lord God"_s, u"the LORD God"_s,
         Ints({4}), Ints({8}), Ints({4}), Ints({8}), 4, 4, 10, 10},
        {"a missing word", u"in the beginning"_s, u"in beginning"_s, Ints({3}), Ints({6}), {}, {}, 0, 3, 14, 11},
        {"same text", u"God so loved the world"_s, u"God so loved the world"_s, {}, {}, {}, {}, 0, 0, 18, 18},
        {"offsets come last word first", u"a x b y c"_s, u"a b c"_s, Ints({6, 2}), Ints({7, 3}), {}, {}, 0, 2, 5, 3},
        {"nothing in common", u"ab cd"_s, u"ef"_s, Ints({3, 0}), Ints({5, 2}), Ints({0}), Ints({2}), 2, 4, 4, 2},
        {"empty against text", QString(), u"and it was so"_s, {}, {}, Ints({11, 7, 4, 0}), Ints({13, 10, 6, 3}),
         10, 0, 0, 10},
        {"both empty", QString(), QString(), {}, {}, {}, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TCompareVerseResult r = vComp::CompareVerse(c.t1, c.t2, -1);
        EXPECT_EQ(r.b, c.b) << c.what;
        EXPECT_EQ(r.e, c.e) << c.what;
        EXPECT_EQ(r.b2, c.b2) << c.what;
        EXPECT_EQ(r.e2, c.e2) << c.what;
        EXPECT_EQ(r.gapCnt1, c.gapCnt1) << c.what;
        EXPECT_EQ(r.gapCnt2, c.gapCnt2) << c.what;
        EXPECT_EQ(r.len1, c.len1) << c.what;
        EXPECT_EQ(r.len2, c.len2) << c.what;
        EXPECT_TRUE(r.debug.isEmpty()) << c.what;
    }
}

TEST(CompareVerse, AlignedTextsFaceEachWordWithItsGap)
{
    // Leaving "Lord" or "LORD" alone first scores the same. The traceback runs from the end and
    // prefers the word of the first text, so "Lord" ends up nearer the end and "LORD" before it.
    const TCompareVerseResult r = vComp::CompareVerse(u"the Lord God"_s, u"the LORD God"_s, -1);
    EXPECT_EQ(r.aligned1, u"the ____ Lord God "_s);
    EXPECT_EQ(r.aligned2, u"the LORD ____ God "_s);
}

TEST(CompareVerse, EmptyWordLeftAloneIsNotedAndKeepsOffsetsInPlace)
{
    // Double and trailing blanks give empty words; the offsets of the real
    // words must still land on them.
    const QString t1 = u"a  b "_s;
    // The words are "a", an empty one, "b" and another empty one. The empty words get ranges of no
    // length, at 5 and 2, and add nothing to gapCnt2, but each still uses up one blank, which
    // keeps "b" at 3.
    const TCompareVerseResult r = vComp::CompareVerse(t1, u"c"_s, -1);
    EXPECT_EQ(r.debug.count(u"GapCharsW length 0"_s), 2);
    EXPECT_EQ(Marked(t1, r.b, r.e), (QStringList{QString(), u"b"_s, QString(), u"a"_s}));
    EXPECT_EQ(r.gapCnt2, 2);
}

TEST(CompareVerse, MatchesTheFullTableOnRandomWordLists)
{
    // A small vocabulary of near-identical words makes ties and differing
    // pairs common; several penalties exercise every move, including pairs
    // of differing words (which a large positive penalty would never make,
    // a very negative one always).
    const QStringList vocab{u"a"_s, u"b"_s, u"ab"_s, u"ba"_s, u"abc"_s, u"xyz"_s, u"the"_s, u"The"_s, QString()};
    std::mt19937 rng(20240611);
    // The penalty decides which differing words may pair. At -2 a single differing character (-3)
    // beats two gaps (-4), and at -5 up to three differing characters (-9) beat two gaps (-10).
    for (const int gap : {-1, -2, -5, -20, 0, 2}) {
        for (int round = 0; round < 150; ++round) {
            QStringList w1, w2;
            const int n = int(rng() % 12), m = int(rng() % 12);
            for (int k = 0; k < n; ++k)
                w1 << vocab[rng() % vocab.size()];
            for (int k = 0; k < m; ++k)
                w2 << vocab[rng() % vocab.size()];
            const QString t1 = w1.join(u' '), t2 = w2.join(u' ');
            const std::string what = "gap " + std::to_string(gap) + ": [" + t1.toStdString() + "] [" +
                                     t2.toStdString() + "]";
            ExpectSameAlignment(vComp::CompareVerse(t1, t2, gap), ReferenceAlign(t1, t2, gap), what);
            // One mismatch is enough to look into; without this, a broken alignment could report
            // failures for up to 900 rounds.
            if (HasFailure())
                return;
        }
    }
}

TEST(CompareVerse, WithPenaltyMinusOneOnlyIdenticalWordsPair)
{
    // Every unmatched range is a whole word, and the words left over are
    // those of a longest common subsequence.
    std::mt19937 rng(7);
    const QStringList vocab{u"and"_s, u"And"_s, u"God"_s, u"said"_s, u"light"_s, u"was"_s};
    for (int round = 0; round < 200; ++round) {
        QStringList w1, w2;
        for (int k = int(rng() % 15); k > 0; --k)
            w1 << vocab[rng() % vocab.size()];
        for (int k = int(rng() % 15); k > 0; --k)
            w2 << vocab[rng() % vocab.size()];
        const QString t1 = w1.join(u' '), t2 = w2.join(u' ');
        const TCompareVerseResult r = vComp::CompareVerse(t1, t2, -1);

        // L[i][j] is the length of the longest common subsequence of the first i and first j
        // words; row and column 0 stay zero. An alignment with k pairs leaves n + m - 2k words
        // alone at a cost of 1 each, so the best score has the most pairs, and n - lcs words
        // remain unmatched in the first text.
        std::vector<std::vector<int>> L(size_t(w1.size() + 1), std::vector<int>(size_t(w2.size() + 1)));
        for (qsizetype i = 1; i <= w1.size(); ++i)
            for (qsizetype j = 1; j <= w2.size(); ++j)
                L[i][j] = w1[i - 1] == w2[j - 1] ? L[i - 1][j - 1] + 1 : std::max(L[i - 1][j], L[i][j - 1]);
        const int lcs = L[w1.size()][w2.size()];
        ASSERT_EQ(r.b.size(), w1.size() - lcs) << t1.toStdString() << " / " << t2.toStdString();
        ASSERT_EQ(r.b2.size(), w2.size() - lcs);

        // The matched words, read between the marks, are the same sequence.
        QStringList left1 = w1, left2 = w2;
        int chars1 = 0, chars2 = 0;
        for (qsizetype k = 0; k < r.b.size(); ++k) {
            // The words are joined by single blanks and contain none, so the number of blanks
            // before a mark is the index of its word.
            const int idx = int(t1.left(r.b[k]).count(u' '));
            ASSERT_EQ(t1.mid(r.b[k], r.e[k] - r.b[k]), w1[idx]);
            left1[idx] = QString();
            chars1 += r.e[k] - r.b[k];
        }
        for (qsizetype k = 0; k < r.b2.size(); ++k) {
            const int idx = int(t2.left(r.b2[k]).count(u' '));
            ASSERT_EQ(t2.mid(r.b2[k], r.e2[k] - r.b2[k]), w2[idx]);
            left2[idx] = QString();
            chars2 += r.e2[k] - r.b2[k];
        }
        // Marked words were blanked out above, and no vocabulary word is empty, so this removes
        // just those and keeps the paired words in order.
        left1.removeAll(QString());
        left2.removeAll(QString());
        EXPECT_EQ(left1, left2);
        EXPECT_EQ(r.gapCnt2, chars1);
        EXPECT_EQ(r.gapCnt1, chars2);
    }
}

TEST(CompareVerse, PairsBeyondTheCellCapKeepTheirCommonEnds)
{
    // 4,001 x 4,001 words exceed the cap: the common leading and trailing
    // words pair up and the differing middle is unmatched as a whole.
    ASSERT_GT(int64_t(4001) * 4001, kMaxAlignCells);
    // The first 2000 words and the last 1998 are the same in both lists. Only the three at 2000 to
    // 2002 differ as a block, which gives 3 words x 3 letters = 9 gap characters on each side.
    QStringList w1, w2;
    for (int k = 0; k < 4001; ++k) {
        const bool middle = k >= 2000 && k < 2003;
        w1 << (middle ? u"one"_s : u"w"_s + QString::number(k));
        w2 << (middle ? u"two"_s : u"w"_s + QString::number(k));
    }
    w2[2001] = u"one"_s;  // would pair in a full alignment; here it stays unmatched
    const QString t1 = w1.join(u' '), t2 = w2.join(u' ');
    const TCompareVerseResult r = vComp::CompareVerse(t1, t2, -1);
    EXPECT_EQ(Marked(t1, r.b, r.e), (QStringList{u"one"_s, u"one"_s, u"one"_s}));
    EXPECT_EQ(Marked(t2, r.b2, r.e2), (QStringList{u"two"_s, u"one"_s, u"two"_s}));
    EXPECT_EQ(r.gapCnt1, 9);
    EXPECT_EQ(r.gapCnt2, 9);
    EXPECT_EQ(r.aligned1.size(), r.aligned2.size());
}

// ---- Punctuation and blanks ----

TEST(SwapNotLetNumMrk, KeepsLettersNumbersAndMarksOnly)
{
    // Characters are replaced one for one in UTF-16 units, so the length never changes and offsets
    // in the result hold for the input. That is why a symbol made of a surrogate pair becomes two
    // blanks and a lone surrogate one.
    struct Case {
        const char* what;
        QString in, out;
    } const cases[] = {
        {"punctuation", u"God, the Lord; (he) said: \"go!\""_s, u"God  the Lord   he  said   go  "_s},
        {"digits and letters", u"v. 3:16a"_s, u"v  3 16a"_s},
        {"Greek with a combining accent", u"\u03BB\u03BF\u0301\u03B3\u03BF\u03C2\u00B7"_s,
         u"\u03BB\u03BF\u0301\u03B3\u03BF\u03C2 "_s},
        {"Hebrew points and maqaf", u"\u05E2\u05B7\u05DC\u05BE\u05E4\u05BC\u05B0"_s,
         u"\u05E2\u05B7\u05DC \u05E4\u05BC\u05B0"_s},
        {"tab and no-break space", u"a\tb\u00A0c"_s, u"a b c"_s},
        {"a letter beyond the first plane stays whole", u"x\U0001D400y"_s, u"x\U0001D400y"_s},
        {"a symbol beyond the first plane keeps its length", u"x\U0001F600y"_s, u"x  y"_s},
        {"a lone surrogate", u"x"_s + QChar(0xD800) + u"y"_s, u"x y"_s},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vComp::swapNotLetNumMrk(c.in, u' '), c.out) << c.what;
    EXPECT_EQ(vComp::swapNotLetNumMrk(u"a-b"_s, u'#'), u"a#b"_s);
}

TEST(SpaceTabPosVal, CollapsesRunsAndRecordsThem)
{
    // A record holds the input offset just after the removed run, the number of characters removed
    // and the characters themselves. In "a \t b" the first blank stays, the tab and second blank
    // go, and "b" stands at 4, giving {4, 2}. At the end of a text the blank that was kept is
    // removed as well and gets its own record, so "a b  " gives two.
    struct Case {
        const char* what;
        QString in, out;
        TPosVals records;
    } const cases[] = {
        {"double blank", u"a  b"_s, u"a b"_s, {{3, 1, u" "_s}}},
        {"blank then tab and blank", u"a \t b"_s, u"a b"_s, {{4, 2, u"\t "_s}}},
        {"a tab not after a blank stays", u"a\tb"_s, u"a\tb"_s, {}},
        {"leading", u" \t a b"_s, u"a b"_s, {{3, 3, u" \t "_s}}},
        {"trailing blanks", u"a b  "_s, u"a b"_s, {{4, 1, u" "_s}, {5, 1, u" "_s}}},
        {"trailing tabs, reversed", u"a\t \t"_s, u"a"_s, {{3, 2, u" \t"_s}, {4, 1, u"\t"_s}}},
        {"one trailing blank", u"a b "_s, u"a b"_s, {{4, 1, u" "_s}}},
        {"several runs in order", u" a  b   c "_s, u"a b c"_s,
         {{1, 1, u" "_s}, {4, 1, u" "_s}, {8, 2, u"  "_s}, {10, 1, u" "_s}}},
        {"blanks only", u" \t  "_s, QString(), {}},
        {"empty", QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        // The stale entry shows that the list is emptied before it is filled, even when there is
        // nothing to record.
        TPosVals records{{99, 99, u"stale"_s}};
        EXPECT_EQ(vComp::SpaceTabPosVal(c.in, records), c.out) << c.what;
        EXPECT_EQ(records, c.records) << c.what;
    }
}

// offset and index carry over from one call to the next: the characters removed so far, and the
// next record to apply. Ranges are therefore passed in text order, and both values go back to 0
// for a new text.
TEST(CorrectOffsetForPV, MovesRangesPastRemovedRuns)
{
    TPosVals records;
    ASSERT_EQ(vComp::SpaceTabPosVal(u"a  b"_s, records), u"a b"_s);
    int offset = 0, index = 0;
    EXPECT_EQ(vComp::CorrectOffsetForPV({0, 1}, records, offset, index), (TSpaceBEPos{0, 1}));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(vComp::CorrectOffsetForPV({2, 3}, records, offset, index), (TSpaceBEPos{3, 4}));
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(index, 1);

    // A range across a run grows at its end only; the next range starts
    // from there.
    ASSERT_EQ(vComp::SpaceTabPosVal(u"ab   cd ef"_s, records), u"ab cd ef"_s);
    offset = index = 0;
    // The run of two removed characters lies inside the range, so the start stays at 1 and the end
    // moves from 5 to 7. The next range then moves by 2 at both ends.
    EXPECT_EQ(vComp::CorrectOffsetForPV({1, 5}, records, offset, index), (TSpaceBEPos{1, 7}));
    EXPECT_EQ(vComp::CorrectOffsetForPV({6, 8}, records, offset, index), (TSpaceBEPos{8, 10}));
}

TEST(CorrectOffsetForPV, LastWordMarkStopsBeforeTrailingBlanks)
{
    // "God." with punctuation ignored ends in a blank that is collapsed away;
    // the mark of the last word must not take in that blank (the full stop
    // in the text the reader sees).
    TPosVals records;
    // The removed blank is recorded at 13, which is 12 in the collapsed text and exactly where the
    // range ends. As the end is exclusive, it must not take this shift.
    ASSERT_EQ(vComp::SpaceTabPosVal(u"the LORD God "_s, records), u"the LORD God"_s);
    int offset = 0, index = 0;
    EXPECT_EQ(vComp::CorrectOffsetForPV({9, 12}, records, offset, index), (TSpaceBEPos{9, 12}));
    ASSERT_EQ(vComp::SpaceTabPosVal(u"God  \t "_s, records), u"God"_s);
    offset = index = 0;
    EXPECT_EQ(vComp::CorrectOffsetForPV({0, 3}, records, offset, index), (TSpaceBEPos{0, 3}));
}

// ---- The marks of a verse record ----

TEST(AdjustOffsetANDReverse, MarksLandOnTheWordsOfTheOriginalText)
{
    // End to end as the parallel view does it: punctuation to blanks, blanks
    // collapsed, aligned, marks put in text order in the second record.
    std::mt19937 rng(99);
    const QStringList vocab{u"and"_s, u"God"_s, u"said"_s, u"Let"_s, u"there"_s, u"be"_s, u"light"_s};
    const QStringList seps{u" "_s, u"  "_s, u", "_s, u" \t "_s, u"; "_s, u"\t"_s};
    for (int round = 0; round < 200; ++round) {
        const auto make = [&](QStringList& words) {
            QString text = rng() % 3 == 0 ? u" ("_s : QString();
            for (int k = int(rng() % 10) + 1; k > 0; --k) {
                words << vocab[rng() % vocab.size()];
                text += words.last() + (k > 1 ? seps[rng() % seps.size()] : QString());
            }
            return text + (rng() % 2 ? u"."_s : rng() % 2 ? u" . "_s : QString());
        };
        QStringList w1, w2;
        // The two initialisers run in order, so the fixed seed gives the same pairs of texts on
        // every run.
        const QString t1 = make(w1), t2 = make(w2);
        TPosVals rec1, rec2;
        // Punctuation must go first, since the blanks it leaves can form new runs: "God, Let"
        // becomes "God  Let" and only then "God Let".
        const QString s1 = vComp::SpaceTabPosVal(vComp::swapNotLetNumMrk(t1, u' '), rec1);
        const QString s2 = vComp::SpaceTabPosVal(vComp::swapNotLetNumMrk(t2, u' '), rec2);
        const TCompareVerseResult r = vComp::CompareVerse(s1, s2, -1);

        TVsRefArray vss(2);
        // Verse records are numbered from 1 here, so number 1 fills vss[0], and the size is given
        // as the last index, -1 meaning no marks. This call makes the room that
        // AdjustOffsetANDReverse fills; note that it takes the ends before the starts.
        vComp::SetLenGrpIdxBE(vss, 1, int(r.b.size()) - 1);
        vComp::AdjustOffsetANDReverse(vss, int(r.b.size()) - 1, r.e, r.b, rec1, 1);
        vComp::SetLenGrpIdxBE(vss, 2, int(r.b2.size()) - 1);
        vComp::AdjustOffsetANDReverse(vss, int(r.b2.size()) - 1, r.e2, r.b2, rec2, 2);

        const std::string what = "[" + t1.toStdString() + "] [" + t2.toStdString() + "]";
        // The expected words are read from the collapsed texts and turned round, because the
        // alignment lists them last word first.
        QStringList expect1 = Marked(s1, r.b, r.e), expect2 = Marked(s2, r.b2, r.e2);
        std::reverse(expect1.begin(), expect1.end());
        std::reverse(expect2.begin(), expect2.end());
        ASSERT_EQ(Marked(t1, vss[0].b, vss[0].e), expect1) << what;
        ASSERT_EQ(Marked(t2, vss[1].b, vss[1].e), expect2) << what;
        ASSERT_TRUE(std::is_sorted(vss[1].b.cbegin(), vss[1].b.cend())) << what;
        EXPECT_EQ(vss[0].grpIdx, QList<int>(r.b.size(), 0)) << what;
        EXPECT_EQ(vss[1].grpIdx, QList<int>(r.b2.size(), 1)) << what;
    }
}

TEST(AdjustOffsetANDReverse, OutOfRangeArgumentsChangeNothing)
{
    // With a single entry, the numbers 0 and 2 fall just outside on either side.
    TVsRefArray vss(1);
    vComp::SetLenGrpIdxBE(vss, 0, 3);
    vComp::SetLenGrpIdxBE(vss, 2, 3);
    vComp::AdjustOffsetANDReverse(vss, 1, Ints({5, 2}), Ints({4, 0}), {}, 2);
    EXPECT_TRUE(vss[0].b.isEmpty());

    // More marks asked for than offsets given: only those given are filled.
    vComp::SetLenGrpIdxBE(vss, 1, -1);
    EXPECT_TRUE(vss[0].grpIdx.isEmpty());
    // A last index of 5 asks for six marks, but two are given. They come out in text order, and
    // unshifted because there are no records.
    vComp::AdjustOffsetANDReverse(vss, 5, Ints({5, 2}), Ints({4, 0}), {}, 1);
    EXPECT_EQ(vss[0].b, Ints({0, 4}));
    EXPECT_EQ(vss[0].e, Ints({2, 5}));
}

TEST(CorrectOffsetsForExtraSpaces, MovesBackOverInsertedBlanks)
{
    TVsRef vs;
    vs.b = Ints({10, 0, 7, 6});
    vs.e = Ints({12, 6, 9, 7});
    // Each offset drops by the number of listed positions not greater than it, whatever the order
    // of the entries: 10 passes both 1 and 7 and becomes 8, while 6 passes only 1 and becomes 5.
    // The range {6, 7} covers just the inserted blank and shrinks to nothing.
    vComp::CorrectOffsetsForExtraSpaces(Ints({1, 7}), vs);
    EXPECT_EQ(vs.b, Ints({8, 0, 5, 5}));
    EXPECT_EQ(vs.e, Ints({10, 5, 7, 5}));

    vComp::CorrectOffsetsForExtraSpaces({}, vs);
    EXPECT_EQ(vs.b, Ints({8, 0, 5, 5}));
}

// The entry is chosen by its index from 0, unlike the numbers from 1 that SetLenGrpIdxBE takes.
// The flag AdjustedExtraSpaces makes the second call do nothing; a repeated correction would move
// 8 on to 6.
TEST(AdjustExtraSpaces, CorrectsAnEntryOnce)
{
    TVsRefArray vss(2);
    vss[1].b = Ints({10});
    vss[1].e = Ints({14});
    const QString text = u" word"_s;
    vComp::AdjustExtraSpaces(vss, text, Ints({1, 7}), 1);
    vComp::AdjustExtraSpaces(vss, text, Ints({1, 7}), 1);
    EXPECT_EQ(vss[1].b, Ints({8}));
    EXPECT_EQ(vss[1].e, Ints({12}));
    EXPECT_TRUE(vss[1].AdjustedExtraSpaces);
    EXPECT_FALSE(vss[0].AdjustedExtraSpaces);

    // Indexes 2 and -1 lie outside the two entries and must leave them as they are.
    vComp::AdjustExtraSpaces(vss, text, Ints({1}), 2);
    vComp::AdjustExtraSpaces(vss, text, Ints({1}), -1);
    EXPECT_EQ(vss[1].b, Ints({8}));
}
