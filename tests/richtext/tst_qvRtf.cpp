/*
 * Checks the RTF reader and writer against the rich document model in three ways. RTF snippets are
 * read and compared with a short text form of the result. Documents built through the model's
 * append calls are written, read back and written again. Limits on text, depth, table cells and
 * picture memory are tested with inputs made to pass them. Most tests run on Describe, which turns
 * a part into one string, so a difference in structure, look, tag or checkpoint shows up as a
 * string difference. Two further tests exchange documents with LibreOffice and are skipped where
 * it is not installed.
 */
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"
#include "qvTextFormats.h"

#include <QRandomGenerator>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSet>
#include <QTextBlock>
#include <QTextTable>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// A compact description of a document, formatting included: items as in the
// model tests, a paragraph's properties in {} after P, a text run's look in
// [] (only what differs from 10 pt plain text), picture and rule sizes,
// merged cells, names and tags.
QString Describe(const TRichPart& part)
{
    // The detail level is fixed here so that the expected strings and both sides of a round trip
    // are described alike. A property that this level does not print cannot make such a comparison
    // fail, which is why the round-trip test also compares the written bytes.
    return qvtest::Describe(part, qvtest::TRichDetail::Looks);
}

// Reads into a new document each time, so styles, pictures and the memory they use never carry
// over from one call to the next. Tests that need two reads into one document call TRtfReader
// themselves. The report is assigned as a whole, so one variable can serve several calls without
// counts left from the call before.
QString Read(const QByteArray& rtf, TRtfReadReport* report = nullptr, const TRtfReadOptions& opt = {})
{
    TRichDoc doc;
    const TRtfReadReport r = TRtfReader(opt).read(rtf, doc);
    if (report)
        *report = r;
    return Describe(doc.root());
}

// Returns two hex digits for each byte of the PNG file. Callers therefore halve the length, or use
// fromHex, when they need the size or the bytes of the picture as the reader sees them.
QByteArray PngHex(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png.toHex();
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised case, so
// every other character becomes an underscore. Two case names in one table must still differ after
// that: "a b" and "a-b" would both give a_b and be refused as duplicates.
std::string TestName(const char* name)
{
    // The cast below matters because std::isalnum is undefined for negative values, and a plain
    // char above 127 is negative where char is signed.
    std::string n;
    for (const char* p = name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// ---- the reader, case by case ----

struct ReadCase {
    // Becomes part of the test's name through TestName, so it has to be unique within its table.
    const char* name;
    // Raw input, not necessarily a whole document: a case may leave out the header, leave groups
    // open or hold surplus braces.
    QByteArray rtf;
    // UTF-8 text in the form Describe gives. P starts a paragraph, L a line and + a further run on
    // the same line. In T[...] a single slash parts cells and a double one rows. @name:tag is a
    // checkpoint, and #tag follows the item it belongs to. Thus "a\par b" gives P"a" P"b", while
    // "a\line b" gives P"a" L"b".
    const char* expected;
};

// Holds no state of its own. Each case gets its own document inside Read, so the order in which
// cases run does not matter.
class RtfRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RtfRead, Reads)
{
    // The input is printed with a failure, because the case name alone does not show which control
    // words were read.
    EXPECT_EQ(Read(GetParam().rtf), QString::fromUtf8(GetParam().expected)) << GetParam().rtf.toStdString();
}

// The outer group is left open on purpose: a case appends its text and the closing brace. Since
// \deff0 picks font 0, text after this header is described with f=Arial even without a font word.
// The colour table starts with a bare semicolon, which makes entry 0 the automatic colour, so \cf1
// is red and \cf2 blue. It must stay above the table of cases, which builds its inputs from it
// during static initialisation.
const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset161 Gentium;}"
                         "{\\f2\\fcharset177 Cardo;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";

// Lengths in RTF are twips, 15 to a pixel here: \li720 gives li=48, \fi-360 gives fi=-24 and
// \brdrw60 gives hr4. Font sizes are half points, so \fs28 is 14 pt. The digit after lh is Qt's
// line height type: \sl360\slmult1 is 360/240 of a line, so lh1=150; \sl-300 is an exact height,
// lh2=20; a positive \sl300 with \slmult0 is a minimum, lh3=20. Metafile sizes \picw and \pich are
// hundredths of a millimetre, so 2540 is one inch or 96 pixels.
const ReadCase kReadCases[] = {
    // text and characters
    {"plain document", kHead + "Hello\\par}", "P\"Hello\"[f=Arial]"},
    {"headerless fragment", "Hello {\\b world}", "P\"Hello \" +\"world\"[b]"},
    {"default size is 10 pt, fs in half points", "a{\\fs28 b}{\\fs0 c}", "P\"a\" +\"b\"[fs=14] +\"c\""},
    {"missing closing braces", "{\\rtf1 {\\b bold {\\i both", "P\"bold \"[b] +\"both\"[b i]"},
    {"surplus closing braces", "a}}}b", "P\"ab\""},
    {"truncated in a control word", "{\\rtf1 abc\\i", "P\"abc\""},
    {"truncated in an escape", "{\\rtf1 abc\\'4", "P\"abc4\""},
    {"broken escape is dropped", "a\\'zzb", "P\"azzb\""},
    {"escaped braces and backslash", "a\\{b\\}c\\\\d", "P\"a{b}c\\d\""},
    {"special characters", "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_\\tab x",
     "P\"\u2014\u2013\u2022\u2018\u2019\u201c\u201d\u00a0\u2011\tx\""},
    {"unicode with replacement", "\\u1488?\\u1489?", "P\"\u05d0\u05d1\""},
    {"uc0 has no replacement", "\\uc0\\u1488\\u1489 x", "P\"\u05d0\u05d1x\""},
    {"uc2 skips two characters and escapes", "\\uc2\\u1488\\'e0\\'e0x", "P\"\u05d0x\""},
    {"negative values and surrogate pairs", "\\u-10179?\\u-8704?\\u-4?", "P\"\U0001F600\uFFFD\""},
    {"huge uc skips to the end of the group", "{\\uc2147483647\\u65 abc\\b def}ghi", "P\"Aghi\""},
    {"control words count as skipped characters", "\\u65\\'41\\u66\\b x", "P\"ABx\""},
    {"code page of the document", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "P\"\u041f\u0440\u0438\""},
    {"code page of the font", kHead + "\\f1 \\'e1\\'e2 \\f2 \\'f9}",
     "P\"\u03b1\u03b2 \"[f=Gentium cs=161] +\"\u05e9\"[f=Cardo cs=177]"},
    {"code page given by cpg", "{\\rtf1{\\fonttbl{\\f0\\cpg1251 X;}}\\f0 \\'cf}", "P\"\u041f\"[f=X]"},
    {"double-byte code page", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'83\\'41}", "P\"\u3042\u30a2\""},
    {"font names in their code page",
     "{\\rtf1{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}\\f0 x}", "P\"x\"[f=\u0410\u0440\u0438\u0430\u043b cs=204]"},
    {"colours, highlight and shading", kHead + "{\\cf1 r}{\\cf2\\highlight1 b}{\\chcbpat2 s}{\\cf9 out}}",
     "P\"r\"[f=Arial fg=#ff0000] +\"b\"[f=Arial fg=#0000ff bg=#ff0000] +\"s\"[f=Arial bg=#0000ff] +\"out\"[f=Arial]"},
    {"underline kinds",
     "{\\ul a}{\\uld b}{\\uldash c}{\\uldb d}{\\ulth e}{\\ulthdash f}{\\ulwave g}{\\ul\\ulnone h}{\\ul0 i}",
     "P\"a\"[u] +\"b\"[uDotted] +\"c\"[uDash] +\"d\"[uDouble] +\"e\"[uThick] +\"f\"[uThickDash] +\"g\"[uWave] +\"hi\""},
    {"underline colour", kHead + "{\\ul\\ulc2 a}}", "P\"a\"[f=Arial u ulc=#0000ff]"},
    {"strike, super, sub, protect, rtl", "{\\strike a}{\\super b}{\\sub c}{\\protect d}{\\rtlch e}",
     "P\"a\"[s] +\"b\"[sup] +\"c\"[sub] +\"d\"[prot] +\"e\"[rtl]"},
    {"one blank ends a control word, a second one is text",
     "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}}\\f0 word\\f1  H7225\\f0 next\\f1\\super  x}",
     "P\"word\"[f=A] +\" H7225\"[f=B] +\"next\"[f=A] +\" x\"[f=B sup]"},
    {"plain resets the character formatting", "{\\b\\i\\fs30 a\\plain b}", "P\"a\"[fs=15 b i] +\"b\""},
    {"hidden text is not read", "a{\\v hidden}b", "P\"ab\""},
    // paragraphs
    {"paragraph properties", "\\li720\\ri360\\fi-360\\sb120\\sa60\\qc a\\par\\pard b",
     "P{qc li=48 ri=24 fi=-24 sb=8 sa=4}\"a\" P\"b\""},
    {"alignment kinds", "\\ql a\\par\\qr b\\par\\qj c\\par", "P{ql}\"a\" P{qr}\"b\" P{qj}\"c\""},
    {"right to left", "\\rtlpar\\qr \\u1488?\\par\\pard\\ltrpar x", "P{qr rtl}\"\u05d0\" P{ltr}\"x\""},
    {"line spacing", "\\sl360\\slmult1 a\\par\\pard\\sl-300 b\\par\\pard\\sl300\\slmult0 c",
     "P{lh1=150}\"a\" P{lh2=20}\"b\" P{lh3=20}\"c\""},
    {"paragraph shading", kHead + "\\cbpat1 a}", "P{bg=#ff0000}\"a\"[f=Arial]"},
    {"properties at the paragraph end count", "a\\qc\\par", "P{qc}\"a\""},
    {"empty paragraphs", "\\par\\par x\\par\\par", "P\"\" P\"\" P\"x\" P\"\""},
    {"line breaks", "a\\line b\\line\\line c\\line", "P\"a\" L\"b\" L\"\" L\"c\" L\"\""},
    {"a backslash before a line end is a paragraph", "a\\\nb", "P\"a\" P\"b\""},
    {"break: an empty paragraph with a bottom border", "a\\par\\pard\\brdrb\\brdrs\\brdrw60 \\par\\pard b",
     "P\"a\" hr4 P\"b\""},
    {"a bordered paragraph with text is text", "\\brdrb\\brdrs a\\par", "P\"a\""},
    // destinations
    {"unknown starred destinations are skipped", "a{\\*\\unknown secret{\\b deep}}b", "P\"ab\""},
    {"destinations that are not shown",
     "a{\\header h}{\\footer f}{\\info{\\title t}}{\\stylesheet{\\s1 x;}}b", "P\"ab\""},
    {"list text is shown", "{\\listtext\\'b7\\tab}item", "P\"\u00b7\titem\""},
    {"hyperlink", "{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=43.3.16|_NOLINK_\"}{\\fldrslt {\\cf0 John 3:16}}}",
     "P\"John 3:16\"[link]#qv://bible.*?id=43.3.16|_NOLINK_"},
    {"hyperlink instruction in pieces", "{\\field{\\*\\fldinst {HYPERLINK }{\"cmd:view\"}}{\\fldrslt x}}",
     "P\"x\"[link]#cmd:view"},
    {"hyperlink with anchor only", "{\\field{\\*\\fldinst HYPERLINK \\\\l \"sec2\"}{\\fldrslt x}}",
     "P\"x\"[link]##sec2"},
    {"hyperlink with url and switches", "{\\field{\\*\\fldinst HYPERLINK \"http://a\" \\\\o \"tip\" \\\\l \"b\"}{\\fldrslt x}}",
     "P\"x\"[link]#http://a#b"},
    {"hyperlink quotes and backslashes", "{\\field{\\*\\fldinst HYPERLINK \"a\\\\\\\\b\\\\\"c\"}{\\fldrslt x}}",
     "P\"x\"[link]#a\\b\"c"},
    {"hyperlink unquoted, anchor quote left open", "{\\field{\\*\\fldinst HYPERLINK qv://u?t=1 \\\\l \"open end}{\\fldrslt x}}",
     "P\"x\"[link]#qv://u?t=1#open end"},
    {"hyperlink escape last in its quotes", "{\\field{\\*\\fldinst HYPERLINK \"a\\\\\\\\\" \"b\"}{\\fldrslt x}}",
     "P\"x\"[link]#a\\"},
    {"other fields give their result only",
     "{\\field{\\*\\fldinst INCLUDETEXT \"/etc/passwd\"}{\\fldrslt old text}}"
     "{\\field{\\*\\fldinst INCLUDEPICTURE \"http://x/y.png\" \\\\d}{\\fldrslt }}",
     "P\"old text\""},
    {"field without result", "a{\\field{\\*\\fldinst HYPERLINK \"x\"}}b", "P\"ab\""},
    {"objects give only their result", "a{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0102ff}{\\result shown}}b",
     "P\"ashownb\""},
    {"shapes give only their result", "a{\\shp{\\*\\shpinst{\\sp{\\sn x}{\\sv y}}}{\\shprslt r}}b", "P\"arb\""},
    {"unicode destination", "{\\upr{ansi}{\\*\\ud{uni}}}", "P\"uni\""},
    {"bookmark is a checkpoint", "a\\par{\\*\\bkmkstart intro}b{\\*\\bkmkend intro}", "P\"a\" @intro: P\"b\""},
    // our own destinations
    {"tags and checkpoints",
     "{\\*\\qvtag t1}a{\\*\\qvcp{\\*\\qvname n}{\\*\\qvtag ct}}b\\plain c\\par{\\*\\qvcp{\\*\\qvtag end}}",
     "P\"a\"#t1 @n:ct +\"b\"#t1 +\"c\" @:end"},
    {"checkpoint on an empty paragraph", "{\\*\\qvcp{\\*\\qvname e}}\\par", "@e: P\"\""},
    {"our destinations inside other ones are ignored", "{\\*\\qvtag {\\*\\qvcp}x}y", "P\"y\"#x"},
    // tables
    {"simple table", "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard after",
     "T[P\"a\"/P\"b\"] P\"after\""},
    {"two rows, empty cells", "\\trowd\\cellx1000\\cellx2000\\intbl\\cell x\\cell\\row\\intbl\\cell\\cell\\row",
     "T[P\"\"/P\"x\"//P\"\"/P\"\"]"},
    {"cell with several paragraphs", "\\trowd\\cellx1000\\intbl a\\par b\\par\\cell\\row",
     "T[P\"a\" P\"b\" P\"\"]"},
    {"row properties at the end", "\\intbl a\\cell b\\cell\\trowd\\cellx500\\cellx900\\row", "T[P\"a\"/P\"b\"]"},
    {"text before the row end without a cell end", "\\trowd\\cellx500\\intbl a\\row", "T[P\"a\"]"},
    {"nested table",
     "\\trowd\\cellx3000\\cellx6000\\pard\\intbl outer\\par"
     "\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
     "{\\nonesttables\\par}\\pard\\intbl\\itap1 tail\\cell second\\cell\\row\\pard end",
     "T[P\"outer\" T[P\"in1\"/P\"in2\"] P\"tail\"/P\"second\"] P\"end\""},
    {"nested table ends its cell", "\\pard\\intbl\\itap2 x\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}"
     "\\pard\\intbl\\itap1\\cell\\row",
     "T[T[P\"x\"]]"},
    {"kept empty paragraph after a nested table",
     "\\pard\\intbl\\itap2 x\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}"
     "\\pard\\intbl\\itap1{\\*\\qvpar}\\cell\\row",
     "T[T[P\"x\"] P\"\"]"},
    {"horizontal merge", "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl wide\\cell\\cell c\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl 1\\cell 2\\cell 3\\cell\\row",
     "T[<1x2>P\"wide\"/P\"c\"//P\"1\"/P\"2\"/P\"3\"]"},
    {"columns from cell edges", "\\trowd\\cellx2000\\intbl whole\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row",
     "T[<1x2>P\"whole\"//P\"a\"/P\"b\"]"},
    {"vertical merge", "\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl tall\\cell a\\cell\\row"
     "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell b\\cell\\row",
     "T[<2x1>P\"tall\"/P\"a\"//P\"b\"]"},
    {"rows of different lengths without edges", "\\intbl a\\cell\\row\\intbl b\\cell c\\cell\\row",
     "T[P\"a\"/P\"\"//P\"b\"/P\"c\"]"},
    {"table props", "\\trowd\\cellx500\\pard\\intbl{\\*\\qvtbl{\\*\\qvname bible_view_table}{\\*\\qvtag tt}"
     "{\\*\\qvcp{\\*\\qvname c}}}x\\cell\\row",
     "@c: T[P\"x\"]!bible_view_table#tt"},
    // pictures
    {"emf picture is a placeholder of its size", "{\\pict\\emfblip\\picwgoal600\\pichgoal300 0102}",
     "pic40x20"},
    {"unknown picture data", "{\\pict\\wmetafile8\\picw2540\\pich1270 zz}", "pic96x48"},
    {"broken png is a placeholder", "a{\\pict\\pngblip 89504e47}b", "P\"a\" pic176x56 +\"b\""},
};

