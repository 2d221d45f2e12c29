#include "qvMainBookFormatting.h"

#include "qvBookView.h"
#include "qvDockManager.h"
#include "qvFolders.h"
#include "qvFontCombos.h"
#include "qvMainFormatting.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvRichViewEditEx.h"
#include "qvScratchProgramTest.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestBibles.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(BookFormattingRules, SizeBoxClampsWholeNumbers)
{
    struct Case {
        const char* text;
        std::optional<int> size;
    };
    const Case cases[] = {{"2000", 1638}, {"0", 1}, {"12", 12}, {" 72 ", 72}, {"-5", 1},
                          {"99999999999999", 1638}, {"abc", std::nullopt}, {"", std::nullopt}, {"12.5", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TBookViewFormatting::SizeFromText(QString::fromLatin1(c.text)), c.size);
    }
}

TEST(BookFormattingRules, RecentColoursNewestFirstOnce)
{
    QStringList list;
    TBookViewFormatting::PushRecent(list, 255);
    TBookViewFormatting::PushRecent(list, 65535);
    TBookViewFormatting::PushRecent(list, 255);
    EXPECT_EQ(list, (QStringList{u"255"_s, u"65535"_s}));
}

class BookFormatting : public qvtest::ScratchProgramTest<BookFormatting> {
public:
    static QStringList Bibles() { return {u"AAA"_s}; }

protected:
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScratchProgramTest::TearDown();
    }
};

TEST_F(BookFormatting, StateComesFromTheKeysAndGoesBackAtTheEnd)
{
    TMemIniFile* ini = iniFile.get();
    ini->WriteString(u"general"_s, u"fmt.bkv.backcolor.recent"_s, u"1,2"_s);
    {
        auto form = std::make_unique<TMainReaderForm>();
        TBookViewFormatting* bf = form->BookFormatting();
        ASSERT_TRUE(bf);
        EXPECT_EQ(bf->BackColor(), 65535);
        EXPECT_EQ(bf->ForeColor(), 255);
        EXPECT_EQ(bf->BackRecent(), (QStringList{u"1"_s, u"2"_s}));
        EXPECT_EQ(bf->cmbFontsSize->count(), 16);
        // No book view: nothing is aimed at, and a font or size changes nothing.
        EXPECT_EQ(bf->Target(), nullptr);
        bf->cmbFontsFontChanged(u"Cardo"_s);
        EXPECT_FALSE(bf->ApplySizeText(u"20"_s));
        EXPECT_FALSE(ini->ValueExists(u"general"_s, u"default.bkv.user.font.name"_s));
        // Without a user module the editing commands hide.
        EXPECT_FALSE(bf->rvActionPaste2->isVisible());
        EXPECT_FALSE(bf->rvActionInsertHyperlink->isVisible());
        bf->ConfirmClear = [] { return true; };
        bf->cmdFmtColorClearBKVClick(true);
        EXPECT_TRUE(bf->BackRecent().isEmpty());
    }
    EXPECT_EQ(ini->ReadString(u"general"_s, u"fmt.bkv.backcolor.recent"_s, u"x"_s), QString());
    EXPECT_EQ(ini->ReadInteger(u"general"_s, u"fmt.bkv.forecolor.selected"_s, 0), 255);
}

