/*
 * Drives a live book view through its margins, table, snippet, topic id, printing and bookmark
 * commands and checks what reaches the document, the ini values and the message boxes. The fixture
 * writes two small dictionary files into a temporary program folder, loads them through the global
 * module manager and opens a view on them. Tests then show a topic, trigger an action and look at
 * the reader. Scoped runners and fakes stand in for dialogs, the snippet manager, the preview and
 * the bookmarks form, so that a test decides each answer in a callback. The module manager and the
 * file manager are global, so set-up and tear-down have to run in their given order.
 */
#include "qvBookEditing.h"
#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvBookViewServices.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRichViewEditEx.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvRvActionFormatPainter.h"
#include "qvRvActionsInsertHyperlinkEx.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvStudyToolServices.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "uFrmBookMargins.h"
#include "uFrmBookTopicGoto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A program folder whose "Books" folder holds the reader's own dictionary
// "udct" (abbreviation "Notes"; topics 2 Alpha, 5 Beta, 9 Gamma) and a
// published dictionary "pdct" (topic 1 Published).
class ReaderToolsTest : public ::testing::Test {
protected:
    // The module files have to be on disk, and their folder known to the file manager, before
    // TModuleManager is built, because the count is checked right after. The view comes last: it
    // works on gModules and needs its ini before the tabs are created.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        // Runs before the new path is added and again in TearDown, so that one test's temporary
        // folder is not carried into the next.
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        Topics(Make(u"u.dct.qvm"_s, u"udct"_s, u"Notes"_s, true), {{2, u"Alpha"_s}, {5, u"Beta"_s}, {9, u"Gamma"_s}});
        Topics(Make(u"p.dct.qvm"_s, u"pdct"_s, u"Pub"_s, false), {{1, u"Published"_s}});
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        // Stops the test here when a file was not picked up; otherwise Mod would be asked for a
        // module that is not loaded.
        ASSERT_EQ(gModules->GetCount(), 2);
        view.emplace();
        view->SetIni(&ini);
        view->resize(700, 400);
        view->CreateTabs(nullptr);
    }
    // Undoes SetUp from the user down to what is used: the view goes before the modules it
    // displays, and those go before the file manager. Resetting an empty optional does nothing, so
    // a test may destroy the view itself.
    void TearDown() override
    {
        view.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
        // Called on the class and not on an object, so the state it clears outlives a single view
        // and would otherwise reach the next test.
        TfmBookTopics::ClearSavedTreeState();
    }
    // Creates the file first and then adds its settings over a second connection, which closes on
    // return. Hands back the full path so that the call can be passed straight to Topics. The user
    // flag is stored as the text "1" or "0".
    QString Make(const QString& file, const QString& id, const QString& abbrev, bool user)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, TModuleKind::Dictionary, {u"Title "_s + id, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"abbrev"_s, abbrev);
        WriteConfigValue(db, u"user"_s, user ? u"1"_s : u"0"_s);
        return p;
    }
    // Gives each topic two rows, one in topics and one in content, joined by the id. The parent is
    // 0 and rel_order equals the id, so the order follows the numbers. The tests count on the
    // resulting plain text: in "text of Beta", "of" starts at 5 and "Beta" at 8, and the length is
    // 12.
    static void Topics(const QString& path, const QList<std::pair<int, QString>>& topics)
    {
        qvtest::TDb db(path);
        for (const auto& [id, subject] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s,
                            {id, subject, id});
            // The subject goes into the RTF unescaped, so a subject with a brace or a backslash
            // would break the group.
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {id, QByteArray("{\\rtf1 text of ") + subject.toUtf8() + "}"});
        }
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    // A failed ASSERT leaves only this helper, not the test that called it; the caller runs on
    // with whatever topic is shown.
    void Show(const QString& id, int tid)
    {
        ASSERT_TRUE(view->SelectTab(Mod(id)));
        view->DisplayTopic(tid, Mod(id), true);
        ASSERT_EQ(view->CurTopicID(), tid);
    }
    // Reads the margins back from the document's root frame, so a test can tell that they reached
    // the layout and not just the view's own record. The frame keeps them as floating point, hence
    // the rounding.
    QMargins FrameMargins() const
    {
        const QTextFrameFormat ff = view->reader->document()->rootFrame()->frameFormat();
        return QMargins(qRound(ff.leftMargin()), qRound(ff.topMargin()), qRound(ff.rightMargin()),
                        qRound(ff.bottomMargin()));
    }
    // Looks at direct children of the root frame only. A table inserted into a cell of another one
    // is not counted, which is why the table test moves the caret to the end before each
    // insertion.
    QList<QTextTable*> Tables() const
    {
        QList<QTextTable*> out;
        for (QTextFrame* f : view->reader->document()->rootFrame()->childFrames())
            if (auto* t = qobject_cast<QTextTable*>(f))
                out.append(t);
        return out;
    }

    // Declared first and so destroyed last, after the members that may still use files in the
    // folder.
    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    // The view is given this object's address by SetIni, so it has to stay declared before the
    // view and outlive it.
    TMemIniFile ini{QString()};
    std::optional<TFmBookView> view;
    QStringList messages;
    // What the next message box returns. A test changes it between two triggers to play both No
    // and Yes.
    int answer = IDOK;
    // Takes the place of message boxes during a test. It reads answer at the moment of the call,
    // and the texts pile up in messages in the order shown, so a test can check both the wording
    // and the number of boxes.
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        return answer;
    }};
};

}  // namespace

// ---- The margins dialog ----

