// Scenario of the Bibles read again from their files (Ctrl+Shift+R) and a
// module installed while a search, the verse list, Compare, the copy
// window, a word study and a following commentary all hold a Bible, and the
// settings saver writes what they hold every few seconds.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int Reloads(const QJsonObject& state) { return state.value(u"main"_s).toObject().value(u"bibleReloads"_s).toInt(); }

// Ctrl+Shift+R, then a look by the settings saver after the reload: the
// configuration as it was once the reload was done, and a change of place
// the saver takes up; its file changes only by a save after the reload.
testing::AssertionResult ReloadAndWaitForASave(TProgram& app, const QString& reference, int book, int chapter,
                                               int verse)
{
    const int before = Reloads(app.State());
    Key(u"ctrl+shift+r"_s);
    if (auto r = app.WaitFor(u"the Bibles read again"_s, [&](const QJsonObject& s) {
            return Reloads(s) > before && s.value(u"activeModal"_s).toObject().isEmpty();
        });
        !r)
        return r;
    const QByteArray saved = FileBytes(app.ConfigFile());
    if (auto r = GoTo(app, reference, book, chapter, verse); !r)
        return r;
    return app.WaitFor(u"config.ini written after the reload"_s, [&](const QJsonObject&) {
        const QByteArray now = FileBytes(app.ConfigFile());
        return !now.isEmpty() && now != saved;
    }, Scaled(60000));
}

// The views still show text: the Bible, the search's results, the verse
// list's entries and the commentary.
QString WhatIsMissing(const QJsonObject& state, const QString& commentary)
{
    QStringList missing;
    if (Text(ActiveView(state)).trimmed().isEmpty())
        missing << u"Bible text"_s;
    if (SearchView(state).value(u"rows"_s).toArray().size() < 2)
        missing << u"search results"_s;
    if (VerseList(state).value(u"entryCount"_s).toInt() < 1)
        missing << u"verse list entries"_s;
    const QJsonObject cmt = BookViewNamed(state, commentary);
    if (cmt.value(u"module"_s).toString() != u"MHCC"_s || cmt.value(u"readerText"_s).toString().trimmed().isEmpty())
        missing << u"commentary"_s;
    return missing.join(u", "_s);
}

}  // namespace

