/*
 * Tests how topic content is stored, read, compressed, restored, exported and turned into search
 * text. The tests that need a module call Book, which puts rows straight into the SQLite file and
 * then opens it, so damaged blobs and looping aliases can be stored just as given. TTopicContent
 * or TTopicLoad then works on that module, and Stored reads the bytes behind them to show what a
 * call really changed. In builds with fault injection, a guard makes one named step throw, and the
 * checks that follow expect the old state to be intact.
 */
#include "qvTopicContent.h"

#include "qvBookServices.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTopicLoad.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct Row {
    int id, pid;
    const char* subject;
    int order;
    const char* type;  // nullptr: the module's
    QByteArray data;
};

class TopicContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(FDir.filePath(u"config.ini"_s));
    }
    // iniFile is not a member of the fixture, so it is released here by hand, before the temporary
    // folder is deleted with the fixture object.
    void TearDown() override { iniFile.reset(); }

    // Writes the rows over a plain connection that is closed before the module is opened, so the
    // module sees them all from the start. The counter gives each book in a test its own file.
    std::unique_ptr<TModule> Book(const QList<Row>& rows)
    {
        const QString path = FDir.filePath(u"b%1.book.qvm"_s.arg(++FCount));
        // The module's own type is rtf, which is what a row without a type falls back on.
        CreateModuleFile(path, TModuleKind::GeneralBook, {u"B"_s, {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(path);
        for (const Row& r : rows) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order, content_type) values(?,?,?,?,?)"_s,
                            {r.id, r.pid, QString::fromUtf8(r.subject), r.order,
                             r.type ? QString::fromLatin1(r.type) : QString()});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?,?)"_s, {r.id, r.data});
        }
        sqlite3_close(db);
        return OpenModule(path);
    }
    static QByteArray Stored(TModule& m, int id)
    {
        return sql_select_RawByteString(m.Db(), u"select data from content where topic_id=%1"_s.arg(id), "<none>");
    }

    QTemporaryDir FDir;
    int FCount = 0;
};

TEST(MetaRecord, ParsesOnlyValidLinks)
{
    struct Case {
        const char* text;
        bool valid;
        int id;
        const char* anchor;
    } cases[] = {
        {"meta=_qvmgc_\r\ntype=link\r\nid=12\r\nanchor=bkm1", true, 12, "bkm1"},
        {"meta=_qvmgc_\rtype=link\rid=7", true, 7, ""},
        {"meta=_qvmgc_\r\nid=12", false, 0, ""},
        {"meta=_qvmgc_\r\ntype=picture\r\nid=12", false, 0, ""},
        {"meta=_qvmgc_\r\ntype=link\r\nid=twelve", false, 0, ""},
        {"{\\rtf1 type=link\r\nid=3}", false, 0, ""},
    };
    for (const Case& c : cases) {
        // A record needs its marker line, type=link and a numeric id; CR LF and a lone CR both end
        // a line. An invalid record gives id 0 even where its text holds id=12, so the number
        // never leaks out of a rejected record.
        const TMetaRec r = ParseMetaRecord(QString::fromLatin1(c.text));
        EXPECT_EQ(r.Valid, c.valid) << c.text;
        EXPECT_EQ(r.LinkTopicID, c.id) << c.text;
        if (c.valid) {
            EXPECT_EQ(r.LinkAnchor, QString::fromLatin1(c.anchor));
        }
    }
}

