/*
 * Checks the preview of the edited skin and the dialog that makes a new one. The tests set up a
 * manager with the editor's skin, build the frame or the dialog on it and change the manager's
 * current skin in place. A broadcast then carries the change to the sample controls, whose
 * colours, states and painted pixels are compared. The colour globals belong to the whole process,
 * so the test that sets the list colours puts the defaults back at its end.
 */
#include "frmNewSkin.h"
#include "frmPreviewFrame.h"
#include "qvEditorSkins.h"

#include "qvDockManager.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvSkin.h"
#include "qvTestUtil.h"
#include "qvVirtualStringTreeEx.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The editor's start: its skins registered, "EditorSkin" chosen.
struct TPvEditorSkins {
    // The tests create this struct before the frame or dialog that uses the manager, so the
    // manager is destroyed after them.
    TSkinManager manager;
    TPvEditorSkins()
    {
        // SetSkin() chooses by name, so the skins have to be registered first. The choice is made
        // here because these tests build no main window to do it.
        RegisterEditorSkins(manager);
        manager.SetSkin(kEditorSkinName);
    }
};

// Reads the displayed texts of one column for the direct children of parent, in row order.
// Grandchildren are not visited, and a node without children gives an empty list.
QStringList PvTexts(const QAbstractItemModel* model, const QModelIndex& parent, int column)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(parent); ++r)
        texts << model->index(r, column, parent).data().toString();
    return texts;
}

TEST(PreviewFrame, SampleTreeHoldsTwentyNodesAndTheChildrenOfThreeAndSeven)
{
    TPvEditorSkins skins;
    TPreviewFrame frame(skins.manager);
    const TVirtualStringTreeEx* vt = frame.Tree();
    ASSERT_NE(vt, nullptr);
    EXPECT_EQ(vt->toolTip(), u"ListItem and Header colors are used for Virtual Tree"_s);
    // Filled twice, as every applied change does: still twenty.
    frame.FillVirtualTreeSample();
    const QAbstractItemModel* m = vt->model();
    ASSERT_EQ(m->rowCount(), 20);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), u"Column 1"_s);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), u"Column 2"_s);
    EXPECT_FALSE(vt->isHeaderHidden());
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        // Captions count from 1 and model rows from 0, so "Node 3" is row 2.
        const QModelIndex node = m->index(i - 1, 0);
        EXPECT_EQ(node.data().toString(), u"Node %1"_s.arg(i));
        EXPECT_EQ(m->index(i - 1, 1).data().toString(), u"Column 2 - Node %1"_s.arg(i));
        const bool parent = i == 3 || i == 7;
        if (!parent) {
            EXPECT_EQ(m->rowCount(node), 0);
            continue;
        }
        EXPECT_TRUE(vt->isExpanded(node));
        EXPECT_EQ(PvTexts(m, node, 0), (QStringList{u"Child 1 of Node %1"_s.arg(i), u"Child 2 of Node %1"_s.arg(i),
                                                    u"Child 3 of Node %1"_s.arg(i)}));
        // value(2) gives an empty string when there are fewer than three children, so a short list
        // fails the comparison and does not stop the program.
        EXPECT_EQ(PvTexts(m, node, 1).value(2), u"Column 2 - Child 3 of Node %1"_s.arg(i));
    }
}

TEST(PreviewFrame, ListColoursChangedInTheSkinReachTheTreeAtOnce)
{
    TPvEditorSkins skins;
    TPreviewFrame frame(skins.manager);
    // A reference to the live skin, not a copy: the assignments below change what the manager
    // hands out, but tell nobody about it.
    TSkinOptionCategory& list = skins.manager.CurrentSkin().Options(skncListItem, sknsNormal);
    list.Body = {0, {0x00123456, clNone, clNone, clNone}};
    list.TextColor = 0x00ABCDEF;
    // The order matters: first the change is announced, then the frame renews the globals and its
    // tree. The checks below look at both, the global and the tree's own colours.
    skins.manager.BroadcastSkinNotification();
    frame.UpdateGlobalColors();
    EXPECT_EQ(g_clSknListNormal, 0x00123456);
    EXPECT_EQ(frame.Tree()->Color(), 0x00123456);
    EXPECT_EQ(frame.Tree()->FontColor(), 0x00ABCDEF);
    // The list colours set above would otherwise stay in the globals for the tests that follow.
    SetDefaultSkinColors();
}

