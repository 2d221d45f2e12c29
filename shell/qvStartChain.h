#pragma once
// The decisions and texts of the start-up chain and of placing new modules,
// kept apart from the main window so that they can be tested alone.
//
// After the first show of the main window the rest of the start runs as a
// chain of calls to the window (qvMainStartChain.cpp): the welcome check is
// posted, it posts the continuation, which calls the module-error, new-module
// and donation steps directly, one after the other, then handles "-install",
// starts the indexing of book modules and opens the daily readings.
//
// Line breaks of the texts built here are "\n".

#include "qvBookIndexer.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whether the first-run welcome dialog is due.
bool WelcomeDialogDue(bool hasPredefinedLayouts, bool configExisted, bool upgradedFromV2, bool firstRun,
                      bool welcomeDisplayed);

// The failed modules' message: each path with its error (when one has the
// same index), then the request to report them and the suppress question.
// Pieces lose one pair of surrounding quotes.
QString ModuleErrorsMessage(const QString& failedPaths, const QString& failedErrors);
// The "|"-joined text of a list, as "failed.modules.paths" keeps it.
QString FailedModulesText(const QStringList& items);

// The question about new modules: at most six titles, then a "more" line.
QString NewModulesQuestion(const QStringList& friendlyTitles);

// The details of a module placed in a book view.
QString NewModuleDetails(const QString& abbrev, const QString& title, const QString& path);

// The indexing tasks the start begins (StartupIndexingTasks) are the
// indexer's: qvBookIndexer.h.
