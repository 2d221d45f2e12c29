/*
 * Drives a real Bible view through what a reader does with links and words: clicking, hovering,
 * turning the wheel. Most tests put a one-link document into a separate text browser with ShowLink
 * and hand it to the view's readerJump or HandleHyperlink, then look at the verse shown, at the
 * addresses collected or at a fake tip window. The outside world is replaced through scoped link
 * services, so no browser starts and no tip appears on screen. Settings go through the global ini
 * file, under the section name that the view was given.
 */
#include "qvReaderLinks.h"

#include "qvBibleView.h"
#include "qvDocVocabulary.h"
#include "qvModule.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvSelectBibles.h"
#include "qvTestBibles.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The fixture gives the view this section name, so a value a test writes under it is one the view
// reads for itself.
const QString kSec = u"tlbx.fmBibleView1"_s;

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

// A tip window that keeps what it was asked.
class TFakeTip : public ITipWindow {
public:
    bool GetCanRender() const override { return true; }
    bool IsActiveWindow() const override { return false; }
    bool IsVisible() const override { return shown; }
    QRect Geometry() const override { return {}; }
    void PrepareFor(TTipsContentType) override
    {
        // The throw comes before the document is replaced, so the failure leaves the earlier
        // content in place and nothing counted as displayed.
        if (failPrepare)
            throw std::runtime_error("no style sheet");
        // A new document for each preparation keeps an earlier popup's text out of the next one.
        // It also ends the life of the old document, so a reference taken from Content() must not
        // be kept across this call.
        doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    }
    TRichDoc& Content() override { return *doc; }
    void DisplayMe(QWidget*) override
    {
        ++displays;
        shown = true;
        // The text is copied at the moment of display; later changes to the document do not alter
        // what a test compares.
        text = doc->toPlainText();
    }
    void HideMe(int) override { shown = false; }
    void ActivateWindow() override {}
    void BindLinkClick(TfmBibleView* v) override { linkView = v; }
    void SetCacheTID(qint64 id) override { tid = id; }
    qint64 CacheTID() const override { return tid; }
    void SetAnchor(const QString&) override {}

    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    bool failPrepare = false;
    bool shown = false;
    int displays = 0;
    QString text;
    qint64 tid = -1;
    TfmBibleView* linkView = nullptr;
};

// The scratch program with its two Bibles is built once for the suite, since writing it is the
// same for every test. The volume manager, the services and the view are made anew for each test,
// so the displayed verse and the bindings do not leak from one test into the next.
class ReaderLinks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {u"aaa"_s, u"bbb"_s});
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        delete root;
    }
    void SetUp() override
    {
        // The manager has to run before the titles can be looked up, and the volumes must exist
        // before the view is initialised with them.
        qvtest::StartVolumeManager(root->path());
        vols = {g_volMgr->volumeFromTitle(u"aaa"_s), g_volMgr->volumeFromTitle(u"bbb"_s)};
        ASSERT_TRUE(vols[0] && vols[1]);
        TReaderLinkServices services;
        services.TipWindow = tip;
        // Addresses are collected instead of opened. Returning true reports success, so the view
        // sees the same answer as after a real opening.
        services.OpenUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        binding = std::make_unique<TScopedReaderLinkServices>(std::move(services));
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        view->SetIni(iniFile.get());
        view->SetIniSection(kSec);
        view->InitializeWithVolumes(vols, vols[0]);
        view->show();
        browser.resize(400, 200);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the view was handed volumes that came from the manager and works
        // with the bound services, so it goes first and the manager last.
        view.reset();
        binding.reset();
        qvtest::StopVolumeManager();
    }

    // A document of one link item: text in a link style, tag the target.
    void ShowLink(const QString& tag, const QString& text = u"the link"_s)
    {
        // The browser is the document's parent, so the document is freed with the browser at the
        // latest and needs no owner in the test.
        auto* doc = new TRichDoc(NewBibleStyleSheet(), &browser);
        doc->appendText(doc->root(), text, TS_CHAPTER_LINKS, 0, TRichStart::NewParagraph, tag);
        browser.setDocument(doc);
        // A fixed width makes the layout compute the block rectangle that FirstCharacter reads.
        doc->setTextWidth(400);
    }
    // The document point of the middle of the first character.
    QPointF FirstCharacter() const
    {
        const QTextBlock b = browser.document()->firstBlock();
        const QRectF r = browser.document()->documentLayout()->blockBoundingRect(b);
        // Four pixels in from the left edge lands inside the first character rather than on its
        // border, and half the height is the middle of the one-line block.
        return r.topLeft() + QPointF(4, r.height() / 2);
    }
    // The document point of text in the view's reader.
    QPointF PointOf(const QString& text) const
    {
        QTextBrowser* reader = view->Reader();
        const QTextCursor c = reader->document()->find(text);
        EXPECT_FALSE(c.isNull());
        QTextCursor at(reader->document());
        // One position past the start puts the caret behind the first character, away from the
        // edge shared with the preceding text. cursorRect answers in viewport coordinates, so the
        // scroll bar values are added to get a document point.
        at.setPosition(c.selectionStart() + 1);
        const QRect r = reader->cursorRect(at);
        return QPointF(r.center()) +
               QPointF(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value());
    }

    static inline QTemporaryDir* root = nullptr;
    TVolumes vols;
    std::shared_ptr<TFakeTip> tip = std::make_shared<TFakeTip>();
    std::unique_ptr<TScopedReaderLinkServices> binding;
    std::unique_ptr<TfmBibleView> view;
    QTextBrowser browser;
    QStringList opened;
};

}  // namespace

