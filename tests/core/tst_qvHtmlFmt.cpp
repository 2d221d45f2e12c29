/*
 * Checks the code that adds formatting to text holding simple HTML tags, from splitting the text
 * to writing it back. A text is split into tag-free characters and a list of tags, whose positions
 * count the tag-free characters. Formatting is held apart, as a list of half-open ranges by kind,
 * which a merge step updates and a write step turns into opening and closing tags. Written pairs
 * are cut at tags already in the text, so that they nest instead of crossing. The cases go from
 * these small steps to the whole operations and compare lists through their text form.
 */
#include "qvHtmlFmt.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Writes each tag as text@position, so a whole list compares as one string. An empty tag at 1
// shows as @1.
QString Dump(const THtmlTags& tags)
{
    QStringList out;
    for (const THtmlTag& t : tags)
        out << u"%1@%2"_s.arg(t.text).arg(t.pos);
    return out.join(u' ');
}

// The form is kind:value[start,end), with the end not included. The kind is printed as its enum
// number, such as 3 for ttForeColor and 4 for ttBold, so renumbering TTagType changes the expected
// strings below.
QString Dump(const TTagDataList& tags)
{
    QStringList out;
    for (const TTagData& t : tags)
        out << u"%1:%2[%3,%4)"_s.arg(int(t.typ)).arg(t.value).arg(t.pos1).arg(t.pos2);
    return out.join(u' ');
}

// Held without angle brackets, like the texts in a THtmlTags list; the test that uses it adds
// them.
const QString kBack = uR"(span style="background:yellow")"_s;

// ---- Splitting a text into tag-free text and tags ----

TEST(HtmlFmtFindTags, SplitsTextAndTagsWithPositions)
{
    struct Case {
        const char* name;
        QString text;
        QString plain;
        QString tags;
    };
    // A second '<' before any '>' turns the earlier one into text, so a, '<' and b count as three
    // characters and i lands at 3. The short link start is treated the same way: its eight
    // characters are text and i lands at 8.
    const Case cases[] = {
        {"no tags", u"abc"_s, u"abc"_s, u""_s},
        {"tags counted by tag-free characters", u"ab<i>cdef</i>gh"_s, u"abcdefgh"_s, u"i@2 /i@6"_s},
        {"tag at both ends", u"<WG1>x<Wg>"_s, u"x"_s, u"WG1@0 Wg@1"_s},
        {"unclosed tag at the end is text", u"a<b"_s, u"a<b"_s, u""_s},
        {"'>' outside a tag is text", u"x > y"_s, u"x > y"_s, u""_s},
        {"'<' inside a tag makes the earlier part text", u"a<b<i>c"_s, u"a<bc"_s, u"i@3"_s},
        {"empty tag", u"a<>b"_s, u"ab"_s, u"@1"_s},
        {"link tag spanning a further tag up to '\">'",
         uR"(x<a href="q<b>r">y)"_s, u"xy"_s, uR"(a href="q<b>r"@1)"_s},
        {"link tag without a further '<' ends at the first '>'",
         uR"(<a href="u">y</a>)"_s, u"y"_s, uR"(a href="u"@0 /a@1)"_s},
        {"short 'a href=' is an ordinary tag", u"<a href=<i>z"_s, u"<a href=z"_s, u"i@8"_s},
        {"muted footnote is one tag", u"a<RF q=1~..~Rf>b"_s, u"ab"_s, u"RF q=1~..~Rf@1"_s},
    };
    for (const Case& c : cases) {
        THtmlTags tags;
        EXPECT_EQ(HtmlFmt::findTagsU(c.text, tags), c.plain) << c.name;
        EXPECT_EQ(Dump(tags), c.tags) << c.name;
    }
}

TEST(HtmlFmtFindTags, WritingTheSplitGivesTheTextBack)
{
    // Called with the text alone, addHighlightU adds nothing. In the text of four brackets the
    // outer two are text and the inner two an empty tag at position 1, which has to be written
    // back as well.
    const QString texts[] = {u""_s, u"abc"_s, u"ab<i>cdef</i>gh"_s, u"a<b"_s, u"a<b<i>c"_s,
                             uR"(x<a href="q<b>r">y)"_s, u"<<>>"_s, u"x > y <z"_s};
    for (const QString& t : texts) {
        EXPECT_EQ(HtmlFmt::addHighlightU(t), t) << t.toStdString();
    }
}

// ---- Inserting a pair into a tag list ----

