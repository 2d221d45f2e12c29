/*
 * Checks the on-disk format of module files, which are SQLite databases, from naming and ids
 * through creation to reading, writing and validation. The first tests need no file: they pin the
 * kind table, the file-name and type-row rules, the id forms and the table of config keys. The
 * rest run in a temporary folder: CreateModuleFile builds a module there from kTexts, a TDb opens
 * it, and the result is compared with KindCases and kTableLayouts. Helpers such as Column,
 * TableLayout and Indexes ask SQLite directly, so what is on disk is judged apart from the
 * module's own readers. Raised turns an exception into a class name and message, so a refusal can
 * be compared like any other value.
 */
#include "qvModuleFormat.h"

#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The order is title, description, about, abbreviation and content type, as the expected config
// rows show: the fourth text comes back as "abbrev=NoR" and the fifth as "content.type=rtf".
const TNewModuleTexts kTexts{u"Notes on Romans"_s, u"My notes"_s, u"About these notes"_s, u"NoR"_s, u"rtf"_s};

// The class name and message of what the call raises, or "<none>".
template <class F>
std::pair<QString, QString> Raised(F&& f)
{
    // Handlers are tried from top to bottom, so an EQvException keeps its own class name and is
    // not folded into the general "std::exception" label. Anything thrown that is neither of the
    // two passes through to the caller.
    try {
        f();
    } catch (const EQvException& e) {
        return {QString::fromLatin1(e.ClassName()), e.Message()};
    } catch (const std::exception& e) {
        return {u"std::exception"_s, QString::fromUtf8(e.what())};
    }
    // Reached when the call returns normally; the marker makes a missing exception show up as a
    // plain mismatch of class names.
    return {u"<none>"_s, QString()};
}

using qvtest::TDb;

// Every row of the first column of a query with text parameters.
QStringList Column(sqlite3* db, const QString& sql, const QStringList& params = {})
{
    // The statement is checked with EXPECT, since the ASSERT macros return without a value and so
    // cannot be used in a function that returns a list.
    sqlite3_stmt* stmt = sql_prepare(db, sql);
    EXPECT_NE(stmt, nullptr) << sql.toStdString();
    // SQL parameters count from 1 and the list from 0, so params.at(0) fills ?1 and params.at(1)
    // fills ?2. Result columns, read below, count from 0 again.
    for (int i = 0; i < params.size(); ++i)
        sql_set_string(stmt, i + 1, params.at(i));
    QStringList result;
    while (sql_next(stmt))
        result.append(sql_UnicodeString(stmt, 0));
    sql_close(db, stmt);
    return result;
}

// The columns of a table as "name:declared type[:pk][=default]" (types in
// lower case: the library reports them upper-cased).
QString TableLayout(sqlite3* db, const QString& table)
{
    // Joining text with null gives null in SQL, so ifnull turns a column without a default into an
    // empty ending. The column pid, an integer with default 0, reads "pid:integer=0", and
    // rel_order, which has no declared type, reads "rel_order:". Sorting by cid keeps the order of
    // declaration, which the comparison therefore checks too.
    return Column(db,
                  u"select name || ':' || lower(type) || case when pk > 0 then ':pk' else '' end"
                  " || ifnull('=' || dflt_value, '') from pragma_table_info(?1) order by cid"_s,
                  {table})
        .join(u", "_s);
}

// The indexes the file declares, as "name on table(columns)" (unique ones
// marked), sorted by name.
QStringList Indexes(sqlite3* db)
{
    QStringList result;
    // SQLite stores no SQL text for the indexes it makes by itself for key and unique constraints,
    // so the null test leaves just those created by a statement.
    const QStringList rows =
        Column(db, u"select name || '|' || tbl_name from sqlite_master where type = 'index' and sql is not null order by name"_s);
    for (const QString& row : rows) {
        // A row such as "idx_calendar_sid|calendar" splits at the first bar into index name and
        // table name. The second part runs to the end of the text, so a further bar would stay in
        // the table name.
        const QString name = row.section(u'|', 0, 0);
        const QString table = row.section(u'|', 1);
        const QString columns = Column(db, u"select name from pragma_index_info(?1) order by seqno"_s, {name}).join(u", "_s);
        // The column name "unique" is quoted because it is an SQL keyword. If the query gives no
        // row, value(0) is an empty string and the index counts as not unique.
        const bool unique =
            Column(db, u"select \"unique\" from pragma_index_list(?1) where name = ?2"_s, {table, name}).value(0) == u"1"_s;
        result.append(name + u" on "_s + table + u'(' + columns + u')' + (unique ? u" unique"_s : QString()));
    }
    return result;
}

QStringList Tables(sqlite3* db)
{
    // sqlite_master also lists sqlite_sequence, which SQLite adds to a file once a table uses
    // autoincrement, so the expected list for commentaries has to name it.
    return Column(db, u"select name from sqlite_master where type = 'table' order by name"_s);
}

// The config rows in the order they were written, as "name=value".
QStringList ConfigRowsInOrder(sqlite3* db)
{
    // Without ifnull a null value would make the whole joined text null and the name would be
    // lost; this way it reads "name=". Rows appended to a fresh table get rising rowids, so
    // sorting by rowid gives the order of writing.
    return Column(db, u"select name || '=' || ifnull(value, '') from config order by rowid"_s);
}

