/*
 * Checks the rich document as a list of items: how appended text, pictures, breaks and tables turn
 * into items, and how items are found, restyled, walked, removed and cropped. Tables of build
 * cases fill a document through the append calls, and the result is compared with the short text
 * that Describe makes of it. The same build cases also feed the checks of partial item lists and
 * of end marks, where the full list from items() is the measure. Items are snapshots: after a
 * change the tests read them again before looking at new properties.
 */
#include "qvRichDoc.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace {

using qvtest::Describe;

// An overload beside the imported one, so that a test can pass the document itself and get its
// root part described.
QString Describe(const TRichDoc& doc) { return Describe(doc.root()); }

// Fills cell (r, c) with one paragraph.
void Cell(TRichDoc& doc, QTextTable* t, int r, int c, const QString& text)
{
    // A new cell already holds an empty paragraph, and the first text takes its place: one call
    // gives P"a", not P"" and then P"a". A second call for the same cell would add a paragraph.
    doc.appendText(TRichPart(t, r, c), text, 0);
}

// A way to fill a document and the items it must show. These rows serve the item test, the tail
// test and the end mark test.
struct BuildCase {
    // Becomes part of the test name after all but letters and digits are replaced, so two names
    // must differ in more than punctuation.
    const char* name;
    std::function<void(TRichDoc&)> build;
    // P begins a paragraph, L a line, and + goes on in the line. A # gives the tag, and @name:tag
    // is a checkpoint ahead of its item or at the end of the part. T[...] is a table with /
    // between cells and // between rows; pic and hr are a picture and a break.
    const char* expected;
};

class RichDocBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(RichDocBuild, ItemsAsBuilt)
{
    TRichDoc doc;
    GetParam().build(doc);
    EXPECT_EQ(Describe(doc), QString::fromUtf8(GetParam().expected));
}

