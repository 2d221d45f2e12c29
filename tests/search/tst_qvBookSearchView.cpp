/*
 * Checks the book search view from the outside: its results tree, topic signal, saved settings,
 * scope choice, export menu, options popup and input font. The tests built on the fixture first
 * make four small modules, three of them indexed, and then create the view on the fixture's ini
 * file, so modules and ini values exist before the view does. Those that need results call Search,
 * which waits until the tree can be used, and then address tree items by position. Modal dialogs
 * are met by a zero timer queued beforehand, because the call that opens one does not return until
 * it closes.
 */
#include "qvBookSearchView.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvTabsLayout.h"
#include "uFrmTopicExport.h"

#include "../books/qvSearchIndexFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QScrollBar>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace BookSearch;

namespace {

TEST(BookSearchViewOptions, OptionsLine)
{
    TSearchParamsRec o;
    o.SearchType = stAll;
    o.Content = true;
    o.IgnoreCase = o.IgnoreDiacritics = o.IgnorePunctuation = true;
    // An option name that holds a space is put in quotes and a single word such as Content is not,
    // so the expected text mixes both forms.
    EXPECT_EQ(BookSearchOptionsCaption(o, false),
              u"Options: All,Content,\"Ignore Case\",\"Ignore Diacritics\",\"Ignore Punctuation\""_s);
    o.OnlyBibleRefSearch = true;
    // The three ignore flags are still true from above, so the caption itself has to leave them
    // out.
    EXPECT_EQ(BookSearchOptionsCaption(o, true), u"Options: All,Content,\"ONLY Bible Refs\""_s)
        << "only references: no word options";
}

class BookSearchViewTest : public qvtest::SearchIndexFixture {
protected:
    // alpha: topics 1-3, beta: 1-2, gamma: 1-5 (subjects "Topic n"), all
    // holding the words; delta without a search index.
    void MakeModules()
    {
        // The counts are chosen to differ, so that totals and shared subjects can be told apart:
        // Topic 1 and 2 are in three indexed modules, Topic 3 in alpha and gamma, Topic 4 and 5 in
        // gamma alone.
        const int counts[] = {3, 2, 5, 2};
        const char* names[] = {"alpha", "beta", "gamma", "delta"};
        for (int i = 0; i < 4; ++i)
            paths.append(MakeModule(QString::fromUtf8(names[i]) + u".dct.qvm"_s, RtfTopics(counts[i], "grace and peace")));
        // Stops at 3 on purpose: delta, at index 3, must stay without an index to appear under
        // "Non-indexed Modules".
        for (int i = 0; i < 3; ++i)
            Module(paths[i])->CheckSearchIndexExists(true, false, false, false);
        iniFile->WriteBool(u"general"_s, u"background.book.indexing.only.v2"_s, true);
    }
    // Searches all modules and returns when the results can be read. An ASSERT_ that fails here
    // leaves only this helper, not the test that called it, so later failures in that test may be
    // a consequence of this one.
    void Search(TfmBookSearch& v, const QString& text)
    {
        v.SetSearchWhat(swAllMods);
        v.SetInputText(text);
        v.cmdSearchClick();
        // The end of the search and the tree being enabled are waited for separately, in this
        // order, since tests touch tree items right after this returns.
        ASSERT_TRUE(RunUntil([&] { return !v.IsBusy(); }));
        ASSERT_TRUE(RunUntil([&] { return v.Tree()->isEnabled(); }));
    }
    // Filled in the order alpha, beta, gamma, delta; the tests rely on paths[0] to paths[3]
    // meaning exactly these.
    QStringList paths;
};

TEST_F(BookSearchViewTest, SubjectArrangementPutsNonIndexedFourthOfSix)
{
    MakeModules();
    TfmBookSearch v(nullptr, iniFile.get());
    Search(v, u"grace peace"_s);
    EXPECT_EQ(v.ResultModules(), 3);
    // alpha 3 + beta 2 + gamma 5 = 10. The 2 topics of delta are not counted, as it has no index
    // to search.
    EXPECT_EQ(v.TotalMatches(), 10);
    EXPECT_TRUE(v.InfoText().startsWith(u"Found 10 topic matches in [3 module(s)]"_s)) << v.InfoText().toStdString();
    EXPECT_TRUE(v.InfoText().contains(u"1 non-indexed"_s));
    // Module arrangement: three modules, then the node.
    ASSERT_EQ(v.Tree()->topLevelItemCount(), 4);
    EXPECT_EQ(v.Tree()->topLevelItem(3)->text(0), u"Non-indexed Modules"_s);
    EXPECT_EQ(v.Tree()->topLevelItem(3)->child(0)->text(0), Module(paths[3])->Abbrev() + u" (not indexed)"_s);

    v.SetArrangeBy(stTopic);
    // Five distinct subjects plus the non-indexed node make six. The node keeps index 3, so Topic
    // 4 and Topic 5 come after it, at 4 and 5.
    ASSERT_EQ(v.Tree()->topLevelItemCount(), 6);
    EXPECT_EQ(v.Tree()->topLevelItem(3)->text(0), u"Non-indexed Modules"_s);
    EXPECT_EQ(v.Tree()->topLevelItem(0)->text(0), u"Topic 1"_s);
    EXPECT_EQ(v.Tree()->topLevelItem(0)->childCount(), 3) << "one record per module";
    // Only gamma reaches Topic 5, and a subject with a single record shows its module's
    // abbreviation in the label instead of leaving that to child items.
    EXPECT_EQ(v.Tree()->topLevelItem(5)->text(0), u"Topic 5 (%1)"_s.arg(Module(paths[2])->Abbrev()));
}

TEST_F(BookSearchViewTest, ChoosingATopicCarriesTheTermsAndDeletingItsModuleClears)
{
    MakeModules();
    TfmBookSearch v(nullptr, iniFile.get());
    QList<std::pair<TModule*, int>> shown;
    QStringList words;
    // Records each display request with its module and topic id, but keeps only the latest
    // highlight words.
    QObject::connect(&v, &TfmBookSearch::OnTopicDisplay, [&](TfmBookSearch*, TModule* md, int id, const QString&,
                                                              const TSearchParams& p, int, const QStringList&) {
        shown.append({md, id});
        words = p.HighlightWords;
    });
    Search(v, u"grace peace"_s);
    QTreeWidgetItem* gammaRoot = v.Tree()->topLevelItem(2);
    // Drops whatever was reported while searching, so that the checks below count only what
    // ChooseItem causes.
    shown.clear();
    v.ChooseItem(gammaRoot);
    EXPECT_TRUE(shown.isEmpty()) << "a module root shows nothing";
    EXPECT_EQ(gammaRoot->childCount(), 0) << "a module's topics are made when it opens";
    // The children do not exist until the module is opened; without this, child(1) would be null.
    // Child positions start at 0 and topic ids at 1, so child(1) is topic 2.
    gammaRoot->setExpanded(true);
    v.ChooseItem(gammaRoot->child(1));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, Module(paths[2]));
    EXPECT_EQ(shown[0].second, 2);
    EXPECT_EQ(words, (QStringList{u"grace"_s, u"peace"_s}));