QStringList FolderEntries(const QString& folder)
{
    // Hidden is needed to see names that start with a dot, which is how unfinished modules are
    // named, and System brings in odd entries such as broken links. Without them the checks for
    // leftovers could pass while files remain.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// ---- The layout every new file must have, written out independently ----

const std::map<QString, QString> kTableLayouts{
    {u"config"_s, u"name:text, value:text"_s},
    {u"topics"_s, u"id:integer:pk, pid:integer=0, subject:text, rel_order:, content_type:text"_s},
    {u"content"_s, u"topic_id:integer:pk, data:blob, data2:blob"_s},
    {u"bible_refs"_s, u"topic_id:integer:pk, bi:integer, ci:integer, fvi:integer, tvi:integer, content_type:text"_s},
    {u"sqlite_sequence"_s, u"name:, seq:"_s},
    {u"topics_wordindex"_s, u"id:integer, word:text, priority:integer"_s},
    {u"content_search"_s, u"topic_id:integer:pk, data:blob"_s},
    {u"bible_link_search"_s, u"topic_id:integer:pk, data:text"_s},
    {u"sessions"_s, u"id:integer:pk, sid:integer, itemorder:integer, URL:text"_s},
    {u"instance"_s, u"id:integer:pk, sid:integer, status:text"_s},
    {u"calendar"_s, u"id:integer:pk, sid:integer, wDate:text"_s},
};

// One expected result for each kind of module. The table and index lists must be sorted by name
// because Tables and Indexes return them so and whole lists are compared; the config rows stand in
// order of writing.
struct KindCase {
    TModuleKind kind;
    const char* fileName;
    QStringList tables;   // sorted
    QStringList indexes;  // sorted by name
    // Config rows in order; "{id}" and "{date}" are checked separately.
    QStringList configRows;
    // Matched against the id that CreateModuleFile returns; the same id then replaces "{id}" in
    // configRows, which ties the returned id to the stored one.
    const char* idPattern;
};

// Shared by dictionaries, general books and media, whose files differ in the type row and the id
// prefix but not in layout. The round-trip test compares against this list again to show that no
// table was dropped.
const QStringList kTopicTables{u"bible_link_search"_s, u"config"_s,  u"content"_s,
                               u"content_search"_s,    u"topics"_s,  u"topics_wordindex"_s};
const QStringList kTopicIndexes{u"idx_topics_rel_order on topics(rel_order)"_s,
                                u"idx_topics_wordindex_word on topics_wordindex(word, priority)"_s};

// The order of these rows is part of what is tested. The type is passed in as text, so "3" gives
// "type=3" for a general book.
QStringList TopicConfigRows(const char* type)
{
    return {u"title=Notes on Romans"_s, u"description=My notes"_s, u"about=About these notes"_s,
            u"type="_s + QLatin1StringView(type), u"user=1"_s, u"id={id}"_s, u"content.type=rtf"_s,
            u"preserve.fonts=1"_s, u"schema.version=1"_s};
}

const std::vector<KindCase>& KindCases()
{
    // Built on the first call and shared by later ones. Commentaries hold bible_refs in place of
    // the topic tables, and sqlite_sequence because their keys use autoincrement. Reading plans
    // differ more: they store the abbreviation where the others store the about text, have user=0,
    // and write id and create.date after schema.version.
    static const std::vector<KindCase> cases{
        {TModuleKind::Dictionary, "Words.dct.qvm", kTopicTables, kTopicIndexes, TopicConfigRows("1"),
         "^ud_\\d{14}_\\d{1,7}$"},
        {TModuleKind::GeneralBook, "Book.gbk.qvm", kTopicTables, kTopicIndexes, TopicConfigRows("3"),
         "^ug_\\d{14}_\\d{1,7}$"},
        {TModuleKind::Media, "Maps.map.qvm", kTopicTables, kTopicIndexes, TopicConfigRows("4"),
         "^um_\\d{14}_\\d{1,7}$"},
        {TModuleKind::Commentary, "Notes.cmt.qvm",
         {u"bible_link_search"_s, u"bible_refs"_s, u"config"_s, u"content"_s, u"content_search"_s,
          u"sqlite_sequence"_s},
         {u"idx_bible_refs on bible_refs(bi, ci, fvi, tvi)"_s, u"idx_bible_refs_bi_ci on bible_refs(bi, ci)"_s},
         TopicConfigRows("2"), "^uc_\\d{14}_\\d{1,7}$"},
        {TModuleKind::ReadingPlan, "Year.rdp.qvm",
         {u"calendar"_s, u"config"_s, u"instance"_s, u"sessions"_s},
         {u"idx_calendar_sid on calendar(sid)"_s},
         {u"title=Notes on Romans"_s, u"description=My notes"_s, u"abbrev=NoR"_s, u"type=5"_s, u"user=0"_s,
          u"content.type=rtf"_s, u"preserve.fonts=1"_s, u"schema.version=1"_s, u"id={id}"_s,
          u"create.date={date}"_s},
         "^[0-9A-F]{32}$"},
    };
    return cases;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own empty
// folder, and QTemporaryDir removes it with its contents when the object is destroyed. Tests can
// therefore reuse file names and compare the whole folder listing.
class ModuleFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on paths in a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir FDir;
};

// ---- Kinds and file names ----

TEST(ModuleKinds, TableGivesEachKindItsEndingTypeAndIdPrefix)
{
    // The initialisers below follow this order: kind, file suffix, type value, id prefix, kind
    // word. Reading plans have an empty prefix because their ids are 32 hex digits with nothing in
    // front.
    struct Row {
        TModuleKind kind;
        const char *suffix, *type, *prefix, *word;
    };
    const Row expected[] = {
        {TModuleKind::Dictionary, ".dct.qvm", "1", "ud_", "Dct"},
        {TModuleKind::Commentary, ".cmt.qvm", "2", "uc_", "Cmt"},
        {TModuleKind::GeneralBook, ".gbk.qvm", "3", "ug_", "Book"},
        {TModuleKind::Media, ".map.qvm", "4", "um_", "Media"},
        {TModuleKind::ReadingPlan, ".rdp.qvm", "5", "", "Plan"},
    };
    const auto kinds = ModuleKinds();
    // Fatal on purpose: the loop runs to kinds.size() and indexes expected with the same number,
    // so a longer table would read past its end.
    ASSERT_EQ(kinds.size(), std::size(expected));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(expected[i].suffix);
        EXPECT_EQ(kinds[i].kind, expected[i].kind);
        EXPECT_STREQ(kinds[i].fileSuffix, expected[i].suffix);
        EXPECT_STREQ(kinds[i].configType, expected[i].type);
        EXPECT_STREQ(kinds[i].idPrefix, expected[i].prefix);
        EXPECT_STREQ(kinds[i].kindWord, expected[i].word);
        // Addresses are compared, so the lookup has to return the entry in the table itself and
        // not a copy with equal contents.
        EXPECT_EQ(ModuleKindInfo(expected[i].kind), &kinds[i]);
        EXPECT_EQ(ModuleKindWord(expected[i].kind), QLatin1StringView(expected[i].word));
        // The enum number and the type text in the config table must agree, for instance
        // Commentary is 2 and is stored as "2".
        EXPECT_EQ(int(expected[i].kind), QByteArray(expected[i].type).toInt()) << "kind numbers are the type values";
    }
    // None has no entry in the table, so callers of ModuleKindInfo get a null pointer for it,
    // while ModuleKindWord still gives a usable word.
    EXPECT_EQ(ModuleKindInfo(TModuleKind::None), nullptr);
    EXPECT_EQ(ModuleKindWord(TModuleKind::None), u"Other"_s);
}

TEST(ModuleKinds, FileNameMakesACandidateOnlyByItsFinalQvm)
{
    // Two questions are kept apart: whether the name ends in ".qvm" in upper or lower case, and
    // which kind the part before it names. "highlights.qvm" and "x.bbl.qvm" are candidates with no
    // known kind. A further ending, as in "Notes.cmt.qvm.bak", rules a name out, and so does "qvm"
    // without its dot.
    const struct {
        const char* name;
        bool candidate;
        TModuleKind kind;
    } cases[] = {
        {"Notes.cmt.qvm", true, TModuleKind::Commentary},
        {"/home/r/Modules/NOTES.CMT.QVM", true, TModuleKind::Commentary},
        {"Strong.dct.qvm", true, TModuleKind::Dictionary},
        {"History.gbk.Qvm", true, TModuleKind::GeneralBook},
        {"Atlas.map.qvm", true, TModuleKind::Media},
        {"M'Cheyne.rdp.qvm", true, TModuleKind::ReadingPlan},
        {"highlights.qvm", true, TModuleKind::None},
        {"x.bbl.qvm", true, TModuleKind::None},
        {"Notes.cmt.qvm.bak", false, TModuleKind::None},
        {"Notes.cmt", false, TModuleKind::None},
        {".Notes.cmt.qvm.1a2b.part", false, TModuleKind::None},
        {"qvm", false, TModuleKind::None},
        {"", false, TModuleKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsModuleFileName(QString::fromUtf8(c.name)), c.candidate);
        EXPECT_EQ(ModuleKindFromFileName(QString::fromUtf8(c.name)), c.kind);
    }
}

