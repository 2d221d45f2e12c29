/*
 * Drives the reading plan properties frame against real plan files in a temporary directory. A
 * test builds a plan of ten sessions, hands it to the frame with Init, then reads back the summary
 * text, the pie slices and the state of the buttons. The tests of the actions click a button while
 * a hook answers the message boxes, and compare the plan's dates and read marks from before and
 * after. The current day is fixed for the fixture's lifetime, so what counts as overdue doesn't
 * depend on when the tests run.
 */
#include "uFmReadingPlanProperties.h"

#include "qvMessages.h"
#include "qvModule.h"
#include "qvReadingPlan.h"
#include "qvVersification.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The plans' day, fixed for a test.
class TPlanStatsDay {
public:
    // The lambda keeps its own copy of the day, since the clock is called long after the
    // constructor's argument may be gone.
    explicit TPlanStatsDay(const QDate& day) { SetReadingPlanClock([day] { return day; }); }
    ~TPlanStatsDay() { SetReadingPlanClock({}); }
};

// The plans are locals of the tests, so they are destroyed before the fixture removes the
// directory that holds their files.
class PlanStats : public ::testing::Test {
protected:
    // Genesis 1 to 10, a chapter a session, dated from firstDay on (undated
    // when null); the first `read` sessions are read.
    std::unique_ptr<TReadingPlan> Make(int read, const QDate& firstDay)
    {
        // Entry i of both lists belongs to session i: with a first day of 1 April, chapter 4 gets
        // 4 April. For an undated plan the list of days stays empty.
        TBCVRsArray bas;
        QList<QDate> days;
        for (int c = 1; c <= 10; ++c) {
            bas.append(TBCVRs{_BCVRFromStr(u"1.%1"_s.arg(c))});
            if (firstDay.isValid())
                days.append(firstDay.addDays(c - 1));
        }
        // The counter gives every plan its own file, because some tests make several plans in the
        // same directory.
        auto plan = TReadingPlan::Create(dir.filePath(u"p%1.rdp.qvm"_s.arg(++n)), u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
        plan->Populate(bas, days);
        // EXPECT is used here because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(plan->SetDaysOfWeek(u"1234567"_s));
        const TReadingPlanSessions all = plan->GetSessions(true);
        for (int i = 0; i < read && i < all.size(); ++i)
            EXPECT_TRUE(plan->SetStatus(all[i].sid, true));
        return plan;
    }

    // Joins the ISO dates of the sessions, with an x after those read, as in "2025-04-03x
    // 2025-04-04". Comparing two such strings catches a moved date as well as a changed read mark.
    static QString Dates(TReadingPlan& plan)
    {
        QStringList out;
        for (const TReadingPlanSession& s : plan.GetSessions(true))
            out << s.day.toString(Qt::ISODate) + (s.done ? u"x"_s : QString());
        return out.join(u' ');
    }

    // With a first day of 1 April and three sessions read, sessions 4 to 9 are overdue and the
    // tenth is due on this day.
    TPlanStatsDay today{QDate(2025, 4, 10)};
    QTemporaryDir dir;
    int n = 0;
};

} // namespace

TEST_F(PlanStats, SummaryAndPieOfThreeReadOfTen)
{
    const auto plan = Make(3, QDate(2025, 4, 1));
    TfmReadingPlanPropertiesFrame frm;
    frm.Init(plan.get());
    // simplified() turns line breaks into single spaces, so a label and its value match as one
    // phrase even from separate cells. The 267 verses over ten daily sessions make 26.7, shown as
    // ~27.
    const QString text = frm.reader->toPlainText().simplified();
    // Genesis 1-10 hold 267 verses, 1-3 hold 80.
    for (const QString& shown : {u"Sessions: 3 of 10"_s, u"Verses: 80 of 267 (~27/day)"_s,
                                 u"Chapters: 3 of 10 (~1/day)"_s, u"Completed: 3 sessions, 30.0%"_s,
                                 u"Remaining: 7 sessions, 70.0%"_s, u"Start on: "_s, u"Finish on: "_s})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
    const QList<QPieSlice*> slices = frm.series->slices();
    // Stops the test before the slices are indexed. Their values are session counts, not
    // percentages.
    ASSERT_EQ(slices.size(), 2);
    EXPECT_EQ(slices[0]->label(), u"Completed"_s);
    EXPECT_EQ(slices[0]->value(), 3);
    EXPECT_EQ(slices[1]->label(), u"Remaining"_s);
    EXPECT_EQ(slices[1]->value(), 7);
    EXPECT_TRUE(frm.cmdCatchUp->isEnabled());
}