TEST(HtmlFmtTagList, PairIsSplitAtEveryTagItWouldCross)
{
    struct Case {
        const char* name;
        THtmlTags before;
        int p1, p2;
        QString after;
    };
    // At equal positions the list order decides the nesting: the pair opens after a tag at its
    // start and closes before a tag at its end. For the range 2 to 8 over a closing tag at 6, c
    // goes before that tag and o after it, both at 6, which gives the pieces 2 to 6 and 6 to 8.
    const Case cases[] = {
        {"empty list", {}, 1, 4, u"o@1 c@4"_s},
        {"range before every tag", {{u"i"_s, 5}}, 1, 4, u"o@1 c@4 i@5"_s},
        {"range starting at a tag opens after it", {{u"i"_s, 2}, {u"/i"_s, 6}}, 2, 4, u"i@2 o@2 c@4 /i@6"_s},
        {"range ending at a tag closes before it", {{u"i"_s, 4}}, 1, 4, u"o@1 c@4 i@4"_s},
        {"range crossing a closing tag", {{u"i"_s, 2}, {u"/i"_s, 6}}, 2, 8,
         u"i@2 o@2 c@6 /i@6 o@6 c@8"_s},
        {"range crossing two tags", {{u"x"_s, 2}, {u"y"_s, 3}}, 1, 5, u"o@1 c@2 x@2 o@2 c@3 y@3 o@3 c@5"_s},
        {"reversed range inserts nothing", {{u"x"_s, 2}}, 4, 1, u"x@2"_s},
        {"empty range inserts nothing", {{u"x"_s, 2}}, 3, 3, u"x@2"_s},
        {"negative start inserts nothing", {}, -1, 3, u""_s},
    };
    for (const Case& c : cases) {
        THtmlTags tags = c.before;
        // This overload takes the opening and closing texts and works on a tag list; the one
        // tested further down takes a text and formatting ranges.
        HtmlFmt::addTagU(u"o"_s, u"c"_s, c.p1, tags, c.p2);
        EXPECT_EQ(Dump(tags), c.after) << c.name;
    }
}

TEST(HtmlFmtTagList, WritesTagsAtTheirPositions)
{
    EXPECT_EQ(HtmlFmt::formatStringWithTagsU(u"abc"_s, {{u"b"_s, 1}, {u"/b"_s, 2}}), u"a<b>b</b>c"_s);
    // Position 99 lies past the three characters, so the tag goes at the end.
    EXPECT_EQ(HtmlFmt::formatStringWithTagsU(u"abc"_s, {{u"x"_s, 0}, {u"y"_s, 99}}), u"<x>abc<y>"_s);
    // A list out of order never moves a tag backwards.
    EXPECT_EQ(HtmlFmt::formatStringWithTagsU(u"abc"_s, {{u"x"_s, 2}, {u"y"_s, 1}}), u"ab<x><y>c"_s);
}

// ---- Merging ranges ----

TEST(HtmlFmtMerge, RangesOfOneKindRepaint)
{
    struct Case {
        const char* name;
        TTagDataList before;
        QString value;
        int first, end;
        bool toggle;
        TTagType typ;
        QString after;
    };
    // A uniform range flips when toggled: all plain becomes set, all set becomes plain. A mixed
    // range takes the state of its first character instead. With bold on 1 to 4, toggling 0 to 6
    // starts plain and clears everything, while toggling 2 to 6 starts set and gives 1 to 6.
    // Without toggling, the new value replaces what the range held, and an empty value removes it.
    const Case cases[] = {
        {"first range of an empty list", {}, u"red"_s, 1, 4, false, ttForeColor, u"3:red[1,4)"_s},
        {"empty value on an empty list adds nothing", {}, u""_s, 1, 4, false, ttForeColor, u""_s},
        {"overlap takes the new value", {{u"red"_s, 0, 5, ttForeColor}}, u"blue"_s, 3, 8, false, ttForeColor,
         u"3:red[0,3) 3:blue[3,8)"_s},
        {"same value joins into one range", {{u"red"_s, 0, 3, ttForeColor}}, u"red"_s, 3, 6, false, ttForeColor,
         u"3:red[0,6)"_s},
        {"empty value clears part of a range", {{u"red"_s, 0, 9, ttForeColor}}, u""_s, 3, 6, false,
         ttForeColor, u"3:red[0,3) 3:red[6,9)"_s},
        {"other kinds stay, the merged kind goes last",
         {{u" "_s, 0, 2, ttBold}, {u"red"_s, 1, 3, ttForeColor}, {u" "_s, 5, 6, ttItalic}}, u" "_s, 4, 5, true,
         ttBold, u"3:red[1,3) 5: [5,6) 4: [0,2) 4: [4,5)"_s},
        {"toggle on plain text sets", {{u"red"_s, 0, 3, ttForeColor}}, u" "_s, 1, 4, true, ttBold,
         u"3:red[0,3) 4: [1,4)"_s},
        {"toggle on a wholly set range clears", {{u" "_s, 1, 4, ttBold}}, u" "_s, 1, 4, true, ttBold, u""_s},
        {"toggle on part of a set range clears that part", {{u" "_s, 0, 6, ttBold}}, u" "_s, 2, 4, true, ttBold,
         u"4: [0,2) 4: [4,6)"_s},
        {"mixed range starting plain becomes plain", {{u" "_s, 1, 4, ttBold}}, u" "_s, 0, 6, true, ttBold, u""_s},
        {"mixed range starting set becomes set", {{u" "_s, 1, 4, ttBold}}, u" "_s, 2, 6, true, ttBold,
         u"4: [1,6)"_s},
        {"reversed range changes nothing", {{u" "_s, 1, 4, ttBold}}, u" "_s, 5, 2, true, ttBold, u"4: [1,4)"_s},
        {"damaged stored range is dropped", {{u"red"_s, 7, 3, ttForeColor}}, u"blue"_s, 0, 2, false, ttForeColor,
         u"3:blue[0,2)"_s},
    };
    for (const Case& c : cases) {
        TTagDataList tags = c.before;
        HtmlFmt::mergeTagU(c.value, c.first, c.end, c.toggle, tags, c.typ);
        EXPECT_EQ(Dump(tags), c.after) << c.name;
    }
}

