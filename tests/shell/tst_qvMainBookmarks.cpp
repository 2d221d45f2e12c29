// The main window's ten bookmarks and its window keys.
#include "qvMainReaderForm.h"

#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvDockManager.h"
#include "qvExceptions.h"
#include "qvFontCombos.h"
#include "qvGlobals.h"
#include "qvMainBookFormatting.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvRichViewEditEx.h"
#include "qVIniFiles.h"
#include "qvMainFormTest.h"
#include "qvScratchProgramTest.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvVerseSelectEdit.h"
#include "qvVersification.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int Vx(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class Bookmarks : public qvtest::MainFormTest<Bookmarks> {
protected:
    // A shown window whose current verse is vindex.
    TMainReaderForm& Open(int vindex = Vx(43, 3, 16))
    {
        // The configuration file outlives a test: the window saves it.
        iniFile->EraseSection(u"bookmarks"_s);
        form = std::make_unique<TMainReaderForm>();
        form->resize(1000, 700);
        form->show();
        GoTo(vindex);
        return *form;
    }
    void GoTo(int vindex)
    {
        TfmBibleView* a = form->BibleViews().first();
        TVolume* vol = g_volMgr->volumes().at(0);
        a->DisplayBibleVerse(vindex, vol);
        form->BV_OnViewChanged(a, a->VsRef().first(), vol, vtSingle);
        ASSERT_EQ(form->GetCurrentVerse().vindex, vindex);
    }
    // Slots stored directly in the configuration, then read by the window.
    void Store(const std::map<int, int>& slots)
    {
        for (auto [slot, v] : slots)
            iniFile->WriteInteger(u"bookmarks"_s, u"Bookmark"_s + QString::number(slot), v);
        form->ResetBookmarks();
    }
    std::map<int, int> Slots() const
    {
        std::map<int, int> m;
        for (int i = 0; i < 10; ++i)
            if (form->BookmarkVerse(i) > 0)
                m[i] = form->BookmarkVerse(i);
        return m;
    }
    static QStringList Captions(QMenu* menu)
    {
        QStringList c;
        if (menu)
            for (QAction* a : menu->actions())
                c << a->text();
        return c;
    }

};

// Every box shown meanwhile is recorded and answered with answer.
struct TBoxes {
    explicit TBoxes(int answer = IDYES) :
        hook([this](const QString& text, const QString&, unsigned type) {
            texts << text;
            types << type;
            return this->answer;
        }),
        answer(answer)
    {
    }
    TScopedMessageBoxHook hook;
    int answer;
    QStringList texts;
    QList<unsigned> types;
};

const int kOther = Vx(1, 1, 1);

}  // namespace

// "Add bookmark" takes the first empty slot of 1..9, then 0; with all ten
// in use it says so and changes nothing.
TEST_F(Bookmarks, AddTakesTheFirstEmptySlotInKeyboardOrder)
{
    struct Case {
        const char* name;
        std::map<int, int> before;
        int expectedSlot;  // -1: full
    };
    const Case cases[] = {
        {"none", {}, 1},
        {"1 to 3", {{1, kOther}, {2, kOther + 1}, {3, kOther + 2}}, 4},
        {"a gap", {{1, kOther}, {3, kOther + 2}}, 2},
        {"0 only", {{0, kOther}}, 1},
        {"1 to 9", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}, 0},
        {"all ten", {{0, 10}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}, -1},
    };
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->EraseSection(u"bookmarks"_s);
        Store(c.before);
        TBoxes boxes;
        f.actAddBkm->trigger();
        std::map<int, int> expected = c.before;
        if (c.expectedSlot >= 0) {
            expected[c.expectedSlot] = v;
            EXPECT_TRUE(boxes.texts.isEmpty());
        } else {
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_EQ(boxes.texts[0], _rcw(u"rc_msg_bm_no_more_vacancies"_s));
        }
        EXPECT_EQ(Slots(), expected);
    }
}

