// The main window's construction, first show and destruction, the help-file
// choice and the language switch. Views are made in qvMainBibleViews.cpp,
// verses routed in qvMainVerseRouting.cpp.
//
// Construction runs in one guarded block: whatever raises is reported and
// ends the construction early, and the window that results still shows and
// closes. Values read from the configuration are checked before anything is
// built from them, so a bad value takes its default instead of stopping the
// construction half-way.
//
// Destruction frees the views (their panels) first and the managers they
// read after them: a view never outlives the volumes it shows.

#include "qvMainReaderForm.h"
#include "qvClipboardViewer.h"
#include "uFrmCustomWelcome.h"

#include "qvMainBookFormatting.h"
#include "qvMainFormatting.h"

#include "bsPolyglotUn.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBookIndexer.h"
#include "qvBookNames.h"
#include "qvConfigAutoSave.h"
#include "qvCrashReport.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvDockManager.h"
#include "qvExceptions.h"
#include "qvFileRegistration.h"
#include "qvFolders.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvNoticeBar.h"
#include "qvRvBookUtil.h"
#include "qvSingleInstance.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvUserDataManager.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uUtils.h"
#include "uBiblicalLngModel.h"
#include "uFrmOptions.h"
#include "uInternetUtils.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QWidgetAction>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

TMainReaderForm* MainReaderForm = nullptr;
int UpdatingLinkedViews = 0;
bool FForwardingVerseLinkVerseTargetView = false;

namespace {

const QString kGeneral = u"general"_s;

// How long the words of an exception just told are not told again.
constexpr qint64 kSameExceptionQuietMs = 3000;

// A key code of a hot key: a virtual-key number 0..255; anything else takes
// the default.
int HotKeyCode(TMemIniFile* ini, const QString& key, int def)
{
    const int v = ini->ReadInteger(kGeneral, key, def);
    return (v < 0 || v > 255) ? def : v;
}

QAction* NamedAction(QObject* parent, const QString& name, const QString& text)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(name);
    return a;
}

}  // namespace

TMainReaderForm::TMainReaderForm(QWidget* owner, TMemIniFile* ini) :
    QMainWindow(owner), m_ini(ini ? static_cast<TMemIniFile*>(ini) : static_cast<TMemIniFile*>(_getGlobalIni()))
{
    setObjectName(u"MainReaderForm"_s);
    setWindowTitle(u"Quorvel"_s);
    if (!MainReaderForm)
        MainReaderForm = this;
    FDestroying = false;

    // The frame every later step hangs on: the view area and its docks, the
    // bars. It cannot fail short of memory, so it stands outside the guard.
    pnlBibleMain = new QWidget(this);
    pnlBibleMain->setObjectName(u"pnlBibleMain"_s);
    setCentralWidget(pnlBibleMain);
    FDocks = new TqvDockManager(pnlBibleMain);

    try {
        if (!m_ini)
            throw EQvException(u"The configuration is not loaded."_s);
        Construct();
        FConstructed = true;
    } catch (const EQvException& e) {
        FConstructionError = e.Message();
        ReportException(e.Message(), u"EQvException"_s);
    } catch (const std::exception& e) {
        FConstructionError = QString::fromLocal8Bit(e.what());
        ReportException(FConstructionError, u"std::exception"_s);
    }

    SetUpDocking();
    if (m_ini) {
        SetUpWindowBehaviour();
        InstallOptionsHandling();
    }

    // The edge docks: a dock that shows never shrinks below 40 pixels.
    for (TDockArea a : {TDockArea::Left, TDockArea::Right})
        FDocks->MultiDock(a)->setMinimumWidth(40);
    for (TDockArea a : {TDockArea::Top, TDockArea::Bottom})
        FDocks->MultiDock(a)->setMinimumHeight(40);
}

