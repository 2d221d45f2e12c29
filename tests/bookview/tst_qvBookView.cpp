#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvBookViewServices.h"
#include "qvDetectVerseRefs.h"
#include "qvDocUtils.h"
#include "qvMessages.h"
#include "qvTestBibles.h"
#include "qvDockManager.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvRichViewEditEx.h"
#include "qvMemIniFile.h"
#include "qvModuleBar.h"
#include "qvColorButton.h"
#include "qvFormTranslator.h"
#include "qvLang.h"
#include "qvModuleManager.h"
#include "qvReaderLinks.h"
#include "qvRtfReader.h"
#include "qvRvBookUtil.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTabsLayout.h"
#include "qvTopicContent.h"
#include "qvTestDb.h"
#include "qvTestUtil.h"
#include "qvTextMetrics.h"
#include "qvBibleViewSettings.h"
#include "qvGlobalsSkin.h"
#include "qvPopupForm.h"
#include "qvVerseSelectEdit.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A program folder whose "Books" folder holds: a dictionary "dct1" ("D&D")
// with a topic tree, a commentary "cmt1", a book "bk1" with a subjects font
// size of 14.
class BookViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {u"prog/Books"_s});
        qvFileManagerFinalize();
        prompt.emplace(TPromptService{});
        const QString dct = Make(u"d.dct.qvm"_s, TModuleKind::Dictionary, u"dct1"_s, u"D&D"_s);
        // 1 Alpha (children 2, 3), 2 Beta, 3 Gamma (child 4), 4 Delta, 5 Omega
        qvtest::TDb db(dct);
        const QList<std::tuple<int, int, QString>> topics{
            {1, 0, u"Alpha"_s}, {2, 1, u"Beta"_s}, {3, 1, u"Gamma"_s}, {4, 3, u"Delta"_s}, {5, 0, u"Omega"_s}};
        for (const auto& [id, pid, subject] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?, ?, ?, ?)"_s,
                            {id, pid, subject, id});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s,
                            {id, QByteArray("{\\rtf1 text of ") + subject.toUtf8() + "}"});
        }
        const QString cmt = Make(u"c.cmt.qvm"_s, TModuleKind::Commentary, u"cmt1"_s, u"Com"_s);
        {
            // 1 Gen 1 (chapter), 10 John (book), 11 John 3:16.
            qvtest::TDb c(cmt);
            const QList<std::tuple<int, int, int, int, QByteArray>> entries{
                {1, 1, 1, 0, "{\\rtf1 on Genesis one}"},
                {10, 43, 0, 0, "{\\rtf1 on John}"},
                {11, 43, 3, 16, "{\\rtf1 on John 3:16}"}};
            for (const auto& [id, bi, ci, fvi, data] : entries) {
                sql_exec_params(c, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?, ?, ?, ?, 0)"_s,
                                {id, bi, ci, fvi});
                sql_exec_params(c, u"insert into content(topic_id, data) values(?, ?)"_s, {id, data});
            }
        }
        Make(u"b.gbk.qvm"_s, TModuleKind::GeneralBook, u"bk1"_s, u"Boo"_s, {{u"subjects.font.size"_s, u"14"_s}});
        TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ASSERT_EQ(gModules->GetCount(), 3);
        view.emplace();
        view->SetIni(&ini);
        view->resize(700, 400);
    }
    void TearDown() override
    {
        view.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        ResetFolderCache();
        TfmBookTopics::ClearSavedTreeState();
    }
    QString Make(const QString& file, TModuleKind kind, const QString& id, const QString& abbrev,
                 const QList<std::pair<QString, QString>>& more = {})
    {
        const QString p = QDir::cleanPath(root.filePath(u"prog/Books/"_s + file));
        QDir().mkpath(QFileInfo(p).absolutePath());
        CreateModuleFile(p, kind, {u"Title "_s + abbrev, QString(), QString(), QString(), u"rtf"_s});
        qvtest::TDb db(p);
        WriteConfigValue(db, u"id"_s, id);
        WriteConfigValue(db, u"abbrev"_s, abbrev);
        WriteConfigValue(db, u"user"_s, u"0"_s);
        for (const auto& [k, v] : more)
            WriteConfigValue(db, k, v);
        return p;
    }
    TModule* Mod(const QString& id) const { return gModules->GetModule(id); }
    static QStringList Texts(const QList<QAction*>& items)
    {
        QStringList out;
        for (QAction* a : items)
            out.append(a->text() + (a->font().bold() ? u"*"_s : QString()) + (a->isVisible() ? QString() : u"-"_s) +
                       (a->menu() ? u"/"_s : QString()));
        return out;
    }

    QTemporaryDir root;
    std::optional<TScopedPromptService> prompt;
    TMemIniFile ini{QString()};
    std::optional<TFmBookView> view;
};

TEST_F(BookViewTest, LayoutBecomesTabsAndFolders)
{
    auto layout = std::make_unique<TTabsLayout>();
    auto rec = [&](const QString& id, const QString& pid, TModule* md, const QString& caption, bool visible = true,
                   bool hide = false) {
        layout->Append(TTabsLayout::CreateTabLayoutRec(id, pid, md, caption, visible, hide, QString()));
    };
    rec(u"F"_s, QString(), nullptr, u"Folder"_s);
    rec(u"dct1"_s, u"F"_s, Mod(u"dct1"_s), u"D&D"_s);
    rec(u"G"_s, QString(), nullptr, u"Empty"_s);
    rec(u"x"_s, u"G"_s, Mod(u"cmt1"_s), u"Com"_s, false);
    rec(u"B"_s, QString(), nullptr, u"Bold"_s);
    rec(u"gone"_s, QString(), nullptr, QString(), true, true);
    rec(u"bk1"_s, QString(), Mod(u"bk1"_s), u"Boo"_s);
    view->CreateTabs(std::move(layout));

    EXPECT_EQ(Texts(view->tlbxModules->TopItems()),
              (QStringList{u"Folder*/"_s, u"Empty*/"_s, u"Bold  *"_s, u"  *-"_s, u"Boo  "_s}));
    EXPECT_EQ(Texts(view->GetAllModuleTabs(false)),
              (QStringList{u"Folder*/"_s, u"D&&D  "_s, u"Empty*/"_s, u"Bold  *"_s, u"  *-"_s, u"Boo  "_s}));
    EXPECT_EQ(view->GetAllModules(), (TModules{Mod(u"dct1"_s), Mod(u"bk1"_s)}));
    EXPECT_TRUE(view->HasTab(Mod(u"dct1"_s)));
    EXPECT_FALSE(view->HasTab(Mod(u"cmt1"_s)));

    // Selecting checks the tab and its folder and shows the module: without
    // a word to look up and a topic shown before, the page that asks for a
    // topic.
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    const QList<QAction*> all = view->GetAllModuleTabs(false);
    EXPECT_TRUE(all.at(0)->isChecked());
    EXPECT_TRUE(all.at(1)->isChecked());
    EXPECT_EQ(view->CurModule(), Mod(u"dct1"_s));
    EXPECT_EQ(view->CurTopicID(), 0);
    EXPECT_TRUE(view->reader->toHtml().contains(u"qv://[cmd]?cmd=ListTopics"_s)) << view->reader->toPlainText().toStdString();
    EXPECT_FALSE(view->SelectTab(Mod(u"cmt1"_s)));

    // No layout: every module, flat.
    view->CreateTabs(nullptr);
    EXPECT_EQ(view->GetAllModules().size(), 3);
}

TEST_F(BookViewTest, AppendTabOnVirtualAndPlainLayouts)
{
    auto virt = std::make_unique<TTabsLayout>();
    virt->CreateVirtualLayout({mtDct}, moAlpha);
    view->CreateTabs(std::move(virt));
    EXPECT_FALSE(view->CanAppendTab(Mod(u"cmt1"_s)));
    EXPECT_FALSE(view->AppendTab(Mod(u"cmt1"_s)));
    EXPECT_EQ(view->CurModule(), nullptr);
    EXPECT_TRUE(view->AppendTab(Mod(u"dct1"_s)));
    EXPECT_EQ(view->CurModule(), Mod(u"dct1"_s));

    view->CreateNewLayoutWithModule(Mod(u"bk1"_s));
    EXPECT_TRUE(view->AppendTab(Mod(u"cmt1"_s)));
    EXPECT_EQ(view->GetAllModules(), (TModules{Mod(u"cmt1"_s), Mod(u"bk1"_s)}));
    EXPECT_EQ(view->CurModule(), Mod(u"cmt1"_s));
}

TEST_F(BookViewTest, ModuleSetsMenuListsVisibleSetsAndLoadsThem)
{
    CheckAndRecreateDefaultModuleSets(&ini);
    ini.WriteString(u"BTL.rc_Books"_s, u"visible"_s, u"0"_s);
    view->FillModuleSetsMenu();
    QStringList sets;
    for (QAction* a : view->tlbxModules->cmdOptionsMenu->actions())
        if (a->objectName().startsWith(u"set:"_s))
            sets.append(a->text());
    EXPECT_EQ(sets, (QStringList{u"All modules"_s, u"Dictionaries"_s, u"Commentaries"_s, u"Maps and Graphics"_s,
                                 u"Reading Plans"_s}));
    view->LoadModuleSet(u"Dictionaries"_s);
    EXPECT_EQ(view->GetCurModulesSetName(), u"Dictionaries"_s);
    EXPECT_EQ(view->GetAllModules(), TModules{Mod(u"dct1"_s)});
}

// A view built without settings follows the verse with every link option,
// also while it is not the active view.
TEST_F(BookViewTest, ViewWithoutSettingsHasEveryLinkOptionOn)
{
    TFmBookView fresh;
    for (QAction* a : {fresh.cmdLink, fresh.cmdLinkCmt, fresh.cmdLinkDct, fresh.cmdLinkEvenIfInactive}) {
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_TRUE(a->isChecked());
    }
    EXPECT_TRUE(fresh.GetLinkAlways());
}

// Tab hints: a module tab shows its module's summary, a folder the summary
// of the checked tab inside it while it is checked, nothing when the
// setting is off. A user module's tab shows its picture beside the caption.
TEST_F(BookViewTest, TabHintsAndPictures)
{
    auto layout = std::make_unique<TTabsLayout>();
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"f"_s, QString(), nullptr, u"Folder"_s, true, false, QString()));
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"dct1"_s, u"f"_s, Mod(u"dct1"_s), u"dct1"_s, true, false, QString()));
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"bk1"_s, QString(), Mod(u"bk1"_s), u"bk1"_s, true, false, QString()));
    ASSERT_TRUE(Mod(u"bk1"_s)->SetUserModule(true));
    view->CreateTabs(std::move(layout));
    QAction* folder = view->tlbxModules->TopItems().at(0);
    QAction* bk = view->tlbxModules->TopItems().at(1);
    ASSERT_TRUE(folder->menu());
    const QString dctHint = WrapString(Mod(u"dct1"_s)->GetSummary(), 600);
    const QString bkHint = WrapString(Mod(u"bk1"_s)->GetSummary(), 600);
    ASSERT_FALSE(dctHint.isEmpty());

    EXPECT_EQ(view->tlbxModules->ItemHint(bk), bkHint);
    EXPECT_EQ(view->tlbxModules->ItemHint(folder), QString());  // not checked
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    ASSERT_TRUE(folder->isChecked());
    EXPECT_EQ(view->tlbxModules->ItemHint(folder), dctHint);
    ini.WriteBool(u"general"_s, u"bookview.show.tab.hints"_s, false);
    EXPECT_EQ(view->tlbxModules->ItemHint(bk), QString());
    EXPECT_EQ(view->tlbxModules->ItemHint(folder), QString());

    EXPECT_EQ(TModuleBar::TabImageIndex(Mod(u"bk1"_s)), 0);
    EXPECT_EQ(TModuleBar::TabImageIndex(Mod(u"dct1"_s)), -1);
    EXPECT_FALSE(bk->icon().isNull());
    EXPECT_EQ(view->tlbxModules->ButtonOf(bk)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// The reader colour chosen in the palette is the palette's choice: only its
// item is checked, and so it comes back from the settings.
TEST_F(BookViewTest, ReaderColourOfThePaletteComesBack)
{
    const QString sec = u"tlbx._book_view_1"_s;
    view->clrPalReader->ChooseCell(3);
    const TColor chosen = TQvColorButton::PredefinedColors().at(3);
    EXPECT_EQ(view->ReaderColor(), chosen);
    const auto checked = [](TFmBookView& v) {
        QStringList on;
        for (QAction* a : {v.cmdReaderColorNone, v.cmdReaderColorSkin, v.cmdReaderColorPalette, v.cmdReaderColorOther})
            if (a->isChecked())
                on << a->text();
        return on;
    };
    EXPECT_EQ(checked(*view), QStringList{view->cmdReaderColorPalette->text()});
    view->SaveSettings(&ini, sec);
    for (const char* key : {"bkv.reader.color.skin", "bkv.reader.color.none", "bkv.reader.color.other"})
        EXPECT_FALSE(ini.ReadBool(sec, QString::fromLatin1(key), true)) << key;
    TFmBookView again;
    again.SetIni(&ini);
    again.LoadSettings(&ini, sec);
    EXPECT_EQ(again.ReaderColor(), chosen);
    EXPECT_EQ(again.clrPalReader->Color(), chosen);
    EXPECT_EQ(checked(again), QStringList{again.cmdReaderColorPalette->text()});
    again.cmdReaderColorSkin->trigger();
    EXPECT_EQ(checked(again), QStringList{again.cmdReaderColorSkin->text()});
}

// A view that read no settings shows its reader without a colour of its
// own, and the "Reader color" menu says so; saved and read again, the view
// keeps both.
TEST_F(BookViewTest, ReaderColourOfAViewWithoutSettingsIsTheCheckedOne)
{
    const QString sec = u"tlbx._book_view_1"_s;
    const auto checked = [](TFmBookView& v) {
        QStringList on;
        for (QAction* a : {v.cmdReaderColorNone, v.cmdReaderColorSkin, v.cmdReaderColorPalette, v.cmdReaderColorOther})
            if (a->isChecked())
                on << a->objectName() + a->text();
        return on;
    };
    TFmBookView fresh;
    fresh.SetIni(&ini);
    EXPECT_EQ(fresh.ReaderColor(), clNone);
    EXPECT_EQ(checked(fresh), QStringList{fresh.cmdReaderColorNone->objectName() + fresh.cmdReaderColorNone->text()});
    fresh.SaveSettings(&ini, sec);
    TFmBookView again;
    again.SetIni(&ini);
    again.LoadSettings(&ini, sec);
    EXPECT_EQ(again.ReaderColor(), clNone);
    EXPECT_EQ(checked(again), checked(fresh));
}

TEST_F(BookViewTest, ZoomStopsAtItsLimitsAndTopicBoxWidth)
{
    struct Case {
        int ppi;
        bool in;
        int after;
    };
    const Case cases[] = {{12, false, 8}, {8, false, 8}, {10, false, 10}, {11, false, 7},
                          {996, true, 1000}, {1000, true, 1000}, {998, true, 1002}};
    for (const Case& c : cases) {
        view->SetPpi(c.ppi);
        c.in ? view->cmdZoomInClick() : view->cmdZoomOutClick();
        EXPECT_EQ(view->Ppi(), c.after) << c.ppi;
    }
    view->SetPpi(0);
    view->cmdZoomInClick();
    EXPECT_EQ(view->Ppi(), view->logicalDpiY() + 4);

    const std::pair<int, int> widths[] = {{0, 80}, {87, 80}, {88, 80}, {100, 92}, {158, 150}, {600, 150}};
    for (const auto& [leftover, width] : widths)
        EXPECT_EQ(TFmBookView::TopicBoxWidth(leftover), width) << leftover;
}

TEST_F(BookViewTest, CustomColorsAreHexOfBgr)
{
    const QList<QColor> colors = TFmBookView::CustomColorsFromText(u"ColorA=C0CBCA,ColorB=0000FF,ColorC=zz"_s);
    ASSERT_EQ(colors.size(), 3);
    EXPECT_EQ(colors.at(0), QColor(0xCA, 0xCB, 0xC0));
    EXPECT_EQ(colors.at(1), QColor(0xFF, 0, 0));
    EXPECT_EQ(TFmBookView::CustomColorsToText(colors.mid(0, 2)), u"ColorA=C0CBCA,ColorB=0000FF"_s);
}

TEST_F(BookViewTest, TopicsTreeIsLazySilentOnRequestAndRestoresKnownTopics)
{
    TModule* md = Mod(u"dct1"_s);
    md->LoadTopics(false, md->AlphaTree());
    TfmBookTopics& t = *view->fmTopics;
    t.SetModule(md);
    TBookTopicsModel* m = t.Model();
    ASSERT_EQ(m->rowCount(), 2);
    const QModelIndex alpha = m->index(0, 0);
    EXPECT_EQ(alpha.data().toString(), u"Alpha"_s);
    EXPECT_EQ(alpha.data(StaticTextRole).toString(), u"[2]"_s);
    EXPECT_TRUE(alpha.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m->InitializeAll(), 5);

    QSignalSpy picked(&t, &TfmBookTopics::TopicSelected);
    t.SetTopicID(4);
    EXPECT_EQ(t.SelectedTopicID(), 4);
    EXPECT_TRUE(t.vt->isExpanded(m->FindTopic(3)));
    t.SetTopicID(4);
    EXPECT_EQ(picked.count(), 0);
    t.vt->setCurrentIndex(m->FindTopic(5));
    EXPECT_EQ(picked.count(), 1);

    // Restore after a rebuild: the kept topics that exist are selected, the
    // others are passed over.
    t.SetTopicID(1);
    t.SaveTreeState(false);
    t.SetModule(md);
    t.RestoreTreeState({99, 5});
    QList<int> selected;
    for (const QModelIndex& i : t.vt->selectionModel()->selectedIndexes())
        selected.append(m->TopicId(i));
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{1, 5}));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(t.DiagnosticsText(m->FindTopic(5)), u"Module: \"D&D\", Topid: \"Omega\", Topic id: \"5\""_s);
}

