#pragma once
// The shared tip window: one frameless window that shows the hover previews
// of every view (verses, footnotes, dictionary topics).
//
// A caller renders into the staging document (Content(), made afresh by
// PrepareFor with a copy of the Bible or book style sheet of the data
// module) and asks the window to appear beside the control under the mouse
// (DisplayMe). The staging document then becomes the shown one, so a
// preview costs one render and no copy; the next PrepareFor starts a new
// staging document.
//
// The window is a tool window that stays on top and is shown without being
// activated: the reader keeps typing and scrolling in the view under it.
// It goes when the mouse leaves both the control's neighbourhood and the
// tip (a watch every 250 ms), on Escape, or when a caller hides it. A tip
// shown while Shift or the right mouse button is held stays (the reader may
// move into it), and ActivateWindow lets the reader work inside it: select,
// copy, follow its links (OnLinkClick).
//
// What the tip shows is remembered by the callers' cache keys: a topic or
// text id here (CacheTID, forgotten 500 ms after it was set, so that moving
// back onto a link shows it again), the verse keys in the binding above
// (bibleview), which OnCacheCleared tells when the cache goes.
//
// Placement (TipPlacement): beside the cursor, 10 pixels right and below,
// flipped to the other side when it would leave the area (the monitor's
// work area) less 20 pixels, pushed inside when neither side has room, its
// corner snapped to 5 pixels; a tip that would still cover the pointer has
// its nearest edge moved off it (FixDisplayRect). Where the pointer is not
// known (Wayland), the tip opens beside its control.
//
// Timing. A request shows after 450 ms when no tip was shown for half a
// second, else after 150 ms (a tip showing is hidden meanwhile); a request
// for the same control within 3 pixels of the last one is ignored; after a
// click the callers snooze the tip (HideMe with 300). "Always On" pins the
// tip at its saved place and size ("tips2.left" ... "tips2.height"): it
// shows at once, stays when hidden or left, and takes new content only while
// Shift is held. The reader may move it by its bottom line and size it by
// its edges (the window system's own move and resize); the place is kept.
// Ctrl+wheel zooms ("tips.ppi"); the context menu copies with the clipboard
// monitor paused, and pastes the whole document into a book view's editor.
//
// Colours. A staging document has the colour of the reader it previews for:
// the background its render painted for that view (the root frame's), else
// ReaderColorFor's (the active Bible or book view's), else white; the shown
// document, the window and its bottom line take it over with the document. With "popup.darken" the shown document lies on a gradient
// from that colour (TipGradientColors), a bitmap kept per size, activity and
// colour, so that tips that follow each other paint no gradient again; a
// change of the desktop's colours or theme empties the cache.
//
// A shown tip casts a drop shadow (TQvDropShadow: 8 pixels at opacity 75,
// none when pinned); a tip the reader works in gets a lighter one (6 at 40)
// whenever its size changes. The shadow goes when the tip hides and before
// the reader moves it.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvRichDoc.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <QMap>
#include <QPixmap>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QAction;
class QTextBrowser;
class QTextDocument;
class QTimer;
class TQvDropShadow;

enum TTipsContentType { TCT_BIBLE, TCT_BOOK };

// Where a tip of size lands for a cursor at cursor inside area (see above):
// its rectangle, narrowed to the area less 40 pixels when wider.
QRect TipPlacement(QPoint cursor, QSize size, const QRect& area);

// A window rectangle by its four edges (right and bottom past the last
// pixel), as the moving-off rule reads them.
struct TTipRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const TTipRect&, const TTipRect&) = default;
};
// Moves the edge of r nearest to the cursor p 15 pixels past it (left, right,
// top, bottom in this order when two are as near), so the tip does not sit
// under the pointer; moving the top edge also moves the bottom 15 pixels
// down, moving the bottom edge also moves the top 15 pixels up.
TTipRect FixDisplayRect(TTipRect r, QPoint p);
// A coordinate of the tip's corner: (v + 5) / 5 rounded, halves to even,
// times 5.
int TipSnap5(int v);
// The wait before a tip shows: 450 ms after a quiet time, 150 ms while tips
// follow each other (one shows, or the last hid less than 500 ms ago).
int TipShowDelayMs(bool visible, qint64 msSinceLastHide);
// A request for the same control within 3 pixels of the last one is the
// same request.
bool TipInDeadZone(QPoint previous, QPoint cursor);
// One zoom step of the tip's text scale (pixels per inch): 6 down while above
// 10, 6 up while below 1000, else unchanged.
int TipZoomStep(int scale, bool up);

// The two colours of the tip's background gradient (left to right) for a
// reader colour c. White or no colour (clNone): luminance 245 and 215 of
// activeCaption while the tip is active, else of toolbarBase. Any other
// colour: the first is c, moved 30 away from its lightness (lighter on a
// dark c, darker on a light one) while the tip is active; the second is the
// first moved 30 further the same way.
struct TTipGradient {
    TColor first = 0, second = 0;
    friend bool operator==(const TTipGradient&, const TTipGradient&) = default;
};
TTipGradient TipGradientColors(TColor c, bool active, TColor activeCaption, TColor toolbarBase);
// The background bitmap cache's key: "<w>X<h>X<active 0 or 1>X<c>".
QString TipBitmapKey(int w, int h, bool active, TColor c);

class Ttips2 : public QFrame {
    Q_OBJECT
public:
    explicit Ttips2(QWidget* parent = nullptr);
    ~Ttips2() override;

    // The staging document callers render into.
    TRichDoc& Content() const { return *FContent; }
    // The document shown.
    QTextBrowser* Reader2() const { return reader2; }

