/*
 * Checks search marking on rich documents: hits of a word, and links picked by number, become
 * items whose tag carries a marker, and such items can be listed, stepped through, read for a
 * colour and cleared again. The tests build a small document, run a marking call and then look at
 * the return value and the items, often through the text form that Describe gives. Marking splits
 * a run at the edges of a hit, so item numbers taken before it may no longer fit. Clearing and RTF
 * output are checked by the runs coming together again.
 */
#include "qvMarkSearch.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvTestRich.h"

#include <QTextTable>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qvtest::Describe;

namespace {

// One row of the table below. The initialisers are positional, so the four flags must stay in the
// order in which MarkSubStringW takes them.
struct MarkCase {
    const char* name;
    const char* text;
    const char* word;
    bool ignoreCase, ignoreDiacritics, ignorePunctuation, wholeWords;
    int count;
    const char* expected;  // Describe of the root afterwards
};

class MarkWords : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkWords, HitsBecomeMarkedItems)
{
    const MarkCase& c = GetParam();
    TRichDoc doc;
    // The text starts out as one run with the tag "t". That shows two things afterwards: the parts
    // beside a hit keep "t", and a hit gets the marker added behind a "|" instead of losing its
    // old tag.
    doc.appendText(doc.root(), QString::fromUtf8(c.text), 0, 0, TRichStart::NewParagraph, u"t"_s);
    EXPECT_EQ(MarkSubStringW(QString::fromUtf8(c.word), c.ignoreCase, c.ignoreDiacritics, c.ignorePunctuation,
                             c.wholeWords, doc),
              c.count);
    EXPECT_EQ(Describe(doc.root()), QString::fromUtf8(c.expected));
}

// In the expected strings P begins a paragraph, + goes on in the same line and # gives the tag.
// "love and love" is one run before and three after: the hit, " and " and the second hit, with a
// count of 2. A hit that fills its run, as in whole_item, splits nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkWords,
    ::testing::Values(
        MarkCase{"love_and_love", "love and love", "love", true, true, true, false, 2,
                 "P\"love\"#t|_MARKSEARCH_ +\" and \"#t +\"love\"#t|_MARKSEARCH_"},
        MarkCase{"hit_at_end", "true love", "love", true, true, true, false, 1,
                 "P\"true \"#t +\"love\"#t|_MARKSEARCH_"},
        MarkCase{"whole_item", "Love", "love", true, false, false, false, 1, "P\"Love\"#t|_MARKSEARCH_"},
        MarkCase{"dont_in_dont_apostrophe", "I don't know", "dont", true, true, true, false, 1,
                 "P\"I \"#t +\"don't\"#t|_MARKSEARCH_ +\" know\"#t"},
        MarkCase{"comma_after_stays_out", "grace, peace", "grace", true, true, true, false, 1,
                 "P\"grace\"#t|_MARKSEARCH_ +\", peace\"#t"},
        MarkCase{"diacritics", "χάρις καὶ", "χαρις", true, true, true, false, 1,
                 "P\"χάρις\"#t|_MARKSEARCH_ +\" καὶ\"#t"},
        MarkCase{"case_kept", "Love", "love", false, false, false, false, 0, "P\"Love\"#t"},
        MarkCase{"whole_words_skip_inner", "beloved love", "love", true, true, true, true, 1,
                 "P\"beloved \"#t +\"love\"#t|_MARKSEARCH_"},
        MarkCase{"empty_word", "love", "", true, true, true, false, 0, "P\"love\"#t"}),
    [](const auto& info) { return std::string(info.param.name); });

// A document: "before" paragraph, a 1x2 table with a hit in the second cell,
// and "after love".
TRichDoc* TableDoc(TRichDoc& doc)
{
    doc.appendText(doc.root(), u"before"_s, 0);
    QTextTable* t = doc.appendTable(doc.root(), 1, 2, QTextTableFormat());
    doc.appendText(TRichPart(t, 0, 0), u"nothing"_s, 0);
    // The hit is the end of the cell's text, so marking leaves "my " as item 0 and "love" as item
    // 1 of this cell.
    doc.appendText(TRichPart(t, 0, 1), u"my love"_s, 0);
    doc.appendText(doc.root(), u"after love"_s, 0);
    return &doc;
}

