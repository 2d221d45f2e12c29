/*
 * Paints a picture beneath the text of a QTextEdit by filtering the paint events of its viewport.
 * Picture and style are set one by one or together, and each change schedules a repaint; the paint
 * event then asks Placement for target rectangles in viewport coordinates and draws the picture
 * into each. These two values are the shared state: without a picture, or with a style Placement
 * does not know, nothing is drawn.
 */
#include "qvReaderBackground.h"

#include "qvBibleViewSettings.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>

TReaderBackground::TReaderBackground(QTextEdit* editor) : QObject(editor), m_editor(editor)
{
    editor->viewport()->installEventFilter(this);
    auto repaintFixed = [this] {
        if (m_editor && HasPicture() && m_style != bgTiledAndScrolled)
            m_editor->viewport()->update();
    };
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, repaintFixed);
    connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFixed);
}

// The filter goes with this object (Qt drops filters that are deleted); it
// is a child of the editor and dies while the editor's children do.
TReaderBackground::~TReaderBackground() = default;

bool TReaderBackground::Assign(const QString& path)
{
    // The old picture goes first, so a failed load shows nothing rather than the previous picture.
    m_picture = QPixmap();
    const QString p = path.trimmed();
    bool ok = p.isEmpty();
    if (!p.isEmpty() && QFileInfo(p).isFile()) {
        QImageReader reader(p);
        const QImage img = reader.read();
        if (!img.isNull()) {
            m_picture = QPixmap::fromImage(img);
            ok = true;
        }
    }
    Refresh();
    return ok;
}

void TReaderBackground::SetStyle(int style)
{
    m_style = style;
    Refresh();
}

void TReaderBackground::ApplyStored(const QString& path, int storedStyle)
{
    int style = storedStyle & 0x7F;
    if (style < bgNone || style > bgBottomRight)
        style = bgNone;
    // The picture has to be loaded before the style is set, since HasPicture decides whether a
    // stored style of bgNone becomes bgTiled.
    Assign(path);
    SetStyle(style == bgNone && HasPicture() ? int(bgTiled) : style);
}

void TReaderBackground::Refresh()
{
    if (m_editor)
        m_editor->viewport()->update();
}

QList<QRect> TReaderBackground::Placement(const QSize& vp, const QPoint& scroll) const
{
    if (m_picture.isNull() || vp.isEmpty())
        return {};
    const QSize pic = m_picture.size();
    switch (m_style) {
    case bgStretched:
        return {QRect(QPoint(0, 0), vp)};
    case bgTiled:
    case bgTiledAndScrolled: {
        // Tiles from the origin of the visible area, or of the text.
        const QPoint origin = m_style == bgTiled ? QPoint(0, 0) : -scroll;
        // The first tile at or left of (above) the visible area's edge.
        auto first = [](int o, int size) {
            // The remainder of a negative number is zero or negative in C++: with tiles 100 wide
            // and a scroll of 250, -250 % 100 gives -50, so the first tile begins 50 pixels left
            // of the edge.
            int s = o % size;
            return s > 0 ? s - size : s;
        };
        const int startX = first(origin.x(), pic.width());
        const int startY = first(origin.y(), pic.height());
        QList<QRect> out;
        for (int y = startY; y < vp.height(); y += pic.height())
            for (int x = startX; x < vp.width(); x += pic.width())
                out << QRect(QPoint(x, y), pic);
        return out;
    }
    case bgCentered:
        // A picture larger than the viewport gets a negative offset and is cut evenly: 1000 wide
        // in 800 gives x = -100.
        return {QRect(QPoint((vp.width() - pic.width()) / 2, (vp.height() - pic.height()) / 2), pic)};
    case bgTopLeft:
        return {QRect(QPoint(0, 0), pic)};
    case bgTopRight:
        return {QRect(QPoint(vp.width() - pic.width(), 0), pic)};
    case bgBottomLeft:
        return {QRect(QPoint(0, vp.height() - pic.height()), pic)};
    case bgBottomRight:
        return {QRect(QPoint(vp.width() - pic.width(), vp.height() - pic.height()), pic)};
    default:
        return {};
    }
}

bool TReaderBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_editor && watched == m_editor->viewport() && HasPicture()) {
        QWidget* vp = m_editor->viewport();
        const QPoint scroll(m_editor->horizontalScrollBar()->value(), m_editor->verticalScrollBar()->value());
        const QList<QRect> where = Placement(vp->size(), scroll);
        if (!where.isEmpty()) {
            QPainter p(vp);
            p.setClipRect(static_cast<QPaintEvent*>(event)->rect());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const QRect& r : where)
                p.drawPixmap(r, m_picture);
        }
    }
    // The base filter returns false, so the viewport goes on to paint its text over the picture;
    // the painter above has already ended with its block.
    return QObject::eventFilter(watched, event);
}
