/*
 * Drives the reading plan wizard through its own widgets and handlers, and checks the quick info,
 * the messages and the plan file that results. The usual path goes from the first page to the
 * passages (pg2, or pg2A when copying a plan), the schedule (pg3) and the names (pg4);
 * cmdCreateClick then makes the plan and TakeNewReadingPlan hands it over. Message boxes end up in
 * FMessages, so a test can tell a refusal from a silent success. The wizard takes its dates and
 * lists when it is shown, so a changed clock, Bible list or module list needs a hide and a show
 * before it counts. The last tests fill the two popups, preview and amounts per passage, without
 * the wizard.
 */
#include "uFrmNewReadingPlan.h"

#include "qvBibleModule.h"
#include "qvBookServices.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvInstallModules.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvReadingPlanRender.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvReadingPlan.h"
#include "qvToolsFixture.h"
#include "uFrmMultiPassages.h"
#include "uFrmRPPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <functional>
#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Writes the ranges of one passage with a space between them, so Gen 1; Gen 3 reads 1.1.0 1.3.0. A
// zero chapter or verse stands for the whole book or chapter.
QString Day(const TBCVRs& day)
{
    QStringList out;
    for (const TBCVR& r : day)
        out.append(_BCVR2Str(r));
    return out.join(u' ');
}

// Sets the bar between passages, which keeps two ranges of one passage (1.1.0 1.3.0) apart from
// two passages (1.1.0 | 40.1.0).
QString Passages(const TBCVRsArray& passages)
{
    QStringList out;
    for (const TBCVRs& p : passages)
        out.append(Day(p));
    return out.join(u" | "_s);
}

// The first date on or after d that is a Monday.
QDate NextMonday(QDate d)
{
    // Qt numbers Monday as 1, so this takes six steps at most. The date must be valid: an invalid
    // one has day 0 and would never reach Monday.
    while (d.dayOfWeek() != 1)
        d = d.addDays(1);
    return d;
}

// Gives each test a freshly shown wizard, an empty plans folder and a hook that records message
// boxes in place of showing them.
class NewReadingPlanTest : public qvtest::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // A plan left by an earlier test would change the proposed path, because a taken file name
        // gets a number.
        QDir(GetUserDataFolder() + u"Reading Plans"_s).removeRecursively();
        QDir().mkpath(GetUserDataFolder() + u"Reading Plans"_s);
        // Answers OK to each box and keeps its text. Without the hook a box would wait for a user
        // and the test would hang.
        FHook.emplace([this](const QString& text, const QString&, unsigned) {
            FMessages.append(text);
            return IDOK;
        });
        d = std::make_unique<TfrmNewReadingPlan>();
        // The wizard asks for its Bibles through these two functions, so a test can swap the list
        // and show the wizard again.
        d->VisibleBibles = [] { return vols; };
        d->DefaultBible = [] { return vols[0]; };
        d->show();
    }
    void TearDown() override
    {
        // The wizard goes before the hook, so a box raised while it closes is still caught, and
        // both go before the base fixture is torn down.
        d.reset();
        FHook.reset();
        ToolsTest::TearDown();
    }

    // From the first page to the schedule with these passages.
    void CustomPassages(const QString& text)
    {
        d->optCustom->setChecked(true);
        d->cmdNextClick();
        // A failed assertion here leaves only this helper; the calling test runs on, which is why
        // several tests assert the page again themselves.
        ASSERT_EQ(d->pgc->currentWidget(), d->pg2);
        d->cmbPassageSets->setCurrentIndex(d->cmbPassageSets->count() - 1);  // Custom
        // Called by hand because the combo box sends no change signal when the last entry was
        // already the current one.
        d->cmbPassageSetsChange();
        d->memPassages->setPlainText(text);
    }

    // The wizard opened again on that day.
    void ReopenOn(const QDate& today)
    {
        // The override has to cover just the show, since that is when the start and finish dates
        // are set. It is lifted at once so that it cannot leak into other tests.
        SetReadingPlanClock([today] { return today; });
        d->hide();
        d->show();
        SetReadingPlanClock({});
    }

    // Owned here and destroyed in TearDown, so locals of a test that the wizard still points to
    // are gone by then and must not be used again.
    std::unique_ptr<TfrmNewReadingPlan> d;
    // Optional, so that SetUp can install the hook and TearDown can remove it at a chosen moment.
    std::optional<TScopedMessageBoxHook> FHook;
    QStringList FMessages;
};

}  // namespace

TEST_F(NewReadingPlanTest, PassageSetsParse)
{
    // The expected ranges are in book.chapter.verse form. The mixed set is the one with two
    // passages, read side by side each day; book 58 belongs to both sets of epistles.
    const struct {
        const char* caption;
        QString passages;
    } cases[] = {
        {"The Entire Bible, from Genesis to Revelation", u"1.0.0-66.0.0"_s},
        {"The Entire Bible, mixed OT & NT passages daily", u"1.0.0-39.0.0 | 40.0.0-66.0.0"_s},
        {"Old Testament only", u"1.0.0-39.0.0"_s},
        {"New Testament only", u"40.0.0-66.0.0"_s},
        {"The Law (Pentateuch)", u"1.0.0-5.0.0"_s},
        {"Historical Literature", u"6.0.0-16.0.0"_s},
        {"Poetry and Wisdom Literature", u"18.0.0-22.0.0"_s},
        {"Major Prophets", u"23.0.0-27.0.0"_s},
        {"Minor Prophets", u"28.0.0-39.0.0"_s},
        {"Gospel & Acts", u"40.0.0-44.0.0"_s},
        {"General Epistles", u"58.0.0-66.0.0"_s},
        {"Paul's Epistles", u"45.0.0-58.0.0"_s},
        {"Custom", QString()},
    };
    // Asserted because the loop uses the combo box index to reach into the table.
    ASSERT_EQ(d->cmbPassageSets->count(), int(std::size(cases)));
    for (int i = 0; i < d->cmbPassageSets->count(); ++i) {
        SCOPED_TRACE(cases[i].caption);
        EXPECT_EQ(d->cmbPassageSets->itemText(i), QString::fromUtf8(cases[i].caption));
        // Starts as true, so the parser has to clear it for the check to pass.
        bool error = true;
        const TBCVRsArray parsed = ParsePassagesText(d->PassageSetLines(i).join(u'\n'), error);
        EXPECT_FALSE(error);
        EXPECT_EQ(Passages(parsed), cases[i].passages);
    }
}

