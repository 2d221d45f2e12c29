/*
 * The tests write small module files into a temporary directory with plain SQL, open them and
 * check the topic tree, navigation, subjects, deletion and devotion dates that come back. A
 * typical test calls NewFile, fills the file with AddTopics, AddRefs or ExecOnFile, then calls
 * OpenModule and LoadTopics, so the rows have to be written before the load that is checked. The
 * fixture replaces process-wide state, namely the default locale, the settings file, the prompt
 * service and the book aliases, and puts it back or clears it afterwards. A few tests need no file
 * and call the formatting functions or TTopicList directly.
 */
#include "qvTopics.h"

#include "qvGlobals.h"
#include "qvModule.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using qvtest::ExecOnFile;

// One row for the topics table. The rows of a test may stand in any order, because the load sorts
// by relOrder and not by insertion.
struct TopicRow {
    int id;
    // 0 puts the topic at the top level; otherwise this is the id of its parent, which need not
    // exist in the file.
    int pid;
    const char* subject;
    int relOrder;
};

// One row for the bible_refs table. A zero narrows nothing: ci 0 is an entry for a whole book, fvi
// 0 for a whole chapter and tvi 0 for a single verse, so {14, 1, 2, 4, 6} is Gen 2:4-6.
struct RefRow {
    int id;
    int bi, ci, fvi, tvi;
};

// gtest builds a new fixture object for each test, so the directory, the file counter and the
// recorded messages start empty every time.
class TopicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, which could not write its module
        // files without the directory.
        ASSERT_TRUE(FDir.isValid());
        // Expected devotion subjects contain literal month names such as "January", so the default
        // locale must not come from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        iniFile = std::make_unique<TqVMemIniFileEx>(FDir.filePath(u"config.ini"_s));
        TPromptService reader;
        // Answers every prompt with IDOK without showing anything and keeps the text, so that a
        // test can count warnings and look into them.
        reader.ask = [this](const TPromptRequest& r) {
            FMessages.append(r.text);
            return IDOK;
        };
        FPrompt.emplace(std::move(reader));
        // Books are numbered from 1, which is why FSavedNames has BOOK_COUNT + 1 entries and
        // leaves slot 0 unused.
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            FSavedNames[b] = gc_Books[b].aliases[3].name;
            gc_Books[b].aliases[3].name = u"B%1"_s.arg(b);
        }
        // Books 1 and 43 get readable names because the commentary tests spell out subjects such
        // as "Gen 1:1" and "Jn 3:16"; the others stay "B2", "B3" and so on.
        gc_Books[1].aliases[3].name = u"Gen"_s;
        gc_Books[43].aliases[3].name = u"Jn"_s;
    }
    void TearDown() override
    {
        // The book table is global, so without this the short test names would leak into later
        // tests of the same process.
        for (int b = 1; b <= BOOK_COUNT; ++b)
            gc_Books[b].aliases[3].name = FSavedNames[b];
        // The prompt callback holds a pointer to this fixture, so the service has to go while the
        // fixture still exists.
        FPrompt.reset();
        iniFile.reset();
        QLocale::setDefault(QLocale::system());
    }

    // Creates an empty module and returns its path. The counter gives m0.qvm, m1.qvm and so on,
    // which lets one test use several files, and the title given here is the one
    // InvalidIdsWarnOnce looks for in the warning.
    QString NewFile(TModuleKind kind, const QList<std::pair<QString, QString>>& config = {})
    {
        const QString path = FDir.filePath(u"m%1.qvm"_s.arg(FCount++));
        qvtest::NewModuleFile(path, kind, u"Topics Test"_s, config);
        return path;
    }

    // Writes through a connection of its own and closes it before returning, so a module opened
    // afterwards finds the rows already stored. Values are bound, not pasted into the SQL, so a
    // subject may contain quotes.
    static void AddTopics(const QString& path, const std::vector<TopicRow>& rows)
    {
        sqlite3* db = sql_open(path);
        for (const TopicRow& r : rows) {
            SQLExecBound(db, u"insert into topics(id, pid, subject, rel_order) values(?1, ?2, ?3, ?4)"_s,
                         {r.id, r.pid, QString::fromUtf8(r.subject), r.relOrder});
            // Every topic gets non-null content, because GetAllTopicIDs leaves out a topic whose
            // content is NULL. Tests that need other content insert it themselves.
            SQLExecBound(db, u"insert into content(topic_id, data) values(?1, ?2)"_s,
                         {r.id, u"{\\rtf1 topic}"_s});
        }
        sqlite3_close(db);
    }

    // Writes only the references. A commentary test that needs content has to add those rows
    // itself.
    static void AddRefs(const QString& path, const std::vector<RefRow>& rows)
    {
        sqlite3* db = sql_open(path);
        for (const RefRow& r : rows)
            SQLExecBound(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?1, ?2, ?3, ?4, ?5)"_s,
                         {r.id, r.bi, r.ci, r.fvi, r.tvi});
        sqlite3_close(db);
    }

    // The tree as "id(child,child(...))" from the root, children in order.
    static QString Shape(const TModule& m, int id = 0)
    {
        QStringList parts;
        // The root is asked for as id 0, which no loaded topic has.
        for (int i = 0; i < m.GetChildCount(id); ++i) {
            const int child = m.GetChildTopicId(id, i);
            QString s = QString::number(child);
            // The recursion must depend on this call and not on GetChildCount: in a flat list
            // GetChildCount answers the size of the whole list for any id, so recursing on the
            // count would never end.
            if (m.GetTopicHasChildren(child))
                s += u'(' + Shape(m, child) + u')';
            parts.append(s);
        }
        return parts.join(u',');
    }

    QTemporaryDir FDir;
    // Texts of all prompts so far; its size is the number of warnings raised during the test.
    QStringList FMessages;
    // Optional so that the service can be installed in SetUp and removed in TearDown at a chosen
    // moment.
    std::optional<TScopedPromptService> FPrompt;
    int FCount = 0;
    QString FSavedNames[BOOK_COUNT + 1];
};

