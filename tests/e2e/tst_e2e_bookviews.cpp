// Scenarios of the book views: reading topics, module sets, formatting,
// pictures, export and reading plans.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- Reading in a book view ----

namespace {

QJsonObject BookTabOf(const QJsonObject& view, const QString& module)
{
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
        if (t.toObject().value(u"module"_s).toString() == module)
            return t.toObject();
    return {};
}

}  // namespace

// A book view from the toolbar: the reader moves between module tabs
// (through the "»" menu when the bar is too narrow), reads topics picked
// in the tree, goes back and forward, follows a Bible link of a comment to
// the Bible view and zooms the text.
// Each view shows its toolbar, module bar, tree and reader in its panel;
// a second view in the narrow right column, its tabs switched from rows to
// one row, sends the tabs that do not fit to the "»" menu and keeps it in
// reach after a module is picked there.
TEST_F(E2eTest, BookViewReadsTopicsKeepsItsHistoryAndFollowsBibleLinks)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    // Placed in the middle, below the Bible view.
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        bool shown = v.value(u"chevronVisible"_s).toBool();
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray())
            shown = shown || t.toObject().contains(u"geometry"_s);
        return v.value(u"tabs"_s).toArray().size() >= 4 && !v.value(u"module"_s).toString().isEmpty() && shown &&
               BookViewPartsShown(v);
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).left(2000).toStdString()
        << " toolbar: "
        << QJsonDocument(App().FindWidget(u"tlbxMain"_s).info).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"book-view-opened"_s);

    // Nave's topics: a tab on the bar or in the chevron's menu.
    QJsonObject tab = BookTabOf(BookView(App().LastState()), u"Nave"_s);
    ASSERT_FALSE(tab.isEmpty());
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        ASSERT_TRUE(BookView(App().LastState()).value(u"chevronVisible"_s).toBool());
        TWidget chevron = App().FindWidget(u"chevron"_s);
        ASSERT_TRUE(chevron.valid());
        Click(chevron.center());
        KeepShot(u"book-view-chevron-menu"_s);
        ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString()));
    } else {
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    ASSERT_TRUE(App().WaitFor(u"Nave shown with its topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"Nave"_s && v.value(u"rows"_s).toArray().size() >= 3;
    })) << Describe(App().LastState()).toStdString();

    // Two topics read from the tree.
    QList<int> read;
    for (int row : {0, 2}) {
        const QJsonObject r = BookView(App().LastState()).value(u"rows"_s).toArray().at(row).toObject();
        Click(At(r));
        const int tid = r.value(u"tid"_s).toInt();
        ASSERT_TRUE(App().WaitFor(u"the topic shown"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            return v.value(u"topic"_s).toInt() == tid && !v.value(u"readerText"_s).toString().trimmed().isEmpty();
        })) << Describe(App().LastState()).toStdString();
        read.append(tid);
    }
    KeepShot(u"book-view-topic"_s);
    EXPECT_TRUE(BookView(App().LastState()).value(u"backEnabled"_s).toBool());
    ASSERT_TRUE(App().ClickButtonOf(u"cmdHistoryPrev"_s));
    ASSERT_TRUE(App().WaitFor(u"back at the first topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == read.at(0) && v.value(u"forwardEnabled"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickButtonOf(u"cmdHistoryNext"_s));
    ASSERT_TRUE(App().WaitFor(u"forward at the second topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == read.at(1) && !v.value(u"forwardEnabled"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // Zoom: the reader's text grows by a step.
    const int ppi = BookView(App().LastState()).value(u"ppi"_s).toInt();
    ASSERT_TRUE(App().ClickButtonOf(u"cmdZoomIn"_s));
    ASSERT_TRUE(App().WaitFor(u"zoomed in"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"ppi"_s).toInt() > ppi;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-zoomed"_s);

    // The commentary: an entry from the tree, then a Bible link in it.
    tab = BookTabOf(BookView(App().LastState()), u"MHCC"_s);
    ASSERT_FALSE(tab.isEmpty());
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        Click(App().FindWidget(u"chevron"_s).center());
        ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString()));
    } else {
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    QJsonObject link;
    for (int row = 1; row < 8 && link.isEmpty(); ++row) {
        ASSERT_TRUE(App().WaitFor(u"the commentary's tree"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            return v.value(u"module"_s).toString() == u"MHCC"_s && v.value(u"rows"_s).toArray().size() > row;
        })) << Describe(App().LastState()).toStdString();
        const QJsonObject r = BookView(App().LastState()).value(u"rows"_s).toArray().at(row).toObject();
        Click(At(r));
        if (!App().WaitFor(u"the entry shown"_s, [&](const QJsonObject& s) {
                return BookView(s).value(u"topic"_s).toInt() == r.value(u"tid"_s).toInt();
            }))
            continue;
        for (const QJsonValue& l : BookView(App().LastState()).value(u"links"_s).toArray())
            if (l.toObject().value(u"target"_s).toString().startsWith(u"qv://bible"_s))
                link = l.toObject();
    }
    ASSERT_FALSE(link.isEmpty()) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-commentary"_s);

    // The pointer resting on the Bible link previews its verses in the tip.
    QString preview;
    ASSERT_TRUE(HoverForTip(App(), QRect(At(link) - QPoint(2, 2), QSize(5, 5)), u"book-view-verse-preview.png"_s,
                            preview));
    EXPECT_FALSE(preview.trimmed().isEmpty());

    // The reader's menu over the link, then closed again.
    Click(At(link), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-reader-menu"_s);
    const QString menuItems = QJsonDocument(menu.info).toJson(QJsonDocument::Compact);
    // A published commentary: nothing to detect references in.
    EXPECT_FALSE(menuItems.contains(u"cmdAutoDetectVREFs"_s)) << menuItems.toStdString();
    EXPECT_TRUE(menuItems.contains(u"actClose"_s)) << menuItems.toStdString();
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the reader's menu closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"popupReader"_s).valid();
    }));
    const int before = ActiveView(App().LastState()).value(u"verse"_s).toInt();
    Click(At(link));
    ASSERT_TRUE(App().WaitFor(u"the Bible view at the link's verse"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"verse"_s).toInt() != before;
    })) << link.value(u"target"_s).toString().toStdString() << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-bible-link-followed"_s);

    // A second, narrow view in the right column.
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget right;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette1"_s, right));
    Click(right.center());
    ASSERT_TRUE(App().WaitFor(u"a narrow book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, u"_book_view_2"_s);
        return BookViewPartsShown(v) && !v.value(u"module"_s).toString().isEmpty();
    })) << QJsonDocument(BookViewNamed(App().LastState(), u"_book_view_2"_s)).toJson(QJsonDocument::Compact)
               .left(2000).toStdString();
    KeepShot(u"book-view-narrow"_s);
    // Its tabs wrap into rows; the bar's rows button puts them into one row,
    // where those that do not fit go to the chevron.
    EXPECT_FALSE(BookViewNamed(App().LastState(), u"_book_view_2"_s).value(u"chevronVisible"_s).toBool());
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdTabsInMultipleRows"_s, u"_book_view_2"_s));
    ASSERT_TRUE(App().WaitFor(u"the narrow view's tabs in one row with a chevron"_s, [](const QJsonObject& s) {
        return BookViewNamed(s, u"_book_view_2"_s).value(u"chevronVisible"_s).toBool();
    })) << QJsonDocument(BookViewNamed(App().LastState(), u"_book_view_2"_s)).toJson(QJsonDocument::Compact)
               .left(2000).toStdString();
    KeepShot(u"book-view-narrow-one-row"_s);
    QString hidden;
    for (const QJsonValue& t : BookViewNamed(App().LastState(), u"_book_view_2"_s).value(u"tabs"_s).toArray())
        if (t.toObject().value(u"inChevron"_s).toBool() && hidden.isEmpty())
            hidden = t.toObject().value(u"module"_s).toString();
    ASSERT_FALSE(hidden.isEmpty());
    const QJsonObject hiddenTab = BookTabOf(BookViewNamed(App().LastState(), u"_book_view_2"_s), hidden);
    const TWidget chevron = App().FindWidget(u"chevron"_s);  // the wide view's is hidden
    ASSERT_TRUE(chevron.valid());
    Click(chevron.center());
    KeepShot(u"book-view-narrow-chevron-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(hiddenTab.value(u"text"_s).toString()));
    ASSERT_TRUE(App().WaitFor(u"the module from the menu shown"_s, [&](const QJsonObject& s) {
        return BookViewNamed(s, u"_book_view_2"_s).value(u"module"_s).toString() == hidden;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-narrow-module-from-menu"_s);
}

// A reader opens a book view on the commentary and moves the Bible view:
// the commentary follows the verse and the status bar names the range.
TEST_F(E2eTest, BibleVerseChangeReachesTheLinkedCommentary)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"tabs"_s).toArray().size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject tab = BookTabOf(BookView(App().LastState()), u"MHCC"_s);
    ASSERT_FALSE(tab.isEmpty());
    if (BookView(App().LastState()).value(u"module"_s).toString() != u"MHCC"_s) {
        if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
            Click(App().FindWidget(u"chevron"_s).center());
            ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString().trimmed()));
        } else {
            const QJsonObject g = tab.value(u"geometry"_s).toObject();
            Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                         g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
        }
    }
    // The panel's caption names the module shown.
    ASSERT_TRUE(App().WaitFor(u"the commentary open"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"MHCC"_s;
    })) << Describe(App().LastState()).toStdString();
    const int topicBefore = BookView(App().LastState()).value(u"topic"_s).toInt();
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(App().WaitFor(u"the commentary at John 3"_s, [&](const QJsonObject& s) {
        const QString cmt = s.value(u"main"_s).toObject().value(u"statusCmt"_s).toString();
        return cmt.contains(u"3:16"_s) && BookView(s).value(u"topic"_s).toInt() != topicBefore &&
               s.value(u"main"_s).toObject().value(u"title"_s).toString().contains(u"John"_s);
    })) << Describe(App().LastState()).toStdString()
        << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).left(1500).toStdString();
    KeepShot(u"book-view-follows-verse"_s);
}

