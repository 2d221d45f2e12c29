// The kept verse texts of a Bible and the verse-text callback over them.
#include "qvSearchTexts.h"

#include "qvFilters.h"
#include "qvVersification.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The plain text of a tagged one, as the search strips it.
QString StrippedVerse(const QString& tagged)
{
    QString p = tagged;
    Filters::stripAllTags6(p);
    return Filters::stripZEROWidthSpace(p);
}

// Verses that take every path of the keeping: plain ASCII, tags between
// words and inside them, a title and a note whose text goes, the blank a
// paragraph tag leaves (also with zero-width spaces before it), a ">" the
// stripping keeps and a "<" that drops the rest, accented, Greek and Hebrew
// letters, curly quotes and dashes, a character outside the basic plane,
// and the empty verse.
const QStringList& KeptVerses()
{
    static const QStringList verses{
        u"plain words"_s,
        u"Tagged<WG25> Words"_s,
        u"W<WG25>ord<WH7225>s<WH430> with the tag's letters around: <WTV-PAI-3S>"_s,
        u"<TS>The First Book<Ts>In the beginning<WH7225> God<WH430> created<WH1254>."_s,
        u"the light<WH216>.<RF>the light from\u2026: Heb. between the light<Rf> And God<WH430>"_s,
        u"end of a paragraph.<CM>Next paragraph<CL>and a line"_s,
        u"zero\u200Bwidth\u200B spaces.<CM>\u200Bthen<CI>more\u200B"_s,
        u"a > kept, then <FI>italic<Fi> and an open < that drops this"_s,
        u"Caf\u00E9 au lait, \u00BFqu\u00E9? \u00A1S\u00ED!"_s,
        u"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7<WG746> \u1F26\u03BD<WG2258> \u1F41 \u03BB\u1F79\u03B3\u03BF\u03C2"_s,
        u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA<WH7225>"_s,
        u"He said, \u201CLet there be light\u201D \u2014 and there was<WH1961>."_s,
        u"a sign \U0001D400 outside the plane<WG25>"_s,
        QString(),
    };
    return verses;
}

}  // namespace

// Each verse reads back as it was given and as the search strips and folds
// it, for every combination of the fold options, also far into a long list.
TEST(SearchTexts, TextsReadBackAsGivenAndFoldAsTheSearchFolds)
{
    const QStringList& verses = KeptVerses();
    constexpr int kCopies = 300;
    const int count = int(verses.size()) * kCopies;
    TSearchTexts texts;
    texts.Load(1, count, [&verses](int v) { return verses[(v - 1) % verses.size()]; });
    ASSERT_TRUE(texts.Complete());
    for (int v = 1; v <= count; ++v) {
        const QString& tagged = verses[(v - 1) % verses.size()];
        ASSERT_EQ(texts.Tagged(v), tagged) << v;
        ASSERT_EQ(texts.Plain(v), StrippedVerse(tagged)) << v;
    }
    for (int key = 0; key < 8; ++key) {
        const bool d = key & 1, p = key & 2, c = key & 4;
        const TFoldedTexts& folded = texts.Folded(d, p, c);
        ASSERT_EQ(folded.size(), count);
        for (int v = 1; v <= count; v += 37)
            ASSERT_EQ(folded[v - 1], TaaSearchParser::AdjustDPC(texts.Plain(v), d, p, c)) << v << " " << key;
    }
    EXPECT_EQ(texts.Folded(true, true, true)[8], u"cafe au lait que si"_s);
}

// More characters than the byte codes hold: the verses after the codes ran
// out keep their texts another way, and read back the same.
TEST(SearchTexts, ABibleOfManyCharactersReadsBackWhole)
{
    const auto verse = [](int v) {
        QString s;
        for (int k = 0; k < 20; ++k)
            s += QChar(char16_t(0x4E00 + (v * 7 + k) % 400));
        return s + u"<WH%1> "_s.arg(v) + QChar(char16_t(0x3041 + v % 80));
    };
    TSearchTexts texts;
    texts.Load(1, 200, verse);
    const TFoldedTexts& folded = texts.Folded(true, true, true);
    for (int v = 1; v <= 200; ++v) {
        ASSERT_EQ(texts.Tagged(v), verse(v)) << v;
        ASSERT_EQ(folded[v - 1], TaaSearchParser::AdjustDPC(StrippedVerse(verse(v)), true, true, true)) << v;
    }
}

