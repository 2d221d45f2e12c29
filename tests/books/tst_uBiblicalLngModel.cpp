/*
 * Checks the word databases for Greek and Hebrew: the index built from a list of
 * word$lemma$Strong's lines, the lookups between those three columns, and the manager that finds
 * the files. Make writes a small SQLite file, Indexed opens it and waits for its background build,
 * and the test then queries the index. Start instead sets up a manager whose objects only describe
 * the files, and StartDefaultBLngs creates the building instances g_Greek and g_Hebrew. The tests
 * share process-wide state (iniFile, g_BLngs, gModules, the memory figures), so each must end its
 * builds and release these before the next begins.
 */
#include "uBiblicalLngModel.h"

#include "qvBookServices.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using qvtest::TDb;

// The Greek line of the examples: an accented form, its lemma with the
// same accent and a homograph digit, a lower-case Strong's number.
const QString kLogosLine = u"Λόγος$λόγος1$g3056"_s;

// What Make writes into a file. Type 1 is read as Hebrew and 2 as Greek; 0 writes no type row,
// which leaves a test free to omit it or put its own in config. The compressed flag sets the
// config row and the form of the stored list together, so the two agree.
struct TQvdb {
    int type = 2;
    QStringList lines;
    QList<std::pair<QString, QString>> config;
    bool compressed = false;
};

class BLngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvtest::SetAmpleMemory();
        iniFile = std::make_unique<TqVMemIniFileEx>(path(u"config.ini"_s));
        qvFileManagerFinalize();
        TPromptService reader;
        // Messages are answered with OK and kept in shown, so a test can check both that a message
        // came and that none did.
        reader.ask = [this](const TPromptRequest& r) -> int {
            shown.append(r.text);
            return IDOK;
        };
        prompt.emplace(std::move(reader));
    }
    void TearDown() override
    {
        // Running builds are ended first, while the settings, the prompt and the file manager
        // still exist. The prompt must go before the fixture does, because its handler writes to
        // this object.
        qvBLngFinalize();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }

    // The path is normalised so that it compares equal, as text, to the paths the databases and
    // the manager report.
    QString path(const QString& rel) const { return QDir::cleanPath(root.filePath(rel)); }
    QString book(const QString& name) const { return path(u"prog/Books/"_s + name); }

    // A word database: config rows, then the word list as topic 1.
    QString Make(const QString& name, const TQvdb& d)
    {
        const QString p = book(name);
        // Several tests reuse a name inside a loop; a file left from the last pass would make the
        // create table statements fail.
        QFile::remove(p);
        TDb db(p);
        qvtest::Exec(db, u"create table config(name text, value text); create table content(topic_id integer "
                         "primary key, data blob);"_s);
        QList<std::pair<QString, QString>> rows;
        if (d.type > 0)
            rows.append({u"type"_s, QString::number(d.type)});
        if (d.compressed)
            rows.append({u"compressed"_s, u"1"_s});
        // The test's own rows come after the standard ones, so with type 0 a row such as type=x is
        // the only type in the file.
        rows += d.config;
        for (const auto& [k, v] : rows)
            sql_exec_params(db, u"insert into config(name, value) values(?, ?)"_s, {k, v});
        // The whole list is one blob in topic 1, with CRLF between lines and none after the last.
        const QByteArray list = d.lines.join(u"\r\n"_s).toUtf8();
        sql_exec_params(db, u"insert into content(topic_id, data) values(1, ?)"_s,
                        {d.compressed ? CompressBlob(list) : list});
        return p;
    }

    // The indexing instance of the file, its build waited for.
    template <class T>
    std::shared_ptr<T> Indexed(const QString& p)
    {
        // Create starts the build on its own. A true result from the wait means that the build has
        // ended, not that it succeeded: damaged files pass here too, so callers check ReadyBool.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        auto db = T::Create(p);
        EXPECT_TRUE(WaitForBLngIndex(db.get(), 60000));
        QCoreApplication::processEvents();
        return db;
    }

    TBLngManager& Start()
    {
        // The old manager goes first because its destruction writes the cache file that the new
        // one reads. The search paths are then renewed before the new manager is made, so that it
        // looks in this test's folder.
        g_BLngs.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(path(u"prog"_s));
        g_BLngs = std::make_unique<TBLngManager>();
        return *g_BLngs;
    }

    QTemporaryDir root;
    QStringList shown;
    std::optional<TScopedPromptService> prompt;
};

// Sorts by character code, which decides the order in the expected lists: ό comes after ο, so
// λογος stands before λόγος, but έ comes before ε, so λέγω stands before λεγω.
QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}

// The result of GetDicKeys is dropped, so an empty list can mean either no keys or no answer; use
// GetDicKeys itself where that matters.
QStringList Keys(TBLng& db, int dic, bool stripped)
{
    QStringList keys;
    db.GetDicKeys(dic, keys, stripped, true);
    return Sorted(keys);
}

