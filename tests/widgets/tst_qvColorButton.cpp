/*
 * Checks a colour button from the outside: choosing cells in its two palettes, keeping a recently
 * used list, triggering the default entry and running the colour dialog. TColor values hold blue,
 * green and red from high to low, while QColor takes red first, so expected values often look
 * reversed. The dialog test replaces the static RunColorDialog hook, so no real dialog waits for
 * input, and custom colours are stored through the global iniFile.
 */
#include "qvColorButton.h"

#include "qvGlobals.h"
#include "qvQtColors.h"

#include <QColorDialog>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ColorButton, ColorComesFromThePaletteLastChosenIn)
{
    TQvColorButton button;
    // Entries are decimal TColor values: 255 is 0x0000FF, red, and 65280 is 0x00FF00, green. They
    // fill cells 0 and 1 in list order.
    button.LoadLastUsedColors({u"255"_s, u"65280"_s});
    button.SetColor(0x00123456);
    ASSERT_EQ(button.Color(), 0x00123456);
    QList<TColor> seen;
    // Installed after SetColor, so the list records just the cell choices. Reading sender->Color()
    // in the handler also shows that the new colour is in place before the event fires.
    button.OnChange = [&](TQvColorButton* sender) { seen.append(sender->Color()); };

    button.ColorCustomPaletter()->ChooseCell(1);  // pure green
    button.ColorPaletter()->ChooseCell(0);        // black
    button.ColorCustomPaletter()->ChooseCell(0);  // pure red
    EXPECT_EQ(seen, (QList<TColor>{0x0000FF00, 0x00000000, 0x000000FF}));
    // Setting the colour goes to the palette now in use.
    button.SetColor(0x00ABCDEF);
    // The last choice was in the custom palette, so that one takes the new value while the other
    // still holds black from its own cell.
    EXPECT_EQ(button.ColorCustomPaletter()->Color(), 0x00ABCDEF);
    EXPECT_EQ(button.ColorPaletter()->Color(), 0x00000000);
}

TEST(ColorButton, SaveLastUsedColorsMovesToTheFront)
{
    // A known entry moves to the front and the others keep their order; a new one is put in front.
    // With 1, 2, 3 stored, colour 3 gives 3, 1, 2.
    const struct {
        QStringList before;
        TColor color;
        QStringList after;
    } cases[] = {
        {{}, 255, {u"255"_s}},
        {{u"1"_s, u"2"_s, u"3"_s}, 2, {u"2"_s, u"1"_s, u"3"_s}},
        {{u"1"_s, u"2"_s, u"3"_s}, 3, {u"3"_s, u"1"_s, u"2"_s}},
        {{u"1"_s, u"2"_s}, 1, {u"1"_s, u"2"_s}},
        {{u"1"_s, u"2"_s}, 16777215, {u"16777215"_s, u"1"_s, u"2"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.join(u',').toStdString());
        TQvColorButton button;
        button.SetColor(c.color);
        QStringList list = c.before;
        button.SaveLastUsedColors(list);
        EXPECT_EQ(list, c.after);
    }
}

TEST(ColorButton, LastUsedSectionAppearsWithItsColours)
{
    TQvColorButton button;
    EXPECT_FALSE(button.LastUsedVisible());
    const auto visibleTexts = [&] {
        QStringList texts;
        for (QAction* a : button.DropDown()->actions())
            if (a->isVisible() && !a->text().isEmpty())
                texts.append(a->text());
        return texts;
    };
    EXPECT_EQ(visibleTexts(), (QStringList{u"Default"_s, u"Predefined Colors"_s, u"Other..."_s}));

    button.LoadLastUsedColors({u"255"_s, u"junk"_s, u"65280"_s});
    EXPECT_TRUE(button.LastUsedVisible());
    EXPECT_EQ(visibleTexts(),
              (QStringList{u"Default"_s, u"Predefined Colors"_s, u"Last Used Colors"_s, u"Other..."_s}));
    const QList<TColor>& cells = button.ColorCustomPaletter()->Colors();
    // Three entries are loaded, yet the palette has 24 cells in 3 rows of 8. The junk entry keeps
    // its place, so 65280 stays in cell 2 instead of moving up to cell 1.
    ASSERT_EQ(cells.size(), 24);
    EXPECT_EQ(button.ColorCustomPaletter()->RowCount(), 3);
    EXPECT_EQ(cells[0], 0x000000FF);
    EXPECT_EQ(cells[1], 0x00FFFFFF) << "unreadable entries are white";
    EXPECT_EQ(cells[2], 0x0000FF00);
    EXPECT_EQ(cells[23], 0x00FFFFFF);
}

TEST(ColorButton, DefaultEntryWithNoColourShowsTheHatchedSwatch)
{
    const struct {
        TColor def;
    } cases[] = {{clNone}, {0x000000FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def);
        TQvColorButton button;
        button.SetColorDefault(c.def);
        // Starting from green makes the default entry a real change in both cases, so OnChange is
        // expected once.
        button.SetColor(0x0000FF00);
        button.SetCaptionDefault(u"Transparent"_s);
        EXPECT_TRUE(button.DefaultItem()->isVisible());
        EXPECT_EQ(button.CaptionDefault(), u"Transparent"_s);
        int changes = 0;
        button.OnChange = [&](TQvColorButton*) { ++changes; };
        button.DefaultItem()->trigger();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(button.Color(), c.def);

        button.resize(button.sizeHint());
        button.show();
        const QImage img = button.Button()->grab().toImage();
        // Taking one pixel off each side keeps the swatch's edge out of the sample, so the set
        // below holds fill colours.
        const QRect swatch = button.SwatchRect().adjusted(1, 1, -1, -1);
        ASSERT_FALSE(swatch.isEmpty());
        QSet<QRgb> inside;
        for (int y = swatch.top(); y <= swatch.bottom(); ++y)
            for (int x = swatch.left(); x <= swatch.right(); ++x)
                inside.insert(img.pixel(x, y));
        if (c.def == clNone) {
            EXPECT_TRUE(inside.contains(ToQColor(clBtnShadow).rgb())) << "the hatch";
            EXPECT_GE(inside.size(), 2);
        } else {
            EXPECT_EQ(inside, QSet<QRgb>{ToQColor(c.def).rgb()});
        }
    }
}

TEST(ColorButton, CustomColorsTextIsHexOfTheStoredValue)
{
    const QList<QColor> defaults = TQvColorButton::CustomColorsFromText(TQvColorButton::DefaultCustomColors);
    ASSERT_EQ(defaults.size(), 16);
    EXPECT_EQ(defaults[0], QColor(0xCA, 0xCB, 0xC0)) << "ColorA=C0CBCA is blue C0, green CB, red CA";
    EXPECT_EQ(defaults[15], QColor(0xCC, 0xCC, 0xC4));
    EXPECT_EQ(TQvColorButton::CustomColorsToText(defaults), TQvColorButton::DefaultCustomColors);

    // Lower case, other order, junk and missing letters: the rest keep the
    // defaults.
    const QList<QColor> read = TQvColorButton::CustomColorsFromText(u"colorb=0000ff,ColorA=ff0000,ColorQ=123456,x,ColorC=zz"_s);
    // Names, not positions, choose the slot: ColorA=ff0000 has blue ff, so slot 0 is pure blue
    // although it comes second in the text.
    EXPECT_EQ(read[0], QColor(0, 0, 255));
    EXPECT_EQ(read[1], QColor(255, 0, 0));
    EXPECT_EQ(read[2], defaults[2]);
    EXPECT_TRUE(TQvColorButton::CustomColorsToText(read).startsWith(u"ColorA=FF0000,ColorB=0000FF,ColorC=4E8394"_s));
}

class ColorDialogRun : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
        saved = TQvColorButton::RunColorDialog;
    }
    void TearDown() override
    {
        // The hook is static and a test's lambda may capture locals by reference; left installed,
        // it would reach later tests with dangling references.
        TQvColorButton::RunColorDialog = saved;
        iniFile.reset();
    }
    QTemporaryDir dir;
    std::function<bool(QColorDialog*)> saved;
};

