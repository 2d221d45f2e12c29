#pragma once
// The program's print engine (TPrintPreview, qvStudyToolServices.h): a copy
// of the document to print, laid out in pages by our own page loop.
//
// Loading copies the source document (or only its selection) into a
// document of the preview's own, so that the reader can go on changing its
// text while the pages stand: the copy keeps the source's styles, its
// pictures (copied over as resources; nothing is ever fetched from a file
// for a name the content chose) and its word stacks and done boxes. From
// the copy the Bible view's header and footer sections are taken out
// unless the switch and the "Bible header/footer" choice allow them, and
// with resetTableCellsBackColor every table and cell is made white, as
// paper is. The size of every text style is recorded after loading; a
// font-size offset makes every style that much larger (the header and
// footer font then is 10 + offset points).
//
// The pages: the copy is laid out on the device (its resolution, its paper)
// at the width and height of the print area, the paper less the margins of
// the page settings ("print" section, qvPrintSettings.h); a page is that
// slice of the layout, drawn at the print area's place (margins mirrored on
// even pages when asked), with the header line above the print area and the
// footer line below it. Qt's own document printing is not used: it prints a
// page number of its own on every page.
//
// A long source (more than kPacedFrom characters) is copied on a thread of
// its own: the window's thread takes only the fragment (a copy the source
// has no part in), and the copy arrives by a queued call; meanwhile there
// is no document, Paginating() holds and the pages print as none, and a
// cancel or a newer load drops the copy when it arrives.
//
// A long document (more than kPacedFrom characters) is laid out in steps
// with the window answering (TPacedLayout): the load, a refresh and a new
// font-size offset give PagesChanged(0) at once, the pages print as none
// while Paginating(), and PagesChanged comes again with the count once the
// layout is whole. A new offset is applied with the page taken away first:
// a change of every style over a laid-out document makes Qt lay the whole
// of it out again before the change returns; even so the change itself is
// long, so the document goes to a thread of its own for it (the copy's
// rules: no document meanwhile, dropped when no longer wanted), and a copy
// gets the offset of its load on its own thread. The layout is redone only
// for another device or print area: painting a page finds it laid out.
//
// The window over the engine is TfrmPrintPreview (tools); unbound, this
// engine stands in with a preview window of its own over the same pages
// (TPrintPreviewDialog). Both show the pages in a page view that paints a
// page only when it comes into sight (TPrintPageView, PaintPreviewPage):
// printing paints them all, a preview of hundreds of pages the few seen.
//
// No printer check: Qt's print dialog always offers printing to a PDF file,
// so there is always something to print to.
//
// User-interface thread only (the copy's thread sees only its own job).

#include "qvStudyToolServices.h"

#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <memory>

// The smallest print area, in millimetres across and down the paper, that
// pages are laid out on. Margins that leave less (500 mm on A4, or 200 mm
// at the left) would give a page a word or a letter wide and high: one page
// per line of such a layout, pages without end. The page setup refuses
// them; margins stored by other means give way, evenly, to this area.
inline constexpr qreal kMinPrintAreaMm = 25;

// The print area, in millimetres, that margins leave on paper of that size
// (either side 0 or less when they leave none).
QSizeF PrintAreaMm(const QSizeF& paperMm, const QMarginsF& marginsMm);

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QTextEdit;
class TMemIniFile;
class QThread;
class TRichDoc;
struct TPreviewCopy;
struct TPrintPageSettings;

class TQtPrintPreview : public QObject, public TPrintPreview {
    Q_OBJECT
public:
    explicit TQtPrintPreview(QObject* parent = nullptr);
    ~TQtPrintPreview() override;

