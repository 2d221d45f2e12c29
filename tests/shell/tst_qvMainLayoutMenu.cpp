#include "qvMainReaderForm.h"

#include "qvBibleView.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvLayoutFiles.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvScratchProgramTest.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVerseListView.h"
#include "qvVerseLists.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

void FreeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A shown first-run main window over a scratch program, with user layouts
// and templates of its own in a scratch folder.
class LayoutMenu : public qvtest::ScratchProgramTest<LayoutMenu> {
public:
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        users = std::make_unique<TLayouts>(dir.filePath(u"my.lyts.qvm"_s), u"Mine"_s, true);
        form = std::make_unique<TMainReaderForm>();
        form->FirstRun = true;
        form->resize(1000, 700);
        form->show();
        form->UserLayoutsOverride = [this] { return users.get(); };
        form->DefLayoutsOverride = [this] { return defs.get(); };
        form->InitializeSavedLayouts();
    }
    void TearDown() override
    {
        form.reset();
        FreeDeferred();
        users.reset();
        defs.reset();
        ScratchProgramTest::TearDown();
    }

    TMemIniFile* Ini() const { return form->Ini(); }
    int LastId() const { return Ini()->ReadInteger(u"general"_s, u"last.used.layout.id"_s, 0); }
    bool LastDef() const { return Ini()->ReadBool(u"general"_s, u"last.used.layout.def"_s, false); }

    QStringList Captions() const
    {
        QStringList out;
        for (QAction* a : form->UserLayoutItems())
            out << TMainReaderForm::LayoutCaption(a);
        return out;
    }
    QAction* Item(const QString& caption) const
    {
        for (QAction* a : form->UserLayoutItems() + form->PredefinedLayoutItems())
            if (TMainReaderForm::LayoutCaption(a) == caption)
                return a;
        return nullptr;
    }
    QStringList Bold() const
    {
        QStringList out;
        for (QAction* a : form->UserLayoutItems() + form->PredefinedLayoutItems())
            if (a->font().bold())
                out << TMainReaderForm::LayoutCaption(a);
        return out;
    }
    // The replace item of the save menu for a layout id, after opening it.
    QAction* ReplaceItem(int id) const
    {
        form->cmdSaveCurrentLayoutPopup();
        for (QAction* a : form->cmdSaveCurrentLayout->actions())
            if (a->data().toInt() == id && a->objectName().startsWith(u"__user_layout_save__"_s))
                return a;
        return nullptr;
    }
    int Rows() const
    {
        TTitleAndIds lst;
        users->Descriptions(lst);
        return int(lst.size());
    }
    // The layout text of the window with n Bible views.
    QString LayoutWithBibleViews(int n)
    {
        while (form->BibleViews().size() < n)
            form->CreateBibleView(QString(), false);
        return form->GetCurrentLayoutAsSingleString();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<TLayouts> users;
    std::unique_ptr<TLayouts> defs;
    std::unique_ptr<TMainReaderForm> form;
};

// The proposed name skips the numbers taken; at the maximum the new-name
// entries are off while replacing an existing layout still works.
TEST_F(LayoutMenu, ProposedNameAndTheMaximumOfUserLayouts)
{
    users->Add(u"User layout 1"_s, u"[general]"_s, false);
    users->Add(u"User layout 3"_s, u"[general]"_s, false);
    form->InitializeSavedLayouts();
    form->cmdSaveCurrentLayoutPopup();
    EXPECT_EQ(form->actLtSaveAs->statusTip(), u"User layout 2"_s);
    EXPECT_EQ(form->actLtSaveAs->text(), _rcw(u"rc_lyt_as"_s) + u"'User layout 2'"_s);
    EXPECT_TRUE(form->actLtSaveAs->isEnabled());
    EXPECT_TRUE(form->txtLtSave->isEnabled());

    for (int i = 0; i < 48; ++i)
        users->Add(u"Filler %1"_s.arg(i), u"[general]"_s, false);
    form->InitializeSavedLayouts();
    FreeDeferred();
    ASSERT_EQ(form->UserLayoutItems().size(), 50);
    QAction* replace = ReplaceItem(1);
    ASSERT_TRUE(replace);
    EXPECT_FALSE(form->actLtSaveAs->isEnabled());
    EXPECT_FALSE(form->txtLtSave->isEnabled());
    // One replace item per layout after the four fixed entries.
    EXPECT_EQ(form->cmdSaveCurrentLayout->actions().size(), 4 + 50);

    Ini()->WriteInteger(u"general"_s, u"last.used.layout.id"_s, 2);
    replace->trigger();
    EXPECT_EQ(Rows(), 50);
    EXPECT_TRUE(users->GetData(1).contains(u"[tlbx._bible_view_dock_1]"_s));
    EXPECT_EQ(LastId(), 2) << "replacing leaves the last used layout";

    // A larger maximum opens the entries again.
    Ini()->WriteInteger(u"general"_s, u"max.user.layouts"_s, 51);
    form->cmdSaveCurrentLayoutPopup();
    EXPECT_TRUE(form->actLtSaveAs->isEnabled());
}

