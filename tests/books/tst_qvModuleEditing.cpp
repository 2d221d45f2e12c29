/*
 * Creates user modules in a scratch folder, edits them through the module classes, and checks the
 * result twice: by SQL on the module's own SQLite file and, where it matters, in the topics loaded
 * in memory. The tree helpers print both sides in one text form, so a single expected string
 * serves for each. Adding and deleting book topics changes the file alone, so those tests call
 * LoadTopics before they look at the loaded tree, while SetTopicOrder and SetTopicParent are
 * expected to keep both in step. Some tests damage rows by direct SQL first, to reach states that
 * the editing calls refuse to make.
 */
#include "qvModuleEditing.h"

#include "qvBookServices.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Gives each test its own folder, an in-memory configuration and a prompt service that answers by
// itself. Modules are locals of the test bodies, so they are destroyed, and let go of their files,
// before the fixture's folder is removed.
class ModuleEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(FDir.isValid());
        // iniFile is not a member of the fixture: it outlives the test object, which is why
        // TearDown has to reset it.
        iniFile = std::make_unique<TqVMemIniFileEx>(FDir.filePath(u"config.ini"_s));
        TPromptService reader;
        // Each request gets IDOK at once, so code that asks a question goes on without a user.
        reader.ask = [](const TPromptRequest&) { return IDOK; };
        FPrompt.emplace(std::move(reader));
    }
    void TearDown() override
    {
        FPrompt.reset();
        iniFile.reset();
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    // The files of the scratch folder other than config.ini.
    QStringList ModuleFiles() const
    {
        // Hidden files are listed too, so a leftover whose name starts with a dot would also be
        // noticed by the test that expects an empty folder.
        QStringList files = QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(u"config.ini"_s);
        return files;
    }

    std::unique_ptr<TBook> NewBook()
    {
        return TBook::Create(Path(u"notes.gbk.qvm"_s), u"Notes"_s, QString(), QString(), u"rtf"_s);
    }

    // Reads the rows by rowid, in effect the order they were written, because the creation test
    // compares them by position and not just by name.
    static QList<std::pair<QString, QString>> ConfigRows(sqlite3* db)
    {
        QList<std::pair<QString, QString>> rows;
        TSQLStatement st(db, u"select name, value from config order by rowid"_s);
        while (st.Next())
            rows.append({st.Text(0), st.Text(1)});
        return rows;
    }

    static int Count(sqlite3* db, const QString& sql) { return sql_select_int(db, sql, -1); }
    static QByteArray Blob(sqlite3* db, const QString& sql) { return sql_select_RawByteString(db, sql, "<none>"); }
    static QString Text(sqlite3* db, const QString& sql) { return sql_select_UnicodeString(db, sql, u"<none>"_s); }

    QTemporaryDir FDir;
    // Optional because the service is bound in SetUp and let go in TearDown, not for the whole
    // life of the fixture object.
    std::optional<TScopedPromptService> FPrompt;
};

// ---- Creation ----

struct TCreationCase {
    const char* name;
    // Takes just the path; the other creation arguments are the same for each kind and are bound
    // inside the lambda.
    std::function<std::unique_ptr<TModule>(const QString& path)> create;
    const char* file;
    // The text expected in the "type" row of config, compared as a string.
    const char* type;
    // Start of the generated module id, which differs by kind of module.
    const char* prefix;
    TModType modType;
};

// Creates one module of each kind and checks the first nine config rows by position. Two of them
// depend on the kind, type and id; the rest must come out the same for all four.
TEST_F(ModuleEditingTest, CreationWritesTheNineRowsAndOpensWithTheFinalId)
{
    // Packs the five creation arguments so that std::apply can spread them over each Create
    // function. The quotes inside the "about" text show that it reaches the file unchanged.
    const auto args = [](const QString& p) {
        return std::tuple{p, u"My title"_s, u"My description"_s, u"About \"it\""_s, u"rtf"_s};
    };
    const TCreationCase cases[] = {
        {"dictionary", [&](const QString& p) { return std::apply(TqVDictionary::Create, args(p)); }, "d.dct.qvm",
         "1", "ud_", mtDct},
        {"general book", [&](const QString& p) { return std::apply(TBook::Create, args(p)); }, "b.gbk.qvm", "3",
         "ug_", mtBook},
        {"media", [&](const QString& p) { return std::apply(TMedia::Create, args(p)); }, "m.map.qvm", "4", "um_",
         mtMedia},
        {"commentary", [&](const QString& p) { return std::apply(TCommentary::Create, args(p)); }, "c.cmt.qvm", "2",
         "uc_", mtCmt},
    };
    // Accepts a prefix, 14 digits, an underscore and 1 to 7 digits. The character class lets all
    // four prefixes through, so the captured group is compared with the case's own prefix further
    // down.
    const QRegularExpression idPattern(u"^(u[dgmc]_)\\d{14}_\\d{1,7}$"_s);
    for (const TCreationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TModule> m = c.create(Path(QString::fromLatin1(c.file)));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetModType(), c.modType);
        const auto rows = ConfigRows(m->Db());
        // Fatal, since the code below indexes rows 0 to 8 and takes the id from row 5.
        ASSERT_GE(rows.size(), 9);
        const QStringList names{u"title"_s,   u"description"_s,    u"about"_s,          u"type"_s,          u"user"_s,
                                u"id"_s,      u"content.type"_s,   u"preserve.fonts"_s, u"schema.version"_s};
        // The id is generated and can't be known beforehand, so row 5 stands in for itself here;
        // its form is checked by the pattern after the loop.
        const QStringList values{u"My title"_s, u"My description"_s, u"About \"it\""_s, QString::fromLatin1(c.type),
                                 u"1"_s,        rows[5].second,      u"rtf"_s,         u"1"_s,
                                 u"1"_s};
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(rows[i].first, names[i]) << i;
            EXPECT_EQ(rows[i].second, values[i]) << i;
        }
        const QRegularExpressionMatch match = idPattern.match(rows[5].second);
        ASSERT_TRUE(match.hasMatch()) << rows[5].second.toStdString();
        EXPECT_EQ(match.captured(1), QString::fromLatin1(c.prefix));
        // The opened object must carry the id that is in the file, not one it had before the final
        // id was written.
        EXPECT_EQ(m->ModuleID(), rows[5].second);
        EXPECT_TRUE(m->GetIsUserModule());
        // What opening and the subject index add come after the nine.
        for (qsizetype i = 9; i < rows.size(); ++i)
            EXPECT_TRUE(rows[i].first == u"requires"_s || rows[i].first == u"search.topics.index.ver"_s)
                << rows[i].first.toStdString();
        // Only one row of each name: no dictionary id or type left behind.
        EXPECT_EQ(Count(m->Db(), u"select count(*) from config where name='id'"_s), 1);
        EXPECT_EQ(Count(m->Db(), u"select count(*) from config where name='type'"_s), 1);
        for (const QString& table : {u"content"_s, u"content_search"_s, u"bible_link_search"_s})
            EXPECT_TRUE(sql_object_exists(m->Db(), table)) << table.toStdString();
        // Commentaries keep their entries in bible_refs, while the other three kinds are expected
        // to have the word index of topics.
        EXPECT_TRUE(sql_object_exists(m->Db(), c.modType == mtCmt ? u"bible_refs"_s : u"topics_wordindex"_s));
    }
}

