#pragma once
// What the Bible views ask of the study tools.
//
// The study tools (copying verses in formats, the cross-reference windows,
// the print preview) sit above the Bible views: they use the views' pickers
// and renderers, so the views cannot call them. What a view asks of them is
// one set of services, bound once by the start-up code
// (app/qvStartupOrder.cpp) and by tests with fakes
// (TScopedStudyToolServices). A member left unbound keeps the answer given
// with it below.
//
// The set holds the print preview, the paste-to-editor entries of the
// verse popup menu, the copy of verses in the reader's saved copy format
// and the windows that add and delete one cross reference. Unbound, the
// program's own preview stands in for the preview: Qt's print preview
// dialog over a copy of the document (qvQtPrintPreview.h), made on first
// use and kept until the application ends.
//
// The bound set is replaced as a whole and read as a snapshot, as every
// service set of the program is (qvServiceSlot.h); the views read it on the
// user-interface thread only.

#include "qvServiceSlot.h"
#include "qvVersification.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QFont;
class QMenu;
class QTextEdit;
class QWidget;
class TBXrefs;
class TVolume;
using TVolumes = QList<TVolume*>;

// The print preview window: one per program, created on first use, reused
// by every view that prints. A caller sets the header-and-footer switch and
// font, has the preview load a document (DoPrintPreview) and, when that
// succeeded, shows it modally.
class TPrintPreview {
public:
    virtual ~TPrintPreview() = default;
    // Whether the Bible view's own header and footer sections (the chapter
    // links above the text and the links below it) may be printed; a
    // verse list or a book view passes false.
    virtual void SetShowHeaderFooter(bool show) = 0;
    // The font of the header and footer lines drawn on each page.
    virtual void SetHeaderFooterFont(const QFont& font) = 0;
    // Loads rv's document (only its selection when it has one) and lays out
    // the pages. rv null: the document loaded last is loaded again.
    // refreshOnly: the pages are laid out again without loading.
    // resetTableCellsBackColor: every table and cell prints on white (the
    // Bible view's coloured table cells). False when nothing can be
    // previewed (no printer, no document); then the caller shows nothing.
    virtual bool DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor) = 0;
    // Shows the loaded pages modally over parent, until the reader closes
    // the preview (having printed or not).
    virtual void ShowModal(QWidget* parent) = 0;
};

// What the reader chose in the add-cross-reference window.
struct TAddXRefChoice {
    bool OK = false;            // the window was confirmed
    TBXrefs* XRefs = nullptr;   // the set to store the cross reference in; null: none
    TBCV Target;                // the target's first verse, its span byte the further verses
    bool RefreshViews = false;  // sets changed meanwhile: the views are drawn again
};

struct TStudyToolServices {
    // The print preview window (created when needed, kept afterwards).
    // Unbound, or answering null: the program's own preview
    // (DefaultPrintPreview).
    std::function<TPrintPreview*()> PrintPreview = {};
    // Fills submenu with the study tools' "paste to editor" entries for
    // ranges in vols (empty: the Bible the tools choose): one entry per
    // open editor, which copies the verses and pastes them there; the
    // entries read the ranges last given when chosen, so the view fills
    // the submenu again as it opens. Unbound: the submenu stays empty.
    std::function<void(const TBCVRs& ranges, QMenu* submenu, const TVolumes& vols)> PopulatePasteToEditor = {};
    // The add-cross-reference window, shown modally for a cross reference
    // from the verse source: the reader types the target and picks one of
    // the writable sets. vol is the Bible whose book names the reference
    // box reads; bvIniSection the calling view's section. The view itself
    // stores the pair. Unbound: the reader menu's entry is disabled.
    std::function<TAddXRefChoice(TVolume* vol, TBCV source, const QString& bvIniSection)> AddXRef = {};
    // The delete-cross-reference window, shown modally for pair (source,
    // target in span form): it deletes the pair from the writable sets
    // that hold it and the reader checks (those in visibleXRefs, the
    // reader's sets the view shows, come checked). True when confirmed.
    // Unbound: the reader menu's entry is disabled.
    std::function<bool(const TBCVR& pair, const QList<TBXrefs*>& visibleXRefs)> DeleteXRef = {};
};

// The copy of verses in the saved copy format: the range of vols[0] (the
// copy window instead while Ctrl is held, unless g_CopyVersesIgnoreCtrl).
// Bound on its own (the copy window comes with the study tools); unbound,
// DefaultCopyVersesToClipboard copies.
using TCopyVersesService =
    std::function<void(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader, bool forceNoFooter)>;
// Binds the service for as long as it lives; the one bound before comes back.
class TScopedCopyVersesService {
public:
    explicit TScopedCopyVersesService(TCopyVersesService service);
    ~TScopedCopyVersesService();
    TScopedCopyVersesService(const TScopedCopyVersesService&) = delete;
    TScopedCopyVersesService& operator=(const TScopedCopyVersesService&) = delete;

private:
    TCopyVersesService FBefore;
};
void BindCopyVersesService(TCopyVersesService service);

// While set, holding Ctrl does not turn a copy of verses into the copy
// window: a caller that always copies at once sets it around the call
// (TCopyVersesIgnoreCtrl).
extern bool g_CopyVersesIgnoreCtrl;
class TCopyVersesIgnoreCtrl {
public:
    TCopyVersesIgnoreCtrl() { g_CopyVersesIgnoreCtrl = true; }
    ~TCopyVersesIgnoreCtrl() { g_CopyVersesIgnoreCtrl = false; }
    TCopyVersesIgnoreCtrl(const TCopyVersesIgnoreCtrl&) = delete;
    TCopyVersesIgnoreCtrl& operator=(const TCopyVersesIgnoreCtrl&) = delete;
};

// The copy through the bound service, else the default below.
void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader, bool forceNoFooter);

// The copy window for a range of a Bible, its verse text following the
// display settings of iniSection; bound by the start-up code with the
// study tools' window. False when nothing is bound (nothing opens).
using TCopyVersesWindowService = std::function<void(TVolume* vol, const TBCVR& bcvr, const QString& iniSection)>;
void BindCopyVersesWindowService(TCopyVersesWindowService service);
bool OpenCopyVersesWindow(TVolume* vol, const TBCVR& bcvr, const QString& iniSection);
bool CopyVersesWindowBound();

// The program's plain copy until the copy window exists: the verses with
// the default patterns (header "%r" on a line of its own, each verse as its
// number, a blank, the text and a blank, a footer "(%t)"), as RTF and plain
// text on the clipboard while the clipboard monitor is paused. A pattern
// line over the limit raises EPatternLineTooLong and leaves the clipboard
// as it was.
void DefaultCopyVersesToClipboard(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader, bool forceNoFooter);

// The services bound now; never null (an empty set when nothing is bound).
std::shared_ptr<const TStudyToolServices> StudyToolServices();
// Binds the program's services (the start-up code, once).
void BindStudyToolServices(TStudyToolServices services);

// Binds services for as long as it lives; the set bound before comes back
// when it ends. Binders end in the reverse order of their start.
class TScopedStudyToolServices : public TScopedServices<TStudyToolServices> {
public:
    explicit TScopedStudyToolServices(TStudyToolServices services);
};

// The print preview to use: the bound one, else the program's own, made on
// first use (needs the QApplication; it ends with it).
TPrintPreview* frmPrintPreview();
// The program's own preview (Qt's print preview dialog), made on first use.
TPrintPreview* DefaultPrintPreview();
