/*
 * Checks the page settings and the window that edits them. TPrintPageSettings carries the values
 * between the "print" section and a QPrinter; the window's Init fills its fields from both, OK
 * only checks the margins and sets the result, and Apply then writes the settings and changes the
 * printer. The caller has to keep that order, as the tests do. The printers are Qt's PDF output
 * and most settings live in a TMemIniFile, so no real printer is needed.
 */
#include "uFrmPageSetup.h"

#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPrintSettings.h"
#include "qvToolsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QtPrintSupport/QPrinter>

using namespace Qt::StringLiterals;

namespace {

const QString kPrintSection = u"print"_s;

// Qt's PDF output, on A4 portrait: a printer whose paper list is Qt's.
void UsePdfOnA4(QPrinter& printer)
{
    // The format comes first, because it decides which print engine the page calls below act on.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
}

// The Windows number of the printer's paper, the same numbering that paper.size stores: 9 is A4, 8
// is A3 and 1 is Letter.
int PaperCodeOf(const QPrinter& printer) { return printer.pageLayout().pageSize().windowsId(); }

}  // namespace

// There are 3 pages in every case, so "%P/%p/%p" on page 3 gives "3/3/3": a placeholder is
// replaced wherever it occurs, and case tells the page from the page count.
TEST(PrintSettings, HeaderAndFooterPlaceholders)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(15, 4));
    // The expected texts are made with the same default locale, so the test holds whatever the
    // system's date format is.
    const QString date = QLocale().toString(now.date(), QLocale::ShortFormat);
    const QString time = QLocale().toString(now.time(), QLocale::ShortFormat);
    const struct {
        QString text;
        int page;
        QString printed;
    } cases[] = {
        {u"Page %p of %P"_s, 2, u"Page 2 of 3"_s},
        {u"- %p -"_s, 1, u"- 1 -"_s},
        {u"%P/%p/%p"_s, 3, u"3/3/3"_s},
        {u"%d %t"_s, 1, date + u' ' + time},
        {u"%D %T"_s, 1, u"%D %T"_s},  // case kept: no placeholders
        {u"Psalms"_s, 1, u"Psalms"_s},
        {QString(), 1, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintHeaderFooterText(c.text, c.page, 3, now), c.printed) << c.text.toStdString();
}

TEST(PrintSettings, ReadWriteRoundTripAndDefaults)
{
    TMemIniFile ini{QString()};
    // An empty file and no file at all must give the same defaults, so callers may pass null.
    for (const TPrintPageSettings& fresh : {TPrintPageSettings::Read(&ini), TPrintPageSettings::Read(nullptr)}) {
        EXPECT_EQ(fresh.marginsMm, QMarginsF(20, 20, 20, 20));
        EXPECT_FALSE(fresh.mirror);
        EXPECT_TRUE(fresh.portrait);
        EXPECT_EQ(fresh.paperSize, 0);
        EXPECT_EQ(fresh.paperSource, 0);
        // Nothing printed above or below the text until the reader asks.
        EXPECT_EQ(fresh.header, QString());
        EXPECT_EQ(fresh.footer, QString());
        // Positions count from the left: 0 is left, 1 is the centre and 2 is right.
        EXPECT_EQ(fresh.headerPos, 1);
        EXPECT_EQ(fresh.footerPos, 1);
    }

    TPrintPageSettings s;
    // The order is left, top, right, bottom. Four different values reveal swapped keys, the
    // fractions reveal rounding, and the 0 must not be mistaken for a missing value.
    s.marginsMm = QMarginsF(12.5, 7.25, 30, 0);
    s.mirror = true;
    s.portrait = false;
    s.header = u"Genesis %d"_s;
    s.footer = u"Page %p of %P"_s;
    s.headerPos = 2;
    s.footerPos = 0;
    s.Write(&ini);
    // No paper chosen: no paper keys.
    EXPECT_FALSE(ini.ValueExists(kPrintSection, u"paper.size"_s));
    EXPECT_FALSE(ini.ValueExists(kPrintSection, u"paper.source"_s));
    // Written over the same file, so the paper keys asserted missing above can only come from this
    // second Write.
    s.paperSize = 8;
    s.paperSource = 7;
    s.Write(&ini);
    const TPrintPageSettings back = TPrintPageSettings::Read(&ini);
    EXPECT_EQ(back.marginsMm, s.marginsMm);
    EXPECT_EQ(back.mirror, s.mirror);
    EXPECT_EQ(back.portrait, s.portrait);
    EXPECT_EQ(back.paperSize, 8);
    EXPECT_EQ(back.paperSource, 7);
    EXPECT_EQ(back.header, s.header);
    EXPECT_EQ(back.footer, s.footer);
    EXPECT_EQ(back.headerPos, 2);
    EXPECT_EQ(back.footerPos, 0);
}

