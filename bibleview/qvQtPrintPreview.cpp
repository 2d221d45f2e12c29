#include "qvQtPrintPreview.h"

#include "qvDebug.h"

#include "qvDocVocabulary.h"
#include "qvLang.h"
#include "qvPrintSettings.h"
#include "qvInterlinear.h"
#include "qvPacedLayout.h"
#include "qvPrintPreviewDialog.h"
#include "qvReadingPlanRender.h"
#include "qvRichDoc.h"
#include "qvRichSnapshot.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

namespace {

// The names of the pictures the copy shows, each once.
QStringList PictureNames(const QTextDocument& copy)
{
    QStringList names;
    QSet<QString> seen;
    for (QTextBlock b = copy.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            if (!seen.contains(name)) {
                seen.insert(name);
                names << name;
            }
        }
    return names;
}

// The copy names the source's pictures; it gets their images as resources
// of its own, so that it never asks for them by name. The source is asked
// on its own thread: it may load them through its view.
void CopyPictures(const QTextDocument& source, QTextDocument& copy, const QStringList& names)
{
    for (const QString& n : names) {
        const QUrl name(n);
        if (!copy.resource(QTextDocument::ImageResource, name).isNull())
            continue;
        const QVariant image = source.resource(QTextDocument::ImageResource, name);
        if (!image.isNull())
            copy.addResource(QTextDocument::ImageResource, name, image);
    }
}

// Takes the section out of the document's main part that begins at the
// first checkpoint named name and ends before the item of the next one (a
// section without a closing checkpoint runs to the end of the part).
void RemoveSection(TRichDoc& doc, QStringView name)
{
    const TRichPart root = doc.root();
    QList<int> at;
    for (const TRichCheckpointAt& cp : root.checkpoints()) {
        if (!(cp.part == root) || cp.checkpoint.name != name)
            continue;
        at << cp.itemNo;
        if (at.size() == 2)
            break;
    }
    if (at.isEmpty())
        return;
    const int end = at.size() > 1 ? at[1] : root.itemCount();
    if (end > at[0])
        doc.removeItems(root, at[0], end - at[0]);
}

// Every table below frame and each of its cells on white.
void WhitenTables(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat tf = table->format();
            tf.setBackground(Qt::white);
            table->setFormat(tf);
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;  // merged into another cell
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    cf.setBackground(Qt::white);
                    cell.setFormat(cf);
                }
        }
        WhitenTables(child);
    }
}

}  // namespace

// What a copy is made of, taken from the source on the window's thread, and
// what it gives. A long source's copy is made on a thread of its own, which
// never sees the source: the fragment is a copy already, the document's own
// and no one else's until the copy is made.
struct TPreviewCopy {
    // A whole topic is taken as a snapshot (a tenth of what a fragment
    // costs the window's thread); anything else as a fragment.
    std::optional<TRichSnapshot> snapshot;
    QTextDocumentFragment fragment;
    std::shared_ptr<TRichStyleSheet> sheet;
    QFont font;
    QTextOption option;
    QTextFrameFormat rootFormat;
    bool dropSections = false;
    bool whiten = false;
    QThread* home = nullptr;  // the copy's thread once made

    int offset = 0;  // the font-size offset to apply to the copy

    std::unique_ptr<TRichDoc> doc;
    QStringList pictures;  // named in the copy, before the sections were taken out
    QList<qreal> sizes;    // each text style's size before the offset
    std::string error;     // the copy failed
};

