/*
 * Drives the repository list dialog and its details dialog through their real widgets and checks
 * buttons, list contents and message texts. Repositories go in with SetRepositories, are changed
 * by clicks or direct calls to the handlers, and come back out through GetRepositories. The
 * details dialog is modal and blocks the caller, so a script has to be armed before the click that
 * opens it. Questions are answered by a scoped message box hook in the same way. Storage is tested
 * by writing the list to an ini object and loading it again.
 */
#include "uFrmDownloadModulesRepositories.h"
#include "uFrmNewDownloadRepository.h"

#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvEnglishScratchTest.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class RepositoryDialogs : public qvtest::EnglishScratchTest<RepositoryDialogs> {};

// An official entry also gets Main and Version 3. An own one keeps Main false and Version 0, the
// same values the round trip test expects of entries loaded from the ini.
TDLRepository DlrRepo(const QString& descr, const QString& url, bool official = false)
{
    TDLRepository r;
    r.Descr = descr;
    r.URL = url;
    r.Official = official;
    r.Main = official;
    r.Version = official ? 3 : 0;
    return r;
}

// Keeps the list order, so one comparison checks both which repositories are left and where they
// stand.
QStringList DlrDescrs(const TDLRepositories& list)
{
    QStringList out;
    for (const TDLRepository& r : list)
        out += r.Descr;
    return out;
}

// Runs the next modal details dialog: fills the fields and presses OK, or
// notes that one was opened at all.
struct TDlrDetailsScript {
    QString descr;
    QString url;
    int opened = 0;
    QString shownDescr{}, shownUrl{};
    // Call this before the action that opens the dialog. The zero timer fires in the dialog's own
    // event loop, while the opening call is still blocked. The lambda holds this, so the script
    // must live until the timer has run.
    void Arm()
    {
        QTimer::singleShot(0, qApp, [this] {
            auto* dlg = qobject_cast<TfrmNewDownloadRepository*>(QApplication::activeModalWidget());
            // With no details dialog open, opened stays 0, which is how tests see that nothing was
            // shown.
            if (!dlg)
                return;
            ++opened;
            // Read before the fields are overwritten, so a test can check what the dialog was
            // opened with.
            shownDescr = dlg->txtDescr->text();
            shownUrl = dlg->txtUrl->text();
            dlg->txtDescr->setText(descr);
            dlg->txtUrl->setText(url);
            // A click on a disabled button does nothing, so the script needs a description and a
            // URL that are not blank. Otherwise the dialog would stay open and the test would hang
            // in it.
            dlg->cmdOK->click();
        });
    }
};

}  // namespace

TEST_F(RepositoryDialogs, DetailsOkNeedsBothFieldsAndGivesThemTrimmed)
{
    TfrmNewDownloadRepository dlg;
    EXPECT_EQ(dlg.windowTitle(), u"Repository details"_s);
    EXPECT_FALSE(dlg.cmdOK->isEnabled());
    // Blank means more than spaces: tabs, line ends, control characters and Unicode spaces such as
    // U+00A0 and U+3000 count too, both for enabling OK and for trimming.
    const struct {
        QString descr, url;
        bool ok;
    } cases[] = {
        {u""_s, u"http://a/"_s, false},
        {u"Mine"_s, u""_s, false},
        {u" \t "_s, u"http://a/"_s, false},
        {u"Mine"_s, u"\r\n"_s, false},
        {u"\u00A0\u3000"_s, u"http://a/"_s, false},
        {u"Mine"_s, u"\x7F\u0085\u200A"_s, false},
        {u" Mine\t"_s, u"  http://a/ \n"_s, true},
        {u"\u00A0Mine\x7F"_s, u"\u0085http://a/\u2028"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descr.toStdString() + "|" + c.url.toStdString());
        dlg.txtDescr->setText(c.descr);
        dlg.txtUrl->setText(c.url);
        EXPECT_EQ(dlg.cmdOK->isEnabled(), c.ok);
    }
    const TDLRepository r = dlg.GetRepository();
    EXPECT_EQ(r.Descr, u"Mine"_s);
    EXPECT_EQ(r.URL, u"http://a/"_s);
    EXPECT_FALSE(r.Official);
    EXPECT_FALSE(r.Main);
    EXPECT_EQ(r.Version, 0);
}