TEST(MarkSearch, CellsAreMarkedAndNextStepsIntoAndOutOfThem)
{
    TRichDoc doc;
    TableDoc(doc);
    EXPECT_EQ(MarkSubStringW(u"love"_s, true, true, true, false, doc), 2);

    TRichMarkPos pos{doc.root(), 0};  // "before", the last item ahead of the table
    // The search starts behind the given item and goes down into the table: the first cell has no
    // hit and is passed over, so the position comes back with the second cell as its part.
    ASSERT_TRUE(MarkFindNextItem(doc, pos));
    EXPECT_TRUE(pos.part.isCell());
    EXPECT_EQ(pos.part.column(), 1);
    EXPECT_EQ(pos.part.items().at(pos.itemNo).text(), u"love"_s);
    ASSERT_TRUE(MarkFindNextItem(doc, pos));
    EXPECT_FALSE(pos.part.isCell());
    EXPECT_EQ(pos.part.items().at(pos.itemNo).text(), u"love"_s);
    EXPECT_FALSE(MarkFindNextItem(doc, pos));

    // Backwards the search looks at items before the given one, so it has to start one past the
    // last item for the last one to be found.
    pos = {doc.root(), doc.root().itemCount()};
    ASSERT_TRUE(MarkFindPreviousItem(doc, pos));
    EXPECT_FALSE(pos.part.isCell());
    ASSERT_TRUE(MarkFindPreviousItem(doc, pos));
    EXPECT_TRUE(pos.part.isCell());
    EXPECT_FALSE(MarkFindPreviousItem(doc, pos));
    // A failed step back does not leave the position on the last hit, which was in a cell: it is
    // reset to the root with item -1.
    EXPECT_EQ(pos.itemNo, -1);
    EXPECT_EQ(pos.part, doc.root());
}

// The start item itself is not a candidate. Item 0 is marked here, and the step back from it still
// fails.
TEST(MarkSearch, PreviousAtTheFirstItemIsFalseWithItemMinusOne)
{
    TRichDoc doc;
    doc.appendText(doc.root(), u"love"_s, 0);
    MarkSubStringW(u"love"_s, true, true, true, false, doc);
    TRichMarkPos pos{doc.root(), 0};
    EXPECT_FALSE(MarkFindPreviousItem(doc, pos));
    EXPECT_EQ(pos.itemNo, -1);
}

TEST(MarkSearch, LinkNumbersFromReferenceData)
{
    // Each row is a reference and a link number, and the total stands at the end. The row for
    // 43.3.1 shares its beginning with both wanted references, yet its 7 must not turn up.
    const QString data = u",43.3.16,2\r\n,43.3.17,10\r\n,1.1.1,4\r\n,43.3.16,3\r\n,43.3.1,7\r\nTotal_LINK_Count:12"_s;
    QStringList nos;
    EXPECT_EQ(RefDataToLinkNos({u",43.3.16"_s, u",43.3.17"_s}, data, nos), 12);
    // The rows give 2, 10, 3 in their own order, and sorting as text would put 10 first; the
    // expected order is by number.
    EXPECT_EQ(nos, (QStringList{u"2"_s, u"3"_s, u"10"_s}));
    // Without a matching row the result is -1 although the data has a total, and the numbers left
    // in the list by the call before are gone.
    EXPECT_EQ(RefDataToLinkNos({u",5.5.5"_s}, data, nos), -1);
    EXPECT_TRUE(nos.isEmpty());
    EXPECT_EQ(RefDataToLinkNos({}, data, nos), -1);
    // Here the return value and the list part ways: a missing total gives -1, but the number found
    // is still handed out.
    EXPECT_EQ(RefDataToLinkNos({u",43.3.17"_s}, u",43.3.17,1"_s, nos), -1) << "no total: -1";
    EXPECT_EQ(nos, QStringList{u"1"_s});
}