void TMainReaderForm::Construct()
{
    // Values first: a bad one takes its default before anything is built.
    const int langHotKey = HotKeyCode(m_ini, u"lang.hot.key"_s, 76);
    const int reloadHotKey = HotKeyCode(m_ini, u"bible.module.reload.hot.key"_s, 82);
    Q_UNUSED(langHotKey);
    Q_UNUSED(reloadHotKey);
    // The reader's highlight colours, before anything is rendered with them.
    GlobalSkins::LoadHighlightColorsFromIni(m_ini);

    BuildStatusBar();
    BuildMenusAndToolbars();
    InstallAppShortcuts();
    InitializeDefaultLayouts();
    InitializeSavedLayouts();

    // The Bible view options dialog asks for every view to render again
    // after it wrote its settings: the book views take the skin's colours
    // anew, then the Bible views render, the active one last, so that its
    // state is the one the window shows.
    TfrmOptions::OnRefreshBibleViews = [this] {
        UpdateBookViewsColors();
        TfmBibleView* active = GetActiveBibleViewNoCreate();
        for (TfmBibleView* v : BibleViews())
            if (v != active) {
                v->ApplyColors();
                v->RefreshView();
            }
        if (active) {
            active->ApplyColors();
            active->RefreshView();
        }
    };
    // Its "Organize..." opens the cross-reference set manager.
    TfrmOptions::OnOrganizeXrefs = [this] { WMExecuteOrganizeXRefs(); };

    // The form's translator follows the language manager.
    if (g_polMgr) {
        auto* polTr = new TbsPolyglotTranslator(this);
        polTr->setObjectName(u"polTr"_s);
        polTr->SetManager(g_polMgr);
        polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    }

    // Tray icon, where the desktop has a tray.
    mnuTray = new QMenu(this);
    mnuTray->setObjectName(u"mnuTray"_s);
    // "Restore", the clipboard monitor's items and "Parse clipboard contents
    // now..." go before these.
    mnuTray->addAction(actOptions);
    mnuTray->addAction(cmdExit);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon = new QSystemTrayIcon(this);
        trayIcon->setObjectName(u"trayIcon"_s);
        trayIcon->setToolTip(QCoreApplication::applicationName());
        trayIcon->setIcon(QApplication::windowIcon());
        trayIcon->setContextMenu(mnuTray);
        connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            TrayIconActivated(int(r));
        });
    }

    FRestoringLayout = false;
    FLastActivatedDP = nullptr;
    m_initializing = true;

    SetUpBibleTree();

    txtVRef->SetTextWhenEmpty(_rcw(u"rc_verse_ref_text"_s));

    maxHistory = 30;
    m_defaultVolume = g_volMgr ? g_volMgr->DefaultVolume() : nullptr;
    m_currentVolume = m_defaultVolume;
    fmBibleTree->SetVolume(m_currentVolume);
    m_currentVerse.vindex = 1;
    if (!m_currentVolume)
        return;
    fmBibleTree->SetVolume(m_currentVolume->GetVolumeType(), false);

    auto customizer = std::make_shared<TCustomizeDockSystemMenu>(FDocks, this);
    FCustomizeDockSystemMenu = customizer;
    customizer->HasRecentPlace = [this] { return FBibleViews.HasDockTemplate(); };
    SetUpBibleTreePanel();

    cmdAutoSaveLayout->setChecked(m_ini->ReadBool(kGeneral, u"layout.autosave"_s, false));
    FRestoringLayout = true;
    const bool captions = m_ini->ReadBool(kGeneral, u"dbv.dock.captions"_s, true);
    g_ShowCaptionWhenDockedGlobal = captions;
    actShowHideDockCaptions->setChecked(captions);

    if (trayIcon)
        trayIcon->setVisible(m_ini->ReadBool(u"clipview"_s, u"trayicon"_s, false));

    cmdCrash->setVisible(false);
    m_ini->WriteBool(kGeneral, u"main.shown"_s, false);
    RegisterFileTypes();
}

void TMainReaderForm::RegisterFileTypes()
{
    FShellExtAction.clear();
    // Another copy (from another folder) owns the registration while it runs.
    if (TSingleInstance::OtherInstanceRunning(_runDir())) {
        FShellExtAction = u"non-unique"_s;
        return;
    }
    // Registering is a service to the desktop: when it fails (a folder or
    // the registry file that cannot be written) the program goes on without.
    const bool portable = !Global_CanWriteToRegistry();
    try {
        CheckAndClearLeftOverUFDRegistration();
        if (IsShellExtRegistered())
            return;
        SetupShellExt(QCoreApplication::applicationFilePath(), {}, false);
        // A portable run registers for itself only and takes it back at exit.
        if (portable) {
            SetDeleteShellExtOnExitFlag();
            FShellExtAction = u"delete-on-exit"_s;
        }
    } catch (const EQvException& e) {
        qWarning("File types not registered: %s", qPrintable(e.Message()));
        // Nothing half made of a portable run stays behind.
        if (portable) {
            try {
                RemoveShellExt();
            } catch (const EQvException& e2) {
                // The registration failed already (reported above); what
                // could not be taken back is left to the next start.
                debug(u"Main window: half-made file types not removed: "_s + e2.Message());
            }
        }
    }
}

void TMainReaderForm::BuildStatusBar()
{
    stBar = new QStatusBar(this);
    stBar->setObjectName(u"stBar"_s);
    setStatusBar(stBar);
    auto item = [this](const QString& name, const QString& text, bool permanent) {
        auto* l = new QLabel(text, stBar);
        l->setObjectName(name);
        if (permanent)
            stBar->addPermanentWidget(l);
        else
            stBar->addWidget(l, 1);
        return l;
    };
    stBarMain = item(u"stBarMain"_s, QString(), false);
    stBarMain->setMinimumHeight(stBar->fontMetrics().height() + 2);
    // Hints and long-operation texts take the room there is: the window's
    // edge cuts them, they never make the window wider.
    stBarMain->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stBarDct = item(u"stBarDct"_s, u"Dct: -"_s, true);
    stBarCmt = item(u"stBarCmt"_s, u"Cmt: -"_s, true);
    // A long subject or range is cut at 30 average characters.
    for (QLabel* l : {stBarDct, stBarCmt})
        l->setMaximumWidth(stBar->fontMetrics().averageCharWidth() * 30);
    stBarActiveBV = item(u"stBarActiveBV"_s, u"[-]"_s, true);
    stBarCurVerse = item(u"stBarCurVerse"_s, QString(), true);
    BuildMiniStatus();
}