// A small stored tree: 1(2(4),3), 5, with rel_order deciding the order.
const std::vector<TopicRow> kTree = {
    {1, 0, "One", 10}, {3, 1, "Three", 30}, {2, 1, "Two", 20}, {4, 2, "Four", 40}, {5, 0, "Five", 50},
};

// ---- General modules ----

TEST_F(TopicsTest, FlatDictionaryWalksLoadOrder)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    // rel_order 3, 1, 2 for the ids 7, 2, 9 gives the load order 2, 9, 7, which differs from both
    // insertion order and id order.
    AddTopics(path, {{7, 0, "Seven", 3}, {2, 0, "Two", 1}, {9, 0, "Nine", 2}});
    const auto m = OpenModule(path);
    m->LoadTopics(true, atsNone);
    EXPECT_EQ(m->AlphaTree(), atsNone);
    EXPECT_FALSE(m->GetHasToc());
    EXPECT_FALSE(m->HasMultipleLevels());
    EXPECT_EQ(m->GetChildCount(0), 3);
    EXPECT_EQ(m->GetChildCount(9), 3);  // no tree: every count is the list's
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), (QList<int>{2, 9, 7}));
    EXPECT_FALSE(m->GetTopicHasChildren(2));
    // Each entry is id, next and previous. 0 means there is no neighbour, which is also the answer
    // for 42, an id that is not loaded.
    const std::tuple<int, int, int> walk[] = {{2, 9, 0}, {9, 7, 2}, {7, 0, 9}, {42, 0, 0}};
    for (const auto& [id, next, prev] : walk) {
        EXPECT_EQ(m->GetNextTopicID(id, true), next) << id;
        EXPECT_EQ(m->GetPrevTopicID(id, true), prev) << id;
    }
    // Index 3 is one past the last of three topics. An index outside the list answers 0 instead of
    // failing.
    EXPECT_EQ(m->GetChildTopicId(0, 3), 0);
    EXPECT_EQ(m->GetChildTopicId(0, -1), 0);
    EXPECT_EQ(m->GetFirstTopic(), 2);
}

TEST_F(TopicsTest, OneParentIdMakesTheTreeInternal)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    // The single non-zero pid of topic 2 is enough to switch the style. The load asks for atsNone
    // and gets atsInternal, so callers have to read AlphaTree afterwards and not rely on what they
    // requested.
    AddTopics(path, {{1, 0, "Top", 1}, {2, 1, "Child", 2}});
    const auto m = OpenModule(path);
    m->LoadTopics(false, atsNone);
    EXPECT_EQ(m->AlphaTree(), atsInternal);
    EXPECT_TRUE(m->HasMultipleLevels());
    EXPECT_EQ(Shape(*m), u"1(2)"_s);
}

TEST_F(TopicsTest, GeneralBookIsAlwaysInternal)
{
    const QString path = NewFile(TModuleKind::GeneralBook);
    // Both topics are at the top level, which shows that the style and HasMultipleLevels are
    // separate answers: the tree is internal although it has one level.
    AddTopics(path, {{1, 0, "A", 1}, {2, 0, "B", 2}});
    const auto m = OpenModule(path);
    m->LoadTopics(false, atsNone);
    EXPECT_EQ(m->AlphaTree(), atsInternal);
    EXPECT_FALSE(m->HasMultipleLevels());
    EXPECT_EQ(Shape(*m), u"1,2"_s);
}

TEST_F(TopicsTest, InternalTreeNavigation)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddTopics(path, kTree);
    const auto m = OpenModule(path);
    m->LoadTopics(true, atsNone);
    ASSERT_EQ(Shape(*m), u"1(2(4),3),5"_s);
    // The tree is walked depth first, so 4, the child of 2, comes before 3 even though its
    // rel_order of 40 is higher than the 30 of topic 3.
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), (QList<int>{1, 2, 4, 3, 5}));
    struct Case {
        int id;
        bool checkChildren;
        int next, prev;
    };
    // With checkChildren, next goes to the first child, then to the next sibling, then climbs: 4
    // has neither child nor sibling, so its parent 2 supplies 3. Previous goes to the last
    // descendant of the sibling before, as from 3 to 4, or else to the parent, as from 2 to 1.
    const Case cases[] = {
        {1, true, 2, 0}, {2, true, 4, 1}, {4, true, 3, 2}, {3, true, 5, 4}, {5, true, 0, 3},
        // Without CheckChildren next skips the children; previous is the last
        // descendant of the topic itself.
        {1, false, 5, 3}, {2, false, 3, 4}, {4, false, 3, 4}, {3, false, 5, 3}, {5, false, 0, 5},
        {99, true, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->GetNextTopicID(c.id, c.checkChildren), c.next) << c.id << " " << c.checkChildren;
        EXPECT_EQ(m->GetPrevTopicID(c.id, c.checkChildren), c.prev) << c.id << " " << c.checkChildren;
    }
    // Each entry is id, number of children and parent. Id 0 is the root with the topics 1 and 5
    // below it.
    const std::tuple<int, int, int> counts[] = {{0, 2, 0}, {1, 2, 0}, {2, 1, 1}, {4, 0, 2}, {99, 0, 0}};
    for (const auto& [id, children, parent] : counts) {
        EXPECT_EQ(m->GetChildCount(id), children) << id;
        EXPECT_EQ(m->GetTopicParent(id), parent) << id;
    }
    EXPECT_EQ(m->GetChildTopicId(99, 1), 5);  // a parent that is not loaded answers as the root
}

