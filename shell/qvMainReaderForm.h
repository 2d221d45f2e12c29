#pragma once
// The main window: the five multi-docks in which every view panel lives, the
// hidden dock in which new panels wait, the Bible tree panel, the menus,
// toolbars with the verse-reference box, the status bar and the tray icon,
// and the lists of views of each kind.
//
// Life. The program block makes one TMainReaderForm after the module and
// volume managers exist; the constructor builds the window (the steps run in
// one guarded block: an exception is reported and ends the construction with
// a window that still works), the first show builds the views (FormShow), and
// the destructor frees the views before the managers they read, then the
// managers. MainReaderForm points at the window while it exists.
//
// Views. Every view lives in its own dockable panel, made, placed and closed
// here (qvMainBibleViews.cpp, qvMainViewFactory.cpp). Each kind of view has a
// controller (qvViewKinds.h) that keeps its views, the active one, its
// counter of numbers, the views' hooks and its templates: numbers only grow
// during a run, and a closed view leaves its settings and its place as
// templates for the next new view of its kind. Views never talk
// to each other: a view that shows another verse raises OnViewChanged, and
// BV_OnViewChanged moves the views linked to it (nested, counted by
// UpdatingLinkedViews, so only the outermost call updates captions, tree and
// status bar). Requests from outside the views to show a verse end in
// displayVerse (qvMainVerseRouting.cpp).
//
// User-interface thread only.

#include "qvBibleSearchView.h"
#include "qvBibleViewSettings.h"
#include "qvChapterRender.h"
#include "qvColors.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvVersification.h"
#include "qvViewKinds.h"
#include "qvViewsInfo.h"
#include "qvVolumeRefs.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QContextMenuEvent;
class QDialog;
class QEvent;
class QImage;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class TGlobalHotKeys;
class TBlockedCloseWatch;
class TNoticeBar;
class QMenu;
class QMenuBar;
class QStatusBar;
class QSystemTrayIcon;
class QToolBar;
class QUrl;
class TBibleMenu;
class TBibleTextFormatting;
class TBookViewFormatting;
class TMemIniFile;
class TLayouts;
class TModule;
class TReadingPlan;
class TqVDictionary;
struct TSearchMarks;
struct TRenderReadingSession;
class TSpTBXMultiDock;
class TSpTbxDockablePanelEx;
class TVerseSelectEdit;
class TVolume;
class TfmBibleTree;
class TfmBibleView;
class TfmBibleSearch;
class TfmBookSearch;
namespace BookSearch {
struct TSearchParams;
}
class TFmBookView;
class TRichDoc;
class THandOverReceiver;
struct THandOverRequest;
class TqvDockManager;
class ICustomizeDockSystemMenu;
class TfrmWelcome;
class TfrmCustomWelcome;
class TfrmDonate;
class TfrmSplash;
class TfrmHtmlViewer;
class TfrmDailyReading;
struct TReadingPlanSession;

// Nesting depth of linked-view moves; above 0 a verse change was caused by
// synchronisation.
extern int UpdatingLinkedViews;
// Set while displayVerse forwards a verse to the verse-link target views.
extern bool FForwardingVerseLinkVerseTargetView;
// Set while a clicked verse link is shown in the verse-link target views.
extern bool UpdatingVerseTargetView;

class TMainReaderForm : public QMainWindow, public IViewsInfo {
    Q_OBJECT
public:
    // Builds the window. The configuration is the program's store unless a
    // test gives another one.
    explicit TMainReaderForm(QWidget* owner = nullptr, TMemIniFile* ini = nullptr);
    ~TMainReaderForm() override;

    // ---- Start ----
    // Runs once, at the first show (also callable directly by tests).
    void FormShow();
    // The state of one restore's progress texts: when the step began and
    // ended, and the milliseconds gone by since the text was last shown.
    struct TLytProgress {
        qint64 startMs = 0;
        qint64 endMs = 0;
        qint64 sumMs = 0;
    };
    // Builds the views an INI in layout form describes (the configuration
    // store at the first show) and places every panel. With progress (a
    // restore) it shows its steps' progress texts.
    void BuildViews(TMemIniFile* ini, TLytProgress* progress = nullptr);
    // The busy texts of writing ("Saving layout: n%") and restoring
    // ("Loading layout: n%"). A time-tested loading text is shown only from
    // 1.5 s after the last one shown; unlock lets the status bar repaint
    // through the window's redraw lock meanwhile. The step's start is now
    // afterwards.
    void SaveLytStatus(int percent);
    void LoadLytStatus(int percent, TLytProgress& progress, bool timeTest, bool unlock);
    // Test seams: the clock of the progress rule (milliseconds), and a
    // witness of every progress text shown.
    std::function<qint64()> LytClockOverride;
    std::function<void(const QString& text)> OnLytStatus;
    // Panel sections the last restore skipped: no plain number, a number
    // given twice, or beyond MaxLayoutViewsPerKind views of a kind.
    int LayoutSkippedPanels() const { return FLayoutSkippedPanels; }
    // Writes the window's arrangement and every view's settings into the
    // configuration store (when the window closes).
    void SaveLayoutToConfig();
    // The window's whole arrangement as layout text (INI text, CR LF); every
    // view writes its settings into the configuration store on the way.
    QString GetCurrentLayoutAsSingleString();
    // Closes every view and rebuilds the window from layout text. False when
    // a view would not close: the layout is then not applied and the reader
    // is told; the views that were not closed stay. Both the restoring and
    // the initialising flag are off afterwards, on every path. With
    // keepReaderPlace the Bible views open at the reader's verse rather than
    // at the one the text holds (a template's place is nobody's).
    bool RestoreLayoutFromString(const QString& text, bool keepReaderPlace = false);
    // Writes the main window's and every view's settings into the
    // configuration store. At shut-down (the close) it also counts the run
    // and advances the splash; a manual save leaves the initialising flag as
    // it found it (off).
    void ConfigUpdate(bool shutdown);
    // Writes the layout and the views' state into the store while the
    // program runs, so that the running saves of config.ini hold them; a
    // moment when they are in motion (a layout being built, a dialog, a
    // drag) is left to the next call; while a view is maximised only the
    // views' own state is taken. Once the start has told the new modules,
    // the module list follows the modules of the run.
    void CollectStateForSaving();
    // Runs maximize (the reader maximising dp) with the arrangement it
    // leaves and dp's mark written into the store around it, for the
    // running saver: while the view stays maximised the saver takes the
    // views' own state only.
    void CollectLayoutAroundMaximize(TSpTbxDockablePanelEx* dp, const std::function<void()>& maximize);
    // "info.run.times" after a run from startMs to nowMs: one more when the
    // run took 2 whole minutes or more, or overrideDelay.
    static int NextRunTimes(int runTimes, qint64 startMs, qint64 nowMs, bool overrideDelay);
    // Bound by the picture window: true with the module id, topic id and
    // picture index while it is visible with a module picture.
    std::function<bool(QString& modId, int& tid, int& gridx)> GraphicsViewerState;
    // Bound by the picture window: shows picture as the gridx-th picture of
    // topic tid of md and brings the window up (made when missing).
    std::function<void(const QImage& picture, TModule* md, int tid, int gridx)> ShowGraphicsViewerPicture;
    // Whether this window runs the program's spell checker (set at start;
    // off in tests of the window alone): its first show starts the
    // dictionary loader, its close waits for it (qvMainSpelling.cpp).
    bool RunSpellChecker = false;
    void SpellingShown();
    void SpellingClosing();
    // At the first show: the picture the window showed at the last exit
    // ("graphics.viewer" keys) comes back in it. A module or topic gone
    // since, or a topic without that picture or any after it, opens nothing.
    void RestoreGraphicsViewer();
    // Views of one kind a layout may build at most.
    static constexpr int MaxLayoutViewsPerKind = 99;
    // The number a layout gives a panel, from the text after its kind's
    // panel prefix ("7" of "_book_view_dock_7"): plain digits (at most 6)
    // of a number from 1, else -1. Leading zeros name the same view.
    static int LayoutViewNumber(const QString& digits);
    // Whether the configuration was made new at this start (first run or an
    // upgraded one): the default views are then created.
    bool FirstRun = false;

    // The program's handler of an exception that escaped an event handler
    // (it stopped the start or a command): the reader is told in words,
    // once per action. action numbers the reader's input (a key, a click)
    // the exception came in the wake of; a second exception of the same
    // action, or one while the message is still open, goes to the trace
    // only, so a handler that fails at every paint cannot pile up boxes.
    // The message is shown from the event loop, not inside the handler
    // that failed.
    static void OnException(const QString& message, quint64 action = 0);
    // A notice across the top of the view area that takes no keys and
    // stays until the reader closes it (a new one replaces its text);
    // type: MB_ICON* flags. WindowNotice: the text shown, empty for none.
    void ShowWindowNotice(const QString& text, unsigned type);
    QString WindowNotice() const;
    // Closes the notice when it still shows text.
    void CloseWindowNotice(const QString& text);
    static QString ExceptionText(const QString& message);