// Each case starts from a reader at 10,10,10,10 (left, top, right, bottom)
// and a global value of 1,2,3,4, with the two switches as given.
TEST_F(ReaderToolsTest, MarginsDialogPreviewsCancelsAndResets)
{
    // The act runs on a dialog that is already initialised and visible. The reader's margins and
    // the stored global value are checked apart, because a change always goes to the first but to
    // the second only with the global switch on.
    struct Case {
        const char* name;
        bool equal;
        bool global;
        std::function<void(TfrmBookMargins&)> act;
        QMargins reader;  // what the reader shows afterwards
        QString ltrb;     // "page.margins.global.ltrb" afterwards
    };
    // Equal ties left to right and top to bottom, not all four sides together: top 12 gives
    // 10,12,10,12 and right 7 gives 7,10,7,10.
    const QList<Case> cases{
        {"equal: top 12 sets the bottom", true, false, [](TfrmBookMargins& d) { d.spnTop->setValue(12); },
         QMargins(10, 12, 10, 12), u"1,2,3,4"_s},
        {"equal: right 7 sets the left", true, false, [](TfrmBookMargins& d) { d.spnRight->setValue(7); },
         QMargins(7, 10, 7, 10), u"1,2,3,4"_s},
        {"unequal: top 12 alone", false, false, [](TfrmBookMargins& d) { d.spnTop->setValue(12); },
         QMargins(10, 12, 10, 10), u"1,2,3,4"_s},
        {"cancel restores the reader", true, false,
         [](TfrmBookMargins& d) {
             // With equal on, the preview passes through 10,40,10,40 and 30,40,30,40 before
             // Cancel, so all four sides have moved and all four must come back.
             d.spnTop->setValue(40);
             d.spnLeft->setValue(30);
             d.cmdCancel->click();
         },
         QMargins(10, 10, 10, 10), u"1,2,3,4"_s},
        {"cancel keeps a global value written meanwhile", false, true,
         [](TfrmBookMargins& d) {
             // The global switch is on, so this step writes 30,10,10,10 to the ini at once. Cancel
             // then puts the reader back to 10 on each side but leaves the written value alone.
             d.spnLeft->setValue(30);
             d.cmdCancel->click();
         },
         QMargins(10, 10, 10, 10), u"30,10,10,10"_s},
        {"escape is cancel", false, false,
         [](TfrmBookMargins& d) {
             d.spnBottom->setValue(50);
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         QMargins(10, 10, 10, 10), u"1,2,3,4"_s},
        {"reset with equal gives 5,0,5,0", true, false, [](TfrmBookMargins& d) { d.lblDefaults->click(); },
         QMargins(5, 0, 5, 0), u"1,2,3,4"_s},
        {"reset with equal from a zero bottom", true, false,
         [](TfrmBookMargins& d) {
             // Equal is off for a moment so that the bottom can go to 0 without taking the top
             // along. A QSpinBox emits no valueChanged when it is set to the value it already has,
             // so a reset that relied on the bottom's signal to bring the top to 0 could miss it
             // here.
             d.chkEqual->setChecked(false);
             d.spnBottom->setValue(0);
             d.chkEqual->setChecked(true);
             d.lblDefaults->click();
         },
         QMargins(5, 0, 5, 0), u"1,2,3,4"_s},
        {"reset without equal gives 5,5,5,0", false, false, [](TfrmBookMargins& d) { d.lblDefaults->click(); },
         QMargins(5, 5, 5, 0), u"1,2,3,4"_s},
        {"reset with global writes the defaults", false, true, [](TfrmBookMargins& d) { d.lblDefaults->click(); },
         QMargins(5, 5, 5, 0), u"5,5,5,0"_s},
        {"values stop at 0 and 200", false, false,
         [](TfrmBookMargins& d) {
             // A QSpinBox clamps to its range: 250 becomes 200 and -3 becomes 0. With equal off
             // the right and bottom sides stay at 10.
             d.spnLeft->setValue(250);
             d.spnTop->setValue(-3);
         },
         QMargins(200, 0, 10, 10), u"1,2,3,4"_s},
        {"ok keeps the preview", true, false,
         [](TfrmBookMargins& d) {
             // Equal is on, so the preview is 20,10,20,10, and OK leaves exactly that in the
             // reader.
             d.spnLeft->setValue(20);
             d.cmdOK->click();
         },
         QMargins(20, 10, 20, 10), u"1,2,3,4"_s},
    };
    // The view and the ini are shared by all cases, so each pass first writes the full starting
    // state. It has to be written before the dialog is constructed, since the dialog takes its
    // switches from the ini.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetReaderMargins(QMargins(10, 10, 10, 10));
        ini.WriteString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, u"1,2,3,4"_s);
        ini.WriteBool(u"BookMargins"_s, u"page.margins.equal"_s, c.equal);
        ini.WriteBool(u"BookMargins"_s, u"page.margins.global.on"_s, false);
        TfrmBookMargins dlg(&ini);
        // Checked before Init to show that the constructor alone has read this switch.
        EXPECT_EQ(dlg.chkEqual->isChecked(), c.equal);
        dlg.Init(&*view);
        // The global switch is turned on after Init, so that the spin edits
        // start from the reader's margins in every case.
        if (c.global)
            dlg.chkGlobalMargin->click();
        // Turning the global switch on by hand leaves the spin edits at the reader's 10,10,10,10
        // and does not load the stored 1,2,3,4.
        EXPECT_EQ(dlg.SpinMargins(), QMargins(10, 10, 10, 10));
        dlg.show();
        c.act(dlg);
        EXPECT_EQ(view->ReaderMargins(), c.reader);
        EXPECT_EQ(FrameMargins(), c.reader);
        EXPECT_EQ(ini.ReadString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, QString()), c.ltrb);
        // The switch keeps its clicked state in the ini even after Cancel: the case that cancels
        // with global on still expects true here.
        EXPECT_EQ(ini.ReadBool(u"BookMargins"_s, u"page.margins.global.on"_s, false), c.global);
    }
}

// With "Global Margins" on the dialog opens with the global values, but the
// reader is changed only by a change in the dialog.
TEST_F(ReaderToolsTest, MarginsDialogOpensOnTheGlobalValuesWithoutTouchingTheReader)
{
    // Four different numbers on both sides, so that two swapped sides could not go unnoticed.
    view->SetReaderMargins(QMargins(10, 11, 12, 13));
    ini.WriteBool(u"BookMargins"_s, u"page.margins.global.on"_s, true);
    ini.WriteString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, u"1,2,3,4"_s);
    TfrmBookMargins dlg(&ini);
    dlg.Init(&*view);
    EXPECT_TRUE(dlg.chkGlobalMargin->isChecked());
    EXPECT_EQ(dlg.SpinMargins(), QMargins(1, 2, 3, 4));
    // CurMargins gives the reader's margins while SpinMargins gives what the edits show; this is
    // the one moment when the two differ.
    EXPECT_EQ(dlg.CurMargins(), QMargins(10, 11, 12, 13));
    EXPECT_EQ(view->ReaderMargins(), QMargins(10, 11, 12, 13));
    // One change sends all four edits to the reader, not just the changed side: it goes from
    // 10,11,12,13 to 1,2,8,4 and not to 10,11,8,13. The left stays at 1, so with no equal value
    // stored the sides are not tied.
    dlg.spnRight->setValue(8);
    EXPECT_EQ(view->ReaderMargins(), QMargins(1, 2, 8, 4));
    EXPECT_EQ(ini.ReadString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, QString()), u"1,2,8,4"_s);
}

// OK asks for the global margins in every view only while they are on; the
// switches are written as soon as they are clicked.
TEST_F(ReaderToolsTest, MarginsDialogOkMakesGlobalMarginsReachEveryView)
{
    QSignalSpy global(&*view, &TFmBookView::OnUpdateGlobalMargins);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // One spy serves both passes, so the signals of the pass before are dropped first.
        global.clear();
        ini.WriteBool(u"BookMargins"_s, u"page.margins.global.on"_s, false);
        ini.WriteBool(u"BookMargins"_s, u"page.margins.equal"_s, false);
        TfrmBookMargins dlg(&ini);
        dlg.Init(&*view);
        dlg.show();
        if (on)
            dlg.chkGlobalMargin->click();
        dlg.chkEqual->click();
        // The fallback is the opposite of the expected value, so a missing key would fail the
        // check and not pass by luck. It is read before OK is clicked, which shows that the write
        // does not wait for OK.
        EXPECT_EQ(ini.ReadBool(u"BookMargins"_s, u"page.margins.global.on"_s, !on), on);
        EXPECT_TRUE(ini.ReadBool(u"BookMargins"_s, u"page.margins.equal"_s, false));
        dlg.cmdOK->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(global.count(), on ? 1 : 0);
    }
}