TEST_F(BookViewTest, NodeHeightsAndCommentaryPadding)
{
    EXPECT_EQ(TfmBookTopics::NodeHeightFor(Mod(u"dct1"_s), 1.0), 18);
    EXPECT_EQ(TfmBookTopics::NodeHeightFor(Mod(u"dct1"_s), 2.0), 36);
    EXPECT_EQ(TfmBookTopics::NodeHeightFor(Mod(u"bk1"_s), 1.0),
              std::max(18, GlobalUtils::GetTextHeightW(u"Segoe UI"_s, 14, u"Wqj"_s) + 2));

    TBookTopicsModel m;
    m.SetModule(Mod(u"cmt1"_s));
    const std::pair<QString, QString> subjects[] = {
        {u"Genesis  "_s, u"    Genesis  "_s}, {u"Genesis 1 "_s, u"  Genesis 1 "_s}, {u"1:1"_s, u"1:1"_s}};
    for (const auto& [subject, shown] : subjects)
        EXPECT_EQ(m.DisplaySubject(subject), shown);
    m.SetModule(Mod(u"dct1"_s));
    EXPECT_EQ(m.DisplaySubject(u"Word  "_s), u"Word  "_s);
}

// ---- Toolbar positions and the dock rule ----

TEST_F(BookViewTest, ToolbarPositionsInBothSectionModes)
{
    QMainWindow main;
    auto* tb = new QToolBar(&main);
    tb->setObjectName(u"tlbxApp"_s);
    main.addToolBar(Qt::TopToolBarArea, tb);
    TMemIniFile store{QString()};
    SpTBIniSavePositionsDataEx(&main, &store, u"tlbx."_s, true, IN_SEPARATE_SECTION);
    EXPECT_EQ(store.ReadString(u"tlbx.tlbxApp"_s, u"DockedTo"_s, QString()), u"dckTop"_s);
    SpTBIniSavePositionsDataEx(&main, &store, u"tlbx._book_view_2"_s, false, IN_EXISTING_SECTION);
    EXPECT_EQ(store.ReadString(u"tlbx._book_view_2"_s, u"tlbxApp.DockedTo"_s, QString()), u"dckTop"_s);
    EXPECT_TRUE(store.ValueExists(u"tlbx._book_view_2"_s, u"tlbxApp.Visible"_s));

    // Read back into another dock.
    store.WriteString(u"tlbx.tlbxApp"_s, u"DockedTo"_s, u"dckBottom"_s);
    SpTBIniLoadPositionsDataEx(&main, &store, u"tlbx."_s, false, IN_SEPARATE_SECTION);
    EXPECT_EQ(main.toolBarArea(tb), Qt::BottomToolBarArea);

    // An unknown mode reads 0 and writes nothing.
    const TIniReadWriteData bad{&store, u"tlbx."_s, 7};
    EXPECT_EQ(IniReadInt(u"tlbxApp"_s, u"Visible"_s, 5, bad), 0);
    IniWriteString(u"x"_s, u"y"_s, u"z"_s, bad);
    EXPECT_FALSE(store.SectionExists(u"tlbx.x"_s));

    // The book view keeps its toolbars in its own section.
    view->SaveSettings(&ini, u"tlbx._book_view_1"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx._book_view_1"_s, u"tlbxMain.DockedTo"_s, QString()), u"dckTop"_s);
}

TEST_F(BookViewTest, ViewToolbarIsRefusedByTheMainWindowDock)
{
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    view->setParent(main.centralWidget());
    QToolBar* own = view->tlbxMain;
    EXPECT_FALSE(TBGeneralAllowDock(own, &main));
    EXPECT_TRUE(TBGeneralAllowDock(own, view->FToolHost));
    // Floating, without a frame of its own, but at home in the view.
    QToolBar loose;
    EXPECT_FALSE(TBGeneralAllowDock(&loose, view->FToolHost));
    EXPECT_TRUE(TBGeneralAllowDock(&loose, view->FToolHost, view->FToolHost));
    EXPECT_FALSE(TBGeneralAllowDock(&loose, &main, view->FToolHost));
    view->setParent(nullptr);
}

TEST_F(BookViewTest, SettingsRoundTripTheLayoutAndTheShownTopic)
{
    CheckAndRecreateDefaultModuleSets(&ini);
    view->LoadModuleSet(u"Dictionaries"_s);
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(4);
    view->SetPpi(120);
    view->tlbxModules->SetWrap(true);
    view->SaveSettings(&ini, u"tlbx._book_view_1"_s);

    TFmBookView again;
    again.SetIni(&ini);
    again.LoadSettings(&ini, u"tlbx._book_view_1"_s);
    EXPECT_EQ(again.GetCurModulesSetName(), u"Dictionaries"_s);
    EXPECT_EQ(again.CurModule(), Mod(u"dct1"_s));
    EXPECT_EQ(again.CurTopicID(), 4);
    EXPECT_EQ(again.Ppi(), 120);
    EXPECT_TRUE(again.tlbxModules->Wrap());
}

TEST_F(BookViewTest, OneRowBarSendsWhatDoesNotFitToTheChevron)
{
    view->CreateTabs(nullptr);
    TModuleBar* bar = view->tlbxModules;
    bar->SetWrap(false);
    bar->resize(bar->cmdOptions->sizeHint().width() + bar->cmdTabsInMultipleRows->sizeHint().width() +
                    bar->edtVol->width() + 60,
                30);
    ASSERT_FALSE(bar->HiddenItems().isEmpty());
    const QList<QAction*> top = bar->TopItems();
    // The selected tab is always shown.
    ASSERT_TRUE(view->SelectTab(TModuleBar::ModuleOf(top.last())));
    EXPECT_FALSE(bar->HiddenItems().contains(top.last()));
    // A selected tab wider than the room left is cut; the chevron stays
    // on the bar.
    bar->resize(bar->cmdOptions->sizeHint().width() + bar->cmdTabsInMultipleRows->sizeHint().width() +
                    bar->edtVol->width() + bar->Chevron()->sizeHint().width() + 40,
                30);
    bar->SetPriority(top.last());  // lays the unshown bar out at its new width
    ASSERT_FALSE(bar->Chevron()->isHidden());
    EXPECT_LE(bar->Chevron()->geometry().right(), bar->width() - 1);
    EXPECT_LE(bar->ButtonOf(top.last())->geometry().right(), bar->Chevron()->geometry().left());
    const int oneRow = bar->heightForWidth(bar->width());
    bar->SetWrap(true);
    EXPECT_TRUE(bar->HiddenItems().isEmpty());
    EXPECT_GT(bar->heightForWidth(bar->width()), oneRow);
}

// The main window's factory docks the panel first and builds the view into
// it afterwards; the nested main windows once stayed windows of their own,
// so the docked view showed as an empty panel.
TEST_F(BookViewTest, ViewBuiltIntoADockedPanelShowsAllItsParts)
{
    QWidget host;
    host.resize(900, 600);
    auto* docks = new TqvDockManager(&host);
    auto* dp = new TSpTbxDockablePanelEx(docks, &host);
    docks->DockPanel(dp, docks->MultiDock(TDockArea::Main), 0, -1);
    dp->SetPanelVisible(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    auto* docked = new TFmBookView(dp);
    docked->SetIni(&ini);
    dp->SetClientWidget(docked);
    docked->CreateTabs(nullptr);
    ASSERT_TRUE(docked->SelectTab(Mod(u"dct1"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return docked->isVisible(); }));
    QCoreApplication::processEvents();
    for (QWidget* part : std::initializer_list<QWidget*>{docked->tlbxMain, docked->tlbxModules,
                                                          docked->fmTopics->vt, docked->reader}) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(part->isVisible());
        EXPECT_EQ(part->window(), &host);
        EXPECT_GT(part->width(), 0);
        EXPECT_GT(part->height(), 0);
        EXPECT_TRUE(part->visibleRegion().boundingRect().isValid());
    }
    // The topics keep a readable width next to the reader.
    EXPECT_GE(docked->fmTopics->width(), 140);
    EXPECT_GT(docked->reader->width(), docked->fmTopics->width());
}

// ---- Reading ----

// The tip window as the view's previews meet it.
class TCountingTip : public ITipWindow {
public:
    bool GetCanRender() const override { return true; }
    bool IsActiveWindow() const override { return false; }
    bool IsVisible() const override { return shown; }
    QRect Geometry() const override { return {}; }
    void PrepareFor(TTipsContentType) override
    {
        ++renders;
        doc = std::make_unique<TRichDoc>(RvBookUtil::NewBookStyleSheet());
    }
    TRichDoc& Content() override { return *doc; }
    void DisplayMe(QWidget*) override
    {
        shown = true;
        text = doc->toPlainText();
    }
    void HideMe(int) override { shown = false; }
    void ActivateWindow() override {}
    void BindLinkClick(TfmBibleView*) override {}
    void SetCacheTID(qint64 id) override { tid = id; }
    qint64 CacheTID() const override { return tid; }
    void SetAnchor(const QString& anchor) override { anchors.append(anchor); }

    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>(RvBookUtil::NewBookStyleSheet());
    QStringList anchors;  // every anchor set, in order
    bool shown = false;
    int renders = 0;
    QString text;
    qint64 tid = -1;
};

class BookReadTest : public BookViewTest {
protected:
    void SetUp() override
    {
        BookViewTest::SetUp();
        auto layout = std::make_unique<TTabsLayout>();
        for (const QString& id : {u"dct1"_s, u"bk1"_s})
            layout->Append(TTabsLayout::CreateTabLayoutRec(id, QString(), Mod(id), id, true, false, QString()));
        view->CreateTabs(std::move(layout));
        binding.emplace(TReaderLinkServices{tip, [this](const QUrl& url) {
                                                opened.append(url.toString());
                                                return true;
                                            },
                                            {}});
        view->show();
    }
    void TearDown() override
    {
        binding.reset();
        BookViewTest::TearDown();
    }
    // Shows one link (and a checkpoint "there" after it) in the reader and
    // the point of the link in the reader's viewport.
    QPoint ShowLink(const QString& tag, const QString& text)
    {
        view->DisplayTopicNotExists(BCVR0, false);
        view->reader->Clear();
        TRichDoc* doc = view->reader->Document();
        doc->appendText(doc->root(), text, rvsDefaultJump, rvsDefaultPara, TRichStart::NewParagraph, tag);
        for (int i = 0; i < 60; ++i)
            doc->appendText(doc->root(), u"line"_s, rvsDefaultNormal, rvsDefaultPara);
        doc->appendText(doc->root(), u"target"_s, rvsDefaultNormal, rvsDefaultPara);
        doc->appendCheckpoint(doc->root(), {u"there"_s, QString()});
        doc->appendText(doc->root(), u"after"_s, rvsDefaultNormal, rvsDefaultPara);
        view->reader->verticalScrollBar()->setValue(0);
        QTextCursor c(doc);
        c.setPosition(1);
        return view->reader->cursorRect(c).center();
    }

    std::shared_ptr<TCountingTip> tip = std::make_shared<TCountingTip>();
    QStringList opened;
    std::optional<TScopedReaderLinkServices> binding;
};

// Regression: a topic scrolled to its verse's anchor while the view was
// still narrow (a layout builds its views small) kept its scroll value when
// the view widened; the text above re-wrapped and the anchor's heading came
// up half hidden. The anchor stays in its place until the reader scrolls.
TEST_F(BookReadTest, AnAnchorStaysInSightWhenTheReaderWidens)
{
    view->resize(360, 400);
    QCoreApplication::processEvents();
    view->DisplayTopicNotExists(BCVR0, false);
    view->reader->Clear();
    TRichDoc* doc = view->reader->Document();
    const QString longText = QString(u"words that wrap into several lines "_s).repeated(12);
    for (int i = 0; i < 12; ++i)
        doc->appendText(doc->root(), longText, rvsDefaultNormal, rvsDefaultPara, TRichStart::NewParagraph);
    doc->appendCheckpoint(doc->root(), {u"there"_s, QString()});
    doc->appendText(doc->root(), u"Heading of the verse"_s, rvsDefaultNormal, rvsDefaultPara, TRichStart::NewParagraph);
    for (int i = 0; i < 40; ++i)
        doc->appendText(doc->root(), u"line"_s, rvsDefaultNormal, rvsDefaultPara, TRichStart::NewParagraph);
    const auto headingTop = [&] {
        QTextCursor c(view->reader->document());
        c.setPosition(view->reader->document()->find(u"Heading of the verse"_s).selectionStart());
        return view->reader->cursorRect(c).top();
    };
    ASSERT_TRUE(view->ScrollToAnchor(u"there"_s, false));
    const int top = headingTop();
    ASSERT_LT(top, 20);

    view->resize(1000, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(headingTop() - top) <= 1; }, 1000)) << headingTop() << " " << top;

    // Once the reader scrolls, the place is the reader's.
    view->reader->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    view->resize(600, 400);
    QTest::qWait(50);
    EXPECT_EQ(view->reader->verticalScrollBar()->value(), 0);
}

TEST_F(BookReadTest, HistoryOfABackTwiceThenDDropsTheForwardEntries)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    for (int tid : {1, 2, 3})
        view->DisplayTopic(tid);
    view->cmdHistoryPrevClick();
    view->cmdHistoryPrevClick();
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_TRUE(view->cmdHistoryNext->isEnabled());
    EXPECT_FALSE(view->cmdHistoryPrev->isEnabled());
    view->DisplayTopic(4);
    QList<int> tids;
    for (const THistoryRec& e : view->History())
        tids.append(e.tid);
    EXPECT_EQ(tids, (QList<int>{1, 4}));
    EXPECT_EQ(view->HistoryIndex(), 1);
    EXPECT_FALSE(view->cmdHistoryNext->isEnabled());
    EXPECT_TRUE(view->cmdHistoryPrev->isEnabled());
}

