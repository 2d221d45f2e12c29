#include "qvBibleView.h"
#include "qvBibleTabMenu.h"
#include "qvVerseMarks.h"

#include "bsPolyglotUn.h"
#include "qvBibleModule.h"
#include "qvClipboardViewer.h"
#include "qVIniFiles.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvFlashHeader.h"
#include "qvFolders.h"
#include "qvInterlinear.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvParallel.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvRichDoc.h"
#include "qvScratchProgramTest.h"
#include "qvStudyToolServices.h"
#include "qvTestBibles.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "qvVolumeManager.h"
#include "qvVolume.h"
#include "qvVerseListView.h"
#include "qvVerseSelectEdit.h"
#include "uUtils2.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QMenu>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

const QString kSec = u"tlbx.fmBibleView1"_s;

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

// A language text as hints carry it: the file's line-break codes as breaks.
QString LangText(const QString& key)
{
    QString s = _rc(key);
    s.replace(u"#13#10"_s, u"\n"_s);
    s.remove(u'\'');
    return s;
}

class BibleView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s});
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

namespace {

// The clipboard monitor of the program, bound as the main window binds it,
// with a content that finds a reference in any text.
class TAnyTextHoldsAReference final : public IClipboardViewerContent {
public:
    std::shared_ptr<TRichStyleSheet> StyleSheet() override { return nullptr; }
    TRefFinder RefFinder() override
    {
        return [](const QString& text, TRefScanBudget&) {
            TBRef r;
            r.parsedText = text.left(20);
            r.bi = 1;
            return QList<TBRef>{r};
        };
    }
    bool Show(const QList<TBRef>& refs, TRichDoc& doc) override
    {
        doc.clear();
        doc.appendText(doc.root(), refs.first().parsedText, 0);
        return true;
    }
    int RefCount() const override { return 1; }
    QStringList Headings() const override { return {}; }
    QList<int> Books() const override { return {}; }
    QString TranslationCaption() const override { return {}; }
    bool Link(const QString&) override { return false; }
    bool Wheel(const QString&, int, TRichDoc&) override { return false; }
    void AppendAll() override {}
    bool PasteBack() override { return false; }
    void ScrollTo(QWidget*, const QString&) override {}
    bool OpenPreferences() override { return false; }
};

}  // namespace

// A copy made in the reader (its copy keys, "Copy selection" of its menu) is
// the program's own: the clipboard monitor notices the change, lets it pass
// and resumes a moment later. With "disable.temporarily" off, or Shift held,
// the copy is examined like any other.
TEST_F(BibleView, TheReadersOwnCopyDoesNotPopTheClipboardMonitorUp)
{
    TMemIniFile settings{QString()};
    settings.WriteBool(u"clipview"_s, u"showed.init.notice"_s, true);
    TAnyTextHoldsAReference content;
    TfrmClipboardViewer monitor(&settings, &content);
    bool shift = false;
    qint64 now = 0;
    monitor.ShiftHeldOverride = [&] { return shift; };
    monitor.Core().Clock = [&] { return now; };
    monitor.PointerOverride = [] { return QPoint(10, 10); };
    BindClipboardMonitor({[&] { monitor.unhook(); }, [&] { monitor.hook(); }});
    const auto unbind = qScopeGuard([] { BindClipboardMonitor({}); });
    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);

    enum TCopy { ctrlC, ctrlInsert, menuCopySelection };
    struct Case {
        const char* name;
        TCopy copy;
        bool disableTemporarily, shiftHeld, examined;
    };
    const Case cases[] = {
        {"Ctrl+C", ctrlC, true, false, false},
        {"Ctrl+Insert", ctrlInsert, true, false, false},
        {"Copy selection", menuCopySelection, true, false, false},
        {"Ctrl+C, not paused by the settings", ctrlC, false, false, true},
        {"Ctrl+C with Shift held", ctrlC, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.WriteBool(u"clipview"_s, u"disable.temporarily"_s, c.disableTemporarily);
        shift = c.shiftHeld;
        monitor.HideEx();
        monitor.Core().RearmTimerFired();
        now += 1000;
        QApplication::clipboard()->clear();
        QApplication::processEvents();
        const int seen = monitor.ChangesSeen(), ignored = monitor.ChangesIgnored(),
                  ended = monitor.ExaminationsEnded();
        QSignalSpy finished(&monitor, &TfrmClipboardViewer::ExaminationFinished);

        QTextBrowser* reader = view->Reader();
        QTextCursor sel(reader->document());
        sel.setPosition(0);
        sel.setPosition(std::min(12, reader->document()->characterCount() - 1), QTextCursor::KeepAnchor);
        reader->setTextCursor(sel);
        ASSERT_TRUE(reader->textCursor().hasSelection());
        if (c.copy == menuCopySelection)
            view->OnHtmlRightClick(100, nullptr);
        else
            QTest::keyClick(reader, c.copy == ctrlC ? Qt::Key_C : Qt::Key_Insert, Qt::ControlModifier);
        ASSERT_FALSE(QApplication::clipboard()->text().isEmpty());
        QApplication::processEvents();
        EXPECT_EQ(monitor.ChangesSeen(), seen + 1);
        if (c.examined) {
            ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
            EXPECT_TRUE(monitor.isVisible());
            EXPECT_EQ(monitor.ChangesIgnored(), ignored);
        } else {
            EXPECT_EQ(monitor.ChangesIgnored(), ignored + 1);
            EXPECT_EQ(monitor.ExaminationsEnded(), ended);
            EXPECT_FALSE(monitor.Examining());
            EXPECT_FALSE(monitor.isVisible());
            // Resumed: armed again once the copy's own notices are past.
            EXPECT_FALSE(monitor.Core().Hooked());
            EXPECT_TRUE(monitor.Core().RearmTimer()->isActive());
        }
    }
    monitor.HideEx();
}

TEST_F(BibleView, InterlinearAndParallelKindsAndGoingBack)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const int interTab = view->TabItemFromType(vtInterlinear);
    // The tab caption's "%s" is filled with the Bible of the interlinear
    // kind, and empty in the others.
    EXPECT_EQ(view->BibleTabs()->tabText(interTab), u"Column Text"_s);
    view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
    EXPECT_EQ(view->ViewType(), vtInterlinear);
    EXPECT_EQ(view->BibleTabs()->tabText(interTab), u"Column Text ("_s + vols[0]->Description + u")"_s);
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

// A verse range of stacks runs on one line the reader scrolls sideways,
// unless the view's settings ask for wrapping; the single kind wraps.
TEST_F(BibleView, InterlinearVerseRangeScrollsSidewaysUnlessWordWrapIsOn)
{
    ini->WriteInteger(kSec, u"dbv.interl.rng"_s, 4);
    for (const bool wordwrap : {false, true}) {
        SCOPED_TRACE(wordwrap ? "word wrap on" : "word wrap off");
        ini->WriteBool(kSec, u"dbv.interl.wordwrap"_s, wordwrap);
        view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
        ASSERT_EQ(view->ViewType(), vtInterlinear);
        QTextBrowser* reader = view->Reader();
        reader->document()->size();  // lays the document out
        QApplication::processEvents();
        EXPECT_EQ(reader->wordWrapMode() != QTextOption::NoWrap, wordwrap);
        EXPECT_EQ(reader->horizontalScrollBar()->maximum() > 0, !wordwrap);

        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        EXPECT_NE(view->Reader()->wordWrapMode(), QTextOption::NoWrap);
    }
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

TEST_F(BibleView, OnlyTheDefaultBiblesTabIsUnderlined)
{
    const struct {
        const char* name;
        TVolumes tabs;
        TVolume* def;
        int underlinedTab;  // -1: none
    } cases[] = {
        {"first Bible", vols, vols[0], 0},
        {"second Bible", vols, vols[1], 1},
        {"a Bible without tab", {vols[0]}, vols[1], -1},
        {"none", vols, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old default's mark has to go when another becomes default.
        view->InitializeWithVolumes(c.tabs, c.tabs[0]);
        ASSERT_TRUE(view->TabData(0)->underlined);
        view->SetDefaultVolume(c.def);
        for (int i = 0; i < view->BibleTabs()->count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(view->TabData(i)->underlined, i == c.underlinedTab);
        }
    }
}

TEST_F(BibleView, TabBarTakesTheViewsBackColour)
{
    const struct {
        const char* name;
        TColor color;
    } cases[] = {{"dark red", 0x0000C2}, {"green", 0x1F7A00}, {"none", clNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->WriteInteger(kSec, u"dbv.bibles.tlb.backcolor"_s, c.color);
        auto v = NewView();
        v->LoadSettings(ini.get(), kSec);
        QTabBar* bar = v->BibleTabs();
        // Right of the last tab there is only the bar's background: a
        // gradient from the colour darkened by 20 at the top to the colour
        // lightened by 25 at the bottom.
        const QImage img = bar->grab().toImage();
        const int x = img.width() - 3;
        const QColor px = img.pixelColor(x, img.height() / 2);
        if (c.color == clNone) {
            EXPECT_NE(px, QColor(0xC2, 0, 0));
            continue;
        }
        const QColor base = ToQColor(c.color);
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        EXPECT_TRUE(near(img.pixelColor(x, 0), LightenColor(base, -20))) << img.pixelColor(x, 0).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(x, img.height() - 1), LightenColor(base, 25)))
            << img.pixelColor(x, img.height() - 1).name().toStdString();
        const QColor top = LightenColor(base, -20), bottom = LightenColor(base, 25);
        const QColor middle((top.red() + bottom.red()) / 2, (top.green() + bottom.green()) / 2,
                            (top.blue() + bottom.blue()) / 2);
        EXPECT_TRUE(near(px, middle)) << px.name().toStdString();
    }
}

TEST(BibleTabIcon, BinaryValuesAreStoredAsHexDigits)
{
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(u"x.ini"_s));
    WriteIniBinary(ini, u"s"_s, u"k"_s, QByteArray("\x89PNG\x00\xff", 6));
    EXPECT_EQ(ini.ReadString(u"s"_s, u"k"_s, {}), u"89504E4700FF"_s);
    EXPECT_EQ(ReadIniBinary(ini, u"s"_s, u"k"_s), QByteArray("\x89PNG\x00\xff", 6));
    const struct {
        const char* stored;
        QByteArray bytes;
    } cases[] = {
        {"89504e4700ff", QByteArray("\x89PNG\x00\xff", 6)},  // either case
        {"", {}},
        {"89504", {}},    // odd length
        {"89 50", {}},    // a blank between
        {"89504G", {}},   // no digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ini.WriteString(u"s"_s, u"k"_s, QString::fromLatin1(c.stored));
        EXPECT_EQ(ReadIniBinary(ini, u"s"_s, u"k"_s), c.bytes);
    }
}

// The tab of a Bible takes its stored icon ("icon.png." + Title, PNG data)
// and caption colour ("color.idx." + Title); a picture that is no PNG is
// dropped silently, an index outside the coloured icons leaves the colour.
TEST_F(BibleView, TabsTakeTheirStoredIconsAndColours)
{
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(red.save(&buffer, "PNG"));
    }
    const QString iconKey = u"icon.png."_s + vols[0]->Title, colorKey = u"color.idx."_s + vols[0]->Title;
    const struct {
        const char* name;
        std::optional<QByteArray> icon;  // stored as binary; none: no key
        std::optional<QString> rawIcon;  // stored as it stands
        int colorIdx;                    // -2: no key
        bool iconShown;
        int colour;                      // index into BibleTabColors, -1: the bar's own
    } cases[] = {
        {"PNG and colour 3", png, {}, 3, true, 3},
        {"colour 9 is colour 1", {}, {}, 9, false, 1},
        {"colour 15, the last coloured icon", {}, {}, 15, false, 7},
        {"colour 16 is past the icons", png, {}, 16, true, -1},
        {"colour -1", {}, {}, -1, false, -1},
        {"no keys", {}, {}, -2, false, -1},
        {"data that is no PNG", QByteArray("GIF89a\x01\x00"), {}, -2, false, -1},
        {"a PNG cut short", png.left(png.size() / 2), {}, -2, false, -1},
        {"a value that is no hex", {}, u"not a picture"_s, -2, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->DeleteKey(kSec, iconKey);
        ini->DeleteKey(kSec, colorKey);
        if (c.icon)
            WriteIniBinary(*ini, kSec, iconKey, *c.icon);
        if (c.rawIcon)
            ini->WriteString(kSec, iconKey, *c.rawIcon);
        if (c.colorIdx != -2)
            ini->WriteInteger(kSec, colorKey, c.colorIdx);
        view->InitializeWithVolumes(vols, vols[0]);
        QTabBar* bar = view->BibleTabs();
        EXPECT_EQ(view->TabData(0)->colorIdx, c.colorIdx == -2 ? -1 : c.colorIdx);
        EXPECT_EQ(!view->TabData(0)->icon.isNull(), c.iconShown);
        EXPECT_EQ(!bar->tabIcon(0).isNull(), c.iconShown);
        if (c.iconShown) {
            EXPECT_EQ(view->TabData(0)->icon.pixelColor(8, 8), QColor(Qt::red));
        }
        EXPECT_EQ(bar->tabTextColor(0), c.colour < 0 ? QColor() : ToQColor(BibleTabColors[c.colour]));
        // The other Bible has no keys of its own.
        EXPECT_TRUE(bar->tabIcon(1).isNull());
        EXPECT_FALSE(bar->tabTextColor(1).isValid());
    }
}

TEST_F(BibleView, TabHintsFollowTheirOption)
{
    const auto bibleHint = [](const TVolume* v, int p) {
        const QString testament = v->GetVolumeType() == OT_Type   ? LangText(u"rc_tab_ot_only"_s)
                                  : v->GetVolumeType() == NT_Type ? LangText(u"rc_tab_nt_only"_s)
                                                                  : LangText(u"rc_tab_ont"_s);
        const QString name = v->LongDescription.isEmpty() ? v->Description : v->LongDescription;
        return name + u" (Alt+%1)\n("_s.arg(p) + testament + u")"_s + LangText(u"rc_tab_extra_info"_s);
    };
    const auto NoAmpersands = [](QString t) { return t.remove(u'&'); };
    const QString marker = u"\n -[ "_s + LangText(u"rc_tab_hint_default"_s) + u" ]-"_s;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "hints on" : "hints off");
        ini->WriteBool(u"general"_s, u"bibleview.show.tab.hints"_s, shown);
        const struct {
            int tab;
            QString hint;
        } cases[] = {
            {0, bibleHint(vols[0], 1) + marker},
            {1, bibleHint(vols[1], 2)},
            {view->TabItemFromType(vtInterlinear),
             NoAmpersands(LangText(u"rc_tab_volumes_interlinear_hint"_s) + u" (Alt+I)"_s +
                          LangText(u"rc_tab_volumes_interlinear_extrainfo"_s))},
            {view->TabItemFromType(vtParallel),
             NoAmpersands(LangText(u"rc_tab_volumes_parallel"_s) + u" (Alt+P)"_s + LangText(u"rc_tab_extra_info"_s))},
            {view->TabItemFromType(vtList), NoAmpersands(LangText(u"rc_tab_volumes_list"_s) + u" (Alt+L)"_s)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.tab);
            EXPECT_EQ(view->TabHint(c.tab), shown ? c.hint : QString());
        }
    }
}

TEST_F(BibleView, AltKeysSwitchTabsAsTheHintsSay)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->Reader()->setFocus();
    const struct {
        const char* name;
        Qt::Key key;
        TViewType kind;
        TVolume* vol;  // the Bible shown after, null in the list kind
    } steps[] = {
        {"Alt+2: second Bible", Qt::Key_2, vtSingle, vols[1]},
        {"Alt+3: no third Bible, nothing", Qt::Key_3, vtSingle, vols[1]},
        {"Alt+I: Column Text of it", Qt::Key_I, vtInterlinear, vols[1]},
        {"Alt+1: first Bible", Qt::Key_1, vtSingle, vols[0]},
        {"Alt+P: Compare", Qt::Key_P, vtParallel, nullptr},
        {"Alt+P again: nothing more", Qt::Key_P, vtParallel, nullptr},
        {"Alt+L: verse list", Qt::Key_L, vtList, nullptr},
        {"Alt+I: Column Text is off in the list", Qt::Key_I, vtList, nullptr},
        {"Alt+2 from the list", Qt::Key_2, vtSingle, vols[1]},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), s.key,
                        Qt::AltModifier);
        EXPECT_EQ(view->ViewType(), s.kind);
        if (s.kind == vtSingle || s.kind == vtInterlinear) {
            EXPECT_EQ(view->ActiveVolume(), s.vol);
        }
        const int tab = s.kind == vtSingle ? view->TabItemFromVolume(s.vol) : view->TabItemFromType(s.kind);
        EXPECT_EQ(view->BibleTabs()->currentIndex(), tab);
    }
}

TEST(BibleTabCaption, TheBarHoldsNoMnemonicMark)
{
    const struct {
        const char* caption;
        const char* text;
    } cases[] = {
        {"Com&pare", "Compare"}, {"R&&D", "R&&D"}, {"&&&x", "&&x"},
        {"end&", "end"},         {"", ""},         {"Verse list", "Verse list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString text = TabCaptionText(QString::fromUtf8(c.caption));
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty());
    }
}

