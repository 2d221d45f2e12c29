#pragma once
// The book view: one dockable view that shows the topics of book modules
// (commentaries, dictionaries, general books, maps, reading plans).
//
// Inside: a nested main window that keeps the view's toolbars at home (a
// toolbar of one view never docks in another view or in the main window,
// TBGeneralAllowDock), holding the main toolbar tlbxMain, the module bar
// tlbxModules (TModuleBar) and a second nested main window whose four dock
// areas are the inner docks of the topics panel dckPnlBookContents (the
// topics tree fmTopics) around the reader.
//
// Tabs. The view owns its tab layout (TTabsLayout) and builds the module bar
// from it: folders become drop-down items, module records tabs, records
// without a module bold tabs that do nothing. A tab click switches the
// module and shows the topic that fits the view's verse range or word (or
// the last topic shown from it). The view never calls another view: what
// others need to know goes out as signals that the main window connects.
//
// Showing (qvBookDisplay.cpp). DisplayTopic is the one road by which a topic
// reaches the reader; two generated pages stand in when there is nothing to
// show. The history keeps module ids and guarded tab pointers: an entry
// whose module has gone is passed over, a tab that has gone falls back to
// the module's first tab.
//
// Following (qvBookSync.cpp). The main window tells a linked view of a new
// verse range or clicked word; the view moves to the fitting entry and its
// marking thread (TMarkModulesThread) finds which other tabs have
// something for it; the tabs paint the marks (TModuleBar).
//
// Links (qvBookLinks.cpp). Internal "qv://" links, bookmarks, verse
// references and outside addresses (only web and mail addresses leave the
// program, through the reader-link services' opener).
//
// Zoom is the reader's pixels per inch: 4 per step, never below 10 nor
// above 1000; 0 stands for the window's own resolution.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvMarkModulesThread.h"
#include "qvMarkSearch.h"
#include "qvModule.h"
#include "qvRichDoc.h"
#include "qvURLs.h"
#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QMargins>
#include <QPointer>
#include <QTextCursor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDockWidget;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TTopicLoad;
struct TTopicLoadResult;
class QMainWindow;
class QMenu;
class QMimeData;
class QUrl;
class QToolBar;
class QComboBox;
class QDateTime;
class QSyntaxHighlighter;
class QTextDocument;
class QTimer;
class QToolButton;
class TMemIniFile;
class TModuleBar;
class TColorPaletteGrid;
class TPopupForm;
class TReaderBackground;
class TRichStyleSheet;
class TRichViewEditEx;
class TTabsLayout;
class TfmBookTopics;
struct TRenderReadingSession;
class TfrmDevCalendar;
class TfrmReaderFind;
class QDate;
class QLineEdit;
class Ttips2;
class QSpinBox;
class TVolume;

// Text styles of the reader's style sheet while a topic is shown.
enum TDynaTextStyle {
    rvsDynaDefault = 0,        // "Default" (Tahoma 10)
    rvsDynaJump = 1,           // "Jump": blue, underlined link
    rvsDynaHeadingModule = 2,  // "Heading - Module name": maroon, 11
    rvsDynaHeadingSmall = 3,   // "Heading small - Module description": maroon
    rvsDynaHeadingLink = 4,    // "Heading - Link": navy link
};
// Text and paragraph styles of the generated pages.
enum TDefaultTextStyle { rvsDefaultNormal = 0, rvsDefaultJump = 1, rvsDefaultNormalBold = 2 };
enum TDefaultParaStyle { rvsDefaultPara = 0, rvsDefaultCentered = 1 };

// One entry of a view's browse history.
struct THistoryRec {
    QString mdId;               // the module, found again by id (it may have gone)
    int tid = 0;                // the topic id
    int VScrollPos = -1;        // the reader's position to restore; -1 not known
    QPointer<QAction> TabItem;  // the tab that was current (it may have gone)
};

// "Fit to page" and "Original size" of a picture: the image width and
// height properties (0 = natural size) for a natural size natural and a
// reader whose client area, less a scroll bar and 5 pixels, is room.
QSize ZoomedPictureSize(QSize natural, QSize room, bool fitToPage);
// Whether "Fit to page" has anything to do.
bool CanFitPictureToPage(QSize shown, QSize room);
// A picture's own resizing allowance, the "autosize" line of its tag: 1
// always, 0 never, -1 (no line) as the module says; and the tag with the
// line set (-1 removes it), the other lines kept.
int PictureAllowance(const QString& tag);
// Whether the character at a document position is a picture.
bool IsPictureAt(const QTextDocument* doc, int position);
QString PictureTagWithAllowance(const QString& tag, int allowance);

class TFmBookView : public QWidget {
    Q_OBJECT
public:
    explicit TFmBookView(QWidget* owner = nullptr);
    ~TFmBookView() override;

    // ---- Controls ----
    QMainWindow* FToolHost = nullptr;   // dckTop: home of the view's toolbars
    QMainWindow* FInnerDocks = nullptr;  // the four inner docks
    QToolBar* tlbxMain = nullptr;
    TModuleBar* tlbxModules = nullptr;
    QComboBox* edtTopics = nullptr;
    QDockWidget* dckPnlBookContents = nullptr;
    TfmBookTopics* fmTopics = nullptr;
    TRichViewEditEx* reader = nullptr;
    QAction* cmdHistoryPrev = nullptr;
    QAction* cmdHistoryNext = nullptr;
    QAction* cmdToggleEntries = nullptr;
    QAction* cmdNewWindow = nullptr;
    QAction* cmdZoomIn = nullptr;
    QAction* cmdZoomOut = nullptr;
    QAction* actClose = nullptr;
    QAction* lblLayouts = nullptr;
    QAction* sepLayouts = nullptr;
    QAction* cmdOrganize = nullptr;
    QAction* cmdReaderColorNone = nullptr;
    QAction* cmdReaderColorSkin = nullptr;
    QAction* cmdReaderColorOther = nullptr;
    // The reader colour menu's palette of predefined colours; its item is
    // checked while the reader's colour is a palette choice.
    QAction* cmdReaderColorPalette = nullptr;
    TColorPaletteGrid* clrPalReader = nullptr;
    QAction* cmdPrevTopic = nullptr;
    QAction* cmdNextTopic = nullptr;
    QAction* cmdExpandAll = nullptr;
    QAction* cmdCollapseAll = nullptr;
    // Tree style of a commentary: list, tree, tree with missing nodes.
    QAction* cmdShowAsList = nullptr;
    QAction* cmdShowAsTree = nullptr;
    QAction* cmdShowAsTreeFull = nullptr;
    // Tree style of other modules: grouping on 0 to 3 initials.
    QAction* cmdDctAsTree = nullptr;
    QSpinBox* spnDctAsTree = nullptr;
    QAction* cmdLink = nullptr;
    QAction* cmdLinkCmt = nullptr;
    QAction* cmdLinkDct = nullptr;
    QAction* cmdLinkEvenIfInactive = nullptr;
    QAction* cmdFuzzyMatching = nullptr;
    QAction* cmdReorientDiacritics = nullptr;
    QAction* cmdHighlightButtons = nullptr;
    QAction* cmdShowBCVButtons = nullptr;
    QAction* actJumpToVerse = nullptr;
    QToolButton* btnB = nullptr;
    QToolButton* btnC = nullptr;
    QToolButton* btnV = nullptr;

    // The configuration store (sets, "custom.colors"); iniFile unless set.
    void SetIni(TMemIniFile* ini) { FIni = ini; }
    TMemIniFile* Ini() const;
    // The program's tip window, for the topic previews of both topics trees.
    void SetTipWindow(Ttips2* tip);
    // A link clicked in a topic preview, followed as a click in the reader.
    void FollowTipLink(const QString& href, const QString& text);

