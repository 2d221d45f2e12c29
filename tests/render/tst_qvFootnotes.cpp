/*
 * Converts short verses with footnote (RF) and cross-reference (RX) tags to RTF and compares the
 * result with exact strings for the display styles. The conversion tests set the options of a
 * TParsingHelper first and then call Verse; counters and collected notes live in that same object,
 * so the order of the calls decides which numbers are expected. Links are also written out by hand
 * and read back by the link parser, so that both sides agree. A table of cases checks how the
 * parts of a reference become a range of verses.
 */
#include "qvFootnotes.h"

#include "qvParsingHelper.h"
#include "qvTestUtil.h"
#include "qvURLs.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Qt::StringLiterals;

namespace {

// Stands for one verse of a chapter: several calls on the same PH act as consecutive verses,
// because VerseReset leaves the footnote count and the notes collected for the chapter alone.
QString Verse(TParsingHelper& PH, const QString& text)
{
    PH.VerseReset();
    return PH.tags2rtfPH(text, true);
}

TEST(Footnotes, MarksAndNotesAfterTheVerseInOrder)
{
    TParsingHelper PH;
    PH.BFO.footnotes = true;
    PH.BFO.fnStyle = FNS_AFTER;
    const QString out = Verse(PH, u"a<RF>one<Rf>b<RF q=*>two<Rf>"_s);
    const QString mark1 = u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\super\\cf5\\i\\fs18\\f4 1 \\b0}}"_s;
    const QString mark2 = u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\super\\cf5\\i\\fs18\\f4 * \\b0}}"_s;
    EXPECT_EQ(out, u"a"_s + mark1 + u"b"_s + mark2 + u" {\\super\\cf5\\f4\\b 1\\b0}{\\fs18\\cf5\\f4 one}"_s +
                       u" {\\super\\cf5\\f4\\b *\\b0}{\\fs18\\cf5\\f4 two}"_s);
    // Two notes, but a count of 1: the note with a mark of its own (q=*) takes no number.
    EXPECT_EQ(PH.FnCount, 1);

    // A new line before the notes; a mark of attributes without "q" is empty
    // and a hostile "q" stays text.
    PH.BFO.fnStyle = FNS_AFTER_NL;
    EXPECT_EQ(Verse(PH, u"x<RF lang=en>n<Rf><RF q=\"}{\">m<Rf>"_s),
              u"x{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\super\\cf5\\i\\fs18\\f4  \\b0}}"
              u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt \\super\\cf5\\i\\fs18\\f4 \\}\\{ \\b0}}"
              u"\\par  {\\super\\cf5\\f4\\b \\b0}{\\fs18\\cf5\\f4 n} {\\super\\cf5\\f4\\b \\}\\{\\b0}{\\fs18\\cf5\\f4 m}"_s);
}

TEST(Footnotes, InlineSideAndBottom)
{
    TParsingHelper PH;
    PH.BFO.footnotes = true;
    PH.BFO.fnStyle = FNS_INLINE;
    // The \cf0 inside the note comes out as \cf5, so the text after it keeps the note's colour.
    EXPECT_EQ(Verse(PH, u"a<RF>n\\cf0 o<Rf>"_s),
              u"a{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt\\fs18\\f4 {\\super\\cf5\\f4 n\\cf5 o}}}"_s);

    PH.BFO.fnStyle = FNS_SIDE;
    // The inline note above showed no number but took number 1, so this note is 2. The verse fills
    // the first cell of a table row and the note the second.
    const QString side = Verse(PH, u"v<RF>n<Rf>"_s);
    EXPECT_TRUE(side.startsWith(u"{\\trowd\\cellx\\cellx{{\\intbl v{\\field"_s)) << side.toStdString();
    EXPECT_TRUE(side.endsWith(u"\\cell}{\\intbl {\\cf5\\f4\\b\\super 2\\b0}{\\fs18\\cf5\\f4 n}\\par\\cell}}\\intbl\\row}"_s))
        << side.toStdString();

    // Bottom: the notes of the chapter collect until the next chapter.
    PH.ChapterReset();
    PH.BFO.fnStyle = FNS_BOTTOM;
    Verse(PH, u"v<RF>one<Rf>"_s);
    Verse(PH, u"w<RF>two<Rf>"_s);
    // ChapterReset put the numbers back to 1, and they run on over the two verses. The next
    // ChapterReset empties this text, so the notes have to be taken before it.
    EXPECT_EQ(PH.FootnotesSideText, u"{\\cf5\\f4\\b\\super 1\\b0}{\\fs18\\cf5\\f4 one}\\par"
                                    u"{\\cf5\\f4\\b\\super 2\\b0}{\\fs18\\cf5\\f4 two}\\par"_s);
    PH.ChapterReset();
    EXPECT_TRUE(PH.FootnotesSideText.isEmpty());
}

