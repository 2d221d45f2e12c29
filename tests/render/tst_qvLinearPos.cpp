#include "qvLinearPos.h"

#include <QImage>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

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

// ---- Caret and selection of a view ----

namespace {

// "p", a table of two cells "x" and "yz", "a" <picture> "b" on one line,
// "q"; linear text with one character per break: "p\r\rx\ryz\r\ra b\rq".
class LinearView : public ::testing::Test {
protected:
    void SetUp() override
    {
        Build(*doc);
        view.setDocument(doc.get());
    }

    static void Build(TRichDoc& d)
    {
        AddRun(d, d.root(), "p", TRichStart::NewParagraph);
        QTextTable* t = d.appendTable(d.root(), 1, 2, {});
        AddRun(d, TRichPart(t, 0, 0), "x", TRichStart::NewParagraph);
        AddRun(d, TRichPart(t, 0, 1), "yz", TRichStart::NewParagraph);
        AddRun(d, d.root(), "a", TRichStart::NewParagraph);
        d.appendPicture(d.root(), Pixel(), -1, TRichStart::Continue);
        AddRun(d, d.root(), "b", TRichStart::Continue);
        AddRun(d, d.root(), "q", TRichStart::NewParagraph);
    }

    // The document position of the first character of the text.
    int DocPos(const QString& text) const
    {
        const int p = int(doc->toPlainText().indexOf(text));
        EXPECT_GE(p, 0) << text.toStdString();
        return p;
    }

    void Select(int anchor, int position)
    {
        QTextCursor c(doc.get());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
    }

    std::pair<int, int> Selection(int width = 1) const
    {
        int start = -1, length = -1;
        RVGetSelection(view, start, length, width);
        return {start, length};
    }

    QTextTable* Table() const { return doc->root().items()[1].table(); }

    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>();
    QTextEdit view;
};

}  // namespace

TEST_F(LinearView, CaretPositionsBothWays)
{
    const struct {
        const char* what;
        int docPos;  // -1: the place before the table
        int width1, width2;
    } cases[] = {
        {"before p", DocPos("p"), 0, 0},
        {"end of p, just before the table's frame", DocPos("p") + 1, 1, 1},
        {"before x", DocPos("x"), 3, 5},
        {"inside yz", DocPos("yz") + 1, 6, 9},
        {"before a", DocPos("a"), 9, 14},
        {"before the picture", DocPos("a") + 1, 10, 15},
        {"after the picture", DocPos("a") + 2, 11, 16},
        {"end of the document", doc->characterCount() - 1, 14, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int width : {1, 2}) {
            const int linear = width == 1 ? c.width1 : c.width2;
            QTextCursor cur(doc.get());
            cur.setPosition(c.docPos);
            view.setTextCursor(cur);
            EXPECT_EQ(RVGetLinearCaretPos(view, width), linear) << width;
            view.setTextCursor(QTextCursor(doc.get()));
            RVSetLinearCaretPos(view, linear, width);
            EXPECT_EQ(view.textCursor().position(), c.docPos) << width;
            EXPECT_FALSE(view.textCursor().hasSelection());
        }
    }
    // Every caret of the document reads as a position that puts it back.
    // (The places just before and after a table are no carets of their own:
    // the ends of the paragraphs around the table stand for them.)
    for (const int width : {1, 2}) {
        for (int d = 0; d < doc->characterCount(); ++d) {
            QTextCursor cur(doc.get());
            cur.setPosition(d);
            view.setTextCursor(cur);
            const int linear = RVGetLinearCaretPos(view, width);
            view.setTextCursor(QTextCursor(doc.get()));
            RVSetLinearCaretPos(view, linear, width);
            EXPECT_EQ(view.textCursor().position(), d) << width << " " << d << " " << linear;
        }
    }
}