    // ---- Tabs ----
    bool HasTab(TModule* md) const;
    bool CanAppendTab(TModule* md) const;
    bool AppendTab(TModule* md);
    bool RefreshLayoutIfVirtual(TModule* md);
    void CreateNewLayoutWithModule(TModule* md);
    QList<QAction*> GetAllModuleTabs(bool onlyWithModules) const;
    TModules GetAllAvailableModules() const;
    TModules GetAllModules() const;
    bool SelectTab(TModule* md);
    void SelectTabWithModule(TModule* md, QAction* theItem);
    // Takes the layout (null: every module, flat).
    void CreateTabs(std::unique_ptr<TTabsLayout> layout);
    // False when the layout would take away a changed topic that could not
    // be stored: the old layout stays.
    bool ApplyNewLayout(std::unique_ptr<TTabsLayout> layout);
    // ---- Module commands ----
    // The module is about to be deleted: its tab goes (a virtual layout is
    // built again), when it is shown the view forgets it, and nothing of
    // the view names it any more (history, last topics, marks, the marking
    // thread's request).
    void ModuleWillBeDeleted(TModule* md);
    // The module's properties changed: its tabs' captions, hints and
    // pictures follow; shown, its topic is drawn again and the toolbar
    // offers what the module allows.
    void UpdateModuleTab(TModule* md);
    // The module's hidden topics or subject font changed: its topics are
    // read again and, shown, its tree is built again in the view's style.
    void UpdateTopicsTree(TModule* md);
    // Ctrl+Shift+U: the current module's user-module flag turned over.
    void ToggleUserModule();
    void ClearDisplay();
    void LayoutUpdated(const QString& LayoutName);
    QString GetCurModulesSetName() const;
    const TTabsLayout* TabsLayout() const { return FCurTabsLayout.get(); }
    // The module-set items of the options menu, as on opening it.
    void FillModuleSetsMenu();
    void LoadModuleSet(const QString& displayName);
    // Opens the module-set editor on the view's layout and applies its result.
    void cmdOrganizeClick();

    // ---- Showing (qvBookDisplay.cpp) ----
    TModule* CurModule() const { return FCurModule; }
    int CurTopicID() const { return FCurTopicID; }
    // A topic too big to draw at once is being read (the reader shows the
    // wait).
    bool TopicLoading() const { return FTopicLoad != nullptr; }
    QAction* CurTabItem() const { return FCurTabItem; }
    TBCVR CurBCVR() const { return FCurBCVR; }
    QString CurDctPhrase() const { return FCurDctPhrase; }
    // False when the view stayed on its topic because the changed topic
    // could not be stored (the tab's check goes back to the current tab).
    bool OnTabClick(QAction* item);
    // Switches to md: its tree, then the topic for the view's range or word.
    // False when the changed topic could not be stored: nothing switched.
    bool SwitchModule(TModule* md);
    // md null: the current module. False when the changed topic shown could
    // not be stored: the reader keeps it, the tree goes back to it.
    bool DisplayTopic(int topicID, TModule* md = nullptr, bool ForceRedisplay = false, bool NoHistory = false,
                      bool NoSave = false, bool RaiseDctSubjChanged = true);
    void DisplayTopicNotExists(const TBCVR& SelectedRange, bool ResetCurTopicID);
    void DisplayNoUserCommentsExist(int TopicID, const TBCVR& bcvr);
    void PrepareViewForModule(TModule* md);
    void AssignTopicsTree(TModule* md);
    void SetCurrentModuleAlpha(int alpha, bool ForceRefresh);
    // Another view changed the style of the module shown: the tree follows.
    void ResetAlphaTree();
    // The tree style the tree menu's items (or spin value) choose for the
    // current module, applied and announced when it is new.
    void cmdAlphaTreeClick();
    // Shows, checks and enables the tree menu's items for the current module.
    void cmdTreeOptionsPopup();
    void ReloadModuleIfActive(TModule* md);
    // Another view stored this view's topic: shown unchanged here, it is
    // drawn again, or the next change here would store the old text back
    // over the other view's words.
    void TopicStoredElsewhere(TModule* md, int tid);
    // The note that stands for a topic another program's lock on the
    // module file kept from being read. again shows the topic once more:
    // it is tried by itself after a while, as long as the note is what the
    // view shows.
    void DisplayFileInUse(std::function<void()> again = {});
    void SyncTopicTree(int TopicID);
    bool ScrollToRelRefBookmark(int TopicID, const TBCVR& bcvr);
    // Scrolls to the checkpoint named anchor; false when there is none.
    bool ScrollToAnchor(const QString& anchor, bool centred);
    // Checkpoint names keep their text as UTF-8 bytes, one character each.
    static QString DecodeCheckpointName(const QString& name);
    void CalculateReaderWheelStep();
    // One lazy expansion pass of the topics tree (see qvBookDisplay.cpp).
    void LazyExpand(bool up, int maxTestCnt);
    void cmdPrevTopicClick();
    void cmdNextTopicClick();

    // ---- Search hits (qvBookSearchMarks.cpp) ----
    // Shows the topic with the hits of a book search marked and the first
    // one selected; false when the view could not show it.
    bool DisplayBookTopic(TModule* md, int topicID, const TSearchMarks& marks, const QString& anchor);
    // The entry point for topics asked for from outside
    // (qvBookTopicFromOutside.cpp): declines (false) a module the view is
    // not linked for unless forced; forced with warn, asks first (over the
    // dock guide) when the module has a tab, and Yes links the view to the
    // module's kind. Shows the topic with the anchor and, when marks are
    // given, its hits marked; true when the view shows md.
    bool DisplayBookTopic(TModule* md, int topicID, const QString& anchor, const TSearchMarks* marks,
                          bool ForceAutoChange, bool WarnIfForcingAutoChange);
    // Whether the link toggles make the view follow md's kind.
    bool IsLinkedFor(const TModule* md) const;
    // Drops the marks of the shown topic.
    void RemoveSearchMarks();
    // Selects the next (previous) marked hit after (before) the selection;
    // false when there is none that way. With wrap the search goes on from
    // the start (end) of the document; the keys and buttons wrap.
    bool GoToSearchHit(bool next, bool wrap = false);
    int SearchHitCount() const;
    QString CurrentSearchHitText() const;
    QAction* actNextSearchHit = nullptr;
    QAction* actPrevSearchHit = nullptr;
    void CreateSearchHitActions();
    std::function<void(bool)> FEnableSearchHits;
    QObject* FSearchHitPainter = nullptr;  // paints the marks over the reader; made on first use
    // The stored tree style of a module ("module:" + id, "alpha").
    int StoredAlpha(TModule* md) const;

    // ---- History ----
    void AddCurrentViewToHistory();
    void HistoryChanged();
    void cmdHistoryPrevClick();
    void cmdHistoryNextClick();
    const QList<THistoryRec>& History() const { return FViewHistory; }
    int HistoryIndex() const { return FViewHistoryIndex; }

    // ---- Following (qvBookSync.cpp) ----
    void CurrentVerseChanged(const TBCVR& SelectedRange);
    void CurrentDctPhraseChanged(const QString& subj, bool ForceNoJump);
    bool CanDisplayBookTopic(TModule* md, bool isActive) const;
    bool GetLinkAlways() const;
    void MarkModulesWithSimilarSubject(const QString& subj, const TBCVR& bcvr);
    // The click on "Link options": catches up with what came meanwhile.
    void cmdLinkClick();
    TMarkedStyle MarkedStyleOf(TModule* md) const { return FMarkedModulesStyles.value(md, msNone); }
    // Replaces the marking thread's look-ups (tests).
    void SetMarkLookup(std::unique_ptr<IMarkLookup> lookup);
    // Scroll tracking of verse-synchronised books and meta-link families.
    // The meta-link tracker makes the link topic of the part on screen the
    // current topic (tree and topic box follow); PrevMetaLinkSyncID is the
    // topic it selected last.
    void FireRelRefSyncEvent();
    void FireMetaLinkSyncEvent();
    int PrevMetaLinkSyncID() const { return FPrevMetaLinkSyncID; }
    // B/C/V buttons of a commentary entry.
    void SyncBCVTopicsButtons(int TopicID);
    void OnBCVButtonClick(int which);
    // "Go to [ref] in Bible view": shown for commentaries, the reference
    // the view is at in the caption; run when a menu holding it opens.
    void actJumpToVerseUpdate();
    void actJumpToVerseExecute();

    // ---- Links (qvBookLinks.cpp) ----
    // Acts on a link item's tag; true when handled.
    bool HandleHyperlink(const QString& tag);
    void ProcessCommand(const IURLData& ud);
    // The left button released at a point of the reader's viewport.
    void ReaderClickAt(QPoint pos);
    // The mouse rests at a point of the reader's viewport.
    void ReaderHoverAt(QPoint pos, Qt::KeyboardModifiers mods);
    // A session of a reading plan changed elsewhere: when the reader shows
    // that plan, its done box takes the session's state (the drawing stays
    // where it is scrolled).
    void ReadingPlanSessionUpdated(const TRenderReadingSession& RPS);
    // The key of a text link's preview: its text itself.
    static QString TextLinkPreviewKey(const IURLData& ud) { return ud ? ud->GetTextRTF() : QString(); }

