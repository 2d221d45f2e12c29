#include "qvBibleView.h"

#include "qvBibleModule.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvFolders.h"
#include "qvInterlinear.h"
#include "qvMemIniFile.h"
#include "qvParallel.h"
#include "qvRichDoc.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QApplication>
#include <QTabBar>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSec = u"tlbx.fmBibleView1"_s;

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

class BibleView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        InstallParallelLayout();
        Interl::InstallAddVerseHook();
        for (const QString& name : {u"AAA"_s, u"BBB"_s}) {
            QByteArray bytes("\xEF\xBB\xBF");
            for (int vi = 1; vi <= VERSE_COUNT; ++vi) {
                QByteArray text = "Verse " + QByteArray::number(vi);
                if (vi == V(43, 3, 16))
                    text = "For God so loved the world (" + name.toUtf8() + ")";
                bytes += text + "\r\n";
            }
            const QString file = root->filePath(u"Bibles/%1.ont"_s.arg(name));
            qvtest::WriteAll(file, bytes);
            vols.push_back(new TVolume(std::make_unique<TBibleModule>(file), false, QStringList()));
        }
    }
    static void TearDownTestSuite()
    {
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }

    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(root->filePath(u"view.ini"_s));
        view = NewView();
    }

    std::unique_ptr<TfmBibleView> NewView()
    {
        auto v = std::make_unique<TfmBibleView>();
        v->resize(600, 400);
        v->SetIni(ini.get());
        v->SetIniSection(kSec);
        v->InitializeWithVolumes(vols, vols[0]);
        v->show();
        return v;
    }

    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TfmBibleView> view;
};

}  // namespace

TEST_F(BibleView, ShowsJohn316WithItsCheckpointAndRecordsHistory)
{
    QList<TViewType> kinds;
    view->OnViewChanged = [&](TfmBibleView*, const TVsRef& ref, TVolume* vol, TViewType kind) {
        EXPECT_EQ(ref.vindex, V(43, 3, 16));
        EXPECT_EQ(vol, vols[1]);
        kinds << kind;
    };
    view->DisplayBibleVerse(V(43, 3, 16), vols[1]);

    TRichDoc* doc = view->Document();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(view->Reader()->document(), doc);
    EXPECT_TRUE(RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(16), doc->root()).has_value());
    EXPECT_TRUE(doc->toPlainText().contains(u"For God so loved the world (BBB)"_s));
    EXPECT_EQ(view->ViewType(), vtSingle);
    EXPECT_EQ(view->ActiveVolume(), vols[1]);
    EXPECT_EQ(view->Book(), 43);
    EXPECT_EQ(view->Chapter(), GlobalUtils::chapterIndexFromChapter(43, 3));
    EXPECT_EQ(view->BibleTabs()->currentIndex(), view->TabItemFromVolume(vols[1]));
    EXPECT_EQ(kinds, QList<TViewType>{vtSingle});
    ASSERT_EQ(view->History().Count(), 1);
    EXPECT_EQ(view->History().At(0).vol, vols[1]);

    // The same state again adds nothing; another Bible does.
    view->DisplayBibleVerse(V(43, 3, 16), vols[1]);
    EXPECT_EQ(view->History().Count(), 1);
    view->OnViewChanged = nullptr;
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    EXPECT_EQ(view->History().Count(), 2);
}

TEST_F(BibleView, InterlinearAndParallelKindsAndGoingBack)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
    EXPECT_EQ(view->ViewType(), vtInterlinear);
    EXPECT_TRUE(view->Document()->toPlainText().contains(u"loved"_s) ||
                !Interl::SubInterlinears(view->Document()).isEmpty());
    EXPECT_EQ(view->History().Count(), 1);  // recorded as the single kind of that Bible

    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    EXPECT_EQ(view->ViewType(), vtParallel);
    EXPECT_EQ(view->ActiveVolume(), nullptr);
    EXPECT_EQ(view->ValidParallelVolumes(), vols);
    const QString text = view->Document()->toPlainText();
    EXPECT_TRUE(text.contains(u"(AAA)"_s) && text.contains(u"(BBB)"_s));
    ASSERT_EQ(view->History().Count(), 2);
    EXPECT_EQ(view->History().At(1).viewType, 2);

    view->actBibleHistoryBackExecute();
    EXPECT_EQ(view->ViewType(), vtSingle);
    EXPECT_EQ(view->ActiveVolume(), vols[0]);
    EXPECT_EQ(view->History().Pos(), 0);
    EXPECT_EQ(view->History().Count(), 2);
}

TEST_F(BibleView, SettingsSavedByOneViewRestoreAnother)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[1]);
    view->SaveSettings(ini.get(), kSec);
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.current.volume"_s, {}), vols[1]->Title);
    EXPECT_EQ(ini->ReadInteger(kSec, u"dbv.current.verse"_s, 0), V(43, 3, 16));
    EXPECT_FALSE(ini->ValueExists(kSec, u"dbv.vlid"_s));
    const QString id = ini->ReadString(kSec, u"dbv.unique.view.id"_s, {});
    EXPECT_FALSE(id.isEmpty());

    auto other = NewView();
    other->LoadSettings(ini.get(), kSec);
    EXPECT_EQ(other->ViewType(), vtSingle);
    EXPECT_EQ(other->ActiveVolume(), vols[1]);
    EXPECT_EQ(other->VerseAbsolute(), V(43, 3, 16));
    EXPECT_EQ(other->UniqueViewID, id);
    EXPECT_EQ(other->History().Count(), 1);
    EXPECT_TRUE(RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(16), other->Document()->root())
                    .has_value());

    // A damaged section still gives a working view of the default Bible.
    ini->EraseSection(kSec);
    ini->WriteString(kSec, u"dbv.view.type"_s, u"77"_s);
    ini->WriteString(kSec, u"dbv.current.verse"_s, u"-3"_s);
    ini->WriteString(kSec, u"dbv.current.volume"_s, u"NoSuchBible"_s);
    auto third = NewView();
    third->LoadSettings(ini.get(), kSec);
    EXPECT_EQ(third->ViewType(), vtSingle);
    EXPECT_EQ(third->ActiveVolume(), vols[0]);
    EXPECT_EQ(third->VerseAbsolute(), 1);
    EXPECT_NE(third->UniqueViewID, id);
}

TEST_F(BibleView, NewViewIsInactiveAndActivatesOnce)
{
    int activations = 0;
    view->OnActivate = [&](TfmBibleView*) { ++activations; };
    EXPECT_FALSE(view->Active());
    view->SetActive(true);
    view->SetActive(true);
    EXPECT_TRUE(view->Active());
    EXPECT_EQ(activations, 1);
}

TEST_F(BibleView, HidingABibleRepairsHistoryAndCurrentBible)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[1]);
    view->DisplayBibleVerse(V(43, 3, 17), vols[0]);
    view->InitializeWithVolumes({vols[0]}, vols[0]);
    EXPECT_EQ(view->TabItemFromVolume(vols[1]), -1);
    view->VolumesRearranged();
    EXPECT_EQ(view->ActiveVolume(), vols[0]);
    ASSERT_GE(view->History().Count(), 1);
    for (int i = 0; i < view->History().Count(); ++i)
        EXPECT_EQ(view->History().At(i).vol, vols[0]);
}
