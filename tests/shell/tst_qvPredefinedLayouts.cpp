#include "qvPredefinedLayouts.h"

#include "qvBibleView.h"
#include "qvDockManager.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvScratchProgramTest.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVerseLists.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void FreeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A first-run main window, shown, over a copy of the templates the build
// wrote into the program folder (opening the set must not touch that file).
void OpenOnTheTemplates(const QTemporaryDir& dir, std::unique_ptr<TLayouts>& defs,
                        std::unique_ptr<TMainReaderForm>& form)
{
    const QString copy = dir.filePath(u"default.layouts.qvm"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_DEFAULT_LAYOUTS_FILE), copy)) << QV_DEFAULT_LAYOUTS_FILE;
    defs = std::make_unique<TLayouts>(copy, QString(), true);
    form = std::make_unique<TMainReaderForm>();
    form->FirstRun = true;
    form->resize(1200, 800);
    form->show();
    TLayouts* layouts = defs.get();
    form->DefLayoutsOverride = [layouts] { return layouts; };
    form->InitializeDefaultLayouts();
}

void CloseTheWindow(std::unique_ptr<TLayouts>& defs, std::unique_ptr<TMainReaderForm>& form)
{
    form.reset();
    FreeDeferred();
    defs.reset();
}

// The templates the build wrote into the program folder, applied from the
// Layout menu of a shown main window over a scratch program.
class PredefinedLayouts : public qvtest::ScratchProgramTest<PredefinedLayouts> {
public:
    static QStringList Bibles() { return {u"AAA"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenOnTheTemplates(dir, defs, form));
    }
    void TearDown() override
    {
        CloseTheWindow(defs, form);
        ScratchProgramTest::TearDown();
    }

    bool TreeShown() const
    {
        auto* tree = qobject_cast<TSpTbxDockablePanelEx*>(form->Docks()->FindPanel(u"_dck_panel_bible_tree"_s));
        return tree && tree->PanelVisible() && !tree->Floating();
    }
    // Views docked in an area.
    int DockedIn(TDockArea area) const { return form->Docks()->MultiDock(area)->VisiblePanelCount(); }

    QTemporaryDir dir;
    std::unique_ptr<TLayouts> defs;
    std::unique_ptr<TMainReaderForm> form;
};

// Each template, chosen from the menu, builds the views its caption names,
// all of them docked (none floating), the Bible views in the middle unless
// one is the column at the left edge (below the tree).
TEST_F(PredefinedLayouts, EachTemplateRestoresTheViewsItsCaptionNames)
{
    struct Case {
        QString caption;
        int bibles, books, searches, bookSearches;
        bool tree;
        int bibleColumns;
    };
    const QList<Case> cases = {
        {u"1. Beginner (Bible+Tree)"_s, 1, 0, 0, 0, true, 0},
        {u"2. Novice (Bible+Search+Tree)"_s, 1, 0, 1, 0, true, 0},
        {u"3. Basic (Bible+Book+Search X2+Tree)"_s, 1, 1, 1, 1, true, 0},
        {u"4. Default (Bible+Book X2+Search+Tree)"_s, 1, 2, 1, 0, true, 0},
        {u"5. Common 1 (Bible+Book X2+Tree)"_s, 1, 2, 0, 0, true, 0},
        {u"6. Common 2 (Bible+Book X2+Search)"_s, 1, 2, 1, 0, false, 0},
        {u"7. Advanced 1 (Bible X2+Book X2)"_s, 2, 2, 0, 0, false, 0},
        {u"8. Advanced 2 (Bible X2+Book X2+Search X2)"_s, 2, 2, 1, 1, false, 0},
        {u"9. qV7 (Bible Column+Bible+Tree+Search+Book X2)"_s, 2, 2, 1, 0, true, 1},
    };
    const QList<QAction*> items = form->PredefinedLayoutItems();
    ASSERT_EQ(items.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(TMainReaderForm::LayoutCaption(items[i]), c.caption);
        EXPECT_EQ(items[i]->data().toInt(), i + 1) << "the welcome dialog asks by id";
        form->actLtUser(items[i]);
        FreeDeferred();
        EXPECT_EQ(form->BibleViews().size(), c.bibles);
        EXPECT_EQ(form->Views(TViewKind::Book).size(), c.books);
        EXPECT_EQ(form->Views(TViewKind::Search).size(), c.searches);
        EXPECT_EQ(form->Views(TViewKind::BookSearch).size(), c.bookSearches);
        EXPECT_EQ(TreeShown(), c.tree);
        EXPECT_EQ(DockedIn(TDockArea::Main), c.bibles - c.bibleColumns);
        EXPECT_EQ(DockedIn(TDockArea::Left), (c.tree ? 1 : 0) + c.bibleColumns);
        EXPECT_EQ(DockedIn(TDockArea::Bottom), c.books);
        EXPECT_EQ(DockedIn(TDockArea::Right), c.searches + c.bookSearches);
        for (TSpTBXDockablePanel* p : form->Docks()->Panels())
            EXPECT_FALSE(p->PanelVisible() && p->Floating()) << p->objectName().toStdString();
        // One column (row) per dock: a restored dock of several columns
        // beside the middle left the middle's views without width.
        for (TDockArea a : {TDockArea::Left, TDockArea::Right, TDockArea::Bottom, TDockArea::Main})
            EXPECT_LE(form->Docks()->MultiDock(a)->RowCount(), 1) << int(a);
    }
}

