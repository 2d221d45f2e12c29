// Scenarios written with the book-view and shell work of this round.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- The book formatting toolbar, its font box and the reader's menu ----

namespace {

QJsonArray FmtPanels(const QJsonObject& state)
{
    return state.value(u"docks"_s).toObject().value(u"panels"_s).toArray();
}

// The panel of the first view of a kind ("bookViews", "views") by its
// place on screen; the Bible view's panel is the one the reader clicks.
QRect FmtPanelRect(const QJsonObject& state, const QString& dock)
{
    for (const QJsonValue& v : FmtPanels(state))
        if (v.toObject().value(u"dock"_s).toString() == dock && v.toObject().value(u"visible"_s).toBool())
            return RectOf(v.toObject());
    return {};
}

QRect FmtBookReader(const QJsonObject& state)
{
    return RectOf(BookView(state).value(u"parts"_s).toObject().value(u"reader"_s).toObject());
}

// A program folder of the test's own with the reader's dictionary "mine"
// (topics First and Second), started with it open in a book view below the
// Bible view.
testing::AssertionResult FmtStartWithMyNotes(TProgram& app, const QString& name, QString& folder, bool fresh)
{
    folder = QFileInfo(ProgramFolder()).absolutePath() + u"/"_s + name;
    if (fresh) {
        QDir(folder).removeRecursively();
        const QString why = MakeFolderWithAUserDictionary(folder);
        if (!why.isEmpty())
            return testing::AssertionFailure() << why.toStdString();
    }
    app.SetProgramFolder(folder);
    if (!StartAndWaitForAVerse(app))
        return testing::AssertionFailure() << "no verse";
    return MyNotesAfterTheStart(app);
}

// The font box of the book formatting toolbar; on a bar too narrow for it,
// in the bar's extension, opened for it. Decided once the bar is laid out
// either way: a bar read before its layout shows neither.
testing::AssertionResult FontBox(TProgram& app, TWidget& box)
{
    TWidget more;
    if (testing::AssertionResult r = app.WaitFor(u"the font box or the bar's extension button"_s, [&](const QJsonObject&) {
            box = app.FindWidget(u"cmbFonts"_s);
            more = app.FindWidget(u"tlbxFormat/qt_toolbar_ext_button"_s);
            return box.valid() || more.valid();
        });
        !r)
        return r;
    if (box.valid())
        return testing::AssertionSuccess();
    Click(more.center());
    return app.WaitForWidget(u"cmbFonts"_s, box);
}

}  // namespace

