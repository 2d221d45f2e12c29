#include "qvVerseMarks.h"

#include "qvBibleViewSettings.h"
#include "qvDocVocabulary.h"
#include "qvRichDoc.h"
#include "qvTestUtil.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A small chapter as the renderer lays it out: a header section, then per
// verse a checkpoint, the verse number (ignored text) and the verse text,
// each verse a paragraph of a "Bible Text" style; after the last verse the
// end checkpoint and a footer line.
struct TChapterDoc {
    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>();
    int bibleText = 0;
    int otherPara = 0;

    static QString VerseTag(int v) { return DocVocab::VerseItemTag({}, {}, _BCV(19, 119, uint8_t(v)), u"KJV"_s); }

    explicit TChapterDoc(int verses)
    {
        TRichParaStyle ps;
        ps.name = u"Bible Text"_s;
        bibleText = doc->styles().addParaStyle(ps);
        ps.name = u"Heading"_s;
        otherPara = doc->styles().addParaStyle(ps);
        const TRichPart root = doc->root();
        doc->appendCheckpoint(root, {DocVocab::HEADER_SECTION.toString(), {}});
        doc->appendText(root, u"Psalm 119"_s, 0, otherPara);
        for (int v = 1; v <= verses; ++v) {
            doc->appendCheckpoint(root, {{}, DocVocab::VerseCheckpointTag(v)});
            doc->appendText(root, u"%1 "_s.arg(v), 0, bibleText, TRichStart::NewParagraph,
                            DocVocab::AddMarker(VerseTag(v), DocVocab::IGNORE));
            doc->appendText(root, u"text of verse %1."_s.arg(v), 0, bibleText, TRichStart::Continue, VerseTag(v));
        }
        doc->appendCheckpoint(root, {{}, DocVocab::VerseEndCheckpointTag()});
        doc->appendText(root, u"footer"_s, 0, otherPara);
    }
};

}  // namespace

