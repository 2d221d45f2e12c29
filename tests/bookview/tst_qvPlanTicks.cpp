// Ticking the done box of a reading plan drawn in a book view: the click
// stores the mark and tells the views, a second view showing the plan
// follows without being drawn again, and the box shows its hint and the
// hand cursor.
#include "qvBookServices.h"
#include "qvBookView.h"
#include "qvChapterRender.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvReadingPlan.h"
#include "qvReadingPlanRender.h"
#include "qvRichViewEditEx.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct TPlanBox {
    bool done = false;
    QPoint center;  // in the reader's viewport
};

// The done box of a session in a view's reader.
std::optional<TPlanBox> PlanBoxOf(TFmBookView& view, int sid)
{
    TRichDoc* doc = view.reader->Document();
    std::optional<TPlanBox> out;
    doc->root().walk([&](const TRichItem& item) {
        if (!ReadingPlanUtils::IsDoneBox(item.format()) ||
            ReadingPlanUtils::DoneBoxSid(item.tag()) != sid)
            return true;
        const QRectF r = ReadingPlanUtils::DoneBoxRect(doc, item.position());
        const QPointF scroll(view.reader->horizontalScrollBar()->value(), view.reader->verticalScrollBar()->value());
        out = TPlanBox{ReadingPlanUtils::DoneBoxDone(item.format()), (r.center() - scroll).toPoint()};
        return false;
    });
    return out;
}

class PlanTicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TBookServices services;
        services.ReadingPlanTopicRenderer = [](TRichDoc& doc, const TRichPart& part, TReadingPlan& plan,
                                               int topicID, bool asList) {
            ReadingPlanUtils::RenderPlanAsCalendar(doc, part, plan,
                                                   asList || plan.GetLinkedTopicID(topicID) == TRP_TopicID_Lst);
        };
        BindBookServices(std::move(services));
        SetReadingPlanClock([] { return QDate(2031, 5, 6); });
        gModules = std::make_unique<TModuleManager>();
        auto made = TReadingPlan::Create(dir.filePath(u"p.rdp.qvm"_s), u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
        ASSERT_TRUE(made);
        TBCVRsArray bas;
        for (int c = 1; c <= 3; ++c)
            bas.append({TBCVR{_BCV(1, uint8_t(c), 0), TBCV{}}});
        made->Populate(bas, {QDate(2031, 5, 5), QDate(2031, 5, 6), QDate(2031, 5, 7)});
        plan = made.get();
        gModules->AddNewModule(std::move(made));
        for (auto& v : views) {
            v.emplace();
            v->SetIni(&ini);
            v->resize(700, 400);
            v->show();
            ASSERT_TRUE(v->AppendTab(plan));
        }
    }
    void TearDown() override
    {
        for (auto& v : views)
            v.reset();
        gModules.reset();
        SetReadingPlanClock({});
        BindBookServices({});
    }

    QTemporaryDir dir;
    TMemIniFile ini{QString()};
    TReadingPlan* plan = nullptr;
    std::optional<TFmBookView> views[2];
};

}  // namespace

// A click on the box of the day list stores the mark and tells the views;
// the calendar of a second view, handed the session, ticks its own box and
// keeps its place. A click beside the box ticks nothing. Both ways.
TEST_F(PlanTicks, ATickIsStoredAndASecondViewFollows)
{
    TFmBookView& list = *views[0];
    TFmBookView& calendar = *views[1];
    ASSERT_TRUE(list.DisplayBookTopic(plan, TRP_TopicID_Lst, QString(), nullptr, true, false));
    ASSERT_TRUE(calendar.DisplayBookTopic(plan, 1, QString(), nullptr, true, false));
    const int sid = plan->GetSessions(true).at(1).sid;
    QSignalSpy told(&list, &TFmBookView::OnReadingPlanSessionChanged);
    QObject::connect(&list, &TFmBookView::OnReadingPlanSessionChanged, &calendar,
                     [&](TFmBookView*, TReadingPlan* p, int id) {
                         const TReadingPlanSession s = p->GetSession(id);
                         calendar.ReadingPlanSessionUpdated({s.RP, s.sid, s.URLs, s.done, s.day});
                     });

    std::optional<TPlanBox> box = PlanBoxOf(list, sid);
    ASSERT_TRUE(box);
    ASSERT_FALSE(box->done);
    list.ReaderClickAt(box->center - QPoint(12, 0));  // the blank before the box
    EXPECT_EQ(told.size(), 0);

    calendar.reader->verticalScrollBar()->setValue(calendar.reader->verticalScrollBar()->maximum() / 2);
    const int scrolled = calendar.reader->verticalScrollBar()->value();
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done);
        told.clear();
        list.ReaderClickAt(PlanBoxOf(list, sid)->center);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.at(0).at(2).toInt(), sid);
        EXPECT_EQ(plan->GetSessions(true).at(1).done, done);  // read back from the file
        EXPECT_EQ(PlanBoxOf(list, sid)->done, done);
        EXPECT_EQ(PlanBoxOf(calendar, sid)->done, done);
        EXPECT_EQ(calendar.reader->verticalScrollBar()->value(), scrolled);
        EXPECT_FALSE(calendar.reader->document()->isModified());
    }
}