// The wheel anywhere on the dialog changes the spin edit under the mouse by
// one step, whichever spin edit holds the keyboard.
TEST_F(ReaderToolsTest, MarginsDialogWheelStepsTheSpinEditUnderTheMouse)
{
    // All sides start equal, so each step of the wheel shows up as the only difference.
    view->SetReaderMargins(QMargins(10, 10, 10, 10));
    ini.WriteBool(u"BookMargins"_s, u"page.margins.equal"_s, false);
    TfrmBookMargins dlg(&ini);
    dlg.Init(&*view);
    dlg.show();
    // The window has to be on screen first, so that the positions mapped to global coordinates
    // below match where the widgets are.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The top edit holds the keyboard but is never under the wheel; it must still be 10 at the
    // end.
    dlg.spnTop->setFocus();
    // Sends a wheel event to the middle of a widget with both its local and its global position. A
    // delta of 120 is one notch of an ordinary mouse wheel, and its sign gives the direction.
    auto wheel = [&](QWidget* over, int delta) {
        const QPoint local = over->rect().center();
        QWheelEvent e(QPointF(local), QPointF(over->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &e);
    };
    // The event goes to the line edit inside the spin edit, as it does with a real mouse, so the
    // dialog has to find the spin edit around it.
    wheel(dlg.spnRight->findChild<QLineEdit*>(), 120);
    wheel(dlg.spnBottom, -120);
    wheel(dlg.chkEqual, 120);  // no spin edit there: nothing
    // Right went from 10 to 11, bottom from 10 to 9, and the focused top did not move.
    EXPECT_EQ(dlg.SpinMargins(), QMargins(10, 10, 11, 9));
    EXPECT_EQ(view->ReaderMargins(), QMargins(10, 10, 11, 9));
    EXPECT_FALSE(dlg.WheelAt(QPoint(-5, -5), 120));
}

// A view closing under the dialog takes it along; Cancel afterwards (the
// reader's margins would go back) reaches nothing.
TEST_F(ReaderToolsTest, MarginsDialogLetsGoOfAClosedView)
{
    TfrmBookMargins dlg(&ini);
    dlg.Init(&*view);
    dlg.show();
    // Destroys the view while the dialog is open on it. The dialog has to drop its pointer and
    // hide by itself, with no button clicked.
    view.reset();
    EXPECT_EQ(dlg.BookView(), nullptr);
    EXPECT_FALSE(dlg.isVisible());
    // A changed edit, Cancel and OK would each write to the view if there were one. Nothing is
    // checked after them: the test passes when none of the three reaches the destroyed view.
    dlg.spnLeft->setValue(33);
    dlg.cmdCancel->click();
    dlg.cmdOK->click();
}

// "Reader's margins..." opens the one dialog for the view, not waited for.
TEST_F(ReaderToolsTest, ReaderMarginsCommandOpensTheDialogForTheView)
{
    view->SetReaderMargins(QMargins(3, 4, 5, 6));
    view->cmdPageMargins->trigger();
    // Called after the command, this returns the dialog that the command opened, as the visibility
    // and BookView checks confirm; it does not build a second one.
    TfrmBookMargins* dlg = TfrmBookMargins::CreateIfNeeded(nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->BookView(), &*view);
    EXPECT_EQ(dlg->SpinMargins(), QMargins(3, 4, 5, 6));
    // Closes the shared dialog again, so that it is not left open for a later test.
    dlg->cmdOK->click();
    EXPECT_FALSE(dlg->isVisible());
}

// ---- Tables ----

TEST(ReaderToolsTables, StoredDefaultsOutOfRangeFallBack)
{
    // An empty optional means that the key is not written at all, which differs from a stored 0:
    // width 0 is a valid choice, while no width gives -100.
    struct Case {
        const char* name;
        std::optional<int> rows, cols, width;
        TFmBookView::TTableDefaults want;
    };
    // Rows and columns fall back together: 4 rows with -1 columns gives 5 and 3, not 4 and 3. A
    // bad width falls back alone: 4, 2, -101 gives 4, 2, -100. A negative width is a percentage of
    // the page and a positive one a fixed width, so -100 is the whole width.
    const QList<Case> cases{
        {"nothing stored", {}, {}, {}, {5, 3, -100}},
        {"as stored", 4, 2, -50, {4, 2, -50}},
        {"largest", TFmBookView::kMaxTableRows, TFmBookView::kMaxTableCols, 10000,
         {TFmBookView::kMaxTableRows, TFmBookView::kMaxTableCols, 10000}},
        {"no preferred width", 1, 1, 0, {1, 1, 0}},
        {"zero rows", 0, 2, {}, {5, 3, -100}},
        {"negative columns", 4, -1, {}, {5, 3, -100}},
        {"too many rows", TFmBookView::kMaxTableRows + 1, 2, {}, {5, 3, -100}},
        {"too many columns", 4, TFmBookView::kMaxTableCols + 1, {}, {5, 3, -100}},
        {"width past the whole page", 4, 2, -101, {4, 2, -100}},
        {"width too wide", 4, 2, 10001, {4, 2, -100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemIniFile ini{QString()};
        if (c.rows)
            ini.WriteInteger(u"general"_s, u"table.insert.def.row.count"_s, *c.rows);
        if (c.cols)
            ini.WriteInteger(u"general"_s, u"table.insert.def.col.count"_s, *c.cols);
        if (c.width)
            ini.WriteInteger(u"general"_s, u"table.insert.def.bestwidth"_s, *c.width);
        EXPECT_EQ(TFmBookView::TableInsertDefaults(&ini), c.want);
    }
    // A stored text that is no number counts as out of range and not as an error; the missing
    // columns and width take their defaults as well.
    TMemIniFile text{QString()};
    text.WriteString(u"general"_s, u"table.insert.def.row.count"_s, u"many"_s);
    EXPECT_EQ(TFmBookView::TableInsertDefaults(&text), (TFmBookView::TTableDefaults{5, 3, -100}));
}

// The dialog offers what was chosen last; the whole-width default stays
// the whole width over any number of tables.
TEST_F(ReaderToolsTest, TableDialogOffersTheLastChoiceAndKeepsTheWidth)
{
    Show(u"udct"_s, 5);
    ASSERT_FALSE(view->reader->isReadOnly());
    // Rows, columns and width as the dialog offered them, one entry per opening. The width uses
    // the sign of the stored defaults, negative for a percentage.
    QList<std::tuple<int, int, int>> offered;
    std::pair<int, int> choose{4, 2};
    // Runs in place of the dialog's own loop, and the number returned is taken as its result. It
    // captures choose by reference, so changing that variable changes what the next opening picks.
    TScopedEditDialogRunner runner([&](QDialog& dlg) {
        auto* rows = dlg.findChild<QSpinBox*>(u"spnRows"_s);
        auto* cols = dlg.findChild<QSpinBox*>(u"spnCols"_s);
        auto* width = dlg.findChild<QSpinBox*>(u"spnWidth"_s);
        auto* kind = dlg.findChild<QComboBox*>(u"cmbWidth"_s);
        // An ASSERT cannot be used in a lambda that returns a value, so the check is an EXPECT
        // followed by a rejecting return, which also keeps the null pointers from being used.
        EXPECT_TRUE(rows && cols && width && kind);
        if (!rows || !cols || !width || !kind)
            return int(QDialog::Rejected);
        // The second entry of the width box means percent, so 100 there is recorded as -100.
        offered.append({rows->value(), cols->value(), kind->currentIndex() == 1 ? -width->value() : width->value()});
        // Each table after the one before, not in its first cell.
        QTextCursor end = view->reader->textCursor();
        end.movePosition(QTextCursor::End);
        view->reader->setTextCursor(end);
        rows->setValue(choose.first);
        cols->setValue(choose.second);
        return int(QDialog::Accepted);
    });
    view->rvActionInsertTable1->trigger();
    choose = {6, 1};
    view->rvActionInsertTable1->trigger();
    view->rvActionInsertTable1->trigger();
    ASSERT_EQ(offered.size(), 3);
    // Each opening shows what the one before accepted: 5x3 from the built-in defaults, then 4x2,
    // then 6x1. The width stays at -100 throughout, so its sign is not lost on the way through the
    // dialog and the ini.
    EXPECT_EQ(offered[0], std::make_tuple(5, 3, -100));
    EXPECT_EQ(offered[1], std::make_tuple(4, 2, -100));
    EXPECT_EQ(offered[2], std::make_tuple(6, 1, -100));
    EXPECT_EQ(TFmBookView::TableInsertDefaults(&ini), (TFmBookView::TTableDefaults{6, 1, -100}));
    const QList<QTextTable*> tables = Tables();
    ASSERT_GE(tables.size(), 1);
    QTextTable* first = nullptr;
    for (QTextTable* t : tables)
        if (t->rows() == 4 && t->columns() == 2)
            first = t;
    ASSERT_TRUE(first);
    const QTextTableFormat tf = first->format();
    // The default of -100 has to arrive as a length of 100 percent, not as a fixed width.
    EXPECT_EQ(tf.width(), QTextLength(QTextLength::PercentageLength, 100));
    EXPECT_EQ(tf.cellPadding(), 5);
    EXPECT_EQ(tf.border(), 1);
    EXPECT_EQ(tf.borderBrush().color(), QColor(0x80, 0x80, 0x80));
    EXPECT_TRUE(view->reader->document()->isModified());

    // The tables are stored with the topic.
    Show(u"udct"_s, 2);
    // Going to another topic and back makes the view store the changed topic and load it again, so
    // the tables counted below come from the database and not from the old document.
    Show(u"udct"_s, 5);
    QStringList sizes;
    for (QTextTable* t : Tables())
        sizes << u"%1x%2"_s.arg(t->rows()).arg(t->columns());
    EXPECT_EQ(sizes.size(), 3) << sizes.join(u' ').toStdString();
    EXPECT_TRUE(sizes.contains(u"4x2"_s)) << sizes.join(u' ').toStdString();
}

// A read-only reader (a module whose file is marked read-only) takes no
// table, and a cancelled dialog stores nothing.
TEST_F(ReaderToolsTest, NoTableInAReadOnlyReaderOrAfterCancel)
{
    // Counts openings of the dialog. It tells a refusal before the dialog, where it stays 0, from
    // a cancel inside it, where it goes to 1.
    int asked = 0;
    TScopedEditDialogRunner runner([&](QDialog&) {
        ++asked;
        return int(QDialog::Rejected);
    });
    const QString file = Mod(u"pdct"_s)->DbPath();
    const QFile::Permissions was = QFile::permissions(file);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Show(u"pdct"_s, 1);
    // The permissions go back as soon as the topic is shown, yet the reader is still read-only
    // afterwards, so the state is settled during the display. Restoring before the ASSERT also
    // keeps the file from staying locked when that check ends the test.
    QFile::setPermissions(file, was);
    ASSERT_TRUE(view->reader->isReadOnly());
    view->rvActionInsertTable1->trigger();
    EXPECT_EQ(asked, 0);
    Show(u"udct"_s, 2);
    view->rvActionInsertTable1->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Tables().isEmpty());
    // Cancelling must not even write the defaults back, so the check is that the key is absent and
    // not that it has a certain value.
    EXPECT_FALSE(ini.ValueExists(u"general"_s, u"table.insert.def.row.count"_s));
}

// ---- Snippets ----

TEST(ReaderToolsSnippets, NamesOfItemsAndTheirTexts)
{
    // Only one digit, a point and a blank at the front count as the menu's number. "12. Greeting"
    // and "1.Greeting" are therefore kept whole as names, and "1. " leaves an empty name.
    const struct {
        const char* caption;
        const char* name;
    } names[] = {
        {"1. Greeting", "Greeting"}, {"3. Current_Time", "Current_Time"}, {"Greeting", "Greeting"},
        {"12. Greeting", "12. Greeting"}, {"1.Greeting", "1.Greeting"}, {"1. ", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(TFmBookView::SnippetNameOfCaption(QString::fromUtf8(n.caption)), QString::fromUtf8(n.name))
            << n.caption;

    TMemIniFile ini{QString()};
    ini.WriteString(u"Snippets"_s, u"Greeting"_s, u"Dear friend,"_s);
    // Texts are stored under a built-in name and under "currently" on purpose, to show that
    // neither is looked up.
    ini.WriteString(u"Snippets"_s, u"Current_Time"_s, u"a stored text"_s);
    ini.WriteString(u"Snippets"_s, u"currently"_s, u"another stored text"_s);
    // The moment is passed in, so the expected texts do not depend on the clock. They are
    // formatted with the system locale, as the results are, so the test holds under other regional
    // settings too.
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 41, 7));
    const QLocale sys = QLocale::system();
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"Greeting", u"Dear friend,"_s},
        {"Unknown", QString()},
        {"Current_Date", sys.toString(now.date(), QLocale::ShortFormat)},
        {"Current_Time", sys.toString(now.time(), QLocale::ShortFormat)},
        {"Current_DateTime", sys.toString(now, QLocale::ShortFormat)},
        {"currently", u"currently"_s},
        {"CURRENT_DATE", u"CURRENT_DATE"_s},
    };
    for (const auto& t : texts)
        EXPECT_EQ(TFmBookView::SnippetText(QString::fromUtf8(t.name), &ini, now), t.text) << t.name;
}

