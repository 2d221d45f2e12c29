// The main window when a view fails inside it: each re-entrancy flag is set
// only while its section runs (a flag left set would silence the status bar,
// the tree or the verse routing for the rest of the run), and a failure the
// window drops does not stop the step it happened in.

#include "qvMainReaderForm.h"

#include "qvBibleView.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class MainWindowGuards : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {u"AAA"_s, u"BBB"_s});
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    void SetUp() override { qvtest::StartVolumeManager(root->path()); }
    void TearDown() override
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qvtest::StopVolumeManager();
    }

    static inline QTemporaryDir* root = nullptr;
    std::unique_ptr<TMainReaderForm> form;
};

TEST_F(MainWindowGuards, AViewFailingInsideAGuardedSectionLeavesTheFlagReset)
{
    // The second view fails when it reports its new verse; each case moves
    // it through one guarded section of the window.
    const struct {
        const char* name;
        std::function<int()> flag;
        std::function<void(TMainReaderForm&, TfmBibleView* first, TfmBibleView* failing)> run;
    } cases[] = {
        {"a linked view follows",
         [] { return UpdatingLinkedViews; },
         [](TMainReaderForm&, TfmBibleView* first, TfmBibleView* failing) {
             failing->LinkedViews = {first};
             failing->actSync->setChecked(true);
             first->SetVerseAbsolute(V(43, 3, 16));
         }},
        {"a verse goes to the target views",
         [] { return int(FForwardingVerseLinkVerseTargetView); },
         [](TMainReaderForm& f, TfmBibleView*, TfmBibleView* failing) {
             failing->actVerseTarget->setChecked(true);
             f.displayVerse(_VsRefArray(V(43, 3, 16)), true, nullptr);
         }},
        {"a verse link goes to the target views",
         [] { return int(UpdatingVerseTargetView); },
         [](TMainReaderForm& f, TfmBibleView* first, TfmBibleView* failing) {
             failing->actVerseTarget->setChecked(true);
             f.KeyboardModifiersOverride = [] { return Qt::NoModifier; };
             bool handled = false;
             f.BV_OnVerseLink(first, _BCV(V(43, 3, 16)), nullptr, handled);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<TMainReaderForm>();
        form->FirstRun = true;
        form->show();
        ASSERT_EQ(form->BibleViews().size(), 1);
        TfmBibleView* first = form->BibleViews().first();
        TfmBibleView* failing = form->CreateBibleView(QString(), false);
        ASSERT_TRUE(failing);
        int seen = -1;
        failing->OnViewChanged = [&seen, &c](TfmBibleView*, const TVsRef&, TVolume*, TViewType) {
            seen = c.flag();
            throw EQvException(u"the view cannot show the verse"_s);
        };

        EXPECT_THROW(c.run(*form, first, failing), EQvException);
        EXPECT_EQ(seen, 1);  // the failure came from inside the section
        EXPECT_EQ(c.flag(), 0);

        // The window goes on: the status bar follows the next verse again.
        failing->OnViewChanged = nullptr;
        failing->actVerseTarget->setChecked(false);
        failing->actSync->setChecked(false);
        form->displayVerse(_VsRefArray(V(19, 23, 1)), false, nullptr);
        EXPECT_EQ(form->GetCurrentVerse().vindex, V(19, 23, 1));
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowGuards, AViewFailingToActivateDoesNotStopAnotherViewsClose)
{
    form = std::make_unique<TMainReaderForm>();
    form->FirstRun = true;
    form->show();
    TfmBibleView* first = form->BibleViews().first();
    TfmBibleView* closing = form->CreateBibleView(QString(), false);
    ASSERT_TRUE(closing);
    form->BV_OnActivate(closing);
    // The first view takes over when the other closes, and fails to show
    // its verse then.
    first->OnViewChanged = [](TfmBibleView*, const TVsRef&, TVolume*, TViewType) {
        throw EQvException(u"the view cannot show the verse"_s);
    };

    TMainReaderForm::PanelOf(closing)->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->BibleViews(), QList<TfmBibleView*>{first});
    EXPECT_EQ(form->GetActiveBibleViewNoCreate(), first);
    TMemIniFile* ini = form->Ini();
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bibleview.template"_s));
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bibleview_dock.template"_s));
    EXPECT_FALSE(ini->SectionExists(u"tlbx._bible_view_2"_s));
    first->OnViewChanged = nullptr;
}

}  // namespace
