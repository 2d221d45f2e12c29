#include "uFrmPrintPreview.h"

#include "qvMemIniFile.h"
#include "qvPrintPageView.h"
#include "qvQtPrintPreview.h"
#include "qvRichDoc.h"
#include "qvToolsFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class PrintPreviewWindowTest : public qvtest::ToolsTest {
protected:
    // Paragraphs, each on a page of its own; the first word selected when
    // asked.
    void Fill(const QStringList& paragraphs, bool select = false)
    {
        source.clear();
        QTextCursor cur(source.document());
        for (int i = 0; i < paragraphs.size(); ++i) {
            if (i > 0) {
                QTextBlockFormat f;
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cur.insertBlock(f);
            }
            cur.insertText(paragraphs[i]);
        }
        QTextCursor sel(source.document());
        if (select)
            sel.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        source.setTextCursor(sel);
    }

    QTextBrowser source;
};

}  // namespace

// "Print selection" is offered, and chosen, exactly when the source has a
// selection; while it is chosen "Bible header/footer" is off limits.
// Clearing it prints the whole document.
TEST_F(PrintPreviewWindowTest, SelectionBoxRules)
{
    TfrmPrintPreview w(iniFile.get());
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        Fill({u"First words"_s, u"Second"_s}, selected);
        ASSERT_TRUE(w.DoPrintPreview(&source, false, false));
        EXPECT_EQ(w.chkSelection->isEnabled(), selected);
        EXPECT_EQ(w.chkSelection->isChecked(), selected);
        EXPECT_EQ(w.chkBHeaderFooter->isEnabled(), !selected);
        EXPECT_EQ(w.Engine()->Document()->toPlainText(), selected ? u"First"_s : u"First words\nSecond"_s);
    }
    Fill({u"First words"_s, u"Second"_s}, true);
    ASSERT_TRUE(w.DoPrintPreview(&source, false, false));
    w.chkSelection->click();  // cleared: the whole document
    EXPECT_TRUE(w.chkBHeaderFooter->isEnabled());
    EXPECT_FALSE(w.Engine()->SelectionOnly());
    EXPECT_EQ(w.Engine()->Document()->toPlainText(), u"First words\nSecond"_s);
    w.chkSelection->click();  // chosen again
    EXPECT_FALSE(w.chkBHeaderFooter->isEnabled());
    EXPECT_EQ(w.Engine()->Document()->toPlainText(), u"First"_s);
    // The box is the Bible view's only.
    w.SetShowHeaderFooter(false);
    EXPECT_TRUE(w.chkBHeaderFooter->isHidden());
    w.SetShowHeaderFooter(true);
    EXPECT_FALSE(w.chkBHeaderFooter->isHidden());
}

// One entry per page in the page list; the first page shows first, and
// the moves keep the list and the page view together.
TEST_F(PrintPreviewWindowTest, PageListFollowsThePages)
{
    TfrmPrintPreview w(iniFile.get());
    Fill({u"One"_s, u"Two"_s, u"Three"_s});
    ASSERT_TRUE(w.DoPrintPreview(&source, false, false));
    ASSERT_EQ(w.cmbPages->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.cmbPages->itemText(i), u"Page %1"_s.arg(i + 1));
    EXPECT_EQ(w.RVpp->pageCount(), 3);
    const struct {
        QAction* action;
        int page;
    } moves[] = {{w.cmdLast, 3}, {w.cmdNext, 3}, {w.cmdPrev, 2}, {w.cmdFirst, 1}, {w.cmdPrev, 1}, {w.cmdNext, 2}};
    EXPECT_EQ(w.cmbPages->currentIndex(), 0);
    for (const auto& m : moves) {
        SCOPED_TRACE(m.action->objectName().toStdString());
        m.action->trigger();
        EXPECT_EQ(w.RVpp->currentPage(), m.page);
        EXPECT_EQ(w.cmbPages->currentIndex(), m.page - 1);
    }
    // Laid out again (a larger font): the first page again.
    w.cmdLast->trigger();
    w.trackBar->setValue(4);
    EXPECT_EQ(w.RVpp->currentPage(), 1);
    EXPECT_EQ(w.cmbPages->currentIndex(), 0);
    // A shorter document refills the list.
    Fill({u"Only"_s});
    ASSERT_TRUE(w.DoPrintPreview(&source, false, false));
    EXPECT_EQ(w.cmbPages->count(), 1);
    EXPECT_EQ(w.RVpp->pageCount(), 1);
}

// Closing writes the slider, the zoom kind and the Bible's sections to
// "print"; the next window and the next showing take them back.
TEST_F(PrintPreviewWindowTest, CloseKeysWrittenAndRestored)
{
    const QString sec = u"print"_s;
    Fill({u"One"_s, u"Two"_s});
    {
        TfrmPrintPreview w(iniFile.get());
        ASSERT_TRUE(w.DoPrintPreview(&source, false, false));
        EXPECT_EQ(w.trackBar->minimum(), -5);
        EXPECT_EQ(w.trackBar->maximum(), 20);
        EXPECT_EQ(w.trackBar->pageStep(), 4);
        w.trackBar->setValue(3);
        EXPECT_EQ(w.Engine()->SizeOffset(), 3);
        w.cmdZoomWholePage->trigger();
        w.chkBHeaderFooter->click();
        w.reject();
    }
    EXPECT_EQ(iniFile->ReadInteger(sec, u"zoom"_s, -99), 3);
    EXPECT_EQ(iniFile->ReadInteger(sec, u"view"_s, -99), 2);
    EXPECT_FALSE(iniFile->ReadBool(sec, u"bible.header.footer"_s, true));

    TfrmPrintPreview w(iniFile.get());
    EXPECT_FALSE(w.chkBHeaderFooter->isChecked());
    EXPECT_FALSE(w.Engine()->BibleHeaderFooter());
    ASSERT_TRUE(w.DoPrintPreview(&source, false, false));
    EXPECT_EQ(w.trackBar->value(), 3);
    EXPECT_EQ(w.Engine()->SizeOffset(), 3);
    bool wholePage = false;
    QTimer::singleShot(0, &w, [&] {
        wholePage = w.cmdZoomWholePage->isChecked() && w.RVpp->zoomMode() == TPrintPageView::FitInView;
        w.cmdZoom100->trigger();
        w.cmdClose->trigger();
    });
    w.ShowModal(nullptr);
    EXPECT_TRUE(wholePage);
    EXPECT_EQ(iniFile->ReadInteger(sec, u"view"_s, -99), 0);
}
