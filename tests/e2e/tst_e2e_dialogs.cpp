// Settings and dialogs as a reader meets them: the built-in English beside
// another language, Strong's numbers of both testaments from separate
// dictionaries, a layout template that keeps the reader's place, and a
// reading plan whose file cannot be written.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The captions of the active Bible view's tabs.
QStringList TabTexts(const QJsonObject& state)
{
    // Qt's JSON getters turn a missing key into an empty value, so a state without an active view
    // or without tabs gives an empty list here, not an error. A wait that looks for a caption in
    // it simply goes on polling.
    QStringList texts;
    for (const QJsonValue& t : ActiveView(state).value(u"tabs"_s).toArray())
        texts << t.toString();
    return texts;
}

// The captions of the open language menu.
QStringList LanguageMenu(TProgram& app)
{
    // Read from the live widget list, not from a state snapshot, so each call asks the program
    // anew. Both name and class must match, since an object other than the QMenu may carry the
    // same name. With no such menu the list is empty.
    QStringList captions;
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"name"_s).toString() == u"mnuLanguages"_s &&
            v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
            for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                captions << a.toObject().value(u"text"_s).toString();
    return captions;
}

// The text of the modal message box, empty when none is open.
QString MessageText(const QJsonObject& state)
{
    // Only a QMessageBox counts: any other modal dialog gives an empty text too. An empty result
    // therefore does not prove that nothing modal is open; steps that need that test activeModal
    // itself.
    const QJsonObject modal = state.value(u"activeModal"_s).toObject();
    return modal.value(u"class"_s).toString() == u"QMessageBox"_s ? modal.value(u"text"_s).toString() : QString();
}

}  // namespace

// Only a German language file beside the program: the program opens in
// English, File > Language offers English beside German, and the reader
// goes to German and back to English.
TEST_F(E2eTest, EnglishIsOfferedBesideAnotherLanguageAndStaysTheDefault)
{
    // The helper returns the reason of a failure and an empty string on success. Comparing it with
    // "" makes the test print that reason.
    ASSERT_EQ(MakeTwoLanguageProgramFolder(App()).toStdString(), "");
    const QString folder = App().Home() + u"/program"_s;
    // The removal has to succeed, which also proves that the file was there. From here on the
    // English captions cannot come from a language file in this folder.
    ASSERT_TRUE(QFile::remove(folder + u"/english.lng"_s));
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The whole list is compared, order included, so one caption in another language or one tab
    // too many fails.
    EXPECT_EQ(TabTexts(App().LastState()).join(u", "_s).toStdString(), "WEB, Column Text, Compare, Verse list");

    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"mnuLanguages"_s));
    ASSERT_TRUE(App().WaitFor(u"both languages in the menu"_s, [&](const QJsonObject&) {
        // The state passed to the condition is ignored, because the menu's entries come from the
        // widget list. Both entries must be there in the same poll.
        const QStringList m = LanguageMenu(App());
        return m.contains(u"English (EN)"_s) && m.contains(u"Deutsch (DE)"_s);
    })) << LanguageMenu(App()).join(u", "_s).toStdString();
    KeepShot(u"language-menu"_s);
    // One Escape for the language submenu and one for the File menu it hangs from. The wait after
    // them matters because the loop below opens File from the start, and a click while a menu is
    // still open could just close it.
    Key(u"Escape"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));

    // German comes first because the program already runs in English: with English first, its
    // check would hold without any switch. Each step is recognised by one caption that differs
    // between the languages, Compare against Vergleich.
    const struct {
        const char* language;
        const char* compare;
    } steps[] = {{"Deutsch (DE)", "Vergleich"}, {"English (EN)", "Compare"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.language);
        ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"mnuLanguages"_s));
        ASSERT_TRUE(App().ClickMenuEntry(QString::fromLatin1(step.language)));
        // EXPECT rather than ASSERT, so a failed switch to German is recorded and the way back to
        // English is still tried.
        EXPECT_TRUE(App().WaitFor(u"the tabs in the chosen language"_s, [&](const QJsonObject& s) {
            return TabTexts(s).contains(QString::fromLatin1(step.compare));
        })) << TabTexts(App().LastState()).join(u", "_s).toStdString();
    }
}

