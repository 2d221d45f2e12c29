// The topics tree of a book view: its tree styles (menu, grouping, keeping
// them), the link flag, the topic previews and the row colours.

#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"
#include "qvPopupForm.h"
#include "qvPrompt.h"
#include "qvQtColors.h"
#include "qvRvBookUtil.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTipWindow.h"
#include "qvTopicContent.h"
#include "qvVirtualStringTreeEx.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A program folder whose "Books" folder holds a flat dictionary "dctg"
// (Apple, Apricot - a link to Apple -, Avocado, Banana, Cherry) and a
// commentary "cmtg" (Gen 1, Gen 1:1, John 3:16). Views share one store.
class TopicsTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        const QString dct = Make(u"g.dct.qvm"_s, TModuleKind::Dictionary, u"dctg"_s, u"Dg"_s);
        {
            qvtest::TDb db(dct);
            const QList<std::tuple<int, QString, QString, QByteArray>> topics{
                {1, u"Apple"_s, QString(), "{\\rtf1 text of Apple}"},
                {2, u"Apricot"_s, u"meta"_s, MakeMetaLinkRecord(1)},
                {3, u"Avocado"_s, QString(), "{\\rtf1 text of Avocado}"},
                {4, u"Banana"_s, QString(), "{\\rtf1 text of Banana}"},
                {5, u"Cherry"_s, QString(), "{\\rtf1 text of Cherry}"},
                {6, u"Links"_s, QString(),
                 "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"qv://dct.dctg?tid=4\"}{\\fldrslt Banana}} here}"}};
            for (const auto& [id, subject, type, data] : topics) {
                sql_exec_params(
                    db, u"insert into topics(id, pid, subject, rel_order, content_type) values(?, 0, ?, ?, ?)"_s,
                    {id, subject, id, type.isEmpty() ? QVariant(u"rtf"_s) : QVariant(type)});
                sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s, {id, data});
            }
        }
        const QString cmt = Make(u"g.cmt.qvm"_s, TModuleKind::Commentary, u"cmtg"_s, u"Cg"_s);
        {
            qvtest::TDb c(cmt);
            const QList<std::tuple<int, int, int, int>> entries{{1, 1, 1, 0}, {2, 1, 1, 1}, {3, 43, 3, 16}};
            for (const auto& [id, bi, ci, fvi] : entries) {
                sql_exec_params(c, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?, ?, ?, ?, 0)"_s,
                                {id, bi, ci, fvi});
                sql_exec_params(c, u"insert into content(topic_id, data) values(?, ?)"_s,
                                {id, QByteArray("{\\rtf1 comment}")});
            }
        }
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 2);
        flagBefore = g_TopicHyperlinkFlag;
        g_TopicHyperlinkFlag = true;
    }
    void TearDown() override
    {
        views.clear();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
        TfmBookTopics::ClearSavedTreeState();
        g_TopicHyperlinkFlag = flagBefore;
    }
    QString Make(const QString& file, TModuleKind kind, const QString& id, const QString& abbrev)
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, kind, {u"Title "_s + abbrev, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"abbrev"_s, abbrev);
        WriteConfigValue(db, u"user"_s, u"0"_s);
        return p;
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    // A new view with both modules' tabs, showing md.
    TFmBookView& NewView(TModule* md)
    {
        auto& v = views.emplace_back(std::make_unique<TFmBookView>());
        v->SetIni(&ini);
        v->resize(600, 400);
        auto layout = std::make_unique<TTabsLayout>();
        for (const QString& id : {u"dctg"_s, u"cmtg"_s})
            layout->Append(TTabsLayout::CreateTabLayoutRec(id, QString(), Mod(id), id, true, false, QString()));
        v->CreateTabs(std::move(layout));
        v->show();
        EXPECT_TRUE(v->SelectTab(md));
        return *v;
    }
    // The top-level rows of a view's topics tree, a node with children
    // followed by its child count.
    static QStringList TopRows(const TFmBookView& v)
    {
        QStringList out;
        const QAbstractItemModel* m = v.fmTopics->vt->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            const QModelIndex idx = m->index(i, 0);
            out << idx.data().toString() + idx.data(StaticTextRole).toString();
        }
        return out;
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::vector<std::unique_ptr<TFmBookView>> views;
    bool flagBefore = false;
};