TEST_F(ReaderLinks, OnlyWebAndMailAddressesReachTheOpener)
{
    const struct {
        const char* link;
        const char* opens;  // empty: nothing
    } cases[] = {
        {"file:///etc/passwd", ""},
        {"file:/etc/passwd", ""},
        {"../x.sh", ""},
        {"run.desktop", ""},
        {"/usr/bin/xterm", ""},
        {"myscheme://do?what=1", ""},
        {"smb://server/share", ""},
        {"javascript:alert(1)", ""},
        {"http:///etc/passwd", ""},
        {"http://example.org/a", "http://example.org/a"},
        {"HTTPS://example.org/", "https://example.org/"},
        {"mailto:reader@example.org", "mailto:reader@example.org"},
        {"note|https://example.org/b", "https://example.org/b"},
        {"\"https://example.org/q\"", "https://example.org/q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        ShowLink(QString::fromUtf8(c.link));
        // Going through the click, not just the address check, also shows that a refused link is
        // not passed to the opener by a later rule.
        view->readerJump(&browser, FirstCharacter());
        if (*c.opens)
            EXPECT_EQ(opened, QStringList{QString::fromUtf8(c.opens)});
        else
            EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
    }
    // A link item without a tag is followed by its visible text: the same rules.
    opened.clear();
    ShowLink(QString(), u"file:///etc/shadow"_s);
    view->readerJump(&browser, FirstCharacter());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ReaderLinks, SafeExternalUrlTable)
{
    EXPECT_TRUE(SafeExternalUrl(u"https://example.org"_s).isValid());
    EXPECT_TRUE(SafeExternalUrl(u"mailto:a@example.org"_s).isValid());
    // The scheme alone is not enough: a mail link needs an address behind it. The ftp case below
    // is a well-formed URL and fails on its scheme.
    EXPECT_FALSE(SafeExternalUrl(u"mailto:"_s).isValid());
    EXPECT_FALSE(SafeExternalUrl(u"ftp://example.org"_s).isValid());
    EXPECT_FALSE(SafeExternalUrl(u"x.sh"_s).isValid());
    EXPECT_FALSE(SafeExternalUrl(QString()).isValid());
}

TEST_F(ReaderLinks, VerseLinksAndReferencesShowTheVerseUnlessTheMainWindowTakesThem)
{
    // The handler reports through its last argument whether it took the link. The same link is
    // followed twice, first with take set, then without, so the answer is the one thing that
    // differs.
    int raised = 0;
    bool take = false;
    view->OnVerseLink = [&](TfmBibleView*, TBCV bcv, TVolume* vol, bool& handled) {
        ++raised;
        EXPECT_EQ(_VerseFromBCV(bcv), V(43, 3, 16));
        EXPECT_EQ(vol, nullptr);
        handled = take;
    };
    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    ShowLink(u"qv://bible.*?id=43.3.16"_s);
    take = true;
    view->readerJump(&browser, FirstCharacter());
    EXPECT_EQ(raised, 1);
    // The handler said it took the link, so the view must stay where it was. Had the view moved
    // here, the second jump would prove nothing.
    EXPECT_EQ(view->VerseAbsolute(), V(1, 1, 1));
    take = false;
    view->readerJump(&browser, FirstCharacter());
    EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 16));
    // The visible text of a link without a tag.
    view->OnVerseLink = nullptr;
    // The handler is removed before this link because it expects John 3:16 and would report a
    // failure for Genesis 1:3.
    ShowLink(QString(), u"Gen 1:3"_s);
    view->readerJump(&browser, FirstCharacter());
    EXPECT_EQ(view->VerseAbsolute(), V(1, 1, 3));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ReaderLinks, CommandsAreExactAndUnknownOnesDoNothing)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    ShowLink(u"cmd:viewCh:1"_s);
    view->readerJump(&browser, FirstCharacter());
    // Chapter 1 begins with absolute verse 1; the view started at John 3:16, so the move is
    // visible.
    EXPECT_EQ(view->VerseAbsolute(), 1);
    for (const char* bad : {"cmd:viewCh:x", "cmd:viewCh:1190", "cmd:rm -rf", "cmd:"}) {
        SCOPED_TRACE(bad);
        // Going back to John 3:16 before each bad command makes an unwanted move show up in its
        // own case instead of in a later one.
        view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
        ShowLink(QString::fromLatin1(bad));
        view->readerJump(&browser, FirstCharacter());
        EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 16));
    }
    // "CMD:" is no command: it falls through to the other rules and opens nothing.
    ShowLink(u"CMD:rpDone"_s);
    view->readerJump(&browser, FirstCharacter());
    EXPECT_TRUE(opened.isEmpty());
}

