/*
 * Shows a rich-text preview near the mouse pointer, or at a saved place when pinned, and lets it
 * become a focused window that can be moved, sized, zoomed and copied from. Content is staged in
 * FContent after PrepareFor; DisplayMe hands it to the reader, works out the rectangle and starts
 * FShowTimer, and ShowTimerFired puts the window up. From then on FWatch polls the pointer and
 * hides the tip once it has strayed. FFocused separates the passive tip from the one being worked
 * in, and FPlacing marks geometry set by the code, so that only the user's own moves and sizes are
 * saved.
 */
#include "qvTipWindow.h"

#include "qvConst.h"
#include "qvDropShadow.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvMemIniFile.h"
#include "qvSystem.h"
#include "uDataMod.h"
#include "uUtils2.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextFrame>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// The destructor sets this back to null when it points at the instance being destroyed, so a null
// check tells whether that window still exists.
Ttips2* tips2 = nullptr;

namespace {

// Pixels kept free at the edges of the area, both when a tip is placed and when its largest size
// is worked out.
constexpr int kEdgeMargin = 20;
// How long an id given to SetCacheTID lasts when no tip is displayed meanwhile.
constexpr int kCacheMs = 500;
// The pointer is polled four times a second, so a tip may outlast the pointer's leaving by up to
// this long.
constexpr int kWatchMs = 250;
// The frame and the document margin, on each side.
constexpr int kFrame = 1;

// The ini section that both WriteConf and SetAlwaysOn write to.
const QString kGeneral = u"general"_s;

// Halves to the even integer.
int Snap5(int v) { return TipSnap5(v); }

// Without a global ini the value is dropped silently, and later reads give their defaults.
void WriteConf(const QString& key, int value)
{
    if (TMemIniFile* ini = _getGlobalIni())
        ini->WriteInteger(kGeneral, key, value);
}

// One axis of TipPlacement: the start and the length on it.
void Place(int cursor, int lo, int hi, int& start, int& length)
{
    // The far side of the pointer is tried first, then the near side. With an area of 0 to 1000,
    // the cursor at 900 and a length of 300, 910 would end at 1210, past 980, so the start becomes
    // 900 - 300 - 10 = 590.
    start = cursor + 10;
    if (start + length > hi - kEdgeMargin)
        start = std::max(cursor - length - 10, lo + kEdgeMargin);
    // Still too far out: either the pointer is within 10 pixels of the far edge, or the length
    // does not fit. With the cursor at 995 and a length of 300, the start goes from 685 to 680. A
    // length of 970 would start at 10, so it is cut to 960 and starts at 20.
    if (start + length > hi - kEdgeMargin) {
        start = hi - length - kEdgeMargin;
        if (start < lo + kEdgeMargin) {
            start = lo + kEdgeMargin;
            length = (hi - lo) - 2 * kEdgeMargin;
        }
    }
}

}  // namespace

// The axes are settled independently, so a tip can stand right of the pointer and yet above it.
// The result is smaller than the requested size only on an axis too long for the area with its
// margins.
QRect TipPlacement(QPoint cursor, QSize size, const QRect& area)
{
    int x = 0, y = 0, w = size.width(), h = size.height();
    // QRect's right and bottom are one short of the edge.
    Place(cursor.x(), area.left(), area.left() + area.width(), x, w);
    Place(cursor.y(), area.top(), area.top() + area.height(), y, h);
    // Snapped to 5 pixels, but never out of the area for it.
    const int sx = Snap5(x), sy = Snap5(y);
    // Snapping moves the start forward by 3 to 7 pixels, so it may eat into the margin. It is
    // given up when the tip would then cross the far edge.
    if (sx >= area.left() && sx + w <= area.left() + area.width())
        x = sx;
    if (sy >= area.top() && sy + h <= area.top() + area.height())
        y = sy;
    return QRect(x, y, w, h);
}

// The 5 added first means a value already on the grid moves too: 590 gives 595, 912 gives 915 and
// 913 gives 920.
int TipSnap5(int v)
{
    // The default rounding mode takes halves to the even integer.
    return int(std::nearbyint((v + 5) / 5.0)) * 5;
}

// Pulls the edge nearest to the point back until it is 15 pixels away, so the point ends up
// outside. With left 100, right 400, top 100, bottom 300 and the point at 390, 200, the right edge
// is nearest (10 pixels) and moves to 375. On a tie the order is left, right, top, bottom. The
// vertical cases also shift the opposite edge by 15, to give back part of the lost height.
TTipRect FixDisplayRect(TTipRect r, QPoint p)
{
    const int dl = std::abs(r.left - p.x()), dr = std::abs(r.right - p.x());
    const int dt = std::abs(r.top - p.y()), db = std::abs(r.bottom - p.y());
    const int m = std::min({dt, db, dr, dl});
    if (dl == m) {
        r.left = p.x() + 15;
    } else if (dr == m) {
        r.right = p.x() - 15;
    } else if (dt == m) {
        r.top = p.y() + 15;
        r.bottom += 15;
    } else {
        r.top -= 15;
        r.bottom = p.y() - 15;
    }
    return r;
}