TEST_F(NewReadingPlanTest, ParsingTheTypedPassages)
{
    // The second row shows that blank lines are not counted and outer spaces are dropped; the
    // third that a bad reference sets the error but keeps the good range beside it.
    const struct {
        const char* text;
        QString passages;
        bool error;
        qsizetype lines;
    } cases[] = {
        {"Gen 1; Gen 3", u"1.1.0 1.3.0"_s, false, 1},
        {"Gen 1\n\n  Mat 1-2  \n", u"1.1.0 | 40.1.0-40.2.0"_s, false, 2},
        {"\"Gen 1\"; Xq 5", u"1.1.0"_s, true, 1},
        {";", QString(), false, 1},  // a passage without ranges
        {"", QString(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both results start with a value the row does not expect, so a parser that leaves them
        // unwritten fails.
        bool error = !c.error;
        qsizetype lines = -1;
        const TBCVRsArray parsed = ParsePassagesText(QString::fromUtf8(c.text), error, &lines);
        // One passage without ranges and no passage at all both print as an empty string, so it is
        // the line count, 1 against 0, that separates the last two rows.
        EXPECT_EQ(Passages(parsed), c.passages);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(NewReadingPlanTest, ProposedPath)
{
    const QString plans = GetUserDataFolder() + u"Reading Plans/"_s;
    // The slash and the colon cannot stay in a file name, and each becomes a space.
    EXPECT_EQ(DefaultReadingPlanPath(u"a/b:c"_s), plans + u"a b c.rdp.qvm"_s);
    // Occupies the proposed name, so the next proposal has to put a 1 before the double extension.
    qvtest::WriteAll(plans + u"a b c.rdp.qvm"_s, "x");
    EXPECT_EQ(DefaultReadingPlanPath(u"a/b:c"_s), plans + u"a b c1.rdp.qvm"_s);
    // A title of spaces gives no path at all, not a file with a blank name.
    EXPECT_EQ(DefaultReadingPlanPath(u"  "_s), QString());
    // Without the plans folder the proposal falls back to the user data folder itself.
    QDir(plans).removeRecursively();
    EXPECT_EQ(DefaultReadingPlanPath(u"Year"_s), GetUserDataFolder() + u"Year.rdp.qvm"_s);
}

// Custom plan from start to file: Gen 1-3, a chapter a day, every day.
TEST_F(NewReadingPlanTest, CustomPlanFromStartToFile)
{
    EXPECT_FALSE(d->optPredefined->isEnabled());  // no plan installed
    EXPECT_FALSE(d->cmdPrevious->isEnabled());
    CustomPassages(u"Gen 1-3"_s);
    EXPECT_TRUE(d->memParsed->toPlainText().startsWith(u"Parsed passages: (1)"_s));
    ASSERT_TRUE(d->cmdNext->isEnabled());
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    EXPECT_TRUE(d->spnReadEach->isVisibleTo(d.get()));  // one passage: the amount field
    EXPECT_FALSE(d->lnkMultiRanges->isVisibleTo(d.get()));
    d->optReadEach->setChecked(true);
    d->spnReadEach->setValue(1);
    // The three chapters have 31, 25 and 24 verses: 80 over 3 sessions is 26.67, shown as 27.
    EXPECT_TRUE(d->lblQuickInfo->text().startsWith(u"Sessions: 3\nVerses/day: 27 \nChapters/day: 1.00 "_s))
        << d->lblQuickInfo->text().toStdString();
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg4);
    EXPECT_EQ(d->txtAbbrev->text(), u"MyPlan"_s);
    EXPECT_EQ(d->txtTitle->text(), u"Bible Reading Plan - Gen 1-3"_s);
    EXPECT_EQ(d->txtPath->text(),
              GetUserDataFolder() + u"Reading Plans/Bible Reading Plan - Gen 1-3.rdp.qvm"_s);
    // Changing the title also renews the path, as the file name checked after creation shows.
    d->txtTitle->setText(u"Three days"_s);

    d->cmdCreateClick();
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(u'\n').toStdString();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Ownership passes to the caller here; the wizard does not keep the plan.
    std::unique_ptr<TReadingPlan> plan = d->TakeNewReadingPlan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->DbPath(), GetUserDataFolder() + u"Reading Plans/Three days.rdp.qvm"_s);
    EXPECT_EQ(plan->Abbrev(), u"MyPlan"_s);
    // One digit per reading day, with Sunday as 1, so this is the whole week.
    EXPECT_EQ(plan->GetDaysOfWeek(), u"1234567"_s);
    EXPECT_EQ(plan->GetDefModuleID(), QString());
    const TReadingPlanSessions& s = plan->GetSessions(true);
    ASSERT_EQ(s.size(), 3);
    // Whole chapters are stored with their first and last verse spelt out, not in the short form
    // with zeros.
    EXPECT_EQ(s[0].URLs, QStringList{u"1.1.1-1.1.31"_s});
    EXPECT_EQ(s[2].URLs, QStringList{u"1.3.1-1.3.24"_s});
    EXPECT_EQ(s[0].day, QDate::currentDate());
    EXPECT_EQ(s[2].day, QDate::currentDate().addDays(2));
}

#ifdef QV_FAULT_INJECTION
// A plan whose sessions cannot be stored is no plan: the reader is told,
// stays in the wizard, and no file is left (it was shown as made, empty).
TEST_F(NewReadingPlanTest, APlanWhoseSessionsCannotBeStoredLeavesNoFile)
{
    CustomPassages(u"Gen 1-3"_s);
    d->cmdNextClick();
    d->optReadEach->setChecked(true);
    d->spnReadEach->setValue(1);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg4);
    // Read before the creation, so that the same path can be checked after the wizard has failed.
    const QString path = d->txtPath->text();
    const QString folder = QFileInfo(path).absolutePath();
    // Just before the new file gets its name, its sessions table starts
    // refusing rows.
    const TFaultGuard fault(ModuleCreateFaultSeam(), [&](const QString& step) {
        // The seam reports several steps. At the close step the sessions table exists, so a
        // trigger can be put on it, and the file still has its temporary name.
        if (step != u"close"_s)
            return;
        // Hidden files are listed too, so the temporary file is found even if its name begins with
        // a dot.
        for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (!fi.fileName().endsWith(u".part"_s))
                continue;
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(fi.filePath().toUtf8().constData(), &db), SQLITE_OK);
            // The trigger aborts each insert into the table, so the plan file can be opened as
            // usual and yet no session can be written.
            ASSERT_EQ(sqlite3_exec(db,
                                   "create trigger refuse before insert on sessions "
                                   "begin select raise(abort, 'refused'); end;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            // Closed before the wizard goes on, so that this connection holds neither a lock nor
            // the file.
            sqlite3_close(db);
        }
    });
    d->cmdCreateClick();
    // One message for the whole failure, not one for each session refused.
    EXPECT_EQ(FMessages.size(), 1);
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->TakeNewReadingPlan());
    EXPECT_FALSE(QFile::exists(path));
}
#endif

