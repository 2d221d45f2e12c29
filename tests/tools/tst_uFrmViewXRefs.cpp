/*
 * Loads small sets of cross references into the viewer window and checks the tree, the column
 * titles, the statistics, deleting and the hover preview. A test adds source and target pairs to a
 * TBXrefs in a temporary directory, hands the set over with SetXRefs, then reads the results back
 * through the item model and the labels. Tree nodes fetch their children on demand, so the
 * fixture's helpers fetch before they read. Pairs must be in the set before SetXRefs is called.
 * Scoped hooks answer the message boxes, and a fake tip window records what a preview displays.
 */
#include "uFrmViewXRefs.h"

#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvToolsFixture.h"
#include "qvVirtualStringTreeEx.h"
#include "qvXrefs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The parts are narrowed to uint8_t, so each argument must lie between 0 and 255. The span counts
// the verses after the first: Vx(43, 3, 16, 2) is displayed as John 3:16-18.
TBCV Vx(int b, int c, int v, int span = 0)
{
    TBCV bcv = _BCV(uint8_t(b), uint8_t(c), uint8_t(v));
    bcv.setSpan(uint8_t(span));
    return bcv;
}

// The tip window as a test sees it: what it was last given.
class TXRefsFakeTip : public ITipWindow {
public:
    bool GetCanRender() const override { return true; }
    bool IsActiveWindow() const override { return false; }
    bool IsVisible() const override { return shown; }
    QRect Geometry() const override { return {}; }
    // Each preparation destroys the previous document, so a reference obtained from Content()
    // earlier must not be used afterwards.
    void PrepareFor(TTipsContentType) override { doc = std::make_unique<TRichDoc>(NewBibleStyleSheet()); }
    TRichDoc& Content() override { return *doc; }
    // The text is copied at the moment of display, so it can still be checked after the document
    // is replaced.
    void DisplayMe(QWidget*) override
    {
        ++displays;
        shown = true;
        text = doc->toPlainText();
    }
    void HideMe(int) override { shown = false; }
    void ActivateWindow() override {}
    void BindLinkClick(TfmBibleView*) override {}
    void SetCacheTID(qint64) override {}
    qint64 CacheTID() const override { return 0; }
    void SetAnchor(const QString&) override {}

    // Filled from the start because Content() dereferences it, even when PrepareFor has not been
    // called yet.
    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    bool shown = false;
    // Hiding does not reset the count; a test compares it before and after a step.
    int displays = 0;
    QString text;
};

class ViewXRefs : public qvtest::ToolsTest {
protected:
    // The base goes first because it provides the ini file and the volumes the tests use. If the
    // temporary directory is invalid, the assertion ends the setup and the test body is skipped,
    // while TearDown still runs and finds null pointers, which reset() accepts.
    void SetUp() override
    {
        ToolsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        xrefs = std::make_unique<TBXrefs>(dir.filePath(u"my.xrefs.qvm"_s), u"My set"_s, true, u"xrefs"_s);
        frm = std::make_unique<TfrmViewXRefs>();
    }
    // The window goes before the set, since SetXRefs was given a raw pointer to it, and both go
    // before the base's environment.
    void TearDown() override
    {
        frm.reset();
        xrefs.reset();
        ToolsTest::TearDown();
    }

    // A failed assertion leaves this helper but not the calling test, which is marked as failed
    // and carries on with the remaining pairs missing.
    void Add(const QList<TBCVR>& pairs)
    {
        for (const TBCVR& p : pairs)
            ASSERT_TRUE(xrefs->AddXRef(p.fBCV, p.tBCV));
    }

