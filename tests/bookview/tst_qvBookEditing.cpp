#include "qvBookEditing.h"
#include "qvMarkSearch.h"
#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvDocVocabulary.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleBar.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRichViewEditEx.h"
#include "qvRtfWriter.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "uFrmEntryDialogs.h"
#include "uUtils.h"

#include <QRandomGenerator>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QByteArray Rtf(const QString& text)
{
    return "{\\rtf1 " + text.toUtf8() + "}";
}

// A program folder whose "Books" folder holds the reader's own commentary
// "ucmt" (Genesis 1, John 3:16, John 3:17, Acts 2), dictionary "udct"
// (Alpha, Beta, Gamma) and general book "ubk" (Root with the child Leaf),
// and a published dictionary "pdct" (Published).
class BookEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        {
            qvtest::TDb c(Make(u"u.cmt.qvm"_s, TModuleKind::Commentary, u"ucmt"_s, true));
            const QList<std::tuple<int, int, int, int>> entries{{1, 1, 1, 0}, {2, 43, 3, 16}, {3, 43, 3, 17}, {4, 44, 2, 0}};
            for (const auto& [id, bi, ci, fvi] : entries) {
                sql_exec_params(c, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?, ?, ?, ?, 0)"_s,
                                {id, bi, ci, fvi});
                sql_exec_params(c, u"insert into content(topic_id, data) values(?, ?)"_s,
                                {id, Rtf(u"entry %1"_s.arg(id))});
            }
        }
        Topics(Make(u"u.dct.qvm"_s, TModuleKind::Dictionary, u"udct"_s, true),
               {{1, 0, u"Alpha"_s}, {2, 0, u"Beta"_s}, {3, 0, u"Gamma"_s}});
        Topics(Make(u"u.gbk.qvm"_s, TModuleKind::GeneralBook, u"ubk"_s, true), {{1, 0, u"Root"_s}, {2, 1, u"Leaf"_s}});
        Topics(Make(u"p.dct.qvm"_s, TModuleKind::Dictionary, u"pdct"_s, false), {{1, 0, u"Published"_s}});
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 4);
        view.emplace();
        view->SetIni(&ini);
        view->resize(700, 400);
        view->CreateTabs(nullptr);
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
    QString Make(const QString& file, TModuleKind kind, const QString& id, bool user)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, kind, {u"Title "_s + id, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"user"_s, user ? u"1"_s : u"0"_s);
        return p;
    }
    static void Topics(const QString& path, const QList<std::tuple<int, int, QString>>& topics)
    {
        qvtest::TDb db(path);
        for (const auto& [id, pid, subject] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, ?, ?, ?)"_s,
                            {id, pid, subject, id});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s, {id, Rtf(u"text of "_s + subject)});
        }
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    void Show(const QString& id, int tid)
    {
        ASSERT_TRUE(view->SelectTab(Mod(id)));
        view->DisplayTopic(tid, Mod(id), true);
        ASSERT_EQ(view->CurTopicID(), tid);
    }
    void Type(const QString& text)
    {
        QTextCursor c(view->reader->document());
        c.movePosition(QTextCursor::End);
        c.insertText(text);
        ASSERT_TRUE(view->reader->document()->isModified());
    }
    static QByteArray Stored(TModule* md, int tid)
    {
        QByteArray raw;
        TTopicContent(*md).GetContentRaw(tid, raw, false);
        return raw;
    }
    static int Count(TModule* md, const QString& sql) { return sql_select_int(md->Db(), sql, -1); }
    // Beta in this view and in a second one, each told of the other's
    // stores as the main window tells every view.
    void ShowBetaInTwoViews(TFmBookView& other)
    {
        other.SetIni(&ini);
        other.resize(700, 400);
        other.CreateTabs(nullptr);
        QObject::connect(view.operator->(), &TFmBookView::OnTopicStored, &other,
                         [&other](TFmBookView*, TModule* m, int tid) { other.TopicStoredElsewhere(m, tid); });
        QObject::connect(&other, &TFmBookView::OnTopicStored, view.operator->(),
                         [this](TFmBookView*, TModule* m, int tid) { view->TopicStoredElsewhere(m, tid); });
        Show(u"udct"_s, 2);
        ASSERT_TRUE(other.SelectTab(Mod(u"udct"_s)));
        other.DisplayTopic(2, Mod(u"udct"_s), true);
    }
    // Makes every write of content rows (or deletion of the topic id) fail.
    static void FailContentWrites(TModule* md)
    {
        sql_exec(md->Db(), u"create trigger fail_upd before update on content begin select raise(abort, 'disk full'); end"_s);
        sql_exec(md->Db(), u"create trigger fail_ins before insert on content begin select raise(abort, 'disk full'); end"_s);
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::optional<TFmBookView> view;
    QStringList messages;
    // What happens while a box is up (a reader reads it for a while).
    std::function<void()> whileBoxShows;
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        if (whileBoxShows)
            whileBoxShows();
        return IDYES;
    }};
    // What the status bar was told: a text, or "-" when it was cleared.
    QStringList notices;
    QObject statusBar;
    std::atomic<bool> storeWaits{false};
    void ListenToTheStatusBar()
    {
        BindLongOperationReceiver(&statusBar, [this](const TLongOperationNotice& n) {
            if (n.kind != TLongOperationNotice::Long)
                return;
            notices.append(n.step == TLongOperationNotice::End ? u"-"_s : n.text);
            if (n.text.startsWith(u"Waiting for the module file"_s))
                storeWaits = true;
        });
    }
    // Another program holds the module file: nothing reads or writes it
    // until ReleaseLock.
    sqlite3* HoldLock(TModule* md)
    {
        sqlite3* other = sql_open(md->DbPath());
        sql_exec(other, u"begin exclusive"_s);
        return other;
    }
};

// ---- What counts as empty ----