// The page that says no parallel Bibles are chosen links to the choice of
// parallel Bibles: the link opens that choice, not the Bible-sets menu.
TEST_F(ReaderLinks, ParallelSelectionCommandOpensTheParallelChoice)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    ShowLink(u"cmd:parallelSelectBible"_s);
    // Whatever pops up is noted and closed again (a menu would hold the
    // link's handler in its own event loop until then).
    QPointer<QWidget> popped;
    // A zero timer fires on the next turn of an event loop. That is the menu's own loop if the
    // handler blocks there, or the processEvents call below if it returns at once, so the test
    // ends either way.
    QTimer::singleShot(0, view.get(), [&] {
        popped = QApplication::activePopupWidget();
        if (popped)
            popped->close();
    });
    view->readerJump(&browser, FirstCharacter());
    QApplication::processEvents();
    ASSERT_NE(view->FormPopup(), nullptr);
    EXPECT_NE(view->SelectBiblesForm(), nullptr);
    // QPointer turns null if the widget is deleted on closing, so this also requires the popup to
    // survive being closed.
    EXPECT_EQ(popped.data(), static_cast<QWidget*>(view->FormPopup()));
}

TEST_F(ReaderLinks, CrossReferencePopupIsRenderedOnceForTheSameRange)
{
    ShowLink(u"qv://bible.*?id=43.3.16-43.3.18|_XREF_"_s);
    // The part refers to the document shown at this moment. ShowLink sets another document later,
    // which is why the second range builds a new part.
    const TRichPart part(browser.document());
    view->HandleHyperlink(part, 0, true);
    EXPECT_EQ(tip->displays, 1);
    EXPECT_TRUE(tip->text.contains(u"For God so loved the world (aaa)"_s)) << tip->text.toStdString();
    // Links inside the tip need a view to act on, so the view that opened the tip must have bound
    // itself to it.
    EXPECT_EQ(tip->linkView, view.get());
    // The tip shows that range already: nothing is rendered again.
    view->HandleHyperlink(part, 0, true);
    EXPECT_EQ(tip->displays, 1);
    // Another range is.
    ShowLink(u"qv://bible.*?id=1.1.1|_XREF_"_s);
    view->HandleHyperlink(TRichPart(browser.document()), 0, true);
    EXPECT_EQ(tip->displays, 2);
}

