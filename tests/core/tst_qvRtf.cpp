/*
 * Tests the RTF reader by turning the document it builds into a short text and comparing that text
 * with an expected string. Read parses the bytes into a fresh TRichDoc, and Describe walks the
 * root part item by item, calling ParaText and LookText for formatting and itself for table cells.
 * A table of input and result pairs runs through one parameterised test. Separate tests cover what
 * such a pair can't hold: generated pictures, limits set through TRtfReadOptions, the counters in
 * TRtfReadReport, string input, and repeated reads into one document.
 */
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextTable>
#include <gtest/gtest.h>

#include <functional>

namespace {

// ---- a compact description of a document, formatting included ----
//
// Items as in the model tests (P"..." paragraph, L"..." new line, +"..."
// continuing, pic, hr, T[cell/cell//row...], @name:tag checkpoints, #tag),
// a paragraph's properties in {} after P, a text run's look in [] (only
// what differs from 10 pt plain text).

QString ColorText(const QColor& c) { return c.name(); }

// Collects one token per property that departs from plain text and joins them in a fixed order, so
// the expected strings must list them in the order of the tests below. Returns an empty string
// rather than "[]" for a plain run, which keeps P"a" free of brackets.
QString LookText(const QTextCharFormat& f)
{
    QStringList l;
    const QStringList fam = f.fontFamilies().toStringList();
    if (!fam.isEmpty())
        l << "f=" + fam.join(",");
    // Tests for presence, not value, so a font without a charset in its table entry shows no cs at
    // all: Arial in kHead gives [f=Arial], Gentium gives [f=Gentium cs=161].
    if (f.hasProperty(RichProp::Charset))
        l << QString("cs=%1").arg(f.intProperty(RichProp::Charset));
    // A size of 0 means the format sets none, so it counts as the 10 pt default. \fs28 is in half
    // points and shows as fs=14.
    if (f.fontPointSize() != 10 && f.fontPointSize() != 0)
        l << QString("fs=%1").arg(f.fontPointSize());
    if (f.fontWeight() == QFont::Bold)
        l << "b";
    if (f.fontItalic())
        l << "i";
    // Indexed by the number of the TRichUnderline value, so the order here has to follow that
    // enum. A value added there without a name here would read past the end.
    static const char* const kUl[] = {"", "u", "uDouble", "uThick", "uDotted", "uThickDotted", "uDash", "uThickDash",
                                      "uDashDot", "uDashDotDot", "uWave", "uWord"};
    if (const TRichUnderline u = RichUnderlineOf(f); u != TRichUnderline::None)
        l << kUl[int(u)];
    if (f.hasProperty(QTextFormat::TextUnderlineColor))
        l << "ulc=" + ColorText(f.underlineColor());
    if (f.fontStrikeOut())
        l << "s";
    // An unset brush still returns a colour, black by default, so presence is checked first. That
    // keeps "no colour" apart from explicit black; \cf9, beyond the colour table, is expected to
    // show no fg.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        l << "fg=" + ColorText(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        l << "bg=" + ColorText(f.background().color());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        l << "sup";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        l << "sub";
    // Only the fact of being a link is shown here. The target appears through the item's tag, as
    // in [link]#cmd:view.
    if (f.isAnchor())
        l << "link";
    if (f.boolProperty(RichProp::Protected))
        l << "prot";
    // Direction of this run of characters, from \rtlch. The direction of a whole paragraph is a
    // separate property and is shown by ParaText.
    if (f.boolProperty(RichProp::RightToLeft))
        l << "rtl";
    return l.isEmpty() ? QString() : "[" + l.join(" ") + "]";
}

// Describes a paragraph the way LookText describes a run: tokens in fixed order, and nothing at
// all when no property stands out, so a default paragraph is a bare P.
QString ParaText(const QTextBlockFormat& f)
{
    QStringList l;
    // Alignment and direction are shown whenever they are set, even to the default. Thus \ql gives
    // {ql} while a paragraph that never names an alignment gives no token.
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        // AlignAbsolute is a flag that may be combined with the side; left in, it would make the
        // comparisons fail and a right-aligned paragraph would be shown as ql.
        const Qt::Alignment a = f.alignment() & ~Qt::AlignAbsolute;
        l << (a == Qt::AlignRight ? "qr" : a == Qt::AlignHCenter ? "qc" : a == Qt::AlignJustify ? "qj" : "ql");
    }
    // Zero counts as unset, so a margin explicitly set to 0 can't be told from a missing one.
    // Values are in pixels at 96 per inch, that is 15 twips each: \li720 gives li=48 and \fi-360
    // gives fi=-24.
    auto px = [&](const char* n, double v) {
        if (v != 0)
            l << QString("%1=%2").arg(n).arg(v);
    };
    px("li", f.leftMargin());
    px("ri", f.rightMargin());
    px("fi", f.textIndent());
    px("sb", f.topMargin());
    px("sa", f.bottomMargin());
    // The digit after lh is Qt's line height type: 1 is proportional in percent, 2 fixed and 3
    // minimum, both in pixels. \sl360\slmult1 is 360/240 of a line, hence lh1=150; \sl-300 gives
    // lh2=20 and \sl300 with \slmult0 gives lh3=20.
    if (f.hasProperty(QTextFormat::LineHeightType) && f.lineHeightType() != QTextBlockFormat::SingleHeight)
        l << QString("lh%1=%2").arg(f.lineHeightType()).arg(f.lineHeight());
    if (f.hasProperty(QTextFormat::LayoutDirection))
        l << (f.layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr");
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        l << "bg=" + ColorText(f.background().color());
    return l.isEmpty() ? QString() : "{" + l.join(" ") + "}";
}

// Writes the items of a part in order, separated by spaces. A table cell is itself a part, so
// nested tables come out through recursion, to the depth the document has.
QString Describe(const TRichPart& part)
{
    QStringList out;
    for (const TRichItem& it : part.items()) {
        QString s;
        // A checkpoint stands before its item, so it goes in front of the item's own text. Name
        // and tag may each be empty, as in "@intro:" or "@:end".
        if (const auto cp = it.checkpoint())
            s += "@" + cp->name + ":" + cp->tag + " ";
        switch (it.kind()) {
        case TRichItemKind::Text:
            // Paragraph start is asked first, and only then line start. A run that is neither
            // continues the line before it and gets "+", so a change of look inside a paragraph
            // shows as a new run, not a new paragraph.
            s += it.startsParagraph() ? "P" + ParaText(it.block().blockFormat()) : it.startsLine() ? "L" : "+";
            s += "\"" + it.text() + "\"" + LookText(it.charFormat());
            if (!it.tag().isEmpty())
                s += "#" + it.tag();
            break;
        case TRichItemKind::Picture: {
            const QImage img = it.image();
            s += QString("pic%1x%2").arg(img.width()).arg(img.height());
            // Set only when the picture is to be shown at another size than its own pixels. A 5x4
            // picture with a goal of 75 by 60 twips is shown at 5x4 and gets no "=" part.
            if (!it.explicitSize().isEmpty())
                s += QString("=%1x%2").arg(it.explicitSize().width()).arg(it.explicitSize().height());
            if (!it.name().isEmpty())
                s += "!" + it.name();
            if (!it.tag().isEmpty())
                s += "#" + it.tag();
            break;
        }
        // The width is the border's in pixels: \brdrw60 is 60 twips, so hr4.
        case TRichItemKind::Break: s += QString("hr%1").arg(it.breakWidth()); break;
        case TRichItemKind::Object: s += "obj"; break;
        case TRichItemKind::Table: {
            QTextTable* t = it.table();
            QStringList rows;
            for (int r = 0; r < t->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    // For a merged cell, cellAt returns the same cell at each position it covers,
                    // with the row and column of its top left corner. Comparing them writes the
                    // cell once, at that corner; the covered positions leave no entry, so a row
                    // may list fewer cells than the table has columns.
                    if (cell.row() == r && cell.column() == c) {
                        QString span;
                        if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                            span = QString("<%1x%2>").arg(cell.rowSpan()).arg(cell.columnSpan());
                        // The span is rows by columns and comes before the content: <1x2> is one
                        // row high and two columns wide.
                        cells << span + Describe(TRichPart(t, r, c));
                    }
                }
                rows << cells.join("/");
            }
            s += "T[" + rows.join("//") + "]";
            if (!it.name().isEmpty())
                s += "!" + it.name();
            if (!it.tag().isEmpty())
                s += "#" + it.tag();
            break;
        }
        }
        out << s;
    }
    // A checkpoint after the last item has no item to stand before, so the part keeps it and it is
    // written last.
    if (const auto cp = part.endCheckpoint())
        out << "@" + cp->name + ":" + cp->tag;
    return out.join(" ");
}

