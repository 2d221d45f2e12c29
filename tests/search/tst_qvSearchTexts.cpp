// The kept verse texts of a Bible and the verse-text callback over them.
#include "qvSearchTexts.h"

#include <algorithm>
#include "qvVersification.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SearchTexts, NearTargetStopsAtTheBoundaryAsked)
{
    const int genEnd = GlobalUtils::getVerseIndex(1, 50, 26);
    const int exo1End = GlobalUtils::getVerseIndex(2, 1, 22);
    struct TCase {
        QString tagged, plain;
    };
    const QList<TCase> cases{
        {u"plain words"_s, u"plain words"_s},
        {u"Tagged<WG25> Words"_s, u"Tagged Words"_s},
        {u"Caf\u00E9 au lait"_s, u"Caf\u00E9 au lait"_s},
        {u"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7<WG746>"_s, u"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7"_s},
        {u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA"_s,
         u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA"_s},
        {u"He said, \u201CLet there be light\u201D \u2014 and there was."_s,
         u"He said, \u201CLet there be light\u201D \u2014 and there was."_s},
        {QString(), QString()},
    };
    constexpr int kCopies = 500;
    TSearchTexts texts;
    texts.Load(1, int(cases.size()) * kCopies, [&cases](int v) { return cases[(v - 1) % cases.size()].tagged; });
    const TFoldedTexts& folded = texts.Folded(true, true, true);
    qint64 needed = 0;
    for (int v = 1; v <= texts.Last(); ++v) {
        const TCase& c = cases[(v - 1) % cases.size()];
        ASSERT_EQ(texts.Tagged(v), c.tagged) << v;
        ASSERT_EQ(texts.Plain(v), c.plain) << v;
        ASSERT_EQ(folded[v - 1], TaaSearchParser::AdjustDPC(c.plain, true, true, true)) << v;
        const auto bytes = [](const QString& s) {
            if (std::all_of(s.cbegin(), s.cend(), [](QChar ch) { return ch.unicode() < 0x100; }))
                return s.size();
            return std::min(s.toUtf8().size(), 2 * s.size());
        };
        needed += bytes(c.plain) + (c.tagged != c.plain ? bytes(c.tagged) : 0) +
                  (folded[v - 1] != c.plain ? bytes(folded[v - 1]) : 0);
    }
    EXPECT_EQ(folded[2], u"cafe au lait"_s);
    // Each verse's place in each of the three lists: four bytes.
    EXPECT_LE(texts.Bytes(), needed + 3 * 4 * texts.Last() + 64);
    EXPECT_GE(texts.Bytes(), needed);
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
    EXPECT_GE(asked, 31102 / 500) << "asked between small runs of verses, not once";
    EXPECT_EQ((*folded)[9], u"verse number 10"_s);
    EXPECT_EQ(&texts.Folded(true, true, true), folded);
}
