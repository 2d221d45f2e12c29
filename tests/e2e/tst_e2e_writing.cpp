// Scenarios of a reader writing in modules of their own: topics typed,
// formatted and pasted, links, bookmarks and snippets.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMap>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- Topics of the reader's own modules ----

// A reader writes in a module of their own: a topic gets bold words, which
// are stored when the reader moves to another topic and are there again
// after a restart. New topics are added and renamed through the view's Edit
// menu, a topic is dragged above another, and one is deleted with Yes to the
// question.
TEST_F(E2eTest, ReaderWritesTopicsOfTheirOwnModule)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bookedit"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();

    // Writing with formatting; another topic stores it.
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    EXPECT_FALSE(BookView(App().LastState()).value(u"editing"_s).toObject().value(u"readOnly"_s).toBool());
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Key(u"ctrl+b"_s);
    Type(u"Bold words"_s);
    Key(u"ctrl+b"_s);
    ASSERT_TRUE(App().WaitFor(u"the bold words typed"_s, [](const QJsonObject& s) {
        const QJsonObject e = BookView(s).value(u"editing"_s).toObject();
        return e.value(u"modified"_s).toBool() && e.value(u"bold"_s).toArray().contains(u"Bold words"_s);
    })) << Describe(App().LastState()).toStdString();
    // Ctrl+Z takes the last words back, Ctrl+Y (the toolbar's Redo key)
    // brings them again.
    Type(u" again"_s);
    ASSERT_TRUE(App().WaitFor(u"more words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Bold words again"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+z"_s);
    ASSERT_TRUE(App().WaitFor(u"the words undone"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"readerText"_s).toString().contains(u"again"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+y"_s);
    ASSERT_TRUE(App().WaitFor(u"the words redone"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"readerText"_s).toString().contains(u"Bold words again"_s) &&
               v.value(u"editing"_s).toObject().value(u"bold"_s).toArray().contains(u"Bold words"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-typed"_s);
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the bold words stored"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonObject e = v.value(u"editing"_s).toObject();
        return !e.value(u"modified"_s).toBool() && e.value(u"bold"_s).toArray().contains(u"Bold words"_s) &&
               v.value(u"readerText"_s).toString().contains(u"The first note."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-stored"_s);

    // A new topic after the current one, then renamed.
    ASSERT_TRUE(BookEditMenu(App(), u"New topic..."_s));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    KeepShot(u"book-edit-new-topic-dialog"_s);
    Type(u"Third"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Third"_s &&
               RowTexts(v) == QStringList{u"First"_s, u"Third"_s, u"Second"_s};
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(BookEditMenu(App(), u"Update topic's subject..."_s));
    ASSERT_TRUE(App().WaitForWidget(u"frmUpdateSubject/txtSubject"_s, subject));
    Key(u"ctrl+a"_s);
    Type(u"Renamed"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the topic renamed"_s, [](const QJsonObject& s) {
        return RowTexts(BookView(s)) == QStringList{u"First"_s, u"Renamed"_s, u"Second"_s};
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-renamed"_s);

    // "Second" dragged above "First".
    {
        const QJsonObject v = BookView(App().LastState());
        const QPoint first = At(RowOf(v, u"First"_s));
        const QPoint second = At(RowOf(v, u"Second"_s));
        const int h = At(RowOf(v, u"Renamed"_s)).y() - first.y();
        ASSERT_GT(h, 4);
        Click(second);
        ASSERT_TRUE(App().WaitFor(u"Second shown"_s, [](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == u"Second"_s;
        }));
        Press(second);
        DragTo(second, QPoint(first.x(), first.y() - h / 2 + 2), 6);
        MoveTo(QPoint(first.x() + 1, first.y() - h / 2 + 2));
        Release();
    }
    ASSERT_TRUE(App().WaitFor(u"Second moved above First"_s, [](const QJsonObject& s) {
        return RowTexts(BookView(s)) == QStringList{u"Second"_s, u"First"_s, u"Renamed"_s};
    })) << Describe(App().LastState()).toStdString() << App().OutputTail(20).toStdString();
    KeepShot(u"book-edit-dragged"_s);

    // Deleting "Renamed", answering Yes.
    ASSERT_TRUE(ShowTopic(App(), u"Renamed"_s));
    ASSERT_TRUE(BookEditMenu(App(), u"Delete current topic..."_s));
    ASSERT_TRUE(App().WaitFor(u"the delete question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"1 topic(s)"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-delete-question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the topic deleted"_s, [](const QJsonObject& s) {
        return RowTexts(BookView(s)) == QStringList{u"Second"_s, u"First"_s};
    })) << Describe(App().LastState()).toStdString();

    // After a restart: the bold words, the order.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"a book view again"_s, [](const QJsonObject& s) {
        return !s.value(u"bookViews"_s).toArray().isEmpty();
    }) || OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the reader's dictionary again"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"mine"_s && BookView(s).value(u"rows"_s).toArray().size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(RowTexts(BookView(App().LastState())), (QStringList{u"Second"_s, u"First"_s}));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the bold words after a restart"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"editing"_s).toObject().value(u"bold"_s).toArray().contains(u"Bold words"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-after-restart"_s);
}

// A reader makes a dictionary of their own from the File menu: with no book
// view open, one is made for it and the reader is told; a topic added there
// takes typed words, which are there again after a restart.
TEST_F(E2eTest, NewUserModuleFromTheFileMenuKeepsTheTopicsTypedInIt)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdNewCmt"_s));
    const QString dialog = u"frmNewModule"_s;
    ASSERT_TRUE(App().WaitFor(u"the new-module dialog"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == dialog;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"optDct"_s, dialog));
    const auto typeInto = [&](const QString& name, const QString& text) -> bool {
        TWidget w;
        if (!App().WaitForWidget(name, w))
            return false;
        Click(w.center());
        Key(u"ctrl+a"_s);
        Type(text);
        return App().WaitFor(name + u" typed"_s, [&](const QJsonObject&) {
            return App().FindWidget(name, dialog).info.value(u"text"_s).toString() == text;
        });
    };
    ASSERT_TRUE(typeInto(u"txtTitle"_s, u"Word Notes"_s));
    ASSERT_TRUE(typeInto(u"txtAbbrev"_s, u"WNotes"_s));
    ASSERT_TRUE(App().WaitFor(u"OK enabled with a path"_s, [&](const QJsonObject&) {
        const TWidget ok = App().FindWidget(u"cmdOK"_s, dialog);
        const TWidget path = App().FindWidget(u"lblPathShow"_s, dialog);
        return ok.valid() && ok.info.value(u"enabled"_s).toBool() && path.valid() &&
               path.info.value(u"text"_s).toString().endsWith(u".qvm"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-dialog"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, dialog));

    ASSERT_TRUE(App().WaitFor(u"the message that names the new module"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"Word Notes"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-added"_s);
    Key(u"Return"_s);
    const auto showsTheModule = [](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v) || v.value(u"module"_s).toString().isEmpty())
            return false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray())
            if (t.toObject().value(u"module"_s).toString() == v.value(u"module"_s).toString() &&
                (t.toObject().value(u"text"_s).toString().remove(u'&').contains(u"WNotes"_s) ||
                 t.toObject().value(u"text"_s).toString().remove(u'&').contains(u"Word Notes"_s)))
                return true;
        return false;
    };
    ASSERT_TRUE(App().WaitFor(u"a book view showing the new module"_s, showsTheModule))
        << Describe(App().LastState()).toStdString();
    const QString moduleId = BookView(App().LastState()).value(u"module"_s).toString();
    // The new book view comes floating at the size of a new panel; the reader
    // makes it wide enough for its Edit button.
    XdotoolOnWindowsTitled(App(), u"Book view"_s, u"windowsize"_s, {u"900"_s, u"600"_s});
    ASSERT_TRUE(App().WaitFor(u"the Edit button in sight"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"editing"_s).toObject().value(u"editButton"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-in-book-view"_s);

    // Two topics; the words typed into the first are stored when the second
    // is made.
    const auto newTopic = [&](const QString& subject) -> bool {
        if (!BookEditMenu(App(), u"New topic..."_s))
            return false;
        TWidget w;
        if (!App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, w))
            return false;
        Type(subject);
        Key(u"Return"_s);
        return App().WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == subject;
        });
    };
    ASSERT_TRUE(newTopic(u"Grace"_s)) << Describe(App().LastState()).toStdString();
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Type(u"Unmerited favour"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Unmerited favour"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-typed"_s);
    ASSERT_TRUE(newTopic(u"Faith"_s)) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the new module in its book view again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == moduleId && RowOf(v, u"Grace"_s).size() > 0;
    })) << Describe(App().LastState()).toStdString();
    // No window manager here keeps the floating view above the main window
    // it belongs to: the scenario raises it, as one would.
    XdotoolOnWindowsTitled(App(), u"Book view"_s, u"windowraise"_s);
    ASSERT_TRUE(ShowTopic(App(), u"Grace"_s));
    ASSERT_TRUE(App().WaitFor(u"the words after a restart"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Unmerited favour"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-after-restart"_s);
}

namespace {

// The pixels of rect on the screen that are the highlight colour (yellow).
int YellowPixels(const QRect& rect)
{
    const QImage screen = GrabScreen();
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < screen.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            n += c.red() > 230 && c.green() > 230 && c.blue() < 40;
        }
    return n;
}

QRect BookReaderRect(const QJsonObject& state)
{
    const QJsonObject r = BookView(state).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    return QRect(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(), r.value(u"h"_s).toInt());
}

}  // namespace

// A reader formats a topic of their own: in "My Subject-notes", made at the
// first start, "Click here to add a new topic/subject" asks for a subject;
// the reader types in the new topic, selects a word and makes it bold,
// highlighted and larger from the book view formatting toolbar. Another
// topic stores it, and back on the topic the word is formatted still.
TEST_F(E2eTest, UserTopicFormattedFromTheToolbarIsStored)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with the reader's notes"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"tabs"_s).toArray().size() >= 4 && BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the page that offers a new topic"_s, [](const QJsonObject& s) {
        for (const QJsonValue& l : BookView(s).value(u"links"_s).toArray())
            if (l.toObject().value(u"text"_s).toString().contains(u"add a new topic"_s))
                return BookFormattingOf(s).value(u"editing"_s).toBool();
        return false;
    })) << Describe(App().LastState()).toStdString();
    QJsonObject link;
    for (const QJsonValue& l : BookView(App().LastState()).value(u"links"_s).toArray())
        if (l.toObject().value(u"text"_s).toString().contains(u"add a new topic"_s))
            link = l.toObject();
    Click(At(link));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject)) << Describe(App().LastState()).toStdString();
    Type(u"Blessings"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic, empty and editable"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Blessings"_s &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // Typing, then the last word selected.
    const QRect reader = BookReaderRect(App().LastState());
    Click(QPoint(reader.x() + reader.width() / 2, reader.y() + 20));
    Key(u"ctrl+a"_s);  // over the placeholder text
    Type(u"Grace and peace"_s);
    Key(u"ctrl+shift+Left"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().trimmed() == u"Grace and peace"_s;
    })) << Describe(App().LastState()).toStdString();
    const int yellowBefore = YellowPixels(reader);

    // Bold, the highlight colour and size 20, all from the toolbar.
    ASSERT_TRUE(App().ClickButtonOf(u"rvActionFontBold2"_s));
    ASSERT_TRUE(App().WaitFor(u"the word bold"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"editing"_s).toObject().value(u"bold"_s).toArray().contains(u"peace"_s);
    })) << Describe(App().LastState()).toStdString();
    TWidget highlight;
    ASSERT_TRUE(App().WaitForWidget(u"cmdFmtBackColorBKV"_s, highlight));
    Click(QPoint(highlight.rect().left() + 8, highlight.rect().center().y()));
    TWidget size;
    ASSERT_TRUE(App().WaitForWidget(u"cmbFontsSize"_s, size));
    Click(QPoint(size.rect().left() + 10, size.rect().center().y()));
    Key(u"ctrl+a"_s);
    Type(u"20"_s);
    Key(u"Return"_s);
    // The reader has the keys again: the caret goes behind the word, and
    // without a selection the highlight itself shows.
    Key(u"End"_s);
    ASSERT_TRUE(App().WaitFor(u"the word larger, the reader focused again"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"caretSize"_s).toInt() == 20 && b.value(u"caretBold"_s).toBool() &&
               BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the highlight shown"_s, [&](const QJsonObject&) {
        return YellowPixels(reader) > yellowBefore + 50;
    }));
    KeepShot(u"formatted"_s);

    // Another topic, and back.
    ASSERT_TRUE(BookEditMenu(App(), u"New topic..."_s));
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    Type(u"Covenant"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the second topic shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Covenant"_s && RowTexts(v).contains(u"Blessings"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Blessings"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the formatting stored"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonObject e = v.value(u"editing"_s).toObject();
        return v.value(u"readerText"_s).toString().contains(u"Grace and peace"_s) && !e.value(u"modified"_s).toBool() &&
               e.value(u"bold"_s).toArray().contains(u"peace"_s);
    })) << Describe(App().LastState()).toStdString();
    Click(QPoint(reader.x() + reader.width() / 2, reader.y() + reader.height() - 10));
    Key(u"ctrl+End"_s);
    ASSERT_TRUE(App().WaitFor(u"the word's size stored"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"caretSize"_s).toInt() == 20 && b.value(u"caretBold"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the highlight stored"_s, [&](const QJsonObject&) {
        return YellowPixels(reader) > yellowBefore + 50;
    }));
    KeepShot(u"stored"_s);
}

