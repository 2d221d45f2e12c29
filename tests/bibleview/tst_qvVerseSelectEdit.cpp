/*
 * Drives a verse reference box, its candidate list and the popup form beneath it with hand-made Qt
 * events, and checks what the user and the owning window would see. The fixture supplies
 * candidates through OnPopulate and records the commits that come back through OnSelectedItem.
 * Commits and closings happen after the current event, so a test sends its input, calls Settle()
 * and then looks at the popup or the recorded picks. The last tests use the popup form without the
 * box, for its placement on a monitor and its deferred closing.
 */
#include "qvBibleMenu.h"
#include "qvPopupForm.h"
#include "qvVerseSelectEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Input as the window system delivers it to the focused box: a press, then
// a release; a key the box leaves alone travels on to its parents.
void KeyClick(QWidget* w, int key, const QString& text = {})
{
    // sendEvent runs the handlers before it returns and does not take ownership, so an event on
    // the stack will do. Whatever a handler queues is still pending afterwards and needs Settle().
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void KeyClicks(QWidget* w, const QString& text)
{
    // Qt's key codes for Latin letters equal the upper-case characters: 'j' goes out as key 0x4A
    // (Qt::Key_J) with the text "j". Digits, the blank and the colon are left alone by toUpper and
    // match their key codes as they are.
    for (QChar ch : text)
        KeyClick(w, ch.toUpper().unicode(), QString(ch));
}

void Mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt keeps the button that caused an event apart from the buttons held after it. A release
    // names its button but holds none; a move has neither, which makes it a hover and not a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Settle()
{
    // Two passes, so that work queued while the first one ran gets its turn too. Neither pass
    // waits for a timer that is not yet due.
    QApplication::processEvents();
    QApplication::processEvents();
}

// The window that holds the box: it counts the keys that reach it.
class Owner : public QWidget {
public:
    QList<int> pressed;

protected:
    // The base handler is not called. The event arrives accepted, so it stops at this window after
    // being noted.
    void keyPressEvent(QKeyEvent* e) override { pressed.append(e->key()); }
};

// A window with the box above a plain line edit, which gives the focus another place to go. Both
// are children of owner and are deleted with it.
class VerseSelectEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.setGeometry(100, 100, 400, 200);
        auto* layout = new QVBoxLayout(&owner);
        box = new TVerseSelectEdit(&owner);
        other = new QLineEdit(&owner);
        layout->addWidget(box);
        layout->addWidget(other);
        layout->addStretch();
        // Matches by prefix, ignoring case. The object number comes from the place in candidates
        // and not from the row in the list: with "Jona" typed, row 0 would carry 1002. That lets a
        // test tell a candidate from its row.
        box->OnPopulate = [this](TVerseSelectEdit* sender, const QString& text, TRefPickLines& items) {
            EXPECT_EQ(sender, box);
            items.clear();
            for (int i = 0; i < candidates.size(); ++i)
                if (candidates[i].startsWith(text, Qt::CaseInsensitive))
                    items.append({candidates[i], 1000 + i});
        };
        // The lines are copied, so a pick can still be examined after the box has refilled or
        // dropped its candidates.
        box->OnSelectedItem = [this](TVerseSelectEdit* sender, const TRefPickLines& items, int index) {
            EXPECT_EQ(sender, box);
            picks.append({items, index});
        };
        // hasFocus() is true only inside the active window, so the window is shown and activated
        // before the box takes the focus, and the events are processed before a test begins.
        owner.show();
        owner.activateWindow();
        box->setFocus();
        Settle();
    }

    struct Pick {
        TRefPickLines items;
        int index;
    };

    // "Jo" matches all three and "John" the first two; the row counts in the tests rest on this.
    QStringList candidates{QStringLiteral("John 3:16"), QStringLiteral("John 3:17"), QStringLiteral("Jonah 3:1")};
    Owner owner;
    TVerseSelectEdit* box = nullptr;
    QLineEdit* other = nullptr;
    QList<Pick> picks;
};

