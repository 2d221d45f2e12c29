/*
 * Turns raw picture bytes into a 32-bit image for painting, beside a few painting and widget
 * helpers. A picture is classified by its signature bytes; metafiles become a crossed grey box,
 * the rest go through Qt's reader, and the kind decides whether alpha survives. The painting
 * functions blend an image or a flat colour and restore the painter's state. The widget code fits
 * labelled controls to their captions and hides a drop panel when focus leaves it with the pointer
 * outside.
 */
#include "qvDrawHelpers.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvQtColors.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCursor>
#include <QFocusEvent>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QtEndian>
#include <algorithm>

namespace qvDraw {

namespace {

// The size a metafile's header gives, or an empty size.
QSize MetafileSize(const QByteArray& d)
{
    auto le32 = [&](int at) { return qFromLittleEndian<qint32>(d.constData() + at); };
    auto le16 = [&](int at) { return qFromLittleEndian<qint16>(d.constData() + at); };
    if (d.size() >= 24 && le32(0) == 1) {  // EMF: bounds in device units
        // The bounds include both end pixels, hence the + 1: left 0 and right 99 give a width of
        // 100.
        const int w = le32(16) - le32(8) + 1, h = le32(20) - le32(12) + 1;
        return QSize(w, h);
    }
    if (d.size() >= 16 && quint8(d[0]) == 0xD7 && quint8(d[1]) == 0xCD) {  // placeable WMF: twips per inch
        // At least 1, so a header with a zero here cannot divide by zero. A box 2880 units wide at
        // 1440 per inch gives 2880 * 96 / 1440 = 192 pixels.
        const int inch = std::max<int>(1, quint16(le16(14)));
        return QSize((le16(10) - le16(6)) * 96 / inch, (le16(12) - le16(8)) * 96 / inch);
    }
    return {};
}

}  // namespace

TPictureKind PictureKind(const QByteArray& d)
{
    if (d.startsWith("\x89PNG\r\n\x1a\n"))
        return TPictureKind::Png;
    if (d.startsWith("GIF87a") || d.startsWith("GIF89a"))
        return TPictureKind::Gif;
    if (d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0)
        return TPictureKind::Icon;
    // The explicit length 4 is needed because these signatures contain zero bytes, which would end
    // a plain C string early.
    if ((d.size() >= 44 && d.mid(40, 4) == " EMF") || d.startsWith("\xD7\xCD\xC6\x9A") ||
        (d.size() >= 4 && (d.startsWith(QByteArray("\x01\x00\x09\x00", 4)) || d.startsWith(QByteArray("\x02\x00\x09\x00", 4)))))
        return TPictureKind::Metafile;
    return TPictureKind::Other;
}

QImage PicturePlaceholder(const QSize& wanted)
{
    // Each side is capped on its own, so 8000 x 1000 becomes 4096 x 1000. An empty or negative
    // size falls back to 32 x 32.
    const QSize size = wanted.isValid() && !wanted.isEmpty() ? wanted.boundedTo(QSize(4096, 4096)) : QSize(32, 32);
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p(&img);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel pen draws the right and bottom edges just past the rectangle, so it is shrunk by
    // one to keep them inside the image.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    p.drawLine(img.rect().topLeft(), img.rect().bottomRight());
    p.drawLine(img.rect().topRight(), img.rect().bottomLeft());
    return img;
}

QImage PrepareAntialiasedBitmap(const QByteArray& data)
{
    const TPictureKind kind = PictureKind(data);
    if (kind == TPictureKind::Metafile)
        return PicturePlaceholder(MetafileSize(data));

    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The limit is static in QImageReader: it applies to the whole process, not to this reader
    // alone.
    reader.setAllocationLimit(kDecodeLimitMB);
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        // 13 bytes are the GIF signature plus the screen descriptor, the least a file without
        // frames can hold.
        if (kind == TPictureKind::Gif && reader.error() != QImageReader::InvalidDataError && data.size() >= 13) {
            // A GIF without any frame.
            QImage black(1, 1, QImage::Format_RGB32);
            black.fill(Qt::black);
            return black;
        }
        debug(QStringLiteral("Picture not decoded: %1").arg(reader.errorString()));
        return PicturePlaceholder({});
    }
    switch (kind) {
    case TPictureKind::Png: {
        // Colour type, byte 25 of the file (in the header chunk).
        const int colourType = data.size() > 25 ? quint8(data[25]) : 2;
        // Types 4 and 6 carry an alpha channel; the others, palette images with transparency
        // included, come out opaque.
        const bool alpha = colourType == 4 || colourType == 6;
        return img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    case TPictureKind::Gif:
    case TPictureKind::Icon:
        return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    case TPictureKind::Metafile:
    case TPictureKind::Other:
        break;
    }
    return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace qvDraw

void NewDrawAntialiased(QPainter& canvas, const QRect& rect, const QImage& bitmap)
{
    if (bitmap.isNull() || rect.isEmpty())
        return;
    canvas.save();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Smoothing matters only when the image is scaled; at equal size the pixels are copied one to
    // one.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, rect.size() != bitmap.size());
    canvas.drawImage(rect, bitmap);
    canvas.restore();
}

void NewDrawAntialiased(QPainter& canvas, const QRect& rect, const QByteArray& picture)
{
    // The bytes are decoded again on each call; undecodable data paints the placeholder stretched
    // to the rectangle.
    NewDrawAntialiased(canvas, rect, qvDraw::PrepareAntialiasedBitmap(picture));
}

void OverlayColor(QPainter& canvas, const QRect& rect, TColor color)
{
    if (color == clNone || rect.isEmpty())
        return;
    QColor c = ToQColor(ColorToRGB(color));
    // The luma serves as opacity, so lighter colours cover more: 0 leaves the canvas unchanged,
    // 255 hides it.
    c.setAlpha(std::clamp(GlobalUtils::GetLuma(color), 0, 255));
    canvas.save();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.fillRect(rect, c);
    canvas.restore();
}

int AdjPosWidth(QWidget* control)
{
    if (!control)
        return 0;
    // Stays -1 for an unsupported control, which then keeps its size and yields 0.
    int extra = -1;
    QString caption;
    if (auto* l = qobject_cast<QLabel*>(control)) {
        extra = 4;
        caption = l->text();
    } else if (auto* b = qobject_cast<QCheckBox*>(control)) {
        extra = 24;
        caption = b->text();
    } else if (auto* r = qobject_cast<QRadioButton*>(control)) {
        extra = 24;
        caption = r->text();
    }
    if (extra < 0) {
        // A caller's slip, not the reader's: traced, never shown.
        debug(QStringLiteral("Unsupported component type in AdjLblChkRdPosWidth: ") +
              QString::fromLatin1(control->metaObject()->className()));
        return 0;
    }
    caption.remove(u'&');
    const int width = control->fontMetrics().horizontalAdvance(caption) + extra;
    control->resize(width, control->height());
    // The new right edge in the parent's coordinates, for placing the next control: x 10 and width
    // 54 give 64.
    return control->x() + width;
}

TDropPanel::TDropPanel(QWidget* parent) : QFrame(parent)
{
    // Without a focus policy a click would not focus the panel, and focusOutEvent could not close
    // it.
    setFocusPolicy(Qt::StrongFocus);
}

bool TDropPanel::PointerInside() const
{
    const QPoint at = CursorPos ? CursorPos() : QCursor::pos();
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(at);
}

void TDropPanel::focusOutEvent(QFocusEvent* e)
{
    QFrame::focusOutEvent(e);
    // Hiding a focused widget also takes its focus away; the test keeps that event from showing
    // the panel again.
    if (isVisible())
        setVisible(PointerInside());
}

void TDropPanel::CancelMode()
{
    setVisible(PointerInside());
}
