/*
 * Drives the font combo box through key, focus and mouse events against a fixed set of installed
 * fonts. Typing completes a name in the edit, and leaving the edit or pressing Escape settles what
 * text stays. Enter, in the edit or in the popup list, makes the choice: it calls OnFontChanged
 * and puts the font among the recent ones, which then lead the item list. The last test covers a
 * plain QComboBox that gets its fonts when first opened.
 */
#include "qvFontCombos.h"

#include "qvFontUtils.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed set of installed fonts (the list adds "Default").
class FontCombo : public testing::Test {
protected:
    // A fixture member, so the faces are in place before a test body creates its combo and are
    // released after the combo is gone.
    TScopedFontFaces faces{{u"Arial"_s, u"Arial Black"_s, u"Arimo"_s, u"Book Antiqua"_s, u"Calibri"_s,
                            u"Cambria"_s, u"Courier New"_s, u"Garamond"_s, u"Georgia"_s, u"Tahoma"_s,
                            u"Times New Roman"_s, u"Verdana"_s}};

    // Sends the event straight to the edit, so the test does not depend on the window being
    // active.
    static void Focus(QLineEdit* edit, bool in)
    {
        QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(edit, &e);
    }
    // Gives the edit the focus on text, types keys, takes the focus away.
    static QString TypeAndLeave(TSpTbxFontComboBoxEx& combo, const QString& start, const QString& typed)
    {
        // The start text must be set before the focus arrives, because the font held at that
        // moment is the one to fall back to.
        combo.SetText(start);
        Focus(combo.Edit(), true);
        combo.Edit()->clear();
        QTest::keyClicks(combo.Edit(), typed);
        Focus(combo.Edit(), false);
        return combo.Text();
    }
};