// With the Bible formatting toolbar shown, clicking into a book view swaps
// in the book formatting toolbar at the same place: nothing in the window
// moves (regression: a new toolbar row pushed every view down). A floating
// book view takes the toolbar inside itself while active; a docked one gives
// it back to the main window.
TEST_F(E2eTest, BookToolbarTakesTheBibleToolbarsPlaceAndFollowsAFloatingView)
{
    QString folder;
    ASSERT_TRUE(FmtStartWithMyNotes(App(), u"program-bookformat-swap"_s, folder, true))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(ClickIntoTheReader(App()));
    ASSERT_TRUE(App().WaitFor(u"the Bible formatting toolbar"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"bibleShown"_s).toBool() && !b.value(u"shown"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    const QRect bibleBar = RectOf(BookFormattingOf(App().LastState()).value(u"bibleRect"_s).toObject());
    const QRect bookPanel = FmtPanelRect(App().LastState(), u"mdckBottom"_s);
    ASSERT_FALSE(bookPanel.isEmpty()) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookformat-bible-toolbar"_s);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QRect reader = FmtBookReader(App().LastState());
        Click(QPoint(reader.center().x(), reader.top() + 15));
        ASSERT_TRUE(App().WaitFor(u"the book toolbar in the Bible one's place"_s, [&](const QJsonObject& s) {
            const QJsonObject b = BookFormattingOf(s);
            return b.value(u"shown"_s).toBool() && !b.value(u"bibleShown"_s).toBool() &&
                   b.value(u"editing"_s).toBool();
        })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
        const QJsonObject b = BookFormattingOf(App().LastState());
        EXPECT_EQ(RectOf(b.value(u"rect"_s).toObject()).top(), bibleBar.top());
        EXPECT_EQ(FmtPanelRect(App().LastState(), u"mdckBottom"_s), bookPanel) << "the book view moved";
        if (round == 0)
            KeepShot(u"bookformat-book-toolbar"_s);
        ASSERT_TRUE(ClickIntoTheReader(App()));
        ASSERT_TRUE(App().WaitFor(u"the Bible toolbar back"_s, [](const QJsonObject& s) {
            const QJsonObject b = BookFormattingOf(s);
            return b.value(u"bibleShown"_s).toBool() && !b.value(u"shown"_s).toBool();
        }));
        EXPECT_EQ(RectOf(BookFormattingOf(App().LastState()).value(u"bibleRect"_s).toObject()), bibleBar);
        EXPECT_EQ(FmtPanelRect(App().LastState(), u"mdckBottom"_s), bookPanel) << "the book view moved";
    }

    // A second book view, floating: active, it holds the toolbar.
    Key(u"F12"_s);
    ASSERT_TRUE(App().WaitFor(u"the placement popup"_s,
                              [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); }));
    Key(u"f"_s);
    ASSERT_TRUE(App().WaitFor(u"a floating book view"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().size() == 2 && !FmtPanelRect(s, u"floating"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QRect floating = FmtPanelRect(App().LastState(), u"floating"_s);
    Click(QPoint(floating.center().x(), floating.bottom() - 40));
    ASSERT_TRUE(App().WaitFor(u"the toolbar inside the floating view"_s, [&](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"shown"_s).toBool() && b.value(u"inBookView"_s).toBool() && !b.value(u"movable"_s).toBool() &&
               RectOf(b.value(u"rect"_s).toObject()).intersects(FmtPanelRect(s, u"floating"_s));
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"bookformat-floating"_s);

    // The docked view again: the toolbar is back in its place.
    const QRect reader = FmtBookReader(App().LastState());
    Click(QPoint(bookPanel.center().x(), bookPanel.bottom() - 30));
    ASSERT_TRUE(App().WaitFor(u"the toolbar back on the main window"_s, [&](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"shown"_s).toBool() && !b.value(u"inBookView"_s).toBool() &&
               RectOf(b.value(u"rect"_s).toObject()).top() == bibleBar.top();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    Q_UNUSED(reader);
    KeepShot(u"bookformat-docked-again"_s);
}

// A font typed into the book toolbar's font box goes to the top of its
// recent fonts, shown first in the drop-down; the font and the drop-down's
// size come back after a restart (regression: both were lost).
TEST_F(E2eTest, RecentFontsAndTheFontListSizeComeBackAfterARestart)
{
    QString folder;
    ASSERT_TRUE(FmtStartWithMyNotes(App(), u"program-bookformat-fonts"_s, folder, true))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QRect reader = FmtBookReader(App().LastState());
    Click(QPoint(reader.center().x(), reader.top() + 15));
    // The toolbar stands in the Bible toolbar's place, beside the view
    // options: its font box may be behind the toolbar's extension button.
    TWidget box;
    ASSERT_TRUE(App().WaitFor(u"the book toolbar"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"shown"_s).toBool();
    }));
    ASSERT_TRUE(FontBox(App(), box)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the font box usable"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"usable"_s).toArray().contains(u"cmbFonts"_s);
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    Click(QPoint(box.rect().left() + 20, box.center().y()));
    Key(u"ctrl+a"_s);
    Type(u"DejaVu Serif"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the font at the top of the recent fonts"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"recentFonts"_s).toArray().first().toString() == u"DejaVu Serif"_s;
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();

    // The drop-down, with the recent font at its top. (Its size grip needs
    // a window manager to drag the popup's edge, which this screen lacks:
    // the size the reader gives it is checked by the unit tests; here the
    // size it had must come back as it was.)
    Click(QPoint(box.rect().right() - 5, box.center().y()));
    ASSERT_TRUE(App().WaitFor(u"the font list"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"popupShown"_s).toBool();
    }));
    KeepShot(u"bookformat-font-list"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the list closed"_s, [](const QJsonObject& s) {
        return !BookFormattingOf(s).value(u"popupShown"_s).toBool();
    }));
    const int width = BookFormattingOf(App().LastState()).value(u"popupW"_s).toInt();
    const int height = BookFormattingOf(App().LastState()).value(u"popupH"_s).toInt();
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(FmtStartWithMyNotes(App(), u"program-bookformat-fonts"_s, folder, false))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the recent font and the list's size back"_s, [&](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"recentFonts"_s).toArray().first().toString() == u"DejaVu Serif"_s &&
               b.value(u"popupW"_s).toInt() == width && b.value(u"popupH"_s).toInt() == height;
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    const QRect again = FmtBookReader(App().LastState());
    Click(QPoint(again.center().x(), again.top() + 15));
    ASSERT_TRUE(App().WaitFor(u"the book toolbar"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"shown"_s).toBool();
    }));
    ASSERT_TRUE(FontBox(App(), box)) << Describe(App().LastState()).toStdString();
    Click(QPoint(box.rect().right() - 5, box.center().y()));
    ASSERT_TRUE(App().WaitFor(u"the font list, recent font on top"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"popupShown"_s).toBool();
    }));
    KeepShot(u"bookformat-font-list-restarted"_s);
    Key(u"Escape"_s);
}

