#include "qvTextMetrics.h"

#include "qvExceptions.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// a * b / c rounded half away from zero, as the sizes designed at 96 DPI
// have always been scaled.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    return int(std::llround(double(a) * b / c));
}

int ScreenDpi()
{
    if (!HaveGuiApp())
        return 96;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchY()) : 96;
}

QFont FontOf(const QString& name, int size)
{
    QFont f(name);
    if (size > 0)
        f.setPointSize(size);
    return f;
}

// The 200 characters with codes 21 to 220: a text as wide as an average
// line of the font, for a measure that was given none.
QString SampleText()
{
    QString s;
    for (char16_t c = 21; c <= 220; ++c)
        s += QChar(c);
    return s;
}

void RequireMemoryDevice()
{
    if (!HaveGuiApp())
        throw EQvException(u"Failed to create compatible DC"_s);
}

}  // namespace

namespace GlobalUtils {

QSize WideCanvasTextWHU(const QPainter& canvas, const QString& text)
{
    if (!canvas.isActive())
        return QSize(0, 0);
    const QFontMetrics fm = canvas.fontMetrics();
    return QSize(fm.horizontalAdvance(text), fm.height());
}

int TextWidthU(const QFontMetrics& dc, const QString& text) { return text.isEmpty() ? 0 : dc.horizontalAdvance(text); }

int TextHeightU(const QFontMetrics& dc, const QString& text) { return text.isEmpty() ? 0 : dc.height(); }

int GetTextWidthW(QWidget* control, const QFont& font, const QString& text, double scale)
{
    Q_UNUSED(control);
    if (text.isEmpty() || !HaveGuiApp())
        return 0;
    QFont f(font);
    if (f.pointSizeF() > 0)
        f.setPointSize(qRound(f.pointSizeF() * scale));
    else if (f.pixelSize() > 0)
        f.setPixelSize(qRound(f.pixelSize() * scale));
    return QFontMetrics(f).horizontalAdvance(text) + 20;
}

int GetTextWidthW(QWidget* control, const QString& fontName, int fontSize, const QString& text)
{
    Q_UNUSED(control);
    if (!HaveGuiApp())
        return 0;
    return QFontMetrics(FontOf(fontName, fontSize)).horizontalAdvance(text.isEmpty() ? SampleText() : text);
}

int GetTextWidthW(const QString& fontName, int fontSize, const QString& text)
{
    RequireMemoryDevice();
    return text.isEmpty() ? 0 : QFontMetrics(FontOf(fontName, fontSize)).horizontalAdvance(text);
}

int GetTextHeightW(QWidget* control, const QFont& font, const QString& text)
{
    if (text.isEmpty() || !HaveGuiApp())
        return 0;
    // On a widget the metrics take the logical DPI of the widget's screen.
    return control ? QFontMetrics(font, control).height() : QFontMetrics(font).height();
}

int GetTextHeightW(QWidget* control, const QString& fontName, int fontSize, const QString& text)
{
    Q_UNUSED(control);
    Q_UNUSED(text);
    if (!HaveGuiApp())
        return 0;
    // A line is as high as its font whatever it holds, so an empty text
    // measures as the sample "Wq" would.
    return QFontMetrics(FontOf(fontName, fontSize)).height();
}

int GetTextHeightW(const QString& fontName, int fontSize, const QString& text)
{
    RequireMemoryDevice();
    return text.isEmpty() ? 0 : QFontMetrics(FontOf(fontName, fontSize)).height();
}

void CalcAndSetNumOfColumns(QListWidget* list)
{
    if (!list || list->count() == 0)
        return;
    const QFontMetrics fm(list->font(), list);
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, TextWidthU(fm, list->item(i)->text()));
    const int columns = list->width() / (widest + 20);
    // Columns fill top to bottom, one after the other, each an equal share
    // of the width; a single column is the plain list.
    if (columns <= 1) {
        list->setWrapping(false);
        list->setGridSize(QSize());
        return;
    }
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setGridSize(QSize(list->viewport()->width() / columns, list->sizeHintForRow(0)));
}

int GetScaledFontSize(int size, int ppi) { return ppi == 96 ? size : MulDiv(size, ppi, 96); }

int GetScaledFontSize(int size) { return GetScaledFontSize(size, ScreenDpi()); }

int AdjustForScreenResolution(int value) { return MulDiv(value, ScreenDpi(), 96); }

}  // namespace GlobalUtils