    // Name (no folder) of the help file of the current language, or empty.
    QString GetCurrentHelpFileName() const;
    // Help (F1): the reader's guide in the help window at its contents
    // (qvMainWebLinks.cpp). A help file of the program folder for the
    // language ("quorvel.<lang>.html", "quorvel_<lang>.html", then
    // "quorvel.html") takes the place of the built-in guide.
    void actQVHelpExecute();
    static QString HelpFileNameFor(const QString& programDir, const QString& language);
    // The language menu's item for that language name was chosen.
    void OnChangeLanguage(const QString& languageName);
    // Activates the view of the list named storedName, else the first one.
    static void ActivateView(const QList<QWidget*>& views, const QString& storedName);

    // ---- Layout menu, user layouts and layout files (qvMainLayoutMenu.cpp) ----
    // The "Layout" menu: the user layouts by name (the last used one bold),
    // the templates, rename, delete, save (as a new layout or into one),
    // autosave, export and import. Items carry the layout id as their data.
    QMenu* cmdLayout = nullptr;
    QMenu* cmdPredefinedLayouts = nullptr;
    QMenu* cmdRenameLayout = nullptr;
    QMenu* cmdDeleteLayout = nullptr;
    QMenu* cmdSaveCurrentLayout = nullptr;
    QAction* actLtSaveAs = nullptr;
    QLineEdit* txtLtSave = nullptr;
    QAction* actLtExport = nullptr;
    QAction* actLtImport = nullptr;
    // (Re)builds the template items, the user layout items.
    void InitializeDefaultLayouts();
    void InitializeSavedLayouts();
    // The user layout items in menu order, the template items.
    QList<QAction*> UserLayoutItems() const;
    QList<QAction*> PredefinedLayoutItems() const;
    // The layout's name an item shows (its caption without "&" doubling).
    static QString LayoutCaption(const QAction* item);
    // A template for the welcome dialog: previewed (restored, nothing else
    // changes; id + 8 when id has no row) or applied as its item is.
    void ApplyDefaultLayout(int LayoutID, bool PreviewOnly);
    // Applies a layout item (user or template). A layout without stored
    // data is not applied and the reader is told.
    void actLtUser(QAction* item);
    // Offers to save the window into the last used user layout: asked
    // (Ctrl+Shift+S) or as the autosave before a switch.
    void UpdateLastSavedLayout(bool autosave);
    // Popup handlers: they fill and show what the menus offer now.
    void cmdLayoutPopup();
    void cmdSaveCurrentLayoutPopup();
    void cmdDeleteLayoutPopup();
    void cmdRenameLayoutPopup();
    // Saves the window as a new user layout named name, or into the layout
    // of a replace item (sender); false when refused (an empty name) or the
    // store failed.
    bool txtLtSaveAcceptText(QAction* sender, const QString& name);
    // The save-as action (sender null) or a replace item.
    void actLtSaveAsExecute(QAction* sender);
    void OnDeleteLayout(QAction* layoutItem);
    bool OnRenameLayout(QAction* layoutItem, const QString& text);
    void cmdAutoSaveLayoutClick();
    void actLtExportExecute();
    void actLtImportExecute();
    // Exports to / imports from a layout file at path (the dialogs' ends).
    bool ExportLayoutTo(const QString& path);
    bool ImportLayoutFrom(const QString& path);
    // The user layouts and the templates (null without).
    TLayouts* UserLayouts() const;
    TLayouts* DefLayouts() const;
    // Test seams: the layout sets instead of the user-data manager's, and
    // the file dialogs' answer (save: the export dialog; empty: cancelled).
    std::function<TLayouts*()> UserLayoutsOverride;
    std::function<TLayouts*()> DefLayoutsOverride;
    std::function<QString(bool save)> LayoutFileAnswer;

    // ---- View factory ----
    bool NewViewInitialize(TSpTbxDockablePanelEx* dp, bool floatShift, bool& recent, bool& alwaysFloat);
    void NewViewFinalize(bool floatShift, bool alwaysFloat, TSpTbxDockablePanelEx* dp, const QString& sourceSection);
    void FloatDPWithDefaultSettings(TSpTbxDockablePanelEx* dp);
    // A new view alone in a side column or row is made wide (high) enough
    // to be read.
    void GiveNewViewRoom(TSpTbxDockablePanelEx* dp);
    void FloatDpInTmpDock();
    void MinimizeIconUpdate(TSpTbxDockablePanelEx* dp);
    void MaximizeIconUpdate(TSpTbxDockablePanelEx* dp);
    // Panel and view name prefixes, caption and template sections of a kind.
    static QString PanelPrefix(TViewKind kind);
    static QString ViewPrefix(TViewKind kind);
    static QString ViewTemplateSection(TViewKind kind);
    static QString DockTemplateSection(TViewKind kind);
    QString ViewCaption(TViewKind kind, int number) const;
    // Puts a new panel where its kind goes while the program starts (or a
    // caller asks for it): the middle when it is empty, else the kind's edge
    // docks with their sizes. parent (book views) overrides the rule.
    void PlaceByRule(TViewKind kind, TSpTbxDockablePanelEx* dp, TSpTBXMultiDock* parent = nullptr);
    // The factory of the kinds other than Bible views: numbered, named,
    // placed by rule or from the kind's templates, activated; null when the
    // reader cancelled the placement. The view is the panel's client.
    QWidget* CreateView(TViewKind kind, const QString& dockName, bool activate, const TViewHooks& hooks,
                        TSpTBXMultiDock* parent = nullptr);
    // The views of a kind other than Bible views in creation order and its
    // active one (Bible views: BibleViews(), GetActiveBibleViewNoCreate()).
    const QList<QWidget*>& Views(TViewKind kind) const;
    QWidget* ActiveView(TViewKind kind) const;
    // A panel of a kind made by CreateView closes: its settings and place
    // become the kind's templates, another view of the kind becomes active.
    void ViewPanelClose(TViewKind kind, TSpTbxDockablePanelEx* dp);
    void ViewPanelActivated(TViewKind kind, TSpTbxDockablePanelEx* dp);

    // ---- Book views ----
    // A new book view showing every module, placed like any new view; null
    // when the reader cancelled the placement.
    TFmBookView* actNewBookViewExecute();

    // ---- Routing of book topics, words and verses (qvMainBookRouting.cpp) ----
    TFmBookView* GetActiveBookViewNoCreate() const;
    QList<TFmBookView*> BookViews() const;
    // The topic-display cascade for a request of sender (a book, book search
    // or Bible view, or null); true when a book view showed the topic. A
    // found topic carries the hits the view marks (marks; null otherwise).
    bool BSV_TopicDisplay(QObject* sender, TModule* md, int topicid, const QString& anchor,
                          const TSearchMarks* marks = nullptr);
    bool BKV_LookupWord(TFmBookView* sender, TModule* md, int topicid, const QString& word, bool checkSenderFirst);
    // A verse clicked in a book view: its first verse, in the Bible of the
    // key (TVolumeManager::VolumeKey, or a title; empty: the views' own),
    // with session rpsid of the sender's reading plan (0: none).
    void BKV_OnVerseClick(TFmBookView* sender, int fvi, const QString& bible, int rpsid);
    void BKV_OnCmtBCVRChanged(TFmBookView* sender, const TBCVR& bcvr);
    void BKV_OnDctSubjChanged(TFmBookView* sender, const QString& subj);
    void BKV_DisplayedTopic(TFmBookView* sender, TModule* md, int tid);
    void BKV_AlphaTreeChanged(TFmBookView* sender, TModule* md);
    // A view left oldModule: unless another view shows it (then the
    // formatting actions are not touched either), its topics are dropped
    // through the queue, by the module's id.
    void BKV_ModuleViewChange(TFmBookView* sender, TModule* oldModule, TModule* newModule);
    void BKV_LayoutUpdated(TFmBookView* sender, const QString& layoutName);
    void BKV_ModulePropertiesChanged(TFmBookView* sender, TModule* md);
    void BKV_ShowHiddenTopicsChanged(TFmBookView* sender, TModule* md);
    // The queued unload of a module's topics, by module id: a module gone
    // meanwhile, or shown by a book view by then, is left alone.
    void PostUnloadModuleTopics(const QString& moduleId);
    void WMUnloadModuleTopics(const QString& moduleId);
    // The active book view and those linked even when inactive follow a
    // Bible view's verse, and a clicked word.
    void BookViewsFollowVerse(int vindex);
    // The book views follow the verse of a Bible view that moved once that
    // view's reader has drawn its new text (or after a short wait when no
    // drawing comes: the view hidden or covered). Moves before then are
    // followed once, to the latest verse.
    void BookViewsFollowVerseAfterFrame(TfmBibleView* sender, int vindex);
    // The verse the book views are still to follow (0: none), and the
    // follows run so far (inspection).
    int PendingFollowVerse() const { return FFollowVerse; }
    int FollowsRun() const { return FFollowsRun; }
    // The reloads of the Bibles done in this run (Ctrl+Shift+R).
    int BibleReloads() const { return FBibleReloads; }
    // Waiting for a drawing when none comes, in ms.
    static constexpr int kFollowFallbackMs = 150;
    void BV_OnWordClick(QObject* sender, const QString& word);
    // A Yes/No question with the dock guide over shaded's panel meanwhile.
    bool AskOverView(const QString& key, TModule* md, QWidget* shaded);
    // The book view that showed a topic last, the key of the last routing
    // question, and the formatting-action updates asked for (inspection).
    TFmBookView* DisplayTopicBookView() const;
    QString LastRoutingQuestion() const { return FLastRoutingQuestion; }
    int BookViewActionUpdates() const { return FBookViewActionUpdates; }
    // Topic lists the queued unload dropped (inspection).
    int TopicListsUnloaded() const { return FTopicListsUnloaded; }