void TMainReaderForm::BuildMenusAndToolbars()
{
    tlbxMainMenu = new QMenuBar(this);
    tlbxMainMenu->setObjectName(u"tlbxMainMenu"_s);
    setMenuBar(tlbxMainMenu);

    // The menus in the menu bar's order; their items are added below and
    // by BuildCommandMenus (qvMainCommands.cpp).
    mnuFile = tlbxMainMenu->addMenu(u"&File"_s);
    mnuFile->setObjectName(u"mnuFile"_s);
    mnuView = tlbxMainMenu->addMenu(u"&View"_s);
    mnuView->setObjectName(u"mnuView"_s);
    mnuTools = tlbxMainMenu->addMenu(u"&Tools"_s);
    mnuTools->setObjectName(u"mnuTools"_s);
    mnuWindow = tlbxMainMenu->addMenu(u"&Window"_s);
    mnuWindow->setObjectName(u"mnuWindow"_s);

    cmdCrash = NamedAction(this, u"cmdCrash"_s, u"Crash Quorvel on Purpose"_s);
    connect(cmdCrash, &QAction::triggered, this,
            [] { throw EQvException(u"Crash Quorvel on Purpose: an error nothing handles."_s); });
    actNewReadingPlan = NamedAction(this, u"actNewReadingPlan"_s, u"New Bible Reading Plan..."_s);
    connect(actNewReadingPlan, &QAction::triggered, this, &TMainReaderForm::actNewReadingPlanExecute);
    actDailyReading = NamedAction(this, u"actDailyReading"_s, u"Daily &Readings..."_s);
    connect(actDailyReading, &QAction::triggered, this, &TMainReaderForm::actDailyReadingExecute);
    actOrganizeXRefs = NamedAction(this, u"actOrganizeXRefs"_s, u"Organize &cross-references..."_s);
    connect(actOrganizeXRefs, &QAction::triggered, this, &TMainReaderForm::actOrganizeXRefsExecute);
    cmdExit = NamedAction(this, u"cmdExit"_s, u"&Exit"_s);
    connect(cmdExit, &QAction::triggered, this, &QWidget::close);
    actOptions = NamedAction(this, u"actOptions"_s, u"&Preferences..."_s);
    connect(actOptions, &QAction::triggered, this, &TMainReaderForm::actOptionsExecute);

    // New views: F11, F12, F10, F9; with Shift (the second shortcut) the
    // new view floats.
    actNewBibleView = NamedAction(this, u"actNewBibleView"_s, u"New Bible view"_s);
    actNewBibleView->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::SHIFT | Qt::Key_F11)});
    connect(actNewBibleView, &QAction::triggered, this, &TMainReaderForm::actNewBibleViewExecute);
    actNewBookView = NamedAction(this, u"actNewBookView"_s, u"New Book view"_s);
    actNewBookView->setShortcuts({QKeySequence(Qt::Key_F12), QKeySequence(Qt::SHIFT | Qt::Key_F12)});
    connect(actNewBookView, &QAction::triggered, this, [this] { actNewBookViewExecute(); });
    actNewSearchView = NamedAction(this, u"actNewSearchView"_s, u"New Bible search view"_s);
    actNewSearchView->setShortcuts({QKeySequence(Qt::Key_F10), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(actNewSearchView, &QAction::triggered, this, [this] { actNewSearchViewExecute(); });
    actNewBookSearchView = NamedAction(this, u"actNewBookSearchView"_s, u"New Book search view"_s);
    actNewBookSearchView->setShortcuts({QKeySequence(Qt::Key_F9), QKeySequence(Qt::SHIFT | Qt::Key_F9)});
    connect(actNewBookSearchView, &QAction::triggered, this, [this] { CreateBookSearchView(); });

    // The menu shows the shortcut beside the caption; the caption does not
    // repeat it.
    actBibleTreeShow = NamedAction(this, u"actBibleTreeShow"_s, u"Bible &tree"_s);
    actBibleTreeShow->setShortcut(QKeySequence(Qt::Key_F8));
    actBibleTreeShow->setCheckable(true);
    connect(actBibleTreeShow, &QAction::triggered, this, [this](bool on) {
        if (FDckPnlBibleTree)
            FDckPnlBibleTree->SetPanelVisible(on);
    });

    actShowHideDockCaptions = NamedAction(this, u"actShowHideDockCaptions"_s, u"Show/hide windows captions"_s);
    actShowHideDockCaptions->setCheckable(true);
    actShowHideDockCaptions->setChecked(true);
    actShowHideDockCaptions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    connect(actShowHideDockCaptions, &QAction::toggled, this, [this] { ShowHideDockCaptionsAll(); });

    cmdAutoSaveLayout = NamedAction(this, u"cmdAutoSaveLayout"_s, u"Save layout automatically"_s);
    cmdAutoSaveLayout->setCheckable(true);

    // The tree's options, named apart from the item that shows the tree.
    QMenu* mnuTree = new QMenu(u"Bible tree &options"_s, this);
    mnuTree->setObjectName(u"mnuBibleTree"_s);
    cmdBibleTreeShowIcons = NamedAction(this, u"cmdBibleTreeShowIcons"_s, u"Icons"_s);
    cmdBibleTreeNamesDefault = NamedAction(this, u"cmdBibleTreeNamesDefault"_s, u"Full book names"_s);
    cmdBibleTreeNamesShort = NamedAction(this, u"cmdBibleTreeNamesShort"_s, u"Short book names"_s);
    cmdBibleTreeNumberingActive =
        NamedAction(this, u"cmdBibleTreeNumberingActive"_s, u"Number the books"_s);
    for (QAction* a : {cmdBibleTreeShowIcons, cmdBibleTreeNamesDefault, cmdBibleTreeNamesShort, cmdBibleTreeNumberingActive}) {
        a->setCheckable(true);
        mnuTree->addAction(a);
    }
    connect(cmdBibleTreeNamesDefault, &QAction::triggered, this, [this] {
        cmdBibleTreeNamesDefault->setChecked(true);
        cmdBibleTreeNamesShort->setChecked(false);
        fmBibleTree->SetBookAlias(1);
    });
    connect(cmdBibleTreeNamesShort, &QAction::triggered, this, [this] {
        cmdBibleTreeNamesShort->setChecked(true);
        cmdBibleTreeNamesDefault->setChecked(false);
        fmBibleTree->SetBookAlias(3);
    });
    connect(cmdBibleTreeNumberingActive, &QAction::toggled, this,
            [this](bool on) { fmBibleTree->SetUseNumbersForBooks(on); });
    connect(cmdBibleTreeShowIcons, &QAction::triggered, this, &TMainReaderForm::cmdBibleTreeShowIconsClick);
    // The numbering format: accepted with Enter; the default comes back on
    // request.
    edtBibleTreeNumberingFormat = new QLineEdit(mnuTree);
    edtBibleTreeNumberingFormat->setObjectName(u"edtBibleTreeNumberingFormat"_s);
    edtBibleTreeNumberingFormat->setPlaceholderText(u"Format (use \"%d\" and \"%s\"):"_s);
    edtBibleTreeNumberingFormat->setToolTip(edtBibleTreeNumberingFormat->placeholderText());
    connect(edtBibleTreeNumberingFormat, &QLineEdit::returnPressed, this,
            [this] { edtBibleTreeNumberingFormatAcceptText(edtBibleTreeNumberingFormat->text()); });
    auto* formatItem = new QWidgetAction(mnuTree);
    formatItem->setObjectName(u"edtBibleTreeNumberingFormatItem"_s);
    formatItem->setDefaultWidget(edtBibleTreeNumberingFormat);
    mnuTree->addAction(formatItem);
    cmdBibleTreeNumberingFormatRestore = NamedAction(this, u"cmdBibleTreeNumberingFormatRestore"_s, u"Restore default format"_s);
    connect(cmdBibleTreeNumberingFormatRestore, &QAction::triggered, this,
            &TMainReaderForm::cmdBibleTreeNumberingFormatRestoreClick);
    mnuTree->addAction(cmdBibleTreeNumberingFormatRestore);
    mnuTree->addSeparator();
    cmdCollapseAll = NamedAction(this, u"cmdCollapseAll"_s, u"Collapse all"_s);
    connect(cmdCollapseAll, &QAction::triggered, this, &TMainReaderForm::cmdCollapseAllClick);
    cmdSyncTree = NamedAction(this, u"cmdSyncTree"_s, u"Show the current verse"_s);
    connect(cmdSyncTree, &QAction::triggered, this, &TMainReaderForm::cmdSyncTreeClick);
    mnuTree->addAction(cmdCollapseAll);
    mnuTree->addAction(cmdSyncTree);

    actMaximizeView = NamedAction(this, u"actMaximizeView"_s, u"Maximize current view"_s);
    actMaximizeView->setCheckable(true);
    connect(actMaximizeView, &QAction::triggered, this, [this] { actMaximizeViewExecute(); });
    actMinimizeView = NamedAction(this, u"actMinimizeView"_s, u"Minimize current view"_s);
    connect(actMinimizeView, &QAction::triggered, this, [this] { actMinimizeViewExecute(); });

    mnuLanguages = new QMenu(u"&Language"_s, this);
    mnuLanguages->setObjectName(u"mnuLanguages"_s);

    BuildLayoutMenu();
    BuildCommandMenus(mnuTree);
    // The skin manager, the skin in force from the configuration, the Skin
    // and Language menus.
    BindSkinMenu();

    mnuHelp = tlbxMainMenu->addMenu(u"&Help"_s);
    mnuHelp->setObjectName(u"mnuHelp"_s);
    // The reader's guide (qvMainWebLinks.cpp), built in.
    actQVHelp = NamedAction(this, u"actQVHelp"_s, u"Quorvel Help"_s);
    actQVHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(actQVHelp, &QAction::triggered, this, &TMainReaderForm::actQVHelpExecute);
    mnuCustomWelcome = NamedAction(this, u"mnuCustomWelcome"_s, QString());
    connect(mnuCustomWelcome, &QAction::triggered, this, &TMainReaderForm::mnuCustomWelcomeClick);
    mnuCustomWelcome->setVisible(false);
    mnuHelp->addAction(mnuCustomWelcome);
    sepCustomWelcome = mnuHelp->addSeparator();
    sepCustomWelcome->setObjectName(u"sepCustomWelcome"_s);
    sepCustomWelcome->setVisible(false);
    mnuHelp->addAction(actQVHelp);
    cmdWelcomeScreen = NamedAction(this, u"cmdWelcomeScreen"_s, u"Welcome Screen/Quick startup guide..."_s);
    connect(cmdWelcomeScreen, &QAction::triggered, this, [this] { ShowWelcomeDialog(false); });
    mnuHelp->addAction(cmdWelcomeScreen);
    actGiveAGift = NamedAction(this, u"actGiveAGift"_s, u"Give a Gift"_s);
    connect(actGiveAGift, &QAction::triggered, this, &TMainReaderForm::WMShowDonateDialog);
    mnuHelp->addAction(actGiveAGift);
    // "Bible info": one item per Bible, made afresh at each opening.
    mnuBibleInfo = mnuHelp->addMenu(u"&Bible info"_s);
    mnuBibleInfo->setObjectName(u"mnuBibleInfo"_s);
    mnuBibleInfo->menuAction()->setObjectName(u"mnuBibleInfoItem"_s);
    connect(mnuBibleInfo, &QMenu::aboutToShow, this, &TMainReaderForm::mnuBibleInfoPopup);
    actAbout = NamedAction(this, u"actAbout"_s, u"&About..."_s);
    connect(actAbout, &QAction::triggered, this, &TMainReaderForm::actAboutExecute);
    mnuHelp->addAction(actAbout);
    BuildUpdateCommands();
    BuildWebCommands();

    // "View options": the view commands; the verse-reference box has a
    // toolbar of its own beside it.
    tlbxApp = addToolBar(u"View options"_s);
    tlbxApp->setObjectName(u"tlbxApp"_s);
    tlbxApp->addAction(actNewBibleView);
    tlbxApp->addAction(actNewBookView);
    tlbxApp->addAction(actNewSearchView);
    tlbxApp->addAction(actMaximizeView);
    tlbxApp->addAction(actMinimizeView);
    tlbxApp->addAction(cmdLayout->menuAction());
    tlbxApp->addAction(actDailyReading);
    if (auto* b = qobject_cast<QToolButton*>(tlbxApp->widgetForAction(cmdLayout->menuAction())))
        b->setPopupMode(QToolButton::InstantPopup);
    tlbxVerseRef = addToolBar(u"Verse reference"_s);
    tlbxVerseRef->setObjectName(u"tlbxVerseRef"_s);

    // The formatting toolbars below it, in a row of their own: "Bible text
    // formatting" and the book view formatting toolbar take turns in one
    // place, whichever kind of view is active.
    FFormatting = new TBibleTextFormatting(this, m_ini);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, FFormatting->tlbxFmt);
    FBookFormatting = new TBookViewFormatting(this, m_ini);
    addToolBar(Qt::TopToolBarArea, FBookFormatting->tlbxFormat);
    // "Bookmarks" in the same row: the first row is full.
    BuildBookmarks();

    // "Views": minimised panels show here as their captions.
    tlbxMinViews = new QToolBar(u"Views"_s, this);
    tlbxMinViews->setObjectName(u"tlbxMinViews"_s);
    addToolBar(Qt::BottomToolBarArea, tlbxMinViews);
    tlbxMinViewsStrip = new QWidget(tlbxMinViews);
    tlbxMinViewsStrip->setObjectName(u"tlbxMinViewsStrip"_s);
    auto* stripLayout = new QHBoxLayout(tlbxMinViewsStrip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(2);
    tlbxMinViews->addWidget(tlbxMinViewsStrip);
    tlbxMinViews->hide();
    txtVRef = new TVerseSelectEdit(tlbxVerseRef);
    txtVRef->setObjectName(u"txtVRef"_s);
    txtVRef->setMinimumWidth(220);
    tlbxVerseRef->addWidget(txtVRef);
    txtVRef->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        txtVRefPopulate(text, items);
    };
    txtVRef->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        txtVRefSelectedItem(items, index);
    };
    txtVRef->SetOnVerseClick([this](TBibleMenu*, int b, int c, int v) { BibleMenuClick(b, c, v); });
    actVerseRefFocus = NamedAction(this, u"actVerseRefFocus"_s, _rcw(u"rc_verse_ref_text"_s));
    actVerseRefFocus->setShortcut(QKeySequence(Qt::Key_F4));
    connect(actVerseRefFocus, &QAction::triggered, this, [this] {
        txtVRef->setFocus();
        txtVRef->selectAll();
    });
    addAction(actVerseRefFocus);
    // The window's keys work with the menus closed and the toolbar hidden.
    addActions({actNewBibleView, actNewBookView, actNewSearchView, actNewBookSearchView, actBibleTreeShow, actSearch,
                actBookSearch, actCopyVerses, actShowHideDockCaptions});
    BindToolbarToggles();
}

