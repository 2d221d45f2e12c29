/*
 * Drives the volume manager end to end: a test writes Bible text files into a temporary program
 * folder, opens a manager over that folder, and checks the lists, look-ups, messages, report files
 * and renamed files that result. The fixture holds the folder, the manager and a prompt service
 * that records what the reader would be asked and answers from hooks the test sets. Texts and
 * configuration values have to be written before Start(), which scans the folder afresh and
 * replaces the manager, so volume pointers must be fetched again after it. The title list tests
 * need no manager, and the last test checks the index files built for shipping with a text.
 */
#include "qvVolumeManager.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvTestUtil.h"
#include "qvVersification.h"
#include "qvVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Verse indexes count from 1 through the whole Bible. An .ot text therefore has 23145 verse lines,
// an .nt text 31102 - 23146 + 1 = 7957, and an .ont text 31102.
constexpr int kOtLast = 23145;
constexpr int kNtFirst = 23146;
constexpr int kLast = 31102;

// Lists are compared by title so that a failure prints names instead of addresses. A null entry
// shows up as "<null>" and does not crash the test.
QStringList Titles(const TVolumes& vols)
{
    QStringList t;
    for (const TVolume* v : vols)
        t.append(v ? v->Title : u"<null>"_s);
    return t;
}

// Reads a report back from the cache folder as lines without the byte order mark. A report that
// does not exist gives the same empty list as one without lines, so callers can compare either
// with an empty QStringList.
QStringList ReportLines(const QString& name)
{
    const QString p = GetAppCacheFolder() + name;
    if (!QFileInfo::exists(p))
        return {};
    QByteArray bytes = qvtest::ReadAll(p);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "reports start with a byte order mark";
    bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // A closing line feed makes split() return an empty last piece: "a\nb\n" gives "a", "b" and
    // "", of which the last is no report line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One question or message that reached the prompt service, with its type bits, kept in the order
// shown.
struct TShown {
    QString text;
    unsigned type;
};

// A scratch program folder with its own configuration; Bible texts are
// written below it by each test, and the registry knows exactly those.
class VolumeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path());
        // iniFile is no member of the fixture, so TearDown has to release it; otherwise it would
        // outlive the temporary folder its file lies in.
        iniFile = std::make_unique<TqVMemIniFileEx>(path("config.ini"));
        // Empties the registry of known files, so that texts found by an earlier test are not
        // opened here.
        qvFileManagerFinalize();
        // Starts as true so that a test which later reads false knows that its own start changed
        // it.
        g_NoBiblesFound = true;
        TPromptService reader;
        // Records the request before answering, then lets the test's hook reply. Without a hook,
        // the low four bits of the type, which hold the button set, decide: a Yes/No question gets
        // Yes, anything else gets OK.
        reader.ask = [this](const TPromptRequest& r) {
            shown.append({r.text, r.type});
            return answer ? answer(r.text, r.type) : ((r.type & 0xF) == MB_YESNO ? IDYES : IDOK);
        };
        reader.pickFolder = [this](const QString& p) { return picker ? picker(p) : QString(); };
        // Binds the service for as long as the object lives. Its hooks capture this fixture, so it
        // must be unbound before the fixture goes.
        bound.emplace(std::move(reader));
    }
    void TearDown() override
    {
        // The manager goes first, while the prompt service, the registry and the configuration it
        // was opened with are still there.
        mgr.reset();
        // The hook may refer to local variables of the test body, which no longer exist by now.
        picker = nullptr;
        bound.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        g_NoBiblesFound = true;
        ResetFolderCache();
    }

    // Gives an absolute path below the temporary folder. cleanPath also folds "..", so
    // "prog/../elsewhere/found.nt" becomes "elsewhere/found.nt", which lets WriteBible reach a
    // folder beside the program folder.
    QString path(const QString& rel) const { return QDir::cleanPath(root.filePath(rel)); }
    QString path(const char* rel) const { return path(QString::fromUtf8(rel)); }

    // A Bible text below the program folder: one line per verse of the
    // testament its extension names, then the property lines.
    QString WriteBible(const QString& rel, const QByteArray& props = {},
                       const std::function<QByteArray(int)>& verse = {})
    {
        const QString p = path(u"prog/"_s + rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        // The leading dot matters: "x.ont" does not end with ".nt", so it starts at verse 1. An
        // .nt file runs from 23146 to 31102, an .ot file from 1 to 23145, and any other name gets
        // the full range.
        const int first = rel.endsWith(u".nt"_s) ? kNtFirst : 1;
        const int last = rel.endsWith(u".ot"_s) ? kOtLast : kLast;
        QByteArray bytes("\xEF\xBB\xBF");
        // The callback receives the verse index, not the line number: the first line of an .nt
        // text is made with 23146. Without a callback that line reads "Verse 23146", which lets a
        // test tell from the text which verse was read.
        for (int vi = first; vi <= last; ++vi)
            bytes += (verse ? verse(vi) : "Verse " + QByteArray::number(vi)) + "\r\n";
        bytes += props;
        qvtest::WriteAll(p, bytes);
        return p;
    }

    // Scans the program folder and opens the manager over what it holds.
    TVolumeManager& Start()
    {
        // The old manager is destroyed before the registry it was built from is emptied. The scan
        // then runs again, so files written, changed or removed since the last start are noticed.
        // The returned reference holds until the next Start() or TearDown.
        mgr.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(path("prog"));
        mgr = std::make_unique<TVolumeManager>();
        return *mgr;
    }

    int CountShown(const QString& key) const
    {
        // Compares the first 20 characters of the resource text, because the rest may contain
        // values filled in at run time, such as a path. Two messages that begin alike for 20
        // characters would be counted together.
        const QString text = _rcw(key).left(20);
        return int(std::count_if(shown.cbegin(), shown.cend(), [&](const TShown& s) { return s.text.startsWith(text); }));
    }

    // Declared first, so it is destroyed last and the folder is removed after the other members
    // are gone.
    QTemporaryDir root;
    std::unique_ptr<TVolumeManager> mgr;
    // Grows over several Start() calls within one test; tests that loop over cases clear it
    // themselves before counting.
    QList<TShown> shown;
    // Replies to a question with a button id. While it is empty, the default reply from SetUp
    // applies.
    std::function<int(const QString&, unsigned)> answer;
    // The reader's folder pick; none while empty.
    std::function<QString(const QString& prompt)> picker;
    // Optional, so that TearDown can unbind the service at a chosen moment and a test can run with
    // no service bound.
    std::optional<TScopedPromptService> bound;
};

// ---- Opening and order ----