TEST(PreviewFrame, SampleControlsShowTheirStatesAndClicksDoNotChangeThem)
{
    TPvEditorSkins skins;
    TPreviewFrame frame(skins.manager);
    frame.show();
    QWidget* w = frame.TitleBar();
    EXPECT_EQ(frame.size(), QSize(404, 459));
    EXPECT_EQ(w->size(), QSize(354, 404));
    const QTabWidget* tabs = frame.Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0) + u'|' + tabs->tabText(1) + u'|' + tabs->tabText(2), u"Controls|Panels|Virtual Tree"_s);

    for (const char* prefix : {"chk", "rb"}) {
        SCOPED_TRACE(prefix);
        // Prefix and state make the object name, as in "chkNormal" or "rbChecked", so check boxes
        // and radio buttons go through the same steps.
        auto* normal = w->findChild<QAbstractButton*>(QLatin1String(prefix) + u"Normal"_s);
        auto* checked = w->findChild<QAbstractButton*>(QLatin1String(prefix) + u"Checked"_s);
        auto* disabled = w->findChild<QAbstractButton*>(QLatin1String(prefix) + u"Disabled"_s);
        ASSERT_TRUE(normal && checked && disabled);
        EXPECT_FALSE(disabled->isEnabled());
        // The states are checked after each of two clicks. A box that toggles would be back at its
        // first state after the second, and a single check at the end would miss it.
        for (int click = 0; click < 2; ++click) {
            // Six pixels from the left at half height, where the box or circle is drawn, so the
            // click hits the part that would react.
            QTest::mouseClick(normal, Qt::LeftButton, {}, QPoint(6, normal->height() / 2));
            QTest::mouseClick(checked, Qt::LeftButton, {}, QPoint(6, checked->height() / 2));
            EXPECT_FALSE(normal->isChecked());
            EXPECT_TRUE(checked->isChecked());
        }
    }
    const auto* progress = w->findChild<QProgressBar*>(u"ProgressBar"_s);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(), u"30%"_s);
    EXPECT_EQ(w->findChild<QSlider*>(u"TrackBar"_s)->value(), 3);
    EXPECT_TRUE(w->findChild<QLineEdit*>(u"GlobalSknColorEd"_s)->isReadOnly());

    // The dockable panel stays when asked to close.
    auto* panel = w->findChild<TSpTBXDockablePanel*>(u"DockablePanel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Caption(), u"Dockable Panel"_s);
    // Triggers the close action directly, so the test does not depend on where the button is
    // drawn.
    panel->CloseButton()->trigger();
    EXPECT_TRUE(panel->PanelVisible());
    EXPECT_TRUE(panel->DockLocked());
    // A locked panel has to refuse the drag from the start, and the check after it makes sure that
    // the attempt did not leave it floating.
    EXPECT_FALSE(panel->DragStart(panel->mapToGlobal(QPoint(5, 5))));
    EXPECT_FALSE(panel->Floating());

    // The sample popup menu holds the items of "MenuBar Item".
    QStringList items;
    // Puts each item into one text: "*" marks a checked item, "~" a disabled one and "-" a
    // separator. "Disabled Checked Item*~" is therefore both checked and disabled, and one
    // comparison covers order, captions and states.
    for (const QAction* a : frame.PopupMenu()->actions())
        items << (a->isSeparator() ? u"-"_s : a->text() + (a->isChecked() ? u"*"_s : QString()) +
                                                   (a->isEnabled() ? QString() : u"~"_s));
    EXPECT_EQ(items.join(u'|'), u"Item|Checked Item*|Radio Item*|-|Disabled Item~|Disabled Checked Item*~|"
                                u"Disabled Radio Item*~"_s);
}