TEST(VerseMarks, VerseNumberOfAnItemIsDecidedByTheCheckpointBeforeIt)
{
    TRichDoc doc;
    const TRichPart root = doc.root();
    doc.appendCheckpoint(root, {DocVocab::HEADER_SECTION.toString(), {}});
    doc.appendText(root, u"header"_s, 0);                                  // 0: empty tag decides 0
    doc.appendText(root, u"still header"_s, 0);                            // 1
    doc.appendCheckpoint(root, {{}, DocVocab::VerseCheckpointTag(1)});
    doc.appendText(root, u"one"_s, 0);                                     // 2
    doc.appendCheckpoint(root, {u"note"_s, u"_QV_MODID:cmt"_s});
    doc.appendText(root, u"a commentary entry"_s, 0);                     // 3: passed over, still 1
    doc.appendCheckpoint(root, {{}, DocVocab::VerseCheckpointTag(12)});
    doc.appendText(root, u"twelve"_s, 0);                                  // 4
    doc.appendCheckpoint(root, {{}, u"_QV_VLIDX:"_s});
    doc.appendText(root, u"prefix alone"_s, 0);                            // 5: not a verse mark, passed over
    doc.appendCheckpoint(root, {{}, DocVocab::VerseEndCheckpointTag()});
    doc.appendText(root, u"after the end"_s, 0);                           // 6
    QTextTable* t = doc.appendTable(root, 1, 2, QTextTableFormat());      // 7
    const TRichPart cell0(t, 0, 0), cell1(t, 0, 1);
    doc.appendText(cell0, u"cell without mark"_s, 0);
    doc.appendCheckpoint(cell1, {{}, DocVocab::VerseCheckpointTag(3)});
    doc.appendText(cell1, u"cell three"_s, 0);
    doc.appendText(cell1, u"more of three"_s, 0, -1, TRichStart::NewParagraph);

    const struct {
        const TRichPart* part;
        int item;
        int verse;
    } cases[] = {
        {&root, 0, 0}, {&root, 1, 0}, {&root, 2, 1}, {&root, 3, 1}, {&root, 4, 12}, {&root, 5, 12},
        {&root, 6, -1}, {&root, 7, -1}, {&root, 8, 0}, {&root, -1, 0},
        {&cell0, 0, 0},  // the walk stays in its own part
        {&cell1, 0, 3}, {&cell1, 1, 3}, {&cell1, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerseMarks::VerseNumberOfItem(*c.part, c.item), c.verse) << "item " << c.item;

    // The index of the whole document agrees with the rule for every item.
    const TVerseMarkIndex index(doc);
    int checked = 0;
    for (const TVerseMarkRun& r : index.runs()) {
        const TRichPart part = r.cellOf ? TRichPart(r.cellOf, r.row, r.column) : root;
        EXPECT_EQ(r.verseNo, VerseMarks::VerseNumberOfItem(part, r.itemNo)) << "run at " << r.pos;
        ++checked;
    }
    EXPECT_EQ(checked, 8 + 3);
}

// The renderer begins a verse's paragraph with a zero-width no-break space
// and puts the verse's checkpoint after it; the paragraph is still that
// verse's, not the verse's before (whose mark it used to take).
TEST(VerseMarks, ParagraphBegunWithAZeroWidthSpaceIsTheVerseAfterIt)
{
    TRichDoc doc;
    TRichParaStyle ps;
    ps.name = u"Bible Text"_s;
    const int bt = doc.styles().addParaStyle(ps);
    const TRichPart root = doc.root();
    for (int v = 1; v <= 3; ++v) {
        doc.appendText(root, u"\uFEFF\uFEFF"_s, 0, bt, TRichStart::NewParagraph);
        doc.appendCheckpoint(root, {{}, DocVocab::VerseCheckpointTag(v)});
        doc.appendText(root, u"%1 "_s.arg(v), 0, bt, TRichStart::Continue);
        doc.appendText(root, u"text"_s, 0, bt, TRichStart::Continue);
    }
    doc.appendText(root, u"more of three"_s, 0, bt, TRichStart::NewParagraph);
    doc.appendText(root, u"\uFEFF"_s, 0, bt, TRichStart::NewParagraph);  // nothing after it
    const TVerseMarkIndex index(doc);
    QList<int> verses;
    for (const TVerseMarkRun& r : index.runs())
        if (r.startsParagraph)
            verses << r.paraVerseNo;
    EXPECT_EQ(verses, (QList<int>{1, 2, 3, 3, 3}));
}

TEST(VerseMarks, TagsNameVersesAndBibles)
{
    const struct {
        QString tag;
        TBCV bcv;
    } verses[] = {
        {u"verse:43.3.16"_s, _BCV(43, 3, 16)},
        {u"x|verse:1.2.3|modid:KJV"_s, _BCV(1, 2, 3)},
        {u"verse:1.2.3|y|verse:4.5.6"_s, _BCV(1, 2, 3)},  // the first one
        {u"verse:1.2"_s, {}},
        {u"verse:1.2|verse:7.8.9"_s, _BCV(7, 8, 9)},  // the first that is whole
        {u"verse:1.99999999999.1"_s, {}},
        {u"verse:300.1.1"_s, {}},
        {u"verse:\u0661.\u0662.\u0663"_s, {}},  // digits of another script
        {QString(), {}},
    };
    for (const auto& c : verses)
        EXPECT_EQ(VerseMarks::VerseOfTag(c.tag), c.bcv) << c.tag.toStdString();

    EXPECT_EQ(VerseMarks::ModIdOfTag(u"a|modid:KJV|b"_s), u"KJV"_s);
    EXPECT_EQ(VerseMarks::ModIdOfTag(u"verse:1.1.1|modid:My Bible"_s), u"My Bible"_s);
    EXPECT_EQ(VerseMarks::ModIdOfTag(u"qv://bible.KJV?id=1.1.1"_s), QString());

    TRichDoc doc;
    doc.appendText(doc.root(), u"x"_s, 0, -1, TRichStart::NewParagraph, u"verse:2.3.4|modid:A"_s);
    EXPECT_EQ(VerseMarks::ItemBCV(doc.root(), 0), _BCV(2, 3, 4));
    EXPECT_EQ(VerseMarks::ItemBCV(doc.root(), 1), TBCV{});
}

TEST(VerseMarks, ShadingColours)
{
    const struct {
        TColor color;
        int n;
        TColor want;
    } lighten[] = {
        {0x808080, 20, 0x949494}, {0xFFFFFF, 40, 0xFFFFFF}, {0x101010, -20, 0x000000}, {0x0000FF, 10, 0x0A0AFF},
    };
    for (const auto& c : lighten)
        EXPECT_EQ(VerseMarks::LightenColor(c.color, c.n), c.want) << std::hex << c.color;

    // Light background: darkened; dark background: lightened; an own colour
    // wins on both.
    EXPECT_EQ(VerseMarks::ActiveVerseColor(0xFFFFFF, false, -20, 40, NoActiveVerseColor), 0xEBEBEB);
    EXPECT_EQ(VerseMarks::ActiveVerseColor(0x202020, true, -20, 40, NoActiveVerseColor), 0x484848);
    EXPECT_EQ(VerseMarks::ActiveVerseColor(0xFFFFFF, false, -20, 40, 0x00FF00), 0x00FF00);
    EXPECT_EQ(VerseMarks::ActiveVerseColor(0x202020, true, -20, 40, 0x00FF00), 0x00FF00);
}

class VerseMarksOnEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(500, 300);
        editor.setDocument(chapter.doc.get());
        editor.show();
        state.currentVerseIndex = 100;  // any index: the marks read the number and location
        SetCurrent(3);
        marks = std::make_unique<TVerseMarks>(&editor, [this] { return state; });
    }
    void TearDown() override
    {
        marks.reset();
        editor.setDocument(nullptr);
    }
    void SetCurrent(int v)
    {
        state.currentVerseNumber = v;
        state.currentBCV = _BCV(19, 119, uint8_t(v));
    }
    QStringList Marked() const
    {
        QStringList out;
        for (const QTextEdit::ExtraSelection& s : marks->ItemMarks())
            out << s.cursor.selectedText();
        return out;
    }
    QList<int> BlocksOf(const QList<QRectF>& rects) const
    {
        QList<int> out;
        for (const QRectF& r : rects)
            out << editor.document()->documentLayout()->hitTest(r.center(), Qt::FuzzyHit);
        return out;
    }

    TChapterDoc chapter{176};
    QTextEdit editor;
    TVerseMarkState state;
    std::unique_ptr<TVerseMarks> marks;
};