    // ---- Start-up chain and new modules (qvMainStartChain.cpp) ----
    // Set by the program: the first show posts the start-up chain (tests
    // leave it off; the book indexing then starts at the first show).
    bool RunStartupChain = false;
    void PostStartupChain();
    void WMCheckForWelcomeScreen();
    void WMContinueStartup();
    void WMCheckForModuleErrors();
    void WMCheckForNewModules();
    void WMCheckForDonateDialog();
    void CheckForInstallParam();
    // Reading-plan templates missing from the saved module list: asks
    // whether to run "New Bible Reading Plan..." (the last step of the
    // new-modules check).
    void CheckForNewReadingPlanTemplates();
    // The new modules' question and placing (the first part of that check).
    void OfferNewModules();
    // The last start step: the daily-readings window is made, and shown
    // (not modal) when it says it is due at start. Test seams: whether it
    // is due, and what showing it does (unbound: the window's own answer,
    // and "Daily Readings...").
    void CheckForDailyReadingsDialog();
    std::function<bool()> DailyReadingsDueAtStart;
    std::function<void()> ShowDailyReadings;
    // ---- Daily readings (qvMainDailyReading.cpp) ----
    // The window, made once and kept; its links reach the Bible and book
    // views through the two handlers below.
    TfrmDailyReading* DailyReadingWindow();
    // "Daily Readings...": shows the window (not modal) and brings it up.
    void actDailyReadingExecute();
    // The window lists its readings again when it is shown (a session was
    // ticked, a plan made, a module deleted or a devotional chosen).
    void ReloadDailyReadings();
    // A range link of the window: reading starts at its first verse in the
    // Bible view that takes links, with the plan's session when there is one.
    void DR_OnBookVerseClick(int fvi, int tvi, TVolume* volume, const TReadingPlanSession* RPS);
    // A plan or devotional link: its topic in a book view.
    void DR_OnBookTopic(TModule* md, int tid, const QString& anchor);
    // Frees the window (with the views, before the modules go).
    void FreeDailyReadingWindow();
    // ---- Cross-reference sets (qvMainCommands.cpp) ----
    // "Organize cross-references...": the set manager, modal, with the active
    // Bible view's Bible (else the default Bible) and section; every Bible
    // view renders again when the sets changed (the views hold the sets they
    // show until then, and the manager may have freed some).
    void actOrganizeXRefsExecute();
    // WM_EXECUTE_ORGANIZE_XREFS (sent by the add window and the Bible view
    // options): the same.
    void WMExecuteOrganizeXRefs();
    // The Bible named by "vol.default" becomes the default again, in the
    // volume manager, every Bible view and this window (the new-modules
    // check may have added the Bible it names).
    void RecheckForDefaultVolume();
    // Places a module in a book view, making one when none takes it; false
    // when the reader asked to stop a series. taken: the view that took it.
    bool AddNewModule(TModule* md, bool askContinue, bool silent = false, TFmBookView** taken = nullptr);
    // "New user module...": the new-module dialog, then the file of its kind
    // (a dictionary set up by SetUpNewDictionary), placed in a book view.
    void cmdNewCmtClick();
    // A new dictionary's subject font ("Accordance", 14) and, per ticked
    // language, its Strong's, lemma and (with glosses) gloss flags and one
    // empty topic per lemma given (sorted, without duplicates; Hebrew
    // first); with a language ticked, its subject word index is built.
    static void SetUpNewDictionary(TqVDictionary& md, bool hebrew, bool greek, bool glosses,
                                   QStringList hebrewLemmas, QStringList greekLemmas);
    // "New Bible Reading Plan...": the wizard, then the new plan is placed
    // in a book view, which shows its calendar.
    void actNewReadingPlanExecute();
    // WM_NEWREADINGPLAN (posted): runs the command after the current event.
    void WMNewReadingPlan();
    const QStringList& StartupSteps() const { return FStartupSteps; }

    // ---- Welcome screens and the donation notice (qvMainWelcome.cpp) ----
    // The welcome dialog over this window, modal (at a first run with its
    // first-time flag); the Help menu's "Welcome Screen" shows it too.
    void ShowWelcomeDialog(bool firstTime);
    QAction* cmdWelcomeScreen = nullptr;
    // Test seam: runs with the dialog shown (not modal) instead of its
    // modal loop; the dialog is freed when it returns.
    std::function<void(TfrmWelcome& dlg)> OnWelcomeDialog;
    // The language menu at a screen point (the welcome dialog's link).
    void ShowLangsMenuAt(const QPoint& screenPos);
    // The custom welcome screen (one book topic over the window), at start
    // unless the reader asked to hide it, and from its Help menu item,
    // which the welcome INI's "menu" names (hidden without).
    void CreateCustomWelcomeForm(bool FromMenu);
    void mnuCustomWelcomeClick();
    QAction* mnuCustomWelcome = nullptr;
    QAction* sepCustomWelcome = nullptr;
    // Test seam: runs with the custom welcome screen shown (not modal)
    // instead of its modal loop.
    std::function<void(TfrmCustomWelcome& form)> OnCustomWelcomeForm;
    // The donation notice (made on first use, then reused; not modal), by
    // the start-up step when due and by "Give a Gift".
    void WMShowDonateDialog();
    QAction* actGiveAGift = nullptr;
    TfrmDonate* DonateDialog() const;
    // The About box (Help > About): made on first use, then reused; modal.
    void actAboutExecute();
    QAction* actAbout = nullptr;
    TfrmSplash* SplashDialog() const;
    // How often the start-up step found the notice due (it is then posted).
    int DonateNoticesPosted() const { return FDonateNoticesPosted; }
    // Test seam: the clock of the donation schedule.
    std::function<QDateTime()> DonateNowOverride;
    QString LastNewModuleText() const { return FLastNewModuleText; }

    // ---- Bible search views ----
    // A new Bible search view, placed like any new view; null when the
    // reader cancelled the placement.
    TfmBibleSearch* actNewSearchViewExecute();
    // "Search the Bible": the active search view takes the reader's query
    // (Activate); with Ctrl held, or without a search view, a new one.
    TfmBibleSearch* actSearchExecute();
    // The active Bible search view, or null.
    TfmBibleSearch* GetActiveSearchViewNoCreate() const;

    // ---- Book search views (qvMainBookSearch.cpp) ----
    // A new book search view, placed like any new view; null when the
    // reader cancelled the placement.
    TfmBookSearch* CreateBookSearchView();
    TfmBookSearch* GetActiveBookSearchViewNoCreate() const;
    // A found topic of the book search view sender to a book view through
    // the topic-display cascade (md null: the active one drops its marks).
    void BSV_TopicDisplay(TfmBookSearch* sender, TModule* md, int topicid, const QString& anchor, const BookSearch::TSearchParams& params,
                          int RefTopItemTCnt, const QStringList& RefLinkNos);
    // ---- Routing of searches and word studies (qvMainSearchRouting.cpp) ----
    // What a Bible search view searches: the active Bible view's Bible (else
    // the window's current one), its book, section and verse-rule switches;
    // a clicked result (one Bible: the verse display, with that Bible when
    // the view asks to change to it; more: the active Bible view, in them).
    TfmBibleSearch::TSearchVolumeInfo DSV_GetSearchVolume();
    // A hit opened in a search view: vref holds the marked words of each
    // searched Bible (empty: verseIndex alone).
    void DSV_SearchResultClick(int verseIndex, const TVsRefArray& vref, const TVolumes& vols, bool changeVolume,
                               const QString& SavedSetName);
    // The Bible last handed to a Bible search.
    TVolume* SearchVolume() const { return m_searchVolume; }
    static std::pair<std::function<bool(const QString&)>, QString> BibleViewToggles(TfmBibleView* bv);
    // A word to search in the Bibles: without a Bible search view one is
    // made (after a note); an existing view keeps its own Bibles.
    void BV_OnSearch(TfmBibleView* sender, const QString& patternW, TVolume* vol, bool exactQuotes);
    void BKV_BibleSearch(const QString& word);
    QString LastWordStudy() const { return FLastWordStudy; }
    // A commentary topic was saved: Bible views showing it for that range
    // refresh.
    void BKV_CmtTopicUpdated(TFmBookView* sender, TModule* cmt, const TBCVR& bcvr);

    // ---- Maximising and minimising views ----
    // The panel is the given one (its own button), else the panel activated
    // last; without one the reader is told to click a view first.
    void actMaximizeViewExecute(TSpTbxDockablePanelEx* dp = nullptr);
    void actMinimizeViewExecute(TSpTbxDockablePanelEx* dp = nullptr);
    // Maximise or restore (minimise or restore) a panel: a maximised panel
    // alone fills the middle area (a floating one its monitor's work area), a
    // minimised one shows as its caption on the "Views" toolbar.
    void VIEW_Maximize(TSpTbxDockablePanelEx* dp);
    void VIEW_Minimize(TSpTbxDockablePanelEx* dp);

