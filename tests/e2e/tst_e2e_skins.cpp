// Scenarios of the View > Skin menu: the preview while the pointer rests on
// an item, the skin put back when the menu closes without a choice, and a
// choice kept over a restart.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QString SkinOf(const QJsonObject& state)
{
    return state.value(u"main"_s).toObject().value(u"skin"_s).toString();
}

bool AnyMenuOpen(TProgram& app)
{
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
            return true;
    return false;
}

// The entry of the open Skin menu captioned text.
TWidget SkinEntry(TProgram& app, const QString& text)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != u"cmdSkin"_s)
            continue;
        for (const QJsonValue& a : w.value(u"actions"_s).toArray())
            if (a.toObject().value(u"text"_s).toString().remove(u'&') == text)
                return TWidget{a.toObject()};
    }
    return {};
}

// The pointer rests on the entry until the skin in force is skin.
testing::AssertionResult RestOn(TProgram& app, const QString& entry, const QString& skin)
{
    TWidget item;
    if (!app.WaitFor(u"the entry "_s + entry, [&](const QJsonObject&) { return (item = SkinEntry(app, entry)).valid(); }))
        return testing::AssertionFailure() << "no entry " << entry.toStdString();
    MoveTo(item.center());
    return app.WaitFor(u"the preview of "_s + skin, [&](const QJsonObject& s) { return SkinOf(s) == skin; });
}

}  // namespace

// On the sample library (platform styles offered): the window starts in the
// default skin; in View > Skin, resting on "[No skin]" shows the platform's
// look, on "Quorvel default theme" the default skin again; closing the menu
// puts back the skin it opened with. Choosing "[No skin]" keeps it, also
// after a restart.
TEST_F(E2eTest, SkinMenuPreviewsRestoresAndKeepsTheChoice)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, u"Pelmark_Styles"_s, u"1"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the default skin"_s,
                              [](const QJsonObject& s) { return SkinOf(s) == u"Office 2010 Blue"_s; }));
    KeepShot(u"main-office-2010-blue"_s);

    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"cmdSkin"_s));
    ASSERT_TRUE(RestOn(App(), u"[No skin]"_s, u"Default"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"menu-preview-default"_s);
    ASSERT_TRUE(RestOn(App(), u"Quorvel default theme"_s, u"Office 2010 Blue"_s));
    ASSERT_TRUE(RestOn(App(), u"[No skin]"_s, u"Default"_s));
    // Closed without a choice: the skin of the opening comes back.
    for (int i = 0; i < 3 && AnyMenuOpen(App()); ++i)
        Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the skin restored"_s, [&](const QJsonObject& s) {
        return SkinOf(s) == u"Office 2010 Blue"_s && !AnyMenuOpen(App());
    })) << Describe(App().LastState()).toStdString();

    // Chosen: kept after the menu closes, and at the next start.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"cmdSkin"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"[No skin]"_s));
    ASSERT_TRUE(App().WaitFor(u"no skin, menu closed"_s, [&](const QJsonObject& s) {
        return SkinOf(s) == u"Default"_s && !AnyMenuOpen(App());
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"main-default"_s);
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_EQ(SkinOf(App().State()), u"Default"_s);
}