TEST(ModuleKinds, ConfigTypeNamesAKindOnlyForIntegersOneToFive)
{
    // The whole text has to be one integer from 1 to 5. Spaces around it and a leading zero are
    // accepted, so " 2 " and "02" both mean Commentary, but "10" is not read as 1 and "2.0" is not
    // an integer.
    const struct {
        const char* value;
        TModuleKind kind;
    } cases[] = {
        {"1", TModuleKind::Dictionary}, {"2", TModuleKind::Commentary}, {"3", TModuleKind::GeneralBook},
        {"4", TModuleKind::Media},      {"5", TModuleKind::ReadingPlan}, {" 2 ", TModuleKind::Commentary},
        {"02", TModuleKind::Commentary}, {"0", TModuleKind::None},      {"6", TModuleKind::None},
        {"10", TModuleKind::None},      {"13", TModuleKind::None},       {"-1", TModuleKind::None},
        {"", TModuleKind::None},        {"x", TModuleKind::None},        {"2.0", TModuleKind::None},
        {"1; drop table config", TModuleKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ModuleKindFromConfigType(QString::fromUtf8(c.value)), c.kind);
    }
}

// ---- Ids ----

TEST(ModuleIds, FormsForAGivenTimeAndNumber)
{
    // The time is written as fourteen digits, year first, with each part padded: 4 March 2025,
    // 05:06:07 becomes 20250304050607. The trailing number is not padded, so 0 stays "0".
    const QDateTime at(QDate(2024, 1, 31), QTime(23, 59, 59));
    const QDateTime early(QDate(2025, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(FormatModuleId(u"uc_"_s, at, 4711), u"uc_20240131235959_4711"_s);
    EXPECT_EQ(FormatModuleId(u"ud_"_s, early, 0), u"ud_20250304050607_0"_s);
    EXPECT_EQ(FormatModuleId(u"um_"_s, early, 9999998), u"um_20250304050607_9999998"_s);
    EXPECT_EQ(FormatKindWordModuleId(u"Cmt"_s, at, 12), u"Cmt-20240131235959-12"_s);
    EXPECT_EQ(FormatKindWordModuleId(u"Other"_s, early, 7), u"Other-20250304050607-7"_s);
    EXPECT_EQ(MemoryModuleId(123456789012ull), u"_mem_obj_123456789012"_s);
}

TEST(ModuleIds, NewIdsHaveTheirKindsFormAndTheTimeOfCreation)
{
    // Taken on both sides of the call, because the id carries the time of its own creation. The
    // stamps have a fixed width with the largest unit first, so comparing them as text compares
    // them as times, and equal seconds pass.
    const QDateTime before = QDateTime::currentDateTime();
    const QString dct = NewModuleId(TModuleKind::Dictionary);
    const QDateTime after = QDateTime::currentDateTime();
    const QRegularExpressionMatch m = QRegularExpression(u"^ud_(\\d{14})_(\\d{1,7})$"_s).match(dct);
    ASSERT_TRUE(m.hasMatch()) << dct.toStdString();
    const QString stamp = m.captured(1);
    EXPECT_GE(stamp, before.toString(u"yyyyMMddHHmmss"_s));
    EXPECT_LE(stamp, after.toString(u"yyyyMMddHHmmss"_s));
    // The bound is exclusive, as in the usual random calls, and the pattern above allows at most
    // seven digits.
    EXPECT_LT(m.captured(2).toUInt(), kModuleIdRandomBound);

    EXPECT_TRUE(NewModuleId(TModuleKind::Commentary).startsWith(u"uc_"_s));
    EXPECT_TRUE(NewModuleId(TModuleKind::GeneralBook).startsWith(u"ug_"_s));
    EXPECT_TRUE(NewModuleId(TModuleKind::Media).startsWith(u"um_"_s));
    const QString plan = NewModuleId(TModuleKind::ReadingPlan);
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{32}$"_s).match(plan).hasMatch()) << plan.toStdString();
    // Plan ids carry no time stamp or prefix to tell them apart, so two made in a row must already
    // differ.
    EXPECT_NE(plan, NewModuleId(TModuleKind::ReadingPlan));
    EXPECT_TRUE(NewModuleId(TModuleKind::None).isEmpty());
    EXPECT_TRUE(QRegularExpression(u"^Book-\\d{14}-\\d{1,7}$"_s).match(GenerateModID(u"Book"_s)).hasMatch());
}

TEST(ModuleIds, FileNameIdAndMissingIds)
{
    // The folder and the last ending are taken off and the rest is kept: "/m/Notes.cmt.qvm" gives
    // "Notes.cmt". A name without an ending stays as it is, and ".qvm" leaves an empty id.
    const struct {
        const char* path;
        const char* id;
    } fromName[] = {
        {"/m/Notes.cmt.qvm", "Notes.cmt"},
        {"My Footnotes.cmt.qvm", "My Footnotes.cmt"},
        {"/m/x/Strong.dct.QVM", "Strong.dct"},
        {"plain", "plain"},
        {"/m/.qvm", ""},
    };
    for (const auto& c : fromName)
        EXPECT_EQ(ModuleIdFromFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.id)) << c.path;

    const struct {
        const char* id;
        bool empty, loaderMissing;
    } missing[] = {
        {"", true, true},          {".", true, true},         {"..", false, false},
        {"a???b", false, true},    {"???", false, true},      {"??", false, false},
        {"uc_20240131235959_4711", false, false},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ModuleIdIsEmpty(QString::fromUtf8(c.id)), c.empty);
        EXPECT_EQ(LoaderTreatsModuleIdAsMissing(QString::fromUtf8(c.id)), c.loaderMissing);
    }
    EXPECT_STREQ(kWordStudyModuleId, "WordStudy_Quorvel");
    // This is the id that ModuleIdFromFileName gives for "My Footnotes.cmt.qvm" in the table
    // above, so the constant and the file name have to change together.
    EXPECT_STREQ(kMyFootnotesModuleId, "My Footnotes.cmt");
    EXPECT_STREQ(kNd4ModuleId, "nd4");
}

// ---- Config keys ----