// Official repositories are listed but cannot be edited or deleted; the
// reader's own can.
TEST_F(RepositoryDialogs, EditAndDeleteOnlyForOwnRepositories)
{
    TfrmDownloadModulesRepositories dlg;
    EXPECT_EQ(dlg.windowTitle(), u"Module Repositories"_s);
    dlg.SetRepositories({DlrRepo(u"Official"_s, u"http://o/"_s, true), DlrRepo(u"Mine"_s, u"http://m/"_s)});
    // Filling the list selects nothing, so both buttons start disabled.
    EXPECT_FALSE(dlg.cmdEdit->isEnabled());
    EXPECT_FALSE(dlg.cmdDelete->isEnabled());
    dlg.lst->setCurrentRow(0);
    EXPECT_FALSE(dlg.cmdEdit->isEnabled());
    EXPECT_FALSE(dlg.cmdDelete->isEnabled());
    dlg.lst->setCurrentRow(1);
    EXPECT_TRUE(dlg.cmdEdit->isEnabled());
    EXPECT_TRUE(dlg.cmdDelete->isEnabled());
    // Ctrl+Space takes the selection away; the current row stays.
    QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, u" "_s);
    // sendEvent delivers the key at once, so the result can be checked without running the event
    // loop.
    QCoreApplication::sendEvent(dlg.lst, &ctrlSpace);
    ASSERT_EQ(dlg.lst->currentRow(), 1);
    ASSERT_FALSE(dlg.lst->item(1)->isSelected());
    EXPECT_FALSE(dlg.cmdEdit->isEnabled());
    EXPECT_FALSE(dlg.cmdDelete->isEnabled());
    // Row 1 is already the current one, so this changes just the selection. The buttons have to
    // follow the selection and not the current row.
    dlg.lst->setCurrentRow(1);
    EXPECT_TRUE(dlg.cmdEdit->isEnabled());
    EXPECT_EQ(dlg.lst->visualItemRect(dlg.lst->item(0)).height(),
              dlg.lst->fontMetrics().boundingRect(u"Wq"_s).height() + 5);

    // Editing an official one through the routine changes nothing either.
    TDlrDetailsScript script{u"Changed"_s, u"http://c/"_s};
    dlg.lst->setCurrentRow(0);
    script.Arm();
    // Called directly because Edit is disabled for this row and a click on it would do nothing.
    // The handler itself must refuse.
    dlg.cmdEditClick();
    EXPECT_EQ(script.opened, 0);
    EXPECT_EQ(DlrDescrs(dlg.GetRepositories()), (QStringList{u"Official"_s, u"Mine"_s}));
}

