#include "qvStartupOrder.h"

#include "qvBibleModule.h"
#include "qvBibleView.h"
#include "qvBookServices.h"
#include "qvBookView.h"
#include "qvBookViewServices.h"
#include "qvRichViewEditEx.h"
#include "qvCopyVerses.h"
#include "qvCrashReport.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFileRegistration.h"
#include "qvGlobals.h"
#include "qvInspection.h"
#include "qvInstallModules.h"
#include "qvLang.h"
#include "qvMainClipboard.h"
#include "qvMainReaderForm.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPersonalModules.h"
#include "qvPrompt.h"
#include "qvReaderLinks.h"
#include "qvReadingPlanRender.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvRvBookUtil.h"
#include "qvSQLite3.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvSpell.h"
#include "qvSplash.h"
#include "qvStudyToolServices.h"
#include "qvUserDataManager.h"
#include "qvSystem.h"
#include "qvTipWindow.h"
#include "qvURLs.h"
#include "uDataMod.h"
#include "uDataModPopupVerses.h"
#include "uFrmBookmarks.h"
#include "uFrmCopyVerses.h"
#include "uFrmDownloadModules.h"
#include "uFmReadingPlanProperties.h"
#include "uFrmMapView.h"
#include "uFrmAddXref.h"
#include "uFrmDelXRef.h"
#include "uFrmOrganizeXRefs.h"
#include "uFrmPrintPreview.h"
#include "uFrmSnippets.h"
#include "uInternetUtils.h"
#include "uUtils.h"
#include "qvVerseListRender.h"
#include "qvVerseListView.h"
#include "qvVolumeManager.h"
#include "uBiblicalLngModel.h"
#include "qvWordStudy.h"
#include "qvWidgetServices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMutexLocker>

#include <thread>
#include <utility>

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

// The configuration the tool windows keep their data and places in (below).
TMemIniFile* ToolsIni();

// What the book modules ask of the layers above them: the verse ranges of
// the "qv://" links in their topics, and the drawing of reading plans as
// calendars and lists. A plan's third topic, its properties, is a frame the
// book view hosts, made by the factory registered here. (Of the render
// services only the word databases are bound (BindWordDatabaseServices):
// the module manager answers their module and link questions, footnote
// popups keep the in-memory dictionary, and the program has no reader's
// data sets, skin palettes or reading-plan pictures to give them.)
void BindProgramBookServices()
{
    TBookServices services;
    services.BibleLinkRange = QvBibleLinkRange;
    // The Strong's aliases of a lemma list come from the word databases
    // (g_Hebrew, g_Greek) once their index is ready.
    services.StrongsOfLemma = StrongsOfLemmaFromBLngs;
    services.ReadingPlanTopicRenderer = [](TRichDoc& doc, const TRichPart& part, TReadingPlan& plan, int topicID,
                                           bool asList) {
        // A month topic of the list view is an alias the plan itself resolves.
        ReadingPlanUtils::RenderPlanAsCalendar(doc, part, plan,
                                               asList || plan.GetLinkedTopicID(topicID) == TRP_TopicID_Lst);
    };
    BindBookServices(std::move(services));
    RegisterReadingPlanProperties();
    // The module catalogue of the main window and the module dialogs.
    RegisterDownloadModules();
}

// The database of a language: the indexing instance the main window's
// first show makes (none before, none without a database of it, none after
// the units end).
TBLng* ProgramWordDb(TOrigLng lng)
{
    if (lng == TOrigLng::Hebrew)
        return g_Hebrew.get();
    return g_Greek.get();
}

// The shut-down splash: made hidden near the start, so that it is there
// whatever ends the run; shown by the first unit to end; advanced as
// config.ini is saved and the localization freed, then freed.
void CreateShutdownSplash() { frmShutdown = new TfrmShutdown(); }

void FreeShutdownSplash() { delete std::exchange(frmShutdown, nullptr); }

void ShowShutdownSplash()
{
    if (frmShutdown)
        frmShutdown->Splash();
}

void FinalizeGlobalsUnderTheSplash()
{
    // One routine saves config.ini and then frees the store and the
    // localization; the gauge shows both done.
    qvGlobalsFinalize();
    if (frmShutdown) {
        frmShutdown->AddProgress(10);
        frmShutdown->AddProgress(10);
    }
    FreeShutdownSplash();
}