TEST_F(BookReadTest, HistoryPassesOverGoneModulesAndFallsBackToTheFirstTab)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(2);
    ASSERT_TRUE(view->SelectTab(Mod(u"bk1"_s)));
    view->DisplayTopic(1);  // a general book's topic without a row: nothing is added
    view->DisplayTopic(3, Mod(u"dct1"_s));
    // The tabs are built again: every remembered tab is gone.
    auto again = view->TabsLayout()->Duplicate();
    view->CreateTabs(std::move(again));
    view->cmdHistoryPrevClick();
    EXPECT_EQ(view->CurModule(), Mod(u"dct1"_s));
    EXPECT_EQ(view->CurTopicID(), 2);
    ASSERT_TRUE(view->CurTabItem());
    EXPECT_EQ(TModuleBar::ModuleOf(view->CurTabItem()), Mod(u"dct1"_s));
    // A layout without the dictionary: its entries are passed over.
    auto only = std::make_unique<TTabsLayout>();
    only->Append(TTabsLayout::CreateTabLayoutRec(u"bk1"_s, QString(), Mod(u"bk1"_s), u"bk1"_s, true, false, QString()));
    view->CreateTabs(std::move(only));
    view->cmdHistoryNextClick();
    EXPECT_EQ(view->CurTopicID(), 2);
}

TEST_F(BookReadTest, CommentaryAtGenesisOneOneShowsTheChapterEntryAndKeepsTheVerse)
{
    view->CreateTabs(nullptr);
    TBCVR gen11{};
    gen11.fBCV = TBCV((1u << 24) | (1u << 16) | (1u << 8));
    view->CurrentVerseChanged(gen11);
    ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"on Genesis one"_s));
    EXPECT_EQ(view->CurBCVR(), gen11);
}

// A verse move within the entry shown (the chapter entry of Genesis 1, the
// entry of John 3:16 again) draws nothing anew: the reader keeps its
// document and only goes to the verse; a move to another entry draws it.
TEST_F(BookReadTest, FollowingDrawsOnlyAnEntryThatChanged)
{
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
    view->CurrentVerseChanged(TBCVR{_BCV(1, 1, 1), BCV0});
    ASSERT_EQ(view->CurTopicID(), 1);
    const struct {
        TBCV verse;
        int topic;
        bool drawn;
        const char* text;
    } cases[] = {
        {_BCV(1, 1, 2), 1, false, "on Genesis one"},  {_BCV(1, 1, 31), 1, false, "on Genesis one"},
        {_BCV(43, 3, 16), 11, true, "on John 3:16"}, {_BCV(43, 3, 16), 11, false, "on John 3:16"},
        {_BCV(43, 3, 1), 10, true, "on John"},        {_BCV(1, 1, 5), 1, true, "on Genesis one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (u" at "_s + GlobalUtils::VerseTextRefFromBCV(TBCVR{c.verse, BCV0}, 3)).toStdString());
        QSignalSpy drawn(&*view, &TFmBookView::OnDisplayedTopic);
        QSignalSpy changed(view->reader->document(), &QTextDocument::contentsChanged);
        const QTextDocument* doc = view->reader->document();
        view->CurrentVerseChanged(TBCVR{c.verse, BCV0});
        EXPECT_EQ(view->CurTopicID(), c.topic);
        EXPECT_EQ(drawn.size(), c.drawn ? 1 : 0);
        EXPECT_EQ(!changed.isEmpty() || view->reader->document() != doc, c.drawn);
        EXPECT_TRUE(view->reader->toPlainText().contains(QString::fromUtf8(c.text)));
        if (!c.drawn) {  // the view follows the verse itself within its entry
            EXPECT_EQ(view->CurBCVR().fBCV, c.verse);
        }
    }
}

TEST_F(BookReadTest, DictionaryWithoutThePhraseShowsItsLastTopic)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(3);
    ASSERT_TRUE(view->SelectTab(Mod(u"bk1"_s)));
    view->CurrentDctPhraseChanged(u"Nowhere"_s, false);
    QSignalSpy subj(&*view, &TFmBookView::OnDctSubjChanged);
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    EXPECT_EQ(view->CurTopicID(), 3);
    ASSERT_FALSE(subj.isEmpty());
    EXPECT_EQ(subj.last().at(1).toString(), u"Gamma"_s);
}

TEST_F(BookReadTest, TopicWithoutContentShowsTheMissingPageAndReportsZero)
{
    {
        qvtest::TDb db(root.filePath(u"prog/Books/d.dct.qvm"_s));
        sql_exec(db, u"insert into topics(id, pid, subject, rel_order) values(6, 0, 'Empty', 6)"_s);
    }
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    QSignalSpy shown(&*view, &TFmBookView::OnDisplayedTopic);
    view->DisplayTopic(0);
    EXPECT_TRUE(shown.isEmpty());
    view->DisplayTopic(6);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().at(2).toInt(), 0);
    EXPECT_TRUE(view->reader->toHtml().contains(u"qv://[cmd]?cmd=ListTopics"_s));
}

TEST_F(BookReadTest, LinksInTheReader)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    QSignalSpy verse(&*view, &TFmBookView::OnBookVerseClick);
    QSignalSpy other(&*view, &TFmBookView::OnDisplayModuleTopic);
    struct Case {
        QString tag;
        bool handled;
        int topic;  // the topic shown after the click
    };
    const QList<Case> cases{
        {u"#there"_s, true, 1},
        {u"#missing"_s, false, 1},
        {u"qv://[cmd]?cmd=ListTopics"_s, true, 1},
        {u"qv://dct.dct1?tid=4"_s, true, 4},
        {u"qv://bk.nosuchmodule?tid=4"_s, false, 1},
        {u"qv://cmt.cmt1?tid=11"_s, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        view->DisplayTopic(1);
        ShowLink(c.tag, u"link"_s);
        EXPECT_EQ(view->HandleHyperlink(c.tag), c.handled);
        EXPECT_EQ(view->CurTopicID(), c.topic);
    }
    // The "#there" bookmark scrolled the reader; the commentary has no tab.
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other.at(0).at(2).toInt(), 11);

    // A Bible link sends its verse, -1 for no end, and no session outside
    // a reading plan.
    ASSERT_TRUE(view->HandleHyperlink(u"qv://bible.*?43.3.16"_s));
    ASSERT_EQ(verse.size(), 1);
    TBCV john316((43u << 24) | (3u << 16) | (16u << 8));
    EXPECT_EQ(verse.at(0).at(1).toInt(), _VerseFromBCV(john316));
    EXPECT_EQ(verse.at(0).at(2).toInt(), -1);
    EXPECT_EQ(verse.at(0).at(4).toInt(), 0);
}

TEST_F(BookReadTest, OnlyWebAndMailAddressesLeaveTheProgram)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    const QList<std::pair<QString, bool>> cases{
        {u"http://example.org/a"_s, true},  {u"https://example.org/b"_s, true}, {u"mailto:a@example.org"_s, true},
        {u"file:///etc/passwd"_s, false},   {u"docs/readme.txt"_s, false},      {u"plain text"_s, false},
        {u"/usr/bin/xterm"_s, false},
    };
    for (const auto& [tag, opens] : cases) {
        SCOPED_TRACE(tag.toStdString());
        opened.clear();
        view->ReaderClickAt(ShowLink(tag, u"an item text"_s));
        EXPECT_EQ(opened.size(), opens ? 1 : 0);
        if (opens) {
            EXPECT_EQ(opened.value(0), tag);
        }
    }
}

TEST_F(BookReadTest, TopicPreviewsFollowTheSettingsAndRenderOnce)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    const QPoint at = ShowLink(u"qv://dct.dct1?tid=2"_s, u"to Beta"_s);
    struct Case {
        int mode;
        QString modulePopups;
        Qt::KeyboardModifiers mods;
        int renders;
    };
    const QList<Case> cases{
        {1, QString(), Qt::NoModifier, 1}, {2, QString(), Qt::NoModifier, 0},
        {2, QString(), Qt::ControlModifier, 1}, {1, u"0"_s, Qt::NoModifier, 0},
        {0, u"1"_s, Qt::NoModifier, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ini.WriteInteger(u"general"_s, u"bookview.showpopup.on.links"_s, c.mode);
        ASSERT_TRUE(Mod(u"dct1"_s)->SetAttribute(u"show.book.popups"_s, c.modulePopups));
        tip->renders = 0;
        tip->shown = false;
        view->ReaderHoverAt(QPoint(1, 1) + QPoint(0, 2000), c.mods);  // off the link: the tip goes
        view->ReaderHoverAt(at, c.mods);
        view->ReaderHoverAt(at, c.mods);  // the same link again renders nothing
        EXPECT_EQ(tip->renders, c.renders);
        if (c.renders) {
            EXPECT_TRUE(tip->text.contains(u"text of Beta"_s));
        }
    }
}

TEST_F(BookReadTest, AFootnoteMarkPreviewsItsNoteOnce)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    // A topic as stored: the note travels in the RTF with its mark.
    const QByteArray rtf = "{\\rtf1 In the beginning{\\super\\chftn{\\footnote\\pard\\plain{\\super\\chftn} Or: at "
                           "first.\\par Hebrew: bereshit.}} God created{\\super *}{\\footnote Second note.}.}";
    view->reader->Clear();
    TRichDoc* doc = view->reader->Document();
    TRtfReader().read(rtf, *doc);
    view->reader->verticalScrollBar()->setValue(0);
    auto pointAt = [&](const QString& mark) {
        const int pos = doc->toPlainText().indexOf(mark);
        QTextCursor c(doc);
        c.setPosition(pos + 1);
        const QRect r = view->reader->cursorRect(c);
        return QPoint(r.left() - 2, r.center().y());  // inside the mark's one character
    };
    const QPoint first = pointAt(u"1"_s);
    const QPoint second = pointAt(u"*"_s);

    tip->renders = 0;
    view->ReaderHoverAt(first, Qt::NoModifier);
    EXPECT_TRUE(tip->shown);
    EXPECT_EQ(tip->text, u"Or: at first.\nHebrew: bereshit."_s);
    view->ReaderHoverAt(first, Qt::NoModifier);
    EXPECT_EQ(tip->renders, 1) << "the same note hovered twice is drawn once";

    view->ReaderHoverAt(second, Qt::NoModifier);
    EXPECT_EQ(tip->text, u"Second note."_s);
    EXPECT_EQ(tip->renders, 2);

    // Off the marks the tip goes; back on one it is drawn again.
    view->ReaderHoverAt(QPoint(1, 1) + QPoint(0, 2000), Qt::NoModifier);
    EXPECT_FALSE(tip->shown);
    view->ReaderHoverAt(first, Qt::NoModifier);
    EXPECT_EQ(tip->renders, 3);
    EXPECT_TRUE(tip->text.startsWith(u"Or: at first."_s));
}

TEST_F(BookReadTest, BookChapterVerseButtonsOfJohnThreeSixteen)
{
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
    view->DisplayTopic(11);
    EXPECT_TRUE(view->btnB->isEnabled());
    EXPECT_FALSE(view->btnC->isEnabled());  // no comment on John 3
    EXPECT_TRUE(view->btnV->isEnabled());
    view->OnBCVButtonClick(1);
    EXPECT_EQ(view->CurTopicID(), 10);
    EXPECT_TRUE(view->btnV->isEnabled());
    view->OnBCVButtonClick(3);
    EXPECT_EQ(view->CurTopicID(), 11);

    // "Jump to" from the book comment goes to John 1:1.
    view->DisplayTopic(10);
    QSignalSpy verse(&*view, &TFmBookView::OnBookVerseClick);
    view->actJumpToVerseExecute();
    ASSERT_EQ(verse.size(), 1);
    EXPECT_EQ(verse.at(0).at(1).toInt(), _VerseFromBCV(TBCV((43u << 24) | (1u << 16) | (1u << 8))));
}

TEST_F(BookReadTest, VerseMarksTheCommentaryTabFromItsOwnConnection)
{
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"bk1"_s)));
    QSignalSpy marks(&*view, &TFmBookView::OnMarksChanged);
    TBCVR john316{};
    john316.fBCV = TBCV((43u << 24) | (3u << 16) | (16u << 8));
    view->CurrentVerseChanged(john316);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !marks.isEmpty(); }, 10000));
    EXPECT_EQ(view->MarkedStyleOf(Mod(u"cmt1"_s)), msExact);
    EXPECT_EQ(view->MarkedStyleOf(Mod(u"dct1"_s)), msNone);
    TBCVR john31{};
    john31.fBCV = TBCV((43u << 24) | (3u << 16) | (1u << 8));
    view->CurrentVerseChanged(john31);  // only the book comment covers it
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks.size() >= 2; }, 10000));
    EXPECT_EQ(view->MarkedStyleOf(Mod(u"cmt1"_s)), msFuzzy);
}

// A new layout marks its tabs for the range the view follows: a
// commentary added by a module set glows at once for the verse.
TEST_F(BookReadTest, NewLayoutMarksItsTabsForTheFollowedVerse)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"bk1"_s)));
    QSignalSpy marks(&*view, &TFmBookView::OnMarksChanged);
    TBCVR john316{};
    john316.fBCV = TBCV((43u << 24) | (3u << 16) | (16u << 8));
    view->CurrentVerseChanged(john316);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !marks.isEmpty(); }, 10000));
    ASSERT_EQ(view->MarkedStyleOf(Mod(u"cmt1"_s)), msNone);  // no tab yet
    auto layout = std::make_unique<TTabsLayout>();
    for (const QString& id : {u"bk1"_s, u"cmt1"_s})
        layout->Append(TTabsLayout::CreateTabLayoutRec(id, QString(), Mod(id), id, true, false, QString()));
    ASSERT_TRUE(view->ApplyNewLayout(std::move(layout)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->MarkedStyleOf(Mod(u"cmt1"_s)) == msExact; }, 5000));
}