// The "replace the following" heading and its separator show only when
// there are user layouts to replace under them.
TEST_F(LayoutMenu, TheReplaceHeadingShowsOnlyOverLayoutsToReplace)
{
    ASSERT_TRUE(form->UserLayoutItems().isEmpty());
    const QAction* heading = form->cmdSaveCurrentLayout->actions().at(3);
    ASSERT_EQ(heading->objectName(), u"lblLtReplace"_s);
    form->cmdSaveCurrentLayoutPopup();
    EXPECT_FALSE(heading->isVisible());
    EXPECT_FALSE(form->cmdSaveCurrentLayout->actions().at(2)->isVisible()) << "the separator above it";
    EXPECT_TRUE(form->actLtSaveAs->isVisible());

    users->Add(u"Mine"_s, u"[general]"_s, false);
    form->InitializeSavedLayouts();
    form->cmdSaveCurrentLayoutPopup();
    EXPECT_TRUE(heading->isVisible());
    EXPECT_TRUE(form->cmdSaveCurrentLayout->actions().at(2)->isVisible());
}

// New layouts are added as typed, listed by name regardless of case, the
// newest bold; an empty name is refused with a warning.
TEST_F(LayoutMenu, SaveAsNewListsByNameAndRefusesAnEmptyName)
{
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    for (const QString& name : {u"beta"_s, u" Alpha"_s, u"gamma & co"_s, u"beta"_s})
        ASSERT_TRUE(form->txtLtSaveAcceptText(nullptr, name));
    FreeDeferred();
    EXPECT_EQ(Captions(), (QStringList{u" Alpha"_s, u"beta"_s, u"beta"_s, u"gamma & co"_s}));
    EXPECT_EQ(Item(u"gamma & co"_s)->text(), u"gamma && co"_s);
    EXPECT_EQ(LastId(), 4);
    EXPECT_FALSE(LastDef());
    EXPECT_EQ(Bold(), QStringList{u"beta"_s});
    EXPECT_EQ(form->UserLayoutItems()[2]->data().toInt(), 4) << "the newest \"beta\" is the bold one";
    EXPECT_TRUE(shown.isEmpty());

    for (const QString& blank : {QString(), u"   "_s}) {
        EXPECT_FALSE(form->txtLtSaveAcceptText(nullptr, blank));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.takeLast(), _rcw(u"rc_lyt_no_empty"_s));
    }
    EXPECT_EQ(Rows(), 4);
    // The save-as action takes the proposed name.
    form->cmdSaveCurrentLayoutPopup();
    form->actLtSaveAs->trigger();
    FreeDeferred();
    EXPECT_TRUE(Captions().contains(u"User layout 1"_s));
    // The menu shows its user part only with user layouts.
    form->cmdLayoutPopup();
    EXPECT_TRUE(form->cmdRenameLayout->menuAction()->isVisible());
    EXPECT_FALSE(form->cmdPredefinedLayouts->menuAction()->isVisible()) << "no templates";
}

// Regression: a layout that could not be saved (its file read-only) showed
// SQLite's own words ("[8]: attempt to write a readonly database"). The
// reader is told which layout, where, and why, in the program's words.
TEST_F(LayoutMenu, ALayoutThatCannotBeSavedIsToldWithItsFileInWords)
{
    const QString path = Path(u"my.lyts.qvm"_s);
    users.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    users = std::make_unique<TLayouts>(path, u"Mine"_s, true, db);
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    EXPECT_FALSE(form->txtLtSaveAcceptText(nullptr, u"Study"_s));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], u"The layout \"Study\" could not be saved in \""_s + path + u"\":\nthe file or its folder is read-only"_s);
    EXPECT_EQ(Rows(), 0);
}

