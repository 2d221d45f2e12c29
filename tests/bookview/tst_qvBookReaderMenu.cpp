#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvBookViewServices.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvBookEditing.h"
#include "uFrmReaderFind.h"
#include "uFrmSpelling.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

// ---- Rules without a view ----

TEST(ReaderMenuKeys, KeyTable)
{
    using K = TFmBookView;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        K::TReaderMenuKey cmd;
    } cases[] = {
        {"Ctrl+R", Qt::Key_R, ctrl, K::rmkBookmarks},
        {"Ctrl+P", Qt::Key_P, ctrl, K::rmkPrint},
        {"Ctrl+F1", Qt::Key_F1, ctrl, K::rmkPrint},
        {"Ctrl+F", Qt::Key_F, ctrl, K::rmkFind},
        {"Ctrl+H", Qt::Key_H, ctrl, K::rmkReplace},
        {"F alone types", Qt::Key_F, Qt::NoModifier, K::rmkNone},
        {"F1 alone is help", Qt::Key_F1, Qt::NoModifier, K::rmkNone},
        {"Ctrl+Shift+P is the paragraph direction", Qt::Key_P, ctrl | Qt::ShiftModifier, K::rmkNone},
        {"Ctrl+Alt+F", Qt::Key_F, ctrl | Qt::AltModifier, K::rmkNone},
        {"Ctrl+S is not here", Qt::Key_S, ctrl, K::rmkNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(K::ReaderMenuKeyCommand(c.key, c.mods), c.cmd);
    }
}