TEST(HtmlFmtMerge, HugePositionsCostNothingPerCharacter)
{
    // The stored range reaches the largest int, so keeping a state per character would need about
    // two billion entries. The work has to depend on the range boundaries.
    TTagDataList tags{{u"red"_s, 0, std::numeric_limits<int>::max(), ttBackColor}};
    HtmlFmt::mergeTagU(u"blue"_s, 1000000000, 2000000000, false, tags, ttBackColor);
    EXPECT_EQ(Dump(tags), u"2:red[0,1000000000) 2:blue[1000000000,2000000000) 2:red[2000000000,2147483647)"_s);
    // Written into a short text the ranges end at its end.
    EXPECT_EQ(HtmlFmt::addTagsU(u"ab"_s, tags), u"<span style=\"background:red\">ab</span>"_s);
}

// ---- The class operations ----

TEST(HtmlFmtAddTag, BoldTogglesOverATextRange)
{
    TTagDataList tags;
    // The text passed in stays unformatted in each call; the bold state lives in tags, which the
    // calls update and write out afresh. The second call finds 1 to 4 wholly bold and clears it.
    EXPECT_EQ(HtmlFmt::addTagU(u"abcdef"_s, 1, tags, ttBold, u""_s, 4), u"a<b>bcd</b>ef"_s);
    EXPECT_EQ(HtmlFmt::addTagU(u"abcdef"_s, 1, tags, ttBold, u""_s, 4), u"abcdef"_s);
    EXPECT_TRUE(tags.isEmpty());

    EXPECT_EQ(HtmlFmt::addTagU(u"abcdef"_s, 1, tags, ttBold, u""_s, 4), u"a<b>bcd</b>ef"_s);
    EXPECT_EQ(HtmlFmt::addTagU(u"abcdef"_s, 0, tags, ttBold, u""_s, 6), u"abcdef"_s)
        << "the whole range takes the state of its first character";
}

TEST(HtmlFmtAddTag, BackgroundIsClosedAndReopenedAtAnExistingTag)
{
    TTagDataList tags;
    // Positions 2 to 8 cover cdefgh. The opening i at 2 stays outside the span, and /i at 6 forces
    // a close before it and a new span for gh.
    EXPECT_EQ(HtmlFmt::addTagU(u"ab<i>cdef</i>gh"_s, 2, tags, ttBackColor, u"yellow"_s, 8),
              u"ab<i><"_s + kBack + u">cdef</span></i><"_s + kBack + u">gh</span>"_s);
}

TEST(HtmlFmtAddTag, NegativePositionLeavesTextAndListAlone)
{
    // The italic range shows that a rejected call returns the text as given: formatting already in
    // the list is not written either. One negative end is enough.
    TTagDataList tags{{u" "_s, 0, 1, ttItalic}};
    EXPECT_EQ(HtmlFmt::addTagU(u"ab<i>c"_s, -1, tags, ttBold, u""_s, 2), u"ab<i>c"_s);
    EXPECT_EQ(HtmlFmt::addTagU(u"ab<i>c"_s, 0, tags, ttBold, u""_s, -2), u"ab<i>c"_s);
    EXPECT_EQ(Dump(tags), u"5: [0,1)"_s);
}

