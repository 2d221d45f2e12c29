#include "qvLinearPos.h"

#include <QImage>
#include <QTextTable>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace {

QImage Pixel()
{
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}

// Runs of one paragraph only stay apart with different tags.
void AddRun(TRichDoc& d, const TRichPart& part, const QString& text, TRichStart start, const QString& tag = {})
{
    d.appendText(part, text, 0, -1, start, tag);
}

struct DocCase {
    const char* name;
    std::function<void(TRichDoc&)> build;
    const char* text1;  // whole text with one character per line break
    const char* text2;  // with two
};

const DocCase kDocs[] = {
    {"empty document", [](TRichDoc&) {}, "", ""},
    {"two paragraphs",
     [](TRichDoc& d) {
         AddRun(d, d.root(), "ab", TRichStart::NewParagraph);
         AddRun(d, d.root(), "cd", TRichStart::NewParagraph);
     },
     "ab\rcd", "ab\r\ncd"},
    {"picture inside a line",
     [](TRichDoc& d) {
         AddRun(d, d.root(), "a", TRichStart::NewParagraph);
         d.appendPicture(d.root(), Pixel(), -1, TRichStart::Continue);
         AddRun(d, d.root(), "b", TRichStart::Continue);
     },
     "a b", "a b"},
    {"line break, horizontal line, empty paragraph, tab",
     [](TRichDoc& d) {
         AddRun(d, d.root(), "a", TRichStart::NewParagraph);
         AddRun(d, d.root(), "b\tc", TRichStart::NewLine);
         d.appendBreak(d.root());
         AddRun(d, d.root(), "", TRichStart::NewParagraph);
         AddRun(d, d.root(), "d", TRichStart::NewParagraph, "t1");
         AddRun(d, d.root(), "e", TRichStart::Continue, "t2");
     },
     "a\rb\tc\r \r\rde", "a\r\nb\tc\r\n \r\n\r\nde"},
    {"table of two cells between paragraphs",
     [](TRichDoc& d) {
         AddRun(d, d.root(), "p", TRichStart::NewParagraph);
         QTextTable* t = d.appendTable(d.root(), 1, 2, {});
         AddRun(d, TRichPart(t, 0, 0), "x", TRichStart::NewParagraph);
         AddRun(d, TRichPart(t, 0, 1), "y", TRichStart::NewParagraph);
         AddRun(d, d.root(), "q", TRichStart::NewParagraph);
     },
     "p\r\rx\ry\r\rq", "p\r\n\r\nx\r\ny\r\n\r\nq"},
    {"nested table, merged and empty cells, table first",
     [](TRichDoc& d) {
         QTextTable* t = d.appendTable(d.root(), 2, 2, {});
         t->mergeCells(0, 0, 1, 2);
         const TRichPart wide(t, 0, 0);
         AddRun(d, wide, "ab", TRichStart::NewParagraph);
         QTextTable* in = d.appendTable(wide, 1, 2, {});
         AddRun(d, TRichPart(in, 0, 0), "x", TRichStart::NewParagraph);
         AddRun(d, TRichPart(in, 0, 1), "yz", TRichStart::NewParagraph);
         AddRun(d, TRichPart(t, 1, 1), "w", TRichStart::NewParagraph);
         AddRun(d, d.root(), "e", TRichStart::NewParagraph);
     },
     // table break (not counted: first item), "ab", inner table break, its
     // two cells, its end break, the empty cell, "w", end breaks, "e"
     "\rab\r\rx\ryz\r\r\rw\r\re", "\r\nab\r\n\r\nx\r\nyz\r\n\r\n\r\nw\r\n\r\ne"},
};

// Every place (part, item, offset) of the document, tables included.
QList<TRichLinearAt> AllPlaces(const TRichPart& part)
{
    QList<TRichLinearAt> out;
    for (const TRichItem& item : part.items()) {
        if (item.isText()) {
            for (int o = 1; o <= item.text().size() + 1; ++o)
                out << TRichLinearAt{part, item.index(), o};
            continue;
        }
        out << TRichLinearAt{part, item.index(), 0};
        for (const TRichPart& cell : item.cells())
            out << AllPlaces(cell);
        out << TRichLinearAt{part, item.index(), 1};
    }
    return out;
}

class LinearDocs : public ::testing::TestWithParam<std::tuple<DocCase, int>> {};

