#include "qvChapterRender.h"

#include "qvColors.h"
#include "qvConst.h"
#include "qvDocumentDump.h"
#include "qvDocVocabulary.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvInterlinear.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"
#include "qvVolume.h"
#include "qvXrefs.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPen>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextTable>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSec = u"tlbx.fmBibleView1"_s;

int V(int b, int c, int v)
{
    return GlobalUtils::getVerseIndex(b, c, v);
}

// Checkpoints of the document in order: the name when it has one, else the tag.
QStringList Checkpoints(const TRichDoc& doc)
{
    QStringList out;
    for (const TRichCheckpointAt& cp : doc.root().checkpoints())
        out << (cp.checkpoint.name.isEmpty() ? cp.checkpoint.tag : cp.checkpoint.name);
    return out;
}

// The text of verse n (its checkpoint "_QV_VLIDX:n") up to the next
// checkpoint, without the verse number and zero-width blanks.
QString VerseText(const TRichDoc& doc, int n)
{
    const QList<TRichItem> items = doc.root().items();
    QString s;
    bool in = false;
    for (const TRichItem& it : items) {
        if (const auto cp = it.checkpoint()) {
            if (in)
                break;
            in = cp->tag == DocVocab::VerseCheckpointTag(n);
            if (in)
                continue;  // the verse number
        }
        if (in && it.isText() && it.styleNo() != TS_XREFS && it.styleNo() != TS_REL_CMTS)
            s += it.text();
    }
    return s.remove(u'\uFEFF').trimmed();
}

QStringList VerseCheckpoints(const QStringList& cps)
{
    QStringList out;
    for (const QString& c : cps)
        if (DocVocab::ParseVerseCheckpointTag(c))
            out << c;
    return out;
}

class ChapterRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        ini = std::make_unique<TMemIniFile>(root.filePath(u"view.ini"_s));
        qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
    }
    void TearDown() override
    {
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }

    // A whole Bible: the given verses, "Verse n" elsewhere.
    std::unique_ptr<TVolume> Bible(const QHash<int, QString>& verses, const QStringList& props = {})
    {
        QByteArray bytes("\xEF\xBB\xBF");
        for (int vi = 1; vi <= VERSE_COUNT; ++vi)
            bytes += verses.value(vi, u"Verse %1"_s.arg(vi)).toUtf8() + "\r\n";
        const QString file = root.filePath(u"Bibles/b%1.ont"_s.arg(++count));
        qvtest::WriteAll(file, bytes);
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(file), false, props);
    }

    void Set(const QString& key, const QString& value) { ini->WriteString(kSec, key, value); }

    void Prepare(TVolume* vol)
    {
        doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
        PreparePH(PH, vol, ini.get(), kSec);
    }

    void Chapter(TVolume* vol, int vi, const TRenderReadingSessions& rp = {})
    {
        Prepare(vol);
        RenderChapter(*doc, vol, _VsRefArray(vi), PH, rp);
    }

    QTemporaryDir root;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TRichDoc> doc;
    TParsingHelper PH;
    int count = 0;
};

// ---- Order of the document ----

TEST_F(ChapterRender, AChapterWithHeaderAndFooterHasItsCheckpointsInDocumentOrder)
{
    Set(u"dbv.show.header.footer"_s, u"1"_s);
    auto vol = Bible({});
    Chapter(vol.get(), V(43, 3, 16));
    ASSERT_TRUE(PH.BFO.headerFooter);

    QStringList expected{u"_HEADER_SECTION_"_s, u"_HEADER_SECTION_"_s};
    for (int n = 1; n <= 36; ++n)
        expected << DocVocab::VerseCheckpointTag(n);
    expected << u"_QV_VLIDX:-1"_s << u"_FOOTER_SECTION_"_s << u"_FOOTER_SECTION_"_s;
    EXPECT_EQ(Checkpoints(*doc), expected);
    for (int n = 1; n <= 36; ++n)
        EXPECT_EQ(VerseText(*doc, n), u"Verse %1"_s.arg(V(43, 3, n))) << n;

    // The header table: the book and chapter, and the 21 chapters of John,
    // the current one not a link.
    const QList<TRichItem> items = doc->root().items();
    ASSERT_GE(PH.BVHeaderTableItemNo, 0);
    const TRichItem& header = items.at(PH.BVHeaderTableItemNo);
    ASSERT_EQ(header.kind(), TRichItemKind::Table);
    EXPECT_EQ(header.name(), u"bible_view_header_table"_s);
    const QList<TRichPart> cells = header.cells();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].items().at(0).text(), gc_Books[43].name + u" 3"_s);
    QStringList numbers, links;
    for (const TRichItem& it : cells[1].items()) {
        if (it.styleNo() == TS_CHAPTER_NO_LINK)
            numbers << u"[%1]"_s.arg(it.text());
        else if (it.styleNo() == TS_CHAPTER_LINKS) {
            numbers << it.text();
            links << it.tag();
        }
    }
    EXPECT_EQ(numbers.size(), 21);
    EXPECT_EQ(numbers.value(2), u"[3]"_s);
    const int john1 = GlobalUtils::chapterIndexFromChapter(43, 1);
    EXPECT_EQ(links.value(0), DocVocab::ViewChapterCommandTag(john1));
    EXPECT_EQ(links.value(2), DocVocab::ViewChapterCommandTag(john1 + 3));

    // The footer: previous chapter, top, next chapter.
    QStringList footer;
    for (const TRichItem& it : items)
        if (it.isLink() && DocVocab::ParseCommandTag(it.tag()).kind != DocVocab::TDocCommandKind::None &&
            it.block().position() > header.position() + header.length())
            footer << it.tag();
    EXPECT_EQ(footer, (QStringList{DocVocab::ViewChapterCommandTag(john1 + 1), DocVocab::ScrollToTopCommandTag(),
                                   DocVocab::ViewChapterCommandTag(john1 + 3)}));
}

TEST_F(ChapterRender, TheFooterOfTheFirstAndLastChapterAndTheHeaderOfAOneChapterBook)
{
    Set(u"dbv.show.header.footer"_s, u"1"_s);
    auto vol = Bible({});
    struct Case {
        int vi;
        bool prev, next;
        int chapters;
    };
    const Case cases[] = {{V(1, 1, 1), false, true, 50}, {V(66, 22, 1), true, false, 22}, {V(65, 1, 3), true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vi);
        Chapter(vol.get(), c.vi);
        const int ci = GlobalUtils::chapterFromVerseIndex(c.vi);
        QStringList tags;
        int numbers = 0, current = 0;
        doc->root().walk([&](const TRichItem& it) {
            if (it.isLink())
                tags << it.tag();
            if (it.part().isCell() && it.styleNo() == TS_CHAPTER_LINKS)
                ++numbers;
            if (it.part().isCell() && it.styleNo() == TS_CHAPTER_NO_LINK)
                ++numbers, ++current;
            return true;
        });
        EXPECT_EQ(tags.contains(DocVocab::ViewChapterCommandTag(ci - 1)), c.prev);
        EXPECT_EQ(tags.contains(DocVocab::ViewChapterCommandTag(ci + 1)), c.next);
        EXPECT_EQ(numbers, c.chapters);
        EXPECT_EQ(current, 1);
    }
}

// Rendering again with the same parsing state used to append the fixed
// colour entries after the earlier ones, so the converter's colour numbers
// pointed at the wrong colours (and the table grew with every render).
TEST_F(ChapterRender, TheFixedColoursStayEntriesZeroToFourteenRenderAfterRender)
{
    auto vol = Bible({{V(43, 3, 16), u"For <FR>God<Fr> so loved"_s}});
    Prepare(vol.get());
    PH.BFO.woj = true;
    PH.BFO.wojClr = RGB(200, 0, 0);
    for (int n = 0; n < 3; ++n) {
        RenderChapter(*doc, vol.get(), _VsRefArray(V(43, 3, 16)), PH);
        ASSERT_EQ(PH.colors.size(), 15) << n;
        EXPECT_EQ(PH.colors.at(2), RGB(200, 0, 0));
        bool red = false;
        for (const TRichItem& it : doc->root().items())
            red |= it.text() == u"God"_s && it.charFormat().foreground().color() == QColor(200, 0, 0);
        EXPECT_TRUE(red) << n;
    }
}