// Greek and Hebrew Strong's numbers in two dictionaries of their own, the
// Greek one first in the list: a Hebrew number of Genesis shows the Hebrew
// entry, a Greek number of John the Greek one.
TEST_F(E2eTest, StrongsNumbersOfEitherLanguageFindTheirOwnDictionary)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QDir().mkpath(folder + u"/Books"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/kjv.ont"_s, folder + u"/Bibles/kjv.ont"_s));
    // The abbreviations begin with A and B to put the Greek dictionary first. Both hold an entry
    // numbered 1, told apart only by the letter, while 25 is only in the Greek one and 7225 only
    // in the Hebrew one. In the entries, "$$$" starts a key, a tab parts it from the headword, and
    // the text follows on the next line.
    const struct {
        const char* id;
        const char* abbrev;
        const char* flag;
        QByteArray entries;
    } dictionaries[] = {
        {"TestGreek", "A Greek", "strong.g=1",
         "$$$G1\tἈλφα\n<p>Greek entry one.</p>\n$$$G25\tἀγαπάω\n<p>Greek entry twenty-five: to love.</p>\n"},
        {"TestHebrew", "B Hebrew", "strong.h=1",
         "$$$H1\tאָב\n<p>Hebrew entry one.</p>\n$$$H7225\tרֵאשִׁית\n<p>Hebrew entry: the beginning.</p>\n"},
    };
    for (const auto& d : dictionaries) {
        const QString entries = folder + u'/' + QString::fromLatin1(d.id) + u".txt"_s;
        QFile f(entries);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.entries);
        // Closing flushes the buffered bytes to disk. The tool below is a separate process and
        // could otherwise read an empty or partial file.
        f.close();
        QProcess tool;
        // The arguments are the kind of module, the file to write, the entries to read, then
        // key=value properties. Both dictionaries get strong=1; only the last argument, strong.g=1
        // or strong.h=1, tells which numbers each one serves.
        tool.start(QStringLiteral(QV_MAKE_MODULE),
                   {u"dictionary"_s, folder + u"/Books/"_s + QString::fromLatin1(d.id) + u".dct.qvm"_s, entries,
                    u"id="_s + QString::fromLatin1(d.id), u"abbrev="_s + QString::fromLatin1(d.abbrev),
                    u"title="_s + QString::fromLatin1(d.abbrev), u"strong=1"_s, QString::fromLatin1(d.flag)});
        // The exit code is looked at only once the tool has finished in time; on failure the
        // tool's own output becomes the message.
        ASSERT_TRUE(tool.waitForFinished(Scaled(60000)) && tool.exitCode() == 0) << tool.readAll().toStdString();
    }
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));

    const struct {
        const char* reference;
        int book, chapter, verse;
        const char* number;
        const char* entry;
    } cases[] = {
        {"Gen 1:1", 1, 1, 1, "_STRONG_H7225|", "Hebrew entry: the beginning."},
        {"John 3:16", 43, 3, 16, "_STRONG_G25|", "Greek entry twenty-five: to love."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        ASSERT_TRUE(GoTo(App(), QString::fromLatin1(c.reference), c.book, c.chapter, c.verse));
        // Declared outside the wait because the condition fills it: the rectangle of the poll that
        // succeeded is the one hovered over below.
        QRect link;
        ASSERT_TRUE(App().WaitFor(u"the number's link in sight"_s, [&](const QJsonObject& s) {
            // The bar that ends the number is part of the match: "_STRONG_G25|" is not found in a
            // link to G250, which plain "_STRONG_G25" would match.
            link = LinkInSight(s, [&](const QString& t) { return t.contains(QString::fromLatin1(c.number)); });
            return !link.isEmpty();
        })) << Describe(App().LastState()).toStdString();
        QString text;
        // "_STRONG_" is eight characters long, so mid(8, 1) picks the letter after it: H from
        // "_STRONG_H7225|", G from "_STRONG_G25|". The two pictures thus get different names.
        ASSERT_TRUE(HoverForTip(App(), link, u"Dialogs-strongs-"_s + QString::fromLatin1(c.number).mid(8, 1) + u".png"_s,
                                text));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.entry))) << text.toStdString();
    }
}

