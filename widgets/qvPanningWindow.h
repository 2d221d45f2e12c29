#pragma once
// Middle-button auto-scrolling of a reader. A middle click puts a small
// round marker at the pointer; while it lasts the reader scrolls towards
// the pointer, faster the further the pointer is from the marker, and the
// cursor shows the direction. Any mouse button, the wheel or a loss of
// focus ends it.
//
// The arithmetic is kept apart from the window (PanStep, PanLines) so that
// what scrolls for which offset is pinned without a screen.
//
// User-interface thread only.

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QTimer;

// Directions the cursor shows (a set).
enum TPanDirection : int { pdNone = 0, pdUp = 1, pdDown = 2, pdLeft = 4, pdRight = 8 };
// Directions the panned control can scroll (a set).
enum TPanOption : int { poNone = 0, poVertical = 1, poHorizontal = 2 };

struct TPanStep {
    QPoint offset;   // what scrolls: halved, with magnitudes below 5 dropped
    int directions;  // what the cursor shows
};

// One look at the pointer offset d (pointer - marker) for the options.
// Inside 8 pixels both ways the cursor shows every direction it can
// scroll; beyond, the ones the pointer lies in.
TPanStep PanStep(QPoint d, int options);
// The lines one timer tick scrolls for a step's offset: the offset divided
// by the drag threshold, signed (positive: down or right).
QPoint PanLines(QPoint offset, int dragThreshold = 5);
// The cursor's resource name for a set of directions; empty for none.
QString PanCursorName(int directions);

class TPanningWindow : public QWidget {
    Q_OBJECT
public:
    // Made for the control that is panned and owned by it.
    explicit TPanningWindow(QAbstractScrollArea* control);
    ~TPanningWindow() override;

    bool IsPanning() const { return FPanning; }
    int PanOptions() const { return FPanOptions; }
    int Directions() const { return FDirection; }
    int PanInterval() const;
    void SetPanInterval(int ms);
    QAbstractScrollArea* PanControl() const { return FPanControl; }
    // The marker at the pointer (global coordinates); false when the
    // control cannot scroll, and then nothing happens.
    bool StartPanning(QPoint globalPos);
    // Nothing when not panning.
    void StopPanning();
    // One tick of the timer as if the pointer stood at globalPos (tests).
    void UpdateAt(QPoint globalPos);

    // Which ways the control can scroll now.
    static int GetPanOptions(const QAbstractScrollArea* control);

Q_SIGNALS:
    // Panning ended; the control may restore its own cursor.
    void PanningStopped();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateCursor(QPoint globalPos, bool scroll);
    void SetPanCursor(int directions);
    void UpdateScroll(QPoint offset);

    QTimer* FTimer = nullptr;
    QPoint FOrg;  // the marker, global
    QPoint FLastPos;
    int FPanOptions = poNone;
    bool FPanning = false;
    bool FOverride = false;  // an override cursor of ours is set
    int FDirection = pdNone;
    QPointer<QAbstractScrollArea> FPanControl;
};

// Starts panning control at the pointer with the control's own panning
// window; false when the control cannot scroll.
bool StartPan(QAbstractScrollArea* control, QPoint globalPos);
// The control's panning window, made on first use.
TPanningWindow* PanningWindowOf(QAbstractScrollArea* control);
