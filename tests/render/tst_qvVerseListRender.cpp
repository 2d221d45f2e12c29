/*
 * Checks what the renderers for verse lists, verse popups and the clipboard monitor put into a
 * rich document, by drawing into a fresh TRichDoc and reading it back. Most checks walk the
 * document's items or checkpoints and parse their tags, so they tie a piece of text to its entry,
 * verse or Bible; others compare plain text or a dump of all formats. The scratch program with its
 * three Bibles is built once for the suite, while the volume manager is started and stopped around
 * each test.
 */
#include "qvVerseListRender.h"

#include "qvDocVocabulary.h"
#include "qvDocumentDump.h"
#include "qvRenderPrep.h"
#include "qvTestBibles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Turns book, chapter and verse into the verse index that _BCVR takes and that the expected verse
// sets hold, so V(43, 3, 16) is John 3:16.
int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

// The folder outlives the single tests, but the volume pointers do not: SetUp looks them up again
// after each start of the volume manager. The manager hands them out and the fixture does not
// delete them.
class VerseListRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {u"alpha"_s, u"beta"_s, u"gamma"_s});
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        // Deleting the QTemporaryDir also removes the folder with the Bibles. That is in order
        // here, since gtest calls this after the last TearDown has stopped the volume manager.
        delete root;
    }
    void SetUp() override
    {
        qvtest::StartVolumeManager(root->path());
        alpha = g_volMgr->volumeFromTitle(u"alpha"_s);
        beta = g_volMgr->volumeFromTitle(u"beta"_s);
        gamma = g_volMgr->volumeFromTitle(u"gamma"_s);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // three pointers without checking them.
        ASSERT_TRUE(alpha && beta && gamma);
    }
    void TearDown() override { qvtest::StopVolumeManager(); }

    // The texts of the items tagged with verse-list entry i, joined.
    static QString EntryText(const TRichDoc& doc, int entry)
    {
        // An entry may be drawn as several runs with formats of their own, so the texts are joined
        // in document order before a test searches them.
        QString s;
        doc.root().walk([&](const TRichItem& it) {
            if (it.isText() && DocVocab::ParseVerseListEntryTag(it.tag()) == entry)
                s += it.text();
            return true;
        });
        return s;
    }

    // The verse numbers drawn in style 1, in order.
    static QStringList VerseNumbers(const TRichDoc& doc)
    {
        QStringList out;
        doc.root().walk([&](const TRichItem& it) {
            // Trimming drops the blanks drawn with a number, so the tests compare "16" and not its
            // spacing.
            if (it.isText() && it.styleNo() == VL_TS_VERSE_NUMBERS)
                out << it.text().trimmed();
            return true;
        });
        return out;
    }

    // The Bible titles of the verses of a popup, in order, each run once.
    static QStringList PopupBibles(const TRichDoc& doc)
    {
        QStringList out;
        doc.root().walk([&](const TRichItem& it) {
            // Only neighbours are merged: verses drawn as alpha, alpha, beta give two titles, but
            // alpha, beta, alpha give three. Items without a verse tag do not end a run.
            if (const auto t = DocVocab::ParseVerseItemTag(it.tag()); t && (out.isEmpty() || out.last() != t->bibleTitle))
                out << t->bibleTitle;
            return true;
        });
        return out;
    }

    static QSet<int> PopupVerses(const TRichDoc& doc)
    {
        // Being a set, this tells which verses were drawn but not their order or how often; a
        // verse shown from two Bibles counts once.
        QSet<int> out;
        doc.root().walk([&](const TRichItem& it) {
            if (const auto t = DocVocab::ParseVerseItemTag(it.tag()))
                out.insert(_VerseFromBCV(t->verse));
            return true;
        });
        return out;
    }

    static inline QTemporaryDir* root = nullptr;
    TVolume* alpha = nullptr;
    TVolume* beta = nullptr;
    TVolume* gamma = nullptr;
};

// The document as the reader sees it: each paragraph's format, each run's
// text and format, but not the numbers of the styles (a list drawn in steps
// or on from an entry numbers the styles its verses add in its own order).
QString VisibleDump(const TRichDoc& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out << u"P "_s + qvtest::FormatText(b.blockFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // charFormat() returns a copy, so clearing the style number here does not change the
            // document being dumped.
            QTextCharFormat f = it.fragment().charFormat();
            f.clearProperty(RichProp::StyleNo);
            out << it.fragment().text() + u" "_s + qvtest::FormatText(f);
        }
    }
    return out.join(u'\n');
}

