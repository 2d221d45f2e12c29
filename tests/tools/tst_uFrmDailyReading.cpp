/*
 * Checks the daily reading window, its two dialogs and the start-up decision against plans and
 * devotionals created in a temporary folder, with the clock held still. The fixture's builders put
 * modules into a list that the window asks for through a callback, so a test can change the list
 * or the clock and call Init to see the new state. Lines turns the displayed document back into
 * pictures, text and link tags, and readerJump follows such a tag into the recorded clicks. What
 * counts as read lives in the plans and in the ini section "DailyReading".
 */
#include "uFrmDailyReading.h"

#include "qvMemIniFile.h"
#include "qvModuleFormat.h"
#include "qvReadingPlan.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvToolsFixture.h"
#include "qvVersification.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A plan day and a moment of the devotionals, fixed for a test.
class TDailyClock {
public:
    explicit TDailyClock(const QDateTime& now) { Set(now); }
    ~TDailyClock()
    {
        // The clocks are set through free functions, not on a window, so a fixed time left behind
        // would reach later tests; empty functions take it away.
        SetReadingPlanClock({});
        SetDailyReadingClock({});
    }
    void Set(const QDateTime& now)
    {
        // Plans need just the day, devotionals the time as well. Both come from the same moment,
        // so the two cannot disagree about today.
        SetReadingPlanClock([d = now.date()] { return d; });
        SetDailyReadingClock([now] { return now; });
    }
};

struct TLine {
    QStringList pictures;  // "read", "unread", "warn" in line order
    QString text;
    QStringList links;     // tags
};

class DailyReading : public qvtest::ToolsTest {
protected:
    // Genesis chapters, one a session; dated from first on (undated when
    // null), on the weekdays of days (empty: every day).
    TReadingPlan* Plan(const QString& title, int sessions, const QDate& first, const QString& bible = {},
                       const QList<int>& weekdays = {})
    {
        TBCVRsArray bas;
        QList<QDate> days;
        QDate d = first;
        // The counter is both session and chapter number: session 3 reads "1.3", Genesis 3.
        for (int c = 1; c <= sessions; ++c) {
            bas.append(TBCVRs{_BCVRFromStr(u"1.%1"_s.arg(c))});
            if (first.isValid()) {
                // Qt numbers the days from Monday 1 to Sunday 7. With 1 to 5 from Monday 7 April
                // 2025, five sessions fill 7 to 11 April and the sixth falls on the 14th. A list
                // without a number in that range would give the loop no day to stop at.
                while (!weekdays.isEmpty() && !weekdays.contains(d.dayOfWeek()))
                    d = d.addDays(1);
                days.append(d);
                d = d.addDays(1);
            }
        }
        auto plan = TReadingPlan::Create(dir.filePath(u"p%1.rdp.qvm"_s.arg(++n)), u"P"_s, title, QString(), u"rvf"_s);
        // Entry i of days belongs to entry i of bas; an empty days list makes a plan without a
        // calendar.
        plan->Populate(bas, days);
        if (!bible.isEmpty()) {
            EXPECT_TRUE(plan->SetDefModuleID(bible));
        }
        plan->GetSessions(true);
        // Ownership stays here while modules holds plain pointers, so clearing modules hides a
        // plan from the window without destroying it.
        owned.push_back(std::move(plan));
        modules.append(owned.back().get());
        return static_cast<TReadingPlan*>(owned.back().get());
    }