    // ---- Pictures (qvBookPictures.cpp) ----
    QAction* cmdAutoResizeImages = nullptr;
    QAction* cmdAutoResizeBoth = nullptr;
    QAction* cmdAutoResizeWidth = nullptr;
    QAction* cmdAutoResizeHeight = nullptr;
    QToolButton* cmdImgView = nullptr;  // the picture button
    QMenu* popupImage = nullptr;
    QAction* cmdImageView = nullptr;
    QAction* cmdImageOriginalSize = nullptr;
    QAction* cmdImageFitToPage = nullptr;
    QMenu* cmdAutosizeImage = nullptr;
    QAction* cmdAutosizeImageFollowMod = nullptr;
    QAction* cmdAutosizeImageAlways = nullptr;
    QAction* cmdAutosizeImageNever = nullptr;
    QTimer* tmrImageButton = nullptr;
    void AutoSizeImages(bool Reformat);
    void UpdateImageResizingButton();
    // Opens the picture at a document position in the graphics viewer;
    // false when there is none or no viewer is bound.
    bool ViewImage(int position);
    // The picture button over the picture at a document position; it
    // becomes the remembered picture.
    void ShowImageButtonAt(int position);
    void HideImageButton();
    int RememberedPicture() const { return FImagePos; }
    // The picture menu and its allowance submenu as on opening.
    void cmdImagePopup();
    void cmdAutosizeImagePopup();
    // "Fit to page" (true) or "Original size" of the remembered picture.
    void cmdZoom(bool fitToPage);
    // 1 always, 0 never, -1 as the module says.
    void SetImageAllowance(int allowance);
    // The room a picture may take: the reader less a scroll bar and 5.
    QSize PictureRoom() const;
    // How often the reader was reformatted for its pictures.
    int ReformatCount() const { return FReformats; }

    // ---- The reader's mouse, context menu and spelling (qvBookReaderMouse.cpp) ----
    QAction* cmdGrabMode = nullptr;
    QMenu* popupReader = nullptr;
    QAction* actUndoVREF = nullptr;
    QMenu* cmdVerseLinkActions = nullptr;
    QMenu* cmdImage = nullptr;
    QAction* actRemoveUserFormatting = nullptr;
    QAction* cmdAutoDetectVREFs = nullptr;
    QAction* cmdLiveSpelling = nullptr;
    QAction* cmdSpelling = nullptr;
    QAction* cmdAddToDictionary = nullptr;
    QAction* cmdIgnoreAll = nullptr;
    void SetGrabMode(bool on);
    // The buttons pressed and the mouse moved with them down, at points of
    // the reader's viewport (grab scrolling).
    void ReaderPressAt(QPoint pos, Qt::MouseButton button);
    void ReaderDragTo(QPoint pos);
    // Prepares popupReader for a right click at a point of the viewport.
    void PrepareReaderPopup(QPoint pos);
    void DoLiveSpelling();
    // Whether the words of the reader's document are underlined as typed.
    bool LiveSpellingOn() const;
    // Whether the word at [start, end) of the reader counts as misspelt:
    // the bound engine's answer with the spelling switches (links,
    // capitals, digits).
    bool IsMisspeltAt(const QString& word, int start, int end) const;
    // "Spelling...": the spelling dialog over the reader, from its top.
    void cmdSpellingClick();
    void actUndoVREFExecute();
    void actRemoveUserFormattingExecute();
    void cmdAutoDetectVREFsClick(Qt::KeyboardModifiers mods);

    // ---- Zoom ----
    int Ppi() const { return FPpi; }
    void SetPpi(int ppi);
    void cmdZoomInClick();
    void cmdZoomOutClick();

    // ---- Colours ----
    TColor ReaderColor() const { return FReaderColor; }
    void SetReaderColor(TColor color);
    // Checks one of the four reader colour items (None, Skin color, the
    // palette, Other color...) and unchecks the others.
    void CheckReaderColorItem(QAction* item);
    // "custom.colors" ("ColorA=C0CBCA,...": hex of BGR) to and from the
    // colour dialog's custom colours (RGB), in dialog order.
    static QList<QColor> CustomColorsFromText(const QString& text);
    static QString CustomColorsToText(const QList<QColor>& colors);

    // The topic box's width for the room the main toolbar has left.
    static int TopicBoxWidth(int leftover);
    void tlbxMainResize();

    // ---- Writing (qvBookSaving.cpp) ----
    // Store the current topic when the reader changed it. All three return
    // false only when a changed topic could not be stored: the reader then
    // stays modified with its text, and a caller that was about to leave
    // the topic (another topic or module, a new tab layout, closing) stays.
    // readerExit is the reader's focus loss; SaveReaderContent comes before
    // the topic is left. Neither waits more than kStoreLockWaitMs for a
    // module file another program holds. SaveReaderContentNow is a store
    // the reader asked for ("Save changes now", Ctrl+S, closing the view or
    // the program): it waits for such a file, visibly, up to
    // kAskedStoreLockWaitMs.
    bool readerExit();
    bool SaveReaderContent();
    bool SaveReaderContentNow();
    // A long topic's content is being made ready for its store.
    bool BackgroundStorePending() const;
    bool cmdSaveClick() { return SaveReaderContentNow(); }
    // The reader takes the focus: a new topic's placeholder line goes.
    void readerEnter();
    // A change is stored on its own once the reader has rested
    // kAutoStoreDelayMs after it, and at the latest kAutoStoreMaxDelayMs
    // after the first change not stored, however the typing goes on. A
    // store that failed is tried again on its own, after
    // kStoreRetryFirstMs and then doubling waits up to kStoreRetryMaxMs.
    // Tests shorten them.
    static constexpr int kAutoStoreDelayMs = 2000;
    static constexpr int kAutoStoreMaxDelayMs = 5000;
    // Content longer than this (stored, or once inflated) is drawn by a
    // load on another thread (qvTopicLoad.h): on the window's thread it
    // would hold the reader for longer than a glance. Of such a topic no
    // more than kMaxReadTopicBytes are read and inflated and no more than
    // kMaxShownTopicChars characters of text shown: what lies beyond would
    // take minutes to lay out and gigabytes to hold, and the reader is told
    // that the topic is cut.
    static constexpr qsizetype kShowAtOnceBytes = 256 * 1024;
    static constexpr qint64 kMaxReadTopicBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxShownTopicChars = 2 * 1000 * 1000;
    static constexpr int kStoreLockWaitMs = 5;
    // A topic longer than this, in characters, is made ready for its store
    // at rest on another thread (writing and reading back some hundred
    // thousand characters of RTF takes about a twentieth of a second).
    static constexpr int kBackgroundStoreFrom = 100'000;
    // How long a leave or an asked store that met a lock waits for the
    // program's own background reads of the module file to end (they are
    // short).
    static constexpr int kOwnReadsWaitMs = 1000;
    static constexpr int kAskedStoreLockWaitMs = 3000;
    // How long showing a topic waits for a module file another program
    // holds, under the busy cursor, before it says so.
    static constexpr int kShowLockWaitMs = 500;
    static constexpr int kStoreRetryFirstMs = 500;
    static constexpr int kStoreRetryMaxMs = 5000;
    void SetAutoStoreDelay(int ms, int maxMs = kAutoStoreMaxDelayMs);
    // Topics longer than atOnceBytes are drawn by a load on another thread,
    // no more than maxChars characters of them (tests use small ones).
    void SetTopicLoadBounds(qsizetype atOnceBytes, qint64 maxChars)
    {
        FShowAtOnceBytes = atOnceBytes;
        FMaxShownTopicChars = maxChars;
    }
    void SetStoreRetryDelays(int firstMs, int maxMs);
    bool AutoStorePending() const;
    bool StoreRetryPending() const;
    // The reader's document as stored: RTF bytes, plain text, verse links.
    QByteArray GetReaderContentRaw();
    QString GetReaderContentW() const;
    QString GetReaderRefContent() const;
    void UpdateWantTabsSetting(bool shiftDown);
    void readerCaretMove();
    // Whether typing in the reader turns verse references and Strong's
    // numbers into links (and Backspace turns such a link back into text):
    // an editable topic of the reader's own module is shown.
    bool DetectsVerseRefs() const;
    // Search-hit marks out of every item tag of the reader.
    void RemoveMarkSearchTags();