// The long wait is for a tip that comes up fresh; one that follows another within half a second
// needs only 150 ms. DisplayMe compares the answer with 450 to tell the two cases apart, so that
// number must be changed in both places.
int TipShowDelayMs(bool visible, qint64 msSinceLastHide)
{
    return !visible && msSinceLastHide >= 500 ? 450 : 150;
}

// Both axes must have moved less than 3 pixels, so a jitter of 2 counts as resting and a move of 3
// does not.
bool TipInDeadZone(QPoint previous, QPoint cursor)
{
    return std::abs(previous.x() - cursor.x()) < 3 && std::abs(previous.y() - cursor.y()) < 3;
}

// The limits are tested before the step, so the result can pass them once: 998 goes to 1004 and
// then stays, 11 goes to 5 and then stays. Starting above 10, it never reaches zero.
int TipZoomStep(int scale, bool up)
{
    if (up)
        return scale < 1000 ? scale + 6 : scale;
    return scale > 10 ? scale - 6 : scale;
}

namespace {

constexpr TColor clActiveCaption = MakeSysColor(COLOR_ACTIVECAPTION);

// clNone is tested first, so that it is never converted as if it were a real colour. Both cases
// mean that the tip takes its shades from the desktop's colours instead.
bool WhiteOrNone(TColor c) { return c == clNone || ColorToRGB(c) == RGB(255, 255, 255); }

// 30 away from the lightness of like: lighter when like is dark.
TColor Away(TColor c, TColor like) { return GlobalSkins::Lighten(c, IsDarkColor(like) ? 30 : -30); }

}  // namespace

TTipGradient TipGradientColors(TColor c, bool active, TColor activeCaption, TColor toolbarBase)
{
    if (WhiteOrNone(c)) {
        const TColor base = active ? activeCaption : toolbarBase;
        return {GlobalUtils::SetLuma(base, 245), GlobalUtils::SetLuma(base, 215)};
    }
    // A focused tip starts one step of 30 away from its colour and ends two steps away; a passive
    // one starts at the colour itself. The second step is also steered by c and not by first, so
    // both go the same way even if the first crosses from dark to light.
    const TColor first = active ? Away(c, c) : ColorToRGB(c);
    return {first, Away(first, c)};
}

// Focus and colour belong to the key because the gradient depends on both: 300 by 200, focused,
// with colour 255 gives "300X200X1X255".
QString TipBitmapKey(int w, int h, bool active, TColor c)
{
    return u"%1X%2X%3X%4"_s.arg(w).arg(h).arg(active ? 1 : 0).arg(c);
}

TColor Ttips2::ToolBarGradientBase() { return g_clSknToolbarItem; }

Ttips2::Ttips2(QWidget* parent) : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"tips2"_s);
    // A preview must not take the keyboard from the control it describes; ActivateWindow takes it
    // explicitly when the user asks for it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(kFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    reader2 = new QTextBrowser(this);
    PauseClipboardMonitorOnCopyKeys(reader2);  // its own copy keys
    reader2->setObjectName(u"reader2"_s);
    reader2->setFrameStyle(QFrame::NoFrame);
    // The browser must not follow links by itself: eventFilter passes the click to OnLinkClick.
    reader2->setOpenLinks(false);
    reader2->setReadOnly(true);
    reader2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is down, and moving over the tip with
    // Shift held could not focus it.
    reader2->viewport()->setMouseTracking(true);
    reader2->viewport()->installEventFilter(this);
    layout->addWidget(reader2);
    reader2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(reader2, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        BuildPopup();
        FPopup->exec(reader2->mapToGlobal(pos));
        // The pointer may be outside the tip when the menu closes. With the flag reset, WatchMouse
        // waits until it has been inside again before leaving counts.
        FMouseOnceIn = false;
    });
    // Pressing a mouse button on the bottom line moves the window.
    lblBottom = new QLabel(u"Press <SHIFT> button and move over the mouse for focus "_s, this);
    lblBottom->setObjectName(u"lblBottom"_s);
    lblBottomDrag = new QLabel(u"Drag here to move window"_s, this);
    lblBottomDrag->setObjectName(u"lblBottomDrag"_s);
    for (QLabel* l : {lblBottom, lblBottomDrag}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(24);
        l->installEventFilter(this);
        layout->addWidget(l);
    }
    lblBottomDrag->setCursor(Qt::SizeAllCursor);
    lblBottomDrag->hide();
    FShowTimer = new QTimer(this);
    FShowTimer->setSingleShot(true);
    connect(FShowTimer, &QTimer::timeout, this, [this] { ShowTimerFired(); });

    // A staging document exists from the start, and TakeStaging and Hide put a new one in place,
    // so FContent is not null between calls.
    FContent = std::make_unique<TRichDoc>();
    FCacheTimer = new QTimer(this);
    FCacheTimer->setSingleShot(true);
    connect(FCacheTimer, &QTimer::timeout, this, [this] { ClearCache(); });
    FWatch = new QTimer(this);
    FWatch->setInterval(kWatchMs);
    connect(FWatch, &QTimer::timeout, this, [this] { WatchMouse(); });
    // Escape closes a shown tip wherever the keyboard focus is.
    qApp->installEventFilter(this);
    // A label paints no background by default, so the Window colours set on these palettes would
    // not show without this.
    for (QLabel* l : {lblBottom, lblBottomDrag})
        l->setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ToolBarGradientBase()));
    setPalette(pal);
}