    v.ModuleWillBeDeleted(Module(paths[3]));
    EXPECT_EQ(v.ResultModules(), 3) << "a module without results changes nothing";
    // beta did have results, so the whole search is dropped, including the hits in alpha and
    // gamma, and the input text with it.
    v.ModuleWillBeDeleted(Module(paths[1]));
    EXPECT_EQ(v.ResultModules(), 0);
    EXPECT_EQ(v.Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(v.GetInputText().isEmpty());
    // The clearing is announced by the same signal with a null module, so a receiver must accept
    // null there.
    EXPECT_EQ(shown.last().first, nullptr) << "the book view drops its marks";
}

TEST_F(BookSearchViewTest, SettingsRoundTripAndScopes)
{
    MakeModules();
    const QString s = u"tlbx._book_search_view_1"_s;
    {
        // The first view lives only in this block, so the one made below can get its state from
        // the ini file alone.
        TfmBookSearch v(nullptr, iniFile.get());
        v.LoadSettings(iniFile.get(), s);
        v.Options().SearchType = stPhrase;
        v.Options().Subjects = true;
        v.SetSearchWhat(swSavedSet);
        v.SaveSettings(iniFile.get(), s);
    }
    EXPECT_EQ(iniFile->ReadString(s, u"dbsv.phrase"_s, {}), _rcw(u"rc_booksearch_quick"_s));
    // The default "x" tells a stored empty phrase from a missing key: had nothing been written,
    // "x" would come back.
    EXPECT_EQ(iniFile->ReadString(s, u"dsv.phrase"_s, u"x"_s), QString());
    TfmBookSearch v(nullptr, iniFile.get());
    v.LoadSettings(iniFile.get(), s);
    EXPECT_EQ(v.Options().SearchType, stPhrase);
    EXPECT_TRUE(v.Options().Subjects);
    EXPECT_TRUE(v.GetInputText().isEmpty()) << "the placeholder, not its text";
    EXPECT_TRUE(v.GetModulesToSearch().isEmpty()) << "a saved set that is gone gives no modules";
    v.SetSearchWhat(swAllMods);
    // All four, delta included: the scope lists modules whether or not they have an index.
    EXPECT_EQ(v.GetModulesToSearch().size(), 4);
    v.SetSearchWhat(swCurMod);
    // For the current-module scope the view asks its owner through this hook at the time of the
    // call, so it can be set after the scope.
    v.OnGetSearchModule = [&] { return Module(paths[1]); };
    EXPECT_EQ(v.GetModulesToSearch(), QList<TModule*>{Module(paths[1])});
}

TEST_F(BookSearchViewTest, ManualChoiceGoesToTheLentLibraryAndItsTicksAreSearched)
{
    MakeModules();
    TfmBookSearch v(nullptr, iniFile.get());
    v.LoadSettings(iniFile.get(), u"tlbx._book_search_view_1"_s);
    // Starts from another scope, so that finding swUserSet at the end proves that the menu item
    // switched it.
    v.SetSearchWhat(swAllMods);
    int shown = 0;
    bool sawDialog = false;
    v.OnSelectModules = [&](TfmBookSearch* view, const QPoint&) {
        ++shown;
        EXPECT_EQ(view, &v);
        // What the library writes on OK: the ticked modules, in the
        // view's own section.
        TTabsLayout l;
        const QString id = Module(paths[2])->ModuleID();
        l.Append(TTabsLayout::CreateTabLayoutRec(id, QString(), Module(paths[2]), u"gamma"_s, true, false, id));
        l.SaveToIni(view->IniFile(), view->IniSection());
    };
    auto* menu = v.findChild<QMenu*>(u"popupSearchWhat"_s);
    ASSERT_NE(menu, nullptr);
    // Emitted by hand because the menu is never popped up here. The item is looked up only
    // afterwards, so anything filled in on this signal is already there.
    Q_EMIT menu->aboutToShow();
    QAction* user = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == u"mnuUserSet"_s)
            user = a;
    ASSERT_NE(user, nullptr);
    // The plain list would be a modal dialog: closed at once, and noted.
    QTimer::singleShot(0, &v, [&] {
        // Would run inside the event loop of a modal dialog, if trigger() opened one. It keeps the
        // test from hanging and turns the unwanted dialog into a plain failure.
        if (QWidget* d = QApplication::activeModalWidget()) {
            sawDialog = true;
            d->close();
        }
    });
    user->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(sawDialog) << "no list of its own while the library is lent";
    EXPECT_EQ(v.SearchWhat(), swUserSet);
    EXPECT_EQ(v.GetModulesToSearch(), QList<TModule*>{Module(paths[2])});
}