TEST_F(TopicsTest, OrphansAndLoopsStayOutOfTheTree)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    // Only topic 1 can be reached from the root. Topic 3 has a stored parent but hangs below the
    // orphan 2, and 7 hangs below the loop of 4 and 5.
    AddTopics(path, {
                        {1, 0, "Top", 1},
                        {2, 77, "Orphan", 2},   // parent not in the file
                        {3, 2, "Under orphan", 3},
                        {4, 5, "Loop a", 4},    // 4 -> 5 -> 4
                        {5, 4, "Loop b", 5},
                        {6, 6, "Own parent", 6},
                        {7, 4, "Under loop", 7},
                    });
    const auto m = OpenModule(path);
    m->LoadTopics(false, atsNone);
    EXPECT_EQ(Shape(*m), u"1"_s);
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), QList<int>{1});
    // Every walk ends.
    for (int id = 1; id <= 7; ++id) {
        // The results are ignored because returning at all is the point: climbing from 4 to 5 and
        // back to 4 without a guard would hang the test.
        for (bool check : {true, false}) {
            m->GetNextTopicID(id, check);
            m->GetPrevTopicID(id, check);
        }
    }
    EXPECT_EQ(m->GetNextTopicID(2, true), 3);   // the orphan keeps its own children
    EXPECT_EQ(m->GetNextTopicID(3, true), 0);
    EXPECT_EQ(m->GetPrevTopicID(3, true), 2);
    EXPECT_EQ(m->GetPrevTopicID(2, true), 0);   // not its missing parent
    EXPECT_EQ(m->GetNextTopicID(6, true), 0);
    EXPECT_EQ(m->GetChildCount(6), 0);
    EXPECT_EQ(m->GetTopicParent(6), 6);         // the stored pid is still answered
}

TEST_F(TopicsTest, LetterGroups)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    // Abraham is loaded after Babel, so its group cannot be built from neighbouring rows alone; it
    // still has to join Abel and abide.
    AddTopics(path, {{1, 0, "Abel", 1}, {2, 0, "abide", 2}, {3, 0, "Babel", 3}, {4, 0, "Abraham", 4}});
    const auto m = OpenModule(path);
    m->LoadTopics(true, ats1);
    EXPECT_EQ(m->AlphaTree(), ats1);
    // Group nodes get negative ids counted down from -1, which keeps them apart from the positive
    // ids of stored topics.
    EXPECT_EQ(Shape(*m), u"-1(1,2,4),-2(3)"_s);
    EXPECT_EQ(m->GetTopicSubject(-1), u"A"_s);
    EXPECT_EQ(m->GetTopicSubject(-2), u"B"_s);
    EXPECT_TRUE(m->IsMemoryNodeOnly(-1));
    EXPECT_FALSE(m->IsMemoryNodeOnly(1));
    // An id that is not loaded counts as memory only as well, so a true answer does not prove that
    // a group node with that id exists.
    EXPECT_TRUE(m->IsMemoryNodeOnly(77));
    EXPECT_EQ(m->GetTopicParent(2), -1);
    // Group nodes are stops in the walk like topics: after 4, the last one under "A", comes the
    // node -2 and only then Babel.
    EXPECT_EQ(m->GetNextTopicID(4, true), -2);
    EXPECT_EQ(m->GetPrevTopicID(3, true), -2);
    EXPECT_EQ(m->GetPrevTopicID(-2, true), 4);

    // At two letters "Ab" and "ab" are still one group: the order ignores case.
    m->SetAlphaTree(ats2);
    EXPECT_EQ(m->AlphaTree(), ats2);
    EXPECT_EQ(Shape(*m), u"-1(1,2,4),-2(3)"_s);
    // The group takes its spelling from its first topic, here Abel, so it reads "Ab" although
    // abide belongs to it too.
    EXPECT_EQ(m->GetTopicSubject(-1), u"Ab"_s);
    m->SetAlphaTree(ats3);
    // Three letters split the first group into Abe, abi and Abr. The groups are in alphabetical
    // order, so Abraham now comes before Babel.
    EXPECT_EQ(Shape(*m), u"-1(1),-2(2),-3(4),-4(3)"_s);
    QStringList subjects;
    for (int i = 0; i < m->GetChildCount(0); ++i)
        subjects.append(m->GetTopicSubject(m->GetChildTopicId(0, i)));
    EXPECT_EQ(subjects, (QStringList{u"Abe"_s, u"abi"_s, u"Abr"_s, u"Bab"_s}));
    // Back to the flat list: the groups are gone and every pid is the file's.
    m->SetAlphaTree(atsNone);
    // Four group nodes existed a moment ago. If they stayed in the list the count would be 8 and
    // they would show up as topics.
    EXPECT_EQ(m->Topics().Topics().Count(), 4);
    EXPECT_EQ(m->GetTopicParent(1), 0);
    EXPECT_EQ(m->GetChildCount(0), 4);
    // The stored tree style is not a grouping request.
    m->SetAlphaTree(atsInternal);
    EXPECT_EQ(m->AlphaTree(), atsNone);
}

TEST_F(TopicsTest, GroupingAStoredTreeListsEachTopicOnce)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddTopics(path, kTree);
    const auto m = OpenModule(path);
    m->LoadTopics(false, ats1);
    EXPECT_EQ(m->AlphaTree(), ats1);
    // The groups F, O and T are sorted by letter, but topics inside a group keep load order: Four
    // (40) precedes Five (50), and Two (20) precedes Three (30). The stored parents are ignored,
    // so 4 stands under F and not under 2.
    EXPECT_EQ(Shape(*m), u"-1(4,5),-2(1),-3(2,3)"_s);
    // Five topics and three group nodes; the list includes the nodes.
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree().size(), 8);
}

TEST_F(TopicsTest, InvalidIdsWarnOnce)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    // 0 is the id of the root and negative ids belong to group nodes, so stored topics with such
    // ids would collide with them and are left out of the load.
    ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order) values (0, 0, 'zero', 1), (-1, 0, 'minus one', 2), "
                     u"(-5, 0, 'minus five', 3), (4, 0, 'four', 4)"_s);
    const auto m = OpenModule(path);
    m->LoadTopics(true, atsNone);
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), QList<int>{4});
    // Several invalid rows lead to one prompt, not one for each row.
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].contains(u"Topics Test"_s)) << FMessages[0].toStdString();
    EXPECT_TRUE(FMessages[0].contains(u" 0"_s)) << FMessages[0].toStdString();
    // Loading the same module again drops the rows again but does not repeat the warning.
    m->LoadTopics(true, atsNone);
    EXPECT_EQ(FMessages.size(), 1);

    // Only a negative id other than -1: dropped without a word.
    const QString quiet = NewFile(TModuleKind::Dictionary);
    ExecOnFile(quiet, u"insert into topics(id, pid, subject, rel_order) values (-7, 0, 'x', 1)"_s);
    const auto q = OpenModule(quiet);
    q->LoadTopics(false, atsNone);
    // With its only row dropped the module has no topics, and it then does not count as loaded
    // although LoadTopics has run.
    EXPECT_FALSE(q->GetTopicLoaded());
    EXPECT_EQ(FMessages.size(), 1);
}