// A view rendering chapter after chapter into one document used to add
// text and paragraph styles with every render (the end of a render changes
// some styles it added, so the next one met their looks no more), and each
// render grew slower with the sheet. The sheet now stays as the first
// render left it, and every render looks as it does in a fresh document.
TEST_F(ChapterRender, RenderingAgainIntoOneDocumentKeepsItsStyleSheetAndLook)
{
    Set(u"dbv.strongs"_s, u"0"_s);
    Set(u"dbv.show.header.footer"_s, u"1"_s);
    const QString verse = u"And God<WH430> said<WH559>, Let there be <FI>light<Fi>: and there was light<WH216>."_s;
    auto vol = Bible({{V(1, 1, 1), u"<TS>The First Book<Ts>In the beginning<WH7225> God<WH430> created<WH1254>."_s},
                      {V(1, 1, 2), verse + u"<RF>Heb. a note<Rf><CM>"_s},
                      {V(1, 1, 3), u"<FR>Words of the Lord<Fr> and words<WH1697> <FI>added<Fi>."_s},
                      {V(1, 2, 1), u"<TS>Heading<Ts>"_s + verse + u"<CM>"_s},
                      {V(1, 2, 2), u"<RF q=a>Or, a note<Rf>"_s + verse}});
    Prepare(vol.get());
    TRichDoc reused(NewBibleStyleSheet());
    struct TSheet {
        int text = 0, para = 0;
    };
    QHash<int, TSheet> first;  // by chapter
    for (int n = 0; n < 6; ++n) {
        const int vi = n % 2 ? V(1, 2, 1) : V(1, 1, 1);
        SCOPED_TRACE(n);
        RenderChapter(reused, vol.get(), _VsRefArray(vi), PH);
        const TSheet sheet{reused.styles().textStyleCount(), reused.styles().paraStyleCount()};
        if (n < 2) {
            ASSERT_GT(sheet.text, DEF_TEXT_STYLES) << "the verses add styles of their own";
            first.insert(vi, sheet);
        }
        EXPECT_EQ(sheet.text, first[vi].text);
        EXPECT_EQ(sheet.para, first[vi].para);

        TRichDoc fresh(NewBibleStyleSheet());
        RenderChapter(fresh, vol.get(), _VsRefArray(vi), PH);
        EXPECT_EQ(reused.toHtml(), fresh.toHtml());
        EXPECT_EQ(sheet.text, fresh.styles().textStyleCount());
        EXPECT_EQ(sheet.para, fresh.styles().paraStyleCount());
    }
}

TEST_F(ChapterRender, ALongRangeIsCutAfterOneThousandAndOneVerses)
{
    auto vol = Bible({});
    Prepare(vol.get());
    PrepareRV(*doc, vol.get(), PH);
    RenderVersesAsChapter(*doc, vol.get(), _BCVR(V(1, 1, 1), V(1, 1, 1) + 4999), {}, PH, true);
    const QStringList verses = VerseCheckpoints(Checkpoints(*doc));
    ASSERT_EQ(verses.size(), 1002);
    EXPECT_EQ(verses.at(1000), DocVocab::VerseCheckpointTag(1001));
    EXPECT_EQ(verses.last(), u"_QV_VLIDX:-1"_s);
}

TEST_F(ChapterRender, ASingleVerseShowsItsNumberOnlyInInterlinearVerseMode)
{
    auto vol = Bible({});
    for (const bool interlinear : {false, true}) {
        Prepare(vol.get());
        PH.BFO.showVerseNumbers = true;
        PH.BFO.InterlVer = interlinear;
        PrepareRV(*doc, vol.get(), PH);
        RenderVersesAsChapter(*doc, vol.get(), _BCVR(V(43, 3, 16)), {}, PH, true);
        bool number = false;
        for (const TRichItem& it : doc->root().items())
            number |= it.styleNo() == TS_VERSE_NUMBERS && it.text().contains(u"16"_s);
        EXPECT_EQ(number, interlinear);
    }
}

// A verse range of word stacks stays on one line, scrolled sideways, unless
// the view's settings ask for wrapping; nothing else is kept from wrapping.
TEST_F(ChapterRender, InterlinearVerseModeWrapsOnlyWhenTheViewAsksForIt)
{
    auto vol = Bible({});
    const struct {
        const char* what;
        bool interlVer;
        const char* wordwrap;  // nullptr: key absent
        bool wraps;
    } cases[] = {
        {"a chapter", false, nullptr, true},
        {"a chapter, the key off", false, "0", true},
        {"interlinear verse mode, the key absent", true, nullptr, false},
        {"interlinear verse mode, the key off", true, "0", false},
        {"interlinear verse mode, the key on", true, "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ini = std::make_unique<TMemIniFile>(root.filePath(u"view.ini"_s));
        if (c.wordwrap)
            Set(u"dbv.interl.wordwrap"_s, QString::fromLatin1(c.wordwrap));
        Prepare(vol.get());
        PH.BFO.InterlVer = c.interlVer;
        // A document that did not wrap before must wrap again when it should.
        QTextOption option = doc->defaultTextOption();
        option.setWrapMode(c.wraps ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        RenderChapter(*doc, vol.get(), _VsRefArray(V(43, 3, 16)), PH);
        EXPECT_EQ(doc->defaultTextOption().wrapMode() != QTextOption::NoWrap, c.wraps);
    }
}

// The trace of the regrouping: on request only, one file per render in the
// cache folder, named after the Bible, the book, the chapter and the range,
// holding that render's verses alone.
TEST_F(ChapterRender, TheInterlinearTraceIsWrittenOnlyWhenSwitchedOn)
{
    iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"prog/config.ini"_s));
    const auto cleanUp = qScopeGuard([] {
        Interl::SetDebug(false);
        Interl::ClearDebugList();
        iniFile.reset();
    });
    const int vi = V(1, 1, 2);
    auto vol = Bible({{V(1, 1, 1), u"In the beginning<WH7225> God<WH430>."_s}});
    const QDir cache(GetAppCacheFolder());
    const QString title = vol->Title;
    const QString file = u"InterDebug-"_s + title + u"_"_s + gc_Books[1].name + u"_1_"_s + QString::number(vi - 1) +
                         u"-"_s + QString::number(vi + 1) + u".intertags"_s;

    const auto render = [&](bool debug) {
        iniFile->WriteBool(u"general"_s, u"interlinear.debug"_s, debug);
        Prepare(vol.get());
        PH.BFO.strong = true;
        PH.BFO.InterlVer = true;
        PH.BFO.InterlVerRangePlus = 1;
        RenderChapter(*doc, vol.get(), _VsRefArray(vi), PH);
    };

    // A trace left on by another render is switched off.
    Interl::SetDebug(true);
    render(false);
    EXPECT_FALSE(Interl::GetDebug());
    EXPECT_FALSE(cache.exists(file));

    // Rendered twice: the file holds the second render only.
    render(true);
    render(true);
    EXPECT_TRUE(Interl::GetDebug());
    QFile f(cache.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    QStringList verses;
    for (const QString& l : lines)
        if (l.startsWith(u"___VERSE IDX"_s))
            verses << l;
    const QString bar = u")____________________________________"_s;
    EXPECT_EQ(verses, (QStringList{u"___VERSE IDX ("_s + QString::number(vi - 1) + bar,
                                   u"___VERSE IDX ("_s + QString::number(vi) + bar,
                                   u"___VERSE IDX ("_s + QString::number(vi + 1) + bar}));
    // The tagged words of the first verse are traced.
    EXPECT_TRUE(lines.contains(u"___Interlinear Start___"_s));
    EXPECT_TRUE(lines.join(u'\n').contains(u"H7225"_s));
}

TEST_F(ChapterRender, VerseNumbersOfLaterChaptersNameTheirChapter)
{
    const int ci = GlobalUtils::chapterIndexFromChapter(43, 3);
    EXPECT_EQ(GetVerseNumberString(V(43, 3, 16), ci, false, true), u"16"_s);
    EXPECT_EQ(GetVerseNumberString(V(43, 4, 2), ci, false, true), u"4:2"_s);
    EXPECT_EQ(GetVerseNumberString(V(44, 1, 1), ci, true, true), gc_Books[44].aliases[3].name + u" 1:1"_s);
    EXPECT_EQ(GetVerseNumberString(V(43, 3, 16), ci, false, false), QString());
    EXPECT_EQ(GetVerseNumberString(VERSE_COUNT, CHAPTER_COUNT, false, true), u"21"_s);
}

// ---- Headings and paragraphs ----

TEST_F(ChapterRender, InParagraphModeAVerseRunsOnUnlessAHeadingOrAReadingStartComesFirst)
{
    Set(u"dbv.paragraph.mode"_s, u"1"_s);
    Set(u"dbv.chapter.headings"_s, u"1"_s);
    auto vol = Bible({{V(43, 3, 1), u"One"_s}, {V(43, 3, 2), u"Two"_s}, {V(43, 3, 3), u"<TS>Heading<Ts>Three"_s},
                      {V(43, 3, 4), u"Four"_s}, {V(43, 3, 5), u"Five"_s}});
    TRenderReadingSession session;
    session.URLs = {u"43.3.5-43.3.6"_s};
    Chapter(vol.get(), V(43, 3, 1), {session});
    ASSERT_TRUE(PH.BFO.paragraphMode);
    ASSERT_TRUE(PH.BFO.showHeadings);

    QHash<int, QTextBlock> blocks;
    for (const TRichCheckpointAt& cp : doc->root().checkpoints())
        if (const auto n = DocVocab::ParseVerseCheckpointTag(cp.checkpoint.tag); n && *n > 0 && *n <= 5)
            blocks[*n] = doc->root().items().at(cp.itemNo).block();
    EXPECT_EQ(blocks[2], blocks[1]) << "verse 2 runs on";
    EXPECT_NE(blocks[3], blocks[2]) << "verse 3 has a heading";
    EXPECT_EQ(blocks[4], blocks[3]);
    EXPECT_NE(blocks[5], blocks[4]) << "a reading starts at verse 5";

    // The heading stands before verse 3 and is not repeated in its text.
    QString before3;
    for (const TRichItem& it : doc->root().items()) {
        if (it.checkpoint() && it.checkpoint()->tag == DocVocab::VerseCheckpointTag(3))
            break;
        before3 += it.text();
    }
    EXPECT_TRUE(before3.endsWith(u"Heading"_s) || before3.contains(u"Heading"_s)) << before3.toStdString();
    EXPECT_EQ(VerseText(*doc, 3), u"Three"_s);
}

// ---- A chapter's beginning ----

// Psalm 119 with headings, footnotes, Strong's numbers and paragraphs.
QHash<int, QString> LongChapter(bool hebrew);

namespace {

// The lines of a document laid out at a width: per line its text and top,
// down to (not including) the line where document position end lies.
QList<std::pair<QString, qreal>> LinesBefore(QTextDocument& d, int end)
{
    d.setTextWidth(420);
    QAbstractTextDocumentLayout* layout = d.documentLayout();
    QList<std::pair<QString, qreal>> out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        const qreal top = layout->blockBoundingRect(b).top();
        const QTextLayout* tl = b.layout();
        for (int i = 0; tl && i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            if (b.position() + line.textStart() + line.textLength() >= end)
                return out;
            out.append({b.text().mid(line.textStart(), line.textLength()), top + line.y()});
        }
    }
    return out;
}

// The first paragraph or run whose format differs between two documents of
// the same text, their style numbers left out (a render in two steps may
// number its styles otherwise); empty when there is none.
QString FirstFormatDifference(const QTextDocument& a, const QTextDocument& b)
{
    const auto look = [](QTextFormat f) {
        f.clearProperty(RichProp::StyleNo);
        f.clearProperty(RichProp::ParaNo);
        return qvtest::FormatText(f);
    };
    int n = 0;
    for (QTextBlock x = a.begin(), y = b.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next(), ++n) {
        if (look(x.blockFormat()) != look(y.blockFormat()))
            return u"paragraph %1: %2, not %3"_s.arg(n).arg(look(x.blockFormat()), look(y.blockFormat()));
        for (QTextBlock::iterator i = x.begin(), j = y.begin(); !i.atEnd() && !j.atEnd(); ++i, ++j)
            if (look(i.fragment().charFormat()) != look(j.fragment().charFormat()))
                return u"paragraph %1, \"%2\": %3, not %4"_s.arg(n).arg(i.fragment().text(),
                                                                         look(i.fragment().charFormat()),
                                                                         look(j.fragment().charFormat()));
    }
    return QString();
}

// The document position of verse n's checkpoint.
int VersePosition(const TRichDoc& d, int n)
{
    const auto cp = d.root().findCheckpointByTag(DocVocab::VerseCheckpointTag(n));
    return cp ? d.root().items().at(cp->itemNo).position() : -1;
}

}  // namespace

