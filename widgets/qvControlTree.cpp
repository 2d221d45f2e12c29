#include "qvControlTree.h"

#include <QCursor>
#include <QWidget>

namespace GlobalUtils {

bool IsControlFullyVisible(const QWidget* control)
{
    // Qt's own answers already take the whole parent chain in: a widget is
    // visible only when its window is shown and no parent is hidden, and
    // enabled only when no parent is disabled.
    return control && control->isVisible() && control->isEnabled();
}

QWidget* GetParentOfClass(QWidget* control, const QString& className)
{
    for (QWidget* w = control; w; w = w->parentWidget())
        if (QString::fromLatin1(w->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QWidget* GetParentForm(const QWidget* control)
{
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w->isWindow())
            return w;
    return nullptr;
}

bool CursorInControl(const QWidget* control)
{
    if (!GetParentForm(control))
        return false;
    return control->rect().contains(control->mapFromGlobal(QCursor::pos()));
}

}  // namespace GlobalUtils