TEST(PrintSettings, OnlyAPaperThePrinterOffersIsApplied)
{
    const struct {
        int code;
        QPageSize::PageSizeId paper;
    } cases[] = {
        {1, QPageSize::Letter},
        {8, QPageSize::A3},
        {54, QPageSize::Letter}, // Letter transverse: the same paper
        {30000, QPageSize::A4}, // no paper of Qt's: the printer's own stays
        {0, QPageSize::A4},
        {-1, QPageSize::A4},    // the field left alone
    };
    for (const auto& c : cases) {
        // A new printer for each case, so that a paper left by the one before cannot pass for this
        // one's.
        QPrinter printer;
        UsePdfOnA4(printer);
        SetPrinterSourceAndSize(printer, c.code, 4);
        EXPECT_EQ(printer.pageLayout().pageSize().id(), c.paper) << c.code;
    }

    // The saved settings: paper, orientation and margins.
    QPrinter printer;
    UsePdfOnA4(printer);
    TPrintPageSettings s;
    // An unknown paper must not stop the rest: orientation and margins are still applied.
    s.paperSize = 30000;
    s.portrait = false;
    s.marginsMm = QMarginsF(10, 15, 25, 30);
    s.ApplyTo(printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // The margins belong to the page as turned; they are not rotated along with it.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), s.marginsMm);
    s.paperSize = 1;
    s.ApplyTo(printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
}

namespace {

class PageSetupTest : public qvtest::ToolsTest {
protected:
    void TearDown() override
    {
        // frmPageSetup hands out one shared window, so it is freed after each test, or the next
        // would find this one's values in it.
        FreePageSetup();
        ToolsTest::TearDown();
    }
    // GoogleTest makes a new fixture object for each test, so each begins with empty settings.
    TMemIniFile ini{QString()};
};

// A printer that lists no papers.
class TPageSetupWithoutPapers : public TfrmPageSetup {
protected:
    // Init gets its list of papers from this method, so overriding it is enough to imitate such a
    // printer.
    QList<QPageSize> PaperSizes(const QPrinter&) const override { return {}; }
};

QStringList PageSetupItems(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

}  // namespace

TEST_F(PageSetupTest, AFreshConfigurationProposesThePageNumberAtTheLeft)
{
    TfrmPageSetup* dlg = frmPageSetup(nullptr);
    EXPECT_EQ(frmPageSetup(nullptr), dlg);  // one window
    EXPECT_EQ(dlg->objectName(), u"frmPageSetup"_s);
    EXPECT_EQ(dlg->windowTitle(), u"Page setup"_s);
    QPrinter printer;
    UsePdfOnA4(printer);
    ASSERT_TRUE(dlg->Init(&printer, &ini));

    EXPECT_EQ(dlg->txtHeader->text(), QString());
    // Read gives an empty footer for the same empty settings. The page number is the window's
    // proposal and becomes a setting only once it is confirmed and applied.
    EXPECT_EQ(dlg->txtFooter->text(), u"- %p -"_s);
    EXPECT_TRUE(dlg->optHL->isChecked());
    // The window proposes the left, while the stored default, used without the window, is the
    // centre.
    EXPECT_TRUE(dlg->optFL->isChecked());
    EXPECT_TRUE(dlg->optPortrait->isChecked());
    EXPECT_FALSE(dlg->chkMirrorMargins->isChecked());
    for (QDoubleSpinBox* margin : {dlg->seTop, dlg->seBottom, dlg->seLeft, dlg->seRight})
        EXPECT_EQ(margin->value(), 20.0) << margin->objectName().toStdString();
    // No paper is saved, so the printer's own is chosen.
    EXPECT_EQ(dlg->cmbSize->currentData().toInt(), 9);  // A4
    EXPECT_GT(dlg->cmbSize->findData(1), -1);           // Letter among Qt's papers
    EXPECT_EQ(PageSetupItems(dlg->cmbSource), QStringList{u"Auto"_s});
    EXPECT_EQ(dlg->cmbSource->currentIndex(), 0);
    // The labels explain what their edits do.
    EXPECT_EQ(dlg->findChild<QLabel*>(u"lblFooter"_s)->toolTip(), dlg->txtFooter->toolTip());
    EXPECT_EQ(dlg->findChild<QLabel*>(u"lblTop"_s)->toolTip(), dlg->seTop->toolTip());

    // Confirmed once, every page carries its number at the left.
    dlg->cmdOK->click();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // OK has only closed the window; without this call nothing would reach the settings.
    dlg->Apply();
    const TPrintPageSettings s = TPrintPageSettings::Read(&ini);
    EXPECT_EQ(s.header, QString());
    EXPECT_EQ(s.footerPos, 0);
    EXPECT_EQ(PrintHeaderFooterText(s.footer, 1, 3, QDateTime::currentDateTime()), u"- 1 -"_s);
    // Confirming fixes the printer's paper in the settings, although the reader did not pick one.
    EXPECT_EQ(s.paperSize, 9);
    EXPECT_EQ(s.paperSource, TfrmPageSetup::kSourceAuto);
}

TEST_F(PageSetupTest, InitAndApplyRoundTrip)
{
    const struct {
        const char* key;
        const char* value;
    } saved[] = {
        {"header", "%d"},           {"footer", "Page %p of %P"}, {"header.pos", "2"},    {"footer.pos", "1"},
        {"margin.top", "12.5"},     {"margin.bottom", "7.25"},   {"margin.left", "30"},  {"margin.right", "0"},
        {"margin.mirror", "1"},     {"orientation", "0"},        {"paper.size", "8"},    {"paper.source", "7"},
    };
    // Written as plain strings rather than through Write, which pins down the names and formats of
    // the stored keys: renaming one on both sides would pass a round trip but fail here.
    for (const auto& k : saved)
        ini.WriteString(kPrintSection, QString::fromUtf8(k.key), QString::fromUtf8(k.value));
    const QStringList before = ini.GetStrings();
    const TPrintPageSettings want = TPrintPageSettings::Read(&ini);

    TfrmPageSetup dlg;
    QPrinter printer;
    UsePdfOnA4(printer);
    // The window is to show landscape, and orientation "0" in the settings says the same, so
    // printer and settings agree.
    printer.setPageOrientation(QPageLayout::Landscape);
    ASSERT_TRUE(dlg.Init(&printer, &ini));
    EXPECT_EQ(dlg.txtHeader->text(), u"%d"_s);
    EXPECT_EQ(dlg.txtFooter->text(), u"Page %p of %P"_s);
    EXPECT_TRUE(dlg.optHR->isChecked());
    EXPECT_TRUE(dlg.optFC->isChecked());
    EXPECT_EQ(dlg.seTop->value(), 12.5);
    EXPECT_EQ(dlg.seBottom->value(), 7.25);
    EXPECT_EQ(dlg.seLeft->value(), 30.0);
    EXPECT_EQ(dlg.seRight->value(), 0.0);
    EXPECT_TRUE(dlg.chkMirrorMargins->isChecked());
    EXPECT_TRUE(dlg.optLandscape->isChecked());
    EXPECT_EQ(dlg.cmbSize->currentData().toInt(), 8);  // A3, saved and offered

    // Cancelled, nothing is written.
    dlg.txtHeader->setText(u"changed"_s);
    dlg.cmdCancel->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ini.GetStrings(), before);
    // The saved paper is A3, so A4 shows that neither Init nor the cancel touched the printer.
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);

    // Confirmed unchanged, the same keys come back, and the printer follows.
    ASSERT_TRUE(dlg.Init(&printer, &ini));
    dlg.cmdOK->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    dlg.Apply();
    const TPrintPageSettings back = TPrintPageSettings::Read(&ini);
    EXPECT_EQ(back.header, want.header);
    EXPECT_EQ(back.footer, want.footer);
    EXPECT_EQ(back.headerPos, want.headerPos);
    EXPECT_EQ(back.footerPos, want.footerPos);
    EXPECT_EQ(back.marginsMm, want.marginsMm);
    EXPECT_EQ(back.mirror, want.mirror);
    EXPECT_EQ(back.portrait, want.portrait);
    EXPECT_EQ(back.paperSize, want.paperSize);
    EXPECT_EQ(back.paperSource, want.paperSource);
    // The printer came in with A4 and leaves with the saved A3.
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A3);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // Left 30, top 12.5, right 0, bottom 7.25: the printer gets the margins as entered, unswapped,
    // although mirroring is on.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(30, 12.5, 0, 7.25));
}

