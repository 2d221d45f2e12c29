/*
 * Exercises the start-up and shutdown splash windows by driving their methods directly and by
 * sending notices through the free functions StartupSplashLongOperation and StartupSplashProgress.
 * Those functions take no window argument, so the tests first point the global frmStartup at a
 * local splash and put the old pointer back afterwards. A notice sent on the splash's own thread
 * takes effect at once, while one from a worker thread waits until this thread handles its posted
 * events. The remaining tests check gauge limits, label texts, branding visibility and layout.
 * Since widgets are built throughout, a QApplication must exist before the tests run.
 */
#include "qvSplash.h"

#include "qvGlobals.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Makes splash the program's start-up splash for the test's life.
class TAsStartupSplash {
public:
    // The rollback object stores the old frmStartup, sets the new one and restores the old in its
    // destructor. Declare the guard after the splash: locals are destroyed in reverse order, so
    // the global is put back before the splash dies.
    explicit TAsStartupSplash(TfrmStartup* splash) : FSaved(frmStartup, splash) {}

private:
    QScopedValueRollback<TfrmStartup*> FSaved;
};

}  // namespace

TEST(Splash, StatusNoticeSetsTheLineOnlyWithWParamOne)
{
    // With wParam 1 the text is shown as given, even when empty. Other values, 2 and -1 included,
    // blank the line and ignore the text.
    const struct {
        int wParam;
        const char* text;
        const char* shown;
    } cases[] = {
        {1, "Building the word index of Naves...", "Building the word index of Naves..."},
        {1, "", ""},
        {0, "Building the word index of Naves...", ""},
        {2, "Building the word index of Naves...", ""},
        {-1, "Building the word index of Naves...", ""},
    };
    TfrmStartup splash;
    const TAsStartupSplash current(&splash);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wParam << " " << c.text);
        // A known text goes in first, so that an expected empty line proves it was cleared and not
        // merely left untouched.
        splash.lblStatus->setText(QStringLiteral("before"));
        splash.WMLongOperation(c.wParam, QString::fromUtf8(c.text));
        EXPECT_EQ(splash.lblStatus->text().toStdString(), c.shown);
        // The same through the notice of the loaders, on this thread: at once.
        splash.lblStatus->setText(QStringLiteral("before"));
        StartupSplashLongOperation(c.wParam, QString::fromUtf8(c.text));
        EXPECT_EQ(splash.lblStatus->text().toStdString(), c.shown);
    }
}

TEST(Splash, NoticeFromAnotherThreadArrivesAsACopyOnTheSplashThread)
{
    TfrmStartup splash;
    const TAsStartupSplash current(&splash);
    const QString design = splash.lblStatus->text();
    std::thread worker([] {
        QString text = QStringLiteral("Building the verse index of \"web.ont\"");
        StartupSplashLongOperation(1, text);
        // The caller's string is its own again at once.
        text[0] = u'X';
        text.append(QStringLiteral(" and more"));
        text.clear();
    });
    // Joining first makes sure the notice has been sent. It stays queued while this thread handles
    // no events, so the label must still hold its initial text.
    worker.join();
    // Nothing ran on the worker: the label is touched on its own thread only.
    EXPECT_EQ(splash.lblStatus->text(), design);
    // No event loop runs in the test, so the queued notice has to be delivered by hand.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(splash.lblStatus->text(), QStringLiteral("Building the verse index of \"web.ont\""));

    std::thread clearing([] { StartupSplashLongOperation(0, QStringLiteral("ignored")); });
    clearing.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(splash.lblStatus->text().isEmpty());
}

TEST(Splash, NoticeQueuedForASplashThatIsGoneIsDropped)
{
    // Held by pointer so that the splash can be destroyed in mid-test, while a notice for it is
    // still queued.
    auto splash = std::make_unique<TfrmStartup>();
    {
        const TAsStartupSplash current(splash.get());
        std::thread worker([] { StartupSplashLongOperation(1, QStringLiteral("late")); });
        // The join must stay inside this block, because the worker needs frmStartup to be still
        // set when it sends its notice.
        worker.join();
    }
    splash.reset();
    // The guard has restored the null pointer, so the two calls at the end run with no splash at
    // all and must simply return.
    ASSERT_EQ(frmStartup, nullptr);
    QCoreApplication::sendPostedEvents();  // must not reach the freed splash
    StartupSplashLongOperation(1, QStringLiteral("no splash"));
    StartupSplashProgress(10);
}