TEST_F(LinearView, SelectionsBothWays)
{
    const struct {
        const char* what;
        int anchor, position;
        int start, length;  // one character per break
        const char* text;    // of the range, RVGetTextRange
    } cases[] = {
        {"inside a cell", DocPos("yz"), DocPos("yz") + 2, 5, 2, "yz"},
        {"across a picture", DocPos("a"), DocPos("a") + 3, 9, 3, "a b"},
        {"backwards", DocPos("a") + 3, DocPos("a"), 12, -3, ""},
        {"over a paragraph break", DocPos("b"), DocPos("q") + 1, 11, 3, "b\rq"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.anchor, c.position);
        const QString selected = view.textCursor().selectedText();
        EXPECT_EQ(Selection(), std::make_pair(c.start, c.length));
        if (c.length > 0) {
            EXPECT_EQ(RVGetTextRange(doc->root(), c.start, c.length), QString::fromUtf8(c.text));
        }

        view.setTextCursor(QTextCursor(doc.get()));
        RVSetSelection(view, c.start, c.length);
        EXPECT_EQ(view.textCursor().anchor(), c.anchor);
        EXPECT_EQ(view.textCursor().position(), c.position);
        EXPECT_EQ(view.textCursor().selectedText(), selected);
    }
    // Nothing selected: 0 and 0, wherever the caret is.
    RVSetLinearCaretPos(view, 4);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    // A length of 0 collapses a selection to a caret at the start.
    Select(DocPos("a"), DocPos("q"));
    RVSetSelection(view, 10, 0);
    EXPECT_FALSE(view.textCursor().hasSelection());
    EXPECT_EQ(view.textCursor().position(), DocPos("a") + 1);
}

TEST_F(LinearView, SelectionsThatAreNotSet)
{
    const struct {
        const char* what;
        int start, length;
    } cases[] = {
        {"from one cell into the next", 4, 2},      // "x" .. "y"
        {"from a cell out of the table", 6, 4},     // "z" .. after the table
        {"end past the document", 13, 2},
        {"start past the document", 15, -1},
        {"negative start", -1, 2},
        {"end before the document", 1, -2},
        {"caret past the document", 15, 0},
        {"end beyond the int range", 1, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(DocPos("a"), DocPos("b"));
        const QTextCursor before = view.textCursor();
        RVSetSelection(view, c.start, c.length);
        EXPECT_EQ(view.textCursor(), before);
    }
    // Nor a caret past the end.
    const QTextCursor before = view.textCursor();
    RVSetLinearCaretPos(view, 15);
    RVSetLinearCaretPos(view, -1);
    EXPECT_EQ(view.textCursor(), before);
}

TEST_F(LinearView, EmptyDocument)
{
    TRichDoc empty;
    view.setDocument(&empty);
    EXPECT_EQ(RVGetLinearCaretPos(view), 0);
    RVSetLinearCaretPos(view, 0);
    EXPECT_EQ(view.textCursor().position(), 0);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    TRVSelection sel;
    sel.SelStart = 5;
    RVGetSelectionEx(view, sel);
    EXPECT_EQ(sel, TRVSelection{});
    view.setDocument(doc.get());
}

// A selection of several cells reads as the whole table in plain positions;
// the Ex pair keeps the cells, in this document and in one built again.
TEST_F(LinearView, MultiCellSelectionRoundTrip)
{
    const int x = DocPos("x"), y = DocPos("yz");
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        Select(backwards ? y + 1 : x, backwards ? x : y + 1);
        int row = -1, rows = -1, col = -1, cols = -1;
        view.textCursor().selectedTableCells(&row, &rows, &col, &cols);
        ASSERT_EQ(rows, 1);
        ASSERT_EQ(cols, 2);

        // The table from before it (2) to after it (8).
        EXPECT_EQ(Selection(), backwards ? std::make_pair(8, -6) : std::make_pair(2, 6));
        TRVSelection sel;
        RVGetSelectionEx(view, sel);
        EXPECT_EQ(sel, (TRVSelection{2, 0, true, 0, 0, 0, 1}));
        TRVSelection sel2;
        RVGetSelectionEx(view, sel2, 2);
        EXPECT_EQ(sel2.SelStart, 3);

        auto again = std::make_unique<TRichDoc>();
        Build(*again);
        view.setDocument(again.get());
        doc = std::move(again);
        RVSetSelectionEx(view, sel);
        row = rows = col = cols = -1;
        view.textCursor().selectedTableCells(&row, &rows, &col, &cols);
        EXPECT_EQ(std::make_tuple(row, rows, col, cols), std::make_tuple(0, 1, 0, 2));
        EXPECT_EQ(view.textCursor().currentTable(), Table());
        RVSetSelectionEx(view, sel2, 2);
        view.textCursor().selectedTableCells(&row, &rows, &col, &cols);
        EXPECT_EQ(cols, 2);
    }
    // Without MultiCell the plain range is set.
    RVSetSelectionEx(view, TRVSelection{9, 3});
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral(u"a\uFFFCb"));
    TRVSelection sel;
    RVGetSelectionEx(view, sel);
    EXPECT_EQ(sel, (TRVSelection{9, 3}));
}