TEST_F(TopicsTest, HiddenTopics)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddTopics(path, {{1, 0, "Shown", 1}, {2, 0, "Hidden", 2}, {3, 0, "Not hidden", 3}});
    ExecOnFile(path, u"create table topics_flags(id integer, hidden integer)"_s);
    // The three topics cover the three cases: 2 is flagged hidden, 3 has a flag row with 0, and 1
    // has no flag row, which counts as shown.
    ExecOnFile(path, u"insert into topics_flags(id, hidden) values (2, 1), (3, 0)"_s);
    const auto m = OpenModule(path);
    EXPECT_TRUE(m->HasHiddenTopics());
    m->LoadTopics(true, atsNone);
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), (QList<int>{1, 3}));
    EXPECT_TRUE(m->IsTopicHidden(2));
    EXPECT_FALSE(m->IsTopicHidden(3));
    EXPECT_FALSE(m->IsTopicHidden(1));
    ASSERT_TRUE(m->SetShowHiddenTopics(true));
    // No further LoadTopics call is needed; the list already holds topic 2 when
    // SetShowHiddenTopics has returned true.
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), (QList<int>{1, 2, 3}));
}

TEST_F(TopicsTest, SubjectsAndContent)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    // A subject that is a known resource key is replaced by its text, so topic 2 reads
    // "Indexing...". Topic 3 looks like a key but has no text, and the stored string is kept.
    AddTopics(path, {{1, 0, "Plain", 1}, {2, 0, "rc_bookview_indexing", 2}, {3, 0, "rc_no_such_key_at_all", 3}});
    ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order, content_type) values (4, 0, 'Pic', 4, 'png')"_s);
    // Four bytes of binary data, which is the size GetTopicSize has to report for topic 4.
    ExecOnFile(path, u"insert into content(topic_id, data) values (4, x'89504e47')"_s);
    ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order) values (5, 0, 'Empty', 5)"_s);
    // Topic 5 has a content row without data. It counts in GetTopicsCount and is the last id, but
    // TopicHasContent is false and GetAllTopicIDs omits it.
    ExecOnFile(path, u"insert into content(topic_id, data) values (5, NULL)"_s);
    const auto m = OpenModule(path);

    // The unloaded round has to come first, because the second one loads the topics. Subjects must
    // be the same whether they are read from the file or from memory.
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        if (loaded)
            m->LoadTopics(true, atsNone);
        EXPECT_EQ(m->GetTopicSubject(1), u"Plain"_s);
        EXPECT_EQ(m->GetTopicSubject(2), u"Indexing..."_s);
        EXPECT_EQ(m->GetTopicSubject(3), u"rc_no_such_key_at_all"_s);
        EXPECT_EQ(m->GetTopicSubject(42), QString());
    }
    EXPECT_TRUE(m->TopicIdExists(4));
    EXPECT_FALSE(m->TopicIdExists(42));
    EXPECT_TRUE(m->TopicHasContent(4));
    EXPECT_FALSE(m->TopicHasContent(5));
    EXPECT_FALSE(m->TopicHasContent(42));
    EXPECT_EQ(m->GetTopicSize(4), 4);
    EXPECT_EQ(m->GetTopicSize(42), 0);
    EXPECT_EQ(m->GetTopicsCount(), 5);
    EXPECT_EQ(m->GetFirstTopicID(), 1);
    EXPECT_EQ(m->GetLastTopicID(), 5);
    EXPECT_EQ(m->GetAllTopicIDs(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(m->GetAllTopicIDs(u"png"_s), QList<int>{4});
    EXPECT_EQ(m->GetAllTopicIDs(u"rtf"_s), (QList<int>{1, 2, 3}));  // no own type: the module's
    // The quotes are part of the value that is compared, so no type matches. Read as SQL, the
    // condition would be true for every row.
    EXPECT_EQ(m->GetAllTopicIDs(u"x' or '1'='1"_s), QList<int>{});
}

TEST_F(TopicsTest, DuplicateJoinRowsLoadATopicOnce)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddTopics(path, {{1, 0, "One", 1}, {2, 0, "Two", 2}});
    ExecOnFile(path, u"create table devotion(topic_id integer, monthOfYear integer, dayOfMonth integer, morningOrEvening integer)"_s);
    // Two devotion rows for topic 1 make a join return it twice. The list can hold an id only
    // once, so the second row must not become a second topic.
    ExecOnFile(path, u"insert into devotion values (1, 1, 2, NULL), (1, 3, 4, NULL)"_s);
    const auto m = OpenModule(path);
    m->LoadTopics(true, atsNone);
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), (QList<int>{1, 2}));
}

// ---- Deletion ----

TEST_F(TopicsTest, DeleteEntryRemovesEveryRowOfTheTopic)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddTopics(path, {{1, 0, "One", 1}, {2, 0, "Two", 2}});
    ExecOnFile(path, u"insert into topics_wordindex(id, word, priority) values (1, 'one', 0), (2, 'two', 0)"_s);
    ExecOnFile(path, u"insert into content_search(topic_id, data) values (1, 'one'), (2, 'two')"_s);
    ExecOnFile(path, u"insert into bible_link_search(topic_id, data) values (1, ''), (2, '')"_s);
    ExecOnFile(path, u"create table topics_flags(id integer, hidden integer)"_s);
    // This row belongs to topic 1, the one deleted below. The expected count of 1 for topics_flags
    // means that DeleteEntry leaves it in place.
    ExecOnFile(path, u"insert into topics_flags values (1, 0)"_s);
    const auto m = OpenModule(path);
    m->LoadTopics(true, atsNone);
    ASSERT_TRUE(m->DeleteEntry(1));
    // Each entry is a query and the count it must give. The last one shows that topic 1 is the row
    // that went, which the plain counts cannot tell.
    const std::pair<const char*, int> left[] = {
        {"select count(*) from topics", 1},         {"select count(*) from content", 1},
        {"select count(*) from topics_wordindex", 1}, {"select count(*) from content_search", 1},
        {"select count(*) from bible_link_search", 1}, {"select count(*) from topics_flags", 1},
        {"select count(*) from topics where id=1", 0},
    };
    for (const auto& [sql, n] : left) {
        TSQLStatement st(m->Db(), QString::fromLatin1(sql));
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Int(0), n) << sql;
    }
    EXPECT_EQ(m->GetTopicSubject(1), u"One"_s);  // the loaded topics wait for the caller's reload
    EXPECT_TRUE(m->DeleteEntry(42));              // nothing to delete is no failure
}