TEST(Footnotes, PopupLinksOpenTopicsOfTheInMemoryDictionary)
{
    TParsingHelper PH;
    PH.BFO.footnotes = true;
    PH.BFO.fnStyle = FNS_LINK;
    const QString out = Verse(PH, u"v<RF>Heb. <FI>between<Fi><Rf>"_s);
    ASSERT_NE(PH.FDct, nullptr);
    const QString id = PH.FDct->ModuleID();
    EXPECT_TRUE(id.startsWith(u"_mem_obj_"_s));
    const QString link = u"qv://"_s + id + u"?tid=1|_IGNORE_|_BIBLEVIEWPOPUP_"_s;
    EXPECT_EQ(out, u"v{\\field{\\*\\fldinst HYPERLINK \""_s + link +
                       u"\"}{\\fldrslt \\super\\cf5\\fs18\\i\\f4 1 \\b0}}"_s);
    const IURLData u = ParseQvUrl(link, nullptr, QString(), true);
    EXPECT_EQ(u->GetModuleTestID(), id);
    EXPECT_EQ(u->GetTopicID(), 1);
    // The next note is the next topic.
    EXPECT_TRUE(Verse(PH, u"w<RF>b<Rf>"_s).contains(u"?tid=2|"_s));
}

struct RangeCase {
    const char* name;
    const char16_t* tag;
    TBCVR expected;
};

// Gives the start of a range its span, the distance in verses to the end: 43 3 16 to 18 has a span
// of 2. The parameter is a copy, so the caller's value stays as it was.
TBCVR R(TBCV from, uint8_t span, TBCV to)
{
    from.setSpan(span);
    return TBCVR{from, to};
}

// The sign decides what the last number means: after - or . it is the end verse, after + or : a
// count of further verses. 43 3 35 : 3 passes 3:36 and 4:1 and ends at 4:2. With no verse left, as
// at 66 22 21, the end stays empty.
const RangeCase kRanges[] = {
    {"single verse", u"43 3 16", TBCVR{_BCV(43, 3, 16), TBCV{}}},
    {"end verse", u"43 3 16 - 18", R(_BCV(43, 3, 16), 2, _BCV(43, 3, 18))},
    {"end verse after a dot", u"43 3 16 . 18", R(_BCV(43, 3, 16), 2, _BCV(43, 3, 18))},
    {"verses on", u"43 3 16 + 2", R(_BCV(43, 3, 16), 2, _BCV(43, 3, 18))},
    {"verses on across a chapter end", u"43 3 35 : 3", R(_BCV(43, 3, 35), 3, _BCV(43, 4, 2))},
    {"verses on past the last verse", u"66 22 21 + 5", TBCVR{_BCV(66, 22, 21), TBCV{}}},
    {"numbers clamped", u"43 3 999", TBCVR{_BCV(43, 3, 255), TBCV{}}},
    {"numbers beyond 32 bits", u"43 3 99999999999", TBCVR{}},
};

class XRefRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(XRefRanges, Read)
{
    const QStringList p = QString::fromUtf16(GetParam().tag).split(u' ');
    // value() gives an empty string past the end of the list, so a tag of three parts leaves the
    // sign and the last number empty.
    EXPECT_EQ(XRefRange(p.value(0), p.value(1), p.value(2), p.value(3), p.value(4)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tags, XRefRanges, ::testing::ValuesIn(kRanges), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(XRefs, LinksOfSingleReferences)
{
    TParsingHelper PH;
    PH.BFO.xrefs = true;
    PH.BFO.xrefsStyle = XRS_LINK;
    const TBCVR r = R(_BCV(43, 3, 16), 2, _BCV(43, 3, 18));
    const QString link = u"qv://bible.*?id=43.3.16-43.3.18|_XREF_"_s + QString::number(r.fBCV.val) + u':' +
                         QString::number(r.tBCV.val) + u"|_IGNORE_"_s;
    // There is no book 70, so its tag leaves nothing behind, neither a link nor an entry in
    // XRefsInline.
    EXPECT_EQ(Verse(PH, u"a<RX 43.3.16-18>b<RX 70.1.1>"_s),
              u"a{\\field{\\*\\fldinst HYPERLINK \""_s + link + u"\"}{\\fldrslt {\\super\\cf6\\f4\\fs18 {\\i  *}}}}b"_s);
    EXPECT_EQ(PH.XRefsInline, QList<TBCV>{r.fBCV});
    const IURLData u = ParseQvUrl(link, nullptr, QString(), true);
    ASSERT_EQ(u->GetBCVRs().size(), 1);
    EXPECT_EQ(u->GetBCVRs()[0].fBCV.vi(), 16);
    EXPECT_EQ(u->GetBCVRs()[0].tBCV, _BCV(43, 3, 18));

    // A "q" attribute is the mark.
    EXPECT_TRUE(Verse(PH, u"<RX 1.1.1 q=k>"_s).contains(u"{\\i k}"_s));
    // Dropped without links.
    PH.BFO.xrefsStyle = XRS_AFTER_NO_LINKS;
    EXPECT_EQ(Verse(PH, u"a<RX 1.1.1>b"_s), u"ab"_s);
}

TEST(XRefs, ReferencesAfterTheVerse)
{
    TParsingHelper PH;
    PH.BFO.xrefs = true;
    PH.BFO.xrefsStyle = XRS_AFTER;
    const QString out = Verse(PH, u"a<RX 1.1.1>b<RX 1.2.4 q=x>"_s);
    EXPECT_TRUE(out.startsWith(u"a{\\super\\cf6\\f4\\i 1 }b{\\super\\cf6\\f4\\i x }   {\\super\\cf6\\i\\fs18 1}"_s))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"{\\super\\cf6\\i\\fs18 x}{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=1.2.4|_XREF_"_s))
        << out.toStdString();
    // The reference with a mark of its own is counted too, unlike a footnote with q, which leaves
    // FnCount alone.
    EXPECT_EQ(PH.XRefsCount, 2);
}

TEST(XRefs, MergedRunsGiveOneMark)
{
    TParsingHelper PH;
    PH.BFO.xrefs = true;
    PH.BFO.xrefsMerge = true;
    PH.BFO.xrefsNumbering = XRN_NUM_VERSE;
    // Two tags with just a blank between them form one run: a single link lists both references
    // and the blank moves behind it. The _ACTIVATEONCLICK_ part appears for two references but not
    // for the single one below.
    EXPECT_EQ(Verse(PH, u"a<RX 1.1.1> <RX 1.2.4>b"_s),
              u"a{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=1.1.1,1.2.4|_XREFMULTI_|_IGNORE_|_ACTIVATEONCLICK_\"}"
              u"{\\fldrslt\\super\\cf6\\fs18\\i\\f4  1 \\b0}} b"_s);
    EXPECT_EQ(PH.XRefsInline.size(), 2);
    EXPECT_EQ(Verse(PH, u"<RX 1.1.1 q=m>"_s),
              u"{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=1.1.1|_XREFMULTI_|_IGNORE_\"}"
              u"{\\fldrslt\\super\\cf6\\fs18\\i\\f4 m \\b0}}"_s);
    const IURLsData links = ParseQvURLs(u"qv://bible.*?id=1.1.1,1.2.4|_XREFMULTI_"_s, nullptr, QString(), true);
    ASSERT_FALSE(links.isEmpty());
    EXPECT_EQ(links[0]->GetBCVRs().size(), 2);
}

TEST(XRefs, GeneratedMarks)
{
    TParsingHelper PH;
    PH.BFO.xrefsNumbering = XRN_ALPHA_VERSE;
    QStringList marks;
    // 53 marks just reach ba: 26 single letters, then aa to az as marks 27 to 52.
    for (int i = 0; i < 53; ++i)
        marks << PH.XRefsGetNextIndexQuote();
    EXPECT_EQ(marks[0], u"a"_s);
    EXPECT_EQ(marks[25], u"z"_s);
    EXPECT_EQ(marks[26], u"aa"_s);
    EXPECT_EQ(marks[27], u"ab"_s);
    EXPECT_EQ(marks[52], u"ba"_s);
    // Per verse: a new verse starts again; per chapter it runs on.
    PH.VerseReset();
    EXPECT_EQ(PH.XRefsGetNextIndexQuote(), u"a"_s);
    PH.BFO.xrefsNumbering = XRN_NUM_CHAPTER;
    PH.VerseReset();
    EXPECT_EQ(PH.XRefsGetNextIndexQuote(), u"2"_s);
    PH.BFO.xrefsNumbering = XRN_DEFAULT;
    EXPECT_EQ(PH.XRefsGetNextIndexQuote(), u"*"_s);
    // Far past "zz" the characters after "z" are kept from becoming RTF.
    PH.BFO.xrefsNumbering = XRN_ALPHA_CHAPTER;
    // 26 single letters and 26 * 26 pairs make 702 marks, the last of them zz. The next begins
    // with the character after z, an opening brace, which would start a group in RTF.
    PH.XRefsCount = 26 * 27;
    EXPECT_EQ(PH.XRefsGetNextIndexQuote(), u"\\{a"_s);
}

}  // namespace