namespace {

QList<qreal> StyleSizes(const TRichDoc& doc)
{
    QList<qreal> sizes;
    const TRichStyleSheet& styles = doc.styles();
    for (int i = 0; i < styles.textStyleCount(); ++i)
        sizes << styles.textStyle(i).look.fontPointSize();
    return sizes;
}

// Every text style of doc at its size in sizes plus offset. A long
// document has no page while its styles change: the layout that follows is
// one whole new layout, in steps. On the document's thread, whichever.
void ApplyOffsetTo(TRichDoc& doc, const QList<qreal>& sizes, int offset, bool dropPage)
{
    TRichStyleSheet& styles = doc.styles();
    if (sizes.size() != styles.textStyleCount())
        return;
    if (dropPage)
        doc.setPageSize(QSizeF(0, 0));
    QList<int> changed;
    for (int i = 0; i < sizes.size(); ++i) {
        if (sizes[i] <= 0)
            continue;  // no size of its own: the document's font
        TRichTextStyle style = styles.textStyle(i);
        const qreal size = std::max<qreal>(1, sizes[i] + offset);
        if (style.look.fontPointSize() == size)
            continue;
        style.look.setFontPointSize(size);
        styles.setTextStyle(i, style);
        changed << i;
    }
    doc.applyTextStyles(changed);
}

void MakeCopy(TPreviewCopy& job)
{
    auto copy = std::make_unique<TRichDoc>(job.sheet);
    // No page until the layout: nothing is laid out on the way.
    copy->setPageSize(QSizeF(0, 0));
    copy->setDefaultFont(job.font);
    copy->setDefaultTextOption(job.option);
    copy->rootFrame()->setFrameFormat(job.rootFormat);
    Interl::RegisterSubInterlinears(copy.get());
    ReadingPlanUtils::RegisterDoneBoxes(copy.get());
    if (job.snapshot)
        InsertRichSnapshot(*copy, *job.snapshot);
    else
        QTextCursor(copy.get()).insertFragment(job.fragment);
    job.pictures = PictureNames(*copy);
    // A selection prints as it was chosen; a whole chapter without the
    // links around it unless they are wanted.
    if (job.dropSections) {
        RemoveSection(*copy, DocVocab::HEADER_SECTION);
        RemoveSection(*copy, DocVocab::FOOTER_SECTION);
    }
    if (job.whiten)
        WhitenTables(copy->rootFrame());
    job.sizes = StyleSizes(*copy);
    if (job.offset != 0)
        ApplyOffsetTo(*copy, job.sizes, job.offset, false);
    if (job.home && copy->thread() != job.home)
        copy->moveToThread(job.home);
    job.doc = std::move(copy);
}

// Millimetres on a device of dpi dots per inch.
qreal MmToDots(qreal mm, int dpi) { return mm * dpi / 25.4; }

// The paper in the device's coordinates (the painter's origin is the
// device's paint rectangle, so the paper may begin left of and above it),
// and the print area of a page: the paper less the margins, left and right
// swapped on even pages when mirrored.
struct TPageGeometry {
    QRectF paper;
    QMarginsF margins;  // in dots
    bool mirror = false;

    TPageGeometry(QPagedPaintDevice* device, const TPrintPageSettings& s)
    {
        const int dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
        const QPageLayout layout = device->pageLayout();
        const QRect full = layout.fullRectPixels(dpiX);
        const QRect paint = layout.paintRectPixels(dpiX);
        paper = QRectF(full).translated(-paint.topLeft());
        margins = QMarginsF(MmToDots(s.marginsMm.left(), dpiX), MmToDots(s.marginsMm.top(), dpiY),
                            MmToDots(s.marginsMm.right(), dpiX), MmToDots(s.marginsMm.bottom(), dpiY));
        mirror = s.mirror;
        // Margins that leave less than the smallest area shrink, each pair
        // in its proportion, so that the area stays on the paper.
        const auto fit = [](qreal paperSize, qreal least, qreal& a, qreal& b) {
            a = std::max<qreal>(0, a);
            b = std::max<qreal>(0, b);
            const qreal room = std::max<qreal>(0, paperSize - least);
            if (a + b > room) {
                const qreal k = a + b > 0 ? room / (a + b) : 0;
                a *= k;
                b *= k;
            }
        };
        qreal l = margins.left(), r = margins.right(), t = margins.top(), b = margins.bottom();
        fit(paper.width(), MmToDots(kMinPrintAreaMm, dpiX), l, r);
        fit(paper.height(), MmToDots(kMinPrintAreaMm, dpiY), t, b);
        margins = QMarginsF(l, t, r, b);
    }
    // The layout's page: the print area's size (at least a dot).
    QSizeF areaSize() const
    {
        return QSizeF(std::max<qreal>(1, paper.width() - margins.left() - margins.right()),
                      std::max<qreal>(1, paper.height() - margins.top() - margins.bottom()));
    }
    QRectF area(int page) const
    {
        const qreal left = mirror && page % 2 == 0 ? margins.right() : margins.left();
        return QRectF(QPointF(paper.left() + left, paper.top() + margins.top()), areaSize());
    }
};

}  // namespace

