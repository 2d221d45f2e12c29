#include "uFrmBookmarks.h"

#include "qvBookEditing.h"
#include "qvBookView.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvRichDoc.h"
#include "qvTestRich.h"
#include "qvToolsFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// An editor over "one two", a table of two cells "left" and "right", and
// "after", with the bookmarks "intro" (on "one two"), "B_3" (on "right")
// and "bkm1" (on "after").
class BookmarksTest : public qvtest::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        doc = new TRichDoc(nullptr, &edit);
        const TRichPart root = doc->root();
        doc->appendCheckpoint(root, {u"intro"_s, u"\"subject=The start\""_s});
        doc->appendText(root, u"one two"_s, 0);
        QTextTable* t = doc->appendTable(root, 1, 2, QTextTableFormat());
        doc->appendText(TRichPart(t, 0, 0), u"left"_s, 0);
        doc->appendCheckpoint(TRichPart(t, 0, 1), {u"B_3"_s, QString()});
        doc->appendText(TRichPart(t, 0, 1), u"right"_s, 0);
        doc->appendCheckpoint(root, {u"bkm1"_s, u"subject=x"_s});
        doc->appendText(root, u"after"_s, 0);
        // Editable, as a reader editing a topic has it.
        doc->setUndoRedoEnabled(true);
        edit.setDocument(doc);
        dlg = new TfrmBookmarks(iniFile.get());
    }
    void TearDown() override
    {
        delete dlg;
        ToolsTest::TearDown();
    }
    QStringList Names() const
    {
        QStringList out;
        for (const TRichCheckpointAt& at : doc->root().checkpoints())
            out.append(at.checkpoint.name);
        return out;
    }
    // Shows the dialog; run does what the reader does, and the result is
    // what the dialog closed with.
    int Run(const std::function<void()>& run)
    {
        TScopedEditDialogRunner runner([&](QDialog& d) {
            EXPECT_EQ(&d, dlg);
            d.setResult(0);
            run();
            return d.result();
        });
        return dlg->Exec();
    }
    void Select(const QStringList& names)
    {
        for (int i = 0; i < dlg->lvBookmarks->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = dlg->lvBookmarks->topLevelItem(i);
            item->setSelected(names.contains(item->text(0)));
            if (names.value(0) == item->text(0))
                dlg->lvBookmarks->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }

    QTextEdit edit;
    TRichDoc* doc = nullptr;
    TfrmBookmarks* dlg = nullptr;
    QStringList messages;
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        return IDOK;
    }};
};

}  // namespace

TEST(Bookmarks, NamesAndSubjects)
{
    const struct {
        const char* name;
        bool valid;
    } names[] = {
        {"Chapter_1", true}, {"a", true},    {"X9", true},           {"1a", false},
        {"_x", false},       {"", false},    {"my bookmark", false}, {"\xC3\x84rger", false},
        {"ab-c", false},     {"z_", true},
    };
    for (const auto& n : names)
        EXPECT_EQ(TfrmBookmarks::IsNameValid(QString::fromUtf8(n.name)), n.valid) << n.name;
    const struct {
        const char* tag;
        const char* subject;
    } tags[] = {
        {"\"subject=My subject\"", "My subject"}, {"kind=a,subject=b", "b"}, {"kind=a", ""}, {"", ""},
        // No comma text: a quote left open gives no subject at all.
        {"\"subject=My subject", ""}, {"kind=a,\"subject=b", ""},
    };
    for (const auto& t : tags)
        EXPECT_EQ(TfrmBookmarks::GetBkmSubject(QString::fromUtf8(t.tag)), QString::fromUtf8(t.subject)) << t.tag;
}

// Rows in document order, a cell's checkpoint where its table stands; the
// names decoded; the proposed name is the first free one of the pattern.
TEST_F(BookmarksTest, ListsInDocumentOrderAndProposesAFreeName)
{
    doc->setCheckpoint(doc->root().items().constLast(),
                       TRichCheckpoint{TFmBookView::EncodeCheckpointName(u"bkm3"_s), u"subject=x"_s});
    dlg->Reset(&edit, false, 1, nullptr);
    EXPECT_EQ(dlg->CheckPoints(), (QStringList{u"intro"_s, u"B_3"_s, u"bkm3"_s}));
    ASSERT_EQ(dlg->lvBookmarks->topLevelItemCount(), 3);
    const QTreeWidgetItem* first = dlg->lvBookmarks->topLevelItem(0);
    EXPECT_EQ(first->text(1), u"The start"_s);
    EXPECT_EQ(first->text(2), u"one two"_s);
    EXPECT_EQ(dlg->lvBookmarks->topLevelItem(1)->text(2), u"right"_s);

    doc->setCheckpoint(doc->root().items().constFirst(), TRichCheckpoint{u"bkm1"_s, QString()});
    dlg->Reset(&edit, false, 1, nullptr);
    dlg->FormShow();
    EXPECT_EQ(dlg->Name(), u"bkm2"_s);

    // The reader's pattern; one without a number proposes nothing once taken.
    const struct {
        const char* pattern;
        const char* proposed;
    } patterns[] = {
        {"mark_%d", "mark_1"},
        {"bkm%d", "bkm2"},
        {"B_3", ""},
        {"fixed", "fixed"},
        // Only "%d" is the number; other percent signs are text.
        {"bkm%s", "bkm%s"},
        {"n%u_%d", "n%u_1"},
        {"b%5d", "b%5d"},
        {"p%%q%d", "p%%q1"},
        {"%d-%d", "1-1"},
    };
    for (const auto& p : patterns) {
        iniFile->WriteString(u"general"_s, u"auto.bookmark.pattern"_s, QString::fromUtf8(p.pattern));
        EXPECT_EQ(dlg->ProposedName(), QString::fromUtf8(p.proposed)) << p.pattern;
    }
}

