/*
 * Checks how verse markup becomes RTF, and what a reader of that RTF gets to see. Base sets fonts,
 * sizes and colours, Convert resets the verse state and runs the converter, and the table of cases
 * compares whole RTF strings. Later tests go a stage further: Load wraps the converted body with
 * BuildRTF, reads it back with TRtfReader and keeps the text, the links with their colours and the
 * reader's report. The expected strings hold positions in the font and colour tables, so
 * reordering kColors or the fonts changes what they must say.
 */
#include "qvMarkupRtf.h"

#include "qvParsingHelper.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvTestUtil.h"
#include "qvURLs.h"
#include "qvWordData.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Colour table entries 0..14, all different, as the preparation lays them
// down: text black, added words grey, words of Jesus red, Strong's blue ...
const QList<TColor> kColors = {0x000000, 0x808080, 0x0000FF, 0xFF0000, 0x008000, 0x800080, 0x808000, 0x000080,
                               0x008080, 0xC00000, 0x404040, 0x00C000, 0x0000C0, 0xC0C000, 0xC000C0};

// Switches not named here stay as a new parser has them, and many cases rest on that: without a
// setup, Strong's numbers, footnotes and cross references are expected to vanish, and added words
// to come out without brackets or italics.
void Base(TParsingHelper& PH)
{
    // Commands such as \cf3 count from 0 in this list, so an entry put in the middle moves the
    // colours after it. Strong's numbers are expected in \cf3, which is 0xFF0000: blue, because
    // the low byte of a TColor is red.
    PH.colors = kColors;
    PH.VolFont = u"Gentium"_s;
    PH.BFO.defFont = u"Tahoma"_s;
    PH.BFO.greekFont = u"Gentium"_s;
    PH.BFO.hebrewFont = u"Cardo"_s;
    PH.BFO.strongFontSize = 16;
    PH.BFO.morphFontSize = 16;
    PH.BFO.strongHModuleID = u"[strong]"_s;
    PH.BFO.strongGModuleID = u"[strong]"_s;
    PH.BFO.morphModuleID = u"[morph]"_s;
    PH.BFO.showHeadings = true;
}

// The reset comes first so that a second call on the same parser starts a new verse instead of
// carrying on the previous one. A test that has to set verse state after the reset calls
// tags2rtfPH itself.
QString Convert(TParsingHelper& PH, const QString& text, bool allow = false)
{
    PH.VerseReset();
    return PH.tags2rtfPH(text, allow);
}

using Setup = std::function<void(TParsingHelper&)>;

// One row of the conversion table. The setup runs after Base and may be nullptr, which gives an
// empty function; the name also becomes the name of the test, so it has to stay distinct after
// punctuation is replaced.
struct TagCase {
    const char* name;
    const char16_t* text;
    Setup setup;
    const char16_t* expected;
};