namespace {

// The value of key in any section of an INI file; empty when none has it.
QString IniValueAnywhere(const QString& path, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

}  // namespace

// The topic box's drop-down: its button opens a second topics tree below
// the box, and a click on a topic there shows that topic and closes the
// tree. A background picture chosen from the view's options is taken into
// the reader and comes back after a restart.
TEST_F(E2eTest, BookViewTopicBoxDropDownAndBackgroundPicture)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"module"_s).toString().isEmpty() && v.value(u"rows"_s).toArray().size() >= 3 &&
               BookViewPartsShown(v);
    })) << Describe(App().LastState()).toStdString();
    const QString view = BookView(App().LastState()).value(u"name"_s).toString();

    // The first topic from the panel's tree: the drop-down opens at the top.
    QJsonArray rows = BookView(App().LastState()).value(u"rows"_s).toArray();
    const int first = rows.at(0).toObject().value(u"tid"_s).toInt();
    const int second = rows.at(1).toObject().value(u"tid"_s).toInt();
    Click(At(rows.at(0).toObject()));
    ASSERT_TRUE(App().WaitFor(u"the first topic shown"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == first;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject vtPart = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"vt"_s).toObject();
    const int rowOffset = rows.at(1).toObject().value(u"y"_s).toInt() - vtPart.value(u"y"_s).toInt();

    const TWidget box = App().FindWidget(u"edtTopics"_s, view);
    ASSERT_TRUE(box.valid());
    Click(QPoint(box.rect().right() - 4, box.center().y()));
    TWidget tree;
    ASSERT_TRUE(App().WaitForWidget(u"popupTopics/FFrmBookTopics/vt"_s, tree));
    EXPECT_GE(tree.rect().top(), box.rect().bottom() - 2) << "the tree drops below the box";
    KeepShot(u"topics-drop-down"_s);
    Click(QPoint(tree.rect().left() + 40, tree.rect().top() + rowOffset));
    ASSERT_TRUE(App().WaitFor(u"the picked topic shown, the tree closed"_s, [&](const QJsonObject&) {
        return BookView(App().LastState()).value(u"topic"_s).toInt() == second &&
               !App().FindWidget(u"popupTopics/FFrmBookTopics/vt"_s).valid();
    })) << Describe(App().LastState()).toStdString();

    // A picture of our own, from outside the background folder.
    const QString picture = QDir(App().Home()).filePath(u"paper.png"_s);
    {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(QColor(230, 210, 160));
        ASSERT_TRUE(img.save(picture));
    }
    ASSERT_TRUE(App().ClickWidget(u"cmdOptions"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Background image"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Select..."_s));
    ASSERT_TRUE(App().WaitFor(u"the file dialog"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"class"_s).toString() == u"QFileDialog"_s;
    })) << Describe(App().LastState()).toStdString();
    Type(picture);
    Key(u"Return"_s);
    // The tip about textures, once: a picture from elsewhere.
    ASSERT_TRUE(App().WaitFor(u"the texture tip"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"background texture"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"no box open"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"background-picture"_s);
    const QString module = BookView(App().LastState()).value(u"module"_s).toString();
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValueAnywhere(App().ConfigFile(), u"bkv.background.image"_s), picture);

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view back"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == module && BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"background-picture-after-restart"_s);
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValueAnywhere(App().ConfigFile(), u"bkv.background.image"_s), picture)
        << "the picture read at the start is written again";
    EXPECT_NE(IniValueAnywhere(App().ConfigFile(), u"bkv.background.style"_s), u"0"_s);
}

