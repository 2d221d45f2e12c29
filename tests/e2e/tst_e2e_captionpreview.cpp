// Two things a reader meets by pointing: the previews of a book view's
// topics tree, which follow their box in the tree options from the first
// run on, and the caption colour schemes of the view panels, which a
// pointed-at item applies and a click chooses.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QThread>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// Opens a new book view below the Bible view and waits until it shows the
// module of the tab text (its id) with topics in its tree; the view's name.
QString OpenBookViewOn(TProgram& app, const QString& tab, const QString& id)
{
    QStringList before;
    for (const QJsonValue& v : app.State().value(u"bookViews"_s).toArray())
        before << v.toObject().value(u"name"_s).toString();
    if (!app.ClickButtonOf(u"actNewBookView"_s))
        return {};
    TWidget below;
    if (!app.WaitForWidget(u"DockToPalette3"_s, below))
        return {};
    Click(below.center());
    QJsonObject made;
    if (!app.WaitFor(u"a new book view with its tabs"_s, [&](const QJsonObject& s) {
            for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
                if (!before.contains(v.toObject().value(u"name"_s).toString()) && BookViewPartsShown(v.toObject())) {
                    made = v.toObject();
                    return true;
                }
            return false;
        }))
        return {};
    const QString name = made.value(u"name"_s).toString();
    for (const QJsonValue& t : made.value(u"tabs"_s).toArray()) {
        const QJsonObject o = t.toObject();
        if (o.value(u"text"_s).toString().remove(u'&').trimmed() == tab && o.contains(u"geometry"_s) &&
            !o.value(u"inChevron"_s).toBool()) {
            Click(RectOf(o.value(u"geometry"_s).toObject()).center());
            break;
        }
    }
    if (!app.WaitFor(u"the module "_s + id + u" in the tree"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookViewNamed(s, name);
            return v.value(u"module"_s).toString() == id && v.value(u"rows"_s).toArray().size() >= 4;
        }))
        return {};
    return name;
}

QJsonObject TreePopups(const QJsonObject& state, const QString& view)
{
    return BookViewNamed(state, view).value(u"treePopups"_s).toObject();
}

// The box and both trees of the view agree: checked, previews on every
// hover (mode 1); unchecked, only with Ctrl (mode 2).
bool PopupsAgree(const QJsonObject& state, const QString& view, bool checked)
{
    const QJsonObject p = TreePopups(state, view);
    const int mode = checked ? 1 : 2;
    return p.value(u"checked"_s).toBool() == checked && p.value(u"mode"_s).toInt() == mode &&
           p.value(u"dropDownMode"_s).toInt() == mode;
}

// Rests the pointer on row rowNo of the view's tree and waits until the
// tree knows the topic under it; the row in row.
testing::AssertionResult RestOnRow(TProgram& app, const QString& view, int rowNo, QJsonObject& row)
{
    const QJsonArray rows = BookViewNamed(app.State(), view).value(u"rows"_s).toArray();
    if (rows.size() <= rowNo)
        return testing::AssertionFailure() << "too few rows";
    row = rows.at(rowNo).toObject();
    const QPoint at(row.value(u"left"_s).toInt() + 20, row.value(u"y"_s).toInt());
    MoveTo(at - QPoint(0, 3));
    MoveTo(at);
    return app.WaitFor(u"the pointer on the topic"_s, [&](const QJsonObject& s) {
        return BookViewNamed(s, view).value(u"hoverTopic"_s).toInt() == row.value(u"tid"_s).toInt();
    });
}

// Rests on two rows in turn: the tree previews none of them (the preview
// is drawn in the same mouse move that names the topic, so it would be
// seen at once).
testing::AssertionResult NoPreviewOnHover(TProgram& app, const QString& view)
{
    QJsonObject row;
    for (int rowNo : {1, 2})
        if (testing::AssertionResult r = RestOnRow(app, view, rowNo, row); !r)
            return r;
    const QJsonObject tip = Tip(app.State());
    if (tip.value(u"visible"_s).toBool() || tip.value(u"waiting"_s).toBool() || tip.value(u"remembers"_s).toBool())
        return testing::AssertionFailure() << "a preview came without Ctrl: "
                                           << tip.value(u"text"_s).toString().left(80).toStdString();
    return testing::AssertionSuccess();
}

// Rests on row 3 and waits for its preview; then the pointer goes to the
// reader and the preview with it.
testing::AssertionResult PreviewOnHover(TProgram& app, const QString& view)
{
    QJsonObject row;
    if (testing::AssertionResult r = RestOnRow(app, view, 3, row); !r)
        return r;
    const QString subject = row.value(u"text"_s).toString().trimmed();
    if (testing::AssertionResult r = app.WaitFor(u"the preview of "_s + subject, [&](const QJsonObject& s) {
            return TipShows(s) && Tip(s).value(u"text"_s).toString().contains(subject, Qt::CaseInsensitive);
        });
        !r)
        return r;
    KeepShot(u"preview"_s);
    const QJsonObject reader = BookViewNamed(app.LastState(), view).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    MoveTo(RectOf(reader).center());
    return app.WaitFor(u"the preview gone"_s, [](const QJsonObject& s) { return !TipShows(s); });
}

