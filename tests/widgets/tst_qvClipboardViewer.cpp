#include "qvClipboardViewer.h"

#include "qvDropShadow.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QDialog>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Finds a "reference" wherever the text holds "John" (its parsedText is the
// whole text). Its reading, on the monitor's worker, waits while the gate is
// shut, unless it is told to stop.
class TFakeContent : public IClipboardViewerContent {
public:
    std::shared_ptr<TRichStyleSheet> StyleSheet() override { return nullptr; }
    TRefFinder RefFinder() override
    {
        return [gate = gate, reads = reads](const QString& text, TRefScanBudget& budget) {
            ++*reads;
            while (!gate->load() && !(budget.stop && budget.stop()))
                QThread::msleep(1);
            QList<TBRef> refs;
            if (text.contains(u"John"_s)) {
                TBRef r;
                r.parsedText = text;
                r.bi = 43;
                refs << r;
            }
            return refs;
        };
    }
    bool Show(const QList<TBRef>& refs, TRichDoc& doc) override
    {
        if (refs.isEmpty())
            return false;
        const QString text = refs.first().parsedText;
        shown << text;
        doc.clear();
        if (headings) {
            // A heading whose checkpoint names the range, as the real
            // popup document has for every reference.
            doc.appendCheckpoint(doc.root(), {u"v0"_s, u"_QV_CMBCVR:43.3.16|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0"_s});
            doc.appendText(doc.root(), u"John 3:16"_s, 0);
        }
        doc.appendText(doc.root(), text, 0);
        return true;
    }
    int RefCount() const override { return 2; }
    QStringList Headings() const override { return {u"John 3:16"_s, u"John 3:17"_s}; }
    QList<int> Books() const override { return {43, 43}; }
    QString TranslationCaption() const override { return u"(fake)"_s; }
    bool Link(const QString&) override { return false; }
    bool Wheel(const QString&, int, TRichDoc&) override { return false; }
    void AppendAll() override {}
    bool PasteBack() override { return ++pastes > 0; }
    void ScrollTo(QWidget*, const QString& name) override { scrolledTo = name; }
    bool OpenPreferences() override { return preferences && preferences(); }
    std::function<bool()> preferences;  // the dialog; true for OK
    bool headings = false;
    // Shared with the readings, which may outlive a test's content.
    std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    QStringList shown;  // the texts whose references were shown
    int pastes = 0;
    QString scrolledTo;
};

class ClipboardViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini.WriteBool(u"clipview"_s, u"showed.init.notice"_s, true);
        viewer = std::make_unique<TfrmClipboardViewer>(&ini, &content);
        viewer->PointerOverride = [this] { return pointer; };
        viewer->WorkAreaOverride = [](const QPoint&) { return QRect(0, 0, 1000, 700); };
        viewer->ShiftHeldOverride = [] { return false; };
        viewer->Core().Clock = [this] { return now; };
    }
    // Another program copies text (the clock moves on a second first); the
    // monitor's examination of it is waited for.
    void Copy(const QString& text, bool waitForExamination = true)
    {
        now += 1000;
        QApplication::clipboard()->setText(text);
        QApplication::processEvents();
        if (waitForExamination)
            WaitForExamination();
    }
    // Handles events until the reading running has come back.
    void WaitForExamination()
    {
        QSignalSpy finished(viewer.get(), &TfrmClipboardViewer::ExaminationFinished);
        while (viewer->Examining() && finished.wait(5000)) {
        }
    }
    TMemIniFile ini{QString()};
    TFakeContent content;
    std::unique_ptr<TfrmClipboardViewer> viewer;
    QPoint pointer{990, 690};
    qint64 now = 0;
};