// Genesis has 50 chapters. At 3 a time that makes 16 full sessions and a last one of 2, so 17.
// From a Monday, 15 of them fill three working weeks and the other two fall on the next Monday and
// Tuesday, 22 days after the start.
TEST_F(NewReadingPlanTest, QuickInfoOfWeekdayReading)
{
    CustomPassages(u"Gen"_s);
    d->cmdNextClick();
    // The finish date depends on the weekday of the start, so a fixed weekday keeps the expected
    // offset the same whenever the test runs.
    const QDate monday = NextMonday(QDate::currentDate());
    d->dtStart->setDate(monday);
    d->optWeekdays->click();
    // The array begins with Sunday, so the two false ends are Sunday and Saturday.
    EXPECT_EQ(d->Choices().WeekDays, (TRPWeekDays{false, true, true, true, true, true, false}));
    d->optReadEach->setChecked(true);
    d->spnReadEach->setValue(3);
    const QString info = d->lblQuickInfo->text();
    EXPECT_TRUE(info.startsWith(u"Sessions: 17\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.endsWith(u"Finish on: "_s + QLocale().toString(monday.addDays(22), u"ddd, dd MMM yyyy"_s)))
        << info.toStdString();

    // Without calendar: no start and no finish.
    d->chkNoCalendar->setChecked(true);
    EXPECT_FALSE(d->lblQuickInfo->text().contains(u"Start on"_s));
    EXPECT_FALSE(d->dtStart->isEnabled());
}

TEST_F(NewReadingPlanTest, WeekdayTicksAndFinishDate)
{
    CustomPassages(u"Gen"_s);
    d->cmdNextClick();
    // Unticking the last day would leave a plan with no day to read on, so the wizard ticks the
    // first one again.
    for (int i = 0; i < 7; ++i)
        d->lstWeekDays->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(d->lstWeekDays->item(0)->checkState(), Qt::Checked);  // Sunday comes back
    EXPECT_TRUE(d->optLetMeChoose->isChecked());
    // Monday to Friday are ticked before Sunday is cleared. In the other order Sunday would be the
    // last tick and come straight back.
    for (int i = 1; i < 6; ++i)
        d->lstWeekDays->item(i)->setCheckState(Qt::Checked);
    // The ticks now match the weekday choice exactly, and the radio button follows them.
    d->lstWeekDays->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(d->optWeekdays->isChecked());

    d->optFinishOn->setChecked(true);
    // A finish before the start is answered with a message and replaced by a date twelve months
    // after the start, so the page stays valid.
    d->dtFinish->setDate(d->dtStart->date().addDays(-1));
    EXPECT_EQ(FMessages, QStringList{_rcw(u"rc_rdp_invaliddate"_s)});
    EXPECT_EQ(d->dtFinish->date(), d->dtStart->date().addMonths(12));
    EXPECT_TRUE(d->cmdNext->isEnabled());
}

TEST_F(NewReadingPlanTest, PassagePageChecks)
{
    // 21 lines: read as the sessions themselves.
    QStringList lines;
    for (int c = 1; c <= 21; ++c)
        lines.append(u"Gen %1"_s.arg(c));
    CustomPassages(lines.join(u'\n'));
    EXPECT_TRUE(d->chkActual->isChecked());
    EXPECT_FALSE(d->cmbPassageSets->isEnabled());
    // Without the tick the same 21 lines count as 21 passages to be read side by side, which is
    // more than the wizard accepts.
    d->chkActual->setChecked(false);
    d->cmdNextClick();
    EXPECT_EQ(FMessages, QStringList{_rcw(u"rc_rdp_toomanypassages"_s)});
    EXPECT_EQ(d->pgc->currentWidget(), d->pg2);

    // With actual readings each line is a session: the amount controls go.
    FMessages.clear();
    d->chkActual->setChecked(true);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    EXPECT_TRUE(d->optReadEach->isChecked());
    EXPECT_FALSE(d->optFinishOn->isVisibleTo(d.get()));
    QList<QDate> days;
    TBCVRsArray bas;
    // Fills both lists from the present choices, so the sessions can be checked without creating a
    // file.
    d->GetBAsAndDays(days, bas);
    EXPECT_EQ(bas.size(), 21);
    // Index 20 is the line Gen 21: the typed chapter has become its full verse range.
    EXPECT_EQ(Day(bas[20]), u"1.21.1-1.21.34"_s);  // completed in place

    // A parse error keeps Next off.
    d->cmdPreviousClick();
    d->memPassages->setPlainText(u"Gen 1; Xq 2"_s);
    // The good reference on the line does not make up for the bad one.
    EXPECT_TRUE(d->FPassagesParseError);
    EXPECT_FALSE(d->cmdNext->isEnabled());
}

TEST_F(NewReadingPlanTest, ABibleWithoutThePassagesIsRefused)
{
    // A New Testament only Bible.
    const QString file = root->filePath(u"Bibles/NTO.nt"_s);
    // The file begins with the UTF-8 byte order mark, followed by one line for each verse.
    QByteArray bytes("\xEF\xBB\xBF");
    // Starts at the verse after the last one of the Old Testament, so this Bible has no text for
    // books 1 to 39.
    for (int vi = OT_VERSE_COUNT + 1; vi <= VERSE_COUNT; ++vi)
        bytes += "Verse " + QByteArray::number(vi) + "\r\n";
    qvtest::WriteAll(file, bytes);
    auto nt = std::make_unique<TVolume>(std::make_unique<TBibleModule>(file), false, QStringList());
    // The wizard gets a bare pointer while nt keeps the ownership, so nt has to outlive every use
    // the wizard makes of the list.
    TVolume* ntp = nt.get();
    d->VisibleBibles = [ntp] { return TVolumes{vols[0], ntp}; };
    // Showing the wizard again makes it read the new list of Bibles.
    d->hide();
    d->show();
    d->optCustom->setChecked(true);
    d->cmdNextClick();
    d->cmbPassageSets->setCurrentIndex(2);  // Old Testament only
    d->cmbPassageSetsChange();
    d->optBible->setChecked(true);
    // Row 1 is the New Testament file, as vols[0] comes first in the list above.
    d->cmbBibles->setCurrentIndex(1);
    d->cmdNextClick();
    // The passages are valid in themselves; it is the chosen Bible that has none of them, so Next
    // stays on the page.
    EXPECT_EQ(FMessages, QStringList{_rcw(u"rc_rdp_nopassages"_s)});
    EXPECT_EQ(d->pgc->currentWidget(), d->pg2);
    FMessages.clear();
    d->cmbPassageSets->setCurrentIndex(3);  // New Testament only
    d->cmbPassageSetsChange();
    d->cmdNextClick();
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(d->pgc->currentWidget(), d->pg3);
    // Hidden while nt is still alive, because nt is destroyed at the end of this body and the
    // wizard later, in TearDown.
    d->hide();
}

TEST_F(NewReadingPlanTest, NamesAreCheckedInOrder)
{
    CustomPassages(u"Gen 1"_s);
    d->cmdNextClick();
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg4);
    // With both names empty the first try reports the abbreviation alone. Once that is filled in,
    // the second try reports the title, so each try gives one message.
    d->txtAbbrev->clear();
    d->txtTitle->clear();
    d->cmdCreateClick();
    d->txtAbbrev->setText(u"A"_s);
    d->cmdCreateClick();
    EXPECT_EQ(FMessages, (QStringList{_rcw(u"rc_rdp_noabbrev"_s), _rcw(u"rc_rdp_notitle"_s)}));
    EXPECT_TRUE(d->txtPath->text().isEmpty());  // an empty title empties the path
    EXPECT_FALSE(d->TakeNewReadingPlan());

    // Previous drops a title that is still the proposed one; back on the
    // page the reader's abbreviation stays.
    d->txtTitle->setText(d->FProposedTitle);
    d->cmdPreviousClick();
    EXPECT_TRUE(d->txtTitle->text().isEmpty());
    d->cmdNextClick();
    // Unlike the title, the abbreviation was typed by the reader, so coming back to the page does
    // not replace it with a new proposal.
    EXPECT_EQ(d->txtAbbrev->text(), u"A"_s);
}

// The wizard's days come from the plans' clock, like every other date rule
// of a plan.
TEST_F(NewReadingPlanTest, TheScheduleStartsOnThePlansToday)
{
    const QDate today(2031, 5, 5);  // a Monday
    SetReadingPlanClock([today] { return today; });
    d->hide();
    d->show();
    // Lifted before the checks: the dates below come from what the wizard took over when it was
    // shown.
    SetReadingPlanClock({});
    EXPECT_EQ(d->dtStart->date(), today);
    EXPECT_EQ(d->dtFinish->date(), QDate(2032, 5, 5));
    CustomPassages(u"Gen 1-3"_s);
    d->cmdNextClick();
    d->optReadEach->setChecked(true);
    d->spnReadEach->setValue(1);
    QList<QDate> days;
    TBCVRsArray bas;
    d->GetBAsAndDays(days, bas);
    // One chapter a day on consecutive days gives three dates, the first of them the start itself.
    EXPECT_EQ(days, (QList<QDate>{today, today.addDays(1), today.addDays(2)}));
}

// A browsed file must lie in a known module folder; the folders are compared
// as real paths, so a link cannot lead a plan out of them, and a folder
// whose name merely starts like a known one is another folder.
TEST_F(NewReadingPlanTest, BrowsedFileMustLieInAKnownFolder)
{
    // The list of known folders is shared by the whole program, so it is dropped and built afresh
    // to include this test's user data folder.
    qvFileManagerFinalize();
    LoadKnownFilenames();
    const QString data = QDir::cleanPath(GetUserDataFolder());
    ASSERT_TRUE(TFileManager::GetKnownDirectories().contains(data + u'/')
                || TFileManager::GetKnownDirectories().contains(data))
        << TFileManager::GetKnownDirectories().join(u' ').toStdString();
    const QString outside = root->filePath(u"outside"_s);
    // The name is the user data folder's with a 2 added, so a comparison of bare text prefixes
    // would wrongly accept it.
    const QString sibling = data + u"2"_s;
    QDir().mkpath(outside);
    QDir().mkpath(sibling);
    // Links left by an earlier run are removed first, because QFile::link fails when the link name
    // is taken.
    QFile::remove(data + u"/escape"_s);
    QFile::remove(outside + u"/back"_s);
    // One link leads from the known folder to the outside, the other from the outside into the
    // plans folder, so the spelling of a path and its real place disagree both ways.
    ASSERT_TRUE(QFile::link(outside, data + u"/escape"_s));
    ASSERT_TRUE(QFile::link(data + u"/Reading Plans"_s, outside + u"/back"_s));
    // An accepted path keeps the spelling the reader chose, even through a link; what changes is
    // the extension, from Mine.qvm to Mine.rdp.qvm.
    const struct {
        const char* name;
        QString chosen;
        QString taken;  // empty: refused
    } cases[] = {
        {"in the user data folder", data + u"/Reading Plans/Mine.qvm"_s, data + u"/Reading Plans/Mine.rdp.qvm"_s},
        {"a link out of it", data + u"/escape/Mine.qvm"_s, QString()},
        {"a folder named like it", sibling + u"/Mine.qvm"_s, QString()},
        {"a link into it from outside", outside + u"/back/Mine.qvm"_s, outside + u"/back/Mine.rdp.qvm"_s},
        {"a folder that does not exist", data + u"/nowhere/Mine.qvm"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FMessages.clear();
        // A marker text that a refusal must leave in place.
        d->txtPath->setText(u"unchanged"_s);
        // The first call returns the chosen file and a further one an empty path, as if cancelled.
        // So if the wizard asks again after a refusal, the browsing still ends.
        QStringList answers{c.chosen};
        d->SaveDialog = [&answers](const QString&, const QString&) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        d->cmdBrowseClick();
        if (c.taken.isEmpty()) {
            ASSERT_EQ(FMessages.size(), 1);
            // Just the first 30 characters are compared, which leaves the rest of the message free
            // to vary.
            EXPECT_TRUE(FMessages[0].startsWith(_rcw(u"rc_newmod_wrongdir"_s).left(30)))
                << FMessages[0].toStdString();
            EXPECT_EQ(d->txtPath->text(), u"unchanged"_s);
        } else {
            EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(u'\n').toStdString();
            EXPECT_EQ(d->txtPath->text(), c.taken);
        }
    }
    QFile::remove(data + u"/escape"_s);
    QFile::remove(outside + u"/back"_s);
    // Drops the list again, so that the folders of this test are not known to the next one.
    qvFileManagerFinalize();
}

// What the main window does with the plan the wizard hands over: the plan
// joins the modules and a book view shows its calendar.
TEST_F(NewReadingPlanTest, AMadePlanOpensInABookView)
{
    TBookServices services;
    // The book view does not draw plans itself; it calls this function for a plan's topic. The
    // plan appears as a list when the caller asks for one or the topic is linked to the list
    // topic, otherwise as a calendar.
    services.ReadingPlanTopicRenderer = [](TRichDoc& doc, const TRichPart& part, TReadingPlan& plan, int topicID,
                                           bool asList) {
        ReadingPlanUtils::RenderPlanAsCalendar(doc, part, plan,
                                               asList || plan.GetLinkedTopicID(topicID) == TRP_TopicID_Lst);
    };
    BindBookServices(std::move(services));
    gModules = std::make_unique<TModuleManager>();
    // Stays set for the whole test, as the calendar is drawn long after the wizard was shown and
    // should fall in the same month.
    SetReadingPlanClock([] { return QDate(2031, 5, 5); });
    // Undoes the global changes in its destructor, so they are also undone when a failed assertion
    // leaves the test early.
    struct TUndo {
        ~TUndo()
        {
            SetReadingPlanClock({});
            gModules.reset();
            BindBookServices({});
        }
    } undo;
    d->hide();
    d->show();
    CustomPassages(u"Gen 1-3"_s);
    d->cmdNextClick();
    d->optReadEach->setChecked(true);
    d->spnReadEach->setValue(1);
    d->cmdNextClick();
    d->txtTitle->setText(u"Three days"_s);
    d->cmdCreateClick();
    std::unique_ptr<TReadingPlan> plan = d->TakeNewReadingPlan();
    ASSERT_TRUE(plan);
    // The pointer is taken before the move: afterwards the module manager owns the plan and the
    // unique_ptr is empty.
    TReadingPlan* md = plan.get();
    gModules->AddNewModule(std::move(plan));
    ASSERT_EQ(md->GetSessions(false).size(), 3);
    {
        // The inner block destroys the view and its settings before undo releases the modules, so
        // the view never holds a deleted plan.
        TMemIniFile ini{QString()};
        TFmBookView view;
        view.SetIni(&ini);
        view.resize(700, 400);
        ASSERT_TRUE(view.AppendTab(md));
        ASSERT_TRUE(view.DisplayBookTopic(md, 1, QString(), nullptr, true, false));
        EXPECT_EQ(view.CurModule(), md);
        EXPECT_EQ(view.CurTopicID(), 1);
        // The calendar of the plan's month, with a link to each session.
        ASSERT_TRUE(view.reader->Document());
        QStringList checkpoints;
        for (const TRichCheckpointAt& cp : view.reader->Document()->root().checkpoints())
            checkpoints.append(cp.checkpoint.name);
        // The clock was set to 5 May 2031, so the calendar has a bookmark for that month.
        EXPECT_TRUE(checkpoints.contains(u"bkm-2031-05"_s)) << checkpoints.join(u' ').toStdString();
        const QString html = view.reader->toHtml();
        // The closing quote belongs to the search text: without it session 1 would also be found
        // in the link of session 10.
        for (const TReadingPlanSession& s : md->GetSessions(false))
            EXPECT_TRUE(html.contains(u"rpsid=%1\""_s.arg(s.sid))) << s.sid;
    }
}

// A plan the reader made is theirs before any session is read: its file
// says so (the "user" row, which leaves it a plan and no editable module),
// and a plan of its name from outside, even a copy of it, leaves it as it
// is, now and at the next start; the reader is told.
TEST_F(NewReadingPlanTest, AMadePlanIsTheReadersBeforeAnySessionIsRead)
{
    QStringList notices;
    // The low four bits of the type hold the set of buttons. A box with OK alone gets OK and any
    // other question gets yes, so the installer meets no refusal from the user that could explain
    // why the plan is kept.
    const TScopedPromptService prompts({[&](const TPromptRequest& r) {
        notices.append(r.text);
        return (r.type & 0xF) == MB_OK ? IDOK : IDYES;
    }});
    CustomPassages(u"Gen 1-3"_s);
    d->cmdNextClick();
    d->optReadEach->setChecked(true);
    d->spnReadEach->setValue(1);
    d->cmdNextClick();
    d->txtTitle->setText(u"Mine"_s);
    d->cmdCreateClick();
    std::unique_ptr<TReadingPlan> plan = d->TakeNewReadingPlan();
    ASSERT_TRUE(plan);
    const QString path = plan->DbPath();
    EXPECT_FALSE(plan->GetIsUserModule());
    // Closes the file, so that the check below reads what was stored and not what the object still
    // had in memory.
    plan.reset();
    std::unique_ptr<TModule> reopened = OpenModule(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetAttribute(u"user"_s), u"1"_s);
    EXPECT_FALSE(reopened->GetIsUserModule());
    EXPECT_EQ(reopened->GetModType(), mtPlan);
    reopened.reset();
    // Taken after the module is closed, so later differences can come only from the installation
    // attempts.
    const QByteArray before = qvtest::ReadAll(path);

    // The same plan as it comes back from elsewhere: its id, no mark.
    const QString copy = root->filePath(u"elsewhere/"_s + QFileInfo(path).fileName());
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(path, copy));
    // Setting the mark to 0 makes the copy look like a plan from somewhere else while the rest of
    // its content, its id included, stays the same.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "update config set value = '0' where name = 'user'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    TModuleInstaller inst;
    QList<TInstallItem> items;
    inst.ListFiles({copy}, TInstallOrigin::Downloaded, items);
    ASSERT_EQ(items.size(), 1);
    // All questions are answered with yes, and still nothing is installed over the reader's plan.
    EXPECT_EQ(inst.InstallItems(items, true).Count, 0);
    InstallModulesFromTempFolder(QString(), kInstallListLockWaitMs, HoldsReadersWork);  // the next start

    // A comparison of bytes also catches a rewrite that would leave the sessions looking the same.
    EXPECT_EQ(qvtest::ReadAll(path), before);
    // A backup would show that the file had been replaced at some point, even if it was restored
    // later.
    EXPECT_FALSE(QFileInfo::exists(path + u".backup"_s));
    // One notice for both attempts together: the next start does not repeat it.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(copy)) << notices[0].toStdString();
    QFile::remove(copy);
}

// A plan to copy shows its title, description and about text (the about
// text read as what it is, RTF included), and lends its names to the copy.
TEST_F(NewReadingPlanTest, APredefinedPlansAboutTextIsShownAsWhatItIs)
{
    // The wizard finds the plans to copy among the loaded modules, so the manager has to exist and
    // hold the plan before the wizard is shown again.
    gModules = std::make_unique<TModuleManager>();
    struct TUndo {
        ~TUndo() { gModules.reset(); }
    } undo;
    std::unique_ptr<TReadingPlan> plan = TReadingPlan::Create(root->filePath(u"Year.rdp.qvm"_s), u"YR"_s,
                                                              u"A year"_s, u"Daily"_s, u"rtf"_s);
    ASSERT_TRUE(plan);
    // Kept for SetAbout in the loop, because the manager takes the plan over in the next line.
    TReadingPlan* p = plan.get();
    gModules->AddNewModule(std::move(plan));
    d->hide();
    d->show();
    d->optPredefined->setChecked(true);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg2A);
    ASSERT_EQ(d->lstPlans->count(), 1);
    // The same two words in three formats must end up as the same line. In plain text the run of
    // three spaces shrinks to one.
    const struct {
        const char* name;
        QString about;
    } cases[] = {
        {"RTF", u"{\\rtf1\\ansi Read {\\b daily}.}"_s},
        {"HTML", u"<html><body><p>Read <b>daily</b>.</p></body></html>"_s},
        {"plain text", u"Read   daily."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p->SetAbout(c.about));
        // Selecting the current row again would send no signal, so the selection is cleared first
        // to have the new about text read.
        d->lstPlans->setCurrentRow(-1);
        d->lstPlans->setCurrentRow(0);
        const QStringList lines = d->rvPlanInfo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << d->rvPlanInfo->toPlainText().toStdString();
        EXPECT_EQ(lines[0], u"A year"_s);
        EXPECT_EQ(lines[1], u"Daily"_s);
        EXPECT_EQ(lines.last().trimmed(), u"Read daily."_s) << d->rvPlanInfo->toPlainText().toStdString();
    }
    // On the name page the copy is proposed the plan's names, its
    // abbreviation made unique.
    d->cmdNextClick();
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg4);
    // The loaded plan already uses YR, so the copy gets a number after it.
    EXPECT_EQ(d->txtAbbrev->text(), u"YR 1"_s);
    EXPECT_EQ(d->txtTitle->text(), u"A year"_s);
    EXPECT_EQ(d->txtDescr->text(), u"Daily"_s);
}

