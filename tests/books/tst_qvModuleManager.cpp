/*
 * Runs the module manager against real module files in a temporary program folder and checks what
 * it loads, renames, stores and finds. Tests usually write files with Make or MakeDct, call Start,
 * then compare the manager's lists with values read straight from the files, the settings and the
 * cache. Start can be called again to play a restart: it drops the running manager first, which
 * invalidates module pointers taken from it. Prompts and status texts do not reach a user; the
 * fixture records them, and a test can supply its own replies. The manager, the settings and the
 * official creator list are globals, so the order of set-up and tear-down matters.
 */
#include "qvModuleManager.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvVolumeManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using TRows = QList<std::pair<QString, std::optional<QString>>>;

using qvtest::TDb;

// Reads through a connection of its own, so the result is what the file holds and not what a
// loaded module reports. A missing row comes back as nullopt, which is different from a stored
// empty text.
std::optional<QString> FileValue(const QString& path, const QString& name)
{
    TDb db(path);
    return ReadConfigValue(db, name);
}

// Open descriptors of this process on the file: a module's connection keeps one.
int OpenHandles(const QString& path)
{
    // The links below /proc/self/fd name the resolved file. Without the canonical path, a
    // temporary folder reached through a symbolic link would give a count of 0 even with the file
    // open. The file must exist, as the canonical path is empty otherwise.
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    // The folder holds one link per open descriptor, so a file opened twice counts twice. The
    // System filter also lets in links that lead to no regular file, such as pipes; they simply do
    // not match the target.
    for (const QFileInfo& fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            ++n;
    return n;
}

// A null entry becomes a visible "<null>", so a comparison fails with a readable list instead of
// crashing the test run.
QStringList Abbrevs(const TModules& mods)
{
    QStringList l;
    for (const TModule* m : mods)
        l.append(m ? m->Abbrev() : u"<null>"_s);
    return l;
}

// Same treatment of null entries as in Abbrevs; the order is that of the list passed in, so
// comparisons check the sorting too.
QStringList Ids(const TModules& mods)
{
    QStringList l;
    for (const TModule* m : mods)
        l.append(m ? m->ModuleID() : u"<null>"_s);
    return l;
}

// Splits at CR LF only, so a file with bare LF ends comes back as a single line and the comparison
// fails. That way the callers check the line ends along with the text.
QStringList TextLines(const QString& path)
{
    QByteArray bytes = qvtest::ReadAll(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A closing line end leaves one empty text behind the last line, which is removed below. An
    // empty file, or one with just the byte order mark, therefore gives an empty list: split
    // returns one empty text and that one is dropped.
    QStringList lines = QString::fromUtf8(bytes).split(u"\r\n"_s);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A scratch program folder with its own configuration and cache; each test
// writes modules below "prog/Books", and the registry knows exactly those.
class ModuleManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The scratch folders come first, as the settings file and the module files are created
        // inside them.
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        iniFile = std::make_unique<TqVMemIniFileEx>(path(u"config.ini"_s));
        qvFileManagerFinalize();
        TPromptService reader;
        // The text is recorded before any reply is worked out, so CountShown also sees prompts
        // answered by a test's own function.
        reader.ask = [this](const TPromptRequest& r) -> int {
            shown.append(r.text);
            if (answer)
                return answer(r.text, r.type);
            // The low four bits of the type hold the button set. A plain OK box gets OK; any other
            // set gets Yes, so a test that installs no answer agrees to whatever is asked.
            return (r.type & 0xF) == MB_OK ? IDOK : IDYES;
        };
        prompt.emplace(std::move(reader));
    }
    void TearDown() override
    {
        // The manager goes first, while the settings and the prompt service still exist: ending it
        // closes the modules and writes the cache. Resetting iniFile earlier would take the
        // settings away from under it.
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        ResetFolderCache();
    }

    // Cleaned so that expected paths can be compared as plain text with the paths the manager
    // reports.
    QString path(const QString& rel) const { return QDir::cleanPath(root.filePath(rel)); }
    QString book(const QString& name) const { return path(u"prog/Books/"_s + name); }

    // A module file of the kind; rows are written (or, without a value,
    // deleted) before anything opens it. Published unless rows say "user".
    QString Make(const QString& name, TModuleKind kind, const TRows& rows = {})
    {
        // The name may carry a subfolder, as in "0/a.dct.qvm"; the missing folder is made first
        // because the database file cannot be created without it.
        const QString p = book(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, kind, {u"Title of "_s + name, u"Description"_s, u"About"_s, u"AB"_s, u"rtf"_s});
        TDb db(p);
        // Written before the rows so that a row with the key "user" overrides it. Moving it below
        // the loop would turn user modules back into published ones.
        WriteConfigValue(db, u"user"_s, u"0"_s);
        for (const auto& [key, value] : rows) {
            if (value)
                WriteConfigValue(db, key, *value);
            else
                DeleteConfigValue(db, key);
        }
        return p;
    }
    QString MakeDct(const QString& name, const QString& id, const QString& abbrev, const TRows& more = {})
    {
        // The extra rows come after id and abbrev, so a caller can override either of them through
        // them.
        TRows rows{{u"id"_s, id}, {u"abbrev"_s, abbrev}};
        rows += more;
        return Make(name, TModuleKind::Dictionary, rows);
    }
    // Must run before Start, since loading is when the subject index and the Strong's flags are
    // worked out from these topics. Ids count from 1 and double as rel_order, so the topics stand
    // in the order of the list. They are top-level topics (pid 0), each with a small content row.
    static void AddTopics(const QString& p, const QStringList& subjects)
    {
        TDb db(p);
        int id = 1;
        for (const QString& s : subjects) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s, {id, s, id});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s, {id, QByteArray("text")});
            ++id;
        }
    }

    // Scans the program folder and starts the manager as the program does.
    TModuleManager& Start()
    {
        // The old manager must be gone before the new one is built: its end writes the cache that
        // the next start reads, and it releases the connections to the files. Module pointers and
        // references from an earlier Start are dead after this line.
        gModules.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(path(u"prog"_s));
        // The constructor loads the modules; duplicates are settled in the separate step after it,
        // and the tests expect the state after both.
        gModules = std::make_unique<TModuleManager>([this](const QString& text) { status.append(text); });
        gModules->dupModuleIDs();
        return *gModules;
    }

    // Counts by the fixed beginning of a message, at most 20 characters and cut at the first "%".
    // A text like "Cannot open %s" is looked for as "Cannot open ". Two messages that share this
    // beginning are counted together, and a text that starts with its argument would match
    // everything shown.
    int CountShown(const QString& key) const
    {
        // The text up to its first argument.
        QString text = _rcw(key).left(20);
        if (const qsizetype pct = text.indexOf(u'%'); pct >= 0)
            text.truncate(pct);
        return int(std::count_if(shown.cbegin(), shown.cend(), [&](const QString& s) { return s.startsWith(text); }));
    }

    // Declared first and so destroyed last: the folder is removed after the other members are
    // gone.
    QTemporaryDir root;
    // Prompt texts in the order they came up. Tests that start the manager several times clear it
    // between runs when they count per run.
    QStringList shown;
    QStringList status;
    // When set, it replies to each prompt in place of the default. It receives the text and the
    // raw type flags and must return a button id.
    std::function<int(const QString&, unsigned)> answer;
    // Optional so that SetUp can install it late and TearDown can remove it at a chosen moment.
    // Its function holds a pointer to the fixture, so it must not outlive it.
    std::optional<TScopedPromptService> prompt;
};

// ---- Loading ----