// Switching layouts rebuilds the window from the chosen one, marks it and
// remembers it; a layout whose data is gone is not applied and the reader
// is told, the window and the marks staying as they were.
TEST_F(LayoutMenu, SwitchingAppliesTheLayoutAndMissingDataChangesNothing)
{
    const QString two = LayoutWithBibleViews(2);
    const int twoId = users->Add(u"Two"_s, two, false);
    form->DBV_Close(TMainReaderForm::PanelOf(form->BibleViews().last()));
    FreeDeferred();
    const int oneId = users->Add(u"One"_s, form->GetCurrentLayoutAsSingleString(), false);
    const int goneId = users->Add(u"Gone"_s, u""_s, false);
    form->InitializeSavedLayouts();
    FreeDeferred();
    ASSERT_EQ(form->BibleViews().size(), 1);

    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    Item(u"Two"_s)->trigger();
    FreeDeferred();
    EXPECT_EQ(form->BibleViews().size(), 2);
    EXPECT_EQ(LastId(), twoId);
    EXPECT_EQ(Bold(), QStringList{u"Two"_s});
    EXPECT_FALSE(form->Initializing());
    EXPECT_TRUE(shown.isEmpty());

    struct Case {
        const char* what;
        int id;
    };
    users->DeleteLayout(oneId);  // behind the menu's back
    for (const Case& c : {Case{"an empty row", goneId}, Case{"a deleted row", oneId}}) {
        SCOPED_TRACE(c.what);
        QAction* item = nullptr;
        for (QAction* a : form->UserLayoutItems())
            if (a->data().toInt() == c.id)
                item = a;
        ASSERT_TRUE(item);
        item->trigger();
        FreeDeferred();
        EXPECT_EQ(form->BibleViews().size(), 2);
        EXPECT_EQ(LastId(), twoId);
        EXPECT_EQ(Bold(), QStringList{u"Two"_s});
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.takeFirst().contains(TMainReaderForm::LayoutCaption(item)));
    }
}

// Cancel in a Bible view's verse-list question stops the switch before
// anything changes.
TEST_F(LayoutMenu, CancelInAVerseListQuestionStopsTheSwitch)
{
    const int twoId = users->Add(u"Two"_s, LayoutWithBibleViews(2), false);
    form->InitializeSavedLayouts();
    TfmBibleView* a = form->BibleViews().first();
    ASSERT_TRUE(a->EnsureVerseList());
    a->VerseList()->AddVerse(_BCVR(_BCV(1, 1, 5), BCV0), g_volMgr->volumes().at(0), true);
    ASSERT_TRUE(a->VerseList()->SaveEnabled());
    const QList<TfmBibleView*> before = form->BibleViews();
    int asked = 0;
    TScopedMessageBoxHook hook([&](const QString&, const QString&, unsigned) {
        ++asked;
        return IDCANCEL;
    });
    Item(u"Two"_s)->trigger();
    FreeDeferred();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->BibleViews(), before);
    EXPECT_FALSE(form->Initializing());
    EXPECT_NE(LastId(), twoId);
    EXPECT_TRUE(Bold().isEmpty());
}

