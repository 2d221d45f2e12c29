/*
 * Checks the window in which the reader organizes cross-reference sets: its list and buttons,
 * creating, deleting, clearing, renaming and copying, and the windows it opens. A test gets the
 * window from Shown, selects a row with SelectRow and calls the click handlers directly. Messages
 * are collected in shown and answered from answers, while a TScopedEditDialogRunner plays the part
 * of the reader in nested dialogs. Results are read from g_UserDataManager, from the sets
 * themselves, and from RefreshViews, the flag which says that the Bible views must render again.
 */
#include "uFrmOrganizeXRefs.h"

#include "qvXrefSetsFixture.h"
#include "uFrmManageXrefsFiles.h"
#include "uFrmNewXRefSet.h"
#include "uFrmViewXRefs.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

const QString kOxrSection = u"BibleView1"_s;

class OrganizeXRefs : public qvtest::XrefSetsTest {
protected:
    // Sets the section before FormShow, so that the fill and the later handlers work under
    // kOxrSection. Calling it also makes the default set if there is none, which several tests
    // rely on to have set 0.
    TfrmOrganizeXRefs* Shown()
    {
        TfrmOrganizeXRefs* w = TfrmOrganizeXRefs::CreateIfNeeded();
        w->BVIniSection = kOxrSection;
        w->FormShow();
        return w;
    }
    // Takes the first exact match, or -1 if there is none; passed to SelectRow, -1 means that
    // nothing is selected.
    int RowOf(TfrmOrganizeXRefs* w, const QString& text) const
    {
        for (int r = 0; r < w->lst->count(); ++r)
            if (w->lst->item(r)->text() == text)
                return r;
        return -1;
    }
    // The headings are items of the list too, so they appear here and count in the row numbers.
    static QStringList Rows(const TfrmOrganizeXRefs* w)
    {
        QStringList rows;
        for (int r = 0; r < w->lst->count(); ++r)
            rows += w->lst->item(r)->text();
        return rows;
    }
    // The ids of the sets shown in the Bible view, joined by "|"; empty if the key was never
    // written.
    QString Overlay() const { return iniFile->ReadString(kOxrSection, u"dbv.xrefs.overlay.userlist"_s, QString()); }
    // The range runs from Genesis 1:1 to Revelation 22:21, so a set's references in all 66 books
    // are returned.
    static TBCVRs Pairs(TBXrefs* set) { return set->GetXRefs(TBCVR{_BCV(1, 1, 1), _BCV(66, 22, 21)}, false); }
};

}  // namespace

// The default set is made when the reader has none; the Bibles' header
// comes with any Bible, their rows only for Bibles with sets.
TEST_F(OrganizeXRefs, ListsTheReadersSetsThenTheBiblesWithSets)
{
    TfrmOrganizeXRefs* w = Shown();
    EXPECT_EQ(Rows(w), (QStringList{u"User sets"_s, u"My cross-references"_s}));
    // FIdx1 and FIdx2 are the rows of the two headings; -1 means that the heading is not in the
    // list.
    EXPECT_EQ(w->FIdx1, 0);
    EXPECT_EQ(w->FIdx2, -1);
    EXPECT_EQ(w->lst->currentRow(), -1);
    EXPECT_TRUE(QFile::exists(data + u"my.xrefs.qvm"_s));

    StartBibleWithXrefs();
    bible->Description = u"Xrefs Bible"_s;
    // Filling again must rebuild the list from nothing, or the reader's sets would be listed
    // twice.
    w->FormShow();
    EXPECT_EQ(Rows(w), (QStringList{u"User sets"_s, u"My cross-references"_s, u"Bible modules sets"_s, u"Xrefs Bible"_s}));
    EXPECT_EQ(w->FIdx2, 2);
}