// Insert and Update only with a valid name; Delete on the current tab
// chooses the rows of that name; Goto fills the fields and selects the
// item; Delete all removes every checkpoint as one undo step.
TEST_F(BookmarksTest, ButtonsAnswerTheView)
{
    dlg->Reset(&edit, false, 1, nullptr);
    EXPECT_EQ(dlg->pgcBookmarks->currentWidget(), dlg->tsCurrent);
    const struct {
        const char* name;
        QPushButton* TfrmBookmarks::*button;
        int result;
    } answers[] = {
        {"bad name", &TfrmBookmarks::cmdInsert, IBookmarksDialog::brCancel},
        {"good_1", &TfrmBookmarks::cmdInsert, IBookmarksDialog::brInsert},
        {"9", &TfrmBookmarks::cmdUpdate, IBookmarksDialog::brCancel},
        {"intro", &TfrmBookmarks::cmdUpdate, IBookmarksDialog::brUpdate},
        {"intro", &TfrmBookmarks::cmdDelete, IBookmarksDialog::brDelete},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        messages.clear();
        dlg->SetName(QString::fromUtf8(a.name));
        const int r = Run([&] {
            (dlg->*a.button)->click();
            if (dlg->result() == 0)  // still open
                dlg->cmdClose->click();
        });
        EXPECT_EQ(r, a.result);
        EXPECT_EQ(messages.size(), a.result == IBookmarksDialog::brCancel ? 1 : 0);
        if (!messages.isEmpty()) {
            EXPECT_TRUE(messages[0].contains(u"Please, correct it to continue."_s)) << messages[0].toStdString();
        }
    }
    // The last Delete chose the rows named as the field: the first one.
    const QList<TRichCheckpointAt> all = doc->root().checkpoints();
    EXPECT_EQ(dlg->SelectedPositions(), QList<int>{doc->root().items().constFirst().position()});

    // Goto on the cell's bookmark: the fields, the buttons, the item chosen.
    Select({u"B_3"_s});
    dlg->SetButtons(true, false, false);
    dlg->cmdGotoClick();
    EXPECT_EQ(dlg->Name(), u"B_3"_s);
    EXPECT_EQ(dlg->Subject(), QString());
    EXPECT_FALSE(dlg->cmdInsert->isEnabled());
    EXPECT_TRUE(dlg->cmdUpdate->isEnabled());
    EXPECT_EQ(edit.textCursor().selectedText(), u"right"_s);

    // "Delete selected" answers the rows chosen, where their items begin.
    Select({u"B_3"_s, u"bkm1"_s});
    EXPECT_EQ(Run([&] { dlg->cmdDeleteSelected->click(); }), IBookmarksDialog::brDelete);
    EXPECT_EQ(dlg->SelectedPositions(), (QList<int>{all[1].part.items().at(all[1].itemNo).position(),
                                                    all[2].part.items().at(all[2].itemNo).position()}));
    EXPECT_EQ(Names(), (QStringList{u"intro"_s, u"B_3"_s, u"bkm1"_s}));

    edit.setTextCursor(QTextCursor(doc));
    EXPECT_EQ(Run([&] { dlg->cmdDeleteAll->click(); }), IBookmarksDialog::brCancel);
    EXPECT_TRUE(Names().isEmpty());
    doc->undo();
    EXPECT_EQ(Names(), (QStringList{u"intro"_s, u"B_3"_s, u"bkm1"_s}));
}

// A read-only topic shows only the list: Goto works, deleting does not.
TEST_F(BookmarksTest, ReadOnlyTopicShowsOnlyTheList)
{
    dlg->Reset(&edit, true, 1, nullptr);
    EXPECT_FALSE(dlg->pgcBookmarks->isTabVisible(dlg->pgcBookmarks->indexOf(dlg->tsCurrent)));
    EXPECT_EQ(dlg->pgcBookmarks->currentWidget(), dlg->tsAll);
    EXPECT_FALSE(dlg->cmdDeleteSelected->isEnabled());
    EXPECT_FALSE(dlg->cmdDeleteAll->isEnabled());
    EXPECT_TRUE(dlg->cmdLinkTopics->isHidden());
    Select({u"bkm1"_s});
    dlg->cmdGotoClick();
    EXPECT_EQ(edit.textCursor().selectedText(), u"after"_s);
    EXPECT_EQ(dlg->Subject(), u"x"_s);
}

