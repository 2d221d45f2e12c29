#include "qvPrintPageView.h"

#include "qvMemIniFile.h"
#include "qvPrintPreviewDialog.h"
#include "qvPrintSettings.h"
#include "qvQtPrintPreview.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Paragraphs in a text browser, each on a page of its own when paged; a
// few of them bold and large, so that a page shows more than lines alike.
void Fill(QTextBrowser& source, int paragraphs, bool pageBreaks)
{
    source.clear();
    QTextCursor cur(source.document());
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0) {
            QTextBlockFormat f;
            if (pageBreaks)
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cur.insertBlock(f);
        }
        QTextCharFormat heading;
        heading.setFontWeight(QFont::Bold);
        heading.setFontPointSize(18);
        cur.insertText(u"Heading %1"_s.arg(i + 1), heading);
        cur.insertBlock(QTextBlockFormat());
        QString words;
        for (int w = 0; w < 60 + 40 * (i % 3); ++w)
            words += u"word%1 "_s.arg((w * 7 + i) % 100);
        cur.insertText(words, QTextCharFormat());
    }
}

bool EventsUntil(const std::function<bool()>& cond, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return cond();
}

// The darkness of each square of cell pixels of the part of image the size
// given (0 white to 1 black): where the ink is, blind to how two renderers
// smooth a letter's edge.
QList<double> Ink(const QImage& image, const QSize& size, int cell)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QList<double> out;
    for (int y0 = 0; y0 + cell <= size.height(); y0 += cell)
        for (int x0 = 0; x0 + cell <= size.width(); x0 += cell) {
            double sum = 0;
            for (int y = y0; y < y0 + cell; ++y) {
                const uchar* line = grey.constScanLine(y);
                for (int x = x0; x < x0 + cell; ++x)
                    sum += 255 - line[x];
            }
            out << sum / (255.0 * cell * cell);
        }
    return out;
}

double LargestDifference(const QList<double>& a, const QList<double>& b)
{
    double most = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, qAbs(a[i] - b[i]));
    return most;
}

// Page page of a PDF file as poppler draws it at dpi; null when the tool is
// missing.
QImage PdfPage(const QString& pdf, int page, int dpi, const QString& scratch)
{
    const QString tool = QStandardPaths::findExecutable(u"pdftoppm"_s);
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), u"-r"_s, QString::number(dpi),
                   u"-png"_s, u"-singlefile"_s, pdf, scratch});
    p.waitForFinished(-1);
    return QImage(scratch + u".png"_s);
}

class PrintPageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(dir.filePath(u"config.ini"_s));
        engine.SetIni(ini.get());
    }

    QTemporaryDir dir;
    std::unique_ptr<TMemIniFile> ini;
    TQtPrintPreview engine;
    QTextBrowser source;
};

}  // namespace

// The page view paints a page with the printer's own page loop: each page
// seen at actual size has its ink where the printed page (a PDF file drawn
// by poppler at the screen's resolution) has it, header and footer lines
// included; the neighbouring printed page does not, which shows the
// comparison can tell pages apart.
TEST_F(PrintPageView, APageIsPaintedAsItPrints)
{
    if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const QString sec = TPrintPageSettings::INI_SECTION;
    ini->WriteString(sec, u"header"_s, u"The header line"_s);
    ini->WriteInteger(sec, u"header.pos"_s, 0);
    ini->WriteString(sec, u"footer"_s, u"Page %p of %P"_s);
    ini->WriteInteger(sec, u"footer.pos"_s, 2);
    engine.SetIni(ini.get());
    Fill(source, 3, true);
    ASSERT_TRUE(engine.DoPrintPreview(&source, false, false));
    ASSERT_EQ(engine.PageCount(), 3);
    const QString pdf = dir.filePath(u"pages.pdf"_s);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(engine.Printer()->pageLayout());
        engine.Print(&printer);
    }
    engine.Paginate(engine.Printer());

    TPrintPageView view(&engine);
    view.resize(1000, 1300);
    view.updatePreview();
    view.setZoomFactor(1);
    view.show();
    ASSERT_EQ(view.pageCount(), 3);
    const int dpi = view.logicalDpiY();
    const int cell = 12;
    const QSize size = PdfPage(pdf, 1, dpi, dir.filePath(u"first"_s)).size();
    ASSERT_FALSE(size.isEmpty());
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        view.setCurrentPage(page);
        const QRect rect = view.PageRect(page);
        ASSERT_TRUE(view.viewport()->rect().contains(rect)) << "the whole page in sight";
        EXPECT_LE(qAbs(rect.width() - size.width()), 1);
        EXPECT_LE(qAbs(rect.height() - size.height()), 1);
        const QImage seen = view.viewport()->grab().toImage().copy(rect);
        const QSize common(std::min(seen.width(), size.width()), std::min(seen.height(), size.height()));
        const QList<double> ink = Ink(seen, common, cell);
        // Seen 0.06 to 0.07 apart (letters smoothed differently), another
        // page over 0.25.
        const QImage print = PdfPage(pdf, page, dpi, dir.filePath(u"again"_s));
        EXPECT_LT(LargestDifference(ink, Ink(print, common, cell)), 0.15);
        EXPECT_GT(LargestDifference(ink, Ink(PdfPage(pdf, page % 3 + 1, dpi, dir.filePath(u"other"_s)), common, cell)),
                  0.2)
            << "another page";
    }
}