TEST_F(VerseSelectEdit, TypingDropsTheCandidatesBelowTheBoxAndKeepsTheCaretInIt)
{
    KeyClicks(box, QStringLiteral("Jo"));
    Settle();
    ASSERT_TRUE(box->GetPopupVisible());
    EXPECT_EQ(box->text(), QStringLiteral("Jo"));
    EXPECT_EQ(box->List()->count(), 3);
    EXPECT_EQ(box->Items().size(), 3);
    EXPECT_EQ(box->Items()[2].object, 1002);

    const QRect popup = box->PopupForm()->geometry();
    const QPoint boxTopLeft = box->mapToGlobal(QPoint(0, 0));
    // Both sides are in screen coordinates. A box at y 100 with height 20 covers 100 to 119, so
    // the popup starts at 120, touching it without overlap.
    EXPECT_EQ(popup.top(), boxTopLeft.y() + box->height());
    EXPECT_EQ(popup.left(), boxTopLeft.x());
    EXPECT_GE(popup.width(), box->width());
    EXPECT_EQ(popup.height(), 3 * box->DefaultItemHeight() + 2);

    // The list must open without taking the focus or becoming the active window; otherwise the
    // letters typed next would not reach the box.
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_NE(QApplication::activeWindow(), box->PopupForm());

    // Narrowing the text shrinks the list.
    KeyClicks(box, QStringLiteral("hn"));
    Settle();
    EXPECT_EQ(box->List()->count(), 2);
    // The popup's height follows the row count: two rows now instead of three, plus the same 2
    // extra pixels.
    EXPECT_EQ(box->PopupForm()->height(), 2 * box->DefaultItemHeight() + 2);

    // Emptying the box closes it.
    box->clear();
    KeyClick(box, Qt::Key_Backspace);
    Settle();
    EXPECT_FALSE(box->GetPopupVisible());
    EXPECT_FALSE(box->PopupForm()->isVisible());
}

TEST_F(VerseSelectEdit, TextWithoutCandidatesShowsNoList)
{
    // No candidate starts with "x", so OnPopulate leaves the list empty and there is nothing to
    // open.
    KeyClicks(box, QStringLiteral("x"));
    Settle();
    EXPECT_FALSE(box->PopupForm()->isVisible());

    // An open list whose text stops matching closes instead of showing
    // stale rows.
    box->clear();
    KeyClicks(box, QStringLiteral("J"));
    Settle();
    ASSERT_TRUE(box->GetPopupVisible());
    KeyClicks(box, QStringLiteral("x"));
    Settle();
    EXPECT_FALSE(box->PopupForm()->isVisible());
    EXPECT_TRUE(picks.isEmpty());
}

TEST_F(VerseSelectEdit, ArrowsMoveThroughTheListAndEnterCommits)
{
    KeyClicks(box, QStringLiteral("Jo"));
    // Sent without Settle(), so the list has to take arrows straight after typing. The three Downs
    // go to rows 0, 1 and 2, and the Up returns to 1.
    KeyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->List()->currentRow(), 0);
    KeyClick(box, Qt::Key_Down);
    KeyClick(box, Qt::Key_Down);
    KeyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->List()->currentRow(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("Jo"));  // the caret stays in the box
    EXPECT_TRUE(box->hasFocus());

    // Enter writes the candidate into the box at once but leaves OnSelectedItem to the event loop,
    // so the receiver runs after the key handler has returned.
    KeyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("John 3:17"));
    EXPECT_EQ(box->cursorPosition(), box->text().size());
    EXPECT_TRUE(picks.isEmpty()) << "raised from inside the key handling";
    Settle();
    ASSERT_EQ(picks.size(), 1);
    // The index counts within the lines handed over with it, so index 1 is "John 3:17", whose
    // object is 1001.
    EXPECT_EQ(picks[0].index, 1);
    ASSERT_EQ(picks[0].items.size(), 3);
    EXPECT_EQ(picks[0].items[1].object, 1001);
    EXPECT_FALSE(box->PopupForm()->isVisible());
}