// A row added here is also probed at every position by the tail test and combined with every
// append case by the end mark test, so it should stay small.
const BuildCase kBuildCases[] = {
    {"empty document", [](TRichDoc&) {}, ""},
    {"one paragraph", [](TRichDoc& d) { d.appendText(d.root(), "ab", 0); }, "P\"ab\""},
    {"first item continues: still a paragraph",
     [](TRichDoc& d) { d.appendText(d.root(), "ab", 0, -1, TRichStart::Continue); }, "P\"ab\""},
    {"runs of different tags",
     [](TRichDoc& d) {
         // Three calls give two items: neighbouring runs with the same style and tag are one item,
         // so "cd" and "ef" under t2 become "cdef".
         d.appendText(d.root(), "ab", 0, 0, TRichStart::NewParagraph, "t1");
         d.appendText(d.root(), "cd", 0, -1, TRichStart::Continue, "t2");
         d.appendText(d.root(), "ef", 0, -1, TRichStart::Continue, "t2");
     },
     "P\"ab\"#t1 +\"cdef\"#t2"},
    {"line breaks and paragraphs inside the text",
     [](TRichDoc& d) { d.appendText(d.root(), QString("a") + QChar(0x2028) + "b\nc\r\nd", 0); },
     "P\"a\" L\"b\" P\"c\" P\"d\""},
    {"empty paragraphs and lines",
     [](TRichDoc& d) {
         // Empty texts are items as well: the five calls give five items, two of them empty lines
         // that belong to the paragraph "x".
         d.appendText(d.root(), "", 0);
         d.appendText(d.root(), "x", 0);
         d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
         d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
         d.appendText(d.root(), "", 0);
     },
     "P\"\" P\"x\" L\"\" L\"\" P\"\""},
    {"an empty paragraph gives way to text that continues it",
     [](TRichDoc& d) {
         // The empty paragraph is only a place to write: text that continues it takes it over
         // instead of standing beside an empty item. The checkpoint set in between waits for that
         // text and lands on "1 ".
         d.appendText(d.root(), "", 0);
         d.appendCheckpoint(d.root(), {"", "v1"});
         d.appendText(d.root(), "1 ", 0, -1, TRichStart::Continue);
         d.appendText(d.root(), "text", 0, -1, TRichStart::Continue, "t");
     },
     "@:v1 P\"1 \" +\"text\"#t"},
    {"checkpoint on the next item, and at the end",
     [](TRichDoc& d) {
         d.appendCheckpoint(d.root(), {"first", ""});
         d.appendText(d.root(), "a", 0);
         // No item follows this checkpoint, so it remains as the end checkpoint of the part.
         d.appendCheckpoint(d.root(), {"", "_QV_VLIDX:-1"});
     },
     "@first: P\"a\" @:_QV_VLIDX:-1"},
    {"a later checkpoint replaces an unused one",
     [](TRichDoc& d) {
         // A part holds one waiting checkpoint at a time; the second call replaces "a" before an
         // item could take it.
         d.appendCheckpoint(d.root(), {"a", ""});
         d.appendCheckpoint(d.root(), {"b", ""});
         d.appendText(d.root(), "x", 0);
     },
     "@b: P\"x\""},
    {"control characters, object and frame characters are cleaned",
     [](TRichDoc& d) {
         // Between "a" and the tab stand three unwanted characters and two U+FFFD come out, so one
         // of them is dropped and the others are replaced. The tab is kept, and the lone surrogate
         // at the end becomes U+FFFD too.
         d.appendText(d.root(), QString("a\x01") + QChar(0xFFFC) + QChar(0xFDD0) + "\tb" + QChar(0xD800), 0);
     },
     "P\"a\uFFFD\uFFFD\tb\uFFFD\""},
    {"table between paragraphs",
     [](TRichDoc& d) {
         d.appendText(d.root(), "before", 0);
         QTextTable* t = d.appendTable(d.root(), 2, 2, {});
         Cell(d, t, 0, 0, "a");
         Cell(d, t, 0, 1, "b");
         Cell(d, t, 1, 1, "d");
         // There is no line to continue right after a table, so this text begins a paragraph in
         // spite of Continue. Cell (1, 0) was left alone and shows the empty paragraph it was made
         // with.
         d.appendText(d.root(), "after", 0, -1, TRichStart::Continue);
     },
     "P\"before\" T[P\"a\"/P\"b\"//P\"\"/P\"d\"] P\"after\""},
    {"table first and last, checkpoint on the table",
     [](TRichDoc& d) {
         // A waiting checkpoint goes onto a table just as onto text. The empty blocks that Qt
         // keeps around a table must not show up as items before or after it.
         d.appendCheckpoint(d.root(), {"_HEADER_SECTION_", ""});
         QTextTable* t = d.appendTable(d.root(), 1, 1, {}, "bible_view_header_table");
         Cell(d, t, 0, 0, "x");
     },
     "@_HEADER_SECTION_: T[P\"x\"]"},
    {"two tables in a row",
     [](TRichDoc& d) {
         // Nothing was appended between the two tables, so the block Qt needs there must stay out
         // of the list.
         Cell(d, d.appendTable(d.root(), 1, 1, {}), 0, 0, "1");
         Cell(d, d.appendTable(d.root(), 1, 1, {}), 0, 0, "2");
     },
     "T[P\"1\"] T[P\"2\"]"},
    {"nested table in a cell",
     [](TRichDoc& d) {
         QTextTable* t = d.appendTable(d.root(), 1, 2, {});
         const TRichPart c0(t, 0, 0);
         d.appendText(c0, "outer", 0);
         QTextTable* in = d.appendTable(c0, 1, 1, {});
         Cell(d, in, 0, 0, "inner");
         // Appending to the outer cell goes on behind the inner table, not inside it.
         d.appendText(c0, "tail", 0);
         // The cell has no item to take the checkpoint, so it is the cell's end checkpoint, behind
         // the empty paragraph.
         d.appendCheckpoint(TRichPart(t, 0, 1), {"end", ""});
     },
     "T[P\"outer\" T[P\"inner\"] P\"tail\"/P\"\" @end:]"},
    {"merged cells are skipped",
     [](TRichDoc& d) {
         QTextTable* t = d.appendTable(d.root(), 2, 2, {});
         // The position (0, 1) now belongs to the cell (0, 0). The first row therefore has one
         // cell in the list, and the wide cell is not shown twice.
         t->mergeCells(0, 0, 1, 2);
         Cell(d, t, 0, 0, "wide");
     },
     "T[P\"wide\"//P\"\"/P\"\"]"},
    {"the last line of a paragraph: runs after a line break",
     [](TRichDoc& d) {
         d.appendText(d.root(), "ab", 0, 0, TRichStart::NewParagraph, "t1");
         d.appendText(d.root(), "cd", 0, -1, TRichStart::NewLine, "t2");
         d.appendText(d.root(), "ef", 0, -1, TRichStart::Continue, "t3");
     },
     "P\"ab\"#t1 L\"cd\"#t2 +\"ef\"#t3"},
    {"a paragraph ends in an empty line",
     [](TRichDoc& d) {
         d.appendText(d.root(), "ab", 0, 0, TRichStart::NewParagraph, "t1");
         d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
     },
     "P\"ab\"#t1 L\"\""},
    {"a paragraph ends in a picture",
     [](TRichDoc& d) {
         QImage img(2, 2, QImage::Format_RGB32);
         img.fill(Qt::blue);
         d.appendText(d.root(), "ab", 0);
         d.appendText(d.root(), "cd", 0, -1, TRichStart::NewLine, "t1");
         d.appendPicture(d.root(), img, -1, TRichStart::Continue);
     },
     "P\"ab\" L\"cd\"#t1 pic"},
    {"pictures and breaks",
     [](TRichDoc& d) {
         QImage img(4, 3, QImage::Format_RGB32);
         img.fill(Qt::red);
         d.appendText(d.root(), "a", 0);
         // Two equal pictures side by side stay two items, unlike equal runs of text, which become
         // one.
         d.appendPicture(d.root(), img, -1, TRichStart::Continue);
         d.appendPicture(d.root(), img, -1, TRichStart::Continue);
         d.appendBreak(d.root(), 4, Qt::gray);
         // As after a table, Continue has no line to go on with after a break and begins a
         // paragraph.
         d.appendText(d.root(), "after", 0, -1, TRichStart::Continue);
     },
     "P\"a\" pic pic hr P\"after\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, RichDocBuild, ::testing::ValuesIn(kBuildCases),
                         [](const auto& info) {
                             // googletest takes only letters, digits and underscores in parameter
                             // names. "two tables in a row" becomes two_tables_in_a_row, and a
                             // colon followed by a space becomes two underscores. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Items from a position on must be the tail of the full snapshot, with the
// same numbers and properties, and the count must agree with the snapshot;
// checked at every position of every part of every build case.
void ExpectTailAgrees(const TRichPart& part, const std::string& where)
{
    const QList<TRichItem> all = part.items();
    EXPECT_EQ(part.itemCount(), all.size()) << where;
    // Starts one position before the part and ends one after it, so that lookups just outside the
    // part are covered as well.
    for (int pos = part.firstPosition() - 1; pos <= part.lastPosition() + 1; ++pos) {
        // The tail starts at the first item of the paragraph (or the table)
        // of the last item that begins at or before pos.
        int from = 0;
        // The last match wins. When no item begins at or before pos, from stays 0 and the whole
        // list is expected.
        for (int i = 0; i < all.size(); ++i)
            if (all[i].position() <= pos)
                from = i;
        // Goes back to the first item of the same paragraph. With "ab" at 0 and "cdef" at 2 in one
        // paragraph, position 3 finds item 1 and steps back to item 0, so two items are expected.
        // A table is a start of its own and is not stepped back from.
        if (all.size() > from && all[from].kind() != TRichItemKind::Table)
            while (from > 0 && all[from - 1].kind() != TRichItemKind::Table &&
                   all[from - 1].block() == all[from].block())
                --from;
        const QList<TRichItem> tail = part.itemsFrom(pos);
        const std::string at = where + " at " + std::to_string(pos);
        // Stops here on a wrong size, because the loop below would otherwise reach past the end of
        // the full list.
        ASSERT_EQ(tail.size(), all.size() - from) << at;
        for (int k = 0; k < tail.size(); ++k) {
            const TRichItem& a = all[from + k];
            const TRichItem& b = tail[k];
            // The tail keeps the numbers of the whole part: its first item has the number from,
            // not 0.
            EXPECT_EQ(b.index(), a.index()) << at;
            EXPECT_EQ(b.kind(), a.kind()) << at;
            EXPECT_EQ(b.position(), a.position()) << at;
            EXPECT_EQ(b.length(), a.length()) << at;
            EXPECT_EQ(b.startsParagraph(), a.startsParagraph()) << at;
            EXPECT_EQ(b.startsLine(), a.startsLine()) << at;
            EXPECT_EQ(b.text(), a.text()) << at;
            EXPECT_TRUE(b.format() == a.format()) << at;
            EXPECT_TRUE(b.block() == a.block()) << at;
            EXPECT_EQ(b.table(), a.table()) << at;
        }
        // Unnumbered: the same items, every number -1.
        const QList<TRichItem> bare = part.itemsFrom(pos, false);
        ASSERT_EQ(bare.size(), tail.size()) << at;
        for (int k = 0; k < bare.size(); ++k) {
            EXPECT_EQ(bare[k].index(), -1) << at;
            EXPECT_EQ(bare[k].position(), tail[k].position()) << at;
            EXPECT_TRUE(bare[k].format() == tail[k].format()) << at;
        }
    }
    // Each cell is a part with its own positions and numbers, so the same check runs in it, and
    // through it in the tables nested inside.
    for (const TRichItem& it : all)
        if (it.kind() == TRichItemKind::Table)
            for (const TRichPart& cell : it.cells())
                ExpectTailAgrees(cell, where + " cell " + std::to_string(cell.row()) + "," +
                                           std::to_string(cell.column()));
}

TEST_P(RichDocBuild, ItemsFromAPositionAreTheTailOfTheSnapshot)
{
    TRichDoc doc;
    GetParam().build(doc);
    ExpectTailAgrees(doc.root(), "root");
}

TEST(RichDoc, ItemsFromAPositionAfterStructuralBlocksAndLineSeparators)
{
    // Two tables with the empty blocks Qt keeps around them, runs split by
    // line separators and pictures, a break, an empty last paragraph.
    TRichDoc d;
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::blue);
    Cell(d, d.appendTable(d.root(), 1, 1, {}), 0, 0, "1");
    // Two line separators in a row make an empty line between "a" and "b", so this one call gives
    // three items.
    d.appendText(d.root(), QString("a") + QChar(0x2028) + QChar(0x2028) + "b", 0, 0, TRichStart::NewParagraph, "t");
    d.appendText(d.root(), "c", 0, -1, TRichStart::Continue, "u");
    d.appendPicture(d.root(), img, -1, TRichStart::Continue);
    d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);
    d.appendBreak(d.root(), 2);
    Cell(d, d.appendTable(d.root(), 1, 2, {}), 0, 1, "2");
    d.appendText(d.root(), "", 0);
    // The paragraph has to be traced back over pictures and empty lines here, and the blocks
    // beside the tables must not be counted.
    ExpectTailAgrees(d.root(), "root");
    // The last item, looked up from the end of the part.
    const QList<TRichItem> tail = d.root().itemsFrom(d.root().lastPosition());
    ASSERT_FALSE(tail.isEmpty());
    // The number of the last item comes from a lookup at the end of the part, so the items before
    // it must have been counted rightly without being listed.
    EXPECT_EQ(tail.last().index(), d.root().itemCount() - 1);
}

// Inside an open edit block Qt links new tables into its frame tree only
// when the block ends; until then the items must already be those of the
// finished document (renderers build whole chapters in one edit block).
TEST(RichDoc, ItemsInsideAnOpenEditBlock)
{
    // Both documents are filled by the same code, so a difference can only come from the open edit
    // block. It has a nested table, untouched cells and a table at the very end.
    const auto build = [](TRichDoc& d) {
        d.appendText(d.root(), "a", 0);
        QTextTable* t = d.appendTable(d.root(), 2, 2, {});
        Cell(d, t, 0, 0, "1");
        Cell(d, t, 1, 1, "4");
        QTextTable* inner = d.appendTable(TRichPart(t, 0, 1), 1, 2, {});
        Cell(d, inner, 0, 1, "x");
        d.appendText(d.root(), "b", 0);
        d.appendTable(d.root(), 1, 1, {});
    };
    TRichDoc done;
    build(done);
    const QString expected = Describe(done);

    TRichDoc d;
    // The cursor's edit block spans all the append calls; their own edits nest inside it, and Qt
    // finishes the change when this outer block ends.
    QTextCursor c(&d);
    c.beginEditBlock();
    build(d);
    // Read while the block is still open: the nested table must already show inside its cell and
    // not as items of the root.
    EXPECT_EQ(Describe(d), expected);
    EXPECT_EQ(d.root().itemCount(), done.root().itemCount());
    EXPECT_EQ(d.root().itemsFrom(0).size(), done.root().items().size());
    c.endEditBlock();
    // Ending the block lets Qt rebuild its frames, which must not change what the items say.
    EXPECT_EQ(Describe(d), expected);
}

// ---- End marks ----

void ExpectSameItems(const QList<TRichItem>& got, const QList<TRichItem>& want, const std::string& at)
{
    // Compares everything but the number, which must be -1 in the list under test whatever it is
    // in the wanted one. The size is asserted first since the loop indexes both lists.
    ASSERT_EQ(got.size(), want.size()) << at;
    for (int k = 0; k < got.size(); ++k) {
        const TRichItem& a = want[k];
        const TRichItem& b = got[k];
        EXPECT_EQ(b.index(), -1) << at;
        EXPECT_EQ(b.kind(), a.kind()) << at;
        EXPECT_EQ(b.position(), a.position()) << at;
        EXPECT_EQ(b.length(), a.length()) << at;
        EXPECT_EQ(b.startsParagraph(), a.startsParagraph()) << at;
        EXPECT_EQ(b.startsLine(), a.startsLine()) << at;
        EXPECT_EQ(b.text(), a.text()) << at;
        EXPECT_TRUE(b.format() == a.format()) << at;
        EXPECT_TRUE(b.block() == a.block()) << at;
        EXPECT_EQ(b.table(), a.table()) << at;
    }
}

// The items of a part without the empty paragraph a cell without items
// shows (which nobody appended).
QList<TRichItem> RealItems(const TRichPart& part)
{
    QList<TRichItem> items = part.items();
    // An appended empty paragraph carries the ParaNo property and the one Qt makes with the cell
    // does not. Counting the latter would be wrong: an untouched cell would count 1, the first
    // text would take that paragraph over, and the tests would skip it as old.
    if (part.isCell() && items.size() == 1 && items[0].isText() && items[0].length() == 0 &&
        !items[0].block().blockFormat().hasProperty(RichProp::ParaNo))
        items.clear();
    return items;
}

// What a builder appends after it took the mark.
struct AppendCase {
    const char* name;
    std::function<void(TRichDoc&, const TRichPart&)> append;
};

// Each row is run on the root and on up to two cells of every build case, so it may not assume
// what stands in the part before.
const AppendCase kAppendCases[] = {
    {"nothing", [](TRichDoc&, const TRichPart&) {}},
    {"text on the line",
     [](TRichDoc& d, const TRichPart& p) { d.appendText(p, "x", 0, -1, TRichStart::Continue, "t"); }},
    {"the same run goes on", [](TRichDoc& d, const TRichPart& p) { d.appendText(p, "y", 0, -1, TRichStart::Continue); }},
    {"paragraphs", [](TRichDoc& d, const TRichPart& p) { d.appendText(p, "p\nq", 0); }},
    {"empty line and paragraph",
     [](TRichDoc& d, const TRichPart& p) {
         d.appendText(p, "", 0, -1, TRichStart::NewLine);
         d.appendText(p, "", 0);
     }},
    {"a table and text after it",
     [](TRichDoc& d, const TRichPart& p) {
         // The text after the table has to be found as new along with the table, although the mark
         // was taken before the table was there.
         Cell(d, d.appendTable(p, 1, 2, {}), 0, 1, "c");
         d.appendText(p, "after", 0, -1, TRichStart::Continue);
     }},
    {"a table last", [](TRichDoc& d, const TRichPart& p) { d.appendTable(p, 1, 1, {}); }},
    {"picture, break, checkpoint",
     [](TRichDoc& d, const TRichPart& p) {
         QImage img(2, 2, QImage::Format_RGB32);
         img.fill(Qt::green);
         d.appendPicture(p, img, -1, TRichStart::Continue);
         d.appendBreak(p, 2);
         d.appendCheckpoint(p, {"end", ""});
     }},
    {"a new paragraph merged into the one before",
     [](TRichDoc& d, const TRichPart& p) {
         d.appendText(p, "joined", 0, -1, TRichStart::NewParagraph, "j");
         // The text was appended as a paragraph of its own; deleting the character before it
         // removes the paragraph break and joins both blocks. At the beginning of a cell or beside
         // a table that character is part of the table's structure, hence the conditions.
         const QTextBlock b = p.lastBlock();
         const QTextBlock before = b.previous();
         // Only where the paragraph before is one of the part (as the verse
         // inserter merges them).
         if (before.isValid() && before.position() >= p.firstPosition() && !before.charFormat().isTableCellFormat() &&
             before.charFormat().objectIndex() < 0 && b.charFormat().objectIndex() < 0) {
             QTextCursor c(&d);
             c.setPosition(b.position());
             c.deletePreviousChar();
         }
     }},
};

// The items from the last one that begins at or before position on (all
// when none does).
QList<TRichItem> FromLastAtOrBefore(QList<TRichItem> items, int position)
{
    // Drops items from the front while the next one also begins at or before the position. With
    // items at 0, 2 and 6 and position 3, the one at 0 goes and the list starts at 2. When all
    // begin later nothing is dropped, and an empty list stays empty.
    while (items.size() > 1 && items[1].position() <= position)
        items.removeFirst();
    return items;
}

TEST(RichDoc, AFootnoteMarkIsAnItemOfItsOwnThatKeepsItsNote)
{
    TRichDoc doc;
    const TRichPart root = doc.root();
    doc.appendText(root, "word", 0, 0);
    doc.appendCheckpoint(root, {"n1", ""});
    doc.appendFootnote(root, "1\n", 0, "the note");  // a mark is one line
    doc.appendText(root, "more", 0, -1, TRichStart::Continue);
    doc.appendFootnote(root, "", 0, "second");

    const QList<TRichItem> items = root.items();
    // Four items out of five append calls, since the checkpoint goes onto the mark. The runs
    // "word", "1" and "more" all have style 0 and no tag, so only the note keeps them from
    // joining.
    ASSERT_EQ(items.size(), 4) << "same style as its neighbours, yet apart: " << Describe(doc).toStdString();
    EXPECT_EQ(items[1].text(), "1");
    EXPECT_EQ(items[1].footnote(), QString("the note"));
    EXPECT_EQ(items[1].checkpoint(), (TRichCheckpoint{"n1", ""})) << "a pending checkpoint goes onto the mark";
    EXPECT_EQ(items[3].text(), "*") << "an empty mark";
    EXPECT_EQ(items[0].footnote(), std::nullopt);
    EXPECT_EQ(items[2].footnote(), std::nullopt);

    // Restyling keeps the note.
    TRichTextStyle big;
    big.look.setFontPointSize(20);
    const int no = doc.styles().addTextStyle(big);
    // Gives the item another style number, while the call further down changes the style behind
    // that number. Both write a new look into the run, and the note must outlive both.
    doc.setStyleNo(items[1], no);
    EXPECT_EQ(root.items()[1].footnote(), QString("the note"));
    doc.setTextStyle(no, big);
    EXPECT_EQ(root.items()[1].footnote(), QString("the note"));
    // The look taken from a run must not contain the note, otherwise a note could slip into the
    // style sheet as part of a style.
    EXPECT_FALSE(TRichStyleSheet::textLook(root.items()[1].charFormat()).hasProperty(RichProp::Footnote));
}

// The items since a mark are those numbered from the count the part had
// when it was taken (those of them that begin a paragraph are the
// paragraphs since), and items from a position after the mark are those of
// the whole part from the last one there; for every part of every build
// case, whatever is appended, inside an open edit block as well.
TEST(RichDoc, AnEndMarkFindsWhatWasAppendedSince)
{
    for (const bool editBlock : {false, true})
        for (const BuildCase& b : kBuildCases)
            for (const AppendCase& a : kAppendCases) {
                // The root, and the first cell and the first cell of the last
                // row of the first table when there is one.
                for (int target = 0; target < 3; ++target) {
                    // Every combination gets a fresh document, because both the build and the
                    // append step change it.
                    TRichDoc d;
                    QTextCursor block(&d);
                    if (editBlock)
                        block.beginEditBlock();
                    b.build(d);
                    TRichPart part = d.root();
                    if (target >= 1) {
                        QTextTable* t = nullptr;
                        for (const TRichItem& it : d.root().items())
                            if (!t && it.kind() == TRichItemKind::Table)
                                t = it.table();
                        if (!t)
                            continue;
                        // The first row for target 1 and the last for target 2; with a single row
                        // both are the same cell.
                        const int row = target == 1 ? 0 : t->rows() - 1;
                        // A cell merged downwards answers for the rows it covers with the row it
                        // starts in. Such a row has no cell of its own in column 0 and is left
                        // out.
                        if (t->cellAt(row, 0).row() != row)
                            continue;
                        part = TRichPart(t, row, 0);
                    }
                    const std::string at = std::string(b.name) + " / " + a.name +
                                           (target ? " / cell " + std::to_string(part.row()) : " / root") +
                                           (editBlock ? " / edit block" : "");
                    // Counted just before the mark is taken, so the items from this number on are
                    // exactly those the mark has to find.
                    const int count = RealItems(part).size();
                    const TRichEndMark mark = part.endMark();
                    a.append(d, part);
                    ExpectSameItems(part.itemsSince(mark), RealItems(part).mid(count), at);
                    // Tables are taken out even if they count as starting a paragraph:
                    // paragraphsSince is expected to give paragraphs of text, pictures and breaks
                    // alone.
                    QList<TRichItem> starts = RealItems(part).mid(count);
                    starts.removeIf([](const TRichItem& it) {
                        return !it.startsParagraph() || it.kind() == TRichItemKind::Table;
                    });
                    ExpectSameItems(part.paragraphsSince(mark), starts, at + " / paragraphs");
                    // Begins at the start of the mark, as the lookup with a mark is for positions
                    // from there on. The plain lookup goes back to the first item of the
                    // paragraph, so its list is cut down to the last item at or before pos before
                    // the two are compared.
                    for (int pos = mark.start; pos <= part.lastPosition() + 1; ++pos)
                        ExpectSameItems(part.itemsFrom(pos, mark), FromLastAtOrBefore(part.itemsFrom(pos, false), pos),
                                        at + " from " + std::to_string(pos));
                    if (editBlock)
                        block.endEditBlock();
                }
            }
}

// A mark finds the paragraph's last item again from where it began; when
// that run has since taken the format of the run before (one run now), the
// mark still tells the new items from the old.
TEST(RichDoc, AMarkHoldsWhenItsLastRunRunsTogetherWithTheOneBefore)
{
    TRichDoc d;
    d.appendText(d.root(), "ab", 0, 0, TRichStart::NewParagraph, "t1");
    d.appendText(d.root(), "cd", 0, -1, TRichStart::Continue, "t2");
    // Taken while "cd" is an item of its own; the tail of the mark is where that item begins.
    const TRichEndMark mark = d.root().endMark();
    // With t1 on both runs they become one item "abcd" that begins before the tail, so no item
    // starts at the remembered place any more.
    d.setTag(d.root().items().last(), "t1");
    ASSERT_EQ(d.root().items().size(), 1);
    d.appendText(d.root(), "x", 0, -1, TRichStart::Continue, "t3");
    const QList<TRichItem> since = d.root().itemsSince(mark);
    ASSERT_EQ(since.size(), 1);
    EXPECT_EQ(since[0].text(), "x");
    // The position lies inside "abcd", so the item that covers it comes back whole and "x" follows
    // as a run in the same line.
    const QList<TRichItem> from = d.root().itemsFrom(mark.tail, mark);
    ASSERT_EQ(from.size(), 2);
    EXPECT_EQ(from[0].text(), "abcd");
    EXPECT_EQ(from[1].text(), "x");
    EXPECT_FALSE(from[1].startsLine());
}

TEST(RichDoc, ItemPositionsMatchTheText)
{
    TRichDoc d;
    d.appendText(d.root(), "ab", 0);
    d.appendText(d.root(), "cd", 0, -1, TRichStart::NewLine);
    d.appendText(d.root(), "ef", 0);
    // The text is "ab", a line separator, "cd", a paragraph break and "ef", so the items begin at
    // 0, 3 and 6 with length 2. The separators belong to no item; counting one in would shift the
    // selection.
    for (const TRichItem& it : d.root().items()) {
        QTextCursor c(&d);
        c.setPosition(it.position());
        c.setPosition(it.position() + it.length(), QTextCursor::KeepAnchor);
        EXPECT_EQ(c.selectedText(), it.text());
    }
}

TEST(RichDoc, StyleAndParagraphNumbers)
{
    TRichDoc d;
    TRichTextStyle bold;
    bold.look.setFontPointSize(12);
    bold.look.setFontWeight(QFont::Bold);
    // The numbers come from the sheet and are what a run and a paragraph store; the look is copied
    // into the Qt formats as well, so the checks below read both.
    const int b = d.styles().addTextStyle(bold);
    TRichParaStyle indented;
    indented.look.setLeftMargin(40);
    const int p = d.styles().addParaStyle(indented);

    d.appendText(d.root(), "x", b, p, TRichStart::NewParagraph, "tag");
    d.appendText(d.root(), "y", 0, -1, TRichStart::NewParagraph);
    const QList<TRichItem> items = d.root().items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].styleNo(), b);
    EXPECT_EQ(items[0].paraNo(), p);
    EXPECT_EQ(items[0].charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(items[0].block().blockFormat().leftMargin(), 40);
    EXPECT_EQ(items[1].paraNo(), p) << "-1 takes the paragraph style before";
    // The run's format also holds the tag and the style number. The search in the sheet must leave
    // these out, or no run would match its own style.
    EXPECT_EQ(d.styles().findTextStyle(items[0].charFormat()), b) << "item properties are not part of the look";
}