// Numbers past the fixed entries show what the converter adds by itself. kColors fills 0 to 14, so
// the new colour #00ff00 becomes \cf15; fonts 0 to 5 are taken, so Doulos SIL becomes \f6. Red is
// found at entry 2 and is written as \cf2.
const TagCase kTagCases[] = {
    {"strongs off drops the number", u"word<WG3056> end", nullptr, u"word end"},
    {"strongs off in a Bible without markup keeps it as text", u"word<WG3056>",
     [](TParsingHelper& p) { p.VolNoTags = true; }, u"word<WG3056>"},
    {"strongs on", u"<WH7225>", [](TParsingHelper& p) { p.BFO.strong = true; },
     u"{\\field{\\*\\fldinst HYPERLINK \"qv://[strong]?t=H7225&|_STRONG_H7225|_IGNORE_\"}"
     u"{\\fldrslt \\cf3\\fs16\\f4\\super  H7225}}"},
    {"strongs with Ctrl popups", u"<WH7225>",
     [](TParsingHelper& p) {
         // Both switches are needed: the first makes the number appear at all, the second only
         // adds popup=2 to the query part of the link. The visible run is the same as without it.
         p.BFO.strong = true;
         p.BFO.strongCTRL = true;
     },
     u"{\\field{\\*\\fldinst HYPERLINK \"qv://[strong]?t=H7225&popup=2|_STRONG_H7225|_IGNORE_\"}"
     u"{\\fldrslt \\cf3\\fs16\\f4\\super  H7225}}"},
    {"untranslated strongs use the default format", u"<WG3588x>", [](TParsingHelper& p) { p.BFO.strong = true; },
     u"{\\field{\\*\\fldinst HYPERLINK \"qv://[strong]?t=G3588&|_STRONG_G3588|_IGNORE_|_STRONG_IN_ORIG_\"}"
     u"{\\fldrslt \\cf3\\fs16\\f4\\super  (G3588)}}"},
    {"a Bible format without a text place falls back", u"<WG3588s>",
     [](TParsingHelper& p) {
         // This format has no %s, so the number would have no place to go. The expected run
         // therefore has the default form for a repeated word, [G3588], and nothing of %n%p.
         p.BFO.strong = true;
         p.VolSameWordAsPrevStrongFormat = u"%n%p"_s;
     },
     u"{\\field{\\*\\fldinst HYPERLINK \"qv://[strong]?t=G3588&|_STRONG_G3588|_IGNORE_|_STRONG_SAME_AS_PREV_\"}"
     u"{\\fldrslt \\cf3\\fs16\\f4\\super  [G3588]}}"},
    {"a Bible format is filled safely", u"<WG3588x>",
     [](TParsingHelper& p) {
         // Only %s is filled in: "<%s %n %x>" gives "<G3588 %n %x>", with the other percent signs
         // left as plain text. With these settings the run also lacks \super.
         p.BFO.strong = true;
         p.BFO.Interlinear = true;
         p.VolUntranslatedStrongFormat = u"<%s %n %x>"_s;
     },
     u"{\\field{\\*\\fldinst HYPERLINK \"qv://[strong]?t=G3588&|_STRONG_G3588|_IGNORE_|_STRONG_IN_ORIG_\"}"
     u"{\\fldrslt \\cf3\\fs16\\f4  <G3588 %n %x>}}"},
    {"footnotes off drop the note", u"a<RF>note<Rf>b", nullptr, u"ab"},
    {"footnotes on keep their tags", u"a<RF q=1>note<Rf>b", [](TParsingHelper& p) { p.BFO.footnotes = true; },
     u"a<RF q=1>note<Rf>b"},
    {"cross references off", u"a<RX 43.3.16>b", nullptr, u"ab"},
    {"cross references on keep their tags", u"a<RX 43.3.16>b", [](TParsingHelper& p) { p.BFO.xrefs = true; },
     u"a<RX 43.3.16>b"},
    {"cross references of the Bible hidden", u"a<RX 43.3.16>b",
     [](TParsingHelper& p) {
         // Hiding wins over showing: the tag is dropped although cross references are switched on,
         // so the result equals the one with them off.
         p.BFO.xrefs = true;
         p.BFO.xrefsHideOriginal = true;
     },
     u"ab"},
    {"two headings in a row", u"<TS>A<Ts><TS2>B<Ts2>", nullptr,
     u"\\par\\sb120 {\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\ql\\b\\fs24\\cf7 A}}\\par "
     u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\ql\\fs24\\cf7 B}}\\par "},
    {"a heading after verse text breaks the line again", u"x<TS3>A<Ts3>y<TS>B<Ts>",
     [](TParsingHelper& p) { p.VolR2L = true; },
     u"x\\par\\sb120 {\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\qr\\fs22\\cf7 A}}\\par \\qr "
     u"y\\par\\sb120 {\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\qr\\b\\fs24\\cf7 B}}\\par \\qr "},
    {"headings off", u"<TS>A<Ts>x", [](TParsingHelper& p) { p.BFO.showHeadings = false; }, u"x"},
    {"toggle block switched on", u"a<ST toggle=f>x<St>b", [](TParsingHelper& p) { p.BFO.SwitchableKeysActive = u"f"_s; },
     u"axb"},
    {"toggle block switched off", u"a<ST toggle=f>x<St>b", nullptr, u"ab"},
    // A note block inside a hidden toggle block does not end the hidden
    // stretch early, and the text after the toggle block stays.
    {"hidden toggle block holding a note block", u"a<ST toggle=f>x<NB>n<Nb>y<St>b", nullptr, u"ab"},
    {"hidden toggle blocks nested", u"a<ST toggle=f>x<ST>y<St>z<St>b<NB>n<Nb>", nullptr,
     u"ab{\\field{\\*\\fldinst HYPERLINK \"_NB_|_NOLINK_|_IGNORE_\"}{\\fldrslt n}}"},
    {"note block shown", u"<NB>n<Nb>", nullptr, u"{\\field{\\*\\fldinst HYPERLINK \"_NB_|_NOLINK_|_IGNORE_\"}{\\fldrslt n}}"},
    {"added words in brackets and italics", u"<FI>was<Fi>",
     [](TParsingHelper& p) {
         // The brackets stand in link fields of their own, outside the italic group, so a reader
         // can tell them from the Bible's text; only the word between them gets \i.
         p.BFO.addedBrackets = true;
         p.BFO.addedItalics = true;
     },
     u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\cf1 [}}{\\cf1\\i was}"
     u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\cf1 ]}}"},
    {"added words plain", u"<FI>was<Fi>", nullptr, u"{\\cf1 was}"},
    {"quotations bold", u"<FO>q<Fo>", [](TParsingHelper& p) { p.BFO.OTQuotes = true; }, u"{\\b q}"},
    {"quotations plain", u"<FO>q<Fo>", nullptr, u"q"},
    {"words of Jesus", u"<FR>I am<Fr>", [](TParsingHelper& p) { p.BFO.woj = true; }, u"{\\cf2 I am}"},
    {"words of Jesus off", u"<FR>I am<Fr>", nullptr, u"I am"},
    {"paragraph tags", u"a<CM>b<CL>c<CI>d", nullptr, u"a\\par\\sb140\\ b\\line\\ c\\par\\sb20\\sa20\\ d"},
    {"Pi is not in the table, Pi0 is", u"<Pi>x<Pi0>", nullptr, u"x\\li0\\fi0 "},
    {"indents right to left", u"<PI2>x<CM>", [](TParsingHelper& p) { p.VolR2L = true; },
     u"\\qr\\ri900\\fi0 x\\par\\qr\\sb140\\ "},
    {"html-like tags", u"<b>a</b><i>b</i><u>c</u><sup>d</sup><br>", nullptr,
     u"{\\b a}{\\i b}{\\ul c}{\\super d}\\line\\ "},
    {"font colour and relative size", u"<font color=\"red\" size=\"+1\">x</font>", nullptr, u"{\\cf2 \\fs24 x}"},
    {"font colour of the table, size and face", u"<font color=defclr2 size=3 name=\"[greek]\">x</font>", nullptr,
     u"{\\cf2 \\fs26 \\f2 x}"},
    {"font of another name", u"<font name=\"Doulos SIL\">x</font>", nullptr, u"{\\f6 x}"},
    {"span colour", u"<span style=\"color: #00ff00\">x</span>", nullptr, u"{{\\cf15 x}}"},
    {"span background", u"<span style=\"background:red\">x</span>", nullptr, u"{{\\chcbpat2 x}}"},
    {"span dotted underline", u"<span style=\"border-bottom: 1px dotted blue\">x</span>",
     [](TParsingHelper& p) { p.BFO.ThickUnderline = true; }, u"{{\\ulthd\\ulc15 x}}"},
    {"span without a known style", u"<span class=\"k\">x</span>", nullptr, u"{{x}}"},
    {"raw rtf", u"<rtf tag=\"{\\b \">x</rtf>", nullptr, u"{\\b x}"},
    {"unknown tags go", u"<zz>x<q who=1>", nullptr, u"x"},
    {"an end of link without a link is dropped", u"<a name=\"n\">x</a>y", nullptr, u"xy"},
};