// With autosave on, a switch offers to save the window into the last used
// layout first: Yes and Yes to all save (the latter for good), No does not.
TEST_F(LayoutMenu, AutosaveAsksYesNoOrYesToAll)
{
    const QString one = form->GetCurrentLayoutAsSingleString();
    const QString two = LayoutWithBibleViews(2);
    struct Case {
        const char* what;
        int answer;
        bool saved, yesToAllAfter;
    };
    for (const Case& c : {Case{"No", IDNO, false, false}, Case{"Yes", IDYES, true, false},
                          Case{"Yes to all", IDYESTOALL, true, true}}) {
        SCOPED_TRACE(c.what);
        const int lastId = users->Add(u"Last"_s, one, false);
        users->Add(u"Next"_s, two, false);
        Ini()->WriteInteger(u"general"_s, u"last.used.layout.id"_s, lastId);
        Ini()->WriteBool(u"general"_s, u"last.used.layout.def"_s, false);
        form->cmdAutoSaveLayout->setChecked(true);
        form->cmdAutoSaveLayoutClick();  // also clears "yes to all"
        form->InitializeSavedLayouts();
        FreeDeferred();
        int asked = 0;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned type) {
            ++asked;
            EXPECT_TRUE(text.contains(u"Last"_s));
            EXPECT_EQ(type & 0xF, unsigned(MB_YESNOYESTOALL));
            return c.answer;
        });
        const int before = int(form->BibleViews().size());
        Item(u"Next"_s)->trigger();
        FreeDeferred();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(users->GetData(lastId) != one, c.saved);
        if (c.saved) {
            EXPECT_EQ(users->GetData(lastId).count(u"[tlbx._bible_view_dock_"_s), before);
        }
        EXPECT_EQ(Ini()->ReadBool(u"general"_s, u"layout.autosave.yestoall"_s, false), c.yesToAllAfter);

        // Once Yes to all was chosen, later switches save without asking.
        if (c.yesToAllAfter) {
            const int nextId = LastId();
            users->SetData(nextId, u"[general]"_s);
            Item(u"Last"_s)->trigger();
            FreeDeferred();
            EXPECT_EQ(asked, 1);
            EXPECT_NE(users->GetData(nextId), u"[general]"_s);
        }
        for (QAction* a : form->UserLayoutItems())
            users->DeleteLayout(a->data().toInt());
    }
    // Switching autosave off forgets "yes to all".
    form->cmdAutoSaveLayout->setChecked(false);
    form->cmdAutoSaveLayoutClick();
    EXPECT_FALSE(Ini()->ReadBool(u"general"_s, u"layout.autosave"_s, true));
    EXPECT_FALSE(Ini()->ReadBool(u"general"_s, u"layout.autosave.yestoall"_s, true));
}

// Deleting asks with No as the default; renaming refuses an empty name.
// With the last used layout deleted, Ctrl+Shift+S finds nothing to save.
TEST_F(LayoutMenu, DeleteAsksRenameRefusesEmptyAndADeletedLastLayoutIsNotSaved)
{
    const int a = users->Add(u"A"_s, u"[general]"_s, false);
    users->Add(u"B"_s, u"[general]"_s, false);
    Ini()->WriteInteger(u"general"_s, u"last.used.layout.id"_s, a);
    form->InitializeSavedLayouts();
    FreeDeferred();

    int answer = IDNO;
    QList<unsigned> types;
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned type) {
        shown << text;
        types << type;
        return answer;
    });
    form->cmdRenameLayoutPopup();
    EXPECT_EQ(form->cmdRenameLayout->actions().size(), 2);
    EXPECT_FALSE(form->OnRenameLayout(Item(u"B"_s), u"  "_s));
    EXPECT_EQ(shown.takeLast(), _rcw(u"rc_lyt_no_empty"_s));
    ASSERT_TRUE(form->OnRenameLayout(Item(u"B"_s), u"C"_s));
    FreeDeferred();
    EXPECT_EQ(Captions(), (QStringList{u"A"_s, u"C"_s}));

    form->cmdDeleteLayoutPopup();
    ASSERT_EQ(form->cmdDeleteLayout->actions().size(), 2);
    QAction* deleteA = form->cmdDeleteLayout->actions().first();
    EXPECT_EQ(deleteA->text(), u"'A'"_s);
    deleteA->trigger();
    EXPECT_TRUE(shown.takeLast().contains(u"\"A\""_s));
    EXPECT_EQ(types.last(), unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_EQ(Rows(), 2) << "No keeps it";
    answer = IDYES;
    deleteA->trigger();
    FreeDeferred();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Captions(), QStringList{u"C"_s});

    // The last used layout is gone: no question, nothing written.
    const QString c = users->GetData(a + 1);
    shown.clear();
    form->UpdateLastSavedLayout(false);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(users->GetData(a + 1), c);
}