TEST_F(ModuleManagerTest, LoadsEveryKindSortedByAbbreviationAndPassesOverUserData)
{
    Make(u"b.dct.qvm"_s, TModuleKind::Dictionary, {{u"abbrev"_s, u"beta"_s}});
    Make(u"a.cmt.qvm"_s, TModuleKind::Commentary, {{u"abbrev"_s, u"Alpha"_s}});
    Make(u"g.gbk.qvm"_s, TModuleKind::GeneralBook, {{u"abbrev"_s, u"gamma"_s}});
    Make(u"d.map.qvm"_s, TModuleKind::Media, {{u"abbrev"_s, u"Delta"_s}});
    Make(u"o.dct.qvm"_s, TModuleKind::Dictionary, {{u"abbrev"_s, u"\u00C4rger"_s}});
    Make(u"e.rdp.qvm"_s, TModuleKind::ReadingPlan, {{u"abbrev"_s, u"Eps"_s}});
    // The template row is what separates this plan from "Eps": it lands in the list of templates
    // and does not appear in Modules().
    Make(u"t.rdp.qvm"_s, TModuleKind::ReadingPlan, {{u"abbrev"_s, u"Tpl"_s}, {u"template"_s, u"1"_s}});
    {
        // A user-data file: the same extension, another type.
        TDb db(book(u"my.xrefs.qvm"_s));
        // Type 10 is none of the module kinds made above. The file is passed over without an entry
        // in the failed list, which the check on FailedModulesPaths below confirms.
        sql_exec(db, u"create table config(name text, value text); insert into config values('type','10');"_s);
    }

    TModuleManager& m = Start();
    // ASCII letters without case; other characters by code, so "Ä" is last.
    EXPECT_EQ(Abbrevs(m.Modules()), (QStringList{u"Alpha"_s, u"beta"_s, u"Delta"_s, u"Eps"_s, u"gamma"_s, u"\u00C4rger"_s}));
    // The kinds in abbreviation order: Alpha is the commentary, beta a dictionary, Delta media,
    // Eps the plan, gamma the general book and the last one the second dictionary.
    const TModType kinds[] = {mtCmt, mtDct, mtMedia, mtPlan, mtBook, mtDct};
    for (int i = 0; i < m.GetCount(); ++i)
        EXPECT_EQ(m.Get(i)->GetModType(), kinds[i]) << i;
    EXPECT_EQ(Abbrevs(m.RPTplModules()), QStringList{u"Tpl"_s});
    EXPECT_TRUE(m.FailedModulesPaths().isEmpty()) << m.FailedModulesErrors().join(u'\n').toStdString();
    // The count itself is the first index out of range. Both ends raise an error instead of
    // handing back null.
    EXPECT_THROW(m.Get(m.GetCount()), EListError);
    EXPECT_THROW(m.Get(-1), EListError);
}

TEST_F(ModuleManagerTest, BadFilesAreRecordedWithTheirReasonAndTheOthersLoad)
{
    const QString good1 = MakeDct(u"good1.dct.qvm"_s, u"g1"_s, u"G1"_s);
    // The bytes lack the SQLite header, so the file fails with "not a database". The next file is
    // a proper database and fails later, for want of a config table.
    qvtest::WriteAll(book(u"garbage.dct.qvm"_s), QByteArray(4096, '\x5A'));
    {
        TDb db(book(u"noconfig.dct.qvm"_s));
        sql_exec(db, u"create table topics(id integer)"_s);
    }
    // Here the config is intact and only the topics table is dropped, so the reason recorded must
    // name that table.
    const QString notopics = MakeDct(u"notopics.dct.qvm"_s, u"nt"_s, u"NT"_s);
    {
        TDb db(notopics);
        sql_exec(db, u"drop table topics"_s);
    }
    // Damaged after its header: the first pages are fine, the rest is noise.
    const QString damaged = MakeDct(u"damaged.dct.qvm"_s, u"dm"_s, u"DM"_s);
    AddTopics(damaged, {u"one"_s});
    {
        QFile f(damaged);
        // The file is overwritten in place from byte 1024 to its old end, so its size does not
        // change and the database header stays readable.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(1024);
        f.write(QByteArray(int(f.size()) - 1024, '\xFF'));
    }
    const QString good2 = MakeDct(u"zgood2.dct.qvm"_s, u"g2"_s, u"G2"_s);
    // The reader's own damaged data files: the user-data manager tells of
    // them, they are no failed modules.
    for (const QString& name : {u"my.lyts.qvm"_s, u"my.BHLS.qvm"_s, u"a.xrefs.qvm"_s, u"a.vsls.qvm"_s,
                                u"a.hdgs.qvm"_s, u"a.prgs.qvm"_s})
        qvtest::WriteAll(book(name), QByteArray(4096, '\x5A'));

    TModuleManager& m = Start();
    EXPECT_EQ(Ids(m.Modules()), (QStringList{u"g1"_s, u"g2"_s}));
    // In path order, which is also the order of the error texts: index 1 below is the garbage file
    // and index 3 the one without topics.
    const QStringList expectedFailed{book(u"damaged.dct.qvm"_s), book(u"garbage.dct.qvm"_s),
                                     book(u"noconfig.dct.qvm"_s), notopics};
    EXPECT_EQ(m.FailedModulesPaths(), expectedFailed);
    ASSERT_EQ(m.FailedModulesErrors().size(), 4);
    for (const QString& e : m.FailedModulesErrors())
        EXPECT_FALSE(e.isEmpty());
    EXPECT_TRUE(m.FailedModulesErrors()[1].contains(u"not a database"_s)) << m.FailedModulesErrors()[1].toStdString();
    EXPECT_TRUE(m.FailedModulesErrors()[3].contains(u"topics"_s)) << m.FailedModulesErrors()[3].toStdString();
    // No connection of a failed file is left open.
    for (const QString& p : expectedFailed)
        EXPECT_EQ(OpenHandles(p), 0) << p.toStdString();
    // The counterpart to the zeros above: a loaded module holds exactly one descriptor, which
    // shows that OpenHandles does see connections in this folder.
    EXPECT_EQ(OpenHandles(good1), 1);
}

TEST_F(ModuleManagerTest, AModuleThatFailsAfterItWasMadeIsFreedAndClosed)
{
#ifndef QV_FAULT_INJECTION
    // The step that must fail cannot be provoked from outside, so the test is skipped in builds
    // without the seam.
    GTEST_SKIP() << "needs the fault seams (QV_FAULT_INJECTION)";
#else
    // The subject index build (a step after the object exists) raises.
    const QString bad = MakeDct(u"bad.dct.qvm"_s, u"bad"_s, u"B"_s);
    AddTopics(bad, {u"Aaron"_s});
    // A commentary has no subject index: it loads.
    Make(u"ok.cmt.qvm"_s, TModuleKind::Commentary, {{u"id"_s, u"ok"_s}, {u"abbrev"_s, u"OK"_s}});
    // The guard lives only as long as this function, so the fault strikes during Start and is gone
    // before the checks run. The reference stays valid because the manager belongs to gModules.
    TModuleManager& m = [&]() -> TModuleManager& {
        const TFaultGuard fault(SubjectIndexFaultSeam(),
                                [](int) { throw ESqlite3Exception(u"[13]: database or disk is full"_s); });
        return Start();
    }();
    EXPECT_EQ(Ids(m.Modules()), QStringList{u"ok"_s});
    EXPECT_EQ(m.FailedModulesPaths(), QStringList{bad});
    // The exception text is recorded unchanged, error code included.
    EXPECT_EQ(m.FailedModulesErrors(), QStringList{u"[13]: database or disk is full"_s});
    EXPECT_EQ(OpenHandles(bad), 0);
#endif
}

TEST_F(ModuleManagerTest, ModulesAskingForANewerProgramAreLeftOutWithAMessage)
{
    struct Case {
        const char* name;
        // The underscore is needed because "requires" is a keyword from C++20 on. An empty
        // optional deletes the row, so the module states no requirement.
        std::optional<QString> requires_;
        bool loads;
    };
    // The program's own version lies above 7.0.0.1535 and below 9.9.9.9. The last case adds a
    // further part to that version, which must already count as newer, so the limit is tested
    // right at its edge.
    const Case cases[] = {
        {"none.dct.qvm", std::nullopt, true},
        {"old.dct.qvm", u"3.0.0.702"_s, true},
        {"user.dct.qvm", u"7.0.0.1535"_s, true},
        {"newer.dct.qvm", u"9.9.9.9"_s, false},
        {"next.dct.qvm", QString::fromLatin1(QV_VERSION_TEXT) + u".1"_s, false},  // one build after this program
    };
    for (const Case& c : cases)
        MakeDct(QString::fromLatin1(c.name), QString::fromLatin1(c.name), QString::fromLatin1(c.name),
                {{u"requires"_s, c.requires_}});
    TModuleManager& m = Start();
    for (const Case& c : cases) {
        const QString p = book(QString::fromLatin1(c.name));
        EXPECT_EQ(m.GetModuleFromPath(p) != nullptr, c.loads) << c.name;
        // The message has to name the file by its full path, so each prompt can be matched to its
        // case.
        const bool named = std::any_of(shown.cbegin(), shown.cend(), [&](const QString& s) { return s.contains(p); });
        EXPECT_EQ(named, !c.loads) << c.name;
    }
    // A module that wants a newer program is not a damaged one: it is told to the reader but not
    // listed as failed.
    EXPECT_TRUE(m.FailedModulesPaths().isEmpty());
    // Two of the five cases ask for more than this program offers, and each gets a message of its
    // own.
    EXPECT_EQ(CountShown(u"rc_bookview_requiresnewer"_s), 2);
}

