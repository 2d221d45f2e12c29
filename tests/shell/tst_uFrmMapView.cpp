/*
 * Tests the graphics viewer window against a small module built on disk for each test. The fixture
 * writes three topics whose RTF holds one-coloured pictures, opens the module, and gives the
 * window a lookup that turns a module id back into that object. Tests then drive the window
 * through its actions, keys, wheel events and zoom box, and read the outcome from the picture
 * view, the status text or the settings file. Suite-wide state (scratch folder, ini file,
 * localization) is set up once and shared. The application-wide window pointer is shared as well,
 * so the test that fills it also clears it.
 */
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
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QScopeGuard>
#include <QWheelEvent>

#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// One plain colour fills the whole picture, so reading a single pixel later is enough to tell
// which picture is shown. Tests that check sizes pass their own size.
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
    // Pictures go in by list order, which gives them their numbers within the topic: red then
    // green become #1 and #2. An empty list leaves a topic with text and no picture.
    for (const QColor& c : colors)
        doc.appendPicture(doc.root(), Filled(c));
    return TRtfWriter::write(doc);
}

// Members are destroyed in reverse order: first the window, then the module it may refer to, then
// the folder holding the module's file. Keep that order when adding members.
class MapViewWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because the program path, the ini file and the language files are
        // all placed inside it.
        home = std::make_unique<QTemporaryDir>();
        qvtest::UseScratchProgram(home->path());
        iniFile = std::make_unique<TqVMemIniFileEx>(home->filePath(u"suite.ini"_s));
        qvtest::UseEnglishLocalization(home->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        // Taken down in roughly the reverse order of the setup. The folder goes last, since the
        // ini file and the language files have their paths in it.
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
        // The module is filled through a plain SQLite connection, which is closed again before
        // OpenModule opens the same file.
        sqlite3* db = sql_open(path);
        // This id is what the window hands back as the module's id and what FindModule compares.
        // The abbreviation below is a separate value and heads the status text.
        WriteConfigValue(db, u"id"_s, u"atlas"_s);
        WriteConfigValue(db, u"user"_s, u"0"_s);
        WriteConfigValue(db, u"abbrev"_s, u"ATL"_s);
        const QList<std::tuple<int, QString, QByteArray>> topics{
            {1, u"Canaan"_s, TopicWithPictures({Qt::red, Qt::green})},
            {2, u"Notes"_s, TopicWithPictures({})},
            {3, u"Jerusalem"_s, TopicWithPictures({Qt::blue})},
        };
        // Counts up before use, so the topics get rel_order 1, 2 and 3 in the order of the list.
        // Each has pid 0, so none is nested under another.
        int order = 0;
        for (const auto& [id, subject, data] : topics) {
            sql_exec_params(db, u"insert into topics(id, pid, subject, rel_order) values(?,?,?,?)"_s,
                            {id, 0, subject, ++order});
            sql_exec_params(db, u"insert into content(topic_id, data) values(?,?)"_s, {id, data});
        }
        sqlite3_close(db);
        md = OpenModule(path);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use md
        // without checking it.
        ASSERT_TRUE(md);
        md->LoadTopics(false, atsNone);
        // Stands in for the program's module lookup. It reads md at the time of the call, so after
        // md.reset() it answers nullptr instead of a stale pointer. An id other than the atlas's
        // also gives nullptr.
        window.FindModule = [this](const QString& id) { return md && id == md->ModuleID() ? md.get() : nullptr; };
    }

    QColor Shown() const { return window.fmMapView->Graphic().pixelColor(0, 0); }

    static inline std::unique_ptr<QTemporaryDir> home;
    QTemporaryDir dir;
    std::unique_ptr<TModule> md;
    TfrmMapView window;
};

