/*
 * Checks how TUserDataManager finds, opens, creates, drops and deletes the reader's data files,
 * using real SQLite files in a temporary folder. The fixture points the global iniFile, the file
 * registry and the prompt service at scratch state, and collects prompt texts in `shown`. A test
 * usually prepares files or settings first and then calls Start(), because the manager learns from
 * the registry and the configuration when it is constructed. Results are read from the manager,
 * the folder contents, the configuration strings and the collected messages. A second Start()
 * stands for a restart of the program: files and configuration stay, manager objects do not.
 */
#include "qvUserDataManager.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvPrompt.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Lets tests write plain ints for a verse position. Each part is narrowed to eight bits, so values
// must stay within 0 to 255; 256 would silently become 0.
TBCV B(int b, int c, int v)
{
    return _BCV(uint8_t(b), uint8_t(c), uint8_t(v));
}

// A scratch program with its own configuration and user-data folder; the
// registry knows what the user-data folder holds when the manager starts.
class UserDataTest : public ::testing::Test {
protected:
    // The scratch program must be in place before GetUserDataFolder() is asked, or the folder
    // would not belong to this test. A failed ASSERT here makes gtest skip the test body, yet
    // TearDown() still runs, so it has to cope with members that were not set.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path());
        iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"config.ini"_s));
        qvFileManagerFinalize();
        TPromptService reader;
        // Answering IDOK at once keeps a test from waiting on a dialog, and the kept text lets it
        // check what the reader would have been told.
        reader.ask = [this](const TPromptRequest& r) {
            shown.append(r.text);
            return IDOK;
        };
        bound.emplace(std::move(reader));
        data = GetUserDataFolder();
        ASSERT_TRUE(QDir().mkpath(data));
    }
    // The manager goes first, while the prompt service, the registry and iniFile it worked with
    // still exist. The folder cache is reset last so the next test does not inherit this one's
    // paths.
    void TearDown() override
    {
        mgr.reset();
        bound.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        ResetFolderCache();
    }

    // Ends the running manager, empties the registry and scans the data folder again, so files
    // written since the last start are noticed. References and pointers obtained from the earlier
    // manager are dead after this call; use the returned reference or `mgr`.
    TUserDataManager& Start()
    {
        mgr.reset();
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(data);
        mgr = std::make_unique<TUserDataManager>();
        return *mgr;
    }
    QStringList DataFiles() const
    {
        QStringList files = QDir(data).entryList(QDir::Files, QDir::Name);
        // SQLite may keep a rollback journal beside a database; leaving those out makes the
        // comparison depend on the data files alone.
        files.removeIf([](const QString& f) { return f.endsWith(u"-journal"_s); });
        return files;
    }
    // A cross-reference file with one set per name, each holding one pair.
    static void MakeXrefsFile(const QString& path, const QStringList& tables)
    {
        // The counter becomes the verse number, so a pair tells which table it came from: with
        // {"xrefs", "xrefs_1"}, "xrefs" holds 1,1,1 to 2,2,1 and "xrefs_1" holds 1,1,2 to 2,2,2.
        int n = 1;
        for (const QString& t : tables) {
            TBXrefs set(path, u"set "_s + t, true, t);
            set.AddXRef(B(1, 1, n), B(2, 2, n));
            ++n;
        }
    }
    // Keeps the manager's own order, so comparing the result also checks the order in which sets
    // were opened.
    static QStringList Ids(const TUserDataManager& m)
    {
        QStringList ids;
        for (int i = 0; i < m.GetXRefsCount(); ++i)
            ids += m.GetXRefs(i)->ID();
        return ids;
    }

    QTemporaryDir root;
    // Ends with a separator, since tests append bare file names to it.
    QString data;
    std::unique_ptr<TUserDataManager> mgr;
    QStringList shown;
    // Optional because the service is bound in SetUp() and must be released at a chosen moment in
    // TearDown(), not when the fixture is destroyed.
    std::optional<TScopedPromptService> bound;
};

