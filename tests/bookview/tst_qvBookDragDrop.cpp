#include "qvBookDragDrop.h"

#include "qvBookTopics.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvMemIniFile.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The reader's own general book "ubk" (1 Root with 2 Alpha and 3 Beta, 4
// Other), dictionary "udct" (1 X, 2 Y), book "notes" (1 Genesis, 2 John
// 3:16, 3 Notes, 4 T4 ... 8 T8) and commentary "ucmt" (empty), and the
// published dictionary "pdct" (1 Published).
class BookDragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        Topics(Make(u"u.gbk.qvm"_s, TModuleKind::GeneralBook, u"ubk"_s, true),
               {{1, 0, u"Root"_s}, {2, 1, u"Alpha"_s}, {3, 1, u"Beta"_s}, {4, 0, u"Other"_s}});
        Topics(Make(u"u.dct.qvm"_s, TModuleKind::Dictionary, u"udct"_s, true), {{1, 0, u"X"_s}, {2, 0, u"Y"_s}});
        Topics(Make(u"n.gbk.qvm"_s, TModuleKind::GeneralBook, u"notes"_s, true),
               {{1, 0, u"Genesis"_s}, {2, 0, u"John 3:16"_s}, {3, 0, u"Notes"_s}, {4, 0, u"T4"_s}, {5, 0, u"T5"_s},
                {6, 0, u"T6"_s}, {7, 0, u"T7"_s}, {8, 0, u"T8"_s}});
        Make(u"u.cmt.qvm"_s, TModuleKind::Commentary, u"ucmt"_s, true);
        // English book names, for subjects read as verse references.
        iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"config.ini"_s));
        iniFile->WriteString(u"general"_s, u"vref.languages"_s, u"*"_s);
        qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
        Topics(Make(u"p.dct.qvm"_s, TModuleKind::Dictionary, u"pdct"_s, false), {{1, 0, u"Published"_s}});
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 5);
        for (const QString& id : {u"ubk"_s, u"udct"_s, u"notes"_s, u"ucmt"_s, u"pdct"_s})
            Mod(id)->LoadTopics(true, Mod(id)->GetModType() == mtBook ? atsInternal : atsNone);
    }
    void TearDown() override
    {
        qvLocalizationFinalize();
        iniFile.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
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
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {id, QByteArray("{\\rtf1 text of ") + subject.toUtf8() + "}"});
        }
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    static int Count(TModule* md, const QString& sql) { return sql_select_int(md->Db(), sql, -1); }
    // Subjects in tree order, children in parentheses after their parent.
    static QString Tree(TModule* md, int id = 0)
    {
        QStringList out;
        if (id != 0 && md->AlphaTree() == atsNone)
            return {};
        for (int i = 0; i < md->GetChildCount(id); ++i) {
            const int c = md->GetChildTopicId(id, i);
            const QString sub = Tree(md, c);
            out.append(md->GetTopicSubject(c) + (sub.isEmpty() ? QString() : u"("_s + sub + u")"_s));
        }
        return out.join(u","_s);
    }
    // Every table's rows of a module, to compare before and after.
    static QString Dump(TModule* md)
    {
        QStringList out;
        for (const QString& t : {u"topics"_s, u"content"_s})
            out.append(u"%1:%2"_s.arg(t).arg(Count(md, u"select count(*) from "_s + t)));
        out.append(Tree(md));
        return out.join(u" "_s);
    }
    TTopicDropResult Drop(const QString& from, QList<int> ids, const QString& to, int at, TTopicAttach attach,
                          bool sameTree, bool modifier)
    {
        TTopicDrop d;
        d.source = Mod(from);
        d.selection = std::move(ids);
        d.target = Mod(to);
        d.targetTopic = at;
        d.attach = attach;
        d.sameTree = sameTree;
        d.modifierHeld = modifier;
        return d.Run();
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    QStringList questions;
    int answer = IDYES;
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        questions.append(text);
        return answer;
    }};
};

