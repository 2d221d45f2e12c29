#include "qvSplash.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"
#include "qvLang.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRadialGradient>
#include <QScopedValueRollback>
#include <QScreen>
#include <QThread>

using namespace Qt::StringLiterals;

TfrmStartup* frmStartup = nullptr;
TfrmShutdown* frmShutdown = nullptr;

namespace {

// The picture; the window is this plus a frame of one pixel on each side.
constexpr int kPictureWidth = 440;
constexpr int kPictureHeight = 260;
constexpr int kMargin = 20;
constexpr int kGaugeHeight = 6;
constexpr int kBrandIconSize = 32;

const QColor kLightText(196, 226, 244);

// A label that shows its whole text when it fits and ends it with "..." when
// it does not (a long module title in a status line), rather than cutting it
// off at the edge; text() stays the whole text.
class TSplashLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect r = contentsRect();
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// A thin gauge drawn the same under every style: a dark track, a light bar.
class TSplashGauge : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 48, 82));
        const int span = maximum() - minimum();
        const int done = span > 0 ? (value() - minimum()) * width() / span : 0;
        p.fillRect(QRect(0, 0, std::clamp(done, 0, width()), height()), kLightText);
    }
};

// The open book drawn on the picture, in the box r.
void DrawBook(QPainter& p, const QRectF& r)
{
    const qreal cx = r.center().x();
    QPainterPath left;
    left.moveTo(cx, r.top() + 6);
    left.cubicTo(cx - r.width() * 0.18, r.top(), r.left() + r.width() * 0.12, r.top(), r.left(), r.top() + 5);
    left.lineTo(r.left(), r.bottom() - 5);
    left.cubicTo(r.left() + r.width() * 0.12, r.bottom() - 10, cx - r.width() * 0.18, r.bottom() - 10, cx, r.bottom());
    left.closeSubpath();
    QTransform mirror;
    mirror.translate(2 * cx, 0);
    mirror.scale(-1, 1);
    const QPainterPath right = mirror.map(left);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(left.translated(-2, 0));
    p.drawPath(right.translated(2, 0));
    // Lines of text on the pages.
    p.setPen(QPen(QColor(0, 108, 168, 150), 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 4; ++i) {
        const qreal y = r.top() + 6 + i * (r.height() - 16) / 5.0;
        p.drawLine(QPointF(r.left() + 6, y), QPointF(cx - 8, y + 1.5));
        p.drawLine(QPointF(cx + 8, y + 1.5), QPointF(r.right() - 6, y));
    }
}

QPixmap SplashPicture()
{
    QPixmap picture(kPictureWidth, kPictureHeight);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, kPictureHeight);
    ground.setColorAt(0, QColor::fromRgb(kSplashColor));
    ground.setColorAt(1, QColor(0, 62, 104));
    p.fillRect(picture.rect(), ground);
    QRadialGradient glow(QPointF(kPictureWidth * 0.85, 0), kPictureWidth * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 56));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(picture.rect(), glow);

    DrawBook(p, QRectF(kMargin + 2, 30, 68, 48));
    QFont name = QApplication::font();
    name.setPixelSize(38);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    const int textLeft = kMargin + 90;
    p.drawText(QRect(textLeft, 20, kPictureWidth - textLeft - kMargin, 48), Qt::AlignLeft | Qt::AlignVCenter,
               u"Quorvel"_s);
    QFont line = QApplication::font();
    line.setPixelSize(15);
    p.setFont(line);
    p.setPen(kLightText);
    p.drawText(QRect(textLeft + 2, 66, kPictureWidth - textLeft - kMargin, 22), Qt::AlignLeft | Qt::AlignVCenter,
               u"Bible study"_s);
    p.setPen(QColor(255, 255, 255, 64));
    p.drawLine(kMargin, 104, kPictureWidth - kMargin, 104);
    return picture;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QColor& color, bool elide = false)
{
    QLabel* l = elide ? new TSplashLabel(parent) : new QLabel(parent);
    l->setObjectName(name);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// One line of label text, with room for its descenders.
int LineHeight(const QWidget* w) { return w->fontMetrics().height() + 2; }

}  // namespace