// The last argument names each test after its case instead of its index, so inserting a case in
// the middle does not rename the ones behind it.
INSTANTIATE_TEST_SUITE_P(Cases, RtfRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(RtfReader, JpegPicture)
{
    // JPEG loses detail, so the colour read back need not be the one filled in. Only the size is
    // compared. The group gives no goal size, and the picture is then shown at its own 9 x 6
    // pixels.
    QImage img(9, 6, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&b, "JPEG"));
    EXPECT_EQ(Read("{\\pict\\jpegblip " + jpeg.toHex() + "}"), "pic9x6");
}

TEST(RtfReader, PngPicturesInHexAndBinary)
{
    // The same picture comes as hex digits and a second, smaller one as raw bytes, so the expected
    // sizes tell which of the two was decoded.
    const QByteArray hex = PngHex(5, 4, Qt::red);
    // Raw PNG bytes may contain braces, backslashes and zeros. After \bin the reader has to take
    // them by count and not look for tokens in them.
    const QByteArray bin = QByteArray::fromHex(PngHex(3, 2, Qt::blue));
    // The first picture's goal is 75 x 60 twips, which is 5 x 4 pixels and so its own size; no
    // display size is described. The second has a byte count, one blank that ends the control
    // word, and exactly that many raw bytes. The third has a goal of 300 twips, 20 pixels, scaled
    // by 50 percent to 10, hence the =10x10.
    const QByteArray rtf = "{\\rtf1 a{\\*\\qvname pic1}{\\*\\qvtag autosize=1}{\\pict\\pngblip\\picwgoal75\\pichgoal60 " +
                           hex + "}{\\pict\\pngblip\\bin" + QByteArray::number(bin.size()) + " " + bin +
                           "}{\\pict\\pngblip\\picwgoal300\\pichgoal300\\picscalex50\\picscaley50 " + hex + "}}";
    // The name and the tag are given once before the first picture and hold for all three, because
    // they stay in force until the group around them ends or they are set again.
    EXPECT_EQ(Read(rtf), "P\"a\" pic5x4!pic1#autosize=1 pic3x2!pic1#autosize=1 pic5x4=10x10!pic1#autosize=1");
}

// The options verse insertion uses: the items read into the part get a tag
// made of their own (cells of tables read keep theirs), and paragraphs are
// not matched to the fixed styles below firstParaStyle.
TEST(RtfReader, ItemTagAndFirstParagraphStyleOptions)
{
    TRichDoc doc;
    // This item stands at index 0 and was not read from RTF. It shows that the tag function is
    // applied to what the read adds and not to the whole part.
    doc.appendText(doc.root(), "old", 0);
    const int fixedPara = doc.styles().addParaStyle({});  // the look a plain RTF paragraph has
    TRtfReadOptions opt;
    // Puts a prefix in front, so a tag "t" in the RTF becomes "v|t". The prefix makes a tag that
    // went through the function easy to tell from one that did not.
    opt.itemTag = [](const QString& tag) { return QStringLiteral("v|") + tag; };
    // One past the style just added, so the only style with the plain look lies below the limit. A
    // reader that ignored the option would find fixedPara and reuse it, and the check on paraNo
    // below would fail.
    opt.firstParaStyle = fixedPara + 1;
    // The leading \par ends an empty paragraph first, so the tagged text starts a paragraph of its
    // own instead of running on from "old". The table row at the end carries a tag inside its
    // cell.
    TRtfReader(opt).read(
        QByteArray("{\\rtf1 \\par {\\*\\qvtag t}a b\\par\\trowd\\cellx1000 {\\*\\qvtag c}in\\cell\\row}"), doc);
    const QList<TRichItem> items = doc.root().items();
    // An assertion that stops the test, since the next line indexes the list. The old text, the
    // tagged text and the table make at least three items.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0].tag(), QString()) << "items read before keep their tags";
    // The checks below sit inside a loop and under conditions. Without these flags the test would
    // also pass when the tagged text or the cell text was not there at all.
    bool sawTagged = false, sawCell = false;
    for (const TRichItem& it : items) {
        if (it.isText() && it.text() == QStringLiteral("a b")) {
            EXPECT_EQ(it.tag(), QStringLiteral("v|t"));
            // Style numbers grow as styles are added, so a greater number means a style made after
            // the fixed one.
            EXPECT_GT(it.paraNo(), fixedPara) << "a paragraph of the plain look gets a style of its own";
            sawTagged = true;
        }
        if (it.kind() != TRichItemKind::Table)
            continue;
        // Items of the root part do not include what stands in cells, so the table's cells are
        // gone through one by one.
        for (const TRichPart& cell : it.cells()) {
            for (const TRichItem& inner : cell.items()) {
                if (inner.isText() && !inner.text().isEmpty()) {
                    EXPECT_EQ(inner.tag(), QStringLiteral("c")) << "cells keep their tags";
                    sawCell = true;
                }
            }
        }
    }
    EXPECT_TRUE(sawTagged);
    EXPECT_TRUE(sawCell);
}

// A reader that can show only so much text: reading ends at the end of
// the paragraph that passes the bound (or a quarter further on inside a
// paragraph that never ends), and the report says the rest was not read.
TEST(RtfReader, MaxTextCharsEndsTheReadingAtAParagraphEnd)
{
    using namespace Qt::StringLiterals;
    // One hundred paragraphs with three-digit numbers from 100 to 199 keep every paragraph at 10 +
    // 3 = 13 characters, 1300 in all. The limits in the cases below are worked out from that.
    QByteArray paras = "{\\rtf1 ";
    for (int i = 0; i < 100; ++i)
        paras += "paragraph " + QByteArray::number(100 + i) + "\\par ";  // 13 characters each
    paras += "}";
    // A single paragraph with no end before the document's own, for the second way of stopping.
    const QByteArray oneLong = "{\\rtf1 " + QByteArray(10000, 'x') + "}";
    const struct {
        const char* name;
        QByteArray rtf;
        // 0 means no limit. With 100, seven paragraphs make 91 characters and the eighth passes
        // the limit, so reading stops at its end with 8 x 13 = 104. With 1000 and no paragraph end
        // to wait for, up to a quarter more may be read, which is 1250 and lies below the 1300
        // allowed.
        qint64 max;
        bool cut;
        // Both ends of the range, inclusive. They are equal where paragraph ends decide the result
        // and apart where the stop only has to fall within a stretch of text.
        int minChars, maxChars;
    } cases[] = {
        {"no bound", paras, 0, false, 1300, 1300},
        {"bound beyond the text", paras, 5000, false, 1300, 1300},
        {"bound inside the 8th paragraph", paras, 100, true, 104, 104},
        {"one paragraph that never ends", oneLong, 1000, true, 1000, 1300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfReadOptions opt;
        opt.maxTextChars = c.max;
        TRichDoc doc;
        const TRtfReadReport r = TRtfReader(opt).read(c.rtf, doc);
        EXPECT_EQ(r.cut, c.cut);
        // Stopping at the limit and being cancelled are separate outcomes, and a caller can tell
        // them apart by these two flags.
        EXPECT_FALSE(r.cancelled);
        QString text = doc.toPlainText();
        // toPlainText puts a line feed between paragraphs. Those are not characters of the RTF
        // text and would shift the counts: 104 characters in eight paragraphs would come out as at
        // least 111.
        text.remove(u'\n');
        EXPECT_GE(text.size(), c.minChars);
        EXPECT_LE(text.size(), c.maxChars);
        // Picks the cases made of numbered paragraphs by comparing contents. For them the text
        // must still begin with the first two, so that what is missing is missing from the end.
        if (c.rtf == paras) {
            EXPECT_TRUE(text.startsWith(u"paragraph 100paragraph 101"_s)) << text.left(40).toStdString();
        }
    }
}

// A cancel from another thread ends the reading where it looks next and
// adds nothing to the document.
TEST(RtfReader, ACancelledReadingAddsNothing)
{
    // Long enough that the reader comes to a point where it looks at the flag well before the end
    // of the input.
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 20000; ++i)
        rtf += "{\\b word} word\\par ";
    rtf += "}";
    // Set before the reading starts, so no second thread is needed and the result does not depend
    // on timing. The options hold only a pointer to it, so the flag has to live as long as any
    // read that uses them.
    std::atomic<bool> cancel{true};
    TRtfReadOptions opt;
    opt.cancel = &cancel;
    TRichDoc doc;
    const TRtfReadReport r = TRtfReader(opt).read(rtf, doc);
    EXPECT_TRUE(r.cancelled);
    // A cancelled read must leave the document as it was, not with the paragraphs that had been
    // read up to then.
    EXPECT_TRUE(doc.toPlainText().isEmpty());
    // The same options are used again, and through the pointer the cleared flag is seen. The
    // second read also shows that the cancelled one left the document usable.
    cancel = false;
    const TRtfReadReport again = TRtfReader(opt).read(rtf, doc);
    EXPECT_FALSE(again.cancelled);
    EXPECT_GE(doc.blockCount(), 20000);
}