TEST_F(UserDataTest, FirstStartMakesOnlyTheLayoutsAndHighlightsFiles)
{
    TUserDataManager& m = Start();
    EXPECT_EQ(DataFiles(), (QStringList{u"my.bhls.qvm"_s, u"my.lyts.qvm"_s}));
    EXPECT_EQ(m.GetXRefsCount(), 0);
    EXPECT_EQ(m.GetVLsCount(), 0);
    EXPECT_EQ(m.GetHLsCount(), 1);
    ASSERT_NE(m.GetLaytous(), nullptr);
    EXPECT_EQ(m.GetLaytous()->Path(), data + u"my.lyts.qvm"_s);
    EXPECT_EQ(m.DefLayouts(), nullptr);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();

    // The next start opens them and makes nothing more.
    Start();
    // Start() replaced the manager that `m` referred to, so the checks from here on go through
    // `mgr`.
    EXPECT_EQ(DataFiles(), (QStringList{u"my.bhls.qvm"_s, u"my.lyts.qvm"_s}));
    EXPECT_EQ(mgr->GetHLsCount(), 1);
    EXPECT_EQ(mgr->HLsID(u"my.bhls.qvm-highlight"_s), mgr->GetHLs(0));
}

TEST_F(UserDataTest, NewVerseListsAndHighlightsFilesTakeTheFirstFreeName)
{
    // The plain name is tried before numbered ones: with only "my1.vsls.qvm" present, the result
    // is "my.vsls.qvm", not "my2.vsls.qvm".
    const struct {
        QStringList present;
        QString made;
    } cases[] = {
        {{}, u"my.vsls.qvm"_s},
        {{u"my.vsls.qvm"_s}, u"my1.vsls.qvm"_s},
        {{u"my.vsls.qvm"_s, u"my1.vsls.qvm"_s}, u"my2.vsls.qvm"_s},
        {{u"my1.vsls.qvm"_s}, u"my.vsls.qvm"_s},
    };
    TUserDataManager& m = Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made.toStdString());
        // Clears the files of the previous pass from disk only. The manager still holds the lists
        // it made, which is why the new one is looked up at the last index.
        for (const QString& f : QDir(data).entryList({u"*.vsls.qvm"_s}, QDir::Files))
            QFile::remove(data + f);
        for (const QString& f : c.present)
            qvtest::WriteAll(data + f, "x");
        TVerseLists* vl = m.CreateVerseListsFile();
        ASSERT_NE(vl, nullptr);
        EXPECT_EQ(vl->Path(), data + c.made);
        EXPECT_EQ(vl->ID(), c.made + u"-verselists"_s);
        EXPECT_EQ(m.GetVLs(m.GetVLsCount() - 1), vl);
    }
    // Highlights follow the same rule; "my.bhls.qvm" was made at the start.
    qvtest::WriteAll(data + u"my1.bhls.qvm"_s, "x");
    EXPECT_EQ(m.CreateBibleHLFile()->Path(), data + u"my2.bhls.qvm"_s);
    // The four passes made my, my1, my2 and my again, at indexes 0 to 3, so the id with "my2"
    // belongs to index 2.
    EXPECT_EQ(m.VLsID(u"my2.vsls.qvm-verselists"_s), m.GetVLs(2));
}