// A reader at John 3:16 picks Layout > Layout Templates > Default: the new
// Bible view opens at John 3:16, as the reference box says.
TEST_F(E2eTest, ALayoutTemplateKeepsTheReadersPlace)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_EQ(AddLayoutTemplates(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());
    // The welcome dialog of a first start: Beginner, Go, and the note.
    TWidget beginner;
    ASSERT_TRUE(App().WaitForWidget(u"tabBeginner"_s, beginner)) << Describe(App().LastState()).toStdString();
    Click(beginner.center());
    // Go is pressed only once the tab reports itself checked; otherwise the press could still act
    // on whichever tab was chosen before.
    ASSERT_TRUE(App().WaitFor(u"the Beginner tab chosen"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"tabBeginner"_s, u"frmWelcome"_s).info.value(u"checked"_s).toBool();
    }));
    ASSERT_TRUE(App().ClickWidget(u"btnGo"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the note that the layout is ready"_s, [](const QJsonObject& s) {
        return !MessageText(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);
    // The modal object itself must be empty, not just the message text, so a welcome dialog that
    // is still open keeps the wait going as well.
    ASSERT_TRUE(App().WaitFor(u"one Bible view showing a verse"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && Views(s).size() == 1 && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));

    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdPredefinedLayouts"_s));
    TWidget item;
    // The entry is found by its action name, not its caption. A valid entry may not have been laid
    // out yet, so the wait also needs a rectangle that is not empty before its centre is clicked.
    ASSERT_TRUE(App().WaitFor(u"the Default template in the menu"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdPredefinedLayouts"_s &&
                v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    if (a.toObject().value(u"name"_s).toString() == u"__deflayout__4"_s)
                        item = TWidget{a.toObject()};
        return item.valid() && !item.rect().isEmpty();
    }));
    Click(item.center());
    // The view before the click already stood at John 3:16, so the verse checks alone could pass
    // on the old arrangement. The two book views tie the state to the template. InSight further
    // asks that verse 16 is visible, not merely in the loaded chapter.
    ASSERT_TRUE(App().WaitFor(u"the Default arrangement at John 3:16"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().size() == 2 && ShowsAVerse(s) && ShowsVerse(s, 43, 3, 16) &&
               InSight(ActiveView(s), 16);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().LastState().value(u"main"_s).toObject().value(u"reference"_s).toString().startsWith(u"John 3:16"_s))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"default-template-at-john-3-16"_s);
}