TEST(RichDoc, ChangingAStyleRestylesItsRunsAndKeepsTheirTags)
{
    TRichDoc d;
    TRichTextStyle s;
    s.look.setFontPointSize(8);
    s.look.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    const int no = d.styles().addTextStyle(s);
    d.appendText(d.root(), "1", no, 0, TRichStart::NewParagraph, "verse:1");
    d.appendCheckpoint(d.root(), {"cp", "t"});
    d.appendText(d.root(), "2", no, -1, TRichStart::Continue, "verse:2");
    // There are no characters here to hold a format, so restyling by runs alone would miss this
    // paragraph.
    d.appendText(d.root(), "", no);  // an empty paragraph of that style

    s.look.setFontPointSize(11);
    // Called on the document, this changes the sheet and restyles the runs that use the number.
    // The call on styles() in the next test changes the sheet alone.
    d.setTextStyle(no, s);
    const QList<TRichItem> items = d.root().items();
    ASSERT_EQ(items.size(), 3);
    for (const TRichItem& it : items)
        EXPECT_EQ(it.charFormat().fontPointSize(), 11) << it.index();
    EXPECT_EQ(items[0].tag(), "verse:1");
    EXPECT_EQ(items[1].tag(), "verse:2");
    EXPECT_EQ(items[1].checkpoint(), (TRichCheckpoint{"cp", "t"}));
}