    // A devotional dictionary with readings of today: morning and evening
    // entries when halves, else one for the whole day.
    TModule* Devotional(const QString& id, const QString& title, bool halves, const QDate& today)
    {
        const QString p = dir.filePath(id + u".dct.qvm"_s);
        CreateModuleFile(p, TModuleKind::Dictionary, {title, QString(), QString(), QString(), u"rtf"_s});
        {
            // The inner block closes this connection before OpenModule opens the same file below.
            qvtest::TDb db(p);
            WriteConfigValue(db, u"id"_s, id);
            sql_exec(db, u"create table devotion(topic_id integer, monthOfYear integer, dayOfMonth integer, "
                         u"morningOrEvening integer)"_s);
            // Both topics exist in either case; a whole-day devotional simply has no row pointing
            // to topic 2.
            for (int t = 1; t <= 2; ++t) {
                sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s,
                                {t, u"Reading %1"_s.arg(t), t});
                sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                                {t, QByteArray("{\\rtf1 reading}")});
            }
            if (halves) {
                // The last column tells the half of the day: 1 for the morning with topic 1, 0 for
                // the evening with topic 2. NULL below stands for the whole day.
                sql_exec_params(db, u"insert into devotion values(1, ?, ?, 1)"_s, {today.month(), today.day()});
                sql_exec_params(db, u"insert into devotion values(2, ?, ?, 0)"_s, {today.month(), today.day()});
            } else {
                sql_exec_params(db, u"insert into devotion values(1, ?, ?, NULL)"_s, {today.month(), today.day()});
            }
        }
        owned.push_back(OpenModule(p));
        modules.append(owned.back().get());
        return owned.back().get();
    }

    std::unique_ptr<TfrmDailyReading> Window()
    {
        // The callback returns the list as it is when called, so modules added or cleared later
        // are seen without building a new window.
        auto w = std::make_unique<TfrmDailyReading>(iniFile.get(), [this] { return modules; });
        w->OnBookVerseClick = [this](TfrmDailyReading*, int fvi, int tvi, TVolume*, const TReadingPlanSession* rps) {
            // A range can be opened without a session; that is recorded as sid 0.
            verseClicks.append(TVerseClick{fvi, tvi, rps ? rps->sid : 0});
        };
        w->OnBookTopicClick = [this](TfrmDailyReading*, TModule* md, int tid, const QString& anchor) {
            topicClicks.append(u"%1/%2/%3"_s.arg(md->ModuleID()).arg(tid).arg(anchor));
        };
        return w;
    }

    // The list as lines: each paragraph's pictures, text and link tags.
    static QList<TLine> Lines(TfrmDailyReading& w)
    {
        QList<TLine> lines;
        // QImage compares by content, so a picture in the document can be told by its pixels. One
        // that matches none of the three becomes "?" and fails the comparison.
        const QImage read = DailyReadingIcon(1), unread = DailyReadingIcon(0), warn = DailyReadingIcon(3);
        w.reader->Document()->root().walk([&](const TRichItem& it) {
            // The first item opens a line even when it is not marked as a paragraph start, so
            // lines.last() below has something to return.
            if (it.startsParagraph() || lines.isEmpty())
                lines.append(TLine{});
            TLine& l = lines.last();
            if (it.kind() == TRichItemKind::Picture) {
                const QImage img = it.image();
                l.pictures << (img == read ? u"read"_s : img == warn ? u"warn"_s : img == unread ? u"unread"_s : u"?"_s);
            } else if (it.isText()) {
                // Linked and plain pieces of a paragraph are joined, so tests can compare the
                // visible line whatever its links are.
                l.text += it.text();
                if (it.isLink())
                    l.links << it.tag();
            }
            return true;
        });
        return lines;
    }
    static QString Text(TfrmDailyReading& w) { return w.reader->toPlainText(); }

    bool Due() { return TfrmDailyReading::NeedToDisplay(iniFile.get(), modules); }
    void Ini(const QString& key, const QString& value) { iniFile->WriteString(u"DailyReading"_s, key, value); }

    // Members are destroyed in reverse order, so the modules are closed before the folder with
    // their files is removed.
    QTemporaryDir dir;
    int n = 0;
    std::vector<std::unique_ptr<TModule>> owned;
    TModules modules;
    struct TVerseClick {
        int fvi, tvi, sid;
    };
    QList<TVerseClick> verseClicks;
    QStringList topicClicks;
    // Wednesday, 9 in the morning.
    TDailyClock clock{QDateTime(QDate(2025, 4, 9), QTime(9, 0))};
};

}  // namespace

TEST_F(DailyReading, WithNothingToReadEachSectionSaysSo)
{
    auto w = Window();
    w->Init();
    const QString text = Text(*w);
    for (const QString& shown :
         {u"Reading Plans for today."_s, u"No readings scheduled for today."_s,
          u"Reading Plans without calendar; read one more session"_s, u"No plans or remaining readings exist."_s,
          u"Devotional Readings for today"_s, u"No devotional readings remain for today."_s})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
}

