#pragma once
// The program's own print preview (TPrintPreview, qvStudyToolServices.h):
// Qt's print preview dialog over a copy of the document to print.
//
// Loading copies the source document (or only its selection) into a
// document of the preview's own, so that the reader can go on changing its
// text while the pages stand: the copy keeps the source's styles, its
// pictures (copied over as resources; nothing is ever fetched from a file
// for a name the content chose) and its word stacks. From the copy the
// Bible view's header and footer sections are taken out unless the switch
// allows them, and with resetTableCellsBackColor every table and cell is
// made white, as paper is. The pages are laid out by Qt's document printing
// onto whatever paged device asks for them: the preview dialog's printer,
// the printer the reader prints to from it, or a PDF file.
//
// No printer check: Qt's print dialog always offers printing to a PDF file,
// so there is always something to print to.
//
// User-interface thread only.

#include "qvStudyToolServices.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QTextEdit;
class TRichDoc;

class TQtPrintPreview : public QObject, public TPrintPreview {
    Q_OBJECT
public:
    explicit TQtPrintPreview(QObject* parent = nullptr);
    ~TQtPrintPreview() override;

    void SetShowHeaderFooter(bool show) override { FShowHeaderFooter = show; }
    bool ShowHeaderFooter() const { return FShowHeaderFooter; }
    void SetHeaderFooterFont(const QFont& font) override { FHeaderFooterFont = font; }
    const QFont& HeaderFooterFont() const { return FHeaderFooterFont; }
    bool DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor) override;
    // Qt's print preview dialog on the preview's printer; its print button
    // goes through the print dialog to the printer chosen there.
    void ShowModal(QWidget* parent) override;

    // Lays the loaded document out in pages on device and draws them; the
    // dialog's pages and the printed ones come from here. Nothing before a
    // load.
    virtual void Print(QPagedPaintDevice* device) const;
    // The copy loaded last; null before the first load.
    const TRichDoc* Document() const { return FDoc.get(); }
    // The last load took the source's selection only.
    bool SelectionOnly() const { return FSelectionOnly; }

private:
    QPointer<QTextEdit> FRV;
    std::unique_ptr<TRichDoc> FDoc;
    std::unique_ptr<QPrinter> FPrinter;
    QFont FHeaderFooterFont;
    bool FShowHeaderFooter = true;
    bool FSelectionOnly = false;
};
