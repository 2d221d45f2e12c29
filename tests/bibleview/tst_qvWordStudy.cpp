/*
 * Checks word studies from the bottom up: the busy guard that lets one study run at a time, the
 * hashes, the entry lists built from a word's tag, the cache ids of the popups, and the Bible view
 * that joins them. Word databases and services are replaced through scoped objects, which have to
 * live as long as the code that uses them runs. In the view tests a study goes to a tip window, to
 * the statistics search or to a word-study handler. A receiver that accepts one keeps the global
 * guard g_WordStudy held, so the fixture resets it before and after each test.
 */
#include "qvWordStudy.h"

#include "qvBibleView.h"
#include "qvCoreServices.h"
#include "qvMemDictionary.h"
#include "qvMemIniFile.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvRichDoc.h"
#include "qvRvBookUtil.h"
#include "qvModule.h"
#include "qvTestBibles.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "qvTextFormats.h"
#include "qvVersification.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// ---- The guard ----

TEST(WordStudyGuard, TakenOnceReleasedByReset)
{
    TWordStudy guard;
    EXPECT_FALSE(guard.IsBusy());
    EXPECT_TRUE(guard.TryStartBusy());
    EXPECT_TRUE(guard.IsBusy());
    // The guard does not count its takers: a second try fails even on the thread that holds it,
    // and one reset is enough to free it.
    EXPECT_FALSE(guard.TryStartBusy());
    guard.ResetBusy();
    EXPECT_FALSE(guard.IsBusy());
    EXPECT_TRUE(guard.TryStartBusy());
}

TEST(WordStudyGuard, OnlyOneOfManyThreadsTakesIt)
{
    TWordStudy guard;
    // Atomic because the threads may add to it at the same time; a plain int could lose a count
    // and hide a second taker.
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // No thread resets the guard, so in whatever order the eight run, exactly one try can
            // succeed.
            if (guard.TryStartBusy())
                ++taken;
        });
    // All threads are joined before the count is read. Destroying a std::thread that is still
    // joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_TRUE(guard.IsBusy());
}