// A reader searches, puts a verse into the verse list, looks at Compare,
// copies with the copy window, studies a word and has a commentary follow
// the Bible view; then reloads the Bibles twice and installs a Bible. The
// program stays up (it crashed within a second of the reload once a search
// had run: the search history kept the freed Bible and the settings saver
// wrote it), every view still shows its text, and the sanitizer build
// reports nothing.
TEST_F(E2eTest, BiblesReloadedTwiceAndAnInstallLeaveEveryViewShowingItsText)
{
    TProgram& app = App();
    // A first start: a Bible view, a book view and a search view.
    ASSERT_TRUE(StartAndWaitForAVerse(app));
    ASSERT_TRUE(app.WaitFor(u"listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    })) << Describe(app.LastState()).toStdString();

    // A word study of John 3:16 in the WEB (it has Strong's numbers).
    ASSERT_TRUE(ShowBibleFile(app, u"web.ont"_s));
    ASSERT_TRUE(GoTo(app, u"John 3:16"_s, 43, 3, 16));
    const QRect strong = LinkInSight(app.LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(app.LastState()).toStdString();
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(app, QPoint(strong.left() - 10, strong.center().y() + 2), menu));
    const TWidget study = EntryStarting(menu, u"Word study \""_s);
    ASSERT_TRUE(study.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(study.center());
    ASSERT_TRUE(app.WaitFor(u"the note that a book view took the new book"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Word-Study View"_s);
    })) << Describe(app.LastState()).toStdString();
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the word study shown"_s, [](const QJsonObject& s) {
        for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
            if (v.toObject().value(u"module"_s).toString() == u"WordStudy_Quorvel"_s &&
                !v.toObject().value(u"readerText"_s).toString().trimmed().isEmpty())
                return s.value(u"activeModal"_s).toObject().isEmpty();
        return false;
    })) << Describe(app.LastState()).toStdString();

    // The first start's book view turns to the commentary and follows the
    // Bible view; the word study keeps the view it was put in.
    const QString commentary = BookView(app.State()).value(u"name"_s).toString();
    ASSERT_FALSE(commentary.isEmpty()) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowCommentaryIn(app, commentary));

    // The whole KJV at Romans 8:28; the commentary follows.
    ASSERT_TRUE(ShowBibleFile(app, u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(app, u"Romans 8:28"_s, 45, 8, 28));
    ASSERT_TRUE(app.WaitFor(u"the commentary on Romans 8"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, commentary);
        return s.value(u"main"_s).toObject().value(u"followPending"_s).toInt() == 0 &&
               v.value(u"subject"_s).toString().contains(u"8:"_s) &&
               !v.value(u"readerText"_s).toString().trimmed().isEmpty();
    })) << Describe(app.LastState()).toStdString();

    // The verse into the verse list (Ctrl+L); the view shows the list.
    ASSERT_TRUE(ClickIntoTheReader(app));
    Key(u"ctrl+l"_s);
    ASSERT_TRUE(app.WaitFor(u"the verse in the list"_s, [](const QJsonObject& s) {
        const QJsonObject vl = VerseList(s);
        return vl.value(u"entryCount"_s).toInt() >= 1 && !vl.value(u"drawing"_s).toBool(true);
    })) << Describe(app.LastState()).toStdString();

    // Compare, then the KJV again.
    const QString bible = ActiveViewName(app.LastState());
    const int compare = TabOf(app.LastState(), u"Compare"_s);
    ASSERT_GE(compare, 0) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickTab(u"tlbxBibles"_s, compare, bible));
    ASSERT_TRUE(app.WaitFor(u"Compare"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 2 && !Text(ActiveView(s)).trimmed().isEmpty();
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowBibleFile(app, u"kjv.ont"_s));

    // The copy window (F5), closed with Cancel: it is kept for its next use.
    Key(u"F5"_s);
    ASSERT_TRUE(app.WaitFor(u"the copy window with a preview"_s, [](const QJsonObject& s) {
        const QJsonObject w = CopyOf(s).value(u"window"_s).toObject();
        return w.value(u"fromVi"_s).toInt() > 0 && !w.value(u"preview"_s).toString().trimmed().isEmpty();
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(app.WaitFor(u"the copy window closed"_s, [](const QJsonObject& s) {
        return !CopyOf(s).contains(u"window"_s) && s.value(u"activeModal"_s).toObject().isEmpty();
    }));

    // A search of the whole KJV: its history and results hold the Bible.
    const QString search = SearchView(app.State()).value(u"name"_s).toString();
    ASSERT_FALSE(search.isEmpty()) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"rvInput"_s, search));
    Key(u"ctrl+a"_s);
    Type(u"love"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the search's results"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"versesFound"_s).toInt() > 0 &&
               sv.value(u"rows"_s).toArray().size() > 2;
    }, Scaled(60000))) << Describe(app.LastState()).toStdString();
    Shot(u"before-the-reloads"_s);

    // Twice: the Bibles read again, and a save of the settings after it.
    ASSERT_TRUE(ReloadAndWaitForASave(app, u"John 3:16"_s, 43, 3, 16));
    EXPECT_EQ(WhatIsMissing(app.State(), commentary), QString()) << Describe(app.LastState()).toStdString();
    Shot(u"after-the-first-reload"_s);
    ASSERT_TRUE(ReloadAndWaitForASave(app, u"Psalm 23:1"_s, 19, 23, 1));
    EXPECT_EQ(WhatIsMissing(app.State(), commentary), QString()) << Describe(app.LastState()).toStdString();
    Shot(u"after-the-second-reload"_s);

    // The copy window opens on the Bible read again.
    Key(u"F5"_s);
    ASSERT_TRUE(app.WaitFor(u"the copy window again"_s, [](const QJsonObject& s) {
        const QJsonObject w = CopyOf(s).value(u"window"_s).toObject();
        return w.value(u"preview"_s).toString().contains(u"my shepherd"_s);
    })) << Describe(app.LastState()).toStdString();
    Shot(u"copy-window-after-the-reloads"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(app.WaitFor(u"the copy window closed again"_s, [](const QJsonObject& s) {
        return !CopyOf(s).contains(u"window"_s) && s.value(u"activeModal"_s).toObject().isEmpty();
    }));

    // A Bible installed from the desktop while the install window is open;
    // the restart is declined.
    const QString file = app.Home() + u"/Downloads/e2e-reloaded.ont"_s;
    ASSERT_TRUE(QDir().mkpath(app.Home() + u"/Downloads"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, file));
    ASSERT_TRUE(app.ClickMenuItem(u"mnuFile"_s, u"actInstallModules"_s));
    TWidget list;
    ASSERT_TRUE(app.WaitForWidget(u"lstFiles"_s, list)) << Describe(app.LastState()).toStdString();
    QProcess second;
    StartAsTheDesktopDoes(second, app, ProgramFolder(), file);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)));
    ASSERT_TRUE(second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    ASSERT_TRUE(app.WaitFor(u"the Bible listed and ticked"_s, [&](const QJsonObject&) {
        const QJsonArray rows = NamedWidget(app.Widgets(), u"lstFiles"_s).info.value(u"items"_s).toArray();
        return rows.size() == 1 && rows[0].toObject().value(u"checked"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(app.WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().startsWith(u"1 new module(s)"_s);
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.WaitFor(u"the install window closed"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(app.Widgets(), u"lstFiles"_s).valid();
    })) << Describe(app.LastState()).toStdString();

    // One more look of the saver, the search history in it.
    const QByteArray saved = FileBytes(app.ConfigFile());
    ASSERT_TRUE(GoTo(app, u"Genesis 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(app.WaitFor(u"config.ini written after the install"_s, [&](const QJsonObject&) {
        const QByteArray now = FileBytes(app.ConfigFile());
        return !now.isEmpty() && now != saved;
    }, Scaled(60000)));
    EXPECT_TRUE(FileBytes(app.ConfigFile()).contains("dsv.history.0.phrase=love"));
    EXPECT_EQ(WhatIsMissing(app.State(), commentary), QString()) << Describe(app.LastState()).toStdString();
    KeepShot(u"after-the-install"_s);

    // File > Exit asks about the unsaved verse list: No.
    ASSERT_TRUE(app.ClickMenuItem(u"mnuFile"_s, u"cmdExit"_s));
    ASSERT_TRUE(app.WaitFor(u"the verse list question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Verse list has changed"_s);
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(app, u"No"_s));
    ASSERT_TRUE(app.WaitForEnd());
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_FALSE(app.Crashed());
    EXPECT_TRUE(app.CrashReport().isEmpty()) << app.CrashReport().toStdString();
}
