// Scenarios of the skin editor Hueloomery, the program beside quorvel: a
// new skin from a template, an element changed in the inspector, the skin
// saved with the picture of its preview, the question before unsaved work
// is dropped, a file that is no skin, and the saved skin in quorvel.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>

#include <csignal>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject Editor(const QJsonObject& state) { return state.value(u"editor"_s).toObject(); }

QString ModalTitle(const QJsonObject& state) { return state.value(u"modal"_s).toObject().value(u"title"_s).toString(); }

QString ModalText(const QJsonObject& state) { return state.value(u"modal"_s).toObject().value(u"text"_s).toString(); }

// Starts the editor of the run's program folder and waits for its window.
testing::AssertionResult StartEditor(TProgram& app)
{
    app.SetProgramFile(u"Hueloomery"_s);
    if (testing::AssertionResult r = app.Start(); !r)
        return r;
    return app.WaitFor(u"the editor's window"_s, [](const QJsonObject& s) {
        return Editor(s).value(u"caption"_s).toString() == u"Untitled - Hueloomery"_s;
    });
}

// The rows of the element list: its categories (depth 0) and their states.
QJsonArray ElementRows(TProgram& app)
{
    return app.FindWidget(u"CategoryButtons1"_s).info.value(u"items"_s).toArray();
}

// Clicks the state row of a component in the element list, opening the
// component's category first when it is closed.
testing::AssertionResult SelectElement(TProgram& app, const QString& component, const QString& state)
{
    for (int round = 0; round < 2; ++round) {
        const QJsonArray rows = ElementRows(app);
        QString current;
        for (const QJsonValue& v : rows) {
            const QJsonObject row = v.toObject();
            if (row.value(u"depth"_s).toInt() == 0) {
                current = row.value(u"text"_s).toString();
                if (current == component && !row.value(u"expanded"_s).toBool()) {
                    Click(RectOf(row).center());
                    break;
                }
                continue;
            }
            if (current == component && row.value(u"text"_s).toString() == state && !RectOf(row).isEmpty()) {
                Click(RectOf(row).center());
                return app.WaitFor(u"the element "_s + component + u'.' + state, [&](const QJsonObject& s) {
                    return Editor(s).value(u"component"_s).toString() == component &&
                           Editor(s).value(u"state"_s).toString() == state;
                });
            }
        }
        if (!app.WaitFor(u"the category "_s + component + u" open"_s, [&](const QJsonObject&) {
                for (const QJsonValue& v : ElementRows(app))
                    if (v.toObject().value(u"depth"_s).toInt() == 0 && v.toObject().value(u"text"_s) == component)
                        return v.toObject().value(u"expanded"_s).toBool();
                return false;
            }))
            return testing::AssertionFailure() << component.toStdString() << " does not open";
    }
    return testing::AssertionFailure() << "no row " << component.toStdString() << "." << state.toStdString();
}

// Types a path into the open file dialog and accepts it.
testing::AssertionResult ChooseFileInDialog(TProgram& app, const QString& dialogName, const QString& path)
{
    TWidget edit;
    if (testing::AssertionResult r = app.WaitForWidget(dialogName + u"/fileNameEdit"_s, edit); !r)
        return r;
    Click(edit.center());
    Key(u"ctrl+a"_s);
    Type(path);
    Key(u"Return"_s);
    return app.WaitFor(u"the file dialog closed"_s, [&](const QJsonObject&) {
        return !app.FindWidget(dialogName + u"/fileNameEdit"_s).valid();
    });
}

// One request to the skin editor quorvel started; empty while none answers.
QJsonObject AskEditor(const QString& socketPath, const QString& q)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(500))
        return {};
    socket.write(QJsonDocument(QJsonObject{{u"q"_s, q}}).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    while (!line.endsWith('\n') && timer.elapsed() < Scaled(5000) && socket.waitForReadyRead(500))
        line += socket.readAll();
    return QJsonDocument::fromJson(line).object();
}

}  // namespace

