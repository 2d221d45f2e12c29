#include "qvMarkModulesThread.h"

#include "qvFastBlur.h"
#include "qvModuleBar.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Answers from tables; a latch can hold the first look-up until released.
class TLatchedLookup : public IMarkLookup {
public:
    TMarkedStyle Word(const TMarkTarget& t, const QString& subj, bool, bool) override
    {
        Enter();
        words.fetch_add(1);
        return subj == u"found"_s ? (t.serial == 1 ? msExact : msFuzzy) : msNone;
    }
    TMarkedStyle Range(const TMarkTarget&, const TBCVR& range) override
    {
        Enter();
        return range.fbi() == 43 ? msExact : msFuzzy;
    }
    // The file of a forgotten module.
    void Release(const QString& path) override
    {
        std::lock_guard lk(m);
        released.append(path);
    }
    QStringList Released()
    {
        std::lock_guard lk(m);
        return released;
    }
    void Hold()
    {
        std::lock_guard lk(m);
        held = true;
    }
    void Release()
    {
        {
            std::lock_guard lk(m);
            held = false;
        }
        cv.notify_all();
    }
    // Waits (with a generous limit) until a look-up is held.
    bool WaitEntered()
    {
        std::unique_lock lk(m);
        return cv.wait_for(lk, std::chrono::seconds(10), [this] { return entered > 0; });
    }

    std::atomic<int> words{0};

private:
    void Enter()
    {
        std::unique_lock lk(m);
        ++entered;
        cv.notify_all();
        cv.wait(lk, [this] { return !held; });
    }
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    int entered = 0;
    QStringList released;
};

TMarkTarget Target(quint64 serial, TModType kind, bool verseSync)
{
    TMarkTarget t;
    t.serial = serial;
    t.kind = kind;
    t.verseSync = verseSync;
    t.byWord = kind != mtCmt;
    t.plan = kind == mtPlan;
    return t;
}

TBCVR Range(int bi)
{
    TBCVR r{};
    r.fBCV = TBCV((uint32_t(bi) << 24) | (1u << 16) | (1u << 8));
    return r;
}

struct Answers {
    QList<quint64> generations;
    QList<quint64> serials;  // of the last answer
    TMarkedStyles last;
};

class MarkThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto l = std::make_unique<TLatchedLookup>();
        lookup = l.get();
        receiver = new QObject;
        thread = std::make_unique<TMarkModulesThread>(
            receiver,
            [this](quint64 g, const QList<quint64>& serials, const TMarkedStyles& s) {
                answers.generations.append(g);
                answers.serials = serials;
                answers.last = s;
            },
            std::move(l));
    }
    void TearDown() override
    {
        thread.reset();
        delete receiver;
    }
    bool WaitAnswers(int n)
    {
        return QTest::qWaitFor([&] { return answers.generations.size() >= n; }, 10000);
    }

    // dictionary, commentary, reading plan, book with verse synchronisation
    const QList<TMarkTarget> mods{Target(1, mtDct, false), Target(2, mtCmt, true), Target(3, mtPlan, false),
                                  Target(4, mtBook, true)};
    TLatchedLookup* lookup = nullptr;
    QObject* receiver = nullptr;
    std::unique_ptr<TMarkModulesThread> thread;
    Answers answers;
};