// Find goes on from the caret and round the document once; the case, whole
// word and direction choices count.
TEST(ReaderFindDialog, FindNextFromTheCaretAndRound)
{
    QTextEdit edit;
    edit.setPlainText(u"Grace and grace, gracefully. GRACE"_s);
    const QTextDocument::FindFlags none, cs = QTextDocument::FindCaseSensitively,
                                         whole = QTextDocument::FindWholeWords, back = QTextDocument::FindBackward;
    const struct {
        const char* name;
        int caret;
        const char* text;
        QTextDocument::FindFlags flags;
        int found;  // selection start, -1 none
    } cases[] = {
        {"from the start", 0, "grace", none, 0},
        {"after the caret", 1, "grace", none, 10},
        {"in a longer word", 12, "grace", none, 17},
        {"whole words skip it", 12, "grace", whole, 29},
        {"case: round to the first", 18, "grace", cs, 10},
        {"backwards from the end", 34, "grace", back | whole, 29},
        {"backwards round to the end", 0, "GRACE", back | cs, 29},
        {"nowhere", 0, "peace", none, -1},
        {"nothing to find", 0, "", none, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor at(edit.document());
        at.setPosition(c.caret);
        edit.setTextCursor(at);
        const bool found = TfrmReaderFind::FindNext(&edit, QString::fromUtf8(c.text), c.flags);
        EXPECT_EQ(found, c.found >= 0);
        if (c.found >= 0) {
            EXPECT_EQ(edit.textCursor().selectionStart(), c.found);
            EXPECT_EQ(edit.textCursor().selectedText().compare(QString::fromUtf8(c.text), Qt::CaseInsensitive), 0);
        } else {
            EXPECT_EQ(edit.textCursor().position(), c.caret) << "the caret stays";
        }
    }
}

// "Replace" changes only a selection that is a match; "Replace all" is one
// undo step, never searches its own replacements, and a read-only reader
// is left alone.
TEST(ReaderFindDialog, ReplaceOnlyMatchesAndAllInOneStep)
{
    QTextEdit edit;
    edit.setPlainText(u"ab ab xab"_s);
    QTextCursor sel(edit.document());
    sel.setPosition(1);
    sel.setPosition(4, QTextCursor::KeepAnchor);  // "b a": no match
    edit.setTextCursor(sel);
    EXPECT_FALSE(TfrmReaderFind::ReplaceSelection(&edit, u"ab"_s, u"Z"_s, {}));
    EXPECT_EQ(edit.toPlainText(), u"ab ab xab"_s);
    EXPECT_EQ(edit.textCursor().selectionStart(), 7) << "the next match is selected";
    EXPECT_TRUE(TfrmReaderFind::ReplaceSelection(&edit, u"ab"_s, u"Z"_s, {}));
    EXPECT_EQ(edit.toPlainText(), u"ab ab xZ"_s);

    edit.setPlainText(u"ab ab xab"_s);
    EXPECT_EQ(TfrmReaderFind::ReplaceAll(&edit, u"ab"_s, u"abab"_s, QTextDocument::FindWholeWords), 2);
    EXPECT_EQ(edit.toPlainText(), u"abab abab xab"_s);
    edit.undo();
    EXPECT_EQ(edit.toPlainText(), u"ab ab xab"_s) << "one undo step";

    edit.setReadOnly(true);
    EXPECT_EQ(TfrmReaderFind::ReplaceAll(&edit, u"ab"_s, u"Z"_s, {}), 0);
    edit.selectAll();
    EXPECT_FALSE(TfrmReaderFind::ReplaceSelection(&edit, u"ab ab xab"_s, u"Z"_s, {}));
    EXPECT_EQ(edit.toPlainText(), u"ab ab xab"_s);
}

namespace {

// A program folder whose "Books" folder holds the reader's own dictionary
// "udct" (topics 2 Alpha, 5 Beta) and a published dictionary "pdct" (topic
// 1 Published).
class ReaderMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        langs = new QTemporaryDir;
        qvtest::UseEnglishLocalization(langs->filePath(u"langs"_s));
    }
    static void TearDownTestSuite() { delete langs; }
    static inline QTemporaryDir* langs = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        Topics(Make(u"u.dct.qvm"_s, u"udct"_s, true), {{2, u"Alpha"_s}, {5, u"Beta"_s}});
        Topics(Make(u"p.dct.qvm"_s, u"pdct"_s, false), {{1, u"Published"_s}});
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 2);
        view.emplace();
        view->SetIni(&ini);
        view->resize(700, 400);
        view->CreateTabs(nullptr);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
        TfmBookTopics::ClearSavedTreeState();
    }
    QString Make(const QString& file, const QString& id, bool user)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, TModuleKind::Dictionary, {u"Title "_s + id, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"user"_s, user ? u"1"_s : u"0"_s);
        return p;
    }
    static void Topics(const QString& path, const QList<std::pair<int, QString>>& topics)
    {
        qvtest::TDb db(path);
        for (const auto& [id, subject] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s,
                            {id, subject, id});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {id, QByteArray("{\\rtf1 text of ") + subject.toUtf8() + "}"});
        }
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    void Show(const QString& id, int tid)
    {
        ASSERT_TRUE(view->SelectTab(Mod(id)));
        view->DisplayTopic(tid, Mod(id), true);
        ASSERT_EQ(view->CurTopicID(), tid);
    }
    // A point of the reader's viewport just right of the boundary before
    // the character at offset.
    QPoint PointAt(int offset) const
    {
        view->reader->verticalScrollBar()->setValue(0);
        QTextCursor c(view->reader->document());
        c.setPosition(offset);
        const QRect r = view->reader->cursorRect(c);
        return QPoint(r.left() + 1, r.center().y());
    }
    // A checkpoint on the text from offset on, written as the topic's own.
    void CheckpointAt(int offset)
    {
        QTextCursor c = view->reader->textCursor();
        c.setPosition(offset);
        view->reader->setTextCursor(c);
        view->InsertCheckpointAtCaret({TFmBookView::EncodeCheckpointName(u"here"_s), u"subject=here"_s});
        view->reader->document()->setModified(false);
    }
    // A right click at a point (null: below the text), then the menu opening.
    void RightClick(std::optional<QPoint> at)
    {
        view->PrepareReaderPopup(at ? *at : QPoint(view->reader->viewport()->width() - 5,
                                                   view->reader->viewport()->height() - 5));
        Q_EMIT view->popupReader->aboutToShow();
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::optional<TFmBookView> view;
};

}  // namespace

namespace {

// The old "Replace all": one edit block, one search after another. The
// passes in slices must leave the very same text.
QString ReplacedAtOnce(const QString& plain, const QString& text, const QString& with, QTextDocument::FindFlags flags,
                       int* count = nullptr)
{
    QTextDocument doc;
    doc.setPlainText(plain);
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    int n = 0;
    for (QTextCursor hit = doc.find(text, 0, flags); !hit.isNull(); hit = doc.find(text, hit.position(), flags)) {
        hit.insertText(with);
        ++n;
    }
    edit.endEditBlock();
    if (count)
        *count = n;
    return doc.toPlainText();
}

}  // namespace