// With "Expand/Collapse tree" on, only the modules in view open (and make
// their topics); the others open as they scroll into view.
TEST_F(BookSearchViewTest, ExpandAllOpensOnlyTheModulesInView)
{
    MakeModules();
    TfmBookSearch v(nullptr, iniFile.get());
    v.resize(300, 400);
    QTreeWidget* vt = v.Tree();
    auto* expandAll = v.findChild<QToolButton*>(u"cmdExpandAll"_s);
    expandAll->setChecked(true);
    Search(v, u"grace peace"_s);
    ASSERT_EQ(vt->topLevelItemCount(), 4);
    // Room for exactly four rows. Once alpha opens, its root and three topics fill them, which
    // pushes beta and gamma out of view.
    vt->resize(vt->width(), vt->sizeHintForRow(0) * 4 + 2 * vt->frameWidth() + vt->header()->height());
    expandAll->setChecked(false);  // the tree is made again for the new height
    expandAll->setChecked(true);
    EXPECT_TRUE(vt->topLevelItem(0)->isExpanded());
    QTreeWidgetItem* gamma = vt->topLevelItem(2);
    EXPECT_FALSE(gamma->isExpanded());
    EXPECT_EQ(gamma->childCount(), 0);
    // The reader scrolls down until the end stays put.
    for (int last = -1; vt->verticalScrollBar()->value() != last;) {
        // Opening a module that scrolls into view adds rows and moves the end further down, so one
        // scroll is not enough. Starting from -1 makes the loop run at least once.
        last = vt->verticalScrollBar()->value();
        vt->scrollToBottom();
    }
    EXPECT_TRUE(gamma->isExpanded());
    EXPECT_EQ(gamma->childCount(), 5);
}


