#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvBookViewServices.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleBar.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "uFrmDevCalendar.h"
#include "uFrmModuleProperties.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A program folder whose "Books" folder holds the dictionary "dct1" ("D&D":
// Alpha, Beta, Gamma), the commentary "cmt1" (John 3:16), the devotional
// "dev1" (one reading, today, any time of day), the devotional "dev2"
// (10 January; the 7th of every month), the reader's own
// dictionary "udct", and two dictionaries that share the id "dup".
class TabMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        Topics(Make(u"d.dct.qvm"_s, TModuleKind::Dictionary, u"dct1"_s, u"D&D"_s),
               {{1, u"Alpha"_s}, {2, u"Beta"_s}, {3, u"Gamma"_s}});
        {
            qvtest::TDb c(Make(u"c.cmt.qvm"_s, TModuleKind::Commentary, u"cmt1"_s, u"Com"_s));
            sql_exec_params(c, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(1, 43, 3, 16, 0)"_s, {});
            sql_exec_params(c, u"insert into content(topic_id, data) values(1, ?)"_s, {QByteArray("{\\rtf1 on 3:16}")});
        }
        const QDate today = QDate::currentDate();
        Devotions(Make(u"dev1.dct.qvm"_s, TModuleKind::Dictionary, u"dev1"_s, u"Dev1"_s), {{1, u"Today"_s}},
                  {{1, today.month(), today.day()}});
        Devotions(Make(u"dev2.dct.qvm"_s, TModuleKind::Dictionary, u"dev2"_s, u"Dev2"_s),
                  {{1, u"Tenth of January"_s}, {2, u"Seventh"_s}}, {{1, 1, 10}, {2, 0, 7}});
        Topics(Make(u"u.dct.qvm"_s, TModuleKind::Dictionary, u"udct"_s, u"Mine"_s, true), {{1, u"Own"_s}});
        for (const QString& f : {u"one.dct.qvm"_s, u"two.dct.qvm"_s})
            Topics(Make(f, TModuleKind::Dictionary, u"dup"_s, u"Same"_s), {{1, f}});
        Make(u"p.rdp.qvm"_s, TModuleKind::ReadingPlan, u"plan1"_s, u"Plan"_s);
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 8);
        view.emplace();
        view->SetIni(&ini);
        view->resize(700, 400);
        view->CreateTabs(nullptr);
    }
    void TearDown() override
    {
        view.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
        TfmBookTopics::ClearSavedTreeState();
    }
    QString Make(const QString& file, TModuleKind kind, const QString& id, const QString& abbrev, bool user = false)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, kind, {u"Title "_s + abbrev, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"abbrev"_s, abbrev);
        WriteConfigValue(db, u"user"_s, user ? u"1"_s : u"0"_s);
        return p;
    }
    static void Topics(const QString& path, const QList<std::pair<int, QString>>& topics)
    {
        qvtest::TDb db(path);
        for (const auto& [id, subject] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s,
                            {id, subject, id});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {id, QByteArray("{\\rtf1 text of ") + subject.toUtf8() + "}"});
        }
    }
    // Readings of any time of day: topic, month (0: every month), day.
    static void Devotions(const QString& path, const QList<std::pair<int, QString>>& topics,
                          const QList<std::tuple<int, int, int>>& days)
    {
        Topics(path, topics);
        qvtest::TDb db(path);
        sql_exec(db, u"create table devotion(topic_id integer, monthOfYear integer, dayOfMonth integer, "
                     u"morningOrEvening integer)"_s);
        for (const auto& [tid, month, day] : days)
            sql_exec_params(db,
                            month ? u"insert into devotion values(?, ?, ?, NULL)"_s
                                  : u"insert into devotion values(?, NULL, ?, NULL)"_s,
                            month ? QList<QVariant>{tid, month, day} : QList<QVariant>{tid, day});
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    QAction* TabOf(TFmBookView& v, TModule* md) const
    {
        for (QAction* a : v.GetAllModuleTabs(true))
            if (TModuleBar::ModuleOf(a) == md)
                return a;
        return nullptr;
    }
    bool Prepare(TModule* md) { return view->PrepareModuleMenu(TabOf(*view, md)); }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::optional<TFmBookView> view;
    QStringList messages;
    int answer = IDYES;
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        return answer;
    }};
};

