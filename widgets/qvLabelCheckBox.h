#pragma once
// A label that behaves as a check box: the style's check-box indicator at
// its left, the caption 16 pixels in. Forms use it where a check box must
// look like the text around it (the reading plan's "done" boxes derive
// from it and print themselves through PaintToCanvas).
//
// A click of the left button inside the label toggles Checked and raises
// OnClick; setting Checked to the other value does the same, so OnClick
// reports every change whatever made it; setting the current value does
// nothing. The label takes no keyboard focus, as a label does not.

#include <QLabel>

#include <functional>

class QPainter;

class TLabelCheckBox : public QLabel {
    Q_OBJECT

public:
    explicit TLabelCheckBox(QWidget* parent = nullptr);

    bool Checked() const { return FChecked; }
    // Clicks the box when the value differs.
    void SetChecked(bool value);
    // Toggles Checked and raises OnClick.
    void Click();

    bool Hot() const { return FHot; }
    bool Pushed() const { return FPushed; }

    // Draws the box into rect of another painter: the indicator in a column
    // 16 pixels wide at the left, then the caption on one line, centred
    // vertically, on the label's background colour in its font.
    void PaintToCanvas(QPainter* canvas, const QRect& rect) const;

    std::function<void(TLabelCheckBox* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The indicator in the square side x side at topLeft.
    void DrawGlyph(QPainter* p, const QRect& square) const;

    bool FChecked = false;
    bool FPushed = false;
    bool FHot = false;
};
