// The topic tree a reading plan makes from its calendar, and the answers it
// gives for the content of those topics.
#include "qvModule.h"

#include <QLocale>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TBCVR Chapter(int b, int c) { return {_BCV(uint8_t(b), uint8_t(c), 0), TBCV{}}; }

QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

class ReadingPlanTopics : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    std::unique_ptr<TReadingPlan> Plan(const QList<QDate>& days)
    {
        auto plan = TReadingPlan::Create(dir.filePath(u"p%1.rdp.qvm"_s.arg(++n)), u"P"_s, u"Plan"_s, QString(),
                                         u"rvf"_s);
        TBCVRsArray bas;
        for (qsizetype i = 0; i < (days.isEmpty() ? 3 : days.size()); ++i)
            bas.append({Chapter(1, int(i) + 1)});
        plan->Populate(bas, days);
        return plan;
    }

    // "id<parent:subject" for every topic in tree order.
    static QString Tree(const TReadingPlan& plan)
    {
        QStringList out;
        for (const int id : plan.GetAllTopicIDsWithCurrentAlphaTree())
            out << u"%1<%2:%3"_s.arg(id).arg(plan.GetTopicParent(id)).arg(plan.GetTopicSubject(id));
        return out.join(u' ');
    }

    QTemporaryDir dir;
    int n = 0;
};

}  // namespace

TEST_F(ReadingPlanTopics, TreeHasTheViewsAndTwoAliasesPerMonth)
{
    struct Case {
        const char* name;
        QList<QDate> days;
        const char* tree;
    };
    const Case cases[] = {
        {"undated", {}, "1<0:Calendar View 2<0:List View 3<0:Stats & Actions"},
        {"one month", {D("2025-03-30"), D("2025-03-31")},
         "1<0:Calendar View 4<1:Mar 2025 2<0:List View 5<2:Mar 2025 3<0:Stats & Actions"},
        {"across a year", {D("2024-12-31"), D("2025-01-01"), D("2025-01-02")},
         "1<0:Calendar View 4<1:Dec 2024 6<1:Jan 2025 2<0:List View 5<2:Dec 2024 7<2:Jan 2025 "
         "3<0:Stats & Actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = Plan(c.days);
        plan->LoadTopics(true, ats1);
        const QString expected = QString::fromLatin1(c.tree);
        EXPECT_EQ(Tree(*plan), expected);
        EXPECT_EQ(plan->AlphaTree(), atsInternal);
        EXPECT_TRUE(plan->HasMultipleLevels() || c.days.isEmpty());
        // Asked again in another style, the tree stays.
        plan->LoadTopics(true, atsNone);
        plan->SetAlphaTree(ats2);
        EXPECT_EQ(Tree(*plan), expected);
    }
}

TEST_F(ReadingPlanTopics, ContentLinksAndAnchors)
{
    auto plan = Plan({D("2025-03-31"), D("2025-04-01")});
    // Asked before any load: the plan makes its tree.
    EXPECT_TRUE(plan->TopicIdExists(7));
    EXPECT_FALSE(plan->TopicIdExists(8));
    EXPECT_FALSE(plan->TopicIdExists(0));
    struct Case {
        int id;
        const char* type;
        const char* raw;
        int linked;
        const char* anchor;
    };
    const Case cases[] = {
        {1, "rtf", "Reading Plan", 1, "bkm-today"},
        {2, "rtf", "Reading Plan", 2, "bkm-today"},
        {3, "rtf", "rtf", 3, ""},
        {4, "meta", "meta=_qvmgc_\rtype=link\rid=1\ranchor=bkm-2025-03", 1, "bkm-2025-03"},
        {5, "meta", "meta=_qvmgc_\rtype=link\rid=2\ranchor=bkm-2025-03", 2, "bkm-2025-03"},
        {6, "meta", "meta=_qvmgc_\rtype=link\rid=1\ranchor=bkm-2025-04", 1, "bkm-2025-04"},
        {7, "meta", "meta=_qvmgc_\rtype=link\rid=2\ranchor=bkm-2025-04", 2, "bkm-2025-04"},
        {99, "meta", "Reading Plan", 99, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(plan->GetContentType(c.id), QString::fromLatin1(c.type));
        EXPECT_EQ(plan->GetContentRaw(c.id), QByteArray(c.raw));
        EXPECT_EQ(plan->GetLinkedTopicID(c.id), c.linked);
        EXPECT_EQ(plan->GetMetaLinkAnchor(c.id), QString::fromLatin1(c.anchor));
        if (c.id != 99) {
            EXPECT_TRUE(plan->TopicHasContent(c.id));
        }
    }
}

// A calendar row that is no date makes no month topic; the others stay.
TEST_F(ReadingPlanTopics, UnreadableMonthIsSkipped)
{
    auto plan = Plan({D("2025-03-31")});
    ASSERT_EQ(sqlite3_exec(plan->Db(), "insert into calendar(sid, wdate) values(99, 'soon')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    plan->LoadTopics(true, atsInternal);
    EXPECT_EQ(Tree(*plan), u"1<0:Calendar View 4<1:Mar 2025 2<0:List View 5<2:Mar 2025 3<0:Stats & Actions"_s);
}

// Read marks: one row per session whatever the number of changes, the held
// session following the file, and the file read again agreeing.
TEST_F(ReadingPlanTopics, ReadMarks)
{
    auto plan = Plan({});
    const int sid = plan->GetSessions(false).at(1).sid;
    struct Step {
        bool read;
        const char* marks;  // done flags of the three sessions
    };
    const Step steps[] = {{true, "010"}, {true, "010"}, {false, "000"}, {true, "010"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.marks);
        ASSERT_TRUE(plan->SetStatus(sid, st.read));
        EXPECT_EQ(plan->GetSession(sid).done, st.read);
        for (const bool fromFile : {false, true}) {
            QString marks;
            for (const TReadingPlanSession& s : plan->GetSessions(fromFile))
                marks += s.done ? u'1' : u'0';
            EXPECT_EQ(marks, QString::fromLatin1(st.marks));
        }
        sqlite3_stmt* q = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(plan->Db(), "select count(*) from instance", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(q, 0), 1);
        sqlite3_finalize(q);
    }
    const TReadingPlanSession none = plan->GetSession(12345);
    EXPECT_EQ(none.sid, 0);
    EXPECT_TRUE(none.URLs.isEmpty());
}