// A "Replace all" pass in slices as small as one replacement leaves the
// text the pass at once left, whatever the case and whole-word choices and
// a replacement that holds the searched text, and stays one undo step.
TEST(ReaderFindDialog, ReplaceAllInSlicesLeavesWhatOnePassLeft)
{
    const QString plain = u"Grace and grace, gracefully.\nGRACE grace\n\ngrace"_s;
    const QTextDocument::FindFlags none, cs = QTextDocument::FindCaseSensitively,
                                         whole = QTextDocument::FindWholeWords;
    const struct {
        const char* name;
        const char* text;
        const char* with;
        QTextDocument::FindFlags flags;
    } cases[] = {
        {"any case", "grace", "mercy", none},
        {"case", "grace", "Mercy", cs},
        {"whole words", "grace", "x", whole},
        {"holds the text", "grace", "gracegrace", none},
        {"to nothing", "grace", "", none},
        {"across words", "e a", "E_A", none},
        {"nowhere", "peace", "war", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text), with = QString::fromUtf8(c.with);
        int count = 0;
        const QString expected = ReplacedAtOnce(plain, text, with, c.flags, &count);
        for (const int span : {0, 1, 7}) {
            SCOPED_TRACE(span);
            QTextEdit edit;
            edit.setPlainText(plain);
            TReplaceAllPass pass(edit.document(), text, with, c.flags);
            int slices = 1;
            while (!pass.Slice(span, 1000))
                ++slices;
            EXPECT_EQ(edit.toPlainText(), expected);
            EXPECT_EQ(pass.Count(), count);
            if (span == 1 && pass.Count() > 1) {
                EXPECT_GT(slices, 1);
            }
            edit.undo();
            EXPECT_EQ(edit.toPlainText(), plain) << "one undo step";
        }
    }
}

// Regression: "Replace all" over thousands of matches held the window for
// most of a second. Past its first slice it goes on with the window
// answering, behind a progress box that keeps the reader out of the topic;
// it leaves the text one pass leaves, as one undo step. Cancel keeps what
// was replaced; an edit of someone else between slices ends the run.
TEST(ReaderFindDialog, ReplaceAllOverALongTopicGoesOnInSlices)
{
    QString plain;
    for (int i = 0; i < 6000; ++i)
        plain += u"Line %1: the grace of the lord be with you all the days.\n"_s.arg(i);
    const QString expected = ReplacedAtOnce(plain, u"grace"_s, u"mercy"_s, {});
    QWidget owner;
    auto* edit = new QTextEdit(&owner);
    owner.show();
    TfrmReaderFind dlg(&owner);
    QSignalSpy finished(&dlg, &TfrmReaderFind::ReplaceAllFinished);
    const auto run = [&](const std::function<void()>& between) {
        edit->setPlainText(plain);
        dlg.Open(edit, true);
        dlg.edtFind->setText(u"grace"_s);
        dlg.edtReplace->setText(u"mercy"_s);
        finished.clear();
        dlg.cmdReplaceAllClick();
        EXPECT_TRUE(dlg.ReplaceAllRunning()) << "a long topic takes more than one slice";
        EXPECT_NE(dlg.ReplaceAllProgress(), nullptr);
        if (dlg.ReplaceAllProgress()) {
            EXPECT_TRUE(dlg.ReplaceAllProgress()->isVisible());
        }
        int turns = 0;
        while (finished.isEmpty() && turns < 100000) {
            QCoreApplication::processEvents();
            if (++turns == 2 && between)
                between();
        }
        EXPECT_FALSE(dlg.ReplaceAllRunning());
        EXPECT_EQ(dlg.ReplaceAllProgress(), nullptr);
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    };

    EXPECT_EQ(run(nullptr), 6000);
    EXPECT_EQ(edit->toPlainText(), expected);
    EXPECT_EQ(dlg.lblStatus->text(), u"6000 replaced"_s);
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), plain) << "one undo step";

    const int cancelled = run([&] { dlg.ReplaceAllProgress()->findChild<QPushButton*>()->click(); });
    EXPECT_GT(cancelled, 0);
    EXPECT_LT(cancelled, 6000);
    EXPECT_EQ(edit->toPlainText().count(u"mercy"_s), cancelled);
    EXPECT_EQ(dlg.lblStatus->text(), u"%1 replaced"_s.arg(cancelled));
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), plain) << "what was replaced goes in one undo step";

    const int stopped = run([&] { QTextCursor(edit->document()).insertText(u"typed "_s); });
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, 6000);
    EXPECT_TRUE(edit->toPlainText().startsWith(u"typed "_s));
    EXPECT_EQ(edit->toPlainText().count(u"mercy"_s), stopped);
}