TEST_F(RepositoryDialogs, NewEditAndDeleteChangeTheList)
{
    TfrmDownloadModulesRepositories dlg;
    dlg.SetRepositories({DlrRepo(u"Official"_s, u"http://o/"_s, true)});

    TDlrDetailsScript added{u" Added "_s, u" http://a/ "_s};
    added.Arm();
    // The click returns after the armed script has filled the details dialog and pressed OK.
    dlg.cmdNew->click();
    ASSERT_EQ(added.opened, 1);
    ASSERT_EQ(dlg.lst->count(), 2);
    // The new entry becomes the current row, which the Edit click below relies on.
    EXPECT_EQ(dlg.lst->currentRow(), 1);
    EXPECT_TRUE(dlg.cmdEdit->isEnabled());

    TDlrDetailsScript edited{u"Edited"_s, u"http://e/"_s};
    edited.Arm();
    dlg.cmdEdit->click();
    // The spaces typed around both values are already gone when the entry is opened again.
    EXPECT_EQ(edited.shownDescr, u"Added"_s);
    EXPECT_EQ(edited.shownUrl, u"http://a/"_s);
    TDLRepositories list = dlg.GetRepositories();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(dlg.lst->item(1)->text(), u"Edited"_s);
    EXPECT_EQ(list[1].URL, u"http://e/"_s);
    EXPECT_FALSE(list[1].Official);
    EXPECT_TRUE(list[0].Official);

    // No keeps it, Yes removes it; the question names the repository.
    QStringList asked;
    // Captured by reference, so changing it between the two clicks changes what the hook answers.
    int answer = IDNO;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned type) {
        asked += text;
        // The low four bits of the type hold the button set and the next four the icon, hence the
        // two masks.
        EXPECT_EQ(type & 0xF0, unsigned(MB_ICONQUESTION));
        EXPECT_EQ(type & 0x0F, unsigned(MB_YESNO));
        return answer;
    });
    dlg.cmdDelete->click();
    EXPECT_EQ(dlg.lst->count(), 2);
    answer = IDYES;
    dlg.cmdDelete->click();
    EXPECT_EQ(asked, (QStringList{u"Are you sure you want to delete the repository Edited"_s,
                                  u"Are you sure you want to delete the repository Edited"_s}));
    EXPECT_EQ(DlrDescrs(dlg.GetRepositories()), QStringList{u"Official"_s});
    // What is left is the official entry, so Delete is disabled again.
    EXPECT_FALSE(dlg.cmdDelete->isEnabled());
}

// The question names the repository as the reader wrote it, whatever
// the box would make of tags or entities.
TEST_F(RepositoryDialogs, DeleteQuestionShowsTheDescriptionAsWritten)
{
    for (const QString& descr : {u"<b>Mine</b>"_s, u"a &lt; b"_s, u"Mine & co"_s}) {
        SCOPED_TRACE(descr.toStdString());
        TfrmDownloadModulesRepositories dlg;
        dlg.SetRepositories({DlrRepo(descr, u"http://m/"_s)});
        dlg.lst->setCurrentRow(0);
        QString asked;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            asked = text;
            return IDNO;
        });
        dlg.cmdDelete->click();
        QTextDocument shown;
        // Picks the format by Qt's own guess, as a box with automatic text format does, and then
        // compares what the reader would see. Tags passed on unescaped would vanish here, and
        // escapes in a text taken as plain would show up.
        if (Qt::mightBeRichText(asked))
            shown.setHtml(asked);
        else
            shown.setPlainText(asked);
        EXPECT_EQ(shown.toPlainText(), u"Are you sure you want to delete the repository "_s + descr);
    }
}

// The first item never opens the details dialog on a double click; any
// other of the reader's own does.
TEST_F(RepositoryDialogs, DoubleClickOnTheFirstItemOpensNothing)
{
    TfrmDownloadModulesRepositories dlg;
    // Both entries are the reader's own, so the first is refused for its position and not for
    // being official.
    dlg.SetRepositories({DlrRepo(u"First"_s, u"http://f/"_s), DlrRepo(u"Second"_s, u"http://s/"_s)});
    TDlrDetailsScript first{u"X"_s, u"http://x/"_s};
    dlg.lst->setCurrentRow(0);
    first.Arm();
    dlg.lstDblClick(0);
    // Runs the pending timer while first still exists; had a dialog been opened later, it would be
    // noticed here.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.opened, 0);
    EXPECT_EQ(dlg.lst->item(0)->text(), u"First"_s);

    TDlrDetailsScript second{u"Y"_s, u"http://y/"_s};
    dlg.lst->setCurrentRow(1);
    second.Arm();
    dlg.lstDblClick(1);
    EXPECT_EQ(second.opened, 1);
    EXPECT_EQ(dlg.lst->item(1)->text(), u"Y"_s);
}