TEST_F(PageSetupTest, ASavedPaperThePrinterLacksKeepsThePrintersOwn)
{
    ini.WriteInteger(kPrintSection, u"paper.size"_s, 30000);
    ini.WriteInteger(kPrintSection, u"paper.source"_s, 4);
    TfrmPageSetup dlg;
    QPrinter printer;
    UsePdfOnA4(printer);
    ASSERT_TRUE(dlg.Init(&printer, &ini));
    // The saved number is not in the list, so the selection falls back to the printer's A4.
    EXPECT_EQ(dlg.cmbSize->currentData().toInt(), 9);
    EXPECT_EQ(dlg.cmbSource->currentData().toInt(), TfrmPageSetup::kSourceAuto);
    dlg.Apply();
    EXPECT_EQ(PaperCodeOf(printer), 9);
    // Applying replaces the saved 30000 with the paper that was shown, so the old choice is gone
    // from then on.
    EXPECT_EQ(ini.ReadInteger(kPrintSection, u"paper.size"_s, 0), 9);
}

TEST_F(PageSetupTest, APrinterWithoutPaperListLeavesTheListsEmpty)
{
    ini.WriteInteger(kPrintSection, u"paper.size"_s, 8);
    ini.WriteString(kPrintSection, u"footer"_s, u"%p"_s);
    TPageSetupWithoutPapers dlg;
    QPrinter printer;
    UsePdfOnA4(printer);
    // A missing list of papers is no failure; Init returns false only when there is no printer, as
    // at the end of this test.
    ASSERT_TRUE(dlg.Init(&printer, &ini));
    EXPECT_EQ(dlg.cmbSize->count(), 0);
    EXPECT_EQ(dlg.cmbSource->count(), 0);
    EXPECT_EQ(dlg.txtFooter->text(), u"%p"_s);  // the rest is filled
    // With nothing selected in the lists, Apply has no paper to write: it neither replaces a saved
    // size nor adds a source key.
    dlg.Apply();
    EXPECT_EQ(ini.ReadInteger(kPrintSection, u"paper.size"_s, 0), 8);  // kept, not overwritten
    EXPECT_FALSE(ini.ValueExists(kPrintSection, u"paper.source"_s));
    // The saved A3 stays in the settings but does not reach this printer, which keeps its A4.
    EXPECT_EQ(PaperCodeOf(printer), 9);

    // No printer at all: the lists emptied, the other values kept.
    dlg.txtFooter->setText(u"kept"_s);
    // The footer in the settings is "%p", so finding "kept" afterwards shows that Init gave up
    // before filling the fields.
    EXPECT_FALSE(dlg.Init(nullptr, &ini));
    EXPECT_EQ(dlg.cmbSize->count(), 0);
    EXPECT_EQ(dlg.txtFooter->text(), u"kept"_s);
}