TEST_F(UserDataTest, NewSetsTakeTheFirstFreeTableAndEverySetOfTheFileWorks)
{
    const QString file = data + u"study.xrefs.qvm"_s;
    MakeXrefsFile(file, {u"xrefs"_s, u"xrefs_1"_s});
    TUserDataManager& m = Start();
    ASSERT_EQ(Ids(m), (QStringList{u"study.xrefs.qvm-xrefs"_s, u"study.xrefs.qvm-xrefs_1"_s}));
    // The sets of one file share one connection.
    EXPECT_EQ(m.GetXRefs(0)->DB(), m.GetXRefs(1)->DB());

    TBXrefs* added = m.CreateNewXRefsFile(u"Third"_s, file);
    EXPECT_EQ(added->TableName(), u"xrefs_2"_s);
    EXPECT_EQ(added->Description(), u"Third"_s);
    EXPECT_EQ(m.XRefsFromID(u"study.xrefs.qvm-xrefs_2"_s), added);
    for (int i = 0; i < m.GetXRefsCount(); ++i) {
        SCOPED_TRACE(m.GetXRefs(i)->ID().toStdString());
        // Adding `i` gives each set its own pair: the three sets receive verses 16, 17 and 18. A
        // write that landed in a neighbour's table would leave Contains() false for the set under
        // test.
        EXPECT_TRUE(m.GetXRefs(i)->AddXRef(B(40, 1, 1), B(43, 3, 16 + i)));
        EXPECT_TRUE(m.GetXRefs(i)->Contains({B(40, 1, 1), B(43, 3, 16 + i)}));
    }

    // A new path makes the file with the set "xrefs".
    const QString fresh = data + u"fresh.xrefs.qvm"_s;
    TBXrefs* first = m.CreateNewXRefsFile(u"Mine"_s, fresh);
    EXPECT_EQ(first->TableName(), u"xrefs"_s);
    EXPECT_TRUE(TUserDataManager::ValidateXRefsFile(fresh));
    EXPECT_TRUE(first->AddXRef(B(1, 1, 1), B(1, 1, 2)));

    // A set in a file outside the scanned folders.
    QDir().mkpath(root.filePath(u"elsewhere"_s));
    const QString outside = root.filePath(u"elsewhere/far.xrefs.qvm"_s);
    TBXrefs* far = m.CreateNewXRefsFile(u"Far"_s, outside);
    EXPECT_TRUE(far->AddXRef(B(1, 1, 1), B(1, 1, 3)));

    // Every set opens again at the next start, the far one too.
    Start();
    // Three sets from study, one from fresh and one from far. Start() registers only the data
    // folder, so the far file has to be found through the configuration, which outlives the
    // manager.
    EXPECT_EQ(mgr->GetXRefsCount(), 5);
    ASSERT_NE(mgr->XRefsFromID(u"far.xrefs.qvm-xrefs"_s), nullptr);
    EXPECT_TRUE(mgr->XRefsFromID(u"far.xrefs.qvm-xrefs"_s)->Contains({B(1, 1, 1), B(1, 1, 3)}));
}

TEST_F(UserDataTest, DeletingTheOnlySetDeletesTheFileDeletingOneOfTwoKeepsTheOther)
{
    const QString one = data + u"one.xrefs.qvm"_s;
    const QString two = data + u"two.xrefs.qvm"_s;
    MakeXrefsFile(one, {u"xrefs"_s});
    MakeXrefsFile(two, {u"xrefs"_s, u"xrefs_1"_s});
    TUserDataManager& m = Start();
    ASSERT_EQ(m.GetXRefsCount(), 3);

    m.DeleteXRefs(m.XRefsFromID(u"one.xrefs.qvm-xrefs"_s));
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_EQ(m.GetXRefsCount(), 2);

    // The file holds two sets, so only one may go. The survivor is "xrefs_1", recognised below by
    // its verse 2 pair, and it must still accept writes and pass validation.
    m.DeleteXRefs(m.XRefsFromID(u"two.xrefs.qvm-xrefs"_s));
    EXPECT_TRUE(QFileInfo::exists(two));
    ASSERT_EQ(Ids(m), QStringList{u"two.xrefs.qvm-xrefs_1"_s});
    TBXrefs* left = m.GetXRefs(0);
    EXPECT_TRUE(left->Contains({B(1, 1, 2), B(2, 2, 2)}));
    EXPECT_TRUE(left->AddXRef(B(5, 5, 5), B(6, 6, 6)));
    EXPECT_TRUE(TUserDataManager::ValidateXRefsFile(two));

    // The last one goes with its file.
    m.DeleteXRefs(left);
    EXPECT_FALSE(QFileInfo::exists(two));
    EXPECT_EQ(m.GetXRefsCount(), 0);
}