TEST_F(FontCombo, TypingCompletesTheShortestNameAndSelectsTheTail)
{
    // The edit takes the font's own spelling and selects what was not typed: "TIMES" becomes
    // "Times New Roman" with " New Roman" selected. Without a match, as for "zz", the typed text
    // stays as it is.
    const struct {
        QString typed, text, selected;
    } cases[] = {
        {u"ari"_s, u"Arial"_s, u"al"_s},  // "Arimo" is as short but later
        {u"arim"_s, u"Arimo"_s, u"o"_s},
        {u"arial "_s, u"Arial Black"_s, u"Black"_s},
        {u"TIMES"_s, u"Times New Roman"_s, u" New Roman"_s},
        {u"Verdana"_s, u"Verdana"_s, QString()},
        {u"zz"_s, u"zz"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TSpTbxFontComboBoxEx combo;
        QTest::keyClicks(combo.Edit(), c.typed);
        EXPECT_EQ(combo.Text(), c.text);
        EXPECT_EQ(combo.Edit()->selectedText(), c.selected);
    }
}

TEST_F(FontCombo, BackspaceDoesNotCompleteAgain)
{
    TSpTbxFontComboBoxEx combo;
    QTest::keyClicks(combo.Edit(), u"ari"_s);
    ASSERT_EQ(combo.Text(), u"Arial"_s);
    // Deletes the selected "al". Completing again here would bring the tail straight back, and the
    // name could not be shortened.
    QTest::keyClick(combo.Edit(), Qt::Key_Backspace);
    EXPECT_EQ(combo.Text(), u"Ari"_s) << "the completed name's spelling, without its tail";
    // The list follows an exact name.
    QTest::keyClicks(combo.Edit(), u"mo"_s);
    // The "m" completes "Ari" to "Arimo" with "o" selected, and the typed "o" replaces that, which
    // leaves an exact name.
    EXPECT_EQ(combo.List()->currentItem()->text(), u"Arimo"_s);
}

TEST_F(FontCombo, LeavingKeepsOnlyInstalledNames)
{
    // An unknown or blank name falls back to start. A known one typed in another case is kept in
    // the installed spelling.
    const struct {
        QString start, typed, after;
    } cases[] = {
        {u"Georgia"_s, u"Nofont"_s, u"Georgia"_s},
        {u"Georgia"_s, u"courier new"_s, u"Courier New"_s},
        {u"Georgia"_s, u"   "_s, u"Georgia"_s},
        {u"Georgia"_s, u"tahoma"_s, u"Tahoma"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TSpTbxFontComboBoxEx combo;
        EXPECT_EQ(TypeAndLeave(combo, c.start, c.typed), c.after);
    }
}

TEST_F(FontCombo, EscapeRestoresTheFontOfTheFocusAndEnterChooses)
{
    TSpTbxFontComboBoxEx combo;
    QStringList chosen;
    combo.OnFontChanged = [&](TSpTbxFontComboBoxEx* sender, const QString& name) {
        EXPECT_EQ(sender, &combo);
        chosen.append(name);
    };
    combo.SetText(u"Cambria"_s);
    Focus(combo.Edit(), true);
    QTest::keyClicks(combo.Edit(), u"geo"_s);
    ASSERT_EQ(combo.Text(), u"Georgia"_s);
    // Georgia was merely completed, not chosen, so Escape returns to the font held at the focus
    // and reports nothing.
    QTest::keyClick(combo.Edit(), Qt::Key_Escape);
    EXPECT_EQ(combo.Text(), u"Cambria"_s);
    EXPECT_TRUE(chosen.isEmpty());

    // Selects the restored name so that the new keys replace it instead of being added to it.
    combo.Edit()->selectAll();
    QTest::keyClicks(combo.Edit(), u"geo"_s);
    QTest::keyClick(combo.Edit(), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{u"Georgia"_s});
    EXPECT_EQ(combo.RecentFonts(), QStringList{u"Georgia"_s});
    EXPECT_TRUE(combo.Edit()->selectedText().isEmpty());
    // Enter on the font the edit had at the focus chooses nothing.
    combo.SetText(u"Cambria"_s);
    QTest::keyClick(combo.Edit(), Qt::Key_Return);
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(FontCombo, RecentFontsKeepTheTenNewest)
{
    TSpTbxFontComboBoxEx combo;
    // Taken while there are no recent fonts, to compare with the part of the list that follows
    // them later.
    const QStringList installed = combo.Items();
    const QStringList order = {u"Arial"_s,   u"Arimo"_s,   u"Calibri"_s, u"Cambria"_s, u"Courier New"_s,
                               u"Garamond"_s, u"Georgia"_s, u"Tahoma"_s,  u"Verdana"_s, u"Book Antiqua"_s,
                               u"Arial Black"_s};
    for (const QString& f : order) {
        combo.SetText(f);
        combo.UpdateRecentFonts(f);
    }
    ASSERT_EQ(combo.RecentFonts().size(), 10);
    EXPECT_EQ(combo.RecentFonts().first(), u"Arial Black"_s);
    EXPECT_FALSE(combo.RecentFonts().contains(u"Arial"_s)) << "the eleventh drops the oldest";
    // A recent font chosen again moves to the top, once.
    combo.SetText(u"Tahoma"_s);
    combo.UpdateRecentFonts(u"Tahoma"_s);
    EXPECT_EQ(combo.RecentFonts().first(), u"Tahoma"_s);
    EXPECT_EQ(combo.RecentFonts().count(u"Tahoma"_s), 1);
    EXPECT_EQ(combo.RecentFonts().size(), 10);
    // The list: the recent fonts marked at the top, then every font.
    const QStringList items = combo.Items();
    EXPECT_EQ(items.mid(0, 10), combo.RecentFonts());
    EXPECT_EQ(items.mid(10), installed);
    // Ten recent fonts fill rows 0 to 9, so row 10 is the first of the full list.
    EXPECT_TRUE(combo.IsRecentEntry(9));
    EXPECT_FALSE(combo.IsRecentEntry(10));

    // Setting the list keeps ten and does not depend on the edit's text.
    TSpTbxFontComboBoxEx other;
    other.SetText(u"Arial"_s);
    // A given list is cut at its end: here the eleventh name, Arial Black, falls away, whereas the
    // updates above dropped Arial.
    other.SetRecentFonts(order);
    EXPECT_EQ(other.RecentFonts(), order.mid(0, 10));
    other.SetRecentFonts(other.RecentFonts());
    EXPECT_EQ(other.RecentFonts(), order.mid(0, 10)) << "loading a full list loses nothing";
    // Switched off, nothing is kept.
    other.KeepRecentFonts = false;
    // Verdana is already ninth in this list, so an update that still worked would show by moving
    // it to the top.
    other.UpdateRecentFonts(u"Verdana"_s);
    EXPECT_EQ(other.RecentFonts(), order.mid(0, 10));
}

TEST_F(FontCombo, EnterInTheListChoosesTheSelectedFont)
{
    TSpTbxFontComboBoxEx combo;
    combo.show();
    QString chosen;
    combo.OnFontChanged = [&](TSpTbxFontComboBoxEx*, const QString& name) { chosen = name; };
    combo.SetText(u"Calibri"_s);
    combo.DropDown();
    ASSERT_TRUE(combo.PopupVisible());
    EXPECT_EQ(combo.List()->currentItem()->text(), u"Calibri"_s) << "the popup opens on the edit's font";
    // With no recent fonts yet, the row of a font is its index in Items.
    combo.List()->setCurrentRow(combo.Items().indexOf(u"Garamond"_s));
    // The size has to change while the popup is open, since closing it is what leaves PopupW and
    // PopupH at 250 and 300.
    combo.PopupForm()->resize(250, 300);
    QTest::keyClick(combo.List(), Qt::Key_Return);
    EXPECT_EQ(chosen, u"Garamond"_s);
    EXPECT_EQ(combo.Text(), u"Garamond"_s);
    EXPECT_FALSE(combo.PopupVisible());
    EXPECT_EQ(combo.RecentFonts(), QStringList{u"Garamond"_s});
    EXPECT_EQ(combo.PopupW, 250) << "the popup opens next time as it was sized";
    EXPECT_EQ(combo.PopupH, 300);
}

TEST_F(FontCombo, ConvertedComboAddsFontsOnItsFirstDropDown)
{
    QComboBox combo;
    combo.addItem(u"--Recent"_s);
    MakeSpTbxFontCombo(&combo);
    MakeSpTbxFontCombo(&combo);  // a second call changes nothing
    // Converting only prepares the combo. The single item is still the one added above.
    EXPECT_FALSE(FontComboPopulated(&combo));
    EXPECT_EQ(combo.count(), 1);
    QTest::mousePress(&combo, Qt::LeftButton);
    EXPECT_TRUE(FontComboPopulated(&combo));
    combo.hidePopup();
    // The item added above plus the 12 faces of the fixture. "Default" is not among them, as Arial
    // follows directly at index 1.
    EXPECT_EQ(combo.count(), 13);
    EXPECT_EQ(combo.itemText(1), u"Arial"_s);
    PopulateFontCombo(&combo);
    EXPECT_EQ(combo.count(), 13) << "filled once";
    EXPECT_GE(FontComboRowHeight(u"Arial"_s), 16);
}

}  // namespace