    QAbstractItemModel* Model() const { return frm->vt->model(); }
    // Books are numbered from 1 and rows from 0, so Book(40), Matthew, is row 39.
    QModelIndex Book(int b) const { return Model()->index(b - 1, 0); }
    // The node's children as displayed, fetched first.
    QStringList Kids(const QModelIndex& node) const
    {
        if (Model()->canFetchMore(node))
            Model()->fetchMore(node);
        QStringList out;
        for (int r = 0; r < Model()->rowCount(node); ++r)
            out << Model()->index(r, 0, node).data().toString();
        return out;
    }
    // Kids is called just for its fetch; before that the row may not exist and the index would be
    // invalid. The row is a position among the children shown, not a chapter or verse number: with
    // chapter 1 gone, chapter 2 is row 0.
    QModelIndex Kid(const QModelIndex& node, int row) const
    {
        Kids(node);
        return Model()->index(row, 0, node);
    }
    // The cells of a verse node: its caption, then its targets.
    QStringList Cells(const QModelIndex& verse) const
    {
        QStringList out;
        for (int c = 0; c < Model()->columnCount(); ++c)
            out << verse.siblingAtColumn(c).data().toString();
        return out;
    }
    QStringList Headers() const
    {
        QStringList out;
        for (int c = 0; c < Model()->columnCount(); ++c)
            out << Model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // In label order: total, Old Testament, New Testament, books, chapters, verses, then the
    // averages per book, chapter and verse.
    QStringList Stats() const
    {
        QStringList out;
        for (QLabel* l : {frm->l1, frm->l2, frm->l3, frm->l4, frm->l5, frm->l6, frm->l7, frm->l8, frm->l9})
            out << l->text();
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<TBXrefs> xrefs;
    std::unique_ptr<TfrmViewXRefs> frm;
};

}  // namespace

TEST_F(ViewXRefs, ColumnsStatisticsAndTree)
{
    // Genesis 1:1 has seven targets, the busiest verse.
    for (int v = 1; v <= 7; ++v)
        Add({{Vx(1, 1, 1), Vx(43, 3, v)}});
    // Genesis 2:1 gets its targets out of Bible order, John before the Psalm, to show that the
    // cells are sorted.
    Add({{Vx(1, 2, 1), Vx(43, 3, 16, 2)}, {Vx(1, 2, 1), Vx(19, 23, 1)}, {Vx(40, 5, 3), Vx(1, 1, 1)}});
    frm->SetXRefs(xrefs.get());

    // The busiest verse sets the width for the whole tree: seven targets give seven numbered
    // columns after the tree column.
    EXPECT_EQ(Headers(), (QStringList{u"My set"_s, u"(1)"_s, u"(2)"_s, u"(3)"_s, u"(4)"_s, u"(5)"_s, u"(6)"_s,
                                      u"(7)"_s}));
    // Total, OT, NT, books, chapters, verses; the averages rounded.
    EXPECT_EQ(Stats(), (QStringList{u"10"_s, u"9"_s, u"1"_s, u"2"_s, u"3"_s, u"3"_s, u"5"_s, u"3"_s, u"3"_s}));

    ASSERT_EQ(Model()->rowCount(), 66);
    EXPECT_EQ(Book(1).data().toString(), u"Genesis [9]"_s);
    EXPECT_EQ(Book(40).data(TfrmViewXRefs::CountTextRole).toString(), u"[1]"_s);
    EXPECT_FALSE(Model()->hasChildren(Book(2)));
    // A book without cross references is drawn in the disabled colour.
    EXPECT_EQ(Book(2).data(Qt::ForegroundRole).value<QColor>(), ToQColor(frm->vt->Colors().DisabledColor));
    EXPECT_FALSE(Book(1).data(Qt::ForegroundRole).isValid());

    EXPECT_EQ(Kids(Book(1)), (QStringList{u"1 [7]"_s, u"2 [2]"_s}));
    const QModelIndex verse = Kid(Kid(Book(1), 1), 0);
    // Psalms is book 19 and John book 43, so the Psalm comes first although it was added second.
    // Cells past the verse's last target are empty strings.
    EXPECT_EQ(Cells(verse), (QStringList{u"1 [2]"_s, u"Ps 23:1"_s, u"John 3:16-18"_s, u""_s, u""_s, u""_s, u""_s,
                                         u""_s}));
    // Selecting a node names it in the tree column's title.
    const struct {
        QModelIndex node;
        QString title;
    } picks[] = {{Book(1), u"Genesis"_s}, {Kid(Book(1), 1), u"Genesis 2"_s}, {verse, u"Genesis 2:1"_s}};
    for (const auto& p : picks) {
        frm->vt->setCurrentIndex(p.node);
        EXPECT_EQ(Model()->headerData(0, Qt::Horizontal).toString(), p.title);
    }

    // Targets in blue, a lighter one on a dark list.
    const struct {
        TColor list;
        QColor target;
    } colors[] = {{RGB(255, 255, 255), QColor(0, 0, 206)}, {RGB(0, 0, 0), QColor(98, 204, 255)}};
    for (const auto& c : colors) {
        frm->vt->SetCustomColorBool(true);
        frm->vt->SetCustomColor(c.list);
        // The set is loaded again after the colour change, and the node is looked up anew, because
        // a plain QModelIndex must not be kept across a change of the model.
        frm->SetXRefs(xrefs.get());
        EXPECT_EQ(Kid(Kid(Book(1), 1), 0).siblingAtColumn(1).data(Qt::ForegroundRole).value<QColor>(), c.target);
    }
}

TEST_F(ViewXRefs, AnEmptySetShowsOnlyTheTreeColumn)
{
    frm->SetXRefs(xrefs.get());
    EXPECT_EQ(Headers(), QStringList{u"My set"_s});
    // With no books, chapters or verses to divide by, the averages are dashes.
    EXPECT_EQ(Stats(), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"-"_s, u"-"_s, u"-"_s}));
    EXPECT_EQ(Book(1).data().toString(), u"Genesis [0]"_s);
    // A node without pairs offers nothing to delete, so the choice is refused.
    EXPECT_FALSE(frm->ChooseXRef2Del(Book(1), 0));
}

