#include "uFrmAddXref.h"

#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvVerseSelectEdit.h"
#include "qvXrefWindowsFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class AddXref : public qvtest::XrefWindowsTest {
protected:
    void SetUp() override
    {
        XrefWindowsTest::SetUp();
        w = TfrmAddXref::CreateIfNeeded();
    }
    void TearDown() override
    {
        TfrmAddXref::OnOrganizeXrefs = nullptr;
        FreeAddXrefWindow();
        XrefWindowsTest::TearDown();
    }
    void Prepare() { w->Prepare(vols[0], _BCV(qvtest::V(43, 3, 16)), u"tlbx.fmBibleView1"_s); }
    QStringList Offered() const
    {
        QStringList names;
        for (int i = 0; i < w->cmbSets->count(); ++i)
            names += w->cmbSets->itemText(i);
        return names;
    }
    // The reader types text and takes the first candidate.
    void Pick(const QString& text)
    {
        TRefPickLines items;
        w->txtVRefFromPopulate(text, items);
        ASSERT_FALSE(items.isEmpty()) << text.toStdString();
        w->txtVRefFromSelectedItem(items, 0);
    }

    TfrmAddXref* w = nullptr;
};

TBCV Spanned(int index, int span)
{
    TBCV b = _BCV(index);
    b.setSpan(uint8_t(span));
    return b;
}

// The typed target becomes the first verse and the number of further
// verses; more than 256 verses are refused
// with the message and leave OK disabled.
TEST_F(AddXref, ATypedTargetIsStoredAsItsFirstVerseAndSpan)
{
    using qvtest::V;
    NewSet(u"Mine"_s, u"mine.xrefs.qvm"_s);
    const struct {
        const char* typed;
        TBCV target;  // 0: refused
        QString shown;
        bool tooBig;
    } cases[] = {
        {"Jn 3:16-18", Spanned(V(43, 3, 16), 2), u"John 3:16-18"_s, false},
        {"Jn 3:16", Spanned(V(43, 3, 16), 0), u"John 3:16"_s, false},
        // Genesis 1 to 9 hold 235 verses: 10:1 is the 236th after 1:1.
        {"Gen 1:1-10:1", Spanned(V(1, 1, 1), 235), u"Genesis 1:1-10:1"_s, false},
        {"Gen 1:1-10:32", BCV0, u"Genesis 1:1-10:32"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Prepare();
        QStringList told;
        TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
            told += text;
            return IDOK;
        });
        Pick(QString::fromUtf8(c.typed));
        EXPECT_EQ(w->FBCV.val, c.target.val);
        EXPECT_EQ(w->cmdOK->isEnabled(), !c.target.isZero());
        EXPECT_EQ(w->txtVRefFrom->text(), c.shown);
        EXPECT_EQ(told, c.tooBig ? QStringList{u"Verse range cannot exceed 255 consecutive verses"_s} : QStringList{});
    }
    // A refused pick after a good one takes the good one's place.
    Prepare();
    Pick(u"Jn 3:16"_s);
    TScopedMessageBoxHook quiet([](const QString&, const QString&, unsigned) { return IDOK; });
    Pick(u"Gen 1:1-20:1"_s);
    EXPECT_TRUE(w->FBCV.isZero());
    EXPECT_FALSE(w->cmdOK->isEnabled());
}