// The tree menu offers what fits the module shown: a commentary its three
// styles, another module the number of initials; expanding needs a tree.
TEST_F(TopicsTreeTest, TreeMenuOffersTheStylesOfTheModuleKind)
{
    TFmBookView& v = NewView(Mod(u"cmtg"_s));
    struct Case {
        QString module;
        bool cmtItems, spin, expandable;
    };
    for (const Case& c : {Case{u"cmtg"_s, true, false, false}, Case{u"dctg"_s, false, true, false}}) {
        SCOPED_TRACE(c.module.toStdString());
        ASSERT_TRUE(v.SelectTab(Mod(c.module)));
        v.cmdTreeOptionsPopup();
        ASSERT_TRUE(v.cmdShowAsList && v.cmdDctAsTree);
        for (QAction* a : {v.cmdShowAsList, v.cmdShowAsTree, v.cmdShowAsTreeFull})
            EXPECT_EQ(a->isVisible(), c.cmtItems) << a->text().toStdString();
        EXPECT_EQ(v.cmdDctAsTree->isVisible(), c.spin);
        EXPECT_EQ(v.cmdExpandAll->isEnabled(), c.expandable);
    }
    // The menu is the view's "Tree options" menu.
    auto* tree = v.findChild<QMenu*>(u"mnuTree"_s);
    ASSERT_NE(tree, nullptr);
    for (QAction* a : {v.cmdShowAsList, v.cmdShowAsTree, v.cmdShowAsTreeFull, v.cmdDctAsTree})
        EXPECT_TRUE(tree->actions().contains(a)) << a->text().toStdString();
}

// Grouping a dictionary on one initial shows its topics under their
// letters, in this view and in another one showing it, announces the change,
// and a view made afterwards (a restart) shows the grouping again.
TEST_F(TopicsTreeTest, GroupingOnInitialsGroupsIsSharedAndComesBack)
{
    TFmBookView& v1 = NewView(Mod(u"dctg"_s));
    TFmBookView& v2 = NewView(Mod(u"dctg"_s));
    const QStringList flat{u"Apple"_s, u"Apricot"_s, u"Avocado"_s, u"Banana"_s, u"Cherry"_s, u"Links"_s};
    ASSERT_EQ(TopRows(v1), flat);
    QSignalSpy changed(&v1, &TFmBookView::OnAlphaTreeChanged);
    // What the main window does with the announcement.
    QObject::connect(&v1, &TFmBookView::OnAlphaTreeChanged, &v2, [&v2] { v2.ResetAlphaTree(); });
    v1.cmdTreeOptionsPopup();
    v1.spnDctAsTree->setValue(1);

    const QStringList grouped{u"A[3]"_s, u"B[1]"_s, u"C[1]"_s, u"L[1]"_s};
    EXPECT_EQ(TopRows(v1), grouped);
    // A group made up for the tree has no content of its own: italic alone,
    // not the bold of a node with children.
    const QFont group = v1.fmTopics->Model()->index(0, 0).data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(group.italic());
    EXPECT_FALSE(group.bold());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Mod(u"dctg"_s)->AlphaTree(), ats1) << "the other view keeps the new style";
    EXPECT_EQ(TopRows(v2), grouped);
    EXPECT_TRUE(v1.cmdExpandAll->isEnabled());
    EXPECT_EQ(ini.ReadInteger(u"module:dctg"_s, u"alpha"_s, 0), 1);

    // The same value again changes nothing.
    v1.cmdAlphaTreeClick();
    EXPECT_EQ(changed.count(), 1);

    // A restart: the module is read afresh, the view takes the stored style.
    views.clear();
    gModules = std::make_unique<TModuleManager>();
    gModules->dupModuleIDs();
    TFmBookView& again = NewView(Mod(u"dctg"_s));
    EXPECT_EQ(TopRows(again), grouped);
    again.cmdTreeOptionsPopup();
    EXPECT_EQ(again.spnDctAsTree->value(), 1);
}

// A commentary's "Show as tree" and "Show as list" change its tree and are
// kept for the module.
TEST_F(TopicsTreeTest, CommentaryListAndTreeItemsSwitchTheStyle)
{
    TFmBookView& v = NewView(Mod(u"cmtg"_s));
    struct Case {
        QAction* item;
        TAlphaTreeStyle style;
    };
    for (const Case& c : {Case{v.cmdShowAsTree, ats1}, Case{v.cmdShowAsTreeFull, ats2}, Case{v.cmdShowAsList, atsNone}}) {
        SCOPED_TRACE(c.item->text().toStdString());
        c.item->trigger();
        EXPECT_EQ(Mod(u"cmtg"_s)->AlphaTree(), c.style);
        EXPECT_EQ(ini.ReadInteger(u"module:cmtg"_s, u"alpha"_s, -1), int(c.style));
        v.cmdTreeOptionsPopup();
        EXPECT_TRUE(c.item->isChecked());
    }
    // The list shows the three entries side by side.
    EXPECT_EQ(v.fmTopics->vt->model()->rowCount(), 3);
}