// The writing items by module kind, modification and the place clicked: the
// bookmark item edits a checkpoint under the caret, inserts one elsewhere,
// and only lists them in a published module or without an item clicked.
TEST_F(ReaderMenuTest, ItemsFollowTheModuleTheChangesAndTheCheckpointAtTheCaret)
{
    const struct {
        const char* name;
        const char* module;
        int topic;
        bool modified;
        std::optional<int> clickAt;  // none: below the text
        bool checkpointAt5;
        const char* bookmark;
        int bookmarkData;  // the checkpoint's item number ("text " is item 0)
        bool save, saveEnabled, snippets, replace;
        bool editable = true;  // the reader takes changes: snippets and links enabled
    } cases[] = {
        {"own, on the checkpoint", "udct", 5, false, 5, true, "Edit bookmark...", 1, true, false, true, true},
        {"own, beside it", "udct", 5, true, 1, true, "Insert bookmark...", 0, true, true, true, true},
        {"own, no checkpoint", "udct", 2, false, 5, false, "Insert bookmark...", 0, true, false, true, true},
        {"own, below the text", "udct", 5, false, std::nullopt, true, "Bookmarks...", 0, true, false, true, true},
        // A published topic takes the reader's formatting, and links with it.
        {"published, on a checkpoint", "pdct", 1, false, 5, true, "Bookmarks...", 0, false, false, false, false},
        // A module whose file is marked read-only: nothing to write into.
        {"published, the file read-only", "pdct", 1, false, 5, true, "Bookmarks...", 0, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = gModules->GetModule(QString::fromUtf8(c.module))->DbPath();
        const QFile::Permissions was = QFile::permissions(file);
        if (!c.editable) {
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        Show(QString::fromUtf8(c.module), c.topic);
        QFile::setPermissions(file, was);
        if (c.checkpointAt5)
            CheckpointAt(5);
        if (c.modified)
            view->reader->textCursor().insertText(u"x"_s);
        ASSERT_EQ(view->reader->document()->isModified(), c.modified);
        RightClick(c.clickAt ? std::optional(PointAt(*c.clickAt)) : std::nullopt);
        EXPECT_EQ(view->cmdBookmark->text(), QString::fromUtf8(c.bookmark));
        EXPECT_TRUE(view->cmdBookmark->isVisible());
        EXPECT_EQ(view->cmdBookmark->data().toInt(), c.bookmarkData);
        EXPECT_EQ(view->cmdSave->isVisible(), c.save);
        EXPECT_EQ(view->cmdSave->isEnabled(), c.saveEnabled);
        EXPECT_EQ(view->cmdSnippets->menuAction()->isVisible(), c.snippets);
        EXPECT_EQ(view->cmdSnippets->menuAction()->isEnabled(), c.snippets && c.editable) << "a topic that can take them";
        EXPECT_EQ(view->actReplace->isEnabled(), c.replace);
        EXPECT_TRUE(view->actFind->isEnabled());
        EXPECT_EQ(view->cmdHyperlink->isEnabled(), c.editable) << "a link only where the topic can be edited";
        // One action per command: each item once, the Edit menu's save among them.
        const QList<QAction*> items = view->popupReader->actions();
        for (QAction* a : {view->cmdSave, view->cmdHyperlink, view->actFind, view->actReplace, view->cmdBookmark})
            EXPECT_EQ(items.count(a), 1) << a->objectName().toStdString();
        // Closed, the save action is whole again for the Edit menu and Ctrl+S.
        Q_EMIT view->popupReader->aboutToHide();
        EXPECT_TRUE(view->cmdSave->isVisible() && view->cmdSave->isEnabled());
    }
}

// Regression: Cut was enabled with nothing selected while Copy was not.
// Both follow the selection; Cut also needs a reader that takes changes.
TEST_F(ReaderMenuTest, CutAndCopyFollowTheSelection)
{
    const auto item = [this](const QString& name) {
        for (QAction* a : view->popupReader->actions())
            if (a->objectName() == name)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    const struct {
        const char* name;
        bool selected, readOnly;
        bool cut, copy;
    } cases[] = {
        {"nothing selected", false, false, false, false},
        {"a word selected", true, false, true, true},
        {"a word selected, read-only", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(u"udct"_s, 2);
        view->reader->setReadOnly(c.readOnly);
        QTextCursor t(view->reader->document());
        t.setPosition(1);
        if (c.selected)
            t.setPosition(4, QTextCursor::KeepAnchor);
        view->reader->setTextCursor(t);
        Q_EMIT view->popupReader->aboutToShow();
        ASSERT_TRUE(item(u"cmdCut"_s) && item(u"cmdCopy"_s));
        EXPECT_EQ(item(u"cmdCut"_s)->isEnabled(), c.cut);
        EXPECT_EQ(item(u"cmdCopy"_s)->isEnabled(), c.copy);
    }
}

// The snippet items show the last three names used, each only when set; live
// spelling reads "spell.live"; the link item asks the main window.
TEST_F(ReaderMenuTest, SnippetsLiveSpellingAndTheLinkRequest)
{
    ini.WriteString(u"Snippets"_s, u"MRU.2"_s, u"Greeting"_s);
    ini.WriteBool(u"general"_s, u"spell.live"_s, false);
    Show(u"udct"_s, 2);
    RightClick(PointAt(2));
    EXPECT_FALSE(view->popSnippet1->isVisible());
    EXPECT_TRUE(view->popSnippet2->isVisible());
    EXPECT_EQ(view->popSnippet2->text(), u"2. Greeting"_s);
    EXPECT_FALSE(view->popSnippet3->isVisible());
    EXPECT_FALSE(view->cmdLiveSpelling->isChecked());
    EXPECT_EQ(view->cmdLiveSpelling->text(), u"Live Spelling"_s);

    QSignalSpy asked(&*view, &TFmBookView::OnInsertHyperlink);
    view->cmdHyperlink->trigger();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][0].value<TFmBookView*>(), &*view);
}

// Ctrl+F opens find on the reader, Ctrl+H replace only in the reader's own
// module (elsewhere the key goes on), Ctrl+R the bookmarks of a topic.
TEST_F(ReaderMenuTest, KeysOpenFindReplaceAndBookmarks)
{
    struct TCountingBookmarks : IBookmarksDialog {
        int shown = 0;
        void Reset(QTextEdit*, bool, int, TModule*) override {}
        void SetButtons(bool, bool, bool) override {}
        void SetName(const QString&) override {}
        QString Name() const override { return {}; }
        void SetSubject(const QString&) override {}
        QString Subject() const override { return {}; }
        QStringList CheckPoints() const override { return {}; }
        QList<int> SelectedPositions() const override { return {}; }
        int Exec() override { return ++shown, brCancel; }
    } bookmarks;
    TBookViewServices sv;
    sv.BookmarksDialog = [&] { return &bookmarks; };
    TScopedBookViewServices services(sv);

    Show(u"pdct"_s, 1);
    view->reader->setFocus();
    EXPECT_FALSE(view->readerKeyDown(Qt::Key_H, Qt::ControlModifier)) << "no replace in a published module";
    EXPECT_EQ(view->ReaderFindDialog(), nullptr);
    QTest::keyClick(view->reader, Qt::Key_F, Qt::ControlModifier);
    TfrmReaderFind* dlg = view->ReaderFindDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->Editor(), view->reader);
    EXPECT_FALSE(dlg->edtReplace->isVisibleTo(dlg));
    dlg->edtFind->setText(u"Published"_s);
    dlg->cmdFindNextClick();
    EXPECT_EQ(view->reader->textCursor().selectedText(), u"Published"_s);
    QTest::keyClick(view->reader, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(bookmarks.shown, 1);

    Show(u"udct"_s, 5);
    view->reader->setFocus();
    QTest::keyClick(view->reader, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(dlg->edtReplace->isVisibleTo(dlg));
    dlg->edtFind->setText(u"Beta"_s);
    dlg->edtReplace->setText(u"Gamma"_s);
    dlg->cmdReplaceAllClick();
    EXPECT_EQ(view->reader->toPlainText(), u"text of Gamma"_s);
    EXPECT_TRUE(view->reader->document()->isModified());
    dlg->close();
}

namespace {

// A spelling engine that knows every word but a few, and keeps what the
// reader added or ignored.
class TMenuFewWords final : public IBookSpelling {
public:
    bool IsMisspelt(const QString& word) override
    {
        return wrong.contains(word) && !added.contains(word) && !ignored.contains(word);
    }
    QStringList Suggest(const QString& word) override
    {
        return word == u"teh"_s ? QStringList{u"the"_s, u"ten"_s} : QStringList();
    }
    void AddToUserDictionary(const QString& word) override { added.append(word); }
    void IgnoreAll(const QString& word) override { ignored.append(word); }
    bool Ready() override { return ready; }

    QSet<QString> wrong{u"teh"_s, u"wrold"_s, u"zzq"_s, u"lnk"_s};
    QStringList added, ignored;
    bool ready = true;
};

}  // namespace

// "Spelling..." shows with a ready engine on the reader's own editable
// topic; its dialog walks the topic from the top: ignore once skips one
// place, change all changes the later ones too, ignore all and add pass
// the word on to the engine, and link text is passed. The next run starts
// with empty lists.
TEST_F(ReaderMenuTest, SpellingDialogFromTheMenu)
{
    auto engine = std::make_shared<TMenuFewWords>();
    TBookViewServices sv;
    sv.Spelling = engine;
    TScopedBookViewServices services(sv);
    const struct {
        const char* module;
        bool ready, shown;
    } menus[] = {{"udct", true, true}, {"udct", false, false}, {"pdct", true, false}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.module);
        engine->ready = m.ready;
        Show(QString::fromUtf8(m.module), m.module == std::string("udct") ? 2 : 1);
        RightClick(PointAt(1));
        EXPECT_EQ(view->cmdSpelling->isVisible(), m.shown);
        EXPECT_EQ(view->cmdSpelling->text(), u"Spelling..."_s);
    }
    engine->ready = true;
    Show(u"udct"_s, 5);
    view->reader->clear();
    QTextCursor c(view->reader->document());
    c.insertText(u"Teh start. Then teh wrold, teh wrold and zzq! "_s);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(u"x"_s);
    c.insertText(u"lnk"_s, link);
    c.insertText(u" and teh end."_s, QTextCharFormat());
    view->reader->setTextCursor(c);  // the caret at the end: the run starts at the top anyway

    QStringList seen;  // the words shown, in order
    QString firstSentence;
    TScopedEditDialogRunner runner([&](QDialog& dlg) {
        auto* f = dynamic_cast<TfrmSpelling*>(&dlg);
        EXPECT_EQ(dlg.objectName(), u"frmSpelling"_s);
        if (!f)
            return int(QDialog::Rejected);
        const auto click = [&](const char* name) {
            seen << f->CurrentWord();
            dlg.findChild<QPushButton*>(QString::fromLatin1(name))->click();
        };
        if (seen.isEmpty()) {
            firstSentence = dlg.findChild<QLabel*>(u"lblSentence"_s)->text();
            EXPECT_EQ(dlg.findChild<QListWidget*>(u"lstSuggestions"_s)->count(), 2);
            EXPECT_EQ(dlg.findChild<QLineEdit*>(u"edtChangeTo"_s)->text(), u"the"_s);
            click("btnChangeAll");  // "teh"
            click("btnIgnoreOnce");  // the first "wrold"
            click("btnIgnoreAll");   // the second "wrold"
            click("btnAdd");         // "zzq"
        } else {
            click("btnIgnoreOnce");  // "teh": the change list is gone
        }
        EXPECT_TRUE(f->Complete());
        EXPECT_EQ(dlg.findChild<QLabel*>(u"lblSentence"_s)->text(), u"The spelling check is complete."_s);
        EXPECT_FALSE(dlg.findChild<QPushButton*>(u"btnChange"_s)->isEnabled());
        dlg.findChild<QPushButton*>(u"btnClose"_s)->click();
        return dlg.result();
    });
    view->cmdSpellingClick();
    EXPECT_EQ(seen, (QStringList{u"teh"_s, u"wrold"_s, u"wrold"_s, u"zzq"_s}));
    EXPECT_EQ(firstSentence, u"Then <b><font color=\"#c00000\">teh</font></b> wrold, teh wrold and zzq!"_s);
    EXPECT_EQ(view->reader->toPlainText(), u"Teh start. Then the wrold, the wrold and zzq! lnk and the end."_s);
    EXPECT_EQ(engine->ignored, QStringList{u"wrold"_s});
    EXPECT_EQ(engine->added, QStringList{u"zzq"_s});
    EXPECT_TRUE(view->reader->document()->isModified());

    view->reader->textCursor().insertText(u" teh"_s);
    seen.clear();
    seen << u"second run"_s;
    view->cmdSpellingClick();
    EXPECT_EQ(seen, (QStringList{u"second run"_s, u"teh"_s}));
}

// Regression: the spelling dialog walked a topic of a megabyte to its first
// wrong word before it showed. Past a slice the walk goes on with the
// window answering: the dialog says it is checking and waits with its
// buttons, then shows the same words in the same order, changes of the
// change list made on the way; closing it ends a walk.
TEST(SpellingDialog, ALongWalkGoesOnInSlicesToTheSameWords)
{
    auto engine = std::make_shared<TMenuFewWords>();
    QString filler;
    for (int i = 0; i < 4000; ++i)
        filler += u"word word word word word word word word word word\n"_s;
    const QString plain = filler + u"teh "_s + filler + u"wrold teh\n"_s + filler + u"zzq."_s;
    QTextEdit edit;
    edit.setPlainText(plain);
    // A millisecond every 500 words: a stretch of 40,000 takes several
    // slices on any machine.
    int asked = 0;
    TfrmSpelling dlg(nullptr, &edit, engine, [&](const QString& word, int, int) {
        if (++asked % 500 == 0)
            QThread::msleep(1);
        return engine->IsMisspelt(word);
    });
    auto* sentence = dlg.findChild<QLabel*>(u"lblSentence"_s);
    auto* ignoreOnce = dlg.findChild<QPushButton*>(u"btnIgnoreOnce"_s);
    const auto walk = [&] {
        for (int i = 0; i < 100000 && dlg.Checking(); ++i)
            QCoreApplication::processEvents();
        return dlg.CurrentWord();
    };
    EXPECT_TRUE(dlg.Start());
    EXPECT_TRUE(dlg.Checking()) << "40,000 words take more than a slice";
    EXPECT_TRUE(dlg.CurrentWord().isEmpty());
    EXPECT_FALSE(dlg.Complete());
    EXPECT_EQ(sentence->text(), u"Checking the spelling..."_s);
    EXPECT_FALSE(ignoreOnce->isEnabled());
    EXPECT_EQ(walk(), u"teh"_s);
    EXPECT_EQ(edit.textCursor().selectionStart(), int(filler.size()));
    EXPECT_TRUE(ignoreOnce->isEnabled());
    dlg.findChild<QLineEdit*>(u"edtChangeTo"_s)->setText(u"the"_s);
    dlg.ChangeAll();
    EXPECT_EQ(walk(), u"wrold"_s);
    dlg.IgnoreOnce();
    EXPECT_EQ(walk(), u"zzq"_s) << "the second teh changed on the way";
    dlg.IgnoreOnce();
    EXPECT_TRUE(walk().isEmpty());
    EXPECT_TRUE(dlg.Complete());
    EXPECT_EQ(sentence->text(), u"The spelling check is complete."_s);
    EXPECT_EQ(edit.toPlainText(), filler + u"the "_s + filler + u"wrold the\n"_s + filler + u"zzq."_s);

    EXPECT_TRUE(dlg.Start());
    ASSERT_TRUE(dlg.Checking());
    dlg.reject();
    EXPECT_FALSE(dlg.Checking());
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.CurrentWord().isEmpty()) << "the walk ended with the dialog";
}