TEST(ConfigKeys, TableHoldsEveryKeyOnceInLowerCase)
{
    const QStringList expected{
        u"id"_s, u"type"_s, u"user"_s, u"requires"_s, u"schema.version"_s, u"auto.detect.vrefs"_s, u"toc"_s,
        u"codepage"_s, u"version.major"_s, u"version.minor"_s, u"create.date"_s, u"content.type"_s,
        u"compressed"_s, u"compressed.search.data"_s, u"preserve.fonts"_s, u"preserve.fonts.list"_s,
        u"_cache.embedded.fonts"_s, u"_cache.file.age"_s, u"_cache.file.size"_s, u"title"_s, u"abbrev"_s,
        u"title.english"_s, u"description"_s, u"about"_s, u"lang"_s, u"author"_s, u"creator"_s,
        u"contributors"_s, u"publisher"_s, u"isbn"_s, u"source"_s, u"status"_s, u"categories"_s, u"keywords"_s,
        u"publish.date"_s, u"version.date"_s, u"editorial.comments"_s, u"r2l"_s, u"no.greek.hebrew.color"_s,
        u"hide.bookmark.flags"_s, u"show.book.popups"_s, u"images.allow.autoresize"_s, u"subjects.font"_s,
        u"subjects.font.size"_s, u"subject.font.use.only.if.needed"_s, u"build.greek.font"_s,
        u"build.hebrew.font"_s, u"build.bookview.plus"_s, u"build.greek.plus"_s, u"build.hebrew.plus"_s,
        u"show.hidden.topics"_s, u"verse.sync"_s, u"no.fallback.to.chapter.comments"_s,
        u"no.fallback.to.book.comments"_s, u"devotion.force.sync"_s, u"devotion.subject.format"_s,
        u"devotion.time.am"_s, u"devotion.time.pm"_s, u"case.sensitive.word.index"_s,
        u"search.topics.index.ver"_s, u"search.topics.no.autobuild"_s, u"search.index.ver"_s,
        u"search.index.ref.ver"_s, u"strong"_s, u"strong.h"_s, u"strong.g"_s, u"morph"_s, u"lemma"_s,
        u"lemma.h"_s, u"lemma.g"_s, u"gloss"_s, u"gloss.h"_s, u"gloss.g"_s, u"template"_s, u"def.module.id"_s,
        u"days.of.week"_s,
    };
    QStringList names;
    // The loop must bind by reference, since the address of the entry is compared with what the
    // lookup returns. With a name entered twice, the lookup could return one of the two entries at
    // most and the check would fail for the other.
    for (const TConfigKey& key : ModuleConfigKeys()) {
        const QString name = QString::fromLatin1(key.name);
        EXPECT_EQ(name, name.toLower());
        EXPECT_EQ(FindModuleConfigKey(name), &key);
        // A flag's missing row means off, on, or a value worked out elsewhere.
        if (key.type == TConfigValueType::Flag) {
            EXPECT_TRUE(QByteArray(key.defaultValue).isEmpty() || QByteArray(key.defaultValue) == "0"
                        || QByteArray(key.defaultValue) == "1")
                << key.name;
        }
        // An empty default would leave ok false, so an integer key has to state a number, even if
        // it is 0.
        if (key.type == TConfigValueType::Integer) {
            bool ok = false;
            QByteArray(key.defaultValue).toInt(&ok);
            EXPECT_TRUE(ok) << key.name;
        }
        // Where the default is worked out elsewhere, the table holds an empty text, so a fixed
        // value cannot compete with the derived one.
        if (key.flags & ckfDerivedDefault) {
            EXPECT_STREQ(key.defaultValue, "") << key.name;
        }
        names.append(name);
    }
    // Sorted copies are compared because the order of the table is not part of the contract, only
    // its contents.
    QStringList sortedNames = names, sortedExpected = expected;
    sortedNames.sort();
    sortedExpected.sort();
    EXPECT_EQ(sortedNames, sortedExpected);
    EXPECT_EQ(names.size(), expected.size()) << "no key twice";
    // The lookup is case-sensitive: "Title" is not found although "title" is a key.
    EXPECT_EQ(FindModuleConfigKey(u"Title"_s), nullptr);
    EXPECT_EQ(FindModuleConfigKey(u"no.such.key"_s), nullptr);
}

TEST(ConfigKeys, MissingRowsMeanTheseValues)
{
    // A sample across the value types. It sets apart flags that look alike: gloss.g is plainly off
    // when its row is missing, while strong.h has an empty default and the derived mark, so its
    // value must be worked out.
    const struct {
        const char* name;
        TConfigValueType type;
        const char* missing;
        unsigned flags;
    } cases[] = {
        {"id", TConfigValueType::ModuleId, "", ckfDerivedDefault},
        {"type", TConfigValueType::ModuleKind, "", ckfNone},
        {"user", TConfigValueType::Flag, "0", ckfNone},
        {"requires", TConfigValueType::ProgramVersion, "3.0.0.702", ckfNone},
        {"schema.version", TConfigValueType::Integer, "0", ckfNone},
        {"create.date", TConfigValueType::IsoDate, "", ckfNone},
        {"content.type", TConfigValueType::ContentType, "rtf", ckfNone},
        {"compressed", TConfigValueType::Flag, "0", ckfNone},
        {"compressed.search.data", TConfigValueType::Flag, "", ckfDerivedDefault},
        {"preserve.fonts.list", TConfigValueType::FontNameList, "", ckfNone},
        {"_cache.file.size", TConfigValueType::Text, "", ckfNotInFile},
        {"title", TConfigValueType::Text, "", ckfDerivedDefault},
        {"abbrev", TConfigValueType::Text, "", ckfDerivedDefault | ckfIniForPublished},
        {"lang", TConfigValueType::LanguageCode, "", ckfNone},
        {"show.book.popups", TConfigValueType::TriFlag, "", ckfNone},
        {"images.allow.autoresize", TConfigValueType::Flag, "1", ckfNone},
        {"subjects.font", TConfigValueType::FontName, "", ckfNone},
        {"subject.font.use.only.if.needed", TConfigValueType::Flag, "1", ckfNone},
        {"build.greek.font", TConfigValueType::FontName, "Gentium", ckfIniForPublished},
        {"build.hebrew.font", TConfigValueType::FontName, "Cardo", ckfIniForPublished},
        {"build.bookview.plus", TConfigValueType::Integer, "0", ckfIniForPublished},
        {"build.hebrew.plus", TConfigValueType::Integer, "0", ckfIniForPublished},
        {"devotion.subject.format", TConfigValueType::DateFormat, "", ckfDerivedDefault},
        {"devotion.time.pm", TConfigValueType::Text, "", ckfDerivedDefault},
        {"search.topics.index.ver", TConfigValueType::Integer, "0", ckfNone},
        {"strong.h", TConfigValueType::Flag, "", ckfDerivedDefault},
        {"gloss.g", TConfigValueType::Flag, "0", ckfNone},
        {"days.of.week", TConfigValueType::WeekdayDigits, "", ckfNone},
        {"def.module.id", TConfigValueType::ModuleId, "", ckfNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TConfigKey* key = FindModuleConfigKey(QString::fromLatin1(c.name));
        // Fatal because the pointer is used in the lines below.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->type, c.type);
        EXPECT_STREQ(key->defaultValue, c.missing);
        // The flags are compared as a whole, so a surplus bit fails as well as a missing one;
        // abbrev must carry both of its marks.
        EXPECT_EQ(key->flags, c.flags);
    }
    EXPECT_STREQ(kUserModuleRequiresVersion, "7.0.0.1535");
}

// ---- Creating files ----

TEST_F(ModuleFileTest, EachKindIsCreatedWithItsLayoutRowsAndNothingElse)
{
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.fileName);
        const QString path = Path(c.fileName);
        // The day is taken before and after creation, so the create.date check below still passes
        // if midnight falls in between.
        const QDate dayBefore = QDate::currentDate();
        const QString id = CreateModuleFile(path, c.kind, kTexts);
        const QDate dayAfter = QDate::currentDate();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.idPattern)).match(id).hasMatch()) << id.toStdString();

        // The file is first checked by path and then opened here, so the checks by path and on an
        // open connection both have to agree on the kind.
        EXPECT_EQ(CheckModuleFile(path), c.kind);
        TDb db(path);
        EXPECT_EQ(ReadModuleKind(db), c.kind);
        EXPECT_EQ(Tables(db), c.tables);
        for (const QString& table : c.tables) {
            // Fatal so that a table without an expected layout is reported by name; at() below
            // would throw for it.
            ASSERT_EQ(kTableLayouts.count(table), 1u) << table.toStdString();
            EXPECT_EQ(TableLayout(db, table), kTableLayouts.at(table)) << table.toStdString();
            if (table != u"config"_s) {
                // A table name cannot be bound as a parameter, so it is quoted into the SQL; the
                // names come from the lists above. The config table is left out because creation
                // fills it, and sqlite_sequence is still empty as no entry has been added.
                EXPECT_EQ(Column(db, u"select count(*) from \""_s + table + u'"').value(0), u"0"_s)
                    << table.toStdString() << " starts empty";
            }
        }
        EXPECT_EQ(Indexes(db), c.indexes);

        QStringList expectedRows = c.configRows;
        expectedRows.replaceInStrings(u"{id}"_s, id);
        const QString dateRow = u"create.date={date}"_s;
        QStringList rows = ConfigRowsInOrder(db);
        if (expectedRows.contains(dateRow)) {
            // The date is checked apart and then removed from both lists at the same index, so the
            // remaining rows still line up. For a reading plan that is index 9, the last row.
            const qsizetype at = expectedRows.indexOf(dateRow);
            ASSERT_LT(at, rows.size());
            const QDate date = QDate::fromString(rows.at(at).section(u'=', 1), u"yyyy-MM-dd"_s);
            EXPECT_TRUE(date == dayBefore || date == dayAfter) << rows.at(at).toStdString();
            rows.removeAt(at);
            expectedRows.removeAt(at);
        }
        EXPECT_EQ(rows, expectedRows);
        // A number stored as such would add "integer" to the distinct types and break the match
        // with the single "text".
        EXPECT_EQ(Column(db, u"select distinct typeof(value) from config"_s), QStringList{u"text"_s})
            << "every value is stored as text";
        EXPECT_EQ(ReadConfigValue(db, u"id"_s), id);
    }
    // One folder served the whole loop, so its listing must be exactly the file names of the
    // cases; anything extra would be a leftover of creation.
    QStringList names;
    for (const KindCase& c : KindCases())
        names.append(QString::fromLatin1(c.fileName));
    names.sort();
    EXPECT_EQ(FolderEntries(FDir.path()), names) << "no temporary or journal file is left";
}