QSizeF PrintAreaMm(const QSizeF& paperMm, const QMarginsF& marginsMm)
{
    return QSizeF(paperMm.width() - marginsMm.left() - marginsMm.right(),
                  paperMm.height() - marginsMm.top() - marginsMm.bottom());
}

namespace {

Qt::Alignment HorizontalAlignment(int pos)
{
    return pos == 0 ? Qt::AlignLeft : pos == 1 ? Qt::AlignHCenter : Qt::AlignRight;
}

}  // namespace

TQtPrintPreview::TQtPrintPreview(QObject* parent)
    : QObject(parent), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    FHeaderFooterFont.setPointSize(10);
}

TQtPrintPreview::~TQtPrintPreview()
{
    // A copy still being made reads what its job holds: the job and the
    // thread end here, after it.
    for (QThread* worker : std::as_const(FCopiers)) {
        worker->wait();
        delete worker;
    }
}

void TQtPrintPreview::SetIni(TMemIniFile* ini)
{
    FIni = ini;
    // The page setup changes the printer; each new window starts from
    // what is stored. Settings the printer or the store refuse leave the
    // printer's own: the preview still shows, and the trace says why.
    try {
        TPrintPageSettings::Read(FIni).ApplyTo(*FPrinter);
    } catch (const std::exception& e) {
        debug(QStringLiteral("Print preview: stored page settings not applied: ") + QString::fromUtf8(e.what()));
    }
}

TPrintPageSettings TQtPrintPreview::PageSettings() const { return TPrintPageSettings::Read(FIni); }

bool TQtPrintPreview::DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor)
{
    if (refreshOnly && !FDoc)
        return false;
    if (!refreshOnly && rv) {
        // A new source: its selection is offered, and chosen, when it has
        // one.
        FRV = rv;
        FSelectionAvailable = rv->textCursor().hasSelection();
        FPrintSelection = FSelectionAvailable;
    }
    if (!refreshOnly && !FRV)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        if (!refreshOnly) {
            const QTextDocument* source = FRV->document();
            const QTextCursor selection = FRV->textCursor();
            FSelectionOnly = FPrintSelection && selection.hasSelection();
            const auto* rich = qobject_cast<const TRichDoc*>(source);
            auto job = std::make_shared<TPreviewCopy>();
            job->sheet = rich ? std::make_shared<TRichStyleSheet>(rich->styles()) : nullptr;
            job->font = source->defaultFont();
            job->option = source->defaultTextOption();
            job->rootFormat = source->rootFrame()->frameFormat();
            job->dropSections = !FSelectionOnly && !(FShowHeaderFooter && FBibleHeaderFooter);
            job->whiten = resetTableCellsBackColor;
            if (rich && !FSelectionOnly)
                job->snapshot = TakeRichSnapshot(*rich);
            if (!job->snapshot)
                job->fragment = FSelectionOnly ? selection.selection() : QTextDocumentFragment(source);
            const int length = FSelectionOnly ? selection.selectionEnd() - selection.selectionStart()
                                              : source->characterCount();
            job->offset = FSizeOffset;
            if (length > kPacedFrom) {
                StartCopy(std::move(job));
                Q_EMIT PagesChanged(0);
                return true;
            }
            MakeCopy(*job);
            CopyPictures(*source, *job->doc, job->pictures);
            Adopt(std::move(job->doc), job->sizes, job->offset);
        }
        if (FDoc && FSizeOffset != FDocOffset)
            ApplySizeOffset(FSizeOffset);
        if (!Layout()) {
            Q_EMIT PagesChanged(0);
            return true;
        }
    } catch (const std::exception&) {
        // What was laid out shows.
    }
    Q_EMIT PagesChanged(FPageCount);
    return FDoc != nullptr;
}