TEST(BookEditingRules, EmptyDocumentTable)
{
    struct Case {
        const char* name;
        std::function<void(TRichDoc&)> fill;
        bool empty;
    };
    const QList<Case> cases{
        {"nothing", [](TRichDoc&) {}, true},
        {"one empty paragraph", [](TRichDoc& d) { d.appendText(d.root(), QString(), 0, 0); }, true},
        {"the placeholder", [](TRichDoc& d) { d.appendText(d.root(), u"Enter your comments here"_s, 0, 0); }, true},
        {"a word", [](TRichDoc& d) { d.appendText(d.root(), u"word"_s, 0, 0); }, false},
        {"the placeholder and more",
         [](TRichDoc& d) {
             d.appendText(d.root(), u"Enter your comments here"_s, 0, 0);
             d.appendText(d.root(), QString(), 0, 0, TRichStart::NewParagraph);
         },
         false},
        {"a table", [](TRichDoc& d) { d.appendTable(d.root(), 1, 1, QTextTableFormat()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRichDoc doc;
        c.fill(doc);
        EXPECT_EQ(IsEmptyTopicDocument(doc), c.empty);
    }
}

// ---- Indent keys ----

TEST(BookEditingRules, IndentKeysTable)
{
    struct Case {
        const char* name;
        QString text;            // the paragraph
        int caret;               // where the caret stands
        QList<int> steps;        // +12 Tab, -12 Backspace
        QList<bool> taken;       // whether each key was taken
        qreal first, left;       // the indents after them
    };
    const QList<Case> cases{
        {"tab gives a first-line indent", u"abc"_s, 0, {12}, {true}, 12, 0},
        {"tabs raise the left indent", u"abc"_s, 0, {12, 12, 12}, {true, true, true}, 12, 24},
        {"backspace drops the first-line indent first", u"abc"_s, 0, {12, 12, -12}, {true, true, true}, 0, 12},
        {"backspace lowers the left indent to 0", u"abc"_s, 0, {12, 12, -12, -12, -12},
         {true, true, true, true, false}, 0, 0},
        {"not at the paragraph start", u"abc"_s, 1, {12, -12}, {false, false}, 0, 0},
        {"empty paragraph", QString(), 0, {12}, {false}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextEdit edit;
        auto* doc = new TRichDoc(nullptr, &edit);
        edit.setDocument(doc);
        doc->appendText(doc->root(), c.text, 0, 0);
        QTextCursor cur(doc);
        cur.setPosition(c.caret);
        edit.setTextCursor(cur);
        for (int i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(ChangeIndent(&edit, c.steps[i], 480), c.taken[i]) << "key " << i;
        const QTextBlockFormat bf = edit.textCursor().blockFormat();
        EXPECT_EQ(bf.textIndent(), c.first);
        EXPECT_EQ(bf.leftMargin(), c.left);
    }
    // The left indent stops at the maximum; a selection is never taken.
    QTextEdit edit;
    auto* doc = new TRichDoc(nullptr, &edit);
    edit.setDocument(doc);
    doc->appendText(doc->root(), u"abc"_s, 0, 0);
    edit.moveCursor(QTextCursor::Start);
    for (int i = 0; i < 60; ++i)
        ChangeIndent(&edit, 12, 480);
    EXPECT_EQ(edit.textCursor().blockFormat().leftMargin(), 480);
    edit.selectAll();
    EXPECT_FALSE(ChangeIndent(&edit, 12, 480));
}

// ---- Search-hit marks ----

TEST(BookEditingRules, MarkThenRemoveLeavesTagsAsTheyWere)
{
    const QStringList tags{QString(), u"qv://bible.*?id=1.1.1"_s, u"qv://x|_NOLINK_"_s, u"a||b"_s};
    for (const QString& tag : tags) {
        SCOPED_TRACE(tag.toStdString());
        for (QStringView marker : {DocVocab::MARKSEARCH, DocVocab::REFMARKSEARCH}) {
            const QString once = DocVocab::AddMarker(tag, marker);
            EXPECT_EQ(RemoveSearchMarkers(once), tag);
            EXPECT_EQ(RemoveSearchMarkers(DocVocab::AddMarker(once, DocVocab::REFMARKSEARCH)), tag);
        }
    }

    // A document with a link, a tagged run and a table cell: marked and
    // unmarked, it writes the same RTF bytes; marked, the writer leaves the
    // marks out as well.
    TRichDoc doc;
    auto sheet = doc.sharedStyles();
    TRichTextStyle link;
    link.look.setAnchor(true);
    const int linkStyle = doc.styles().addTextStyle(link);
    doc.appendText(doc.root(), u"see "_s, 0, 0);
    doc.appendText(doc.root(), u"John 3:16"_s, linkStyle, -1, TRichStart::Continue, u"qv://bible.*?id=43.3.16"_s);
    doc.appendText(doc.root(), u" tagged"_s, 0, -1, TRichStart::Continue, u"t1"_s);
    QTextTable* table = doc.appendTable(doc.root(), 1, 1, QTextTableFormat());
    doc.appendText(TRichPart(table, 0, 0), u"cell"_s, 0, 0);
    const QByteArray before = TRtfWriter::write(doc);
    QList<TRichItem> items;
    doc.root().walk([&](const TRichItem& it) {
        if (it.isText())
            items.append(it);
        return true;
    });
    for (const TRichItem& it : std::as_const(items))
        doc.setTag(it, DocVocab::AddMarker(it.tag(), DocVocab::MARKSEARCH));
    EXPECT_EQ(TRtfWriter::write(doc), before);
    EXPECT_EQ(ClearSearchMarks(doc), items.size());
    EXPECT_EQ(TRtfWriter::write(doc), before);
    EXPECT_EQ(ClearSearchMarks(doc), 0);
}

// ---- Spelling ----

TEST(BookEditingRules, SpellingDecisionTable)
{
    TMemIniFile ini{QString()};
    const auto never = [](const QString&) { return false; };
    const auto on = [] { return true; };
    struct Case {
        QString word;
        bool link;
        bool active;
        QString offKey;  // a switch turned off
        bool accepted;
    };
    const QList<Case> cases{
        {u"wrod"_s, false, true, QString(), false},
        {u"wrod"_s, false, false, QString(), true},
        {u"wrod"_s, true, true, QString(), true},
        {u"wrod"_s, true, true, u"spell.ignore.links"_s, false},
        {u"NASB"_s, false, true, QString(), true},
        {u"NASB"_s, false, true, u"spell.ignore.uppercase"_s, false},
        {u"v2x"_s, false, true, QString(), true},
        {u"v2x"_s, false, true, u"spell.ignore.words.with.numbers"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.word + u" "_s + c.offKey).toStdString());
        TMemIniFile settings{QString()};
        if (!c.offKey.isEmpty())
            settings.WriteBool(u"general"_s, c.offKey, false);
        EXPECT_EQ(ReaderSpellingAccepts(c.word, c.link, &settings, c.active ? std::function<bool()>(on) : [] { return false; },
                                        never),
                  c.accepted);
    }
}

// ---- Storing ----

TEST_F(BookEditingTest, EditedTopicIsStoredAsRtfWhenLeaving)
{
    Show(u"udct"_s, 2);
    EXPECT_FALSE(view->reader->isReadOnly());
    Type(u" and new words"_s);
    QSignalSpy shown(&*view, &TFmBookView::OnDisplayedTopic);
    view->DisplayTopic(3);  // another topic stores the first
    const QByteArray raw = Stored(Mod(u"udct"_s), 2);
    EXPECT_TRUE(raw.startsWith("{\\rtf")) << raw.constData();
    EXPECT_TRUE(TTopicContent::GetSearchText(raw, u"rtf"_s).contains(u"and new words"_s));
    EXPECT_EQ(Mod(u"udct"_s)->Topics().Find(2)->ContentType, u"rtf"_s);
    ASSERT_GE(shown.count(), 1);
    EXPECT_EQ(shown.first().at(2).toInt(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// A click on the tab already current stores the edits as well: the reader
// clicks a tab to be sure the module shown is the one he wrote in.
TEST_F(BookEditingTest, ClickOnTheCurrentTabStoresTheEdits)
{
    Show(u"udct"_s, 2);
    Type(u" and tab words"_s);
    ASSERT_NE(view->CurTabItem(), nullptr);
    EXPECT_TRUE(view->OnTabClick(view->CurTabItem()));
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(Mod(u"udct"_s), 2), u"rtf"_s).contains(u"and tab words"_s));
    EXPECT_FALSE(view->reader->document()->isModified());
    EXPECT_EQ(view->CurTopicID(), 2);
}

TEST_F(BookEditingTest, CommentaryPlaceholderIsStoredEmpty)
{
    Show(u"ucmt"_s, 2);
    QSignalSpy updated(&*view, &TFmBookView::OnCmtTopicUpdated);
    view->reader->Clear();
    view->reader->Document()->appendText(view->reader->Document()->root(), u"Enter your comments here"_s, 0, 0);
    view->reader->document()->setModified(true);
    view->readerExit();
    EXPECT_TRUE(Stored(Mod(u"ucmt"_s), 2).isEmpty());
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.first().at(2).value<TBCVR>().fBCV, _BCV(43, 3, 16));
}

// Regression: the placeholder of an empty topic stayed when the reader
// clicked into it, so the first words landed beside "Enter your comments
// here" and were stored with it.
TEST_F(BookEditingTest, PlaceholderGoesWhenTheReaderTakesTheFocus)
{
    Show(u"ucmt"_s, 2);
    view->reader->Clear();
    view->reader->Document()->appendText(view->reader->Document()->root(), u"Enter your comments here"_s, 0, 0);
    view->reader->document()->setModified(false);
    const QTextCharFormat look = view->reader->document()->firstBlock().begin().fragment().charFormat();
    view->readerEnter();
    EXPECT_TRUE(view->reader->toPlainText().isEmpty());
    EXPECT_FALSE(view->reader->document()->isModified());
    view->reader->insertPlainText(u"First words"_s);
    EXPECT_EQ(view->reader->toPlainText(), u"First words"_s);
    // In the placeholder's look, with nothing to undo back to it.
    const QTextCharFormat typed = view->reader->document()->firstBlock().begin().fragment().charFormat();
    EXPECT_EQ(typed.font(), look.font());
    view->reader->undo();
    EXPECT_TRUE(view->reader->toPlainText().isEmpty());

    // Written text stays whatever it says.
    view->reader->insertPlainText(u"First words"_s);
    view->readerExit();
    view->readerEnter();
    EXPECT_EQ(view->reader->toPlainText(), u"First words"_s);
}

TEST_F(BookEditingTest, FailedStoreKeepsTheEditsAndTheOldData)
{
    // Regression: the modified flag was cleared before storing, so an edit
    // that could not be stored was dropped at the next navigation.
    Show(u"udct"_s, 2);
    const QByteArray old = Stored(Mod(u"udct"_s), 2);
    FailContentWrites(Mod(u"udct"_s));
    Type(u" unsaved"_s);
    view->readerExit();
    EXPECT_EQ(messages, QStringList{u"An error occur while trying to update the content."_s});
    EXPECT_TRUE(view->reader->document()->isModified());
    EXPECT_TRUE(view->reader->toPlainText().contains(u"unsaved"_s));
    EXPECT_EQ(Stored(Mod(u"udct"_s), 2), old);

    // Once the store works again, the next occasion stores the edit.
    sql_exec(Mod(u"udct"_s)->Db(), u"drop trigger fail_upd"_s);
    sql_exec(Mod(u"udct"_s)->Db(), u"drop trigger fail_ins"_s);
    view->readerExit();
    EXPECT_FALSE(view->reader->document()->isModified());
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(Mod(u"udct"_s), 2), u"rtf"_s).contains(u"unsaved"_s));
}

TEST_F(BookEditingTest, PublishedTopicKeepsItsOriginalOnce)
{
    TModule* md = Mod(u"pdct"_s);
    const QByteArray original = Stored(md, 1);
    for (const QString& edit : {u" first"_s, u" second"_s}) {
        Show(u"pdct"_s, 1);
        view->reader->setReadOnly(false);  // the reader's own formatting of a published topic
        Type(edit);
        view->readerExit();
    }
    EXPECT_EQ(Count(md, u"select count(*) from content_orig"_s), 1);
    EXPECT_EQ(sql_select_RawByteString(md->Db(), u"select data from content_orig where topic_id=1"_s, ""), original);
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 1), u"rtf"_s).contains(u"second"_s));
}

// A published topic takes the reader's own formatting without anything
// forcing the reader editable: leaving it stores the formatting (the
// published original kept once), and "Remove user formatting..." brings the
// original back. Typed references stay text there.
TEST_F(BookEditingTest, PublishedTopicTakesTheReadersFormattingUntilItIsRemoved)
{
    TModule* md = Mod(u"pdct"_s);
    const QByteArray original = Stored(md, 1);
    Show(u"pdct"_s, 1);
    ASSERT_FALSE(view->reader->isReadOnly());
    EXPECT_FALSE(view->DetectsVerseRefs());
    QTextCursor all(view->reader->document());
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    all.mergeCharFormat(bold);
    ASSERT_TRUE(view->reader->document()->isModified());
    view->SaveReaderContent();
    EXPECT_EQ(sql_select_RawByteString(md->Db(), u"select data from content_orig where topic_id=1"_s, ""), original);
    EXPECT_TRUE(Stored(md, 1).contains("\\b")) << Stored(md, 1).toStdString();
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 1), u"rtf"_s).contains(u"text of Published"_s));

    // Shown again: bold; removed: the published bytes, no saved copy left.
    view->DisplayTopic(1, md, true);
    QTextCursor at(view->reader->document());
    at.setPosition(2);
    EXPECT_GT(at.charFormat().fontWeight(), QFont::Normal);
    messages.clear();
    view->actRemoveUserFormattingExecute();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(Stored(md, 1), original);
    EXPECT_EQ(Count(md, u"select count(*) from content_orig"_s), 0);
    at = QTextCursor(view->reader->document());
    at.setPosition(2);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);
    EXPECT_FALSE(view->reader->document()->isModified());
}

// When the published original cannot be kept (the copy fails to be
// written), the reader's changes are not stored over it: the published
// bytes stay and the changes stay in the reader.
TEST_F(BookEditingTest, PublishedTopicIsNotChangedWhenItsOriginalCannotBeKept)
{
    TModule* md = Mod(u"pdct"_s);
    const QByteArray original = Stored(md, 1);
    Show(u"pdct"_s, 1);
    TTopicContent(*md).BackupOriginalContent(99);  // makes the table
    sql_exec(md->Db(), u"create trigger fail_orig before insert on content_orig "
                       u"begin select raise(abort, 'disk full'); end"_s);
    messages.clear();
    Type(u" changed"_s);
    view->SaveReaderContent();
    EXPECT_EQ(Stored(md, 1), original);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(view->reader->document()->isModified());
}