TEST_F(ModuleFileTest, CommentaryKeysNeverReuseTheIdOfADeletedEntry)
{
    const QString path = Path("Notes.cmt.qvm");
    CreateModuleFile(path, TModuleKind::Commentary, kTexts);
    TDb db(path);
    // The first row gets key 1 and is deleted, so the table is empty when the second is added. A
    // plain integer primary key would hand out 1 again; autoincrement remembers the highest key
    // used and gives 2. A reused key could tie content stored for the old entry to the new one.
    sql_exec(db, u"insert into bible_refs(bi, ci, fvi, tvi) values (43, 3, 16, 16)"_s);
    sql_exec(db, u"delete from bible_refs"_s);
    sql_exec(db, u"insert into bible_refs(bi, ci, fvi, tvi) values (45, 1, 1, 0)"_s);
    EXPECT_EQ(Column(db, u"select topic_id from bible_refs"_s), QStringList{u"2"_s});
}

TEST_F(ModuleFileTest, EmptyTextsAreStoredAsEmptyValues)
{
    const QString path = Path("Blank.dct.qvm");
    CreateModuleFile(path, TModuleKind::Dictionary, TNewModuleTexts{});
    TDb db(path);
    // ReadConfigValue separates a row with an empty value from no row at all. These four rows are
    // written even for empty texts and read as an empty string, while abbrev has no row in a
    // dictionary and reads as nullopt.
    for (const char* name : {"title", "description", "about", "content.type"})
        EXPECT_EQ(ReadConfigValue(db, QString::fromLatin1(name)), QString()) << name;
    EXPECT_EQ(ReadConfigValue(db, u"abbrev"_s), std::nullopt);
    EXPECT_EQ(ReadConfigLines(db).first(), u"title="_s);
}

TEST_F(ModuleFileTest, TextsThatLookLikeSqlAreStoredAsTheyAre)
{
    // Quotes, brackets and comment marks would end a value early if it were pasted into an SQL
    // statement. The Greek and Hebrew texts also check that accents and vowel points come back
    // unchanged.
    const TNewModuleTexts texts{u"x\"); drop table config; --"_s, u"' or 1=1 --"_s, u"Ἐν ἀρχῇ ἦν ὁ λόγος"_s,
                                u"בְּרֵאשִׁית"_s, u"rtf\",\"1\"); --"_s};
    for (TModuleKind kind : {TModuleKind::Commentary, TModuleKind::ReadingPlan}) {
        // The suffix alone serves as the file name, giving ".cmt.qvm" and ".rdp.qvm", so the two
        // files do not collide in the folder.
        const QString path = Path(ModuleKindInfo(kind)->fileSuffix);
        CreateModuleFile(path, kind, texts);
        TDb db(path);
        EXPECT_EQ(ReadConfigValue(db, u"title"_s), texts.title);
        EXPECT_EQ(ReadConfigValue(db, u"description"_s), texts.description);
        EXPECT_EQ(ReadConfigValue(db, u"content.type"_s), texts.contentType);
        EXPECT_EQ(ReadConfigValue(db, kind == TModuleKind::ReadingPlan ? u"abbrev"_s : u"about"_s),
                  kind == TModuleKind::ReadingPlan ? texts.abbrev : texts.about);
        // The row counts match KindCases, ten for a plan and nine for a commentary; a text that
        // broke out and added or removed rows would change them.
        EXPECT_EQ(ReadConfigLines(db).size(), kind == TModuleKind::ReadingPlan ? 10 : 9);
    }
}

TEST_F(ModuleFileTest, AnExistingFileIsNeverReplaced)
{
    const QString path = Path("Notes.cmt.qvm");
    // The content is not even a database, so the refusal has to rest on the name being taken, not
    // on what the file holds.
    qvtest::WriteAll(path, "the reader's notes");
    const auto [cls, msg] = Raised([&] { CreateModuleFile(path, TModuleKind::Commentary, kTexts); });
    EXPECT_EQ(cls, u"EModuleFormatError"_s);
    EXPECT_TRUE(msg.contains(path)) << msg.toStdString();
    EXPECT_EQ(qvtest::ReadAll(path), QByteArray("the reader's notes"));
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList{u"Notes.cmt.qvm"_s});
}

