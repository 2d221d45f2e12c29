#include "qvQtPrintPreview.h"

#include "qvBibleView.h"
#include "qvDocVocabulary.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvPrintSettings.h"
#include "qvReadingPlanRender.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSec = u"tlbx.fmBibleView1"_s;

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

// The preview as the program has it, except that showing it prints its
// pages to a PDF file, as the reader would from the dialog.
class TPdfPreview : public TQtPrintPreview {
public:
    explicit TPdfPreview(QString path) : FPath(std::move(path)) {}
    void ShowModal(QWidget*) override
    {
        ++shown;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(FPath);
        Print(&printer);
    }
    int shown = 0;

private:
    QString FPath;
};

// The pages of a PDF file as Qt writes it: one "/Type /Page" object each.
int PdfPages(const QByteArray& pdf)
{
    static const QRegularExpression page(u"/Type\\s*/Page(?!s)"_s);
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

// The document holds the chapter's header table.
bool HasHeaderTable(const TRichDoc& doc)
{
    for (const TRichItem& it : doc.root().items())
        if (it.kind() == TRichItemKind::Table && it.name() == DocVocab::HEADER_TABLE_NAME)
            return true;
    return false;
}

QList<QTextTable*> Tables(QTextFrame* frame)
{
    QList<QTextTable*> out;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(child))
            out << t;
        out << Tables(child);
    }
    return out;
}

// The text of one page of a PDF file (all pages with page 0) by poppler's
// pdftotext; a null string when the tool is missing.
QString PdfText(const QString& path, int page = 0)
{
    const QString tool = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (tool.isEmpty())
        return {};
    QStringList args;
    if (page > 0)
        args << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
    QProcess p;
    p.start(tool, args << path << u"-"_s);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// A plain document in a text browser, its paragraphs each on a page of its
// own when paged.
void FillPlain(QTextBrowser& source, const QStringList& paragraphs, bool pageBreaks)
{
    source.clear();
    QTextCursor cur(source.document());
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            QTextBlockFormat f;
            if (pageBreaks)
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cur.insertBlock(f);
        }
        cur.insertText(paragraphs[i]);
    }
}

// Counts the done boxes the page loop draws, drawing them as the document
// would.
class TCountingDoneBoxes : public ReadingPlanUtils::TDoneBoxHandler {
public:
    using TDoneBoxHandler::TDoneBoxHandler;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos,
                    const QTextFormat& format) override
    {
        ++drawn;
        TDoneBoxHandler::drawObject(painter, rect, doc, pos, format);
    }
    int drawn = 0;
};

class QtPrintPreview : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s});
    }
    static void TearDownTestSuite()
    {
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }

    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(root->filePath(u"view.ini"_s));
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        view->SetIni(ini.get());
        view->SetIniSection(kSec);
        view->InitializeWithVolumes(vols, vols[0]);
        view->show();
        pdf = root->filePath(u"print.pdf"_s);
        QFile::remove(pdf);
    }

    QByteArray Pdf() const
    {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TfmBibleView> view;
    QString pdf;
};

}  // namespace

// The view's print command through the preview to the pages of a printer
// (a PDF file): the whole of Psalm 119 on several pages.
TEST_F(QtPrintPreview, TheViewsPrintCommandPrintsTheChapterToAPrinter)
{
    TPdfPreview preview(pdf);
    const TScopedStudyToolServices bound(TStudyToolServices{.PrintPreview = [&] { return &preview; }});
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    view->actBiblePrintText->trigger();
    ASSERT_EQ(preview.shown, 1);
    ASSERT_NE(preview.Document(), nullptr);
    EXPECT_FALSE(preview.SelectionOnly());
    const QString text = preview.Document()->toPlainText();
    EXPECT_TRUE(text.contains(u"Verse %1"_s.arg(V(19, 119, 1))));
    EXPECT_TRUE(text.contains(u"Verse %1"_s.arg(V(19, 119, 176))));
    // The chapter's links below the text come along by default.
    EXPECT_TRUE(text.contains(_rcw(u"rc_btext_next_chapter"_s)));

    const QByteArray bytes = Pdf();
    ASSERT_TRUE(bytes.startsWith("%PDF-")) << "no PDF written";
    EXPECT_GE(PdfPages(bytes), 3);  // 176 verses do not fit on two pages
}

