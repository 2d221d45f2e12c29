/*
 * Tests the functions that walk and tidy a rich document: the item walk, the removal of links
 * marked by a tag, the dropping of unused styles and the test for right-to-left rendering. A
 * typical test builds a small TRichDoc by appending to the root or to a table cell, calls one
 * function and compares items, style counts or the RTF written from the document. Items are
 * numbered within their part, so a cell starts again from 0, and a table takes up one number in
 * the part that holds it. Style numbers are positions in the document's sheet, so the count taken
 * before a call is also the number of the first style that call adds.
 */
#include "qvRichWalk.h"

#include "qvRtfWriter.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"

#include <QTextTable>
#include <gtest/gtest.h>

namespace {

using qvtest::AddStyle;
using qvtest::Texts;

// before | table 1x2 [ "a1" "a2" | picture, "b" ] | after
struct WalkDoc {
    // Owns the table that the pointer below refers to, so the pointer must not be used after this
    // document is gone.
    TRichDoc doc;
    QTextTable* table = nullptr;
    WalkDoc()
    {
        // At the top level "before" is item 0, the table item 1 and "after" item 2; the ranges in
        // the table of cases count in these numbers.
        doc.appendText(doc.root(), QStringLiteral("before"), 0);
        table = doc.appendTable(doc.root(), 1, 2, QTextTableFormat());
        doc.appendText(TRichPart(table, 0, 0), QStringLiteral("a1"), 0);
        doc.appendText(TRichPart(table, 0, 0), QStringLiteral("a2"), 0);
        // The picture is item 0 of the second cell and "b" item 1, so a walk that takes text only
        // has to skip an item before it finds one to report.
        doc.appendPicture(TRichPart(table, 0, 1), QImage(3, 3, QImage::Format_RGB32));
        doc.appendText(TRichPart(table, 0, 1), QStringLiteral("b"), 0);
        doc.appendText(doc.root(), QStringLiteral("after"), 0);
    }
};

// The number counts within the given part, so part and number must come from the same callback
// call; at() needs an index that exists. A table item would show as "<pic>" too, which is how a
// walk that reported the table itself would be noticed.
QString Visit(const TRichPart& part, int itemNo)
{
    const TRichItem item = part.items().at(itemNo);
    return item.isText() ? item.text() : QStringLiteral("<pic>");
}

} // namespace

// ---- Item walk ----

TEST(RVIterateAllItems, TableOfRanges)
{
    WalkDoc w;
    // start and end are top-level item numbers, both included, and an end of -1 runs to the last
    // item. nonText adds the items that aren't text.
    struct Case {
        const char* name;
        int start, end;
        bool nonText;
        QStringList want;
    };
    // Range 1 to 1 selects only the table, yet gives all three texts of its cells: the limits
    // don't apply to the numbers inside a cell. Range 2 to 99 is cut at item 2 and gives just
    // "after".
    const Case cases[] = {
        {"all text items, cells where they stand", 0, -1, false, {"before", "a1", "a2", "b", "after"}},
        {"with pictures, never the table itself", 0, -1, true, {"before", "a1", "a2", "<pic>", "b", "after"}},
        {"a range of the top level; cells whole", 1, 1, false, {"a1", "a2", "b"}},
        {"start beyond the last item", 7, -1, true, {}},
        {"end past the last item means the last", 2, 99, false, {"after"}},
    };
    for (const Case& c : cases) {
        QStringList seen;
        const bool result = RVIterateAllItems(
            w.doc.root(),
            [&](const TRichPart& part, int itemNo) {
                seen << Visit(part, itemNo);
                // The callback never asks to stop, so the walk must return true in each case, even
                // where start 7 leaves nothing to visit.
                return true;
            },
            c.start, c.end, c.nonText);
        EXPECT_TRUE(result) << c.name;
        EXPECT_EQ(seen, c.want) << c.name;
    }
}

