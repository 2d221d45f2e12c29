// The Preferences dialog over a scratch program of two Bibles: what loading
// shows for stored values, what OK and Cancel write (compared on the
// configuration text), and the questions the reader's clicks raise.
#include "uFrmClipViewOptions.h"

#include "bsPolyglotUn.h"
#include "qvMainFormTest.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPreferencesLists.h"
#include "qvScratchProgramTest.h"
#include "qvColorButton.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uFmBibleTexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Drives the Preferences dialog through its own controls and slots and checks the result in the
// configuration. A test writes stored values through the global iniFile, calls Shown() so that the
// dialog loads them, changes controls, then calls cmdOKClick() or cmdCancelClick() and compares
// what Config() and KeyLines() return. Table cases in one test share one dialog and one store, so
// the dialog has to be hidden between cases: showing a visible window does nothing and would load
// nothing. The last test builds the main form instead and looks at where its menus place the
// command.
class PreferencesDialog : public qvtest::ScratchProgramTest<PreferencesDialog> {
public:
    // The order and number of these titles matter to the tests: with BBB hidden, AAA is the only
    // Bible left and stands at index 2 of the clipboard list, after the two fixed entries.
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s}; }

protected:
    void TearDown() override
    {
        // The dialog goes before the base class takes down the scratch program, because it works
        // on the store and the volumes of that program.
        dlg.reset();
        ScratchProgramTest::TearDown();
    }
    // A new dialog, shown: it reads the store.
    TfrmClipViewOptions& Shown()
    {
        // Only the first call in a test constructs the dialog. Later calls show the same object
        // again, so a reference from an earlier call stays good until TearDown().
        if (!dlg)
            dlg = std::make_unique<TfrmClipViewOptions>();
        dlg->show();
        return *dlg;
    }
    // Returns the text as it stands at the call; tests keep one copy from before an action and
    // compare it with a later one to prove that nothing was written.
    static QStringList Config() { return iniFile->GetStrings(); }
    // The lines of the configuration text that name key in section (any
    // case of the key).
    static QStringList KeyLines(const QString& section, const QString& key)
    {
        // Repeated keys are kept, not merged. If OK wrote "Placement=5" beside a stored
        // "placement=9", both lines would come back and a check for one line would fail.
        QStringList out;
        bool in = false;
        for (const QString& line : Config()) {
            // Each section header switches the flag on or off, so keys of the same name in other
            // sections are left out. The whole header is compared, brackets included.
            if (line.startsWith(u'['))
                in = line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0;
            else if (in && line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                out << line;
        }
        return out;
    }
    // Null until the first Shown().
    std::unique_ptr<TfrmClipViewOptions> dlg;
};