int Count(sqlite3* db, const QString& sql) { return sql_select_int(db, sql, -1); }

}  // namespace

// ---- Properties ----

TEST_F(BLngTest, TitleAndIdComeFromTheFileNameWhenTheRowsAreMissing)
{
    const QString p = Make(u"hebrew.qvdb"_s, {1, {u"a$b$H1"_s}, {}, false});
    auto db = THebrew::Create(p);
    // The title is the file name with a capital, the id is the file name as it stands, and the
    // abbreviation follows the title.
    EXPECT_EQ(db->Title(), u"Hebrew"_s);
    EXPECT_EQ(db->ModuleID(), u"hebrew"_s);
    EXPECT_EQ(db->Abbrev(), u"Hebrew"_s);
    EXPECT_EQ(db->ContentType(), u"utf8"_s);
    EXPECT_EQ(db->BLngType(), mtHebrewAram);
    // Create has already started a build, so the test waits for it instead of leaving it running
    // on a file about to be deleted.
    EXPECT_TRUE(WaitForBLngIndex(db.get(), 60000));
}

TEST_F(BLngTest, ScopHashIsUpperHexOfTwiceTheUtf8Length)
{
    EXPECT_EQ(CreateScopHash({}), QString());
    const QString h = CreateScopHash(u"λόγος"_s);
    // The five Greek letters take two bytes each in UTF-8, so the hash has 20 characters.
    EXPECT_EQ(h.size(), 2 * u"λόγος"_s.toUtf8().size());
    EXPECT_EQ(h, h.toUpper());
    EXPECT_EQ(h, CreateScopHash(u"λόγος"_s));
    EXPECT_NE(h, CreateScopHash(u"λογος"_s));
}

TEST_F(BLngTest, SettersStoreTheirRowsAndCarryTheConfigurationSection)
{
    const QString p = Make(u"g.qvdb"_s, {2, {kLogosLine}, {{u"id"_s, u"old"_s}}, false});
    iniFile->WriteString(u"blngmodule:old"_s, u"abbrev"_s, u"Mine"_s);
    TBLngManager& m = Start();
    TBLng* db = m.GetBLngFromID(u"old"_s);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->Abbrev(), u"Mine"_s);
    // A new id moves the whole settings section: the abbreviation written under blngmodule:old
    // must turn up under blngmodule:new. SetTitle runs after this, so its row lands in the new
    // section.
    db->SetModuleID(u"new"_s);
    db->SetVersionMajor(3);
    // This must convert the stored list as well as set the flag; the checks below find the blob
    // compressed in the file and still read the original line through GetContentFromBLng.
    db->SetCompressed(true);
    db->SetTitle(u"Renamed"_s);
    EXPECT_FALSE(iniFile->SectionExists(u"blngmodule:old"_s));
    EXPECT_EQ(iniFile->ReadString(u"blngmodule:new"_s, u"abbrev"_s, {}), u"Mine"_s);
    EXPECT_EQ(iniFile->ReadString(u"blngmodule:new"_s, u"title"_s, {}), u"Renamed"_s);
    // A second connection reads the rows, so it sees only what the setters have really committed
    // to the file.
    TDb file(p);
    EXPECT_EQ(qvtest::Rows(file, u"select value from config where name='id'"_s), QStringList{u"new"_s});
    EXPECT_EQ(qvtest::Rows(file, u"select value from config where name='version.major'"_s), QStringList{u"3"_s});
    EXPECT_EQ(Count(file, u"select compressed(data) from content where topic_id=1"_s), 1);
    QByteArray data;
    ASSERT_TRUE(db->GetContentFromBLng(1, data));
    EXPECT_EQ(QString::fromUtf8(data), kLogosLine);
    EXPECT_FALSE(db->GetContentFromBLng(7, data));
}

// ---- The index ----

TEST_F(BLngTest, GreekLineGivesThePlainFormTheAccentedLemmaAndAStrippedKey)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        auto db = Indexed<TGreek>(Make(u"greek.qvdb"_s, {2, {kLogosLine}, {}, compressed}));
        ASSERT_TRUE(db->ReadyBool());
        // From Λόγος$λόγος1$g3056 the word is lower-cased and loses its accent, the Strong's
        // number is upper-cased, and the lemma drops its digit but keeps its accent. Asking for
        // stripped lemma keys adds the unaccented form beside the accented one.
        EXPECT_EQ(Keys(*db, D_WORD, true), QStringList{u"λογος"_s});
        EXPECT_EQ(Keys(*db, D_STRONGS, true), QStringList{u"G3056"_s});
        EXPECT_EQ(Keys(*db, D_LEMMA, true), (QStringList{u"λογος"_s, u"λόγος"_s}));
        EXPECT_EQ(Keys(*db, D_LEMMA, false), QStringList{u"λόγος"_s});
        EXPECT_EQ(db->GetStrFromDicField(u"λογος"_s, D_WORD, R_LEMMA, false, u"|"_s, false, false, true, true),
                  u"λογος|λόγος"_s);
        // This is the index version stored by the build, so the expected value must change
        // together with it.
        EXPECT_EQ(db->GetAttribute(u"lng.index.ver"_s), u"25"_s);
        EXPECT_EQ(iniFile->ReadBool(u"general"_s, u"gloss.greek"_s, false), true);
        // The object and its build have to be gone before the next pass deletes and rewrites the
        // same file.
        db.reset();
        qvBLngFinalize();
    }
}

