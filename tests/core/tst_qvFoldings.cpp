#include "qvFoldings.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct QuotesCase {
    const char16_t* in;
    const char16_t* out;
};

TEST(RemoveQuotes, RemovesOneMatchingPairOnly)
{
    const QuotesCase cases[] = {
        {u"'ab'", u"ab"},
        {u"\"ab\"", u"ab"},
        {u"\"\"", u""},
        {u"\"'ab'\"", u"'ab'"},     // one pair only
        {u"\"ab'", u"\"ab'"},       // mixed kinds stay
        {u"\"", u"\""},             // a single quote character is no pair
        {u"'", u"'"},
        {u"ab", u"ab"},
        {u"", u""},
        {u"\"ab", u"\"ab"},
        {u"\u201Cab\u201D", u"\u201Cab\u201D"},  // typographic quotes are not removed
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::RemoveQuotes(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

struct PunctCase {
    const char16_t* in;
    bool dashToSpace;
    bool mark;
    const char16_t* out;
};

TEST(RemovePunctuation, DropsEveryPunctuationCategoryAndOnlyThose)
{
    // One character of each punctuation category: Pc _, Pd - and em dash,
    // Ps (, Pe ), Pi U+00AB, Pf U+00BB, Po ! and U+2019 (Pf). Symbols ($ + ^ `)
    // and marks are no punctuation.
    const PunctCase cases[] = {
        {u"a_b(c)d\u00ABe\u00BBf!g", false, false, u"abcdefg"},
        {u"don\u2019t", false, false, u"dont"},
        {u"$+^`|~", false, false, u"$+^`|~"},
        {u"e\u0301", false, false, u"e\u0301"},
        {u"a\u2014b", true, false, u"a b"},
        {u"a\u2014b", false, false, u"ab"},
        {u"a\u2014b", false, true, u"a\uE000b"},
        {u"a-b,c", true, true, u"a b\uE000c"},  // a dash becomes a blank even when marking
        {u"x\u2010y\u2013z", true, false, u"x y z"},
        {u"", true, true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::RemovePunctuation(QString::fromUtf16(c.in), c.dashToSpace, c.mark),
                  QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString() << " dash=" << c.dashToSpace << " mark=" << c.mark;
}

TEST(RemovePunctuation, MarkingKeepsEveryPosition)
{
    const QString s = QString::fromUtf16(u"\u00BFQu\u00E9? \u2014 \u00ABs\u00ED\u00BB, dijo.");
    const QString marked = Foldings::RemovePunctuation(s, false, true);
    ASSERT_EQ(marked.size(), s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isPunct())
            EXPECT_EQ(marked[i], QChar(Foldings::PlaceholderChar)) << i;
        else
            EXPECT_EQ(marked[i], s[i]) << i;
    }
}

}  // namespace