// Stored values out of range show clamped and OK writes them clamped, under
// the capitalised key and still as one key.
TEST_F(PreferencesDialog, OutOfRangeClipboardValuesAreClampedOnLoadAndWrittenClamped)
{
    // The rows fix the limits from outside: placement 0 to 5, seconds 3 to 200, maxsize from 1,
    // and the font additions -50 to 50. The row with -7 is inside its range and must come through
    // unchanged.
    const struct {
        const char* section;
        const char* key;
        const char* stored;
        const char* writtenKey;
        int shown;
    } cases[] = {
        {"clipview", "placement", "9", "Placement", 5},
        {"clipview", "placement", "-3", "Placement", 0},
        {"clipview", "seconds", "-1", "Seconds", 3},
        {"clipview", "seconds", "500", "Seconds", 200},
        {"clipview", "maxsize", "0", "maxsize", 1},
        {"general", "font.study.plus", "2147483647", "font.study.plus", 50},
        {"general", "font.greek.plus", "-1000", "font.greek.plus", -50},
        {"general", "font.hebrew.plus", "51", "font.hebrew.plus", 50},
        {"general", "font.link.plus", "-7", "font.link.plus", -7},
        {"general", "font.page.plus", "99999", "font.page.plus", 50},
    };
    // The store is carried from row to row. The second placement row writes "-3" under the
    // lower-case key after OK has already written "Placement", and still only one line may exist
    // afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        const QString section = QString::fromLatin1(c.section);
        const QString key = QString::fromLatin1(c.key);
        iniFile->WriteString(section, key, QString::fromLatin1(c.stored));
        TfrmClipViewOptions& d = Shown();
        // Placement is missing here because it is a combo box and is checked by index. A new
        // numeric row needs an entry in this map too, since at() throws for an unknown key.
        const std::map<QString, QSpinBox*> spins = {
            {u"seconds"_s, d.edtSeconds},       {u"maxsize"_s, d.edtMaxSize},     {u"font.study.plus"_s, d.defplus},
            {u"font.greek.plus"_s, d.defGRplus}, {u"font.hebrew.plus"_s, d.defHEBplus},
            {u"font.link.plus"_s, d.defLinkplus}, {u"font.page.plus"_s, d.defPageplus}};
        if (key == u"placement"_s)
            EXPECT_EQ(d.cmbPlacement->currentIndex(), c.shown);
        else
            EXPECT_EQ(spins.at(key)->value(), c.shown);
        d.cmdOKClick();
        // A hidden dialog means that OK was accepted. It is also what lets the next row's Shown()
        // load the newly stored value.
        EXPECT_FALSE(d.isVisible());
        const QStringList lines = KeyLines(section, key);
        ASSERT_EQ(lines.size(), 1) << "one key, whatever the case it was written in";
        EXPECT_EQ(lines[0].section(u'=', 1), QString::number(c.shown));
        // The default of -100 is a value no row expects, so a missing key cannot pass for a
        // written one.
        EXPECT_EQ(iniFile->ReadInteger(section, QString::fromLatin1(c.writtenKey), -100), c.shown);
    }
}

// Regression: a number typed below a box's range and taken by OK's
// shortcut (the focus still in the box) was written as typed ("Seconds=2").
// Whatever the way OK is reached, the value written is within the range.
TEST_F(PreferencesDialog, NumbersTypedOutOfRangeAreBroughtIntoRangeByOk)
{
    const struct {
        const char* key;
        const char* typed;
        int written;
    } cases[] = {
        {"Seconds", "2", 3},
        {"maxsize", "0", 1},
        {"Seconds", "150", 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " typed " + c.typed);
        TfrmClipViewOptions& d = Shown();
        d.activateWindow();
        QSpinBox* box = QString::fromLatin1(c.key) == u"maxsize"_s ? d.edtMaxSize : d.edtSeconds;
        // The seconds box is enabled only while this one is checked, and a disabled box would take
        // neither the focus nor the keys.
        d.chkAutoClose->setChecked(true);
        box->setFocus();
        // Selecting the old number makes the typed digits replace it; otherwise they would be
        // added to it.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // Makes sure that the box still holds the raw text, such as "2" under a minimum of 3. Had
        // it been corrected already, the test would prove nothing about OK.
        ASSERT_EQ(box->cleanText(), QString::fromLatin1(c.typed));
        // Called directly, so the focus never leaves the number box and no focus change can
        // correct the text before OK reads it.
        d.cmdOKClick();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(iniFile->ReadInteger(u"clipview"_s, QString::fromLatin1(c.key), -100), c.written);
    }
}

