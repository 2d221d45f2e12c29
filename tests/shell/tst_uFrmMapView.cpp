#include "uFrmMapView.h"

#include "qVIniFiles.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvRichDoc.h"
#include "qvRtfWriter.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"
#include "uFmMapView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QImage Filled(const QColor& color, QSize size = {60, 40})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

// A topic's RTF holding pictures of these colours.
QByteArray TopicWithPictures(const QList<QColor>& colors)
{
    TRichDoc doc;
    doc.appendText(doc.root(), u"A map"_s, 0);
    for (const QColor& c : colors)
        doc.appendPicture(doc.root(), Filled(c));
    return TRtfWriter::write(doc);
}

class MapViewWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<QTemporaryDir>();
        qvtest::UseScratchProgram(home->path());
        iniFile = std::make_unique<TqVMemIniFileEx>(home->filePath(u"suite.ini"_s));
        qvtest::UseEnglishLocalization(home->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        qvLocalizationFinalize();
        iniFile.reset();
        ResetFolderCache();
        home.reset();
    }

    void SetUp() override
    {
        // An atlas: two maps in topic 1, none in topic 2, one in topic 3.
        const QString path = dir.filePath(u"atlas.gbk.qvm"_s);
        CreateModuleFile(path, TModuleKind::GeneralBook, {u"Bible Atlas"_s, {}, {}, u"ATL"_s, u"rtf"_s});
        sqlite3* db = sql_open(path);
        WriteConfigValue(db, u"id"_s, u"atlas"_s);
        WriteConfigValue(db, u"user"_s, u"0"_s);
        WriteConfigValue(db, u"abbrev"_s, u"ATL"_s);
        const QList<std::tuple<int, QString, QByteArray>> topics{
            {1, u"Canaan"_s, TopicWithPictures({Qt::red, Qt::green})},
            {2, u"Notes"_s, TopicWithPictures({})},
            {3, u"Jerusalem"_s, TopicWithPictures({Qt::blue})},
        };
        int order = 0;
        for (const auto& [id, subject, data] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?,?,?,?)"_s,
                            {id, 0, subject, ++order});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?,?)"_s, {id, data});
        }
        sqlite3_close(db);
        md = OpenModule(path);
        ASSERT_TRUE(md);
        md->LoadTopics(false, atsNone);
        window.FindModule = [this](const QString& id) { return md && id == md->ModuleID() ? md.get() : nullptr; };
    }

    QColor Shown() const { return window.fmMapView->Graphic().pixelColor(0, 0); }

    static inline std::unique_ptr<QTemporaryDir> home;
    QTemporaryDir dir;
    std::unique_ptr<TModule> md;
    TfrmMapView window;
};

TEST_F(MapViewWindowTest, TitleNamesTheModuleTopicAndPicture)
{
    window.SetGraphic(Filled(Qt::green));
    window.SetGraphicModuleContext(md.get(), 1, 2);
    EXPECT_EQ(window.windowTitle(), u"ATL: Canaan (#2)"_s);
    QString mod;
    int tid = 0, idx = 0;
    window.GetGraphicModuleContext(mod, tid, idx);
    EXPECT_EQ(mod, u"atlas"_s);
    EXPECT_EQ(tid, 1);
    EXPECT_EQ(idx, 2);
}

TEST_F(MapViewWindowTest, StepsThroughTheModulesPicturesAndStopsAtBothEnds)
{
    window.SetGraphic(Filled(Qt::red));
    window.SetGraphicModuleContext(md.get(), 1, 1);
    EXPECT_FALSE(window.cmdPrevImage->isEnabled()) << "the first picture of the module";
    EXPECT_TRUE(window.cmdNextImage->isEnabled());
    EXPECT_FALSE(window.cmdNextPrevImageClick(false));
    EXPECT_EQ(Shown(), QColor(Qt::red));

    struct Step {
        int tid, idx;
        QColor color;
        bool prev, next;
    };
    // Topic 2 has no picture and is passed over.
    const Step forward[] = {{1, 2, Qt::green, true, true}, {3, 1, Qt::blue, true, false}};
    for (const Step& s : forward) {
        SCOPED_TRACE(s.tid * 10 + s.idx);
        ASSERT_TRUE(window.cmdNextPrevImageClick(true));
        EXPECT_EQ(Shown(), s.color);
        EXPECT_EQ(window.cmdPrevImage->isEnabled(), s.prev);
        EXPECT_EQ(window.cmdNextImage->isEnabled(), s.next);
    }
    EXPECT_EQ(window.windowTitle(), u"ATL: Jerusalem (#1)"_s);
    EXPECT_FALSE(window.cmdNextPrevImageClick(true)) << "past the last picture";
    EXPECT_EQ(Shown(), QColor(Qt::blue));

    ASSERT_TRUE(window.cmdNextPrevImageClick(false));
    EXPECT_EQ(Shown(), QColor(Qt::green));
    EXPECT_EQ(window.windowTitle(), u"ATL: Canaan (#2)"_s);
}