// Runs appended in turn with a few styles and tags take the look their
// style has at the time, also when the sheet was changed in between
// without restyling the document.
TEST(RichDoc, ARunTakesTheLookItsStyleHasWhenAppended)
{
    TRichDoc d;
    TRichTextStyle sup;
    sup.look.setFontPointSize(7);
    sup.look.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    const int s = d.styles().addTextStyle(sup);
    d.appendText(d.root(), "word", 0, 0, TRichStart::NewParagraph, "w");
    d.appendText(d.root(), "1", s, -1, TRichStart::Continue, "link");
    d.appendText(d.root(), "word", 0, -1, TRichStart::Continue, "w");
    sup.look.setFontPointSize(9);
    // The "1" already in the document keeps size 7; later runs must take 9. Anything remembered
    // for this style from the run before has to be given up here.
    d.styles().setTextStyle(s, sup);
    d.appendText(d.root(), "2", s, -1, TRichStart::Continue, "link");
    d.appendCheckpoint(d.root(), {"cp", ""});
    d.appendText(d.root(), "3", s, -1, TRichStart::Continue, "link");
    d.appendText(d.root(), "4", s, -1, TRichStart::Continue, "link");
    const QList<TRichItem> items = d.root().items();
    // The last three appends have the same style and tag and still give three items, because the
    // checkpoint on "3" keeps it apart from both neighbours.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[1].charFormat().fontPointSize(), 7);
    EXPECT_EQ(items[3].charFormat().fontPointSize(), 9);
    EXPECT_EQ(items[4].checkpoint(), (TRichCheckpoint{"cp", ""}));
    EXPECT_EQ(items[5].checkpoint(), std::nullopt) << "the checkpoint is not carried on to the next run";
    EXPECT_EQ(items[5].tag(), "link");
    EXPECT_EQ(items[2].tag(), "w");
}

