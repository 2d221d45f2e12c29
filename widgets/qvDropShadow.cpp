/*
 * Paints a blurred black rectangle into a translucent window of its own behind a popup. Make does
 * the checks, shows the window and then raises the target above it; the caller owns the result.
 * The constructor draws and blurs the shape once into FImage, and paintEvent just copies that
 * image.
 */
#include "qvDropShadow.h"

#include "qvFastBlur.h"

#include <QGuiApplication>
#include <QPainter>

#include <X11/Xlib.h>

std::function<bool()> TQvDropShadow::CompositorOverride;

QRect DropShadowGeometry(const QRect& target, int size)
{
    // For size 8, a target at (100, 100) of 200 x 50 gives (96, 96) and 216 x 66: the window
    // reaches 4 pixels past the target at the left and top, 12 at the right and bottom.
    return target.translated(size / 2, size / 2).adjusted(-size, -size, size, size);
}

bool TQvDropShadow::CompositorPresent()
{
    if (CompositorOverride)
        return CompositorOverride();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = native ? native->display() : nullptr;
    if (!display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    // Only an existing atom can name an owned selection.
    const Atom atom = XInternAtom(display, name.constData(), True);
    return atom != None && XGetSelectionOwner(display, atom) != None;
}

std::unique_ptr<TQvDropShadow> TQvDropShadow::Make(QWidget* target, const QRect& around, int size, int opacity)
{
    if (!target || size <= 0 || around.isEmpty() || !CompositorPresent())
        return nullptr;
    std::unique_ptr<TQvDropShadow> shadow(new TQvDropShadow(around, size, opacity));
    shadow->show();
    // Under the target, which went up when it showed.
    target->raise();
    return shadow;
}

TQvDropShadow::TQvDropShadow(const QRect& around, int size, int opacity)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      FAround(around), FSize(size), FOpacity(std::clamp(opacity, 0, 255))
{
    setObjectName(QStringLiteral("dropShadow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    const QRect geometry = DropShadowGeometry(around, size);
    setGeometry(geometry);
    // The shape once: the target's rectangle, blurred over half the size
    // twice (reaching size pixels out, the window's margin).
    FImage = QImage(geometry.size(), QImage::Format_ARGB32);
    FImage.fill(Qt::transparent);
    {
        // The painter must end before FastBlur, which writes to the pixels directly.
        QPainter p(&FImage);
        p.fillRect(QRect(QPoint(size, size), around.size()), QColor(0, 0, 0, FOpacity));
    }
    // Transparent pixels are black too, so averaging the channels changes just the alpha. Size 8
    // gives radius 4, twice: a reach of 8.
    FastBlur(FImage, std::max(1, size / 2), 2);
}

TQvDropShadow::~TQvDropShadow() = default;

void TQvDropShadow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode stores the image's alpha in the window in place of blending it over earlier
    // pixels.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FImage);
}