namespace {

// Inserts what it is given as it is, and keeps it.
struct TFakeSnippets : ISnippetManager {
    QStringList injected;
    QTextEdit* managedFor = nullptr;
    // textCursor returns a copy, but inserting through it also moves the editor's own caret behind
    // the new text, so a second snippet follows the first.
    void SnippetInject(QTextEdit* rve, const QString& vSnippet) override
    {
        injected.append(vSnippet);
        rve->textCursor().insertText(vSnippet);
    }
    void ShowManager(QTextEdit* rve) override { managedFor = rve; }
};

// The service keeps a reference to the fake, so the fake has to be declared before the scoped
// services and outlive them.
TBookViewServices WithSnippets(TFakeSnippets& fake)
{
    TBookViewServices s;
    s.Snippets = [&fake] { return &fake; };
    return s;
}

}  // namespace

// The menu shows the last three snippets used by number; an item inserts
// its text at the caret through the snippet manager, the built-in names
// the moment.
TEST_F(ReaderToolsTest, SnippetMenuInsertsTheLastUsedAndTheMoment)
{
    TFakeSnippets snippets;
    TScopedBookViewServices services(WithSnippets(snippets));
    // MRU.2 is left out, so the second item has to hide while the third keeps its own number and
    // does not move up.
    ini.WriteString(u"Snippets"_s, u"MRU.1"_s, u"Greeting"_s);
    ini.WriteString(u"Snippets"_s, u"MRU.3"_s, u"Current_Time"_s);
    ini.WriteString(u"Snippets"_s, u"Greeting"_s, u"Dear friend,"_s);
    ini.WriteString(u"Snippets"_s, u"Current_Time"_s, u"a stored text"_s);
    view->PrepareSnippetsMenu();
    EXPECT_EQ(view->popSnippet1->text(), u"1. Greeting"_s);
    EXPECT_TRUE(view->popSnippet1->isVisible());
    EXPECT_FALSE(view->popSnippet2->isVisible());
    EXPECT_EQ(view->popSnippet3->text(), u"3. Current_Time"_s);

    Show(u"udct"_s, 5);
    QTextCursor c = view->reader->textCursor();
    c.movePosition(QTextCursor::End);
    view->reader->setTextCursor(c);
    // Emits the menu's signal directly with the chosen item, so the menu need not be opened on
    // screen.
    view->cmdSnippets->triggered(view->popSnippet1);
    EXPECT_TRUE(view->reader->toPlainText().endsWith(u"Dear friend,"_s)) << view->reader->toPlainText().toStdString();
    view->cmdSnippets->triggered(view->popSnippet3);
    const QString text = view->reader->toPlainText();
    EXPECT_FALSE(text.contains(u"a stored text"_s));
    // The formatted time depends on the clock and is not compared here. It is enough that the text
    // grew beyond the 24 characters of the topic and the greeting, while the stored text is
    // absent.
    EXPECT_GT(text.size(), QString(u"text of BetaDear friend,"_s).size());

    // A read-only topic (its module's file marked read-only) takes nothing.
    const QString file = Mod(u"pdct"_s)->DbPath();
    const QFile::Permissions was = QFile::permissions(file);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Show(u"pdct"_s, 1);
    QFile::setPermissions(file, was);
    view->cmdSnippets->triggered(view->popSnippet1);
    EXPECT_EQ(view->reader->toPlainText(), u"text of Published"_s);
    // Both insertions came from the editable topic. The third trigger, on the read-only one, did
    // not get as far as the manager.
    EXPECT_EQ(snippets.injected.size(), 2);
}

