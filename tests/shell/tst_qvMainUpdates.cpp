// The main window's answer to an update check: the new-titles hint, the
// version question and its weekly rule, "autoupd.dat".
#include "qvMainReaderForm.h"

#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMainFormTest.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvNeighbourForms.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uInternetUtils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolTip>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fixed clock of these tests. NewTitlesOf gets it as an argument and the form through
// UpdatesNowOverride, so ages such as 30 and 31 days, or 3 and 8 days, come out the same on each
// run. The hour counts as well: a stamped check time is compared with "2024-05-31 15:00:00".
const QDateTime kUpdNow(QDate(2024, 5, 31), QTime(15, 0));

// Makes one entry of [titles.updates], for example "m1=2024-05-30|Title 1 - en - Repository:
// Mine", where both dashes are U+2011 (the non-breaking hyphen) with a blank on each side. The
// rows written out by hand below use the same character.
QString TitleLine(const QString& id, const QDate& date, const QString& title, const QString& lang,
                  const QString& repo = {})
{
    QString line = id + u'=' + date.toString(Qt::ISODate) + u'|' + title + u" \u2011 "_s + lang;
    // Without a repository the line ends after the language. The hint then lists the title under
    // "Repository: Official Quorvel Repository", as the "yesterday" row shows.
    if (!repo.isEmpty())
        line += u" \u2011 "_s + repo;
    return line;
}

// Makes the whole answer file as INI text with CRLF line ends. Tests about titles keep "n/a" as
// the latest version; the one about the version question passes "999.0". An empty list still gives
// the [titles.updates] heading, followed by a blank line.
QString UpdateText(const QStringList& titleLines, const QString& latest = u"n/a"_s)
{
    return u"[app.update]\r\nlatest="_s + latest + u"\r\nvalid=true\r\n[titles.updates]\r\n"_s +
           titleLines.join(u"\r\n"_s) + u"\r\n"_s;
}

TEST(MainUpdatesRules, TwentyFiveTitlesGiveTwentyLinesAndMore)
{
    QStringList lines;
    for (int i = 1; i <= 25; ++i)
        lines << TitleLine(u"m%1"_s.arg(i), QDate(2024, 5, 30), u"Title %1"_s.arg(i), u"en"_s, u"Repository: Mine"_s);
    // With no languages and no installed test given, nothing is filtered out, so all 25 titles are
    // counted although the text stops at twenty.
    const auto found = TMainReaderForm::NewTitlesOf(UpdateText(lines), {}, kUpdNow, {});
    EXPECT_EQ(found.count, 25);
    const QStringList shown = found.lines.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // 22 lines are one repository heading, twenty titles and the "more exist" line. The empty
    // piece after the last CRLF is dropped by the split. This has to be an ASSERT because the
    // checks below index into the list.
    ASSERT_EQ(shown.size(), 22) << found.lines.toStdString();
    EXPECT_EQ(shown.first(), u"---Repository: Mine---"_s);
    EXPECT_EQ(shown[1], u"  - Title 1 - en"_s);
    // The heading is at index 0, so the index of a title equals its number.
    EXPECT_EQ(shown[20], u"  - Title 20 - en"_s);
    EXPECT_EQ(shown.last(), u"---(more exist...)---"_s);

    // Past the twentieth title only the repositories of the others are
    // named, after the "more exist..." line.
    lines << TitleLine(u"o1"_s, QDate(2024, 5, 30), u"Other"_s, u"en"_s, u"Repository: Other"_s);
    const auto more = TMainReaderForm::NewTitlesOf(UpdateText(lines), {}, kUpdNow, {});
    EXPECT_EQ(more.count, 26);
    EXPECT_TRUE(more.lines.endsWith(u"  - Title 20 - en\r\n---(more exist...)---\r\n---Repository: Other---\r\n"_s))
        << more.lines.toStdString();
}

