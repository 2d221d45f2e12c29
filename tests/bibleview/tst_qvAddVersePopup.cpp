/*
 * Drives the verse reference popup and the virtual keyboard with synthetic Qt events and checks
 * what they hand back. The popup tests share one scratch program folder, while each test gets a
 * popup of its own whose OnClose callback records the result of a close in a list. Input goes
 * straight to the edit field or the menu, then the event queue is run before any state is read.
 * The keyboard tests load letters, read the document back as pieces of text with their link
 * targets, and emit link clicks to see which codes reach OnKey.
 */
#include "qvAddVersePopup.h"
#include "qvBibleMenu.h"
#include "qvVerseSelectEdit.h"

#include "qVIniFiles.h"
#include "qvGlobals.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the queue three times, because an event handled in one pass can post another that a later
// pass has to pick up.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// sendEvent delivers at once and straight to the widget, so no focus or active window is needed.
// It does not take ownership, which is why both events can live on the stack.
void KeyClick(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const QString& text)
{
    // Qt's codes for Latin letters are those of the capitals, so 'o' is sent as key 0x4F with the
    // text "o". Digits, space and colon have no other case and go through unchanged.
    for (QChar ch : text)
        KeyClick(w, ch.toUpper().unicode(), QString(ch));
}

class AddVersePopup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path());
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override
    {
        iniFile = std::make_unique<TqVMemIniFileEx>(root->filePath(u"config.ini"_s));
        owner.setGeometry(100, 100, 400, 300);
        owner.show();
        popup = TfrmAddVerse::CreateIfNeeded();
        popup->Volume = nullptr;  // the program's own book names
        // OK and BCVR are copied at the moment of closing, so a later DoPopup, which resets OK,
        // cannot alter what was recorded.
        popup->OnClose = [this](TPopupForm*) { closes.append({popup->OK, popup->BCVR}); };
    }
    void TearDown() override
    {
        // The popup is held by a global. Its destructor has to clear that pointer, or the next
        // test's CreateIfNeeded would find a deleted form.
        delete frmAddVerse;
        EXPECT_EQ(frmAddVerse, nullptr);
        iniFile.reset();
    }

    static inline QTemporaryDir* root = nullptr;

    struct Close {
        bool ok;
        TBCVR range;
    };
    QWidget owner;
    TfrmAddVerse* popup = nullptr;
    QList<Close> closes;
};

TEST_F(AddVersePopup, IsMadeOnceAtItsOwnSize)
{
    EXPECT_EQ(TfrmAddVerse::CreateIfNeeded(), popup);
    popup->DoPopup(&owner);
    Settle();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(TfrmAddVerse::kWidth, TfrmAddVerse::kHeight));
    EXPECT_FALSE(popup->OK);
    EXPECT_EQ(popup->lblVerse->text(), u"Enter verse reference:"_s);
    EXPECT_EQ(popup->lblTip->text(), u"(press escape to cancel)"_s);
    // Inside the screen.
    const QRect avail = popup->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(popup->geometry())) << popup->x() << "," << popup->y();
}