// A list drawn a few entries at a time is the list drawn at once; a list
// changed and drawn on from its first changed entry, after what was drawn
// before it, is the changed list drawn afresh; and what was before that
// entry is not drawn again.
TEST_F(VerseListRender, DrawnInStepsOrOnFromTheFirstChangeItIsTheListDrawnAtOnce)
{
    // Nine entries, Bibles 0 and 1 by turns: Genesis 1:1, 2:2 and so on to 9:9, except that entry
    // 4 is the passage John 3:16-18. Bible 2 is left for the changes below to bring in.
    TVLRecs base;
    for (int i = 0; i < 9; ++i)
        base << TVLRec{i == 4 ? _BCVR(V(43, 3, 16), V(43, 3, 18)) : _BCVR(V(1, 1 + i, 1 + i)), i % 2};
    const TVolumes vols{alpha, beta, gamma};
    // The reference is drawn into a new document with the same Bibles and options, so a difference
    // can only come from the way the list was drawn.
    const auto atOnce = [&](const TVLRecs& recs) {
        TRichDoc doc(NewVerseListStyleSheet());
        RenderVerseList(doc, recs, vols, u"tlbx.vl"_s, 1, true);
        return VisibleDump(doc);
    };
    {
        SCOPED_TRACE("in steps of one entry");
        TRichDoc doc(NewVerseListStyleSheet());
        TVerseListRender render(doc, base, vols, u"tlbx.vl"_s, 1, true);
        int steps = 0;
        // The call that finishes the list returns true and is not counted: nine entries at one per
        // step give eight counted steps.
        while (!render.Step(1))
            ++steps;
        EXPECT_EQ(steps, base.size() - 1);
        EXPECT_EQ(VisibleDump(doc), atOnce(base));
    }
    // Entries before "from" must be equal in both lists. Later ones may be equal too, as after the
    // exchange of 2 and 3, but they are cut and drawn again all the same.
    const struct {
        const char* name;
        std::function<void(TVLRecs&)> change;
        int from;  // the first entry that differs
    } cases[] = {
        {"two added at the end", [](TVLRecs& r) { r << TVLRec{_BCVR(V(19, 23, 1)), 2} << TVLRec{_BCVR(V(66, 22, 21)), 0}; }, 9},
        {"one taken from the middle", [](TVLRecs& r) { r.removeAt(5); }, 5},
        {"the last one taken", [](TVLRecs& r) { r.removeLast(); }, 8},
        {"the last one in another Bible", [](TVLRecs& r) { r.last().volIdx = 2; }, 8},
        {"a passage grown by a verse", [](TVLRecs& r) { r[4].bcvr = _BCVR(V(43, 3, 16), V(43, 3, 19)); }, 4},
        {"two exchanged", [](TVLRecs& r) { r.swapItemsAt(2, 3); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRichDoc doc(NewVerseListStyleSheet());
        RenderVerseList(doc, base, vols, u"tlbx.vl"_s, 1, true);
        // A mark on the first paragraph: a paragraph drawn again loses it.
        QTextBlockFormat marked = doc.begin().blockFormat();
        marked.setProperty(QTextFormat::UserProperty + 0x7777, true);
        // setBlockFormat replaces the whole format, which is why the mark is added to a copy of
        // the paragraph's own format.
        QTextCursor(doc.begin()).setBlockFormat(marked);
        TVLRecs changed = base;
        c.change(changed);
        // When entries are only added, "from" is 9, the size of the base list: there is nothing to
        // cut and drawing goes on at the end.
        if (c.from < base.size()) {
            ASSERT_TRUE(CutVerseListFrom(doc, c.from));
        }
        // With the last entry taken, "from" equals the size of the changed list, so nothing is
        // left to draw and Step still has to report the end, or the loop would not stop.
        TVerseListRender render(doc, changed, vols, u"tlbx.vl"_s, 1, true, c.from);
        while (!render.Step(1)) {
        }
        EXPECT_TRUE(doc.begin().blockFormat().boolProperty(QTextFormat::UserProperty + 0x7777));
        // The mark has to come off before the comparison, as the list drawn afresh does not have
        // it.
        marked.clearProperty(QTextFormat::UserProperty + 0x7777);
        QTextCursor(doc.begin()).setBlockFormat(marked);
        EXPECT_EQ(VisibleDump(doc), atOnce(changed));
    }
    // Entry 0 has no paragraph of its own to cut at, and an entry not drawn
    // cannot be cut.
    TRichDoc doc(NewVerseListStyleSheet());
    RenderVerseList(doc, base, vols, u"tlbx.vl"_s, 1, true);
    EXPECT_FALSE(CutVerseListFrom(doc, 0));
    EXPECT_FALSE(CutVerseListFrom(doc, 9));
    // A refused cut must leave the document untouched, so after both refusals it still equals the
    // full list.
    EXPECT_EQ(VisibleDump(doc), atOnce(base));
}

TEST_F(VerseListRender, AnEmptyListShowsTheHelpTextAndNoTableWhateverTheColumns)
{
    for (const int columns : {1, 3}) {
        SCOPED_TRACE(columns);
        TRichDoc doc(NewVerseListStyleSheet());
        RenderVerseList(doc, {}, {alpha}, u"tlbx.vl"_s, columns, true);
        EXPECT_TRUE(doc.toPlainText().contains(u"This verse list is empty"_s)) << doc.toPlainText().toStdString();
        bool table = false;
        // The flag is or-ed with its old value so that items after a table cannot reset it.
        doc.root().walk([&](const TRichItem& it) { table = table || it.kind() == TRichItemKind::Table; return true; },
                        TRichWalk::TablesAndCells);
        EXPECT_FALSE(table);
    }
}

TEST_F(VerseListRender, SevenEntriesInThreeColumnsFillThreeRowsRowByRow)
{
    TVLRecs recs;
    for (int i = 0; i < 7; ++i)
        recs << TVLRec{_BCVR(V(1, 1, i + 1)), i % 2};
    TRichDoc doc(NewVerseListStyleSheet());
    RenderVerseList(doc, recs, {alpha, beta}, u"tlbx.vl"_s, 3, true);
    const QList<TRichItem> items = doc.root().items();
    ASSERT_FALSE(items.isEmpty());
    QTextTable* table = items.first().table();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->format().property(RichProp::Name).toString(), DocVocab::VIEW_TABLE_NAME.toString());
    // Seven entries need three rows of three; in the last row only the first cell is used. Entry
    // 5, for example, sits in row 1, column 2.
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    // Entry i in row i div 3, column i mod 3: its checkpoint opens that cell.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const auto cp = TRichPart(table, i / 3, i % 3).checkpoints();
        ASSERT_FALSE(cp.isEmpty());
        EXPECT_EQ(cp.first().checkpoint.tag, DocVocab::VerseCheckpointTag(i));
    }
    EXPECT_TRUE(EntryText(doc, 6).contains(u"Verse 7"_s));
    EXPECT_TRUE(EntryText(doc, 5).contains(u"Beta"_s));  // the Bible's name, entry 5 of beta
}