TEST_F(MapViewWindowTest, AModuleThatIsGoneTurnsTheStepsOff)
{
    window.SetGraphic(Filled(Qt::red));
    window.SetGraphicModuleContext(md.get(), 1, 1);
    md.reset();
    window.SetGraphicModuleContext(nullptr, 0, 0);
    EXPECT_FALSE(window.cmdNextImage->isEnabled());
    EXPECT_FALSE(window.cmdNextPrevImageClick(true));
    EXPECT_EQ(window.windowTitle(), u"Graphics viewer"_s);
}

TEST_F(MapViewWindowTest, OnlyAVisibleWindowWithAModulePictureIsReportedAtExit)
{
    ASSERT_EQ(frmMapView, nullptr);
    QString mod;
    int tid = 0, idx = 0;
    EXPECT_FALSE(TfrmMapView::CurrentPicture(mod, tid, idx)) << "no window yet";

    TfrmMapView::ViewPicture(Filled(Qt::red), md.get(), 1, 1);
    ASSERT_NE(frmMapView, nullptr);
    frmMapView->FindModule = window.FindModule;
    EXPECT_TRUE(frmMapView->isVisible());
    EXPECT_TRUE(TfrmMapView::CurrentPicture(mod, tid, idx));
    EXPECT_EQ(mod, u"atlas"_s);
    EXPECT_EQ(tid, 1);
    EXPECT_EQ(idx, 1);

    // Minimised, it comes back with the next picture, the same window.
    frmMapView->showMinimized();
    TfrmMapView* first = frmMapView;
    TfrmMapView::ViewPicture(Filled(Qt::blue), md.get(), 3, 1);
    EXPECT_EQ(frmMapView, first);
    EXPECT_FALSE(frmMapView->isMinimized());
    EXPECT_EQ(frmMapView->fmMapView->Graphic().pixelColor(0, 0), QColor(Qt::blue));

    frmMapView->close();
    EXPECT_FALSE(TfrmMapView::CurrentPicture(mod, tid, idx)) << "closed: hidden, not reported";
    delete frmMapView;
    frmMapView = nullptr;
}

TEST_F(MapViewWindowTest, SavesThePictureAsPngOrSaysWhyNot)
{
    window.SetGraphic(Filled(Qt::red, {30, 20}));
    window.SetGraphicModuleContext(md.get(), 1, 1);
    QString suggested;
    QString answer = dir.filePath(u"map"_s);
    window.AskSaveFileName = [&](QWidget*, const QString& s) {
        suggested = s;
        return answer;
    };
    ASSERT_TRUE(window.cmdSaveClick());
    EXPECT_EQ(suggested, u"Canaan 1.png"_s);
    QImage saved(dir.filePath(u"map.png"_s), "PNG");
    EXPECT_EQ(saved.size(), QSize(30, 20)) << "a name without suffix gets \".png\"";
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::red));

    // Cancelled: nothing written.
    answer.clear();
    EXPECT_FALSE(window.cmdSaveClick());

    // A folder that is not there: nothing written, the reader told why.
    answer = dir.filePath(u"gone/map.png"_s);
    QStringList told;
    TScopedMessageBoxHook boxes([&told](const QString& text, const QString&, unsigned) {
        told << text;
        return IDOK;
    });
    EXPECT_FALSE(window.cmdSaveClick());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.at(0).contains(u"could not be saved"_s));
    EXPECT_FALSE(QFile::exists(answer));
}

TEST_F(MapViewWindowTest, CopyPutsThePictureOnTheClipboard)
{
    window.SetGraphic(Filled(Qt::green, {12, 8}));
    window.cmdCopy->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(12, 8));
}

TEST_F(MapViewWindowTest, KeysZoomTheShownPicture)
{
    window.resize(600, 500);
    window.SetGraphic(Filled(Qt::red, {2000, 1500}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.cmdZoomPage->isChecked()) << "fitted at first";
    struct Case {
        Qt::Key key;
        double scale;
    };
    const Case cases[] = {{Qt::Key_0, 1}, {Qt::Key_Plus, 1.25}, {Qt::Key_Minus, 1}, {Qt::Key_Minus, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        QTest::keyClick(&window, c.key);
        EXPECT_DOUBLE_EQ(window.fmMapView->Scale(), c.scale);
        EXPECT_FALSE(window.cmdZoomPage->isChecked());
    }
    window.cmdZoomPage->trigger();
    EXPECT_TRUE(window.cmdZoomPage->isChecked());
    EXPECT_LT(window.fmMapView->Scale(), 0.3);
}

}  // namespace
