/*
 * Checks how colours, underlines, bold and italic picked in the main window become stored marks on
 * a verse. The first test calls the value functions alone; the others share a fixture that opens
 * the window over two scratch Bibles and shows one verse. Each of these selects text in the reader
 * or switches the view, and runs a formatting command. Results are then read back from the
 * highlights store, the settings and the state of the actions rather than from the painted page.
 * The user data manager has to exist before the window is built and outlive it, so set-up and
 * tear-down mirror each other.
 */
#include "qvMainFormatting.h"

#include "qvBibleView.h"
#include "qvColorButton.h"
#include "qvFolders.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvVersification.h"
#include "qvScratchProgramTest.h"
#include "qvTestBibles.h"
#include "qvUserDataManager.h"
#include "qvVerseLists.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

TEST(FormatValue, ValuesWrittenIntoTheText)
{
    using F = TBibleTextFormatting;
    struct Case {
        F::TKind kind;
        TColor color;
        const char* value;
        TTagType type;
    };
    // Each colour part becomes two hex digits, red first, so 1, 2, 171 gives 01, 02, ab. With
    // clNone only the colour part is replaced: an underline kind keeps its width and style in
    // front of the no-value text.
    const Case cases[] = {
        {F::fkBack, RGB(255, 255, 0), "#ffff00", ttBackColor},
        {F::fkFore, RGB(1, 2, 171), "#0102ab", ttForeColor},
        {F::fkBack, clNone, "_tag_no_value_", ttBackColor},
        {F::fkUnderline, RGB(255, 0, 0), "2px solid #ff0000", ttUnderline},
        {F::fkDashed, RGB(0, 0, 0), "2px dashed #000000", ttUnderline},
        {F::fkDotted, RGB(0, 128, 0), "3px dotted #008000", ttUnderline},
        {F::fkDotted, clNone, "3px dotted _tag_no_value_", ttUnderline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(F::FormatValue(c.kind, c.color), QString::fromLatin1(c.value));
        EXPECT_EQ(F::TagTypeOf(c.kind), c.type);
    }
    // The numbers themselves are pinned because a highlight run carries its type as a plain int,
    // which the tests below compare with these values.
    EXPECT_EQ(int(ttUnderline), 1);
    EXPECT_EQ(int(ttBackColor), 2);
    EXPECT_EQ(int(ttForeColor), 3);
    EXPECT_EQ(int(ttBold), 4);
    EXPECT_EQ(int(ttItalic), 5);
}

class Formatting : public qvtest::ScratchProgramTest<Formatting> {
public:
    // The titles must match the ones SetUp looks up in the volume manager.
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        g_UserDataManager = std::make_unique<TUserDataManager>();
        g_UserDataManager->Init();
        // Guards the GetHLs(0) below. A fatal failure in SetUp makes gtest skip the test body,
        // while TearDown still runs.
        ASSERT_GT(g_UserDataManager->GetHLsCount(), 0);
        hl = g_UserDataManager->GetHLs(0);
        aaa = g_volMgr->volumeFromTitle(u"AAA"_s);
        bbb = g_volMgr->volumeFromTitle(u"BBB"_s);
        form = std::make_unique<TMainReaderForm>();
        form->FirstRun = true;
        form->resize(1000, 700);
        form->show();
        view = form->GetActiveBibleViewNoCreate();
        ASSERT_TRUE(view && aaa && bbb);
        fmt = form->Formatting();
        ASSERT_TRUE(fmt);
        // Answers the clear question with yes, so emptying the last-used colours does not wait for
        // a dialog.
        fmt->ConfirmClear = [] { return true; };
        view->DisplayBibleVerse(V(43, 3, 16), aaa);
    }
    void TearDown() override
    {
        form.reset();
        // No event loop runs between tests, so objects queued with deleteLater are destroyed here,
        // while the user data manager still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_UserDataManager.reset();
        ScratchProgramTest::TearDown();
    }

    // Selects text of the reader from the first "God" on.
    void Select(const QString& from, int length)
    {
        QTextBrowser* r = view->Reader();
        const int at = int(r->document()->toPlainText().indexOf(from));
        // A failure here leaves only this helper, not the calling test, which goes on with the old
        // selection.
        ASSERT_GE(at, 0);
        QTextCursor c(r->document());
        c.setPosition(at);
        // The first setPosition drops the anchor at the start; KeepAnchor then moves only the
        // other end, which makes the selection.
        c.setPosition(at + length, QTextCursor::KeepAnchor);
        // The cursor built above is a separate object; the reader's own selection changes only
        // when it is handed over.
        r->setTextCursor(c);
    }

    // Reads the stored marks of one verse in one Bible, keyed by the Bible's title. The tests take
    // an empty list to mean that the verse has no marks.
    THighlightRuns Runs(TVolume* vol, int vi) const
    {
        THighlightRuns runs;
        hl->getHighlightTags(vol->Title, _BCV(vi), runs);
        return runs;
    }

    // Owns the window. The view and fmt pointers below are obtained from it and must not be used
    // after TearDown resets it.
    std::unique_ptr<TMainReaderForm> form;
    TfmBibleView* view = nullptr;
    TBibleTextFormatting* fmt = nullptr;
    // Borrowed from the user data manager, so it is valid only until that is reset.
    TBibleHL* hl = nullptr;
    TVolume* aaa = nullptr;
    TVolume* bbb = nullptr;
};

