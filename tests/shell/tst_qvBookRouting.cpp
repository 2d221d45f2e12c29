/*
 * Checks which book view ends up showing a requested topic or looked-up word, and two text helpers
 * that shorten a subject and build a panel caption. Fake views record what the routing does to
 * them, and a rig owns them and supplies the host callbacks through which the routing lists views,
 * finds the active one, creates one or asks the reader. Each routing case sets flags on a fresh
 * rig, makes one routing call, then compares the results and recorded questions. The flags must be
 * set before that call, because the callbacks read them when they run.
 */
#include "qvBookRouting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Never dereferenced: the routing only compares module pointers.
int g_modA, g_modB;
// Addresses of two separate ints, so the pointers are non-null and differ from each other. Null is
// kept for the test that routes a request without a module.
TModule* const A = reinterpret_cast<TModule*>(&g_modA);
TModule* const B = reinterpret_cast<TModule*>(&g_modB);

// A book view that shows a topic of its current module at once, and one of a
// module it has a tab for when it may change its module.
struct TFakeView final : IRoutedBookView {
    QString name;
    TModule* cur = nullptr;
    bool hasTab = false;
    bool canDisplay = false;
    bool canAppend = false;
    // The fields from here on are written by the routing's calls and read by the assertions; the
    // flags above are mostly set by a test to choose how the view answers.
    bool shown = false;
    bool warned = false;
    bool marksRemoved = false;
    bool newLayout = false;
    QString phrase;
    bool phraseNoJump = false;

    explicit TFakeView(QString n) : name(std::move(n)) {}
    // A refused call leaves no trace, so shown and warned describe accepted calls only. With cur
    // null and hasTab true, asking for A without force is refused; with force it is accepted and
    // cur becomes A. A view whose cur is already A accepts either way.
    bool DisplayBookTopic(TModule* md, int, const QString&, bool warn, bool force) override
    {
        if (cur != md && !(force && hasTab))
            return false;
        cur = md;
        shown = true;
        warned = warn;
        return true;
    }
    bool CanDisplayBookTopic(TModule*, bool) const override { return canDisplay; }
    bool CanAppendTab(TModule*) const override { return canAppend; }
    // The assignment inside the condition is intended: hasTab becomes true only when canAppend is,
    // and that lets a later forced DisplayBookTopic succeed. A refusing view keeps its state.
    bool AppendTab(TModule*) override { return canAppend && (hasTab = true); }
    // Gives the view its tab whatever canAppend says, so a new view can show the topic even though
    // it refuses AppendTab by default.
    void CreateNewLayoutWithModule(TModule*) override { newLayout = hasTab = true; }
    void CurrentDctPhraseChanged(const QString& w, bool noJump) override
    {
        phrase = w;
        phraseNoJump = noJump;
    }
    void RemoveMarkSearchTags() override { marksRemoved = true; }
    TModule* CurModule() const override { return cur; }
};

// Two book views "a" (active) and "b", the questions and new views recorded.
struct TRig {
    std::vector<std::unique_ptr<TFakeView>> views;
    // Points into views without owning; null when the rig starts with no views.
    TFakeView* active = nullptr;
    bool answer = true;
    bool cancelNewView = false;
    bool newViewsCanAppend = false;
    QStringList asked;  // key + "@" + the shaded view's name
    TBookRoutingHost host;

    explicit TRig(int count = 2)
    {
        for (int i = 0; i < count; ++i)
            views.push_back(std::make_unique<TFakeView>(QString(QChar(u'a' + i))));
        active = count ? views.front().get() : nullptr;
        // Builds a fresh list of raw pointers on each call. The pointers stay valid when a new
        // view is added, since growing the vector moves the owners and not the views.
        host.views = [this] {
            QList<IRoutedBookView*> l;
            for (auto& v : views)
                l << v.get();
            return l;
        };
        host.active = [this]() -> IRoutedBookView* { return active; };
        // Adding a view also makes it the active one. A cancelled request returns null and changes
        // neither views nor active.
        host.newBookView = [this]() -> IRoutedBookView* {
            if (cancelNewView)
                return nullptr;
            views.push_back(std::make_unique<TFakeView>(u"new"_s));
            views.back()->canAppend = newViewsCanAppend;
            return active = views.back().get();
        };
        // The cast holds because the rig hands out no other kind of view. A question about view b
        // is recorded as key@b, and one with no shaded view as key@-.
        host.ask = [this](const QString& key, TModule*, IRoutedBookView* shaded) {
            asked << key + u"@"_s + (shaded ? static_cast<TFakeView*>(shaded)->name : u"-"_s);
            return answer;
        };
    }
    TFakeView* v(int i) { return views[size_t(i)].get(); }
    // The name of the one view that showed the topic, or "".
    QString shownBy() const
    {
        // Joins the names of all views that showed something, so if both did the result is "ab"
        // and a comparison with "a" fails. One check thus covers the right view and the silence of
        // the others.
        QString s;
        for (const auto& v : views)
            if (v->shown)
                s += v->name;
        return s;
    }
};