    // ---- Topic management (qvBookTopicEdit.cpp) ----
    QMenu* cmdEditModule = nullptr;
    QAction* cmdSave = nullptr;
    QAction* actNewTopic = nullptr;
    QAction* actNewTopicCmt = nullptr;
    QAction* actUpdateTopicSubject = nullptr;
    QAction* actUpdateTopicVREF = nullptr;
    QAction* actDeleteSelTopics = nullptr;
    void cmdEditModulePopup();
    void actNewTopicExecute();
    void actNewTopicCmtExecute();
    void actNewTopicCmtUpdate();
    void actUpdateTopicSubjectExecute();
    void actUpdateTopicVREFExecute();
    // Held modifiers are read when the command starts; tests pass them.
    void actDeleteSelTopicsExecute() { DeleteSelTopics(HeldModifiers()); }
    void DeleteSelTopics(Qt::KeyboardModifiers mods);

    // ---- Topics-tree menu and keys (qvBookTopicsMenu.cpp) ----
    QMenu* popupCtxTopicsTree = nullptr;
    QAction* lblHitTopic = nullptr;
    void CreateTopicsTreeMenu();
    // Selects (and shows) the topic at the tree's viewport point and
    // prepares the menu for it; false when no menu is to open.
    bool PrepareTopicsTreeMenu(const QPoint& at);
    void UpdateCurrentTopicSubject();
    void ReloadTopicsTree();
    void RefreshIfNeeded(TModule* md, bool CheckCurTopicOnly);
    // The Bible view's range that "New topic on ..." offers.
    void SetCurBV_BCVR(const TBCVR& r) { FCurBV_BCVR = r; }
    // Topics were dragged from src's tree (of srcMd) onto dst's (of dstMd).
    void fmTopicsDndOccured(TFmBookView* src, TFmBookView* dst, TModule* srcMd, TModule* dstMd);
    // ---- Topic export (qvBookExport.cpp) ----
    QAction* actExportTopics = nullptr;
    // The export dialog for the current module with the topics selected in
    // the tree, all topics offered as well.
    void actExportTopicsExecute();
    // The topic ids of the selected tree nodes in tree order (0 for a node
    // without a topic).
    QList<int> SelectedTopicIDsInTreeOrder() const;

    // ---- Module tab menu, module commands, devotionals (qvBookTabMenu.cpp) ----
    QMenu* popupModule = nullptr;
    QAction* lblBookInfo = nullptr;
    QAction* cmdTodayReadings = nullptr;
    QAction* sepTodayReading = nullptr;
    QAction* actBookProperties = nullptr;
    QLineEdit* edtBookAbbrev = nullptr;  // the menu's edit item
    QAction* cmdDevotionalChoose = nullptr;
    QAction* actDeleteModule = nullptr;
    QAction* actOriginalModule = nullptr;
    QMenu* cmdModuleTabs = nullptr;  // shows the items of the module bar's options menu
    QAction* cmdCalendar = nullptr;  // on the main toolbar, for devotionals
    TfrmDevCalendar* FDevCalendar = nullptr;  // the pop-up of cmdCalendar, made on first use
    TfrmDevCalendar* DevCalendar();
    void CreateTabMenu();
    // The module and tab of the last right-click on the module bar; the
    // module commands act on them.
    TModule* RightClickModule() const { return FRightClickModule; }
    QAction* RightClickTBItem() const { return FRightClickTBItem; }
    // A press on the module bar over a top-level item (null: none); the
    // right button opens the module menu 5 pixels below globalPos.
    void tlbxModulesMouseDown(QAction* item, Qt::MouseButton button, QPoint globalPos);
    // Prepares the module menu for a bar item (a folder stands for its
    // checked module); false when there is no module: no menu then.
    bool PrepareModuleMenu(QAction* item);
    void actBookPropertiesExecute();
    // False when refused (empty) or not stored.
    bool edtBookAbbrevAcceptText(const QString& text);
    void actDeleteModuleExecute();
    void actOriginalModuleExecute();
    void cmdDevotionalChooseClick();
    void cmdTodayReadingsClick();
    void cmdCalendarClick();
    void popupCalendarBeforePopup();
    // The calendar's day: its reading (not strictly morning or evening), or
    // the note that there is none.
    void DevCalendarDateClick(const QDate& date);
    // Caption and picture of the module's tabs (the layout's caption too).
    void UpdateModuleTitleInTab(TModule* md);
    // The day's devotional topic of a module, 0 when none (strict: the
    // reading of this half of the day only).
    static int DevotionalTopicFor(TModule* md, const QDate& date, bool strict);

    // ---- Margins ----
    // The reader's margins in pixels (left, top, right, bottom); kept over
    // every topic shown. The bottom one is where a scroll to an anchor
    // starts from.
    QMargins ReaderMargins() const { return FReaderMargins; }
    void SetReaderMargins(const QMargins& m);
    // Four comma-separated numbers left, top, right, bottom; anything else
    // gives 5, 5, 5, 0.
    static QMargins MarginsFromText(const QString& ltrb);

