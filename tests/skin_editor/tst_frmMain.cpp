// The skin editor's main window: its start, the element list and its
// context menu, the inspector's labels and stores, the question on
// closing, the painted samples and the help links.

#include "frmMain.h"

#include "frmPreviewFrame.h"
#include "qvColorButton.h"
#include "qvEditorSkins.h"
#include "qvGlobalsSkin.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

namespace tst_frmMain {

// Each test gets a window and a skin manager of its own, so a skin changed, a name typed or an
// item selected in one test does not reach the next. The colour globals are outside this: they
// belong to the process, not to the fixture.
class MainWindow : public ::testing::Test {
protected:
    MainWindow()
    {
        // The skins must be registered before the window is built. The window then chooses the
        // editor's skin itself: nothing here calls SetSkin(), yet the first test finds
        // kEditorSkinName as the current one.
        RegisterEditorSkins(skins);
        form = std::make_unique<TForm1>(skins);
        form->show();
        // Later steps click at item positions and check the focus, which needs a window that is
        // really on the screen. EXPECT is used because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Finds an element by the captions in the tree: the component is a top-level item, the state
    // its direct child. The texts must match exactly and the first match wins. An unknown pair
    // gives nullptr, so a renamed caption shows up here first.
    QTreeWidgetItem* Item(const QString& component, const QString& state) const
    {
        QTreeWidget* list = form->CategoryButtons1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* c = list->topLevelItem(i);
            if (c->text(0) != component)
                continue;
            for (int j = 0; j < c->childCount(); ++j)
                if (c->child(j)->text(0) == state)
                    return c->child(j);
        }
        return nullptr;
    }

    // A right click as the window system sends it: press, release and the
    // context menu event.
    void RightClick(const QPoint& pos) const
    {
        // The tree's items are drawn in the viewport, and visualItemRect() answers in viewport
        // coordinates, so pos can be used for the events without conversion.
        QWidget* viewport = form->CategoryButtons1->viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, pos);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, pos);
        // The event carries the position twice, local to find the item and global to place a menu.
        // sendEvent() delivers it before it returns, so the callers can check the popup straight
        // away.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &menu);
    }

    // Declared before the form on purpose: members are destroyed in reverse order, so the manager
    // outlives the window built on it.
    TSkinManager skins;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainWindow, StartsUntitledOnTheNeutralSkinWithTheFirstElementSelected)
{
    EXPECT_EQ(form->windowTitle(), u"Untitled - Hueloomery"_s);
    EXPECT_EQ(skins.CurrentSkinName(), kEditorSkinName);
    EXPECT_EQ(form->Editor().Skin().SkinName, QString());
    EXPECT_EQ(form->Editor().Skin().VerMaj, 1);
    EXPECT_EQ(form->Editor().Skin().VerMin, 0);
    EXPECT_FALSE(form->Editor().Modified());
    EXPECT_EQ(form->width(), 866);
    // The menu bar's height depends on the platform's font and style, so it is taken off and the
    // rest of the window is compared with a fixed 605.
    EXPECT_EQ(form->height() - form->menuBar()->height(), 605);

    QTreeWidget* list = form->CategoryButtons1;
    // ASSERT, because the lines below index the items up to 32 and would use a null item if the
    // list were shorter.
    ASSERT_EQ(list->topLevelItemCount(), 33);
    EXPECT_TRUE(list->topLevelItem(0)->isExpanded());
    // Compared as an item here and as component and state below. Together the checks tie the first
    // child of the first category to Button and Normal, so the tree and the editor must agree at
    // the start.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0)->child(0));
    for (int i = 1; i < 33; ++i)
        EXPECT_FALSE(list->topLevelItem(i)->isExpanded()) << i;
    EXPECT_EQ(form->Editor().SelectedComponent(), skncButton);
    EXPECT_EQ(form->Editor().SelectedState(), sknsNormal);
    // The preview is in the window, whole, with its picture window inside.
    const QRect shown = form->PreviewFrame()->TitleBar()->rect().translated(
        form->PreviewFrame()->TitleBar()->mapTo(form.get(), QPoint()));
    EXPECT_TRUE(form->rect().contains(shown));
}

