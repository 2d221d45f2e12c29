// The topic tree a reading plan makes from its calendar, the answers it
// gives for the content of those topics, its sessions and read marks, the
// daily questions and re-dating, each on a fixed day, and the failures it
// reports.
#include "qvReadingPlan.h"

#include "qvFaultSeam.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvSubjectIndex.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives a reference to a chapter with verse 0 and a default end part: Chapter(1, 3) is book 1,
// chapter 3. Both numbers are narrowed to eight bits, so they must stay below 256.
TBCVR Chapter(int b, int c) { return {_BCV(uint8_t(b), uint8_t(c), 0), TBCV{}}; }

QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

class ReadingPlanTopics : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected trees hold English month names such as "Mar 2025", so the default locale is
        // pinned for the test. TearDown goes back to the system's locale, as the default is shared
        // by the whole process.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Makes a plan with one session per day, on chapters 1, 2, 3 and so on of book 1. Without days
    // it makes three undated sessions, which ReadMarks relies on. The counter in the file name
    // keeps several plans of one test apart.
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

// Topics 1 to 3 are there for every plan. Each month then takes the next two ids, the first under
// topic 1 and the second under topic 2. In "March and April" March gets 4 and 5 and April gets 6
// and 7. The text follows the tree and not the ids, so 4 and 6 are listed before 2.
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
        {"March and April", {D("2025-03-31"), D("2025-04-01")},
         "1<0:Calendar View 4<1:Mar 2025 6<1:Apr 2025 2<0:List View 5<2:Mar 2025 7<2:Apr 2025 "
         "3<0:Stats & Actions"},
        {"across a year", {D("2024-12-31"), D("2025-01-01"), D("2025-01-02")},
         "1<0:Calendar View 4<1:Dec 2024 6<1:Jan 2025 2<0:List View 5<2:Dec 2024 7<2:Jan 2025 "
         "3<0:Stats & Actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = Plan(c.days);
        // The style asked for here is not taken over: the plan keeps its own tree and must go on
        // answering atsInternal.
        plan->LoadTopics(true, ats1);
        const QString expected = QString::fromLatin1(c.tree);
        EXPECT_EQ(Tree(*plan), expected);
        EXPECT_EQ(plan->AlphaTree(), atsInternal);
        // Only month topics lie below the views, so a second level is demanded of dated plans
        // alone.
        EXPECT_TRUE(plan->HasMultipleLevels() || c.days.isEmpty());
        // Asked again in another style, the tree stays.
        plan->LoadTopics(true, atsNone);
        plan->SetAlphaTree(ats2);
        EXPECT_EQ(Tree(*plan), expected);
    }
}

TEST_F(ReadingPlanTopics, ContentLinksAndAnchors)
{
    // Two months give topics 1 to 7, which makes 7 the last valid id and 8 the first one outside.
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
    // Month topics carry no text of their own, only a link: topic 6 leads to topic 1 at the anchor
    // of April 2025, topic 7 to topic 2 at the same anchor. Topics 1 and 2 link to themselves with
    // the anchor for today. The unknown id 99 still gets an answer, linked to itself and without
    // an anchor.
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
    // The row goes in through the plan's own connection, past Populate, which takes only QDate
    // values. It has to be there before the first load, since the tree is built from the calendar
    // then.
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
    // The middle one of three sessions, so that a mark put on a neighbour would show in the flags.
    const int sid = plan->GetSessions(false).at(1).sid;
    struct Step {
        bool read;
        const char* marks;  // done flags of the three sessions
    };
    // Marking twice in a row shows that the second call adds no row. Unmarking and marking again
    // shows that the existing row is reused.
    const Step steps[] = {{true, "010"}, {true, "010"}, {false, "000"}, {true, "010"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.marks);
        ASSERT_TRUE(plan->SetStatus(sid, st.read));
        EXPECT_EQ(plan->GetSession(sid).done, st.read);
        // The held sessions are looked at first. Reading the file before them could hide a held
        // flag that was not updated.
        for (const bool fromFile : {false, true}) {
            QString marks;
            for (const TReadingPlanSession& s : plan->GetSessions(fromFile))
                marks += s.done ? u'1' : u'0';
            EXPECT_EQ(marks, QString::fromLatin1(st.marks));
        }
        sqlite3_stmt* q = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(plan->Db(), "select count(*) from instance", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        // This also holds after the step that unmarks: the row stays and only its content changes.
        EXPECT_EQ(sqlite3_column_int(q, 0), 1);
        sqlite3_finalize(q);
    }
    // An unknown sid gives an empty session with sid 0, not a failure, so callers can test the
    // sid.
    const TReadingPlanSession none = plan->GetSession(12345);
    EXPECT_EQ(none.sid, 0);
    EXPECT_TRUE(none.URLs.isEmpty());
}

// ---- Sessions, daily questions and re-dating on fixed days ----

namespace {

// Puts the plans' clock on a fixed day for the life of the object.
class TFixedToday {
public:
    // The function keeps its own copy of the day, so the argument need not outlive the call. The
    // destructor installs an empty function, after which the real date counts again. Objects must
    // therefore not overlap: the end of one also ends the fixed day of any other.
    explicit TFixedToday(const QDate& day) { SetReadingPlanClock([day] { return day; }); }
    ~TFixedToday() { SetReadingPlanClock({}); }
    // Copying is ruled out because the end of either copy would reset the clock while the other is
    // still in use.
    TFixedToday(const TFixedToday&) = delete;
    TFixedToday& operator=(const TFixedToday&) = delete;
};

// Returns SQLite's result code and drops the message, which is enough to compare with SQLITE_OK.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The rows of a query, columns joined by ",", rows by " ".
QString Rows(sqlite3* db, const char* sql)
{
    // A query that cannot be prepared, for instance on a dropped table, gives "<error>", so it
    // never looks like a query without rows. A NULL column comes out as an empty piece.
    QStringList rows;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK)
        return u"<error>"_s;
    while (sqlite3_step(q) == SQLITE_ROW) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(q); ++i)
            cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, i)));
        rows << cols.join(u',');
    }
    sqlite3_finalize(q);
    return rows.join(u' ');
}

