#include "qvClipboardRefs.h"

#include "qvDocVocabulary.h"
#include "qvRegExHelper.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvTestBibles.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace Qt::StringLiterals;

namespace {

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class ClipboardRefs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {u"alpha"_s});
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        delete root;
    }
    static inline QTemporaryDir* root = nullptr;

    // The headings of the references as the document shows them.
    static QStringList Headings(const QList<TBRef>& refs)
    {
        QStringList out;
        for (int i = 0; i < refs.size(); ++i) {
            const TBRef r = ClipRefForRendering(refs, i);
            out << formatRefHeader(ClipBookName(r.bi), r);
        }
        return out;
    }
};

TEST_F(ClipboardRefs, ParseTable)
{
    struct Case {
        const char* text;
        QStringList headings;
    };
    const Case cases[] = {
        {"John 3:16, 18-20; 4:1", {u"John 3:16; 18-20; 4:1"_s}},
                {"see John 3:16, then Romans 8:28.", {u"John 3:16"_s, u"Romans 8:28"_s}},
        // One number run holds the end of one reference and the book number
        // of the next: the overlap rule gives the "1" to 1 John.
        {"John 3:16; 1 John 2:3", {u"John 3:16"_s, u"1 John 2:3"_s}},
        {"1 John 2:3", {u"1 John 2:3"_s}},
        {"Genesis 1 and more", {u"Genesis 1:1-31"_s}},
        {"no references here, only 42 apples", {}},
        {"", {}},
        {"Psalm 23:1\r\nIsaiah 53:5", {u"Psalms 23:1"_s, u"Isaiah 53:5"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Headings(ParseClipboardRefs(QString::fromUtf8(c.text))), c.headings);
    }
}

TEST_F(ClipboardRefs, OffsetsAndPassages)
{
    const QString text = u"Read John 3:16-18 now"_s;
    const QList<TBRef> refs = ParseClipboardRefs(text);
    ASSERT_EQ(refs.size(), 1);
    const TBRef& r = refs.first();
    EXPECT_EQ(r.bi, 43);
    // The book-name group of the pattern takes the word before the name too.
    EXPECT_EQ(r.parsedText, u"Read John 3:16-18"_s);
    EXPECT_EQ(r.EOff, text.indexOf(u" now"_s) + 1);  // just after the run (1-based)
    ASSERT_EQ(r.verses.size(), 1);
    EXPECT_EQ(r.verses[0].vif, V(43, 3, 16));
    EXPECT_EQ(r.verses[0].vit, V(43, 3, 18));
    EXPECT_EQ(ClipRefListEntries(r), (QList<quint32>{quint32(V(43, 3, 16)) | (2u << 16)}));
    EXPECT_EQ(ClipRefSingleVerses(refs).size(), 3);
}

TEST_F(ClipboardRefs, WheelShiftStaysWithinTheBible)
{
    struct Case {
        int vif, vit, delta;
        bool moved;
        int newVif;
    };
    const Case cases[] = {
        {100, 102, -120, true, 101},  // towards the reader: on
        {100, 102, 120, true, 99},    // away: back
        {1, 2, 120, false, 1},        // before verse 1
        {31101, 31102, -120, false, 31101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vif);
        TBRef r;
        r.bi = 1;
        r.verses = {TVsPassage{1, 1, 1, c.vif, c.vit, 0}};
        QList<TBRef> refs{r};
        EXPECT_EQ(ShiftClipRange(refs, 0, 0, c.delta), c.moved);
        EXPECT_EQ(refs[0].verses[0].vif, c.newVif);
    }
    QList<TBRef> none;
    EXPECT_FALSE(ShiftClipRange(none, 0, 0, 1));
}

TEST_F(ClipboardRefs, BibleChoice)
{
    // Stand-ins: only their addresses matter here.
    auto* def = reinterpret_cast<TVolume*>(0x10);
    auto* cur = reinterpret_cast<TVolume*>(0x20);
    auto* otOnly = reinterpret_cast<TVolume*>(0x30);
    auto* hidden = reinterpret_cast<TVolume*>(0x40);
    TClipBibleSources src;
    src.defaultVolume = def;
    src.currentVolume = cur;
    src.byTitle = [&](const QString& t) -> TVolume* {
        if (t.compare(u"ot"_s, Qt::CaseInsensitive) == 0)
            return otOnly;
        return t == u"hid"_s ? hidden : nullptr;
    };
    src.isVisible = [&](TVolume* v) { return v != hidden; };
    src.hasVerse = [&](TVolume* v, int vi) { return v != otOnly || vi < V(40, 1, 1); };
    struct Case {
        const char* setting;
        int vindex;
        TVolume* expected;
        bool reset;
    };
    const Case cases[] = {
        {"p:def", 0, def, false},   {"P:CUR", 0, cur, false},
        {"b:OT", V(1, 1, 1), otOnly, false},
        {"b:OT", V(43, 3, 16), def, false},  // a New Testament verse the Bible lacks
        {"b:gone", 0, def, true},
        // Regression: a hidden Bible rewrote the reader's choice to "p:def".
        {"b:hid", 0, def, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        bool reset = false;
        EXPECT_EQ(ChooseClipVolume(QString::fromLatin1(c.setting), src, c.vindex, reset), c.expected);
        EXPECT_EQ(reset, c.reset);
    }
}

TEST_F(ClipboardRefs, DocumentHasCheckpointsLinksAndPlainCopiedText)
{
    qvtest::StartVolumeManager(root->path());
    TVolume* alpha = g_volMgr->volumeFromTitle(u"alpha"_s);
    ASSERT_TRUE(alpha);
    const QList<TBRef> refs = ParseClipboardRefs(u"<i>see</i> John 3:16; Genesis 1:1"_s);
    ASSERT_EQ(refs.size(), 2);
    TRichDoc doc(NewBibleStyleSheet());
    EXPECT_EQ(RenderClipRefs(doc, refs, [&](int) { return alpha; }, QString(), 0xBE7C41), alpha);
    EXPECT_TRUE(doc.root().findCheckpointByName(u"v0"_s));
    EXPECT_TRUE(doc.root().findCheckpointByName(u"v1"_s));
    QStringList links;
    doc.root().walk([&](const TRichItem& it) {
        if (it.isLink())
            links << it.tag();
        return true;
    });
    EXPECT_TRUE(links.contains(u"c0_0"_s));
    EXPECT_TRUE(links.contains(u"g1_0"_s));
    EXPECT_TRUE(links.contains(u"l1_0"_s));
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains(u"For God so loved the world (alpha)"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Genesis 1:1"_s));
    EXPECT_TRUE(text.contains(u"(<i>see</i> John 3:16)"_s) || text.contains(u"(John 3:16)"_s)) << text.toStdString();
    int ranges = 0;
    for (const TRichCheckpointAt& cp : doc.root().checkpoints())
        ranges += DocVocab::ParseClipRefCheckpointTag(cp.checkpoint.tag).has_value();
    EXPECT_EQ(ranges, 2);
    qvtest::StopVolumeManager();
}

// Counts the characters the document asks its layout to lay out again (as
// Qt's own layout, nothing without a page).
class TCountingLayout final : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    qint64 laidOut = 0;
    void documentChanged(int, int, int charsAdded) override
    {
        if (!document()->pageSize().isNull())
            laidOut += charsAdded;
    }
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }
};

// Regression: each reference laid the whole document drawn before it out
// again, so a copied text full of references held the window for minutes.
// Now the document is laid out about once, whatever the number of
// references, and each of them is there with its verses.
TEST_F(ClipboardRefs, ManyReferencesAreLaidOutOnce)
{
    qvtest::StartVolumeManager(root->path());
    TVolume* alpha = g_volMgr->volumeFromTitle(u"alpha"_s);
    ASSERT_TRUE(alpha);
    QString text;
    for (int i = 0; i < 150; ++i)
        text += u"see John 3:16 and Rom 8:28; "_s;
    const QList<TBRef> refs = ParseClipboardRefs(text);
    ASSERT_EQ(refs.size(), 300);
    TRichDoc doc(NewBibleStyleSheet());
    auto* layout = new TCountingLayout(&doc);
    doc.setDocumentLayout(layout);
    doc.setTextWidth(400);
    RenderClipRefs(doc, refs, [&](int) { return alpha; }, QString(), 0xBE7C41);
    EXPECT_LE(layout->laidOut, 2 * doc.characterCount()) << doc.characterCount();
    EXPECT_EQ(doc.textWidth(), 400);  // the page kept
    EXPECT_TRUE(doc.root().findCheckpointByName(u"v299"_s));
    EXPECT_EQ(doc.toPlainText().count(u"For God so loved the world"_s), 150);
    qvtest::StopVolumeManager();
}

// The drawing in steps, for a window that answers between them: each step
// draws at least one reference whatever its deadline; meanwhile the
// document has no page (its layout leaves it alone); at the end it has its
// page back and holds what the drawing at once holds. Dropped half-way, it
// has its page back all the same.
TEST_F(ClipboardRefs, ADrawingInStepsEndsAsTheDrawingAtOnce)
{
    qvtest::StartVolumeManager(root->path());
    TVolume* alpha = g_volMgr->volumeFromTitle(u"alpha"_s);
    ASSERT_TRUE(alpha);
    QString text;
    for (int i = 0; i < 20; ++i)
        text += u"see John 3:16 and Rom 8:28; "_s;
    const QList<TBRef> refs = ParseClipboardRefs(text);
    ASSERT_EQ(refs.size(), 40);
    const auto volumeFor = [&](int) { return alpha; };

    TRichDoc atOnce(NewBibleStyleSheet());
    RenderClipRefs(atOnce, refs, volumeFor, QString(), 0xBE7C41);

    TRichDoc doc(NewBibleStyleSheet());
    doc.setTextWidth(400);
    int steps = 0;
    {
        TClipRefsDrawing drawing(doc, refs, volumeFor, QString(), 0xBE7C41);
        const QDeadlineTimer passed(0);  // every step a single reference
        while (!drawing.Step(passed)) {
            ++steps;
            EXPECT_TRUE(doc.pageSize().isNull());
            EXPECT_TRUE(doc.root().findCheckpointByName(u"v"_s + QString::number(steps - 1)));
            EXPECT_FALSE(doc.root().findCheckpointByName(u"v"_s + QString::number(steps)));
        }
        EXPECT_EQ(steps + 1, refs.size());
        EXPECT_EQ(doc.textWidth(), 400);  // the page back at the end
        EXPECT_TRUE(drawing.Step(passed));
        EXPECT_EQ(drawing.LastVolume(), alpha);
    }
    EXPECT_EQ(doc.toPlainText(), atOnce.toPlainText());
    EXPECT_EQ(doc.root().checkpoints().size(), atOnce.root().checkpoints().size());
    EXPECT_EQ(doc.textWidth(), 400);

    TRichDoc dropped(NewBibleStyleSheet());
    dropped.setTextWidth(300);
    {
        TClipRefsDrawing drawing(dropped, refs, volumeFor, QString(), 0xBE7C41);
        EXPECT_FALSE(drawing.Step(QDeadlineTimer(0)));
        EXPECT_TRUE(dropped.pageSize().isNull());
    }
    EXPECT_EQ(dropped.textWidth(), 300);
    EXPECT_TRUE(dropped.root().findCheckpointByName(u"v0"_s));
    EXPECT_FALSE(dropped.root().findCheckpointByName(u"v39"_s));
    qvtest::StopVolumeManager();
}

// size characters made of unit again and again.
QString Repeated(const QString& unit, qsizetype size)
{
    QString s;
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    return s.left(size);
}

// Figures with words between them, and no reference: a copied table of
// accounts ("item 4817 total 93 ..."), size characters.
QString NumbersWithoutReferences(qsizetype size)
{
    static const QStringList words = {u"item"_s, u"total"_s, u"units"_s, u"paid"_s, u"left"_s, u"rate"_s};
    QString s;
    s.reserve(size + 32);
    for (quint32 i = 1; s.size() < size; ++i)
        s += words[i % words.size()] + u' ' + QString::number(i * 7919u % 100000u) + u' ';
    return s.left(size);
}

// Every number run ends a part that names no reference; such parts must not
// pile up into one that is read again and again (100 KB, the monitor's
// default limit, took many seconds). Twice the text costs about twice the
// work, for texts of several shapes.
TEST_F(ClipboardRefs, TextsWithoutReferencesCostLinearWork)
{
    struct Case {
        const char* name;
        std::function<QString(qsizetype)> text;
    };
    const Case cases[] = {
        {"figures between words", NumbersWithoutReferences},
        {"figures ending in 0", [](qsizetype n) { return Repeated(u"120 340 "_s, n); }},
        {"digits only", [](qsizetype n) { return Repeated(u"7"_s, n); }},
        {"numbers joined by no-break hyphens", [](qsizetype n) { return Repeated(u"12\u2011"_s, n); }},
        {"numbers before letters", [](qsizetype n) { return Repeated(u"ab 10 xy 3z "_s, n); }},
    };
    constexpr qsizetype kHalf = 50 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRefScanBudget half, full;
        EXPECT_TRUE(ParseClipboardRefs(c.text(kHalf), &half).isEmpty());
        EXPECT_TRUE(ParseClipboardRefs(c.text(2 * kHalf), &full).isEmpty());
        EXPECT_FALSE(full.stopped);
        EXPECT_LE(full.work, half.work * 5 / 2 + 1024) << half.work << " -> " << full.work;
    }
    // The everyday shape costs a few characters of work per character.
    TRefScanBudget figures;
    ParseClipboardRefs(NumbersWithoutReferences(100 * 1024), &figures);
    EXPECT_LE(figures.work, 16 * 100 * 1024);
}

