/*
 * Checks how the flat items of an interlinear verse (original word, number, gloss, morphology) are
 * regrouped into stacks, inline objects that hold the fields of one word as lines. The regrouping
 * tests fill a document, by hand through Reader or through the markup converter, note the index of
 * the verse's first item, run AddSubInterlinears and compare the outcome, often as the short text
 * made by Shape. The later tests take one sample stack through its text format, layout, painting,
 * hit testing, a laid out document and flattening to plain text. The debug list outlives a test,
 * so the fixture clears it.
 */
#include "qvInterlinear.h"

#include "qvDocVocabulary.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvParsingHelper.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"
#include "qvVerseInsert.h"
#include "qvVolume.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextTable>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kLogos = u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s;
const QString kTheou = u"\u03B8\u03B5\u03BF\u1FE6"_s;

// The marker inside the tag is what makes an item a field of a word: text in the same style but
// without _ORIGWORD_ or the like is treated as punctuation or plain text.
QString OrigTag(const QString& word) { return u"_ORIGWORD_"_s + word + u"|_NOLINK_"_s; }
QString StrongTag(const QString& n) { return u"qv://SG?t="_s + n + u"&|_STRONG_"_s + n + u"|_IGNORE_"_s; }
QString GlossTag(const QString& g) { return u"qv://GG?t=&|_IGNORE_|_ORIGLANG_x|_ORIGGLOSS_"_s + g + u"|_LEMMA_|"_s; }
QString MorphTag(const QString& m) { return u"qv://[morph]?t="_s + m + u"&|_IGNORE_|_MORPH_"_s + m + u'|'; }

// A reader document with the styles of an interlinear verse: plain text and
// verse numbers in black, original words in navy, Strong's numbers in red
// (superscript), glosses in green and morphology in olive; all word data are
// links.
struct Reader {
    TRichDoc doc;
    int plain = 0;
    int verseNo = 0;
    int orig = 0;
    int strong = 0;
    int gloss = 0;
    int morph = 0;

    Reader()
    {
        const auto colour = [](QColor c, bool link) {
            // The inner function keeps copies of c and link, since it is used after colour has
            // returned.
            return [c, link](QTextCharFormat& f) {
                f.setForeground(c);
                f.setFontPointSize(10);
                if (link)
                    f.setAnchor(true);
            };
        };
        plain = qvtest::AddStyle(doc, colour(Qt::black, false));
        verseNo = qvtest::AddStyle(doc, [](QTextCharFormat& f) {
            f.setForeground(QColor(Qt::black));
            f.setFontWeight(QFont::Bold);
        });
        // Each kind of field has a colour of its own, because items of one colour that follow each
        // other share a line of the stack.
        orig = qvtest::AddStyle(doc, colour(QColor(0, 0, 128), true));
        strong = qvtest::AddStyle(doc, [&](QTextCharFormat& f) {
            colour(QColor(255, 0, 0), true)(f);
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        });
        gloss = qvtest::AddStyle(doc, colour(QColor(0, 128, 0), true));
        morph = qvtest::AddStyle(doc, colour(QColor(128, 128, 0), true));
    }

    TRichPart root() const { return doc.root(); }
    int count() const { return root().itemCount(); }
    // A paragraph holding the verse number, as the renderer begins a verse.
    void verseNumber(const QString& n = u"1 "_s)
    {
        doc.appendText(root(), n, verseNo, 0, TRichStart::NewParagraph);
    }
    void add(const QString& text, int style, const QString& tag = {}, TRichStart start = TRichStart::Continue)
    {
        doc.appendText(root(), text, style, -1, start, tag);
    }
    // One word: original, Strong's number and gloss, as the converter writes
    // them in interlinear mode (a blank before each further field).
    void word(const QString& w, const QString& n, const QString& g)
    {
        add(w, orig, OrigTag(w));
        add(u" "_s + n, strong, StrongTag(n));
        add(u" "_s + g, gloss, GlossTag(g));
    }
    // Regroups the items from first to the end of the document. The end is read here, at the call,
    // so the whole verse must have been added before. The row goes into the names and the verse
    // checkpoint of the stacks; 23146 shows up in the debug list as the verse index.
    void regroup(int first, const TParsingHelper& PH = TParsingHelper(), int row = 1)
    {
        Interl::AddSubInterlinears(doc, root(), PH, first, count() - 1, row, 23146);
    }
};

// One token per item from item `from` on: P before an item that begins a
// paragraph; a text item as its text; a stack as [line/line/...].
QString Shape(const TRichPart& part, int from = 0)
{
    QStringList out;
    const QList<TRichItem> items = part.items();
    for (int i = from; i < items.size(); ++i) {
        const TRichItem& it = items[i];
        QString s = it.startsParagraph() ? u"P"_s : QString();
        if (it.isText()) {
            s += it.text();
        } else if (const auto stack = TSubInterlinear::fromFormat(it.format())) {
            s += u'[' + stack->lineTexts().join(u'/') + u']';
        } else {
            s += u"<obj>"_s;
        }
        out << s;
    }
    return out.join(u'|');
}

std::optional<TSubInterlinear> StackOf(const TRichItem& item) { return TSubInterlinear::fromFormat(item.format()); }

class InterlinearTest : public ::testing::Test {
protected:
    // TearDown runs even when an ASSERT has left the test early, so the next test starts with
    // debugging off and an empty list.
    void TearDown() override
    {
        Interl::SetDebug(false);
        Interl::ClearDebugList();
    }
};

// ---- Regrouping a verse ----

TEST_F(InterlinearTest, AVerseWithoutTaggedItemsIsAppendedAgainUnchanged)
{
    Reader r;
    r.verseNumber();
    // Taken before the words are added, the count is the index of the first of them, so the verse
    // number stays outside the range.
    const int first = r.count();
    r.add(u"In the "_s, r.plain, u"a"_s);
    r.add(u"beginning"_s, r.gloss, u"b"_s);
    r.add(u"God created."_s, r.plain, u"c"_s, TRichStart::NewParagraph);
    r.add(u"And the earth"_s, r.plain, u"d"_s, TRichStart::NewLine);
    const QString before = qvtest::Describe(r.root(), qvtest::TRichDetail::Looks);

    r.regroup(first);
    // The line break within the paragraph is given up: a re-appended item
    // only keeps the paragraphs it began.
    QString expected = before;
    // In the description L stands for an item after a line break and + for one that goes on in the
    // same line.
    expected.replace(u"L\"And"_s, u"+\"And"_s);
    EXPECT_EQ(qvtest::Describe(r.root(), qvtest::TRichDetail::Looks), expected);
    EXPECT_TRUE(Interl::SubInterlinears(&r.doc).isEmpty());
}