// A view shows a chapter's beginning first and appends the rest a moment
// later: every line before the one where the last verse of the beginning
// starts is a line of the whole chapter, with its text and in its place,
// and once the rest is in, the document reads and lays out as the whole
// chapter rendered at once, down to its end checkpoint, footnotes and
// footer; whether verses run on in paragraphs or stand one per line, right
// to left, from the first verse or from one in the middle.
TEST_F(ChapterRender, AChapterInTwoStepsIsTheWholeChapterAndItsBeginningKeepsItsLines)
{
    const struct {
        bool paragraphs, hebrew;
        int fn;
        int from, cut;  // verse moved to, last verse of the beginning
    } cases[] = {{false, false, FNS_AFTER, 1, 17},   {true, false, FNS_BOTTOM, 1, 17},
                 {false, false, FNS_BOTTOM, 100, 116}, {true, false, FNS_INLINE, 100, 116},
                 {true, true, FNS_BOTTOM, 1, 24},    {true, false, FNS_BOTTOM, 170, 175}};
    Set(u"dbv.show.header.footer"_s, u"1"_s);
    Set(u"dbv.chapter.headings"_s, u"1"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(u"paragraphs %1, hebrew %2, verse %3, cut %4"_s.arg(c.paragraphs).arg(c.hebrew).arg(c.from).arg(c.cut)
                         .toStdString());
        Set(u"dbv.paragraph.mode"_s, c.paragraphs ? u"1"_s : u"0"_s);
        Set(u"dbv.footnotes.pos"_s, QString::number(c.fn));
        auto vol = Bible(LongChapter(c.hebrew), c.hebrew ? QStringList{u"r2l=1"_s} : QStringList());
        Chapter(vol.get(), V(19, 119, c.from));
        ASSERT_EQ(PH.BFO.paragraphMode, c.paragraphs);
        const std::unique_ptr<TRichDoc> whole = std::move(doc);
        const QString wholeFootnotes = PH.FootnotesSideText;

        Prepare(vol.get());
        TChapterSteps steps(*doc, {vol.get()}, _VsRefArray(V(19, 119, c.from)), PH);
        ASSERT_FALSE(steps.Begin(V(19, 119, c.cut)));
        EXPECT_FALSE(steps.Whole());
        QStringList cps = VerseCheckpoints(Checkpoints(*doc));
        ASSERT_EQ(cps.size(), c.cut) << "verses 1 to the cut, no end yet";
        EXPECT_EQ(cps.last(), DocVocab::VerseCheckpointTag(c.cut));
        EXPECT_FALSE(Checkpoints(*doc).contains(DocVocab::FOOTER_SECTION.toString()));
        EXPECT_EQ(VerseText(*doc, c.cut - 1), VerseText(*whole, c.cut - 1));
        const int end = VersePosition(*doc, c.cut);
        ASSERT_GT(end, 0);
        ASSERT_EQ(VersePosition(*whole, c.cut), end) << "the same text before the last verse";
        const auto lines = LinesBefore(*doc, end);
        EXPECT_GT(lines.size(), 10);
        EXPECT_EQ(lines, LinesBefore(*whole, end));

        steps.Rest();
        EXPECT_TRUE(steps.Whole());
        EXPECT_EQ(Checkpoints(*doc), Checkpoints(*whole));
        EXPECT_EQ(doc->toPlainText(), whole->toPlainText());
        EXPECT_EQ(PH.FootnotesSideText, wholeFootnotes);
        EXPECT_EQ(FirstFormatDifference(*doc, *whole), QString()) << "the same looks, style numbers aside";
        // The same lines in the same places, down to the footer.
        const auto got = LinesBefore(*doc, doc->characterCount());
        const auto want = LinesBefore(*whole, whole->characterCount());
        EXPECT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "line " << i << ": \"" << got[i].first.toStdString() << "\" at " << got[i].second
                              << ", not \"" << want[i].first.toStdString() << "\" at " << want[i].second;
                break;
            }
        steps.Rest();  // nothing more
        EXPECT_EQ(doc->toPlainText(), whole->toPlainText());
    }
}

