#include "uFrmNewModule.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvTestUtil.h"
#include "uBiblicalLngModel.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets its own folder tree, configuration and shown dialog. Tests change the widgets
// directly and read the result from Path(), FMessages and FBrowseStarts.
class NewModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mods-x shares its first letters with mods, so a containment check that only compared
        // string prefixes would wrongly accept it.
        qvtest::UseScratchProgram(FRoot.path(), {u"mods"_s, u"mods-x"_s});
        qvtest::UseEnglishLocalization(FRoot.filePath(u"langs"_s));
        // Books has to exist because the expected proposals lie in it. Commentaries is
        // deliberately not made here; the kind switch test creates it halfway through.
        QDir().mkpath(GetUserDataFolder() + u"Books"_s);
        iniFile = std::make_unique<TqVMemIniFileEx>(FRoot.filePath(u"config.ini"_s));
        // The scanned folders: the user-data folder and "mods" (not "mods-x").
        iniFile->WriteString(u"general"_s, u"module.root.paths"_s, FRoot.filePath(u"mods"_s));
        // Known folders left from an earlier test are dropped before the scan. The scan comes
        // after the ini value is written, because the assertion below expects it to pick up the
        // mods folder from there.
        qvFileManagerFinalize();
        LoadKnownFilenames();
        ASSERT_TRUE(TFileManager::GetKnownDirectories().contains(FRoot.filePath(u"mods/"_s)));
        // Each message box is answered with OK at once and its text kept, so a refusal can't block
        // the test waiting for a user.
        FHook.emplace([this](const QString& text, const QString&, unsigned) {
            FMessages.append(text);
            return IDOK;
        });
        d = std::make_unique<TfrmNewModule>();
        d->show();
    }
    void TearDown() override
    {
        // The dialog goes first, while the message hook and iniFile it may use still exist.
        d.reset();
        FHook.reset();
        qvFileManagerFinalize();
        iniFile.reset();
    }

    // The save dialog answers with these paths in turn, then Cancel.
    void Browse(QStringList answers)
    {
        // The lambda owns a copy of the answers and is mutable so that it can use them up. An
        // empty string stands for Cancel, which ends a dialog that asks again after a refusal.
        d->SaveDialog = [this, answers](const QString& folder, const QString& name) mutable {
            FBrowseStarts.append(QDir(folder).filePath(name));
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        d->cmdBrowseClick();
    }

    // Declared first and so destroyed last: the folder outlives the other members.
    QTemporaryDir FRoot;
    std::unique_ptr<TfrmNewModule> d;
    std::optional<TScopedMessageBoxHook> FHook;
    QStringList FMessages, FBrowseStarts;
};

TEST_F(NewModuleTest, ProposedPathFromTheTitle)
{
    d->optDct->setChecked(true);
    // The slash becomes a space, and the colon with the space after it leaves just one, so
    // "My/Notes: 2" gives "My Notes 2".
    d->txtTitle->setText(u"My/Notes: 2"_s);
    EXPECT_EQ(d->Path(), GetUserDataFolder() + u"Books/My Notes 2.dct.qvm"_s);
    EXPECT_FALSE(d->cmdOK->isEnabled());  // no abbreviation yet
    d->txtAbbrev->setText(u"MN"_s);
    EXPECT_TRUE(d->cmdOK->isEnabled());
}