TEST_F(MainWindow, NarrowAndWideTheListAndTheInspectorStayReadable)
{
    for (const int width : {700, 866, 1280}) {
        SCOPED_TRACE(width);
        form->resize(width, 640);
        // Lets the pending layout and resize events run, so that the widths read below belong to
        // the new size and not to the previous one.
        QApplication::processEvents();
        QTreeWidget* list = form->CategoryButtons1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QString caption = list->topLevelItem(i)->text(0);
            // The caption's width in the list's own font plus 20 pixels for what stands beside the
            // text. A caption of 90 pixels therefore needs a viewport of at least 110.
            EXPECT_LE(list->fontMetrics().horizontalAdvance(caption) + 20, list->viewport()->width())
                << caption.toStdString();
        }
        // The casts give the editors, which have different classes, the one type that a braced
        // list in a range-for needs.
        for (QWidget* editor : {static_cast<QWidget*>(form->edName), static_cast<QWidget*>(form->seVerMaj),
                                static_cast<QWidget*>(form->cbOffice[2]), static_cast<QWidget*>(form->cbBodyType)}) {
            EXPECT_GE(editor->width(), 100) << editor->objectName().toStdString();
        }
        const QList<QLabel*> labels = form->findChildren<QLabel*>(QRegularExpression(u"^lbl"_s));
        // Labels are found by object name, those beginning with "lbl". The count guards the loop
        // below, which would pass without checking anything if the search found no labels. A label
        // added to or removed from the inspector changes this number.
        EXPECT_EQ(labels.size(), 18);
        for (QLabel* label : labels)
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
}

TEST_F(MainWindow, MenusAndShortcuts)
{
    // An empty keys string means that the action has no shortcut, as an empty QKeySequence turns
    // into an empty string. toString() gives the portable form by default, so the "Ctrl+" texts
    // hold on every platform.
    struct TCase {
        QAction* action;
        const char* text;
        const char* keys;
    };
    const TCase cases[] = {
        {form->actNew, "&New", "Ctrl+N"},
        {form->actOpen, "&Open...", "Ctrl+O"},
        {form->actSave, "&Save", "Ctrl+S"},
        {form->actSaveAs, "Save &As...", ""},
        {form->actExit, "E&xit", ""},
        {form->actCopy, "&Copy", "Ctrl+Shift+C"},
        {form->actPaste, "&Paste", "Ctrl+Shift+V"},
        {form->actPasteBody, "Paste &Body", ""},
        {form->actPasteBorders, "Paste B&orders", ""},
        {form->actPasteText, "Paste &Text", ""},
        {form->actCheckForUpdates, "Check for &Updates...", ""},
        {form->actAbout, "&About Hueloomery", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.action->shortcut().toString(), QString::fromUtf8(c.keys));
    }
    // The list's context menu: Copy, Paste and the three special pastes.
    const QList<QAction*> popup = form->ElementPopup->actions();
    // The entries are indexed below, so a wrong count has to end the test here. The three special
    // pastes count as one entry, since they sit in the submenu of the third.
    ASSERT_EQ(popup.size(), 3);
    EXPECT_EQ(popup[0], form->actCopy);
    EXPECT_EQ(popup[1], form->actPaste);
    ASSERT_TRUE(popup[2]->menu());
    // Pointers are compared, not captions: the popup must hold the form's own action objects in
    // this order. Enabling or disabling one of them then shows in the popup as well.
    EXPECT_EQ(popup[2]->menu()->actions(),
              (QList<QAction*>{form->actPasteBody, form->actPasteBorders, form->actPasteText}));
}

TEST_F(MainWindow, RightClickSelectsTheItemFirstAndBesideTheItemsOpensNoMenu)
{
    QTreeWidget* list = form->CategoryButtons1;
    // The Button category is open from the start, so this child has a place on the screen. A child
    // of a closed category would have an empty rectangle and no point to click.
    QTreeWidgetItem* hot = Item(u"Button"_s, u"HotTrack"_s);
    ASSERT_TRUE(hot);
    RightClick(list->visualItemRect(hot).center());
    EXPECT_TRUE(form->ElementPopup->isVisible());
    EXPECT_EQ(form->Editor().SelectedState(), sknsHotTrack);
    // The popup has to be closed again, or the isVisible() checks below would still see this one.
    form->ElementPopup->close();

    // A category and the empty space below the items: no menu, the
    // selection stays.
    form->resize(form->width(), 1200);
    // This click closes the only open category. With nothing but the 33 category rows left, the
    // enlarged window should have free space below them, which the test needs next.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    QApplication::processEvents();
    const QPoint category = list->visualItemRect(list->topLevelItem(5)).center();
    const QPoint below(10, list->viewport()->height() - 2);
    // Makes sure that the point two pixels above the lower edge really is beside the items. With
    // an item there, the test would be checking the wrong case.
    ASSERT_EQ(list->itemAt(below), nullptr);
    for (const QPoint& pos : {category, below}) {
        RightClick(pos);
        EXPECT_FALSE(form->ElementPopup->isVisible());
        // HotTrack stays the selected state although its row is now hidden in the closed Button
        // category. The editor's selection does not depend on the row being visible.
        EXPECT_EQ(form->Editor().SelectedComponent(), skncButton);
        EXPECT_EQ(form->Editor().SelectedState(), sknsHotTrack);
    }

    // A left click on a category opens or closes it and keeps the element.
    EXPECT_FALSE(list->topLevelItem(0)->isExpanded());
    QTreeWidgetItem* dock = list->topLevelItem(2);
    ASSERT_FALSE(dock->isExpanded());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(dock).center());
    EXPECT_TRUE(dock->isExpanded());
    EXPECT_EQ(form->Editor().SelectedState(), sknsHotTrack);
}