TEST(MarkSearch, MarksLinksTwoThreeAndTenAcrossCells)
{
    TRichDoc doc;
    const int link = qvtest::AddStyle(doc, [](QTextCharFormat& f) { f.setAnchor(true); });
    // Puts link n into a part. Its text begins with a space, which is why the checks below compare
    // trimmed texts.
    auto addLink = [&](const TRichPart& part, int n) {
        doc.appendText(part, u" L%1"_s.arg(n), link, -1, TRichStart::Continue, u"qv://bible.*?id=%1"_s.arg(n));
    };
    doc.appendText(doc.root(), u"Links:"_s, 0);
    // Links 1 to 4 stand in the root, 5 to 10 in the cell and 11 after the table, so counting must
    // run through the cell in document order to reach the tenth.
    for (int n = 1; n <= 4; ++n)
        addLink(doc.root(), n);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    doc.appendText(TRichPart(t, 0, 0), u"In cell"_s, 0);
    for (int n = 5; n <= 10; ++n)
        addLink(TRichPart(t, 0, 0), n);
    doc.appendText(doc.root(), u"end"_s, 0);
    addLink(doc.root(), 11);

    TRichMarkPos first;
    EXPECT_EQ(MarkRefLinkNo(doc, {u"2"_s, u"3"_s, u"10"_s}, 12, 0, &first), 3);
    QStringList marked;
    for (const TRichMarkPos& p : MarkedItems(doc))
        marked.append(p.part.items().at(p.itemNo).text().trimmed());
    EXPECT_EQ(marked, (QStringList{u"L2"_s, u"L3"_s, u"L10"_s}));
    EXPECT_EQ(first.part.items().at(first.itemNo).text().trimmed(), u"L2"_s);

    // The old marks have to go first, otherwise L2, L3 and L10 would stay marked beside the new
    // one.
    ClearSearchMarks(doc);
    // With one link before the content (a title), content link 2 is the third.
    EXPECT_EQ(MarkRefLinkNo(doc, {u"2"_s}, 0, 1, &first), 1);
    EXPECT_EQ(first.part.items().at(first.itemNo).text().trimmed(), u"L3"_s);
    EXPECT_EQ(MarkRefLinkNo(doc, {}, 12, 0), 0);
}

TEST(MarkSearch, ClearingGivesTheDocumentBack)
{
    TRichDoc doc;
    TableDoc(doc);
    const QString before = Describe(doc.root());
    // One "o" each in "before", "nothing", "my love" and "after love" makes 4.
    ASSERT_EQ(MarkSubStringW(u"o"_s, true, true, true, false, doc), 4);
    // Without this check a marking call that changed nothing would pass the comparison after
    // clearing.
    EXPECT_NE(Describe(doc.root()), before);
    ClearSearchMarks(doc);
    EXPECT_EQ(Describe(doc.root()), before);
}

TEST(MarkSearch, RtfWriterDropsMarks)
{
    TRichDoc doc;
    doc.appendText(doc.root(), u"love and love"_s, 0, 0, TRichStart::NewParagraph, u"t"_s);
    MarkSubStringW(u"love"_s, true, true, true, false, doc);
    const QByteArray marked = TRtfWriter::write(doc);
    EXPECT_FALSE(marked.contains("MARKSEARCH"));
    TRichDoc back;
    TRtfReader().read(marked, back);
    // One single item comes back: with the marker gone the three runs have equal tags again and
    // join, and the tag "t" itself survives the trip.
    EXPECT_EQ(Describe(back.root()), u"P\"love and love\"#t"_s);
}