// A scan told to stop ends with the references found before.
TEST_F(ClipboardRefs, AStoppedScanKeepsWhatItFound)
{
    const QString text = u"John 3:16 and Romans 8:28, then "_s + NumbersWithoutReferences(20000) + u" Jude 3"_s;
    const QList<TBRef> all = ParseClipboardRefs(text);
    ASSERT_EQ(Headings(all), (QStringList{u"John 3:16"_s, u"Romans 8:28"_s, u"Jude 1:3"_s}));
    int asked = 0;
    TRefScanBudget budget;
    budget.stop = [&] { return ++asked > 2; };  // after two number runs
    EXPECT_EQ(Headings(ParseClipboardRefs(text, &budget)), (QStringList{u"John 3:16"_s, u"Romans 8:28"_s}));
    EXPECT_TRUE(budget.stopped);
}

// The reading of a copied text as the plain rules give it: every part from
// where the last reference ended (a part without a reference keeps that
// start) up to one character after its number run is read whole. Slow for
// long texts, and kept here to check that the reading in use finds the same.
QList<TBRef> ReadPartsWhole(const QString& text)
{
    static const TRegExx numberRun = TRegExx::Create(
        uR"((\d{1}[\pZ\d\ \,\-\;\:\.\/\x{96}\x{97}\x{2013}\x{2014}\x{ff1a}abcf]*)(?=\PL|$))"_s, roNotEmpty);
    static const TRegExx trailing = TRegExx::Create(uR"([\pP\pZ]+$)"_s);
    const auto nonZeroDigit = [](QChar c) { return c >= u'1' && c <= u'9'; };
    QList<TBRef> refs;
    int prev = 1;
    for (const TMatch& m : numberRun.Matches(text)) {
        const int docPos = m.GetSafeGroupInfo(1).Index + m.GetSafeGroupInfo(1).Length;
        int p = prev - 1;
        while (p >= 1) {
            const QChar c = text.at(p - 1);
            if (nonZeroDigit(c) && p > 1
                && (text.at(p - 2) == u'-' || text.at(p - 2) == u':' || nonZeroDigit(text.at(p - 2))))
                break;
            if (c != u' ' && c != u'.' && c != u'I' && !nonZeroDigit(c))
                break;
            --p;
        }
        const int bOff = p + 1;
        TBRef ref;
        if (ParseClipboardRefPart(trailing.Replace(text.mid(bOff - 1, docPos - bOff + 1), QString()), ref)) {
            ref.BOff = bOff;
            ref.EOff = docPos;
            refs.append(ref);
            prev = docPos + 1;
        }
    }
    return refs;
}

