/*
 * Drives a running copy of the program from outside, with mouse, keyboard, xdotool and xclip, and
 * checks the JSON state and widget lists it reports. A typical step picks its target from
 * app.LastState(), clicks or types there, then waits through app.WaitFor until a new state proves
 * the effect, so a step that begins with LastState() needs a state read before it. Failures come
 * back as an AssertionResult, an error text that is empty on success, or an empty object. Helpers
 * for book views share one followed view name, which BookView looks up. Others build program
 * folders, modules and settings before a start.
 */
#include "qvE2eSteps.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <utility>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

namespace e2e {

// Pings the program without a pause between the questions, so a stretch in which it is busy shows
// up as one long answer in longest. Each tenth round also reads the whole state, since only that
// can tell done whether the awaited thing has come.
testing::AssertionResult AnswersUntil(TProgram& app, const QString& what,
                                      const std::function<bool(const QJsonObject&)>& done, qint64& longest,
                                      qint64 limitMs)
{
    longest = 0;
    // A limit of zero or less stands for three times the usual wait. A positive one is scaled like
    // the other waits.
    const qint64 limit = limitMs > 0 ? qint64(Scaled(int(limitMs))) : qint64(Scaled(kWaitMs)) * 3;
    QElapsedTimer all;
    all.start();
    for (int pings = 1;; ++pings) {
        QElapsedTimer answer;
        answer.start();
        // An unanswered ping ends the wait at once. The time it took is not put into longest,
        // which then holds the slowest answer before it.
        if (app.Query({{u"q"_s, u"ping"_s}}).isEmpty())
            return testing::AssertionFailure() << "no answer to a ping while waiting for " << what.toStdString();
        longest = std::max(longest, answer.elapsed());
        if (pings % 10 != 0)
            continue;
        // Reading the state counts as an answer too, and is timed on its own so that it is not
        // added to the ping just before it.
        answer.restart();
        const QJsonObject state = app.State();
        longest = std::max(longest, answer.elapsed());
        // The state is judged before the clock, so a result that arrives just after the limit
        // still passes. As both checks sit behind the tenth ping, the wait can overrun the limit
        // by up to ten rounds.
        if (done(state))
            return testing::AssertionSuccess();
        if (all.elapsed() > limit)
            return testing::AssertionFailure() << "never came: " << what.toStdString();
    }
}

// ---- The Bible view ----

QString Text(const QJsonObject& view) { return view.value(u"text").toString(); }

// A verse number alone is not enough: the view may know its verse before it has any text, so text
// that is more than white space is asked for as well.
bool ShowsAVerse(const QJsonObject& state)
{
    const QJsonObject v = ActiveView(state);
    return v.value(u"verse").toInt() > 0 && !Text(v).trimmed().isEmpty();
}

QString ActiveViewName(const QJsonObject& state) { return ActiveView(state).value(u"name").toString(); }

// Both ends count: with verses 3 to 9 visible, 3 and 9 are in sight and 10 is not. For a view
// without these fields both ends read as 0, so no verse from 1 up is in sight.
bool InSight(const QJsonObject& view, int verse)
{
    return view.value(u"firstVisibleVerse").toInt() <= verse && verse <= view.value(u"lastVisibleVerse").toInt();
}

// The text may fall short of the reader by up to 4 pixels: in a reader 800 wide, 796 passes and
// 795 does not. A width of 0 fails, which also covers a state without an active view, and so does
// a horizontal scroll bar.
bool FillsTheReader(const QJsonObject& view)
{
    const int reader = view.value(u"readerWidth").toInt();
    const int text = view.value(u"textWidth").toInt();
    return reader > 0 && text >= reader - 4 && !view.value(u"hScroll").toBool();
}

// The match is exact, including case. The position found is the index that ClickTab takes, and -1
// means no such tab, which callers must check before they click.
int TabOf(const QJsonObject& state, const QString& text)
{
    const QJsonArray tabs = ActiveView(state).value(u"tabs").toArray();
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].toString() == text)
            return i;
    return -1;
}

testing::AssertionResult StartAndWaitForAVerse(TProgram& app)
{
    if (testing::AssertionResult r = app.Start(); !r)
        return r;
    return app.WaitFor(u"a Bible view showing a verse"_s, ShowsAVerse);
}

// A configuration that already exists is left as it is, so a scenario may prepare its own before
// the call. The wait then holds the start to exactly one Bible view and no book or search view.
testing::AssertionResult StartWithOneBibleView(TProgram& app)
{
    const QString config = app.ConfigFile();
    // The steps depend on their order: the copy needs the folder to exist, and it takes over the
    // template's permissions, so the file is made writable before SetIniValue opens it for
    // writing.
    if (!QFileInfo::exists(config)) {
        // The template's settings and the mark of a configuration the
        // program has opened before, as the first start leaves them.
        if (!QDir().mkpath(QFileInfo(config).absolutePath()) ||
            !QFile::copy(ProgramFolder() + u"/Templates/config.ini"_s, config) ||
            !QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner) ||
            !SetIniValue(config, u"general"_s, u"ver.3"_s, u"1"_s))
            return testing::AssertionFailure() << "cannot write " << config.toStdString();
    }
    if (testing::AssertionResult r = app.Start(); !r)
        return r;
    return app.WaitFor(u"one Bible view showing a verse"_s, [](const QJsonObject& s) {
        return ShowsAVerse(s) && Views(s).size() == 1 && s.value(u"bookViews"_s).toArray().isEmpty() &&
               s.value(u"searchViews"_s).toArray().isEmpty();
    });
}

// The tab is found by its label, but success is judged by the Bible the view then reports, so a
// click that changes nothing ends in a timeout instead of passing.
testing::AssertionResult ShowBible(TProgram& app, const QString& tab, const QString& bible)
{
    const int index = TabOf(app.LastState(), tab);
    if (index < 0)
        return testing::AssertionFailure() << "no tab " << tab.toStdString() << ": "
                                           << Describe(app.LastState()).toStdString();
    if (testing::AssertionResult r = app.ClickTab(u"tlbxBibles"_s, index, ActiveViewName(app.LastState())); !r)
        return r;
    return app.WaitFor(u"the tab "_s + tab,
                       [&](const QJsonObject& s) { return ActiveView(s).value(u"bible").toString() == bible; });
}

