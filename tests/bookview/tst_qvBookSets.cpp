/*
 * Checks the saving, loading, exporting, importing and deleting of named module sets, through the
 * customize dialog, the library window and the book view. The fixture builds four small module
 * files in a temporary folder, loads them into the global module manager and writes the built-in
 * sets into one ini object. That ini is the shared state: a test drives a window's controls or
 * calls its methods, then reads the result back from the ini, the window or a layout. Message
 * boxes and nested dialogs are answered by scoped hooks, which must be in place before the action
 * that opens them.
 */
#include "qvBookSets.h"

#include "qvBookEditing.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleBar.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvTabsLayout.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "uFrmCustomizeBookTabs.h"
#include "qvLang.h"
#include "uFrmLibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A program folder with a dictionary "dct1" (Dic), a commentary "cmt1"
// (Com) and two books "bk1" (Boo) and "bk2" (Bop).
class BookSetsTest : public ::testing::Test {
protected:
    // The order matters: the module files and the known path have to exist before the module
    // manager is made, and the count of 4 proves that all of them were found. A failed ASSERT here
    // ends SetUp early, and googletest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        Make(u"d.dct.qvm"_s, TModuleKind::Dictionary, u"dct1"_s, u"Dic"_s);
        Make(u"c.cmt.qvm"_s, TModuleKind::Commentary, u"cmt1"_s, u"Com"_s);
        Make(u"b.gbk.qvm"_s, TModuleKind::GeneralBook, u"bk1"_s, u"Boo"_s);
        Make(u"b2.gbk.qvm"_s, TModuleKind::GeneralBook, u"bk2"_s, u"Bop"_s);
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 4);
        CheckAndRecreateDefaultModuleSets(&ini);
    }
    // Undoes SetUp from the top down. The dialog goes first, so that its widgets are destroyed
    // while the modules they show are still loaded.
    void TearDown() override
    {
        dlg.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
    }
    // Writes one module file below prog/Books and creates the folder on first use. The title is
    // derived from the abbreviation, so "Boo" gives "Title Boo".
    void Make(const QString& file, TModuleKind kind, const QString& id, const QString& abbrev)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        qvtest::NewModuleFile(p, kind, u"Title "_s + abbrev,
                              {{u"id"_s, id}, {u"abbrev"_s, abbrev}, {u"user"_s, u"0"_s}});
    }
    // Builds the dialog on first use and returns the same one until dlg is reset. The next call
    // then makes a new dialog on the same ini, which is how a test imitates a new run of the
    // program.
    TfrmCustomizeBookTabs& Dialog()
    {
        if (!dlg)
            dlg.emplace(&ini);
        return *dlg;
    }
    QString File(const QString& name) const { return root.filePath(name); }
    // Turns a layout into a flat list that is easy to compare. A record with a module gives its
    // module id, and one without gives its caption in brackets, so a folder One reads "[One]".
    static QStringList Ids(const TTabsLayout& l)
    {
        QStringList out;
        for (int i = 0; i < l.Count(); ++i)
            out.append(l.Rec(i)->md ? l.Rec(i)->md->ModuleID() : u"["_s + l.Rec(i)->caption + u"]"_s);
        return out;
    }

    // Members are destroyed in reverse order of declaration, so dlg goes before the ini it was
    // given a pointer to. Keep ini above dlg.
    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::optional<TfrmCustomizeBookTabs> dlg;
};

// Answers every box with answer and keeps the texts.
struct TBoxes {
    // The hook's lambda holds this, so a TBoxes must stay where it was constructed and must not be
    // copied or moved.
    explicit TBoxes(int answer)
        : hook([this, answer](const QString& text, const QString&, unsigned) {
              texts.append(text);
              return answer;
          })
    {
    }
    // Declared before hook, so the list exists before the first box can be answered and outlives
    // the hook.
    QStringList texts;
    TScopedMessageBoxHook hook;
};

