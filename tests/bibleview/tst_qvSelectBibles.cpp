/*
 * Checks the dialog that selects Bibles, from the placing of its popup and the rules for set names
 * to the saving, loading and editing of named sets, and then its use by a Bible view for the
 * parallel display. A set lives in one ini section as a key with its checked titles, plus an
 * optional second key with the suffix "._order_" for the order of the whole list. The first
 * fixture tests the dialog by itself; the second derives from it and adds a view, which has a
 * dialog of its own. Message boxes are answered by a scoped hook, so nothing waits for a user.
 */
#include "qvSelectBibles.h"

#include "qvBibleView.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvScratchProgramTest.h"
#include "qvTestBibles.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- Placement of the popup ----

TEST(FormPopupPlacement, StaysInsideTheMonitorUnderTheCursor)
{
    // A second monitor right of a first one of 1920 x 1080.
    const QRect monitor(1920, 0, 1280, 1024);
    // The monitor covers x from 1920 to 3199 and y from 0 to 1023. For this size the furthest
    // allowed corner is therefore x = 3200 - 2 - 400 = 2798 and y = 1024 - 15 - 300 = 709.
    const QSize size(400, 300);
    // The two axes are limited independently: near the right edge x moves and y stays at the
    // cursor, near the bottom the reverse. The last case sits exactly on the limit and must not be
    // moved.
    const struct {
        const char* name;
        QPoint cursor;
        QPoint expected;
    } cases[] = {
        {"in the middle: at the cursor", {2400, 400}, {2400, 400}},
        // Right edge 2 pixels inside, bottom 15 pixels above the bottom.
        {"at the bottom-right corner", {3199, 1023}, {3200 - 2 - 400, 1024 - 15 - 300}},
        {"near the right edge only", {3100, 100}, {3200 - 2 - 400, 100}},
        {"near the bottom only", {2000, 1000}, {2000, 1024 - 15 - 300}},
        {"just fitting", {3200 - 2 - 400, 1024 - 15 - 300}, {3200 - 2 - 400, 1024 - 15 - 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = PopupPosAtCursor(c.cursor, size, monitor);
        EXPECT_EQ(at, c.expected);
        // This repeats the rule independently of the expected numbers, so a wrong entry in the
        // table cannot hide a popup that leaves the monitor.
        EXPECT_TRUE(monitor.contains(QRect(at, size)));
    }
    // Larger than the monitor: it starts at the monitor's top left rather
    // than on the neighbouring one.
    EXPECT_EQ(PopupPosAtCursor({3199, 1023}, QSize(1500, 1100), monitor), monitor.topLeft());
}

// ---- Set names ----

TEST(BibleSetNames, AreKeysOfTheSection)
{
    // A name becomes a key of an ini section, so "=", brackets and line breaks would change how
    // the line is read back. The order suffix is reserved, in any letter case, because a set
    // "Mine" keeps its order under "Mine._order_". Blanks around a name are dropped and do not
    // count as content.
    const struct {
        const char* name;
        QString typed;
        bool accepted;
        QString stored;
    } cases[] = {
        {"plain", u"Gospels"_s, true, u"Gospels"_s},
        {"blanks around", u"  Study set \t"_s, true, u"Study set"_s},
        {"50 characters", QString(50, u'x'), true, QString(50, u'x')},
        {"51 characters", QString(51, u'x'), false, {}},
        {"empty", u""_s, false, {}},
        {"blanks only", u"   "_s, false, {}},
        {"an equals sign", u"a=b"_s, false, {}},
        {"an opening bracket", u"[general"_s, false, {}},
        {"a closing bracket", u"x]"_s, false, {}},
        {"a line break", u"two\nlines"_s, false, {}},
        {"a carriage return", u"two\rlines"_s, false, {}},
        {"the order suffix", u"Mine._order_"_s, false, {}},
        {"the order suffix in capitals", u"Mine._ORDER_"_s, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CheckName changes its argument to the form to be stored, so it gets a copy. Its result
        // is empty for an accepted name and a message for a refused one.
        QString name = c.typed;
        const QString refused = BibleSets::CheckName(name);
        EXPECT_EQ(refused.isEmpty(), c.accepted) << refused.toStdString();
        if (c.accepted)
            EXPECT_EQ(name, c.stored);
        else
            EXPECT_NE(refused, u"..."_s);  // a message the language file has
    }
}

// ---- The dialog ----

namespace {

// The base starts a scratch program from the titles that Bibles() returns; the dialog is then made
// on top of it. Three Bibles are enough to tell a changed order from a changed selection.
class SelectBibles : public qvtest::ScratchProgramTest<SelectBibles> {
public:
    // "a,b" holds the comma the old set values were split at.
    static QStringList Bibles() { return {u"AAA"_s, u"a,b"_s, u"CCC"_s}; }

protected:
    void SetUp() override
    {
        // The base comes first because the dialog works on the volumes of the running manager.
        ScratchProgramTest::SetUp();
        ASSERT_EQ(g_volMgr->volNbr(), 3);
        dlg = std::make_unique<TfrmSelectBibles>();
        dlg->SetAllowReorder(true);
    }
    void TearDown() override
    {
        // The dialog goes before the base takes down the volumes it lists.
        dlg.reset();
        ScratchProgramTest::TearDown();
    }
    TVolume* Vol(const QString& title) const { return g_volMgr->volumeFromTitle(title); }
    QStringList Titles(const TVolumes& vols) const
    {
        QStringList t;
        for (const TVolume* v : vols)
            t << v->Title;
        return t;
    }
    QStringList ListTitles() const
    {
        // The list shows descriptions, so they are mapped back to titles here in list order. This
        // works as long as no two sample Bibles share a description; otherwise a row would yield
        // two titles.
        QStringList t;
        for (int i = 0; i < dlg->lst->count(); ++i)
            for (const TVolume* v : g_volMgr->volumes())
                if (v->Description == dlg->lst->item(i)->text())
                    t << v->Title;
        return t;
    }
    void Check(const QString& title, bool on) const
    {
        // Ticking the item itself is what a click does, so the dialog notices the change in the
        // same way. The title must be that of an installed Bible, since its description is read
        // without a test for null.
        for (int i = 0; i < dlg->lst->count(); ++i)
            if (dlg->lst->item(i)->text() == g_volMgr->volumeFromTitle(title)->Description)
                dlg->lst->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // The titles as the list sorts them: by their short titles.
    static QStringList Sorted(QStringList titles)
    {
        auto text = [](const QString& t) { return g_volMgr->volumeFromTitle(t)->Description; };
        // The comparison follows the locale, so the expected order is computed with it instead of
        // being written down as a fixed list.
        std::stable_sort(titles.begin(), titles.end(), [&](const QString& a, const QString& b) {
            return QString::localeAwareCompare(text(a), text(b)) < 0;
        });
        return titles;
    }
    // The default "(none)" tells a missing key from one that is stored with an empty value.
    static QString Set(const QString& key) { return iniFile->ReadString(BibleSets::Section, key, u"(none)"_s); }

    std::unique_ptr<TfrmSelectBibles> dlg;
};

}  // namespace

TEST_F(SelectBibles, ASetWithACommaInATitleRoundTripsInItsOrder)
{
    // The list in another order than by name, two of three checked.
    dlg->SetSelectedVolumesOrder({Vol(u"CCC"_s), Vol(u"a,b"_s)}, u"__SEPARATOR__|CCC|a,b|AAA"_s);
    EXPECT_EQ(ListTitles(), (QStringList{u"CCC"_s, u"a,b"_s, u"AAA"_s}));
    dlg->SaveSet(u"Mine"_s);
    // The character after the marker is the separator of the whole value. Here it is "|", since
    // "a,b" would fall apart at a comma; a set of AAA alone is written with a comma instead.
    EXPECT_EQ(Set(u"Mine"_s), u"__SEPARATOR__|CCC|a,b"_s);
    // The order key names unchecked Bibles too, which lets loading restore the place of AAA
    // although it is not in the set.
    EXPECT_EQ(Set(u"Mine._order_"_s), u"__SEPARATOR__|CCC|a,b|AAA"_s);
    EXPECT_EQ(dlg->GetCurrentSet(), u"Mine"_s);

    // The selection is emptied first, so what is checked afterwards must have come from the stored
    // set.
    dlg->SetSelectedVolumes({});
    dlg->LoadSet(u"Mine"_s);
    EXPECT_EQ(ListTitles(), (QStringList{u"CCC"_s, u"a,b"_s, u"AAA"_s}));
    EXPECT_EQ(Titles(dlg->GetSelectedVolumes()), (QStringList{u"CCC"_s, u"a,b"_s}));
}

TEST_F(SelectBibles, StoredValuesLoad)
{
    // A value without the marker is split at commas. A title that is not installed is passed over
    // and the rest of the set still loads. The marker alone is a valid set with nothing in it.
    const struct {
        const char* name;
        QString value;
        QStringList checked;
    } cases[] = {
        {"a legacy comma value", u"AAA,CCC"_s, {u"AAA"_s, u"CCC"_s}},
        {"a set naming a Bible no longer installed", u"__SEPARATOR__|CCC|Gone|AAA"_s, {u"AAA"_s, u"CCC"_s}},
        {"the empty set", u"__SEPARATOR__"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->WriteString(BibleSets::Section, u"Stored"_s, c.value);
        // "a,b" belongs to none of the stored sets, so finding it unchecked afterwards shows that
        // loading replaces the selection and does not add to it.
        dlg->SetSelectedVolumes({Vol(u"a,b"_s)});
        dlg->LoadSet(u"Stored"_s);
        // Without an order key the list is sorted by its texts.
        EXPECT_EQ(ListTitles(), Sorted({u"a,b"_s, u"AAA"_s, u"CCC"_s}));
        // The selection is returned in list order, not in stored order: "CCC|Gone|AAA" comes back
        // in the order of the sorted list.
        EXPECT_EQ(Titles(dlg->GetSelectedVolumes()), Sorted(c.checked));
    }
    // Saving the empty selection writes the marker alone.
    dlg->CheckAll(false);
    dlg->SaveSet(u"Empty"_s);
    EXPECT_EQ(Set(u"Empty"_s), u"__SEPARATOR__"_s);
}

TEST_F(SelectBibles, NewSetNamesAreCheckedBeforeTheyAreStored)
{
    QStringList messages;
    // The hook stands in for the message box until the end of the test and notes its text. Without
    // it a refused name would stop the run in a modal dialog.
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        messages << text;
        return IDOK;
    });
    dlg->SetSelectedVolumes({Vol(u"AAA"_s)});
    EXPECT_FALSE(dlg->txtSetNameAcceptText(u"bad=name"_s));
    EXPECT_FALSE(dlg->txtSetNameAcceptText(u"  "_s));
    EXPECT_FALSE(dlg->txtSetNameAcceptText(u"x._order_"_s));
    EXPECT_EQ(messages.size(), 3);
    // A refused name must leave no trace, not even an empty key, or it would turn up later in the
    // menus.
    EXPECT_TRUE(iniFile->ReadSection(BibleSets::Section).isEmpty());

    EXPECT_TRUE(dlg->txtSetNameAcceptText(u"  One  "_s));
    // The key is the trimmed name, and it is the sole key: no order entry was written beside it.
    EXPECT_EQ(iniFile->ReadSection(BibleSets::Section), QStringList{u"One"_s});
    EXPECT_EQ(Set(u"One"_s), u"__SEPARATOR__,AAA"_s);
    // A new set by name writes no order and is not the current set.
    EXPECT_EQ(dlg->GetCurrentSet(), u"__UNSAVED_SET__"_s);
}

TEST_F(SelectBibles, SetsMenuListsTheSetsOnly)
{
    // The sets are written in reverse alphabetical order and one has an order key, so the menus
    // have to sort the names and leave that key out.
    iniFile->WriteString(BibleSets::Section, u"zeta"_s, u"AAA"_s);
    iniFile->WriteString(BibleSets::Section, u"Alpha"_s, u"CCC"_s);
    iniFile->WriteString(BibleSets::Section, u"Alpha._order_"_s, u"CCC,AAA"_s);
    dlg->cmdSetsActionsPopup();
    // The second argument skips leading entries. The menu for saving has four of them before the
    // sets, the other two menus have none.
    auto texts = [](QMenu* m, int from) {
        QStringList t;
        const QList<QAction*> items = m->actions();
        for (qsizetype i = from; i < items.size(); ++i)
            t << items[i]->text();
        return t;
    };
    EXPECT_EQ(texts(dlg->mnuLoad, 0), (QStringList{u"Alpha"_s, u"zeta"_s}));
    EXPECT_EQ(texts(dlg->mnuDelete, 0), (QStringList{u"Alpha"_s, u"zeta"_s}));
    EXPECT_EQ(texts(dlg->mnuSave, 4), (QStringList{u"Alpha"_s, u"zeta"_s}));
    // Opened again: the same, not twice.
    dlg->cmdSetsActionsPopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(dlg->mnuSave, 4), (QStringList{u"Alpha"_s, u"zeta"_s}));

    // The first entry is Alpha. Its order key has to go with it, since a leftover one would be
    // applied to a later set of the same name.
    dlg->mnuDelete->actions().first()->trigger();
    EXPECT_EQ(iniFile->ReadSection(BibleSets::Section), QStringList{u"zeta"_s});
}

TEST_F(SelectBibles, ClosingAfterEditingALoadedSetAsksToSaveIt)
{
    iniFile->WriteString(BibleSets::Section, u"Two"_s, u"__SEPARATOR__,AAA,CCC"_s);
    QStringList asked;
    // The hook holds this variable by reference, so changing it further down changes the reply to
    // later questions.
    int answer = IDOK;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        asked << text;
        return answer;
    });
    // Loading sets the state that later changes are measured against.
    dlg->LoadSet(u"Two"_s);
    dlg->PromptToSaveChanges();
    EXPECT_TRUE(asked.isEmpty());  // unchanged: nothing to ask

    Check(u"AAA"_s, false);
    dlg->PromptToSaveChanges();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(u"[Two]"_s));
    // The answer was OK, so the set is rewritten under its own name with what is still checked.
    EXPECT_EQ(Set(u"Two"_s), u"__SEPARATOR__,CCC"_s);

    // Nothing checked: the set stays as stored, the reader is told.
    dlg->CheckAll(false);
    // The hook still answers OK, yet the stored value must not change: emptying a list is not
    // taken as a wish to store an empty set, unlike a direct SaveSet.
    dlg->PromptToSaveChanges();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].count(u"[Two]"_s), 2);
    EXPECT_EQ(Set(u"Two"_s), u"__SEPARATOR__,CCC"_s);

    // Declining makes the choice an unnamed one.
    Check(u"AAA"_s, true);
    // AAA against the stored CCC is a change again, so the question comes up once more. After a
    // refusal the selection no longer matches the set, and keeping its name would be misleading.
    answer = IDCANCEL;
    dlg->PromptToSaveChanges();
    EXPECT_EQ(dlg->GetCurrentSet(), u"__UNSAVED_SET__"_s);
}

