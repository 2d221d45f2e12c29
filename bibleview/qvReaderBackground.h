#pragma once
// The background picture of a reader, drawn under its text in one of the
// background styles (TBackgroundStyle): stretched over the visible area,
// tiled (fixed, or scrolling with the text), centred or in a corner.
//
// The picture is drawn by an event filter on the reader's viewport that runs
// before the reader's own painting and before the verse marks (it is
// installed after them; Qt calls the filter installed last first), over the
// reader's base colour, so a picture with transparency shows that colour
// through it. Styles fixed to the visible area repaint the whole viewport
// when the text scrolls (a scrolled copy would move the picture with it).

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QTextEdit;

class TReaderBackground : public QObject {
public:
    explicit TReaderBackground(QTextEdit* editor);
    ~TReaderBackground() override;

    // Loads the picture of path (trimmed). An empty path, a missing file or
    // one that is not a picture leaves the reader without picture; false then
    // (true for an empty path).
    bool Assign(const QString& path);
    // A style out of range draws no picture.
    void SetStyle(int style);
    // The picture and style as a view's settings store them: the style's
    // low seven bits, none when out of range; a picture without a style of
    // its own (none) is tiled.
    void ApplyStored(const QString& path, int storedStyle);
    // Drawn under the text: a picture and a style that places it.
    bool Shows() const { return HasPicture() && m_style != 0; }
    int Style() const { return m_style; }
    bool HasPicture() const { return !m_picture.isNull(); }
    // Where the picture goes in a viewport of that size at that scroll
    // position, as target rectangles (several when tiled); empty for none.
    QList<QRect> Placement(const QSize& viewport, const QPoint& scroll) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    QPointer<QTextEdit> m_editor;
    QPixmap m_picture;
    int m_style = 0;
};
