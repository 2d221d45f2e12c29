// The skin editor's logic without its window: the inspector, the element
// clipboard, the modified flag, the questions before a skin is dropped, the
// save with its picture (and what a failing save leaves on the disk), Open,
// the element list, and the editor's always-on trace.

#include "qvSkinEditor.h"

#include "qvDebug.h"
#include "qvEditorSkins.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvPrompt.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tst_qvSkinEditor {

// Not a real image: the tests compare these bytes to see whether a picture file was written,
// replaced or left alone.
const QByteArray kPicture = "picture of the preview";

// The window's side, answered by the test.
struct TFakeHost : ISkinEditorHost {
    // Given to every question, the one about unsaved changes as well as the one about replacing a
    // file.
    int answer = IDYES;
    QString saveFile;  // empty: the save dialog is cancelled
    QString openFile;
    bool newDialogOk = true;
    // Plays the part of the user filling in the new-skin dialog, and runs only when that dialog is
    // accepted.
    std::function<void()> onNewDialog;
    // Writes kPicture when not set.
    std::function<bool(const QString&, QString*)> screenshot;

    // Records of the calls, in order. A question is kept as "text | caption", so one comparison
    // checks both.
    QStringList questions, warnings, screenshotPaths, proposals;
    int saveDialogs = 0, openDialogs = 0, newDialogs = 0, applied = 0;

    int AskYesNoCancel(const QString& text, const QString& caption) override
    {
        questions << text + u" | "_s + caption;
        return answer;
    }
    void Warn(const QString& text, const QString&) override { warnings << text; }
    // The proposal is recorded even when the dialog is then cancelled, so proposals has one entry
    // for each save dialog.
    QString ChooseSaveFile(const QString& current) override
    {
        ++saveDialogs;
        proposals << current;
        return saveFile;
    }
    QString ChooseOpenFile(const QString&) override
    {
        ++openDialogs;
        return openFile;
    }
    // The callback runs before the method returns, so the skin is already filled in when the
    // editor learns that the dialog was accepted.
    bool RunNewSkinDialog() override
    {
        ++newDialogs;
        if (newDialogOk && onNewDialog)
            onNewDialog();
        return newDialogOk;
    }
    // Records the path before the writer runs, so failed attempts are listed too. A replacement
    // writer that returns false should also fill in the error text.
    bool WriteScreenshot(const QString& path, QString* error) override
    {
        screenshotPaths << path;
        if (screenshot)
            return screenshot(path, error);
        qvtest::WriteAll(path, kPicture);
        return true;
    }
    void ApplySkinChanges() override { ++applied; }
};

// Gives each test an empty folder, a manager with one skin and an editor. The editor is built from
// skins and host and is therefore declared after them, as members are constructed in the order of
// their declaration. It works on the manager's current skin, so a change made through skins shows
// in editor.Skin() and the other way round.
class SkinEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
        // that could not be created.
        ASSERT_TRUE(dir.isValid());
        skins.AddSkin(u"Start"_s, TSpTBXOffice2010BlueSkin::FillOptions);
        ASSERT_TRUE(skins.SetSkin(u"Start"_s));
        // The name inside the skin is separate from "Start", the key it is registered under;
        // "Blue" is what the saved files contain.
        skins.CurrentSkin().SkinName = u"Blue"_s;
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Hidden files are listed too, so a temporary file left over under a dotted name would be
    // noticed. Folders are not listed.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    TSkinManager skins;
    TFakeHost host;
    TSkinEditor editor{skins, host};
};

// Makes an element whose parts differ from one seed to the next. Seed 3 gives body type 3, border
// type 0 and text 0x202023; seed 7 gives 7, 1 and 0x202027. The paste test can thus tell for each
// part where it came from. Some slots stay clNone so that unset colours are copied as well.
TSkinOptionCategory Distinct(int seed)
{
    return {{seed % 11, {TColor(0x010101 * seed), TColor(0x020202 + seed), clNone, TColor(0x0A0B0C + seed)}},
            {seed % 3, {TColor(0x111111 + seed), clNone, TColor(0x121212 + seed), TColor(0x131313 + seed)}},
            TColor(0x202020 + seed)};
}

// ---- inspector ----

