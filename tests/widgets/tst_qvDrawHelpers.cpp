/*
 * Renders pictures and overlays into small in-memory images and reads single pixels back. Png and
 * TransparentGif make the picture bytes, DrawnOverWhite paints them through NewDrawAntialiased,
 * and PrepareAntialiasedBitmap is asked about the same kind of bytes for size and alpha channel.
 * The later tests measure widgets against their own font metrics and move an imagined pointer over
 * a drop panel through a callback, so no real mouse is needed.
 */
#include "qvDrawHelpers.h"

#include "qvConst.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Encodes in memory. The pixel format of img decides the colour type of the PNG, which the first
// test depends on.
QByteArray Png(const QImage& img)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// A 2 x 1 GIF89a: pixel 0 red (the transparent index 0), pixel 1 blue.
QByteArray TransparentGif(bool transparent)
{
    QByteArray g("GIF89a");
    g += QByteArray::fromHex("0200" "0100" "80" "00" "00");  // 2 x 1, global table of 2 colours
    g += QByteArray::fromHex("ff0000" "0000ff");
    // The two variants differ in the flag byte alone, 01 or 00. Without the flag pixel 0 must come
    // out in its own red.
    g += QByteArray::fromHex(transparent ? "21f904010000" "0000" : "21f904000000" "0000");  // graphic control
    g += QByteArray::fromHex("2c" "00000000" "0200" "0100" "00");                        // image descriptor
    g += QByteArray::fromHex("02" "02440a" "00");                                        // LZW: clear, 0, 1, end
    g += QByteArray::fromHex("3b");
    return g;
}

// The picture drawn 1:1 over a white canvas.
QImage DrawnOverWhite(const QByteArray& picture, QSize size)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // The target has the picture's own size, so no scaling mixes neighbouring pixels and exact
    // colours can be compared.
    NewDrawAntialiased(p, QRect(QPoint(0, 0), size), picture);
    p.end();
    return canvas;
}

}  // namespace