// Regression: the preview painted every page of the document whenever the
// pages changed (a third of a second for 640 pages). The page view paints
// only what comes into sight: shown, the first page; moved to a page, that
// page and at most its neighbours; scrolled, the page in sight becomes the
// current one.
TEST_F(PrintPageView, MovingToAPagePaintsOnlyThePagesNearIt)
{
    Fill(source, 40, true);
    ASSERT_TRUE(engine.DoPrintPreview(&source, false, false));
    ASSERT_EQ(engine.PageCount(), 40);
    TPrintPageView view(&engine);
    view.resize(700, 600);
    view.updatePreview();
    view.show();
    ASSERT_TRUE(EventsUntil([&] { return !view.PaintedPages().isEmpty(); }));
    EXPECT_EQ(view.PaintedPages().first(), 1);
    EXPECT_LE(view.PaintedPages().size(), 2) << "only the pages in sight";
    for (const int page : {30, 5, 40, 39, 2}) {
        SCOPED_TRACE(page);
        view.ClearPainted();
        view.setCurrentPage(page);
        EXPECT_EQ(view.currentPage(), page);
        ASSERT_TRUE(EventsUntil([&] { return view.PaintedPages().contains(page); }));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int painted : view.PaintedPages())
            EXPECT_LE(qAbs(painted - page), 1) << "page " << painted << " painted";
    }
    // Scrolled by the reader half a page on: the page mostly in sight is
    // the current one.
    view.setCurrentPage(10);
    const int pageHeight = view.PageRect(10).height();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + pageHeight * 3 / 4);
    EXPECT_EQ(view.currentPage(), 11);
}

// Views of many small pages: all forty pages in sight are painted, over as
// many rounds as it takes, each round short, and each page once.
TEST_F(PrintPageView, AllPagesFillInOverRounds)
{
    Fill(source, 40, true);
    ASSERT_TRUE(engine.DoPrintPreview(&source, false, false));
    TPrintPageView view(&engine);
    view.resize(900, 700);
    view.updatePreview();
    view.show();
    view.setViewMode(TPrintPageView::AllPagesView);
    for (int page = 1; page <= 40; ++page)
        ASSERT_TRUE(view.viewport()->rect().intersects(view.PageRect(page))) << page;
    ASSERT_TRUE(EventsUntil([&] {
        QList<int> painted = view.PaintedPages();
        std::sort(painted.begin(), painted.end());
        painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
        return painted.size() == 40;
    }));
}

