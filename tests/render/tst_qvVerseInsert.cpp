/*
 * GoogleTest cases that check how AddVerse appends a Bible verse to a rich text document that
 * already holds a verse number. A fixture writes a small Bible into a temporary folder, loads it
 * as a volume, prepares the parsing state and the document, and then adds verses by index. Tests
 * note the item count before adding, so the items from that index on belong to the verse and can
 * be checked for text, tags, blocks and colours. The order is Bible, Ready, option changes on PH,
 * then Add. A few cases bypass the document and exercise the paragraph mark replacement or the hit
 * lookup directly.
 */
#include "qvVerseInsert.h"

#include "qVIniFiles.h"
#include "qvColors.h"
#include "qvDocVocabulary.h"
#include "qvFilters.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvInterlinear.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvRegExHelper.h"
#include "qvTestUtil.h"
#include "qvVolume.h"
#include "qvWordData.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both ends are included, so a test Bible has 31102 - 23146 + 1 = 7957 lines, one for each verse
// index.
constexpr int kNtFirst = 23146;
constexpr int kLast = 31102;
const QString kSec = u"tlbx.fmBibleView1"_s;

const int kJohn3_16 = GlobalUtils::getVerseIndex(43, 3, 16);
const int kJohn3_17 = GlobalUtils::getVerseIndex(43, 3, 17);

// Search-hit colours handed out by the test: palette index n is RGB(10 n, 20, 30).
QColor HitColor(int index)
{
    return QColor(10 * index, 20, 30);
}

// Holds what a verse needs in order to be rendered: the scratch folder, the ini file, the
// document, the parsing state PH and the render services. Volumes stay with the test that made
// them, and Ready and Add only borrow them.
class VerseInsert : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        ini = std::make_unique<TMemIniFile>(root.filePath(u"view.ini"_s));
    }
    void TearDown() override
    {
        // iniFile is not a member of the fixture, so a settings file installed by one test would
        // otherwise outlive it and reach the next one.
        iniFile.reset();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }

    // A New Testament text: the given verses, "Verse n" elsewhere.
    std::unique_ptr<TVolume> Bible(const QHash<int, QString>& verses)
    {
        // The file starts with the UTF-8 byte order mark, and the verses are written as UTF-8
        // after it.
        QByteArray bytes("\xEF\xBB\xBF");
        // A line's position gives its verse index, so each index must produce exactly one line.
        // The "Verse n" default applies only to indexes missing from the hash; an empty string
        // given for a verse stays an empty line.
        for (int vi = kNtFirst; vi <= kLast; ++vi)
            bytes += verses.value(vi, u"Verse %1"_s.arg(vi)).toUtf8() + "\r\n";
        // The counter gives each Bible of a test its own file name: b1.nt, then b2.nt.
        const QString file = root.filePath(u"Bibles/b%1.nt"_s.arg(++count));
        qvtest::WriteAll(file, bytes);
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(file), false, QStringList());
    }

    // A prepared state and document, with a verse number already in it.
    void Ready(TVolume* vol)
    {
        // A fresh document on each call lets tests that loop over cases start again from the same
        // items. PH is reused, so tests set their options on it after this call.
        doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
        PreparePH(PH, vol, ini.get(), kSec);
        PrepareRV(*doc, vol, PH);
        AddDefaultColors(PH);
        PH.ChapterReset();
        // The empty text opens the paragraph and the number continues it. Tests compare blocks
        // with that of items[1] to tell whether a verse item is still on this line.
        doc->appendText(doc->root(), QString(), TS_BIBLE_TEXT, PS_BIBLE_TEXT, TRichStart::NewParagraph);
        doc->appendText(doc->root(), u"16 "_s, TS_VERSE_NUMBERS, -1, TRichStart::Continue);
    }

    void Add(TVolume* vol, int vi, const TVsRefArray& vss = {}, const QString& xtra = {})
    {
        // The per-verse state is reset before each verse, while the chapter state is reset only in
        // Ready, so two Add calls in a row act as verses of one chapter.
        PH.VerseReset();
        AddVerse(*doc, doc->root(), _BCV(vi), vss, vol, PH, 1, xtra, 10);
    }

    // The text of the items from item first on.
    QString TextFrom(int first) const
    {
        QString s;
        const QList<TRichItem> items = doc->root().items();
        for (int i = first; i < items.size(); ++i)
            s += items[i].text();
        return s;
    }

    // Declared first, so it is destroyed last: the folder still exists while the ini file and the
    // document are torn down.
    QTemporaryDir root;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TRichDoc> doc;
    TParsingHelper PH;
    int count = 0;
    const TScopedRenderServices services{HitPalette()};