TEST_F(TopicsTest, FailedDeletionDeletesNothing)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    AddTopics(path, {{1, 0, "One", 1}});
    ExecOnFile(path, u"insert into topics_wordindex(id, word, priority) values (1, 'one', 0)"_s);
    // The last statement of the deletion fails.
    ExecOnFile(path, u"create trigger keep_words before delete on topics_wordindex begin select raise(abort, 'no'); end"_s);
    const auto m = OpenModule(path);
    // The trigger aborts the delete on topics_wordindex, and the failure of that one statement has
    // to reach the caller as false.
    EXPECT_FALSE(m->DeleteEntry(1));
    // The earlier deletes have to be undone, so both tables still hold their row for topic 1.
    for (const char* sql : {"select count(*) from topics", "select count(*) from content"}) {
        TSQLStatement st(m->Db(), QString::fromLatin1(sql));
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.Int(0), 1) << sql;
    }
    // Autocommit being on means that no transaction is left open. Otherwise later statements on
    // this connection would silently join the failed one.
    EXPECT_EQ(sqlite3_get_autocommit(m->Db()), 1);
}

TEST_F(TopicsTest, DeleteEntryInCommentary)
{
    const QString path = NewFile(TModuleKind::Commentary);
    // Topics of a commentary are its bible_refs rows; this test never writes to the topics table,
    // and the existence checks and the count below still work.
    AddRefs(path, {{1, 1, 1, 1, 0}, {2, 1, 1, 2, 0}});
    ExecOnFile(path, u"insert into content(topic_id, data) values (1, 'a'), (2, 'b')"_s);
    const auto m = OpenModule(path);
    ASSERT_TRUE(m->DeleteEntry(1));
    EXPECT_FALSE(m->TopicIdExists(1));
    EXPECT_TRUE(m->TopicIdExists(2));
    EXPECT_EQ(m->GetTopicsCount(), 1);
}

// ---- Commentaries ----

TEST_F(TopicsTest, CommentarySubjects)
{
    // The expected texts contain the separator between chapter and verse, so it is set explicitly.
    CH_VS_SEP = u":"_s;
    // The trailing spaces belong to the result: none after a book, one after a chapter, two after
    // a verse. An end verse equal to the first, as in 16 to 16, is written as a single verse.
    // Books 70 and 0 have no name to show and appear as numbers.
    const std::tuple<int, int, int, int, const char*> cases[] = {
        {1, 0, 0, 0, "Gen"},        {1, 3, 0, 0, "Gen 3 "},          {43, 3, 16, 0, "Jn 3:16  "},
        {43, 3, 16, 16, "Jn 3:16  "}, {43, 3, 16, 18, "Jn 3:16-18  "}, {70, 1, 2, 0, "70 1:2  "},
        {0, 1, 0, 0, "0 1 "},
    };
    for (const auto& [bi, ci, fvi, tvi, expected] : cases)
        EXPECT_EQ(CommentarySubject(bi, ci, fvi, tvi), QString::fromLatin1(expected));
}