// The two questions: a second bookmark on a verse, overwriting a slot (Yes/
// No, No the default). No leaves everything as it was.
TEST_F(Bookmarks, QuestionsBeforeASecondBookmarkOrAnOverwriteAndNoCancels)
{
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    const QString exists = _rcw(u"rc_msg_bm_exists"_s).replace(u"%s"_s, u"John 3:16"_s);
    const QString overwrite = _rcw(u"rc_msg_bm_confirm_overwrite"_s);
    struct Case {
        const char* name;
        std::map<int, int> before;
        int slot;  // -1: the command, else Ctrl+Shift+digit
        int answer;
        QStringList asked;
        std::map<int, int> after;
    };
    const Case cases[] = {
        {"same verse, No", {{1, v}}, -1, IDNO, {exists}, {{1, v}}},
        {"same verse, Yes", {{1, v}}, -1, IDYES, {exists}, {{1, v}, {2, v}}},
        {"slot in use, No", {{5, kOther}}, 5, IDNO, {overwrite}, {{5, kOther}}},
        {"slot in use, Yes", {{5, kOther}}, 5, IDYES, {overwrite}, {{5, v}}},
        {"empty slot", {{1, kOther}}, 7, IDNO, {}, {{1, kOther}, {7, v}}},
        {"same verse in that slot, Yes, Yes", {{3, v}}, 3, IDYES, {exists, overwrite}, {{3, v}}},
        {"same verse elsewhere, No", {{3, v}}, 6, IDNO, {exists}, {{3, v}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->EraseSection(u"bookmarks"_s);
        Store(c.before);
        TBoxes boxes(c.answer);
        if (c.slot < 0)
            f.actAddBkm->trigger();
        else
            EXPECT_TRUE(f.FormKeyDown(Qt::Key_0 + c.slot, Qt::ControlModifier | Qt::ShiftModifier));
        EXPECT_EQ(boxes.texts, c.asked);
        for (unsigned t : boxes.types)
            EXPECT_EQ(t, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(Slots(), c.after);
    }
}

// Ctrl+Shift+digit names the slot also when Shift made the key another
// symbol: by the X key code of the digit row, else by the symbol.
TEST_F(Bookmarks, CtrlShiftDigitSetsThatSlotWhateverSymbolShiftGives)
{
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    struct Case {
        int key;
        quint32 scanCode;
        int slot;
    };
    const Case cases[] = {{Qt::Key_Exclam, 0, 1}, {Qt::Key_ParenRight, 0, 0}, {Qt::Key_Percent, 0, 5},
                          {Qt::Key_section, 12, 3}, {Qt::Key_9, 0, 9}, {Qt::Key_Eacute, 19, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        iniFile->EraseSection(u"bookmarks"_s);
        f.ResetBookmarks();
        TBoxes boxes;
        EXPECT_TRUE(f.FormKeyDown(c.key, Qt::ControlModifier | Qt::ShiftModifier, c.scanCode));
        EXPECT_EQ(Slots(), (std::map<int, int>{{c.slot, v}}));
    }
    // Ctrl+Shift+B is the command's shortcut and the window holds it.
    EXPECT_EQ(f.actAddBkm->shortcut(), QKeySequence(u"Ctrl+Shift+B"_s));
    EXPECT_TRUE(f.actions().contains(f.actAddBkm));
}

// A stored value that is no verse index is an empty slot: not enabled, the
// empty hint, and a new bookmark may take it.
TEST_F(Bookmarks, StoredValuesOutsideTheVerseRangeAreEmptySlots)
{
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    Store({{1, -5}, {2, 31103}, {3, 99999}, {4, 31102}, {5, 1}});
    for (int slot : {1, 2, 3}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(f.BookmarkVerse(slot), 0);
        EXPECT_FALSE(f.GetBkmAct(slot)->isEnabled());
        EXPECT_EQ(f.GetBkmAct(slot)->toolTip(), _rcw(u"rc_bm_none_hint"_s).replace(u"%s"_s, QString::number(slot)));
    }
    EXPECT_EQ(f.BookmarkVerse(4), 31102);
    EXPECT_EQ(f.BookmarkVerse(5), 1);
    TBoxes boxes;
    f.actAddBkm->trigger();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(f.BookmarkVerse(1), v);
}

// Hints: the verse with its key, or how to set the slot.
TEST_F(Bookmarks, HintsNameTheVerseAndKeyOrHowToSetTheSlot)
{
    TMainReaderForm& f = Open();
    Store({{3, Vx(43, 3, 16)}, {0, Vx(1, 1, 1)}});
    EXPECT_EQ(f.GetBkmAct(3)->toolTip(), u"John 3:16 (Ctrl+3)"_s);
    EXPECT_EQ(f.GetBkmAct(0)->toolTip(), u"Genesis 1:1 (Ctrl+0)"_s);
    EXPECT_EQ(f.GetBkmAct(7)->toolTip(), u"[no bookmark defined - press Ctrl+Shift+7 to set this bookmark]"_s);
    EXPECT_TRUE(f.GetBkmAct(3)->isEnabled());
    EXPECT_FALSE(f.GetBkmAct(7)->isEnabled());
    EXPECT_THROW(f.GetBkmAct(10), std::exception);
    EXPECT_THROW(f.GetBkmAct(-1), std::exception);
    // The toolbar: the four commands, then the slots 1..9, 0.
    QStringList names;
    for (QAction* a : f.tlbxBkm->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, (QStringList{u"actAddBkm"_s, u"actAddBkmTo"_s, u"actDelAllBkm"_s, u"actGotoBkm"_s, u"actBkm1"_s,
                                  u"actBkm2"_s, u"actBkm3"_s, u"actBkm4"_s, u"actBkm5"_s, u"actBkm6"_s, u"actBkm7"_s,
                                  u"actBkm8"_s, u"actBkm9"_s, u"actBkm0"_s}));
    EXPECT_FALSE(f.actAddBkm->toolTip().isEmpty());
}

// "View bookmark" lists the slots in use 0..9; "Add bookmark to index" all
// slots 1..9, 0, and its item sets that slot.
TEST_F(Bookmarks, PopupsListTheirSlotsInTheirOrders)
{
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    f.actGotoBkm->trigger();
    EXPECT_TRUE(Captions(f.TransientPopup()).isEmpty());
    EXPECT_FALSE(f.TransientPopup() && f.TransientPopup()->isVisible());

    Store({{9, Vx(1, 1, 1)}, {0, Vx(43, 3, 16)}, {2, Vx(19, 23, 1)}});
    f.actGotoBkm->trigger();
    EXPECT_EQ(Captions(f.TransientPopup()),
              (QStringList{u"[0]: John 3:16"_s, u"[2]: Psalms 23:1"_s, u"[9]: Genesis 1:1"_s}));
    // An item shows its verse.
    f.TransientPopup()->actions().at(2)->trigger();
    EXPECT_EQ(f.GetActiveBibleViewNoCreate()->GetVerseAbsolute(), Vx(1, 1, 1));
    GoTo(v);

    f.actAddBkmTo->trigger();
    EXPECT_EQ(Captions(f.TransientPopup()), (QStringList{u" [1] "_s, u" [2] "_s, u" [3] "_s, u" [4] "_s, u" [5] "_s,
                                                          u" [6] "_s, u" [7] "_s, u" [8] "_s, u" [9] "_s, u" [0] "_s}));
    TBoxes boxes;
    f.TransientPopup()->actions().at(6)->trigger();  // [7]; slot 0 holds the verse already
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(f.BookmarkVerse(7), v);
}

// Ctrl+digit shows a slot's verse; an empty slot does nothing, but the key
// is taken.
TEST_F(Bookmarks, CtrlDigitGoesToTheSlotsVerse)
{
    TMainReaderForm& f = Open();
    Store({{4, Vx(19, 23, 1)}});
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_4, Qt::ControlModifier));
    EXPECT_EQ(f.GetActiveBibleViewNoCreate()->GetVerseAbsolute(), Vx(19, 23, 1));
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_6, Qt::ControlModifier));
    EXPECT_EQ(f.GetActiveBibleViewNoCreate()->GetVerseAbsolute(), Vx(19, 23, 1));
    // The slot's button does the same.
    GoTo(Vx(1, 1, 1));
    f.GetBkmAct(4)->trigger();
    EXPECT_EQ(f.GetActiveBibleViewNoCreate()->GetVerseAbsolute(), Vx(19, 23, 1));
}