private:
    static TRenderServices HitPalette()
    {
        TRenderServices s;
        // Must give the same colours as HitColor, which the expectations use: index 3 is (30, 20,
        // 30) in both.
        s.HighlightColor = [](int index, bool) { return RGB(10 * index, 20, 30); };
        return s;
    }
};

// ---- The verse joins its line and carries its verse ----

TEST_F(VerseInsert, TheVerseContinuesTheVerseNumberLineAndIsTaggedWithVerseAndBible)
{
    auto vol = Bible({{kJohn3_16, u"For God so <FI>loved<Fi> the world"_s}});
    Ready(vol.get());
    // Taken after Ready, so it is the index of the first item the verse will add.
    const int before = doc->root().itemCount();
    Add(vol.get(), kJohn3_16);

    const QList<TRichItem> items = doc->root().items();
    ASSERT_GT(items.size(), before);
    EXPECT_EQ(TextFrom(before), u"For God so loved the world"_s);
    for (int i = before; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(items[i].startsLine()) << "one line with the verse number";
        EXPECT_EQ(items[i].block(), items[1].block());
        const auto tag = DocVocab::ParseVerseItemTag(items[i].tag());
        ASSERT_TRUE(tag.has_value()) << items[i].tag().toStdString();
        EXPECT_EQ(tag->verse, _BCV(kJohn3_16));
        EXPECT_EQ(tag->bibleTitle, vol->Title);
    }
}

// The extra tag must come directly before the verse and Bible parts, here as
// "|VLIDX:4|verse:43.3.16|modid:" followed by the title.
TEST_F(VerseInsert, AnExtraTagStandsBeforeTheVersePartOfEveryItem)
{
    auto vol = Bible({{kJohn3_16, u"For God <FR>so loved<Fr> the world"_s}});
    Ready(vol.get());
    const int before = doc->root().itemCount();
    Add(vol.get(), kJohn3_16, {}, DocVocab::VerseListEntryTag(4));
    const QList<TRichItem> items = doc->root().items();
    // At least two items are required, so the check covers a verse split by its <FR> run and not
    // just a single item.
    ASSERT_GT(items.size(), before + 1);
    for (int i = before; i < items.size(); ++i)
        EXPECT_TRUE(items[i].tag().endsWith(u"|VLIDX:4|verse:43.3.16|modid:"_s + vol->Title)) << items[i].tag().toStdString();
}

TEST_F(VerseInsert, LoadedParagraphsNeverTakeAFixedParagraphStyle)
{
    // A verse of three paragraphs (the Bible has no paragraph data of its
    // own, so the inner marks stay paragraphs only where the text makes them).
    auto vol = Bible({{kJohn3_16, u"One<CM>Two <PI1>Three"_s}});
    Ready(vol.get());
    PH.BFO.showParas = false;
    const int before = doc->root().itemCount();
    Add(vol.get(), kJohn3_16);
    const QList<TRichItem> items = doc->root().items();
    for (int i = before; i < items.size(); ++i) {
        // Only items that moved to a new block have a paragraph style from the verse; the first
        // stretch keeps the style of the number's line.
        if (items[i].block() == items[1].block())
            continue;  // the line the verse joined
        EXPECT_GE(items[i].paraNo(), DEF_PARA_STYLES) << i;
    }
}

// ---- Colours, search hits ----

TEST_F(VerseInsert, ColoursAddedForAVerseAreDroppedAfterIt)
{
    auto vol = Bible({{kJohn3_16, u"For <font color=\"#123456\">God</font> so loved"_s},
                      {kJohn3_17, u"For <font color=\"#654321\">God</font> sent not"_s}});
    Ready(vol.get());
    // Counted after the default colours went in. Each verse brings a font colour of its own, and
    // the second a search hit as well, yet the size must return to this number both times.
    const qsizetype n = PH.colors.size();
    TVsRef hit;
    // Verse indexes end at 31102, below the 16-bit limit of 32767, so the cast loses nothing.
    hit.vindex = int16_t(kJohn3_17);
    hit.vol = vol.get();
    hit.b = {0};
    hit.e = {3};
    hit.grpIdx = {4};
    Add(vol.get(), kJohn3_16);
    EXPECT_EQ(PH.colors.size(), n);
    doc->appendText(doc->root(), u"17 "_s, TS_VERSE_NUMBERS, -1, TRichStart::NewParagraph);
    Add(vol.get(), kJohn3_17, {hit});
    EXPECT_EQ(PH.colors.size(), n);
}