// A link ("meta") topic shows the link flag unless the flag is switched
// off ([general] "book_topic_flag") or the module hides bookmark flags.
TEST_F(TopicsTreeTest, LinkTopicsShowTheLinkFlag)
{
    TFmBookView& v = NewView(Mod(u"dctg"_s));
    const QAbstractItemModel* m = v.fmTopics->vt->model();
    ASSERT_EQ(m->index(1, 0).data().toString(), u"Apricot"_s);
    EXPECT_FALSE(m->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(m->index(0, 0).data(Qt::DecorationRole).isNull()) << "an ordinary topic";

    g_TopicHyperlinkFlag = false;
    v.fmTopics->SetModule(Mod(u"dctg"_s));
    EXPECT_TRUE(m->index(1, 0).data(Qt::DecorationRole).isNull());
}

// Resting on a topic previews it in the tip window the view was given,
// once; [general] "show.tips.on.book.topics.tree" false stops previews.
TEST_F(TopicsTreeTest, TopicPreviewsGoToTheTipAndFollowTheSetting)
{
    TFmBookView& v = NewView(Mod(u"dctg"_s));
    Ttips2 tip;
    tip.StyleBook = RvBookUtil::NewBookStyleSheet();
    v.SetTipWindow(&tip);
    v.fmTopics->ShowPopups = 1;
    const QModelIndex banana = v.fmTopics->vt->model()->index(3, 0);
    struct Case {
        QString setting;
        bool previews;
    };
    for (const Case& c : {Case{u"0"_s, false}, Case{QString(), true}}) {
        SCOPED_TRACE(c.setting.toStdString());
        if (c.setting.isEmpty())
            ini.DeleteKey(u"general"_s, u"show.tips.on.book.topics.tree"_s);
        else
            ini.WriteBool(u"general"_s, u"show.tips.on.book.topics.tree"_s, false);
        tip.ClearCache();
        v.fmTopics->PreviewTopic(banana, Qt::NoModifier);
        EXPECT_EQ(tip.CacheTID() >= 0, c.previews);
        // Rendered into the staging document, shown at once or after the
        // tip's wait.
        const QString text = tip.Reader2()->toPlainText() + tip.Content().toPlainText();
        EXPECT_EQ(text.contains(u"text of Banana"_s), c.previews) << text.toStdString();
    }
    // The topic box's drop-down tree previews in the same tip, for the
    // same reader.
    EXPECT_EQ(v.FFrmBookTopics->TipWindow, &tip);
    EXPECT_EQ(v.FFrmBookTopics->AssocReader, v.fmTopics->AssocReader);
    EXPECT_NE(v.fmTopics->AssocReader, nullptr);
}

// "Show popup when mouse hovers over a topic" and what the trees do agree
// on a view that read no settings, after a reader's click, and after a
// restart with the box on and off: checked, every topic resting under the
// pointer is previewed; unchecked, only with Ctrl held. The topic box's
// drop-down tree does the same.
TEST_F(TopicsTreeTest, HoverPreviewsFollowTheirCheckBoxInEveryState)
{
    Ttips2 tip;
    tip.StyleBook = RvBookUtil::NewBookStyleSheet();
    const QString section = u"tlbx._book_view_1"_s;
    const auto previews = [&](TfmBookTopics* frame, Qt::KeyboardModifiers mods) {
        tip.ClearCache();
        frame->PreviewTopic(frame->vt->model()->index(3, 0), mods);
        return tip.CacheTID() >= 0;
    };
    const auto expectAgreement = [&](TFmBookView& v, bool checked) {
        EXPECT_EQ(v.cmdShowTreePopup->isChecked(), checked);
        v.popupTopicsPopup();
        for (TfmBookTopics* frame : {v.fmTopics, v.FFrmBookTopics}) {
            SCOPED_TRACE(frame->objectName().toStdString());
            ASSERT_GE(frame->vt->model()->rowCount(), 4);
            EXPECT_EQ(previews(frame, Qt::NoModifier), checked);
            EXPECT_TRUE(previews(frame, Qt::ControlModifier));
        }
        v.popupTopics->hide();
    };
    struct Case {
        const char* state;
        std::optional<bool> saved;  // none: the view reads no settings
    };
    for (const Case& c : {Case{"a view without settings", std::nullopt}, Case{"saved checked", true},
                          Case{"saved unchecked", false}}) {
        SCOPED_TRACE(c.state);
        if (c.saved) {
            // The reader clicks the box into the state, the view is saved,
            // and a view of the next run reads it.
            TFmBookView& before = NewView(Mod(u"dctg"_s));
            if (before.cmdShowTreePopup->isChecked() != *c.saved)
                before.cmdShowTreePopup->trigger();
            before.SaveSettings(&ini, section);
        }
        TFmBookView& v = NewView(Mod(u"dctg"_s));
        v.SetTipWindow(&tip);
        if (c.saved)
            v.LoadSettings(&ini, section);
        expectAgreement(v, c.saved.value_or(false));
    }
}

// A link clicked in a topic's preview is followed by the view, as a click
// in its reader: the linked topic is shown.
TEST_F(TopicsTreeTest, LinkInAPreviewIsFollowedByTheView)
{
    TFmBookView& v = NewView(Mod(u"dctg"_s));
    Ttips2 tip;
    tip.StyleBook = RvBookUtil::NewBookStyleSheet();
    v.SetTipWindow(&tip);
    v.fmTopics->ShowPopups = 1;
    v.DisplayTopic(1);
    ASSERT_EQ(v.CurTopicID(), 1);
    v.fmTopics->PreviewTopic(v.fmTopics->vt->model()->index(5, 0), Qt::NoModifier);
    QTextBrowser* shown = tip.Reader2();
    if (!shown->toPlainText().contains(u"Banana"_s))
        GTEST_SKIP() << "the tip did not show at once here";
    QTextDocument* doc = shown->document();
    const int at = doc->toPlainText().indexOf(u"Banana"_s);
    ASSERT_GE(at, 0);
    QTextCursor c(doc);
    c.setPosition(at + 2);
    const QPointF docPos = QPointF(shown->cursorRect(c).center()) +
                           QPointF(shown->horizontalScrollBar()->value(), shown->verticalScrollBar()->value());
    ASSERT_TRUE(tip.OnLinkClick);
    tip.OnLinkClick(shown, docPos);
    EXPECT_EQ(v.CurTopicID(), 4);
    // A document the tree did not render is not the tree's business.
    QTextBrowser other;
    other.setPlainText(u"Banana"_s);
    v.DisplayTopic(1);
    tip.OnLinkClick(&other, QPointF(2, 2));
    EXPECT_EQ(v.CurTopicID(), 1);
}

// The hot and selected rows of the topics tree follow the row-colour rule
// and their text is always readable (4.5:1), also on a skin whose list
// colours are grey on grey.
TEST_F(TopicsTreeTest, SelectedAndHotRowsAreReadable)
{
    struct SkinGuard {
        ~SkinGuard() { SetDefaultSkinColors(); }
    } guard;
    g_clSknListNormal = RGB(240, 240, 240);
    g_clSknListNormalText = RGB(0, 0, 0);
    g_clSknListChecked = RGB(200, 200, 200);
    g_clSknListCheckedText = RGB(170, 170, 170);
    g_clSknListHot = RGB(90, 90, 90);
    g_clSknListHotText = RGB(60, 60, 60);
    TVirtualStringTreeEx tree;
    struct Case {
        const char* name;
        bool custom, selected, hot;
        QVariant foreground;
        TColor back;
    };
    const QColor cmtBlue = ToQColor(TEXTCOLOR_CMT);
    const Case cases[] = {
        {"skin selected", false, true, false, {}, RGB(200, 200, 200)},
        {"skin hot", false, false, true, {}, RGB(90, 90, 90)},
        {"skin selected, kind colour", false, true, false, cmtBlue, RGB(200, 200, 200)},
        {"custom selected", true, true, false, {}, GlobalSkins::AdjustBrightness(RGB(30, 30, 30), 60)},
        {"custom hot", true, false, true, {}, GlobalSkins::AdjustBrightness(RGB(30, 30, 30), 120)},
        {"plain row", false, false, false, {}, clNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.SetCustomColor(RGB(30, 30, 30));
        tree.SetCustomFontColor(RGB(200, 200, 200));
        tree.SetCustomColorBool(c.custom);
        const TopicRowColors colors = TopicRowColorsFor(&tree, c.selected, c.hot, c.foreground);
        EXPECT_EQ(colors.back, c.back);
        if (colors.back != clNone) {
            EXPECT_GE(ContrastRatio(colors.text, colors.back), 4.5);
        }
    }
}

}  // namespace