// What a loader reports while it builds an index at start: the status line
// of the start-up splash, and a step of its gauge.
void ShowLoaderStatus(const QString& text)
{
    StartupSplashLongOperation(1, text);
    StartupSplashProgress(2);
}

// Once a close of the main window has gone ahead (the closing flag is set
// and the window hides), the start-up splash comes back as the closing
// splash: "rc_shutdown_lblStatus" from 0, while the program frees what it
// holds and the units save.
class TClosingSplash : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && !e->spontaneous() && !FShown && frmStartup && ApplicationIsClosing()) {
            FShown = true;
            frmStartup->WMLongOperation(1, _rcw(QStringLiteral("rc_shutdown_lblStatus")));
            frmStartup->SetProgress(0);
            frmStartup->Splash();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool FShown = false;
};

// The verse list's copies go the way of every other copy; the list reads
// the keys itself.
class TVerseListCopy : public IVerseCopyService {
public:
    void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVRs& bcvrs, bool ctrlHeld) override
    {
        VerseCopy::CopyVersesListOrOpenWindow(vols, bcvrs, ctrlHeld && !g_CopyVersesIgnoreCtrl);
    }
};

// The copy of verses, the copy window and the verse popup menu, bound to
// the main window's views. "Copy and paste to editor" offers the book views
// whose reader edits a topic of the reader's own module.
void CreateCopyTools()
{
    static TVerseListCopy listCopy;
    TCopyVersesHost host;
    host.ActiveBibleViewIniSection = [] {
        return MainReaderForm ? MainReaderForm->GetActiveBibleViewIniSection() : QString();
    };
    host.OpenPresetWindow = ShowCopyVersesWindowPreset;
    BindCopyVersesHost(std::move(host));
    BindCopyVersesService([](const TVolumes& vols, const TBCVR& bcvr, bool noHeader, bool noFooter) {
        TfrmCopyVerses::CopyVersesToClipboardDefaults(vols, bcvr, noHeader, noFooter);
    });
    BindCopyVersesWindowService([](TVolume* vol, const TBCVR& bcvr, const QString& section) {
        ShowCopyVersesWindow(bcvr, vol, section);
    });
    BindVerseCopyService(&listCopy);

    // The views come from the main window's views information.
    TPopupVersesHost popup;
    const auto viewsInfo = [](TViewInfoType type) {
        QList<TPopupViewInfo> out;
        for (const TViewInfo& v : GetViewsInfo(MainReaderForm, type))
            out.append(TPopupViewInfo{v.view, v.caption});
        return out;
    };
    popup.BibleViewsInfo = [viewsInfo] { return viewsInfo(TViewInfoType::vitBibleViews); };
    popup.BookViewsWithEditor = [viewsInfo] { return viewsInfo(TViewInfoType::vitBookViewsWithEditor); };
    // The paste comes after the menu has closed and the copy is on the
    // clipboard; a view closed meanwhile gets nothing.
    popup.PasteToEditor = [](QWidget* w) {
        QPointer<TFmBookView> view = qobject_cast<TFmBookView*>(w);
        if (!view)
            return;
        QMetaObject::invokeMethod(
            view,
            [view] {
                if (view && view->reader && !view->reader->isReadOnly()) {
                    view->reader->setFocus();
                    view->reader->paste();
                }
            },
            Qt::QueuedConnection);
    };
    popup.ActiveBibleView = []() -> QWidget* { return MainReaderForm ? MainReaderForm->GetActiveBibleView() : nullptr; };
    popup.CurrentVolume = []() -> TVolume* {
        TfmBibleView* v = MainReaderForm ? MainReaderForm->GetActiveBibleViewNoCreate() : nullptr;
        return v ? v->ActiveVolume() : nullptr;
    };
    BindPopupVersesHost(std::move(popup));
    dataModPopupVerses = new TdataModPopupVerses();
    // The Bible views' "paste to editor" submenus offer the same entries.
    TStudyToolServices study = *StudyToolServices();
    study.PopulatePasteToEditor = [](const TBCVRs& ranges, QMenu* submenu, const TVolumes& vols) {
        if (dataModPopupVerses)
            dataModPopupVerses->PopulateWithPasteToEditorSubItems(ranges, submenu, vols);
    };
    // Every view prints through the one preview window, made on first use.
    study.PrintPreview = []() -> TPrintPreview* { return frmPrintPreviewWindow(MainReaderForm, ToolsIni()); };
    // The Bible views' "Add cross-reference" and "Delete cross-reference";
    // the add window's "Organize..." is the Tools menu's set manager.
    study.AddXRef = ShowAddXRefWindow;
    study.DeleteXRef = ShowDelXRefWindow;
    TfrmAddXref::OnOrganizeXrefs = [] {
        if (MainReaderForm)
            MainReaderForm->WMExecuteOrganizeXRefs();
    };
    BindStudyToolServices(std::move(study));
    // A copy still on the clipboard is rendered while its Bibles are open,
    // so that a clipboard manager taking it at exit gets the text.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dataModPopupVerses, [] { FlushPendingCopy(); });
}

