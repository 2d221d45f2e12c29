#pragma once
// The steps of a reader and the readings of the program's state that the
// scenarios of the end-to-end check share (tst_e2e_*.cpp); a step only one
// file of scenarios takes stays in that file.

#include "qvE2e.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

struct sqlite3;

namespace e2e {

// ---- A window that keeps answering ----

// Pings the window until done holds for its state (looked at every tenth
// ping); longest gets the longest wait for an answer, the state's answers
// among them (a stall that begins while the state is asked is a stall all
// the same). Fails when a ping goes unanswered or done never comes within
// limitMs (the harness's wait limit three times by default). The pings are
// answered by the window's own thread.
testing::AssertionResult AnswersUntil(TProgram& app, const QString& what,
                                      const std::function<bool(const QJsonObject&)>& done, qint64& longest,
                                      qint64 limitMs = 0);

// ---- The Bible view ----

// The text a view's reader holds.
QString Text(const QJsonObject& view);

// The active view shows a verse and the reader holds words.
bool ShowsAVerse(const QJsonObject& state);

// The object name of the active Bible view.
QString ActiveViewName(const QJsonObject& state);

// The verse (number in its chapter) lies between the first and the last
// verse the reader shows.
bool InSight(const QJsonObject& view, int verse);

// The text is laid out across the reader's whole width, not in a part of it
// and not past it.
bool FillsTheReader(const QJsonObject& view);

// The index of the active view's tab whose text is text, -1 when none.
int TabOf(const QJsonObject& state, const QString& text);

// Starts the program and waits until a Bible view shows a verse.
testing::AssertionResult StartAndWaitForAVerse(TProgram& app);

// Starts the program as a returning reader whose window holds one Bible
// view and nothing else (a first start opens a book view and a search view
// beside it), and waits until it shows a verse. The configuration written
// before the start is the one a first start makes, with no views in it, so
// the program opens its one Bible view; a configuration already there (a
// restart) is left as it is.
testing::AssertionResult StartWithOneBibleView(TProgram& app);

// Clicks the tab of the Bible with that short title in the active view and
// waits until the view shows that Bible (file title bible).
testing::AssertionResult ShowBible(TProgram& app, const QString& tab, const QString& bible);

// Types a reference into the reference box and presses Enter, as a reader
// does; waits until the active view shows the verse.
testing::AssertionResult GoTo(TProgram& app, const QString& reference, int book, int chapter, int verse);

// Gives the active view's reader the keyboard with a click into it, as a
// reader does before a key of the view, and waits until it holds it. The
// click goes into the text's left margin, beside the verse in the middle:
// the middle itself may hold a link (a Strong's number, a note), and a
// click on a link follows it (a dictionary entry with no book view open
// asks where to put a new one) instead of only taking the keyboard.
testing::AssertionResult ClickIntoTheReader(TProgram& app);
// The same in the book view's reader: a click into its middle, until it
// holds the keyboard.
testing::AssertionResult ClickIntoTheBookReader(TProgram& app,
                                                const QString& what = QStringLiteral("the reader holding the keyboard"));

// Clicks the Bible tabs of the active view in turn until it shows the Bible
// of that text file (two Bibles may share a title and a short title).
testing::AssertionResult ShowBibleFile(TProgram& app, const QString& file);

// The rectangle the channel reports as x, y, w and h.
QRect RectOf(const QJsonObject& o);

// The reader of the active view on the screen.
QRect ReaderRect(const QJsonObject& state);

// The active view's verse list as the channel reads it (empty before the
// view made one).
QJsonObject VerseList(const QJsonObject& state);

// ---- Popups over the reader ----

// The first link in sight in the active view whose target passes pred; its
// rectangle on the screen (empty when there is none).
QRect LinkInSight(const QJsonObject& state, const std::function<bool(const QString& tag)>& pred,
                  QString* tag = nullptr);

// The tip (the popup over the reader) as the channel reads it.
QJsonObject Tip(const QJsonObject& state);

bool TipShows(const QJsonObject& state);

// The tip lies inside its screen and holds readable text.
testing::AssertionResult TipReadable(const QJsonObject& state);

// Rests the pointer on the link and waits for the tip; then moves away and
// waits for it to go. The tip's text comes back in text.
testing::AssertionResult HoverForTip(TProgram& app, const QRect& link, const QString& shot, QString& text);

// ---- Windows, menus and pictures of the screen ----

// The run's virtual screen.
inline const QRect kScreen(0, 0, 1280, 900);

// A widget whose whole rectangle lies on the 1280 x 900 screen.
testing::AssertionResult OnScreen(const TWidget& w);

// The first visible window of class cls in a widget list, or none.
TWidget WindowOfClass(const QJsonArray& widgets, const QString& cls);

// The widgets of the window numbered as w is.
QList<TWidget> WidgetsOfWindow(const QJsonArray& widgets, const TWidget& window);

// The first visible widget of the list whose name is name; invalid when none.
TWidget NamedWidget(const QJsonArray& widgets, const QString& name);

// The open menu, or an invalid widget.
TWidget OpenMenu(TProgram& app);

// Right-clicks at the point and waits for the reader's menu.
testing::AssertionResult OpenReaderMenu(TProgram& app, QPoint at, TWidget& menu);

// The entry of the menu whose caption starts with prefix.
TWidget EntryStarting(const TWidget& menu, const QString& prefix);

// Opens the first book view's Edit menu and picks an entry.
testing::AssertionResult BookEditMenu(TProgram& app, const QString& entry);

// Resizes the top-level window of that name (no window manager to ask).
void ResizeWindowNamed(TProgram& app, const QString& name, int w, int h);

// Runs "xdotool <command> <window> <args>" on every top-level window whose
// title holds titlePart (there is no window manager to ask).
void XdotoolOnWindowsTitled(TProgram& app, const QString& titlePart, const QString& command,
                            const QStringList& args = {});

// A picture of the screen as it is now, kept beside the last screens of the
// scenarios as <Suite>.<Test>.<what>.png.
void KeepShot(const QString& what);

// A picture of the screen as it is now, kept as <Test>-<what>.png among the
// last screens of the scenarios.
void Shot(const QString& what);

// ---- The clipboard, as another program reads it ----

// xclip, which reads the clipboard as another program does, is installed
// (on the search path; HasXclip looks in /usr/bin).
bool HaveXclip();

bool HasXclip();

// The clipboard in one of its formats, read the way another program does.
QByteArray ClipboardAs(const QString& target);

// What another program reads from the clipboard in that format (xclip).
QString ReadClipboard(const QString& format);

// Waits for the clipboard's plain text to satisfy test.
testing::AssertionResult WaitForClipboard(const std::function<bool(const QString&)>& test);

// What the channel reports of the program's last copy to the clipboard.
QJsonObject CopyOf(const QJsonObject& state);

// ---- Files the program reads ----

// Sets key=value in section of an INI file (the section is added at the end
// when it is missing); false when the file cannot be rewritten.
bool SetIniValue(const QString& path, const QString& section, const QString& key, const QString& value);

// A language file made from the program's English one: another name, the
// captions of the special tabs and the name of the Gospel of John in German.
QByteArray GermanLanguageFile(const QByteArray& english);

// A program folder of its own (App().Home() + "/program") with the WEB
// Bible and two language files: the program's English one and a German one
// from GermanLanguageFile, which adjust may change further. Empty when it
// was made, else what went wrong. The test then starts the program on it
// (SetProgramFolder).
QString MakeTwoLanguageProgramFolder(TProgram& app, const std::function<void(QByteArray& german)>& adjust = {});

// ---- Book views and the reader's own modules ----

// A plan over Gen 1-3, one chapter a day, made through File > New Bible
// Reading Plan...; the message that names it is answered (the plan then
// lands in a book view).
testing::AssertionResult MakeThreeDayPlanInTheWizard(TProgram& app);


// The book view a scenario works in: the one FollowBookView named (OpenMyNotes
// names the view it opened), else the first of a state (empty when none).
QJsonObject BookView(const QJsonObject& state);
void FollowBookView(const QString& name);

// The book view of a state by its name (empty when none).
QJsonObject BookViewNamed(const QJsonObject& state, const QString& name);
// Shows the sample commentary (MHCC) in the book view of that name: its tab
// clicked, on the bar or through the bar's "»" menu.
testing::AssertionResult ShowCommentaryIn(TProgram& app, const QString& view);

// The texts of the rows a book view's topics tree shows, trimmed.
QStringList RowTexts(const QJsonObject& view);

// The toolbar, module bar, topics tree and reader are on the screen.
bool BookViewPartsShown(const QJsonObject& view);

// The point the channel reports as x and y.
QPoint At(const QJsonObject& o);

// The state of the book view formatting toolbar.
QJsonObject BookFormattingOf(const QJsonObject& state);

// Clicks the module tab of the first book view whose text is text.
testing::AssertionResult ClickBookTab(TProgram& app, const QString& text);

// A program folder with the sample Bibles and one dictionary of the
// reader's own, "mine" (First, Second), written with the program's module
// code; empty when it is ready, else why not.
// A program folder with the sample Bibles and one user dictionary of the
// given id made from entriesText (the module maker's "$$$" entries) with
// the maker's further properties ("title=...", ...); empty when ready,
// else why not.
QString MakeFolderWithADictionary(const QString& folder, const QString& id, const QByteArray& entriesText,
                                  const QStringList& properties);
QString MakeFolderWithAUserDictionary(const QString& folder);

// The row of a view's tree whose text, trimmed, is text; empty when none.
QJsonObject RowOf(const QJsonObject& view, const QString& text);

// Opens a book view below the Bible view and waits for "mine" in it.
testing::AssertionResult OpenMyNotes(TProgram& app);

// After a start: the reader's dictionary "mine" (two topics or more) in the
// book view the layout brought back, or in one opened for it (OpenMyNotes)
// when the start brought none back on it. Decided once the start is over.
testing::AssertionResult MyNotesAfterTheStart(TProgram& app);

// Clicks the topic of that subject in the first book view's tree and waits
// until the view shows it.
testing::AssertionResult ShowTopic(TProgram& app, const QString& subject);

// Clicks the button of the open message box whose caption is text.
testing::AssertionResult AnswerBox(TProgram& app, const QString& text);

// Holds a key down (down) or lets it go, as a hand holds Shift through a
// drag: the pointer's events in between carry it.
void HoldKey(const QString& key, bool down);

// A program folder with copies of the sample Bibles and book modules (the
// run's library stays untouched by what the test writes into them); empty
// when it is ready, else why not.
QString MakeFolderWithTheSampleBooks(const QString& folder);

// Runs sql on the module file through the sqlite3 shell; empty on success,
// else why not. out (when given) gets what the shell printed, trimmed.
QString RunSql(const QString& file, const QString& sql, QString* out = nullptr);

// What the shell prints for one query (empty when it failed).
QString SqlValue(const QString& file, const QString& sql);

// ---- Search views ----

// The first Bible search view of a state (empty when none).
QJsonObject SearchView(const QJsonObject& state);

// Opens a Bible search view (for the Bible the active view shows) at the
// place of the dock menu named place ("Right column", "Middle area", ...);
// the new view's object name, empty when it did not open.
QString OpenSearchView(TProgram& app, const QString& place = QStringLiteral("Right column"));

// Another program puts text on the clipboard (xclip keeps serving it);
// false when that failed.
bool CopyElsewhere(const QString& text);

// The action of that name on the main window's menu bar (empty when it is
// not there).
QJsonObject MenuBarItem(TProgram& app, const QString& name);

// What the desktop starts when the reader opens a file with the program:
// the program of programFolder with "-install" and the file, as the same
// user with the same folders as the running app, without the inspection
// channel.
void StartAsTheDesktopDoes(QProcess& second, const TProgram& app, const QString& programFolder, const QString& file);
// Another start of the program of programFolder with arguments, as the same
// user with the same data folders as app, without the inspection channel;
// runtimeFolder (made when missing) stands for another login session's,
// empty for app's.
void StartAnotherCopy(QProcess& second, const TProgram& app, const QString& programFolder,
                      const QStringList& arguments, const QString& runtimeFolder = QString());

// Another program's hold on a database file: "begin exclusive" on a
// connection of its own, until Release (or the end of the object).
class TOtherProgramsLock {
public:
    explicit TOtherProgramsLock(const QString& file);
    ~TOtherProgramsLock();
    TOtherProgramsLock(const TOtherProgramsLock&) = delete;
    TOtherProgramsLock& operator=(const TOtherProgramsLock&) = delete;
    bool Held() const { return FHeld; }
    void Release();

private:
    sqlite3* FDb = nullptr;
    bool FHeld = false;
};

}  // namespace e2e