// Bold and its kin judge by the first character they change, so a bold word
// selected backwards (the caret before it, after a plain space) is made
// plain, not bold again (regression).
TEST(BookFormattingRules, TogglingJudgesByTheFirstCharacterChanged)
{
    QTextDocument doc;
    QTextCursor w(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    w.insertText(u"Grace and "_s);
    w.insertText(u"peace"_s, bold);  // "peace" is 10..15
    w.insertText(u" be"_s, QTextCharFormat());
    const struct {
        const char* name;
        int anchor, position;
        bool bold;
    } cases[] = {
        {"the bold word selected forwards", 10, 15, true},
        {"the bold word selected backwards", 15, 10, true},
        {"the plain words before it, backwards", 10, 0, false},
        {"a selection starting at the bold word", 12, 18, true},
        {"no selection, the caret inside the bold word", 12, 12, true},
        {"no selection, the caret at the bold word's start", 10, 10, true},
        {"no selection, the caret inside a plain word", 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor cur(&doc);
        cur.setPosition(c.anchor);
        cur.setPosition(c.position, QTextCursor::KeepAnchor);
        EXPECT_EQ(TBookViewFormatting::FormatToToggle(cur).fontWeight() > QFont::Normal, c.bold);
    }
}

// A link's look read back from the format it was given; no target makes
// plain text of it again.
TEST(BookFormattingRules, LinkLookRoundTripsThroughTheFormat)
{
    const struct {
        const char* name;
        TLinkLook look;
    } cases[] = {
        {"the first link's look", TLinkLook{}},
        {"every colour set", TLinkLook{RGB(0, 128, 0), RGB(255, 255, 0), RGB(1, 2, 3), RGB(200, 200, 200), false}},
        {"transparent everywhere", TLinkLook{clNone, clNone, clNone, clNone, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        TBookViewFormatting::ApplyLinkLook(f, c.look, u"qv://bible.kjv?id=1"_s);
        EXPECT_TRUE(f.isAnchor());
        EXPECT_EQ(f.anchorHref(), u"qv://bible.kjv?id=1"_s);
        EXPECT_EQ(TBookViewFormatting::LinkLookOf(f), c.look);
        EXPECT_EQ(f.fontWeight(), QFont::Bold);  // the text's own style stays

        TBookViewFormatting::ApplyLinkLook(f, c.look, QString());
        EXPECT_FALSE(f.isAnchor());
        EXPECT_EQ(TBookViewFormatting::LinkLookOf(f), (TLinkLook{clNone, clNone, clNone, clNone, false}));
    }
}

}  // namespace

// The hyperlink form opens on the colours of the link at the caret, else on
// the ones the last new link was given; OK keeps the chosen look for the
// next link, Cancel changes nothing.
TEST_F(BookFormatting, HyperlinkFormOpensOnTheLinksColoursAndOkKeepsTheChosen)
{
    auto form = std::make_unique<TMainReaderForm>();
    TBookViewFormatting* bf = form->BookFormatting();
    ASSERT_TRUE(bf);
    QTextEdit edit;
    // The command as it is on a topic of the reader's own module.
    bf->rvActionInsertHyperlink->setVisible(true);
    bf->rvActionInsertHyperlink->setEnabled(true);
    const TLinkLook green{RGB(0, 128, 0), clNone, RGB(0, 64, 0), RGB(255, 255, 0), false};
    TLinkLook seen;
    bool answer = true;
    bf->HyperlinkForm = [&](bool insert, QString& text, QString& target, TLinkLook& look) {
        EXPECT_TRUE(insert);
        seen = look;
        text = u"Genesis 1:1"_s;
        target = u"qv://bible.kjv?id=1"_s;
        look = green;
        return answer;
    };
    bf->InsertHyperlink(&edit);
    EXPECT_EQ(seen, TLinkLook{});
    EXPECT_EQ(bf->LinkLook(), green);
    EXPECT_EQ(edit.toPlainText(), u"Genesis 1:1"_s);
    QTextCursor c(edit.document());
    c.setPosition(3);
    EXPECT_EQ(TBookViewFormatting::LinkLookOf(c.charFormat()), green);

    // A second new link, cancelled: the look stays, nothing is inserted.
    edit.moveCursor(QTextCursor::End);
    edit.setCurrentCharFormat(QTextCharFormat());
    edit.insertPlainText(u" "_s);
    answer = false;
    bf->InsertHyperlink(&edit);
    EXPECT_EQ(seen, green);
    EXPECT_EQ(bf->LinkLook(), green);
    EXPECT_EQ(edit.toPlainText(), u"Genesis 1:1 "_s);

    // The caret in a link of another look: the form shows that link's.
    const TLinkLook red{RGB(255, 0, 0), RGB(1, 1, 1), clNone, clNone, true};
    QTextCharFormat redLink;
    TBookViewFormatting::ApplyLinkLook(redLink, red, u"qv://book.x?tid=2"_s);
    edit.moveCursor(QTextCursor::End);
    edit.textCursor().insertText(u"Other"_s, redLink);
    QTextCursor in(edit.document());
    in.setPosition(edit.toPlainText().size() - 2);
    edit.setTextCursor(in);
    // Agreed change: a link of text alone may take new text, so the form is
    // asked with insert true (it was false for every existing link).
    bf->HyperlinkForm = [&](bool insert, QString& text, QString& target, TLinkLook& look) {
        EXPECT_TRUE(insert);
        EXPECT_EQ(text, u"Other"_s);
        EXPECT_EQ(target, u"qv://book.x?tid=2"_s);
        seen = look;
        return false;
    };
    bf->InsertHyperlink(&edit);
    EXPECT_EQ(seen, red);
    EXPECT_EQ(bf->LinkLook(), green);
}

// On a read-only reader (a reading plan, the welcome screen, a module whose
// file cannot be written) every formatting command of the toolbar is
// disabled and changes nothing when run all the same (a shortcut, a script);
// on an editable reader the same commands work.
TEST_F(BookFormatting, AReadOnlyReaderTakesNoFormatting)
{
    auto form = std::make_unique<TMainReaderForm>();
    TBookViewFormatting* bf = form->BookFormatting();
    ASSERT_TRUE(bf);
    TFmBookView* bv = form->actNewBookViewExecute();
    ASSERT_TRUE(bv);
    form->SetRestoringLayout(false);  // a window not started: no layout comes
    bf->UpdateBookViewActions(true);
    ASSERT_EQ(bf->Target(), bv->reader);
    const struct {
        const char* name;
        QAction* action;
    } commands[] = {
        {"bold", bf->rvActionFontBold2},         {"italic", bf->rvActionFontItalic2},
        {"underline", bf->rvActionFontUnderline2}, {"centre", bf->rvActionAlignCenter2},
        {"justify", bf->rvActionAlignJustify2},  {"highlight", bf->cmdBackColorAction},
        {"font colour", bf->cmdForeColorAction}, {"left", bf->rvActionAlignLeft2},
        {"undo", bf->rvActionUndo2},
    };
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        bv->reader->setReadOnly(false);
        bv->reader->setPlainText(u"Grace and peace"_s);
        bv->reader->selectAll();
        bv->reader->setReadOnly(readOnly);
        bf->UpdateBookViewActions(true);
        const QString before = bv->reader->document()->toHtml();
        for (const auto& c : commands) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.action->isEnabled(), !readOnly);
        }
        EXPECT_EQ(bf->cmdFmtBackColorBKV->isEnabled(), !readOnly);
        EXPECT_EQ(bf->cmbFonts->isEnabled(), !readOnly);
        EXPECT_TRUE(bf->rvActionCopy2->isEnabled());
        // Run all the same: the commands themselves refuse.
        for (const auto& c : commands)
            if (c.action != bf->rvActionUndo2)
                c.action->activate(QAction::Trigger);
        bf->ApplyColor(true, RGB(255, 255, 0));
        bf->SetFontSize(30);
        bf->cmbFontsFontChanged(u"Cardo"_s);
        EXPECT_EQ(bv->reader->document()->toHtml() == before, readOnly);
    }
}

