#pragma once
// The drop shadow of the popups (the tip window, the clipboard monitor).
//
// A shadow is a window of its own: frameless, never activated, transparent
// for the mouse, stacked right under its target, showing a blurred
// translucent copy of the target's rectangle that falls half its size to the
// right and down. Its owner makes a new one whenever the target shows, moves
// or changes its size, and drops it when the target hides: a shadow never
// follows its target by itself.
//
// Translucent windows need a compositing manager. Without one the X server
// paints the transparent pixels black, and a black frame around a popup is
// worse than no shadow: Make then gives none. The compositor is asked for at
// every Make (it may come and go during a run): on X11 a compositing
// manager owns the selection "_NET_WM_CM_S<screen>". Other platforms get no
// shadow (Wayland draws its own, and places no window where it is asked to).
//
// User-interface thread only.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

// The shadow window's rectangle for a shadowed rectangle target and a
// shadow of size pixels: target moved size / 2 right and down, grown by
// size on every side (the blur's reach).
QRect DropShadowGeometry(const QRect& target, int size);

class TQvDropShadow : public QWidget {
    Q_OBJECT
public:
    // A shown shadow of size pixels and opacity (alpha 0..255 of its
    // darkest part) behind the rectangle around (global coordinates) of
    // target; null without a compositor, a target or a size.
    static std::unique_ptr<TQvDropShadow> Make(QWidget* target, const QRect& around, int size, int opacity);
    // A compositing manager runs on the screen of the program.
    static bool CompositorPresent();
    // Test seam: answers CompositorPresent when set.
    static std::function<bool()> CompositorOverride;

    ~TQvDropShadow() override;
    int ShadowSize() const { return FSize; }
    int Opacity() const { return FOpacity; }
    // The shadowed rectangle (global coordinates).
    QRect Around() const { return FAround; }
    // What the window shows (its size).
    const QImage& Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TQvDropShadow(const QRect& around, int size, int opacity);

    QRect FAround;
    int FSize = 0;
    int FOpacity = 0;
    QImage FImage;
};