// Regression: the page of a commentary without an entry for the verse
// invited the reader to check "one of the following commentaries" over an
// empty list. The invitation comes only with commentaries to list.
TEST_F(BookReadTest, MissingCommentaryPageListsOtherCommentariesOnlyWhenThereAreSome)
{
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
    const QString heading = _rcw(u"rc_bookview_seeothercmts"_s).trimmed();
    const struct {
        TBCVR range;
        bool listed;
    } cases[] = {{TBCVR{_BCV(66, 22, 21), BCV0}, false}, {TBCVR{_BCV(43, 3, 16), BCV0}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        view->CurrentVerseChanged(c.range);
        view->DisplayTopicNotExists(c.range, true);
        const QString page = view->reader->toPlainText();
        EXPECT_EQ(page.contains(heading), c.listed) << page.toStdString();
        EXPECT_EQ(page.contains(u"  - "_s + Mod(u"cmt1"_s)->Title()), c.listed);
    }
}

// Regression: a generated page kept the old topic's subject in the topic
// box and its node selected in the tree, as if it were still shown. Both
// let it go on a module switch to the select-a-topic page and on a
// commentary following a verse it has no entry for; the reader's own
// commentary's page names the book without a stray blank.
TEST_F(BookReadTest, GeneratedPageLetsTheOldTopicGoInTheBoxAndTree)
{
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(3, nullptr, true);
    ASSERT_EQ(view->edtTopics->currentText(), u"Gamma"_s);
    ASSERT_TRUE(view->SelectTab(Mod(u"bk1"_s)));  // no topic for "Gamma" there
    ASSERT_EQ(view->CurTopicID(), 0);
    EXPECT_EQ(view->edtTopics->currentText(), QString());

    for (const bool user : {false, true}) {
        SCOPED_TRACE(user);
        ASSERT_TRUE(Mod(u"cmt1"_s)->SetUserModule(user));
        view->CurrentVerseChanged(TBCVR{_BCV(43, 3, 16), BCV0});
        ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
        view->DisplayTopic(11, nullptr, true);
        ASSERT_EQ(view->fmTopics->SelectedTopicID(), 11);
        ASSERT_FALSE(view->edtTopics->currentText().isEmpty());
        view->CurrentVerseChanged(TBCVR{_BCV(66, 22, 21), BCV0});
        ASSERT_EQ(view->CurTopicID(), 0);
        EXPECT_EQ(view->edtTopics->currentText(), QString());
        EXPECT_EQ(view->fmTopics->SelectedTopicID(), 0);
        const QString page = view->reader->toPlainText();
        EXPECT_EQ(page.contains(u"add book comments on ["_s), user) << page.toStdString();
        EXPECT_FALSE(page.contains(u" ]"_s)) << page.toStdString();
    }
}

// A dictionary whose subject index is gone is looked up by word while the
// user-interface thread renames it: the marking thread finds out on its own
// connection that there is nothing to look in, so no look-up fails (a failed
// one names the module by the title being replaced on the other thread).
TEST_F(BookReadTest, WordMarksOfADictionaryWithoutIndexWhileItIsRenamed)
{
    qvtest::TTraceCapture trace;
    // A published module keeps its title in the settings.
    iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(u"config.ini"_s));
    struct TIniGuard {
        ~TIniGuard() { iniFile.reset(); }
    } iniGuard;
    TModule* dct = Mod(u"dct1"_s);
    TModule* bk = Mod(u"bk1"_s);
    ASSERT_TRUE(dct && bk);
    {
        qvtest::TDb db(dct->DbPath());
        sql_exec(db, u"drop table if exists topics_wordindex"_s);
    }
    QObject receiver;
    QList<std::pair<quint64, TMarkedStyles>> answers;
    TMarkModulesThread thread(
        &receiver,
        [&](quint64 generation, const QList<quint64>&, const TMarkedStyles& styles) {
            answers.append({generation, styles});
        },
        NewDbMarkLookup());
    const QList<TMarkTarget> targets{TMarkTarget::Of(dct), TMarkTarget::Of(bk)};
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(thread.MarkModules(targets, u"Alpha"_s, TBCVR{}, false, false));
        ASSERT_TRUE(dct->SetTitle(u"Renamed %1"_s.arg(i)));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !answers.isEmpty() && answers.last().first == thread.Generation(); }, 10000));
    thread.ShutDown();
    EXPECT_EQ(answers.last().second, (TMarkedStyles{msNone, msNone}));
    EXPECT_FALSE(trace.Text().contains(u"Marking: look-up failed"_s)) << qPrintable(trace.Text());
    EXPECT_EQ(dct->Title(), u"Renamed %1"_s.arg(kRounds - 1));
}

TEST(BookPictures, FitToPageAndOriginalSize)
{
    struct Case {
        QSize natural, room;
        bool fit;
        QSize out;
    };
    const QList<Case> cases{
        {{400, 300}, {200, 1000}, true, {200, 150}},   // wider than the reader
        {{100, 800}, {500, 400}, true, {50, 400}},     // narrower but taller: by height only
        {{100, 100}, {500, 400}, true, {100, 100}},    // fits: as it is
        {{400, 300}, {200, 100}, true, {133, 100}},    // both
        {{400, 300}, {200, 100}, false, {0, 0}},       // original size: the natural size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.natural.width());
        EXPECT_EQ(ZoomedPictureSize(c.natural, c.room, c.fit), c.out);
    }
    EXPECT_TRUE(CanFitPictureToPage({100, 800}, {500, 400}));
    EXPECT_FALSE(CanFitPictureToPage({100, 100}, {500, 400}));
}



TEST_F(BookReadTest, LazyExpansionGoesOnWhereTheLastPassStopped)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    QTreeView* vt = view->fmTopics->vt;
    TBookTopicsModel* m = view->fmTopics->Model();
    vt->collapseAll();
    vt->setCurrentIndex(QModelIndex());
    view->AssignTopicsTree(Mod(u"dct1"_s));  // forgets the last pass
    vt->collapseAll();
    vt->setCurrentIndex(QModelIndex());
    // Alpha (Beta, Gamma (Delta)), Omega: the first pass tests Alpha and
    // Beta and stops at Gamma; the next one begins there.
    view->LazyExpand(false, 1);
    EXPECT_TRUE(vt->isExpanded(m->FindTopic(1)));
    EXPECT_FALSE(vt->isExpanded(m->FindTopic(3)));
    view->LazyExpand(false, 1);
    EXPECT_TRUE(vt->isExpanded(m->FindTopic(3)));
}

// ---- Pictures ----

class BookPictureTest : public BookReadTest {
protected:
    // Shows dct1's topic 1 and a picture of the natural size after its text;
    // the picture's document position.
    int ShowPicture(QSize natural, const QString& tag = {}, bool user = false)
    {
        EXPECT_TRUE(Mod(u"dct1"_s)->SetUserModule(user));
        EXPECT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
        view->DisplayTopic(1, nullptr, true);
        TRichDoc* doc = view->reader->Document();
        QImage image(natural, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const int at = doc->characterCount() - 1;
        doc->appendPicture(doc->root(), image, -1, TRichStart::NewParagraph, u"pic"_s, tag);
        view->reader->document()->clearUndoRedoStacks();
        QCoreApplication::processEvents();
        for (int p = at; p < doc->characterCount(); ++p)
            if (IsPictureAt(doc, p))
                return p;
        ADD_FAILURE() << "no picture";
        return -1;
    }
    QSizeF Shown(int at) const
    {
        const QTextBlock b = view->reader->document()->findBlock(at);
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().position() <= at && at < it.fragment().position() + it.fragment().length()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                return {f.width(), f.height()};
            }
        return {-1, -1};
    }
};

TEST(BookPictures, AllowanceLineOfThePictureTag)
{
    struct Case {
        QString tag;
        int allowance;
        int set;
        QString after;
    };
    const QList<Case> cases{
        {QString(), -1, 1, u"autosize=1"_s},
        {u"a=b\nautosize=0"_s, 0, -1, u"a=b"_s},
        {u"AutoSize = 1\nx=y"_s, 1, 0, u"x=y\nautosize=0"_s},
        {u"autosize=maybe"_s, -1, 1, u"autosize=1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        EXPECT_EQ(PictureAllowance(c.tag), c.allowance);
        EXPECT_EQ(PictureTagWithAllowance(c.tag, c.set), c.after);
    }
}

TEST_F(BookPictureTest, AutoSizingFollowsModuleAndPictureButNeverAUserModule)
{
    struct Case {
        const char* what;
        bool user;
        QString moduleAllows;
        QString tag;
        bool buttonShown;
        bool sized;
    };
    const QList<Case> cases{
        {"published", false, u"1"_s, QString(), true, true},
        {"module forbids", false, u"0"_s, QString(), false, false},
        {"module forbids, picture allows", false, u"0"_s, u"autosize=1"_s, true, true},
        {"picture forbids", false, u"1"_s, u"autosize=0"_s, true, false},
        {"user module", true, u"1"_s, u"autosize=1"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Mod(u"dct1"_s)->SetAttribute(u"images.allow.autoresize"_s, c.moduleAllows));
        const int at = ShowPicture({3000, 200}, c.tag, c.user);
        view->UpdateImageResizingButton();
        EXPECT_EQ(view->cmdAutoResizeImages->isVisible(), c.buttonShown);
        view->AutoSizeImages(false);
        const QSizeF shown = Shown(at);
        if (c.sized) {
            EXPECT_GT(shown.width(), 0);
            EXPECT_LE(shown.width(), view->reader->width());
        } else {
            EXPECT_TRUE(shown.width() == 0 || shown.width() == 3000) << shown.width();
        }
    }
}

TEST_F(BookPictureTest, ResizingTheReaderSizesThePictureAndReformatsOnce)
{
    const int at = ShowPicture({3000, 200});
    view->UpdateImageResizingButton();
    ASSERT_TRUE(view->cmdAutoResizeImages->isVisible());
    view->AutoSizeImages(false);
    const qreal before = Shown(at).width();
    const int reformats = view->ReformatCount();
    view->resize(500, 400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_LT(Shown(at).width(), before);
    EXPECT_EQ(view->ReformatCount(), reformats + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ReformatCount(), reformats + 1);
}

// Regression: in an editable published topic the fitting of a picture to
// a resized reader counted as the reader's change: it could be undone and
// was stored over the published topic as the reader's own formatting.
TEST_F(BookPictureTest, FittingPicturesToTheReaderIsNoChangeOfTheTopic)
{
    const int at = ShowPicture({3000, 200});
    view->UpdateImageResizingButton();
    ASSERT_TRUE(view->cmdAutoResizeImages->isVisible());
    view->AutoSizeImages(false);
    view->reader->document()->setModified(false);  // as a topic is drawn
    const qreal before = Shown(at).width();
    view->resize(500, 400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_LT(Shown(at).width(), before);
    EXPECT_FALSE(view->reader->document()->isModified());
    EXPECT_FALSE(view->reader->document()->isUndoAvailable());
    EXPECT_TRUE(view->SaveReaderContent());
    EXPECT_FALSE(TTopicContent(*Mod(u"dct1"_s)).IsContentChanged(1));
}

TEST_F(BookPictureTest, FitToPageAndOriginalSizeAreOneUndoStepInAUserModule)
{
    const int at = ShowPicture({2000, 3000}, QString(), true);
    view->ShowImageButtonAt(at);
    EXPECT_TRUE(view->cmdImgView->isVisible());
    EXPECT_EQ(view->RememberedPicture(), at);
    view->cmdImagePopup();
    EXPECT_TRUE(view->cmdImageFitToPage->isVisible());
    EXPECT_FALSE(view->cmdImageOriginalSize->isEnabled());  // never sized
    EXPECT_TRUE(view->cmdImageFitToPage->isEnabled());

    QTextDocument* doc = view->reader->document();
    ASSERT_FALSE(doc->isUndoAvailable());
    view->cmdZoom(true);
    const QSize room = view->PictureRoom();
    EXPECT_EQ(Shown(at).toSize(), ZoomedPictureSize({2000, 3000}, room, true));
    EXPECT_TRUE(doc->isModified());
    view->cmdImagePopup();
    EXPECT_TRUE(view->cmdImageOriginalSize->isEnabled());
    EXPECT_FALSE(view->cmdImageFitToPage->isEnabled());
    doc->undo();  // one step undoes it all
    EXPECT_EQ(Shown(at), QSizeF(0, 0));
    EXPECT_FALSE(doc->isUndoAvailable());

    view->cmdZoom(true);
    view->cmdZoom(false);
    EXPECT_EQ(Shown(at), QSizeF(0, 0));

    // The allowance submenu writes the picture's tag.
    view->SetImageAllowance(0);
    view->cmdAutosizeImagePopup();
    EXPECT_TRUE(view->cmdAutosizeImageNever->isChecked());
    view->SetImageAllowance(-1);
    view->cmdAutosizeImagePopup();
    EXPECT_TRUE(view->cmdAutosizeImageFollowMod->isChecked());

    // A published module's picture menu offers only the viewer.
    const int other = ShowPicture({200, 200});
    view->ShowImageButtonAt(other);
    view->cmdImagePopup();
    EXPECT_FALSE(view->cmdImageFitToPage->isVisible());
    EXPECT_FALSE(view->cmdImageOriginalSize->isVisible());
    // A new topic hides the button.
    view->DisplayTopic(2);
    EXPECT_FALSE(view->cmdImgView->isVisible());
}

TEST_F(BookPictureTest, GraphicsViewerGetsThePictureAndItsPlace)
{
    const int at = ShowPicture({40, 30});
    EXPECT_FALSE(view->ViewImage(at));  // no viewer bound: nothing opens
    QImage seen;
    TModule* md = nullptr;
    int tid = 0, index = 0;
    TBookViewServices sv;
    sv.ViewPicture = [&](const QImage& img, TModule* m, int t, int i) {
        seen = img;
        md = m;
        tid = t;
        index = i;
    };
    TScopedBookViewServices viewer(sv);
    EXPECT_FALSE(view->ViewImage(at - 1));
    ASSERT_TRUE(view->ViewImage(at));
    EXPECT_EQ(seen.size(), QSize(40, 30));
    EXPECT_EQ(md, Mod(u"dct1"_s));
    EXPECT_EQ(tid, 1);
    EXPECT_EQ(index, 1);
}

// A double click on either half of a picture opens it (the caret position
// nearest to the right half lies after the picture).
TEST_F(BookPictureTest, DoubleClickOnEitherHalfOfAPictureOpensTheViewer)
{
    const int at = ShowPicture({80, 60});
    int opened = 0;
    TBookViewServices sv;
    sv.ViewPicture = [&](const QImage&, TModule*, int, int) { ++opened; };
    TScopedBookViewServices viewer(sv);
    QTextCursor c(view->reader->document());
    c.setPosition(at);
    const QRect caret = view->reader->cursorRect(c);
    const struct {
        int dx, opened;
    } cases[] = {{10, 1}, {70, 2}, {120, 2}};  // left half, right half, beside it
    for (const auto& k : cases) {
        SCOPED_TRACE(k.dx);
        QTest::mouseDClick(view->reader->viewport(), Qt::LeftButton, {}, QPoint(caret.left() + k.dx, caret.bottom() - 20));
        EXPECT_EQ(opened, k.opened);
    }
}

// ---- The reader's mouse and context menu ----

class ReaderMouseTest : public BookReadTest {
protected:
    static void SetUpTestSuite()
    {
        langs = new QTemporaryDir;
        qvtest::UseEnglishLocalization(langs->filePath(u"langs"_s));
    }
    static void TearDownTestSuite() { delete langs; }
    static inline QTemporaryDir* langs = nullptr;
    // Topics 4242 and 4243 of dct1, written to by no one yet: the page to
    // write a new topic on.
    void AddTopicsWithoutContent()
    {
        sql_exec(Mod(u"dct1"_s)->Db(), u"insert into topics(id, pid, subject, rel_order) "
                                       u"values(4242, 0, 'New', 4242), (4243, 0, 'Newer', 4243)"_s);
    }
};

TEST_F(ReaderMouseTest, VerseLinksPreviewTheirVersesOnce)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    QList<TVolume*> bibles = qvtest::MakeTextBibles(root.filePath(u"bibles"_s), {u"KJV"_s});
    TBookViewServices sv;
    sv.GetBVInfo = [&](TVolume*& vol, QString&) { vol = bibles.first(); };
    TScopedBookViewServices bv(sv);
    struct Case {
        QString tag, text;
        bool shown;
    };
    const QList<Case> cases{
        {u"qv://bible.*?43.3.16"_s, u"a link"_s, true},
        {u"somewhere"_s, u"John 3:16"_s, true},  // the item's text read as a reference
        {u"#mark"_s, u"John 3:16"_s, false},     // a bookmark jump previews nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        const QPoint at = ShowLink(c.tag, c.text);
        tip->renders = 0;
        tip->shown = false;
        tip->text.clear();
        view->ReaderHoverAt(at, Qt::NoModifier);
        view->ReaderHoverAt(at, Qt::NoModifier);
        EXPECT_EQ(tip->renders, c.shown ? 1 : 0);
        EXPECT_EQ(tip->text.contains(u"For God so loved the world"_s), c.shown) << tip->text.toStdString();
    }
    qDeleteAll(bibles);
}

TEST_F(ReaderMouseTest, GrabModeDragsThePage)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    ShowLink(u"x"_s, u"x"_s);
    QScrollBar* bar = view->reader->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    view->SetGrabMode(true);
    struct Case {
        int start, dy, after;
    };
    const QList<Case> cases{{50, -30, 80}, {50, 20, 30}, {10, 100, 0}, {bar->maximum() - 5, -50, bar->maximum()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        bar->setValue(c.start);
        view->ReaderPressAt({20, 100}, Qt::LeftButton);
        view->ReaderDragTo({20, 100 + c.dy});
        EXPECT_EQ(bar->value(), c.after);
    }
    view->SetGrabMode(false);
    bar->setValue(50);
    view->ReaderPressAt({20, 100}, Qt::LeftButton);
    view->ReaderDragTo({20, 60});
    EXPECT_EQ(bar->value(), 50);
}

TEST_F(ReaderMouseTest, ContextMenuOffersVerseActionsAndUndoesAnAutomaticLink)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    TBCVRs asked;
    TBookViewServices sv;
    sv.PrepareVersePopup = [&](const TBCVRs& r, QMenu* m) {
        asked = r;
        m->addAction(u"Copy"_s);
    };
    TScopedBookViewServices bv(sv);
    QPoint at = ShowLink(u"qv://bible.*?43.3.16"_s, u"a link"_s);
    view->PrepareReaderPopup(at);
    EXPECT_TRUE(view->cmdVerseLinkActions->menuAction()->isVisible());
    EXPECT_EQ(view->cmdVerseLinkActions->title(), u"Actions for [John 3:16]"_s);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(view->actUndoVREF->isVisible());
    EXPECT_FALSE(view->cmdImage->menuAction()->isVisible());
    EXPECT_FALSE(view->cmdAutoDetectVREFs->isVisible()) << "offered only in the reader's own modules";

    // Detect all makes the reference a link; its menu undoes it. The
    // commands change an editable reader only.
    view->reader->Clear();
    view->reader->setReadOnly(false);
    TRichDoc* doc = view->reader->Document();
    doc->appendText(doc->root(), u"See John 3:16 today."_s, rvsDefaultNormal, rvsDefaultPara);
    view->cmdAutoDetectVREFsClick(Qt::NoModifier);
    QTextCursor c(doc);
    c.setPosition(6);
    ASSERT_TRUE(c.charFormat().isAnchor());
    at = view->reader->cursorRect(c).center();
    view->PrepareReaderPopup(at);
    ASSERT_TRUE(view->actUndoVREF->isVisible());
    view->actUndoVREFExecute();
    c.setPosition(6);
    EXPECT_FALSE(c.charFormat().isAnchor());
    EXPECT_EQ(doc->toPlainText(), u"See John 3:16 today."_s);
}

// A spelling engine that knows every word but a few.
class TFewWordsSpelling final : public IBookSpelling {
public:
    bool IsMisspelt(const QString& word) override { return FWrong.contains(word); }
    QStringList Suggest(const QString& word) override
    {
        return word == u"wrold"_s ? QStringList{u"world"_s, u"wold"_s} : QStringList();
    }
    void AddToUserDictionary(const QString& word) override { FWrong.remove(word); }
    void IgnoreAll(const QString& word) override { FWrong.remove(word); }

private:
    QSet<QString> FWrong{u"wrold"_s, u"teh"_s, u"lnk"_s};
};

// The words live spelling underlines in the reader.
QStringList Underlined(TRichViewEditEx* reader)
{
    QStringList out;
    for (QTextBlock b = reader->document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                out.append(b.text().mid(r.start, r.length));
    return out;
}

TEST_F(ReaderMouseTest, SpellingSuggestionsOnlyForAUserModule)
{
    const auto hunspell = std::make_shared<TFewWordsSpelling>();
    view->Ini()->WriteBool(u"general"_s, u"spell.ignore.links"_s, false);  // the word stands in a link
    TBookViewServices sv;
    sv.Spelling = hunspell;
    TScopedBookViewServices bv(sv);
    auto suggestions = [&] {
        QStringList out;
        for (QAction* a : view->popupReader->actions())
            if (a->objectName().startsWith(u"_live_spelling_suggestion_"_s) && !a->isSeparator())
                out.append(a->text());
        return out;
    };
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user);
        ASSERT_TRUE(Mod(u"dct1"_s)->SetUserModule(user));
        ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
        view->DisplayTopic(1, nullptr, true);
        EXPECT_EQ(view->LiveSpellingOn(), user);
        const QPoint at = ShowLink(u"x"_s, u"wrold"_s);
        view->reader->setReadOnly(false);  // suggestions change the text: an editable reader's only
        view->PrepareReaderPopup(at);
        view->PrepareReaderPopup(at);  // again: the old suggestions go first
        const QStringList s = suggestions();
        EXPECT_EQ(s.contains(u"world"_s), user) << s.join(u',').toStdString();
        EXPECT_EQ(s.size(), QSet<QString>(s.begin(), s.end()).size());
        EXPECT_EQ(view->cmdAddToDictionary->isVisible(), user);
    }
    // Ignored words are no longer misspelt.
    hunspell->IgnoreAll(u"wrold"_s);
    view->PrepareReaderPopup(ShowLink(u"x"_s, u"wrold"_s));
    EXPECT_TRUE(suggestions().isEmpty());
}

