#include "uDataModPopupVerses.h"

#include "qvConst.h"
#include "qvDockGuide.h"
#include "qvToolsFixture.h"

#include <QAction>
#include <QMenu>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

using namespace Qt::StringLiterals;
using qvtest::V;

namespace {

class PopupVerses : public qvtest::ToolsTest {
protected:
    void TearDown() override
    {
        BindPopupVersesHost({});
        ToolsTest::TearDown();
    }
};

}  // namespace

TEST_F(PopupVerses, CaptionNamesTheVersesAndTheBible)
{
    TdataModPopupVerses dm;
    dm.PreparePopup({_BCVR(V(1, 1, 1), V(1, 1, 3))}, nullptr, {vols[0]});
    EXPECT_EQ(dm.lblVerses->text(), u"Genesis 1:1-3 [ABC]"_s);
    EXPECT_EQ(dm.SingleVerses().size(), 3);
    // A long reference is cut at 50 characters.
    dm.PreparePopup({_BCVR(V(1, 1, 1), V(1, 2, 3)), _BCVR(V(19, 119, 1), V(19, 119, 176))}, nullptr, {vols[0]});
    const QString ref = GlobalUtils::VerseTextRefFromBCV(_BCVR(V(1, 1, 1), V(1, 2, 3)), 1);
    EXPECT_EQ(dm.lblVerses->text(), GlobalUtils::ShortenString(ref, 50) + u" [ABC]"_s);
}

TEST_F(PopupVerses, ListEntriesHoldAtMost256Verses)
{
    const int g = V(1, 1, 1);
    const struct {
        const char* name;
        TBCVRs ranges;
        QList<quint32> entries;
    } cases[] = {
        {"Genesis 1:1-3", {_BCVR(g, g + 2)}, {2u << 16 | quint32(g)}},
        {"one verse", {_BCVR(g)}, {quint32(g)}},
        {"600 verses: three entries, none cut", {_BCVR(g, g + 599)},
         {255u << 16 | quint32(g), 255u << 16 | quint32(g + 256), 87u << 16 | quint32(g + 512)}},
        {"bad end: the first verse", {TBCVR{_BCV(g + 5), _BCV(g)}}, {quint32(g + 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TdataModPopupVerses::ListEntries(c.ranges), c.entries);
    }
}

TEST_F(PopupVerses, EntriesFollowTheViewsThereAre)
{
    QWidget a, b, e;
    const struct {
        const char* name;
        QList<TPopupViewInfo> bibleViews, editors;
        bool single, multi, editorsEnabled;
    } cases[] = {
        {"no views", {}, {}, true, false, false},
        {"one Bible view, one editor", {{&a, u"A"_s}}, {{&e, u"E"_s}}, true, false, true},
        {"two Bible views", {{&a, u"A"_s}, {&b, u"B"_s}}, {}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPopupVersesHost host;
        host.BibleViewsInfo = [&c] { return c.bibleViews; };
        host.BookViewsWithEditor = [&c] { return c.editors; };
        BindPopupVersesHost(host);
        TdataModPopupVerses dm;
        QMenu mine;
        dm.PreparePopup({_BCVR(V(1, 1, 1))}, &mine, {vols[0]});
        EXPECT_EQ(dm.mnuPasteToList->isVisible(), c.single);
        EXPECT_EQ(dm.mnuPasteToListMulti->menuAction()->isVisible(), c.multi);
        EXPECT_EQ(dm.mnuPasteToListMulti->actions().size(), c.multi ? 2 : c.bibleViews.size());
        EXPECT_EQ(dm.mnuSendToEditor->menuAction()->isEnabled(), c.editorsEnabled);
        EXPECT_EQ(mine.actions(), dm.popupVerses->actions());  // linked into the caller's submenu
    }
}

TEST_F(PopupVerses, CopyAndPasteToAnEditorPastesAfterTheCopy)
{
    QWidget editorView;
    QList<QWidget*> pasted;
    TPopupVersesHost host;
    host.BookViewsWithEditor = [&] { return QList<TPopupViewInfo>{{&editorView, u"Notes"_s}}; };
    host.PasteToEditor = [&](QWidget* v) {
        pasted << v;
        EXPECT_TRUE(CurrentVersesMimeData());  // the copy is on the clipboard first
    };
    BindPopupVersesHost(host);
    TdataModPopupVerses dm;
    dm.PreparePopup({_BCVR(V(1, 1, 1), V(1, 1, 2))}, nullptr, {vols[0]});
    ASSERT_EQ(dm.mnuSendToEditor->actions().size(), 1);
    QGuiApplication::clipboard()->clear();
    dm.mnuSendToEditor->actions()[0]->trigger();
    EXPECT_TRUE(pasted.isEmpty());  // queued
    QCoreApplication::processEvents();
    EXPECT_EQ(pasted, QList<QWidget*>{&editorView});
}

// The guide shown over an editor while its entry is highlighted goes when
// the caller's submenu closes, also after the submenu was filled again.
TEST_F(PopupVerses, GuideGoesWhenTheCallersSubmenuCloses)
{
    QWidget editorView;
    editorView.resize(200, 100);
    editorView.show();
    TPopupVersesHost host;
    host.BookViewsWithEditor = [&] { return QList<TPopupViewInfo>{{&editorView, u"Notes"_s}}; };
    BindPopupVersesHost(host);
    TdataModPopupVerses dm;
    QMenu mine;
    qsizetype entriesKept = -1;
    for (int fill = 1; fill <= 3; ++fill) {
        SCOPED_TRACE(fill);
        // The third fill finds a caller's submenu emptied beforehand, so
        // the entries before are shown nowhere else.
        if (fill == 3)
            mine.clear();
        dm.PopulateWithPasteToEditorSubItems({_BCVR(V(1, 1, 1))}, &mine, {vols[0]});
        ASSERT_EQ(mine.actions().size(), 1);
        // A right click fills the submenu again: the entries of the fill
        // before go, they do not pile up for the rest of the run.
        const qsizetype kept = dm.mnuSendToEditor->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size();
        if (entriesKept >= 0) {
            EXPECT_EQ(kept, entriesKept);
        }
        entriesKept = kept;
        Q_EMIT mine.actions().first()->hovered();
        ASSERT_TRUE(frmDockGuide);
        EXPECT_TRUE(frmDockGuide->isVisible());
        Q_EMIT mine.aboutToHide();
        EXPECT_FALSE(frmDockGuide->isVisible());
    }
}