TEST_F(TopicContentTest, AliasesFollowAndCyclesEnd)
{
    auto m = Book({{12, 0, "Target", 1, nullptr, "{\\rtf1 target}"},
                   {13, 0, "Alias", 2, "meta", MakeMetaLinkRecord(12, u"bkm1"_s)},
                   {14, 0, "Broken", 3, "meta", "meta=_qvmgc_\r\nid=12"},
                   {15, 0, "Loop A", 4, "meta", MakeMetaLinkRecord(16)},
                   {16, 0, "Loop B", 5, "meta", MakeMetaLinkRecord(15)}});
    TTopicContent tc(*m);
    QByteArray raw;
    ASSERT_TRUE(tc.GetContentRaw(13, raw, true));
    EXPECT_EQ(raw, "{\\rtf1 target}");
    EXPECT_EQ(tc.GetLinkedTopicID(13), 12);
    EXPECT_EQ(tc.GetMetaLinkAnchor(13), u"bkm1"_s);
    // Following the alias gives the type of topic 12, which has none of its own and so takes the
    // module's.
    EXPECT_EQ(tc.GetContentType(13, true), u"rtf"_s);
    EXPECT_TRUE(tc.IsMetaTopic(13));
    // A record that cannot be parsed links nowhere, so the topic resolves to itself.
    EXPECT_EQ(tc.GetLinkedTopicID(14), 14);
    EXPECT_EQ(tc.GetMetaLinkAnchor(14), QString());
    // 15 and 16 point at each other. Following them has to stop, and it stops on a topic that is
    // itself an alias, hence the type "meta" below.
    EXPECT_TRUE(tc.GetContentRaw(15, raw, true));  // ends
    EXPECT_EQ(tc.GetContentType(15, true), u"meta"_s);
    EXPECT_FALSE(tc.GetContentRaw(99, raw, false));
}

// A topic without content and one whose stored content cannot be read are
// told apart, also through an alias, so that nothing is copied as empty or
// deleted on the strength of a failed read.
TEST_F(TopicContentTest, UnreadableContentIsToldFromNoContent)
{
    // The marker at the end makes this value count as compressed, while the bytes before it cannot
    // be inflated. The read therefore fails although the row exists.
    QByteArray damaged("not a zlib stream at all");
    damaged.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    auto m = Book({{1, 0, "Readable", 1, nullptr, "{\\rtf1 fine}"},
                   {2, 0, "Damaged", 2, nullptr, damaged},
                   {3, 0, "Alias of damaged", 3, "meta", MakeMetaLinkRecord(2)},
                   {4, 0, "Alias of nothing", 4, "meta", MakeMetaLinkRecord(99)}});
    const struct {
        const char* name;
        int id;
        bool follow;
        // Unreadable and None both make GetContentRaw answer false, so a caller that must tell
        // them apart has to use ReadContentRaw. Read without following, the alias of the damaged
        // topic is Found, as its own link record is intact.
        TTopicContent::TRead read;
        bool got;  // GetContentRaw's answer
    } cases[] = {
        {"readable", 1, true, TTopicContent::TRead::Found, true},
        {"damaged", 2, false, TTopicContent::TRead::Unreadable, false},
        {"alias of a damaged topic, followed", 3, true, TTopicContent::TRead::Unreadable, false},
        {"alias of a damaged topic, itself", 3, false, TTopicContent::TRead::Found, true},
        {"alias of a missing topic", 4, true, TTopicContent::TRead::None, false},
        {"no such topic", 99, true, TTopicContent::TRead::None, false},
    };
    TTopicContent tc(*m);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that an empty buffer after a failed read proves that the read
        // cleared it.
        QByteArray raw("left over");
        EXPECT_EQ(tc.ReadContentRaw(c.id, raw, c.follow), c.read);
        if (c.read == TTopicContent::TRead::Unreadable) {
            EXPECT_TRUE(raw.isEmpty());
        }
        EXPECT_EQ(tc.GetContentRaw(c.id, raw, c.follow), c.got);
    }
}