// "recent.fonts" keeps the names as delimited text: names with blanks,
// commas or quotes are quoted (quotes doubled) and come back whole.
TEST(BookFormattingRules, RecentFontsTextKeepsEveryName)
{
    const struct {
        const char* name;
        QStringList fonts;
        QString text;
    } cases[] = {
        {"plain names", {u"Cardo"_s, u"Arial"_s}, u"Cardo,Arial"_s},
        {"a name with a blank", {u"DejaVu Sans"_s, u"Cardo"_s}, u"\"DejaVu Sans\",Cardo"_s},
        {"a comma and a quote", {u"A,B"_s, u"Say \"x\""_s}, u"\"A,B\",\"Say \"\"x\"\"\""_s},
        {"none", {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TBookViewFormatting::RecentFontsToText(c.fonts), c.text);
        EXPECT_EQ(TBookViewFormatting::RecentFontsFromText(c.text), c.fonts);
    }
    // Written by hand: blanks outside quotes separate as commas do.
    EXPECT_EQ(TBookViewFormatting::RecentFontsFromText(u" Cardo  Arial,,\"Noto Serif\" "_s),
              (QStringList{u"Cardo"_s, u"Arial"_s, u"Noto Serif"_s}));
}

// The font box keeps its recent fonts and the size the reader gave its
// drop-down from one run to the next (regression: both were lost).
TEST_F(BookFormatting, RecentFontsAndThePopupSizeComeBack)
{
    TMemIniFile* ini = iniFile.get();
    {
        // Nothing stored: the box's own size.
        auto form = std::make_unique<TMainReaderForm>();
        TSpTbxFontComboBoxEx* box = form->BookFormatting()->cmbFonts;
        EXPECT_TRUE(box->RecentFonts().isEmpty());
        EXPECT_EQ(box->PopupW, 300);
        EXPECT_EQ(box->PopupH, 450);
    }
    ini->WriteString(u"general"_s, u"recent.fonts"_s, u"\"DejaVu Sans\",Cardo"_s);
    ini->WriteInteger(u"general"_s, u"fonts.combo.popup.width"_s, 10);  // stays 10
    ini->WriteInteger(u"general"_s, u"fonts.combo.popup.height"_s, 600);
    {
        auto form = std::make_unique<TMainReaderForm>();
        TSpTbxFontComboBoxEx* box = form->BookFormatting()->cmbFonts;
        EXPECT_EQ(box->RecentFonts(), (QStringList{u"DejaVu Sans"_s, u"Cardo"_s}));
        ASSERT_GE(box->Items().size(), 2);
        EXPECT_EQ(box->Items().mid(0, 2), (QStringList{u"DejaVu Sans"_s, u"Cardo"_s}));
        EXPECT_TRUE(box->IsRecentEntry(1));
        EXPECT_EQ(box->PopupW, 10);
        EXPECT_EQ(box->PopupH, 600);
        box->UpdateRecentFonts(u"Noto Serif"_s);
        box->PopupW = 333;
        box->PopupH = 222;
        form->BookFormatting()->SaveSettings();
        EXPECT_EQ(TBookViewFormatting::RecentFontsFromText(ini->ReadString(u"general"_s, u"recent.fonts"_s, QString())),
                  (QStringList{u"Noto Serif"_s, u"DejaVu Sans"_s, u"Cardo"_s}));
        EXPECT_EQ(ini->ReadInteger(u"general"_s, u"fonts.combo.popup.width"_s, 0), 333);
        EXPECT_EQ(ini->ReadInteger(u"general"_s, u"fonts.combo.popup.height"_s, 0), 222);
    }
}

// The two formatting toolbars share one place: the book one takes the Bible
// one's place when a book view becomes active and gives it back to a Bible
// view, so nothing below the toolbars moves (regression: the book toolbar
// came as a row of its own and pushed the window's views down). With
// "Formatting" off neither appears.
TEST_F(BookFormatting, TheFormattingToolbarsSwapInOnePlace)
{
    auto form = std::make_unique<TMainReaderForm>();
    form->FirstRun = true;
    form->resize(1000, 700);
    form->show();
    form->IsActiveWindowOverride = [] { return true; };
    form->DockToPopupAnswer = [&form](TSpTbxDockablePanelEx* dp, bool&, bool&) {
        form->Docks()->DockPanel(dp, form->Docks()->MultiDock(TDockArea::Bottom), 0, -1);
        return true;
    };
    QCoreApplication::processEvents();
    TBookViewFormatting* bf = form->BookFormatting();
    QToolBar* book = bf->tlbxFormat;
    QToolBar* bible = form->Formatting()->tlbxFmt;
    ASSERT_FALSE(form->BibleViews().isEmpty());
    TSpTbxDockablePanelEx* biblePanel = TMainReaderForm::PanelOf(form->BibleViews().first());
    TFmBookView* bv = form->actNewBookViewExecute();
    ASSERT_TRUE(bv);
    TSpTbxDockablePanelEx* bookPanel = TMainReaderForm::PanelOf(bv);
    biblePanel->SetActive(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bible->isVisibleTo(form.get()));
    ASSERT_FALSE(book->isVisibleTo(form.get()));
    const auto placeOf = [&](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
    const QRect bibleBar = placeOf(bible);
    const QRect panelBefore = placeOf(biblePanel);

    const struct {
        const char* name;
        TSpTbxDockablePanelEx* activate;
        QToolBar* shown;
        QToolBar* hidden;
    } steps[] = {{"a book view", bookPanel, book, bible},
                 {"the Bible view", biblePanel, bible, book},
                 {"the book view again", bookPanel, book, bible}};
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        st.activate->SetActive(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(st.shown->isVisibleTo(form.get()));
        EXPECT_FALSE(st.hidden->isVisibleTo(form.get()));
        EXPECT_EQ(form->toolBarArea(st.shown), Qt::TopToolBarArea);
        EXPECT_EQ(placeOf(st.shown).top(), bibleBar.top());
        EXPECT_EQ(placeOf(biblePanel), panelBefore) << "the views moved";
    }
    EXPECT_TRUE(form->cmdViewTlbBFmt->isChecked());

    // "Formatting" off: activating either kind shows neither toolbar.
    form->cmdViewTlbBFmtClick(false);
    for (TSpTbxDockablePanelEx* dp : {biblePanel, bookPanel, biblePanel}) {
        dp->SetActive(true);
        QCoreApplication::processEvents();
        EXPECT_FALSE(book->isVisibleTo(form.get()));
        EXPECT_FALSE(bible->isVisibleTo(form.get()));
    }
}

// A floating book view takes the shown book toolbar into its own toolbar
// area, where it cannot be dragged out; activating a docked view puts it
// back in its place on the main window.
TEST_F(BookFormatting, AFloatingBookViewHoldsTheToolbarWhileActive)
{
    auto form = std::make_unique<TMainReaderForm>();
    form->FirstRun = true;
    form->resize(1000, 700);
    form->show();
    form->IsActiveWindowOverride = [] { return true; };
    form->DockToPopupAnswer = [&form](TSpTbxDockablePanelEx* dp, bool&, bool&) {
        form->Docks()->DockPanel(dp, form->Docks()->MultiDock(TDockArea::Bottom), 0, -1);
        return true;
    };
    QCoreApplication::processEvents();
    QToolBar* book = form->BookFormatting()->tlbxFormat;
    TFmBookView* docked = form->actNewBookViewExecute();
    TFmBookView* floating = form->actNewBookViewExecute();
    ASSERT_TRUE(docked && floating);
    TSpTbxDockablePanelEx* floatPanel = TMainReaderForm::PanelOf(floating);
    form->FloatDPWithDefaultSettings(floatPanel);
    ASSERT_TRUE(floatPanel->Floating());
    TMainReaderForm::PanelOf(docked)->SetActive(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(book->parentWidget(), form.get());

    floatPanel->SetActive(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(book->parentWidget(), floating->FToolHost);
    EXPECT_TRUE(book->isVisibleTo(floating->FToolHost));
    EXPECT_FALSE(book->isMovable());
    EXPECT_FALSE(book->isFloatable());

    TMainReaderForm::PanelOf(docked)->SetActive(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(book->parentWidget(), form.get());
    EXPECT_TRUE(book->isVisibleTo(form.get()));
    EXPECT_TRUE(book->isMovable());
    EXPECT_EQ(form->toolBarArea(book), Qt::TopToolBarArea);

    // Closing the floating view that holds it leaves the toolbar alive on
    // the main window.
    floatPanel->SetActive(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(book->parentWidget(), floating->FToolHost);
    form->ViewPanelClose(TViewKind::Book, floatPanel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(book->parentWidget(), form.get());
    EXPECT_TRUE(book->isVisibleTo(form.get()));
}

// The main window's format painter paints in the active book view's reader
// until another book view becomes active; the Bible text formatting
// toolbar holds a hidden twin that does nothing.
TEST_F(BookFormatting, ThePainterStopsWhenAnotherBookViewBecomesActive)
{
    auto form = std::make_unique<TMainReaderForm>();
    TBookViewFormatting* bf = form->BookFormatting();
    ASSERT_TRUE(bf);
    TFmBookView* first = form->actNewBookViewExecute();
    ASSERT_TRUE(first);
    form->SetRestoringLayout(false);  // a window not started: no layout comes
    first->reader->setReadOnly(false);
    first->reader->setPlainText(u"Grace and peace"_s);
    bf->UpdateBookViewActions(true);
    ASSERT_EQ(bf->Target(), first->reader);
    TRvActionFormatPainter* painter = bf->rvActionFormatPainter;
    EXPECT_EQ(painter->text(), u"&Format Painter"_s);
    EXPECT_EQ(painter->shortcut(), QKeySequence(u"Ctrl+Alt+F"_s));

    painter->trigger();
    EXPECT_TRUE(painter->isChecked());
    EXPECT_EQ(painter->Editor(), first->reader);
    bf->UpdateBookViewActions(true);  // the same view again: it goes on
    EXPECT_TRUE(painter->isChecked());

    TRvActionFormatPainter_BibleView* twin = bf->actFmtFormatPainter;
    EXPECT_TRUE(form->Formatting()->tlbxFmt->actions().contains(twin));
    EXPECT_FALSE(twin->isVisible());
    twin->trigger();
    EXPECT_FALSE(twin->Painting());

    TFmBookView* second = form->actNewBookViewExecute();
    ASSERT_TRUE(second);
    bf->UpdateBookViewActions(true);
    ASSERT_EQ(bf->Target(), second->reader);
    EXPECT_FALSE(painter->isChecked());
    EXPECT_EQ(painter->Editor(), nullptr);
}

// Regression: Ctrl+K in the reader deleted the rest of the line, because the
// editor claimed the key before the link command could see it.
TEST_F(BookFormatting, CtrlKInTheReaderOpensTheLinkFormInsteadOfDeleting)
{
    auto form = std::make_unique<TMainReaderForm>();
    TBookViewFormatting* bf = form->BookFormatting();
    ASSERT_TRUE(bf);
    TFmBookView* view = form->actNewBookViewExecute();
    ASSERT_TRUE(view);
    form->SetRestoringLayout(false);
    view->reader->setReadOnly(false);
    bf->UpdateBookViewActions(true);
    ASSERT_EQ(bf->Target(), view->reader);
    EXPECT_TRUE(view->reader->actions().contains(bf->rvActionInsertHyperlink));

    // The editor's claim on the key is refused (whether the editor claims it
    // at all depends on the platform's key bindings; the end-to-end link
    // scenario presses the key under X11). Where the command may not run (a
    // module not the reader's own) the key itself is swallowed too.
    for (const bool linkEnabled : {true, false}) {
        SCOPED_TRACE(linkEnabled);
        bf->rvActionInsertHyperlink->setVisible(linkEnabled);
        bf->rvActionInsertHyperlink->setEnabled(linkEnabled);
        QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier);
        over.setAccepted(true);  // as the editor leaves it when it wants the key
        EXPECT_TRUE(static_cast<QObject*>(bf)->eventFilter(view->reader, &over));
        EXPECT_FALSE(over.isAccepted());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        EXPECT_TRUE(static_cast<QObject*>(bf)->eventFilter(view->reader, &press));
    }
}
