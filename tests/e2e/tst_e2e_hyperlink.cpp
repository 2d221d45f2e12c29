// Scenario of the hyperlink dialog: a reader links a word of their own note
// to a verse, opens the link again and points it at a bookmark of another
// module's topic.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A program folder with the reader's dictionary "mine" (First, Second) and
// a dictionary "places" whose topic "Bethel" holds the bookmarks "north"
// and "south"; empty when it is ready, else why not.
QString HlMakeFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    if (QString why = MakeFolderWithAUserDictionary(folder); !why.isEmpty())
        return why;
    const QString entries = folder + u"/places.txt"_s;
    QFile f(entries);
    if (!f.open(QIODevice::WriteOnly))
        return u"cannot write "_s + entries;
    f.write("$$$Bethel\n<p>A town.</p><p><a name=\"north\">North</a> of it.</p>"
            "<p><a name=\"south\">South</a> of it.</p>\n$$$Shiloh\n<p>Another town.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE),
               {u"dictionary"_s, folder + u"/Books/places.dct.qvm"_s, entries, u"id=places"_s, u"title=Places"_s,
                u"abbrev=Places"_s});
    if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
        return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
    return {};
}

// The dialog's widget of that name, as the channel reads it now.
TWidget HlWidget(TProgram& app, const QString& name)
{
    return app.FindWidget(name, u"frmHyperlink"_s);
}

QString HlText(TProgram& app, const QString& name)
{
    return HlWidget(app, name).info.value(u"text"_s).toString();
}

// Waits until the dialog's widget of that name reads as test says.
testing::AssertionResult HlWaitText(TProgram& app, const QString& name, const std::function<bool(const QString&)>& test)
{
    return app.WaitFor(u"the dialog's "_s + name, [&](const QJsonObject&) { return test(HlText(app, name)); });
}

// The link of the first book view's reader, as the channel reads it.
QJsonObject HlLink(const QJsonObject& state)
{
    const QJsonArray links = BookView(state).value(u"links"_s).toArray();
    return links.isEmpty() ? QJsonObject() : links.first().toObject();
}

// A candidate list or a drop-down list is open.
bool HlListShown(TProgram& app)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QString cls = v.toObject().value(u"class"_s).toString();
        if (cls == u"TVSEListBox"_s || cls == u"QComboBoxPrivateContainer"_s)
            return true;
    }
    return false;
}

// Right-clicks at the point (which puts the caret there unless it falls
// into the selection) and chooses "Hypertext Link..." of the reader's menu;
// waits for the dialog.
testing::AssertionResult HlOpenFromTheMenu(TProgram& app, QPoint at)
{
    TWidget menu;
    if (!OpenReaderMenu(app, at, menu))
        return testing::AssertionFailure() << "no reader menu";
    const TWidget item = EntryStarting(menu, u"Hypertext "_s);
    if (!item.valid())
        return testing::AssertionFailure() << "no \"Hypertext Link...\" in the reader's menu";
    Click(item.center());
    TWidget w;
    return app.WaitForWidget(u"frmHyperlink/txtTarget"_s, w);
}

// Puts the caret on the point (through the reader's menu, closed again) and
// presses Ctrl+K, which the editor itself would take for deleting to the end
// of the line; waits for the dialog.
testing::AssertionResult HlOpenWithCtrlK(TProgram& app, QPoint at)
{
    TWidget menu;
    if (!OpenReaderMenu(app, at, menu))
        return testing::AssertionFailure() << "no reader menu";
    Key(u"Escape"_s);
    if (!app.WaitFor(u"the reader's menu closed"_s, [&](const QJsonObject&) {
            for (const QJsonValue& v : app.Widgets())
                if (v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                    return false;
            return true;
        }))
        return testing::AssertionFailure() << "the reader's menu stays open";
    Key(u"ctrl+k"_s);
    TWidget w;
    return app.WaitForWidget(u"frmHyperlink/txtTarget"_s, w);
}

// Clicks the topic box's drop-down button and waits for the topic tree to
// show with the keys.
testing::AssertionResult HlOpenTopicTree(TProgram& app)
{
    const TWidget button = HlWidget(app, u"edtTopics/btnBibleMenu"_s);
    if (!button.valid())
        return testing::AssertionFailure() << "no drop-down button in the topic box";
    Click(button.center());
    return app.WaitFor(u"the topic tree with the keys"_s, [&](const QJsonObject&) {
        return app.FindWidget(u"popupTopics/FFrmBookTopics/vt"_s).info.value(u"focus"_s).toBool();
    });
}

bool HlTopicTreeShown(TProgram& app)
{
    return app.FindWidget(u"popupTopics/FFrmBookTopics/vt"_s).valid();
}

}  // namespace