// What a view asks before it draws a topic on its own thread: whether the
// content is small, read no further than the bound says, aliases followed.
// A stored value past the bound, and a small compressed one that inflates
// past it (a bomb), are big without being read whole.
TEST_F(TopicContentTest, ProbeTellsABigContentWithoutReadingIt)
{
    const QByteArray big(5000, 'b');
    const QByteArray bomb = CompressBlob(QByteArray(8 * 1024 * 1024, ' '));
    // 8,388,608 spaces have to pack into less than 102,400 bytes, so the value inflates more than
    // 80-fold and its stored size says little about its real one.
    ASSERT_LT(bomb.size(), 100 * 1024);
    QByteArray damaged("not a zlib stream at all");
    damaged.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    auto m = Book({{1, 0, "Small", 1, nullptr, "{\\rtf1 small}"},
                   {2, 0, "Big", 2, nullptr, big},
                   {3, 0, "Bomb", 3, nullptr, bomb},
                   {4, 0, "Small, compressed", 4, nullptr, CompressBlob("{\\rtf1 small}")},
                   {5, 0, "Alias of big", 5, "meta", MakeMetaLinkRecord(2, u"there"_s)},
                   {6, 0, "Alias of small", 6, "meta", MakeMetaLinkRecord(1)},
                   {7, 0, "Damaged", 7, nullptr, damaged},
                   {8, 0, "Loop", 8, "meta", MakeMetaLinkRecord(8)}});
    const struct {
        const char* name;
        int id;
        TTopicContent::TRead read;
        bool large;
        // For an alias both ids name the topic at the end of the chain: topic 5 gives 2 and 2,
        // with the anchor from its link. Without an alias, and for a topic that does not exist,
        // they are the id asked for.
        int contentID, linkedID;
        const char* anchor;
    } cases[] = {
        {"small", 1, TTopicContent::TRead::Found, false, 1, 1, ""},
        {"big", 2, TTopicContent::TRead::Found, true, 2, 2, ""},
        {"bomb", 3, TTopicContent::TRead::Found, true, 3, 3, ""},
        {"small, compressed", 4, TTopicContent::TRead::Found, false, 4, 4, ""},
        {"alias of big", 5, TTopicContent::TRead::Found, true, 2, 2, "there"},
        {"alias of small", 6, TTopicContent::TRead::Found, false, 1, 1, ""},
        {"damaged", 7, TTopicContent::TRead::Unreadable, false, 7, 7, ""},
        {"alias of itself", 8, TTopicContent::TRead::Found, false, 8, 8, ""},
        {"no such topic", 99, TTopicContent::TRead::None, false, 99, 99, ""},
    };
    TTopicContent tc(*m);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Against a bound of 4096, the 5000 bytes of topic 2 are large, and so is topic 5, which
        // leads there. The compressed topic 4 is judged by what it inflates to and stays small.
        const TTopicContent::TProbe p = tc.ProbeContent(c.id, 4096);
        EXPECT_EQ(p.read, c.read);
        EXPECT_EQ(p.large, c.large);
        EXPECT_EQ(p.contentID, c.contentID);
        EXPECT_EQ(p.linkedID, c.linkedID);
        EXPECT_EQ(p.anchor, QString::fromLatin1(c.anchor));
        // The topic that links to itself is left out, so the test does not require both ways to
        // agree on a loop.
        if (c.read == TTopicContent::TRead::Found && c.id != 8) {
            // The same answers as the reads of the whole content.
            EXPECT_EQ(p.linkedID, tc.GetLinkedTopicID(c.id));
            EXPECT_EQ(p.anchor, tc.GetMetaLinkAnchor(c.id));
        }
    }
}