TEST_F(VerseListRender, OneColumnRunsDownWithReferenceVerseAndBibleName)
{
    TRichDoc doc(NewVerseListStyleSheet());
    // The 1 is an index into the list of Bibles passed next to it, so the verse comes from beta.
    RenderVerseList(doc, {TVLRec{_BCVR(V(43, 3, 16)), 1}}, {alpha, beta}, u"tlbx.vl"_s, 1, true);
    QString ref;
    doc.root().walk([&](const TRichItem& it) {
        if (DocVocab::ParseVerseListEntryRefTag(it.tag()) == 0)
            ref += it.text();
        return true;
    });
    EXPECT_EQ(ref.trimmed(), GlobalUtils::VerseTextRefFromBCV(_BCVR(V(43, 3, 16)), 3));
    EXPECT_TRUE(EntryText(doc, 0).contains(u"For God so loved the world (beta)"_s));
    EXPECT_TRUE(VerseNumbers(doc).isEmpty());  // one verse: no number
}

TEST_F(VerseListRender, AnEntryAcrossTwoChaptersNumbersItsVersesFromItsFirstChapter)
{
    TRichDoc doc(NewVerseListStyleSheet());
    RenderVerseList(doc, {TVLRec{_BCVR(V(43, 3, 16), V(43, 4, 2)), 0}}, {alpha}, u"tlbx.vl"_s, 1, true);
    QStringList expected;
    // Verses of the entry's first chapter go by their bare number, here 16 to 36; past the
    // chapter's end the chapter is put before the verse.
    for (int v = 16; v <= 36; ++v)
        expected << QString::number(v);
    expected << u"4:1"_s << u"4:2"_s;
    EXPECT_EQ(VerseNumbers(doc), expected);
}