// What the menu offers for each kind of module.
TEST_F(TabMenuTest, MenuOffersWhatTheModuleAllows)
{
    const QDate today = QDate::currentDate();
    // dev2 has a reading today only on its own days.
    const bool dev2Today = today.day() == 7;
    const bool dev2TodayJan = today.month() == 1 && today.day() == 10;
    struct Case {
        const char* id;
        bool devotional;  // "Follow ..." and "Today's Reading" shown
        bool today;       // "Today's Reading" enabled
        bool original;    // "Set id as Original Module..." shown
    };
    TModule* marked = nullptr;
    for (TModule* m : gModules->Modules())
        if (m->Abbrev().contains(u"_DUPLICATE_ID_"_s))
            marked = m;
    ASSERT_TRUE(marked);
    const Case cases[] = {
        {"dct1", false, false, false},
        {"dev1", true, true, false},
        {"dev2", true, dev2Today || dev2TodayJan, false},
        {"udct", false, false, false},
        {"", false, false, true},  // the module renamed for its taken id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TModule* md = *c.id ? Mod(QString::fromLatin1(c.id)) : marked;
        ASSERT_TRUE(Prepare(md));
        EXPECT_EQ(view->RightClickModule(), md);
        EXPECT_EQ(view->cmdDevotionalChoose->isVisible(), c.devotional);
        EXPECT_EQ(view->cmdTodayReadings->isVisible(), c.devotional);
        EXPECT_EQ(view->sepTodayReading->isVisible(), c.devotional);
        if (c.devotional) {
            EXPECT_EQ(view->cmdTodayReadings->isEnabled(), c.today);
        }
        EXPECT_EQ(view->actOriginalModule->isVisible(), c.original);
        EXPECT_EQ(view->edtBookAbbrev->text(), md->Abbrev());
    }
    ASSERT_TRUE(Prepare(Mod(u"dct1"_s)));
    EXPECT_EQ(view->lblBookInfo->text(), u"Options for [D&&D]"_s);
    // No module under the mouse: no menu, and the commands keep the
    // current module.
    EXPECT_FALSE(view->PrepareModuleMenu(nullptr));
    view->tlbxModulesMouseDown(nullptr, Qt::LeftButton, QPoint());
    EXPECT_EQ(view->RightClickModule(), view->CurModule());
}

// A right-click on a tab opens the menu for the tab's module, whatever
// module is shown; a left press names the shown one.
TEST_F(TabMenuTest, RightClickOnATabOpensItsMenu)
{
    view->show();
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    QToolButton* b = view->tlbxModules->ButtonOf(TabOf(*view, Mod(u"dev2"_s)));
    ASSERT_TRUE(b);
    QTest::mousePress(b, Qt::RightButton);
    EXPECT_EQ(view->RightClickModule(), Mod(u"dev2"_s));
    EXPECT_TRUE(view->popupModule->isVisible());
    view->popupModule->close();
    QTest::mouseRelease(b, Qt::RightButton);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(view->RightClickModule(), Mod(u"dct1"_s));
    EXPECT_FALSE(view->popupModule->isVisible());
    QTest::mouseRelease(b, Qt::LeftButton);
}

// A folder tab stands for its checked module; without one there is no menu.
TEST_F(TabMenuTest, FolderTabStandsForItsCheckedModule)
{
    auto layout = std::make_unique<TTabsLayout>();
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"F"_s, QString(), nullptr, u"Folder"_s, true, false, QString()));
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"G"_s, u"F"_s, nullptr, u"Inner"_s, true, false, QString()));
    for (const QString& id : {u"dct1"_s, u"dev2"_s})
        layout->Append(TTabsLayout::CreateTabLayoutRec(id, u"G"_s, Mod(id), id, true, false, QString()));
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"udct"_s, QString(), Mod(u"udct"_s), u"udct"_s, true, false,
                                                   QString()));
    view->CreateTabs(std::move(layout));
    QAction* folder = view->tlbxModules->TopItems().first();
    ASSERT_TRUE(folder->menu());
    ASSERT_TRUE(view->SelectTab(Mod(u"udct"_s)));
    EXPECT_FALSE(view->PrepareModuleMenu(folder));
    ASSERT_TRUE(view->SelectTab(Mod(u"dev2"_s)));
    ASSERT_TRUE(view->PrepareModuleMenu(folder));
    EXPECT_EQ(view->RightClickModule(), Mod(u"dev2"_s));
    EXPECT_EQ(TModuleBar::ModuleOf(view->RightClickTBItem()), Mod(u"dev2"_s));
}