TEST_F(ViewXRefs, DeletesUpdateTheNodesAndTheirCounts)
{
    // Each case starts from five pairs: two on Genesis 1:1, one each on 1:2, 2:1 and Matthew 5:3.
    // Column 0 stands for everything under the node, a higher column for that one target. Deleting
    // all of Genesis asks about 4 and leaves 1, since Matthew's pair stays although it points to
    // Genesis.
    const struct {
        const char* label;
        // The node: chapter row and verse row of Genesis, -1 for none.
        int chapter, verse, column;
        int asked;
        QStringList chapters;  // of Genesis afterwards
        QStringList versesOf1;  // of Genesis 1 afterwards (when it stays)
        QString genesis;
        QString total;
    } cases[] = {
            {"the only target of the only verse of a chapter", 1, 0, 1, 1, {u"1 [3]"_s}, {u"1 [2]"_s, u"2 [1]"_s},
             u"Genesis [3]"_s, u"4"_s},
            {"one target of two", 0, 0, 2, 1, {u"1 [2]"_s, u"2 [1]"_s}, {u"1 [1]"_s, u"2 [1]"_s}, u"Genesis [3]"_s,
             u"4"_s},
            {"a whole verse", 0, 0, 0, 2, {u"1 [1]"_s, u"2 [1]"_s}, {u"2 [1]"_s}, u"Genesis [2]"_s, u"3"_s},
            {"a whole chapter", 0, -1, 0, 3, {u"2 [1]"_s}, {}, u"Genesis [1]"_s, u"2"_s},
            {"a whole book", -1, -1, 0, 4, {}, {}, u"Genesis [0]"_s, u"1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        xrefs->DeleteAll();
        Add({{Vx(1, 1, 1), Vx(43, 3, 16)}, {Vx(1, 1, 1), Vx(2, 1, 1)}, {Vx(1, 1, 2), Vx(19, 23, 1)},
             {Vx(1, 2, 1), Vx(40, 5, 3)}, {Vx(40, 5, 3), Vx(1, 1, 1)}});
        frm->SetXRefs(xrefs.get());
        QModelIndex node = Book(1);
        if (c.chapter >= 0)
            node = Kid(node, c.chapter);
        if (c.verse >= 0)
            node = Kid(node, c.verse);
        // The choice must succeed first: it records what cmdDeleteClick then deletes.
        ASSERT_TRUE(frm->ChooseXRef2Del(node, c.column));

        QStringList asked;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            asked << text;
            return IDOK;
        });
        frm->cmdDeleteClick();
        // One message means the question alone; a failed delete would add a second.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(u"You are about to delete %1 cross-reference(s)"_s.arg(c.asked))) << asked[0].toStdString();
        EXPECT_TRUE(frm->RefreshViews);
        EXPECT_EQ(Book(1).data().toString(), c.genesis);
        EXPECT_EQ(Kids(Book(1)), c.chapters);
        // Skipped when chapter 1 is gone, because row 0 would then be chapter 2 or nothing.
        if (!c.versesOf1.isEmpty()) {
            EXPECT_EQ(Kids(Book(1).model()->index(0, 0, Book(1))), c.versesOf1);
        }
        EXPECT_EQ(Book(1).model()->hasChildren(Book(1)), !c.chapters.isEmpty());
        EXPECT_EQ(frm->l1->text(), c.total);
    }
}

