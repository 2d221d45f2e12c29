/*
 * Checks the subject word index of a module: which word forms a subject yields, how a text is
 * looked up, when the index is built or rebuilt, and the filter that lists matching topics. The
 * pure functions are driven from tables, while the rest run against real module files written to a
 * temporary directory for each test. A typical path creates a file, adds subjects by SQL, opens it
 * as a module, builds the index, then looks texts up or reads the index rows back. File content
 * must be in place before the module is opened wherever a test depends on what opening sees.
 */
#include "qvSubjectIndex.h"

#include "qvGlobals.h"
#include "qvModule.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using qvtest::ExecOnFile;

// One topics row to insert. The id also serves as rel_order, so the listing order follows the ids.
struct Subject {
    int id;
    QString subject;
};

// Subjects of the look-up fixture: accented, Greek with tonos, pointed
// Hebrew of two words, several words with punctuation, and near neighbours
// for the fuzzy step.
const QString kLogosTonos = u"λ\u03CCγος"_s;
// Renders like kLogosTonos but holds U+1F79 instead of U+03CC. The escapes keep the two apart,
// since an editor that normalises text would turn one into the other and empty the oxia cases of
// meaning.
const QString kLogosOxia = u"λ\u1F79γος"_s;
// The first word takes 5 code units, then a blank, then 7 more. The forms table cuts the words out
// with left(5) and mid(6) and derives priorities from these lengths, so a changed spelling changes
// both.
const QString kEretzKenaan = u"\u05D0\u05B6\u05E8\u05B6\u05E5 \u05DB\u05B0\u05E0\u05B7\u05E2\u05B7\u05DF"_s;
const QString kEretz = u"\u05D0\u05E8\u05E5"_s;              // without points
const QString kEretzQamats = u"\u05D0\u05B8\u05E8\u05B6\u05E5"_s;  // other points
const QString kKenaan = u"\u05DB\u05E0\u05E2\u05DF"_s;

// The ids are the expected results of the look-up tests. Abraham and Abraha sit side by side so
// that the stem search has two candidates to choose from; a new subject sharing a word or stem
// with these may change which id wins.
const std::vector<Subject> kSubjects = {
    {1, u"Aaron"_s},          {2, u"Jerusalem, City of"_s}, {3, kLogosTonos}, {4, kEretzKenaan},
    {5, u"\u00C9lie"_s},      {6, u"Abraham"_s},            {7, u"Abraha"_s},  {8, u"Psalm"_s},
    {9, u"\u0391\u03B3\u03AC\u03C0\u03B7"_s},  // Αγάπη
};

using FormMap = std::map<QString, qint64>;

// Turns the forms into a map so that the comparison ignores their order. A repeated word would
// vanish in a map, so a failed emplace is reported as a test failure and the first priority is
// kept.
FormMap ToMap(const QList<TSubjectWordForm>& forms)
{
    FormMap m;
    for (const auto& f : forms)
        EXPECT_TRUE(m.emplace(f.word, f.priority).second) << f.word.toStdString() << " offered twice";
    return m;
}

