/*
 * Flashes a frame around a control, suspends and resumes its painting, converts sizes by DPI,
 * widens drop-down lists and blends image blocks. The scaling functions all take their DPI from
 * GetDPIForHandle. Two things outlast a call, the cached primary DPI and the table of lock counts;
 * neither has a mutex, so calls must stay on one thread. A blink frame manages its own life and
 * needs no handle kept by the caller.
 */
#include "qvFrameUtils.h"

#include "qvGlobals.h"
#include "qvQtColors.h"
#include "qvTextMetrics.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The frame of BlinkWindow: a child laid over the control that lets the
// mouse through and paints only its one-pixel border.
class TBlinkFrame : public QWidget {
public:
    static constexpr int kRounds = 6;
    static constexpr int kPauseMs = 80;

    explicit TBlinkFrame(QWidget* control) : QWidget(control), FControl(control)
    {
        setObjectName(QStringLiteral("qvBlinkFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        const TColor face = FromQColor(control->palette().color(QPalette::Button));
        FPlain = ToQColor(face);
        FBright = ToQColor(Utils::SetLuma(face, 130));
        FTimer.setInterval(kPauseMs);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Round(); });
        // Called directly so that the frame appears at once and not only after the first interval.
        Round();
        FTimer.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(FHighlight ? FBright : FPlain, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it
        // is made one pixel smaller to keep them inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    // One round: highlighted, then plain, and so on; after the pause of the
    // last round the frame goes.
    void Round()
    {
        // The rounds 0 to 5 start 80 ms apart, with 0, 2 and 4 highlighted. The seventh call,
        // about 480 ms after the first, finds the count at 6 and ends the frame.
        if (FRound == kRounds) {
            FTimer.stop();
            // The call comes from the frame's own timer, so deleting at once would destroy the
            // timer while it is still sending its signal.
            deleteLater();
            return;
        }
        FHighlight = FRound % 2 == 0;
        if (FHighlight) {
            // The control may have been resized since the last round.
            setGeometry(FControl->rect());
            raise();
            show();
        }
        update();
        ++FRound;
    }

    // The control is also the parent, which deletes the frame with itself, so this pointer stays
    // valid as long as the frame exists.
    QWidget* FControl;
    QTimer FTimer{this};
    QColor FPlain, FBright;
    int FRound = 0;
    bool FHighlight = true;
};

int ScreenDpi(const QScreen* screen)
{
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

int g_PrimaryDpi = 0;  // the cached DPI of the primary screen (mode 1)

struct TLockEntry {
    int count = 0;
    QMetaObject::Connection destroyed;
};

QHash<QWidget*, TLockEntry>& LockedControlsList()
{
    static QHash<QWidget*, TLockEntry> list;
    return list;
}

}  // namespace

namespace Utils {

void BlinkWindow(QWidget* control)
{
    if (control)
        new TBlinkFrame(control);
}

int GetDPIForHandle(const QWidget* window)
{
    if (g_highDPIver == 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    if (g_highDPIver == 1) {
        // ScreenDpi also answers 96 when there is no screen, so a cached 96 is read again and an
        // early call cannot fix it for good.
        if (g_PrimaryDpi == 0 || g_PrimaryDpi == 96)
            g_PrimaryDpi = ScreenDpi(QGuiApplication::primaryScreen());
        return g_PrimaryDpi;
    }
    if (!window)
        return 96;
    // A widget knows its screen from its window, or else the primary one.
    return ScreenDpi(window->screen());
}

bool Is96DPIForHandle(const QWidget* window)
{
    return GetDPIForHandle(window) == 96;
}

double GetDPIMultiplierForHandle(const QWidget* window)
{
    return GetDPIForHandle(window) / 96.0;
}

double GetDPIReverseMultiplierForHandle(const QWidget* window)
{
    return 96.0 / GetDPIForHandle(window);
}

// At 120 DPI the multiplier is 1.25: 10 gives 12.5 and becomes 12, while 14 gives 17.5 and becomes
// 18.
int ApplyMultiplierForHandle(const QWidget* window, int value)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return int(std::nearbyint(value * GetDPIMultiplierForHandle(window)));
}

int ApplyReverseMultiplierForHandle(const QWidget* window, int value)
{
    return int(std::nearbyint(value * GetDPIReverseMultiplierForHandle(window)));
}

void LockControl(QWidget* control, bool lock)
{
    if (!control)
        return;
    auto& list = LockedControlsList();
    auto it = list.find(control);
    if (lock) {
        if (it == list.end()) {
            control->setUpdatesEnabled(false);
            it = list.insert(control, {});
            // Without this, a later widget at the same address would inherit the old count. The
            // pointer serves only as a key in the handler, because the widget is already being
            // destroyed.
            it->destroyed = QObject::connect(control, &QObject::destroyed, [control] {
                LockedControlsList().remove(control);
            });
        }
        ++it->count;
        return;
    }
    if (it == list.end())
        return;
    // After two locks the first unlock leaves a count of 1 and the control stays frozen.
    if (--it->count > 0)
        return;
    // The entry and its connection go together, so repeated locking does not pile up connections
    // on the control.
    QObject::disconnect(it->destroyed);
    list.erase(it);
    // Enabling updates repaints the control, and its children with it.
    control->setUpdatesEnabled(true);
}

void CalcDropDownWidth(QComboBox* combo)
{
    if (!combo || !combo->view())
        return;
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, GlobalUtils::GetTextWidthW(combo, combo->font(), combo->itemText(i), 1.0));
    QStyle* style = combo->style();
    const int width = widest + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, combo);
    if (width > combo->width())
        combo->view()->setMinimumWidth(width);
}

void VTAlphaBlend(QPainter& dest, const QImage& source, const QRect& rect, const QPoint& sourcePoint,
                  int alphaFormat, int alpha, int alphaBias)
{
    if (rect.isEmpty() || source.isNull())
        return;
    QImage block = source.copy(QRect(sourcePoint, rect.size()));
    // A format without an alpha channel makes each pixel opaque, which leaves the constant opacity
    // as the only blending.
    if (alphaFormat != 1 && block.hasAlphaChannel())
        block = block.convertToFormat(QImage::Format_RGB32);
    dest.save();
    dest.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The sum is limited before it is scaled: 200 + 100 counts as 255 and gives full opacity.
    dest.setOpacity(std::clamp(alpha + alphaBias, 0, 255) / 255.0);
    dest.drawImage(rect.topLeft(), block);
    dest.restore();
}

}  // namespace Utils