TEST_F(MainWindow, LabelClickFocusesItsEditorAndMarksBoth)
{
    // A TColor keeps red in its lowest byte, but with three equal bytes the order does not matter:
    // this is the grey 231, 231, 231.
    const TColor mark = 0x00E7E7E7;
    struct TCase {
        QWidget* editor;
        QWidget* focused;
    };
    const TCase cases[] = {
        {form->edName, form->edName},
        {form->seVerMin, form->seVerMin},
        {form->cbBodyType, form->cbBodyType},
        {form->clText->Button(), form->clText->Button()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.editor->objectName().toStdString());
        // LabelOf() goes from an editor to its label, so the test follows the form's own pairing
        // and needs no label names. A null result means that the editor has no label to click.
        QLabel* label = form->LabelOf(c.editor);
        ASSERT_TRUE(label);
        // hasFocus() is true only in the active window, so the form is activated before each
        // click.
        form->activateWindow();
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_TRUE(c.focused->hasFocus());
        // The mark is read from the palette under the label's own background role, the colour the
        // label is meant to be painted on, so no pixels need to be grabbed.
        EXPECT_EQ(label->palette().color(label->backgroundRole()), ToQColor(mark));
        // Moving the focus to the list has to take the mark off again. It also lets the next case
        // start with its editor unfocused.
        form->CategoryButtons1->setFocus();
        EXPECT_NE(label->palette().color(label->backgroundRole()), ToQColor(mark));
    }
}

TEST_F(MainWindow, InspectorChangesReachTheSkinAndTheModifiedFlag)
{
    TSkinEditor& editor = form->Editor();
    // Name: stored on Enter, which the edit does not see.
    form->edName->setFocus();
    form->edName->setText(u"Blue"_s);
    QTest::keyClick(form->edName, Qt::Key_Return);
    EXPECT_EQ(editor.Skin().SkinName, u"Blue"_s);
    EXPECT_TRUE(editor.Modified());

    // A body type chosen in the box: written into the selected element.
    QTreeWidgetItem* pushed = Item(u"Button"_s, u"Pushed"_s);
    // Changing the current item is enough to move the editor's selection. The change of body type
    // below is then expected in Button, Pushed and not in the element selected at the start.
    form->CategoryButtons1->setCurrentItem(pushed);
    form->cbBodyType->setCurrentIndex(3);
    // Qt sends activated() for a choice made by the user, not for setCurrentIndex(), so the test
    // sends it itself after setting the index.
    Q_EMIT form->cbBodyType->activated(3);
    EXPECT_EQ(editor.Skin().Options(skncButton, sknsPushed).Body.SkinType, 3);

    // A colour chosen: written, and the list's colour globals follow.
    form->CategoryButtons1->setCurrentItem(Item(u"Window"_s, u"Normal"_s));
    form->clBody[0]->SetColor(0x00336699);
    // The handler is called by hand with the button as its sender, standing in for a colour picked
    // by the user.
    form->clBody[0]->OnChange(form->clBody[0]);
    EXPECT_EQ(editor.Skin().Options(skncWindow, sknsNormal).Body.Colors[0], TColor(0x00336699));
    // The same value must arrive in two places, the skin's option and the global for the window
    // colour. 0x00336699 is red 153, green 102 and blue 51, since red is the lowest byte.
    EXPECT_EQ(g_clSknWindow, TColor(0x00336699));

    // Copy and Paste Text through the actions, and the inspector shows it.
    // Nothing can be pasted before the first Copy.
    form->clText->SetColor(0x00010203);
    form->clText->OnChange(form->clText);
    for (QAction* a : {form->actPaste, form->actPasteBody, form->actPasteBorders, form->actPasteText})
        EXPECT_FALSE(a->isEnabled());
    // Copies the selected element, Window and Normal, whose text colour was set just above. Even
    // the partial pastes become available at once, because they take their part from this one
    // copy.
    form->actCopy->trigger();
    for (QAction* a : {form->actPaste, form->actPasteBody, form->actPasteBorders, form->actPasteText})
        EXPECT_TRUE(a->isEnabled());
    form->CategoryButtons1->setCurrentItem(Item(u"Label"_s, u"Normal"_s));
    form->actPasteText->trigger();
    // The inspector is checked as well as the skin. If it kept the label's former colour after the
    // paste, it would show a value that the skin no longer holds.
    EXPECT_EQ(form->clText->Color(), TColor(0x00010203));
    EXPECT_EQ(editor.Skin().Options(skncLabel, sknsNormal).TextColor, TColor(0x00010203));
}