TEST(RtfReader, BinaryDataCannotFakeBraces)
{
    // The length is given by hand and must match the \bin7 below: two closing braces, an opening
    // one, a backslash, b, a blank and x. Read as RTF, these bytes would close two groups and open
    // a bold one.
    const QByteArray data("}}{\\b x", 7);
    // The data stands once in a skipped destination and once in a picture, since both have to
    // honour the byte count. Were the braces taken as tokens, the document would end early and "b"
    // or "c" would be lost.
    const QByteArray rtf = "{\\rtf1 a{\\*\\skipme\\bin7 " + data + "}b{\\pict\\pngblip\\bin7 " + data + "}c}";
    EXPECT_EQ(Read(rtf), "P\"ab\" pic176x56 +\"c\"");  // the picture's bytes do not decode
}

TEST(RtfReader, PictureBudgetIsBounded)
{
    TRtfReadOptions opt;
    const QByteArray small = PngHex(2, 2, Qt::red);
    // Half the hex length is the size of the PNG in bytes. Ten more leaves room for one picture
    // but not for two, as a PNG is longer than ten bytes.
    opt.maxPictureBytes = small.size() / 2 + 10;
    TRtfReadReport report;
    const QString got = Read("{\\pict\\pngblip " + small + "}{\\pict\\pngblip " + small + "}", &report, opt);
    // A picture past this budget is left out altogether. That differs from pictures past the image
    // memory bound, which still show as a placeholder.
    EXPECT_EQ(got, "pic2x2");
    EXPECT_EQ(report.picturesDropped, 1);
}

TEST(RtfReader, PicturesOverTheAllocationLimitAreNotDecoded)
{
    // One bit per pixel and a single colour keep the PNG file small although it stands for 36
    // million pixels. What counts is the memory needed to decode it, not the length of the input.
    QImage img(6000, 6000, QImage::Format_Mono);
    img.fill(0);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&b, "PNG"));
    TRtfReadOptions opt;
    // Qt reckons at least 32 bits per pixel when it checks this limit, so 6000 x 6000 pixels count
    // as about 137 MB and decoding is refused at 16.
    opt.imageAllocationLimitMB = 16;
    TRtfReadReport report;
    // The placeholder takes the picture's size but with each side held at 2048, so a refused
    // picture does not itself need the memory that the limit was meant to save.
    EXPECT_EQ(Read("a{\\pict\\pngblip " + png.toHex() + "}", &report, opt), "P\"a\" pic2048x2048");
    EXPECT_EQ(report.placeholderPictures, 1);
}

// The pictures a document shows and the memory their images take, an image
// shared by several pictures counted once.
struct PictureMemory {
    // Pictures shown, so an image used twice counts twice here and once in bytes.
    int pictures = 0;
    qint64 bytes = 0;
};

// Goes through every text block, which in a QTextDocument includes the blocks inside table cells,
// and looks up the image each picture names. It works on the Qt document directly and so measures
// what is really held, whatever the reader's report says.
PictureMemory PicturesOf(const TRichDoc& doc)
{
    PictureMemory use;
    QSet<qint64> seen;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            // Neighbouring pictures with the same format can form one fragment. Each picture is
            // one character in the document, so the length of the fragment is the number of
            // pictures in it.
            use.pictures += it.fragment().length();
            const QImage img =
                doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
            // Copies of a QImage that share their pixels have the same cacheKey. Many pictures
            // that show the one shared placeholder therefore add its bytes only once.
            if (!seen.contains(img.cacheKey())) {
                seen.insert(img.cacheKey());
                use.bytes += img.sizeInBytes();
            }
        }
    }
    return use;
}