// The beginning is never cut before the verse moved to, nor after a single
// verse (which would go without its number); a cut at or past the end, or
// none, is the whole chapter. What cannot stop after a verse (two Bibles
// side by side, the interlinear verse range) renders whole.
TEST_F(ChapterRender, AChapterBeginningIsCutNeitherBeforeTheVerseNorAfterOneVerse)
{
    auto vol = Bible({});
    auto other = Bible({});
    const struct {
        int from, cut;  // verse moved to, cut asked for
        int verses;     // verse checkpoints
        bool whole;
        bool twoBibles = false;
    } cases[] = {{1, V(43, 3, 1), 2, false},   {20, V(43, 3, 5), 20, false}, {1, 0, 36, true},
                 {1, V(43, 3, 35), 35, false}, {1, V(43, 3, 36), 36, true},  {1, V(43, 4, 3), 36, true},
                 {1, V(43, 3, 10), 2 * 36, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(u"from %1, cut %2, two Bibles %3"_s.arg(c.from).arg(c.cut).arg(c.twoBibles).toStdString());
        Prepare(vol.get());
        TVolumes vols{vol.get()};
        if (c.twoBibles)
            vols.append(other.get());
        TChapterSteps steps(*doc, vols, _VsRefArray(V(43, 3, c.from)), PH);
        EXPECT_EQ(steps.Begin(c.cut), c.whole);
        EXPECT_EQ(steps.Whole(), c.whole);
        const QStringList cps = Checkpoints(*doc);
        EXPECT_EQ(VerseCheckpoints(cps).size(), c.verses + (c.whole ? 1 : 0));
        EXPECT_EQ(cps.contains(DocVocab::VerseEndCheckpointTag()), c.whole);
        EXPECT_TRUE(doc->toPlainText().contains(u"1 Verse"_s)) << "numbered";
    }
    Prepare(vol.get());
    PH.BFO.InterlVer = true;
    PH.BFO.InterlVerRangePlus = 2;
    TChapterSteps interlinear(*doc, {vol.get()}, _VsRefArray(V(43, 3, 10)), PH);
    EXPECT_TRUE(interlinear.Begin(V(43, 3, 11)));
    EXPECT_EQ(VerseCheckpoints(Checkpoints(*doc)).size(), 5 + 1);
}

// The amount of text a beginning is measured by: characters, each paragraph
// (with its end) rounded up to whole lines, from a position inside one.
TEST_F(ChapterRender, TheAmountOfTextRoundsEachParagraphUpToWholeLines)
{
    QTextDocument d;
    d.setPlainText(u"abcdefghi\nab\nabcdefghijklmnopqrstu"_s);  // blocks of 10, 3 and 22 with their ends
    const struct {
        int from, lineChars, want;
    } cases[] = {{0, 0, 35}, {0, 10, 10 + 10 + 30}, {5, 10, 10 + 10 + 30}, {9, 10, 10 + 10 + 30},
                 {10, 10, 10 + 30}, {12, 10, 10 + 30}, {13, 10, 30}, {0, 100, 300}, {20, 0, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(u"from %1, line %2"_s.arg(c.from).arg(c.lineChars).toStdString());
        EXPECT_EQ(TextAmount(d, c.from, c.lineChars), c.want);
    }
}

// A beginning cut by the amount of text ends at the first verse, from the
// one moved to on and after two verses at least, past which the document
// holds that much from where the verse moved to starts; the verse starts it
// reports are those of the verses' checkpoints; the rest makes the whole
// chapter. Too much text for any verse before the last, no amount, or a
// layout that cannot be cut give the whole chapter at once.
TEST_F(ChapterRender, ABeginningFilledByTheAmountOfTextEndsAtTheFirstVersePastIt)
{
    Set(u"dbv.show.header.footer"_s, u"1"_s);
    Set(u"dbv.chapter.headings"_s, u"1"_s);
    auto vol = Bible(LongChapter(false));
    auto other = Bible(LongChapter(false));
    const struct {
        bool paragraphs;
        int from, chars;
        bool whole;
        bool twoBibles = false;
    } cases[] = {{false, 1, 1500, false}, {true, 1, 1500, false},  {false, 100, 800, false},
                 {true, 175, 1, false},   {false, 1, 1, false},    {false, 1, 1000000, true},
                 {false, 1, 0, true},     {false, 1, 1500, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(u"paragraphs %1, verse %2, chars %3, two Bibles %4"_s.arg(c.paragraphs).arg(c.from).arg(c.chars)
                         .arg(c.twoBibles).toStdString());
        Set(u"dbv.paragraph.mode"_s, c.paragraphs ? u"1"_s : u"0"_s);
        Chapter(vol.get(), V(19, 119, c.from));
        const QString whole = doc->toPlainText();

        Prepare(vol.get());
        TVolumes vols{vol.get()};
        if (c.twoBibles)
            vols.append(other.get());
        TChapterSteps steps(*doc, vols, _VsRefArray(V(19, 119, c.from)), PH);
        ASSERT_EQ(steps.BeginFilling(c.chars), c.whole);
        if (c.whole) {
            EXPECT_EQ(steps.LastVerse(), 0);
            if (!c.twoBibles) {
                EXPECT_EQ(doc->toPlainText(), whole);
            }
            continue;
        }
        const int last = steps.LastVerse();
        const int first = V(19, 119, c.from);
        ASSERT_GE(last, std::max(first, V(19, 119, 2)));
        ASSERT_LT(last, V(19, 119, 176));
        EXPECT_EQ(VerseCheckpoints(Checkpoints(*doc)).size(), last - V(19, 119, 1) + 1);
        for (int vi = V(19, 119, 1); vi <= last; ++vi)
            ASSERT_EQ(steps.VerseStart(vi), VersePosition(*doc, vi - V(19, 119, 1) + 1)) << "verse " << vi;
        EXPECT_EQ(steps.VerseStart(last + 1), -1);
        const int start = steps.VerseStart(first);
        EXPECT_GE(doc->characterCount() - start, c.chars) << "filled";
        if (last > std::max(first, V(19, 119, 2))) {
            EXPECT_LT(steps.VerseStart(last - 1) - start, c.chars) << "not filled before its last verse";
        }
        steps.Rest();
        EXPECT_TRUE(steps.Whole());
        EXPECT_EQ(doc->toPlainText(), whole);
    }
}

// Psalm 119's letter headings ("א ALEPH.") of an English Bible were laid
// out right to left, the full stop on the wrong side: the heading took the
// direction of its first strong character instead of its Bible's.
TEST_F(ChapterRender, AHeadingTakesTheDirectionOfItsBible)
{
    Set(u"dbv.chapter.headings"_s, u"1"_s);
    const struct {
        const char* what;
        QStringList props;
        QString heading;
        QString needle;  // a part of the heading that only it holds
        Qt::LayoutDirection want;
    } cases[] = {
        {"left to right, a Hebrew letter first", {}, u"\u05D0 ALEPH."_s, u"ALEPH."_s, Qt::LeftToRight},
        {"left to right, Latin", {}, u"The first part"_s, u"first part"_s, Qt::LeftToRight},
        {"right to left, Latin first", {u"r2l=1"_s}, u"ALEPH \u05D0"_s, u"ALEPH"_s, Qt::RightToLeft},
    };
    auto other = Bible({});
    for (const auto& c : cases)
        for (const bool sideBySide : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (sideBySide ? ", beside another Bible" : ""));
            auto vol = Bible({{V(19, 119, 1), u"<TS>"_s + c.heading + u"<Ts>Blessed are the undefiled"_s}}, c.props);
            if (sideBySide) {
                Prepare(vol.get());
                RenderChapter(*doc, TVolumes{vol.get(), other.get()}, _VsRefArray(V(19, 119, 1)), PH);
                ASSERT_GE(PH.BVTableItemNo, 0);
            } else {
                Chapter(vol.get(), V(19, 119, 1));
                ASSERT_TRUE(PH.BFO.showHeadings);
            }
            const QTextBlock block = doc->find(c.needle).block();
            ASSERT_TRUE(block.isValid());
            EXPECT_EQ(block.textDirection(), c.want) << block.text().toStdString();
            // The verse after it follows its Bible too.
            EXPECT_EQ(doc->find(u"undefiled"_s).block().textDirection(), c.want);
        }
}

TEST_F(ChapterRender, ReadingPlanMarkersStandAtEveryRangeThatParses)
{
    Set(u"dbv.show.header.footer"_s, u"0"_s);
    auto vol = Bible({});
    TRenderReadingSession session;
    session.URLs = {u"43.3.2"_s, u"not a range"_s, u"43.3.5-43.3.6"_s};
    session.day = QDate(2024, 5, 1);
    Chapter(vol.get(), V(43, 3, 1), {session});
    QStringList order;
    for (const TRichItem& it : doc->root().items()) {
        if (const auto cp = it.checkpoint(); cp && DocVocab::ParseVerseCheckpointTag(cp->tag))
            order << cp->tag.mid(10);
        if (it.kind() == TRichItemKind::Table)
            order << it.name();
    }
    EXPECT_EQ(order.mid(0, 9), (QStringList{u"1"_s, u"reading_plan_tbl_start"_s, u"2"_s, u"reading_plan_tbl_stop"_s,
                                            u"3"_s, u"4"_s, u"reading_plan_tbl_start"_s, u"5"_s, u"6"_s}));
    EXPECT_EQ(order.value(9), u"reading_plan_tbl_stop"_s);
    bool done = false;
    doc->root().walk([&](const TRichItem& it) {
        done |= DocVocab::ParseCommandTag(it.tag()).kind == DocVocab::TDocCommandKind::ReadingDone;
        return true;
    });
    EXPECT_TRUE(done);
}

TEST_F(ChapterRender, ReadingPlanMarkersShowTheBoundPicturesElseDrawnOnes)
{
    QImage start(9, 9, QImage::Format_ARGB32);
    start.fill(Qt::blue);
    TRenderServices services;
    services.ReadingPlanImage = [&](int index) { return index == 0 ? start : QImage(); };
    const TScopedRenderServices bound(services);
    auto vol = Bible({});
    TRenderReadingSession session;
    session.URLs = {u"43.3.2"_s};
    Chapter(vol.get(), V(43, 3, 1), {session});
    QHash<QString, QSize> sizes;
    doc->root().walk([&](const TRichItem& it) {
        if (it.kind() == TRichItemKind::Picture)
            sizes.insert(it.name(), it.image().size());
        return true;
    });
    EXPECT_EQ(sizes.value(DocVocab::READING_START_IMAGE_NAME.toString()), QSize(9, 9));
    // A null picture: the drawn stop marker.
    EXPECT_EQ(sizes.value(DocVocab::READING_STOP_IMAGE_NAME.toString()), QSize(25, 25));
}

// ---- Cross references after the verse ----

TEST_F(ChapterRender, CrossReferencesAreListedOnceAndNotWhenPlacedInline)
{
    Set(u"dbv.xrefs"_s, u"1"_s);
    Set(u"dbv.xrefs.bidi"_s, u"1"_s);
    auto vol = Bible({{V(43, 3, 16), u"For God so loved<RX 43.3.17> the world"_s}});
    ASSERT_TRUE(vol->HasXRefs());
    TBXrefs overlay(root.filePath(u"mine.xrefs.qvm"_s), u"mine"_s, true, u"xrefs"_s);
    overlay.AddXRef(_BCV(V(43, 3, 16)), _BCV(V(43, 3, 17)));  // already inline
    overlay.AddXRef(_BCV(V(43, 3, 16)), _BCV(V(1, 1, 1)));
    overlay.AddXRef(_BCV(V(45, 5, 8)), _BCV(V(43, 3, 16)));   // points to the verse
    Prepare(vol.get());
    PH.BFO.xrefsOverlay = {&overlay, &overlay};  // the same target twice
    PH.BFO.xrefsBidiPattern = u"from %s"_s;
    PrepareRV(*doc, vol.get(), PH);
    RenderVersesAsChapter(*doc, vol.get(), _BCVR(V(43, 3, 1), V(43, 3, 36)), {}, PH, true);

    QStringList listed;
    for (const TRichItem& it : doc->root().items())
        if (it.styleNo() == TS_XREFS) {
            const auto tag = DocVocab::ParseXrefItemTag(it.tag());
            ASSERT_TRUE(tag.has_value()) << it.tag().toStdString();
            EXPECT_EQ(tag->bibleTitle, vol->Title);
            listed << it.text();
        }
    // After verse 16: the one not placed inline, listed once, and the one
    // from Romans 5:8; after verse 17: the one from verse 16.
    EXPECT_EQ(listed, (QStringList{u" Gen 1:1;"_s, u" from Rom 5:8;"_s, u" from John 3:16;"_s}));
}

// ---- Inline commentary entries ----

// Which text styles of an entry LightenInlineCommentary lightens, the same
// in the flow and the table layout: each style once, a style an earlier
// entry marked not again, a link style always. The colour is one whose
// luminance 215 (step 8) shifts by a unit when set a second time, so
// lightening twice shows.
TEST(InlineCommentary, EachTextStyleIsLightenedOnceAndLinksAlways)
{
    const TColor dark = RGB(0, 5, 20);
    const int step = 8;
    const QColor once = ToQColor(GlobalUtils::SetLuma(dark, 215));
    ASSERT_NE(ToQColor(GlobalUtils::SetLuma(FromQColor(once), 215)), once) << "the colour must show a second pass";
    struct Case {
        const char* name;
        bool link;
        int nextStyleNo;  // -1: not lightened yet; 0: lightened by an earlier entry
        int items;        // items of the entry in this style
        QColor after;
    };
    const Case cases[] = {
        {"plain text", false, -1, 1, once},
        {"plain text in several items", false, -1, 3, once},
        {"plain text an earlier entry lightened", false, 0, 1, ToQColor(dark)},
        {"link", true, -1, 2, once},
        {"link an earlier entry lightened", true, 0, 1, once},
    };
    for (const int perc : {step, -1}) {
        TRichDoc doc(NewBibleStyleSheet());
        QList<int> styles;
        for (const Case& c : cases) {
            TRichTextStyle ts = doc.styles().textStyle(TS_NORMAL);
            ts.standard = false;
            ts.name = QString::fromLatin1(c.name);
            ts.look.setForeground(ToQColor(dark));
            ts.look.setAnchor(c.link);
            ts.nextStyleNo = c.nextStyleNo;
            styles << doc.styles().addTextStyle(ts);
            for (int k = 0; k < c.items; ++k)
                doc.appendText(doc.root(), u"word "_s, styles.last(), PS_NORMAL,
                               doc.root().itemCount() == 0 ? TRichStart::NewParagraph : TRichStart::Continue);
        }
        doc.appendPicture(doc.root(), QImage(4, 4, QImage::Format_ARGB32), -1, TRichStart::Continue);

        LightenInlineCommentary(doc, doc.root().items(), perc);
        for (int k = 0; k < int(std::size(cases)); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(c.name) + (perc < 0 ? ", lightening off" : ""));
            const TRichTextStyle& ts = doc.styles().textStyle(styles.at(k));
            EXPECT_EQ(ts.look.foreground().color(), perc < 0 ? ToQColor(dark) : c.after);
            EXPECT_EQ(ts.nextStyleNo, perc < 0 || c.after == ToQColor(dark) ? c.nextStyleNo : 0);
        }
    }
}

// ---- The table layout ----

TEST_F(ChapterRender, TwoBiblesGoIntoTheTableOneCellPerVerseAndBible)
{
    auto vol = Bible({});
    Prepare(vol.get());
    RenderChapter(*doc, TVolumes{vol.get(), vol.get()}, _VsRefArray(V(65, 1, 1)), PH);
    const QList<TRichItem> items = doc->root().items();
    ASSERT_GE(PH.BVTableItemNo, 0);
    ASSERT_LT(PH.BVTableItemNo, items.size());
    ASSERT_EQ(items.at(PH.BVTableItemNo).kind(), TRichItemKind::Table);
    QTextTable* t = items.at(PH.BVTableItemNo).table();
    // Jude has 25 verses: one row each and the empty last row; a column per Bible.
    ASSERT_EQ(t->rows(), 25 + 1);
    ASSERT_EQ(t->columns(), 2);
    for (int h = 0; h < 2; ++h) {
        SCOPED_TRACE(h);
        for (int row = 0; row < 25; ++row) {
            const auto cp = TRichPart(t, row, h).findCheckpoint(
                [](const TRichCheckpoint& c) { return DocVocab::ParseVerseCheckpointTag(c.tag).has_value(); });
            ASSERT_TRUE(cp.has_value()) << row;
            EXPECT_EQ(cp->checkpoint.tag, DocVocab::VerseCheckpointTag(row + 1));
        }
        QString lastRow;
        for (const TRichItem& it : TRichPart(t, 25, h).items())
            lastRow += it.text();
        EXPECT_EQ(lastRow, QString());
    }
    // Every verse of both Bibles and the end of the last one.
    EXPECT_EQ(VerseCheckpoints(Checkpoints(*doc)).size(), 2 * 25 + 1);
}

// ---- The whole document of a long chapter ----
//
// The renderer's output is pinned as a whole: every block, fragment and
// table with all its format properties, and the style sheet, as a dump
// whose SHA-256 the test keeps. A change that only makes rendering faster
// must leave it as it is. When it differs, the dump is written into the
// test's output folder; QV_RENDER_DUMPS=<folder> writes the dumps of a run
// (of the commit before, say) to compare it with. A change that means to
// alter the document shows the difference in its commit and takes the new
// hashes. The dump is qvDocumentDump.h's.

// Psalm 119 with what a Bible brings into a chapter: a letter heading every
// eight verses, Strong's numbers, added words, words of Jesus, notes, cross
// references and paragraph and line marks, different from verse to verse.
QHash<int, QString> LongChapter(bool hebrew)
{
    static const QString letters[] = {u"ALEPH"_s, u"BETH"_s, u"GIMEL"_s, u"DALETH"_s, u"HE"_s, u"VAU"_s};
    QHash<int, QString> out;
    for (int v = 1; v <= 176; ++v) {
        QString s;
        if ((v - 1) % 8 == 0)
            s += u"<TS2>%1 %2.<Ts2>"_s.arg(QChar(0x05D0 + (v - 1) / 8)).arg(letters[((v - 1) / 8) % 6]);
        s += hebrew ? u"\u05D0\u05E9\u05E8\u05D9<WH835> \u05EA\u05DE\u05D9\u05DE\u05D9<WH8549> %1"_s.arg(v)
                    : u"Blessed<WH835> are the undefiled<WH8549> in the way<WH1870>, verse %1"_s.arg(v);
        if (v % 3 == 0)
            s += u" <FI>that are<Fi> walking<WH1980>"_s;
        if (v % 5 == 0)
            s += u"<RF>Or, perfect in the way<Rf>"_s;
        if (v % 11 == 0)
            s += u" <FR>keep my words<Fr>"_s;
        if (v % 9 == 0)
            s += u" in the law<RX 19.1.2>"_s;
        s += u"."_s;
        if (v % 7 == 0)
            s += u"<CM>"_s;
        else if (v % 13 == 0)
            s += u"<CL>"_s;
        out.insert(V(19, 119, v), s);
    }
    return out;
}

// An entry of a commentary on Psalm 119: its topic, the verses it covers and
// its RTF.
struct TCmtEntry {
    int topic, from, to;
    QString rtf;
};

// A commentary module at path holding the entries, opened.
std::unique_ptr<TModule> Psalm119Commentary(const QString& path, const QString& title, const QList<TCmtEntry>& entries)
{
    CreateModuleFile(path, TModuleKind::Commentary, {title, {}, {}, {}, u"rtf"_s});
    sqlite3* db = sql_open(path);
    for (const TCmtEntry& e : entries) {
        sql_exec_params(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?,?,?,?,?)"_s,
                        {e.topic, 19, 119, e.from, e.to});
        sql_exec_params(db, u"insert into content(topic_id, data) values(?,?)"_s, {e.topic, e.rtf});
    }
    sqlite3_close(db);
    return OpenModule(path);
}

