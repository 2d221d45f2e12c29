/*
 * Checks how TVerseKeys maps verse references to topic ids, both for commentaries, whose
 * references sit in bible_refs, and for general books, whose references sit in rel_refs. Each test
 * writes a small module file through its own SQLite connection, closes it, reopens the file as a
 * TModule and puts its questions to a TVerseKeys made over that module. An answer of 0 means no
 * topic, and BCVR0 means no matched range.
 */
#include "qvVerseKeys.h"

#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvSQLite3.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The end of the range stays zero unless tc or tv is given, and a tc of 0 takes the start's
// chapter. R(1, 1, 3) is one verse with an empty end, while R(1, 1, 5, 1, 9) runs from verse 5 to
// verse 9.
TBCVR R(int b, int c, int v, int tc = 0, int tv = 0)
{
    TBCVR r{};
    r.fBCV = _BCV(uint8_t(b), uint8_t(c), uint8_t(v));
    if (tc || tv)
        r.tBCV = _BCV(uint8_t(b), uint8_t(tc ? tc : c), uint8_t(tv));
    return r;
}

// One row of bible_refs. The row has no end chapter, so a range stays inside chapter ci; a tvi of
// 0 marks an entry without an end, an fvi of 0 a chapter comment, and a ci of 0 as well a book
// comment.
struct Entry {
    int id, bi, ci, fvi, tvi;
};

// One row of rel_refs. The id is the primary key and must differ in each row, whereas a topic may
// own several rows; unlike a commentary entry, a row carries its own end chapter.
struct RelRow {
    int id, topic, fbi, fci, fvi, tci, tvi;
    const char* pos;
};

class VerseKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(FDir.filePath(u"config.ini"_s));
    }
    void TearDown() override
    {
        FModule.reset();
        iniFile.reset();
    }

    std::unique_ptr<TModule> Commentary(std::initializer_list<Entry> entries)
    {
        // The counter gives each module its own file, so a test can build several in a loop while
        // they share one folder.
        const QString path = FDir.filePath(u"c%1.cmt.qvm"_s.arg(++FCount));
        CreateModuleFile(path, TModuleKind::Commentary, {u"C"_s, {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(path);
        for (const Entry& e : entries)
            sql_exec_params(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?,?,?,?,?)"_s,
                            {e.id, e.bi, e.ci, e.fvi, e.tvi});
        sqlite3_close(db);
        return OpenModule(path);
    }

    std::unique_ptr<TModule> Book(std::initializer_list<RelRow> rows, bool withTable = true,
                                  std::initializer_list<std::pair<const char*, const char*>> config = {})
    {
        const QString path = FDir.filePath(u"b%1.book.qvm"_s.arg(++FCount));
        CreateModuleFile(path, TModuleKind::GeneralBook, {u"B"_s, {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(path);
        // The flag is set for every book, so a book that is still not verse-synchronous owes that
        // to its missing rel_refs table.
        WriteConfigValue(db, u"verse.sync"_s, u"1"_s);
        for (const auto& [k, v] : config)
            WriteConfigValue(db, QString::fromLatin1(k), QString::fromLatin1(v));
        // Without the table the rows must be empty too, because the inserts below would have
        // nowhere to go.
        if (withTable)
            sql_exec(db, u"create table rel_refs(id integer primary key, topic_id integer, fbi integer, fci integer, "
                         "fvi integer, tci integer, tvi integer, topic_pos text)"_s);
        for (const RelRow& r : rows)
            sql_exec_params(db, u"insert into rel_refs values(?,?,?,?,?,?,?,?)"_s,
                            {r.id, r.topic, r.fbi, r.fci, r.fvi, r.tci, r.tvi, QString::fromLatin1(r.pos)});
        sqlite3_close(db);
        return OpenModule(path);
    }

    QTemporaryDir FDir;
    int FCount = 0;
    std::unique_ptr<TModule> FModule;
};

TEST_F(VerseKeysTest, CommentaryMostSpecificEntryWins)
{
    auto m = Commentary({{1, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {3, 1, 1, 1, 0}, {4, 1, 1, 3, 0}, {5, 1, 1, 5, 9}});
    TVerseKeys vk(*m);
    struct Case {
        TBCVR range;
        int expected;
        TBCVR matched;
    } cases[] = {
        {R(1, 1, 4), 4, R(1, 1, 3)},        // nearest earlier single-verse entry
        {R(1, 1, 6), 5, R(1, 1, 5, 1, 9)},  // the range containing it
        {R(1, 1, 1), 3, R(1, 1, 1)},
        {R(1, 1, 0), 2, R(1, 1, 0)},        // the chapter comment
        {R(1, 2, 1), 1, R(1, 0, 0)},        // no chapter 2 entries: the book comment
        {R(2, 1, 1), 0, BCVR0},
    };
    // The overload without a matched range has to give the same id, so each case runs through
    // both.
    for (const Case& c : cases) {
        TBCVR matched;
        EXPECT_EQ(vk.CommentExists(c.range, matched), c.expected) << _BCVR2Str(c.range).toStdString();
        EXPECT_EQ(matched, c.matched) << _BCVR2Str(c.range).toStdString();
        EXPECT_EQ(vk.CommentExists(c.range), c.expected);
    }
}

TEST_F(VerseKeysTest, CommentaryCoverageFillsOnlyEntriesInsideTheRange)
{
    auto m = Commentary({{1, 1, 1, 1, 1}, {2, 1, 1, 2, 0}, {3, 1, 1, 5, 12}, {4, 1, 1, 3, 4}});
    TVerseKeys vk(*m);
    QStringList anchors;
    // One slot comes back per verse. Entry 1 fills verse 1 and entry 4 fills verses 3 and 4; entry
    // 2 has no end and fills nothing, and entry 3 runs to verse 12, past the asked verse 10, so it
    // is left out whole.
    const QList<int> got = vk.CommentsExist(R(1, 1, 1, 1, 10), anchors);
    EXPECT_EQ(got, (QList<int>{1, 0, 4, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(anchors, QStringList(10, QString()));

    // A range without an end still gives one slot, but it stays 0 even though entry 1 covers verse
    // 1.
    const QList<int> single = vk.CommentsExist(R(1, 1, 1), anchors);
    EXPECT_EQ(single, QList<int>{0});
    EXPECT_EQ(anchors.size(), 1);
}

TEST_F(VerseKeysTest, CommentaryExactAndNarrowest)
{
    auto m = Commentary({{1, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {3, 1, 1, 5, 9}, {4, 1, 1, 5, 0}, {5, 1, 1, 4, 20},
                         {6, 1, 1, 6, 8}});
    TVerseKeys vk(*m);
    struct Case {
        TBCVR range;
        int expected;
    } exact[] = {
        {R(1, 1, 5, 1, 9), 3}, {R(1, 1, 5), 4},    {R(1, 1, 0), 2},        {R(1, 0, 0), 1},
        {R(1, 1, 5, 1, 8), 0}, {BCVR0, 0},          {R(1, 1, 5, 2, 9), 0},  // to in another chapter
    };
    // Both ends must agree: 5-9 finds entry 3 and plain 5 finds entry 4, but 5-8 finds nothing
    // although it lies inside 5-9.
    for (const Case& c : exact)
        EXPECT_EQ(vk.CommentExistExact(c.range), c.expected) << _BCVR2Str(c.range).toStdString();

    struct VCase {
        int verse, expected;
    } verses[] = {{5, 4}, {7, 6}, {9, 3}, {15, 5}, {2, 0}};
    // The narrowest entry holding the verse wins. Verse 7 lies in 4-20, 5-9 and 6-8 and gets 6-8
    // (entry 6); verse 2 lies in none, and the chapter and book comments do not step in.
    for (const VCase& c : verses) {
        TBCVR matched;
        EXPECT_EQ(vk.CommentExistsForVerse(R(1, 1, c.verse), matched), c.expected) << c.verse;
    }
    EXPECT_EQ(vk.GetBCV(3), R(1, 1, 5, 1, 9));
    EXPECT_EQ(vk.GetBCV(4), R(1, 1, 5));
    EXPECT_EQ(vk.GetTopicPos(3, R(1, 1, 5)), QString());
    EXPECT_TRUE(vk.GetAllRefRefRecsForTopic(3).isEmpty());
}

TEST_F(VerseKeysTest, CommentaryDatabaseErrorNamesMethodAndModule)
{
    auto m = Commentary({});
    // Dropped only after the module has opened, so the error arises in the lookups and not in
    // OpenModule.
    sql_exec(m->Db(), u"drop table bible_refs"_s);
    TVerseKeys vk(*m);
    TBCVR matched;
    try {
        vk.CommentExists(R(1, 1, 1), matched);
        FAIL() << "no exception";
    } catch (const EVerseKeyError& e) {
        EXPECT_TRUE(e.Message().startsWith(u"\"CommentExists\" method for module \"C\" raised exception: "_s))
            << e.Message().toStdString();
    }
    QStringList anchors;
    EXPECT_THROW(vk.CommentsExist(R(1, 1, 1, 1, 3), anchors), EVerseKeyError);
    EXPECT_THROW(vk.CommentExistsForVerse(R(1, 1, 1), matched), EVerseKeyError);
}

TEST_F(VerseKeysTest, BookLookupFallsBackUnlessForbidden)
{
    const std::initializer_list<RelRow> rows = {
        {1, 10, 1, 1, 1, 1, 3, "bkm:a"},
        {2, 20, 1, 2, 0, 2, 0, "bkm:ch2"},
        {3, 30, 1, 0, 0, 0, 0, "bkm:book"},
    };
    struct Case {
        const char* chapterOff;
        const char* bookOff;
        TBCVR range;
        int expected;
    } cases[] = {
        {"0", "0", R(1, 1, 2), 10},  // verse record
        {"0", "0", R(1, 2, 5), 20},  // falls back to the chapter
        {"0", "0", R(1, 3, 5), 30},  // and to the book
        {"1", "0", R(1, 2, 5), 30},  // no chapter fallback: the book
        {"0", "1", R(1, 3, 5), 0},
        {"1", "1", R(1, 2, 5), 0},
        {"0", "0", R(2, 1, 1), 0},
    };
    // An option of "1" switches off one step only. For 1:2:5 the chapter topic 20 is the normal
    // answer; with the chapter step off the search goes on to book topic 30, and with both off it
    // ends at 0.
    for (const Case& c : cases) {
        auto m = Book(rows, true,
                      {{"no.fallback.to.chapter.comments", c.chapterOff}, {"no.fallback.to.book.comments", c.bookOff}});
        TVerseKeys vk(*m);
        EXPECT_EQ(vk.CommentExists(R(c.range.fbi(), c.range.fci(), c.range.fvi())), c.expected)
            << c.chapterOff << c.bookOff << " " << _BCVR2Str(c.range).toStdString();
    }
}

TEST_F(VerseKeysTest, BookRecordsAnchorsAndCoverage)
{
    auto m = Book({
        {1, 10, 1, 1, 1, 1, 3, "bkm:a"},
        {2, 11, 1, 1, 2, 1, 2, "bkm:b"},
        {3, 12, 1, 1, 4, 1, 4, "pos"},
        {4, 10, 1, 1, 6, 1, 9, "bkm:c"},
    });
    ASSERT_TRUE(m->IsVerseSync());
    TVerseKeys vk(*m);
    TBCVR matched;
    // Verse 2 lies in record 1 (verses 1-3) and record 2 (verse 2 alone), and the tighter one
    // wins. LastRecordID then gives the row's id, 2, not the topic's, 11.
    EXPECT_EQ(vk.CommentExists(R(1, 1, 2), matched), 11);  // nearest ends
    EXPECT_EQ(matched, R(1, 1, 2, 1, 2));
    EXPECT_EQ(vk.LastRecordID(), 2);
    // Topic 10 has two records, and verse 7 picks the one for verses 6-9. The position keeps its
    // prefix here, while CommentsExist and the prefixed record list below return it without
    // "bkm:".
    EXPECT_EQ(vk.GetTopicPos(10, R(1, 1, 7)), u"bkm:c"_s);
    EXPECT_EQ(vk.GetTopicPos(12, R(1, 1, 7)), QString());
    EXPECT_EQ(vk.GetBCV(10), R(1, 1, 1, 1, 3));

    QStringList anchors;
    // Verse 4 stays 0 although record 3 covers it: the position of that record does not begin with
    // "bkm:". Record 4 starts at verse 6, outside the range.
    EXPECT_EQ(vk.CommentsExist(R(1, 1, 1, 1, 5), anchors), (QList<int>{10, 11, 10, 0, 0}));
    EXPECT_EQ(anchors, (QStringList{u"a"_s, u"b"_s, u"a"_s, QString(), QString()}));

    const TRelRefRecs all = vk.GetAllRefRefRecsForTopic(10, u"bkm:"_s);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].TopicPos, u"a"_s);
    EXPECT_EQ(all[1].BCVR, R(1, 1, 6, 1, 9));
}

TEST_F(VerseKeysTest, BookRecordsOfATopicReadOnce)
{
    auto m = Book({{1, 10, 1, 1, 1, 1, 3, "bkm:a"}});
    TVerseKeys vk(*m);
    EXPECT_EQ(vk.GetAllRefRefRecsForTopic(10).size(), 1);
    // With the rows gone, the next answer can only come from what vk kept from its first read.
    sql_exec(m->Db(), u"delete from rel_refs"_s);
    EXPECT_EQ(vk.GetAllRefRefRecsForTopic(10).size(), 1);  // cached
    EXPECT_EQ(vk.GetAllRefRefRecsForTopic(10, u"x"_s).size(), 0);
}

TEST_F(VerseKeysTest, BookWithoutRelRefsAnswersNothing)
{
    auto m = Book({}, false);
    EXPECT_FALSE(m->IsVerseSync());
    TVerseKeys vk(*m);
    QStringList anchors;
    EXPECT_EQ(vk.CommentExists(R(1, 1, 1)), 0);
    // The list still has one slot per asked verse, so callers can index it without first asking
    // whether the book has references.
    EXPECT_EQ(vk.CommentsExist(R(1, 1, 1, 1, 3), anchors), (QList<int>{0, 0, 0}));
    EXPECT_EQ(vk.GetBCV(1), BCVR0);
    EXPECT_TRUE(vk.GetAllRefRefRecsForTopic(1).isEmpty());
    EXPECT_EQ(vk.CommentExistExact(R(1, 1, 1)), 0);
}

}  // namespace