// The reader is read-only exactly where nothing may be written: a module
// whose file (or folder) is marked read-only, published or the reader's
// own, and the welcome screen's view; leaving it stores nothing.
TEST_F(BookEditingTest, ReaderIsReadOnlyWhereTheModuleCannotBeWritten)
{
    const struct {
        const char* name;
        const char* module;
        bool fileReadOnly, welcome, readOnly;
    } cases[] = {
        {"published", "pdct", false, false, false},
        {"the reader's own", "udct", false, false, false},
        {"published, the file read-only", "pdct", true, false, true},
        {"the reader's own, the file read-only", "udct", true, false, true},
        {"published, in the welcome view", "pdct", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModule* md = Mod(QString::fromLatin1(c.module));
        const QString path = md->DbPath();
        const QFile::Permissions was = QFile::permissions(path);
        if (c.fileReadOnly) {
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        view->setObjectName(c.welcome ? u"bkvWelcome"_s : u"bkv"_s);
        Show(QString::fromLatin1(c.module), 1);
        EXPECT_EQ(view->reader->isReadOnly(), c.readOnly);
        const QByteArray old = Stored(md, 1);
        if (c.readOnly) {
            Type(u" x"_s);
            view->SaveReaderContent();
            EXPECT_EQ(Stored(md, 1), old);
        }
        view->DisplayTopic(2, Mod(u"udct"_s), true, true, true);  // leaves the topic unstored
        QFile::setPermissions(path, was);
    }
}

// A topic of the reader's own module whose content is there but cannot be
// read (a damaged compressed value) is shown as a note in a read-only
// reader: not as the empty page that offers writing, whose empty text would
// be stored over the damaged bytes when the reader leaves it.
TEST_F(BookEditingTest, AnUnreadableTopicIsShownReadOnlyAndKeptAsItIs)
{
    TModule* md = Mod(u"udct"_s);
    QByteArray damaged("not a zlib stream at all");
    damaged.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    sql_exec_params(md->Db(), u"update content set data=? where topic_id=2"_s, {damaged});
    Show(u"udct"_s, 2);
    EXPECT_TRUE(view->reader->isReadOnly());
    EXPECT_FALSE(view->reader->toPlainText().contains(_rcw(u"rc_bookview_entercomments"_s)));
    view->reader->selectAll();
    Type(u" x"_s);
    view->DisplayTopic(1);
    EXPECT_EQ(sql_select_RawByteString(md->Db(), u"select data from content where topic_id=2"_s, "<none>"), damaged);
}

// The note of a topic that cannot be shown says why: damaged content
// (bytes that do not inflate, a picture that does not load) is told from
// content of another program's format, which is whole but unknown here.
TEST_F(BookEditingTest, DamagedContentIsToldFromAnUnsupportedFormat)
{
    qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
    QByteArray inflatesNot("not a zlib stream at all");
    inflatesNot.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    const struct {
        const char* name;
        int tid;
        const char* type;
        QByteArray data;
        const char* note;
    } cases[] = {
        {"bytes that do not inflate", 1, "rtf", inflatesNot, "rc_bookview_damaged_topic"},
        {"a picture that does not load", 2, "png", "not a picture", "rc_bookview_damaged_topic"},
        {"another program's format", 3, "rvf", "-8 1 4\n", "rc_bookview_unsupported_rvf"},
    };
    TModule* md = Mod(u"udct"_s);
    for (const auto& c : cases) {
        sql_exec_params(md->Db(), u"update content set data=? where topic_id=?"_s, {c.data, c.tid});
        sql_exec_params(md->Db(), u"update topics set content_type=? where id=?"_s, {QString::fromLatin1(c.type), c.tid});
    }
    md->LoadTopics(true, md->AlphaTree());
    EXPECT_NE(_rcw(u"rc_bookview_damaged_topic"_s), _rcw(u"rc_bookview_unsupported_rvf"_s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(u"udct"_s, c.tid);
        EXPECT_EQ(view->reader->toPlainText().trimmed(), _rcw(QString::fromLatin1(c.note)));
        EXPECT_TRUE(view->reader->isReadOnly());
    }
}

TEST_F(BookEditingTest, ReadOnlyAndUnreadableTopicsAreNeverStored)
{
    TModule* md = Mod(u"udct"_s);
    sql_exec(md->Db(), u"update topics set content_type='rvf' where id=3"_s);
    md->LoadTopics(true, md->AlphaTree());
    Show(u"udct"_s, 3);
    EXPECT_TRUE(view->reader->isReadOnly());
    const QByteArray old = Stored(md, 3);
    view->reader->setReadOnly(false);
    Type(u" x"_s);
    view->readerExit();
    EXPECT_EQ(Stored(md, 3), old);
}

// ---- Topics too big to draw while the reader waits ----

// A topic of many paragraphs ("line 0 ...", "line 1 ..."), of about
// lines * 40 bytes of RTF.
QByteArray ManyLines(int lines)
{
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < lines; ++i)
        rtf += "line " + QByteArray::number(i) + " of a long topic in many paragraphs\\par ";
    return rtf + "}";
}

class BigTopicTest : public BookEditingTest {
protected:
    void SetUp() override
    {
        BookEditingTest::SetUp();
        // Anything over 2 KB goes to a load; 3,000 characters are shown.
        view->SetTopicLoadBounds(2048, 3000);
    }
    void Put(const QString& id, int tid, const QByteArray& content)
    {
        sql_exec_params(Mod(id)->Db(), u"update content set data = ? where topic_id = ?"_s, {content, tid});
    }
    // Until the load has handed its topic over (or has gone).
    void WaitForTheLoad()
    {
        QElapsedTimer t;
        t.start();
        while (view && view->TopicLoading() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(view && view->TopicLoading());
    }
    // Until every load has ended and what it sent (if anything) has arrived.
    static void LetTheLoadsEnd()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QString ReaderText() const { return view->reader->toPlainText(); }
};

// A big topic of the reader's own dictionary comes by a load: the reader
// shows the wait, read-only, then the whole topic, editable, and its edits
// are stored whole, every paragraph of it.
TEST_F(BigTopicTest, ABigTopicComesWholeAndItsEditsAreStoredExactly)
{
    TModule* md = Mod(u"udct"_s);
    Put(u"udct"_s, 2, ManyLines(60));  // 2.8 KB, under 3,000 characters of text
    ASSERT_TRUE(view->SelectTab(md));
    view->DisplayTopic(2, md, true);
    EXPECT_EQ(view->CurTopicID(), 2);
    ASSERT_TRUE(view->TopicLoading());
    EXPECT_TRUE(view->reader->isReadOnly()) << "the wait is nothing to store";
    EXPECT_FALSE(ReaderText().contains(u"line 0"_s));
    WaitForTheLoad();
    EXPECT_TRUE(ReaderText().startsWith(u"line 0 of a long topic"_s)) << ReaderText().left(80).toStdString();
    EXPECT_TRUE(ReaderText().contains(u"line 59 of a long topic"_s));
    EXPECT_FALSE(view->reader->isReadOnly());
    EXPECT_FALSE(view->reader->document()->isModified());
    EXPECT_FALSE(view->findChild<QWidget*>(u"pnlTopicBar"_s)->isVisible());

    Type(u" and new words"_s);
    view->DisplayTopic(3);
    const QString stored = TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s);
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(stored.contains(u"line %1 of a long topic"_s.arg(i))) << i;
    EXPECT_TRUE(stored.contains(u"and new words"_s));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// A topic beyond what can be shown comes cut, with a note, and read-only:
// nothing of it is ever stored over the whole topic, even when the reader
// is made to take edits.
TEST_F(BigTopicTest, ACutTopicIsShownReadOnlyWithANoteAndNeverStored)
{
    TModule* md = Mod(u"udct"_s);
    Put(u"udct"_s, 2, ManyLines(400));  // some 20,000 characters
    const QByteArray whole = Stored(md, 2);
    ASSERT_TRUE(view->SelectTab(md));
    view->DisplayTopic(2, md, true);
    WaitForTheLoad();
    EXPECT_TRUE(ReaderText().startsWith(u"line 0 of a long topic"_s));
    EXPECT_FALSE(ReaderText().contains(u"line 399"_s));
    EXPECT_LT(ReaderText().size(), 5000);
    EXPECT_TRUE(view->reader->isReadOnly());
    auto* bar = view->findChild<QWidget*>(u"pnlTopicBar"_s);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(view->findChild<QLabel*>(u"lblTopicBar"_s)->text().contains(u"too large"_s));
    EXPECT_TRUE(view->findChild<QPushButton*>(u"btnTopicCancel"_s)->isHidden());

    view->reader->setReadOnly(false);
    Type(u" x"_s);
    view->readerExit();
    view->DisplayTopic(3);
    EXPECT_EQ(Stored(md, 2), whole);
    EXPECT_TRUE(bar->isHidden()) << "the note goes with the topic";
}

// Regression: a topic whose RTF could not be read whole (200,000 groups
// left open, 100,000 nested groups, 64 KB of random bytes) was shown as what
// could be read of it, editable, and the first store replaced its bytes
// for good. Drawn at once or by a load, it is shown read-only with a note
// that says it is damaged, its bytes outlive an edit forced on the reader,
// and the next topic is written and stored as ever.
TEST_F(BigTopicTest, ADamagedTopicIsShownReadOnlyWithANoteAndKeptByteForByte)
{
    QByteArray junk(64 * 1024, 0);  // random bytes, the same in every run
    QRandomGenerator(102).fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
    const struct {
        const char* name;
        QByteArray bytes;
    } kinds[] = {
        {"200,000 groups left open", "{\\rtf1 The start of a note " + QByteArray(200000, '{') + "lost in depth"},
        {"100,000 nested groups",
         "{\\rtf1 The start of a note " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + " the end}"},
        {"64 KB of random bytes", junk},
    };
    TModule* md = Mod(u"udct"_s);
    auto* bar = view->findChild<QWidget*>(u"pnlTopicBar"_s);
    auto* barText = view->findChild<QLabel*>(u"lblTopicBar"_s);
    ASSERT_TRUE(bar && barText);
    for (const bool byALoad : {false, true}) {
        // Nothing is cut: the note is the damage's alone.
        view->SetTopicLoadBounds(byALoad ? 1024 : 100 * 1024 * 1024, 10 * 1000 * 1000);
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (byALoad ? " by a load" : " at once"));
            Put(u"udct"_s, 2, kind.bytes);
            ASSERT_TRUE(view->SelectTab(md));
            view->DisplayTopic(2, md, true);
            WaitForTheLoad();
            ASSERT_EQ(view->CurTopicID(), 2);
            EXPECT_TRUE(view->reader->isReadOnly());
            EXPECT_FALSE(bar->isHidden());
            EXPECT_TRUE(barText->text().contains(u"damaged"_s)) << barText->text().toStdString();

            view->reader->setReadOnly(false);
            Type(u" x"_s);
            view->readerExit();
            view->DisplayTopic(3);
            EXPECT_TRUE(Stored(md, 2) == kind.bytes);
            EXPECT_TRUE(bar->isHidden()) << "the note goes with the topic";

            // The next topic takes writing and is stored.
            EXPECT_FALSE(view->reader->isReadOnly());
            Type(u" written after"_s);
            view->DisplayTopic(1);
            EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 3), u"rtf"_s).contains(u"written after"_s));
            Put(u"udct"_s, 3, Rtf(u"text of Gamma"_s));
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// An alias into the damaged topic on screen only jumps to its anchor: the
// display made the reader editable, and words typed there would have been
// stored nowhere (the topic shown in part is never stored).
TEST_F(BookEditingTest, AnAliasIntoADamagedTopicShownLeavesItReadOnly)
{
    TModule* md = Mod(u"udct"_s);
    sql_exec_params(md->Db(), u"update content set data=? where topic_id=2"_s, {QByteArray("{\\rtf1 cut {\\b short")});
    sql_exec_params(md->Db(), u"update content set data=? where topic_id=3"_s,
                    {QByteArray("meta=_qvmgc_\r\ntype=link\r\nid=2\r\n")});
    Show(u"udct"_s, 2);
    ASSERT_TRUE(view->reader->isReadOnly());
    view->DisplayTopic(3);
    EXPECT_EQ(view->CurTopicID(), 3);
    EXPECT_TRUE(view->reader->isReadOnly());
}

// Cancel leaves the topic unshown, with a note; what the load would still
// have sent never replaces it, and the topic chosen again is read again.
// A topic chosen while another is read, a view closed while one is read:
// the load is dropped and nothing of it arrives.
TEST_F(BigTopicTest, ALoadIsCancelledByTheReaderByAnotherTopicAndByClosing)
{
    TModule* md = Mod(u"udct"_s);
    Put(u"udct"_s, 2, ManyLines(400));
    ASSERT_TRUE(view->SelectTab(md));

    view->DisplayTopic(2, md, true);
    ASSERT_TRUE(view->TopicLoading());
    auto* cancel = view->findChild<QPushButton*>(u"btnTopicCancel"_s);
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_FALSE(view->TopicLoading());
    LetTheLoadsEnd();
    EXPECT_TRUE(ReaderText().contains(u"cancelled"_s)) << ReaderText().toStdString();
    EXPECT_EQ(view->CurTopicID(), 0);
    EXPECT_TRUE(view->reader->isReadOnly());
    view->DisplayTopic(2, md, false);
    ASSERT_TRUE(view->TopicLoading()) << "chosen again, it is read again";

    view->DisplayTopic(1, md, false);
    EXPECT_FALSE(view->TopicLoading());
    LetTheLoadsEnd();
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_EQ(ReaderText(), u"text of Alpha"_s);

    view->DisplayTopic(2, md, false);
    ASSERT_TRUE(view->TopicLoading());
    view.reset();
    LetTheLoadsEnd();
}

// An alias whose target is big: the target's content comes by a load, the
// alias stays the topic shown.
TEST_F(BigTopicTest, AnAliasOfABigTopicShowsTheTargetByALoad)
{
    TModule* md = Mod(u"udct"_s);
    Put(u"udct"_s, 2, ManyLines(60));
    Put(u"udct"_s, 3, "meta=_qvmgc_\r\ntype=link\r\nid=2\r\n");
    ASSERT_TRUE(view->SelectTab(md));
    view->DisplayTopic(3, md, true);
    ASSERT_TRUE(view->TopicLoading());
    WaitForTheLoad();
    EXPECT_EQ(view->CurTopicID(), 3);
    EXPECT_TRUE(ReaderText().startsWith(u"line 0 of a long topic"_s));
}
// "New comment" on a range whose entry exists opens that entry ready to be
// written in. When the entry is big it is read by a load, and the reader
// holds only the wait meanwhile: the wait was made editable and changed,
// and the next store wrote the wait's one line over the whole entry.
TEST_F(BigTopicTest, TheWaitOfABigEntryOpenedForANewCommentIsNeverStored)
{
    TModule* md = Mod(u"ucmt"_s);
    Put(u"ucmt"_s, 2, ManyLines(60));
    const QByteArray whole = Stored(md, 2);
    Show(u"ucmt"_s, 1);
    view->SetCurBV_BCVR(TBCVR{_BCV(43, 3, 16), BCV0});
    view->actNewTopicCmtExecute();
    ASSERT_EQ(view->CurTopicID(), 2);
    ASSERT_TRUE(view->TopicLoading());
    EXPECT_TRUE(view->reader->isReadOnly()) << "the wait is nothing to write in";
    // The next topic, chosen before the load has handed the entry over,
    // finds nothing of it to store.
    view->DisplayTopic(3, md, false);
    LetTheLoadsEnd();
    EXPECT_EQ(Stored(md, 2), whole);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();

    // Waited for, the entry comes whole and is the reader's to write in.
    view->actNewTopicCmtExecute();
    WaitForTheLoad();
    EXPECT_EQ(view->CurTopicID(), 2);
    EXPECT_TRUE(ReaderText().contains(u"line 59 of a long topic"_s));
    EXPECT_FALSE(view->reader->isReadOnly());
    Type(u" and a new comment"_s);
    view->DisplayTopic(3, md, false);
    const QString stored = TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s);
    EXPECT_TRUE(stored.contains(u"line 0 of a long topic"_s));
    EXPECT_TRUE(stored.contains(u"and a new comment"_s));
}

