/*
 * Checks who owns a dialog, which font it takes, how the layout helpers move and size widgets, and
 * how the wait box gets its texts in two languages. Several tests depend on process-wide state,
 * namely the open main windows, the default font name and the language manager. Each sets up that
 * state before it creates the dialog under test, and the font name and the language state are put
 * back or torn down afterwards.
 */
#include "bsPolyglotUn.h"
#include "qvForms.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvTestUtil.h"
#include "qvWaitBox.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(QVForm, OwnedByTheMainWindowUnlessToldOtherwise)
{
    QMainWindow main;
    main.setObjectName(u"MainReaderForm"_s);
    QMainWindow other;  // a second main window does not confuse the choice
    EXPECT_EQ(ApplicationMainForm(), &main);

    TQVForm owned;
    EXPECT_TRUE(owned.SetWndParentToMainForm());
    EXPECT_EQ(owned.parentWidget(), &main);
    // A widget with a parent is normally drawn inside it. The dialog has to stay a window of its
    // own although the main window is now its parent.
    EXPECT_TRUE(owned.isWindow());

    QObject owner;
    auto* free = new TQVForm(&owner, false);
    EXPECT_FALSE(free->SetWndParentToMainForm());
    EXPECT_EQ(free->parentWidget(), nullptr);
    // windowHandle() is null until the native window is created, and winId() forces that without
    // showing the dialog.
    free->winId();  // the window exists: it has no owner window either
    ASSERT_NE(free->windowHandle(), nullptr);
    EXPECT_EQ(free->windowHandle()->transientParent(), nullptr);

    // The owner still frees the dialog.
    QPointer<TQVForm> watch(free);
    {
        QObject shortLived;
        auto* second = new TQVForm(&shortLived, false);
        // The watch now follows the second dialog, which has to go when shortLived leaves this
        // block.
        watch = second;
    }
    EXPECT_TRUE(watch.isNull());
}

TEST(QVForm, WithoutAMainWindowNoOwnerWindow)
{
    EXPECT_EQ(ApplicationMainForm(), nullptr);
    TQVForm form;
    EXPECT_EQ(form.parentWidget(), nullptr);
}

TEST(QVForm, FontIsTheInterfaceFont)
{
    // The name is read while the form is constructed, so it is set first. The old value is put
    // back because the other tests in this process share it.
    const QString old = g_DefaultFontName;
    g_DefaultFontName = u"DejaVu Serif"_s;
    TQVForm form(nullptr, false);
    EXPECT_EQ(form.font().family(), u"DejaVu Serif"_s);
    g_DefaultFontName = old;
}

TEST(LayoutHelpers, PlaceControlsBesideEachOther)
{
    QWidget parent;
    parent.resize(300, 200);
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    // Run before each case, since the cases move and resize the same two widgets. Here a spans x
    // 20 to 120.
    auto reset = [&] {
        a->setGeometry(20, 30, 100, 20);
        b->setGeometry(0, 70, 50, 25);
    };
    // Worked from the start positions: after a is 120 + 10 = 130, below it is 30 + 20 + 6 = 56,
    // and right-aligned is 120 - 50 = 70. Too wide in the parent leaves 300 - 260 - 10 = 30. The
    // last case passes b first, so b goes before a, at 20 - 6 - 50 = -36. The horizontal helpers
    // leave the top alone.
    const struct {
        const char* name;
        std::function<void()> run;
        QRect wantB;
    } cases[] = {
        {"put after", [&] { ASPutAfter(a, b); }, QRect(130, 70, 50, 25)},
        {"put after a position", [&] { ASPutAfter(200, b); }, QRect(210, 70, 50, 25)},
        {"put below", [&] { ASPutBelow(a, b); }, QRect(0, 56, 50, 25)},
        {"align right", [&] { ASAlightRight(a, b); }, QRect(70, 70, 50, 25)},
        {"min width grows", [&] { ASMinWidth(b, 80); }, QRect(0, 70, 80, 25)},
        {"min width never shrinks", [&] { ASMinWidth(b, 10); }, QRect(0, 70, 50, 25)},
        {"in parent: fits", [&] { ASInParentW(b); }, QRect(0, 70, 50, 25)},
        {"in parent: too wide", [&] { b->setGeometry(260, 70, 100, 25); ASInParentW(b); }, QRect(260, 70, 30, 25)},
        {"put before", [&] { b->move(200, 70); ASPutBefore(b, a); }, QRect(-36, 70, 50, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.run();
        EXPECT_EQ(b->geometry(), c.wantB);
    }
}

TEST(LayoutHelpers, AutoWidthFollowsTheText)
{
    QLabel label(u"A rather long caption"_s);
    const int want = QFontMetrics(label.font()).horizontalAdvance(label.text()) + 20;
    // Starts far too narrow, so the label has to grow to the text's width plus 20.
    label.resize(5, 20);
    ASAutoWidth(&label);
    EXPECT_EQ(label.width(), want);
    label.resize(1000, 20);
    // With true the width may grow but not shrink, so 1000 stays. The next call, without it, goes
    // back to the text's width.
    ASAutoWidth(&label, true);
    EXPECT_EQ(label.width(), 1000) << "no shrinking asked";
    ASAutoWidth(&label);
    EXPECT_EQ(label.width(), want);
    QPushButton button(u"OK"_s);
    ASAutoWidth(&button);
    EXPECT_EQ(button.width(), QFontMetrics(button.font()).horizontalAdvance(u"OK"_s) + 20);
}

class WaitBox : public ::testing::Test {
protected:
    // Clears what an earlier test may have left, then builds the core and the manager. Both
    // language files are on disk before the manager is given their directory.
    void SetUp() override
    {
        qvLocalizationFinalize();
        TbsCorePolyglot::CreateCore();
        g_polMgr = new TbsPolyglotManager();
        qvtest::WriteAll(dir.filePath(u"English.lng"_s), "[_main_]\nname=English\n");
        // The two escaped bytes are the UTF-8 form of the umlaut in the caption. The section is
        // the form's class name, and the keys name the form's own caption or a child's.
        qvtest::WriteAll(dir.filePath(u"Deutsch.lng"_s), "[_main_]\nname=Deutsch\n[TfrmWait]\n"
                                                          "Caption='Arbeit l\xC3\xA4uft'\n"
                                                          "lblWait.Caption='Bitte warten...'\n");
        g_polMgr->SetLangsDir(dir.path());
    }
    void TearDown() override { qvLocalizationFinalize(); }
    QTemporaryDir dir;
};

TEST_F(WaitBox, TextsAndTranslation)
{
    // The English file has no section for the wait box, so the texts built into the form stay.
    g_polMgr->SetCurrentLang(u"English"_s);
    {
        TfrmWait box;
        EXPECT_EQ(box.windowTitle(), u"Work in progress"_s);
        EXPECT_EQ(box.GetWaitMessage(), u"Please, wait..."_s);
        box.show();
        box.SetWaitMessasge(u"Compressing..."_s);
        EXPECT_EQ(box.GetWaitMessage(), u"Compressing..."_s);
        // The message is held by the label itself, found here under the same object name that the
        // language file uses in its key.
        EXPECT_EQ(box.findChild<QLabel*>(u"lblWait"_s)->text(), u"Compressing..."_s);
    }
    g_polMgr->SetCurrentLang(u"Deutsch"_s);
    // Created after the switch to German and never shown, so the texts have to be translated by
    // the time construction ends.
    TfrmWait box;
    EXPECT_EQ(box.windowTitle(), u"Arbeit läuft"_s);
    EXPECT_EQ(box.GetWaitMessage(), u"Bitte warten..."_s);
}

}  // namespace