// Selecting all first makes the typed reference replace what the field held. The wait asks for the
// verse and for its place among the visible ones, because a view can be on the right verse while
// it is still scrolled elsewhere.
testing::AssertionResult GoTo(TProgram& app, const QString& reference, int book, int chapter, int verse)
{
    if (testing::AssertionResult r = app.ClickWidget(u"txtVRef"_s); !r)
        return r;
    Key(u"ctrl+a"_s);
    Type(reference);
    Key(u"Return"_s);
    return app.WaitFor(u"the view to show "_s + reference + u" in sight"_s, [=](const QJsonObject& s) {
        return ShowsVerse(s, book, chapter, verse) && InSight(ActiveView(s), verse);
    });
}

// Gives the reader the keyboard and makes sure nothing lies over it: a popup or modal window still
// open keeps the wait from ending, as the next keys would go there.
testing::AssertionResult ClickIntoTheReader(TProgram& app)
{
    const QJsonObject r = ActiveView(app.LastState()).value(u"reader"_s).toObject();
    const QRect reader(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(),
                       r.value(u"h"_s).toInt());
    // A view without a reader gives zeros for all four numbers, which make an empty rectangle.
    // Without this check the click would land near the corner of the screen.
    if (reader.isEmpty())
        return testing::AssertionFailure() << "no reader in sight: " << Describe(app.LastState()).toStdString();
    // Two pixels inside the left edge, at half height, rather than in the middle, where the click
    // could hit a link in the text.
    Click(QPoint(reader.left() + 2, reader.center().y()));
    return app.WaitFor(u"the reader holding the keyboard"_s, [](const QJsonObject& s) {
        return s.value(u"focus"_s).toString() == u"reader"_s && s.value(u"activePopup"_s).toObject().isEmpty() &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    });
}

// Works on the view that BookView picks, so FollowBookView decides which one is clicked. Unlike
// ClickIntoTheReader it clicks the middle and waits for the focus alone. The text in what names
// the wait if it fails.
testing::AssertionResult ClickIntoTheBookReader(TProgram& app, const QString& what)
{
    const QJsonObject r = BookView(app.LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QRect reader(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(),
                       r.value(u"h"_s).toInt());
    if (reader.isEmpty())
        return testing::AssertionFailure() << "no book reader in sight: " << Describe(app.LastState()).toStdString();
    Click(reader.center());
    return app.WaitFor(what, [](const QJsonObject& s) { return s.value(u"focus"_s).toString() == u"reader"_s; });
}

// Finds the tab by trying: it clicks one Bible tab after another until the view reports the wanted
// file. The tab that is shown at the call is tested first, so nothing is clicked if it already
// fits.
testing::AssertionResult ShowBibleFile(TProgram& app, const QString& file)
{
    // The last three tabs are left out of the walk. With five tabs, bibles is 2 and tabs 0 and 1
    // are tried; with three or fewer nothing is clicked and just the shown tab is tested.
    const int bibles = int(ActiveView(app.LastState()).value(u"tabs"_s).toArray().size()) - 3;
    const QString view = ActiveViewName(app.LastState());
    for (int i = 0; i < bibles; ++i) {
        if (ActiveView(app.LastState()).value(u"bibleFile"_s).toString() == file)
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = app.ClickTab(u"tlbxBibles"_s, i, view); !r)
            return r;
        // Waiting for the tab number brings in a state from after the click. Otherwise the next
        // round would test the file of the tab before.
        const auto shown = [&](const QJsonObject& s) { return ActiveView(s).value(u"tab"_s).toInt() == i; };
        if (testing::AssertionResult r = app.WaitFor(u"tab %1 shown"_s.arg(i), shown); !r)
            return r;
    }
    // The loop tests before it clicks, so the last tab it clicked still has to be tested here.
    if (ActiveView(app.LastState()).value(u"bibleFile"_s).toString() == file)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no tab shows " << file.toStdString() << ": "
                                       << Describe(app.LastState()).toStdString();
}

// Missing members read as 0, so an absent object becomes an empty rectangle. Callers rely on that
// and test isEmpty() rather than looking for the members.
QRect RectOf(const QJsonObject& o)
{
    return {o.value(u"x"_s).toInt(), o.value(u"y"_s).toInt(), o.value(u"w"_s).toInt(), o.value(u"h"_s).toInt()};
}

QRect ReaderRect(const QJsonObject& state) { return RectOf(ActiveView(state).value(u"reader"_s).toObject()); }

QJsonObject VerseList(const QJsonObject& state) { return ActiveView(state).value(u"verseList"_s).toObject(); }

// ---- Popups over the reader ----

QRect LinkInSight(const QJsonObject& state, const std::function<bool(const QString& tag)>& pred,
                  QString* tag)
{
    // Links are taken in the order the state lists them, and the first one that pred accepts and
    // whose centre lies inside the reader wins. The centre decides because that is where
    // HoverForTip points. If none fits, the result is an empty rectangle and tag is left alone.
    for (const QJsonValue& l : ActiveView(state).value(u"links"_s).toArray()) {
        const QJsonObject o = l.toObject();
        const QString t = o.value(u"tag"_s).toString();
        if (!pred(t))
            continue;
        const QRect r = RectOf(o);
        // The link must be inside the reader, not under its edge.
        if (!ReaderRect(state).contains(r.center()))
            continue;
        if (tag)
            *tag = t;
        return r;
    }
    return {};
}

QJsonObject Tip(const QJsonObject& state) { return state.value(u"tip"_s).toObject(); }

bool TipShows(const QJsonObject& state) { return Tip(state).value(u"visible"_s).toBool(); }

