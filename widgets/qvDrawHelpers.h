#pragma once
// Small drawing helpers and controls used across the program: pictures drawn
// stretched with their transparency, a colour laid over a picture, the
// background panel of several dialogs and fitting a control to its caption.

#include "qvColors.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <functional>

class QPainter;
class QWidget;

namespace qvDraw {

// The kind of picture a file holds, by its first bytes.
enum class TPictureKind { Png, Gif, Icon, Metafile, Other };
TPictureKind PictureKind(const QByteArray& data);

// The largest picture the decoders may allocate, in megabytes: a file that
// claims more is not decoded (and draws the placeholder).
inline constexpr int kDecodeLimitMB = 128;

// The bitmap a picture is drawn from:
//  - PNG: with alpha only when its colour type is 4 or 6 (grey or colour
//    with alpha), else opaque;
//  - GIF: its first frame, with alpha where the frame's transparent colour
//    is (0) and opaque elsewhere; no frame at all: one black pixel;
//  - icon: with alpha;
//  - metafile (EMF/WMF), which is not drawn here: an opaque placeholder of
//    the metafile's size;
//  - anything else that decodes: opaque; what does not decode: the
//    placeholder.
QImage PrepareAntialiasedBitmap(const QByteArray& data);
// A grey framed box with a cross, opaque: a picture that cannot be shown.
QImage PicturePlaceholder(const QSize& size);

}  // namespace qvDraw

// Draws the picture stretched into rect, blended over what is there by its
// own alpha (source over).
void NewDrawAntialiased(QPainter& canvas, const QRect& rect, const QByteArray& picture);
void NewDrawAntialiased(QPainter& canvas, const QRect& rect, const QImage& bitmap);

// Lays the colour over the rectangle so that what is under it shows
// through: the colour's opacity is its HLS luminance (0..240) of 255, so
// light paragraph colours cover more than dark ones. clNone lays nothing.
void OverlayColor(QPainter& canvas, const QRect& rect, TColor color);

// Fits a label, check box or radio button to its caption: width = caption
// width + 4 (label) or + 24 (check box, radio button). Returns the new
// right edge (left + width); any other widget is left alone, traced, and
// answers 0.
int AdjPosWidth(QWidget* control);

// A panel that closes as a drop-down does: losing the focus or a cancel
// notice leaves it shown only while the pointer is over it.
class TDropPanel : public QFrame {
    Q_OBJECT
public:
    explicit TDropPanel(QWidget* parent = nullptr);
    // The cancel notice (a click elsewhere, a modal window opening).
    void CancelMode();
    // Test seam: the pointer's screen position.
    std::function<QPoint()> CursorPos;

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool PointerInside() const;
};