TEST_F(ReaderLinks, AnErrorWhilePreparingAPopupGoesToTheTraceNotTheReader)
{
    tip->failPrepare = true;
    ShowLink(u"qv://bible.*?id=43.3.16|_XREF_"_s);
    // PrepareFor throws a std::runtime_error here. It has to be caught inside HandleHyperlink,
    // because an exception must not travel through Qt's event delivery.
    EXPECT_NO_THROW(view->HandleHyperlink(TRichPart(browser.document()), 0, true));
    EXPECT_EQ(tip->displays, 0);
    // Links that do not parse show nothing either.
    tip->failPrepare = false;
    // With failPrepare off again, a display count of zero can only come from the links: one with
    // no content, one with an empty id and one naming a module that is not installed.
    for (const char* bad : {"qv://", "qv://bible.*?id=", "qv://nosuchmodule?tid=5"}) {
        SCOPED_TRACE(bad);
        ShowLink(QString::fromLatin1(bad));
        EXPECT_NO_THROW(view->HandleHyperlink(TRichPart(browser.document()), 0, true));
        EXPECT_EQ(tip->displays, 0);
    }
}

TEST_F(ReaderLinks, HoverTimerTakesTheLookupDelayANegativeOneAsNone)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const QPointF at = PointOf(u"For God so loved"_s);
    // The unset case must come first: values written by later cases stay in the ini file, and the
    // default of 300 could then no longer be seen.
    const struct {
        const char* delay;  // null: not set
        int interval;
    } cases[] = {{nullptr, 300}, {"120", 120}, {"0", 0}, {"-50", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay ? c.delay : "default");
        if (c.delay)
            iniFile->WriteString(kSec, u"dbv.lookup.delay"_s, QString::fromLatin1(c.delay));
        // The delay is read anew at each move, so the interval follows the setting without a new
        // view. No event loop runs between the move and the checks, so even a timer of 0 is still
        // active when it is looked at.
        view->readerMouseMove(view->Reader(), Qt::NoButton, Qt::NoModifier, at);
        EXPECT_TRUE(view->HoverTimerActive());
        EXPECT_EQ(view->HoverTimerInterval(), c.interval);
    }
    // The timer asks for the word popup once.
    int asked = 0;
    TReaderLinkServices services;
    services.TipWindow = tip;
    services.WordStudyView = [&](TfmBibleView* v, bool hover, QPoint) {
        EXPECT_EQ(v, view.get());
        EXPECT_TRUE(hover);
        ++asked;
    };
    // A second binding for the rest of this test, carrying the fixture's tip as well. As a local
    // it ends before TearDown releases the fixture's own, which keeps the two nested.
    TScopedReaderLinkServices word(std::move(services));
    // Calling the timer's handler directly avoids waiting, and shows that it stops the timer:
    // otherwise a resting mouse would ask for the popup again and again.
    view->WMTimer();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(view->HoverTimerActive());
}