// The load a view starts for a big topic: what it reads on its own
// connection, how it cuts, and that a cancel leaves no document.
TEST_F(TopicContentTest, TopicLoadReadsCutsAndCancels)
{
    // The numbers run from 1000 to 2999, so each paragraph has the same size: 14 characters of
    // text, or 19 bytes with its \par. The whole comes to 38,008 bytes, far below the 1 << 20 used
    // as the generous limit.
    QByteArray paras = "{\\rtf1 ";
    for (int i = 0; i < 2000; ++i)
        paras += "paragraph " + QByteArray::number(1000 + i) + "\\par ";
    paras += "}";
    auto m = Book({{1, 0, "Plain", 1, nullptr, paras},
                   {2, 0, "Compressed", 2, nullptr, CompressBlob(paras)},
                   {3, 0, "Empty", 3, nullptr, QByteArray()}});
    // The request carries the file's path and not the open module's connection, together with
    // drawing settings taken beforehand, so that the load can run apart from the view.
    const auto request = [&](int id, qint64 maxBytes, qint64 maxChars) {
        TTopicLoadRequest r;
        r.dbPath = m->DbPath();
        r.contentID = id;
        r.type = u"rtf"_s;
        r.env = TTopicDrawEnv::Take(m.get(), id, false);
        r.sheet = RvBookUtil::NewBookStyleSheet();
        r.maxRtfBytes = maxBytes;
        r.maxTextChars = maxChars;
        return r;
    };
    const struct {
        const char* name;
        int id;
        qint64 maxBytes, maxChars;
        bool cut;
        // 1400 characters divided by 14 make 100 paragraphs. A limit of 1000 bytes, less 7 for the
        // RTF opening, leaves room for about 52 of 19 bytes; the compressed topic has the same
        // range because the limit counts inflated bytes. A limit of 0 characters means none. The
        // upper bound of 2001 allows for an empty block after the last \par.
        int blocksAtLeast, blocksAtMost;
    } cases[] = {
        {"whole", 1, 1 << 20, 0, false, 2000, 2001},
        {"whole, compressed", 2, 1 << 20, 0, false, 2000, 2001},
        {"cut by its text", 1, 1 << 20, 1400, true, 100, 101},
        {"cut by its bytes, compressed", 2, 1000, 0, true, 50, 70},
        {"cut by its bytes", 1, 1000, 0, true, 50, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTopicLoadResult r = TTopicLoad::Run(request(c.id, c.maxBytes, c.maxChars), nullptr);
        EXPECT_EQ(r.read, TTopicContent::TRead::Found);
        ASSERT_TRUE(r.doc);
        EXPECT_EQ(r.cut, c.cut);
        EXPECT_GE(r.doc->blockCount(), c.blocksAtLeast);
        EXPECT_LE(r.doc->blockCount(), c.blocksAtMost);
        // A cut keeps the start of the topic.
        EXPECT_TRUE(r.doc->firstBlock().text().startsWith(u"paragraph 1000"_s));
    }
    // Empty content gives no document, so a caller has to test doc before using it.
    EXPECT_EQ(TTopicLoad::Run(request(3, 1 << 20, 0), nullptr).doc, nullptr);
    EXPECT_EQ(TTopicLoad::Run(request(99, 1 << 20, 0), nullptr).read, TTopicContent::TRead::None);
    // The flag is set before the load begins. A cancelled load returns no document and no error
    // text, so that it is not reported as a failure.
    std::atomic<bool> cancel{true};
    const TTopicLoadResult cancelled = TTopicLoad::Run(request(1, 1 << 20, 0), &cancel);
    EXPECT_EQ(cancelled.doc, nullptr);
    EXPECT_TRUE(cancelled.error.isEmpty());
}

TEST_F(TopicContentTest, CompressionIsAllOrNothing)
{
    auto m = Book({{1, 0, "A", 1, nullptr, QByteArray(200, 'a')}, {2, 0, "B", 2, nullptr, "short"}});
    TTopicContent tc(*m);
    // The backup comes first so that there is a content_orig table, and the fault at that step has
    // something to interrupt.
    ASSERT_TRUE(tc.BackupOriginalContent(1));
    const QByteArray before = Stored(*m, 1);

#ifdef QV_FAULT_INJECTION
    // The call is broken at each of its three steps in turn. Whichever one throws, the module's
    // flag, the stored bytes and the config value must all still say uncompressed; if they
    // disagreed, later reads would treat the rows wrongly.
    for (const char* step : {"content", "content_orig", "config"}) {
        const TFaultGuard fault(TTopicContent::FaultSeam(), [step](const QString& s) {
            if (s == QLatin1String(step))
                throw std::runtime_error("injected");
        });
        EXPECT_FALSE(tc.SetCompressed(true)) << step;
        EXPECT_FALSE(m->Compressed());
        EXPECT_EQ(Stored(*m, 1), before) << step;
        // A missing key and a stored "0" both mean uncompressed.
        EXPECT_EQ(ReadConfigValue(m->Db(), u"compressed"_s).value_or(u"0"_s), u"0"_s);
    }
#endif
    ASSERT_TRUE(tc.SetCompressed(true));
    EXPECT_TRUE(m->Compressed());
    EXPECT_NE(Stored(*m, 1), before);
    const QByteArray packed = Stored(*m, 1);
    // Asking for the state the module is already in succeeds without packing the rows a second
    // time.
    EXPECT_TRUE(tc.SetCompressed(true));  // already: nothing
    EXPECT_EQ(Stored(*m, 1), packed);
    QByteArray raw;
    ASSERT_TRUE(tc.GetContentRaw(1, raw, false));
    EXPECT_EQ(raw, before);

    // A damaged blob fails the decompression: every row stays compressed.
    sql_exec_params(m->Db(), u"update content set data=? where topic_id=2"_s,
                    {QByteArray(40, 'x') + QByteArray(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), 30)});
    EXPECT_FALSE(tc.SetCompressed(false));
    EXPECT_TRUE(m->Compressed());
    // Row 1 could be unpacked without trouble, but it has to stay packed because the module's flag
    // covers all rows.
    EXPECT_EQ(Stored(*m, 1), packed);

    EXPECT_TRUE(tc.SetCompressedSD(m->CompressedSD()));
    EXPECT_TRUE(ReadConfigValue(m->Db(), u"compressed.search.data"_s).has_value());
}