// "Today's Reading" shows the day's devotional topic; following a
// devotional is stored for the daily readings.
TEST_F(TabMenuTest, TodaysReadingAndFollowingADevotional)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    TModule* dev = Mod(u"dev1"_s);
    ASSERT_TRUE(Prepare(dev));
    EXPECT_FALSE(view->cmdDevotionalChoose->isChecked());
    view->cmdTodayReadings->trigger();
    EXPECT_EQ(view->CurModule(), dev);
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_TRUE(view->cmdCalendar->isVisible());

    view->cmdDevotionalChoose->trigger();
    EXPECT_TRUE(ini.ReadBool(u"DailyReading"_s, u"dev1.dev.read"_s, false));
    ASSERT_TRUE(Prepare(dev));
    EXPECT_TRUE(view->cmdDevotionalChoose->isChecked());
    view->cmdDevotionalChoose->trigger();
    EXPECT_FALSE(ini.ReadBool(u"DailyReading"_s, u"dev1.dev.read"_s, true));

    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    EXPECT_FALSE(view->cmdCalendar->isVisible());
}

// A plan's "Today's Reading" is there when the plan has a session today;
// it opens the plan.
TEST_F(TabMenuTest, PlanTodaysReadingFollowsTheSessionOfToday)
{
    TModule* plan = Mod(u"plan1"_s);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->GetModType(), mtPlan);
    ASSERT_TRUE(Prepare(plan));
    EXPECT_TRUE(view->cmdTodayReadings->isVisible());
    EXPECT_FALSE(view->cmdDevotionalChoose->isVisible());
    EXPECT_FALSE(view->cmdTodayReadings->isEnabled());  // no sessions known
    for (bool session : {false, true}) {
        TBookViewServices sv;
        sv.PlanHasTodaysSession = [&](TModule* md) { return md == plan && session; };
        TScopedBookViewServices bound(sv);
        ASSERT_TRUE(Prepare(plan));
        EXPECT_EQ(view->cmdTodayReadings->isEnabled(), session);
    }
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->cmdTodayReadings->trigger();
    EXPECT_EQ(view->CurModule(), plan);
}