// Render services that know the one module.
TRenderServices ServicesOf(TModule* module)
{
    TRenderServices services;
    services.GetModule = [module](const QString& id, TModType) -> TModule* {
        return id == module->ModuleID() ? module : nullptr;
    };
    return services;
}

TEST_F(ChapterRender, TheDocumentOfALongChapterStaysAsItWas)
{
    const struct {
        const char* name;
        bool hebrew;
        QList<std::pair<QString, QString>> settings;
        const char* sha256;
        bool twoBibles = false;    // side by side, in the table layout
        bool commentary = false;   // entries of a commentary after the verses and links to it
    } cases[] = {
        {"psalm119-lines", false,
         {{u"dbv.show.header.footer"_s, u"1"_s}, {u"dbv.chapter.headings"_s, u"1"_s}},
         "7c8b07c9cc01d92ea8a4ff4989b5f73beb6f5781f82f61eccf66c058fb77b490"},
        {"psalm119-paragraphs", false,
         {{u"dbv.show.header.footer"_s, u"1"_s},
          {u"dbv.chapter.headings"_s, u"1"_s},
          {u"dbv.paragraph.mode"_s, u"1"_s},
          {u"dbv.footnotes.pos"_s, QString::number(FNS_BOTTOM)}},
         "00de86e9ca8e7b829cb0872b1bcfa8f76d6e5fd5d3600d73d8c3df200976fae5"},
        {"psalm119-r2l", true,
         {{u"dbv.show.header.footer"_s, u"0"_s},
          {u"dbv.chapter.headings"_s, u"1"_s},
          {u"dbv.paragraph.mode"_s, u"1"_s},
          {u"dbv.footnotes.pos"_s, QString::number(FNS_INLINE)}},
         "ff03d2702ad508d946e57aefb3632d66355ee9a26de1022cc6ce0968aba597cc"},
        {"psalm119-two-bibles", false,
         {{u"dbv.show.header.footer"_s, u"1"_s},
          {u"dbv.chapter.headings"_s, u"1"_s},
          {u"dbv.paragraph.mode"_s, u"0"_s},
          {u"dbv.footnotes.pos"_s, QString::number(FNS_AFTER)}},
         "0f7ecf8d5c773d854ebc61bb1820b0a7990d00ea339a708fb73aeaa0ec28f888", true},
        {"psalm119-commentary", false,
         {{u"dbv.show.header.footer"_s, u"1"_s},
          {u"dbv.chapter.headings"_s, u"1"_s},
          {u"dbv.paragraph.mode"_s, u"1"_s},
          {u"dbv.footnotes.pos"_s, QString::number(FNS_LINK)},
          {u"dbv.inline.cmts"_s, u"1"_s},
          {u"dbv.inline.cmts.after"_s, u"1"_s},
          {u"dbv.cmt.links"_s, u"1"_s},
          {u"dbv.cmt.links.all"_s, u"0"_s}},
         "2af66251f03815fc2456bccb5cb0af5ed68aa967fd1a55abea87ff4c5fd685cc", false, true},
    };
    // The commentary: an entry of two paragraphs for every fifth verse, one
    // over verses 10 to 12, and one of a whole paragraph of bold text.
    QList<TCmtEntry> entries;
    for (int v = 1; v <= 176; v += 5)
        entries.append({v, v, v, uR"({\rtf1 Note on verse %1, {\i see} {\cf2 also}\par A second {\b paragraph}.\par})"_s.arg(v)});
    entries.append({1000, 10, 12, uR"({\rtf1\b A note over three verses.\par})"_s});
    std::unique_ptr<TModule> cmt = Psalm119Commentary(root.filePath(u"Notes.cmt.qvm"_s), u"Notes"_s, entries);
    ASSERT_NE(cmt, nullptr);
    const TScopedRenderServices bound(ServicesOf(cmt.get()));
    Set(u"dbv.inline.cmts.list"_s, cmt->ModuleID());
    Set(u"dbv.cmt.links.list"_s, cmt->ModuleID());
    const QString dumps = qEnvironmentVariable("QV_RENDER_DUMPS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.settings)
            Set(key, value);
        auto vol = Bible(LongChapter(c.hebrew), c.hebrew ? QStringList{u"r2l=1"_s} : QStringList());
        if (c.twoBibles) {
            auto second = Bible(LongChapter(true), {u"r2l=1"_s});
            Prepare(vol.get());
            RenderChapter(*doc, TVolumes{vol.get(), second.get()}, _VsRefArray(V(19, 119, 1)), PH);
        } else {
            Chapter(vol.get(), V(19, 119, 1));
        }
        if (c.commentary) {
            ASSERT_EQ(PH.BFO.inlineCmts.size(), 1);
            ASSERT_EQ(PH.BFO.relCmts.size(), 1);
        }
        // The commentary's id names the file, which lies in a scratch folder.
        const QByteArray dump = (u"header table item %1, table item %2\n"_s.arg(PH.BVHeaderTableItemNo)
                                     .arg(PH.BVTableItemNo) +
                                 qvtest::DocumentDump(*doc).replace(cmt->ModuleID(), u"<commentary>"_s))
                                    .toUtf8();
        const QString file = QString::fromLatin1(c.name) + u".txt"_s;
        if (!dumps.isEmpty())
            qvtest::WriteAll(QDir(dumps).filePath(file), dump);
        const QByteArray sha = QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex();
        if (sha != c.sha256) {
            const QString folder = QCoreApplication::applicationDirPath() + u"/test-output"_s;
            QDir().mkpath(folder);
            qvtest::WriteAll(folder + u"/"_s + file, dump);
            ADD_FAILURE() << "the document differs (SHA-256 " << sha.constData() << "); its dump: "
                          << (folder + u"/"_s + file).toStdString();
        }
    }
}