TEST_F(TopicsTest, CommentaryTrees)
{
    const QString path = NewFile(TModuleKind::Commentary);
    AddRefs(path, {
                      {10, 1, 1, 1, 0},   // Gen 1:1
                      {11, 1, 1, 2, 0},   // Gen 1:2
                      {12, 1, 1, 2, 0},   // Gen 1:2 again
                      {13, 1, 2, 0, 0},   // Gen 2
                      {14, 1, 2, 4, 6},   // Gen 2:4-6
                      {15, 43, 0, 0, 0},  // John
                      {16, 43, 3, 16, 0}, // John 3:16
                  });
    const auto m = OpenModule(path);
    // 11 and 12 cover the same verse; which of them is read first is up to
    // the database, and only that one is in the two trees.
    m->LoadTopics(true, atsNone);
    const QList<int> flat = m->GetAllTopicIDsWithCurrentAlphaTree();
    ASSERT_EQ(flat.size(), 7);
    // The topic that comes first in the flat list is the one the trees keep, so the expected
    // shapes are built from it.
    const int kept = flat.indexOf(11) < flat.indexOf(12) ? 11 : 12;
    // The number in a node id is its place in the list. The Gen node is at 0 (-300000), its
    // chapter 1 at 1 (-400001), then 10, the kept topic, 13, 14 and 15 take 2 to 6, so the chapter
    // node for John 3 is at 7 (-400007). Gen 2 and John need no node because 13 and 15 are real
    // entries for them.
    const QString verseTree = u"-300000(-400001(10,%1),13(14)),15(-400007(16))"_s.arg(kept);
    struct Case {
        TAlphaTreeStyle asked, built;
        QString shape;
    };
    // The flat list holds both topics for Gen 1:2; 23 - kept is the other one, since 11 + 12 = 23.
    // ats1 uses only real entries as parents, while ats2 adds nodes for missing books and
    // chapters. Commentaries have no third style, so ats3 and atsInternal load as ats2.
    const Case cases[] = {
        {atsNone, atsNone, u"10,%1,%2,13,14,15,16"_s.arg(kept).arg(23 - kept)},
        {ats1, ats1, u"10,%1,13(14),15(16)"_s.arg(kept)},
        {ats2, ats2, verseTree},
        {ats3, ats2, verseTree},
        {atsInternal, ats2, verseTree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.asked));
        m->LoadTopics(true, c.asked);
        EXPECT_EQ(m->AlphaTree(), c.built);
        EXPECT_EQ(Shape(*m), c.shape);
    }

    m->LoadTopics(true, ats2);
    // These pointers lead into the loaded list, so they are read only before SetAlphaTree rebuilds
    // it further down.
    const TTopic* book = m->Topics().Find(-300000);
    const TTopic* chapter = m->Topics().Find(-400001);
    const TTopic* first = m->Topics().Find(10);
    ASSERT_TRUE(book && chapter && first);
    EXPECT_EQ(book->order, 0);
    EXPECT_EQ(chapter->order, 1);
    EXPECT_EQ(first->order, 2);
    EXPECT_EQ(book->subject, u"Gen"_s);
    EXPECT_EQ(chapter->subject, u"Gen 1 "_s);
    EXPECT_TRUE(book->MemOnly && chapter->MemOnly);
    EXPECT_EQ(chapter->pid, -300000);
    EXPECT_EQ(first->pid, -400001);
    EXPECT_EQ(m->GetTopicSubject(14), u"Gen 2:4-6  "_s);
    // The topic keeps its whole reference and not just the subject made from it: 6 is the end
    // verse of Gen 2:4-6.
    EXPECT_EQ(first->bcvr.fbi(), 1);
    EXPECT_EQ(m->Topics().Find(14)->bcvr.tvi(), 6);

    // Commentaries read in load order whatever the tree.
    EXPECT_EQ(m->GetNextTopicID(-300000, true), -400001);
    EXPECT_EQ(m->GetNextTopicID(kept, true), 13);
    // Topic 13 has the child 14, which is what the stored tree of a dictionary would answer
    // without checkChildren. Here the topic before it in load order is expected.
    EXPECT_EQ(m->GetPrevTopicID(13, false), kept);

    // Switching style rebuilds; the same style again changes nothing.
    m->SetAlphaTree(ats1);
    EXPECT_EQ(Shape(*m), u"10,%1,13(14),15(16)"_s.arg(kept));
    m->SetAlphaTree(ats3);
    // SetAlphaTree ignores ats3 for a commentary and keeps the current tree, unlike LoadTopics,
    // which turns the same request into ats2.
    EXPECT_EQ(m->AlphaTree(), ats1);
    m->SetAlphaTree(atsNone);
    // Both topics for Gen 1:2 are back, so the one left out of the trees was not lost.
    EXPECT_EQ(m->GetChildCount(0), 7);
}

TEST_F(TopicsTest, CommentaryEntryTreeFallsBackToRoot)
{
    const QString path = NewFile(TModuleKind::Commentary);
    AddRefs(path, {{1, 1, 1, 1, 0}, {2, 1, 2, 0, 0}, {3, 1, 3, 1, 0}, {4, 2, 0, 0, 0}, {5, 2, 4, 0, 0}, {6, 2, 5, 1, 0}});
    const auto m = OpenModule(path);
    m->LoadTopics(false, ats1);
    // 1:1 has no chapter or book node; 3:1 not its chapter, so the root.
    EXPECT_EQ(Shape(*m), u"1,2,3,4(5,6)"_s);
    // Topic 6 is 5:1 of book 2. There is no entry for chapter 5, and topic 5 is chapter 4, so the
    // book entry 4 becomes the parent.
    EXPECT_EQ(m->GetTopicParent(6), 4);
}

TEST_F(TopicsTest, CommentaryInvalidIdsAndHidden)
{
    const QString path = NewFile(TModuleKind::Commentary);
    ExecOnFile(path, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values (0, 1, 1, 1, 0), (1, 1, 1, 2, 0), "
                     u"(2, 1, 1, 3, 0)"_s);
    ExecOnFile(path, u"create table topics_flags(id integer, hidden integer)"_s);
    ExecOnFile(path, u"insert into topics_flags values (2, 1)"_s);
    const auto m = OpenModule(path);
    // All three styles have to filter in the same way: 0 is an invalid id, 2 is hidden, and 1 must
    // survive.
    for (TAlphaTreeStyle style : {atsNone, ats1, ats2}) {
        m->LoadTopics(true, style);
        EXPECT_FALSE(m->Topics().Topics().Contains(0));
        EXPECT_FALSE(m->Topics().Topics().Contains(2));
        EXPECT_TRUE(m->Topics().Topics().Contains(1));
    }
    // One warning for three loads of the same module.
    EXPECT_EQ(FMessages.size(), 1);
}

TEST_F(TopicsTest, CommentaryIndexIsAddedWhenMissing)
{
    const QString path = NewFile(TModuleKind::Commentary);
    ExecOnFile(path, u"drop index idx_bible_refs"_s);
    AddRefs(path, {{1, 1, 1, 1, 0}});
    const auto m = OpenModule(path);
    m->LoadTopics(true, ats1);
    // The load itself creates the index, so LoadTopics can write to a module file that lacks it.
    EXPECT_TRUE(sql_object_exists(m->Db(), u"idx_bible_refs"_s));
    EXPECT_EQ(m->GetAllTopicIDsWithCurrentAlphaTree(), QList<int>{1});
}

TEST_F(TopicsTest, CommentarySubjectWithoutLoading)
{
    const QString path = NewFile(TModuleKind::Commentary);
    AddRefs(path, {{1, 43, 3, 16, 18}, {2, 1, 1, 1, 0}});
    const auto m = OpenModule(path);
    EXPECT_EQ(m->GetTopicSubject(1), GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(43, 3, 16), _BCV(43, 3, 18)), 3));
    // This path gives no trailing spaces, unlike the subjects of loaded commentary topics.
    EXPECT_EQ(m->GetTopicSubject(2), u"Gen 1:1"_s);
    // An unknown id in a commentary gets this placeholder, whereas a dictionary answers with an
    // empty string.
    EXPECT_EQ(m->GetTopicSubject(9), u"- - -"_s);
}

// ---- Devotions ----