TEST_F(TopicContentTest, RestoreGivesBytesFromBeforeTheFirstEdit)
{
    auto m = Book({{1, 0, "A", 1, nullptr, "original"}});
    TTopicContent tc(*m);
    // Nothing to restore counts as success.
    EXPECT_TRUE(tc.RestoreOriginalContentAll());  // no content_orig yet
    for (const char* edit : {"first edit", "second edit"}) {
        // The backup is taken before each edit, but only the first one may store a copy. If the
        // second replaced it, "first edit" would come back in place of "original".
        ASSERT_TRUE(tc.BackupOriginalContent(1));
        ASSERT_TRUE(tc.UpdateContent(1, edit));
    }
    EXPECT_TRUE(tc.IsContentChanged(1));
#ifdef QV_FAULT_INJECTION
    {
        const TFaultGuard fault(TTopicContent::FaultSeam(), [](const QString& s) {
            if (s == u"restore"_s)
                throw std::runtime_error("injected");
        });
        EXPECT_FALSE(tc.RestoreOriginalContent(1));
        // After the failed restore the edit is still there and the topic still counts as changed,
        // so the restore can be tried again.
        EXPECT_EQ(Stored(*m, 1), "second edit");
        EXPECT_TRUE(tc.IsContentChanged(1));
    }
#endif
    ASSERT_TRUE(tc.RestoreOriginalContent(1));
    EXPECT_EQ(Stored(*m, 1), "original");
    EXPECT_FALSE(tc.IsContentChanged(1));

    ASSERT_TRUE(tc.BackupOriginalContent(1));
    // With the row deleted, an update alone would find nothing to change; the restore has to put
    // the row back.
    sql_exec(m->Db(), u"delete from content"_s);  // the row itself gone
    ASSERT_TRUE(tc.RestoreOriginalContentAll());
    EXPECT_EQ(Stored(*m, 1), "original");
}

TEST_F(TopicContentTest, ExportWritesSafeNamesInsideTheFolder)
{
    auto m = Book({{1, 0, "Part One", 1, nullptr, "p1"},
                   {2, 1, "Intro", 3, nullptr, "intro"},
                   {3, 0, "../../escape", 2, "../x", "esc"},
                   {4, 0, "Alias", 4, "meta", MakeMetaLinkRecord(2)}});
    m->LoadTopics(false, atsInternal);
    TTopicContent tc(*m);
    const QString out = FDir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    QStringList failures;
    ASSERT_TRUE(tc.ExportContent(out, true, &failures));
    EXPECT_TRUE(failures.isEmpty());
    // The number is the topic's rel_order in five digits, not its id: Intro has id 2 and order 3.
    // A topic with children becomes a folder and also has its own content as a file inside.
    EXPECT_TRUE(QFile::exists(out + u"/00001_Part One/00003_Intro.rtf"_s));
    EXPECT_TRUE(QFile::exists(out + u"/00001_Part One/00001_Part One.rtf"_s));
    // Each slash in the subject becomes %47, so the name cannot lead out of the folder, and the
    // type "../x" is reduced to the extension "x".
    EXPECT_TRUE(QFile::exists(out + u"/00002_..%47..%47escape.x"_s));
    EXPECT_FALSE(QFile::exists(FDir.filePath(u"escape.rtf"_s)));
    // One folder and one file: the alias is not exported, and nothing else was left at the top.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    // The target folder has to exist already; it is not created.
    EXPECT_FALSE(tc.ExportContent(FDir.filePath(u"missing"_s), false));
}