TEST_F(MainWindow, ClosingAsksAboutUnsavedChanges)
{
    struct TCase {
        const char* what;
        bool modified;
        int answer;
        bool closes;
        int boxes;  // question and warning
    };
    // In the first row the answer is never asked for. It is Cancel so that a question shown by
    // mistake would also keep the window open and fail both checks.
    const TCase cases[] = {
        {"unchanged", false, IDCANCEL, true, 0},
        {"changed, No", true, IDNO, true, 1},
        {"changed, Cancel", true, IDCANCEL, false, 1},
        // Yes with the empty name of a fresh skin: the save is refused.
        {"changed, Yes, no name", true, IDYES, false, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh window, as the one before may have been closed or changed. The
        // manager is declared first and so is destroyed after the window.
        TSkinManager own;
        RegisterEditorSkins(own);
        TForm1 window(own);
        window.show();
        if (c.modified) {
            // Pasting the element's own text back marks the skin as modified without giving it a
            // name. The last case depends on the name still being empty.
            window.Editor().Copy();
            window.Editor().Paste(TPasteKind::Text);
        }
        QStringList boxes;
        TScopedMessageBoxHook hook([&](const QString& text, const QString& caption, unsigned type) {
            boxes << text + u" | "_s + caption;
            // The low four bits of the type hold the set of buttons. The Yes, No, Cancel question
            // gets the answer of the case; other boxes, such as the warning about the name, are
            // answered with OK.
            return (type & 0xF) == MB_YESNOCANCEL ? c.answer : int(IDOK);
        });
        // close() returns false when the window refuses to close, as it must after Cancel and
        // after a save that did not happen.
        EXPECT_EQ(window.close(), c.closes);
        EXPECT_EQ(boxes.size(), c.boxes) << boxes.join(u'\n').toStdString();
        if (c.boxes > 0) {
            EXPECT_EQ(boxes[0], u"Save changes to the current skin? | Untitled - Hueloomery"_s);
        }
        if (c.boxes > 1) {
            EXPECT_TRUE(boxes[1].startsWith(u"The Skin Name cannot be empty."_s));
        }
    }
}

// A name typed but not yet left is a change New and Open ask about, as
// Save and closing take it.
TEST_F(MainWindow, NewAndOpenAskAboutANameStillBeingTyped)
{
    for (QAction* command : {form->actNew, form->actOpen}) {
        SCOPED_TRACE(command->objectName().toStdString());
        form->edName->setFocus();
        // With the old text selected, the typed letters replace it. Otherwise the second round
        // would add to the first and give "GreenGreen".
        form->edName->selectAll();
        QTest::keyClicks(form->edName, u"Green"_s);
        QStringList boxes;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            boxes << text;
            // Cancel stops the command before the skin is replaced, so the name can still be
            // checked in the skin and in the field.
            return int(IDCANCEL);
        });
        command->trigger();
        EXPECT_EQ(boxes, QStringList{u"Save changes to the current skin?"_s});
        // No Enter was pressed and the focus was not moved, so the name can have reached the skin
        // only through the command itself.
        EXPECT_EQ(form->Editor().Skin().SkinName, u"Green"_s);
        EXPECT_EQ(form->edName->text(), u"Green"_s);
    }
}