// Regression: the reader's menu offered verse detection and spelling
// suggestions on a read-only reader, and both changed its document: on a
// damaged topic the new links vanished unsaid, on a topic another view held
// the changed copy was later stored over that view's words. A read-only
// reader's menu offers nothing that changes it, and the commands change
// nothing there, also when the reader became read-only with the menu open.
TEST_F(ReaderMouseTest, NothingOfTheMenuChangesAReadOnlyReader)
{
    TBookViewServices sv;
    sv.Spelling = std::make_shared<TFewWordsSpelling>();
    TScopedBookViewServices bv(sv);
    view->Ini()->WriteBool(u"general"_s, u"spell.ignore.links"_s, false);
    ASSERT_TRUE(Mod(u"dct1"_s)->SetUserModule(true));
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1, nullptr, true);
    TRichDoc* doc = view->reader->Document();
    const auto fill = [&] {
        view->reader->Clear();
        view->reader->setReadOnly(false);
        doc->appendText(doc->root(), u"See John 3:16 and wrold."_s, rvsDefaultNormal, rvsDefaultPara);
        view->reader->document()->setModified(false);
    };
    const auto pointAt = [&](int pos) {
        QTextCursor c(doc);
        c.setPosition(pos);
        return view->reader->cursorRect(c).center();
    };
    const auto actionNamed = [&](const QString& name) -> QAction* {
        for (QAction* a : view->popupReader->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    };
    const int wrold = 20;

    // Read-only when the menu opens: nothing that changes the text is offered.
    fill();
    view->reader->setReadOnly(true);
    view->PrepareReaderPopup(pointAt(wrold));
    EXPECT_FALSE(view->cmdAutoDetectVREFs->isVisible());
    EXPECT_EQ(actionNamed(u"_live_spelling_suggestion_0"_s), nullptr);
    view->cmdAutoDetectVREFsClick(Qt::NoModifier);
    EXPECT_FALSE(view->reader->document()->isModified()) << "verse detection changed a read-only reader";
    EXPECT_FALSE(QTextCursor(doc).charFormat().isAnchor());

    // Read-only by the time a command runs (another view took the topic
    // while the menu was up): the commands change nothing.
    fill();
    view->PrepareReaderPopup(pointAt(wrold));
    ASSERT_TRUE(view->cmdAutoDetectVREFs->isVisible());
    QAction* suggestion = actionNamed(u"_live_spelling_suggestion_0"_s);
    ASSERT_NE(suggestion, nullptr);
    view->reader->setReadOnly(true);
    suggestion->trigger();
    view->cmdAutoDetectVREFs->trigger();
    EXPECT_FALSE(view->reader->document()->isModified()) << view->reader->toPlainText().toStdString();
    EXPECT_EQ(view->reader->toPlainText(), u"See John 3:16 and wrold."_s);

    // An automatic link is not undone in a read-only reader either.
    fill();
    view->cmdAutoDetectVREFsClick(Qt::NoModifier);
    QTextCursor link(doc);
    link.setPosition(6);
    ASSERT_TRUE(link.charFormat().isAnchor());
    view->PrepareReaderPopup(pointAt(6));
    ASSERT_TRUE(view->actUndoVREF->isVisible());
    view->reader->document()->setModified(false);
    view->reader->setReadOnly(true);
    view->PrepareReaderPopup(pointAt(6));
    EXPECT_FALSE(view->actUndoVREF->isVisible());
    view->actUndoVREFExecute();
    link.setPosition(6);
    EXPECT_TRUE(link.charFormat().isAnchor());
    EXPECT_FALSE(view->reader->document()->isModified());
}

TEST_F(ReaderMouseTest, RemoveUserFormattingAsksFirst)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    view->reader->Document()->appendText(view->reader->Document()->root(), u"mine"_s, rvsDynaDefault);
    view->reader->document()->setModified(true);
    view->PrepareReaderPopup({5, 5});
    EXPECT_TRUE(view->actRemoveUserFormatting->isVisible());
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        QString asked;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            asked = text;
            return answer;
        });
        view->actRemoveUserFormattingExecute();
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_EQ(view->reader->toPlainText().contains(u"mine"_s), answer == IDNO);
    }
}

// Live spelling starts on every display of a user module's topic, the
// empty page of a new topic too; link text is passed while
// "spell.ignore.links" is on, in the underlines and in the menu alike.
TEST_F(ReaderMouseTest, LiveSpellingOnANewTopicAndPastLinks)
{
    ASSERT_TRUE(Mod(u"dct1"_s)->SetUserModule(true));
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    ASSERT_FALSE(view->LiveSpellingOn());  // no engine yet
    TBookViewServices sv;
    sv.Spelling = std::make_shared<TFewWordsSpelling>();
    TScopedBookViewServices bv(sv);
    AddTopicsWithoutContent();
    view->DisplayTopic(4242, nullptr, true);  // no content yet: the page to write a new one
    ASSERT_FALSE(view->reader->isReadOnly());
    EXPECT_TRUE(view->LiveSpellingOn());
    QTextCursor end(view->reader->document());
    end.movePosition(QTextCursor::End);
    end.insertText(u" teh note"_s);
    EXPECT_TRUE(Underlined(view->reader).contains(u"teh"_s)) << Underlined(view->reader).join(u',').toStdString();

    for (const bool ignoreLinks : {true, false}) {
        SCOPED_TRACE(ignoreLinks);
        view->Ini()->WriteBool(u"general"_s, u"spell.ignore.links"_s, ignoreLinks);
        view->DisplayTopic(4243, nullptr, true);
        TRichDoc* doc = view->reader->Document();
        doc->appendText(doc->root(), u"lnk"_s, rvsDefaultJump, rvsDefaultPara, TRichStart::NewParagraph, u"x"_s);
        QTextCursor c(view->reader->document());
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::Left);
        const QPoint at = view->reader->cursorRect(c).center();
        view->PrepareReaderPopup(at);
        EXPECT_EQ(Underlined(view->reader).contains(u"lnk"_s), !ignoreLinks);
        EXPECT_EQ(view->cmdAddToDictionary->isVisible(), !ignoreLinks);
    }
}

// Regression: live spelling's underliner hung on the reader's document,
// which a generated page replaces and frees later; the next topic freed
// the underliner a second time. Every road from a note to a generated page
// and back, with the old page's document gone in between.
TEST_F(ReaderMouseTest, LiveSpellingSurvivesGeneratedPagesBetweenNotes)
{
    ASSERT_TRUE(Mod(u"dct1"_s)->SetUserModule(true));
    TBookViewServices sv;
    sv.Spelling = std::make_shared<TFewWordsSpelling>();
    TScopedBookViewServices bv(sv);
    AddTopicsWithoutContent();
    const struct {
        const char* name;
        std::function<void(TFmBookView&)> page;
    } roads[] = {
        {"select-a-topic page", [](TFmBookView& v) { v.DisplayTopicNotExists(BCVR0, true); }},
        {"page of a topic without content", [](TFmBookView& v) { v.DisplayTopic(4242, nullptr, true); }},
        {"comment entry page", [](TFmBookView& v) { v.DisplayNoUserCommentsExist(0, BCVR0); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
        view->DisplayTopic(1, nullptr, true);
        ASSERT_TRUE(view->LiveSpellingOn());
        QTextCursor end(view->reader->document());
        end.movePosition(QTextCursor::End);
        end.insertText(u" teh"_s);
        view->reader->document()->setModified(false);
        road.page(*view);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->DisplayTopic(2, nullptr, true);
        QCoreApplication::processEvents();  // the underliner's first pass is queued
        EXPECT_TRUE(view->LiveSpellingOn());
        end = QTextCursor(view->reader->document());
        end.movePosition(QTextCursor::End);
        end.insertText(u" wrold"_s);
        EXPECT_EQ(Underlined(view->reader), QStringList{u"wrold"_s});
        view->reader->document()->setModified(false);
    }
}

}  // namespace

namespace {

QMargins RootMargins(const TFmBookView& v)
{
    const QTextFrameFormat ff = v.reader->document()->rootFrame()->frameFormat();
    return QMargins(qRound(ff.leftMargin()), qRound(ff.topMargin()), qRound(ff.rightMargin()), qRound(ff.bottomMargin()));
}

}  // namespace

// The reader's margins hold over every topic shown (a topic empties the
// document, a generated page brings another), and the settings pick the
// global or the view's own margins.
TEST_F(BookReadTest, ReaderMarginsHoldOverTopicsAndComeFromTheSettings)
{
    view->SetReaderMargins(QMargins(11, 12, 13, 14));
    EXPECT_EQ(RootMargins(*view), QMargins(11, 12, 13, 14));
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(2);
    EXPECT_EQ(RootMargins(*view), QMargins(11, 12, 13, 14));
    view->DisplayTopicNotExists(BCVR0, false);
    EXPECT_EQ(RootMargins(*view), QMargins(11, 12, 13, 14));
    view->DisplayTopic(3);
    EXPECT_EQ(RootMargins(*view), QMargins(11, 12, 13, 14));
    // Margins are no edit: a shown topic stays unmodified, so leaving it
    // stores nothing.
    EXPECT_FALSE(view->reader->document()->isModified());
    view->SetReaderMargins(QMargins(1, 2, 3, 4));
    EXPECT_FALSE(view->reader->document()->isModified());
    view->SetReaderMargins(QMargins(11, 12, 13, 14));

    view->SaveSettings(&ini, u"tlbx._book_view_1"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx._book_view_1"_s, u"bkv.page.margins"_s, {}), u"11,12,13,14"_s);
    ini.WriteString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, u"1,2,3,4"_s);
    const struct {
        bool global;
        QString own;
        QMargins m;
    } cases[] = {
        {false, u"11,12,13,14"_s, {11, 12, 13, 14}},
        {true, u"11,12,13,14"_s, {1, 2, 3, 4}},
        {false, u"1,2,3"_s, {5, 5, 5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own.toStdString() + (c.global ? " global" : ""));
        ini.WriteBool(u"BookMargins"_s, u"page.margins.global.on"_s, c.global);
        ini.WriteString(u"tlbx._book_view_1"_s, u"bkv.page.margins"_s, c.own);
        TFmBookView again;
        again.SetIni(&ini);
        again.LoadSettings(&ini, u"tlbx._book_view_1"_s);
        EXPECT_EQ(again.ReaderMargins(), c.m);
        EXPECT_EQ(RootMargins(again), c.m);
    }
}

// In a side dock of the view the main toolbar shows images only; back at
// the top it shows its buttons as it was built.
TEST_F(BookViewTest, MainToolbarShowsImagesOnlyInASideDock)
{
    const Qt::ToolButtonStyle built = view->tlbxMain->toolButtonStyle();
    view->FToolHost->addToolBar(Qt::LeftToolBarArea, view->tlbxMain);
    EXPECT_EQ(view->tlbxMain->toolButtonStyle(), Qt::ToolButtonIconOnly);
    view->FToolHost->addToolBar(Qt::TopToolBarArea, view->tlbxMain);
    EXPECT_EQ(view->tlbxMain->toolButtonStyle(), built);
}

TEST_F(BookReadTest, FoundTopicShowsItsHitsMarkedAndStepsThroughThem)
{
    TSearchMarks marks;
    marks.words = {u"alpha"_s, u"TEXT"_s};
    ASSERT_TRUE(view->DisplayBookTopic(Mod(u"dct1"_s), 1, marks, QString()));
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_EQ(view->SearchHitCount(), 2);
    EXPECT_EQ(view->CurrentSearchHitText(), u"text"_s) << "the first hit is selected";
    EXPECT_TRUE(view->GoToSearchHit(true));
    EXPECT_EQ(view->CurrentSearchHitText(), u"Alpha"_s);
    EXPECT_FALSE(view->GoToSearchHit(true));
    EXPECT_TRUE(view->GoToSearchHit(false));
    EXPECT_EQ(view->CurrentSearchHitText(), u"text"_s);
    EXPECT_FALSE(view->reader->document()->isModified()) << "marks are no edit";
    view->RemoveSearchMarks();
    EXPECT_EQ(view->SearchHitCount(), 0);
    // A second search shows the topic afresh: no marks of the first stay.
    ASSERT_TRUE(view->DisplayBookTopic(Mod(u"dct1"_s), 1, marks, QString()));
    marks.words = {u"of"_s};
    ASSERT_TRUE(view->DisplayBookTopic(Mod(u"dct1"_s), 1, marks, QString()));
    EXPECT_EQ(view->SearchHitCount(), 1);
}


// The view's toggles go out and come back, each missing key takes its own
// default, and a view without a module leaves no module keys behind: no
// earlier topic reopens at the next start.
TEST_F(BookViewTest, SettingsTogglesRoundTripDefaultsAndNoStaleModuleKeys)
{
    const QString sec = u"tlbx._book_view_1"_s;
    struct Case {
        QAction* action;
        const char* key;
        bool def;
    };
    const Case cases[] = {
        {view->cmdFuzzyMatching, "bkv.fuzzy", true},
        {view->cmdReorientDiacritics, "bkv.reorient.diacritics", true},
        {view->cmdHighlightButtons, "bkv.highlight.matching.buttons", true},
        {view->cmdLink, "bkv.link", true},
        {view->cmdLinkEvenIfInactive, "bkv.link.evenifinactive", true},
        {view->cmdLinkCmt, "bkv.link.cmts", true},
        {view->cmdLinkDct, "bkv.link.dcts", true},
        {view->cmdExpandAll, "bkv.topics.tree.expanded", false},
        {view->cmdShowBCVButtons, "bkv.show.bcv.buttons", true},
    };
    ini.EraseSection(sec);
    view->LoadSettings(&ini, sec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.action->isChecked(), c.def);
        c.action->setChecked(!c.def);
    }
    ini.WriteString(sec, u"bkv.active.module"_s, u"gone"_s);
    ini.WriteInteger(sec, u"bkv.active.module.tid"_s, 9);
    ini.WriteInteger(sec, u"bkv.active.module.vscrollpos"_s, 40);
    TFmBookView empty;
    empty.SetIni(&ini);
    for (const Case& c : cases)
        ini.WriteBool(sec, QString::fromLatin1(c.key), !c.def);
    empty.SaveSettings(&ini, sec);
    ASSERT_EQ(empty.CurModule(), nullptr);
    for (const char* key : {"bkv.active.module", "bkv.active.module.tid", "bkv.active.module.vscrollpos"})
        EXPECT_FALSE(ini.ValueExists(sec, QString::fromLatin1(key))) << key;

    view->SaveSettings(&ini, sec);
    TFmBookView again;
    again.SetIni(&ini);
    again.LoadSettings(&ini, sec);
    const Case againCases[] = {
        {again.cmdFuzzyMatching, "bkv.fuzzy", true},
        {again.cmdReorientDiacritics, "bkv.reorient.diacritics", true},
        {again.cmdHighlightButtons, "bkv.highlight.matching.buttons", true},
        {again.cmdLink, "bkv.link", true},
        {again.cmdLinkEvenIfInactive, "bkv.link.evenifinactive", true},
        {again.cmdLinkCmt, "bkv.link.cmts", true},
        {again.cmdLinkDct, "bkv.link.dcts", true},
        {again.cmdExpandAll, "bkv.topics.tree.expanded", false},
        {again.cmdShowBCVButtons, "bkv.show.bcv.buttons", true},
    };
    for (const Case& c : againCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.action->isChecked(), !c.def);
    }
    EXPECT_EQ(again.cmdCollapseAll->isChecked(), !again.cmdExpandAll->isChecked());
}