// Over a box the reader shows the hand cursor and the box's hint; off it,
// its own cursor again. A
// view showing another plan is not touched by the session.
TEST_F(PlanTicks, TheBoxShowsTheHandAndOnlyItsPlanFollows)
{
    TFmBookView& view = *views[0];
    ASSERT_TRUE(view.DisplayBookTopic(plan, TRP_TopicID_Lst, QString(), nullptr, true, false));
    const int sid = plan->GetSessions(true).at(0).sid;
    const Qt::CursorShape own = view.reader->viewport()->cursor().shape();
    ASSERT_NE(own, Qt::PointingHandCursor);
    view.ReaderHoverAt(PlanBoxOf(view, sid)->center, Qt::NoModifier);
    EXPECT_EQ(view.reader->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(QToolTip::text(), _rcw(u"rc_rdpc_check_tip"_s));
    view.ReaderHoverAt(PlanBoxOf(view, sid)->center - QPoint(12, 0), Qt::NoModifier);
    EXPECT_EQ(view.reader->viewport()->cursor().shape(), own);

    // A narrow calendar, its day cells a few letters wide, ticks too.
    TFmBookView& narrow = *views[1];
    narrow.resize(360, 300);
    ASSERT_TRUE(narrow.DisplayBookTopic(plan, 1, QString(), nullptr, true, false));
    const int second = plan->GetSessions(true).at(1).sid;
    ASSERT_TRUE(PlanBoxOf(narrow, second));
    narrow.ReaderClickAt(PlanBoxOf(narrow, second)->center);
    EXPECT_TRUE(PlanBoxOf(narrow, second)->done);
    EXPECT_TRUE(plan->GetSessions(true).at(1).done);

    auto other = TReadingPlan::Create(dir.filePath(u"q.rdp.qvm"_s), u"Q"_s, u"Other"_s, QString(), u"rvf"_s);
    ASSERT_TRUE(other);
    view.ReadingPlanSessionUpdated({other.get(), sid, {}, true, {}});
    EXPECT_FALSE(PlanBoxOf(view, sid)->done);
    view.ReadingPlanSessionUpdated({plan, sid, {}, true, {}});
    EXPECT_TRUE(PlanBoxOf(view, sid)->done);
}

// A plan whose file cannot be written: the click ticks nothing, tells no
// view, and one message names the file.
TEST_F(PlanTicks, ATickThatCannotBeStoredSaysSoWithTheFile)
{
    TFmBookView& list = *views[0];
    ASSERT_TRUE(list.DisplayBookTopic(plan, TRP_TopicID_Lst, QString(), nullptr, true, false));
    const int sid = plan->GetSessions(true).at(1).sid;
    QSignalSpy told(&list, &TFmBookView::OnReadingPlanSessionChanged);
    ASSERT_TRUE(QFile::setPermissions(plan->DbPath(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    list.ReaderClickAt(PlanBoxOf(list, sid)->center);
    EXPECT_EQ(told.size(), 0);
    EXPECT_FALSE(PlanBoxOf(list, sid)->done);
    EXPECT_FALSE(plan->GetSessions(true).at(1).done);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(plan->DbPath())) << shown.first().toStdString();
    QFile::setPermissions(plan->DbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