TEST(MainUpdatesRules, TitlesListedByDateLanguageAndInstalledState)
{
    // Each row is a file with a single title line, so the expected text is either one heading with
    // one title or nothing. The age limit is tested on both sides: from 31 May, 1 May is 30 days
    // back and still listed, 30 April is 31 days back and dropped. The "-all_lng" row passes
    // although German alone is wanted, and the mark is cut from the shown language.
    const struct {
        const char* name;
        QString line;
        // The wanted languages, separated by commas; blanks around a name do not matter. Empty
        // means no language filter.
        QString langs;
        QString shown;  // empty: not listed
    } cases[] = {
        {"yesterday", TitleLine(u"a"_s, QDate(2024, 5, 30), u"A"_s, u"en"_s), {},
         u"---Repository: Official Quorvel Repository---\r\n  - A - en\r\n"_s},
        {"31 days ago", TitleLine(u"a"_s, QDate(2024, 4, 30), u"A"_s, u"en"_s), {}, {}},
        {"30 days ago", TitleLine(u"a"_s, QDate(2024, 5, 1), u"A"_s, u"en"_s), {},
         u"---Repository: Official Quorvel Repository---\r\n  - A - en\r\n"_s},
        {"German among trimmed languages", TitleLine(u"g"_s, QDate(2024, 5, 30), u"G"_s, u"German"_s, u"R: x"_s),
         u"English, German"_s, u"---R: x---\r\n  - G - German\r\n"_s},
        {"French not wanted", TitleLine(u"f"_s, QDate(2024, 5, 30), u"F"_s, u"French"_s), u"English, German"_s, {}},
        {"all languages shown without the mark",
         TitleLine(u"e"_s, QDate(2024, 5, 30), u"E"_s, u"English-all_lng"_s, u"R: x"_s), u"German"_s,
         u"---R: x---\r\n  - E - English\r\n"_s},
        {"installed at that date", TitleLine(u"inst"_s, QDate(2024, 5, 30), u"I"_s, u"en"_s), {}, {}},
        {"no date bar", u"a=just text"_s, {}, {}},
        {"bad date", u"a=2024-02-30|A \u2011 en"_s, {}, {}},
        {"no dash between title and language", u"a=2024-05-30|A en"_s, {}, {}},
        {"broken UTF-8", QString::fromUtf8("a=2024-05-30|A \xFF\xFE \xE2\x80\x91 en"), {}, {}},
        {"id differing by case is another title", TitleLine(u"INST"_s, QDate(2024, 5, 30), u"I"_s, u"en"_s), {},
         u"---Repository: Official Quorvel Repository---\r\n  - I - en\r\n"_s},
    };
    // Installed: "inst" at 2024-05-30 or later.
    const auto installed = [](const QString& id, const QDate& date) {
        // The date passed in is the listed one, and the answer is whether the installed copy
        // covers it: 2024-05-30 gives true, 2024-05-31 would give false. The id is compared with
        // its case, which is why "INST" is still listed.
        return id == u"inst"_s && date <= QDate(2024, 5, 30);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = TMainReaderForm::NewTitlesOf(UpdateText({c.line}), c.langs, kUpdNow, installed);
        EXPECT_EQ(found.lines, c.shown);
        // The count has to follow the same filter as the text, so a dropped title may not be
        // counted either.
        EXPECT_EQ(found.count, c.shown.isEmpty() ? 0 : 1);
    }
}