TEST_F(PreferencesDialog, ClipboardBibleIsFoundByTitleAmongVisibleBiblesOnly)
{
    TVolume* bbb = g_volMgr->volumeFromTitle(u"BBB"_s);
    ASSERT_TRUE(bbb);
    // The Bible is hidden before the dialog is first shown, so the list is filled without it:
    // index 0 is Default, 1 the current Bible text and 2 AAA.
    bbb->Visible = 0;
    g_volMgr->ReshuffleVolumes();
    // A stored choice that cannot be matched shows as Default, and OK then replaces it: "b:BBB"
    // becomes "p:def". A match takes the title's own spelling, so "b:aaa" is found at index 2 and
    // written back as "b:AAA".
    const struct {
        const char* stored;
        int shown;
        const char* written;
    } cases[] = {
        {"b:BBB", 0, "p:def"},  // hidden
        {"b:aaa", 2, "b:AAA"},  // letter case ignored
        {"p:cur", 1, "p:cur"},
        {"p:def", 0, "p:def"},
        {"x", 0, "p:def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        iniFile->WriteString(u"clipview"_s, u"text"_s, QString::fromLatin1(c.stored));
        TfrmClipViewOptions& d = Shown();
        EXPECT_EQ(d.cmbVol->count(), 3) << "Default, Current Bible text, the one visible Bible";
        EXPECT_EQ(d.cmbVol->currentIndex(), c.shown);
        d.cmdOKClick();
        EXPECT_EQ(iniFile->ReadString(u"clipview"_s, u"text"_s, QString()), QString::fromLatin1(c.written));
    }
}

TEST_F(PreferencesDialog, EmailIsTrimmedAndMustHaveADotAfterTheAtSign)
{
    // Rows that are refused have no saved text; the null pointer is not read, because their branch
    // compares the whole configuration instead.
    const struct {
        const char* typed;
        bool accepted;
        const char* saved;
    } cases[] = {
        {"  reader@example.org  ", true, "reader@example.org"},
        {"", true, ""},
        {"reader@example", false, nullptr},
        {"re ader@example.org", false, nullptr},
        {"a.b+c@ex-ample.co.uk", true, "a.b+c@ex-ample.co.uk"},
    };
    QStringList messages;
    // Records the text of a message box and answers it at once, so that no test waits for a click.
    // The lambda refers to the list declared above it, which therefore has to outlive the hook.
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        messages << text;
        return int(IDOK);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        // The address is checked only while reports may be sent, so this must be on for the bad
        // rows to be refused.
        iniFile->WriteBool(u"general"_s, u"auto.send.bug.report"_s, true);
        // Put back for every row, since an accepted row overwrites it. It differs from all
        // expected results, so an OK that saved nothing would be noticed.
        iniFile->WriteString(u"general"_s, u"contact.email"_s, u"before@example.org"_s);
        TfrmClipViewOptions& d = Shown();
        d.txtEmail->setText(QString::fromLatin1(c.typed));
        // Taken after the typing and just before OK, so that any difference found later comes from
        // OK itself.
        const QStringList before = Config();
        d.cmdOKClick();
        EXPECT_EQ(d.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(messages.isEmpty());
            // The "?" default tells a missing key from an empty one: for the empty row the key
            // must exist with no text.
            EXPECT_EQ(iniFile->ReadString(u"general"_s, u"contact.email"_s, u"?"_s), QString::fromLatin1(c.saved));
        } else {
            EXPECT_EQ(messages, QStringList{_rcw(u"rc_invalid_email"_s)});
            EXPECT_EQ(Config(), before) << "nothing saved";
            // A refused OK leaves the dialog open. Without hiding it here, the next Shown() would
            // not load the values of the next row.
            d.hide();
        }
    }
}

// A bad stored address counts only while error reports may be sent: then OK
// is refused on the General tab; otherwise the disabled box keeps it as
// stored and OK goes through.
TEST_F(PreferencesDialog, BadStoredEmailBlocksOkOnlyWhileReportsMayBeSent)
{
    QStringList messages;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        messages << text;
        return int(IDOK);
    });
    for (bool send : {false, true}) {
        SCOPED_TRACE(send ? "reports on" : "reports off");
        messages.clear();
        iniFile->WriteBool(u"general"_s, u"auto.send.bug.report"_s, send);
        iniFile->WriteString(u"general"_s, u"contact.email"_s, u"reader@nowhere"_s);
        TfrmClipViewOptions& d = Shown();
        // Starts away from the General tab, so that finding tabGeneral active after the refusal
        // shows that OK switched to it.
        ASSERT_TRUE(d.SetActiveTab(u"tabGlobalLayout"_s));
        d.cmdOKClick();
        EXPECT_EQ(d.isVisible(), send);
        if (send) {
            EXPECT_EQ(messages, QStringList{_rcw(u"rc_invalid_email"_s)});
            EXPECT_EQ(d.ActiveTabName(), u"tabGeneral"_s);
            d.hide();
        } else {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(iniFile->ReadString(u"general"_s, u"contact.email"_s, QString()), u"reader@nowhere"_s);
        }
    }
}