    // ---- Dock events, captions and the status bar (qvMainDocking.cpp) ----
    // After a panel docked, floated or changed dock: its marks, resizing,
    // caption, the local buttons of every multi-dock, ghosting while it
    // floats, its dock's splitters. Anything but a view panel is ignored.
    void GeneralDockChanged(TSpTBXDockablePanel* sender);
    // Before a panel changes dock: ghosting of a floating panel.
    void GeneralDockChanging(TSpTBXDockablePanel* sender, bool floating);
    // Whether a multi-dock takes a panel: never a panel that cannot dock
    // (always floating); the middle area takes a panel being dragged in only
    // while the pointer is 50 pixels or more inside the main panel's edges.
    bool RequestDock(TSpTBXDockablePanel* panel, TSpTBXMultiDock* dock, const QPoint& globalPos) const;
    static bool MiddleAreaAccepts(const QRect& mainPanelScreenRect, const QPoint& globalPos);
    // Shows or hides the local minimise and maximise buttons of every
    // docked panel per multi-dock ("minmaxbuttons" shows them where a
    // column holds more than one panel).
    static void UpdateLocalMinMaxButtons(TqvDockManager* docks, TSpTbxDockablePanelEx* changed, bool minMaxButtons);
    // "Show/hide windows captions": every view's caption follows the action.
    void ShowHideDockCaptionsAll();
    // The busy text of stBarMain and the secondary progress bar: the
    // receivers of StartLongOperation ... EndminiLongOperation (bound while
    // the window lives; queued from other threads).
    void LongOperation(int step, const QString& text);
    void miniLongOperation(int step, const QString& text, int progress);
    QWidget* miniStatToolbar = nullptr;
    QProgressBar* miniProg = nullptr;
    // Book views' reader margins from "page.margins.global.ltrb"
    // ([BookMargins]): four numbers left, top, right, bottom, else 5,5,5,0.
    static QMargins GlobalBookMargins(const QString& ltrb);
    void ApplyGlobalBookMargins();
    // Sets one book view's reader margins (bound by the book views).
    std::function<void(QWidget* bookView, const QMargins& margins)> ApplyBookViewMargins;
    // Verses from outside (the clipboard monitor) go to the active Bible
    // view's list; a minimised window comes back.
    void AddVersesToList(const QList<quint32>& vindexes, const QList<TVolume*>& volumes);
    // Bible tree options.
    void cmdBibleTreeShowIconsClick();
    void edtBibleTreeNumberingFormatAcceptText(const QString& text);
    void cmdBibleTreeNumberingFormatRestoreClick();
    QLineEdit* edtBibleTreeNumberingFormat = nullptr;
    QAction* cmdBibleTreeNumberingFormatRestore = nullptr;

    // ---- Window behaviour (qvMainWindowBehaviour.cpp) ----
    // Wheel and Back/Forward buttons reach the control under the pointer,
    // which takes the focus ("wheel.scrolling.on.pointer"); the drop-down
    // list of the reference box keeps its own.
    bool AppOnMessage(QObject* watched, QEvent* e);
    // The key-state flags of a mouse button event as the X-button rule
    // reads them (0x20 first X button, 0x40 second, 0x08 Ctrl, 0x04 Shift,
    // 0x01/0x02/0x10 left, right, middle); a press qualifies only with
    // exactly one X button and nothing else.
    static int XButtonKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    static bool XButtonQualifies(int keyState);
    // The desktop session ends: the close query runs; when it allows, the
    // program ends.
    void EndSessionRequested();
    // The desktop asked the window to close (its frame's close button, the
    // window manager) while a modal dialog held it, which Qt alone would
    // drop: the dialogs and menus go as if cancelled, then the window closes
    // as always; true when it closed. The program then ends.
    bool CloseOverModalDialogs();
    // Minimising with a visible tray icon leaves the task bar for the tray;
    // restoring brings the window back.
    void TrayMinimize();
    void TrayRestore();
    bool InTray() const { return FInTray; }
    // The four global hot keys (Ctrl+Shift + the configured keys).
    void RegisterCMHotKey();
    void UnregisterCMHotKey();
    void RegisterCMForceParseHotKey();
    void UnregisterCMForceParseHotKey();
    TGlobalHotKeys* HotKeys() const { return FHotKeys; }
    // The hot keys' ids.
    enum : int { hkChangeLang = 1, hkReloadBibleModule = 2, hkPasteFromCM = 3, hkParseClipboard = 4 };
    // What a global hot key asks: Ctrl+Shift+L loads the current language
    // file again, Ctrl+Shift+R opens the Bible of every Bible view again
    // from its file; the clipboard monitor's two keys run its hooks below.
    void WMHotKey(int id);
    // Bound by the clipboard monitor: paste back, parse the clipboard now.
    std::function<void()> ClipboardMonitorPasteBack;
    std::function<void()> ClipboardMonitorParseNow;
    // Runs before WMHotKey when set (a test's window on the hot keys).
    std::function<void(int id)> OnGlobalHotKey;
    // The Bible of each Bible view in list order, opened again from its
    // file: a view that shows a Bible reloaded for an earlier view takes
    // the new one; the wait box says which Bible is read.
    void ReloadBibleModules();
    QAction* mnuParseClipboard = nullptr;
    // The toolbars' context menu (a right click on a toolbar or the menu
    // bar): the items of "Toolbars" of the View menu, 5 pixels below the
    // pointer; the menu before it is freed.
    void dckTopMouseDown(const QPoint& globalPos);
    QMenu* cmdViewToolbars = nullptr;
    QMenu* ToolbarsPopup() const;
    void FillToolbarsMenu();
    // The "Views" toolbar shows while it holds a minimised view and its
    // item is checked.
    void UpdateMinViewsBar();
    // The application's filter hands it every context-menu event: true when
    // it opened the toolbars' menu.
    bool ToolbarContextMenu(QWidget* on, QContextMenuEvent* e);
    // "memory.check.interval" seconds, kept within 2..120, in milliseconds.
    static int MemoryCheckIntervalMs(int seconds);
    void MemoryCheckTimerEvent();
    QTimer* FMemoryCheckTimer = nullptr;
    // The splitters follow their docks: at once, or after 10 ms.
    void ReAlignMDckSplitters(TSpTBXMultiDock* dock);
    void ReAlignMDckSplittersTimer(TSpTBXMultiDock* dock);
    // Splitter thickness of every splitter in a widget tree.
    static void SetSplitterDimensions(QWidget* component, int value);

    // ---- Bible views ----
    TfmBibleView* CreateBibleView(const QString& dockName, bool activate);
    void actNewBibleViewExecute();
    TfmBibleView* GetActiveBibleView();
    void EnsureActiveBibleView();
    TfmBibleView* GetActiveBibleViewNoCreate() const { return FBibleViews.Active(); }
    TVsRef GetCurrentVerse() const { return m_currentVerse; }
    void SetCurrentVerse(const TVsRef&) {}
    QString GetActiveBibleViewIniSection() const;
    void AssignBibleViewHandlers(TfmBibleView* view);
    void BV_OnViewChanged(TfmBibleView* sender, const TVsRef& vsRef, TVolume* volume, TViewType viewType);
    void BV_OnActivate(TfmBibleView* sender);
    void BV_OnNewWindow(TfmBibleView* sender, bool jump, TVolume* volume, TViewType viewType);
    void BV_OnCloseView(TfmBibleView* sender);
    void DBV_Activated(TSpTbxDockablePanelEx* dp);
    bool DBV_CloseQuery(TSpTbxDockablePanelEx* dp);
    void DBV_Close(TSpTbxDockablePanelEx* dp);
    const QList<TfmBibleView*>& BibleViews() const { return FBibleViews.Views(); }
    // Requests of the views: a clicked verse link (to the target views, or
    // with Ctrl to the next view), the list of views, a saved Bible set, and
    // the "Synchronize with" drop-down (one item per other view, checked
    // when the active view follows it).
    void BV_OnVerseLink(TfmBibleView* sender, TBCV bcv, TVolume* volume, bool& handled);
    void BV_OnGetAllBibleViews(TfmBibleView* sender, QList<TfmBibleView*>& views) const;
    // A view's verse list changed the stored lists: the other views' lists follow.
    void BV_OnVerseListChanged(TfmBibleView* sender, int action, int vlid, const QString& title);
    void BV_OnBibleSetSaveEvent(TfmBibleView* sender, const QString& savedBibleSetName);
    // The default Bible (sender: the view it was chosen in, or none): the
    // volume manager keeps it ("vol.default"), the other views and this
    // window take it.
    void BV_OnSetDefaultVolume(TfmBibleView* sender, TVolume* vol);
    // A Bible's short title given in one view: kept in its "bible:" section
    // ("short.title"); the other views' tabs follow.
    void BV_OnVolumeRenamed(TfmBibleView* sender, TVolume* volume);
    // A view's chapter changed (an edit of its content): every view that
    // shows the same chapter of the same Bible the same way draws it again,
    // the sender included.
    void BV_OnChapterContentChanged(TfmBibleView* sender);
    // The scope of the active Bible search view, for a view's menus;
    // without one, no Bibles and the description left as it was.
    void BV_OnSearchInfos(TfmBibleView* sender, QString& description, TVolumes& volumes);
    void BV_OnSyncPopup(QMenu* menu);
    void BV_OnSyncClosePopup();
    void OnSyncItemClick(QAction* item);
    void OnSyncItemSelect(QAction* item);
    // Test seam: the keyboard modifiers a link click is read with.
    std::function<Qt::KeyboardModifiers()> KeyboardModifiersOverride;
    // The panel a view lives in, or null.
    static TSpTbxDockablePanelEx* PanelOf(const QWidget* view);
    // The suffix of window captions: the program file's version, or its name
    // when it was renamed, then "custom.caption".
    static QString ExeVersionSuffix(const QString& exeFileName, const QString& fileVersion, const QString& customCaption);