TEST_P(LinearDocs, TextLengthAndEveryPositionBothWays)
{
    const auto& [c, width] = GetParam();
    TRichDoc doc;
    c.build(doc);
    const QString text = QString::fromUtf8(width == 1 ? c.text1 : c.text2);

    const int length = RVGetTextLength(doc.root(), width);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(RVGetTextRange(doc.root(), 0, length, width), text);
    EXPECT_EQ(RVGetTextRange(doc.root(), 0, -1, width), text);

    // Each position names a place that maps back to it; the middle of a
    // CR LF pair is no place of its own and goes to the end of the pair.
    for (int pos = 0; pos <= length && length > 0; ++pos) {
        const auto at = LinearToRichView(doc.root(), pos, width);
        ASSERT_TRUE(at) << pos;
        const bool insideBreak = pos > 0 && pos < length && text[pos - 1] == u'\r' && text[pos] == u'\n';
        EXPECT_EQ(RichViewToLinear(doc.root(), at->part, at->itemNo, at->offset, width), insideBreak ? pos + 1 : pos)
            << pos;
    }
    EXPECT_FALSE(LinearToRichView(doc.root(), length + 1, width));
    EXPECT_FALSE(LinearToRichView(doc.root(), -1, width));

    // Each place has a position in range, in document order.
    int last = 0;
    for (const TRichLinearAt& at : AllPlaces(doc.root())) {
        const auto pos = RichViewToLinear(doc.root(), at.part, at.itemNo, at.offset, width);
        ASSERT_TRUE(pos);
        EXPECT_GE(*pos, last);
        EXPECT_LE(*pos, length);
        last = *pos;
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, LinearDocs, ::testing::Combine(::testing::ValuesIn(kDocs), ::testing::Values(1, 2)),
                         [](const auto& info) {
                             std::string s = std::get<0>(info.param).name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s + "_width" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace

// Places named by hand, as views and reference detection use them.
TEST(LinearPos, KnownPlaces)
{
    TRichDoc doc;
    AddRun(doc, doc.root(), "p", TRichStart::NewParagraph);
    QTextTable* t = doc.appendTable(doc.root(), 1, 2, {});
    const TRichPart x(t, 0, 0), y(t, 0, 1);
    AddRun(doc, x, "x", TRichStart::NewParagraph);
    AddRun(doc, y, "y", TRichStart::NewParagraph);
    AddRun(doc, doc.root(), "q", TRichStart::NewParagraph);
    const TRichPart root = doc.root();

    const struct {
        TRichLinearAt at;
        int width1, width2;
    } cases[] = {
        {{root, 0, 1}, 0, 0},  // before p
        {{root, 0, 2}, 1, 1},  // after p
        {{root, 1, 0}, 2, 3},  // before the table
        {{x, 0, 1}, 3, 5},     // before x
        {{x, 0, 2}, 4, 6},
        {{y, 0, 1}, 5, 8},
        {{y, 0, 2}, 6, 9},
        {{root, 1, 1}, 7, 11},  // after the table
        {{root, 2, 1}, 8, 13},  // before q
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RichViewToLinear(root, c.at.part, c.at.itemNo, c.at.offset, 1), c.width1);
        EXPECT_EQ(RichViewToLinear(root, c.at.part, c.at.itemNo, c.at.offset, 2), c.width2);
        EXPECT_EQ(LinearToRichView(root, c.width1, 1), c.at);
        EXPECT_EQ(LinearToRichView(root, c.width2, 2), c.at);
    }
    // Counted from a cell, positions start at that cell.
    EXPECT_EQ(RichViewToLinear(y, y, 0, 2), 1);
    EXPECT_EQ(LinearToRichView(y, 0), (TRichLinearAt{y, 0, 1}));
    // Both ends of a CR LF pair before x name the same place.
    EXPECT_EQ(LinearToRichView(root, 4, 2), (TRichLinearAt{x, 0, 1}));
}

TEST(LinearPos, PlacesThatDoNotExist)
{
    TRichDoc doc;
    AddRun(doc, doc.root(), "ab", TRichStart::NewParagraph);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, {});
    const TRichPart cell(t, 0, 0);
    AddRun(doc, cell, "x", TRichStart::NewParagraph);
    doc.appendPicture(doc.root(), Pixel());
    TRichDoc other;
    AddRun(other, other.root(), "ab", TRichStart::NewParagraph);
    const TRichPart root = doc.root();

    const struct {
        const char* what;
        TRichPart from, target;
        int itemNo, offset;
    } cases[] = {
        {"item beyond the part", root, root, 3, 1},
        {"negative item", root, root, -1, 1},
        {"text offset 0", root, root, 0, 0},
        {"text offset after the end", root, root, 0, 4},
        {"picture offset 2", root, root, 2, 2},
        {"table offset -1", root, root, 1, -1},
        {"target outside the part searched", cell, root, 0, 1},
        {"target in another document", root, other.root(), 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(RichViewToLinear(c.from, c.target, c.itemNo, c.offset)) << c.what;
}

TEST(LinearPos, RangeTexts)
{
    TRichDoc doc;
    AddRun(doc, doc.root(), "ab", TRichStart::NewParagraph);
    AddRun(doc, doc.root(), "cd", TRichStart::NewParagraph);
    doc.appendPicture(doc.root(), Pixel(), -1, TRichStart::Continue);

    const struct {
        int start, length, width;
        const char* text;
    } cases[] = {
        {0, 5, 1, "ab\rcd"},  {0, 6, 2, "ab\r\ncd"}, {1, 3, 1, "b\rc"},   {3, 100, 1, "cd "},
        {2, 1, 2, "\r"},      {2, 2, 2, "\r\n"},    {5, -1, 1, " "},      {5, -7, 2, "d "},
        {2, 0, 1, ""},        {6, 1, 1, ""},        {-1, 2, 1, ""},       {0, 1, 5, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RVGetTextRange(doc.root(), c.start, c.length, c.width), QString::fromUtf8(c.text))
            << c.start << " " << c.length << " " << c.width;
    // The break text follows the width; a width other than 1 counts as 2.
    EXPECT_EQ(RVLineBreakText(1), "\r");
    EXPECT_EQ(RVLineBreakText(2), "\r\n");
    EXPECT_EQ(RVGetTextLength(doc.root(), 5), RVGetTextLength(doc.root(), 2));
}