// ---- Missing ids ----

TEST_F(ModuleManagerTest, MissingIdComesFromTheFileNameAndOnlyAUserFileStoresIt)
{
    struct Case {
        const char* file;
        TModuleKind kind;
        std::optional<QString> id;
        bool user;
        QString expected;
        // What the id row of the file must hold after loading; nullopt means the row must still be
        // absent.
        std::optional<QString> inFile;
    };
    const Case cases[] = {
        {"Notes.cmt.qvm", TModuleKind::Commentary, std::nullopt, false, u"Notes.cmt"_s, std::nullopt},
        {"Odd.dct.qvm", TModuleKind::Dictionary, u"x???"_s, false, u"Odd.dct"_s, u"x???"_s},
        {"Mine.dct.qvm", TModuleKind::Dictionary, std::nullopt, true, u"Mine.dct"_s, u"Mine.dct"_s},
        {"Dot.gbk.qvm", TModuleKind::GeneralBook, u"."_s, true, u"Dot.gbk"_s, u"Dot.gbk"_s},
    };
    for (const Case& c : cases)
        Make(QString::fromLatin1(c.file), c.kind, {{u"id"_s, c.id}, {u"user"_s, c.user ? u"1"_s : u"0"_s}});
    // The second run differs inside: user files now bring a stored id, while published ones have
    // theirs derived again. Both must end at the same id.
    for (int run = 0; run < 2; ++run) {
        TModuleManager& m = Start();
        for (const Case& c : cases) {
            const QString p = book(QString::fromLatin1(c.file));
            TModule* md = m.GetModuleFromPath(p);
            ASSERT_TRUE(md) << c.file;
            EXPECT_EQ(md->ModuleID(), c.expected) << c.file;
            EXPECT_EQ(m.GetModule(c.expected), md) << c.file;
            EXPECT_EQ(FileValue(p, u"id"_s), c.inFile) << c.file;
        }
    }
    EXPECT_EQ(CountShown(u"rc_bookview_noid"_s), 0);
}

TEST_F(ModuleManagerTest, MissingIdQuestionAnswers)
{
    // Yes, No and the third answer (yes to all), with the question switched on.
    struct Case {
        int answer;
        // How many times the question comes up for the two modules; "yes to all" settles both with
        // the first reply.
        int asked;
        QString firstId, secondId;
    };
    const Case cases[] = {
        {IDYES, 2, u"A.dct"_s, u"B.dct"_s},
        {IDNO, 2, u"a???"_s, u"b???"_s},
        {IDYESTOALL, 1, u"A.dct"_s, u"B.dct"_s},
    };
    Make(u"A.dct.qvm"_s, TModuleKind::Dictionary, {{u"id"_s, u"a???"_s}, {u"abbrev"_s, u"1"_s}});
    Make(u"B.dct.qvm"_s, TModuleKind::Dictionary, {{u"id"_s, u"b???"_s}, {u"abbrev"_s, u"2"_s}});
    iniFile->WriteBool(u"general"_s, u"show.no.id.msg"_s, true);
    for (const Case& c : cases) {
        shown.clear();
        // Only the box with the yes-to-all buttons gets the reply of the case; anything else is
        // confirmed with OK, so an unrelated prompt cannot change the outcome.
        answer = [&](const QString&, unsigned type) { return (type & 0xF) == MB_YESNOYESTOALL ? c.answer : IDOK; };
        TModuleManager& m = Start();
        EXPECT_EQ(CountShown(u"rc_bookview_noid"_s), c.asked) << c.answer;
        EXPECT_EQ(Ids(m.Modules()), (QStringList{c.firstId, c.secondId})) << c.answer;
    }
    // Switched off: nothing is asked and nothing changes.
    iniFile->WriteBool(u"general"_s, u"ignore.empty.book.id"_s, true);
    shown.clear();
    EXPECT_EQ(Ids(Start().Modules()), (QStringList{u"a???"_s, u"b???"_s}));
    EXPECT_TRUE(shown.isEmpty());
}

// ---- The cache ----