    // ---- Verse-reference box and verse routing ----
    void txtVRefPopulate(const QString& text, TRefPickLines& items);
    void txtVRefSelectedItem(const TRefPickLines& items, int itemIndex);
    void BibleMenuClick(int book, int chapter, int verse);
    // RPSs: reading-plan sessions; the first is marked by the views that show the verse.
    void displayVerse(const TVsRefArray& vref, bool useTargetView, TVolume* volume,
                      const TRenderReadingSessions& RPSs = {});
    void DisplayVerseAndRestore(int vindex);
    void OnBibleTreeShowBCV(TBCV bcv);
    void cmdCollapseAllClick();
    void cmdSyncTreeClick();

    // ---- State ----
    TMemIniFile* Ini() const { return m_ini; }
    TqvDockManager* Docks() const { return FDocks; }
    TSpTBXMultiDock* MultiDock(int area) const;
    bool Initializing() const { return m_initializing; }
    bool RestoringLayout() const { return FRestoringLayout; }
    void SetRestoringLayout(bool v) { FRestoringLayout = v; }
    bool Destroying() const { return FDestroying; }
    TVolume* CurrentVolume() const { return m_currentVolume; }
    TViewType CurrentViewType() const { return m_currentViewType; }
    int BibleViewUniqueId() const { return FBibleViews.Counter(); }
    TSpTbxDockablePanelEx* LastActivatedDP() const { return FLastActivatedDP; }
    // The "Bible text formatting" toolbar and its commands.
    TBibleTextFormatting* Formatting() const { return FFormatting; }
    // The "Book view formatting toolbar", aimed at the active book view.
    TBookViewFormatting* BookFormatting() const { return FBookFormatting; }
    // What the file-type registration did at start: empty (registered as
    // usual), "non-unique" (another copy runs; left alone) or
    // "delete-on-exit" (registered for this run only).
    QString ShellExtAction() const { return FShellExtAction; }
    // ---- Files handed over by later starts ("-install") ----
    // Listens on the window's local socket (TSingleInstance::
    // MainWindowServerName of this process); from the first show on.
    void StartHandOverListener();
    bool HandOverListening() const;
    // One handed-over request (an install, a verse to go to, a word to look
    // up); false when it was dropped.
    bool WMCopyData(const THandOverRequest& request);
    int HandOverCalls() const { return FHandOverCalls; }
    // A file handed over: the window comes to the front, shows the path in
    // its status bar and opens what the program has loaded of it (a Bible
    // text at the current verse).
    void HandleFileFromInstallParm(const QString& path);
    // A handed-over file the library does not hold (a module not yet
    // installed, an archive) is queued in the install window, which is made
    // when missing; the window is shown modally once the request has been
    // answered, or lists the file at once when it is showing already.
    void InstallHandedOverFile(const QString& path);

    // ---- Keys of the whole window and notices to the views (qvMainShortcuts.cpp) ----
    // Alt with a digit or C, G, I, L, P while the window is active (AltGr
    // excluded) and a Bible view is active: the view's key handler gets it
    // and no other control does. True when the key was taken.
    bool IsAppShortcut(int key, Qt::KeyboardModifiers mods) const;
    bool AppShortcutHandler(int key, Qt::KeyboardModifiers mods);
    // Before a module is deleted: every Bible view lets go of it.
    void BKV_ModuleWillBeDeleted(TModule* md);
    void BSV_ModuleWillBeDeleted(TModule* md);
    // A Bible view asks for a book search (scope: TSearchWhat).
    void BV_OnBookSearch(const QString& text, const QString& setName, int scope, bool isRef, const QString& layoutName);
    void BKV_BookSearch(TFmBookView* sender, const QString& text, TModule* md, const QString& setName,
                        const QString& layoutName, bool isRef, int scope);
    // A reading-plan session (by its plan and id) changed in sender (a view,
    // or null): a session done stamps "<plan id>.last.done" of section
    // "DailyReading" with today ("yyyy-mm-dd"); every Bible view and every
    // book view but the sender hears of it.
    void WMReadingPlanSidUpdate(TReadingPlan* plan, int sid, QObject* sender);
    // Test seams: today's date of the stamp; how a book view hears of a
    // session (by default a view showing that plan shows its topic anew).
    std::function<QDate()> TodayOverride;
    std::function<void(TFmBookView* view, const TRenderReadingSession& RPS)> OnBookViewReadingPlanSession;
    // Every Bible view but the active one renders anew with its colours,
    // then the active one.
    void WMRefreshBibleViews();

    // ---- Bookmarks and window keys (qvMainBookmarks.cpp) ----
    // Ten numbered Bible bookmarks: slot i's command carries the verse index
    // of its bookmark as data (0: empty) and is enabled only with one. They
    // live in the configuration section "bookmarks" ("Bookmark0".."Bookmark9"),
    // which is written at once after every change.
    QToolBar* tlbxBkm = nullptr;
    QAction* actAddBkm = nullptr;
    QAction* actAddBkmTo = nullptr;
    QAction* actDelAllBkm = nullptr;
    QAction* actGotoBkm = nullptr;
    // The command of slot i (0..9); any other index throws.
    QAction* GetBkmAct(int i) const;
    // The verse index of slot i's bookmark, 0 for an empty slot.
    int BookmarkVerse(int i) const;
    // Reads the ten slots again: a stored value outside 1..31102 is an
    // empty slot. Captions stay, hints follow.
    void ResetBookmarks();
    // Adds a bookmark on the current verse: into slot (0..9) when given,
    // else into the first empty one of 1..9, 0. Asks before a second
    // bookmark on one verse and before overwriting a slot.
    void actAddBkmExecute(int slot = -1);
    // The "Add bookmark to index" popup (slots 1..9, 0) at the pointer.
    void actAddBkmToExecute();
    // The "View bookmark" popup (slots in use, 0..9) at the pointer.
    void actGotoBkmExecute();
    // Shows slot i's verse when the slot is in use.
    void actBkmExecute(int i);
    void actDelAllBkmExecute();
    // A right click on a bookmark button in use: its delete item. True when
    // the popup was offered.
    bool tlbxBkmMouseUp(QWidget* on, const QPoint& globalPos);
    void BkmDelHandler(int i);
    // The window's last transient popup (bookmarks, toolbars), inspection.
    QMenu* TransientPopup() const;
    // Keys of the whole window, seen before the focused control (also in the
    // floating view windows): view cycling and closing with Ctrl(+Shift)+F9
    // to F12, bookmarks with Ctrl(+Shift)+digit, Shift+F2/F3 to the views'
    // boxes, Ctrl+Shift+S, the active book view's Ctrl+N (new topic), Ctrl+G
    // (topic by id), Ctrl+Shift+N (rename), Ctrl+Shift+D (delete, asked).
    // ---- Preferences and its openers (qvMainOptions.cpp) ----
    // File and tray menu "&Preferences...".
    QAction* actOptions = nullptr;
    // Shows Preferences (restoring a hidden window first), then turns
    // "Add Titles..." off while a background check is on and starts the
    // check again.
    void actOptionsExecute();
    // Preferences on a given tab ("tabClip", "tabGlobalBibleView",
    // "tabGlobalBookView"; empty keeps the last one), with a Bible to select
    // in the Bible texts list; true for OK.
    bool ShowPreferences(const QString& tab, TVolume* selectVol = nullptr);
    // A Bible view asks to reorder its Bibles: Preferences on the Bible
    // texts, then the update check as after the command.
    void BV_OnReorderVolumes(TfmBibleView* sender);
    // A book view asks for the global settings: Preferences on "Global
    // Bookview".
    void BKV_BookViewGlobalSets(TFmBookView* sender);
    // "Add Titles..." off while either background check is on, then the
    // background check started (after Preferences and a reorder request).
    void RestartBackgroundUpdateCheck();

