// Scenario of live spelling across a topic switch and a generated page
// with Undo pressed on it, ended by a kill.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject Mark(const QJsonObject& state, const QString& word)
{
    for (const QJsonValue& m : BookView(state).value(u"spelling"_s).toObject().value(u"misspelt"_s).toArray())
        if (m.toObject().value(u"text"_s).toString() == word)
            return m.toObject();
    return {};
}

bool Live(const QJsonObject& state)
{
    return BookView(state).value(u"spelling"_s).toObject().value(u"live"_s).toBool();
}

QPoint ReaderMiddle(const QJsonObject& state)
{
    const QJsonObject r = BookView(state).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    return {r.value(u"x"_s).toInt() + r.value(u"w"_s).toInt() / 2, r.value(u"y"_s).toInt() + r.value(u"h"_s).toInt() / 2};
}

QString Shown(TProgram& app)
{
    return QString::fromUtf8(QJsonDocument(BookView(app.LastState())).toJson(QJsonDocument::Compact).left(3000));
}

}  // namespace

// Regression: a word added to the reader's word list reached its file only
// at the end of the run: after a kill it was underlined again. On the way,
// live spelling meets a topic switch and the "select a topic" page of
// another module with Ctrl+Z pressed on it.
TEST_F(E2eTest, AWordAddedToTheListOutlivesAKillAfterPageChanges)
{
    if (!QFile::exists(u"/usr/share/hunspell/en_US.dic"_s))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-spelling-kill"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    Click(ReaderMiddle(App().LastState()));
    Key(u"ctrl+End"_s);
    Type(u" Zorbly and wrold"_s);
    ASSERT_TRUE(App().WaitFor(u"both words underlined"_s, [](const QJsonObject& s) {
        return Live(s) && !Mark(s, u"Zorbly"_s).isEmpty() && !Mark(s, u"wrold"_s).isEmpty();
    })) << Shown(App()).toStdString();
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), At(Mark(App().LastState(), u"Zorbly"_s)), menu));
    const TWidget add = EntryStarting(menu, u"Add to dictionary"_s);
    ASSERT_TRUE(add.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(add.center());
    ASSERT_TRUE(App().WaitFor(u"the added word no more underlined"_s, [](const QJsonObject& s) {
        return Mark(s, u"Zorbly"_s).isEmpty() && !Mark(s, u"wrold"_s).isEmpty() &&
               s.value(u"activePopup"_s).toObject().isEmpty();
    })) << Shown(App()).toStdString();

    // Another topic and back; another module's "select a topic" page and
    // Undo there; the note again.
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the note spelled again"_s, [](const QJsonObject& s) {
        return Live(s) && !Mark(s, u"wrold"_s).isEmpty() && Mark(s, u"Zorbly"_s).isEmpty();
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the page that asks for a topic"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"select a topic"_s);
    })) << Shown(App()).toStdString();
    Click(ReaderMiddle(App().LastState()));
    Key(u"ctrl+z"_s);
    KeepShot(u"spellingkill-page"_s);
    ASSERT_TRUE(ClickBookTab(App(), u"Mine"_s));
    ASSERT_TRUE(App().WaitFor(u"the note after the page"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Zorbly and wrold"_s) && Live(s) &&
               !Mark(s, u"wrold"_s).isEmpty() && Mark(s, u"Zorbly"_s).isEmpty();
    })) << Shown(App()).toStdString();

    App().Kill();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The layout kept while the killed run went on brings its book views
    // back: the note is read in the one on the reader's module, or in a
    // notes view opened again should none be.
    const bool back = App().WaitFor(u"a book view on the reader's module"_s, [](const QJsonObject& s) {
        for (const QJsonValue& value : s.value(u"bookViews"_s).toArray()) {
            const QJsonObject v = value.toObject();
            if (v.value(u"module"_s).toString() == u"mine"_s && v.value(u"rows"_s).toArray().size() >= 2 &&
                BookViewPartsShown(v)) {
                FollowBookView(v.value(u"name"_s).toString());
                return true;
            }
        }
        return false;
    }, kWaitMs / 2);
    if (!back) {
        ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    }
    if (BookView(App().LastState()).value(u"subject"_s).toString() != u"First"_s) {
        ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    }
    ASSERT_TRUE(App().WaitFor(u"the added word still known"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Zorbly and wrold"_s) && Live(s) &&
               !Mark(s, u"wrold"_s).isEmpty() && Mark(s, u"Zorbly"_s).isEmpty();
    })) << Shown(App()).toStdString();
    KeepShot(u"spellingkill-after"_s);
    ASSERT_TRUE(App().Close());
}