// ---- Typed references ----

TEST_F(BookEditingTest, TypedReferencesBecomeLinksInTheReadersOwnModulesOnly)
{
    qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
    // The links of the reader: "text -> tag" in order.
    const auto links = [this] {
        QStringList out;
        for (QTextBlock b = view->reader->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    out.append(it.fragment().text() + u" -> "_s +
                               it.fragment().charFormat().property(RichProp::Tag).toString());
        return out;
    };
    const auto typeAtEnd = [this](const QString& text) {
        QTextCursor c = view->reader->textCursor();
        c.movePosition(QTextCursor::End);
        view->reader->setTextCursor(c);
        QTest::keyClicks(view->reader, text);
    };
    const QString john = u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s;

    Show(u"udct"_s, 2);
    EXPECT_TRUE(view->DetectsVerseRefs());
    typeAtEnd(u" John 3:16 "_s);
    EXPECT_EQ(links(), QStringList{john});
    typeAtEnd(u"and 3:16 "_s);  // no current book in a book view
    typeAtEnd(u"G3056 "_s);
    EXPECT_EQ(links(), (QStringList{john, u"G3056 -> qv://[strong]?t=G3056|_AUTODETECT_|"_s}));
    // Backspace after the blank deletes it; after the link it reverts the link.
    QTest::keyClick(view->reader, Qt::Key_Backspace);
    QTest::keyClick(view->reader, Qt::Key_Backspace);
    EXPECT_EQ(links(), QStringList{john});
    EXPECT_EQ(view->reader->toPlainText(), u"text of Beta John 3:16 and 3:16 G3056"_s);
    // Leaving the topic stores the link, showing it again reads it back.
    view->DisplayTopic(1);
    EXPECT_TRUE(Stored(Mod(u"udct"_s), 2).contains("qv://bible.*?id=43.3.16"));
    view->DisplayTopic(2);
    EXPECT_EQ(view->reader->toPlainText(), u"text of Beta John 3:16 and 3:16 G3056"_s);
    ASSERT_EQ(links().size(), 1);
    EXPECT_TRUE(links().constFirst().startsWith(u"John 3:16 -> qv://bible.*?id=43.3.16"_s));

    // A topic the reader cannot edit, and a published topic the reader may
    // format, get no links.
    TModule* md = Mod(u"udct"_s);
    sql_exec(md->Db(), u"update topics set content_type='rvf' where id=3"_s);
    md->LoadTopics(true, md->AlphaTree());
    Show(u"udct"_s, 3);
    EXPECT_FALSE(view->DetectsVerseRefs());
    Show(u"pdct"_s, 1);
    view->reader->setReadOnly(false);
    EXPECT_FALSE(view->DetectsVerseRefs());
    typeAtEnd(u" John 3:16 G3056 "_s);
    EXPECT_TRUE(links().isEmpty());
    EXPECT_TRUE(view->reader->toPlainText().endsWith(u" John 3:16 G3056 "_s));
}

// ---- Topic management ----

TEST_F(BookEditingTest, NewCommentaryEntryOnAnExactRangeOpensTheExistingOne)
{
    Show(u"ucmt"_s, 1);
    const int before = Count(Mod(u"ucmt"_s), u"select count(*) from bible_refs"_s);
    TScopedEditDialogRunner run([](QDialog& dlg) {
        auto& c = static_cast<TfrmNewComment&>(dlg);
        c.PrepareShow();
        EXPECT_FALSE(c.cmdOK->isEnabled());
        c.BCVR = TBCVR{_BCV(43, 3, 16), BCV0};
        return int(QDialog::Accepted);
    });
    view->actNewTopicExecute();
    EXPECT_EQ(view->CurTopicID(), 2);
    EXPECT_EQ(Count(Mod(u"ucmt"_s), u"select count(*) from bible_refs"_s), before);
}

TEST_F(BookEditingTest, NewDictionaryTopicGoesBeforeOrAfterTheCurrentOne)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    QSignalSpy changed(&*view, &TFmBookView::OnTopicsAddedOrDeleted);
    TScopedEditDialogRunner run([](QDialog& dlg) {
        auto& d = static_cast<TfrmNewDctEntry&>(dlg);
        EXPECT_FALSE(d.optChild->isEnabled());  // a dictionary has no sub-topics
        EXPECT_EQ(d.lblCurTopicDescr->text(), u"Beta"_s);
        d.PrepareShow();
        d.txtSubject->setText(u"Before Beta"_s);
        d.optBefore->setChecked(true);
        return int(QDialog::Accepted);
    });
    view->actNewTopicExecute();
    const int id = view->CurTopicID();
    ASSERT_GT(id, 3);
    EXPECT_EQ(md->GetTopicSubject(id), u"Before Beta"_s);
    EXPECT_EQ(md->GetNextTopicID(id, true), 2);
    EXPECT_EQ(changed.count(), 1);
}

// The page shown when no topic is picked offers "add a new topic": its link
// runs the same command as the Edit menu.
TEST_F(BookEditingTest, TheAddTopicLinkOfTheGeneratedPageAddsATopic)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    TScopedEditDialogRunner run([](QDialog& dlg) {
        auto& d = static_cast<TfrmNewDctEntry&>(dlg);
        d.PrepareShow();
        d.txtSubject->setText(u"From the link"_s);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(view->HandleHyperlink(u"qv://[cmd]?cmd=AddNewTopic"_s));
    const int id = view->CurTopicID();
    ASSERT_GT(id, 3);
    EXPECT_EQ(md->GetTopicSubject(id), u"From the link"_s);
}

// The "add new comment" link of a generated page adds entries only to the
// reader's own commentaries, as the Edit menu does: a published commentary
// is left as it is.
TEST_F(BookEditingTest, TheAddCommentLinkAddsNothingToAPublishedCommentary)
{
    TModule* md = Mod(u"ucmt"_s);
    const QString link = u"qv://[cmd]?t=%1&cmd=AddNewComment"_s.arg(_BCVR2Str(TBCVR{_BCV(43, 3, 18), BCV0}));
    Show(u"ucmt"_s, 1);
    ASSERT_TRUE(md->SetUserModule(false));
    const int before = Count(md, u"select count(*) from bible_refs"_s);
    view->HandleHyperlink(link);
    EXPECT_EQ(Count(md, u"select count(*) from bible_refs"_s), before);
    EXPECT_EQ(view->CurTopicID(), 1);
    // The reader's own again: the same link adds the entry.
    ASSERT_TRUE(md->SetUserModule(true));
    view->HandleHyperlink(link);
    EXPECT_EQ(Count(md, u"select count(*) from bible_refs"_s), before + 1);
}

TEST_F(BookEditingTest, RenameStoresTheSubjectOnly)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 1);
    const QByteArray content = Stored(md, 1);
    TScopedEditDialogRunner run([](QDialog& dlg) {
        auto& u = static_cast<TfrmUpdateSubject&>(dlg);
        EXPECT_EQ(u.txtSubject->text(), u"Alpha"_s);
        EXPECT_TRUE(u.cmdOK->isEnabled());
        u.txtSubject->setText(u"   "_s);
        EXPECT_FALSE(u.cmdOK->isEnabled());
        u.txtSubject->setText(u"Aleph"_s);
        return int(QDialog::Accepted);
    });
    view->actUpdateTopicSubjectExecute();
    EXPECT_EQ(md->GetTopicSubject(1), u"Aleph"_s);
    EXPECT_EQ(Stored(md, 1), content);
}