// Delete all asks first (a warning, No the default) and only with a
// bookmark; a right click on a button in use offers to delete that one.
TEST_F(Bookmarks, DeleteAllAsksAndARightClickDeletesOne)
{
    TMainReaderForm& f = Open();
    {
        TBoxes boxes;
        f.actDelAllBkm->trigger();
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    Store({{1, Vx(1, 1, 1)}, {2, Vx(43, 3, 16)}});
    {
        TBoxes boxes(IDNO);
        f.actDelAllBkm->trigger();
        EXPECT_EQ(boxes.texts, QStringList{_rcw(u"rc_msg_bm_confirm_deleteall"_s)});
        EXPECT_EQ(boxes.types, QList<unsigned>{unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)});
        EXPECT_EQ(Slots().size(), 2u);
    }
    auto* button = qobject_cast<QToolButton*>(f.tlbxBkm->widgetForAction(f.GetBkmAct(2)));
    ASSERT_TRUE(button);
    EXPECT_FALSE(f.tlbxBkmMouseUp(f.tlbxBkm->widgetForAction(f.GetBkmAct(5)), QPoint(10, 10)));  // empty
    ASSERT_TRUE(f.tlbxBkmMouseUp(button, QPoint(10, 10)));
    EXPECT_EQ(Captions(f.TransientPopup()), QStringList{u"Delete bookmark \"John 3:16\""_s});
    f.TransientPopup()->actions().at(0)->trigger();
    EXPECT_EQ(Slots(), (std::map<int, int>{{1, Vx(1, 1, 1)}}));
    {
        TBoxes boxes(IDYES);
        f.actDelAllBkm->trigger();
        EXPECT_TRUE(Slots().empty());
        EXPECT_TRUE(iniFile->ReadSection(u"bookmarks"_s).isEmpty());
    }
}