class SubjectIndexTest : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body, but TearDown still runs; resetting the empty
    // optional is then harmless.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(FDir.filePath(u"config.ini"_s));
        // Answers each prompt with IDOK at once, so that a test cannot hang waiting for a user.
        FPrompt.emplace(TPromptService{.ask = [](const TPromptRequest&) { return IDOK; }});
    }
    // Runs after the test body, whose local modules are already closed, and before FDir is
    // destroyed, so the ini object is released while its directory still exists.
    void TearDown() override
    {
        FPrompt.reset();
        iniFile.reset();
    }

    // Creates a module file under a fresh name and returns its path without opening it, which lets
    // a test alter tables or rows first. The counter keeps files apart when one test makes
    // several.
    QString NewFile(TModuleKind kind, const QList<std::pair<QString, QString>>& config = {})
    {
        const QString path = FDir.filePath(u"m%1.qvm"_s.arg(FCount++));
        // The ampersand in the title is deliberate: the caption test expects it doubled, the
        // database error test expects it single.
        qvtest::NewModuleFile(path, kind, u"Index & Test"_s, config);
        return path;
    }

    // Writes through a connection of its own, also while a module has the same file open, as in
    // the failed build test. SQLite admits one writer at a time, so that module must not be inside
    // a write transaction.
    static void AddSubjects(const QString& path, const std::vector<Subject>& rows)
    {
        sqlite3* db = sql_open(path);
        for (const Subject& r : rows)
            SQLExecBound(db, u"insert into topics(id, pid, subject, rel_order) values(?1, 0, ?2, ?1)"_s,
                         {r.id, r.subject});
        sqlite3_close(db);
    }

    // The fixture module, its index built.
    std::unique_ptr<TModule> IndexedModule(const QList<std::pair<QString, QString>>& config = {})
    {
        const QString path = NewFile(TModuleKind::Dictionary, config);
        AddSubjects(path, kSubjects);
        auto m = OpenModule(path);
        CreateSubjectWordIndex(*m);
        return m;
    }

    // Every index row as "id|word|priority", sorted.
    static QStringList IndexRows(sqlite3* db)
    {
        QStringList rows;
        TSQLStatement st(db, u"select id, word, priority from topics_wordindex order by id, word, priority"_s);
        while (st.Next())
            rows.append(u"%1|%2|%3"_s.arg(st.Int(0)).arg(st.Text(1)).arg(st.Int64(2)));
        return rows;
    }

    static QString StoredVersion(sqlite3* db)
    {
        return ReadConfigValue(db, u"search.topics.index.ver"_s).value_or(u"<none>"_s);
    }

    QTemporaryDir FDir;
    int FCount = 0;
    std::optional<TScopedPromptService> FPrompt;
};

// ---- Forms of a subject ----

struct FormsCase {
    const char* name;
    QString subject;
    // Base priority of the whole subject; lower is better. The other forms are scaled from it or
    // offset by it.
    int priority;
    // When true the first form keeps its case, and the lower-case spelling survives only as the
    // folded form at 500.
    bool caseSensitive;
    FormMap expected;
};

// The whole subject takes the base priority, its uncomposed spelling 100 times that and its folded
// form 500 times. A word takes the base plus the position that ends it: in "Jerusalem, City of"
// the comma is character 10, giving 11 with base 1 and 12 with base 2. The last word ends one past
// the text, so "of" gets 1 + 19 = 20. Folding a word multiplies its own priority, so the Hebrew
// words at 7 and 15 fold to 3500 and 7500.
TEST(SubjectWordForms, Table)
{
    const FormsCase cases[] = {
        // The other three forms equal the first and are dropped.
        {"single word", u"Aaron"_s, 1, false, {{u"aaron"_s, 1}}},
        {"blanks around", u"  Aaron \t"_s, 1, false, {{u"aaron"_s, 1}}},
        {"case kept", u"Aaron"_s, 1, true, {{u"Aaron"_s, 1}, {u"aaron"_s, 500}}},
        {"Strong's original word", u"Aaron"_s, 2, false, {{u"aaron"_s, 2}}},
        // Words rank by the 1-based position of the character that ends them.
        {"several words",
         u"Jerusalem, City of"_s,
         1,
         false,
         {{u"jerusalem, city of"_s, 1}, {u"jerusalem"_s, 11}, {u"city"_s, 17}, {u"of"_s, 20}}},
        {"several words, base 2",
         u"Jerusalem, City of"_s,
         2,
         false,
         {{u"jerusalem, city of"_s, 2}, {u"jerusalem"_s, 12}, {u"city"_s, 18}, {u"of"_s, 21}}},
        // Decomposed input: composed form first, as given at 100, folded at 500.
        {"decomposed accent",
         u"E\u0301lie"_s,
         1,
         false,
         {{u"\u00E9lie"_s, 1}, {u"e\u0301lie"_s, 100}, {u"elie"_s, 500}}},
        {"composed accent", u"\u00C9lie"_s, 1, false, {{u"\u00E9lie"_s, 1}, {u"elie"_s, 500}}},
        // Oxia becomes tonos in the first form; the folded form keeps final sigma.
        {"Greek with oxia",
         u"\u039B\u1F79\u03B3\u03BF\u03C2"_s,
         1,
         false,
         {{kLogosTonos, 1}, {kLogosOxia, 100}, {u"\u03BB\u03BF\u03B3\u03BF\u03C2"_s, 500}}},
        // Points are marks: they stay inside the words.
        {"pointed Hebrew, two words",
         kEretzKenaan,
         1,
         false,
         {{kEretzKenaan, 1},
          {u"\u05D0\u05E8\u05E5 \u05DB\u05E0\u05E2\u05DF"_s, 500},
          {kEretzKenaan.left(5), 7},
          {kEretz, 3500},
          {kEretzKenaan.mid(6), 15},
          {kKenaan, 7500}}},
        // A dotted word: its parts take h, the word itself h + 1000.
        {"dotted word",
         u"See Gen.1.1 now"_s,
         1,
         false,
         {{u"see gen.1.1 now"_s, 1},
          {u"see"_s, 5},
          {u"gen"_s, 13},
          {u"1"_s, 13},
          {u"gen.1.1"_s, 1013},
          {u"now"_s, 17}}},
        // One-character words and a word equal to the whole subject add nothing.
        {"short words", u"a b"_s, 1, false, {{u"a b"_s, 1}}},
        {"blank", u"   "_s, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToMap(SubjectWordForms(c.subject, c.priority, c.caseSensitive)), c.expected);
    }
}