// Brackets and line breaks are refused because a set name becomes part of an ini section header
// such as [BTL.Mine]. A leading space is allowed, but a name of spaces alone is not.
TEST(BookSetNames, StorableNamesAndFileNames)
{
    const struct {
        QString name;
        bool ok;
    } names[] = {{u"mine"_s, true},   {u" lead"_s, true}, {u"   "_s, false},     {QString(), false},
                 {u"a]b"_s, false},   {u"a[b"_s, false},  {u"a\nb"_s, false},    {u"tab\there"_s, false}};
    for (const auto& c : names)
        EXPECT_EQ(IsStorableSetName(c.name), c.ok) << c.name.toStdString();
    // The helper leaves exactly one suffix: a doubled one is cut back and a missing one is added.
    EXPECT_EQ(BookSetFileName(u"/x/mine.qVBookset.qVBookset"_s), u"/x/mine.qVBookset"_s);
    EXPECT_EQ(BookSetFileName(u"/x/mine"_s), u"/x/mine.qVBookset"_s);
    EXPECT_EQ(BookSetNameOfFile(u"/x/mine.qVBookset"_s), u"mine"_s);
}

// The expected ids put the commentary before the books although mtBook is written first in the
// request, so moByType sets the order and not the list. The dictionary stays out because its kind
// was not asked for.
TEST_F(BookSetsTest, ByTypeVirtualSetIsUnchangedByOk)
{
    TTabsLayout start;
    start.CreateVirtualLayout({mtBook, mtCmt}, moByType);
    Dialog().LoadTabsLayout(&start);
    ASSERT_TRUE(Dialog().OkOrApply(false));
    const auto got = Dialog().GetTabsLayout();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->VirtualLayout);
    EXPECT_EQ(got->VirtualTypes, (TModTypes{mtBook, mtCmt}));
    EXPECT_EQ(got->VirtualOrder, moByType);
    EXPECT_EQ(Ids(*got), (QStringList{u"cmt1"_s, u"bk1"_s, u"bk2"_s}));
    EXPECT_TRUE(Dialog().SavedLayoutName().isEmpty());
}

// The stored set is "Mine" and the typed name is "mine", and the question still has to appear:
// names that differ only in case count as the same set.
TEST_F(BookSetsTest, SavingOverAnExistingNameAsks)
{
    const struct {
        // Yes overwrites and closes, No closes without writing, and Cancel leaves the dialog open
        // with the stored set untouched.
        int answer;
        bool closes;
        bool written;
    } cases[] = {{IDYES, true, true}, {IDNO, true, false}, {IDCANCEL, false, false}};
    for (const auto& c : cases) {
        // Each answer starts from a refilled ini and a new dialog. Otherwise the set written in
        // the Yes case would still be there and spoil the check for No.
        ini.Clear();
        CheckAndRecreateDefaultModuleSets(&ini);
        ini.WriteString(u"BTL.Mine"_s, u"btl.virtual"_s, u"1"_s);
        // The stored set has btl.dct but no btl.cmt, so reading btl.cmt as true further down is
        // only possible after an overwrite.
        ini.WriteString(u"BTL.Mine"_s, u"btl.dct"_s, u"1"_s);
        dlg.reset();
        Dialog().LoadTabsLayout(nullptr);
        Dialog().optChooseDirectly->setChecked(true);
        Dialog().chkDcts->setChecked(false);
        Dialog().chkSaveComb->setChecked(true);
        Dialog().txtSaveComb->setText(u"mine"_s);
        TBoxes boxes(c.answer);
        EXPECT_EQ(Dialog().OkOrApply(false), c.closes) << c.answer;
        EXPECT_EQ(boxes.texts, QStringList{_rcw(u"rc_custtabs_layoutexists"_s)});
        // A written set holds the kinds now ticked, no longer dictionaries.
        EXPECT_EQ(ini.ReadBool(u"BTL.Mine"_s, u"btl.cmt"_s, false), c.written) << c.answer;
        // On success the dialog reports the name as typed, "mine", and not the spelling already
        // stored.
        EXPECT_EQ(Dialog().SavedLayoutName(), c.written ? u"mine"_s : QString());
    }
}