// A tag is a list of parts with "|" between them. A marker counts when it is a whole part,
// underscores included, and the "|" that joined it goes with it.
TEST(MarkSearch, TagMarkersAreRemovedPartByPart)
{
    EXPECT_EQ(RemoveSearchMarkers(u"_MARKSEARCH_"_s), u""_s);
    EXPECT_EQ(RemoveSearchMarkers(u"a|_REFMARKSEARCH_"_s), u"a"_s);
    EXPECT_EQ(RemoveSearchMarkers(u"a|b"_s), u"a|b"_s);
    EXPECT_TRUE(HasSearchMarker(u"x|_REFMARKSEARCH_"));
    EXPECT_FALSE(HasSearchMarker(u"MARKSEARCH"));
}

TEST(MarkSearch, EachWordKeepsItsColourTheSixteenthTakesTheFirst)
{
    // Sixteen words "wa" .. "wp", one paragraph each, under tags of every
    // shape a stored topic may have: none, a plain one, one ending in "|".
    const QStringList tags{QString(), u"t"_s, u"a|"_s};
    TRichDoc doc;
    TSearchMarks marks;
    marks.wholeWords = true;
    for (int j = 0; j < 16; ++j) {
        const QString w = u"w"_s + QChar(u'a' + j);
        marks.words << w;
        // The tags take turns: word 1 has none, word 2 has "t", word 3 has "a|", word 4 none
        // again.
        doc.appendText(doc.root(), u"x "_s + w + u" y"_s, 0, 0, TRichStart::NewParagraph, tags[j % 3]);
    }
    const QString before = Describe(doc.root());
    ASSERT_EQ(ApplySearchMarks(doc, marks, 0), 16);

    QList<int> colours;
    // The marked items come in document order and there is one paragraph for each word, so the
    // place in the list is the index of the word.
    for (const TRichMarkPos& p : MarkedItems(doc))
        colours << SearchMarkColour(p.part.items().at(p.itemNo).tag());
    ASSERT_EQ(colours.size(), 16);
    for (int j = 0; j < 15; ++j)
        EXPECT_EQ(colours[j], j + 1) << "word " << j + 1;
    EXPECT_EQ(colours[15], 1) << "word 16 takes colour 1 again";

    EXPECT_EQ(ClearSearchMarks(doc), 16);
    // The tag "a|" must come back with its own bar, so clearing may take off no more than marking
    // put on.
    EXPECT_EQ(Describe(doc.root()), before);
}

TEST(MarkSearch, ColourIsReadFromItsOwnPartOfAMarkedTag)
{
    const struct {
        const char* tag;
        int colour;
    } cases[] = {
        {"_MARKSEARCH_|_MARKCLR_7", 7},
        {"a|_MARKSEARCH_|_MARKCLR_15|b", 15},
        {"a|_MARKSEARCH_|_MARKCLR_2|_MARKSEARCH_|_MARKCLR_9", 9},  // marked twice: the last word
        {"_MARKSEARCH_", 0},
        {"_MARKCLR_4", 0},                    // no marker: not a mark
        {"x_MARKCLR_4|_MARKSEARCH_", 0},      // not a part of its own
        {"_MARKSEARCH_|_MARKCLR_16", 0},      // no such colour
        {"_MARKSEARCH_|_MARKCLR_", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchMarkColour(QString::fromUtf8(c.tag)), c.colour) << c.tag;
    // The first bar belongs to the tag "a|" and the second one joined the marker to it, so one bar
    // stays.
    EXPECT_EQ(RemoveSearchMarkers(u"a||_MARKSEARCH_|_MARKCLR_3"_s), u"a|"_s);
    // The index counts from 0 and the colours from 1 to 15: index 14 gives 15, and index 15 wraps
    // round to 1.
    EXPECT_EQ(SearchWordColour(0), 1);
    EXPECT_EQ(SearchWordColour(14), 15);
    EXPECT_EQ(SearchWordColour(15), 1);
}

}  // namespace