// Without the switch the header (book, chapter links) and the footer links
// stay off the paper; the verses all print.
TEST_F(QtPrintPreview, HeaderAndFooterSectionsPrintOnlyWhenSwitchedOn)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const QString next = _rcw(u"rc_btext_next_chapter"_s);
    ASSERT_TRUE(view->Document()->toPlainText().contains(next));
    TPdfPreview preview(pdf);
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show);
        preview.SetShowHeaderFooter(show);
        ASSERT_TRUE(preview.DoPrintPreview(view->Reader(), false, false));
        const TRichDoc& doc = *preview.Document();
        const QString text = doc.toPlainText();
        EXPECT_EQ(text.contains(next), show);
        EXPECT_EQ(HasHeaderTable(doc), show);
        const auto firstVerse = text.indexOf(u"Verse %1"_s.arg(V(43, 3, 1)));
        ASSERT_GE(firstVerse, 0);
        // The header is the book name and the chapter numbers before the
        // first verse.
        EXPECT_EQ(text.left(firstVerse).contains(u"John 3"_s), show);
        EXPECT_TRUE(text.contains(u"For God so loved the world"_s));
        EXPECT_TRUE(text.contains(u"Verse %1"_s.arg(V(43, 3, 36))));
        preview.ShowModal(nullptr);
        EXPECT_TRUE(Pdf().startsWith("%PDF-"));
    }
}

// With a selection only the selection prints; a reload without a new
// source takes the same one again.
TEST_F(QtPrintPreview, ASelectionPrintsAlone)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    QTextCursor cur(view->Reader()->document());
    const int at = view->Reader()->document()->toPlainText().indexOf(u"For God"_s);
    ASSERT_GE(at, 0);
    cur.setPosition(at);
    cur.setPosition(at + 20, QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(cur);

    TPdfPreview preview(pdf);
    ASSERT_TRUE(preview.DoPrintPreview(view->Reader(), false, true));
    EXPECT_TRUE(preview.SelectionOnly());
    EXPECT_EQ(preview.Document()->toPlainText(), u"For God so loved the"_s);
    const TRichDoc* first = preview.Document();
    ASSERT_TRUE(preview.DoPrintPreview(nullptr, true, true));  // refresh only: the same pages
    EXPECT_EQ(preview.Document(), first);
    ASSERT_TRUE(preview.DoPrintPreview(nullptr, false, true));  // the remembered source again
    EXPECT_EQ(preview.Document()->toPlainText(), u"For God so loved the"_s);
    preview.ShowModal(nullptr);
    EXPECT_EQ(PdfPages(Pdf()), 1);

    // Nothing to load before a source was given.
    TPdfPreview fresh(pdf);
    EXPECT_FALSE(fresh.DoPrintPreview(nullptr, false, false));
    EXPECT_FALSE(fresh.DoPrintPreview(nullptr, true, false));
}

// Compare's table prints on white when asked; the reader keeps its colours.
TEST_F(QtPrintPreview, TablesPrintOnWhiteWhenAsked)
{
    ini->WriteInteger(kSec, u"dbv.bkcolor"_s, 0x00C0FFFF);
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    QList<QTextTable*> shown = Tables(view->Reader()->document()->rootFrame());
    ASSERT_FALSE(shown.isEmpty());
    // Give the shown table's cells a colour of their own.
    for (QTextTable* t : shown) {
        QTextTableCell cell = t->cellAt(0, 0);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        cf.setBackground(Qt::yellow);
        cell.setFormat(cf);
    }
    TPdfPreview preview(pdf);
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        ASSERT_TRUE(preview.DoPrintPreview(view->Reader(), false, reset));
        const QList<QTextTable*> tables = Tables(const_cast<TRichDoc*>(preview.Document())->rootFrame());
        ASSERT_EQ(tables.size(), shown.size());
        for (QTextTable* t : tables) {
            const QColor first = t->cellAt(0, 0).format().background().color();
            EXPECT_EQ(first == QColor(Qt::white), reset);
            if (reset) {
                EXPECT_EQ(t->format().background().color(), QColor(Qt::white));
                for (int r = 0; r < t->rows(); ++r)
                    for (int c = 0; c < t->columns(); ++c)
                        EXPECT_EQ(t->cellAt(r, c).format().background().color(), QColor(Qt::white));
            }
        }
    }
    EXPECT_EQ(shown.first()->cellAt(0, 0).format().background().color(), QColor(Qt::yellow));
}