void TMainReaderForm::SetUpBibleTree()
{
    fmBibleTree = new TfmBibleTree(this);
    fmBibleTree->setObjectName(u"fmBibleTree"_s);
    fmBibleTree->OnShowBCV = [this](TfmBibleTree*, TBCV bcv) { OnBibleTreeShowBCV(bcv); };
    const bool icons = m_ini->ReadBool(kGeneral, u"bible.tree.icons"_s, false);
    cmdBibleTreeShowIcons->setChecked(icons);
    const bool full = m_ini->ReadBool(kGeneral, u"bible.tree.full.booknames"_s, false);
    cmdBibleTreeNamesDefault->setChecked(full);
    cmdBibleTreeNamesShort->setChecked(!full);
    if (!full)
        fmBibleTree->SetBookAlias(3);
    const bool numbering = m_ini->ReadBool(kGeneral, u"bible.tree.numbering.active"_s, false);
    cmdBibleTreeNumberingActive->setChecked(numbering);
    fmBibleTree->SetUseNumbersForBooks(numbering);
    fmBibleTree->SetBookNumberingFormat(m_ini->ReadString(kGeneral, u"bible.tree.numbering.format"_s, u"%d. %s"_s));
    edtBibleTreeNumberingFormat->setText(fmBibleTree->BookNumberingFormat());
    cmdBibleTreeShowIconsClick();
    fmBibleTree->SetVolume(ONT_Type, false);
    fmBibleTree->SetFormColors(TColor(m_ini->ReadInteger(kGeneral, u"Bible.tree.background.color"_s, 0x00C0E8E9)),
                               TColor(m_ini->ReadInteger(kGeneral, u"Bible.tree.font.color"_s, 0x004B2200)));
}