// Each call reads into a new document, so results can't depend on earlier calls. The document is
// gone on return; only the description and, if asked for, the report survive.
QString Read(const QByteArray& rtf, TRtfReadReport* report = nullptr, const TRtfReadOptions& opt = {})
{
    TRichDoc doc;
    const TRtfReadReport r = TRtfReader(opt).read(rtf, doc);
    if (report)
        *report = r;
    return Describe(doc.root());
}

// Encodes a picture of one colour and returns it as hex digits, the form \pict takes without \bin.
// The result is twice as long as the PNG data, which matters where a test works out a byte limit
// from it.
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

// Google Test accepts only letters, digits and underscores in the name of a parameterised test,
// and each name once. Every other character becomes "_", so two case names that differ only in
// punctuation would collide.
std::string TestName(const char* name)
{
    std::string n;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (const char* p = name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// ---- the reader, case by case ----

struct ReadCase {
    const char* name;
    QByteArray rtf;
    // Taken as UTF-8 and written in the notation of Describe.
    const char* expected;
};

class RtfRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RtfRead, Reads)
{
    // The raw input is added to a failure message because the test name shows only the cleaned
    // case name.
    EXPECT_EQ(Read(GetParam().rtf), QString::fromUtf8(GetParam().expected)) << GetParam().rtf.toStdString();
}

// Leaves the \rtf1 group open, so a case that starts with it ends with one more "}". Font 0 is the
// default, which is why those cases show f=Arial. The colour table starts with an empty entry,
// making red number 1 and blue number 2. It must stay above kReadCases, whose initialisation uses
// it.
const QByteArray kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset161 Gentium;}"
                         "{\\f2\\fcharset177 Cardo;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";