TEST_F(ModuleManagerTest, CacheIsWrittenAtTheEndAndUsedUntilTheFileChanges)
{
    const QString a = MakeDct(u"a.dct.qvm"_s, u"a"_s, u"A"_s);
    const QString b = MakeDct(u"b.dct.qvm"_s, u"b"_s, u"B"_s);
    Start();
    // Ending the manager is what writes the cache. Without this line the file would not be there
    // yet.
    gModules.reset();

    const QString cache = TModuleManager::CacheFilePath();
    ASSERT_TRUE(QFileInfo::exists(cache));
    {
        // Each module has a section named by its full path. Size and age in it serve to recognise
        // the file at the next start.
        TqVMemIniFileAccess ini(cache);
        for (const QString& p : {a, b}) {
            EXPECT_EQ(ini.ReadString(p, u"_cache.file.size"_s, {}), QString::number(QFileInfo(p).size()));
            EXPECT_EQ(ini.ReadString(p, u"_cache.file.age"_s, {}), QString::number(TBibleModule::WideFileAgeUTC(p)));
            EXPECT_EQ(ini.ReadString(p, u"_cache.embedded.fonts"_s, {}), u"0"_s);
        }
    }
    // A value the modules kept is handed back while the file stays the same.
    {
        QByteArray bytes = qvtest::ReadAll(cache);
        // Plants an extra key in both sections, next to a value known to be there. The modules can
        // only learn of it from the cache, so reading it back proves that the section was used.
        bytes.replace("_cache.embedded.fonts=0", "_cache.embedded.fonts=0\r\n_cache.kept=yes");
        qvtest::WriteAll(cache, bytes);
    }
    TModuleManager& m = Start();
    EXPECT_EQ(m.GetModule(u"a"_s)->GetAttribute(u"_cache.kept"_s), u"yes"_s);
    EXPECT_EQ(m.GetModule(u"b"_s)->GetAttribute(u"_cache.kept"_s), u"yes"_s);
    gModules.reset();
    // The cache file keeps it for the next start too.
    EXPECT_TRUE(qvtest::ReadAll(cache).contains("_cache.kept=yes"));

    // a grows, b gets another date: both sections are dropped.
    {
        // 50000 bytes make sure the database grows by whole pages. A small row could fit into free
        // space and leave the size unchanged. The block closes the connection before the next
        // start.
        TDb db(a);
        sql_exec_params(db, u"insert into content(topic_id, data) values(99, ?)"_s, {QByteArray(50000, 'x')});
    }
    QFile fb(b);
    ASSERT_TRUE(fb.open(QIODevice::ReadWrite));
    // The date is moved back, not forward: an older file must drop its section as well, so the age
    // is checked for being equal and not for being newer.
    ASSERT_TRUE(fb.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    fb.close();
    TModuleManager& again = Start();
    // Only the planted key can show the difference, since the regular cache values are worked out
    // again for the changed file.
    EXPECT_EQ(again.GetModule(u"a"_s)->GetAttribute(u"_cache.kept"_s), QString());
    EXPECT_EQ(again.GetModule(u"b"_s)->GetAttribute(u"_cache.kept"_s), QString());
}

TEST_F(ModuleManagerTest, UnreadableCacheGivesAnEmptyCache)
{
    MakeDct(u"a.dct.qvm"_s, u"a"_s, u"A"_s);
    // The length is given because the third byte is a NUL, at which a plain string would end.
    qvtest::WriteAll(TModuleManager::CacheFilePath(), QByteArray("\xFF\xFE\x00garbage[[[\n=\n", 17));
    TModuleManager& m = Start();
    EXPECT_EQ(m.GetCount(), 1);
    // The section is filled in afresh, so the modules get their usual cache values despite the
    // unreadable file.
    EXPECT_EQ(m.GetModule(u"a"_s)->GetAttribute(u"_cache.embedded.fonts"_s), u"0"_s);
}

// ---- Duplicate ids ----

TEST_F(ModuleManagerTest, DuplicateIdGetsTheSameSuffixOnEveryStartAndFilesKeepTheirIds)
{
    const QString p1 = MakeDct(u"one.dct.qvm"_s, u"dup"_s, u"Same"_s);
    const QString p2 = MakeDct(u"two.dct.qvm"_s, u"dup"_s, u"Same"_s);
    // The reader's settings of the shared id belong to the module that keeps it.
    iniFile->WriteString(u"module:dup"_s, u"abbrev"_s, u"Kept"_s);

    // The number is computed from the path of the renamed file, so it comes out the same on each
    // start as long as the file stays where it is.
    const QString renamedId = u"dup_DUPLICATE_ID_"_s + QString::number(TVolumeManager::DuplicateIdNumber(p1));
    for (int run = 0; run < 2; ++run) {
        TModuleManager& m = Start();
        TModule* first = m.GetModuleFromPath(p1);
        TModule* second = m.GetModuleFromPath(p2);
        ASSERT_TRUE(first && second);
        // Of two equal candidates the first by path gives up the id: "one" is renamed and "two"
        // keeps "dup".
        EXPECT_EQ(first->ModuleID(), renamedId) << run;
        EXPECT_EQ(second->ModuleID(), u"dup"_s);
        EXPECT_EQ(m.GetModule(u"dup"_s), second);
        EXPECT_EQ(m.GetModule(renamedId), first);
        // The renamed one shows its own abbreviation (no longer the same as
        // its partner's, so neither is marked).
        EXPECT_EQ(second->Abbrev(), u"Kept"_s);
        // The renamed module reads settings under its new id, so "Kept" does not reach it. In the
        // first run it shows the abbreviation of its file; in the second the one set at the end of
        // the first.
        EXPECT_EQ(first->Abbrev(), run == 0 ? u"Same"_s : u"Mine"_s);
        // The suffix exists in memory only for published modules, so it has to be given again on
        // each start.
        EXPECT_EQ(FileValue(p1, u"id"_s), u"dup"_s);
        EXPECT_EQ(FileValue(p2, u"id"_s), u"dup"_s);
        EXPECT_EQ(iniFile->ReadString(u"module:dup"_s, u"abbrev"_s, {}), u"Kept"_s);
        // The keeper of the id is listed first and the renamed module after it, with its new id.
        EXPECT_EQ(TextLines(TModuleManager::DuplicatesReportPath()),
                  (QStringList{u"title: Title of two.dct.qvm | id: dup | path: "_s + p2,
                               u"title: Title of one.dct.qvm | id: "_s + renamedId + u" | path: "_s + p1}));
        if (run == 0) {
            // Stored in the settings under the renamed id. The second run finds it only if the
            // suffix comes out the same.
            ASSERT_TRUE(first->SetAbbrev(u"Mine"_s));
        }
    }
    EXPECT_EQ(iniFile->ReadString(u"module:"_s + renamedId, u"abbrev"_s, {}), u"Mine"_s);
}

TEST_F(ModuleManagerTest, SameAbbreviationsOfDuplicatesAreMarkedForTheRunOnly)
{
    const QString p1 = MakeDct(u"one.dct.qvm"_s, u"dup"_s, u"Same"_s);
    const QString p2 = MakeDct(u"two.dct.qvm"_s, u"dup"_s, u"Same"_s);
    TModuleManager& m = Start();
    // The renamed one is told apart; the other, visited later with no
    // partner left, shows its own.
    EXPECT_EQ(m.GetModuleFromPath(p1)->Abbrev(), u"Same_DUPLICATE_ID_"_s);
    EXPECT_EQ(m.GetModuleFromPath(p2)->Abbrev(), u"Same"_s);
    // The mark must not reach the settings or the file; otherwise it would come back at the next
    // start as if the reader had chosen it.
    EXPECT_FALSE(iniFile->SectionExists(u"module:dup"_s));
    EXPECT_FALSE(iniFile->ReadString(u"module:"_s + m.GetModuleFromPath(p1)->ModuleID(), u"abbrev"_s, {})
                     .contains(u"_DUPLICATE_ID_"_s));
    EXPECT_EQ(FileValue(p1, u"abbrev"_s), u"Same"_s);
    EXPECT_EQ(CountShown(u"rc_msg_duplicate_book_id"_s), 0);
}

TEST_F(ModuleManagerTest, OfficialCreatorKeepsTheId)
{
    iniFile->WriteString(u"general"_s, u"official.module.creator.list"_s, u"Official Press;Other House"_s);
    // A global list that outlives a test. It is emptied here and again at the end, so that the
    // creators of this test and those of others do not mix.
    g_OfficialCreatorList.clear();
    struct Case {
        QString creatorFirst, creatorSecond;
        bool firstRenamed;
        int reportLines;
    };
    // Without an official creator the first file is renamed as usual and the report has two lines.
    // In the second case the name is found inside the creator text regardless of case, and the
    // second file keeps the id. In the third the official first file keeps it, which reverses the
    // usual outcome. Where an official creator decides, the report has one line.
    const Case cases[] = {
        {QString(), QString(), true, 2},
        {QString(), u"The OFFICIAL press"_s, true, 1},
        {u"Official Press"_s, QString(), false, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        QDir(book(QString::number(n))).removeRecursively();
        // The case number goes into folder and id ("0/a.dct.qvm" with "x0"), so no case meets ids
        // or paths of an earlier one.
        const QString p1 = MakeDct(u"%1/a.dct.qvm"_s.arg(n), u"x%1"_s.arg(n), u"A"_s, {{u"creator"_s, c.creatorFirst}});
        const QString p2 = MakeDct(u"%1/b.dct.qvm"_s.arg(n), u"x%1"_s.arg(n), u"B"_s, {{u"creator"_s, c.creatorSecond}});
        TModuleManager& m = Start();
        TModule* renamed = m.GetModuleFromPath(c.firstRenamed ? p1 : p2);
        TModule* kept = m.GetModuleFromPath(c.firstRenamed ? p2 : p1);
        EXPECT_EQ(kept->ModuleID(), u"x%1"_s.arg(n)) << n;
        EXPECT_EQ(renamed->ModuleID(), u"x%1_DUPLICATE_ID_%2"_s.arg(n).arg(TVolumeManager::DuplicateIdNumber(renamed->DbPath())))
            << n;
        EXPECT_EQ(TextLines(TModuleManager::DuplicatesReportPath()).size(), c.reportLines) << n;
        // The manager must let go of the files before they are removed; the next case would
        // otherwise start with its modules still open.
        gModules.reset();
        QFile::remove(p1);
        QFile::remove(p2);
        ++n;
    }
    g_OfficialCreatorList.clear();
}

TEST_F(ModuleManagerTest, DuplicatesOfUserModulesKeepTheirSuffixInTheFile)
{
    // User modules may be written to, so here the suffix goes into the file itself. The second run
    // then reads two different ids, finds no duplicate and must still give the same result.
    const QString p1 = MakeDct(u"one.dct.qvm"_s, u"mine"_s, u"M1"_s, {{u"user"_s, u"1"_s}});
    const QString p2 = MakeDct(u"two.dct.qvm"_s, u"mine"_s, u"M2"_s, {{u"user"_s, u"1"_s}});
    const QString renamedId = u"mine_DUPLICATE_ID_"_s + QString::number(TVolumeManager::DuplicateIdNumber(p1));
    for (int run = 0; run < 2; ++run) {
        TModuleManager& m = Start();
        EXPECT_EQ(m.GetModuleFromPath(p1)->ModuleID(), renamedId);
        EXPECT_EQ(m.GetModuleFromPath(p2)->ModuleID(), u"mine"_s);
        EXPECT_EQ(FileValue(p1, u"id"_s), renamedId);
        EXPECT_EQ(FileValue(p2, u"id"_s), u"mine"_s);
    }
}

TEST_F(ModuleManagerTest, DisplayModeMarksAbbreviationsAndKeepsIds)
{
    iniFile->WriteBool(u"general"_s, u"display.duplicate.id.in.abbrev"_s, true);
    // Both modules keep the id "dup" in this mode and so share this settings section: both show
    // "Shared" instead of "One" and "Two".
    iniFile->WriteString(u"module:dup"_s, u"abbrev"_s, u"Shared"_s);
    const QString p1 = MakeDct(u"one.dct.qvm"_s, u"dup"_s, u"One"_s);
    const QString p2 = MakeDct(u"two.dct.qvm"_s, u"dup"_s, u"Two"_s);
    MakeDct(u"three.dct.qvm"_s, u"other"_s, u"Three"_s);
    MakeDct(u"four.dct.qvm"_s, u"other"_s, u"Four"_s);
    for (int run = 0; run < 2; ++run) {
        shown.clear();
        TModuleManager& m = Start();
        // Sorted by abbreviation: Four, Shared, Shared, Three. The ids are therefore other, dup,
        // dup, other.
        EXPECT_EQ(Ids(m.Modules()), (QStringList{u"other"_s, u"dup"_s, u"dup"_s, u"other"_s}));
        // The mark appears once on each of the four modules. The second run proves that it does
        // not pile up, as the stored abbreviation stays without it.
        for (TModule* md : m.Modules())
            EXPECT_EQ(md->Abbrev(), (md->ModuleID() == u"dup"_s ? u"Shared"_s : md->Title().contains(u"three"_s) ? u"Three"_s : u"Four"_s)
                                        + u"_DUPLICATE_ID_"_s);
        // The module entered first (registry order: by path) answers for the id.
        EXPECT_EQ(m.GetModule(u"dup"_s), m.GetModuleFromPath(p1));
        // One message per start, although there are two groups of duplicates. The list of shown
        // texts is cleared for each run, so 1 is the count of that run.
        EXPECT_EQ(CountShown(u"rc_msg_duplicate_book_id"_s), 1);
        EXPECT_EQ(iniFile->ReadString(u"module:dup"_s, u"abbrev"_s, {}), u"Shared"_s);
        EXPECT_EQ(TextLines(TModuleManager::DuplicatesReportPath()).size(), 4);
    }
    (void)p2;
}

TEST_F(ModuleManagerTest, IgnoringDuplicatesLeavesThemAlone)
{
    iniFile->WriteBool(u"general"_s, u"ignore.duplicate.book.id"_s, true);
    MakeDct(u"one.dct.qvm"_s, u"dup"_s, u"Same"_s);
    MakeDct(u"two.dct.qvm"_s, u"dup"_s, u"Same"_s);
    TModuleManager& m = Start();
    // With duplicates ignored the ids and abbreviations stay equal, and no report is written.
    EXPECT_EQ(Ids(m.Modules()), (QStringList{u"dup"_s, u"dup"_s}));
    EXPECT_EQ(Abbrevs(m.Modules()), (QStringList{u"Same"_s, u"Same"_s}));
    EXPECT_FALSE(QFileInfo::exists(TModuleManager::DuplicatesReportPath()));
}

TEST_F(ModuleManagerTest, ChoosingTheOriginalGivesTheOthersAUserSuffix)
{
    const QString p1 = MakeDct(u"one.dct.qvm"_s, u"dup"_s, u"Same"_s);
    const QString p2 = MakeDct(u"two.dct.qvm"_s, u"dup"_s, u"Same"_s);
    // A setting filed under the plain id, used below to follow where the section goes when the id
    // changes hands.
    iniFile->WriteString(u"module:dup"_s, u"view"_s, u"of two"_s);
    TModuleManager& m = Start();
    TModule* renamed = m.GetModuleFromPath(p1);
    TModule* kept = m.GetModuleFromPath(p2);
    ASSERT_TRUE(renamed->ModuleID().contains(u"_DUPLICATE_ID_"_s));

    TModules changed;
    // The chosen module takes the plain id, and its former holder gets a suffix with the number
    // from its own path. The list returned names the chosen module first and then the one that had
    // to give way.
    ASSERT_TRUE(m.OriginalModID(renamed, changed));
    EXPECT_EQ(changed, (TModules{renamed, kept}));
    EXPECT_EQ(renamed->ModuleID(), u"dup"_s);
    EXPECT_EQ(kept->ModuleID(), u"dup_user_duplicate_id_"_s + QString::number(TVolumeManager::DuplicateIdNumber(p2)));
    // The chosen module also loses the mark from its abbreviation. Both now show "Same", and the
    // exchange does not mark them again.
    EXPECT_EQ(renamed->Abbrev(), u"Same"_s);
    EXPECT_EQ(kept->Abbrev(), u"Same"_s);
    EXPECT_EQ(m.GetModule(u"dup"_s), renamed);
    EXPECT_EQ(m.GetModule(kept->ModuleID()), kept);
    // The settings moved on with the module that held the id.
    EXPECT_EQ(iniFile->ReadString(u"module:"_s + kept->ModuleID(), u"view"_s, {}), u"of two"_s);
}

// ---- Look-ups ----

TEST_F(ModuleManagerTest, LookUpsByIdKindPathAndList)
{
    MakeDct(u"d.dct.qvm"_s, u"Strongs"_s, u"S"_s);
    const QString notes = Make(u"Notes.cmt.qvm"_s, TModuleKind::Commentary, {{u"id"_s, u"Notes.cmt"_s}, {u"abbrev"_s, u"N"_s}});
    Make(u"f.cmt.qvm"_s, TModuleKind::Commentary, {{u"id"_s, u"My Footnotes.cmt"_s}, {u"abbrev"_s, u"F"_s}});
    Make(u"b.gbk.qvm"_s, TModuleKind::GeneralBook, {{u"id"_s, u"Book One"_s}, {u"abbrev"_s, u"B"_s}});
    TModuleManager& m = Start();
    TModule* dct = m.GetModule(u"Strongs"_s);
    ASSERT_TRUE(dct);

    struct Case {
        QString id;
        TModType typ;
        QString expected;  // id of the module found, empty: none
    };
    // Ids match without regard to case, and a kind other than mtNone must fit as well. "Notes"
    // also finds "Notes.cmt", so the ending of a commentary may be left out; asked for as a
    // dictionary it finds nothing. An empty id finds nothing either, even though an empty list in
    // GetModules means all modules.
    const Case cases[] = {
        {u"strongs"_s, mtNone, u"Strongs"_s},
        {u"STRONGS"_s, mtDct, u"Strongs"_s},
        {u"Strongs"_s, mtCmt, QString()},
        {u"Notes"_s, mtCmt, u"Notes.cmt"_s},
        {u"notes"_s, mtNone, u"Notes.cmt"_s},
        {u"Notes"_s, mtDct, QString()},
        {u"Notes.cmt"_s, mtCmt, u"Notes.cmt"_s},
        {u"My Footnotes"_s, mtCmt, u"My Footnotes.cmt"_s},
        {u"Book One"_s, mtBook, u"Book One"_s},
        {QString(), mtNone, QString()},
        {u"absent"_s, mtNone, QString()},
    };
    for (const Case& c : cases) {
        TModule* found = m.GetModule(c.id, c.typ);
        EXPECT_EQ(found ? found->ModuleID() : QString(), c.expected) << c.id.toStdString();
    }

    // The result follows the order of the list, not the abbreviations. The empty entry and the
    // unknown id are left out without a gap.
    EXPECT_EQ(Ids(m.GetModules(u"My Footnotes.cmt,,absent,Strongs,Book One"_s)),
              (QStringList{u"My Footnotes.cmt"_s, u"Strongs"_s, u"Book One"_s}));
    EXPECT_EQ(Ids(m.GetModules(u"Strongs;Notes"_s, mtNone, u';')), (QStringList{u"Strongs"_s, u"Notes.cmt"_s}));
    // An empty list stands for all modules of the kind, in abbreviation order: F before N.
    EXPECT_EQ(Ids(m.GetModules(QString(), mtCmt)), (QStringList{u"My Footnotes.cmt"_s, u"Notes.cmt"_s}));
    EXPECT_EQ(m.GetModules(QString()).size(), 4);
    EXPECT_EQ(Ids(m.GetModulesWithVerseSync()), (QStringList{u"My Footnotes.cmt"_s, u"Notes.cmt"_s}));
    // Paths are compared without case, so the upper-case form finds the module even where the file
    // system would tell the two apart.
    EXPECT_EQ(m.GetModuleFromPath(notes.toUpper()), m.GetModule(u"Notes.cmt"_s));
    EXPECT_EQ(m.GetModuleFromPath(book(u"none.qvm"_s)), nullptr);
    EXPECT_EQ(m.FootnotesCmt(), m.GetModule(u"My Footnotes.cmt"_s));

    // In-memory dictionaries answer only when hidden ones are asked for.
    auto* mem = dynamic_cast<TqVDictionary*>(dct);
    m.AddMemModule(mem);
    EXPECT_EQ(m.MemModules().size(), 1);
    EXPECT_EQ(m.GetModule(u"strongs"_s, mtDct, true), dct);
    m.RemoveMemModule(mem);
    EXPECT_TRUE(m.MemModules().isEmpty());
}

TEST_F(ModuleManagerTest, UniqueAbbreviations)
{
    MakeDct(u"a.dct.qvm"_s, u"a"_s, u"ABC"_s);
    MakeDct(u"b.dct.qvm"_s, u"b"_s, u"ABC 1"_s);
    TModuleManager& m = Start();
    // A free text is returned as it is; a taken one gets the first free number. "ABC" and "ABC 1"
    // exist, so the answer is "ABC 2".
    EXPECT_EQ(m.GetUniqueAbbrev(u"ABC"_s), u"ABC 2"_s);
    // Letter case counts here, unlike in the look-up of ids: "abc" is free beside "ABC".
    EXPECT_EQ(m.GetUniqueAbbrev(u"abc"_s), u"abc"_s);
    // A number at the end is part of the text and is not counted up: "ABC 1" becomes "ABC 1 1".
    EXPECT_EQ(m.GetUniqueAbbrev(u"ABC 1"_s), u"ABC 1 1"_s);
    EXPECT_EQ(m.GetUniqueAbbrev(u"XYZ"_s), u"XYZ"_s);
}

TEST_F(ModuleManagerTest, EmptyManagerFindsNothing)
{
    TModuleManager& m = Start();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.GetModule(u"x"_s), nullptr);
    EXPECT_TRUE(m.GetModules(QString()).isEmpty());
    // The finders share one signature, so one loop can call them through member pointers. With no
    // modules each must return null.
    for (auto finder : {&TModuleManager::GetAMorphModule, &TModuleManager::GetAStrongsHModule,
                        &TModuleManager::GetAStrongsGModule, &TModuleManager::GetALemmaHModule,
                        &TModuleManager::GetALemmaGModule, &TModuleManager::GetAGlossHModule,
                        &TModuleManager::GetAGlossGModule})
        EXPECT_EQ((m.*finder)(QString()), nullptr);
}

TEST_F(ModuleManagerTest, AddingRenamingAndDeletingModules)
{
    MakeDct(u"b.dct.qvm"_s, u"b"_s, u"B"_s);
    TModuleManager& m = Start();
    const QString created = book(u"new.cmt.qvm"_s);
    // Made after Start, so the scan has not seen the file and the module can only get in through
    // AddNewModule.
    CreateModuleFile(created, TModuleKind::Commentary, {u"New"_s, {}, {}, {}, u"rtf"_s});
    std::unique_ptr<TModule> md = OpenModule(created);
    // A plain pointer kept for the checks, since ownership moves to the manager two steps later.
    TModule* added = md.get();
    ASSERT_TRUE(added->SetAbbrev(u"A"_s));
    m.AddNewModule(std::move(md));
    // The new module is sorted in by abbreviation and not put at the end.
    EXPECT_EQ(Abbrevs(m.Modules()), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_TRUE(m.Exists(added));
    EXPECT_EQ(m.GetModule(added->ModuleID()), added);

    // A rename is followed by the id list.
    const QString oldId = added->ModuleID();
    ASSERT_TRUE(added->SetModuleID(u"renamed"_s));
    EXPECT_EQ(m.GetModule(u"renamed"_s), added);
    EXPECT_EQ(m.GetModule(oldId), nullptr);

    // Takes the module out of the lists but leaves the object alive, so the pointer may still be
    // used until DeleteModule.
    m.WillDeleteModule(added);
    EXPECT_FALSE(m.Exists(added));
    EXPECT_EQ(m.GetModule(u"renamed"_s), nullptr);
    EXPECT_EQ(m.GetCount(), 1);
    // Frees the object and removes its file. The pointer is dead from here on.
    EXPECT_TRUE(m.DeleteModule(added));
    EXPECT_FALSE(QFileInfo::exists(created));

    // A module still in the list is taken out before it is freed; one the
    // manager does not hold is left alone.
    TModule* b = m.GetModule(u"b"_s);
    EXPECT_TRUE(m.DeleteModule(b));
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.GetModule(u"b"_s), nullptr);
    const QString other = MakeDct(u"x.dct.qvm"_s, u"x"_s, u"X"_s);
    // Opened outside the manager and owned by the test. DeleteModule must refuse it and leave the
    // file in place.
    const auto stranger = OpenModule(other);
    EXPECT_FALSE(m.DeleteModule(stranger.get()));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(ModuleManagerTest, DeletingTheHolderOfASharedIdHandsTheIdOn)
{
    // This mode leaves both modules with the id "dup". Otherwise one of them would be renamed and
    // there would be no shared id to hand on.
    iniFile->WriteBool(u"general"_s, u"display.duplicate.id.in.abbrev"_s, true);
    const QString p1 = MakeDct(u"one.dct.qvm"_s, u"dup"_s, u"One"_s);
    const QString p2 = MakeDct(u"two.dct.qvm"_s, u"dup"_s, u"Two"_s);
    TModuleManager& m = Start();
    TModule* first = m.GetModuleFromPath(p1);
    TModule* second = m.GetModuleFromPath(p2);
    ASSERT_EQ(m.GetModule(u"dup"_s), first);
    m.WillDeleteModule(first);
    // The id list must move on to the remaining holder at once, although the first module has not
    // been freed yet.
    EXPECT_EQ(m.GetModule(u"dup"_s), second);
    EXPECT_TRUE(m.DeleteModule(first));
    // Renaming the other one leaves no stale entry behind.
    ASSERT_TRUE(second->SetModuleID(u"solo"_s));
    EXPECT_EQ(m.GetModule(u"dup"_s), nullptr);
    EXPECT_EQ(m.GetModule(u"solo"_s), second);
}

TEST_F(ModuleManagerTest, NewModulesAgainstTheModuleList)
{
    MakeDct(u"a.dct.qvm"_s, u"a"_s, u"A"_s);
    MakeDct(u"b.dct.qvm"_s, u"b"_s, u"B"_s);
    Make(u"t.rdp.qvm"_s, TModuleKind::ReadingPlan, {{u"id"_s, u"tpl"_s}, {u"template"_s, u"1"_s}});
    Make(u"u.rdp.qvm"_s, TModuleKind::ReadingPlan, {{u"id"_s, u"tpl2"_s}, {u"template"_s, u"1"_s}});
    TModuleManager& m = Start();
    // Without a list from an earlier run nothing counts as new; a first start would otherwise
    // report the whole library.
    EXPECT_TRUE(m.GetNewModules().isEmpty());
    EXPECT_TRUE(m.GetNewRPTplModules().isEmpty());
    // The literal is split after the byte order mark because "A" is a hex digit and would be read
    // as part of the escape before it. The entries differ in case from the ids: "A" covers "a" and
    // "TPL" covers "tpl", so only "b" and "tpl2" are new.
    qvtest::WriteAll(TModuleManager::ModuleListPath(), "\xEF\xBB\xBF" "A\r\nTPL\r\n");
    EXPECT_EQ(Ids(m.GetNewModules()), QStringList{u"b"_s});
    EXPECT_EQ(Ids(m.GetNewRPTplModules()), QStringList{u"tpl2"_s});
}

TEST_F(ModuleManagerTest, ModuleListHoldsTheModulesThenTheTemplates)
{
    MakeDct(u"b.dct.qvm"_s, u"B"_s, u"Bee"_s);
    MakeDct(u"a.dct.qvm"_s, u"A"_s, u"Ay"_s);
    Make(u"t.rdp.qvm"_s, TModuleKind::ReadingPlan, {{u"id"_s, u"T"_s}, {u"template"_s, u"1"_s}});
    TModuleManager& m = Start();
    // A stale list is replaced whole.
    qvtest::WriteAll(TModuleManager::ModuleListPath(), "old\r\nlines\r\nmore\r\nstill\r\n");
    m.SaveModuleListToCacheFile();
    QFile f(TModuleManager::ModuleListPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are compared directly, so the byte order mark and the line ends count too. Modules
    // come by abbreviation, Ay before Bee, which gives A then B; the template follows.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF" "A\r\nB\r\nT\r\n"));
    f.close();
    // What the next start reads: nothing new.
    EXPECT_TRUE(m.GetNewModules().isEmpty());
    EXPECT_TRUE(m.GetNewRPTplModules().isEmpty());
    // A list that holds the same modules is left as it is (a close need
    // not wait for the disk), whatever its line ends.
    qvtest::WriteAll(TModuleManager::ModuleListPath(), "A\nB\nT\n");
    // An old date makes a rewrite visible: saving again would set the time to now, even if the
    // content came out the same.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile g(TModuleManager::ModuleListPath());
        ASSERT_TRUE(g.open(QIODevice::ReadWrite));
        ASSERT_TRUE(g.setFileTime(old, QFileDevice::FileModificationTime));
    }
    m.SaveModuleListToCacheFile();
    // Compared in whole seconds, since a file system may store times more coarsely than QDateTime
    // holds them.
    EXPECT_EQ(QFileInfo(TModuleManager::ModuleListPath()).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_EQ(qvtest::ReadAll(TModuleManager::ModuleListPath()), QByteArray("A\nB\nT\n"));
}

// ---- Strong's numbers and word study ----

TEST_F(ModuleManagerTest, StrongsFlagsAreWorkedOutOnceAndStored)
{
    const QString p = MakeDct(u"s.dct.qvm"_s, u"s"_s, u"S"_s, {{u"strong"_s, u"1"_s}});
    // The two H numbers set the Hebrew flag. "Aaron" is no number and must not count for either
    // language, so the Greek flag becomes "0".
    AddTopics(p, {u"H1"_s, u"H2"_s, u"Aaron"_s});
    TModuleManager& m = Start();
    TModule* s = m.GetModule(u"s"_s);
    EXPECT_EQ(s->GetAttribute(u"strong.h"_s), u"1"_s);
    EXPECT_EQ(s->GetAttribute(u"strong.g"_s), u"0"_s);
    // The flags are written into the file even though the module is a published one, unlike a
    // replaced id.
    EXPECT_EQ(FileValue(p, u"strong.h"_s), u"1"_s);
    EXPECT_EQ(FileValue(p, u"strong.g"_s), u"0"_s);
    const QString checking = GlobalUtils::FormatSafe(_rcw(u"rc_bookview_checkindexforstrongs"_s), {u"S"_s});
    const QString building = GlobalUtils::FormatSafe(_rcw(u"rc_bookview_buildwordindex"_s), {u"S"_s});
    EXPECT_TRUE(status.contains(checking));
    EXPECT_TRUE(status.contains(building));

    // Flags and word index are now stored, so the second start must show neither text. Without
    // clearing, the texts of the first start would still be found.
    status.clear();
    Start();
    EXPECT_FALSE(status.contains(checking));
    EXPECT_FALSE(status.contains(building));
}

TEST_F(ModuleManagerTest, WordStudyDictionaries)
{
    // The abbreviations 1 to 6 fix the order in which the finders meet the dictionaries, and
    // several expected results below depend on being first.
    const QString onlyH = MakeDct(u"1.dct.qvm"_s, u"onlyH"_s, u"1"_s, {{u"strong"_s, u"1"_s}});
    AddTopics(onlyH, {u"H1"_s});
    const QString both = MakeDct(u"2.dct.qvm"_s, u"both"_s, u"2"_s, {{u"strong"_s, u"1"_s}});
    AddTopics(both, {u"G1"_s, u"H1"_s});
    MakeDct(u"3.dct.qvm"_s, u"morph"_s, u"3"_s, {{u"morph"_s, u"1"_s}});
    MakeDct(u"4.dct.qvm"_s, u"lemG"_s, u"4"_s, {{u"lemma.g"_s, u"1"_s}});
    MakeDct(u"5.dct.qvm"_s, u"gloss"_s, u"5"_s, {{u"gloss"_s, u"1"_s}});
    MakeDct(u"6.dct.qvm"_s, u"glossH"_s, u"6"_s, {{u"gloss.h"_s, u"1"_s}});
    TModuleManager& m = Start();
    const auto id = [](const TModule* md) { return md ? md->ModuleID() : QString(); };
    const auto general = [](const QString& key) { return iniFile->ReadString(u"general"_s, key, {}); };

    EXPECT_EQ(id(m.GetAMorphModule(QString())), u"morph"_s);
    // "onlyH" comes earlier and has Hebrew numbers, yet a dictionary covering both languages is
    // preferred. The choice is then stored under the common key and the Hebrew one.
    EXPECT_EQ(id(m.GetAStrongsHModule(QString())), u"both"_s);
    EXPECT_EQ(general(u"dbv.strongs.dct"_s), u"both"_s);
    EXPECT_EQ(general(u"dbv.strongs.h.dct"_s), u"both"_s);
    // Hebrew lemmas: a dictionary of Hebrew Strong's numbers qualifies.
    EXPECT_EQ(id(m.GetALemmaHModule(QString())), u"onlyH"_s);
    EXPECT_EQ(general(u"dbv.lemma.h.dct"_s), u"onlyH"_s);
    // Greek lemmas: the first with Greek Strong's numbers or the lemma flag.
    EXPECT_EQ(id(m.GetALemmaGModule(QString())), u"both"_s);
    // The plain gloss flag covers both languages, and "gloss" comes before "glossH".
    EXPECT_EQ(id(m.GetAGlossHModule(QString())), u"gloss"_s);
    EXPECT_EQ(id(m.GetAGlossGModule(QString())), u"gloss"_s);
    EXPECT_EQ(general(u"dbv.origgloss.g.dct"_s), u"gloss"_s);

    // A view's own choice wins and nothing is written for it.
    iniFile->WriteString(u"view1"_s, u"dbv.strongs.g.dct"_s, u"onlyH"_s);
    iniFile->WriteString(u"view1"_s, u"dbv.origgloss.dct"_s, u"glossH"_s);
    EXPECT_EQ(id(m.GetAStrongsGModule(u"view1"_s)), u"onlyH"_s);
    EXPECT_EQ(id(m.GetAGlossGModule(u"view1"_s)), u"glossH"_s);
    EXPECT_EQ(general(u"dbv.strongs.g.dct"_s), QString());
}

TEST_F(ModuleManagerTest, StrongsFallbackWhenNoDictionaryHasBothTestaments)
{
    const QString onlyH = MakeDct(u"1.dct.qvm"_s, u"onlyH"_s, u"1"_s, {{u"strong"_s, u"1"_s}});
    AddTopics(onlyH, {u"H1"_s});
    TModuleManager& m = Start();
    // A dictionary with only Hebrew numbers is returned for Greek rather than null. Being a
    // makeshift, it is not stored, so a better dictionary added later can still be picked.
    EXPECT_EQ(m.GetAStrongsGModule(QString()), m.GetModule(u"onlyH"_s));
    EXPECT_FALSE(iniFile->ValueExists(u"general"_s, u"dbv.strongs.dct"_s));
    EXPECT_FALSE(iniFile->ValueExists(u"general"_s, u"dbv.strongs.g.dct"_s));
}

TEST_F(ModuleManagerTest, StrongsOfSeparateDictionariesFollowTheNumbersLanguage)
{
    // Either dictionary may come first in the abbreviation order.
    const struct {
        const char* greekAbbrev;
        const char* hebrewAbbrev;
    } cases[] = {{"A", "B"}, {"B", "A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greekAbbrev);
        // Ends the manager of the first round before its files are removed; the modules hold them
        // open.
        gModules.reset();
        QFile::remove(book(u"g.dct.qvm"_s));
        QFile::remove(book(u"h.dct.qvm"_s));
        const QString greek = MakeDct(u"g.dct.qvm"_s, u"greek"_s, QString::fromLatin1(c.greekAbbrev), {{u"strong"_s, u"1"_s}});
        AddTopics(greek, {u"G1"_s, u"G2"_s});
        const QString hebrew = MakeDct(u"h.dct.qvm"_s, u"hebrew"_s, QString::fromLatin1(c.hebrewAbbrev), {{u"strong"_s, u"1"_s}});
        AddTopics(hebrew, {u"H1"_s, u"H2"_s});
        TModuleManager& m = Start();
        // Each language gets the dictionary that has its numbers, whichever is sorted first.
        // Taking simply the first one flagged "strong" would fail in one of the two rounds.
        EXPECT_EQ(m.GetAStrongsHModule(QString()), m.GetModule(u"hebrew"_s));
        EXPECT_EQ(m.GetAStrongsGModule(QString()), m.GetModule(u"greek"_s));
    }
}

// ---- Lists written on request ----

TEST_F(ModuleManagerTest, KnownModulesListQuotesWhatNeedsIt)
{
    // The list is written only on request, so the setting must be in place before Start.
    iniFile->WriteBool(u"general"_s, u"known.modules.list"_s, true);
    const QString p = MakeDct(u"k.dct.qvm"_s, u"k1"_s, u"K, \"one\""_s, {{u"author"_s, u"Ann"_s}});
    Start();
    const QStringList lines = TextLines(TModuleManager::KnownModulesListPath());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], u"abbrev,title,path,id,user,vermajor,verminor,enctypred,compressed,contenttype,descr,r2l,author"_s);
    // The abbreviation holds a comma and quotation marks: it is put in quotes and each inner mark
    // is doubled, so K, "one" becomes "K, ""one""". The title is quoted as well, while the path
    // and the simple values stand bare.
    EXPECT_EQ(lines[1], u"\"K, \"\"one\"\"\",\"Title of k.dct.qvm\","_s + p + u",k1,N,0,0,N,N,rtf,Description,N,Ann"_s);
}

// ---- Index-error list ----

class IdxErrTest : public ModuleManagerTest {
protected:
    QString ListPath() const { return GetAppCacheFolder() + u"IdxErrFiles.list"_s; }
    // Each record begins with the name of a computer, and the counts apply only to that one.
    QString me = GetCurrentComputerName();
};

TEST_F(IdxErrTest, LoadingDropsBadLinesAndSavesTheRest)
{
    // The fields are computer, path, number of failures, the two version numbers of the module and
    // two more numbers that must match the last two arguments of the query. This record therefore
    // answers 3 for 1, 2, 12, 44.
    const QString good = me + u"|/m/a.qvm|3|1|2|12|44"_s;
    const QString other = u"elsewhere|/m/b.qvm|9|1|0|12|44"_s;
    // Two of the four lines are bad: one lacks the computer name, the other has "x" as its count.
    // The last line ends in a bare LF and must still be read.
    qvtest::WriteAll(ListPath(), (u"\xFEFF"_s + good + u"\r\n/m/c.qvm|1|1|2|12|44\r\n"_s + me
                                  + u"|/m/d.qvm|x|1|2|12|44\r\n"_s + other + u"\n"_s)
                                     .toUtf8());
    TModuleManager& m = Start();
    EXPECT_EQ(m.GetIdxErrListCnt(), 2);
    EXPECT_EQ(TextLines(ListPath()), (QStringList{good, other}));
    EXPECT_EQ(m.GetIdxErrCount(u"/m/a.qvm"_s, 1, 2, 12, 44), 3);
    // The record stays in the list and in the file, but failures on another machine say nothing
    // about this one, so the count is 0.
    EXPECT_EQ(m.GetIdxErrCount(u"/m/b.qvm"_s, 1, 0, 12, 44), 0);  // another computer's
}

TEST_F(IdxErrTest, BlankOrNulFileIsReplacedByAnEmptyList)
{
    // The 11 bytes are blanks, line ends, a tab and two NULs. The length has to be given, or the
    // data would end at the first NUL.
    qvtest::WriteAll(ListPath(), QByteArray("  \r\n\0\0\r\n\t\r\n", 11));
    TModuleManager& m = Start();
    EXPECT_EQ(m.GetIdxErrListCnt(), 0);
    EXPECT_TRUE(TextLines(ListPath()).isEmpty());
}

TEST_F(IdxErrTest, CountingFailures)
{
    qvtest::WriteAll(ListPath(), u"elsewhere|/m/b.qvm|9|1|0|12|44\r\n"_s.toUtf8());
    // Set before Start and reached after two failures. The check below turns true at the limit
    // itself, not one above it.
    iniFile->WriteInteger(u"general"_s, u"max.idx.errors"_s, 2);
    TModuleManager& m = Start();
    const QString a = u"/m/a.qvm"_s;
    EXPECT_FALSE(m.HasTooManyIdxErrs(a, 1, 0, 12, 44));
    m.IdxErrIncrease(a, 1, 0, 12, 44);
    EXPECT_EQ(m.GetIdxErrCount(a, 1, 0, 12, 44), 1);
    m.IdxErrIncrease(a, 1, 0, 12, 44);
    EXPECT_TRUE(m.HasTooManyIdxErrs(a, 1, 0, 12, 44));
    // Another version of the module starts counting again.
    m.IdxErrIncrease(a, 1, 1, 12, 44);
    // The record held 2 for version 1.0. For version 1.1 it starts over at 1 instead of going on
    // to 3.
    EXPECT_EQ(m.GetIdxErrCount(a, 1, 1, 12, 44), 1);
    // A stale record is dropped when asked with the current versions.
    EXPECT_EQ(m.GetIdxErrCount(a, 2, 0, 12, 44), 0);
    EXPECT_FALSE(m.IdxErrRecords().contains(a));
    // Another computer's record is never counted nor changed.
    m.IdxErrIncrease(u"/m/b.qvm"_s, 1, 0, 12, 44);
    EXPECT_EQ(m.IdxErrRecords().value(u"/m/b.qvm"_s).ERRCnt, 9);
    EXPECT_EQ(m.GetIdxErrCount(u"/m/b.qvm"_s, 1, 0, 12, 44), 0);
    // Saved after every change.
    m.IdxErrIncrease(a, 3, 0, 12, 44);
    // The old record was dropped above, so this failure is the first for version 3.0 and the saved
    // line shows a count of 1.
    EXPECT_TRUE(TextLines(ListPath()).contains(me + u"|/m/a.qvm|1|3|0|12|44"_s));
}

TEST_F(IdxErrTest, ResetAndCleanUp)
{
    const QString there = MakeDct(u"a.dct.qvm"_s, u"a"_s, u"A"_s);
    // Three cases: a file that exists, a missing file of this computer and a missing file of
    // another one.
    qvtest::WriteAll(ListPath(), (me + u"|"_s + there + u"|1|0|0|12|44\r\n"_s + me + u"|/gone/x.qvm|1|0|0|12|44\r\n"_s
                                  + u"elsewhere|/gone/y.qvm|1|0|0|12|44\r\n"_s)
                                     .toUtf8());
    TModuleManager& m = Start();
    EXPECT_EQ(m.GetIdxErrListCnt(), 3);
    m.DeleteNonExistingIdxErrEntries();
    // The missing file recorded by the other computer stays, because its absence here does not
    // mean that it is gone there.
    EXPECT_EQ(m.IdxErrRecords().keys(), (QStringList{u"/gone/y.qvm"_s, there}));
    EXPECT_EQ(TextLines(ListPath()).size(), 2);
    m.ResetIdxErrList();
    EXPECT_EQ(m.GetIdxErrListCnt(), 0);
    // The file itself is removed, not just emptied, so no old record can return at the next start.
    EXPECT_FALSE(QFileInfo::exists(ListPath()));
    EXPECT_FALSE(m.HasTooManyIdxErrs(there, 0, 0, 12, 44));
}

}  // namespace

// ---- Leaving the program ----

// The program may end with modules still held by the registry; their
// destructors then run among the other static destructors and must find
// everything they touch still whole.
TEST_F(ModuleManagerTest, ModulesLeftInTheRegistryCloseCleanlyAtExit)
{
    // In this style the child process runs the test program anew and repeats the test up to the
    // statement below, so it makes its own folder and files instead of inheriting a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MakeDct(u"a.dct.qvm"_s, u"a1"_s, u"A1"_s);
    MakeDct(u"b.dct.qvm"_s, u"b1"_s, u"B1"_s);
    // std::exit skips TearDown and the fixture's destructor but runs the static destructors, so
    // the registry still holds its two modules at that point. Code 3 would mean that they had not
    // loaded. A crash while they close ends the child by a signal, which also fails the check for
    // code 0.
    EXPECT_EXIT(
        {
            Start();
            std::exit(gModules->GetCount() == 2 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