TEST_F(BookEditingTest, DeletingThreeEntriesRaisesThreeEvents)
{
    Show(u"ucmt"_s, 2);
    view->fmTopics->vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QSignalSpy updated(&*view, &TFmBookView::OnCmtTopicUpdated);
    QSignalSpy changed(&*view, &TFmBookView::OnTopicsAddedOrDeleted);
    view->show();
    auto* sel = view->fmTopics->vt->selectionModel();
    sel->clearSelection();
    for (int tid : {2, 3, 4})
        sel->select(view->fmTopics->Model()->FindTopic(tid), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->DeleteSelTopics(Qt::NoModifier);
    ASSERT_EQ(messages.size(), 1) << messages.join(u" /// "_s).toStdString();
    EXPECT_TRUE(messages.first().contains(u"3 topic(s)"_s)) << messages.first().toStdString();
    EXPECT_EQ(updated.count(), 3);
    QList<TBCV> starts;
    for (const QList<QVariant>& args : std::as_const(updated))
        starts.append(args.at(2).value<TBCVR>().fBCV);
    EXPECT_EQ(starts, (QList<TBCV>{_BCV(43, 3, 16), _BCV(43, 3, 17), _BCV(44, 2, 0)}));
    EXPECT_EQ(Count(Mod(u"ucmt"_s), u"select count(*) from bible_refs"_s), 1);
    EXPECT_EQ(view->CurTopicID(), 1);  // the topic before the first one
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BookEditingTest, AFailedDeletionRollsEverythingBack)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 1);
    view->fmTopics->vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->show();
    auto* sel = view->fmTopics->vt->selectionModel();
    sel->clearSelection();
    for (int tid : {1, 2, 3})
        sel->select(view->fmTopics->Model()->FindTopic(tid), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sql_exec(md->Db(), u"create trigger fail_del before delete on topics when old.id=2 "
                       u"begin select raise(abort, 'locked'); end"_s);
    // Ctrl+Shift+Alt: no confirmation question.
    view->DeleteSelTopics(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(messages, QStringList{u"An error occurred while trying to delete the dictionary entry"_s});
    EXPECT_EQ(Count(md, u"select count(*) from topics"_s), 3);
    EXPECT_EQ(Count(md, u"select count(*) from content"_s), 3);
    EXPECT_EQ(md->TransactionLevel(), 0);
}

TEST_F(BookEditingTest, DeletingABookTopicAsksAboutItsSubTopics)
{
    struct Case {
        int answer;
        int topicsLeft;
        QList<int> pidOfLeaf;  // empty: the leaf is gone
    };
    const QList<Case> cases{{IDCANCEL, 2, {1}}, {IDYES, 0, {}}, {IDNO, 1, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TModule* md = Mod(u"ubk"_s);
        sql_exec(md->Db(), u"delete from topics"_s);
        sql_exec(md->Db(), u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'Root', 1), (2, 1, 'Leaf', 2)"_s);
        md->LoadTopics(true, md->AlphaTree());
        Show(u"ubk"_s, 1);
        messages.clear();
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            messages.append(text);
            return text.contains(u"subtopics"_s) ? c.answer : IDYES;
        });
        view->DeleteSelTopics(Qt::NoModifier);
        EXPECT_TRUE(messages.value(0).contains(u"subtopics"_s));
        EXPECT_EQ(Count(md, u"select count(*) from topics"_s), c.topicsLeft);
        if (!c.pidOfLeaf.isEmpty()) {
            EXPECT_EQ(Count(md, u"select pid from topics where id=2"_s), c.pidOfLeaf.first());
        }
    }
}

TEST_F(BookEditingTest, RefreshForgetsATopicDeletedElsewhere)
{
    Show(u"udct"_s, 3);
    auto* dct = dynamic_cast<TqVDictionary*>(Mod(u"udct"_s));
    ASSERT_TRUE(dct->DeleteEntry(3, true));
    dct->LoadTopics(true, dct->AlphaTree());
    view->RefreshIfNeeded(Mod(u"ucmt"_s), false);  // another module: nothing
    EXPECT_EQ(view->CurTopicID(), 3);
    view->RefreshIfNeeded(dct, true);
    EXPECT_EQ(view->CurTopicID(), 0);
    // Regression: the reader was left empty and writable, and what was
    // typed into it was stored nowhere. A read-only note says the topic went.
    EXPECT_TRUE(view->reader->toPlainText().contains(u"no longer in this module"_s))
        << view->reader->toPlainText().toStdString();
    EXPECT_TRUE(view->reader->isReadOnly());
}

// Regression: Back in the history, or a link, to a topic moved away or
// deleted showed the empty page that offers writing, and what was typed
// there was stored nowhere. It shows the read-only note that the topic
// went; a topic that is there without content keeps its page to write on.
TEST_F(BookEditingTest, TheHistoryAndLinksToATopicThatWentSayItWentReadOnly)
{
    TModule* md = Mod(u"udct"_s);
    auto* dct = dynamic_cast<TqVDictionary*>(md);
    Show(u"udct"_s, 3);
    view->DisplayTopic(1);
    ASSERT_TRUE(dct->DeleteEntry(3, true));
    const struct {
        const char* road;
        std::function<void()> go;
    } roads[] = {
        {"back in the history", [&] { view->cmdHistoryPrevClick(); }},
        {"a link", [&] { EXPECT_TRUE(view->HandleHyperlink(u"qv://dct.udct?tid=3"_s)); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        view->DisplayTopic(1);
        r.go();
        EXPECT_TRUE(view->reader->toPlainText().contains(u"no longer in this module"_s))
            << view->reader->toPlainText().toStdString();
        EXPECT_TRUE(view->reader->isReadOnly());
        EXPECT_EQ(view->CurTopicID(), 0);
    }
    sql_exec(md->Db(), u"delete from content where topic_id=2"_s);
    view->DisplayTopic(2);
    EXPECT_EQ(view->CurTopicID(), 2);
    EXPECT_FALSE(view->reader->isReadOnly());
    EXPECT_FALSE(view->reader->toPlainText().contains(u"no longer in this module"_s));
}

// A right-click in the topics tree shows the topic under the mouse and
// offers the topic commands for it; Shift+Del deletes the selection, in a
// user module only.
TEST_F(BookEditingTest, TopicsTreeMenuTakesTheClickedTopicAndShiftDelDeletes)
{
    Show(u"udct"_s, 1);
    view->show();
    QTreeView* vt = view->fmTopics->vt;
    const QRect gamma = vt->visualRect(view->fmTopics->Model()->FindTopic(3));
    ASSERT_TRUE(view->PrepareTopicsTreeMenu(gamma.center()));
    EXPECT_EQ(view->CurTopicID(), 3);
    EXPECT_EQ(view->lblHitTopic->text(), u"[Gamma]"_s);
    EXPECT_TRUE(view->lblHitTopic->isVisible());
    EXPECT_TRUE(view->actDeleteSelTopics->isVisible() && view->actDeleteSelTopics->isEnabled());

    vt->setFocus();
    QTest::keyClick(vt, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Count(Mod(u"udct"_s), u"select count(*) from topics where id = 3"_s), 0);
    ASSERT_EQ(messages.size(), 1) << messages.join(u" /// "_s).toStdString();

    // A published module: no delete command, and the keys delete nothing.
    Show(u"pdct"_s, 1);
    const QRect published = vt->visualRect(view->fmTopics->Model()->FindTopic(1));
    ASSERT_TRUE(view->PrepareTopicsTreeMenu(published.center()));
    EXPECT_EQ(view->lblHitTopic->text(), u"[Published]"_s);
    EXPECT_FALSE(view->actDeleteSelTopics->isVisible());
    QTest::keyClick(vt, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Count(Mod(u"pdct"_s), u"select count(*) from topics"_s), 1);
    EXPECT_EQ(messages.size(), 1);
}

}  // namespace

// Ctrl+Shift+U turns the shown module's user flag over, tells the program
// and shows the topic again with the editing the new flag allows.
TEST_F(BookEditingTest, CtrlShiftUTurnsTheUserFlagOverAndTellsTheProgram)
{
    TModule* md = Mod(u"pdct"_s);
    Show(u"pdct"_s, 1);
    ASSERT_FALSE(view->DetectsVerseRefs());  // a published topic: formatting only
    QSignalSpy changed(&*view, &TFmBookView::OnModulePropertiesChanged);
    QAction* toggle = view->findChild<QAction*>(u"actToggleUserModule"_s);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->shortcut(), QKeySequence(u"Ctrl+Shift+U"_s));
    toggle->trigger();
    EXPECT_TRUE(md->GetIsUserModule());
    EXPECT_FALSE(view->reader->isReadOnly());
    EXPECT_TRUE(view->DetectsVerseRefs());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].value<TModule*>(), md);
    EXPECT_EQ(view->CurTopicID(), 1);
    toggle->trigger();
    EXPECT_FALSE(md->GetIsUserModule());
    EXPECT_EQ(changed.count(), 2);
}

// A module about to be deleted leaves the view's tabs; when it was shown the
// view shows nothing more of it.
TEST_F(BookEditingTest, AModuleAboutToBeDeletedLeavesTheTabsAndTheDisplay)
{
    Show(u"udct"_s, 2);
    view->ModuleWillBeDeleted(Mod(u"ubk"_s));
    EXPECT_FALSE(view->HasTab(Mod(u"ubk"_s)));
    EXPECT_EQ(view->CurModule(), Mod(u"udct"_s));

    view->ModuleWillBeDeleted(Mod(u"udct"_s));
    EXPECT_FALSE(view->HasTab(Mod(u"udct"_s)));
    EXPECT_EQ(view->CurModule(), nullptr);
    EXPECT_EQ(view->CurTopicID(), 0);
    EXPECT_TRUE(view->HasTab(Mod(u"ucmt"_s)));
}

// ---- Keeping what the reader writes ----