// Judges the geometry before the text: the tip must lie wholly inside the screen it names itself,
// be at least 60 by 20 pixels, and hold more than white space. Without a screen in the state it
// fails instead of passing unchecked.
testing::AssertionResult TipReadable(const QJsonObject& state)
{
    const QJsonObject tip = Tip(state);
    const QRect r = RectOf(tip);
    const QRect screen = RectOf(tip.value(u"screen"_s).toObject());
    if (screen.isEmpty() || !screen.contains(r))
        return testing::AssertionFailure() << "the tip at " << r.x() << "," << r.y() << " " << r.width() << "x"
                                           << r.height() << " is not inside its screen";
    if (r.width() < 60 || r.height() < 20)
        return testing::AssertionFailure() << "the tip is too small to read: " << r.width() << "x" << r.height();
    if (tip.value(u"text"_s).toString().trimmed().isEmpty())
        return testing::AssertionFailure() << "the tip shows no text";
    return testing::AssertionSuccess();
}

// Leaves the pointer outside the reader and the tip gone, so that several links can be tried one
// after another. The output text is set only once the tip has been found readable.
testing::AssertionResult HoverForTip(TProgram& app, const QRect& link, const QString& shot, QString& text)
{
    MoveTo(link.center() + QPoint(0, 1));
    if (testing::AssertionResult r = app.WaitFor(u"the tip over the link"_s, TipShows); !r)
        return r;
    // The picture is taken before the check, so there is one to look at when the tip turns out to
    // be unreadable.
    SaveScreen(QDir(ShotFolder()).filePath(shot));
    if (testing::AssertionResult r = TipReadable(app.LastState()); !r)
        return r;
    text = Tip(app.LastState()).value(u"text"_s).toString();
    const QRect reader = ReaderRect(app.LastState());
    // 14 pixels above the top edge is outside the reader, so the pointer rests on no link and the
    // tip has to close.
    MoveTo(QPoint(reader.center().x(), reader.top() - 14));
    return app.WaitFor(u"the tip to go when the pointer leaves"_s, [](const QJsonObject& s) { return !TipShows(s); });
}

// ---- Windows, menus and pictures of the screen ----

testing::AssertionResult OnScreen(const TWidget& w)
{
    if (!w.valid())
        return testing::AssertionFailure() << "not shown";
    // The numbers are the size of the screen the scenarios run on, so its pixels go from 0 to 1279
    // and from 0 to 899. A widget that crosses an edge by one pixel fails, and a different screen
    // size needs a change here.
    if (!QRect(0, 0, 1280, 900).contains(w.rect()))
        return testing::AssertionFailure() << w.name().toStdString() << " at " << w.rect().x() << "," << w.rect().y()
                                           << " " << w.rect().width() << "x" << w.rect().height()
                                           << " runs off the screen";
    return testing::AssertionSuccess();
}

TWidget WindowOfClass(const QJsonArray& widgets, const QString& cls)
{
    for (const QJsonValue& v : widgets) {
        const TWidget w{v.toObject()};
        // Only entries with a wid are taken as windows, so a child widget of the same class is
        // passed over.
        if (w.info.contains(u"wid"_s) && w.info.value(u"class"_s).toString() == cls)
            return w;
    }
    return {};
}

// Widgets belong together when they carry the same number under "window". The order of the list is
// kept, and the entry of the window itself is included if it carries that number too.
QList<TWidget> WidgetsOfWindow(const QJsonArray& widgets, const TWidget& window)
{
    QList<TWidget> list;
    for (const QJsonValue& v : widgets) {
        const TWidget w{v.toObject()};
        if (w.info.value(u"window"_s).toInt() == window.info.value(u"window"_s).toInt())
            list << w;
    }
    return list;
}

TWidget NamedWidget(const QJsonArray& widgets, const QString& name)
{
    for (const QJsonValue& v : widgets)
        if (v.toObject().value(u"name").toString() == name)
            return TWidget{v.toObject()};
    return {};
}

TWidget OpenMenu(TProgram& app)
{
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
            return TWidget{v.toObject()};
    return {};
}

// The widget list is polled because the menu comes up some time after the click. On success menu
// holds the open menu, ready for EntryStarting; after a timeout it holds an invalid widget.
testing::AssertionResult OpenReaderMenu(TProgram& app, QPoint at, TWidget& menu)
{
    Click(at, 3);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Scaled(kWaitMs)) {
        menu = OpenMenu(app);
        if (menu.valid())
            return testing::AssertionSuccess();
        QThread::msleep(50);
    }
    return testing::AssertionFailure() << "no menu after the right click";
}

TWidget EntryStarting(const TWidget& menu, const QString& prefix)
{
    // The & that marks the access key is taken out first, so "&Copy" matches the prefix "Copy". As
    // a prefix is enough, whatever follows in the label does not matter; the first match wins.
    for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray())
        if (a.toObject().value(u"text"_s).toString().remove(u'&').startsWith(prefix))
            return TWidget{a.toObject()};
    return {};
}

testing::AssertionResult BookEditMenu(TProgram& app, const QString& entry)
{
    const QJsonObject button =
        BookView(app.LastState()).value(u"editing"_s).toObject().value(u"editButton"_s).toObject();
    if (button.isEmpty())
        return testing::AssertionFailure() << "no Edit button";
    // The x and y of the button are clicked as they stand, with no half width added. The tree rows
    // in ShowTopic are clicked in the same way.
    Click(At(button));
    return app.ClickMenuEntry(entry);
}