// The parallel tab's caption marks its letter ("Com&pare"), and a Bible's
// short title may hold "&". Neither may give the bar an Alt key: with two
// views in one window, Alt+P reaches the view that holds the focus, and
// only that one, as a click on its Compare tab.
TEST_F(BibleView, AltPReachesOnlyTheFocusedViewAsAClick)
{
    const QString title = vols[1]->Description;
    vols[1]->Description = u"B&B"_s;
    const auto restore = qScopeGuard([&] { vols[1]->Description = title; });
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    TfmBibleView* views[2];
    for (TfmBibleView*& v : views) {
        v = new TfmBibleView(&window);
        v->SetIni(ini.get());
        v->SetIniSection(kSec);
        v->InitializeWithVolumes(vols, vols[0]);
        layout->addWidget(v);
    }
    window.resize(1000, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (TfmBibleView* v : views) {
        v->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        const int par = v->TabItemFromType(vtParallel);
        EXPECT_EQ(v->TabData(par)->caption, LangText(u"rc_tab_volumes_parallel"_s));
        EXPECT_EQ(v->TabData(v->TabItemFromVolume(vols[1]))->caption, u"B&&B"_s);
        for (int i = 0; i < v->BibleTabs()->count(); ++i) {
            SCOPED_TRACE(v->BibleTabs()->tabText(i).toStdString());
            EXPECT_TRUE(QKeySequence::mnemonic(v->BibleTabs()->tabText(i)).isEmpty());
        }
    }
    for (int focused : {1, 0}) {
        SCOPED_TRACE(focused);
        for (TfmBibleView* v : views)
            v->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        views[focused]->Reader()->setFocus();
        QTest::keyClick(views[focused]->Reader(), Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(views[focused]->ViewType(), vtParallel);
        EXPECT_EQ(views[focused]->BibleTabs()->currentIndex(), views[focused]->TabItemFromType(vtParallel));
        EXPECT_EQ(views[1 - focused]->ViewType(), vtSingle);
        EXPECT_EQ(views[1 - focused]->ActiveVolume(), vols[0]);
    }
}

// The tab bar's row starts with the tab-context, Bible-set and tab-options
// drop-downs and the Bible box; the tabs follow. A drop-down is in the row
// only while its menu offers something; what is shown stays in sight
// however narrow the view, while the tabs scroll.
TEST_F(BibleView, TabRowStartsWithThreeMenusAndTheBibleBox)
{
    ASSERT_NE(view->edtVol, nullptr);
    EXPECT_EQ(view->edtVol->objectName(), u"edtVol"_s);
    EXPECT_EQ(view->edtVol->toolTip(), u"Search for a Bible module (SHIFT+F3)"_s);
    EXPECT_EQ(view->edtVol->Button()->toolTip(), view->edtVol->toolTip());
    EXPECT_EQ(view->edtVol->Button()->menu(), nullptr);  // no book menu on its button
    EXPECT_TRUE(view->edtVol->isVisible());  // it finds Bibles by name
    const QMenu menuFont;
    EXPECT_EQ(view->BibleTabs()->font(), menuFont.font());
    EXPECT_EQ(view->edtVol->font(), menuFont.font());
    QToolButton* buttons[] = {view->tbitemTabContext, view->tbitemBibleSets, view->tbitemTabs};
    const char* names[] = {"tbitemTabContext", "tbitemBibleSets", "tbitemTabs"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(buttons[i], nullptr);
        EXPECT_EQ(buttons[i]->objectName(), QString::fromLatin1(names[i]));
        ASSERT_NE(buttons[i]->menu(), nullptr);
        EXPECT_EQ(buttons[i]->popupMode(), QToolButton::InstantPopup);
        // The sets drop-down always offers its editing and all-Bibles
        // items; the tab and tab-bar menus are made as they open.
        EXPECT_TRUE(buttons[i]->isVisible());
    }
    // Filled menus bring their buttons, emptied ones take them away again.
    for (QToolButton* b : buttons)
        b->menu()->addAction(u"entry"_s);
    for (const int width : {600, 150}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        QApplication::processEvents();
        const QWidget* items[] = {buttons[0], buttons[1], buttons[2], view->BibleTabs()};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(items[i]->isVisible());
            EXPECT_GT(items[i]->width(), 0);
            // In one row, in this order, the tab bar's own row.
            EXPECT_EQ(items[i]->parentWidget(), items[0]->parentWidget());
            if (i > 0) {
                EXPECT_GE(items[i]->x(), items[i - 1]->x() + items[i - 1]->width());
            }
        }
        const QWidget* row = items[0]->parentWidget();
        EXPECT_LE(items[3]->x() + items[3]->width(), row->width());
    }
    // The sets drop-down, emptied, takes its button away.
    view->tbitemBibleSets->menu()->clear();
    EXPECT_FALSE(view->tbitemBibleSets->isVisible());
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

// ---- Position, verse marks and the members the main window uses ----

namespace {

// Document position of the first character of a text in the reader.
int PosOf(TfmBibleView& view, const QString& text)
{
    const QTextCursor c = view.Reader()->document()->find(text);
    return c.isNull() ? -1 : c.selectionStart();
}

// The document point (not the viewport point) of a position in the reader.
QPointF DocPointOf(TfmBibleView& view, int pos)
{
    QTextCursor c(view.Reader()->document());
    c.setPosition(pos);
    const QRect r = view.Reader()->cursorRect(c);
    return QPointF(r.center()) + QPointF(view.Reader()->horizontalScrollBar()->value(),
                                         view.Reader()->verticalScrollBar()->value());
}

qreal VerseY(TfmBibleView& view, int n)
{
    const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(n), view.Document()->root());
    return cp ? RvBibleUtil::CheckpointY(*cp).value_or(-1) : -1;
}

QString MarkedText(TfmBibleView& view)
{
    QString s;
    for (const QTextEdit::ExtraSelection& sel : view.Reader()->extraSelections())
        s += sel.cursor.selectedText() + u'#';
    return s;
}

}  // namespace

TEST_F(BibleView, SelectVerseScrollsByPosition)
{
    const int ps = V(19, 119, 1);
    view->DisplayBibleVerse(ps, vols[0]);
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    const int h = view->Reader()->viewport()->height();

    view->SelectVerse(100, true, 2);  // top
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), int(VerseY(*view, 100))));

    view->SelectVerse(50, true, 1);  // centre: a verse shorter than the view
    const qreal y = VerseY(*view, 50), y1 = VerseY(*view, 51);
    EXPECT_EQ(bar->value(), int(y) + int(y1 - y) / 2 - h / 2);

    view->SelectVerse(60, true, 0);  // no scrolling
    EXPECT_EQ(bar->value(), int(y) + int(y1 - y) / 2 - h / 2);
    view->SelectVerse(0, true, 2);  // no verse: nothing
    EXPECT_EQ(bar->value(), int(y) + int(y1 - y) / 2 - h / 2);

    view->SelectVerse(176, true, 3);  // the last verse: to the end
    EXPECT_EQ(bar->value(), bar->maximum());
    view->SelectVerse(1, true, 3);  // verse 1: the top, headings and all
    EXPECT_EQ(bar->value(), 0);

    // Minimum scrolling: a verse below the visible area comes just into view.
    view->SelectVerse(40, true, 3);
    const int v40 = bar->value();
    EXPECT_GT(v40, 0);
    EXPECT_LE(v40, int(VerseY(*view, 40)));
    EXPECT_GE(v40 + h, int(VerseY(*view, 41)));
    // One further verse already in view moves nothing.
    view->SelectVerse(39, true, 3);
    EXPECT_EQ(bar->value(), v40);

    // -1 takes the view's setting.
    ini->WriteInteger(kSec, u"dbv.verse.in.view"_s, 2);
    view->SelectVerse(120, true, -1);
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), int(VerseY(*view, 120))));
}

TEST_F(BibleView, ClickMakesTheVerseCurrentAndTheMarksFollow)
{
    // Paragraph mode: the current verse is shaded word by word.
    ini->WriteBool(kSec, u"dbv.paragraph.mode"_s, true);
    const int ps = V(19, 119, 1);
    view->DisplayBibleVerse(V(19, 119, 3), vols[0]);
    const QString v3 = u"Verse %1"_s.arg(ps + 2), v7 = u"Verse %1"_s.arg(ps + 6);
    EXPECT_TRUE(MarkedText(*view).contains(v3)) << MarkedText(*view).toStdString();
    EXPECT_FALSE(MarkedText(*view).contains(v7));

    int events = 0;
    view->OnViewChanged = [&](TfmBibleView*, const TVsRef&, TVolume*, TViewType) { ++events; };
    const int p7 = PosOf(*view, v7);
    ASSERT_GE(p7, 0);
    const QPointF pt = DocPointOf(*view, p7 + 2);
    EXPECT_EQ(view->GetVerseNumber(pt.x(), pt.y(), view->Reader()), 7);
    view->readerRVMouseDown(view->Reader(), Qt::LeftButton, {}, pt);
    EXPECT_EQ(view->VerseAbsolute(), ps + 6);
    EXPECT_EQ(events, 0);  // the release raises it, not the press
    const QString marked = MarkedText(*view);
    EXPECT_TRUE(marked.contains(v7)) << marked.toStdString();
    EXPECT_FALSE(marked.contains(v3));
    // The verse number is inserted text, not part of the verse.
    EXPECT_FALSE(marked.contains(u"7 "_s)) << marked.toStdString();

    // A press outside every verse (the chapter header) leaves it.
    view->readerRVMouseDown(view->Reader(), Qt::LeftButton, {}, QPointF(2, 2));
    EXPECT_EQ(view->VerseAbsolute(), ps + 6);
    // The right button selects nothing.
    view->readerRVMouseDown(view->Reader(), Qt::RightButton, {}, DocPointOf(*view, PosOf(*view, v3) + 2));
    EXPECT_EQ(view->VerseAbsolute(), ps + 6);
}

// The reader clicked a verse and the shading moved, but the caption, the
// status bar and the reference box stayed on the old verse: nothing told the
// main window. The release of the left button does.
TEST_F(BibleView, ClickingAVerseReportsItOnRelease)
{
    const int ps = V(19, 119, 1);
    view->DisplayBibleVerse(V(19, 119, 3), vols[0]);
    QList<int> reported;
    view->OnViewChanged = [&](TfmBibleView* sender, const TVsRef& ref, TVolume* vol, TViewType kind) {
        EXPECT_EQ(sender, view.get());
        EXPECT_EQ(vol, vols[0]);
        EXPECT_EQ(kind, vtSingle);
        reported << ref.vindex;
    };
    QWidget* vp = view->Reader()->viewport();
    const QString v7 = u"Verse %1"_s.arg(ps + 6);
    const QPoint at = DocPointOf(*view, PosOf(*view, v7) + 2).toPoint() -
                      QPoint(view->Reader()->horizontalScrollBar()->value(), view->Reader()->verticalScrollBar()->value());

    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    EXPECT_TRUE(reported.isEmpty());  // the press moves the marks only
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    EXPECT_EQ(reported, QList<int>{ps + 6});

    // The right button reports nothing (it opens the context menu).
    QTest::mouseClick(vp, Qt::RightButton, {}, at);
    EXPECT_EQ(reported, QList<int>{ps + 6});
}

TEST_F(BibleView, SelectedVersesFollowTheSelection)
{
    const int ps = V(19, 119, 1);
    view->DisplayBibleVerse(ps, vols[0]);
    EXPECT_EQ(view->GetSelectedVerses(), _BCVR(ps));  // no selection: the current verse

    const int p5 = PosOf(*view, u"Verse %1"_s.arg(ps + 4)), p7 = PosOf(*view, u"Verse %1"_s.arg(ps + 6));
    ASSERT_GE(p5, 0);
    ASSERT_GE(p7, 0);
    // Dragged forward: the press made verse 5 current.
    view->readerRVMouseDown(view->Reader(), Qt::LeftButton, {}, DocPointOf(*view, p5 + 2));
    QTextCursor c(view->Reader()->document());
    c.setPosition(p5 + 2);
    c.setPosition(p7 + 2, QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(c);
    EXPECT_EQ(view->GetSelectedVerses(), _BCVR(ps + 4, ps + 6));
    // Dragged backward: from the first to the last marked verse inside.
    c.setPosition(p7 + 2);
    c.setPosition(p5 + 2, QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(c);
    EXPECT_EQ(view->GetSelectedVerses(), _BCVR(ps + 4, ps + 6));
}

TEST_F(BibleView, SelectingTheWholeParallelTableGivesTheChapter)
{
    const int j = V(43, 3, 16);
    view->DisplayBibleVerseParallel(_VsRefArray(j), vols, QString(), false);
    ASSERT_GE(view->ParsingHelper().BVTableItemNo, 0);
    QTextCursor c(view->Reader()->document());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(c);
    const int first = V(43, 3, 1);
    EXPECT_EQ(view->GetSelectedVerses(), _BCVR(first, V(43, 3, 36)));

    // Text inside one cell selects no cell as a whole: the start stays empty.
    const int p = PosOf(*view, u"loved the world (AAA)"_s);
    ASSERT_GE(p, 0);
    c.setPosition(p);
    c.setPosition(p + 5, QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(c);
    EXPECT_TRUE(view->GetSelectedVerses().fBCV.isZero());

    // A click in a column names its Bible.
    view->readerRVMouseDown(view->Reader(), Qt::LeftButton, {}, DocPointOf(*view, PosOf(*view, u"(BBB)"_s)));
    EXPECT_EQ(view->CompareViewClickedVolume(), vols[1]);
    EXPECT_EQ(view->VerseAbsolute(), j);
    // Both columns of the current verse are shaded.
    const QString marked = MarkedText(*view);
    EXPECT_TRUE(marked.contains(u"(AAA)"_s) && marked.contains(u"(BBB)"_s)) << marked.toStdString();
}

TEST_F(BibleView, VerseAbsoluteSelectsInTheChapterAndShowsOtherChapters)
{
    QList<int> reported;
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const TRichDoc* shown = view->Document();
    view->OnViewChanged = [&](TfmBibleView*, const TVsRef& ref, TVolume*, TViewType) { reported << ref.vindex; };

    view->SetVerseAbsolute(V(43, 3, 18));  // same chapter: selected in place
    EXPECT_EQ(view->Document(), shown);
    EXPECT_EQ(view->GetVerseAbsolute(), V(43, 3, 18));
    EXPECT_EQ(view->GetVerse(), 18);
    EXPECT_EQ(view->History().Count(), 1);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), V(43, 3, 18));

    reported.clear();
    view->SetVerseAbsolute(V(1, 1, 1));  // another chapter: shown
    EXPECT_NE(view->Document(), shown);
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 1, 1));
    EXPECT_EQ(view->Book(), 1);
    EXPECT_EQ(view->History().Count(), 2);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), V(1, 1, 1));

    reported.clear();
    view->SetVerseAbsolute(0);  // out of range
    view->SetVerseAbsolute(VERSE_COUNT + 1);
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 1, 1));
    EXPECT_TRUE(reported.isEmpty());

    view->DisplayVerseList(false);
    reported.clear();
    view->SetVerseAbsolute(V(43, 3, 16));  // the list kind does nothing
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(view->ViewType(), vtList);
}

// The list kind shows the (still empty) verse list in place of the reader
// and the navigation bar; leaving it brings back both, a navigation bar the
// reader had hidden staying hidden.
TEST_F(BibleView, VerseListKindTakesThePlaceOfTheReader)
{
    view->show();
    const QWidget* nav = view->findChild<QToolBar*>(u"tlbxBible"_s);
    ASSERT_NE(nav, nullptr);
    for (const bool navShown : {true, false}) {
        SCOPED_TRACE(navShown);
        const_cast<QWidget*>(nav)->setVisible(navShown);
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        view->DisplayVerseList(false);
        QApplication::processEvents();
        const QWidget* list = view->findChild<QWidget*>(u"verseList"_s);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        EXPECT_FALSE(view->Reader()->isVisible());
        EXPECT_FALSE(nav->isVisible());
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        QApplication::processEvents();
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(view->Reader()->isVisible());
        EXPECT_EQ(nav->isVisible(), navShown);
    }
}

// A verse chosen while the verse list is shown (a reference typed, a
// chapter of the tree) comes in the Bible the reader read before the list,
// not in the one read before that (which may not hold the verse at all).
TEST_F(BibleView, AVerseChosenInTheListKindComesInTheBibleReadBeforeIt)
{
    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    view->DisplayBibleVerse(V(1, 1, 1), vols[1]);
    view->DisplayVerseList(false);
    ASSERT_EQ(view->ViewType(), vtList);
    EXPECT_EQ(view->ActiveVolume(), nullptr);
    view->DisplayVerseCurrentView(V(43, 3, 16));
    EXPECT_EQ(view->ViewType(), vtSingle);
    EXPECT_EQ(view->ActiveVolume(), vols[1]);
    EXPECT_EQ(view->BibleTabs()->currentIndex(), view->TabItemFromVolume(vols[1]));
    EXPECT_EQ(view->GetVerseAbsolute(), V(43, 3, 16));
}

// The tabs made again (the Bibles read again, a set chosen) stand on the
// kind the view shows, not on the first Bible.
TEST_F(BibleView, TabsMadeAgainKeepTheKindShown)
{
    struct Case {
        const char* name;
        std::function<void()> show;
        std::function<int()> tab;
    };
    const Case cases[] = {
        {"verse list", [&] { view->DisplayVerseList(false); }, [&] { return view->TabItemFromType(vtList); }},
        {"second Bible", [&] { view->DisplayBibleVerse(V(43, 3, 16), vols[1]); },
         [&] { return view->TabItemFromVolume(vols[1]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        c.show();
        ASSERT_EQ(view->BibleTabs()->currentIndex(), c.tab());
        view->InitializeWithVolumes(vols, vols[0]);
        EXPECT_EQ(view->BibleTabs()->currentIndex(), c.tab());
    }
}

TEST_F(BibleView, BookChapterAndVerseSteps)
{
    view->DisplayBibleVerse(V(2, 1, 1), vols[0]);
    view->SetVerse(0);  // before verse 1: the previous chapter's last verse
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 50, 26));
    view->SetVerse(27);  // past the end: the next chapter
    EXPECT_EQ(view->GetVerseAbsolute(), V(2, 1, 1));
    view->SetChapter(0);  // chapter 0: the last chapter of the previous book
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 50, 1));
    EXPECT_EQ(view->GetChapter(), 50);
    view->SetChapter(3);
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 3, 1));
    view->SetBook(40);
    EXPECT_EQ(view->GetVerseAbsolute(), V(40, 1, 1));
    view->SetBook(0);
    view->SetBook(67);
    EXPECT_EQ(view->GetVerseAbsolute(), V(40, 1, 1));
    view->SetVerse(3);
    EXPECT_EQ(view->GetVerseAbsolute(), V(40, 1, 3));
    EXPECT_EQ(view->GetVerse(), 3);

    // The last verse of the Bible has no next one.
    view->SetVerseAbsolute(VERSE_COUNT);
    view->SetVerse(view->GetVerse() + 1);
    EXPECT_EQ(view->GetVerseAbsolute(), VERSE_COUNT);
}