void TMainReaderForm::SetUpBibleTreePanel()
{
    FDckPnlBibleTree = new TSpTbxDockablePanelEx(FDocks, this, FCustomizeDockSystemMenu);
    FDckPnlBibleTree->SetTitleColor(tcYellow);
    FDckPnlBibleTree->SetCaption(_rcw(u"rc_bibletreeview_title"_s));
    FDckPnlBibleTree->SetCaptionColor(0x00A2E8EA);
    FDckPnlBibleTree->setObjectName(u"_dck_panel_bible_tree"_s);
    FDckPnlBibleTree->SetClientWidget(fmBibleTree);
    connect(FDckPnlBibleTree, &TSpTBXDockablePanel::Closed, this, [this] { actBibleTreeShow->setChecked(false); });
    FDckPnlBibleTree->SetDockedClientSize(QSize(180, 400));
    TSpTBXMultiDock* left = FDocks->MultiDock(TDockArea::Left);
    left->SetMultiDockSize(QSize(180, left->MultiDockHeight()));
    FDocks->DockPanel(FDckPnlBibleTree, left, 0, -1);
    FDckPnlBibleTree->SetPanelVisible(true);
    actBibleTreeShow->setChecked(true);
}

TMainReaderForm::~TMainReaderForm()
{
    FDestroying = true;
    // The running saves end with the window that feeds them; the final
    // save of the store is the end of the run's.
    StopConfigAutoSave();
    UnbindLongOperationReceiver(this);
    qApp->removeEventFilter(this);
    // The application's signals (a focus change as the window's widgets are
    // hidden and freed) would otherwise reach this form's handlers after
    // this body, while QMainWindow's destructor runs: no form is left then.
    disconnect(qApp, nullptr, this, nullptr);
    TfrmOptions::OnRefreshBibleViews = nullptr;
    TfrmOptions::OnOrganizeXrefs = nullptr;
    TfrmOptions::FreeInstance();
    // Views first: they read the volumes and the modules.
    delete FCustomWelcome;
    FreeWelcomeIni();
    FreeDailyReadingWindow();
    FreeViews();
    g_volMgr.reset();
    g_UserDataManager.reset();
    if (MainReaderForm == this)
        MainReaderForm = nullptr;
    // Windows the main window owns close with it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->parentWidget() == this)
            w->hide();
}