TEST_F(AddVersePopup, TypingAndEnterCommitAReferenceOrRange)
{
    struct Case {
        const char* typed;
        TBCVR range;
    };
    // A zero end stands for a single verse; the second case runs from Genesis 1:1 to 1:3.
    const Case cases[] = {
        {"John 3:16", {_BCV(43, 3, 16), TBCV{}}},
        {"Gen 1:1-3", {_BCV(1, 1, 1), _BCV(1, 1, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both cases use the same popup, so the list is emptied for the count of one close to hold
        // each time.
        closes.clear();
        popup->DoPopup(&owner);
        Settle();
        Type(popup->vse, QString::fromUtf8(c.typed));
        Settle();
        ASSERT_TRUE(popup->vse->GetPopupVisible());
        KeyClick(popup->vse, Qt::Key_Return);
        Settle();
        EXPECT_FALSE(popup->isVisible());
        ASSERT_EQ(closes.size(), 1);
        EXPECT_TRUE(closes[0].ok);
        EXPECT_EQ(closes[0].range.fBCV, c.range.fBCV);
        if (!c.range.tBCV.isZero()) {
            EXPECT_EQ(closes[0].range.tBCV, c.range.tBCV);
        }
        EXPECT_FALSE(popup->vse->GetPopupVisible());
    }
}

TEST_F(AddVersePopup, EscapeClosesTheListFirstThenThePopup)
{
    popup->DoPopup(&owner);
    Settle();
    Type(popup->vse, u"Jo"_s);
    Settle();
    ASSERT_TRUE(popup->vse->GetPopupVisible());
    KeyClick(popup->vse, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(popup->vse->GetPopupVisible());
    EXPECT_TRUE(popup->isVisible());
    KeyClick(popup->vse, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(closes.size(), 1);
    EXPECT_FALSE(closes[0].ok);

    // Shown again: OK starts false, the earlier text is there to be replaced.
    popup->OK = true;
    // Set by hand, since OK is already false after the Escape and the check below would otherwise
    // prove nothing about DoPopup.
    popup->DoPopup(&owner);
    Settle();
    EXPECT_FALSE(popup->OK);
    EXPECT_EQ(popup->vse->text(), u"Jo"_s);
    EXPECT_EQ(popup->vse->selectedText(), u"Jo"_s);
}

TEST_F(AddVersePopup, APickFromTheBookMenuIsASingleVerse)
{
    popup->DoPopup(&owner);
    Settle();
    TBibleMenu* menu = popup->vse->BibleMenu();
    menu->beforePopup();
    menu->bk_itemClick(menu->BookItem(1));
    // The action lists count from 0: value(0) is chapter 1 here and value(2) below is verse 3,
    // which gives 1, 1, 3. Each level is clicked before its submenu is read.
    QAction* ch1 = TBibleMenuLevel::SubMenuOf(menu->BookItem(1))->actions().value(0);
    menu->ch_itemClick(ch1);
    TBibleMenuLevel::SubMenuOf(ch1)->actions().value(2)->trigger();
    Settle();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(closes.size(), 1);
    EXPECT_TRUE(closes[0].ok);
    EXPECT_EQ(closes[0].range.fBCV, _BCV(1, 1, 3));
    EXPECT_TRUE(closes[0].range.tBCV.isZero());
    EXPECT_EQ(popup->vse->text(), GlobalUtils::VerseTextRefFromBCV(closes[0].range, 3));
}

// ---- The virtual keyboard ----

struct Key {
    QString text;
    QString target;
};

// A fragment is a run of text in one character format, so a link and the blank beside it come out
// as separate entries, the blank with an empty target. blockAlign, when given, gets one value per
// block, with the vertical bits masked off.
QList<Key> Keys(QTextDocument* doc, QList<int>* blockAlign = nullptr)
{
    QList<Key> keys;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (blockAlign)
            blockAlign->append(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            keys.append({f.text(), f.charFormat().isAnchor() ? f.charFormat().anchorHref() : QString()});
        }
    }
    return keys;
}

TEST(VirtualKeyboard, EveryCharacterIsAKeyAndMarksStandApart)
{
    TfrmVirtualKeyboard kb;
    QList<int> pressed;
    kb.OnKey = [&pressed](int key) { pressed.append(key); };
    // Two rows: two letters, then a Hebrew letter with a vowel point.
    const QString letters = u"ab"_s + QChar(0) + u"\u05D1\u05B8"_s;
    kb.LoadKeys(letters, u" Test Bible "_s.trimmed(), QString());
    EXPECT_EQ(kb.lblTop->text(), u"Virtual keyboard (Test Bible)"_s);

    QList<int> align;
    const QList<Key> keys = Keys(kb.rv->document(), &align);
    // a, blank, b, blank | bet, blank, (mark) | delete | close
    QStringList texts, targets;
    for (const Key& k : keys) {
        texts << k.text;
        targets << k.target;
    }
    EXPECT_EQ(texts, (QStringList{u"a"_s, u" "_s, u"b"_s, u" "_s, u"\u05D1"_s, u" "_s, u" \u05B8 "_s,
                                  u"Backspace/Delete"_s, u"Close"_s}));
    // A target is the character's code in decimal: U+05D1 is 1489 and U+05B8 is 1464. The two
    // commands use negative numbers, which no character can have.
    EXPECT_EQ(targets, (QStringList{u"97"_s, QString(), u"98"_s, QString(), u"1489"_s, QString(), u"1464"_s,
                                    u"-1"_s, u"-2"_s}));
    ASSERT_EQ(align.size(), 4);
    // Blocks 0 and 1 are the letter rows; 2 and 3 hold the delete and close commands.
    EXPECT_EQ(align[2], int(Qt::AlignRight));
    EXPECT_EQ(align[3], int(Qt::AlignRight));

    // Five clicks but four keys expected: target 0 must not reach OnKey.
    for (const char* target : {"98", "1464", "-1", "-2", "0"})
        Q_EMIT kb.rv->anchorClicked(QUrl(QString::fromLatin1(target)));
    EXPECT_EQ(pressed, (QList<int>{98, 1464, -1, -2}));
}

TEST(VirtualKeyboard, NoLettersLeaveTheTwoCommandsAndATallOneIsCut)
{
    TfrmVirtualKeyboard kb;
    kb.LoadKeys(QString(), u"Empty"_s, QString());
    const QList<Key> keys = Keys(kb.rv->document());
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].target, u"-1"_s);
    EXPECT_EQ(keys[1].target, u"-2"_s);

    // Many rows, shown near the bottom: the form ends at the work area.
    QWidget owner;
    owner.show();
    const QRect avail = owner.screen()->availableGeometry();
    kb.Popup(&owner, avail.x() + 10, avail.bottom() - 100, 300, 50);
    QString rows;
    for (int i = 0; i < 60; ++i)
        rows += u"abc"_s + QChar(0);
    // The form is already showing 100 pixels above the bottom when the 60 rows arrive, so it is
    // LoadKeys that has to keep the new height within the screen.
    kb.LoadKeys(rows, u"Tall"_s, QString());
    EXPECT_EQ(kb.geometry().bottom(), avail.bottom());
    kb.ClosePopup();
    Settle();
}

}  // namespace
