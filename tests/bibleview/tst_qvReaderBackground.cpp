/*
 * Checks a reader background from the picture file to the rectangles it occupies, and then through
 * a Bible view that fills it from its ini section. The pictures are plain red PNGs in a temporary
 * directory, so their size is what placement works with. Placement takes a viewport size and a
 * scroll offset and returns rectangles, which lets the styles be compared without showing a
 * window.
 */
#include "qvReaderBackground.h"

#include "qvBibleView.h"
#include "qvBibleViewSettings.h"
#include "qvMemIniFile.h"
#include "qvTestBibles.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString WritePicture(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    const QString path = dir.filePath(name);
    img.save(path, "PNG");
    return path;
}

TEST(ReaderBackground, PicturesThatCannotLoadLeaveNone)
{
    QTemporaryDir dir;
    QTextEdit editor;
    TReaderBackground bg(&editor);
    EXPECT_TRUE(bg.Assign(WritePicture(dir, u"p.png"_s, {10, 10})));
    EXPECT_TRUE(bg.HasPicture());
    qvtest::WriteAll(dir.filePath(u"bad.png"_s), "not a picture");
    // A good picture is loaded before this loop, so the first failure must also drop the old one.
    // The last path is a directory: it exists but holds no image.
    for (const QString& path : {dir.filePath(u"missing.png"_s), dir.filePath(u"bad.png"_s), dir.path()}) {
        EXPECT_FALSE(bg.Assign(path)) << path.toStdString();
        EXPECT_FALSE(bg.HasPicture());
    }
    EXPECT_TRUE(bg.Assign(u"  "_s));  // no picture asked, none given
}

TEST(ReaderBackground, PlacementOfEachStyle)
{
    QTemporaryDir dir;
    QTextEdit editor;
    TReaderBackground bg(&editor);
    ASSERT_TRUE(bg.Assign(WritePicture(dir, u"p.png"_s, {100, 40})));
    const QSize vp(250, 100);
    // For a 100 x 40 picture in 250 x 100, the centre starts at (250 - 100) / 2 = 75 and (100 -
    // 40) / 2 = 30. The scroll offsets 500 and 70 must not shift these styles. The unknown style
    // 99 places nothing, like bgNone.
    const struct {
        int style;
        QPoint scroll;
        QList<QRect> expected;
    } cases[] = {
        {bgNone, {}, {}},
        {99, {}, {}},
        {bgStretched, {0, 500}, {QRect(0, 0, 250, 100)}},
        {bgCentered, {}, {QRect(75, 30, 100, 40)}},
        {bgTopLeft, {}, {QRect(0, 0, 100, 40)}},
        {bgTopRight, {}, {QRect(150, 0, 100, 40)}},
        {bgBottomLeft, {}, {QRect(0, 60, 100, 40)}},
        {bgBottomRight, {0, 70}, {QRect(150, 60, 100, 40)}},
    };
    for (const auto& c : cases) {
        bg.SetStyle(c.style);
        EXPECT_EQ(bg.Placement(vp, c.scroll), c.expected) << c.style;
    }

    // Tiles cover the area; fixed tiles ignore scrolling, scrolled ones
    // move with the text.
    bg.SetStyle(bgTiled);
    const QList<QRect> fixed = bg.Placement(vp, {0, 70});
    // 250 / 100 and 100 / 40 both round up to 3.
    EXPECT_EQ(fixed.size(), 3 * 3);
    EXPECT_EQ(fixed.first(), QRect(0, 0, 100, 40));
    bg.SetStyle(bgTiledAndScrolled);
    const QList<QRect> scrolled = bg.Placement(vp, {30, 70});
    // The first tile starts at minus the offset modulo the tile size: 30 % 100 = 30 and 70 % 40 =
    // 30.
    EXPECT_EQ(scrolled.first(), QRect(-30, -30, 100, 40));
    QRegion covered;
    for (const QRect& r : scrolled)
        covered += r;
    EXPECT_TRUE(covered.contains(QRect(QPoint(0, 0), vp)));
}

TEST(ReaderBackground, ViewTakesItsPictureFromItsSettingsTiledByDefault)
{
    QTemporaryDir dir;
    const QString pic = WritePicture(dir, u"paper.png"_s, {32, 32});
    TMemIniFile ini{QString()};
    const QString sec = u"tlbx.view"_s;
    TfmBibleView view;
    view.SetIni(&ini);
    view.SetIniSection(sec);
    ini.WriteString(sec, u"dbv.background.image"_s, pic);
    view.LoadSettings(&ini, sec);
    ASSERT_TRUE(view.Background()->HasPicture());
    EXPECT_EQ(view.Background()->Style(), bgTiled);

    ini.WriteInteger(sec, u"dbv.background.style"_s, bgCentered);
    view.LoadSettings(&ini, sec);
    EXPECT_EQ(view.Background()->Style(), bgCentered);

    // This name was never written to disk, so reloading must give up the picture loaded before.
    ini.WriteString(sec, u"dbv.background.image"_s, dir.filePath(u"gone.png"_s));
    view.LoadSettings(&ini, sec);
    EXPECT_FALSE(view.Background()->HasPicture());
}

}  // namespace