TEST_F(ModuleEditingTest, CreationOverAnExistingFileRaisesAndKeepsIt)
{
    // The existing file holds four plain bytes, not a database. Creation has to raise on it and
    // leave those bytes as they were, so a path already in use is never overwritten.
    const QString path = Path(u"x.dct.qvm"_s);
    qvtest::WriteAll(path, "mine");
    EXPECT_THROW(TqVDictionary::Create(path, u"T"_s, {}, {}, u"rtf"_s), EModuleFormatError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
}

#ifdef QV_FAULT_INJECTION
// Makes creation fail at two points, once while the config rows are written and once after the
// file exists, and expects the same outcome: an EModuleFormatError and an empty folder.
TEST_F(ModuleEditingTest, CreationWhoseStatementsFailRaisesAndLeavesNoFile)
{
    struct TStep {
        const char* name;
        std::function<void()> arm;  // sets the fault for the creation below
    };
    // The guards live out here, not inside the arm functions, because a fault has to stay set
    // after arm() returns and through both creations of the step.
    std::optional<TFaultGuard<const QString&>> createFault;
    std::optional<TFaultGuard<int>> indexFault;
    const TStep steps[] = {
        {"config rows",
         [&] {
             // The seam is called with the name of a creation step; the lambda throws for "config"
             // and lets other steps pass.
             createFault.emplace(ModuleCreateFaultSeam(), [](const QString& step) {
                 if (step == u"config"_s)
                     throw ESqlite3Exception(u"[13]: database or disk is full"_s);
             });
         }},
        {"subject index after the file exists",
         [&] {
             indexFault.emplace(SubjectIndexFaultSeam(), [](int done) {
                 if (done == -1)
                     throw ESqlite3Exception(u"[13]: database or disk is full"_s);
             });
         }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.arm();
        // Both kinds are created under the same armed fault, so it has to fire again for the
        // second one. The path of each is reused in the next step, which works only if the failed
        // creation left nothing there.
        for (const auto& create : {std::function([&] { TBook::Create(Path(u"b.gbk.qvm"_s), u"B"_s, {}, {}, u"rtf"_s); }),
                                   std::function([&] { TMedia::Create(Path(u"m.map.qvm"_s), u"M"_s, {}, {}, u"rtf"_s); })}) {
            try {
                create();
                ADD_FAILURE() << "no error raised";
            } catch (const EModuleFormatError& e) {
                // The fault throws ESqlite3Exception, yet the caller sees EModuleFormatError. The
                // text of the first must survive in the second, so that the user can still read
                // the cause.
                EXPECT_TRUE(e.Message().contains(u"disk is full"_s)) << e.Message().toStdString();
            }
            EXPECT_EQ(ModuleFiles(), QStringList());
        }
        // Clears whichever guard was set, so that the next step, and the plain creation at the
        // end, run without this fault.
        createFault.reset();
        indexFault.reset();
    }
    // Without a fault the same creation succeeds.
    EXPECT_TRUE(NewBook());
}
#endif

// ---- Topic order ----

// The tree as "subject[child child] subject", each level by rel_order; from
// the file (pid and rel_order) and from the loaded tree.
QString FileTree(sqlite3* db, int pid = 0)
{
    QStringList parts;
    // The rows are copied out first and the statement closes with its block, so the recursion
    // below doesn't hold one open statement for each level of the tree.
    QList<std::pair<int, QString>> rows;
    {
        TSQLStatement st(db, u"select id, subject from topics where pid=?1 order by rel_order"_s);
        st.Bind(1, pid);
        while (st.Next())
            rows.append({st.Int(0), st.Text(1)});
    }
    for (const auto& [id, subject] : rows) {
        // Children are found by pid, so topics whose chain of parents doesn't lead to the starting
        // pid are left out. From pid 0 a parent loop is therefore not shown at all, and started
        // inside such a loop the recursion would not end.
        const QString children = FileTree(db, id);
        parts.append(children.isEmpty() ? subject : subject + u'[' + children + u']');
    }
    return parts.join(u' ');
}

// Writes the in-memory tree in the same form as FileTree, taking the children in the order they
// are held. A B with children x1 and x2, where x1 has y, gives "B[x1[y] x2]" from both.
QString LoadedTree(const TTopic& node)
{
    QStringList parts;
    for (const TTopic* t : node.Children)
        parts.append(t->Children.isEmpty() ? t->subject : t->subject + u'[' + LoadedTree(*t) + u']');
    return parts.join(u' ');
}

// The loaded topics in load order and the file's rows by rel_order.
QString LoadOrder(const TModule& m)
{
    QStringList s;
    for (int i = 0; i < m.Topics().Topics().Count(); ++i)
        s.append(m.Topics().Topics().At(i)->subject);
    return s.join(u' ');
}

// Ignores pid, so unlike FileTree it also shows rows that can't be reached from the top level.
QString FileOrder(sqlite3* db)
{
    QStringList s;
    TSQLStatement st(db, u"select subject from topics order by rel_order"_s);
    while (st.Next())
        s.append(st.Text(0));
    return s.join(u' ');
}

// Gives 0 when there is no such subject, and 0 is also what the editing calls take for "no related
// topic". With two rows of one subject the query doesn't fix which is returned, so look a subject
// up while it is still unique.
int IdOf(sqlite3* db, const QString& subject)
{
    TSQLStatement st(db, u"select id from topics where subject=?1"_s);
    st.Bind(1, subject);
    return st.Next() ? st.Int(0) : 0;
}

struct TOrderCase {
    const char* name;
    // Runs on a book that holds A, B and C at the top level, already loaded; false means that the
    // operation itself failed.
    std::function<bool(TBook& b)> op;
    // Expected tree in the form that FileTree and LoadedTree write.
    const char* tree;
    bool reload;  // the operation leaves the loaded tree to the caller's reload
};

// Runs each operation on a fresh book and compares the file, then the loaded tree, with one
// expected string. The file is read before any reload, so a reload can't hide a wrong order there.
TEST_F(ModuleEditingTest, OrderInTheFileAndInTheLoadedTree)
{
    const auto id = [](TBook& b, const char* subject) { return IdOf(b.Db(), QString::fromLatin1(subject)); };
    // AddEntry returns the new id, or 0 when it adds nothing; the comparison turns that into the
    // success flag that the cases return.
    const auto add = [](TBook& b, const char* subject, int rel, bool before, bool child) {
        return b.AddEntry(QString::fromLatin1(subject), {}, {}, {}, rel, before, child, {}, false) > 0;
    };
    // Builds B[x1[y] x2 x3]. Each child names B as its related topic, so three calls in a row also
    // show that a new child goes behind the earlier ones. The && chain stops at the first failure
    // and makes sure x1 exists before y is put below it.
    const auto addChildren = [&](TBook& b) {
        const int parent = id(b, "B");
        return add(b, "x1", parent, false, true) && add(b, "x2", parent, false, true)
               && add(b, "x3", parent, false, true) && add(b, "y", id(b, "x1"), false, true);
    };
    // Topic 0 as the related topic means the whole top level: C before 0 comes first, giving "C A
    // B", and A after 0 comes last, giving "B C A". Deleting B without its sub-topics moves them
    // up into B's place, between A and C.
    const TOrderCase cases[] = {
        {"after a top-level entry", [&](TBook& b) { return add(b, "N", id(b, "A"), false, false); }, "A N B C", true},
        {"before a top-level entry", [&](TBook& b) { return add(b, "N", id(b, "B"), true, false); }, "A N B C", true},
        {"after the last entry", [&](TBook& b) { return add(b, "N", id(b, "C"), false, false); }, "A B C N", true},
        {"after a child goes after it, under the same parent",
         [&](TBook& b) { return addChildren(b) && add(b, "N", id(b, "x1"), false, false); },
         "A B[x1[y] N x2 x3] C", true},
        {"three children in call order", [&](TBook& b) { return addChildren(b); }, "A B[x1[y] x2 x3] C", true},
        {"before topic 0", [&](TBook& b) { return b.SetTopicOrder(id(b, "C"), 0, true); }, "C A B", false},
        {"after topic 0", [&](TBook& b) { return b.SetTopicOrder(id(b, "A"), 0, false); }, "B C A", false},
        {"after a sibling", [&](TBook& b) { return b.SetTopicOrder(id(b, "C"), id(b, "A"), false); }, "A C B", false},
        {"before a sibling", [&](TBook& b) { return b.SetTopicOrder(id(b, "A"), id(b, "C"), true); }, "B A C", false},
        {"among children",
         [&](TBook& b) {
             const bool ok = addChildren(b);
             // The children just added are in the file but not yet in the loaded tree. This case
             // checks that tree without a later reload, so it has to be loaded before
             // SetTopicOrder changes it.
             b.LoadTopics(false, atsNone);
             return ok && b.SetTopicOrder(id(b, "x3"), id(b, "x1"), true);
         },
         "A B[x3 x1[y] x2] C", false},
        {"deletion with sub-topics",
         [&](TBook& b) { return addChildren(b) && b.DeleteEntry(id(b, "B"), true); }, "A C", true},
        {"deletion without sub-topics",
         [&](TBook& b) { return addChildren(b) && b.DeleteEntry(id(b, "B"), false); }, "A x1[y] x2 x3 C", true},
        {"deletion of a sub-topic without its own",
         // y was x1's first child: it kept its id as its order, the highest.
         [&](TBook& b) { return addChildren(b) && b.DeleteEntry(id(b, "x1"), false); }, "A B[x2 x3 y] C", true},
    };
    int n = 0;
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a file name of its own, since creating a module over an existing file
        // raises.
        std::unique_ptr<TBook> b =
            TBook::Create(Path(u"o%1.gbk.qvm"_s.arg(++n)), u"Order"_s, QString(), QString(), u"rtf"_s);
        ASSERT_TRUE(b->AddEntry(u"A"_s, {}, {}, {}, 0, false, false, {}, false) > 0);
        ASSERT_TRUE(b->AddEntry(u"B"_s, {}, {}, {}, id(*b, "A"), false, false, {}, false) > 0);
        ASSERT_TRUE(b->AddEntry(u"C"_s, {}, {}, {}, id(*b, "B"), false, false, {}, false) > 0);
        // Loaded before the operation, so that the cases with reload false have a tree in memory
        // for the operation to change.
        b->LoadTopics(false, atsNone);
        ASSERT_TRUE(c.op(*b));
        EXPECT_EQ(FileTree(b->Db()), QString::fromLatin1(c.tree));
        if (c.reload)
            b->LoadTopics(false, atsNone);
        EXPECT_EQ(LoadedTree(b->Topics().Root()), QString::fromLatin1(c.tree));
        // Load order is rel_order order, where no two topics share a value
        // (a first child keeps its id, which its parent's value may equal).
        if (Count(b->Db(), u"select count(distinct rel_order) from topics"_s)
            == Count(b->Db(), u"select count(*) from topics"_s)) {
            // Also compares the flat sequences, which the tree form can't show: a topic could have
            // the right place among its siblings and still be loaded at the wrong point of the
            // whole list.
            EXPECT_EQ(LoadOrder(*b), FileOrder(b->Db()));
        }
    }
}

// Uses 999 as an id that no topic has. Adding, ordering and updating with it must be refused and
// must leave the number of topics as it was.
TEST_F(ModuleEditingTest, DanglingIdsAddNothing)
{
    std::unique_ptr<TBook> b = NewBook();
    const int a = b->AddEntry(u"A"_s, "{\\rtf1 a}", {}, {}, 0, false, false, {}, false);
    ASSERT_GT(a, 0);
    // Baseline that is compared after each group of refused calls, so a call that returns 0 but
    // still leaves a row is caught.
    const int rows = Count(b->Db(), u"select count(*) from topics"_s);
    // A child of a topic that is not there, an alias of one.
    EXPECT_EQ(b->AddEntry(u"orphan"_s, "{\\rtf1 x}", {}, {}, 999, false, true, {}, false), 0);
    // The non-empty anchor is what makes this entry an alias, and an alias needs a real target.
    // The next call shows that 0, accepted as a place for an ordinary entry, is no target either.
    EXPECT_EQ(b->AddEntry(u"alias"_s, {}, {}, {}, 999, false, false, u"bkm"_s, false), 0);
    EXPECT_EQ(b->AddEntry(u"alias"_s, {}, {}, {}, 0, false, false, u"bkm"_s, false), 0);
    EXPECT_FALSE(b->AddTopicsNoContent({u"w"_s}, false, false, false, 999, false, true, false));
    // An empty word list counts as a failure, even though 0 is a valid related topic.
    EXPECT_FALSE(b->AddTopicsNoContent({}, false, false, false, 0, false, false, false));
    EXPECT_FALSE(b->SetTopicOrder(a, 999, false));
    EXPECT_EQ(Count(b->Db(), u"select count(*) from topics"_s), rows);
    // A missing topic gives 0 here, the same answer as for a topic at the top level, so this
    // result can't be used to test whether a topic exists.
    EXPECT_EQ(b->GetTopicPID(999), 0);
    EXPECT_EQ(b->GetTopicRelOrderID(999), 0);
    // Placed after topic 0: one past the highest order then (its own id, 1) + 1.
    EXPECT_EQ(b->GetTopicRelOrderID(a), 3);
    // Next to a topic that is not there, neither.
    EXPECT_EQ(b->AddEntry(u"late"_s, {}, {}, {}, 999, false, false, {}, false), 0);
    EXPECT_FALSE(b->AddTopicsNoContent({u"w"_s}, false, false, false, 999, true, false, false));
    EXPECT_EQ(Count(b->Db(), u"select count(*) from topics"_s), rows);
    // Updating a topic that is not there stores nothing.
    EXPECT_FALSE(b->UpdateEntry(999, u"x"_s, "{\\rtf1 x}", u"x"_s, {}, true, true));
    // A row under 999 in either table would belong to no topic, so both the content and the word
    // index are checked.
    EXPECT_EQ(Count(b->Db(), u"select count(*) from content where topic_id=999"_s), 0);
    EXPECT_EQ(Count(b->Db(), u"select count(*) from topics_wordindex where id=999"_s), 0);
}

// Starts from "A[x] C". Moving C below x gives "A[x[C]]"; after that A can't go below C, because C
// already lies below A and the two would form a loop.
TEST_F(ModuleEditingTest, SetTopicParentMovesAndRefusesLoops)
{
    std::unique_ptr<TBook> b = NewBook();
    const int a = b->AddEntry(u"A"_s, {}, {}, {}, 0, false, false, {}, false);
    const int c = b->AddEntry(u"C"_s, {}, {}, {}, a, false, false, {}, false);
    const int x = b->AddEntry(u"x"_s, {}, {}, {}, a, false, true, {}, false);
    b->LoadTopics(false, atsNone);
    EXPECT_TRUE(b->SetTopicParent(c, x));
    EXPECT_EQ(FileTree(b->Db()), u"A[x[C]]"_s);
    EXPECT_EQ(LoadedTree(b->Topics().Root()), u"A[x[C]]"_s);
    // Setting the parent that a topic already has counts as success, so false is left for moves
    // that were refused.
    EXPECT_TRUE(b->SetTopicParent(c, x));  // no change
    // A parent below the topic, the topic itself, or none at all.
    EXPECT_FALSE(b->SetTopicParent(a, c));
    EXPECT_FALSE(b->SetTopicParent(a, a));
    EXPECT_FALSE(b->SetTopicParent(a, 999));
    EXPECT_FALSE(b->SetTopicParent(999, a));
    EXPECT_EQ(FileTree(b->Db()), u"A[x[C]]"_s);
    // Parent 0 is the top level. C keeps x as its parent and so moves along with it, giving "A
    // x[C]".
    EXPECT_TRUE(b->SetTopicParent(x, 0));
    EXPECT_EQ(FileTree(b->Db()), u"A x[C]"_s);
    EXPECT_EQ(LoadedTree(b->Topics().Root()), u"A x[C]"_s);
}

// Deletes a topic together with its sub-topics when the parents run in a circle. The loop is
// written by direct SQL, since SetTopicParent refuses to make one.
TEST_F(ModuleEditingTest, DeleteWithSubTopicsEndsOnAParentLoop)
{
    std::unique_ptr<TBook> b = NewBook();
    const int keep = b->AddEntry(u"keep"_s, {}, {}, {}, 0, false, false, {}, false);
    const int p = b->AddEntry(u"P"_s, {}, {}, {}, keep, false, false, {}, false);
    const int q = b->AddEntry(u"Q"_s, {}, {}, {}, p, false, true, {}, false);
    // The file says P is below Q as well: a loop.
    sql_exec_params(b->Db(), u"update topics set pid=? where id=?"_s, {q, p});
    // P's parent is Q and Q's parent is P, so a walk down the children that didn't remember the
    // ids it had met would go round for ever.
    EXPECT_TRUE(b->DeleteEntry(p, true));
    // Read with FileOrder on purpose: FileTree starts at pid 0 and would not show P or Q even if
    // they were still there.
    EXPECT_EQ(FileOrder(b->Db()), u"keep"_s);
    EXPECT_EQ(Count(b->Db(), u"select count(*) from topics_wordindex where id<>"_s + QString::number(keep)), 0);
}

// ---- Aliases and content ----

TEST_F(ModuleEditingTest, AliasRecordIsExactAndUpdatesWriteItsTarget)
{
    std::unique_ptr<TBook> b = NewBook();
    const int a = b->AddEntry(u"Target"_s, "{\\rtf1 old}", u"old"_s, {}, 0, false, false, {}, true);
    ASSERT_GT(a, 0);
    // Content, search text and references are passed on purpose. For an alias they must be
    // dropped: the content becomes the link record and neither search table gets a row.
    const int alias = b->AddEntry(u"Alias"_s, "{\\rtf1 ignored}", u"ignored"_s, u",1.1.1,1"_s, a, false, false,
                                  u"bkm:here"_s, true);
    ASSERT_GT(alias, 0);
    // Compared byte for byte: lines are parted by CR LF, with none after the last one, and the id
    // is written in decimal.
    EXPECT_EQ(Blob(b->Db(), u"select data from content where topic_id=%1"_s.arg(alias)),
              "meta=_qvmgc_\r\ntype=link\r\nid=" + QByteArray::number(a) + "\r\nanchor=bkm:here");
    EXPECT_EQ(Text(b->Db(), u"select content_type from topics where id=%1"_s.arg(alias)), u"meta"_s);
    EXPECT_EQ(Count(b->Db(), u"select count(*) from content_search where topic_id=%1"_s.arg(alias)), 0);
    EXPECT_EQ(Count(b->Db(), u"select count(*) from bible_link_search where topic_id=%1"_s.arg(alias)), 0);
    EXPECT_EQ(TTopicContent(*b).GetLinkedTopicID(alias), a);

    // Loads the tree so that the change of HasContent on the target can be seen in memory as well
    // as in the file.
    b->LoadTopics(false, atsNone);
    // Called with the alias's id, but the text has to land in the target. The alias keeps its link
    // record and its "meta" type; overwriting them would cut the link.
    ASSERT_TRUE(b->UpdateEntry(alias, {}, "{\\rtf1 new}", u"new"_s, {}, false, true));
    EXPECT_EQ(Blob(b->Db(), u"select data from content where topic_id=%1"_s.arg(a)), "{\\rtf1 new}");
    EXPECT_TRUE(IsMetaRec(Blob(b->Db(), u"select data from content where topic_id=%1"_s.arg(alias))));
    EXPECT_EQ(Text(b->Db(), u"select content_type from topics where id=%1"_s.arg(alias)), u"meta"_s);
    EXPECT_EQ(Text(b->Db(), u"select content_type from topics where id=%1"_s.arg(a)), u"rtf"_s);
    EXPECT_EQ(b->Topics().Find(a)->HasContent, tsYes);

    // An alias whose target is gone writes nothing anywhere.
    sql_exec(b->Db(), u"delete from topics where id=%1"_s.arg(a));
    sql_exec(b->Db(), u"delete from content where topic_id=%1"_s.arg(a));
    // Following the link leads to an id whose topic is gone. Writing there would leave content
    // without a topic, so the call reports failure.
    EXPECT_FALSE(b->UpdateEntry(alias, {}, "{\\rtf1 lost}", u"lost"_s, {}, false, true));
    EXPECT_EQ(Count(b->Db(), u"select count(*) from content where topic_id=%1"_s.arg(a)), 0);
}

// Builds both search tables first, then checks that one update carries the subject, content,
// search text, references, content type and word index along together.
TEST_F(ModuleEditingTest, UpdateRenamesAndRewritesSearchRowsWhileTheTablesAreValid)
{
    std::unique_ptr<TBook> b = NewBook();
    const int a = b->AddEntry(u"Grace"_s, "{\\rtf1 grace}", u"grace"_s, {}, 0, false, false, {}, true);
    const int c = b->AddEntry(u"Faith"_s, "{\\rtf1 faith}", u"faith"_s, {}, a, false, false, {}, true);
    ASSERT_GT(c, 0);
    // Built now: both tables valid.
    b->CheckSearchIndexExists(true, false, false, false);
    // Fatal, because the checks on the search rows below make sense only while both tables count
    // as valid.
    ASSERT_EQ(b->SearchIndexMem(), 1);
    ASSERT_EQ(b->SearchIndexRefMem(), 1);
    // Stored by another program: the update makes it ours, loaded or not.
    sql_exec(b->Db(), u"update topics set content_type='rvf' where id=%1"_s.arg(a));

    ASSERT_TRUE(b->UpdateEntry(a, u"Mercy"_s, "{\\rtf1 mercy \\u955?}", u"mercy \u03BB"_s, u",43.3.16,1"_s, true, true));
    EXPECT_EQ(Text(b->Db(), u"select subject from topics where id=%1"_s.arg(a)), u"Mercy"_s);
    EXPECT_EQ(Blob(b->Db(), u"select data from content where topic_id=%1"_s.arg(a)), "{\\rtf1 mercy \\u955?}");
    EXPECT_EQ(Blob(b->Db(), u"select data from content_search where topic_id=%1"_s.arg(a)),
              SearchTextBytes(u"mercy \u03BB"_s));
    EXPECT_EQ(Text(b->Db(), u"select data from bible_link_search where topic_id=%1"_s.arg(a)), u",43.3.16,1"_s);
    EXPECT_EQ(Text(b->Db(), u"select content_type from topics where id=%1"_s.arg(a)), u"rtf"_s);
    bool fuzzy = false, reorient = false;
    EXPECT_EQ(TopicExists(*b, u"mercy"_s, fuzzy, reorient, false, false, true), a);
    // The word of the old subject must be gone from the index, or a search for "grace" would still
    // lead to the renamed topic.
    EXPECT_EQ(TopicExists(*b, u"grace"_s, fuzzy, reorient, false, false, true), 0);
    // The other topic's rows are untouched.
    EXPECT_EQ(Blob(b->Db(), u"select data from content_search where topic_id=%1"_s.arg(c)),
              SearchTextBytes(u"faith"_s));

    // Empty texts take the rows out.
    ASSERT_TRUE(b->UpdateEntry(a, {}, {}, {}, {}, false, true));
    for (const QString& table : {u"content"_s, u"content_search"_s, u"bible_link_search"_s})
        EXPECT_EQ(Count(b->Db(), u"select count(*) from %1 where topic_id=%2"_s.arg(table).arg(a)), 0)
            << table.toStdString();
}

// ---- Lemma lists ----

TEST_F(ModuleEditingTest, LemmaListFollowsEachWordWithItsStrongsAliases)
{
    // The fake word databases.
    const std::map<std::pair<QString, bool>, QStringList> lemmas{
        {{u"logos"_s, false}, {u"G3056"_s, u"G0"_s}},
        {{u"elohim"_s, true}, {u"H430"_s, u"H0"_s}},
        {{u"theos"_s, false}, {u"G2316"_s}},
        {{u"theos"_s, true}, {u"H430"_s}},
        {{u"abba"_s, true}, {u"H0"_s}},
    };
    // Replaces the lookup of Strong's numbers with the map above. The lambda holds a reference to
    // the map, which is declared earlier and so outlives the binding.
    TBookServices services;
    services.StrongsOfLemma = [&](const QString& lemma, bool hebrew) {
        const auto it = lemmas.find({lemma, hebrew});
        return it == lemmas.end() ? QStringList() : it->second;
    };
    TScopedBookServices bound(std::move(services));

    std::unique_ptr<TqVDictionary> d = TqVDictionary::Create(Path(u"lemmas.dct.qvm"_s), u"L"_s, {}, {}, u"rtf"_s);
    // Blank words are skipped. For "theos" the Greek number comes before the Hebrew one. G0 and H0
    // are not turned into topics, so "logos" gets G3056 alone and "abba", with nothing but H0,
    // gets no children.
    ASSERT_TRUE(d->AddTopicsNoContent({u"logos"_s, u"   "_s, u""_s, u"theos"_s, u"abba"_s}, true, true, true, 0,
                                      false, false, true));
    EXPECT_EQ(FileTree(d->Db()), u"logos[G3056] theos[G2316 H430] abba"_s);
    // The flat order matters too: each alias follows its own word directly and isn't gathered at
    // the end of the module.
    EXPECT_EQ(FileOrder(d->Db()), u"logos G3056 theos G2316 H430 abba"_s);
    const int theos = IdOf(d->Db(), u"theos"_s);
    const int h430 = IdOf(d->Db(), u"H430"_s);
    // This link has no anchor, so the record ends after the id and has no anchor line.
    EXPECT_EQ(Blob(d->Db(), u"select data from content where topic_id=%1"_s.arg(h430)),
              "meta=_qvmgc_\r\ntype=link\r\nid=" + QByteArray::number(theos));
    EXPECT_EQ(Text(d->Db(), u"select content_type from topics where id=%1"_s.arg(h430)), u"meta"_s);
    // The subject index was rebuilt with them.
    bool fuzzy = false, reorient = false;
    EXPECT_EQ(TopicExists(*d, u"theos"_s, fuzzy, reorient, false, false, true), theos);

    // Only the Greek database asked; a second list goes after the first.
    ASSERT_TRUE(d->AddTopicsNoContent({u"elohim"_s, u"theos"_s}, false, true, true, IdOf(d->Db(), u"abba"_s), false,
                                      false, false));
    // The first flag is false, so the Hebrew numbers are left out: "elohim" gets no child and the
    // second "theos" gets just G2316. The first "theos" keeps both of its aliases.
    EXPECT_EQ(FileTree(d->Db()), u"logos[G3056] theos[G2316 H430] abba elohim theos[G2316]"_s);

    // Without the Strong's aliases: the words alone, blank lines skipped,
    // before the related entry.
    ASSERT_TRUE(d->AddTopicsNoContent({u"a"_s, u"  "_s, u"b"_s}, true, true, false, IdOf(d->Db(), u"logos"_s), true,
                                      false, false));
    // With "before" set, "a" goes ahead of "logos" and "b" then ahead of "a", so the list ends up
    // reversed: "b a logos".
    EXPECT_TRUE(FileOrder(d->Db()).startsWith(u"b a logos"_s)) << FileOrder(d->Db()).toStdString();
}

// The tables must stay in place but empty, and the module must remain usable, as the new entry at
// the end shows.
TEST_F(ModuleEditingTest, ClearEntriesEmptiesTheModule)
{
    std::unique_ptr<TBook> b = NewBook();
    b->AddEntry(u"A"_s, "{\\rtf1 a}", u"a"_s, {}, 0, false, false, {}, true);
    // Builds the search tables first, so that there is something to clear and the versions checked
    // below have a reason to go back to "0".
    b->CheckSearchIndexExists(true, false, false, false);
    b->LoadTopics(false, atsNone);
    ASSERT_TRUE(b->ClearEntries());
    for (const QString& table : {u"topics"_s, u"content"_s, u"topics_wordindex"_s, u"content_search"_s,
                                 u"bible_link_search"_s}) {
        EXPECT_TRUE(sql_object_exists(b->Db(), table)) << table.toStdString();
        EXPECT_EQ(Count(b->Db(), u"select count(*) from "_s + table), 0) << table.toStdString();
    }
    // The versions are checked in the file and in the open module's attributes. If the two
    // differed, the module could go on trusting an index that has just been emptied.
    for (const QString& key : {u"search.topics.index.ver"_s, u"search.index.ver"_s, u"search.index.ref.ver"_s}) {
        EXPECT_EQ(ReadConfigValue(b->Db(), key).value_or(u"<none>"_s), u"0"_s) << key.toStdString();
        EXPECT_EQ(b->GetAttribute(key), u"0"_s);
    }
    EXPECT_FALSE(b->GetTopicLoaded());
    EXPECT_GT(b->AddEntry(u"again"_s, {}, {}, {}, 0, false, false, {}, false), 0);
}

// A flag counts only when its value is exactly "1": "0", "yes" and " 1" with a leading space are
// all read as off.
TEST_F(ModuleEditingTest, KindFlagsAreExactlyOne)
{
    const QString path = Path(u"k.dct.qvm"_s);
    CreateModuleFile(path, TModuleKind::Dictionary, {u"K"_s, {}, {}, {}, u"rtf"_s});
    {
        // A separate connection writes the flags and is closed at the end of the block, before the
        // module is opened and reads them.
        qvtest::TDb db(path);
        for (const auto& [k, v] : {std::pair{"morph", "1"}, {"strong", "1"}, {"strong.h", "1"}, {"strong.g", "0"},
                                   {"lemma.h", "1"}, {"lemma.g", "yes"}, {"gloss", "1"}, {"gloss.h", " 1"},
                                   {"gloss.g", "1"}})
            WriteConfigValue(db, QString::fromLatin1(k), QString::fromLatin1(v));
    }
    const std::unique_ptr<TModule> m = OpenModule(path);
    // OpenModule returns the base class; the cast also shows that it picked the dictionary class
    // from the file.
    const auto* d = dynamic_cast<const TqVDictionary*>(m.get());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsMorphs());
    EXPECT_TRUE(d->IsStrongs());
    EXPECT_TRUE(d->IsStrongsH());
    EXPECT_FALSE(d->IsStrongsG());
    EXPECT_TRUE(d->IsLemmaH());
    EXPECT_FALSE(d->IsLemmaG());
    EXPECT_TRUE(d->IsGloss());
    EXPECT_FALSE(d->IsGlossH());
    EXPECT_TRUE(d->IsGlossG());
}

