/*
 * Checks helpers for emptiness, checkpoints, scrolling, filling, private styles, picture fitting
 * and trailing blank lines on documents built in memory. A test appends items to a TRichDoc, runs
 * the helper and reads the result back through items(), styles() or a view's scroll bar. Item
 * numbers follow the order of appending and count a table as one item of its parent, so an extra
 * append shifts the indices used later. New styles go to the end of their list, so a count taken
 * before the call tells copies from originals.
 */
#include "qvDocUtils.h"

#include "qvExceptions.h"

#include <QScrollBar>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

#include <climits>

namespace {

QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled to make the content the same on every
    // run; the tests here depend on its size.
    img.fill(Qt::gray);
    return img;
}

// Flattens the direct items of a part for comparison. An item without text shows as its kind
// number in angle brackets, which is why a picture reads "<1>" in the blank-line cases below. The
// content of table cells is not included.
QStringList Texts(const TRichPart& part)
{
    QStringList out;
    for (const TRichItem& item : part.items())
        out << (item.isText() ? item.text() : QStringLiteral("<%1>").arg(int(item.kind())));
    return out;
}

} // namespace

// ---- Emptiness ----

TEST(RvIsEmpty, TableOfDocuments)
{
    // A document cannot be copied, so a case carries a function that fills the fresh document made
    // for it in the loop.
    struct Case {
        const char* name;
        std::function<void(TRichDoc&)> build;
        bool empty;
    };
    const Case cases[] = {
        {"no items", [](TRichDoc&) {}, true},
        {"one empty text item", [](TRichDoc& d) { d.appendText(d.root(), {}, 0); }, true},
        {"two empty text items",
         [](TRichDoc& d) {
             // Neither item holds a character, but the second one adds a paragraph, and that is
             // enough for the document to count as not empty.
             d.appendText(d.root(), {}, 0);
             d.appendText(d.root(), {}, 0);
         },
         false},
        {"a single picture", [](TRichDoc& d) { d.appendPicture(d.root(), Picture(4, 4)); }, false},
        {"one text item with text", [](TRichDoc& d) { d.appendText(d.root(), QStringLiteral("a"), 0); }, false},
    };
    for (const Case& c : cases) {
        TRichDoc doc;
        c.build(doc);
        EXPECT_EQ(RvBibleUtil::RvIsEmpty(doc), c.empty) << c.name;
    }
}

// ---- Checkpoints by tag ----

TEST(RvFindCheckPointByTagEx, FindsInCellOfNestedTableAndNamesThatCell)
{
    // The checkpoint sits two tables deep: cell (0, 1) of a table inside cell (1, 1) of another.
    // The search starts at the root, so it has to descend through both levels to find it.
    TRichDoc doc;
    doc.appendText(doc.root(), QStringLiteral("before"), 0);
    QTextTable* outer = doc.appendTable(doc.root(), 2, 2, QTextTableFormat());
    const TRichPart outerCell(outer, 1, 1);
    doc.appendText(outerCell, QStringLiteral("outer"), 0);
    QTextTable* inner = doc.appendTable(outerCell, 1, 2, QTextTableFormat());
    const TRichPart innerCell(inner, 0, 1);
    // A checkpoint is appended before its item: it belongs to whatever is appended next, here the
    // text "inner".
    doc.appendCheckpoint(innerCell, {QStringLiteral("cp"), QStringLiteral("v12")});
    doc.appendText(innerCell, QStringLiteral("inner"), 0);

    const auto found = RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("v12"), doc.root());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->part, innerCell);
    EXPECT_EQ(found->checkpoint.name, QStringLiteral("cp"));
    // itemNo counts within found->part, so it has to be looked up in that cell's items and not in
    // those of the root.
    EXPECT_EQ(found->part.items().at(found->itemNo).text(), QStringLiteral("inner"));

    EXPECT_FALSE(RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("V12"), doc.root())) << "case matters";
    // "v1" is the beginning of "v12"; a comparison by prefix or substring would wrongly find it.
    EXPECT_FALSE(RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("v1"), doc.root()));
}