TEST_F(BookSetsTest, SavingUnderANewNameAppendsItCheckedAtTheNextPosition)
{
    Dialog().LoadTabsLayout(nullptr);
    Dialog().chkSaveComb->setChecked(true);
    Dialog().txtSaveComb->setText(u"Fresh"_s);
    // The count before saving is also the index at which the new item must appear, since new sets
    // go to the end of the list.
    const int before = Dialog().lstLayouts->count();
    ASSERT_TRUE(Dialog().OkOrApply(false));
    ASSERT_EQ(Dialog().lstLayouts->count(), before + 1);
    EXPECT_EQ(Dialog().lstLayouts->item(before)->text(), u"Fresh"_s);
    EXPECT_EQ(Dialog().lstLayouts->item(before)->checkState(), Qt::Checked);
    // The built-in sets take the positions 1 to 5.
    EXPECT_EQ(ini.ReadInteger(u"BTL.Fresh"_s, u"order"_s, 0), 6);
    EXPECT_TRUE(ini.ReadBool(u"BTL.Fresh"_s, u"visible"_s, false));
}

TEST_F(BookSetsTest, DeletingBooksMarksTheBuiltInSetDeleted)
{
    Dialog().LoadTabsLayout(nullptr);
    Dialog().optChooseFromSaved->setChecked(true);
    // The list shows the readable name "Books", while the ini stores this built-in set under the
    // key rc_Books.
    const auto found = Dialog().lstLayouts->findItems(u"Books"_s, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    Dialog().lstLayouts->setCurrentItem(found.first());
    TBoxes boxes(IDYES);
    Dialog().DeleteSavedLayout();
    EXPECT_TRUE(ini.ReadBool(u"general"_s, u"BTL.rc_Books.deleted"_s, false));
    EXPECT_FALSE(ini.SectionExists(u"BTL.rc_Books"_s));
    EXPECT_TRUE(Dialog().lstLayouts->findItems(u"Books"_s, Qt::MatchExactly).isEmpty());
    // This call writes the built-in sets that are absent. The deleted marker has to stop it from
    // bringing Books back, or the deletion would last only until the next call.
    CheckAndRecreateDefaultModuleSets(&ini);
    EXPECT_FALSE(ini.SectionExists(u"BTL.rc_Books"_s));
}

// A round trip: a template layout is exported, imported again and compared by module ids. The
// set's name comes from the file name, so mine.qVBookset is stored as BTL.mine.
TEST_F(BookSetsTest, ExportedSetImportsUnderTheFileName)
{
    Dialog().LoadTabsLayout(nullptr);
    Dialog().ApplyTemplate(0);
    ASSERT_EQ(Dialog().pages->currentIndex(), 1);
    TBoxes boxes(IDOK);
    Dialog().ExportTo(File(u"mine.qVBookset.qVBookset"_s));
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(QFile::exists(File(u"mine.qVBookset"_s)));
    EXPECT_FALSE(QFile::exists(File(u"mine.qVBookset.qVBookset"_s)));
    // Taken before the import, because the import replaces the layout held by the dialog and there
    // would be nothing independent left to compare with.
    const std::unique_ptr<TTabsLayout> exported = Dialog().GetTabsLayout();

    Dialog().ImportFrom(File(u"mine.qVBookset"_s));
    EXPECT_TRUE(boxes.texts.isEmpty());
    TTabsLayout saved;
    saved.LoadFromIni(&ini, u"BTL.mine"_s, u"BTL."_s);
    EXPECT_EQ(saved.Name, u"mine"_s);
    EXPECT_EQ(Ids(saved), Ids(*exported));
    EXPECT_EQ(Ids(*Dialog().GetTabsLayout()), Ids(*exported));
    EXPECT_TRUE(ini.ReadBool(u"BTL.mine"_s, u"visible"_s, false));
}

// With the saved-sets choice active and no current item there is no layout to export. One box has
// to say so, and no file may appear under the completed name none.qVBookset.
TEST_F(BookSetsTest, ExportWithNothingToWriteWritesNothingAndSaysSo)
{
    Dialog().LoadTabsLayout(nullptr);
    Dialog().optChooseFromSaved->setChecked(true);
    Dialog().lstLayouts->setCurrentItem(nullptr);
    TBoxes boxes(IDOK);
    Dialog().ExportTo(File(u"none"_s));
    EXPECT_EQ(boxes.texts, QStringList{_rcw(u"rc_custtabs_nothingtoexport"_s)});
    EXPECT_FALSE(QFile::exists(File(u"none.qVBookset"_s)));
}

TEST_F(BookSetsTest, ImportTakesOnlyLayoutKeysAndRefusesBadFiles)
{
    // Leaving the lambda destroys the QFile, which closes and flushes it, so the bytes are on disk
    // before the caller uses the returned path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return File(name);
    };
    // Layout keys come in; other keys of the file do not; a missing module
    // becomes a placeholder.
    const QString good = write(u"good.qVBookset"_s,
                               "[BTL.Export]\nbtl.0.id=bk1\nbtl.0.pid=\nbtl.0.visible=1\nbtl.0.modid=bk1\n"
                               "btl.1.id=gone\nbtl.1.pid=\nbtl.1.visible=1\nbtl.1.modid=gone\n"
                               "bkv.layout=Other\norder=99\nvisible=0\n[BTL.Other]\nbtl.virtual=1\n");
    {
        TBoxes boxes(IDOK);
        Dialog().ImportFrom(good);
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    EXPECT_FALSE(ini.ValueExists(u"BTL.good"_s, u"bkv.layout"_s));
    // The default is 99 as well, so this fails both when the file's order was copied and when no
    // order was written at all.
    EXPECT_NE(ini.ReadInteger(u"BTL.good"_s, u"order"_s, 99), 99);
    // The file says visible=0, yet an imported set is stored as visible.
    EXPECT_TRUE(ini.ReadBool(u"BTL.good"_s, u"visible"_s, false));
    EXPECT_FALSE(ini.SectionExists(u"BTL.Other"_s));
    QTreeWidget* vt = Dialog().vt;
    ASSERT_EQ(vt->topLevelItemCount(), 2);
    EXPECT_EQ(vt->topLevelItem(1)->text(0), u"Module place holder (please ignore)"_s);
    EXPECT_TRUE(vt->topLevelItem(1)->font(0).italic());
    // Stored again with an empty caption and its module id.
    const auto back = Dialog().GetTabsLayout();
    ASSERT_EQ(back->Count(), 2);
    EXPECT_TRUE(back->Rec(1)->caption.isEmpty());
    EXPECT_EQ(back->Rec(1)->hold_modid, u"gone"_s);

    // Bad files change nothing and say why.
    const struct {
        // The set name is taken from the file name, so the a]b row fails on its name alone
        // although its content is a usable set.
        QString file;
        // The binary row passes its length, 3 control bytes plus 7 letters = 10, because a plain C
        // string would end at the leading zero byte.
        QByteArray bytes;
        QString message;
    } bad[] = {
        {u"a]b.qVBookset"_s, "[BTL.Export]\nbtl.virtual=1\nbtl.dct=1\n", u"rc_custtabs_badsetname"_s},
        {u"bin.qVBookset"_s, QByteArray("\x00\x01\x02garbage", 10), u"rc_custtabs_badsetfile"_s},
        {u"noexport.qVBookset"_s, "[Other]\nbtl.virtual=1\n", u"rc_custtabs_badsetfile"_s},
        {u"text.qVBookset"_s, "just some words\n", u"rc_custtabs_badsetfile"_s},
    };
    for (const auto& c : bad) {
        // Comparing the whole ini as bytes catches any change, including a half-finished import
        // that leaves a stray key or section.
        const QByteArray before = ini.ToBytes();
        TBoxes boxes(IDOK);
        Dialog().ImportFrom(write(c.file, c.bytes));
        EXPECT_EQ(boxes.texts, QStringList{_rcw(c.message)}) << c.file.toStdString();
        EXPECT_EQ(ini.ToBytes(), before) << c.file.toStdString();
    }

    // Only a regular file of a sane size is read: a good set padded past the
    // limit, and a name that leads to a device that never ends.
    const QString big = write(u"big.qVBookset"_s, "[BTL.Export]\nbtl.virtual=1\n" +
                                                      QByteArray("; padding\n").repeated(int(kMaxBookSetFileBytes / 10)));
    // The link has an acceptable name and sits in an ordinary folder, so only a look at what it
    // leads to reveals the device. Reading it to the end would never finish.
    const QString endless = QFileInfo(big).absolutePath() + u"/zero.qVBookset"_s;
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, endless));
    for (const QString& path : {big, endless}) {
        const QByteArray before = ini.ToBytes();
        TBoxes boxes(IDOK);
        Dialog().ImportFrom(path);
        EXPECT_EQ(boxes.texts, QStringList{_rcw(u"rc_custtabs_badsetfile"_s)}) << path.toStdString();
        EXPECT_EQ(ini.ToBytes(), before) << path.toStdString();
    }
}