// Each change is saved at once: the configuration on disk holds it, and the
// next window starts with it.
TEST_F(Bookmarks, ARestartKeepsTheBookmarks)
{
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    f.actAddBkm->trigger();
    ASSERT_EQ(f.BookmarkVerse(1), v);
    TMemIniFile onDisk(iniFile->FileName());
    EXPECT_EQ(onDisk.ReadInteger(u"bookmarks"_s, u"Bookmark1"_s, 0), v);

    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    iniFile = std::make_unique<TqVMemIniFileEx>(onDisk.FileName());
    form = std::make_unique<TMainReaderForm>();
    EXPECT_EQ(form->BookmarkVerse(1), v);
    EXPECT_TRUE(form->GetBkmAct(1)->isEnabled());
}

namespace {
// A configuration store on a disk that is full.
class TFullDiskIni : public TqVMemIniFileEx {
public:
    using TqVMemIniFileEx::TqVMemIniFileEx;

protected:
    void WriteFileBytes(const QString&, const QByteArray&) override
    {
        throw EFCreateError(u"No space left on device"_s);
    }
};
}  // namespace

// Regression: a bookmark that could not be written (a full disk) was kept in
// memory without a word. The reader is told which bookmark, where and why;
// the bookmark stays for the next save.
TEST_F(Bookmarks, ABookmarkThatCannotBeWrittenIsToldWithTheFileAndWhy)
{
    const QString path = iniFile->FileName();
    iniFile = std::make_unique<TFullDiskIni>(path);
    TMainReaderForm& f = Open();
    const int v = f.GetCurrentVerse().vindex;
    TBoxes boxes;
    f.actAddBkm->trigger();
    EXPECT_EQ(f.BookmarkVerse(1), v);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith(u"The bookmark "_s)) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(u"could not be saved in \""_s + path + u"\":\nthe disk is full"_s))
        << boxes.texts[0].toStdString();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    iniFile = std::make_unique<TqVMemIniFileEx>(path);
}