TEST_F(PreferencesDialog, DpiListIsShortUnlessAllAreOfferedAndOkWritesTheIndex)
{
    // With the short list of two entries a stored 3 has no entry of its own and shows as index 1,
    // which OK then writes in place of the 3. With all five offered, 3 is shown and written as it
    // is.
    const struct {
        const char* name;
        bool all;
        int stored;
        int entries;
        int shown;
    } cases[] = {
        {"short list, 3 shows System Aware", false, 3, 2, 1},
        {"short list, 0 stays", false, 0, 2, 0},
        {"all offered", true, 3, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.all)
            iniFile->WriteBool(u"general"_s, u"high.dpi.all"_s, true);
        else
            iniFile->DeleteKey(u"general"_s, u"high.dpi.all"_s);
        // Written before Shown(), because the list and its index are set up when the dialog loads.
        iniFile->WriteInteger(u"general"_s, u"high.dpi.version"_s, c.stored);
        TfrmClipViewOptions& d = Shown();
        EXPECT_EQ(d.cmbHighDPI->count(), c.entries);
        EXPECT_EQ(d.cmbHighDPI->currentIndex(), c.shown);
        d.cmdOKClick();
        // Compares the complete line, so the key's spelling, the number and the absence of a
        // second such key are checked together.
        EXPECT_EQ(KeyLines(u"general"_s, u"high.dpi.version"_s), QStringList{u"high.dpi.version="_s + QString::number(c.shown)});
    }
}

// Cancel reads the store again; what was written at once stays, nothing
// else is written.
TEST_F(PreferencesDialog, CancelWritesOnlyWhatIsAppliedAtOnce)
{
    // A stored value other than the 40 set below, so that the reload after Cancel can be told from
    // the abandoned change.
    iniFile->WriteInteger(u"general"_s, u"splitter.size"_s, 2);
    TfrmClipViewOptions& d = Shown();
    const QStringList before = Config();
    d.splitterSize->setValue(40);
    // A layout colour chosen: its recent colours are written at once.
    d.clrBibleTreeBack->SetColor(0x00123456);
    // Stops the test here if the dialog has attached no handler, before the next line would call
    // it.
    ASSERT_TRUE(d.clrBibleTreeBack->OnChange);
    d.clrBibleTreeBack->OnChange(d.clrBibleTreeBack);
    d.cmdCancelClick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.splitterSize->value(), 2) << "the controls show the store again";
    QStringList after = Config();
    const QStringList recent = KeyLines(u"general"_s, u"layout.backcolor.recent"_s);
    EXPECT_EQ(recent, QStringList{u"layout.backcolor.recent="_s + QString::number(0x00123456)});
    // With the one permitted line taken out (its value is 1193046 in decimal), the rest must equal
    // the earlier text line by line, order included.
    after.removeAll(recent.value(0));
    EXPECT_EQ(after, before);
}