// Uses of a module are counted by record and not by set: one set that holds bk1 in two folders
// gives a count of 2.
TEST_F(BookSetsTest, ModuleDraggedTwiceGivesTwoRecordsAndCountsTwice)
{
    Dialog().LoadTabsLayout(nullptr);
    Dialog().pages->setCurrentIndex(1);
    QTreeWidget* vtA = Dialog().vtA;
    QTreeWidgetItem* bk1 = nullptr;
    // Column 4 of the available tree holds the module id. The iterator visits nested items too, so
    // the module is found whatever folder it is under.
    for (QTreeWidgetItemIterator it(vtA); *it; ++it)
        if ((*it)->text(4) == u"bk1"_s)
            bk1 = *it;
    ASSERT_TRUE(bk1);
    TBoxes boxes(IDOK);
    // Two folders, then the module into each.
    for (const QString& name : {u"One"_s, u"Two"_s}) {
        // Answers the dialog that the click below opens, finding its controls by object name.
        // Choosing the sibling position keeps the second folder at top level; as a child of the
        // first it would break the count of 2 below.
        TScopedEditDialogRunner runner([&](QDialog& d) {
            d.findChild<QLineEdit*>(u"edtAdd"_s)->setText(name);
            d.findChild<QRadioButton*>(u"optSiblingAfter"_s)->setChecked(true);
            return int(QDialog::Accepted);
        });
        Dialog().cmdNewFolder->click();
    }
    QTreeWidget* vt = Dialog().vt;
    ASSERT_EQ(vt->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The copy works on the selection, so it is reset to bk1 alone before each call.
        vtA->clearSelection();
        bk1->setSelected(true);
        Dialog().CopyFromAvailable(vt->topLevelItem(i));
    }
    Dialog().chkSaveCustom->setChecked(true);
    Dialog().cbxSaveCustom->setEditText(u"Twice"_s);
    // Applying stores the set and clears the save box, so a later OK does not save it a second
    // time.
    ASSERT_TRUE(Dialog().OkOrApply(true));
    EXPECT_FALSE(Dialog().chkSaveCustom->isChecked());
    const auto got = Dialog().GetTabsLayout();
    // Records come in tree order, each folder directly before its content. Records 1 and 3 share a
    // module but need different ids, and their pid values point to records 0 and 2.
    ASSERT_EQ(Ids(*got), (QStringList{u"[One]"_s, u"bk1"_s, u"[Two]"_s, u"bk1"_s}));
    EXPECT_NE(got->Rec(1)->id, got->Rec(3)->id);
    EXPECT_EQ(got->Rec(1)->pid, got->Rec(0)->id);
    EXPECT_EQ(got->Rec(3)->pid, got->Rec(2)->id);
    EXPECT_EQ(CountModulesInSets(&ini).value(u"bk1"_s), 2);
}