// In the note "First" of the reader's dictionary: a word double-clicked and
// "Hypertext Link..." of the reader's menu; "John 3:16" typed in the verse box and picked makes the default
// Bible's link, which OK puts on the word. Opened again on the link, the
// dialog reads it back (the verse, the Bible option). The dictionary
// option proposes the edited topic ("[self]"); then a topic of the other
// dictionary: "Bethel" picked from the candidates, its bookmark
// "north" chosen (up to the next one), OK: the word now links there.
TEST_F(E2eTest, HyperlinkDialogLinksAWordToAVerseAndToABookmark)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-hyperlink"_s;
    const QString why = HlMakeFolder(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(app));
    ASSERT_TRUE(MyNotesAfterTheStart(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    ASSERT_TRUE(app.WaitFor(u"the note"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s) &&
               BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(app.LastState()).toStdString();

    // A word selected, then Ctrl+K.
    const QRect reader = RectOf(BookView(app.LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject());
    DoubleClick(QPoint(reader.left() + 12, reader.top() + 15));
    ASSERT_TRUE(app.WaitFor(u"a word selected"_s,
                            [](const QJsonObject& s) { return BookFormattingOf(s).value(u"selLength"_s).toInt() > 0; }));
    ASSERT_TRUE(HlOpenFromTheMenu(app, QPoint(reader.left() + 12, reader.top() + 15)))
        << Describe(app.LastState()).toStdString();
    TWidget ref = HlWidget(app, u"txtRef"_s);
    ASSERT_TRUE(ref.valid());
    const QString word = HlText(app, u"txtText"_s);
    EXPECT_FALSE(word.isEmpty());
    EXPECT_TRUE(HlWidget(app, u"optModBible"_s).info.value(u"checked"_s).toBool());
    EXPECT_FALSE(HlWidget(app, u"cmdOK"_s).info.value(u"enabled"_s).toBool());
    EXPECT_TRUE(HlText(app, u"optModCur"_s).endsWith(u"(Mine)"_s));
    KeepShot(u"hyperlink-new"_s);

    Click(ref.center());
    Type(u"John 3:16"_s);
    ASSERT_TRUE(app.WaitFor(u"the verse candidates"_s, [&](const QJsonObject&) { return HlListShown(app); }));
    Key(u"Return"_s);
    ASSERT_TRUE(HlWaitText(app, u"txtTarget"_s, [](const QString& t) { return t == u"qv://bible.*?id=43.3.16"_s; }))
        << HlText(app, u"txtTarget"_s).toStdString();
    EXPECT_TRUE(HlText(app, u"lblRef"_s).startsWith(u"Recognized: "_s));
    EXPECT_EQ(HlText(app, u"txtText"_s), word);  // the reader's own word stays
    KeepShot(u"hyperlink-verse"_s);
    ASSERT_TRUE(app.ClickWidget(u"frmHyperlink/cmdOK"_s));
    ASSERT_TRUE(app.WaitFor(u"the verse link on the word"_s, [](const QJsonObject& s) {
        return HlLink(s).value(u"target"_s).toString().startsWith(u"qv://bible.*?id=43.3.16"_s) &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << QJsonDocument(BookView(app.LastState()).value(u"links"_s).toArray()).toJson().toStdString();
    KeepShot(u"hyperlink-verse-made"_s);

    // Opened again on the link with Ctrl+K: read back, the text untouched.
    const QJsonObject link = HlLink(app.LastState());
    ASSERT_TRUE(HlOpenWithCtrlK(app, At(link)))
        << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(HlWaitText(app, u"txtRef"_s, [](const QString& t) { return t.contains(u"3:16"_s); }))
        << HlText(app, u"txtRef"_s).toStdString();
    EXPECT_TRUE(HlWidget(app, u"optModBible"_s).info.value(u"checked"_s).toBool());
    EXPECT_EQ(HlText(app, u"txtTarget"_s), u"qv://bible.*?id=43.3.16"_s);
    EXPECT_TRUE(HlWidget(app, u"cmdOK"_s).info.value(u"enabled"_s).toBool());
    KeepShot(u"hyperlink-read-back"_s);

    // Another module's topic with a bookmark.
    // The dictionary list shows the edited one first: its topic is proposed.
    ASSERT_TRUE(app.ClickWidget(u"frmHyperlink/optModDct"_s));
    ASSERT_TRUE(HlWaitText(app, u"txtTarget"_s, [](const QString& t) { return t == u"qv://[self]?tid=1"_s; }))
        << HlText(app, u"txtTarget"_s).toStdString();
    EXPECT_EQ(HlText(app, u"edtTopics"_s), u"First"_s);
    Click(HlWidget(app, u"cmbDct"_s).center());
    ASSERT_TRUE(app.WaitFor(u"the dictionary list open"_s, [&](const QJsonObject&) { return HlListShown(app); }));
    Type(u"Places"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(HlWaitText(app, u"cmbDct"_s, [](const QString& t) { return t.startsWith(u"Places"_s); }))
        << HlText(app, u"cmbDct"_s).toStdString();
    ASSERT_TRUE(HlWaitText(app, u"txtTarget"_s, [](const QString& t) { return t.isEmpty(); }));
    EXPECT_FALSE(HlWidget(app, u"cmdOK"_s).info.value(u"enabled"_s).toBool());
    Click(HlWidget(app, u"edtTopics"_s).center());
    Type(u"Beth"_s);
    ASSERT_TRUE(app.WaitFor(u"the topic candidates"_s, [&](const QJsonObject&) { return HlListShown(app); }));
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the bookmarks of Bethel"_s, [&](const QJsonObject&) {
        return HlWidget(app, u"cmbBkms"_s).info.value(u"enabled"_s).toBool();
    })) << HlText(app, u"txtTarget"_s).toStdString();
    ASSERT_TRUE(HlText(app, u"txtTarget"_s).startsWith(u"qv://dct.places?tid="_s)) << HlText(app, u"txtTarget"_s).toStdString();
    Click(HlWidget(app, u"cmbBkms"_s).center());
    ASSERT_TRUE(app.WaitFor(u"the bookmark list open"_s, [&](const QJsonObject&) { return HlListShown(app); }));
    Type(u"north"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(HlWaitText(app, u"txtTarget"_s, [](const QString& t) { return t.endsWith(u"#north-"_s); }))
        << HlText(app, u"txtTarget"_s).toStdString();
    EXPECT_EQ(HlText(app, u"cmbBkms2"_s), u"[Next bookmark]"_s);
    const QString target = HlText(app, u"txtTarget"_s);
    // At the size it opens with (its narrowest: every caption whole), then
    // widened: the lists and boxes take the room.
    const int listWidth = HlWidget(app, u"cmbDct"_s).rect().width();
    KeepShot(u"hyperlink-bookmark-narrow"_s);
    ResizeWindowNamed(app, u"frmHyperlink"_s, 1000, 680);
    ASSERT_TRUE(app.WaitFor(u"the wide dialog"_s, [&](const QJsonObject&) {
        return HlWidget(app, u"cmbDct"_s).rect().width() > listWidth + 300;
    }));
    KeepShot(u"hyperlink-bookmark-wide"_s);
    ASSERT_TRUE(app.ClickWidget(u"frmHyperlink/cmdOK"_s));
    ASSERT_TRUE(app.WaitFor(u"the word links to the bookmark"_s, [&](const QJsonObject& s) {
        return HlLink(s).value(u"target"_s).toString().startsWith(target) && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << QJsonDocument(BookView(app.LastState()).value(u"links"_s).toArray()).toJson().toStdString();
    EXPECT_EQ(HlLink(app.LastState()).value(u"text"_s).toString(), word.left(40));
    KeepShot(u"hyperlink-bookmark-made"_s);

    // The topic tree from the keyboard: Esc closes the tree alone; Down and
    // Enter pick the next topic and leave the dialog open.
    ASSERT_TRUE(HlOpenWithCtrlK(app, At(HlLink(app.LastState())))) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(HlWaitText(app, u"edtTopics"_s, [](const QString& t) { return t == u"Bethel"_s; }))
        << HlText(app, u"edtTopics"_s).toStdString();
    ASSERT_TRUE(HlOpenTopicTree(app));
    Key(u"Escape"_s);
    ASSERT_TRUE(app.WaitFor(u"the tree closed"_s, [&](const QJsonObject&) { return !HlTopicTreeShown(app); }));
    EXPECT_TRUE(HlWidget(app, u"txtTarget"_s).valid());  // the dialog stays
    ASSERT_TRUE(HlOpenTopicTree(app));
    KeepShot(u"hyperlink-topic-tree"_s);
    Key(u"Down"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(HlWaitText(app, u"edtTopics"_s, [](const QString& t) { return t == u"Shiloh"_s; }))
        << HlText(app, u"edtTopics"_s).toStdString();
    ASSERT_TRUE(app.WaitFor(u"the tree closed"_s, [&](const QJsonObject&) { return !HlTopicTreeShown(app); }));
    EXPECT_TRUE(HlText(app, u"txtTarget"_s).startsWith(u"qv://dct.places?tid="_s));
    EXPECT_FALSE(HlText(app, u"txtTarget"_s).contains(u'#'));
    KeepShot(u"hyperlink-topic-tree-chosen"_s);
    ASSERT_TRUE(app.ClickWidget(u"frmHyperlink/cmdCancel"_s));
    ASSERT_TRUE(app.WaitFor(u"the dialog cancelled"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && HlLink(s).value(u"target"_s).toString().startsWith(target);
    })) << Describe(app.LastState()).toStdString();
}
