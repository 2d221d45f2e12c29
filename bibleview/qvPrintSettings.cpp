/*
 * Moves the page settings between the configuration and a printer, and fills in header and footer
 * lines. Paper travels as a numeric code: Read and Write store it, and ApplyTo looks it up among
 * the sizes the printer offers, since a code the printer lacks must change nothing. Mirroring,
 * header and footer never reach the printer here; the print engine applies them as it paints.
 */
#include "qvPrintSettings.h"

#include "qvMemIniFile.h"

#include <QLocale>
#include <QSet>
// The print support's headers by their module path: this file is built
// without the module's own include folder.
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

using namespace Qt::StringLiterals;

namespace {

// Shared by Read and Write so that both use the same spelling. Changing one leaves values already
// stored under the old key unread.
const QString kPrintKeyHeader = u"header"_s;
const QString kPrintKeyFooter = u"footer"_s;
const QString kPrintKeyHeaderPos = u"header.pos"_s;
const QString kPrintKeyFooterPos = u"footer.pos"_s;
const QString kPrintKeyMarginTop = u"margin.top"_s;
const QString kPrintKeyMarginBottom = u"margin.bottom"_s;
const QString kPrintKeyMarginLeft = u"margin.left"_s;
const QString kPrintKeyMarginRight = u"margin.right"_s;
const QString kPrintKeyMirror = u"margin.mirror"_s;
// Holds a boolean, true for portrait.
const QString kPrintKeyOrientation = u"orientation"_s;
const QString kPrintKeyPaperSize = u"paper.size"_s;
const QString kPrintKeyPaperSource = u"paper.source"_s;

}  // namespace

// The fallback values repeat the initialisers of the struct, which are what a null ini returns;
// change both together. Values are taken as stored, without a range check: the engine's page
// geometry raises negative margins to 0 and shrinks those that leave too little room.
TPrintPageSettings TPrintPageSettings::Read(const TMemIniFile* ini)
{
    TPrintPageSettings s;
    if (!ini)
        return s;
    const QString& sec = INI_SECTION;
    // QMarginsF takes left, top, right, bottom, unlike the order of the keys above.
    s.marginsMm = QMarginsF(ini->ReadFloat(sec, kPrintKeyMarginLeft, 20), ini->ReadFloat(sec, kPrintKeyMarginTop, 20),
                            ini->ReadFloat(sec, kPrintKeyMarginRight, 20), ini->ReadFloat(sec, kPrintKeyMarginBottom, 20));
    s.mirror = ini->ReadBool(sec, kPrintKeyMirror, false);
    s.portrait = ini->ReadBool(sec, kPrintKeyOrientation, true);
    s.paperSize = ini->ReadInteger(sec, kPrintKeyPaperSize, 0);
    s.paperSource = ini->ReadInteger(sec, kPrintKeyPaperSource, 0);
    s.header = ini->ReadString(sec, kPrintKeyHeader, QString());
    s.footer = ini->ReadString(sec, kPrintKeyFooter, QString());
    s.headerPos = ini->ReadInteger(sec, kPrintKeyHeaderPos, 1);
    s.footerPos = ini->ReadInteger(sec, kPrintKeyFooterPos, 1);
    return s;
}

void TPrintPageSettings::Write(TMemIniFile* ini) const
{
    if (!ini)
        return;
    const QString& sec = INI_SECTION;
    ini->WriteString(sec, kPrintKeyHeader, header);
    ini->WriteString(sec, kPrintKeyFooter, footer);
    ini->WriteInteger(sec, kPrintKeyHeaderPos, headerPos);
    ini->WriteInteger(sec, kPrintKeyFooterPos, footerPos);
    ini->WriteFloat(sec, kPrintKeyMarginTop, marginsMm.top());
    ini->WriteFloat(sec, kPrintKeyMarginBottom, marginsMm.bottom());
    ini->WriteFloat(sec, kPrintKeyMarginLeft, marginsMm.left());
    ini->WriteFloat(sec, kPrintKeyMarginRight, marginsMm.right());
    ini->WriteBool(sec, kPrintKeyMirror, mirror);
    ini->WriteBool(sec, kPrintKeyOrientation, portrait);
    // 0 means that no code is known, so a code stored earlier stays in place rather than being
    // overwritten.
    if (paperSize > 0)
        ini->WriteInteger(sec, kPrintKeyPaperSize, paperSize);
    if (paperSource > 0)
        ini->WriteInteger(sec, kPrintKeyPaperSource, paperSource);
}

