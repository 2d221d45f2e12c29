/*
 * Finds the main window, ties dialogs to it and to their owners, and adjusts the geometry of
 * single controls. Both constructors end in Init, which connects the owner and sets the font. The
 * layout helpers work on a control's present position and size, so a width has to be settled
 * before a neighbour is placed by it.
 */
#include "qvForms.h"

#include "qvGlobals.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QVariant>

QWidget* ApplicationMainForm()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(w))
            continue;
        if (w->objectName() == QLatin1String("MainReaderForm"))
            return w;
        // The first main window is only a fallback; the loop goes on because the one with the
        // expected name may come later.
        if (!found)
            found = w;
    }
    return found;
}

TQVForm::TQVForm(QObject* owner) : TQVForm(owner, true) {}

TQVForm::TQVForm(QObject* owner, bool ownedByMainForm)
    : QDialog(ownedByMainForm ? ApplicationMainForm() : nullptr), FSetWndParentToMainForm(ownedByMainForm)
{
    Init(owner);
}

// An owner other than the parent destroys the dialog with a plain delete, so a dialog given such
// an owner must have been made with new.
void TQVForm::Init(QObject* owner)
{
    // The parent widget (if any) frees the dialog with itself; another owner
    // does it through its destruction. A dialog freed first drops the
    // connection by itself.
    if (owner && owner != parent())
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
    if (!g_DefaultFontName.isEmpty()) {
        // Only the family is replaced; the size and weight of the dialog's font stay.
        QFont f = font();
        f.setFamily(g_DefaultFontName);
        setFont(f);
    }
}

// ---- layout helpers ----

void ASInParentW(QWidget* control)
{
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return;
    // A control at 80 that is 60 wide, in a parent 120 wide, ends at 140 and is cut to 120 - 80 -
    // 10 = 30.
    if (control->x() + control->width() > parent->width())
        control->resize(parent->width() - control->x() - 10, control->height());
}

void ASPutAfter(const QWidget* left, QWidget* right)
{
    right->move(left->x() + left->width() + 10, right->y());
}

void ASPutAfter(int leftPos, QWidget* control)
{
    control->move(leftPos + 10, control->y());
}

void ASMinWidth(QWidget* control, int width)
{
    if (control->width() < width)
        control->resize(width, control->height());
}

void ASAutoWidth(QWidget* control, bool noShrink)
{
    const QString text = control->property("text").toString();
    const int width = QFontMetrics(control->font()).horizontalAdvance(text) + 20;
    if (!noShrink || width > control->width())
        control->resize(width, control->height());
}

void ASPutBefore(QWidget* left, const QWidget* right)
{
    left->move(right->x() - left->width() - 6, left->y());
}

void ASAlightRight(const QWidget* guide, QWidget* control)
{
    control->move(guide->x() + guide->width() - control->width(), control->y());
}

void ASPutBelow(const QWidget* top, QWidget* bottom)
{
    bottom->move(bottom->x(), top->y() + top->height() + 6);
}
