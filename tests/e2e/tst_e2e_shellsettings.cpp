// Scenarios written with the book-view and shell work of this round.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QElapsedTimer>
#include <QThread>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

const QString kFirstPanel = u"_bible_view_dock_1"_s;

QJsonObject Toolbar(const QJsonObject& state, const QString& name)
{
    for (const QJsonValue& v : state.value(u"docks"_s).toObject().value(u"toolbars"_s).toArray())
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

bool ItemChecked(const QJsonObject& state, const QString& item)
{
    return state.value(u"docks"_s).toObject().value(u"toolbarItems"_s).toObject().value(item).toBool();
}

int Scheme(const QJsonObject& state)
{
    return state.value(u"docks"_s).toObject().value(u"scheme"_s).toInt(-1);
}

// The action named name of the open menu named menu; invalid when none.
TWidget MenuAction(TProgram& app, const QString& menu, const QString& name)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != menu)
            continue;
        for (const QJsonValue& a : w.value(u"actions"_s).toArray())
            if (name.isEmpty() ? a.toObject().value(u"name"_s).toString().startsWith(u"__layout__"_s)
                               : a.toObject().value(u"name"_s).toString() == name)
                return TWidget{a.toObject()};
    }
    return {};
}

testing::AssertionResult WaitForMenuAction(TProgram& app, const QString& menu, const QString& name, TWidget& found)
{
    QElapsedTimer t;
    t.start();
    while (!(found = MenuAction(app, menu, name)).valid()) {
        if (!app.Running())
            return testing::AssertionFailure() << "the program ended";
        if (t.elapsed() > Scaled(5000))
            return testing::AssertionFailure() << "no item " << name.toStdString() << " in the menu " << menu.toStdString();
        QThread::msleep(kPollMs);
    }
    return testing::AssertionSuccess();
}

// Picks a caption colour scheme from the system menu of the first view's
// panel, as a reader does: the menu, the "Caption color" submenu, the item.
testing::AssertionResult PickCaptionScheme(TProgram& app, const QString& item)
{
    if (testing::AssertionResult r = app.ClickWidget(u"SystemItem"_s, kFirstPanel); !r)
        return r;
    TWidget sub, entry;
    QElapsedTimer t;
    t.start();
    // The system menu carries no name of its own: the submenu's entry is
    // found in whichever menu is open.
    while (!(sub = [&] {
                 for (const QJsonValue& v : app.Widgets())
                     if (v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                         for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                             if (a.toObject().value(u"name"_s).toString() == u"rc_wctx_caption_color"_s)
                                 return TWidget{a.toObject()};
                 return TWidget{};
             }())
                .valid()) {
        if (t.elapsed() > Scaled(5000))
            return testing::AssertionFailure() << "the panel's menu shows no \"Caption color\"";
        QThread::msleep(kPollMs);
    }
    MoveTo(sub.center());
    if (testing::AssertionResult r = WaitForMenuAction(app, u"rc_wctx_caption_color"_s, item, entry); !r)
        return r;
    MoveTo(entry.center());
    Click(entry.center());
    return testing::AssertionSuccess();
}

// Drags a toolbar by its handle to a point of the screen, as a hand does:
// the button goes down on the handle (where the style draws it, as the
// channel reports it), the first move leaves the toolbar's row across it,
// so the toolbar comes loose (it follows the pointer as a window of its
// own) instead of sliding along the row, then it goes over the place and is
// let go there.
testing::AssertionResult DragToolbar(TProgram& app, const QString& name, QPoint to)
{
    const QJsonObject bar = Toolbar(app.State(), name);
    const QRect handle = RectOf(bar.value(u"handle"_s).toObject());
    if (handle.isEmpty())
        return testing::AssertionFailure() << "the toolbar " << name.toStdString() << " shows no handle";
    const QPoint grip = handle.center();
    MoveTo(grip);
    Press(grip);
    // Past the start distance of a drag and out of the row in one move.
    const QRect r = RectOf(bar);
    const QPoint loose = r.width() >= r.height() ? QPoint(grip.x(), r.bottom() + 40) : QPoint(r.right() + 40, grip.y());
    DragTo(grip, loose, 60);
    if (testing::AssertionResult ok = app.WaitFor(u"the toolbar loose"_s, [&](const QJsonObject& s) {
            return Toolbar(s, name).value(u"floating"_s).toBool();
        }, 5000);
        !ok) {
        Release();
        return ok;
    }
    DragTo(loose, to, 20);
    // A last small move over the place, on its own, so the window has seen
    // the pointer there before the button goes.
    MoveTo(to + QPoint(2, 0));
    MoveTo(to);
    Release();
    return app.WaitFor(u"the toolbar back in the window"_s, [&](const QJsonObject& s) {
        return !Toolbar(s, name).value(u"floating"_s).toBool();
    }, 5000);
}

}  // namespace

