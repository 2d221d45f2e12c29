#pragma once
// Places of the toolbars of a window in an INI (the configuration store or
// a layout): for each toolbar whether it is shown, the edge it docks on
// ("DockedTo", "+" while it floats; "LastDock" keeps the edge a floating
// toolbar goes back to), its row on that edge ("DockRow", 0 = the edge's
// first row), its place in the row ("DockPos", 0 = first) and where it
// floats ("FloatLeft", "FloatTop", global coordinates). The edges are named
// as the window's docks: "dckTop", "dckBottom", "dckLeft", "dckRight".
//
// Two ways to lay the values out (toolbar T, value V, prefix P):
//   SeparateSection: section P + T, key V ("tlbx.tlbxApp" / "Visible");
//   ExistingSection: section P itself, key T + "." + V (a view keeps its
//                    own toolbars inside its settings section).
//
// The dock rule: a toolbar docks only into the docks of its own window or
// frame, so a view's toolbars never land in the main window's docks, nor
// the main window's in a view's. The frame of a control is its nearest
// ancestor (from its parent on) that is a window or hosts docks (a
// QMainWindow).

#include <QList>
#include <QPoint>
#include <QString>

class QMainWindow;
class QToolBar;
class QWidget;
class TMemIniFile;

namespace ToolbarPositions {

enum class TIniWriteMode { SeparateSection, ExistingSection };

// What the read and write calls need: the INI, the prefix and the mode.
struct TIniReadWriteData {
    TMemIniFile* ini = nullptr;
    QString sectionPrefix;
    TIniWriteMode mode = TIniWriteMode::SeparateSection;
};

// Section and key of one value of a toolbar; an empty section for a mode
// outside the two.
QString SectionOf(const TIniReadWriteData& data, const QString& toolbar);
QString KeyOf(const TIniReadWriteData& data, const QString& toolbar, const QString& value);

// One value of a toolbar. A read without INI or with an unknown mode
// answers 0 (a number) or the default (a text); such a write does nothing.
int IniReadInt(const QString& toolbar, const QString& value, int def, const TIniReadWriteData& data);
QString IniReadString(const QString& toolbar, const QString& value, const QString& def, const TIniReadWriteData& data);
void IniWriteInt(const QString& toolbar, const QString& value, int number, const TIniReadWriteData& data);
void IniWriteString(const QString& toolbar, const QString& value, const QString& text, const TIniReadWriteData& data);

// The frame of a control (see above); null without a parent.
QWidget* FrameOf(const QWidget* control);
// Whether a toolbar (or any dockable window) may dock into the docks of
// dockHost (a QMainWindow, which is its own frame). defaultDockHost is
// where the toolbar docks by default, for one that has no frame now.
bool AllowDock(const QWidget* window, const QWidget* dockHost, const QWidget* defaultDockHost = nullptr);

// The toolbars of a window the dock rule lets dock there, in the window's
// order: edge by edge, row by row, left to right (top to bottom).
QList<QToolBar*> ToolbarsOf(QMainWindow* owner);

// Writes and reads the places of all toolbars of the window. A toolbar
// without values in the INI keeps its place; one that is named there but
// no longer exists is skipped. A toolbar whose saved float position lies on
// no screen floats on the primary screen.
void SavePositions(QMainWindow* owner, TMemIniFile& ini, const QString& prefix, TIniWriteMode mode);
void LoadPositions(QMainWindow* owner, TMemIniFile& ini, const QString& prefix, TIniWriteMode mode);

// Floats a toolbar at a point (global coordinates) or docks it back on its
// edge, keeping whether it is shown.
void SetFloating(QToolBar* bar, bool floating, const QPoint& at = {});

}  // namespace ToolbarPositions