// The copy holds the pictures of the text as its own: it prints them, and it
// never asks for a picture by a name the content chose.
TEST_F(QtPrintPreview, PicturesComeAlongAsTheCopysOwn)
{
    QTextBrowser source;
    auto* doc = new TRichDoc(nullptr, &source);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    doc->appendText(doc->root(), u"Before"_s, 0);
    doc->appendPicture(doc->root(), picture, -1, TRichStart::NewParagraph, u"pic"_s);
    doc->appendText(doc->root(), u"After"_s, 0);
    source.setDocument(doc);
    QString name;
    for (QTextBlock b = doc->begin(); b.isValid() && name.isEmpty(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                name = it.fragment().charFormat().toImageFormat().name();
    ASSERT_FALSE(name.isEmpty());

    TPdfPreview preview(pdf);
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
    const QVariant copied = preview.Document()->resource(QTextDocument::ImageResource, QUrl(name));
    ASSERT_TRUE(copied.canConvert<QImage>());
    EXPECT_EQ(copied.value<QImage>().size(), picture.size());
    preview.ShowModal(nullptr);
    EXPECT_TRUE(Pdf().startsWith("%PDF-"));
}

// The program's own preview is made once and serves every view; a bound
// preview takes its place.
TEST_F(QtPrintPreview, TheProgramsPreviewUnlessAnotherIsBound)
{
    TPrintPreview* own = frmPrintPreview();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(frmPrintPreview(), own);
    EXPECT_NE(dynamic_cast<TQtPrintPreview*>(own), nullptr);
    TPdfPreview bound(pdf);
    {
        const TScopedStudyToolServices services(TStudyToolServices{.PrintPreview = [&] { return &bound; }});
        EXPECT_EQ(frmPrintPreview(), &bound);
    }
    {
        const TScopedStudyToolServices services(TStudyToolServices{.PrintPreview = [] { return nullptr; }});
        EXPECT_EQ(frmPrintPreview(), own);
    }
    EXPECT_EQ(frmPrintPreview(), own);
}

// A fresh configuration prints the text alone: no header or footer of ours
// and no page number of Qt's.
TEST_F(QtPrintPreview, AFreshConfigurationPrintsNoHeaderOrFooter)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTextBrowser source;
    FillPlain(source, {u"Alpha words"_s, u"Beta words"_s}, false);
    TPdfPreview preview(pdf);
    preview.SetIni(ini.get());
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
    preview.ShowModal(nullptr);
    EXPECT_EQ(PdfPages(Pdf()), 1);
    EXPECT_EQ(PdfText(pdf), u"Alpha words Beta words"_s);
}

// The footer "Page %p of %P" on a document of three pages: each page
// carries its own number of three.
TEST_F(QtPrintPreview, AThreePageDocumentCarriesItsFooter)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ini->WriteString(TPrintPageSettings::INI_SECTION, u"footer"_s, u"Page %p of %P"_s);
    QTextBrowser source;
    FillPlain(source, {u"First"_s, u"Second"_s, u"Third"_s}, true);
    TPdfPreview preview(pdf);
    preview.SetIni(ini.get());
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
    EXPECT_EQ(preview.PageCount(), 3);
    preview.ShowModal(nullptr);
    ASSERT_EQ(PdfPages(Pdf()), 3);
    const QStringList words{u"First"_s, u"Second"_s, u"Third"_s};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(PdfText(pdf, page), u"%1 Page %2 of 3"_s.arg(words[page - 1]).arg(page));
    }
}

// Regression: margins that leave no room (500 mm each on A4, or 200 mm at
// the left) laid the text out a word a page, pages without end, while the
// memory grew. Stored by other means than the page setup, they give way to
// the smallest print area, on the paper: forty words are a few pages.
TEST_F(QtPrintPreview, MarginsThatLeaveNoRoomStillGiveAFewPages)
{
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << u"word%1"_s.arg(i);
    QTextBrowser source;
    FillPlain(source, {words.join(u' ')}, false);
    const QMarginsF cases[] = {{500, 500, 500, 500}, {200, 20, 20, 20}, {20, 280, 20, 20}, {-5, 0, 900, 0}};
    for (const QMarginsF& m : cases) {
        SCOPED_TRACE(testing::Message() << m.left() << " " << m.top() << " " << m.right() << " " << m.bottom());
        TPrintPageSettings s;
        s.marginsMm = m;
        s.Write(ini.get());
        TPdfPreview preview(pdf);
        preview.SetIni(ini.get());
        ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
        EXPECT_GE(preview.PageCount(), 1);
        EXPECT_LE(preview.PageCount(), 10);
    }
}