class DevotionTest : public TopicsTest {
protected:
    // A module with devotion records; config rows as given.
    std::unique_ptr<TModule> Devotional(const QList<std::pair<QString, QString>>& config, bool dynaColumn = false)
    {
        const QString path = NewFile(TModuleKind::Dictionary, config);
        // Topic 4 gets no devotion row below, 5 has a day that February never has, and 6 has a day
        // that only some months have.
        AddTopics(path, {{1, 0, "Jan 5 morning", 1}, {2, 0, "Day 5 evening", 2}, {3, 0, "Day 5 any", 3},
                         {4, 0, "No date", 4}, {5, 0, "Feb 30", 5}, {6, 0, "Day 31 only", 6}});
        ExecOnFile(path, u"create table devotion(topic_id integer, monthOfYear integer, dayOfMonth integer, morningOrEvening integer)"_s);
        // A NULL month means every month. The last column is 1 for morning, 0 for evening and NULL
        // for any time of day.
        ExecOnFile(path, u"insert into devotion values (1, 1, 5, 1), (2, NULL, 5, 0), (3, NULL, 5, NULL), "
                         u"(5, 2, 30, NULL), (6, NULL, 31, NULL)"_s);
        // dev_dyna_subject gives a single topic its own date format, here topic 1 only, so the
        // other topics show that the default still applies to them.
        if (dynaColumn) {
            ExecOnFile(path, u"create table topics_flags(id integer, hidden integer, dev_dyna_subject text)"_s);
            ExecOnFile(path, u"insert into topics_flags values (1, 0, 'dd.MM')"_s);
        }
        return OpenModule(path);
    }
};

TEST_F(DevotionTest, Subjects)
{
    // A default-constructed QLocale is the one set in SetUp. Taking names and AM/PM texts from it
    // keeps the expectations independent of their exact spelling in Qt.
    const QLocale loc;
    const QString jan = loc.monthName(1, QLocale::ShortFormat);
    const QString feb = loc.monthName(2, QLocale::ShortFormat);
    const QString am = loc.amText(), pm = loc.pmText();
    struct Case {
        QList<std::pair<QString, QString>> config;
        bool dyna;
        QStringList subjects;  // of topics 1, 2, 3, 5, 6
    };
    // Without a format the subject shows just the parts a record has, and 30 February is drawn
    // back to 29. With a format, missing parts are filled in: topic 6 has only the day 31 and
    // becomes January 31 with the evening text. %s inserts the stored subject and %% gives one
    // percent sign. ampm and AMPM set the case of the locale's text, but a configured text such as
    // "Eve" stays as written.
    const Case cases[] = {
        {{}, false, {u"5 "_s + jan + u' ' + am, u"5 "_s + pm, u"5"_s, u"29 "_s + feb, u"31"_s}},
        {{{u"devotion.time.am"_s, u"morning"_s}, {u"devotion.time.pm"_s, u"evening"_s}},
         false,
         {u"5 "_s + jan + u" morning"_s, u"5 evening"_s, u"5"_s, u"29 "_s + feb, u"31"_s}},
        {{{u"devotion.subject.format"_s, u"MMMM d ampm: %s"_s}},
         false,
         {u"January 5 "_s + am.toLower() + u": Jan 5 morning"_s, u"January 5 "_s + pm.toLower() + u": Day 5 evening"_s,
          u"January 5 "_s + pm.toLower() + u": Day 5 any"_s, u"February 29 "_s + pm.toLower() + u": Feb 30"_s,
          u"January 31 "_s + pm.toLower() + u": Day 31 only"_s}},
        {{{u"devotion.subject.format"_s, u"d AMPM %% %s"_s}, {u"devotion.time.pm"_s, u"Eve"_s}},
         false,
         {u"5 "_s + am.toUpper() + u" % Jan 5 morning"_s, u"5 Eve % Day 5 evening"_s, u"5 Eve % Day 5 any"_s,
          u"29 Eve % Feb 30"_s, u"31 Eve % Day 31 only"_s}},
        {{}, true, {u"05.01"_s, u"5 "_s + pm, u"5"_s, u"29 "_s + feb, u"31"_s}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // The settings are stored in the module file, so every case needs a file of its own.
        const auto m = Devotional(c.config, c.dyna);
        m->LoadTopics(true, atsNone);
        QStringList subjects;
        for (int id : {1, 2, 3, 5, 6})
            subjects.append(m->GetTopicSubject(id));
        EXPECT_EQ(subjects, c.subjects);
        // Without a devotion record the stored subject is used, whatever format is configured.
        EXPECT_EQ(m->GetTopicSubject(4), u"No date"_s);
    }
}

TEST_F(DevotionTest, SubjectKeepsItsOwnText)
{
    TTopicDevRec dev;
    dev.DayOfMonth = 5;
    dev.MorningOrEvening = tsYes;
    const TDevotionSubjectFormat fmt = MakeDevotionSubjectFormat(u"d ampm %s"_s, u"am"_s, u"pm"_s);
    // The stored subject is inserted after the picture has been worked out. Otherwise the "am" in
    // "Campmeeting" or the final "d" could be taken for picture letters and replaced.
    EXPECT_EQ(DevotionalSubject(dev, u"Campmeeting 100%d"_s, QString(), fmt), u"5 am Campmeeting 100%d"_s);
}

TEST_F(DevotionTest, DefaultPictures)
{
    // A part goes into the picture only when it is in range: months 0 and 13 and days 0 and 32 are
    // dropped, month 12 is kept, and tsNA leaves out ampm. With nothing usable the picture is
    // empty.
    const std::tuple<int, int, TTriState, const char*> cases[] = {
        {1, 5, tsYes, "d MMM ampm"}, {0, 5, tsYes, "d ampm"}, {0, 5, tsNA, "d"},
        {13, 0, tsNo, "ampm"},       {12, 32, tsNA, "MMM"},   {0, 0, tsNA, ""},
    };
    for (const auto& [month, day, moe, expected] : cases) {
        TTopicDevRec dev;
        dev.MonthOfYear = month;
        dev.DayOfMonth = day;
        dev.MorningOrEvening = moe;
        EXPECT_EQ(DefaultDevotionPicture(dev), QString::fromLatin1(expected)) << month << " " << day;
    }
}

TEST_F(DevotionTest, Dates)
{
    const auto m = Devotional({});
    m->LoadTopics(true, atsNone);
    const QList<QDateTime> dates = m->GetDevotionalDates();
    // Counts by day and ignores the time, so morning and evening entries of one day add up. The
    // dates lie in 2012, a leap year, so 29 February would be a possible day.
    const auto count = [&](int month, int day) {
        return std::count_if(dates.begin(), dates.end(),
                             [&](const QDateTime& d) { return d.date() == QDate(2012, month, day); });
    };
    // Topic 1 on 5 January (morning), topics 2 and 3 on the 5th of every
    // month, topic 6 on every 31st that exists; 30 February on no day.
    EXPECT_EQ(dates.size(), 1 + 12 + 12 + 7);
    EXPECT_EQ(count(1, 5), 3);
    EXPECT_EQ(count(6, 5), 2);
    // The subject of topic 5 shows 29 February, but the date list does not move it there; an
    // impossible date yields no entry.
    EXPECT_EQ(count(2, 29), 0);
    EXPECT_EQ(count(3, 31), 1);
    EXPECT_EQ(count(4, 30), 0);
    // The time carries the half of the day: 00:00 for morning here and 12:00 for evening in the
    // next check.
    EXPECT_TRUE(dates.contains(QDateTime(QDate(2012, 1, 5), QTime(0, 0))));
    EXPECT_TRUE(dates.contains(QDateTime(QDate(2012, 7, 5), QTime(12, 0))));
}

TEST_F(DevotionTest, TopicForDate)
{
    struct Case {
        QDate date;
        bool strict, morning;
        int loaded;      // answer with the topics loaded
        int fromFile;    // and read from the file
        TTriState moeLoaded, moeFile;
    };
    // A topic for the requested half of the day wins over one for any time: on 5 January the
    // morning gives 1 and the evening 2, never 3. On 5 March no morning topic exists, so 3 is
    // taken and moe reports tsNA. The year plays no part, and strict does not change the answer on
    // 5 January.
    const Case cases[] = {
        // 5 January: 1 (morning), 2 (evening, any month), 3 (any time).
        {QDate(2024, 1, 5), false, true, 1, 1, tsYes, tsYes},
        {QDate(2024, 1, 5), true, true, 1, 1, tsYes, tsYes},
        {QDate(2024, 1, 5), false, false, 2, 2, tsNo, tsNo},
        {QDate(2024, 1, 5), true, false, 2, 2, tsNo, tsNo},
        // 5 March: 2 (evening) and 3 (any time).
        {QDate(2024, 3, 5), true, true, 3, 3, tsNA, tsNA},
        {QDate(2024, 3, 5), false, false, 2, 2, tsNo, tsNo},
        {QDate(2024, 3, 31), false, true, 6, 6, tsNA, tsNA},
        {QDate(2024, 3, 6), false, true, 0, 0, tsNA, tsNA},
    };
    const auto m = Devotional({});
    // Unloaded first, since LoadTopics cannot be taken back within the loop.
    for (bool loaded : {false, true}) {
        if (loaded)
            m->LoadTopics(true, atsNone);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + (c.strict ? " strict" : "")
                         + (c.morning ? " morning" : " evening") + (loaded ? " loaded" : " file"));
            // Reset for each case, so a value left over from the previous call cannot pass for an
            // answer.
            TTriState moe = tsNA;
            EXPECT_EQ(m->GetTopicIDForDevotionalDate(c.date, c.strict, moe, c.morning), loaded ? c.loaded : c.fromFile);
            EXPECT_EQ(moe, loaded ? c.moeLoaded : c.moeFile);
        }
    }
    // Without records there is no devotional topic at all.
    const QString plain = NewFile(TModuleKind::Dictionary);
    AddTopics(plain, {{1, 0, "x", 1}});
    TTriState moe = tsNA;
    EXPECT_EQ(OpenModule(plain)->GetTopicIDForDevotionalDate(QDate(2024, 1, 5), false, moe, true), 0);
}