// Regression: margins past the paper were taken (all four at 500 mm, or
// 200 mm at the left of A4), and the preview then laid the text out a
// letter a page without end while the memory grew. OK now refuses margins
// that leave less than the smallest print area on the paper as oriented,
// says why, and the window stays; margins that leave room are taken.
TEST_F(PageSetupTest, MarginsThatLeaveNoRoomAreRefusedWithTheReason)
{
    // The last two cases have equal margins and differ only in orientation, so they show that the
    // paper is measured as turned: 297 - 200 leaves 97 mm, but 210 - 200 only 10.
    const struct {
        QMarginsF mm;  // left, top, right, bottom
        bool landscape;
        bool taken;
    } cases[] = {
        {{500, 500, 500, 500}, false, false},
        {{200, 20, 20, 20}, false, false},  // 10 mm across A4
        {{20, 20, 20, 20}, false, true},
        {{92, 20, 92, 20}, false, true},     // 26 mm across
        {{20, 100, 20, 100}, false, true},   // 97 mm down A4 upright
        {{20, 100, 20, 100}, true, false},   // 10 mm down A4 on its side
    };
    TfrmPageSetup dlg;
    QPrinter printer;
    UsePdfOnA4(printer);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mm.left() << " " << c.mm.top() << " " << c.mm.right() << " "
                                        << c.mm.bottom() << (c.landscape ? " landscape" : ""));
        // The one window serves every case. Nothing is applied, so the settings stay empty and
        // Init brings back the same starting values each time.
        ASSERT_TRUE(dlg.Init(&printer, &ini));
        // The field must accept 500, as a spin box cuts a larger value down to its maximum and the
        // first case would then test other margins.
        dlg.seLeft->setValue(c.mm.left());
        dlg.seTop->setValue(c.mm.top());
        dlg.seRight->setValue(c.mm.right());
        dlg.seBottom->setValue(c.mm.bottom());
        (c.landscape ? dlg.optLandscape : dlg.optPortrait)->setChecked(true);
        // A refused OK leaves the result as it was, so an acceptance from an earlier case would
        // otherwise be taken for this one's.
        dlg.setResult(QDialog::Rejected);
        QStringList said;
        {
            // The hook catches the message and answers it, so the click does not wait for a
            // reader; its scope ends right after the click.
            TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
                said << text;
                return IDOK;
            });
            dlg.cmdOK->click();
        }
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.taken);
        if (c.taken) {
            // Margins that are taken must pass in silence, without even a warning.
            EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        } else {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].contains(u"no room to print"_s)) << said[0].toStdString();
            // The reason names the paper as turned, width first, so landscape A4 reads 297 x 210.
            EXPECT_TRUE(said[0].contains(c.landscape ? u"(297 x 210 mm)"_s : u"(210 x 297 mm)"_s))
                << said[0].toStdString();
        }
    }
}