// Runs taking turns among more styles and tags than a verse mostly has
// (a word, its Strong's link, its morphology link, ...) each keep their own
// style and tag, also on the second round and after one style changed.
TEST(RichDoc, RunsTakingTurnsAmongManyStylesAndTagsKeepTheirOwn)
{
    TRichDoc d;
    // Style 0 comes first, so the place in this list is known: the styles at 1, 2 and 3 have the
    // sizes 7, 8 and 9.
    QList<int> styles{0};
    for (const int size : {7, 8, 9}) {
        TRichTextStyle st;
        st.look.setFontPointSize(size);
        styles << d.styles().addTextStyle(st);
    }
    // "link1 longer" begins like "link1" and one tag is empty, so a tag compared only in part or
    // skipped when empty would show up.
    const QStringList tags{"w", "link1", "link2", "", "link1 longer", "w2"};
    d.appendText(d.root(), "start", 0, 0, TRichStart::NewParagraph, "s");
    for (int round = 0; round < 3; ++round) {
        // Changes the size 8 style to 20 in the sheet alone, after two rounds have used it. Runs
        // of the first two rounds keep 8, those of the third take 20.
        if (round == 2) {
            TRichTextStyle changed = d.styles().textStyle(styles[2]);
            changed.look.setFontPointSize(20);
            d.styles().setTextStyle(styles[2], changed);
        }
        for (qsizetype i = 0; i < tags.size(); ++i)
            d.appendText(d.root(), QString::number(i), styles[(i + round) % styles.size()], -1,
                         TRichStart::Continue, tags[i]);
    }
    const QList<TRichItem> items = d.root().items();
    // 1 + 3 * 6 = 19: neighbouring runs differ in their tags, also from one round to the next, so
    // none of them join.
    ASSERT_EQ(items.size(), 1 + 3 * tags.size());
    for (int round = 0; round < 3; ++round)
        for (qsizetype i = 0; i < tags.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", run " << i);
            const TRichItem& it = items[1 + round * tags.size() + i];
            // Four styles against six tags, shifted by one each round, so a tag meets another
            // style every time. Run 0 has the sizes of styles 0, 1 and 2 in turn; in the last
            // round that is 20.
            const int style = styles[(i + round) % styles.size()];
            EXPECT_EQ(it.text(), QString::number(i));
            EXPECT_EQ(it.tag(), tags[i]);
            EXPECT_EQ(it.styleNo(), style);
            // A style's change reaches the runs appended after it.
            const qreal size = style == 0 ? d.styles().textStyle(0).look.fontPointSize()
                               : round == 2 && style == styles[2] ? 20
                                                                  : 6 + styles.indexOf(style);
            EXPECT_EQ(it.charFormat().fontPointSize(), size);
        }
}

// Several styles restyled in one pass come out as one at a time.
TEST(RichDoc, RestylingSeveralStylesAtOnceIsRestylingEachInTurn)
{
    // Changes the sheet after the runs are in place, so both documents leave here with runs that
    // still have the old look and need restyling.
    const auto build = [](TRichDoc& d, QList<int>& styles) {
        for (const int size : {7, 8, 9}) {
            TRichTextStyle s;
            s.look.setFontPointSize(size);
            s.look.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            styles << d.styles().addTextStyle(s);
        }
        d.appendText(d.root(), "a", styles[0], 0, TRichStart::NewParagraph, "t1");
        d.appendText(d.root(), "b", styles[1], -1, TRichStart::Continue, "t2");
        d.appendText(d.root(), "c", 0, -1, TRichStart::Continue);
        // A styled empty paragraph that then gets a line break: the style has to reach a place
        // without text here too.
        d.appendText(d.root(), "", styles[2]);  // an empty paragraph
        d.appendText(d.root(), "d", styles[2], -1, TRichStart::NewLine);
        for (const int no : styles) {
            TRichTextStyle s = d.styles().textStyle(no);
            // 7, 8 and 9 become 11, 12 and 13.
            s.look.setFontPointSize(s.look.fontPointSize() + 4);
            d.styles().setTextStyle(no, s);
        }
    };
    TRichDoc one, all;
    QList<int> a, b;
    build(one, a);
    build(all, b);
    for (const int no : a)
        one.applyTextStyle(no);
    all.applyTextStyles(b);
    EXPECT_EQ(Describe(all.root(), qvtest::TRichDetail::Looks), Describe(one.root(), qvtest::TRichDetail::Looks));
    // Makes sure that restyling took place: two documents left as they were would also be equal.
    // The 13 is the changed size of the third style.
    EXPECT_TRUE(Describe(all.root(), qvtest::TRichDetail::Looks).contains("fs=13"));
    // Goes through both documents in step and compares the Qt formats themselves, of the blocks
    // and of each run in them.
    for (QTextBlock x = all.begin(), y = one.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next()) {
        EXPECT_TRUE(x.blockFormat() == y.blockFormat());
        for (auto i = x.begin(), j = y.begin(); !i.atEnd() && !j.atEnd(); ++i, ++j)
            EXPECT_TRUE(i.fragment().charFormat() == j.fragment().charFormat()) << i.fragment().text().toStdString();
    }
}