// Both checkpoints carry the tag "same", so the name tells which one the search met first. The
// table's own checkpoint belongs to the part that holds the table, so the part found is the root
// and not the cell.
TEST(RvFindCheckPointByTagEx, TableOwnCheckpointComesBeforeItsCells)
{
    TRichDoc doc;
    doc.appendText(doc.root(), QStringLiteral("x"), 0);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    const TRichPart cell(t, 0, 0);
    doc.appendCheckpoint(cell, {QStringLiteral("in-cell"), QStringLiteral("same")});
    doc.appendText(cell, QStringLiteral("c"), 0);
    const TRichItem tableItem = doc.root().items().at(1);
    ASSERT_EQ(tableItem.kind(), TRichItemKind::Table);
    // setCheckpoint marks an item that already exists. That is needed here because the table was
    // appended, and its cell filled, before it got its checkpoint.
    doc.setCheckpoint(tableItem, TRichCheckpoint{QStringLiteral("table"), QStringLiteral("same")});

    const auto found = RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("same"), doc.root());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->checkpoint.name, QStringLiteral("table"));
    EXPECT_EQ(found->part, doc.root());
}

// ---- Scrolling to a checkpoint ----

TEST(ScrollToCheckpoint, ScrollsTheCheckpointToTheTopAndRefusesForeignOnes)
{
    auto doc = new TRichDoc;
    for (int i = 0; i < 200; ++i) {
        if (i == 150)
            doc->appendCheckpoint(doc->root(), {QStringLiteral("here"), QStringLiteral("t")});
        doc->appendText(doc->root(), QStringLiteral("line %1").arg(i), 0);
    }
    QTextEdit view;
    view.resize(300, 200);
    view.setDocument(doc);
    view.show();

    const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("t"), doc->root());
    ASSERT_TRUE(cp);
    const auto y = RvBibleUtil::CheckpointY(*cp);
    ASSERT_TRUE(y);
    EXPECT_GT(*y, 0);
    ASSERT_TRUE(RvBibleUtil::ScrollToCheckpoint(&view, *cp));
    // The vertical scroll bar counts document pixels, so its value can be compared directly with
    // the rounded y of the checkpoint.
    EXPECT_EQ(view.verticalScrollBar()->value(), qRound(*y));
    // cursorForPosition takes viewport coordinates; a point two pixels below the upper edge lies
    // in the topmost visible line.
    EXPECT_EQ(view.cursorForPosition(QPoint(5, 2)).block().text(), QStringLiteral("line 150"));

    // A checkpoint of another document, or one that is no longer where it
    // was, leaves the view where it is.
    view.verticalScrollBar()->setValue(10);
    TRichDoc other;
    // Name and tag are the same as in the shown document, so the refusal has to rest on which
    // document the checkpoint belongs to.
    other.appendCheckpoint(other.root(), {QStringLiteral("here"), QStringLiteral("t")});
    other.appendText(other.root(), QStringLiteral("x"), 0);
    EXPECT_FALSE(RvBibleUtil::ScrollToCheckpoint(&view, *RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("t"),
                                                                                              other.root())));
    TRichCheckpointAt stale = *cp;
    stale.itemNo = 3;
    EXPECT_FALSE(RvBibleUtil::ScrollToCheckpoint(&view, stale));
    EXPECT_EQ(view.verticalScrollBar()->value(), 10);
}

// The editor lays a long document out as far as it shows it and the rest
// between events; its scroll range reaches only as far as that layout, and
// a checkpoint far down was cut to that range's end and stayed there.
TEST(ScrollToCheckpoint, ACheckpointFarDownIsReachedBeforeTheRestIsLaidOut)
{
    const struct {
        int line;
        bool atEnd;  // in the last screen: the view scrolls to its end
    } cases[] = {{2000, false}, {2900, false}, {2995, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto doc = new TRichDoc;
        for (int i = 0; i < 3000; ++i) {
            if (i == c.line)
                doc->appendCheckpoint(doc->root(), {QStringLiteral("here"), QStringLiteral("t")});
            doc->appendText(doc->root(), QStringLiteral("line %1").arg(i), 0);
        }
        QTextEdit view;
        view.resize(300, 200);
        view.show();
        // The document is set on a view that is already visible, and no events run before the
        // scroll below. The later part of the layout is therefore still pending when
        // ScrollToCheckpoint is called, which is the situation under test.
        view.setDocument(doc);
        const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("t"), doc->root());
        ASSERT_TRUE(cp);
        ASSERT_TRUE(RvBibleUtil::ScrollToCheckpoint(&view, *cp));
        QScrollBar* bar = view.verticalScrollBar();
        const int at = bar->value();
        if (c.atEnd) {
            EXPECT_EQ(at, bar->maximum());
            // The order of the two calls matters: the bar was read before CheckpointY is asked
            // again, so the value compared is the one the scroll itself left behind.
            EXPECT_LT(at, qRound(*RvBibleUtil::CheckpointY(*cp)));
        } else {
            EXPECT_EQ(at, qRound(*RvBibleUtil::CheckpointY(*cp)));
            EXPECT_EQ(view.cursorForPosition(QPoint(5, 2)).block().text(), QStringLiteral("line %1").arg(c.line));
        }
        // Lets the pending layout steps run. The range of the bar may be updated by them, but the
        // value reached must stay.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), at) << "the rest of the layout moved the view";
    }
}