// Runs a real main form with a fixed clock and a recorder in place of the browser. A test first
// stores the ini values, then writes the update file, then calls NewUpdatesAvailable, since the
// outcome of that call depends on both.
class MainUpdates : public qvtest::MainFormTest<MainUpdates> {
protected:
    void SetUp() override
    {
        qvtest::MainFormTest<MainUpdates>::SetUp();
        form = std::make_unique<TMainReaderForm>();
        form->UpdatesNowOverride = [] { return kUpdNow; };
        // The comma expression notes the address and then returns true, so the form believes the
        // page was opened while no browser starts.
        form->OpenUrlOverride = [this](const QUrl& url) { return opened << url.toString(), true; };
        // These are the form's own settings, so a value written here is what the form reads next.
        // The fixture does not delete the pointer and must not use it after the form is gone.
        ini = form->Ini();
        // Opening a QFile for writing does not create missing folders, so without this
        // WriteUpdateFile could fail in a fresh profile.
        QDir().mkpath(QFileInfo(AutoUpdateFileName()).absolutePath());
    }
    void TearDown() override
    {
        // Some answers leave the file in place, such as the very first one, and the next test must
        // not find it.
        QFile::remove(AutoUpdateFileName());
        qvtest::MainFormTest<MainUpdates>::TearDown();
    }
    static void WriteUpdateFile(const QString& text)
    {
        // ASSERT_TRUE can stand only in a function returning void, and a failure leaves this
        // helper, not the calling test. The file is closed when f goes out of scope, so the text
        // is on disk before the form is asked.
        QFile f(AutoUpdateFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with the UTF-8 byte-order mark, and the title lines hold characters
        // outside ASCII, so the form has to read it as UTF-8 and skip the mark.
        f.write("\xEF\xBB\xBF" + text.toUtf8());
    }
    TMemIniFile* ini = nullptr;
    QStringList opened;
};

TEST_F(MainUpdates, VersionQuestionFollowsTheWeeklyRule)
{
    // Counted from 31 May 15:00, the stored times are 3 and 8 days old. A background check asks
    // after 8 days and stays silent after 3, while a check the reader starts asks after 3 days
    // too. With no stored time the answer just notes the time and keeps the file for a later run;
    // the other rows use the file up.
    const struct {
        const char* name;
        QString lastCheck;  // empty: none stored
        bool interactive;
        bool asked;
        bool fileLeft;
        // Rows that leave this out get no check of the stored time.
        bool stamped = false;  // the stored time becomes now
    } cases[] = {
        {"no check time yet", {}, false, false, true, true},
        {"3 days after the last notice", u"2024-05-28 15:00:00"_s, false, false, false},
        {"8 days after", u"2024-05-23 15:00:00"_s, false, true, false, true},
        {"asked by the reader 3 days after", u"2024-05-28 15:00:00"_s, true, true, false, true},
        // An unreadable time is stored anew and counts from now: no question.
        {"unreadable time", u"soon"_s, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the hook, which holds a reference to it, so that the list outlives the
        // hook. A new list for each row keeps the boxes of one row out of the next.
        QStringList boxes;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) { return boxes << text, IDNO; });
        ini->WriteString(u"general"_s, u"check.for.new.titles"_s, u"0"_s);
        // The form and its settings serve all rows, so the key itself has to go: an empty value
        // would be another case than a missing one.
        if (c.lastCheck.isEmpty())
            ini->DeleteKey(u"general"_s, u"last.check.for.update"_s);
        else
            ini->WriteString(u"general"_s, u"last.check.for.update"_s, c.lastCheck);
        // The version is set very high so that a newer one is on offer in each row and the time
        // rule alone decides. The file is written again each time because most rows remove it.
        WriteUpdateFile(UpdateText({}, u"999.0"_s));
        // The first argument tells whether the check succeeded, the second whether the reader
        // asked for it.
        form->NewUpdatesAvailable(true, c.interactive);
        // The question has to be the first box. "8 days after" brings two boxes, the check the
        // reader asked for one, and the silent rows none.
        const bool asked = !boxes.isEmpty() && boxes.first().startsWith(u"A newer version of the program"_s);
        EXPECT_EQ(asked, c.asked) << boxes.join(u" | "_s).toStdString();
        // An automatic check answered No explains the weekly check.
        EXPECT_EQ(boxes.size(), c.asked && !c.interactive ? 2 : int(c.asked));
        EXPECT_EQ(QFile::exists(AutoUpdateFileName()), c.fileLeft);
        if (c.stamped) {
            EXPECT_EQ(ini->ReadString(u"general"_s, u"last.check.for.update"_s, {}), u"2024-05-31 15:00:00"_s);
        }
        // The hook answers No to each box, and No must not open the download page.
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(MainUpdates, NewTitlesItemShowsCountAndHintThenTheFailedCheckOffersThePage)
{
    // A check time has to be stored, otherwise this would count as the first answer, which only
    // notes the time and shows no titles.
    ini->WriteString(u"general"_s, u"last.check.for.update"_s, u"2024-05-30 15:00:00"_s);
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines << TitleLine(u"n%1"_s.arg(i), QDate(2024, 5, 30), u"Title %1"_s.arg(i), u"en"_s);
    WriteUpdateFile(UpdateText(lines));
    form->NewUpdatesAvailable(true, false);
    ASSERT_TRUE(form->cmdNewTitles);
    EXPECT_TRUE(form->cmdNewTitles->isVisible());
    // Blanks at the ends of the item's text are ignored here.
    EXPECT_EQ(form->cmdNewTitles->text().trimmed(), u"New Titles..."_s);
    EXPECT_EQ(form->NewResources(), 3);
    EXPECT_TRUE(form->cmdNewTitles->toolTip().startsWith(u"The following titles have been added or updated:"_s));
    EXPECT_TRUE(form->cmdNewTitles->toolTip().contains(u"  - Title 3 - en"_s));
    // The answer has used up the file. The calls below rely on this: with no file there is nothing
    // new to find.
    EXPECT_FALSE(QFile::exists(AutoUpdateFileName()));

    // A check the reader starts that fails, or finds nothing new, leaves
    // the notice as it was: item, count and all.
    {
        // Answers No to what the two checks ask, so neither opens a page. The hook ends with this
        // block, before the next one is set.
        TScopedMessageBoxHook no([](const QString&, const QString&, unsigned) { return IDNO; });
        form->NewUpdatesAvailable(false, true);
        form->NewUpdatesAvailable(true, true);
    }
    // Ending the loading state must not take away a notice that is already there.
    form->HideNewTitlesLoading();
    EXPECT_TRUE(form->cmdNewTitles->isVisible());
    EXPECT_EQ(form->NewResources(), 3);
    // Cleared so that the single address expected at the end can only come from the last check.
    opened.clear();

    // The reader looked at the new titles 2 days ago: the item hides.
    ini->WriteString(u"general"_s, u"new.titles.last.check"_s, u"2024-05-29 10:00:00"_s);
    // The earlier answer removed the file, so it is written again. Its titles are dated the day
    // after the reader's look, so it is the recent look that hides the item, not the age of the
    // titles.
    WriteUpdateFile(UpdateText(lines));
    form->NewUpdatesAvailable(true, false);
    EXPECT_FALSE(form->cmdNewTitles->isVisible());

    // Says Yes to one box alone, the one with the failure text and the error icon, and No to any
    // other. An address in the list therefore proves that this very question was asked.
    TScopedMessageBoxHook hook([](const QString& text, const QString&, unsigned type) {
        return text.startsWith(u"An error occured while trying to check"_s) && (type & MB_ICONERROR) ? IDYES : IDNO;
    });
    form->NewUpdatesAvailable(false, true);
    ASSERT_EQ(opened.size(), 1);
    // Only the start is compared, because the language and version that follow depend on the
    // running program.
    EXPECT_TRUE(opened[0].startsWith(u"https://quorvel.org/app/update/?lang="_s)) << opened[0].toStdString();
    EXPECT_TRUE(form->actWebUpdate->isEnabled());
}

// "Add Titles..." is off while a background check runs; every answer turns
// it on again: the first one (which only notes the time), a failed or
// empty check the reader asked for, a normal one, and a check that ended
// without an answer.
TEST_F(MainUpdates, AddTitlesIsOnAgainAfterEveryAnswer)
{
    // Checks that fail or find nothing may bring up a box; the hook answers it so that no row
    // waits for a click.
    TScopedMessageBoxHook no([](const QString&, const QString&, unsigned) { return IDNO; });
    const struct {
        const char* name;
        QString lastCheck;  // empty: none stored
        bool file;
        // A function rather than a pair of flags, because the last row ends the check through
        // HideNewTitlesLoading instead of an answer.
        std::function<void(TMainReaderForm&)> answer;
    } cases[] = {
        {"first answer", {}, true, [](TMainReaderForm& f) { f.NewUpdatesAvailable(true, false); }},
        {"asked, failed", u"2024-05-30 15:00:00"_s, false, [](TMainReaderForm& f) { f.NewUpdatesAvailable(false, true); }},
        {"asked, nothing new", u"2024-05-30 15:00:00"_s, false,
         [](TMainReaderForm& f) { f.NewUpdatesAvailable(true, true); }},
        {"background answer", u"2024-05-30 15:00:00"_s, true,
         [](TMainReaderForm& f) { f.NewUpdatesAvailable(true, false); }},
        {"no answer", u"2024-05-30 15:00:00"_s, false, [](TMainReaderForm& f) { f.HideNewTitlesLoading(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lastCheck.isEmpty())
            ini->DeleteKey(u"general"_s, u"last.check.for.update"_s);
        else
            ini->WriteString(u"general"_s, u"last.check.for.update"_s, c.lastCheck);
        // The first row leaves its file behind, so it is removed here; otherwise the rows without
        // a file would find that one.
        QFile::remove(AutoUpdateFileName());
        if (c.file)
            WriteUpdateFile(UpdateText({TitleLine(u"n1"_s, QDate(2024, 5, 30), u"T"_s, u"en"_s)}));
        // Switched off by hand, as during a background check. Without this, a row could pass on
        // the state left by the row before.
        form->actAddTitles->setEnabled(false);
        c.answer(*form);
        EXPECT_TRUE(form->actAddTitles->isEnabled());
    }
}

// A Bible as new as the listed date is installed, an older one is not; a
// language counts by its exact name, a spelling dictionary only when there.
TEST_F(MainUpdates, InstalledTitlesAreTheOnesAtLeastAsNew)
{
    ASSERT_TRUE(g_volMgr && !g_volMgr->allVolumes().isEmpty());
    const TVolume* bible = g_volMgr->allVolumes().first();
    ASSERT_FALSE(bible->ModuleID.isEmpty());
    // The dates of the rows are taken from whatever Bible comes first, one day either way, so the
    // test does not depend on a particular version date.
    const QDate have = bible->VersionDate;
    const struct {
        QString id;
        QDate listed;
        bool installed;
    } cases[] = {
        {bible->ModuleID, have, true},
        {bible->ModuleID, have.addDays(-1), true},
        {bible->ModuleID, have.addDays(1), false},
        {bible->ModuleID.toUpper() + u"x"_s, have, false},
        {u"lng.english"_s, QDate(2024, 5, 30), true},
        {u"lng.English"_s, QDate(2024, 5, 30), false},
        {u"spelling.xx_NOPE"_s, QDate(2024, 5, 30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.id + u' ' + c.listed.toString(Qt::ISODate)).toStdString());
        // Takes the id and the listed date in the same order as the installed test that
        // NewTitlesOf expects.
        EXPECT_EQ(TMainReaderForm::TitleInstalled(c.id, c.listed), c.installed);
    }
}

// A menu bar shows no hints of its items: the hint of "New Titles..."
// shows over it all the same, with "show.hints" on or off, one title a
// line. When the bar is too narrow for the item, the badge goes with it.
TEST_F(MainUpdates, NewTitlesHintShowsOverTheItemAndTheBadgeLeavesANarrowBar)
{
    ini->WriteString(u"general"_s, u"last.check.for.update"_s, u"2024-05-30 15:00:00"_s);
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines << TitleLine(u"n%1"_s.arg(i), QDate(2024, 5, 30), u"Title %1"_s.arg(i), u"en"_s);
    WriteUpdateFile(UpdateText(lines));
    // The window has to be shown first: a child of a hidden window is never visible, so the wait
    // for the badge below would run out.
    form->show();
    form->NewUpdatesAvailable(true, false);
    QMenuBar* bar = form->tlbxMainMenu;
    auto* badge = bar->findChild<QWidget*>(u"cmdNewTitlesBadge"_s);
    ASSERT_TRUE(badge);
    // The badge may appear a little later than the answer, so events are run for up to five
    // seconds until it does.
    ASSERT_TRUE(QTest::qWaitFor([badge] { return badge->isVisible(); }, 5000));
    // Twice as wide as the count, one line high.
    EXPECT_EQ(badge->width(), 2 * bar->fontMetrics().horizontalAdvance(u"3"_s));
    EXPECT_EQ(badge->height(), bar->fontMetrics().height());
    for (const bool showHints : {true, false}) {
        SCOPED_TRACE(showHints ? "show.hints" : "no hints");
        ini->WriteBool(u"general"_s, u"show.hints"_s, showHints);
        const QPoint at = bar->actionGeometry(form->cmdNewTitles).center();
        // Another tip is put up first in each round. The text check then proves that the form
        // replaced it, and the second round cannot pass on the tip left by the first.
        QToolTip::showText(bar->mapToGlobal(QPoint(1, 1)), u"another tip"_s, bar);
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack and the tip can be checked on the next line.
        QApplication::sendEvent(bar, &help);
        EXPECT_TRUE(QToolTip::isVisible());
        // The tip separates its lines with a plain "\n", whereas NewTitlesOf builds its text with
        // "\r\n".
        EXPECT_TRUE(QToolTip::text().startsWith(u"The following titles have been added or updated:\n"_s))
            << QToolTip::text().toStdString();
        EXPECT_TRUE(QToolTip::text().contains(u"\n  - Title 2 - en\n  - Title 3 - en\n"_s))
            << QToolTip::text().toStdString();
    }
    // "Add Titles..." shows the count over the bar too (a menu bar shows
    // no hints of its own).
    const auto addTitlesTip = [&]() -> QString {
        QToolTip::hideText();
        const QPoint at = bar->actionGeometry(form->actAddTitles).center();
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &help);
        // An empty result means that no tip is on screen, which is what the last check of this
        // test looks for.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The loop above ends with hints off, so they are turned on before this hint is asked for.
    ini->WriteBool(u"general"_s, u"show.hints"_s, true);
    EXPECT_TRUE(addTitlesTip().startsWith(u"The are 3 new modules available!"_s)) << addTitlesTip().toStdString();
    QToolTip::hideText();

    // Too narrow for the item at 320, wide enough again at 1100. The badge follows once the bar is
    // laid out anew, hence the waits.
    form->resize(320, form->height());
    EXPECT_TRUE(QTest::qWaitFor([badge] { return !badge->isVisible(); }, 5000));
    form->resize(1100, form->height());
    EXPECT_TRUE(QTest::qWaitFor([badge] { return badge->isVisible(); }, 5000));

    // The next answer finds nothing new: no count, no badge.
    ini->DeleteKey(u"general"_s, u"new.titles.last.check"_s);
    WriteUpdateFile(UpdateText({}));
    form->NewUpdatesAvailable(true, false);
    // A background answer whose file lists no titles clears the count. This differs from the check
    // the reader started without a file, which left the notice standing.
    EXPECT_EQ(form->NewResources(), 0);
    EXPECT_FALSE(form->cmdNewTitles->isVisible());
    EXPECT_EQ(addTitlesTip(), QString()) << "no count left over";
    // Lets pending updates of the badge run before its state is read.
    QApplication::processEvents();
    EXPECT_FALSE(badge->isVisible());
}

}  // namespace

namespace {

// A catalogue that notes how its opener set it up.
struct TUpdFakeCatalogue : TFrmDownloadModules {
    // Borrowed from the test, which has to keep the list alive as long as the catalogue exists.
    QStringList* calls;
    // A real edit field, because the opener writes the wanted languages into it before it asks for
    // the repositories.
    QLineEdit langs;
    explicit TUpdFakeCatalogue(QStringList* c) : calls(c) {}
    QLineEdit* txtAddTitleLang() override { return &langs; }
    void Initialize(const TRepoModulesList&) override { *calls << u"Initialize"_s; }
    // Notes the languages as they are at this moment, so a field filled too late would show up as
    // an empty text. True lets the opening go on.
    bool InitRepositories() override { return *calls << u"InitRepositories:"_s + langs.text(), true; }
    void InitForModuleUpdates() override { *calls << u"updates"_s; }
    void InitForNewModules() override { *calls << u"new"_s; }
    // Returns at once instead of running a dialog loop, so triggering a command does not block the
    // test.
    int ShowModal() override { return *calls << u"ShowModal"_s, 0; }
};

}  // namespace

// Each catalogue command opens the catalogue in its mode; only the
// new-title commands note when the reader last looked.
TEST_F(MainUpdates, CatalogueCommandsOpenTheCatalogueInTheirMode)
{
    QStringList calls;
    RegisterDownloadModulesFactory(
        [&calls](QWidget*) -> std::unique_ptr<TFrmDownloadModules> { return std::make_unique<TUpdFakeCatalogue>(&calls); });
    ini->WriteString(u"general"_s, u"check.for.new.titles.langs"_s, u"en,de"_s);
    // An empty mode means that neither of the two mode calls may happen. The last two rows share a
    // mode, and these are the ones that note the reader's look.
    const struct {
        QAction* command;
        QString mode;
        bool notesTheCheck;
    } cases[] = {
        {form->actAddTitles, {}, false},
        {form->cmdCheckForUpdatesOnModules, u"updates"_s, false},
        {form->cmdCheckForNewTitlesInPast30Days, u"new"_s, true},
        {form->cmdNewTitles, u"new"_s, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.command);
        SCOPED_TRACE(c.command->objectName().toStdString());
        calls.clear();
        // Removed before each command, so a time found afterwards comes from this command.
        ini->DeleteKey(u"general"_s, u"new.titles.last.check"_s);
        c.command->trigger();
        QStringList expected{u"Initialize"_s, u"InitRepositories:en,de"_s};
        if (!c.mode.isEmpty())
            expected << c.mode;
        expected << u"ShowModal"_s;
        // The whole list is compared, so the order counts too: initialise, load the repositories,
        // choose the mode, and show the window last.
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(!ini->ReadString(u"general"_s, u"new.titles.last.check"_s, QString()).isEmpty(), c.notesTheCheck);
    }
    // The registered factory refers to the local list of calls, so it has to be taken out before
    // the test ends.
    RegisterDownloadModulesFactory({});

    // New titles found: "Add Titles..." is on and tells their number.
    WriteUpdateFile(UpdateText({TitleLine(u"n1"_s, QDate(2024, 5, 30), u"T"_s, u"en"_s),
                                TitleLine(u"n2"_s, QDate(2024, 5, 30), u"U"_s, u"en"_s)}));
    ini->WriteString(u"general"_s, u"last.check.for.update"_s, u"2024-05-30 15:00:00"_s);
    // The last command above has just noted a look at the new titles, and a recent look hides the
    // notice, so the key is cleared again.
    ini->DeleteKey(u"general"_s, u"new.titles.last.check"_s);
    form->actAddTitles->setEnabled(false);
    form->NewUpdatesAvailable(true, false);
    EXPECT_TRUE(form->actAddTitles->isEnabled());
    EXPECT_EQ(form->actAddTitles->toolTip(), u"The are 2 new modules available! Click to check them out"_s);
}