TEST_F(InterlinearTest, AWordOfThreeKindsBecomesOneStackOfThreeLines)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    r.word(kLogos, u"G3056"_s, u"word"_s);
    // The verse number is item 0 and the word is items 1 to 3, so last is 3. No item follows to
    // close the stack, and it takes the index of its own last item for its name.
    const int last = r.count() - 1;

    r.regroup(first, TParsingHelper(), 7);
    // The blank written before the number and before the gloss is gone, as each now starts a line
    // of its own.
    EXPECT_EQ(Shape(r.root()), u"P1 |["_s + kLogos + u"/G3056/word]"_s);

    const TRichItem stackItem = r.root().items().last();
    ASSERT_EQ(stackItem.kind(), TRichItemKind::Object);
    const QString name = DocVocab::InterlinearName({7, last});
    EXPECT_EQ(name, u"subInterlinear|row:7|grp:"_s + QString::number(last));
    EXPECT_EQ(stackItem.name(), name);
    EXPECT_EQ(stackItem.tag(), name);
    EXPECT_FALSE(stackItem.startsParagraph());

    const auto stack = StackOf(stackItem);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->name, name);
    EXPECT_EQ(stack->verseCheckpoint, u"_QV_VLIDX:7"_s);
    ASSERT_EQ(stack->lines.size(), 3);
    const QStringList tags{OrigTag(kLogos), StrongTag(u"G3056"_s), GlossTag(u"word"_s)};
    const QList<QColor> colours{QColor(0, 0, 128), QColor(255, 0, 0), QColor(0, 128, 0)};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(stack->lines[k].runs.size(), 1);
        EXPECT_EQ(stack->lines[k].runs[0].tag, tags[k]);
        EXPECT_EQ(stack->lines[k].runs[0].look.foreground().color(), colours[k]);
    }
    // The original word's link was only a styled range; the others stay links.
    EXPECT_FALSE(stack->lines[0].runs[0].isLink());
    EXPECT_TRUE(stack->lines[1].runs[0].isLink());
    EXPECT_TRUE(stack->lines[2].runs[0].isLink());
}

TEST_F(InterlinearTest, PunctuationOfTheWordColourStandsBetweenTwoStacks)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    r.word(kLogos, u"G3056"_s, u"word"_s);
    r.add(u", "_s, r.orig);  // the original word's colour, no marker
    r.word(kTheou, u"G2316"_s, u"God"_s);
    r.add(u"."_s, r.orig);

    r.regroup(first, TParsingHelper(), 3);
    // The comma and the full stop share the original word's colour but have no tag, so they close
    // a stack and stay in the paragraph instead of joining a line.
    EXPECT_EQ(Shape(r.root()), u"P1 |["_s + kLogos + u"/G3056/word]|, |["_s + kTheou + u"/G2316/God]|."_s);
    // Each stack is named after the item at which it closed: the item after
    // it was punctuation that closed it.
    const QList<TRichItem> items = r.root().items();
    // Counted in items before the regrouping: the first word is first to first + 2 and the comma
    // first + 3; the second word is first + 4 to first + 6 and the full stop first + 7.
    EXPECT_EQ(StackOf(items[1])->name, DocVocab::InterlinearName({3, first + 3}));
    EXPECT_EQ(StackOf(items[3])->name, DocVocab::InterlinearName({3, first + 7}));
}

TEST_F(InterlinearTest, ItemsOfOneColourShareALineAndAnOriginalWordStartsTheNextStack)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    r.add(kLogos, r.orig, OrigTag(kLogos));
    r.add(u" G3056"_s, r.strong, StrongTag(u"G3056"_s));
    r.add(u" G3588"_s, r.strong, StrongTag(u"G3588"_s));  // same colour: the same line
    r.add(u" N-NSM"_s, r.morph, MorphTag(u"N-NSM"_s));
    r.add(kTheou, r.orig, OrigTag(kTheou));  // no punctuation between the words
    r.add(u" G2316"_s, r.strong, StrongTag(u"G2316"_s));

    r.regroup(first);
    // A blank between them in the verse stays between them.
    EXPECT_EQ(Shape(r.root()), u"P1 |["_s + kLogos + u"/G3056 G3588/N-NSM]|["_s + kTheou + u"/G2316]"_s);
    const auto stack = StackOf(r.root().items()[1]);
    // One line, but two runs: each number keeps its own tag and so remains a separate link.
    ASSERT_EQ(stack->lines[1].runs.size(), 2);
    EXPECT_EQ(stack->lines[1].runs[1].tag, StrongTag(u"G3588"_s));
}