// "-minimized": the splash is never shown, its gauge counts all the same.
TEST(Splash, GaugeCountsWithinItsRangeOnAHiddenSplash)
{
    const struct {
        int step;
        // The steps add up on one splash, so their order matters: 3 + 60 gives 63, 75 + 50 stops
        // at 100, and 100 - 200 stops at 0.
        int value;
    } steps[] = {{3, 3}, {60, 63}, {2, 65}, {10, 75}, {50, 100}, {10, 100}, {-200, 0}};
    TfrmStartup splash;
    const TAsStartupSplash current(&splash);
    EXPECT_EQ(splash.Progress(), 0);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        StartupSplashProgress(s.step);
        EXPECT_EQ(splash.Progress(), s.value);
        EXPECT_EQ(splash.prBar->value(), s.value);
    }
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, ShutdownSplashShows80Then90And100)
{
    TfrmShutdown splash;
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.lblStatus->text(), QStringLiteral("Quorvel is Shutting down... Please wait"));
    EXPECT_EQ(splash.Progress(), 80);
    // Filled in beforehand to show that Splash() empties the version line.
    splash.lblVersion->setText(QStringLiteral("Version 1"));
    splash.Splash();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.lblVersion->text().isEmpty());
    splash.AddProgress(10);
    EXPECT_EQ(splash.Progress(), 90);
    splash.AddProgress(10);
    EXPECT_EQ(splash.Progress(), 100);
}

TEST(Splash, VersionLineWhenShown)
{
    // Set before the splash is built and restored at the end, so the made-up version does not leak
    // into other tests.
    const QScopedValueRollback<QString> version(g_QV_FileInfo, QStringLiteral("2.3.4"));
    TfrmStartup splash;
    splash.Splash();
    EXPECT_EQ(splash.lblVersion->text(), QStringLiteral("Version 2.3.4"));
    EXPECT_EQ(splash.lblStatus->text(), QStringLiteral("Initializing. Please wait..."));
    EXPECT_EQ(splash.qvlabel->text(), QStringLiteral("www.quorvel.org"));
}

TEST(Splash, BrandingLinesShowOnlyWithAFirstLine)
{
    QPixmap icon(48, 48);
    icon.fill(Qt::red);
    const struct {
        const char* line1;
        const char* line2;
        bool shown;
    } cases[] = {
        {"", "", false},
        {"", "Second line alone", false},
        {"Given by the Society", "", true},
        {"Given by the Society", "for the reader", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line1 << " / " << c.line2);
        // Branding is passed to the constructor, so each case needs a new splash.
        TfrmStartup splash(TSplashBranding{QString::fromUtf8(c.line1), QString::fromUtf8(c.line2), icon});
        // The splash itself is never shown here, so isVisible() would be false in every case.
        // isVisibleTo() tells whether the child would appear once its parent does.
        EXPECT_EQ(splash.imgBrand->isVisibleTo(&splash), c.shown);
        EXPECT_EQ(splash.lblBrand1->isVisibleTo(&splash), c.shown);
        EXPECT_EQ(splash.lblBrand2->isVisibleTo(&splash), c.shown);
        const int rightOfIcon = splash.imgBrand->x() + splash.imgBrand->width() + 5;
        EXPECT_EQ(splash.lblBrand1->x(), rightOfIcon);
        EXPECT_EQ(splash.lblBrand2->x(), rightOfIcon);
    }
}

// Every text lies on the picture, a whole line high; those that cannot be
// shortened have room for all of their text.
TEST(Splash, EveryTextFitsOnThePicture)
{
    const QScopedValueRollback<QString> version(g_QV_FileInfo, QStringLiteral("12.34.56.7890"));
    TfrmStartup splash(TSplashBranding{QStringLiteral("Given by the Society"), QStringLiteral("for the reader"), {}});
    splash.Splash();
    const QSize picture = splash.img->pixmap().size();
    // The picture has a frame one pixel wide on each side: a 400x300 picture would give a 402x302
    // window with the picture at (1, 1).
    EXPECT_EQ(splash.size(), picture + QSize(2, 2));
    EXPECT_EQ(splash.img->geometry(), QRect(QPoint(1, 1), picture));
    for (QWidget* w : std::initializer_list<QWidget*>{splash.lblStatus, splash.lblVersion, splash.qvlabel,
                                                      splash.prBar, splash.imgBrand, splash.lblBrand1,
                                                      splash.lblBrand2}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(splash.img->geometry().contains(w->geometry())) << w->x() << "," << w->y();
        // The gauge fails the cast and imgBrand is left out, so only the text labels are measured
        // against their font.
        if (auto* label = qobject_cast<QLabel*>(w); label && label != splash.imgBrand) {
            EXPECT_GE(label->height(), label->fontMetrics().height());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
    }
    // The status line sits above the gauge, the gauge above the bottom row.
    EXPECT_LE(splash.lblStatus->geometry().bottom(), splash.prBar->y());
    // QRect::bottom() is y + height - 1, so a gauge at y 10 with height 20 ends at 29 and may
    // touch a row starting at 30.
    EXPECT_LE(splash.prBar->geometry().bottom(), splash.lblVersion->y());
    EXPECT_LE(splash.lblBrand2->geometry().bottom(), splash.lblStatus->y());
}