TEST_F(DevotionTest, EmptyDevotionTableHasNoRecords)
{
    const QString path = NewFile(TModuleKind::Dictionary);
    ExecOnFile(path, u"create table devotion(topic_id integer, monthOfYear integer, dayOfMonth integer, morningOrEvening integer)"_s);
    const auto m = OpenModule(path);
    // HasDevotion is about the table and GetHasDevotionRecs about its rows, so an empty table
    // makes the two differ.
    EXPECT_TRUE(m->HasDevotion());
    EXPECT_FALSE(m->GetHasDevotionRecs());
}

// ---- The list ----

TEST(TopicList, KeepsListAndHashInStep)
{
    TTopicList list;
    for (int id : {5, 3, 9, 1}) {
        auto t = std::make_unique<TTopic>();
        t->id = id;
        // The two marked topics stand on either side of 9, so removing them later has to move the
        // index of 9.
        t->MemOnly = id == 3 || id == 1;
        ASSERT_NE(list.Add(std::move(t)), nullptr);
    }
    auto dup = std::make_unique<TTopic>();
    dup->id = 9;
    // A second topic with the id 9 is refused with a null pointer, and the list stays as it was.
    EXPECT_EQ(list.Add(std::move(dup)), nullptr);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexOf(9), 2);
    list.Delete(0);
    EXPECT_EQ(list.Find(5), nullptr);
    // Removing the first entry moves 9 from index 2 to 1; an index remembered from before the
    // deletion would be out of date.
    EXPECT_EQ(list.IndexOf(9), 1);
    list.RemoveIf([](const TTopic& t) { return t.MemOnly; });
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOf(9), 0);
    EXPECT_EQ(list.Find(3), nullptr);
    // One entry is left, so index 1 is past the end and gives null.
    EXPECT_EQ(list.At(1), nullptr);
    list.Clear();
    // Clear has to empty the lookup by id as well, or 9 would still be found.
    EXPECT_EQ(list.IndexOf(9), -1);
}

}  // namespace