TEST_F(InterlinearTest, ASuperscriptStrongsStyleBecomesNormalEverywhere)
{
    Reader r;
    r.add(u"G1"_s, r.strong, StrongTag(u"G1"_s), TRichStart::NewParagraph);  // an earlier use of the style
    r.verseNumber();
    const int first = r.count();
    r.word(kLogos, u"G3056"_s, u"word"_s);

    r.regroup(first);
    // The style itself is changed, not just the run in the stack, so the G1 written before this
    // verse loses its superscript too. Regrouping one verse thereby alters all text that uses the
    // style.
    EXPECT_EQ(r.doc.styles().textStyle(r.strong).look.verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_EQ(r.root().items()[0].charFormat().verticalAlignment(), QTextCharFormat::AlignNormal);
    const auto stack = StackOf(r.root().items().last());
    EXPECT_EQ(stack->lines[1].runs[0].look.verticalAlignment(), QTextCharFormat::AlignNormal);
}

TEST_F(InterlinearTest, ReappendedItemsKeepTheirParagraphsUnlessInterlVer)
{
    for (const bool interlVer : {false, true}) {
        SCOPED_TRACE(interlVer);
        Reader r;
        r.verseNumber();
        const int first = r.count();
        r.word(kLogos, u"G3056"_s, u"word"_s);
        r.add(u"\u00B6 "_s, r.orig, {}, TRichStart::NewParagraph);
        r.word(kTheou, u"G2316"_s, u"God"_s);
        TParsingHelper PH;
        PH.BFO.InterlVer = interlVer;

        r.regroup(first, PH);
        // The pilcrow item began a paragraph. By default it begins one again when it is put back;
        // with InterlVer it follows the first stack in the same paragraph, so the P is missing
        // from the expected text.
        const QString stacks = u"["_s + kLogos + u"/G3056/word]|"_s + (interlVer ? u""_s : u"P"_s) + u"\u00B6 |["_s +
                               kTheou + u"/G2316/God]"_s;
        EXPECT_EQ(Shape(r.root()), u"P1 |"_s + stacks);
    }
}

TEST_F(InterlinearTest, WithoutOriginalWordsEveryStrongsTagStartsAWord)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    r.add(u"In the beginning"_s, r.plain);
    // With no _ORIGWORD_ item in the verse, the text before a number has to supply the word that
    // goes over it.
    r.add(u"H7225"_s, r.strong, u"_STRONG_H7225|_IGNORE_"_s);
    r.add(u" God"_s, r.plain, u"g"_s);
    r.add(u"H430"_s, r.strong, u"_STRONG_H430|_IGNORE_"_s);
    r.add(u" created"_s, r.gloss, u"c"_s);
    r.add(u"H1254"_s, r.strong, u"_STRONG_H1254|_IGNORE_"_s);

    // "In the beginning" is cut at its last blank: "In the " stays text and "beginning" goes over
    // H7225. " God" is cut after its leading blank, which is why a blank stands between the
    // stacks.
    r.regroup(first);
    // Each number follows its word: the word back to the blank before it
    // stands over the number; the rest of the text stays in the paragraph.
    EXPECT_EQ(Shape(r.root()), u"P1 |In the |[beginning/H7225]| |[God/H430]| |[created/H1254]"_s);
}

TEST_F(InterlinearTest, CheckpointsSurviveTheRegrouping)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    // The verse checkpoint landed on the first word (no verse number shown).
    r.doc.appendCheckpoint(r.root(), {{}, u"_QV_VLIDX:4"_s});
    // The checkpoint appended before this goes to the item added next, which is the original word;
    // the one called note below goes to the full stop in the same way.
    r.word(kLogos, u"G3056"_s, u"word"_s);
    r.doc.appendCheckpoint(r.root(), {u"note"_s, {}});
    r.add(u"."_s, r.orig);
    r.doc.setEndCheckpoint(r.root(), TRichCheckpoint{{}, u"end"_s});

    r.regroup(first, TParsingHelper(), 4);
    // A checkpoint is written as @name:tag in front of its item. The verse checkpoint has moved
    // from the original word to the stack that replaced it, note is still on the full stop, and
    // end still follows the last item.
    EXPECT_EQ(qvtest::Describe(r.root()), u"P\"1 \" @:_QV_VLIDX:4 obj @note: +\".\" @:end"_s);
}

TEST_F(InterlinearTest, OtherItemsCloseAStackAndStayInTheParagraph)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    r.add(kLogos, r.orig, OrigTag(kLogos));
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    // The tag holds _STRONG_, yet a picture does not become a line of a stack: it closes the one
    // before it.
    r.doc.appendPicture(r.root(), img, -1, TRichStart::Continue, u"pic"_s, u"_STRONG_x"_s);
    r.word(kTheou, u"G2316"_s, u"God"_s);

    r.regroup(first);
    EXPECT_EQ(Shape(r.root()), u"P1 |["_s + kLogos + u"]|<obj>|["_s + kTheou + u"/G2316/God]"_s);
    const TRichItem pic = r.root().items()[2];
    ASSERT_EQ(pic.kind(), TRichItemKind::Picture);
    EXPECT_EQ(pic.image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(pic.name(), u"pic"_s);
    EXPECT_EQ(pic.tag(), u"_STRONG_x"_s);
}