TEST(BookDragDropRules, EffectAndAcceptance)
{
    EXPECT_TRUE(TopicDropMoves(false, true));
    EXPECT_FALSE(TopicDropMoves(true, true));
    EXPECT_FALSE(TopicDropMoves(false, false));
    EXPECT_TRUE(TopicDropMoves(true, false));
    EXPECT_FALSE(TopicDropAccepted(nullptr, TTopicAttach::Before, false, false));

    const TTopicDragPayload p{QCoreApplication::applicationPid(), 42, {3, 1, 2}};
    const TTopicDragPayload back = TTopicDragPayload::decode(p.encode());
    EXPECT_EQ(back.serial, 42u);
    EXPECT_EQ(back.ids, (QList<int>{3, 1, 2}));
    TTopicDragPayload other = p;
    other.pid += 1;  // another process: refused
    EXPECT_EQ(TTopicDragPayload::decode(other.encode()).serial, 0u);
    EXPECT_EQ(TTopicDragPayload::decode("junk").serial, 0u);
}

TEST_F(BookDragDropTest, AcceptanceByTarget)
{
    struct Case {
        const char* target;
        TTopicAttach attach;
        bool sameTree, inside, accepted;
    };
    const QList<Case> cases{
        {"udct", TTopicAttach::Before, false, false, true},
        {"udct", TTopicAttach::FirstChild, false, false, false},  // never onto a dictionary node
        {"ubk", TTopicAttach::FirstChild, true, false, true},
        {"ubk", TTopicAttach::FirstChild, true, true, false},    // into its own selection
        {"ucmt", TTopicAttach::None, true, false, false},        // a commentary from its own tree
        {"ucmt", TTopicAttach::None, false, false, true},
        {"pdct", TTopicAttach::Before, false, false, false},     // published
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(TopicDropAccepted(Mod(QString::fromLatin1(c.target)), c.attach, c.sameTree, c.inside), c.accepted);
    }
}

TEST_F(BookDragDropTest, MoveWithinABookChangesParentAndOrder)
{
    TModule* bk = Mod(u"ubk"_s);
    // Other onto Root: its first child.
    TTopicDropResult r = Drop(u"ubk"_s, {4}, u"ubk"_s, 1, TTopicAttach::FirstChild, true, false);
    EXPECT_TRUE(r.ran && r.moved && !r.aborted);
    EXPECT_EQ(Tree(bk), u"Root(Other,Alpha,Beta)"_s);
    EXPECT_EQ(Count(bk, u"select pid from topics where id=4"_s), 1);
    // Alpha below Beta; then Beta above Root (out to the top level).
    Drop(u"ubk"_s, {2}, u"ubk"_s, 3, TTopicAttach::After, true, false);
    EXPECT_EQ(Tree(bk), u"Root(Other,Beta,Alpha)"_s);
    Drop(u"ubk"_s, {3}, u"ubk"_s, 1, TTopicAttach::Before, true, false);
    EXPECT_EQ(Tree(bk), u"Beta,Root(Other,Alpha)"_s);
    EXPECT_EQ(Count(bk, u"select pid from topics where id=3"_s), 0);
    // The file holds it: a fresh load shows the same tree.
    bk->LoadTopics(true, atsInternal);
    EXPECT_EQ(Tree(bk), u"Beta,Root(Other,Alpha)"_s);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(BookDragDropTest, PublishedToUserCopiesEvenWithAModifier)
{
    const QString before = Dump(Mod(u"pdct"_s));
    for (bool modifier : {false, true}) {
        SCOPED_TRACE(modifier);
        const TTopicDropResult r = Drop(u"pdct"_s, {1}, u"udct"_s, 2, TTopicAttach::After, false, modifier);
        EXPECT_FALSE(r.moved);
        ASSERT_EQ(r.newIds.size(), 1);
        QByteArray raw;
        TTopicContent(*Mod(u"udct"_s)).GetContentRaw(r.newIds.first(), raw, false);
        EXPECT_EQ(raw, QByteArray("{\\rtf1 text of Published}"));
    }
    EXPECT_EQ(Dump(Mod(u"pdct"_s)), before);
    EXPECT_EQ(Tree(Mod(u"udct"_s)), u"X,Y,Published,Published"_s);
}

TEST_F(BookDragDropTest, UserToUserCopiesOrMovesWithAModifier)
{
    // No modifier between trees: a copy, with the subtree.
    Drop(u"ubk"_s, {1}, u"notes"_s, 3, TTopicAttach::FirstChild, false, false);
    EXPECT_EQ(Tree(Mod(u"ubk"_s)), u"Root(Alpha,Beta),Other"_s);
    EXPECT_EQ(Tree(Mod(u"notes"_s)), u"Genesis,John 3:16,Notes(Root(Alpha,Beta)),T4,T5,T6,T7,T8"_s);
    // A modifier: a move; the source topics go.
    const TTopicDropResult r = Drop(u"ubk"_s, {1, 4}, u"udct"_s, 1, TTopicAttach::Before, false, true);
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(Tree(Mod(u"ubk"_s)), QString());
    EXPECT_EQ(Count(Mod(u"ubk"_s), u"select count(*) from topics"_s), 0);
    // A dictionary takes the subtree as siblings.
    EXPECT_EQ(Tree(Mod(u"udct"_s)), u"Root,Alpha,Beta,Other,X,Y"_s);
}

TEST_F(BookDragDropTest, SubjectsBecomeCommentaryEntries)
{
    // Genesis and John 3:16 are references, Notes is not: asked once, Yes
    // goes on with the rest.
    TModule* cmt = Mod(u"ucmt"_s);
    const TTopicDropResult r = Drop(u"notes"_s, {1, 2, 3}, u"ucmt"_s, 0, TTopicAttach::None, false, false);
    ASSERT_EQ(questions.size(), 1) << questions.join(u"|"_s).toStdString();
    EXPECT_TRUE(questions.first().startsWith(u"At least one subject"_s));
    EXPECT_EQ(r.newIds.size(), 2);
    EXPECT_EQ(Count(cmt, u"select count(*) from bible_refs"_s), 2);
    EXPECT_TRUE(TVerseKeys(*cmt).CommentExistExact(TBCVR{_BCV(1, 0, 0), BCV0}));
    EXPECT_TRUE(TVerseKeys(*cmt).CommentExistExact(TBCVR{_BCV(43, 3, 16), BCV0}));

    // Again: John 3:16 has a comment now; No to the overwrite warning
    // changes nothing.
    questions.clear();
    answer = IDNO;
    const QString before = Dump(cmt);
    Drop(u"notes"_s, {2}, u"ucmt"_s, 0, TTopicAttach::None, false, false);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(u"1 existing comments"_s)) << questions.first().toStdString();
    EXPECT_EQ(Dump(cmt), before);
}

