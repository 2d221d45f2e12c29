#pragma once
// The one place that fixes the order in which the program's parts start and
// end. Each subsystem adds its unit or its manager here, at its place.

#include "qvStartup.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Units in start order (ended in reverse).
void RegisterProgramUnits(TUnitTable& units);

// A global manager or window made by the program block, in creation order.
// Each is freed by its owner (the main window frees the volume and user-data
// managers; the units free the rest at the end) unless destroy is given.
struct TProgramStep {
    QString name;
    std::function<void()> create;
    // Frees what create made, after the event loop; empty when the owner
    // frees it.
    std::function<void()> destroy = {};
};
// Made before the volume count is known (user data, book modules, volumes,
// personal modules).
const std::vector<TProgramStep>& ManagerSteps();
// Made only when at least one Bible text is visible (word databases, data
// modules, main window, tip window, clipboard monitor, go-to-topic dialog).
const std::vector<TProgramStep>& WindowSteps();

// What the renderer and the word popups ask of the original-language word
// databases (the render services' word-database members and the word-study
// services), answered by the indexing instances g_Hebrew and g_Greek. Bound
// with the word-database manager, before the main window.
void BindWordDatabaseServices();

// Services that later subsystems provide to the program block; empty until
// the subsystem that owns them is linked in.
struct TProgramHooks {
    // Number of visible Bible volumes (0 ends the program before any window).
    std::function<int()> visibleVolumeCount;
    // Hands a file given with "-install" to a running main window; true when
    // it was taken.
    std::function<bool(const QString& file)> handOverInstall;
    // Builds the index files of a Bible text into target ("-index").
    std::function<void(const QString& bibleFile, const QString& target)> buildIndexFiles;
    // Whether a pending installation would replace the reader's own work
    // (asked of each file the start pass is about to replace).
    std::function<bool(const QString& target, const QString& replacement)> holdsReadersWork;
    // Why a file does not open as a module of the kind its name tells
    // (empty when it opens): asked of each file the start pass is about to
    // place, and of each file that replaced one an earlier start kept a
    // backup of.
    std::function<QString(const QString& file, const QString& kindName)> moduleProblem;
};
TProgramHooks& ProgramHooks();