TEST_F(Formatting, HighlightFromTheButtonMarksTheWordAndRemembersTheColour)
{
    Select(u"God"_s, 3);
    fmt->actFormatBibleText(TBibleTextFormatting::fkBack, TBibleTextFormatting::fsButton);
    const THighlightRuns runs = Runs(aaa, V(43, 3, 16));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value, u"#ffff00"_s);
    EXPECT_EQ(runs[0].typ, int(ttBackColor));
    EXPECT_EQ(runs[0].pos1, 4);
    // The end is exclusive: 7 - 4 = 3, the length of "God".
    EXPECT_EQ(runs[0].pos2, 7);
    // Used colours are kept as decimal numbers with red in the lowest byte, so this yellow is 255
    // + 255 * 256 = 65535.
    EXPECT_EQ(hl->GetUsedColors(u"fmt.backclr"_s), QString::number(RGB(255, 255, 0)));

    // "None" clears the highlight of the range; the button shows no colour.
    fmt->actFormatBibleText(TBibleTextFormatting::fkBack, TBibleTextFormatting::fsNone);
    EXPECT_TRUE(Runs(aaa, V(43, 3, 16)).isEmpty());
    EXPECT_EQ(fmt->CurrentColor(TBibleTextFormatting::fkBack), clNone);
    // The default passed is 0, which is black and not clNone, so a missing key cannot pass for a
    // stored "no colour".
    EXPECT_EQ(form->Ini()->ReadInteger(u"general"_s, u"fmt.backclr"_s, 0), clNone);

    // Bold toggles; the text colour keeps the colour chosen in its key.
    fmt->actFmtBoldExecute();
    fmt->Item(TBibleTextFormatting::fkFore).palette->ChooseCell(13);  // blue
    const THighlightRuns after = Runs(aaa, V(43, 3, 16));
    // Bold and text colour are different types, so they stay two runs although both cover the same
    // selected word.
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(form->Ini()->ReadInteger(u"general"_s, u"fmt.foreclr"_s, 0), RGB(0, 0, 255));
}

// Regression: a highlight the highlights file refused (read-only) was told
// in SQLite's words ("[8]: attempt to write a readonly database"). The
// reader learns which verse's mark, which file and why.
TEST_F(Formatting, AHighlightThatCannotBeKeptIsToldWithItsFileInWords)
{
    // Makes SQLite refuse writes on this connection while reads still work, so Runs can confirm
    // below that nothing was stored.
    ASSERT_EQ(sqlite3_exec(hl->DB(), "PRAGMA query_only=1", nullptr, nullptr, nullptr), SQLITE_OK);
    Select(u"God"_s, 3);
    QStringList shown;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    fmt->actFormatBibleText(TBibleTextFormatting::fkBack, TBibleTextFormatting::fsButton);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], u"The highlight of "_s + GlobalUtils::verseTextRefFromIndex(int16_t(V(43, 3, 16)), 1, 0) +
                            u" could not be kept in \""_s + hl->Path() + u"\":\nthe file or its folder is read-only"_s);
    EXPECT_TRUE(Runs(aaa, V(43, 3, 16)).isEmpty());
    sqlite3_exec(hl->DB(), "PRAGMA query_only=0", nullptr, nullptr, nullptr);
}