// The program's answer for "Today's Reading" of a plan: a session dated
// that day; no dates, other days, other modules: none. Bound as the
// program binds it, the menu item follows and opens the plan at today.
TEST_F(TabMenuTest, PlanSessionOfTheDayAnswersTheMenu)
{
    const QDate today = QDate::currentDate();
    auto chapter = [](int c) { return TBCVRs{{_BCV(uint8_t(43), uint8_t(c), 0), TBCV{}}}; };
    auto made = [&](const QString& file, const QList<QDate>& days) {
        auto rp = TReadingPlan::Create(root.filePath(file), u"P"_s, u"Plan"_s, QString(), u"rtf"_s);
        TBCVRsArray bas;
        for (int i = 0; i < (days.isEmpty() ? 2 : int(days.size())); ++i)
            bas.append(chapter(i + 1));
        rp->Populate(bas, days);
        return rp;
    };
    const auto dated = made(u"dated.rdp.qvm"_s, {today.addDays(-1), today, today.addDays(2)});
    const auto around = made(u"around.rdp.qvm"_s, {today.addDays(-1), today.addDays(1)});
    const auto undated = made(u"undated.rdp.qvm"_s, {});
    struct Case {
        const char* name;
        TModule* md;
        QDate day;
        bool has;
    };
    const Case cases[] = {
        {"session today", dated.get(), today, true},
        {"session yesterday", dated.get(), today.addDays(-1), true},
        {"no session tomorrow", dated.get(), today.addDays(1), false},
        {"sessions only around today", around.get(), today, false},
        {"undated plan", undated.get(), today, false},
        {"undated plan, null day", undated.get(), QDate(), false},
        {"plan without sessions", Mod(u"plan1"_s), today, false},
        {"a dictionary", Mod(u"dct1"_s), today, false},
        {"no module", nullptr, today, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanHasSessionOn(c.md, c.day), c.has);
    }
    EXPECT_TRUE(PlanHasSessionToday(dated.get()));
    EXPECT_FALSE(PlanHasSessionToday(around.get()));

    TBookViewServices sv;
    sv.PlanHasTodaysSession = PlanHasSessionToday;
    TScopedBookViewServices bound(sv);
    auto* plan = dynamic_cast<TReadingPlan*>(Mod(u"plan1"_s));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(Prepare(plan));
    EXPECT_FALSE(view->cmdTodayReadings->isEnabled()) << "no session yet";
    plan->Populate({chapter(1), chapter(2)}, {today.addDays(-1), today});
    ASSERT_TRUE(Prepare(plan));
    EXPECT_TRUE(view->cmdTodayReadings->isEnabled());
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->cmdTodayReadings->trigger();
    EXPECT_EQ(view->CurModule(), plan);
    EXPECT_EQ(view->CurTopicID(), TRP_TopicID_Cal);
}

// A day clicked on the calendar shows that day's reading, or says there is
// none; the days with readings are bold.
TEST_F(TabMenuTest, CalendarDateGoesToItsReading)
{
    TModule* dev = Mod(u"dev2"_s);
    ASSERT_TRUE(view->SelectTab(dev));
    view->popupCalendarBeforePopup();
    EXPECT_EQ(view->FDevCalendar->DevModule(), dev);
    EXPECT_EQ(view->FDevCalendar->BoldDays(2025, 1), (QList<int>{7, 10}));
    EXPECT_EQ(view->FDevCalendar->BoldDays(2025, 2), (QList<int>{7}));
    const std::pair<QDate, int> cases[] = {
        {QDate(2025, 1, 10), 1}, {QDate(2031, 1, 10), 1}, {QDate(2025, 2, 7), 2},
        {QDate(2025, 11, 7), 2}, {QDate(2025, 3, 10), 0}, {QDate(2024, 2, 29), 0},
    };
    for (const auto& [date, tid] : cases) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        view->DisplayTopic(2, dev, true);
        ASSERT_EQ(view->CurTopicID(), 2);
        if (tid == 2)
            view->DisplayTopic(1, dev, true);
        messages.clear();
        Q_EMIT view->FDevCalendar->OnDateClick(date);
        if (tid) {
            EXPECT_EQ(view->CurTopicID(), tid) << messages.join(u"|"_s).toStdString();
            EXPECT_TRUE(messages.isEmpty());
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().startsWith(u"No devotional reading exists for "_s));
            EXPECT_TRUE(messages.first().contains(QString::number(date.day()) + u"."_s));
        }
    }
}

// Only days of the month shown are date clicks: the greyed days before and
// after it are not.
TEST_F(TabMenuTest, GreyedDaysOfOtherMonthsAreNoDateClicks)
{
    TfrmDevCalendar cal;
    cal.calendar->setCurrentPage(2025, 1);
    QList<QDate> clicked;
    QObject::connect(&cal, &TfrmDevCalendar::OnDateClick, [&](const QDate& d) { clicked.append(d); });
    for (const QDate& d : {QDate(2024, 12, 31), QDate(2025, 1, 15), QDate(2025, 2, 1)})
        Q_EMIT cal.calendar->clicked(d);
    EXPECT_EQ(clicked, QList<QDate>{QDate(2025, 1, 15)});
}

