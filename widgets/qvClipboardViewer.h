#pragma once
// The clipboard monitor's window: a borderless, top-most tool window that
// pops up near the pointer (or in a corner) when text holding Bible
// references is copied anywhere on the desktop, shows their verses, and
// closes by a countdown or when the pointer moves away.
//
// The window watches QClipboard::dataChanged for the whole run. The rules
// that do not need the window (pausing around the program's own copies, the
// size limit, the 150 ms rule, placement, countdown, zoom) are
// TClipMonitorCore's; what the references are and how their document looks
// is the content's (IClipboardViewerContent, bound by the main window, which
// knows the Bibles and views).
//
// Wayland gives a program no notice of clipboard changes while another
// program has the focus: there the monitor sees only copies made while the
// program is active, and "Parse clipboard now" (tray menu, Ctrl+Shift+P)
// examines the clipboard on request. The reader is told so once, while the
// monitor is on (at start, or when its preferences turn it on), and the
// "Parse clipboard now" entry says so in its hint (DesktopNotice). The
// window shows itself without taking the focus, so the program the reader
// copied from keeps the keyboard.
//
// Another running copy of the program with its monitor visible keeps this
// one from popping up (TClipMonitorCore::OtherMonitorVisible).
//
// Finding the references of a copied text (up to 100 KB and more) runs on a
// worker thread of the monitor's own, so that the window keeps answering
// while a large copy is read; the reading stops after kParseTimeLimitMs with
// the references found by then. Its result comes back by a queued call, and
// only then is the popup document built, on the user-interface thread, in
// steps of kDrawSliceMs with the event loop between them (thousands of
// references take a second or more to draw). The popup shows once the
// document is whole; its height is measured from the top of the document
// only as far as the popup can grow, and the rest is laid out in slices
// after it shows (TPacedLayout), the reader at the top. A newer clipboard
// change supersedes an examination still running (its reading is told to
// stop and its result dropped, or its drawing dropped); a monitor that goes
// away tells its reading to stop and waits for it, and no result reaches it
// afterwards. ExaminationFinished tells when an examination has ended, its
// result shown or dropped.
//
// The shown window casts a drop shadow (TQvDropShadow, 6 pixels at opacity
// 40), made anew whenever it shows, moves or changes its size, and dropped
// when it hides. A heading of a reference (an item whose checkpoint tag
// holds "_QV_CMBCVR:", where the wheel shifts the range) lies on a
// background 60 lighter (on a dark reader) or darker than the reader's
// while the pointer is over it (ClipHoverColor).
//
// User-interface thread only, but for the reading of the references.

#include "qvClipMonitor.h"
#include "qvVerseParsers.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QThreadPool;
class QTimer;
class QToolBar;
class TMemIniFile;
class TRichDoc;
class TRichStyleSheet;
class TRichViewEditEx;
class TQvDropShadow;

// What the monitor shows and what its links do.
class IClipboardViewerContent {
public:
    virtual ~IClipboardViewerContent() = default;
    // The style sheet of the monitor's document (a copy of the Bible one).
    virtual std::shared_ptr<TRichStyleSheet> StyleSheet() = 0;
    // How the references of a copied text are found. The function runs on a
    // worker thread: it uses nothing of the window, the Bibles or the
    // configuration, stays valid after this content is gone, and asks
    // budget.stop between the pieces of the text (ending with what it found
    // when told to stop).
    using TRefFinder = std::function<QList<TBRef>(const QString& text, TRefScanBudget& budget)>;
    virtual TRefFinder RefFinder() = 0;
    // Takes the references found and builds their document into doc; false
    // when there are none (doc is then left alone).
    virtual bool Show(const QList<TBRef>& refs, TRichDoc& doc) = 0;
    // The same in steps: takes the references and gives the step that
    // draws their document into doc, to be called until it answers true
    // (each call draws until the deadline has passed, at least a little, and
    // nothing else changes doc meanwhile); no step when there are none (doc
    // is then left alone). Dropping the step before the end leaves doc
    // partly drawn. By default all of it is drawn at once, by Show.
    using TDrawStep = std::function<bool(const QDeadlineTimer& until)>;
    virtual TDrawStep Draw(const QList<TBRef>& refs, TRichDoc& doc);
    virtual int RefCount() const = 0;
    // The headings of the references and their books (for the list).
    virtual QStringList Headings() const = 0;
    virtual QList<int> Books() const = 0;
    // "(" + the Bible's short title + ")".
    virtual QString TranslationCaption() const = 0;
    // A link of the document ("c0_0", "g1_0", "l2_0"); true when it sent
    // the reader elsewhere (the focus then stays with the program).
    virtual bool Link(const QString& tag) = 0;
    // The wheel over a heading with this checkpoint tag: true when the range
    // moved (doc was built again).
    virtual bool Wheel(const QString& checkpointTag, int delta, TRichDoc& doc) = 0;
    virtual void AppendAll() = 0;
    // Copies every verse found; false when there was nothing.
    virtual bool PasteBack() = 0;
    virtual void ScrollTo(QWidget* reader, const QString& checkpointName) = 0;
    // The Preferences dialog on its clipboard page; true for OK.
    virtual bool OpenPreferences() = 0;
};

