#pragma once
// What the welcome dialog asks of the main window. The main window owns the
// layout machinery, the language menu and the help; the dialog only drives
// them, so it can be shown, and tested, over any window.
//
// An entry left empty is something the window does not have: the dialog
// hides what needs it (the skin link without a skin menu).

#include <QPoint>
#include <QString>

#include <functional>

struct TWelcomeHost {
    // Restores the arrangement of layout template LayoutID; with PreviewOnly
    // the template is not selected (no "last used" record), otherwise it is
    // applied as the Layout menu applies it.
    std::function<void(int layoutId, bool previewOnly)> ApplyDefaultLayout;
    // The window's present arrangement of all views as one text, and its
    // restoration from such a text.
    std::function<QString()> GetCurrentLayoutAsSingleString;
    std::function<bool(const QString& text)> RestoreLayoutFromString;
    // Pop up the language or the skin menu at a screen point.
    std::function<void(const QPoint& screenPos)> ShowLangsMenuAt;
    std::function<void(const QPoint& screenPos)> ShowSkinMenuAt;
    // Opens the program's help.
    std::function<void()> actInternetHelpExecute;
};