TEST(CheckpointY, CheckpointInTableCellLiesBelowTheTableTop)
{
    TRichDoc doc;
    for (int i = 0; i < 5; ++i)
        doc.appendText(doc.root(), QStringLiteral("para"), 0);
    QTextTable* t = doc.appendTable(doc.root(), 3, 1, QTextTableFormat());
    // The five paragraphs are items 0 to 4, so the table is item 5.
    doc.setCheckpoint(doc.root().items().at(5), TRichCheckpoint{QStringLiteral("tbl"), QStringLiteral("a")});
    const TRichPart cell(t, 2, 0);
    // The first two rows get text so that the third starts well below the table's top; the margin
    // of 10 pixels checked at the end relies on their height.
    doc.appendText(TRichPart(t, 0, 0), QStringLiteral("r0"), 0);
    doc.appendText(TRichPart(t, 1, 0), QStringLiteral("r1"), 0);
    doc.appendCheckpoint(cell, {QStringLiteral("cell"), QStringLiteral("b")});
    doc.appendText(cell, QStringLiteral("r2"), 0);
    // No view is attached that would give the layout a width, so the test sets one before it asks
    // for positions.
    doc.setTextWidth(300);

    const auto yTable = RvBibleUtil::CheckpointY(*RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("a"), doc.root()));
    const auto yCell = RvBibleUtil::CheckpointY(*RvBibleUtil::RvFindCheckPointByTagEx(QStringLiteral("b"), doc.root()));
    ASSERT_TRUE(yTable && yCell);
    EXPECT_GT(*yTable, 0);
    EXPECT_GT(*yCell, *yTable + 10) << "the cell's origin is part of the answer";
}

// ---- Filling a document ----

TEST(RvAddRTFComplete, ReplacesContentAndReportsWhetherItWasRtf)
{
    struct Case {
        const char* name;
        QString input;
        bool ok;
        QStringList texts;
    };
    const Case cases[] = {
        {"rtf", QStringLiteral("{\\rtf1\\ansi Hello\\par World}"), true, {"Hello", "World"}},
        {"unicode escapes", QStringLiteral("{\\rtf1 \\u1488?}"), true, {QString(QChar(0x05D0))}},
        {"not rtf: kept as read, but reported", QStringLiteral("plain words"), false, {"plain words"}},
        {"nothing", QString(), false, {}},
    };
    for (const Case& c : cases) {
        TRichDoc doc;
        // Old content is present in every case, so a helper that appends instead of replacing
        // shows up in the list of texts.
        doc.appendText(doc.root(), QStringLiteral("old content"), 0);
        EXPECT_EQ(RvBibleUtil::RvAddRTFComplete(doc, c.input), c.ok) << c.name;
        EXPECT_EQ(Texts(doc.root()), c.texts) << c.name;
    }
}

TEST(RvAddTextWComplete, OneParagraphInStylesZero)
{
    TRichDoc doc;
    const int bold = doc.styles().addTextStyle({QStringLiteral("b"), true, -1, QTextCharFormat()});
    // The old text has a style other than 0, so new text that took over the style of what it
    // replaces would fail the check of styleNo() below.
    doc.appendText(doc.root(), QStringLiteral("old"), bold);
    RvBibleUtil::RvAddTextWComplete(doc, QStringLiteral("new text"));
    const QList<TRichItem> items = doc.root().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].text(), QStringLiteral("new text"));
    EXPECT_EQ(items[0].styleNo(), 0);
    EXPECT_EQ(items[0].paraNo(), 0);
    EXPECT_TRUE(items[0].tag().isEmpty());
}