// The built-in names reach the manager as the moment, the stored ones as
// stored (the manager expands them); "Insert Manager" opens the manager for
// this reader. Without a manager nothing is inserted and the item is hidden.
TEST_F(ReaderToolsTest, SnippetsGoThroughTheManager)
{
    ini.WriteString(u"Snippets"_s, u"MRU.1"_s, u"Sig"_s);
    // The doubled backslash makes this a literal backslash and an n, with no real line break, so
    // the check further down can tell that the text reached the manager unexpanded.
    ini.WriteString(u"Snippets"_s, u"Sig"_s, u"Yours,\\nJo %yyyy%"_s);
    Show(u"udct"_s, 5);
    auto* manager = view->cmdSnippets->findChild<QAction*>(u"cmdSnippetManager"_s);
    ASSERT_TRUE(manager);
    {
        view->PrepareSnippetsMenu();
        EXPECT_FALSE(manager->isVisible());
        view->cmdSnippets->triggered(view->popSnippet1);
        view->cmdSnippets->triggered(view->popSnippetDate);
        EXPECT_EQ(view->reader->toPlainText(), u"text of Beta"_s);
    }
    TFakeSnippets snippets;
    TScopedBookViewServices services(WithSnippets(snippets));
    view->PrepareSnippetsMenu();
    EXPECT_TRUE(manager->isVisible());
    // The clock is read on both sides of the insertions. If a minute or a day turns in between,
    // the inserted text matches one of the two readings, so the test does not fail at the
    // boundary.
    const QDateTime before = QDateTime::currentDateTime();
    view->cmdSnippets->triggered(view->popSnippet1);
    view->cmdSnippets->triggered(view->popSnippetDate);
    view->cmdSnippets->triggered(view->popSnippetTime);
    view->cmdSnippets->triggered(view->popSnippetDateTime);
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(snippets.injected.size(), 4);
    EXPECT_EQ(snippets.injected[0], u"Yours,\\nJo %yyyy%"_s);
    const QLocale sys = QLocale::system();
    // Pairs the place in the injected list with the format to expect: 0 for the date, 1 for the
    // time and 2 for both. Place 0 is the signature checked above.
    for (const auto& [i, fmt] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 2}}) {
        SCOPED_TRACE(i);
        QStringList moments;
        for (const QDateTime& at : {before, after})
            moments.append(fmt == 0   ? sys.toString(at.date(), QLocale::ShortFormat)
                           : fmt == 1 ? sys.toString(at.time(), QLocale::ShortFormat)
                                      : sys.toString(at, QLocale::ShortFormat));
        EXPECT_TRUE(moments.contains(snippets.injected[i])) << snippets.injected[i].toStdString();
    }
    manager->trigger();
    EXPECT_EQ(snippets.managedFor, view->reader);
    EXPECT_EQ(snippets.injected.size(), 4);
}

// ---- Go to a topic id ----