// To add a case, give a unique name, the input and the expected description. A closing \par ends
// its paragraph without opening another, so "a\par" is one paragraph. Column spans may come from
// cell edges alone: a row with an edge at 2000 above one with edges at 1000 and 2000 gives the
// upper cell two columns. Placeholder pictures take the goal size in twips, 600 by 300 giving
// 40x20; without a goal, a metafile's size counts in hundredths of a millimetre, 2540 being an
// inch, so 96 pixels.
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
     "a{\\header h}{\\footer f}{\\footnote n}{\\info{\\title t}}{\\stylesheet{\\s1 x;}}b", "P\"ab\""},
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
    {"broken png is dropped", "a{\\pict\\pngblip 89504e47}b", "P\"ab\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, RtfRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return TestName(info.param.name); });

// Name and tag stand in groups of their own before the first picture but apply to all three that
// follow. The last one has a goal of 300 twips, 20 pixels, scaled to 50 percent, hence =10x10; the
// \bin one has no goal and keeps its own size.
TEST(RtfReader, PngPicturesInHexAndBinary)
{
    const QByteArray hex = PngHex(5, 4, Qt::red);
    const QByteArray bin = QByteArray::fromHex(PngHex(3, 2, Qt::blue));
    const QByteArray rtf = "{\\rtf1 a{\\*\\qvname pic1}{\\*\\qvtag autosize=1}{\\pict\\pngblip\\picwgoal75\\pichgoal60 " +
                           hex + "}{\\pict\\pngblip\\bin" + QByteArray::number(bin.size()) + " " + bin +
                           "}{\\pict\\pngblip\\picwgoal300\\pichgoal300\\picscalex50\\picscaley50 " + hex + "}}";
    EXPECT_EQ(Read(rtf), "P\"a\" pic5x4!pic1#autosize=1 pic3x2!pic1#autosize=1 pic5x4=10x10!pic1#autosize=1");
}

// The 7 bytes hold closing braces, an opening one and a control word. If \bin didn't take them by
// count, the groups would end early and the text would break up or turn bold. In the second group
// they aren't a valid PNG either, so no picture appears.
TEST(RtfReader, BinaryDataCannotFakeBraces)
{
    const QByteArray data("}}{\\b x", 7);
    const QByteArray rtf = "{\\rtf1 a{\\*\\skipme\\bin7 " + data + "}b{\\pict\\pngblip\\bin7 " + data + "}c}";
    EXPECT_EQ(Read(rtf), "P\"abc\"");
}

TEST(RtfReader, PictureBudgetIsBounded)
{
    TRtfReadOptions opt;
    const QByteArray small = PngHex(2, 2, Qt::red);
    // Half the hex length is the size of one PNG in bytes, so the limit is one picture plus 10
    // bytes. The first fits and the second doesn't, which shows that the limit covers the pictures
    // of a document together, not each alone.
    opt.maxPictureBytes = small.size() / 2 + 10;
    TRtfReadReport report;
    const QString got = Read("{\\pict\\pngblip " + small + "}{\\pict\\pngblip " + small + "}", &report, opt);
    EXPECT_EQ(got, "pic2x2");
    EXPECT_EQ(report.picturesDropped, 1);
}

TEST(RtfReader, PicturesOverTheAllocationLimitAreDropped)
{
    // Small as a file but large in memory: 6000 by 6000 pixels take 4.5 MB at one bit each and 144
    // MB at 32 bits. With the limit at 16 MB, the expected drop relies on the size being counted
    // for wider pixels than the one-bit format used here.
    QImage img(6000, 6000, QImage::Format_Mono);
    img.fill(0);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    // Stops the test if encoding fails, since empty data would also be dropped and the test would
    // pass for the wrong reason.
    ASSERT_TRUE(img.save(&b, "PNG"));
    TRtfReadOptions opt;
    opt.imageAllocationLimitMB = 16;
    TRtfReadReport report;
    EXPECT_EQ(Read("a{\\pict\\pngblip " + png.toHex() + "}", &report, opt), "P\"a\"");
    EXPECT_EQ(report.picturesDropped, 1);
}

// The 100000 nested groups count as one group too deep, not one for each brace. That no group is
// left unclosed, and that "b" is read, shows the skipping still matches braces and ends at the
// right one.
TEST(RtfReader, DeepNestingIsSkippedNotRecursed)
{
    const int depth = 100000;
    QByteArray rtf = "{\\rtf1 a";
    rtf += QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + "b}";
    TRtfReadReport report;
    EXPECT_EQ(Read(rtf, &report), "P\"ab\"");
    EXPECT_EQ(report.groupsTooDeep, 1);
    EXPECT_EQ(report.unclosedGroups, 0);
}

TEST(RtfReader, DepthBoundKeepsShallowGroups)
{
    TRtfReadOptions opt;
    // "c" and "e" are at depth 3 and stay, "d" at depth 4 goes. Reading resumes in the enclosing
    // group once the deep one closes.
    opt.maxGroupDepth = 3;
    EXPECT_EQ(Read("{a{b{c{d}e}f}g}", nullptr, opt), "P\"abcefg\"");
}

TEST(RtfReader, TablesStopGrowingAtTheirBound)
{
    TRtfReadOptions opt;
    // Two rows of two need four cells, one more than allowed. The text isn't lost: "d" joins the
    // cell of "c" as another paragraph, and the fourth place in the grid stays empty.
    opt.maxTableCells = 3;
    TRtfReadReport report;
    const QString got = Read("\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row", &report, opt);
    EXPECT_EQ(got, "T[P\"a\"/P\"b\"//P\"c\" P\"d\"/P\"\"]");
    EXPECT_GT(report.tableCellsDropped, 0);
}

// Each construct in the input raises one counter. The two unclosed groups are the \rtf1 group and
// the {\b at the end. The second Read replaces the whole report, so the header flag from the first
// doesn't linger.
TEST(RtfReader, Report)
{
    TRtfReadReport r;
    Read("{\\rtf1{\\object{\\*\\objdata 00}}{\\field{\\*\\fldinst DDEAUTO x}{\\fldrslt y}}{\\pict\\emfblip 00}{\\b", &r);
    EXPECT_TRUE(r.header);
    EXPECT_EQ(r.unclosedGroups, 2);
    EXPECT_EQ(r.objectsRefused, 1);
    EXPECT_EQ(r.fieldsFlattened, 1);
    EXPECT_EQ(r.placeholderPictures, 1);
    Read("no header", &r);
    EXPECT_FALSE(r.header);
}

// The close of the \rtf1 group ends the reading. Without such a group there is no end to find, and
// text after surplus braces is still read, as one of the cases above expects.
TEST(RtfReader, NothingAfterTheDocumentsLastBrace)
{
    EXPECT_EQ(Read("{\\rtf1 a}garbage{\\b more}"), "P\"a\"");
}

TEST(RtfReader, StringInputKeepsCharactersAsTheyAre)
{
    TRichDoc doc;
    TRtfReader().read(QString::fromUtf8("{\\rtf1 αβ \\'e9 \\u1488?}"), doc, doc.root());
    EXPECT_EQ(Describe(doc.root()), QString::fromUtf8("P\"αβ é א\""));
}

// Reads twice with one reader into the same table cell. The first read fills the empty cell, the
// second starts a new paragraph after "y" instead of continuing it.
TEST(RtfReader, AppendsToAPartAndReusesStyles)
{
    TRichDoc doc;
    doc.appendText(doc.root(), "first", 0);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, {});
    const TRichPart cell(t, 0, 0);
    TRtfReader r;
    r.read(QByteArray("{\\rtf1 {\\b x}y}"), doc, cell);
    // Counted after the first read, when bold already has its style, so the second bold run must
    // not add one.
    const int styles = doc.styles().textStyleCount();
    r.read(QByteArray("{\\rtf1 {\\b z}}"), doc, cell);
    EXPECT_EQ(doc.styles().textStyleCount(), styles) << "the same look finds its style again";
    EXPECT_EQ(Describe(doc.root()), "P\"first\" T[P\"x\"[b] +\"y\" P\"z\"[b]]");
    EXPECT_EQ(doc.root().items()[0].styleNo(), 0);
    // Item 1 of the cell is "y", the run after the bold "x"; it must get the same style number as
    // "first", which was added with style 0.
    EXPECT_EQ(TRichPart(t, 0, 0).items()[1].styleNo(), 0) << "10 pt plain text is style 0";
}

}  // namespace
