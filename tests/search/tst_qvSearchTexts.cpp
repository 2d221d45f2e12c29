// The kept verse texts of a Bible and the verse-text callback over them.
#include "qvSearchTexts.h"
#include "qvVersification.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SearchTexts, NearTargetStopsAtTheBoundaryAsked)
{
    const int genEnd = GlobalUtils::getVerseIndex(1, 50, 26);
    const int exo1End = GlobalUtils::getVerseIndex(2, 1, 22);
    struct TCase {
        int idx, offset;
        TNearBreak on;
        int want;
    };
    const TCase cases[] = {
        {genEnd, 1, TNearBreak::None, genEnd + 1},
        {genEnd, 1, TNearBreak::Books, 0},
        {genEnd, 1, TNearBreak::Chapters, 0},
        {genEnd + 1, -1, TNearBreak::Books, 0},
        {genEnd + 1, -1, TNearBreak::None, genEnd},
        {exo1End, 1, TNearBreak::Books, exo1End + 1},
        {exo1End, 1, TNearBreak::Chapters, 0},
        {exo1End + 1, -1, TNearBreak::Chapters, 0},
        {exo1End, -21, TNearBreak::Chapters, exo1End - 21},
        {exo1End, 0, TNearBreak::Chapters, exo1End},
        {1, -1, TNearBreak::None, 0},
        {31102, 1, TNearBreak::None, 0},
        {31102, -2, TNearBreak::Books, 31100},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TSearchTexts::NearTarget(c.idx, c.offset, 1, 31102, c.on), c.want) << c.idx << " " << c.offset;
    // A New Testament text ends below at its first verse.
    EXPECT_EQ(TSearchTexts::NearTarget(23146, -1, 23146, 31102, TNearBreak::None), 0);
}

TEST(SearchTexts, KeepsTaggedPlainAndFoldedTexts)
{
    TSearchTexts texts;
    int reads = 0;
    texts.Load(10, 12, [&reads](int v) {
        ++reads;
        return v == 11 ? u"In the beginning<WH7225> God\u200B<RF>note<Rf>, Caf\u00E9"_s : QString();
    });
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(texts.Tagged(11), u"In the beginning<WH7225> God\u200B<RF>note<Rf>, Caf\u00E9"_s);
    EXPECT_EQ(texts.Plain(11), u"In the beginning God, Caf\u00E9"_s);
    const QList<QString>& folded = texts.Folded(true, true, true);
    EXPECT_EQ(folded[1], u"in the beginning god cafe"_s);
    EXPECT_EQ(&texts.Folded(true, true, true), &folded);  // made once
    EXPECT_EQ(texts.Folded(false, false, false)[1], texts.Plain(11));

    const TTextIdxWCB cb = texts.Callback(TNearBreak::None);
    bool oob = true;
    EXPECT_EQ(cb(10, 1, STAG_STRONG, oob), texts.Tagged(11));
    EXPECT_FALSE(oob);
    EXPECT_EQ(cb(10, 1, 0, oob), texts.Plain(11));
    EXPECT_EQ(cb(12, 1, 0, oob), QString());
    EXPECT_TRUE(oob);
}