// ---- Private style copies ----

TEST(EnsureUniqueStyles, SharesOneCopyPerSourceStyleWithinTheStretch)
{
    // The styles are added in a deliberate order. s1 and p1 lie below the limits passed to the
    // helper and are to be copied, while s2 lies at the text limit and is to be kept.
    TRichDoc doc;
    TRichTextStyle red;
    red.look.setForeground(Qt::red);
    const int s1 = doc.styles().addTextStyle(red);
    TRichTextStyle blue;
    blue.look.setForeground(Qt::blue);
    const int s2 = doc.styles().addTextStyle(blue);  // made during rendering: not to be copied
    TRichParaStyle indented;
    indented.look.setLeftMargin(20);
    const int p1 = doc.styles().addParaStyle(indented);
    const int textStyles = doc.styles().textStyleCount();
    const int paraStyles = doc.styles().paraStyleCount();

    doc.appendText(doc.root(), QStringLiteral("outside"), 0, 0);                                  // 0
    doc.appendText(doc.root(), QStringLiteral("a"), 0, p1);                                       // 1
    // Continues the paragraph of item 1, so no paragraph style is given (-1). Its text style s1
    // differs from item 1's, which calls for a second text copy.
    doc.appendText(doc.root(), QStringLiteral("b"), s1, -1, TRichStart::Continue);                // 2
    doc.appendText(doc.root(), QStringLiteral("c"), 0, p1);                                       // 3
    doc.appendText(doc.root(), QStringLiteral("d"), s2, 0);                                       // 4
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());                        // 5
    doc.appendText(TRichPart(t, 0, 0), QStringLiteral("cell"), 0, 0);

    // Works from item 1 to the end (-1). Text styles below s2 are replaced by copies: items 1 and
    // 3 share the copy of style 0, item 2 gets one of s1, and item 4 keeps s2, hence two new text
    // styles. The paragraph limit is p1 + 1, so both p1 and 0 are copied.
    RvBibleUtil::EnsureUniqueStyles(doc, doc.root(), 1, -1, s2, p1 + 1);

    const QList<TRichItem> items = doc.root().items();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].styleNo(), 0) << "before the stretch";
    EXPECT_EQ(items[0].paraNo(), 0);
    const int copyOf0 = items[1].styleNo();
    // Copies are added behind the existing styles, so an index at or above the old count proves a
    // new style. The name of a copy ends in the number of its source, 0 here.
    EXPECT_GE(copyOf0, textStyles);
    EXPECT_EQ(items[3].styleNo(), copyOf0) << "one copy per source style";
    EXPECT_NE(items[2].styleNo(), copyOf0);
    EXPECT_GE(items[2].styleNo(), textStyles);
    EXPECT_EQ(items[4].styleNo(), s2) << "allowed style kept";
    EXPECT_EQ(doc.styles().textStyleCount(), textStyles + 2);
    EXPECT_EQ(doc.styles().textStyle(copyOf0).name, QStringLiteral("_dyna_style_0"));
    EXPECT_FALSE(doc.styles().textStyle(copyOf0).standard);
    EXPECT_EQ(doc.styles().textStyle(items[2].styleNo()).look.foreground().color(), QColor(Qt::red));

    EXPECT_EQ(items[1].paraNo(), items[3].paraNo());
    EXPECT_GE(items[1].paraNo(), paraStyles);
    EXPECT_EQ(doc.styles().paraStyle(items[1].paraNo()).name, QStringLiteral("dyna_para_style_%1").arg(p1));
    EXPECT_EQ(doc.styles().paraStyle(items[1].paraNo()).look.leftMargin(), 20);
    EXPECT_GE(items[4].paraNo(), paraStyles) << "paragraph style 0 is below the limit";
    // The cell uses the same style 0 that was replaced for items 1 and 3, so an unchanged number
    // here shows that the helper did not walk into the table.
    EXPECT_EQ(TRichPart(t, 0, 0).items().at(0).styleNo(), 0) << "cells are not entered";
    // Only style numbers may change; the texts and their division into items stay. The table, item
    // 5, is left out of the comparison.
    EXPECT_EQ(Texts(doc.root()).mid(0, 5), (QStringList{"outside", "a", "b", "c", "d"}));
}