class MarkupTags : public ::testing::TestWithParam<TagCase> {};

// A new parser for each row keeps the switches, added colours and added fonts of one case out of
// the next. An empty setup must not be called, since calling an empty std::function throws.
TEST_P(MarkupTags, Converts)
{
    const TagCase& c = GetParam();
    TParsingHelper PH;
    Base(PH);
    if (c.setup)
        c.setup(PH);
    EXPECT_EQ(Convert(PH, QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique.
// Blanks and punctuation become underscores, so two case names that differ only there would
// collide.
INSTANTIATE_TEST_SUITE_P(Tags, MarkupTags, ::testing::ValuesIn(kTagCases), [](const auto& info) {
    std::string n;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can have outside ASCII.
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// Traces one pair of tags through three rules: XB is rewritten to b and Xb to /b, so the converter
// sees an ordinary bold pair. The patterns differ only in the case of the last letter, so matching
// without regard to case would turn the closing tag into a second opening one.
TEST(MarkupTagRules, RulesOfTheBibleRewriteMatchingTagsInOrder)
{
    TParsingHelper PH;
    Base(PH);
    TParseRule toBold;
    toBold.tagStart = u"X"_s;
    toBold.rePattern = u"^XB$"_s;
    toBold.reReplacement = u"b"_s;
    // The pattern has unclosed brackets and cannot compile. It stands between the two good rules
    // on purpose: the closing tag is only rewritten if processing goes on past it.
    TParseRule broken;
    broken.tagStart = u""_s;
    broken.rePattern = u"(("_s;
    TParseRule closeBold;
    closeBold.tagStart = u"Xb"_s;  // agrees with "X" over one character, and with "Xb"
    closeBold.rePattern = u"^Xb$"_s;
    closeBold.reReplacement = u"/b"_s;
    PH.VolTagRules = {toBold, broken, closeBold};
    EXPECT_EQ(Convert(PH, u"<XB>x<Xb>"_s), u"{\\b x}"_s);
    // The broken rule is tried once and stays unusable.
    EXPECT_EQ(Convert(PH, u"<XB>y<Xb>"_s), u"{\\b y}"_s);
}

TEST(MarkupSplitWords, UntaggedOriginalTextBecomesWordLinks)
{
    TParsingHelper PH;
    Base(PH);
    // Called directly, the split works without AutoSplitWords. The quoted > in the t attribute
    // must not end the tag, or the rest of the attribute would be taken for text; the blank and
    // the tab between and after the words are kept outside the links.
    EXPECT_EQ(PH.AddSplitTagsToWords(u"\u03BB\u03CC\u03B3\u03BF\u03C2 <b t=\"a>b\">\u03BA\u03B1\u1F76</b>\t"_s),
              u"<wt><a href=\"_ORIGWORD_\u03BB\u03CC\u03B3\u03BF\u03C2|_NOLINK_\">\u03BB\u03CC\u03B3\u03BF\u03C2</a> "
              u"<b t=\"a>b\"><wt><a href=\"_ORIGWORD_\u03BA\u03B1\u1F76|_NOLINK_\">\u03BA\u03B1\u1F76</a></b>\t"_s);

    // From here the converter does the splitting itself, so the word arrives as a finished RTF
    // field and no longer as a and wt tags.
    PH.BFO.AutoSplitWords = true;
    const QString out = Convert(PH, u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s);
    EXPECT_TRUE(out.startsWith(u"{\\field{\\*\\fldinst HYPERLINK \"_ORIGWORD_\u03BB\u03CC\u03B3\u03BF\u03C2|_NOLINK_\"}"_s))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith(u"\u03BB\u03CC\u03B3\u03BF\u03C2}}"_s));
    // Latin text and text with morphology stay as they are.
    EXPECT_EQ(Convert(PH, u"word"_s), u"word"_s);
}

// ---- Documents ----

TEST(MarkupDocument, FontAndColourTables)
{
    TParsingHelper PH;
    Base(PH);
    // Arial has no other source in this setup, so the expected table shows where this font lands:
    // in entries 1 and 4, the latter being the one Strong's numbers use.
    PH.BFO.othersFont = u"Arial"_s;
    PH.BFO.nbeFontStandard = true;
    // The first colour becomes \red255 since the low byte is red. No empty entry precedes it in
    // the table, so \cf0 means this first colour and not an automatic one.
    PH.colors = {0x0000FF, 0x00FF00};
    // Unescaped, the closing brace in the name would end the font's group early. The name is
    // expected as \{SIL\} in entry 6, the first after the fixed fonts.
    PH.fonts = {u"Doulos {SIL}"_s};
    EXPECT_EQ(PH.BuildRTF(u"\u03B1"_s, 11),
              u"{\\rtf1\\ansi\\ansicpg0\\deff0\\deflang0{\\fonttbl{\\f0\\fcharset0 Gentium;}{\\f1\\fcharset0 Arial;}"
              u"{\\f2\\fcharset161 Gentium;}{\\f3\\fcharset177 Cardo;}{\\f4\\fcharset0 Arial;}{\\f5\\fcharset0 Tahoma;}"
              u"{\\f6\\fcharset0 Doulos \\{SIL\\};}}"
              u"{\\colortbl \\red255\\green0\\blue0;\\red0\\green255\\blue0;}{\\fs22\\cf0 \\u945?}}"_s);
}

TEST(MarkupDocument, HeadingDocument)
{
    TParsingHelper PH;
    Base(PH);
    // With an empty colour list the heading still asks for \cf7: the number is written without
    // regard to the length of the table.
    PH.colors = {};
    const QString rtf = PH.HeadingToRTF(u"The <i>Word</i>"_s, 2, true);
    EXPECT_TRUE(rtf.contains(u"{\\fs20\\cf0 \\sb40{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}"
                             u"{\\fldrslt \\qr\\rtlpar\\fs24\\cf7 The {\\i Word} }}}}"_s))
        << rtf.toStdString();
}

// What a reader of the document sees: the text, its colours and links.
struct Seen {
    QString text;
    // Each tag is kept once, in order of first appearance, and linkColors runs parallel to it:
    // linkColors[i] is the colour of the first item that carries links[i]. Several items of one
    // link therefore count as one.
    QStringList links;
    QList<QColor> linkColors;
    TRtfReadReport report;
};

Seen Load(TParsingHelper& PH, const QString& body)
{
    Seen s;
    TRichDoc doc;
    s.report = TRtfReader().read(PH.BuildRTF(body, 10).toLatin1(), doc);
    s.text = doc.toPlainText();
    doc.root().walk([&](const TRichItem& it) {
        if (it.isLink() && !s.links.contains(it.tag())) {
            s.links << it.tag();
            s.linkColors << it.charFormat().foreground().color();
        }
        return true;
    });
    return s;
}

// Takes the bytes from low to high as red, green and blue: 0x000080, entry 7, gives QColor(128, 0,
// 0).
QColor Color(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Verses as the sample KJV writes them, through the converter and the RTF
// reader, under several option sets.
TEST(MarkupSampleVerses, TextColoursAndLinksAsTheReaderSeesThem)
{
    const QString gen1_1 = u"<TS>The First Book of Moses, called Genesis<Ts>In the beginning<WH7225> God<WH430> "
                           u"created<WH1254> the heaven<WH8064>."_s;
    const QString gen1_2 = u"And the earth<WH776> was<WH1961> without form<WH8414>; and darkness<WH2822> <FI>was<Fi> "
                           u"upon the face<WH6440> of the deep<WH8415>.<CM>"_s;
    const QString john3_16 = u"<FR>For God<WG2316> so<WG3779> loved<WG25> the world<WG2889><Fr>.<RF>only: Gr. "
                             u"monogen\u0113s<Rf><RX 62.4.9>"_s;

    {  // Plain: no Strong's numbers, headings shown.
        TParsingHelper PH;
        Base(PH);
        const Seen s = Load(PH, Convert(PH, gen1_1, true));
        // The leading line break comes from the \par that opens a heading at the start of a verse,
        // the second one from the \par that closes it. The heading's own field is the only link,
        // as Strong's numbers are off.
        EXPECT_EQ(s.text, u"\nThe First Book of Moses, called Genesis\nIn the beginning God created the heaven."_s);
        EXPECT_EQ(s.links, QStringList{u"_NOLINK_|_IGNORE_"_s});
        EXPECT_EQ(s.linkColors.value(0), Color(kColors[7]));
    }
    {  // Strong's numbers, added words in brackets.
        TParsingHelper PH;
        Base(PH);
        PH.BFO.strong = true;
        PH.BFO.addedBrackets = true;
        PH.BFO.strongHModuleID = u"StrongsHeb"_s;
        const Seen s = Load(PH, Convert(PH, gen1_2, true));
        EXPECT_TRUE(s.text.startsWith(u"And the earth H776 was H1961 without form H8414; and darkness H2822 [was] upon"_s))
            << s.text.toStdString();
        // Guards the direct indexing below, which would be out of range if too few links were
        // read.
        ASSERT_GE(s.links.size(), 3);
        EXPECT_EQ(s.links[0], u"qv://StrongsHeb?t=H776&|_STRONG_H776|_IGNORE_"_s);
        EXPECT_EQ(s.linkColors[0], Color(kColors[3]));
        // The brackets around "was" are links too but have no address, so they are passed over.
        // The others go back through the URL parser, which shows that the marks after the bar do
        // not disturb the module name or the topic.
        for (const QString& l : s.links) {
            if (!l.startsWith(u"qv://"_s))
                continue;
            const IURLData u = ParseQvUrl(l, nullptr, QString(), true);
            EXPECT_EQ(u->GetModuleTestID(), u"StrongsHeb"_s) << l.toStdString();
            EXPECT_TRUE(u->GetTopic().startsWith(u'H')) << l.toStdString();
        }
        EXPECT_TRUE(s.links.contains(u"_NOLINK_|_IGNORE_"_s));
        // The verse ends in a CM tag, yet its paragraph break leaves nothing behind the last
        // number in the text.
        EXPECT_TRUE(s.text.endsWith(u"deep H8415."_s)) << s.text.toStdString();
    }
    {  // Words of Jesus, footnotes after the verse, cross references as links.
        TParsingHelper PH;
        Base(PH);
        PH.BFO.woj = true;
        PH.BFO.footnotes = true;
        PH.BFO.fnStyle = FNS_AFTER;
        PH.BFO.xrefs = true;
        PH.BFO.xrefsNumbering = XRN_ALPHA_VERSE;
        const Seen s = Load(PH, Convert(PH, john3_16, true));
        // The mark 1 stands where the note was, then comes the cross reference as a, and the
        // note's text follows the verse behind its number. Inside the verse only the two marks
        // remain.
        EXPECT_EQ(s.text, u"For God so loved the world.1  a 1only: Gr. monogen\u0113s"_s);
        ASSERT_EQ(s.links.size(), 2);
        EXPECT_EQ(s.links[1], u"qv://bible.*?id=62.4.9|_XREF_1040451840:0|_IGNORE_"_s);
        EXPECT_EQ(s.linkColors[0], Color(kColors[5]));  // the footnote mark
        EXPECT_EQ(s.linkColors[1], Color(kColors[6]));  // the cross reference
        const IURLData u = ParseQvUrl(s.links[1], nullptr, QString(), true);
        EXPECT_EQ(u->GetBCVR().fBCV, _BCV(62, 4, 9));
    }
}

TEST(MarkupHeadings, TheBiblesOwnFirstHeadingsOfAVerseAreDropped)
{
    TParsingHelper PH;
    Base(PH);
    PH.VerseReset();
    // Set after VerseReset, which is why Convert, with its own reset, is not used here. Heading A
    // uses up the count, taking it from 1 to 0; B is then written with the space above that the
    // first heading of a verse gets.
    PH.IgnoreFirstHeadingsForVerse = 1;
    EXPECT_EQ(PH.tags2rtfPH(u"<TS>A<Ts><TS>B<Ts>x"_s, true),
              u"\\par\\sb120 {\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\ql\\b\\fs24\\cf7 B}}"
              u"\\par x"_s);
    EXPECT_EQ(PH.IgnoreFirstHeadingsForVerse, 0);
}

// Module text cannot bring objects, active fields or includes into the
// document, and values written into link instructions cannot end them.
TEST(MarkupHostileText, RawRtfStaysInert)
{
    TParsingHelper PH;
    Base(PH);
    // The attribute is in single quotes because the RTF inside needs double ones. One object and
    // two include fields are packed in, each with a result text, so the report and the remaining
    // text can be checked against each other.
    const QString verse = u"a<rtf tag='{\\object\\objemb{\\*\\objdata 01050000}{\\result r}}"
                          u"{\\field{\\*\\fldinst INCLUDETEXT \"/etc/passwd\"}{\\fldrslt inc}}"
                          u"{\\field{\\*\\fldinst INCLUDEPICTURE http://x/y.png}{\\fldrslt pic}}'>b</rtf>c"_s;
    const Seen s = Load(PH, Convert(PH, verse, true));
    EXPECT_EQ(s.report.objectsRefused, 1);
    EXPECT_EQ(s.report.fieldsFlattened, 2);
    EXPECT_EQ(s.text, u"arincpicbc"_s);  // "r": the result the object left for readers
    EXPECT_TRUE(s.links.isEmpty());
}

TEST(MarkupHostileText, AttributeValuesCannotEndALinkOrTheFontTable)
{
    TParsingHelper PH;
    Base(PH);
    // Here the braces and commands sit in ordinary attribute values, not in raw RTF. The counts
    // below must be 0, not merely refused: the reader should never meet an object or a field made
    // from these values.
    const QString verse = u"<a href='x\" }}{\\object\\objemb{\\*\\objdata 0105}}{\\field{\\*\\fldinst DDE x'>w</a>"
                          u"<font name=\"x;}}{\\object\">f</font>"_s;
    const Seen s = Load(PH, Convert(PH, verse, true));
    EXPECT_EQ(s.report.objectsRefused, 0);
    EXPECT_EQ(s.report.fieldsFlattened, 0);
    EXPECT_EQ(s.text, u"wf"_s);
    // One link whose target kept every character, escaped.
    ASSERT_EQ(s.links.size(), 1);
    // The quote, braces and backslash that could end the field are percent-encoded, while the
    // blank stays: x" }}{\object becomes x%22 %7D%7D%7B%5Cobject.
    EXPECT_TRUE(s.links[0].startsWith(u"x%22 %7D%7D%7B%5Cobject"_s)) << s.links[0].toStdString();
}

}  // namespace