Ttips2::~Ttips2()
{
    if (tips2 == this)
        tips2 = nullptr;
    // The reader goes before this object's own end: no event of its end may
    // reach the filter.
    qApp->removeEventFilter(this);
    DestroyShadow();
    // The shown document belongs to the reader; it goes with it.
}

// Holding Shift or the right button keeps a tip up: WatchMouse skips its checks and Hide leaves
// the window alone unless told otherwise.
bool Ttips2::Held() const { return GlobalUtils::IsShiftPressed() || GlobalUtils::IsRightMouseKeyPressed(); }

// Snooze and hide times are compared with each other through this, so a Clock must count
// milliseconds and should not be swapped while such times are pending.
qint64 Ttips2::Now() const
{
    return Clock ? Clock() : QDateTime::currentMSecsSinceEpoch();
}

// Asked of the settings at each call, so there is no member to keep in step when the menu switches
// the mode.
bool Ttips2::AlwaysOn() const
{
    return _confBool(u"tips2.always.on"_s, QString(), false);
}

void Ttips2::SetAlwaysOn(bool on)
{
    if (TMemIniFile* ini = _getGlobalIni())
        ini->WriteBool(kGeneral, u"tips2.always.on"_s, on);
}

bool Ttips2::Waiting() const
{
    return FShowTimer->isActive();
}

bool Ttips2::GetCanRender() const
{
    if (AlwaysOn()) {
        // This changes state inside a const method: merely asking while the tip is pinned ends the
        // focused state.
        FFocused = false;
        return GlobalUtils::IsShiftPressed();
    }
    return !FFocused && (!isVisible() || Held());
}

void Ttips2::PrepareFor(TTipsContentType kind)
{
    if (isVisible() && Held() && !AlwaysOn())
        return;
    std::shared_ptr<TRichStyleSheet> base = kind == TCT_BIBLE ? StyleBible : StyleBook;
    // A style sheet set on the tip wins over the data module's default for that kind. With
    // neither, the document is made without one.
    if (!base && dataMod)
        base = kind == TCT_BIBLE ? dataMod->rvsBibleDef : dataMod->rvsBookDef;
    // The style sheet is copied, so changes made to it through the tip's document do not reach the
    // shared one. Anything staged before is dropped here, so content has to be filled in after
    // this call.
    FContent = std::make_unique<TRichDoc>(base ? std::make_shared<TRichStyleSheet>(*base) : nullptr);
    const TColor viewColor = ReaderColorFor ? ReaderColorFor(kind) : clNone;
    FStagingColor = viewColor == clNone ? RGB(255, 255, 255) : viewColor;
}

QTextDocument* Ttips2::TakeStaging()
{
    // The staging document becomes the shown one; the old one goes.
    TRichDoc* doc = FContent.release();
    // From here on the reader owns the document through its parent, which is why FContent had to
    // release it first.
    doc->setParent(reader2);
    // The reader frees a document of its own making itself.
    const QPointer<QTextDocument> old = reader2->document();
    reader2->setDocument(doc);
    // The parent test leaves a document alone that belongs to someone else.
    if (old && old != doc && old->parent() == reader2)
        old->deleteLater();
    // The new staging document is empty, so a second display without fresh content finds no text,
    // and ShowTimerFired refuses to show it.
    FContent = std::make_unique<TRichDoc>();
    // Zero makes ApplyZoom take the base size from the new document's font rather than keep that
    // of the previous one.
    FZoomApplied = 0;
    ApplyZoom();
    // The document's colour comes along: the one its render painted behind
    // it for the view it was made for, else the staging colour. The
    // gradient takes the place of a painted one.
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const QBrush painted = root.background();
    FReaderColor = painted.style() == Qt::SolidPattern ? FromQColor(painted.color()) : FStagingColor;
    if (painted.style() != Qt::NoBrush && _confBool(u"popup.darken"_s, QString(), false)) {
        root.clearBackground();
        // frameFormat() returned a copy, so the cleared background has to be written back.
        doc->rootFrame()->setFrameFormat(root);
    }
    SetBottomLabelAndColors();
    return doc;
}