TEST_F(SkinEditor, InspectorStoreAndLoadRoundTripTouchesOnlyTheSelectedElement)
{
    struct TCase {
        TSpTBXSkinComponentsType component;
        TSpTBXSkinStatesType state;
        // The braces give name, author, version, three flags, body type and its four colours,
        // border type and its four colours, and the text colour.
        TInspectorValues values;
    };
    const TCase cases[] = {
        {skncButton,
         sknsHotTrack,
         {u"Night"_s, u"Me"_s, 3, 7, true, false, true, 9, {0x000001, 0x000002, 0x000003, 0x000004}, 2,
          {0x000005, clNone, 0x000007, 0x000008}, 0x00FFFFFF}},
        {skncWindowTitleBar,
         sknsNormal,
         {u"Night 2"_s, QString(), 0, 0, false, true, false, 0, {clNone, clNone, clNone, clNone}, 0,
          {clNone, clNone, clNone, clNone}, clNone}},
        {skncTrackBarButton,
         sknsPushed,
         {u"Ünïcode"_s, u"A. N. Other"_s, 10, 99, true, true, true, 10, {0x00FF0000, 0x0000FF00, clNone, 0x000000FF}, 1,
          {0x00ABCDEF, 0x00ABCDEF, clNone, clNone}, 0x00010203}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE((TSkinOptions::ComponentName(c.component) + u'.' + TSkinOptions::StateName(c.state)).toStdString());
        // A copy, taken anew in each round, because the cases run on one editor and build on each
        // other's changes.
        const TSkinOptions before = editor.Skin();
        const int applied = host.applied;
        editor.SelectElement(c.component, c.state);
        // Writes more than the selected element: name, author, version and the three office flags
        // belong to the whole skin, which is why they are put back below too.
        editor.StoreInspector(c.values);

        // Reads the values back out of the skin, so a field lost on the way in or on the way out
        // shows up here.
        EXPECT_EQ(editor.LoadInspector(), c.values);
        EXPECT_TRUE(editor.Modified());
        EXPECT_EQ(host.applied, applied + 1);
        // Everything else stays: put the one element back and compare.
        TSkinOptions other = editor.Skin();
        // After this and the following lines the skins must be equal again; a difference that
        // remains means the store touched another element.
        other.Options(c.component, c.state) = before.Options(c.component, c.state);
        other.SkinName = before.SkinName;
        other.SkinAuthor = before.SkinAuthor;
        other.VerMaj = before.VerMaj;
        other.VerMin = before.VerMin;
        other.OfficeIcons = before.OfficeIcons;
        other.OfficeMenu = before.OfficeMenu;
        other.OfficeStatusBar = before.OfficeStatusBar;
        EXPECT_TRUE(other == before);
    }
}

TEST_F(SkinEditor, TypeBoxWithoutChoiceKeepsTheElementsTypes)
{
    editor.SelectElement(skncButton, sknsNormal);
    TInspectorValues v = editor.LoadInspector();
    v.BodyType = 4;
    v.BorderType = 2;
    // Puts known types into the element first, so that the second store has something to keep.
    editor.StoreInspector(v);
    // -1 stands for a type box without a choice. It must not be written into the skin as a type.
    v.BodyType = -1;
    v.BorderType = -1;
    // Changes in the same store, which shows that a missing type holds back the types and not the
    // rest of the values.
    v.TextColor = 0x00123456;
    editor.StoreInspector(v);
    const TInspectorValues after = editor.LoadInspector();
    EXPECT_EQ(after.BodyType, 4);
    EXPECT_EQ(after.BorderType, 2);
    EXPECT_EQ(after.TextColor, TColor(0x00123456));
}

TEST_F(SkinEditor, NameAuthorAndVersionEditsSetModifiedOnlyWhenTheyChangeSomething)
{
    struct TCase {
        const char* what;
        QString name, author;
        int verMaj, verMin;
        // The expected flag after the store. A case changes one field at a time, so a comparison
        // that forgets that field fails in its own row.
        bool modified;
    };
    skins.CurrentSkin().SkinAuthor = u"Me"_s;
    skins.CurrentSkin().VerMaj = 1;
    skins.CurrentSkin().VerMin = 0;
    const TCase cases[] = {
        {"nothing changed", u"Blue"_s, u"Me"_s, 1, 0, false},
        {"name", u"Blue 2"_s, u"Me"_s, 1, 0, true},
        {"author", u"Blue"_s, u"You"_s, 1, 0, true},
        {"major version", u"Blue"_s, u"Me"_s, 2, 0, true},
        {"minor version", u"Blue"_s, u"Me"_s, 1, 5, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an editor whose flag is still clear, as a change made by an earlier row
        // would leave it set.
        TSkinManager own;
        own.AddSkin(u"Start"_s, TSpTBXOffice2010BlueSkin::FillOptions);
        own.SetSkin(u"Start"_s);
        own.CurrentSkin().SkinName = u"Blue"_s;
        // The version is left as FillOptions sets it. The first row stores 1.0 and expects no
        // change, so it relies on that version being 1.0.
        own.CurrentSkin().SkinAuthor = u"Me"_s;
        TFakeHost ownHost;
        TSkinEditor ed(own, ownHost);
        const TSkinOptions before = own.CurrentSkin();
        ed.StoreProperties(c.name, c.author, c.verMaj, c.verMin);
        EXPECT_EQ(ed.Modified(), c.modified);
        EXPECT_EQ(ownHost.applied, 0);  // nothing of them shows in the preview
        EXPECT_EQ(own.CurrentSkin().SkinName, c.name);
        EXPECT_EQ(own.CurrentSkin().SkinAuthor, c.author);
        EXPECT_EQ(own.CurrentSkin().VerMaj, c.verMaj);
        EXPECT_EQ(own.CurrentSkin().VerMin, c.verMin);
        // With the four properties put back, the skin must equal the one from before, so no
        // element was touched.
        TSkinOptions rest = own.CurrentSkin();
        rest.SkinName = before.SkinName;
        rest.SkinAuthor = before.SkinAuthor;
        rest.VerMaj = before.VerMaj;
        rest.VerMin = before.VerMin;
        EXPECT_TRUE(rest == before);
    }
}

// ---- element clipboard ----

TEST_F(SkinEditor, EachPasteCopiesOnlyItsPartAndSetsModified)
{
    struct TCase {
        TPasteKind kind;
        bool body, borders, text;
    };
    const TCase cases[] = {
        {TPasteKind::All, true, true, true},
        {TPasteKind::Body, true, false, false},
        {TPasteKind::Borders, false, true, false},
        {TPasteKind::Text, false, false, true},
    };
    // The two elements differ in body, borders and text, so a part copied by mistake cannot go
    // unnoticed.
    const TSkinOptionCategory source = Distinct(3), target = Distinct(7);
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TSkinManager own;
        own.AddSkin(u"Start"_s, TSpTBXOffice2010BlueSkin::FillOptions);
        own.SetSkin(u"Start"_s);
        TFakeHost ownHost;
        TSkinEditor ed(own, ownHost);
        // Written straight into the manager's skin and not through the editor, so the modified
        // flag stays clear for the checks that follow.
        own.CurrentSkin().Options(skncMenuItem, sknsChecked) = source;
        own.CurrentSkin().Options(skncTab, sknsHotTrack) = target;
        // Before the first Copy a paste has nothing to give.
        ed.SelectElement(skncTab, sknsHotTrack);
        // With an empty clipboard Paste has to return false and leave skin, flag and preview as
        // they are, instead of pasting an empty element.
        const TSkinOptions untouched = own.CurrentSkin();
        EXPECT_FALSE(ed.Paste(c.kind));
        EXPECT_TRUE(own.CurrentSkin() == untouched);
        EXPECT_FALSE(ed.Modified());
        EXPECT_EQ(ownHost.applied, 0);
        ed.SelectElement(skncMenuItem, sknsChecked);
        ed.Copy();
        EXPECT_FALSE(ed.Modified());  // copying changes nothing
        // Taken after Copy and before Paste, so the comparison at the end covers the paste alone.
        const TSkinOptions before = own.CurrentSkin();

        ed.SelectElement(skncTab, sknsHotTrack);
        EXPECT_TRUE(ed.Paste(c.kind));
        const TSkinOptionCategory& got = own.CurrentSkin().Options(skncTab, sknsHotTrack);
        EXPECT_EQ(got.Body, c.body ? source.Body : target.Body);
        EXPECT_EQ(got.Borders, c.borders ? source.Borders : target.Borders);
        EXPECT_EQ(got.TextColor, c.text ? source.TextColor : target.TextColor);
        EXPECT_TRUE(ed.Modified());
        EXPECT_EQ(ownHost.applied, 1);
        // Pasting does not use up the clipboard: the whole element stays there even after a paste
        // of one part.
        EXPECT_EQ(ed.Clipboard(), source);
        TSkinOptions rest = own.CurrentSkin();
        // Puts the target back as it was; any other element changed by the paste would make the
        // comparison fail.
        rest.Options(skncTab, sknsHotTrack) = target;
        EXPECT_TRUE(rest == before);
    }
}

// ---- questions and saving ----

TEST_F(SkinEditor, SaveQuestionMatrix)
{
    struct TCase {
        bool modified;
        int answer;
        bool saveFails;
        // Whether the caller may go on and drop the skin. It is false when the reader cancels, and
        // also when the reader wants to save and the save fails.
        bool result;
        bool asked, written, modifiedAfter;
    };
    // Without a change the answer plays no part, as nothing is asked. After No the result is true
    // but the flag stays set, because the question by itself does not discard anything. Yes with a
    // failing save must come back as false, otherwise the caller would drop work that is not on
    // the disk.
    const TCase cases[] = {
        {false, IDYES, false, true, false, false, false},
        {false, IDNO, true, true, false, false, false},
        {false, IDCANCEL, false, true, false, false, false},
        {true, IDYES, false, true, true, true, false},
        {true, IDYES, true, false, true, false, true},
        {true, IDNO, false, true, true, false, true},
        {true, IDNO, true, true, true, false, true},
        {true, IDCANCEL, false, false, true, false, true},
        {true, IDCANCEL, true, false, true, false, true},
    };
    // Numbers the files, so a file written in one row cannot satisfy the existence check of
    // another.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "modified " << c.modified << ", answer " << c.answer << ", save fails "
                                        << c.saveFails);
        TSkinManager own;
        own.AddSkin(u"Start"_s, TSpTBXOffice2010BlueSkin::FillOptions);
        own.SetSkin(u"Start"_s);
        own.CurrentSkin().SkinName = u"Blue"_s;
        TFakeHost ownHost;
        TSkinEditor ed(own, ownHost);
        // Storing the loaded values back sets the flag although nothing differs, unlike
        // StoreProperties, which compares first.
        if (c.modified)
            ed.StoreInspector(ed.LoadInspector());
        ownHost.answer = c.answer;
        // A folder that does not exist cannot take the file.
        const QString file = Path(c.saveFails ? u"missing/s%1.skn"_s.arg(n) : u"s%1.skn"_s.arg(n));
        ++n;
        ownHost.saveFile = file;

        EXPECT_EQ(ed.ConfirmSaveChanges(), c.result);
        EXPECT_EQ(ownHost.questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            // The caption says Untitled because this editor has not yet opened or saved a file.
            EXPECT_EQ(ownHost.questions.value(0), u"Save changes to the current skin? | Untitled - Hueloomery"_s);
        }
        EXPECT_EQ(QFileInfo::exists(file), c.written);
        EXPECT_EQ(ed.Modified(), c.modifiedAfter);
        // A warning is expected only if a save was tried and failed, that is for Yes together with
        // the missing folder.
        EXPECT_EQ(ownHost.warnings.size(), c.asked && c.answer == IDYES && c.saveFails ? 1 : 0);
        // The path is taken over after a successful save and not before, so a failed one leaves
        // the editor without a file.
        EXPECT_EQ(ed.FilePath(), c.written ? file : QString());
    }
}