// The module-set editor keeps the widths the reader gave its available
// side and the columns of the available modules: written at every way out,
// there again at the next showing, also of a new dialog (a new run).
TEST_F(BookSetsTest, EditorKeepsTheWidthsOfItsAvailableSide)
{
    // The custom page is shown after the dialog, as a reader picks it.
    const auto open = [this] {
        // Events are processed after showing and again after the page change, so that the layouts
        // have settled and the widths read afterwards are real ones.
        Dialog().LoadTabsLayout(nullptr);
        Dialog().resize(900, 500);
        Dialog().pages->setCurrentIndex(0);
        Dialog().show();
        QCoreApplication::processEvents();
        Dialog().pages->setCurrentIndex(1);
        QCoreApplication::processEvents();
    };
    open();
    EXPECT_EQ(Dialog().pnlLeft->width(), 300);
    // The reader drags the splitter 120 pixels to the right and widens a column.
    QWidget* handle = Dialog().splLeft->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseMove(handle, grip + QPoint(120, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(120, 0));
    const int left = Dialog().pnlLeft->width();
    // Only a clear growth over the initial 300 is required, not an exact result. The width
    // measured here is the value that the later checks compare with.
    ASSERT_GT(left, 380);
    Dialog().vtA->header()->resizeSection(2, 180);
    // Cancelling must store the widths too. The loop below leaves through accept, so both ways out
    // are covered.
    Dialog().reject();
    EXPECT_EQ(ini.ReadInteger(u"FrmCustomizeBookTabs"_s, u"pnlLeft.width"_s, 0), left);
    // The widths are stored as one comma-separated list with an entry for each column, so index 2
    // is the column resized above.
    const QStringList widths =
        ini.ReadString(u"FrmCustomizeBookTabs"_s, u"vta.header.column.widths"_s, QString()).split(u',');
    ASSERT_EQ(widths.size(), Dialog().vtA->columnCount());
    EXPECT_EQ(widths.at(2), u"180"_s);

    // The first pass shows the same dialog again and the second builds a new one from the ini.
    // Since the first pass ends with accept, the second also proves that accept wrote the right
    // widths.
    for (bool newRun : {false, true}) {
        SCOPED_TRACE(newRun);
        if (newRun)
            dlg.reset();
        open();
        EXPECT_EQ(Dialog().pnlLeft->width(), left);
        EXPECT_EQ(Dialog().vtA->header()->sectionSize(2), 180);
        Dialog().accept();
    }
}

// The hint of "in #sets" names the saved sets that hold the module; a
// module in no set has none; other cells hint their text.
TEST_F(BookSetsTest, InSetsHintNamesTheSetsOfTheModule)
{
    for (const QString& name : {u"Mine"_s, u"Yours"_s}) {
        TTabsLayout l;
        l.Name = name;
        l.Append(TTabsLayout::CreateTabLayoutRec(u"r1"_s, QString(), gModules->GetModule(u"bk1"_s), u"Boo"_s, true,
                                                 false, QString()));
        l.SaveToIni(&ini, u"BTL."_s + name);
    }
    // Loaded only after both sets are in the ini, so that the dialog can take them into account.
    Dialog().LoadTabsLayout(nullptr);
    Dialog().show();
    QTreeWidgetItem* bk1 = nullptr;
    QTreeWidgetItem* bk2 = nullptr;
    for (QTreeWidgetItemIterator it(Dialog().vtA); *it; ++it) {
        if ((*it)->text(4) == u"bk1"_s)
            bk1 = *it;
        if ((*it)->text(4) == u"bk2"_s)
            bk2 = *it;
    }
    ASSERT_TRUE(bk1 && bk2);
    EXPECT_EQ(Dialog().CellHint(bk1, 3), _rcw(u"rc_custtabs_modinsets"_s) + u"[Mine], [Yours]"_s);
    // bk2 is stored in neither set. The built-in Books set shows it as well, but does not count
    // for the hint.
    EXPECT_EQ(Dialog().CellHint(bk2, 3), QString());
    EXPECT_EQ(Dialog().CellHint(bk1, 4), u"bk1"_s);
}

// ---- Library ----

TEST_F(BookSetsTest, LibraryTicksSurviveRegroupingAndSetsStoreModulesOnly)
{
    TfrmLibrary lib(&ini);
    // Sets the check state on the tree item, as a click would, so the layout has to follow the
    // tree.
    const auto tick = [&](const QString& abbrev) {
        for (QTreeWidgetItemIterator it(lib.vt); *it; ++it)
            if ((*it)->text(0) == abbrev)
                (*it)->setCheckState(0, Qt::Checked);
    };
    // Reads the ticks from the layout and not from the tree. A ticked folder would show up as
    // "folder" and fail the comparisons, and sorting makes the result independent of the grouping.
    const auto ticked = [&] {
        QStringList out;
        for (int i = 0; i < lib.Layout()->Count(); ++i)
            if (lib.Layout()->Rec(i)->visible)
                out.append(lib.Layout()->Rec(i)->md ? lib.Layout()->Rec(i)->md->ModuleID() : u"folder"_s);
        out.sort();
        return out;
    };
    EXPECT_TRUE(ticked().isEmpty());
    tick(u"Boo"_s);
    tick(u"Dic"_s);
    const QStringList two{u"bk1"_s, u"dct1"_s};
    EXPECT_EQ(ticked(), two);
    // Every regrouping rearranges the tree, and the ticks have to survive it. Grouping by type
    // comes last because the folder checks below need its "Books" folder.
    for (auto g : {TfrmLibrary::grAlpha, TfrmLibrary::grFlat, TfrmLibrary::grByType}) {
        lib.SetGrouping(g);
        EXPECT_EQ(ticked(), two) << g;
    }
    // A top-level folder shows the state of its children.
    QTreeWidgetItem* books = nullptr;
    for (int i = 0; i < lib.vt->topLevelItemCount(); ++i)
        if (lib.vt->topLevelItem(i)->text(0).startsWith(u"Books"_s))
            books = lib.vt->topLevelItem(i);
    ASSERT_TRUE(books);
    // Of the two books only bk1 is ticked so far, hence the partial state. Ticking the folder then
    // ticks bk2 as well.
    EXPECT_EQ(books->checkState(0), Qt::PartiallyChecked);
    books->setCheckState(0, Qt::Checked);
    EXPECT_EQ(ticked(), (QStringList{u"bk1"_s, u"bk2"_s, u"dct1"_s}));

    // The leading space is part of the name and has to be kept in the section name. Library sets
    // use the prefix SETS. while the dialog's sets use BTL.
    ASSERT_TRUE(lib.SaveSet(u" Mine"_s));
    EXPECT_TRUE(ini.SectionExists(u"SETS. Mine"_s));
    // Three ticked modules, each with its module id; no folder.
    QStringList stored;
    // Reads two entries more than expected, so that an additional record at index 3 or 4 would be
    // noticed.
    for (int n = 0; n < 5; ++n)
        stored.append(ini.ReadString(u"SETS. Mine"_s, u"btl.%1.modid"_s.arg(n), QString()));
    EXPECT_EQ(stored, (QStringList{u"bk1"_s, u"bk2"_s, u"dct1"_s, QString(), QString()}));
    EXPECT_FALSE(lib.SaveSet(u"   "_s));
    EXPECT_FALSE(lib.SaveSet(u"a]b"_s));

    lib.cmdClear->click();
    EXPECT_TRUE(ticked().isEmpty());
    lib.SetGrouping(TfrmLibrary::grFlat);
    // A stored module that is gone is left out; the others are ticked.
    ini.WriteString(u"SETS. Mine"_s, u"btl.3.id"_s, u"gone"_s);
    ini.WriteString(u"SETS. Mine"_s, u"btl.3.modid"_s, u"gone"_s);
    lib.LoadSavedSet(u" Mine"_s);
    EXPECT_EQ(ticked(), (QStringList{u"bk1"_s, u"bk2"_s, u"dct1"_s}));

    lib.FillSetsMenu();
    // Only library sets are offered for deletion: the built-in BTL. sets are in the same ini, yet
    // the menu has a single action.
    ASSERT_EQ(lib.mnuDelete->actions().size(), 1);
    lib.mnuDelete->actions().first()->trigger();
    EXPECT_FALSE(ini.SectionExists(u"SETS. Mine"_s));
}

// ---- Book view ----

// The reader makes a set of the books only, "Just books", in the module-set
// editor opened from the view, and saves it.
void SaveJustBooksInTheEditor(TFmBookView& view)
{
    // The runner has to be in place before the trigger, which opens the editor and returns when it
    // is done. The cast relies on cmdOrganize opening no other kind of dialog.
    TScopedEditDialogRunner runner([](QDialog& d) {
        auto& e = static_cast<TfrmCustomizeBookTabs&>(d);
        e.pages->setCurrentIndex(0);
        e.optChooseDirectly->setChecked(true);
        e.chkDcts->setChecked(false);
        e.chkCmts->setChecked(false);
        e.chkSaveComb->setChecked(true);
        e.txtSaveComb->setText(u"Just books"_s);
        e.cmdOK->click();
        // Returns the result that the OK click produced and not a fixed Accepted, so if the editor
        // refuses to close, the view is not told that it was accepted.
        return d.result();
    });
    view.cmdOrganize->trigger();
}

TEST_F(BookSetsTest, BookViewTakesTheSetTheEditorSaved)
{
    TFmBookView view;
    view.SetIni(&ini);
    EXPECT_TRUE(view.cmdOrganize->isEnabled());
    SaveJustBooksInTheEditor(view);
    // The view switches to the saved set by itself: the test never loads it by name.
    EXPECT_EQ(view.GetCurModulesSetName(), u"Just books"_s);
    EXPECT_EQ(view.GetAllModules(), (TModules{gModules->GetModule(u"bk1"_s), gModules->GetModule(u"bk2"_s)}));
    view.FillModuleSetsMenu();
    bool listed = false;
    for (QAction* a : view.tlbxModules->cmdOptionsMenu->actions())
        listed = listed || a->text() == u"Just books"_s;
    EXPECT_TRUE(listed);
}

// New tabs that leave the shown module out once stayed where their buttons
// were made, over the options button, until something else arranged the
// bar: the reader's first click on the options button picked a tab.
TEST_F(BookSetsTest, NewTabsWithoutTheShownModuleLeaveTheOptionsButtonFree)
{
    const struct {
        const char* how;
        // Each case replaces the tabs in its own way, but both must end with the same two books,
        // so the geometry checks can be shared.
        std::function<void(TFmBookView&)> replaceTabs;
    } cases[] = {
        {"a set saved in the editor",
         [](TFmBookView& view) {
             SaveJustBooksInTheEditor(view);
         }},
        {"a saved set from the options menu", [](TFmBookView& view) { view.LoadModuleSet(u"Books"_s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TFmBookView view;
        view.SetIni(&ini);
        view.resize(700, 300);
        view.show();
        view.CreateTabs(nullptr);  // every module, the dictionary shown
        // The dictionary has to be the shown module here, because the case under test is a new set
        // that does not contain it.
        ASSERT_TRUE(view.SelectTab(gModules->GetModule(u"dct1"_s)));
        // No events are processed between this call and the checks, so the bar has to be arranged
        // by the time the call returns. Adding a processEvents here would let a late layout pass
        // unnoticed.
        c.replaceTabs(view);
        ASSERT_EQ(view.GetAllModules(), (TModules{gModules->GetModule(u"bk1"_s), gModules->GetModule(u"bk2"_s)}));
        TModuleBar* bar = view.tlbxModules;
        // What a click at the middle of each fixed item reaches.
        const QList<QWidget*> fixedItems{bar->cmdOptions, bar->cmdTabsInMultipleRows, bar->edtVol};
        for (QWidget* fixed : fixedItems) {
            // childAt returns the topmost child at that point, which may be an inner part of the
            // item itself, so a descendant counts as a hit too.
            QWidget* hit = bar->childAt(fixed->geometry().center());
            EXPECT_TRUE(hit == fixed || fixed->isAncestorOf(hit))
                << fixed->objectName().toStdString() << " is covered by "
                << (hit ? hit->metaObject()->className() : "nothing");
        }
        // The tabs have to begin to the right of edtVol, which catches an overlap that misses the
        // centre points tested above.
        for (QAction* tab : bar->TopItems())
            EXPECT_GT(bar->ButtonOf(tab)->geometry().left(), bar->edtVol->geometry().right())
                << tab->text().toStdString();
    }
}

}  // namespace