void FreeCopyTools()
{
    FlushPendingCopy();
    TStudyToolServices study = *StudyToolServices();
    study.PopulatePasteToEditor = {};
    study.PrintPreview = {};
    study.AddXRef = {};
    study.DeleteXRef = {};
    BindStudyToolServices(std::move(study));
    TfrmAddXref::OnOrganizeXrefs = nullptr;
    FreeAddXrefWindow();
    FreeDelXRefWindow();
    FreeOrganizeXRefsWindows();
    FreePrintPreview();
    delete dataModPopupVerses;
    FreeCopyVersesWindow();
    BindPopupVersesHost({});
    BindVerseCopyService(nullptr);
    BindCopyVersesWindowService({});
    BindCopyVersesService({});
    BindCopyVersesHost({});
}

}  // namespace

namespace {

// The configuration the tool windows keep their data and places in.
TMemIniFile* ToolsIni()
{
    return MainReaderForm && MainReaderForm->Ini() ? MainReaderForm->Ini() : iniFile.get();
}

// The book views' services: the graphics viewer (made on first use), the
// active Bible view's Bible, the verse popup menu for a reference's actions,
// the program's spell checker (qvSpell), the bookmarks window and the snippet manager (both made on first use,
// owned by the main window), whether a reading plan has a session today,
// and the daily-readings window to refresh after a module went or a
// devotional was chosen. The main window asks the viewer for its picture at exit.
void BindProgramBookViewServices()
{
    TBookViewServices services;
    services.ViewPicture = TfrmMapView::ViewPicture;
    if (MainReaderForm)
        MainReaderForm->GraphicsViewerState = TfrmMapView::CurrentPicture;
    services.BookmarksDialog = []() -> IBookmarksDialog* { return frmBookmarks(MainReaderForm, ToolsIni()); };
    services.Snippets = []() -> ISnippetManager* { return frmSnippets(MainReaderForm, ToolsIni()); };
    services.PlanHasTodaysSession = PlanHasSessionToday;
    services.DailyReadingsChanged = [] {
        if (MainReaderForm)
            MainReaderForm->ReloadDailyReadings();
    };
    services.GetBVInfo = [](TVolume*& volume, QString& section) {
        volume = MainReaderForm ? MainReaderForm->CurrentVolume() : nullptr;
        section = MainReaderForm ? MainReaderForm->GetActiveBibleViewIniSection() : QString();
    };
    services.PrepareVersePopup = [](const TBCVRs& ranges, QMenu* submenu) {
        if (dataModPopupVerses)
            dataModPopupVerses->PreparePopup(ranges, submenu, {});
    };
    services.Spelling = SpellingService();
    BindBookViewServices(std::move(services));
}

}  // namespace