// Another program holding the commentary shown with the text (a second
// window writing a note, a sync tool) does not hold the chapter: the render
// waits a moment in all, not the connection's time-out at every verse, and
// draws the text without the commentary until the file is free again.
TEST_F(ChapterRender, ACommentaryAnotherProgramHoldsIsLeftOutNotWaitedFor)
{
    const QString cmtPath = root.filePath(u"Held.cmt.qvm"_s);
    QList<TCmtEntry> entries;
    for (int v = 1; v <= 176; v += 5)
        entries.append({v, v, v, uR"({\rtf1 Held note %1.\par})"_s.arg(v)});
    std::unique_ptr<TModule> cmt = Psalm119Commentary(cmtPath, u"Held"_s, entries);
    ASSERT_NE(cmt, nullptr);
    const TScopedRenderServices bound(ServicesOf(cmt.get()));
    for (const auto& [key, value] : QList<std::pair<QString, QString>>{{u"dbv.inline.cmts"_s, u"1"_s},
                                                                        {u"dbv.inline.cmts.after"_s, u"1"_s},
                                                                        {u"dbv.inline.cmts.list"_s, cmt->ModuleID()},
                                                                        {u"dbv.cmt.links"_s, u"1"_s},
                                                                        {u"dbv.cmt.links.all"_s, u"0"_s},
                                                                        {u"dbv.cmt.links.list"_s, cmt->ModuleID()}})
        Set(key, value);
    auto vol = Bible(LongChapter(false));
    const auto render = [&] {
        Chapter(vol.get(), V(19, 119, 1));
        return doc->toPlainText();
    };
    const QString free = render();
    ASSERT_TRUE(free.contains(u"Held note 6."_s)) << "the entries are drawn inline";
    ASSERT_EQ(PH.BFO.relCmts.size(), 1);

    // A render that waited for the connection's own time-out would hold
    // this test until its time limit.
    sql_exec(cmt->Db(), u"pragma busy_timeout = 600000"_s);
    sqlite3* other = sql_open(cmtPath);
    sql_exec(other, u"begin exclusive"_s);
    const QString held = render();
    EXPECT_FALSE(held.contains(u"Held note"_s));
    EXPECT_TRUE(held.contains(u"verse 176"_s)) << "the whole chapter is drawn";
    EXPECT_EQ(sql_select_int(cmt->Db(), u"pragma busy_timeout"_s, 0), 600000) << "the connection keeps its time-out";

    sql_exec(other, u"rollback"_s);
    sqlite3_close(other);
    EXPECT_EQ(render(), free) << "the next render reads the freed file";
}

// ---- Verses read in pieces ----

// The items of the document, one line each: kind, text, tag, the looks of
// its text and paragraph styles (and the paragraph style's name) and the
// checkpoint on it.
QStringList ItemLines(const TRichDoc& doc)
{
    QStringList out;
    const TRichStyleSheet& sheet = doc.styles();
    for (const TRichItem& it : doc.root().items()) {
        QString line = u"%1|%2|%3"_s.arg(int(it.kind())).arg(qvtest::Visible(it.text()), it.tag());
        if (it.isText())
            line += u"|style %1"_s.arg(qvtest::FormatText(sheet.textStyle(it.styleNo()).look));
        const TRichParaStyle& para = sheet.paraStyle(it.paraNo());
        line += u"|para %1 %2"_s.arg(qvtest::StyleName(para.name), qvtest::FormatText(para.look));
        if (const auto cp = it.checkpoint())
            line += u"|cp %1 %2"_s.arg(cp->name, cp->tag);
        out << line;
    }
    return out;
}