TEST_F(ClipboardViewer, CopiedReferencesPopUpInsideTheWorkArea)
{
    Copy(u"see John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_TRUE(QRect(0, 0, 1000, 700).contains(viewer->geometry())) << viewer->x() << "," << viewer->y() << " " << viewer->width() << "x" << viewer->height();
    EXPECT_EQ(viewer->lblTranslation->text(), u"(fake)"_s);
    EXPECT_TRUE(viewer->cmdNext->isEnabled());
    EXPECT_EQ(viewer->totRef, 1);
    viewer->NextRef();
    viewer->NextRef();
    EXPECT_EQ(viewer->curRef, 1);
    EXPECT_EQ(content.scrolledTo, u"v1"_s);

    // No references: the popup goes and stays away.
    Copy(u"nothing here"_s);
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(ClipboardViewer, PausedOrDisabledOnlyParsesOnRequest)
{
    viewer->unhook();
    EXPECT_FALSE(viewer->Core().Hooked());
    Copy(u"John 1:1"_s);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(*content.reads, 0);
    EXPECT_EQ(viewer->ChangesIgnored(), 1);
    viewer->hook();
    EXPECT_TRUE(viewer->Core().RearmTimer()->isActive());
    viewer->Core().RearmTimerFired();

    ini.WriteBool(u"clipview"_s, u"disable"_s, true);
    Copy(u"John 1:2"_s);
    EXPECT_FALSE(viewer->isVisible());
    now += 1000;
    viewer->ParseClipboardNow();
    WaitForExamination();
    EXPECT_TRUE(viewer->isVisible());
    viewer->PasteBack();
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(content.pastes, 1);
}

// The references are read on a worker: the window answers meanwhile, and
// the popup comes when they are back.
TEST_F(ClipboardViewer, TheReadingRunsOnTheWorkerAndShowsWhenItIsBack)
{
    *content.gate = false;
    QSignalSpy finished(viewer.get(), &TfrmClipboardViewer::ExaminationFinished);
    Copy(u"see John 3:16"_s, false);
    EXPECT_TRUE(viewer->Examining());
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(finished.count(), 0);
    *content.gate = true;
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(viewer->Examining());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(content.shown, QStringList{u"see John 3:16"_s});
}

// A reading that comes back after a newer clipboard change is dropped: the
// newer text alone is shown, and each examination ends once.
TEST_F(ClipboardViewer, AReadingOvertakenByANewerChangeIsDropped)
{
    *content.gate = false;
    QSignalSpy finished(viewer.get(), &TfrmClipboardViewer::ExaminationFinished);
    Copy(u"John 1:1"_s, false);
    ASSERT_TRUE(viewer->Examining());
    Copy(u"John 2:2"_s, false);
    // The first reading, told to stop, comes back with what it found; the
    // second waits for the gate.
    while (finished.count() < 1 && finished.wait(5000)) {
    }
    EXPECT_TRUE(content.shown.isEmpty());
    EXPECT_TRUE(viewer->Examining());
    *content.gate = true;
    WaitForExamination();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(content.shown, QStringList{u"John 2:2"_s});
    EXPECT_EQ(viewer->LastText(), u"John 2:2"_s);
    EXPECT_TRUE(viewer->isVisible());
}

// Draws its document in steps, a paragraph each, the last one ending with
// the copied text.
class TSteppedContent : public TFakeContent {
public:
    TDrawStep Draw(const QList<TBRef>& refs, TRichDoc& doc) override
    {
        if (refs.isEmpty())
            return {};
        const QString text = refs.first().parsedText;
        doc.clear();
        auto left = std::make_shared<int>(steps);
        // What a real drawing holds while it runs: it gives the document its
        // page back when it goes.
        auto held = std::make_shared<THeld>(&doc, this);
        lastHeld = held;
        ++draws;
        return [this, text, left, &doc, held](const QDeadlineTimer&) {
            ++calls;
            doc.appendText(doc.root(), u"piece "_s + QString::number(*left), 0, -1, TRichStart::NewParagraph);
            if (--*left > 0)
                return false;
            doc.appendText(doc.root(), text, 0, -1, TRichStart::NewParagraph);
            shown << text;
            return true;
        };
    }
    struct THeld {
        THeld(QTextDocument* d, TSteppedContent* c) : doc(d), content(c) {}
        ~THeld() { content->heldGoneWithDoc = !doc.isNull(); }
        QPointer<QTextDocument> doc;
        TSteppedContent* content;
    };
    int steps = 5;
    int calls = 0;
    int draws = 0;
    std::weak_ptr<THeld> lastHeld;
    std::optional<bool> heldGoneWithDoc;  // set when a drawing's step went
};

class SteppedClipboardViewer : public ClipboardViewer {
protected:
    void SetUp() override
    {
        ini.WriteBool(u"clipview"_s, u"showed.init.notice"_s, true);
        viewer = std::make_unique<TfrmClipboardViewer>(&ini, &stepped);
        viewer->PointerOverride = [this] { return pointer; };
        viewer->WorkAreaOverride = [](const QPoint&) { return QRect(0, 0, 1000, 700); };
        viewer->ShiftHeldOverride = [] { return false; };
        viewer->Core().Clock = [this] { return now; };
    }
    TSteppedContent stepped;
};

// The document is drawn in steps with the event loop between them; the
// popup shows once it is whole, the reader at its top, and the examination
// ends then, once.
TEST_F(SteppedClipboardViewer, TheDocumentIsDrawnInStepsAndShownWhole)
{
    QSignalSpy finished(viewer.get(), &TfrmClipboardViewer::ExaminationFinished);
    Copy(u"see John 3:16"_s, false);
    while (stepped.calls == 0 && finished.count() == 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(viewer->Examining());
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_LT(stepped.calls, stepped.steps);
    WaitForExamination();
    EXPECT_EQ(stepped.calls, 5);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->ReaderText().endsWith(u"see John 3:16"_s)) << viewer->ReaderText().toStdString();
    EXPECT_EQ(viewer->reader->textCursor().position(), 0);
    EXPECT_EQ(viewer->reader->textCursor().anchor(), 0);
    EXPECT_EQ(viewer->reader->verticalScrollBar()->value(), 0);
}

// A newer clipboard change drops a drawing half-way: its steps stop, its
// examination ends, and the newer text alone is shown.
TEST_F(SteppedClipboardViewer, ANewerChangeDropsTheDrawing)
{
    stepped.steps = 1000000;  // never ends by itself here
    QSignalSpy finished(viewer.get(), &TfrmClipboardViewer::ExaminationFinished);
    Copy(u"John 1:1"_s, false);
    while (stepped.calls < 3)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(finished.count(), 0);
    stepped.steps = 2;
    const int before = stepped.calls;
    Copy(u"John 2:2"_s, false);
    EXPECT_EQ(finished.count(), 1);  // the first examination ended
    WaitForExamination();
    EXPECT_EQ(finished.count(), 2);
    // At most one more step of the first drawing ran before the change was
    // seen; none after.
    const int after = stepped.calls;
    EXPECT_LE(after, before + 3);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(stepped.calls, after);
    EXPECT_EQ(stepped.shown, QStringList{u"John 2:2"_s});
    EXPECT_TRUE(stepped.lastHeld.expired());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->LastText(), u"John 2:2"_s);
}

// A drawing dropped half-way lets go of what it holds at once: a newer
// drawing finds the document as the dropped one found it (its page given
// back first), and a monitor that goes away mid-drawing frees its drawing
// while the document is still there, not after (the step already posted
// holds the drawing until the window's own end).
TEST_F(SteppedClipboardViewer, ADroppedDrawingLetsGoAtOnce)
{
    stepped.steps = 1000000;
    Copy(u"John 1:1"_s, false);
    while (stepped.calls < 2)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::weak_ptr<TSteppedContent::THeld> first = stepped.lastHeld;
    ASSERT_FALSE(first.expired());
    stepped.steps = 2;
    Copy(u"John 2:2"_s, false);
    EXPECT_TRUE(first.expired());  // before the posted step ran
    EXPECT_EQ(stepped.heldGoneWithDoc, std::optional<bool>(true));

    stepped.heldGoneWithDoc.reset();
    WaitForExamination();
    stepped.steps = 1000000;
    const int before = stepped.calls;
    Copy(u"John 3:3"_s, false);
    while (stepped.draws < 3 || stepped.calls < before + 2)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_FALSE(stepped.lastHeld.expired());
    ASSERT_TRUE(viewer->Examining());
    viewer.reset();
    EXPECT_TRUE(stepped.lastHeld.expired());
    EXPECT_EQ(stepped.heldGoneWithDoc, std::optional<bool>(true));
}

// A reading that runs past its time stops with what it has found, which is
// shown.
TEST_F(ClipboardViewer, AReadingStopsAtItsTimeLimit)
{
    *content.gate = false;
    viewer->ParseTimeLimitMs = 0;
    Copy(u"John 3:16"_s);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(content.shown, QStringList{u"John 3:16"_s});
}

// The monitor goes away while its reading runs: the reading is told to stop,
// and its result, posted to the window, is never handled.
TEST_F(ClipboardViewer, AReadingOutlivingItsWindowChangesNothing)
{
    *content.gate = false;
    Copy(u"John 3:16"_s, false);
    ASSERT_TRUE(viewer->Examining());
    for (int i = 0; i < 5000 && *content.reads == 0; ++i)
        QThread::msleep(1);  // until the worker has begun to read
    ASSERT_EQ(*content.reads, 1);
    viewer.reset();
    EXPECT_EQ(frmClipboardViewer.data(), nullptr);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(content.shown.isEmpty());
}

// A change of language stops the reading (the worker reads the book
// names): what it found is not shown, and the examination still ends.
TEST_F(ClipboardViewer, AReadingStoppedForALanguageChangeShowsNothing)
{
    *content.gate = false;
    QSignalSpy finished(viewer.get(), &TfrmClipboardViewer::ExaminationFinished);
    Copy(u"John 3:16"_s, false);
    ASSERT_TRUE(viewer->Examining());
    for (int i = 0; i < 5000 && *content.reads == 0; ++i)
        QThread::msleep(1);  // until the worker has begun to read
    ASSERT_EQ(*content.reads, 1);
    viewer->StopReading();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
    EXPECT_TRUE(content.shown.isEmpty());
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_FALSE(viewer->Examining());
}

TEST_F(ClipboardViewer, LongTextIsCutAndLabelled)
{
    ini.WriteInteger(u"clipview"_s, u"maxsize"_s, 1);
    Copy(u"John 3:16 "_s + QString(3000, u'x'));
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->LastText().size(), 1024);
    EXPECT_TRUE(viewer->lblTop->text().endsWith(u"1K"_s)) << viewer->lblTop->text().toStdString();
}