// ---- Commentaries ----

TBCVR Range(int b, int c, int v, int tv = -1)
{
    // Packs book, chapter and verse into one byte each from the top and leaves the lowest byte 0:
    // 43, 3, 16 gives 0x2B031000. Without tv the end of the range stays empty, which is one of the
    // two ways to write a single verse; the other has the end equal to the start. A range made
    // here stays within one chapter.
    TBCVR r{};
    r.fBCV = TBCV((uint32_t(b) << 24) | (uint32_t(c) << 16) | (uint32_t(v) << 8));
    if (tv >= 0)
        r.tBCV = TBCV((uint32_t(b) << 24) | (uint32_t(c) << 16) | (uint32_t(tv) << 8));
    return r;
}

TEST_F(ModuleEditingTest, CommentaryEntriesByRange)
{
    std::unique_ptr<TCommentary> m =
        TCommentary::Create(Path(u"mine.cmt.qvm"_s), u"Mine"_s, QString(), QString(), u"rtf"_s);
    // An empty range names no verse, so no entry is made and 0 comes back.
    EXPECT_EQ(m->AddEntry(TBCVR{}), 0);
    const int single = m->AddEntry(Range(43, 3, 16));
    ASSERT_GT(single, 0);
    // Adding a single verse stores its end verse, 16, although the range was given without one.
    // The range update further down stores 0 instead, so lookups have to accept both forms.
    EXPECT_EQ(Count(m->Db(), u"select tvi from bible_refs where topic_id=%1"_s.arg(single)), 16);
    // The same range again, either way of writing a single verse.
    EXPECT_EQ(m->AddEntry(Range(43, 3, 16)), single);
    EXPECT_EQ(m->AddEntry(Range(43, 3, 16, 16)), single);
    // A range that was already added gives back the id of its entry. Five calls with real ranges
    // therefore leave just two rows, the single verse and the span 1 to 5.
    const int span = m->AddEntry(Range(43, 3, 1, 5));
    EXPECT_EQ(m->AddEntry(Range(43, 3, 1, 5)), span);
    EXPECT_EQ(Count(m->Db(), u"select count(*) from bible_refs"_s), 2);
    // A new entry has one row in each of these tables from the start, unlike a book topic whose
    // texts were emptied, which has none.
    for (const QString& table : {u"content"_s, u"content_search"_s, u"bible_link_search"_s})
        EXPECT_EQ(Count(m->Db(), u"select count(*) from %1 where topic_id=%2"_s.arg(table).arg(span)), 1);
    // Reloaded: the new entries are there.
    EXPECT_TRUE(m->Topics().Find(span));

    // The range update stores tvi 0 for a single verse; both forms are found.
    ASSERT_TRUE(m->UpdateEntry(single, Range(43, 3, 17)));
    EXPECT_EQ(Count(m->Db(), u"select tvi from bible_refs where topic_id=%1"_s.arg(single)), 0);
    TVerseKeys keys(*m);
    // Both spellings of verse 17 must find the entry whose stored end is 0, and the old verse 16
    // must no longer find it.
    EXPECT_EQ(keys.CommentExistExact(Range(43, 3, 17)), single);
    EXPECT_EQ(keys.CommentExistExact(Range(43, 3, 17, 17)), single);
    EXPECT_EQ(keys.CommentExistExact(Range(43, 3, 16)), 0);
}

