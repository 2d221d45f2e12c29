#include "uFrmDelXRef.h"

#include "qvXrefWindowsFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class DelXRef : public qvtest::XrefWindowsTest {
protected:
    void TearDown() override
    {
        FreeDelXRefWindow();
        XrefWindowsTest::TearDown();
    }
    // The listed sets, "*" after each checked one.
    QString Listed(const TfrmDelXRef& w) const
    {
        QStringList rows;
        for (int i = 0; i < w.lstXRefs->count(); ++i)
            rows += w.lstXRefs->item(i)->text() + (w.lstXRefs->item(i)->checkState() == Qt::Checked ? u"*"_s : u""_s);
        return rows.join(u' ');
    }
};

// The writable sets that hold the pair are offered, checked when the view
// shows them; OK follows the checks and deletes from the checked sets only.
TEST_F(DelXRef, ChecksFollowTheViewsSetsAndOKDeletesFromTheCheckedOnes)
{
    using qvtest::V;
    TBCV target = _BCV(V(45, 5, 8));
    target.setSpan(2);
    const TBCVR pair{_BCV(V(43, 3, 16)), target};
    TBXrefs* shown = NewSet(u"Shown"_s, u"shown.xrefs.qvm"_s);
    TBXrefs* hidden = NewSet(u"Hidden"_s, u"hidden.xrefs.qvm"_s);
    TBXrefs* other = NewSet(u"Other"_s, u"other.xrefs.qvm"_s);
    for (TBXrefs* s : {shown, hidden})
        ASSERT_TRUE(s->AddXRef(pair.fBCV, pair.tBCV));
    ASSERT_TRUE(other->AddXRef(pair.fBCV, _BCV(V(45, 5, 8))));  // another span: another pair
    const TBXrefs* readOnly = NewReadOnlySet(u"ReadOnly"_s, u"ro.xrefs.qvm"_s, {pair});
    ASSERT_TRUE(readOnly->Contains(pair));

    TfrmDelXRef* w = TfrmDelXRef::CreateIfNeeded();
    w->BCVR = pair;
    w->SetVisibleXRefs({shown, other});
    w->FormShow();
    EXPECT_EQ(w->lblXref->text(), u"John 3:16 > Romans 5:8-10"_s);
    EXPECT_EQ(Listed(*w), u"Shown* Hidden"_s);
    EXPECT_TRUE(w->cmdOK->isEnabled());

    const struct {
        const char* name;
        int row;
        Qt::CheckState state;
        QString listed;
        bool ok;
    } steps[] = {
        {"nothing checked", 0, Qt::Unchecked, u"Shown Hidden"_s, false},
        {"the set the view does not show", 1, Qt::Checked, u"Shown Hidden*"_s, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        w->lstXRefs->item(s.row)->setCheckState(s.state);
        EXPECT_EQ(Listed(*w), s.listed);
        EXPECT_EQ(w->cmdOK->isEnabled(), s.ok);
    }
    w->cmdOKClick();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(shown->Contains(pair));
    EXPECT_FALSE(hidden->Contains(pair));
    EXPECT_TRUE(other->Contains({pair.fBCV, _BCV(V(45, 5, 8))}));

    // Shown again for the same pair: only the set that still holds it.
    w->SetVisibleXRefs({});
    w->FormShow();
    EXPECT_EQ(Listed(*w), u"Shown"_s);
    EXPECT_FALSE(w->cmdOK->isEnabled());
}

}  // namespace