// The engine's own window: the page count and the page box, the moves,
// the paper turned (laid out again on the other side, more pages), the
// views, the zoom box and steps; while a long document is laid out, the
// wait and its Cancel, which closes the window and stops the layout.
TEST_F(PrintPageView, TheEnginesOwnWindowKeepsTheToolsOfAPreview)
{
    Fill(source, 4, true);
    ASSERT_TRUE(engine.DoPrintPreview(&source, false, false));
    TPrintPreviewDialog dialog(&engine);
    dialog.show();
    const int pages = engine.PageCount();
    ASSERT_EQ(pages, 4);
    EXPECT_EQ(dialog.objectName(), u"dlgPrintPreview"_s);
    EXPECT_EQ(dialog.lblPageCount->text(), u"/ %1"_s.arg(pages));
    EXPECT_FALSE(dialog.lblWait->isVisible());
    const struct {
        QAction* action;
        int page;
    } moves[] = {{dialog.actLast, pages}, {dialog.actPrev, pages - 1}, {dialog.actFirst, 1}, {dialog.actNext, 2}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.action->objectName().toStdString());
        m.action->trigger();
        EXPECT_EQ(dialog.pageView->currentPage(), m.page);
        EXPECT_EQ(dialog.edtPage->text(), QString::number(m.page));
    }
    // A number typed into the page box, then the zoom shown as fitted.
    dialog.edtPage->setText(u"3"_s);
    dialog.edtPage->setModified(true);
    Q_EMIT dialog.edtPage->editingFinished();
    EXPECT_EQ(dialog.pageView->currentPage(), 3);
    EXPECT_EQ(dialog.edtPage->text(), u"3"_s);
    dialog.actFirst->trigger();
    EXPECT_EQ(dialog.edtPage->text(), u"1"_s);
    dialog.actFitPage->trigger();
    const QString fitted = dialog.cmbZoom->currentText();
    dialog.actFitWidth->trigger();
    EXPECT_NE(dialog.cmbZoom->currentText(), fitted) << "the zoom box follows the fit";

    const QRect upright = dialog.pageView->PageRect(1);
    EXPECT_GT(upright.height(), upright.width());
    dialog.actLandscape->trigger();
    EXPECT_EQ(engine.Printer()->pageLayout().orientation(), QPageLayout::Landscape);
    const QRect across = dialog.pageView->PageRect(1);
    EXPECT_GT(across.width(), across.height());
    EXPECT_EQ(dialog.pageView->pageCount(), engine.PageCount());
    EXPECT_EQ(dialog.lblPageCount->text(), u"/ %1"_s.arg(engine.PageCount()));
    dialog.actPortrait->trigger();
    EXPECT_EQ(engine.Printer()->pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(engine.PageCount(), pages);

    dialog.actFacingPages->trigger();
    EXPECT_EQ(dialog.pageView->viewMode(), TPrintPageView::FacingPagesView);
    dialog.actAllPages->trigger();
    EXPECT_EQ(dialog.pageView->viewMode(), TPrintPageView::AllPagesView);
    dialog.actSinglePage->trigger();
    dialog.actFitPage->trigger();
    EXPECT_EQ(dialog.pageView->zoomMode(), TPrintPageView::FitInView);
    dialog.actFitWidth->trigger();
    EXPECT_EQ(dialog.pageView->zoomMode(), TPrintPageView::FitToWidth);
    dialog.cmbZoom->setCurrentText(u"200%"_s);
    Q_EMIT dialog.cmbZoom->textActivated(u"200%"_s);
    EXPECT_DOUBLE_EQ(dialog.pageView->zoomFactor(), 2);
    dialog.actZoomIn->trigger();
    EXPECT_DOUBLE_EQ(dialog.pageView->zoomFactor(), 2.5);
    dialog.actZoomOut->trigger();
    EXPECT_DOUBLE_EQ(dialog.pageView->zoomFactor(), 2);

    // A long document: the wait, no print, and Cancel.
    QStringList paragraphs;
    int length = 0;
    while (length <= TQtPrintPreview::kPacedFrom + 20000) {
        paragraphs << u"Paragraph of words, words and more words to fill a line or two of the page."_s;
        length += int(paragraphs.last().size()) + 1;
    }
    source.setPlainText(paragraphs.join(u'\n'));
    ASSERT_TRUE(engine.DoPrintPreview(&source, false, false));
    EXPECT_TRUE(dialog.lblWait->isVisible());
    EXPECT_TRUE(dialog.cmdCancelWait->isVisible());
    EXPECT_FALSE(dialog.actPrint->isEnabled());
    EXPECT_EQ(dialog.pageView->pageCount(), 0);
    dialog.cmdCancelWait->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(engine.Paginating());
    EXPECT_TRUE(EventsUntil([&] { return !engine.Copying(); }, 120000));
}