// Today's session of a calendar plan with its links; read, it goes while
// "Show unread only" is ticked and shows as read when not; a plan without a
// session today (weekdays only, on a Sunday) is never listed.
TEST_F(DailyReading, CalendarPlansListTodaysSession)
{
    // Starting today, this plan has session 1 due and nothing missed, so its line shows no
    // warning, unlike the one below.
    TReadingPlan* b = Plan(u"beta"_s, 5, QDate(2025, 4, 9), u"KJV"_s);
    Plan(u"Alpha"_s, 3, QDate(2025, 4, 7));  // session of today: Genesis 3, and two missed
    auto w = Window();
    w->chkUnreadOnly->setChecked(true);
    w->Init();
    QList<TLine> lines = Lines(*w);
    ASSERT_GE(lines.size(), 3);
    // Sorted by title, ignoring case; the missed reading marked.
    EXPECT_EQ(lines[1].pictures, (QStringList{u"unread"_s, u"warn"_s}));
    EXPECT_TRUE(lines[1].text.endsWith(u"Alpha | Gen 3"_s)) << lines[1].text.toStdString();
    EXPECT_EQ(lines[2].pictures, QStringList{u"unread"_s});
    ASSERT_EQ(lines[2].links.size(), 2);
    const TReadingPlanSession today = b->GetTodaysSession();
    // The first link opens the plan, the second the passage in the plan's Bible. Both carry the
    // session's sid, and verse 0 in "1.1.0" stands for the whole chapter.
    EXPECT_EQ(lines[2].links[0], u"qv://%1?tid=1&popup=2&rpsid=%2"_s.arg(b->ModuleID()).arg(today.sid));
    EXPECT_EQ(lines[2].links[1],
              u"qv://bible.KJV?id=1.1.0&popup=2&rpsid=%1&rpmodid=%2"_s.arg(today.sid).arg(b->ModuleID()));
    EXPECT_TRUE(lines[2].text.endsWith(u"beta | Gen 1"_s)) << lines[2].text.toStdString();
    // Alpha's range has no Bible of its own.
    EXPECT_TRUE(lines[1].links[1].startsWith(u"qv://bible.*?id=1.3.0&"_s)) << lines[1].links[1].toStdString();

    ASSERT_TRUE(b->SetStatus(today.sid, true));
    w->Init();
    EXPECT_FALSE(Text(*w).contains(u"beta"_s));
    // A click rebuilds the list by itself; Init is not called before the lines are read again.
    w->chkUnreadOnly->click();  // off
    lines = Lines(*w);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[2].pictures, QStringList{u"read"_s});
    EXPECT_TRUE(lines[2].text.contains(u"beta"_s));

    // On a Sunday a weekday plan has no session; nothing is scheduled.
    modules.clear();
    // Ten weekday sessions run from 7 to 18 April, so Sunday the 13th lies inside the plan and not
    // after its end.
    Plan(u"Weekdays"_s, 10, QDate(2025, 4, 7), {}, {1, 2, 3, 4, 5});
    clock.Set(QDateTime(QDate(2025, 4, 13), QTime(9, 0)));
    for (bool unreadOnly : {true, false}) {
        w->chkUnreadOnly->setChecked(unreadOnly);
        w->Init();
        EXPECT_FALSE(Text(*w).contains(u"Weekdays"_s));
        EXPECT_TRUE(Text(*w).contains(u"No readings scheduled for today."_s));
    }
}