// Metafile groups cost nothing to write but each used to become a picture
// of up to 2048 x 2048 pixels: a few kilobytes of RTF took gigabytes.
// Placeholders and decoded pictures of one document share one bound;
// pictures past it become one small placeholder.
TEST(RtfReader, PicturesOfADocumentStayWithinOneMemoryBound)
{
    // 100000 hundredths of a millimetre is nearly 3800 pixels, so this placeholder is held at the
    // largest side of 2048. At four bytes a pixel that is 16 MB for a group of a few dozen
    // characters.
    const QByteArray bigMetafile = "{\\pict\\wmetafile8\\picw100000\\pich100000 0102}";
    // 7680 twips are 512 pixels, which is 1 MB at four bytes a pixel. Two hundred of them would
    // need 200 MB against a bound of 16.
    const QByteArray metafile512 = "{\\pict\\wmetafile8\\picwgoal7680\\pichgoal7680 0102}";
    // Decodes to 4 MB, so about four of the fifty fit into 16 MB. The input is a plain red square
    // and stays small.
    const QByteArray png1024 = "{\\pict\\pngblip " + PngHex(1024, 1024, Qt::red) + "}";
    constexpr qint64 MB = 1024 * 1024;
    const struct {
        const char* what;
        QByteArray group;
        int count;
        qint64 bound;  // 0: the default
    } cases[] = {
        {"largest metafiles, default bound", bigMetafile, 20, 0},
        {"200 metafiles", metafile512, 200, 16 * MB},
        {"PNG pictures count too", png1024, 50, 16 * MB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRtfReadOptions opt;
        // Only set when the case names a bound. With 0 the default of the options stays in force,
        // and the checks below read it back from the same field.
        if (c.bound > 0)
            opt.maxImageMemory = c.bound;
        TRichDoc doc;
        const TRtfReadReport report = TRtfReader(opt).read("{\\rtf1 " + c.group.repeated(c.count) + "}", doc);
        const PictureMemory use = PicturesOf(doc);
        // Going past the bound may change how a picture looks but not how many there are, or text
        // and pictures would shift against each other.
        EXPECT_EQ(use.pictures, c.count) << "every picture is still shown";
        // Besides the one small placeholder that every picture past the
        // bound shares.
        EXPECT_LE(use.bytes, opt.maxImageMemory + RtfPlaceholderPicture().sizeInBytes());
        // Together with the next check this makes sure that the case crosses the bound: some
        // pictures came after it and some before. Without it a bound that was never reached, or
        // one that refused everything, would pass too.
        EXPECT_GT(report.picturesOverMemoryBound, 0);
        EXPECT_LT(report.picturesOverMemoryBound, c.count);
    }
}

// The bound belongs to the document, not to one read: a chapter loads its
// verses one by one. Clearing the document frees its pictures.
TEST(RtfReader, TheMemoryBoundSpansEveryReadIntoADocument)
{
    const QByteArray png = "{\\rtf1{\\pict\\pngblip " + PngHex(1024, 1024, Qt::red) + "}}";
    TRtfReadOptions opt;
    opt.maxImageMemory = 6 * 1024 * 1024;  // one decoded picture of 4 MB, not two
    TRichDoc doc;
    TRtfReadReport report = TRtfReader(opt).read(png, doc);
    // First read: 4 MB used of 6, so the picture is drawn.
    EXPECT_EQ(report.picturesOverMemoryBound, 0);
    report = TRtfReader(opt).read(png, doc);
    // Second read into the same document: 4 more would make 8 MB, so it counts as over the bound
    // although the reader object and its options are fresh. The amount used must therefore be tied
    // to the document.
    EXPECT_EQ(report.picturesOverMemoryBound, 1);
    EXPECT_LE(PicturesOf(doc).bytes, opt.maxImageMemory);

    // After clearing, the count has to start from nothing again. If it did not, a view that is
    // cleared and filled again would sooner or later show placeholders only.
    doc.clear();
    report = TRtfReader(opt).read(png, doc);
    EXPECT_EQ(report.picturesOverMemoryBound, 0);
    EXPECT_EQ(Describe(doc.root()), "pic1024x1024");
}

TEST(RtfReader, DeepNestingIsSkippedNotRecursed)
{
    // A reader that called itself for each group would need 100000 nested calls here and could run
    // out of stack.
    const int depth = 100000;
    QByteArray rtf = "{\\rtf1 a";
    rtf += QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + "b}";
    TRtfReadReport report;
    EXPECT_EQ(Read(rtf, &report), "P\"ab\"");
    // Counts the place where the limit was passed, not each group below it. Braces inside the
    // skipped stretch must still be matched, since otherwise "b" would be lost and unclosedGroups
    // would not be 0.
    EXPECT_EQ(report.groupsTooDeep, 1);
    EXPECT_EQ(report.unclosedGroups, 0);
}

TEST(RtfReader, DepthBoundKeepsShallowGroups)
{
    TRtfReadOptions opt;
    // In the input below a, b and c stand at depths 1, 2 and 3 and are kept, while d at depth 4 is
    // skipped. Reading goes on with e once that group closes, which gives abcefg.
    opt.maxGroupDepth = 3;
    EXPECT_EQ(Read("{a{b{c{d}e}f}g}", nullptr, opt), "P\"abcefg\"");
}

TEST(RtfReader, TablesStopGrowingAtTheirBound)
{
    TRtfReadOptions opt;
    // Two rows of two cells need four, one more than allowed.
    opt.maxTableCells = 3;
    TRtfReadReport report;
    const QString got = Read("\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row", &report, opt);
    // The row that passes the limit keeps its text: d becomes a second paragraph in the cell of c
    // instead of getting a cell of its own. The empty last cell is there because a Qt table is a
    // full grid.
    EXPECT_EQ(got, "T[P\"a\"/P\"b\"//P\"c\" P\"d\"/P\"\"]");
    EXPECT_GT(report.tableCellsDropped, 0);
}

TEST(RtfReader, Report)
{
    TRtfReadReport r;
    // One object, one field that is not a link and one metafile, each meant to raise one counter.
    // The document group and the bold group are left open, which makes two unclosed groups.
    Read("{\\rtf1{\\object{\\*\\objdata 00}}{\\field{\\*\\fldinst DDEAUTO x}{\\fldrslt y}}{\\pict\\emfblip 00}{\\b", &r);
    EXPECT_TRUE(r.header);
    EXPECT_EQ(r.unclosedGroups, 2);
    EXPECT_EQ(r.objectsRefused, 1);
    EXPECT_EQ(r.fieldsFlattened, 1);
    EXPECT_EQ(r.placeholderPictures, 1);
    // The same variable again. The header flag must come from this read and not remain true from
    // the last one.
    Read("no header", &r);
    EXPECT_FALSE(r.header);
}

// Regression: a topic whose RTF could not be read whole (cut short, nested
// past the depth bound, binary junk read as RTF) came out as a partial
// document with nothing to tell it from a whole one, and a store of that
// document replaced the stored bytes for good. The report now says so.
TEST(RtfReader, TheReportTellsWhetherTheInputWasReadWhole)
{
    QByteArray junk(64 * 1024, 0);  // random bytes, the same in every run
    // fillRange takes a count of 32-bit values, hence the division by four; the length is a
    // multiple of four, so no byte is left at zero by the call. The fixed seed makes a failure
    // repeatable.
    QRandomGenerator(102).fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
    const QByteArray png = QByteArray::fromHex(PngHex(2, 2, Qt::red));
    const struct {
        const char* name;
        QByteArray rtf;
        // What readWhole must answer. One missing brace of the document group itself is still
        // whole, but any other group left open is not. Blanks and zeros after the end do no harm,
        // while a zero or other binary byte among the text does. The last case passes its length
        // of 11 by hand, because a plain C string would end at the zero inside it.
        bool whole;
    } cases[] = {
        {"a whole document", "{\\rtf1 a{\\b b}\\par c}", true},
        {"a fragment", "a {\\i b} c", true},
        {"tabs and line ends among the text", "{\\rtf1 a\tb\r\nc\fd}", true},
        {"binary picture data", "{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}}",
         true},
        {"nothing but blanks and NULs after the document", "{\\rtf1 a}\r\n" + QByteArray(8, '\0'), true},
        {"a document cut short", "{\\rtf1 a{\\b b", false},
        // Regression: older writers drop a document's final brace; such a
        // published topic opened read-only, called damaged.
        {"a document without its final brace", "{\\rtf1 a{\\b b}\\par c", true},
        {"blanks before a document without its final brace", "\r\n {\\rtf1 a", true},
        {"a document cut in a skipped destination", "{\\rtf1 a{\\*\\unknown b", false},
        {"a fragment with a group left open", "a {\\i b", false},
        {"200,000 groups left open", "{\\rtf1 a" + QByteArray(200000, '{') + "b", false},
        {"100,000 nested groups", "{\\rtf1 a" + QByteArray(100000, '{') + "b" + QByteArray(100000, '}') + "}", false},
        {"64 KB of random bytes", junk, false},
        {"random bytes after a header", "{\\rtf1 " + junk + "}", false},
        {"one NUL among the text", QByteArray("{\\rtf1 a\0b}", 11), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfReadReport report;
        // Only the report is of interest here, so the description is dropped.
        Read(c.rtf, &report);
        EXPECT_EQ(report.readWhole(), c.whole);
    }
    // Random bytes could fail the check above merely through unmatched braces. This makes sure
    // that they are also recognised as binary.
    TRtfReadReport junkReport;
    Read(junk, &junkReport);
    EXPECT_GT(junkReport.binaryBytes, 0);
}

// Groups left open at the end close as their braces would have closed them:
// a field hands over its link, a picture is kept, the document's last
// paragraph gets its properties.
TEST(RtfReader, GroupsLeftOpenReadAsTheSameGroupsClosed)
{
    // One case for each kind of group whose closing has an effect: a plain format, a field with
    // its link, a picture after a paragraph property, a skipped destination, and a fragment with
    // no header.
    const QByteArray cases[] = {
        "{\\rtf1 a{\\b b",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"qv://x\"}{\\fldrslt link",
        "{\\rtf1 \\qc centred{\\pict\\emfblip\\picw100\\pich100 0102",
        "{\\rtf1 {\\*\\unknown skipped {more} a",
        "a{\\i b{\\b c",
    };
    for (const QByteArray& open : cases) {
        SCOPED_TRACE(open.constData());
        TRtfReadReport report;
        const QString read = Read(open, &report);
        // Guards the comparison: were nothing left open, both sides would be read from the same
        // text and the test would show nothing.
        EXPECT_GT(report.unclosedGroups, 0);
        // The helper changes its argument in place, so it works on a copy and the open form stays
        // available for the messages.
        QByteArray closed = open;
        GlobalUtils::AppendMissingRTFBraces(closed);
        EXPECT_EQ(read, Read(closed));
    }
}

TEST(RtfReader, NothingAfterTheDocumentsLastBrace)
{
    // The brace that closes the \rtf1 group ends the document. What follows is ignored, even where
    // it is well-formed RTF like the bold group here.
    EXPECT_EQ(Read("{\\rtf1 a}garbage{\\b more}"), "P\"a\"");
}

TEST(RtfReader, StringInputKeepsCharactersAsTheyAre)
{
    TRichDoc doc;
    // A QString holds characters and not bytes of a code page, so the Greek letters must come
    // through unchanged. Escapes still work as in byte input: \'e9 goes through the document's
    // code page and becomes é.
    TRtfReader().read(QString::fromUtf8("{\\rtf1 αβ \\'e9 \\u1488?}"), doc, doc.root());
    EXPECT_EQ(Describe(doc.root()), QString::fromUtf8("P\"αβ é א\""));
}

// The piece reader makes of a header's tables given as values and of the
// body in pieces what the reader makes of the whole text, with the pieces
// cut anywhere between tokens (inside text, between a "\'hh" pair, inside a
// field).
TEST(RtfPieceReader, PiecesReadAsTheWholeText)
{
    using namespace Qt::StringLiterals;
    // The same tables three times over: as RTF here, and as values in the two lists below. They
    // have to be changed together. The third name shows the difference in form, with escaped
    // braces in the RTF and plain ones in the value.
    const QString fontTable = uR"({\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset161 Greek Face;}{\f2\fcharset0 x\{y\};}})"_s;
    // Unlike the header of the reader cases, this table has no empty first entry. Entry 0 is red
    // and entry 1 green, and \cf2 in a case below names a colour the table does not have; both
    // readers must treat that alike.
    const QString colorTable = uR"({\colortbl\red255\green0\blue0;\red0\green128\blue0;})"_s;
    const QList<TRtfFontEntry> fonts = {{0, u"Arial"_s, 0}, {1, u"Greek Face"_s, 161}, {2, u"x{y}"_s, 0}};
    // The position in the list is the colour number used by \cf, so the order has to follow the
    // RTF table.
    const QList<QColor> colors = {QColor(255, 0, 0), QColor(0, 128, 0)};
    const struct {
        const char* name;
        // Cuts fall between tokens and never inside a control word or an escape. A group or a
        // field may open in one piece and close in a later one.
        QStringList body;  // the pieces, in order
    } cases[] = {
        {"text across pieces", {u"{\\fs20\\cf0 Plain te"_s, u"xt and "_s, u"{\\b bold}}"_s}},
        {"colours and fonts", {u"{\\cf1 red} {\\cf2\\f1 "_s, u"\\'e1\\'e2"_s, u"} {\\f2 other}"_s}},
        {"text above 127 as it is", {u"caf\u00e9 \u05d0"_s, u" \\u8212? end"_s}},
        {"a link in pieces",
         {u"{\\field{\\*\\fldinst HYPERLINK \"qv://x?t=1|_STRONG_1\"}{\\fldrslt "_s,
          u"{\\super\\cf1\\fs16 1}"_s, u"}}"_s, u" after"_s}},
        {"paragraphs and lines", {u"\\li600\\fi0 one\\par\\sb140\\ two"_s, u"\\line\\ three"_s}},
        {"sub and superscripts", {u"H{\\sub 2}O x{\\super 2} {\\fs30\\super big}"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the document group without closing it. The tables and the body go into that group
        // on both sides, and the closing brace is added at the end.
        const QString head = u"{\\rtf1\\ansi\\ansicpg0\\deff0\\deflang0"_s;
        TRichDoc whole;
        TRtfReader().read(head + fontTable + colorTable + c.body.join(QString()) + u"}"_s, whole, whole.root());
        TRichDoc pieces;
        TRtfPieceReader reader(pieces);
        // The order of calls mirrors the RTF text: first the header, then the fonts and colours,
        // then the body that refers to them by number, then the closing brace, and finish last.
        reader.feed(head);
        reader.setFonts(fonts);
        reader.setColors(colors);
        for (const QString& piece : c.body)
            reader.feed(piece);
        reader.feed(u"}");
        // Takes the part that receives the result. The description is compared only after this
        // call, as the reading is not complete before it.
        reader.finish(pieces.root());
        EXPECT_EQ(Describe(pieces.root()), Describe(whole.root()));
        // Stops the test if the counts differ, because the loop below uses the same index in both
        // style sheets.
        ASSERT_EQ(pieces.styles().textStyleCount(), whole.styles().textStyleCount());
        for (int i = 0; i < whole.styles().textStyleCount(); ++i)
            EXPECT_EQ(pieces.styles().textStyle(i).look, whole.styles().textStyle(i).look) << "style " << i;
    }
}

// Text handed over as text reads as the same text escaped into the RTF:
// backslashes and braces are characters, line breaks are dropped, text
// after a Unicode escape loses the characters that escape skips, and text
// inside a skipped group is skipped.
TEST(RtfPieceReader, TextReadsAsTheTextEscapedIntoTheRtf)
{
    using namespace Qt::StringLiterals;
    const struct {
        const char* name;
        // Fed as RTF before the text. It may leave a group open, which the piece after the text
        // then closes.
        QString before;  // RTF
        QString text;
        QString after;   // RTF
    } cases[] = {
        {"plain", u"{\\b "_s, u"bold"_s, u"} after"_s},
        {"backslashes and braces", QString(), u"a {brace} and \\par and \\\\ and \\'e9 end"_s, QString()},
        {"a brace closing the group is text", u"{\\i "_s, u"x}y{"_s, u"} z"_s},
        {"line breaks", QString(), u"one\r\ntwo\nthree\\\nfour"_s, QString()},
        {"beyond ascii", u"{\\cf1 "_s, u"caf\u00e9 \u05d0 \U0001D4D0"_s, u"}"_s},
        {"after a unicode escape", u"\\uc3\\u1488 "_s, u"ab{c}d"_s, QString()},
        {"inside a skipped group", u"{\\*\\unknown "_s, u"hidden {x} \\"_s, u"} shown"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString head = u"{\\rtf1\\ansi\\deff0{\\colortbl;\\red255\\green0\\blue0;}"_s;
        TRichDoc whole;
        // The side taken as the measure: ordinary RTF in which the text has been escaped, read in
        // one go.
        TRtfReader().read(head + c.before + GlobalUtils::EscapeRTFSpecialChars(c.text) + c.after + u"}"_s, whole,
                          whole.root());
        TRichDoc pieces;
        TRtfPieceReader reader(pieces);
        reader.feed(head + c.before);
        // Comes between two feeds and takes the format and the destination in force at that point.
        // Braces in it must not change the group depth, or the closing brace fed next would close
        // the wrong group.
        reader.text(c.text);
        reader.feed(c.after + u"}"_s);
        reader.finish(pieces.root());
        EXPECT_EQ(Describe(pieces.root()), Describe(whole.root()));
        // Describe does not show style numbers, so this also catches a text() that makes a second
        // style for a look already there.
        ASSERT_EQ(pieces.styles().textStyleCount(), whole.styles().textStyleCount());
    }
}

// Sub- and superscript styles made at their larger size: a third more, in
// whole points; shared by every read of one record; a style below `from`
// of the same look is used as it is; other text is not touched.
TEST(RtfPieceReader, SubAndSuperscriptStylesAreMadeAtTheirLargerSize)
{
    using namespace Qt::StringLiterals;
    TRichDoc doc;
    QTextCharFormat fixed;
    // This style has the look that \sub at 10 pt asks for and is added before the record starts.
    // The reader should find it and use it at 10 pt instead of making a larger one.
    fixed.setFontPointSize(10);
    fixed.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    const int fixedNo = doc.styles().findOrAddTextStyle(fixed);
    TRtfSubSupStyles record;
    // Taken after the fixed style was added, so that style lies below the mark and every style
    // added from now on lies at or above it.
    record.from = doc.styles().textStyleCount();
    TRtfReadOptions options;
    options.subSupStyles = &record;
    // Two reader objects with one record between them. The second read must find the styles of the
    // first and add none.
    for (int read = 0; read < 2; ++read) {
        TRtfPieceReader reader(doc, options);
        // Sizes are raised by a third and rounded to whole points: 10 pt becomes 13.3 and so 13,
        // \fs30 is 15 pt and becomes 20, \fs16 is 8 pt and becomes 10.7 and so 11. The text a is
        // neither raised nor lowered and stays at 10.
        reader.feed(uR"({\rtf1 a{\super b}{\fs30\super c}{\sub d}{\fs16\sub e}\par})"_s);
        reader.finish(doc.root());
    }
    QList<std::pair<QString, qreal>> sizes;
    QSet<int> used;
    for (const TRichItem& it : doc.root().items()) {
        sizes.append({it.text(), doc.styles().textStyle(it.styleNo()).look.fontPointSize()});
        used.insert(it.styleNo());
    }
    const QList<std::pair<QString, qreal>> expected = {{u"a"_s, 10}, {u"b"_s, 13}, {u"c"_s, 20}, {u"d"_s, 10},
                                                       {u"e"_s, 11}};
    // Each read gives five items, so the list holds the first read in its first half and the
    // second read in the rest.
    EXPECT_EQ(sizes.mid(0, 5), expected);
    EXPECT_EQ(sizes.mid(5), expected);  // the second read shares the first one's styles
    EXPECT_TRUE(used.contains(fixedNo));
    // Three styles were made, for b, c and e. The d uses the fixed one, and the second read adds
    // nothing.
    EXPECT_EQ(record.styles().size(), 3);
    for (const int no : record.styles())
        EXPECT_GE(no, record.from);
}

TEST(RtfReader, AppendsToAPartAndReusesStyles)
{
    TRichDoc doc;
    // Content that is there before the reads. It must come out unchanged, with its style number
    // too.
    doc.appendText(doc.root(), "first", 0);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, {});
    const TRichPart cell(t, 0, 0);
    TRtfReader r;
    r.read(QByteArray("{\\rtf1 {\\b x}y}"), doc, cell);
    // Counted after the first read has brought in the bold style. The second read needs the same
    // look, so the number must not rise.
    const int styles = doc.styles().textStyleCount();
    r.read(QByteArray("{\\rtf1 {\\b z}}"), doc, cell);
    EXPECT_EQ(doc.styles().textStyleCount(), styles) << "the same look finds its style again";
    // The second read starts a new paragraph in the cell instead of running on from the y.
    EXPECT_EQ(Describe(doc.root()), "P\"first\" T[P\"x\"[b] +\"y\" P\"z\"[b]]");
    EXPECT_EQ(doc.root().items()[0].styleNo(), 0);
    // Index 1 is the y. The reader matched its plain look to style 0, which was there from the
    // start, so plain text does not add a style per read.
    EXPECT_EQ(TRichPart(t, 0, 0).items()[1].styleNo(), 0) << "10 pt plain text is style 0";
}


// ---- the writer: model -> RTF -> model ----

// Styles of the round-trip documents, numbered as added.
struct Styles {
    // Each field is a number in the style sheet that AddStyles filled, not a format. It means
    // nothing in another document, not even in the copy that was read back.
    int bold, italicRed, link, verseNo, greek, fancy, plainSmall;
    int center, rtl, indented, spaced, shaded, lineFixed, lineMin;
};

// Fills the style sheet of a new document with one style for each property that RTF has to carry.
// A property added to the writer needs a style here and a use in the round-trip cases to be
// tested.
Styles AddStyles(TRichStyleSheet& s)
{
    Styles st{};
    // Starts each style from 10 pt text, the size of plain RTF text as the cases describe it, so a
    // style differs only in what its function sets.
    auto text = [&](const std::function<void(QTextCharFormat&)>& set) {
        TRichTextStyle t;
        t.look.setFontPointSize(10);
        set(t.look);
        return s.addTextStyle(t);
    };
    // Starts from an empty block format, so a property that is not set stays unset and must also
    // be unset after the round trip.
    auto para = [&](const std::function<void(QTextBlockFormat&)>& set) {
        TRichParaStyle p;
        set(p.look);
        return s.addParaStyle(p);
    };
    st.bold = text([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    st.italicRed = text([](QTextCharFormat& f) {
        f.setFontItalic(true);
        f.setForeground(QColor(200, 0, 0));
    });
    st.link = text([](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(QColor(0, 0, 255));
        RichSetUnderline(f, TRichUnderline::Single);
    });
    st.verseNo = text([](QTextCharFormat& f) {
        f.setFontPointSize(8);
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        f.setForeground(QColor(128, 0, 0));
    });
    // The character set goes along with the family, as in an RTF font table, where both belong to
    // one font entry.
    st.greek = text([](QTextCharFormat& f) {
        f.setFontFamilies(QStringList{"Gentium"});
        f.setProperty(RichProp::Charset, 161);
        f.setFontPointSize(12);
    });
    // Carries many properties at once, to show that they do not displace each other when one run
    // needs them all.
    st.fancy = text([](QTextCharFormat& f) {
        f.setFontFamilies(QStringList{"Cardo"});
        RichSetUnderline(f, TRichUnderline::ThickDash);
        f.setUnderlineColor(QColor(0, 128, 0));
        f.setFontStrikeOut(true);
        f.setBackground(QColor(255, 255, 0));
        f.setProperty(RichProp::Protected, true);
        f.setProperty(RichProp::RightToLeft, true);
    });
    st.plainSmall = text([](QTextCharFormat& f) {
        // 7.5 pt is \fs15 in half points, so it can be written exactly. A size that is not a
        // multiple of a half could not come back the same.
        f.setFontPointSize(7.5);
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    });
    st.center = para([](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); });
    st.rtl = para([](QTextBlockFormat& f) {
        // AlignAbsolute makes Qt take right as the right-hand side. Without it Qt mirrors left and
        // right in a paragraph that runs from right to left.
        f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        f.setLayoutDirection(Qt::RightToLeft);
        f.setRightMargin(40);
    });
    st.indented = para([](QTextBlockFormat& f) {
        f.setLeftMargin(40);
        // A negative first-line indent against a left margin of 40 gives a hanging indent. In
        // twips that is 600 for the margin and -300 for the indent, so the sign has to survive.
        f.setTextIndent(-20);
        f.setAlignment(Qt::AlignJustify);
    });
    st.spaced = para([](QTextBlockFormat& f) {
        f.setTopMargin(8);
        f.setBottomMargin(4);
        // 150 is a percentage here, while the heights of lineFixed and lineMin below are lengths.
        // RTF writes all three with \sl and tells them apart by its sign and \slmult.
        f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        f.setLayoutDirection(Qt::LeftToRight);
    });
    st.shaded = para([](QTextBlockFormat& f) { f.setBackground(QColor(230, 230, 250)); });
    st.lineFixed = para([](QTextBlockFormat& f) { f.setLineHeight(20, QTextBlockFormat::FixedHeight); });
    st.lineMin = para([](QTextBlockFormat& f) { f.setLineHeight(18, QTextBlockFormat::MinimumHeight); });
    return st;
}

// The format has an alpha channel, so a half-transparent colour can be passed in. The one black
// pixel keeps the picture from being a single colour throughout.
QImage Picture(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    img.setPixelColor(0, 0, Qt::black);
    return img;
}

struct TripCase {
    const char* name;
    // Receives a document that has no content yet but whose style sheet already holds the styles
    // passed along with it.
    std::function<void(TRichDoc&, const Styles&)> build;
};

class RtfRoundTrip : public ::testing::TestWithParam<TripCase> {};

// Writes the built document, reads the result and compares it twice: by description, which says in
// readable form what went wrong, and by writing the copy again, which also catches differences the
// description leaves out.
TEST_P(RtfRoundTrip, ReadsBackTheSameDocument)
{
    TRichDoc original;
    const Styles st = AddStyles(original.styles());
    GetParam().build(original, st);
    const QByteArray rtf = TRtfWriter::write(original);
    // Everything beyond ASCII must have been written as an escape, so the file does not depend on
    // a code page. The cast is needed because a signed char is below 0x80 whatever its bits are.
    for (const char c : rtf)
        ASSERT_TRUE(uchar(c) < 0x80) << "the output is ASCII";

    TRichDoc copy;
    const TRtfReadReport report = TRtfReader().read(rtf, copy);
    EXPECT_EQ(Describe(copy.root()), Describe(original.root())) << rtf.toStdString();
    EXPECT_EQ(report.unclosedGroups, 0);
    EXPECT_EQ(report.picturesDropped, 0);
    // Equal bytes mean that a document which is opened and saved unchanged stays the same, however
    // often that is done.
    EXPECT_EQ(TRtfWriter::write(copy), rtf) << "writing the copy gives the same RTF";
}

// Shared by the round-trip case, the test that cuts the RTF at many places and the footnote test
// for documents without notes. A change here alters the input of all three.
void VerseLike(TRichDoc& d, const Styles& st)
{
    // A chapter as the renderers write one: header table with chapter
    // links, verses with checkpoints, numbers and tags, a footer.
    d.appendCheckpoint(d.root(), {"_HEADER_SECTION_", ""});
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    QTextTable* head = d.appendTable(d.root(), 1, 2, tf, "bible_view_header_table");
    d.appendText(TRichPart(head, 0, 0), "John 3", st.bold, st.center);
    const TRichPart links(head, 0, 1);
    d.appendText(links, "  ", 0);
    for (int ch = 1; ch <= 3; ++ch) {
        // For a run in a link style the tag is the link's target. With ch from 1 to 3 the targets
        // are cmd:viewCh:1000 to 1002. The blanks between the numbers are plain runs, so that
        // three links next to each other stay three.
        d.appendText(links, QString::number(ch), st.link, -1, TRichStart::Continue, QString("cmd:viewCh:%1").arg(ch + 999));
        d.appendText(links, " ", 0, -1, TRichStart::Continue);
    }
    d.appendCheckpoint(d.root(), {"_HEADER_SECTION_", ""});
    // An empty run that opens a paragraph with the spaced style. The verses below continue in it,
    // passing -1 for the paragraph style since they start no paragraph.
    d.appendText(d.root(), "", 0, st.spaced);
    for (int v = 16; v <= 17; ++v) {
        // A checkpoint belongs to the item that is appended after it, here the verse number, so it
        // must come first.
        d.appendCheckpoint(d.root(), {"", QString("_QV_VLIDX:%1").arg(v)});
        d.appendText(d.root(), QString::number(v) + " ", st.verseNo, -1, TRichStart::Continue);
        // Shared by the text runs of one verse. The two runs that follow have the same tag but
        // different looks, and the first of the next verse has the same look but another tag, so
        // each must stay apart from its neighbour.
        const QString tag = QString("|verse:43.3.%1|modid:KJV").arg(v);
        d.appendText(d.root(), "For God so loved ", 0, -1, TRichStart::Continue, tag);
        d.appendText(d.root(), "the world", st.italicRed, -1, TRichStart::Continue, tag);
        d.appendText(d.root(), "G2889", st.link, -1, TRichStart::Continue, "qv://strong.?id=G2889|_STRONG_" + tag);
        // The second argument is negated, so verse 16 gives _XREF_16:-16. The run has no link
        // style, which makes this string an ordinary tag although it looks like a target.
        d.appendText(d.root(), " Joh 1:1;", st.plainSmall, -1, TRichStart::Continue,
                     QString("_XREF_%1:%2|qv://bible.*?id=43.1.1").arg(v).arg(-v));
    }
    d.appendCheckpoint(d.root(), {"", "_QV_VLIDX:-1"});
    d.appendText(d.root(), "", 0, 0);
    d.appendCheckpoint(d.root(), {"_FOOTER_SECTION_", ""});
    d.appendText(d.root(), "Next chapter", st.link, -1, TRichStart::Continue, "cmd:viewCh:1001");
    d.appendCheckpoint(d.root(), {"_FOOTER_SECTION_", ""});
}

// Each case builds one feature, or a place where two of them meet, through the append calls of the
// model. The first case appends nothing at all, so the writer also has to cope with a document
// without items.
const TripCase kTripCases[] = {
    {"empty document", [](TRichDoc&, const Styles&) {}},
    {"one empty paragraph", [](TRichDoc& d, const Styles&) { d.appendText(d.root(), "", 0); }},
    {"character styles",
     [](TRichDoc& d, const Styles& st) {
         d.appendText(d.root(), "plain ", 0);
         // All runs stand in one paragraph, so every change is from one style straight to the
         // next. A property that is not switched off again shows up in the following run.
         for (int s : {st.bold, st.italicRed, st.verseNo, st.greek, st.fancy, st.plainSmall})
             d.appendText(d.root(), QString("style%1 ").arg(s), s, -1, TRichStart::Continue);
     }},
    {"paragraph styles",
     [](TRichDoc& d, const Styles& st) {
         // Neighbouring paragraphs with different styles: properties of one must be reset before
         // the next, as RTF paragraph properties otherwise carry on past \par.
         for (int p : {0, st.center, st.rtl, st.indented, st.spaced, st.shaded, st.lineFixed, st.lineMin})
             d.appendText(d.root(), QString("para %1").arg(p), 0, p);
     }},
    {"special characters",
     [](TRichDoc& d, const Styles& st) {
         // Braces and backslashes are RTF syntax and must be escaped. The tab, the fixed blank and
         // the zero-width character each have to come back as the same character and not as an
         // ordinary blank.
         d.appendText(d.root(), QString::fromUtf8("{braces} \\back\\slash\\ \ttab \u00a0nbsp \ufeff zw"), 0);
         d.appendText(d.root(), QString::fromUtf8("Ἐν ἀρχῇ ἦν ὁ λόγος"), st.greek);
         d.appendText(d.root(), QString::fromUtf8("בְּרֵאשִׁית בָּרָא"), 0, st.rtl);
         d.appendText(d.root(), QString::fromUtf8("emoji 😀 and 中文"), 0);
         // A blank right after a control word only ends that word. The two blanks at the start
         // must therefore not be swallowed by the words written before the text.
         d.appendText(d.root(), "  leading and trailing  ", 0);
     }},
    {"blanks right after a change of font",
     [](TRichDoc& d, const Styles& st) {
         d.appendText(d.root(), "beginning", st.greek);
         // The run starts with a blank and follows a change of font, so two blanks have to be
         // written: one that ends the control word and one that is text. The next runs repeat this
         // with two blanks and with a run that is nothing but one.
         d.appendText(d.root(), " H7225", st.link, -1, TRichStart::Continue, "qv://strong?t=H7225&|_STRONG_H7225");
         d.appendText(d.root(), "  God", 0, -1, TRichStart::Continue);
         d.appendText(d.root(), " ", st.greek, -1, TRichStart::Continue);
         d.appendText(d.root(), "7", st.verseNo, -1, TRichStart::Continue);
     }},
    {"line breaks and empty lines",
     [](TRichDoc& d, const Styles& st) {
         // An empty item has no character to hang its look and tag on, yet both are part of the
         // model and have to come back.
         d.appendText(d.root(), "", st.bold, 0, TRichStart::NewParagraph, "first empty");
         d.appendText(d.root(), "a", 0, -1, TRichStart::NewLine);
         d.appendText(d.root(), "", st.italicRed, -1, TRichStart::NewLine, "empty line");
         d.appendText(d.root(), "b", 0, -1, TRichStart::NewLine);
         // An empty line at the end of a paragraph, followed by a new paragraph. Both breaks must
         // be written, or the empty line would be lost.
         d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
         d.appendText(d.root(), "next", 0, st.center);
     }},
    {"links and tags",
     [](TRichDoc& d, const Styles& st) {
         // Braces and a backslash inside a tag have to be escaped just as in text, or the tag's
         // group would end too early.
         d.appendText(d.root(), "see ", 0, 0, TRichStart::NewParagraph, "plain tag {with} \\ braces");
         d.appendText(d.root(), "this", st.link, -1, TRichStart::Continue, "qv://bible.*?id=43.3.16|_NOLINK_");
         // A target is quoted twice over: quotes and backslashes are escaped for the field
         // instruction, and the backslashes of that once more for RTF. One backslash in the target
         // becomes two in the instruction and four in the file.
         d.appendText(d.root(), "quoted", st.link, -1, TRichStart::Continue, "say \"hi\" \\ there");
         d.appendText(d.root(), QString::fromUtf8("ünïcödé"), st.link, -1, TRichStart::Continue,
                      QString::fromUtf8("qv://dict.?txt=λόγος"));
         // With no target there is only the look to say that the run is a link, and it must still
         // be one after reading.
         d.appendText(d.root(), "empty target", st.link, -1, TRichStart::Continue, "");
         d.appendText(d.root(), " tagged ", st.bold, -1, TRichStart::Continue, QString::fromUtf8("tag ✓"));
     }},
    {"checkpoints everywhere",
     [](TRichDoc& d, const Styles&) {
         d.appendCheckpoint(d.root(), {"first", "subject=Intro,level=1"});
         d.appendText(d.root(), "a", 0);
         d.appendCheckpoint(d.root(), {"", "mid"});
         d.appendText(d.root(), "b", 0, -1, TRichStart::Continue);
         // A checkpoint before an empty paragraph, and further down one before an empty line. In
         // both there is no text to hold it, and it must not slip on to the next item.
         d.appendCheckpoint(d.root(), {"empty para", ""});
         d.appendText(d.root(), "", 0);
         d.appendText(d.root(), "c", 0);
         d.appendCheckpoint(d.root(), {"empty line", QString::fromUtf8("tag ✓")});
         d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
         // A checkpoint with neither name nor tag is still a checkpoint. It must not be taken for
         // no checkpoint at all.
         d.appendCheckpoint(d.root(), {"", ""});
         d.appendText(d.root(), "d", 0);
         d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
         // Nothing follows, so this one stands at the end of the document. It comes after an empty
         // line, which must not take it over.
         d.appendCheckpoint(d.root(), {"end", "-1"});
     }},
    {"end checkpoint after an empty paragraph",
     [](TRichDoc& d, const Styles&) {
         d.appendText(d.root(), "x", 0);
         // The empty paragraph comes before the checkpoint. Read back the other way round, the
         // checkpoint would stand at the paragraph instead of at the end.
         d.appendText(d.root(), "", 0);
         d.appendCheckpoint(d.root(), {"end", ""});
     }},
    {"verses as the renderer writes them", VerseLike},
    {"tables",
     [](TRichDoc& d, const Styles& st) {
         d.appendText(d.root(), "before", 0);
         QTextTableFormat tf;
         tf.setBorder(1);
         tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
         tf.setCellPadding(3);
         QTextTable* t = d.appendTable(d.root(), 2, 3, tf, "bible_view_table", "tt");
         d.appendText(TRichPart(t, 0, 0), "a", st.bold);
         d.appendText(TRichPart(t, 0, 1), "b", 0, st.center);
         d.appendText(TRichPart(t, 0, 1), "b2", 0);
         // A cell whose only content is a checkpoint, with no item to carry it. It has to stay in
         // its own cell and not move to the next one.
         d.appendCheckpoint(TRichPart(t, 0, 2), {"cell end", ""});
         d.appendText(TRichPart(t, 1, 0), "", 0, -1, TRichStart::NewParagraph, "empty cell item");
         d.appendText(TRichPart(t, 1, 2), "c", 0);
         // A cell that ends with an empty line and then a checkpoint, so the end of the cell must
         // not swallow either of them.
         d.appendText(TRichPart(t, 1, 2), "", 0, -1, TRichStart::NewLine);
         d.appendCheckpoint(TRichPart(t, 1, 2), {"after empty line", ""});
         d.appendText(d.root(), "after", 0);
     }},
    {"nested tables",
     [](TRichDoc& d, const Styles& st) {
         QTextTable* t = d.appendTable(d.root(), 1, 2, {});
         const TRichPart c0(t, 0, 0);
         // The checkpoint belongs to a table and not to text, and that table is the first thing in
         // its cell.
         d.appendCheckpoint(c0, {"inner table", ""});
         QTextTable* in = d.appendTable(c0, 2, 1, {}, "inner", "in-tag");
         d.appendText(TRichPart(in, 0, 0), "x", st.italicRed);
         // A third level of nesting. RTF gives the depth of each paragraph as a number, so going
         // back up from here to "after deep" and then to "tail" has to end the right tables.
         QTextTable* deep = d.appendTable(TRichPart(in, 1, 0), 1, 2, {});
         d.appendText(TRichPart(deep, 0, 0), "deep", 0);
         d.appendText(TRichPart(deep, 0, 1), "er", st.bold);
         d.appendText(TRichPart(in, 1, 0), "after deep", 0);
         d.appendText(c0, "tail", 0);
         const TRichPart c1(t, 0, 1);
         d.appendText(c1, "x", 0);
         // This table is the last item in its cell, with only a checkpoint behind it. Here the
         // reader must not report an empty paragraph after the table.
         QTextTable* last = d.appendTable(c1, 1, 1, {});
         d.appendText(TRichPart(last, 0, 0), "ends the cell", 0);
         d.appendCheckpoint(c1, {"cell end after table", ""});
     }},
    {"empty paragraph after a nested table at a cell end",
     [](TRichDoc& d, const Styles&) {
         QTextTable* t = d.appendTable(d.root(), 1, 1, {});
         const TRichPart c(t, 0, 0);
         d.appendText(TRichPart(d.appendTable(c, 1, 1, {}), 0, 0), "in", 0);
         // The counterpart of a table that simply ends its cell: here the empty paragraph is real.
         // Plain RTF looks the same for both, which is why the reader cases have a \qvpar
         // destination that marks the paragraph as one to keep.
         d.appendText(c, "", 0);
     }},
    {"merged cells",
     [](TRichDoc& d, const Styles&) {
         QTextTable* t = d.appendTable(d.root(), 3, 3, {});
         // The three merges give a wide cell at the top left, a tall one in the last column and a
         // 2 x 2 block. Of nine cells four remain, and text goes only to the top-left position of
         // each. The block needs horizontal and vertical merging in RTF at the same time.
         t->mergeCells(0, 0, 1, 2);
         t->mergeCells(1, 2, 2, 1);
         t->mergeCells(1, 0, 2, 2);
         d.appendText(TRichPart(t, 0, 0), "wide", 0);
         d.appendText(TRichPart(t, 0, 2), "c", 0);
         d.appendText(TRichPart(t, 1, 0), "block", 0);
         d.appendText(TRichPart(t, 1, 2), "tall", 0);
     }},
    {"tables next to each other and at the end",
     [](TRichDoc& d, const Styles&) {
         // RTF knows rows and not tables, so two tables with nothing between them must be kept
         // from being read as one table of two rows.
         d.appendText(TRichPart(d.appendTable(d.root(), 1, 1, {}), 0, 0), "1", 0);
         d.appendText(TRichPart(d.appendTable(d.root(), 1, 1, {}), 0, 0), "2", 0);
         d.appendCheckpoint(d.root(), {"end", ""});
     }},
    {"table followed by an empty paragraph",
     [](TRichDoc& d, const Styles&) {
         d.appendText(TRichPart(d.appendTable(d.root(), 1, 1, {}), 0, 0), "1", 0);
         // An empty paragraph that the document really has after its table. It must be neither
         // dropped nor doubled.
         d.appendText(d.root(), "", 0);
     }},
    {"pictures",
     [](TRichDoc& d, const Styles&) {
         d.appendText(d.root(), "a", 0);
         d.appendPicture(d.root(), Picture(12, 7, Qt::red), -1, TRichStart::Continue, "start_reading_img",
                         "autosize=1");
         d.appendCheckpoint(d.root(), {"pic", ""});
         // Half transparent and shown at 6 x 60 pixels while the image has 3 x 30. The image must
         // not be resampled: its own size and the display size are written separately.
         d.appendPicture(d.root(), Picture(3, 30, QColor(0, 0, 255, 128)), -1, TRichStart::NewLine, {}, {},
                         QSizeF(6, 60));
         QTextTable* t = d.appendTable(d.root(), 1, 1, {});
         d.appendPicture(TRichPart(t, 0, 0), Picture(25, 25, Qt::green), -1, TRichStart::NewParagraph,
                         "stop_reading_img");
     }},
    {"breaks",
     [](TRichDoc& d, const Styles&) {
         d.appendText(d.root(), "topic 1", 0);
         // The checkpoint belongs to the rule that follows it, not to the text before.
         d.appendCheckpoint(d.root(), {"sep", ""});
         d.appendBreak(d.root(), 4, QColor(100, 100, 100), "thick");
         d.appendText(d.root(), "topic 2", 0);
         // Gives a width only, so the colour and the tag that the break above sets are at their
         // defaults here.
         d.appendBreak(d.root(), 1);
         d.appendCheckpoint(d.root(), {"end", ""});
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfRoundTrip, ::testing::ValuesIn(kTripCases),
                         [](const auto& info) { return TestName(info.param.name); });

// Describe does not print borders, padding, column widths or cell formats in detail, so they are
// compared one by one. Three tables give columns fixed in pixels, in percent and not at all.
TEST(RtfWriter, TableLayoutSurvives)
{
    TRichDoc d;
    QTextTableFormat tf;
    tf.setBorder(2);
    tf.setCellPadding(4);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 60)});
    QTextTable* fixed = d.appendTable(d.root(), 1, 2, tf);
    // A cell format is changed by taking it out, altering it and setting it again. Changing cf
    // alone has no effect on the table.
    QTextTableCell cell = fixed->cellAt(0, 1);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    cf.setBackground(QColor(1, 2, 3));
    cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cell.setFormat(cf);
    // The same format object is used on for the next tables. A table takes the values it has when
    // appended, so the first one keeps its border of 2.
    tf.setBorder(0);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 30),
                                  QTextLength(QTextLength::PercentageLength, 70)});
    d.appendTable(d.root(), 1, 2, tf);
    tf.setColumnWidthConstraints({});
    d.appendTable(d.root(), 1, 3, tf);

    TRichDoc copy;
    TRtfReader().read(TRtfWriter::write(d), copy);
    const QList<TRichItem> items = copy.root().items();
    // The items are indexed below. Three tables in a row must come back as three, although nothing
    // separates them.
    ASSERT_EQ(items.size(), 3);
    const QTextTableFormat f0 = items[0].table()->format();
    EXPECT_EQ(f0.border(), 2);
    EXPECT_EQ(f0.cellPadding(), 4);
    EXPECT_EQ(f0.columnWidthConstraints(), (QList<QTextLength>{QTextLength(QTextLength::FixedLength, 100),
                                                               QTextLength(QTextLength::FixedLength, 60)}));
    const QTextCharFormat c = items[0].table()->cellAt(0, 1).format();
    EXPECT_EQ(c.background().color(), QColor(1, 2, 3));
    EXPECT_EQ(c.verticalAlignment(), QTextCharFormat::AlignMiddle);
    EXPECT_EQ(items[1].table()->format().border(), 0);
    EXPECT_EQ(items[1].table()->format().columnWidthConstraints(),
              (QList<QTextLength>{QTextLength(QTextLength::PercentageLength, 30),
                                  QTextLength(QTextLength::PercentageLength, 70)}));
    // Columns without a width come back as a list of variable lengths, one for each column, and
    // not as the empty list that was set.
    EXPECT_EQ(items[2].table()->format().columnWidthConstraints(),
              (QList<QTextLength>{QTextLength(), QTextLength(), QTextLength()}));
}

TEST(RtfWriter, OnePartAsADocument)
{
    TRichDoc d;
    QTextTable* t = d.appendTable(d.root(), 1, 1, {});
    d.appendText(TRichPart(t, 0, 0), "inside", 0, 0, TRichStart::NewParagraph, "t");
    TRichDoc copy;
    // Writes the contents of the cell only. The copy starts with the paragraph itself and has no
    // table around it.
    TRtfReader().read(TRtfWriter::write(TRichPart(t, 0, 0)), copy);
    EXPECT_EQ(Describe(copy.root()), "P\"inside\"#t");
}

// The kind words and the bytes of a document's first picture group as
// written: the words up to the first blank, the hex digits after it.
std::pair<QByteArray, QByteArray> FirstPictGroup(const QByteArray& rtf)
{
    // Takes the text from the group's start to the first closing brace. That is enough because the
    // group holds only control words and hex digits, with no group inside it and no raw bytes.
    const qsizetype from = rtf.indexOf("{\\pict");
    const qsizetype to = rtf.indexOf('}', from);
    if (from < 0 || to < 0)
        return {};
    // Six is the length of the opening brace with \pict. The words returned therefore start with
    // the one that names the kind.
    const QByteArray body = rtf.mid(from + 6, to - from - 6);
    qsizetype blank = 0;
    while (blank < body.size() && !QChar::isSpace(uchar(body[blank])))
        ++blank;
    QByteArray hex = body.mid(blank);
    // The digits may be broken into lines. Blanks and line ends are taken out so that the
    // comparison does not depend on where the writer breaks them.
    hex.replace(" ", "").replace("\n", "").replace("\r", "");
    return {body.left(blank), QByteArray::fromHex(hex)};
}

// A picture the program cannot draw used to vanish from the document (a
// damaged one) or to be written back as its placeholder's PNG (a
// metafile): a topic lost it at its next save. It now shows as a
// placeholder and goes back as its group was, kind, sizes and bytes.
TEST(RtfPictures, PicturesThatCannotBeDrawnAreWrittenBackAsTheyWere)
{
    const QByteArray png = QByteArray::fromHex(PngHex(40, 30, Qt::red));
    const struct {
        const char* what;
        QByteArray words;
        // The exact data that has to come back, even where it is no valid picture. The damaged PNG
        // is the first half of a good one, and the JPEG is a start followed by filler.
        QByteArray bytes;
        // Only the last case sets it. A 40 x 30 picture needs 4800 bytes at four bytes a pixel and
        // so does not fit into 1000: the PNG is sound and still becomes a placeholder.
        qint64 imageMemory;  // 0: the default bound
    } cases[] = {
        {"damaged PNG", "\\pngblip\\picw40\\pich30\\picwgoal600\\pichgoal450", png.left(png.size() / 2), 0},
        {"damaged JPEG", "\\jpegblip\\picwgoal300\\pichgoal300",
         QByteArray::fromHex("ffd8ffe000104a4649460001") + QByteArray(64, '\x5a'), 0},
        {"WMF", "\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720",
         QByteArray::fromHex("0100090000036e000000040000000000"), 0},
        {"EMF, scaled", "\\emfblip\\picw5080\\pich2540\\picwgoal2880\\pichgoal1440\\picscalex50\\picscaley75",
         QByteArray::fromHex("010000006c00000000000000") + QByteArray(40, '\0'), 0},
        {"a kind not known here", "\\svgblip\\picwgoal900\\pichgoal600\\bliptag-12345", "<svg/>", 0},
        {"a PNG past the image memory", "\\pngblip\\picwgoal600\\pichgoal450", png, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRtfReadOptions opt;
        if (c.imageMemory > 0)
            opt.maxImageMemory = c.imageMemory;
        TRichDoc doc;
        TRtfReader(opt).read("{\\rtf1 a{\\pict" + c.words + " " + c.bytes.toHex() + "}b}", doc);
        const QList<TRichItem> items = doc.root().items();
        // The text before, the picture and the text after. The test stops here if the picture was
        // dropped or merged, since the lines below use index 1.
        ASSERT_EQ(items.size(), 3) << Describe(doc.root()).toStdString();
        ASSERT_EQ(items[1].kind(), TRichItemKind::Picture);
        // Tells the placeholder from a drawn picture by its image. The writer must not store this
        // image in place of the original data.
        EXPECT_TRUE(IsRtfPlaceholderPicture(items[1].image()));
        const QByteArray written = TRtfWriter::write(doc);
        const auto [words, bytes] = FirstPictGroup(written);
        // The words are compared as a whole, in order, with sizes and scaling. A word that is not
        // known here, like \bliptag in one case, must also be kept.
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(bytes, c.bytes);
        // And again: a topic is read and written at every save.
        TRichDoc again;
        // Uses the same options as the first read. With the default memory bound the sound PNG of
        // the last case would be drawn this time, and the comparison would be about something
        // else.
        TRtfReader(opt).read(written, again);
        EXPECT_EQ(TRtfWriter::write(again), written);
    }
}

TEST(RtfPictures, AGoodPngIsDrawnAndWrittenAsPng)
{
    TRichDoc doc;
    TRtfReader().read("{\\rtf1{\\pict\\pngblip\\picwgoal150\\pichgoal120 " + PngHex(5, 4, Qt::red) + "}}", doc);
    const TRichItem pic = doc.root().items().value(0);
    ASSERT_EQ(pic.kind(), TRichItemKind::Picture);
    EXPECT_FALSE(IsRtfPlaceholderPicture(pic.image()));
    // The original data is kept only for pictures that could not be drawn. A drawn picture is
    // written from its image.
    EXPECT_FALSE(pic.pictureSource());
    const auto [words, bytes] = FirstPictGroup(TRtfWriter::write(doc));
    // \picw and \pich are the pixels of the image. The goal is the display size in twips, 150 by
    // 120 or 10 x 8 pixels, and comes back as it was read.
    EXPECT_EQ(words, "\\pngblip\\picw5\\pich4\\picwgoal150\\pichgoal120");
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes, "PNG"));
    // A PNG may load in another pixel format than the one held in the document, so both sides are
    // brought to one format before their pixels are compared.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), pic.image().convertToFormat(QImage::Format_RGB32));
}

