#pragma once
// Size grips for resizable dialogs.
//
// TSizeGrip2 draws a grip into the bottom-right 15 x 15 corner of another
// widget (its target: a dialog's bottom panel, or the dialog) and makes that
// corner resize the window: it keeps a small child of the target there,
// which follows every resize, paints the grip and takes the pointer (the
// diagonal sizing cursor; dragging resizes the target's window). Disabling
// the grip or taking the target away removes the child; a target that goes
// takes it along. TSizeGripXP is the same with the dotted grip.
//
// TSizeGrip is the windowed grip control the dialogs place themselves:
// 17 x 17, kept in its parent's bottom-right corner, one pixel in.

#include <QPointer>
#include <QSizeGrip>

class TSizeGrip2 : public QObject {
    Q_OBJECT
public:
    enum TGripStyle { gsClassic = 0, gsXP = 1 };
    // The target is the owner when it is a widget.
    explicit TSizeGrip2(QObject* owner = nullptr);
    ~TSizeGrip2() override;

    QWidget* TargetControl() const { return FTargetControl; }
    void SetTargetControl(QWidget* target);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    TGripStyle Style() const { return FStyle; }
    void SetStyle(TGripStyle value);

    // The grip square in the target's coordinates; empty when detached.
    QRect SizeGripRect() const { return FSizeGripRect; }
    // The 15 x 15 corner of a client rectangle.
    static QRect GetGripRect(const QRect& client);
    // Paints the grip of a style into rectangle r (right edge R, bottom B)
    // with the button highlight and shadow and their mid colour over back.
    static void PaintIt(QPainter& p, const QRect& r, TGripStyle style, const QColor& back, const QColor& highlight,
                        const QColor& shadow);
    QWidget* GripWidget() const { return FGrip; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Attach();
    void Detach();
    void Place();

    QPointer<QWidget> FTargetControl;
    bool FEnabled = true;
    TGripStyle FStyle = gsClassic;
    QRect FSizeGripRect;
    QPointer<QSizeGrip> FGrip;
};

class TSizeGripXP : public TSizeGrip2 {
    Q_OBJECT
public:
    explicit TSizeGripXP(QObject* owner = nullptr);
};

class TSizeGrip : public QSizeGrip {
    Q_OBJECT
public:
    explicit TSizeGrip(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Place();
};