TEST(PreviewFrame, TheSamplesTakeTheEditedSkinAndLeaveTheApplicationsLookAlone)
{
    TPvEditorSkins skins;
    const QString appStyle = QApplication::style()->name();
    TPreviewFrame frame(skins.manager);
    auto* button = frame.TitleBar()->findChild<QPushButton*>(u"GlobalSknColorBut"_s);
    ASSERT_NE(button, nullptr);
    // A loud button body: the sample shows it after the change.
    skins.manager.CurrentSkin().Options(skncButton, sknsNormal).Body = {0, {0x000000FF, clNone, clNone, clNone}};
    skins.manager.BroadcastSkinNotification();
    const QImage shot = button->grab().toImage();
    // Three pixels below the top edge at half the width, which is above the caption, so the pixel
    // shows the body and not a letter.
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 3)), QColor(255, 0, 0));
    EXPECT_EQ(QApplication::style()->name(), appStyle);
    // A button of the same size outside the frame, read at the same place. If the skin had been
    // set for the whole application, this one would be red too.
    QPushButton outside(u"elsewhere"_s);
    outside.resize(button->size());
    const QImage plain = outside.grab().toImage();
    EXPECT_NE(QColor(plain.pixel(plain.width() / 2, 3)), QColor(255, 0, 0));
}

TEST(PreviewFrame, ScreenshotIsTheWindowWithThePopupMenuAtItsPlace)
{
    TPvEditorSkins skins;
    ASSERT_TRUE(CreateNewSkin(skins.manager, {u"Shot"_s, QString(), 1, 0, true, u"Office XP"_s}));
    TPreviewFrame frame(skins.manager);
    frame.UpdateGlobalColors();
    frame.show();
    // Starts on the last tab, so that finding the first one current afterwards proves that taking
    // the screenshot switched to it.
    frame.Tabs()->setCurrentIndex(2);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"blue.png"_s);
    QString error;
    ASSERT_TRUE(frame.SaveScreenshot(path, &error)) << error.toStdString();
    EXPECT_EQ(frame.Tabs()->currentIndex(), 0);

    QImage shot(path, "PNG");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(354, 404));
    // Taken after the screenshot, with the same tab in front, so the two pictures should differ
    // just where the popup was drawn.
    const QImage window = frame.TitleBar()->grab().toImage();
    ASSERT_EQ(window.size(), shot.size());
    // The popup's corner: its frame colour at (width - 150, 28), the window
    // itself just above and to the left of it.
    const QPoint corner(shot.width() - TPreviewFrame::kPopupFromRight, TPreviewFrame::kPopupFromTop);
    const TColor popupEdge = skins.manager.CurrentSkin().Options(skncPopup, sknsNormal).Borders.Colors[0];
    EXPECT_EQ(QColor(shot.pixel(corner)), ToQColor(popupEdge));
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            differing += shot.pixel(corner + QPoint(x, y)) != window.pixel(corner + QPoint(x, y));
    // More than half of the 400 pixels compared must differ. Not all of them can be asked for, as
    // the popup and the window may share a colour at some points.
    EXPECT_GT(differing, 200);
    EXPECT_EQ(shot.pixel(corner - QPoint(2, 2)), window.pixel(corner - QPoint(2, 2)));
    EXPECT_EQ(shot.pixel(10, 200), window.pixel(10, 200));
}

