// A reader looks at the pictures of a book module in the graphics viewer:
// opened by a double click on a picture, zoomed, fitted, stepped through,
// and found again as it was after a restart.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A map-like picture: a coloured field with a grid and a circle, and, with
// holes, a transparent band across the middle.
bool ImageViewerWritePicture(const QString& path, QSize size, QColor color, bool holes)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 2));
    for (int x = 0; x < size.width(); x += 40)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 40)
        p.drawLine(0, y, size.width(), y);
    p.setBrush(Qt::yellow);
    p.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 4, size.height() / 4);
    if (holes) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 6), Qt::transparent);
    }
    p.end();
    return img.save(path, "PNG");
}

// A program folder with the sample Bibles and the reader's dictionary
// "mine" (abbreviation "Mine"): topic First with two pictures, the second
// one partly transparent, and topic Second with one. Empty on success.
QString ImageViewerMakeFolder(const QString& folder)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/Bibles"_s, folder + u"/Bibles"_s}) != 0)
        return u"cannot copy the Bibles"_s;
    QDir().mkpath(folder + u"/Books"_s);
    const QString source = folder + u"/pictures"_s;
    QDir().mkpath(source);
    if (!ImageViewerWritePicture(source + u"/one.png"_s, {420, 300}, QColor(90, 160, 90), false) ||
        !ImageViewerWritePicture(source + u"/two.png"_s, {360, 240}, QColor(90, 120, 200), true) ||
        !ImageViewerWritePicture(source + u"/three.png"_s, {300, 200}, QColor(200, 120, 90), false))
        return u"cannot write the pictures"_s;
    QFile entries(source + u"/mine.txt"_s);
    if (!entries.open(QIODevice::WriteOnly))
        return u"cannot write the entries"_s;
    entries.write("$$$First\n<p>Two maps.</p><p><img src=\"one.png\"></p><p><img src=\"two.png\"></p>\n"
                  "$$$Second\n<p>One more.</p><p><img src=\"three.png\"></p>\n");
    entries.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE),
               {u"dictionary"_s, folder + u"/Books/mine.dct.qvm"_s, entries.fileName(), u"id=mine"_s, u"user=1"_s,
                u"title=My notes"_s, u"abbrev=Mine"_s});
    if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
        return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
    return {};
}

QJsonObject ImageViewerState(const QJsonObject& s) { return s.value(u"mapView"_s).toObject(); }

QPoint ImageViewerCentre(const QJsonObject& r)
{
    return {r.value(u"x"_s).toInt() + r.value(u"w"_s).toInt() / 2, r.value(u"y"_s).toInt() + r.value(u"h"_s).toInt() / 2};
}

testing::AssertionResult ImageViewerShows(TProgram& app, const QString& status)
{
    return app.WaitFor(u"the viewer showing "_s + status, [&](const QJsonObject& s) {
        const QJsonObject v = ImageViewerState(s);
        return v.value(u"visible"_s).toBool() && v.value(u"status"_s).toString() == status;
    });
}

}  // namespace