namespace {

// A program folder with the reader's notes "mine" (the topic "First" full
// of the word "Grace") and a glossary "gloss" that holds "Grace".
QString MakeFolderWithNotesAndAGlossary(const QString& folder)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/Bibles"_s, folder + u"/Bibles"_s}) != 0)
        return u"cannot copy the Bibles"_s;
    QDir().mkpath(folder + u"/Books"_s);
    const auto make = [&](const QString& name, const QByteArray& text, const QStringList& config) -> QString {
        const QString entries = folder + u"/"_s + name + u".txt"_s;
        QFile f(entries);
        if (!f.open(QIODevice::WriteOnly))
            return u"cannot write "_s + entries;
        f.write(text);
        f.close();
        QProcess tool;
        tool.start(QStringLiteral(QV_MAKE_MODULE),
                   QStringList{u"dictionary"_s, folder + u"/Books/"_s + name + u".dct.qvm"_s, entries} + config);
        if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
            return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
        return {};
    };
    // Every point of the first lines lies on (or next to) the word.
    const QByteArray grace = QByteArray("Grace ").repeated(60);
    if (QString why = make(u"mine"_s, "$$$First\n<p>" + grace + "</p>\n$$$Second\n<p>The second note.</p>\n",
                           {u"id=mine"_s, u"user=1"_s, u"title=My notes"_s, u"abbrev=Mine"_s});
        !why.isEmpty())
        return why;
    return make(u"gloss"_s, "$$$Grace\n<p>Favour given freely.</p>\n$$$Peace\n<p>Rest.</p>\n",
                {u"id=gloss"_s, u"title=Glossary"_s, u"abbrev=Gloss"_s});
}

}  // namespace