// Regression: the reader kept its document from topic to topic and the
// drawing of a topic landed on the undo stack, so Ctrl+Z after a topic
// change took the whole drawn text away, and leaving the topic stored it
// empty (a dictionary lost its content row). Every way the reader is
// filled ends with nothing to undo.
TEST_F(BookEditingTest, UndoNeverTakesTheDrawnTopicAway)
{
    struct Case {
        const char* name;
        QString module;
        int tid;                          // the topic shown last
        std::function<void()> fill;       // how the reader came to hold it
    };
    const QList<Case> cases{
        {"another topic of the same dictionary", u"udct"_s, 2, [this] { Show(u"udct"_s, 1); Show(u"udct"_s, 2); }},
        {"another entry of the same commentary", u"ucmt"_s, 3, [this] { Show(u"ucmt"_s, 2); Show(u"ucmt"_s, 3); }},
        {"a topic of another module", u"ubk"_s, 2, [this] { Show(u"udct"_s, 1); Show(u"ubk"_s, 2); }},
        {"the same topic drawn again", u"udct"_s, 1,
         [this] { Show(u"udct"_s, 1); view->DisplayTopic(1, Mod(u"udct"_s), true); }},
        {"the next topic", u"udct"_s, 3, [this] { Show(u"udct"_s, 2); view->cmdNextTopicClick(); }},
        {"back in the history", u"udct"_s, 1,
         [this] { Show(u"udct"_s, 1); view->DisplayTopic(2); view->cmdHistoryPrevClick(); }},
        {"a tab of another module", u"udct"_s, 1, [this] {
             Show(u"udct"_s, 1);
             Show(u"ucmt"_s, 2);
             ASSERT_TRUE(view->SelectTab(Mod(u"udct"_s)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TModule* md = Mod(c.module);
        const QByteArray stored = Stored(md, c.tid);
        c.fill();
        ASSERT_EQ(view->CurModule(), md);
        ASSERT_EQ(view->CurTopicID(), c.tid);
        const QString drawn = view->reader->toPlainText();
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_FALSE(view->reader->document()->isUndoAvailable());
        view->reader->undo();
        EXPECT_EQ(view->reader->toPlainText(), drawn);
        // The reader's own words are undone back to the drawn topic, no further.
        Type(u" typed"_s);
        view->reader->undo();
        view->reader->undo();
        EXPECT_EQ(view->reader->toPlainText(), drawn);
        view->readerExit();
        EXPECT_EQ(TTopicContent::GetSearchText(Stored(md, c.tid), u"rtf"_s),
                  TTopicContent::GetSearchText(stored, u"rtf"_s));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// The generated pages are drawings too: the placeholder of a topic without
// content, the page of a commentary range without an entry, and a cleared
// display leave nothing to undo.
TEST_F(BookEditingTest, GeneratedPagesLeaveNothingToUndo)
{
    sql_exec(Mod(u"udct"_s)->Db(), u"delete from content where topic_id=3"_s);
    Show(u"udct"_s, 1);
    view->DisplayTopic(3);
    ASSERT_EQ(view->reader->toPlainText(), u"Enter your comments here"_s);
    EXPECT_FALSE(view->reader->isReadOnly());
    EXPECT_FALSE(view->reader->document()->isUndoAvailable());

    Show(u"ucmt"_s, 2);
    view->DisplayTopicNotExists(TBCVR{_BCV(1, 2, 3), BCV0}, true);
    EXPECT_FALSE(view->reader->toPlainText().isEmpty());
    EXPECT_FALSE(view->reader->document()->isUndoAvailable());

    view->ClearDisplay();
    EXPECT_FALSE(view->reader->document()->isUndoAvailable());
}

// Regression: a store that failed was reported, and then the next topic
// was drawn all the same: the words typed were gone from the screen, and
// the next focus change had nothing left to store. Every road away from
// the topic stays on it when its store fails; with a store that works,
// the same road moves on.
TEST_F(BookEditingTest, EveryRoadAwayStaysOnATopicWhoseStoreFails)
{
    const auto tabOf = [this](const QString& id) -> QAction* {
        for (QAction* a : view->GetAllModuleTabs(true))
            if (TModuleBar::ModuleOf(a) == Mod(id))
                return a;
        return nullptr;
    };
    struct Case {
        const char* name;
        std::function<void()> go;
    };
    const QList<Case> cases{
        {"a click on another topic in the tree",
         [this] { view->fmTopics->vt->setCurrentIndex(view->fmTopics->Model()->FindTopic(1)); }},
        {"another topic shown", [this] { view->DisplayTopic(1); }},
        {"the next topic", [this] { view->cmdNextTopicClick(); }},
        {"the previous topic", [this] { view->cmdPrevTopicClick(); }},
        {"back in the history", [this] { view->cmdHistoryPrevClick(); }},
        {"a link to another topic", [this] { view->HandleHyperlink(u"qv://[self]?tid=1"_s); }},
        {"the tab of another module", [&] { tabOf(u"ucmt"_s)->trigger(); }},
        {"a module switch", [this] { view->SwitchModule(Mod(u"ucmt"_s)); }},
        {"a tab layout without the module", [this] {
             TModule* other = Mod(u"ucmt"_s);
             auto layout = std::make_unique<TTabsLayout>();
             layout->Append(TTabsLayout::CreateTabLayoutRec(other->ModuleID(), QString(), other, other->Abbrev(), true,
                                                            false, QString()));
             view->ApplyNewLayout(std::move(layout));
         }},
        {"the commentary page of a range", [this] { view->DisplayTopicNotExists(BCVR0, true); }},
    };
    TModule* md = Mod(u"udct"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(fails ? "the store fails" : "the store works");
            view.reset();
            view.emplace();
            view->SetIni(&ini);
            view->resize(700, 400);
            view->CreateTabs(nullptr);
            messages.clear();
            Show(u"udct"_s, 1);
            Show(u"udct"_s, 2);  // the history holds topic 1 before it
            const QByteArray old = Stored(md, 2);
            if (fails)
                FailContentWrites(md);
            Type(u" unsaved words"_s);
            QAction* tab = tabOf(u"udct"_s);
            ASSERT_TRUE(tab && tab->isChecked());
            const int historyIndex = view->HistoryIndex();
            ASSERT_GT(historyIndex, 0);
            c.go();
            QCoreApplication::processEvents();  // the tree goes back after the press
            if (fails) {
                EXPECT_EQ(view->CurModule(), md);
                EXPECT_EQ(view->CurTopicID(), 2);
                EXPECT_TRUE(view->reader->toPlainText().contains(u"unsaved words"_s));
                EXPECT_TRUE(view->reader->document()->isModified());
                EXPECT_EQ(view->fmTopics->SelectedTopicID(), 2);
                EXPECT_EQ(view->HistoryIndex(), historyIndex);
                EXPECT_TRUE(view->HasTab(md));
                EXPECT_TRUE(tabOf(u"udct"_s) && tabOf(u"udct"_s)->isChecked());
                EXPECT_EQ(view->CurTabItem(), tabOf(u"udct"_s));
                EXPECT_EQ(messages, QStringList{u"An error occur while trying to update the content."_s});
                EXPECT_EQ(Stored(md, 2), old);
                // Writable again, the next store keeps the words.
                sql_exec(md->Db(), u"drop trigger fail_upd"_s);
                sql_exec(md->Db(), u"drop trigger fail_ins"_s);
                EXPECT_TRUE(view->cmdSaveClick());
            } else {
                EXPECT_TRUE(view->CurModule() != md || view->CurTopicID() != 2 ||
                            !view->reader->toPlainText().contains(u"unsaved words"_s))
                    << "the road did not move";
                EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
            }
            EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"unsaved words"_s));
            // Back to the module's first state for the next case.
            sql_exec_params(md->Db(), u"update content set data=? where topic_id=2"_s, {old});
        }
    }
}

// A commentary that follows the Bible views keeps a changed entry whose
// store fails, with the entry's range, and tells the reader once, not at
// every verse the Bible view moves to; once it can store, it follows.
TEST_F(BookEditingTest, AFollowingCommentaryStaysOnAnEntryWhoseStoreFails)
{
    view->cmdLink->setChecked(true);
    view->cmdLinkCmt->setChecked(true);
    TModule* md = Mod(u"ucmt"_s);
    Show(u"ucmt"_s, 2);
    const TBCVR range = view->CurBCVR();
    const QByteArray old = Stored(md, 2);
    FailContentWrites(md);
    Type(u" unsaved note"_s);
    for (const int verse : {17, 16, 17}) {
        SCOPED_TRACE(verse);
        view->CurrentVerseChanged(TBCVR{_BCV(43, 3, verse), BCV0});
        EXPECT_EQ(view->CurTopicID(), 2);
        EXPECT_TRUE(_BCVRsSame(view->CurBCVR(), range));
        EXPECT_TRUE(view->reader->toPlainText().contains(u"unsaved note"_s));
        EXPECT_TRUE(view->reader->document()->isModified());
    }
    EXPECT_EQ(messages.size(), 1) << messages.join(u"|"_s).toStdString();
    EXPECT_EQ(Stored(md, 2), old);
    sql_exec(md->Db(), u"drop trigger fail_upd"_s);
    sql_exec(md->Db(), u"drop trigger fail_ins"_s);
    view->CurrentVerseChanged(TBCVR{_BCV(43, 3, 17), BCV0});
    EXPECT_EQ(view->CurTopicID(), 3);
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"unsaved note"_s));
}

// Regression: typed words were stored only on a focus change or Ctrl+S, so a
// kill or a power cut some seconds after typing lost them. A topic is
// stored on its own once the reader rests after a change (a bookmark set
// in a note as well), with the undo history and the caret left as they were.
TEST_F(BookEditingTest, ChangesAreStoredOnceTheReaderRests)
{
    struct Case {
        const char* name;
        QString module;
        int tid;
        std::function<void()> change;
        QByteArray stored;  // what the stored RTF holds then
    };
    const QList<Case> cases{
        {"words typed into a dictionary topic", u"udct"_s, 2, [this] { Type(u" rested words"_s); }, "rested words"},
        {"words typed into a commentary entry", u"ucmt"_s, 3, [this] { Type(u" rested note"_s); }, "rested note"},
        {"a bookmark set in a note", u"udct"_s, 1,
         [this] {
             QTextCursor c(view->reader->document());
             c.movePosition(QTextCursor::NextWord);
             view->reader->setTextCursor(c);
             view->InsertCheckpointAtCaret(TRichCheckpoint{u"restmark"_s, QString()});
         },
         "restmark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.module, c.tid);
        view->SetAutoStoreDelay(10);
        EXPECT_FALSE(view->AutoStorePending());
        c.change();
        EXPECT_TRUE(view->AutoStorePending());
        const int caret = view->reader->textCursor().position();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Stored(Mod(c.module), c.tid).contains(c.stored); }, 10000));
        EXPECT_FALSE(view->reader->document()->isModified());
        EXPECT_EQ(view->reader->textCursor().position(), caret);
        // The change can still be undone, and the undone state is stored in turn.
        EXPECT_TRUE(view->reader->document()->isUndoAvailable());
        view->reader->undo();
        EXPECT_TRUE(view->reader->document()->isModified());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Stored(Mod(c.module), c.tid).contains(c.stored); }, 10000));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// A store at rest that fails tells the reader once, not at every pause,
// and leaves the reader modified; a later store that succeeds ends that,
// so that the next failure is told again.
TEST_F(BookEditingTest, AFailingStoreAtRestTellsOnceUntilOneSucceeds)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(10);
    const QByteArray old = Stored(md, 2);
    FailContentWrites(md);
    for (const QString& words : {u" one"_s, u" two"_s, u" three"_s}) {
        Type(words);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->AutoStorePending(); }, 10000));
        EXPECT_TRUE(view->reader->document()->isModified());
        EXPECT_EQ(messages.size(), 1);
    }
    EXPECT_EQ(Stored(md, 2), old);
    // Leaving the topic is told again: the reader stays for a reason.
    EXPECT_FALSE(view->DisplayTopic(1));
    EXPECT_EQ(messages.size(), 2);

    sql_exec(md->Db(), u"drop trigger fail_upd"_s);
    sql_exec(md->Db(), u"drop trigger fail_ins"_s);
    Type(u" four"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stored(md, 2).contains("one two three four"); }, 10000));
    FailContentWrites(md);
    Type(u" five"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->AutoStorePending(); }, 10000));
    EXPECT_EQ(messages.size(), 3);
}


// Regression: a store met another program's lock on the module file with
// the connection's 10 s wait, on the window's thread: every store at rest
// froze the window for 10 s, and then a message box took the keys typed
// next. Now the store at rest gives up at once, keeps the words, tells the
// status bar once, leaving is refused with a message, and the words are
// stored on their own once the lock goes.
TEST_F(BookEditingTest, AStoreAgainstALockedFileKeepsTheWordsAndStoresThemOnceTheLockGoes)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(10);
    view->SetStoreRetryDelays(10, 40);
    ListenToTheStatusBar();
    sqlite3* other = HoldLock(md);
    Type(u" locked words"_s);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(view->readerExit());
    EXPECT_LT(took.elapsed(), 1000) << "the window waited for the lock";
    EXPECT_TRUE(view->reader->document()->isModified());
    EXPECT_TRUE(view->StoreRetryPending());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(u"in use by another program"_s)) << notices[0].toStdString();

    // Rests and retries while the file stays locked: quiet.
    Type(u" and more"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->AutoStorePending(); }, 10000));
    QTest::qWait(50);  // room for a few retries
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(messages.isEmpty());

    // Leaving the topic is refused, at once, with the reason.
    took.restart();
    EXPECT_FALSE(view->DisplayTopic(1));
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(view->CurTopicID(), 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"in use by another program"_s)) << messages[0].toStdString();

    sqlite3_close(other);  // the other program lets go
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->reader->document()->isModified(); }, 10000));
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"locked words and more"_s));
    EXPECT_EQ(notices.last(), u"-"_s) << "the notice stayed";
    EXPECT_FALSE(view->StoreRetryPending());
    EXPECT_EQ(messages.size(), 1);
}