TEST_F(UserDataTest, AFileListedTwiceIsOpenedOnce)
{
    const QString outside = root.filePath(u"elsewhere/notes.xrefs.qvm"_s);
    QDir().mkpath(QFileInfo(outside).absolutePath());
    MakeXrefsFile(outside, {u"xrefs"_s});
    const QString known = data + u"mine.xrefs.qvm"_s;
    MakeXrefsFile(known, {u"xrefs"_s});
    ASSERT_TRUE(QFile::link(outside, root.filePath(u"link.xrefs.qvm"_s)));
    // The first three entries reach one file: directly, through "./" and through a link. The
    // fourth is in the scanned data folder as well. Comparing path strings would open some of them
    // twice.
    const QStringList listed = {
        outside,
        root.filePath(u"elsewhere/./notes.xrefs.qvm"_s),
        root.filePath(u"link.xrefs.qvm"_s),
        known,
        root.filePath(u"elsewhere/NOTES.xrefs.qvm"_s),  // another file here; it does not exist
    };
    iniFile->WriteString(u"general"_s, u"xrefs.file.paths"_s, listed.join(u'|'));

    TUserDataManager& m = Start();
    // The file from the data folder comes before the one known only from the list. The missing
    // NOTES entry gives neither a set nor a message.
    EXPECT_EQ(Ids(m), (QStringList{u"mine.xrefs.qvm-xrefs"_s, u"notes.xrefs.qvm-xrefs"_s}));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();

    // Adding a file the list names already leaves the list as it is; a new
    // one joins it. Stopping the use of a file takes the first entry of it.
    const QString other = root.filePath(u"elsewhere/other.xrefs.qvm"_s);
    MakeXrefsFile(other, {u"xrefs"_s});
    m.AddXRefsFile(other, true);
    // Called with the link's path, yet the entry that disappears is listed[0], the first one
    // leading to the same file; the link's own entry stays in the list.
    m.StopUsingXRefsFile(root.filePath(u"link.xrefs.qvm"_s));
    EXPECT_EQ(Ids(m), (QStringList{u"mine.xrefs.qvm-xrefs"_s, u"other.xrefs.qvm-xrefs"_s}));
    EXPECT_EQ(iniFile->ReadString(u"general"_s, u"xrefs.file.paths"_s, {}).split(u'|'),
              (QStringList{listed[1], listed[2], listed[3], listed[4], other}));
    EXPECT_TRUE(m.GetXRefs(1)->AddXRef(B(9, 9, 9), B(9, 9, 10)));
}

TEST_F(UserDataTest, BadFilesAreToldAndSkippedWhileTheOthersOpen)
{
    qvtest::WriteAll(data + u"junk.hdgs.qvm"_s, QByteArray(2048, 'j'));
    qvtest::WriteAll(data + u"junk.xrefs.qvm"_s, "not a database at all");
    // A database without its kind's table.
    { TBXrefs wrongKind(data + u"empty.vsls.qvm"_s, u"x"_s, true, u"xrefs"_s); }
    { TVerseLists good(data + u"good.vsls.qvm"_s, u"Lists"_s, true); }
    // A cross-reference file whose `config` names a table that is gone.
    const QString partial = data + u"partial.xrefs.qvm"_s;
    MakeXrefsFile(partial, {u"xrefs"_s, u"xrefs_1"_s});
    {
        // The table is dropped behind the set class's back, and the connection is closed before
        // the manager opens the file.
        sqlite3* db = sql_open(partial);
        sql_exec(db, u"drop table xrefs_1"_s);
        sqlite3_close_v2(db);
    }

    TUserDataManager& m = Start();
    // Messages arrive by kind: cross references, headings, then verse lists. The partial file adds
    // none, because one of its sets can still be opened.
    ASSERT_EQ(shown.size(), 3) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(u"Failed to open cross references file \""_s + data + u"junk.xrefs.qvm\": "_s))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(u"file is not a database"_s)) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(u"Failed to open chapter headings file \""_s + data + u"junk.hdgs.qvm\": "_s))
        << shown[1].toStdString();
    EXPECT_EQ(shown[2], u"Failed to open verse lists file \""_s + data + u"empty.vsls.qvm\": no such table: verselists"_s);
    EXPECT_EQ(Ids(m), QStringList{u"partial.xrefs.qvm-xrefs"_s});
    EXPECT_EQ(m.GetVLsCount(), 1);
    EXPECT_EQ(m.GetVLs(0)->Path(), data + u"good.vsls.qvm"_s);
    EXPECT_EQ(m.GetHeadingsCount(), 0);
    EXPECT_TRUE(m.GetXRefs(0)->Contains({B(1, 1, 1), B(2, 2, 1)}));
}