void TQtPrintPreview::Adopt(std::unique_ptr<TRichDoc> doc, const QList<qreal>& sizes, int offset)
{
    FPaginating = false;
    ++FPagination;  // a copy or layout still under way is of no more use
    FDoc = std::move(doc);
    FSizes = sizes;
    FDocOffset = offset;
    // At no offset the header and footer keep the font the caller gave.
    if (offset != 0)
        FHeaderFooterFont.setPointSizeF(std::max(1, 10 + offset));
}

void TQtPrintPreview::StartCopy(std::shared_ptr<TPreviewCopy> job)
{
    // Copying a long document held the window for half a second: the copy
    // is made on another thread while the window goes on, with no pages
    // and its wait shown (the pages print as none meanwhile). The copy
    // arrives by a queued call; a cancel, a newer load or the end of the
    // engine meanwhile leaves it unused.
    const int pagination = ++FPagination;
    FPaginating = true;
    FPageCount = 0;
    FDoc.reset();
    job->home = thread();
    QThread* worker = QThread::create([job] {
        try {
            MakeCopy(*job);
        } catch (const std::exception& e) {
            job->doc.reset();
            job->error = e.what();
            if (job->error.empty())
                job->error = "?";
        }
    });
    worker->setObjectName(QStringLiteral("qvPreviewCopy"));
    FCopiers << worker;
    connect(worker, &QThread::finished, this, [this, worker, job, pagination] {
        FCopiers.removeOne(worker);
        worker->wait();
        delete worker;
        CopyArrived(*job, pagination);
    });
    worker->start();
}

void TQtPrintPreview::CopyArrived(TPreviewCopy& job, int pagination)
{
    if (pagination != FPagination || !FPaginating)
        return;
    if (!job.doc) {
        debug(QStringLiteral("Print preview: the copy failed: ") + QString::fromStdString(job.error));
        FPaginating = false;
        FPageCount = 0;
        Q_EMIT PagesChanged(0);
        return;
    }
    try {
        if (FRV)
            CopyPictures(*FRV->document(), *job.doc, job.pictures);
        Adopt(std::move(job.doc), job.sizes, job.offset);
        // An offset chosen while the copy was made (rare: the copy comes
        // with the one of its load) is applied aside as well.
        if (FSizeOffset != FDocOffset && FDoc->characterCount() > kPacedFrom) {
            StartRestyle();
            return;  // PagesChanged follows
        }
        if (FSizeOffset != FDocOffset)
            ApplySizeOffset(FSizeOffset);
        if (!Layout())
            return;  // PagesChanged follows
    } catch (const std::exception& e) {
        // What was laid out shows.
        debug(QStringLiteral("Print preview: ") + QString::fromUtf8(e.what()));
        FPaginating = false;
    }
    Q_EMIT PagesChanged(FPageCount);
}

bool TQtPrintPreview::Layout()
{
    if (!FDoc || FDoc->characterCount() <= kPacedFrom) {
        FPaginating = false;
        Paginate(FPrinter.get());
        return true;
    }
    const TPageGeometry g(FPrinter.get(), PageSettings());
    // A new page size is a whole new layout, which Qt's layout takes in
    // steps of its own; the pacing takes them over.
    FDoc->documentLayout()->setPaintDevice(FPrinter.get());
    FDoc->setPageSize(QSizeF(0, 0));
    FDoc->setPageSize(g.areaSize());
    FPaginating = true;
    FPageCount = 0;
    const int pagination = ++FPagination;
    TPacedLayout* pacing = TPacedLayout::Of(FDoc.get());
    // A walk for this layout, should the layout not have asked for one (a
    // walk ended before it would report nothing more).
    Q_EMIT FDoc->documentLayout()->update();
    connect(
        pacing, &TPacedLayout::LaidOut, this,
        [this, pagination] {
            if (pagination != FPagination || !FPaginating || !FDoc)
                return;
            FPaginating = false;
            FPageCount = std::max(1, FDoc->pageCount());
            Q_EMIT PagesChanged(FPageCount);
        },
        Qt::SingleShotConnection);
    return false;
}