// The reader's menu: Select All, Copy and Paste work on the note; the
// paragraph dialog opens on the paragraph at the caret and applies.
TEST_F(E2eTest, ReaderMenuSelectsCopiesPastesAndFormatsTheParagraph)
{
    QString folder;
    ASSERT_TRUE(FmtStartWithMyNotes(App(), u"program-bookformat-menu"_s, folder, true))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the note"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s) &&
               BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    const QRect reader = FmtBookReader(App().LastState());
    const QPoint inText(reader.left() + 30, reader.top() + 15);
    const auto choose = [&](const QString& entry) {
        TWidget menu;
        if (!OpenReaderMenu(App(), inText, menu))
            return testing::AssertionFailure() << "no menu";
        const TWidget item = EntryStarting(menu, entry);
        if (!item.valid())
            return testing::AssertionFailure() << "no entry " << entry.toStdString();
        Click(item.center());
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(choose(u"Select All"_s));
    ASSERT_TRUE(App().WaitFor(u"all selected"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"selLength"_s).toInt() >= int(QStringLiteral("The first note.").size());
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"bookformat-menu-selected"_s);
    ASSERT_TRUE(choose(u"Copy"_s));
    if (HaveXclip()) {
        EXPECT_TRUE(WaitForClipboard([](const QString& t) { return t.contains(u"The first note."_s); }));
    }
    // Pasted where the right click put the caret (the selection gone
    // first): the note twice over.
    Click(inText);
    ASSERT_TRUE(choose(u"Paste"_s));
    ASSERT_TRUE(App().WaitFor(u"the note pasted again"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().count(u"first note."_s) == 2;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookformat-menu-pasted"_s);

    // The paragraph dialog: 12 points before the paragraph.
    Click(inText);
    ASSERT_TRUE(choose(u"Paragraph"_s));
    TWidget before;
    ASSERT_TRUE(App().WaitForWidget(u"frmParagraph/seSpaceBefore"_s, before)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookformat-paragraph-dialog"_s);
    Click(before.center());
    Key(u"ctrl+a"_s);
    Type(u"12"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the space before the paragraph"_s, [](const QJsonObject& s) {
        return BookFormattingOf(s).value(u"paraSpaceBefore"_s).toInt() == 12 && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"bookformat-paragraph-applied"_s);
}