// Failures are added to the running test but do not stop it, so the caller goes on even if there
// is no such window or its size does not settle.
void ResizeWindowNamed(TProgram& app, const QString& name, int w, int h)
{
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget wd{v.toObject()};
        if (wd.info.contains(u"wid"_s) && wd.name() == name) {
            QProcess::execute(u"xdotool"_s, {u"windowsize"_s, wd.info.value(u"wid"_s).toString(), QString::number(w),
                                             QString::number(h)});
            // Until the program has the new size, every state read shows the
            // old layout, and a scenario would measure or click that. A
            // window kept larger by its minimum size settles elsewhere: the
            // same size, not the old one, in two reads in a row.
            const QSize wanted(w, h), old = wd.rect().size();
            QSize last;
            const testing::AssertionResult settled = app.WaitFor(u"the window at its new size"_s, [&](const QJsonObject&) {
                // Take an old size of 1000x800, a wanted one of 700x500 and a minimum of 900x600.
                // The reads 1000x800 are refused as the old size, the first 900x600 differs from
                // the read before it, and the second 900x600 ends the wait.
                const QSize now = app.FindWidget(name).rect().size();
                const bool done = now == wanted || (now != old && now == last);
                last = now;
                return done;
            });
            // A window that stays at its old size although another was asked for is a failure. If
            // the old size was the wanted one, there was nothing to change and a failed wait is
            // not reported.
            if (!settled && old != wanted)
                ADD_FAILURE() << settled.message();
            return;
        }
    }
    ADD_FAILURE() << "no window " << name.toStdString();
}

// Runs the command once for each window whose title contains the text, with the window id put
// between the command and its arguments. No match is no error, so a scenario must check the effect
// itself.
void XdotoolOnWindowsTitled(TProgram& app, const QString& titlePart, const QString& command,
                            const QStringList& args)
{
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget wd{v.toObject()};
        if (wd.info.contains(u"wid"_s) && wd.info.value(u"title"_s).toString().contains(titlePart))
            QProcess::execute(u"xdotool"_s, QStringList{command, wd.info.value(u"wid"_s).toString()} + args);
    }
}

// The file name holds suite, test and what, so tests of the same name in two suites keep separate
// pictures, and a picture that cannot be saved fails the test. It must be called while a test
// runs, because current_test_info() is null otherwise.
void KeepShot(const QString& what)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(SaveScreen(ShotFolder() + u'/' + QString::fromUtf8(test->test_suite_name()) + u'.' +
                           QString::fromUtf8(test->name()) + u'.' + what + u".png"_s));
}

// Leaves the suite out of the name and ignores a failed save, so equal test names in two suites
// overwrite each other's picture. Use KeepShot where the picture itself matters.
void Shot(const QString& what)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SaveScreen(QDir(ShotFolder()).filePath(QString::fromUtf8(test->name()) + u'-' + what + u".png"_s));
}

// ---- The clipboard, as another program reads it ----

bool HaveXclip() { return !QStandardPaths::findExecutable(u"xclip"_s).isEmpty(); }

// Looks at one fixed place, while HaveXclip searches the PATH. The functions below start xclip by
// its bare name and so find it through the PATH.
bool HasXclip() { return QFileInfo(u"/usr/bin/xclip"_s).isExecutable(); }

// Under X11 the data comes from the program that owns the clipboard, so xclip waits as long as
// that program does not answer; hence the time limit. An empty result can mean a timeout as well
// as an empty clipboard.
QByteArray ClipboardAs(const QString& target)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s, u"-t"_s, target});
    if (!p.waitForFinished(Scaled(10000)))
        return {};
    return p.readAllStandardOutput();
}

// Differs from ClipboardAs in that a timeout gives a text of its own, so a comparison that fails
// shows that xclip did not finish rather than an empty clipboard.
QString ReadClipboard(const QString& format)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s, u"-t"_s, format});
    if (!p.waitForFinished(Scaled(kWaitMs)))
        return u"<xclip hangs>"_s;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each round starts a new xclip, since one run reads the clipboard just once. The last text read
// goes into the failure message.
testing::AssertionResult WaitForClipboard(const std::function<bool(const QString&)>& test)
{
    QElapsedTimer timer;
    timer.start();
    QString last;
    while (timer.elapsed() < Scaled(kWaitMs)) {
        last = QString::fromUtf8(ClipboardAs(u"text/plain"_s));
        if (test(last))
            return testing::AssertionSuccess();
        QThread::msleep(100);
    }
    return testing::AssertionFailure() << "the clipboard holds \"" << last.toStdString() << "\"";
}

QJsonObject CopyOf(const QJsonObject& state) { return state.value(u"copy"_s).toObject(); }

// ---- Files the program reads ----

bool SetIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    f.close();
    // The piece after the last line end; the file is written with one again
    // (a file without it reads as cut off).
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = u'[' + section + u']';
    qsizetype at = lines.indexOf(header);
    if (at < 0) {
        lines << header;
        at = lines.size() - 1;
    }
    qsizetype end = at + 1;
    while (end < lines.size() && !lines[end].startsWith(u'[')) {
        // The = belongs to the comparison, so "ver.3" does not touch "ver.30=". The loop runs on
        // after a hit, which also removes doubled keys; end stays put then, because the next line
        // has moved into its place.
        if (lines[end].startsWith(key + u'='))
            lines.removeAt(end);
        else
            ++end;
    }
    // Here end stands on the next header or behind the last line. For "[a]", "x=1", "[b]" and x=2
    // in section a, "x=1" is removed, end is 1, and "x=2" goes in before "[b]".
    lines.insert(end, key + u'=' + value);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write((lines.join(u'\n') + u'\n').toUtf8()) >= 0;
}

// Makes a second language by swapping whole lines of the English file; lines without a match stay
// English. The list holds just the texts that the scenarios need to tell the languages apart.
QByteArray GermanLanguageFile(const QByteArray& english)
{
    const QList<std::pair<QByteArray, QByteArray>> lines = {
        {"name=", "name=Deutsch (DE)"},
        // No reader's own language: the first start keeps to English.
        {"langid=", "langid=0"},
        {"rc_tab_volumes_parallel=", "rc_tab_volumes_parallel=Ver&gleich"},
        {"rc_tab_volumes_list=", "rc_tab_volumes_list=Versliste"},
        {"rc_tab_volumes_interlinear=", "rc_tab_volumes_interlinear=Spaltentext%s"},
        {"rc_bk_alias1_43=", "rc_bk_alias1_43=Johannes"},
    };
    QList<QByteArray> out;
    for (const QByteArray& line : english.split('\n')) {
        QByteArray l = line;
        for (const auto& [key, value] : lines)
            if (line.startsWith(key))
                l = value;
        out << l;
    }
    return out.join('\n');
}