TEST(PreviewFrame, ScreenshotThatCannotBeWrittenSaysWhyAndKeepsTheOldFile)
{
    TPvEditorSkins skins;
    TPreviewFrame frame(skins.manager);
    QTemporaryDir dir;
    const QString old = dir.filePath(u"old.png"_s);
    qvtest::WriteAll(old, "previous picture");
    // Neither path can be written: the first lies in a folder that does not exist, the second uses
    // the existing picture as if it were a folder.
    const QString cases[] = {dir.filePath(u"missing/folder/x.png"_s), old + u"/inside.png"_s};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(frame.SaveScreenshot(path, &error));
        // The reason alone: the editor's message names the picture's file
        // (not the temporary one it was written to).
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(path)) << error.toStdString();
        // A failed save must not leave an empty or half-written file under the name asked for.
        EXPECT_FALSE(QFile::exists(path));
    }
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("previous picture"));
}

// ---- the "New Skin" dialog ----

TEST(NewSkinDialog, FieldsTemplateListAndWhatOkMakes)
{
    TPvEditorSkins skins;
    QMainWindow owner;
    // The owner is not shown, but its geometry is set, because the dialog's position is compared
    // with the owner's centre below.
    owner.setGeometry(100, 100, 800, 600);
    TNewSkinForm dialog(skins.manager, &owner);
    EXPECT_EQ(dialog.windowTitle(), u"New Skin"_s);
    EXPECT_EQ(dialog.size(), QSize(330, 251));
    auto* use = dialog.findChild<QCheckBox*>();
    auto* list = dialog.findChild<QComboBox*>();
    ASSERT_TRUE(use && list);
    // The "&" that marks the access key is removed, so the key can move to another letter without
    // failing the test.
    EXPECT_EQ(use->text().remove(u'&'), u"Use Skin Template"_s);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->currentText(), u"Athen"_s);
    EXPECT_EQ(list->count(), TemplateSkinNames().size());
    const TNewSkinFields fresh = dialog.Fields();
    EXPECT_EQ(fresh.VerMaj, 1);
    EXPECT_EQ(fresh.VerMin, 0);
    EXPECT_FALSE(fresh.UseTemplate);

    use->setChecked(true);
    EXPECT_TRUE(list->isEnabled());
    list->setCurrentText(u"Office XP"_s);
    dialog.findChild<QLineEdit*>(u"edtName"_s)->setText(u"Mine"_s);
    dialog.findChild<QLineEdit*>(u"edtAuthor"_s)->setText(u"Ann"_s);
    dialog.findChild<QSpinBox*>(u"spnVerMaj"_s)->setValue(2);
    dialog.findChild<QSpinBox*>(u"spnVerMin"_s)->setValue(5);
    dialog.show();
    // Centred (the window frames may differ by a pixel or two).
    EXPECT_LE((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 4);
    // Switching the template off and on again must not lose the chosen entry: the skin made at the
    // end is still compared with Office XP.
    use->setChecked(false);
    EXPECT_FALSE(list->isEnabled());
    use->setChecked(true);

    // Esc closes without a new skin; OK makes it before the dialog is gone.
    const TSkinOptions before = skins.manager.CurrentSkin();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(skins.manager.CurrentSkin(), before);
    dialog.show();
    // Stands in for the OK button. The skin is already there when accept() returns, while the
    // dialog object still exists.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TSkinOptions& made = skins.manager.CurrentSkin();
    EXPECT_EQ(made.SkinName, u"Mine"_s);
    EXPECT_EQ(made.SkinAuthor, u"Ann"_s);
    EXPECT_EQ(made.VerMaj, 2);
    EXPECT_EQ(made.VerMin, 5);
    // Loads the template by itself for comparison. Name, author and version come from the fields,
    // while an element such as the HotTrack button has to be the template's own.
    TSkinOptions xp;
    ASSERT_TRUE(xp.LoadFromFile(u":/skintemplates/Office XP.skn"_s));
    EXPECT_EQ(made.Options(skncButton, sknsHotTrack), xp.Options(skncButton, sknsHotTrack));
}

}  // namespace