// The callback's false has to pass from the cell's items up through the table to the top level. If
// it ended only the cell, "b" and "after" would still be seen; if only the table, "after" would.
TEST(RVIterateAllItems, StopInsideACellStopsTheWholeWalk)
{
    WalkDoc w;
    QStringList seen;
    const bool result = RVIterateAllItems(w.doc.root(), [&](const TRichPart& part, int itemNo) {
        seen << Visit(part, itemNo);
        return seen.last() != QStringLiteral("a1");
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(seen, (QStringList{"before", "a1"}));
}

// ---- Marked links ----

TEST(RVRemove_NOLINK_LinkItems, RealLinkSharingTheStyleStaysALink)
{
    TRichDoc doc;
    const int link = AddStyle(doc, [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(Qt::blue);
        f.setFontUnderline(true);
    });
    // A second link style whose only item is unmarked. It must get no plain copy, or the style
    // count would grow by two instead of one.
    const int otherLink = AddStyle(doc, [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(Qt::darkGreen);
    });
    doc.appendText(doc.root(), QStringLiteral("one"), link, -1, TRichStart::NewParagraph, QStringLiteral("_NOLINK_"));
    doc.appendText(doc.root(), QStringLiteral(" "), 0, -1, TRichStart::Continue);
    // Shares its style number with the marked items and differs only in its tag. The removal
    // therefore can't clear the anchor in the style itself; it has to move the marked items to
    // another style.
    doc.appendText(doc.root(), QStringLiteral("real"), link, -1, TRichStart::Continue, QStringLiteral("qv://gen1:1"));
    QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    // The marker stands in the middle of the tag here, so it must be found as a part of the tag,
    // and in a cell as well as at the top level.
    doc.appendText(TRichPart(t, 0, 0), QStringLiteral("two"), link, -1, TRichStart::NewParagraph,
                   QStringLiteral("x_NOLINK_y"));
    doc.appendText(doc.root(), QStringLiteral("green"), otherLink, -1, TRichStart::NewParagraph,
                   QStringLiteral("qv://b"));
    // New styles go at the end of the sheet, so this count is also the number the plain copy will
    // have.
    const int stylesBefore = doc.styles().textStyleCount();

    RVRemove_NOLINK_LinkItems(doc);

    ASSERT_EQ(doc.styles().textStyleCount(), stylesBefore + 1) << "one plain copy per style";
    const TRichTextStyle& copy = doc.styles().textStyle(stylesBefore);
    EXPECT_FALSE(copy.look.isAnchor());
    EXPECT_EQ(copy.look.foreground().color(), QColor(Qt::blue)) << "same look";
    EXPECT_TRUE(copy.look.fontUnderline());

    const QList<TRichItem> top = doc.root().items();
    // The table holds place 3 in the list, which is why "green" is read as top[4] below.
    ASSERT_EQ(Texts(doc.root()), (QStringList{"one", " ", "real", "<2>", "green"}));
    EXPECT_FALSE(top[0].isLink());
    EXPECT_EQ(top[0].styleNo(), stylesBefore);
    // Turning the item into plain text also clears the address in its character format, not just
    // the anchor flag.
    EXPECT_TRUE(top[0].charFormat().anchorHref().isEmpty());
    EXPECT_TRUE(top[2].isLink()) << "an untagged link of the same style keeps working";
    EXPECT_EQ(top[2].styleNo(), link);
    EXPECT_EQ(top[2].tag(), QStringLiteral("qv://gen1:1"));
    EXPECT_EQ(top[2].charFormat().anchorHref(), QStringLiteral("qv://gen1:1"));
    EXPECT_TRUE(top[4].isLink());
    const TRichItem inCell = TRichPart(t, 0, 0).items().at(0);
    EXPECT_FALSE(inCell.isLink());
    EXPECT_EQ(inCell.styleNo(), stylesBefore);
    // The tag outlives the link: it still holds the marker after the item has become plain text.
    EXPECT_EQ(inCell.tag(), QStringLiteral("x_NOLINK_y"));
}

// A marked link that is an empty paragraph's only item lives in the
// paragraph's format, not in a run of text: it is found all the same.
TEST(RVRemove_NOLINK_LinkItems, MarkedEmptyParagraphIsFound)
{
    TRichDoc doc;
    const int link = AddStyle(doc, [](QTextCharFormat& f) { f.setAnchor(true); });
    doc.appendText(doc.root(), QStringLiteral("plain"), 0, -1, TRichStart::NewParagraph);
    doc.appendText(doc.root(), QString(), link, -1, TRichStart::NewParagraph, QStringLiteral("_NOLINK_"));
    // Makes sure the empty item starts out as a link; without this the check after the removal
    // could pass with nothing done.
    ASSERT_TRUE(doc.root().items().last().isLink());

    RVRemove_NOLINK_LinkItems(doc);

    const TRichItem empty = doc.root().items().last();
    EXPECT_EQ(empty.length(), 0);
    EXPECT_FALSE(empty.isLink());
    EXPECT_EQ(empty.tag(), QStringLiteral("_NOLINK_"));
}

// The marker counts only in the tag of an item whose style is a link. The first item has it in its
// text and its tag but uses style 0; the second is a link whose tag lacks it.
TEST(RVRemove_NOLINK_LinkItems, NothingMarkedChangesNothing)
{
    TRichDoc doc;
    const int link = AddStyle(doc, [](QTextCharFormat& f) { f.setAnchor(true); });
    doc.appendText(doc.root(), QStringLiteral("_NOLINK_ in text, not a tag"), 0, -1, TRichStart::NewParagraph,
                   QStringLiteral("_NOLINK_"));
    doc.appendText(doc.root(), QStringLiteral("link"), link, -1, TRichStart::NewParagraph, QStringLiteral("t"));
    // Equal bytes before and after show that text and formats were left alone; the style count is
    // compared separately to show that no copy was added.
    const QByteArray before = TRtfWriter::write(doc);
    const int styles = doc.styles().textStyleCount();
    RVRemove_NOLINK_LinkItems(doc);
    EXPECT_EQ(doc.styles().textStyleCount(), styles);
    EXPECT_EQ(TRtfWriter::write(doc), before);
}

// Rendering part after part into one document (an entry of a commentary
// after another) removes the marked links of each part as it comes: the
// plain copy made for the first part serves the later ones.
TEST(RVRemove_NOLINK_LinkItems, LaterPartsUseTheCopyMadeBefore)
{
    TRichDoc doc;
    const int link = AddStyle(doc, [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setForeground(Qt::blue);
    });
    const int stylesBefore = doc.styles().textStyleCount();
    doc.appendText(doc.root(), QStringLiteral("one"), link, -1, TRichStart::NewParagraph, QStringLiteral("_NOLINK_"));
    // Adds the plain copy at number stylesBefore. The second call must find it again, so the count
    // grows by one over both calls.
    RVRemove_NOLINK_LinkItems(doc);
    doc.appendText(doc.root(), QStringLiteral("two"), link, -1, TRichStart::NewParagraph, QStringLiteral("_NOLINK_"));
    RVRemove_NOLINK_LinkItems(doc);
    ASSERT_EQ(doc.styles().textStyleCount(), stylesBefore + 1);
    const QList<TRichItem> items = doc.root().items();
    EXPECT_EQ(items[0].styleNo(), stylesBefore);
    EXPECT_EQ(items[1].styleNo(), stylesBefore);
    EXPECT_FALSE(items[1].isLink());
    // The copy's name is built from the number of the link style it was made from, which ties it
    // to that style across calls.
    EXPECT_EQ(doc.styles().textStyle(stylesBefore).name, QStringLiteral("_dyna_style_%1").arg(link));

    // A copy given another look since (an entry's colours lightened) is
    // left to the items that have it.
    TRichTextStyle changed = doc.styles().textStyle(stylesBefore);
    changed.look.setForeground(Qt::gray);
    // The copy keeps its name and number but is now gray, so it no longer looks like the blue link
    // style. A match by name alone would turn "three" gray.
    doc.setTextStyle(stylesBefore, changed);
    doc.appendText(doc.root(), QStringLiteral("three"), link, -1, TRichStart::NewParagraph, QStringLiteral("_NOLINK_"));
    RVRemove_NOLINK_LinkItems(doc);
    // One more than after the first two calls: the gray copy stays at stylesBefore and a fresh one
    // follows it.
    ASSERT_EQ(doc.styles().textStyleCount(), stylesBefore + 2);
    EXPECT_EQ(doc.root().items()[2].styleNo(), stylesBefore + 1);
    // The new copy takes its colour from the link style, not from the changed copy.
    EXPECT_EQ(doc.styles().textStyle(stylesBefore + 1).look.foreground().color(), QColor(Qt::blue));
}

// The whole-document removal finds marked runs by their formats; it leaves
// the document as the walk over its items does: a marked run with a
// checkpoint, a footnote, a line break inside it, and one in a cell.
TEST(RVRemove_NOLINK_LinkItems, FindsRunsByFormatAsTheItemWalkDoes)
{
    // Builds the same content twice, so that the two ways of removal each start from an equal
    // document.
    const auto build = [](TRichDoc& doc) {
        const int link = AddStyle(doc, [](QTextCharFormat& f) {
            f.setAnchor(true);
            f.setForeground(Qt::blue);
        });
        doc.appendText(doc.root(), QStringLiteral("text "), 0, -1, TRichStart::NewParagraph);
        doc.appendCheckpoint(doc.root(), {QString(), QStringLiteral("_QV_VLIDX:1")});
        // The line separator makes two items of this one run, "heading" and "second line". The
        // checkpoint set before it belongs to the first only, and both must lose the link.
        doc.appendText(doc.root(), QStringLiteral("heading\u2028second line"), link, -1, TRichStart::Continue,
                       QStringLiteral("_NOLINK_|_IGNORE_"));
        // An unmarked link directly between two marked runs of the same style: runs that differ
        // only in the tag must not be treated as one.
        doc.appendText(doc.root(), QStringLiteral(" real"), link, -1, TRichStart::Continue, QStringLiteral("qv://x"));
        doc.appendFootnote(doc.root(), QStringLiteral("*"), link, QStringLiteral("the note"), -1,
                           TRichStart::Continue, QStringLiteral("_NOLINK_"));
        QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
        doc.appendText(TRichPart(t, 0, 0), QStringLiteral("cell"), link, -1, TRichStart::NewParagraph,
                       QStringLiteral("_NOLINK_"));
        doc.appendText(doc.root(), QStringLiteral("after"), link, -1, TRichStart::NewParagraph,
                       QStringLiteral("_NOLINK_"));
    };
    TRichDoc byFormat, byItems;
    build(byFormat);
    build(byItems);
    RVRemove_NOLINK_LinkItems(byFormat);
    // Goes item by item from the root, where the call above takes the whole document; the result
    // of one is the measure for the other.
    RVDataRemove_NOLINK_LinkItems(byItems, byItems.root());

    EXPECT_EQ(TRtfWriter::write(byFormat), TRtfWriter::write(byItems));
    EXPECT_EQ(byFormat.styles().textStyleCount(), byItems.styles().textStyleCount());
    QStringList seen;
    // Agreement alone would also hold if both ways had left the marked links in place, so the
    // items are listed as well: only " real" may still be a link, and the checkpoint and the
    // footnote must still be there.
    RVIterateAllItems(byFormat.root(), [&](const TRichPart& part, int i) {
        const TRichItem a = part.items().at(i);
        seen << a.text() + (a.isLink() ? QStringLiteral(" link") : QString()) +
                    (a.checkpoint() ? QStringLiteral(" cp") : QString()) +
                    (a.footnote() ? QStringLiteral(" note") : QString());
        return true;
    });
    EXPECT_EQ(seen, (QStringList{"text ", "heading cp", "second line", " real link", "* note", "cell", "after"}));
}

// ---- Unused styles ----

TEST(RVDeleteUnusedStyles, TableOfDocuments)
{
    // A sheet of 3 standard text and 2 standard paragraph styles, then
    // 4 added text and 3 added paragraph styles; which items use which, and
    // the counts that stay.
    struct Case {
        const char* name;
        // When this is -1 no table is made, and paraStyle isn't used either.
        int textStyle;  // of an item in a table cell, -1: no such item
        int paraStyle;
        bool standardAfterAdded;  // a standard style follows the added ones
        int text, para;
    };
    // Styles are cut only from the end, so the numbers in use stay valid: with text style 5 in
    // use, 0 to 5 stay, which makes 6, and with paragraph style 3, 0 to 3 stay, which makes 4. A
    // late standard style at text number 7 and paragraph number 5 keeps 8 and 6, though no item
    // uses it.
    const Case cases[] = {
        {"an empty document keeps the standard styles", -1, -1, false, 3, 2},
        {"items of standard styles only", 2, 1, false, 3, 2},
        {"an added style in use keeps those before it", 5, 3, false, 6, 4},
        {"the last added styles in use", 6, 4, false, 7, 5},
        {"a standard style after added ones keeps them", -1, -1, true, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = std::make_shared<TRichStyleSheet>();
        // Starts at 1 because a new sheet already has a text style 0; with these two the standard
        // ones are 0 to 2. Likewise the single paragraph style added below becomes number 1.
        for (int i = 1; i < 3; ++i)
            sheet->addTextStyle({QStringLiteral("fixed %1").arg(i), true, -1, {}});
        sheet->addParaStyle({QStringLiteral("fixed"), true, {}});
        // These become text styles 3 to 6, each with its own font size; the loop after it adds
        // paragraph styles 2 to 4, each with its own margin.
        for (int i = 0; i < 4; ++i) {
            QTextCharFormat look;
            look.setFontPointSize(11 + i);
            sheet->addTextStyle({QString(), false, -1, look});
        }
        for (int i = 0; i < 3; ++i) {
            QTextBlockFormat look;
            look.setLeftMargin(5 + i);
            sheet->addParaStyle({QString(), false, look});
        }
        if (c.standardAfterAdded) {
            sheet->addTextStyle({QStringLiteral("late"), true, -1, {}});
            sheet->addParaStyle({QStringLiteral("late"), true, {}});
        }
        TRichDoc doc(sheet);
        // Uses only style 0 of both kinds, so it keeps none of the added styles.
        doc.appendText(doc.root(), QStringLiteral("top"), 0, 0);
        if (c.textStyle >= 0) {
            QTextTable* t = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
            // The added styles are used only inside a cell, so a search of the top level alone
            // would miss them and drop too much.
            doc.appendText(TRichPart(t, 0, 0), QStringLiteral("in a cell"), c.textStyle, c.paraStyle);
        }
        RVDeleteUnusedStyles(doc);
        EXPECT_EQ(doc.styles().textStyleCount(), c.text);
        EXPECT_EQ(doc.styles().paraStyleCount(), c.para);
    }
}

// ---- Complex rendering ----

TEST(RVShouldUserComplexRendering, TableOfDocuments)
{
    // Four Hebrew letters, a space and a digit. The space and the digit must not make the text
    // count as mixed; the Latin letters in "mixed text" do.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD 3");
    struct Case {
        const char* name;
        std::function<void(TRichDoc&)> build;
        bool want;
    };
    // A direction set in a style is enough by itself, even over Latin text and even when its item
    // is in a cell. Direction found from the characters counts only for text outside tables, hence
    // the different answers of the two cell cases.
    const Case cases[] = {
        {"plain latin", [](TRichDoc& d) { d.appendText(d.root(), QStringLiteral("abc"), 0); }, false},
        {"right-to-left text style",
         [](TRichDoc& d) {
             const int s = AddStyle(d, [](QTextCharFormat& f) { f.setProperty(RichProp::RightToLeft, true); });
             d.appendText(d.root(), QStringLiteral("abc"), s);
         },
         true},
        {"paragraph with a direction",
         [](TRichDoc& d) {
             TRichParaStyle p;
             p.look.setLayoutDirection(Qt::RightToLeft);
             // The number returned is passed on as the paragraph style of the item, so the
             // direction comes from the paragraph while the text style stays 0.
             const int no = d.styles().addParaStyle(p);
             d.appendText(d.root(), QStringLiteral("abc"), 0, no);
         },
         true},
        {"right-to-left text", [&](TRichDoc& d) { d.appendText(d.root(), hebrew, 0); }, true},
        {"right-to-left text with an emoji (neutral, one character of two units)",
         [&](TRichDoc& d) { d.appendText(d.root(), hebrew + QStringLiteral(" \U0001F600"), 0); }, true},
        {"mixed text",
         [&](TRichDoc& d) { d.appendText(d.root(), hebrew + QStringLiteral(" abc"), 0); },
         false},
        {"right-to-left text only in a cell",
         [&](TRichDoc& d) {
             QTextTable* t = d.appendTable(d.root(), 1, 1, QTextTableFormat());
             d.appendText(TRichPart(t, 0, 0), hebrew, 0);
         },
         false},
        {"right-to-left style in a cell",
         [](TRichDoc& d) {
             const int s = AddStyle(d, [](QTextCharFormat& f) { f.setProperty(RichProp::RightToLeft, true); });
             QTextTable* t = d.appendTable(d.root(), 1, 1, QTextTableFormat());
             d.appendText(TRichPart(t, 0, 0), QStringLiteral("abc"), s);
         },
         true},
    };
    for (const Case& c : cases) {
        // A new document for each case, so that styles added by one build can't affect the answer
        // for the next.
        TRichDoc doc;
        c.build(doc);
        EXPECT_EQ(RVShouldUserComplexRendering(doc), c.want) << c.name;
    }
}