// The abbreviation cannot be emptied; a new one reaches the tab.
TEST_F(TabMenuTest, AbbreviationIsSetAndTheTabFollows)
{
    TModule* md = Mod(u"udct"_s);
    ASSERT_TRUE(Prepare(md));
    QSignalSpy changed(&*view, &TFmBookView::OnModulePropertiesChanged);
    EXPECT_FALSE(view->edtBookAbbrevAcceptText(QString()));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(view->edtBookAbbrevAcceptText(u"A&B"_s));
    EXPECT_EQ(md->Abbrev(), u"A&B"_s);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].value<TModule*>(), md);
    view->UpdateModuleTab(md);
    EXPECT_EQ(TabOf(*view, md)->text(), u"A&&B  "_s);
}

// The reader's own modules and devotionals have their tab picture.
TEST_F(TabMenuTest, TabPicturesOfOwnModulesAndDevotionals)
{
    const std::pair<const char*, bool> cases[] = {{"udct", true}, {"dev1", true}, {"dct1", false}, {"cmt1", false}};
    for (const auto& [id, picture] : cases) {
        SCOPED_TRACE(id);
        TModule* md = Mod(QString::fromLatin1(id));
        view->UpdateModuleTab(md);
        QAction* tab = TabOf(*view, md);
        EXPECT_EQ(!tab->icon().isNull(), picture);
        QToolButton* b = view->tlbxModules->ButtonOf(tab);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->toolButtonStyle(), picture ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
}

// The properties dialog: OK after changing only the subjects' font size
// raises both events; Cancel raises none.
TEST_F(TabMenuTest, PropertiesOkRaisesBothEventsCancelNone)
{
    TModule* md = Mod(u"dct1"_s);
    ASSERT_TRUE(view->SelectTab(md));
    view->DisplayTopic(2);
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ASSERT_TRUE(Prepare(md));
        QSignalSpy props(&*view, &TFmBookView::OnModulePropertiesChanged);
        QSignalSpy tree(&*view, &TFmBookView::OnShowHiddenTopicsChanged);
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmModuleProperties* d = frmModuleProperties;
            if (!d || !d->isVisible())
                return;
            poll.stop();
            d->chkTopicsFontSize->setChecked(true);
            d->cmbTopicsFontSize->setCurrentText(u"14"_s);
            if (ok)
                d->cmdOKClick();
            else
                d->reject();
        });
        poll.start();
        view->actBookPropertiesExecute();
        EXPECT_EQ(props.count(), ok ? 1 : 0);
        EXPECT_EQ(tree.count(), ok ? 1 : 0);
        EXPECT_EQ(md->GetCustomSubjectsFontSize(), ok ? 14 : 0);
        EXPECT_EQ(view->CurTopicID(), 2);
    }
    // The topic shown again added nothing to the history.
    EXPECT_EQ(view->History().size(), 1);
}

// "Set id as Original Module..." asks, then tells of every module that
// changed.
TEST_F(TabMenuTest, OriginalIdTellsOfEveryChangedModule)
{
    TModule* marked = nullptr;
    for (TModule* m : gModules->Modules())
        if (m->Abbrev().contains(u"_DUPLICATE_ID_"_s))
            marked = m;
    ASSERT_TRUE(marked);
    ASSERT_TRUE(Prepare(marked));
    QSignalSpy changed(&*view, &TFmBookView::OnModulePropertiesChanged);
    answer = IDNO;
    view->actOriginalModule->trigger();
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(marked->DbPath()));
    answer = IDYES;
    view->actOriginalModule->trigger();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(marked->ModuleID(), u"dup"_s);
}

// ---- Deletion ----