TEST(RichDoc, ChangingAParagraphStyleKeepsTheEndCheckpoint)
{
    TRichDoc d;
    d.appendText(d.root(), "x", 0);
    d.appendCheckpoint(d.root(), {"end", ""});
    // Starts from a copy of style 0 so that nothing but the right margin changes for the
    // paragraphs that use it.
    TRichParaStyle p = d.styles().paraStyle(0);
    p.look.setRightMargin(3);
    d.setParaStyle(0, p);
    EXPECT_EQ(d.root().items()[0].block().blockFormat().rightMargin(), 3);
    // The end checkpoint has no item to sit on, so a restyling that writes paragraph formats anew
    // has to carry it over.
    EXPECT_EQ(d.root().endCheckpoint(), (TRichCheckpoint{"end", ""}));
}

TEST(RichDoc, LinksTakeTheirTargetFromTheTag)
{
    TRichDoc d;
    TRichTextStyle jump;
    jump.look.setFontPointSize(10);
    jump.look.setAnchor(true);
    jump.look.setForeground(Qt::blue);
    const int j = d.styles().addTextStyle(jump);
    // The tag becomes the link target because the style is an anchor. The plain run after it has a
    // tag as well and must not get a target.
    d.appendText(d.root(), "Genesis 1", j, 0, TRichStart::NewParagraph, "cmd:viewCh:1");
    d.appendText(d.root(), " plain", 0, -1, TRichStart::Continue, "not a link");
    QList<TRichItem> items = d.root().items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].isLink());
    EXPECT_EQ(items[0].charFormat().anchorHref(), "cmd:viewCh:1");
    EXPECT_FALSE(items[1].isLink());
    EXPECT_FALSE(items[1].charFormat().hasProperty(QTextFormat::AnchorHref));

    // The target is a copy of the tag in the run's format, so a new tag has to renew both.
    d.setTag(items[0], "cmd:viewCh:2");
    items = d.root().items();
    EXPECT_EQ(items[0].tag(), "cmd:viewCh:2");
    EXPECT_EQ(items[0].charFormat().anchorHref(), "cmd:viewCh:2");

    // A link made plain text through a copy of its style keeps its tag.
    TRichTextStyle plain = jump;
    plain.look.setAnchor(false);
    d.setStyleNo(items[0], d.styles().addTextStyle(plain));
    items = d.root().items();
    EXPECT_FALSE(items[0].isLink());
    EXPECT_EQ(items[0].tag(), "cmd:viewCh:2");
}

TEST(RichDoc, ItemChangesReachTheRightCharacters)
{
    TRichDoc d;
    d.appendText(d.root(), "ab", 0);
    d.appendText(d.root(), "", 0, -1, TRichStart::NewLine);  // an empty line: its format is its separator's
    d.appendText(d.root(), "cd", 0, -1, TRichStart::NewLine);
    d.appendText(d.root(), "", 0);
    QList<TRichItem> items = d.root().items();
    ASSERT_EQ(Describe(d), "P\"ab\" L\"\" L\"cd\" P\"\"");
    // The list was read once before the loop. Tags and checkpoints change formats and not text, so
    // the positions of the later items still hold.
    for (const TRichItem& it : items) {
        d.setTag(it, QString("t%1").arg(it.index()));
        d.setCheckpoint(it, TRichCheckpoint{QString("c%1").arg(it.index()), ""});
    }
    // Each item shows its own number in both properties, so a change that reached a neighbour, or
    // missed the empty line or the empty paragraph, would be seen.
    EXPECT_EQ(Describe(d), "@c0: P\"ab\"#t0 @c1: L\"\"#t1 @c2: L\"cd\"#t2 @c3: P\"\"#t3");
    items = d.root().items();
    // An empty optional removes the checkpoint and an empty string removes the tag; the other
    // property of the same item stays.
    d.setCheckpoint(items[2], std::nullopt);
    d.setTag(items[0], {});
    EXPECT_EQ(Describe(d), "@c0: P\"ab\" @c1: L\"\"#t1 L\"cd\"#t2 @c3: P\"\"#t3");
}

TEST(RichDoc, TableAndPictureProperties)
{
    TRichDoc d;
    QTextTable* t = d.appendTable(d.root(), 1, 1, {}, "bible_view_table", "tbl");
    QImage img(30, 20, QImage::Format_ARGB32);
    img.fill(Qt::green);
    d.appendPicture(TRichPart(t, 0, 0), img, -1, TRichStart::NewParagraph, "start_reading_img", "autosize=1",
                    QSizeF(15, 10));
    const TRichItem table = d.root().items().at(0);
    EXPECT_EQ(table.name(), "bible_view_table");
    EXPECT_EQ(table.tag(), "tbl");
    // A table is not a run of text, so it has no text style number.
    EXPECT_EQ(table.styleNo(), -1);
    const TRichItem pic = TRichPart(t, 0, 0).items().at(0);
    ASSERT_EQ(pic.kind(), TRichItemKind::Picture);
    EXPECT_EQ(pic.name(), "start_reading_img");
    EXPECT_EQ(pic.tag(), "autosize=1");
    // The picture keeps its own 30 by 20 pixels; the size of 15 by 10 is stored beside it and does
    // not scale the image.
    EXPECT_EQ(pic.image().size(), QSize(30, 20));
    EXPECT_EQ(pic.explicitSize(), QSizeF(15, 10));
    d.setPictureSize(pic, {});
    // The item in hand is a snapshot from before the change, so the new state is read from the
    // part again.
    EXPECT_TRUE(TRichPart(t, 0, 0).items().at(0).explicitSize().isEmpty());
    d.setName(table, "renamed");
    EXPECT_EQ(d.root().items().at(0).name(), "renamed");
}

// The first block of a cell shares its character format with the cell: item
// properties must not go there.
TEST(RichDoc, CellFormatsSurviveItemsInTheirFirstBlock)
{
    TRichDoc d;
    QTextTable* t = d.appendTable(d.root(), 2, 2, {});
    // The column span and the background are kept in the cell's format, which makes them a test
    // for writes that hit the wrong format.
    t->mergeCells(0, 0, 1, 2);
    QTextTableCell cell = t->cellAt(1, 1);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    cf.setBackground(Qt::yellow);
    cell.setFormat(cf);
    const TRichPart wide(t, 0, 0);
    const TRichPart yellow(t, 1, 1);
    // An empty text with a tag in the first block of a cell: with no characters to carry the tag,
    // the block's format would be the obvious place, and that is the cell's.
    d.appendText(wide, "", 0, -1, TRichStart::NewParagraph, "empty");
    d.appendText(yellow, "", 0, -1, TRichStart::NewParagraph, "e2");
    d.setCheckpoint(yellow.items().at(0), TRichCheckpoint{"cp", ""});
    d.appendBreak(TRichPart(t, 1, 0), 2);
    // The span and the yellow background must still be there after a tag, a checkpoint and a break
    // were written into first blocks.
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(t->cellAt(1, 1).format().background().color(), QColor(Qt::yellow));
    EXPECT_EQ(Describe(d), "T[P\"\"#empty//hr/@cp: P\"\"#e2]");
    EXPECT_FALSE(yellow.items().at(0).charFormat().hasProperty(QTextFormat::BackgroundBrush))
        << "the cell's look is not the item's";
}

TEST(RichDoc, BreakItem)
{
    TRichDoc d;
    d.appendBreak(d.root(), 4, QColor(10, 20, 30), "sep");
    const TRichItem b = d.root().items().at(0);
    EXPECT_EQ(b.kind(), TRichItemKind::Break);
    EXPECT_EQ(b.breakWidth(), 4);
    EXPECT_EQ(b.breakColor(), QColor(10, 20, 30));
    EXPECT_EQ(b.tag(), "sep");
}

TEST(RichDoc, ResourcesAreNeverLoadedFromNamesInContent)
{
    TRichDoc d;
    const QString path = QDir::temp().filePath("qv_richdoc_resource.png");
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::black);
    // The picture must really exist on disk, or the lookup below would fail for that reason and
    // prove nothing.
    ASSERT_TRUE(img.save(path));
    EXPECT_FALSE(d.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    QFile::remove(path);
}