TEST_F(PlanStats, UndatedPlanShowsItsCreationAndCannotCatchUp)
{
    const auto plan = Make(0, QDate());
    TfmReadingPlanPropertiesFrame frm;
    frm.Init(plan.get());
    const QString text = frm.reader->toPlainText().simplified();
    EXPECT_TRUE(text.contains(u"Start on: "_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Finish on"_s));
    EXPECT_TRUE(text.contains(u"0.0%"_s));
    EXPECT_FALSE(frm.cmdCatchUp->isEnabled());
    EXPECT_TRUE(frm.cmdRestart->isEnabled());
    // Without a creation date no start is named at all.
    const TReadingPlanFigures f = ReadingPlanFiguresOf(plan->GetSessions(false));
    // The null second argument leaves the summary with neither a session day nor a creation date
    // to start from.
    EXPECT_FALSE(ReadingPlanSummaryHtml(f, QDate()).contains(u"Start on"_s));
}

// One frame shows one plan after another: a plan without sessions leaves
// nothing of the plan before it.
TEST_F(PlanStats, APlanWithoutSessionsShowsNothingOfThePlanBefore)
{
    const auto full = Make(3, QDate(2025, 4, 1));
    auto empty = TReadingPlan::Create(dir.filePath(u"empty.rdp.qvm"_s), u"E"_s, u"Empty"_s, QString(), u"rvf"_s);
    TfmReadingPlanPropertiesFrame frm;
    frm.Init(full.get());
    // Without this check, the test would also pass if the frame never showed anything.
    ASSERT_FALSE(frm.reader->toPlainText().isEmpty());
    frm.Init(empty.get());
    EXPECT_TRUE(frm.reader->toPlainText().trimmed().isEmpty()) << frm.reader->toPlainText().toStdString();
    EXPECT_TRUE(frm.series->slices().isEmpty());
    EXPECT_FALSE(frm.cmdCatchUp->isEnabled());
}

TEST_F(PlanStats, ActionsAskFirstAndOnlyCatchUpIsAnnounced)
{
    const struct {
        const char* name;
        bool catchUp;
        int answer;
        bool changes;
        int announced;
    } cases[] = {
        {"catch up, no", true, IDNO, false, 0},
        {"catch up, yes", true, IDYES, true, 1},
        {"restart, no", false, IDNO, false, 0},
        {"restart, yes", false, IDYES, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, as a Yes changes the plan.
        const auto plan = Make(3, QDate(2025, 4, 1));  // behind: the fourth session was due on 4 April
        const QString before = Dates(*plan);
        TfmReadingPlanPropertiesFrame frm;
        frm.Init(plan.get());
        QList<TReadingPlan*> announced;
        const QMetaObject::Connection heard = QObject::connect(&ReadingPlanNotifier(), &TReadingPlanNotifier::CaughtUp,
                                                               [&](TReadingPlan* p) { announced << p; });
        // Stays 0 if no box appears, for instance because the button is disabled and click() does
        // nothing; the check for MB_YESNO then fails.
        unsigned asked = 0;
        TScopedMessageBoxHook hook([&](const QString&, const QString&, unsigned type) {
            asked = type;
            return c.answer;
        });
        (c.catchUp ? frm.cmdCatchUp : frm.cmdRestart)->click();
        // The low four bits of the type hold the set of buttons; the default button is a separate
        // flag above them.
        EXPECT_EQ(asked & 0xF, unsigned(MB_YESNO));
        EXPECT_TRUE(asked & MB_DEFBUTTON2) << "No is the default";
        EXPECT_EQ(Dates(*plan) != before, c.changes) << Dates(*plan).toStdString();
        EXPECT_EQ(announced.size(), c.announced);
        if (c.announced) {
            EXPECT_EQ(announced.first(), plan.get());
        }
        // The lambda refers to this round's list, so it must be disconnected before the list goes
        // out of scope.
        QObject::disconnect(heard);
    }
}

// A plan whose file cannot be written: the reader answers Yes, the plan stays
// as it was, and one message names the file.
TEST_F(PlanStats, ActionsOnAPlanThatCannotBeWrittenSaySoOnceWithTheFile)
{
    for (const bool catchUp : {true, false}) {
        SCOPED_TRACE(catchUp ? "catch up" : "restart");
        const auto plan = Make(3, QDate(2025, 4, 1));
        const QString before = Dates(*plan);
        const QString file = plan->DbPath();
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        TfmReadingPlanPropertiesFrame frm;
        frm.Init(plan.get());
        QStringList told;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned type) {
            // The question is answered without being recorded, so the list holds just the messages
            // that follow it.
            if ((type & 0xF) == unsigned(MB_YESNO))
                return IDYES;
            told << text;
            return IDOK;
        });
        (catchUp ? frm.cmdCatchUp : frm.cmdRestart)->click();
        EXPECT_EQ(Dates(*plan), before);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(file)) << told.first().toStdString();
        // Makes the file writable again, since some platforms refuse to delete a read-only file
        // when the directory is cleaned up.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// What the summary draws: at the frame's own size and squeezed into a
// narrow dock, no line of the table starts inside a word ("Co/mp/let/ed:").
TEST_F(PlanStats, SummaryLinesNeverBreakInsideAWord)
{
    const auto plan = Make(3, QDate(2025, 4, 1));
    for (const int width : {440, 300, 220}) {
        SCOPED_TRACE(width);
        TfmReadingPlanPropertiesFrame frm;
        frm.resize(width, 440);
        frm.show();
        frm.Init(plan.get());
        // Delivers the pending show and resize events, so that the reader has its final width
        // before its lines are examined.
        QCoreApplication::processEvents();
        QTextDocument* doc = frm.reader->document();
        doc->documentLayout()->documentSize();  // lays the document out
        int lines = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = b.layout();
            ASSERT_TRUE(layout);
            const QString text = b.text();
            // Starts at the second line, as the first one begins the block and has no break before
            // it.
            for (int i = 1; i < layout->lineCount(); ++i) {
                const int at = layout->lineAt(i).textStart();
                // A break is inside a word when letters or digits stand on both sides of it.
                // "Completed:" cut at 2 has "o" before and "m" after and fails; a line starting
                // after a space passes.
                EXPECT_FALSE(at > 0 && at < text.size() && text.at(at - 1).isLetterOrNumber() && text.at(at).isLetterOrNumber())
                    << "\"" << text.toStdString() << "\" broken at " << at;
            }
            lines += layout->lineCount();
        }
        // A document that was not laid out has no lines, and the loop above would pass without
        // checking anything.
        EXPECT_GT(lines, 0);
    }
}
