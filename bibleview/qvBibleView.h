#pragma once
// The Bible view: the frame in which the reader reads one Bible, several in
// parallel, a verse list or an interlinear text.
//
// The main window creates any number of these. A view never talks to another
// view or to the rest of the program directly: everything that concerns the
// outside leaves it through the event members (On...), which the main window
// binds when it creates the view. The frame holds
//   * the Bible tabs (one per visible Bible, then the interlinear, parallel
//     and list tabs), each tab's data in a TTlbxTabData;
//   * the navigation toolbar tlbxBible: history back and next, previous and
//     next book (each with a drop-down of the books on that side), chapter,
//     verse, zoom, verse target, new window, hand tool, synchronise and
//     refresh;
//   * the reader, a read-only QTextBrowser showing a TRichDoc that the
//     chapter renderer fills.
//
// Displays. Every display of the reader (single, interlinear, parallel)
// first checks the tab of the new state and updates the kind, Bible and
// verse fields, then renders the chapter of the first verse into a fresh
// document, records history (qvBibleHistory.h) and scrolls to the verse's
// checkpoint ("_QV_VLIDX:" + its number in the chapter). While
// m_refreshLocked is set every display does nothing; LoadSettings uses that
// to apply a whole saved state before showing it once. While a
// TDisplayDeferral is open a display sets the state and leaves the text to
// the deferral's end: the main window builds a view in one, so that the
// view renders its chapter once however many of its steps ask for it.
//
// The reader gets the document only once it is filled (and its table
// columns set): Qt's text layout, which follows every change of a
// document it lays out, then lays the chapter out once, at the reader's
// width, from the top down as far as it is asked (what is in sight, the
// current verse, the scroll range). Everything else that draws on the
// reader (verse marks, search hits, the background picture) follows the
// reader's document as it finds it at its next paint.
//
// Zoom. The reader's text is laid out at the view's pixels per inch
// ("dbv.ppi"): when it differs from the screen's, the document's layout gets a
// paint device of that resolution, which Qt's text layout uses for the fonts
// and scales margins, borders and pictures by. Every new document of the
// reader takes it.
//
// The saved state is read and written through qvBibleViewSettings.h; the
// display keys the renderer reads (fonts, colours, notes) are read by the
// render preparation from the view's section of the running configuration
// (Ini(), the program's configuration store unless a test gives another).
//
// User-interface thread only; rendering is not re-entrant.

#include "qvBibleHistory.h"
#include "qvBibleViewSettings.h"
#include "qvChapterRender.h"
#include "qvColors.h"
#include "qvDocUtils.h"
#include "qvParsingHelper.h"
#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QByteArray>
#include <QCursor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class TBibleHL;
class TBXrefs;
class QMenu;
class QWidgetAction;
class QMimeData;
class QTabBar;
class QTextBrowser;
class QTextDocument;
class QTextEdit;
class QTextTable;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TRichPart;
class TVerseMarks;
class TfmVerseList;
struct TVerseMarkState;
class TMemIniFile;
class TCommentary;
class TMemDictionary;
class TModule;
class TReadingPlan;
class TFlashHeader;
class TReaderBackground;
class TVerseSelectEdit;
class TbsPolyglotTranslator;
class TRichDoc;
class TFormPopup;
class TfrmSelectBibles;
class TImageList;
class TVolume;
using TVolumes = QList<TVolume*>;

// The data of one tab.
struct TTlbxTabData {
    TVolume* vol = nullptr;  // kind 1: its Bible; kind 4: the Bible current when the tabs were built
    TViewType typ = vtSingle;
    // The caption as drawn: "&" marks the underlined letter, "&&" stands
    // for "&". The bar itself holds it without the mark (TabCaptionText).
    QString caption;
    QString hint;            // without the default-Bible marker
    bool sticky = false;     // special tabs keep their place when the bar overflows
    int colorIdx = -1;       // coloured icon / caption colour, -1 for none
    QImage icon;             // the tab's picture; null for none
    bool underlined = false; // the default Bible's tab
};

// The eight caption (and tab-bar) colours, 0x00BBGGRR; index = colorIdx mod 8.
extern const TColor BibleTabColors[8];

// How many coloured icons a tab can be given; a stored colour index outside
// 0..BibleTabColoredIconCount-1 leaves the caption colour as it is.
inline constexpr int BibleTabColoredIconCount = 16;

// Binary values in a settings store (the tab icons, "icon.png." + Title):
// two hexadecimal digits per byte, upper case, nothing between them - the
// form INI files commonly hold binary data in. Reading takes either case;
// a value of another shape (odd length, a character that is no digit) reads
// as no data.
QByteArray ReadIniBinary(const TMemIniFile& ini, const QString& section, const QString& key);
void WriteIniBinary(TMemIniFile& ini, const QString& section, const QString& key, const QByteArray& data);

// The text the tab bar holds for a caption: the mnemonic mark dropped, a
// literal "&" kept as "&&". A tab bar turns a marked letter into an Alt key
// of the whole window, which would shadow the view's own tab keys (and, with
// two views, make them ambiguous); the underline is drawn all the same.
QString TabCaptionText(const QString& caption);

// While set, a reader that changes size keeps its scroll position instead of
// bringing the current verse into view again. The main window sets it while
// it moves its own toolbars, which resizes every view for a moment.
extern bool BibleViewMuteSelectVerseOnResize;

// The name of the view's own, unsaved choice of Bibles in
// "dbv.current.bible.set.name".
inline const QString UNSAVED_BIBLE_SET = QStringLiteral("__UNSAVED_SET__");

class TfmBibleView : public QWidget {
    Q_OBJECT
public:
    explicit TfmBibleView(QWidget* owner = nullptr);
    ~TfmBibleView() override;

    // ---- Events (all optional) ----
    std::function<void(TfmBibleView* sender, const TVsRef& vsRef, TVolume* volume, TViewType viewType)> OnViewChanged;
    std::function<void(TfmBibleView* sender)> OnActivate;
    std::function<void(TfmBibleView* sender, bool jump, TVolume* volume, TViewType viewType)> OnNewWindow;
    std::function<void(TfmBibleView* sender, TBCV bcv, TVolume* volume, bool& handled)> OnVerseLink;
    std::function<void(TfmBibleView* sender, const QString& aWord)> OnWordClick;
    std::function<void(TfmBibleView* sender)> OnCloseView;
    std::function<void(TfmBibleView* sender, TVolume* volume)> OnVolumeRenamed;
    std::function<void(TfmBibleView* sender, TVolume* volume)> OnSetDefaultVolume;
    std::function<void(TfmBibleView* sender, TVolume* volume)> OnVolumeInfo;
    std::function<void(TfmBibleView* sender)> OnReorderVolumes;
    std::function<void(TfmBibleView* sender, const QString& patternW, TVolume* vol, bool exactquotes)> OnSearch;
    std::function<void(int verseIndex)> OnEditFootNotes;
    std::function<void(TfmBibleView* sender)> OnCopyVerse;
    std::function<void(const QString& text)> OnMoveContentToNotes;
    std::function<void(TfmBibleView* sender)> OnSelectionChanged;
    std::function<void(TfmBibleView* sender)> OnChapterContentChanged;
    std::function<void(TfmBibleView* sender, TModule* module, const QString& id, const QString& anchor)> OnBookTopic;
    // The reader marked the reading-plan session it reads as read ("Done");
    // the main window tells the other views and the daily readings.
    std::function<void(TfmBibleView* sender, TReadingPlan* plan, int sid)> OnReadingPlanSessionChanged;
    std::function<void(TfmBibleView* sender, QList<TfmBibleView*>& BVs)> OnGetAllBibleViews;
    std::function<void(TfmBibleView* sender, const QString& SavedBibleSetName)> OnBibleSetSaveEvent;
    // The verse list changed the stored lists (action: a TVerseListAction);
    // the main window hands it to the other views' verse lists. Unbound,
    // the view hands it on itself to the views OnGetAllBibleViews names.
    std::function<void(TfmBibleView* sender, int action, int vlid, const QString& title)> OnVerseListChanged;