TEST(DrawAntialiased, PngBlendsOnlyWithAnAlphaColourType)
{
    QImage withAlpha(2, 2, QImage::Format_ARGB32);
    // The hidden colour is blue, not white, so a drawing that ignored alpha would show at (0, 0).
    withAlpha.fill(QColor(0, 0, 255, 0));  // fully transparent blue
    withAlpha.setPixelColor(1, 1, QColor(0, 0, 255, 255));
    const QByteArray alphaPng = Png(withAlpha);
    // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and type, 4 each of
    // width and height, 1 of bit depth. 6 is RGB with alpha, 2 below is plain RGB.
    ASSERT_EQ(quint8(alphaPng[25]), 6);
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(QColor(0, 0, 255));
    const QByteArray opaquePng = Png(opaque);
    ASSERT_EQ(quint8(opaquePng[25]), 2);

    const QImage a = DrawnOverWhite(alphaPng, {2, 2});
    EXPECT_EQ(a.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(a.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_TRUE(qvDraw::PrepareAntialiasedBitmap(alphaPng).hasAlphaChannel());
    const QImage o = DrawnOverWhite(opaquePng, {2, 2});
    EXPECT_EQ(o.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(qvDraw::PrepareAntialiasedBitmap(opaquePng).hasAlphaChannel());
}

TEST(DrawAntialiased, GifShowsTheBackgroundThroughItsTransparentColour)
{
    ASSERT_EQ(qvDraw::PictureKind(TransparentGif(true)), qvDraw::TPictureKind::Gif);
    const QImage t = DrawnOverWhite(TransparentGif(true), {2, 1});
    EXPECT_EQ(t.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(t.pixelColor(1, 0), QColor(Qt::blue));
    const QImage n = DrawnOverWhite(TransparentGif(false), {2, 1});
    EXPECT_EQ(n.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(n.pixelColor(1, 0), QColor(Qt::blue));
}

TEST(DrawAntialiased, MetafilesAndUndecodablePicturesDrawAPlaceholder)
{
    struct Case {
        const char* what;
        QByteArray data;
        QSize size;
    };
    // The words are little-endian: a005 is 1440 and d002 is 720. At 96 pixels an inch that makes
    // the expected 96 x 48.
    QByteArray wmf = QByteArray::fromHex("d7cdc69a" "0000" "0000" "0000" "a005" "d002" "a005");  // 1 x 0.5 inch at 1440
    wmf += QByteArray(10, '\0');
    QByteArray emf(44, '\0');
    emf[0] = 1;
    // The bounds include their last pixel, so 49 and 19 stand for a 50 x 20 picture.
    emf[16] = 49;  // bounds 0..49 x 0..19
    emf[20] = 19;
    emf.replace(40, 4, " EMF");
    QByteArray hugePng = Png(QImage(1, 1, QImage::Format_RGB32));
    // The header claims 60000 x 60000 pixels: more than the decoders may take.
    hugePng.replace(16, 8, QByteArray::fromHex("0000ea60" "0000ea60"));
    // Metafiles keep the size their header gives, while pictures that fail to decode get 32 x 32,
    // even if a header names another size.
    const Case cases[] = {
        {"placeable WMF", wmf, {96, 48}},
        {"EMF", emf, {50, 20}},
        {"garbage", QByteArray("not a picture at all"), {32, 32}},
        {"truncated PNG", Png(QImage(4, 4, QImage::Format_RGB32)).left(30), {32, 32}},
        {"PNG over the allocation limit", hugePng, {32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage img = qvDraw::PrepareAntialiasedBitmap(c.data);
        EXPECT_EQ(img.size(), c.size);
        EXPECT_FALSE(img.hasAlphaChannel());
        EXPECT_EQ(img.pixelColor(1, img.height() / 2), QColor(0xE0, 0xE0, 0xE0));
    }
}

TEST(OverlayColorTest, BlendsByLuminanceAndClNoneLaysNothing)
{
    QImage canvas(4, 1, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    const TColor light = RGB(255, 255, 255);  // luminance 240
    // Light covers columns 0 and 1, clNone columns 2 and 3, so one pixel from each half tells them
    // apart.
    OverlayColor(p, QRect(0, 0, 2, 1), light);
    OverlayColor(p, QRect(2, 0, 2, 1), clNone);
    p.end();
    EXPECT_EQ(canvas.pixelColor(0, 0).red(), 240);  // 240 of 255 white over black
    EXPECT_EQ(canvas.pixelColor(3, 0), QColor(Qt::black));
}

TEST(AdjPosWidthTest, FitsLabelsAndButtonsToTheirCaption)
{
    QLabel empty;
    // The result counts from the parent's left edge: x 10 plus the 4 pixels of an empty label
    // gives 14. The widgets below stay at x 0, so their result equals their width.
    empty.move(10, 0);
    EXPECT_EQ(AdjPosWidth(&empty), 14);
    EXPECT_EQ(empty.width(), 4);
    QLabel label(QStringLiteral("Colour"));
    QCheckBox check(QStringLiteral("&Bold"));
    QRadioButton radio(QStringLiteral("One"));
    const int w = label.fontMetrics().horizontalAdvance(QStringLiteral("Colour"));
    EXPECT_EQ(AdjPosWidth(&label), w + 4);
    // The & marks the shortcut letter and takes no room, so the width is that of "Bold" plus 24.
    EXPECT_EQ(AdjPosWidth(&check), check.fontMetrics().horizontalAdvance(QStringLiteral("Bold")) + 24);
    EXPECT_EQ(AdjPosWidth(&radio), radio.fontMetrics().horizontalAdvance(QStringLiteral("One")) + 24);
    // Anything else is left alone, without a box.
    QPushButton button(QStringLiteral("OK"));
    button.resize(77, 20);
    EXPECT_EQ(AdjPosWidth(&button), 0);
    EXPECT_EQ(button.width(), 77);
}

TEST(DropPanelTest, StaysOnlyWhileThePointerIsOverIt)
{
    QWidget top;
    top.resize(200, 200);
    // The parent owns the panel and deletes it.
    auto* panel = new TDropPanel(&top);
    panel->setGeometry(10, 10, 50, 50);
    top.show();
    QPoint pointer = panel->mapToGlobal(QPoint(5, 5));
    // Captured by reference: assigning pointer later moves the mouse as the panel sees it. The
    // panel is 50 x 50, so (5, 5) lies inside and (80, 80) outside.
    panel->CursorPos = [&pointer] { return pointer; };
    panel->CancelMode();
    EXPECT_TRUE(panel->isVisible());
    pointer = panel->mapToGlobal(QPoint(80, 80));
    panel->CancelMode();
    EXPECT_FALSE(panel->isVisible());
}