TEST_F(LinearView, MultiCellSelectionsThatAreNotSet)
{
    const struct {
        const char* what;
        TRVSelection sel;
        int anchor, position;  // the cursor afterwards
    } cases[] = {
        // Not a table at SelStart: as a plain range of length 0, a caret.
        {"no table at the start", {9, 0, true, 0, 0, 0, 1}, DocPos("a"), DocPos("a")},
        // The caret before the table is the end of the paragraph before it.
        {"a row beyond the table", {2, 0, true, 0, 0, 1, 0}, DocPos("p") + 1, DocPos("p") + 1},
        {"a column beyond the table", {2, 0, true, 0, 1, 0, 1}, DocPos("p") + 1, DocPos("p") + 1},
        {"negative offsets", {2, 0, true, 0, 1, 0, -1}, DocPos("p") + 1, DocPos("p") + 1},
        {"past the document", {40, 0, true, 0, 0, 0, 1}, DocPos("b"), DocPos("q")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(DocPos("b"), DocPos("q"));
        RVSetSelectionEx(view, c.sel);
        EXPECT_EQ(view.textCursor().anchor(), c.anchor);
        EXPECT_EQ(view.textCursor().position(), c.position);
    }
}
// A selection with one end inside the table and the other outside: Qt
// widens it over the whole table, and so do the positions.
TEST_F(LinearView, SelectionsOutOfATableCoverTheWholeTable)
{
    const struct {
        const char* what;
        int anchor, position;
        int start, length;
    } cases[] = {
        {"from p into a cell", DocPos("p"), DocPos("yz") + 1, 0, 9},            // to before "a"
        {"from a cell back to p", DocPos("yz") + 1, DocPos("p"), 8, -8},        // from after the table
        {"from a cell on to q", DocPos("yz") + 1, DocPos("q"), 2, 11},          // from before the table
        // Qt widens to the table's frame, which begins at the end of p.
        {"from q back into a cell", DocPos("q"), DocPos("x"), 13, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.anchor, c.position);
        const QString selected = view.textCursor().selectedText();
        EXPECT_EQ(Selection(), std::make_pair(c.start, c.length));
        view.setTextCursor(QTextCursor(doc.get()));
        RVSetSelection(view, c.start, c.length);
        EXPECT_EQ(view.textCursor().selectedText(), selected);
    }
}

TEST(LinearViewNested, MultiCellSelectionInAnInnerTable)
{
    // "p", then a table of one cell holding "c" and a table of the cells "x"
    // and "y": "p\r\rc\r\rx\ry\r\r".
    TRichDoc doc;
    AddRun(doc, doc.root(), "p", TRichStart::NewParagraph);
    QTextTable* outer = doc.appendTable(doc.root(), 1, 1, {});
    const TRichPart cell(outer, 0, 0);
    AddRun(doc, cell, "c", TRichStart::NewParagraph);
    QTextTable* inner = doc.appendTable(cell, 1, 2, {});
    AddRun(doc, TRichPart(inner, 0, 0), "x", TRichStart::NewParagraph);
    AddRun(doc, TRichPart(inner, 0, 1), "y", TRichStart::NewParagraph);
    QTextEdit view;
    view.setDocument(&doc);

    QTextCursor c(&doc);
    c.setPosition(inner->cellAt(0, 1).firstPosition());
    c.setPosition(inner->cellAt(0, 0).firstPosition(), QTextCursor::KeepAnchor);
    view.setTextCursor(c);
    TRVSelection sel;
    RVGetSelectionEx(view, sel);
    EXPECT_EQ(sel, (TRVSelection{5, 0, true, 0, 0, 0, 1}));
    // As a range: the inner table, inside the outer cell, backwards.
    int start = 0, length = 0;
    RVGetSelection(view, start, length);
    EXPECT_EQ(std::make_pair(start, length), std::make_pair(10, -5));

    view.setTextCursor(QTextCursor(&doc));
    RVSetSelectionEx(view, sel);
    int row = -1, rows = -1, col = -1, cols = -1;
    view.textCursor().selectedTableCells(&row, &rows, &col, &cols);
    EXPECT_EQ(std::make_tuple(row, rows, col, cols), std::make_tuple(0, 1, 0, 2));
    EXPECT_EQ(view.textCursor().currentTable(), inner);
    view.setDocument(nullptr);
}