// ---- References that become links ----

namespace {

// The reader's links whose target starts with target.
QJsonArray ReaderLinksTo(const QJsonObject& view, const QString& target)
{
    QJsonArray out;
    for (const QJsonValue& l : view.value(u"links"_s).toArray())
        if (l.toObject().value(u"target"_s).toString().startsWith(target))
            out.append(l);
    return out;
}

}  // namespace

// In the reader's own module a reference typed before a blank becomes a
// link: a click on it moves the Bible view there, Backspace turns it back
// into text, and a link typed again is stored with the topic.
TEST_F(E2eTest, ReferenceTypedInTheReadersOwnModuleBecomesALink)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bookdetect"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));  // a whole Bible, with John
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    EXPECT_TRUE(BookView(App().LastState()).value(u"editing"_s).toObject().value(u"detects"_s).toBool());
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint readerMiddle(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                              reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2);
    const QString john = u"qv://bible.*?id=43.3.16"_s;

    Click(readerMiddle);
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Type(u"See John 3:16 "_s);
    ASSERT_TRUE(App().WaitFor(u"the typed reference a link"_s, [&](const QJsonObject& s) {
        const QJsonArray links = ReaderLinksTo(BookView(s), john);
        return links.size() == 1 && links.first().toObject().value(u"text"_s).toString() == u"John 3:16"_s &&
               links.first().toObject().value(u"target"_s).toString() == john + u"|_AUTODETECT_|"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-typed"_s);

    // The link leads the Bible view to the verse.
    const QJsonObject before = ActiveView(App().LastState());
    ASSERT_FALSE(before.value(u"book"_s).toInt() == 43 && before.value(u"chapter"_s).toInt() == 3 &&
                 before.value(u"verse"_s).toInt() == 16);
    Click(At(ReaderLinksTo(BookView(App().LastState()), john).first().toObject()));
    ASSERT_TRUE(App().WaitFor(u"the Bible view at John 3:16"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"book"_s).toInt() == 43 && v.value(u"chapter"_s).toInt() == 3 &&
               v.value(u"verse"_s).toInt() == 16 && Text(v).contains(u"loved"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-followed"_s);

    // Backspace takes the blank, then the link, not its text. The click
    // makes the book view active again: the keys wait for its reader. The
    // link's verse popup opens below and right of the link, over the
    // reader's middle: the click goes to the reader's top right corner,
    // and again should a click still not reach it.
    const QPoint readerCorner(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() - 24,
                              reader.value(u"y"_s).toInt() + 12);
    ASSERT_TRUE(App().WaitFor(u"the note's reader holding the keyboard"_s, [&, polls = 0](const QJsonObject& s) mutable {
        if (BookView(s).value(u"readerFocused"_s).toBool())
            return true;
        if (polls++ % 40 == 0)
            Click(readerCorner);
        return false;
    })) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+End"_s);
    ASSERT_TRUE(App().WaitFor(u"the caret at the end of the note"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"caretAtEnd"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    Key(u"BackSpace"_s);
    Key(u"BackSpace"_s);
    ASSERT_TRUE(App().WaitFor(u"the link text again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return ReaderLinksTo(v, john).isEmpty() && v.value(u"readerText"_s).toString().endsWith(u"See John 3:16"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-reverted"_s);

    // Typed again, it stays with the topic.
    Type(u" "_s);
    ASSERT_TRUE(App().WaitFor(u"the link again"_s, [&](const QJsonObject& s) {
        return ReaderLinksTo(BookView(s), john).size() == 1;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the link stored with the topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonArray links = ReaderLinksTo(v, john);
        return !v.value(u"editing"_s).toObject().value(u"modified"_s).toBool() && links.size() == 1 &&
               links.first().toObject().value(u"text"_s).toString() == u"John 3:16"_s &&
               v.value(u"readerText"_s).toString().contains(u"The first note."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-stored"_s);
}

// RTF from another Bible program, its reference underlined and written
// with an underscore, pasted with Shift held (Shift+Insert) into a topic of
// the reader's own dictionary: the reference becomes a verse link, which
// stays with the topic.
TEST_F(E2eTest, PastedRtfReferenceBecomesALinkInTheReadersOwnModule)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bookpaste"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint readerMiddle(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                              reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2);
    const QString john = u"qv://bible.*?id=43.3.16"_s;
    ASSERT_TRUE(CopyRtfElsewhere("{\\rtf1\\ansi Pasted: see {\\ul Jn_3:16} for this.\\par}"));

    Click(readerMiddle);
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Key(u"shift+Insert"_s);
    ASSERT_TRUE(App().WaitFor(u"the pasted reference a link"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonArray links = ReaderLinksTo(v, john);
        return links.size() == 1 && links.first().toObject().value(u"text"_s).toString() == u"Jn 3:16"_s &&
               v.value(u"readerText"_s).toString().contains(u"Pasted: see Jn 3:16 for this."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"paste-rtf-link"_s);

    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the pasted link stored with the topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return ReaderLinksTo(v, john).size() == 1 && v.value(u"readerText"_s).toString().contains(u"The first note."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"paste-rtf-stored"_s);
}

// ---- The reader menu of the reader's own module ----

// In the reader's own "My Subject-notes" (made at the first start, empty,
// offering "Click here to add a new topic/subject") a reader adds two
// topics, writes in the first, inserts a bookmark from the reader's menu
// (the window proposes "bkm1") and today's date from its snippet menu;
// after the other topic and back, the topic holds both: the date in its
// text, and the bookmark, for the window now proposes "bkm2".
TEST_F(E2eTest, BookmarkAndSnippetFromTheReadersMenuAreStoredWithTheTopic)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s)) && BookView(s).value(u"tabs"_s).toArray().size() >= 4;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    QJsonObject addLink;
    ASSERT_TRUE(App().WaitFor(u"the empty notes offering a new topic"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& l : BookView(s).value(u"links"_s).toArray())
            if (l.toObject().value(u"text"_s).toString().contains(u"add a new topic"_s))
                addLink = l.toObject();
        return !addLink.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-empty-notes"_s);

    // Two topics: the first by the page's link, the second from the Edit menu.
    const auto newTopic = [&](const QString& subject) -> testing::AssertionResult {
        TWidget field;
        if (testing::AssertionResult a = App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, field); !a)
            return a;
        Type(subject);
        Key(u"Return"_s);
        return App().WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == subject && !RowOf(BookView(s), subject).isEmpty();
        });
    };
    Click(At(addLink));
    ASSERT_TRUE(newTopic(u"Alpha"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(BookEditMenu(App(), u"New topic..."_s));
    ASSERT_TRUE(newTopic(u"Beta"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Alpha"_s));

    // Words typed at the end of the topic; the reader's menu over them.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint inReader(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                          reader.value(u"y"_s).toInt() + 20);
    Click(inReader);
    Key(u"ctrl+End"_s);
    Type(u"Marked words "_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Marked words"_s);
    })) << Describe(App().LastState()).toStdString();
    const auto readerMenu = [&](const QString& entry) -> testing::AssertionResult {
        Click(inReader, 3);
        TWidget menu;
        if (testing::AssertionResult a = App().WaitForWidget(u"popupReader"_s, menu); !a)
            return a;
        return App().ClickMenuEntry(entry);
    };
    // The bookmarks window, with the first free name proposed.
    const auto openBookmarks = [&](const QString& proposed) -> testing::AssertionResult {
        if (testing::AssertionResult a = readerMenu(u"Bookmarks..."_s); !a)
            return a;
        return App().WaitFor(u"the bookmarks window proposing "_s + proposed, [&](const QJsonObject&) {
            return App().FindWidget(u"edtName"_s, u"frmBookmarks"_s).info.value(u"text"_s).toString() == proposed;
        });
    };
    const auto closed = [&](const QJsonObject&) { return !App().FindWidget(u"frmBookmarks"_s).valid(); };
    ASSERT_TRUE(openBookmarks(u"bkm1"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-window"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdInsert"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(App().WaitFor(u"the bookmarks window closed"_s, closed));

    // Today's date from the snippet menu.
    const auto today = [] { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); };
    const QString dayBefore = today();
    ASSERT_TRUE(readerMenu(u"Insert ..."_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuEntry(u"Current_Date"_s)) << Describe(App().LastState()).toStdString();
    const auto holdsTheDate = [&](const QJsonObject& s) {
        const QString text = BookView(s).value(u"readerText"_s).toString();
        return text.contains(u"Marked words "_s + dayBefore) || text.contains(u"Marked words "_s + today());
    };
    ASSERT_TRUE(App().WaitFor(u"the date inserted"_s, holdsTheDate)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-and-snippet"_s);

    // Stored with the topic: another topic and back.
    ASSERT_TRUE(ShowTopic(App(), u"Beta"_s));
    ASSERT_TRUE(ShowTopic(App(), u"Alpha"_s));
    ASSERT_TRUE(App().WaitFor(u"the date stored"_s, holdsTheDate)) << Describe(App().LastState()).toStdString();
    // The caret away from the bookmark: the window proposes a new name.
    Click(inReader);
    Key(u"ctrl+Home"_s);
    ASSERT_TRUE(openBookmarks(u"bkm2"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-stored"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(App().WaitFor(u"the bookmarks window closed"_s, closed));
}

namespace {

// The items of the open menu named menu, by name: its caption and whether
// it is enabled ("-" before a disabled one).
QMap<QString, QString> MenuItemsNamed(TProgram& app, const QString& menu)
{
    QMap<QString, QString> out;
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != menu)
            continue;
        for (const QJsonValue& a : w.value(u"actions"_s).toArray()) {
            const QJsonObject item = a.toObject();
            out.insert(item.value(u"name"_s).toString(),
                       (item.value(u"enabled"_s).toBool() ? QString() : u"-"_s) + item.value(u"text"_s).toString());
        }
    }
    return out;
}

}  // namespace

// In the reader's own "My Subject-notes" a new topic is written; a right
// click on its text offers what a writer needs, all enabled: find and
// replace in the topic, save now, a link, a bookmark to insert, snippets and
// tables. Ctrl+F then finds a word of the topic.
TEST_F(E2eTest, ReaderMenuOffersTheWritersItemsAndCtrlFFindsAWord)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return BookViewPartsShown(v) && v.value(u"tabs"_s).toArray().size() >= 4;
    })) << Describe(App().LastState()).toStdString();
    QString notes;
    for (const QJsonValue& t : BookView(App().LastState()).value(u"tabs"_s).toArray())
        if (t.toObject().value(u"text"_s).toString().remove(u'&').trimmed() == u"My Subject-notes"_s)
            notes = t.toObject().value(u"module"_s).toString();
    ASSERT_FALSE(notes.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader's own notes"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == notes;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(BookEditMenu(App(), u"New topic..."_s));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    Type(u"Hymns"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic shown"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == u"Hymns"_s;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+Home"_s);
    Type(u"Amazing grace how sweet the sound"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"readerText"_s).toString().contains(u"Amazing grace how sweet the sound"_s) &&
               v.value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // A right click on "Amazing", the first word.
    Click(QPoint(reader.value(u"x"_s).toInt() + 30, reader.value(u"y"_s).toInt() + 14), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    const QMap<QString, QString> items = MenuItemsNamed(App(), u"popupReader"_s);
    const QMap<QString, QString> expected{
        {u"actFind"_s, u"Find in topic..."_s},       {u"actReplace"_s, u"Replace in topic..."_s},
        {u"cmdSave"_s, u"Save changes now"_s},       {u"cmdHyperlink"_s, u"Hypertext &Link..."_s},
        {u"cmdBookmark"_s, u"Insert bookmark..."_s}, {u"cmdSnippets"_s, u"Insert ..."_s},
        {u"cmdTable"_s, u"Table"_s},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(items.value(it.key()), it.value()) << it.key().toStdString();
    KeepShot(u"reader-menu"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) {
        return MenuItemsNamed(App(), u"popupReader"_s).isEmpty();
    }));

    Key(u"ctrl+f"_s);
    TWidget find;
    ASSERT_TRUE(App().WaitForWidget(u"frmReaderFind/edtFind"_s, find)) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+a"_s);
    Type(u"sweet"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the word found in the reader"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const int at = int(v.value(u"readerText"_s).toString().indexOf(u"sweet"_s));
        return at > 0 && v.value(u"hitPos"_s).toInt() == at;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"reader-find"_s);
    Key(u"Escape"_s);
}