    // ---- Tabs ----
    void InitializeWithVolumes(const TVolumes& vols, TVolume* defVol);
    // Tab index of the tab whose data names that volume / has that kind; -1 when none.
    int TabItemFromVolume(const TVolume* vol) const;
    int TabItemFromType(TViewType typ) const;
    const TTlbxTabData* TabData(int tabIndex) const;
    void SetTabToVolume(TVolume* vol, TViewType typ);
    void OnTabClick(int tabIndex);
    void SetDefaultVolume(TVolume* vol);
    // The hint a tab shows: its tooltip, empty while [general]
    // "bibleview.show.tab.hints" is off.
    QString TabHint(int tabIndex) const;
    void SetVolumeTitle(TVolume* vol);
    // Activating takes the focus, raises OnActivate and then OnViewChanged
    // with the current verse (in the list kind only when the verse list has
    // an entry to report); nothing happens when the state does not change.
    void SetActive(bool value);
    void ApplyColors();
    // After the reader chose another language (the frame's own texts were
    // translated already): the tab hints and the special tabs' captions in
    // the new language, the Bible tabs numbered 1..9 for their Alt keys as
    // at creation, then the text rendered again where it stands (RefreshView).
    void LanguageChanged();

    // ---- Displays ----
    void DisplayVerseCurrentView(int verseIndex);
    void DisplayVerseCurrentView(const TVsRefArray& vsref);
    void DisplayVerseCurrentView();
    void DisplayBibleVerse(int verseIndex, TVolume* vol);
    void DisplayBibleVerse();
    void DisplayBibleVerse(const TVsRefArray& vsref, TVolume* vol, bool fromHistory);
    void DisplayBibleVerseInterlinear(const TVsRefArray& vsref, TVolume* vol, bool fromHistory);
    void DisplayBibleVerseParallel(const TVsRefArray& vsref, const TVolumes& vols, const QString& SavedSetName,
                                   bool fromHistory);
    void DisplayVerseList(bool InitOnly);
    void SetView(TViewType typ);
    void VolumesRearranged();
    // Displays asked for while a deferral is open set the view's state as
    // they would (kind, Bible or parallel Bibles, verse, tabs; the main
    // window hears of it) but render nothing and record no history; when the
    // last deferral ends, the state then current is shown once, as the last
    // display asked for it. A view built from saved settings is built inside
    // one: its settings, its Bibles and their arrangement would each show
    // the chapter.
    class TDisplayDeferral {
    public:
        explicit TDisplayDeferral(TfmBibleView* view);
        // Without End the deferral ends showing nothing: the view keeps its
        // state, the reader what it showed (the build that opened it failed).
        ~TDisplayDeferral();
        TDisplayDeferral(const TDisplayDeferral&) = delete;
        TDisplayDeferral& operator=(const TDisplayDeferral&) = delete;
        // Ends it; the last deferral of the view to end shows the state.
        void End();

    private:
        QPointer<TfmBibleView> m_view;
        bool m_ended = false;
    };
    // Renders the current state again where it stands: the scroll position
    // and the selection (as linear character positions) stay, the reader
    // does not move to the verse, and the history adds nothing while the
    // state equals its newest entry. The refresh button does the same.
    void RefreshView();
    void cmdRefreshViewClick() { RefreshView(); }
    // Conditional refreshes the main window calls on every view: when vol is
    // the shown Bible or one of the parallel Bibles; when fm shows the same
    // kind, chapter and Bible; when the commentary is shown as links or
    // inline and the entry's range starts at a verse (not a whole chapter)
    // of the shown chapter.
    void RefreshIfVolume(const TVolume* vol);
    void RefreshIfSimilarView(const TfmBibleView* fm);
    void RefreshIfUsingCommentary(const TCommentary* cmt, const TBCVR& bcvr);

    // ---- Position ----
    // Out-of-range values do nothing. SetBook and SetChapter show the first
    // verse of the book or chapter in the current kind; a chapter number of
    // 0 or past the book's end reaches into the neighbouring book.
    void SetBook(int value);
    void SetChapter(int value);
    int GetChapter() const;  // number within the book
    // A verse of the shown chapter is selected in place; 0 and numbers past
    // the chapter's end move into the neighbouring chapter. Raises
    // OnViewChanged in every case.
    void SetVerse(int value);
    int GetVerse() const;  // number within the chapter
    // The main window's move of a linked view: within the shown chapter the
    // verse is only selected, otherwise the current kind shows it. Nothing
    // in the list kind; raises OnViewChanged otherwise.
    void SetVerseAbsolute(int vi);
    int GetVerseAbsolute() const { return m_currentVsRef.first().vindex; }

    // ---- Navigation commands (the toolbar buttons and actions) ----
    void cmdPrevVerseClick() { actBiblePrevVerseExecute(); }
    void cmdNextVerseClick() { actBibleNextVerseExecute(); }
    void actBiblePrevVerseExecute();
    void actBibleNextVerseExecute();
    void cmdPrevChapterClick() { actBiblePrevChapterExecute(); }
    void cmdNextChapterClick() { actBibleNextChapterExecute(); }
    void actBiblePrevChapterExecute();
    void actBibleNextChapterExecute();
    void cmdPrevBookClick() { actBiblePrevBookExecute(); }
    void cmdNextBookClick() { actBibleNextBookExecute(); }
    void actBiblePrevBookExecute();
    void actBibleNextBookExecute();
    // Enables each step by whether there is a book, chapter or verse on that
    // side of the current one.
    void UpdateBibleNavigationActions();
    // Fill the drop-downs of the previous- and next-book buttons: the books
    // before the current one from the nearest down to Genesis, or after it
    // up to Revelation, by their localized names; each item's data is its
    // book number. A click on an item shows that book.
    void cmdBiblePrevBookPopup();
    void cmdBibleNextBookPopup();
    void OnBookPrevNextClick(QAction* item);
    QMenu* PrevBookMenu() const { return m_prevBookMenu; }
    QMenu* NextBookMenu() const { return m_nextBookMenu; }

    // ---- Zoom ----
    // Steps of 4 pixels per inch; zooming in stops at 1000 and above,
    // zooming out at 10 and below.
    void actBibleZoomInExecute();
    void actBibleZoomOutExecute();
    // The wheel step that follows the zoom: 1.5 times the height of "Wq" in
    // the Bible text style's font at ppi * 10 / 96 / 3 points. A notch of the
    // mouse wheel scrolls the reader by that many scroll units of
    // ReaderScrollUnit pixels.
    void CalculateReaderWheelStep();
    int ReaderWheelStep() const { return m_wheelStep; }
    static constexpr int ReaderScrollUnit = 10;

    // ---- Other commands ----
    // Asks the main window for a new Bible view (it starts as a copy of this
    // one).
    void actNewWindowExecute();
    // Raises OnEditFootNotes with the current verse.
    void actEditFootnotesExecute();

    // ---- Printing ----
    // Previews the reader's text (its selection when it has one) in the
    // study tools' print preview (frmPrintPreview, qvStudyToolServices.h)
    // and shows it when it could be prepared: the chapter's header and
    // footer links only while "dbv.show.header.footer", headers and footers
    // of the pages in the Bible text's font, tables on white. The header
    // table's first column keeps the width it has on the screen meanwhile.
    // Nothing in the list kind, nor when the parsing state's header item is
    // no table.
    void actBiblePrintTextExecute();
    QAction* actBiblePrintText = nullptr;