TEST_F(VerseSelectEdit, EnterWithoutASelectedCandidateCommitsTheFirst)
{
    // Typed in lower case: the match ignores case, and the commit replaces the typed text with the
    // candidate's own spelling.
    KeyClicks(box, QStringLiteral("john 3:16"));
    Settle();
    EXPECT_EQ(box->List()->count(), 1);
    KeyClick(box, Qt::Key_Enter);
    Settle();
    EXPECT_EQ(box->text(), QStringLiteral("John 3:16"));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].index, 0);
    EXPECT_EQ(picks[0].items[0].object, 1000);
}

// Which keys get past the box to its window, with the list open or closed.
TEST_F(VerseSelectEdit, KeysTheOpenListTakesDoNotReachTheOwner)
{
    struct Case {
        int key;
        bool listOpen;
        bool reachesOwner;
        bool listOpenAfter;
    };
    // Escape and Return belong to the list while it is open and to the window once it is closed.
    // Down and PageDown move within the open list and leave it open.
    const Case cases[] = {
        {Qt::Key_Escape, true, false, false}, {Qt::Key_Escape, false, true, false},
        {Qt::Key_Return, true, false, false}, {Qt::Key_Return, false, true, false},
        {Qt::Key_Down, true, false, true},    {Qt::Key_PageDown, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.listOpen ? " open" : " closed"));
        // Each case starts from an empty box without candidates, so nothing carries over from the
        // key before.
        box->SetTextEx(QString());
        KeyClicks(box, QStringLiteral("Jo"));
        if (!c.listOpen)
            KeyClick(box, Qt::Key_Escape);
        Settle();
        ASSERT_EQ(box->GetPopupVisible(), c.listOpen);
        // Cleared after the set-up, since the Escape that closes the list for a "closed" case is
        // itself a key that could be counted.
        owner.pressed.clear();
        picks.clear();
        KeyClick(box, c.key);
        Settle();
        EXPECT_EQ(owner.pressed.contains(c.key), c.reachesOwner);
        EXPECT_EQ(box->GetPopupVisible(), c.listOpenAfter);
        if (c.key == Qt::Key_Escape) {
            EXPECT_EQ(box->text(), QStringLiteral("Jo"));  // Escape changes nothing else
        }
    }
}

TEST_F(VerseSelectEdit, AClickInTheListCommitsOnce)
{
    KeyClicks(box, QStringLiteral("Jo"));
    Settle();
    // An item view gets its mouse events through its viewport, and visualItemRect() answers in the
    // viewport's coordinates, so the point needs no mapping.
    QWidget* vp = box->List()->viewport();
    const QPoint row2 = box->List()->visualItemRect(box->List()->item(2)).center();
    // Hovering alone makes the row current. Rows count from 0, so row 2 is the third candidate,
    // "Jonah 3:1".
    Mouse(vp, QEvent::MouseMove, row2);
    EXPECT_EQ(box->List()->currentRow(), 2);
    Mouse(vp, QEvent::MouseButtonPress, row2);
    Mouse(vp, QEvent::MouseButtonRelease, row2);
    EXPECT_EQ(box->text(), QStringLiteral("Jonah 3:1"));
    Settle();
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].index, 2);
    EXPECT_FALSE(box->PopupForm()->isVisible());
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(VerseSelectEdit, PromptShowsInAnEmptyUnfocusedBoxOnly)
{
    box->SetTextWhenEmpty(QStringLiteral("Go to verse"));
    EXPECT_TRUE(box->placeholderText().isEmpty());  // focused
    other->setFocus();
    Settle();
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Go to verse"));
    // The prompt is a placeholder and not text, so it cannot be read back as a reference.
    EXPECT_TRUE(box->text().isEmpty());
    box->setFocus();
    Settle();
    EXPECT_TRUE(box->placeholderText().isEmpty());

    // Set while unfocused it shows at once.
    other->setFocus();
    Settle();
    box->SetTextWhenEmpty(QStringLiteral("Reference"));
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Reference"));
}

