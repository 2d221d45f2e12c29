#include "qvFrameUtils.h"

#include "qvGlobals.h"
#include "qvQtColors.h"
#include "qvTextMetrics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

class TEventSpy : public QObject {
public:
    explicit TEventSpy(std::function<void(QEvent*)> f) : FSeen(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        FSeen(e);
        return false;
    }

private:
    std::function<void(QEvent*)> FSeen;
};

class TDpiMode {
public:
    explicit TDpiMode(int mode) : FSaved(g_highDPIver) { g_highDPIver = mode; }
    ~TDpiMode() { g_highDPIver = FSaved; }

private:
    int FSaved;
};

TEST(FrameUtils, DpiByMode)
{
    QWidget w;
    const int screenDpi = int(std::lround(w.screen()->logicalDotsPerInch()));
    {
        TDpiMode mode(0);
        EXPECT_EQ(Utils::GetDPIForHandle(&w), 96);
        EXPECT_TRUE(Utils::Is96DPIForHandle(&w));
    }
    {
        TDpiMode mode(1);
        EXPECT_EQ(Utils::GetDPIForHandle(nullptr), int(std::lround(qApp->primaryScreen()->logicalDotsPerInch())));
    }
    {
        TDpiMode mode(2);
        EXPECT_EQ(Utils::GetDPIForHandle(nullptr), 96);
        EXPECT_EQ(Utils::GetDPIForHandle(&w), screenDpi);
        EXPECT_DOUBLE_EQ(Utils::GetDPIMultiplierForHandle(&w) * Utils::GetDPIReverseMultiplierForHandle(&w), 1.0);
    }
}

// At 96 DPI nothing changes; the rounding of a scaled value takes halves to
// the even neighbour. The screen's logical DPI is used as it is, so a value
// is never scaled on top of Qt's own device-pixel scaling.
TEST(FrameUtils, MultipliersRoundHalvesToEven)
{
    TDpiMode mode(2);
    QWidget w;
    const int dpi = Utils::GetDPIForHandle(&w);
    for (int v : {0, 1, 7, 18, -5, 1001}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Utils::ApplyMultiplierForHandle(&w, v), int(std::nearbyint(v * (dpi / 96.0))));
        EXPECT_EQ(Utils::ApplyReverseMultiplierForHandle(&w, v), int(std::nearbyint(v * (96.0 / dpi))));
    }
    if (dpi == 96) {
        EXPECT_EQ(Utils::ApplyMultiplierForHandle(&w, 18), 18);
    }
    EXPECT_EQ(int(std::nearbyint(2.5)), 2);
    EXPECT_EQ(int(std::nearbyint(3.5)), 4);
}

TEST(FrameUtils, NestedLocksCountPerControl)
{
    QWidget parent;
    QWidget child(&parent);
    Utils::LockControl(&parent, true);
    Utils::LockControl(&parent, true);
    Utils::LockControl(&child, true);
    EXPECT_FALSE(parent.updatesEnabled());
    Utils::LockControl(&child, false);
    Utils::LockControl(&parent, false);
    EXPECT_FALSE(parent.updatesEnabled());  // one lock is still held
    Utils::LockControl(&parent, false);
    EXPECT_TRUE(parent.updatesEnabled());
    EXPECT_TRUE(child.updatesEnabled());

    // An unlock without a lock, and a null control, do nothing.
    Utils::LockControl(&parent, false);
    EXPECT_TRUE(parent.updatesEnabled());
    Utils::LockControl(nullptr, true);
    Utils::LockControl(nullptr, false);

    // A control destroyed while locked leaves no count for the next one.
    for (int i = 0; i < 3; ++i) {
        auto* gone = new QWidget;
        Utils::LockControl(gone, true);
        delete gone;
        QWidget next;
        Utils::LockControl(&next, true);
        Utils::LockControl(&next, false);
        EXPECT_TRUE(next.updatesEnabled());
    }
}