TEST_F(ModuleFileTest, AFailureAtAnyStepLeavesNothingBehind)
{
#ifndef QV_FAULT_INJECTION
    GTEST_SKIP() << "needs the fault seams (QV_FAULT_INJECTION)";
#else
    // The names that creation reports to the seam as each step is done, in order. Throwing at each
    // in turn covers a failure with a bare temporary file, with an open or partly filled database,
    // and with a finished one not yet under its real name.
    const QStringList steps{u"file"_s, u"open"_s, u"tables"_s, u"config"_s, u"commit"_s, u"close"_s};
    for (const KindCase& c : KindCases()) {
        // Dropping the four characters ".qvm" gives each kind its own folder, such as "Words.dct",
        // so the listings hold nothing from other kinds.
        const QString folder = Path(c.fileName).chopped(4);
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + u'/' + QLatin1StringView(c.fileName);
        for (const QString& step : steps) {
            SCOPED_TRACE(std::string(c.fileName) + " failing after " + step.toStdString());
            QString seenTemp;
            // The guard lives just as long as this inner call. The fault has to be gone before the
            // checks and above all before the real creation after the loop, which would otherwise
            // fail too.
            const auto [cls, msg] = [&] {
                const TFaultGuard fault(ModuleCreateFaultSeam(), [&](const QString& done) {
                    // The listing is taken during creation, because the temporary file is gone
                    // once the error has been handled. Each step overwrites seenTemp, so it ends
                    // as the name seen at the failing step.
                    const QStringList entries = FolderEntries(folder);
                    if (!entries.isEmpty())
                        seenTemp = entries.first();
                    if (done == step)
                        throw EInOutError(u"disk full (injected)"_s);
                });
                return Raised([&] { CreateModuleFile(path, c.kind, kTexts); });
            }();
            // The injected EInOutError must come out as an EModuleFormatError that keeps the
            // original message and adds the target path, so the user learns both what failed and
            // for which file.
            EXPECT_EQ(cls, u"EModuleFormatError"_s);
            EXPECT_TRUE(msg.contains(path)) << msg.toStdString();
            EXPECT_TRUE(msg.contains(u"disk full (injected)"_s)) << msg.toStdString();
            EXPECT_TRUE(seenTemp.startsWith(u'.') && !IsModuleFileName(seenTemp))
                << "work is done under a hidden name the loader skips: " << seenTemp.toStdString();
            EXPECT_EQ(FolderEntries(folder), QStringList());
        }
        // Nothing is in the way of making it for real afterwards.
        EXPECT_NO_THROW(CreateModuleFile(path, c.kind, kTexts));
        EXPECT_EQ(FolderEntries(folder), QStringList{QString::fromLatin1(c.fileName)});
    }
#endif
}

TEST_F(ModuleFileTest, AFileAppearingUnderTheNameMeanwhileIsKept)
{
#ifndef QV_FAULT_INJECTION
    GTEST_SKIP() << "needs the fault seams (QV_FAULT_INJECTION)";
#else
    const QString path = Path("Words.dct.qvm");
    // The other file is written at "close", the last reported step, after any early test for an
    // existing name has passed. The move to the final name must therefore itself refuse to replace
    // a file; a check at the start would not be enough.
    const TFaultGuard fault(ModuleCreateFaultSeam(), [&](const QString& step) {
        if (step == u"close"_s)
            qvtest::WriteAll(path, "made by someone else");
    });
    const auto [cls, msg] = Raised([&] { CreateModuleFile(path, TModuleKind::Dictionary, kTexts); });
    EXPECT_EQ(cls, u"EModuleFormatError"_s);
    EXPECT_TRUE(msg.contains(u"exists"_s)) << msg.toStdString();
    EXPECT_EQ(qvtest::ReadAll(path), QByteArray("made by someone else"));
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList{u"Words.dct.qvm"_s});
#endif
}

TEST_F(ModuleFileTest, UnusableTargetsAreRefusedWithTheirName)
{
    // This ordinary file is used below as if it were a folder, which makes creation inside it
    // impossible. It also has to be the one entry left at the end, which shows that missing
    // folders are not created either.
    qvtest::WriteAll(Path("plain.txt"), "x");
    const struct {
        const char* what;
        QString path;
        TModuleKind kind;
    } cases[] = {
        {"missing folder", Path("no/such/folder/Notes.cmt.qvm"), TModuleKind::Commentary},
        {"folder is a file", Path("plain.txt/Notes.cmt.qvm"), TModuleKind::Commentary},
        {"no kind", Path("Notes.qvm"), TModuleKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [cls, msg] = Raised([&] { CreateModuleFile(c.path, c.kind, kTexts); });
        EXPECT_EQ(cls, u"EModuleFormatError"_s);
        EXPECT_TRUE(msg.contains(c.path)) << msg.toStdString();
    }
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList{u"plain.txt"_s});
}

TEST_F(ModuleFileTest, AReadOnlyFolderIsRefused)
{
    // Root may write regardless of permission bits, so creation would succeed and the test would
    // fail for no fault of the code.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const QString folder = Path("ro");
    ASSERT_TRUE(QDir().mkdir(folder));
    // Read and execute let the folder be listed and entered, but without write permission no entry
    // can be created in it, not even a temporary one.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const QString path = folder + u"/Notes.cmt.qvm"_s;
    const auto [cls, msg] = Raised([&] { CreateModuleFile(path, TModuleKind::Commentary, kTexts); });
    // Write permission comes back before the checks, so the temporary folder can be cleaned up
    // whatever their outcome.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(cls, u"EModuleFormatError"_s);
    EXPECT_TRUE(msg.contains(path)) << msg.toStdString();
    EXPECT_EQ(FolderEntries(folder), QStringList());
}

// ---- Config rows ----