    // ---- Reader tools (qvBookReaderTools.cpp) ----
    QAction* cmdPrint = nullptr;      // on the main toolbar
    QAction* cmdBookmark = nullptr;   // the reader's menu
    QMenu* cmdTable = nullptr;        // the reader's menu: "&Insert Table..."
    QMenu* cmdSnippets = nullptr;     // the reader's menu: the three last used snippets, the date and time
    QAction* popSnippet1 = nullptr;
    QAction* popSnippet2 = nullptr;
    QAction* popSnippet3 = nullptr;
    QAction* popSnippetDate = nullptr;
    QAction* popSnippetTime = nullptr;
    QAction* popSnippetDateTime = nullptr;
    QAction* rvActionInsertTable1 = nullptr;
    QAction* actGotoTopicID = nullptr;           // these three: the options menu
    QAction* cmdPageMargins = nullptr;
    QAction* cmdGlobalReaderSettings = nullptr;
    void CreateReaderToolActions();
    // The bookmarks dialog for the shown topic; the document changed by its
    // answer (insert at the caret, update the checkpoint at the caret,
    // delete the selected ones, or the tree reloaded for new link topics).
    void cmdBookmarkClick();
    // The checkpoint at the caret: the one whose item begins there.
    std::optional<TRichCheckpointAt> CheckpointAtCaret() const;
    // A checkpoint at the caret (a selection collapsed to its start): on
    // the item beginning there, else on the rest of the text run split
    // there, else on the next item or the end of the document.
    void InsertCheckpointAtCaret(const TRichCheckpoint& cp);
    // The "subject" of a bookmark's tag (a comma text of name=value pairs).
    static QString BookmarkSubjectOf(const QString& tag);
    // A name kept as UTF-8 bytes, one character each.
    static QString EncodeCheckpointName(const QString& name);
    // Print preview of the reader's whole document, without the Bible
    // view's header and footer, the page lines in the first text style's font.
    void cmdPrintClick();
    // The snippet menu as on opening: "1. " to "3. " and the names kept in
    // "MRU.1" to "MRU.3" of [Snippets], an item hidden when its name is empty.
    void PrepareSnippetsMenu();
    // A snippet item: its name from its caption, its text inserted at the
    // reader's caret when the reader can be edited.
    void popSnippet1Click(QAction* item);
    // "Insert Manager": the snippet manager, modal, over an editable reader.
    void cmdSnippetManagerClick();
    // The name an item stands for: its caption without a leading "1. ".
    static QString SnippetNameOfCaption(const QString& caption);
    // The text of a snippet: "Current_Date", "Current_Time" and
    // "Current_DateTime" are now in the system's short formats, another name
    // beginning with "current" (any case) is itself, every other the value
    // of that name in [Snippets].
    static QString SnippetText(const QString& name, const TMemIniFile* ini, const QDateTime& now);
    // Defaults of a new table in [general]: rows, columns and the preferred
    // width (negative: percent of the room, positive: pixels, 0: none).
    struct TTableDefaults {
        int rows = 5;
        int cols = 3;
        int bestWidth = -100;
        friend bool operator==(const TTableDefaults&, const TTableDefaults&) = default;
    };
    // Rows 1..kMaxTableRows and columns 1..kMaxTableCols as stored; stored
    // values out of range give 5 x 3. A width out of range gives -100.
    static TTableDefaults TableInsertDefaults(const TMemIniFile* ini);
    static void SaveTableInsertDefaults(TMemIniFile* ini, const TTableDefaults& d);
    static constexpr int kMaxTableRows = 500;
    static constexpr int kMaxTableCols = 50;
    // "&Insert Table...": the table dialog with the stored defaults, the
    // table at the caret, the choice stored back. Nothing in a read-only
    // reader or when the dialog is cancelled.
    void rvActionInsertTable1Execute();
    // A table at the caret as d says (gray borders of 1, padding 5).
    bool InsertTableAtCaret(const TTableDefaults& d);
    // Asks for a topic id of the current module and shows it, or says that
    // the module has none such.
    void actGotoTopicIDExecute();
    // "Reader's margins...": the margins dialog for this view, not waited for.
    void cmdPageMarginsClick();
    // The margins dialog made them global: every book view takes them.
    void UpdateGlobalMargins() { Q_EMIT OnUpdateGlobalMargins(this); }
    void cmdGlobalReaderSettingsClick() { Q_EMIT OnBookViewGlobalSets(this); }
    // ---- Module box, topic box and view options (qvBookViewOptions.cpp) ----
    // The topic box: an editable box whose edit lists matching topics as the
    // reader types and whose drop-down button toggles a topics tree.
    static QComboBox* NewTopicBox(QWidget* parent);
    void CreateViewOptions();
    // The module box's candidates for typed text: modules of the view's tabs
    // whose abbreviation starts with it, then those whose title with author
    // holds it (case ignored); objects index FVolCandidates.
    void edtVolPopulate(const QString& text, TRefPickLines& items);
    void edtVolSelectedItem(const TRefPickLines& items, int index);
    // Selects md's tab (none: none) and, unless [general]
    // "keep.focus.on.inputbox", focuses the reader.
    void WMSETREADERFOCUS(TModule* md);
    void edtVolEnter();
    void edtVolExit();
    // The topic box's candidates: a commentary lists its entries for the
    // typed references, other modules the subjects that match (objects are
    // topic ids, 0 for a header row).
    void edtTopicsPopulate(const QString& text, TRefPickLines& items);
    void edtTopicsSelectedItem(const TRefPickLines& items, int index);
    // The drop-down topics tree: the box's button opens and closes it.
    void ToggleTopicsPopup();
    void popupTopicsPopup();
    void popupTopicsClose();
    bool TopicsPopupVisible() const;
    // A click on a node's label in the drop-down tree.
    void vtPopupMouseUp(const QModelIndex& index);
    // The reader's background picture; "Select..." ends here with the file.
    void cmdBackgroundSelectClick();
    void SetBackgroundImage(const QString& fileName);
    // bgCentered, bgStretched, bgTiled; bgNone removes the picture.
    void cmdBackgroundClick(int style);
    void cmdBackgroundImagePopup();
    QString BackgroundImageFilename() const { return FBackgroundImageFilename; }
    int BackgroundStyle() const;
    bool HasBackgroundPicture() const;
    // Right-click on a zoom button: the window's own resolution again;
    // false when the zoom was there already.
    bool ResetZoom();
    // The topics panel to the other side (left or right inner dock).
    void cmdTreeTopicsClick();
    bool TopicsOnRight() const;
    // The tree's own colours ("Skin Color" switches them off).
    void SetTopicColor(TColor color);
    void SetTopicFontColor(TColor color);
    void cmdTopicColorSkinClick();
    void cmdTopicFontColorSkinClick();
    bool TopicTreeOwnColors() const { return FTreeOwnColors; }
    TColor TopicColor() const { return FTopicColor; }
    TColor TopicFontColor() const { return FTopicFontColor; }
    // The skin's colours taken anew where the "Skin Color" items are checked.
    void UpdateVTReaderColors();
    QAction* cmdTreeTopics = nullptr;
    QAction* cmdChevronMove = nullptr;
    QAction* cmdShowTreePopup = nullptr;
    QAction* cmdAutoExpand = nullptr;
    QMenu* cmdBackgroundImage = nullptr;
    QAction* cmdBackgroundSelect = nullptr;
    QAction* cmdBackgroundCentered = nullptr;
    QAction* cmdBackgroundStretched = nullptr;
    QAction* cmdBackgroundTiled = nullptr;
    QAction* cmdBackgroundNone = nullptr;
    QAction* cmdTopicColorSkin = nullptr;
    QAction* cmdTopicColorOther = nullptr;
    QAction* cmdTopicFontColorSkin = nullptr;
    QAction* cmdTopicFontColorOther = nullptr;
    TPopupForm* popupTopics = nullptr;
    TfmBookTopics* FFrmBookTopics = nullptr;
    // The background tip was shown in this run.
    static bool BackgroundTextureMessageShowedOnce;
    bool FTopicPopupVisible = false;
    bool FTopicChangeScroll = false;
    QString FBackgroundImageFilename;
    TReaderBackground* FBackground = nullptr;
    TModules FVolCandidates;
    bool FTreeOwnColors = false;
    TColor FTopicColor = clNone;
    TColor FTopicFontColor = clNone;
    int FTopicsPanelWidth = 152;
    int FTopicsPanelHeight = 300;

    // ---- Settings ----
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section) const;

    // ---- Find, look-up, keys and panning (qvBookFindLookup.cpp) ----
    // A word under a right click: at most 200 characters, line breaks as
    // blanks, trimmed.
    static QString ContextWordFrom(const QString& raw);
    // A menu caption built from a word: over 63 characters it keeps 60 and
    // ends in three dots and a double quote.
    static QString LimitMenuCaption(const QString& caption);
    // The search scope of a Find menu item's tag: 0 current module, 1 user
    // set, 2 all modules, 3 modules of the active book view (tags 0 to 3), 4
    // a saved set (10000 to 19999), 5 a saved layout (20000 to 29999); -1
    // for any other tag.
    static int SearchWhatOfTag(int tag);
    // One dictionary that holds a word, as the Lookup menu lists it.
    struct TLookupHit {
        TModule* md = nullptr;
        int tid = 0;
        QString caption;  // abbreviation ("&" doubled) and " (subject)", at most 102 characters
    };
    // The dictionaries among mods (in their order, each once) that hold word.
    static QList<TLookupHit> LookupDictionaries(const TModules& mods, const QString& word, bool fuzzy, bool reorient);
    // What a key pressed in the reader does.
    enum TReaderKeyCommand {
        rkNone, rkHistoryBack, rkHistoryForward, rkZoomIn, rkZoomOut, rkPrevSearchHit, rkNextSearchHit,
        rkSave, rkAutoDetect, rkToggleUserModule
    };
    static TReaderKeyCommand ReaderKeyCommand(int key, Qt::KeyboardModifiers mods);
    QMenu* cmdFind = nullptr;            // "Find ...": the modules to search, built on opening
    QMenu* cmdLookup = nullptr;          // "Lookup": the dictionaries holding the word, built on opening
    QAction* lblLookupHint = nullptr;    // the Lookup menu's last item
    QAction* cmdFindInBible = nullptr;
    QAction* cmdFindTree = nullptr;
    QMenu* cmdLookupTree = nullptr;
    QAction* cmdFindInBibleTree = nullptr;
    QAction* cmdFindMorphInBible = nullptr;
    QString ContextWord() const { return FContextWord; }
    QString ContextTag() const { return FContextTag; }
    // The word and verse reference of a right click at viewport point pos,
    // on the item starting at itemPos (-1: none) with its link tag and
    // text, and the Find, Lookup and "Find in Bible" items for them.
    void PrepareFindLookup(QPoint pos, int itemPos, const QString& linkTag, const TBCVR& linkRange);
    // The Find menu for the word or reference of the last right click.
    void cmdFindPopup();
    void PopulateSearchMenu(QMenu* menu, const QString& pattern, bool IsRef);
    void OnBookSearchClick(int tag, const QString& caption, bool isRef);
    // The Lookup menu (the reader's or the tree's) for the context word.
    void cmdLookupPopup(QMenu* menu);
    void OnLookupModuleClick(TModule* md, int tid, Qt::KeyboardModifiers mods);
    void cmdFindInBibleClick();
    void cmdFindMorphInBibleClick();
    // The reader's keys of the table above; true when consumed.
    bool readerKeyDown(int key, Qt::KeyboardModifiers mods);
    // The topics tree's key-up and double click.
    void fmTopicsvtKeyUp(int key, Qt::KeyboardModifiers mods);
    void fmTopicsvtDblClick();
    // While a key or button is down with Ctrl, Shift or Alt, the tree's
    // node may move without its topic being shown (the key-up decides).
    void SetTreeMoveQuiet(bool quiet) { FTreeMoveQuiet = quiet; }