TEST_F(VerseInsert, SearchHitsAreUnderlinedAndHighlightedAsTheSettingsAllow)
{
    iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"config.ini"_s));
    auto vol = Bible({{kJohn3_16, u"For God so loved the world"_s}});
    TVsRef hit;
    hit.vindex = int16_t(kJohn3_16);
    hit.vol = vol.get();
    // Start and end are zero-based with the end excluded: in "For God so", 4 to 7 covers "God".
    // The lists run in parallel, one entry per hit.
    hit.b = {4};
    hit.e = {7};
    hit.grpIdx = {17};  // palette colour (17 mod 15) + 1 = 3

    // The first three flags are the input; the last three members are what the item holding "God"
    // must show. The comparison case allows both effects, yet expects no underline and the
    // record's own colour in place of the palette's.
    struct Case {
        const char* name;
        bool suppressUnderline, suppressHighlight, comparison;
        bool underlined, highlighted;
        QColor background;
    };
    const Case cases[] = {
        {"both", false, false, false, true, true, HitColor(3)},
        {"no highlight", false, true, false, true, false, {}},
        {"neither", true, true, false, false, false, {}},
        {"comparison: its colour, never underlined", false, false, true, false, true, QColor(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->WriteBool(u"general"_s, u"suppress.search.results.underline"_s, c.suppressUnderline);
        iniFile->WriteBool(u"general"_s, u"suppress.search.results.highlight"_s, c.suppressHighlight);
        TVsRef h = hit;
        h.CompOn = c.comparison;
        h.CompColor = RGB(1, 2, 3);
        Ready(vol.get());
        const int before = doc->root().itemCount();
        Add(vol.get(), kJohn3_16, {h});
        const QList<TRichItem> items = doc->root().items();
        bool found = false;
        for (int i = before; i < items.size(); ++i) {
            const QTextCharFormat f = items[i].charFormat();
            if (items[i].text() != u"God"_s)
                continue;
            found = true;
            // fontUnderline is true only for a single underline, so the style is tested too and
            // any other kind of line also counts.
            EXPECT_EQ(f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline, c.underlined);
            // Without a highlight the property must be absent altogether, not merely set to
            // another colour.
            EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush), c.highlighted);
            if (c.highlighted) {
                EXPECT_EQ(f.background().color(), c.background);
            }
        }
        // "God" becomes an item of its own only when a hit formats it. With both effects
        // suppressed the verse is not split there, so nothing is found.
        EXPECT_EQ(found, c.underlined || c.highlighted) << qPrintable(TextFrom(before));
        // U+FEFF is invisible, so it is taken out before the text is compared.
        EXPECT_EQ(TextFrom(before).remove(u'\uFEFF'), u"For God so loved the world"_s);
    }
}

// Record a has the right verse but no volume and is passed over; b and c both match, and b wins by
// coming first. With no match the returned record has empty lists.
TEST_F(VerseInsert, HighlightInfoIsTheFirstRecordOfTheVerseAndBible)
{
    auto vol = Bible({});
    TVsRef a, b, c;
    a.vindex = 5;
    a.vol = nullptr;
    b.vindex = 5;
    b.vol = vol.get();
    b.grpIdx = {1};
    c = b;
    c.grpIdx = {2};
    EXPECT_EQ(HighlightInfoExists(5, {a, b, c}, vol.get()).grpIdx, QList<int>{1});
    EXPECT_TRUE(HighlightInfoExists(6, {a, b, c}, vol.get()).grpIdx.isEmpty());
}

// ---- Paragraph tags and titles ----