void Ttips2::DisplayMe(QWidget* control)
{
    const bool alwaysOn = AlwaysOn();
    // Refused before any timer is touched, so a tip already waiting is not disturbed.
    if (!GetCanRender() || Now() < FSnoozeUntil)
        return;
    const QPoint cursor = QCursor::pos();
    // Repeated calls from small mouse moves over the same control must not restart the delay, or
    // the tip would not come up while the hand trembles.
    if (!alwaysOn && control == FControl && TipInDeadZone(FPrevCursorPos, cursor) && (isVisible() || Waiting()))
        return;
    // With the timer stopped, the cached id does not run out while the tip waits or shows; Hide
    // clears it.
    FCacheTimer->stop();
    FShowTimer->stop();
    FControl = control;
    FInitCursorPos = cursor;
    // Must be set before TakeStaging, whose ApplyZoom uses it. The default is the window's own
    // DPI, which leaves the text at its normal size.
    FPpi = _confInt(u"tips.ppi"_s, QString(), logicalDpiY() > 0 ? logicalDpiY() : 96);

    if (alwaysOn) {
        // At the saved place at once.
        const QRect r(_confInt(u"tips2.left"_s, QString(), 20), _confInt(u"tips2.top"_s, QString(), 20),
                      _confInt(u"tips2.width"_s, QString(), 450), _confInt(u"tips2.height"_s, QString(), 450));
        QTextDocument* doc = TakeStaging();
        doc->setTextWidth(r.width() - 2 * kFrame);
        reader2->setVerticalScrollBarPolicy(doc->size().height() > r.height() ? Qt::ScrollBarAlwaysOn
                                                                              : Qt::ScrollBarAlwaysOff);
        // Keeps moveEvent and resizeEvent from taking this geometry for the user's own.
        FPlacing = true;
        setGeometry(r);
        show();
        FPlacing = false;
        ApplyBackground();
        FPrevCursorPos = cursor;
        // The watch does nothing while the tip is pinned, but keeps ticking, so it takes up hiding
        // again once the mode is switched off.
        FWatch->start();
        BottomLblsUpdate();
        return;
    }

    QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The caller's window replaces the monitor as the area, so it limits the size of the tip as
    // well as its place.
    if (_confBool(u"restrict.popup.inapp"_s, QString(), false) && control && control->window())
        area = control->window()->frameGeometry();
    // A saved width below 150 is not raised to 150 but replaced: 120 becomes 200, while 160 stays.
    int preferred = _confInt(u"tips2.width"_s, QString(), 450);
    if (preferred < 150)
        preferred = 200;
    QTextDocument* doc = TakeStaging();
    const int chrome = 2 * kFrame + 2 * int(doc->documentMargin());
    const int maxWidth = std::min(preferred, area.width() - 2 * kEdgeMargin);
    // Laid out at the greatest width first, so that idealWidth() can tell how much of it the text
    // needs.
    doc->setTextWidth(maxWidth - 2 * kFrame);
    // The window is never smaller than its layout allows (the bottom line's
    // text, the reader's smallest size): a short tip is placed at the size
    // it really shows at, so that it stays whole in the area.
    const QSize least = minimumSizeHint();
    // With a limit of 450, an ideal width of 180.4 and a document margin of 4, the text asks for
    // 181 + 10 + 20 = 211. If the layout needs 260, the tip gets 260, but never more than the
    // limit.
    const int w = std::max(std::min(maxWidth, int(std::ceil(doc->idealWidth())) + chrome + 20),
                           std::min(least.width(), maxWidth));
    // Narrowing rewraps the text, so the height below is only right after this second layout.
    doc->setTextWidth(w - 2 * kFrame);
    const int label = lblBottom->sizeHint().height();
    const int h = std::min(std::max(int(std::ceil(doc->size().height())) + 2 * kFrame + 4 + label, least.height()),
                           area.height() - 2 * kEdgeMargin);
    // The height holds the whole text with a few pixels to spare unless the area's limit cut it,
    // so the bar appears only for a tip that was cut.
    reader2->setVerticalScrollBarPolicy(doc->size().height() + 2 * kFrame + label > h ? Qt::ScrollBarAlwaysOn
                                                                                      : Qt::ScrollBarAlwaysOff);
    // Where the pointer is not known (Wayland), the tip opens beside its
    // control.
    QPoint at = cursor;
    if (QGuiApplication::platformName().startsWith(u"wayland"_s) && control)
        at = control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2));
    QRect r = TipPlacement(at, QSize(w, h), area);
    if (r.contains(at)) {
        // A long tip may have been pushed over the pointer. Left there, WatchMouse would hide it
        // again, since MouseStillThere fails when the pointer is inside the visible tip. The edges
        // are built from left + width because QRect's right() is one less.
        const TTipRect fixed = FixDisplayRect({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, at);
        r = QRect(fixed.left, fixed.top, fixed.right - fixed.left, fixed.bottom - fixed.top);
    }
    FDisplayRect = r;
    const int delay = TipShowDelayMs(isVisible(), Now() - FLastHideTime);
    // The reader already holds the new text, so an old tip still on screen goes at once. It is a
    // plain hide() because HideMe would clear the cache and the document just handed over.
    if (delay != 450)
        hide();
    FPrevCursorPos = cursor;
    FShowTimer->start(delay);
}

void Ttips2::ShowNow(QWidget* control)
{
    DisplayMe(control);
    if (!FShowTimer->isActive())
        return;  // not taken (snoozed, focused), or pinned and shown already
    FShowTimer->stop();
    // Skips only the pointer test. An empty document is still refused, and ActivateWindow then
    // does nothing because the tip is not visible.
    FForceShow = true;
    ShowTimerFired();
    FForceShow = false;
    ActivateWindow();
}