TEST_F(VerseListRender, TheBookNameComesOnlyBeforeAChapterOneVerseOneThatIsNotTheFirst)
{
    // Malachi 4:5 to Matthew 1:2: Matthew 1:1 gets the short book name.
    TRichDoc doc(NewVerseListStyleSheet());
    RenderVerseList(doc, {TVLRec{_BCVR(V(39, 4, 5), V(40, 1, 2)), 0}}, {alpha}, u"tlbx.vl"_s, 1, true);
    const QStringList numbers = VerseNumbers(doc);
    // The entry covers Malachi 4:5 and 4:6 and Matthew 1:1 and 1:2. The size must hold before the
    // list is indexed.
    ASSERT_EQ(numbers.size(), 4);
    EXPECT_EQ(numbers[0], u"5"_s);
    // Together these two checks ask for some text before "1:1" without fixing how the book name is
    // shortened.
    EXPECT_TRUE(numbers[2].endsWith(u" 1:1"_s)) << numbers[2].toStdString();
    EXPECT_FALSE(numbers[2].startsWith(u"1:1"_s));
    EXPECT_EQ(numbers[3], u"1:2"_s);
    // Genesis 1:1 as the entry's own first verse: no book name.
    TRichDoc first(NewVerseListStyleSheet());
    RenderVerseList(first, {TVLRec{_BCVR(V(1, 1, 1), V(1, 1, 2)), 0}}, {alpha}, u"tlbx.vl"_s, 1, true);
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(VerseNumbers(first), (QStringList{u"1"_s, u"2"_s}));
}

TEST_F(VerseListRender, ListOfListsTagsEachLineWithItsId)
{
    TRichDoc doc(NewVerseListStyleSheet());
    // The ids 4 and 9 differ from the positions 0 and 1, so a tag made from the line's position
    // would fail.
    RenderVerseListContents(doc, {{u"Psalms"_s, 4}, {u"Gospel"_s, 9}});
    QList<int> ids;
    QStringList titles;
    doc.root().walk([&](const TRichItem& it) {
        if (const auto id = DocVocab::ParseVerseListLineTag(it.tag())) {
            ids << *id;
            titles << it.text();
        }
        return true;
    });
    EXPECT_EQ(ids, (QList<int>{4, 9}));
    EXPECT_EQ(titles, (QStringList{u"Psalms"_s, u"Gospel"_s}));
    // An empty list leaves the document as it was.
    RenderVerseListContents(doc, {});
    EXPECT_EQ(doc.toPlainText(), u"Psalms\nGospel"_s);
}

TEST_F(VerseListRender, AWholeChapterPopupShowsEveryVerseOfTheChapter)
{
    TRichDoc doc(NewBibleStyleSheet());
    // Verse 0 without an end, or with itself as the end.
    RenderVersesForPopup_Multi(doc, alpha, {TBCVR{_BCV(43, 3, 0), BCV0}, _BCVR(_BCV(43, 3, 0))}, {},
                               u"tlbx.fmBibleView1"_s, false, false, false, QString(), false);
    QSet<int> expected;
    // The expected verses start at 1: verse 0 stands for the whole chapter in the request and is
    // not itself expected among the drawn verses.
    for (int v = 1; v <= GlobalUtils::LstVsOfChp(43, 3); ++v)
        expected.insert(V(43, 3, v));
    EXPECT_EQ(PopupVerses(doc), expected);
    EXPECT_EQ(PopupBibles(doc), QStringList{u"alpha"_s});
}