// Ctrl+F9 .. Ctrl+F12 activate the next view of their kind, wrapping; the
// key is left to others when no view of the kind is open.
TEST_F(Bookmarks, CtrlFunctionKeysCycleTheViewsOfAKindAndWrap)
{
    TMainReaderForm& f = Open();
    f.IsActiveWindowOverride = [] { return true; };
    f.DockToPopupAnswer = [&f](TSpTbxDockablePanelEx* dp, bool&, bool&) {
        f.Docks()->DockPanel(dp, f.Docks()->MultiDock(TDockArea::Bottom), 0, -1);
        return true;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.actNewBookViewExecute());
    const QList<QWidget*> books = f.Views(TViewKind::Book);
    ASSERT_EQ(books.size(), 3);
    ASSERT_EQ(f.ActiveView(TViewKind::Book), books[2]);
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_F12, Qt::ControlModifier));
    EXPECT_EQ(f.ActiveView(TViewKind::Book), books[0]);
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_F12, Qt::ControlModifier));
    EXPECT_EQ(f.ActiveView(TViewKind::Book), books[1]);

    // One Bible view stays the active one.
    TfmBibleView* bv = f.BibleViews().first();
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_F11, Qt::ControlModifier));
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), bv);

    // No Bible search view: neither cycling nor closing takes the key.
    ASSERT_TRUE(f.Views(TViewKind::Search).isEmpty());
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_F10, Qt::ControlModifier));
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier));

    // Ctrl+Shift+F12 closes the active book view after the key press.
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(f.Views(TViewKind::Book).size(), 3);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.Views(TViewKind::Book).size(), 2);
    EXPECT_FALSE(f.Views(TViewKind::Book).contains(books[1]));
}