TEST_F(ViewXRefs, ADeclinedOrFailedDeleteKeepsTheNodes)
{
    const struct {
        const char* label;
        int column;      // on the verse Genesis 1:1
        int answer;      // to the question
        bool goneBehind;  // the rows vanished meanwhile: the delete removes none
        QString told;
    } cases[] = {
            {"declined", 1, IDCANCEL, false, QString()},
            {"one target failed", 1, IDOK, true, u"Failed to delete cross-reference. Please, report this error"_s},
            {"a verse failed", 0, IDOK, true, u"Failed to delete cross-references. Please, report this error"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        xrefs->DeleteAll();
        Add({{Vx(1, 1, 1), Vx(43, 3, 16)}});
        frm->SetXRefs(xrefs.get());
        const QModelIndex verse = Kid(Kid(Book(1), 0), 0);
        ASSERT_EQ(Cells(verse), (QStringList{u"1 [1]"_s, u"John 3:16"_s}));
        ASSERT_TRUE(frm->ChooseXRef2Del(verse, c.column));
        // Emptying the set after the choice leaves the delete with nothing to remove, which takes
        // the failure path.
        if (c.goneBehind)
            xrefs->DeleteAll();
        QStringList texts;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            texts << text;
            // The first box is the question and gets the case's answer; a later one is the failure
            // notice and is just acknowledged.
            return texts.size() == 1 ? c.answer : IDOK;
        });
        frm->cmdDeleteClick();
        EXPECT_EQ(texts.size() > 1 ? texts[1] : QString(), c.told);
        EXPECT_FALSE(frm->RefreshViews);
        // The set may be empty by now, yet the tree keeps its node and count: it changes after a
        // successful removal, not after a failed one.
        EXPECT_EQ(Book(1).data().toString(), u"Genesis [1]"_s);
        EXPECT_EQ(Cells(Kid(Kid(Book(1), 0), 0)), (QStringList{u"1 [1]"_s, u"John 3:16"_s}));
    }
}

TEST_F(ViewXRefs, TheRightButtonChoosesOnlyInAWritableSet)
{
    Add({{Vx(1, 1, 1), Vx(43, 3, 16, 2)}});
    frm->SetXRefs(xrefs.get());
    frm->resize(600, 400);
    frm->show();
    const QModelIndex verse = Kid(Kid(Book(1), 0), 0);
    // The window must be shown and both parents expanded, or the verse's cell has no rectangle to
    // click in.
    frm->vt->expand(Book(1));
    frm->vt->expand(verse.parent());
    const QRect cell = frm->vt->visualRect(verse.siblingAtColumn(1));
    ASSERT_TRUE(cell.isValid());
    const auto rightClick = [&] {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(cell.center()),
                            frm->vt->viewport()->mapToGlobal(QPointF(cell.center())), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the menu and the choice can be checked as soon as it
        // returns.
        QCoreApplication::sendEvent(frm->vt->viewport(), &release);
    };
    // Read-only runs first, while nothing has been chosen yet, so an empty xref2del shows that the
    // click was ignored.
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        frm->SetReadOnly(readOnly);
        rightClick();
        EXPECT_EQ(frm->mnuPopup->isVisible(), !readOnly);
        EXPECT_EQ(frm->xref2del.fBCV, readOnly ? TBCV{} : Vx(1, 1, 1));
        EXPECT_EQ(frm->xref2del.tBCV, readOnly ? TBCV{} : Vx(43, 3, 16, 2));
        frm->mnuPopup->hide();
    }
}