// Stored without gaps and without the official ones; loading stops at the
// first gap and after 99.
TEST_F(RepositoryDialogs, StoredRepositoriesRoundTripWithoutGaps)
{
    const QString path = root->filePath(u"repos.ini"_s);
    TMemIniFile ini(path);
    // An entry left over from a longer list. Saving must remove it, as the section listing below
    // shows.
    ini.WriteString(u"DownloadRepositories"_s, u"r.7.url"_s, u"http://stale/"_s);
    TfrmDownloadModulesRepositories dlg;
    dlg.SetRepositories({DlrRepo(u"Official"_s, u"http://o/"_s, true), DlrRepo(u"One"_s, u"http://1/"_s),
                         DlrRepo(u"Two"_s, u"http://2/"_s), DlrRepo(u"Three"_s, u"http://3/"_s)});
    TScopedMessageBoxHook yes([](const QString&, const QString&, unsigned) { return IDYES; });
    // Row 0 is the official entry, so row 2 is Two. Deleting it leaves One and Three, which must
    // be stored as numbers 1 and 2.
    dlg.lst->setCurrentRow(2);
    dlg.cmdDeleteClick();
    TfrmDownloadModulesRepositories::SaveToIni(ini, dlg.GetRepositories());
    EXPECT_EQ(ini.ReadSection(u"DownloadRepositories"_s),
              (QStringList{u"r.1.descr"_s, u"r.1.url"_s, u"r.2.descr"_s, u"r.2.url"_s}));
    EXPECT_EQ(ini.ReadString(u"DownloadRepositories"_s, u"r.2.url"_s, {}), u"http://3/"_s);
    const TDLRepositories back = TfrmDownloadModulesRepositories::LoadFromIni(ini);
    EXPECT_EQ(DlrDescrs(back), (QStringList{u"One"_s, u"Three"_s}));
    for (const TDLRepository& r : back)
        EXPECT_TRUE(!r.Official && !r.Main && r.Version == 0);

    ini.EraseSection(u"DownloadRepositories"_s);
    // Number 2 is missing, so loading gives R1 and does not reach R3.
    for (int n : {1, 3}) {
        ini.WriteString(u"DownloadRepositories"_s, u"r.%1.url"_s.arg(n), u"http://%1/"_s.arg(n));
        ini.WriteString(u"DownloadRepositories"_s, u"r.%1.descr"_s.arg(n), u"R%1"_s.arg(n));
    }
    EXPECT_EQ(DlrDescrs(TfrmDownloadModulesRepositories::LoadFromIni(ini)), QStringList{u"R1"_s});

    // Fills 1 to 100 without a gap, so it is the limit that ends the loading, with R99 as the last
    // entry.
    for (int n = 1; n <= 100; ++n) {
        ini.WriteString(u"DownloadRepositories"_s, u"r.%1.url"_s.arg(n), u"http://%1/"_s.arg(n));
        ini.WriteString(u"DownloadRepositories"_s, u"r.%1.descr"_s.arg(n), u"R%1"_s.arg(n));
    }
    const TDLRepositories many = TfrmDownloadModulesRepositories::LoadFromIni(ini);
    ASSERT_EQ(many.size(), 99);
    EXPECT_EQ(many.last().Descr, u"R99"_s);
}

// Saves pictures of both dialogs, narrow and wide, into QV_SCREENSHOT_DIR
// when it is set.
TEST_F(RepositoryDialogs, Screenshot)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    TfrmDownloadModulesRepositories list;
    list.SetRepositories({DlrRepo(u"Official repository"_s, u"http://o/"_s, true),
                          DlrRepo(u"My own repository with a rather long description"_s, u"http://m/"_s)});
    list.lst->setCurrentRow(1);
    TfrmNewDownloadRepository details;
    details.SetReporisoty(DlrRepo(u"My own repository"_s, u"https://example.org/modules/"_s));
    for (const auto& [name, width] : {std::pair{u"narrow"_s, 300}, std::pair{u"wide"_s, 640}}) {
        for (QDialog* d : {static_cast<QDialog*>(&list), static_cast<QDialog*>(&details)}) {
            d->show();
            // A dialog that needs more than the wanted width gets its minimum, so the narrow
            // picture may be wider than 300.
            d->resize(std::max(width, d->minimumSizeHint().width()), d->sizeHint().height());
            QCoreApplication::processEvents();
            EXPECT_TRUE(d->grab().save(QDir(dir).filePath(d->objectName() + u'_' + name + u".png"_s)));
            d->hide();
        }
    }
}