TEST_F(ChapterRender, VersesReadInPiecesMakeTheDocumentTheRtfTextMade)
{
    // Each markup stands in verses 2 and 4 of Genesis 1 (verse 3 plain
    // between them, so styles made by one verse are met again by a later
    // one). In pieces, the verse's text reaches the reader as text and each
    // tag's replacement as RTF; as text, the whole verse is RTF.
    const struct {
        const char* name;
        QString markup;
        QList<std::pair<QString, QString>> settings = {};
        QStringList props = {};
    } cases[] = {
        {"strongs", u"In<WH7225> the beginning<WG746x> God<WH430s> created<WH1254><WH853>."_s},
        {"strongs-off", u"God<WH430> saw<WH7200>."_s, {{u"dbv.strongs"_s, u"0"_s}}},
        {"italics-and-added-words", u"<i>And</i> the earth <FI>was<Fi> <b>without</b> <u>form</u>, <s>void</s>."_s},
        {"added-words-in-brackets", u"the <FI>Spirit<Fi> of God"_s, {{u"dbv.added.brackets"_s, u"1"_s}}},
        {"footnote-inline", u"darkness<RF>Or, <i>the deep</i><Rf> was upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_INLINE)}}},
        {"footnote-at-bottom", u"darkness<RF>Or, the deep<Rf> was upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_BOTTOM)}}},
        {"footnote-beside", u"darkness<RF>Or, the deep<Rf> was upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_SIDE)}}},
        {"footnote-link", u"darkness<RF>Or, the deep<Rf> was upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_LINK)}}},
        {"red-letters", u"And God said, <FR>Let there be light<WH216><Fr>: and there was light."_s},
        {"paragraph-tags", u"<PI>Indented<CM>a new paragraph<PF>first line<CL>a new line<PI2>deeper<CI>"_s},
        {"paragraph-mode", u"<PI>Indented<CM>a new paragraph<CL>a new line"_s, {{u"dbv.paragraph.mode"_s, u"1"_s}}},
        {"span-colours",
         u"<span style=\"color:#ff0000\">red</span> <span style=\"background:yellow\">marked</span> "
         u"<span style=\"border-bottom: 1px dashed #0000ff\">under</span> <span style=\"x\">plain</span>"_s},
        {"font-tags",
         u"<font color=\"#008000\" size=\"+2\">green</font> <font name=\"[greek]\">\u03bb\u03cc\u03b3\u03bf\u03c2</font> "
         u"<font name=\"Some Face\" color=\"defclr3\">face</font>"_s},
        {"sup-and-sub", u"H<sub>2</sub>O and x<sup>2</sup> and <font size=\"+4\"><sup>big</sup></font>"_s},
        {"rtl-and-ltr", u"<rtl>\u05d1\u05e8\u05d0\u05e9\u05d9\u05ea</rtl> <ltr>left</ltr>"_s},
        {"rtl-bible", u"\u05d1\u05e8\u05d0\u05e9\u05d9\u05ea<WH7225> <PI>\u05d0\u05dc\u05d4\u05d9\u05dd<CL>x"_s, {},
         {u"r2l=1"_s}},
        {"letters-beyond-ascii", u"caf\u00e9 \u00e6 \u2014 \u201cquoted\u201d \U0001D4D0 \uFEFFend"_s},
        {"rtf-specials", u"braces { and } and a \\backslash\\ and \\par not a paragraph"_s},
        {"raw-rtf", u"<rtf tag=\"{\\b bold\\b0 }\">x</rtf> after"_s},
        {"heading-in-verse", u"<TS>A title<Ts>The verse<WH1>"_s, {{u"dbv.chapter.headings"_s, u"1"_s}}},
        {"footnote-after-verse", u"darkness<RF>Or, <i>the deep</i><Rf> was<RF q=b>upon<Rf> the"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_AFTER)}}},
        {"footnote-after-verse-new-line", u"darkness<RF>Or, the deep<Rf> was upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_AFTER_NL)}}},
        {"footnote-unclosed", u"darkness<RF>Or, the deep was upon"_s},
        {"footnote-holding-cross-references", u"darkness<RF>See<RX 43.1.4> <RX 43.1.5><Rf> was upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_INLINE)}}},
        {"footnote-holding-cross-references-after", u"darkness<RF>See<RX 43.1.4><Rf> was<RX 43.1.5> upon"_s,
         {{u"dbv.footnotes.pos"_s, QString::number(FNS_AFTER)}, {u"dbv.xrefs.merge"_s, u"0"_s}}},
        {"cross-reference", u"light<RX 43.1.4> shone"_s},
        {"cross-references-merged", u"light<RX 43.1.4> <RX 43.1.5-7>  <RX 1.1.3 q=c>\tshone <RX 2.1.1><b> x</b>"_s},
        {"cross-references-apart", u"light<RX 43.1.4 q=a> shone <RX 43.1.5>upon <b>it</b>"_s,
         {{u"dbv.xrefs.merge"_s, u"0"_s}}},
        {"cross-references-after-verse", u"light<RX 43.1.4> shone<RX 43.1.5+2 q=z>"_s,
         {{u"dbv.xrefs.pos"_s, QString::number(XRS_AFTER)}}},
        {"cross-references-dropped-before-blanks", u"<RX 43.1.4>  light"_s,
         {{u"dbv.xrefs.pos"_s, QString::number(XRS_AFTER_NO_LINKS)}}},
        {"link", u"see <a href=\"qv://x?t=1\">this</a> here"_s},
        // Text read on into a control word a raw tag left open.
        {"raw-rtf-open-control-words",
         u"<rtf tag=\"\\b\">bold</rtf> and <rtf tag=\"\\fs30\">30 big</rtf> <rtf tag=\"\\'e\">9</rtf> x"_s},
        {"leading-blanks", u"   blanks first<WH1>"_s},
        {"link-whose-target-held-tags", u"see <a href=\"qv://x?t=<WG1>1\">this</a> here"_s},
        {"rtf-specials-in-tags", u"<font name=\"a\\{b}\\c\">x</font> <span style=\"color:#00ff00\">{g}</span>"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini = std::make_unique<TMemIniFile>(root.filePath(u"view-%1.ini"_s.arg(QString::fromLatin1(c.name))));
        Set(u"dbv.show.header.footer"_s, u"1"_s);
        for (const auto& [key, value] : c.settings)
            Set(key, value);
        auto vol = Bible({{V(1, 1, 2), c.markup}, {V(1, 1, 4), c.markup}}, c.props);
        QStringList items[2];
        QString dumps[2];
        for (const bool rtfText : {true, false}) {
            Prepare(vol.get());
            PH.VerseThroughRtfText = rtfText;
            RenderChapter(*doc, vol.get(), _VsRefArray(V(1, 1, 1)), PH);
            items[rtfText] = ItemLines(*doc);
            dumps[rtfText] = qvtest::DocumentDump(*doc);
        }
        ASSERT_GT(items[0].size(), 31);
        EXPECT_EQ(items[0].size(), items[1].size());
        for (qsizetype i = 0; i < std::min(items[0].size(), items[1].size()); ++i)
            if (items[0].at(i) != items[1].at(i)) {
                ADD_FAILURE() << "item " << i << " differs:\n  in pieces: " << items[0].at(i).toStdString()
                              << "\n  as text:   " << items[1].at(i).toStdString();
                break;
            }
        EXPECT_TRUE(dumps[0] == dumps[1]) << "the documents differ outside their items";
    }
}

// ---- Every chapter of the sample library ----
//
// The Bibles of scripts/make-sample-library (the library of the end-to-end
// check, in this build's tests/e2e-library, made there the first time
// with the build's qv_make_module). Every chapter is rendered with the
// verses read as RTF text and read in pieces; the two documents must be the
// same, with a new view's options and with everything shown. Every
// chapter of all five Bibles with both sets of options takes minutes: a run
// takes every third chapter with everything shown and every seventh with a
// new view's options (kjv-ot and kjv.nt hold the KJV's text again: every
// seventh with both), each Bible from another first chapter; with
// QV_EVERY_CHAPTER=1 it takes them all.

QString SampleLibraryBibles()
{
    static const QString path = []() -> QString {
        const QString bin = QCoreApplication::applicationDirPath();
        const QString library = QDir(bin).absoluteFilePath(u"../e2e-library"_s);
        const QString bibles = library + u"/Bibles"_s;
        if (QFileInfo::exists(bibles + u"/web.ont"_s))
            return bibles;
        QDir dir(bin);
        QString script;
        for (int up = 0; up < 6 && script.isEmpty(); ++up) {
            if (QFileInfo::exists(dir.filePath(u"scripts/make-sample-library"_s)))
                script = dir.filePath(u"scripts/make-sample-library"_s);
            if (!dir.cdUp())
                break;
        }
        const QString tool = bin + u"/qv_make_module"_s;
        if (script.isEmpty() || !QFileInfo::exists(tool))
            return QString();
        QProcess p;
        p.start(u"python3"_s, {script, library, u"--tool"_s, tool});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return QString();
        return QFileInfo::exists(bibles + u"/web.ont"_s) ? bibles : QString();
    }();
    return path;
}

TEST_F(ChapterRender, EveryChapterOfTheSampleBiblesReadsTheSameAsTextAndInPieces)
{
    const QString bibles = SampleLibraryBibles();
    if (bibles.isEmpty())
        GTEST_SKIP() << "No sample library: scripts/make-sample-library or its SWORD packages are missing.";
    const bool every = qEnvironmentVariableIntValue("QV_EVERY_CHAPTER") == 1;
    const struct {
        const char* name;
        int stride;  // every how many chapters of the KJV, the WEB and the RV 1909
        QList<std::pair<QString, QString>> settings;
    } options[] = {
        {"a new view's options", 7, {}},
        {"everything shown", 3,
         {{u"dbv.show.header.footer"_s, u"1"_s},
          {u"dbv.strongs"_s, u"1"_s},
          {u"dbv.morph"_s, u"1"_s},
          {u"dbv.footnotes"_s, u"1"_s},
          {u"dbv.footnotes.pos"_s, QString::number(FNS_INLINE)},
          {u"dbv.xrefs"_s, u"1"_s},
          {u"dbv.chapter.headings"_s, u"1"_s},
          {u"dbv.woj"_s, u"1"_s},
          {u"dbv.added.brackets"_s, u"1"_s},
          {u"dbv.paragraph.mode"_s, u"1"_s},
          {u"dbv.paras"_s, u"1"_s}}},
    };
    const QStringList files = QDir(bibles).entryList({u"*.ont"_s, u"*.ot"_s, u"*.nt"_s}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 5) << bibles.toStdString();
    int differing = 0;
    int offset = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ++offset;
        const bool copyOfKjv = file.startsWith(u"kjv-ot"_s) || file.startsWith(u"kjv.nt"_s);
        const QString copy = root.filePath(u"Bibles/"_s + file);
        ASSERT_TRUE(QFile::exists(copy) || QFile::copy(bibles + u"/"_s + file, copy));
        TVolume vol(std::make_unique<TBibleModule>(copy), false, QStringList());
        for (const auto& o : options) {
            SCOPED_TRACE(o.name);
            ini = std::make_unique<TMemIniFile>(root.filePath(u"view-all-%1.ini"_s.arg(file)));
            for (const auto& [key, value] : o.settings)
                Set(key, value);
            const int stride = every ? 1 : copyOfKjv ? 7 : o.stride;
            int chapters = 0;
            int n = offset;
            for (int b = 1; b <= BOOK_COUNT && differing < 3; ++b)
                for (int c = 1; c <= gc_Books[b].nbCh && differing < 3; ++c) {
                    const int vi = V(b, c, 1);
                    // A Bible of one testament has no chapters of the other.
                    if (vi < vol.GetFirstVerse() || vi > vol.GetLastVerse() || n++ % stride != 0)
                        continue;
                    ++chapters;
                    QString dumps[2];
                    QStringList items[2];
                    for (const bool rtfText : {true, false}) {
                        Prepare(&vol);
                        PH.VerseThroughRtfText = rtfText;
                        RenderChapter(*doc, &vol, _VsRefArray(vi), PH);
                        dumps[rtfText] = qvtest::DocumentDump(*doc);
                        items[rtfText] = ItemLines(*doc);
                    }
                    if (dumps[0] == dumps[1] && items[0] == items[1])
                        continue;
                    ++differing;
                    QString where = u"%1 %2: "_s.arg(b).arg(c);
                    for (qsizetype i = 0; i < std::min(items[0].size(), items[1].size()); ++i)
                        if (items[0].at(i) != items[1].at(i)) {
                            where += u"item %1\n  in pieces: %2\n  as text:   %3"_s.arg(i).arg(items[0].at(i),
                                                                                            items[1].at(i));
                            break;
                        }
                    ADD_FAILURE() << "the documents of chapter " << where.toStdString();
                }
            EXPECT_GE(chapters, 260 / stride);
        }
    }
}

// ---- The sample KJV ----
//
// scripts/make-sample-bible writes it from Debian's sword-text-kjv; it is
// made once per run of this program, in a folder of its own.

QString SampleBible()
{
    static const QString path = []() -> QString {
        QDir dir(QCoreApplication::applicationDirPath());
        QString script;
        for (int up = 0; up < 6 && script.isEmpty(); ++up) {
            if (QFileInfo::exists(dir.filePath(u"scripts/make-sample-bible"_s)))
                script = dir.filePath(u"scripts/make-sample-bible"_s);
            if (!dir.cdUp())
                break;
        }
        if (script.isEmpty())
            return QString();
        static QTemporaryDir out;
        QProcess p;
        p.start(u"python3"_s, {script, out.path()});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return QString();
        const QString kjv = out.filePath(u"Bibles/kjv.ont"_s);
        return QFileInfo::exists(kjv) ? kjv : QString();
    }();
    return path;
}

class SampleChapter : public ChapterRender {
protected:
    void SetUp() override
    {
        ChapterRender::SetUp();
        const QString sample = SampleBible();
        if (sample.isEmpty())
            GTEST_SKIP() << "No sample KJV: scripts/make-sample-bible or Debian's sword-text-kjv is missing.";
        const QString copy = root.filePath(u"Bibles/kjv.ont"_s);
        ASSERT_TRUE(QFile::copy(sample, copy));
        kjv = std::make_unique<TVolume>(std::make_unique<TBibleModule>(copy), false, QStringList());
        Set(u"dbv.show.header.footer"_s, u"1"_s);
        Set(u"dbv.chapter.headings"_s, u"1"_s);
        Set(u"dbv.strongs"_s, u"0"_s);
    }
    std::unique_ptr<TVolume> kjv;
};

TEST_F(SampleChapter, GenesisOneAndJohnThreeRenderInOrderWithTheirHeadings)
{
    struct Case {
        int vi;
        int verses;
        QString heading;  // text of the Bible's own heading before verse 1, if any
    };
    const Case cases[] = {{V(1, 1, 1), 31, u"THE FIRST BOOK OF MOSES"_s}, {V(43, 3, 16), 36, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vi);
        Chapter(kjv.get(), c.vi);
        const QStringList cps = Checkpoints(*doc);
        ASSERT_GE(cps.size(), 4);
        EXPECT_EQ(cps.mid(0, 2), (QStringList{u"_HEADER_SECTION_"_s, u"_HEADER_SECTION_"_s}));
        EXPECT_EQ(cps.mid(cps.size() - 3),
                  (QStringList{u"_QV_VLIDX:-1"_s, u"_FOOTER_SECTION_"_s, u"_FOOTER_SECTION_"_s}));
        QStringList expected;
        for (int n = 1; n <= c.verses; ++n)
            expected << DocVocab::VerseCheckpointTag(n);
        expected << u"_QV_VLIDX:-1"_s;
        EXPECT_EQ(VerseCheckpoints(cps), expected);

        if (!c.heading.isEmpty()) {
            QString before1;
            for (const TRichItem& it : doc->root().items()) {
                if (it.checkpoint() && it.checkpoint()->tag == DocVocab::VerseCheckpointTag(1))
                    break;
                before1 += it.text();
            }
            EXPECT_TRUE(before1.contains(c.heading, Qt::CaseInsensitive)) << before1.toStdString();
            EXPECT_FALSE(VerseText(*doc, 1).contains(c.heading, Qt::CaseInsensitive));
        }
    }
    EXPECT_EQ(VerseText(*doc, 16).remove(u"\u00B6 "_s), u"For God so loved the world, that he gave his only begotten Son, that whosoever "
                                   u"believeth in him should not perish, but have everlasting life."_s);
    EXPECT_TRUE(VerseText(*doc, 1).startsWith(u"There was a man of the Pharisees, named Nicodemus"_s));
}

// A picture of John 3 as a reader sees it, for a person to look at: written
// into the test's output folder (its path is printed).
TEST_F(SampleChapter, AScreenshotOfJohnThree)
{
    Set(u"dbv.paragraph.mode"_s, u"1"_s);
    Set(u"dbv.paras"_s, u"1"_s);
    Chapter(kjv.get(), V(43, 3, 16));
    QTextBrowser view;
    view.resize(800, 1000);
    view.setDocument(doc.get());
    view.show();
    QCoreApplication::processEvents();
    const QImage shot = view.grab().toImage();
    view.setDocument(nullptr);

    const QString folder = QCoreApplication::applicationDirPath() + u"/test-output"_s;
    QDir().mkpath(folder);
    const QString file = folder + u"/john3.png"_s;
    ASSERT_TRUE(shot.save(file));
    std::cout << "Screenshot of John 3: " << file.toStdString() << std::endl;

    ASSERT_FALSE(shot.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 2) << "the picture is blank";
}

}  // namespace