// Commentary counterpart of the book tests: the entry is rewritten in its content, search rows and
// type, first directly and then through an alias.
TEST_F(ModuleEditingTest, CommentaryUpdateStoresContentSearchRowsAndFollowsAliases)
{
    std::unique_ptr<TCommentary> m =
        TCommentary::Create(Path(u"mine.cmt.qvm"_s), u"Mine"_s, QString(), QString(), u"rtf"_s);
    const int a = m->AddEntry(Range(1, 1, 1));
    const int b = m->AddEntry(Range(1, 1, 2));
    ASSERT_TRUE(m->UpdateEntry(a, "{\\rtf1 first}", u"first"_s, {}));
    m->CheckSearchIndexExists(true, false, false, false);
    ASSERT_EQ(m->SearchIndexMem(), 1);
    ASSERT_EQ(m->SearchIndexRefMem(), 1);

    // An entry stored as "rvf" and missing its rows: the rows are written,
    // and the entry becomes "rtf".
    sql_exec(m->Db(), u"update bible_refs set content_type='rvf' where topic_id=%1"_s.arg(b));
    // With the rows removed, an update that could only change existing rows would store nothing;
    // the call below has to insert them.
    for (const QString& table : {u"content"_s, u"content_search"_s, u"bible_link_search"_s})
        sql_exec(m->Db(), u"delete from %1 where topic_id=%2"_s.arg(table).arg(b));
    // Loads the topics after the direct SQL, so that memory starts with "rvf" too and the change
    // to "rtf" is visible there.
    m->LoadTopics(false, atsNone);
    ASSERT_TRUE(m->UpdateEntry(b, "{\\rtf1 second}", u"second"_s, u",1.1.2,1"_s));
    EXPECT_EQ(Blob(m->Db(), u"select data from content where topic_id=%1"_s.arg(b)), "{\\rtf1 second}");
    EXPECT_EQ(Blob(m->Db(), u"select data from content_search where topic_id=%1"_s.arg(b)),
              SearchTextBytes(u"second"_s));
    EXPECT_EQ(Text(m->Db(), u"select data from bible_link_search where topic_id=%1"_s.arg(b)), u",1.1.2,1"_s);
    EXPECT_EQ(Text(m->Db(), u"select content_type from bible_refs where topic_id=%1"_s.arg(b)), u"rtf"_s);
    EXPECT_EQ(m->Topics().Find(b)->ContentType, u"rtf"_s);
    EXPECT_EQ(m->Topics().Find(b)->HasContent, tsYes);

    // An alias entry writes into the entry it points to.
    sql_exec_params(m->Db(), u"update content set data=? where topic_id=?"_s, {MakeMetaLinkRecord(a), b});
    // Entry b now holds a link record to a, made by hand. The new text and its search row must go
    // to a, while b keeps the record.
    ASSERT_TRUE(m->UpdateEntry(b, "{\\rtf1 via alias}", u"via alias"_s, {}));
    EXPECT_EQ(Blob(m->Db(), u"select data from content where topic_id=%1"_s.arg(a)), "{\\rtf1 via alias}");
    EXPECT_EQ(Blob(m->Db(), u"select data from content_search where topic_id=%1"_s.arg(a)),
              SearchTextBytes(u"via alias"_s));
    EXPECT_TRUE(IsMetaRec(Blob(m->Db(), u"select data from content where topic_id=%1"_s.arg(b))));

    // Id 0 is accepted and reports success, whereas an id that isn't there reports failure and
    // stores nothing.
    EXPECT_TRUE(m->UpdateEntry(0, "{\\rtf1 x}", u"x"_s, {}));
    EXPECT_FALSE(m->UpdateEntry(999, "{\\rtf1 x}", u"x"_s, {}));
    EXPECT_EQ(Count(m->Db(), u"select count(*) from content where topic_id=999"_s), 0);
}