TEST_F(OrganizeXRefs, TheButtonsFollowTheSelectedRow)
{
    g_UserDataManager->CreateDefaultXRefFile();
    // A read-only file of the reader's.
    const QString locked = OutsideFile(u"locked.xrefs.qvm"_s);
    // Done ahead of AddXRefsFile, so that the manager meets the file as read-only already.
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    g_UserDataManager->AddXRefsFile(locked, false);
    // Makes sure of the setup, since the "set xrefs" row below says nothing about the buttons if
    // its set is writable.
    ASSERT_TRUE(g_UserDataManager->GetXRefs(1)->GetIsReadOnly());

    StartBibleWithXrefs();
    bible->Description = u"Xrefs Bible"_s;
    struct Case {
        const char* row;  // the selected row's text
        // Delete, Clear, Rename, Copy from, Explore
        bool del, clear, rename, copy, explore;
    };
    // One row of each kind: headings allow nothing, a writable set everything, a read-only set or
    // a Bible's set only exploring. "My cross-references" can be copied into because the locked
    // set and the Bible's set are there as sources.
    const Case cases[] = {
        {"User sets", false, false, false, false, false},
        {"My cross-references", true, true, true, true, true},
        {"set xrefs", false, false, false, false, true},  // read-only
        {"Bible modules sets", false, false, false, false, false},
        {"Xrefs Bible", false, false, false, false, true},
        {"", false, false, false, false, false},  // nothing selected
    };
    TfrmOrganizeXRefs* w = Shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // No row has an empty text, so the last case gets -1 from RowOf and clears the selection.
        w->SelectRow(RowOf(w, QString::fromUtf8(c.row)));
        EXPECT_EQ(w->cmdDelete->isEnabled(), c.del);
        EXPECT_EQ(w->cmdClear->isEnabled(), c.clear);
        EXPECT_EQ(w->cmdRename->isEnabled(), c.rename);
        EXPECT_EQ(w->cmdCopy->isEnabled(), c.copy);
        EXPECT_EQ(w->cmdStatistics->isEnabled(), c.explore);
        EXPECT_TRUE(w->cmdNew->isEnabled());
        EXPECT_TRUE(w->cmdManageFiles->isEnabled());
    }
    // Write permission is given back so that the file can be removed afterwards; Windows refuses
    // to delete a read-only file.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// "Copy from" needs something to copy: a second set of the reader's (even a