TEST_F(InterlinearTest, ParagraphStylesLoseIndentsAndSpacingForTheStacks)
{
    Reader r;
    TRichParaStyle indented;
    // Most of the settings that are to be reset get a value other than 0, so that a reset left out
    // would show; the alignment is there to be kept.
    indented.look.setLeftMargin(20);
    indented.look.setTopMargin(5);
    indented.look.setRightMargin(7);
    indented.look.setTextIndent(-10);
    indented.look.setAlignment(Qt::AlignHCenter);
    const int para = r.doc.styles().addParaStyle(indented);
    r.doc.appendText(r.root(), u"Heading"_s, r.plain, para, TRichStart::NewParagraph);
    r.verseNumber();
    const int first = r.count();
    r.word(kLogos, u"G3056"_s, u"word"_s);

    r.regroup(first);
    // The whole sheet is checked, also styles that no paragraph of the verse uses: the change is
    // made to the styles and not to single paragraphs.
    for (int i = 0; i < r.doc.styles().paraStyleCount(); ++i) {
        SCOPED_TRACE(i);
        const QTextBlockFormat& f = r.doc.styles().paraStyle(i).look;
        EXPECT_EQ(f.leftMargin(), 0);
        EXPECT_EQ(f.rightMargin(), 0);
        EXPECT_EQ(f.topMargin(), 0);
        EXPECT_EQ(f.bottomMargin(), 0);
        EXPECT_EQ(f.textIndent(), 0);
        // LineDistanceHeight adds a fixed distance to the height of a line, so rows of stacks
        // stand apart by the same LineSpacing as the lines inside a stack.
        EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
        EXPECT_EQ(f.lineHeight(), TSubInterlinear::LineSpacing);
    }
    // The paragraphs of the document follow their styles; alignment stays.
    const QTextBlockFormat heading = r.root().items()[0].block().blockFormat();
    EXPECT_EQ(heading.leftMargin(), 0);
    EXPECT_EQ(heading.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(InterlinearTest, AVerseInATableCell)
{
    Reader r;
    r.doc.appendText(r.root(), u"Before"_s, r.plain, 0, TRichStart::NewParagraph);
    QTextTable* table = r.doc.appendTable(r.root(), 1, 2, QTextTableFormat());
    const TRichPart cell(table, 0, 1);
    r.doc.appendText(cell, u"1 "_s, r.verseNo, 0, TRichStart::NewParagraph);
    const int first = cell.itemCount();
    r.doc.appendText(cell, kLogos, r.orig, -1, TRichStart::Continue, OrigTag(kLogos));
    r.doc.appendText(cell, u" G3056"_s, r.strong, -1, TRichStart::Continue, StrongTag(u"G3056"_s));
    // With text after the table the cell is not the end of the document, so words put back at the
    // document's end instead of the cell's would show.
    r.doc.appendText(r.root(), u"After"_s, r.plain, 0, TRichStart::NewParagraph);

    Interl::AddSubInterlinears(r.doc, cell, TParsingHelper(), first, cell.itemCount() - 1, 2, 1);
    EXPECT_EQ(Shape(cell), u"P1 |["_s + kLogos + u"/G3056]"_s);
    EXPECT_EQ(Shape(TRichPart(table, 0, 0)), u"P"_s);
    const QList<TRichItem> top = r.root().items();
    EXPECT_EQ(top.first().text(), u"Before"_s);
    EXPECT_EQ(top.last().text(), u"After"_s);
    ASSERT_EQ(Interl::SubInterlinears(&r.doc).size(), 1);
}

// The verse as the markup converter and the RTF reader make it.
TEST_F(InterlinearTest, AConvertedVerseRegroupsIntoWordStacks)
{
    TParsingHelper PH;
    PH.colors = {0x000000, 0x808080, 0x0000FF, 0xFF0000, 0x008000, 0x800080, 0x808000, 0x000080,
                 0x008080, 0xC00000, 0x404040, 0x00C000, 0x0000C0, 0xC0C000, 0xC000C0};
    PH.VolFont = u"Gentium"_s;
    PH.BFO.defFont = u"Tahoma"_s;
    PH.BFO.greekFont = u"Gentium"_s;
    PH.BFO.Interlinear = true;
    PH.BFO.strong = true;
    PH.BFO.strongFontSize = 16;
    PH.BFO.morph = true;
    PH.BFO.morphFontSize = 16;
    PH.BFO.strongGModuleID = u"[strong]"_s;
    PH.BFO.morphModuleID = u"[morph]"_s;
    PH.VerseReset();
    const QString body =
        PH.tags2rtfPH(u"<a href=\"_ORIGWORD_"_s + kLogos + u"|_NOLINK_\">"_s + kLogos + u"</a><WG3056><WTN-NSM> "_s +
                          u"<a href=\"_ORIGWORD_"_s + kTheou + u"|_NOLINK_\">"_s + kTheou + u"</a><WG2316>."_s,
                      true);

    TRichDoc doc;
    doc.appendText(doc.root(), u"1 "_s, 0, 0, TRichStart::NewParagraph);
    const int first = doc.root().itemCount();
    // toLatin1 would turn Greek letters into question marks, so they must already be RTF escapes
    // at this point; the Greek in the shape below proves it.
    TRtfReader().read(PH.BuildRTF(body, 10).toLatin1(), doc, doc.root());
    ASSERT_GT(doc.root().itemCount(), first);

    Interl::AddSubInterlinears(doc, doc.root(), PH, first, doc.root().itemCount() - 1, 1, 23146);
    // The blank after the morphology tag stands between the words in the markup and ends up
    // between the stacks. The second word has no morphology and so one line less.
    EXPECT_EQ(Shape(doc.root()), u"P1 |["_s + kLogos + u"/G3056/N-NSM]| |["_s + kTheou + u"/G2316]|."_s);
    const auto stacks = Interl::SubInterlinears(&doc);
    ASSERT_EQ(stacks.size(), 2);
    EXPECT_TRUE(stacks[0].stack.lines[1].runs[0].tag.contains(u"_STRONG_G3056"_s));
    EXPECT_TRUE(stacks[0].stack.lines[1].runs[0].isLink());
    EXPECT_TRUE(stacks[0].stack.lines[2].runs[0].tag.contains(u"_MORPH_N-NSM"_s));
}

// A scratch program folder for the tests that go through verse insertion;
// its settings and memory figures go with it.
struct TScratchProgram {
    QTemporaryDir root;
    TScratchProgram()
    {
        qvtest::UseScratchProgram(root.path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
    }
    ~TScratchProgram()
    {
        // The body of the destructor runs before root is destroyed, so the settings object and the
        // folder cache are let go while the folder still exists.
        iniFile.reset();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }
};

// One verse of vol put into doc by verse insertion, as the interlinear view
// with Strong's numbers does it: a prepared state, the verse's paragraph and
// its number first.
void AddInterlinearVerse(TRichDoc& doc, TVolume& vol, TMemIniFile& ini, int vi)
{
    TParsingHelper PH;
    PreparePH(PH, &vol, &ini, u"tlbx.fmBibleView1"_s);
    PrepareRV(doc, &vol, PH);
    AddDefaultColors(PH);
    PH.ChapterReset();
    // Set after PreparePH, so that these two options hold whatever that call has filled in.
    PH.BFO.Interlinear = true;
    PH.BFO.strong = true;
    doc.appendText(doc.root(), QString(), TS_BIBLE_TEXT, PS_BIBLE_TEXT, TRichStart::NewParagraph);
    doc.appendText(doc.root(), u"1 "_s, TS_VERSE_NUMBERS, -1, TRichStart::Continue);
    // Comes after ChapterReset and right before AddVerse, so that the verse starts with a fresh
    // state. The 1 passed to AddVerse is the row, which the tests find again in the checkpoint
    // _QV_VLIDX:1.
    PH.VerseReset();
    AddVerse(doc, doc.root(), _BCV(vi), {}, &vol, PH, 1, {}, 10);
}

// Through verse insertion, with the Bible style sheet and a prepared state.
TEST_F(InterlinearTest, VerseInsertionBuildsTheStacks)
{
    TScratchProgram program;
    ASSERT_TRUE(program.root.isValid());
    const QTemporaryDir& root = program.root;

    const int john1_1 = GlobalUtils::getVerseIndex(43, 1, 1);
    QByteArray bytes("\xEF\xBB\xBF");
    // The module has one line per verse, 31102 - 23146 + 1 = 7957 for the New Testament. Each
    // verse needs its line, even a dummy one, because a verse is found by its position in the
    // file.
    for (int vi = 23146; vi <= 31102; ++vi)
        bytes += (vi == john1_1 ? u"<a href=\"_ORIGWORD_"_s + kLogos + u"|_NOLINK_\">"_s + kLogos + u"</a><WG3056> "_s +
                                      u"<a href=\"_ORIGWORD_"_s + kTheou + u"|_NOLINK_\">"_s + kTheou + u"</a><WG2316>."_s
                                : u"Verse"_s)
                     .toUtf8() +
                 "\r\n";
    const QString file = root.filePath(u"Bibles/b.nt"_s);
    qvtest::WriteAll(file, bytes);
    TVolume vol(std::make_unique<TBibleModule>(file), false, QStringList());
    TMemIniFile ini(root.filePath(u"view.ini"_s));

    TRichDoc doc(NewBibleStyleSheet());
    AddInterlinearVerse(doc, vol, ini, john1_1);
    // The prepared options add the transliteration of each word.
    EXPECT_EQ(Shape(doc.root()), u"P1 |["_s + kLogos + u"/l\u00F3gos/G3056]| |["_s + kTheou + u"/theo\u00FB/G2316]|."_s);
    const auto stacks = Interl::SubInterlinears(&doc);
    ASSERT_EQ(stacks.size(), 2);
    EXPECT_EQ(stacks[0].stack.verseCheckpoint, u"_QV_VLIDX:1"_s);
    // The runs keep the verse's item tags.
    EXPECT_TRUE(stacks[0].stack.lines[2].runs[0].tag.contains(u"|verse:43.1.1|"_s));
}

// A text tagged with Strong's numbers after its words (no original words),
// as the real converter writes it: the number links begin "qv://", the
// interlinear format puts a blank before each number, and footnotes and
// italic or red-letter words change the font around the words.
TEST_F(InterlinearTest, EveryStrongsTaggedWordGetsItsStackWithTheNumberUnderIt)
{
    TScratchProgram program;
    ASSERT_TRUE(program.root.isValid());
    const QTemporaryDir& root = program.root;

    // The expected shapes show where a word begins and ends. A second number in a row, G3756, has
    // no word left and makes a stack of one line; the mark of the footnote stays in the paragraph
    // as "1 ". Parts of a word in different looks, "be" and "gotten", share the line over G1080,
    // while the bracket before them stays outside.
    const struct {
        const char* what;
        QString verse;
        QString shape;
    } cases[] = {
        {"words and phrases", u"In the beginning<WH7225> God<WH430> created<WH1254> the heaven<WH8064>."_s,
         u"P1 |In the |[beginning/H7225]| |[God/H430]| |[created/H1254]| the |[heaven/H8064]|."_s},
        {"a footnote, two numbers in a row",
         u"be born<WG1080> again<WG509><RF>Or, from above<Rf>, he cannot<WG1410><WG3756> see<WG1492>."_s,
         u"P1 |be |[born/G1080]| |[again/G509]|1 |, he |[cannot/G1410]|[G3756]| |[see/G1492]|."_s},
        {"font changes before a blank",
         u"<FI>Most<Fi> certainly<WG281> I <FR>say<WG3004><Fr> born<WG1080> Son<WG5207>"_s,
         u"P1 |Most| |[certainly/G281]| I |[say/G3004]| |[born/G1080]| |[Son/G5207]"_s},
        {"a word in two looks, punctuation before it", u"(<FI>be<Fi>gotten<WG1080>)"_s,
         u"P1 |(|[begotten/G1080]|)"_s},
    };
    QByteArray bytes("\xEF\xBB\xBF");
    // Here the module covers the whole Bible, so verse index vi is line vi. The cases take the
    // first verses, and cases[vi - 1] turns the index, which begins at 1, into an array index.
    for (int vi = 1; vi <= 31102; ++vi)
        bytes += (vi <= int(std::size(cases)) ? cases[vi - 1].verse : u"Verse"_s).toUtf8() + "\r\n";
    const QString file = root.filePath(u"Bibles/kjv.ont"_s);
    qvtest::WriteAll(file, bytes);
    TVolume vol(std::make_unique<TBibleModule>(file), false, QStringList());
    TMemIniFile ini(root.filePath(u"view.ini"_s));

    for (int vi = 1; vi <= int(std::size(cases)); ++vi) {
        SCOPED_TRACE(cases[vi - 1].what);
        TRichDoc doc(NewBibleStyleSheet());
        AddInterlinearVerse(doc, vol, ini, vi);

        EXPECT_EQ(Shape(doc.root()), cases[vi - 1].shape);
        for (const TSubInterlinearAt& at : Interl::SubInterlinears(&doc)) {
            const TSubInterlinear& stack = at.stack;
            // The test has to stop here, because last() must not be called on an empty list. For
            // the stack that is only a number, its single line is the last one as well.
            ASSERT_FALSE(stack.lines.isEmpty());
            // The number is the last line, a link to its dictionary.
            const TSubInterlinearRun& number = stack.lines.last().runs.value(0);
            EXPECT_TRUE(number.tag.contains(u"|_STRONG_"_s)) << number.tag.toStdString();
            EXPECT_TRUE(number.isLink());
            EXPECT_EQ(stack.verseCheckpoint, u"_QV_VLIDX:1"_s);
        }
    }
}

// ---- The debug list ----

TEST_F(InterlinearTest, TheDebugListTracesTheRegroupingAndIsSavedAsUtf8)
{
    Reader r;
    r.verseNumber();
    const int first = r.count();
    r.word(kLogos, u"G3056"_s, u"word"_s);
    r.add(u"."_s, r.orig);

    Interl::SetDebug(true);
    EXPECT_TRUE(Interl::GetDebug());
    Interl::ClearDebugList();
    Interl::AddToDebugList(u"first"_s);
    r.regroup(first);
    // New entries go behind what is there, so "first" stays on top. The full stop closes the
    // stack, hence the end line comes before the full stop's own text; it has no tag, which leaves
    // the last entry empty after the colon.
    const QStringList expected{u"first"_s,
                               u"___VERSE IDX (23146)____________________________________"_s,
                               u"___Interlinear Start___"_s,
                               u"Inter-text:"_s + kLogos,
                               u"Inter-tag:"_s + OrigTag(kLogos),
                               u"Inter-text:G3056"_s,
                               u"Inter-tag:"_s + StrongTag(u"G3056"_s),
                               u"Inter-text:word"_s,
                               u"Inter-tag:"_s + GlossTag(u"word"_s),
                               u"===Interlinear End==="_s,
                               u"Inter-text:."_s,
                               u"Punc-tag:"_s};
    EXPECT_EQ(Interl::DebugList(), expected);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"InterDebug-x.intertags"_s);
    ASSERT_TRUE(Interl::SaveDebugListToFile(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), expected.join(u'\n') + u'\n');
    // Saving into a folder that does not exist fails and says so through the return value.
    EXPECT_FALSE(Interl::SaveDebugListToFile(dir.filePath(u"missing/x.intertags"_s)));

    // Switched off, nothing more is written.
    Interl::SetDebug(false);
    Reader r2;
    r2.verseNumber();
    const int first2 = r2.count();
    r2.word(kLogos, u"G3056"_s, u"word"_s);
    r2.regroup(first2);
    EXPECT_EQ(Interl::DebugList(), expected);
}

// ---- The stack in a document ----

TSubInterlinear SampleStack()
{
    // The tests below rely on these features: the first line is the wider one, the second has two
    // runs, and each run has a clear colour of its own that can be found among painted pixels.
    TSubInterlinear s;
    s.name = DocVocab::InterlinearName({2, 9});
    s.verseCheckpoint = DocVocab::VerseCheckpointTag(2);
    const auto run = [](const QString& text, const QString& tag, QColor colour, qreal size, bool link) {
        TSubInterlinearRun r;
        r.text = text;
        r.tag = tag;
        r.look.setForeground(colour);
        r.look.setFontPointSize(size);
        r.look.setAnchor(link);
        return r;
    };
    s.lines.append({Qt::AlignLeft, Qt::LeftToRight, {run(u"WWWW"_s, OrigTag(u"w"_s), QColor(255, 0, 0), 20, false)}});
    s.lines.append({Qt::AlignLeft, Qt::LeftToRight,
                    {run(u"MM"_s, StrongTag(u"G1"_s), QColor(0, 0, 255), 10, true),
                     run(u"NN"_s, StrongTag(u"G2"_s), QColor(0, 160, 0), 10, true)}});
    return s;
}

TEST_F(InterlinearTest, AStackTravelsWithItsFormat)
{
    const TSubInterlinear s = SampleStack();
    const QTextCharFormat f = s.toFormat();
    EXPECT_EQ(f.objectType(), TSubInterlinear::ObjectType);
    // AlignTop puts the top of the stack at the top of its text line; the document layout test
    // below checks that position.
    EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignTop);
    EXPECT_EQ(TSubInterlinear::fromFormat(f), s);
    EXPECT_FALSE(TSubInterlinear::fromFormat(QTextCharFormat()));
    QTextCharFormat other;
    other.setObjectType(TSubInterlinear::ObjectType + 1);
    EXPECT_FALSE(TSubInterlinear::fromFormat(other));

    // In a document, through a clone and a pasted fragment.
    TRichDoc doc;
    doc.appendText(doc.root(), u"ab"_s, 0, 0, TRichStart::NewParagraph);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    // Qt represents an inline object by this one character, whose format names the object type.
    // The stack is held in that format, which is how it survives cloning and pasting.
    c.insertText(QString(QChar::ObjectReplacementCharacter), f);
    std::unique_ptr<QTextDocument> clone(doc.clone());
    const auto inClone = Interl::SubInterlinears(clone.get());
    ASSERT_EQ(inClone.size(), 1);
    EXPECT_EQ(inClone[0].stack, s);
    EXPECT_EQ(inClone[0].position, 2);

    TRichDoc pasted;
    QTextCursor pc(&pasted);
    pc.insertText(u"x"_s);
    // The fragment arrives through plain Qt calls and not through appendText, yet the item list
    // must still see an object with the stack's name.
    pc.insertFragment(QTextDocumentFragment(&doc));
    const auto inPasted = Interl::SubInterlinears(&pasted);
    ASSERT_EQ(inPasted.size(), 1);
    EXPECT_EQ(inPasted[0].stack, s);
    const TRichItem item = pasted.root().items().last();
    EXPECT_EQ(item.kind(), TRichItemKind::Object);
    EXPECT_EQ(item.name(), s.name);
}

TEST_F(InterlinearTest, LayoutStacksLinesAndAlignsThem)
{
    const TSubInterlinear s = SampleStack();
    const QFont base;
    // The look gives a point size but no family, which comes from the base font; the measures then
    // match those of layout().
    const auto fm = [&](const TSubInterlinearRun& r) { return QFontMetricsF(r.look.font().resolve(base)); };
    const QFontMetricsF big = fm(s.lines[0].runs[0]);
    const QFontMetricsF small = fm(s.lines[1].runs[0]);
    const qreal w0 = big.horizontalAdvance(u"WWWW"_s);
    const qreal w1 = small.horizontalAdvance(u"MM"_s) + small.horizontalAdvance(u"NN"_s);
    ASSERT_GT(w0, w1);

    const TSubInterlinearLayout geo = s.layout();
    EXPECT_EQ(geo.size.width(), std::ceil(w0));
    const qreal h0 = big.ascent() + big.descent();
    const qreal h1 = small.ascent() + small.descent();
    // Two lines take h0, one LineSpacing and h1, and the sum is rounded up. The positions of the
    // lines inside the stack are not rounded.
    EXPECT_EQ(geo.size.height(), std::ceil(h0 + TSubInterlinear::LineSpacing + h1));
    EXPECT_EQ(geo.lines[1].top(), h0 + TSubInterlinear::LineSpacing);
    EXPECT_EQ(geo.baselines[0], big.ascent());
    EXPECT_EQ(geo.runs[1][1].left(), geo.runs[1][0].right());

    // Where the shorter line starts, by alignment and direction.
    const qreal spare = geo.size.width() - w1;
    struct Case {
        Qt::Alignment align;
        Qt::LayoutDirection dir;
        qreal start;
        bool firstRunLeft;
    };
    // The second line is shorter than the stack and so has room to move. With a spare of 40 it
    // starts at 0, 20 or 40. In a right-to-left line AlignLeft means the leading side, which is
    // the right, unless AlignAbsolute is set, and the first run stands to the right of the second.
    const Case cases[] = {
        {Qt::AlignLeft, Qt::LeftToRight, 0, true},
        {Qt::AlignRight, Qt::LeftToRight, spare, true},
        {Qt::AlignHCenter, Qt::LeftToRight, spare / 2, true},
        {Qt::AlignJustify, Qt::LeftToRight, 0, true},
        {Qt::AlignLeft, Qt::RightToLeft, spare, false},  // leading side of a right-to-left line
        {Qt::AlignLeft | Qt::AlignAbsolute, Qt::RightToLeft, 0, false},
        {Qt::AlignRight, Qt::RightToLeft, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.align)).arg(int(c.dir)).toStdString());
        TSubInterlinear t = s;
        t.lines[1].alignment = c.align;
        t.lines[1].direction = c.dir;
        const TSubInterlinearLayout g = t.layout();
        const QRectF a = g.runs[1][0];
        const QRectF b = g.runs[1][1];
        // In a right-to-left line the second run is the leftmost, so the start of the line is the
        // smaller of the two edges.
        EXPECT_NEAR(std::min(a.left(), b.left()), c.start, 1e-6);
        EXPECT_EQ(a.left() < b.left(), c.firstRunLeft);
    }
}