// Builds the folder under the home of the app and returns an empty text on success, otherwise what
// went wrong. The folder gets a single Bible and two language files.
QString MakeTwoLanguageProgramFolder(TProgram& app, const std::function<void(QByteArray& german)>& adjust)
{
    const QString folder = app.Home() + u"/program"_s;
    if (const QString error = MakeProgramFolder(folder); !error.isEmpty())
        return error;
    if (!QDir().mkpath(folder + u"/Bibles"_s) ||
        !QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s))
        return u"the Bible could not be copied"_s;
    QFile english(QStringLiteral(QV_SOURCE_DIR) + u"/core/resources/english.lng"_s);
    if (!english.open(QIODevice::ReadOnly))
        return u"no english.lng"_s;
    const QByteArray englishText = english.readAll();
    // The callback gets the German text before it is written, so a scenario can damage or extend
    // that file while the English one stays whole.
    QByteArray german = GermanLanguageFile(englishText);
    if (adjust)
        adjust(german);
    for (const auto& [name, text] : {std::pair{u"english.lng"_s, englishText}, std::pair{u"Deutsch.lng"_s, german}}) {
        QFile f(folder + u'/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return name + u" could not be written"_s;
    }
    return {};
}

// ---- Book views and the reader's own modules ----

QJsonObject BookViewNamed(const QJsonObject& state, const QString& name)
{
    for (const QJsonValue& v : state.value(u"bookViews"_s).toArray())
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

// Reads a fresh state first; the search for the tab then uses that same state through LastState().
// If the view already shows the module, nothing is clicked.
testing::AssertionResult ShowCommentaryIn(TProgram& app, const QString& view)
{
    if (BookViewNamed(app.State(), view).value(u"module"_s).toString() == u"MHCC"_s)
        return testing::AssertionSuccess();
    QJsonObject tab;
    for (const QJsonValue& t : BookViewNamed(app.LastState(), view).value(u"tabs"_s).toArray())
        if (t.toObject().value(u"module"_s).toString() == u"MHCC"_s)
            tab = t.toObject();
    if (tab.isEmpty())
        return testing::AssertionFailure() << "no MHCC tab in " << view.toStdString();
    // A tab that does not fit on the bar has no place to click and is reached through the
    // chevron's menu, by its label. A tab without a geometry is treated the same way.
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        Click(app.FindWidget(u"chevron"_s, view).center());
        if (auto r = app.ClickMenuEntry(tab.value(u"text"_s).toString().trimmed()); !r)
            return r;
    } else {
        Click(RectOf(tab.value(u"geometry"_s).toObject()).center());
    }
    return app.WaitFor(u"the commentary in "_s + view, [&](const QJsonObject& s) {
        return BookViewNamed(s, view).value(u"module"_s).toString() == u"MHCC"_s;
    });
}

QStringList RowTexts(const QJsonObject& view)
{
    QStringList out;
    for (const QJsonValue& r : view.value(u"rows"_s).toArray())
        out.append(r.toObject().value(u"text"_s).toString().trimmed());
    return out;
}

namespace {
// The book view a scenario opened and works in; empty: the first.
QString g_followedBookView;
}  // namespace

// The name is kept for the whole process, so it carries over from one scenario to the next. An
// empty name returns BookView to the first view.
void FollowBookView(const QString& name)
{
    g_followedBookView = name;
}

QJsonObject BookView(const QJsonObject& state)
{
    // The views are listed in the window's object order, which a docking
    // move may change: the view a scenario opened is found by its name.
    const QJsonArray views = state.value(u"bookViews"_s).toArray();
    if (!g_followedBookView.isEmpty())
        for (const QJsonValue& v : views)
            if (v.toObject().value(u"name"_s).toString() == g_followedBookView)
                return v.toObject();
    // Also reached when the followed view is not in this state, for instance after it was closed:
    // the first view stands in for it. With no book views the result is an empty object, which
    // callers test with isEmpty().
    return views.first().toObject();
}

// All four parts must be visible and have an area, because a part can be marked visible before the
// layout has given it a size. An empty view fails at the first part.
bool BookViewPartsShown(const QJsonObject& view)
{
    const QJsonObject parts = view.value(u"parts"_s).toObject();
    for (const QString& name : {u"tlbxMain"_s, u"tlbxModules"_s, u"vt"_s, u"reader"_s}) {
        const QJsonObject p = parts.value(name).toObject();
        if (!p.value(u"visible"_s).toBool() || p.value(u"w"_s).toInt() <= 0 || p.value(u"h"_s).toInt() <= 0)
            return false;
    }
    return true;
}

QPoint At(const QJsonObject& o)
{
    return {o.value(u"x"_s).toInt(), o.value(u"y"_s).toInt()};
}

QJsonObject BookFormattingOf(const QJsonObject& state)
{
    return state.value(u"formatting"_s).toObject().value(u"book"_s).toObject();
}

// Only clicks: the caller waits for the module to change. A tab hidden behind the chevron is an
// error here, while ShowCommentaryIn would open the menu for it.
testing::AssertionResult ClickBookTab(TProgram& app, const QString& text)
{
    const QJsonObject view = BookView(app.LastState());
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray()) {
        const QJsonObject tab = t.toObject();
        if (tab.value(u"text"_s).toString().remove(u'&').trimmed() != text)
            continue;
        if (!tab.contains(u"geometry"_s) || tab.value(u"inChevron"_s).toBool())
            return testing::AssertionFailure() << "the tab " << text.toStdString() << " is not on the bar";
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        // The middle of the tab, in whole pixels: x 100 and width 61 give 130.
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no tab " << text.toStdString();
}