void Ttips2::ShowTimerFired()
{
    FCacheTimer->stop();
    // Taken anew before the test, so the pointer may have travelled during the delay as long as it
    // is still over the control. WatchMouse measures later drift from this spot.
    FInitCursorPos = QCursor::pos();
    QTextDocument* doc = reader2->document();
    // Only the first 100 characters are looked at, so a document that begins with that many blanks
    // counts as empty.
    const QString text = doc ? doc->toPlainText().left(100).trimmed() : QString();
    if (!text.isEmpty() && (FForceShow || MouseStillThere() || isVisible())) {
        FPlacing = true;
        setGeometry(FDisplayRect);
        show();
        raise();
        FPlacing = false;
        // Has to follow show(), since a gradient is made only for a visible tip and at its final
        // size.
        ApplyBackground();
        ShowShadow();
        reader2->verticalScrollBar()->setValue(0);
        if (!Anchor.isEmpty()) {
            if (auto* rich = qobject_cast<TRichDoc*>(doc)) {
                if (const auto cp = rich->root().findCheckpointByName(Anchor)) {
                    const QList<TRichItem> items = cp->part.items();
                    // A checkpoint after the last item has no item to point at, so the end of its
                    // part is used.
                    const int pos =
                        cp->itemNo < items.size() ? items.at(cp->itemNo).position() : cp->part.lastPosition();
                    QTextCursor c(doc);
                    c.setPosition(pos);
                    reader2->setTextCursor(c);
                    reader2->ensureCursorVisible();
                }
            }
            // An anchor serves one show only and is dropped even when no checkpoint of that name
            // was found.
            Anchor.clear();
        }
        FMouseOnceIn = false;
        BottomLblsUpdate();
        FWatch->start();
    } else {
        // This also stops the timers and clears the cache when the window is not up. Setting the
        // hide time back by 451 makes a tip hidden 60 ms ago count as 511 ms old, past the 500
        // that TipShowDelayMs asks for.
        HideMe(0);
        // The next request waits the full time again.
        FLastHideTime = FLastHideTime > 451 ? FLastHideTime - 451 : 0;
    }
}

void Ttips2::HideMe(int snoozeMs)
{
    Hide(snoozeMs, false);
}

void Ttips2::Hide(int snoozeMs, bool evenHeld)
{
    // These three run even when the tip then stays up because it is held or pinned.
    ClearCache();
    FWatch->stop();
    FShowTimer->stop();
    if (!isVisible() || (Held() && !evenHeld) || AlwaysOn())
        return;
    // A snooze begins only if a tip was really taken down.
    if (snoozeMs > 0)
        FSnoozeUntil = Now() + snoozeMs;
    FLastHideTime = Now();
    hide();
    // Must come before FFocused is cleared, because it gives the activation back only when that
    // flag is set.
    ReactivateCaller();
    FFocused = false;
    // Nothing of the last preview stays around.
    FContent = std::make_unique<TRichDoc>();
    reader2->document()->clear();
}

void Ttips2::ReactivateCaller()
{
    // A focused tip had the activation: it goes back to the caller's window.
    if (FFocused && FControl && FControl->window() != this)
        FControl->window()->activateWindow();
}

void Ttips2::ActivateWindow()
{
    if (!isVisible())
        return;
    // Set before ApplyBackground and BottomLblsUpdate, which choose the gradient and the bottom
    // line by it.
    FFocused = true;
    FMouseOnceIn = false;
    ApplyBackground();
    BottomLblsUpdate();
    activateWindow();
    raise();
    FWatch->start();
}

void Ttips2::SetCacheTID(qint64 value)
{
    FCacheTID = value;
    FCacheTimer->start(kCacheMs);
}

// The callback runs on each call, also when no id was cached, so its receiver must bear repeated
// calls.
void Ttips2::ClearCache()
{
    FCacheTimer->stop();
    FCacheTID = -1;
    if (OnCacheCleared)
        OnCacheCleared();
}

bool Ttips2::MouseStillThere() const
{
    if (!FControl)
        return false;
    const QPoint p = QCursor::pos();
    // Sideways drift is allowed more room, 24 pixels against 10, as the pointer follows a line of
    // text.
    if (std::abs(p.y() - FInitCursorPos.y()) > 10 || std::abs(p.x() - FInitCursorPos.x()) > 24)
        return false;
    const QRect control(FControl->mapToGlobal(QPoint(0, 0)), FControl->size());
    if (!control.contains(p))
        return false;
    // A passive tip that the pointer enters counts as left, and goes unless Shift or the right
    // button is held.
    return !(isVisible() && frameGeometry().contains(p));
}

void Ttips2::WatchMouse()
{
    if (!isVisible()) {
        FWatch->stop();
        return;
    }
    // A pressed left button may be dragging, sizing or selecting, so this tick decides nothing.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) || Held() || AlwaysOn())
        return;
    if (FPopup && FPopup->isVisible())
        return;
    const QPoint p = QCursor::pos();
    if (FFocused) {
        if (frameGeometry().contains(p)) {
            FMouseOnceIn = true;
            return;
        }
        // A focused tip closes only after the pointer has been inside once and is then more than
        // 20 pixels away, so brushing past the edge does not lose it.
        if (FMouseOnceIn && !frameGeometry().adjusted(-20, -20, 20, 20).contains(p)) {
            FFocused = false;
            HideMe(0);
        }
        return;
    }
    if (!MouseStillThere())
        HideMe(0);
}