TEST_F(NewReadingPlanTest, SeveralPassagesTakeTheirOwnAmounts)
{
    CustomPassages(u"Gen\nMark"_s);
    // Chosen before the schedule page is reached, which is what lets the popup open on arrival.
    d->optReadEach->setChecked(true);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    EXPECT_TRUE(d->lnkMultiRanges->isVisibleTo(d.get()));
    EXPECT_FALSE(d->spnReadEach->isVisibleTo(d.get()));
    // The ranges popup opens at once, with a row per passage.
    ASSERT_TRUE(d->frmMultiPassages);
    ASSERT_EQ(d->frmMultiPassages->Rows.size(), 2);
    EXPECT_EQ(d->frmMultiPassages->Rows[1].lbl->text(), u"Mark:"_s);
    d->frmMultiPassages->Rows[0].spin->setValue(2);
    d->frmMultiPassages->Rows[1].spin->setValue(1);
    d->frmMultiPassages->ClosePopup();
    // Runs the work that closing the popup has queued, so that its amounts have been taken over
    // when they are checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d->frmMultiPassages);
    ASSERT_EQ(d->FMultiPassagesReadParams.size(), 2);
    EXPECT_EQ(d->FMultiPassagesReadParams[0].Num, 2);
    // Genesis at 2 chapters a time needs 25 sessions and Mark at 1 needs 16, so the longer passage
    // sets the number.
    EXPECT_TRUE(d->lblQuickInfo->text().startsWith(u"Sessions: 25\n"_s)) << d->lblQuickInfo->text().toStdString();
}