TEST_F(MarkThreadTest, RequestMidPassRestartsAndOnlyTheLastIsAnswered)
{
    lookup->Hold();
    ASSERT_TRUE(thread->MarkModules(mods, u"missing"_s, BCVR0, false, false));
    ASSERT_TRUE(lookup->WaitEntered());
    ASSERT_TRUE(thread->MarkModules(mods, u"found"_s, BCVR0, false, false));
    lookup->Release();
    ASSERT_TRUE(WaitAnswers(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.generations, (QList<quint64>{2}));
    EXPECT_EQ(answers.last, (TMarkedStyles{msExact, msNone, msNone, msNone}));
}

TEST_F(MarkThreadTest, WordAndRangeRequestsRewriteOnlyTheirOwnSlots)
{
    ASSERT_TRUE(thread->MarkModules(mods, QString(), Range(43), false, false));
    ASSERT_TRUE(WaitAnswers(1));
    EXPECT_EQ(answers.last, (TMarkedStyles{msNone, msExact, msNone, msExact}));
    ASSERT_TRUE(thread->MarkModules(mods, u"found"_s, BCVR0, false, false));
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_EQ(answers.last, (TMarkedStyles{msExact, msExact, msNone, msExact}));
    ASSERT_TRUE(thread->MarkModules(mods, QString(), Range(1), false, false));
    ASSERT_TRUE(WaitAnswers(3));
    EXPECT_EQ(answers.last, (TMarkedStyles{msExact, msFuzzy, msNone, msFuzzy}));
    // Neither word nor range: nothing is asked and the marks stay.
    EXPECT_FALSE(thread->MarkModules(mods, QString(), BCVR0, false, false));
    EXPECT_EQ(thread->Generation(), 3u);
}

// A module about to be deleted leaves the pass that runs: the pass starts
// again without it and answers the same request, its slot gone, and the
// look-up lets go of its file.
TEST_F(MarkThreadTest, ForgottenModuleLeavesTheRunningPassAndItsFile)
{
    lookup->Hold();
    ASSERT_TRUE(thread->MarkModules(mods, QString(), Range(43), false, false));
    ASSERT_TRUE(lookup->WaitEntered());  // the commentary's look-up
    thread->Forget(4, u"/books/four.gbk.qvm"_s);
    lookup->Release();
    ASSERT_TRUE(WaitAnswers(1));
    EXPECT_EQ(answers.generations, (QList<quint64>{1}));
    EXPECT_EQ(answers.serials, (QList<quint64>{1, 2, 3}));
    EXPECT_EQ(answers.last, (TMarkedStyles{msNone, msExact, msNone}));
    EXPECT_EQ(lookup->Released(), QStringList{u"/books/four.gbk.qvm"_s});
    // The next request of the shortened list keeps the slots in step.
    const QList<TMarkTarget> rest = mods.mid(0, 3);
    ASSERT_TRUE(thread->MarkModules(rest, u"found"_s, BCVR0, false, false));
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_EQ(answers.last, (TMarkedStyles{msExact, msExact, msNone}));
}

TEST_F(MarkThreadTest, ReceiverClosedMidPassHearsNothing)
{
    lookup->Hold();
    ASSERT_TRUE(thread->MarkModules(mods, u"found"_s, BCVR0, false, false));
    ASSERT_TRUE(lookup->WaitEntered());
    // The owner closes while the look-up runs: the thread is shut down
    // first, then the receiver goes.
    std::thread releaser([this] {
        while (!thread->Terminated())
            std::this_thread::yield();
        lookup->Release();
    });
    thread->ShutDown();
    releaser.join();
    delete receiver;
    receiver = nullptr;
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.generations.isEmpty());
}

TEST(FastBlur, BoxMeansWithRepeatedEdges)
{
    struct Case {
        int w, h, radius, passes;
        QList<int> in, out;  // alpha of each pixel, row by row
    };
    const QList<Case> cases{
        {3, 1, 0, 2, {0, 90, 0}, {0, 90, 0}},           // radius 0: unchanged
        {3, 1, -1, 1, {0, 90, 0}, {0, 90, 0}},          // negative radius: unchanged
        {3, 1, 1, 1, {0, 90, 0}, {30, 30, 30}},         // one row
        {1, 3, 1, 1, {0, 90, 0}, {30, 30, 30}},         // one column
        {4, 1, 1, 1, {90, 0, 0, 0}, {60, 30, 0, 0}},    // the edge pixel repeated
        {1, 1, 3, 2, {77}, {77}},                        // one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius);
        QImage img(c.w, c.h, QImage::Format_ARGB32);
        for (int i = 0; i < c.in.size(); ++i)
            img.setPixel(i % c.w, i / c.w, qRgba(c.in.at(i), 0, 0, c.in.at(i)));
        FastBlur(img, c.radius, c.passes);
        QList<int> out;
        for (int i = 0; i < c.in.size(); ++i)
            out.append(qAlpha(img.pixel(i % c.w, i / c.w)));
        EXPECT_EQ(out, c.out);
    }
}

TEST(TabPainting, KindColoursAndGlows)
{
    EXPECT_EQ(TabCaptionColor(2, true), QColor(0, 0, 206));
    EXPECT_EQ(TabCaptionColor(2, false), QColor(98, 204, 255));
    EXPECT_EQ(TabCaptionColor(4, true), QColor(107, 23, 210));
    EXPECT_FALSE(TabCaptionColor(5, true).isValid());
    // Exact matches: yellow on a light skin, black on a dark one, 140.
    EXPECT_EQ(TabGlowColor(1, true), QColor(255, 255, 0));
    EXPECT_EQ(TabGlowColor(1, false), QColor(0, 0, 0));
    EXPECT_EQ(TabGlowColor(2, true), QColor(248, 129, 4));
    EXPECT_EQ(TabGlowColor(3, false), QColor(28, 55, 0));
    EXPECT_EQ(TabGlowAlpha(1), 140);
    EXPECT_EQ(TabGlowAlpha(3), 60);
    // The glow fades towards the edges.
    const QImage g = TabGlowImage(QSize(40, 20), QColor(255, 255, 0), 140);
    EXPECT_EQ(qAlpha(g.pixel(20, 10)), 140);
    EXPECT_LT(qAlpha(g.pixel(0, 0)), 20);
}

}  // namespace