TEST_F(ViewXRefs, StatisticsAndPreviewSettings)
{
    Add({{Vx(1, 1, 1), Vx(43, 3, 16)}});
    // Hiding and showing write the key; a set loaded with it on starts hidden.
    frm->SetXRefs(xrefs.get());
    EXPECT_FALSE(frm->grpStats->isHidden());
    frm->cmdHideStatsClick();
    EXPECT_TRUE(frm->grpStats->isHidden());
    EXPECT_TRUE(frm->cmdHideStats->isHidden());
    EXPECT_FALSE(frm->cmdShowStats->isHidden());
    EXPECT_TRUE(iniFile->ReadBool(u"general"_s, u"xrefs.viewer.hide.stats"_s, false));
    // A second window shows that the hidden state comes from the ini file and not from the first
    // window.
    TfrmViewXRefs second;
    second.SetXRefs(xrefs.get());
    EXPECT_TRUE(second.grpStats->isHidden());
    second.cmdShowStatsClick();
    EXPECT_FALSE(second.grpStats->isHidden());
    EXPECT_FALSE(iniFile->ReadBool(u"general"_s, u"xrefs.viewer.hide.stats"_s, true));

    // The preview box: checked by the key, and only with a Bible.
    const struct {
        bool bible;
        const char* key;  // null: not written
        bool checked, enabled;
    } cases[] = {
            {false, nullptr, false, false},
            {true, nullptr, true, true},
            {true, "0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bible ? "Bible" : "none") + (c.key ? c.key : "-"));
        if (c.key)
            iniFile->WriteString(u"general"_s, u"xrefs.viewer.popup"_s, QString::fromUtf8(c.key));
        TfrmViewXRefs f;
        f.Volume = c.bible ? vols[0] : nullptr;
        f.SetXRefs(xrefs.get());
        EXPECT_EQ(f.chkPopupVerses->isChecked(), c.checked);
        EXPECT_EQ(f.chkPopupVerses->isEnabled(), c.enabled);
    }
    TfrmViewXRefs f;
    f.Volume = vols[0];
    f.SetXRefs(xrefs.get());
    // The key is still "0" from the last case, so the box starts cleared and one click turns it
    // on.
    f.chkPopupVerses->click();
    EXPECT_TRUE(iniFile->ReadBool(u"general"_s, u"xrefs.viewer.popup"_s, false));
}

TEST_F(ViewXRefs, HoverPreviewsTheSourceOrTheTarget)
{
    auto tip = std::make_shared<TXRefsFakeTip>();
    TReaderLinkServices services;
    services.TipWindow = tip;
    TScopedReaderLinkServices binding(std::move(services));

    Add({{Vx(1, 1, 1), Vx(43, 3, 16)}});
    frm->Volume = vols[0];
    frm->SetXRefs(xrefs.get());
    const QModelIndex verse = Kid(Kid(Book(1), 0), 0);
    // The cases build on each other: "the same again" expects no display because the row before it
    // has just shown that target. Moving to the source changes the range, so the tip is displayed
    // again.
    const struct {
        const char* label;
        QModelIndex cell;
        bool shown;
        TBCVR range;
        const char* text;
    } cases[] = {
            {"a book", Book(1), false, {}, nullptr},
            {"the target", verse.siblingAtColumn(1), true, {Vx(43, 3, 16), TBCV{}}, "For God so loved the world (AAA)"},
            {"the same again", verse.siblingAtColumn(1), false, {}, nullptr},
            {"the source", verse, true, {Vx(1, 1, 1), TBCV{}}, "Verse 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int before = tip->displays;
        EXPECT_EQ(frm->PreviewCell(c.cell), c.shown);
        EXPECT_EQ(tip->displays, before + (c.shown ? 1 : 0));
        if (c.shown) {
            // The cached range and volume are compared only after a display, as a refused preview
            // has no range to expect. A single verse has an empty TBCV as its end.
            EXPECT_TRUE(_BCVRsSame(tip->CacheBCVR, c.range));
            EXPECT_EQ(tip->CacheVol, vols[0]);
            EXPECT_TRUE(tip->text.contains(QString::fromUtf8(c.text))) << tip->text.toStdString();
        }
    }
}