TEST_F(VolumeManagerTest, OpensEveryTextInDisplayOrderAndSkipsTheOnesThatFail)
{
    // Title is the file name without its extension, while short.title decides the order among
    // texts that have no order. "Whole" would sort last by name but leads because of order=3. The
    // small "alpha" before "Beta" shows that case is ignored, since by character code "B" comes
    // before "a".
    WriteBible(u"Bibles/whole.ont"_s, "short.title=Whole\r\norder=3\r\n");
    WriteBible(u"Bibles/old.ot"_s, "short.title=Beta\r\n");
    WriteBible(u"Bibles/new.nt"_s, "short.title=alpha\r\n");
    WriteBible(u"Bibles/hidden.nt"_s, "short.title=Gamma\r\nvisible=0\r\n");
    // "first" is no number, so this text fails to open. The four others must open all the same.
    const QString bad = WriteBible(u"Bibles/bad.nt"_s, "order=first\r\n");

    TVolumeManager& m = Start();
    EXPECT_FALSE(m.Terminated());
    EXPECT_FALSE(g_NoBiblesFound);
    // The ordered text first, the others by short title without case.
    EXPECT_EQ(Titles(m.allVolumes()), (QStringList{u"whole"_s, u"new"_s, u"old"_s, u"hidden"_s}));
    // A text with visible=0 stays in allVolumes() but is left out of volumes(), which is why the
    // two counts below are 4 and 3.
    EXPECT_EQ(Titles(m.volumes()), (QStringList{u"whole"_s, u"new"_s, u"old"_s}));
    EXPECT_EQ(m.allVolNbr(), 4);
    EXPECT_EQ(m.volNbr(), 3);
    EXPECT_EQ(m.DefaultVolume(), m.volumes().first());
    EXPECT_TRUE(m.isVisible(m.volumeFromTitle(u"new"_s)));
    EXPECT_FALSE(m.isVisible(m.volumeFromTitle(u"hidden"_s)));
    EXPECT_FALSE(m.isVisible(nullptr));

    // One bad text gives one message, and that message must name both the path of the file and the
    // type of the error.
    ASSERT_EQ(CountShown(u"rc_error_opening_bible_file"_s), 1);
    const auto err = std::find_if(shown.cbegin(), shown.cend(), [&](const TShown& s) { return s.text.contains(bad); });
    ASSERT_NE(err, shown.cend());
    EXPECT_TRUE(err->text.contains(u"(EVolumeError)"_s)) << err->text.toStdString();

    // Every text reads its verses through the manager's volumes.
    EXPECT_EQ(m.volumeFromTitle(u"old"_s)->verseTextFromIndex_UTF8(kOtLast), u"Verse 23145"_s);
    EXPECT_EQ(m.volumeFromTitle(u"new"_s)->verseTextFromIndex_UTF8(kNtFirst), u"Verse 23146"_s);
}

// The start-up splash hears of each text before it opens (its share of 60
// steps) and of each text whose index had to be built, by file name; a
// second start builds nothing and names nothing.
TEST_F(VolumeManagerTest, ProgressCountsTheTextsAndNamesTheIndexesBuilt)
{
    WriteBible(u"Bibles/one.ont"_s, "short.title=One\r\n");
    WriteBible(u"Bibles/R&B.nt"_s, "short.title=Two\r\n");
    WriteBible(u"Bibles/three.ot"_s, "short.title=Three\r\n");
    // Does what Start() does, but passes a progress callback to the constructor. Step counts are
    // recorded from each call, even a count of 0, while a status is kept only when it has text.
    const auto start = [this](QList<int>& steps, QStringList& statuses) {
        mgr.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(path("prog"));
        mgr = std::make_unique<TVolumeManager>([&](int n, const QString& status) {
            steps << n;
            if (!status.isEmpty())
                statuses << status;
        });
    };
    QList<int> steps;
    QStringList statuses;
    start(steps, statuses);
    // Three texts share 60 steps, 20 each. As the total is also exactly 60, the calls that name an
    // index add no steps of their own.
    EXPECT_EQ(steps.count(20), 3);
    EXPECT_EQ(std::accumulate(steps.cbegin(), steps.cend(), 0), 60);
    ASSERT_EQ(statuses.size(), 3);
    // The ampersand of "R&B.nt" arrives doubled, because a Qt label with a single "&" would show
    // the next letter as a shortcut.
    EXPECT_TRUE(statuses.contains(_rcw(u"rc_splash_build_index"_s) + u" \"R&&B.nt\""_s)) << statuses.join(u'|').toStdString();

    steps.clear();
    statuses.clear();
    // The indexes of the first start are still in the cache, so no status is sent, yet the steps
    // must again add up to 60.
    start(steps, statuses);
    EXPECT_EQ(std::accumulate(steps.cbegin(), steps.cend(), 0), 60);
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join(u'|').toStdString();
}