TEST_F(BookDragDropTest, AnErrorOnTopicThreeOfFiveUndoesBothModules)
{
    TModule* src = Mod(u"notes"_s);
    TModule* dst = Mod(u"udct"_s);
    const QString srcBefore = Dump(src), dstBefore = Dump(dst);
    sql_exec(dst->Db(), u"create trigger fail_t6 before insert on topics when new.subject='T6' "
                        u"begin select raise(abort, 'disk full'); end"_s);
    const TTopicDropResult r = Drop(u"notes"_s, {4, 5, 6, 7, 8}, u"udct"_s, 0, TTopicAttach::Before, false, true);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().startsWith(u"An unexpected error occurred during drag-n-drop: Failed to add topic."_s))
        << questions.first().toStdString();
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.steps, 3);
    EXPECT_EQ(Dump(src), srcBefore);
    EXPECT_EQ(Dump(dst), dstBefore);
    EXPECT_EQ(src->TransactionLevel(), 0);
    EXPECT_EQ(dst->TransactionLevel(), 0);
}

// A topic whose stored content cannot be read (a damaged compressed blob)
// is never copied as an empty topic nor deleted by a move: its step fails
// with the reason, and the drop's undo question follows. The same holds for
// such a topic inside a dragged subtree.
TEST_F(BookDragDropTest, AnUnreadableTopicIsNeitherCopiedEmptyNorDeleted)
{
    QByteArray damaged("not a zlib stream at all");
    damaged.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    for (const QString& id : {u"notes"_s, u"ubk"_s})
        sql_exec_params(Mod(id)->Db(), u"update content set data=? where topic_id=?"_s, {damaged, id == u"notes"_s ? 5 : 2});
    const struct {
        const char* name;
        const char* from;
        QList<int> ids;
        bool move;
        int answer;  // to the undo question
        const char* sourceAfter;  // nullptr: as before
        const char* added;        // just before the target's X; nullptr: none
    } cases[] = {
        {"a move, undone", "notes", {4, 5, 6}, true, IDYES, nullptr, nullptr},
        {"a copy, undone", "notes", {4, 5, 6}, false, IDYES, nullptr, nullptr},
        {"a move, the rest kept", "notes", {4, 5, 6}, true, IDNO, "Genesis,John 3:16,Notes,T5,T7,T8", "T4,T6"},
        {"a copy, the rest kept", "notes", {5, 7}, false, IDNO, nullptr, "T7"},
        {"a move of a subtree holding it, undone", "ubk", {1}, true, IDYES, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModule* src = Mod(QString::fromLatin1(c.from));
        TModule* dst = Mod(u"udct"_s);
        const QString srcBefore = Dump(src), dstBefore = Dump(dst);
        const QString srcTree = Tree(src), dstTree = Tree(dst);
        questions.clear();
        answer = c.answer;
        const TTopicDropResult r = Drop(src->ModuleID(), c.ids, u"udct"_s, 1, TTopicAttach::Before, false, c.move);
        ASSERT_EQ(questions.size(), 1) << questions.join(u"|"_s).toStdString();
        EXPECT_TRUE(questions.first().startsWith(u"An unexpected error occurred during drag-n-drop: The content of topic ["_s))
            << questions.first().toStdString();
        EXPECT_TRUE(questions.first().contains(u"] cannot be read."_s)) << questions.first().toStdString();
        EXPECT_EQ(r.aborted, c.answer == IDYES);
        EXPECT_EQ(Tree(src), c.sourceAfter ? QString::fromLatin1(c.sourceAfter) : srcTree);
        EXPECT_EQ(Tree(dst), c.added ? QString(dstTree).replace(u"X,Y"_s, QString::fromLatin1(c.added) + u",X,Y"_s)
                                     : dstTree);
        if (r.aborted) {
            EXPECT_EQ(Dump(src), srcBefore);
            EXPECT_EQ(Dump(dst), dstBefore);
        }
        // The damaged topic is still in its module, its bytes untouched, and
        // no empty copy of it was made.
        const int bad = src->ModuleID() == u"notes"_s ? 5 : 2;
        EXPECT_EQ(sql_select_RawByteString(src->Db(), u"select data from content where topic_id=%1"_s.arg(bad), ""),
                  damaged);
        EXPECT_EQ(Count(dst, u"select count(*) from content where data is null or length(data)=0"_s), 0);
        EXPECT_EQ(src->TransactionLevel(), 0);
        EXPECT_EQ(dst->TransactionLevel(), 0);
    }
}

// A move deletes exactly the topics it copied: a sub-topic the tree did not
// show under the moved one (a tree grouped on initials shows every topic
// under its letter) was not copied, so it stays in the source module.
TEST_F(BookDragDropTest, AMoveDeletesOnlyWhatItCopied)
{
    TModule* dct = Mod(u"udct"_s);
    Topics(dct->DbPath(), {{3, 1, u"Under X"_s}});
    dct->LoadTopics(true, ats1);
    ASSERT_EQ(dct->AlphaTree(), ats1);
    const TTopicDropResult r = Drop(u"udct"_s, {1}, u"notes"_s, 1, TTopicAttach::Before, false, true);
    ASSERT_TRUE(r.moved && !r.aborted);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u"|"_s).toStdString();
    EXPECT_EQ(Count(dct, u"select count(*) from topics where id=1"_s), 0);
    EXPECT_EQ(Count(dct, u"select count(*) from topics where id=3"_s), 1);
    EXPECT_EQ(Count(dct, u"select count(*) from content where topic_id=3"_s), 1);
    EXPECT_EQ(Count(dct, u"select pid from topics where id=3"_s), 0);
    EXPECT_TRUE(Tree(Mod(u"notes"_s)).startsWith(u"X,Genesis"_s)) << Tree(Mod(u"notes"_s)).toStdString();
}