// Returns an empty text on success. The id becomes the file name and the module's id at once, so
// it is also what the state reports as the module of a view.
QString MakeFolderWithADictionary(const QString& folder, const QString& id, const QByteArray& entriesText,
                                  const QStringList& properties)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    // With cp -r, a target folder that exists would receive the copy one level deeper, as
    // Bibles/Bibles. The step counts on MakeProgramFolder not having made it.
    if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/Bibles"_s, folder + u"/Bibles"_s}) != 0)
        return u"cannot copy the Bibles"_s;
    QDir().mkpath(folder + u"/Books"_s);
    const QString entries = folder + u'/' + id + u".txt"_s;
    QFile f(entries);
    if (!f.open(QIODevice::WriteOnly))
        return u"cannot write "_s + entries;
    f.write(entriesText);
    // Closing the file writes out what is still buffered. The tool started next reads it by name
    // and could otherwise find it cut short.
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), QStringList{u"dictionary"_s, folder + u"/Books/"_s + id + u".dct.qvm"_s,
                                                           entries, u"id="_s + id, u"user=1"_s} +
                                                   properties);
    if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
        return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
    return {};
}

// OpenMyNotes and MyNotesAfterTheStart depend on these values: they look for the module "mine", a
// tab labelled "Mine" and at least two rows, one for each entry here.
QString MakeFolderWithAUserDictionary(const QString& folder)
{
    return MakeFolderWithADictionary(folder, u"mine"_s,
                                     "$$$First\n<p>The first note.</p>\n$$$Second\n<p>The second note.</p>\n",
                                     {u"title=My notes"_s, u"abbrev=Mine"_s});
}

// Gives the first row with exactly this text, apart from white space around it, or an empty
// object. ShowTopic compares two such objects to see whether the row has stopped moving.
QJsonObject RowOf(const QJsonObject& view, const QString& text)
{
    for (const QJsonValue& r : view.value(u"rows"_s).toArray())
        if (r.toObject().value(u"text"_s).toString().trimmed() == text)
            return r.toObject();
    return {};
}

// Opens a second or later book view without touching those already there, and leaves it as the
// followed view, so BookView and the steps built on it work on it afterwards.
testing::AssertionResult OpenMyNotes(TProgram& app)
{
    // The views there before: the new one is told from them by its name
    // (the layout may already hold a book view on the same module).
    QStringList before;
    for (const QJsonValue& v : app.State().value(u"bookViews"_s).toArray())
        before.append(v.toObject().value(u"name"_s).toString());
    if (!app.ClickButtonOf(u"actNewBookView"_s))
        return testing::AssertionFailure() << "no new book view button";
    TWidget below;
    if (!app.WaitForWidget(u"DockToPalette3"_s, below))
        return testing::AssertionFailure() << "no dock-to palette";
    Click(below.center());
    if (testing::AssertionResult r = app.WaitFor(u"a new book view"_s, [&](const QJsonObject& s) {
            for (const QJsonValue& value : s.value(u"bookViews"_s).toArray()) {
                const QJsonObject v = value.toObject();
                const QString name = v.value(u"name"_s).toString();
                if (!before.contains(name) && !v.value(u"module"_s).toString().isEmpty() && BookViewPartsShown(v)) {
                    // Set inside the wait, at the moment the new view is found complete. From here
                    // on BookView returns this view, also in the checks that follow below.
                    FollowBookView(name);
                    return true;
                }
            }
            return false;
        });
        !r)
        return r;
    // A new view opens on the module used last, which after a restart may
    // be another of the reader's.
    if (BookView(app.LastState()).value(u"module"_s).toString() != u"mine"_s) {
        // Its tab bar is laid out after the view shows: the tab is clicked
        // once it stands on the bar where it stood at the look before.
        QJsonObject tab, before;
        if (testing::AssertionResult r = app.WaitFor(u"the Mine tab at rest on the new view's bar"_s, [&](const QJsonObject& s) {
                // The tab of the previous look moves into before and tab is emptied, so a tab that
                // has vanished is not carried along. At the first look before is empty, so at
                // least two equal looks are needed.
                before = std::exchange(tab, QJsonObject());
                for (const QJsonValue& t : BookView(s).value(u"tabs"_s).toArray())
                    if (t.toObject().value(u"text"_s).toString().remove(u'&').trimmed() == u"Mine"_s)
                        tab = t.toObject();
                return tab.contains(u"geometry"_s) && !tab.value(u"inChevron"_s).toBool() && tab == before;
            });
            !r)
            return r;
        if (testing::AssertionResult r = ClickBookTab(app, u"Mine"_s); !r)
            return r;
    }
    return app.WaitFor(u"the reader's dictionary in a book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"mine"_s && v.value(u"rows"_s).toArray().size() >= 2 &&
               BookViewPartsShown(v);
    });
}

// For use after a restart: if the layout has brought back a view on the module, it is only waited
// for; otherwise OpenMyNotes makes one.
testing::AssertionResult MyNotesAfterTheStart(TProgram& app)
{
    // Whether the layout brought the view back is known only once the start
    // is over and the view has its module: a short wait instead opened a
    // second view on a slow machine.
    if (testing::AssertionResult r = app.WaitFor(u"the start over"_s, [](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            // Having no book view at all is a valid end of the start. A view that exists but has
            // no module yet is not, because it may still turn out to be the wanted one.
            return s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"indexing"_s) &&
                   (v.isEmpty() || !v.value(u"module"_s).toString().isEmpty());
        });
        !r)
        return r;
    if (BookView(app.LastState()).value(u"module"_s).toString() != u"mine"_s)
        return OpenMyNotes(app);
    return app.WaitFor(u"the reader's dictionary again"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"mine"_s && v.value(u"rows"_s).toArray().size() >= 2 &&
               BookViewPartsShown(v);
    });
}