TEST_F(BibleView, ActivationReportsTheCurrentVerseAfterActivating)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[1]);
    QStringList calls;
    view->OnActivate = [&](TfmBibleView*) { calls << u"activate"_s; };
    view->OnViewChanged = [&](TfmBibleView*, const TVsRef& ref, TVolume* vol, TViewType kind) {
        EXPECT_EQ(ref.vindex, V(43, 3, 16));
        EXPECT_EQ(vol, vols[1]);
        EXPECT_EQ(kind, vtSingle);
        calls << u"changed"_s;
    };
    view->SetActive(true);
    EXPECT_EQ(calls, (QStringList{u"activate"_s, u"changed"_s}));
    view->SetActive(false);
    view->SetActive(false);
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(BibleView, SynchroniseAndVerseTargetRoundTrip)
{
    ASSERT_NE(view->actSync, nullptr);
    ASSERT_NE(view->cmdSync, nullptr);
    ASSERT_NE(view->actVerseTarget, nullptr);
    EXPECT_TRUE(view->actSync->isCheckable());
    EXPECT_TRUE(view->actVerseTarget->isCheckable());
    EXPECT_EQ(view->cmdSync->defaultAction(), view->actSync);
    EXPECT_NE(view->cmdSync->menu(), nullptr);
    EXPECT_EQ(view->actVerseTarget->text(), u"Make this view a target for displaying verse links"_s);

    // Without a linked view the action says how to link one and stays off.
    QStringList shown;
    std::optional<TScopedMessageBoxHook> boxes;
    boxes.emplace([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    view->actSync->trigger();
    EXPECT_FALSE(view->actSync->isChecked());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(u"Synchronize with"_s));

    auto other = NewView();
    view->LinkedViews << other.get();
    view->actSync->trigger();
    boxes.reset();
    EXPECT_TRUE(view->actSync->isChecked());
    EXPECT_EQ(shown.size(), 1);
    view->actVerseTarget->trigger();
    EXPECT_TRUE(view->actVerseTarget->isChecked());

    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->SaveSettings(ini.get(), kSec);
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.linked.views.active"_s, false));
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.verse.target"_s, false));
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.linked.views.ids"_s, {}), other->UniqueViewID);

    // A loaded view takes both marks, before the main window links anything.
    auto third = NewView();
    third->LoadSettings(ini.get(), kSec);
    EXPECT_TRUE(third->actSync->isChecked());
    EXPECT_TRUE(third->actVerseTarget->isChecked());
    third->actSync->setChecked(false);
    third->actVerseTarget->setChecked(false);
    third->SaveSettings(ini.get(), kSec);
    auto fourth = NewView();
    fourth->LoadSettings(ini.get(), kSec);
    EXPECT_FALSE(fourth->actSync->isChecked());
    EXPECT_FALSE(fourth->actVerseTarget->isChecked());
}

TEST_F(BibleView, ResizeReselectsTheVerseUnlessMuted)
{
    view->DisplayBibleVerse(V(19, 119, 150), vols[0]);
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    const int at = bar->value();
    ASSERT_GT(at, 0);
    bar->setValue(0);
    BibleViewMuteSelectVerseOnResize = true;
    view->readerResize();
    EXPECT_EQ(bar->value(), 0);
    BibleViewMuteSelectVerseOnResize = false;
    view->readerResize();
    EXPECT_EQ(bar->value(), at);
    bar->setValue(0);
    view->ReSelectVerse();
    EXPECT_EQ(bar->value(), at);
}

// A view docked narrow and then widened showed verses far below its
// current one: the reader was scrolled to the verse as laid out for the old
// width, before the reader had laid its text out for the new one.
TEST_F(BibleView, AfterAResizeTheCurrentVerseIsInView)
{
    view->DisplayBibleVerse(V(19, 119, 100), vols[0]);
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    for (const int width : {100, 280, 600, 200}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        QApplication::processEvents();
        const int height = view->Reader()->viewport()->height();
        const qreal top = VerseY(*view, 100), bottom = VerseY(*view, 101);
        EXPECT_GE(top, bar->value());
        EXPECT_LE(bottom, bar->value() + height) << "top " << top << ", scrolled to " << bar->value();
    }
}

// The reader lays a chapter out as far as it shows it and the rest later,
// in steps between events. A verse far down is in sight as soon as the
// move is made, and the rest of the layout neither moves the reader nor
// leaves the scroll bar short of the chapter's end.
TEST_F(BibleView, AVerseFarDownIsInSightBeforeTheRestIsLaidOut)
{
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    for (const int verse : {2, 88, 150, 175}) {
        SCOPED_TRACE(verse);
        view->DisplayBibleVerse(V(19, 118, 1), vols[0]);
        QApplication::processEvents();
        view->DisplayBibleVerse(V(19, 119, verse), vols[0]);
        const int h = view->Reader()->viewport()->height();
        const int at = bar->value();
        EXPECT_LE(VerseY(*view, verse), at + h);
        EXPECT_GE(VerseY(*view, verse + 1), at);
        if (verse > 2) {
            EXPECT_GT(at, 0);
        }
        QApplication::processEvents();
        const qreal height = view->Reader()->document()->documentLayout()->documentSize().height();
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), at);
        EXPECT_EQ(bar->maximum(), qRound(height) - h);
    }
}

// A refresh renders the chapter again and the reader takes it as a new
// document, laid out as far as it shows it: the old place at the chapter's
// end must be there again at once.
TEST_F(BibleView, RefreshAtTheChaptersEndKeepsThePlace)
{
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    view->Reader()->document()->documentLayout()->documentSize();
    QApplication::processEvents();
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    bar->setValue(bar->maximum() - 5);
    const int scroll = bar->value();
    ASSERT_GT(scroll, 1000);
    view->RefreshView();
    EXPECT_EQ(bar->value(), scroll);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), scroll);
}

// The reader paints what it laid out: its paragraphs keep their shaped
// text, through a relayout at another width as well, instead of shaping
// every painted line again.
TEST_F(BibleView, ReaderParagraphsKeepTheirShapedText)
{
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    for (const int width : {600, 300}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        QApplication::processEvents();
        view->Reader()->viewport()->grab();
        int blocks = 0;
        for (QTextBlock b = view->Reader()->document()->begin(); b.isValid(); b = b.next(), ++blocks)
            EXPECT_TRUE(b.layout()->cacheEnabled()) << "block " << blocks;
        EXPECT_GT(blocks, 100);
    }
}

TEST_F(BibleView, UserFormattingSwitchAndSetDescription)
{
    EXPECT_TRUE(view->GetShowUserFormatting());
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->SetShowUserFormatting(false);
    EXPECT_FALSE(view->GetShowUserFormatting());
    EXPECT_FALSE(ini->ReadBool(kSec, u"dbv.show.fmt"_s, true));
    EXPECT_FALSE(view->ParsingHelper().BFO.showUserFormatting);
    EXPECT_EQ(view->GetVerseAbsolute(), V(43, 3, 16));  // rendered again where it stood
    EXPECT_EQ(view->History().Count(), 1);

    EXPECT_TRUE(view->CheckAndSaveVL());
}

// ---- Navigation, zoom and refresh ----

TEST_F(BibleView, NavigationStepsAndTheirEnabling)
{
    struct Case {
        const char* name;
        int from;
        QAction* TfmBibleView::*action;
        int to;  // 0: the action is disabled and nothing moves
    };
    using B = TfmBibleView;
    const Case cases[] = {
        {"previous chapter from chapter 1", V(2, 1, 5), &B::actBiblePrevChapter, V(1, 50, 1)},
        {"next chapter from the last chapter", V(1, 50, 3), &B::actBibleNextChapter, V(2, 1, 1)},
        {"next verse on a chapter's last verse", V(43, 3, 36), &B::actBibleNextVerse, V(43, 4, 1)},
        {"previous verse on verse 1", V(43, 4, 1), &B::actBiblePrevVerse, V(43, 3, 36)},
        {"previous book", V(43, 3, 16), &B::actBiblePrevBook, V(42, 1, 1)},
        {"next book", V(43, 3, 16), &B::actBibleNextBook, V(44, 1, 1)},
        {"previous chapter in Genesis 1", V(1, 1, 7), &B::actBiblePrevChapter, 0},
        {"previous book in Genesis", V(1, 1, 7), &B::actBiblePrevBook, 0},
        {"previous verse on Genesis 1:1", 1, &B::actBiblePrevVerse, 0},
        {"next verse on Revelation 22:21", VERSE_COUNT, &B::actBibleNextVerse, 0},
        {"next chapter in Revelation 22", VERSE_COUNT, &B::actBibleNextChapter, 0},
        {"next book in Revelation", VERSE_COUNT, &B::actBibleNextBook, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DisplayBibleVerse(c.from, vols[0]);
        QAction* action = (*view).*c.action;
        EXPECT_EQ(action->isEnabled(), c.to != 0);
        action->trigger();
        EXPECT_EQ(view->GetVerseAbsolute(), c.to ? c.to : c.from);
    }

    // Steps inside the chapter keep the document and set the buttons too.
    view->DisplayBibleVerse(2, vols[0]);
    const TRichDoc* shown = view->Document();
    view->actBiblePrevVerse->trigger();
    EXPECT_EQ(view->GetVerseAbsolute(), 1);
    EXPECT_EQ(view->Document(), shown);
    EXPECT_FALSE(view->actBiblePrevVerse->isEnabled());
    EXPECT_TRUE(view->actBibleNextVerse->isEnabled());
}

TEST_F(BibleView, BookDropDownsListTheBooksOnEachSide)
{
    auto captions = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text() + u'=' + QString::number(a->data().toInt());
        return out;
    };
    view->DisplayBibleVerse(V(3, 2, 1), vols[0]);
    Q_EMIT view->PrevBookMenu()->aboutToShow();
    EXPECT_EQ(captions(view->PrevBookMenu()), (QStringList{u"Exodus=2"_s, u"Genesis=1"_s}));
    Q_EMIT view->NextBookMenu()->aboutToShow();
    const QStringList next = captions(view->NextBookMenu());
    ASSERT_EQ(next.size(), 63);
    EXPECT_EQ(next.first(), u"Numbers=4"_s);
    EXPECT_EQ(next.last(), gc_Books[66].name + u"=66"_s);
    // Each item shows its testament's picture.
    for (QAction* a : view->NextBookMenu()->actions())
        EXPECT_EQ(a->property("ImageIndex").toInt(), a->data().toInt() <= 39 ? 16 : 17) << a->data().toInt();

    // Opening again lists afresh; a click shows the book.
    view->NextBookMenu()->actions().at(1)->trigger();
    EXPECT_EQ(view->GetVerseAbsolute(), V(5, 1, 1));
    Q_EMIT view->PrevBookMenu()->aboutToShow();
    EXPECT_EQ(view->PrevBookMenu()->actions().size(), 4);

    view->DisplayBibleVerse(VERSE_COUNT, vols[0]);
    Q_EMIT view->NextBookMenu()->aboutToShow();
    EXPECT_TRUE(view->NextBookMenu()->actions().isEmpty());
}

TEST_F(BibleView, HistoryDropDownsListTheEntriesOnEachSideAndGoThere)
{
    auto captions = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text() + u'=' + QString::number(a->data().toInt()) + u'/' +
                       QString::number(a->property("ImageIndex").toInt());
        return out;
    };
    auto* bar = view->findChild<QToolBar*>(u"tlbxBible"_s);
    auto* backButton = qobject_cast<QToolButton*>(bar->widgetForAction(view->actBibleHistoryBack));
    auto* nextButton = qobject_cast<QToolButton*>(bar->widgetForAction(view->actBibleHistoryNext));
    ASSERT_TRUE(backButton && nextButton);
    ASSERT_EQ(backButton->menu(), view->HistoryBackMenu());
    ASSERT_EQ(nextButton->menu(), view->HistoryNextMenu());
    EXPECT_EQ(backButton->popupMode(), QToolButton::MenuButtonPopup);

    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    view->DisplayBibleVerse(V(19, 23, 1), vols[1]);
    ASSERT_EQ(view->History().Count(), 3);

    // Back: from the entry before the current one down to the oldest; the
    // overflow menu's submenu offers the same. Opening again lists afresh.
    const QString gen = u"Genesis 1:1 ("_s + vols[0]->Description + u")=0/16"_s;
    const QString john = u"John 3:16 (Compare)=1/17"_s;
    const QString psalm = u"Psalms 23:1 ("_s + vols[1]->Description + u")=2/16"_s;
    for (QMenu* menu : {view->HistoryBackMenu(), view->actBibleHistoryBack->menu(), view->HistoryBackMenu()}) {
        Q_EMIT menu->aboutToShow();
        EXPECT_EQ(captions(menu), (QStringList{john, gen}));
    }
    Q_EMIT view->HistoryNextMenu()->aboutToShow();
    EXPECT_TRUE(view->HistoryNextMenu()->actions().isEmpty());

    // Choosing the oldest shows it and moves the position there; the replay
    // adds no entry.
    view->HistoryBackMenu()->actions().at(1)->trigger();
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 1, 1));
    EXPECT_EQ(view->ActiveVolume(), vols[0]);
    EXPECT_EQ(view->ViewType(), vtSingle);
    EXPECT_EQ(view->History().Pos(), 0);
    EXPECT_EQ(view->History().Count(), 3);
    EXPECT_FALSE(view->actBibleHistoryBack->isEnabled());
    EXPECT_TRUE(view->actBibleHistoryNext->isEnabled());

    // Next: from the entry after the current one up to the newest.
    for (QMenu* menu : {view->HistoryNextMenu(), view->actBibleHistoryNext->menu()}) {
        Q_EMIT menu->aboutToShow();
        EXPECT_EQ(captions(menu), (QStringList{john, psalm}));
    }
    Q_EMIT view->HistoryBackMenu()->aboutToShow();
    EXPECT_TRUE(view->HistoryBackMenu()->actions().isEmpty());

    view->actBibleHistoryNext->menu()->actions().at(0)->trigger();
    EXPECT_EQ(view->ViewType(), vtParallel);
    EXPECT_EQ(view->GetVerseAbsolute(), V(43, 3, 16));
    EXPECT_EQ(view->History().Pos(), 1);
    Q_EMIT view->HistoryNextMenu()->aboutToShow();
    view->HistoryNextMenu()->actions().at(0)->trigger();
    EXPECT_EQ(view->GetVerseAbsolute(), V(19, 23, 1));
    EXPECT_EQ(view->ActiveVolume(), vols[1]);
    EXPECT_EQ(view->History().Pos(), 2);
    EXPECT_EQ(view->History().Count(), 3);
    EXPECT_FALSE(view->actBibleHistoryNext->isEnabled());
}

TEST_F(BibleView, ToolbarCommandsInOrder)
{
    QStringList names;
    for (QAction* a : view->findChild<QToolBar*>(u"tlbxBible"_s)->actions()) {
        if (a->isSeparator())
            continue;
        QWidget* w = view->findChild<QToolBar*>(u"tlbxBible"_s)->widgetForAction(a);
        const auto* button = qobject_cast<QToolButton*>(w);
        names << (button && button->defaultAction() ? button->defaultAction()->objectName() : a->objectName());
    }
    EXPECT_EQ(names, (QStringList{u"actBibleHistoryBack"_s, u"actBibleHistoryNext"_s, u"actBiblePrevBook"_s,
                                  u"actBibleNextBook"_s, u"actBiblePrevChapter"_s, u"actBibleNextChapter"_s,
                                  u"actBiblePrevVerse"_s, u"actBibleNextVerse"_s, u"actBibleZoomIn"_s,
                                  u"actBibleZoomOut"_s, u"actVerseTarget"_s, u"actNewWindow"_s, u"actBiblePrintText"_s,
                                  u"actGrabMode"_s, u"actSync"_s, u"actRefreshView"_s, u"cmdViewOptions"_s}));

    // A new window starts as a copy of this view; footnote editing names
    // the current verse.
    QList<std::tuple<bool, TVolume*, TViewType>> windows;
    view->OnNewWindow = [&](TfmBibleView* sender, bool jump, TVolume* vol, TViewType kind) {
        EXPECT_EQ(sender, view.get());
        windows.append({jump, vol, kind});
    };
    QList<int> footnotes;
    view->OnEditFootNotes = [&](int vi) { footnotes << vi; };
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    view->actNewWindow->trigger();
    view->actEditFootnotesExecute();
    EXPECT_EQ(windows, (QList<std::tuple<bool, TVolume*, TViewType>>{{false, nullptr, vtSingle}}));
    EXPECT_EQ(footnotes, QList<int>{V(43, 3, 16)});
}

namespace {

int LayoutDpi(TfmBibleView& view)
{
    const QPaintDevice* device = view.Document()->documentLayout()->paintDevice();
    return device ? device->logicalDpiY() : view.Reader()->logicalDpiY();
}

}  // namespace

// In a narrow view the toolbar's overflow button offered one command: the
// buttons made as widgets could not go into its menu, so next chapter, next
// verse, zoom, "Synchronize with" and refresh could not be reached.
TEST_F(BibleView, EveryToolbarCommandIsReachableInANarrowView)
{
    auto* bar = view->findChild<QToolBar*>(u"tlbxBible"_s);
    ASSERT_NE(bar, nullptr);
    QList<QAction*> commands;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        const auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        commands << (button && button->defaultAction() ? button->defaultAction() : a);
    }
    ASSERT_EQ(commands.size(), 17);

    for (const int width : {300, 200, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        QApplication::processEvents();
        ASSERT_LE(bar->width(), width);

        // What the bar shows, and what its overflow menu (and the menus in
        // it) offers.
        QSet<QAction*> reachable;
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            if (!w || !w->isVisible() || !bar->rect().contains(w->geometry()))
                continue;
            const auto* button = qobject_cast<QToolButton*>(w);
            reachable << (button && button->defaultAction() ? button->defaultAction() : a);
        }
        auto* more = bar->findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
        ASSERT_NE(more, nullptr);
        if (more->isVisible()) {
            ASSERT_NE(more->menu(), nullptr);
            Q_EMIT more->menu()->aboutToShow();
            for (QAction* a : more->menu()->actions())
                reachable << a;
        }
        for (QAction* c : commands)
            EXPECT_TRUE(reachable.contains(c)) << c->objectName().toStdString();
    }
}

TEST_F(BibleView, ZoomStepsByFourWithinItsLimits)
{
    view->DisplayBibleVerse(V(19, 117, 1), vols[0]);
    const int screen = view->Reader()->logicalDpiY();
    ASSERT_EQ(view->Ppi(), screen);
    const qreal height = view->Document()->documentLayout()->documentSize().height();
    const int step = view->ReaderWheelStep();
    EXPECT_GT(step, 0);

    view->actBibleZoomIn->trigger();
    EXPECT_EQ(view->Ppi(), screen + 4);
    EXPECT_EQ(LayoutDpi(*view), screen + 4);
    EXPECT_GT(view->Document()->documentLayout()->documentSize().height(), height);
    // The next chapter keeps the zoom.
    view->actBibleNextChapter->trigger();
    EXPECT_EQ(LayoutDpi(*view), screen + 4);
    view->actBibleZoomOut->trigger();
    EXPECT_EQ(view->Ppi(), screen);
    EXPECT_EQ(view->ReaderWheelStep(), step);

    struct Case {
        int start;
        bool in;
        QList<int> steps;  // the value after each of these zooms
    };
    const Case cases[] = {
        {998, true, {1002, 1002}},
        {24, false, {20, 16, 12, 8, 8}},
        {1000, true, {1000}},  // at the bounds nothing changes
        {10, false, {10}},
        {11, false, {7, 7}},
        {1000, false, {996}},  // and the other way still goes
        {10, true, {14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ini->WriteInteger(kSec, u"dbv.ppi"_s, c.start);
        view->LoadSettings(ini.get(), kSec);
        ASSERT_EQ(view->Ppi(), c.start);
        for (int expected : c.steps) {
            (c.in ? view->actBibleZoomIn : view->actBibleZoomOut)->trigger();
            EXPECT_EQ(view->Ppi(), expected);
            EXPECT_EQ(LayoutDpi(*view), expected);
        }
        view->SaveSettings(ini.get(), kSec);
        EXPECT_EQ(ini->ReadInteger(kSec, u"dbv.ppi"_s, 0), c.steps.last());
    }
    // The wheel step grows with the zoom.
    ini->WriteInteger(kSec, u"dbv.ppi"_s, 998);
    view->LoadSettings(ini.get(), kSec);
    EXPECT_GT(view->ReaderWheelStep(), 5 * step);
}

TEST_F(BibleView, WheelScrollsByTheWheelStep)
{
    // Right after the move, when the reader may hold only the chapter's
    // beginning: the wheel scrolls in the whole chapter.
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    const int step = view->ReaderWheelStep();
    const QPointF at(20, 20);
    QWheelEvent down(at, view->Reader()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->Reader()->viewport(), &down);
    ASSERT_GT(bar->maximum(), 2 * step * TfmBibleView::ReaderScrollUnit);
    EXPECT_EQ(bar->value(), step * TfmBibleView::ReaderScrollUnit);
}

TEST_F(BibleView, RefreshKeepsSelectionScrollAndHistory)
{
    struct Case {
        TViewType kind;
        QString text;  // selected, then selected backwards
    };
    const int ps = V(19, 119, 1);
    const Case cases[] = {
        {vtSingle, u"se %1"_s.arg(ps + 60)},
        {vtParallel, u"se %1"_s.arg(ps + 60)},  // inside one cell of the table
    };
    for (const Case& c : cases) {
        for (bool backwards : {false, true}) {
            SCOPED_TRACE((QString::number(c.kind) + (backwards ? u" backwards"_s : QString())).toStdString());
            if (c.kind == vtParallel)
                view->DisplayBibleVerseParallel(_VsRefArray(ps + 59), vols, QString(), false);
            else
                view->DisplayBibleVerse(ps + 59, vols[0]);
            const int entries = view->History().Count();
            const int p = PosOf(*view, c.text);
            ASSERT_GE(p, 0);
            QTextCursor cur(view->Reader()->document());
            cur.setPosition(backwards ? p + int(c.text.size()) : p);
            cur.setPosition(backwards ? p : p + int(c.text.size()), QTextCursor::KeepAnchor);
            view->Reader()->setTextCursor(cur);
            QScrollBar* bar = view->Reader()->verticalScrollBar();
            bar->setValue(bar->value() + 37);
            const int scroll = bar->value();
            const TRichDoc* before = view->Document();

            view->RefreshView();
            EXPECT_NE(view->Document(), before);  // rendered again
            const QTextCursor after = view->Reader()->textCursor();
            EXPECT_EQ(after.selectedText(), c.text);
            EXPECT_EQ(after.anchor() > after.position(), backwards);
            EXPECT_EQ(bar->value(), scroll);
            EXPECT_EQ(view->History().Count(), entries);
            EXPECT_EQ(view->GetVerseAbsolute(), ps + 59);
        }
    }
}

// Cells of the parallel table selected together stay selected when the
// table is rendered anew.
TEST_F(BibleView, RefreshKeepsASelectionOfParallelCells)
{
    const int ps = V(19, 119, 1);
    view->DisplayBibleVerseParallel(_VsRefArray(ps + 59), vols, QString(), false);
    const int p = PosOf(*view, u"se %1"_s.arg(ps + 60));
    ASSERT_GE(p, 0);
    QTextCursor probe(view->Reader()->document());
    probe.setPosition(p);
    QTextTable* table = probe.currentTable();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->columns(), 2);
    const QTextTableCell from = table->cellAt(p);
    ASSERT_LT(from.row() + 1, table->rows());
    const QTextTableCell to = table->cellAt(from.row() + 1, from.column() + 1);
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        QTextCursor cur(view->Reader()->document());
        cur.setPosition((backwards ? to : from).firstPosition());
        cur.setPosition((backwards ? from : to).firstPosition(), QTextCursor::KeepAnchor);
        view->Reader()->setTextCursor(cur);
        int row = -1, rows = -1, col = -1, cols = -1;
        view->Reader()->textCursor().selectedTableCells(&row, &rows, &col, &cols);
        ASSERT_EQ(std::make_tuple(rows, cols), std::make_tuple(2, 2));
        const auto cells = std::make_tuple(row, rows, col, cols);
        const QString text = view->Reader()->textCursor().selectedText();
        QScrollBar* bar = view->Reader()->verticalScrollBar();
        const int scroll = bar->value();
        const TRichDoc* before = view->Document();

        view->RefreshView();
        ASSERT_NE(view->Document(), before);
        const QTextCursor after = view->Reader()->textCursor();
        row = rows = col = cols = -1;
        after.selectedTableCells(&row, &rows, &col, &cols);
        EXPECT_EQ(std::make_tuple(row, rows, col, cols), cells);
        ASSERT_NE(after.currentTable(), nullptr);
        EXPECT_EQ(after.currentTable()->document(), view->Document());
        EXPECT_EQ(after.selectedText(), text);
        EXPECT_EQ(bar->value(), scroll);
    }
}