// The slider's offset: every text style that much larger than recorded
// after loading, the header and footer font 10 + offset points, the text
// itself and its pages following; back at 0 the recorded sizes return.
TEST_F(QtPrintPreview, TheSizeOffsetGrowsEveryStyleAndTheHeaderFont)
{
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    // The reader goes to the preview here, not through the view's print
    // command (which completes a chapter shown in sight first).
    view->CompleteChapter();
    TPdfPreview preview(pdf);
    ASSERT_TRUE(preview.DoPrintPreview(view->Reader(), false, false));
    const QList<qreal> sizes = preview.Sizes();
    const TRichDoc& doc = *preview.Document();
    ASSERT_EQ(sizes.size(), doc.styles().textStyleCount());
    const int verse = doc.toPlainText().indexOf(u"Verse %1"_s.arg(V(19, 119, 2)));
    ASSERT_GE(verse, 0);
    const auto textSize = [&] {
        QTextCursor c(const_cast<TRichDoc*>(&doc));
        c.setPosition(verse + 1);
        return c.charFormat().fontPointSize();
    };
    const qreal verseSize = textSize();
    ASSERT_GT(verseSize, 0);
    const int pages = preview.PageCount();
    int changed = 0;
    QObject::connect(&preview, &TQtPrintPreview::PagesChanged, [&](int) { ++changed; });
    const struct {
        int offset;
        qreal font;
    } cases[] = {{4, 14}, {4, 14}, {0, 10}, {-2, 8}, {0, 10}};
    int expectChanged = 0;
    int before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        expectChanged += c.offset != before;
        before = c.offset;
        preview.SetSizeOffset(c.offset);
        EXPECT_EQ(preview.SizeOffset(), c.offset);
        EXPECT_EQ(changed, expectChanged);  // laid out again only on a change
        EXPECT_EQ(preview.HeaderFooterFont().pointSizeF(), c.font);
        for (int i = 0; i < sizes.size(); ++i) {
            if (sizes[i] > 0) {
                EXPECT_EQ(doc.styles().textStyle(i).look.fontPointSize(), sizes[i] + c.offset) << "style " << i;
            }
        }
        EXPECT_EQ(textSize(), verseSize + c.offset);
        if (c.offset == 4) {
            EXPECT_GT(preview.PageCount(), pages);
        }
        if (c.offset == 0) {
            EXPECT_EQ(preview.PageCount(), pages);
        }
    }
}

// Done boxes of a reading plan are drawn by the document's own handler on
// the printed pages.
TEST_F(QtPrintPreview, DoneBoxesPrint)
{
    QTextBrowser source;
    FillPlain(source, {u"Read"_s}, false);
    QTextCharFormat box;
    box.setObjectType(ReadingPlanUtils::DoneBoxObjectType);
    box.setProperty(ReadingPlanUtils::DoneBoxDoneProperty, true);
    QTextCursor(source.document()).insertText(QString(QChar::ObjectReplacementCharacter), box);
    TPdfPreview preview(pdf);
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
    TCountingDoneBoxes counter;
    preview.Document()->documentLayout()->registerHandler(ReadingPlanUtils::DoneBoxObjectType, &counter);
    preview.ShowModal(nullptr);
    EXPECT_EQ(counter.drawn, 1);
    EXPECT_TRUE(Pdf().startsWith("%PDF-"));
}

namespace {
// A store that fails every read, as a store whose file went away would.
class TRefusingIni : public TMemIniFile {
public:
    TRefusingIni() : TMemIniFile(QString()) {}
    QString ReadString(const QString&, const QString&, const QString&) const override
    {
        throw EInOutError(u"the settings are out of reach"_s);
    }
};
}  // namespace

