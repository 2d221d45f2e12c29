#include "qvQtPrintPreview.h"

#include "qvDebug.h"

#include "qvDocVocabulary.h"
#include "qvLang.h"
#include "qvPrintSettings.h"
#include "qvInterlinear.h"
#include "qvPacedLayout.h"
#include "qvReadingPlanRender.h"
#include "qvRichDoc.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace {

// The copy names the source's pictures; it gets their images as resources
// of its own, so that it never asks for them by name.
void CopyPictures(const QTextDocument& source, QTextDocument& copy)
{
    for (QTextBlock b = copy.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QUrl name(f.toImageFormat().name());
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

TQtPrintPreview::~TQtPrintPreview() = default;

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
            FSelectionOnly = FPrintSelection && FRV->textCursor().hasSelection();
            const auto* rich = qobject_cast<const TRichDoc*>(source);
            auto doc =
                std::make_unique<TRichDoc>(rich ? std::make_shared<TRichStyleSheet>(rich->styles()) : nullptr);
            // No page until the layout: nothing is laid out on the way.
            doc->setPageSize(QSizeF(0, 0));
            doc->setDefaultFont(source->defaultFont());
            doc->setDefaultTextOption(source->defaultTextOption());
            doc->rootFrame()->setFrameFormat(source->rootFrame()->frameFormat());
            Interl::RegisterSubInterlinears(doc.get());
            ReadingPlanUtils::RegisterDoneBoxes(doc.get());
            QTextCursor(doc.get()).insertFragment(FSelectionOnly ? FRV->textCursor().selection()
                                                                 : QTextDocumentFragment(source));
            CopyPictures(*source, *doc);
            // A selection prints as it was chosen; a whole chapter without
            // the links around it unless they are wanted.
            if (!FSelectionOnly && !(FShowHeaderFooter && FBibleHeaderFooter)) {
                RemoveSection(*doc, DocVocab::HEADER_SECTION);
                RemoveSection(*doc, DocVocab::FOOTER_SECTION);
            }
            if (resetTableCellsBackColor)
                WhitenTables(doc->rootFrame());
            FPaginating = false;
            FDoc = std::move(doc);
            FSizes.clear();
            const TRichStyleSheet& styles = FDoc->styles();
            for (int i = 0; i < styles.textStyleCount(); ++i)
                FSizes << styles.textStyle(i).look.fontPointSize();
        }
        if (FSizeOffset != 0)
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
    ApplySizeOffset(offset);
    DoPrintPreview(nullptr, true, false);
}

void TQtPrintPreview::ApplySizeOffset(int offset)
{
    if (!FDoc || FSizes.size() != FDoc->styles().textStyleCount())
        return;
    TRichStyleSheet& styles = FDoc->styles();
    // A long document has no page while its styles change: the layout that
    // follows is one whole new layout, in steps.
    if (FDoc->characterCount() > kPacedFrom)
        FDoc->setPageSize(QSizeF(0, 0));
    QList<int> changed;
    for (int i = 0; i < FSizes.size(); ++i) {
        if (FSizes[i] <= 0)
            continue;  // no size of its own: the document's font
        TRichTextStyle style = styles.textStyle(i);
        const qreal size = std::max<qreal>(1, FSizes[i] + offset);
        if (style.look.fontPointSize() == size)
            continue;
        style.look.setFontPointSize(size);
        styles.setTextStyle(i, style);
        changed << i;
    }
    FDoc->applyTextStyles(changed);
    FHeaderFooterFont.setPointSizeF(std::max(1, 10 + offset));
}

void TQtPrintPreview::ShowModal(QWidget* parent)
{
    if (!FDoc)
        return;
    QPrintPreviewDialog dialog(FPrinter.get(), parent);
    dialog.setObjectName(QStringLiteral("dlgPrintPreview"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { Print(printer); });
    // A long document's pages come once its layout in steps is whole.
    connect(this, &TQtPrintPreview::PagesChanged, &dialog, [&dialog] {
        if (auto* pages = dialog.findChild<QPrintPreviewWidget*>())
            pages->updatePreview();
    });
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