// Each command from the edges of the Bible, of its books and chapters: where
// it leads, and which steps are offered there afterwards. Verse and chapter
// numbers of 0 or past the end reach into the neighbour; past the first or
// last verse of the Bible nothing moves, yet a verse command still reports
// the view's place.
TEST_F(BibleView, CommandsAtTheEdgesLeadToTheirPlaceAndSetTheSteps)
{
    using Command = std::function<void(TfmBibleView&)>;
    struct Case {
        const char* name;
        int from;
        Command command;
        int to;
        // Enabled afterwards: previous/next book, chapter, verse.
        std::array<bool, 6> enabled;
        bool reportsAlways = false;  // a verse command: raises OnViewChanged even when nothing moves
    };
    const auto setVerse = [](int v) { return Command([v](TfmBibleView& w) { w.SetVerse(v); }); };
    const auto setChapter = [](int c) { return Command([c](TfmBibleView& w) { w.SetChapter(c); }); };
    const auto setBook = [](int b) { return Command([b](TfmBibleView& w) { w.SetBook(b); }); };
    const auto trigger = [](QAction* TfmBibleView::*a) { return Command([a](TfmBibleView& w) { (w.*a)->trigger(); }); };
    using B = TfmBibleView;
    constexpr std::array<bool, 6> all{true, true, true, true, true, true};
    constexpr std::array<bool, 6> genesisLater{false, true, true, true, true, true};  // past Genesis 1
    const Case cases[] = {
        {"verse 0 of Genesis 1", V(1, 1, 4), setVerse(0), V(1, 1, 4), {false, true, false, true, true, true}, true},
        {"verse 0 of Exodus 1", V(2, 1, 4), setVerse(0), V(1, 50, 26), genesisLater, true},
        {"verse 0 of a chapter 2", V(43, 4, 9), setVerse(0), V(43, 3, 36), all, true},
        {"previous verse on Exodus 1:1", V(2, 1, 1), trigger(&B::actBiblePrevVerse), V(1, 50, 26), genesisLater, true},
        {"previous verse to Genesis 1:1", V(1, 1, 2), trigger(&B::actBiblePrevVerse), 1,
         {false, true, false, true, false, true}, true},
        {"chapter 0 in Genesis", V(1, 1, 4), setChapter(0), V(1, 1, 4), {false, true, false, true, true, true}},
        {"chapter 0 in Exodus", V(2, 3, 4), setChapter(0), V(1, 50, 1), genesisLater},
        {"chapter 1 back", V(2, 1, 9), trigger(&B::actBiblePrevChapter), V(1, 50, 1), genesisLater},
        {"chapter past Jude's end", V(65, 1, 3), setChapter(2), V(66, 1, 1), {true, false, true, true, true, true}},
        {"chapter past Revelation's end", V(66, 22, 3), setChapter(23), V(66, 22, 3),
         {true, false, true, false, true, true}},
        {"next verse on Malachi 4:6", V(39, 4, 6), trigger(&B::actBibleNextVerse), V(40, 1, 1), all, true},
        {"next verse to Revelation 22:21", VERSE_COUNT - 1, trigger(&B::actBibleNextVerse), VERSE_COUNT,
         {true, false, true, false, true, false}, true},
        {"verse past Revelation 22:21", VERSE_COUNT, setVerse(22), VERSE_COUNT,
         {true, false, true, false, true, false}, true},
        {"book 0", V(43, 3, 16), setBook(0), V(43, 3, 16), all},
        {"book 67", V(43, 3, 16), setBook(67), V(43, 3, 16), all},
        {"book 66", V(43, 3, 16), setBook(66), V(66, 1, 1), {true, false, true, true, true, true}},
        {"previous book from Exodus", V(2, 5, 5), trigger(&B::actBiblePrevBook), 1,
         {false, true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DisplayBibleVerse(c.from, vols[0]);
        int reports = 0;
        view->OnViewChanged = [&](TfmBibleView*, const TVsRef&, TVolume*, TViewType) { ++reports; };
        c.command(*view);
        view->OnViewChanged = nullptr;
        EXPECT_EQ(view->GetVerseAbsolute(), c.to);
        EXPECT_EQ(view->Chapter(), GlobalUtils::chapterFromVerseIndex(c.to));
        EXPECT_EQ(view->Book(), _BCV(c.to).bi());
        const std::array<bool, 6> enabled{view->actBiblePrevBook->isEnabled(),    view->actBibleNextBook->isEnabled(),
                                          view->actBiblePrevChapter->isEnabled(), view->actBibleNextChapter->isEnabled(),
                                          view->actBiblePrevVerse->isEnabled(),   view->actBibleNextVerse->isEnabled()};
        EXPECT_EQ(enabled, c.enabled);
        if (c.reportsAlways || c.to != c.from) {
            EXPECT_GE(reports, 1);
        }
    }
}

// ---- Waiting for the original-language databases ----

TEST_F(BibleView, GlossesWaitForTheWordDatabaseAndComeOnceItIsReady)
{
    bool hebrewReady = false;
    TRenderServices services;
    services.WordDbLoaded = [](TOrigLng lng) { return lng == TOrigLng::Hebrew; };
    services.WordDbReady = [&](TOrigLng lng) { return lng == TOrigLng::Hebrew && hebrewReady; };
    const TScopedRenderServices bound(std::move(services));
    ini->WriteBool(u"general"_s, u"gloss.hebrew"_s, true);
    ini->WriteBool(kSec, u"dbv.origgloss"_s, true);
    ini->WriteBool(kSec, u"dbv.origgloss.instead.popup"_s, false);
    const auto cleanup = qScopeGuard([&] {
        ini->DeleteKey(u"general"_s, u"gloss.hebrew"_s);
        ini->DeleteKey(kSec, u"dbv.origgloss"_s);
        ini->DeleteKey(kSec, u"dbv.origgloss.instead.popup"_s);
    });
    view = NewView();  // a parsing state that has not looked yet

    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    const QTimer* timer = view->AncientDataReadyCheckTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // Further displays keep the one timer.
    view->actBibleNextChapter->trigger();
    EXPECT_EQ(view->AncientDataReadyCheckTimer(), timer);

    // Not ready yet: the timer goes on, nothing is rendered.
    const int renders = view->RenderCount();
    view->OnAncientDataReadyCheckTimer();
    EXPECT_EQ(view->AncientDataReadyCheckTimer(), timer);
    EXPECT_EQ(view->RenderCount(), renders);

    // Ready: the text again where it stands, and no more waiting.
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scroll = bar->value();
    hebrewReady = true;
    view->OnAncientDataReadyCheckTimer();
    EXPECT_EQ(view->AncientDataReadyCheckTimer(), nullptr);
    EXPECT_FALSE(view->ParsingHelper().AncientDataNeedsCheck);
    EXPECT_EQ(view->RenderCount(), renders + 1);
    EXPECT_EQ(bar->value(), scroll);
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 2, 1));
    view->actBibleNextChapter->trigger();
    EXPECT_EQ(view->AncientDataReadyCheckTimer(), nullptr);
}

TEST_F(BibleView, NoWaitWithoutGlossesOrWhenTheDatabaseIsReady)
{
    struct Case {
        const char* name;
        bool glossKey;  // [general] "gloss.hebrew"
        bool ready;
    };
    const Case cases[] = {{"glosses off", false, false}, {"database ready", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRenderServices services;
        services.WordDbLoaded = [](TOrigLng lng) { return lng == TOrigLng::Hebrew; };
        services.WordDbReady = [&](TOrigLng) { return c.ready; };
        const TScopedRenderServices bound(std::move(services));
        ini->WriteBool(u"general"_s, u"gloss.hebrew"_s, c.glossKey);
        ini->WriteBool(kSec, u"dbv.origgloss.instead.popup"_s, false);
        view = NewView();
        view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
        EXPECT_EQ(view->AncientDataReadyCheckTimer(), nullptr);
        ini->DeleteKey(u"general"_s, u"gloss.hebrew"_s);
        ini->DeleteKey(kSec, u"dbv.origgloss.instead.popup"_s);
    }
}

// ---- Printing ----

namespace {

// Stands in for the study tools' print preview and notes what it was given.
class TFakePrintPreview : public TPrintPreview {
public:
    void SetShowHeaderFooter(bool show) override { showHeaderFooter = show; }
    void SetHeaderFooterFont(const QFont& f) override { font = f; }
    bool DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool reset) override
    {
        ++loads;
        source = rv;
        this->refreshOnly = refreshOnly;
        resetTables = reset;
        if (atLoad)
            atLoad();
        return prepared;
    }
    void ShowModal(QWidget* parent) override
    {
        ++shown;
        shownOver = parent;
    }

    bool prepared = true;
    std::function<void()> atLoad;
    int loads = 0, shown = 0;
    std::optional<bool> showHeaderFooter;
    QFont font;
    QTextEdit* source = nullptr;
    QWidget* shownOver = nullptr;
    bool refreshOnly = true, resetTables = false;
};

QTextTable* HeaderTable(TfmBibleView& view)
{
    const QList<TRichItem> items = view.Document()->root().items();
    const int no = view.ParsingHelper().BVHeaderTableItemNo;
    return no >= 0 && no < items.size() ? items[no].table() : nullptr;
}

}  // namespace

TEST_F(BibleView, PrintingPreviewsTheReaderWithTheViewsSwitchAndFont)
{
    TFakePrintPreview preview;
    const TScopedStudyToolServices bound(TStudyToolServices{.PrintPreview = [&] { return &preview; }});
    for (const bool headerFooter : {true, false}) {
        SCOPED_TRACE(headerFooter);
        ini->WriteBool(kSec, u"dbv.show.header.footer"_s, headerFooter);
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        preview = TFakePrintPreview();
        view->actBiblePrintText->trigger();
        EXPECT_EQ(preview.loads, 1);
        EXPECT_EQ(preview.source, view->Reader());
        EXPECT_FALSE(preview.refreshOnly);
        EXPECT_TRUE(preview.resetTables);
        EXPECT_EQ(preview.showHeaderFooter, headerFooter);
        EXPECT_EQ(preview.font.family(),
                  view->Document()->styles().textStyle(TS_BIBLE_TEXT).look.font().resolve(view->Reader()->font()).family());
        EXPECT_EQ(preview.shown, 1);
        EXPECT_EQ(preview.shownOver, view.get());
    }
    ini->DeleteKey(kSec, u"dbv.show.header.footer"_s);

    // A preview that could not be prepared is not shown.
    preview = TFakePrintPreview();
    preview.prepared = false;
    view->actBiblePrintTextExecute();
    EXPECT_EQ(preview.loads, 1);
    EXPECT_EQ(preview.shown, 0);
}

// While the preview loads, the header's first column is as wide as it is on
// the screen (a fixed width); afterwards it follows the reader again.
TEST_F(BibleView, PrintingKeepsTheHeadersFirstColumnAsShown)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    QTextTable* header = HeaderTable(*view);
    ASSERT_NE(header, nullptr);
    const QList<QTextLength> before = header->format().columnWidthConstraints();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_NE(before[0].type(), QTextLength::FixedLength);
    const TTableColumns shown = RvBibleUtil::TableColumns(header);
    ASSERT_FALSE(shown.isEmpty());

    TFakePrintPreview preview;
    const TScopedStudyToolServices bound(TStudyToolServices{.PrintPreview = [&] { return &preview; }});
    std::optional<QTextLength> atLoad;
    preview.atLoad = [&] { atLoad = header->format().columnWidthConstraints().value(0); };
    view->actBiblePrintTextExecute();
    ASSERT_TRUE(atLoad.has_value());
    EXPECT_EQ(atLoad->type(), QTextLength::FixedLength);
    EXPECT_NEAR(atLoad->rawValue(), shown.widths[0] / shown.scale, 0.5);
    EXPECT_EQ(header->format().columnWidthConstraints(), before);
    EXPECT_EQ(preview.shown, 1);
}

// In the list kind the print command prints the verse list shown, as the
// list's own print command does: its reader, without the Bible header and
// footer.
TEST_F(BibleView, PrintingInTheListKindPrintsTheVerseList)
{
    TFakePrintPreview preview;
    const TScopedStudyToolServices bound(TStudyToolServices{.PrintPreview = [&] { return &preview; }});
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->DisplayVerseList(false);
    ASSERT_NE(view->VerseList(), nullptr);
    view->actBiblePrintText->trigger();
    EXPECT_EQ(preview.loads, 1);
    EXPECT_EQ(preview.source, view->VerseList()->Reader());
    EXPECT_EQ(preview.showHeaderFooter, false);
    EXPECT_EQ(preview.shown, 1);
}

TEST_F(BibleView, NothingPrintsWhenTheHeaderItemIsNoTable)
{
    TFakePrintPreview preview;
    const TScopedStudyToolServices bound(TStudyToolServices{.PrintPreview = [&] { return &preview; }});
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    // The state changed by hand is that of the whole chapter.
    view->CompleteChapter();
    const int headerItem = view->ParsingHelper().BVHeaderTableItemNo;
    ASSERT_GE(headerItem, 0);
    view->ParsingHelper().BVHeaderTableItemNo = headerItem + 1;  // the text after the header
    view->actBiblePrintTextExecute();
    EXPECT_EQ(preview.loads, 0);
    // Without a header the text prints as it is.
    view->ParsingHelper().BVHeaderTableItemNo = -1;
    view->actBiblePrintTextExecute();
    EXPECT_EQ(preview.loads, 1);
    EXPECT_EQ(preview.shown, 1);
}

// ---- Change of language ----

namespace {

// A second language: the tab texts, the default Bible's marker, words of the
// rendered chapter (the links under it) and texts of the frame itself.
const char kTestLanguage[] =
    "[_main_]\nname=Test\n"
    "[Messages]\n"
    "rc_tab_volumes_parallel=Verg&leichen\n"
    "rc_tab_volumes_list=Versliste\n"
    "rc_tab_volumes_interlinear=Spalten%s\n"
    "rc_tab_volumes_interlinear_hint=Spalten&modus\n"
    "rc_tab_volumes_interlinear_extrainfo=#13#10'(Wort für Wort)'\n"
    "rc_tab_extra_info=#13#10'(Rechtsklick für mehr)'\n"
    "rc_tab_ot_only=Nur AT\n"
    "rc_tab_nt_only=Nur NT\n"
    "rc_tab_ont=AT und NT\n"
    "rc_tab_hint_default=Standardbibel\n"
    "rc_btext_next_chapter=Nächstes Kapitel\n"
    "rc_btext_prev_chapter=Voriges Kapitel\n"
    "rc_btext_start_of_chapter=Kapitelanfang\n"
    "[TfmBibleView]\n"
    "edtVol.Hint='Bibel suchen (UMSCHALT+F3)'\n"
    "tbitemTabs.Caption=Reiter\n";

class BibleViewLanguage : public BibleView {
protected:
    static void SetUpTestSuite()
    {
        BibleView::SetUpTestSuite();
        // The languages folder is read when the localization starts.
        const QString langs = root->filePath(u"langs"_s);
        qvtest::WriteAll(langs + u"/test.lng"_s, QByteArray(kTestLanguage));
        qvtest::UseEnglishLocalization(langs);
    }
    void TearDown() override { g_polMgr->SetCurrentLang(u"english"_s); }

    // The reader picks a language: the frames translate themselves, then
    // the main window tells each view.
    void Choose(const QString& language, std::initializer_list<TfmBibleView*> views)
    {
        g_polMgr->SetCurrentLang(language);
        ASSERT_EQ(g_polMgr->CurrentLang(), language);
        for (TfmBibleView* v : views)
            v->LanguageChanged();
    }
};

}  // namespace

