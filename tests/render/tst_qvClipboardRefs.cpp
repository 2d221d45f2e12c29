#include "qvClipboardRefs.h"

#include "qvDocVocabulary.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvTestBibles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(ClipboardRefs, MegabytesOfDigitsFindNothing)
{
    const QString digits(300000, u'7');
    EXPECT_TRUE(ParseClipboardRefs(digits).isEmpty());
    EXPECT_TRUE(ParseClipboardRefs(u"John "_s + QString(100000, u'1')).size() <= 1);
}

}  // namespace