void TQtPrintPreview::CancelPagination()
{
    if (!FPaginating)
        return;
    FPaginating = false;
    ++FPagination;
    FDoc.reset();
    FPageCount = 0;
}

void TQtPrintPreview::SetSizeOffset(int offset, bool forNextLoad)
{
    if (!FDoc || forNextLoad) {
        FSizeOffset = offset;
        return;
    }
    if (offset == FSizeOffset || FSizes.size() != FDoc->styles().textStyleCount())
        return;
    FSizeOffset = offset;
    if (FDoc->characterCount() > kPacedFrom) {
        StartRestyle();
        Q_EMIT PagesChanged(0);
        return;
    }
    ApplySizeOffset(offset);
    DoPrintPreview(nullptr, true, false);
}

void TQtPrintPreview::ApplySizeOffset(int offset)
{
    if (!FDoc || FSizes.size() != FDoc->styles().textStyleCount())
        return;
    ApplyOffsetTo(*FDoc, FSizes, offset, FDoc->characterCount() > kPacedFrom);
    FDocOffset = offset;
    FHeaderFooterFont.setPointSizeF(std::max(1, 10 + offset));
}

void TQtPrintPreview::StartRestyle()
{
    // Every style of a document of 2 million characters made larger held
    // the window for a tenth of a second and more: the document goes to a
    // thread of its own for the change, with no pages meanwhile (as while
    // it is copied), and comes back to be laid out in steps. A cancel, a
    // newer change or load, or the end of the engine meanwhile leaves it
    // unused.
    const int pagination = ++FPagination;
    FPaginating = true;
    FPageCount = 0;
    auto job = std::make_shared<TPreviewCopy>();
    job->doc = std::move(FDoc);
    job->sizes = FSizes;
    job->offset = FSizeOffset;
    job->home = thread();
    TRichDoc* doc = job->doc.get();
    QThread* worker = QThread::create([job] {
        try {
            ApplyOffsetTo(*job->doc, job->sizes, job->offset, true);
        } catch (const std::exception& e) {
            job->error = e.what();
            if (job->error.empty())
                job->error = "?";
        }
        // Home again whatever came of it: the document is freed there.
        job->doc->moveToThread(job->home);
    });
    worker->setObjectName(QStringLiteral("qvPreviewRestyle"));
    doc->moveToThread(worker);
    FCopiers << worker;
    connect(worker, &QThread::finished, this, [this, worker, job, pagination] {
        FCopiers.removeOne(worker);
        worker->wait();
        delete worker;
        if (pagination != FPagination || !FPaginating)
            return;  // the document goes with the job
        if (!job->error.empty())
            debug(QStringLiteral("Print preview: the new font size failed: ") + QString::fromStdString(job->error));
        FDoc = std::move(job->doc);
        FDocOffset = job->error.empty() ? job->offset : FDocOffset;
        FHeaderFooterFont.setPointSizeF(std::max(1, 10 + FDocOffset));
        // Another size chosen meanwhile: that one, aside as well.
        if (job->error.empty() && FSizeOffset != FDocOffset) {
            StartRestyle();
            return;
        }
        DoPrintPreview(nullptr, true, false);
    });
    worker->start();
}

void TQtPrintPreview::ShowModal(QWidget* parent)
{
    if (!FDoc && !FPaginating)
        return;
    TPrintPreviewDialog dialog(this, parent);
    dialog.exec();
}

