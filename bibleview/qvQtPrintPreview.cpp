#include "qvQtPrintPreview.h"

#include "qvDocVocabulary.h"
#include "qvInterlinear.h"
#include "qvReadingPlanRender.h"
#include "qvRichDoc.h"

#include <QApplication>
#include <QPagedPaintDevice>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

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

}  // namespace

TQtPrintPreview::TQtPrintPreview(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
}

TQtPrintPreview::~TQtPrintPreview() = default;

bool TQtPrintPreview::DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor)
{
    if (refreshOnly)
        return FDoc != nullptr;
    if (rv) {
        // A new source: its selection is what prints when it has one.
        FRV = rv;
        FSelectionOnly = rv->textCursor().hasSelection();
    }
    if (!FRV)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    const QTextDocument* source = FRV->document();
    const auto* rich = qobject_cast<const TRichDoc*>(source);
    auto doc = std::make_unique<TRichDoc>(rich ? std::make_shared<TRichStyleSheet>(rich->styles()) : nullptr);
    doc->setDefaultFont(source->defaultFont());
    doc->setDefaultTextOption(source->defaultTextOption());
    doc->rootFrame()->setFrameFormat(source->rootFrame()->frameFormat());
    Interl::RegisterSubInterlinears(doc.get());
    ReadingPlanUtils::RegisterDoneBoxes(doc.get());
    QTextCursor(doc.get()).insertFragment(FSelectionOnly ? FRV->textCursor().selection()
                                                         : QTextDocumentFragment(source));
    CopyPictures(*source, *doc);
    // A selection prints as it was chosen; a whole chapter without the
    // links around it unless they are wanted.
    if (!FSelectionOnly && !FShowHeaderFooter) {
        RemoveSection(*doc, DocVocab::HEADER_SECTION);
        RemoveSection(*doc, DocVocab::FOOTER_SECTION);
    }
    if (resetTableCellsBackColor)
        WhitenTables(doc->rootFrame());
    FDoc = std::move(doc);
    return true;
}

void TQtPrintPreview::ShowModal(QWidget* parent)
{
    if (!FDoc)
        return;
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(FPrinter.get(), parent);
    dialog.setObjectName(QStringLiteral("dlgPrintPreview"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { Print(printer); });
    dialog.exec();
}

void TQtPrintPreview::Print(QPagedPaintDevice* device) const
{
    // Qt lays a copy of the document out on the device's pages; the stacks'
    // handler goes with it.
    if (FDoc && device)
        FDoc->print(device);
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