TEST_F(SkinEditor, NewOpenAndExitAskOnlyAfterAChange)
{
    // Each scenario ends with the question before the skin is dropped; the
    // reader answers Cancel.
    struct TCase {
        const char* what;
        // Brings a new editor into the state under test. It is a function because each case is set
        // up again for all three commands.
        std::function<void(TSkinEditor&)> before;
        bool asked;
    };
    // Needed by the cases that open it and by the Open command, whose fake dialog returns this
    // path.
    ASSERT_TRUE(editor.Skin().SaveToFile(Path(u"saved.skn"_s)));
    // In the paste case the element is copied onto itself, and that still counts as a change. The
    // last case shows that OpenFile clears the flag and does not ask by itself; the question
    // belongs to Open.
    const TCase cases[] = {
        {"fresh", [](TSkinEditor&) {}, false},
        {"after Open", [this](TSkinEditor& e) { e.OpenFile(Path(u"saved.skn"_s)); }, false},
        {"inspector change", [](TSkinEditor& e) { e.StoreInspector(e.LoadInspector()); }, true},
        {"only the name", [](TSkinEditor& e) { e.StoreProperties(u"Other"_s, QString(), 1, 0); }, true},
        {"a paste",
         [](TSkinEditor& e) {
             e.Copy();
             e.Paste(TPasteKind::Text);
         },
         true},
        {"change then Open",
         [this](TSkinEditor& e) {
             e.Copy();
             e.Paste(TPasteKind::All);
             e.OpenFile(Path(u"saved.skn"_s));
         },
         false},
    };
    for (const TCase& c : cases) {
        // A fresh manager and editor for each command, since New and Open replace the skin and
        // clear the flag.
        for (const char* command : {"New", "Open", "Exit"}) {
            SCOPED_TRACE(testing::Message() << c.what << ", then " << command);
            TSkinManager own;
            own.AddSkin(u"Start"_s, TSpTBXOffice2010BlueSkin::FillOptions);
            own.SetSkin(u"Start"_s);
            TFakeHost ownHost;
            ownHost.answer = IDCANCEL;
            ownHost.openFile = Path(u"saved.skn"_s);
            TSkinEditor ed(own, ownHost);
            c.before(ed);
            // Copied after the setup step, so that a cancelled command can be compared with the
            // skin as the reader left it.
            const TSkinOptions skin = own.CurrentSkin();
            // Exit has no command of its own here: it stands for ConfirmSaveChanges alone, the
            // question New and Open ask first.
            bool done = false;
            if (qstrcmp(command, "New") == 0)
                done = ed.New();
            else if (qstrcmp(command, "Open") == 0)
                done = ed.Open();
            else
                done = ed.ConfirmSaveChanges();
            EXPECT_EQ(ownHost.questions.size(), c.asked ? 1 : 0);
            // Without a question New and Open go through, because the fake accepts the new dialog
            // and the file to open exists. With a question the Cancel answer stops them.
            EXPECT_EQ(done, !c.asked);
            if (c.asked) {  // cancelled: nothing happened
                EXPECT_EQ(ownHost.newDialogs + ownHost.openDialogs, 0);
                EXPECT_TRUE(own.CurrentSkin() == skin);
                EXPECT_TRUE(ed.Modified());
            }
        }
    }
}