TEST_F(VerseInsert, ParagraphRunsKeepWordsApartOnlyWhereNoBlankDoes)
{
    // The callback object must be given the text before the replacing starts, because it tracks
    // the text as runs are replaced. The result is read from it, not from Replace.
    const auto run = [](const QString& text) {
        TParsingHelper ph;
        TReCB cb;
        cb.Reset(text);
        ph.RegExNLs.Replace(text, [&cb](const TMatch& m) { return cb.CxPxCB(m); });
        return cb.Text();
    };
    EXPECT_EQ(run(u"one<CM>two"_s), u"one<NB> <Nb>two"_s);
    EXPECT_EQ(run(u"one <CM>two"_s), u"one two"_s);
    EXPECT_EQ(run(u"one<CM> two"_s), u"one two"_s);
    EXPECT_EQ(run(u"a<CL>b<CM>c <CI>d"_s), u"a<NB> <Nb>b<NB> <Nb>c d"_s) << "each run sees the runs before it";
    EXPECT_EQ(run(u"a<FI>b<Fi><CM>c"_s), u"a<FI>b<Fi><NB> <Nb>c"_s) << "tags around do not count as blanks";
}

// The replacement keeps what the text without its tags tells at each run;
// checked against the plain reading (strip the text before and after each
// run anew) on texts of tags, blanks, runs and stray brackets.
TEST_F(VerseInsert, ParagraphRunsSeeTheStrippedTextAroundThemAsThePlainReadingDoes)
{
    // The slow reference version. current is the text with the runs so far replaced, and shift is
    // how much longer it is than the original at that point. In "a<CL>b<CM>c" the first run of 4
    // characters becomes 9, so shift is 5 and the second run, at 6 in the original, is at 11 in
    // current.
    const auto plain = [](const TParsingHelper& ph, const QString& text) {
        QString current = text;
        int shift = 0;
        ph.RegExNLs.Replace(text, [&](const TMatch& m) {
            const int p = m.Index() - 1;
            // The text before comes from current, so earlier replacements count, while the text
            // after is still the original.
            QString before = current.left(p + shift);
            QString after = text.mid(p + m.Length());
            Filters::stripAllTags5(before);
            Filters::stripAllTags5(after);
            QString replacement = m.Value();
            Filters::stripAllTags5(replacement);
            // Blanks inside the run survive the stripping and are kept as they are. The note block
            // is put in only when nothing is left and neither side has a blank; an empty side
            // counts as having none.
            if (replacement.isEmpty() && !before.endsWith(u' ') && !after.startsWith(u' '))
                replacement = u"<NB> <Nb>"_s;
            current = current.left(p + shift) + replacement + text.mid(p + m.Length());
            shift += int(replacement.size()) - m.Length();
            return replacement;
        });
        return current;
    };
    const QStringList pieces{u"a"_s, u"bc"_s, u" "_s, u"<CM>"_s, u"<CL>"_s, u" <CM> "_s, u"<FI>"_s, u"<Fi>"_s,
                             u"<"_s, u">"_s, u"<x "_s, u"y>"_s, u"<NB> <Nb>"_s, u"<CI>"_s, u"<BR/>"_s, u"\u05D0"_s};
    TParsingHelper ph;
    // The fixed seed yields the same 2000 texts on each run, so a failure can be repeated. A text
    // has 0 to 11 pieces, so empty ones can occur.
    QRandomGenerator random(119);
    for (int n = 0; n < 2000; ++n) {
        QString text;
        const int count = int(random.bounded(12));
        for (int k = 0; k < count; ++k)
            text += pieces.at(int(random.bounded(pieces.size())));
        TReCB cb;
        cb.Reset(text);
        ph.RegExNLs.Replace(text, [&cb](const TMatch& m) { return cb.CxPxCB(m); });
        ASSERT_EQ(cb.Text(), plain(ph, text)) << text.toStdString();
    }
}

TEST_F(VerseInsert, AnAlternativeParagraphSetKeepsTheWordsAroundAMarkApart)
{
    auto vol = Bible({{kJohn3_16, u"world<CM>that"_s}, {kJohn3_17, u"world <CM>that"_s}});
    ASSERT_FALSE(vol->HasParas());
    // One verse has no blank at the mark and the other has one; both must end up with exactly one,
    // neither joined nor doubled.
    for (const int vi : {kJohn3_16, kJohn3_17}) {
        Ready(vol.get());
        PH.BFO.showParas = true;
        PH.BFO.paras = nullptr;
        const int before = doc->root().itemCount();
        Add(vol.get(), vi);
        EXPECT_EQ(TextFrom(before), u"world that"_s) << vi;
    }
}