// A placeholder the reader resized (the picture menu's sizes) keeps its
// kind and bytes and takes the new display size.
TEST(RtfPictures, AResizedPlaceholderKeepsItsKindAndBytes)
{
    const QByteArray wmf = QByteArray::fromHex("0100090000036e00");
    TRichDoc doc;
    TRtfReader().read("{\\rtf1{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720\\picscalex50 " +
                          wmf.toHex() + "}}",
                      doc);
    // 200 x 100 pixels are 3000 x 1500 twips, and these become the new goal. The old scaling of 50
    // percent has to disappear, or the picture would be halved again at the next read. \picw and
    // \pich describe the metafile itself and stay.
    doc.setPictureSize(doc.root().items().value(0), QSizeF(200, 100));
    const auto [words, bytes] = FirstPictGroup(TRtfWriter::write(doc));
    EXPECT_EQ(words, "\\wmetafile8\\picw2540\\pich1270\\picwgoal3000\\pichgoal1500");
    EXPECT_EQ(bytes, wmf);
}

TEST(RtfWriter, ReadsAfterAnyPrefixCut)
{
    // Every prefix of a real document is broken RTF; none may crash or hang.
    TRichDoc d;
    const Styles st = AddStyles(d.styles());
    VerseLike(d, st);
    const QByteArray rtf = TRtfWriter::write(d);
    // Steps of seven bytes let the cuts fall at changing places within control words, escapes,
    // tags and table rows. The first round reads an empty input.
    for (qsizetype n = 0; n < rtf.size(); n += 7) {
        TRichDoc cut;
        TRtfReader().read(rtf.left(n), cut);
    }
    // There is nothing to compare: the test has passed once every read has returned.
    SUCCEED();
}