TEST_F(SkinEditor, NewAndOpenLeaveACleanSkinAndTheFirstElementSelected)
{
    ASSERT_TRUE(editor.Skin().SaveToFile(Path(u"a.skn"_s)));
    // Lets New and Open get past their question by giving up the change without saving it.
    host.answer = IDNO;
    host.openFile = Path(u"a.skn"_s);
    // Does what the accepted dialog would do: it changes the manager's current skin while New is
    // still running.
    host.onNewDialog = [this] { skins.CurrentSkin().SkinName = u"Fresh"_s; };

    editor.Copy();
    // Moves away from the first element, otherwise the reset of the selection could not be seen.
    // The paste sets the flag that Open has to clear.
    editor.SelectElement(skncTab, sknsPushed);
    editor.Paste(TPasteKind::All);
    ASSERT_TRUE(editor.Open());
    EXPECT_EQ(editor.FilePath(), Path(u"a.skn"_s));
    EXPECT_EQ(editor.Caption(), u"a.skn - Hueloomery"_s);
    EXPECT_FALSE(editor.Modified());
    EXPECT_EQ(editor.SelectedComponent(), skncButton);
    EXPECT_EQ(editor.SelectedState(), sknsNormal);

    editor.SelectElement(skncTab, sknsPushed);
    editor.Paste(TPasteKind::All);
    ASSERT_TRUE(editor.New());
    EXPECT_EQ(editor.Skin().SkinName, u"Fresh"_s);
    // New forgets the file of the earlier skin; with the old path kept, the next Save would write
    // the new skin over it.
    EXPECT_EQ(editor.FilePath(), QString());
    EXPECT_EQ(editor.Caption(), u"Untitled - Hueloomery"_s);
    EXPECT_FALSE(editor.Modified());
    EXPECT_EQ(editor.SelectedComponent(), skncButton);

    // A cancelled dialog changes nothing.
    host.newDialogOk = false;
    // Makes a change first. Answering No to the question and then cancelling the dialog must not
    // lose the modified flag.
    editor.Paste(TPasteKind::Body);
    EXPECT_FALSE(editor.New());
    EXPECT_TRUE(editor.Modified());
}

TEST_F(SkinEditor, BlankNameIsRefusedWithItsMessage)
{
    struct TCase {
        QString name;
        bool blank;
    };
    // Blanks include line breaks, control characters and wide Unicode spaces, not just the space
    // key. A single dot is a name, and blanks around a letter do not make it blank.
    const TCase cases[] = {
        {QString(), true},
        {u"   "_s, true},
        {u"\t\r\n"_s, true},
        {u" \x01\x1F "_s, true},
        {u"\u00A0\u3000"_s, true},
        {u" a "_s, false},
        {u"."_s, false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(TSkinEditor::IsBlankName(c.name), c.blank);
        TSkinManager own;
        own.AddSkin(u"Start"_s, TSpTBXOffice2010BlueSkin::FillOptions);
        own.SetSkin(u"Start"_s);
        TFakeHost ownHost;
        TSkinEditor ed(own, ownHost);
        ed.StoreProperties(c.name, QString(), 1, 0);
        // Sets the modified flag in every case, whatever StoreProperties found. LoadInspector
        // brings the name stored just before along, so it is written back unchanged.
        ed.StoreInspector(ed.LoadInspector());
        ownHost.saveFile = Path(u"n%1.skn"_s.arg(n++));

        // The name is checked before the file dialog opens; a refused name gives one warning, no
        // dialog and no file.
        EXPECT_EQ(ed.SaveSkin(true), !c.blank);
        EXPECT_EQ(QFileInfo::exists(ownHost.saveFile), !c.blank);
        // A refused save has written nothing, so the flag must stay set.
        EXPECT_EQ(ed.Modified(), c.blank);
        if (c.blank) {
            EXPECT_EQ(ownHost.warnings,
                      QStringList{u"The Skin Name cannot be empty. Please specify a valid Skin Name."_s});
            EXPECT_EQ(ownHost.saveDialogs, 0);
        }
    }
}

TEST_F(SkinEditor, SaveAsWritesThePictureBesideAndSaveReusesTheFile)
{
    host.saveFile = Path(u"blue.skn"_s);
    editor.StoreInspector(editor.LoadInspector());
    ASSERT_TRUE(editor.SaveSkin(true));
    // The list holds exactly the two files, so it also shows that the temporary picture is gone.
    EXPECT_EQ(Files(), (QStringList{u"blue.png"_s, u"blue.skn"_s}));
    EXPECT_EQ(qvtest::ReadAll(Path(u"blue.png"_s)), kPicture);
    // The picture was written elsewhere in the folder and moved over.
    ASSERT_EQ(host.screenshotPaths.size(), 1);
    // Writing in the same folder keeps the final move on one file system, where it can be a plain
    // rename.
    EXPECT_EQ(QFileInfo(host.screenshotPaths[0]).absolutePath(), QFileInfo(Path(u"blue.png"_s)).absolutePath());
    EXPECT_NE(host.screenshotPaths[0], Path(u"blue.png"_s));
    EXPECT_TRUE(host.screenshotPaths[0].endsWith(u".png"_s));
    EXPECT_EQ(editor.Caption(), u"blue.skn - Hueloomery"_s);
    EXPECT_FALSE(editor.Modified());
    TSkinOptions loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Path(u"blue.skn"_s)));
    EXPECT_TRUE(loaded == editor.Skin());

    // Save goes to the same file without a dialog; when the file is gone it
    // asks again.
    host.saveFile.clear();
    editor.Skin().SkinAuthor = u"Me"_s;
    EXPECT_TRUE(editor.SaveSkin(false));
    EXPECT_EQ(host.saveDialogs, 1);
    // With its file gone, Save falls back to the dialog, and the cancelled dialog makes it return
    // false.
    QFile::remove(Path(u"blue.skn"_s));
    EXPECT_FALSE(editor.SaveSkin(false));
    EXPECT_EQ(host.saveDialogs, 2);

    // A chosen file gets ".skn" unless it has it: Quorvel lists only those,
    // and a skin called "x.png" would be replaced by its own picture.
    host.saveFile = Path(u"plain"_s);
    // The name "plain" becomes plain.skn, and its picture plain.png.
    ASSERT_TRUE(editor.SaveSkin(true));
    EXPECT_TRUE(QFileInfo::exists(Path(u"plain.skn"_s)));
    EXPECT_TRUE(QFileInfo::exists(Path(u"plain.png"_s)));
    host.saveFile = Path(u"shot.png"_s);
    ASSERT_TRUE(editor.SaveSkin(true));
    // Only ".skn" counts as the right ending, so shot.png becomes shot.png.skn. Its picture takes
    // the place of the last ending and is called shot.png.png.
    EXPECT_EQ(editor.FilePath(), Path(u"shot.png.skn"_s));
    EXPECT_TRUE(loaded.LoadFromFile(Path(u"shot.png.skn"_s)));
    EXPECT_EQ(qvtest::ReadAll(Path(u"shot.png.png"_s)), kPicture);
    // Before an existing file of the new name is replaced, the reader is
    // asked; No saves nothing.
    editor.Skin().SkinAuthor = u"Someone else"_s;
    host.answer = IDNO;
    // The dialog returned shot.png, which does not exist; the name with .skn added does. The file
    // dialog cannot have asked about that one, so the editor asks itself.
    EXPECT_FALSE(editor.SaveSkin(true));
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].contains(u"shot.png.skn\" already exists"_s)) << host.questions[0].toStdString();
    ASSERT_TRUE(loaded.LoadFromFile(Path(u"shot.png.skn"_s)));
    // The author from the earlier save, which proves that No left the file alone.
    EXPECT_EQ(loaded.SkinAuthor, u"Me"_s);
}