// The bounding box of the pixels of a colour (within a tolerance).
QRect PixelsOf(const QImage& img, const QColor& colour)
{
    // A null rectangle united with another gives the other, so the box grows from the first match
    // and stays empty when no pixel matches.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // Smoothed glyph edges blend with the white ground. For red, a pixel of (255, 50, 50)
            // still counts and one of (255, 80, 80) does not, so faint edges stay out of the box.
            if (std::abs(p.red() - colour.red()) < 60 && std::abs(p.green() - colour.green()) < 60 &&
                std::abs(p.blue() - colour.blue()) < 60 && p != QColor(Qt::white))
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(InterlinearTest, PaintingDrawsEachLineInItsBand)
{
    TSubInterlinear s = SampleStack();
    // A background fills the whole rectangle of the run, so it can be compared with the layout
    // from inside and outside, which glyphs do not allow.
    s.lines[1].runs[1].look.setBackground(QColor(255, 255, 0));
    const TSubInterlinearLayout geo = s.layout();
    QImage img(200, 120, QImage::Format_ARGB32);
    img.fill(Qt::white);
    const QPointF at(10, 10);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&img);
        s.paint(&p, at);
    }
    const QRectF stackRect(at, geo.size);
    const QRect red = PixelsOf(img, QColor(255, 0, 0));
    const QRect blue = PixelsOf(img, QColor(0, 0, 255));
    const QRect yellow = PixelsOf(img, QColor(255, 255, 0));
    ASSERT_FALSE(red.isEmpty());
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_TRUE(geo.lines[0].translated(at).adjusted(-1, -1, 1, 1).contains(QRectF(red)));
    EXPECT_TRUE(geo.runs[1][0].translated(at).adjusted(-1, -1, 1, 1).contains(QRectF(blue)));
    const QRectF nn = geo.runs[1][1].translated(at);
    EXPECT_TRUE(nn.adjusted(-1, -1, 1, 1).contains(QRectF(yellow)));
    EXPECT_TRUE(QRectF(yellow).contains(nn.adjusted(1, 1, -1, -1)));
    // Nothing outside the stack.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (!stackRect.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) {
                ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
            }
        }
}