TEST_F(BookDragDropTest, InitialsGroupingAndReadingPlansRefuse)
{
    TModule* dct = Mod(u"udct"_s);
    dct->SetAlphaTree(ats1);
    const TTopicDropResult r = Drop(u"ubk"_s, {4}, u"udct"_s, 0, TTopicAttach::None, false, false);
    EXPECT_FALSE(r.ran);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(u"grouped on the first initial"_s));
    EXPECT_EQ(Count(dct, u"select count(*) from topics"_s), 2);
}

// ---- In the views ----

class BookDragDropViewTest : public BookDragDropTest {
protected:
    void TearDown() override
    {
        views.clear();
        TfmBookTopics::ClearSavedTreeState();
        BookDragDropTest::TearDown();
    }
    TFmBookView& NewView(const QString& id)
    {
        auto& v = views.emplace_back(std::make_unique<TFmBookView>());
        v->SetIni(&ini);
        v->resize(600, 400);
        v->CreateTabs(nullptr);
        v->show();
        EXPECT_TRUE(v->SelectTab(Mod(id)));
        return *v;
    }
    // The top-level rows of a view's tree, as shown.
    static QStringList Rows(const TFmBookView& v)
    {
        QStringList out;
        const QAbstractItemModel* m = v.fmTopics->vt->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i, 0).data().toString();
        return out;
    }
    static QPoint RowAt(const TFmBookView& v, int row)
    {
        return v.fmTopics->vt->visualRect(v.fmTopics->vt->model()->index(row, 0)).center();
    }

    // Topic 4 of "notes" moved from one view's tree into the other's, on
    // its first row, as a drag between the trees with a modifier does.
    bool MoveT4IntoUdct(TFmBookView& from, TFmBookView& to)
    {
        TTopicDrop d;
        d.source = Mod(u"notes"_s);
        d.selection = {4};
        d.target = Mod(u"udct"_s);
        d.targetTopic = 1;
        d.attach = TTopicAttach::Before;
        d.modifierHeld = true;  // between trees: a move
        const TTopicDropResult r = d.Run();
        if (!r.moved)
            return false;
        TopicDropDone(&to, &from, d, r);
        return true;
    }

    TMemIniFile ini{QString()};
    std::vector<std::unique_ptr<TFmBookView>> views;
};