// A reader starts the editor: the window shows the untitled neutral skin
// with its 33 components in the element list. File > New with the template
// "Office XP", the name "Blue", version 2.5. An element's text colour
// pasted from another element marks the skin changed; Ctrl+S asks for a
// file and writes Blue.skn with its picture Blue.png (the preview window,
// 354 x 404) beside it. Another change, then File > Exit: the editor asks
// "Save changes to the current skin?"; Cancel keeps it open with the
// change, No ends it. Started again, File > Open of a file that is no skin
// says so and leaves the untitled skin; a name typed and Ctrl+N at once
// brings the question too. quorvel, told to use the saved skin, comes up
// in it.
TEST_F(E2eTest, SkinEditorMakesSavesAndGuardsASkinThatQuorvelThenUses)
{
    const QString skins = App().Home() + u"/skins"_s;
    ASSERT_TRUE(QDir().mkpath(skins));
    ASSERT_TRUE(StartEditor(App())) << App().OutputTail().toStdString();

    // The element list: every component once, in order of name.
    QStringList components;
    for (const QJsonValue& v : ElementRows(App()))
        if (v.toObject().value(u"depth"_s).toInt() == 0)
            components << v.toObject().value(u"text"_s).toString();
    EXPECT_EQ(components.size(), 33) << components.join(u", "_s).toStdString();
    QStringList sorted = components;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(components, sorted);
    EXPECT_FALSE(Editor(App().State()).value(u"modified"_s).toBool());
    KeepShot(u"start"_s);

    // A new skin from a template.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actNew"_s));
    TWidget name;
    ASSERT_TRUE(App().WaitForWidget(u"NewSkinForm/edtName"_s, name));
    Click(name.center());
    Type(u"Blue"_s);
    TWidget major = App().FindWidget(u"NewSkinForm/spnVerMaj"_s);
    ASSERT_TRUE(major.valid());
    Click(major.center());
    Key(u"ctrl+a"_s);
    Type(u"2"_s);
    TWidget minor = App().FindWidget(u"NewSkinForm/spnVerMin"_s);
    Click(minor.center());
    Key(u"ctrl+a"_s);
    Type(u"5"_s);
    // On the box itself: the rest of the row is no part of it.
    const TWidget useTemplate = App().FindWidget(u"NewSkinForm/chkUseTemplate"_s);
    ASSERT_TRUE(useTemplate.valid());
    Click(useTemplate.rect().topLeft() + QPoint(8, useTemplate.rect().height() / 2));
    ASSERT_TRUE(App().WaitFor(u"the template list enabled"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"NewSkinForm/cmbTemplates"_s).info.value(u"enabled"_s).toBool();
    }));
    TWidget templates = App().FindWidget(u"NewSkinForm/cmbTemplates"_s);
    Click(templates.center());
    Type(u"Office XP"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"Office XP chosen"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"NewSkinForm/cmbTemplates"_s).info.value(u"text"_s).toString() == u"Office XP"_s;
    }));
    KeepShot(u"newskin"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new skin Blue"_s, [](const QJsonObject& s) {
        return Editor(s).value(u"skinName"_s).toString() == u"Blue"_s &&
               Editor(s).value(u"caption"_s).toString() == u"Untitled - Hueloomery"_s &&
               !Editor(s).value(u"modified"_s).toBool() && ModalTitle(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(App().FindWidget(u"splSkinProperties/edName"_s).info.value(u"text"_s).toString(), u"Blue"_s);

    // A paste changes the skin: the editor knows it is changed.
    ASSERT_TRUE(SelectElement(App(), u"Button"_s, u"HotTrack"_s));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuEdit"_s, u"actCopy"_s));
    ASSERT_TRUE(SelectElement(App(), u"Button"_s, u"Normal"_s));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuEdit"_s, u"actPasteText"_s));
    ASSERT_TRUE(App().WaitFor(u"the skin changed"_s,
                              [](const QJsonObject& s) { return Editor(s).value(u"modified"_s).toBool(); }));

    // Saved with its picture.
    const QString file = skins + u"/Blue.skn"_s;
    Key(u"ctrl+s"_s);
    ASSERT_TRUE(ChooseFileInDialog(App(), u"SaveDialog"_s, file));
    ASSERT_TRUE(App().WaitFor(u"the skin saved"_s, [&](const QJsonObject& s) {
        return Editor(s).value(u"caption"_s).toString() == u"Blue.skn - Hueloomery"_s &&
               !Editor(s).value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(QFileInfo(file).isFile());
    const QImage picture(skins + u"/Blue.png"_s);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(354, 404));
    // The popup menu lies open in the picture, its corner 150 px left of the
    // right edge and 28 px down: its frame differs from what is beside it.
    EXPECT_NE(picture.pixel(354 - 150, 28 + 4), picture.pixel(354 - 150 - 3, 28 + 4));
    KeepShot(u"saved"_s);

    // Unsaved work is asked about on Exit.
    ASSERT_TRUE(SelectElement(App(), u"Label"_s, u"Normal"_s));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuEdit"_s, u"actPaste"_s));
    ASSERT_TRUE(App().WaitFor(u"the skin changed again"_s,
                              [](const QJsonObject& s) { return Editor(s).value(u"modified"_s).toBool(); }));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the question"_s, [](const QJsonObject& s) {
        return ModalText(s).contains(u"Save changes to the current skin?"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Cancel"_s));
    ASSERT_TRUE(App().WaitFor(u"the editor still open, the change kept"_s, [](const QJsonObject& s) {
        return ModalTitle(s).isEmpty() && Editor(s).value(u"modified"_s).toBool();
    }));
    ASSERT_TRUE(App().Running());
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the question again"_s, [](const QJsonObject& s) {
        return ModalText(s).contains(u"Save changes to the current skin?"_s);
    }));
    const QByteArray saved = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(AnswerBox(App(), u"No"_s));
    ASSERT_TRUE(App().WaitForEnd());
    EXPECT_FALSE(App().Crashed());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), saved) << "No leaves the saved file as it was";
    }

    // A file that is no skin.
    const QString bad = skins + u"/notes.skn"_s;
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are my notes, not a skin.\n");
    }
    ASSERT_TRUE(StartEditor(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actOpen"_s));
    ASSERT_TRUE(ChooseFileInDialog(App(), u"OpenDialog"_s, bad));
    ASSERT_TRUE(App().WaitFor(u"the message on the bad file"_s, [](const QJsonObject& s) {
        return ModalText(s).contains(u"notes.skn"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"badfile"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the untitled skin kept"_s, [](const QJsonObject& s) {
        return ModalTitle(s).isEmpty() && Editor(s).value(u"caption"_s).toString() == u"Untitled - Hueloomery"_s &&
               Editor(s).value(u"file"_s).toString().isEmpty();
    }));

    // A name still being typed is a change Ctrl+N asks about.
    const TWidget nameBox = App().FindWidget(u"splSkinProperties/edName"_s);
    ASSERT_TRUE(nameBox.valid());
    Click(nameBox.center());
    Key(u"ctrl+a"_s);
    Type(u"Sky"_s);
    ASSERT_TRUE(App().WaitFor(u"the name typed"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"splSkinProperties/edName"_s).info.value(u"text"_s).toString() == u"Sky"_s;
    }));
    Key(u"ctrl+n"_s);
    ASSERT_TRUE(App().WaitFor(u"the question on New"_s, [](const QJsonObject& s) {
        return ModalText(s).contains(u"Save changes to the current skin?"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"Cancel"_s));
    ASSERT_TRUE(App().WaitFor(u"the typed name kept"_s, [](const QJsonObject& s) {
        return ModalTitle(s).isEmpty() && Editor(s).value(u"skinName"_s).toString() == u"Sky"_s &&
               Editor(s).value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the question on Exit"_s, [](const QJsonObject& s) {
        return ModalText(s).contains(u"Save changes to the current skin?"_s);
    }));
    ASSERT_TRUE(AnswerBox(App(), u"No"_s));
    ASSERT_TRUE(App().WaitForEnd());

    // quorvel in the saved skin.
    App().SetProgramFile(u"quorvel"_s);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, u"skin"_s, u"Blue"_s));
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, u"skin.path"_s, file));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_EQ(App().State().value(u"main"_s).toObject().value(u"skin"_s).toString(), u"Blue"_s)
        << App().OutputTail().toStdString();
    KeepShot(u"quorvel"_s);

    // The editor is also in quorvel's Skin menu.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"cmdSkinEditor"_s));
    QJsonObject editorState;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Scaled(kWaitMs) &&
           Editor(editorState = AskEditor(App().EditorSocketPath(), u"state"_s)).value(u"caption"_s).toString() !=
               u"Untitled - Hueloomery"_s)
        QThread::msleep(kPollMs);
    EXPECT_EQ(Editor(editorState).value(u"caption"_s).toString(), u"Untitled - Hueloomery"_s)
        << "the editor did not come up from the Skin menu";
    KeepShot(u"editor-from-quorvel"_s);
    const qint64 editorPid = AskEditor(App().EditorSocketPath(), u"ping"_s).value(u"pid"_s).toInteger();
    ASSERT_GT(editorPid, 0);
    EXPECT_NE(editorPid, App().Pid());
    ::kill(pid_t(editorPid), SIGTERM);
    ASSERT_TRUE(App().Close());
}