// A long topic: its content is made ready for the store on another
// thread, from a copy taken at the store.
void TypeLongText(QTextEdit* reader)
{
    QTextCursor c(reader->document());
    c.movePosition(QTextCursor::End);
    c.beginEditBlock();
    for (int i = 0; i < 3000; ++i)
        c.insertText(u"\nparagraph %1 of a long study, written over many evenings"_s.arg(i));
    c.endEditBlock();
    ASSERT_GT(reader->document()->characterCount(), TFmBookView::kBackgroundStoreFrom);
}

// Regression: the store of a topic of megabytes wrote its RTF, read the
// search text back and walked its links on the window's thread, seconds
// for 25,000 pasted verses. A store at rest or on a focus loss takes a
// copy and goes on; whatever comes next (the copy arriving, a leave
// meanwhile, the view closing) stores the copy first and the words typed
// since after it, so the row always ends as the reader's newest text.
TEST_F(BookEditingTest, ALongTopicIsStoredFromACopyAndTheWordsTypedSinceAfterIt)
{
    TModule* md = Mod(u"udct"_s);
    int tid = 0;
    const auto expectStoredAsShown = [&] {
        EXPECT_FALSE(view->BackgroundStorePending());
        EXPECT_FALSE(view->reader->document()->isModified());
        const QByteArray raw = Stored(md, tid);
        EXPECT_EQ(raw, TRtfWriter::write(*view->reader->Document()));
        EXPECT_EQ(TTopicContent::GetSearchText(raw, u"rtf"_s), view->reader->document()->toPlainText());
    };
    // Each on a topic of its own, short at first.
    for (const char* next : {"arrives", "leave", "close"}) {
        SCOPED_TRACE(next);
        ++tid;
        if (!view) {
            view.emplace();
            view->SetIni(&ini);
            view->resize(700, 400);
            view->CreateTabs(nullptr);
        }
        Show(u"udct"_s, tid);
        view->SetAutoStoreDelay(60000, 60000);  // only the stores below
        TypeLongText(view->reader);
        EXPECT_TRUE(view->readerExit());
        EXPECT_TRUE(view->BackgroundStorePending());
        EXPECT_FALSE(view->reader->document()->isModified());
        Type(u" typed after the copy"_s);
        if (std::string_view(next) == "arrives") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BackgroundStorePending(); }, 20000));
            EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, tid), u"rtf"_s).contains(u"paragraph 2999 of"_s));
            EXPECT_FALSE(Stored(md, tid).contains("typed after the copy"));
            // The words typed meanwhile wait for a rest of their own.
            EXPECT_TRUE(view->reader->document()->isModified());
            EXPECT_TRUE(view->AutoStorePending());
            EXPECT_TRUE(view->SaveReaderContentNow());
            expectStoredAsShown();
        } else if (std::string_view(next) == "leave") {
            EXPECT_TRUE(view->SaveReaderContent());
            expectStoredAsShown();
            EXPECT_TRUE(Stored(md, tid).contains("typed after the copy"));
        } else {
            const QString shown = view->reader->document()->toPlainText();
            view.reset();
            const QByteArray raw = Stored(md, tid);
            EXPECT_EQ(TTopicContent::GetSearchText(raw, u"rtf"_s), shown);
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// Two views of one topic: the text another view stored after the copy was
// taken is newer, and the copy arriving later does not go over it.
TEST_F(BookEditingTest, AnotherViewsLaterStoreIsNotWrittenOverByTheCopy)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 60000);
    TFmBookView other;
    other.SetIni(&ini);
    other.resize(700, 400);
    other.CreateTabs(nullptr);
    ASSERT_TRUE(other.SelectTab(md));
    other.DisplayTopic(2, md, true);
    other.SetAutoStoreDelay(60000, 60000);
    TypeLongText(view->reader);
    EXPECT_TRUE(view->readerExit());
    ASSERT_TRUE(view->BackgroundStorePending());
    QTextCursor c(other.reader->document());
    c.movePosition(QTextCursor::End);
    c.insertText(u" written in the other view"_s);
    ASSERT_TRUE(other.SaveReaderContentNow());
    const QByteArray newer = Stored(md, 2);
    ASSERT_TRUE(newer.contains("written in the other view"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BackgroundStorePending(); }, 20000));
    EXPECT_EQ(Stored(md, 2), newer);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// Regression: two views of one topic, each with a copy on its way. The
// first view's copy landed, the second view (unchanged since its copy)
// took up that older text, and its own copy, newer, was then dropped: the
// words typed last were gone from the screen and from the file. The copy
// taken last is the topic's text, in the file and in both views.
TEST_F(BookEditingTest, TheCopyTakenLastIsTheTopicsTextWhateverLandsFirst)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 60000);
    TFmBookView other;
    other.SetIni(&ini);
    other.resize(700, 400);
    other.CreateTabs(nullptr);
    ASSERT_TRUE(other.SelectTab(md));
    other.DisplayTopic(2, md, true);
    other.SetAutoStoreDelay(60000, 60000);
    // As the main window does: a store tells the other views of the topic.
    QObject::connect(view.operator->(), &TFmBookView::OnTopicStored, &other,
                     [&](TFmBookView*, TModule* m, int t) { other.TopicStoredElsewhere(m, t); });
    QObject::connect(&other, &TFmBookView::OnTopicStored, view.operator->(),
                     [&](TFmBookView*, TModule* m, int t) { view->TopicStoredElsewhere(m, t); });
    TypeLongText(view->reader);
    EXPECT_TRUE(view->readerExit());
    ASSERT_TRUE(view->BackgroundStorePending());
    // The later copy is longer, so the first one mostly lands first.
    for (int i = 0; i < 3; ++i)
        TypeLongText(other.reader);
    QTextCursor c(other.reader->document());
    c.movePosition(QTextCursor::End);
    c.insertText(u" written last in the other view"_s);
    const QString newest = other.reader->document()->toPlainText();
    EXPECT_TRUE(other.readerExit());
    ASSERT_TRUE(other.BackgroundStorePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BackgroundStorePending() && !other.BackgroundStorePending(); },
                                60000));
    EXPECT_EQ(other.reader->document()->toPlainText(), newest);
    EXPECT_EQ(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s), newest);
    // The first view takes the newest text up (a long one is read aside).
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->reader->document()->toPlainText() == newest; }, 20000));
    EXPECT_FALSE(other.reader->document()->isModified());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// A module on its way out takes nothing more, a copy of a long topic on
// its way neither; the deletion may still fail and the module stay.
TEST_F(BookEditingTest, ACopyOnItsWayIsNotStoredIntoAModuleOnItsWayOut)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 60000);
    const QByteArray before = Stored(md, 2);
    TypeLongText(view->reader);
    EXPECT_TRUE(view->readerExit());
    ASSERT_TRUE(view->BackgroundStorePending());
    view->ModuleWillBeDeleted(md);
    EXPECT_FALSE(view->BackgroundStorePending());
    view.reset();  // waits for the copy's thread
    EXPECT_EQ(Stored(md, 2), before);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// The copy's row meets another program's lock: the reader is changed
// again, told in the status bar, and the retry stores everything once the
// lock goes.
TEST_F(BookEditingTest, ACopyThatMeetsALockLeavesTheWordsForTheRetry)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 60000);
    view->SetStoreRetryDelays(10, 40);
    ListenToTheStatusBar();
    TypeLongText(view->reader);
    sqlite3* other = HoldLock(md);
    EXPECT_TRUE(view->readerExit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->BackgroundStorePending(); }, 20000));
    EXPECT_TRUE(view->reader->document()->isModified());
    EXPECT_TRUE(view->StoreRetryPending());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(u"in use by another program"_s)) << notices[0].toStdString();
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !view->reader->document()->isModified() && !view->BackgroundStorePending(); }, 20000));
    EXPECT_EQ(Stored(md, 2), TRtfWriter::write(*view->reader->Document()));
    EXPECT_EQ(notices.last(), u"-"_s);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// Regression: the view's own marking thread reads the module file, and on a
// busy machine its read outlasted a leave's short wait for locks: the leave
// was refused, the reader told of another program. The program's own reads
// end and wait while the store tries again; another program's read still
// refuses the leave at once.
TEST_F(BookEditingTest, ALeaveWaitsForTheProgramsOwnReadsOfTheFileOnly)
{
    TModule* md = Mod(u"udct"_s);
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the program's own read" : "another program's read");
        Show(u"udct"_s, 2);
        messages.clear();
        Type(own ? u" own read"_s : u" foreign read"_s);
        std::promise<void> holding;
        std::atomic<bool> letGo{false};
        std::thread reader([&] {
            std::optional<TOwnRead> gate;
            if (own)
                gate.emplace(md->DbPath());
            sqlite3* db = sql_open(md->DbPath());
            sql_exec(db, u"begin"_s);
            sql_select_int(db, u"select count(*) from topics"_s, 0);  // holds the read lock
            holding.set_value();
            // Longer than a leave waits for a lock.
            for (int i = 0; i < 200 && !letGo; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(own ? 1 : 10));
            sql_exec(db, u"commit"_s);
            sqlite3_close(db);
        });
        holding.get_future().wait();
        const bool moved = view->DisplayTopic(1);
        letGo = true;
        reader.join();
        if (own) {
            EXPECT_TRUE(moved);
            EXPECT_EQ(view->CurTopicID(), 1);
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
            EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"own read"_s));
        } else {
            EXPECT_FALSE(moved);
            EXPECT_EQ(view->CurTopicID(), 2);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(u"in use by another program"_s)) << messages[0].toStdString();
            EXPECT_TRUE(view->cmdSaveClick());
        }
    }
}

// A store the reader asked for (Ctrl+S, closing) waits for the lock, with
// a busy text, and stores once the lock goes within the wait; a lock that
// stays past it is reported, and the words stay.
TEST_F(BookEditingTest, AnAskedStoreWaitsForALockForABoundedTime)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    ListenToTheStatusBar();
    Type(u" asked words"_s);
    sqlite3* other = HoldLock(md);
    // Let go once the store waits (the first store also builds the index,
    // which takes its own time), within the store's wait.
    std::thread letGo([&] {
        for (int i = 0; i < 500 && !storeWaits; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_close(other);
    });
    const bool stored = view->cmdSaveClick();
    letGo.join();
    EXPECT_TRUE(stored);
    EXPECT_FALSE(view->reader->document()->isModified());
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"asked words"_s));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
    // The busy text showed while it waited, and went (the first store also
    // built the module's search index, which has a busy text of its own).
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices[0].startsWith(u"Waiting for the module file"_s)) << notices.join(u"|"_s).toStdString();
    EXPECT_EQ(notices.last(), u"-"_s);

    Type(u" still locked"_s);
    other = HoldLock(md);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(view->cmdSaveClick());
    EXPECT_LT(took.elapsed(), 9000) << "the wait was not bounded below the connection's own";
    EXPECT_TRUE(view->reader->document()->isModified());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"in use by another program"_s)) << messages[0].toStdString();
    sqlite3_close(other);
    EXPECT_TRUE(view->cmdSaveClick());
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"still locked"_s));
}

