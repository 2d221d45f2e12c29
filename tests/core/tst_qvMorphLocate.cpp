/*
 * Checks the search for morphology tags, which are written as <WT...> inside verse text. A table
 * of text and mask pairs drives LocateMorph, where a mask is a pattern for the code, optionally
 * preceded by a lemma pattern and an at-sign. A second test pins what FindMorphTags extracts and
 * where, and the last one calls LocateMorph from several threads at once with different masks.
 */
#include "qvMorphLocate.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct MorphCase {
    const char* name;
    const char16_t* src;
    const char16_t* mask;
    bool ignoreCase;
    bool ignoreDiacritics;
    bool expected;
};

// The singular tag carries a lemma and the plural tag does not; the <WG3004> tag in front is of
// another kind and must be passed over.
const char16_t kSaid[] = u"he said<WG3004><WTV-PAI-3S l=\"\u03BB\u03AD\u03B3\u03C9\"> they said<WTV-PAI-3P>";

// Most masks are wildcards, with ? for one character and * for a run, and have to fit the whole
// code. Masks with square brackets are taken as regular expressions and may fit anywhere in it, so
// V-PAI-[3]S is found in XV-PAI-3S while plain V-PAI-3S does not fit V-PAI-3SX.
const MorphCase kCases[] = {
    {"exact code", kSaid, u"V-PAI-3S", false, false, true},
    {"plural only in the second tag", u"x<WTV-PAI-3P>", u"V-PAI-3S", false, false, false},
    {"wildcards fit both", u"<WTV-PAI-3P>", u"V-P?I-3*", false, false, true},
    {"wildcards fit the singular", u"<WTV-PAI-3S l=\"x\">", u"V-P?I-3*", false, false, true},
    {"a code is matched whole", u"<WTV-PAI-3SX>", u"V-PAI-3S", false, false, false},
    {"lemma and code, diacritics ignored", kSaid, u"\u03BB\u03B5\u03B3*@V*", false, true, true},
    {"lemma with diacritics not ignored", kSaid, u"\u03BB\u03B5\u03B3*@V*", false, false, false},
    {"lemma pattern but the tag has no lemma", u"<WTV-PAI-3P>", u"\u03BB*@V*", false, true, false},
    {"lemma case ignored", u"<WTN-NSM l=\"Logos\">", u"logos@N*", true, false, true},
    {"lemma case counted", u"<WTN-NSM l=\"Logos\">", u"logos@N*", false, false, false},
    {"at-sign put in front of the code", u"<WTV-PAI-3S>", u"@V*", false, false, true},
    {"at-sign of the code put in front of the mask", u"<WT@V-PAI-3S>", u"V*", false, false, true},
    {"percent mask", u"<WT%N-NSM>", u"%N-*", false, false, true},
    {"regular-expression mask", u"<WTV-PAI-1S>", u"V-PAI-[13]S", false, false, true},
    {"regular-expression mask searched anywhere", u"<WTXV-PAI-3S>", u"V-PAI-[3]S", false, false, true},
    {"regular-expression mask that fits nothing", u"<WTV-PAI-2S>", u"V-PAI-[13]S", false, false, false},
    {"broken regular expression fits nothing", u"<WTV-PAI-2S>", u"V-[(", false, false, false},
    {"braces are text", u"<WTV{2}>", u"V{2}[x]?", false, false, false},
    {"empty code skipped", u"<WT l=\"x\">", u"*", false, false, false},
    {"no morphology tags", u"In the beginning<WH7225>", u"*", false, false, false},
    {"empty text", u"", u"*", false, false, false},
    {"unclosed tag", u"<WTV-PAI-3S", u"V*", false, false, false},
};

class LocateMorph : public ::testing::TestWithParam<MorphCase> {};

TEST_P(LocateMorph, Fits)
{
    const MorphCase& c = GetParam();
    EXPECT_EQ(TaaSearchParser::LocateMorph(QString::fromUtf16(c.src), QString::fromUtf16(c.mask), c.ignoreCase,
                                           c.ignoreDiacritics),
              c.expected);
}

// GoogleTest accepts only letters, digits and underscores in a test name, so "exact code" becomes
// exact_code. Two case names must still differ after this replacement.
INSTANTIATE_TEST_SUITE_P(Masks, LocateMorph, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    // The cast matters because std::isalnum is undefined for a negative char.
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(FindMorphTags, ContentAndPositionOfEveryTag)
{
    QList<TMorphTag> tags;
    TaaSearchParser::FindMorphTags(u"a<WTN-NSM> b<WG3056><WTV l=\"x\">"_s, tags);
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].content, u"N-NSM"_s);
    // Positions count from 1 and point at the opening bracket: "a" is 1, so the first tag starts
    // at 2. It takes 9 characters, and with " b" and the 8 characters of <WG3056> the next one
    // starts at 21.
    EXPECT_EQ(tags[0].pos, 2);
    EXPECT_EQ(tags[1].content, u"V l=\"x\""_s);
    EXPECT_EQ(tags[1].pos, 21);
}

// The cached expression is shared: threads asking for different masks at
// once each get the answer of their own mask.
TEST(LocateMorphThreads, TheExpressionCacheServesConcurrentCallers)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const QString mask = u"V-PAI-[%1]S"_s.arg(t + 1);
            for (int i = 0; i < 2000; ++i) {
                const QString src = u"<WTV-PAI-%1S>"_s.arg((i % 4) + 1);
                // Thread t accepts only the digit t + 1, so one text in four fits; an answer
                // computed with another thread's mask shows up as a mismatch.
                const bool expect = (i % 4) == t;
                if (TaaSearchParser::LocateMorph(src, mask, false, false) != expect)
                    ++wrong;
            }
        });
    }
    // The threads hold a reference to the counter, and destroying a thread that was not joined
    // ends the program, so the joins come before the check.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
