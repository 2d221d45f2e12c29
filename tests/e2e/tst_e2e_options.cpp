// Scenarios of the main window's hints and its change of language.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The toolbar button of action as the channel reads it now.
TWidget ButtonOf(TProgram& app, const QString& action)
{
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget w{v.toObject()};
        if (w.info.value(u"action"_s).toString() == action && w.rect().width() > 0)
            return w;
    }
    return {};
}

// The captions of the menu bar's entries.
QStringList MenuBarTexts(TProgram& app)
{
    QStringList out;
    const TWidget bar = app.FindWidget(u"tlbxMainMenu"_s);
    for (const QJsonValue& a : bar.info.value(u"actions"_s).toArray())
        out << a.toObject().value(u"text"_s).toString();
    return out;
}

QString StatusMain(const QJsonObject& s) { return s.value(u"main"_s).toObject().value(u"statusMain"_s).toString(); }

}  // namespace

// The mouse rests on the toolbar's "New Book view" button: its hint shows
// in the status bar's first item; moved off, it goes.
TEST_F(E2eTest, HoveringAToolbarButtonShowsItsHintInTheStatusBar)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    const TWidget button = ButtonOf(App(), u"actNewBookView"_s);
    ASSERT_TRUE(button.valid());
    MoveTo(button.center());
    EXPECT_TRUE(App().WaitFor(u"the button's hint in the status bar"_s,
                              [](const QJsonObject& s) { return StatusMain(s) == u"New Book view"_s; }))
        << StatusMain(App().LastState()).toStdString();
    Shot(u"options-hint-in-status-bar"_s);
    MoveTo(button.center() + QPoint(0, 200));
    EXPECT_TRUE(App().WaitFor(u"the button's hint gone from the status bar"_s,
                              [](const QJsonObject& s) { return StatusMain(s) != u"New Book view"_s; }))
        << StatusMain(App().LastState()).toStdString();
}

// A program folder with the English language file and a German one that
// also names the menus and the Bible tree. File > Language > Deutsch: the
// menu bar and the tree's caption take the German texts, the window caption
// is the program's, and a reference typed afterwards is still shown; English
// again brings the English texts back.
TEST_F(E2eTest, LanguageChangeRelabelsTheMenusAndTheWindowKeepsWorking)
{
    ASSERT_EQ(MakeTwoLanguageProgramFolder(App(), [](QByteArray& german) {
                  german.replace("\nrc_bibletreeview_title=Bible tree (F8)", "\nrc_bibletreeview_title=Bibelbaum (F8)");
                  german += "\n[TMainReaderForm]\nmnuFile.Caption=&Datei\nmnuView.Caption=&Ansicht\n";
              }).toStdString(),
              "");
    App().SetProgramFolder(App().Home() + u"/program"_s);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MenuBarTexts(App()).contains(u"&File"_s)) << MenuBarTexts(App()).join(u", "_s).toStdString();
    const struct {
        const char* language;
        const char* file;
        const char* view;
        const char* reference;
        int book, chapter, verse;
    } steps[] = {
        {"Deutsch (DE)", "&Datei", "&Ansicht", "Romans 8:28", 45, 8, 28},
        {"English (EN)", "&File", "&View", "John 3:17", 43, 3, 17},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.language);
        ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"mnuLanguages"_s));
        ASSERT_TRUE(App().ClickMenuEntry(QString::fromLatin1(step.language)));
        EXPECT_TRUE(App().WaitFor(u"the menu bar in the new language"_s, [&](const QJsonObject&) {
            const QStringList texts = MenuBarTexts(App());
            return texts.contains(QString::fromUtf8(step.file)) && texts.contains(QString::fromUtf8(step.view));
        })) << MenuBarTexts(App()).join(u", "_s).toStdString();
        EXPECT_TRUE(App().LastState().value(u"main"_s).toObject().value(u"title"_s).toString().contains(u"Quorvel"_s));
        Shot(u"options-language-"_s + QString::fromLatin1(step.language).left(7).trimmed());
        // The window still takes a reference.
        EXPECT_TRUE(GoTo(App(), QString::fromUtf8(step.reference), step.book, step.chapter, step.verse));
    }
}