// The weekday choices and the amount options are two choices: picking in
// one leaves the other alone, and the quick info follows each pick.
TEST_F(NewReadingPlanTest, WeekdaysAndAmountAreChosenApart)
{
    const QDate monday(2031, 5, 5);
    ReopenOn(monday);
    CustomPassages(u"Gen"_s);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    // The first visit: every day, finishing in 1 year.
    EXPECT_EQ(d->grpWeekDays->checkedButton(), d->optEveryDay);
    EXPECT_EQ(d->grpAmount->checkedButton(), d->optFinishIn);
    EXPECT_EQ(d->spnFinishIn->value(), 1);
    EXPECT_EQ(d->cmbFinishInUnit->currentText(), u"year(s)"_s);
    // With the value still 1 this means one week, which gives the 7 sessions of the first step.
    d->cmbFinishInUnit->setCurrentIndex(2);  // week(s)
    // Sets the date for the later steps. Changing it while another option is chosen does not
    // select the finish date option.
    d->dtFinish->setDate(monday.addDays(9));

    // The steps build on one another, each with a single click. Up to the ninth day after Monday
    // there are 10 days, both ends included; on weekdays that leaves five in the first week and
    // three in the second, so 8. Fifty chapters at 3 each give 17 sessions, ending 16 days after
    // the start when read daily.
    const struct {
        const char* name;
        QRadioButton* click;  // nullptr: as the page is
        QRadioButton* weekdays;
        QRadioButton* amount;
        int sessions;
        QDate finish;
    } steps[] = {
        {"a week, every day", nullptr, d->optEveryDay, d->optFinishIn, 7, monday.addDays(6)},
        {"a week, on weekdays", d->optWeekdays, d->optWeekdays, d->optFinishIn, 5, monday.addDays(4)},
        {"3 chapters, on weekdays", d->optReadEach, d->optWeekdays, d->optReadEach, 17, monday.addDays(22)},
        {"3 chapters, every day", d->optEveryDay, d->optEveryDay, d->optReadEach, 17, monday.addDays(16)},
        {"up to a date, every day", d->optFinishOn, d->optEveryDay, d->optFinishOn, 10, monday.addDays(9)},
        {"up to a date, on weekdays", d->optWeekdays, d->optWeekdays, d->optFinishOn, 8, monday.addDays(9)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A real click is used, since it is the reader's click and its signals that must leave the
        // other group alone.
        if (step.click)
            step.click->click();
        EXPECT_EQ(d->grpWeekDays->checkedButton(), step.weekdays);
        EXPECT_EQ(d->grpAmount->checkedButton(), step.amount);
        const QString info = d->lblQuickInfo->text();
        EXPECT_TRUE(info.startsWith(u"Sessions: %1\n"_s.arg(step.sessions))) << info.toStdString();
        EXPECT_TRUE(info.endsWith(u"Finish on: "_s + QLocale().toString(step.finish, u"ddd, dd MMM yyyy"_s)))
            << info.toStdString();
    }

    // Next from the passages page ticks the weekdays again and keeps the
    // amount option.
    d->cmdPreviousClick();
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    EXPECT_EQ(d->grpWeekDays->checkedButton(), d->optWeekdays);
    EXPECT_EQ(d->grpAmount->checkedButton(), d->optFinishOn);
    // Monday to Friday in digits that count from Sunday as 1.
    EXPECT_EQ(DaysOfWeekDigits(d->Choices().WeekDays), u"23456"_s);
    EXPECT_TRUE(d->lblQuickInfo->text().startsWith(u"Sessions: 8\n"_s));
}

// A line of separators alone is no passage: it neither makes the page valid
// nor shows in the proposed title.
TEST_F(NewReadingPlanTest, ALineOfSeparatorsIsNoPassage)
{
    CustomPassages(u" ; ;"_s);
    // Separators are no mistake in themselves, so no error is raised; Next is off because there is
    // nothing to read.
    EXPECT_FALSE(d->FPassagesParseError);
    EXPECT_FALSE(d->cmdNext->isEnabled());
    d->memPassages->setPlainText(u"Gen 1; Gen 3\n;"_s);
    ASSERT_TRUE(d->cmdNext->isEnabled());
    d->cmdNextClick();
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg4);
    // The title takes the first line as typed and leaves the second one out.
    EXPECT_EQ(d->txtTitle->text(), u"Bible Reading Plan - Gen 1; Gen 3"_s);
    EXPECT_EQ(d->txtPath->text(), GetUserDataFolder() + u"Reading Plans/Bible Reading Plan - Gen 1; Gen 3.rdp.qvm"_s);
}