// read-only one) or a Bible's own.
TEST_F(OrganizeXRefs, CopyFromNeedsAnotherSetOrABiblesSet)
{
    const struct {
        const char* label;
        bool second, bible, enabled;
    } cases[] = {
        {"one set, no Bible set", false, false, false},
        {"two sets", true, false, true},
        {"one set and a Bible set", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round starts from nothing. The managers go before the files, since Windows refuses
        // to delete a file that is still open. Were the files left, "Second" from the second round
        // would still be there in the third and enable the button without the Bible's set.
        g_volMgr.reset();
        g_UserDataManager.reset();
        for (const QString& f : QDir(data).entryList(QDir::Files))
            QFile::remove(data + f);
        StartUserData();
        g_UserDataManager->CreateDefaultXRefFile();
        if (c.second)
            g_UserDataManager->CreateNewXRefsFile(u"Second"_s, data + u"my.xrefs.qvm"_s);
        if (c.bible)
            StartBibleWithXrefs();
        TfrmOrganizeXRefs* w = Shown();
        w->SelectRow(RowOf(w, u"My cross-references"_s));
        EXPECT_EQ(w->cmdCopy->isEnabled(), c.enabled);
    }
}

// The new set is listed, made visible in the Bible view's section, and a
// copy fills it.
TEST_F(OrganizeXRefs, ANewSetIsListedShownAndFilledFromItsSource)
{
    StartBibleWithXrefs();
    TfrmOrganizeXRefs* w = Shown();
    // One id is in the list beforehand, so that adding to the list can be told from overwriting
    // it.
    iniFile->WriteString(kOxrSection, u"dbv.xrefs.overlay.userlist"_s, u"my.xrefs.qvm-xrefs"_s);

    TBXrefs* set = w->CreateNewSet(u"My cross-references 2"_s, data + u"my.xrefs.qvm"_s, bible->GetXRefData());
    ASSERT_NE(set, nullptr);
    // The id joins the file's name and the set's name within it; the second set in one file gets
    // the suffix _1, the third _2.
    EXPECT_EQ(set->ID(), u"my.xrefs.qvm-xrefs_1"_s);
    EXPECT_EQ(Overlay(), u"my.xrefs.qvm-xrefs|my.xrefs.qvm-xrefs_1"_s);
    // John 3:16 to Genesis 1:1 is the one reference the fixture's Bible brings, so finding it here
    // proves the copy.
    EXPECT_EQ(Pairs(set), (TBCVRs{TBCVR{_BCV(43, 3, 16), _BCV(1, 1, 1)}}));
    EXPECT_EQ(w->lst->currentRow(), RowOf(w, u"My cross-references 2"_s));
    EXPECT_TRUE(w->RefreshViews);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();

    // Through the window: its answer is made.
    TScopedEditDialogRunner runner([](QDialog& dlg) {
        auto* n = qobject_cast<TfrmNewXRefSet*>(&dlg);
        EXPECT_NE(n, nullptr);
        // EXPECT_NE reports a failed cast but goes on, and the ASSERT macros cannot be used in a
        // lambda that returns a value, hence the second test before the pointer is used.
        if (n)
            n->FileChosen(n->lstPaths->item(0)->text());
        // Stands for the dialog's result, so cmdNewClick carries on as after OK.
        return int(QDialog::Accepted);
    });
    w->cmdNewClick();
    // The name was not typed in: with number 2 taken, the window proposed 3 and the handler used
    // it as it stood.
    EXPECT_EQ(Descriptions(), (QStringList{u"My cross-references"_s, u"My cross-references 2"_s, u"My cross-references 3"_s}));
    EXPECT_EQ(Overlay(), u"my.xrefs.qvm-xrefs|my.xrefs.qvm-xrefs_1|my.xrefs.qvm-xrefs_2"_s);
}

// A failed copy keeps the new set, lists and shows it, and says which copy
// failed; a set that cannot be made is told as such.
TEST_F(OrganizeXRefs, AFailedCopyKeepsTheNewSet)
{
    TfrmOrganizeXRefs* w = Shown();
    // The source gets a file of its own, so that dropping its table below harms no other set.
    TBXrefs* source = g_UserDataManager->CreateNewXRefsFile(u"Source"_s, outside + u"/s.xrefs.qvm"_s);
    source->AddXRef(_BCV(1, 1, 1), _BCV(2, 1, 1));
    // The source's table vanishes under it.
    ASSERT_EQ(sqlite3_exec(source->DB(), "drop view if exists xrefs_bcv; drop table xrefs", nullptr, nullptr, nullptr), SQLITE_OK);

    // Making the set succeeds and only the filling fails, as the copy reads from a table that is
    // gone. The set is returned all the same, so a result that is not null does not mean that the
    // copy worked.
    TBXrefs* set = w->CreateNewSet(u"Copy"_s, data + u"copy.xrefs.qvm"_s, source);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(Descriptions().contains(u"Copy"_s));
    EXPECT_NE(RowOf(w, u"Copy"_s), -1);
    // The list was empty before, so the id stands alone, with no "|" in front.
    EXPECT_EQ(Overlay(), u"copy.xrefs.qvm-xrefs"_s);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Operation failed: \"Source\" > \"Copy\"\n"_s)) << shown[0].toStdString();
    // The two failures have different messages; this one must not claim that the set was not made.
    EXPECT_FALSE(shown[0].contains(u"Failed to create"_s));

    // A file that cannot be made.
    shown.clear();
    // Counted beforehand to show that a failed creation leaves no half-made set with the manager.
    const int before = g_UserDataManager->GetXRefsCount();
    EXPECT_EQ(w->CreateNewSet(u"Nowhere"_s, outside + u"/no/such/folder/x.xrefs.qvm"_s, nullptr), nullptr);
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), before);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Failed to create new cross-references set"_s));
}

// Deleting the last set leaves none until the window closes; closing makes
// the default set again.
TEST_F(OrganizeXRefs, DeletingTheLastSetAndClosingMakesTheDefaultAgain)
{
    TfrmOrganizeXRefs* w = Shown();
    TBXrefs* set = g_UserDataManager->GetXRefs(0);
    set->AddXRef(_BCV(1, 1, 1), _BCV(2, 1, 1));
    w->SelectRow(RowOf(w, u"My cross-references"_s));

    // Serves one question only: the first click is refused, and the second finds the queue empty
    // and goes through.
    answers = {IDCANCEL};
    w->cmdDeleteClick();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], u"Are you sure you want to delete the cross-references set [My cross-references]?"_s);
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 1);
    EXPECT_FALSE(w->RefreshViews);

    w->cmdDeleteClick();
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 0);
    // The file goes along with the last set in it.
    EXPECT_FALSE(QFile::exists(data + u"my.xrefs.qvm"_s));
    // With no set and no Bible even the "User sets" heading disappears. The default set is not
    // made at this point, unlike in FormShow.
    EXPECT_EQ(Rows(w), QStringList());
    EXPECT_TRUE(w->RefreshViews);
    EXPECT_FALSE(w->cmdDelete->isEnabled());

    w->accept();
    EXPECT_EQ(Descriptions(), QStringList{u"My cross-references"_s});
    // An empty set shows that a new one was made and that the deleted one, which held a reference,
    // did not come back.
    EXPECT_TRUE(Pairs(g_UserDataManager->GetXRefs(0)).isEmpty());
}