// Clicks "Show popup when mouse hovers over a topic" in the view's tree
// options.
testing::AssertionResult ClickShowPopupBox(TProgram& app, const QString& view)
{
    if (testing::AssertionResult a = app.ClickWidget(u"cmdOptions"_s, view); !a)
        return a;
    if (!app.WaitFor(u"the options menu"_s, [&](const QJsonObject&) { return OpenMenu(app).valid(); }))
        return testing::AssertionFailure() << "no options menu";
    if (testing::AssertionResult a = app.ClickMenuEntry(u"Tree options"_s); !a)
        return a;
    if (testing::AssertionResult a = app.ClickMenuEntry(u"Show popup when mouse hovers over a topic"_s); !a)
        return a;
    for (int i = 0; i < 3 && OpenMenu(app).valid(); ++i)
        Key(u"Escape"_s);
    return testing::AssertionSuccess();
}

// ---- Caption colours ----

int Scheme(const QJsonObject& state) { return state.value(u"docks"_s).toObject().value(u"scheme"_s).toInt(-1); }

// The panels whose caption bar shows, with their caption bars' places.
QMap<QString, QRect> ShownCaptions(const QJsonObject& state)
{
    QMap<QString, QRect> out;
    for (const QJsonValue& v : state.value(u"docks"_s).toObject().value(u"panels"_s).toArray()) {
        const QJsonObject p = v.toObject();
        const QRect r = RectOf(p.value(u"captionRect"_s).toObject());
        if (p.value(u"visible"_s).toBool() && p.value(u"captionShown"_s).toBool() && !r.isEmpty())
            out.insert(p.value(u"name"_s).toString(), r);
    }
    return out;
}

// The share of pixels (0..1) that differ between two pictures of one place.
double Changed(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return double(n) / (a.width() * a.height());
}

// The item named name of the open "Caption color" submenu; invalid when
// the submenu is not open.
TWidget SchemeItem(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != u"rc_wctx_caption_color"_s)
            continue;
        for (const QJsonValue& a : w.value(u"actions"_s).toArray())
            if (a.toObject().value(u"name"_s).toString() == name)
                return TWidget{a.toObject()};
    }
    return {};
}

// Opens the panel's system menu and its "Caption color" submenu (the
// pointer on its entry), and waits until the scheme items show.
testing::AssertionResult OpenCaptionColorMenu(TProgram& app, const QString& panel)
{
    if (testing::AssertionResult r = app.ClickWidget(u"SystemItem"_s, panel); !r)
        return r;
    if (testing::AssertionResult r = app.ClickMenuEntry(u"Caption color"_s); !r)
        return r;
    QElapsedTimer t;
    t.start();
    while (!SchemeItem(app, u"rc_wctx_cc_sch2"_s).valid()) {
        if (!app.Running())
            return testing::AssertionFailure() << "the program ended";
        if (t.elapsed() > Scaled(kWaitMs))
            return testing::AssertionFailure() << "the \"Caption color\" submenu of " << panel.toStdString()
                                               << " did not open";
        QThread::msleep(kPollMs);
    }
    return testing::AssertionSuccess();
}

// The scheme items of the open submenu that carry a check mark, joined by
// blanks.
std::string CheckedSchemes(TProgram& app)
{
    QStringList out;
    for (const QString& name : {u"rc_wctx_cc_no"_s, u"rc_wctx_cc_sch1"_s, u"rc_wctx_cc_sch2"_s, u"rc_wctx_cc_sch3"_s,
                                u"rc_wctx_cc_scg4"_s})
        if (SchemeItem(app, name).info.value(u"checked"_s).toBool())
            out << name;
    return out.join(u' ').toStdString();
}

testing::AssertionResult CloseMenus(TProgram& app)
{
    for (int i = 0; i < 4 && OpenMenu(app).valid(); ++i)
        Key(u"Escape"_s);
    return app.WaitFor(u"no menu open"_s, [&](const QJsonObject&) { return !OpenMenu(app).valid(); });
}

}  // namespace