// Without an entry both start-up boxes show clear: a choice cancelled earlier
// is not written by a later OK.
TEST_F(PreferencesDialog, CancelledStartWithTheDesktopIsNotWrittenByALaterOk)
{
    // Set before the path is asked for and before the dialog loads, so that the start-up entry is
    // looked for inside the scratch folder and not in the desktop settings of whoever runs the
    // tests.
    qvtest::TEnvGuard config{"XDG_CONFIG_HOME", root->filePath(u"cancelled-autostart"_s)};
    ASSERT_FALSE(QFileInfo::exists(AutoStartEntryPath()));
    TfrmClipViewOptions& d = Shown();
    d.chkAutoStart->setChecked(true);
    d.chkAutoStartMinimized->setChecked(true);
    d.cmdCancelClick();
    // Cancel has hidden the dialog, so this loads it anew; the reference above still names the
    // same object.
    Shown();
    EXPECT_FALSE(d.chkAutoStart->isChecked());
    EXPECT_FALSE(d.chkAutoStartMinimized->isChecked());
    d.cmdOKClick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(QFileInfo::exists(AutoStartEntryPath()));
}

TEST_F(PreferencesDialog, QuestionsAndNoticesComeOnlyFromTheReadersClicks)
{
    QStringList messages;
    // The hook reads this variable at the time of each question, so a case sets its answer just
    // before the click.
    int answer = IDNO;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        messages << text;
        return answer;
    });
    iniFile->WriteBool(u"clipview"_s, u"disable"_s, true);
    iniFile->WriteBool(u"general"_s, u"auto.send.bug.report"_s, true);
    TfrmClipViewOptions& d = Shown();
    EXPECT_TRUE(d.chkDisable->isChecked());
    EXPECT_TRUE(d.chkAutoSendBugReport->isChecked());
    EXPECT_TRUE(messages.isEmpty()) << "loading asks nothing";
    EXPECT_TRUE(d.txtEmail->isEnabled());

    const struct {
        int answer;
        bool checked;
    } disable[] = {{IDNO, false}, {IDYES, true}};
    for (const auto& c : disable) {
        // Cleared first, so that the click always turns the box on and raises the question. After
        // No the box must go back to clear, after Yes it stays checked.
        d.chkDisable->setChecked(false);
        messages.clear();
        answer = c.answer;
        d.chkDisable->click();
        EXPECT_EQ(messages, QStringList{_rcw(u"rc_confirm_disable_clip"_s)});
        EXPECT_EQ(d.chkDisable->isChecked(), c.checked);
    }
    EXPECT_TRUE(iniFile->ReadBool(u"clipview"_s, u"disable"_s, false)) << "nothing written before OK";

    // The error-report box: a notice that says where errors go, and the
    // e-mail and details boxes follow it.
    d.chkAutoSendBugReport->click();
    // Loading left the box checked, so the first click turned it off and both followers must be
    // disabled.
    EXPECT_FALSE(d.txtEmail->isEnabled());
    EXPECT_FALSE(d.chkErrorInfo->isEnabled());
    messages.clear();
    d.chkAutoSendBugReport->click();
    // The list was emptied between the two clicks, so this counts only the notice for switching
    // on. It must hold before the first element is read.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"errors.log"_s));
    EXPECT_TRUE(d.txtEmail->isEnabled());

    // Switching the new-titles check on forgets the last check at once.
    iniFile->WriteString(u"general"_s, u"new.titles.last.check"_s, u"2026-01-01"_s);
    d.chkForNewTitles->setChecked(false);
    // A real click after the box was cleared by code: the stored date must be gone although OK has
    // not been pressed.
    d.chkForNewTitles->click();
    EXPECT_FALSE(iniFile->ValueExists(u"general"_s, u"new.titles.last.check"_s));
}

TEST_F(PreferencesDialog, WithoutAVisibleBibleOkTellsAndSavesNothing)
{
    QStringList messages;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        messages << text;
        return int(IDOK);
    });
    TfrmClipViewOptions& d = Shown();
    // A pending change in another control, so that a save that went ahead in spite of the message
    // would show up in the configuration text.
    d.splitterSize->setValue(50);
    // Clears the rows in the model itself rather than by clicks; the count asserted next confirms
    // that the list sees none checked.
    for (int i = 0; i < int(d.fmBibles->Rows().size()); ++i)
        d.fmBibles->Model()->Row(i).checked = false;
    ASSERT_EQ(d.fmBibles->getCheckCount(), 0);
    const QStringList before = Config();
    d.cmdOKClick();
    EXPECT_EQ(messages, QStringList{_rcw(u"rc_sel_one_text"_s)});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Config(), before);
}