TEST(BookRouting, TopicCascadeFindsTheBestView)
{
    const struct {
        const char* what;
        TTopicSender sender;
        std::function<void(TRig&)> setUp;
        bool result;
        const char* shownBy;
        bool warned;
        const char* asked;
    } cases[] = {
        {"the active view shows it", TTopicSender::BookView,
         [](TRig& r) { r.v(0)->cur = A; r.v(1)->cur = A; }, true, "a", false, ""},
        {"another view shows its own module", TTopicSender::BookView, [](TRig& r) { r.v(1)->cur = A; }, true, "b",
         false, ""},
        {"the active view may change module", TTopicSender::BookView,
         [](TRig& r) { r.v(0)->hasTab = r.v(0)->canDisplay = true; r.v(1)->hasTab = true; }, true, "a", false, ""},
        {"only a non-active view can: no warning for a book view", TTopicSender::BookView,
         [](TRig& r) { r.v(1)->hasTab = true; }, true, "b", false, ""},
        {"only a non-active view can: a Bible view's request warns", TTopicSender::BibleView,
         [](TRig& r) { r.v(1)->hasTab = true; }, true, "b", true, ""},
        {"nobody: a book view's request offers another view's tab", TTopicSender::BookView,
         [](TRig& r) { r.v(0)->canAppend = r.v(1)->canAppend = true; }, true, "b", false,
         "rc_display_topic_no_view@b"},
        {"nobody: a Bible view's request offers the active view's tab", TTopicSender::BibleView,
         [](TRig& r) { r.v(0)->canAppend = r.v(1)->canAppend = true; }, true, "a", false,
         "rc_display_topic_no_view@a"},
        {"nobody, and the reader says no", TTopicSender::BookView,
         [](TRig& r) { r.v(1)->canAppend = true; r.answer = false; }, false, "", false, "rc_display_topic_no_view@b"},
        {"no view can take a tab: a new view", TTopicSender::BookSearchView, [](TRig&) {}, true, "new", false,
         "rc_display_topic_no_view_create@-"},
        {"the new view is cancelled: the request ends", TTopicSender::BookSearchView,
         [](TRig& r) { r.cancelNewView = true; }, false, "", false, "rc_display_topic_no_view_create@-"},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message, as all cases share the same assertions.
        SCOPED_TRACE(c.what);
        TRig rig;
        c.setUp(rig);
        EXPECT_EQ(RouteTopicDisplay(rig.host, nullptr, c.sender, A, 5, QString()), c.result);
        EXPECT_EQ(rig.shownBy(), QString::fromUtf8(c.shownBy));
        // A new view is appended last, so looking at the back is enough. It must have received its
        // layout through CreateNewLayoutWithModule; in the cancelled case the back is still b and
        // nothing is checked.
        if (rig.views.back()->name == u"new"_s) {
            EXPECT_TRUE(rig.views.back()->newLayout);
        }
        EXPECT_EQ(rig.asked.join(u','), QString::fromUtf8(c.asked));
        // The warning is compared only on the view that showed the topic, so the expected value
        // has no effect in cases where none did.
        for (const auto& v : rig.views) {
            if (v->shown) {
                EXPECT_EQ(v->warned, c.warned);
            }
        }
    }
}

TEST(BookRouting, WithoutAnActiveViewANewOneIsMadeFirstOrTheRequestEnds)
{
    TRig rig(0);
    // With no view to start from and creation cancelled, the request must end before the reader is
    // asked anything.
    rig.cancelNewView = true;
    EXPECT_FALSE(RouteTopicDisplay(rig.host, nullptr, TTopicSender::BibleView, A, 1, QString()));
    EXPECT_TRUE(rig.asked.isEmpty());

    TRig made(0);
    // Lets the created view accept AppendTab, so the one question names it as the shaded view and
    // no second view is needed.
    made.newViewsCanAppend = true;
    EXPECT_TRUE(RouteTopicDisplay(made.host, nullptr, TTopicSender::BibleView, A, 1, QString()));
    // Must be an ASSERT, since v(0) below indexes the vector without a bounds check.
    ASSERT_EQ(made.views.size(), 1u);  // the view made first took the tab
    EXPECT_TRUE(made.v(0)->shown);
    EXPECT_EQ(made.asked, QStringList{u"rc_display_topic_no_view@new"_s});
}