TEST_F(ColorDialogRun, OkCancelAndCustomColours)
{
    // In the cancel row custom colour 0 is touched, yet nothing is stored and no event fires. In
    // the last row red is written as 0000FF, and mid(14) drops the 14 characters of
    // "ColorA=C0CBCA," from the defaults to make room for it.
    const struct {
        const char* name;
        bool ok, touchCustom;
        TColor color;
        int changes, customChanges;
        QString stored;
    } cases[] = {
        {"cancel", false, true, 0x0000FF00, 0, 0, QString()},
        {"ok", true, false, 0x00336699, 1, 0, QString()},
        {"ok, custom colour changed", true, true, 0x00336699, 1, 1,
         u"ColorA=0000FF,"_s + TQvColorButton::DefaultCustomColors.mid(14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the section makes each row start from the default custom colours.
        iniFile->EraseSection(u"general"_s);
        TQvColorButton button;
        button.SetColor(0x0000FF00);
        int changes = 0, customChanges = 0, populates = 0;
        button.OnChange = [&](TQvColorButton*) { ++changes; };
        button.OnCustomColorsChanged = [&](TQvColorButton*) { ++customChanges; };
        button.OnPopuplateCustomColors = [&](TQvColorButton*) { ++populates; };
        // Takes the place of running the dialog: it changes the dialog as a user would, and its
        // return value means OK or Cancel.
        TQvColorButton::RunColorDialog = [&](QColorDialog* d) {
            EXPECT_EQ(d->currentColor(), QColor(0, 255, 0)) << "the dialog opens on the current colour";
            EXPECT_EQ(QColorDialog::customColor(1), QColor(0xD1, 0xC9, 0xAD)) << "custom colours from the store";
            d->setCurrentColor(QColor(0x99, 0x66, 0x33));
            if (c.touchCustom)
                QColorDialog::setCustomColor(0, QColor(255, 0, 0));
            return c.ok;
        };
        button.ChooseOther();
        EXPECT_EQ(populates, 1);
        EXPECT_EQ(button.Color(), c.color);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(customChanges, c.customChanges);
        EXPECT_EQ(iniFile->ReadString(u"general"_s, u"custom.colors"_s, QString()), c.stored);
        EXPECT_NE(TQvColorButton::ColorDialog(), nullptr);
    }
    // A stored set is what the next dialog starts from.
    iniFile->WriteString(u"general"_s, u"custom.colors"_s, u"ColorB=00FF00"_s);
    TQvColorButton button;
    TQvColorButton::RunColorDialog = [](QColorDialog*) {
        EXPECT_EQ(QColorDialog::customColor(1), QColor(0, 255, 0));
        EXPECT_EQ(QColorDialog::customColor(0), QColor(0xCA, 0xCB, 0xC0));
        return false;
    };
    // The expectations sit inside the hook, so they are checked during this call. ColorB comes
    // from the store, and ColorA, absent there, falls back to its default.
    button.ChooseOther();
}

}  // namespace