// Saving through a symbolic link replaces the file it points to; the link
// stays.
// A new skin is proposed into the reader's skins folder (an installed
// program folder is not theirs to write), named after the skin; a skin with
// a file of its own in a folder that can be written keeps its file.
TEST_F(SkinEditor, ANewSkinIsProposedIntoTheReadersSkinsFolder)
{
    // The colon cannot stand in every file system's names; the proposal below has an underscore in
    // its place.
    skins.CurrentSkin().SkinName = u"Evening: Blue"_s;
    host.saveFile = Path(u"kept.skn"_s);
    // A plain Save, but the skin has no file yet and so the dialog opens.
    ASSERT_TRUE(editor.SaveSkin(false));
    ASSERT_EQ(host.proposals.size(), 1);
    const QString folder = TSkinManager::UserSkinsFolder();
    ASSERT_FALSE(folder.isEmpty());
    // The name is appended directly, so UserSkinsFolder has to end with a separator.
    EXPECT_EQ(host.proposals.first(), folder + u"Evening_ Blue.skn"_s);
    // The test does not create this folder: it must exist by the time it is proposed, or the
    // reader could not save into it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Now the skin has a file in a folder that can be written, so its own path is proposed and not
    // the skins folder.
    editor.SaveSkin(true);
    ASSERT_EQ(host.proposals.size(), 2);
    EXPECT_EQ(host.proposals.last(), Path(u"kept.skn"_s));
}

TEST_F(SkinEditor, SaveThroughALinkKeepsTheLink)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"real"_s));
    const QString real = Path(u"real/blue.skn"_s);
    // Content that is no skin, so the load below can succeed only if the file behind the link was
    // replaced.
    qvtest::WriteAll(real, "old");
    ASSERT_TRUE(QFile::link(real, Path(u"link.skn"_s)));
    host.saveFile = Path(u"link.skn"_s);
    editor.StoreInspector(editor.LoadInspector());
    ASSERT_TRUE(editor.SaveSkin(true));
    // Moving a finished file onto the link's own name would turn the link into a plain file; the
    // editor has to write to the target instead.
    EXPECT_TRUE(QFileInfo(Path(u"link.skn"_s)).isSymLink());
    TSkinOptions loaded;
    ASSERT_TRUE(loaded.LoadFromFile(real));
    EXPECT_EQ(loaded.SkinName, u"Blue"_s);
    // The picture goes beside the link, under the name the reader chose, and not beside the file
    // the link points to.
    EXPECT_TRUE(QFileInfo::exists(Path(u"link.png"_s)));

    // A picture linked to the skin is replaced as a link, never the skin.
    QFile::remove(Path(u"link.png"_s));
    // The picture's name now leads to the skin file. Following it as is done for the skin would
    // overwrite the skin with picture bytes.
    ASSERT_TRUE(QFile::link(real, Path(u"link.png"_s)));
    editor.Skin().SkinAuthor = u"Linked"_s;
    ASSERT_TRUE(editor.SaveSkin(false));
    ASSERT_TRUE(loaded.LoadFromFile(real));
    EXPECT_EQ(loaded.SkinAuthor, u"Linked"_s);
    // The link itself was replaced by a regular file holding the picture, while the new author
    // below the real path shows that the skin was saved as well.
    EXPECT_FALSE(QFileInfo(Path(u"link.png"_s)).isSymLink());
    EXPECT_EQ(qvtest::ReadAll(Path(u"link.png"_s)), kPicture);
}

// A skin opened from a file of another extension is saved under a name
// of its own; the opened file is left as it was.
TEST_F(SkinEditor, SaveOfAFileOpenedUnderAnotherExtensionAsksForAName)
{
    host.saveFile = Path(u"blue.skn"_s);
    ASSERT_TRUE(editor.SaveSkin(true));
    // Produces a valid skin under a picture's name. OpenFile accepts it, so the content decides
    // and not the ending.
    ASSERT_TRUE(QFile::copy(Path(u"blue.skn"_s), Path(u"old.png"_s)));
    const QByteArray before = qvtest::ReadAll(Path(u"old.png"_s));
    ASSERT_TRUE(editor.OpenFile(Path(u"old.png"_s)));
    editor.StoreProperties(u"Blue"_s, u"Changed"_s, 1, 0);
    // The reader picks the opened file again; the added .skn turns the choice into old.png.skn.
    host.saveFile = Path(u"old.png"_s);
    ASSERT_TRUE(editor.SaveSkin(false));
    // The first dialog came from the save at the top, the second from this plain Save, which does
    // not reuse the opened path.
    EXPECT_EQ(host.saveDialogs, 2);
    // Saved under its old name, the skin would share the path old.png with its own picture, and
    // the picture would replace it.
    EXPECT_EQ(qvtest::ReadAll(Path(u"old.png"_s)), before);
    EXPECT_EQ(editor.FilePath(), Path(u"old.png.skn"_s));
    EXPECT_EQ(qvtest::ReadAll(Path(u"old.png.png"_s)), kPicture);
}