// "sid:range,range@date" per session, "*" when read, "-" for no date.
QString State(const TReadingPlanSessions& sessions)
{
    // A read session with one range gives "1:1.1.1@2025-03-10*", an undated unread one with two
    // ranges "1:1.1.1-1.1.31,19.1.1-19.1.6@-".
    QStringList out;
    for (const TReadingPlanSession& s : sessions)
        out << u"%1:%2@%3%4"_s.arg(s.sid)
                   .arg(s.URLs.join(u','))
                   .arg(s.day.isValid() ? s.day.toString(u"yyyy-MM-dd"_s) : u"-"_s)
                   .arg(s.done ? u"*"_s : QString());
    return out.join(u' ');
}

// Lets the answer of GetTodaysSession or GetNextUnreadSession be compared in the same notation as
// a whole list.
QString State(const TReadingPlanSession& s) { return State(TReadingPlanSessions{s}); }

// The sessions as a fresh opening of the file reads them.
QString FileState(const QString& path)
{
    // A new object holds no sessions yet, so even GetSessions(false) has to read the file. While
    // the tested plan is still open, this shows what really reached the file, not what that plan
    // remembers.
    std::unique_ptr<TModule> m = OpenModule(path);
    auto* plan = dynamic_cast<TReadingPlan*>(m.get());
    return plan ? State(plan->GetSessions(false)) : u"<not a plan>"_s;
}

// "1.1.1-1.1.31 19.1.1|1.2.1": sessions split by "|", ranges by blanks; an
// empty piece is a day without ranges.
TBCVRsArray Ranges(const char* text)
{
    // Empty pieces between bars are kept, while surplus blanks are skipped: "1.1.1||1.3.1" gives
    // three entries, the middle one without ranges. The entries thus stay in step with the list of
    // days.
    TBCVRsArray bas;
    for (const QString& day : QString::fromLatin1(text).split(u'|')) {
        TBCVRs ranges;
        for (const QString& r : day.split(u' ', Qt::SkipEmptyParts))
            ranges.append(_BCVRFromStr(r));
        bas.append(ranges);
    }
    return bas;
}

// An empty text gives an empty list, which Populate takes as a plan without dates.
QList<QDate> Days(const char* text)
{
    QList<QDate> days;
    for (const QString& d : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts))
        days.append(QDate::fromString(d, Qt::ISODate));
    return days;
}

class ReadingPlanSessions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A plan of the sessions and days; read marks "x" per session (by
    // position), and days.of.week.
    std::unique_ptr<TReadingPlan> Make(const char* sessions, const char* days, const char* read = "",
                                       const char* daysOfWeek = "1234567")
    {
        path = dir.filePath(u"p%1.rdp.qvm"_s.arg(++n));
        auto plan = TReadingPlan::Create(path, u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
        plan->Populate(Ranges(sessions), Days(days));
        EXPECT_TRUE(plan->SetDaysOfWeek(QString::fromLatin1(daysOfWeek)));
        // Marks go by position, because sids may have gaps: a first session of two ranges takes
        // sid 1 and the second session then has sid 3. The list is a copy, so SetStatus may change
        // the held sessions during the loop.
        const TReadingPlanSessions all = plan->GetSessions(true);
        // Any character but "x" just passes a session over, so ".x" marks only the second one. A
        // text shorter than the plan leaves the remaining sessions unmarked.
        for (qsizetype i = 0; read[i] && i < all.size(); ++i)
            if (read[i] == 'x') {
                EXPECT_TRUE(plan->SetStatus(all[i].sid, true));
            }
        return plan;
    }

    QTemporaryDir dir;
    // Path of the plan made last, for tests that reopen the file after the plan object is gone.
    QString path;
    int n = 0;
};

}  // namespace