    // ---- Options applied, skin colours, hints, translation (qvMainOptions.cpp) ----
    // Applies the stored options to the running program (after Preferences,
    // from the tray menu): views, splitters, hot keys, live spelling.
    void ApplyOptionsIfNeeded();
    // Pushes colours and book-view settings to every open view (also after
    // a change of skin).
    void UpdateViewsFromOptions();
    // The status bar's form of a hint: each CR and LF a blank, a text over
    // 150 characters cut to 150 followed by "...".
    static QString StatusHintText(const QString& hint);
    // A hint window's rectangle kept on its monitor's work area: one that
    // starts inside but runs past the right (bottom) edge moves left (up)
    // by the excess.
    static QRect HintRectInWorkArea(const QRect& r, const QRect& area);
    // Dock splitter thickness for "splitter.size" (kept to 1..100: below 1
    // counts as 1, a hand-edited larger value as 100) at dpi dots per inch.
    static int SplitterThickness(int value, int dpi);
    // The hint of the control under the mouse, shown in stBarMain.
    void DisplayHint(const QString& hint);
    // Whether a tooltip may show over w at pos (w's coordinates): always
    // with "show.hints", else only over "New Titles..." on the menu bar.
    bool AppShowHint(const QWidget* w, const QPoint& pos) const;
    // Every book view restarts its live spelling (posted after options).
    void WMDoLiveSpelling();
    // After every change of language: captions, hints and the texts made
    // from the language file.
    void polTrAfterTranslate();
    // Every toolbar under wc gets hint on its extension ("more") button.
    static void SetChevronHint(QWidget* wc, const QString& hint);
    // The tray menu: its check from "clipview"/"Disable" on opening; the
    // clipboard-monitor item writes "Disable" and applies the options.
    void mnuTrayPopup();
    void mnuTrayClipMonClick(bool checked);
    void mnuRestoreClick();
    // View: "Search the Bible" / "Search Books" checked while such a view is
    // open.
    void mnuViewPopup();
    QAction* mnuRestore = nullptr;
    QAction* mnuTrayClipMon = nullptr;
    // Runs at construction: the application's hint filter, the tray items,
    // the View menu's checks, the chevron hints.
    void InstallOptionsHandling();

    // ---- Skin, language and Bible-information menus (qvMainSkinMenu.cpp) ----
    // Reads the current skin's colours into the g_clSkn* globals, then every
    // skinned tree recolours itself.
    void Update_g_clSknBtn();
    // View > "Skin": rebuilt at each opening. Items carry their key in
    // data() (a skin key, "Default" for "[No skin]", a style name) and
    // their kind in the property "skinKind": -1 labels and commands, 0 a
    // skin, 1 a platform style, -999 the inspector switch.
    QMenu* cmdSkin = nullptr;
    void cmdSkinPopup();
    // Pointer resting on an item: the 600 ms preview timer restarts with the
    // item's kind (labels and commands stop it).
    void OnSkinItemSelect(QAction* item);
    // The preview timer's end: the hovered skin is put in force unless the
    // item or the last applied choice is a platform style.
    void OnSkinTimer();
    // A skin, style or "[No skin]" item clicked; with Shift it is reloaded.
    void OnSkinItemClick(QAction* item, Qt::KeyboardModifiers mods);
    // "Use skinned window border": only the keys change (the window
    // manager draws the frame).
    void OnSkinCaptionClick(bool checked);
    void ReloadSkin(const QString& key);
    // The skin inspector on or off (also Escape anywhere while it is on).
    void ToggleSkinInspector();
    bool SkinInspectorOn() const { return FSkinInspector; }
    // The welcome dialog's link: the Skin menu at a screen point.
    void ShowSkinMenuAt(const QPoint& screenPos);
    // File > "Language": rebuilt at each opening from the language files;
    // items carry the language in data() and objectName.
    void mnuLangsPopup();
    class TSkinManager* SkinManager() const { return FSkins; }
    QTimer* SkinTimer() const { return FSkinTimer; }
    // Whether the title bar counts as skinned (the keys' rule).
    bool SkinnedCaption() const { return FSkinnedCaption; }
    // The skin editor "Hueloomery" beside the program, or empty.
    static QString SkinEditorPath();
    // Test seam: stands in for starting the skin editor.
    std::function<bool(const QString& program)> StartSkinEditorOverride;

private:
    void BindSkinMenu();
    void ApplySkinAtStart();
    void SkinMenuClosed();
    void PutSkinInForce(const QString& key);
    void UpdateSkinnedCaption(bool style);
    TSkinManager* FSkins = nullptr;
    QTimer* FSkinTimer = nullptr;
    int FSkinTimerTag = -1;
    QString FHoverSkinKey;
    QString FPrevSkinKey;
    bool FClickedOnSkin = false;
    int FSkinTimerPrevTag = 0;
    QString FExternalAddedSkinKey;
    bool FSkinInspector = false;
    bool FSkinnedCaption = false;
    QPointer<QWidget> FSkinInspectorForm;  // the TfrmSkinInspector
    QObject* FSkinInspectorFilter = nullptr;

public:

    // ---- Word study and Bible information (qvMainWordStudy.cpp) ----
    // The order of word statistics a Bible view's "dbv.stats.sortmethod"
    // asks for: 1 by number, 2 by text, 3 by original; anything else none.
    static TStatGrpType StatsSortGroup(int sortMethod);
    // Word statistics of patternW in vol, appended to rve by the active
    // Bible search view (one is made, after a note, when there is none).
    // With WordStudyBool the word-study guard is released on every path
    // that starts no search (the search releases it when done).
    void BV_OnSearchStats(TfmBibleView* sender, const QString& patternW, TVolume* vol, TRichDoc& rve,
                          bool exactquotes, bool WordStudyBool);
    // A word study a Bible view drew into rve: stored as a topic of the
    // word-study book (found by its id, else made under the user data
    // folder), "Word Study" (Replace) or the word itself, shown in a book
    // view with the statistics appended. The guard the view took is
    // released here unless a statistics search takes it over.
    void BV_OnWordStudy(TfmBibleView* sender, const QString& studyWord, const QString& studyStats,
                        const QString& studyStats_Word, TVolume* vol, bool clearStudyWords, bool Replace,
                        TRichDoc& rve);
    // The file a new word-study book is made as.
    static QString WordStudyBookPath();
    // The information window of a Bible (made on first use, kept; modal).
    void BV_OnVolumeInfo(QObject* sender, TVolume* volume);
    // The file an about text "@name" names: inside the Bible's own folder
    // only (no absolute path, no ".."); empty otherwise.
    static QString AboutFileOf(const QString& biblePath, const QString& about);
    // Help > "Bible info": rebuilt at each opening from the sorted Bibles,
    // each item carrying the Bible's title.
    QMenu* mnuBibleInfo = nullptr;
    void mnuBibleInfoPopup();
    void OnVolumeInfoMenuHandler(const QString& bibleTitle);
    TfrmHtmlViewer* HtmlViewer() const;
    // Test seam: runs with the information window shown (not modal)
    // instead of its modal loop.
    std::function<void(TfrmHtmlViewer& viewer)> OnHtmlViewer;
    // Broadcasts after the Bibles' order or visibility, a Bible's own font
    // or the book-view options changed.
    void CF_BibleOrderOrVisibilityChanged();
    void CF_BibleCustomFontChanged(TVolume* vol);
    void CF_BookViewOptionsChanged();
    // Verse lists were migrated: every Bible view's list reads them afresh.
    void WMMigratedVerseLists();

private:
    QPointer<TfrmHtmlViewer> frmHtmlViewer;

public:

    // Keys of the whole window (see above). True when the key was taken.
    // scanCode: the X key code, which names the digit key when Shift changed
    // its symbol.
    bool FormKeyDown(int key, Qt::KeyboardModifiers mods, quint32 scanCode = 0);
    // Activates the view after the active one of a kind (wrapping).
    void ActivateNextView(TViewKind kind);
    // Ctrl+Alt+Insert over a text: shows the current verse index (and its
    // line in the active Bible's file) and moves the active Bible view to
    // the line number typed. activeControl names the focused control.
    void VerseIndexTool(const QString& activeControl);
    // Asks the verse-index tool's question (tests answer it): false when
    // cancelled.
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> VerseIndexAnswer;
    // The name the window keys show for a control: its object name, else
    // its class.
    static QString ControlName(const QWidget* w);
    // The box of the formatting toolbar that Ctrl+Shift+F (fonts) or
    // Ctrl+Shift+P (sizes) focuses, when the toolbar and the box show; else
    // null (the key goes on to the window's other keys and shortcuts).
    QWidget* FormatBoxForKey(int key, Qt::KeyboardModifiers mods) const;