private:
    void CreateFindLookupActions();
    void PrepareTopicsTreeFindLookup(bool validTopic);
    QString FContextWord;
    QString FContextTag;
    QString m_searchPatternBk, m_searchPatternBkRef;
    int FBSVSearchWhat = 0, FBSVSearchWhatRef = 0;
    QString FBSVSet, FBSVLayout, FBSVSetRef, FBSVLayoutRef;

Q_SIGNALS:
    // A book search: the pattern, the current module, the set and layout
    // names, whether it looks for a reference, and the scope (as above).
    void OnBookSearch(TFmBookView* sender, const QString& pattern, TModule* md, const QString& setName,
                      const QString& layoutName, bool isRef, int searchWhat);
    void OnBibleSearch(TFmBookView* sender, const QString& text);
    // CheckSenderFirst: Ctrl was held, this view should show it when it can.
    void OnLookupWord(TFmBookView* sender, TModule* md, int tid, const QString& word, bool CheckSenderFirst);

Q_SIGNALS:
    void OnCloseView(TFmBookView* sender);
    void OnNewWindow(TFmBookView* sender);
    void OnModuleViewChanged(TFmBookView* sender, TModule* oldModule, TModule* newModule);
    void OnDisplayedTopic(TFmBookView* sender, TModule* md, int tid);
    void OnLayoutUpdated(TFmBookView* sender, const QString& LayoutName);
    void OnDctSubjChanged(TFmBookView* sender, const QString& subj);
    void OnCmtBCVRChanged(TFmBookView* sender, const TBCVR& bcvr);
    void OnAlphaTreeChanged(TFmBookView* sender, TModule* md);
    void OnCmtTopicUpdated(TFmBookView* sender, TModule* md, const TBCVR& bcvr);
    // The reader's changes of a topic reached the module file.
    void OnTopicStored(TFmBookView* sender, TModule* md, int tid);
    // A Bible verse to show: verse indexes (tvi -1: no end), the link's
    // Bible's key (TVolumeManager::VolumeKey; empty: any) and a
    // reading-plan session id of the shown plan (0: none).
    void OnBookVerseClick(TFmBookView* sender, int fvi, int tvi, const QString& bible, int rpsid);
    void OnDisplayModuleTopic(TFmBookView* sender, TModule* md, int tid, const QString& anchor);
    // A done box of the shown plan was ticked or unticked: the session's
    // mark is stored; the views that show the plan follow it.
    void OnReadingPlanSessionChanged(TFmBookView* sender, TReadingPlan* plan, int sid);
    // The marks of the tabs changed.
    void OnMarksChanged(TFmBookView* sender);
    // Topics of modules were added, deleted or moved (views and modules may
    // be null).
    void OnTopicsAddedOrDeleted(TFmBookView* bv1, TFmBookView* bv2, TModule* md1, TModule* md2);
    void OnModulePropertiesChanged(TFmBookView* sender, TModule* md);
    void OnShowHiddenTopicsChanged(TFmBookView* sender, TModule* md);
    void OnModuleWillBeDeleted(TFmBookView* sender, TModule* md);
    // The margins dialog asks for the global margins in every book view;
    // the reader asks for the global book-view settings.
    void OnUpdateGlobalMargins(TFmBookView* sender);
    void OnBookViewGlobalSets(TFmBookView* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TBookViewProbe;
    void BuildItems(QAction* folder, const QString& pid);
    void FitTopicsWidth();
    void CreateReadActions();
    void SetView(TModule* md);
    void UseSheet(const std::shared_ptr<TRichStyleSheet>& sheet);
    // A drawing of the reader is done: nothing before it can be undone.
    void EndReaderDrawing();
    // The tree shows the current topic again (after the press that moved
    // it away is over).
    void PutTreeBackLater();
    // Why a store is tried: the focus went, the topic is left, the reader
    // rested after a change (or a failed store is tried again), or the
    // reader asked for it.
    enum class TStoreCause { FocusLoss, Leave, Rest, Asked };
    enum class TStoreResult { Done, Failed, Locked, Pending };
    // background: a long topic's content may be made on another thread
    // (the stores at rest and on a focus loss); the store is then pending.
    bool StoreReaderContent(TStoreCause cause, bool background = false);
    TStoreResult StoreReaderContentOnce(TModule* md, int lockWaitMs, bool background, TStoreCause cause);
    // What a store writes: the RTF, its search text and its verse links.
    struct TStoredContent {
        QByteArray raw;
        QString text;
        QString refs;
        QByteArray packed;  // raw compressed, where made aside for a module that compresses
    };
    static TStoredContent MakeStoredContent(const TRichDoc& doc);
    // shown: the content is that of the reader's topic, which a failure
    // leaves changed. order: when the content's text was taken.
    TStoreResult WriteStoredContent(TModule* md, int tid, const TStoredContent& content, int lockWaitMs, bool shown,
                                    quint64 order);
    struct TBackgroundStore;
    std::shared_ptr<TBackgroundStore> FBackgroundStore;
    // A copy on its way is dropped: its thread ends on its own, unwaited for.
    void DropBackgroundStore();
    std::vector<std::shared_ptr<TBackgroundStore>> FDroppedStores;
    void BackgroundStoreMade(const std::shared_ptr<TBackgroundStore>& store);
    TStoreResult WriteBackgroundStore(std::shared_ptr<TBackgroundStore> store, int lockWaitMs);
    // The topic's copy on its way was taken after the text stored last: the
    // reader's words, unstored yet.
    bool NewerCopyOnItsWay(const TModule* md, int tid) const;
    // Tells a failure and arms the retry, or ends an earlier failure's notice.
    bool EndStore(TStoreCause cause, TStoreResult result);
    void ReportStoreFailure(TStoreCause cause, bool locked);
    void StoreSucceeded();
    void ChangeToStore();
    QTimer* FAutoStoreTimer = nullptr;
    QTimer* FStoreRetryTimer = nullptr;
    // The file-in-use note's own retry: the show it stands for, the page it
    // stands on (drawn over, it has nothing more to do), the next wait.
    QTimer* FInUseRetryTimer = nullptr;
    std::function<void()> FInUseAgain;
    QPointer<QTextDocument> FInUsePage;
    int FInUsePageRevision = -1;
    int FInUseRetryMs = 0;
    bool FInUseRetrying = false;
    QElapsedTimer FUnstoredSince;       // the first change the pending store at rest covers
    int FAutoStoreDelayMs = kAutoStoreDelayMs;
    int FAutoStoreMaxDelayMs = kAutoStoreMaxDelayMs;
    int FStoreRetryFirstMs = kStoreRetryFirstMs;
    int FStoreRetryMaxMs = kStoreRetryMaxMs;
    // One topic, one writer: while a view holds words of a topic that are
    // not stored yet, every other view on that topic is read-only and says
    // why, so that no two views hold words of one topic that the file
    // cannot take both of (the later store would write over the earlier).
    // The hold ends when the words are stored or dropped; then the others
    // take writing again (a store draws them anew). Views learn of each
    // other's holds through one list of the unit (qvBookSaving.cpp).
    // SyncTopicHold takes or gives up this view's hold as its reader
    // stands; TopicHoldChanged follows another view's hold on the topic
    // shown here.
    void SyncTopicHold();
    void TopicHoldChanged();
    void HideTopicHeldBar();
    // Draws the current topic again as it is stored, at the same place and
    // keeping the verse the view follows; what the reader holds is dropped.
    void RedrawTopicAsStored();
    // The view goes: its hold ends, it follows no holds.
    void EndTopicHolds();
    std::optional<std::pair<quint64, int>> FHeldTopic;  // module serial, topic this view holds
    bool FHeldElsewhere = false;        // read-only for another view's hold
    bool FHoldSyncQueued = false;       // a change's look at the hold is on its way
    bool FReadOnlyBeforeHeld = false;   // the reader's state the hold took over
    bool FStoring = false;              // a store is under way (a message box may spin the loop)
    bool FRestFailureShown = false;     // a failed store was reported; no more at rest until one succeeds
    bool FStoreNoticeShown = false;     // the status bar tells of a store a lock stopped
    bool FFocusFailureJustShown = false;  // the focus loss before a leave already told the reader
    void GoToHistoryEntry(int index);
    int FindHistoryEntry(int from, int step) const;
    TModule* ModuleById(const QString& id) const;
    void CreatePictureActions();
    void CreateReaderMouseActions();
    const TRichItem* PictureAtRemembered();
    void WMReformat();
    void ShowVersePreview(const TBCVRs& ranges, TVolume* linkBible, Qt::KeyboardModifiers mods);
    void UpdateMarkedModulesStateCB(quint64 generation, const QList<quint64>& serials, const TMarkedStyles& styles);
    void ForgetResolvedTopic();
    // A generated page that stands for no topic: the box and the tree let
    // the old topic go.
    void ForgetTopicInBoxAndTree();
    void RenderNote(const QString& text);
    // ---- A topic too big to draw while the reader waits (qvTopicLoad.h) ----
    // Shows the wait and starts the load of the topic's content (contentID,
    // aliases followed); anchor is scrolled to once it is shown.
    void StartTopicLoad(int topicID, TModule* md, int contentID, const QString& anchor, bool readOnly);
    void TopicLoaded(quint64 serial, TTopicLoadResult& result);
    // The load under way (if any) is dropped; its topic is not shown.
    void CancelTopicLoad();
    // The reader's Cancel of the wait: the topic is left unshown, with a note.
    void cmdCancelTopicLoadClick();
    // The entry just shown for a new comment, ready to be written in.
    void OpenEntryForWriting();
    // The bar over the reader: the wait (with Cancel) or a note on the topic
    // shown; empty text hides it.
    void ShowTopicBar(const QString& text, bool waiting);
    // The topic just drawn could not be read whole (notWhole): read-only,
    // never stored, and the bar says it is damaged. Either way the reader's
    // document is marked as it is.
    void ShowNotReadWhole(bool notWhole);
    // A note in place of a topic: read-only, so nothing is stored over it,
    // and no topic current, so the topic chosen again is shown.
    void DisplayNoTopicNote(const QString& text);
    // The topic shown has gone from its module: a note says so.
    void DisplayTopicGone();
    // The new document in the reader, its margins and zoom given before it
    // is laid out.
    void InstallReaderDocument(TRichDoc* doc);
    void CheckAlongPath(QAction* item);
    void ApplyZoom();
    QAction* TopItemOf(QAction* item) const;
public:
    // The hint of a module tab (the module's summary) or of a checked folder
    // (the summary of the first checked module tab), word-wrapped; empty
    // when [general] "bookview.show.tab.hints" is off.
    QString TabHint(QAction* item) const;
private:
    void CreateEditActions();
    void CreateExportAction();
    static Qt::KeyboardModifiers HeldModifiers();
    void RebuildTopicsTree(TModule* md);
    void SyncDetectVerseRefsHook();

    TMemIniFile* FIni = nullptr;
    std::unique_ptr<TTabsLayout> FCurTabsLayout;
    TModule* FCurModule = nullptr;
    int FCurTopicID = 0;
    QPointer<QAction> FCurTabItem;
    bool FForceRedisplay = false;
    bool FTopicsWidthSet = false;
    QHash<TModule*, int> FLastShownTopicIDs;
    QList<THistoryRec> FViewHistory;
    int FViewHistoryIndex = -1;
    int FReaderCurrentVScrollPos = 0;
    TBCVR FCurBCVR{};
    QString FCurDctPhrase;
    int FCurNonLinkedTopicID = 0;
    TModule* FCurNonLinkedModule = nullptr;
    int FCurModuleAlpha = 0;
    bool FNoCheckOtherModules = false;
    bool FDoNotAddToHistory = false;
    bool FTreeMoveQuiet = false;
    bool FWasLastTopicAddedToHistory = false;
    bool FDisplayTopicBool = false;
    TBCVR FPrevRelRefSyncBcvr{};
    TBCVR FCurBCVR_BCVRButtons{};
    TBCVR FLastVerseChanged{};
    QString FLastDctPhraseChanged;
    TBCVR FCurBV_BCVR{};
    int FPrevMetaLinkSyncID = 0;
    // Meta-link tracking: where the checkpoint matched last begins, and the
    // checkpoint of the family's first link topic (document positions; -1
    // none); set by a match, they allow the two fall-backs above the
    // checkpoints.
    int FCurCheckPointItem = -1;
    int FFirstCheckPointItem = -1;
    bool FHighlightPrevTopic = false;
    bool FHighlightPIDTopic = false;
    void ShowMetaLinkSyncTopic(int TopicID, const QString& subject);
    void UpdateJumpToVerse(TModule* md);  // actJumpToVerseUpdate for md, the module being shown
    bool FRelRefSyncPosted = false;  // a change of the document waits to be tracked
    QHash<TModule*, TMarkedStyle> FMarkedModulesStyles;
    std::unique_ptr<TMarkModulesThread> FMarkThread;
    int FDynaTextStyles = 0, FDynaParaStyles = 0;  // the fixed styles of rvsDyna
    QString FPreviewKey;  // what the tip shows from this view
    bool FMuteAutoSizingImages = false;
    bool FReformatPosted = false;
    int FReformats = 0;
    int FImagePos = -1;  // the remembered picture's document position
    std::optional<TRichItem> FRememberedPicture;
    QPoint FMouseDownPointV{-1, -1};  // x: the reader's vertical position, y: the mouse y at the press
    QPoint FMouseDownPointH{-1, -1};  // x: the mouse x at the press, y: the reader's horizontal position
    int FContextPos = -1;             // the item under the last press or right-click
    // Live spelling's underliner. The view owns it (it is the view's child),
    // never the document it underlines: a generated page replaces the
    // reader's document and frees the old one later, and an underliner
    // parented there would go with it behind the view's back.
    QPointer<QSyntaxHighlighter> FLiveSpell;
    void DropLiveSpelling();
    QPointer<QObject> FDetectVRefsHook;  // the reader's typing hook, while a user module is shown
    QPersistentModelIndex FLastNodeTestedDownUp;  // where the last lazy expansion stopped
    int FPpi = 0;
    QImage FZoomDevice;
    TColor FReaderColor = clNone;
    QMargins FReaderMargins{5, 5, 5, 0};
    void ApplyReaderMargins();
    // The anchor the reader was last scrolled to, kept in sight while the
    // reader changes size until the reader scrolls or clicks, or the text
    // changes.
    struct THeldAnchor {
        QString anchor;
        bool centred = false;
        QPointer<QTextDocument> doc;
        int revision = -1;
    } FHeldAnchor;
    void KeepHeldAnchorInSight();
    // The scroll place of a topic reopened from the settings. A reader not
    // shown yet has no height to scroll in, and its first showing brings its
    // text cursor into sight: the place is put once it is shown and again
    // while it changes size, until the reader scrolls, clicks or types, an
    // anchor is scrolled to, or another topic is shown.
    struct TPendingScroll {
        TModule* module = nullptr;
        int topic = 0;
        int pos = -1;  // -1: none
    } FPendingScroll;
    void RestoreReaderScroll(int pos);
    void ApplyPendingScroll();
    bool PendingScrollHolds() const;
    std::shared_ptr<TRichStyleSheet> rvsDyna, rvsDefault;

    // ---- Paste and drop into the reader (qvBookPaste.cpp) ----
public:
    // The main window's paste action, which reads HTML; the shell binds it.
    // HTML that comes without RTF goes there; unbound, the reader reads the
    // HTML itself.
    std::function<void(TFmBookView* view)> OnHtmlPaste;
    // Set when the reader's menu offered the verse actions of a link: the
    // next paste begins after that link, never inside it.
    bool FVerseLinkPasteToEditor = false;
    // Content pasted or dropped into the reader: read and inserted at the
    // caret, its clean-up scheduled (300 ms after a paste, at once after a
    // drop). False when the reader cannot take it.
    bool readerPaste(const QMimeData* source, bool drop);
    // The last readerPaste refused what it was given at once (too long for
    // an editor): nothing of it went in. A big paste refused once it is read
    // tells only by its box.
    bool PasteRefused() const { return FPasteRefused; }
    // The clean-up of every paste of this view still waiting; mods: the
    // keys held (Shift turns underlined "Ge_1:1" references into links).
    void WMAfterPaste(Qt::KeyboardModifiers mods);
    int PendingPastes() const { return int(FPendingPastes.size()); }
    // A paste of more than this (bytes of RTF, characters of text) is read
    // on a worker thread and put in in slices, behind a wait the reader can
    // cancel; smaller ones go in at once.
    void SetBigPasteSize(qint64 size) { FBigPasteSize = size; }
    bool BigPasteRunning() const { return FBigPaste != nullptr; }
    // Ends a big paste under way and takes out what of it is in (Cancel, Esc).
    void CancelBigPaste();
    static constexpr qint64 kBigPasteSize = 128 * 1024;

private:
    // What goes in before verses pasted from a link's menu.
    struct TPasteGap {
        QString text;
        QTextCharFormat format;
    };
    // Whether a paste of added characters over removed selected ones keeps
    // the topic below what the reader shows of a topic (FMaxShownTopicChars);
    // when not, the reader is told why nothing is pasted.
    bool PasteFits(qint64 added, qint64 removed);
    // The length the topic would reach by such a paste when it does not fit,
    // else 0.
    qint64 PasteTooLarge(qint64 added, qint64 removed) const;
    void SayPasteTooLarge(qint64 would);
    struct TBigPaste;
    bool StartBigPaste(const QMimeData* source, bool rich, const TPasteGap& gap);
    void BigPasteRead(const std::shared_ptr<TBigPaste>& paste, std::unique_ptr<TRichDoc> content);
    void BigPasteSlice(const std::shared_ptr<TBigPaste>& paste);
    void EndBigPaste();
    // Drops the paste under way; with restore what of it is in goes too.
    void AbortBigPaste(bool restore);
    // References written as text in the lines [from, to) touches become links.
    void DetectPastedReferences(int from, int to);
    // The reader's words from before the paste under way are stored.
    bool BigPasteWordsStored() const;
    std::shared_ptr<TBigPaste> FBigPaste;
    qint64 FBigPasteSize = kBigPasteSize;
    bool FPasteRefused = false;

    struct TPendingPaste {
        QTextCursor from, to;  // tracked: they follow edits made meanwhile
        Qt::KeyboardModifiers mods;
    };
    static TRichViewEditEx* NewReader(TFmBookView* view, QWidget* parent, std::shared_ptr<TRichStyleSheet> sheet);
    bool AskForWebPictures(const QStringList& addresses);
    QList<TPendingPaste> FPendingPastes;
    QTimer* FAfterPasteTimer = nullptr;
    bool FMuteReaderPasteDelegate = false;

    // ---- Module tab menu (qvBookTabMenu.cpp) ----
    // The module's traces out of the view once it is about to be deleted.
    void ForgetModule(TModule* md);
    void UpdateCalendarButton(TModule* md);
    TModule* FRightClickModule = nullptr;
    QPointer<QAction> FRightClickTBItem;

    // ---- The reader menu's writing items and the rest of its keys (qvBookReaderMenu.cpp) ----
public:
    QAction* cmdHyperlink = nullptr;  // "Hypertext &Link...": the main window's link dialog
    QAction* actFind = nullptr;       // "Find in topic..." (Ctrl+F)
    QAction* actReplace = nullptr;    // "Replace in topic..." (Ctrl+H), the reader's own modules only
    // The reader menu's items that follow the module, the topic and the
    // caret, once the menu opens (after the tools' own preparation): the
    // link and save items, find and replace, and the bookmark item's
    // caption by the checkpoint at the caret (its data: the checkpoint's
    // item number, else 0). A published module or a read-only reader only
    // views bookmarks.
    void PrepareReaderMenuItems();
    // The find dialog on the reader (replace: with its replace field).
    void actFindExecute();
    void actReplaceExecute();
    TfrmReaderFind* ReaderFindDialog() const;
    // The reader's keys beyond the history, zoom, save and detection ones.
    enum TReaderMenuKey { rmkNone, rmkBookmarks, rmkPrint, rmkFind, rmkReplace };
    static TReaderMenuKey ReaderMenuKeyCommand(int key, Qt::KeyboardModifiers mods);
    // Carries a key of that table out; true when consumed.
    bool ReaderMenuKeyDown(TReaderMenuKey cmd);

Q_SIGNALS:
    // The reader asks for the main window's hyperlink dialog on its caret.
    void OnInsertHyperlink(TFmBookView* sender);

private:
    void CreateReaderMenuActions();
    QPointer<TfrmReaderFind> FFindDialog;

private:
    // The state of a topic read by a load (qvBookDisplay.cpp).
    std::shared_ptr<TTopicLoad> FTopicLoad;
    quint64 FTopicLoadSerial = 0;
    qsizetype FShowAtOnceBytes = kShowAtOnceBytes;
    qint64 FMaxShownTopicChars = kMaxShownTopicChars;
    struct TPendingTopic {
        int topicID = 0;
        TModule* md = nullptr;
        QString anchor;
        QString type;
        bool readOnly = false;
        std::shared_ptr<TRichStyleSheet> sheet;
    } FPendingTopic;
    QFrame* pnlTopicBar = nullptr;
    QLabel* lblTopicBar = nullptr;
    QProgressBar* pbTopicBar = nullptr;
    QPushButton* btnTopicCancel = nullptr;
};