TEST(HtmlFmtAddTag, NoValueRemovesAColourAndEmptyTextOnlyMerges)
{
    TTagDataList tags;
    // With no text there is nothing to write, but red on 0 to 5 is still stored. The next call
    // relies on that: it clears 1 to 4 and leaves red on 0 to 1 and 4 to 5.
    EXPECT_EQ(HtmlFmt::addTagU(QString(), 0, tags, ttForeColor, u"red"_s, 5), QString());
    EXPECT_EQ(HtmlFmt::addTagU(u"abcde"_s, 1, tags, ttForeColor, HtmlFmt::TAG_NO_VALUE.toString(), 4),
              uR"(<font color="red">a</font>bcd<font color="red">e</font>)"_s);
}

TEST(HtmlFmtAddTags, KindsNestInTheirOrder)
{
    struct Case {
        const char* name;
        QString text;
        TTagDataList tags;
        QString expected;
    };
    // Nesting follows the kind and not the list order: underline is outermost, then background,
    // text colour, bold and italic. In the overlap case underline ends at 4 while bold runs from 2
    // to 6, so bold is closed before the outer tag ends and opened again for ef. Dropping quotes
    // and angle brackets keeps a value from ending its attribute or tag early.
    const Case cases[] = {
        {"every kind over one range", u"word"_s,
         {{u" "_s, 0, 4, ttItalic}, {u" "_s, 0, 4, ttBold}, {u"red"_s, 0, 4, ttForeColor},
          {u"yellow"_s, 0, 4, ttBackColor}, {u"1px solid blue"_s, 0, 4, ttUnderline}},
         uR"(<span style="border-bottom:1px solid blue;"><span style="background:yellow"><font color="red"><b><i>word</i></b></font></span></span>)"_s},
        {"overlapping kinds nest", u"abcdef"_s, {{u" "_s, 2, 6, ttBold}, {u"x"_s, 0, 4, ttUnderline}},
         uR"(<span style="border-bottom:x;">ab<b>cd</b></span><b>ef</b>)"_s},
        {"existing tags are never crossed", u"a<WG1>b<RF q=1~..~Rf>c"_s, {{u" "_s, 0, 3, ttItalic}},
         u"<i>a</i><WG1><i>b</i><RF q=1~..~Rf><i>c</i>"_s},
        {"unknown kind is not written", u"abc"_s, {{u"x"_s, 0, 2, ttUnknown}}, u"abc"_s},
        {"range beyond the text ends at its end", u"abc"_s, {{u" "_s, 1, 50, ttBold}}, u"a<b>bc</b>"_s},
        {"range wholly beyond the text writes nothing", u"abc"_s, {{u" "_s, 5, 50, ttBold}}, u"abc"_s},
        {"quotes and angle brackets of a value are dropped", u"ab"_s,
         {{uR"(red"><script>)"_s, 0, 1, ttForeColor}}, uR"(<font color="redscript">a</font>b)"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlFmt::addTagsU(c.text, c.tags), c.expected) << c.name;
    }
}

TEST(HtmlFmtAddTags, CallersListKeepsItsOrder)
{
    // Italic before bold is the reverse of the nesting order, so sorting the caller's list in
    // place would show here.
    const TTagDataList tags{{u" "_s, 0, 1, ttItalic}, {u" "_s, 0, 1, ttBold}};
    TTagDataList copy = tags;
    HtmlFmt::addTagsU(u"ab"_s, copy);
    EXPECT_EQ(copy, tags);
}

TEST(HtmlFmtOverlap, PairsAreInsertedAgainWithoutCrossing)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Even a correctly nested pair is rewritten when another tag lies inside it. In the crossing
    // case u covers 1 to 3 and i opens at 2, so u is written on 1 to 2 and again on 2 to 3 inside
    // i.
    const Case cases[] = {
        {"crossing pair split", u"a<u>b<i>c</u>d</i>"_s, u"a<u>b</u><i><u>c</u>d</i>"_s},
        {"pair around a nested pair is split at its tags", u"<u>a<i>b</i>c</u>"_s, u"<u>a</u><i><u>b</u></i><u>c</u>"_s},
        {"opening without closing stays", u"a<u>b"_s, u"a<u>b"_s},
        {"other tags untouched", u"a<i>b</i>"_s, u"a<i>b</i>"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlFmt::EnsureTagsDoNotOverlapU(c.text, u"u"_s, u"/u"_s), c.expected) << c.name;
    }
}

}  // namespace
