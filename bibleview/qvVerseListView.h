#pragma once
// The verse-list frame every Bible view embeds: one named, stored list of
// entries at a time (a verse or passage, each in its own Bible), rendered
// by RenderVerseList, with the commands on whole lists (new, save, rename,
// erase, duplicate, contents page, columns, zoom, copy, print) and on single
// entries (adding, the current entry, the entry menu, keys and wheel).
//
// The entries' Bibles. An entry names its Bible by position (volIdx) in the
// list's own order of Bibles, which is stored with the list as titles
// joined by "|". Each position here is a slot: the title as stored and the
// Bible shown for it. A title that names no installed Bible is shown in the
// last used Bible ("dbv.vl.last.vol") or, without one, as a placeholder
// that draws no verses; either way the slot keeps its position, so every
// later volIdx stays right, and a save writes the stored title back. A new
// entry only ever joins a slot whose title is its own Bible's.
//
// Unsaved changes: the Save command's enabled state is the flag. The save
// prompt (CheckAndSaveVL) guards everything that would drop them.
//
// Other frames. Every change this frame makes to the stored lists goes out
// through OnListChanged; the owner hands it to the other frames' Update.
// A frame whose own unsaved edits of a list meet another frame's save of
// that list keeps its edits (and Save) rather than reloading over them.
//
// The reader's questions (message boxes, the title box) go through
// ShowMessageW and InputQuery; the keyboard state through KeyState, so that
// tests can drive both.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvVersification.h"

#include <QImage>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QMimeData;
class QTextBrowser;
class QTextDocument;
class QTextEdit;
class QToolBar;
class TReaderBackground;
class TBibleMenu;
class TbsPolyglotTranslator;
class TMemIniFile;
class TRichDoc;
class TVerseLists;
class TVerseListRender;
class TVolume;
struct TDraggedVerses;
using TVolumes = QList<TVolume*>;

enum TVerseListAction { vlsAdded, vlsDeleted, vlsUpdated, vlsRenamed, vlsAddedMany };

// The longest passage the entry commands let an entry grow to: its end at
// most this many verses after its start.
inline constexpr int MAX_CONSECUTIVE_VERSES = 200;
// Entries of one list, checked where many come in at once.
inline constexpr int MAX_VERSE_LIST_ENTRIES = 3000;

// The work on entries that needs no window.
namespace VerseListOps {
// Global verse index of an entry's start / end (its start when it has none);
// -1 for a location without one.
int FirstVerse(const TVLRec& rec);
int LastVerse(const TVLRec& rec);
// Sorts by FirstVerse: for each position k, every later position l whose key
// is smaller (ascending) or larger (descending) than the key now at k is
// exchanged with k at once; equal keys are never exchanged directly.
void Sort(TVLRecs& recs, bool ascending);
// The wheel's or arrow's change of the passage end by one verse (sign +1
// shortens, -1 lengthens); false when the passage would pass
// MAX_CONSECUTIVE_VERSES. An end equal to the start is stored as none.
bool StepPassageEnd(TVLRec& rec, int sign);
// The end picked in the Bible menu; an end equal to the start is none.
void SetPassageEnd(TVLRec& rec, TBCV end);
// Packed items (low 16 bits a verse index, high 16 bits further verses)
// with every passage expanded into single verses, in order.
QList<quint32> ExpandPacked(const QList<quint32>& items);
// How far Page Up / Page Down move the current entry.
inline int PageStep(int columns) { return columns <= 1 ? 6 : 3 * columns; }
// The range end the Bible menu offers from verse index vi.
inline int PassageMenuEnd(int vi) { return vi >= VERSE_COUNT - MAX_CONSECUTIVE_VERSES - 1 ? VERSE_COUNT : vi + 200; }
}  // namespace VerseListOps

// The copy of whole verses in the reader's saved copy format (the copy
// window with Ctrl); bound by the program. Unbound, the frame copies the
// entries' references and plain verse text.
class IVerseCopyService {
public:
    virtual ~IVerseCopyService() = default;
    virtual void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVRs& bcvrs, bool ctrlHeld) = 0;
};
void BindVerseCopyService(IVerseCopyService* service);
// Replaces the print preview of a whole list (tests); unbound, the
// program's print preview (qvStudyToolServices.h) shows it.
void BindVerseListPrintService(std::function<void(const QTextDocument&)> print);

// The verse-lists file every frame uses unless given its own: the user-data
// manager's first one (made when it has none); without a manager, one
// opened at first use in the user-data folder. Null when it cannot be
// opened (the reason in error).
TVerseLists* SharedVerseLists(QString* error = nullptr);
// Tests and start-up may name another file (empty: the default again).
void SetSharedVerseListsFile(const QString& filePath);

class TfmVerseList : public QWidget {
    Q_OBJECT
public:
    explicit TfmVerseList(QWidget* owner = nullptr, TVerseLists* vls = nullptr);
    ~TfmVerseList() override;