TEST_F(PreferencesDialog, ControlsFollowTheBoxesThatEnableThem)
{
    TfrmClipViewOptions& d = Shown();
    const struct {
        const char* name;
        QCheckBox* box;
        std::vector<QWidget*> enabled;   // while checked
        std::vector<QWidget*> disabled;  // while checked
    } cases[] = {
        {"start with the desktop", d.chkAutoStart, {d.chkAutoStartMinimized}, {}},
        {"auto close", d.chkAutoClose, {d.edtSeconds, d.chkCancelOnMouse}, {}},
        {"error reports", d.chkAutoSendBugReport, {d.lblEmail, d.txtEmail, d.chkErrorInfo}, {}},
        {"indexing at start", d.chkBookIdxonStartup, {d.chkBckBookIndexing}, {}},
        {"book text in skin colour", d.chkStudyFontSkin, {}, {d.clrStudyFont}},
        {"tree in skin colours", d.chkBibleTreeSkin, {}, {d.clrBibleTreeBack, d.clrBibleTreeFont}},
        {"Bible search in skin colours", d.chkBibleSearchSkin, {}, {d.clrBibleSearchBack, d.clrBibleSearchFont}},
        {"book search in skin colours", d.chkBookSearchSkin, {}, {d.clrBookSearchBack, d.clrBookSearchFont}},
    };
    // Both states are tried because a box signals only a change. If it was loaded as checked, the
    // first pass tests the state after loading, and the second is then certain to be a change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool on : {true, false}) {
            c.box->setChecked(on);
            for (QWidget* w : c.enabled)
                EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
            for (QWidget* w : c.disabled)
                EXPECT_EQ(w->isEnabled(), !on) << w->objectName().toStdString();
        }
    }
}

TEST_F(PreferencesDialog, SaveOrderStartsOffAndGatesTheMoveCommands)
{
    TfrmClipViewOptions& d = Shown();
    EXPECT_FALSE(d.chkSaveOrder->isChecked());
    for (bool on : {true, false}) {
        d.chkSaveOrder->setChecked(on);
        EXPECT_EQ(d.fmBibles->actUp->isEnabled(), on);
        EXPECT_EQ(d.fmBibles->actDown->isEnabled(), on);
        // isHidden() asks about the arrow alone. isVisible() would also be false whenever the tab
        // that holds it is not the current one.
        EXPECT_EQ(!d.arrowSaveOrder->isHidden(), on);
    }
}

TEST_F(PreferencesDialog, FirstShowingIsOnGeneralLaterOnesKeepTheTab)
{
    TfrmClipViewOptions& d = Shown();
    EXPECT_EQ(d.ActiveTabName(), u"tabGeneral"_s);
    EXPECT_EQ(d.pgcOptions->count(), 8);
    EXPECT_TRUE(d.SetActiveTab(u"tabClip"_s));
    d.hide();
    Shown();
    EXPECT_EQ(d.ActiveTabName(), u"tabClip"_s);
    // An unknown name is reported by the return value and leaves the active tab as it was.
    EXPECT_FALSE(d.SetActiveTab(u"tabNone"_s));
    EXPECT_EQ(d.ActiveTabName(), u"tabClip"_s);
}