// A helper that filters the events of the view's widgets for the view, as
// a child of it. The view frees its helpers before its widgets: those send
// events while they are freed after the view's own destructor, when the
// helper's view is no longer a view.
class TBookViewFilter : public QObject {
    Q_OBJECT
public:
    explicit TBookViewFilter(TFmBookView* view) : QObject(view), FView(view) {}

protected:
    TFmBookView* const FView;
};

// The MIME type of the reader's own rich content: RTF as our writer writes
// it (tags, checkpoints and pictures kept).
inline constexpr char kRichTextMimeType[] = "application/x-quorvel-richtext";

// A pasted tag is kept when it begins with a scheme and a colon ("qv://",
// "http:", "https:", "mailto:", any scheme); other tags are dropped.
bool PastedTagKept(const QString& tag);
// The clean-up of the content pasted at [from, to) of doc: tags without a
// scheme dropped (unless shift), links left without a target turned into
// text of a copy of their style, verse checkpoints ("_QV_VLIDX") removed,
// and in the reader's own modules (userModule) protection and read-only
// paragraphs lifted. Nothing outside the range changes.
void CleanPastedContent(TRichDoc& doc, int from, int to, bool shift, bool userModule);
// Underlined short runs of [from, to) holding a reference written with an
// underscore ("Ge_1:1") get blanks for their underscores; the count of runs
// changed. Never reads past the document's end.
int FixUnderscoreReferences(TRichDoc& doc, int from, int to);

// Pictures named by pasted HTML.
struct TWebPictureOptions {
    qint64 maxBytes = 16 * 1024 * 1024;  // of one download
    int timeoutMs = 20000;               // of one download, from start to end
    int allocationLimitMB = 128;         // of one decoded image
};
// A picture read from bytes in memory; null when they are no picture or
// it would pass the allocation limit.
QImage DecodePastedPicture(const QByteArray& bytes, int allocationLimitMB);
// Downloads an http or https address into memory and decodes it; null for
// any other scheme, an error, a download over the cap or the time-out.
QImage FetchWebPicture(const QUrl& url, const TWebPictureOptions& options = {});
// Reads the clipboard's content into into (whose style sheet is the
// reader's): our rich type or RTF, else a picture, else HTML. Pictures of
// HTML: "data:" ones decoded, web ones fetched when fetchWeb agrees to the
// list of their addresses, all others left out. False for plain text or
// nothing readable.
bool ReadPastedContent(const QMimeData* source, TRichDoc& into,
                       const std::function<bool(const QStringList& addresses)>& fetchWeb,
                       const TWebPictureOptions& options = {});