// Filters by a place whose parts may be 0. A verse of 0 takes the whole chapter, and chapter and
// verse 0 take the whole book, but a verse together with chapter 0 is looked up literally.
TEST_F(ModuleEditingTest, FilterTopicsByBookChapterOrVerse)
{
    std::unique_ptr<TCommentary> m =
        TCommentary::Create(Path(u"mine.cmt.qvm"_s), u"Mine"_s, QString(), QString(), u"rtf"_s);
    const int v5 = m->AddEntry(Range(43, 3, 5));
    const int c0v5 = m->AddEntry(Range(43, 0, 5));
    // Ends at verse 4, just short of 5, so the query for 43.3.5 must not return it.
    const int v1 = m->AddEntry(Range(43, 3, 1, 4));
    const int other = m->AddEntry(Range(43, 4, 5));
    m->AddEntry(Range(44, 3, 5));
    // Passes just the start of the range to the filter, and checks along the way that the subject
    // in each match is the one the module gives for that id.
    const auto ids = [&](int b, int c, int v) {
        QList<TTopicMatch> list;
        m->FilterTopics(list, Range(b, c, v).fBCV);
        QList<int> out;
        for (const TTopicMatch& t : list) {
            EXPECT_EQ(t.subject, m->GetTopicSubject(t.id));
            out.append(t.id);
        }
        return out;
    };
    struct TFilterCase {
        int b, c, v;
        QList<int> expected;
    };
    // The expected order is by chapter and verse, not by creation: for 43.3 the entry for verses 1
    // to 4 comes before verse 5, although it was added later. The entry in book 44 appears in none
    // of the lists.
    const TFilterCase cases[] = {
        {43, 0, 5, {c0v5}},  // verse 5 with chapter 0: the verse query with ci = 0
        {43, 3, 5, {v5}},
        {43, 3, 0, {v1, v5}},
        {43, 0, 0, {c0v5, v1, v5, other}},
        {45, 0, 0, {}},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b << "." << c.c << "." << c.v);
        EXPECT_EQ(ids(c.b, c.c, c.v), c.expected);
    }
}