// ---- faults found by fuzzing ----

TEST(RtfFuzzFaults, LongNamesAreCutTheSameInWhateverPiecesTheyCome)
{
    const QByteArray raw(300, 'a');
    QByteArray escaped;
    for (int i = 0; i < 300; ++i)
        escaped += "\\u97?";
    EXPECT_EQ(Read("{\\rtf1{\\fonttbl{\\f0 " + raw + ";}}\\f0 x}"),
              Read("{\\rtf1{\\fonttbl{\\f0 " + escaped + ";}}\\f0 x}"));
    // Equal results alone could mean that neither form is cut, so the length is checked as well.
    EXPECT_EQ(Read("{\\rtf1{\\fonttbl{\\f0 " + raw + ";}}\\f0 x}"), "P\"x\"[f=" + QString(256, 'a') + "]");
}

TEST(RtfFuzzFaults, ControlCharactersInNamesAndTagsAreDropped)
{
    // The characters 1, 2 and 31 arrive through both kinds of escape, in a font name and in a tag.
    // They are removed one at a time, so the letters around them close up to Arial and abc.
    EXPECT_EQ(Read("{\\rtf1{\\fonttbl{\\f0 Ar\\'01ial\\u2?;}}\\f0{\\*\\qvtag a\\'01b\\u31?c}x}"), "P\"x\"[f=Arial]#abc");
}