// The row must be in the last state read, or the step fails without waiting. Success is judged by
// the subject the view reports, not by the click.
testing::AssertionResult ShowTopic(TProgram& app, const QString& subject)
{
    if (RowOf(BookView(app.LastState()), subject).isEmpty())
        return testing::AssertionFailure() << "no row " << subject.toStdString();
    // The row where it has come to rest (the tree fills and scrolls while
    // the view starts), clicked again if a click went to a tree that was
    // still moving.
    testing::AssertionResult shown = testing::AssertionFailure();
    // The result starts as a failure so that the loop is entered. At most three clicks are made,
    // each with half the usual wait; if none works, the message of the last wait is returned.
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        QJsonObject row, before;
        if (testing::AssertionResult r = app.WaitFor(u"the row "_s + subject + u" at rest"_s, [&](const QJsonObject& s) {
                before = std::exchange(row, RowOf(BookView(s), subject));
                // Either the topic is already shown, perhaps through a late effect of the click
                // before, or the row stood at the same place in two looks in a row. The first case
                // must not lead to another click, which the next check prevents.
                return BookView(s).value(u"subject"_s).toString() == subject || (!row.isEmpty() && row == before);
            });
            !r)
            return r;
        if (BookView(app.LastState()).value(u"subject"_s).toString() == subject)
            return testing::AssertionSuccess();
        Click(At(row));
        shown = app.WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == subject;
        }, kWaitMs / 2);
    }
    return shown;
}

// Presses the button with this label, compared without its access key mark. It does not wait for
// the box to close, so a caller that needs it gone must wait for that.
testing::AssertionResult AnswerBox(TProgram& app, const QString& text)
{
    // Met by the first state that arrives, so it only makes sure that the program answers. The box
    // itself is looked for in the loop below.
    if (!app.WaitFor(u"a message box"_s, [](const QJsonObject&) { return true; }))
        return testing::AssertionFailure() << "no state";
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Scaled(kWaitMs)) {
        const QJsonArray widgets = app.Widgets();
        const TWidget box = WindowOfClass(widgets, u"QMessageBox"_s);
        for (const TWidget& w : WidgetsOfWindow(widgets, box))
            if (w.info.value(u"class"_s).toString() == u"QPushButton"_s &&
                w.info.value(u"text"_s).toString().remove(u'&') == text) {
                Click(w.center());
                return testing::AssertionSuccess();
            }
        QThread::msleep(kPollMs);
    }
    return testing::AssertionFailure() << "no button " << text.toStdString();
}

// A key pressed with down set stays pressed for the whole display, so each such call needs a
// second one that releases it, also on the way out of a failed scenario.
void HoldKey(const QString& key, bool down)
{
    QProcess::execute(u"xdotool"_s, {down ? u"keydown"_s : u"keyup"_s, key});
}

QString MakeFolderWithTheSampleBooks(const QString& folder)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    for (const QString& sub : {u"Bibles"_s, u"Books"_s})
        if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/"_s + sub, folder + u"/"_s + sub}) != 0)
            return u"cannot copy the "_s + sub;
    return {};
}

// Returns an empty text on success, otherwise the reason. The output goes to out, trimmed, and
// only on success; out may be null for statements whose result does not matter.
QString RunSql(const QString& file, const QString& sql, QString* out)
{
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (sqlite.isEmpty())
        return u"the sqlite3 shell is needed to read and write module files"_s;
    QProcess shell;
    shell.start(sqlite, {file, sql});
    if (!shell.waitForFinished(Scaled(30000)) || shell.exitCode() != 0)
        return u"sqlite3 failed: "_s + QString::fromLocal8Bit(shell.readAllStandardError());
    if (out)
        *out = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    return {};
}

// A failed statement and one without a result both give an empty text. Where the difference
// matters, call RunSql and look at its error.
QString SqlValue(const QString& file, const QString& sql)
{
    QString out;
    return RunSql(file, sql, &out).isEmpty() ? out : QString();
}

// ---- Search views ----

QJsonObject SearchView(const QJsonObject& state)
{
    const QJsonArray views = state.value(u"searchViews"_s).toArray();
    return views.isEmpty() ? QJsonObject() : views.first().toObject();
}

// Gives the name of the new view, or an empty text if any step fails. The names from before are
// collected first, because the new view can be told from the old ones only by them.
QString OpenSearchView(TProgram& app, const QString& place)
{
    QStringList before;
    for (const QJsonValue& v : app.State().value(u"searchViews"_s).toArray())
        before << v.toObject().value(u"name"_s).toString();
    if (!app.ClickMenuItem(u"mnuView"_s, u"actNewSearchView"_s))
        return {};
    TWidget menu;
    if (!app.WaitForWidget(u"rc_wctx_dockto"_s, menu))
        return {};
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"text"_s).toString() == place) {
            const TWidget label{v.toObject()};
            // The click goes below the label, 24 pixels in from its left edge and 24 under its
            // lower edge, not on the text itself. If no widget has the wanted text, nothing is
            // clicked and the wait below runs out.
            Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
            break;
        }
    // The new one: the window may hold search views already (a first start
    // opens one).
    QString name;
    if (!app.WaitFor(u"a new search view"_s, [&](const QJsonObject& s) {
            for (const QJsonValue& v : s.value(u"searchViews"_s).toArray()) {
                const QString n = v.toObject().value(u"name"_s).toString();
                if (!before.contains(n))
                    name = n;
            }
            return !name.isEmpty();
        }))
        return {};
    return name;
}

// Makes xclip the owner of the clipboard, as if the text had been copied in another program. xclip
// keeps serving it from the background after the process started here has ended.
bool CopyElsewhere(const QString& text)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-i"_s});
    if (!p.waitForStarted(Scaled(kWaitMs)))
        return false;
    p.write(text.toUtf8());
    // xclip reads its input up to the end, so without closing the channel it would wait for more
    // and the wait below would time out.
    p.closeWriteChannel();
    return p.waitForFinished(Scaled(kWaitMs)) && p.exitCode() == 0;
}