TEST_F(SelectBibles, LanguageListAndFilters)
{
    // No Bible of the sample names a language.
    dlg->PopulateLanguageMenu();
    // The first entry is the one for no restriction by language; the second stands for Bibles that
    // name none.
    ASSERT_EQ(dlg->cmbLanguage->count(), 2);
    EXPECT_EQ(dlg->cmbLanguage->itemText(1), u"No language set"_s);

    // Whole Bibles only, added to what is checked.
    dlg->SetSelectedVolumes({});
    // The three sample Bibles are whole ones, so starting from an empty selection this filter has
    // to check all three.
    dlg->cmbType->setCurrentIndex(1);
    dlg->cmdAddGroupsClick();
    EXPECT_EQ(dlg->GetSelectedVolumes().size(), 3);

    // No match: a message, the checks unchanged.
    int messages = 0;
    // The hook is set up after the first click, so the counter covers the filter without a match
    // alone.
    TScopedMessageBoxHook hook([&](const QString&, const QString&, unsigned) {
        ++messages;
        return IDOK;
    });
    dlg->SetSelectedVolumes({Vol(u"AAA"_s)});
    dlg->cmbType->setCurrentIndex(3);  // New Testament only
    dlg->cmdAddGroupsClick();
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(Titles(dlg->GetSelectedVolumes()), QStringList{u"AAA"_s});
}