void BindWordDatabaseServices()
{
    // Each answer asks the global of its language when it is asked, so the
    // services bound before the databases exist reach them once they do.
    TRenderServices rs;
    rs.WordDbLoaded = [](TOrigLng lng) { return ProgramWordDb(lng) != nullptr; };
    rs.WordDbReady = [](TOrigLng lng) {
        const TBLng* db = ProgramWordDb(lng);
        return db && db->ReadyBool();
    };
    // The mode as last found: asking re-evaluates it, which may drop or
    // rebuild a whole index, and a popup or a render must not do that.
    rs.WordDbLowMemory = [](TOrigLng lng) {
        const TBLng* db = ProgramWordDb(lng);
        return db && db->LowMemoryModeNow();
    };
    rs.WordDbSetDctModuleID = [](TOrigLng lng, const QString& moduleId) {
        if (TBLng* db = ProgramWordDb(lng))
            db->SetDctModuleID(moduleId);
    };
    // Glosses are the entries of the gloss dictionary under the lemmas of
    // the key's records: normalised, re-oriented, punctuation removed, not
    // fuzzy, without the key, "-" for none.
    rs.WordDbGloss = [](TOrigLng lng, const QString& key, TGlossDic dic, bool firstOnly) {
        TBLng* db = ProgramWordDb(lng);
        return db ? db->GetGlossFromDicToFieldToDct(key, int(dic), R_LEMMA, firstOnly, QStringLiteral("; "), false,
                                                    true, false, false, true, true)
                  : QString();
    };
    // The reader's cross-reference sets a Bible view shows, by their ids
    // ("dbv.xrefs.overlay.userlist"); a set that is gone is none.
    rs.XRefsFromID = [](const QString& id) -> TBXrefs* {
        return g_UserDataManager ? g_UserDataManager->XRefsFromID(id) : nullptr;
    };
    BindRenderServices(std::move(rs));

    TWordStudyServices ws;
    ws.WordDbWordField = [](TOrigLng lng, const QString& word, TWordDbField field) {
        QStringList values;
        if (TBLng* db = ProgramWordDb(lng))
            db->GetListFromDicField(word, D_WORD, field == TWordDbField::Lemma ? R_LEMMA : R_STRONGS, values, true,
                                    true, true, true);
        return values;
    };
    ws.WordDbLemmaOfStrong = [](TOrigLng lng, const QString& strong) {
        TBLng* db = ProgramWordDb(lng);
        return db ? db->GetStrFromDicField(strong, D_STRONGS, R_LEMMA, true, QStringLiteral("|"), true, false, true,
                                           true)
                  : QString();
    };
    BindWordStudyServices(std::move(ws));
}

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
//   editor texts, welcome-file state, main-window units, and last the unit
//   that shows the shut-down splash when the units end.
void RegisterProgramUnits(TUnitTable& units)
{
    units.Add({QStringLiteral("qvCrashReport"), [] { InstallCrashHandler(QString()); }, {}});
    units.Add({QStringLiteral("qvWidgetServices"), BindWidgetServices, {}});
    units.Add({QStringLiteral("qvPrompt"), BindReaderPrompt, UnbindReaderPrompt});
    units.Add({QStringLiteral("qvInspection"), [] { StartInspectionChannel(); }, StopInspectionChannel});
    units.Add({QStringLiteral("qvDebug"), qvDebugInitialize, qvDebugFinalize});
    // Frees the splash only when qvGlobals did not end (its start failed).
    units.Add({QStringLiteral("ufrmShutDown"), CreateShutdownSplash, FreeShutdownSplash});
    units.Add({QStringLiteral("qvSQLite3"), qvSQLite3Initialize, qvSQLite3Finalize});
    units.Add({QStringLiteral("qvGlobals"), qvGlobalsInitialize, FinalizeGlobalsUnderTheSplash});
    units.Add({QStringLiteral("qvFileManager"), qvFileManagerInitialize, qvFileManagerFinalize});
    units.Add({QStringLiteral("uUtils"), uUtilsInitialize, uUtilsFinalize});
    units.Add({QStringLiteral("qvBookServices"), BindProgramBookServices, {}});
    // Ends after the module manager (gloss lookups use its dictionaries):
    // cancels and waits for the word-index builds, then frees the two
    // indexing instances and the word-database manager.
    units.Add({QStringLiteral("uBiblicalLngModel"), {}, [] { qvBLngFinalize(); }});
    // Ends after the volume manager: frees the book modules and writes
    // their cache.
    units.Add({QStringLiteral("qvModuleManager"), {}, qvModuleManagerFinalize});
    // Ends after the volume manager, as the main window frees them.
    units.Add({QStringLiteral("qvUserDataManager"), {}, qvUserDataManagerFinalize});
    units.Add({QStringLiteral("qvVolumeManager"), {}, qvVolumeManagerFinalize});
    // Stays last: the first to end shows the shut-down splash.
    units.Add({QStringLiteral("ShutdownSplash"), {}, ShowShutdownSplash});
}