// The frame alternates highlighted and plain for six rounds on the
// user-interface thread's timer, then goes; the call itself returns at once.
TEST(FrameUtils, BlinkWindowFlashesSixRounds)
{
    QWidget w;
    w.resize(60, 30);
    w.show();
    const TColor face = FromQColor(w.palette().color(QPalette::Button));
    const QRgb bright = ToQColor(Utils::SetLuma(face, 130)).rgb();
    const QRgb plain = ToQColor(face).rgb();
    ASSERT_NE(bright, plain);

    Utils::BlinkWindow(&w);
    QPointer<QWidget> frame = w.findChild<QWidget*>(QStringLiteral("qvBlinkFrame"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->geometry(), w.rect());

    // Each round is looked at just before the timer starts the next one.
    auto* timer = frame->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    QList<QRgb> seen;
    TEventSpy spy([&](QEvent* e) {
        if (e->type() == QEvent::Timer)
            seen << w.grab().toImage().pixel(0, 0);
    });
    timer->installEventFilter(&spy);
    QDeadlineTimer deadline(30000);
    while (frame && !deadline.hasExpired())
        QTest::qWait(5);
    EXPECT_FALSE(frame);
    EXPECT_EQ(seen, (QList<QRgb>{bright, plain, bright, plain, bright, plain}));

    Utils::BlinkWindow(nullptr);
}

TEST(FrameUtils, BlinkEndsWithItsControl)
{
    auto* w = new QWidget;
    w->show();
    Utils::BlinkWindow(w);
    QPointer<QWidget> frame = w->findChild<QWidget*>(QStringLiteral("qvBlinkFrame"));
    ASSERT_TRUE(frame);
    delete w;
    EXPECT_FALSE(frame);
    QTest::qWait(100);  // its timer, had it outlived the control, would fire now
}

}  // namespace

// The list of a box with a long item is widened to hold it; a box wider
// than its items keeps a list of its own width.
TEST(FrameUtils, DropDownWidensToTheWidestItem)
{
    QComboBox box;
    box.resize(80, 24);
    box.addItems({u"Gen"_s, u"The Revelation of Saint John the Divine, with a long name"_s});
    Utils::CalcDropDownWidth(&box);
    const int needed = GlobalUtils::GetTextWidthW(&box, box.font(), box.itemText(1), 1.0);
    EXPECT_GT(box.view()->minimumWidth(), needed);

    QComboBox wide;
    wide.resize(2000, 24);
    wide.addItems({u"Gen"_s, u"Exod"_s});
    Utils::CalcDropDownWidth(&wide);
    EXPECT_EQ(wide.view()->minimumWidth(), 0);
}

// Constant opacity over the destination, the source's own alpha only when
// asked for.
TEST(FrameUtils, AlphaBlendMixesByConstantAndSourceAlpha)
{
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(QColor(255, 0, 0, 0));  // red, fully transparent
    const auto blended = [&](int format, int alpha, int bias) {
        QImage dest(4, 4, QImage::Format_RGB32);
        dest.fill(Qt::white);
        QPainter p(&dest);
        Utils::VTAlphaBlend(p, source, QRect(0, 0, 2, 2), QPoint(1, 1), format, alpha, bias);
        p.end();
        return std::pair{QColor(dest.pixel(0, 0)), QColor(dest.pixel(3, 3))};
    };
    const auto [ignored, outside] = blended(0, 100, 27);  // 127: about half
    EXPECT_EQ(ignored.red(), 255);
    EXPECT_NEAR(ignored.green(), 128, 2);
    EXPECT_EQ(outside, QColor(Qt::white));
    EXPECT_EQ(blended(1, 255, 0).first, QColor(Qt::white));  // the source's alpha is 0
    EXPECT_EQ(blended(0, 255, 100).first, QColor(Qt::red));  // more than 255 is 255
}
