#pragma once
// A borderless drop-down window shown beside a control.
//
// The popup never takes the activation or the keyboard focus from the window
// the user works in: typing keeps going to the control that opened it (the
// candidate list of a verse select edit, the add-verse popup). It is a
// frameless tool-tip window, which the window system neither activates nor
// decorates and places exactly where it is asked to, with a one-pixel frame
// of our own. Drop shadows are the window system's business.
//
// While shown it watches its owner window (the window the popup belongs to)
// through an event filter: the owner moving or closing, or the application
// losing the activation, closes the popup. Closing is asynchronous: it runs
// after the event being handled now, so a click or key that leads to the
// close is fully handled first. OnClose is raised once per showing.
//
// Closing gives the focus back to the owner's control that had it when the
// popup opened, unless the focus has gone elsewhere in the meantime.
//
// A showing that starts while a close is still pending cancels that close;
// the user never sees a fresh popup vanish because of an older request.
//
// Where the window system lets no program place a window of its own
// (Wayland), the popup is a grabbing Qt::Popup instead, placed relative to
// its owner; the keys it receives then go on to the owner's control.
//
// User-interface thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class TPopupForm : public QWidget {
    Q_OBJECT

public:
    explicit TPopupForm(QWidget* parent = nullptr);
    // takesFocus: a popup the reader types into (the add-verse popup). It is
    // activated when shown, and then closes when it loses the activation.
    TPopupForm(QWidget* parent, bool takesFocus);
    ~TPopupForm() override;

    // Shows the popup in the rectangle (screen coordinates), its left kept
    // inside one monitor, for the owner window activeForm.
    void Popup(QWidget* activeForm, int _left, int _top, int _width, int _height);
    // Shows it at the cursor with its current size, kept on the screen.
    void Popup(QWidget* activeForm);
    // Changes the height while shown.
    void SetNewHeight(int h);
    // Starts closing when the popup is visible; the popup disappears after
    // the event being handled.
    void ClosePopup();

    // A close was asked for and has not run yet.
    bool IsClosing() const { return m_closePending; }

    // Raised once when the popup has closed.
    std::function<void(TPopupForm* sender)> OnClose;
    // The popup closes when it is deactivated.
    bool CloseOnLostFocus = true;
    // Shown above all windows.
    bool TopMost = false;

protected:
    // Raises OnClose unless it was raised since the last showing.
    virtual void DoClose();

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void CloseMe();
    void Unhook();

    QPointer<QWidget> m_activeForm;     // the owner window
    QPointer<QWidget> m_activeControl;  // its focused control when the popup opened
    QMetaObject::Connection m_appStateHook;
    bool FFiredOnClose = false;
    bool m_closePending = false;
    bool m_takesFocus = false;
};

// Whether the window system places a tool window where the program asks;
// false where only popups may be placed (the popup form is then one).
bool PopupFormPlacesItself();

// The left edge for a rectangle so that it stays within the work area: a
// rectangle sticking out on the left while its right edge is inside starts at
// the work area's left; one that fits is left alone; otherwise the nearer
// edge of the work area wins (on a tie, the right one).
int AdjustLeftWithinWorkArea(const QRect& rect, const QRect& workArea);
// The same against the work area of the monitor that holds the rectangle's
// top-left point, or the nearest monitor.
int AdjustRectLeftWithinSingleMonitor(const QRect& rect);