// The templates name no Bible: the one the build used is nobody's; nor do
// they carry the colours of the build's screen (they came as black, the
// build's colours not being set up, and a template's book view showed a
// black reader).
TEST_F(PredefinedLayouts, TemplatesNameNoBibleAndNoColours)
{
    TTitleAndIds lst;
    defs->Descriptions(lst);
    ASSERT_EQ(lst.size(), 9);
    for (const TTitleAndId& t : std::as_const(lst)) {
        const QString data = defs->GetData(t.id);
        EXPECT_FALSE(data.contains(u"dbv.current.volume"_s)) << t.id;
        EXPECT_FALSE(data.contains(u"Layouts.ont"_s)) << t.id;
        for (const char* key : {"bkv.reader.color", "bkv.topic.color", "bkv.topic.font.color"})
            EXPECT_FALSE(data.contains(QLatin1String(key))) << t.id << " " << key;
    }
}


// A library whose whole Bible and New Testament share the title "kjv", with
// the New Testament the default Bible and a view on which the reader turned
// Strong's numbers off.
class LayoutsOnASharedTitle : public qvtest::ScratchProgramTest<LayoutsOnASharedTitle> {
public:
    static QStringList Bibles() { return {u"kjv"_s}; }
    static void SetUpTestSuite()
    {
        ScratchProgramTest::SetUpTestSuite();
        qvtest::WriteAll(QDir(root->path()).filePath(u"prog/Bibles/kjv.nt"_s), qvtest::NewTestamentWithVerseRules(0));
    }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        ASSERT_EQ(g_volMgr->volNbr(), 2);
        for (TVolume* v : g_volMgr->volumes())
            (v->GetPath().endsWith(u".nt"_s) ? nt : whole) = v;
        ASSERT_TRUE(nt && whole);
        ASSERT_FALSE(nt->isVerseValid(1));
        g_volMgr->SetDefaultVolume(nt);
        ASSERT_NO_FATAL_FAILURE(OpenOnTheTemplates(dir, defs, form));
    }
    void TearDown() override
    {
        CloseTheWindow(defs, form);
        ScratchProgramTest::TearDown();
    }

    // Every Bible view shows the text of its verse, in a Bible that holds it.
    void ExpectEveryViewShowsItsVerse(bool strongs)
    {
        ASSERT_FALSE(form->BibleViews().isEmpty());
        for (TfmBibleView* v : form->BibleViews()) {
            SCOPED_TRACE(v->objectName().toStdString());
            ASSERT_TRUE(v->ActiveVolume());
            EXPECT_TRUE(v->ActiveVolume()->isVerseValid(v->VerseAbsolute()));
            // The default Bible when it holds the verse, else the first that does.
            EXPECT_EQ(v->ActiveVolume(), nt->isVerseValid(v->VerseAbsolute()) ? nt : whole);
            const QString text = v->Reader()->toPlainText();
            EXPECT_FALSE(text.contains(u"does not contain"_s)) << text.left(200).toStdString();
            EXPECT_TRUE(text.contains(u"Verse"_s));
            EXPECT_EQ(v->ParsingHelper().BFO.strong, strongs);
            EXPECT_EQ(form->Ini()->ReadBool(u"tlbx."_s + v->objectName(), u"dbv.strongs"_s, true), strongs);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<TLayouts> defs;
    std::unique_ptr<TMainReaderForm> form;
    TVolume* nt = nullptr;
    TVolume* whole = nullptr;
};

// The first run's view and every template open on text, not on the page
// that says the Bible lacks the verse, and keep the reader's Strong's
// numbers as set.
TEST_F(LayoutsOnASharedTitle, ViewsOfLayoutsShowTheirVerseAndKeepTheReadersOptions)
{
    {
        SCOPED_TRACE("the first run's view");
        ExpectEveryViewShowsItsVerse(true);
    }
    TfmBibleView* first = form->BibleViews().first();
    form->Ini()->WriteBool(u"tlbx."_s + first->objectName(), u"dbv.strongs"_s, false);
    first->RefreshView();
    const QList<QAction*> items = form->PredefinedLayoutItems();
    ASSERT_EQ(items.size(), 9);
    for (QAction* item : items) {
        SCOPED_TRACE(TMainReaderForm::LayoutCaption(item).toStdString());
        form->actLtUser(item);
        FreeDeferred();
        ExpectEveryViewShowsItsVerse(false);
    }
}

}  // namespace