void TMainReaderForm::FreeViews()
{
    auto freeView = [](QWidget* v) {
        if (TSpTbxDockablePanelEx* dp = PanelOf(v))
            delete dp;  // frees the view with it
        else
            delete v;
    };
    for (TfmBibleView* v : FBibleViews.TakeAll())
        freeView(v);
    for (TViewKindController<QWidget>* kind : {&FBookViews, &FSearchViews, &FBookSearchViews})
        for (QWidget* v : kind->TakeAll())
            freeView(v);
    delete FDckPnlBibleTree;
    FDckPnlBibleTree = nullptr;
    fmBibleTree = nullptr;
}

void TMainReaderForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!FShown && !e->spontaneous()) {
        FShown = true;
        FormShow();
        // From now on later starts may hand their files to this window.
        StartHandOverListener();
        // The rest of the start runs as a chain after this show; without
        // it the background indexing of the book modules starts now.
        if (RunStartupChain)
            PostStartupChain();
        else
            StartBookSearchIndexing();
        // The word indexes of the first Hebrew and Greek databases.
        StartDefaultBLngs();
        SpellingShown();
        // The background check for a newer version and new titles (none
        // while no update service is bound: tests); "Add Titles..." waits
        // for its answer.
        RestartBackgroundUpdateCheck();
    }
}