// The background of the heading under the pointer on a reader of colour
// back: each channel 60 up when back is dark, else 60 down, within 0..255.
QColor ClipHoverColor(const QColor& back);

class TfrmClipboardViewer : public QWidget {
    Q_OBJECT
public:
    TfrmClipboardViewer(TMemIniFile* ini, IClipboardViewerContent* content, QWidget* parent = nullptr);
    ~TfrmClipboardViewer() override;

    TClipMonitorCore& Core() { return FCore; }
    // Pausing around the program's own copies (bound to the copy routines).
    void unhook();
    void hook();
    // Examines the clipboard whatever "disable" and the pause say.
    void ParseClipboardNow();
    // Copies all verses found and hides the popup.
    void PasteBack();
    // A clipboard change (QClipboard::dataChanged, or forced).
    void ClipboardChanged(bool forced);
    // Shows text (the steps after the examination): hides the popup, reads
    // the references on the worker and shows them when they come back.
    void clpViewerText(const QString& text);
    // How long the reading of one text may run.
    static constexpr int kParseTimeLimitMs = 2000;
    // How long one step of drawing the document runs.
    static constexpr int kDrawSliceMs = 15;
    // Whether a reading runs, its result has not been handled yet or its
    // document is being drawn.
    bool Examining() const { return bool(FJob) || bool(FDrawing); }
    void HideEx();
    // Stops a reading of references that is running and waits for its
    // worker: called before the book-name patterns are loaded again (a
    // change of language), which the worker reads.
    void StopReading();

    // State for the inspection channel.
    int curRef = 0;
    int totRef = -1;
    bool mnuVisible = false;
    QString LastText() const { return FLastText; }
    // Clipboard changes noticed, those let pass because the monitor was
    // paused or off, and examinations ended (shown or not).
    int ChangesSeen() const { return FChangesSeen; }
    int ChangesIgnored() const { return FChangesIgnored; }
    int ExaminationsEnded() const { return FExaminationsEnded; }
    QString ReaderText() const;
    int Ppi() const { return FPpi; }
    bool CountingDown() const;
    // Whether the desktop (a Qt platform name, "xcb", "wayland-egl", ...)
    // announces clipboard changes of other programs; without a name, this
    // run's desktop.
    static bool BackgroundClipboardNotices(const QString& platformName);
    static bool BackgroundClipboardNotices();
    // The same for this monitor's desktop (PlatformNameOverride, else the
    // application's).
    bool WatchesOtherPrograms() const;
    // What the reader is told where the desktop announces nothing: the
    // monitor pops up only for copies made in this program, and "Parse
    // clipboard contents now..." (tray menu, Ctrl+Shift+P) looks on request.
    // Empty where the desktop announces changes.
    QString DesktopNotice() const;
    // The one-time notice of that: shown (true) when the monitor is on, the
    // desktop announces nothing and "showed.wayland.notice" is not yet set,
    // which it then becomes.
    bool ShowDesktopNotice();
    // The shadow shown now; null without one.
    TQvDropShadow* Shadow() const { return FShadow.get(); }
    // The document position of the heading under the pointer; -1 when the
    // pointer is over none.
    int OverVRefPosition() const { return PrevOverVRefItemNo; }

Q_SIGNALS:
    // An examination of the clipboard has ended, with the popup shown or
    // not (nothing to show, a repeat, no reference found).
    void ExaminationFinished();

public:
    // Test seams: the pointer position, the work area and whether Shift is
    // held.
    std::function<QPoint()> PointerOverride;
    std::function<QRect(const QPoint&)> WorkAreaOverride;
    std::function<bool()> ShiftHeldOverride;
    // The Qt platform name the desktop rules are judged by.
    std::function<QString()> PlatformNameOverride;
    // How long one reading may run (kParseTimeLimitMs).
    int ParseTimeLimitMs = kParseTimeLimitMs;