TEST_F(ModuleFileTest, ConfigValuesRoundTripExactly)
{
    const QString path = Path("Words.dct.qvm");
    CreateModuleFile(path, TModuleKind::Dictionary, kTexts);
    TDb db(path);
    // Among these are a name that already has a row (title), new names, characters outside the
    // 16-bit range that take two QChars each, a value of 100000 characters, and SQL text both as
    // value and as name. The last case is an empty value, which must read back as a present but
    // empty row.
    const struct {
        QString name;
        QString value;
    } cases[] = {
        {u"title"_s, u"Strong's Hebrew"_s},
        {u"lang"_s, u"el"_s},
        {u"about"_s, u"Ἐν ἀρχῇ ἦν ὁ λόγος — בְּרֵאשִׁית — 太初有道 — 😀𝔘"_s},
        {u"description"_s, u"'); drop table config; --"_s},
        {u"author"_s, u"\" or \"1\"=\"1"_s},
        {u"keywords"_s, u"a=b=c"_s},
        {u"editorial.comments"_s, u"line 1\r\nline 2\ttab\\back"_s},
        {u"x'); delete from topics; --"_s, u"name that looks like SQL"_s},
        {u"subjects.font"_s, u"[hebrew]"_s},
        {u"preserve.fonts.list"_s, QString(100000, u'f')},
        {u"categories"_s, QString()},
    };
    // The writes are finished before the first read, so a write that disturbs another row would be
    // noticed.
    for (const auto& c : cases)
        WriteConfigValue(db, c.name, c.value);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ReadConfigValue(db, c.name), c.value);
        // A write must replace an existing row and not add a second one; title already had a row
        // from creation.
        EXPECT_EQ(Column(db, u"select count(*) from config where name = ?1"_s, {c.name}).value(0), u"1"_s);
    }
    // In a line the name ends at the first equals sign, so "keywords=a=b=c" still carries the
    // value "a=b=c".
    EXPECT_TRUE(ReadConfigLines(db).contains(u"keywords=a=b=c"_s));
    EXPECT_TRUE(ReadConfigLines(db).contains(u"categories="_s));
    EXPECT_EQ(Tables(db), kTopicTables) << "no value ran as SQL";
    EXPECT_EQ(CheckModuleSchema(db, path), TModuleKind::Dictionary);
}

TEST_F(ModuleFileTest, DuplicateRowsFromOtherToolsFirstWinsAndAWriteLeavesOne)
{
    const QString path = Path("Words.dct.qvm");
    CreateModuleFile(path, TModuleKind::Dictionary, kTexts);
    TDb db(path);
    // Nothing in the table forbids two rows of one name, so the readers have to cope with it: a
    // single read gives the first row, while ReadConfigLines returns both.
    sql_exec(db, u"insert into config(name, value) values ('r2l', '1'), ('r2l', '0')"_s);
    EXPECT_EQ(ReadConfigValue(db, u"r2l"_s), u"1"_s);
    const QStringList lines = ReadConfigLines(db);
    // The two lines must stand directly after each other. If both were absent, indexOf would give
    // -1 twice and the sum 0 would not match -1, so the check fails then as well.
    EXPECT_EQ(lines.indexOf(u"r2l=1"_s) + 1, lines.indexOf(u"r2l=0"_s)) << "every row read, in table order";

    // A tool may add an index on name; the first row still wins.
    sql_exec(db, u"create index tool_idx on config(name)"_s);
    sql_exec(db, u"insert into config(name, value) values ('r2l', '2')"_s);
    EXPECT_EQ(ReadConfigValue(db, u"r2l"_s), u"1"_s);

    // Three rows named r2l exist by now; one write must leave a single row with the new value. The
    // second write shows that the same holds when there is just one row to replace.
    WriteConfigValue(db, u"r2l"_s, u"0"_s);
    EXPECT_EQ(Column(db, u"select value from config where name = 'r2l'"_s), QStringList{u"0"_s});
    WriteConfigValue(db, u"r2l"_s, u"1"_s);
    EXPECT_EQ(Column(db, u"select value from config where name = 'r2l'"_s), QStringList{u"1"_s});

    DeleteConfigValue(db, u"r2l"_s);
    EXPECT_EQ(ReadConfigValue(db, u"r2l"_s), std::nullopt);
    EXPECT_EQ(ReadConfigValue(db, u"R2L"_s), std::nullopt) << "names are exact";
    // Deleting a name that has no row is not an error, so callers need not look first.
    EXPECT_NO_THROW(DeleteConfigValue(db, u"r2l"_s));
}

TEST_F(ModuleFileTest, AWriteJoinsTheCallersTransaction)
{
    const QString path = Path("Words.dct.qvm");
    CreateModuleFile(path, TModuleKind::Dictionary, kTexts);
    TDb db(path);
    // If the write committed by itself, the rollback would have nothing to undo and "Changed"
    // would remain. The read in between shows that the new value is visible on the same connection
    // before any commit.
    sql_begin(db);
    WriteConfigValue(db, u"title"_s, u"Changed"_s);
    EXPECT_EQ(ReadConfigValue(db, u"title"_s), u"Changed"_s);
    sql_rollback(db);
    EXPECT_EQ(ReadConfigValue(db, u"title"_s), kTexts.title);
}

TEST_F(ModuleFileTest, AFailedWriteRaisesAndClosesItsTransaction)
{
    // A database without a config table makes the write fail, here with no transaction of the
    // caller's open, so the write has to clean up any it started.
    TDb db(Path("other.db"));
    sql_exec(db, u"create table notes(x)"_s);
    const auto [cls, msg] = Raised([&] { WriteConfigValue(db, u"title"_s, u"x"_s); });
    EXPECT_EQ(cls, u"ESqlite3Exception"_s);
    EXPECT_TRUE(msg.contains(u"no such table: config"_s)) << msg.toStdString();
    // SQLite reports autocommit as nonzero when no transaction is open. The commit below tests the
    // same through the wrapper, which must refuse because it has no transaction on record either.
    EXPECT_NE(sqlite3_get_autocommit(db), 0) << "no transaction left open";
    EXPECT_EQ(Raised([&] { sql_commit(db); }).second,
              u"No active transaction found for the given database connection."_s);
    // Each lambda has a type of its own, so they are wrapped in std::function to stand in one
    // list. The readers must raise for a missing table and not return an empty result, which would
    // look like a module without rows.
    for (const auto& read : {std::function<void()>([&] { ReadConfigLines(db); }),
                             std::function<void()>([&] { ReadConfigValue(db, u"type"_s); }),
                             std::function<void()>([&] { ReadModuleKind(db); })})
        EXPECT_EQ(Raised(read).first, u"ESqlite3Exception"_s);
}

TEST_F(ModuleFileTest, KindIsReadFromTheTypeRowOnly)
{
    const QString path = Path("Words.dct.qvm");
    CreateModuleFile(path, TModuleKind::Dictionary, kTexts);
    TDb db(path);
    // The file is named and laid out as a dictionary throughout, yet the kind follows the type row
    // alone: "2" reads as Commentary without its tables being looked for. A missing row gives None
    // and raises nothing.
    const struct {
        const char* type;  // nullptr: no row
        TModuleKind kind;
    } cases[] = {{"2", TModuleKind::Commentary}, {"5", TModuleKind::ReadingPlan}, {"10", TModuleKind::None},
                 {"0", TModuleKind::None},       {nullptr, TModuleKind::None},    {"1", TModuleKind::Dictionary}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "no row");
        if (c.type)
            WriteConfigValue(db, u"type"_s, QString::fromLatin1(c.type));
        else
            DeleteConfigValue(db, u"type"_s);
        EXPECT_EQ(ReadModuleKind(db), c.kind);
    }
    // An integer written by another tool reads as its decimal text.
    DeleteConfigValue(db, u"type"_s);
    // The value column is declared as text, so SQLite itself turns the integer 3 into '3' when the
    // row is stored.
    sql_exec(db, u"insert into config(name, value) values ('type', 3)"_s);
    EXPECT_EQ(ReadModuleKind(db), TModuleKind::GeneralBook);
}

// ---- Files that are not modules ----

