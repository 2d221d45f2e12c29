#include "qvNoticeBar.h"

#include "qvPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Regression: at a window 360 px wide a notice naming a long path widened
// the window to 500 px and cut its text mid-word: a label wraps only at
// spaces, and a path has none. The notice now wraps anywhere and never asks
// for more width than the window has.
TEST(NoticeBar, ALongWordNeverWidensTheWindow)
{
    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* bar = new TNoticeBar(&window);
    lay->addWidget(bar);
    lay->addWidget(new QWidget(&window), 1);
    window.resize(360, 300);
    window.show();
    const QString path = u"/home/reader/.local/share/Quorvel/"_s + QString(120, u'x') + u"/config.ini"_s;
    const QString text = u"Your settings could not be saved to \"%1\": No space left on device."_s.arg(path);
    bar->ShowNotice(text, MB_ICONWARNING);
    QApplication::processEvents();
    EXPECT_LE(window.minimumSizeHint().width(), 360);
    EXPECT_LE(bar->minimumSizeHint().width(), 360);
    EXPECT_EQ(window.width(), 360);
    // The text is all there, over more lines, and is told as it was given.
    EXPECT_EQ(bar->Text(), text);
    auto* label = bar->findChild<QLabel*>(u"lblNotice"_s);
    ASSERT_TRUE(label);
    EXPECT_GT(label->heightForWidth(300), 3 * label->fontMetrics().height());
    bar->CloseNotice();
    EXPECT_TRUE(bar->Text().isEmpty());
}
