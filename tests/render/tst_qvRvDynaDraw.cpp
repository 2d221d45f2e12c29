/*
 * Tests how search hits and checkpoints are drawn over a rich-text view, first as pure decisions
 * and then as pixels. The decision tests go through tables of inputs and compare the look returned
 * for a tag, selection, page darkness, Ctrl state and configuration key. The drawing tests build a
 * view holding one tagged run, ask the drawer for its hit lines or checkpoint points, grab the
 * viewport to an image and count exact colours inside those rectangles. Configuration goes through
 * the global iniFile, which the fixture creates before a test and drops after it, so a key must be
 * written before the look that depends on it is asked for or painted.
 */
#include "qvRvDynaDraw.h"

#include "qvConst.h"
#include "qvGlobals.h"
#include "qvQtColors.h"
#include "qvRichHelpers.h"
#include "qvWordData.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A configuration store of the test's own for the keys of section
// "general"; none after the test.
class DynaDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp before iniFile is assigned, and the test body is then
        // skipped.
        ASSERT_TRUE(dir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    }
    // TearDown runs before the fixture's members are destroyed, so the store is gone by the time
    // dir removes its directory.
    void TearDown() override { iniFile.reset(); }
    static void SetGeneral(const QString& key, const QString& value)
    {
        iniFile->WriteString(u"general"_s, key, value);
    }

    // GoogleTest builds a new fixture object for each test, so each gets a fresh directory and no
    // keys carry over from one test to the next.
    QTemporaryDir dir;
};

// A view of a document with a search hit "ooo" inside a line of plain text
// and a checkpoint on that line's first item, on a white (or dark) page.
struct THitView {
    // The view is the one member owned here. doc and draw are plain pointers that were handed this
    // view, so none of them may be used after it is gone.
    std::unique_ptr<QTextEdit> edit;
    TRichDoc* doc = nullptr;
    TRVDynaDraw* draw = nullptr;

    THitView(const QString& hitTag, bool readOnly, QColor base = Qt::white, bool browser = false)
    {
        edit = browser ? std::make_unique<QTextBrowser>() : std::make_unique<QTextEdit>();
        doc = new TRichDoc(nullptr, edit.get());
        edit->setDocument(doc);
        edit->setReadOnly(readOnly);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, base);
        // Text contrasts with the page: a base of (32, 32, 32) has lightness 32, below 128, and
        // gets white text, while a white base gets black.
        pal.setColor(QPalette::Text, base.lightness() < 128 ? Qt::white : Qt::black);
        edit->setPalette(pal);
        edit->resize(400, 200);
        const TRichPart root = doc->root();
        doc->appendCheckpoint(root, {u"first"_s, {}});
        doc->appendText(root, u"plain text "_s, 0);
        // Its own tag keeps this run a separate item, number 1 of the root after "plain text ".
        // Tests reach it as items()[1], so adding or reordering text here changes what they touch.
        doc->appendText(root, u"ooooo"_s, 0, -1, TRichStart::Continue, hitTag);
        doc->appendText(root, u" more plain text"_s, 0, -1, TRichStart::Continue);
        draw = new TRVDynaDraw(edit.get());
    }

    QImage Grab() const { return edit->viewport()->grab().toImage(); }
    // Suits a document whose hit fills exactly one line. Any other count fails the test without
    // stopping it, and with no line at all an empty rectangle comes back instead of a read from an
    // empty list.
    QRect HitRect()
    {
        const QList<TRVDynaDraw::THitLine> lines = draw->HitLines();
        EXPECT_EQ(lines.size(), 1);
        return lines.isEmpty() ? QRect() : lines.first().rect.toRect();
    }
};

// Pixels of the colour inside the rectangle (clipped to the image).
int CountColor(const QImage& img, const QRect& r, const QColor& c)
{
    int n = 0;
    // Rectangles measured in the viewport are used directly as image pixels, which holds at a
    // device pixel ratio of 1. An empty rectangle, or one wholly outside the image, gives a count
    // of 0.
    const QRect box = r.intersected(img.rect());
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive bounds.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += img.pixelColor(x, y).rgb() == c.rgb();
    return n;
}

