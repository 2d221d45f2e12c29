/*
 * Runs the dialog that lists cross-reference files against the shared g_UserDataManager and checks
 * the rows, the count of sets, the ini key with the kept paths and the messages shown. A test
 * first creates the default file, then gets the dialog and calls FormShow, which fills the list
 * and clears RefreshViews. AddFile and StopUsingRow then change list, sets and ini key together.
 * Rows count files while GetXRefsCount counts sets, so the two numbers differ as soon as a file
 * holds more than one set.
 */
#include "uFrmManageXrefsFiles.h"

#include "qvXrefSetsFixture.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class ManageXrefsFiles : public qvtest::XrefSetsTest {
protected:
    // An absent key reads as an empty string, so a test cannot tell a removed key from an emptied
    // one.
    QString PathsKey() const { return iniFile->ReadString(u"general"_s, u"xrefs.file.paths"_s, QString()); }
};

// Keeps the order of the list, so comparing the result checks the position of the rows as well as
// their text.
QStringList MxfRows(const QListWidget* l)
{
    QStringList rows;
    for (int r = 0; r < l->count(); ++r)
        rows += l->item(r)->text();
    return rows;
}

}  // namespace

TEST_F(ManageXrefsFiles, ListsEachFileOnceAndAddsOnlyValidFiles)
{
    g_UserDataManager->CreateDefaultXRefFile();
    // Puts a second set into the file that already holds the default one: two sets, but a single
    // row in the list.
    g_UserDataManager->CreateNewXRefsFile(u"Second"_s, data + u"my.xrefs.qvm"_s);
    TfrmManageXrefsFiles* w = TfrmManageXrefsFiles::CreateIfNeeded();
    w->FormShow();
    EXPECT_EQ(MxfRows(w->lstPaths), QStringList{data + u"my.xrefs.qvm"_s});
    // Stopping needs a current row, and FormShow leaves none selected.
    EXPECT_FALSE(w->cmdStop->isEnabled());
    w->lstPaths->setCurrentRow(0);
    EXPECT_TRUE(w->cmdStop->isEnabled());

    // Not a set file: told, nothing changes.
    const QString junk = outside + u"/junk.xrefs.qvm"_s;
    qvtest::WriteAll(junk, "no database");
    w->AddFile(junk);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(junk + u" does not appear to be a valid cross-references file"_s)) << shown[0].toStdString();
    EXPECT_EQ(w->lstPaths->count(), 1);
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 2);
    EXPECT_FALSE(w->RefreshViews);

    // A file of two sets: listed, both used, kept for later starts.
    const QString two = OutsideFile(u"two.xrefs.qvm"_s, {u"xrefs"_s, u"xrefs_1"_s});
    w->AddFile(two);
    EXPECT_EQ(MxfRows(w->lstPaths), (QStringList{data + u"my.xrefs.qvm"_s, two}));
    EXPECT_EQ(Descriptions(), (QStringList{u"My cross-references"_s, u"Second"_s, u"set xrefs"_s, u"set xrefs_1"_s}));
    // The path inside the user data folder is not written to the key; the outside one is.
    EXPECT_EQ(PathsKey(), two);
    EXPECT_TRUE(w->RefreshViews);
    // The same file again, however spelt, is not added twice.
    w->AddFile(outside + u"/./two.xrefs.qvm"_s);
    EXPECT_EQ(w->lstPaths->count(), 2);
    // Two sets of the user data file and two of the outside file; a second load would have made
    // six.
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 4);
    // Still the one message about the junk file: adding a listed file again is passed over
    // silently.
    EXPECT_EQ(shown.size(), 1);
}

// However its path is spelt, a file of the user data folder stays in use.
TEST_F(ManageXrefsFiles, AFileOfTheUserDataFolderCannotBeStopped)
{
    g_UserDataManager->CreateDefaultXRefFile();
    const QString file = data + u"my.xrefs.qvm"_s;
    const QString linkedFolder = outside + u"/linked"_s;
    // The link must exist, or the linked spellings below would test nothing.
    ASSERT_TRUE(QFile::link(QDir(data).absolutePath(), linkedFolder));
    const QString linkedFile = outside + u"/link.xrefs.qvm"_s;
    ASSERT_TRUE(QFile::link(file, linkedFile));
    const QString spellings[] = {file, data + u"./my.xrefs.qvm"_s, data + u"sub/../my.xrefs.qvm"_s,
                                 linkedFolder + u"/my.xrefs.qvm"_s, linkedFile};
    for (const QString& spelt : spellings)
        EXPECT_TRUE(TfrmManageXrefsFiles::InUserDataFolder(spelt)) << spelt.toStdString();
    // The same file name in another folder: the folder decides, not the name.
    EXPECT_FALSE(TfrmManageXrefsFiles::InUserDataFolder(outside + u"/my.xrefs.qvm"_s));
    // A folder whose name only starts like the user data folder's.
    EXPECT_FALSE(TfrmManageXrefsFiles::InUserDataFolder(QDir(data).absolutePath() + u"2/my.xrefs.qvm"_s));

    TfrmManageXrefsFiles* w = TfrmManageXrefsFiles::CreateIfNeeded();
    w->FormShow();
    // The row now carries a spelling through the link, which a plain comparison with the folder's
    // text would not recognise.
    w->lstPaths->item(0)->setText(linkedFolder + u"/./my.xrefs.qvm"_s);
    w->StopUsingRow(0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"You cannot stop using a file that resides on your default user directory ("_s + data + u")."_s))
            << shown[0].toStdString();
    EXPECT_EQ(w->lstPaths->count(), 1);
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 1);
    EXPECT_FALSE(w->RefreshViews);
}

TEST_F(ManageXrefsFiles, StoppingAnOutsideFileAsksThenDropsItsSetsAndKeepsTheFile)
{
    g_UserDataManager->CreateDefaultXRefFile();
    const QString two = OutsideFile(u"two.xrefs.qvm"_s, {u"xrefs"_s, u"xrefs_1"_s});
    TfrmManageXrefsFiles* w = TfrmManageXrefsFiles::CreateIfNeeded();
    w->FormShow();
    w->AddFile(two);
    ASSERT_EQ(w->lstPaths->count(), 2);

    // Cancel (the box's default) changes nothing.
    w->FormShow();
    // One queued answer serves the first question; the later StopUsingRow call finds the queue
    // empty and goes through.
    answers = {IDCANCEL};
    w->StopUsingRow(1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(u"Are you sure you want to stop using the file:\r\n"_s + two + u" ?"_s)) << shown[0].toStdString();
    EXPECT_EQ(w->lstPaths->count(), 2);
    // One set of the default file plus the two of the outside file.
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 3);
    // AddFile had raised this flag and the second FormShow lowered it, so false here means that
    // cancelling did not raise it again.
    EXPECT_FALSE(w->RefreshViews);

    w->StopUsingRow(1);
    EXPECT_EQ(MxfRows(w->lstPaths), QStringList{data + u"my.xrefs.qvm"_s});
    EXPECT_EQ(Descriptions(), QStringList{u"My cross-references"_s});
    // Stopping ends the use of the file but leaves it on disk, which is what makes adding it again
    // possible.
    EXPECT_TRUE(QFile::exists(two));
    EXPECT_EQ(PathsKey(), QString());
    EXPECT_TRUE(w->RefreshViews);

    // It may be added again.
    w->AddFile(two);
    EXPECT_EQ(g_UserDataManager->GetXRefsCount(), 3);
    EXPECT_EQ(PathsKey(), two);
}
