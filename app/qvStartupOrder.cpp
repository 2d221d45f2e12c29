#include "qvStartupOrder.h"

#include "qvBibleModule.h"
#include "qvBookServices.h"
#include "qvCrashReport.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qvInspection.h"
#include "qvMainReaderForm.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLite3.h"
#include "qvSystem.h"
#include "qvURLs.h"
#include "qvVolumeManager.h"
#include "qvWidgetServices.h"

namespace {

// The reader's side of qvPrompt.h: the program's message box and folder
// dialog. Bound on the user-interface thread (units start there) before
// every other unit, so that even a damaged configuration read at start or
// saved at exit is told to the reader. A command-line run (-index) asks
// nobody: its questions take their default answers and go to the trace.
void BindReaderPrompt()
{
    if (GlobalUtils::isParamPresent(QStringLiteral("-index")) > 0)
        return;
    BindPromptService(MessageBoxPromptService());
}

void UnbindReaderPrompt()
{
    BindPromptService({});
}

}  // namespace

namespace {

// What the book modules ask of the layers above them: the verse ranges of
// the "qv://" links in their topics. (Their reading-plan renderers stay
// unbound: no study tool draws plans yet, so a plan topic shows nothing.
// The render services stay unbound too: the module manager answers their
// module and link questions, footnote popups keep the in-memory dictionary,
// and the program has no word databases, reader's data sets, skin palettes
// or reading-plan pictures to give them.)
void BindProgramBookServices()
{
    TBookServices services;
    services.BibleLinkRange = QvBibleLinkRange;
    BindBookServices(std::move(services));
}

}  // namespace

// Units, in the order they start. Subsystems insert theirs where their
// dependencies are ready:
//   the crash reporter (its reports go to the error output until qvGlobals
//   knows the cache folder), the desktop's answers to the core services,
//   the reader's prompt (from here on every unit may ask; it ends last),
//   the end-to-end check's inspection channel (only when the environment
//   asks for it), trace log, shut-down splash,
//   skin colour tables, folding tables, versification tables, localization
//   core, SQLite binding,
//   -> qvGlobals (configuration, folders, start-up values)
//   markup and SQL-function tables, file registry, program frame utilities,
//   branding, fonts, word-index lock and book-model patterns, views,
//   editor texts, welcome-file state, main-window units.
void RegisterProgramUnits(TUnitTable& units)
{
    units.Add({QStringLiteral("qvCrashReport"), [] { InstallCrashHandler(QString()); }, {}});
    units.Add({QStringLiteral("qvWidgetServices"), BindWidgetServices, {}});
    units.Add({QStringLiteral("qvPrompt"), BindReaderPrompt, UnbindReaderPrompt});
    units.Add({QStringLiteral("qvInspection"), [] { StartInspectionChannel(); }, StopInspectionChannel});
    units.Add({QStringLiteral("qvDebug"), qvDebugInitialize, qvDebugFinalize});
    units.Add({QStringLiteral("qvSQLite3"), qvSQLite3Initialize, qvSQLite3Finalize});
    units.Add({QStringLiteral("qvGlobals"), qvGlobalsInitialize, qvGlobalsFinalize});
    units.Add({QStringLiteral("qvFileManager"), qvFileManagerInitialize, qvFileManagerFinalize});
    units.Add({QStringLiteral("qvBookServices"), BindProgramBookServices, {}});
    // Ends after the volume manager: frees the book modules and writes
    // their cache.
    units.Add({QStringLiteral("qvModuleManager"), {}, qvModuleManagerFinalize});
    units.Add({QStringLiteral("qvVolumeManager"), {}, qvVolumeManagerFinalize});
}

// Program-block managers, in creation order:
//   user-data manager, book-module manager (then duplicate module ids),
//   volume manager (opens every Bible text), personal user modules.
const std::vector<TProgramStep>& ManagerSteps()
{
    static const std::vector<TProgramStep> steps = {
        {QStringLiteral("gModules"),
         [] {
             gModules = std::make_unique<TModuleManager>();
             gModules->dupModuleIDs();
         }},
        {QStringLiteral("g_volMgr"), [] { g_volMgr = std::make_unique<TVolumeManager>(); }},
    };
    return steps;
}

// Made when Bible texts exist, in order:
//   word-database manager (then "gloss.hebrew"/"gloss.greek" := false),
//   data modules, main window, tip window, clipboard monitor, go-to-topic.
const std::vector<TProgramStep>& WindowSteps()
{
    static const std::vector<TProgramStep> steps = {
        {QStringLiteral("MainReaderForm"),
         [] {
             auto* form = new TMainReaderForm();
             form->FirstRun = !g_IniFileExists || g_justUpdateFromVer2;
             form->resize(1100, 760);
             if (g_StartMinimized)
                 form->showMinimized();
             else
                 form->show();
         },
         // The main window frees its views, then the volume manager.
         [] { delete MainReaderForm; }},
    };
    return steps;
}

TProgramHooks& ProgramHooks()
{
    static TProgramHooks hooks = [] {
        TProgramHooks h;
        h.buildIndexFiles = BuildBibleIndexFiles;
        h.visibleVolumeCount = [] { return g_volMgr ? g_volMgr->volNbr() : 0; };
        return h;
    }();
    return hooks;
}
