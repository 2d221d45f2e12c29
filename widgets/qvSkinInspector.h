#pragma once
// The skin inspector: a small window without a border, always on top, that
// names the control under the mouse pointer so the user can find the skin
// element to change in the skin editor. It never takes the focus.
//
// The shell creates it when the inspector is switched on and, for every
// mouse move in the application, calls InspectControl with the control
// under the cursor and its localized texts; it frees it when switched off.

#include <QPointer>
#include <QWidget>

class QLabel;
class TSkinManager;

class TfrmSkinInspector : public QWidget {
    Q_OBJECT
public:
    // skins: whose current skin paints the background (none: the tip
    // colour only).
    explicit TfrmSkinInspector(const TSkinManager* skins = nullptr, QWidget* owner = nullptr);

    void UpdateInfo(const QString& Heading, const QString& Info, const QString& ComponentName,
                    const QString& ComponentType);
    // The reaction to a mouse move: the control's object name ("<unnamed>"
    // when it has none) and typePrefix followed by its class name; the
    // window placed 20 pixels right of and below the cursor and shown
    // without activation when hidden.
    void InspectControl(const QWidget* control, const QPoint& globalCursor, const QString& heading,
                        const QString& info, const QString& typePrefix);

    QWidget* pnlBackground = nullptr;
    QLabel* lblHeading = nullptr;
    QLabel* lblComponentName = nullptr;
    QLabel* lblComponentType = nullptr;
    QLabel* lblInfo = nullptr;

private:
    QPointer<const TSkinManager> FSkins;
};