TEST(GetParaStyleWithSimilarLeftOrRightIndent, FindsTheLowestMatchOrMakesACopy)
{
    TRichDoc doc;
    TRichParaStyle base;
    base.look.setAlignment(Qt::AlignJustify);
    // A first-line indent other than 0 lets the cases below tell whether the base's value was
    // kept, cleared or overwritten.
    base.look.setTextIndent(7);
    const int b = doc.styles().addParaStyle(base);
    TRichParaStyle match = base;
    match.look.setLeftMargin(10);
    match.look.setRightMargin(4);
    match.look.setBottomMargin(3);
    match.look.setTextIndent(0);
    const int m1 = doc.styles().addParaStyle(match);
    doc.styles().addParaStyle(match);  // a later twin: the lower index wins

    // The arguments after the base style are left, after, first and right: 10, 3, 0 and 4, exactly
    // what both twins hold.
    EXPECT_EQ(GetParaStyleWithSimilarLeftOrRightIndent(doc, b, 10, 3, 0, 4), m1);

    struct Case {
        int left, after, first, right;
        qreal wantFirst;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 7},    // base's first-line indent stays
        {12, 0, 0, 0, 0},   // a left indent clears it
        {12, 0, 5, 0, 5},   // unless one is given
        {0, 2, -9, 0, 0},   // a negative one becomes 0
    };
    // The rows share one document, and the copies of earlier rows stay in it. A new row must ask
    // for something no earlier style holds, or the helper returns that style and the assertion on
    // the index fails.
    for (const Case& c : cases) {
        const int before = doc.styles().paraStyleCount();
        const int no = GetParaStyleWithSimilarLeftOrRightIndent(doc, b, c.left, c.after, c.first, c.right);
        ASSERT_EQ(no, before) << c.left << "," << c.first;
        const TRichParaStyle& s = doc.styles().paraStyle(no);
        EXPECT_EQ(s.name, QStringLiteral("Bible Text_%1").arg(no));
        EXPECT_FALSE(s.standard);
        EXPECT_EQ(s.look.alignment(), Qt::AlignJustify);
        EXPECT_EQ(s.look.leftMargin(), c.left);
        EXPECT_EQ(s.look.rightMargin(), c.right);
        EXPECT_EQ(s.look.bottomMargin(), c.after);
        EXPECT_EQ(s.look.textIndent(), c.wantFirst);
    }
    // The search compares the first-line indent as asked for: the copy made
    // for -9 holds 0, so the same request makes another copy...
    const int count = doc.styles().paraStyleCount();
    EXPECT_EQ(GetParaStyleWithSimilarLeftOrRightIndent(doc, b, 0, 2, -9, 0), count);
    // ...while a request for what the copies hold finds one.
    EXPECT_EQ(GetParaStyleWithSimilarLeftOrRightIndent(doc, b, 12, 0, 5, 0), count - 2);
}

// ---- Fitting pictures ----

namespace {

// One picture and the size it should end up with. The result depends on the picture's own size, a
// size set earlier, the tag, the module's permission and the mode, so a row names all of them.
struct PictureCase {
    const char* name;
    QSize picture;
    QSizeF explicitSize;  // empty: the picture's own size
    QString tag;
    bool moduleAllows;
    TImageResizeMode mode;
    QSizeF want;  // empty: no explicit size
    bool changed;
};

TImageFitArea Area400x300()
{
    // 400 x 300 left for pictures: client minus the scroll bar, the margins
    // and 5.
    TImageFitArea a;
    // Gives 435 x 326. The width loses 16, 5 and the side margins 10 and 4; the height loses 16, 5
    // and the margins 3 and 2. The scroll bar's width is thus taken off the height as well.
    a.clientSize = QSize(400 + 16 + 5 + 10 + 4, 300 + 16 + 5 + 3 + 2);
    a.scrollBarWidth = 16;
    a.margins = QMargins(10, 3, 4, 2);
    return a;
}

} // namespace