TEST_F(ReaderToolsTest, GoToTopicIdShowsTheTopicOrSaysItIsMissing)
{
    Show(u"udct"_s, 5);
    QSignalSpy shown(&*view, &TFmBookView::OnDisplayedTopic);
    // Hides the fixture's member of the same name: this is the id typed into the dialog, while
    // message boxes still return the fixture's IDOK.
    int answer = 9;
    // These checks run at each opening. The current id is read from the view each time, so the
    // label and the starting value have to follow from 5 at the first opening to 9 at the later
    // ones.
    TScopedEditDialogRunner runner([&](QDialog& dlg) {
        auto* go = qobject_cast<TfrmBookTopicGoto*>(&dlg);
        EXPECT_TRUE(go);
        if (!go)
            return int(QDialog::Rejected);
        EXPECT_EQ(go->windowTitle(), u"Go To Topic ID in Notes"_s);
        EXPECT_EQ(go->lblTopicIDOn->text(), u"You are on Topic ID: %1"_s.arg(view->CurTopicID()));
        EXPECT_EQ(go->lblMaxTopicID->text(), u"Min Topic ID: 2 | Max Topic ID: 9"_s);
        EXPECT_EQ(go->edtTopicID->minimum(), 2);
        EXPECT_EQ(go->edtTopicID->maximum(), 9);
        EXPECT_EQ(go->edtTopicID->value(), view->CurTopicID());
        go->edtTopicID->setValue(answer);
        return answer < 0 ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    view->actGotoTopicID->trigger();
    EXPECT_EQ(view->CurTopicID(), 9);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"Gamma"_s));
    EXPECT_TRUE(messages.isEmpty());

    // The topic shown already is shown again.
    shown.clear();
    // The id is still 9, the topic on screen, so the signal proves that the view displayed it
    // again and did not skip the request.
    view->actGotoTopicID->trigger();
    EXPECT_EQ(shown.count(), 1);

    // Between the smallest id 2 and the largest 9, so the spin edit accepts it although no topic
    // has it. The view has to notice that itself, stay on 9 and tell the reader.
    answer = 3;
    view->actGotoTopicID->trigger();
    EXPECT_EQ(view->CurTopicID(), 9);
    EXPECT_EQ(messages, QStringList{u"Sorry this Topic ID: 3 does not exist in Notes"_s});
}

// Enter in the spin edit is OK, Escape Cancel, and neither goes further.
TEST(ReaderToolsGoto, EnterIsOkAndEscapeCancel)
{
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, int(QDialog::Accepted)},
                                      std::pair{Qt::Key_Enter, int(QDialog::Accepted)},
                                      std::pair{Qt::Key_Escape, int(QDialog::Rejected)}}) {
        SCOPED_TRACE(key);
        // The same dialog object serves all three passes, so the range and the value are set anew
        // each time and nothing is left over from the typing before.
        TfrmBookTopicGoto* dlg = TfrmBookTopicGoto::Instance();
        dlg->edtTopicID->setRange(1, 100);
        dlg->edtTopicID->setValue(1);
        // Neither dialog result is -1, so a key that does not close the dialog fails the
        // comparison.
        int got = -1;
        // The lambda refers to a local of this pass while the dialog lives on. The single-shot
        // connection goes away after the first finish, so a later one cannot write to a variable
        // that is gone.
        QObject::connect(dlg, &QDialog::finished, dlg, [&](int r) { got = r; }, Qt::SingleShotConnection);
        dlg->show();
        QLineEdit* line = dlg->edtTopicID->findChild<QLineEdit*>();
        ASSERT_TRUE(line);
        // Selected first, so that the typed 42 replaces the 1 and does not become 142, which is
        // outside the range.
        line->selectAll();
        QTest::keyClicks(line, u"42"_s);
        // The key goes to the inner line edit, where the keyboard focus would be, so the dialog
        // has to catch it from there.
        QTest::keyClick(line, key);
        EXPECT_EQ(got, result);
        if (result == QDialog::Accepted) {
            EXPECT_EQ(dlg->edtTopicID->value(), 42);
        }
    }
}

// ---- Printing ----

// The reader's whole document goes to the preview, without the Bible
// view's header and footer, with the first text style's font.
TEST_F(ReaderToolsTest, PrintPreviewsTheWholeTopic)
{
    // The flags start at the opposite of what is expected, so a call that is left out fails the
    // test.
    struct TFakePreview : TPrintPreview {
        bool showHF = true;
        QFont font;
        QTextEdit* source = nullptr;
        bool selection = true;
        int shown = 0;
        void SetShowHeaderFooter(bool show) override { showHF = show; }
        void SetHeaderFooterFont(const QFont& f) override { font = f; }
        bool DoPrintPreview(QTextEdit* rv, bool, bool) override
        {
            source = rv;
            // Looks at the selection during the call. The view takes the selection away for the
            // preview and gives it back later, so a look afterwards would see the restored one.
            selection = rv && rv->textCursor().hasSelection();
            return rv != nullptr;
        }
        void ShowModal(QWidget*) override { ++shown; }
    } fake;
    TScopedStudyToolServices services(TStudyToolServices{.PrintPreview = [&] { return static_cast<TPrintPreview*>(&fake); }});
    Show(u"udct"_s, 2);
    QTextCursor c = view->reader->textCursor();
    // Selects the first four characters, "text", so that there is a selection the print command
    // must not limit itself to.
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    view->reader->setTextCursor(c);
    view->cmdPrint->trigger();
    EXPECT_FALSE(fake.showHF);
    EXPECT_EQ(fake.source, view->reader);
    EXPECT_FALSE(fake.selection);
    EXPECT_EQ(fake.shown, 1);
    const TRichDoc* doc = TRichDoc::of(view->reader->document());
    ASSERT_TRUE(doc);
    EXPECT_EQ(fake.font, doc->styles().textStyle(0).look.font());
    // The reader's own selection comes back.
    EXPECT_TRUE(view->reader->textCursor().hasSelection());
}

// ---- Bookmarks ----

namespace {

// Answers as a test says and keeps what the view told it.
struct TFakeBookmarks : IBookmarksDialog {
    bool readOnly = false;
    std::tuple<bool, bool, bool> buttons;
    QString name, subject;
    QStringList names;
    QList<int> selected;
    int result = brCancel;
    std::function<void(TFakeBookmarks&)> onExec;
    // Clears only the two fields of the form. The scripted parts, such as result, names, selected
    // and onExec, stay, so a test can set them before it triggers the command.
    void Reset(QTextEdit*, bool ro, int, TModule*) override
    {
        readOnly = ro;
        name.clear();
        subject.clear();
    }
    void SetButtons(bool insert, bool update, bool del) override { buttons = {insert, update, del}; }
    void SetName(const QString& n) override { name = n; }
    QString Name() const override { return name; }
    void SetSubject(const QString& s) override { subject = s; }
    QString Subject() const override { return subject; }
    QStringList CheckPoints() const override { return names; }
    QList<int> SelectedPositions() const override { return selected; }
    // The callback runs after the view has filled the fields and before it reads them back, so it
    // can look at what was offered, type new values or move the caret as a user would.
    int Exec() override
    {
        if (onExec)
            onExec(*this);
        return result;
    }
};

}  // namespace