TEST(RtfFuzzFaults, HugeTableMeasuresAreClamped)
{
    TRichDoc doc;
    // Widths of kind 2 are fiftieths of a percent and those of kind 3 twips. All numbers are at
    // the edge of a 32-bit integer, and the second cell edge lies left of the first, so sums and
    // differences of them would overflow if taken as they stand.
    TRtfReader().read(QByteArray("\\trowd\\trleft-2147483647\\clftsWidth2\\clwWidth2147483647\\cellx2147483647"
                                 "\\clftsWidth3\\clwWidth2147483647\\cellx-2147483647\\intbl a\\cell b\\cell\\row"),
                      doc);
    const QList<QTextLength> w = doc.root().items().at(0).table()->format().columnWidthConstraints();
    // The cell edges run backwards and still two cells must give two columns.
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[0], QTextLength(QTextLength::PercentageLength, 100));
    // The largest width kept is 31680 twips, which is 2112 pixels. A percentage is held at 100.
    EXPECT_EQ(w[1], QTextLength(QTextLength::FixedLength, 31680 / 15.0));
    // and the writer copes with whatever a format holds
    QTextTableFormat tf;
    // A double far outside the range of int has no defined conversion to int in C++, so the writer
    // must bring these values into range before it converts them. 100 percent is written as 5000
    // fiftieths.
    tf.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 1e12),
                                  QTextLength(QTextLength::FixedLength, -1e300), QTextLength()});
    TRichDoc d;
    d.appendTable(d.root(), 1, 3, tf);
    EXPECT_TRUE(TRtfWriter::write(d).contains("\\clwWidth5000"));
}

TEST(RtfFuzzFaults, AnItemWithACheckpointStaysApartFromALikeItemAfterIt)
{
    TRichDoc d;
    d.appendText(d.root(), "a", 0);
    d.appendCheckpoint(d.root(), {"n", "ct"});
    // This run and the next have the same look and no tag. Only the checkpoint on the first keeps
    // them apart, and if the reader joined them the text "pcplain" would stand at the checkpoint.
    d.appendText(d.root(), "pc", 0, -1, TRichStart::Continue);
    d.appendText(d.root(), "plain", 0, -1, TRichStart::Continue);
    // Checks that the model itself keeps the two runs apart. If it did not, the comparison at the
    // end would hold for the wrong reason.
    ASSERT_EQ(Describe(d.root()), "P\"a\" @n:ct +\"pc\" +\"plain\"");
    TRichDoc copy;
    TRtfReader().read(TRtfWriter::write(d), copy);
    EXPECT_EQ(Describe(copy.root()), Describe(d.root()));
}

TEST(RtfFuzzFaults, FontNamesWithSemicolonsSurviveTheWriter)
{
    TRichDoc d;
    TRichTextStyle s;
    s.look.setFontPointSize(10);
    // A semicolon ends an entry in the RTF font table. Written as it is, the name would be read
    // back as A.
    s.look.setFontFamilies(QStringList{"A;B"});
    d.appendText(d.root(), "x", d.styles().addTextStyle(s));
    TRichDoc copy;
    TRtfReader().read(TRtfWriter::write(d), copy);
    EXPECT_EQ(Describe(copy.root()), "P\"x\"[f=A;B]");
}

TEST(RtfFuzzFaults, ColumnKindsAreKeptCellByCell)
{
    QTextTableFormat tf;
    // All three kinds of width in one row. A reader or writer that settled on one kind for the
    // whole table would change two of the columns.
    tf.setColumnWidthConstraints({QTextLength(), QTextLength(QTextLength::FixedLength, 48),
                                  QTextLength(QTextLength::PercentageLength, 25)});
    TRichDoc d;
    d.appendTable(d.root(), 1, 3, tf);
    TRichDoc copy;
    TRtfReader().read(TRtfWriter::write(d), copy);
    EXPECT_EQ(copy.root().items().at(0).table()->format().columnWidthConstraints(), tf.columnWidthConstraints());
}

// ---- word processors ----

QString Soffice() { return QStandardPaths::findExecutable("soffice"); }

// Converts in to the given format with LibreOffice; the output file's bytes.
QByteArray Convert(const QTemporaryDir& dir, const QString& in, const QString& to, const QString& infilter = {})
{
    // A profile of its own inside the temporary directory keeps the conversion apart from the
    // user's settings and from an instance that is already running. The option expects a URL, not
    // a path.
    QStringList args{"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless"};
    if (!infilter.isEmpty())
        args << "--infilter=" + infilter;
    args << "--convert-to" << to << "--outdir" << dir.filePath("out") << in;
    QProcess p;
    p.start(Soffice(), args);
    // Waits up to three minutes, as the first start has to set up the new profile. Every failure
    // gives empty bytes, which the callers turn into a failed assertion with a message.
    if (!p.waitForFinished(180000) || p.exitCode() != 0)
        return {};
    // The output has the input's name with another ending. The format may carry a filter after a
    // colon, as in "txt:Text (encoded):UTF8", and only the part before it is the ending.
    const QString base = QFileInfo(in).completeBaseName();
    const QString ext = to.section(':', 0, 0);
    return qvtest::ReadAll(dir.filePath("out/" + base + "." + ext));
}

