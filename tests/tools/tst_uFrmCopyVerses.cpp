/*
 * Drives the verse-copying window through its widgets and handlers and checks the captions,
 * patterns, stored sets and copied text that result. Each test gets a fresh window after the
 * shared fixture has set up the configuration and volumes, and hands it a verse range through
 * Init. From there the tests edit fields or send events, call the handlers, and read back labels,
 * preview, ini values or the copied data.
 */
#include "uFrmCopyVerses.h"

#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvToolsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using qvtest::V;

namespace {

class CopyWindow : public qvtest::ToolsTest {
protected:
    void SetUp() override
    {
        // The base comes first because the window's constructor already loads the saved sets; the
        // second window in the sets test has them without calling Init.
        ToolsTest::SetUp();
        w = std::make_unique<TfrmCopyVerses>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the window goes while the fixture it was built on still stands.
        w.reset();
        ToolsTest::TearDown();
    }
    std::unique_ptr<TfrmCopyVerses> w;
};

}  // namespace

TEST_F(CopyWindow, RangeGivesItsCaptionsAndCount)
{
    EXPECT_EQ(w->sbFrom->text(), u"From [click to select verse] ..."_s);
    // V gives a verse's running number, and both ends belong to the range, so John 3:16 to 3:18
    // counts 3 verses.
    w->Init(_BCVR(V(43, 3, 16), V(43, 3, 18)), vols[0], vols, u"tlbx.bibleview.template"_s);
    EXPECT_EQ(w->sbFrom->text(), u"From: [John 3:16]"_s);
    EXPECT_EQ(w->sbTo->text(), u"To: [John 3:18]"_s);
    EXPECT_EQ(w->lblRangeCount->text(), u"(3 verses)"_s);
    EXPECT_EQ(w->cmbVol->currentText(), u"ABC"_s);
    EXPECT_EQ(w->cmbFormats->currentIndex(), 1);  // "style" 1 on a fresh configuration
    EXPECT_FALSE(w->chkFooter->isChecked());      // the window starts without a footer
    EXPECT_TRUE(w->PreviewText().contains(u"For God so loved the world (AAA)"_s));
    w->Init(_BCVR(V(43, 3, 16)), vols[0], vols, u"tlbx.bibleview.template"_s);
    EXPECT_EQ(w->lblRangeCount->text(), u"(1 verses)"_s);
}

TEST_F(CopyWindow, PatternsSelectTheFormatTheySpell)
{
    w->Init(_BCVR(V(43, 3, 16)), vols[0], vols, u"tlbx.bibleview.template"_s);
    const struct {
        const char* name;
        QString before, after, chapter;
        int format;
    } cases[] = {
        {"format 1", u"(%b %c:%v) "_s, u"%n%n"_s, QString(), 0},
        {"case ignored", u"(%B %C:%V) "_s, u"%N%n"_s, QString(), 0},
        {"with a chapter pattern", u"%v "_s, u" "_s, u"%n%b %c%n"_s, 9},
        {"anything else: custom", u"x"_s, u"%n%n"_s, QString(), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->txtChapter->setText(c.chapter);
        // The format follows from the three patterns together, so the index is compared after the
        // last of them is set; halfway, old and new patterns are mixed.
        w->txtBefore->setText(c.before);
        w->txtAfter->setText(c.after);
        EXPECT_EQ(w->cmbFormats->currentIndex(), c.format);
    }
    // Choosing format 10 fills the three patterns; format 1 then empties
    // the chapter pattern.
    w->cmbFormats->setCurrentIndex(9);
    w->cmbFormatsChange();
    EXPECT_EQ(w->txtBefore->text(), u"%v "_s);
    EXPECT_EQ(w->txtAfter->text(), u" "_s);
    EXPECT_EQ(w->txtChapter->text(), u"%n%b %c%n"_s);
    w->cmbFormats->setCurrentIndex(0);
    w->cmbFormatsChange();
    EXPECT_TRUE(w->txtChapter->text().isEmpty());
    // The filled-in patterns must spell format 1 again, or the match on edited text would move the
    // selection away from index 0.
    EXPECT_EQ(w->cmbFormats->currentIndex(), 0);
}

TEST_F(CopyWindow, WheelAndPageKeysMoveWithinTheBible)
{
    const struct {
        const char* name;
        int from, to;
        bool moveFrom;
        int key;  // 0: wheel up
        int expectFrom, expectTo;
    } cases[] = {
        {"wheel up over To at From: both move", V(43, 3, 16), V(43, 3, 16), false, 0, V(43, 3, 15), V(43, 3, 15)},
        {"Page Down on From at the last verse stays", VERSE_COUNT, VERSE_COUNT, true, Qt::Key_PageDown, VERSE_COUNT,
         VERSE_COUNT},
        {"Page Up on From at verse 1 stays", 1, 5, true, Qt::Key_PageUp, 1, 5},
        {"Page Down on From past To drags To", 7, 7, true, Qt::Key_PageDown, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->Init(_BCVR(c.from, c.to), vols[0], vols, u"tlbx.bibleview.template"_s);
        // The button that receives the event decides which end moves; the other end follows when
        // the range would turn around. From 7 to 7, Page Down on From gives 8, so To becomes 8
        // too.
        QPushButton* b = c.moveFrom ? w->sbFrom : w->sbTo;
        if (c.key) {
            QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier);
            QCoreApplication::sendEvent(b, &e);
            EXPECT_TRUE(e.isAccepted());
        } else {
            // An angle delta of +120 is one notch away from the user and steps one verse back,
            // here from John 3:16 to 3:15.
            QWheelEvent e(QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(b, &e);
        }
        EXPECT_EQ(w->FromVi(), c.expectFrom);
        EXPECT_EQ(w->ToVi(), c.expectTo);
    }
}

TEST_F(CopyWindow, SetsNeedANameAskBeforeOverwritingAndPersistSorted)
{
    QStringList boxes;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        boxes << text;
        return IDYES;
    });
    w->Init(_BCVR(V(1, 1, 1)), vols[0], vols, u"tlbx.bibleview.template"_s);
    w->cbxF5->setEditText(u"ab"_s);
    w->cmdF5SaveClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"You must supply a unique valid name"_s));
    EXPECT_TRUE(w->Sets().isEmpty());

    // New names are stored without a question, so the box count stays at 1 until the overwrite
    // below.
    for (const QString& name : {u"zeta"_s, u"Alpha"_s}) {
        w->cbxF5->setEditText(name);
        w->cmdF5SaveClick();
    }
    w->txtBefore->setText(u"<%v>"_s);
    // Names match without regard to case: "ZETA" meets the stored "zeta", and after Yes its
    // spelling and pattern replace the old ones.
    w->cbxF5->setEditText(u"ZETA"_s);
    w->cmdF5SaveClick();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], u"The set 'ZETA' already exists.\n\nAre you sure you want to overwrite and update?"_s);
    ASSERT_EQ(w->Sets().size(), 2);
    EXPECT_EQ(w->Sets()[0].name, u"Alpha"_s);
    EXPECT_EQ(w->Sets()[1].before, u"<%v>"_s);

    // Two sets fill sections 0 and 1. A section with a higher number, as a longer list would
    // leave, has to go on saving.
    iniFile->WriteString(u"CopyVerses:7"_s, u"name"_s, u"stale"_s);
    w->SaveSets();
    EXPECT_FALSE(iniFile->SectionExists(u"CopyVerses:7"_s));
    EXPECT_EQ(iniFile->ReadString(u"CopyVerses:0"_s, u"name"_s, {}), u"Alpha"_s);
    // Patterns are written in quotes, which reading takes off again, as the second window shows.
    EXPECT_EQ(iniFile->ReadString(u"CopyVerses:1"_s, u"before"_s, {}), u"\"<%v>\""_s);
    TfrmCopyVerses again;
    ASSERT_EQ(again.Sets().size(), 2);
    EXPECT_EQ(again.Sets()[1].name, u"ZETA"_s);
    again.cbxF5->setCurrentIndex(1);
    again.cbxF5Change();
    EXPECT_EQ(again.txtBefore->text(), u"<%v>"_s);
    again.cmdF5Step(1);  // wraps to the first
    EXPECT_EQ(again.cbxF5->currentText(), u"Alpha"_s);
}