    // ---- Main-window commands (qvMainCommands.cpp) ----
    // The menus of the menu bar.
    QMenu* mnuFile = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    // Window > "New view", Window > "Close", File > "Print": the last two
    // are filled each time they open.
    QMenu* cmdNewView = nullptr;
    QMenu* cmdWindowClose = nullptr;
    QMenu* cmdPrint = nullptr;
    QAction* actBookSearch = nullptr;
    QAction* actCopyVerses = nullptr;
    QAction* cmdNewCmt = nullptr;
    QAction* cmdBibleViewOptions = nullptr;
    // View > Toolbars: "Verse reference", "View options", "Formatting",
    // "Minimized Views".
    QAction* cmdViewTlbVerseRef = nullptr;
    QAction* cmdViewTlbOptions = nullptr;
    QAction* cmdViewTlbBFmt = nullptr;
    QAction* cmdViewTlbMinViews = nullptr;
    // Their check marks from the toolbars now shown ("Minimized Views" is
    // the reader's choice: its toolbar shows only with a minimised view).
    void SyncToolbarItems();
    // "Search Books" (F2): without Ctrl and with a book search view the
    // active one is activated, else a new one is made.
    void actBookSearchExecute();
    // "Copy verses..." (F5): the copy window for the active Bible view's
    // selection, else its current verse.
    void actCopyVersesExecute();
    // File > "Install modules...": the install window (made on first use)
    // shown modally.
    QAction* actInstallModules = nullptr;
    void actInstallModulesExecute();
    // The "Close" submenu: a Bible view's item carries Shift+Ctrl+F11 (the
    // others show their keys as text only), a separator after each kind,
    // the Bible tree last while it shows. The "Print" submenu: Bible
    // views, a separator, book views, a separator, each caption with
    // "...". Items carry their panel; highlighting one shows the dock
    // guide over it, closing the submenu hides the guide.
    void cmdWindowClosePopup();
    void cmdPrintPopup();
    // The Tools menu opens: "Bible view options" shows only with an active
    // Bible view, bound to that view's own options action.
    void mnuToolsPopup();
    // The toolbar toggles. "Formatting" shows the toolbar of the focused
    // editor (book or Bible view), the Bible one when neither shows; off
    // hides both.
    void cmdViewTlbVerseRefClick(bool checked);
    void cmdViewTlbOptionsClick(bool checked);
    void cmdViewTlbBFmtClick(bool checked);
    void cmdViewTlbMinViewsClick(bool checked);
    // A click on the status-bar verse: copied as HTML, Unicode text and
    // plain text (the clipboard monitor paused); with Ctrl only the text
    // before the first "-".
    void stBarCurVerseClick(Qt::KeyboardModifiers mods);
    static QString StatusVerseCopyText(const QString& caption, bool ctrl);
    // The tray icon: a single click does nothing, a double click restores
    // a minimised window, else minimises it. Reason as QSystemTrayIcon's.
    void TrayIconActivated(int reason);
    // The views of a kind with their panels' captions (Bible views, book
    // views, book views with an editor), in the order of the view lists.
    QList<TViewInfo> ViewsInfo(TViewInfoType type) const override;

    // Whether construction ran to its end.
    bool Constructed() const { return FConstructed; }
    // The reason construction stopped early, or empty.
    QString ConstructionError() const { return FConstructionError; }

    // Test seam: when set, it answers the dock-to popup of a new view instead
    // of the popup itself: false = cancelled; recent and alwaysFloat as the
    // popup would report them.
    std::function<bool(TSpTbxDockablePanelEx* dp, bool& recent, bool& alwaysFloat)> DockToPopupAnswer;
    // Test seam: the main window counts as the active window (the popup and
    // the finishing placement run only then).
    std::function<bool()> IsActiveWindowOverride;
    // Test seam: stands in for the desktop when a file or page is opened;
    // answers whether it could be opened.
    std::function<bool(const QUrl& url)> OpenUrlOverride;

    // ---- Update check and new titles (qvMainUpdates.cpp) ----
    // Help > "Check for newer version..." and the menu-bar item "New
    // Titles...", hidden until a check shows it, with the count of new
    // titles as a red badge.
    QAction* actWebUpdate = nullptr;
    QAction* cmdNewTitles = nullptr;
    // Asks, then starts the check the reader asked for (wait cursor, the
    // command off until the answer comes).
    void actWebUpdateExecute();
    // The answer of a check (WM_CHECK_FOR_UPDATE): "autoupd.dat" read, the
    // new titles shown, the newer version offered.
    void NewUpdatesAvailable(bool success, bool interactive);
    // WM_WRITE_CHECK_FOR_UPDATE: "last.check.for.update" := now.
    void WMWriteCheckForUpdate();
    // A background check begins: "New Titles..." shows the caption.
    void ShowNewTitlesLoading(const QString& caption);
    // A background check ended without an answer or was stopped: the
    // loading caption goes.
    void HideNewTitlesLoading();
    // "New Titles..." clicked: "new.titles.last.check" := now, then the
    // catalogue for new modules.
    void cmdNewTitlesClick();
    // The catalogue commands: "Add Titles..." on the menu bar and, in Help,
    // the updates of installed titles and the new titles of 30 days.
    QAction* actAddTitles = nullptr;
    QAction* cmdCheckForUpdatesOnModules = nullptr;
    QAction* cmdCheckForNewTitlesInPast30Days = nullptr;
    // The catalogue in the mode of its sender: module updates, new titles
    // (after writing "new.titles.last.check") or all titles.
    void actAddTitlesExecute(QObject* sender);
    // The titles listed by the last answer (the badge's count).
    int NewResources() const { return FNewResources; }
    // The new titles of an update file's text: the count and the hint's
    // lines. langs: "check.for.new.titles.langs"; installed(id, date):
    // whether the title is installed at that date or later.
    struct TNewTitles {
        int count = 0;
        QString lines;
    };
    static TNewTitles NewTitlesOf(const QString& updateFileText, const QString& langs, const QDateTime& now,
                                  const std::function<bool(const QString& id, const QDate& date)>& installed);
    // Whether the item of that id is installed at that date or later: a
    // book module, Bible text or word database, "lng." + a language,
    // "spelling." + a dictionary.
    static bool TitleInstalled(const QString& id, const QDate& date);
    // The update page with the current language and version (host from
    // the configuration, qvWebPages.h).
    QString UpdatePageAddress() const;
    // Test seam: the clock of the answer's rules.
    std::function<QDateTime()> UpdatesNowOverride;

    // ---- Help, web pages and the installed-titles page (qvMainWebLinks.cpp) ----
    // Help > "Help on the &Internet...", "Get more Bible translations"
    // (hidden), the maker's pages, "Donate...", and "Check for updates on
    // language files ...", which posts the installed items' versions.
    QAction* actInternetHelp = nullptr;
    QAction* actInternetBibles = nullptr;
    QAction* cmdHomePage = nullptr;
    QAction* cmdForum = nullptr;
    QAction* cmdSurvey = nullptr;
    QAction* cmdRequest = nullptr;
    QAction* cmdSubmit = nullptr;
    QAction* cmdSupport = nullptr;
    QAction* cmdDonate = nullptr;
    QAction* cmdCheckForUpdateOnLngFiles = nullptr;
    void BuildWebCommands();
    void actInternetHelpExecute();
    void actInternetBiblesExecute();
    void cmdCheckForUpdateOnLngFilesClick();
    // The address each web item opens (empty for other actions).
    QString WebItemAddress(const QAction* item) const;
    // Opens an http or https page in the browser (or through
    // OpenUrlOverride); anything else is refused. A page the desktop cannot
    // open is named to the reader.
    bool OpenWebPage(const QString& address);
    // One installed item posted by "Check for updates on language files
    // ...": its place in its list, id, version text and title.
    struct TPostedItem {
        int position = 0;
        QString id;
        QString ver;
        QString title;
    };
    // The page that posts the items to action: every value percent-encoded
    // in its field and HTML-escaped in its attribute.
    static QString InstalledItemsPage(const QString& action, const QList<TPostedItem>& bibles,
                                      const QList<TPostedItem>& books, const QList<TPostedItem>& langs);
    // The help window (F1): made on first use, then reused; null before.
    QDialog* HelpWindow() const;
    // The help page's text and the folder its pictures may come from: a
    // help file of the program folder, else the built-in page.
    QString HelpPageText(QString& folder) const;

    // ---- Controls (names as the language files address them) ----
    QWidget* pnlBibleMain = nullptr;
    QMenuBar* tlbxMainMenu = nullptr;
    QToolBar* tlbxApp = nullptr;
    QToolBar* tlbxVerseRef = nullptr;
    QStatusBar* stBar = nullptr;
    QLabel* stBarMain = nullptr;
    QLabel* stBarDct = nullptr;
    QLabel* stBarCmt = nullptr;
    QLabel* stBarActiveBV = nullptr;
    QLabel* stBarCurVerse = nullptr;
    TVerseSelectEdit* txtVRef = nullptr;
    TfmBibleTree* fmBibleTree = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* mnuTray = nullptr;
    QMenu* mnuLanguages = nullptr;
    QToolBar* tlbxMinViews = nullptr;
    QWidget* tlbxMinViewsStrip = nullptr;  // the minimised panels