TEST_F(VerseSelectEdit, LeavingTheBoxClosesTheList)
{
    KeyClicks(box, QStringLiteral("Jo"));
    Settle();
    ASSERT_TRUE(box->GetPopupVisible());
    // Closing the list must not pull the focus back into the box.
    other->setFocus();
    Settle();
    EXPECT_FALSE(box->PopupForm()->isVisible());
    // The focus stays where the user put it.
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(VerseSelectEdit, TwoQuickPressesSelectTheWholeText)
{
    box->SetTextEx(QStringLiteral("John 3:16"));
    const QPoint p(5, box->height() / 2);
    Mouse(box, QEvent::MouseButtonPress, p);
    Mouse(box, QEvent::MouseButtonRelease, p);
    Settle();
    EXPECT_FALSE(box->hasSelectedText());
    // The second press is an ordinary one and not MouseButtonDblClick, so the box itself has to
    // recognise the pair from two presses close together at the same point.
    Mouse(box, QEvent::MouseButtonPress, p);
    Mouse(box, QEvent::MouseButtonRelease, p);
    Settle();
    EXPECT_EQ(box->selectedText(), QStringLiteral("John 3:16"));
}

TEST_F(VerseSelectEdit, SetTextExDropsTheCandidatesWithoutOpeningTheList)
{
    KeyClicks(box, QStringLiteral("Jo"));
    Settle();
    box->ClosePopup();
    Settle();
    // The new text is itself a candidate, so looking it up would give one row. The empty list
    // shows that text set from the program is not looked up.
    box->SetTextEx(QStringLiteral("Jonah 3:1"));
    Settle();
    EXPECT_EQ(box->text(), QStringLiteral("Jonah 3:1"));
    EXPECT_TRUE(box->Items().isEmpty());
    EXPECT_EQ(box->List()->count(), 0);
    EXPECT_FALSE(box->PopupForm()->isVisible());
    // With no candidates Enter commits nothing.
    KeyClick(box, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(picks.isEmpty());
}

TEST_F(VerseSelectEdit, LongListsScrollAndTakeTheWheel)
{
    candidates.clear();
    for (int i = 1; i <= 60; ++i)
        candidates.append(QStringLiteral("Psalm %1").arg(i));
    KeyClicks(box, QStringLiteral("Ps"));
    Settle();
    ASSERT_TRUE(box->GetPopupVisible());
    // At most 12 rows show; the rest scroll.
    EXPECT_EQ(box->PopupForm()->height(), 12 * box->DefaultItemHeight() + 2);

    QScrollBar* bar = box->List()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const QPointF at(5, 5);
    // An angle delta of -120 is one notch towards the user, which scrolls down. The event goes to
    // the box, which has to pass it on to the list.
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    EXPECT_GT(bar->value(), 0);
}

TEST_F(VerseSelectEdit, MovingTheOwnerWindowClosesTheList)
{
    KeyClicks(box, QStringLiteral("Jo"));
    Settle();
    ASSERT_TRUE(box->GetPopupVisible());
    // The popup is placed in screen coordinates, so an open list would be left behind by the
    // moving window.
    owner.move(owner.pos() + QPoint(30, 30));
    Settle();
    EXPECT_FALSE(box->PopupForm()->isVisible());
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(VerseSelectEdit, TheButtonMenuPicksAVerseForTheOwner)
{
    int calls = 0;
    box->SetOnVerseClick([&calls](TBibleMenu*, int b, int c, int v) {
        ++calls;
        EXPECT_EQ(b, 1);
        EXPECT_EQ(c, 2);
        EXPECT_EQ(v, 3);
    });
    ASSERT_TRUE(box->OnVerseClick());
    TBibleMenu* menu = box->BibleMenu();
    ASSERT_NE(menu, nullptr);
    // The menu is walked without being shown, in the order a user opens it: the menu is prepared,
    // then the book and the chapter are clicked, and each click comes before its submenu is used.
    menu->beforePopup();
    QAction* genesis = menu->BookItem(1);
    menu->bk_itemClick(genesis);
    // BookItem() counts from 1 but a submenu's actions count from 0, so value(1) is chapter 2 and
    // value(2) below is verse 3.
    QAction* chapter2 = TBibleMenuLevel::SubMenuOf(genesis)->actions().value(1);
    menu->ch_itemClick(chapter2);
    TBibleMenuLevel::SubMenuOf(chapter2)->actions().value(2)->trigger();
    EXPECT_EQ(calls, 1);
}

// ---- The popup form on its own ----

TEST(PopupForm, AdjustLeftKeepsTheRectangleOnOneMonitor)
{
    struct Case {
        int left, width;
        QRect workArea;
        int expected;
    };
    const QRect wa(0, 0, 1000, 800);
    const QRect second(1000, 0, 1000, 800);
    // A rectangle past the right edge is moved to end there: 900 + 200 is 1100, so left becomes
    // 1000 - 200 = 800. One wider than the area goes to the nearer edge: -10 with width 1100
    // overshoots by 10 on the left and 90 on the right, so left becomes 0. -150 with width 1300
    // overshoots by 150 on both sides, and the tie gives 1000 - 1300 = -300.
    const Case cases[] = {
        {100, 200, wa, 100},      // fits
        {0, 1000, wa, 0},         // fits exactly
        {900, 200, wa, 800},      // sticks out on the right
        {1500, 200, wa, 800},     // beyond the right side
        {2500, 200, second, 1800},
        {-50, 200, wa, 0},        // straddles the left edge
        {1950, 200, second, 1800},
        {-300, 200, wa, 0},       // wholly left: the nearer edge
        {-10, 1100, wa, 0},       // wider than the area, nearer the left
        {-150, 1300, wa, -300},   // equally far from both edges: the right one
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustLeftWithinWorkArea(QRect(c.left, 10, c.width, 50), c.workArea), c.expected)
            << c.left << " " << c.width;

    // The real screen (one monitor here).
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is x + width - 1, so the expected value is built from x and width to avoid
    // being one pixel off.
    EXPECT_EQ(AdjustRectLeftWithinSingleMonitor(QRect(avail.right() + 500, 10, 100, 50)),
              avail.x() + avail.width() - 100);
}

TEST(PopupForm, ClosingIsDeferredAndRaisesOnCloseOnce)
{
    QWidget owner;
    owner.setGeometry(50, 50, 200, 100);
    owner.show();
    TPopupForm popup(&owner);
    int closed = 0;
    popup.OnClose = [&closed](TPopupForm*) { ++closed; };

    popup.Popup(&owner, 60, 160, 120, 80);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.geometry(), QRect(60, 160, 120, 80));
    popup.SetNewHeight(40);
    EXPECT_EQ(popup.height(), 40);

    // Both requests come before the event loop runs and count as one closing.
    popup.ClosePopup();
    popup.ClosePopup();
    EXPECT_TRUE(popup.isVisible());  // closes after the current event
    Settle();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(closed, 1);
    popup.ClosePopup();  // not shown: nothing
    Settle();
    EXPECT_EQ(closed, 1);

    // A showing after a close request wins over it, and raises OnClose anew.
    popup.Popup(&owner, 60, 160, 120, 80);
    popup.ClosePopup();
    popup.Popup(&owner, 60, 160, 120, 80);
    Settle();
    EXPECT_TRUE(popup.isVisible());
    // Closing the owner takes the popup with it. The count reaches 2 and not 3, because the
    // request overtaken by the second showing raised nothing.
    owner.close();
    Settle();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(closed, 2);
}

}  // namespace

namespace {

TEST(PopupForm, TheApplicationLosingTheActivationClosesIt)
{
    QWidget owner;
    owner.setGeometry(50, 50, 200, 100);
    owner.show();
    TPopupForm popup(&owner);
    popup.Popup(&owner, 60, 160, 120, 80);
    Settle();
    ASSERT_TRUE(popup.isVisible());
    // The signal is raised by hand with the state as its argument: Active must leave the popup
    // open, Inactive must close it.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    Settle();
    EXPECT_TRUE(popup.isVisible());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Settle();
    EXPECT_FALSE(popup.isVisible());
}

}  // namespace