TEST_F(VerseMarksOnEditor, ParagraphLayoutShadesTheVerseTextOnly)
{
    EXPECT_TRUE(marks->Sync());
    EXPECT_FALSE(marks->Sync());  // nothing changed
    EXPECT_EQ(Marked(), QStringList{u"text of verse 3."_s});
    EXPECT_EQ(editor.extraSelections().size(), 1);
    EXPECT_EQ(marks->ItemMarks().first().format.background().color(), marks->ShadeColor());
    EXPECT_TRUE(marks->ActiveParagraphs().isEmpty());

    SetCurrent(176);
    EXPECT_TRUE(marks->Sync());
    EXPECT_EQ(Marked(), QStringList{u"text of verse 176."_s});

    // The parallel kind shades items whatever the layout; interlinear text
    // and the hand tool (when it mutes marks) shade nothing.
    state.paraMode = false;
    state.parallel = true;
    marks->Sync();
    EXPECT_EQ(Marked(), QStringList{u"text of verse 176."_s});
    state.interlinear = true;
    marks->Sync();
    EXPECT_TRUE(Marked().isEmpty());
    state.interlinear = false;
    state.grabMode = state.noHighlightInGrabMode = true;
    marks->Sync();
    EXPECT_TRUE(Marked().isEmpty());
}