// Regression: stored page settings that could not be applied were dropped
// without a word. The preview still opens on the printer's own settings, and
// the trace says why.
TEST(QtPrintPreviewSettings, PageSettingsThatCannotBeAppliedAreTraced)
{
    qvtest::TTraceCapture trace;
    TRefusingIni ini;
    TQtPrintPreview preview;
    preview.SetIni(&ini);
    EXPECT_TRUE(trace.Text().contains(u"stored page settings not applied: the settings are out of reach"_s))
        << trace.Text().toStdString();
}

namespace {

// Paragraphs enough to pass the length from which the layout goes in steps.
QStringList LongParagraphs()
{
    QStringList paragraphs;
    int length = 0;
    for (int i = 0; length <= TQtPrintPreview::kPacedFrom + 20000; ++i) {
        paragraphs << u"Paragraph %1 of words, words and more words to fill a line or two of the page."_s.arg(i);
        length += int(paragraphs.last().size()) + 1;
    }
    return paragraphs;
}

// The pages of a document as one layout at once makes them: the page count
// and the place of every block, on the preview's printer at its page size.
struct TPagesLaidOutAtOnce {
    int pages = 0;
    QList<QRectF> blocks;
};
TPagesLaidOutAtOnce LaidOutAtOnce(const QTextDocument& doc, QPagedPaintDevice* device)
{
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->documentLayout()->setPaintDevice(device);
    copy->setPageSize(doc.pageSize());
    TPagesLaidOutAtOnce out;
    out.pages = copy->pageCount();
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
        out.blocks << copy->documentLayout()->blockBoundingRect(b);
    return out;
}

// The window's events while cond holds (a copy on another thread sends
// none until it ends); false when it still holds after two minutes.
bool EventsWhile(const std::function<bool()>& cond)
{
    QElapsedTimer t;
    t.start();
    while (cond() && t.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return !cond();
}

QList<QRectF> BlockRects(const QTextDocument& doc)
{
    QList<QRectF> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << doc.documentLayout()->blockBoundingRect(b);
    return out;
}

}  // namespace

// Regression: a topic of 2 million characters was laid out on the window's
// thread at the load and again at every font-size step, most of a second
// each. A long document is laid out in steps with the event loop between
// them: no pages (and nothing printed) meanwhile, then the same pages and
// block places as one layout at once gives, at the load and after a new
// offset; a cancel drops the document and reports nothing later.
TEST_F(QtPrintPreview, ALongDocumentIsLaidOutInStepsToTheSamePages)
{
    // The text in a style of its own, which the offset makes larger.
    auto sheet = std::make_shared<TRichStyleSheet>();
    TRichTextStyle body;
    body.name = u"Body"_s;
    body.look.setFontPointSize(11);
    const int bodyNo = sheet->addTextStyle(body);
    TRichDoc doc(sheet);
    doc.appendText(doc.root(), LongParagraphs().join(u'\n'), bodyNo);
    QTextBrowser source;
    source.setDocument(&doc);
    TPdfPreview preview(pdf);
    preview.SetIni(ini.get());
    QList<int> reported;
    QObject::connect(&preview, &TQtPrintPreview::PagesChanged, [&](int pages) { reported << pages; });
    const auto waitForPages = [&] {
        for (int i = 0; i < 20000 && preview.Paginating(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !preview.Paginating();
    };
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
    EXPECT_TRUE(preview.Paginating());
    EXPECT_EQ(reported, QList<int>{0}) << "no pages until laid out";
    preview.ShowModal(nullptr);
    EXPECT_TRUE(Pdf().isEmpty() || PdfPages(Pdf()) == 0) << "nothing printed while laying out";
    ASSERT_TRUE(waitForPages());
    ASSERT_EQ(reported.size(), 2);
    const TPagesLaidOutAtOnce atOnce = LaidOutAtOnce(*preview.Document(), preview.Printer());
    EXPECT_GT(atOnce.pages, 10);
    EXPECT_EQ(reported.last(), atOnce.pages);
    EXPECT_EQ(preview.PageCount(), atOnce.pages);
    EXPECT_TRUE(BlockRects(*preview.Document()) == atOnce.blocks);
    preview.ShowModal(nullptr);
    EXPECT_EQ(PdfPages(Pdf()), atOnce.pages);

    preview.SetSizeOffset(3);
    EXPECT_TRUE(preview.Paginating());
    EXPECT_TRUE(preview.Copying()) << "the styles change on another thread";
    EXPECT_EQ(preview.Document(), nullptr);
    EXPECT_EQ(reported.last(), 0);
    ASSERT_TRUE(waitForPages());
    const TPagesLaidOutAtOnce larger = LaidOutAtOnce(*preview.Document(), preview.Printer());
    EXPECT_GT(larger.pages, atOnce.pages);
    EXPECT_EQ(reported.last(), larger.pages);
    EXPECT_TRUE(BlockRects(*preview.Document()) == larger.blocks);

    // Another size while one is applied: the last one chosen wins.
    preview.SetSizeOffset(5);
    preview.SetSizeOffset(1);
    ASSERT_TRUE(waitForPages());
    EXPECT_EQ(preview.SizeOffset(), 1);
    EXPECT_EQ(preview.Document()->styles().textStyle(bodyNo).look.fontPointSize(), 12);
    EXPECT_EQ(preview.HeaderFooterFont().pointSizeF(), 11);
    EXPECT_EQ(reported.last(), LaidOutAtOnce(*preview.Document(), preview.Printer()).pages);

    preview.SetSizeOffset(0);
    ASSERT_TRUE(preview.Paginating());
    const qsizetype before = reported.size();
    preview.CancelPagination();
    EXPECT_EQ(preview.Document(), nullptr);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(reported.size(), before) << "a cancelled layout reports nothing";
}

// A short document is laid out at once, as it always was, and the page
// view's paint of its pages finds it laid out: the same pages after a
// print to another device as before it.
TEST_F(QtPrintPreview, AShortDocumentIsLaidOutAtOnce)
{
    QTextBrowser source;
    FillPlain(source, LongParagraphs().mid(0, 300), false);
    TPdfPreview preview(pdf);
    preview.SetIni(ini.get());
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, false));
    EXPECT_FALSE(preview.Paginating());
    const TPagesLaidOutAtOnce atOnce = LaidOutAtOnce(*preview.Document(), preview.Printer());
    EXPECT_EQ(preview.PageCount(), atOnce.pages);
    EXPECT_TRUE(BlockRects(*preview.Document()) == atOnce.blocks);
    preview.SetSizeOffset(2);
    EXPECT_FALSE(preview.Paginating());
    const TPagesLaidOutAtOnce larger = LaidOutAtOnce(*preview.Document(), preview.Printer());
    EXPECT_EQ(preview.PageCount(), larger.pages);
    EXPECT_TRUE(BlockRects(*preview.Document()) == larger.blocks);
    preview.ShowModal(nullptr);
    EXPECT_EQ(PdfPages(Pdf()), larger.pages);
    EXPECT_EQ(preview.Paginate(preview.Printer()), larger.pages);
    EXPECT_TRUE(BlockRects(*preview.Document()) == larger.blocks);
}

// Regression: copying a topic of 2 million characters into the preview's
// document held the window for half a second before the preview showed. A
// long source is copied on another thread now, from a fragment taken of it
// at the load: the window's thread goes on meanwhile (here: changes the
// source, which the copy never sees), and the copy arrives whole, its
// tables white and its pictures its own.
TEST_F(QtPrintPreview, ALongSourceIsCopiedAsideAsItWasAtTheLoad)
{
    QTextBrowser source;
    auto* doc = new TRichDoc(nullptr, &source);
    doc->appendText(doc->root(), u"The first line"_s, 0);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    doc->appendPicture(doc->root(), picture, -1, TRichStart::NewParagraph, u"pic"_s);
    QTextTableFormat tf;
    tf.setBackground(Qt::yellow);
    QTextTable* table = doc->appendTable(doc->root(), 1, 2, tf);
    doc->appendText(TRichPart(table, 0, 1), u"In the table"_s, 0, 0, TRichStart::NewParagraph);
    doc->appendText(doc->root(), LongParagraphs().join(u'\n'), 0, 0, TRichStart::NewParagraph);
    source.setDocument(doc);
    QString name;
    for (QTextBlock b = doc->begin(); b.isValid() && name.isEmpty(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                name = it.fragment().charFormat().toImageFormat().name();
    ASSERT_FALSE(name.isEmpty());
    const QString text = doc->toPlainText();
    ASSERT_GT(doc->characterCount(), TQtPrintPreview::kPacedFrom);

    TPdfPreview preview(pdf);
    preview.SetIni(ini.get());
    QList<int> reported;
    QObject::connect(&preview, &TQtPrintPreview::PagesChanged, [&](int pages) { reported << pages; });
    ASSERT_TRUE(preview.DoPrintPreview(&source, false, true));
    EXPECT_TRUE(preview.Paginating());
    EXPECT_EQ(preview.Document(), nullptr) << "no copy yet";
    EXPECT_EQ(reported, QList<int>{0});
    // The reader goes on writing: the copy is the source as it was.
    QTextCursor(doc).insertText(u"Written meanwhile"_s);
    ASSERT_TRUE(EventsWhile([&] { return preview.Paginating(); }));
    EXPECT_FALSE(preview.Copying());
    ASSERT_NE(preview.Document(), nullptr);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_GT(reported.last(), 10);
    EXPECT_EQ(preview.PageCount(), reported.last());
    const QString copied = preview.Document()->toPlainText();
    EXPECT_FALSE(copied.contains(u"Written meanwhile"_s));
    EXPECT_EQ(copied, text);
    const QList<QTextTable*> tables = Tables(const_cast<TRichDoc*>(preview.Document())->rootFrame());
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]->format().background().color(), QColor(Qt::white));
    const QVariant image = preview.Document()->resource(QTextDocument::ImageResource, QUrl(name));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_EQ(image.value<QImage>().size(), picture.size());
    EXPECT_EQ(preview.Document()->thread(), preview.thread());
    preview.ShowModal(nullptr);
    EXPECT_EQ(PdfPages(Pdf()), reported.last());
}

// A copy still being made when the preview is cancelled, loaded anew or
// ended is dropped: nothing is reported for it, the newer load's document
// stays, and the end of the engine waits for the thread, whose source may
// be gone already.
TEST_F(QtPrintPreview, ACopyUnderWayIsDroppedByACancelANewerLoadOrTheEnd)
{
    auto sheet = std::make_shared<TRichStyleSheet>();
    auto source = std::make_unique<QTextBrowser>();
    auto* doc = new TRichDoc(sheet, source.get());
    doc->appendText(doc->root(), LongParagraphs().join(u'\n'), 0);
    source->setDocument(doc);
    QTextBrowser shortSource;
    FillPlain(shortSource, {u"A short one."_s}, false);
    const auto waitForCopies = [](const TQtPrintPreview& preview) {
        return EventsWhile([&] { return preview.Copying(); });
    };
    {
        SCOPED_TRACE("cancel");
        TPdfPreview preview(pdf);
        QList<int> reported;
        QObject::connect(&preview, &TQtPrintPreview::PagesChanged, [&](int pages) { reported << pages; });
        ASSERT_TRUE(preview.DoPrintPreview(source.get(), false, false));
        ASSERT_TRUE(preview.Copying());
        preview.CancelPagination();
        EXPECT_FALSE(preview.Paginating());
        ASSERT_TRUE(waitForCopies(preview));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(reported, QList<int>{0});
        EXPECT_EQ(preview.Document(), nullptr);
        EXPECT_FALSE(preview.Paginating());
    }
    {
        SCOPED_TRACE("newer load");
        TPdfPreview preview(pdf);
        QList<int> reported;
        QObject::connect(&preview, &TQtPrintPreview::PagesChanged, [&](int pages) { reported << pages; });
        ASSERT_TRUE(preview.DoPrintPreview(source.get(), false, false));
        ASSERT_TRUE(preview.DoPrintPreview(&shortSource, false, false));
        ASSERT_TRUE(waitForCopies(preview));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(reported, (QList<int>{0, 1}));
        ASSERT_NE(preview.Document(), nullptr);
        EXPECT_EQ(preview.Document()->toPlainText(), u"A short one."_s);
        EXPECT_FALSE(preview.Paginating());
    }
    {
        SCOPED_TRACE("the end, the source gone first");
        auto preview = std::make_unique<TPdfPreview>(pdf);
        ASSERT_TRUE(preview->DoPrintPreview(source.get(), false, false));
        ASSERT_TRUE(preview->Copying());
        source.reset();
        preview.reset();
    }
}