// The filter sits on the application as well as on the viewport and the labels, so an event for
// those comes through twice unless the first pass returns true. Branches that let an event go on
// must bear being run again.
bool Ttips2::eventFilter(QObject* watched, QEvent* event)
{
    // A context menu opens elsewhere: the right button that opened it holds
    // the tip, which would stay behind the menu with nothing to do with it.
    if (event->type() == QEvent::ContextMenu && isVisible()) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() != this)
            Hide(0, true);
    }
    if (event->type() == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape hides directly instead of through Hide, which would refuse for a held or pinned
        // tip. The activation goes back first, while FFocused still says that the tip had it.
        ReactivateCaller();
        FFocused = false;
        FShowTimer->stop();
        ClearCache();
        hide();
        FWatch->stop();
        return true;
    }
    if ((watched == lblBottom || watched == lblBottomDrag) && event->type() == QEvent::MouseButtonPress) {
        // A shadow would stay behind at the old place.
        DestroyShadow();
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return true;
    }
    if (watched == reader2->viewport()) {
        if (event->type() == QEvent::Wheel &&
            (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
            const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (dy != 0)
                Zoom(dy > 0);
            // Eaten even when there is no vertical movement, so that the text browser's own
            // Ctrl+wheel zoom does not run as well.
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && FFocused) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // The window has no system frame to grab, so a press near its border is turned into a
            // system resize here.
            const Qt::Edges edges = EdgesAt(mapFromGlobal(me->globalPosition().toPoint()));
            if (edges && me->button() == Qt::LeftButton && windowHandle()) {
                windowHandle()->startSystemResize(edges);
                return true;
            }
        }
        if (event->type() == QEvent::MouseMove && !FFocused && Held())
            ActivateWindow();
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && OnLinkClick && !reader2->anchorAt(me->position().toPoint()).isEmpty()) {
                // The position is in the viewport, and the scroll offsets turn it into one in the
                // document: a release at 40, 30 with the vertical bar at 500 is reported as 40,
                // 530.
                const QPointF docPos = me->position() + QPointF(reader2->horizontalScrollBar()->value(),
                                                                reader2->verticalScrollBar()->value());
                OnLinkClick(reader2, docPos);
                return true;
            }
        }
    }
    if (watched == this && event->type() == QEvent::WindowDeactivate && FFocused) {
        // Cleared first, so that HideMe does not bring the caller's window forward after the user
        // has gone to another one.
        FFocused = false;
        HideMe(0);
    }
    return QFrame::eventFilter(watched, event);
}

// Takes window coordinates and answers the edges within 10 pixels on the inside. In a window 450
// by 300, the point 445, 5 gives right and top, which sizes by the corner.
Qt::Edges Ttips2::EdgesAt(QPoint p) const
{
    Qt::Edges e;
    if (p.x() >= 0 && p.x() < 10)
        e |= Qt::LeftEdge;
    if (p.x() < width() && p.x() >= width() - 10)
        e |= Qt::RightEdge;
    if (p.y() >= 0 && p.y() < 10)
        e |= Qt::TopEdge;
    if (p.y() < height() && p.y() >= height() - 10)
        e |= Qt::BottomEdge;
    return e;
}

void Ttips2::BottomLblsUpdate()
{
    lblBottom->setVisible(!FFocused);
    lblBottomDrag->setVisible(FFocused);
    if (FFocused && WhiteOrNone(FReaderColor)) {
        QPalette pal = lblBottomDrag->palette();
        pal.setColor(QPalette::Window, ToQColor(GlobalUtils::SetLuma(clActiveCaption, 215)));
        pal.setColor(QPalette::WindowText, ToQColor(GlobalUtils::SetLuma(clActiveCaption, 90)));
        lblBottomDrag->setPalette(pal);
    }
}

void Ttips2::SetBottomLabelAndColors()
{
    const QColor reader = ToQColor(FReaderColor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, reader);
    setPalette(pal);
    pal = reader2->palette();
    pal.setColor(QPalette::Base, reader);
    reader2->setPalette(pal);

    lblBottomDrag->setVisible(FFocused);
    lblBottom->setVisible(!FFocused);
    pal = lblBottomDrag->palette();
    pal.setColor(QPalette::Window, ToQColor(GlobalUtils::SetLuma(clActiveCaption, 215)));
    pal.setColor(QPalette::WindowText, ToQColor(GlobalUtils::SetLuma(clActiveCaption, 90)));
    lblBottomDrag->setPalette(pal);
    // A tip without a colour of its own gets a bottom line in the tool-bar shade, so that it
    // stands out from the white text area.
    const TColor back = WhiteOrNone(FReaderColor) ? GlobalUtils::SetLuma(ToolBarGradientBase(), 215) : FReaderColor;
    pal = lblBottom->palette();
    pal.setColor(QPalette::Window, ToQColor(back));
    // The text keeps the hue of the line and differs in lightness only: 150 on a dark line, 30 on
    // a light one.
    pal.setColor(QPalette::WindowText, ToQColor(GlobalUtils::SetLuma(back, IsDarkColor(back) ? 150 : 30)));
    lblBottom->setPalette(pal);
    ApplyBackground();
}