TEST(AutosizeImages, TableOfPictures)
{
    // 1000 x 500 shrinks by 0.4 to 400 x 200. An explicit width stays if it lies between the
    // picture's own and the area's, as 350 does between 300 and 400. The tag overrules the module
    // in both directions and may stand among other words. 15 x 400 fitted to height 300 gives a
    // width of 11.25, stored as 11. With irmFitBoth the smaller factor wins: 600 x 600 takes 0.5
    // from the height, not 0.67 from the width.
    const PictureCase cases[] = {
        {"wide picture scaled to the width", {1000, 500}, {}, {}, true, irmFitWidth, {400, 200}, true},
        {"small picture gets its own size", {300, 150}, {}, {}, true, irmFitWidth, {300, 150}, true},
        {"explicit 350 fits: left", {300, 150}, {350, 175}, {}, true, irmFitWidth, {350, 175}, false},
        {"explicit 200 smaller than picture", {300, 150}, {200, 100}, {}, true, irmFitWidth, {300, 150}, true},
        {"explicit 500 wider than area", {300, 150}, {500, 250}, {}, true, irmFitWidth, {300, 150}, true},
        {"narrow picture left alone", {15, 400}, {}, {}, true, irmFitWidth, {}, false},
        {"narrow picture tagged autosize=1", {15, 400}, {}, QStringLiteral("x autosize=1"), true, irmFitHeight,
         {11, 300}, true},
        {"tag refuses fitting", {1000, 500}, {}, QStringLiteral("autosize=0"), true, irmFitWidth, {}, false},
        {"module refuses fitting", {1000, 500}, {}, {}, false, irmFitWidth, {}, false},
        {"module refuses, tag asks", {1000, 500}, {}, QStringLiteral("autosize=1"), false, irmFitWidth,
         {400, 200}, true},
        {"case of the tag matters", {1000, 500}, {}, QStringLiteral("AUTOSIZE=0"), true, irmFitWidth, {400, 200},
         true},
        {"fit both: height limits", {600, 600}, {}, {}, true, irmFitBoth, {300, 300}, true},
        {"fit both: width limits", {800, 200}, {}, {}, true, irmFitBoth, {400, 100}, true},
        {"fit height", {100, 600}, {}, {}, true, irmFitHeight, {50, 300}, true},
        {"none removes the explicit size", {300, 150}, {120, 60}, {}, true, irmNone, {}, true},
    };
    for (const PictureCase& c : cases) {
        TRichDoc doc;
        doc.appendText(doc.root(), QStringLiteral("text"), 0);
        // The picture starts a paragraph of its own after the text, which makes it item 1 and a
        // standalone picture that may be fitted.
        doc.appendPicture(doc.root(), Picture(c.picture.width(), c.picture.height()), -1,
                          TRichStart::NewParagraph, {}, c.tag, c.explicitSize);
        EXPECT_EQ(RvBibleUtil::AutosizeImages(doc, c.moduleAllows, c.mode, Area400x300()), c.changed) << c.name;
        // A missing size has to read back as a default QSizeF, which is -1 x -1 and not 0 x 0.
        EXPECT_EQ(doc.root().items().at(1).explicitSize(), c.want) << c.name;
    }
}

TEST(AutosizeImages, OnlyStandalonePicturesOutsideTablesAreFitted)
{
    // A picture counts as standalone if it starts its line and nothing continues that line. Item 1
    // fails the first condition and item 4 the second; item 3 meets both, as item 4 opens a new
    // paragraph.
    TRichDoc doc;
    doc.appendText(doc.root(), QStringLiteral("before"), 0);
    doc.appendPicture(doc.root(), Picture(1000, 100), -1, TRichStart::Continue);     // 1: in a line of text
    doc.appendText(doc.root(), QStringLiteral("after"), 0, -1, TRichStart::Continue);
    doc.appendPicture(doc.root(), Picture(1000, 100), -1, TRichStart::NewLine);      // 3: line of its own
    doc.appendPicture(doc.root(), Picture(1000, 100), -1, TRichStart::NewParagraph); // 4: followed on its line
    doc.appendText(doc.root(), QStringLiteral("tail"), 0, -1, TRichStart::Continue);
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    doc.appendPicture(TRichPart(t, 0, 0), Picture(1000, 100));

    // Passing nullptr in place of the permission still lets pictures be fitted, as true does. The
    // 1000 x 100 picture shrinks by 0.4 to 400 x 40.
    EXPECT_TRUE(RvBibleUtil::AutosizeImages(doc, nullptr, irmFitWidth, Area400x300()));
    const QList<TRichItem> items = doc.root().items();
    EXPECT_TRUE(items[1].explicitSize().isEmpty());
    EXPECT_EQ(items[3].explicitSize(), QSizeF(400, 40));
    EXPECT_TRUE(items[4].explicitSize().isEmpty());
    EXPECT_TRUE(TRichPart(t, 0, 0).items().at(0).explicitSize().isEmpty());
}