TEST_F(ReaderLinks, WordClickValuesFollowTheOrderAndTheChecks)
{
    const QString tag = u"_STRONG_G25|_MORPH_V-AAI-3S|_LEMMA_agapao|verse:43.3.16"_s;
    // Each digit in the order picks one source: 1 the Strong's number, 2 the morphology, 3 the
    // lemma, 4 the clicked word. Other characters are skipped, so "5a2x1" acts as "21". Without
    // "all" the first value found ends the search, hence "4321" gives just "loved".
    const struct {
        const char* order;
        bool all;
        const char* unchecked;  // digit of an unchecked option, or ""
        QStringList values;
    } cases[] = {
        {"1234", true, "", {u"G25"_s, u"V-AAI-3S"_s, u"agapao"_s, u"loved"_s}},
        {"4321", true, "", {u"loved"_s, u"agapao"_s, u"V-AAI-3S"_s, u"G25"_s}},
        {"4321", false, "", {u"loved"_s}},
        {"5a2x1", true, "", {u"V-AAI-3S"_s, u"G25"_s}},
        {"1234", true, "1", {u"V-AAI-3S"_s, u"agapao"_s, u"loved"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        iniFile->WriteString(kSec, u"dbv.lookupoptions.order"_s, QString::fromLatin1(c.order));
        iniFile->WriteBool(kSec, u"dbv.lookupoptions.all"_s, c.all);
        // Four flags are written for each case, so an option switched off by an earlier case is on
        // again. With an empty unchecked string the comparison is against the terminating zero,
        // which equals no digit, and the options all stay on.
        for (const char d : {'1', '2', '3', '4'})
            iniFile->WriteBool(kSec, u"dbv.lookupoptions.checked."_s + QChar(d), *c.unchecked != d);
        EXPECT_EQ(view->WordClickValues(tag, u"loved"_s), c.values);
    }
    // A later Strong's marker when the first is missing; numbers are no values.
    iniFile->WriteString(kSec, u"dbv.lookupoptions.order"_s, u"14"_s);
    iniFile->WriteBool(kSec, u"dbv.lookupoptions.all"_s, true);
    iniFile->WriteBool(kSec, u"dbv.lookupoptions.checked.1"_s, true);
    EXPECT_EQ(view->WordClickValues(u"_STRONG2_G3588|"_s, u"12"_s), QStringList{u"G3588"_s});
    EXPECT_TRUE(view->WordClickValues(u"_STRONG_7|"_s, u"12"_s).isEmpty());
}

TEST_F(ReaderLinks, WheelZoomsWithCtrlAndMovesTheVerseWhenAsked)
{
    view->DisplayBibleVerse(V(43, 3, 16), vols[0]);
    const int ppi = view->Ppi();
    // 120 is one notch of a usual wheel. True means the view used the event; false, as for the
    // plain wheel below, leaves it to the reader for scrolling.
    EXPECT_TRUE(view->readerMouseWheel(Qt::ControlModifier, 120));
    EXPECT_GT(view->Ppi(), ppi);
    EXPECT_TRUE(view->readerMouseWheel(Qt::ControlModifier, -120));
    // One notch up and one down must cancel out exactly, or the size would drift with repeated
    // zooming.
    EXPECT_EQ(view->Ppi(), ppi);
    EXPECT_FALSE(view->readerMouseWheel(Qt::NoModifier, -120));
    iniFile->WriteBool(kSec, u"dbv.mwheel.moves.verse"_s, true);
    EXPECT_TRUE(view->readerMouseWheel(Qt::NoModifier, -120));
    // Turning the wheel towards the reader goes to the next verse, the same direction in which the
    // text would scroll.
    EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 17));
    EXPECT_TRUE(view->readerMouseWheel(Qt::NoModifier, 120));
    EXPECT_EQ(view->VerseAbsolute(), V(43, 3, 16));
}

// "Done" in a reading-plan marker stores the session read, tells the main
// window and ends the reading; "Close" ends it only.
TEST_F(ReaderLinks, ReadingPlanDoneAndCloseEndTheReading)
{
    QTemporaryDir dir;
    auto plan = TReadingPlan::Create(dir.filePath(u"p.rdp.qvm"_s), u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
    // Two sessions, so that the end of the test can show that finishing the first leaves the
    // second unread.
    plan->Populate({TBCVRs{_BCVRFromStr(u"1.1"_s)}, TBCVRs{_BCVRFromStr(u"1.2"_s)}}, {});
    const TReadingPlanSessions sessions = plan->GetSessions(true);
    ASSERT_EQ(sessions.size(), 2);
    QList<int> told;
    view->OnReadingPlanSessionChanged = [&](TfmBibleView*, TReadingPlan* p, int sid) {
        EXPECT_EQ(p, plan.get());
        told.append(sid);
    };
    view->DisplayBibleVerse(V(1, 1, 1), vols[0]);
    // The session given to the view holds a bare pointer to the plan. A reading therefore has to
    // be over, as both commands make it, before the plan goes out of scope at the end of the test.
    const auto reading = [&](const TReadingPlanSession& s) {
        return TRenderReadingSession{plan.get(), s.sid, s.URLs, s.done, s.day};
    };

    // Closing is tried before "Done" on the same session: the other way round, the session would
    // already be stored as read and the check for false could not hold.
    view->CurRPS = reading(sessions[0]);
    ShowLink(DocVocab::ReadingCloseCommandTag());
    view->readerJump(&browser, FirstCharacter());
    EXPECT_EQ(view->CurRPS.RP, nullptr);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(plan->GetSessions(true)[0].done);

    view->CurRPS = reading(sessions[0]);
    ShowLink(DocVocab::ReadingDoneCommandTag());
    view->readerJump(&browser, FirstCharacter());
    EXPECT_EQ(told, QList<int>{sessions[0].sid});
    EXPECT_EQ(view->CurRPS.RP, nullptr);
    // The sessions are fetched again because the list taken at the start is a copy that does not
    // follow the plan.
    EXPECT_TRUE(plan->GetSessions(true)[0].done);
    EXPECT_FALSE(plan->GetSessions(true)[1].done);
}