// On the first run a new book view's box "Show popup when mouse hovers
// over a topic" is unchecked, and its tree previews a topic only while Ctrl
// is held. Checked, every topic under the pointer is previewed, also after
// a restart; unchecked again, a restart brings back the previews with Ctrl
// only. The topic box's drop-down tree follows the same box throughout.
TEST_F(E2eTest, TopicPreviewsFollowTheirBoxFromTheFirstRun)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = OpenBookViewOn(App(), u"Nave"_s, u"Nave"_s);
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the box unchecked, previews with Ctrl"_s,
                              [&](const QJsonObject& s) { return PopupsAgree(s, view, false); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(NoPreviewOnHover(App(), view));
    HoldKey(u"ctrl"_s, true);
    const testing::AssertionResult withCtrl = PreviewOnHover(App(), view);
    HoldKey(u"ctrl"_s, false);
    ASSERT_TRUE(withCtrl);

    // Checked: previews on every hover, now and after a restart.
    ASSERT_TRUE(ClickShowPopupBox(App(), view));
    ASSERT_TRUE(App().WaitFor(u"the box checked"_s, [&](const QJsonObject& s) { return PopupsAgree(s, view, true); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(PreviewOnHover(App(), view));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    const auto viewBack = [&](const QJsonObject& s) {
        return BookViewPartsShown(BookViewNamed(s, view)) && BookViewNamed(s, view).value(u"rows"_s).toArray().size() >= 4;
    };
    ASSERT_TRUE(App().WaitFor(u"the view back, its box checked"_s,
                              [&](const QJsonObject& s) { return viewBack(s) && PopupsAgree(s, view, true); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(PreviewOnHover(App(), view));

    // Unchecked again: after a restart, no preview without Ctrl.
    ASSERT_TRUE(ClickShowPopupBox(App(), view));
    ASSERT_TRUE(App().WaitFor(u"the box unchecked"_s, [&](const QJsonObject& s) { return PopupsAgree(s, view, false); }));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the view back, its box unchecked"_s,
                              [&](const QJsonObject& s) { return viewBack(s) && PopupsAgree(s, view, false); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(NoPreviewOnHover(App(), view));
    KeepShot(u"no-preview-without-ctrl"_s);
}

// Pointing at "Color scheme 2" repaints the caption of every panel at once;
// leaving the menu with Escape keeps scheme 2 in force, and the next menu
// shows it checked. A click on "Color scheme 4" applies and checks it, and
// it is there again after a restart.
TEST_F(E2eTest, CaptionSchemeHoverPaintsEveryPanelAndAClickChoosesIt)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString book = OpenBookViewOn(App(), u"Nave"_s, u"Nave"_s);
    ASSERT_FALSE(book.isEmpty()) << Describe(App().LastState()).toStdString();
    const QString bible = u"_bible_view_dock_1"_s;
    QMap<QString, QRect> captions;
    ASSERT_TRUE(App().WaitFor(u"two panels with captions, scheme 3"_s, [&](const QJsonObject& s) {
        captions = ShownCaptions(s);
        return Scheme(s) == 3 && captions.size() >= 2 && captions.contains(bible);
    })) << Describe(App().LastState()).toStdString();
    const QString bookPanel = [&] {
        for (const QString& name : captions.keys())
            if (name.startsWith(u"_book_view_dock_"_s))
                return name;
        return QString();
    }();
    ASSERT_FALSE(bookPanel.isEmpty());

    ASSERT_TRUE(OpenCaptionColorMenu(App(), bible));
    EXPECT_EQ(CheckedSchemes(App()), "rc_wctx_cc_sch3");
    const QImage before = GrabScreen();
    ASSERT_FALSE(before.isNull());
    MoveTo(SchemeItem(App(), u"rc_wctx_cc_sch2"_s).center());
    ASSERT_TRUE(App().WaitFor(u"every caption repainted in scheme 2"_s, [&](const QJsonObject& s) {
        if (Scheme(s) != 2)
            return false;
        const QImage now = GrabScreen();
        for (const QRect& r : captions)
            if (Changed(before.copy(r), now.copy(r)) < 0.2)
                return false;
        return true;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"scheme-2-hovered"_s);

    // Escape: scheme 2 stays in force, and the other panel's menu shows it.
    ASSERT_TRUE(CloseMenus(App()));
    EXPECT_EQ(Scheme(App().State()), 2);
    ASSERT_TRUE(OpenCaptionColorMenu(App(), bookPanel));
    EXPECT_EQ(CheckedSchemes(App()), "rc_wctx_cc_sch2");

    // A click chooses scheme 4.
    Click(SchemeItem(App(), u"rc_wctx_cc_scg4"_s).center());
    ASSERT_TRUE(App().WaitFor(u"scheme 4"_s, [](const QJsonObject& s) { return Scheme(s) == 4; }));
    ASSERT_TRUE(CloseMenus(App()));
    ASSERT_TRUE(OpenCaptionColorMenu(App(), bible));
    EXPECT_EQ(CheckedSchemes(App()), "rc_wctx_cc_scg4");
    ASSERT_TRUE(CloseMenus(App()));
    KeepShot(u"scheme-4-chosen"_s);

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"scheme 4 after a restart"_s, [](const QJsonObject& s) { return Scheme(s) == 4; }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(OpenCaptionColorMenu(App(), bookPanel));
    EXPECT_EQ(CheckedSchemes(App()), "rc_wctx_cc_scg4");
    ASSERT_TRUE(CloseMenus(App()));
}