    // Controls (names the language files address).
    QLabel* lblTranslation = nullptr;
    QLabel* lblTop = nullptr;
    QProgressBar* prg = nullptr;
    QToolBar* tlbxTop = nullptr;
    TRichViewEditEx* reader = nullptr;
    QAction* cmdOptions = nullptr;
    QAction* cmdNext = nullptr;
    QAction* cmdPrev = nullptr;
    QAction* cmdDropMenu = nullptr;
    QAction* cmdAppendToVerseList = nullptr;
    QAction* cmdZoomIn = nullptr;
    QAction* cmdZoomOut = nullptr;
    QAction* cmdClose = nullptr;
    QTimer* tmr = nullptr;
    QTimer* tmrMouse = nullptr;

    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    void ShowReferenceList();
    void GoToRef(int index);
    void NextRef();
    void PrevRef();
    void AppendAll();
    void OpenOptions();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    struct TParseJob;
    struct TDrawing;
    void Build();
    // Hands text to the worker; the result comes to Parsed.
    void StartParse(const QString& text);
    void Parsed(const std::shared_ptr<TParseJob>& job, const QString& text, const QList<TBRef>& refs);
    // Starts drawing the document of refs; false when there is nothing to
    // draw.
    bool StartDrawing(const QString& text, const QList<TBRef>& refs);
    void DrawStep(const std::shared_ptr<TDrawing>& drawing);
    // The drawing still going on is dropped (its examination ends).
    void DropDrawing();
    void ShowFound(const QString& text);
    void EndExamination();
    void ApplyZoom(int ppi);
    void FitHeight(const QRect& workArea);
    void StartCountdown();
    void MouseTimer();
    void ShowInitWarning();
    QPoint Pointer() const;
    QRect WorkArea(const QPoint& at) const;
    bool ShiftHeld() const;
    void DrawShadow();
    // The heading under a point of the reader's viewport: sets the label,
    // and the hover background when the heading changed.
    void OverVRef(const QPoint& viewportPos);
    void SetHover(int position, int length);

    TMemIniFile* FIni = nullptr;
    IClipboardViewerContent* FContent = nullptr;
    TClipMonitorCore FCore;
    QString FLastText;
    QPoint mousePos;
    int FMouseTicks = 0;
    // A modal box was up at the last look of the pointer timer.
    bool FModalWasUp = false;
    int FPpi = 0;            // what the text is drawn at (0 = screen)
    double FScale = 1.0;     // the document's font scale now
    bool FShowing = false;
    std::unique_ptr<TQvDropShadow> FShadow;
    // The hovered heading: its start and length in the document.
    int PrevOverVRefItemNo = -1;
    int FOverVRefLength = 0;
    // The reading on the worker: one thread, so a superseded reading ends
    // (told to stop) before the newer one starts.
    QThreadPool* FPool = nullptr;
    std::shared_ptr<TParseJob> FJob;  // the newest reading, until its result is handled
    std::shared_ptr<TDrawing> FDrawing;  // the document being drawn, until it is shown
    int FChangesSeen = 0;
    int FChangesIgnored = 0;
    int FExaminationsEnded = 0;
};

// The monitor of this run (null before it is made and after it went).
extern QPointer<TfrmClipboardViewer> frmClipboardViewer;