TEST_F(Formatting, ASelectionOverTwoVersesStoresNothing)
{
    const QString plain = view->Reader()->document()->toPlainText();
    const int from = int(plain.indexOf(u"God"_s));
    // Ends three characters into the text of verse 17, so the selection is sure to cross the verse
    // boundary.
    const int to = int(plain.indexOf(u"Verse "_s + QString::number(V(43, 3, 17)))) + 3;
    // indexOf gives -1 for text it does not find, which would put the end at -1 + 3 = 2; this
    // check is there to stop on that.
    ASSERT_GT(to, from);
    Select(u"God"_s, to - from);
    fmt->actFormatBibleText(TBibleTextFormatting::fkBack, TBibleTextFormatting::fsButton);
    fmt->actFmtItalicExecute();
    EXPECT_TRUE(Runs(aaa, V(43, 3, 16)).isEmpty());
    EXPECT_TRUE(Runs(aaa, V(43, 3, 17)).isEmpty());
}

TEST_F(Formatting, TheMarkGoesIntoTheBibleTheActiveViewShows)
{
    ASSERT_EQ(form->CurrentVolume(), aaa);
    {
        // A verse-link target view follows without moving the window's
        // current Bible.
        const QScopedValueRollback<int> nested(UpdatingLinkedViews, 1);
        view->DisplayBibleVerse(V(43, 3, 16), bbb);
    }
    ASSERT_EQ(view->ActiveVolume(), bbb);
    // The view and the window must disagree at this point, or the test could not tell which of the
    // two decides where the mark goes.
    ASSERT_EQ(form->CurrentVolume(), aaa);
    Select(u"God"_s, 3);
    fmt->actFormatBibleText(TBibleTextFormatting::fkUnderline, TBibleTextFormatting::fsButton);
    EXPECT_EQ(Runs(bbb, V(43, 3, 16)).size(), 1);
    EXPECT_TRUE(Runs(aaa, V(43, 3, 16)).isEmpty());
    // No colour was chosen before, so the button applies the underline's starting colour, black.
    EXPECT_EQ(Runs(bbb, V(43, 3, 16)).value(0).value, u"2px solid #000000"_s);
}

TEST_F(Formatting, CommandsOnlyForOneBible)
{
    // Every kind but the single one turns the seven commands off; coming
    // back to one Bible turns them on again.
    struct Case {
        const char* name;
        TViewType kind;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"parallel", vtParallel,
         [&] { view->DisplayBibleVerseParallel(_VsRefArray(V(43, 3, 16)), {aaa, bbb}, QString(), false); }},
        {"verse list", vtList, [&] { view->DisplayVerseList(false); }},
        {"interlinear", vtInterlinear,
         [&] { view->DisplayBibleVerseInterlinear(_VsRefArray(V(43, 3, 16)), aaa, false); }},
    };
    // Shows that the commands start enabled, so the disabled state found in the loop comes from
    // the view switch.
    EXPECT_TRUE(fmt->CommandsEnabled());
    EXPECT_TRUE(fmt->actFmtBold->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        ASSERT_EQ(form->CurrentViewType(), c.kind);
        EXPECT_FALSE(fmt->CommandsEnabled());
        EXPECT_FALSE(fmt->actFmtBold->isEnabled());
        EXPECT_FALSE(fmt->actFmtItalic->isEnabled());
        for (int k = 0; k < TBibleTextFormatting::fkCount; ++k)
            EXPECT_FALSE(fmt->Item(TBibleTextFormatting::TKind(k)).action->isEnabled()) << k;
        // Going back to a single Bible also gives the next case an enabled state to start from.
        view->DisplayBibleVerse(V(43, 3, 16), aaa);
        ASSERT_EQ(form->CurrentViewType(), vtSingle);
        EXPECT_TRUE(fmt->actFmtItalic->isEnabled());
        EXPECT_TRUE(fmt->Item(TBibleTextFormatting::fkDotted).action->isEnabled());
    }
}