// A damaged file of a default name is the reader's: it is told once, its
// bytes stay as they are, and what the program must write goes to a free
// name - layouts at the start, the first cross reference when asked for.
TEST_F(UserDataTest, ADamagedDefaultFileIsToldOnceKeptAndANewOneTakesAFreeName)
{
    // Gives an empty array when the file can't be opened, so a damaged file that had been deleted
    // would fail the comparison with its non-empty original bytes.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A real layouts file cut in half.
    QByteArray half;
    {
        const QString whole = root.filePath(u"whole.lyts.qvm"_s);
        {
            // The inner scope destroys the layouts object before the bytes are read. The long text
            // makes the file big enough that half of it still begins with a proper SQLite header
            // but lacks content.
            TLayouts t(whole, u"L"_s, true);
            t.Add(u"A"_s, QString(4000, u'x'), false);
        }
        half = bytesOf(whole);
        half.truncate(half.size() / 2);
    }
    QByteArray otherTables;
    {
        const QString other = root.filePath(u"other.xrefs.qvm"_s);
        sqlite3* db = sql_open(other);
        // A sound database without cross-reference tables, so the trouble here is the content and
        // not the file format.
        sql_exec(db, u"create table notes (a integer)"_s);
        sqlite3_close_v2(db);
        otherTables = bytesOf(other);
    }
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        QString made;
    } cases[] = {
        {"layouts, random bytes", u"my.lyts.qvm"_s, QByteArray(3000, '\x9c'), u"my1.lyts.qvm"_s},
        {"layouts, cut in half", u"my.lyts.qvm"_s, half, u"my1.lyts.qvm"_s},
        {"cross references, other tables", u"my.xrefs.qvm"_s, otherTables, u"my1.xrefs.qvm"_s},
        {"cross references, random bytes", u"my.xrefs.qvm"_s, QByteArray(3000, '\x9c'), u"my1.xrefs.qvm"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass's manager must be gone before its files are deleted and replaced by
        // the next damaged one.
        mgr.reset();
        for (const QString& f : QDir(data).entryList(QDir::Files))
            QFile::remove(data + f);
        const QString damaged = data + c.file;
        qvtest::WriteAll(damaged, c.bytes);
        shown.clear();

        TUserDataManager& m = Start();
        ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[0].contains(damaged)) << shown[0].toStdString();
        // A layouts file is needed from the start, so the constructor has already made the
        // replacement. Cross references are made on request, so there the count is still 0 and the
        // test asks for the file itself.
        if (c.file.endsWith(u".lyts.qvm"_s)) {
            ASSERT_NE(m.GetLaytous(), nullptr);
            EXPECT_EQ(m.GetLaytous()->Path(), data + c.made);
            EXPECT_GT(m.GetLaytous()->Add(u"Mine"_s, u"[general]"_s, false), 0);
        } else {
            ASSERT_EQ(m.GetXRefsCount(), 0);
            TBXrefs* set = m.CreateDefaultXRefFile();
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->Path(), data + c.made);
            set->AddXRef(B(1, 1, 1), B(2, 2, 2));
        }
        // Ending the manager before comparing means that anything written while closing would show
        // up in the damaged file's bytes too.
        mgr.reset();
        EXPECT_EQ(bytesOf(damaged), c.bytes);
    }
}