// The hints and captions come back in the new language as the tabs were
// built, the first nine Bible tabs numbered for Alt+1..9 (twelve tabs here),
// the default Bible marked; the frame's own texts follow the language file,
// and English again restores them.
TEST_F(BibleViewLanguage, TabTextsFollowTheLanguage)
{
    TVolumes twelve;
    for (int i = 0; i < 12; ++i)
        twelve << vols[i % 2];
    view->InitializeWithVolumes(twelve, vols[1]);
    view->DisplayVerseList(false);  // Column Text's caption has no Bible to name
    const QString title[2] = {vols[0]->LongDescription.isEmpty() ? vols[0]->Description : vols[0]->LongDescription,
                              vols[1]->LongDescription.isEmpty() ? vols[1]->Description : vols[1]->LongDescription};
    ASSERT_EQ(vols[0]->GetVolumeType(), ONT_Type);
    ASSERT_EQ(vols[1]->GetVolumeType(), ONT_Type);
    const struct {
        const char* language;
        QString testament, extra, marker;
        QString parallelCaption, parallelText, parallelHint, listText, listHint, interText, interHint;
        QString boxHint, tabsCaption;
    } languages[] = {
        {"test", u"(AT und NT)"_s, u"\r\n(Rechtsklick für mehr)"_s, u"\n -[ Standardbibel ]-"_s, u"Verg&leichen"_s,
         u"Vergleichen"_s, u"Vergleichen (Alt+P)\r\n(Rechtsklick für mehr)"_s, u"Versliste"_s,
         u"Versliste (Alt+L)"_s, u"Spalten"_s, u"Spaltenmodus (Alt+I)"_s, u"Bibel suchen (UMSCHALT+F3)"_s,
         u"Reiter"_s},
        {"english", u"(Old and New Testament)"_s, u"\r\n(Right-click for more options)"_s,
         u"\n -[ Default Bible ]-"_s, u"Com&pare"_s, u"Compare"_s,
         u"Compare (Alt+P)\r\n(Right-click for more options)"_s, u"Verse list"_s, u"Verse list (Alt+L)"_s,
         u"Column Text"_s, u"Column Text mode (Alt+I)"_s, u"Search for a Bible module (SHIFT+F3)"_s, u"Tabs"_s},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        Choose(QString::fromLatin1(l.language), {view.get()});
        QTabBar* bar = view->BibleTabs();
        ASSERT_EQ(bar->count(), 15);
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            QString hint = title[i % 2];
            if (i < 9)
                hint += u" (Alt+%1)"_s.arg(i + 1);
            hint += u"\n"_s + l.testament + l.extra;
            EXPECT_EQ(view->TabData(i)->hint, hint);
            EXPECT_EQ(view->TabHint(i), i % 2 == 1 ? hint + l.marker : hint);
            EXPECT_EQ(bar->tabText(i), vols[i % 2]->Description);
        }
        const int par = view->TabItemFromType(vtParallel), list = view->TabItemFromType(vtList),
                  inter = view->TabItemFromType(vtInterlinear);
        EXPECT_EQ(view->TabData(par)->caption, l.parallelCaption);
        EXPECT_EQ(bar->tabText(par), l.parallelText);
        EXPECT_EQ(view->TabHint(par), l.parallelHint);
        EXPECT_EQ(bar->tabText(list), l.listText);
        EXPECT_EQ(view->TabHint(list), l.listHint);
        EXPECT_EQ(bar->tabText(inter), l.interText);
        EXPECT_EQ(view->TabHint(inter), l.interHint);
        EXPECT_EQ(bar->currentIndex(), list);
        EXPECT_EQ(view->edtVol->toolTip(), l.boxHint);
        EXPECT_EQ(view->edtVol->Button()->toolTip(), l.boxHint);
        EXPECT_EQ(view->tbitemTabs->text(), l.tabsCaption);
    }
}

// The shown chapter is rendered again in the new language's words where it
// stands: the same verse, scroll position and selection, no history entry;
// a Column Text view names its Bible in the new caption.
TEST_F(BibleViewLanguage, TheTextComesBackInTheNewLanguageInPlace)
{
    const int ps = V(19, 119, 1);
    for (const TViewType kind : {vtSingle, vtInterlinear}) {
        SCOPED_TRACE(int(kind));
        if (kind == vtSingle)
            view->DisplayBibleVerse(ps + 59, vols[1]);
        else
            view->DisplayBibleVerseInterlinear(_VsRefArray(ps + 59), vols[1], false);
        const int entries = view->History().Count();
        QScrollBar* bar = view->Reader()->verticalScrollBar();
        const QString selected = u"se %1"_s.arg(ps + 60);
        const int p = PosOf(*view, selected);
        if (kind == vtSingle) {
            ASSERT_GE(p, 0);
            QTextCursor cur(view->Reader()->document());
            cur.setPosition(p);
            cur.setPosition(p + int(selected.size()), QTextCursor::KeepAnchor);
            view->Reader()->setTextCursor(cur);
            bar->setValue(bar->value() + 37);
        }
        const int scroll = bar->value();
        for (const char* language : {"test", "english"}) {
            SCOPED_TRACE(language);
            const bool test = QString::fromLatin1(language) == u"test"_s;
            Choose(QString::fromLatin1(language), {view.get()});
            const QString text = view->Document()->toPlainText();
            if (kind == vtSingle) {
                EXPECT_EQ(text.contains(u"Nächstes Kapitel"_s), test);
                EXPECT_EQ(text.contains(u"Next chapter"_s), !test);
                EXPECT_EQ(view->Reader()->textCursor().selectedText(), selected);
            }
            EXPECT_EQ(view->ViewType(), kind);
            EXPECT_EQ(view->ActiveVolume(), vols[1]);
            EXPECT_EQ(view->GetVerseAbsolute(), ps + 59);
            EXPECT_EQ(bar->value(), scroll);
            EXPECT_EQ(view->History().Count(), entries);
            const QString inter = view->BibleTabs()->tabText(view->TabItemFromType(vtInterlinear));
            const QString name = test ? u"Spalten"_s : u"Column Text"_s;
            EXPECT_EQ(inter, kind == vtInterlinear ? name + u" ("_s + vols[1]->Description + u")"_s : name);
        }
    }
}