// A hidden toggle block that holds a note block used to end the dropped
// stretch at the note block's end tag, so the verse text after the block
// was lost at the next tag.
TEST_F(VerseInsert, AHiddenToggleBlockHoldingANoteBlockDoesNotDropTheTextAfterIt)
{
    auto vol = Bible({{kJohn3_16, u"Start <ST toggle=x>hidden<NB>note<Nb>more<St> after <FI>added<Fi> end"_s},
                      {kJohn3_17, u"A <NB toggle=x>one <NB>two<Nb> three<Nb> b <FR>c<Fr>"_s}});
    struct Case {
        int vi;
        QString keys;
        QString text;
    };
    // In the hidden cases the blanks on both sides of the block remain, hence the two spaces. The
    // second case nests a note block in a note block, so the first <Nb> must not end the outer
    // one. With key x active the block's text is shown.
    const Case cases[] = {
        {kJohn3_16, QString(), u"Start  after added end"_s},
        {kJohn3_17, QString(), u"A  b c"_s},
        {kJohn3_16, u"x"_s, u"Start hiddennotemore after added end"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Ready(vol.get());
        PH.BFO.SwitchableKeysActive = c.keys;
        const int before = doc->root().itemCount();
        Add(vol.get(), c.vi);
        EXPECT_EQ(TextFrom(before), c.text);
        // The dropping state must be off again by the end of the verse, or it would carry over to
        // text that follows.
        EXPECT_FALSE(PH.BFO.NBRemoveBetween);
    }
}

TEST_F(VerseInsert, TitlesInsideAVerseGoWhenHeadingsAreOff)
{
    auto vol = Bible({{kJohn3_16, u"First<TS>Title<Ts>second"_s}});
    Ready(vol.get());
    PH.BFO.showHeadings = false;
    const int before = doc->root().itemCount();
    Add(vol.get(), kJohn3_16);
    EXPECT_EQ(TextFrom(before), u"First second"_s);
}

TEST_F(VerseInsert, AlwaysTrimVersesTrimsAndDropsAnEmptyNoteBlockAtTheEnd)
{
    auto vol = Bible({{kJohn3_16, u"  Text here<NB> <Nb>  "_s}});
    Ready(vol.get());
    PH.AlwaysTrimVerses = true;
    const int before = doc->root().itemCount();
    Add(vol.get(), kJohn3_16);
    EXPECT_EQ(TextFrom(before).remove(u'\uFEFF'), u"Text here"_s);
}

TEST_F(VerseInsert, AnInterlinearViewRegroupsTheNewItemsIntoWordStacks)
{
    const QString logos = u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s;
    auto vol = Bible(
        {{kJohn3_16, u"<a href=\"_ORIGWORD_"_s + logos + u"|_NOLINK_\">"_s + logos + u"</a><WG3056> loved"_s}});
    Ready(vol.get());
    PH.BFO.Interlinear = true;
    PH.BFO.strong = true;
    const int before = doc->root().itemCount();
    // Debugging is on only around this one Add, with the list emptied first, so the entries belong
    // to this verse. It goes off before the first ASSERT, which could leave the test early.
    Interl::SetDebug(true);
    Interl::ClearDebugList();
    Add(vol.get(), kJohn3_16);
    Interl::SetDebug(false);

    // The verse number stays in front; the word and its number became one
    // stack named for the verse's number in the chapter.
    EXPECT_EQ(TextFrom(0).left(3), u"16 "_s);
    const auto stacks = Interl::SubInterlinears(doc.get());
    ASSERT_EQ(stacks.size(), 1);
    ASSERT_GE(stacks[0].stack.lines.size(), 2);
    // value(0) gives a default entry when the list is empty, so a missing run fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(stacks[0].stack.lines[0].runs.value(0).text, logos);
    const auto name = DocVocab::ParseInterlinearName(stacks[0].stack.name);
    ASSERT_TRUE(name.has_value()) << stacks[0].stack.name.toStdString();
    EXPECT_EQ(name->row, 1);
    EXPECT_GE(name->group, before);
    EXPECT_TRUE(Interl::DebugList().value(0).startsWith(u"___VERSE IDX (%1)"_s.arg(kJohn3_16)))
        << Interl::DebugList().join(u'\n').toStdString();
    EXPECT_TRUE(TextFrom(before).contains(u"loved"_s));
}

TEST_F(VerseInsert, AnEmptyVerseAddsNothing)
{
    // The empty string is stored under the verse's index, so the file has an empty line there and
    // not the "Verse n" default.
    auto vol = Bible({{kJohn3_16, QString()}});
    Ready(vol.get());
    const int before = doc->root().itemCount();
    Add(vol.get(), kJohn3_16);
    EXPECT_EQ(TextFrom(before), QString());
}

}  // namespace