// The band the zigzags of a hit line take: the four pixel rows below it.
QRect ZigzagBand(const QRect& hit) { return QRect(hit.left(), hit.top() + hit.height(), hit.width(), 4); }

}  // namespace

// ---- Decisions ----

TEST_F(DynaDraw, CheckpointLookFollowsReadOnlyCtrlAndTheColourKey)
{
    // Colours are TColor values with red in the lowest byte, so the key's "255" means 0x0000FF,
    // pure red. The key replaces the first colour of the look, while the second keeps following
    // Ctrl. A default-constructed look stands for hidden.
    const struct {
        const char* name;
        QString bookmarksColor;  // empty: key absent
        bool readOnly, ctrl;
        TRVCheckpointLook want;
    } cases[] = {
        {"read-only without Ctrl: hidden", {}, true, false, {}},
        {"read-only with Ctrl", {}, true, true, {true, 0x008000, 0x00FF00}},
        {"editable", {}, false, false, {true, 0x888888, 0xBBBBBB}},
        {"editable with Ctrl", {}, false, true, {true, 0x008000, 0x00FF00}},
        {"the key gives the pen", u"255"_s, false, false, {true, 0x0000FF, 0xBBBBBB}},
        {"the key gives the pen with Ctrl too", u"255"_s, true, true, {true, 0x0000FF, 0x00FF00}},
        {"the key does not show hidden ones", u"255"_s, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so a value written by an earlier row has to go, or "key
        // absent" would not be true for the next.
        iniFile->DeleteKey(u"general"_s, u"bookmarks.color"_s);
        if (!c.bookmarksColor.isEmpty())
            SetGeneral(u"bookmarks.color"_s, c.bookmarksColor);
        EXPECT_EQ(RVEHelperForm.rvsDynaDrawCheckpoint(c.readOnly, c.ctrl), c.want);
    }
}

TEST_F(DynaDraw, SearchHitLookByMarkerSelectionBackgroundAndSuppression)
{
    const TColor red = 0x0000FF, green = 0x008000;
    // The expected tints come from the same SetLuma call for all rows. The literal RGB checks
    // after the loop pin down what that call returns.
    const TColor lightRed = GlobalUtils::SetLuma(red, 180), lightGreen = GlobalUtils::SetLuma(green, 180);
    // The underscores are part of the marker. "_REFMARKSEARCH_" does not contain "_MARKSEARCH_",
    // because an F and not an underscore stands before the M, so the two kinds stay apart; a tag
    // with both counts as a reference hit. Selection turns off just the second flag, the
    // background, and suppression replaces both zigzag colours with clNone.
    const struct {
        const char* name;
        QString tag;
        bool selected, dark, suppress;
        TRVSearchHitLook want;
    } cases[] = {
        {"no marker", u"verse:43.3.16|modid:KJV"_s, false, false, false, {}},
        {"marker text in another word", u"MARKSEARCH"_s, false, false, false, {}},
        {"word hit", u"_MARKSEARCH_"_s, false, false, false, {true, true, 0x0088FFFF, true, red, lightRed}},
        {"word hit after a tag", u"verse:43.3.16|_MARKSEARCH_"_s, false, false, false,
         {true, true, 0x0088FFFF, true, red, lightRed}},
        {"word hit on a dark page", u"_MARKSEARCH_"_s, false, true, false,
         {true, true, 0x0048B4CE, true, red, lightRed}},
        {"selected word hit keeps the zigzag", u"_MARKSEARCH_"_s, true, false, false,
         {true, false, 0x0088FFFF, true, red, lightRed}},
        {"zigzag switched off", u"_MARKSEARCH_"_s, false, false, true, {true, true, 0x0088FFFF, false, clNone, clNone}},
        {"reference hit", u"x|_REFMARKSEARCH_"_s, false, false, false,
         {true, true, 0x0064E0FF, true, green, lightGreen}},
        {"reference hit on a dark page", u"_REFMARKSEARCH_"_s, false, true, false,
         {true, true, 0x00507FC0, true, green, lightGreen}},
        {"both markers: a reference hit", u"_MARKSEARCH_|_REFMARKSEARCH_"_s, false, false, false,
         {true, true, 0x0064E0FF, true, green, lightGreen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every row, also as "0", so that the suppressing row does not affect those
        // after it.
        SetGeneral(u"suppress.search.results.underline"_s, c.suppress ? u"1"_s : u"0"_s);
        EXPECT_EQ(RVEHelperForm.rvsDynaDrawStyleText(c.tag, c.selected, c.dark), c.want);
    }
    // The light tints of the zigzags are the lighter shades of their ink.
    EXPECT_EQ(lightRed, RGB(255, 128, 128));
    EXPECT_EQ(lightGreen, RGB(128, 255, 128));
}

TEST(RVZigzag, PointsEveryTwoPixelsAlternatingDown)
{
    // Points start at left and step by 2 while x is below right, with y alternating between y and
    // y + 2. Right is exclusive: 10 to 16 stops at 14, while 10 to 17 still includes 16. Equal
    // ends give no points.
    const struct {
        int left, right, y;
        QPolygon want;
    } cases[] = {
        {10, 17, 20, QPolygon({QPoint(10, 20), QPoint(12, 22), QPoint(14, 20), QPoint(16, 22)})},
        {10, 16, 5, QPolygon({QPoint(10, 5), QPoint(12, 7), QPoint(14, 5)})},
        {10, 11, 5, QPolygon({QPoint(10, 5)})},
        {10, 10, 5, QPolygon()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RVZigzag(c.left, c.right, c.y), c.want) << c.left << ".." << c.right;
    // The circle's box runs from one pixel before the point to two pixels after it, both ends
    // included, so it is 4 by 4.
    EXPECT_EQ(RVCheckpointCircle(QPoint(10, 20)), QRect(QPoint(9, 19), QPoint(12, 22)));
}

// ---- Drawing on a view ----

TEST_F(DynaDraw, WordHitLiesOnItsColourWithARedDoubleZigzag)
{
    THitView v(u"verse:1|_MARKSEARCH_"_s, false);
    const QRect hit = v.HitRect();
    ASSERT_FALSE(hit.isEmpty());
    const QImage img = v.Grab();
    const QColor hl = ToQColor(GetHLClr(1, false));
    // Glyphs and their smoothed edges cover part of the colour, so more than half of the area is
    // asked for, not all of it.
    EXPECT_GT(CountColor(img, hit, hl), hit.width() * hit.height() / 2) << "the text lies on the highlight";
    // The same box moved left by its own width plus 4 pixels lies over the untagged text before
    // the hit.
    EXPECT_EQ(CountColor(img, hit.translated(-hit.width() - 4, 0), hl), 0) << "plain text does not";
    const QRect band = ZigzagBand(hit);
    // The red line starts at the band's top left pixel and its light copy directly beneath, so
    // this one column shows both colours and their order.
    EXPECT_EQ(img.pixelColor(hit.left(), band.top()), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(hit.left(), band.top() + 1), ToQColor(GlobalUtils::SetLuma(0x0000FF, 180)));
    // A slanting line puts a red pixel in each column it crosses, but its last point can fall
    // short of the right edge, hence the tolerance of 2.
    EXPECT_GE(CountColor(img, band, Qt::red), hit.width() - 2) << "a zigzag all along";
}

TEST_F(DynaDraw, ReferenceHitOnADarkPageTakesTheDarkColourAndGreen)
{
    THitView v(u"_REFMARKSEARCH_"_s, false, QColor(0x20, 0x20, 0x20));
    const QRect hit = v.HitRect();
    const QImage img = v.Grab();
    EXPECT_GT(CountColor(img, hit, ToQColor(GetHLClr(2, true))), hit.width() * hit.height() / 2);
    // The light-page variant must be absent, which shows that darkness was taken from the view's
    // palette and not assumed.
    EXPECT_EQ(CountColor(img, hit, ToQColor(GetHLClr(2, false))), 0);
    EXPECT_GT(CountColor(img, ZigzagBand(hit), QColor(0, 128, 0)), 0);
    EXPECT_EQ(CountColor(img, ZigzagBand(hit), Qt::red), 0);
}

TEST_F(DynaDraw, HitInATableCellJudgesDarknessByTheCell)
{
    // The view's own hit stays on the white page, so a single document holds a light and a dark
    // case. HitRect() cannot be used here, as it expects one line.
    THitView v(u"_MARKSEARCH_"_s, false);
    QTextTableFormat tf;
    QTextTable* t = v.doc->appendTable(v.doc->root(), 1, 1, tf);
    QTextTableCell cell = t->cellAt(0, 0);
    QTextTableCellFormat cf = cell.format().toTableCellFormat();
    cf.setBackground(QColor(0x10, 0x10, 0x40));
    cell.setFormat(cf);
    v.doc->appendText(TRichPart(t, 0, 0), u"ooo"_s, 0, -1, TRichStart::NewParagraph, u"_MARKSEARCH_"_s);
    const QList<TRVDynaDraw::THitLine> lines = v.draw->HitLines();
    // Lines come in document order, the page's before the cell's, and the indexes below rely on
    // that.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].darkBackground) << "on the white page";
    EXPECT_TRUE(lines[1].darkBackground) << "in the dark cell";
    const QImage img = v.Grab();
    EXPECT_GT(CountColor(img, lines[1].rect.toRect(), ToQColor(GetHLClr(1, true))), 0);
}

// The hit's text is drawn again on its colour: it must stand exactly where
// the plain text stands, in every paragraph; and a zigzag reaching below its
// line is not painted over by a hit on the next line.
TEST_F(DynaDraw, HitTextStandsWhereThePlainTextStands)
{
    // Both views get the same text, size and indent and differ in their tags alone, so a shifted
    // glyph can come only from the drawing of the hits.
    const auto build = [](QTextEdit& edit, bool marked) {
        auto* doc = new TRichDoc(nullptr, &edit);
        edit.setDocument(doc);
        edit.resize(400, 200);
        const TRichPart root = doc->root();
        doc->appendText(root, u"plain "_s, 0);
        doc->appendText(root, u"John 3:16"_s, 0, -1, TRichStart::Continue, marked ? u"_REFMARKSEARCH_"_s : u""_s);
        doc->appendText(root, u"Second paragraph, a hit"_s, 0, -1, TRichStart::NewParagraph,
                        marked ? u"_MARKSEARCH_"_s : u""_s);
        doc->setIndentWidth(20);
        return doc;
    };
    QTextEdit plainView, hitView;
    build(plainView, false);
    build(hitView, true);
    auto* draw = new TRVDynaDraw(&hitView);
    const QList<TRVDynaDraw::THitLine> lines = draw->HitLines();
    ASSERT_EQ(lines.size(), 2);
    const QImage plain = plainView.viewport()->grab().toImage();
    const QImage hits = hitView.viewport()->grab().toImage();
    for (const TRVDynaDraw::THitLine& line : lines) {
        const QRect r = line.rect.toRect();
        // Ink is a pixel darker than lightness 100 in the unmarked view, which presumes dark text
        // on a light page. Kept counts those that are dark in the marked view too.
        int ink = 0, kept = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (plain.pixelColor(x, y).lightness() < 100) {
                    ++ink;
                    kept += hits.pixelColor(x, y).lightness() < 100;
                }
        // Without a minimum the next check would pass on an empty area, since 0 kept of 0 ink
        // satisfies it.
        EXPECT_GT(ink, 20) << "the rectangle holds the text";
        // A tenth may differ, because smoothed glyph edges blend with another background colour.
        // The division is integral: 55 ink pixels need 49 kept.
        EXPECT_GE(kept, ink * 9 / 10) << "the text drawn again where it stood";
    }
    EXPECT_GT(CountColor(hits, ZigzagBand(lines[0].rect.toRect()), QColor(0, 128, 0)), lines[0].rect.width() / 2)
        << "the first line's zigzag over the second line's colour";
}

TEST_F(DynaDraw, SuppressedUnderlineLeavesTheColourOnly)
{
    // The key is written as "true" here and as "1" in the decision table; both have to switch the
    // zigzag off.
    SetGeneral(u"suppress.search.results.underline"_s, u"true"_s);
    THitView v(u"_MARKSEARCH_"_s, false);
    const QRect hit = v.HitRect();
    const QImage img = v.Grab();
    EXPECT_GT(CountColor(img, hit, ToQColor(GetHLClr(1, false))), 0);
    EXPECT_EQ(CountColor(img, ZigzagBand(hit), Qt::red), 0);
}

TEST_F(DynaDraw, SelectedPartShowsTheSelectionUnderTheZigzag)
{
    THitView v(u"_MARKSEARCH_"_s, false);
    const QRect hit = v.HitRect();
    QTextCursor c(v.doc);
    c.setPosition(0);
    // characterCount() includes the final paragraph separator, so one less is the last position a
    // cursor can take, and the whole document becomes selected.
    c.setPosition(v.doc->characterCount() - 1, QTextCursor::KeepAnchor);
    v.edit->setTextCursor(c);
    const QList<TRVDynaDraw::THitLine> lines = v.draw->HitLines();
    ASSERT_EQ(lines.size(), 1);
    // The line is still reported, since its zigzag is drawn, but no part of it is left to receive
    // the hit colour.
    EXPECT_TRUE(lines[0].unselected.isEmpty());
    const QImage img = v.Grab();
    EXPECT_EQ(CountColor(img, hit, ToQColor(GetHLClr(1, false))), 0);
    EXPECT_GT(CountColor(img, ZigzagBand(hit), Qt::red), 0);

    // Half of it selected: the other half keeps its colour.
    c.setPosition(0);
    // The hit has five characters and the selection ends after two of them, so one unselected
    // piece of three remains, reaching to the line's right end.
    c.setPosition(v.doc->root().items()[1].position() + 2, QTextCursor::KeepAnchor);
    v.edit->setTextCursor(c);
    const QList<TRVDynaDraw::THitLine> half = v.draw->HitLines();
    ASSERT_EQ(half.size(), 1);
    ASSERT_EQ(half[0].unselected.size(), 1);
    EXPECT_GT(half[0].unselected[0].left(), hit.left());
    EXPECT_EQ(half[0].unselected[0].right(), half[0].rect.right());
}

// The reader shades the current verse with an extra selection; a hit in
// that verse must not disappear under the shade.
TEST_F(DynaDraw, HitStaysVisibleInsideTheCurrentVerseShade)
{
    THitView v(u"_MARKSEARCH_"_s, true);
    QTextEdit::ExtraSelection shade;
    shade.cursor = QTextCursor(v.doc);
    shade.cursor.setPosition(0);
    shade.cursor.setPosition(v.doc->characterCount() - 1, QTextCursor::KeepAnchor);
    shade.format.setBackground(QColor(200, 200, 200));
    v.edit->setExtraSelections({shade});
    const QRect hit = v.HitRect();
    const QImage img = v.Grab();
    // If the shade were painted over the hit colour, those pixels would be grey or blended and
    // this exact count would drop to 0.
    EXPECT_GT(CountColor(img, hit, ToQColor(GetHLClr(1, false))), hit.width() * hit.height() / 2);
    EXPECT_GT(CountColor(img, hit.translated(-hit.width() - 4, 0), QColor(200, 200, 200)), 0)
        << "the shade is still drawn around it";
}

TEST_F(DynaDraw, HitsFollowChangesOfTheDocument)
{
    THitView v(u"x"_s, false);
    // A tag without a marker yields no hit, which gives the starting point for the changes below.
    EXPECT_TRUE(v.draw->HitLines().isEmpty());
    const TRichItem item = v.doc->root().items()[1];
    v.doc->setTag(item, u"x|_MARKSEARCH_"_s);
    EXPECT_EQ(v.draw->HitLines().size(), 1);
    // The item is looked up again after the change, so the test does not depend on the earlier
    // handle still matching the document.
    v.doc->setTag(v.doc->root().items()[1], u"x"_s);
    EXPECT_TRUE(v.draw->HitLines().isEmpty());

    // Another document given to the view.
    auto* other = new TRichDoc(nullptr, v.edit.get());
    other->appendText(other->root(), u"aa"_s, 0, -1, TRichStart::NewParagraph, u"_REFMARKSEARCH_"_s);
    other->appendText(other->root(), u"bb"_s, 0, -1, TRichStart::NewParagraph, u"_MARKSEARCH_"_s);
    // The drawer is not created again: the same object has to notice the view's new document. From
    // here on v.doc still points to the first document and must not be used.
    v.edit->setDocument(other);
    EXPECT_EQ(v.draw->HitLines().size(), 2);
    // The new document has no checkpoint, so a point left here would be a remembered one from the
    // document before.
    EXPECT_TRUE(v.draw->CheckpointPoints().isEmpty());
}

TEST_F(DynaDraw, HitWrappedOverLinesIsDrawnPerLine)
{
    // The short run carries a tag without a marker, so all lines reported below belong to the long
    // run.
    THitView v(u"x"_s, false);
    v.edit->resize(120, 300);
    v.doc->appendText(v.doc->root(), u"one two three four five six seven eight nine ten"_s, 0, -1,
                      TRichStart::NewParagraph, u"_MARKSEARCH_"_s);
    v.edit->viewport()->grab();  // lays the document out at the width
    const QList<TRVDynaDraw::THitLine> lines = v.draw->HitLines();
    // Fatal, because with fewer than two lines the loop below would compare nothing and pass.
    ASSERT_GE(lines.size(), 2);
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].rect.top(), lines[i - 1].rect.top());
}

TEST_F(DynaDraw, CheckpointsOfAnEditorAreCircles)
{
    THitView v(u"x"_s, false);
    const QList<QPointF> points = v.draw->CheckpointPoints();
    ASSERT_EQ(points.size(), 1);
    // The point is used as a viewport position, which fits as long as the view is not scrolled.
    const QRect box = RVCheckpointCircle(points[0].toPoint());
    const QImage img = v.Grab();
    EXPECT_GT(CountColor(img, box, QColor(0x88, 0x88, 0x88)), 0);
    // Green is the Ctrl colour, so finding it near the circle would mean that the wrong look was
    // chosen.
    EXPECT_EQ(CountColor(img, box.adjusted(-3, -3, 3, 3), QColor(0, 128, 0)), 0);
    // The box spans -1 to 2 around the point; moved by 6 it spans 5 to 8 and no longer touches the
    // circle.
    EXPECT_EQ(CountColor(img, box.adjusted(6, 0, 6, 0), QColor(0x88, 0x88, 0x88)), 0) << "nothing beside it";
}

TEST_F(DynaDraw, CheckpointsOfAReaderShowWhileCtrlIsHeld)
{
    THitView v(u"x"_s, true, Qt::white, true);
    // The points are available although nothing is drawn yet: hiding affects the painting, not the
    // positions.
    const QList<QPointF> points = v.draw->CheckpointPoints();
    ASSERT_EQ(points.size(), 1);
    const QRect box = RVCheckpointCircle(points[0].toPoint()).adjusted(-1, -1, 1, 1);
    const QColor green(0, 128, 0), lime(0, 255, 0);
    EXPECT_EQ(CountColor(v.Grab(), box, green), 0);

    QTest::keyPress(v.edit.get(), Qt::Key_Control);
    EXPECT_TRUE(v.draw->CtrlHeld());
    QImage img = v.Grab();
    EXPECT_GT(CountColor(img, box, green), 0);
    EXPECT_EQ(CountColor(img, box, QColor(0x88, 0x88, 0x88)), 0);

    QTest::keyRelease(v.edit.get(), Qt::Key_Control);
    EXPECT_FALSE(v.draw->CtrlHeld());
    // A fresh grab after the release shows that both Ctrl colours, pen and fill, are gone again.
    img = v.Grab();
    EXPECT_EQ(CountColor(img, box, green), 0);
    EXPECT_EQ(CountColor(img, box, lime), 0);

    // The mouse tells as well (Ctrl pressed while another window had the keys).
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), QPointF(60, 50), Qt::NoButton, Qt::NoButton,
                     Qt::ControlModifier);
    // Mouse events of a text view arrive at its viewport, so the event is sent there. No key event
    // comes with it, so the state has to be read from the event's modifiers.
    QCoreApplication::sendEvent(v.edit->viewport(), &move);
    EXPECT_TRUE(v.draw->CtrlHeld());
}