// The reader's own copy (Ctrl+C) offers RTF and plain text; with
// [general] "clipboard.format.apply.to.reader" on, the Bible copy formats
// decide: a false key takes its format away (Unicode and 8-bit text are one
// format here, "text/plain"). The reader's HTML is no Bible copy format.
TEST_F(BibleView, ReaderCopyOffersTheChosenFormats)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const QString selected = u"For God so loved the world"_s;
    const int p = PosOf(*view, selected);
    ASSERT_GE(p, 0);
    QTextCursor cur(view->Reader()->document());
    cur.setPosition(p);
    cur.setPosition(p + int(selected.size()), QTextCursor::KeepAnchor);
    view->Reader()->setTextCursor(cur);
    const struct {
        const char* name;
        bool apply, unicode, rtf, text;
        bool rtfOffered, textOffered;
    } cases[] = {
        {"option off: the keys do not count", false, false, false, false, true, true},
        {"every format", true, true, true, true, true, true},
        {"no RTF", true, true, false, true, false, true},
        {"no Unicode text", true, false, true, true, true, true},
        {"no 8-bit text", true, true, true, false, true, true},
        {"no text", true, false, true, false, true, false},
        {"none", true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->WriteBool(u"general"_s, u"clipboard.format.apply.to.reader"_s, c.apply);
        ini->WriteBool(u"general"_s, u"clipboard.format.bible.unicode"_s, c.unicode);
        ini->WriteBool(u"general"_s, u"clipboard.format.bible.rtf"_s, c.rtf);
        ini->WriteBool(u"general"_s, u"clipboard.format.bible.text"_s, c.text);
        QApplication::clipboard()->clear();
        QTest::keyClick(view->Reader(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasHtml());
        EXPECT_EQ(data->hasText(), c.textOffered);
        if (c.textOffered) {
            EXPECT_EQ(data->text(), selected);
        }
        for (const QString& format : {u"text/rtf"_s, u"application/rtf"_s}) {
            SCOPED_TRACE(format.toStdString());
            EXPECT_EQ(data->hasFormat(format), c.rtfOffered);
            if (c.rtfOffered) {
                const QByteArray rtf = data->data(format);
                EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(40).constData();
                EXPECT_TRUE(rtf.contains(selected.toLatin1())) << rtf.constData();
                EXPECT_FALSE(rtf.contains("(AAA)"));  // only the selection
            }
        }
    }
}

// Word stacks of Column Text are copied as their words, not as objects
// that mean nothing outside the reader.
TEST_F(BibleView, ReaderCopyOfColumnTextHasTheWords)
{
    view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
    ASSERT_EQ(view->ViewType(), vtInterlinear);
    // A stack of a Strong's-tagged word (the test Bibles carry no tags).
    TSubInterlinear stack;
    stack.name = u"subInterlinear|row:16|grp:0"_s;
    stack.lines = {{Qt::AlignLeft, Qt::LeftToRight, {{u"agapao"_s, {}, {}}}},
                   {Qt::AlignLeft, Qt::LeftToRight, {{u"G25"_s, {}, {}}}}};
    QTextCursor end(view->Reader()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString(QChar::ObjectReplacementCharacter), stack.toFormat());
    ASSERT_EQ(Interl::SubInterlinears(view->Document()).size(), 1);

    view->Reader()->selectAll();
    view->Reader()->copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    for (const char* word : {"loved", "agapao", "G25"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(data->text().contains(QString::fromLatin1(word))) << data->text().toStdString();
        EXPECT_TRUE(data->data(u"text/rtf"_s).contains(word));
    }
    EXPECT_FALSE(data->text().contains(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(Interl::SubInterlinears(view->Document()).size(), 1);  // the reader keeps its stack
}

TEST_F(BibleView, ConditionalRefreshes)
{
    auto refreshed = [this](const std::function<void()>& call) {
        const TRichDoc* before = view->Document();
        call();
        return view->Document() != before;
    };
    // By Bible: the shown one, or one of the parallel ones.
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    EXPECT_FALSE(refreshed([&] { view->RefreshIfVolume(vols[1]); }));
    EXPECT_TRUE(refreshed([&] { view->RefreshIfVolume(vols[0]); }));
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    EXPECT_TRUE(refreshed([&] { view->RefreshIfVolume(vols[1]); }));

    // By a view that shows the same kind, chapter and Bible.
    auto other = NewView();
    other->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 2)), vols, QString(), false);
    EXPECT_TRUE(refreshed([&] { view->RefreshIfSimilarView(other.get()); }));
    other->DisplayBibleVerseParallel(_VsRefArray(V(43, 4, 2)), vols, QString(), false);
    EXPECT_FALSE(refreshed([&] { view->RefreshIfSimilarView(other.get()); }));
    other->DisplayBibleVerse(V(43, 3, 2), vols[0]);
    EXPECT_FALSE(refreshed([&] { view->RefreshIfSimilarView(other.get()); }));
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    EXPECT_TRUE(refreshed([&] { view->RefreshIfSimilarView(other.get()); }));
    EXPECT_FALSE(refreshed([&] { view->RefreshIfSimilarView(nullptr); }));
}

TEST_F(BibleView, CommentaryEntryRefreshesViewsShowingItsVerse)
{
    std::vector<std::unique_ptr<TModule>> cmts;
    for (const QString& name : {u"one"_s, u"two"_s}) {
        const QString path = root->filePath(name + u".cmt.qvm"_s);
        if (!QFile::exists(path))
            qvtest::NewModuleFile(path, TModuleKind::Commentary, name);
        cmts.push_back(OpenModule(path));
        ASSERT_NE(dynamic_cast<TCommentary*>(cmts.back().get()), nullptr);
    }
    const auto* one = static_cast<const TCommentary*>(cmts[0].get());
    const auto* two = static_cast<const TCommentary*>(cmts[1].get());
    struct Case {
        const char* name;
        bool asLinks;  // shown as links, else inline
        const TCommentary* cmt;
        TBCVR entry;
        bool refresh;
    };
    const Case cases[] = {
        {"a verse of the chapter, links", true, one, _BCVR(_BCV(43, 3, 5)), true},
        {"a verse of the chapter, inline", false, one, _BCVR(_BCV(43, 3, 5), _BCV(43, 4, 2)), true},
        {"the whole chapter", true, one, _BCVR(_BCV(43, 3, 0)), false},
        {"the whole chapter, inline", false, one, _BCVR(_BCV(43, 3, 0)), false},
        {"another chapter", true, one, _BCVR(_BCV(43, 4, 5)), false},
        {"the same chapter of another book", true, one, _BCVR(_BCV(42, 3, 5)), false},
        {"a commentary not shown", true, two, _BCVR(_BCV(43, 3, 5)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        // The state changed by hand is that of the whole chapter.
        const TRichDoc* before = view->Document();
        TBibleFormatOptions& B = view->ParsingHelper().BFO;
        B.showRelCmts = c.asLinks;
        B.showInlineCmts = !c.asLinks;
        (c.asLinks ? B.relCmts : B.inlineCmts) = TModules{cmts[0].get()};
        view->RefreshIfUsingCommentary(c.cmt, c.entry);
        EXPECT_EQ(view->Document() != before, c.refresh);
    }
    // Listed but switched off: nothing.
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    view->ParsingHelper().BFO.showRelCmts = false;
    view->ParsingHelper().BFO.relCmts = TModules{cmts[0].get()};
    const TRichDoc* before = view->Document();
    view->RefreshIfUsingCommentary(one, _BCVR(_BCV(43, 3, 5)));
    EXPECT_EQ(view->Document(), before);
}

TEST_F(BibleView, TextSqueezedToAFixedWidthAfterDisplay)
{
    // The text wraps at the reader's width, whatever that is, after each
    // display, zoom and resize; a narrow reader gets no horizontal scroll bar.
    auto expectFills = [this](const char* when) {
        SCOPED_TRACE(when);
        QTextBrowser* r = view->Reader();
        QCoreApplication::processEvents();
        EXPECT_EQ(r->document()->textWidth(), r->viewport()->width());
        EXPECT_EQ(r->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(r->document()->size().width(), r->viewport()->width());
    };
    for (const int width : {1000, 400}) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        QCoreApplication::processEvents();
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        expectFills("single display");
        view->actBibleZoomInExecute();
        view->actBibleZoomInExecute();
        expectFills("zoomed in");
        view->actBibleZoomOutExecute();
        expectFills("zoomed out");
        view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
        expectFills("parallel display");
        view->DisplayBibleVerse(V(19, 119, 1), vols[1]);
        expectFills("another chapter");
        view->resize(width == 1000 ? 700 : 300, 500);
        expectFills("resized");
        view->RefreshView();
        expectFills("refreshed");
    }
}

// Qt's text layout follows every change of a document it lays out: a
// chapter rendered into the reader's own document would be laid out item by
// item. A display hands the reader its document once, filled, with nothing
// of it laid out yet; the reader lays it out at its own width.
TEST_F(BibleView, ADisplayHandsTheReaderItsFilledDocumentOnce)
{
    QTextBrowser* reader = view->Reader();
    int handed = 0;
    bool laidOutBefore = false;
    QString textHanded;
    const QMetaObject::Connection watch = QObject::connect(reader, &QTextEdit::textChanged, reader, [&] {
        ++handed;
        QTextDocument* doc = reader->document();
        textHanded = doc->toPlainText();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            laidOutBefore = laidOutBefore || (b.layout() && b.layout()->lineCount() > 0);
    });
    const auto guard = qScopeGuard([&] { QObject::disconnect(watch); });
    const struct {
        const char* name;
        std::function<void()> display;
        QString words;
    } cases[] = {
        {"single", [&] { view->DisplayBibleVerse(V(19, 119, 1), vols[0]); }, u"Psalms 119"_s},
        {"interlinear", [&] { view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[1], false); },
         u"world (BBB)"_s},
        {"parallel", [&] { view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false); },
         u"world (AAA)"_s},
        {"refresh", [&] { view->RefreshView(); }, u"world (BBB)"_s},
        {"next chapter", [&] { view->actBibleNextChapterExecute(); }, u"John 4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handed = 0;
        laidOutBefore = false;
        const int renders = view->RenderCount();
        c.display();
        EXPECT_EQ(handed, 1);
        EXPECT_FALSE(laidOutBefore);
        EXPECT_EQ(view->RenderCount(), renders + 1);
        EXPECT_EQ(textHanded, view->Document()->toPlainText());
        EXPECT_TRUE(textHanded.contains(c.words)) << textHanded.left(200).toStdString();
        EXPECT_EQ(view->Document()->textWidth(), reader->viewport()->width());
        EXPECT_EQ(reader->document(), view->Document());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Displays asked for during a deferral set the state and render nothing;
// its end shows the last state once, and the history hears of it as of one
// display from where the reader was before.
TEST_F(BibleView, DeferredDisplaysShowTheLastStateOnceAtTheEnd)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const int renders = view->RenderCount();
    QTextDocument* before = view->Reader()->document();
    QList<int> reported;
    view->OnViewChanged = [&](TfmBibleView*, const TVsRef& ref, TVolume*, TViewType) { reported << ref.vindex; };
    {
        TfmBibleView::TDisplayDeferral outer(view.get());
        view->DisplayBibleVerseParallel(_VsRefArray(V(19, 23, 1)), vols, QString(), false);
        {
            TfmBibleView::TDisplayDeferral inner(view.get());
            view->DisplayBibleVerse(V(19, 119, 100), vols[1]);
            inner.End();
        }
        // The state is there at once, the text is not.
        EXPECT_EQ(view->ViewType(), vtSingle);
        EXPECT_EQ(view->ActiveVolume(), vols[1]);
        EXPECT_EQ(view->GetVerseAbsolute(), V(19, 119, 100));
        EXPECT_EQ(view->BibleTabs()->currentIndex(), view->TabItemFromVolume(vols[1]));
        EXPECT_EQ(view->RenderCount(), renders);
        EXPECT_EQ(view->Reader()->document(), before);
        EXPECT_EQ(view->History().Count(), 1);
        EXPECT_EQ(reported, (QList<int>{V(19, 23, 1), V(19, 119, 100)}));
        outer.End();
    }
    EXPECT_EQ(view->RenderCount(), renders + 1);
    EXPECT_TRUE(view->Document()->toPlainText().contains(u"Psalms 119"_s));
    EXPECT_GT(view->Reader()->verticalScrollBar()->value(), 0);  // verse 100 brought into view
    ASSERT_EQ(view->History().Count(), 2);
    EXPECT_EQ(view->History().At(0).vsref.first().vindex, V(43, 3, 16));
    EXPECT_EQ(view->History().At(1).vol, vols[1]);
    EXPECT_EQ(view->History().At(1).vsref.first().vindex, V(19, 119, 100));

    // A deferral left without its end (the build failed) shows nothing;
    // the next display shows as ever.
    {
        TfmBibleView::TDisplayDeferral dropped(view.get());
        view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    }
    EXPECT_EQ(view->RenderCount(), renders + 1);
    EXPECT_EQ(view->GetVerseAbsolute(), V(1, 1, 1));
    view->DisplayBibleVerse(V(1, 2, 1), vols[0]);
    EXPECT_EQ(view->RenderCount(), renders + 2);
    EXPECT_TRUE(view->Document()->toPlainText().contains(u"Genesis 2"_s));
}

// ---- The reader's mouse: hand tool, column borders, links, hover ----

namespace {

// A mouse event at viewport point at of the view's reader.
void Mouse(TfmBibleView& view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = {})
{
    QWidget* vp = view.Reader()->viewport();
    QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(vp, &e);
}
void Press(TfmBibleView& v, QPoint at, Qt::KeyboardModifiers mods = {})
{
    Mouse(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
}
void Drag(TfmBibleView& v, QPoint at) { Mouse(v, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void Hover(TfmBibleView& v, QPoint at) { Mouse(v, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
void Release(TfmBibleView& v, QPoint at, Qt::KeyboardModifiers mods = {})
{
    Mouse(v, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

// The viewport point of a document position (scrolled into view first).
QPoint ViewportPointOf(TfmBibleView& view, int pos)
{
    QTextCursor c(view.Document());
    c.setPosition(pos);
    view.Reader()->setTextCursor(c);
    view.Reader()->ensureCursorVisible();
    const QPointF doc = DocPointOf(view, pos);
    return (doc - QPointF(view.Reader()->horizontalScrollBar()->value(), view.Reader()->verticalScrollBar()->value()))
        .toPoint();
}

Qt::CursorShape ReaderCursor(TfmBibleView& view) { return view.Reader()->viewport()->cursor().shape(); }

QTextTable* BibleTableOf(TfmBibleView& view)
{
    const int n = view.ParsingHelper().BVTableItemNo;
    const QList<TRichItem> items = view.Document()->root().items();
    return n >= 0 && n < items.size() ? items[n].table() : nullptr;
}

}  // namespace

TEST_F(BibleView, HandToolDragsTheTextAndHoldsNoSelection)
{
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    QTextBrowser* reader = view->Reader();
    const Qt::CursorShape own = ReaderCursor(*view);
    // A selection made before the hand tool collapses to its start.
    QTextCursor c(view->Document());
    c.setPosition(40);
    c.setPosition(60, QTextCursor::KeepAnchor);
    reader->setTextCursor(c);
    view->actGrabMode->trigger();
    ASSERT_TRUE(view->actGrabMode->isChecked());
    EXPECT_FALSE(reader->textCursor().hasSelection());
    EXPECT_EQ(reader->textCursor().position(), 40);
    EXPECT_EQ(ReaderCursor(*view), Qt::OpenHandCursor);

    QScrollBar* bar = reader->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(100);
    Press(*view, {200, 300});
    EXPECT_EQ(ReaderCursor(*view), Qt::ClosedHandCursor);
    Drag(*view, {200, 100});  // the text follows the mouse up
    EXPECT_EQ(bar->value(), 300);
    Drag(*view, {200, 390});  // and down, not past the top
    EXPECT_EQ(bar->value(), 10);
    Drag(*view, {200, 500});
    EXPECT_EQ(bar->value(), 0);
    Release(*view, {200, 500});
    EXPECT_EQ(ReaderCursor(*view), Qt::OpenHandCursor);
    EXPECT_FALSE(reader->textCursor().hasSelection());
    Hover(*view, {200, 100});  // no button: nothing is dragged
    EXPECT_EQ(bar->value(), 0);

    // Saved with the view; off, the reader selects again with its own cursor.
    view->SaveSettings(ini.get());
    EXPECT_TRUE(ini->ReadBool(kSec, u"dbv.grab.mode"_s, false));
    auto other = NewView();
    other->LoadSettings(ini.get(), kSec);
    EXPECT_TRUE(other->actGrabMode->isChecked());
    EXPECT_EQ(ReaderCursor(*other), Qt::OpenHandCursor);
    view->actGrabMode->trigger();
    EXPECT_EQ(ReaderCursor(*view), own);
    EXPECT_TRUE(reader->textInteractionFlags() & Qt::TextSelectableByMouse);
    Press(*view, {200, 100});
    Drag(*view, {300, 150});
    Release(*view, {300, 150});
    EXPECT_TRUE(reader->textCursor().hasSelection());
    EXPECT_EQ(bar->value(), 0);
}

// An interlinear verse range that does not wrap is dragged sideways; with
// "dbv.interl.wordwrap" it wraps and is dragged up and down.
TEST_F(BibleView, HandToolDragsAnInterlinearRangeSideways)
{
    ini->WriteInteger(kSec, u"dbv.interl.rng"_s, 4);
    view->actGrabMode->trigger();
    for (const bool wordwrap : {false, true}) {
        SCOPED_TRACE(wordwrap ? "word wrap on" : "word wrap off");
        ini->WriteBool(kSec, u"dbv.interl.wordwrap"_s, wordwrap);
        view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
        view->Document()->size();
        QApplication::processEvents();
        QScrollBar* h = view->Reader()->horizontalScrollBar();
        QScrollBar* v = view->Reader()->verticalScrollBar();
        h->setValue(0);
        v->setValue(0);
        Press(*view, {300, 300});
        Drag(*view, {100, 100});
        Release(*view, {100, 100});
        if (wordwrap) {
            EXPECT_EQ(h->value(), 0);
            EXPECT_EQ(v->value(), std::min(200, v->maximum()));
        } else {
            ASSERT_GT(h->maximum(), 0);
            EXPECT_EQ(h->value(), std::min(200, h->maximum()));
            EXPECT_EQ(v->value(), 0);
        }
    }
}

TEST_F(BibleView, CtrlShiftClickFollowsALinkAtOnceEvenWithTheHandTool)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    TRichDoc* doc = view->Document();
    int linkStyle = -1;
    for (int i = 0; i < doc->styles().textStyleCount() && linkStyle < 0; ++i)
        if (doc->styles().textStyle(i).look.isAnchor())
            linkStyle = i;
    ASSERT_GE(linkStyle, 0);
    doc->appendText(doc->root(), u"See John 3:16"_s, linkStyle, -1, TRichStart::NewParagraph, u"qv://target"_s);
    QList<QUrl> followed;
    QObject::connect(view->Reader(), &QTextBrowser::anchorClicked, [&](const QUrl& url) { followed << url; });
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;

    view->actGrabMode->trigger();
    const QPoint at = ViewportPointOf(*view, doc->toPlainText().lastIndexOf(u"John"_s) + 2);
    Press(*view, at);  // the hand tool's press
    Release(*view, at);
    EXPECT_TRUE(followed.isEmpty());
    Press(*view, at, both);
    EXPECT_EQ(followed, QList<QUrl>{QUrl(u"qv://target"_s)});  // at the press, not the release
    Release(*view, at, both);
    EXPECT_EQ(followed.size(), 1);

    view->actGrabMode->trigger();
    Press(*view, at, both);
    Release(*view, at, both);
    EXPECT_EQ(followed.size(), 2);  // once per click
    EXPECT_FALSE(view->Reader()->textCursor().hasSelection());
    // Off the link nothing is followed.
    Press(*view, ViewportPointOf(*view, doc->toPlainText().indexOf(u"loved"_s)), both);
    EXPECT_EQ(followed.size(), 2);
}

// A view without the paragraph-mode key is rendered verse by verse; its
// marks must take the same layout, or the hovered verse is never marked.
TEST_F(BibleView, MarksFollowTheLayoutOfAViewWithoutTheParagraphKey)
{
    ini->DeleteKey(kSec, u"dbv.paragraph.mode"_s);
    view->DisplayBibleVerse(V(19, 119, 3), vols[0]);
    Hover(*view, ViewportPointOf(*view, PosOf(*view, u"Verse %1"_s.arg(V(19, 119, 7))) + 2));
    ASSERT_EQ(view->CurrentHoverVerse(), 7);
    ASSERT_NE(view->Marks(), nullptr);
    view->Reader()->viewport()->grab();  // the marks are taken as the reader paints
    EXPECT_FALSE(view->Marks()->HoverParagraphs().isEmpty());
}

TEST_F(BibleView, HoverMarkFollowsTheMouseAndGoesWhenItLeaves)
{
    // The verse-per-line layout draws the hovered verse as two brackets.
    ini->WriteBool(kSec, u"dbv.paragraph.mode"_s, false);
    const int ps = V(19, 119, 1);
    view->DisplayBibleVerse(V(19, 119, 3), vols[0]);
    const auto pos = [&](int n) { return PosOf(*view, u"Verse %1"_s.arg(ps + n - 1)); };
    const auto at = [&](int n) { return ViewportPointOf(*view, pos(n) + 2); };
    // A bracket stands just left of the hovered verse's paragraph, where
    // the text does not reach.
    const auto bracketShown = [&](int n) {
        QTextBrowser* reader = view->Reader();
        const QPointF offset(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value());
        const QRectF r = view->Document()->documentLayout()->blockBoundingRect(view->Document()->findBlock(pos(n)))
                             .translated(-offset);
        const QImage img = reader->viewport()->grab().toImage();
        const QColor back = reader->palette().color(QPalette::Base);
        for (int x = int(r.left()) - 3; x < int(r.left()); ++x)
            if (img.pixelColor(x, int(r.center().y())) != back)
                return true;
        return false;
    };
    // The current verse's outline stands there too; no other verse's.
    EXPECT_TRUE(bracketShown(3));
    EXPECT_FALSE(bracketShown(7));
    Hover(*view, at(7));
    EXPECT_EQ(view->CurrentHoverVerse(), 7);
    EXPECT_TRUE(bracketShown(7));
    Hover(*view, at(5));
    EXPECT_EQ(view->CurrentHoverVerse(), 5);
    EXPECT_TRUE(bracketShown(5));
    EXPECT_FALSE(bracketShown(7));
    view->Reader()->verticalScrollBar()->setValue(0);
    Hover(*view, {2, 2});  // the chapter header belongs to no verse: the mark stays
    EXPECT_EQ(view->CurrentHoverVerse(), 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->Reader()->viewport(), &leave);
    EXPECT_EQ(view->CurrentHoverVerse(), 0);
    EXPECT_FALSE(bracketShown(5));
}

// The measured columns are where the layout put them: giving each its
// measured width as a fixed width moves nothing (at a zoom, where Qt places
// blocks on whole pixels, by no more than a pixel or two).
TEST_F(BibleView, TableColumnsReadBackTheLayout)
{
    for (const int zoomSteps : {0, 5}) {
        SCOPED_TRACE(zoomSteps);
        for (int i = 0; i < zoomSteps; ++i)
            view->actBibleZoomInExecute();
        view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
        QTextTable* table = BibleTableOf(*view);
        ASSERT_NE(table, nullptr);
        const TTableColumns before = RvBibleUtil::TableColumns(table);
        ASSERT_EQ(before.widths.size(), 2);
        EXPECT_NEAR(before.widths[0], before.widths[1], 2);  // equal shares
        QList<int> fixed;
        for (qreal w : before.widths)
            fixed << qRound(w / before.scale);
        RvBibleUtil::SetTableColumnWidths(table, fixed);
        const TTableColumns after = RvBibleUtil::TableColumns(table);
        const qreal slack = zoomSteps ? 2.5 : 1;
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(after.lefts[c], before.lefts[c], slack);
            EXPECT_NEAR(after.widths[c], before.widths[c], slack);
        }
    }
}

TEST_F(BibleView, DraggingAColumnBorderKeepsTheWidthsForTheKindAndARestart)
{
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    QTextTable* table = BibleTableOf(*view);
    ASSERT_NE(table, nullptr);
    const TTableColumns before = RvBibleUtil::TableColumns(table);
    ASSERT_EQ(before.widths.size(), 2);
    QScrollBar* v = view->Reader()->verticalScrollBar();
    const int y = qRound(before.top) - v->value() + 10;
    const int x = qRound(before.border(0));
    Hover(*view, {x, y});
    EXPECT_EQ(ReaderCursor(*view), Qt::SplitHCursor);
    Press(*view, {x, y});
    Drag(*view, {x - 60, y});
    Release(*view, {x - 60, y});
    EXPECT_FALSE(view->Reader()->textCursor().hasSelection());
    const TTableColumns dragged = RvBibleUtil::TableColumns(BibleTableOf(*view));
    EXPECT_NEAR(dragged.widths[0], before.widths[0] - 60, 1);
    EXPECT_NEAR(dragged.widths[1], before.widths[1] + 60, 1);
    // Kept as shares of the width: a wider reader widens both columns alike,
    // with no strip left empty beside the table.
    const QSize size = view->size();
    view->resize(size.width() + 200, size.height());
    QApplication::processEvents();
    const TTableColumns wider = RvBibleUtil::TableColumns(BibleTableOf(*view));
    EXPECT_GT(wider.widths[0] + wider.widths[1], dragged.widths[0] + dragged.widths[1] + 150);
    EXPECT_NEAR(wider.widths[0] / wider.widths[1], dragged.widths[0] / dragged.widths[1], 0.02);
    view->resize(size);
    QApplication::processEvents();

    // The next display of the kind, and a view restored from the settings,
    // show those widths; the single kind keeps its own.
    view->SaveSettings(ini.get());
    const QString saved = ini->ReadString(kSec, u"dbv.col.widths.parallel.hor"_s, QString());
    EXPECT_EQ(saved, SaveBVTableColWidths(*view->Document(), view->ParsingHelper().BVTableItemNo));
    for (const QString& w : saved.split(u'|'))
        EXPECT_GT(w.toInt(), 0) << saved.toStdString();
    EXPECT_EQ(ini->ReadString(kSec, u"dbv.col.widths"_s, QString()), QString());
    view->DisplayBibleVerseParallel(_VsRefArray(V(19, 23, 1)), vols, QString(), false);
    // (a short psalm needs no scroll bar: the reader is a little wider)
    const TTableColumns next = RvBibleUtil::TableColumns(BibleTableOf(*view));
    EXPECT_NEAR(next.widths[0] / next.widths[1], dragged.widths[0] / dragged.widths[1], 0.02);
    auto other = NewView();
    other->LoadSettings(ini.get(), kSec);
    ASSERT_EQ(other->ViewType(), vtParallel);
    const TTableColumns restored = RvBibleUtil::TableColumns(BibleTableOf(*other));  // a view of its own width
    EXPECT_NEAR(restored.widths[0] / restored.widths[1], dragged.widths[0] / dragged.widths[1], 0.02);

    // A column does not shrink to nothing.
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    const TTableColumns now = RvBibleUtil::TableColumns(BibleTableOf(*view));
    const int x2 = qRound(now.border(0));
    Press(*view, {x2, y});
    Drag(*view, {-500, y});
    Release(*view, {-500, y});
    EXPECT_GE(RvBibleUtil::TableColumns(BibleTableOf(*view)).widths[0], 15);
}

TEST_F(BibleView, LookupDictionariesComeFromTheViewsSection)
{
    gModules = std::make_unique<TModuleManager>();
    const auto stop = qScopeGuard([] { gModules.reset(); });
    for (const QString& id : {u"Strongs"_s, u"Easton"_s, u"Smith"_s}) {
        const QString path = root->filePath(id + u".dct.qvm"_s);
        if (!QFile::exists(path))
            qvtest::NewModuleFile(path, TModuleKind::Dictionary, id, {{u"id"_s, id}});
        gModules->AddNewModule(OpenModule(path));
    }
    const QString a = vols[0]->Title, b = vols[1]->Title;
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> keys;  // beside "dbv.lookup" on
        QStringList forA, forB;                   // module ids
    };
    const QString all = u"_all_volumes_"_s;
    const Case cases[] = {
        {"one list for all Bibles", {{u"1"_s, all + u"|Easton|Smith"_s}}, {u"Easton"_s, u"Smith"_s},
         {u"Easton"_s, u"Smith"_s}},
        {"the same lists unless told otherwise", {{u"1"_s, a + u"|Smith"_s}, {u"2"_s, all + u"|Easton"_s}},
         {u"Easton"_s}, {u"Easton"_s}},
        {"a Bible's own list, the others take all Bibles'",
         {{u"same"_s, u"0"_s}, {u"1"_s, a + u"|Smith"_s}, {u"2"_s, all + u"|Easton"_s}},
         {u"Smith"_s}, {u"Easton"_s}},
        {"the first entry for the Bible wins, missing modules skipped",
         {{u"same"_s, u"0"_s}, {u"1"_s, b + u"|Smith"_s}, {u"2"_s, a + u"|absent|Strongs"_s}, {u"3"_s, a + u"|Easton"_s}},
         {u"Strongs"_s}, {u"Smith"_s}},
        {"reading stops at the first missing key", {{u"1"_s, u"x|y"_s}, {u"3"_s, all + u"|Easton"_s}}, {}, {}},
        {"a value of one part never applies", {{u"1"_s, all}, {u"2"_s, all + u"|Smith"_s}}, {u"Smith"_s},
         {u"Smith"_s}},
        {"an empty list names no dictionary", {{u"1"_s, all + u"|"_s}}, {}, {}},
    };
    const auto ids = [](const TModules& mods) {
        QStringList out;
        for (const TModule* m : mods)
            out << m->ModuleID();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini->EraseSection(kSec);
        ini->WriteBool(kSec, u"dbv.lookup"_s, true);
        for (const auto& [k, value] : c.keys)
            ini->WriteString(kSec, k == u"same"_s ? u"dbv.lookup.same"_s : u"dbv.lookup.mods."_s + k, value);
        EXPECT_EQ(ids(view->GetLookupModules(vols[0])), c.forA);
        EXPECT_EQ(ids(view->GetLookupModules(vols[1])), c.forB);
    }
    // Off, or never switched on: none.
    ini->WriteBool(kSec, u"dbv.lookup"_s, false);
    EXPECT_TRUE(view->GetLookupModules(vols[0]).isEmpty());
    ini->DeleteKey(kSec, u"dbv.lookup"_s);
    EXPECT_TRUE(view->GetLookupModules(vols[0]).isEmpty());

    // Each display keeps the shown Bible's (the first Bible's in parallel).
    ini->WriteBool(kSec, u"dbv.lookup"_s, true);
    ini->WriteBool(kSec, u"dbv.lookup.same"_s, false);
    ini->WriteString(kSec, u"dbv.lookup.mods.1"_s, b + u"|Smith"_s);
    ini->WriteString(kSec, u"dbv.lookup.mods.2"_s, a + u"|Strongs"_s);
    view->DisplayBibleVerse(V(43, 3, 16), vols[1]);
    EXPECT_EQ(ids(view->LookupModules()), (QStringList{u"Smith"_s}));
    view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), vols, QString(), false);
    EXPECT_EQ(ids(view->LookupModules()), (QStringList{u"Strongs"_s}));
    view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[1], false);
    EXPECT_EQ(ids(view->LookupModules()), (QStringList{u"Smith"_s}));
}

// A right-to-left Bible's interlinear range is read from the right.
TEST_F(BibleView, RightToLeftInterlinearStartsAtTheRightEnd)
{
    ini->WriteInteger(kSec, u"dbv.interl.rng"_s, 4);
    const auto restore = qScopeGuard([] { vols[0]->r2l = false; });
    for (const bool r2l : {true, false}) {
        SCOPED_TRACE(r2l ? "right to left" : "left to right");
        vols[0]->r2l = r2l;
        view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), vols[0], false);
        QScrollBar* h = view->Reader()->horizontalScrollBar();
        ASSERT_GT(h->maximum(), 0);
        EXPECT_EQ(h->value(), r2l ? h->maximum() : 0);
    }
}

// ---- Bible sets: the view's Bibles chosen from its settings ----

namespace {

class BibleViewSets : public qvtest::ScratchProgramTest<BibleViewSets> {
public:
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s, u"CCC"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        ASSERT_EQ(g_volMgr->volNbr(), 3);
        view = std::make_unique<TfmBibleView>();
        view->SetIniSection(kSec);
    }
    void TearDown() override
    {
        view.reset();
        ScratchProgramTest::TearDown();
    }
    TVolume* Vol(const QString& title) const { return g_volMgr->volumeFromTitle(title); }
    QStringList TabTitles() const
    {
        QStringList out;
        for (int i = 0; const TTlbxTabData* d = view->TabData(i); ++i)
            if (d->typ == vtSingle)
                out << d->vol->Title;
        return out;
    }

    std::unique_ptr<TfmBibleView> view;
};

}  // namespace

TEST_F(BibleViewSets, LoadVolumesTakesTheViewsSet)
{
    // No set: every visible Bible, in the manager's order.
    g_volMgr->SetDefaultVolume(Vol(u"AAA"_s));
    view->LoadVolumes();
    EXPECT_EQ(TabTitles(), (QStringList{u"AAA"_s, u"BBB"_s, u"CCC"_s}));
    EXPECT_EQ(view->DefaultVolume(), g_volMgr->DefaultVolume());
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"All Bibles"_s);

    // A saved set, in its own order.
    iniFile->WriteString(u"Bibles.Sets"_s, u"Two"_s, TVolumeManager::VolumesToString({Vol(u"CCC"_s), Vol(u"BBB"_s)}));
    iniFile->WriteString(kSec, u"dbv.current.bible.set.name"_s, u"Two"_s);
    view->LoadVolumes();
    EXPECT_EQ(TabTitles(), (QStringList{u"CCC"_s, u"BBB"_s}));
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"Two"_s);
    EXPECT_EQ(view->ActiveVolume(), Vol(u"CCC"_s));  // the default (AAA) is not in it: its first Bible

    // The view's own choice.
    iniFile->WriteString(kSec, u"dbv.current.bible.set.name"_s, UNSAVED_BIBLE_SET);
    iniFile->WriteString(kSec, u"dbv.vols.visible"_s, TVolumeManager::VolumesToString({Vol(u"BBB"_s)}));
    iniFile->WriteString(kSec, u"dbv.vols.order"_s,
                         TVolumeManager::VolumesToString({Vol(u"BBB"_s), Vol(u"AAA"_s), Vol(u"CCC"_s)}));
    view->LoadVolumes();
    EXPECT_EQ(TabTitles(), QStringList{u"BBB"_s});
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"Unnamed set"_s);

    // A name without an entry: all Bibles, the name kept.
    iniFile->WriteString(kSec, u"dbv.current.bible.set.name"_s, u"Gone"_s);
    view->LoadVolumes();
    EXPECT_EQ(TabTitles().size(), 3);
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"Gone"_s);

    // A set naming no installed Bible: all Bibles, the name dropped in
    // memory only.
    iniFile->WriteString(u"Bibles.Sets"_s, u"Old"_s, u"XXX,YYY"_s);
    iniFile->WriteString(kSec, u"dbv.current.bible.set.name"_s, u"Old"_s);
    view->LoadVolumes();
    EXPECT_EQ(TabTitles().size(), 3);
    EXPECT_EQ(view->GetCurrentBibleSetDescription(), u"All Bibles"_s);
    EXPECT_EQ(iniFile->ReadString(kSec, u"dbv.current.bible.set.name"_s, {}), u"Old"_s);
    EXPECT_TRUE(TabTitles().contains(view->ActiveVolume()->Title));
}