// "Export topics..." groups the selected nodes by module in tree order and
// opens the export dialog with them; a selection of non-indexed modules
// leaves the item disabled.
TEST_F(BookSearchViewTest, ExportTopicsGroupsTheSelectionByModule)
{
    MakeModules();
    TfmBookSearch v(nullptr, iniFile.get());
    Search(v, u"grace peace"_s);
    ASSERT_EQ(v.Tree()->topLevelItemCount(), 4);
    QTreeWidget* vt = v.Tree();
    TModule* alpha = Module(paths[0]);
    TModule* beta = Module(paths[1]);
    TModule* gamma = Module(paths[2]);
    // Nodes by path: "r" a top-level index, "r.c" one of its children.
    auto node = [&](const char* at) {
        // For example, "1.0" is the first topic of beta by module, and "5" is Topic 5 by subject.
        const QStringList parts = QString::fromLatin1(at).split(u'.');
        QTreeWidgetItem* it = vt->topLevelItem(parts[0].toInt());
        // Opened first because a module's topics are made only then; child() would otherwise give
        // null.
        if (parts.size() > 1)
            it->setExpanded(true);
        return parts.size() > 1 ? it->child(parts[1].toInt()) : it;
    };
    using TGroups = QList<std::pair<TModule*, QList<int>>>;
    struct Case {
        const char* name;
        bool bySubject;
        QList<const char*> selected;
        TGroups groups;
    };
    // Positions count from 0 but topic ids from 1, so "0.1" and "0.2" are topics 2 and 3 of alpha.
    // Selecting a root together with one of its topics must not list that topic twice, and the
    // shared subject "0" yields topic 1 from three modules.
    const Case cases[] = {
        {"a module root: all its topics", false, {"2"}, {{gamma, {1, 2, 3, 4, 5}}}},
        {"topics of two modules", false, {"0.1", "0.2", "1.0"}, {{alpha, {2, 3}}, {beta, {1}}}},
        {"a root and one of its topics", false, {"0", "0.0"}, {{alpha, {1, 2, 3}}}},
        {"modules apart make groups apart", false, {"0.0", "1.1", "2.0"},
         {{alpha, {1}}, {beta, {2}}, {gamma, {1}}}},
        {"non-indexed modules", false, {"3", "3.0"}, {}},
        {"a shared subject: each module's record", true, {"0"}, {{alpha, {1}}, {beta, {1}}, {gamma, {1}}}},
        {"a subject of one module", true, {"5"}, {{gamma, {5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the nodes are looked up, since it decides what a position means: "5" exists
        // by subject, where there are six top-level items, but not by module, where there are
        // four.
        v.SetArrangeBy(c.bySubject ? stTopic : stBook);
        vt->clearSelection();
        for (const char* at : c.selected)
            node(at)->setSelected(true);
        QList<TModule*> mods;
        QList<QList<int>> ids;
        // Fills two parallel lists, where ids[i] belongs to mods[i]; they are joined into pairs
        // below so that one comparison checks both and their order.
        v.SelectedTopicGroups(mods, ids);
        TGroups got;
        for (qsizetype i = 0; i < mods.size(); ++i)
            got.append({mods[i], ids[i]});
        EXPECT_EQ(got, c.groups);
        QMenu menu;
        v.PrepareContextMenu(&menu);
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions()[0]->text(), u"Export topics..."_s);
        EXPECT_EQ(menu.actions()[0]->isEnabled(), !c.groups.isEmpty());
    }

    // The item opens the dialog with the three selected topics.
    v.SetArrangeBy(stBook);
    vt->clearSelection();
    for (const char* at : {"0.1", "0.2", "1.0"})
        node(at)->setSelected(true);
    QMenu menu;
    v.PrepareContextMenu(&menu);
    QString offered;
    // Queued before trigger(), which blocks while the dialog is open. If another dialog or none
    // appears, the text stays empty and the check for "(3)" fails.
    QTimer::singleShot(0, &v, [&] {
        if (auto* d = qobject_cast<TFrmExportTopics*>(QApplication::activeModalWidget())) {
            offered = d->optSelected->text();
            EXPECT_TRUE(d->optSelected->isChecked());
            EXPECT_FALSE(d->optAll->isEnabled());
            d->reject();
        }
    });
    menu.actions()[0]->trigger();
    EXPECT_TRUE(offered.endsWith(u"(3)"_s)) << offered.toStdString();
}

TEST_F(BookSearchViewTest, PlaceholderOrEmptyInputStartsNothing)
{
    MakeModules();
    TfmBookSearch v(nullptr, iniFile.get());
    // A full scope, so that only the input text can be the reason why nothing starts.
    v.SetSearchWhat(swAllMods);
    for (const QString& text : {QString(), u"   "_s, _rcw(u"rc_booksearch_quick"_s)}) {
        v.SetInputText(text);
        v.cmdSearchClick();
        EXPECT_FALSE(v.IsBusy());
        EXPECT_EQ(v.ResultModules(), 0);
    }
}

}  // namespace

namespace {

// Clicks the options button and gives the popup, or null if none was made. The view lives in the
// calling thread, so invokeMethod runs the click at once; the event pass then handles what the
// click has posted.
QFrame* OpenOptions(TfmBookSearch& v)
{
    QMetaObject::invokeMethod(&v, [&v] { v.findChild<QToolButton*>(u"cmdOptions"_s)->click(); });
    QCoreApplication::processEvents();
    return v.findChild<QFrame*>(u"frmBookSearchOptions"_s);
}

TEST(BookSearchViewOptionsPopup, OnlyReferencesDisablesTheWordOptionsAndNothingToSearchInAsksAgain)
{
    TfmBookSearch v(nullptr, nullptr);
    v.Options().PreviewOptions = true;
    QFrame* form = OpenOptions(v);
    ASSERT_TRUE(form);
    auto* only = form->findChild<QCheckBox*>(u"chkOnlyBibleRefs"_s);
    only->setChecked(true);
    for (const char* name : {"chkIgnoreCase", "chkWholeWords", "chkIgnoreDiacritics", "chkIgnorePunctuation"})
        EXPECT_FALSE(form->findChild<QCheckBox*>(QString::fromUtf8(name))->isEnabled()) << name;
    form->close();
    // The options are read only after the form has closed and pending events have run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.Options().OnlyBibleRefSearch);
    EXPECT_FALSE(v.OptionsText().contains(u"Ignore"_s)) << v.OptionsText().toStdString();

    form = OpenOptions(v);
    ASSERT_TRUE(form);
    form->findChild<QCheckBox*>(u"chkContent"_s)->setChecked(false);
    // With Content off as well, nothing is left to search in, which is what makes the form come
    // back after closing.
    form->findChild<QCheckBox*>(u"chkSubjects"_s)->setChecked(false);
    form->close();
    QDeadlineTimer deadline(5000);
    QFrame* again = nullptr;
    while (!deadline.hasExpired() && !(again && again->isVisible())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The closed form may still be a child under the same name, so the new one is recognised
        // by its different address.
        for (QFrame* f : v.findChildren<QFrame*>(u"frmBookSearchOptions"_s))
            if (f != form)
                again = f;
    }
    ASSERT_TRUE(again && again->isVisible()) << "the options open again until something is searched in";
    again->findChild<QCheckBox*>(u"chkSubjects"_s)->setChecked(true);
    again->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.Options().Subjects);
    // Content was unticked in the earlier form, so its being off here shows that the reopened form
    // kept that state.
    EXPECT_FALSE(v.Options().Content);
}

}  // namespace

namespace {

TEST(BookSearchViewInput, GreekInAnUncommonFontGetsTheAutomaticSize)
{
    struct Case {
        const char* font;
        const char* text;
        bool autoSize;
        bool larger;
    };
    // Greek text in Cardo grows although the option is off, while the same text in Tahoma or Latin
    // text in Cardo does not. The last case shows that the option alone is enough for plain Latin
    // text.
    for (const Case& c : {Case{"Cardo", "ἀγάπη", false, true}, Case{"Tahoma", "ἀγάπη", false, false},
                          Case{"Cardo", "love", false, false}, Case{"Tahoma", "love", true, true}}) {
        SCOPED_TRACE(std::string(c.font) + " " + c.text);
        TfmBookSearch v(nullptr, nullptr);
        auto* input = v.findChild<QLineEdit*>(u"rvInput"_s);
        QFont f = input->font();
        f.setFamily(QString::fromUtf8(c.font));
        // The font goes in before the text, so that the size is worked out for the family under
        // test.
        input->setFont(f);
        v.Options().AutoSizeFont = c.autoSize;
        v.SetInputText(QString::fromUtf8(c.text));
        QCoreApplication::processEvents();
        // 10 points is the dividing line, so in the two cases that expect no growth the input has
        // to stay at 10 or below.
        EXPECT_EQ(input->font().pointSize() > 10, c.larger) << input->font().pointSize();
    }
}

}  // namespace