// Null means that the plain colour is to be used. Otherwise the pointer leads into FBitmapCache
// and should be used before the cache changes; ApplyBackground copies it into a brush at once.
const QPixmap* Ttips2::GetBmp(int w, int h, TColor c)
{
    if (!_confBool(u"popup.darken"_s, QString(), false) || w <= 0 || h <= 0)
        return nullptr;
    const QString key = TipBitmapKey(w, h, FFocused, c);
    auto it = FBitmapCache.find(key);
    if (it == FBitmapCache.end()) {
        const TTipGradient g = TipGradientColors(c, FFocused, clActiveCaption, ToolBarGradientBase());
        QPixmap bmp(w, h);
        QPainter p(&bmp);
        QLinearGradient fill(0, 0, w, 0);
        fill.setColorAt(0, ToQColor(g.first));
        fill.setColorAt(1, ToQColor(g.second));
        p.fillRect(bmp.rect(), fill);
        // Painting has to end before the pixmap is copied into the cache.
        p.end();
        it = FBitmapCache.insert(key, bmp);
    }
    return &*it;
}

void Ttips2::ApplyBackground()
{
    // The gradient, or the plain colour when there is none. A hidden tip
    // has no size yet worth a bitmap: it gets its own when it shows.
    QPalette pal = reader2->palette();
    const QSize size = reader2->viewport()->size();
    if (const QPixmap* bmp = isVisible() ? GetBmp(size.width(), size.height(), FReaderColor) : nullptr) {
        // The colour stays what readers of the brush's colour (light or
        // dark text) ask for.
        QBrush brush(*bmp);
        brush.setColor(ToQColor(FReaderColor));
        pal.setBrush(QPalette::Base, brush);
    } else
        pal.setColor(QPalette::Base, ToQColor(FReaderColor));
    reader2->setPalette(pal);
}

void Ttips2::ShowShadow()
{
    DestroyShadow();
    if (AlwaysOn() || !isVisible())
        return;
    FShadow = TQvDropShadow::Make(this, QRect(mapToGlobal(contentsRect().topLeft()), contentsRect().size()), 8, 75);
}

void Ttips2::DestroyShadow() { FShadow.reset(); }

bool Ttips2::event(QEvent* e)
{
    // The desktop's colours or theme changed: the gradients of old colours
    // go, and the window takes the tool-bar colour again.
    if (e->type() == QEvent::ThemeChange || e->type() == QEvent::ApplicationPaletteChange) {
        // The cache key holds neither the tool-bar nor the caption colour, so old bitmaps would
        // still be found after a change of theme.
        FBitmapCache.clear();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(ToolBarGradientBase()));
        setPalette(pal);
    }
    return QFrame::event(e);
}

void Ttips2::hideEvent(QHideEvent* e)
{
    // Done here so that the direct hide() calls in DisplayMe and for Escape drop the shadow too.
    DestroyShadow();
    QFrame::hideEvent(e);
}

// A pinned tip reads all four values back, but an ordinary one uses the width as its preferred
// width, so sizing one focused tip also changes how wide later tips may be.
void Ttips2::SaveAlwaysOnRect()
{
    const QRect r = geometry();
    WriteConf(u"tips2.left"_s, r.left());
    WriteConf(u"tips2.top"_s, r.top());
    WriteConf(u"tips2.width"_s, r.width());
    WriteConf(u"tips2.height"_s, r.height());
}

void Ttips2::moveEvent(QMoveEvent* e)
{
    QFrame::moveEvent(e);
    // A shadow would stay where the tip was: a move by the bottom line has
    // dropped it already; one that comes with sizing by an edge takes it
    // along.
    if (!FPlacing && FShadow) {
        // The old shadow's size and opacity are read before it is destroyed, so the new one looks
        // the same.
        const int size = FShadow->ShadowSize(), opacity = FShadow->Opacity();
        DestroyShadow();
        FShadow = TQvDropShadow::Make(this, frameGeometry(), size, opacity);
    }
    // Moved or sized by the reader (not by a show): the place is kept.
    if (isVisible() && !FPlacing && FFocused) {
        SaveAlwaysOnRect();
        FMouseOnceIn = false;
    }
}

void Ttips2::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    if (isVisible()) {
        // A gradient bitmap fits one exact viewport size, so each new size needs its own.
        ApplyBackground();
        // The tip the reader works in: a lighter shadow around the window.
        if (FFocused && !FPlacing && !AlwaysOn()) {
            DestroyShadow();
            FShadow = TQvDropShadow::Make(this, frameGeometry(), 6, 40);
        }
    }
    if (isVisible() && !FPlacing && FFocused) {
        SaveAlwaysOnRect();
        FMouseOnceIn = false;
    }
}

void Ttips2::ApplyZoom()
{
    // The text scale relative to the screen's own resolution.
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const qreal factor = qreal(FPpi) / dpi;
    QFont f = reader2->document()->defaultFont();
    // FZoomApplied keeps the unscaled size, so repeated zooming starts from it and does not
    // compound. A font sized in pixels has no point size, and 9 is used.
    if (FZoomApplied <= 0)
        FZoomApplied = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
    // A base of 9 points with FPpi at 144 on a 96 DPI screen gives 13.5; the result never falls
    // below one point.
    f.setPointSizeF(std::max(1.0, FZoomApplied * factor));
    reader2->document()->setDefaultFont(f);
}