// A code of 0 is passed on as -1, which SetPrinterSourceAndSize takes as leave alone.
void TPrintPageSettings::ApplyTo(QPrinter& printer) const
{
    // The paper first: a new size keeps the orientation and margins given
    // after it. The printer refusing a value is no error here.
    SetPrinterSourceAndSize(printer, paperSize > 0 ? paperSize : -1, paperSource > 0 ? paperSource : -1);
    printer.setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    // Should the printer refuse these margins, the print area still follows the settings, because
    // the engine computes it from them and not from the printer's margins.
    printer.setPageMargins(marginsMm, QPageLayout::Millimeter);
}

QList<QPageSize> PrinterPaperSizes(const QPrinter& printer)
{
    QList<QPageSize> sizes;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // The PDF output takes every size Qt knows.
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
            if (id != int(QPageSize::Custom))
                sizes << QPageSize(QPageSize::PageSizeId(id));
    } else {
        sizes = QPrinterInfo(printer).supportedPageSizes();
    }
    // Only sizes with a paper code can be chosen and stored, each code once.
    QList<QPageSize> coded;
    // The first size with a given code wins, so the printer's order is kept.
    QSet<int> codes;
    for (const QPageSize& size : std::as_const(sizes)) {
        const int code = size.windowsId();
        if (code > 0 && !codes.contains(code)) {
            codes.insert(code);
            coded << size;
        }
    }
    return coded;
}

// Looks for the exact code first and only then for the same paper under another code. With A4
// (code 9) in the list, 9 is found by the first pass and 55, A4 transverse, by the second.
int PrinterPaperIndex(const QList<QPageSize>& sizes, int paperSize)
{
    if (paperSize <= 0)
        return -1;
    for (int i = 0; i < sizes.size(); ++i)
        if (sizes[i].windowsId() == paperSize)
            return i;
    // Codes of the same paper (a transverse or an extra name of it).
    const QPageSize::PageSizeId id = QPageSize::id(paperSize);
    // Qt answers Custom for a code it does not know; going on would match that code with any
    // custom size in the list.
    if (id == QPageSize::Custom)
        return -1;
    for (int i = 0; i < sizes.size(); ++i)
        if (sizes[i].id() == id)
            return i;
    return -1;
}

void SetPrinterSourceAndSize(QPrinter& printer, int paperSize, int paperSource)
{
    // Paper sources are kept as codes only: Qt chooses the bin itself.
    Q_UNUSED(paperSource);
    // Only negative values stop here; 0 goes on, but PrinterPaperIndex answers -1 for it, so the
    // printer is left alone too.
    if (paperSize < 0)
        return;
    const QList<QPageSize> sizes = PrinterPaperSizes(printer);
    const int i = PrinterPaperIndex(sizes, paperSize);
    if (i >= 0)
        printer.setPageSize(sizes[i]);
}

// The caller passes the time, so that the header and footer of a page show the same moment. On
// page 3 of 12, "%p / %P" becomes "3 / 12".
QString PrintHeaderFooterText(const QString& text, int page, int pages, const QDateTime& now)
{
    const QLocale locale;
    QString s = text;
    s.replace(u"%p"_s, QString::number(page), Qt::CaseSensitive);
    s.replace(u"%P"_s, QString::number(pages), Qt::CaseSensitive);
    s.replace(u"%d"_s, locale.toString(now.date(), QLocale::ShortFormat), Qt::CaseSensitive);
    s.replace(u"%t"_s, locale.toString(now.time(), QLocale::ShortFormat), Qt::CaseSensitive);
    return s;
}