TEST_F(Formatting, NoneEntriesWriteTheNoValueText)
{
    // The value the "None" entries of the drop-downs write into the verse
    // (it removes the mark of their kind); the three underlines share one.
    using F = TBibleTextFormatting;
    struct Case {
        F::TKind kind;
        TTagType type;
        const char* first;  // a red mark made before, then taken away
    };
    const Case cases[] = {
        {F::fkBack, ttBackColor, "#ff0000"},
        {F::fkFore, ttForeColor, "#ff0000"},
        {F::fkUnderline, ttUnderline, "2px solid #ff0000"},
        {F::fkDashed, ttUnderline, "2px dashed #ff0000"},
        {F::fkDotted, ttUnderline, "3px dotted #ff0000"},
    };
    QList<std::pair<TTagType, QString>> written;
    // Records each write in order, so a case can tell the coloured mark from the one that removes
    // it.
    fmt->OnMarkWritten = [&](int vi, TTagType type, const QString& value) {
        EXPECT_EQ(vi, V(43, 3, 16));
        written.append({type, value});
    };
    Select(u"God"_s, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        written.clear();
        fmt->Item(c.kind).palette->ChooseCell(16);  // red
        // Exactly one run also shows that the previous case left nothing behind, since all cases
        // use the same selection.
        ASSERT_EQ(Runs(aaa, V(43, 3, 16)).size(), 1);
        fmt->Item(c.kind).none->trigger();
        // One write comes from the palette cell and one from the "None" entry.
        ASSERT_EQ(written.size(), 2);
        EXPECT_EQ(written[0].second, QString::fromLatin1(c.first));
        EXPECT_EQ(written[1].first, c.type);
        // The bare text is written even for underlines, unlike FormatValue with clNone, which
        // keeps the "3px dotted" part.
        EXPECT_EQ(written[1].second, u"_tag_no_value_"_s);
        EXPECT_TRUE(Runs(aaa, V(43, 3, 16)).isEmpty());
    }
    EXPECT_EQ(fmt->Item(F::fkDashed).none, fmt->actFmtUnderlineNone);
}

TEST_F(Formatting, LastUsedColoursShowWhenThereAreAnyAndClear)
{
    using F = TBibleTextFormatting;
    // The popup handler is run before each look at the menu, as the entries are checked in the
    // state it leaves them in.
    fmt->cmdFmtUnderlinePopup(F::fkDotted);
    EXPECT_FALSE(fmt->Item(F::fkDotted).clear->isVisible());
    EXPECT_FALSE(fmt->Item(F::fkDotted).usedItem->isVisible());
    Select(u"God"_s, 3);
    fmt->Item(F::fkDotted).palette->ChooseCell(16);  // red
    fmt->cmdFmtUnderlinePopup(F::fkDotted);
    EXPECT_TRUE(fmt->Item(F::fkDotted).clear->isVisible());
    EXPECT_EQ(fmt->Item(F::fkDotted).usedPalette->Colors().value(0), RGB(255, 0, 0));
    // From the last-used palette: marks and moves to the front.
    fmt->Item(F::fkDotted).palette->ChooseCell(0);  // black
    fmt->cmdFmtUnderlinePopup(F::fkDotted);
    // The newest colour comes first, so after red and then black the list is black, red, and cell
    // 1 is red.
    fmt->Item(F::fkDotted).usedPalette->ChooseCell(1);  // red again
    // Red is stored as 255, and it has moved ahead of black.
    EXPECT_TRUE(hl->GetUsedColors(u"fmt.udottedclr"_s).startsWith(QString::number(RGB(255, 0, 0))));
    fmt->actFmtForeColorClearExecute(F::fkDotted);
    EXPECT_TRUE(hl->GetUsedColors(u"fmt.udottedclr"_s).isEmpty());
}

TEST_F(Formatting, OtherColourCancelChangesNothingAndOkKeepsCustomColours)
{
    using F = TBibleTextFormatting;
    Select(u"God"_s, 3);
    // Stands in for running the dialog; false means that it was cancelled.
    fmt->RunColorDialog = [](QColorDialog*) { return false; };
    fmt->actFormatBibleText(F::fkFore, F::fsOther);
    EXPECT_TRUE(Runs(aaa, V(43, 3, 16)).isEmpty());
    fmt->RunColorDialog = [](QColorDialog* d) {
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        // Custom colours are static in QColorDialog, not part of this one dialog, so they can be
        // read after it closes.
        QColorDialog::setCustomColor(0, QColor(0, 0, 255));
        return true;
    };
    fmt->actFormatBibleText(F::fkFore, F::fsOther);
    EXPECT_EQ(Runs(aaa, V(43, 3, 16)).value(0).value, u"#123456"_s);
    // Hex of the stored value: blue is $00FF0000.
    EXPECT_TRUE(form->Ini()->ReadString(u"general"_s, u"custom.colors"_s, QString()).startsWith(u"ColorA=FF0000,"_s));
    EXPECT_EQ(fmt->CurrentColor(F::fkFore), RGB(0x12, 0x34, 0x56));
}

}  // namespace