TEST_F(ClipboardViewer, ZoomStepsAreWrittenAndCountdownRuns)
{
    ini.WriteBool(u"clipview"_s, u"autoclose"_s, true);
    ini.WriteInteger(u"clipview"_s, u"seconds"_s, 3);
    Copy(u"John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->CountingDown());
    const int dpi = viewer->logicalDpiY();
    viewer->ZoomIn();
    EXPECT_EQ(ini.ReadInteger(u"clipview"_s, u"ppi"_s, 0), dpi + 4);
    viewer->ZoomOut();
    viewer->ZoomOut();
    EXPECT_EQ(ini.ReadInteger(u"clipview"_s, u"ppi"_s, 0), dpi - 4);
    viewer->HideEx();
    EXPECT_FALSE(viewer->CountingDown());
}

// A modal box (the monitor's first-time notice) takes the pointer away on
// purpose: the monitor stays while it is up and after it closes, and a
// leaving counts from where the pointer was when the box closed.
TEST_F(ClipboardViewer, AModalBoxTakesThePointerAwayWithoutClosingTheMonitor)
{
    Copy(u"John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    auto* mouseTimer = viewer->findChild<QTimer*>(u"tmrMouse"_s);
    ASSERT_NE(mouseTimer, nullptr);
    QSignalSpy ticks(mouseTimer, &QTimer::timeout);
    const auto waitTicks = [&](int n) {
        const int until = int(ticks.count()) + n;
        while (ticks.count() < until && ticks.wait(2000)) {
        }
    };
    QDialog box;
    box.setModal(true);
    box.show();
    // The box's button, far from the monitor.
    pointer = viewer->geometry().topLeft() - QPoint(200, 200);
    waitTicks(3);
    EXPECT_TRUE(viewer->isVisible()) << "closed while the box was up";
    // The pointer goes to the box's button and the box closes between two
    // looks of the timer (a busy machine): still no leaving.
    pointer += QPoint(0, 40);
    box.close();
    waitTicks(3);
    EXPECT_TRUE(viewer->isVisible()) << "closed once the box had closed";
    pointer -= QPoint(50, 50);
    waitTicks(3);
    EXPECT_FALSE(viewer->isVisible()) << "a real leaving afterwards still closes it";
}

TEST(ClipboardViewerHover, TheHeadingBackgroundMovesAwayFromTheReaderColour)
{
    const struct {
        QColor back, expected;
    } cases[] = {
        {QColor(255, 255, 255), QColor(195, 195, 195)},  // light: darker
        {QColor(20, 30, 40), QColor(80, 90, 100)},       // dark: lighter
        {QColor(40, 0, 250), QColor(100, 60, 255)},      // dark blue: clamped
        {QColor(50, 200, 30), QColor(0, 140, 0)},        // light green: clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back.name().toStdString());
        EXPECT_EQ(ClipHoverColor(c.back), c.expected);
    }
}

// The pointer over the heading of a reference lights it (and the label
// tells what the wheel does there); over the verse text nothing is lit.
TEST_F(ClipboardViewer, HoveringAHeadingLightsItsBackground)
{
    content.headings = true;
    Copy(u"see John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    QTextEdit* r = viewer->reader;
    QPalette pal = r->palette();
    pal.setColor(QPalette::Base, QColor(20, 30, 40));
    r->setPalette(pal);
    QTextDocument* doc = r->document();
    const auto pointAt = [&](int pos) {
        QTextCursor c(doc);
        c.setPosition(pos);
        const QRect cr = r->cursorRect(c);
        return QPoint(cr.x() + 3, cr.center().y());
    };
    const auto move = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, at, r->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(r->viewport(), &e);
    };
    const int verse = doc->toPlainText().indexOf(u"see"_s);
    ASSERT_GT(verse, 0);
    move(pointAt(1));
    ASSERT_EQ(r->extraSelections().size(), 1);
    const QTextEdit::ExtraSelection lit = r->extraSelections().front();
    EXPECT_EQ(lit.cursor.selectionStart(), 0);
    EXPECT_EQ(lit.cursor.selectedText(), u"John 3:16"_s);
    EXPECT_EQ(lit.format.background().color(), QColor(80, 90, 100));
    EXPECT_EQ(viewer->OverVRefPosition(), 0);
    EXPECT_TRUE(viewer->lblTranslation->font().bold());
    // The document is left as it was.
    EXPECT_FALSE(doc->begin().begin().fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush));

    move(pointAt(verse + 1));
    EXPECT_TRUE(r->extraSelections().isEmpty());
    EXPECT_EQ(viewer->OverVRefPosition(), -1);
    EXPECT_EQ(viewer->lblTranslation->text(), u"(fake)"_s);
    EXPECT_FALSE(viewer->lblTranslation->font().bold());
}

TEST_F(ClipboardViewer, TheShadowFollowsTheShownWindow)
{
    Copy(u"John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    // No compositor on the test platform: no shadow.
    EXPECT_EQ(viewer->Shadow(), nullptr);
    viewer->HideEx();
    TQvDropShadow::CompositorOverride = [] { return true; };
    Copy(u"John 3:17"_s);
    ASSERT_TRUE(viewer->isVisible());
    ASSERT_NE(viewer->Shadow(), nullptr);
    EXPECT_EQ(viewer->Shadow()->ShadowSize(), 6);
    EXPECT_EQ(viewer->Shadow()->Opacity(), 40);
    EXPECT_EQ(viewer->Shadow()->Around(), viewer->frameGeometry());
    viewer->move(viewer->pos() + QPoint(-40, -30));
    ASSERT_NE(viewer->Shadow(), nullptr);
    EXPECT_EQ(viewer->Shadow()->Around(), viewer->frameGeometry());
    viewer->resize(viewer->width() + 20, viewer->height());
    ASSERT_NE(viewer->Shadow(), nullptr);
    EXPECT_EQ(viewer->Shadow()->Around(), viewer->frameGeometry());
    viewer->HideEx();
    EXPECT_EQ(viewer->Shadow(), nullptr);
    TQvDropShadow::CompositorOverride = nullptr;
}

// Where the desktop announces no clipboard changes of other programs (Qt's
// Wayland platforms), the reader is told once, while the monitor is on, where
// to look instead; the "Parse clipboard now" entry's hint says the same.
TEST_F(ClipboardViewer, AWaylandDesktopIsToldOnceToParseOnRequest)
{
    struct Case {
        const char* platform;
        bool disabled;
        bool preferencesTurnItOn;
        bool watches;
        int notices;  // after start and after the preferences closed with OK
    };
    const Case cases[] = {
        {"xcb", false, false, true, 0},
        {"offscreen", false, false, true, 0},
        {"wayland", false, false, false, 1},
        {"wayland-egl", false, false, false, 1},
        {"wayland", true, false, false, 0},
        {"wayland", true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << (c.disabled ? " off" : " on")
                                        << (c.preferencesTurnItOn ? ", turned on" : ""));
        EXPECT_EQ(TfrmClipboardViewer::BackgroundClipboardNotices(QString::fromLatin1(c.platform)), c.watches);
        TMemIniFile settings{QString()};
        settings.WriteBool(u"clipview"_s, u"disable"_s, c.disabled);
        TfrmClipboardViewer monitor(&settings, &content);
        monitor.PlatformNameOverride = [&] { return QString::fromLatin1(c.platform); };
        QStringList shown;
        const TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
            shown << text;
            return IDOK;
        });
        EXPECT_EQ(monitor.WatchesOtherPrograms(), c.watches);
        EXPECT_EQ(monitor.DesktopNotice().isEmpty(), c.watches);
        monitor.ShowDesktopNotice();  // what the start does
        content.preferences = [&] {
            if (c.preferencesTurnItOn)
                settings.WriteBool(u"clipview"_s, u"disable"_s, false);
            return true;
        };
        monitor.OpenOptions();
        monitor.OpenOptions();
        content.preferences = nullptr;
        ASSERT_EQ(shown.size(), c.notices);
        if (c.notices) {
            EXPECT_TRUE(shown[0].contains(u"Parse clipboard contents now..."_s));
            EXPECT_TRUE(shown[0].contains(u"Ctrl+Shift+P"_s));
            EXPECT_TRUE(settings.ReadBool(u"clipview"_s, u"showed.wayland.notice"_s, false));
        }
    }
}

// The monitor of another running copy, on screen, keeps this one shut.
TEST_F(ClipboardViewer, AnotherCopysVisibleMonitorKeepsThisOneShut)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const qvtest::TEnvGuard runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
    QFile other(runtime.filePath(u"clipmonitor."_s + QString::number(::getppid())));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    Copy(u"John 3:16"_s);
    EXPECT_FALSE(viewer->isVisible());
    // Gone from the other screen: this one pops up, and marks itself.
    ASSERT_TRUE(other.remove());
    Copy(u"John 3:17"_s);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(QFile::exists(runtime.filePath(u"clipmonitor."_s + QString::number(QCoreApplication::applicationPid()))));
    viewer->HideEx();
}

}  // namespace