    // Shows or hides the "Bible header/footer" choice: without it the
    // Bible view's header and footer sections never print.
    void SetShowHeaderFooter(bool show) override { FShowHeaderFooter = show; }
    bool ShowHeaderFooter() const { return FShowHeaderFooter; }
    void SetHeaderFooterFont(const QFont& font) override { FHeaderFooterFont = font; }
    const QFont& HeaderFooterFont() const { return FHeaderFooterFont; }
    bool DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor) override;
    // The engine's own preview window on the preview's printer
    // (TPrintPreviewDialog; the stand-in when no window is bound).
    void ShowModal(QWidget* parent) override;

    // The configuration whose "print" section gives the page settings;
    // setting it restores the printer from there. Null: the defaults.
    void SetIni(TMemIniFile* ini);
    TMemIniFile* Ini() const { return FIni; }
    // The page settings as stored now.
    TPrintPageSettings PageSettings() const;
    // The preview's printer (high resolution), restored from "print".
    QPrinter* Printer() const { return FPrinter.get(); }

    // Prints pages from..to (1-based; to 0: the last) of the loaded
    // document on device, a QPrinter getting the job title. Nothing before
    // a load.
    void Print(QPagedPaintDevice* device, int from, int to) const;
    // All pages.
    virtual void Print(QPagedPaintDevice* device) const { Print(device, 1, 0); }
    // Paints page (1-based) of the last layout as Print paints it on the
    // preview's printer, on a painter whose coordinates are the printer's
    // dots from the paper's top left corner (the page view's). Nothing
    // before a load, while laying out or for a page past the last.
    void PaintPreviewPage(QPainter& painter, int page) const;
    // Lays the document out for device; the number of pages (0 before a
    // load).
    int Paginate(QPagedPaintDevice* device) const;
    // The pages of the last layout.
    int PageCount() const { return FPageCount; }
    // A long document is being copied or laid out in steps (PagesChanged
    // follows).
    bool Paginating() const { return FPaginating; }
    // Copies of a long source are still being made (those of a load
    // cancelled or replaced included: they end unused).
    bool Copying() const { return !FCopiers.isEmpty(); }
    // Stops the steps and drops the document (the window was closed).
    void CancelPagination();
    // The characters from which a document is laid out in steps.
    static constexpr int kPacedFrom = 100000;

    // The copy loaded last; null before the first load and while a long
    // source is copied.
    const TRichDoc* Document() const { return FDoc.get(); }
    // The last load took the source's selection only.
    bool SelectionOnly() const { return FSelectionOnly; }

    // "Print selection": offered when the source given last had a
    // selection, and then chosen; a reload follows the choice.
    bool SelectionAvailable() const { return FSelectionAvailable; }
    bool PrintSelection() const { return FPrintSelection; }
    void SetPrintSelection(bool on) { FPrintSelection = on && FSelectionAvailable; }
    // "Bible header/footer": keep the Bible view's sections (when shown).
    bool BibleHeaderFooter() const { return FBibleHeaderFooter; }
    void SetBibleHeaderFooter(bool on) { FBibleHeaderFooter = on; }

    // The font-size offset: every text style at its recorded size plus
    // offset, the header and footer font at 10 + offset points, and the
    // pages laid out again. Nothing when the offset is in effect already or
    // the recorded sizes do not match the styles. Before a load, or with
    // forNextLoad, it only waits for the next load.
    void SetSizeOffset(int offset, bool forNextLoad = false);
    int SizeOffset() const { return FSizeOffset; }
    // Each text style's size after the last load, before any offset.
    const QList<qreal>& Sizes() const { return FSizes; }

Q_SIGNALS:
    // The document was laid out again (a load, a refresh, a new offset).
    void PagesChanged(int pages);

private:
    // The copy loaded, with its styles' sizes before the offset and the
    // offset it has.
    void Adopt(std::unique_ptr<TRichDoc> doc, const QList<qreal>& sizes, int offset);
    // A long source's copy on another thread; CopyArrived takes it.
    void StartCopy(std::shared_ptr<TPreviewCopy> job);
    void CopyArrived(TPreviewCopy& job, int pagination);
    void ApplySizeOffset(int offset);
    // A long document's new offset applied on another thread; the layout
    // in steps follows.
    void StartRestyle();
    // Lays the document out on the preview's printer, in steps when it is
    // long; false when the steps go on (PagesChanged follows).
    bool Layout();
    void PaintPage(QPainter& painter, QPagedPaintDevice* device, const TPrintPageSettings& settings, int page,
                   int pages) const;

    QPointer<QTextEdit> FRV;
    QList<QThread*> FCopiers;  // copies being made, each of the load it was made for
    std::unique_ptr<TRichDoc> FDoc;
    std::unique_ptr<QPrinter> FPrinter;
    TMemIniFile* FIni = nullptr;
    QFont FHeaderFooterFont;
    QList<qreal> FSizes;
    int FSizeOffset = 0;
    int FDocOffset = 0;  // the offset the document has
    mutable int FPageCount = 0;
    bool FPaginating = false;
    int FPagination = 0;  // counts the layouts started in steps: only the last one reports
    bool FShowHeaderFooter = true;
    bool FBibleHeaderFooter = true;
    bool FSelectionAvailable = false;
    bool FPrintSelection = false;
    bool FSelectionOnly = false;
};