// Each chosen bookmark becomes a topic of the module that links to it: in
// a dictionary beside the topic, named by the subject or else the text.
TEST_F(BookmarksTest, LinkTopicsForTheChosenBookmarks)
{
    QTemporaryDir dir;
    std::unique_ptr<TqVDictionary> d =
        TqVDictionary::Create(dir.filePath(u"n.dct.qvm"_s), u"Notes"_s, {}, {}, u"rtf"_s);
    ASSERT_TRUE(d);
    const int topic = d->AddEntry(u"Topic"_s, QByteArray("{\\rtf1 x}"), {}, {}, 0, false, false, {}, false);
    ASSERT_GT(topic, 0);
    dlg->Reset(&edit, false, topic, d.get());
    EXPECT_FALSE(dlg->cmdLinkTopics->isHidden());
    EXPECT_FALSE(dlg->cmdLinkTopics->isEnabled());
    Select({u"intro"_s, u"B_3"_s});
    EXPECT_TRUE(dlg->cmdLinkTopics->isEnabled());
    EXPECT_EQ(Run([&] { dlg->cmdLinkTopics->click(); }), IBookmarksDialog::brLinkTopicsCreated);
    EXPECT_TRUE(dlg->AddedNewTopics());
    QStringList subjects;
    for (int id = topic + 1; id <= d->GetLastTopicID(); ++id)
        if (d->TopicIdExists(id)) {
            subjects.append(d->GetTopicSubject(id));
            EXPECT_EQ(d->GetTopicPID(id), d->GetTopicPID(topic));
        }
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{u"The start"_s, u"right"_s}));
}

// Goto scrolls to the row's own checkpoint, also one of the same name and
// tag as another, inside a table cell below the first screen.
TEST_F(BookmarksTest, GotoScrollsToTheRowsOwnCheckpointInACell)
{
    auto* far = new TRichDoc(nullptr, &edit);
    const TRichPart root = far->root();
    far->appendCheckpoint(root, {u"twin"_s, u"subject=x"_s});
    far->appendText(root, u"top"_s, 0);
    for (int i = 0; i < 60; ++i)
        far->appendText(root, u"line %1"_s.arg(i), 0);
    QTextTable* t = far->appendTable(root, 2, 1, QTextTableFormat());
    for (int i = 0; i < 30; ++i)
        far->appendText(TRichPart(t, 0, 0), u"cell line %1"_s.arg(i), 0);
    far->appendCheckpoint(TRichPart(t, 1, 0), {u"twin"_s, u"subject=x"_s});
    far->appendText(TRichPart(t, 1, 0), u"target"_s, 0);
    for (int i = 0; i < 60; ++i)
        far->appendText(root, u"tail %1"_s.arg(i), 0);
    edit.setDocument(far);
    edit.resize(400, 200);
    edit.show();

    dlg->Reset(&edit, false, 1, nullptr);
    ASSERT_EQ(dlg->lvBookmarks->topLevelItemCount(), 2);
    const auto gotoRow = [&](int r) {
        QTreeWidgetItem* item = dlg->lvBookmarks->topLevelItem(r);
        dlg->lvBookmarks->clearSelection();
        item->setSelected(true);
        dlg->lvBookmarks->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        dlg->cmdGotoClick();
    };
    // The line of text is the first one shown.
    const auto firstLineShown = [&] {
        const QRect r = edit.cursorRect(QTextCursor(far->findBlockByLineNumber(0)));
        return edit.cursorForPosition(QPoint(20, r.height() / 2 + 1)).block().text();
    };
    gotoRow(1);
    EXPECT_EQ(edit.textCursor().selectedText(), u"target"_s);
    EXPECT_GT(edit.verticalScrollBar()->value(), 0);
    EXPECT_EQ(firstLineShown(), u"target"_s);

    gotoRow(0);
    EXPECT_EQ(edit.textCursor().selectedText(), u"top"_s);
    EXPECT_EQ(firstLineShown(), u"top"_s);

    // By value, the first of the two is the one found.
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    EXPECT_TRUE(ScrollToCheckpoint(&edit, TRichCheckpoint{u"twin"_s, u"subject=x"_s}));
    EXPECT_EQ(firstLineShown(), u"top"_s);
    EXPECT_FALSE(ScrollToCheckpoint(&edit, TRichCheckpoint{u"twin"_s, u"subject=y"_s}));
}

// A new look over part of a bookmarked run splits it in two pieces: Goto
// selects the whole run, not its first piece.
TEST_F(BookmarksTest, GotoSelectsEveryPieceOfASplitRun)
{
    QTextCursor c(doc);
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    ASSERT_EQ(c.selectedText(), u"two"_s);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.mergeCharFormat(bold);

    dlg->Reset(&edit, false, 1, nullptr);
    ASSERT_EQ(dlg->lvBookmarks->topLevelItemCount(), 3);
    Select({u"intro"_s});
    dlg->cmdGotoClick();
    EXPECT_EQ(edit.textCursor().selectedText(), u"one two"_s);
}