void Ttips2::Zoom(bool up)
{
    // No tip may have been displayed yet, in which case zooming starts from the screen's own DPI.
    if (FPpi <= 0)
        FPpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    FPpi = TipZoomStep(FPpi, up);
    ApplyZoom();
    // Saved because DisplayMe reads it again for each tip it takes; otherwise the zoom would last
    // for this one only.
    WriteConf(u"tips.ppi"_s, FPpi);
}

void Ttips2::CopySelection()
{
    // The pause lasts as long as the object lives, so it must be a named local that outlasts the
    // copy.
    const TClipboardMonitorPause pause;
    reader2->copy();
}

void Ttips2::CopyContent()
{
    // Everything, leaving the reader's selection and place as they were.
    const TClipboardMonitorPause pause;
    const QTextCursor kept = reader2->textCursor();
    const int scroll = reader2->verticalScrollBar()->value();
    reader2->setUpdatesEnabled(false);
    reader2->selectAll();
    reader2->copy();
    // Putting the cursor back can scroll the view, so the scroll position is restored after it.
    // Updates are off meanwhile, so the selection does not flash.
    reader2->setTextCursor(kept);
    reader2->verticalScrollBar()->setValue(scroll);
    reader2->setUpdatesEnabled(true);
}

void Ttips2::BuildPopup()
{
    // The menu is built once, on first use; what depends on the moment is set below at each
    // opening.
    if (!FPopup) {
        FPopup = new QMenu(this);
        FPopup->setObjectName(u"popup"_s);
        QAction* a = FPopup->addAction(u"Select all"_s, this, [this] { reader2->selectAll(); });
        a->setObjectName(u"actSelectAll"_s);
        a->setShortcut(QKeySequence(u"Ctrl+A"_s));
        a = FPopup->addAction(u"Copy selection"_s, this, [this] { CopySelection(); });
        a->setObjectName(u"actCopySelection"_s);
        a->setShortcut(QKeySequence(u"Ctrl+C"_s));
        a = FPopup->addAction(u"Copy all content"_s, this, [this] { CopyContent(); });
        a->setObjectName(u"actCopyContent"_s);
        a->setShortcut(QKeySequence(u"Ctrl+Alt+C"_s));
        mnuPasteAll = FPopup->addMenu(u"Paste All to User Editor"_s);
        mnuPasteAll->setObjectName(u"mnuPasteAllToUserEditor"_s);
        // Filling waits until the submenu opens, because it overwrites the clipboard with the
        // whole text.
        connect(mnuPasteAll, &QMenu::aboutToShow, this, [this] { PreparePasteAll(); });
        FPopup->addSeparator();
        FPopup->addAction(u"Increase font size (Ctrl+Mouse wheel up)"_s, this, [this] { Zoom(true); })
            ->setObjectName(u"actZoomin"_s);
        FPopup->addAction(u"Zoom out (Ctrl+Mouse wheel down)"_s, this, [this] { Zoom(false); })
            ->setObjectName(u"actZoomout"_s);
        FPopup->addSeparator();
        mnuAlwaysOn = FPopup->addAction(u"Always On"_s);
        mnuAlwaysOn->setObjectName(u"mnuAlwaysOn"_s);
        mnuAlwaysOn->setCheckable(true);
        connect(mnuAlwaysOn, &QAction::triggered, this, [this](bool on) {
            SetAlwaysOn(on);
            // The next pinned display then opens where the tip stands now.
            if (on)
                SaveAlwaysOnRect();
        });
    }
    for (QAction* a : FPopup->actions())
        if (a->objectName() == u"actCopySelection"_s)
            a->setEnabled(reader2->textCursor().hasSelection());
    // setChecked() does not emit triggered(), so showing the state does not write the setting
    // again.
    mnuAlwaysOn->setChecked(AlwaysOn());
    // A placeholder keeps the submenu's arrow while it is not yet filled.
    mnuPasteAll->clear();
    mnuPasteAll->addAction(QString())->setEnabled(false);
    mnuPasteAll->menuAction()->setEnabled(HasUserEditor && HasUserEditor());
}

void Ttips2::PreparePasteAll()
{
    {
        // The block ends the pause before the submenu is filled.
        const TClipboardMonitorPause pause;
        reader2->setUpdatesEnabled(false);
        const int scroll = reader2->verticalScrollBar()->value();
        reader2->selectAll();
        reader2->copy();
        QTextCursor c = reader2->textCursor();
        // Unlike CopyContent, this drops the user's selection and keeps only the scroll position.
        c.clearSelection();
        reader2->setTextCursor(c);
        reader2->verticalScrollBar()->setValue(scroll);
        reader2->setUpdatesEnabled(true);
    }
    // Removes the placeholder as well, so without a callback the submenu stays empty.
    mnuPasteAll->clear();
    if (PopulatePasteToUserEditor)
        PopulatePasteToUserEditor(mnuPasteAll);
}