// A name Quorvel keeps for its own skins would leave the saved skin out of
// its Skin menu: it is refused like a blank one.
TEST_F(SkinEditor, NamesOfTheProgramsOwnSkinsAreRefused)
{
    host.saveFile = Path(u"mine.skn"_s);
    // The second name shows that case and outer blanks are ignored when a name is compared with
    // the reserved ones.
    for (const QString& name : {u"Default"_s, u" office 2010 BLUE "_s}) {
        SCOPED_TRACE(name.toStdString());
        // Cleared in each round, so the count of one below belongs to this name.
        host.warnings.clear();
        editor.StoreProperties(name, QString(), 1, 0);
        EXPECT_FALSE(editor.SaveSkin(true));
        EXPECT_TRUE(editor.Modified());
        ASSERT_EQ(host.warnings.size(), 1);
        // The message quotes the name without its outer blanks, but in the reader's own capitals.
        EXPECT_TRUE(host.warnings[0].startsWith(u"The Skin Name \""_s + name.trimmed() + u"\" is reserved"_s))
            << host.warnings[0].toStdString();
        EXPECT_EQ(host.saveDialogs, 0);
    }
    // A name that only contains one is fine; a line break becomes a blank.
    editor.StoreProperties(u"Office 2010\nBlue Mine"_s, u"Me\r\nToo"_s, 1, 0);
    EXPECT_EQ(editor.Skin().SkinName, u"Office 2010 Blue Mine"_s);
    // Each line break character becomes one blank, so "\r\n" leaves two. A break kept in the name
    // or author would split the entry in the file, which holds one key to a line.
    EXPECT_EQ(editor.Skin().SkinAuthor, u"Me  Too"_s);
    EXPECT_TRUE(editor.SaveSkin(true));
}