// A topic asked for from outside: the link toggles decide, a forced change
// asks (for the first tab too) and Yes links the view to the kind.
TEST_F(BookReadTest, TopicFromOutsideFollowsTheLinksOrAsksWhenForced)
{
    const struct {
        const char* what;
        bool linkDct;
        QString mod;
        bool force, warn;
        int answer;
        bool shown;
        int asked;
        bool linkedAfter;
    } cases[] = {
        // Not forced, a view shows only the module it shows already.
        {"linked, not forced", true, u"bk1"_s, false, false, IDNO, true, 0, true},
        {"linked, other module, not forced", true, u"dct1"_s, false, false, IDNO, false, 0, true},
        {"unlinked, not forced", false, u"bk1"_s, false, false, IDYES, false, 0, false},
        {"forced without warning", false, u"bk1"_s, true, false, IDNO, true, 0, false},
        {"forced, warned, Yes", false, u"bk1"_s, true, true, IDYES, true, 1, true},
        {"forced, warned, No", false, u"bk1"_s, true, true, IDNO, false, 1, false},
        {"first tab is asked too", false, u"dct1"_s, true, true, IDYES, true, 1, true},
        {"no tab: not asked", false, u"cmt1"_s, true, true, IDYES, false, 0, false},
    };
    for (const auto& c : cases) {
        view->cmdLink->setChecked(c.linkDct);
        view->cmdLinkDct->setChecked(c.linkDct);
        view->cmdLinkCmt->setChecked(false);
        view->SelectTab(Mod(c.mod == u"dct1"_s || !c.force ? u"bk1"_s : u"dct1"_s));
        int asked = 0;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            ++asked;
            EXPECT_TRUE(text.contains(Mod(c.mod)->GetFriendlyTitle())) << c.what;
            return c.answer;
        });
        EXPECT_EQ(view->DisplayBookTopic(Mod(c.mod), 1, QString(), nullptr, c.force, c.warn), c.shown) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        if (c.shown) {
            EXPECT_EQ(view->CurModule(), Mod(c.mod)) << c.what;
        } else if (c.force) {
            EXPECT_NE(view->CurModule(), Mod(c.mod)) << c.what;
        }
        EXPECT_EQ(view->IsLinkedFor(Mod(c.mod)), c.linkedAfter) << c.what;
        if (c.linkedAfter && c.asked) {
            // Linked now: the next request of that kind is not asked about.
            asked = 0;
            EXPECT_TRUE(view->DisplayBookTopic(Mod(c.mod), 1, QString(), nullptr, true, true)) << c.what;
            EXPECT_EQ(asked, 0) << c.what;
        }
    }
}

TEST_F(BookReadTest, HitSteppingWrapsSoOneMarkIsFoundBothWays)
{
    TSearchMarks marks;
    marks.words = {u"alpha"_s};
    view->cmdLink->setChecked(false);
    ASSERT_TRUE(view->DisplayBookTopic(Mod(u"dct1"_s), 1, QString(), &marks, true, false));
    ASSERT_EQ(view->SearchHitCount(), 1);
    EXPECT_EQ(view->CurrentSearchHitText(), u"Alpha"_s);
    for (bool next : {true, false}) {
        EXPECT_FALSE(view->GoToSearchHit(next)) << next;
        EXPECT_TRUE(view->GoToSearchHit(next, true)) << next;
        EXPECT_EQ(view->CurrentSearchHitText(), u"Alpha"_s) << next;
    }
    EXPECT_FALSE(view->reader->document()->isModified());
    // No marks: stepping finds nothing.
    view->RemoveSearchMarks();
    EXPECT_FALSE(view->GoToSearchHit(true, true));
}

namespace {

// The values of every key of a book view's section, as written.
QMap<QString, QString> SectionValues(TMemIniFile& ini, const QString& sec)
{
    QMap<QString, QString> out;
    for (const QString& line : ini.ReadSectionValues(sec)) {
        const qsizetype eq = line.indexOf(u'=');
        out.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

}  // namespace

// Every "bkv."/"image." key read with a value other than its default is
// written back unchanged by the next save.
TEST_F(BookViewTest, SettingsEveryKeyRoundTripsItsOwnValue)
{
    const QString in = u"tlbx._book_view_1"_s, out = u"tlbx._book_view_2"_s;
    const QList<std::pair<QString, QString>> keys{
        {u"bkv.tree.show.popup"_s, u"1"_s},
        {u"bkv.auto.expand"_s, u"1"_s},
        {u"bkv.fuzzy"_s, u"0"_s},
        {u"bkv.reorient.diacritics"_s, u"0"_s},
        {u"bkv.highlight.matching.buttons"_s, u"0"_s},
        {u"bkv.multirowtabs"_s, u"0"_s},
        {u"bkv.chevronmove"_s, u"0"_s},
        {u"bkv.link"_s, u"0"_s},
        {u"bkv.link.evenifinactive"_s, u"0"_s},
        {u"bkv.link.cmts"_s, u"0"_s},
        {u"bkv.link.dcts"_s, u"0"_s},
        {u"bkv.show.toc"_s, u"0"_s},
        {u"bkv.topics.tree.expanded"_s, u"1"_s},
        {u"bkv.reader.color"_s, QString::number(0x123456)},
        {u"bkv.reader.color.skin"_s, u"0"_s},
        {u"bkv.reader.color.none"_s, u"0"_s},
        {u"bkv.reader.color.other"_s, u"1"_s},
        {u"bkv.topic.color"_s, QString::number(0x203040)},
        {u"bkv.topic.color.skin"_s, u"0"_s},
        {u"bkv.topic.color.other"_s, u"1"_s},
        {u"bkv.topic.font.color"_s, QString::number(0xE0F0D0)},
        {u"bkv.topic.font.color.skin"_s, u"0"_s},
        {u"bkv.topic.font.color.other"_s, u"1"_s},
        {u"bkv.ppi"_s, u"120"_s},
        {u"bkv.grab.mode"_s, u"1"_s},
        {u"bkv.topics.pos"_s, u"1"_s},
        {u"bkv.topics.right"_s, u"1"_s},
        {u"image.autosize"_s, u"0"_s},
        {u"image.autosize.mode"_s, u"3"_s},
        {u"bkv.show.bcv.buttons"_s, u"0"_s},
        {u"bkv.page.margins"_s, u"1,2,3,4"_s},
        {u"bkv.background.style"_s, u"4"_s},
        {u"bkv.background.image"_s, u"Backgrounds/paper.png"_s},
        {u"bkv.active.module"_s, u"dct1"_s},
        {u"bkv.active.module.tid"_s, u"4"_s},
        {u"bkv.active.module.vscrollpos"_s, u"0"_s},
    };
    for (const auto& [key, value] : keys)
        ini.WriteString(in, key, value);
    const QString folder = QDir::currentPath();
    view->LoadSettings(&ini, in);
    EXPECT_EQ(QDir::currentPath(), folder) << "the current folder stays";
    EXPECT_EQ(view->BackgroundImageFilename(), QDir::cleanPath(_runDir() + u"Backgrounds/paper.png"_s))
        << "a name without a drive lies below the program folder";
    EXPECT_EQ(view->CurModule(), Mod(u"dct1"_s));
    EXPECT_EQ(view->CurTopicID(), 4);
    EXPECT_TRUE(view->TopicsOnRight());
    view->SaveSettings(&ini, out);
    const QMap<QString, QString> saved = SectionValues(ini, out);
    for (const auto& [key, value] : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(saved.value(key, u"<missing>"_s), value);
    }
    // A full path is kept as it is.
    const QString full = QDir::cleanPath(root.filePath(u"elsewhere/paper.png"_s));
    ini.WriteString(in, u"bkv.background.image"_s, full);
    TFmBookView again;
    again.SetIni(&ini);
    again.LoadSettings(&ini, in);
    EXPECT_EQ(again.BackgroundImageFilename(), full);
}

// A section without keys: each key takes its default, and a top dock read
// from the section ends on the left.
TEST_F(BookViewTest, SettingsMissingKeysTakeTheirDefaults)
{
    const QString in = u"tlbx._book_view_1"_s, out = u"tlbx._book_view_2"_s;
    ini.WriteInteger(in, u"bkv.topics.pos"_s, 2);
    view->LoadSettings(&ini, in);
    EXPECT_FALSE(view->TopicsOnRight());
    EXPECT_EQ(view->FInnerDocks->dockWidgetArea(view->dckPnlBookContents), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(view->tlbxModules->Wrap());
    EXPECT_EQ(view->fmTopics->ShowPopups, 2);
    view->SaveSettings(&ini, out);
    const QMap<QString, QString> saved = SectionValues(ini, out);
    const QList<std::pair<QString, QString>> defaults{
        {u"bkv.tree.show.popup"_s, u"0"_s},
        {u"bkv.auto.expand"_s, u"0"_s},
        {u"bkv.fuzzy"_s, u"1"_s},
        {u"bkv.reorient.diacritics"_s, u"1"_s},
        {u"bkv.highlight.matching.buttons"_s, u"1"_s},
        {u"bkv.multirowtabs"_s, u"1"_s},
        {u"bkv.chevronmove"_s, u"1"_s},
        {u"bkv.link"_s, u"1"_s},
        {u"bkv.link.evenifinactive"_s, u"1"_s},
        {u"bkv.link.cmts"_s, u"1"_s},
        {u"bkv.link.dcts"_s, u"1"_s},
        {u"bkv.show.toc"_s, u"1"_s},
        {u"bkv.topics.tree.expanded"_s, u"0"_s},
        {u"bkv.reader.color"_s, QString::number(int(g_clSknWindow))},
        {u"bkv.reader.color.skin"_s, u"0"_s},
        {u"bkv.reader.color.none"_s, u"0"_s},
        {u"bkv.reader.color.other"_s, u"0"_s},
        {u"bkv.topic.color"_s, QString::number(int(g_clSknListNormal))},
        {u"bkv.topic.color.skin"_s, u"0"_s},
        {u"bkv.topic.color.other"_s, u"0"_s},
        {u"bkv.topic.font.color"_s, QString::number(int(g_clSknListNormalText))},
        {u"bkv.topic.font.color.skin"_s, u"0"_s},
        {u"bkv.topic.font.color.other"_s, u"0"_s},
        {u"bkv.ppi"_s, QString::number(view->logicalDpiY())},
        {u"bkv.grab.mode"_s, u"0"_s},
        {u"bkv.topics.pos"_s, u"0"_s},
        {u"bkv.topics.right"_s, u"0"_s},
        {u"image.autosize"_s, u"1"_s},
        {u"image.autosize.mode"_s, u"1"_s},
        {u"bkv.show.bcv.buttons"_s, u"1"_s},
        {u"bkv.page.margins"_s, u"5,5,5,0"_s},
        {u"bkv.background.style"_s, u"0"_s},
        {u"bkv.background.image"_s, QString()},
        {u"bkv.layout"_s, u"<missing>"_s},
    };
    for (const auto& [key, value] : defaults) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(saved.value(key, u"<missing>"_s), value);
    }
    EXPECT_TRUE(saved.contains(u"bkv.topics.width"_s) && saved.contains(u"bkv.topics.height"_s));
}

// A view showing a named module set stores the set's name and no tabs of
// its own, even where an unnamed layout was stored before.
TEST_F(BookViewTest, SettingsNamedSetStoresOnlyItsName)
{
    const QString sec = u"tlbx._book_view_1"_s;
    view->CreateTabs(nullptr);
    view->SaveSettings(&ini, sec);
    auto btlKeys = [&] {
        QStringList keys;
        for (const QString& k : SectionValues(ini, sec).keys())
            if (k.startsWith(u"btl."_s, Qt::CaseInsensitive))
                keys.append(k);
        return keys;
    };
    ASSERT_FALSE(btlKeys().isEmpty()) << "an unnamed layout is stored in the section";
    EXPECT_FALSE(ini.ValueExists(sec, u"bkv.layout"_s));
    CheckAndRecreateDefaultModuleSets(&ini);
    view->LoadModuleSet(u"Dictionaries"_s);
    view->SaveSettings(&ini, sec);
    ASSERT_FALSE(view->TabsLayout()->Name.isEmpty());
    EXPECT_EQ(ini.ReadString(sec, u"bkv.layout"_s, QString()), view->TabsLayout()->Name);
    EXPECT_EQ(btlKeys(), QStringList());
}

// The module box lists the modules whose abbreviation starts with the text,
// then those whose title holds it, each in tab order; a choice selects the
// module's tab and the focus goes to the reader unless the settings keep it
// in the box.
TEST_F(BookViewTest, ModuleBoxListsAbbreviationsFirstThenTitles)
{
    view.reset();
    gModules.reset();
    Make(u"x.dct.qvm"_s, TModuleKind::Dictionary, u"dct2"_s, u"Xco"_s);
    qvFileManagerFinalize();
    TFileManager::AddPathToKnownFilePaths(QDir::cleanPath(root.filePath(u"prog"_s)));
    gModules = std::make_unique<TModuleManager>();
    gModules->dupModuleIDs();
    ASSERT_EQ(gModules->GetCount(), 4);
    view.emplace();
    view->SetIni(&ini);
    auto layout = std::make_unique<TTabsLayout>();
    for (const QString& id : {u"dct2"_s, u"cmt1"_s, u"dct1"_s, u"bk1"_s})
        layout->Append(TTabsLayout::CreateTabLayoutRec(id, QString(), Mod(id), id, true, false, QString()));
    view->CreateTabs(std::move(layout));
    const struct {
        QString typed;
        QStringList ids;
    } cases[] = {
        {u"co"_s, {u"cmt1"_s, u"dct2"_s}},
        {u"CO"_s, {u"cmt1"_s, u"dct2"_s}},
        {u"title"_s, {u"dct2"_s, u"cmt1"_s, u"dct1"_s, u"bk1"_s}},
        {u"b"_s, {u"bk1"_s}},
        {u"zzz"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TRefPickLines items;
        view->edtVolPopulate(c.typed, items);
        QStringList ids;
        for (const TRefPickLine& line : std::as_const(items)) {
            TModule* md = view->FVolCandidates.value(line.object);
            ASSERT_TRUE(md);
            EXPECT_EQ(line.text, md->GetFriendlyTitleWithAuthor());
            ids.append(md->ModuleID());
        }
        EXPECT_EQ(ids, c.ids);
    }

    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*view));
    TVerseSelectEdit* vol = view->tlbxModules->edtVol;
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep the focus" : "focus the reader");
        ini.WriteBool(u"general"_s, u"keep.focus.on.inputbox"_s, keep);
        vol->setFocus();
        vol->setText(u"co"_s);
        TRefPickLines items;
        view->edtVolPopulate(u"co"_s, items);
        view->edtVolSelectedItem(items, keep ? 1 : 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->CurModule(), Mod(keep ? u"dct2"_s : u"cmt1"_s));
        EXPECT_TRUE(vol->text().isEmpty());
        EXPECT_EQ(vol->hasFocus(), keep);
        EXPECT_EQ(view->reader->hasFocus(), !keep);
    }
}