TEST(AutosizeImages, OverflowingAreaRaises)
{
    TRichDoc doc;
    doc.appendPicture(doc.root(), Picture(100, 100));
    TImageFitArea area = Area400x300();
    // INT_MIN + 2 can lose no more than 2 before it leaves the range of int, so taking off the 16
    // of the scroll bar overflows.
    area.clientSize.setWidth(INT_MIN + 2);
    area.scrollBarWidth = 16;
    EXPECT_THROW(RvBibleUtil::AutosizeImages(doc, true, irmFitBoth, area), EQvException);
    // Starts again from the good area so that the margin is the sole cause of the second
    // exception. The side margins add up to INT_MAX + 4, which an int cannot hold.
    area = Area400x300();
    area.margins.setLeft(INT_MAX);
    EXPECT_THROW(RvBibleUtil::AutosizeImages(doc, true, irmFitBoth, area), EQvException);
}

TEST(AutosizeImages, AreaWithoutRoomLeavesPicturesAlone)
{
    TRichDoc doc;
    doc.appendPicture(doc.root(), Picture(100, 100));
    TImageFitArea area;
    // The fixed 5 alone takes 3 down to -2. Such a negative area is an ordinary result without
    // overflow: nothing is fitted, nothing is thrown and the call reports no change.
    area.clientSize = QSize(3, 3);
    EXPECT_FALSE(RvBibleUtil::AutosizeImages(doc, true, irmFitBoth, area));
    EXPECT_TRUE(doc.root().items().at(0).explicitSize().isEmpty());
}

// ---- Blank lines at the end ----

TEST(DeleteBlankLinesFromEnd, TableOfEndings)
{
    struct Case {
        const char* name;
        std::function<void(TRichDoc&)> build;
        QStringList want;
    };
    // The walk goes backwards from the last item and ends at the first one it may not delete.
    // Spaces and tabs count as blank, and so does an empty line inside a paragraph. In the third
    // case the last item already stops it, so the empty paragraph before "b" stays too; in the
    // fourth the empty item goes and the picture ends the walk.
    const Case cases[] = {
        {"blank lines and paragraphs go",
         [](TRichDoc& d) {
             d.appendText(d.root(), QStringLiteral("text"), 0);
             d.appendText(d.root(), QStringLiteral(" \t"), 0);
             d.appendText(d.root(), {}, 0, -1, TRichStart::NewLine);
             d.appendText(d.root(), {}, 0);
         },
         {"text"}},
        {"all blank: the first stays",
         [](TRichDoc& d) {
             d.appendText(d.root(), {}, 0);
             d.appendText(d.root(), QStringLiteral(" "), 0);
             d.appendText(d.root(), {}, 0);
         },
         {""}},
        {"a blank run continuing its line stops the walk",
         [](TRichDoc& d) {
             // A second style keeps the two spaces apart from "b" as an item of their own; the
             // case needs a blank item that continues a line.
             const int other = d.styles().addTextStyle({QStringLiteral("o"), true, -1, QTextCharFormat()});
             d.appendText(d.root(), QStringLiteral("a"), 0);
             d.appendText(d.root(), {}, 0);
             d.appendText(d.root(), QStringLiteral("b"), 0);
             d.appendText(d.root(), QStringLiteral("  "), other, -1, TRichStart::Continue);
         },
         {"a", "", "b", "  "}},
        {"a picture stops the walk",
         [](TRichDoc& d) {
             d.appendText(d.root(), QStringLiteral("a"), 0);
             d.appendPicture(d.root(), Picture(4, 4));
             d.appendText(d.root(), {}, 0);
         },
         {"a", "<1>"}},
    };
    for (const Case& c : cases) {
        TRichDoc doc;
        c.build(doc);
        RvBibleUtil::DeleteBlankLinesFromEnd(doc, doc.root());
        EXPECT_EQ(Texts(doc.root()), c.want) << c.name;
    }
}