TEST_F(UserDataTest, ValidateXRefsFileAnswersOnlyForUsableFiles)
{
    const QString good = data + u"good.xrefs.qvm"_s;
    MakeXrefsFile(good, {u"xrefs"_s});
    const QString lists = data + u"lists.vsls.qvm"_s;
    { TVerseLists vl(lists, u"x"_s, true); }
    const QString gone = data + u"gone.xrefs.qvm"_s;
    MakeXrefsFile(gone, {u"xrefs"_s});
    {
        sqlite3* db = sql_open(gone);
        // Takes away the only set, view included. A file with another usable set left would still
        // open, as the partial file in the earlier test does.
        sql_exec(db, u"drop view xrefs_bcv; drop table xrefs"_s);
        sqlite3_close_v2(db);
    }
    qvtest::WriteAll(data + u"junk.xrefs.qvm"_s, "junk");
    const struct {
        QString path;
        bool valid;
    } cases[] = {
        {good, true}, {lists, false}, {gone, false}, {data + u"junk.xrefs.qvm"_s, false}, {data + u"missing.xrefs.qvm"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUserDataManager::ValidateXRefsFile(c.path), c.valid) << c.path.toStdString();
    // Validation must only look: a plain SQLite open creates a missing database, which would leave
    // a stray file in the reader's folder.
    EXPECT_FALSE(QFileInfo::exists(data + u"missing.xrefs.qvm"_s));
}

TEST_F(UserDataTest, MakeXRefsVisibleListsTheIdOnce)
{
    TUserDataManager& m = Start();
    TBXrefs* mine = m.CreateDefaultXRefFile();
    EXPECT_EQ(mine->ID(), u"my.xrefs.qvm-xrefs"_s);
    // An id already in the list shows that the new one is appended after "|" and does not replace
    // it. The second toolbox section starts without a list, so its result has no leading
    // separator.
    iniFile->WriteString(u"tlbx.bv1"_s, u"dbv.xrefs.overlay.userlist"_s, u"other.xrefs.qvm-xrefs"_s);
    TUserDataManager::MakeXRefsVisible(mine, u"tlbx.bv1"_s);
    TUserDataManager::MakeXRefsVisible(mine, u"tlbx.bv1"_s);
    TUserDataManager::MakeXRefsVisible(mine, u"tlbx.bv2"_s);
    EXPECT_EQ(iniFile->ReadString(u"tlbx.bv1"_s, u"dbv.xrefs.overlay.userlist"_s, {}),
              u"other.xrefs.qvm-xrefs|my.xrefs.qvm-xrefs"_s);
    EXPECT_EQ(iniFile->ReadString(u"tlbx.bv2"_s, u"dbv.xrefs.overlay.userlist"_s, {}), u"my.xrefs.qvm-xrefs"_s);

    // The default file, once made, is opened again (not made anew).
    EXPECT_TRUE(mine->AddXRef(B(1, 1, 1), B(1, 1, 3)));
    // Here the default name is taken by a usable file, so it is reused; a free name such as
    // "my1.xrefs.qvm" is chosen only when that file is damaged. The pair added before proves it is
    // the same data.
    TBXrefs* again = m.CreateDefaultXRefFile();
    EXPECT_TRUE(again->Contains({B(1, 1, 1), B(1, 1, 3)}));
}

TEST_F(UserDataTest, PredefinedLayoutsComeFromTheKnownFile)
{
    const QString prog = _runDir();
    { TLayouts defaults(prog + u"/default.layouts.qvm"_s, u"Predefined"_s, true); }
    // Start() is not used because it registers the data folder alone; the predefined layouts lie
    // in the program folder, which must be registered before the manager is constructed.
    qvFileManagerFinalize();
    TFileManager::AddPathToKnownFilePaths(prog);
    TFileManager::AddPathToKnownFilePaths(data);
    mgr = std::make_unique<TUserDataManager>();
    ASSERT_NE(mgr->DefLayouts(), nullptr);
    EXPECT_EQ(QFileInfo(mgr->DefLayouts()->Path()).fileName(), u"default.layouts.qvm"_s);
    // The predefined file is no layouts file of the reader's.
    ASSERT_NE(mgr->GetLaytous(), nullptr);
    // Although a layouts file is already known, the reader's own is still made in the data folder,
    // keeping the two apart.
    EXPECT_EQ(mgr->GetLaytous()->Path(), data + u"my.lyts.qvm"_s);
}

}  // namespace
