#include "qvStartupOrder.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvRenderServices.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTextFormats.h"
#include "qvWordStudy.h"
#include "uBiblicalLngModel.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- The word databases ----

namespace {

// A Greek word database: the word list as topic 1 of its content.
QString MakeGreekWordDb(const QString& path, const QStringList& lines)
{
    qvtest::TDb db(path);
    qvtest::Exec(db, u"create table config(name text, value text); create table content(topic_id integer "
                     "primary key, data blob);"_s);
    sql_exec_params(db, u"insert into config(name, value) values('type', '2')"_s, {});
    sql_exec_params(db, u"insert into content(topic_id, data) values(1, ?)"_s, {lines.join(u"\r\n"_s).toUtf8()});
    return path;
}

}  // namespace

// The program's wiring binds what the renderer and the word popups ask of
// the original-language databases with the database manager, before any
// database is open; once the Greek one is indexed, a word without a
// Strong's number of its own gets its number, its lemma and its gloss
// through them.
TEST(StartupOrder, WordDatabasesReachTheRendererAndTheWordPopups)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
    qvtest::SetAmpleMemory();
    // A gloss dictionary among the program's books.
    {
        std::unique_ptr<TqVDictionary> d =
            TqVDictionary::Create(root.filePath(u"prog/Books/gloss.dct.qvm"_s), u"Glosses"_s, {}, {}, u"rtf"_s);
        ASSERT_TRUE(d->SetAttribute(u"id"_s, u"glossg"_s));
        ASSERT_TRUE(d->SetAttribute(u"gloss.g"_s, u"1"_s));
        ASSERT_TRUE(d->SetAttribute(u"user"_s, u"0"_s));
        d->AddEntry(u"ἀγαπάω"_s, "{\\rtf1 to love}", u"to love"_s, {}, 0, false, false, {}, true);
    }
    TFileManager::AddPathToKnownFilePaths(root.filePath(u"prog"_s));
    const auto cleanup = qScopeGuard([] {
        qvBLngFinalize();
        gModules.reset();
        BindRenderServices({});
        BindWordStudyServices({});
        qvFileManagerFinalize();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    });
    BindRenderServices({});
    BindWordStudyServices({});

    const auto& steps = WindowSteps();
    const auto step = std::find_if(steps.begin(), steps.end(),
                                   [](const TProgramStep& s) { return s.name == u"g_BLngs"_s; });
    ASSERT_NE(step, steps.end());
    step->create();
    const auto rs = RenderServices();
    const auto ws = WordStudyServices();
    ASSERT_TRUE(rs->WordDbLoaded && rs->WordDbReady && rs->WordDbLowMemory && rs->WordDbGloss &&
                rs->WordDbSetDctModuleID);
    ASSERT_TRUE(ws->WordDbWordField && ws->WordDbLemmaOfStrong);
    EXPECT_FALSE(rs->WordDbLoaded(TOrigLng::Greek)) << "no database before the main window is shown";
    // The reader's cross-reference sets reach the Bible views' render by id
    // (none without the user data).
    ASSERT_TRUE(rs->XRefsFromID);
    EXPECT_EQ(rs->XRefsFromID(u"nothing"_s), nullptr);

    // The database, as the main window's first show opens it.
    gModules = std::make_unique<TModuleManager>([](const QString&) {});
    g_Greek = TGreek::Create(MakeGreekWordDb(root.filePath(u"prog/Books/g.qvdb"_s),
                                             {u"ἠγάπησεν$ἀγαπάω$G25"_s, u"λόγος$λόγος$G3056"_s}));
    ASSERT_TRUE(WaitForBLngIndex(g_Greek.get(), 60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rs->WordDbLoaded(TOrigLng::Greek));
    EXPECT_TRUE(rs->WordDbReady(TOrigLng::Greek));
    EXPECT_FALSE(rs->WordDbLoaded(TOrigLng::Hebrew));

    // A word with nothing but itself: the Strong's number and the lemma the
    // database lists for it, and the lemma's gloss.
    rs->WordDbSetDctModuleID(TOrigLng::Greek, u"glossg"_s);
    TWordStudyInput in;
    in.tag = u"_ORIGWORD_ἠγάπησεν|"_s;
    in.wordStudy = true;
    in.ctrl = true;
    in.options.order = u"356"_s;
    const QStringList entries = BuildWordStudySections(in).entries;
    EXPECT_TRUE(entries.contains(u"qv://[strong]?t=G25"_s)) << entries.join(u'\n').toStdString();
    EXPECT_TRUE(entries.contains(u"qv://[lemma]?t="_s + GlobalUtils::EncodeUrlValW_QV(u"ἀγαπάω"_s)))
        << entries.join(u'\n').toStdString();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QString& e) { return e.endsWith(u"to love"_s); }))
        << entries.join(u'\n').toStdString();
    // A Strong's number without a lemma of its own: the database's first.
    EXPECT_EQ(ws->WordDbLemmaOfStrong(TOrigLng::Greek, u"g25"_s), u"ἀγαπάω"_s);
}