// ---- walking and searching ----

// Root: a, table [ @c1 x | nested [ @c2 y ] ], @c3 b, end @c4
void BuildNested(TRichDoc& d)
{
    d.appendText(d.root(), "a", 0);
    // Waits in the root and is taken by the table as the next item there, not by the text in its
    // cells.
    d.appendCheckpoint(d.root(), {"tbl", "table-tag"});
    QTextTable* t = d.appendTable(d.root(), 1, 2, {});
    // The tag "dup" is used here and again at c3, so a search by tag has to choose between a cell
    // and the root.
    d.appendCheckpoint(TRichPart(t, 0, 0), {"c1", "dup"});
    Cell(d, t, 0, 0, "x");
    QTextTable* in = d.appendTable(TRichPart(t, 0, 1), 1, 1, {});
    d.appendCheckpoint(TRichPart(in, 0, 0), {"c2", "deep"});
    Cell(d, in, 0, 0, "y");
    d.appendCheckpoint(d.root(), {"c3", "dup"});
    d.appendText(d.root(), "b", 0);
    d.appendCheckpoint(d.root(), {"c4", ""});
}

// The items of a cell come at the place of their table, before the text that follows it. By
// default the tables themselves are not reported; with TablesAndCells each one comes just before
// its cells.
TEST(RichDocWalk, VisitsCellsInDocumentOrder)
{
    TRichDoc d;
    BuildNested(d);
    QStringList seen;
    EXPECT_TRUE(d.root().walk([&](const TRichItem& it) {
        seen << (it.kind() == TRichItemKind::Table ? QString("T") : it.text());
        return true;
    }));
    EXPECT_EQ(seen.join(","), "a,x,y,b");
    seen.clear();
    d.root().walk([&](const TRichItem& it) {
        seen << (it.kind() == TRichItemKind::Table ? QString("T") : it.text());
        return true;
    }, TRichWalk::TablesAndCells);
    EXPECT_EQ(seen.join(","), "a,T,x,T,y,b");
}

TEST(RichDocWalk, StoppingInsideACellStopsEverything)
{
    TRichDoc d;
    BuildNested(d);
    QStringList seen;
    // The callback says no two tables deep. The walk must pass that up through both levels, so "b"
    // is not visited and the result is false.
    EXPECT_FALSE(d.root().walk([&](const TRichItem& it) {
        seen << it.text();
        return it.text() != "y";
    }));
    EXPECT_EQ(seen.join(","), "a,x,y");
}

TEST(RichDocWalk, CheckpointsInDocumentOrder)
{
    TRichDoc d;
    BuildNested(d);
    QStringList names;
    for (const TRichCheckpointAt& at : d.root().checkpoints())
        names << QString("%1@%2").arg(at.checkpoint.name).arg(at.itemNo);
    // The number counts within the checkpoint's own part: c1 and c2 are both at 0 of their cells.
    // c4 is at 3, one past the root's items a, table and b, which is how an end checkpoint is
    // told.
    EXPECT_EQ(names.join(","), "tbl@1,c1@0,c2@0,c3@2,c4@3");
}

TEST(RichDocWalk, FindsCheckpointsThroughNestedTables)
{
    TRichDoc d;
    BuildNested(d);
    const auto deep = d.root().findCheckpointByTag("deep");
    // Asserted since the optional is dereferenced next.
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->checkpoint.name, "c2");
    EXPECT_TRUE(deep->part.isCell());
    EXPECT_EQ(deep->part.items().at(deep->itemNo).text(), "y") << "the part handed back is the inner cell";

    const auto dup = d.root().findCheckpointByTag("dup");
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->checkpoint.name, "c1") << "the first in document order";
    const auto table = d.root().findCheckpointByName("tbl");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->part, d.root());
    EXPECT_EQ(table->part.items().at(table->itemNo).kind(), TRichItemKind::Table);
    const auto end = d.root().findCheckpointByName("c4");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->itemNo, d.root().itemCount()) << "the end of the part";
    EXPECT_FALSE(d.root().findCheckpointByName("missing"));
}

// ---- removing and cropping ----

struct RemoveCase {
    const char* name;
    std::function<void(TRichDoc&)> build;
    // Item numbers of the root as they stand before the removal; a table counts as one item
    // whatever is in it.
    int first, count;
    const char* expected;
};

class RichDocRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RichDocRemove, Removes)
{
    TRichDoc d;
    GetParam().build(d);
    d.removeItems(d.root(), GetParam().first, GetParam().count);
    EXPECT_EQ(Describe(d), QString::fromUtf8(GetParam().expected));
}

// Items 0 to 2 and an end checkpoint, which is no item and so has to stay when all three are
// removed.
void ThreeParagraphs(TRichDoc& d)
{
    d.appendText(d.root(), "a", 0);
    d.appendText(d.root(), "b", 0);
    d.appendText(d.root(), "c", 0);
    d.appendCheckpoint(d.root(), {"end", ""});
}

void TextTableText(TRichDoc& d)
{
    d.appendText(d.root(), "a", 0);
    Cell(d, d.appendTable(d.root(), 1, 1, {}), 0, 0, "x");
    d.appendText(d.root(), "b", 0);
}

// "ef" and "gh" are in the same line and are two items because of the tag, so the four items are
// numbered 0 to 3 over three lines.
void Lines(TRichDoc& d)
{
    d.appendText(d.root(), "ab", 0);
    d.appendText(d.root(), "cd", 0, -1, TRichStart::NewLine);
    d.appendText(d.root(), "ef", 0, -1, TRichStart::NewLine);
    d.appendText(d.root(), "gh", 0, -1, TRichStart::Continue, "g");
}