// The checkpoints are collected only once they are to be drawn: the paint
// that first draws them (an editor's first, a reader's first with Ctrl
// held) finds them without being asked for them before.
TEST_F(DynaDraw, CheckpointsShowOnTheFirstPaintThatDrawsThem)
{
    const struct {
        const char* what;
        bool reader;
        QColor circle;
    } cases[] = {
        {"editor", false, QColor(0x88, 0x88, 0x88)},
        {"reader with Ctrl", true, QColor(0, 128, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        THitView v(u"x"_s, c.reader, Qt::white, c.reader);
        // The grab has to come before CheckpointPoints() is called, since asking for the points
        // could itself collect them and hide a paint that fails to.
        QImage img = v.Grab();
        if (c.reader) {
            QTest::keyPress(v.edit.get(), Qt::Key_Control);
            // The reader's first grab was made without Ctrl and shows no circles, so the image is
            // taken again with the key held.
            img = v.Grab();
        }
        const QList<QPointF> points = v.draw->CheckpointPoints();
        ASSERT_EQ(points.size(), 1);
        EXPECT_GT(CountColor(img, RVCheckpointCircle(points[0].toPoint()), c.circle), 0);
    }
}

TEST_F(DynaDraw, ReadOnlyParagraphStyleHidesCheckpointsOfAnEditor)
{
    THitView v(u"x"_s, false);
    EXPECT_FALSE(v.draw->ReadOnly());
    // The style is fetched into p, changed there and handed back with setParaStyle(). The widget
    // itself stays editable, so the read-only answer can come only from the paragraph style.
    TRichParaStyle p = v.doc->styles().paraStyle(0);
    p.look.setProperty(RichProp::ReadOnly, true);
    v.doc->styles().setParaStyle(0, p);
    EXPECT_TRUE(v.draw->ReadOnly());
    const QRect box = RVCheckpointCircle(v.draw->CheckpointPoints().value(0).toPoint());
    EXPECT_EQ(CountColor(v.Grab(), box, QColor(0x88, 0x88, 0x88)), 0);
}

TEST_F(DynaDraw, TableCheckpointStandsAtTheTablesCorner)
{
    THitView v(u"x"_s, false);
    QTextTable* t = v.doc->appendTable(v.doc->root(), 1, 1, QTextTableFormat(), {}, {});
    v.doc->appendText(TRichPart(t, 0, 0), u"cell"_s, 0);
    v.doc->setCheckpoint(v.doc->root().items().last(), TRichCheckpoint{u"table"_s, {}});
    const QList<QPointF> points = v.draw->CheckpointPoints();
    // The first point belongs to the checkpoint that THitView puts on its opening text, the second
    // to the table.
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[1], v.doc->documentLayout()->frameBoundingRect(t).topLeft());
}

// A link or a new look over part of a bookmarked run splits it into pieces
// that each carry its checkpoint: the bookmark still shows one circle, at
// its start.
TEST_F(DynaDraw, SplitCheckpointShowsOneCircle)
{
    THitView v(u"x"_s, false);
    const QList<QPointF> before = v.draw->CheckpointPoints();
    ASSERT_EQ(before.size(), 1);
    QTextCursor c(v.doc);
    // Positions 3 to 6 cut "plain text " into "pla", "in " and "text ". Merging the format keeps
    // the properties already there, so the checkpoint stays on all three pieces.
    c.setPosition(3);
    c.setPosition(6, QTextCursor::KeepAnchor);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(u"qv://x"_s);
    c.mergeCharFormat(link);
    ASSERT_EQ(v.doc->root().checkpoints().size(), 1);
    EXPECT_EQ(v.draw->CheckpointPoints(), before);
}