// The topic box lists a dictionary's matching subjects (those starting with
// the text first, then a header row), a commentary's entries for a typed
// verse; a row shows its topic, a header row empties the box.
TEST_F(BookViewTest, TopicBoxListsMatchesAndShowsThePickedTopic)
{
    // A typed verse is read with the English book names.
    qvtest::UseEnglishLocalization(root.filePath(u"langs"_s));
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    TRefPickLines items;
    view->edtTopicsPopulate(u"ga"_s, items);
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.first(), (TRefPickLine{u"Gamma"_s, 3}));
    qsizetype header = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).object == 0)
            header = i;
    ASSERT_GT(header, 0) << "the header before the subjects holding the text";
    EXPECT_EQ(items.at(header + 1), (TRefPickLine{u"Omega"_s, 5}));
    view->edtTopicsSelectedItem(items, 0);
    EXPECT_EQ(view->CurTopicID(), 3);
    view->edtTopics->setEditText(u"ga"_s);
    view->edtTopicsSelectedItem(items, int(header));
    EXPECT_EQ(view->CurTopicID(), 3);
    EXPECT_TRUE(view->edtTopics->currentText().isEmpty());

    ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
    view->edtTopicsPopulate(u"John 3:16"_s, items);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().object, 11);
    view->edtTopicsSelectedItem(items, 0);
    EXPECT_EQ(view->CurTopicID(), 11);
    view->ClearDisplay();
    view->edtTopicsPopulate(u"John"_s, items);
    EXPECT_TRUE(items.isEmpty()) << "no module, no list";
}

// The drop-down topics tree opens with the size it had when last closed,
// never narrower than the box, and a click on a label shows that topic.
TEST_F(BookViewTest, TopicsTreeDropDownKeepsItsSizeAndShowsTheClickedTopic)
{
    TBookViewServices sv;
    sv.GetBVInfo = [](TVolume*&, QString& section) { section = u"bv1"_s; };
    TScopedBookViewServices bound(sv);
    view->CreateTabs(nullptr);
    view->show();
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    ini.WriteInteger(u"bv1"_s, u"bkv.topics.popup.width"_s, 420);
    ini.WriteInteger(u"bv1"_s, u"bkv.topics.popup.height"_s, 250);
    view->ToggleTopicsPopup();
    ASSERT_TRUE(view->TopicsPopupVisible());
    EXPECT_EQ(view->popupTopics->size(), QSize(420, 250));
    EXPECT_EQ(view->FFrmBookTopics->SelectedTopicID(), 1);
    view->popupTopics->resize(400, 200);
    view->ToggleTopicsPopup();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->TopicsPopupVisible());
    EXPECT_EQ(ini.ReadInteger(u"bv1"_s, u"bkv.topics.popup.width"_s, 0), 400);
    EXPECT_EQ(ini.ReadInteger(u"bv1"_s, u"bkv.topics.popup.height"_s, 0), 200);

    ini.WriteInteger(u"bv1"_s, u"bkv.topics.popup.width"_s, 10);
    view->ToggleTopicsPopup();
    EXPECT_EQ(view->popupTopics->width(), std::max(view->edtTopics->width(), 10));
    const QModelIndex omega = view->FFrmBookTopics->Model()->FindTopic(5);
    ASSERT_TRUE(omega.isValid());
    view->vtPopupMouseUp(omega);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->TopicsPopupVisible());
    EXPECT_EQ(view->CurTopicID(), 5);
}

// The background tip is shown once per run, for a picture from outside the
// background folder only; "No image" forgets the picture.
TEST_F(BookViewTest, BackgroundPictureTipOncePerRunAndRemoval)
{
    TFmBookView::BackgroundTextureMessageShowedOnce = false;
    int tips = 0;
    TPromptService counting;
    counting.ask = [&](const TPromptRequest&) {
        ++tips;
        return IDOK;
    };
    TScopedPromptService bound(counting);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const QString own = GetBackgroundImagesFolder() + u"grey.png"_s;
    QDir().mkpath(GetBackgroundImagesFolder());
    ASSERT_TRUE(picture.save(own));
    const QString other = root.filePath(u"other.png"_s);
    ASSERT_TRUE(picture.save(other));

    view->SetBackgroundImage(own);
    EXPECT_EQ(tips, 0) << "a picture of the background folder";
    EXPECT_TRUE(view->HasBackgroundPicture());
    view->SetBackgroundImage(other);
    EXPECT_EQ(tips, 1);
    TFmBookView second;
    second.SetIni(&ini);
    second.SetBackgroundImage(other);
    EXPECT_EQ(tips, 1) << "once per run";

    view->cmdBackgroundClick(bgCentered);
    view->cmdBackgroundImagePopup();
    EXPECT_TRUE(view->cmdBackgroundCentered->isChecked());
    EXPECT_FALSE(view->cmdBackgroundNone->isChecked());
    view->cmdBackgroundClick(bgNone);
    view->cmdBackgroundImagePopup();
    EXPECT_TRUE(view->cmdBackgroundNone->isChecked());
    EXPECT_TRUE(view->BackgroundImageFilename().isEmpty());
    EXPECT_FALSE(view->HasBackgroundPicture());
}

// A right-click on a zoom button brings the window's own resolution back,
// and does nothing at normal size; the tree's side switch moves the panel.
TEST_F(BookViewTest, ZoomResetAndTheTopicsPanelSide)
{
    EXPECT_FALSE(view->ResetZoom());
    view->cmdZoomInClick();
    ASSERT_NE(view->Ppi(), 0);
    EXPECT_TRUE(view->ResetZoom());
    EXPECT_EQ(view->Ppi(), 0);

    EXPECT_FALSE(view->TopicsOnRight());
    view->cmdTreeTopics->trigger();
    EXPECT_TRUE(view->TopicsOnRight());
    EXPECT_TRUE(view->cmdTreeTopics->isChecked());
    view->cmdTreeTopics->trigger();
    EXPECT_FALSE(view->TopicsOnRight());
}

// The topics panel comes back with the width it was saved with, on the
// side it was on.
TEST_F(BookViewTest, TopicsPanelComesBackWithItsWidthAndSide)
{
    const QString sec = u"tlbx._book_view_1"_s;
    view->show();
    QCoreApplication::processEvents();
    view->cmdTreeTopics->trigger();
    view->FInnerDocks->resizeDocks({view->dckPnlBookContents}, {200}, Qt::Horizontal);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->dckPnlBookContents->width(), 200);
    view->SaveSettings(&ini, sec);
    EXPECT_EQ(ini.ReadInteger(sec, u"bkv.topics.width"_s, 0), 200);
    TFmBookView again;
    again.SetIni(&ini);
    again.resize(700, 400);
    again.LoadSettings(&ini, sec);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(again.TopicsOnRight());
    EXPECT_EQ(again.dckPnlBookContents->width(), 200);
}

// Regression: a view built hidden (as every view is at start) opened its
// topic at the end: the scroll place was put while the reader had no height,
// and its first showing scrolled to the text cursor left after the text.
// That end was then stored at exit. A stored place comes back once the view
// is shown, and a view never shown stores the place it was given.
TEST_F(BookViewTest, ReopenedTopicComesBackAtItsStoredPlace)
{
    {
        qvtest::TDb db(root.filePath(u"prog/Books/d.dct.qvm"_s));
        QByteArray rtf = "{\\rtf1 ";
        for (int i = 0; i < 200; ++i)
            rtf += "line " + QByteArray::number(i) + "\\par ";
        sql_exec_params(db, u"update content set data = ? where topic_id = 5"_s, {rtf + "}"});
    }
    const QString sec = u"tlbx._book_view_1"_s;
    auto layout = std::make_unique<TTabsLayout>();
    layout->Append(TTabsLayout::CreateTabLayoutRec(u"dct1"_s, QString(), Mod(u"dct1"_s), u"dct1"_s, true, false, QString()));
    view->CreateTabs(std::move(layout));
    view->show();
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(5);
    QCoreApplication::processEvents();
    QScrollBar* bar = view->reader->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    const struct {
        int place;
        bool showAgain;
    } cases[] = {{0, true}, {300, true}, {0, false}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place << (c.showAgain ? " shown" : " hidden"));
        bar->setValue(c.place);
        view->SaveSettings(&ini, sec);
        ASSERT_EQ(ini.ReadInteger(sec, u"bkv.active.module.vscrollpos"_s, -1), c.place);
        TFmBookView again;
        again.SetIni(&ini);
        again.resize(700, 400);
        again.LoadSettings(&ini, sec);
        ASSERT_EQ(again.CurTopicID(), 5);
        if (c.showAgain) {
            again.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(again.reader->verticalScrollBar()->value(), c.place);
        }
        again.SaveSettings(&ini, u"again"_s);
        EXPECT_EQ(ini.ReadInteger(u"again"_s, u"bkv.active.module.vscrollpos"_s, -1), c.place);
    }
}

// A restored layout builds its views hidden and shows them later, and a
// view passes through tiny and narrow sizes on the way: the stored width of
// the topics comes back as soon as the view has room for it.
TEST_F(BookViewTest, StoredTopicsWidthComesBackOnceTheViewHasRoom)
{
    const QString sec = u"tlbx._book_view_1"_s;
    ini.WriteInteger(sec, u"bkv.topics.width"_s, 152);
    // add() makes the view into the host's layout.
    using TAdd = std::function<TFmBookView*()>;
    const struct {
        const char* name;
        std::function<void(QWidget& host, const TAdd& add)> steps;
    } cases[] = {
        {"built hidden, narrow then wide, shown",
         [&](QWidget& host, const TAdd& add) {
             TFmBookView* v = add();
             host.resize(90, 300);
             host.resize(1100, 300);
             v->LoadSettings(&ini, sec);
             host.show();
         }},
        {"made and read into a window shown already",
         [&](QWidget& host, const TAdd& add) {
             host.resize(1100, 300);
             host.show();
             QCoreApplication::processEvents();
             add()->LoadSettings(&ini, sec);
         }},
        {"shown, hidden, read, shown wider",
         [&](QWidget& host, const TAdd& add) {
             TFmBookView* v = add();
             host.resize(500, 300);
             host.show();
             QCoreApplication::processEvents();
             v->hide();
             v->LoadSettings(&ini, sec);
             host.resize(1100, 300);
             QCoreApplication::processEvents();
             v->show();
         }},
        {"read while shown, then too narrow, then wide",
         [&](QWidget& host, const TAdd& add) {
             TFmBookView* v = add();
             host.resize(700, 300);
             host.show();
             QCoreApplication::processEvents();
             v->LoadSettings(&ini, sec);
             QCoreApplication::processEvents();
             host.resize(100, 300);
             QCoreApplication::processEvents();
             host.resize(1100, 300);
         }},
        {"read hidden, shown too narrow, then wide",
         [&](QWidget& host, const TAdd& add) {
             add()->LoadSettings(&ini, sec);
             host.resize(100, 300);
             host.show();
             QCoreApplication::processEvents();
             host.resize(1100, 300);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* box = new QVBoxLayout(&host);
        box->setContentsMargins(0, 0, 0, 0);
        TFmBookView* v = nullptr;
        c.steps(host, [&] {
            v = new TFmBookView(&host);
            v->SetIni(&ini);
            box->addWidget(v);
            return v;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return v && v->isVisible(); }));
        EXPECT_EQ(v->FInnerDocks->width(), 1100);
        // The inner docks lay out a new width on a later turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return v->dckPnlBookContents->width() == 152; }))
            << v->dckPnlBookContents->width();
    }
}

// The reader's own drag of the splitter is kept when the view changes its
// size, and it is the width that comes back after a too narrow view.
TEST_F(BookViewTest, ReadersDragOfTheTopicsSplitterIsKept)
{
    const QString sec = u"tlbx._book_view_1"_s;
    ini.WriteInteger(sec, u"bkv.topics.width"_s, 152);
    view->resize(800, 300);
    view->LoadSettings(&ini, sec);
    view->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->dckPnlBookContents->width(), 152);
    QMainWindow* docks = view->FInnerDocks;
    // The splitter lies between the panel and the reader's pane.
    const int x = (view->dckPnlBookContents->geometry().right() + docks->centralWidget()->geometry().left()) / 2;
    const QPoint at(x, docks->height() / 2);
    ASSERT_EQ(docks->childAt(at), nullptr);
    // The inner docks move a splitter on their next turn, as between the
    // events of a real drag.
    QTest::mousePress(docks, Qt::LeftButton, Qt::NoModifier, at);
    for (int dx : {40, 90}) {
        QTest::mouseMove(docks, at + QPoint(dx, 0));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(docks, Qt::LeftButton, Qt::NoModifier, at + QPoint(90, 0));
    QCoreApplication::processEvents();
    const int dragged = view->dckPnlBookContents->width();
    ASSERT_GT(dragged, 200);

    for (int w : {900, 700, 150, 1000}) {
        SCOPED_TRACE(w);
        view->resize(w, 300);
        QCoreApplication::processEvents();
        if (w >= 2 * dragged)
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->dckPnlBookContents->width() == dragged; }))
                << view->dckPnlBookContents->width();
        else
            EXPECT_LE(view->dckPnlBookContents->width(), docks->width() / 2);
    }
    view->SaveSettings(&ini, sec);
    EXPECT_EQ(ini.ReadInteger(sec, u"bkv.topics.width"_s, 0), dragged);
}