TEST_F(InterlinearTest, AStackLaidOutAtAnotherResolutionDrawsItsTextAtThatSize)
{
    // A zoomed reader lays its document out at a resolution of its own; the
    // screen it paints on has another. The text must fill the bands the
    // layout measured.
    const TSubInterlinear s = SampleStack();
    auto redHeight = [&s](int layoutDpi) {
        QImage device(1, 1, QImage::Format_ARGB32);
        // Qt wants dots per metre, and an inch is 0.0254 m: 96 dpi gives 3780 and 192 dpi 7559.
        // The one-pixel image only supplies a resolution; nothing is painted on it.
        device.setDotsPerMeterX(qRound(layoutDpi / 0.0254));
        device.setDotsPerMeterY(qRound(layoutDpi / 0.0254));
        QImage img(600, 400, QImage::Format_ARGB32);
        img.setDotsPerMeterX(qRound(96 / 0.0254));
        img.setDotsPerMeterY(qRound(96 / 0.0254));
        img.fill(Qt::white);
        {
            QPainter p(&img);
            s.paint(&p, QPointF(5, 5), &device);
        }
        const QRect red = PixelsOf(img, QColor(255, 0, 0));
        EXPECT_TRUE(QRectF(s.layout(&device).lines[0]).translated(5, 5).adjusted(-1, -1, 1, 1).contains(QRectF(red)))
            << layoutDpi;
        return red.height();
    };
    const int normal = redHeight(96);
    const int zoomed = redHeight(192);
    ASSERT_GT(normal, 0);
    // Twice the resolution should give about twice the height; 1.7 times leaves room for rounding
    // to whole pixels. A normal height of 20 asks for more than 34.
    EXPECT_GT(zoomed, normal * 17 / 10);
}