TEST_F(VerseListRender, ExtraPopupBiblesComeOnceEachAfterThePopupsOwn)
{
    struct Case {
        const char* extra;
        bool allow;
        bool shiftKey;
        bool shiftHeld;
        QStringList bibles;
    };
    // The popup's own Bible comes first even when the setting omits it, and the others follow in
    // the setting's order. In the second case blanks around names, the repeated beta and the
    // unknown name make no difference. The last three cases show that extras need "allow", and
    // also a held Shift key when the setting asks for it.
    const Case cases[] = {
        {"alpha,beta", true, false, false, {u"alpha"_s, u"beta"_s}},
        {"beta, alpha ,beta,nosuch", true, false, false, {u"alpha"_s, u"beta"_s}},
        {"gamma,beta", true, false, false, {u"alpha"_s, u"gamma"_s, u"beta"_s}},
        {"beta", false, false, false, {u"alpha"_s}},
        {"beta", true, true, false, {u"alpha"_s}},
        {"beta", true, true, true, {u"alpha"_s, u"beta"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        iniFile->WriteString(u"general"_s, u"popup.extra.bibles"_s, QString::fromLatin1(c.extra));
        iniFile->WriteBool(u"general"_s, u"popup.extra.bibles.shift"_s, c.shiftKey);
        QStringList titles;
        for (const TVolume* v : PopupVolumes(alpha, c.allow, c.shiftHeld))
            titles << v->Title;
        EXPECT_EQ(titles, c.bibles);
    }
    // Drawn: the own Bible's verse first, then the other one, each once.
    iniFile->WriteString(u"general"_s, u"popup.extra.bibles"_s, u"alpha,beta"_s);
    // The last case above left this setting on; it is turned off so that beta does not depend on
    // the Shift key.
    iniFile->WriteBool(u"general"_s, u"popup.extra.bibles.shift"_s, false);
    TRichDoc doc(NewBibleStyleSheet());
    RenderVersesForPopup_Multi(doc, alpha, {_BCVR(V(43, 3, 16))}, {}, u"tlbx.fmBibleView1"_s, true, true, false,
                               QString(), false);
    EXPECT_EQ(PopupBibles(doc), (QStringList{u"alpha"_s, u"beta"_s}));
    const QString text = doc.toPlainText();
    EXPECT_LT(text.indexOf(u"(alpha)"_s), text.indexOf(u"(beta)"_s));
    // Both sample Bibles have the same words for John 3:16, so a count of two means one copy from
    // each.
    EXPECT_EQ(text.count(u"For God so loved"_s), 2);
}

TEST_F(VerseListRender, PopupHeaderLinksToItsRangeAndARangeTheBibleLacksIsSkipped)
{
    // The sample Bibles hold every verse; a range that is no verse at all is
    // skipped after its title line.
    TRichDoc doc(NewBibleStyleSheet());
    RenderVersesForPopup_Multi(doc, alpha, {_BCVR(V(19, 23, 1), V(19, 23, 3))}, {}, u"tlbx.fmBibleView1"_s, true,
                               false, false, QString(), false);
    QStringList links;
    doc.root().walk([&](const TRichItem& it) {
        if (it.isLink())
            links << it.tag();
        return true;
    });
    ASSERT_FALSE(links.isEmpty());
    // startsWith compares literally, so the ".*?" is part of the expected link and not a pattern.
    EXPECT_TRUE(links.first().startsWith(u"qv://bible.*?id="_s)) << links.first().toStdString();
    EXPECT_EQ(PopupVerses(doc), (QSet<int>{V(19, 23, 1), V(19, 23, 2), V(19, 23, 3)}));
}

TEST_F(VerseListRender, ClipboardMonitorShowsTheReferenceInParenthesesAndTheVerse)
{
    TRichDoc doc(NewBibleStyleSheet());
    RenderVersesForCM(doc, alpha, {_BCVR(V(43, 3, 16)), _BCVR(V(1, 1, 1), V(1, 1, 2))}, true, QString(), 7);
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.startsWith(u"(3:16) For God so loved the world (alpha)"_s)) << text.toStdString();
    // A range of two verses numbers each of them, while the single verse above has no number. The
    // text also pins the two blanks after the parenthesis.
    EXPECT_TRUE(text.contains(u"(1:1-2)  1Verse 1 2Verse 2"_s)) << text.toStdString();
    QList<DocVocab::TClipRefCheckpoint> cps;
    // Checkpoints whose tag does not parse as a clipboard reference are passed over; the rest keep
    // document order, so cps[1] belongs to the second range.
    for (const TRichCheckpointAt& cp : doc.root().checkpoints())
        if (const auto c = DocVocab::ParseClipRefCheckpointTag(cp.checkpoint.tag))
            cps << *c;
    ASSERT_EQ(cps.size(), 2);
    EXPECT_EQ(cps[1].rangeIndex, 1);
    // This is the 7 given as the last argument, carried in the checkpoint beside the range's own
    // position in the list.
    EXPECT_EQ(cps[1].refIndex, 7);
    EXPECT_EQ(cps[1].range, _BCVR(V(1, 1, 1), V(1, 1, 2)));
}

}  // namespace