TEST_F(BLngTest, CompoundMovableAndContextLemmasGiveTheirVariants)
{
    // The marker characters come from the config rows. With them a/b gives both parts and the
    // whole, ab(c) gives the form without and with the movable letter, and a<b> gives the marked
    // and the joined form. Without them a/b is an ordinary lemma.
    const struct {
        const char* name;
        QList<std::pair<QString, QString>> config;
        QString line;
        QStringList lemmas;
    } cases[] = {
        {"compound", {{u"compoundchr"_s, u"/"_s}}, u"w$a/b$H1"_s, {u"a"_s, u"a/b"_s, u"b"_s}},
        {"movable", {{u"movableschar"_s, u"("_s}, {u"movableechar"_s, u")"_s}}, u"w$ab(c)$H1"_s,
         {u"ab"_s, u"abc"_s}},
        {"context", {{u"contextschr"_s, u"<"_s}, {u"contextechr"_s, u">"_s}}, u"w$a<b>$H1"_s,
         {u"a<b>"_s, u"ab"_s}},
        {"no markers", {}, u"w$a/b$H1"_s, {u"a/b"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = Indexed<THebrew>(Make(u"h.qvdb"_s, {1, {c.line}, c.config, false}));
        EXPECT_EQ(Keys(*db, D_LEMMA, false), c.lemmas);
        db.reset();
        qvBLngFinalize();
    }
}

TEST_F(BLngTest, WordRecordsStayOnlyWithTheSettingOff)
{
    const TQvdb d{2, {kLogosLine, u"καί$καί$G2532"_s}, {{u"movableschar"_s, u"("_s}, {u"movableechar"_s, u")"_s}},
                  false};
    {
        auto db = Indexed<TGreek>(Make(u"g.qvdb"_s, d));
        EXPECT_TRUE(db->ReadyBool());
        EXPECT_FALSE(sql_object_exists(db->DB(), u"word_records"_s));
    }
    // The build must be over before the setting changes and Make replaces the file; the setting is
    // read when the next index is built.
    qvBLngFinalize();
    iniFile->WriteBool(u"general"_s, u"drop.word.records.ancient.database"_s, false);
    const QString p = Make(u"g.qvdb"_s, d);
    {
        auto db = Indexed<TGreek>(p);
        // One row per variant, and a stripped row for each variant whose
        // folded lemma differs (λόγος; καί folds to και).
        EXPECT_EQ(Count(db->DB(), u"select count(*) from word_records where stripped=0"_s), 2);
        EXPECT_EQ(Count(db->DB(), u"select count(*) from word_records where stripped=1"_s), 2);
        // The ids do not follow the lines of the list: και comes first although καί stands on the
        // second line.
        EXPECT_EQ(qvtest::Rows(db->DB(), u"select lemma from word_records where stripped=1 order by id"_s),
                  (QStringList{u"και"_s, u"λογος"_s}));
    }
    qvBLngFinalize();
    // The next start reads the index back from the table.
    {
        TDb file(p);
        // With the word list gone, the index of the next instance can only come from the
        // word_records table.
        qvtest::Exec(file, u"delete from content"_s);
    }
    auto db = Indexed<TGreek>(p);
    EXPECT_EQ(db->GetStrFromDicField(u"G3056"_s, D_STRONGS, R_LEMMA, false, u"|"_s, false, false, true, true),
              u"λόγος"_s);
    EXPECT_EQ(Keys(*db, D_LEMMA, true), (QStringList{u"καί"_s, u"και"_s, u"λογος"_s, u"λόγος"_s}));
}

TEST_F(BLngTest, LowMemoryEmptiesTheIndexAndWithoutRecordsItStaysEmpty)
{
    auto db = Indexed<TGreek>(Make(u"g.qvdb"_s, {2, {kLogosLine}, {}, false}));
    ASSERT_GT(db->WordListCount(), 0);
    g_ProcessMemoryUsageMB = g_ProcessThresholdMB + 1;
    // GetLowMemoryMode is more than a query: past the threshold it also empties the index, which
    // is why the count is 0 right after it.
    EXPECT_TRUE(db->GetLowMemoryMode());
    EXPECT_EQ(db->WordListCount(), 0);
    QStringList list;
    EXPECT_FALSE(db->GetListFromDicField(u"λογος"_s, D_WORD, R_LEMMA, list, true, false, true, true));
    EXPECT_FALSE(db->GetDicKeys(D_LEMMA, list, true, true));
    g_ProcessMemoryUsageMB = 10;
    // Memory is free again, but this database kept no word_records, so there is nothing to refill
    // the index from and lookups go on failing.
    EXPECT_FALSE(db->GetLowMemoryMode());
    EXPECT_EQ(db->WordListCount(), 0);
    EXPECT_FALSE(db->GetListFromDicField(u"λογος"_s, D_WORD, R_LEMMA, list, true, false, true, true));
}

TEST_F(BLngTest, LowMemoryFallsBackToTheWordRecords)
{
    iniFile->WriteBool(u"general"_s, u"drop.word.records.ancient.database"_s, false);
    auto db = Indexed<TGreek>(Make(u"g.qvdb"_s, {2, {kLogosLine}, {}, false}));
    g_ProcessMemoryUsageMB = g_ProcessThresholdMB + 1;
    // The index is given up under memory pressure, so these answers come from the table, and they
    // must match what the index would give, including the stripped keys.
    EXPECT_EQ(db->GetStrFromDicField(u"λογος"_s, D_LEMMA, R_STRONGS, false, u"|"_s, false, false, true, true),
              u"G3056"_s);
    EXPECT_EQ(Keys(*db, D_LEMMA, false), QStringList{u"λόγος"_s});
    EXPECT_EQ(Keys(*db, D_LEMMA, true), (QStringList{u"λογος"_s, u"λόγος"_s}));
    // Back under the threshold the records fill the index again.
    g_ProcessMemoryUsageMB = 10;
    EXPECT_FALSE(db->GetLowMemoryMode());
    EXPECT_GT(db->WordListCount(), 0);
}

// ---- Lookups ----

TEST_F(BLngTest, LookupTable)
{
    auto db = Indexed<TGreek>(
        Make(u"g.qvdb"_s, {2, {kLogosLine, u"λόγου$λόγος$G3056"_s, u"λέγω$λέγω$G3004"_s, u"λέγει$λέγω$G3004"_s}, {},
                           false}));
    ASSERT_TRUE(db->ReadyBool());
    // Results come back sorted, not in list order: λεγει stands on a later line than λεγω yet is
    // named first. A lemma is tried with its accents before it is tried without them, so λογὸς,
    // which matches no accented key, still reaches G3056 through λογος.
    const struct {
        const char* name;
        QString value;
        int dic, field;
        bool firstOnly;
        QString expected;
    } cases[] = {
        {"Strong's trimmed and upper-cased", u"  g3004 "_s, D_STRONGS, R_WORD, false, u"λεγει|λεγω"_s},
        {"accented form, first try", u"Λέγω"_s, D_WORD, R_STRONGS, false, u"G3004"_s},
        {"accented lemma", u"λόγος"_s, D_LEMMA, R_WORD, false, u"λογος|λογου"_s},
        {"other accent, second try", u"λογὸς"_s, D_LEMMA, R_STRONGS, false, u"G3056"_s},
        {"first only", u"G3056"_s, D_STRONGS, R_WORD, true, u"λογος"_s},
        {"nothing found", u"ἀγάπη"_s, D_LEMMA, R_WORD, false, u"-"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db->GetStrFromDicField(c.value, c.dic, c.field, c.firstOnly, u"|"_s, false, false, true, true),
                  c.expected);
    }
    QStringList list{u"old"_s};
    // A failed lookup returns false but replaces the old list content with "-", so callers must
    // not take a filled list for a hit. With the next flag true the list is left empty instead,
    // and GetStrFromDicField has a matching flag.
    EXPECT_FALSE(db->GetListFromDicField(u"ἀγάπη"_s, D_LEMMA, R_WORD, list, false, false, true, true));
    EXPECT_EQ(list, QStringList{u"-"_s});
    EXPECT_FALSE(db->GetListFromDicField(u"ἀγάπη"_s, D_LEMMA, R_WORD, list, true, false, true, true));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(db->GetStrFromDicField(u"ἀγάπη"_s, D_LEMMA, R_WORD, false, u"|"_s, true, false, true, true), QString());
    // No gloss dictionary: nothing found, with the normalised text first.
    EXPECT_EQ(db->GetGlossFromDicToFieldToDct(u" λόγος "_s, D_LEMMA, R_LEMMA, false, u"; "_s, false, true, true, false,
                                              true, true),
              u"\"λόγος\" -"_s);
    EXPECT_EQ(Keys(*db, D_LEMMA, false), (QStringList{u"λέγω"_s, u"λόγος"_s}));
    EXPECT_EQ(Keys(*db, D_LEMMA, true), (QStringList{u"λέγω"_s, u"λεγω"_s, u"λογος"_s, u"λόγος"_s}));

    // While busy every lookup answers nothing at once.
    ASSERT_TRUE(db->TryStartBusy());
    EXPECT_EQ(db->GetStrFromDicField(u"G3056"_s, D_STRONGS, R_WORD, false, u"|"_s, false, false, true, true),
              QString());
    EXPECT_FALSE(db->GetListFromDicField(u"G3056"_s, D_STRONGS, R_WORD, list, false, false, true, true));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(db->GetGlossFromDicToFieldToDct(u"λόγος"_s, D_LEMMA, R_LEMMA, false, u"; "_s, false, true, true, false,
                                              true, true),
              QString());
    EXPECT_FALSE(db->GetDicKeys(D_LEMMA, list, true, true));
    db->ResetBusy();
    EXPECT_TRUE(db->ReadyBool());
}

TEST_F(BLngTest, GlossesComeFromTheFirstLineOfTheGlossDictionary)
{
    auto db = Indexed<TGreek>(
        Make(u"g.qvdb"_s, {2, {kLogosLine, u"λέγω$λέγω$G3004"_s}, {}, false}));
    const QString dctPath = book(u"gloss.dct.qvm"_s);
    {
        // The block closes the dictionary before the module manager opens the same file.
        std::unique_ptr<TqVDictionary> d = TqVDictionary::Create(dctPath, u"Glosses"_s, {}, {}, u"rtf"_s);
        ASSERT_TRUE(d->SetAttribute(u"id"_s, u"glossg"_s));
        ASSERT_TRUE(d->SetAttribute(u"gloss.g"_s, u"1"_s));
        ASSERT_TRUE(d->SetAttribute(u"user"_s, u"0"_s));
        d->AddEntry(u"λόγος"_s, "{\\rtf1 word\\par speech}", u"word\r\nspeech"_s, {}, 0, false, false, {}, true);
        d->AddEntry(u"λέγω"_s, "{\\rtf1 say\\par tell}", u"say\r\ntell"_s, {}, 0, false, false, {}, true);
    }
    TFileManager::AddPathToKnownFilePaths(path(u"prog"_s));
    gModules = std::make_unique<TModuleManager>([](const QString&) {});
    ASSERT_TRUE(gModules->GetModule(u"glossg"_s));
    // The key is first turned into its lemma through the index, and the lemma is then looked up in
    // the dictionary, whose first line is the gloss. Thus G3056 leads to λόγος and on to "word",
    // leaving out "speech".
    const auto gloss = [&](const QString& key, int dic, bool firstOnly) {
        return db->GetGlossFromDicToFieldToDct(key, dic, R_LEMMA, firstOnly, u"; "_s, false, true, false, false,
                                               true, true);
    };
    EXPECT_EQ(gloss(u"λόγος"_s, D_LEMMA, false), u"-"_s) << "no dictionary chosen yet";
    // Having a gloss dictionary among the modules is not enough; until its id is set here, every
    // lookup gives "-".
    db->SetDctModuleID(u"glossg"_s);
    EXPECT_EQ(gloss(u"λόγος"_s, D_LEMMA, false), u"word"_s);
    EXPECT_EQ(gloss(u"Λόγος"_s, D_WORD, false), u"word"_s);
    EXPECT_EQ(gloss(u"G3056"_s, D_STRONGS, false), u"word"_s);
    EXPECT_EQ(gloss(u"ἀγάπη"_s, D_LEMMA, false), u"-"_s);
}

TEST_F(BLngTest, StrongsAliasesOfALemmaListComeFromTheReadyDatabase)
{
    // The instance goes straight into the global that StrongsOfLemmaFromBLngs reads, and the
    // TearDown call of qvBLngFinalize releases it. Both lines carry G3056, yet it must be listed
    // once.
    g_Greek = Indexed<TGreek>(Make(u"g.qvdb"_s, {2, {kLogosLine, u"λόγου$λόγος$G3056"_s}, {}, false}));
    EXPECT_EQ(StrongsOfLemmaFromBLngs(u"λόγος"_s, false), QStringList{u"G3056"_s});
    EXPECT_TRUE(StrongsOfLemmaFromBLngs(u"λόγος"_s, true).isEmpty()) << "no Hebrew database";

    TBookServices services;
    services.StrongsOfLemma = StrongsOfLemmaFromBLngs;
    TScopedBookServices bound(std::move(services));
    std::unique_ptr<TqVDictionary> d = TqVDictionary::Create(book(u"lemmas.dct.qvm"_s), u"L"_s, {}, {}, u"rtf"_s);
    // The lookup bound above is what lets the dictionary add G3056 as a second subject after
    // λόγος; the caller passes only the lemma.
    ASSERT_TRUE(d->AddTopicsNoContent({u"λόγος"_s}, false, true, true, 0, false, false, false));
    EXPECT_EQ(qvtest::Rows(d->Db(), u"select subject from topics order by rel_order"_s),
              (QStringList{u"λόγος"_s, u"G3056"_s}));
}

// ---- Bad input ----

TEST_F(BLngTest, DamagedDatabasesNeverBecomeReady)
{
    const struct {
        const char* name;
        std::function<QString(const QString&)> make;
    } cases[] = {
        {"not SQLite",
         [](const QString& p) {
             qvtest::WriteAll(p, QByteArray(4096, 'x'));
             return p;
         }},
        {"no content table",
         [this](const QString& p) {
             Make(u"bad.qvdb"_s, {2, {kLogosLine}, {}, false});
             TDb db(p);
             qvtest::Exec(db, u"drop table content"_s);
             return p;
         }},
        {"corrupt compressed list",
         [this](const QString& p) {
             Make(u"bad.qvdb"_s, {2, {kLogosLine}, {}, true});
             TDb db(p);
             QByteArray junk(64, '\x5a');
             // The mark of compressed data is put after the junk, so the blob claims to be
             // compressed although its content cannot be unpacked.
             junk.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), COMPRESS_MAGIC.size());
             sql_exec_params(db, u"update content set data=?"_s, {junk});
             return p;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = c.make(book(u"bad.qvdb"_s));
        auto db = Indexed<TGreek>(p);
        EXPECT_FALSE(db->ReadyBool());
        QStringList list;
        EXPECT_FALSE(db->GetListFromDicField(u"λογος"_s, D_WORD, R_LEMMA, list, true, false, true, true));
        db.reset();
        qvBLngFinalize();
    }
    // Short lines give empty columns; the whole ones are found.
    auto db = Indexed<TGreek>(Make(u"short.qvdb"_s, {2, {u"μόνον"_s, u""_s, kLogosLine, u"$"_s}, {}, false}));
    ASSERT_TRUE(db->ReadyBool());
    EXPECT_EQ(Keys(*db, D_WORD, false), (QStringList{u"λογος"_s, u"μονον"_s}));
    EXPECT_EQ(Keys(*db, D_STRONGS, false), QStringList{u"G3056"_s});
}

// The unprivileged half of the next test, run in a process of its own
// (root writes read-only files, and a forked copy of this process has no
// pool threads): the database named by the environment is indexed and read.
TEST_F(BLngTest, ReadOnlyChild)
{
    // In a normal run the variable is not set and the test skips itself; the parent test sets it
    // for the process it starts.
    const QString p = qEnvironmentVariable("QV_BLNG_READONLY_DB");
    if (p.isEmpty())
        GTEST_SKIP() << "runs only inside ReadOnlyFileOrFolderStillGetsItsIndexInMemory";
    auto db = TGreek::Create(p);
    ASSERT_TRUE(WaitForBLngIndex(db.get(), 60000));
    EXPECT_TRUE(db->ReadyBool());
    // The index is ready although nothing could be written, so it exists in memory only.
    EXPECT_FALSE(db->WritableAtBuild());
    EXPECT_EQ(db->GetStrFromDicField(u"λογος"_s, D_WORD, R_STRONGS, false, u"|"_s, false, false, true, true),
              u"G3056"_s);
}

// Regression: a database that could not be written failed its whole build
// at the version row, and the reader lost the lookups of a file that reads
// perfectly well.
TEST_F(BLngTest, ReadOnlyFileOrFolderStillGetsItsIndexInMemory)
{
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    const QFile::Permissions readAll = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions readExecAll = readAll | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // The first case leaves the file itself writable. SQLite still cannot change it, because it
    // needs to create its journal in the same folder.
    const struct {
        const char* name;
        QFile::Permissions folder, file;
    } cases[] = {
        {"read-only folder", readExecAll, all & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)},
        {"read-only file", all, readAll},
    };
    // The child reaches the files through every folder above them.
    for (QString dir = path(u"prog/Books"_s); dir.startsWith(root.path()); dir = QFileInfo(dir).path())
        QFile::setPermissions(dir, all);
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = Make(u"ro.qvdb"_s, {2, {kLogosLine}, {}, false});
        // Taken before the permissions change, to prove afterwards that indexing left every byte
        // as it was.
        const QByteArray before = qvtest::ReadAll(p);
        QFile::setPermissions(p, c.file);
        QFile::setPermissions(path(u"prog/Books"_s), c.folder);
        // Built before the fork: this process has other threads, so the child should do next to
        // nothing, and no allocation, between fork and execve.
        const QByteArray env = "QV_BLNG_READONLY_DB=" + QFile::encodeName(p);
        const pid_t pid = fork();
        if (pid == 0) {
            // The group has to change before the user, because once the user id is given up the
            // process may no longer change its group. The exit codes 90 and 91 tell a failure here
            // from a failed execve.
            if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(90);
            char* const argv[] = {const_cast<char*>(program.constData()),
                                  const_cast<char*>("--gtest_filter=BLngTest.ReadOnlyChild"), nullptr};
            // The child gets only these variables and nothing of the parent's environment, so
            // whatever it needs must be named here.
            char* const envp[] = {const_cast<char*>(env.constData()), const_cast<char*>("QT_QPA_PLATFORM=offscreen"),
                                  const_cast<char*>("HOME=/tmp"), nullptr};
            execve(argv[0], argv, envp);
            _exit(91);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Permissions are restored before the checks, so that Make can replace the file in the
        // next pass and the temporary folder can be removed.
        QFile::setPermissions(path(u"prog/Books"_s), all);
        QFile::setPermissions(p, all);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(qvtest::ReadAll(p) == before) << "the file is left as it was";
    }
}

// ---- Shut-down ----

TEST_F(BLngTest, ShutDownCancelsRunningBuildsBeforeFreeingThem)
{
    QStringList lines;
    // The list is this long so that both builds are still at work when qvBLngFinalize is called.
    // The remainders keep the number of lemmas at 5000 and of Strong's numbers at 900.
    for (int i = 0; i < 200000; ++i)
        lines.append(u"w%1$l%2$G%3"_s.arg(i).arg(i % 5000).arg(i % 900));
    Make(u"big.qvdb"_s, {2, lines, {}, false});
    Make(u"bigh.qvdb"_s, {1, lines, {}, false});
    Start();
    StartDefaultBLngs();
    ASSERT_TRUE(g_Greek && g_Hebrew);
    // A weak pointer does not keep the object alive; that it has expired later shows that the
    // build task, too, has let go of its reference.
    std::weak_ptr<TGreek> greek = g_Greek;
    qvBLngFinalize();
    EXPECT_FALSE(g_Greek);
    EXPECT_FALSE(g_Hebrew);
    EXPECT_FALSE(g_BLngs);
    EXPECT_TRUE(greek.expired()) << "the build ended before its object went";
}

// ---- The manager ----

TEST_F(BLngTest, ManagerSortsByTitleAndFindsByIdLanguageAndKind)
{
    Make(u"ot.qvdb"_s, {1, {u"a$b$H1"_s}, {{u"title"_s, u"Hebrew OT"_s}, {u"id"_s, u"HebOT.qvdb"_s},
                                           {u"lang"_s, u"en"_s}},
                        false});
    Make(u"nt.qvdb"_s, {2, {kLogosLine}, {{u"title"_s, u"greek NT"_s}, {u"lang"_s, u"De"_s}}, false});
    Make(u"other.qvdb"_s, {3, {kLogosLine}, {}, false});
    // Passing type 0 keeps Make from adding its own row, so x is the only type here. Like a type
    // of 3 or none at all, it makes the manager pass over the file without counting it as failed.
    Make(u"notype.qvdb"_s, {0, {kLogosLine}, {{u"type"_s, u"x"_s}}, false});
    Make(u"missingtype.qvdb"_s, {0, {kLogosLine}, {}, false});
    qvtest::WriteAll(book(u"junk.qvdb"_s), QByteArray(2048, 'j'));
    {
        TDb db(book(u"noconfig.qvdb"_s));
        qvtest::Exec(db, u"create table content(topic_id integer primary key, data blob)"_s);
    }
    TBLngManager& m = Start();
    ASSERT_EQ(m.Count(), 2);
    // Titles are compared without regard to case; by character code the capital H would come
    // before the small g.
    EXPECT_EQ(m[0]->Title(), u"greek NT"_s);
    EXPECT_EQ(m[1]->Title(), u"Hebrew OT"_s);
    // Only files that cannot be read as a word database are listed here, with a reason for each.
    // As the check on shown below states, they raise no message.
    EXPECT_EQ(Sorted(m.FailedPaths()), (QStringList{book(u"junk.qvdb"_s), book(u"noconfig.qvdb"_s)}));
    EXPECT_EQ(m.FailedReasons().size(), 2);
    // Ids ignore case, and the extension is optional: HebOT.qvdb is found as hebot.QVDB and as
    // hebot.
    EXPECT_EQ(m.GetBLngFromID(u"NT"_s), m[0]);
    EXPECT_EQ(m.GetBLngFromID(u"hebot.QVDB"_s), m[1]);
    EXPECT_EQ(m.GetBLngFromID(u"hebot"_s), m[1]);
    EXPECT_EQ(m.GetBLngFromID(u"none"_s), nullptr);
    EXPECT_EQ(m.GetBLngFromType(mtGreek), m[0]);
    EXPECT_EQ(m.GetBLngFromType(mtHebrewAram), m[1]);
    EXPECT_EQ(m.GetBLngFromLangs(mtGreek, u"de"_s), m[0]);
    // Kind and language must fit the same database; the Hebrew one has the language en, but that
    // does not help a search for Greek.
    EXPECT_EQ(m.GetBLngFromLangs(mtGreek, u"en"_s), nullptr);
    EXPECT_TRUE(shown.isEmpty());
    // The manager's objects never build.
    EXPECT_FALSE(m[0]->ReadyBool());
    EXPECT_TRUE(m[0]->IndexTaskEnded());

    StartDefaultBLngs();
    // These are new instances apart from the manager's own: they open the same files but build an
    // index.
    ASSERT_TRUE(g_Greek && g_Hebrew);
    EXPECT_EQ(g_Greek->Path(), book(u"nt.qvdb"_s));
    EXPECT_TRUE(WaitForBLngIndex(g_Greek.get(), 60000));
    EXPECT_TRUE(WaitForBLngIndex(g_Hebrew.get(), 60000));
    EXPECT_TRUE(g_Greek->ReadyBool());
    EXPECT_TRUE(g_Hebrew->ReadyBool());
}

TEST_F(BLngTest, NoGreekDatabaseMakesNoGreekInstance)
{
    Make(u"ot.qvdb"_s, {1, {u"a$b$H1"_s}, {}, false});
    Start();
    StartDefaultBLngs();
    // A missing kind leaves its global empty, so code that uses g_Greek or g_Hebrew has to test it
    // first.
    EXPECT_FALSE(g_Greek);
    EXPECT_TRUE(g_Hebrew);
}

TEST_F(BLngTest, ANewerRequiredProgramSkipsTheFileWithAMessage)
{
    const QString newer = Make(u"newer.qvdb"_s, {2, {kLogosLine}, {{u"requires"_s, u"99.0.0.1"_s}}, false});
    Make(u"old.qvdb"_s, {2, {kLogosLine}, {{u"requires"_s, u"3.0.0.1"_s}}, false});
    Make(u"none.qvdb"_s, {2, {kLogosLine}, {}, false});
    TBLngManager& m = Start();
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.GetBLngFromID(u"newer"_s), nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(newer));
    // Only the text before the first placeholder is compared, so the check does not depend on the
    // values filled in.
    EXPECT_TRUE(shown[0].startsWith(_rcw(u"rc_blngs_requiresnewer"_s).section(u'%', 0, 0)));
}