    // ---- Events ----
    std::function<void(TfmVerseList* sender, int newFontSize)> OnFontChange;
    std::function<void(TfmVerseList* sender, int vindex, TVolume* volume)> OnShowVerse;
    std::function<void(TfmVerseList* sender, TVerseListAction action, int vlid, const QString& title)> OnListChanged;
    std::function<void(TfmVerseList* sender)> OnActivate;
    std::function<void(TfmVerseList* sender, const QString& word)> OnWordClick;
    std::function<void(TfmVerseList* sender)> OnCloseView;
    std::function<void(TfmVerseList* sender, TBCV bcv)> OnVLChangeEvent;
    // A link of the reader was followed (Ctrl+click): the owning view's own
    // link handling takes it, given the reader and the document position.
    std::function<void(TfmVerseList* sender, QTextEdit* reader, QPointF docPos)> OnReaderJump;

    // The title box: false on Cancel. Default: a dialog.
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
    // The modifier keys held now. Default: the keyboard's.
    std::function<Qt::KeyboardModifiers()> KeyState;

    // ---- Set-up ----
    void SetIniSection(const QString& section);
    QString IniSection() const { return m_iniSection; }
    // The view's configuration (the program's store unless set).
    void SetIni(TMemIniFile* ini) { m_ini = ini; }
    TMemIniFile* Ini() const;
    void InitializeWithVolumes(const TVolumes& vols, TVolume* defVol);
    // After a reload of the Bibles: the entries, and a drawing under way,
    // name the volumes read again in place of the freed ones; the list is
    // drawn again from them.
    void VolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded);
    bool ShowUserFormatting = true;

    // ---- Lists ----
    // A stored list; -1 a new list; -2 the contents page. An id not stored
    // shows a new list.
    void DisplayVerseList(int vlid);
    // The entries again, keeping the scroll position.
    void DisplayVerseList();
    // Whether the list is still being drawn (a slice at a time).
    bool Drawing() const;
    int VerseListID() const;
    bool CheckAndSaveVL();
    void Update(TVerseListAction action, int vlid, const QString& title);

    void cmdVLNewClick();
    void cmdVLSaveClick();
    void cmdVLRenameClick();
    void cmdVLClearClick();
    void cmdVLContentsClick();
    void cmdDuplicateListClick();
    void SetColumns(int columns);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    // Takes the owning view's zoom (pixels per inch); raises no OnFontChange.
    void SetZoom(int ppi);
    void cmdCopySelectionClick();
    void cmdCopyContentClick();
    void cmdCopyRefsClick();
    void cmdCopyDialogClick();
    void cmdPrintClick();
    // Opens the add-verse popup beside the pointer; its pick is added when
    // it closes (OnFrmAddVerseClose).
    void cmdVLAddClick();
    void OnFrmAddVerseClose();
    void SetGrabMode(bool on);
    bool GrabMode() const;

    // ---- Entries ----
    void AddVerse(const TBCVR& bcvr, TVolume* vol, bool Refresh);
    void AddVerse(const QList<quint32>& vindexes, const TVolumes& vols);
    void AddVerse(int vindex, TVolume* vol);
    // The drop of dragged verses, with the entry cap.
    void DropVerses(const TDraggedVerses& verses);
    // Whether a drag may be dropped here: verse payloads only.
    static bool AcceptsDrag(const QMimeData* data);
    bool DropMimeData(const QMimeData* data);
    void SelectVerse(int index, bool scrollAlso);
    TBCVR CurBCVR() const;
    // Entry commands by number (1 up, 2 down, 3 top, 4 bottom, 10 delete,
    // 21/22 sort, 29 close view, 30/31 offset +1/-1) on the current entry.
    void ExecuteCommand(int cmd);
    // Command 7: the current entry in vol.
    void ViewEntryIn(TVolume* vol);
    // Command 11: the passage menu; PassageEndPicked is its answer.
    void PassageUntil(QPoint globalPos);
    void PassageEndPicked(int book, int chapter, int verse);
    void ChangeVolume(TVolume* vol);
    void ChangeVolumeAll(TVolume* vol);
    // True when handled.
    bool readerMouseWheel(Qt::KeyboardModifiers mods, int delta);
    bool readerKeyDown(int key, Qt::KeyboardModifiers mods);
    // The entry at a point of the reader's viewport; -1 for none.
    int EntryAt(QPoint viewportPos) const;
    // Where entry index is drawn in the reader's viewport (all its
    // paragraphs); empty when it is not rendered.
    QRect EntryRect(int index) const;
    // The entry menu (-1: the list menu), built anew; shown unless show is false.
    QMenu* DisplayContextMenu(int index, QPoint globalPos, bool show = true);

    // ---- State ----
    const TVLRecs& Entries() const { return m_curVLRecs; }
    // The Bible shown for each position of the list's order (none for a
    // placeholder), and the title each position is saved under.
    TVolumes Volumes() const;
    QStringList VolumeTitles() const;
    int CurrentIndex() const { return m_curVLIndex; }
    int HoverIndex() const { return m_curHoverVLIndex; }
    int Columns() const { return m_currentColumns; }
    int EmptyContentTag() const { return m_emptyContentTag; }
    bool SaveEnabled() const;
    int Zoom() const { return m_zoom; }
    int WheelStep() const { return m_wheelStep; }
    QString CurrentTitle() const;
    QStringList ListTitles() const;
    TVolume* LastVolumeUsed() const { return m_lastVolumeUsed; }
    QTextBrowser* Reader() const { return reader; }
    QComboBox* ListBox() const { return cmbVL; }
    QToolBar* Toolbar() const { return tlbxVsList; }
    const TReaderBackground* Background() const { return m_background; }
    // How the current and the hovered entry are drawn: the brush of the
    // current one (laid over the reader's picture when it shows one, else
    // filled) and the pen of both outlines.
    struct TEntryLook {
        TColor brush = clNone;
        TColor pen = clNone;
        bool overPicture = false;
    };
    TEntryLook EntryLook() const;
    QAction* cmdVLSave = nullptr;
    QAction* cmdVLRename = nullptr;
    QAction* cmdVLClear = nullptr;
    QAction* cmdGrabMode = nullptr;
    QMenu* cmdCopy = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void polTrAfterTranslate();
    void ShowDocument(std::unique_ptr<TRichDoc> doc);

    struct TSlot {
        TVolume* vol = nullptr;  // shown; null for a placeholder
        QString title;           // saved
    };
    void LoadNames();
    void cmbVLChange();
    void RenderEntries(bool keepScroll);
    void DrawEntries(bool keepScroll, bool onlyChanged, bool select);
    void DrawSlice();
    void SetSaveEnabled(bool on);
    void SetListCommandsEnabled(bool on);
    int SlotOf(TVolume* vol);
    TVolume* EntryVolume(int index) const;
    void ReadSlots(const QString& volOrder);
    QString VolumeOrderString() const;
    void ApplyZoom();
    void ZoomTo(int ppi);
    void CalculateWheelStep();
    bool SaveList(int vlid, const QString& title);
    void AfterEntryChange(bool keepScroll, bool select);
    void ShowMessage(const QString& text, unsigned type) const;
    int AskMessage(const QString& text, unsigned type) const;
    void PaintEntries(QPainter& p);
    // The preview, in the shared tip window, of the "qv://" link under a
    // point of the document (a topic, or verses): resting on a Strong's
    // number of an entry shows its dictionary entry.
    void LinkPreview(const QPointF& docPos);
    void ApplyAppearance();
    void MoveEntry(int from, int to);
    int IndexForTitle(const QString& title) const;
    void ReadColumnWidths();
    QString CurrentColumnWidths() const;
    void LayOut();

    // Controls.
    QToolBar* tlbxVsList = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
    QTextBrowser* reader = nullptr;
    QComboBox* cmbVL = nullptr;
    TReaderBackground* m_background = nullptr;  // owned by the reader
    QMenu* m_tbxPopup = nullptr;
    TBibleMenu* m_bibleMenu = nullptr;
    TRichDoc* m_doc = nullptr;  // owned by the reader

    // Fields.
    TVerseLists* FVLs = nullptr;
    QString m_iniSection;
    TMemIniFile* m_ini = nullptr;
    // The reader's background and default text colours (skin or settings).
    TColor m_backColor = clWindow;
    TColor m_textColor = clWindowText;
    bool m_loadedLists = false;
    TVolumes m_vols;
    int m_currentCmbIndex = -1;
    TVLRecs m_curVLRecs;
    QList<TSlot> m_curVLVols;
    int m_currentColumns = 1;
    QString m_currentColWidths;
    int m_emptyContentTag = -1;
    TVolume* m_lastVolumeUsed = nullptr;
    int m_curVLIndex = 0;
    int m_curHoverVLIndex = 0;
    bool m_saveEnabled = false;
    bool m_inChange = false;
    int m_zoom = 96;
    int m_wheelStep = 0;
    int m_topMargin = 0;  // the document's, under the list box
    bool FMouseDown = false;
    // The entry whose menu opens when the button that went down on its
    // reference comes up; -1 none.
    int m_menuOnRelease = -1;
    // Where the last button came up, in document coordinates: the link
    // the reader then reports is there.
    QPointF m_linkPos;
    QPoint FMouseDownPoint;
    // A stored list this frame shows has unsaved edits: its id.
    QList<QAction*> m_colActions;
    QImage m_zoomDevice;
    // Entry of each block of the document (-1 none), kept with the drawing.
    QList<int> m_blockEntries;
    // The drawing under way, and what the document holds of the entries:
    // each drawn entry's verses and Bible, in the columns drawn.
    struct TDrawnEntry {
        TVLRec rec;
        TVolume* vol = nullptr;
    };
    std::unique_ptr<TVerseListRender> m_render;
    std::unique_ptr<TRichDoc> m_drawing;  // a whole list being drawn, not shown yet
    QList<TDrawnEntry> m_drawn;
    int m_drawnColumns = 1;
    int m_drawScroll = -1;  // the scroll position kept while drawing
    bool m_selectWhenDrawn = false;
    static constexpr int kDrawSliceMs = 30;
};