    // New content may be rendered: the tip is not focused, and it is
    // hidden or Shift or the right mouse button is held.
    bool GetCanRender() const;
    // A new, empty staging document with a copy of the style sheet for the
    // kind; nothing while a visible tip is held by Shift or the right button.
    void PrepareFor(TTipsContentType kind);
    // Shows the staging document beside the cursor, over control.
    void DisplayMe(QWidget* control);
    // The same for what the reader asked for by a command (not a hover):
    // shown at once, wherever the pointer went, and focused.
    void ShowNow(QWidget* control);
    // Hides the tip (unless it is held) and clears the cache; for
    // snoozeMs no tip shows after it. A context menu opened outside the tip
    // hides it even while held (the right button that opened the menu holds
    // it).
    void HideMe(int snoozeMs);
    // Lets the reader work inside the tip.
    void ActivateWindow();
    bool Focused() const { return FFocused; }
    // "Always On": the tip stays at the saved place and size and takes new
    // content only while Shift is held ("tips2.always.on").
    bool AlwaysOn() const;
    void SetAlwaysOn(bool on);
    // A request waits for the show timer (TipShowDelayMs).
    bool Waiting() const;
    // The text scale of the shown document ("tips.ppi") and its steps.
    int Ppi() const { return FPpi; }
    void Zoom(bool up);
    // The context menu of the shown document (built when it opens).
    QMenu* Popup() const { return FPopup; }
    // Builds the context menu (once) and sets its entries' states, as a
    // right click in the shown document does before it opens the menu.
    void BuildPopup();
    void CopyContent();
    void CopySelection();
    // The context menu's "Paste All to User Editor": opening it copies the
    // whole shown document (select all, copy, deselect) and fills it with
    // the paste targets.
    QMenu* PasteAllMenu() const { return mnuPasteAll; }
    void PreparePasteAll();

    // "Paste All to User Editor", bound by the program: whether a book view
    // with an editor exists (the entry is off when unbound or false), and
    // the paste targets put into the submenu.
    std::function<bool()> HasUserEditor;
    std::function<void(QMenu* submenu)> PopulatePasteToUserEditor;

    // Test seam: the tick count in milliseconds.
    std::function<qint64()> Clock;

    // The cache of callers (see above).
    qint64 CacheTID() const { return FCacheTID; }
    void SetCacheTID(qint64 value);
    void ClearCache();
    std::function<void()> OnCacheCleared;
    // A checkpoint name the shown document scrolls to; cleared after use.
    QString Anchor;

    // A link clicked in the tip: the link target (the item's tag) and the
    // shown document's point of the click.
    std::function<void(QTextBrowser* reader2, QPointF docPos)> OnLinkClick;

    // The style sheets the staging documents copy; the data module's when
    // not set.
    std::shared_ptr<TRichStyleSheet> StyleBible, StyleBook;

    // The colour of the active view's reader for content of a kind (bound
    // by the program; clNone when there is no such view). Unbound or clNone:
    // white.
    std::function<TColor(TTipsContentType)> ReaderColorFor;
    // The staging colour (set by PrepareFor) and the shown document's.
    TColor StagingColor() const { return FStagingColor; }
    TColor ReaderColor() const { return FReaderColor; }
    // The background bitmap of w x h for reader colour c: none unless
    // "popup.darken" is set; made once per key (TipBitmapKey) and kept.
    const QPixmap* GetBmp(int w, int h, TColor c);
    int BitmapCacheCount() const { return int(FBitmapCache.size()); }
    void ClearBitmapCache() { FBitmapCache.clear(); }
    // The shadow shown now; null without one.
    TQvDropShadow* Shadow() const { return FShadow.get(); }

    // The style's tool-bar base colour: the skin's tool-bar colour.
    static TColor ToolBarGradientBase();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void WatchMouse();
    bool MouseStillThere() const;
    bool Held() const;
    void Hide(int snoozeMs, bool evenHeld);
    void ReactivateCaller();
    qint64 Now() const;
    // The staging document becomes the shown one.
    QTextDocument* TakeStaging();
    void ShowTimerFired();
    void ApplyZoom();
    void SaveAlwaysOnRect();
    void BottomLblsUpdate();
    // The shown document, the window and the bottom line take the reader
    // colour; the background bitmap is renewed.
    void SetBottomLabelAndColors();
    void ApplyBackground();
    void ShowShadow();
    void DestroyShadow();
    // Within 10 pixels of an edge: the edges a press there resizes.
    Qt::Edges EdgesAt(QPoint local) const;

    QTextBrowser* reader2 = nullptr;
    QLabel* lblBottom = nullptr;
    QLabel* lblBottomDrag = nullptr;
    QMenu* FPopup = nullptr;
    QAction* mnuAlwaysOn = nullptr;
    QMenu* mnuPasteAll = nullptr;
    QTimer* FShowTimer = nullptr;
    QRect FDisplayRect;
    QPoint FPrevCursorPos{-1000, -1000};
    qint64 FLastHideTime = 0;
    int FPpi = 96;
    qreal FZoomApplied = 0;
    bool FPlacing = false;
    bool FForceShow = false;
    std::unique_ptr<TRichDoc> FContent;
    QTimer* FCacheTimer = nullptr;
    QTimer* FWatch = nullptr;
    qint64 FCacheTID = -1;
    mutable bool FFocused = false;
    bool FMouseOnceIn = false;
    QPointer<QWidget> FControl;
    QPoint FInitCursorPos;
    qint64 FSnoozeUntil = 0;
    TColor FStagingColor = RGB(255, 255, 255);
    TColor FReaderColor = RGB(255, 255, 255);
    QMap<QString, QPixmap> FBitmapCache;
    std::unique_ptr<TQvDropShadow> FShadow;
};

// The one tip window of the program (made by the start-up code); null
// without one.
extern Ttips2* tips2;
