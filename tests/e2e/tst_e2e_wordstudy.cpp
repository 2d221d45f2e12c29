// Scenarios of the word study kept as a book topic and of the Bible
// information window.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The book view showing the word-study book, or an empty object.
QJsonObject StudyView(const QJsonObject& state)
{
    for (const QJsonValue& v : state.value(u"bookViews"_s).toArray())
        if (v.toObject().value(u"module"_s).toString() == u"WordStudy_Quorvel"_s)
            return v.toObject();
    return {};
}

QString ModalName(const QJsonObject& state)
{
    return state.value(u"activeModal"_s).toObject().value(u"name"_s).toString();
}

bool ModalShown(const QJsonObject& state)
{
    return !state.value(u"activeModal"_s).toObject().isEmpty();
}

}  // namespace

// A reader studies a word of John 3:16 from the reader's menu: the first
// study makes the word-study book (the note that a book view took it is
// answered) and a book view shows the topic "Word Study" with the study.
// Help > "Bible info" then lists the Bibles; choosing one opens the
// information window with its id and page; OK closes it.
TEST_F(E2eTest, WordStudyBecomesABookTopicAndBibleInfoShowsTheBiblesPage)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), QPoint(strong.left() - 10, strong.center().y() + 2), menu));
    const TWidget study = EntryStarting(menu, u"Word study \""_s);
    ASSERT_TRUE(study.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(study.center());

    // The new book goes to a book view; the note saying so is answered.
    ASSERT_TRUE(App().WaitFor(u"the note that a book view took the new book"_s, [](const QJsonObject& s) {
        return ModalShown(s) &&
               s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Word-Study View"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"wordstudy-note"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the topic \"Word Study\" shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = StudyView(s);
        return v.value(u"subject"_s).toString() == u"Word Study"_s && v.value(u"topic"_s).toInt() > 0 &&
               !v.value(u"readerText"_s).toString().trimmed().isEmpty() && !ModalShown(s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"wordstudy-topic"_s);

    // Help > Bible info > WEB.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuHelp"_s, u"mnuBibleInfoItem"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"WEB..."_s));
    TWidget page;
    ASSERT_TRUE(App().WaitFor(u"the information window"_s, [&](const QJsonObject& s) {
        page = App().FindWidget(u"reader"_s, u"frmHtmlViewer"_s);
        return ModalName(s) == u"frmHtmlViewer"_s && page.valid();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(page.info.value(u"text"_s).toString().trimmed().isEmpty());
    const TWidget id = App().FindWidget(u"lblID"_s, u"frmHtmlViewer"_s);
    EXPECT_FALSE(id.info.value(u"text"_s).toString().isEmpty());
    const TWidget path = App().FindWidget(u"txtPath"_s, u"frmHtmlViewer"_s);
    EXPECT_TRUE(path.info.value(u"text"_s).toString().contains(u"web"_s, Qt::CaseInsensitive))
        << path.info.value(u"text"_s).toString().toStdString();
    Shot(u"bibleinfo-web"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmHtmlViewer"_s));
    ASSERT_TRUE(App().WaitFor(u"the information window closed"_s,
                              [](const QJsonObject& s) { return !ModalShown(s); }));
}