void TMainReaderForm::FormShow()
{
    // The layout restore that construction began ends with this block,
    // whatever happens in it.
    const auto endRestore = qScopeGuard([this] { FRestoringLayout = false; });

    FShown = true;
    const QDateTime start = QDateTime::currentDateTime();
    if (!m_currentVolume) {
        m_initializing = false;
        return;
    }

    BuildViews(m_ini);

    m_ini->WriteBool(kGeneral, u"main.shown"_s, true);
    FProgramStartTime = start.toMSecsSinceEpoch();
    cmdCrash->setVisible(m_ini->ReadBool(kGeneral, u"crash.quorvel.filemenu.crash"_s, false));
    {
        // Default views of a first run (or of a configuration just upgraded)
        // are made as the reader's new views are, not restored.
        const QScopedValueRollback<bool> newViews(FRestoringLayout, false);
        // The book topics tree reads whether topic links are on.
        g_TopicHyperlinkFlag = m_ini->ReadBool(kGeneral, u"book_topic_flag"_s, true);
        const bool ready = !FBibleViews.Views().isEmpty() && FDocks->MultiDock(TDockArea::Main)->PanelCount() > 0;
        // Whatever left the arrangement without a Bible view (a first run
        // that ended abnormally: config.ini was written while it was
        // opened, never at exit; a damaged or hand-edited file; every view
        // closed), the reader never starts on an empty window, which the
        // next exit would save again.
        if ((FirstRun && !ready) || FBibleViews.Views().isEmpty())
            actNewBibleViewExecute();
        // A first run also gets a book view and a Bible search view, each
        // placed where a new view of its kind goes, unless the layout
        // built them.
        if (FirstRun && FBookViews.Views().isEmpty())
            actNewBookViewExecute();
        if (FirstRun && !ready && FSearchViews.Views().isEmpty())
            actNewSearchViewExecute();
        // Each new view took the activation in turn; the reader starts in
        // the Bible view, and its panel's activation brings the Bible text
        // formatting toolbar back in place of the book view's. (The same
        // activation at the end of this show comes while the layout is
        // still being restored, when activations change no toolbar.)
        if (FirstRun && !FBookViews.Views().isEmpty()) {
            TfmBibleView* bible = FBibleViews.Active();
            if (!bible && !FBibleViews.Views().isEmpty())
                bible = FBibleViews.Views().first();
            if (TSpTbxDockablePanelEx* dp = bible ? PanelOf(bible) : nullptr)
                dp->SetActive(true);
        }
    }

    // The window comes back where it was, whole on the monitors there are now.
    LoadFormPosition(this, m_ini, kGeneral, false);
    m_initializing = false;
    // From here every change reaches config.ini within moments, not only
    // at the end of the run.
    if (m_ini == iniFile.get() && !ConfigAutoSave()) {
        QPointer<TMainReaderForm> self(this);
        // A failed save comes at any moment, also while the reader types:
        // the notice takes no keys (a box took a reference typed into the
        // verse box and was closed unread).
        StartConfigAutoSave(
            [self] {
                if (self)
                    self->CollectStateForSaving();
            },
            [self, told = QString()](const QString& text) mutable {
                if (!self)
                    return;
                // Empty: a later save succeeded, so the notice of the
                // failure no longer holds (another notice stays).
                if (text.isEmpty())
                    self->CloseWindowNotice(told);
                else
                    self->ShowWindowNotice(text, MB_ICONWARNING);
                told = text;
            });
    }

    if (!isMinimized()) {
        raise();
        activateWindow();
    }
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
        ShowMessageW(u"Load time: "_s + QString::number(QDateTime::currentMSecsSinceEpoch() - g_AppLoadTime) + u"ms"_s);

    FDocks->UpdateHostVisibility();
    FDocks->SetSplitterSize(SplitterThickness(m_ini->ReadInteger(kGeneral, u"splitter.size"_s, 2), logicalDpiY()));
    for (TfmBibleView* v : FBibleViews.Views()) {
        v->readerResize();
        v->ReSelectVerse();
    }
    // The window starts with an active Bible view when it has one.
    if (!FBibleViews.Active() && !FBibleViews.Views().isEmpty())
        FBibleViews.Views().first()->SetActive(true);
    if (TfmBibleView* active = FBibleViews.Active()) {
        if (TSpTbxDockablePanelEx* dp = PanelOf(active)) {
            dp->SetActive(true);
            // The reader starts in the Bible view: its formatting toolbar
            // stands in the row, whichever one the last run left there.
            if (FBookFormatting)
                FBookFormatting->BibleViewActivated(dp);
        }
    }
    RestoreGraphicsViewer();
}

void TMainReaderForm::RestoreGraphicsViewer()
{
    if (!ShowGraphicsViewerPicture || !gModules || !m_ini->ReadBool(kGeneral, u"graphics.viewer"_s, false))
        return;
    try {
        TModule* md = gModules->GetModule(m_ini->ReadString(kGeneral, u"graphics.viewer.modid"_s, QString()), mtNone, true);
        int tid = m_ini->ReadInteger(kGeneral, u"graphics.viewer.tid"_s, 0);
        if (!md || tid == 0 || !md->TopicIdExists(tid))
            return;
        // The step forward from the picture before lands on the stored one.
        // A topic that has lost that picture since shows nothing: the step
        // would go on to another topic's picture.
        const int storedTid = tid;
        int gridx = m_ini->ReadInteger(kGeneral, u"graphics.viewer.gridx"_s, 1) - 1;
        if (const std::optional<QImage> picture = RvBookUtil::GetNextPrevGraphic(md, true, true, tid, gridx);
            picture && tid == storedTid)
            ShowGraphicsViewerPicture(*picture, md, tid, gridx);
    } catch (const std::exception& e) {
        // The window simply stays closed: the start goes on without it.
        debug(u"Graphics viewer not restored: "_s + QString::fromUtf8(e.what()));
    }
}

QString TMainReaderForm::ExceptionText(const QString& message)
{
    return GlobalUtils::FormatSafe(_rcw_key(u"Messages"_s, u"rc_exception_stopped"_s,
                                            u"Quorvel could not finish what it was doing:\n%s"_s),
                                   {message});
}