TEST(SafeNames, Table)
{
    struct Case {
        const char* in;
        // Unsafe characters turn into % and their decimal code, 47 for a slash and 58 for a colon.
        // The percent sign is itself escaped, as 37, so that it cannot be taken for an escape.
        // Dots and spaces at the end are cut off, and a name with nothing left becomes "_".
        const char* out;
    } cases[] = {{"a/b", "a%47b"}, {"..", "_"}, {"x. ", "x"}, {"50%", "50%37"}, {"a:b", "a%58b"}, {"", "_"}};
    for (const Case& c : cases)
        EXPECT_EQ(SafeExportFileName(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    EXPECT_EQ(SafeExportExtension(u"../x"_s), u"x"_s);
    // No usable character is left here, so the fallback extension is used.
    EXPECT_EQ(SafeExportExtension(u"/"_s), u"bin"_s);
}

TEST(VerseLinkText, RangesAndLinkCounts)
{
    struct Case {
        TBCVR range;
        QStringList lines;
    };
    // An end reference of all zeros means a single verse. Otherwise the range is written out verse
    // by verse and runs on over chapter and book ends: after 1.1.31 comes 1.2.1, and after 65.1.25
    // comes 66.1.1.
    auto r = [](int b, int c, int v, int tb, int tc, int tv) {
        return TBCVR{_BCV(uint8_t(b), uint8_t(c), uint8_t(v)), _BCV(uint8_t(tb), uint8_t(tc), uint8_t(tv))};
    };
    const Case cases[] = {
        {r(43, 3, 16, 0, 0, 0), {u",43.3.16,1"_s}},
        {r(1, 1, 0, 0, 0, 0), {u",1.1.0,1"_s}},
        {r(1, 1, 30, 1, 2, 2), {u",1.1.30,1"_s, u",1.1.31,1"_s, u",1.2.1,1"_s, u",1.2.2,1"_s}},
        {r(65, 1, 25, 66, 1, 1), {u",65.1.25,1"_s, u",66.1.1,1"_s}},
    };
    for (const Case& c : cases) {
        QStringList list;
        RefRangeToList(c.range, u",1"_s, list);
        EXPECT_EQ(list, c.lines) << _BCVR2Str(c.range).toStdString();
    }

    {
        TBookServices services;
        // Stands in for the real link parser. A link without "id=" gives indexOf -1, so the text
        // from position 2 is parsed; that yields a zero reference and the link counts as not
        // biblical.
        services.BibleLinkRange = [](const QString& link) -> std::optional<TBCVR> {
            const TBCVR range = _BCVRFromStr(link.mid(link.indexOf(u"id="_s) + 3));
            if (range.fBCV.isZero())
                return std::nullopt;
            return range;
        };
        const TScopedBookServices bound(services);
        // The total counts both links, although only one gives a verse line. With no Bible link at
        // all the result is empty, without a total.
        EXPECT_EQ(MakeRefDataStr({{u"qv://bible.*?id=43.3.16"_s, u"x"_s}, {u"http://e.org"_s, u"y"_s}}),
                  u",43.3.16,1\r\nTotal_LINK_Count:2"_s);
        EXPECT_EQ(MakeRefDataStr({{u"http://e.org"_s, u"y"_s}}), QString());
        const QString fromRtf = TTopicContent::GetSearchRefText(
            "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=1.1.1-1.1.2\"}{\\fldrslt Gen 1:1}}}",
            u"rtf"_s);
        // One link over two verses gives two lines but a total of 1, since links are counted and
        // not verses.
        EXPECT_EQ(fromRtf, u",1.1.1,1\r\n,1.1.2,1\r\nTotal_LINK_Count:1"_s);
    }
    EXPECT_EQ(TTopicContent::GetSearchText("plain \\b words\\b0", u"rtf"_s).trimmed(), u"plain words"_s);
    // A type from which no text is taken gives an empty string, not the raw bytes.
    EXPECT_EQ(TTopicContent::GetSearchText("anything", u"rvf"_s), QString());
}

}  // namespace