// Export writes the layout file under the name with ".lyt" once; import
// adds a layout named after the file and applies it. A file without the
// header or larger than 1 MB changes nothing.
TEST_F(LayoutMenu, ExportAndImportLayoutFiles)
{
    const QString two = LayoutWithBibleViews(2);
    QString answer = Path(u"my.lyt.lyt"_s);
    form->LayoutFileAnswer = [&](bool) { return answer; };
    form->actLtExportExecute();
    ASSERT_TRUE(QFile::exists(Path(u"my.lyt"_s)));
    EXPECT_FALSE(QFile::exists(Path(u"my.lyt.lyt"_s)));
    QFile exported(Path(u"my.lyt"_s));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF_Quorvel_layout_\r\n["));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count("[tlbx._bible_view_dock_"), 2);
    exported.close();
    ASSERT_TRUE(QFile::copy(Path(u"my.lyt"_s), Path(u"Home.lyt"_s)));

    form->DBV_Close(TMainReaderForm::PanelOf(form->BibleViews().last()));
    FreeDeferred();
    ASSERT_EQ(form->BibleViews().size(), 1);
    answer = Path(u"Home.lyt"_s);
    form->actLtImportExecute();
    FreeDeferred();
    EXPECT_EQ(Captions(), QStringList{u"Home"_s});
    EXPECT_EQ(form->BibleViews().size(), 2);
    EXPECT_EQ(LastId(), form->UserLayoutItems().first()->data().toInt());
    EXPECT_EQ(Bold(), QStringList{u"Home"_s});

    // Files that are no layout: nothing changes.
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return Path(name);
    };
    // Each is told once, with the file's name.
    const QByteArray body = "[tlbx._bible_view_dock_1]\r\nVisible=1\r\n";
    const QString fifo = Path(u"Pipe.lyt"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The first half of a real export: views without their panels.
    const QByteArray firstHalf = bytes.left(bytes.indexOf("[tlbx._bible_view_dock_"));
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& t, const QString&, unsigned) {
        shown << t;
        return IDOK;
    });
    for (const QString& path : {write(u"Plain.lyt"_s, body),
                                write(u"Big.lyt"_s, "_Quorvel_layout_\r\n" + body +
                                                        QByteArray(LayoutFiles::MaxLayoutFileBytes, ';')),
                                Path(u"Missing.lyt"_s), fifo, write(u"Empty.lyt"_s, QByteArray()),
                                write(u"Half.lyt"_s, firstHalf)}) {
        SCOPED_TRACE(path.toStdString());
        shown.clear();
        answer = path;
        form->actLtImportExecute();
        FreeDeferred();
        EXPECT_EQ(Rows(), 1);
        EXPECT_EQ(form->BibleViews().size(), 2);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(path)) << shown.first().toStdString();
    }
    EXPECT_TRUE(shown.first().contains(u"not a usable layout"_s)) << shown.first().toStdString();
    // A cancelled dialog does nothing either.
    answer.clear();
    form->actLtImportExecute();
    form->actLtExportExecute();
    EXPECT_EQ(Rows(), 1);
}

// Without a layouts file (none could be opened or made) saving and
// importing say so instead of doing nothing.
TEST_F(LayoutMenu, WithoutALayoutsFileSavingAndImportingSaySo)
{
    QFile f(Path(u"Home.lyt"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(LayoutFiles::FileBytes(form->GetCurrentLayoutAsSingleString()));
    f.close();
    form->UserLayoutsOverride = [] { return static_cast<TLayouts*>(nullptr); };
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& t, const QString&, unsigned) {
        shown << t;
        return IDOK;
    });
    EXPECT_FALSE(form->txtLtSaveAcceptText(nullptr, u"Mine"_s));
    EXPECT_FALSE(form->ImportLayoutFrom(Path(u"Home.lyt"_s)));
    ASSERT_EQ(shown.size(), 2);
    for (const QString& t : shown)
        EXPECT_TRUE(t.contains(u"cannot be saved"_s) && t.contains(GetUserDataFolder())) << t.toStdString();
}

// A crafted file: 500 book search views, a book view number given twice
// and one without a number build at most 99 valid views per kind; the
// skipped panel sections are counted in one message.
TEST_F(LayoutMenu, ACraftedFileBuildsAtMost99ValidViewsPerKindAndCountsTheRest)
{
    QStringList text{u"[general]"_s};
    for (int i = 1; i <= 500; ++i)
        text << u"[tlbx._book_search_view_dock_%1]"_s.arg(i) << u"DockedTo=mdckBottom"_s;
    text << u"[tlbx._book_view_dock_7]"_s << u"DockedTo=mdckRight"_s << u"[tlbx._book_view_dock_07]"_s
         << u"DockedTo=mdckRight"_s << u"[tlbx._book_view_dock_x]"_s << u"Visible=1"_s
         << u"[tlbx._bible_view_dock_2]"_s << u"Visible=1"_s << u"DockedTo=mdckMain"_s;
    QFile f(Path(u"Crafted.lyt"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(LayoutFiles::FileBytes(text.join(u"\r\n"_s)));
    f.close();

    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& t, const QString&, unsigned) {
        shown << t;
        return IDOK;
    });
    ASSERT_TRUE(form->ImportLayoutFrom(Path(u"Crafted.lyt"_s)));
    FreeDeferred();
    EXPECT_EQ(form->Views(TViewKind::BookSearch).size(), TMainReaderForm::MaxLayoutViewsPerKind);
    EXPECT_EQ(form->Views(TViewKind::Book).size(), 1);
    EXPECT_EQ(form->BibleViews().size(), 1);
    EXPECT_EQ(form->LayoutSkippedPanels(), 401 + 2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(u"403"_s)) << shown.first().toStdString();
    EXPECT_EQ(Captions(), QStringList{u"Crafted"_s});
}