TEST_F(BLngTest, CacheIsWrittenAtTheEndAndDroppedForAChangedFile)
{
    const QString a = Make(u"a.qvdb"_s, {2, {kLogosLine}, {}, false});
    const QString b = Make(u"b.qvdb"_s, {1, {u"a$b$H1"_s}, {}, false});
    Start();
    // Destroying the manager is what writes the cache, one section per file under its full path.
    // It also leaves Start with no old manager that could overwrite the lines planted below.
    g_BLngs.reset();
    // A value a database keeps in the cache comes back while its file is
    // unchanged.
    TqVMemIniFileAccess cache(TBLngManager::CacheFilePath());
    EXPECT_TRUE(cache.SectionExists(a));
    EXPECT_EQ(cache.ReadString(b, u"_cache.file.size"_s, {}), QString::number(QFileInfo(b).size()));
    QStringList lines = cache.GetStrings();
    for (const QString& p : {a, b}) {
        const qsizetype at = lines.indexOf(u'[' + p + u']');
        ASSERT_GE(at, 0);
        // The planted value exists in neither database, so finding it later proves that a section
        // was taken from the cache, and missing it that the section was dropped.
        lines.insert(at + 1, u"_cache.kept=yes"_s);
    }
    {
        QFile f(TBLngManager::CacheFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(u"\r\n"_s).toUtf8());
    }
    {
        TDb db(b);
        qvtest::Exec(db, u"insert into config(name, value) values('about', 'grown')"_s);
    }
    {
        // Changed later than the cache knows, whatever the size says.
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
    }
    TBLngManager& m = Start();
    // File a is untouched and keeps the planted value. File b has a new modification time, so its
    // section is discarded and read afresh from the file.
    EXPECT_EQ(m.GetBLngFromID(u"a"_s)->GetAttribute(u"_cache.kept"_s), u"yes"_s);
    EXPECT_EQ(m.GetBLngFromID(u"b"_s)->GetAttribute(u"_cache.kept"_s), QString());
    // The second write must keep a's value, leave b's out and store b's current size, so that b
    // counts as unchanged next time.
    g_BLngs.reset();
    TqVMemIniFileAccess after(TBLngManager::CacheFilePath());
    EXPECT_EQ(after.ReadString(a, u"_cache.kept"_s, {}), u"yes"_s);
    EXPECT_FALSE(after.ValueExists(b, u"_cache.kept"_s));
    EXPECT_EQ(after.ReadString(b, u"_cache.file.size"_s, {}), QString::number(QFileInfo(b).size()));
}