// The mouse's back and forward buttons over the topics tree step through
// the view's history once per press, as over the reader.
TEST_F(BookReadTest, SideButtonsOverTheTreeStepThroughTheHistory)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    view->DisplayTopic(5);
    ASSERT_EQ(view->CurTopicID(), 5);
    QWidget* vp = view->fmTopics->vt->viewport();
    const struct {
        Qt::MouseButton button;
        int topic;
    } steps[] = {{Qt::BackButton, 1}, {Qt::ForwardButton, 5}};
    for (const auto& s : steps) {
        SCOPED_TRACE(int(s.button));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), s.button,
                          s.button, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &press);
        EXPECT_EQ(view->CurTopicID(), s.topic);
    }
}

// ---- Scroll tracking, the jump caption, book previews, plan sessions ----

// Two more books: "meta1", whose main topic 2 ("Main") holds the anchors
// "one", "two" and "three" far apart with its link topics 3 ("One"), 4
// ("Two") and 5 ("Three") under it; and "vs1", verse-synchronised, whose
// topic 1 (at Gen 1:1) links its anchor "a" to John 3:16. Each gets a tab.
class BookTrackingTest : public BookReadTest {
protected:
    void SetUp() override
    {
        BookReadTest::SetUp();
        {
            const QString p = Make(u"m.gbk.qvm"_s, TModuleKind::GeneralBook, u"meta1"_s, u"Meta"_s);
            qvtest::TDb db(p);
            QByteArray main = "{\\rtf1 top text\\par ";
            for (const char* anchor : {"one", "two", "three"}) {
                for (int i = 0; i < 40; ++i)
                    main += "filler line\\par ";
                main += QByteArray("{\\*\\bkmkstart ") + anchor + "}{\\*\\bkmkend " + anchor + "}heading " +
                        anchor + "\\par ";
            }
            for (int i = 0; i < 40; ++i)
                main += "tail line\\par ";
            main += "}";
            const QList<std::tuple<int, int, QString, QString, QByteArray>> topics{
                {1, 0, u"Intro"_s, u"rtf"_s, "{\\rtf1 intro}"},
                {2, 0, u"Main"_s, u"rtf"_s, main},
                {3, 2, u"One"_s, u"meta"_s, MakeMetaLinkRecord(2, u"one"_s)},
                {4, 2, u"Two"_s, u"meta"_s, MakeMetaLinkRecord(2, u"two"_s)},
                {5, 2, u"Three"_s, u"meta"_s, MakeMetaLinkRecord(2, u"three"_s)},
            };
            for (const auto& [id, pid, subject, type, data] : topics) {
                sql_exec_params(db,
                                u"insert into topics(id, pid, subject, rel_order, content_type) values(?, ?, ?, ?, ?)"_s,
                                {id, pid, subject, id, type});
                sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s, {id, data});
            }
        }
        {
            const QString p = Make(u"v.gbk.qvm"_s, TModuleKind::GeneralBook, u"vs1"_s, u"Vs"_s,
                                   {{u"verse.sync"_s, u"1"_s}});
            qvtest::TDb db(p);
            sql_exec(db, u"create table rel_refs(id integer primary key, topic_id integer, fbi integer, fci integer, "
                         u"fvi integer, tci integer, tvi integer, topic_pos text)"_s);
            sql_exec(db, u"insert into rel_refs values(1, 1, 1, 1, 1, 1, 1, 'bkm:start'), "
                         u"(2, 1, 43, 3, 16, 3, 16, 'bkm:a')"_s);
            sql_exec(db, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'Synced', 1)"_s);
            sql_exec_params(db, u"insert into content(topic_id, data) values(1, ?)"_s,
                            {QByteArray("{\\rtf1 no anchor yet\\par }")});
        }
        for (const QString& f : {u"m.gbk.qvm"_s, u"v.gbk.qvm"_s}) {
            std::unique_ptr<TModule> md = OpenModule(QDir::cleanPath(root.filePath(u"prog/Books/"_s + f)));
            ASSERT_TRUE(md);
            gModules->AddNewModule(std::move(md));
        }
        for (const QString& id : {u"meta1"_s, u"vs1"_s})
            ASSERT_TRUE(view->AppendTab(Mod(id)));
    }
    // The reader scrolled so that the anchor's line is the top one.
    void ScrollTo(const QString& anchor) { ASSERT_TRUE(view->ScrollToAnchor(anchor, false)); }
    // The reader scrolled so that the anchor's line is just below the screen.
    void ScrollAbove(const QString& anchor)
    {
        const auto cp = view->reader->Document()->root().findCheckpointByName(anchor);
        ASSERT_TRUE(cp);
        const std::optional<qreal> y = RvBibleUtil::CheckpointY(*cp);
        ASSERT_TRUE(y);
        view->reader->verticalScrollBar()->setValue(int(*y) - view->reader->viewport()->height() - 30);
    }
};

// Scrolling through a topic family selects the link topic whose anchor is
// on screen; above an anchor the topic before it follows, and at the top of
// the main topic, coming from its second link topic, the main topic.
TEST_F(BookTrackingTest, ScrollingThroughAMetaLinkFamilySelectsTheTopicOnScreen)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"meta1"_s)));
    view->DisplayTopic(2);
    ASSERT_EQ(view->CurTopicID(), 2);
    view->dckPnlBookContents->show();
    struct Step {
        const char* what;
        std::function<void()> scroll;
        int selected;  // the topic tracking selected last
        int current;   // the view's topic
        QString box;   // the topic box's text
    };
    const QList<Step> steps{
        // The first scroll after a display is the display's own.
        {"first scroll", [&] { ScrollTo(u"one"_s); }, 0, 2, u"Main"_s},
        {"at three", [&] { ScrollTo(u"three"_s); }, 5, 5, u"Three"_s},
        {"above three", [&] { ScrollAbove(u"three"_s); }, 4, 5, u"Two"_s},
        {"at one", [&] { ScrollTo(u"one"_s); }, 3, 3, u"One"_s},
        {"at two", [&] { ScrollTo(u"two"_s); }, 4, 4, u"Two"_s},
        {"above two", [&] { ScrollAbove(u"two"_s); }, 3, 4, u"One"_s},
        {"at the top", [&] { view->reader->verticalScrollBar()->setValue(0); }, 2, 4, u"Main"_s},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.scroll();
        EXPECT_EQ(view->PrevMetaLinkSyncID(), s.selected);
        EXPECT_EQ(view->CurTopicID(), s.current);
        EXPECT_EQ(view->edtTopics->currentText(), s.box);
        if (s.selected) {
            EXPECT_EQ(view->fmTopics->SelectedTopicID(), s.selected);
        }
    }
}

// A verse-synchronised book is tracked on every change of its document, not
// only on scrolling: an anchor typed in moves the view's range.
TEST_F(BookTrackingTest, AnAnchorAddedToAVerseSyncedTopicIsTrackedAtOnce)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"vs1"_s)));
    view->DisplayTopic(1);
    ASSERT_EQ(view->CurTopicID(), 1);
    ASSERT_EQ(view->CurBCVR().fBCV, _BCV(1, 1, 1));
    QTextCursor c(view->reader->document());
    view->reader->setTextCursor(c);
    view->InsertCheckpointAtCaret({TFmBookView::EncodeCheckpointName(u"a"_s), QString()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurBCVR().fBCV == _BCV(43, 3, 16); }, 2000))
        << qPrintable(_BCVR2Str(view->CurBCVR()));

    // A range written in the anchor's name needs no verse link.
    c.movePosition(QTextCursor::End);
    view->reader->setTextCursor(c);
    view->InsertCheckpointAtCaret({u"RELREF_43.3.1"_s, QString()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurBCVR().fBCV == _BCV(43, 3, 1); }, 2000))
        << qPrintable(_BCVR2Str(view->CurBCVR()));
}

// The jump's caption names the place the commentary is at, with the book's
// short name; other modules do not offer it.
TEST_F(BookTrackingTest, JumpCaptionNamesTheCommentarysReference)
{
    view->CreateTabs(nullptr);
    ASSERT_TRUE(view->SelectTab(Mod(u"cmt1"_s)));
    view->DisplayTopic(11);
    view->tlbxModules->cmdOptionsMenu->aboutToShow();
    EXPECT_TRUE(view->actJumpToVerse->isVisible());
    const QString ref = GlobalUtils::VerseTextRefFromBCV(view->CurBCVR(), 3);
    ASSERT_TRUE(ref.contains(u"3:16"_s)) << qPrintable(ref);
    EXPECT_EQ(view->actJumpToVerse->text(), _rcw(u"rc_bookview_goto"_s).replace(u"%s"_s, ref));
    EXPECT_EQ(view->actJumpToVerse->text(), u"Go to [%1] in Bible view"_s.arg(ref));
    view->DisplayTopic(10);
    view->popupCtxTopicsTree->aboutToShow();
    EXPECT_EQ(view->actJumpToVerse->text(), u"Go to [%1] in Bible view"_s.arg(GlobalUtils::VerseTextRefFromBCV(view->CurBCVR(), 3)));
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    EXPECT_FALSE(view->actJumpToVerse->isVisible());
}

// A preview of a book link: a link topic opens its main topic at its own
// anchor, a link with two anchors shows only the part between them under the
// topic's title, a link with one anchor opens the topic there.
TEST_F(BookTrackingTest, BookLinkPreviewsTakeTheLinksAnchors)
{
    ASSERT_TRUE(view->SelectTab(Mod(u"dct1"_s)));
    view->DisplayTopic(1);
    struct Case {
        QString tag;
        QString anchor;  // the last anchor the tip got
        bool whole;      // the whole topic is shown
        QString title;
    };
    const QList<Case> cases{
        {u"qv://bk.meta1?tid=4"_s, u"two"_s, true, u"Two"_s},
        {u"qv://bk.meta1?tid=2#three"_s, u"three"_s, true, u"Main"_s},
        {u"qv://bk.meta1?tid=2#one-two"_s, QString(), false, u"Main"_s},
        {u"qv://bk.meta1?tid=2"_s, QString(), true, u"Main"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        const QPoint at = ShowLink(c.tag, u"a link"_s);
        tip->anchors.clear();
        view->ReaderHoverAt(at, Qt::NoModifier);
        ASSERT_TRUE(tip->shown);
        ASSERT_FALSE(tip->anchors.isEmpty());
        EXPECT_EQ(tip->anchors.last(), c.anchor);
        EXPECT_TRUE(tip->text.contains(u"heading one"_s));
        EXPECT_EQ(tip->text.contains(u"top text"_s), c.whole);
        EXPECT_EQ(tip->text.contains(u"heading two"_s), c.whole);
        EXPECT_TRUE(tip->text.startsWith(c.title)) << qPrintable(tip->text.left(80));
        view->ReaderHoverAt(QPoint(1, 1) + QPoint(0, 2000), Qt::NoModifier);
    }
}

// A Bible link clicked inside a reading plan passes on the plan's session
// that its "rpsid" names; a session the plan does not have is none.
TEST_F(BookTrackingTest, BibleLinkInAReadingPlanCarriesItsSession)
{
    const QString p = QDir::cleanPath(root.filePath(u"prog/Books/p.rdp.qvm"_s));
    std::unique_ptr<TReadingPlan> plan = TReadingPlan::Create(p, u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
    ASSERT_TRUE(plan);
    TBCVRsArray days;
    for (int c = 1; c <= 3; ++c)
        days.append({TBCVR{_BCV(1, uint8_t(c), 0), TBCV{}}});
    plan->Populate(days, {});
    const QList<TReadingPlanSession> sessions = plan->GetSessions(true);
    ASSERT_EQ(sessions.size(), 3);
    const int sid = sessions.at(1).sid;
    TModule* md = plan.get();
    gModules->AddNewModule(std::move(plan));
    ASSERT_TRUE(view->AppendTab(md));
    ASSERT_TRUE(view->SelectTab(md));
    ASSERT_EQ(view->CurModule(), md);
    QSignalSpy verse(&*view, &TFmBookView::OnBookVerseClick);
    const QList<std::pair<QString, int>> cases{
        {u"qv://bible.*?43.3.16&rpsid=%1"_s.arg(sid), sid},
        {u"qv://bible.*?43.3.16&rpsid=999"_s, 0},
        {u"qv://bible.*?43.3.16"_s, 0},
    };
    for (const auto& [tag, session] : cases) {
        SCOPED_TRACE(tag.toStdString());
        verse.clear();
        ASSERT_TRUE(view->HandleHyperlink(tag));
        ASSERT_EQ(verse.size(), 1);
        EXPECT_EQ(verse.at(0).at(1).toInt(), _VerseFromBCV(_BCV(43, 3, 16)));
        EXPECT_EQ(verse.at(0).at(4).toInt(), session);
    }
}

// A view whose saved topic is no longer in its published module (a section
// of an older layout, a module updated since) opens on the module's page of
// no topic: nothing is stored, nothing is asked, the file stays as it was,
// also when the view is saved, left and read again at the next start.
TEST_F(BookViewTest, SavedTopicThatIsGoneStoresNothingInAPublishedModule)
{
    int asked = 0;
    TPromptService counting;
    counting.ask = [&](const TPromptRequest&) {
        ++asked;
        return IDOK;
    };
    TScopedPromptService bound(counting);
    TScopedMessageBoxHook boxes([&](const QString&, const QString&, unsigned) {
        ++asked;
        return IDOK;
    });
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The reader's own modules: their page of a topic that is not there
    // takes no writing either, which would be stored under no topic.
    for (const auto& [file, kind, id] : {std::tuple{u"u.cmt.qvm"_s, TModuleKind::Commentary, u"ucmt"_s},
                                         std::tuple{u"u.dct.qvm"_s, TModuleKind::Dictionary, u"udct"_s}}) {
        const QString p = Make(file, kind, id, id, {{u"user"_s, u"1"_s}});
        std::unique_ptr<TModule> md = OpenModule(p);
        ASSERT_TRUE(md);
        ASSERT_TRUE(md->GetIsUserModule());
        gModules->AddNewModule(std::move(md));
    }
    const QString sec = u"tlbx._book_view_1"_s;
    for (const QString& id : {u"cmt1"_s, u"dct1"_s, u"bk1"_s, u"ucmt"_s, u"udct"_s}) {
        for (const int tid : {999, -1}) {
            SCOPED_TRACE((id + u" tid "_s + QString::number(tid)).toStdString());
            const QString path = Mod(id)->DbPath();
            const QByteArray before = bytesOf(path);
            ASSERT_FALSE(before.isEmpty());
            ini.EraseSection(sec);
            ini.WriteString(sec, u"bkv.active.module"_s, id);
            ini.WriteInteger(sec, u"bkv.active.module.tid"_s, tid);
            for (int start = 0; start < 2; ++start) {
                TFmBookView v;
                v.SetIni(&ini);
                v.resize(700, 400);
                v.show();
                v.LoadSettings(&ini, sec);
                ASSERT_EQ(v.CurModule(), Mod(id));
                EXPECT_FALSE(v.reader->document()->isModified());
                EXPECT_TRUE(v.reader->isReadOnly()) << "the page of no topic takes no writing";
                v.reader->setFocus();
                QTest::keyClicks(v.reader, u"words"_s);
                QCoreApplication::processEvents();
                EXPECT_TRUE(v.SaveReaderContentNow());
                v.SaveSettings(&ini, sec);
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(bytesOf(path), before);
            qvtest::TDb db(path);
            EXPECT_EQ(sql_select_int(db, u"select count(*) from sqlite_master where name='content_orig'"_s, -1), 0);
        }
    }
}