    // ---- Waiting for the original-language databases ----
    // After a display prepared its parsing state: when the glosses asked
    // for a word database that was still building its word index, a
    // 1000 ms timer starts (one at a time) that polls the databases.
    void CheckAncientDataStatus();
    // A tick of that timer: once every loaded word database (Hebrew,
    // Greek) is ready, the timer goes and the text is rendered again in
    // place, now with its glosses; else it goes on waiting.
    void OnAncientDataReadyCheckTimer();
    // The timer while the view waits; null otherwise.
    const QTimer* AncientDataReadyCheckTimer() const { return FAncientDataReadyCheckTimer; }

    // ---- Verse marks and selection ----
    // Brings verse verseNumber of the shown chapter into view (scrollAlso)
    // and repaints, so that the marks follow the current verse.
    // forcePosition: -1 the view's "dbv.verse.in.view", 0 no scrolling,
    // 1 centre, 2 top, 3 as little scrolling as will show it.
    void SelectVerse(int verseNumber, bool scrollAlso, int forcePosition = -1);
    void ReSelectVerse();
    // The verse number at a document point of sender (the reader, or an
    // interlinear word stack); 0 when none.
    int GetVerseNumber(qreal x, qreal y, const QTextEdit* sender) const;
    // The verse number item itemNo of part belongs to (null part: the
    // reader's document); 0 when none, -1 after the last verse.
    int GetVerseNumber(const TRichPart* rvd, int itemNo) const;
    // The location in the item's "verse:" tag; 0 when it has none.
    TBCV GetItemBCV(const TRichPart* rvd, int itemNo) const;
    // The Bible named after "modid:" in a tag or link, else DefaultVolume.
    TVolume* ExtractVolumeFromURL(const QString& url, TVolume* DefaultVolume) const;
    // The verses the reader's selection covers; the current verse without
    // a selection. The start is left empty when the selection runs
    // backwards and holds no marked verse, or (in a table layout) when no
    // whole cell is selected.
    TBCVR GetSelectedVerses() const;
    bool SelectionExists() const;
    // The reader's mouse, each at document point pos of sender. The answer
    // is true when the view took the event for itself (the editor must not
    // select text with it or follow a link).
    // A press: with the hand tool on, dragging starts; on a border between
    // two columns of the Bible table, resizing that column starts; the verse
    // under it becomes the current verse (left button) and the marks
    // follow; Ctrl+Shift on a link raises the editor's link event at once
    // (a QTextBrowser's anchorClicked), also with the hand tool on.
    bool readerRVMouseDown(QTextEdit* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF pos);
    // A move: drags the text (hand tool) or the column border, and keeps
    // the hover mark on the verse under the mouse.
    bool readerMouseMove(QTextEdit* sender, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPointF pos);
    // A release: ends dragging; after a column was resized, the Bible
    // table's column widths are kept for the shown kind (and saved with the
    // view); the left button tells the main window the current verse.
    bool readerRVMouseUp(QTextEdit* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPointF pos);
    // The mouse left the reader: no verse is hovered any more.
    void readerExit();
    // The verse under the mouse, 0 for none; drawn as a hover mark in the
    // verse-per-line layout.
    int CurrentHoverVerse() const { return m_currentHoverVerse; }
    void SetCurrentHoverVerse(int verseNumber);
    // The marks drawn on the reader (current verse, hover mark), as they
    // stand; read-only.
    const TVerseMarks* Marks() const { return m_marks.get(); }
    // The hand tool: while actGrabMode is checked a press drags the text
    // instead of selecting it (vertically, or sideways in an interlinear
    // verse range that does not wrap), the reader shows the open hand and
    // holds no selection. Saved as "dbv.grab.mode".
    void actGrabModeExecute();
    QAction* actGrabMode = nullptr;
    // The dictionaries for word lookups of a Bible, from the view's section:
    // none unless "dbv.lookup"; else the modules of the first
    // "dbv.lookup.mods.N" (N = 1, 2, ... up to the first missing key) whose
    // value is "_all_volumes_|mods..." ("dbv.lookup.same", the default) or
    // the Bible's Title + "|mods..."; a Bible with no list of its own (or
    // whose list finds no module) takes the "_all_volumes_" list. Each
    // display keeps the shown Bible's in LookupModules().
    TModules GetLookupModules(const TVolume* vol) const;
    const TModules& LookupModules() const { return m_lookupModules; }
    // The Bible of the parallel column clicked last; null otherwise.
    TVolume* CompareViewClickedVolume() const { return m_compareViewClickedVolume; }
    // After the reader changed size: the current verse is brought into view
    // again unless BibleViewMuteSelectVerseOnResize is set.
    void readerResize();