// A plan whose file was made read-only: a tick is refused and Restart Plan
// is refused, each told once with the file's name; the box stays open.
TEST_F(E2eTest, APlanThatCannotBeWrittenSaysSoWithItsFile)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MakeThreeDayPlanInTheWizard(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"a book view showing the plan"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return s.value(u"activeModal"_s).toObject().isEmpty() && BookViewPartsShown(v) &&
               v.value(u"doneBoxes"_s).toArray().size() == 3;
    })) << Describe(App().LastState()).toStdString();
    // The file is searched for by its suffix anywhere below the test's home. The loop keeps the
    // last match, which is enough as this test makes a single plan.
    QString plan;
    for (QDirIterator it(App().Home(), {u"*.rdp.qvm"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        plan = it.next();
    ASSERT_FALSE(plan.isEmpty());
    // This sets the whole set of permissions, leaving no write right for anyone. The refusal rests
    // on the file system enforcing that, which it does not do for a process running as root.
    ASSERT_TRUE(QFile::setPermissions(plan, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString name = QFileInfo(plan).fileName();

    // The sid is kept so that the same box can be found again after the refusal, wherever it then
    // stands in the list.
    const QJsonObject box = BookView(App().LastState()).value(u"doneBoxes"_s).toArray().first().toObject();
    const int sid = box.value(u"sid"_s).toInt();
    Click(At(box));
    ASSERT_TRUE(App().WaitFor(u"the message naming the plan's file"_s, [&](const QJsonObject& s) {
        return MessageText(s).contains(name);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-tick-refused"_s);
    Key(u"Return"_s);
    // A box that is missing from the list counts as not yet there, not as open: the wait passes
    // only when the box with this sid is found and is not done.
    ASSERT_TRUE(App().WaitFor(u"the message gone, the box still open"_s, [&](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        for (const QJsonValue& b : BookView(s).value(u"doneBoxes"_s).toArray())
            if (b.toObject().value(u"sid"_s).toInt() == sid)
                return !b.toObject().value(u"done"_s).toBool();
        return false;
    })) << Describe(App().LastState()).toStdString();

    // Stats & Actions, then Restart Plan... and Yes.
    QJsonObject statsRow;
    // The row is picked by its tid, not by its place or caption. If none matches, statsRow stays
    // empty and the check below stops the test before it clicks at a meaningless point.
    for (const QJsonValue& r : BookView(App().LastState()).value(u"rows"_s).toArray())
        if (r.toObject().value(u"tid"_s).toInt() == 3)
            statsRow = r.toObject();
    ASSERT_FALSE(statsRow.isEmpty()) << Describe(App().LastState()).toStdString();
    Click(At(statsRow));
    TWidget restart;
    ASSERT_TRUE(App().WaitForWidget(u"fmReadingPlanProperties/cmdRestart"_s, restart));
    // The frame stands in the reader, its lower part scrolled off: the
    // wheel brings the button into the reader's sight.
    const QRect reader = RectOf(BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject());
    ASSERT_FALSE(reader.isEmpty()) << Describe(App().LastState()).toStdString();
    // The button must lie wholly inside the reader, not just touch it. Thirty turns are the upper
    // limit, and the loop ends sooner once the button is in sight.
    for (int turn = 0; turn < 30 && !reader.contains(restart.rect()); ++turn) {
        const QRect before = restart.rect();
        // In the reader's margin, beside the frame.
        Click(QPoint(reader.left() + 4, reader.center().y()), 5);
        // Each turn waits until the button has moved, so the next comparison uses its new place.
        // If it does not move, the reader has no further to scroll and the loop ends; the
        // assertion after it decides whether the button came into sight.
        if (!App().WaitFor(u"the frame scrolled"_s, [&](const QJsonObject&) {
                restart = App().FindWidget(u"fmReadingPlanProperties/cmdRestart"_s);
                return restart.rect() != before;
            }))
            break;
    }
    ASSERT_TRUE(reader.contains(restart.rect())) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-stats-actions"_s);
    Click(restart.center());
    ASSERT_TRUE(App().WaitFor(u"the question"_s, [](const QJsonObject& s) { return !MessageText(s).isEmpty(); }));
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the message naming the plan's file"_s, [&](const QJsonObject& s) {
        return MessageText(s).contains(name);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-restart-refused"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"no message left"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    // The permissions are replaced, not added to: the owner can write again, and the read rights
    // of group and others go.
    QFile::setPermissions(plan, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The skin editor saves a new skin into the reader's skins folder: the save
// dialog proposes the skin's name there, and Return keeps it there.
TEST_F(E2eTest, TheSkinEditorProposesTheReadersSkinsFolder)
{
    App().SetProgramFile(u"Hueloomery"_s);
    ASSERT_TRUE(App().Start());
    // The skin editor reports its state under a key of its own, so the conditions below read
    // caption and skinName through this helper instead of the view helpers.
    const auto editor = [](const QJsonObject& s) { return s.value(u"editor"_s).toObject(); };
    ASSERT_TRUE(App().WaitFor(u"the editor's window"_s, [&](const QJsonObject& s) {
        return editor(s).value(u"caption"_s).toString() == u"Untitled - Hueloomery"_s;
    })) << App().OutputTail().toStdString();
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actNew"_s));
    TWidget name;
    ASSERT_TRUE(App().WaitForWidget(u"NewSkinForm/edtName"_s, name));
    Click(name.center());
    Type(u"Evening"_s);
    Key(u"Return"_s);
    // The exact name is required, so any text left in the field beside the typed word would keep
    // this wait from passing.
    ASSERT_TRUE(App().WaitFor(u"the new skin Evening"_s, [&](const QJsonObject& s) {
        return editor(s).value(u"skinName"_s).toString() == u"Evening"_s;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actSave"_s));
    TWidget edit;
    ASSERT_TRUE(App().WaitForWidget(u"SaveDialog/fileNameEdit"_s, edit));
    // The field can exist before its text is set. Return is pressed only after the proposal is in
    // it, so what gets saved is the dialog's own proposal.
    ASSERT_TRUE(App().WaitFor(u"the skin's name proposed"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"SaveDialog/fileNameEdit"_s).info.value(u"text"_s).toString() == u"Evening.skn"_s;
    })) << App().FindWidget(u"SaveDialog/fileNameEdit"_s).info.value(u"text"_s).toString().toStdString();
    KeepShot(u"save-dialog"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the skin saved"_s, [&](const QJsonObject& s) {
        return editor(s).value(u"caption"_s).toString() == u"Evening.skn - Hueloomery"_s;
    })) << Describe(App().LastState()).toStdString();
    // The search covers the whole home, not just the expected folder, so a skin saved elsewhere
    // below it is found and its path shown in the failure. If nothing was saved there, the path
    // stays empty and both checks fail.
    QString saved;
    for (QDirIterator it(App().Home(), {u"Evening.skn"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        saved = it.next();
    EXPECT_TRUE(saved.endsWith(u"/Quorvel/Skins/Evening.skn"_s)) << saved.toStdString();
    EXPECT_TRUE(saved.startsWith(App().Home() + u"/data/"_s)) << saved.toStdString();
}