// What follows a removed beginning takes over its role: without "ab", the line "cd" begins the
// paragraph and shows P instead of L. A count past the end is cut, so 10 from item 1 removes the
// two that are left. Removing what stands beside a table must leave the table whole.
const RemoveCase kRemoveCases[] = {
    {"first paragraph", ThreeParagraphs, 0, 1, "P\"b\" P\"c\" @end:"},
    {"middle paragraph", ThreeParagraphs, 1, 1, "P\"a\" P\"c\" @end:"},
    {"last paragraph keeps the end checkpoint", ThreeParagraphs, 2, 1, "P\"a\" P\"b\" @end:"},
    {"everything", ThreeParagraphs, 0, 3, "@end:"},
    {"beyond the end is clipped", ThreeParagraphs, 1, 10, "P\"a\" @end:"},
    {"table between paragraphs", TextTableText, 1, 1, "P\"a\" P\"b\""},
    {"paragraph before a table", TextTableText, 0, 1, "T[P\"x\"] P\"b\""},
    {"paragraph after a table", TextTableText, 2, 1, "P\"a\" T[P\"x\"]"},
    {"table and the paragraph after it", TextTableText, 1, 2, "P\"a\""},
    {"paragraph and table", TextTableText, 0, 2, "P\"b\""},
    {"a line in the middle", Lines, 1, 1, "P\"ab\" L\"ef\" +\"gh\"#g"},
    {"the first line", Lines, 0, 1, "P\"cd\" L\"ef\" +\"gh\"#g"},
    {"the end of a line", Lines, 3, 1, "P\"ab\" L\"cd\" L\"ef\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, RichDocRemove, ::testing::ValuesIn(kRemoveCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(RichDocCrop, BetweenTwoCheckpoints)
{
    TRichDoc d;
    d.appendText(d.root(), "header", 0);
    d.appendCheckpoint(d.root(), {"intro", ""});
    TRichParaStyle rtl;
    rtl.look.setLayoutDirection(Qt::RightToLeft);
    // The direction tells whether the first paragraph kept its own format: deleting "header"
    // before it must not give it the header's.
    const int rtlNo = d.styles().addParaStyle(rtl);
    d.appendText(d.root(), "one", 0, rtlNo);
    // Same style and tag as "one", yet an item of its own, because "one" carries the checkpoint.
    d.appendText(d.root(), "two", 0, -1, TRichStart::Continue);
    Cell(d, d.appendTable(d.root(), 1, 1, {}), 0, 0, "cell");
    d.appendCheckpoint(d.root(), {"next", ""});
    d.appendText(d.root(), "footer", 0);
    // The range runs from the item with the first checkpoint up to, but not including, the item
    // with the second, so "footer" and "next" both go.
    ASSERT_TRUE(d.cropBetweenCheckpoints("intro", "next"));
    EXPECT_EQ(Describe(d), "@intro: P\"one\" +\"two\" T[P\"cell\"]");
    EXPECT_EQ(d.root().items().at(0).block().blockFormat().layoutDirection(), Qt::RightToLeft);
}

TEST(RichDocCrop, MissingSecondKeepsTheRestAndTheEndCheckpoint)
{
    TRichDoc d;
    d.appendText(d.root(), "a", 0);
    d.appendCheckpoint(d.root(), {"x", ""});
    // The crop starts in the middle of a paragraph: "b" continues "a" here and has to begin the
    // paragraph once "a" is gone.
    d.appendText(d.root(), "b", 0, -1, TRichStart::Continue);
    d.appendText(d.root(), "c", 0);
    d.appendCheckpoint(d.root(), {"end", "-1"});
    // An unknown second name means up to the end of the part, and then the end checkpoint belongs
    // to what is kept.
    ASSERT_TRUE(d.cropBetweenCheckpoints("x", "_NEXT_"));
    EXPECT_EQ(Describe(d), "@x: P\"b\" P\"c\" @end:-1");
}

TEST(RichDocCrop, FirstItemOfTheDocument)
{
    TRichDoc d;
    d.appendCheckpoint(d.root(), {"top", ""});
    d.appendText(d.root(), "a", 0);
    d.appendCheckpoint(d.root(), {"mid", ""});
    d.appendText(d.root(), "b", 0);
    // There is nothing to remove in front, and the checkpoint at item 0 must stay on it.
    ASSERT_TRUE(d.cropBetweenCheckpoints("top", "mid"));
    EXPECT_EQ(Describe(d), "@top: P\"a\"");
}

TEST(RichDocCrop, CheckpointsInDifferentCellsChangeNothing)
{
    TRichDoc d;
    QTextTable* t = d.appendTable(d.root(), 1, 2, {});
    d.appendCheckpoint(TRichPart(t, 0, 0), {"one", ""});
    Cell(d, t, 0, 0, "x");
    d.appendCheckpoint(TRichPart(t, 0, 1), {"two", ""});
    Cell(d, t, 0, 1, "y");
    const QString before = Describe(d);
    // Items in two cells are not one range of one part. The call refuses, as it does for an
    // unknown first name, and leaves the document as it was.
    EXPECT_FALSE(d.cropBetweenCheckpoints("one", "two"));
    EXPECT_FALSE(d.cropBetweenCheckpoints("nowhere", "two"));
    EXPECT_EQ(Describe(d), before);
}

TEST(RichDocCrop, InsideACellTheCellBecomesTheDocument)
{
    TRichDoc d;
    d.appendText(d.root(), "outside", 0);
    QTextTable* t = d.appendTable(d.root(), 1, 1, {});
    const TRichPart cell(t, 0, 0);
    d.appendText(cell, "skip", 0);
    d.appendCheckpoint(cell, {"from", "f"});
    d.appendText(cell, "keep", 0, -1, TRichStart::NewParagraph, "k");
    Cell(d, d.appendTable(cell, 1, 1, {}), 0, 0, "inner");
    d.appendCheckpoint(cell, {"end", ""});
    d.appendText(d.root(), "after", 0);
    // The range lies in the cell, so its items move up to the root. The table around them and the
    // texts "outside" and "after" go, while the nested table and the cell's end checkpoint come
    // along.
    ASSERT_TRUE(d.cropBetweenCheckpoints("from", {}));
    EXPECT_EQ(Describe(d), "@from:f P\"keep\"#k T[P\"inner\"] @end:");
}

TEST(RichDocCrop, RangesOutsideThePartAreRefused)
{
    TRichDoc d;
    ThreeParagraphs(d);
    const QString before = Describe(d);
    // The second number is the end and is not included: 2 to 2 is empty, -1 is before the part and
    // 4 is past its three items. The valid call 1 to 2 keeps "b" alone, without the end
    // checkpoint, since the range stops short of the end.
    EXPECT_FALSE(d.cropToItems(d.root(), 2, 2));
    EXPECT_FALSE(d.cropToItems(d.root(), -1, 2));
    EXPECT_FALSE(d.cropToItems(d.root(), 0, 4));
    EXPECT_EQ(Describe(d), before);
    EXPECT_TRUE(d.cropToItems(d.root(), 1, 2));
    EXPECT_EQ(Describe(d), "P\"b\"");
}

TEST(RichDoc, UnderlineKindsQtCannotDrawAreRemembered)
{
    // Runs over all values up to Word, so a kind added behind it needs a new limit here. Value 0
    // is no underline; any other must still show as some Qt underline even if Qt has no such
    // style.
    for (int k = 0; k <= int(TRichUnderline::Word); ++k) {
        QTextCharFormat f;
        RichSetUnderline(f, TRichUnderline(k));
        EXPECT_EQ(RichUnderlineOf(f), TRichUnderline(k)) << k;
        EXPECT_EQ(f.underlineStyle() != QTextCharFormat::NoUnderline, k != 0) << k;
    }
}

// The caret's paragraph is found without the walk over the whole part:
// what it gives for a paragraph of text is that paragraph's items of the
// whole list, beside tables and empty paragraphs too.
TEST(RichPartItems, ItemsAroundAParagraphAreItsItemsOfTheWholeList)
{
    TRichDoc doc;
    QTextCursor c(&doc);
    // Written with a plain cursor instead of the append calls, so the runs and blocks carry no
    // style or paragraph numbers and the lookup has to do without them.
    c.insertText(QStringLiteral("First paragraph"));
    c.insertBlock();
    c.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("after an empty one, "));
    c.insertText(QStringLiteral("bold"), bold);
    c.insertText(QStringLiteral(" and plain"), QTextCharFormat());
    c.insertBlock();
    QTextTable* t = c.insertTable(2, 2);
    t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("cell"));
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("right after the table"));
    c.insertBlock();
    c.insertText(QStringLiteral("last"));
    const QList<TRichItem> all = doc.root().items();
    // Kind, position and length are enough to tell the items of one document apart, and the tuples
    // can be compared as whole lists.
    const auto key = [](const TRichItem& it) { return std::tuple(int(it.kind()), it.position(), it.length()); };
    int fast = 0;
    for (int pos = 0; pos < doc.characterCount(); ++pos) {
        const QTextBlock b = doc.findBlock(pos);
        // A block of length 1 has nothing but its separator, and positions in the table belong to
        // another frame; what is promised here is for paragraphs of text in the root.
        if (b.length() <= 1 || doc.frameAt(pos) != doc.rootFrame())
            continue;
        std::vector<std::tuple<int, int, int>> want, got;
        for (const TRichItem& it : all)
            if (it.block() == b)
                want.push_back(key(it));
        for (const TRichItem& it : doc.root().itemsAround(pos))
            got.push_back(key(it));
        EXPECT_EQ(got, want) << "at " << pos << " in \"" << b.text().toStdString() << '"';
        ++fast;
    }
    // Guards against a loop that skips nearly everything. The first two paragraphs with text alone
    // have 16 and 35 positions, separators included.
    EXPECT_GT(fast, 40);
}

}  // namespace