TEST_F(VolumeManagerTest, OrderedTextsComeFirstAndUnorderedFollowByShortTitle)
{
    WriteBible(u"Bibles/a.nt"_s, "short.title=Zeta\r\n");
    WriteBible(u"Bibles/b.nt"_s, "short.title=Eta\r\n");
    WriteBible(u"Bibles/c.nt"_s, "short.title=Alpha\r\n");
    WriteBible(u"Bibles/d.nt"_s, "short.title=Omega\r\norder=5\r\n");
    TVolumeManager& m = Start();
    // "d" leads through its order; the others follow as Alpha (c), Eta (b) and Zeta (a).
    EXPECT_EQ(Titles(m.volumes()), (QStringList{u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
    // The order property plays no part here: Alpha (c), Eta (b), Omega (d), Zeta (a).
    EXPECT_EQ(Titles(m.GetVolumesSorted()), (QStringList{u"c"_s, u"b"_s, u"d"_s, u"a"_s}))
        << "sorted by short title for the menus";
}

TEST_F(VolumeManagerTest, SortingIsStableWithOrderTitleAndPathAsTieBreak)
{
    // Equal orders, then equal titles in two folders: every input order of
    // the same volumes gives one result.
    WriteBible(u"Bibles/x/same.nt"_s, "order=1\r\n");
    WriteBible(u"Bibles/y/same.nt"_s, "order=1\r\n");
    WriteBible(u"Bibles/apple.nt"_s, "order=1\r\n");
    // An order of 0 is a real order and sorts before 1.
    WriteBible(u"Bibles/first.nt"_s, "order=0\r\n");
    // A text without an id gets one from its file name, so the two same.nt files would share an
    // id. The setting keeps the duplicate id check, which may rename ids, out of this sorting
    // test.
    iniFile->WriteBool(u"general"_s, u"ignore.duplicate.bible.id.v2"_s, true);
    TVolumeManager& m = Start();
    const QStringList expected{u"first"_s, u"apple"_s, u"same"_s, u"same"_s};
    ASSERT_EQ(Titles(m.volumes()), expected);
    EXPECT_LT(m.volumes()[2]->GetPath(), m.volumes()[3]->GetPath());

    TVolumes vols = m.volumes();
    // next_permutation passes through every arrangement only when it starts from the lowest one,
    // here by pointer value. Four different volumes give 4! = 24 input orders before it returns
    // false.
    std::sort(vols.begin(), vols.end());
    do {
        TVolumes sorted = vols;
        TVolumeManager::SortVolumesByOrder(sorted);
        // Compares pointers, not titles, so the two texts named "same" must also come out in one
        // fixed order.
        ASSERT_EQ(sorted, m.volumes());
    } while (std::next_permutation(vols.begin(), vols.end()));

    // Equal descriptions too (the two "same" texts): title, then path.
    TVolumes byDesc{m.volumes()[3], m.volumes()[2], m.volumes()[1], m.volumes()[0]};
    // This sort goes by description and not by order: "apple" now precedes "first", although
    // "first" has order 0 and "apple" has 1.
    TVolumeManager::SortVolumes(byDesc);
    EXPECT_EQ(Titles(byDesc), (QStringList{u"apple"_s, u"first"_s, u"same"_s, u"same"_s}));
    EXPECT_LT(byDesc[2]->GetPath(), byDesc[3]->GetPath());
}

TEST_F(VolumeManagerTest, DefaultVolumeComesFromTheConfigurationOrTheFirstVisible)
{
    WriteBible(u"Bibles/one.nt"_s, "order=1\r\n");
    WriteBible(u"Bibles/two.nt"_s, "order=2\r\n");
    // An empty setting and an unknown title both fall back to the first visible text. A title
    // matches without case, and its extension is dropped, so "TWO" and "two.nt" both mean "two".
    struct Case {
        const char* configured;
        const char* expected;
    } const cases[] = {{"", "one"}, {"TWO", "two"}, {"two.nt", "two"}, {"gone", "one"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        iniFile->WriteString(u"general"_s, u"vol.default"_s, QString::fromUtf8(c.configured));
        // The configured default is looked up while the manager opens, so each case needs a new
        // start.
        EXPECT_EQ(Start().DefaultVolume()->Title, QString::fromUtf8(c.expected));
    }
    // Still the manager of the last case, "gone", whose default is "one". Setting "two" must
    // therefore change both the manager and the stored title.
    TVolumeManager& m = *mgr;
    m.SetDefaultVolume(m.volumeFromTitle(u"two"_s));
    EXPECT_EQ(m.DefaultVolume()->Title, u"two"_s);
    EXPECT_EQ(iniFile->ReadString(u"general"_s, u"vol.default"_s, {}), u"two"_s);
}

TEST_F(VolumeManagerTest, WhenNoTextIsVisibleTheFirstOneIs)
{
    // "b" is written first, but "a" comes first in display order and is the one shown in spite of
    // visible=0.
    WriteBible(u"Bibles/b.nt"_s, "visible=0\r\n");
    WriteBible(u"Bibles/a.nt"_s, "visible=0\r\n");
    TVolumeManager& m = Start();
    EXPECT_EQ(Titles(m.volumes()), QStringList{u"a"_s});
}

TEST_F(VolumeManagerTest, NoTextThatOpensIsReported)
{
    // "no" is not a number, so the only text fails to open. That is a different state from an
    // empty folder: a file was found, and the message says that no text is valid.
    WriteBible(u"Bibles/bad.nt"_s, "visible=no\r\n");
    TVolumeManager& m = Start();
    EXPECT_EQ(m.allVolNbr(), 0);
    EXPECT_EQ(m.volNbr(), 0);
    EXPECT_EQ(m.DefaultVolume(), nullptr);
    EXPECT_EQ(CountShown(u"rc_msg_no_valid_bibles"_s), 1);
    EXPECT_FALSE(g_NoBiblesFound) << "a text file was found, even if it did not open";
}

// ---- No Bible text ----

TEST_F(VolumeManagerTest, NoTextAsksForAFolderAndEndsWhenNoneIsGiven)
{
    // In the first case the picker would offer a folder, but after No it must not be called at
    // all. In the second it is called once and returns nothing. Both starts end as terminated.
    struct Case {
        const char* name;
        int reply;
        bool offerFolder;
    } const cases[] = {
        {"reader says no", IDNO, true},
        {"headless: yes, but no picker", IDYES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        int picks = 0;
        answer = [&](const QString&, unsigned) { return c.reply; };
        picker = [&](const QString&) {
            ++picks;
            return c.offerFolder ? path("prog") : QString();
        };
        TVolumeManager& m = Start();
        EXPECT_TRUE(m.Terminated());
        EXPECT_EQ(m.allVolNbr(), 0);
        EXPECT_TRUE(g_NoBiblesFound);
        EXPECT_EQ(CountShown(u"rc_msg_no_bible_found"_s), 1);
        EXPECT_EQ(picks, c.reply == IDYES ? 1 : 0);
        // A start that ends without a folder must leave nothing in the configuration.
        EXPECT_FALSE(iniFile->ValueExists(u"general"_s, u"volume.root.paths"_s));
    }
}

// Nobody to ask (a command-line run, a test): the question takes Yes and
// the folder pick none, so the program ends without waiting for anyone.
TEST_F(VolumeManagerTest, NoTextWithNobodyToAskEnds)
{
    // With the fixture's service gone, its hooks hear nothing and shown stays empty. The default
    // answers can then be read only from the trace, so the capture has to begin before Start().
    bound.reset();
    qvtest::TTraceCapture trace;
    EXPECT_TRUE(Start().Terminated());
    EXPECT_TRUE(shown.isEmpty());
    const QString traced = trace.Text();
    EXPECT_TRUE(traced.contains(u"-> Yes (default answer, unbound)"_s)) << traced.toStdString();
    EXPECT_TRUE(traced.contains(u"[folder] "_s + _rcw(u"rc_msg_bible_files_path"_s) + u" -> none (default answer, unbound)"_s))
        << traced.toStdString();
    EXPECT_FALSE(iniFile->ValueExists(u"general"_s, u"volume.root.paths"_s));
}

TEST_F(VolumeManagerTest, FolderChosenByTheReaderIsRememberedAndOpened)
{
    const QString elsewhere = path("elsewhere");
    QString prompt;
    picker = [&](const QString& p) {
        prompt = p;
        // Written only once asked: the first scan finds nothing.
        WriteBible(u"../elsewhere/found.nt"_s);
        return elsewhere;
    };
    // One Start() covers the whole path: the first scan finds no text, the question gets the
    // default Yes, the picker writes the file and returns its folder, and the second scan opens
    // it.
    TVolumeManager& m = Start();
    EXPECT_FALSE(m.Terminated());
    EXPECT_EQ(prompt, _rcw(u"rc_msg_bible_files_path"_s));
    EXPECT_EQ(iniFile->ReadString(u"general"_s, u"volume.root.paths"_s, {}), elsewhere);
    EXPECT_EQ(Titles(m.volumes()), QStringList{u"found"_s});
    EXPECT_FALSE(g_NoBiblesFound);
}

// ---- Look-ups ----

TEST_F(VolumeManagerTest, LookUpByTitlePathAndId)
{
    const QString kjv = WriteBible(u"Bibles/KJV.ont"_s, "id=kjv1769\r\n");
    const QString web = WriteBible(u"Bibles/web.nt"_s, "id=WEB\r\n");
    TVolumeManager& m = Start();
    TVolume* k = m.volumeFromPath(kjv);
    TVolume* w = m.volumeFromPath(web);
    // Null pointers here would let the rows below that expect a volume pass when the look-up finds
    // nothing.
    ASSERT_TRUE(k && w);
    // One lower-case extension is dropped, whichever testament it names: "KJV.nt" still finds
    // KJV.ont. "KJV.NT" keeps its ending and matches nothing, and "KJV.ont.nt" loses only ".nt",
    // which leaves "KJV.ont". The start of a title, such as "we", is not enough.
    struct Case {
        const char* text;
        TVolume* title;
    } const titles[] = {
        {"KJV", k},     {"kjv", k},       {"KJV.nt", k},   {"kjv.ont", k}, {"KJV.ot", k},
        {"KJV.NT", nullptr}, {"KJV.ont.nt", nullptr}, {"web.ont", w}, {"", nullptr}, {"we", nullptr},
    };
    for (const Case& c : titles)
        EXPECT_EQ(m.volumeFromTitle(QString::fromUtf8(c.text)), c.title) << c.text;

    EXPECT_EQ(m.volumeFromPath(kjv.toUpper()), k) << "paths without case";
    EXPECT_EQ(m.volumeFromPath(path("prog/Bibles/none.nt")), nullptr);
    EXPECT_EQ(m.volumeFromID(u"kjv1769"_s), k);
    EXPECT_EQ(m.volumeFromID(u"WEB"_s), w);
    EXPECT_EQ(m.volumeFromID(u"web"_s), nullptr) << "ids with case";
    EXPECT_EQ(m.HeadingsFromID(u"nothing"_s), nullptr);
    EXPECT_EQ(m.ParasFromID(u"nothing"_s), nullptr);
}

// Two texts of one title, a New Testament alone listed before the whole
// Bible: a title alone resolves to the one that holds the verse asked for
// (a whole Bible over a part), and a key names each file exactly.
TEST_F(VolumeManagerTest, SharedTitleResolvesToTheTextThatHoldsTheVerse)
{
    // "aaa" sorts the New Testament first in the display order.
    const QString nt = WriteBible(u"Bibles/kjv.nt"_s, "id=KJV-NT\r\nshort.title=aaa\r\n");
    const QString whole = WriteBible(u"Bibles/kjv.ont"_s, "id=KJV\r\nshort.title=bbb\r\n");
    TVolumeManager& m = Start();
    TVolume* n = m.volumeFromPath(nt);
    TVolume* w = m.volumeFromPath(whole);
    ASSERT_TRUE(n && w);
    ASSERT_EQ(m.volumeFromTitle(u"kjv"_s), n) << "the stored-title look-up keeps taking the first";

    // Psalm 119:2 lies in the Old Testament, so only the .ont text holds it. John 3:16 is in both
    // texts, and there the whole Bible wins over the part.
    const int ps119_2 = GlobalUtils::getVerseIndex(19, 119, 2);
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    // Index 0 asks for no particular verse and also gives the whole Bible. "kjv.nt" is a title
    // here, not a key: its extension is dropped, so it too resolves to the .ont text.
    struct Case {
        const char* text;
        int vindex;
        TVolume* expected;
    } const cases[] = {
        {"kjv", ps119_2, w}, {"KJV", john316, w}, {"kjv", 0, w}, {"kjv.nt", ps119_2, w},
        {"none", ps119_2, nullptr}, {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.vindex));
        EXPECT_EQ(m.VolumeForTitle(QString::fromUtf8(c.text), c.vindex), c.expected);
        // A text that is no key reads as a title.
        EXPECT_EQ(m.VolumeFromKey(QString::fromUtf8(c.text), c.vindex), c.expected);
    }
    EXPECT_EQ(m.VolumeFromKey(TVolumeManager::VolumeKey(n), ps119_2), n) << "a key is the file, verse or not";
    EXPECT_EQ(m.VolumeFromKey(TVolumeManager::VolumeKey(w), john316), w);
    EXPECT_EQ(TVolumeManager::VolumeKey(nullptr), QString());
}

TEST_F(VolumeManagerTest, ListsByTypeLanguageAndFeature)
{
    // The tags in the verse texts decide the features tested below: "whole" carries Strong's
    // numbers, "new" carries Strong's numbers and morphology codes, and "old" carries neither.
    WriteBible(u"Bibles/whole.ont"_s, "lang=en\r\norder=1\r\n",
               [](int vi) { return "In the beginning God<WH430> " + QByteArray::number(vi); });
    WriteBible(u"Bibles/old.ot"_s, "lang=he\r\norder=2\r\n");
    WriteBible(u"Bibles/new.nt"_s, "lang=en\r\norder=3\r\n",
               [](int vi) { return "Word<WG3056><WTN-NSM> " + QByteArray::number(vi); });
    TVolumeManager& m = Start();
    const TVolumes all = m.volumes();
    EXPECT_EQ(Titles(TVolumeManager::VolumesByType(all, ONT_Type)), QStringList{u"whole"_s});
    EXPECT_EQ(Titles(TVolumeManager::VolumesByType(all, OT_Type)), QStringList{u"old"_s});
    EXPECT_EQ(Titles(TVolumeManager::VolumesByType(all, NT_Type)), QStringList{u"new"_s});
    EXPECT_EQ(Titles(TVolumeManager::VolumesByLng(all, u"en"_s)), (QStringList{u"whole"_s, u"new"_s}));
    EXPECT_TRUE(TVolumeManager::VolumesByLng(all, u"EN"_s).isEmpty());

    // The flags that are set must all be met; a flag that is not set asks for nothing. Strong
    // alone therefore still lists "new", which has morphology as well, and no flags at all list
    // the three texts. No text here has lemmas, so the last row is empty.
    struct Case {
        bool strong, morph, lemma;
        QStringList expected;
    } const features[] = {
        {false, false, false, {u"whole"_s, u"old"_s, u"new"_s}},
        {true, false, false, {u"whole"_s, u"new"_s}},
        {true, true, false, {u"new"_s}},
        {false, true, false, {u"new"_s}},
        {true, true, true, {}},
    };
    for (const Case& c : features)
        EXPECT_EQ(Titles(TVolumeManager::VolumesByFeature(all, c.strong, c.morph, c.lemma)), c.expected)
            << c.strong << c.morph << c.lemma;

    // The first occurrence keeps its place: positions 2, 0, 2, 1, 0 shrink to 2, 0, 1. The
    // languages in that order are en, en, en, he, en, which leaves en and he.
    const TVolumes repeated{all[2], all[0], all[2], all[1], all[0]};
    EXPECT_EQ(Titles(TVolumeManager::UniqueVolumes(repeated)), (QStringList{u"new"_s, u"whole"_s, u"old"_s}));
    EXPECT_EQ(TVolumeManager::UniqueVolumesLanguages(repeated), (QStringList{u"en"_s, u"he"_s}));
    EXPECT_EQ(TVolumeManager::Volumes(all[1]), TVolumes{all[1]});
    // A null volume gives an empty list, not a list with a null entry.
    EXPECT_TRUE(TVolumeManager::Volumes(nullptr).isEmpty());
}

// ---- Title lists ----

TEST_F(VolumeManagerTest, TitleListsWriteAndReadBack)
{
    // The comma and the bar in these titles collide with the first two separators that the writer
    // tries.
    WriteBible(u"Bibles/a,b.nt"_s, "order=1\r\nid=ab\r\n");
    WriteBible(u"Bibles/c.nt"_s, "order=2\r\nid=c\r\n");
    WriteBible(u"Bibles/d|e.nt"_s, "order=3\r\nid=de\r\n");
    TVolumeManager& m = Start();
    TVolume* ab = m.volumeFromTitle(u"a,b"_s);
    TVolume* c = m.volumeFromTitle(u"c"_s);
    TVolume* de = m.volumeFromTitle(u"d|e"_s);
    ASSERT_TRUE(ab && c && de);

    // The writer takes the first separator that occurs in no title, trying the comma, then the
    // bar, then the semicolon. "a,b" rules out the comma; "a,b" together with "d|e" rules out the
    // bar too. An empty list is written as the marker alone.
    struct WriteCase {
        TVolumes vols;
        QString text;
    } const writes[] = {
        {{}, u"__SEPARATOR__"_s},
        {{c}, u"__SEPARATOR__,c"_s},
        {{ab, c}, u"__SEPARATOR__|a,b|c"_s},
        {{ab, de, c}, u"__SEPARATOR__;a,b;d|e;c"_s},
    };
    for (const WriteCase& w : writes) {
        EXPECT_EQ(TVolumeManager::VolumesToString(w.vols), w.text);
        // The comma passed here must not matter, because a text that begins with the marker names
        // its own separator.
        EXPECT_EQ(m.volumesFromTitles(w.text, u','), w.vols) << w.text.toStdString();
    }

    // Unknown titles are left out, or replaced when a default volume is given: "c;gone;C.nt" with
    // de gives c, de, c, and the repeated c stays. Quotes around a piece are removed but do not
    // protect a separator inside: c,gone,"a,b" is cut within the quotes and leaves only c. An
    // empty text gives no volumes, even with a default.
    struct ReadCase {
        QString text;
        QChar separator;
        TVolume* defVol;
        TVolumes expected;
    } const reads[] = {
        {u"__SEPARATOR__|a,b|c"_s, u',', nullptr, {ab, c}},
        {u"c,gone,\"a,b\""_s, u',', nullptr, {c}},
        {u"c;gone;a,b"_s, u';', nullptr, {c, ab}},
        {u"c;gone;C.nt"_s, u';', de, {c, de, c}},
        {u"c;\"d|e\""_s, u';', nullptr, {c, de}},
        {u""_s, u',', de, {}},
    };
    for (const ReadCase& r : reads)
        EXPECT_EQ(Titles(m.volumesFromTitles(r.text, r.separator, r.defVol)), Titles(r.expected)) << r.text.toStdString();

    // The second text sets the order. Its unknown titles are skipped, chosen titles that it does
    // not name follow at the end, and an empty order leaves the choice as it was.
    EXPECT_EQ(Titles(m.VolumesFromTitlesOrdered(u"c,d|e"_s, u"d|e,gone,c"_s)), (QStringList{u"d|e"_s, u"c"_s}));
    EXPECT_EQ(Titles(m.VolumesFromTitlesOrdered(u"c,d|e"_s, u"d|e"_s)), (QStringList{u"d|e"_s, u"c"_s}));
    EXPECT_EQ(Titles(m.VolumesFromTitlesOrdered(u"d|e,c"_s, u""_s)), (QStringList{u"d|e"_s, u"c"_s}));
}

// The one text form of a list of Bibles, as the Bible sets store it: no
// volume manager needed.
TEST(VolumeTitleList, WritesAndReadsBack)
{
    const struct {
        const char* name;
        QStringList titles;
        QString text;
    } cases[] = {
        {"the empty set", {}, u"__SEPARATOR__"_s},
        {"one title", {u"KJV"_s}, u"__SEPARATOR__,KJV"_s},
        {"a title holding a comma", {u"a,b"_s, u"WEB"_s}, u"__SEPARATOR__|a,b|WEB"_s},
        {"titles holding the first two candidates", {u"a,b"_s, u"c|d"_s}, u"__SEPARATOR__;a,b;c|d"_s},
        {"a title holding the marker", {u"x__SEPARATOR__"_s}, u"__SEPARATOR__,x__SEPARATOR__"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are checked against the same row, so the stored form itself is fixed and
        // not merely the round trip.
        EXPECT_EQ(VolumeTitlesToString(c.titles), c.text);
        EXPECT_EQ(VolumeTitlesFromString(c.text, u','), c.titles);
    }
}

TEST(VolumeTitleList, ReadsOlderAndDamagedValues)
{
    // Without the marker at its start, a value is split at the separator passed in. With it, the
    // character after the marker counts: the last row passes a bar but is split at the comma, and
    // its empty piece is kept as an empty title. An empty value and the marker alone give no
    // titles, not one empty title.
    const struct {
        const char* name;
        QString text;
        QChar legacySeparator;
        QStringList titles;
    } cases[] = {
        {"a legacy comma value", u"KJV,WEB"_s, u',', {u"KJV"_s, u"WEB"_s}},
        {"a legacy value of another separator", u"KJV;WEB"_s, u';', {u"KJV"_s, u"WEB"_s}},
        {"quoted legacy titles", u"\"KJV\",WEB"_s, u',', {u"KJV"_s, u"WEB"_s}},
        {"an empty value", u""_s, u',', {}},
        {"the marker alone", u"__SEPARATOR__"_s, u',', {}},
        // The marker counts only at the start; elsewhere it is text.
        {"the marker inside a legacy value", u"KJV,__SEPARATOR__|x"_s, u',', {u"KJV"_s, u"__SEPARATOR__|x"_s}},
        {"an empty piece inside", u"__SEPARATOR__,KJV,,WEB"_s, u'|', {u"KJV"_s, u""_s, u"WEB"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VolumeTitlesFromString(c.text, c.legacySeparator), c.titles);
    }
    // A title made of all the candidate separators leaves none to write the list with.
    QString every = SEPs;
    EXPECT_THROW(VolumeTitlesToString({every}), EVolumeListError);
}

TEST_F(VolumeManagerTest, TitleListWithEverySeparatorTakenIsAnError)
{
    WriteBible(u"Bibles/t.nt"_s);
    TVolumeManager& m = Start();
    TVolume* v = m.volumes().first();
    // The title of a live volume is changed for this test, so it is kept here and put back at the
    // end.
    const QString saved = v->Title;
    v->Title = SEPs;
    EXPECT_THROW(TVolumeManager::VolumesToString({v}), EVolumeListError);
    // With the last candidate taken out of the title, exactly that one is free, and the writer
    // must get as far as using it.
    v->Title = SEPs.left(SEPs.size() - 1);
    EXPECT_EQ(TVolumeManager::VolumesToString({v}), VOL_LIST_MARKER + SEPs.back() + v->Title);
    v->Title = saved;
}

// ---- Duplicates ----

TEST_F(VolumeManagerTest, DuplicateTitlesAreMarkedAndReported)
{
    // The ids differ, so only the title check applies. The titles are equal because both files
    // have the same name in different folders.
    const QString first = WriteBible(u"Bibles/a/same.nt"_s, "id=one\r\nshort.title=Same\r\n");
    const QString second = WriteBible(u"Bibles/b/same.nt"_s, "id=two\r\nshort.title=Same\r\n");
    WriteBible(u"Bibles/other.nt"_s, "id=three\r\n");
    // Marking and reporting do not depend on the message: with the message off, both texts are
    // still marked. With it on, the pair gives one message, not one for each text. The first
    // setting switches the whole check off.
    struct Case {
        const char* name;
        bool ignore, showMsg;
        int messages;
        bool marked;
    } const cases[] = {
        {"found, quiet", false, false, 0, true},
        {"found, message once", false, true, 1, true},
        {"check switched off", true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        iniFile->WriteBool(u"general"_s, u"ignore.duplicate.bible.title"_s, c.ignore);
        iniFile->WriteBool(u"general"_s, u"show.duplicate.title.msg"_s, c.showMsg);
        TVolumeManager& m = Start();
        EXPECT_EQ(CountShown(u"rc_msg_duplicate_bible_title"_s), c.messages);
        const QString desc = c.marked ? u"Same_DUPLICATE_TITLE_"_s : u"Same"_s;
        EXPECT_EQ(m.volumeFromPath(first)->Description, desc);
        EXPECT_EQ(m.volumeFromPath(second)->Description, desc);
        // Without a short.title the description comes from the file name with a capital first
        // letter, and a text with a title of its own gets no marker.
        EXPECT_EQ(m.volumeFromTitle(u"other"_s)->Description, u"Other"_s);
        const QStringList expected = c.marked ? QStringList{u"title: same | path: "_s + second, u"title: same | path: "_s + first}
                                              : QStringList{};
        // The last case expects no lines although the case before it wrote two, so a report from
        // an earlier start must not linger.
        EXPECT_EQ(ReportLines(u"BibleDuplicateTitles.txt"_s), expected);
    }
}

TEST_F(VolumeManagerTest, DuplicateIdsAreRenamedByWhoseCreatorIsOfficial)
{
    // Files are checked in path order: "a" is j (the first), "b" is k.
    struct Case {
        const char* name;
        QByteArray aProps, bProps;
        bool markOnly;
        bool aRenamed, bRenamed;
        bool aMarked, bMarked;
        QStringList reported;  // "a"/"b" in report order
    };
    // Texts with one id are handled as a pair. The one without the official creator is renamed,
    // marked and reported alone; if neither is official, the first in path order is renamed and
    // both are reported. Equal descriptions are marked on both sides, but different ones stay
    // unmarked, as they can already be told apart. In the "marked only" row both ids stay as they
    // are.
    const Case cases[] = {
        {"neither official, same description", "id=x\r\nshort.title=T\r\n", "id=x\r\nshort.title=T\r\n", false,
         true, false, true, true, {u"b"_s, u"a"_s}},
        {"neither official, different descriptions", "id=x\r\n", "id=x\r\n", false,
         true, false, false, false, {u"b"_s, u"a"_s}},
        {"second official", "id=x\r\nshort.title=T\r\n", "id=x\r\nshort.title=T\r\ncreator=Quorvel Team\r\n", false,
         true, false, true, false, {u"a"_s}},
        {"first official", "id=x\r\nshort.title=T\r\ncreator=Quorvel Team\r\n", "id=x\r\nshort.title=T\r\n", false,
         false, true, false, true, {u"b"_s}},
        {"marked only", "id=x\r\n", "id=x\r\n", true, false, false, true, true, {u"b"_s, u"a"_s}},
        {"no ids: file names differ", "", "", false, false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("prog/Bibles")).removeRecursively();
        const QString a = WriteBible(u"Bibles/a.nt"_s, c.aProps);
        const QString b = WriteBible(u"Bibles/b.nt"_s, c.bProps);
        // With this setting the duplicates are only marked and the reader gets a message. Without
        // it an id is changed and no message appears.
        iniFile->WriteBool(u"general"_s, u"display.duplicate.id.in.abbrev"_s, c.markOnly);
        shown.clear();
        TVolumeManager& m = Start();
        TVolume* va = m.volumeFromPath(a);
        TVolume* vb = m.volumeFromPath(b);
        ASSERT_TRUE(va && vb);
        const QString base = c.aProps.contains("id=") ? u"x"_s : QString();
        // A text without an id line gets one built from its file name, so a.nt and b.nt never
        // clash. A renamed id is the old id, the marker and a number computed from the path, which
        // the test computes again to compare.
        auto expectedId = [&](const QString& p, const QString& file, bool renamed) {
            const QString id = base.isEmpty() ? u"no_id_use_filename:"_s + file : base;
            return renamed ? id + DUPLICATE_ID_MARKER + QString::number(TVolumeManager::DuplicateIdNumber(p)) : id;
        };
        EXPECT_EQ(va->ModuleID, expectedId(a, u"a.nt"_s, c.aRenamed));
        EXPECT_EQ(vb->ModuleID, expectedId(b, u"b.nt"_s, c.bRenamed));
        EXPECT_EQ(va->Description.endsWith(DUPLICATE_ID_MARKER), c.aMarked) << va->Description.toStdString();
        EXPECT_EQ(vb->Description.endsWith(DUPLICATE_ID_MARKER), c.bMarked) << vb->Description.toStdString();
        EXPECT_EQ(CountShown(u"rc_msg_duplicate_bible_id"_s), c.markOnly ? 1 : 0);
        QStringList expected;
        for (const QString& who : c.reported) {
            const TVolume* v = who == u"a"_s ? va : vb;
            // Built from the volumes after the start, so the report must show the ids as they are
            // after renaming, not those in the files.
            expected.append(u"title: "_s + v->Title + u" | id: "_s + v->ModuleID + u" | path: "_s + v->GetPath());
        }
        EXPECT_EQ(ReportLines(u"BibleDuplicatesIDs.txt"_s), expected);
        // Marking alone leaves both ids equal, so this holds only for the cases that rename.
        if (!c.markOnly) {
            EXPECT_NE(va->ModuleID, vb->ModuleID);
        }
    }
}

TEST_F(VolumeManagerTest, DuplicateIdSuffixIsTheSameOnEveryStart)
{
    WriteBible(u"Bibles/a.nt"_s, "id=x\r\n");
    WriteBible(u"Bibles/b.nt"_s, "id=x\r\n");
    WriteBible(u"Bibles/c.nt"_s, "id=x\r\n");
    // Each call is a complete new start over the same files, so two equal results show that the
    // ids do not change between runs.
    auto ids = [this] {
        QStringList out;
        for (const TVolume* v : Start().allVolumes())
            out.append(v->Title + u'=' + v->ModuleID);
        return out;
    };
    const QStringList first = ids();
    const QStringList second = ids();
    EXPECT_EQ(first, second);
    // Three texts, three different ids, one of them the plain one.
    QStringList plain;
    for (const TVolume* v : mgr->allVolumes())
        plain.append(v->ModuleID);
    plain.removeDuplicates();
    EXPECT_EQ(plain.size(), 3);
    // In each pair without an official creator the earlier path gives way: "a" is renamed, then
    // "b" against "c", and "c" keeps the plain id.
    EXPECT_EQ(mgr->volumeFromTitle(u"c"_s)->ModuleID, u"x"_s);

    // The number depends on the path only (relative to the program folder).
    EXPECT_EQ(TVolumeManager::DuplicateIdNumber(path("prog/Bibles/a.nt")),
              TVolumeManager::DuplicateIdNumber(path("prog/Bibles/a.nt")));
    EXPECT_NE(TVolumeManager::DuplicateIdNumber(path("prog/Bibles/a.nt")),
              TVolumeManager::DuplicateIdNumber(path("prog/Bibles/b.nt")));
    // The number has at most nine digits.
    EXPECT_LE(TVolumeManager::DuplicateIdNumber(path("prog/Bibles/a.nt")), 999999998U);
}

TEST_F(VolumeManagerTest, ChosenOriginalKeepsItsTitleAndTheOthersAreRenamed)
{
    const QString keep = WriteBible(u"Bibles/a/same.nt"_s, "id=one\r\nshort.title=Same\r\n");
    const QString other = WriteBible(u"Bibles/b/same.nt"_s, "id=two\r\nshort.title=Same\r\n");
    // The name the rename would pick first is taken: it must not be replaced.
    const QString taken = path(u"prog/Bibles/b/same_ud_%1.nt"_s.arg(TVolumeManager::DuplicateIdNumber(other) % 99999999U));
    // The file has the .nt extension and is found by the scan, but its content is no Bible text,
    // so it only serves to occupy the name.
    qvtest::WriteAll(taken, "not a Bible");
    TVolumeManager& m = Start();
    TVolume* orig = m.volumeFromPath(keep);
    TVolume* dup = m.volumeFromPath(other);
    ASSERT_TRUE(orig && dup);
    ASSERT_TRUE(dup->Description.endsWith(DUPLICATE_TITLE_MARKER));

    TVolumes changed;
    // The list returns both volumes, the original first: its file stays where it is, but its
    // description loses the marker and so it has changed too.
    ASSERT_TRUE(m.OriginalVolTitle(orig, changed));
    EXPECT_EQ(changed, (TVolumes{orig, dup}));
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(qvtest::ReadAll(taken), QByteArray("not a Bible"));
    const QStringList renamed = QDir(path("prog/Bibles/b")).entryList({u"same_ud_*.nt"_s}, QDir::Files);
    EXPECT_EQ(renamed.size(), 2) << "the taken name and the renamed text";
    // For the rest of this run the renamed text is hidden, while the original stays visible.
    EXPECT_EQ(dup->Visible, 0);
    EXPECT_EQ(orig->Visible, 1);
    EXPECT_EQ(orig->Description, u"Same"_s);
    EXPECT_EQ(dup->Description, u"Same"_s);

    // The next start opens the renamed text under its own title.
    TVolumeManager& next = Start();
    // Three .nt files now lie in the folder. Two open, and the one that merely occupied a name
    // does not count. The volumes fetched before this start must no longer be used.
    EXPECT_EQ(next.allVolNbr(), 2);
    EXPECT_EQ(next.volumeFromPath(keep)->Description, u"Same"_s);
}

// ---- Reload ----

TEST_F(VolumeManagerTest, ReloadReplacesTheVolumeInBothLists)
{
    const QString p = WriteBible(u"Bibles/r.nt"_s, "order=1\r\n");
    WriteBible(u"Bibles/s.nt"_s, "order=2\r\n");
    WriteBible(u"Bibles/hidden.nt"_s, "order=3\r\nvisible=0\r\n");
    TVolumeManager& m = Start();
    TVolume* old = m.volumeFromPath(p);
    ASSERT_EQ(m.DefaultVolume(), old);

    TVolume* fresh = nullptr;
    // Starts as true so that false afterwards proves that the reload has set it.
    bool rebuilt = true;
    ASSERT_TRUE(m.ReloadVolume(old, fresh, &rebuilt));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(rebuilt) << "the text did not change";
    // The new volume takes the exact place of the old one in both lists, and the default volume
    // follows it, since the old one was the default. From here on the test uses fresh and no
    // longer old.
    EXPECT_EQ(m.volumes().indexOf(fresh), 0);
    EXPECT_EQ(m.allVolumes().indexOf(fresh), 0);
    EXPECT_EQ(m.DefaultVolume(), fresh);
    EXPECT_EQ(m.volNbr(), 2);
    EXPECT_EQ(m.allVolNbr(), 3);

    // A changed text: the index is built again and the new verses read.
    WriteBible(u"Bibles/r.nt"_s, "order=1\r\n", [](int vi) { return "Changed verse " + QByteArray::number(vi); });
    TVolume* again = nullptr;
    ASSERT_TRUE(m.ReloadVolume(fresh, again, &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(again->verseTextFromIndex_UTF8(kNtFirst), u"Changed verse 23146"_s);
    EXPECT_EQ(m.volumes().first(), again);

    // Only visible volumes are reloaded.
    TVolume* none = again;
    // "none" goes in pointing to a live volume, so null afterwards shows that a refused reload
    // clears the result.
    EXPECT_FALSE(m.ReloadVolume(m.volumeFromTitle(u"hidden"_s), none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(m.ReloadVolume(nullptr, none));
}

// Regression: a reloaded text lost what the duplicate checks at start gave
// it: its renamed id (two volumes then had one id, and a link by id found
// either) and the markers in its description.
TEST_F(VolumeManagerTest, ReloadKeepsTheIdAndMarkersOfTheDuplicateChecks)
{
    // Both texts share id, title and description, so both checks apply. "a" comes first by path
    // and is the one whose id is renamed; "b" keeps the plain "x".
    const QString a = WriteBible(u"Bibles/a/same.nt"_s, "id=x\r\nshort.title=T\r\norder=1\r\n");
    const QString b = WriteBible(u"Bibles/b/same.nt"_s, "id=x\r\nshort.title=T\r\norder=2\r\n");
    TVolumeManager& m = Start();
    TVolume* old = m.volumeFromPath(a);
    ASSERT_TRUE(old);
    // Copied as strings before the reload, because the old volume is then replaced.
    const QString id = old->ModuleID, description = old->Description;
    ASSERT_TRUE(id.contains(DUPLICATE_ID_MARKER)) << id.toStdString();
    ASSERT_TRUE(description.contains(DUPLICATE_TITLE_MARKER)) << description.toStdString();

    TVolume* fresh = nullptr;
    ASSERT_TRUE(m.ReloadVolume(old, fresh));
    EXPECT_EQ(fresh->ModuleID, id);
    EXPECT_EQ(fresh->Description, description);
    // The file of "a" still says id=x. If the reload took that id as it stands, two volumes would
    // answer to "x" again.
    EXPECT_EQ(m.volumeFromID(u"x"_s), m.volumeFromPath(b));
    EXPECT_EQ(m.volumeFromID(id), fresh);

    // A text whose id changed in its file takes the new one.
    WriteBible(u"Bibles/a/same.nt"_s, "id=y\r\nshort.title=T\r\norder=1\r\n");
    TVolume* again = nullptr;
    ASSERT_TRUE(m.ReloadVolume(fresh, again));
    // The id in the file went from "x" to "y". The renamed id belonged to "x", so the new one is
    // taken plain, without a suffix.
    EXPECT_EQ(again->ModuleID, u"y"_s);
}

TEST_F(VolumeManagerTest, FailedReloadLeavesTheOldVolumeInPlace)
{
    const QString p = WriteBible(u"Bibles/r.nt"_s, "order=1\r\n");
    WriteBible(u"Bibles/s.nt"_s, "order=2\r\n");
    TVolumeManager& m = Start();
    TVolume* old = m.volumeFromPath(p);
    // Copies of both lists, so that later changes in the manager cannot alter what is compared.
    const TVolumes visibleBefore = m.volumes();
    const TVolumes allBefore = m.allVolumes();

    // The cases damage the same file one after another and nothing restores it in between. That
    // works because the volume opened at the start must survive each failure; removing the file
    // has to come last.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    } const cases[] = {
        {"a property that is no number", [&] { WriteBible(u"Bibles/r.nt"_s, "order=soon\r\n"); }},
        {"a text too short for its testament", [&] { qvtest::WriteAll(p, "\xEF\xBB\xBFVerse 1\r\n"); }},
        {"the file is gone", [&] { QFile::remove(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        // A pointer that is not null and is never followed. Finding null afterwards proves that
        // the failed reload has written the result.
        TVolume* fresh = reinterpret_cast<TVolume*>(1);
        EXPECT_FALSE(m.ReloadVolume(old, fresh));
        EXPECT_EQ(fresh, nullptr);
        EXPECT_EQ(m.volumes(), visibleBefore);
        EXPECT_EQ(m.allVolumes(), allBefore);
        EXPECT_EQ(m.DefaultVolume(), old);
        // Still a live volume: its properties are there.
        EXPECT_EQ(old->Title, u"r"_s);
        EXPECT_EQ(old->Order, 1);
    }
}

// ---- The "-index" switch ----

TEST_F(VolumeManagerTest, IndexFilesAreTheIndexAndTheSideDatabaseOfTheText)
{
    // A single cross-reference in the first New Testament verse, pointing to book 43, chapter 3,
    // verse 16, is enough to give the text a side database.
    const auto marked = [](int vi) {
        return vi == kNtFirst ? QByteArray("Verse<RX 43.3.16>") : "Verse " + QByteArray::number(vi);
    };
    const QString target = path("out/marked.idx");
    // The side file takes the name of the index with a "3" added: marked.idx and marked.idx3, like
    // .idx and .idx3 in the cache.
    const QString target3 = target + u'3';
    QDir().mkpath(path("out"));

    struct Case {
        const char* name;
        std::function<void(const QString& text)> before;  // the cache as the switch finds it
    };
    const Case cases[] = {
        {"nothing built yet", [](const QString&) {}},
        {"a damaged side file in the cache",
         [](const QString& text) { qvtest::WriteAll(GetCacheFileName(text, u".idx3"_s), "side database"); }},
        {"a side build cut off",
         [](const QString& text) { qvtest::WriteAll(GetCacheFileName(text, u".idx3.tmp"_s), "half"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = WriteBible(u"Bibles/marked.nt"_s, {}, marked);
        // Removes what the cache holds for this text, so that a case does not find the files of
        // the one before.
        ClearCacheData(text);
        if (c.before) {
            // The verse index exists, so opening builds none and leaves the
            // side file to the repair.
            TBibleModule::CreateIndexFile(text, GetCacheFileName(text, u".idx"_s));
            c.before(text);
        }
        // An older side file already lies at the target, so the comparison below also shows that
        // it is replaced.
        qvtest::WriteAll(target3, "an older side file");
        BuildBibleIndexFiles(text, target);
        EXPECT_EQ(qvtest::ReadAll(target), qvtest::ReadAll(GetCacheFileName(text, u".idx"_s)));
        EXPECT_EQ(qvtest::ReadAll(target3), qvtest::ReadAll(GetCacheFileName(text, u".idx3"_s)));

        // Shipped together, the pair serves another cache as it is.
        ClearCacheData(text);
        // The pair is put into the cache under the text's file name plus ".pre.idx" and
        // ".pre.idx3", the names under which a shipped index is picked up. With the cache emptied
        // just before, the text can open without a build only by using them.
        QFile::copy(target, GetAppCacheFolder() + u"marked.nt.pre.idx"_s);
        QFile::copy(target3, GetAppCacheFolder() + u"marked.nt.pre.idx3"_s);
        auto module = std::make_unique<TBibleModule>(text);
        // Has to be asked before the module is moved into the volume below, after which this
        // pointer is empty.
        EXPECT_FALSE(module->RebuiltIndex());
        TVolume vol(std::move(module), false, {});
        EXPECT_EQ(vol.GetXRefs(_BCVR(_BCV(kNtFirst))), (TBCVRs{{_BCV(kNtFirst), _BCV(43, 3, 16)}}));
        // Compared after the cross-references have been read, so that the side database has really
        // been used by then.
        EXPECT_EQ(qvtest::ReadAll(vol.Idx3Path()), qvtest::ReadAll(target3)) << "used as shipped, not rebuilt";
    }

    // A text without any mark has no side database: none goes with its index.
    const QString plain = WriteBible(u"Bibles/plain.nt"_s);
    // Writes to the same target as the loop above, whose side file still lies there. That file
    // must go, or the index of this text would be paired with the marks of another.
    BuildBibleIndexFiles(plain, target);
    EXPECT_EQ(qvtest::ReadAll(target), qvtest::ReadAll(GetCacheFileName(plain, u".idx"_s)));
    EXPECT_FALSE(QFileInfo::exists(target3));

    // A text that does not exist raises an error and must not leave an index file behind.
    EXPECT_THROW(BuildBibleIndexFiles(path("prog/Bibles/absent.nt"), path("out/none.idx")), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(path("out/none.idx")));
}

}  // namespace