// "Create my Reading Plan" makes no plan without a session: the reader is
// told in plain words and stays on the page; no file is made.
TEST_F(NewReadingPlanTest, NoPlanWithoutASession)
{
    const QDate monday(2031, 5, 5);
    // In the first case the schedule runs from Monday to Tuesday while Sunday is the one day
    // ticked, so no date fits. In the others the passages are emptied after the page checks have
    // passed, which leaves the creation step as the last place to notice.
    const struct {
        const char* name;
        std::function<void(TfrmNewReadingPlan&)> onSchedule;
        QString passagesOnNamePage;  // typed over once on the name page
    } cases[] = {
        {"Sundays only, up to the Tuesday",
         [monday](TfrmNewReadingPlan& w) {
             w.optFinishOn->click();
             w.dtFinish->setDate(monday.addDays(1));
             // Begins at 1 to leave Sunday ticked.
             for (int i = 1; i < 7; ++i)
                 w.lstWeekDays->item(i)->setCheckState(Qt::Unchecked);
         },
         QString()},
        {"separators alone, finishing in a year", [](TfrmNewReadingPlan& w) { w.optFinishIn->click(); }, u";"_s},
        {"separators alone, 3 chapters each time", [](TfrmNewReadingPlan& w) { w.optReadEach->click(); }, u";"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FMessages.clear();
        ReopenOn(monday);
        CustomPassages(u"Gen 1-3"_s);
        d->cmdNextClick();
        c.onSchedule(*d);
        // The schedule page does not object to these choices; the refusal comes when the plan is
        // made.
        ASSERT_TRUE(d->cmdNext->isEnabled());
        d->cmdNextClick();
        ASSERT_EQ(d->pgc->currentWidget(), d->pg4);
        // Changed on the name page because with separators alone Next would have been off on the
        // passages page.
        if (!c.passagesOnNamePage.isEmpty())
            d->memPassages->setPlainText(c.passagesOnNamePage);
        // Read before the attempt, so that the check for a file uses the path the wizard was about
        // to write.
        const QString path = d->txtPath->text();
        d->cmdCreateClick();
        EXPECT_EQ(FMessages, QStringList{u"With these passages and this schedule there is nothing to read on any day. "
                                         u"Please, change the passages or the schedule."_s});
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->pgc->currentWidget(), d->pg4);
        EXPECT_FALSE(d->TakeNewReadingPlan());
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// The popups go with the wizard however it closes, and open again when it
// is shown again.
TEST_F(NewReadingPlanTest, ThePopupsCloseWithTheWizard)
{
    const struct {
        const char* name;
        std::function<void(TfrmNewReadingPlan&)> close;
    } ways[] = {
        {"Cancel", [](TfrmNewReadingPlan& w) { w.cmdCancel->click(); }},
        {"Esc",
         [](TfrmNewReadingPlan& w) {
             // The key goes to the wizard itself, so the result does not depend on which widget or
             // window has the focus.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &esc);
         }},
        {"OK", [](TfrmNewReadingPlan& w) { w.accept(); }},
        {"closing the window", [](TfrmNewReadingPlan& w) { w.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The previous way of closing has hidden the wizard, so each turn also checks that the
        // popups can be opened once more.
        d->show();
        CustomPassages(u"Gen\nMark"_s);
        d->cmdNextClick();
        ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
        d->ShowRangesPopup();
        d->ShowPreview(d->lnkPreview);
        // These pointers become null when the widgets are really deleted, while the wizard's own
        // members may be cleared earlier. Watching both separates letting go of a popup from
        // destroying it.
        const QPointer<QWidget> ranges = d->frmMultiPassages.data(), preview = d->frmRPPreview.data();
        ASSERT_TRUE(ranges && preview);
        ASSERT_TRUE(ranges->isVisible() && preview->isVisible());
        way.close(*d);
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(d->frmMultiPassages);
        EXPECT_FALSE(d->frmRPPreview);
        // A popup may still wait for its deletion at this point, but it must no longer be seen.
        EXPECT_FALSE(ranges && ranges->isVisible());
        EXPECT_FALSE(preview && preview->isVisible());
        // Carries out the deletions waiting in the event queue; no event loop runs here that would
        // do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ranges);
        EXPECT_FALSE(preview);
    }
}

// A click elsewhere in the wizard closes a popup as it closes a drop-down
// list; a click in the popup does not, and a click on the link that opened
// it closes it without opening it again.
TEST_F(NewReadingPlanTest, AClickElsewhereClosesThePopup)
{
    CustomPassages(u"Gen 1-3"_s);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    // Sends a left press straight to the widget and returns whether it was taken. The global
    // position is filled in as well, so code that compares screen positions sees a real place.
    const auto press = [](QWidget* w) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        return QCoreApplication::sendEvent(w, &e);
    };
    d->ShowPreview(d->lnkPreview);
    ASSERT_TRUE(d->frmRPPreview);
    // A press inside the popup's own list, sent to the viewport because that is the widget that
    // receives the mouse in an item view.
    press(d->frmRPPreview->lv->viewport());
    EXPECT_TRUE(d->frmRPPreview);
    // A label does nothing with a click itself, so it is the wizard that has to notice the press
    // and close the popup.
    press(d->lblQuickInfo);
    EXPECT_FALSE(d->frmRPPreview);

    d->ShowPreview(d->lnkPreview);
    ASSERT_TRUE(d->frmRPPreview);
    EXPECT_TRUE(press(d->lnkPreview));  // taken: the link does not open it again
    EXPECT_FALSE(d->frmRPPreview);
}

// "break on chapters" sits beside the finish option in effect.
TEST_F(NewReadingPlanTest, BreakOnChaptersSitsBesideTheFinishOption)
{
    CustomPassages(u"Gen"_s);
    d->cmdNextClick();
    ASSERT_EQ(d->pgc->currentWidget(), d->pg3);
    QWidget* chk = d->chkBreakOnChapters;
    for (QRadioButton* option : {d->optFinishIn, d->optFinishOn}) {
        SCOPED_TRACE(option->text().toStdString());
        option->click();
        // Applies the pending layout at once; otherwise the positions below would still be those
        // from before the click.
        d->pg3->layout()->activate();
        ASSERT_TRUE(chk->isVisibleTo(d.get()));
        // One pixel is allowed for the rounding of the two centres.
        EXPECT_NEAR(chk->geometry().center().y(), option->geometry().center().y(), 1);
        EXPECT_GT(chk->geometry().left(), option->geometry().right());
    }
    // With a fixed amount for each session there is no finish option in effect, so the box has no
    // place and is hidden.
    d->optReadEach->click();
    EXPECT_FALSE(chk->isVisibleTo(d.get()));
}

TEST(ReadingPlanPopups, PreviewRowsAndColumns)
{
    TfrmRPPreview p;
    // The first session has two ranges and the second has one, so the rows differ in length.
    const TBCVRsArray bas{{_BCVR(_BCV(1, 1, 1), _BCV(1, 1, 31)), _BCVR(_BCV(40, 1, 1), _BCV(40, 1, 5))},
                          {_BCVR(_BCV(1, 2, 1), _BCV(1, 2, 25))}};
    // Without dates the rows are numbered as sessions.
    p.Init({}, bas);
    // One column for the session and one for each passage of the longest row, here two.
    ASSERT_EQ(p.lv->columnCount(), 3);
    EXPECT_EQ(p.lv->headerItem()->text(0), u"Sessions"_s);
    EXPECT_EQ(p.lv->headerItem()->text(2), u"Passage 2"_s);
    ASSERT_EQ(p.lv->topLevelItemCount(), 2);
    EXPECT_EQ(p.lv->topLevelItem(1)->text(0), u"Session 2"_s);
    // The range covers the whole first chapter, so the expected text is made from a reference with
    // verse 0 and names the chapter without its verses.
    EXPECT_EQ(p.lv->topLevelItem(0)->text(1), GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(1, 1, 0), _BCV(1, 1, 0)), 3));

    const QDate day(2024, 3, 1);
    // With a date for each session the first column changes its heading and shows the dates
    // instead; the same object is filled a second time.
    p.Init({day, day.addDays(1)}, bas);
    EXPECT_EQ(p.lv->headerItem()->text(0), u"Date"_s);
    EXPECT_EQ(p.lv->topLevelItem(0)->text(0), QLocale().toString(day, QLocale::ShortFormat));
}

TEST(ReadingPlanPopups, RangesRoundTrip)
{
    TfrmMultiPassages p;
    const TBCVRsArray passages{{_BCVR(_BCV(1, 0, 0), _BCV(1, 0, 0))}, {_BCVR(_BCV(41, 0, 0), _BCV(41, 0, 0))}};
    // No stored amounts are given, so each passage starts with the defaults checked below: 3
    // chapters a time, beginning again when the passage ends.
    p.Init(passages, {});
    TPassageReadParams got = p.GetParams();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].Num, 3);
    EXPECT_FALSE(got[1].VerseOrChapter);
    EXPECT_TRUE(got[1].Cycle);
    // Each entry holds the number, VerseOrChapter and Cycle in that order. The two differ in every
    // part, so swapped or shared rows would show.
    p.Init(passages, {{2, true, false}, {7, false, true}});
    got = p.GetParams();
    EXPECT_EQ(got[0].Num, 2);
    EXPECT_TRUE(got[0].VerseOrChapter);
    EXPECT_FALSE(got[0].Cycle);
    EXPECT_EQ(got[1].Num, 7);
}