TEST_F(NewModuleTest, FileNameOfATitle)
{
    // Characters not fit for a file name turn into spaces and a run of spaces shrinks to one, but
    // a single leading space stays.
    const std::pair<const char*, const char*> cases[] = {
        {"My/Notes: 2", "My Notes 2"}, {"a<b>c|d", "a b c d"}, {" lead", " lead"}, {"a\"*?b", "a b"}, {"x    y", "x y"},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(NewModuleFileName(QString::fromUtf8(title)), QString::fromUtf8(name)) << title;
}

TEST_F(NewModuleTest, KindSwitchSwapsExtensionAndKeepsFolder)
{
    d->optDct->setChecked(true);
    d->txtTitle->setText(u"Notes"_s);
    // Only the extension changes, from .dct.qvm to .cmt.qvm; the path stays in Books although the
    // kind is now a commentary.
    d->optCmt->setChecked(true);
    EXPECT_EQ(d->Path(), GetUserDataFolder() + u"Books/Notes.cmt.qvm"_s);
    // The next change of the title proposes the commentaries' folder.
    QDir().mkpath(GetUserDataFolder() + u"Commentaries"_s);
    d->txtTitle->setText(u"Notes2"_s);
    EXPECT_EQ(d->Path(), GetUserDataFolder() + u"Commentaries/Notes2.cmt.qvm"_s);
    d->optMap->setChecked(true);
    EXPECT_EQ(d->Path(), GetUserDataFolder() + u"Commentaries/Notes2.map.qvm"_s);
}

TEST_F(NewModuleTest, EmptyTitleShowsDotsAndDisablesOk)
{
    d->optBk->setChecked(true);
    // With the abbreviation filled in, the blank title is the only thing left that can disable OK.
    d->txtAbbrev->setText(u"AB"_s);
    d->txtTitle->setText(u"   "_s);
    EXPECT_EQ(d->Path(), u"..."_s);
    EXPECT_FALSE(d->cmdOK->isEnabled());
}

TEST_F(NewModuleTest, LanguageBoxesNeedTheirDatabase)
{
    // The rest of the test relies on no Hebrew database being loaded.
    ASSERT_FALSE(g_Hebrew);
    d->optCmt->setChecked(true);
    EXPECT_FALSE(d->chkHeb->isEnabled());
    d->optDct->setChecked(true);
    EXPECT_TRUE(d->chkHeb->isEnabled());
    EXPECT_FALSE(d->chkGloss->isEnabled());
    // click() acts as the user would, so the dialog's own handler runs and takes the tick back.
    d->chkHeb->click();
    EXPECT_FALSE(d->chkHeb->isChecked());
    // setChecked() doesn't emit clicked(), so the handler is called by hand. With the Hebrew box
    // cleared, the gloss box loses its tick and is disabled again.
    d->chkGloss->setChecked(true);
    d->LanguageBoxChanged();
    EXPECT_FALSE(d->chkGloss->isChecked());
    EXPECT_FALSE(d->chkGloss->isEnabled());
}

TEST_F(NewModuleTest, BrowsedNamesGetTheKindExtension)
{
    struct Case {
        const char* chosen;
        const char* shown;
    };
    // A bare .qvm gets the extension of the chosen kind. A name that already carries a kind keeps
    // it, even .gbk under a dictionary, and a name without .qvm is left as typed.
    const Case cases[] = {
        {"Notes.qvm", "Notes.dct.qvm"},
        {"Notes.gbk.qvm", "Notes.gbk.qvm"},
        {"Notes.txt", "Notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        d->optDct->setChecked(true);
        d->txtTitle->setText(u"T"_s);
        const QString mods = FRoot.filePath(u"mods"_s);
        Browse({QDir(mods).filePath(QString::fromLatin1(c.chosen))});
        EXPECT_EQ(d->Path(), QDir(mods).filePath(QString::fromLatin1(c.shown)));
        EXPECT_TRUE(d->lblPathTip->isEnabled());
        // The folder of an accepted choice is remembered in the configuration, with a trailing
        // slash.
        EXPECT_EQ(iniFile->ReadString(u"general"_s, u"new.mod.def.dir"_s, QString()), mods + u'/');
        // A browsed path is no longer recomputed; clicking "Path:" returns.
        d->txtTitle->setText(u"Other"_s);
        EXPECT_EQ(d->Path(), QDir(mods).filePath(QString::fromLatin1(c.shown)));
        // This also puts the dialog back to proposing paths, which the next case needs when it
        // sets the title again.
        d->lblPathClick();
        EXPECT_EQ(d->Path(), GetUserDataFolder() + u"Books/Other.dct.qvm"_s);
    }
}

TEST_F(NewModuleTest, FolderOutsideTheKnownOnesIsRefused)
{
    d->optDct->setChecked(true);
    d->txtTitle->setText(u"T"_s);
    const QString before = d->Path();
    // "mods-x" beside the known "mods" is outside it.
    for (const QString& outside : {FRoot.filePath(u"mods-x/Notes.qvm"_s), FRoot.filePath(u"Notes.qvm"_s)}) {
        SCOPED_TRACE(outside.toStdString());
        // Both cases share one dialog and fixture, so the records of the first must not count for
        // the second.
        FMessages.clear();
        FBrowseStarts.clear();
        // The single answer is refused and the second call finds the list empty, so the loop ends
        // with Cancel.
        Browse({outside});
        ASSERT_EQ(FMessages.size(), 1);
        EXPECT_TRUE(FMessages[0].startsWith(u"You cannot save your new module in that folder."_s));
        // The message lists the known folders one to a line. The slash and carriage return
        // directly after "mods" make sure that mods-x can't satisfy the check.
        EXPECT_TRUE(FMessages[0].contains(u"  - "_s + FRoot.filePath(u"mods"_s) + u"/\r"_s));
        EXPECT_EQ(d->Path(), before);
        // The dialog started again in the user-data folder with the name.
        ASSERT_EQ(FBrowseStarts.size(), 2);
        EXPECT_EQ(FBrowseStarts[1], GetUserDataFolder() + u"Notes.qvm"_s);
    }
}

TEST_F(NewModuleTest, ExistingFilesAreNeverOffered)
{
    // The file lies in a known folder, so the folder check passes and the refusal can only come
    // from the file being there.
    const QString existing = FRoot.filePath(u"mods/Taken.dct.qvm"_s);
    qvtest::WriteAll(existing, "x");
    d->optDct->setChecked(true);
    d->txtTitle->setText(u"T"_s);
    Browse({existing});
    // value(0) yields an empty string when no message was shown, so the test fails instead of
    // reading past the end.
    EXPECT_EQ(FMessages.value(0), _rcw(u"rc_newmod_fileexists"_s));
    // The proposed path of an existing file is refused by OK.
    qvtest::WriteAll(GetUserDataFolder() + u"Books/T.dct.qvm"_s, "x");
    // The abbreviation is filled in so that the existing file, not a missing field, is what stops
    // OK.
    d->txtAbbrev->setText(u"T"_s);
    d->cmdOKClick();
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(QFile(existing).size(), 1);
}

TEST_F(NewModuleTest, OkGivesTheFieldsTheCallerReads)
{
    d->optDct->setChecked(true);
    d->txtTitle->setText(u"Lexicon"_s);
    d->txtAbbrev->setText(u"LEX"_s);
    d->txtDescr->setText(u"Words"_s);
    d->cmdOKClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The caller reads the kind and the widgets after the dialog has closed, so they must still
    // hold the input then.
    EXPECT_EQ(d->Kind(), TNewModuleKind::Dictionary);
    EXPECT_FALSE(d->chkHeb->isChecked());
    EXPECT_FALSE(d->chkGrk->isChecked());
    EXPECT_FALSE(d->chkGloss->isChecked());
    EXPECT_EQ(d->txtTitle->text(), u"Lexicon"_s);
    EXPECT_EQ(d->txtAbbrev->text(), u"LEX"_s);
    EXPECT_EQ(d->txtDescr->text(), u"Words"_s);
    EXPECT_EQ(d->lblPathShow->text(), GetUserDataFolder() + u"Books/Lexicon.dct.qvm"_s);
    EXPECT_FALSE(QFileInfo::exists(d->Path()));  // the dialog creates nothing
}

TEST(PathIsInFolder, WholeComponents)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(u"data/mods/sub"_s);
    QDir(root.path()).mkpath(u"data/mods-x"_s);
    const QString r = root.path();
    struct Case {
        QString path, folder;
        bool in;
    };
    // The sibling mods-x is outside, also when reached through "..", which must be resolved before
    // comparing. A folder that doesn't exist yet counts as inside, and so does the folder itself;
    // letter case matters and an empty path is never inside.
    const Case cases[] = {
        {r + u"/data/mods/a.qvm"_s, r + u"/data/mods"_s, true},
        {r + u"/data/mods/sub/a.qvm"_s, r + u"/data/mods/"_s, true},
        {r + u"/data/mods-x/a.qvm"_s, r + u"/data/mods"_s, false},
        {r + u"/data/mods/../mods-x/a.qvm"_s, r + u"/data/mods"_s, false},
        {r + u"/data/mods/new/a.qvm"_s, r + u"/data/mods"_s, true},
        {r + u"/data/mods"_s, r + u"/data/mods"_s, true},
        {r + u"/data/Mods/a.qvm"_s, r + u"/data/mods"_s, false},
        {QString(), r, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIsInFolder(c.path, c.folder), c.in) << c.path.toStdString();
}

// Saves a picture of the dialog into QV_SCREENSHOT_DIR when it is set.
TEST_F(NewModuleTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    d->optDct->setChecked(true);
    d->txtTitle->setText(u"My/Notes: 2"_s);
    d->txtAbbrev->setText(u"MN2"_s);
    d->txtDescr->setText(u"Notes on words"_s);
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QDir(dir).filePath(u"new_module.png"_s)));
}

}  // namespace