// The reader picks caption colour scheme 1, hides the "View options"
// toolbar and drags the Bible text formatting toolbar to the bottom edge:
// all of it is there again after a restart, with the check marks of
// View > Toolbars; a layout saved then brings the toolbars back after they
// were changed again.
TEST_F(E2eTest, CaptionSchemeAndToolbarsComeBackAfterARestartAndWithALayout)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the toolbars"_s, [](const QJsonObject& s) {
        return Toolbar(s, u"tlbxApp"_s).value(u"shown"_s).toBool() && Toolbar(s, u"tlbxFmt"_s).value(u"w"_s).toInt() > 0;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_NE(Scheme(App().LastState()), 1);

    ASSERT_TRUE(PickCaptionScheme(App(), u"rc_wctx_cc_sch1"_s));
    ASSERT_TRUE(App().WaitFor(u"scheme 1"_s, [](const QJsonObject& s) { return Scheme(s) == 1; }));

    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"cmdViewTlbOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the view options toolbar hidden"_s, [](const QJsonObject& s) {
        return !Toolbar(s, u"tlbxApp"_s).value(u"shown"_s).toBool() && !ItemChecked(s, u"cmdViewTlbOptions"_s);
    })) << Describe(App().LastState()).toStdString();

    // The formatting toolbar shows while the window is up; it is dragged
    // to the bottom of the window.
    const TWidget status = App().FindWidget(u"stBar"_s);
    ASSERT_TRUE(status.valid());
    ASSERT_TRUE(DragToolbar(App(), u"tlbxFmt"_s, QPoint(status.rect().left() + 200, status.rect().top() - 6)));
    ASSERT_TRUE(App().WaitFor(u"the formatting toolbar at the bottom"_s, [](const QJsonObject& s) {
        return Toolbar(s, u"tlbxFmt"_s).value(u"area"_s).toInt() == int(Qt::BottomToolBarArea);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"before-restart"_s);

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"scheme and toolbars back"_s, [](const QJsonObject& s) {
        return ShowsAVerse(s) && Scheme(s) == 1 && !Toolbar(s, u"tlbxApp"_s).value(u"shown"_s).toBool() &&
               !ItemChecked(s, u"cmdViewTlbOptions"_s) && ItemChecked(s, u"cmdViewTlbBFmt"_s) &&
               Toolbar(s, u"tlbxFmt"_s).value(u"area"_s).toInt() == int(Qt::BottomToolBarArea);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"after-restart"_s);

    // Saved as a layout of the reader's own.
    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdSaveCurrentLayout"_s));
    TWidget edit;
    ASSERT_TRUE(App().WaitForWidget(u"txtLtSave"_s, edit));
    Click(edit.center());
    Type(u"Toolbars"_s);
    Key(u"Return"_s);

    // Changed: the toolbar shown again, the formatting one back on top.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"cmdViewTlbOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the view options toolbar shown"_s, [](const QJsonObject& s) {
        return Toolbar(s, u"tlbxApp"_s).value(u"shown"_s).toBool() && ItemChecked(s, u"cmdViewTlbOptions"_s);
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject app = Toolbar(App().LastState(), u"tlbxApp"_s);
    ASSERT_TRUE(DragToolbar(App(), u"tlbxFmt"_s, QPoint(RectOf(app).right() + 30, RectOf(app).center().y())));
    ASSERT_TRUE(App().WaitFor(u"the formatting toolbar on top"_s, [](const QJsonObject& s) {
        return Toolbar(s, u"tlbxFmt"_s).value(u"area"_s).toInt() == int(Qt::TopToolBarArea);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"changed"_s);

    // The layout brings them back.
    const TWidget bar = [&] {
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"class"_s).toString() == u"QMenuBar"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    if (a.toObject().value(u"name"_s).toString() == u"cmdLayout"_s)
                        return TWidget{a.toObject()};
        return TWidget{};
    }();
    ASSERT_TRUE(bar.valid());
    Click(bar.center());
    TWidget mine;
    ASSERT_TRUE(WaitForMenuAction(App(), u"cmdLayout"_s, QString(), mine));
    Click(mine.center());
    ASSERT_TRUE(App().WaitFor(u"the layout's toolbars"_s, [](const QJsonObject& s) {
        return ShowsAVerse(s) && !Toolbar(s, u"tlbxApp"_s).value(u"shown"_s).toBool() &&
               !ItemChecked(s, u"cmdViewTlbOptions"_s) &&
               Toolbar(s, u"tlbxFmt"_s).value(u"area"_s).toInt() == int(Qt::BottomToolBarArea);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(Scheme(App().LastState()), 1);
    KeepShot(u"layout-restored"_s);
}