    QAction* actNewBibleView = nullptr;
    QAction* actNewReadingPlan = nullptr;
    QAction* actDailyReading = nullptr;
    QAction* actOrganizeXRefs = nullptr;
    QPointer<TfrmDailyReading> frmDailyReading;
    QAction* actNewBookView = nullptr;
    QAction* actNewSearchView = nullptr;
    QAction* actSearch = nullptr;
    QAction* actNewBookSearchView = nullptr;
    QAction* actShowHideDockCaptions = nullptr;
    QAction* actMaximizeView = nullptr;
    QAction* actMinimizeView = nullptr;
    QAction* actQVHelp = nullptr;
    QAction* actVerseRefFocus = nullptr;
    QAction* actBibleTreeShow = nullptr;
    QAction* cmdAutoSaveLayout = nullptr;
    QAction* cmdBibleTreeShowIcons = nullptr;
    QAction* cmdBibleTreeNamesDefault = nullptr;
    QAction* cmdBibleTreeNamesShort = nullptr;
    QAction* cmdBibleTreeNumberingActive = nullptr;
    QAction* cmdCollapseAll = nullptr;
    QAction* cmdSyncTree = nullptr;
    QAction* cmdCrash = nullptr;
    QAction* cmdExit = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Every book view takes the skin's colours anew where its "Skin Color"
    // items are checked: after the options are applied and after a change
    // of skin (the desktop's colours).
    void UpdateBookViewsColors();
    bool FSkinColorsPending = false;
    void Construct();
    void InstallAppShortcuts();
    void BuildBookmarks();
    QTimer* FReloadWaitHide = nullptr;
    // The reload hot key came while a modal window was open: the reload
    // runs once it has closed (the window may hold a Bible it would free).
    QTimer* FReloadAfterModal = nullptr;
    int FBibleReloads = 0;
    void BuildMenusAndToolbars();
    void BuildStatusBar();
    void SetUpBibleTree();
    void SetUpBibleTreePanel();
    void RegisterFileTypes();
    bool ActiveWindowNow() const;
    bool OpenThroughDesktop(const QUrl& url);
    void SetCaptionOfView(TfmBibleView* sender, const QString& title);
    void UpdateSyncActions(bool keepOnlyLinked);
    // Whether a panel or another child of the window has the name: a new
    // view's number must not give it again.
    bool PanelNameTaken(const QString& name) const;
    // A closing view's settings section and its panel's present place
    // become the kind's templates.
    void SaveClosingViewTemplates(TViewKindBase& kind, QWidget* view, TSpTbxDockablePanelEx* dp);
    // A closed view's panel leaves the docks at once (its name is free
    // again) and is freed after the current event.
    void DiscardPanel(TSpTbxDockablePanelEx* dp, QWidget* view);
    // After a choice in the reference box: the focus goes to the active
    // Bible view unless "keep.focus.on.inputbox" keeps it in the box.
    void FocusActiveBibleViewUnlessKept();
    void FreeViews();
    // Layout text (qvMainLayout.cpp): the writer into any INI (the
    // configuration store itself or a layout of its own), the views of the
    // kinds other than Bible views built from a layout, the close of every
    // view before a restore (false when one stays), the Bible tree options.
    void WriteLayout(TMemIniFile* out);
    // The places of the window's toolbars ("tlbx." + toolbar name); after a
    // read the toolbar items of the View menu follow the toolbars.
    void SaveToolbarPositions(TMemIniFile& ini);
    void LoadToolbarPositions(TMemIniFile& ini);
    void BuildOtherViews(TMemIniFile* ini, const QStringList& sections, TViewKind kind);
    qint64 LytNow() const;
    int FLayoutSkippedPanels = 0;
    // The Layout menu's construction and its fixed entries.
    void BuildLayoutMenu();
    // The File, View, Tools and Window items (qvMainCommands.cpp); the
    // Bible tree options go into the View menu.
    void BuildCommandMenus(QMenu* mnuTree);
    void BindToolbarToggles();
    QAction* lblLtUser = nullptr;
    QAction* sepLtUser = nullptr;
    QAction* sepLtDefault = nullptr;
    QAction* lblLtActions = nullptr;
    QAction* sepLtActions = nullptr;
    QAction* lblLtReplace = nullptr;
    QAction* txtLtSaveItem = nullptr;
    void MarkLastUsedLayout(QAction* item);
    bool CloseAllViews(TLytProgress& progress);
    void ApplyBibleTreeOptions(TMemIniFile* ini);
    // The hooks of the kinds other than Bible views (make, save, load).
    TViewHooks BookViewHooks();
    TViewHooks SearchViewHooks();
    TViewHooks BookSearchViewHooks();
    // Docking and window behaviour set up by the constructor.
    void SetUpDocking();
    void SetUpWindowBehaviour();
    void BuildMiniStatus();
    QString FSavedMainStatus;
    bool FMainStatusSaved = false;
    // The text the running long operation put in the status bar.
    QString FLongOperationText;
    QString FMiniCaption, FMiniHint;
    int FMiniMaxWidth = 0;
    bool FInTray = false;
    bool FRedirecting = false;
    TGlobalHotKeys* FHotKeys = nullptr;
    TBlockedCloseWatch* FBlockedClose = nullptr;
    QPointer<QMenu> tbxPopup;
    QTimer* FReAlignTimer = nullptr;
    QPointer<TSpTBXMultiDock> FReAlignDock;

    TMemIniFile* m_ini = nullptr;
    TBibleTextFormatting* FFormatting = nullptr;
    TBookViewFormatting* FBookFormatting = nullptr;
    TqvDockManager* FDocks = nullptr;
    std::shared_ptr<ICustomizeDockSystemMenu> FCustomizeDockSystemMenu;
    TSpTbxDockablePanelEx* FDckPnlBibleTree = nullptr;
    QPointer<TSpTbxDockablePanelEx> FLastActivatedDP;

    // One controller per kind; their templates live in m_ini.
    TViewKindController<TfmBibleView> FBibleViews{TViewKind::Bible, m_ini};
    TViewKindController<QWidget> FBookViews{TViewKind::Book, m_ini};
    TViewKindController<QWidget> FSearchViews{TViewKind::Search, m_ini};
    TViewKindController<QWidget> FBookSearchViews{TViewKind::BookSearch, m_ini};
    // The controller of a kind other than Bible views.
    TViewKindController<QWidget>& OtherKind(TViewKind kind);
    const TViewKindController<QWidget>& OtherKind(TViewKind kind) const;

    TVolume* m_defaultVolume = nullptr;
    TVolume* m_currentVolume = nullptr;
    TViewType m_currentViewType = vtSingle;
    TVsRef m_currentVerse;
    int maxHistory = 30;
    bool m_initializing = true;
    bool FRestoringLayout = false;
    bool FDestroying = false;
    bool FShown = false;
    // The running saver's look while a view is maximised: views only.
    bool FCollectViewsOnly = false;
    TNoticeBar* FNoticeBar = nullptr;
    // The module list the running saver wrote last, and whether the start
    // has told the new modules (before that the list must stay as the last
    // run left it: it tells which modules are new).
    QStringList FModuleListSaved;
    bool FNewModulesChecked = false;
    bool StateCollectable();
    bool FConstructed = false;
    QString FConstructionError;
    QString FBrandedCaption;
    QString FShellExtAction;
    qint64 FProgramStartTime = 0;
    // Book routing state (qvMainBookRouting.cpp).
    void BindBookViewEvents(TFmBookView* view);
    void BindBibleViewBookEvents(TfmBibleView* view);
    bool ModuleShownByOtherBookView(TModule* md, const TFmBookView* except) const;
    void BindBibleViewSearchEvents(TfmBibleView* view);
    TfmBibleSearch* SearchViewForRequest();
    TVolume* m_searchVolume = nullptr;
    // Set while a request the reader made here places a view after a note.
    bool FAssumeActive = false;
    QString FLastWordStudy;
    QPointer<QWidget> m_DisplayTopicBookView;
    QString FPrevSubj;
    QString FLastRoutingQuestion;
    int FBookViewActionUpdates = 0;
    int FTopicListsUnloaded = 0;
    // The verse the book views follow after the Bible view's next frame:
    // the reader's viewport watched for its paint, the wait when no paint
    // comes, and whether the follow is already queued behind a paint.
    int FFollowVerse = 0;
    int FFollowsRun = 0;
    QPointer<QWidget> FFollowViewport;
    QObject* FFollowPaintWatch = nullptr;
    QTimer* FFollowFallback = nullptr;
    bool FFollowQueued = false;
    quint64 FFollowMoves = 0;  // a follow queued behind an older move's paint waits for the newer one
    void RunPendingFollow();
    int FHandOverCalls = 0;
    bool FNewModuleYesToAll = false;
    QStringList FStartupSteps;
    QString FLastNewModuleText;
    QPointer<TfrmCustomWelcome> FCustomWelcome;
    QPointer<TfrmDonate> FDonate;
    QPointer<TfrmSplash> FSplash;
    int FDonateNoticesPosted = 0;
    // The update check's side (qvMainUpdates.cpp): the menu items, the
    // count badge beside "New Titles...", the wait cursor of a check the
    // reader asked for.
    void BuildUpdateCommands();
    void PlaceNewTitlesBadge();
    QDateTime UpdatesNow() const;
    int FNewResources = 0;
    QWidget* FNewTitlesBadge = nullptr;
    bool FUpdateCursor = false;
    // The help window (qvMainWebLinks.cpp).
    QPointer<QDialog> FHelpWindow;
    // Listens for files handed over by later starts (qvMainHandOver.cpp).
    std::unique_ptr<THandOverReceiver> FHandOverReceiver;
};

extern TMainReaderForm* MainReaderForm;
