// Cross-reference sets: organising, adding, deleting and exploring them.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A missing "activeModal" reads as an empty object with an empty name, so while no dialog is open
// this is simply false and a wait can keep polling it.
bool ModalIs(const QJsonObject& s, const QString& name)
{
    return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == name;
}

// The active Bible view's cross-reference link to Exodus 3:14 in sight.
QJsonObject XrefLinkToExodus314(const QJsonObject& s)
{
    // The tag has to hold both parts: "_XREF_" rules out other kinds of link, and "2.3.14" is book
    // 2 (Exodus), chapter 3, verse 14. The first match wins.
    for (const QJsonValue& l : ActiveView(s).value(u"links"_s).toArray())
        if (l.toObject().value(u"tag"_s).toString().contains(u"_XREF_"_s) &&
            l.toObject().value(u"tag"_s).toString().contains(u"2.3.14"_s))
            return l.toObject();
    // An empty object stands for "no such link"; the waits below test it with isEmpty(), both for
    // the link appearing and for it going away.
    return {};
}

}  // namespace

// The set manager makes the reader's set; a cross reference added at a
// verse of the Bible view shows there as a link, and is deleted again
// from the link's menu.
TEST_F(E2eTest, ACrossReferenceAddedAtAVerseShowsAndIsDeletedAgain)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));

    ASSERT_TRUE(App().ClickMenuItem(u"mnuTools"_s, u"actOrganizeXRefs"_s));
    ASSERT_TRUE(App().WaitFor(u"the set manager"_s, [](const QJsonObject& s) { return ModalIs(s, u"frmOrganizeXRefs"_s); }))
        << Describe(App().LastState()).toStdString();
    TWidget list;
    ASSERT_TRUE(App().WaitForWidget(u"lst"_s, list));
    // The flag is OR-ed over the whole list, so the set may stand at any position and among other
    // sets.
    bool mine = false;
    for (const QJsonValue& i : list.info.value(u"items"_s).toArray())
        mine = mine || i.toObject().value(u"text"_s).toString().contains(u"My cross-references"_s);
    EXPECT_TRUE(mine) << QJsonDocument(list.info).toJson().toStdString();
    KeepShot(u"organize"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmOrganizeXRefs"_s));
    // The right-click that follows is aimed at the main window, which a modal dialog would keep
    // from getting input.
    ASSERT_TRUE(App().WaitFor(u"the manager closed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    }));

    // Right-click a verse: "Add cross-reference from ...".
    const QRect reader = ReaderRect(App().LastState());
    TWidget menu;
    // The point lies 60 pixels in from the left edge at half height: a reader at (100, 50) that is
    // 600 high is clicked at (160, 350).
    ASSERT_TRUE(OpenReaderMenu(App(), QPoint(reader.left() + 60, reader.top() + reader.height() / 2), menu));
    // Matched by its beginning only, so the test need not know which verse lies under the pointer.
    const TWidget add = EntryStarting(menu, u"Add cross-reference from "_s);
    ASSERT_TRUE(add.valid() && add.info.value(u"enabled"_s).toBool()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(add.center());
    ASSERT_TRUE(App().WaitFor(u"the add window"_s, [](const QJsonObject& s) { return ModalIs(s, u"frmAddXref"_s); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"txtVRefFrom"_s, u"frmAddXref"_s));
    Type(u"Ex 3:14-15"_s);
    Key(u"Return"_s);
    // The button is looked up afresh at each poll, since its enabled state changes only once the
    // typed reference has been taken.
    ASSERT_TRUE(App().WaitFor(u"OK enabled for the target"_s, [&](const QJsonObject&) {
        const TWidget ok = App().FindWidget(u"cmdOK"_s, u"frmAddXref"_s);
        return ok.valid() && ok.info.value(u"enabled"_s).toBool();
    }));
    KeepShot(u"add"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmAddXref"_s));
    // Both conditions must hold in the same state: dialog closed and link present.
    ASSERT_TRUE(App().WaitFor(u"the link to Exodus 3:14 in the Bible view"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !XrefLinkToExodus314(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"added"_s);

    // The link's menu deletes it.
    const QJsonObject link = XrefLinkToExodus314(App().LastState());
    // Aims at the middle of the link, but at least 2 pixels in: x 100 and width 40 give 120, while
    // width 1 halves to 0 and is raised to 2, giving 102.
    ASSERT_TRUE(OpenReaderMenu(App(), QPoint(link.value(u"x"_s).toInt() + std::max(2, link.value(u"w"_s).toInt() / 2),
                                             link.value(u"y"_s).toInt() + link.value(u"h"_s).toInt() / 2),
                               menu));
    const TWidget del = EntryStarting(menu, u"Delete cross-reference to "_s);
    ASSERT_TRUE(del.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(del.center());
    ASSERT_TRUE(App().WaitFor(u"the delete window"_s, [](const QJsonObject& s) { return ModalIs(s, u"frmDelXRef"_s); }))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"delete"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmDelXRef"_s));
    ASSERT_TRUE(App().WaitFor(u"the link gone"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && XrefLinkToExodus314(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
}