// Regression: every key press started the wait for rest again, so a reader
// who typed steadily had nothing stored however long the typing went on,
// and a kill lost all of it. A change is stored at the latest a fixed time
// after the first change not yet stored, while the typing goes on.
TEST_F(BookEditingTest, SteadyTypingIsStoredWithoutARest)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 30);  // a rest never comes in this test
    Type(u" steady"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Type(u" typing"_s);
        return TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"steady typing"_s);
    }, 10000));
    // Still typing: stored again, the new words with it.
    Type(u" later"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Type(u" on"_s);
        return TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"later on"_s);
    }, 10000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u"|"_s).toStdString();
}

// Regression: the retry of a store a lock stopped came due while the box
// of a refused leave (or of Ctrl+S, or of an exit) was still up, found the
// store under way and was dropped; nothing tried again, so the words never
// reached the file once the lock went, and a kill lost them.
TEST_F(BookEditingTest, TheRetryOfALockedStoreOutlivesTheBoxThatToldIt)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 60000);  // only the retry stores here
    view->SetStoreRetryDelays(10, 40);
    sqlite3* other = HoldLock(md);
    Type(u" words behind a box"_s);
    whileBoxShows = [&] {
        // The reader reads the box longer than the first retry waits (a
        // retry that comes due while it is up meets the lock again).
        QTest::qWait(200);
    };
    EXPECT_FALSE(view->DisplayTopic(1));
    whileBoxShows = nullptr;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(view->StoreRetryPending()) << "nothing tries the store again";
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->reader->document()->isModified(); }, 5000));
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(u"words behind a box"_s));
}

// Regression: two views on one topic while another program held the file
// each kept their own words and retried; the last store won and the other
// view's words were gone, though the box had said they would be stored.
// Now the view that changes the topic first holds it: the other is
// read-only and says why until the words are stored, then shows them and
// takes writing again, and the file ends with the words of both.
TEST_F(BookEditingTest, TwoViewsOnOneTopicNeverWriteOverEachOthersWords)
{
    TModule* md = Mod(u"udct"_s);
    TFmBookView other;
    ShowBetaInTwoViews(other);
    ASSERT_FALSE(other.reader->isReadOnly());
    view->SetAutoStoreDelay(60000, 60000);
    view->SetStoreRetryDelays(10, 40);
    auto* otherBar = other.findChild<QLabel*>(u"lblTopicBar"_s);
    ASSERT_TRUE(otherBar);

    sqlite3* lock = HoldLock(md);
    Type(u" apples from one"_s);
    QCoreApplication::processEvents();  // the change's event is over
    EXPECT_TRUE(other.reader->isReadOnly()) << "two views would hold words of one topic";
    EXPECT_FALSE(other.findChild<QWidget*>(u"pnlTopicBar"_s)->isHidden());
    EXPECT_TRUE(otherBar->text().contains(u"another view"_s)) << otherBar->text().toStdString();
    EXPECT_FALSE(view->readerExit());  // the lock keeps the words in the view
    EXPECT_TRUE(other.reader->isReadOnly());

    sqlite3_close(lock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->reader->document()->isModified(); }, 10000));
    EXPECT_FALSE(other.reader->isReadOnly());
    EXPECT_TRUE(other.findChild<QWidget*>(u"pnlTopicBar"_s)->isHidden());
    EXPECT_TRUE(other.reader->toPlainText().contains(u"apples from one"_s));

    // Now the other view writes, and this one waits.
    QTextCursor c(other.reader->document());
    c.movePosition(QTextCursor::End);
    c.insertText(u" pears from two"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->reader->isReadOnly());
    // Shown again meanwhile, this view is read-only again.
    view->DisplayTopic(1);
    view->DisplayTopic(2);
    EXPECT_TRUE(view->reader->isReadOnly());
    EXPECT_TRUE(other.SaveReaderContentNow());
    EXPECT_FALSE(view->reader->isReadOnly());
    const QString stored = TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s);
    EXPECT_TRUE(stored.contains(u"apples from one"_s) && stored.contains(u"pears from two"_s)) << stored.toStdString();
    EXPECT_TRUE(view->reader->toPlainText().contains(u"pears from two"_s));
}

// Regression: a view read-only for another view's hold still took changes
// (its menu's verse detection and spelling suggestions changed it); the
// change ended its hold, no store of the holder drew it again, and its old
// copy with the change was stored over the holder's words. A held view
// stays held whatever gets into it, stores none of it, and once the hold
// ends shows the topic as stored.
TEST_F(BookEditingTest, AChangeThatGotIntoAHeldViewNeverWritesOverTheHolder)
{
    TModule* md = Mod(u"udct"_s);
    TFmBookView other;
    ShowBetaInTwoViews(other);
    view->SetAutoStoreDelay(60000, 60000);
    other.SetAutoStoreDelay(60000, 60000);
    Type(u" apples from one"_s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(other.reader->isReadOnly());

    // In as no command of the reader's puts it: past the read-only state.
    QTextCursor c(other.reader->document());
    c.movePosition(QTextCursor::End);
    c.insertText(u" stale copy"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.reader->isReadOnly()) << "the change took the hold away";

    EXPECT_TRUE(view->SaveReaderContentNow());
    QCoreApplication::processEvents();
    EXPECT_FALSE(other.reader->isReadOnly());
    EXPECT_TRUE(other.reader->toPlainText().contains(u"apples from one"_s)) << other.reader->toPlainText().toStdString();
    EXPECT_FALSE(other.reader->toPlainText().contains(u"stale copy"_s));
    other.SaveReaderContentNow();
    other.DisplayTopic(1, md);  // a leave stores what the view holds
    const QString stored = TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s);
    EXPECT_TRUE(stored.contains(u"apples from one"_s)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(u"stale copy"_s)) << stored.toStdString();
}

// Regression: the "file in use" box says the words are stored as soon as
// the file is free, but nothing was stored until the reader closed it; a
// kill while it was up lost them. The retry runs while the box is up, for a
// leave and for an asked store alike.
TEST_F(BookEditingTest, TheWordsAreStoredWhileTheFileInUseBoxIsStillUp)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    view->SetAutoStoreDelay(60000, 60000);  // only the retry stores here
    view->SetStoreRetryDelays(10, 40);
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "a leave");
        const QString words = asked ? u" asked words"_s : u" words of a leave"_s;
        sqlite3* other = HoldLock(md);
        Type(words);
        bool storedWhileUp = false;
        whileBoxShows = [&] {
            sqlite3_close(other);  // the other program lets go while the reader reads
            other = nullptr;
            storedWhileUp = QTest::qWaitFor(
                [&] { return TTopicContent::GetSearchText(Stored(md, 2), u"rtf"_s).contains(words.trimmed()); },
                5000);
        };
        messages.clear();
        if (asked)
            EXPECT_FALSE(view->SaveReaderContentNow());
        else
            EXPECT_FALSE(view->DisplayTopic(1));
        whileBoxShows = nullptr;
        if (other)
            sqlite3_close(other);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(u"in use by another program"_s)) << messages[0].toStdString();
        EXPECT_TRUE(storedWhileUp);
        EXPECT_FALSE(view->reader->document()->isModified());
        EXPECT_EQ(view->CurTopicID(), 2);
    }
}

// Regression: with another program holding the module file, showing
// another topic waited 10 s on the window's thread for the lock and then
// called the topic damaged. Now it waits a moment, says the file is in use,
// stores nothing over it, and the same topic chosen again once the file is
// free is shown.
TEST_F(BookEditingTest, ATopicOfALockedFileIsNotCalledDamagedAndComesOnceTheLockGoes)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    sqlite3* other = HoldLock(md);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(view->DisplayTopic(1));
    EXPECT_LT(took.elapsed(), 5000) << "the window waited for the lock";
    const QString shown = view->reader->toPlainText();
    EXPECT_TRUE(shown.contains(u"in use by another program"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"damaged"_s)) << shown.toStdString();
    EXPECT_TRUE(view->reader->isReadOnly());
    EXPECT_FALSE(view->reader->document()->isModified());
    sqlite3_close(other);
    EXPECT_TRUE(view->DisplayTopic(1));
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"text of "_s)) << view->reader->toPlainText().toStdString();
    EXPECT_FALSE(view->reader->isReadOnly());
    EXPECT_TRUE(TTopicContent::GetSearchText(Stored(md, 1), u"rtf"_s).contains(u"text of "_s));
}

// Regression: a lock held only a moment longer than the show waits for (on
// a busy machine, this program's own index builder committing into the
// file) left the "in use" note standing until the reader chose the topic
// again. The topic now comes by itself once the file is free; a reader who
// has moved on meanwhile keeps what they moved to.
TEST_F(BookEditingTest, ATopicKeptBackByAShortLockComesByItself)
{
    TModule* md = Mod(u"udct"_s);
    Show(u"udct"_s, 2);
    sqlite3* other = HoldLock(md);
    EXPECT_TRUE(view->DisplayTopic(1));
    ASSERT_TRUE(view->reader->toPlainText().contains(u"in use by another program"_s));
    sqlite3_close(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->CurTopicID() == 1; }, 5000)) << "the lock's end went unnoticed";
    EXPECT_TRUE(view->reader->toPlainText().contains(u"text of "_s)) << view->reader->toPlainText().toStdString();
    EXPECT_FALSE(view->reader->isReadOnly());

    // Moved on before the file was free: the retry leaves the new topic.
    other = HoldLock(md);
    EXPECT_TRUE(view->DisplayTopic(2));
    ASSERT_TRUE(view->reader->toPlainText().contains(u"in use by another program"_s));
    sqlite3_close(other);
    view->DisplayNoUserCommentsExist(0, BCVR0);
    const QString page = view->reader->toPlainText();
    QTest::qWait(1200);  // past the first retry
    EXPECT_EQ(view->reader->toPlainText(), page);
    EXPECT_NE(view->CurTopicID(), 2);
}

// Regression: a commentary following the Bible looked its entry up with the
// connection's 10 s wait when another program held the file: every verse
// move froze the window, and then the page said the verse had no comments
// and offered to add some. Now the reader is told the file is in use, and
// the next verse move once it is free shows the entry.
TEST_F(BookEditingTest, AFollowingCommentaryOfALockedFileSaysSoAndFollowsOnceItIsFree)
{
    view->cmdLink->setChecked(true);
    view->cmdLinkCmt->setChecked(true);
    TModule* md = Mod(u"ucmt"_s);
    Show(u"ucmt"_s, 2);
    sqlite3* other = HoldLock(md);
    QElapsedTimer took;
    took.start();
    view->CurrentVerseChanged(TBCVR{_BCV(43, 3, 17), BCV0});
    EXPECT_LT(took.elapsed(), 5000) << "the window waited for the lock";
    const QString shown = view->reader->toPlainText();
    EXPECT_TRUE(shown.contains(u"in use by another program"_s)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"no comments"_s)) << shown.toStdString();
    EXPECT_TRUE(view->reader->isReadOnly());
    sqlite3_close(other);
    // The entry comes by itself once the file is free...
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurTopicID() == 3; }, 5000)) << "the lock's end went unnoticed";
    // ...and a verse move afterwards finds it as well.
    view->CurrentVerseChanged(TBCVR{_BCV(43, 3, 17), BCV0});
    EXPECT_EQ(view->CurTopicID(), 3);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"entry 3"_s)) << view->reader->toPlainText().toStdString();
}