    // ---- Links, jumps and hover (qvReaderLinks.cpp) ----
    // A click on the link at document point pos of sender (the reader, or
    // the tip window's reader while this view filled the tip): "cmd:"
    // commands, internal links (OnBookTopic, OnVerseLink, else the verse
    // shown here), verse references, and outside addresses as far as the
    // link policy lets them out (qvReaderLinks.h).
    void readerJump(QTextEdit* sender, QPointF pos);
    // The popup of link item itemNo of part in the tip window; the tip's
    // cache keys are compared first. Errors while preparing it go to the
    // trace.
    void HandleHyperlink(const TRichPart& part, int itemNo, bool show);
    // The hover timer ran out: the word popup at the pointer.
    void WMTimer();
    bool HoverTimerActive() const;
    int HoverTimerInterval() const;
    // The wheel over the reader: with Ctrl zoom, else with
    // "dbv.mwheel.moves.verse" the next (towards the reader) or previous
    // verse. True when handled; otherwise the reader scrolls.
    bool readerMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta);
    // The lookup values of a word click on an item tagged tag over word, in
    // the order of "dbv.lookupoptions.order" and only the checked ones;
    // values that are empty or whole numbers are left out, and without
    // "dbv.lookupoptions.all" only the first is given.
    QStringList WordClickValues(const QString& tag, const QString& word) const;
    // ---- Word study (qvWordStudy.cpp) ----
    // The word at a screen point: in hover mode its popup in the shared tip
    // window (statistics with Shift, OnSearchStats); otherwise, or with
    // "dbv.word.study", a word study handed to OnWordStudy. The receiver of
    // either event releases g_WordStudy when its run ends; when no run is
    // handed over (no receiver, the receiver raised), the view releases it.
    // Errors go to the trace.
    void WordStudyView(bool hover, QPoint screenPt);
    // The lemma of a Strong's number ("H430", "g3056"): the original word
    // of the Bible's (or the view's) Strong's dictionary, else the word
    // database's first lemma; empty when neither knows it.
    QString StrongsToLemma(const QString& strong) const;
    // Topic tid of md cut between its two anchors into a new in-memory
    // dictionary (qvWordStudy.h); the reader's style sheet draws it.
    bool CropTopic(TModule* md, int tid, int& newTid, std::unique_ptr<TMemDictionary>& tmpMd,
                   const QString& anchor2, const QString& anchor);
    // Where the reader asked for the context menu; its word-study item
    // studies the word there.
    QPoint WordStudyPT() const { return m_WordStudyPT; }
    void SetWordStudyPT(QPoint pt) { m_WordStudyPT = pt; }
    TVolume* CurrentHoverVolume() const { return m_currentHoverVolume; }
    std::function<void(TfmBibleView* sender, const QString& patternW, TVolume* vol, TRichDoc& rve, bool exactquotes,
                       bool WordStudyBool)>
        OnSearchStats;
    std::function<void(TfmBibleView* sender, const QString& studyWord, const QString& studyStats,
                       const QString& studyStats_Word, TVolume* vol, bool clearStudyWords, bool Replace,
                       TRichDoc& rve)>
        OnWordStudy;
    // The receiver could not keep or show the study it was handed: the same
    // word may be studied again at once (a repeat is ignored otherwise).
    void ForgetWordStudy() { m_WordStudy_CacheId = -1; }

    // ---- History ----
    void actBibleHistoryBackExecute();
    void actBibleHistoryNextExecute();
    // Fill the drop-downs of the back and next buttons: the entries before
    // the current one from the nearest down to the oldest, or after it up
    // to the newest; each item's data is the entry's index, its "ImageIndex"
    // property 16 for an Old Testament verse and 17 for a New Testament one.
    // A click on an item goes to that entry (OnBibleHistoryClick).
    void cmdBibleHistoryBackPopup();
    void cmdBibleHistoryNextPopup();
    void OnBibleHistoryClick(int index);
    QMenu* HistoryBackMenu() const { return m_historyBackMenu; }
    QMenu* HistoryNextMenu() const { return m_historyNextMenu; }
    void DisplayBibleHistory(const TBibleHistoryData& entry);
    void HistoryChanged();
    const TBibleHistory& History() const { return m_history; }

    // ---- The parallel choice and saved sets (qvBibleViewParallel.cpp) ----
    // Opens the Bible selection dialog in a popup at the mouse for the
    // current arrangement: all Bibles in the arrangement's stored order, its
    // choice checked. The choice is taken when the popup closes, however it
    // closes (formPopupBeforeClosePopup); OK only closes it.
    QAction* actParallelSelect = nullptr;
    void actParallelSelectExecute();
    // The popup's size: [general] "parallel.select.popup.width" and
    // ".height", else the dialog's own.
    void formPopupBeforePopup(int& FormWidth, int& FormHeight);
    void OnParSelOK_Click();
    void formPopupBeforeClosePopup();
    // The Compare tab's drop-down: the choice command, then the saved sets
    // of "Bibles.Sets" (items with data 1234, made anew at each opening),
    // the set last chosen for the current arrangement checked.
    void OnParallelPopup(QMenu* mi);
    // Shows the current verses in the parallel kind with a saved set's
    // Bibles (those installed, in the set's order) and makes it the
    // arrangement's last chosen set.
    void OnParallelSavedSetClick(const QString& setName);
    QMenu* ParallelMenu() const { return m_parallelMenu; }
    TfrmSelectBibles* SelectBiblesForm() const { return m_selectBibles; }
    TFormPopup* FormPopup() const { return formPopup; }

    // ---- Bible sets, the Bible box and the comparison choices (qvBibleSetsBox.cpp) ----
    // The view's Bibles, in tab order.
    const TVolumes& GetCurrentVols() const { return m_vols; }
    // The Bibles of the Bible tabs in tab order, the current and the default
    // Bible; in the parallel kind also the Bibles the last render showed
    // (parallelVolumes is left alone otherwise).
    void GetVisibleVolumesAndTheirIcons(TVolumes& volumes, TVolumes& parallelVolumes, TVolume*& activeVolume,
                                        TVolume*& defaultVolume) const;
    // The Bible the reader's commands apply to: in the parallel kind the
    // column clicked last, else the first parallel Bible; otherwise (and
    // when that gives none) the current Bible.
    TVolume* GetActiveVolume() const;
    // Reloaded Bibles (old object -> new one; the old ones are freed) take
    // every place of the objects they replace: the view's Bibles and tabs,
    // the parallel ones, the clicked column, the default; the one that
    // replaces active becomes the current Bible. Whether anything changed.
    bool SetCurrentVolume(const QHash<TVolume*, TVolume*>& reloaded, TVolume* active);
    // The sets drop-down, made afresh at each opening: "Edit sets...", all
    // Bibles (bold) and the stored sets by name, the stored choice checked.
    void tbitemBibleSetsPopup();
    // Empty name: all Bibles. A name other than the one in use is stored,
    // and the view takes its Bibles.
    void OnBibleSet_Click(const QString& setName);
    // The select-Bibles dialog in a popup at the mouse, holding the view's
    // set; what is checked when it closes becomes the view's set.
    void OnEditBibleSets_Click();
    void editBibleSetsPopupMenuBeforePopup(int& width, int& height);
    void editBibleSetsPopupMenuBeforeClosePopup();
    TFormPopup* EditBibleSetsPopup() const { return editBibleSetsPopupMenu; }
    TfrmSelectBibles* EditBibleSetsForm() const { return m_editSets; }
    // The Bible box: focus in and out, Escape (true: taken), the candidates
    // for the typed text (BibleBox::Rank) and the pick, which shows the
    // current verse in the picked Bible (WMSETREADERFOCUS, after the event)
    // and gives the reader the focus unless [general]
    // "keep.focus.on.inputbox".
    void edtVolEnter();
    void edtVolExit();
    bool edtVolKeyDown(int key);
    void edtVolPopulate(TVerseSelectEdit* sender, const QString& text, TRefPickLines& items);
    void edtVolSelectedItem(TVerseSelectEdit* sender, const TRefPickLines& items, int itemIndex);
    void WMSETREADERFOCUS(TVolume* vol);
    // The parallel arrangement (Ctrl+H side by side, Ctrl+J one below the
    // other): the parallel kind with that arrangement's Bibles.
    QAction* actParHorizontal = nullptr;
    QAction* actParVertical = nullptr;
    void actParArrangeExecute(QAction* sender);
    // The check marks of the five comparison actions from the stored state.
    void actParArrangeUpdate();
    // Comparison on (when at least one compared Bible applies) or off.
    QAction* actParCompare = nullptr;
    void actParCompareExecute(bool checked);
    // The clicked column's Bible as the comparison's base or a secondary
    // Bible; then the view is refreshed, or comparison switched on.
    QAction* actParBase = nullptr;
    QAction* actParSecondary = nullptr;
    void actParBaseExecute();
    void actParSecondaryExecute();
    bool IsParBase() const;
    bool IsParSecondary() const;
    // ::RemoveParSecondary (qvBibleSetsBox.h) for the current set suffix.
    void RemoveParSecondary(const QString& title);

    // ---- The tab menu, tab icons and the bar colour (qvBibleTabMenu.cpp) ----
    // A right click at pos (tab bar coordinates) on a tab: the view becomes
    // active and a menu for that tab is built and shown 5 pixels below the
    // point. No tab there, no menu.
    void tlbxBiblesMouseUp(QPoint pos);
    QMenu* TabPopup() const { return m_tbxPopup; }
    // The drop-downs of the tab row, filled each time they open: the
    // tab-context button (tbitemTabContext) with the current tab's menu,
    // the tab-options button (tbitemTabs) with the tab bar's options.
    void tbitemTabContextPopup(QToolButton* button);
    // The tab bar's options: wrapping (tag 2), the one-row options (used
    // tabs first 5, the three sticky tabs 6..8, the chevron's popup
    // vertical 9) and tab icons (3). OnTabPopupHandler runs them.
    void BuildTabOptionsMenu(QMenu* menu);
    // Lays the tab bar out for its options. Wrapping keeps every tab in the
    // bar with its whole caption, in as many rows as they need. In
    // one row the tabs keep their captions; when they do not all fit, those
    // of least priority leave the bar for the chevron's drop-down
    // (tbitemChevron). Priority: the current tab (always kept), then the
    // sticky list, parallel and Column Text tabs, then the bar's order.
    void tlbxBiblesResize();
    // The tabs the bar has no room for (one row only).
    QList<int> TabsInChevron() const;
    QToolButton* tbitemChevron = nullptr;
    // Fills the chevron's drop-down with the tabs out of the bar: a list,
    // or one row of buttons while its popup is not vertical.
    void tbitemChevronPopup();
    // The tabs show their icons, or none while the bar's icons are off.
    void ApplyTabIcons();
    // The width tab i asks for, also while it is out of the bar.
    int TabWidthOf(int i) const;
    // Where tab i is drawn and takes presses, and the tab at a point (bar
    // coordinates; -1 for none): while wrapping the bar places its tabs in
    // rows itself, so QTabBar::tabRect and tabAt know only one row.
    QRect TabRectOf(int i) const;
    int TabAtPoint(QPoint pos) const;
    void SetTabsWrapping(bool on);
    // A mouse press on the navigation toolbar (point in sender's
    // coordinates): the view becomes active; a right click shows a menu
    // with the show/hide-icons entry 5 pixels below the mouse.
    void tlbxBibleMouseDown(QWidget* sender, QPoint pos, Qt::MouseButton button);
    // Commands by tag: 1 asks the main window for its Bible order
    // (OnReorderVolumes), 11 closes the view (OnCloseView); 2, 3, 5..9
    // switch the tab bar's options (BuildTabOptionsMenu), which are kept in
    // the view's section at once.
    void OnTabPopupHandler(int tag);
    void OnTabPopupHandler_SetDefaultVolume(TVolume* vol);
    // The Bible's short title becomes the text (trimmed; an empty text or
    // the same title changes nothing); the tab follows; OnVolumeRenamed.
    void OnTabPopupHandler_Rename(TVolume* vol, const QString& title);
    void OnTabPopupHandler_VolumeInfo(TVolume* vol);
    void OnTabPopupHandler_VolumeOriginal(TVolume* vol);
    // Asks for a picture file, then SetTabIconFromFile.
    void OnTabPopupHandler_BrowseForIcon(TVolume* vol);
    // The picture of the file becomes the Bible tab's icon and is stored
    // (LoadTabIconFile, qvBibleTabMenu.h); a file that cannot be read is
    // reported and changes nothing; another kind of file is ignored.
    void SetTabIconFromFile(TVolume* vol, const QString& path);
    // 1: every Bible tab gets the flag of its language (where there is
    // one); 2: every Bible tab loses its icon. Both ask first.
    void OnTabPopupHandler_AssignIcons(int tag);
    // Cell column of the bar colours: the ninth takes the bar's colour away.
    void OnTabPopupHandler_BackColor(int column);
    // Sets picture idx of images as the tab's icon and stores it; idx -1
    // (or the Column Text tab) removes the icon and both stored keys. A
    // coloured icon also colours the caption and is stored as
    // "color.idx." + Title.
    void SetTabIcon(int tabIndex, TImageList* images, int idx);
    // The hint of cell index of the flag palette: the language's English
    // name and its code; empty outside the table.
    static QString OnImagesPaletteHint(int index);
    TColor BiblesToolbarBackColor() const { return m_biblesToolbarBackColor; }

    // ---- Settings ----
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section = {});
    // Chooses the view's Bibles from its set ("dbv.current.bible.set.name":
    // empty for all visible Bibles, UNSAVED_BIBLE_SET for the view's own
    // "dbv.vols.visible"/"dbv.vols.order", else a set of "Bibles.Sets") and
    // rebuilds the tabs with them and the volume manager's default Bible.
    // A set that names no installed Bible gives all Bibles.
    void LoadVolumes();
    // The set in words, for the main window's caption.
    QString GetCurrentBibleSetDescription() const;
    // Whether the reader's own highlighting is laid over the text
    // ("dbv.show.fmt", default true); setting it stores the value and
    // renders the view again.
    bool GetShowUserFormatting() const;
    void SetShowUserFormatting(bool value);
    // Asks to save an edited verse list before the view closes; false when
    // the reader cancels.
    bool CheckAndSaveVL();

    // ---- Verse list ----
    // The embedded verse list, made on first need (null before).
    TfmVerseList* VerseList() const { return m_verseList; }
    TfmVerseList* EnsureVerseList();
    // Verses into the list: the list kind opens unless [general]
    // "jump.to.verse.list.on.add" is false.
    void AddVersesToList(const TBCVR& bcvr, TVolume* vol);
    void AddVersesToList(const QList<quint32>& vindexes, const TVolumes& vols);
    // Ctrl+L: the selected verses, or the current verse, of the current Bible.
    void AddCurrentVersesToList();

    // ---- Properties ----
    bool RefreshLocked() const { return m_refreshLocked; }
    void SetRefreshLocked(bool v) { m_refreshLocked = v; }
    bool HighlightVersesWithNotes() const { return m_hlVsWithNotes; }
    bool Active() const { return m_active; }
    TVolume* DefaultVolume() const { return m_defaultVolume; }
    TVolume* ActiveVolume() const { return m_currentVolume; }
    TViewType ViewType() const { return m_currentViewType; }
    const TVsRefArray& VsRef() const { return m_currentVsRef; }
    int VerseAbsolute() const { return m_currentVsRef.first().vindex; }
    int Chapter() const { return m_currentChapter; }  // chapter index 1..1189
    int Book() const { return m_currentBook; }
    const TVolumes& ParallelVolumes() const { return m_currentParVols; }
    const TVolumes& ValidParallelVolumes() const { return m_currentValidParVols; }
    // The floating header over the reader.
    TFlashHeader* FlashHeader() const { return m_flashHeader; }
    QString IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& s) { m_iniSection = s; }
    TParsingHelper& ParsingHelper() { return *m_parsingHelper; }
    // The reader's document; a chapter shown in sight first is completed
    // before (whoever asks reads it whole).
    TRichDoc* Document() const;
    // How many documents displays have handed to the reader: rendered
    // chapters and the pages saying that there are no verses to show. A
    // chapter shown in sight first counts once, with its beginning.
    int RenderCount() const { return m_renderCount; }

    // The chapter in sight first. A move to a chapter (the single kind, not
    // a refresh) renders the chapter only from its start to a screenful past
    // the verse, shows that, and appends the rest to the same document at
    // the event loop's next turn (TChapterSteps): the lines in sight stay
    // where they are, and so does the reader. Whatever reads more than is in
    // sight completes the chapter first: the reader's input (keys, the
    // mouse, the wheel, the scroll bar, a drag), a resize, copying,
    // selecting all, printing, the verse found for a point or an item, the
    // view's Document(), a deferral of displays; another display drops the
    // rest of the chapter it replaces.
    // Whether the reader holds the whole chapter (or anything else whole).
    bool ChapterComplete() const { return !m_chapterRest; }
    // Hands the reader the whole chapter now when it shows its beginning.
    void CompleteChapter();
    QTextBrowser* Reader() const { return reader; }
    const TReaderBackground* Background() const { return m_background; }
    QTabBar* BibleTabs() const { return tlbxBibles; }
    int Ppi() const { return m_ppi; }

    // The running configuration the display keys are read from; the
    // program's store unless set.
    TMemIniFile* Ini() const;
    void SetIni(TMemIniFile* ini) { m_ini = ini; }

    // Number of the view, set by the main window; identity across runs.
    int ViewID = 0;
    QString UniqueViewID;
    // The views this view follows (filled by the main window from
    // "dbv.linked.views.ids"); not owned.
    QList<TfmBibleView*> LinkedViews;
    // The view's title as the main window shows it.
    QString Hint;

    // Synchronise with the linked views: checkable; its drop-down button
    // cmdSync carries a menu the main window fills with the views to link.
    // Switching it on while no view is linked only tells the reader how to
    // choose them. Saved as "dbv.linked.views.active".
    QAction* actSync = nullptr;
    QToolButton* cmdSync = nullptr;
    // Checkable: the view is the target for displaying verse links (the
    // main window reads it). Saved as "dbv.verse.target".
    QAction* actVerseTarget = nullptr;
    // The navigation, zoom and window commands of tlbxBible.
    QAction* actBibleHistoryBack = nullptr;
    QAction* actBibleHistoryNext = nullptr;
    QAction* actBiblePrevBook = nullptr;
    QAction* actBibleNextBook = nullptr;
    QAction* actBiblePrevChapter = nullptr;
    QAction* actBibleNextChapter = nullptr;
    QAction* actBiblePrevVerse = nullptr;
    QAction* actBibleNextVerse = nullptr;
    QAction* actBibleZoomIn = nullptr;
    QAction* actBibleZoomOut = nullptr;
    QAction* actNewWindow = nullptr;
    QAction* actRefreshView = nullptr;

    // The first items of the tab bar's row (tbxdc), before the tabs: the
    // drop-downs of the tab-context, Bible-set and tab-options menus and
    // the Bible box edtVol, whose button opens no menu.
    QToolButton* tbitemTabContext = nullptr;
    QToolButton* tbitemBibleSets = nullptr;
    QToolButton* tbitemTabs = nullptr;
    TVerseSelectEdit* edtVol = nullptr;

    // ---- Keys, mouse buttons and the reader's menu (qvBibleViewKeys.cpp,
    // qvBibleViewMenu.cpp, qvBibleViewCommands.cpp) ----
    // The reader's key-down (Sender null when the main window forwards an
    // Alt key). Key is a Qt key code; a handled key is set to 0. text is
    // what the key types: a Ctrl+Alt key that types a character is AltGr
    // and reaches no command.
    void readerKeyDown(QTextEdit* Sender, int& Key, Qt::KeyboardModifiers Shift, const QString& text = {});
    // The clock of the digit jump in milliseconds (compared as unsigned,
    // wrapping); the system's monotonic clock unless a test sets one.
    std::function<quint32()> TickCount;
    // The mouse's back and forward buttons: one history step per click.
    void WMXButtonUp(Qt::MouseButton button);
    // A right press on a zoom button: the reader's resolution back to the
    // monitor's.
    void tlbxZoomMouseDown();
    // A module is about to go: shown commentaries refresh the view, a
    // dictionary leaves the lookup list; a reading plan refreshes it, and
    // the plan of CurRPS empties that session.
    void ModuleWillBeDeleted(TModule* Module);
    // The reading-plan day the view marks (no plan: none); a display hands
    // it to the renderer.
    TRenderReadingSession CurRPS;
    // Another view changed a session: taken over and shown when it is
    // CurRPS (same plan, same id) and one of its ranges starts or ends in
    // the shown chapter; otherwise nothing changes.
    void ReadingPlanSessionUpdated(const TRenderReadingSession& RPS);
    // The reader's context menu, built afresh at each right click at client
    // point (X, Y) of sender; null sender: the reader.
    void HandleRightClickContextMenu(int X, int Y, QTextEdit* sender);
    // The menu of the last right click (shown, or kept after it closed).
    QMenu* ReaderPopup() const { return m_readerPopup; }
    // Builds the menu without showing it (tests and the inspection look at it).
    QMenu* BuildReaderPopup(int X, int Y, QTextEdit* sender);
    // The commands of the menu by their code; helpVol the Bible the item
    // names (the clicked column), else the command's Bible.
    void OnHtmlRightClick(int tag, TVolume* helpVol = nullptr);
    // Copy from the right-clicked verse to verse index toVerse.
    void OnHtmlRightClick2(int toVerse, TVolume* vol);
    void OnMoveToListClick(TfmBibleView* target);
    void OnMoveToListClick_VREF(TfmBibleView* target);
    // Deletes the cross reference of the link the last menu was opened on
    // (FRClickHandlerDelXRef) through the study tools' delete window; the
    // views showing the chapter are drawn again when it was confirmed.
    void OnDeleteXRef();
    // The "paste to editor" submenus, filled by the study tools' editor
    // entries when the menu is built and again as they open: for the
    // selected verses (else the right-clicked verse), and for the range of
    // the link under the pointer (LinkRange). Disabled without an entry.
    void OnPasteToEditorPopup(QMenu* menu);
    void OnPasteToEditorVRefPopup(QMenu* menu);
    // The verse range of the cross reference or verse reference the last
    // menu was opened on; empty when there was none.
    TBCVR LinkRange() const { return m_BcvrUtil; }
    // The range a link item offers: for a cross reference (its tag) the
    // target when the source is verse index rsVerse, else the source, each
    // with its further verses; otherwise text read as a verse reference.
    static TBCVR LinkRangeOf(const QString& tag, const QString& text, int rsVerse);
    // The command that closes the view; the tab menu's close and the
    // reader menu's close share it.
    void CloseViewCommand();
    // Raised with the text of a book search: text, set name, scope
    // (TSearchWhat), reference flag, layout name.
    std::function<void(const QString& text, const QString& setName, int scope, bool isRef, const QString& layoutName)>
        OnBookSearch;
    // The Bibles of the active search view, when there is one.
    std::function<void(TfmBibleView* sender, QString& description, TVolumes& volumes)> OnSearchInfos;
    // The book-search scopes: the saved set names ("SETS.") and tab layout
    // names ("BTL."); unbound, TTabsLayout::LoadSavedNames over Ini().
    std::function<void(QStringList& names, const QString& prefix)> OnLoadSavedNames;
    int CurrentRSVerse() const { return m_currentRSVerse; }
    const QString& SearchPatternW() const { return m_searchPatternW; }
    QString SearchPatternStrong(int group) const { return m_searchPatternW_strong[std::size_t(std::clamp(group, 1, 6) - 1)]; }
    QString SearchPatternMorph(int group) const { return m_searchPatternW_morph[std::size_t(std::clamp(group, 1, 6) - 1)]; }
    QString SearchPatternLemma(int group) const { return m_searchPatternW_lemma[std::size_t(std::clamp(group, 1, 6) - 1)]; }
    const QString& SearchPatternLemmaOrLemma() const { return m_searchPatternW_lemma_or_lemma; }
    const QString& SearchPatternStrongOrLemma() const { return m_searchPatternW_strong_or_lemma; }

    // ---- Display options (qvBibleViewOptions.cpp) ----
    // The view-options drop-down on tlbxBible (cmdViewOptions): its button
    // opens the options dialog, its menu switches the display keys of the
    // view's section (check marks taken from them each time it opens) and
    // the shown module's user toggles.
    QAction* actOptions = nullptr;
    QAction* actShowHideViewerIcons = nullptr;
    QToolButton* cmdViewOptions = nullptr;
    QMenu* ViewOptionsMenu() const { return m_viewOptionsMenu; }
    // An entry of that menu by its name ("actStrongs", "actaToggle", ...).
    QAction* ViewOptionAction(const QString& name) const;
    void cmdViewOptionsInitPopup();
    void actInlineCmtsExecute();
    void actDctsExecute(bool checked);
    // Prepares the options dialog for this view (section, mode, module,
    // the captions naming the mode) and shows it modally, on targetPage
    // when given.
    void ConfigureAndShowOptions(const QString& targetPage);
    void actShowHideViewerIconsExecute();
    // The selection as a place in one verse's text (SelectedVerseText,
    // qvBibleViewOptions.h); false outside the single-Bible kind, without a
    // selection and for whole table cells selected.
    bool GetSelectedBibleText_RV(int& verseIndex, int& start, int& length) const;
    // The highlight set the view shows and marks into: the one of the
    // section's "dbv.hl.id", else the user data's first; null without one.
    TBibleHL* GetBibleHL() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Common start of the reader displays; false when locked.
    struct TDisplayStart {
        int scrollPos = 0;
        TVsRefArray vsref;
        TVsRefArray prevVsRef;
    };
    bool BeginDisplay(TVsRefArray vsref, TDisplayStart& st);
    // True while displays are deferred: the display is noted, to be shown
    // when the deferral ends.
    bool DeferDisplay(const TDisplayStart& st, bool fromHistory);
    struct TDeferredDisplay {
        int depth = 0;
        bool pending = false;
        bool fromHistory = false;  // of the last display asked for
        bool replaying = false;    // the display that ends the deferral is on its way
        // Where the reader was when the first display was deferred.
        int scrollPos = 0;
        TVsRefArray prevVsRef;
    };
    void StoreState(TViewType typ, TVolume* vol, const TVsRefArray& vsref);
    void RecordSwitchableKeys(TVolume* vol);
    // A fresh document for a display, laid out by nobody until
    // ShowDocument hands it to the reader: a display fills it first.
    std::unique_ptr<TRichDoc> NewDocument();
    // The reader takes the document (and its wrap mode) and lays it out at
    // its own width; the previous document goes.
    // With oldAfterFrame the document it replaces is freed with the rest of
    // the chapter (DropPartialChapter), after the frame that shows the
    // beginning, not before it.
    void ShowDocument(std::unique_ptr<TRichDoc> doc, bool oldAfterFrame = false);
    void ShowNoVerses(const QString& textKey, bool html);
    void RecordHistory(TViewType typ, TVolume* vol, const TDisplayStart& st, bool fromHistory);
    void actSyncExecute(bool checked);
    // The current verse's number in the shown range (its checkpoint number).
    int CurrentVerseNumber() const;
    TVerseMarkState MarkState() const;
    void ApplyReaderBackColor();
    // What the reader's own copy of its selection puts on the clipboard
    // beside the text browser's formats: plain text and RTF, as far as
    // [general] "clipboard.format.apply.to.reader" and the Bible copy
    // formats "clipboard.format.bible.rtf", ".unicode" and ".text" leave
    // them (read at each copy).
    void ReaderCopyFormats(QMimeData& data) const;
    void ScrollReaderTo(qreal y);
    // A right-to-left Bible is read from the right: the reader's text
    // starts scrolled to its right end.
    void ScrollReaderToRightEnd();
    // The rendered Bible table (the parsing state's table item); null when
    // the shown text has none.
    QTextTable* BibleTable() const;
    // The floating header over the reader (qvFlashHeader.h): shown or hidden
    // for the document on show, its titles and columns taken again.
    void UpdateFlashHeader();
    // The border between two columns of the Bible table near document point
    // pos; -1 when none.
    int ColumnBorderAt(QPointF pos) const;
    // The reader's cursor while the mouse is over nothing of the view's own.
    void RestoreReaderCursor();
    void DragColumnBorder(qreal x);
    void UpdateNavigation();
    void FillBookMenu(QMenu* menu, int first, int last, int step);
    void FillHistoryMenu(QMenu* menu, const QList<TBibleHistoryMenuItem>& items);
    // A command on tlbxBible; with a drop-down menu, the button's arrow opens it.
    QToolButton* AddToolButton(QAction* action, const QString& name, QMenu* dropDown = nullptr);
    // The pixels per inch, 0 replaced by the window's resolution.
    int EffectivePpi();
    // Gives the document's layout the paint device of the view's zoom.
    void ApplyZoom(QTextDocument* doc);
    void ZoomBy(int delta);
    // The document position of the current verse's checkpoint; nothing when
    // the shown text has none.
    std::optional<qreal> CurrentVerseY() const;
    // The navigation bar as the reader chose it: shown or not, also while
    // the list kind hides it.
    bool NavigationBarChosen() const;
    void SetNavigationBarChosen(bool shown);
    // preferred when it holds the verse, else the first of the view's
    // Bibles that does, else preferred.
    TVolume* VolumeHolding(int verseIndex, TVolume* preferred) const;
    TVolume* VolumeFromTitle(const QString& title) const;
    QString BibleHint(const TVolume* vol, int position) const;
    void RaiseViewChanged();
    bool TabHintsShown() const;
    // A tab chosen by key: checked and acted on as if clicked; a disabled
    // tab or none (-1) does nothing.
    void SwitchToTab(int tabIndex);
    // Sets a tab's caption (TTlbxTabData::caption) and the bar's text of it.
    void SetTabCaption(int tabIndex, const QString& caption);
    // "dbv.bibles.tlb.backcolor" on the tab bar; clNone leaves the style's.
    void ApplyBiblesToolbarBackColor();

    void BuildTabRow();
    // The drop-down button of the Compare tab (a new one per tab build:
    // the bar deletes a tab's button with the tab).
    QToolButton* NewParallelDropDown();
    void BuildTabMenu(QMenu* menu, int tabIndex);
    // The running configuration's store of "Bibles.Sets".
    TMemIniFile* SetsIni() const;
    void polTrAfterTranslate();
    // Links (qvReaderLinks.cpp): the pointer over the reader (after the hover
    // mark), the word click of a release, and the hover timer.
    void HoverMove(QTextEdit* sender, QPointF pos);
    void ReaderWordClick(QTextEdit* sender, QPointF pos);
    QTimer* m_hoverTimer = nullptr;
    QPoint m_lastPoint;
    QPointF m_linkPos;  // document point of the last press or release, for the link event
    // Word study (qvWordStudy.cpp): WordStudyView's steps, which may raise.
    void RunWordStudy(bool hover, QPoint screenPt);
    TVolume* m_currentHoverVolume = nullptr;
    qint64 m_WordStudy_CacheId = -1;  // the study handed over last
    QPoint m_WordStudyPT;
    // The list kind shows the verse list in place of the reader and the
    // navigation bar; the other kinds bring them back.
    void ShowVerseList(bool shown);

    // Controls.
    QVBoxLayout* m_layout = nullptr;
    QWidget* tbxdc = nullptr;  // the row of the tab bar
    QTabBar* tlbxBibles = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
    QToolBar* tlbxBible = nullptr;
    QTextBrowser* reader = nullptr;
    TFlashHeader* m_flashHeader = nullptr;
    // Shown in place of the reader and the navigation bar in the list kind:
    // the view's verse list, made when first needed.
    TfmVerseList* m_verseList = nullptr;
    bool m_navBarHiddenByList = false;  // the list kind hid a shown navigation bar
    TRichDoc* m_doc = nullptr;  // owned by the reader
    int m_renderCount = 0;
    // The rest of the chapter whose beginning the reader shows
    // (ChapterComplete), rendered into the reader's document.
    std::unique_ptr<TChapterSteps> m_chapterRest;
    // The document the beginning replaced, freed once the chapter is whole.
    QPointer<QTextDocument> m_replacedDoc;
    QTimer* m_completeTimer = nullptr;
    // How much text (TextAmount) past the start of the verse shown a
    // chapter's beginning renders: learnt from the chapters shown, so that it fills
    // the reader.
    static constexpr int kMinBeginningChars = 600, kMaxBeginningChars = 200000;
    int m_beginningChars = 3000;
    // Whether the beginning the reader shows of a move to verse vi reaches
    // below the reader's bottom edge. The amount of text learns from it.
    bool BeginningFillsReader(const TChapterSteps& steps, int vi);
    // The characters of a line of the reader, as a beginning measures text.
    int BeginningLineChars() const;
    void DropPartialChapter();
    TDeferredDisplay m_deferred;
    std::vector<TTlbxTabData> m_tabData;  // one per tab, in tab order
    bool m_tabsBuilding = false;
    bool m_tabsLayingOut = false;  // tlbxBiblesResize runs

    // Fields.
    TVolumes m_vols;
    TVolume* m_defaultVolume = nullptr;
    TVolume* m_prevVolume = nullptr;
    TVolume* m_currentVolume = nullptr;
    TViewType m_currentViewType = vtSingle;
    TViewType m_prevViewType = vtSingle;
    TVsRefArray m_currentVsRef;
    int m_currentChapter = 1;
    int m_currentBook = 1;
    TVolume* m_compareViewClickedVolume = nullptr;
    int m_currentHoverVerse = 0;
    QTextEdit* FsendReader = nullptr;
    // Hand-tool dragging: the scroll position and the pointer's coordinate
    // (Y, or X when dragging sideways) at the press, in viewport pixels.
    bool FMouseDown = false;
    bool FMouseDownHorizontal = false;
    QPoint FMouseDownPoint;
    // The press the view took for itself; its release is the view's too.
    bool m_pressTaken = false;
    // The reader's own cursor (the hand tool's is the open hand), and
    // whether the mouse shows that it rests on a column border.
    QCursor m_readerCursor;
    bool m_onColumnBorder = false;
    // Resizing a column of the Bible table: the border dragged (between
    // columns border and border + 1), where the drag began and the widths
    // then (layout pixels).
    struct TColumnDrag {
        QPointer<QTextTable> table;
        int border = -1;
        qreal startX = 0;
        TTableColumns start;
    };
    std::optional<TColumnDrag> m_columnDrag;
    TModules m_lookupModules;
    bool m_compareVolsChanged = true;
    bool m_hlVsWithNotes = true;
    TVolumes m_currentParVols;
    TVolumes m_currentValidParVols;
    QString m_parVolsVisibleHor, m_parVolsOrderHor, m_parVolsVisibleVer, m_parVolsOrderVer;
    QString m_currentBibleSet;
    QString m_iniSection;
    TBibleHistory m_history;
    bool m_active = true;
    bool m_refreshLocked = false;
    bool m_onlyRefresh = false;
    TColor m_biblesToolbarBackColor = clNone;
    int m_backColorLuma = 210;
    std::unique_ptr<TParsingHelper> m_parsingHelper;
    QString m_bvColWidths, m_bvColWidthsParHor, m_bvColWidthsParVer;
    int FCurVersePercHighlight1 = -20;
    int FCurVersePercHighlight2 = 40;
    TColor FCurVerseHighlightColor = NoActiveVerseColor;
    QString FBackgroundImageFilename;
    int m_backgroundStyle = bgNone;
    TReaderBackground* m_background = nullptr;  // owned by the reader
    TMemIniFile* m_ini = nullptr;
    int m_ppi = 96;
    // The paint device of a zoomed layout: a 1x1 image of m_ppi dots per inch.
    QImage m_zoomDevice;
    int m_wheelStep = 0;
    // Exists only while the view waits for the word databases.
    QTimer* FAncientDataReadyCheckTimer = nullptr;
    QMenu* m_historyBackMenu = nullptr;
    QMenu* m_historyNextMenu = nullptr;
    QMenu* m_prevBookMenu = nullptr;
    QMenu* m_nextBookMenu = nullptr;
    // Saved options of controls this frame does not draw itself yet; kept
    // so that a load/save round trip does not lose them.
    TBibleViewState m_keptState;
    std::unique_ptr<TVerseMarks> m_marks;
    // The tab menu of the last right click; rebuilt at each.
    QMenu* m_tbxPopup = nullptr;
    // The parallel choice: its popup and dialog, made on first use.
    TFormPopup* formPopup = nullptr;
    TfrmSelectBibles* m_selectBibles = nullptr;
    QMenu* m_parallelMenu = nullptr;
    // The view-options menu (qvBibleViewOptions.cpp).
    void SetupViewOptions();
    QString DisplayKey(const QString& key, bool modeVariant) const;
    QMenu* m_viewOptionsMenu = nullptr;
    QList<QAction*> m_viewOptionActions;
    QList<QAction*> m_toggleActions;
    QAction* cmdShowUserFormatting = nullptr;
    QAction* actInlineCmtsOff = nullptr;
    QAction* actInlineCmtsBelow = nullptr;
    QAction* actInlineCmtsBeside = nullptr;
    QAction* actDcts = nullptr;
    QWidgetAction* lblBibleNameAbbr = nullptr;
    // Bible sets and the Bible box (qvBibleSetsBox.cpp).
    void SetupBibleSetsBox();
    QString ParCompareSuffix() const;
    void ParCompareChanged();
    TFormPopup* editBibleSetsPopupMenu = nullptr;
    TfrmSelectBibles* m_editSets = nullptr;
    TVolumes m_edtVolCandidates;  // the Bibles of the box's candidates
    // Keys and the reader's menu (qvBibleViewKeys.cpp, qvBibleViewMenu.cpp).
    quint32 FLastNumericKeyPressTime = 0;
    int FLastNumericKeyPressType = 0;
    QMenu* m_readerPopup = nullptr;
    int m_currentRSVerse = 0;
    TVolume* m_searchVolume = nullptr;
    TVolumes m_searchVolumes;
    QString m_searchPatternW;
    std::array<QString, 6> m_searchPatternW_strong, m_searchPatternW_morph, m_searchPatternW_lemma;
    std::array<QString, 6> m_searchPatternW_lookup_Strong, m_searchPatternW_lookup_Morph, m_searchPatternW_lookup_Lemma;
    QString m_searchPatternW_lookup_OrigWord_NF;
    QString m_searchPatternW_lemma_or_lemma, m_searchPatternW_strong_or_lemma;
    QString m_searchPatternBk, m_searchPatternBkRef;
    int FBSVSearchWhat = 0, FBSVSearchWhatRef = 0;
    QString FBSVSet, FBSVLayout, FBSVSetRef, FBSVLayoutRef;
    TBCVR m_BcvrUtil{}, m_BcvrSelVerses{};
    QString FRClickHandlerDelXRef;
    void PopulateSearchMenu(QMenu* menu, bool isRef);
    void OnBookSearchClick(int tag, const QString& caption, bool isRef);
    void OnLookupWordPopup(QMenu* menu, int code);
    QString LookupText(int code) const;
    void FillPasteToEditor(QMenu* menu, const TBCVR& range);
    // Command 130: a cross reference from the right-clicked verse, through
    // the study tools' add window.
    void AddXRefCommand();
    // The reader's own sets the view shows, in the order it shows them: its
    // overlay sets that the user-data manager still holds (a set freed
    // since the last render is left out, never touched).
    QList<TBXrefs*> ShownUserXRefs() const;
    bool DigitJump(int digit, bool shift);
    // Keys, the context menu, the back and forward buttons and panning of
    // the reader (qvBibleViewKeys.cpp); true when taken.
    bool ReaderInputEvent(QObject* watched, QEvent* event);
    TRenderReadingSessions CurrentReadingSessions() const;
    // Whether the command of a reader-menu code has a receiver; the menu
    // disables the entries (and book-search submenus) that have none.
    bool CommandAvailable(int code) const;
    void DisableUnboundEntries(QMenu* menu) const;
};