// ---- Both splashes ----

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    // Shown over whatever the reader does; never takes the focus or input.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Up while the main window closes: the program still ends with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(kPictureWidth + 2, kPictureHeight + 2);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(kSplashColor));
    setPalette(pal);
    setAutoFillBackground(true);

    img = new QLabel(this);
    img->setObjectName(u"img"_s);
    img->setPixmap(SplashPicture());
    img->setGeometry(1, 1, kPictureWidth, kPictureHeight);

    // From the bottom up: version and web address, gauge, status line.
    const int inner = kPictureWidth - 2 * kMargin;
    const int lh = LineHeight(this);
    const int bottomRow = 1 + kPictureHeight - kMargin + 4 - lh;
    lblVersion = MakeLabel(this, u"lblVersion"_s, kLightText, true);
    lblVersion->setGeometry(1 + kMargin, bottomRow, inner * 3 / 5, lh);
    qvlabel = MakeLabel(this, u"qvlabel"_s, kLightText);
    qvlabel->setText(u"www.quorvel.org"_s);
    qvlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qvlabel->setGeometry(1 + kMargin + inner * 3 / 5, bottomRow, inner - inner * 3 / 5, lh);
    lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    prBar = new TSplashGauge(this);
    prBar->setObjectName(u"prBar"_s);
    prBar->setRange(0, 100);
    prBar->setValue(0);
    prBar->setTextVisible(false);
    prBar->setGeometry(1 + kMargin, bottomRow - 8 - kGaugeHeight, inner, kGaugeHeight);

    lblStatus = MakeLabel(this, u"lblStatus"_s, Qt::white, true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblStatus->setGeometry(1 + kMargin, prBar->y() - 6 - lh, inner, lh);
}

void TSplashForm::Splash()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    PaintNow(this);
}

void TSplashForm::AddProgress(int n)
{
    SetProgress(prBar->value() + n);
}

void TSplashForm::SetProgress(int value)
{
    prBar->setValue(std::clamp(value, prBar->minimum(), prBar->maximum()));
    PaintNow(prBar);
}

int TSplashForm::Progress() const { return prBar->value(); }

void TSplashForm::PaintNow(QWidget* what)
{
    if (!isVisible())
        return;
    // Synchronous when the window is exposed; nothing yet when it is not.
    what->repaint();
    // The expose of a window just mapped, and the flush of what was painted,
    // come through here. A queued status call let through may paint in turn;
    // it does not open another round.
    static bool passing = false;
    if (passing)
        return;
    const QScopedValueRollback<bool> guard(passing, true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- Start-up splash ----

TfrmStartup::TfrmStartup(const TSplashBranding& branding, QWidget* parent) : TSplashForm(parent)
{
    setObjectName(u"frmStartup"_s);
    lblStatus->setText(u"Initializing. Please wait..."_s);

    const int lh = LineHeight(this);
    imgBrand = new QLabel(this);
    imgBrand->setObjectName(u"imgBrand"_s);
    imgBrand->setGeometry(1 + kMargin, 1 + 120, kBrandIconSize, kBrandIconSize);
    if (!branding.icon.isNull())
        imgBrand->setPixmap(branding.icon.scaled(kBrandIconSize, kBrandIconSize, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation));
    const int brandLeft = imgBrand->geometry().right() + 1 + 5;
    const int brandWidth = kPictureWidth - kMargin - brandLeft;
    lblBrand1 = MakeLabel(this, u"lblBrand1"_s, Qt::white, true);
    lblBrand1->setGeometry(brandLeft, imgBrand->y(), brandWidth, lh);
    lblBrand2 = MakeLabel(this, u"lblBrand2"_s, kLightText, true);
    lblBrand2->setGeometry(brandLeft, imgBrand->y() + lh, brandWidth, lh);
    lblBrand1->setText(branding.line1);
    lblBrand2->setText(branding.line2);
    const bool branded = !branding.line1.isEmpty();
    imgBrand->setVisible(branded);
    lblBrand1->setVisible(branded);
    lblBrand2->setVisible(branded);

    polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

void TfrmStartup::WMLongOperation(int wParam, const QString& text)
{
    lblStatus->setText(wParam == 1 ? text : QString());
    PaintNow(lblStatus);
}

void TfrmStartup::showEvent(QShowEvent* e)
{
    lblVersion->setText(_rcw(u"rc_version"_s) + u' ' + g_QV_FileInfo + g_QV_SNEAKPEEKstr);
    TSplashForm::showEvent(e);
}

// ---- Shut-down splash ----

TfrmShutdown::TfrmShutdown(QWidget* parent) : TSplashForm(parent)
{
    setObjectName(u"frmShutdown"_s);
    lblStatus->setText(u"Quorvel is Shutting down... Please wait"_s);
    prBar->setValue(80);
}

void TfrmShutdown::showEvent(QShowEvent* e)
{
    lblVersion->clear();
    TSplashForm::showEvent(e);
}

// ---- From the loaders ----

void StartupSplashProgress(int n)
{
    if (frmStartup)
        frmStartup->AddProgress(n);
}

void StartupSplashLongOperation(int wParam, const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        if (frmStartup)
            frmStartup->WMLongOperation(wParam, text);
        return;
    }
    // The splash may go while the call waits: it is looked up where it
    // lives, and the text travels as a copy of its own.
    QMetaObject::invokeMethod(
        app,
        [wParam, copy = QString(text)] {
            if (frmStartup)
                frmStartup->WMLongOperation(wParam, copy);
        },
        Qt::QueuedConnection);
}