TEST(BookRouting, WithoutAModuleTheActiveViewDropsItsSearchMarks)
{
    TRig rig;
    EXPECT_FALSE(RouteTopicDisplay(rig.host, nullptr, TTopicSender::BookSearchView, nullptr, 0, QString()));
    // The active view alone loses its marks; b keeps its own, although the request itself reports
    // failure.
    EXPECT_TRUE(rig.v(0)->marksRemoved);
    EXPECT_FALSE(rig.v(1)->marksRemoved);
}

TEST(BookRouting, LookedUpWordGoesToTheSenderOrAnotherViewWithItsPhrase)
{
    const struct {
        const char* what;
        bool checkSenderFirst;
        std::function<void(TRig&)> setUp;
        const char* shownBy;
        bool noJump;
        const char* asked;
    } cases[] = {
        {"sender first and it holds the dictionary", true, [](TRig& r) { r.v(1)->cur = B; r.v(0)->hasTab = true; },
         "a", false, ""},
        {"another view holds it: no jump there", false, [](TRig& r) { r.v(1)->hasTab = true; r.v(0)->hasTab = true; },
         "b", true, ""},
        {"only the sender, asked last", false, [](TRig& r) { r.v(0)->hasTab = true; }, "a", false, ""},
        {"nobody: the active view takes a tab", true, [](TRig& r) { r.v(0)->canAppend = true; }, "a", false,
         "rc_display_topic_no_view@a"},
        {"nobody can take a tab: a new view", false, [](TRig&) {}, "new", false,
         "rc_display_topic_no_view_create@-"},
        {"a new view cancelled", false, [](TRig& r) { r.cancelNewView = true; }, "", false,
         "rc_display_topic_no_view_create@-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRig rig;
        c.setUp(rig);
        // The sender is view a, which is also the active one, so "a" in the expected results
        // stands for both roles. In the first case b holds module B, not A, and cannot take the
        // word.
        const bool ok = RouteLookupWord(rig.host, rig.v(0), A, 7, u"grace"_s, c.checkSenderFirst);
        // An empty expected name begins with the terminating zero, so success is expected exactly
        // when some view should show the word.
        EXPECT_EQ(ok, *c.shownBy != 0);
        EXPECT_EQ(rig.shownBy(), QString::fromUtf8(c.shownBy));
        EXPECT_EQ(rig.asked.join(u','), QString::fromUtf8(c.asked));
        for (const auto& v : rig.views) {
            // The phrase must reach the view that showed the topic and no other; the rest keep
            // their empty string.
            EXPECT_EQ(v->phrase, v->shown ? u"grace"_s : QString()) << v->name.toStdString();
            if (v->shown) {
                EXPECT_EQ(v->phraseNoJump, c.noJump);
            }
        }
    }
}

TEST(BookRouting, DictionarySubjectIsCutForTheStatusBar)
{
    // Covers both cuts: at the first line break, and after 30 characters. Exactly 30 characters
    // pass unchanged, while 31 followed by a line break are cut to 30 with a single "...". The
    // "\r\n" case shows that no carriage return is left before the dots.
    const struct {
        QString in, out;
    } cases[] = {
        {u"Abc\ndef"_s, u"Abc..."_s},
        {u"Abc\r\ndef"_s, u"Abc..."_s},
        {QString(40, u'x'), QString(30, u'x') + u"..."_s},
        {QString(30, u'y'), QString(30, u'y')},
        {QString(31, u'z') + u"\nq"_s, QString(30, u'z') + u"..."_s},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(ShortDctSubject(c.in), c.out);
    }
}

TEST(BookRouting, PanelCaptionNamesLayoutModuleAndTopic)
{
    // The ampersand is doubled because Qt captions can read a single one as a mnemonic marker:
    // "M&H" becomes "M&&H". With a topic the module goes in parentheses after it.
    EXPECT_EQ(BookViewPanelCaption(u"Book view"_s, 3, u"Study"_s, u"M&H"_s, u"Grace"_s, true, true),
              u"Grace (M&&H) - Book view [3]: Study"_s);
    // With no topic the module stands alone without parentheses, and an empty layout name drops
    // the colon too.
    EXPECT_EQ(BookViewPanelCaption(u"Book view"_s, 1, QString(), u"KJVD"_s, QString(), true, false),
              u"KJVD - Book view [1]"_s);
    // With neither module nor topic the leading part and its dash disappear, leaving the view
    // title and number.
    EXPECT_EQ(BookViewPanelCaption(u"Book view"_s, 2, QString(), QString(), QString(), false, false),
              u"Book view [2]"_s);
}

}  // namespace