TEST_F(CopyWindow, LongRangePreviewsFiftyOneAndCopiesAll)
{
    iniFile->WriteString(u"CopyVerses"_s, u"style"_s, u"7"_s);  // "8. Single block of text with new lines"
    // The last verse is included, so first plus 199 makes 200 verses.
    w->Init(_BCVR(V(1, 1, 1), V(1, 1, 1) + 199), vols[0], vols, u"tlbx.bibleview.template"_s);
    EXPECT_EQ(w->lblRangeCount->text(), u"(200 verses)"_s);
    EXPECT_EQ(w->PreviewVerseCount(), 51);
    const QString preview = w->PreviewText();
    // The line break pins the number's end, and the missing "Verse 52" shows that the preview
    // stops at 51 while the label still counts 200.
    EXPECT_TRUE(preview.contains(u"Verse 51\n"_s));
    EXPECT_FALSE(preview.contains(u"Verse 52"_s));
    w->cmdCopyClick(w->cmdCopy);
    TVersesMimeData* d = CurrentVersesMimeData();
    ASSERT_TRUE(d);
    const QString copied = QString::fromUtf8(d->data(u"text/plain"_s));
    EXPECT_EQ(copied.count(u"Verse "_s), 200);
    // The copy saved the window's format for the silent copies.
    EXPECT_EQ(iniFile->ReadInteger(u"CopyVerses"_s, u"style"_s, 0), 7);
    EXPECT_EQ(iniFile->ReadString(u"CopyVerses"_s, u"after"_s, {}), u"\"%n\""_s);
}

TEST_F(CopyWindow, PresetModeFixesTheVersesUntilReset)
{
    w->Init(_BCVR(V(1, 1, 1)), vols[0], vols, u"tlbx.bibleview.template"_s);
    w->InitWithBCVRs({vols[0], vols[1]}, {_BCVR(V(1, 1, 1)), _BCVR(V(43, 3, 16))});
    EXPECT_TRUE(w->PresetMode());
    EXPECT_FALSE(w->sbFrom->isEnabled());
    EXPECT_FALSE(w->chkHeader->isEnabled());
    // The second volume's text shows that the preview covers the whole preset list.
    EXPECT_TRUE(w->PreviewText().contains(u"(BBB)"_s));
    w->cmdResetRangeClick();
    EXPECT_FALSE(w->PresetMode());
    EXPECT_TRUE(w->sbFrom->isEnabled());
    // Verse numbers start at 1, so 0 means that no start is chosen, and the preview is empty.
    EXPECT_EQ(w->FromVi(), 0);
    EXPECT_TRUE(w->PreviewText().isEmpty());
}