// Ranges that are no place, or run backwards, never give a span.
TEST_F(AddXref, TargetOfRefusesBackwardRangesAndNoPlace)
{
    using qvtest::V;
    const struct {
        const char* name;
        TBCVR range;
        TBCV target;
        bool tooBig;
    } cases[] = {
        {"backwards", _BCVR(_BCV(V(43, 3, 18)), _BCV(V(43, 3, 16))), BCV0, false},
        {"backwards across chapters", _BCVR(_BCV(V(43, 4, 1)), _BCV(V(43, 3, 16))), BCV0, false},
        {"nothing", TBCVR{}, BCV0, false},
        {"a verse beyond its chapter", _BCVR(_BCV(43, 3, 99)), BCV0, false},
        {"end 0", TBCVR{_BCV(V(43, 3, 16)), BCV0}, Spanned(V(43, 3, 16), 0), false},
        {"a chapter", _BCVR(_BCV(43, 3, 0)), Spanned(V(43, 3, 1), 35), false},
        {"256 verses", _BCVR(_BCV(V(1, 1, 1)), _BCV(V(1, 1, 1) + 255)), Spanned(V(1, 1, 1), 255), false},
        {"257 verses", _BCVR(_BCV(V(1, 1, 1)), _BCV(V(1, 1, 1) + 256)), BCV0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool tooBig = false;
        EXPECT_EQ(TfrmAddXref::TargetOf(c.range, tooBig).value_or(BCV0).val, c.target.val);
        EXPECT_EQ(tooBig, c.tooBig);
    }
}

// The verse menu of the box chooses one verse.
TEST_F(AddXref, AVerseFromTheMenuIsTheTarget)
{
    NewSet(u"Mine"_s, u"mine.xrefs.qvm"_s);
    Prepare();
    EXPECT_EQ(w->lblVerse->text(), u"John 3:16"_s);
    EXPECT_FALSE(w->cmdOK->isEnabled());
    w->txtVRefFromVerseClick(45, 5, 8);
    EXPECT_EQ(w->FBCV, _BCV(45, 5, 8));
    EXPECT_EQ(w->txtVRefFrom->text(), u"Romans 5:8"_s);
    EXPECT_TRUE(w->cmdOK->isEnabled());
    // Typing in the box again forgets the target until one is picked.
    w->txtVRefFrom->setFocus();
    QTest::keyClick(w->txtVRefFrom, Qt::Key_Backspace);
    EXPECT_TRUE(w->FBCV.isZero());
    EXPECT_FALSE(w->cmdOK->isEnabled());
}

// Only writable sets are offered; the set used last is chosen again, the
// first when the key names none, and none when it names a set no longer
// offered.
TEST_F(AddXref, TheSetUsedLastIsChosenAgain)
{
    const TBXrefs* a = NewSet(u"A"_s, u"a.xrefs.qvm"_s);
    const TBXrefs* b = NewSet(u"B"_s, u"b.xrefs.qvm"_s);
    const TBXrefs* r = NewReadOnlySet(u"R"_s, u"r.xrefs.qvm"_s);
    ASSERT_TRUE(r->GetIsReadOnly());
    const struct {
        const char* name;
        QString key;
        int chosen;
    } cases[] = {
        {"no key", QString(), 0},
        {"a set offered", b->ID(), 1},
        {"a read-only set", r->ID(), -1},
        {"a set that is gone", u"gone.xrefs.qvm-xrefs"_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile->WriteString(u"general"_s, u"xrefs.selected.set"_s, c.key);
        Prepare();
        EXPECT_EQ(Offered(), (QStringList{u"A"_s, u"B"_s}));
        EXPECT_EQ(w->cmbSets->currentIndex(), c.chosen);
    }
    // OK with none chosen takes the first and remembers it.
    w->txtVRefFromVerseClick(45, 5, 8);
    w->cmdOKClick();
    EXPECT_TRUE(w->OK);
    EXPECT_TRUE(w->RefreshViews);
    EXPECT_EQ(w->GetXREFs(), a);
    EXPECT_EQ(iniFile->ReadString(u"general"_s, u"xrefs.selected.set"_s, QString()), a->ID());
}

// "Organize..." opens the set manager, then offers the writable sets anew
// and chooses the first.
TEST_F(AddXref, OrganizeListsTheWritableSetsAgain)
{
    NewSet(u"A"_s, u"a.xrefs.qvm"_s);
    const TBXrefs* b = NewSet(u"B"_s, u"b.xrefs.qvm"_s);
    iniFile->WriteString(u"general"_s, u"xrefs.selected.set"_s, b->ID());
    Prepare();
    EXPECT_EQ(w->cmbSets->currentIndex(), 1);
    int organized = 0;
    TfrmAddXref::OnOrganizeXrefs = [&] {
        ++organized;
        g_UserDataManager->DeleteXRefs(g_UserDataManager->XRefsFromID(b->ID()));
        NewReadOnlySet(u"R"_s, u"r.xrefs.qvm"_s);
        NewSet(u"C"_s, u"c.xrefs.qvm"_s);
    };
    w->cmdOrganizeClick();
    EXPECT_EQ(organized, 1);
    EXPECT_EQ(Offered(), (QStringList{u"A"_s, u"C"_s}));
    EXPECT_EQ(w->cmbSets->currentIndex(), 0);
    EXPECT_EQ(w->GetXREFs()->Description(), u"A"_s);
}

}  // namespace