int TQtPrintPreview::Paginate(QPagedPaintDevice* device) const
{
    if (!FDoc || !device)
        return FPageCount = 0;
    const TPageGeometry g(device, PageSettings());
    // The layout measures with the device's resolution; setting the page
    // size lays the whole document out again, so it is set only when it or
    // the device is new (Qt keeps the layout up to date with the content).
    if (FDoc->documentLayout()->paintDevice() != device || FDoc->pageSize() != g.areaSize()) {
        FDoc->documentLayout()->setPaintDevice(device);
        FDoc->setPageSize(g.areaSize());
    }
    return FPageCount = std::max(1, FDoc->pageCount());
}

void TQtPrintPreview::Print(QPagedPaintDevice* device, int from, int to) const
{
    // While the steps go on there are no pages yet.
    if (!FDoc || !device || FPaginating)
        return;
    if (auto* printer = dynamic_cast<QPrinter*>(device))
        printer->setDocName(_rcw(QStringLiteral("rc_pp_printtitle")));
    const TPrintPageSettings settings = PageSettings();
    const int pages = Paginate(device);
    from = std::max(1, from);
    to = to <= 0 ? pages : std::min(to, pages);
    QPainter painter(device);
    if (!painter.isActive())
        return;
    for (int page = from; page <= to; ++page) {
        if (page > from)
            device->newPage();
        PaintPage(painter, device, settings, page, pages);
    }
}

void TQtPrintPreview::PaintPreviewPage(QPainter& painter, int page) const
{
    if (!FDoc || FPaginating || page < 1 || page > FPageCount)
        return;
    // The layout is the printer's (a print to another device lays it out
    // again for that one, and the window lays it back): one laid out for
    // another device would be the wrong pages, and laying it out again here
    // would hold the window for as long as the whole document takes.
    if (FDoc->documentLayout()->paintDevice() != FPrinter.get()) {
        debug(QStringLiteral("Print preview: a page asked for while laid out for another device"));
        return;
    }
    const QPageLayout layout = FPrinter->pageLayout();
    const QRect paint = layout.paintRectPixels(FPrinter->logicalDpiX());
    const QRect full = layout.fullRectPixels(FPrinter->logicalDpiX());
    painter.save();
    painter.translate(paint.topLeft() - full.topLeft());
    PaintPage(painter, FPrinter.get(), PageSettings(), page, FPageCount);
    painter.restore();
}

void TQtPrintPreview::PaintPage(QPainter& painter, QPagedPaintDevice* device, const TPrintPageSettings& settings,
                                int page, int pages) const
{
    const TPageGeometry g(device, settings);
    const QRectF area = g.area(page);
    painter.save();
    // The header between the paper's top and the print area, on its
    // bottom; the footer between the print area and the paper's bottom, on
    // its top; both as wide as the print area.
    const QDateTime now = QDateTime::currentDateTime();
    painter.setFont(QFont(FHeaderFooterFont, device));
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const auto line = [&](const QString& text, int pos, const QRectF& rect, Qt::Alignment vertical) {
        if (text.trimmed().isEmpty())
            return;
        painter.drawText(rect, int(HorizontalAlignment(pos) | vertical | Qt::TextSingleLine),
                         PrintHeaderFooterText(text, page, pages, now));
    };
    line(settings.header, settings.headerPos, QRectF(area.left(), g.paper.top(), area.width(), area.top() - g.paper.top()),
         Qt::AlignBottom);
    line(settings.footer, settings.footerPos,
         QRectF(area.left(), area.bottom(), area.width(), g.paper.bottom() - area.bottom()), Qt::AlignTop);
    // The page's slice of the layout at the print area.
    const QRectF slice(QPointF(0, (page - 1) * area.height()), area.size());
    painter.translate(area.left(), area.top() - slice.top());
    painter.setClipRect(slice);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = slice;
    context.palette.setColor(QPalette::Text, Qt::black);
    FDoc->documentLayout()->draw(&painter, context);
    painter.restore();
}

TPrintPreview* DefaultPrintPreview()
{
    // Made on first use, ended with the application (its printer and
    // document must not outlive it).
    static QPointer<TQtPrintPreview> preview;
    if (!preview) {
        Q_ASSERT(qApp);
        preview = new TQtPrintPreview(qApp);
    }
    return preview;
}