TEST_F(VerseMarksOnEditor, VersePerLineLayoutMarksParagraphsAndTheHoveredVerse)
{
    state.paraMode = false;
    state.hoverVerse = 5;
    marks->Sync();
    EXPECT_TRUE(Marked().isEmpty());
    const QTextDocument* doc = editor.document();
    auto blockOfVerse = [&](int v) { return doc->find(u"text of verse %1."_s.arg(v)).block().position(); };
    auto starts = [&](const QList<QRectF>& rects) {
        QList<int> out;
        for (int pos : BlocksOf(rects))
            out << doc->findBlock(pos).position();
        return out;
    };
    EXPECT_EQ(starts(marks->ActiveParagraphs()), QList<int>{blockOfVerse(3)});
    EXPECT_EQ(starts(marks->HoverParagraphs()), QList<int>{blockOfVerse(5)});

    // The hovered verse that is also current is drawn as current only.
    state.hoverVerse = 3;
    marks->Sync();
    EXPECT_EQ(marks->ActiveParagraphs().size(), 1);
    EXPECT_TRUE(marks->HoverParagraphs().isEmpty());

    // Paragraph shading in this layout too: items, and the hover mark alone
    // on the paragraph.
    state.showParas = true;
    state.parasOnlyInParaMode = false;
    marks->Sync();
    EXPECT_EQ(Marked(), QStringList{u"text of verse 3."_s});
    EXPECT_TRUE(marks->ActiveParagraphs().isEmpty());
    EXPECT_EQ(starts(marks->HoverParagraphs()), QList<int>{blockOfVerse(3)});

    // No current verse: no paragraph marks at all.
    state.parasOnlyInParaMode = true;
    state.currentVerseIndex = 0;
    marks->Sync();
    EXPECT_TRUE(marks->ActiveParagraphs().isEmpty());
    EXPECT_TRUE(marks->HoverParagraphs().isEmpty());

    // Painting with marks does not fail (the marks are drawn under the text).
    state.currentVerseIndex = 100;
    editor.viewport()->grab();
}

TEST_F(VerseMarksOnEditor, FollowsANewDocumentAndChangesInPlace)
{
    marks->Sync();
    ASSERT_NE(marks->Index(), nullptr);
    const std::size_t runs = marks->Index()->runs().size();

    TChapterDoc shorter(2);
    editor.setDocument(shorter.doc.get());
    EXPECT_TRUE(marks->Sync());
    EXPECT_EQ(Marked(), QStringList{});  // verse 3 is not in it
    SetCurrent(2);
    marks->Sync();
    EXPECT_EQ(Marked(), QStringList{u"text of verse 2."_s});
    EXPECT_LT(marks->Index()->runs().size(), runs);

    // A change to the document is seen at the next sync.
    shorter.doc->appendText(shorter.doc->root(), u" more of two"_s, 0, -1, TRichStart::Continue,
                            TChapterDoc::VerseTag(2));
    EXPECT_TRUE(marks->Sync());
    EXPECT_EQ(Marked().join(QString()).count(u"two"_s), 1);
    editor.setDocument(chapter.doc.get());
}

TEST_F(VerseMarksOnEditor, RunAtFindsTheInnermostItem)
{
    const TVerseMarkIndex* index = marks->Index();
    ASSERT_NE(index, nullptr);
    const int p = editor.document()->find(u"text of verse 42."_s).selectionStart();
    const TVerseMarkRun* run = index->runAt(p + 3);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->verseNo, 42);
    EXPECT_EQ(run->bcv, _BCV(19, 119, 42));
    EXPECT_FALSE(run->ignore);
    const TVerseMarkRun* number = index->runAt(p - 2);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->ignore);
    EXPECT_EQ(number->verseNo, 42);
    EXPECT_EQ(index->runAt(0)->verseNo, 0);  // the header
}