// At the smallest size the tabs scroll down where they must, never sideways.
TEST_F(PreferencesDialog, NoTabScrollsSidewaysAtTheSmallestSize)
{
    TfrmClipViewOptions& d = Shown();
    d.resize(d.minimumSize());
    for (int i = 0; i < d.pgcOptions->count(); ++i) {
        SCOPED_TRACE(d.pgcOptions->widget(i)->objectName().toStdString());
        // The page has to be current before its scroll bar is checked: on a page that is not shown
        // the bar is never visible and the check would pass for nothing.
        d.pgcOptions->setCurrentIndex(i);
        auto* scroll = qobject_cast<QScrollArea*>(d.pgcOptions->widget(i));
        ASSERT_TRUE(scroll);
        // Lets the pending layout and resize events run, so that the scroll bars reflect the new
        // size.
        QApplication::processEvents();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    }
}

TEST_F(PreferencesDialog, ALanguageFileCaptionsTheTabsAndTheControls)
{
    const QString langs = root->filePath(u"langs"_s);
    // The section is named after the dialog's class, and each entry is a control's name followed
    // by ".Caption".
    qvtest::WriteAll(langs + u"/test.lng"_s, QByteArray("[_main_]\nname=Test\n[TfrmClipViewOptions]\n"
                                                          "tabClip.Caption=Zwischenablage\nchkDisable.Caption=Aus\n"));
    // The folder read again, with the new file.
    g_polMgr->SetLangsDir(QString());
    g_polMgr->SetLangsDir(langs);
    TfrmClipViewOptions& d = Shown();
    const struct {
        const char* language;
        const char* tab;
        const char* box;
    } cases[] = {{"test", "Zwischenablage", "Aus"}, {"english", "Clipboard monitoring", "Disable clipboard monitoring"}};
    // The dialog is already open when the language changes, so its captions must follow at once.
    // Going on to English shows that the captions from the file do not stick.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        g_polMgr->SetCurrentLang(QString::fromLatin1(c.language));
        EXPECT_EQ(d.pgcOptions->tabText(1), QString::fromUtf8(c.tab));
        EXPECT_EQ(d.chkDisable->text(), QString::fromUtf8(c.box));
    }
}

TEST_F(PreferencesDialog, OnlyTheReadersChangesOnTheBookViewTabCount)
{
    // A stored number to load into the box, so that setting the control from the store is put to
    // the test as well as the change made below.
    iniFile->WriteInteger(u"general"_s, u"font.study.plus"_s, 3);
    TfrmClipViewOptions& d = Shown();
    EXPECT_EQ(d.defplus->value(), 3);
    EXPECT_FALSE(d.m_bookViewChanged) << "loading is no change";
    d.defplus->setValue(-2);
    EXPECT_TRUE(d.m_bookViewChanged);
    d.cmdOKClick();
    EXPECT_EQ(iniFile->ReadString(u"general"_s, u"font.study.plus"_s, QString()), u"-2"_s);
}

}  // namespace

namespace {

class PreferencesOpeners : public qvtest::MainFormTest<PreferencesOpeners> {};

// "&Preferences..." follows "New Bible Reading Plan..." in the File menu and
// stands before "&Exit" at the end of the tray menu.
TEST_F(PreferencesOpeners, FileAndTrayMenusOfferPreferences)
{
    form = std::make_unique<TMainReaderForm>();
    ASSERT_TRUE(form->actOptions);
    EXPECT_EQ(form->actOptions->text(), u"&Preferences..."_s);
    const QList<QAction*> file = form->mnuFile->actions();
    const qsizetype plan = file.indexOf(form->actNewReadingPlan);
    // indexOf() gives -1 when the command is not in the menu; plan + 1 would then be 0 and the
    // check below would look at the first entry.
    ASSERT_GE(plan, 0);
    // value() returns a null pointer past the end, so a missing entry fails the comparison instead
    // of reading out of bounds.
    EXPECT_EQ(file.value(plan + 1), form->actOptions);
    const QList<QAction*> tray = form->mnuTray->actions();
    ASSERT_GE(tray.size(), 2);
    // Separators are actions too, so one standing between the two commands would also make this
    // fail.
    EXPECT_EQ(tray.mid(tray.size() - 2), (QList<QAction*>{form->actOptions, form->cmdExit}));
}

}  // namespace