// Ctrl+Alt+Insert over a text opens the verse-index tool once the key press
// is over (the key itself goes on to the text): it shows the current verse
// index and the focused control, proposes the verse's line in the Bible's
// file and moves the active Bible view to the line typed. Away from a text
// it does nothing.
TEST_F(Bookmarks, VerseIndexToolShowsTheIndexAndGoesToTheLineTyped)
{
    const int v = Vx(43, 3, 16);
    TMainReaderForm& f = Open(v);
    TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
    ASSERT_TRUE(bv);
    QStringList asked;
    QString answer;
    f.VerseIndexAnswer = [&](const QString& caption, const QString& prompt, QString& value) {
        asked << caption << prompt << value;
        value = answer;
        return !answer.isEmpty();
    };
    f.activateWindow();
    QApplication::setActiveWindow(&f);
    f.txtVRef->setFocus();
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_Insert, Qt::ControlModifier | Qt::AltModifier));
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());

    bv->Reader()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), bv->Reader());
    const struct {
        const char* name;
        Qt::KeyboardModifiers mods;
        QString typed;
        int expected;
    } cases[] = {
        {"a line number", Qt::ControlModifier | Qt::AltModifier, u" 23146 "_s, Vx(40, 1, 1)},
        {"with Shift too", Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QString::number(Vx(19, 23, 1)),
         Vx(19, 23, 1)},
        {"no number: stays", Qt::ControlModifier | Qt::AltModifier, u"Psalm"_s, Vx(19, 23, 1)},
        {"cancelled: stays", Qt::ControlModifier | Qt::AltModifier, QString(), Vx(19, 23, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answer = c.typed;
        const int now = f.GetCurrentVerse().vindex;
        EXPECT_FALSE(f.FormKeyDown(Qt::Key_Insert, c.mods));
        EXPECT_TRUE(asked.isEmpty());
        QCoreApplication::processEvents();
        ASSERT_EQ(asked.size(), 3);
        EXPECT_EQ(asked[0], u"View/Set current verse index"_s);
        EXPECT_EQ(asked[1], u"Current verse index: %1, NT: %2\nActive control: %3\n\nInsert verse number (file line number):"_s
                                .arg(now)
                                .arg(now - 23145)
                                .arg(TMainReaderForm::ControlName(bv->Reader())));
        // A whole Bible: its file's first line is Genesis 1:1.
        EXPECT_EQ(asked[2], QString::number(now));
        EXPECT_EQ(bv->GetVerseAbsolute(), c.expected);
    }
}

// Ctrl+Alt+Numpad 8 names the focused control in a box; the 8 of the digit
// row with Ctrl+Alt is no window key.
TEST_F(Bookmarks, CtrlAltNumpadEightNamesTheFocusedControl)
{
    TMainReaderForm& f = Open();
    f.activateWindow();
    QApplication::setActiveWindow(&f);
    f.txtVRef->setFocus();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    TBoxes boxes;
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_8, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(f.FormKeyDown(Qt::Key_8, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier));
    EXPECT_EQ(boxes.texts, QStringList{TMainReaderForm::ControlName(focus)});
    EXPECT_FALSE(TMainReaderForm::ControlName(focus).isEmpty());
}

// Ctrl+Shift+F and Ctrl+Shift+P focus the font and size boxes of the book
// formatting toolbar while it shows, ahead of a command with the same keys
// (the book view's "Right To Left" is Ctrl+Shift+P); hidden, the keys are
// not the window's.
TEST_F(Bookmarks, CtrlShiftFAndPFocusTheFormattingBoxesWhileTheyShow)
{
    TMainReaderForm& f = Open();
    f.IsActiveWindowOverride = [] { return true; };
    f.DockToPopupAnswer = [&f](TSpTbxDockablePanelEx* dp, bool&, bool&) {
        f.Docks()->DockPanel(dp, f.Docks()->MultiDock(TDockArea::Bottom), 0, -1);
        return true;
    };
    f.activateWindow();
    QApplication::setActiveWindow(&f);
    TBookViewFormatting* bf = f.BookFormatting();
    ASSERT_TRUE(bf);
    TMainReaderForm::PanelOf(f.BibleViews().first())->SetActive(true);
    QCoreApplication::processEvents();
    ASSERT_FALSE(bf->tlbxFormat->isVisible());
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier));

    TFmBookView* book = f.actNewBookViewExecute();
    ASSERT_TRUE(book);
    TMainReaderForm::PanelOf(book)->SetActive(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bf->tlbxFormat->isVisible());
    // The boxes (and "Right To Left", Ctrl+Shift+P for the toolbar's
    // controls) show over a module of the reader's own; shown here by hand
    // once the reader has the keyboard.
    book->reader->setFocus();
    QCoreApplication::processEvents();
    for (QAction* a : bf->tlbxFormat->actions())
        if (bf->tlbxFormat->widgetForAction(a) == bf->cmbFonts || bf->tlbxFormat->widgetForAction(a) == bf->cmbFontsSize)
            a->setVisible(true);
    bf->rvActionParaRTL1->setVisible(true);
    bf->rvActionParaRTL1->setEnabled(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_TRUE(bf->cmbFonts->isVisible() && bf->cmbFontsSize->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), book->reader);
    int rightToLeft = 0;
    QObject::connect(bf->rvActionParaRTL1, &QAction::triggered, [&] { ++rightToLeft; });
    // From the text to the font box, then from there (inside the toolbar)
    // to the size box.
    const struct {
        int key;
        QWidget* box;
    } cases[] = {{Qt::Key_F, bf->cmbFonts}, {Qt::Key_P, bf->cmbFontsSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QWidget* from = QApplication::focusWidget();
        ASSERT_TRUE(from);
        QTest::keyClick(from, Qt::Key(c.key), Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(c.box->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == c.box);
    }
    EXPECT_EQ(rightToLeft, 0);
}

// Ctrl+Alt+Home twice at once raises the fault of "Crash Quorvel on
// Purpose" in a debug build only; a release build has no such key.
TEST_F(Bookmarks, CtrlAltHomeTwiceCrashesOnPurposeInDebugBuildsOnly)
{
    TMainReaderForm& f = Open();
    const auto press = [&f] { return f.FormKeyDown(Qt::Key_Home, Qt::ControlModifier | Qt::AltModifier); };
    EXPECT_FALSE(press());
#ifdef NDEBUG
    EXPECT_NO_THROW(EXPECT_FALSE(press()));
#else
    EXPECT_THROW(press(), EQvException);
    // Counted anew after the fault.
    EXPECT_FALSE(press());
#endif
}

// The book view's topic keys are the window's also with no book view open
// (taken, nothing done); Ctrl+Alt+Shift+D is Ctrl+Shift+D.
TEST_F(Bookmarks, TopicKeysAreTakenWithoutABookView)
{
    TMainReaderForm& f = Open();
    ASSERT_EQ(f.GetActiveBookViewNoCreate(), nullptr);
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {Qt::Key_N, Qt::ControlModifier},
        {Qt::Key_G, Qt::ControlModifier},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_D, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier},
    };
    TBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        EXPECT_TRUE(f.FormKeyDown(c.key, c.mods));
    }
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(f.FormKeyDown(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier));
}
