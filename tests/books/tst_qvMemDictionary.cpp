#include "qvMemDictionary.h"

#include "qvConst.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvSQLite3.h"
#include "qvTopicContent.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// A scratch program folder with no modules and a running module manager.
class MemDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("XDG_DATA_HOME", root.filePath(u"data"_s).toUtf8());
        qputenv("XDG_STATE_HOME", root.filePath(u"state"_s).toUtf8());
        QDir().mkpath(root.filePath(u"prog"_s));
        SetRunDir(root.filePath(u"prog"_s));
        ResetFolderCache();
        CreateKnownFolders(false);
        qvFileManagerFinalize();
        gModules = std::make_unique<TModuleManager>();
    }
    void TearDown() override
    {
        gModules.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
    }

    QTemporaryDir root;
};

TEST_F(MemDictionaryTest, RegisteredWhileAliveAndFoundByIdAsAHiddenModule)
{
    QString id;
    {
        TMemDictionary d;
        id = d.ModuleID();
        EXPECT_TRUE(id.startsWith(u"_mem_obj_"_s));
        EXPECT_TRUE(d.IsMemoryOnly());
        EXPECT_EQ(d.GetModType(), mtDct);
        EXPECT_TRUE(gModules->MemModules().contains(&d));
        EXPECT_EQ(gModules->GetModule(id, mtNone, true), &d);
        EXPECT_EQ(gModules->GetModule(id.toUpper(), mtDct, true), &d);
        // Not one of the listed modules.
        EXPECT_EQ(gModules->GetModule(id, mtNone, false), nullptr);
        EXPECT_EQ(gModules->GetCount(), 0);
    }
    EXPECT_TRUE(gModules->MemModules().isEmpty());
    EXPECT_EQ(gModules->GetModule(id, mtNone, true), nullptr);
}

TEST_F(MemDictionaryTest, IdsDifferEvenWhenMadeInTheSameMillisecond)
{
    std::vector<std::unique_ptr<TMemDictionary>> all;
    std::set<QString> ids;
    for (int i = 0; i < 50; ++i) {
        all.push_back(std::make_unique<TMemDictionary>());
        ids.insert(all.back()->ModuleID());
    }
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(gModules->MemModules().size(), 50);
    all.clear();
    EXPECT_TRUE(gModules->MemModules().isEmpty());
}

TEST_F(MemDictionaryTest, TopicsAreReadThroughTheOrdinaryContentPath)
{
    TMemDictionary d;
    const QString rtf = u"{\\rtf1 Heb. \u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA and "
                        u"\u03BB\u03CC\u03B3\u03BF\u03C2 \U0001F600}"_s;
    const int a = d.AddTopic(QString(), rtf);
    const int b = d.AddTopic(u"second"_s, u"{\\rtf1 two}"_s);
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);

    TModule* m = gModules->GetModule(d.ModuleID(), mtNone, true);
    ASSERT_EQ(m, &d);
    TTopicContent content(*m);
    QByteArray raw;
    ASSERT_TRUE(content.GetContentRaw(a, raw, true));
    // Stored as ASCII: every character above 127 is an RTF escape, so none
    // is lost to a code page.
    for (const char c : raw)
        EXPECT_LT(static_cast<unsigned char>(c), 128u);
    EXPECT_EQ(QString::fromLatin1(raw), GlobalUtils::UnicodeToRTF(rtf));
    EXPECT_TRUE(raw.contains("\\u1489?"));  // bet
    EXPECT_TRUE(raw.contains("\\u-10179?\\u-8704?"));  // the emoji's surrogate pair
    ASSERT_TRUE(content.GetContentRaw(b, raw, true));
    EXPECT_EQ(raw, QByteArray("{\\rtf1 two}"));
}

TEST_F(MemDictionaryTest, ClearEmptiesAndAFailedAddKeepsNothing)
{
    TMemDictionary d;
    ASSERT_GT(d.AddTopic(u"a"_s, u"x"_s), 0);
    d.Clear();
    EXPECT_EQ(sql_select_int(d.Db(), u"select count(*) from topics"_s, -1), 0);
    EXPECT_EQ(sql_select_int(d.Db(), u"select count(*) from content"_s, -1), 0);

    // A trigger that refuses content rows makes the second insert fail:
    // the topic row goes with it and the answer is 0.
    sql_exec(d.Db(), u"create trigger t before insert on content begin select raise(abort, 'no'); end"_s);
    EXPECT_EQ(d.AddTopic(u"b"_s, u"y"_s), 0);
    EXPECT_EQ(sql_select_int(d.Db(), u"select count(*) from topics"_s, -1), 0);
    // The connection is usable again afterwards.
    sql_exec(d.Db(), u"drop trigger t"_s);
    EXPECT_GT(d.AddTopic(u"c"_s, u"z"_s), 0);
}

TEST(MemDictionaryWithoutManager, WorksWithoutAModuleManager)
{
    ASSERT_EQ(gModules, nullptr);
    TMemDictionary d;
    EXPECT_GT(d.AddTopic(u"a"_s, u"x"_s), 0);
}

// ---- The original word of a Strong's dictionary ----

TEST(StrongDictionary, GetOrigWordByExactSubjectThenTheNextInTextOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"strongs.dct.qvm"_s);
    CreateModuleFile(path, TModuleKind::Dictionary, {u"Strong"_s, QString(), QString(), QString(), u"rtf"_s});
    {
        sqlite3* db = sql_open(path);
        sql_exec(db, u"insert into config(name, value) values('strong', '1');"
                     "alter table topics add column strong_orig_word text;"_s);
        // Inserted out of text order: the next subject must be found by
        // text, not by row order. The word of G3056 is written with an
        // accent in oxia form, which comes back as tonos.
        const QList<std::pair<QString, QString>> rows = {
            {u"G3588"_s, u"\u1F41"_s},
            {u"G3056"_s, u"\u03BB\u1F79\u03B3\u03BF\u03C2"_s},
            {u"G2316"_s, u"\u03B8\u03B5\u03CC\u03C2"_s},
            {u"G5000"_s, QString()},
        };
        for (const auto& [subject, word] : rows)
            sql_exec_params(db, u"insert into topics(subject, strong_orig_word) values(?, ?)"_s, {subject, word});
        sqlite3_close_v2(db);
    }
    std::unique_ptr<TModule> m = OpenModule(path);
    auto* d = dynamic_cast<TStrongDictionary*>(m.get());
    ASSERT_NE(d, nullptr);

    EXPECT_EQ(d->GetOrigWord(u"G3056"_s, true), u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s);
    EXPECT_EQ(d->GetOrigWord(u"G2316"_s, true), u"\u03B8\u03B5\u03CC\u03C2"_s);
    // Not in the table: the next subject in text order (G3056 after G3000,
    // though G3588 was stored first).
    EXPECT_EQ(d->GetOrigWord(u"G3000"_s, true), u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s);
    // Nothing found: empty, or the topic itself.
    EXPECT_EQ(d->GetOrigWord(u"G9999"_s, true), QString());
    EXPECT_EQ(d->GetOrigWord(u"G9999"_s, false), u"G9999"_s);
    // A subject from module text is a value, never part of the query.
    EXPECT_EQ(d->GetOrigWord(u"G9\" or subject=\"G3588"_s, false), u"G9\" or subject=\"G3588"_s);
}

}  // namespace