// A plan without dates offers its next unread session, marked read when a
// session was ticked today; "Show unread only" does not hide it.
TEST_F(DailyReading, PlansWithoutCalendarOfferTheNextSession)
{
    TReadingPlan* p = Plan(u"Open"_s, 3, QDate());
    const TReadingPlanSessions all = p->GetSessions(false);
    ASSERT_TRUE(p->SetStatus(all[0].sid, true));
    auto w = Window();
    w->chkUnreadOnly->setChecked(true);
    w->Init();
    // Renders the list anew at each call. If the plan is not listed, the empty line returned has
    // no pictures and fails the comparisons.
    auto lineOf = [&] {
        for (const TLine& l : Lines(*w))
            if (l.text.contains(u"Open"_s))
                return l;
        return TLine{};
    };
    TLine l = lineOf();
    EXPECT_EQ(l.pictures, QStringList{u"unread"_s});
    ASSERT_EQ(l.links.size(), 2);
    // With the first session ticked, the second is offered: topic 2 in the link, and Genesis 2 as
    // its text.
    EXPECT_EQ(l.links[0], u"qv://%1?tid=2&popup=2&rpsid=%2"_s.arg(p->ModuleID()).arg(all[1].sid));
    EXPECT_TRUE(l.text.endsWith(u"Gen 2"_s)) << l.text.toStdString();
    // The stored day equals the clock's day, which turns the picture to read although the session
    // offered is still unread.
    Ini(p->ModuleID() + u".last.done"_s, u"2025-04-09"_s);
    w->Init();
    EXPECT_EQ(lineOf().pictures, QStringList{u"read"_s});
    for (const TReadingPlanSession& s : all)
        ASSERT_TRUE(p->SetStatus(s.sid, true));
    w->Init();
    EXPECT_TRUE(Text(*w).contains(u"No plans or remaining readings exist."_s));
}

// A morning and evening devotional read at 09:00 is unread again at 13:00;
// one for the whole day stays read; the unread filter hides what is read.
TEST_F(DailyReading, DevotionalsFollowTheHalfOfTheDay)
{
    TModule* halves = Devotional(u"dev1"_s, u"Morning and Evening"_s, true, QDate(2025, 4, 9));
    TModule* whole = Devotional(u"dev2"_s, u"Daily Light"_s, false, QDate(2025, 4, 9));
    Devotional(u"dev3"_s, u"Not chosen"_s, false, QDate(2025, 4, 9));
    // A devotional takes part only when its own key is set; dev3 has none and stays out.
    Ini(u"dev1.dev.read"_s, u"1"_s);
    Ini(u"dev2.dev.read"_s, u"1"_s);
    int tid = 0;
    EXPECT_TRUE(TfrmDailyReading::HasUnreadDevReadingForNow(iniFile.get(), halves, tid));
    EXPECT_EQ(tid, 1);  // the morning entry

    auto w = Window();
    w->chkUnreadOnly->setChecked(true);
    w->Init();
    EXPECT_FALSE(Text(*w).contains(u"Not chosen"_s));
    // Opening both from the window marks them read now.
    for (const TLine& l : Lines(*w))
        for (const QString& link : l.links)
            if (link.startsWith(u"qv://dev"_s))
                w->readerJump(link);
    // The order is that of the titles: "Daily Light" comes before "Morning and Evening".
    EXPECT_EQ(topicClicks, (QStringList{u"dev2/1/bkm-today"_s, u"dev1/1/bkm-today"_s}));
    EXPECT_EQ(iniFile->ReadString(u"DailyReading"_s, u"dev1.dev.date"_s, QString()), u"2025-04-09 09:00:00"_s);
    EXPECT_FALSE(TfrmDailyReading::HasUnreadDevReadingForNow(iniFile.get(), halves, tid));
    // The jump has refreshed the list as well; no Init was needed to drop the two read entries.
    EXPECT_TRUE(Text(*w).contains(u"No devotional readings remain for today."_s));

    clock.Set(QDateTime(QDate(2025, 4, 9), QTime(13, 0)));
    EXPECT_TRUE(TfrmDailyReading::HasUnreadDevReadingForNow(iniFile.get(), halves, tid));
    EXPECT_EQ(tid, 2);  // the evening entry
    // The same stamp of 09:00 still counts here, because a whole-day reading has no second half to
    // fall due.
    EXPECT_FALSE(TfrmDailyReading::HasUnreadDevReadingForNow(iniFile.get(), whole, tid));
    w->Init();
    EXPECT_TRUE(Text(*w).contains(u"Morning and Evening"_s));
    EXPECT_FALSE(Text(*w).contains(u"Daily Light"_s));
    w->chkUnreadOnly->click();  // off: both, the read one marked
    for (const TLine& l : Lines(*w)) {
        if (l.text.contains(u"Daily Light"_s)) {
            EXPECT_EQ(l.pictures, QStringList{u"read"_s});
        }
    }
    // Makes sure the loop above found its line; without the entry it would have compared nothing.
    EXPECT_TRUE(Text(*w).contains(u"Daily Light"_s));
}