// A reader right-clicks a word in a book view's reader: the Lookup menu
// lists the glossary that holds the word, and choosing it shows the word's
// entry in the view.
TEST_F(E2eTest, RightClickedWordIsLookedUpInADictionary)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-lookup"_s;
    const QString why = MakeFolderWithNotesAndAGlossary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with both dictionaries"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return BookViewPartsShown(v) && !BookTabOf(v, u"mine"_s).isEmpty() && !BookTabOf(v, u"gloss"_s).isEmpty() &&
               !v.value(u"module"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    if (BookView(App().LastState()).value(u"module"_s).toString() != u"mine"_s) {
        ASSERT_TRUE(ClickBookTab(
            App(), BookTabOf(BookView(App().LastState()), u"mine"_s).value(u"text"_s).toString().remove(u'&').trimmed()));
    }
    ASSERT_TRUE(App().WaitFor(u"my notes with their topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"mine"_s && v.value(u"rows"_s).toArray().size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the word in the reader"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Grace Grace"_s);
    })) << Describe(App().LastState()).toStdString();

    // The first line of the reader: a word "Grace" under the pointer.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint onWord(reader.value(u"x"_s).toInt() + 40, reader.value(u"y"_s).toInt() + 14);
    Click(onWord, 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    KeepShot(u"lookup-reader-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Lookup \"Grace\" in"_s))
        << QJsonDocument(menu.info).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the glossary listed"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s)
                continue;
            for (const QJsonValue& a : w.value(u"actions"_s).toArray())
                if (a.toObject().value(u"text"_s).toString() == u"Gloss (Grace)"_s)
                    return true;
        }
        return false;
    }));
    KeepShot(u"lookup-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Gloss (Grace)"_s));
    ASSERT_TRUE(App().WaitFor(u"the glossary's entry for the word"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"gloss"_s && v.value(u"subject"_s).toString() == u"Grace"_s &&
               v.value(u"readerText"_s).toString().contains(u"Favour given freely"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lookup-shown"_s);
}

// ---- Modules and module sets ----

// A module that came while the program was closed: the next start asks
// whether the new module may go to a book view, and on Yes a book view
// takes it as a tab (one is made when none is open), shaded while the
// reader is told which.
TEST_F(E2eTest, AModuleNewAtStartIsOfferedABookView)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-newmodule"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().Close());

    // A second dictionary, while the program is closed.
    const QString entries = folder + u"/extra.txt"_s;
    QFile f(entries);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("$$$Grace\n<p>Favour not earned.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), {u"dictionary"_s, folder + u"/Books/extra.dct.qvm"_s, entries,
                                                u"id=extra"_s, u"title=Extra words"_s, u"abbrev=Extra"_s});
    ASSERT_TRUE(tool.waitForFinished(Scaled(60000)) && tool.exitCode() == 0) << tool.readAll().toStdString();

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the question about the new module"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Extra words"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader told which view took it"_s, [](const QJsonObject& s) {
        const QString told = s.value(u"main"_s).toObject().value(u"lastNewModuleText"_s).toString();
        return told.contains(u"Extra"_s) &&
               s.value(u"activeModal"_s).toObject().value(u"text"_s).toString() == told;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"taken"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the new module's tab in the book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        bool mine = false, extra = false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
            mine = mine || t.toObject().value(u"module"_s).toString() == u"mine"_s;
            extra = extra || t.toObject().value(u"module"_s).toString() == u"extra"_s;
        }
        return mine && extra && BookViewPartsShown(v) && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"tab"_s);

    // The new dictionary is indexed in the background at this start; when
    // that is done no busy text stays in the status bar.
    ASSERT_TRUE(App().WaitFor(u"the indexing notices gone"_s, [&](const QJsonObject& s) {
        const QString main = s.value(u"main"_s).toObject().value(u"statusMain"_s).toString();
        return !main.contains(u"index"_s) && !App().FindWidget(u"miniProg"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"indexed"_s);
}

// A reader opens the module-set editor from a book view's options menu,
// makes a set of the books only and saves it; the view's tabs become the
// books. Another set from the options menu brings the other kinds back,
// and picking the saved set there shows the books only again.
TEST_F(E2eTest, ModuleSetEditorSavesASetTheTabsFollow)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    // Books and at least one other kind among the tabs.
    const auto kinds = [](const QJsonObject& view) {
        QSet<int> out;
        for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
            if (t.toObject().contains(u"kind"_s))
                out.insert(t.toObject().value(u"kind"_s).toInt());
        return out;
    };
    const int book = 0;  // the kind number of books
    ASSERT_TRUE(App().WaitFor(u"a book view with tabs of several kinds"_s, [&](const QJsonObject& s) {
        const QSet<int> k = kinds(BookView(s));
        return k.contains(book) && k.size() >= 2;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Define module sets..."_s));
    TWidget dlg;
    ASSERT_TRUE(App().WaitForWidget(u"frmCustomizeBookTabs"_s, dlg));
    KeepShot(u"module-set-editor"_s);
    // The view's own layout opens the custom page; the kinds are on the first.
    ASSERT_TRUE(App().ClickTab(u"pages/qt_tabwidget_tabbar"_s, 0));
    ASSERT_TRUE(App().ClickWidget(u"optChooseDirectly"_s));
    for (const QString& box : {u"chkDcts"_s, u"chkCmts"_s, u"chkMaps"_s, u"chkPlans"_s, u"chkBKs"_s}) {
        const bool want = box == u"chkBKs"_s;
        TWidget w;
        ASSERT_TRUE(App().WaitForWidget(box, w));
        if (w.info.value(u"checked"_s).toBool() != want) {
            ASSERT_TRUE(App().ClickWidget(box));
        }
        ASSERT_TRUE(App().WaitFor(box + u" set"_s, [&](const QJsonObject&) {
            return NamedWidget(App().Widgets(), box).info.value(u"checked"_s).toBool() == want;
        }));
    }
    TWidget save = App().FindWidget(u"chkSaveComb"_s);
    ASSERT_TRUE(save.valid());
    if (!save.info.value(u"checked"_s).toBool()) {
        ASSERT_TRUE(App().ClickWidget(u"chkSaveComb"_s));
    }
    ASSERT_TRUE(App().ClickWidget(u"txtSaveComb"_s));
    Key(u"ctrl+a"_s);
    Type(u"Only books"_s);
    ASSERT_TRUE(App().WaitFor(u"the set named and only books ticked"_s, [&](const QJsonObject&) {
        const QJsonArray ws = App().Widgets();
        const TWidget name = NamedWidget(ws, u"txtSaveComb"_s);
        const TWidget books = NamedWidget(ws, u"chkBKs"_s);
        bool others = false;
        for (const QString& box : {u"chkDcts"_s, u"chkCmts"_s, u"chkMaps"_s, u"chkPlans"_s})
            others = others || NamedWidget(ws, box).info.value(u"checked"_s).toBool();
        return name.info.value(u"text"_s).toString() == u"Only books"_s &&
               books.info.value(u"checked"_s).toBool() && !others;
    }));
    KeepShot(u"module-set-books-only"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmCustomizeBookTabs"_s));
    ASSERT_TRUE(App().WaitFor(u"the tabs are the books of the saved set"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"moduleSet"_s).toString() == u"Only books"_s && kinds(v) == QSet<int>{book};
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-set-applied"_s);

    // Another set, then the saved one from the options menu: the first
    // click on the options button after the set editor closed opens it.
    ASSERT_TRUE(App().WaitFor(u"the set editor gone"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !App().FindWidget(u"frmCustomizeBookTabs"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the options menu at the first click"_s,
                              [&](const QJsonObject&) { return OpenMenu(App()).valid(); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuEntry(u"All modules"_s));
    ASSERT_TRUE(App().WaitFor(u"all kinds again"_s, [&](const QJsonObject& s) {
        return kinds(BookView(s)).size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the options menu with the saved set"_s, [&](const QJsonObject&) {
        const TWidget menu = OpenMenu(App());
        for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray())
            if (a.toObject().value(u"text"_s).toString() == u"Only books"_s)
                return true;
        return false;
    }));
    KeepShot(u"module-set-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Only books"_s));
    ASSERT_TRUE(App().WaitFor(u"the saved set picked from the menu"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"moduleSet"_s).toString() == u"Only books"_s && kinds(v) == QSet<int>{book};
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-set-picked"_s);
}

// A reader right-clicks a module tab of a book view: the module menu names
// the module and offers its commands; "Properties..." opens the module's
// properties, Cancel closes them; a new abbreviation typed into the menu
// becomes the tab's caption.
TEST_F(E2eTest, ModuleTabMenuOpensThePropertiesAndRenamesTheTab)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    // A module tab on the bar, not in a folder.
    QJsonObject tab;
    ASSERT_TRUE(App().WaitFor(u"a book view with a module tab in sight"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
            const QJsonObject o = t.toObject();
            if (o.contains(u"module"_s) && o.contains(u"geometry"_s) && !o.value(u"folder"_s).toBool()) {
                tab = o;
                return true;
            }
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    const QString module = tab.value(u"module"_s).toString();
    const QJsonObject g = tab.value(u"geometry"_s).toObject();
    const QPoint at(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                    g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2);
    const auto menuOpen = [](const QJsonObject& s) {
        const QJsonArray items = s.value(u"activePopup"_s).toObject().value(u"items"_s).toArray();
        return items.contains(u"Properties..."_s) && items.contains(u"Delete module..."_s);
    };
    Click(at, 3);
    ASSERT_TRUE(App().WaitFor(u"the module menu"_s, menuOpen)) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-menu"_s);

    ASSERT_TRUE(App().ClickMenuEntry(u"Properties..."_s));
    ASSERT_TRUE(App().WaitFor(u"the module's properties"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == u"frmModuleProperties"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-properties"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmModuleProperties"_s));
    ASSERT_TRUE(App().WaitFor(u"the properties closed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();

    // The abbreviation, typed into the menu.
    Click(at, 3);
    ASSERT_TRUE(App().WaitFor(u"the module menu again"_s, menuOpen)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"edtBookAbbrev"_s));
    Key(u"ctrl+a"_s);
    Type(u"Qz9"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tab with the new abbreviation"_s, [&](const QJsonObject& s) {
        if (!s.value(u"activePopup"_s).toObject().isEmpty())
            return false;
        for (const QJsonValue& t : BookView(s).value(u"tabs"_s).toArray())
            if (t.toObject().value(u"module"_s).toString() == module)
                return t.toObject().value(u"text"_s).toString() == u"Qz9  "_s;
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-renamed"_s);
}

// ---- Book view formatting ----

// A book view brings the book view formatting toolbar, aimed at its reader,
// with the editing commands for the modules the view lets the reader write
// in: the reader's own "My Subject-notes", made at the first start, offers
// "Click here to add a new topic/subject".
TEST_F(E2eTest, BookViewFormattingToolbarComesWithABookView)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    EXPECT_FALSE(BookFormattingOf(App().LastState()).value(u"shown"_s).toBool()) << "no book view yet";
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with the toolbar aimed at it"_s, [](const QJsonObject& s) {
        const QJsonObject v = s.value(u"bookViews"_s).toArray().first().toObject();
        const QJsonObject b = BookFormattingOf(s);
        // Bold follows the reader: off on a generated page, which is read-only.
        return v.value(u"tabs"_s).toArray().size() >= 4 && b.value(u"shown"_s).toBool() && b.value(u"target"_s).toBool()
               && b.contains(u"readOnly"_s) && b.value(u"boldEnabled"_s).toBool() == !b.value(u"readOnly"_s).toBool();
    }));
    const QJsonObject view = App().LastState().value(u"bookViews"_s).toArray().first().toObject();
    QString notes;
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
        if (t.toObject().value(u"text"_s).toString().remove(u'&').trimmed() == u"My Subject-notes"_s)
            notes = t.toObject().value(u"module"_s).toString();
    ASSERT_FALSE(notes.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader's own notes, with the editing commands"_s, [&](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return s.value(u"bookViews"_s).toArray().first().toObject().value(u"module"_s).toString() == notes
               && b.value(u"text"_s).toString().contains(u"add a new topic"_s) && b.value(u"editing"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    TWidget size;
    ASSERT_TRUE(App().WaitForWidget(u"cmbFontsSize"_s, size));
    Shot(u"toolbar"_s);
}

// A reader widens a book view's left margin in the margins dialog (from the
// view's options menu) with the mouse wheel, the reader's text moving at
// once, and keeps it with OK;
// after a restart the view opens with that margin, as the dialog shows.
TEST_F(E2eTest, BookMarginsDialogChangeKeptAfterARestart)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view showing a topic"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s)) && !BookView(s).value(u"module"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();

    // The dialog from the view's options menu; the left margin as it opens.
    const auto openDialog = [&](int& left) -> testing::AssertionResult {
        if (testing::AssertionResult a = App().ClickWidget(u"tlbxModules/cmdOptions"_s); !a)
            return a;
        if (!App().WaitFor(u"the options menu"_s, [&](const QJsonObject&) { return OpenMenu(App()).valid(); }))
            return testing::AssertionFailure() << "no options menu";
        if (testing::AssertionResult a = App().ClickMenuEntry(u"Reader's margins..."_s); !a)
            return a;
        TWidget spin;
        if (testing::AssertionResult a = App().WaitForWidget(u"spnLeft/qt_spinbox_lineedit"_s, spin); !a)
            return a;
        bool ok = false;
        left = spin.info.value(u"text"_s).toString().toInt(&ok);
        return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << "no number in the left margin";
    };
    int before = -1;
    ASSERT_TRUE(openDialog(before)) << Describe(App().LastState()).toStdString();
    KeepShot(u"margins-dialog"_s);

    // Three notches of the wheel over the left margin's box.
    const TWidget spin = App().FindWidget(u"spnLeft/qt_spinbox_lineedit"_s);
    ASSERT_TRUE(spin.valid());
    for (int i = 0; i < 3; ++i)
        Click(spin.center(), 4);
    ASSERT_TRUE(App().WaitFor(u"the left margin three more"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"spnLeft/qt_spinbox_lineedit"_s).info.value(u"text"_s).toString() ==
               QString::number(before + 3);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"margins-wider"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmBookMargins"_s));
    ASSERT_TRUE(App().WaitFor(u"the margins dialog closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmBookMargins"_s).valid();
    }));

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view again"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    int after = -1;
    ASSERT_TRUE(openDialog(after)) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(after, before + 3);
    KeepShot(u"margins-after-restart"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmBookMargins"_s));
}

// ---- Pictures ----

// A picture in a topic of the reader's own module opens in the graphics
// viewer from the picture button's menu: the viewer comes up titled with
// the module, the topic and the picture's place, and shows the picture.
TEST_F(E2eTest, PictureOfATopicOpensInTheGraphicsViewer)
{
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (sqlite.isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is needed to put a picture into the module";
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-graphics-viewer"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    // The topic "First" becomes a red map of 320 x 200 and a line of text.
    QImage map(320, 200, QImage::Format_RGB32);
    map.fill(QColor(220, 20, 20));
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(map.save(&buf, "PNG"));
    }
    const QByteArray rtf = "{\\rtf1\\ansi{\\pict\\pngblip\\picw320\\pich200 " + png.toHex() + "}\\par A red map.\\par}";
    QProcess shell;
    shell.start(sqlite, {folder + u"/Books/mine.dct.qvm"_s,
                         u"update content set data = X'%1' where topic_id = (select id from topics where subject = 'First');"_s
                             .arg(QString::fromLatin1(rtf.toHex()))});
    ASSERT_TRUE(shell.waitForFinished(Scaled(30000)) && shell.exitCode() == 0) << shell.readAllStandardError().toStdString();

    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    // The mouse on the picture (first in the topic) brings its button.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint corner(reader.value(u"x"_s).toInt(), reader.value(u"y"_s).toInt());
    TWidget button;
    for (int tries = 0; tries < 5 && !button.valid(); ++tries) {
        MoveTo(corner + QPoint(60 + tries * 7, 50 + tries * 5));
        App().WaitForWidget(u"cmdImgView"_s, button, 2000);
    }
    ASSERT_TRUE(button.valid()) << Describe(App().LastState()).toStdString();
    Click(button.center());
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupImage"_s, menu)) << Describe(App().LastState()).toStdString();
    KeepShot(u"picture-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Display in Graphics Viewer"_s));

    TWidget viewer;
    ASSERT_TRUE(App().WaitForWidget(u"frmMapView"_s, viewer)) << Describe(App().LastState()).toStdString();
    // The picture's place is in the viewer's status line.
    ASSERT_TRUE(App().WaitFor(u"the viewer naming the picture's place"_s, [&](const QJsonObject& s) {
        return s.value(u"mapView"_s).toObject().value(u"status"_s).toString() == u"Mine: First (#1)"_s;
    })) << QJsonDocument(App().LastState().value(u"mapView"_s).toObject()).toJson(QJsonDocument::Compact).toStdString();
    TWidget view;
    ASSERT_TRUE(App().WaitForWidget(u"Viewer"_s, view));
    ASSERT_TRUE(App().WaitFor(u"the red map drawn in the viewer"_s, [&](const QJsonObject&) {
        const QImage screen = GrabScreen();
        const QColor c = screen.pixelColor(view.center());
        return !screen.isNull() && qAbs(c.red() - 220) < 8 && qAbs(c.green() - 20) < 8 && qAbs(c.blue() - 20) < 8;
    }));
    KeepShot(u"graphics-viewer"_s);

    // Closed with Esc (its toolbar's "Close" sits behind the chevron at
    // this width); the program goes on.
    Click(view.center());
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the viewer closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmMapView"_s).valid();
    }));
}

namespace {

// A program folder with the reader's dictionary "mine" whose topic "First"
// holds a red map of 320 x 200 and a line of text; empty when it is ready,
// else why not.
QString MakeFolderWithAMap(const QString& folder)
{
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (sqlite.isEmpty())
        return u"the sqlite3 shell is needed to put a picture into the module"_s;
    if (QString why = MakeFolderWithAUserDictionary(folder); !why.isEmpty())
        return why;
    QImage map(320, 200, QImage::Format_RGB32);
    map.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!map.save(&buf, "PNG"))
        return u"cannot make the map"_s;
    const QByteArray rtf = "{\\rtf1\\ansi{\\pict\\pngblip\\picw320\\pich200 " + png.toHex() + "}\\par A red map.\\par}";
    QProcess shell;
    shell.start(sqlite, {folder + u"/Books/mine.dct.qvm"_s,
                         u"update content set data = X'%1' where topic_id = (select id from topics where subject = 'First');"_s
                             .arg(QString::fromLatin1(rtf.toHex()))});
    if (!shell.waitForFinished(Scaled(30000)) || shell.exitCode() != 0)
        return u"sqlite3 failed: "_s + QString::fromLocal8Bit(shell.readAllStandardError());
    return {};
}

// Replaces the value of key in the INI file at path (every section).
bool SetIniValue(const QString& path, const QString& key, const QString& value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    f.close();
    bool found = false;
    for (QString& line : lines)
        if (line.startsWith(key + u'=')) {
            line = key + u'=' + value;
            found = true;
        }
    if (!found || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(lines.join(u'\n').toUtf8());
    return true;
}

}  // namespace

// The graphics viewer left open at exit comes back at the next start with
// the same picture; when its topic is gone by then, the program starts
// without it and says nothing.
TEST_F(E2eTest, GraphicsViewerOpenAtExitComesBackWithItsPicture)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-graphics-viewer-restart"_s;
    const QString why = MakeFolderWithAMap(folder);
    if (why.startsWith(u"the sqlite3 shell"_s))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint corner(reader.value(u"x"_s).toInt(), reader.value(u"y"_s).toInt());
    TWidget button;
    for (int tries = 0; tries < 5 && !button.valid(); ++tries) {
        MoveTo(corner + QPoint(60 + tries * 7, 50 + tries * 5));
        App().WaitForWidget(u"cmdImgView"_s, button, 2000);
    }
    ASSERT_TRUE(button.valid()) << Describe(App().LastState()).toStdString();
    Click(button.center());
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupImage"_s, menu)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuEntry(u"Display in Graphics Viewer"_s));
    const auto titled = [&](const QJsonObject& s) {
        return s.value(u"mapView"_s).toObject().value(u"status"_s).toString() == u"Mine: First (#1)"_s;
    };
    ASSERT_TRUE(App().WaitFor(u"the viewer with the map"_s, titled)) << Describe(App().LastState()).toStdString();
    // Without a window manager the viewer opens over the main window's
    // menu: it is moved aside, as a reader would drag it.
    const auto moveViewerAside = [&] {
        const TWidget viewer = App().FindWidget(u"frmMapView"_s);
        ASSERT_TRUE(viewer.valid());
        MoveWindow(viewer.info.value(u"wid"_s).toString(), QPoint(460, 280));
        ASSERT_TRUE(App().WaitFor(u"the viewer moved aside"_s, [&](const QJsonObject&) {
            return App().FindWidget(u"frmMapView"_s).rect().topLeft() == QPoint(460, 280);
        }));
    };
    moveViewerAside();

    // Left open at exit: back at the start, without a click.
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValueAnywhere(App().ConfigFile(), u"graphics.viewer"_s), u"1"_s);
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the viewer back with the map"_s, titled)) << Describe(App().LastState()).toStdString();
    TWidget view;
    ASSERT_TRUE(App().WaitForWidget(u"Viewer"_s, view));
    ASSERT_TRUE(App().WaitFor(u"the red map drawn in the viewer"_s, [&](const QJsonObject&) {
        const QImage screen = GrabScreen();
        const QColor c = screen.pixelColor(view.center());
        return !screen.isNull() && qAbs(c.red() - 220) < 8 && qAbs(c.green() - 20) < 8 && qAbs(c.blue() - 20) < 8;
    }));
    KeepShot(u"graphics-viewer-after-restart"_s);
    moveViewerAside();

    // Its topic gone meanwhile: the start goes on without the viewer.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"graphics.viewer.tid"_s, u"99999"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the main window up"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && App().FindWidget(u"MainReaderForm"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(App().FindWidget(u"frmMapView"_s).valid()) << "no viewer for a topic that is gone";
    KeepShot(u"graphics-viewer-topic-gone"_s);
    ASSERT_TRUE(App().Close());
}

// ---- Export ----

// Exporting from a book view: the topic picked in Nave's tree is exported
// to DOCX through the tree's menu, the export dialog and its save dialog;
// the file is a zip package holding the document, which an office suite
// (when installed) reads with the topic's subject as a heading.
TEST_F(E2eTest, BookViewExportsATopicToDocxFromTheMenu)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"module"_s).toString().isEmpty() && BookViewPartsShown(v) &&
               !BookTabOf(v, u"Nave"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject tab = BookTabOf(BookView(App().LastState()), u"Nave"_s);
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        Click(App().FindWidget(u"chevron"_s).center());
        ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString()));
    } else {
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    ASSERT_TRUE(App().WaitFor(u"Nave shown with its topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"Nave"_s && v.value(u"rows"_s).toArray().size() >= 3;
    })) << Describe(App().LastState()).toStdString();

    // The tree's menu on the second topic: it is picked, and exported.
    const QJsonObject row = BookView(App().LastState()).value(u"rows"_s).toArray().at(1).toObject();
    const int tid = row.value(u"tid"_s).toInt();
    Click(At(row), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupCtxTopicsTree"_s, menu)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the topic picked"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == tid;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"export-tree-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Export topics..."_s));
    TWidget dlg;
    ASSERT_TRUE(App().WaitForWidget(u"FrmExportTopics"_s, dlg)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"optSelected"_s, u"FrmExportTopics"_s));
    ASSERT_TRUE(App().WaitFor(u"the selected topic chosen"_s, [&](const QJsonObject&) {
        const TWidget opt = App().FindWidget(u"optSelected"_s, u"FrmExportTopics"_s);
        return opt.info.value(u"checked"_s).toBool() && opt.info.value(u"text"_s).toString().endsWith(u" (1)"_s);
    })) << QJsonDocument(App().FindWidget(u"optSelected"_s).info).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"export-dialog"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdExport"_s, u"FrmExportTopics"_s));
    TWidget name;
    ASSERT_TRUE(App().WaitForWidget(u"fileNameEdit"_s, name)) << Describe(App().LastState()).toStdString();
    const QString file = QDir(App().Home()).filePath(u"exported-topic.docx"_s);
    Click(name.center());
    Key(u"ctrl+a"_s);
    Type(file);
    ASSERT_TRUE(App().WaitFor(u"the file name typed"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"fileNameEdit"_s).info.value(u"text"_s).toString() == file;
    }));
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the package written and the dialog ready again"_s, [&](const QJsonObject&) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("PK\x03\x04", 4) &&
               App().FindWidget(u"cmdExport"_s, u"FrmExportTopics"_s).info.value(u"enabled"_s).toBool();
    })) << App().OutputTail().toStdString();
    KeepShot(u"export-done"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray zip = f.readAll();
    for (const char* part : {"[Content_Types].xml", "word/document.xml", "word/styles.xml"})
        EXPECT_TRUE(zip.contains(part)) << part;

    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (!soffice.isEmpty()) {
        QTemporaryDir dir;
        QProcess office;
        office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                               u"--convert-to"_s, u"txt:Text (encoded):UTF8"_s, u"--outdir"_s, dir.path(), file});
        ASSERT_TRUE(office.waitForFinished(Scaled(180000)));
        QFile txt(dir.filePath(u"exported-topic.txt"_s));
        ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(txt.readAll()).remove(QChar(0xFEFF)).remove(u'\r').split(u'\n');
        EXPECT_EQ(lines.value(0).trimmed(), row.value(u"text"_s).toString().trimmed()) << lines.join(u"|"_s).toStdString();
        EXPECT_GT(lines.size(), 1);
    }

    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"FrmExportTopics"_s));
    ASSERT_TRUE(App().WaitFor(u"the export dialog closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"FrmExportTopics"_s).valid();
    }));
}