TEST_F(OrganizeXRefs, ClearEmptiesTheSetAfterAsking)
{
    TfrmOrganizeXRefs* w = Shown();
    TBXrefs* set = g_UserDataManager->GetXRefs(0);
    set->AddXRef(_BCV(1, 1, 1), _BCV(2, 1, 1));
    w->SelectRow(RowOf(w, u"My cross-references"_s));
    answers = {IDCANCEL};
    w->cmdClearClick();
    // After the cancel the reference is still there and the views have no reason to render again.
    // The set object outlives the clearing, so the same pointer is read again below.
    EXPECT_EQ(Pairs(set).size(), 1);
    EXPECT_FALSE(w->RefreshViews);
    w->cmdClearClick();
    EXPECT_TRUE(Pairs(set).isEmpty());
    EXPECT_TRUE(w->RefreshViews);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(u"All cross-references of the set [My cross-references] will be deleted."_s));
}

// Renaming takes two steps: cmdRenameClick puts the current name in the edit, and RenameAccept
// takes what the edit then holds.
TEST_F(OrganizeXRefs, RenameRefusesAnEmptyNameAndKeepsTheOldOneOnFailure)
{
    TfrmOrganizeXRefs* w = Shown();
    TBXrefs* set = g_UserDataManager->GetXRefs(0);
    w->SelectRow(RowOf(w, u"My cross-references"_s));
    w->cmdRenameClick();
    EXPECT_EQ(w->editRename->text(), u"My cross-references"_s);

    // Spaces alone count as empty, so the old name stays.
    w->editRename->setText(u"   "_s);
    w->RenameAccept();
    EXPECT_EQ(set->Description(), u"My cross-references"_s);

    w->cmdRenameClick();
    w->editRename->setText(u" Gospels "_s);
    w->RenameAccept();
    // Trimming serves only to recognize a blank name; the spaces around a real one are stored as
    // typed.
    EXPECT_EQ(set->Description(), u" Gospels "_s);
    EXPECT_NE(RowOf(w, u" Gospels "_s), -1);

    // The file refuses the change: told, the old name stays.
    ASSERT_EQ(sqlite3_exec(set->DB(), "create trigger keep before update on config begin select raise(abort, 'locked'); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The trigger aborts an update of config before it happens, so from here on the description
    // can be read but not changed.
    w->SelectRow(RowOf(w, u" Gospels "_s));
    w->cmdRenameClick();
    w->editRename->setText(u"Lost"_s);
    w->RenameAccept();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Operation failed: "_s));
    // The word comes from the trigger, which shows that the database's own reason reaches the
    // reader.
    EXPECT_TRUE(shown[0].contains(u"locked"_s)) << shown[0].toStdString();
    EXPECT_EQ(set->Description(), u" Gospels "_s);
    EXPECT_NE(RowOf(w, u" Gospels "_s), -1);
}

// The menu is made anew at each drop-down: the other sets, a separator, the
// Bibles' sets; choosing one copies after a Yes.
TEST_F(OrganizeXRefs, CopyFromOffersTheOtherSetsThenTheBibles)
{
    StartBibleWithXrefs();
    bible->Description = u"Xrefs Bible"_s;
    TfrmOrganizeXRefs* w = Shown();
    TBXrefs* mine = g_UserDataManager->GetXRefs(0);
    TBXrefs* second = g_UserDataManager->CreateNewXRefsFile(u"Second"_s, data + u"my.xrefs.qvm"_s);
    second->AddXRef(_BCV(1, 1, 2), _BCV(2, 1, 2));
    mine->AddXRef(_BCV(1, 1, 2), _BCV(2, 1, 2));
    // "Second" was made through the manager behind the window's back, so the list must be filled
    // again before it can be selected.
    w->FormShow();
    w->SelectRow(RowOf(w, u"My cross-references"_s));
    // Called after the selection, because the menu leaves out the selected set.
    w->BuildCopyMenu();
    QStringList items;
    for (QAction* a : w->popupCopy->actions())
        items += a->isSeparator() ? u"-"_s : a->text();
    EXPECT_EQ(items, (QStringList{u"Copy from the following set:"_s, u"Second..."_s, u"-"_s, u"Xrefs Bible..."_s}));

    answers = {IDNO};
    // Index 3 is the Bible's set: the title is 0, "Second" is 1 and the separator is 2.
    w->popupCopy->actions().at(3)->trigger();
    EXPECT_EQ(Pairs(mine).size(), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"You are about to copy all cross-references from the set \"Xrefs Bible\" into the set \"My cross-references\""_s))
            << shown[0].toStdString();
    EXPECT_FALSE(w->RefreshViews);

    answers = {IDYES};
    w->popupCopy->actions().at(3)->trigger();
    // Copying adds to what the set holds: its own reference stays and the Bible's joins it.
    EXPECT_EQ(Pairs(mine), (TBCVRs{TBCVR{_BCV(1, 1, 2), _BCV(2, 1, 2)}, TBCVR{_BCV(43, 3, 16), _BCV(1, 1, 1)}}));
    EXPECT_TRUE(w->RefreshViews);

    // The menu follows the selection.
    w->SelectRow(RowOf(w, u"Second"_s));
    w->BuildCopyMenu();
    // "Second" is now the target, so the other set has taken its place below the title.
    EXPECT_EQ(w->popupCopy->actions().at(1)->text(), u"My cross-references..."_s);
}

// A change made in the explorer is not forgotten by a later look without
// one; a Bible's set is explored too.
TEST_F(OrganizeXRefs, AChangeInTheExplorerRefreshesTheViews)
{
    StartBibleWithXrefs();
    bible->Description = u"Xrefs Bible"_s;
    TfrmOrganizeXRefs* w = Shown();
    bool change = true;
    int looks = 0;
    // Captures by reference, so that changing the flag between the clicks changes what the next
    // look reports.
    TScopedEditDialogRunner runner([&](QDialog& dlg) {
        auto* x = qobject_cast<TfrmViewXRefs*>(&dlg);
        EXPECT_NE(x, nullptr);
        if (x) {
            ++looks;
            EXPECT_EQ(x->BVIniSection, kOxrSection);
            x->RefreshViews = change;
        }
        return int(QDialog::Accepted);
    });
    w->SelectRow(RowOf(w, u"My cross-references"_s));
    w->cmdStatisticsClick();
    EXPECT_TRUE(w->RefreshViews);
    change = false;
    // This look reports no change, and the flag set by the first must survive it: the window may
    // only add to RefreshViews, not overwrite it.
    w->cmdStatisticsClick();
    w->SelectRow(RowOf(w, u"Xrefs Bible"_s));
    w->cmdStatisticsClick();
    // Proves that the Bible's set did open the explorer; the flag alone was true already.
    EXPECT_EQ(looks, 3);
    EXPECT_TRUE(w->RefreshViews);
}

// Stopping a file in the file manager frees its sets: the views must render
// again, and the list shows what is left.
TEST_F(OrganizeXRefs, AFileStoppedInTheFileManagerRefreshesTheViews)
{
    g_UserDataManager->AddXRefsFile(OutsideFile(u"o.xrefs.qvm"_s), true);
    TfrmOrganizeXRefs* w = Shown();
    // A set from another file is enough, so no default set was made here.
    EXPECT_EQ(Rows(w), (QStringList{u"User sets"_s, u"set xrefs"_s}));
    TScopedEditDialogRunner runner([](QDialog& dlg) {
        auto* f = qobject_cast<TfrmManageXrefsFiles*>(&dlg);
        EXPECT_NE(f, nullptr);
        if (f)
            f->StopUsingRow(0);
        return int(QDialog::Accepted);
    });
    w->cmdManageFilesClick();
    EXPECT_TRUE(w->RefreshViews);
    // None left: the default set is made.
    EXPECT_EQ(Rows(w), (QStringList{u"User sets"_s, u"My cross-references"_s}));
}
