#include "qvWidgetServices.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHelpEvent>
#include <QTabBar>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// ---- tooltips ----

// The tooltip window Qt shows, and how long it is to stay up: the interval
// of the timer that hides it.
QWidget* TipLabel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

QList<int> TipTimerIntervals()
{
    QList<int> intervals;
    if (QWidget* tip = TipLabel())
        for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(tip))
            intervals << t.interval;
    return intervals;
}

void AskForTip(QWidget* w, QPoint pos)
{
    QHelpEvent e(QEvent::ToolTip, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &e);
}

TEST(HintHidePause, TooltipsStayUpForThePause)
{
    QWidget window;
    window.resize(300, 200);
    auto* plain = new QWidget(&window);
    plain->setGeometry(0, 0, 100, 50);
    plain->setToolTip(QStringLiteral("plain hint"));
    auto* own = new QWidget(&window);
    own->setGeometry(0, 60, 100, 50);
    own->setToolTip(QStringLiteral("hint with its own duration"));
    own->setToolTipDuration(2000);
    auto* child = new QWidget(plain);  // no hint: its parent's is shown
    child->setGeometry(10, 10, 20, 20);
    auto* tabs = new QTabBar(&window);
    tabs->setGeometry(0, 120, 300, 30);
    tabs->addTab(QStringLiteral("one"));
    tabs->addTab(QStringLiteral("two"));
    tabs->setTabToolTip(1, QStringLiteral("tab hint"));
    tabs->setToolTip(QStringLiteral("tab bar hint"));
    window.show();

    SetHintHidePause(30000);
    const struct {
        const char* name;
        QWidget* widget;
        QPoint pos;
        const char* text;
        int interval;
    } cases[] = {
        {"plain", plain, {5, 5}, "plain hint", 30000},
        {"own duration", own, {5, 5}, "hint with its own duration", 2000},
        {"child without hint", child, {5, 5}, "plain hint", 30000},
        {"tab with hint", tabs, tabs->tabRect(1).center(), "tab hint", 30000},
        {"tab without hint", tabs, tabs->tabRect(0).center(), "tab bar hint", 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QToolTip::hideText();
        AskForTip(c.widget, c.pos);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(TipTimerIntervals().contains(c.interval)) << TipTimerIntervals().size();
    }
    SetHintHidePause(0);
    QToolTip::hideText();
}

}  // namespace