// A tag is a list of key=value parts separated by commas, with the key found in either case:
// "kind=x,SUBJECT=y" gives "y". Quotes around a part keep its comma as text. The names must
// survive a round trip although the stored form uses no character above 0xFF, which the two Hebrew
// letters exceed.
TEST(ReaderToolsBookmarks, SubjectOfATagAndNamesAsBytes)
{
    const struct {
        const char* tag;
        const char* subject;
    } tags[] = {
        {"subject=Grace", "Grace"},
        {"\"subject=Grace, truth\"", "Grace, truth"},
        {"kind=x,SUBJECT=y", "y"},
        {"kind=x", ""},
        {"", ""},
        {"\"subject=Grace", ""},  // a quote left open: no comma text
    };
    for (const auto& t : tags)
        EXPECT_EQ(TFmBookView::BookmarkSubjectOf(QString::fromUtf8(t.tag)), QString::fromUtf8(t.subject)) << t.tag;
    for (const QString& name : {u"plain"_s, u"Über"_s, u"\u05D0\u05D1"_s}) {
        const QString stored = TFmBookView::EncodeCheckpointName(name);
        for (QChar c : stored)
            EXPECT_LE(c.unicode(), 0xFF);
        EXPECT_EQ(TFmBookView::DecodeCheckpointName(stored), name);
    }
}

// Insert at the caret (inside a word), update it from the caret, a second
// one of the same name only after Yes, delete by the rows chosen.
TEST_F(ReaderToolsTest, BookmarksInsertUpdateAndDeleteCheckpoints)
{
    TFakeBookmarks dlg;
    TBookViewServices sv;
    sv.BookmarksDialog = [&] { return &dlg; };
    TScopedBookViewServices services(sv);
    Show(u"udct"_s, 5);  // "text of Beta"
    auto caret = [&](int at) {
        QTextCursor c = view->reader->textCursor();
        c.setPosition(at);
        view->reader->setTextCursor(c);
    };
    // Lists the bookmarks in document order as name|subject, with the names decoded, so one
    // comparison covers number, order and content.
    auto checkpoints = [&] {
        QStringList out;
        for (const TRichCheckpointAt& cp : TRichDoc::of(view->reader->document())->root().checkpoints())
            out << TFmBookView::DecodeCheckpointName(cp.checkpoint.name) + u'|' +
                       TFmBookView::BookmarkSubjectOf(cp.checkpoint.tag);
        return out;
    };

    // Position 5 is just before "of", in the middle of the topic's single run, so the insertion
    // has to divide the run. The text itself must come out unchanged.
    caret(5);
    dlg.result = IBookmarksDialog::brInsert;
    dlg.onExec = [](TFakeBookmarks& d) {
        d.name = u"Über"_s;
        d.subject = u"a, b"_s;
    };
    view->cmdBookmark->trigger();
    EXPECT_FALSE(dlg.readOnly);
    // Away from a bookmark only Insert is offered; on one, the later check expects all three
    // buttons.
    EXPECT_EQ(dlg.buttons, std::make_tuple(true, false, false));
    EXPECT_EQ(checkpoints(), QStringList{u"Über|a, b"_s});
    EXPECT_EQ(view->reader->toPlainText(), u"text of Beta"_s);
    EXPECT_TRUE(view->reader->document()->isModified());
    caret(5);
    const auto at = view->CheckpointAtCaret();
    ASSERT_TRUE(at);
    // The document keeps the encoded name, so the lookup by caret has to be compared with the
    // encoded form.
    EXPECT_EQ(at->checkpoint.name, TFmBookView::EncodeCheckpointName(u"Über"_s));

    // From the caret on it: its fields, then new ones.
    dlg.result = IBookmarksDialog::brUpdate;
    QString seen;
    dlg.onExec = [&](TFakeBookmarks& d) {
        seen = d.name + u'|' + d.subject;
        d.name = u"New"_s;
        d.subject = u"x"_s;
    };
    view->cmdBookmark->trigger();
    EXPECT_EQ(seen, u"Über|a, b"_s);
    EXPECT_EQ(dlg.buttons, std::make_tuple(true, true, true));
    EXPECT_EQ(checkpoints(), QStringList{u"New|x"_s});

    // The same name again at the start: No keeps one, Yes adds one.
    dlg.result = IBookmarksDialog::brInsert;
    // The fake reports this name as already present in the topic.
    dlg.names = {u"New"_s};
    dlg.onExec = [](TFakeBookmarks& d) {
        d.name = u"New"_s;
        d.subject = u"y"_s;
    };
    // No comes first and must add nothing; Yes then adds one. Each pass shows one box, hence two
    // messages in all.
    for (const int reply : {IDNO, IDYES}) {
        answer = reply;
        caret(0);
        view->cmdBookmark->trigger();
    }
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(u"A bookmark named \"New\" already exists."_s)) << messages[0].toStdString();
    // The new one at 0 comes before the old one at 5. They are neighbours with the same name, yet
    // with different subjects they stay two bookmarks.
    EXPECT_EQ(checkpoints(), (QStringList{u"New|y"_s, u"New|x"_s}));

    // Goto in the dialog selects a bookmark's place: Update changes that
    // one, not the one (or none) at the caret the dialog opened with.
    caret(9);
    dlg.result = IBookmarksDialog::brUpdate;
    dlg.onExec = [&](TFakeBookmarks& d) {
        QTextCursor c = view->reader->textCursor();
        c.setPosition(5);
        c.setPosition(6, QTextCursor::KeepAnchor);
        view->reader->setTextCursor(c);
        d.name = u"Gone to"_s;
        d.subject = u"z"_s;
    };
    view->cmdBookmark->trigger();
    EXPECT_EQ(checkpoints(), (QStringList{u"New|y"_s, u"Gone to|z"_s}));
    // Gives the second bookmark its old name back, so that both are called New and the deletion
    // below has to tell them apart by position.
    dlg.onExec = [](TFakeBookmarks& d) {
        d.name = u"New"_s;
        d.subject = u"x"_s;
    };
    caret(5);
    view->cmdBookmark->trigger();
    EXPECT_EQ(checkpoints(), (QStringList{u"New|y"_s, u"New|x"_s}));

    // Deleting the row of the one at 5.
    caret(0);
    dlg.result = IBookmarksDialog::brDelete;
    // The caret is at 0, on the other bookmark, so the deletion has to follow the chosen rows and
    // not the caret.
    dlg.selected = {5};
    dlg.onExec = nullptr;
    view->cmdBookmark->trigger();
    EXPECT_EQ(checkpoints(), QStringList{u"New|y"_s});
    EXPECT_EQ(view->reader->toPlainText(), u"text of Beta"_s);

    // Cancel changes nothing.
    dlg.result = IBookmarksDialog::brCancel;
    // A row is still chosen in the fake, so this also shows that Cancel ignores the selection.
    view->cmdBookmark->trigger();
    EXPECT_EQ(checkpoints(), QStringList{u"New|y"_s});
}