// Program-block managers, in creation order:
//   user-data manager, book-module manager (then duplicate module ids),
//   volume manager (opens every Bible text), personal user modules.
const std::vector<TProgramStep>& ManagerSteps()
{
    static const std::vector<TProgramStep> steps = {
        {QStringLiteral("g_UserDataManager"), [] { g_UserDataManager = std::make_unique<TUserDataManager>(); }},
        {QStringLiteral("gModules"),
         [] {
             gModules = std::make_unique<TModuleManager>(ShowLoaderStatus);
             gModules->dupModuleIDs();
         }},
        {QStringLiteral("g_volMgr"),
         [] {
             // Its share of the gauge, a part before each Bible text; the
             // texts whose index had to be built are named.
             g_volMgr = std::make_unique<TVolumeManager>([](int steps, const QString& status) {
                 if (!status.isEmpty())
                     StartupSplashLongOperation(1, status);
                 StartupSplashProgress(steps);
             });
         }},
        {QStringLiteral("CheckAndCreatePersonalModules"), [] { CheckAndCreatePersonalModules(*gModules); }},
    };
    return steps;
}

// Made when Bible texts exist, in order:
//   word-database manager (then "gloss.hebrew"/"gloss.greek" := false),
//   data modules, main window, tip window, clipboard monitor, go-to-topic.
const std::vector<TProgramStep>& WindowSteps()
{
    static const std::vector<TProgramStep> steps = {
        // The pictures, default style sheets and shared dialogs of every
        // window.
        // The word databases' properties; their indexes are built once the
        // main window is shown. The builders say "ready" when they end.
        // The renderer and the word popups reach them from here on.
        {QStringLiteral("g_BLngs"),
         [] {
             g_BLngs = std::make_unique<TBLngManager>();
             BindWordDatabaseServices();
             if (iniFile) {
                 iniFile->WriteBool(QStringLiteral("general"), QStringLiteral("gloss.hebrew"), false);
                 iniFile->WriteBool(QStringLiteral("general"), QStringLiteral("gloss.greek"), false);
             }
         }},
        {QStringLiteral("dataMod"),
         [] {
             dataMod = new TdataMod();
             dataMod->rvsBibleDef = NewBibleStyleSheet();
             dataMod->rvsBookDef = RvBookUtil::NewBookStyleSheet();
             dataMod->rvsVerseList = NewVerseListStyleSheet();
         },
         [] {
             delete dataMod;
             dataMod = nullptr;
         }},
        // The check for a newer version and new titles reports to the main
        // window (made next; its first show starts the check). At the end
        // a check still pending is stopped before the unbinding.
        {QStringLiteral("uInternetUtils"),
         [] {
             TAutoUpdateHost host;
             host.CheckForUpdate = [](bool success, bool interactive) {
                 if (MainReaderForm)
                     MainReaderForm->NewUpdatesAvailable(success, interactive);
             };
             host.WriteCheckForUpdate = [] {
                 if (MainReaderForm)
                     MainReaderForm->WMWriteCheckForUpdate();
             };
             host.ShowNewTitlesLoading = [](const QString& caption) {
                 if (MainReaderForm)
                     MainReaderForm->ShowNewTitlesLoading(caption);
             };
             host.HideNewTitlesLoading = [] {
                 if (MainReaderForm)
                     MainReaderForm->HideNewTitlesLoading();
             };
             host.MainWindowAlive = [] { return MainReaderForm && !ApplicationIsClosing(); };
             // Its answer is never part of the first screen, while its
             // request loads the network and TLS libraries (some 6 MB): it
             // goes out once the start is over.
             host.StartDelayMs = 5000;
             BindAutoUpdateHost(std::move(host));
         },
         [] {
             AutoUpdateThreadCleanup();
             BindAutoUpdateHost({});
         }},
        {QStringLiteral("MainReaderForm"),
         [] {
             auto* form = new TMainReaderForm();
             // Closing the program from the frame utilities (the restart and
             // updater hand-overs) is closing the main window; its answer
             // tells whether the close went ahead.
             BindFrameServices({[form] { return form->close(); }});
             form->FirstRun = !g_IniFileExists || g_justUpdateFromVer2;
             // The rest of the start follows the first show as a chain.
             form->RunStartupChain = true;
             // The first show brings back the picture the graphics viewer
             // showed at the last exit.
             form->ShowGraphicsViewerPicture = TfrmMapView::ViewPicture;
             // Its settings and place live in the configuration, from its
             // first opening on (this very show may open it).
             TfrmMapView::SettingsIni = ToolsIni;
             form->RunSpellChecker = true;
             form->resize(1100, 760);
             form->installEventFilter(new TClosingSplash(form));
             if (g_StartMinimized)
                 form->showMinimized();
             else
                 form->show();
             // Shown: the start-up splash goes, in the same round of the
             // window system as the window comes.
             if (frmStartup) {
                 frmStartup->hide();
                 frmStartup->AddProgress(10);
             }
         },
         // The main window frees its views, then the volume manager.
         [] {
             BindFrameServices({});
             delete MainReaderForm;
         }},
        // The copy of verses, its window and the verse popup menu.
        {QStringLiteral("dataModPopupVerses"), CreateCopyTools, FreeCopyTools},
        // The spell checker: its dictionaries load once the main window
        // shows; at the end the custom words are saved.
        {QStringLiteral("qvSpell"), [] { Spell(); }, FreeSpell},
        // What the book views ask of the program: Bible, verse actions,
        // spelling.
        {QStringLiteral("bookViewServices"), BindProgramBookViewServices,
         [] {
             BindBookViewServices({});
             FreeSnippetsManager();
             FreeBookmarksDialog();
             delete frmMapView;
             frmMapView = nullptr;
         }},
        // The one tip window of the hover previews; the Bible views show
        // their link popups in it.
        {QStringLiteral("tips2"),
         [] {
             tips2 = new Ttips2();
             // Book previews take the colour of the active book view's
             // reader; verse previews bring their Bible view's colour with
             // the background their render paints.
             tips2->ReaderColorFor = [](TTipsContentType kind) -> TColor {
                 if (kind != TCT_BOOK || !MainReaderForm)
                     return clNone;
                 const TFmBookView* bv = MainReaderForm->GetActiveBookViewNoCreate();
                 return bv ? bv->ReaderColor() : clNone;
             };
             // The tip's "Paste All to User Editor" offers the book views'
             // editors, as the verse popup menu does.
             tips2->HasUserEditor = [] { return HasBookViewsWithEditor(); };
             tips2->PopulatePasteToUserEditor = [](QMenu* submenu) {
                 if (dataModPopupVerses)
                     dataModPopupVerses->PopulateWithPasteToUserEditorSubItems(submenu);
             };
             TReaderLinkServices services;
             services.TipWindow = TipWindowOf(tips2);
             BindReaderLinkServices(std::move(services));
             // Book views made before the tip preview their topics in it
             // too (later ones get it when they are made).
             if (MainReaderForm)
                 for (TFmBookView* bv : MainReaderForm->BookViews())
                     bv->SetTipWindow(tips2);
         },
         [] {
             BindReaderLinkServices({});
             delete tips2;
             tips2 = nullptr;
         }},
        // The clipboard monitor; the program's copies pause it.
        {QStringLiteral("frmClipboardViewer"),
         [] {
             if (MainReaderForm)
                 CreateClipboardMonitor(MainReaderForm, MainReaderForm->Ini(),
                                        [](TVolume* vol, const TBCVRs& verses) {
                                            VerseCopy::CopyVersesToClipboardDefaults(TVolumes{vol}, verses);
                                        });
         },
         FreeClipboardMonitor},
    };
    return steps;
}

TProgramHooks& ProgramHooks()
{
    static TProgramHooks hooks = [] {
        TProgramHooks h;
        h.buildIndexFiles = BuildBibleIndexFiles;
        h.handOverInstall = [](const QString&) { return CheckAndHandleInstallCommandLineParamEarly(); };
        h.visibleVolumeCount = [] { return g_volMgr ? g_volMgr->volNbr() : 0; };
        h.holdsReadersWork = HoldsReadersWork;
        h.moduleProblem = ModuleFileProblem;
        return h;
    }();
    return hooks;
}