std::string Describe(const QList<TBRef>& refs)
{
    std::string out;
    for (const TBRef& r : refs) {
        out += "[" + r.parsedText.toStdString() + "] bi " + std::to_string(r.bi) + " off " + std::to_string(r.BOff)
               + "/" + std::to_string(r.EOff) + "/" + std::to_string(r.sBOff) + "/" + std::to_string(r.ndeEOff);
        for (const TVsPassage& p : r.verses)
            out += " " + std::to_string(p.vif) + "-" + std::to_string(p.vit);
        out += "\n";
    }
    return out;
}

// Texts of every shape, made from pieces at random (references, book names
// and their numbers apart, figures, punctuation and dashes of all kinds, line
// ends, Greek, long runs of blanks, digits and hyphens): the references, their
// passages and every offset are those of the plain reading. (A run of numbers
// joined by no-break hyphens is read from a few hundred characters before its
// last number only; the pieces stay below that.)
TEST_F(ClipboardRefs, LongTextsReadAsThePlainRulesSay)
{
    const QStringList pieces = {
        u"John 3:16"_s, u"1 John 2:3"_s, u"Gen 1:1; 2:3"_s, u"Ps 119:105, 107"_s, u"Jude 3"_s, u"II Kings 2:1"_s,
        u"Romans 8:28-30"_s, u"Matt 5:3-7:2"_s, u"see"_s, u"the"_s, u"and"_s, u"item"_s, u"ab"_s, u"I"_s,
        u"Genesis"_s, u"John"_s, u"Psalm"_s, u"12"_s, u"0"_s, u"120"_s, u"3:16"_s, u"4-5"_s, u"7a"_s, u"2b"_s,
        u" "_s, u" "_s, u" "_s, u", "_s, u"; "_s, u". "_s, u":"_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u2014"_s,
        u"\u2013"_s, u"\u2011"_s, u"\u00AD"_s, u"\u00A0"_s, u"\uFF1A"_s, u"("_s, u")"_s, u"\u2019"_s, u"<"_s,
        u"\u0399\u03C9\u03AC\u03BD\u03BD\u03B7\u03C2 3:16"_s, u"\u03B1"_s, u"\u7D04\u7FF0"_s,
        QString(70, u' '), Repeated(u"1 "_s, 300), Repeated(u"9\u2011"_s, 120), Repeated(u"-"_s, 300),
        Repeated(u"item 7 "_s, 120)};
    std::mt19937 rng(20261215);
    for (int round = 0; round < 150; ++round) {
        QString text;
        const int count = 5 + int(rng() % 120);
        for (int i = 0; i < count; ++i) {
            text += pieces[qsizetype(rng() % pieces.size())];
            if (rng() % 3 == 0)
                text += u' ';
        }
        SCOPED_TRACE(round);
        const QList<TBRef> expected = ReadPartsWhole(text);
        const QList<TBRef> found = ParseClipboardRefs(text);
        ASSERT_EQ(Describe(found), Describe(expected)) << text.toStdString();
    }
}

TEST_F(ClipboardRefs, MegabytesOfDigitsFindNothing)
{
    const QString digits(300000, u'7');
    EXPECT_TRUE(ParseClipboardRefs(digits).isEmpty());
    EXPECT_TRUE(ParseClipboardRefs(u"John "_s + QString(100000, u'1')).size() <= 1);
}

}  // namespace