// A link or the format painter over part of a bookmarked run splits the run,
// and every piece carries the bookmark: it stays one bookmark, listed once
// at its first piece, stored once, renamed and deleted whole.
TEST_F(ReaderToolsTest, ASplitBookmarkIsOneBookmark)
{
    TFakeBookmarks dlg;
    TBookViewServices sv;
    sv.BookmarksDialog = [&] { return &dlg; };
    TScopedBookViewServices services(sv);
    const auto select = [this](int anchor, int position) {
        QTextCursor c(view->reader->document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        view->reader->setTextCursor(c);
    };
    const struct {
        const char* name;
        std::function<void()> split;  // over "Be" (8..10) of "text of Beta"
    } cases[] = {
        {"a link",
         [&] {
             TrvActionInsertHyperlinkEx link;
             // Answers for the link form: it fills in a target and reports that the user accepted.
             link.OnHyperlinkForm = [](QObject*, bool, QString&, QString& target, bool& go) {
                 target = u"qv://[self]?tid=9"_s;
                 go = true;
             };
             select(8, 10);
             link.InsertOrEdit(view->reader);
         }},
        {"the format painter",
         [&] {
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             // The bold sample for the painter is taken from the first two characters. This cuts
             // the text before position 5 as well, but those pieces carry no bookmark, so both
             // cases end with the same three.
             select(0, 2);
             view->reader->textCursor().mergeCharFormat(bold);
             TRvActionFormatPainter painter;
             painter.ExecuteTarget(view->reader);
             select(8, 10);
             // The painter paints when the mouse is let go over the editor.
             QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
             QApplication::sendEvent(view->reader->viewport(), &up);
             painter.Reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(u"udct"_s, 5);  // "text of Beta"
        TRichDoc* doc = TRichDoc::of(view->reader->document());
        // Gives each bookmark as name@position, the position being that of the first piece, so a
        // split one must still appear once as mark@5.
        const auto listed = [&] {
            QStringList out;
            for (const TRichCheckpointAt& cp : doc->root().checkpoints())
                out << cp.checkpoint.name + u'@' + QString::number(cp.part.items().at(cp.itemNo).position());
            return out;
        };
        // Counts the items that carry a bookmark, pieces included. Set against listed, it shows
        // three carriers for a single bookmark.
        const auto carried = [&] {
            int n = 0;
            for (const TRichItem& it : doc->root().items())
                n += it.checkpoint().has_value();
            return n;
        };
        select(5, 5);
        dlg.result = IBookmarksDialog::brInsert;
        dlg.onExec = [](TFakeBookmarks& d) { d.name = u"mark"_s; };
        view->cmdBookmark->trigger();
        c.split();
        // The pieces cover 5 to 8, 8 to 10 and 10 to 12. Without this check the rest could pass on
        // a run that was never split.
        ASSERT_EQ(carried(), 3) << "the run is in pieces: \"of \", \"Be\", \"ta\"";
        EXPECT_EQ(listed(), QStringList{u"mark@5"_s});

        // Written once; read back, one again.
        const QByteArray rtf = TRtfWriter::write(*doc);
        EXPECT_EQ(rtf.count("qvcp"), 1) << rtf.constData();
        TRichDoc back;
        TRtfReader().read(rtf, back);
        EXPECT_EQ(back.root().checkpoints().size(), 1);
        // The hyperlink dialog's list of a topic's bookmarks agrees.
        EXPECT_EQ(RVEnumerateAllBookmarks(doc->root()).size(), 1);

        // Update from the caret on it renames every piece.
        select(5, 5);
        dlg.result = IBookmarksDialog::brUpdate;
        dlg.onExec = [](TFakeBookmarks& d) { d.name = u"renamed"_s; };
        view->cmdBookmark->trigger();
        EXPECT_EQ(listed(), QStringList{u"renamed@5"_s});
        EXPECT_EQ(carried(), 3);

        // Deleting its row takes all of it.
        dlg.result = IBookmarksDialog::brDelete;
        dlg.selected = {5};
        dlg.onExec = nullptr;
        view->cmdBookmark->trigger();
        EXPECT_TRUE(listed().isEmpty());
        EXPECT_EQ(carried(), 0);
        EXPECT_EQ(view->reader->toPlainText(), u"text of Beta"_s);
        dlg.selected.clear();
        // Keeps the link or the bold text from being stored when the next case shows the topic.
        view->reader->document()->setModified(false);  // nothing of it stored
    }
}

// A topic stored with a split bookmark written once per piece reads as one
// bookmark.
TEST(ReaderToolsBookmarks, ABookmarkStoredOncePerPieceReadsAsOne)
{
    TRichDoc doc;
    // "one " and the bold "two " each carry a group named mark, as two pieces of one bookmark
    // would, and "three" carries another name. The first two have to merge while the third stays
    // separate.
    TRtfReader().read(QByteArray("{\\rtf1 {\\*\\qvcp{\\*\\qvname mark}}\\plain one {\\*\\qvcp{\\*\\qvname mark}}"
                                 "\\plain\\b two {\\*\\qvcp{\\*\\qvname other}}\\plain three}"),
                      doc);
    QStringList names;
    for (const TRichCheckpointAt& cp : doc.root().checkpoints())
        names << cp.checkpoint.name;
    EXPECT_EQ(names, (QStringList{u"mark"_s, u"other"_s}));
}

// Without a checkpoint at the caret the selection becomes the subject; a
// published topic opens the dialog read-only.
TEST_F(ReaderToolsTest, BookmarkSubjectFromTheSelectionAndReadOnlyTopics)
{
    TFakeBookmarks dlg;
    TBookViewServices sv;
    sv.BookmarksDialog = [&] { return &dlg; };
    TScopedBookViewServices services(sv);
    QString seen;
    dlg.onExec = [&](TFakeBookmarks& d) { seen = d.subject; };
    Show(u"udct"_s, 2);
    QTextCursor c = view->reader->textCursor();
    // In "text of Alpha" the range 8 to 13 is the word "Alpha".
    c.setPosition(8);
    c.setPosition(13, QTextCursor::KeepAnchor);
    view->reader->setTextCursor(c);
    view->cmdBookmark->trigger();
    EXPECT_EQ(seen, u"Alpha"_s);
    EXPECT_FALSE(dlg.readOnly);
    // No file permission is changed here, unlike in the table and snippet tests. What sets this
    // module apart is the user value "0" written by Make, and that is enough for a read-only
    // dialog.
    Show(u"pdct"_s, 1);
    view->cmdBookmark->trigger();
    EXPECT_TRUE(dlg.readOnly);
}