// A failing save keeps what was on the disk byte for byte and says so.
TEST_F(SkinEditor, FailedSaveKeepsThePreviousFilesByteForByte)
{
    struct TCase {
        const char* what;
        // Sets the fault up; returns false when it cannot be made here. The
        // returned function takes it away again.
        std::function<bool(std::function<void()>& undo)> fault;
        // Tells which warning to expect, and whether the skin file has to be unchanged or may be
        // new.
        bool skinFails;  // else the picture fails
    };
    // A folder below the test's own, so its permissions can be taken away and it can be rebuilt
    // for each fault.
    const QString folder = Path(u"skins"_s);
    const TCase cases[] = {
        {"read-only folder",
         [folder](std::function<void()>& undo) {
             if (::geteuid() == 0)
                 return false;  // root writes everywhere
             // Without write permission on the folder no file can be created or renamed in it,
             // although the files themselves could be written.
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
             // Must run before the next round, which removes the folder; that needs the write
             // permission back.
             undo = [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
             return true;
         },
         true},
        {"write-protected skin file",
         [this](std::function<void()>& undo) {
             if (::geteuid() == 0)
                 return false;  // root writes everywhere
             // In a writable folder a rename goes through even over a read-only file. A save that
             // moves a finished file into place must therefore look at the file's own permission.
             QFile::setPermissions(host.saveFile, QFile::ReadOwner);
             undo = [this] { QFile::setPermissions(host.saveFile, QFile::ReadOwner | QFile::WriteOwner); };
             return true;
         },
         true},
        {"file size limit: the write stops halfway",
         [](std::function<void()>& undo) {
             // The limit is far below the skin's text; the kernel refuses
             // the rest of the write (EFBIG) instead of sending SIGXFSZ.
             rlimit old{};
             getrlimit(RLIMIT_FSIZE, &old);
             // Lowers just the soft limit. The hard limit stays, so an ordinary process may raise
             // the soft one again in undo.
             rlimit small = old;
             small.rlim_cur = 2000;
             // Set before the limit, since the default action of SIGXFSZ ends the process.
             const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &small);
             // Captures copies, because undo runs after this function has returned and its locals
             // are gone.
             undo = [old, oldHandler] {
                 setrlimit(RLIMIT_FSIZE, &old);
                 std::signal(SIGXFSZ, oldHandler);
             };
             return true;
         },
         true},
        {"picture writer fails halfway",
         [this](std::function<void()>& undo) {
             // Leaves five bytes in the file before it reports the failure, so the test also shows
             // that a half-written picture is removed.
             host.screenshot = [](const QString& path, QString* error) {
                 qvtest::WriteAll(path, kPicture.left(5));
                 *error = u"disk full"_s;
                 return false;
             };
             undo = [] {};
             return true;
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        // Assigned in place, so the editor goes on using the same host object, now with empty
        // records and the standard picture writer.
        host = TFakeHost{};
        host.saveFile = QDir(folder).filePath(u"blue.skn"_s);
        editor.Skin().SkinName = u"Blue"_s;
        editor.StoreInspector(editor.LoadInspector());
        // Puts a good pair of files on the disk, the state that the failing save has to preserve.
        ASSERT_TRUE(editor.SaveSkin(true));
        const QByteArray oldSkin = qvtest::ReadAll(host.saveFile);
        const QByteArray oldPicture = qvtest::ReadAll(QDir(folder).filePath(u"blue.png"_s));
        // The size limit is 2000 bytes. A smaller skin would fit below it, and that case would
        // test nothing.
        ASSERT_GT(oldSkin.size(), 2000);

        editor.SelectElement(skncButton, sknsNormal);
        TInspectorValues v = editor.LoadInspector();
        // The skin must differ from the saved one, otherwise a file written again would look the
        // same as one left alone.
        v.TextColor = 0x00010203;
        v.Author = u"changed"_s;
        editor.StoreInspector(v);
        std::function<void()> undo;
        if (!c.fault(undo)) {
            // Printed by hand, because GTEST_SKIP would leave the whole test and drop the
            // remaining faults.
            std::cout << "[  SKIPPED ] " << c.what << ": cannot be made here\n";
            continue;
        }
        // The result is kept and the fault undone before anything is checked: a fatal assertion
        // would return at once and leave the limit or the permissions in place.
        const bool saved = editor.SaveSkin(false);
        undo();

        EXPECT_FALSE(saved);
        // Holds for the picture fault too: a skin saved without its picture still counts as
        // modified.
        EXPECT_TRUE(editor.Modified());
        ASSERT_EQ(host.warnings.size(), 1);
        EXPECT_TRUE(host.warnings[0].startsWith(c.skinFails ? u"The skin was not saved: "_s
                                                            : u"The skin was saved, but its picture "_s))
            << host.warnings[0].toStdString();
        // In the picture case the skin has already been written when the picture fails, so the
        // file may differ from the old one.
        if (c.skinFails) {
            EXPECT_EQ(qvtest::ReadAll(host.saveFile), oldSkin);
        }
        // The old picture survives in all four cases: the skin faults stop before it is replaced,
        // and a failed writer has only touched the temporary file.
        EXPECT_EQ(qvtest::ReadAll(QDir(folder).filePath(u"blue.png"_s)), oldPicture);
        // No half-written file is left behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{u"blue.png"_s, u"blue.skn"_s}));
    }
    host = TFakeHost{};
}

TEST_F(SkinEditor, OpenFailureIsReportedAndChangesNothing)
{
    struct TCase {
        const char* what;
        QString file;
        QString reason;  // part of the warning
    };
    qvtest::WriteAll(Path(u"noskin.skn"_s), "[Other]\nKey=1\n");
    // Has the right section and a valid element but no name entry, which is enough to be turned
    // down.
    qvtest::WriteAll(Path(u"noname.skn"_s), "[Skin]\nAuthor=Me\n[Button.Normal]\nTextColor=$00FFFFFF\n");
    // A folder whose name ends in .skn, so that the ending alone cannot pass it off as a skin.
    QDir().mkpath(Path(u"folder.skn"_s));
    const TCase cases[] = {
        {"missing file", Path(u"missing.skn"_s), u"cannot read the file"_s},
        {"not a skin", Path(u"noskin.skn"_s), u"not a skin file"_s},
        {"skin without a name", Path(u"noname.skn"_s), u"not a skin file"_s},
        {"a folder", Path(u"folder.skn"_s), u"not a regular file"_s},
    };
    host.saveFile = Path(u"current.skn"_s);
    // Gives the editor a file, and the paste after it sets the modified flag. The failed opens
    // then have a path, a flag and a changed skin that they could damage.
    ASSERT_TRUE(editor.SaveSkin(true));
    editor.Copy();
    editor.Paste(TPasteKind::Text);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.warnings.clear();
        const TSkinOptions before = editor.Skin();
        // A failed Open must not refresh the preview, as the skin shown is still the same.
        const int applied = host.applied;
        EXPECT_FALSE(editor.OpenFile(c.file));
        EXPECT_TRUE(editor.Skin() == before);
        EXPECT_EQ(editor.FilePath(), Path(u"current.skn"_s));
        EXPECT_TRUE(editor.Modified());
        EXPECT_EQ(host.applied, applied);
        ASSERT_EQ(host.warnings.size(), 1);
        EXPECT_TRUE(host.warnings[0].contains(c.reason)) << host.warnings[0].toStdString();
        // The path appears with the platform's separators, so the expected text is converted the
        // same way.
        EXPECT_TRUE(host.warnings[0].contains(QDir::toNativeSeparators(c.file)));
    }
}

// The editor's own file is what the program reads: the same skin, and from
// it the same 50 colours the editor showed.
TEST_F(SkinEditor, SavedSkinGivesTheProgramTheSameSkinAndColours)
{
// Joins the two names into a pair of pointers: Btn and Normal give &g_clSknBtnNormalText and
// &g_clSknBtnNormal. The comma at the end lets the expansions follow one another in the
// initialiser.
#define QV_PAIR_PTRS(Kind, State) &g_clSkn##Kind##State##Text, &g_clSkn##Kind##State,
    std::vector<TColor*> globals{QV_SKIN_STATES(QV_PAIR_PTRS, Btn) QV_SKIN_STATES(QV_PAIR_PTRS, Lbl)
                                     QV_SKIN_STATES(QV_PAIR_PTRS, List) QV_HEADER_STATES(QV_PAIR_PTRS, Header)};
#undef QV_PAIR_PTRS
    // The six colours outside the state families. With 12 each for Btn, Lbl and List and 8 for
    // Header that makes 50.
    for (TColor* c : {&g_clSknEdNormal, &g_clSknWindow, &g_clSknWindowTitleBar, &g_clSknMenuBarNormal,
                      &g_clSknWindowText, &g_clSknMenuBarNormalText})
        globals.push_back(c);
    ASSERT_EQ(globals.size(), 50u);
    // Reads the globals at the moment of the call; the returned copy outlives the next fill.
    const auto snapshot = [&] {
        std::vector<TColor> v;
        for (const TColor* c : globals)
            v.push_back(*c);
        return v;
    };

    TSkinManager editorSkins;
    RegisterEditorSkins(editorSkins);
    TFakeHost ownHost;
    // One editor serves all rounds: SetSkin and CreateNewSkin replace the current skin in the
    // manager beneath it.
    TSkinEditor ed(editorSkins, ownHost);
    QStringList names = TemplateSkinNames();
    names << kEditorSkinName;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(editorSkins.SetSkin(name));
        ASSERT_TRUE(CreateNewSkin(editorSkins, {u"Saved "_s + name, u"Ann"_s, 2, 3, true, name}));
        // An edit, a paste and a property change on top of the template.
        ed.SelectElement(skncListItem, sknsChecked);
        TInspectorValues v = ed.LoadInspector();
        // Uses a body with a type and gaps between its colours, so the file has to carry unset
        // slots at their right places.
        v.BodyColors = {0x00102030, clNone, 0x00405060, clNone};
        v.BodyType = 7;
        v.TextColor = 0x00FFFFFF;
        ed.StoreInspector(v);
        ed.Copy();
        ed.SelectElement(skncHeader, sknsHotTrack);
        // Only the body moves to the header, so its fill changes and its text stays that of the
        // template.
        ed.Paste(TPasteKind::Body);
        ownHost.saveFile = Path(name + u".skn"_s);
        ASSERT_TRUE(ed.SaveSkin(true));

        // Knows nothing but the saved file, as the program would.
        TSkinManager program;
        const QString key = program.AddSkinFile(ownHost.saveFile);
        ASSERT_EQ(key, u"Saved "_s + name);
        ASSERT_TRUE(program.SetSkin(key));
        EXPECT_TRUE(program.CurrentSkin() == editorSkins.CurrentSkin());
        UpdateSkinColorGlobals(program);
        const std::vector<TColor> inProgram = snapshot();
        // Clears the program's values, so a colour the editor's update fails to set cannot pass by
        // still holding them.
        SetDefaultSkinColors();
        UpdateEditorGlobalColors(editorSkins.CurrentSkin());
        EXPECT_EQ(snapshot(), inProgram);
    }
    // Restores the defaults for the tests that follow in this process.
    SetDefaultSkinColors();
}

// ---- element list ----