// Holds the first word look-up until released; records the files let go of.
class THeldLookup : public IMarkLookup {
public:
    TMarkedStyle Word(const TMarkTarget&, const QString&, bool, bool) override
    {
        std::unique_lock lk(m);
        ++entered;
        cv.notify_all();
        cv.wait(lk, [this] { return !held; });
        return msExact;
    }
    TMarkedStyle Range(const TMarkTarget&, const TBCVR&) override { return msNone; }
    void Release(const QString& path) override
    {
        std::lock_guard lk(m);
        released.append(path);
    }
    bool WaitEntered()
    {
        std::unique_lock lk(m);
        return cv.wait_for(lk, std::chrono::seconds(10), [this] { return entered > 0; });
    }
    void Let()
    {
        {
            std::lock_guard lk(m);
            held = false;
        }
        cv.notify_all();
    }
    QStringList Released()
    {
        std::lock_guard lk(m);
        return released;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool held = true;
    int entered = 0;
    QStringList released;
};

// A module shown by two views, with history entries, tab marks and a
// marking pass running, is deleted from one view's tab menu: both views let
// go of it (tabs, display, history, marks, the marking request and its
// file), and its file is gone.
TEST_F(TabMenuTest, ModuleShownByTwoViewsIsDeletedCleanly)
{
    TFmBookView other;
    other.SetIni(&ini);
    other.CreateTabs(nullptr);
    // The program tells every view; so does this test.
    for (TFmBookView* sender : {&*view, &other})
        QObject::connect(sender, &TFmBookView::OnModuleWillBeDeleted, sender, [&](TFmBookView*, TModule* m) {
            view->ModuleWillBeDeleted(m);
            other.ModuleWillBeDeleted(m);
        });
    TModule* md = Mod(u"dct1"_s);
    const QString path = md->DbPath();
    const QString id = md->ModuleID();

    // The view: dct1, udct, dct1 in its history; its tabs marked for "Own".
    ASSERT_TRUE(view->SelectTab(md));
    view->DisplayTopic(1);
    ASSERT_TRUE(view->SelectTab(Mod(u"udct"_s)));
    view->DisplayTopic(1);
    ASSERT_TRUE(view->SelectTab(md));
    view->DisplayTopic(3);
    QSignalSpy marks(&*view, &TFmBookView::OnMarksChanged);
    view->CurrentDctPhraseChanged(u"Alpha"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !marks.isEmpty(); }, 10000));
    ASSERT_EQ(view->MarkedStyleOf(md), msExact);
    ASSERT_GE(view->History().size(), 3);

    // The other view shows dct1 too, its marking pass held on a look-up.
    auto held = std::make_unique<THeldLookup>();
    THeldLookup* lookup = held.get();
    other.SetMarkLookup(std::move(held));
    ASSERT_TRUE(other.SelectTab(md));
    other.DisplayTopic(2);
    QSignalSpy otherMarks(&other, &TFmBookView::OnMarksChanged);
    other.CurrentDctPhraseChanged(u"Beta"_s, false);
    ASSERT_TRUE(lookup->WaitEntered());

    ASSERT_TRUE(Prepare(md));
    answer = IDYES;
    view->actDeleteModule->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(u"You are about to delete the following module:"_s));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(gModules->GetModule(id), nullptr);

    lookup->Let();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherMarks.isEmpty(); }, 10000));
    EXPECT_EQ(lookup->Released(), QStringList{path});
    // md is gone: it is only compared, never followed.
    for (TFmBookView* v : {&*view, &other}) {
        EXPECT_FALSE(v->HasTab(md));
        EXPECT_NE(v->CurModule(), md);
        EXPECT_EQ(v->MarkedStyleOf(md), msNone);
        EXPECT_EQ(v->RightClickModule(), nullptr);
        for (const THistoryRec& e : v->History())
            EXPECT_NE(e.mdId, id);
        EXPECT_LT(v->HistoryIndex(), v->History().size());
    }
    EXPECT_EQ(view->CurModule(), nullptr);
    EXPECT_EQ(other.CurModule(), nullptr);
    // The view went back to where it stood before dct1's last topic.
    ASSERT_EQ(view->History().size(), 1);
    EXPECT_EQ(view->HistoryIndex(), 0);
    EXPECT_EQ(view->History().first().mdId, u"udct"_s);
    EXPECT_FALSE(view->cmdHistoryPrev->isEnabled());
}

// A deletion the reader declines changes nothing.
TEST_F(TabMenuTest, DeclinedDeletionKeepsTheModule)
{
    TModule* md = Mod(u"dct1"_s);
    ASSERT_TRUE(Prepare(md));
    answer = IDNO;
    view->actDeleteModule->trigger();
    EXPECT_EQ(Mod(u"dct1"_s), md);
    EXPECT_TRUE(view->HasTab(md));
    EXPECT_TRUE(QFileInfo::exists(md->DbPath()));
}

}  // namespace