// ---- Words of a look-up text ----

TEST(BreakInWords, Table)
{
    struct Case {
        const char* name;
        QString text;
        // Content of the list before the call. Words are appended to it, and these entries count
        // towards max: with one entry present and a limit of 2, just one word is added.
        QStringList before;
        int max;
        QStringList expected;
    };
    const Case cases[] = {
        {"punctuation ends words", u"In the beginning, God"_s, {}, 10, {u"in"_s, u"the"_s, u"beginning"_s, u"god"_s}},
        {"single letters dropped", u"a b c"_s, {}, 10, {}},
        {"dash joins, accents folded", u"Well-known x Caf\u00E9"_s, {}, 10, {u"well-known"_s, u"cafe"_s}},
        {"letters and digits", u"H1234 g5"_s, {}, 10, {u"h1234"_s, u"g5"_s}},
        {"stops at the limit", u"one two three"_s, {}, 2, {u"one"_s, u"two"_s}},
        {"counts what the list holds", u"one two"_s, {u"x"_s}, 2, {u"x"_s, u"one"_s}},
        {"full list untouched", u"one"_s, {u"x"_s}, 1, {u"x"_s}},
        {"pointed Hebrew", kEretzKenaan, {}, 10, {kEretz, kKenaan}},
        {"Greek", u"\u039B\u1F79\u03B3\u03BF\u03C2!"_s, {}, 10, {u"\u03BB\u03BF\u03B3\u03BF\u03C2"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy because BreakInWords changes the list in place and the table is const.
        QStringList list = c.before;
        BreakInWords(c.text, list, c.max);
        EXPECT_EQ(list, c.expected);
    }
}

// ---- Looking up ----

struct LookupCase {
    const char* name;
    QString text;
    // fuzzy and reorient are passed by reference and come back changed; the other three are plain
    // inputs. With exact01 set, a subject's own form at priority 1 matches, but a word such as
    // "city" at 17 or a folded form at 500 does not.
    bool fuzzy, reorient, normalize, removeDiacritics, exact01;
    // Topic id of the match, or 0 when nothing is found.
    int expectedId;
    // Values the two flags must hold after the call. fuzzyOut is true when the search got as far
    // as the fuzzy step, even if that found nothing. reorientOut stays true after a re-oriented
    // match or a plain miss, and goes false after a direct match or once folding is tried.
    bool fuzzyOut, reorientOut;
};

// The numbered groups follow the order in which the look-up tries its steps, from strict to loose,
// stopping at the first match. Abrahams shows the last one: it fits the stems of both Abraham and
// Abraha, and the longer word, id 6, wins. Aaron2 loses one character and finds Aaron; Psalm23
// finds nothing although Psalm is two characters shorter, while Psalmsx does reach it. A blank
// text returns 0 and leaves both flags as passed.
TEST_F(SubjectIndexTest, TopicExistsGrades)
{
    const auto m = IndexedModule();
    const LookupCase cases[] = {
        // 1. As given (trimmed, lower-cased).
        {"subject", u"Aaron"_s, true, true, true, true, false, 1, false, false},
        {"subject, other case and blanks", u"  AARON "_s, true, true, true, true, true, 1, false, false},
        {"word of a subject", u"city"_s, false, false, false, false, false, 2, false, false},
        {"word of a subject, whole subjects only", u"city"_s, false, true, false, false, true, 0, false, true},
        {"Hebrew without points", kEretz, false, false, false, false, false, 4, false, false},
        {"Hebrew second word", kKenaan, false, false, false, false, false, 4, false, false},
        {"accent folded form", u"elie"_s, false, false, false, false, false, 5, false, false},
        {"Greek lower case without accent", u"\u03B1\u03B3\u03B1\u03C0\u03B7"_s, false, false, false, false, false, 9,
         false, false},
        {"Greek as written", u"\u0391\u03B3\u03AC\u03C0\u03B7"_s, false, false, false, false, true, 9, false, false},
        // 2. Oxia re-oriented to tonos: the flag stays on.
        {"oxia re-oriented", kLogosOxia, true, true, false, false, true, 3, false, true},
        // 3. Composed (NFC maps oxia letters to tonos too).
        {"oxia composed", kLogosOxia, true, false, true, false, true, 3, false, false},
        {"decomposed accent composed", u"E\u0301lie"_s, false, false, true, false, true, 5, false, false},
        {"decomposed without composing", u"E\u0301lie"_s, false, false, false, false, false, 0, false, false},
        // 4. Folded: diacritics dropped; the flag goes off.
        {"other accent folded", u"\u00C8lie"_s, true, true, false, true, false, 5, false, false},
        {"other accent, whole subjects only", u"\u00C8lie"_s, false, true, false, true, true, 0, false, false},
        {"other Hebrew points folded", kEretzQamats, false, false, false, true, false, 4, false, false},
        {"only marks fold to nothing", u"\u0301\u0301"_s, true, false, false, true, false, 0, true, false},
        // 5. Words and stems: best priority, then the longest word.
        {"fuzzy stem", u"Abrahams"_s, true, false, false, false, false, 6, true, false},
        {"fuzzy after folding", u"\u00C1brahams"_s, true, false, false, true, false, 6, true, false},
        {"fuzzy one character off", u"Aaron2"_s, true, false, false, false, false, 1, true, false},
        {"fuzzy keeps a trailing digit", u"Psalm23"_s, true, false, false, false, false, 0, true, false},
        {"fuzzy two characters off", u"Psalmsx"_s, true, false, false, false, false, 8, true, false},
        {"fuzzy without words", u"a b"_s, true, false, false, true, false, 0, true, false},
        {"fuzzy off", u"Abrahams"_s, false, false, false, false, false, 0, false, false},
        {"blank", u"  "_s, true, true, true, true, false, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh variables for each case, since the call writes to them and the table must keep the
        // inputs.
        bool fuzzy = c.fuzzy, reorient = c.reorient;
        EXPECT_EQ(TopicExists(*m, c.text, fuzzy, reorient, c.normalize, c.removeDiacritics, c.exact01), c.expectedId);
        EXPECT_EQ(fuzzy, c.fuzzyOut);
        EXPECT_EQ(reorient, c.reorientOut);
    }
}

// With a case-sensitive index the look-up text is not lower-cased. Aaron is stored as "Aaron" at 1
// and "aaron" at 500, so "AARON" matches neither, and "aaron" matches only when exact01 is off.
TEST_F(SubjectIndexTest, CaseSensitiveIndexKeepsCase)
{
    const auto m = IndexedModule({{u"case.sensitive.word.index"_s, u"1"_s}});
    ASSERT_TRUE(m->CaseSensitiveWordIndex());
    const std::tuple<QString, bool, int> cases[] = {
        {u"Aaron"_s, true, 1},
        {u"aaron"_s, false, 1},  // the folded form, priority 500
        {u"aaron"_s, true, 0},
        {u"AARON"_s, false, 0},
    };
    for (const auto& [text, exact01, id] : cases) {
        SCOPED_TRACE(text.toStdString());
        bool fuzzy = false, reorient = false;
        EXPECT_EQ(TopicExists(*m, text, fuzzy, reorient, false, false, exact01), id);
    }
}

TEST_F(SubjectIndexTest, DatabaseErrorNamesTheModule)
{
    const auto m = IndexedModule();
    // Dropping the table after the build makes the next look-up fail inside SQLite, which shows
    // that the error text gains the module title while keeping SQLite's own message.
    sql_exec(m->Db(), u"drop table topics_wordindex"_s);
    bool fuzzy = false, reorient = false;
    try {
        TopicExists(*m, u"Aaron"_s, fuzzy, reorient, false, false, false);
        FAIL() << "no error";
    } catch (const ESqlite3Exception& e) {
        EXPECT_TRUE(e.Message().endsWith(u" - module: Index & Test"_s)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"topics_wordindex"_s));
    }
}

TEST_F(SubjectIndexTest, AddedSubjectIsFound)
{
    const auto m = IndexedModule();
    // No topics row 42 is inserted, so the hit comes from the index rows. The last argument is the
    // base priority; it must be 1 here because the look-up below sets exact01.
    AddToSubjectWordIndex(*m, 42, u"Melchizedek"_s, 1);
    bool fuzzy = false, reorient = false;
    EXPECT_EQ(TopicExists(*m, u"Melchizedek"_s, fuzzy, reorient, false, false, true), 42);
}

// ---- Building ----

TEST_F(SubjectIndexTest, WhenToBuild)
{
    struct Case {
        const char* name;
        TModuleKind kind;
        QList<std::pair<QString, QString>> config;
        bool dropTable;
        // should is whether a build is due now; allowed is whether a rebuild may be done at all.
        // They differ for a current index and for a commentary, where a build is permitted but not
        // due.
        bool should, allowed;
    };
    const auto ver = [](const char* v) { return std::pair{u"search.topics.index.ver"_s, QString::fromLatin1(v)}; };
    const std::pair<QString, QString> nd4{u"id"_s, u"nd4"_s};
    const std::pair<QString, QString> noAuto{u"search.topics.no.autobuild"_s, u"1"_s};
    // For ordinary modules a missing, unreadable or lower version than 8 makes a build due, as
    // does a missing table even at version 8. Files with the id nd4 follow their own rule: 3
    // blocks the build, no version leaves it allowed but not due, and 4 makes it due.
    const Case cases[] = {
        {"new file, no version", TModuleKind::Dictionary, {}, false, true, true},
        {"version 7", TModuleKind::Dictionary, {ver("7")}, false, true, true},
        {"version 8", TModuleKind::Dictionary, {ver("8")}, false, false, true},
        {"version 9", TModuleKind::GeneralBook, {ver("9")}, false, false, true},
        {"version not a number", TModuleKind::Media, {ver("x")}, false, true, true},
        {"table missing", TModuleKind::Dictionary, {ver("8")}, true, true, true},
        {"no automatic build", TModuleKind::Dictionary, {ver("7"), noAuto}, false, false, false},
        {"nd4 at 3", TModuleKind::Dictionary, {nd4, ver("3")}, false, false, false},
        {"nd4 without version", TModuleKind::Dictionary, {nd4}, false, false, true},
        {"nd4 at 4", TModuleKind::Dictionary, {nd4, ver("4")}, false, true, true},
        {"commentary", TModuleKind::Commentary, {}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile(c.kind, c.config);
        // Done before opening, so the module meets the file without the table from the start.
        if (c.dropTable)
            ExecOnFile(path, u"drop table topics_wordindex"_s);
        const auto m = OpenModule(path);
        EXPECT_EQ(ShouldCreateSubjectWordIndex(*m), c.should);
        EXPECT_EQ(GetAllowedRebuildSubjectWordIndex(*m), c.allowed);
    }
}

TEST_F(SubjectIndexTest, OldVersionIsRebuilt)
{
    // Version 7 makes the index count as outdated. The row for topic 9, which has no subject, must
    // be gone afterwards, proving that the rebuild replaces the old rows instead of adding to
    // them.
    const QString path = NewFile(TModuleKind::Dictionary, {{u"search.topics.index.ver"_s, u"7"_s}});
    AddSubjects(path, {{1, u"Aaron"_s}, {2, u"Jerusalem, City of"_s}});
    ExecOnFile(path, u"insert into topics_wordindex(id, word, priority) values(?1, ?2, ?3)"_s, {9, u"stale"_s, 1});
    {
        const auto m = OpenModule(path);
        ASSERT_TRUE(ShouldCreateSubjectWordIndex(*m));
        QStringList shown;
        int ended = 0;
        // The first callback receives the caption, the second marks the end of the build. The
        // caption doubles the ampersand of the title, so that a label shows it as a character and
        // not as a shortcut mark.
        CreateSubjectWordIndex(*m, {[&](const QString& t) { shown.append(t); }, [&] { ++ended; }});
        EXPECT_EQ(shown, QStringList{u"Building the subject word index of Index && Test..."_s});
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(IndexRows(m->Db()), (QStringList{u"1|aaron|1"_s, u"2|city|17"_s, u"2|jerusalem|11"_s,
                                                   u"2|jerusalem, city of|1"_s, u"2|of|20"_s}));
        EXPECT_EQ(StoredVersion(m->Db()), u"8"_s);
        // The open module must see the new version too, otherwise ShouldCreateSubjectWordIndex
        // could go on asking for a build until the file is reopened.
        EXPECT_EQ(m->GetAttribute(u"search.topics.index.ver"_s), u"8"_s);
        EXPECT_TRUE(sql_object_exists(m->Db(), u"idx_topics_wordindex_word"_s));
        EXPECT_FALSE(ShouldCreateSubjectWordIndex(*m));
        EXPECT_EQ(m->TransactionLevel(), 0);
    }
    // The first module is closed by the end of the block above, so this one has to take the
    // version from the file.
    const auto reopened = OpenModule(path);
    EXPECT_FALSE(ShouldCreateSubjectWordIndex(*reopened));
}

TEST_F(SubjectIndexTest, HiddenTopicsAreNeverIndexed)
{
    // Hidden topics are set to be shown, yet the index must still leave them out. Topic 2 is
    // flagged hidden; topic 1 has no flag row and topic 3 has the value 0, and both count as
    // visible.
    const QString path = NewFile(TModuleKind::GeneralBook, {{u"show.hidden.topics"_s, u"1"_s}});
    AddSubjects(path, {{1, u"Shown"_s}, {2, u"Hidden"_s}, {3, u"Zero"_s}});
    ExecOnFile(path, u"create table topics_flags(id integer primary key, hidden integer)"_s);
    ExecOnFile(path, u"insert into topics_flags(id, hidden) values(?1, ?2)"_s, {2, 1});
    ExecOnFile(path, u"insert into topics_flags(id, hidden) values(?1, ?2)"_s, {3, 0});
    const auto m = OpenModule(path);
    ASSERT_TRUE(m->HasHiddenTopics());
    CreateSubjectWordIndex(*m);
    EXPECT_EQ(IndexRows(m->Db()), (QStringList{u"1|shown|1"_s, u"3|zero|1"_s}));
}

TEST_F(SubjectIndexTest, StrongsOriginalWordsRankSecond)
{
    // The subject itself is indexed with base 1 and the original word with base 2. The oxia
    // spelling therefore gives 2 for the tonos form, 2 * 100 = 200 as written and 2 * 500 = 1000
    // folded.
    const QString path = NewFile(TModuleKind::Dictionary, {{u"strong"_s, u"1"_s}});
    ExecOnFile(path, u"alter table topics add column strong_orig_word text"_s);
    ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order, strong_orig_word) values(?1, 0, ?2, 1, ?3)"_s,
               {1, u"G3056"_s, kLogosOxia});
    const auto m = OpenModule(path);
    CreateSubjectWordIndex(*m);
    // Rows in the index's (binary) word order.
    EXPECT_EQ(IndexRows(m->Db()), (QStringList{u"1|g3056|1"_s, u"1|\u03BB\u03BF\u03B3\u03BF\u03C2|1000"_s,
                                               u"1|"_s + kLogosTonos + u"|2"_s, u"1|"_s + kLogosOxia + u"|200"_s}));
}

// A failure anywhere inside the build leaves the index, its SQL index and
// the version exactly as they were; the build succeeds once the fault is gone.
TEST_F(SubjectIndexTest, FailedBuildLeavesOldIndex)
{
#ifndef QV_FAULT_INJECTION
    GTEST_SKIP() << "needs the fault seams (QV_FAULT_INJECTION)";
#else
    // The value at which the injected hook throws. Since each round expects the exception, the
    // build has to call the seam with 1, with 2 and with -1.
    for (const int failAt : {1, 2, -1}) {
        SCOPED_TRACE(failAt);
        const QString path = NewFile(TModuleKind::Dictionary);
        AddSubjects(path, {{1, u"Aaron"_s}, {2, u"Abel"_s}});
        const auto m = OpenModule(path);
        CreateSubjectWordIndex(*m);
        const QStringList before = IndexRows(m->Db());
        ASSERT_EQ(before, (QStringList{u"1|aaron|1"_s, u"2|abel|1"_s}));

        // A third subject and a version set back to 7 make a half-done build visible: a cain row
        // or version 8 after the failure would mean that part of the work was kept.
        AddSubjects(path, {{3, u"Cain"_s}});
        WriteConfigValue(m->Db(), u"search.topics.index.ver"_s, u"7"_s);
        {
            // The guard lives only in this block, so the build after it runs without the fault.
            const TFaultGuard fault(SubjectIndexFaultSeam(), [failAt](int done) {
                if (done == failAt)
                    throw std::runtime_error("injected");
            });
            int ended = 0;
            EXPECT_THROW(CreateSubjectWordIndex(*m, {{}, [&] { ++ended; }}), std::runtime_error);
            // The end callback must run on failure too, or a progress display opened by the caller
            // would stay up.
            EXPECT_EQ(ended, 1);
            // Level 0 shows that the failed build left no transaction open, which the next build
            // on the same module depends on.
            EXPECT_EQ(m->TransactionLevel(), 0);
            EXPECT_EQ(IndexRows(m->Db()), before);
            EXPECT_EQ(StoredVersion(m->Db()), u"7"_s);
            EXPECT_TRUE(sql_object_exists(m->Db(), u"idx_topics_wordindex_word"_s));
        }

        CreateSubjectWordIndex(*m);
        EXPECT_EQ(IndexRows(m->Db()), (QStringList{u"1|aaron|1"_s, u"2|abel|1"_s, u"3|cain|1"_s}));
        EXPECT_EQ(StoredVersion(m->Db()), u"8"_s);
    }
#endif
}

TEST(SubjectIndexBuildCaption, Title)
{
    EXPECT_EQ(SubjectIndexBuildCaption(u"Easton"_s), u"Building the subject word index of Easton..."_s);
    EXPECT_EQ(SubjectIndexBuildCaption(u"A & B"_s), u"Building the subject word index of A && B..."_s);
    // A title of 300 characters is cut to 255 and marked with three dots; the caption's own three
    // follow, hence six in a row.
    const QString longTitle = QString(300, u'x');
    EXPECT_EQ(SubjectIndexBuildCaption(longTitle),
              u"Building the subject word index of "_s + QString(255, u'x') + u"......"_s);
}

// ---- Incremental filter ----

TEST_F(SubjectIndexTest, FilterListsPrefixThenInlineMatches)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddSubjects(path, {{1, u"Abel"_s},
                       {2, u"Babel"_s},
                       {3, u"Cain"_s},
                       {4, u"\u00C1bner"_s},
                       {5, u"Jacob"_s},
                       {6, u"Abraham"_s}});
    const auto m = OpenModule(path);
    m->LoadTopics(false, ats1);  // the letter nodes never match
    // The header is an ordinary list entry with id 0, so it cannot stand for a topic. It appears
    // only when inline matches follow it.
    const QString header = u"- inline matches -"_s;
    struct Case {
        QString search;
        QList<TTopicMatch> expected;
    };
    const Case cases[] = {
        {u"AB"_s,
         {{u"Abel"_s, 1}, {u"\u00C1bner"_s, 4}, {u"Abraham"_s, 6}, {header, 0}, {u"Babel"_s, 2}}},
        {u"bel"_s, {{header, 0}, {u"Abel"_s, 1}, {u"Babel"_s, 2}}},
        {u"ca"_s, {{u"Cain"_s, 3}}},
        {u"zz"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        QList<TTopicMatch> list;
        LoadTopics_Match(*m, c.search, list);
        EXPECT_EQ(list, c.expected);
    }
}

TEST_F(SubjectIndexTest, FilterCutsLongLists)
{
    // Each case loads up to three runs of topics in this order, because the scan goes through
    // topics in sequence and what it has collected depends on where it stops.
    struct Case {
        const char* name;
        int inlineFirst;  // inline matches loaded before the prefix matches
        int prefix;
        int inlineAfter;
        int expectedPrefix;
        int expectedInline;  // -1: no header
        bool dots;
    };
    // The scan stops once 201 prefix matches are found, so inline matches placed after them are
    // not reached, while the 3 placed before are still listed. Otherwise the two groups together
    // are cut at 202: 150 prefix matches leave room for 52 inline ones, followed by a "..." entry.
    // The header and the dots do not count towards the 202.
    const Case cases[] = {
        {"prefix matches stop the scan", 0, 250, 5, 201, -1, false},
        {"inline matches found before the stop", 3, 250, 5, 201, 3, false},
        {"inline matches fill up to 202", 0, 150, 100, 150, 52, true},
        {"all fit", 0, 10, 10, 10, 10, false},
    };
    const QString header = u"- inline matches -"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Subject> rows;
        int id = 0;
        // Braced initialisers are evaluated left to right, so ++id has taken effect when arg(id)
        // reads it and the number in the text equals the topic id. The two loops below rely on the
        // same rule.
        for (int i = 0; i < c.inlineFirst; ++i)
            rows.push_back({++id, u"My item %1"_s.arg(id)});
        for (int i = 0; i < c.prefix; ++i)
            rows.push_back({++id, u"Item %1"_s.arg(id)});
        for (int i = 0; i < c.inlineAfter; ++i)
            rows.push_back({++id, u"My item %1"_s.arg(id)});
        const QString path = NewFile(TModuleKind::Dictionary);
        AddSubjects(path, rows);
        const auto m = OpenModule(path);
        m->LoadTopics(false, atsNone);
        QList<TTopicMatch> list;
        LoadTopics_Match(*m, u"item"_s, list);

        // Walks the list once with a single index: prefix matches, then the header and its inline
        // matches, then the dots. Each stage begins where the last one stopped, so an entry out of
        // order ends the walk early.
        qsizetype i = 0;
        int prefix = 0;
        while (i < list.size() && list[i].subject.startsWith(u"Item"_s)) {
            ++prefix;
            ++i;
        }
        EXPECT_EQ(prefix, c.expectedPrefix);
        // Stays at -1 without a header, which keeps "no header" distinct from a header with
        // nothing under it.
        int inlineCount = -1;
        if (i < list.size() && list[i].subject == header) {
            EXPECT_EQ(list[i].id, 0);
            inlineCount = 0;
            for (++i; i < list.size() && list[i].subject.startsWith(u"My item"_s); ++i)
                ++inlineCount;
        }
        EXPECT_EQ(inlineCount, c.expectedInline);
        const bool dots = i < list.size() && list[i].subject == u"..."_s && list[i].id == 0;
        EXPECT_EQ(dots, c.dots);
        // The walk must have used up the whole list; anything left over is an entry in the wrong
        // place or after the dots.
        EXPECT_EQ(i + (dots ? 1 : 0), list.size());
    }
}

}  // namespace