// Content compressed aside (a long topic's store compresses it on another
// thread) is stored as the module's own compression would store it, and
// read back the same; a module that does not compress never gets it.
TEST_F(ModuleEditingTest, ContentCompressedAsideIsStoredAsTheModuleWouldStoreIt)
{
    // 40 times 22 characters plus the RTF frame makes 888 bytes of very repetitive text, which
    // compresses well.
    const QByteArray rtf = "{\\rtf1 " + QByteArray("a long study of grace ").repeated(40) + "}";
    std::unique_ptr<TBook> b = NewBook();
    const int a = b->AddEntry(u"Grace"_s, "{\\rtf1 grace}", u"grace"_s, {}, 0, false, false, {}, true);
    const int c = b->AddEntry(u"Faith"_s, "{\\rtf1 faith}", u"faith"_s, {}, 0, false, false, {}, true);
    std::unique_ptr<TCommentary> m =
        TCommentary::Create(Path(u"packed.cmt.qvm"_s), u"Packed"_s, QString(), QString(), u"rtf"_s);
    const int e = m->AddEntry(Range(1, 1, 1));
    const int f = m->AddEntry(Range(1, 1, 2));
    for (TModule* md : {static_cast<TModule*>(b.get()), static_cast<TModule*>(m.get())}) {
        // Set before the updates, because the entry passed in uncompressed has to be compressed by
        // the module itself for the comparison to mean anything.
        md->NoteCommittedCompressed(true);
        // The two classes take different arguments, the book also a subject and flags, so the call
        // can't go through the base pointer. The last argument says that the data is already
        // compressed.
        const auto update = [&](int id, const QByteArray& data, bool packed) {
            return md == b.get() ? b->UpdateEntry(id, {}, data, u"grace"_s, {}, false, true, packed)
                                 : m->UpdateEntry(id, data, u"grace"_s, {}, packed);
        };
        const int plain = md == b.get() ? a : e;
        const int aside = md == b.get() ? c : f;
        ASSERT_TRUE(update(plain, rtf, false));
        ASSERT_TRUE(update(aside, CompressBlob(rtf), true));
        const QString row = u"select data from content where topic_id=%1"_s;
        const QByteArray stored = Blob(md->Db(), row.arg(aside));
        EXPECT_TRUE(IsCompressedBlob(stored.constData(), stored.size()));
        // Both entries must hold the same bytes, whichever side did the compressing.
        EXPECT_EQ(stored, Blob(md->Db(), row.arg(plain)));
        // One decompression must give back the RTF; data that had been compressed a second time on
        // storing would still be packed here.
        EXPECT_EQ(DecompressBlob(stored), rtf);
    }
}

}  // namespace