// The start-up decision by mode.
TEST_F(DailyReading, NeedToDisplayFollowsTheStartupMode)
{
    TReadingPlan* p = Plan(u"Cal"_s, 3, QDate(2025, 4, 9));
    EXPECT_TRUE(Due());  // mode 2 by default: today's session is unread
    ASSERT_TRUE(p->SetStatus(p->GetTodaysSession().sid, true));
    EXPECT_FALSE(Due());
    TReadingPlan* open = Plan(u"Open"_s, 2, QDate());
    EXPECT_TRUE(Due());
    // Today's calendar session is already read, so the undated plan alone made the window due, and
    // leaving such plans out turns the answer to no.
    Ini(u"startup.consider.plan.no.cal"_s, u"0"_s);
    EXPECT_FALSE(Due());
    Ini(u"startup.consider.plan.no.cal"_s, u"1"_s);
    Ini(open->ModuleID() + u".last.done"_s, u"2025-04-09"_s);
    EXPECT_FALSE(Due());
    Devotional(u"dev1"_s, u"Dev"_s, false, QDate(2025, 4, 9));
    EXPECT_FALSE(Due());  // not chosen
    Ini(u"dev1.dev.read"_s, u"1"_s);
    EXPECT_TRUE(Due());

    // The devotional from above is still unread, so the false for modes 4 and 0 comes from the
    // mode itself. Mode 1 compares the stored day with today, and an empty day counts as not shown
    // yet; mode 3 is due even after a showing today.
    const struct {
        QString mode, lastDisplayed;
        bool due;
    } cases[] = {
        {u"1"_s, QString(), true},        {u"1"_s, u"2025-04-08"_s, true}, {u"1"_s, u"2025-04-09"_s, false},
        {u"3"_s, u"2025-04-09"_s, true}, {u"4"_s, QString(), false},     {u"0"_s, QString(), false},
        {u"x"_s, QString(), true},  // no number: the default mode, and a devotional is unread
    };
    for (const auto& c : cases) {
        Ini(u"startup.mode"_s, c.mode);
        Ini(u"last.displayed"_s, c.lastDisplayed);
        EXPECT_EQ(Due(), c.due) << c.mode.toStdString() << " " << c.lastDisplayed.toStdString();
    }
}

// Showing the window counts as shown today (mode 1) and keeps its choice of
// "Show unread only".
TEST_F(DailyReading, ShowingStoresTheDayAndHidingTheFilter)
{
    Ini(u"startup.mode"_s, u"1"_s);
    EXPECT_TRUE(Due());
    {
        auto w = Window();
        // Showing stores today's date as last displayed, which is what mode 1 asks for.
        w->show();
        EXPECT_FALSE(Due());
        EXPECT_TRUE(w->chkUnreadOnly->isChecked());
        w->chkUnreadOnly->click();
        w->hide();
    }
    // The default passed here is true, so false can only come from a stored value.
    EXPECT_FALSE(iniFile->ReadBool(u"DailyReading"_s, u"show.unread.only"_s, true));
    auto w = Window();
    EXPECT_FALSE(w->chkUnreadOnly->isChecked());
}