// ---- The view's side: the popup and the saved sets ----

namespace {

// Adds a shown view with its own ini section to the running program. The dialog made by the base
// is still there, but these tests use the one that the view creates.
class ParallelChoice : public SelectBibles {
protected:
    void SetUp() override
    {
        // The view loads its volumes from the manager that the base starts. A verse is displayed
        // at the end so that switching to the parallel kind has a passage to show.
        SelectBibles::SetUp();
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        view->SetIniSection(u"tlbx.fmBibleView1"_s);
        view->LoadVolumes();
        view->show();
        view->DisplayBibleVerse(GlobalUtils::getVerseIndex(43, 3, 16), Vol(u"AAA"_s));
    }
    void TearDown() override
    {
        // The view goes first, while the volumes it displays still exist.
        view.reset();
        SelectBibles::TearDown();
    }
    std::unique_ptr<TfmBibleView> view;
};

}  // namespace

TEST_F(ParallelChoice, TheChoiceIsTakenWhenThePopupCloses)
{
    view->actParallelSelectExecute();
    TFormPopup* popup = view->FormPopup();
    ASSERT_TRUE(popup && popup->isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    // This local hides the fixture's dialog of the same name; the one meant here belongs to the
    // view and sits in its popup.
    TfrmSelectBibles* dlg = view->SelectBiblesForm();
    EXPECT_TRUE(dlg->AllowReorder());
    EXPECT_TRUE(dlg->pnlHor->isVisible());
    EXPECT_FALSE(dlg->pnlVer->isVisible());
    dlg->CheckAll(false);
    // The first and the third row are checked, so the choice leaves a gap and cannot be confused
    // with a plain run from the top.
    dlg->lst->item(0)->setCheckState(Qt::Checked);
    dlg->lst->item(2)->setCheckState(Qt::Checked);
    // Taken before closing, as the expected value for what the view applies on closing.
    const TVolumes chosen = dlg->GetSelectedVolumes();
    dlg->cmdClose->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(view->ViewType(), vtParallel);
    EXPECT_EQ(view->ParallelVolumes(), chosen);
    // Closing also stores the popup's width in the general section, where it is not tied to this
    // one view.
    EXPECT_EQ(iniFile->ReadInteger(u"general"_s, u"parallel.select.popup.width"_s, 0), popup->width());

    // Opened and closed again unchanged in the parallel kind: no new display.
    const int renders = view->RenderCount();
    view->actParallelSelectExecute();
    EXPECT_EQ(view->SelectBiblesForm()->GetSelectedVolumes(), chosen);
    // The pointer from the first opening is used again, so the view must keep one popup object
    // between openings.
    popup->close();
    EXPECT_EQ(view->RenderCount(), renders);
}

TEST_F(ParallelChoice, SavedSetsInTheCompareTabsDropDown)
{
    QMenu* menu = view->ParallelMenu();
    view->OnParallelPopup(menu);
    // No sets: the choice command alone, no label.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first(), view->actParallelSelect);

    // Pair names a Bible that is not installed and lists CCC before AAA, against the alphabet, so
    // both the skipping and the kept order can be seen. Other needs "|" because of the comma in
    // its title.
    iniFile->WriteString(BibleSets::Section, u"Pair"_s, u"__SEPARATOR__,CCC,Gone,AAA"_s);
    iniFile->WriteString(BibleSets::Section, u"Pair._order_"_s, u"__SEPARATOR__,CCC,AAA"_s);
    iniFile->WriteString(BibleSets::Section, u"Other"_s, u"__SEPARATOR__|a,b"_s);
    view->OnParallelPopup(menu);
    view->OnParallelPopup(menu);  // reopened: the items are not doubled
    QCoreApplication::processEvents();
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // The sets are sorted by name although Pair was written first, and the order key does not
    // appear as a set. Pair is last, which is what the trigger below relies on.
    EXPECT_EQ(texts, (QStringList{view->actParallelSelect->text(), u"Bible Sets"_s, u"Other"_s, u"Pair"_s}));

    // The set with a Bible no longer installed shows the others, in order.
    menu->actions().last()->trigger();
    EXPECT_EQ(view->ViewType(), vtParallel);
    EXPECT_EQ(Titles(view->ParallelVolumes()), (QStringList{u"CCC"_s, u"AAA"_s}));
    // The name of the chosen set is remembered in the view's own section, and that is how the
    // reopened menu can tick it.
    EXPECT_EQ(iniFile->ReadString(u"tlbx.fmBibleView1"_s, u"dbv.parallel.last.set.hor"_s, {}), u"Pair"_s);
    view->OnParallelPopup(menu);
    EXPECT_TRUE(menu->actions().last()->isChecked());

    // A hand-made choice forgets the set.
    view->actParallelSelectExecute();
    // Three Bibles differ from the two of Pair, so the display no longer matches the set and its
    // name must not stay ticked.
    view->SelectBiblesForm()->CheckAll(true);
    view->FormPopup()->close();
    EXPECT_EQ(view->ParallelVolumes().size(), 3);
    // Getting the default back means the key has been removed, not just emptied.
    EXPECT_EQ(iniFile->ReadString(u"tlbx.fmBibleView1"_s, u"dbv.parallel.last.set.hor"_s, u"(none)"_s), u"(none)"_s);
}