TEST_F(E2eTest, ReaderViewsModulePicturesInTheGraphicsViewer)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-imageviewer"_s;
    const QString why = ImageViewerMakeFolder(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"a picture in sight"_s, [](const QJsonObject& s) {
        return !ImageViewerState(s).value(u"bookPictures"_s).toArray().isEmpty();
    })) << Describe(App().LastState()).toStdString();

    // A double click on the first picture opens the viewer on it, at 100 %.
    DoubleClick(ImageViewerCentre(ImageViewerState(App().LastState()).value(u"bookPictures"_s).toArray().at(0).toObject()));
    ASSERT_TRUE(ImageViewerShows(App(), u"Mine: First (#1)"_s)) << App().OutputTail(20).toStdString();
    QJsonObject v = ImageViewerState(App().LastState());
    EXPECT_EQ(v.value(u"title"_s).toString(), u"Graphics viewer"_s);
    EXPECT_EQ(v.value(u"pictureWidth"_s).toInt(), 420);
    EXPECT_FALSE(v.value(u"prevEnabled"_s).toBool()) << "the module's first picture";
    EXPECT_TRUE(v.value(u"nextEnabled"_s).toBool());
    EXPECT_EQ(v.value(u"zoomBox"_s).toString(), u"100%"_s);

    // A narrow window: zoom in, then Ctrl + wheel; the picture outgrows the
    // view and the translucent thumbnail comes.
    ResizeWindowNamed(App(), u"frmMapView"_s, 560, 420);
    ASSERT_TRUE(App().ClickButtonOf(u"cmdZoomIn"_s, u"frmMapView"_s));
    ASSERT_TRUE(App().WaitFor(u"zoomed in"_s, [](const QJsonObject& s) {
        return ImageViewerState(s).value(u"zoomBox"_s).toString() == u"125%"_s;
    })) << Describe(App().LastState()).toStdString();
    const QPoint middle = ImageViewerCentre(ImageViewerState(App().LastState()).value(u"viewport"_s).toObject());
    HoldKey(u"ctrl"_s, true);
    Click(middle, 4);
    HoldKey(u"ctrl"_s, false);
    ASSERT_TRUE(App().WaitFor(u"Ctrl + wheel zoomed"_s, [](const QJsonObject& s) {
        const QJsonObject v = ImageViewerState(s);
        return v.value(u"zoomBox"_s).toString() == u"145%"_s && v.value(u"thumbLayer"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    // The mouse over the translucent thumbnail brings up the navigator,
    // and takes it away again when it leaves.
    const QJsonObject port = ImageViewerState(App().LastState()).value(u"viewport"_s).toObject();
    MoveTo(QPoint(port.value(u"x"_s).toInt() + 30, port.value(u"y"_s).toInt() + 30));
    ASSERT_TRUE(App().WaitFor(u"the navigator"_s, [](const QJsonObject& s) {
        return ImageViewerState(s).value(u"thumbShown"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"narrow-zoomed"_s);
    MoveTo(middle);
    ASSERT_TRUE(App().WaitFor(u"the navigator gone"_s, [](const QJsonObject& s) {
        return !ImageViewerState(s).value(u"thumbShown"_s).toBool();
    }));

    // A wide window, fit to page: the whole picture, no scroll bars.
    ResizeWindowNamed(App(), u"frmMapView"_s, 1100, 640);
    ASSERT_TRUE(App().WaitFor(u"the wide window"_s, [](const QJsonObject& s) {
        return ImageViewerState(s).value(u"viewport"_s).toObject().value(u"w"_s).toInt() > 1000;
    }));
    ASSERT_TRUE(App().ClickButtonOf(u"cmdZoomPage"_s, u"frmMapView"_s));
    ASSERT_TRUE(App().WaitFor(u"fitted to the page"_s, [](const QJsonObject& s) {
        const QJsonObject v = ImageViewerState(s);
        return v.value(u"mode"_s).toInt() == 3 && v.value(u"barsOff"_s).toBool() && !v.value(u"thumbLayer"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // Next, next (past a topic), previous; the last picture has no Next.
    ASSERT_TRUE(App().ClickButtonOf(u"cmdNextImage"_s, u"frmMapView"_s));
    ASSERT_TRUE(ImageViewerShows(App(), u"Mine: First (#2)"_s));
    ASSERT_TRUE(App().ClickButtonOf(u"cmdNextImage"_s, u"frmMapView"_s));
    ASSERT_TRUE(ImageViewerShows(App(), u"Mine: Second (#1)"_s));
    v = ImageViewerState(App().LastState());
    EXPECT_FALSE(v.value(u"nextEnabled"_s).toBool());
    EXPECT_TRUE(v.value(u"prevEnabled"_s).toBool());
    EXPECT_EQ(v.value(u"mode"_s).toInt(), 3) << "the fit outlives the picture";
    ASSERT_TRUE(App().ClickButtonOf(u"cmdPrevImage"_s, u"frmMapView"_s));
    ASSERT_TRUE(ImageViewerShows(App(), u"Mine: First (#2)"_s));
    EXPECT_EQ(ImageViewerState(App().LastState()).value(u"pictureWidth"_s).toInt(), 360);

    // Options: low quality. The transparent band of the picture shows the
    // checkerboard.
    TWidget options;
    ASSERT_TRUE(App().WaitForWidget(u"Options"_s, options));
    Click(options.center());
    ASSERT_TRUE(App().ClickMenuEntry(u"Low quality (fast redraw)"_s));
    ASSERT_TRUE(App().WaitFor(u"low quality"_s, [](const QJsonObject& s) {
        return ImageViewerState(s).value(u"quality"_s).toInt() == 0;
    }));
    KeepShot(u"wide-fitted"_s);

    // Restarted: the viewer is back on the same picture, as it was set.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(ImageViewerShows(App(), u"Mine: First (#2)"_s)) << App().OutputTail(20).toStdString();
    v = ImageViewerState(App().LastState());
    EXPECT_EQ(v.value(u"mode"_s).toInt(), 3);
    EXPECT_EQ(v.value(u"quality"_s).toInt(), 0);
    EXPECT_TRUE(v.value(u"pattern"_s).toBool());

    // Esc closes it.
    Click(ImageViewerCentre(v.value(u"viewport"_s).toObject()));
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the viewer closed"_s, [](const QJsonObject& s) {
        return !ImageViewerState(s).value(u"visible"_s).toBool();
    }));
}