// ---- A whole Bible beside one without the Old Testament ----

namespace {

// "<folder>/<name>.nt": a Bible of the New Testament only, from Matthew 1:1
// on, each verse reading "Verse <index>" but John 3:16, which names the file
// (so a view shows which of two Bibles of one title it reads).
void WriteNewTestament(const QString& folder, const QString& name)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = OT_VERSE_COUNT + 1; vi <= VERSE_COUNT; ++vi)
        bytes += (vi == V(43, 3, 16) ? "For God so loved the world (" + name.toUtf8() + ".nt)"
                                     : "Verse " + QByteArray::number(vi)) +
                 "\r\n";
    qvtest::WriteAll(QDir(folder).filePath(name + u".nt"_s), bytes);
}

TVolume* MakeNewTestamentBible(const QString& folder, const QString& name)
{
    WriteNewTestament(folder, name);
    return new TVolume(std::make_unique<TBibleModule>(QDir(folder).filePath(name + u".nt"_s)), false, QStringList());
}

class BibleViewMissingVerse : public BibleView {
protected:
    static void SetUpTestSuite()
    {
        BibleView::SetUpTestSuite();
        nt = MakeNewTestamentBible(root->filePath(u"Bibles"_s), u"NTO"_s);
    }
    static void TearDownTestSuite()
    {
        delete nt;
        nt = nullptr;
        BibleView::TearDownTestSuite();
    }
    void SetUp() override
    {
        ini = std::make_unique<TMemIniFile>(root->filePath(u"view.ini"_s));
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        view->SetIni(ini.get());
        view->SetIniSection(kSec);
        view->InitializeWithVolumes({vols[0], nt}, vols[0]);
        view->show();
    }
    // What a reader's click on a tab does: the press on the tab bar.
    void ClickTab(int tab)
    {
        ASSERT_GE(tab, 0);
        QTabBar* bar = view->BibleTabs();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        // The view shows the tab once the press is over.
        QCoreApplication::processEvents();
    }
    // The replaced documents go, and the reader paints: every mark must lie
    // in the document the reader shows now.
    void SettleAndPaint()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        for (const QTextEdit::ExtraSelection& sel : view->Reader()->extraSelections())
            EXPECT_EQ(sel.cursor.document(), view->Reader()->document());
    }

    static inline TVolume* nt = nullptr;
};

}  // namespace

TEST_F(BibleViewMissingVerse, TabSwitchWhereOneBibleLacksTheVerse)
{
    enum Step { Whole, NewOnly, Compare, Interlinear };
    const struct {
        const char* name;
        QList<Step> steps;
    } cases[] = {
        {"to the Bible without it and back", {NewOnly, Whole, NewOnly, Whole}},
        {"to Compare and back", {Compare, Whole, Compare, Whole}},
        {"from the Bible without it to Compare", {NewOnly, Compare, NewOnly, Compare, Whole}},
        {"through the interlinear tab", {Interlinear, NewOnly, Interlinear, Compare, Whole}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view started from its section, as on a first start.
        SetUp();
        ini->WriteBool(kSec, u"dbv.paragraph.mode"_s, true);  // marks as shading
        ini->WriteString(kSec, BVKey::ParVolsVisHor, vols[0]->Title + u","_s + nt->Title);
        ini->WriteString(kSec, BVKey::CurrentVolume, vols[0]->Title);
        ini->WriteInteger(kSec, BVKey::CurrentVerse, 1);
        view->LoadSettings(ini.get(), kSec);
        SettleAndPaint();
        ASSERT_FALSE(view->Reader()->extraSelections().isEmpty());  // Genesis 1:1 is marked
        for (const Step step : c.steps) {
            switch (step) {
            case Whole: ClickTab(view->TabItemFromVolume(vols[0])); break;
            case NewOnly: ClickTab(view->TabItemFromVolume(nt)); break;
            case Compare: ClickTab(view->TabItemFromType(vtParallel)); break;
            case Interlinear: ClickTab(view->TabItemFromType(vtInterlinear)); break;
            }
            SettleAndPaint();
            EXPECT_EQ(view->VerseAbsolute(), 1);
        }
        EXPECT_EQ(view->ActiveVolume(), vols[0]);
        EXPECT_TRUE(view->Document()->toPlainText().contains(u"Verse 1"_s));
        EXPECT_FALSE(view->Reader()->extraSelections().isEmpty());
    }
}

// Leaving Column Text gives its tab back its short caption, so the tabs
// after it move left while the mouse is still down; the tab checked in the
// end must be the one pressed, and the view must show that tab's kind.
TEST_F(BibleViewMissingVerse, TheTabPressedAfterColumnTextIsTheTabShown)
{
    const struct {
        const char* name;
        TViewType typ;
    } cases[] = {
        {"Compare", vtParallel},
        {"Verse list", vtList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ini->WriteString(kSec, BVKey::ParVolsVisHor, vols[0]->Title + u","_s + nt->Title);
        ini->WriteString(kSec, BVKey::CurrentVolume, vols[0]->Title);
        ini->WriteInteger(kSec, BVKey::CurrentVerse, 1);
        view->LoadSettings(ini.get(), kSec);
        ClickTab(view->TabItemFromType(vtInterlinear));
        ASSERT_EQ(view->ViewType(), vtInterlinear);
        const int tab = view->TabItemFromType(c.typ);
        // Near the tab's right end, where the next tab lies once the
        // captions have moved.
        const QRect r = view->BibleTabs()->tabRect(tab);
        QTest::mouseClick(view->BibleTabs(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->ViewType(), c.typ);
        EXPECT_EQ(view->BibleTabs()->currentIndex(), tab);
        EXPECT_EQ(view->VerseAbsolute(), 1);
    }
}

// Compare with no Bible chosen for it (a first start) compares the view's
// own Bibles rather than saying that none of the chosen ones holds the
// verse; a choice once made wins. The stand-in is not saved as a choice.
TEST_F(BibleViewMissingVerse, CompareWithNothingChosenComparesTheViewsBibles)
{
    const struct {
        const char* name;
        QList<TVolume*> chosen;  // for the side-by-side arrangement
        QList<TVolume*> compared;
        QStringList shown, notShown;
    } cases[] = {
        {"nothing chosen", {}, {vols[0], nt}, {u"(AAA)"_s, u"(NTO.nt)"_s}, {}},
        {"the New Testament chosen", {nt}, {nt}, {u"(NTO.nt)"_s}, {u"(AAA)"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QString chosen = c.chosen.isEmpty() ? QString() : TVolumeManager::VolumesToString(c.chosen);
        ini->WriteString(kSec, BVKey::ParVolsVisHor, chosen);
        ini->WriteString(kSec, BVKey::CurrentVolume, vols[0]->Title);
        ini->WriteInteger(kSec, BVKey::CurrentVerse, V(43, 3, 16));
        view->LoadSettings(ini.get(), kSec);
        ClickTab(view->TabItemFromType(vtParallel));
        ASSERT_EQ(view->ViewType(), vtParallel);
        EXPECT_EQ(view->ValidParallelVolumes(), c.compared);
        const QString text = view->Document()->toPlainText();
        for (const QString& s : c.shown)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << " missing from: " << text.left(300).toStdString();
        for (const QString& s : c.notShown)
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
        EXPECT_EQ(view->History().Count(), 2);  // the first verse, then Compare
        view->SaveSettings(ini.get(), kSec);
        EXPECT_EQ(ini->ReadString(kSec, BVKey::ParVolsVisHor, u"?"_s), chosen);
    }

    // At a verse only the whole Bible holds, the view shows that verse.
    SetUp();
    ini->WriteString(kSec, BVKey::ParVolsVisHor, QString());
    ini->WriteString(kSec, BVKey::CurrentVolume, vols[0]->Title);
    ini->WriteInteger(kSec, BVKey::CurrentVerse, 1);
    view->LoadSettings(ini.get(), kSec);
    ClickTab(view->TabItemFromType(vtParallel));
    EXPECT_TRUE(view->Document()->toPlainText().contains(u"Verse 1"_s));
    EXPECT_FALSE(view->Document()->toPlainText().contains(u"None of the chosen Bibles"_s));
}

// ---- Two Bibles of one title ----

namespace {

// A whole Bible "kjv.ont" and a New Testament "kjv.nt": both have the title
// "kjv", and the New Testament sorts first.
class BibleViewSameTitle : public qvtest::ScratchProgramTest<BibleViewSameTitle> {
public:
    static QStringList Bibles() { return {u"kjv"_s}; }

protected:
    static void SetUpTestSuite()
    {
        ScratchProgramTest::SetUpTestSuite();
        WriteNewTestament(root->filePath(u"prog/Bibles"_s), u"kjv"_s);
    }
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        ASSERT_EQ(g_volMgr->volNbr(), 2);
        whole = g_volMgr->volumeFromPath(root->filePath(u"prog/Bibles/kjv.ont"_s));
        nt = g_volMgr->volumeFromPath(root->filePath(u"prog/Bibles/kjv.nt"_s));
        ASSERT_TRUE(whole && nt);
        ASSERT_EQ(whole->Title, nt->Title);
        ASSERT_EQ(g_volMgr->volumeFromTitle(whole->Title), nt) << "the title alone names the New Testament";
    }

    std::unique_ptr<TfmBibleView> NewView()
    {
        auto v = std::make_unique<TfmBibleView>();
        v->SetIni(iniFile.get());
        v->SetIniSection(kSec);
        v->LoadVolumes();
        return v;
    }

    TVolume* whole = nullptr;
    TVolume* nt = nullptr;
};

}  // namespace

TEST_F(BibleViewSameTitle, ARestoredViewShowsTheBibleItShowed)
{
    for (TVolume* shown : {whole, nt}) {
        SCOPED_TRACE(shown->GetPath().toStdString());
        iniFile->EraseSection(kSec);
        auto saved = NewView();
        saved->DisplayBibleVerse(V(43, 3, 16), shown);
        saved->SaveSettings(iniFile.get(), kSec);
        EXPECT_EQ(iniFile->ReadString(kSec, u"dbv.current.volume"_s, {}), u"kjv"_s) << "the title key as ever";

        auto restored = NewView();
        restored->LoadSettings(iniFile.get(), kSec);
        EXPECT_EQ(restored->ActiveVolume(), shown);
        EXPECT_EQ(restored->VerseAbsolute(), V(43, 3, 16));
    }

    // A file that is gone leaves the title, as a section of an earlier
    // version (title only) does; of the texts with that title the whole
    // Bible is taken over the part.
    iniFile->WriteString(kSec, u"dbv.current.volume.path"_s, root->filePath(u"prog/Bibles/gone/kjv.ont"_s));
    auto moved = NewView();
    moved->LoadSettings(iniFile.get(), kSec);
    EXPECT_EQ(moved->ActiveVolume(), whole);
}

// The floating header names the parallel columns over the reader and stays
// there as the reader scrolls; stacked Bibles and the single kind have none.
TEST_F(BibleView, FloatingHeaderNamesTheParallelColumns)
{
    view->resize(700, 400);
    view->show();
    view->DisplayBibleVerseParallel(_VsRefArray(V(19, 119, 1)), vols, QString(), false);
    QApplication::processEvents();
    TFlashHeader* header = view->FlashHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->isVisible());
    EXPECT_EQ(header->Titles(), (QStringList{u" "_s + vols[0]->Description + u" "_s,
                                             u" "_s + vols[1]->Description + u" "_s}));
    ASSERT_EQ(header->TitleRects().size(), 2);
    EXPECT_LT(header->TitleRects()[0].right(), header->TitleRects()[1].left() + 1);
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->geometry().top(), view->Reader()->viewport()->geometry().top());
    EXPECT_EQ(header->TitleRects().size(), 2);

    ini->WriteBool(kSec, u"dbv.par.vertical"_s, true);
    view->DisplayBibleVerseParallel(_VsRefArray(V(19, 119, 1)), vols, QString(), false);
    EXPECT_FALSE(header->isVisible());
    ini->WriteBool(kSec, u"dbv.par.vertical"_s, false);
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    EXPECT_FALSE(header->isVisible());
}

// The page of a parallel view starts below the floating header, so the
// first line (the chapter's title) is readable at the top; without the
// header it starts at the top again.
TEST_F(BibleView, ThePageStartsBelowTheFloatingHeader)
{
    view->resize(700, 400);
    view->show();
    const auto firstLineTop = [this] {
        QTextDocument* doc = view->Reader()->document();
        return doc->documentLayout()->blockBoundingRect(doc->firstBlock()).top() -
               view->Reader()->verticalScrollBar()->value();
    };
    view->DisplayBibleVerseParallel(_VsRefArray(V(1, 1, 1)), vols, QString(), false);
    QApplication::processEvents();
    TFlashHeader* header = view->FlashHeader();
    ASSERT_TRUE(header && header->isVisible());
    view->Reader()->verticalScrollBar()->setValue(0);
    EXPECT_GE(firstLineTop(), header->height());

    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    QApplication::processEvents();
    ASSERT_FALSE(header->isVisible());
    view->Reader()->verticalScrollBar()->setValue(0);
    EXPECT_LT(firstLineTop(), header->height());
}

// A Bible whose verse rules were refused says so in its tab's hint.
TEST_F(BibleView, ATabOfABibleWithRefusedRulesSaysSo)
{
    const QString file = root->filePath(u"Bibles/ManyRules.nt"_s);
    qvtest::WriteAll(file, qvtest::NewTestamentWithVerseRules(TVolume::kMaxVerseRules + 1));
    TVolume many(std::make_unique<TBibleModule>(file), false, {});
    ASSERT_FALSE(many.RefusedRules().isEmpty());
    auto v = std::make_unique<TfmBibleView>();
    v->SetIni(ini.get());
    v->SetIniSection(kSec);
    v->InitializeWithVolumes({vols[0], &many}, vols[0]);
    const int manyTab = v->TabItemFromVolume(&many);
    ASSERT_GE(manyTab, 0);
    EXPECT_TRUE(v->BibleTabs()->tabToolTip(manyTab).contains(many.RefusedRules()));
    EXPECT_FALSE(v->BibleTabs()->tabToolTip(v->TabItemFromVolume(vols[0])).contains(u"verse rules"_s));
}

// The navigation toolbar's visibility is the reader's choice: the list kind
// hides the bar while it shows, but a view closed in that kind comes back
// with the bar as the reader had it.
TEST_F(BibleView, NavigationToolbarComesBackAsTheReaderLeftIt)
{
    const struct {
        const char* name;
        bool shown;
        bool closedInList;
    } cases[] = {
        {"shown, closed in the list kind", true, true},
        {"hidden, closed in the list kind", false, true},
        {"shown, closed in the single kind", true, false},
        {"hidden, closed in the single kind", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->EraseSection(kSec);
        ini->WriteBool(kSec, u"dbv.tlb"_s, c.shown);
        auto v = NewView();
        v->LoadSettings(ini.get(), kSec);
        auto* bar = v->findChild<QToolBar*>(u"tlbxBible"_s);
        ASSERT_TRUE(bar);
        EXPECT_EQ(!bar->isHidden(), c.shown);
        if (c.closedInList)
            v->DisplayVerseList(false);
        v->SaveSettings(ini.get(), kSec);
        EXPECT_EQ(ini->ReadBool(kSec, u"dbv.tlb"_s, !c.shown), c.shown);

        auto restored = NewView();
        restored->LoadSettings(ini.get(), kSec);
        EXPECT_EQ(restored->ViewType(), c.closedInList ? vtList : vtSingle);
        restored->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        auto* restoredBar = restored->findChild<QToolBar*>(u"tlbxBible"_s);
        ASSERT_TRUE(restoredBar);
        EXPECT_EQ(!restoredBar->isHidden(), c.shown);
    }
}

// The toolbar switch flips the reader's choice, which is what is saved: in a
// view not on screen and in the list kind (which hides the bar while it
// shows) as well as in a plain view.
TEST_F(BibleView, ToolbarSwitchFlipsTheSavedChoice)
{
    const struct {
        const char* name;
        bool onScreen;
        bool inList;
    } cases[] = {
        {"view on screen", true, false},
        {"view not on screen", false, false},
        {"list kind", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->EraseSection(kSec);
        auto v = NewView();
        v->LoadSettings(ini.get(), kSec);
        if (!c.onScreen)
            v->hide();
        if (c.inList)
            v->DisplayVerseList(false);
        auto* bar = v->findChild<QToolBar*>(u"tlbxBible"_s);
        ASSERT_TRUE(bar);
        for (const bool chosen : {false, true}) {
            SCOPED_TRACE(chosen);
            v->actShowHideViewerIcons->trigger();
            v->SaveSettings(ini.get(), kSec);
            EXPECT_EQ(ini->ReadBool(kSec, u"dbv.tlb"_s, !chosen), chosen);
            // The list kind keeps the bar away while it shows.
            EXPECT_EQ(!bar->isHidden(), chosen && !c.inList);
        }
    }
}

// A page that says the Bible lacks the verse is no place of the history:
// Back from it returns to the place read before it, and that place keeps
// its verse for later steps.
TEST_F(BibleView, BackFromAVerseTheBibleLacksReturnsToThePlaceBefore)
{
    const QString file = root->filePath(u"Bibles/NtOnly.nt"_s);
    qvtest::WriteAll(file, qvtest::NewTestamentWithVerseRules(0));
    TVolume nt(std::make_unique<TBibleModule>(file), false, {});
    ASSERT_FALSE(nt.isVerseValid(V(1, 1, 1)));
    ASSERT_TRUE(nt.isVerseValid(V(43, 3, 16)));

    const struct {
        const char* name;
        QList<int> before;  // the places read before the missing verse
    } cases[] = {
        {"one place before", {V(43, 3, 16)}},
        {"two places before", {V(43, 1, 1), V(43, 3, 16)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = NewView();
        v->InitializeWithVolumes({vols[0], &nt}, vols[0]);
        for (int vi : c.before)
            v->DisplayBibleVerse(vi, &nt);
        v->DisplayBibleVerse(V(1, 1, 1), &nt);
        ASSERT_TRUE(v->Document()->toPlainText().contains(u"does not contain"_s));

        EXPECT_TRUE(v->History().CanGoBack());
        v->actBibleHistoryBackExecute();
        EXPECT_EQ(v->VerseAbsolute(), V(43, 3, 16));
        EXPECT_EQ(v->ActiveVolume(), &nt);
        EXPECT_FALSE(v->Document()->toPlainText().contains(u"does not contain"_s));
        EXPECT_EQ(v->History().Count(), c.before.size());
        if (c.before.size() < 2)
            continue;
        // Back once more and forward again: John 3 is still John 3.
        v->actBibleHistoryBackExecute();
        EXPECT_EQ(v->VerseAbsolute(), V(43, 1, 1));
        v->actBibleHistoryNextExecute();
        EXPECT_EQ(v->VerseAbsolute(), V(43, 3, 16));
    }
}

namespace {

// The current verse's top in the reader's viewport (viewport pixels).
int VerseTopInViewport(TfmBibleView& view, int n)
{
    return int(VerseY(view, n)) - view.Reader()->verticalScrollBar()->value();
}

}  // namespace

// A refresh in place (what Options -> OK asks of every view) keeps the
// current verse where it stood, also when the new options lay the chapter
// out anew.
TEST_F(BibleView, RefreshInPlaceKeepsTheCurrentVerseWhereItStood)
{
    const struct {
        const char* name;
        bool paragraphsBefore;
        bool paragraphsAfter;
    } cases[] = {
        {"nothing changed", false, false},
        {"verses become paragraphs", false, true},
        {"paragraphs become verse lines", true, false},
    };
    const int verse = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->WriteBool(kSec, u"dbv.paragraph.mode"_s, c.paragraphsBefore);
        view->DisplayBibleVerse(V(19, 119, verse), vols[0]);
        QApplication::processEvents();
        const int h = view->Reader()->viewport()->height();
        const int before = VerseTopInViewport(*view, verse);
        ASSERT_GE(before, 0);
        ASSERT_LT(before, h);
        ASSERT_GT(view->Reader()->verticalScrollBar()->value(), 0);

        ini->WriteBool(kSec, u"dbv.paragraph.mode"_s, c.paragraphsAfter);
        view->RefreshView();
        QApplication::processEvents();
        EXPECT_EQ(view->VerseAbsolute(), V(19, 119, verse));
        const int after = VerseTopInViewport(*view, verse);
        EXPECT_GE(after, 0);
        EXPECT_LT(after, h);
        // Where it stood, unless the shorter text ends before: then at the end.
        QScrollBar* bar = view->Reader()->verticalScrollBar();
        if (bar->value() < bar->maximum()) {
            EXPECT_NEAR(after, before, view->Reader()->fontMetrics().height());
        }
    }
}

// The zoom is one for the reader and its verse list: the list takes the
// view's at creation, each takes the other's change, and the view's section
// keeps it for the next start.
TEST_F(BibleView, ZoomIsSharedWithTheVerseListAndKeptInTheSection)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const int start = view->Ppi();
    view->actBibleZoomInExecute();
    view->actBibleZoomInExecute();
    ASSERT_EQ(view->Ppi(), start + 8);

    view->DisplayVerseList(false);
    ASSERT_TRUE(view->VerseList());
    EXPECT_EQ(view->VerseList()->Zoom(), start + 8) << "the list takes the view's zoom";
    view->VerseList()->ZoomIn();
    EXPECT_EQ(view->Ppi(), start + 14) << "the view takes the list's zoom";
    view->SaveSettings(ini.get(), kSec);
    EXPECT_EQ(ini->ReadInteger(kSec, u"dbv.ppi"_s, 0), start + 14);

    auto restored = NewView();
    restored->LoadSettings(ini.get(), kSec);
    ASSERT_EQ(restored->ViewType(), vtList);
    EXPECT_EQ(restored->Ppi(), start + 14);
    ASSERT_TRUE(restored->VerseList());
    EXPECT_EQ(restored->VerseList()->Zoom(), start + 14);

    restored->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    restored->actBibleZoomOutExecute();
    EXPECT_EQ(restored->VerseList()->Zoom(), start + 10) << "an existing list follows the view";
}

// ---- The chapter in sight first ----

namespace {

// The reader's document as it stands (the view's Document() completes a
// chapter's beginning).
const TRichDoc& Shown(TfmBibleView& view) { return *TRichDoc::of(view.Reader()->document()); }

bool HoldsVerse(const TRichDoc& doc, int n)
{
    return RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(n), doc.root()).has_value();
}

// Where verse n starts in the reader's viewport; none when the shown
// document lacks it.
std::optional<qreal> VerseTop(TfmBibleView& view, int n)
{
    const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(n), Shown(view).root());
    const std::optional<qreal> y = cp ? RvBibleUtil::CheckpointY(*cp) : std::nullopt;
    if (!y)
        return std::nullopt;
    return *y - view.Reader()->verticalScrollBar()->value();
}

bool InSight(TfmBibleView& view, int n)
{
    const std::optional<qreal> top = VerseTop(view, n);
    return top && *top >= 0 && *top < view.Reader()->viewport()->height();
}

bool WaitForWholeChapter(TfmBibleView& view)
{
    return QTest::qWaitFor([&] { return view.ChapterComplete(); }, 5000);
}

// Psalm 119 (176 verses) reached from Psalm 118 with the view's Next
// chapter, shown in sight first: the view learns how many verses fill the
// reader, so a beginning that fell short the first time is longer the next.
bool MoveToPsalm119Beginning(TfmBibleView& view, TVolume* vol)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        view.DisplayBibleVerse(V(19, 118, 1), vol);
        if (!WaitForWholeChapter(view))
            return false;
        view.actBibleNextChapterExecute();
        if (!view.ChapterComplete())
            return view.Chapter() == GlobalUtils::chapterIndexFromChapter(19, 119);
    }
    return false;
}

const QString kLastVerseOfPsalm119 = u"Verse %1"_s.arg(V(19, 119, 176));

}  // namespace