// A plan over Gen 1-3, one chapter a day, made through File > New Bible
// Reading Plan...; the message that names it is answered (the plan then
// lands in a book view).
testing::AssertionResult MakeThreeDayPlanInTheWizard(TProgram& app)
{
    if (!app.ClickMenuItem(u"mnuFile"_s, u"actNewReadingPlan"_s))
        return testing::AssertionFailure() << "no menu item";
    const QString wizard = u"frmNewReadingPlan"_s;
    if (!app.WaitFor(u"the wizard"_s, [&](const QJsonObject& s) {
            return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == wizard;
        }))
        return testing::AssertionFailure() << "no wizard";
    if (!app.ClickWidget(u"optCustom"_s, wizard) || !app.ClickWidget(u"cmdNext"_s, wizard))
        return testing::AssertionFailure() << "no custom page";
    TWidget passages;
    if (!app.WaitForWidget(u"memPassages"_s, passages))
        return testing::AssertionFailure() << "no passages";
    Click(passages.center());
    Key(u"ctrl+a"_s);
    Type(u"Gen 1-3"_s);
    // The wait serves as the clock: the state it hands over is ignored, and the widget is looked
    // up afresh in each round, as its text changes while the wizard works.
    const auto widgetWith = [&](const QString& name, const std::function<bool(const QJsonObject&)>& pred) {
        return app.WaitFor(name, [&](const QJsonObject&) {
            const TWidget w = app.FindWidget(name, wizard);
            return w.valid() && pred(w.info);
        });
    };
    // The choice turning to "Custom" shows that the wizard has taken the typed passages; going on
    // earlier could leave it with the old ones.
    if (!widgetWith(u"cmbPassageSets"_s, [](const QJsonObject& w) { return w.value(u"text"_s).toString() == u"Custom"_s; }))
        return testing::AssertionFailure() << "passages not taken";
    if (!app.ClickWidget(u"cmdNext"_s, wizard) || !app.ClickWidget(u"optReadEach"_s, wizard))
        return testing::AssertionFailure() << "no schedule page";
    TWidget amount;
    if (!app.WaitForWidget(u"spnReadEach"_s, amount))
        return testing::AssertionFailure() << "no amount";
    Click(amount.center());
    Key(u"ctrl+a"_s);
    Type(u"1"_s);
    // Three chapters at one a session make three sessions. The line end is part of the comparison,
    // so "Sessions: 30" does not pass.
    if (!widgetWith(u"lblQuickInfo"_s,
                    [](const QJsonObject& w) { return w.value(u"text"_s).toString().startsWith(u"Sessions: 3\n"_s); }))
        return testing::AssertionFailure() << "not three sessions";
    // The steps run from left to right and stop at the first failure, so the plan is created only
    // after the path field has been filled.
    if (!app.ClickWidget(u"cmdNext"_s, wizard) ||
        !widgetWith(u"txtPath"_s, [](const QJsonObject& w) { return !w.value(u"text"_s).toString().isEmpty(); }) ||
        !app.ClickWidget(u"cmdCreate"_s, wizard))
        return testing::AssertionFailure() << "not created";
    if (!app.WaitFor(u"the message that names the new plan"_s, [](const QJsonObject& s) {
            return s.value(u"activeModal"_s).toObject().value(u"class"_s).toString() == u"QMessageBox"_s;
        }))
        return testing::AssertionFailure() << "no message";
    Key(u"Return"_s);
    return testing::AssertionSuccess();
}

// Starts a second process that shares the data, state and settings folders of app. It returns
// right after the start, without waiting; the caller owns the process object and must keep it
// alive as long as the copy is to run.
void StartAnotherCopy(QProcess& second, const TProgram& app, const QString& programFolder,
                      const QStringList& arguments, const QString& runtimeFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, sub] : {std::pair{u"XDG_DATA_HOME"_s, u"/data"_s}, std::pair{u"XDG_STATE_HOME"_s, u"/state"_s},
                                        std::pair{u"XDG_CONFIG_HOME"_s, u"/config"_s},
                                        std::pair{u"XDG_RUNTIME_DIR"_s, u"/runtime"_s}})
        env.insert(variable, app.Home() + sub);
    // Replaces the runtime folder set in the loop, so the two copies share their data but not what
    // lives in that folder. The folder must belong to its user alone, which is why the rights of
    // others are removed.
    if (!runtimeFolder.isEmpty()) {
        QDir().mkpath(runtimeFolder);
        QFile::setPermissions(runtimeFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
    }
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"QV_NO_XDG_REFRESH"_s, u"1"_s);
    // The test process may have these two variables set for the first copy; the second must not
    // inherit them.
    env.remove(u"QV_E2E_SOCKET"_s);
    env.remove(u"QV_HEADLESS_MESSAGES"_s);
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(programFolder + u"/quorvel"_s, arguments);
}

void StartAsTheDesktopDoes(QProcess& second, const TProgram& app, const QString& programFolder, const QString& file)
{
    // Has to come first, because StartAnotherCopy starts the process at once and a working folder
    // set later would have no effect on it.
    second.setWorkingDirectory(QFileInfo(file).absolutePath());
    StartAnotherCopy(second, app, programFolder, {u"-install"_s, file});
}

// Looks only at the actions of menu bars, so an action of the same name in a menu or toolbar is
// not taken. No match gives an empty object.
QJsonObject MenuBarItem(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets())
        for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
            if (v.toObject().value(u"class"_s).toString() == u"QMenuBar"_s &&
                a.toObject().value(u"name"_s).toString() == name)
                return a.toObject();
    return {};
}

// Holds a database file the way another program would, from construction until Release or
// destruction. Whether the lock was obtained is shown by FHeld, which a scenario must check before
// it relies on it.
TOtherProgramsLock::TOtherProgramsLock(const QString& file)
{
    // Without the create flag a missing file is an error and no empty database is made. SQLite can
    // hand out a handle even when opening fails; it stays in FDb for Release to close.
    if (sqlite3_open_v2(file.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return;
    // Must be set before the transaction starts: the program may be using the file at that moment,
    // and without a timeout the lock would be refused at once.
    sqlite3_busy_timeout(FDb, Scaled(5000));
    FHeld = sqlite3_exec(FDb, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
}

TOtherProgramsLock::~TOtherProgramsLock() { Release(); }

void TOtherProgramsLock::Release()
{
    // Closing the connection rolls back the open transaction and so gives up the lock. Closing a
    // null handle does nothing, so the destructor may run after an explicit Release, as long as
    // FDb is cleared here.
    sqlite3_close(FDb);
    FDb = nullptr;
    FHeld = false;
}

}  // namespace e2e