// A created module of the kind, with SQL run on it, as bytes.
QByteArray ModuleBytes(const QString& folder, TModuleKind kind, const QString& sql = QString())
{
    // CreateModuleFile refuses a name that exists, so a random number keeps repeated calls apart.
    // The name has no module ending, which creation accepts because the kind is passed in
    // separately.
    const QString path = folder + u"/.source"_s + QString::number(QRandomGenerator::global()->generate());
    CreateModuleFile(path, kind, kTexts);
    if (!sql.isEmpty()) {
        // The block ends the life of the connection before the file is read, so the bytes are
        // taken with no open database behind them. The file is then removed, as the calling test
        // expects an empty folder at its end.
        TDb db(path);
        sql_exec(db, sql);
    }
    const QByteArray bytes = qvtest::ReadAll(path);
    QFile::remove(path);
    return bytes;
}

QByteArray DatabaseBytes(const QString& folder, const QString& sql)
{
    // The fixed name can be used again because the file is removed below; a leftover would make
    // the next "create table" fail.
    const QString path = folder + u"/.plain.db"_s;
    {
        TDb db(path);
        sql_exec(db, sql);
    }
    const QByteArray bytes = qvtest::ReadAll(path);
    QFile::remove(path);
    return bytes;
}

TEST_F(ModuleFileTest, FilesThatAreNotModulesAreRefusedClearlyAndLeftUnchanged)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(20240131);
    QByteArray noise(8192, '\0');
    for (char& b : noise)
        b = char(random.bounded(256));
    const QByteArray module = ModuleBytes(FDir.path(), TModuleKind::Dictionary);
    // Makes sure the module is long enough for the damage below to hit something. The first 4096
    // bytes, with the database header, stay whole and the rest is overwritten, so the file still
    // looks like a database at its start.
    ASSERT_GT(module.size(), 8192);
    QByteArray damagedPages = module;
    for (qsizetype i = 4096; i < damagedPages.size(); ++i)
        damagedPages[i] = char(0xFF);

    // An empty file is a valid empty database to SQLite, so it fails for want of a config table
    // and not as a foreign format. The length 16 in the header case takes in the closing zero
    // byte, which belongs to SQLite's header string of 15 characters. The commentary case is a
    // dictionary with its type changed to 2, so bible_refs is looked for and not found.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"empty file", QByteArray(), "has no config table"},
        {"text file", QByteArray("[general]\ntitle=Not a database\n").repeated(20), "file is not a database"},
        {"random bytes", noise, "is not a book module"},
        {"database header and noise", QByteArray("SQLite format 3", 16) + noise, "is not a book module"},
        {"first half-page of a module", module.left(2048), "is not a book module"},
        {"module with its later pages overwritten", damagedPages, "is not a book module"},
        {"other database", DatabaseBytes(FDir.path(), u"create table notes(x); insert into notes values (1)"_s),
         "has no config table"},
        {"config is a view",
         DatabaseBytes(FDir.path(), u"create view config as select 'type' as name, '1' as value"_s),
         "has no config table"},
        {"config without type", ModuleBytes(FDir.path(), TModuleKind::Dictionary, u"delete from config where name = 'type'"_s),
         "has no type"},
        {"user-data type", ModuleBytes(FDir.path(), TModuleKind::Dictionary, u"update config set value = '10' where name = 'type'"_s),
         "type \"10\" names no book-module kind"},
        {"type zero", ModuleBytes(FDir.path(), TModuleKind::Dictionary, u"update config set value = '0' where name = 'type'"_s),
         "type \"0\" names no book-module kind"},
        {"dictionary without topics", ModuleBytes(FDir.path(), TModuleKind::Dictionary, u"drop table topics"_s),
         "the table \"topics\" of its kind is missing"},
        {"dictionary without content", ModuleBytes(FDir.path(), TModuleKind::Dictionary, u"drop table content"_s),
         "the table \"content\" of its kind is missing"},
        {"commentary typed file without bible_refs",
         ModuleBytes(FDir.path(), TModuleKind::Dictionary, u"update config set value = '2' where name = 'type'"_s),
         "the table \"bible_refs\" of its kind is missing"},
        {"plan without sessions", ModuleBytes(FDir.path(), TModuleKind::ReadingPlan, u"drop table sessions"_s),
         "the table \"sessions\" of its kind is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(u"Bad.dct.qvm"_s);
        // Each case uses the same path, so the file has to be removed at the end of each round;
        // the empty listing after the loop then also shows that the checks left no journal files.
        qvtest::WriteAll(path, c.bytes);
        const auto [cls, msg] = Raised([&] { CheckModuleFile(path); });
        EXPECT_EQ(cls, u"EModuleFormatError"_s) << msg.toStdString();
        EXPECT_TRUE(msg.contains(path)) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.says))) << msg.toStdString();
        EXPECT_EQ(qvtest::ReadAll(path), c.bytes) << "the check writes nothing";
        QFile::remove(path);
    }
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList());
}

TEST_F(ModuleFileTest, PathsThatAreNoFileAreRefusedAndNothingIsCreated)
{
    const QString missing = Path("Missing.cmt.qvm");
    // Not const, because std::tie assigns the second result to the same two names further down.
    auto [cls, msg] = Raised([&] { CheckModuleFile(missing); });
    EXPECT_EQ(cls, u"EModuleFormatError"_s);
    EXPECT_TRUE(msg.contains(missing) && msg.contains(u"does not exist"_s)) << msg.toStdString();
    // SQLite's ordinary way of opening creates a missing file, so a mere check could leave an
    // empty module behind.
    EXPECT_FALSE(QFile::exists(missing));

    // A folder can carry a module's name, so the name alone is not enough and the message has to
    // say that this is not a file.
    const QString folder = Path("Folder.cmt.qvm");
    ASSERT_TRUE(QDir().mkdir(folder));
    std::tie(cls, msg) = Raised([&] { CheckModuleFile(folder); });
    EXPECT_EQ(cls, u"EModuleFormatError"_s);
    EXPECT_TRUE(msg.contains(folder) && msg.contains(u"not a file"_s)) << msg.toStdString();
}

TEST_F(ModuleFileTest, SchemaCheckOnAnOpenConnectionNamesTheGivenPath)
{
    const QString path = Path("Notes.cmt.qvm");
    // SQLite reads a file on first use and not on opening, so the connection below can be made
    // although these bytes are no database; the error first shows up inside the schema check.
    qvtest::WriteAll(path, QByteArray(4096, 'x'));
    TDb db(path);
    // The path given differs from the real one on purpose: the message must use the argument, not
    // ask the connection for its file. SQLite's own reason has to be kept in it as well.
    const auto [cls, msg] = Raised([&] { CheckModuleSchema(db, u"/shown/Notes.cmt.qvm"_s); });
    EXPECT_EQ(cls, u"EModuleFormatError"_s);
    EXPECT_TRUE(msg.contains(u"/shown/Notes.cmt.qvm is not a book module"_s)) << msg.toStdString();
    EXPECT_TRUE(msg.contains(u"file is not a database"_s)) << msg.toStdString();
}

}  // namespace