// A move to a long chapter shows the chapter's beginning with the verse in
// sight, then the whole chapter at the event loop's next turn, in the same
// place: the verses in sight stand where they stood, a selection made in
// the beginning stays, and the move counts as one render, with its
// beginning.
TEST_F(BibleView, AChapterMoveShowsItsBeginningFirstAndTheWholeChapterInPlaceAfter)
{
    view->DisplayBibleVerse(V(19, 118, 1), vols[0]);
    ASSERT_TRUE(WaitForWholeChapter(*view));
    const int renders = view->RenderCount();
    ASSERT_TRUE(MoveToPsalm119Beginning(*view, vols[0]));
    const int rendersBefore = view->RenderCount();
    EXPECT_GT(rendersBefore, renders);
    const QString selected = u"Verse %1"_s.arg(V(19, 119, 3));
    QTextCursor cur = Shown(*view).find(selected);
    ASSERT_FALSE(cur.isNull());
    view->Reader()->setTextCursor(cur);
    EXPECT_TRUE(HoldsVerse(Shown(*view), 1));
    EXPECT_FALSE(HoldsVerse(Shown(*view), 176));
    EXPECT_TRUE(InSight(*view, 1));
    QList<std::optional<qreal>> tops;
    for (int n = 1; n <= 12; ++n)
        tops << VerseTop(*view, n);
    const int scroll = view->Reader()->verticalScrollBar()->value();
    const QTextDocument* shown = view->Reader()->document();

    ASSERT_TRUE(WaitForWholeChapter(*view));
    EXPECT_EQ(view->Reader()->document(), shown) << "the rest appended, not a second document";
    EXPECT_TRUE(HoldsVerse(Shown(*view), 176));
    EXPECT_TRUE(Shown(*view).toPlainText().contains(kLastVerseOfPsalm119));
    EXPECT_EQ(view->Reader()->verticalScrollBar()->value(), scroll);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(VerseTop(*view, n), tops[n - 1]) << "verse " << n;
    EXPECT_EQ(view->Reader()->textCursor().selectedText(), selected);
    EXPECT_EQ(view->RenderCount(), rendersBefore);

    // A verse in the middle: in sight in the beginning, and where it stood
    // in the whole chapter.
    view->DisplayBibleVerse(V(19, 119, 100), vols[0]);
    if (!view->ChapterComplete()) {
        EXPECT_FALSE(HoldsVerse(Shown(*view), 176));
        ASSERT_TRUE(InSight(*view, 100));
        const std::optional<qreal> top = VerseTop(*view, 100);
        ASSERT_TRUE(WaitForWholeChapter(*view));
        EXPECT_EQ(VerseTop(*view, 100), top);
    }
    EXPECT_TRUE(InSight(*view, 100));
    EXPECT_TRUE(HoldsVerse(Shown(*view), 176));
}

// Whatever reads more of the chapter than its beginning holds completes it
// first, at once: copying, selecting all, printing, the reader's keys,
// wheel and scroll bar, the verse under a point, a verse of the chapter
// moved to in place, a refresh, the list kind, a resize, the document
// asked for.
TEST_F(BibleView, WhatReadsTheWholeChapterCompletesItsBeginningFirst)
{
    TFakePrintPreview preview;
    QString printed;
    preview.atLoad = [&] { printed = preview.source ? preview.source->toPlainText() : QString(); };
    const TScopedStudyToolServices bound(TStudyToolServices{.PrintPreview = [&] { return &preview; }});
    const auto selectedAll = [](TfmBibleView& v) {
        return v.Reader()->textCursor().selectedText().contains(kLastVerseOfPsalm119);
    };
    const struct {
        const char* name;
        std::function<void(TfmBibleView&)> action;
        std::function<bool(TfmBibleView&)> sawWhole;
    } cases[] = {
        {"Select all of the reader's menu", [](TfmBibleView& v) { v.OnHtmlRightClick(101); }, selectedAll},
        {"Ctrl+A in the reader",
         [](TfmBibleView& v) { QTest::keyClick(v.Reader(), Qt::Key_A, Qt::ControlModifier); }, selectedAll},
        {"printing", [](TfmBibleView& v) { v.actBiblePrintTextExecute(); },
         [&](TfmBibleView&) { return printed.contains(kLastVerseOfPsalm119); }},
        {"the wheel",
         [](TfmBibleView& v) {
             QWheelEvent e(QPointF(20, 20), v.Reader()->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                           QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(v.Reader()->viewport(), &e);
         },
         [](TfmBibleView& v) { return v.Reader()->verticalScrollBar()->value() > 0; }},
        {"the scroll bar",
         [](TfmBibleView& v) {
             QScrollBar* bar = v.Reader()->verticalScrollBar();
             QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
             QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
         },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"a mouse press in the text",
         [](TfmBibleView& v) {
             // In the left margin, low in the reader: no link there.
             QWidget* viewport = v.Reader()->viewport();
             QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(2, viewport->height() - 20));
             QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(2, viewport->height() - 20));
         },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"the verse under a point", [](TfmBibleView& v) { v.GetVerseNumber(10, 10, v.Reader()); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"a verse past the beginning moved to in place", [](TfmBibleView& v) { v.SetVerse(150); },
         [](TfmBibleView& v) { return InSight(v, 150); }},
        {"a refresh", [](TfmBibleView& v) { v.RefreshView(); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176) && InSight(v, 1); }},
        {"the list kind", [](TfmBibleView& v) { v.DisplayVerseList(false); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"a resize", [](TfmBibleView& v) { v.resize(640, 460); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"the document asked for", [](TfmBibleView& v) { v.Document(); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"Ctrl+A, then Copy of the reader's menu",
         [](TfmBibleView& v) {
             QGuiApplication::clipboard()->clear();
             QTest::keyClick(v.Reader(), Qt::Key_A, Qt::ControlModifier);
             v.OnHtmlRightClick(100);
         },
         [](TfmBibleView&) { return QGuiApplication::clipboard()->text().contains(kLastVerseOfPsalm119); }},
        {"a deferral of displays (the Bible's settings may change in it)",
         [](TfmBibleView& v) { TfmBibleView::TDisplayDeferral(&v).End(); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
        {"a display of no Bible",
         [](TfmBibleView& v) { v.DisplayBibleVerse(_VsRefArray(V(19, 119, 1)), nullptr, false); },
         [](TfmBibleView& v) { return HoldsVerse(Shown(v), 176); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = NewView();
        ASSERT_TRUE(MoveToPsalm119Beginning(*view, vols[0]));
        c.action(*view);
        EXPECT_TRUE(view->ChapterComplete());
        EXPECT_TRUE(c.sawWhole(*view));
        // Nothing is left to complete afterwards.
        const QTextDocument* whole = view->Reader()->document();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->Reader()->document(), whole);
    }
}

// A second move before the chapter is whole: the reader ends with the
// second chapter, never with the first completed over it nor with half of
// either, and the second move counts once.
TEST_F(BibleView, ASecondMoveBeforeTheChapterIsWholeReplacesItsBeginning)
{
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "on to Psalm 120" : "back to Psalm 118");
        ASSERT_TRUE(MoveToPsalm119Beginning(*view, vols[0]));
        const int renders = view->RenderCount();
        if (forward)
            view->actBibleNextChapterExecute();
        else
            view->actBiblePrevChapterExecute();
        const int psalm = forward ? 120 : 118;
        ASSERT_TRUE(WaitForWholeChapter(*view));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->Chapter(), GlobalUtils::chapterIndexFromChapter(19, psalm));
        const QString text = Shown(*view).toPlainText();
        EXPECT_TRUE(text.contains(u"Verse %1"_s.arg(V(19, psalm, 1))));
        EXPECT_FALSE(text.contains(u"Verse %1"_s.arg(V(19, 119, 1))));
        EXPECT_EQ(view->RenderCount(), renders + 1);
    }
}

// The marks the reader drew over the beginning (the verse under the mouse)
// find the verses the rest brought: nothing of the beginning's layout stays
// behind.
TEST_F(BibleView, MarksReachTheVersesTheRestOfAChapterBrought)
{
    ini->WriteBool(kSec, u"dbv.paragraph.mode"_s, false);
    ASSERT_TRUE(MoveToPsalm119Beginning(*view, vols[0]));
    ASSERT_NE(view->Marks(), nullptr);
    view->Reader()->viewport()->grab();  // the marks are taken as the reader paints
    ASSERT_TRUE(WaitForWholeChapter(*view));
    view->SetVerse(170);
    ASSERT_TRUE(InSight(*view, 170));
    Hover(*view, ViewportPointOf(*view, PosOf(*view, u"Verse %1"_s.arg(V(19, 119, 171))) + 2));
    ASSERT_EQ(view->CurrentHoverVerse(), 171);
    view->Reader()->viewport()->grab();
    EXPECT_FALSE(view->Marks()->HoverParagraphs().isEmpty());
}

// The chapter shown before a move is freed after the beginning's first
// frame, once the rest is in; a second move before that frees it too.
TEST_F(BibleView, TheChapterShownBeforeAMoveIsFreedOnceTheNextIsWhole)
{
    for (const bool secondMove : {false, true}) {
        SCOPED_TRACE(secondMove ? "a second move first" : "the rest");
        // The view learns how many verses fill the reader: a beginning that
        // fell short (completed at once) is longer the next time.
        QPointer<QTextDocument> before;
        for (int attempt = 0; attempt < 4 && (attempt == 0 || view->ChapterComplete()); ++attempt) {
            view->DisplayBibleVerse(V(19, 118, 1), vols[0]);
            ASSERT_TRUE(WaitForWholeChapter(*view));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            before = view->Reader()->document();
            view->actBibleNextChapterExecute();
        }
        ASSERT_FALSE(view->ChapterComplete());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(before.isNull()) << "kept past the frame";
        if (secondMove)
            view->actBibleNextChapterExecute();
        ASSERT_TRUE(WaitForWholeChapter(*view));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(before.isNull());
    }
}

// A view closed while it shows a chapter's beginning goes quietly: nothing
// is completed into a reader that is gone.
TEST_F(BibleView, AViewClosedBeforeTheChapterIsWholeGoesQuietly)
{
    ASSERT_TRUE(MoveToPsalm119Beginning(*view, vols[0]));
    view.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SUCCEED();
}

// A fresh view in a tall reader: the first beginning it renders (sixteen
// short verses past the verse) falls short of the reader's bottom edge, so
// the reader could not scroll the verse to its place and the chapter is
// completed at once. The verse then stood where the short document had
// let it, not where the whole chapter puts it.
TEST_F(BibleView, ABeginningTooShortForTheReaderLeavesTheVerseWhereTheWholeChapterPutsIt)
{
    for (const int height : {400, 1000})
        for (const int verse : {30, 100, 150}) {
            SCOPED_TRACE(u"height %1, verse %2"_s.arg(height).arg(verse).toStdString());
            auto v = NewView();
            v->resize(600, height);
            v->DisplayBibleVerse(V(19, 119, verse), vols[0]);
            ASSERT_TRUE(WaitForWholeChapter(*v));
            const std::optional<qreal> top = VerseTop(*v, verse);
            ASSERT_TRUE(top);
            v->ReSelectVerse();  // the place the whole chapter gives it
            EXPECT_EQ(top, VerseTop(*v, verse));
        }
}

// Back and Next return to where the reader had scrolled in a long chapter,
// past the beginning a move renders first: the place was set on the
// beginning (the scroll bar stopped at its end) and kept when the rest came.
TEST_F(BibleView, HistoryReturnsToAPlacePastAChaptersBeginning)
{
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    ASSERT_TRUE(WaitForWholeChapter(*view));
    QScrollBar* bar = view->Reader()->verticalScrollBar();
    bar->setValue(bar->maximum() * 2 / 3);
    const int deep = bar->value();
    ASSERT_GT(deep, 1000);
    view->DisplayBibleVerse(V(43, 3, 1), vols[0]);
    ASSERT_TRUE(WaitForWholeChapter(*view));
    view->DisplayBibleVerse(V(19, 119, 1), vols[0]);
    ASSERT_TRUE(WaitForWholeChapter(*view));
    bar->setValue(deep);
    view->DisplayBibleVerse(V(43, 3, 1), vols[0]);
    ASSERT_TRUE(WaitForWholeChapter(*view));

    view->actBibleHistoryBackExecute();
    EXPECT_EQ(bar->value(), deep) << "back";
    ASSERT_TRUE(WaitForWholeChapter(*view));
    EXPECT_EQ(bar->value(), deep) << "back, the chapter whole";
    view->actBibleHistoryBackExecute();  // John 3
    ASSERT_TRUE(WaitForWholeChapter(*view));
    view->actBibleHistoryNextExecute();
    ASSERT_TRUE(WaitForWholeChapter(*view));
    EXPECT_EQ(bar->value(), deep) << "next";
}