// A press with a modifier held extends the selection to a range before
// anyone knows it starts a drag; the drag carries the node pressed, or the
// selection as it was when the pressed node belonged to it.
TEST_F(BookDragDropViewTest, ADragCarriesWhatThePressPointedAt)
{
    TFmBookView& v = NewView(u"notes"_s);
    ASSERT_EQ(Rows(v).value(5), u"T6"_s);
    QWidget* vp = v.fmTopics->vt->viewport();
    const int far = QApplication::startDragDistance() + 4;
    // The ids the drag started by a press on row with mods carried, and
    // the tree's selection while it runs.
    QList<int> shown;
    const auto drag = [&](int row, Qt::KeyboardModifiers mods) {
        qDeleteAll(vp->findChildren<QDrag*>());
        QTest::mousePress(vp, Qt::LeftButton, mods, RowAt(v, row));
        QMouseEvent move(QEvent::MouseMove, QPointF(RowAt(v, row) + QPoint(far, 0)), vp->mapToGlobal(RowAt(v, row) + QPoint(far, 0)),
                         Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        const QList<QDrag*> drags = vp->findChildren<QDrag*>();
        QList<int> ids;
        if (drags.size() == 1)
            ids = TTopicDragPayload::decode(drags.first()->mimeData()->data(QString::fromLatin1(kTopicsMimeType))).ids;
        shown = v.fmTopics->SelectedTopicIDs();
        // A real drag takes the release itself; the tree never sees it.
        QTest::mouseRelease(vp, Qt::LeftButton, mods, RowAt(v, row) + QPoint(far, 0));
        return ids;
    };
    const struct {
        const char* name;
        QList<int> selectedRows;
        int pressed;
        Qt::KeyboardModifiers mods;
        QList<int> carried;
    } cases[] = {
        {"Shift on an unselected node", {3}, 5, Qt::ShiftModifier, {6}},
        {"Ctrl on an unselected node", {3}, 5, Qt::ControlModifier, {6}},
        {"Shift on a node of the selection", {3, 4, 5}, 5, Qt::ShiftModifier, {4, 5, 6}},
        {"no modifier on a node of the selection", {3, 5}, 3, Qt::NoModifier, {4, 6}},
        {"no modifier on an unselected node", {3, 5}, 1, Qt::NoModifier, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QItemSelection sel;
        for (int r : c.selectedRows) {
            const QModelIndex i = v.fmTopics->vt->model()->index(r, 0);
            sel.select(i, i);
        }
        v.fmTopics->vt->selectionModel()->setCurrentIndex(v.fmTopics->vt->model()->index(c.selectedRows.first(), 0),
                                                          QItemSelectionModel::NoUpdate);
        v.fmTopics->vt->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(drag(c.pressed, c.mods), c.carried);
        EXPECT_EQ(shown, c.carried) << "the tree shows what is dragged";
    }
}

// A press below the last row points at no topic: with a modifier held the
// tree keeps its selection, but dragging from there carries nothing.
TEST_F(BookDragDropViewTest, ADragFromBelowTheRowsCarriesNothing)
{
    TFmBookView& v = NewView(u"notes"_s);
    QTreeView* vt = v.fmTopics->vt;
    QWidget* vp = vt->viewport();
    const QPoint below(RowAt(v, 0).x(), vt->visualRect(vt->model()->index(vt->model()->rowCount() - 1, 0)).bottom() + 20);
    ASSERT_LT(below.y(), vp->height());
    ASSERT_FALSE(vt->indexAt(below).isValid());
    const int far = QApplication::startDragDistance() + 4;
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                             Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(int(mods));
        const QModelIndex i = vt->model()->index(3, 0);
        vt->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        qDeleteAll(vp->findChildren<QDrag*>());
        QTest::mousePress(vp, Qt::LeftButton, mods, below);
        QMouseEvent move(QEvent::MouseMove, QPointF(below + QPoint(far, 0)), vp->mapToGlobal(below + QPoint(far, 0)),
                         Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        EXPECT_TRUE(vp->findChildren<QDrag*>().isEmpty());
        QTest::mouseRelease(vp, Qt::LeftButton, mods, below + QPoint(far, 0));
    }
}

// Moving a topic out of one view's tree into another's: the tree it came
// from is made again, with no row left behind for it.
TEST_F(BookDragDropViewTest, TheSourceTreeHasNoBlankRowAfterAMove)
{
    TFmBookView& from = NewView(u"notes"_s);
    TFmBookView& to = NewView(u"udct"_s);
    ASSERT_EQ(Rows(from).size(), 8);
    ASSERT_TRUE(MoveT4IntoUdct(from, to));
    EXPECT_EQ(Rows(from), (QStringList{u"Genesis"_s, u"John 3:16"_s, u"Notes"_s, u"T5"_s, u"T6"_s, u"T7"_s, u"T8"_s}));
    EXPECT_EQ(Rows(to), (QStringList{u"T4"_s, u"X"_s, u"Y"_s}));
}

// Regression: the view a topic was moved out of (a Shift-drag into another
// module) kept showing it, empty and writable, and what was typed there was
// stored nowhere. It says the topic went, read-only; so does a third view
// on the same topic.
TEST_F(BookDragDropViewTest, TheViewATopicWasMovedOutOfSaysSoReadOnly)
{
    TFmBookView& from = NewView(u"notes"_s);
    TFmBookView& to = NewView(u"udct"_s);
    TFmBookView& third = NewView(u"notes"_s);
    for (TFmBookView* v : {&from, &third}) {
        v->DisplayTopic(4, Mod(u"notes"_s), true);
        ASSERT_EQ(v->CurTopicID(), 4);
        ASSERT_FALSE(v->reader->isReadOnly());
    }
    ASSERT_TRUE(MoveT4IntoUdct(from, to));
    third.RefreshIfNeeded(Mod(u"notes"_s), false);  // as the main window passes the drop on
    for (TFmBookView* v : {&from, &third}) {
        EXPECT_EQ(v->CurTopicID(), 0);
        EXPECT_TRUE(v->reader->isReadOnly());
        EXPECT_TRUE(v->reader->toPlainText().contains(u"moved or deleted"_s)) << v->reader->toPlainText().toStdString();
    }
}

}  // namespace