TEST(SkinEditorElements, ThirtyThreeComponentsWithTheirStatesInCaseInsensitiveOrder)
{
    using S = TSpTBXSkinStatesType;
    const QList<S> normal{sknsNormal};
    const QList<S> all{sknsNormal, sknsDisabled, sknsHotTrack, sknsPushed, sknsChecked, sknsCheckedAndHotTrack};
    // Looked up by caption, so the order here means nothing; the order of the list is checked
    // apart. There are 18 components with one state, 9 with all six and 6 with a choice of their
    // own.
    const std::map<QString, QList<S>> expected{
        {u"Dock"_s, normal},
        {u"DockablePanel"_s, normal},
        {u"DockablePanelTitleBar"_s, normal},
        {u"Gutter"_s, normal},
        {u"MenuBar"_s, normal},
        {u"OpenToolbarItem"_s, normal},
        {u"Panel"_s, normal},
        {u"Popup"_s, normal},
        {u"Separator"_s, normal},
        {u"Splitter"_s, normal},
        {u"StatusBar"_s, normal},
        {u"StatusBarGrip"_s, normal},
        {u"TabBackground"_s, normal},
        {u"TabToolbar"_s, normal},
        {u"Toolbar"_s, normal},
        {u"ToolbarGrip"_s, normal},
        {u"Window"_s, normal},
        {u"WindowTitleBar"_s, normal},
        {u"MenuBarItem"_s, all},
        {u"MenuItem"_s, all},
        {u"ToolbarItem"_s, all},
        {u"Button"_s, all},
        {u"CheckBox"_s, all},
        {u"EditButton"_s, all},
        {u"ListItem"_s, all},
        {u"RadioButton"_s, all},
        {u"Tab"_s, all},
        {u"EditFrame"_s, {sknsNormal, sknsDisabled, sknsHotTrack}},
        {u"Header"_s, {sknsNormal, sknsDisabled, sknsHotTrack, sknsPushed}},
        {u"Label"_s, {sknsNormal, sknsDisabled}},
        {u"ProgressBar"_s, {sknsNormal, sknsHotTrack}},
        {u"TrackBar"_s, {sknsNormal, sknsHotTrack}},
        {u"TrackBarButton"_s, {sknsNormal, sknsPushed}},
    };
    const QList<TElementEntry> list = TSkinEditor::ElementList();
    ASSERT_EQ(list.size(), 33);
    std::set<int> components;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TElementEntry& e = list[i];
        SCOPED_TRACE(e.Caption.toStdString());
        components.insert(e.Component);
        EXPECT_EQ(e.Caption, TSkinOptions::ComponentName(e.Component));
        // Fatal, because the lookup after it throws for a caption that is not in the map.
        ASSERT_TRUE(expected.count(e.Caption));
        EXPECT_EQ(e.States, expected.at(e.Caption));
        if (i > 0) {
            // Strictly less, so two captions that are equal apart from their case fail as well.
            EXPECT_LT(list[i - 1].Caption.compare(e.Caption, Qt::CaseInsensitive), 0);
        }
    }
    // With 33 different captions a component could still be entered twice under a wrong one; the
    // set of components rules that out.
    EXPECT_EQ(components.size(), 33u);
    EXPECT_EQ(list.first().Caption, u"Button"_s);
    EXPECT_EQ(list.last().Caption, u"WindowTitleBar"_s);
}

// ---- the editor's trace ----

QStringList TraceLines(const QString& file)
{
    const QByteArray bytes = qvtest::ReadAll(file);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16 LE with its mark";
    QStringDecoder utf16(QStringConverter::Utf16LE);
    // Skips the two bytes of the mark, which are not part of the first line.
    QString text = utf16.decode(bytes.mid(2));
    EXPECT_TRUE(text.endsWith(u"\r\n"_s));
    // Drops the last line break, since splitting with it in place would give an empty line at the
    // end.
    text.chop(2);
    return text.split(u"\r\n"_s);
}

TEST(SkinEditorTrace, AlwaysOnBesideTheProgramOrInTheFallbackFolder)
{
    struct TCase {
        const char* what;
        bool programWritable;
    };
    const TCase cases[] = {{"program folder writable", true}, {"program folder cannot be written", false}};
    // Both are globals that the trace changes; they are put back after the loop so that other
    // tests see the earlier settings.
    const bool debugBefore = g_debug;
    const QString fileBefore = g_debug_file;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // A "folder" below a plain file cannot be written, not even by root.
        QString program = QDir(root.path()).filePath(u"prog"_s);
        if (c.programWritable) {
            QDir().mkpath(program);
        } else {
            // A plain file where a folder would have to be. Permissions would not do, as root
            // ignores them.
            qvtest::WriteAll(QDir(root.path()).filePath(u"file"_s), "x");
            program = QDir(root.path()).filePath(u"file/prog"_s);
        }
        // Not created by the test, so the trace has to make the folder itself before it can write
        // there.
        const QString fallback = QDir(root.path()).filePath(u"cache/"_s);
        const QString expectedFile =
            QDir(c.programWritable ? program : fallback).filePath(u"qv.debug.log"_s);
        // The old content must be replaced and not added to: the line count below leaves no room
        // for it.
        if (c.programWritable)
            qvtest::WriteAll(expectedFile, "an earlier run");

        // Switched off on purpose, to show that this kind of start does not depend on the flag.
        g_debug = false;
        qvDebugInitializeAlwaysOn(program, fallback);
        // Cleaned on both sides, because a folder given with a slash at its end may lead to a
        // doubled separator.
        EXPECT_EQ(QDir::cleanPath(g_debug_file), QDir::cleanPath(expectedFile));
        // The second argument opens a unit, the third closes it. Units are numbered as they open:
        // the trace itself takes 1, A takes 2 and B takes 3, and closing repeats the number. A
        // plain message such as "step in A" has none.
        debug(u"unit A"_s, true, false);
        debug(u"step in A"_s);
        debug(u"unit B"_s, true, false);
        debug(u"unit B"_s, false, true);
        debug(u"unit A"_s, false, true);
        qvDebugFinalize();
        // Written after the end, so it must not reach the file; an eighth line would fail the
        // count.
        debug(u"after the end"_s);

        const QStringList lines = TraceLines(expectedFile);
        const QStringList texts{u"qvDebug (1)"_s, u"unit A (2)"_s, u"step in A"_s, u"unit B (3)"_s,
                                u"unit B (3)"_s, u"unit A (2)"_s, u"qvDebug (1)"_s};
        ASSERT_EQ(lines.size(), texts.size()) << lines.join(u'|').toStdString();
        // Separates the elapsed time, which varies from run to run, from the text that can be
        // compared exactly.
        const QRegularExpression form(u"^\\[(\\d+)ms\\] (.*)$"_s);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto m = form.match(lines[i]);
            ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
            EXPECT_EQ(m.captured(2), texts[i]);
        }
        // The clock starts with the trace, so only the first line has a time that can be foretold.
        EXPECT_TRUE(lines[0].startsWith(u"[0ms] "_s));
        // In the fallback case nothing may appear under the program's path.
        EXPECT_EQ(QFileInfo::exists(QDir(program).filePath(u"qv.debug.log"_s)), c.programWritable);
    }
    g_debug = debugBefore;
    g_debug_file = fileBefore;
}

}  // namespace tst_qvSkinEditor