// The status text is built from the module's abbreviation, the topic's subject and the picture's
// number counted from 1: module ATL, topic 1 and picture 2 give "ATL: Canaan (#2)". The context
// read back carries the module's id, not its abbreviation.
TEST_F(MapViewWindowTest, StatusBarNamesTheModuleTopicAndPicture)
{
    window.SetGraphic(Filled(Qt::green));
    window.SetGraphicModuleContext(md.get(), 1, 2);
    EXPECT_EQ(window.StatusText(), u"ATL: Canaan (#2)"_s);
    EXPECT_EQ(window.windowTitle(), u"Graphics viewer"_s) << "the title bar keeps the window's caption";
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
    // A step that has nowhere to go returns false and leaves the shown picture as it was.
    EXPECT_FALSE(window.cmdNextPrevImageClick(false));
    EXPECT_EQ(Shown(), QColor(Qt::red));

    struct Step {
        int tid, idx;
        QColor color;
        bool prev, next;
    };
    // Topic 2 has no picture and is passed over.
    const Step forward[] = {{1, 2, Qt::green, true, true}, {3, 1, Qt::blue, true, false}};
    // The steps build on each other, starting from topic 1, picture 1. The first stays in topic 1
    // and shows green; the second leaves it, skips topic 2 and shows blue, where only the way back
    // stays enabled.
    for (const Step& s : forward) {
        // Topic and picture packed into one number for the failure message: 12 is topic 1, picture
        // 2, and 31 is topic 3, picture 1.
        SCOPED_TRACE(s.tid * 10 + s.idx);
        ASSERT_TRUE(window.cmdNextPrevImageClick(true));
        EXPECT_EQ(Shown(), s.color);
        EXPECT_EQ(window.cmdPrevImage->isEnabled(), s.prev);
        EXPECT_EQ(window.cmdNextImage->isEnabled(), s.next);
    }
    EXPECT_EQ(window.StatusText(), u"ATL: Jerusalem (#1)"_s);
    EXPECT_FALSE(window.cmdNextPrevImageClick(true)) << "past the last picture";
    EXPECT_EQ(Shown(), QColor(Qt::blue));

    // Going back from topic 3 lands on the last picture of topic 1, green (#2), not on its first.
    ASSERT_TRUE(window.cmdNextPrevImageClick(false));
    EXPECT_EQ(Shown(), QColor(Qt::green));
    EXPECT_EQ(window.StatusText(), u"ATL: Canaan (#2)"_s);
}

TEST_F(MapViewWindowTest, AModuleThatIsGoneTurnsTheStepsOff)
{
    window.SetGraphic(Filled(Qt::red));
    window.SetGraphicModuleContext(md.get(), 1, 1);
    // The module is destroyed while the window still has its context. The call that follows
    // replaces that context with an empty one, which must turn off stepping and empty the status
    // text.
    md.reset();
    window.SetGraphicModuleContext(nullptr, 0, 0);
    EXPECT_FALSE(window.cmdNextImage->isEnabled());
    EXPECT_FALSE(window.cmdNextPrevImageClick(true));
    EXPECT_EQ(window.StatusText(), QString());
}

TEST_F(MapViewWindowTest, OnlyAVisibleWindowWithAModulePictureIsReportedAtExit)
{
    // ViewPicture works on the application-wide window, so this test has to start with none. A
    // window left over from another test would fail here.
    ASSERT_EQ(frmMapView, nullptr);
    QString mod;
    int tid = 0, idx = 0;
    EXPECT_FALSE(TfrmMapView::CurrentPicture(mod, tid, idx)) << "no window yet";

    TfrmMapView::ViewPicture(Filled(Qt::red), md.get(), 1, 1);
    ASSERT_NE(frmMapView, nullptr);
    // The window made by ViewPicture is not the fixture's own and needs the same lookup. The
    // copied function still points at this fixture, so the window has to be deleted before the
    // test ends.
    frmMapView->FindModule = window.FindModule;
    EXPECT_TRUE(frmMapView->isVisible());
    EXPECT_TRUE(TfrmMapView::CurrentPicture(mod, tid, idx));
    EXPECT_EQ(mod, u"atlas"_s);
    EXPECT_EQ(tid, 1);
    EXPECT_EQ(idx, 1);

    // Minimised, it comes back with the next picture, the same window.
    frmMapView->showMinimized();
    // Remembering the pointer shows that the second ViewPicture reuses and restores the minimised
    // window instead of making another.
    TfrmMapView* first = frmMapView;
    TfrmMapView::ViewPicture(Filled(Qt::blue), md.get(), 3, 1);
    EXPECT_EQ(frmMapView, first);
    EXPECT_FALSE(frmMapView->isMinimized());
    EXPECT_EQ(frmMapView->fmMapView->Graphic().pixelColor(0, 0), QColor(Qt::blue));

    frmMapView->close();
    EXPECT_FALSE(TfrmMapView::CurrentPicture(mod, tid, idx)) << "closed: hidden, not reported";
    // Closing merely hides the window, as the check above shows, so it is deleted here. Setting
    // the pointer to null keeps later code from using the dead window.
    delete frmMapView;
    frmMapView = nullptr;
}