TEST_F(InterlinearTest, HitTestingFindsTheLineAndRun)
{
    const TSubInterlinear s = SampleStack();
    const TSubInterlinearLayout geo = s.layout();
    const QRectF mm = geo.runs[1][0];
    const QRectF nn = geo.runs[1][1];
    struct Case {
        const char* name;
        QPointF point;
        std::optional<TSubInterlinearHit> hit;
    };
    // Points are measured from the top left corner of the stack. The spacing below a line still
    // belongs to the line above and its run, a point beside the runs gives the line with run -1
    // and no tag, and the lower edge itself is already outside.
    const Case cases[] = {
        {"first line", geo.runs[0][0].center(), TSubInterlinearHit{0, 0, OrigTag(u"w"_s), false}},
        {"second line, first run", mm.center(), TSubInterlinearHit{1, 0, StrongTag(u"G1"_s), true}},
        {"second line, second run", nn.center(), TSubInterlinearHit{1, 1, StrongTag(u"G2"_s), true}},
        {"beside the second line's runs", QPointF(nn.right() + 1, nn.center().y()), TSubInterlinearHit{1, -1, {}, false}},
        {"spacing below the first line", QPointF(1, geo.lines[0].bottom() + 1), TSubInterlinearHit{0, 0, OrigTag(u"w"_s), false}},
        {"left of the stack", QPointF(-1, 2), std::nullopt},
        {"below the stack", QPointF(1, geo.size.height()), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.hitTest(c.point), c.hit) << c.name;
}

// A paragraph "ab" + stack + "cd" in a document laid out and painted.
struct LaidOut {
    TRichDoc doc;
    TSubInterlinear stack = SampleStack();
    LaidOut()
    {
        doc.appendText(doc.root(), u"ab"_s, 0, 0, TRichStart::NewParagraph);
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        c.insertText(QString(QChar::ObjectReplacementCharacter), stack.toFormat());
        doc.appendText(doc.root(), u"cd"_s, 0, -1, TRichStart::Continue);
        // The handler tells the layout how large a stack is, so it is registered before the text
        // width is set and the lines are broken.
        Interl::RegisterSubInterlinears(&doc);
        Interl::RegisterSubInterlinears(&doc);  // once is enough
        doc.setTextWidth(400);
    }
};

TEST_F(InterlinearTest, TheDocumentLayoutSizesDrawsAndHitTestsStacks)
{
    LaidOut d;
    const auto all = Interl::SubInterlinears(&d.doc);
    ASSERT_EQ(all.size(), 1);
    const TSubInterlinearAt& at = all[0];
    EXPECT_EQ(at.position, 2);
    // The size depends on the base font, so the document's default font has to be passed here and
    // to layout() below for the figures to match.
    EXPECT_EQ(at.rect.size(), d.stack.size(nullptr, d.doc.defaultFont()));
    // Aligned by its top to the top of its line, after "ab".
    const QTextBlock block = d.doc.begin();
    const QRectF blockRect = d.doc.documentLayout()->blockBoundingRect(block);
    EXPECT_EQ(at.rect.top(), blockRect.top());
    EXPECT_GT(at.rect.left(), blockRect.left());
    EXPECT_GE(blockRect.height(), at.rect.height());

    QImage img(420, int(d.doc.size().height()) + 10, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        d.doc.drawContents(&p);
    }
    const QRect red = PixelsOf(img, QColor(255, 0, 0));
    ASSERT_FALSE(red.isEmpty());
    EXPECT_TRUE(at.rect.adjusted(-1, -1, 1, 1).contains(QRectF(red)));

    const TSubInterlinearLayout geo = d.stack.layout(nullptr, d.doc.defaultFont());
    for (int k = 0; k < 2; ++k) {
        // The run's rectangle counts from the corner of the stack and HitTest from that of the
        // document, hence the sum.
        const auto hit = Interl::HitTest(&d.doc, at.rect.topLeft() + geo.runs[k][0].center());
        ASSERT_TRUE(hit) << k;
        EXPECT_EQ(hit->first.position, 2);
        EXPECT_EQ(hit->second.line, k);
        EXPECT_EQ(hit->second.tag, d.stack.lines[k].runs[0].tag);
    }
    // The point lies on the text "ab" beside the stack, and position 0 is the letter a: neither
    // may give a stack.
    EXPECT_FALSE(Interl::HitTest(&d.doc, QPointF(blockRect.left() + 1, blockRect.top() + 2)));
    EXPECT_FALSE(Interl::SubInterlinearAt(&d.doc, 0));

    // A view showing the document keeps its layout and so the handler.
    QTextEdit view;
    view.setDocument(&d.doc);
    EXPECT_TRUE(d.doc.documentLayout()->handlerForObject(TSubInterlinear::ObjectType));
    view.setDocument(nullptr);
}

TEST_F(InterlinearTest, FlatteningWritesTheLinesAsText)
{
    LaidOut d;
    d.doc.setCheckpoint(d.doc.root().items()[1], TRichCheckpoint{{}, u"_QV_VLIDX:2"_s});
    EXPECT_EQ(Interl::FlattenSubInterlinears(d.doc), 1);
    EXPECT_TRUE(Interl::SubInterlinears(&d.doc).isEmpty());
    // Each line gets a blank in front and the last one a blank behind, while the runs of a line
    // stay joined: MM and NN give MMNN.
    EXPECT_EQ(d.doc.toPlainText(), u"ab WWWW MMNN cd"_s);
    const QList<TRichItem> items = d.doc.root().items();
    // These are "ab", the runs " WWWW", " MM" and "NN ", and "cd": the added blanks become part of
    // the runs, which keep their tags and looks.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[1].text(), u" WWWW"_s);
    EXPECT_EQ(items[1].tag(), OrigTag(u"w"_s));
    EXPECT_EQ(items[1].checkpoint(), (TRichCheckpoint{{}, u"_QV_VLIDX:2"_s}));
    EXPECT_EQ(items[1].charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(items[2].isLink());
    EXPECT_EQ(items[2].tag(), StrongTag(u"G1"_s));
    EXPECT_EQ(items[3].text(), u"NN "_s);
    // Each run has a text style of its look.
    for (const TRichItem& it : items)
        EXPECT_EQ(TRichStyleSheet::textLook(d.doc.styles().textStyle(it.styleNo()).look),
                  TRichStyleSheet::textLook(it.charFormat()))
            << it.text().toStdString();

    // What the RTF writer makes of it reads back with the lines.
    TRichDoc back;
    // After a trip through RTF into a new document the text must be the same, blanks included.
    TRtfReader().read(TRtfWriter::write(d.doc), back);
    EXPECT_EQ(back.toPlainText(), u"ab WWWW MMNN cd"_s);
}

}  // namespace