// A range link reads its range with its session; when its plan is gone the
// range is read without one.
TEST_F(DailyReading, RangeLinksCarryTheirSession)
{
    TReadingPlan* p = Plan(u"Cal"_s, 3, QDate(2025, 4, 9));
    auto w = Window();
    w->Init();
    QString link;
    for (const TLine& l : Lines(*w))
        for (const QString& t : l.links)
            if (t.startsWith(u"qv://bible."_s))
                link = t;
    ASSERT_FALSE(link.isEmpty());
    w->readerJump(link);
    ASSERT_EQ(verseClicks.size(), 1);
    EXPECT_EQ(verseClicks[0].fvi, qvtest::V(1, 1, 1));
    // The link names the chapter as "1.1.0", which opens as its full range, Genesis 1:1 to 1:31.
    EXPECT_EQ(verseClicks[0].tvi, qvtest::V(1, 1, 31));
    EXPECT_EQ(verseClicks[0].sid, p->GetTodaysSession().sid);
    modules.clear();
    // The plan is looked up when the link is followed, not when the list was drawn; the old link
    // therefore still works but finds no session.
    w->readerJump(link);
    ASSERT_EQ(verseClicks.size(), 2);
    EXPECT_EQ(verseClicks[1].fvi, qvtest::V(1, 1, 1));
    EXPECT_EQ(verseClicks[1].sid, 0);
    // A plan link opens its view at today's checkpoint.
    modules.append(p);
    w->readerJump(u"qv://%1?tid=1&popup=2&rpsid=1"_s.arg(p->ModuleID()));
    EXPECT_EQ(topicClicks, QStringList{p->ModuleID() + u"/1/bkm-today"_s});
}

TEST_F(DailyReading, StartupOptionsStoreOnlyOnOk)
{
    TfrmDROptions dlg;
    dlg.Init(iniFile.get(), u"DailyReading"_s);
    // With nothing stored, the dialog starts on the unread mode, the one for which plans without a
    // calendar can be considered.
    EXPECT_TRUE(dlg.rbUnread->isChecked());
    EXPECT_TRUE(dlg.chkConsiderNoCal->isChecked());
    EXPECT_TRUE(dlg.chkConsiderNoCal->isEnabled());
    EXPECT_FALSE(dlg.chkOnTop->isChecked());
    dlg.rbOnceADay->setChecked(true);
    // The option has no bearing on the once-a-day mode, so choosing that disables it.
    EXPECT_FALSE(dlg.chkConsiderNoCal->isEnabled());
    dlg.chkOnTop->setChecked(true);
    EXPECT_FALSE(iniFile->ValueExists(u"DailyReading"_s, u"startup.mode"_s));  // nothing before OK
    dlg.cmdOKClick();
    EXPECT_EQ(iniFile->ReadInteger(u"DailyReading"_s, u"startup.mode"_s, 0), 1);
    EXPECT_TRUE(iniFile->ReadBool(u"DailyReading"_s, u"ontop"_s, false));
    dlg.rbNever->setChecked(true);
    dlg.cmdOKClick();
    EXPECT_EQ(iniFile->ReadInteger(u"DailyReading"_s, u"startup.mode"_s, 0), 4);
    TfrmDROptions again;
    again.Init(iniFile.get(), u"DailyReading"_s);
    EXPECT_TRUE(again.rbNever->isChecked());
}

TEST_F(DailyReading, ChoosingDevotionalsStoresTheTicks)
{
    Devotional(u"dev1"_s, u"B devotional"_s, false, QDate(2025, 4, 9));
    Devotional(u"dev2"_s, u"a devotional"_s, false, QDate(2025, 4, 9));
    Plan(u"Plan"_s, 2, QDate(2025, 4, 9));
    Ini(u"dev1.dev.read"_s, u"1"_s);
    TfrmChooseDevotionals dlg(iniFile.get(), modules);
    // Three modules are open, but the plan is no devotional and is left out.
    ASSERT_EQ(dlg.lstDevotionals->count(), 2);
    // Sorting ignores case; by character code "B" would come before "a". Row 0 is therefore dev2
    // and row 1 is dev1.
    EXPECT_TRUE(dlg.lstDevotionals->item(0)->text().startsWith(u"a devotional"_s));
    EXPECT_EQ(dlg.lstDevotionals->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg.lstDevotionals->item(1)->checkState(), Qt::Checked);
    dlg.lstDevotionals->item(0)->setCheckState(Qt::Checked);
    dlg.lstDevotionals->item(1)->setCheckState(Qt::Unchecked);
    dlg.cmdOKClick();
    EXPECT_TRUE(iniFile->ReadBool(u"DailyReading"_s, u"dev2.dev.read"_s, false));
    // Read with the default true, so a missing key would fail: unticking must store a value.
    EXPECT_FALSE(iniFile->ReadBool(u"DailyReading"_s, u"dev1.dev.read"_s, true));
}