TEST_F(MapViewWindowTest, SavesThePictureAsPngOrSaysWhyNot)
{
    window.SetGraphic(Filled(Qt::red, {30, 20}));
    window.SetGraphicModuleContext(md.get(), 1, 1);
    QString suggested;
    QString answer = dir.filePath(u"map"_s);
    // Replaces the file dialog. Both locals are captured by reference, so changing answer further
    // down changes what the next save is told, and suggested keeps the name the window proposed.
    window.AskSaveFileName = [&](QWidget*, const QString& s) {
        suggested = s;
        return answer;
    };
    ASSERT_TRUE(window.cmdSaveClick());
    // The proposed name joins the topic's subject and the picture's number: "Canaan" and 1 give
    // "Canaan 1.png".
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
    // Catches the message box so that the test doesn't wait for a reader, keeps its text and
    // answers OK. Exactly one message is expected for the failed save.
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
    // An unusual size, 12 by 8, is what identifies the picture when it is read back from the
    // clipboard.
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
    // The fitted scale depends on the real size of the view, so the window must be on screen
    // before scales are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.cmdZoomPage->isChecked()) << "fitted at first";
    struct Case {
        Qt::Key key;
        double scale;
    };
    // Each key works on the scale the one before it left. Plus multiplies by 1.25 and minus
    // divides by it: 1, 1.25, back to 1, then 0.8.
    const Case cases[] = {{Qt::Key_0, 1}, {Qt::Key_Plus, 1.25}, {Qt::Key_Minus, 1}, {Qt::Key_Minus, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        QTest::keyClick(&window, c.key);
        EXPECT_DOUBLE_EQ(window.fmMapView->Scale(), c.scale);
        EXPECT_FALSE(window.cmdZoomPage->isChecked());
    }
    window.cmdZoomPage->trigger();
    EXPECT_TRUE(window.cmdZoomPage->isChecked());
    // The picture is 2000 wide and the window 600, so a page fit can reach 600 / 2000 = 0.3 at the
    // very most, and the view is a little narrower than the window.
    EXPECT_LT(window.fmMapView->Scale(), 0.3);
}

TEST_F(MapViewWindowTest, ZoomBoxButtonsAndWheelAgree)
{
    window.resize(600, 500);
    window.SetGraphic(Filled(Qt::red, {2000, 1500}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* vp = window.fmMapView->viewport();
    // Sends a wheel turn with Ctrl held straight to the view's viewport, handled before the call
    // returns. A delta of 120 is one notch of an ordinary wheel.
    auto wheel = [vp](int delta) {
        QWheelEvent e(QPointF(50, 50), vp->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    };
    // Setting the text alone doesn't apply it; the Return key does, as when a reader types a
    // percentage.
    auto type = [this](const QString& text) {
        window.cmbZoom->setEditText(text);
        QTest::keyClick(window.cmbZoom->lineEdit(), Qt::Key_Return);
    };
    struct Step {
        std::function<void()> act;
        QString box;
        TMapZoomMode mode;
    };
    // Each step starts from the scale left by the one before. A wheel notch adds or takes 20
    // points, while the buttons multiply or divide by 1.25 and round to whole percents: 125
    // becomes 156.25, kept as 156. Stepping stops at 10 and 900: 15 less 20 gives 10, and 890 plus
    // 40 gives 900. Text that is no number leaves 250 in place.
    const Step steps[] = {
        {[&] { window.cmdZoom100->trigger(); }, u"100%"_s, TMapZoomMode::mzmDefault},
        {[&] { wheel(120); }, u"120%"_s, TMapZoomMode::mzmDefault},
        {[&] { wheel(120); }, u"140%"_s, TMapZoomMode::mzmDefault},
        {[&] { window.cmdZoom100->trigger(); }, u"100%"_s, TMapZoomMode::mzmDefault},
        {[&] { window.cmdZoomIn->trigger(); }, u"125%"_s, TMapZoomMode::mzmDefault},
        {[&] { window.cmdZoomIn->trigger(); }, u"156%"_s, TMapZoomMode::mzmDefault},
        {[&] { window.cmdZoom100->trigger(); }, u"100%"_s, TMapZoomMode::mzmDefault},
        {[&] { window.cmdZoomOut->trigger(); }, u"80%"_s, TMapZoomMode::mzmDefault},
        {[&] { type(u"15"_s); }, u"15%"_s, TMapZoomMode::mzmDefault},
        {[&] { wheel(-120); }, u"10%"_s, TMapZoomMode::mzmDefault},
        {[&] { wheel(-120); }, u"10%"_s, TMapZoomMode::mzmDefault},
        {[&] { type(u"890%"_s); }, u"890%"_s, TMapZoomMode::mzmDefault},
        {[&] { wheel(240); }, u"900%"_s, TMapZoomMode::mzmDefault},
        {[&] { type(u"250"_s); }, u"250%"_s, TMapZoomMode::mzmDefault},
        {[&] { type(u"250%"_s); }, u"250%"_s, TMapZoomMode::mzmDefault},
        {[&] { type(u"abc"_s); }, u"250%"_s, TMapZoomMode::mzmDefault},
        // A smooth wheel's half notches add up to one step.
        {[&] { wheel(60); }, u"250%"_s, TMapZoomMode::mzmDefault},
        {[&] { wheel(60); }, u"270%"_s, TMapZoomMode::mzmDefault},
        {[&] { window.cmbZoomSelect(1); }, u"50%"_s, TMapZoomMode::mzmDefault},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        EXPECT_EQ(window.cmbZoom->currentText(), steps[i].box);
        // The expected scale comes from the box's text without its percent sign, so "156%" demands
        // exactly 1.56. Box and view can't drift apart by a rounding unnoticed.
        EXPECT_DOUBLE_EQ(window.fmMapView->Scale(), steps[i].box.chopped(1).toInt() / 100.0);
        EXPECT_EQ(window.fmMapView->ZoomMode(), steps[i].mode);
    }

    // The fit items, by button or from the box, and their checks.
    struct Fit {
        QAction* button;
        int item;
        TMapZoomMode mode;
    };
    // The numbers are positions in the zoom box, where the three fit items follow the fixed
    // percentages. Moving an item there means changing them here and in the language test.
    const Fit fits[] = {{window.cmdZoomWidth, 7, TMapZoomMode::mzmWidth},
                        {window.cmdZoomHeight, 8, TMapZoomMode::mzmHeight},
                        {window.cmdZoomPage, 9, TMapZoomMode::mzmFit}};
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.item);
        f.button->trigger();
        EXPECT_EQ(window.fmMapView->ZoomMode(), f.mode);
        EXPECT_TRUE(f.button->isChecked());
        // Going back to 100% clears the fit mode, so the check after cmbZoomSelect can't pass on
        // what the button had set.
        window.cmdZoom100->trigger();
        EXPECT_FALSE(f.button->isChecked());
        window.cmbZoomSelect(f.item);
        EXPECT_EQ(window.fmMapView->ZoomMode(), f.mode);
        EXPECT_EQ(window.cmbZoom->currentText(),
                  u"%1%"_s.arg(qRound(window.fmMapView->Scale() * 100))) << "the box shows the fitted scale";
    }
    EXPECT_EQ(window.cmbZoom->itemText(9), window.cmdZoomPage->text());

    // Regression: a small picture fitted past 900 % shrank on "Zoom in".
    window.SetGraphic(Filled(Qt::red, {50, 40}));
    window.cmdZoomHeight->trigger();
    const double fitted = window.fmMapView->Scale();
    // Makes sure the case is the intended one: a 40 pixel high picture goes past 900% once the
    // view is higher than 360 pixels. Zooming in must then keep the scale instead of pulling it
    // down to the limit, though the fit mode ends.
    ASSERT_GT(fitted, 9.0);
    window.cmdZoomIn->trigger();
    EXPECT_DOUBLE_EQ(window.fmMapView->Scale(), fitted);
    EXPECT_EQ(window.fmMapView->ZoomMode(), TMapZoomMode::mzmDefault);
}

TEST_F(MapViewWindowTest, SettingsAndPlaceComeBackFromGraphicsViewer)
{
    // Declared before the windows and so destroyed after them. A viewer writes its settings here
    // when it is destroyed, so the ini file has to outlive each one.
    TqVMemIniFileEx ini(dir.filePath(u"viewer.ini"_s));
    const QString s = u"graphics.viewer"_s;
    {
        TfrmMapView first(nullptr, &ini);
        EXPECT_TRUE(first.cmdThumb->isChecked()) << "defaults";
        EXPECT_EQ(first.spinThumbSize->value(), 150);
        EXPECT_EQ(first.spinAlpha->value(), 150);
        EXPECT_TRUE(first.cmdQualityGood->isChecked());
        EXPECT_TRUE(first.cmdPatternBackground->isChecked());
        EXPECT_FALSE(first.cmdOnTop->isChecked());
        EXPECT_EQ(first.fmMapView->ZoomMode(), TMapZoomMode::mzmDefault);

        first.spinThumbSize->setValue(220);
        first.spinAlpha->setValue(90);
        first.cmdThumb->trigger();
        first.cmdQualityExcellent->trigger();
        first.cmdPatternBackground->trigger();
        first.cmdOnTop->trigger();
        first.SetGraphic(Filled(Qt::red, {800, 600}));
        first.cmbZoom->setEditText(u"300"_s);
        // Index -1 stands for no list item, so the typed text is applied. The stored zoom.perc of
        // 300 shows that it was.
        first.cmbZoomSelect(-1);
        first.setGeometry(60, 70, 640, 480);
    }  // closing for good keeps everything
    const struct {
        const char* key;
        QString value;
    } stored[] = {{"thumb", u"0"_s},   {"thumb.size", u"220"_s}, {"thumb.alpha", u"90"_s}, {"quality", u"2"_s},
                  {"pattern", u"0"_s}, {"ontop", u"1"_s},       {"zoom.mode", u"0"_s},   {"zoom.perc", u"300"_s}};
    // The fallback "?" matches none of the expected values, so a key that was not written fails
    // the comparison.
    for (const auto& k : stored)
        EXPECT_EQ(ini.ReadString(s, QString::fromLatin1(k.key), u"?"_s), k.value) << k.key;

    TfrmMapView second(nullptr, &ini);
    EXPECT_FALSE(second.cmdThumb->isChecked());
    EXPECT_FALSE(second.fmMapView->ThumbEnabled());
    EXPECT_EQ(second.fmMapView->ThumbSize(), 220);
    EXPECT_EQ(second.fmMapView->ThumbAlpha(), 90);
    EXPECT_EQ(second.fmMapView->Quality(), TMapQuality::Excellent);
    EXPECT_FALSE(second.fmMapView->PatternBackground());
    EXPECT_TRUE(second.windowFlags() & Qt::WindowStaysOnTopHint);
    // The stored 300 percent comes back as a factor of 3.
    EXPECT_DOUBLE_EQ(second.fmMapView->Scale(), 3);
    EXPECT_EQ(second.size(), QSize(640, 480));

    // A fit mode is taken as such; the box's text is not a percentage then
    // and leaves zoom.perc as it was.
    second.cmdZoomHeight->trigger();
    // Saved by hand because the second window is still alive, and the third has to read the new
    // mode from the same ini file.
    second.SaveSettings(&ini, s);
    EXPECT_EQ(ini.ReadInteger(s, u"zoom.mode"_s, -1), 2);
    TfrmMapView third(nullptr, &ini);
    EXPECT_EQ(third.fmMapView->ZoomMode(), TMapZoomMode::mzmHeight);
    EXPECT_TRUE(third.cmdZoomHeight->isChecked());
}

TEST_F(MapViewWindowTest, AnUndecodablePictureShowsThePlaceholder)
{
    QImage broken;
    // The data starts like a PNG and goes on as text, so decoding fails and the image stays null.
    // That null image is what SetGraphic gets.
    ASSERT_FALSE(broken.loadFromData(QByteArray("\x89PNG\r\n\x1a\nnot really"), "PNG"));
    window.SetGraphic(broken);
    EXPECT_TRUE(window.fmMapView->ShowsPlaceholder());
    EXPECT_EQ(window.fmMapView->Graphic().size(), UnsupportedPicturePlaceholder().size());
}

TEST_F(MapViewWindowTest, TheZoomBoxFollowsTheLanguageOfTheFitItems)
{
    const QString langs = home->filePath(u"langs"_s);
    const QString test = langs + u"/viewertest.lng"_s;
    // The language file is UTF-8, so the ö is written as its two bytes and must come back as
    // "Höhe" in the box.
    qvtest::WriteAll(test, "[TfrmMapView]\ncmdZoomWidth.Caption=Breite\ncmdZoomHeight.Caption=H\xc3\xb6he\n"
                           "cmdZoomPage.Caption=Ganze Seite\n[Messages]\nrc_morebuttons_hint=Mehr\n");
    qvtest::UseEnglishLocalization(langs);  // finds the new file
    auto viewer = std::make_unique<TfrmMapView>();
    // Runs on any way out of the test, failed assertions included. The viewer goes first, then the
    // file, and then the languages are read again, so later tests don't find the extra one.
    const auto restore = qScopeGuard([&] {
        viewer.reset();
        QFile::remove(test);
        qvtest::UseEnglishLocalization(langs);
    });
    viewer->cmbZoomSelect(9);
    // Qt gives this object name to the button a toolbar shows when its items don't fit. Its
    // tooltip comes from the [Messages] section, not from the window's own.
    const QToolButton* chevron = viewer->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
    ASSERT_NE(chevron, nullptr);
    const struct {
        QString language;
        QStringList fits;
        QString hint;
    } steps[] = {
        {u"viewertest"_s, {u"Breite"_s, u"Höhe"_s, u"Ganze Seite"_s}, u"Mehr"_s},
        {u"english"_s, {u"Fit width"_s, u"Fit height"_s, u"Fit to page"_s}, u"More buttons"_s},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.language.toStdString());
        // The viewer stays open across both switches, so its texts have to change in place.
        g_polMgr->SetCurrentLang(step.language);
        EXPECT_EQ((QStringList{viewer->cmbZoom->itemText(7), viewer->cmbZoom->itemText(8), viewer->cmbZoom->itemText(9)}),
                  step.fits);
        // Ten items after each switch prove that the fit items are renamed, not added a second
        // time.
        EXPECT_EQ(viewer->cmbZoom->count(), 10);
        EXPECT_EQ(chevron->toolTip(), step.hint);
        EXPECT_EQ(viewer->fmMapView->ZoomMode(), TMapZoomMode::mzmFit) << "the mode stays";
    }
}

}  // namespace