// ---- Reading plans ----

// File > New Bible Reading Plan...: a custom plan over Gen 1-3, one chapter
// a day, made in the wizard; the plan lands in a new book view as its
// current module, with the three sessions the wizard announced.
TEST_F(E2eTest, NewReadingPlanFromTheFileMenuShowsInABookView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actNewReadingPlan"_s));
    const QString wizard = u"frmNewReadingPlan"_s;
    ASSERT_TRUE(App().WaitFor(u"the wizard"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == wizard;
    })) << Describe(App().LastState()).toStdString();
    const auto widgetWith = [&](const QString& name, const std::function<bool(const QJsonObject&)>& pred) {
        return App().WaitFor(name, [&](const QJsonObject&) {
            const TWidget w = App().FindWidget(name, wizard);
            return w.valid() && pred(w.info);
        });
    };
    ASSERT_TRUE(App().ClickWidget(u"optCustom"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    TWidget passages;
    ASSERT_TRUE(App().WaitForWidget(u"memPassages"_s, passages));
    Click(passages.center());
    Key(u"ctrl+a"_s);
    Type(u"Gen 1-3"_s);
    ASSERT_TRUE(widgetWith(u"cmbPassageSets"_s, [](const QJsonObject& w) {
        return w.value(u"text"_s).toString() == u"Custom"_s;
    }));
    KeepShot(u"plan-passages"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"optReadEach"_s, wizard));
    TWidget amount;
    ASSERT_TRUE(App().WaitForWidget(u"spnReadEach"_s, amount));
    Click(amount.center());
    Key(u"ctrl+a"_s);
    Type(u"1"_s);
    ASSERT_TRUE(widgetWith(u"lblQuickInfo"_s, [](const QJsonObject& w) {
        return w.value(u"text"_s).toString().startsWith(u"Sessions: 3\n"_s);
    })) << App().FindWidget(u"lblQuickInfo"_s, wizard).info.value(u"text"_s).toString().toStdString();
    KeepShot(u"plan-schedule"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(widgetWith(u"txtPath"_s, [](const QJsonObject& w) {
        return w.value(u"text"_s).toString().endsWith(u"Reading Plans/Bible Reading Plan - Gen 1-3.rdp.qvm"_s) ||
               w.value(u"text"_s).toString().endsWith(u"/Bible Reading Plan - Gen 1-3.rdp.qvm"_s);
    })) << App().FindWidget(u"txtPath"_s, wizard).info.value(u"text"_s).toString().toStdString();
    ASSERT_TRUE(App().ClickWidget(u"cmdCreate"_s, wizard));

    // No book view yet: one is made for the plan.
    ASSERT_TRUE(App().WaitFor(u"the message that names the new plan"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"Bible Reading Plan - Gen 1-3"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-added"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"a book view showing the plan"_s, [](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
            const QJsonObject o = t.toObject();
            if (o.value(u"kind"_s).toInt() == 4 && o.value(u"module"_s).toString() == v.value(u"module"_s).toString())
                return true;
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-in-book-view"_s);

    // The plan's views are its topics; the list view shows the three
    // sessions, each with its done box and its chapter's link.
    QJsonObject listRow;
    ASSERT_TRUE(App().WaitFor(u"the plan's topics in the tree"_s, [&](const QJsonObject& s) {
        QStringList subjects;
        for (const QJsonValue& r : BookView(s).value(u"rows"_s).toArray()) {
            subjects << r.toObject().value(u"text"_s).toString();
            if (r.toObject().value(u"tid"_s).toInt() == 2)
                listRow = r.toObject();
        }
        return subjects.mid(0, 3) == QStringList{u"Calendar View"_s, u"List View"_s, u"Stats & Actions"_s};
    })) << Describe(App().LastState()).toStdString();
    Click(At(listRow));
    const auto sessionLinks = [](const QJsonObject& view) {
        QJsonArray out;
        for (const QJsonValue& l : view.value(u"links"_s).toArray())
            if (l.toObject().value(u"target"_s).toString().contains(u"&rpsid="_s))
                out.append(l);
        return out;
    };
    ASSERT_TRUE(App().WaitFor(u"the three sessions listed"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == 2 && v.value(u"readerText"_s).toString().count(QChar::ObjectReplacementCharacter) == 3 &&
               sessionLinks(v).size() == 3;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-list-view"_s);

    // The calendar view holds the same sessions.
    QJsonObject calendarRow;
    for (const QJsonValue& r : BookView(App().LastState()).value(u"rows"_s).toArray())
        if (r.toObject().value(u"tid"_s).toInt() == 1)
            calendarRow = r.toObject();
    ASSERT_FALSE(calendarRow.isEmpty()) << Describe(App().LastState()).toStdString();
    Click(At(calendarRow));
    ASSERT_TRUE(App().WaitFor(u"the three sessions in the calendar"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == 1 && v.value(u"readerText"_s).toString().count(QChar::ObjectReplacementCharacter) == 3;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-calendar-view"_s);
    Click(At(listRow));
    ASSERT_TRUE(App().WaitFor(u"the list again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == 2 && sessionLinks(v).size() == 3;
    })) << Describe(App().LastState()).toStdString();

    // A session's link leads the Bible view to its chapter.
    QJsonObject gen3;
    for (const QJsonValue& l : sessionLinks(BookView(App().LastState())))
        if (l.toObject().value(u"target"_s).toString().contains(u"?id=1.3."_s))
            gen3 = l.toObject();
    ASSERT_FALSE(gen3.isEmpty()) << Describe(App().LastState()).toStdString();
    const QJsonObject before = ActiveView(App().LastState());
    ASSERT_FALSE(before.value(u"book"_s).toInt() == 1 && before.value(u"chapter"_s).toInt() == 3);
    Click(At(gen3));
    ASSERT_TRUE(App().WaitFor(u"the Bible view at Genesis 3"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"book"_s).toInt() == 1 && v.value(u"chapter"_s).toInt() == 3;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-session-followed"_s);
}

// A plan made through File > New Bible Reading Plan... (Gen 1-3, one
// chapter a day from today): its tab menu offers "Today's Reading", which
// leads from the plan's statistics page to its calendar at today's session.
TEST_F(E2eTest, PlanTabMenuTodaysReadingShowsTodaysSession)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actNewReadingPlan"_s));
    const QString wizard = u"frmNewReadingPlan"_s;
    ASSERT_TRUE(App().WaitFor(u"the wizard"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == wizard;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"optCustom"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    TWidget passages;
    ASSERT_TRUE(App().WaitForWidget(u"memPassages"_s, passages));
    Click(passages.center());
    Key(u"ctrl+a"_s);
    Type(u"Gen 1-3"_s);
    ASSERT_TRUE(App().WaitFor(u"the custom passage"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"cmbPassageSets"_s, wizard).info.value(u"text"_s).toString() == u"Custom"_s;
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"optReadEach"_s, wizard));
    TWidget amount;
    ASSERT_TRUE(App().WaitForWidget(u"spnReadEach"_s, amount));
    Click(amount.center());
    Key(u"ctrl+a"_s);
    Type(u"1"_s);
    ASSERT_TRUE(App().WaitFor(u"three sessions"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"lblQuickInfo"_s, wizard).info.value(u"text"_s).toString().startsWith(
            u"Sessions: 3\n"_s);
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(App().WaitFor(u"the plan's file name"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtPath"_s, wizard).info.value(u"text"_s).toString().endsWith(
            u"Bible Reading Plan - Gen 1-3.rdp.qvm"_s);
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdCreate"_s, wizard));
    ASSERT_TRUE(App().WaitFor(u"the message that names the new plan"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"Bible Reading Plan - Gen 1-3"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);

    // The plan's tab, and its statistics page shown.
    QJsonObject tab, statsRow;
    ASSERT_TRUE(App().WaitFor(u"the plan in a book view with its topics"_s, [&](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        tab = {};
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray())
            if (t.toObject().value(u"kind"_s).toInt() == 4 &&
                t.toObject().value(u"module"_s).toString() == v.value(u"module"_s).toString() &&
                t.toObject().contains(u"geometry"_s))
                tab = t.toObject();
        statsRow = {};
        for (const QJsonValue& r : v.value(u"rows"_s).toArray())
            if (r.toObject().value(u"tid"_s).toInt() == 3)
                statsRow = r.toObject();
        return !tab.isEmpty() && !statsRow.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    Click(At(statsRow));
    ASSERT_TRUE(App().WaitFor(u"the statistics page"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == 3;
    })) << Describe(App().LastState()).toStdString();

    // The tab's menu: "Today's Reading" enabled.
    const QJsonObject g = tab.value(u"geometry"_s).toObject();
    Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                 g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2),
          3);
    bool enabled = false;
    ASSERT_TRUE(App().WaitFor(u"the plan's menu with Today's Reading"_s, [&](const QJsonObject&) {
        for (const QJsonValue& w : App().Widgets())
            if (w.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : w.toObject().value(u"actions"_s).toArray())
                    if (a.toObject().value(u"text"_s).toString() == u"Today's Reading"_s) {
                        enabled = a.toObject().value(u"enabled"_s).toBool();
                        return true;
                    }
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-tab-menu-today"_s);
    ASSERT_TRUE(enabled) << "the plan has a session today";
    ASSERT_TRUE(App().ClickMenuEntry(u"Today's Reading"_s));

    // The calendar, at today's session: Genesis 1.
    ASSERT_TRUE(App().WaitFor(u"the calendar at today's session"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        if (v.value(u"topic"_s).toInt() != 1 || !s.value(u"activePopup"_s).toObject().isEmpty())
            return false;
        for (const QJsonValue& l : v.value(u"links"_s).toArray()) {
            const QString target = l.toObject().value(u"target"_s).toString();
            if (target.contains(u"&rpsid="_s) && target.contains(u"?id=1.1."_s))
                return true;
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-todays-reading"_s);
}