// Days of the week are counted from Sunday as 1, unlike QDate, which counts from Monday:
// 2025-03-16 is a Sunday and gives 1, the Saturday after it gives 7. An invalid date gives 0,
// which is no weekday digit.
TEST(ReadingPlanClock, WeekdayDigitsRunFromSundayToSaturday)
{
    const struct {
        const char* day;
        int digit;
    } cases[] = {{"2025-03-16", 1}, {"2025-03-17", 2}, {"2025-03-19", 4}, {"2025-03-22", 7}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(DayOfWeek(QDate::fromString(QString::fromLatin1(c.day), Qt::ISODate)), c.digit);
    }
    {
        const TFixedToday fixed(QDate(2025, 3, 12));
        EXPECT_EQ(ReadingPlanToday(), QDate(2025, 3, 12));
    }
    // The fixed day ended with the block above, so the real date is expected again.
    EXPECT_EQ(ReadingPlanToday(), QDate::currentDate());
}

// The cases every plan must get right, each on a fixed day: the state is
// checked both in the held sessions and in a fresh opening of the file.
TEST_F(ReadingPlanSessions, RulesOnFixedDays)
{
    struct Case {
        const char* name;
        const char* today;
        const char* sessions;
        const char* days;
        const char* read;
        const char* daysOfWeek;
        // Runs after the plan is made and before its state is compared, so the expected state
        // includes what this step changes.
        std::function<void(TReadingPlan&)> act;
        const char* state;
    };
    // When a plan is behind, CatchUp lays the first unread session and all after it on the allowed
    // weekdays from today on. With digit 1 on Wednesday 2025-03-12 that gives the Sundays 16, 23
    // and 30 March; on Sunday the 16th itself the same dates result, because today may be used.
    // With digits 23456 on Friday 2025-03-14 the second session skips the weekend to Monday the
    // 17th and keeps its read mark.
    const Case cases[] = {
        {"a two-item session shares the first row's id as sid", "2025-03-12", "1.1.1-1.1.31 19.1.1-19.1.6|1.2.1", "",
         "", "1234567",
         [](TReadingPlan& p) {
             // Rows 1 and 2 belong to the first session and both carry sid 1, the id of the first
             // of them. The next session starts at row 3 and so gets sid 3, while itemorder begins
             // again at 1.
             EXPECT_EQ(Rows(p.Db(), "select id, sid, itemorder, url from sessions order by id"),
                       u"1,1,1,1.1.1-1.1.31 2,1,2,19.1.1-19.1.6 3,3,1,1.2.1"_s);
         },
         "1:1.1.1-1.1.31,19.1.1-19.1.6@- 3:1.2.1@-"},
        {"an empty range list makes no session and uses no date", "2025-03-12", "1.1.1||1.3.1",
         "2025-03-10 2025-03-11 2025-03-12", "", "1234567",
         [](TReadingPlan& p) {
             // Dates go by position in the list: the empty second entry drops 2025-03-11 with it,
             // and the third entry keeps 2025-03-12. The sids still follow on without a gap,
             // because they come from the rows written.
             EXPECT_EQ(Rows(p.Db(), "select sid, wDate from calendar order by sid"), u"1,2025-03-10 2,2025-03-12"_s);
             EXPECT_EQ(State(p.GetTodaysSession()), u"2:1.3.1@2025-03-12"_s);
         },
         "1:1.1.1@2025-03-10 2:1.3.1@2025-03-12"},
        {"no dates make an undated plan", "2025-03-12", "1.1.1|1.2.1", "", "", "1234567",
         [](TReadingPlan& p) {
             // Questions that need a date answer with nothing here, while the next unread session
             // is found by order alone. CatchUp has nothing to move and counts that as success.
             EXPECT_FALSE(p.GetHasCalendar());
             EXPECT_EQ(p.GetTodaysSession().sid, 0);
             EXPECT_FALSE(p.HasMissedReading());
             EXPECT_EQ(State(p.GetNextUnreadSession()), u"1:1.1.1@-"_s);
             EXPECT_TRUE(p.CatchUp(true));
         },
         "1:1.1.1@- 2:1.2.1@-"},
        {"a length mismatch raises and leaves the file unchanged", "2025-03-12", "1.1.1|1.2.1",
         "2025-03-10 2025-03-11", "x", "1234567",
         [](TReadingPlan& p) {
             // Three range lists meet two dates. Comparing the bytes shows that the refused call
             // left no trace in the file, which a look at the sessions alone might miss.
             const QByteArray before = qvtest::ReadAll(p.DbPath());
             EXPECT_EQ(qvtest::Raised([&] { p.Populate(Ranges("1.5.1|1.6.1|1.7.1"), Days("2025-04-01 2025-04-02")); }),
                       u"Length of ranges cannot be different from number of days"_s);
             EXPECT_EQ(qvtest::ReadAll(p.DbPath()), before);
         },
         "1:1.1.1@2025-03-10* 2:1.2.1@2025-03-11"},
        {"read marks: one row per session; unmarked counts as unread", "2025-03-12", "1.1.1|1.2.1|1.3.1",
         "2025-03-10 2025-03-11 2025-03-12", "", "1234567",
         [](TReadingPlan& p) {
             EXPECT_TRUE(p.HasMissedReading());
             ASSERT_TRUE(p.SetStatus(1, true));
             ASSERT_TRUE(p.SetStatus(1, true));
             EXPECT_EQ(Rows(p.Db(), "select count(*) from instance where sid = 1"), u"1"_s);
             ASSERT_TRUE(p.SetStatus(1, false));
             // Unmarking keeps the row, so the table still has one. Such a session must count as
             // unread just like one that never had a row.
             EXPECT_EQ(Rows(p.Db(), "select count(*) from instance"), u"1"_s);
             EXPECT_EQ(p.GetNextUnreadSession().sid, 1);
             EXPECT_TRUE(p.HasMissedReading());
             ASSERT_TRUE(p.SetStatus(1, true));
             ASSERT_TRUE(p.SetStatus(2, true));
             EXPECT_FALSE(p.HasMissedReading());  // today's session is not missed yet
             // This answer comes without the date, although session 3 has one in the calendar.
             // GetTodaysSession below gives the same session with its day.
             EXPECT_EQ(State(p.GetNextUnreadSession()), u"3:1.3.1@-"_s);
             EXPECT_EQ(State(p.GetTodaysSession()), u"3:1.3.1@2025-03-12"_s);
         },
         "1:1.1.1@2025-03-10* 2:1.2.1@2025-03-11* 3:1.3.1@2025-03-12"},
        {"catching up on Sundays, from a Wednesday", "2025-03-12", "1.1.1|1.2.1|1.3.1|1.4.1",
         "2025-03-03 2025-03-04 2025-03-05 2025-03-06", "x", "1",
         [](TReadingPlan& p) { EXPECT_TRUE(p.CatchUp(true)); },
         "1:1.1.1@2025-03-03* 2:1.2.1@2025-03-16 3:1.3.1@2025-03-23 4:1.4.1@2025-03-30"},
        {"catching up on Sundays, on a Sunday", "2025-03-16", "1.1.1|1.2.1|1.3.1|1.4.1",
         "2025-03-03 2025-03-04 2025-03-05 2025-03-06", "x", "1",
         [](TReadingPlan& p) { EXPECT_TRUE(p.CatchUp(false)); },
         "1:1.1.1@2025-03-03* 2:1.2.1@2025-03-16 3:1.3.1@2025-03-23 4:1.4.1@2025-03-30"},
        {"catching up moves later sessions read or not, on working days", "2025-03-14", "1.1.1|1.2.1|1.3.1|1.4.1",
         "2025-03-10 2025-03-11 2025-03-12 2025-03-13", ".x", "23456",
         [](TReadingPlan& p) { EXPECT_TRUE(p.CatchUp(true)); },
         "1:1.1.1@2025-03-14 2:1.2.1@2025-03-17* 3:1.3.1@2025-03-18 4:1.4.1@2025-03-19"},
        {"a plan not behind is untouched", "2025-03-12", "1.1.1|1.2.1|1.3.1", "2025-03-11 2025-03-13 2025-03-14",
         "x", "1",
         [](TReadingPlan& p) {
             // The next unread session lies on 2025-03-13, after today, so nothing is overdue.
             // That its Thursday is not among the allowed days, here only Sunday, is no reason to
             // move it.
             const QByteArray before = qvtest::ReadAll(p.DbPath());
             EXPECT_TRUE(p.CatchUp(true));
             EXPECT_EQ(qvtest::ReadAll(p.DbPath()), before);
         },
         "1:1.1.1@2025-03-11* 2:1.2.1@2025-03-13 3:1.3.1@2025-03-14"},
        {"today's unread session is today's reading, not behind", "2025-03-12", "1.1.1|1.2.1|1.3.1",
         "2025-03-11 2025-03-12 2025-03-15", "x", "1234567",
         [](TReadingPlan& p) {
             // A session dated today is not overdue, so CatchUp leaves all dates alone, including
             // the gap before 2025-03-15.
             EXPECT_TRUE(p.CatchUp(true));
             EXPECT_EQ(State(p.GetTodaysSession()), u"2:1.2.1@2025-03-12"_s);
         },
         "1:1.1.1@2025-03-11* 2:1.2.1@2025-03-12 3:1.3.1@2025-03-15"},
        {"a read mark for a session the plan lacks is refused", "2025-03-12", "1.1.1|1.2.1", "", "", "1234567",
         [](TReadingPlan& p) {
             EXPECT_FALSE(p.SetStatus(999, true));
             EXPECT_FALSE(p.SetStatus(0, true));
             // Neither refused call may leave a row behind for a session that does not exist.
             EXPECT_EQ(Rows(p.Db(), "select count(*) from instance"), u"0"_s);
         },
         "1:1.1.1@- 2:1.2.1@-"},
        {"sessions written again replace the held ones", "2025-03-12", "1.1.1|1.2.1", "2025-03-01 2025-03-02", "x",
         "1234567",
         [](TReadingPlan& p) {
             // By the old dates session 2 would be overdue and CatchUp would move it, so unchanged
             // new dates prove that the held sessions were replaced. The old read mark is not
             // carried over to the new session 1 either.
             p.Populate(Ranges("1.5.1|1.6.1"), Days("2025-03-20 2025-03-21"));
             EXPECT_TRUE(p.CatchUp(true));  // not behind: the new dates, not the held ones, decide
         },
         "1:1.5.1@2025-03-20 2:1.6.1@2025-03-21"},
        {"days of week without a weekday digit leave the plan", "2025-03-12", "1.1.1|1.2.1", "2025-03-03 2025-03-04",
         "", "089x",
         [](TReadingPlan& p) {
             // Both sessions are overdue, but none of the characters is a digit from 1 to 7, so
             // there is no day to move them to. CatchUp then changes nothing and still reports
             // success.
             EXPECT_TRUE(p.CatchUp(true));
             ASSERT_TRUE(p.SetDaysOfWeek(QString()));
             EXPECT_TRUE(p.CatchUp(true));
         },
         "1:1.1.1@2025-03-03 2:1.2.1@2025-03-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set before the plan is made, since creating a plan also asks for today, and
        // it is released only after the plan is gone.
        const TFixedToday fixed(QDate::fromString(QString::fromLatin1(c.today), Qt::ISODate));
        auto plan = Make(c.sessions, c.days, c.read, c.daysOfWeek);
        if (c.act)
            c.act(*plan);
        const QString expected = QString::fromLatin1(c.state);
        EXPECT_EQ(State(plan->GetSessions(false)), expected) << "held";
        EXPECT_EQ(FileState(plan->DbPath()), expected) << "file";
    }
}

// Restarting clears every read mark and makes today the create date; the
// remaining dates are laid from today, unless the plan starts in the future.
TEST_F(ReadingPlanSessions, Restart)
{
    struct Case {
        const char* name;
        const char* sessions;
        const char* days;
        const char* read;
        const char* state;
    };
    // A plan that starts on 2025-03-20, after today, keeps its dates but loses its read mark all
    // the same. An undated plan gets no dates from a restart; only its marks and its create date
    // change.
    const Case cases[] = {
        {"behind", "1.1.1|1.2.1|1.3.1", "2025-03-03 2025-03-04 2025-03-05", "xx",
         "1:1.1.1@2025-03-12 2:1.2.1@2025-03-13 3:1.3.1@2025-03-14"},
        {"starts in the future", "1.1.1|1.2.1", "2025-03-20 2025-03-21", "x", "1:1.1.1@2025-03-20 2:1.2.1@2025-03-21"},
        {"undated", "1.1.1|1.2.1", "", "xx", "1:1.1.1@- 2:1.2.1@-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is created on 1 March and restarted on 12 March, so the two create dates can be
        // told apart. The inner clock has to end inside the lambda, as its destructor would
        // otherwise undo the later one.
        auto plan = [&] {
            const TFixedToday created(QDate(2025, 3, 1));
            return Make(c.sessions, c.days, c.read);
        }();
        EXPECT_EQ(plan->GetCreateDate(), QDate(2025, 3, 1));
        const TFixedToday fixed(QDate(2025, 3, 12));
        // A reference on purpose: callers may keep the held array across a restart, so Restart has
        // to bring that same array up to date.
        const TReadingPlanSessions& held = plan->GetSessions(false);
        ASSERT_TRUE(plan->Restart());
        const QString expected = QString::fromLatin1(c.state);
        EXPECT_EQ(State(held), expected) << "the held array itself";
        EXPECT_EQ(FileState(plan->DbPath()), expected);
        // Unlike unmarking a session, which keeps its row, a restart deletes the rows.
        EXPECT_EQ(Rows(plan->Db(), "select count(*) from instance"), u"0"_s);
        EXPECT_EQ(plan->GetCreateDate(), QDate(2025, 3, 12));
        EXPECT_EQ(Rows(plan->Db(), "select value from config where name = 'create.date'"), u"2025-03-12"_s);
    }
}

// A write the database refuses (a trigger stands in for a full disk or a
// lock) is rolled back and reported; the held sessions still match the file.
TEST_F(ReadingPlanSessions, RefusedWritesAreReportedAndChangeNothing)
{
    struct Case {
        const char* name;
        const char* trigger;
        std::function<bool(TReadingPlan&)> write;  // true when the failure was reported
    };
    // Each trigger stops one particular statement. SetStatus unmarks session 1, which already has
    // a row, so it meets the update trigger. The two Restart cases stop at clearing the marks and
    // at storing the create date; whatever was written before that point has to be rolled back
    // too.
    const Case cases[] = {
        {"Populate", "create trigger f before insert on sessions begin select raise(abort, 'refused'); end",
         [](TReadingPlan& p) {
             // Populate reports by raising, with the database's message in the text, whereas the
             // other writes return false.
             return qvtest::Raised([&] { p.Populate(Ranges("1.9.1|1.10.1"), {}); }).contains(u"refused"_s);
         }},
        {"SetStatus", "create trigger f before update on instance begin select raise(abort, 'refused'); end",
         [](TReadingPlan& p) { return !p.SetStatus(1, false); }},
        {"CatchUp", "create trigger f before update on calendar begin select raise(abort, 'refused'); end",
         [](TReadingPlan& p) { return !p.CatchUp(true); }},
        {"Restart after its new dates",
         "create trigger f before delete on instance begin select raise(abort, 'refused'); end",
         [](TReadingPlan& p) { return !p.Restart(); }},
        {"Restart at its create date",
         "create trigger f before insert on config begin select raise(abort, 'refused'); end",
         [](TReadingPlan& p) { return !p.Restart(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFixedToday fixed(QDate(2025, 3, 12));
        // One read session followed by two overdue ones gives every case something to write: a row
        // to update, dates to move and a mark to delete.
        auto plan = Make("1.1.1|1.2.1|1.3.1", "2025-03-03 2025-03-04 2025-03-05", "x");
        const QString before = State(plan->GetSessions(false));
        const QString created = plan->GetAttribute(u"create.date"_s);
        // The trigger goes in only now, because it would otherwise refuse the writes that make the
        // plan.
        ASSERT_EQ(Exec(plan->Db(), c.trigger), SQLITE_OK);
        EXPECT_TRUE(c.write(*plan));
        EXPECT_EQ(State(plan->GetSessions(false)), before) << "held";
        EXPECT_EQ(FileState(plan->DbPath()), before) << "file";
        // Checked in the held attribute and in the stored row, since a failed restart could leave
        // the two apart.
        EXPECT_EQ(plan->GetAttribute(u"create.date"_s), created);
        EXPECT_EQ(Rows(plan->Db(), "select value from config where name = 'create.date'"), created);
    }
}

// A plan file marked read-only takes no write; each is reported, and the
// sessions held stay those of the file.
TEST_F(ReadingPlanSessions, ReadOnlyFileTakesNoWrite)
{
    const TFixedToday fixed(QDate(2025, 3, 12));
    // The returned plan is destroyed at once, which closes the file before its permissions change.
    // Only its path is used from here on.
    Make("1.1.1|1.2.1|1.3.1", "2025-03-03 2025-03-04 2025-03-05", "x", "1");
    const QString file = path;
    const QString before = FileState(file);
    const QFileDevice::Permissions rw = QFile::permissions(file);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QByteArray bytes = qvtest::ReadAll(file);
    {
        std::unique_ptr<TModule> m = OpenModule(file);
        auto* plan = dynamic_cast<TReadingPlan*>(m.get());
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(State(plan->GetSessions(false)), before);
        EXPECT_NE(qvtest::Raised([&] { plan->Populate(Ranges("1.9.1"), {}); }), u"<none>"_s);
        // Session 2 has no row yet and session 1 has one, so both adding and changing a mark are
        // tried.
        EXPECT_FALSE(plan->SetStatus(2, true));
        EXPECT_FALSE(plan->SetStatus(1, false));
        EXPECT_FALSE(plan->CatchUp(true));
        EXPECT_FALSE(plan->Restart());
        EXPECT_FALSE(plan->SetDaysOfWeek(u"234"_s));
        EXPECT_FALSE(plan->SetDefModuleID(u"KJV"_s));
        EXPECT_EQ(State(plan->GetSessions(false)), before) << "held";
        // The refused "234" must not stay behind in the held settings either.
        EXPECT_EQ(plan->GetDaysOfWeek(), u"1"_s);
    }
    EXPECT_EQ(FileState(file), before);
    EXPECT_EQ(qvtest::ReadAll(file), bytes);
    // Given back so that the temporary folder can be removed on systems that do not delete
    // read-only files.
    QFile::setPermissions(file, rw);
}

// Files from elsewhere: dates that are no dates, rows without a usable sid
// or range, a file without the calendar table. The plan opens and answers.
TEST_F(ReadingPlanSessions, DamagedRowsArePassedOver)
{
    const TFixedToday fixed(QDate(2025, 3, 12));
    struct Case {
        const char* name;
        const char* sql;  // run on the closed file
        const char* state;
        bool missed;
        // The sid of the session dated today, or 0 when there is none.
        int today;
        int nextUnread;
    };
    // A session with an unreadable date stays in the plan as undated: it cannot be missed but can
    // still be the next unread one. Rows with a NULL, textual, negative or zero sid make no
    // session, and the nonsense range leaves session 1 with its good one. Sid 99 and the
    // out-of-range sid 4 are dated today, yet today's session stays 3 because neither has a usable
    // range. The last case has a verse past the end of its chapter, a book past the 66th and a
    // range with an impossible end.
    const Case cases[] = {
        {"dates that are no dates",
         "update calendar set wDate = 'soon' where sid = 2; update calendar set wDate = '2025-02-30' where sid = 1;",
         "1:1.1.1@- 2:1.2.1@- 3:1.3.1@2025-03-12", false, 3, 1},
        {"rows without a usable sid or range",
         "insert into sessions(sid, itemorder, url) values (null, 1, '1.4.1'), ('x', 1, '1.5.1'), (-3, 1, '1.6.1'),"
         " (0, 1, '1.7.1'), (1, 2, 'nonsense'), (99, 1, ''); insert into calendar(sid, wDate) values (99, '2025-03-12');",
         "1:1.1.1@2025-03-10 2:1.2.1@2025-03-11 3:1.3.1@2025-03-12", true, 3, 1},
        {"no calendar table", "drop table calendar;", "1:1.1.1@- 2:1.2.1@- 3:1.3.1@-", false, 0, 1},
        // Regression: these showed as links to places no Bible has.
        {"places outside the versification",
         "insert into sessions(sid, itemorder, url) values (4, 1, '20.246.197'), (5, 1, '1.1.99'), (6, 1, '67.1.1'),"
         " (7, 1, '1.1.1-1.99.1'); insert into calendar(sid, wDate) values (4, '2025-03-12');",
         "1:1.1.1@2025-03-10 2:1.2.1@2025-03-11 3:1.3.1@2025-03-12", true, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is dropped at once, so the SQL below runs on a closed file through a connection
        // of its own.
        Make("1.1.1|1.2.1|1.3.1", "2025-03-10 2025-03-11 2025-03-12");
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            EXPECT_EQ(Exec(db, c.sql), SQLITE_OK);
            sqlite3_close(db);
        }
        std::unique_ptr<TModule> m = OpenModule(path);
        auto* plan = dynamic_cast<TReadingPlan*>(m.get());
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(State(plan->GetSessions(false)), QString::fromLatin1(c.state));
        EXPECT_EQ(plan->HasMissedReading(), c.missed);
        EXPECT_EQ(plan->GetTodaysSession().sid, c.today);
        EXPECT_EQ(plan->GetNextUnreadSession().sid, c.nextUnread);
        // The first piece of the expected state is session 1, so asking for it singly must agree
        // with the list.
        EXPECT_EQ(State(plan->GetSession(1)), QString::fromLatin1(c.state).section(u' ', 0, 0));
        plan->LoadTopics(false, atsInternal);
        // The three fixed topics are there whatever the calendar holds.
        EXPECT_GE(plan->GetAllTopicIDsWithCurrentAlphaTree().size(), 3);
        EXPECT_TRUE(plan->CatchUp(true));
        EXPECT_TRUE(plan->Restart());
        // The new dates differ from case to case, so only agreement between held sessions and file
        // is asked.
        EXPECT_EQ(State(plan->GetSessions(false)), FileState(path));
    }
}

// A long plan, from a file without the calendar's index (an older or
// damaged one): reading its sessions, the daily questions and a catch-up
// read each table a bounded number of times, not once per session. The
// work is counted in SQLite's steps on the plan's connection: four times the
// sessions may cost about four times the steps, never sixteen.
TEST_F(ReadingPlanSessions, AskingALongPlanGrowsWithItsSessionsNotTheirSquare)
{
    const TFixedToday fixed(QDate(2025, 3, 12));
    // Makes a plan of daily sessions from 2010-01-01 on with the first half read, asks it
    // everything once and returns the work counted. Even 1,200 days end in 2013, well before the
    // fixed today, so every unread session is overdue.
    const auto steps = [&](int count) {
        QStringList ranges, days;
        for (int k = 0; k < count; ++k) {
            ranges << u"1.1.1"_s;
            days << QDate(2010, 1, 1).addDays(k).toString(Qt::ISODate);
        }
        // Make takes plain character pointers, so the texts are kept in named byte arrays that
        // outlive the call.
        const QByteArray sessions = ranges.join(u'|').toLatin1(), dayText = days.join(u' ').toLatin1();
        const QByteArray read = QByteArray(count / 2, 'x');
        std::unique_ptr<TReadingPlan> plan = Make(sessions.constData(), dayText.constData(), read.constData());
        EXPECT_EQ(Exec(plan->Db(), "drop index idx_calendar_sid"), SQLITE_OK);
        // Hides the fixture's file counter of the same name within this function; Make still
        // counts up the member.
        qint64 n = 0;
        // SQLite calls this about once per 100 steps of its virtual machine, so the counter holds
        // hundreds of steps. It is set after the plan is made, which leaves the cost of writing
        // the sessions out.
        sqlite3_progress_handler(
            plan->Db(), 100,
            [](void* counter) {
                ++*static_cast<qint64*>(counter);
                // Zero lets the statement go on; any other value would interrupt it.
                return 0;
            },
            &n);
        EXPECT_EQ(plan->GetSessions(true).size(), count);
        EXPECT_TRUE(plan->HasMissedReading());
        // The first half is read, so the first unread session has the index count / 2, which is
        // 150 of 300.
        EXPECT_EQ(plan->GetNextUnreadSession().sid, plan->GetSessions(false).at(count / 2).sid);
        EXPECT_TRUE(plan->CatchUp(true));
        EXPECT_EQ(plan->GetSessions(false).at(count / 2).day, QDate(2025, 3, 12));
        // The unread half is laid one per day from today: of 300 sessions 150 move, and the last
        // of them lands 149 days after today.
        EXPECT_EQ(plan->GetSessions(false).back().day, QDate(2025, 3, 12).addDays(count - count / 2 - 1));
        // Taken off before the counter it points to goes out of scope.
        sqlite3_progress_handler(plan->Db(), 0, nullptr, nullptr);
        return n;
    };
    const qint64 small = steps(300), large = steps(1200);
    ASSERT_GT(small, 0);
    // Linear work gives a factor near 4 and quadratic work one near 16. The limit of 8 leaves room
    // for fixed costs and still tells the two apart.
    EXPECT_LT(large, small * 8) << small << " steps for 300 sessions, " << large << " for 1,200";
}

// Without the calendar table the plan has no calendar and takes sessions
// without dates; sessions with dates are refused whole.
TEST_F(ReadingPlanSessions, PlanWithoutCalendarTable)
{
    auto plan = Make("1.1.1|1.2.1", "");
    // Dropped while the plan is open, so its answers must follow the file as it now is.
    ASSERT_EQ(Exec(plan->Db(), "drop table calendar"), SQLITE_OK);
    EXPECT_FALSE(plan->GetHasCalendar());
    EXPECT_EQ(qvtest::Raised([&] { plan->Populate(Ranges("1.3.1"), Days("2025-03-12")); }).contains(u"calendar"_s),
              true);
    // The refused call must not have removed the old sessions, although it was meant to replace
    // them.
    EXPECT_EQ(FileState(plan->DbPath()), u"1:1.1.1@- 2:1.2.1@-"_s);
    plan->Populate(Ranges("1.3.1"), {});
    EXPECT_EQ(FileState(plan->DbPath()), u"1:1.3.1@-"_s);
}

// The creating constructor: the plan's rows, today by the plans' clock, and
// no file left when the made file cannot be opened.
TEST_F(ReadingPlanSessions, Create)
{
    // A day far from the real one, so the create date can only come from the plans' clock.
    const TFixedToday fixed(QDate(2024, 2, 29));
    const QString p = dir.filePath(u"new.rdp.qvm"_s);
    auto plan = TReadingPlan::Create(p, u"NP"_s, u"New plan"_s, u"About"_s, u"rvf"_s);
    EXPECT_EQ(plan->GetCreateDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Rows(plan->Db(), "select value from config where name = 'create.date'"), u"2024-02-29"_s);
    // The id differs from plan to plan, so only its form is checked: 32 upper-case hexadecimal
    // digits.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{32}$"_s).match(plan->ModuleID()).hasMatch()) << plan->ModuleID().toStdString();
    EXPECT_EQ(plan->Abbrev(), u"NP"_s);
    EXPECT_FALSE(plan->GetIsUserModule());
    EXPECT_FALSE(plan->GetSearchable());
    // The answer is yes although a plan cannot be searched and has no index: there is nothing left
    // to build.
    EXPECT_TRUE(plan->CheckSearchIndexExists(true, false, false, false));
    EXPECT_TRUE(plan->GetSessions(true).isEmpty());
    // The calendar table alone does not make a calendar; that takes dated sessions.
    EXPECT_FALSE(plan->GetHasCalendar());
}

#ifdef QV_FAULT_INJECTION
TEST_F(ReadingPlanSessions, CreateThatCannotOpenItsFileLeavesNone)
{
    const QString p = dir.filePath(u"broken.rdp.qvm"_s);
    // Just before the made file gets its name, it is emptied: the file
    // appears, but it is no plan any more.
    const TFaultGuard fault(ModuleCreateFaultSeam(), [&](const QString& step) {
        // The seam is called with the name of each step. Only at this one is the file complete but
        // still under its temporary name.
        if (step != u"close"_s)
            return;
        // SQLite opens a file of zero bytes as an empty database, so the failure comes from the
        // missing plan content and not from opening the file. Hidden files are listed too, in case
        // the temporary name is a hidden one.
        for (const QFileInfo& fi : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
            if (fi.fileName().endsWith(u".part"_s))
                QFile(fi.filePath()).resize(0);
    });
    const QString raised = qvtest::Raised([&] { TReadingPlan::Create(p, u"P"_s, u"Plan"_s, QString(), u"rvf"_s); });
    // The message has to name the path the caller asked for, not the temporary one.
    EXPECT_TRUE(raised.contains(p)) << raised.toStdString();
    EXPECT_FALSE(QFile::exists(p));
    // Nothing at all may remain, neither the plan nor the temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
#endif

// A virtual book answers for its made topics: nothing to index or search,
// a fixed text as content.
TEST(VirtualBook, Overrides)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(u"v.rdp.qvm"_s);
    // The plan serves only to make a valid file and is closed again at once; the book below works
    // on a connection opened separately.
    TReadingPlan::Create(p, u"P"_s, u"Plan"_s, QString(), u"rvf"_s).reset();
    sqlite3* db = sql_open(p);
    TVirtualBook book(db, p, {u"type=5"_s, u"id=v"_s});
    EXPECT_EQ(book.GetModType(), mtVirtual);
    EXPECT_FALSE(book.GetSearchable());
    EXPECT_TRUE(book.CheckSearchIndexExists(true, true, false, false));
    EXPECT_FALSE(ShouldCreateSubjectWordIndex(book));
    // Called although the check above says no: even then it must not create the table.
    CreateSubjectWordIndex(book);
    EXPECT_FALSE(sql_object_exists(db, u"topics_wordindex"_s));
    bool fuzzy = true, reorient = false;
    EXPECT_EQ(TopicExists(book, u"Genesis"_s, fuzzy, reorient, false, false, false), 0);
    EXPECT_EQ(book.GetTopicSubject(1), QString());
    // No topic 7 was ever made. The answer depends on the id alone, which is written into the
    // fixed text, and the two blanks before the number belong to it.
    EXPECT_EQ(book.GetContentType(7), u"rtf"_s);
    EXPECT_EQ(book.GetContentRaw(7), QByteArray("Virtual Module, topic id:  7"));
}