void TMainReaderForm::OnException(const QString& message, quint64 action)
{
    struct TTold {
        std::optional<quint64> action;  // the action told last
        bool open = false;              // its message waits or is open
        QString message;                // the message told last
        QElapsedTimer closed;           // since its box closed
    };
    static TTold told;
    debug(u"Exception: "_s + message);
    // Once the window is up, the words go into its notice, which takes no
    // keys: a box took the next key the reader pressed and closed unread.
    // Over a dialog of its own the reader would not see the notice.
    if (MainReaderForm && MainReaderForm->isVisible() && !QApplication::activeModalWidget()) {
        // A view that fails at every paint tells the same words each time.
        if (MainReaderForm->WindowNotice() != ExceptionText(message))
            MainReaderForm->ShowWindowNotice(ExceptionText(message), MB_ICONERROR);
        return;
    }
    if (told.open || told.action == action)
        return;
    // A key held down over a broken view fails at every press: the same
    // words again at once only took the next press and closed unread.
    if (message == told.message && told.closed.isValid() && told.closed.elapsed() < kSameExceptionQuietMs)
        return;
    told.action = action;
    told.open = true;
    told.message = message;
    QTimer::singleShot(0, qApp, [message] {
        const auto closed = qScopeGuard([] {
            told.open = false;
            told.closed.start();
        });
        ShowMessageW(ExceptionText(message), MB_OK | MB_ICONERROR, QApplication::activeWindow());
    });
}

void TMainReaderForm::ShowWindowNotice(const QString& text, unsigned type)
{
    if (!FNoticeBar) {
        FNoticeBar = new TNoticeBar(pnlBibleMain);
        if (auto* lay = qobject_cast<QBoxLayout*>(pnlBibleMain->layout()))
            lay->insertWidget(0, FNoticeBar);
    }
    FNoticeBar->ShowNotice(text, type);
}

void TMainReaderForm::CloseWindowNotice(const QString& text)
{
    if (FNoticeBar && !text.isEmpty() && FNoticeBar->Text() == text)
        FNoticeBar->CloseNotice();
}

QString TMainReaderForm::WindowNotice() const
{
    return FNoticeBar ? FNoticeBar->Text() : QString();
}

QString TMainReaderForm::HelpFileNameFor(const QString& programDir, const QString& language)
{
    const QDir dir(programDir);
    for (const QString& pattern : {u"quorvel.%1.html"_s, u"quorvel_%1.html"_s}) {
        if (language.isEmpty())
            break;
        const QString name = pattern.arg(language);
        if (QFileInfo(dir.filePath(name)).isFile())
            return name;
    }
    if (QFileInfo(dir.filePath(u"quorvel.html"_s)).isFile())
        return u"quorvel.html"_s;
    return {};
}

QString TMainReaderForm::GetCurrentHelpFileName() const
{
    QString lang;
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        const QString v = core->GetString(u"_main_"_s, u"langid"_s, QString());
        bool isNumber = false;
        const int lcid = v.toInt(&isNumber);
        if (isNumber) {
            const QLocale::Language l = LanguageFromLangID(lcid);
            lang = l == QLocale::AnyLanguage ? QString() : QLocale(l).name().section(u'_', 0, 0);
        } else {
            lang = v;
        }
    }
    return HelpFileNameFor(_runDir(), lang);
}

bool TMainReaderForm::OpenThroughDesktop(const QUrl& url)
{
    if (OpenUrlOverride)
        return OpenUrlOverride(url);
    return QDesktopServices::openUrl(url);
}

void TMainReaderForm::OnChangeLanguage(const QString& languageName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    if (!core)
        return;
    // The clipboard monitor reads references with the book names on a
    // worker: it stops before they are loaded again.
    if (frmClipboardViewer)
        frmClipboardViewer->StopReading();
    core->SetCurrentLang(languageName);
    m_ini->WriteString(kGeneral, u"lang"_s, core->CurrentLang());
    // The window's own texts follow in polTrAfterTranslate (bound to the
    // form's translator, which ran above).
    for (TfmBibleView* v : FBibleViews.Views())
        v->LanguageChanged();
    ResetBookmarks();  // the empty slots' hints
    // The reference box names the book in the new language too.
    if (txtVRef && !txtVRef->hasFocus() && m_currentVerse.vindex >= 1 && m_currentVerse.vindex <= VERSE_COUNT)
        txtVRef->SetTextEx(GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(m_currentVerse.vindex)), 3));
}

void TMainReaderForm::ActivateView(const QList<QWidget*>& views, const QString& storedName)
{
    auto activate = [](QWidget* w) {
        if (auto* bv = qobject_cast<TfmBibleView*>(w))
            bv->SetActive(true);
        else
            w->setProperty("Active", true);
    };
    try {
        bool matched = false;
        for (QWidget* v : views) {
            if (v && v->objectName() == storedName) {
                activate(v);
                if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(PanelOf(v)))
                    dp->SetActive(true);
                matched = true;
            }
        }
        if (!matched && !views.isEmpty() && views.first())
            activate(views.first());
    } catch (const std::exception& e) {
        // Activating shows the view's verse. Which view starts active is a
        // convenience: a verse that cannot be shown must not stop the
        // layout from being restored (the panels are placed after this).
        debug(u"Main window: stored active view not activated: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        debug(u"Main window: stored active view not activated: unknown error"_s);
    }
}

TSpTBXMultiDock* TMainReaderForm::MultiDock(int area) const
{
    return FDocks->MultiDock(TDockArea(area));
}

bool TMainReaderForm::ActiveWindowNow() const
{
    if (IsActiveWindowOverride)
        return IsActiveWindowOverride();
    return FAssumeActive || isActiveWindow();
}