// Gives the text of a part with one line for each item that starts a line, cells and nested tables
// included. The test for LibreOffice's RTF compares this and not Describe, because the fonts and
// sizes in that RTF are up to the other program.
QString PlainText(const TRichPart& part)
{
    QString out;
    part.walk([&](const TRichItem& it) {
        // Checking that something is there already keeps a line feed from standing before the
        // first item.
        if (it.startsLine() && !out.isEmpty())
            out += '\n';
        out += it.text();
        return true;
    });
    return out;
}

TEST(RtfLibreOffice, ReadsOurRtf)
{
    if (Soffice().isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    TRichDoc d;
    const Styles st = AddStyles(d.styles());
    // Names and tags that other programs must not show all contain the word hidden, so a single
    // search in the converted text finds any of them.
    d.appendCheckpoint(d.root(), {"hidden checkpoint", "hidden checkpoint tag"});
    d.appendText(d.root(), QString::fromUtf8("Ἐν ἀρχῇ ἦν ὁ λόγος"), st.greek, 0, TRichStart::NewParagraph, "hidden tag");
    d.appendText(d.root(), QString::fromUtf8("בְּרֵאשִׁית {x} \\y"), 0, st.rtl);
    d.appendText(d.root(), "see ", 0);
    // The target does not appear in the expected text either: a word processor shows only the
    // result of the field.
    d.appendText(d.root(), "the link", st.link, -1, TRichStart::Continue, "http://example.com/a?b=1");
    d.appendText(d.root(), "line two", st.bold, -1, TRichStart::NewLine);
    QTextTable* t = d.appendTable(d.root(), 1, 2, {});
    d.appendText(TRichPart(t, 0, 0), "cell one", 0);
    QTextTable* in = d.appendTable(TRichPart(t, 0, 1), 1, 1, {}, "hidden name");
    d.appendText(TRichPart(in, 0, 0), "nested", 0);
    d.appendPicture(d.root(), Picture(4, 4, Qt::red), 0, TRichStart::NewParagraph, "hidden picture");
    d.appendText(d.root(), "last", st.italicRed);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rtfPath = dir.filePath("ours.rtf");
    qvtest::WriteAll(rtfPath, TRtfWriter::write(d));
    QString text = QString::fromUtf8(Convert(dir, rtfPath, "txt:Text (encoded):UTF8"));
    ASSERT_FALSE(text.isEmpty()) << "conversion failed";
    // The converter may put a byte order mark first. It is not white space to trimmed, so it would
    // stay in the first line and spoil the comparison.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace("\r\n", "\n");
    // How many blank lines stand around tables and pictures is the converter's business. Lines are
    // trimmed and empty ones removed, so what is compared is the text and its order.
    QStringList lines = text.split('\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        l = l.trimmed();
    lines.removeAll(QString());
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("Ἐν ἀρχῇ ἦν ὁ λόγος"), QString::fromUtf8("בְּרֵאשִׁית {x} \\y"),
                                  "see the link", "line two", "cell one", "nested", "last"}))
        << text.toStdString();
    // The starred destinations are meant to be skipped by a program that does not know them. This
    // would fail if one were written without its star.
    EXPECT_FALSE(text.contains("hidden"));
}

TEST(RtfLibreOffice, WeReadItsRtf)
{
    if (Soffice().isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString html = dir.filePath("doc.html");
    qvtest::WriteAll(html, QString::fromUtf8(
        "<html><head><meta charset=\"utf-8\"></head><body>"
        "<p>Plain <b>bold</b> <i>italic</i> αβγ שלום 😀</p>"
        "<p><a href=\"http://example.com/x?a=1&amp;b=2\">a link</a> after</p>"
        "<table border=\"1\"><tr><td>c1</td><td>c2</td></tr><tr><td colspan=\"2\">wide</td></tr></table>"
        "<p>End</p></body></html>").toUtf8());
    // The filter is named because HTML can be opened by more than one part of LibreOffice, and the
    // text processor is the one wanted here.
    const QByteArray rtf = Convert(dir, html, "rtf", "HTML (StarWriter)");
    ASSERT_FALSE(rtf.isEmpty()) << "conversion failed";

    TRichDoc doc;
    const TRtfReadReport report = TRtfReader().read(rtf, doc);
    EXPECT_TRUE(report.header);
    EXPECT_EQ(PlainText(doc.root()),
              QString::fromUtf8("Plain bold italic αβγ שלום 😀\na link after\nc1\nc2\nwide\nEnd"));
    // Start as false, so a run that is missing, or split so that its text no longer matches, fails
    // the checks after the walk.
    bool sawBold = false, sawLink = false;
    doc.root().walk([&](const TRichItem& it) {
        if (it.text() == "bold")
            sawBold = it.charFormat().fontWeight() == QFont::Bold;
        if (it.text() == "a link")
            sawLink = it.isLink() && it.tag() == "http://example.com/x?a=1&b=2";
        return true;
    });
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawLink);
    // Stays null when no table was read, and the assertion after the loop stops the test before
    // the pointer is used.
    QTextTable* table = nullptr;
    for (const TRichItem& it : doc.root().items())
        if (it.kind() == TRichItemKind::Table)
            table = it.table();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    // The second row has one cell over both columns, so the column count taken from the first row
    // and the merge must both have been understood.
    EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 2);
}

// ---- footnotes: the note's text stays with its mark ----

// Each note mark as mark=>note, in document order.
QString Notes(const TRichDoc& doc)
{
    QStringList out;
    // footnote() gives an optional: an item without a note is passed over, while one with an empty
    // note is still listed, as in "*=>". The two cases must not be mixed up by testing for empty
    // text.
    doc.root().walk([&](const TRichItem& it) {
        if (const auto note = it.footnote())
            out << it.text() + "=>" + *note;
        return true;
    });
    return out.join(" | ");
}

struct NoteCase {
    const char* name;
    QByteArray rtf;
    // The document as Describe shows it. The text of a note must not appear here, only its mark.
    const char* items;
    // The marks with their notes in the form that Notes gives. A note's paragraph ends and line
    // breaks both become line feeds.
    const char* notes;
};

class RtfFootnotes : public ::testing::TestWithParam<NoteCase> {};

// Checks both halves of the result, since a note could be attached correctly and still leak into
// the text, or the reverse.
TEST_P(RtfFootnotes, KeepsTheNoteOnItsMark)
{
    TRichDoc doc;
    TRtfReader().read(GetParam().rtf, doc);
    EXPECT_EQ(Describe(doc.root()), QString::fromUtf8(GetParam().items)) << GetParam().rtf.toStdString();
    EXPECT_EQ(Notes(doc), QString::fromUtf8(GetParam().notes));
}

// The mark is the run just before the note when that run is short. "ab" in superscript is split
// from the "x" before it and becomes the mark, but "a long bold run" is too long, so the note's
// own number 1 is added as a mark in the same look. \chftn gives a running number, which is why
// two notes come out as 1 and 2. Inside the note the number, pictures, links and hidden text are
// left out: "see [picture][link][hidden]end" gives "see end".
const NoteCase kNoteCases[] = {
    {"word processor: number and note in one group",
     "{\\rtf1 In the beginning{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Or: at first.}} God}",
     "P\"In the beginning\" +\"1\"[sup] +\" God\"", "1=>Or: at first."},
    {"own mark in the group before the note", "{\\rtf1 a{\\super *}{\\footnote Star.}b}",
     "P\"a\" +\"*\"[sup] +\"b\"", "*=>Star."},
    {"own mark in the group around the note", "{\\rtf1 a{\\super \\u8224?{\\footnote Dagger.}}b}",
     "P\"a\" +\"\u2020\"[sup] +\"b\"", "\u2020=>Dagger."},
    {"number in the text, notes counted", "{\\rtf1 x\\chftn{\\footnote one}y\\chftn{\\footnote two}}",
     "P\"x\" +\"1\" +\"y\" +\"2\"", "1=>one | 2=>two"},
    {"a mark of the same look splits off its run", "{\\rtf1 {\\super x}{\\super ab{\\footnote n}}}",
     "P\"x\"[sup] +\"ab\"[sup]", "ab=>n"},
    {"no mark: the note's number", "{\\rtf1 word{\\footnote n}}", "P\"word\" +\"1\"", "1=>n"},
    {"text too long for a mark: the note's number", "{\\rtf1 {\\b a long bold run{\\footnote n}}}",
     "P\"a long bold run\"[b] +\"1\"[b]", "1=>n"},
    {"paragraphs and lines of the note", "{\\rtf1 x{\\super\\chftn}{\\footnote A\\par B\\line C}}",
     "P\"x\" +\"1\"[sup]", "1=>A\nB\nC"},
    {"formatting, pictures, fields and hidden text of a note",
     "{\\rtf1 x{\\super\\chftn}{\\footnote {\\i see} {\\pict\\pngblip 00}{\\field{\\*\\fldinst HYPERLINK \"h\"}"
     "{\\fldrslt link}}{\\v hid}end}}",
     "P\"x\" +\"1\"[sup]", "1=>see end"},
    {"a note inside a note is dropped", "{\\rtf1 x\\chftn{\\footnote a{\\footnote b}c}}", "P\"x\" +\"1\"",
     "1=>ac"},
    // Groups left open close as their braces would: the note keeps what
    // there is of it.
    {"cut off inside the note: the note as far as it goes", "{\\rtf1 a{\\super\\chftn{\\footnote unfinished",
     "P\"a\" +\"1\"[sup]", "1=>unfinished"},
    {"text after the note starts a new run", "{\\rtf1 {\\super 1{\\footnote n}2}}", "P\"1\"[sup] +\"2\"[sup]",
     "1=>n"},
};

// Uses the case names here too, so they must be unique among the footnote cases after TestName has
// replaced their punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RtfFootnotes, ::testing::ValuesIn(kNoteCases),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(RtfFootnotes, ReadWriteReadKeepsMarksAndNotes)
{
    TRichDoc original;
    const Styles st = AddStyles(original.styles());
    const TRichPart root = original.root();
    original.appendText(root, "In the beginning", 0, 0);
    // The mark comes with its own style, and the note's text is passed as a plain string without
    // formatting.
    original.appendFootnote(root, "1", st.verseNo, "Or: at first.");
    original.appendText(root, " God created", 0, -1, TRichStart::Continue);
    // A mark of the same style as the text beside it, a tagged one and a
    // note of two paragraphs with characters RTF must escape.
    original.appendFootnote(root, "12", 0, "Line {one} \\ \u03b1\nLine two");
    original.appendText(root, "the heaven", 0, -1, TRichStart::Continue);
    original.appendText(root, "and the earth", 0, 0, TRichStart::NewParagraph);
    // A note with no text at all, on a mark that also has a tag. It must come back as an empty
    // note and not as a run without one.
    original.appendFootnote(root, "*", st.bold, "", -1, TRichStart::Continue, "|verse:1.1.1");

    const QByteArray rtf = TRtfWriter::write(original);
    TRichDoc copy;
    const TRtfReadReport report = TRtfReader().read(rtf, copy);
    EXPECT_EQ(report.unclosedGroups, 0);
    EXPECT_EQ(Describe(copy.root()), Describe(original.root())) << rtf.toStdString();
    EXPECT_EQ(Notes(copy), Notes(original)) << rtf.toStdString();
    // Compared with the literal text as well as with the original, so that a note lost while the
    // original was being built is noticed too.
    EXPECT_EQ(Notes(copy), QString::fromUtf8("1=>Or: at first. | 12=>Line {one} \\ \u03b1\nLine two | *=>"));
    EXPECT_EQ(TRtfWriter::write(copy), rtf) << "written again, the same RTF";
}

TEST(RtfFootnotes, ATopicWithoutNotesIsWrittenBackByteForByte)
{
    TRichDoc original;
    const Styles st = AddStyles(original.styles());
    // A document full of superscript numbers and links that look much like note marks but have no
    // notes.
    VerseLike(original, st);
    // The comparison is with the writer's own output. RTF from another program would not come back
    // byte for byte, because the writer has its own order of tables and control words.
    const QByteArray stored = TRtfWriter::write(original);
    TRichDoc topic;
    TRtfReader().read(stored, topic);
    // No superscript number may have been taken for a note mark.
    EXPECT_EQ(Notes(topic), QString());
    EXPECT_EQ(TRtfWriter::write(topic), stored);
}

}  // namespace