TEST(WordStudyGuard, ARunGivesTheGuardBackUnlessHandedOver)
{
    TWordStudy guard;
    {
        // A run tries to take the guard when it is built and gives it back when it is destroyed,
        // so the inner braces decide when that happens.
        TWordStudyRun run(guard);
        EXPECT_TRUE(run.Taken());
    }
    EXPECT_FALSE(guard.IsBusy()) << "a run nobody took over";
    try {
        // Unwinding destroys the run before the handler is entered, so the guard is already free
        // when it is checked below.
        TWordStudyRun run(guard);
        throw std::runtime_error("receiver failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guard.IsBusy()) << "a run left by an exception";
    {
        TWordStudyRun run(guard);
        // From here on the run's destructor leaves the guard alone, and whoever received the study
        // has to call ResetBusy().
        run.HandOver();
    }
    EXPECT_TRUE(guard.IsBusy()) << "the receiver releases it";
    {
        // The guard is still held from the block above. If this run released what it had not
        // taken, it would let another study start in the middle of the first.
        TWordStudyRun second(guard);
        EXPECT_FALSE(second.Taken());
    }
    EXPECT_TRUE(guard.IsBusy()) << "a run that did not take it leaves it alone";
}

// ---- Hashes ----

TEST(WordStudyHash, ElfHashVectors)
{
    using namespace WordStudyHash;
    // Each byte shifts the hash left by four bits and is then added, lowest byte first. 0x12345678
    // gives 0x78, 0x7D6, 0x7D94 and 0x7D952; the value 1 is followed by three zero bytes and ends
    // as 0x1000.
    struct Int {
        qint32 value;
        quint32 hash;
    };
    // Four little-endian bytes each.
    for (const Int& c : {Int{0, 0}, Int{1, 0x1000}, Int{0x12345678, 0x7D952}, Int{-1, 0x10FFEF}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HashInt(c.value), c.hash);
    }
    // Each character counts as two bytes, so the zero high byte of a Latin letter shifts the hash
    // as well: "ab" gives 0x61, 0x610, 0x6162 and 0x61620.
    struct Str {
        QString text;
        quint32 hash;
    };
    // UTF-16 code units, little-endian; "abcdefgh" is long enough for the
    // top bits to fold back.
    for (const Str& c : {Str{QString(), 0}, Str{u"a"_s, 0x610}, Str{u"ab"_s, 0x61620},
                         Str{u"abcdefgh"_s, 0x5626F0}, Str{u"λόγος"_s, 0xE3540E3}}) {
        SCOPED_TRACE(c.text.toStdString());
        // When bits reach the top four places they are folded into lower ones and cleared, so a
        // long text keeps changing the hash without filling those places.
        EXPECT_EQ(HashWStr(c.text), c.hash);
    }
    // The top four bits stay clear, so a cache id is never negative.
    EXPECT_EQ(HashWStr(QString(5000, u'\xFFFF')) & 0xF0000000u, 0u);
}

// ---- Entries ----

// Word databases that know one Greek word.
TScopedRenderServices GreekDatabase(bool lowMemory = false)
{
    TRenderServices rs;
    rs.WordDbLoaded = [](TOrigLng) { return true; };
    rs.WordDbReady = [](TOrigLng) { return true; };
    // The flag is captured by value, because the function object is called after this function has
    // returned.
    rs.WordDbLowMemory = [lowMemory](TOrigLng) { return lowMemory; };
    // The gloss contains its key, so a test can see from an entry which word was looked up.
    rs.WordDbGloss = [](TOrigLng, const QString& key, TGlossDic, bool) { return u"gloss-of-"_s + key; };
    return TScopedRenderServices(rs);
}

TScopedWordStudyServices GreekWordFields()
{
    TWordStudyServices ws;
    ws.WordDbWordField = [](TOrigLng lng, const QString& word, TWordDbField field) -> QStringList {
        // Another language or word yields an empty list, as for a word the database does not have.
        // For λόγος the Strong's field gives G3056, and any other field gives the word itself.
        if (lng != TOrigLng::Greek || word != u"λόγος")
            return {};
        return field == TWordDbField::Strongs ? QStringList{u"G3056"_s} : QStringList{u"λόγος"_s};
    };
    return TScopedWordStudyServices(ws);
}

// A Greek word with data for every section.
TWordStudyInput FullWord(const QString& order)
{
    TWordStudyInput in;
    // Each field is a marker followed by its value and ended by a bar. Together they have to feed
    // all seven sections: dropping one could leave a section empty, and the order test checks for
    // that.
    in.tag = u"_ORIGWORD_λόγος|_ORIGGLOSS_word|_MORPH_N-NSM|_STRONG_G3056|_LEMMA_λέγω|_LEMHOM_λόγος|"
             "_LEMTRANSLIT_legō|_MORPH2_V-PAI|"_s;
    in.itemText = u"word"_s;
    // A full study with Ctrl held; without wordStudy the popup settings would decide which
    // sections appear, as the hover test shows.
    in.wordStudy = true;
    in.ctrl = true;
    in.options.order = order;
    return in;
}

TEST(WordStudyEntries, SectionsFollowTheOrderDigitByDigit)
{
    const TScopedRenderServices db = GreekDatabase();
    const TScopedWordStudyServices fields = GreekWordFields();
    // Eight places for seven sections, so that a section's digit is its index; place 0 stays
    // empty.
    QStringList single[8];
    for (int s = 1; s <= 7; ++s) {
        // Each section is built alone first. The mixed orders are then compared with these pieces
        // put together, so the test does not have to spell out the lines of each section.
        single[s] = BuildWordStudySections(FullWord(QString::number(s))).entries;
        EXPECT_FALSE(single[s].isEmpty()) << "section " << s << " shows nothing for the test word";
    }
    const auto joined = [&](const QList<int>& sections) {
        QStringList all;
        for (int s : sections)
            all += single[s];
        return all;
    };
    struct Case {
        QString order;
        QList<int> sections;
    };
    // A repeated digit repeats its section. Characters other than 1 to 7 are skipped without
    // ending the list: "3x09 5" drops x, 0, 9 and the blank and leaves sections 3 and 5.
    const Case cases[] = {
        {u"1234567"_s, {1, 2, 3, 4, 5, 6, 7}},
        {u"7654321"_s, {7, 6, 5, 4, 3, 2, 1}},
        {u"1111"_s, {1, 1, 1, 1}},
        {u"0a8"_s, {}},
        {u"3x09 5"_s, {3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.toStdString());
        EXPECT_EQ(BuildWordStudySections(FullWord(c.order)).entries, joined(c.sections));
    }
}

TEST(WordStudyEntries, SectionsCarryTheirData)
{
    const TScopedRenderServices db = GreekDatabase();
    const TScopedWordStudyServices fields = GreekWordFields();
    TWordStudyInput in = FullWord(u"4"_s);
    in.dicts.morph = u"rmac"_s;
    // Morphology groups 1 and 2; a thick line before each group that
    // follows one with entries, so the section also ends with one.
    EXPECT_EQ(BuildWordStudySections(in).entries,
              (QStringList{u"qv://rmac?t=N-NSM"_s, u"qv://*.*?txt=_THICK_LINE_"_s, u"qv://rmac?t=V-PAI"_s,
                           u"qv://*.*?txt=_THICK_LINE_"_s}));
    in.options.order = u"3"_s;
    const QStringList gloss = BuildWordStudySections(in).entries;
    // The gloss from the database, looked up by the original word, comes before the line ending in
    // "word".
    ASSERT_EQ(gloss.size(), 2);
    EXPECT_TRUE(gloss[0].endsWith(u"gloss-of-λόγος"_s)) << gloss[0].toStdString();
    EXPECT_TRUE(gloss[1].endsWith(u" word"_s)) << gloss[1].toStdString();
    // Statistics: the Strong's number, else the lemma in the search language.
    const TWordStudySections s = BuildWordStudySections(in);
    EXPECT_EQ(s.statsPattern, u"G3056"_s);
    // With no Strong's number in the tag and no original word to look one up by, the lemma makes
    // the pattern.
    in.tag = u"_LEMMA_λέγω|"_s;
    EXPECT_EQ(BuildWordStudySections(in).statsPattern, u"m/λέγω@*"_s);
    // The lemma is still in the tag; the option alone empties the pattern.
    in.options.stats = false;
    EXPECT_TRUE(BuildWordStudySections(in).statsPattern.isEmpty());
}

TEST(WordStudyEntries, AWordWithOnlyAGroup2StrongShowsGroup1FromTheDatabase)
{
    const TScopedRenderServices db = GreekDatabase();
    const TScopedWordStudyServices fields = GreekWordFields();
    TWordStudyInput in;
    // The tag has a number for group 2 only. Group 1 is looked up by the original word and gives
    // G3056, while G3004 stays in group 2.
    in.tag = u"_ORIGWORD_λόγος|_STRONG2_G3004|"_s;
    in.wordStudy = true;
    in.ctrl = true;
    in.options.order = u"5"_s;
    in.dicts.strongsG = u"sg"_s;
    const QStringList entries = BuildWordStudySections(in).entries;
    // Header lines carry a text that starts with a brace. Leaving them out lets the links and
    // thick lines be compared exactly.
    QStringList links;
    for (const QString& e : entries)
        if (!e.startsWith(u"qv://*.*?txt={"_s))
            links.append(e);
    EXPECT_EQ(links, (QStringList{u"qv://sg?t=G3056"_s, u"qv://*.*?txt=_THICK_LINE_"_s, u"qv://sg?t=G3004"_s,
                                  u"qv://*.*?txt=_THICK_LINE_"_s}));
    // Each number has its header line before its entry.
    EXPECT_EQ(entries.size(), 6);
    // Three lines to a number: the headers are at 0 and 3, the links at 1 and 4, the thick lines
    // at 2 and 5.
    EXPECT_TRUE(entries[0].endsWith(u"G3056"_s));
    EXPECT_TRUE(entries[3].endsWith(u"G3004"_s));
}

TEST(WordStudyEntries, OnlyAnUpperCaseHPicksTheHebrewStrongsDictionary)
{
    TWordStudyInput in;
    in.wordStudy = true;
    in.ctrl = true;
    in.options.order = u"5"_s;
    // The Hebrew dictionary is the only one named, so a number that does not pick it falls back to
    // the [strong] link.
    in.dicts.strongsH = u"sh"_s;
    // The prefix is compared with its case: H430 goes to "sh", while h430 is treated like the
    // Greek number and keeps its lower-case h in the link.
    const struct {
        QString number;
        QString link;
    } cases[] = {{u"H430"_s, u"qv://sh?t=H430"_s},
                 {u"h430"_s, u"qv://[strong]?t=h430"_s},
                 {u"G3056"_s, u"qv://[strong]?t=G3056"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        in.tag = u"_STRONG_"_s + c.number + u'|';
        EXPECT_TRUE(BuildWordStudySections(in).entries.contains(c.link));
    }
}

TEST(WordStudyEntries, HoverShowsWhatThePopupKeysAndCtrlAllow)
{
    const TScopedWordStudyServices fields = GreekWordFields();
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(u"c.ini"_s));
    const QString sec = u"tlbx.v"_s;
    // This key has the .int ending and is read for interlinear text. The plain key is not written,
    // so the first case tests the default, which shows the gloss.
    ini.WriteBool(sec, u"dbv.origgloss.instead.popup.int"_s, false);
    ini.WriteBool(sec, u"dbv.morph.instead.popup"_s, true);
    // Morphology is allowed on hover but tied to Ctrl, so the two morphology cases differ in that
    // key alone.
    ini.WriteBool(sec, u"dbv.morph.ctrl"_s, true);
    struct Case {
        const char* what;
        bool interlinear, lowMemory, ctrl;
        QString order;
        bool shown;
    };
    const Case cases[] = {
        {"gloss on hover by default", false, false, false, u"3"_s, true},
        {"interlinear: the .int key is off", true, false, false, u"3"_s, false},
        {"interlinear: off even in low-memory mode", true, true, false, u"3"_s, false},
        {"morphology needs Ctrl", false, false, false, u"4"_s, false},
        {"morphology with Ctrl", false, false, true, u"4"_s, true},
        {"Strong's only in a word study", false, false, true, u"5"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bound anew in each round, because the low-memory answer is fixed when the services are
        // made.
        const TScopedRenderServices db = GreekDatabase(c.lowMemory);
        TWordStudyInput in = FullWord(c.order);
        // Turns the full study into a hover, the one change that brings the settings into play.
        in.wordStudy = false;
        in.ctrl = c.ctrl;
        in.interlinear = c.interlinear;
        in.options = TWordStudyOptions::Read(&ini, sec, c.interlinear);
        // Set after Read(), which replaces the whole options object and with it the order that
        // FullWord() put there.
        in.options.order = c.order;
        EXPECT_EQ(!BuildWordStudySections(in).entries.isEmpty(), c.shown);
    }
}

// ---- Records and cache ids ----

// A tagged run is the word as it stands (a Strong's number belongs to all of
// "In the beginning"); a run of plain text, a whole verse of a Bible without
// word tags, gives the word under the point.
TEST(WordStudyEntries, TheWordOfAnItem)
{
    const QString verse = u"For God so lov\u0065d the world, that he gave"_s;
    // Offsets count from 0: in the verse, 8 and 9 are "so", 21 to 25 are "world" and 26 is the
    // comma. Offset 9 thus gives "so", and 25, the last letter, still gives "world". An offset on
    // a blank, on punctuation or past the end gives an empty word. In a tagged run the offset does
    // not matter, and the curly apostrophe counts as part of "don’t".
    const struct {
        QString tag, text;
        int offset;
        QString word;
    } cases[] = {
        {u"_STRONG_:H7225"_s, u"In the beginning"_s, 1, u"In the beginning"_s},
        {u"_ORIGWORD_:\u03bb\u03cc\u03b3\u03bf\u03c2"_s, u"word"_s, 0, u"word"_s},
        {u"verse:43.3.16"_s, verse, 9, u"so"_s},
        {u"verse:43.3.16"_s, verse, 0, u"For"_s},
        {u"verse:43.3.16"_s, verse, 25, u"world"_s},
        {u"verse:43.3.16"_s, verse, 3, QString()},   // the blank after "For"
        {u"verse:43.3.16"_s, verse, 26, QString()},  // the comma
        {u"verse:43.3.16"_s, verse, 99, QString()},
        {QString(), u"don\u2019t"_s, 4, u"don\u2019t"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordStudyItemText(c.tag, c.text, c.offset), c.word)
            << c.text.toStdString() << " at " << c.offset;
}

TEST(WordStudyRecords, CroppedTopicsKeepTheirPartAndTheirIdentity)
{
    TMemDictionary source;
    // Bookmark a stands before "middle" and bookmark b after it, so the part from a to b is the
    // one word.
    const int tid = source.AddTopic(
        u"Topic"_s, u"{\\rtf1 before {\\*\\bkmkstart a}{\\*\\bkmkend a}middle {\\*\\bkmkstart b}{\\*\\bkmkend b}after}"_s);
    ASSERT_GT(tid, 0);
    int newTid = 0;
    std::unique_ptr<TMemDictionary> cut;
    // The end bookmark is passed before the start bookmark. The part comes back as topic newTid of
    // a new dictionary owned by cut, and the source stays as it is.
    ASSERT_TRUE(CropTopic(&source, tid, newTid, cut, u"b"_s, u"a"_s, nullptr));
    ASSERT_TRUE(cut);
    TRichDoc doc;
    // Topic numbers belong to their dictionary, so newTid has to be rendered from cut and not from
    // source.
    ASSERT_TRUE(RvBookUtil::RenderTopic(doc, doc.root(), newTid, cut.get(), TRenderTopicOptions{}));
    EXPECT_TRUE(doc.toPlainText().contains(u"middle"_s));
    EXPECT_FALSE(doc.toPlainText().contains(u"before"_s));
    EXPECT_FALSE(doc.toPlainText().contains(u"after"_s));
    EXPECT_EQ(cut->GetTopicSubject(newTid), u"Topic"_s);

    // Two crops of the same part are one popup; another part is another.
    const auto idOf = [&](const QString& a, const QString& b) {
        std::vector<RenderRec> recs(1);
        int t = 0;
        // Each call crops into a dictionary of its own that is gone when the lambda returns. The
        // record holds a bare pointer to it, so the id is worked out while it is still alive.
        std::unique_ptr<TMemDictionary> tmp;
        EXPECT_TRUE(CropTopic(&source, tid, t, tmp, b, a, nullptr));
        // The record also names the source dictionary and its topic. These and the two bookmarks
        // let separate crops of one part get the same id, although their temporary dictionaries
        // differ.
        recs[0] = RenderRec{tmp.get(), t, a, b, QString(), true, &source, tid};
        return WordStudyCacheId(recs, false, u"w"_s, QString(), QString(), 1, u"AAA"_s);
    };
    EXPECT_EQ(idOf(u"a"_s, u"b"_s), idOf(u"a"_s, u"b"_s));
    EXPECT_NE(idOf(u"a"_s, u"b"_s), idOf(u"b"_s, u"_NEXT_"_s));
}

TEST(WordStudyRecords, TheCacheIdFollowsWhatIsShown)
{
    // Two empty dictionaries with the same topic number, so that nothing but the module tells the
    // two records apart.
    TMemDictionary a, b;
    const std::vector<RenderRec> one{RenderRec{&a, 1, {}, {}, {}, false, nullptr, 0}};
    const std::vector<RenderRec> other{RenderRec{&b, 1, {}, {}, {}, false, nullptr, 0}};
    // The Strong's number and the Bible are held fixed, so each comparison below changes a single
    // input.
    const auto id = [](const std::vector<RenderRec>& r, bool shift, const QString& word) {
        return WordStudyCacheId(r, shift, word, u"G3056"_s, u"G3056"_s, 1, u"AAA"_s);
    };
    EXPECT_EQ(id(one, false, u"λόγος"_s), id(one, false, u"λόγος"_s));
    EXPECT_NE(id(one, false, u"λόγος"_s), id(other, false, u"λόγος"_s)) << "modules by their own numbers";
    EXPECT_NE(id(one, false, u"λόγος"_s), id(one, true, u"λόγος"_s)) << "Shift adds statistics";
    EXPECT_NE(id(one, false, u"λόγος"_s), id(one, false, u"ῥῆμα"_s));
}

// ---- The view ----

// The tip window: counts what it was asked to do.
class TFakeTip : public ITipWindow {
public:
    bool GetCanRender() const override { return true; }
    bool IsActiveWindow() const override { return false; }
    // Visibility follows from a document having been displayed. HideMe() does nothing, so once
    // something is shown it stays visible.
    bool IsVisible() const override { return shown != nullptr; }
    QRect Geometry() const override { return {}; }
    void PrepareFor(TTipsContentType kind) override
    {
        EXPECT_EQ(kind, TCT_BOOK);
        ++prepared;
        // Every popup starts from an empty document, so nothing of the last one can mix with it.
        content = std::make_unique<TRichDoc>(RvBookUtil::NewBookStyleSheet());
    }
    TRichDoc& Content() override { return *content; }
    void DisplayMe(QWidget*) override
    {
        ++displayed;
        // The finished document moves to shown and the one shown before is destroyed, so a pointer
        // taken from Displayed() earlier is no longer valid. A new document takes its place, which
        // keeps Content() from dereferencing null.
        shown = std::move(content);
        content = std::make_unique<TRichDoc>(RvBookUtil::NewBookStyleSheet());
    }
    void HideMe(int) override {}
    void ActivateWindow() override {}
    void BindLinkClick(TfmBibleView* v) override { linkView = v; }
    void SetCacheTID(qint64 id) override { cacheTID = id; }
    qint64 CacheTID() const override { return cacheTID; }
    void SetAnchor(const QString&) override {}
    TRichDoc* Displayed() override { return shown.get(); }

    // -1 stands for nothing cached, which cannot match a real id since those are never negative.
    qint64 cacheTID = -1;
    int prepared = 0, displayed = 0;
    TfmBibleView* linkView = nullptr;
    std::unique_ptr<TRichDoc> content = std::make_unique<TRichDoc>(), shown;
};

// The tip bound for the word popups.
TScopedReaderLinkServices TipBound(std::shared_ptr<ITipWindow> tip)
{
    // The test keeps its own shared pointer and can read the counters while the view uses the same
    // tip. A null pointer binds no tip at all.
    TReaderLinkServices services;
    services.TipWindow = std::move(tip);
    return TScopedReaderLinkServices(std::move(services));
}

// The scratch folder and the Bible are made once for the suite, while the view, its settings and
// the tagged word are new for each test.
class WordStudyView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s});
    }
    static void TearDownTestSuite()
    {
        // The volumes go before the folder, because their files lie in it.
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        delete root;
    }

    void SetUp() override
    {
        // The guard is global, so a test that stopped early could otherwise leave the next one
        // with a study that never starts.
        g_WordStudy.ResetBusy();
        ini = std::make_unique<TMemIniFile>(root->filePath(u"view.ini"_s));
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        view->SetIni(ini.get());
        view->SetIniSection(u"tlbx.fmBibleView1"_s);
        view->InitializeWithVolumes(vols, vols[0]);
        view->show();
        view->DisplayBibleVerse(GlobalUtils::getVerseIndex(43, 3, 16), vols[0]);
        // One tagged word in the reader.
        word = new TRichDoc(RvBookUtil::NewBookStyleSheet(), view->Reader());
        // The visible text is "logos" while the tag names λόγος, so a popup containing λόγος shows
        // that the tag was read.
        word->appendText(word->root(), u"logos"_s, 0, 0, TRichStart::NewParagraph,
                         u"_ORIGWORD_λόγος|_STRONG_G3056|"_s);
        view->Reader()->setDocument(word);
        QTextCursor c(word);
        // Position 2 lies inside the five letters of the word. cursorRect() answers in viewport
        // coordinates, hence the mapping, and it needs the document to be set in the reader
        // already.
        c.setPosition(2);
        at = view->Reader()->viewport()->mapToGlobal(view->Reader()->cursorRect(c).center());
    }
    void TearDown() override { g_WordStudy.ResetBusy(); }

    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    std::unique_ptr<TMemIniFile> ini;
    // Declared after ini and so destroyed before it; the view was given a bare pointer to those
    // settings.
    std::unique_ptr<TfmBibleView> view;
    TRichDoc* word = nullptr;
    QPoint at;
};

TEST_F(WordStudyView, ASecondHoverOverTheSameWordRendersNothing)
{
    auto tip = std::make_shared<TFakeTip>();
    const TScopedReaderLinkServices bound = TipBound(tip);
    // With true the study goes to the tip as a popup; the later tests pass false to have it handed
    // to OnWordStudy.
    view->WordStudyView(true, at);
    ASSERT_EQ(tip->prepared, 1);
    EXPECT_EQ(tip->displayed, 1);
    ASSERT_TRUE(tip->Displayed());
    EXPECT_TRUE(tip->Displayed()->toPlainText().contains(u"λόγος"_s));
    EXPECT_GE(tip->cacheTID, 0);
    EXPECT_EQ(tip->linkView, view.get()) << "links of the popup lead back to the view";
    // The same word gives the id the tip still holds, so the view stops before preparing a
    // document.
    view->WordStudyView(true, at);
    EXPECT_EQ(tip->prepared, 1);
    EXPECT_EQ(tip->displayed, 1);
    // Once the tip has forgotten it, the word shows again.
    tip->cacheTID = -1;
    view->WordStudyView(true, at);
    EXPECT_EQ(tip->displayed, 2);
}

// A popup tells the reader something about the word. Resting on a verse
// number, on a number alone or on a word of which nothing is known but the
// word itself shows nothing; a word with data, or one whose script gives a
// transliteration, shows its popup.
TEST_F(WordStudyView, NoPopupWithoutSomethingToTell)
{
    auto tip = std::make_shared<TFakeTip>();
    const TScopedReaderLinkServices bound = TipBound(tip);
    const struct {
        const char* what;
        QString text;
        int style;
        QString tag;
        bool shown;
    } cases[] = {
        {"a verse number", u"16 "_s, TS_VERSE_NUMBERS, u"verse:43.3.16"_s, false},
        {"a number alone", u"16"_s, 0, u"verse:43.3.16"_s, false},
        {"a plain word", u"loved"_s, 0, u"verse:43.3.16"_s, false},
        {"a word with its original word", u"loved"_s, 0, u"_ORIGWORD_ἠγάπησεν|"_s, true},
        {"a word with a Strong's number", u"loved"_s, 0, u"_STRONG_G25|"_s, true},
        {"a Greek word: its transliteration", u"λόγος"_s, 0, u"verse:43.1.1"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader owns the document. Those of earlier cases stay alive until the reader goes,
        // so replacing one leaves no pointer dangling.
        auto* doc = new TRichDoc(RvBookUtil::NewBookStyleSheet(), view->Reader());
        doc->appendText(doc->root(), c.text, c.style, 0, TRichStart::NewParagraph, c.tag);
        view->Reader()->setDocument(doc);
        QTextCursor cur(doc);
        cur.setPosition(1);
        const QPoint p = view->Reader()->viewport()->mapToGlobal(view->Reader()->cursorRect(cur).center());
        // The remembered id is cleared so that a case cannot stay silent merely because it
        // resembles the one before.
        tip->cacheTID = -1;
        // The counter runs on through the cases, so its growth is compared and not its value.
        const int before = tip->displayed;
        view->WordStudyView(true, p);
        EXPECT_EQ(tip->displayed > before, c.shown);
    }
    // Blanks around the digits do not matter, but a single letter makes it a word.
    EXPECT_TRUE(IsBareNumber(QString(), u" 16 "_s));
    EXPECT_FALSE(IsBareNumber(u"_STRONG_G16|"_s, u"16"_s)) << "a run with word data is a word";
    EXPECT_FALSE(IsBareNumber(QString(), u"16a"_s));
}

TEST_F(WordStudyView, StatisticsWithShiftAreHandedToTheSearch)
{
    auto tip = std::make_shared<TFakeTip>();
    const TScopedReaderLinkServices bound = TipBound(tip);
    TCoreServices keys;
    // Shift is supplied through the core services, so no real key has to be down.
    keys.keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
    const TScopedCoreServices shift(keys);
    QString pattern;
    view->OnSearchStats = [&](TfmBibleView*, const QString& p, TVolume*, TRichDoc& rve, bool exact, bool study) {
        pattern = p;
        // The search receives the very document the tip is showing, so the popup is displayed
        // before its statistics are filled in.
        EXPECT_EQ(&rve, tip->Displayed());
        EXPECT_TRUE(exact);
        EXPECT_TRUE(study);
    };
    view->WordStudyView(true, at);
    EXPECT_EQ(pattern, u"G3056"_s);
    // The call has returned but the search may still be writing, so the guard stays held until the
    // receiver gives it back.
    EXPECT_TRUE(g_WordStudy.IsBusy()) << "the search releases it";
    g_WordStudy.ResetBusy();

    // A search that cannot start does not keep the guard.
    view->OnSearchStats = [](TfmBibleView*, const QString&, TVolume*, TRichDoc&, bool, bool) {
        throw std::runtime_error("no search view");
    };
    // Without this the view would take the word as already shown and never reach the handler.
    tip->cacheTID = -1;
    // The exception must stay inside the view: it would otherwise end this test here, before the
    // guard is checked.
    view->WordStudyView(true, at);
    EXPECT_FALSE(g_WordStudy.IsBusy());
}

TEST_F(WordStudyView, TheGuardIsFreeAfterAFailedHandOver)
{
    const TScopedReaderLinkServices noTip = TipBound(nullptr);
    // Nobody to hand it to: the guard is not kept.
    view->WordStudyView(false, at);
    EXPECT_FALSE(g_WordStudy.IsBusy());

    int calls = 0;
    bool fail = true;
    QString studied;
    // The word, its statistics pattern and the rendered text are handed over together. The checks
    // come before the throw, so they cover the failing call as well.
    view->OnWordStudy = [&](TfmBibleView*, const QString& word, const QString& stats, const QString&, TVolume* vol,
                            bool clear, bool, TRichDoc& rve) {
        ++calls;
        EXPECT_EQ(stats, u"G3056"_s);
        EXPECT_EQ(vol, vols[0]);
        EXPECT_FALSE(clear);
        EXPECT_TRUE(rve.toPlainText().contains(u"λόγος"_s));
        if (fail)
            throw std::runtime_error("word-study book not writable");
        // Reached only by a call that does not fail, so a filled value proves that the hand-over
        // was completed.
        studied = word;
    };
    view->WordStudyView(false, at);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(g_WordStudy.IsBusy());
    // The same word may be studied again at once, and is handed over.
    fail = false;
    // The view remembers a study once its receiver has taken it. The failed call left nothing
    // behind, so the same word goes through now.
    view->WordStudyView(false, at);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(studied, u"λόγος"_s);
    EXPECT_TRUE(g_WordStudy.IsBusy()) << "the main window releases it";
    g_WordStudy.ResetBusy();
    // Handed over once: the same study is not handed over twice in a row.
    view->WordStudyView(false, at);
    // The repeat is dropped without calling the handler, and the guard it took is given back.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(g_WordStudy.IsBusy());
    // A receiver that could not keep or show it (a message instead of a
    // raise) lets the same study be asked for again.
    view->ForgetWordStudy();
    view->WordStudyView(false, at);
    EXPECT_EQ(calls, 3);
    g_WordStudy.ResetBusy();
}

// The study handed over last went into a book module that is then deleted:
// the same study is handed over again, into the book that takes its place.
TEST_F(WordStudyView, AStudyInADeletedModuleIsHandedOverAgain)
{
    const TScopedReaderLinkServices noTip = TipBound(nullptr);
    const QString path = root->filePath(u"study.gbk.qvm"_s);
    // The folder is shared by the whole suite, so the file may already be there when the test is
    // repeated.
    if (!QFile::exists(path))
        qvtest::NewModuleFile(path, TModuleKind::GeneralBook, u"study"_s);
    const std::unique_ptr<TModule> book = OpenModule(path);
    ASSERT_NE(book, nullptr);
    int calls = 0;
    // The handler just counts and tells the view nothing about where the study went, so the notice
    // about the book has to be enough to make the view forget it.
    view->OnWordStudy = [&](TfmBibleView*, const QString&, const QString&, const QString&, TVolume*, bool, bool,
                            TRichDoc&) { ++calls; };
    view->WordStudyView(false, at);
    ASSERT_EQ(calls, 1);
    g_WordStudy.ResetBusy();
    view->WordStudyView(false, at);
    ASSERT_EQ(calls, 1) << "a repeat is not handed over";
    // Sent while the module is still open, so the view gets a valid pointer.
    view->ModuleWillBeDeleted(book.get());
    view->WordStudyView(false, at);
    EXPECT_EQ(calls, 2);
    g_WordStudy.ResetBusy();
}

TEST_F(WordStudyView, WhileTheGuardIsHeldNoStudyStarts)
{
    const TScopedReaderLinkServices noTip = TipBound(nullptr);
    int calls = 0;
    view->OnWordStudy = [&](TfmBibleView*, const QString&, const QString&, const QString&, TVolume*, bool, bool,
                            TRichDoc&) { ++calls; };
    // Taken directly, in place of another study still under way.
    ASSERT_TRUE(g_WordStudy.TryStartBusy());
    view->WordStudyView(false, at);
    EXPECT_EQ(calls, 0);
    // A refused run must not reset the guard on its way out, or the running study would lose its
    // protection.
    EXPECT_TRUE(g_WordStudy.IsBusy()) << "the holder's run is left alone";
}

// A Bible tagged with Strong's numbers draws each number as a link of its
// own after the word: a study of the word carries the numbers that follow
// it, and only that word's.
TEST_F(WordStudyView, AStudyOfAWordCarriesTheNumbersDrawnAfterIt)
{
    const TScopedReaderLinkServices noTip = TipBound(nullptr);
    // arg() replaces both places marked %1, so the link and the Strong's field name the same
    // number.
    const QString number = u"qv://StrongsGreek?t=%1&popup=2|_STRONG_%1|_IGNORE_"_s;
    // "so loved" covers positions 0 to 7, G25 9 to 11, G26 13 to 15 and "the" 17 to 19. Position 4
    // is thus inside "loved", 1 inside "so" and 18 inside "the". The first two share one run, so
    // the numbers have to be tied to the last word of the run and not to the run as a whole.
    const struct {
        const char* what;
        int at;  // a position in "so loved G25 G26 the"
        QString stats;
    } cases[] = {
        {"the word before the numbers", 4, u"G25"_s},
        {"another word of the run", 1, QString()},
        {"the word after the numbers", 18, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* doc = new TRichDoc(RvBookUtil::NewBookStyleSheet(), view->Reader());
        doc->appendText(doc->root(), u"so loved"_s, 0, 0, TRichStart::NewParagraph, u"verse:43.3.16"_s);
        doc->appendText(doc->root(), u" G25"_s, 0, 0, TRichStart::Continue, number.arg(u"G25"_s));
        doc->appendText(doc->root(), u" "_s, 0, 0, TRichStart::Continue);
        doc->appendText(doc->root(), u"G26"_s, 0, 0, TRichStart::Continue, number.arg(u"G26"_s));
        doc->appendText(doc->root(), u" the"_s, 0, 0, TRichStart::Continue, u"verse:43.3.16"_s);
        view->Reader()->setDocument(doc);
        // Forgets the last study, so that a case is judged by its own word and not dropped as a
        // repeat.
        view->ForgetWordStudy();
        QTextCursor cur(doc);
        cur.setPosition(c.at);
        QString stats, word;
        view->OnWordStudy = [&](TfmBibleView*, const QString& w, const QString& s, const QString&, TVolume*, bool,
                                bool, TRichDoc&) {
            stats = s;
            word = w;
        };
        view->WordStudyView(false, view->Reader()->viewport()->mapToGlobal(view->Reader()->cursorRect(cur).center()));
        // The handler accepts the study and so leaves the guard held; the next case could not
        // start without this.
        g_WordStudy.ResetBusy();
        EXPECT_EQ(stats, c.stats) << word.toStdString();
        if (!c.stats.isEmpty()) {
            EXPECT_EQ(word, u"loved"_s);
        }
    }
    // Both numbers, each in its group.
    TRichDoc two(RvBookUtil::NewBookStyleSheet());
    two.appendText(two.root(), u"loved"_s, 0, 0, TRichStart::NewParagraph);
    two.appendText(two.root(), u" G25"_s, 0, 0, TRichStart::Continue, number.arg(u"G25"_s));
    two.appendText(two.root(), u" G26"_s, 0, 0, TRichStart::Continue, number.arg(u"G26"_s));
    // The first number found after the word fills group 1 and the second group 2. The statistics
    // pattern above was G25 alone because it follows group 1.
    const QString tag = TagWithTheWordsNumbers(QString(), two.root().items(), 0, 1);
    EXPECT_EQ(GlobalUtils::ExtractTagFromUrl(tag, u"_STRONG_"_s), u"G25"_s) << tag.toStdString();
    EXPECT_EQ(GlobalUtils::ExtractTagFromUrl(tag, u"_STRONG2_"_s), u"G26"_s) << tag.toStdString();
}

}  // namespace