// A Bible is kept in about the room of its plain text: a byte a character,
// a few bytes for each tag (a run of tags is kept once for all verses), and
// a folded list that costs its starts only.
TEST(SearchTexts, TheTagsAndTheFoldsCostLittleBesidesThePlainText)
{
    const auto verse = [](int v) {
        return u"And God<WH430> said<WH559>, Let there be<WH1961> light<WH216>: and there was light<WH216> %1."_s.arg(
            v % 50);
    };
    constexpr int kVerses = 20000;
    TSearchTexts texts;
    texts.Load(1, kVerses, verse);
    qint64 plainChars = 0;
    for (int v = 1; v <= kVerses; ++v)
        plainChars += StrippedVerse(verse(v)).size();
    const qint64 tagged = qint64(kVerses) * verse(1).size();
    // The plain characters, a start for each verse in each list, five tags
    // of a few bytes, and the tag runs once.
    EXPECT_LE(texts.Bytes(), plainChars + kVerses * (2 * 4 + 5 * 3 + 2) + 4096);
    EXPECT_LT(texts.Bytes(), plainChars + tagged / 4) << "the plain words are not kept with the tags";
    const qint64 read = texts.Bytes();
    for (int key = 0; key < 8; ++key)
        texts.Folded(key & 1, key & 2, key & 4);
    EXPECT_LE(texts.Bytes() - read, 8 * (kVerses * 4 + 4096)) << "a folded list holds a start per verse";
}

TEST(SearchTexts, NearTargetStopsAtTheBoundaryAsked)
{
    const int genEnd = GlobalUtils::getVerseIndex(1, 50, 26);
    const int exo1End = GlobalUtils::getVerseIndex(2, 1, 22);
    EXPECT_EQ(TSearchTexts::NearTarget(genEnd, 1, 1, 31102, TNearBreak::None), genEnd + 1);
    EXPECT_EQ(TSearchTexts::NearTarget(genEnd, 1, 1, 31102, TNearBreak::Books), 0);
    EXPECT_EQ(TSearchTexts::NearTarget(genEnd + 1, -1, 1, 31102, TNearBreak::Books), 0);
    EXPECT_EQ(TSearchTexts::NearTarget(exo1End, 1, 1, 31102, TNearBreak::Books), exo1End + 1);
    EXPECT_EQ(TSearchTexts::NearTarget(exo1End, 1, 1, 31102, TNearBreak::Chapters), 0);
    EXPECT_EQ(TSearchTexts::NearTarget(1, -1, 1, 31102, TNearBreak::None), 0);
    EXPECT_EQ(TSearchTexts::NearTarget(31102, 1, 1, 31102, TNearBreak::None), 0);
}

// A fold for background work looks at its cancel between small runs of
// verses, and one cancelled keeps nothing.
TEST(SearchTexts, AFoldStopsWhenCancelled)
{
    TSearchTexts texts;
    texts.Load(1, 31102, [](int v) { return u"Verse, Number %1!"_s.arg(v); });
    const qint64 loaded = texts.Bytes();
    int asked = 0;
    EXPECT_EQ(texts.Fold(true, true, true, [&asked] { return ++asked > 3; }), nullptr);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(texts.Bytes(), loaded);
    asked = 0;
    const TFoldedTexts* folded = texts.Fold(true, true, true, [&asked] { return ++asked < 0; });
    ASSERT_NE(folded, nullptr);
    EXPECT_GE(asked, 31102 / 50) << "asked between small runs of verses, not once";
    EXPECT_EQ((*folded)[9], u"verse number 10"_s);
    EXPECT_EQ(&texts.Folded(true, true, true), folded);
}

// A reading taken over part way (the tail read apart and appended) reads
// back the same as one read whole.
TEST(SearchTexts, AppendedTailReadsBackLikeOneRead)
{
    const QStringList& verses = KeptVerses();
    const auto fetch = [&verses](int v) { return verses[(v * 5) % verses.size()]; };
    TSearchTexts head, tail;
    head.Begin(1, 100);
    for (int v = 1; v <= 40; ++v)
        head.Append(fetch(v));
    tail.Begin(41, 100);
    for (int v = 41; v <= 100; ++v)
        tail.Append(fetch(v));
    head.AppendTexts(tail);
    head.Finish();
    for (int v = 1; v <= 100; ++v)
        ASSERT_EQ(head.Tagged(v), fetch(v)) << v;
}