TEST(ElementSample, EmptyElementsShowThePatternOthersTheirSample)
{
    TSkinOptions skin;
    skin.Options(skncButton, sknsNormal).Body = {0, {0x000000FF, clNone, clNone, clNone}};  // red
    skin.Options(skncLabel, sknsDisabled).TextColor = 0x00FF0000;  // text only: no pattern
    // The sample's margin is filled from this global, not from the skin passed in. Pure green
    // stands out from the black image, the red body, and the white and grey of the pattern.
    g_clSknWindow = 0x0000FF00;
    struct TCase {
        TSpTBXSkinComponentsType component;
        TSpTBXSkinStatesType state;
        bool pattern;
        QColor inside;  // inside the drawing area, when known
    };
    // HotTrack is empty and shows the pattern although Normal of the same component has a body:
    // each state is judged alone. Window shows it too, because the green is set in the global and
    // not in this skin.
    const TCase cases[] = {
        {skncButton, sknsNormal, false, Qt::red},
        {skncButton, sknsHotTrack, true, QColor()},
        {skncLabel, sknsDisabled, false, QColor()},
        {skncWindow, sknsNormal, true, QColor()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(TSkinOptions::ComponentName(c.component).toStdString() + "." +
                     TSkinOptions::StateName(c.state).toStdString());
        for (const bool selected : {false, true}) {
            QImage image(120, 42, QImage::Format_RGB32);
            // Black is the colour of pixels that were not painted, so a margin left out by the
            // drawing would not pass as green.
            image.fill(Qt::black);
            {
                // The inner block ends the painter before the image is read.
                QPainter p(&image);
                TForm1::PaintElementSample(&p, image.rect(), skin, c.component, c.state, selected);
            }
            // The margin is the window colour, with the selection frame.
            EXPECT_EQ(QColor(image.pixel(3, 20)), QColor(Qt::green));
            // The selection frame lies on the outermost pixels: column 0 keeps the window colour
            // only when the element is not selected, while column 3 keeps it in both cases.
            EXPECT_EQ(QColor(image.pixel(0, 20)) == QColor(Qt::green), !selected);
            // Collects the colours inside a margin of 8 pixels: 120 - 8 = 112 and 42 - 8 = 34 are
            // the limits, which makes 104 by 26 pixels.
            std::set<QRgb> area;
            for (int x = 8; x < 112; ++x)
                for (int y = 8; y < 34; ++y)
                    area.insert(image.pixel(x, y));
            // Both colours of the pattern have to be present, since a single white or grey could
            // also come from a sample's body or text.
            const bool hatched = area.count(qRgb(255, 255, 255)) && area.count(qRgb(0xB0, 0xB0, 0xB0));
            EXPECT_EQ(hatched, c.pattern);
            if (c.inside.isValid()) {
                EXPECT_EQ(QColor(image.pixel(8, 8)), c.inside);
            }
        }
    }
    // The global outlives this test, so the default colours are put back for those that run after
    // it.
    SetDefaultSkinColors();
}

TEST(HelpLinks, OnlyWebAddressesAreOpened)
{
    QList<QUrl> opened;
    const auto before = TForm1::OpenUrlHandler;
    // Takes the place of the real handler, so no browser is started. It refers to the local list
    // and must therefore be replaced again before the test returns.
    TForm1::OpenUrlHandler = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    struct TCase {
        QString url;
        bool opens;
    };
    const TCase cases[] = {
        {u"https://www.example.org/hueloomery/index.htm"_s, true},
        {u"http://example.org/x#downloads"_s, true},
        {u"HTTPS://EXAMPLE.ORG/"_s, true},
        {QString(), false},
        {u"   "_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"ftp://example.org/"_s, false},
        {u"/hueloomery/index.htm"_s, false},
        {u"https://"_s, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opened.clear();
        EXPECT_EQ(TForm1::OpenUrl(c.url), c.opens);
        // The return value and the call are checked separately: a refused address must not reach
        // the handler at all.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
    TForm1::OpenUrlHandler = before;

    struct TUrlCase {
        QString host, anchor, url;
    };
    // A host without a scheme gets https, while a given http is kept. A slash at the end of the
    // host is not doubled, and an empty anchor adds no "#".
    const TUrlCase urls[] = {
        {u"www.example.org"_s, QString(), u"https://www.example.org/hueloomery/index.htm"_s},
        {u"https://www.example.org/"_s, u"downloads"_s, u"https://www.example.org/hueloomery/index.htm#downloads"_s},
        {u"http://intranet"_s, QString(), u"http://intranet/hueloomery/index.htm"_s},
    };
    for (const TUrlCase& c : urls)
        EXPECT_EQ(TForm1::HelpUrl(c.host, c.anchor), c.url);
    EXPECT_TRUE(TForm1::HelpUrl(TForm1::HelpHost).startsWith(u"https://"_s));
}

}  // namespace tst_frmMain
