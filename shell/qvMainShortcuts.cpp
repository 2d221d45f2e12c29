// Keys of the whole window and the notices the main window passes to every
// Bible view.
//
// Alt with a digit or one of the letters C, G, I, L, P belongs to the active
// Bible view wherever the focus is in the main window: the tab keys, the
// commentary links. The keys are taken before the menu bar's mnemonics and
// before the focused control (the shortcut-override event is accepted, the
// key press handled), so "Alt+1" chooses the first Bible tab even while the
// reference box has the focus. AltGr (a group switch, or Ctrl+Alt typing a
// character) is a typed character and stays with the control.
//
// Every other key press for the window or a floating view window goes to
// the window's key handler (FormKeyDown) before the focused control, and
// Ctrl+Shift+F / Ctrl+Shift+P there before the commands' shortcuts while the
// formatting toolbar shows its font and size boxes.

#include "qvMainReaderForm.h"

#include "qvBibleView.h"
#include "qvBookView.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

bool IsViewAltKey(int key)
{
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_C || key == Qt::Key_G || key == Qt::Key_I ||
           key == Qt::Key_L || key == Qt::Key_P;
}

}  // namespace

// Watches the application's key events for the window (installed while the
// window exists).
class TMainShortcutFilter : public QObject {
public:
    explicit TMainShortcutFilter(TMainReaderForm* form) : QObject(form), m_form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        // Ctrl+Shift+F and Ctrl+Shift+P reach the formatting toolbar's
        // boxes while it shows, before a command with the same keys.
        if (event->type() == QEvent::ShortcutOverride && IsFirstReceiver(watched) && IsOurWindow(watched) &&
            m_form->FormatBoxForKey(ke->key(), ke->modifiers())) {
            event->accept();  // no shortcut: the key press follows
            return true;
        }
        if (event->type() == QEvent::KeyPress && IsFirstReceiver(watched) && IsOurWindow(watched)) {
            if (m_form->FormKeyDown(ke->key(), ke->modifiers(), ke->nativeScanCode()))
                return true;
        }
        if (!m_form->IsAppShortcut(ke->key(), ke->modifiers()))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // no menu mnemonic: the key press follows
            return true;
        }
        return m_form->AppShortcutHandler(ke->key(), ke->modifiers());
    }

private:
    // A key press not taken travels up the parents, past this filter again:
    // the window's keys look at it once, at the control it was meant for.
    static bool IsFirstReceiver(QObject* watched)
    {
        if (!watched->isWidgetType())
            return false;
        QWidget* focus = QApplication::focusWidget();
        return watched == (focus ? focus : static_cast<QWidget*>(watched)->window());
    }
    // The main window or one of its floating view windows (not a dialog or
    // popup over them).
    bool IsOurWindow(QObject* watched) const
    {
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return false;
        QWidget* w = static_cast<QWidget*>(watched)->window();
        return w == m_form || qobject_cast<TSpTbxDockablePanelEx*>(w);
    }

    TMainReaderForm* m_form;
};

void TMainReaderForm::InstallAppShortcuts()
{
    qApp->installEventFilter(new TMainShortcutFilter(this));
}

bool TMainReaderForm::IsAppShortcut(int key, Qt::KeyboardModifiers mods) const
{
    mods &= ~Qt::KeypadModifier;
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::GroupSwitchModifier)))
        return false;
    if (!IsViewAltKey(key) || !GetActiveBibleViewNoCreate())
        return false;
    if (IsActiveWindowOverride)
        return IsActiveWindowOverride();
    return QApplication::activeWindow() == this;
}

bool TMainReaderForm::AppShortcutHandler(int key, Qt::KeyboardModifiers mods)
{
    if (!IsAppShortcut(key, mods))
        return false;
    TfmBibleView* view = GetActiveBibleViewNoCreate();
    int k = key;
    view->readerKeyDown(nullptr, k, Qt::AltModifier);
    return true;
}

void TMainReaderForm::BKV_ModuleWillBeDeleted(TModule* md)
{
    for (TfmBibleView* view : BibleViews())
        view->ModuleWillBeDeleted(md);
    BSV_ModuleWillBeDeleted(md);
    for (TFmBookView* view : BookViews())
        view->ModuleWillBeDeleted(md);
}