// The restore's progress texts: 5 % and 60 % always, the others only once
// 1.5 s went by since the last one; the saving texts run from 0 to 100 %.
TEST_F(LayoutMenu, ProgressTextsFollowTheOneAndAHalfSecondRule)
{
    const QString layout = form->GetCurrentLayoutAsSingleString();
    QStringList texts;
    form->OnLytStatus = [&](const QString& t) { texts << t; };
    qint64 now = 1000000, tick = 0;
    form->LytClockOverride = [&] { return now += tick; };
    auto loading = [](std::initializer_list<int> steps) {
        QStringList out;
        for (int s : steps)
            out << GlobalUtils::FormatSafe(_rcw(u"rc_lyt_loading"_s), {QString::number(s)});
        return out;
    };
    struct Case {
        const char* what;
        qint64 tick;
        QStringList shown;
    };
    const Case cases[] = {
        {"a fast restore", 0, loading({5, 60})},
        {"1.5 s per step", 1500, loading({5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100})},
        {"1 s per step", 1000, loading({5, 20, 40, 60, 80, 100})},
        {"0.4 s per step", 400, loading({5, 40, 60, 100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tick = c.tick;
        texts.clear();
        ASSERT_TRUE(form->RestoreLayoutFromString(layout));
        FreeDeferred();
        EXPECT_EQ(texts, c.shown);
    }
    texts.clear();
    tick = 0;
    form->GetCurrentLayoutAsSingleString();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.first(), GlobalUtils::FormatSafe(_rcw(u"rc_lyt_saving"_s), {u"0"_s}));
    EXPECT_EQ(texts.last(), GlobalUtils::FormatSafe(_rcw(u"rc_lyt_saving"_s), {u"100"_s}));
}

// Templates: captions from the language file by position, the stored
// description unseen; the welcome dialog's preview takes id + 8 when id
// has no row and changes no mark, applying marks the template.
TEST_F(LayoutMenu, TemplatesShowTheirNumberedCaptionsAndFallBackToIdPlus8)
{
    defs = std::make_unique<TLayouts>(Path(u"default.layouts.qvm"_s), u"Predefined"_s, true);
    const QString one = form->GetCurrentLayoutAsSingleString();
    const QString two = LayoutWithBibleViews(2);
    for (int i = 1; i <= 12; ++i)
        defs->Add(u"stored %1"_s.arg(i), i == 12 ? two : one, true);
    defs->DeleteLayout(4);
    form->InitializeDefaultLayouts();
    const QList<QAction*> items = form->PredefinedLayoutItems();
    ASSERT_EQ(items.size(), 11);
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ(TMainReaderForm::LayoutCaption(items[j]), _rcw(u"rc_prefefined_layouts_%1"_s.arg(j + 1)));
    EXPECT_EQ(items[3]->data().toInt(), 5);

    form->DBV_Close(TMainReaderForm::PanelOf(form->BibleViews().last()));
    FreeDeferred();
    form->ApplyDefaultLayout(4, true);
    FreeDeferred();
    EXPECT_EQ(form->BibleViews().size(), 2) << "row 12 previewed";
    EXPECT_EQ(LastId(), 0);
    EXPECT_TRUE(Bold().isEmpty());

    form->ApplyDefaultLayout(4, false);
    FreeDeferred();
    EXPECT_EQ(LastId(), 12);
    EXPECT_TRUE(LastDef());
    EXPECT_TRUE(form->cmdPredefinedLayouts->menuAction()->font().bold());
    EXPECT_EQ(Bold().size(), 1);
    form->cmdLayoutPopup();
    EXPECT_TRUE(form->cmdPredefinedLayouts->menuAction()->isVisible());
    EXPECT_FALSE(form->cmdRenameLayout->menuAction()->isVisible()) << "no user layouts";
}

}  // namespace
