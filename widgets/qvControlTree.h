#pragma once
// Questions about a widget and the widgets around it: whether the reader can
// see and use it, which form or which kind of parent holds it, and whether
// the mouse is over it. A form is a top-level window (QWidget::isWindow),
// as a floating panel or a dialog is.

#include <QString>

class QWidget;

namespace GlobalUtils {

// The widget and every parent up to its window are shown and enabled.
bool IsControlFullyVisible(const QWidget* control);
// The widget itself or its nearest parent whose class name (the name Qt's
// meta-object gives, e.g. "TfmBibleView") equals className ignoring case;
// null when none.
QWidget* GetParentOfClass(QWidget* control, const QString& className);
// The nearest parent (not the widget itself) that is a form; null when none.
QWidget* GetParentForm(const QWidget* control);
// The mouse cursor lies over the widget (its right and bottom edges
// excluded); false when the widget has no parent form.
bool CursorInControl(const QWidget* control);

}  // namespace GlobalUtils
