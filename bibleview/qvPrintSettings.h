#pragma once
// The page settings of printing, kept in section "print" of the
// configuration: margins (millimetres, mirrored on even pages when asked),
// orientation, the paper size and source by the printer's numeric codes
// (the Windows paper codes: QPageSize::id(windowsId)), and the header and
// footer lines with their placeholders "%p" (page), "%P" (pages), "%d"
// (date) and "%t" (time) and their positions (0 left, 1 centre, 2 right).
//
// The print preview lays its pages out by these settings and draws the
// header and footer on every page; the page setup dialog edits them.
//
// User-interface thread only.

#include <QDateTime>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QString>

class QPrinter;
class TMemIniFile;

struct TPrintPageSettings {
    static inline const QString INI_SECTION = QStringLiteral("print");

    QMarginsF marginsMm{20, 20, 20, 20};  // left, top, right, bottom
    bool mirror = false;
    bool portrait = true;
    int paperSize = 0;    // a printer paper code; 0: none saved
    int paperSource = 0;  // a printer bin code; 0: none saved
    QString header, footer;
    int headerPos = 1, footerPos = 1;

    // The settings stored in ini (the defaults where a key is missing).
    static TPrintPageSettings Read(const TMemIniFile* ini);
    // Stores every setting; the paper size and source only when above 0.
    void Write(TMemIniFile* ini) const;
    // Orientation and margins into the printer, and a saved paper size the
    // printer offers (one it lacks leaves the printer's own); errors of the
    // printer are ignored.
    void ApplyTo(QPrinter& printer) const;
};

// The paper sizes a printer offers, each with its paper code
// (QPageSize::windowsId, above 0) and each code once: the sizes of the
// printer's list, every size Qt knows for the PDF output; empty when the
// printer has no paper list.
QList<QPageSize> PrinterPaperSizes(const QPrinter& printer);
// The position in sizes of the paper with that code (the same paper under
// another of its codes too); -1 for none or a code of 0 or less.
int PrinterPaperIndex(const QList<QPageSize>& sizes, int paperSize);

// Writes a paper size and a source into the printer; a negative value
// leaves that field alone, as does a size the printer does not offer.
void SetPrinterSourceAndSize(QPrinter& printer, int paperSize, int paperSource);

// A header or footer line of one page: "%p" the page, "%P" the pages, "%d"
// the date and "%t" the time in the locale's short formats, replaced in that
// order (case kept: "%p" and "%P" differ).
QString PrintHeaderFooterText(const QString& text, int page, int pages, const QDateTime& now);
