#include "uFrmHyperlink.h"

#include "qvColorButton.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvMemIniFile.h"
#include "qvModuleFormat.h"
#include "qvPopupForm.h"
#include "qvRenderServices.h"
#include "qvSubjectIndex.h"
#include "qvBookTopics.h"
#include "qvTestModules.h"
#include "qvToolsFixture.h"
#include "qvURLs.h"
#include "qvVerseSelectEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// Link texts on their own

TEST(HyperlinkURL, LinkForms)
{
    // An empty second part means a single verse and is written as 43.3.16; the range below is
    // written as 43.3.16-43.3.18.
    const TBCVR john316{_BCV(43, 3, 16), {}};
    const TBCVR entry{_BCV(43, 3, 16), _BCV(43, 3, 18)};
    using L = HyperlinkURL::TTopicLink;
    // The links are filled by position: kind, module id, self, verse range, subject, whether to
    // use the topic id, topic id, popup mode, first and second bookmark. Popup mode 1 is the
    // default and left out of the text, while 0 and 2 are written. A second bookmark of _NEXT_
    // becomes a bare trailing dash, as in #b1-.
    const struct {
        const char* what;
        QString url;
        QString expected;
    } cases[] = {
        {"default Bible, popup 1", HyperlinkURL::BibleURL({}, john316, 1), u"qv://bible.*?id=43.3.16"_s},
        {"default Bible, popup 0", HyperlinkURL::BibleURL({}, john316, 0), u"qv://bible.*?id=43.3.16&popup=0"_s},
        {"named Bible, range, popup 2", HyperlinkURL::BibleURL(u"KJV"_s, entry, 2),
         u"qv://bible.KJV?id=43.3.16-43.3.18&popup=2"_s},
        {"Bible title escaped", HyperlinkURL::BibleURL(u"A?B#C"_s, john316, 1), u"qv://bible.A%3FB%23C?id=43.3.16"_s},
        {"commentary entry by id, bookmark to the next",
         HyperlinkURL::TopicURL(L{mtCmt, u"mycmt"_s, false, entry, {}, true, 6, 1, u"b1"_s, u"_NEXT_"_s}),
         u"qv://cmt.mycmt?tid=6#b1-"_s},
        {"commentary entry, bookmark alone",
         HyperlinkURL::TopicURL(L{mtCmt, u"mycmt"_s, false, entry, {}, true, 6, 1, u"b1"_s, {}}),
         u"qv://cmt.mycmt?tid=6#b1"_s},
        {"commentary entry by range, passage",
         HyperlinkURL::TopicURL(L{mtCmt, u"mycmt"_s, false, entry, {}, false, 6, 0, u"b1"_s, u"b2"_s}),
         u"qv://cmt.mycmt?t=43.3.16-43.3.18&popup=0#b1-b2"_s},
        {"subject escaped", HyperlinkURL::TopicURL(L{mtDct, u"d"_s, false, {}, u"a&b=c"_s, false, 2, 1, {}, {}}),
         u"qv://dct.d?t=a%26b%3Dc"_s},
        {"topic id leaves the subject out",
         HyperlinkURL::TopicURL(L{mtDct, u"d"_s, false, {}, u"a&b=c"_s, true, 2, 1, {}, {}}), u"qv://dct.d?tid=2"_s},
        {"self has no kind prefix", HyperlinkURL::TopicURL(L{mtDct, u"d"_s, true, {}, u"x"_s, true, 2, 2, {}, {}}),
         u"qv://[self]?tid=2&popup=2"_s},
        {"module id escaped", HyperlinkURL::TopicURL(L{mtBook, u"m?x&y#z"_s, false, {}, {}, true, 4, 1, {}, {}}),
         u"qv://bk.m%3Fx%26y%23z?tid=4"_s},
        {"bookmark names escaped beyond link values",
         HyperlinkURL::TopicURL(L{mtDct, u"d"_s, false, {}, {}, true, 2, 1, u"a-b:c d"_s, u"e.f=g"_s}),
         u"qv://dct.d?tid=2#a%2Db%3Ac%20d-e%2Ef%3Dg"_s},
        {"media and plans", HyperlinkURL::TopicURL(L{mtMedia, u"m"_s, false, {}, {}, true, 4, 1, {}, {}}) + u' ' +
                                HyperlinkURL::TopicURL(L{mtPlan, u"p"_s, false, {}, {}, true, 4, 1, {}, {}}),
         u"qv://map.m?tid=4 qv://p?tid=4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.url, c.expected);
    }
}

TEST(HyperlinkURL, BookmarkNamesSurviveTheRoundTrip)
{
    // The dash separates two bookmarks, so a dash inside a name must be escaped or a-b would be
    // read back as a passage from a to b. The last names cover Greek letters and a character
    // outside the basic plane.
    const QStringList names = {u"plain_1"_s, u"a-b"_s, u"x:y"_s, u"two words"_s, u"50% & =#|"_s,
                               u"sec.2"_s, u"\u03BB\u03CC\u03B3\u03BF\u03C2-1"_s, u"\U0001D11E clef"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // No second bookmark, the next one, and a name with a dash of its own. The trailing dash
        // written for _NEXT_ must be read back as _NEXT_.
        for (const QString& second : {QString(), u"_NEXT_"_s, u"end-1"_s}) {
            const QString url = HyperlinkURL::TopicURL(
                HyperlinkURL::TTopicLink{mtDct, u"d"_s, false, {}, {}, true, 2, 1, name, second});
            const IURLData back = ParseQvUrl(url, nullptr, {}, true);
            EXPECT_EQ(back->GetAnchor(), name) << url.toStdString();
            EXPECT_EQ(back->GetAnchor2(), second) << url.toStdString();
        }
    }
}

TEST(HyperlinkURL, PatternsReplaceOnlyPercentS)
{
    // Placeholders without an argument become empty, so three places and two arguments give "[A] B
    // " with the space kept. Surplus arguments are dropped, other percent sequences stay as they
    // are, and an inserted argument is not searched for placeholders again.
    const struct {
        const char* pattern;
        QStringList args;
        const char* expected;
    } cases[] = {
        {"%s: %s", {u"MHC"_s, u"Jn 3:16"_s}, "MHC: Jn 3:16"},
        {"%s (%d%%) %s", {u"A"_s, u"B"_s}, "A (%d%%) B"},
        {"[%s] %s %s", {u"A"_s, u"B"_s}, "[A] B "},
        {"no place", {u"A"_s}, "no place"},
        {"%s", {u"100%s"_s}, "100%s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(HyperlinkURL::FormatPattern(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected));
    }
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// The link look-ups of the test's modules.
class HyperlinkFakeModules : public ILinkModules {
public:
    // Borrowed pointers; the test suite owns the modules and deletes them.
    QList<TModule*> modules;
    TModule* GetModule(const QString& id, TModType kind, bool) const override
    {
        // Asking for mtNone accepts a module of whatever kind. Otherwise id and kind must both
        // match, and the first match in list order wins.
        for (TModule* m : modules)
            if (m->ModuleID() == id && (kind == mtNone || m->GetModType() == kind))
                return m;
        return nullptr;
    }
    TModule* GetAStrongsHModule(const QString&) const override { return nullptr; }
    TModule* GetAStrongsGModule(const QString&) const override { return nullptr; }
    TModule* GetALemmaHModule(const QString&) const override { return nullptr; }
    TModule* GetALemmaGModule(const QString&) const override { return nullptr; }
    TModule* GetAGlossHModule(const QString&) const override { return nullptr; }
    TModule* GetAGlossGModule(const QString&) const override { return nullptr; }
    TModule* GetAMorphModule(const QString&) const override { return nullptr; }
};

// Three empty bookmarks in the order b1, b2, b3, each followed by text. The bookmark lists of the
// dialog follow this order, so the expected counts and indexes below depend on it.
const QByteArray kMarkedTopic =
    "{\\rtf1 one {\\*\\bkmkstart b1}{\\*\\bkmkend b1}two {\\*\\bkmkstart b2}{\\*\\bkmkend b2}three "
    "{\\*\\bkmkstart b3}{\\*\\bkmkend b3}four}";

// A dictionary "notes" (topics 1 "Aaron", 2 "a&b=c" with the bookmarks b1,
// b2, b3) and a commentary "my?cmt" (entry 6 on John 3:16-18, with the same
// bookmarks), besides the tools' two Bibles.
class HyperlinkTest : public qvtest::ToolsTest {
protected:
    static void SetUpTestSuite()
    {
        // Must come first, because root, where the module files are written, is used right after
        // it.
        ToolsTest::SetUpTestSuite();
        const QString dctPath = root->filePath(u"notes.dct.qvm"_s);
        qvtest::NewModuleFile(dctPath, TModuleKind::Dictionary, u"Notes"_s, {{u"id"_s, u"notes"_s}});
        qvtest::ExecOnFile(dctPath, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'Aaron', 1)"_s);
        qvtest::ExecOnFile(dctPath, u"insert into topics(id, pid, subject, rel_order) values(2, 0, 'a&b=c', 2)"_s);
        // Topic 2 alone gets content, so the bookmarks can be expected there and not at topic 1.
        qvtest::ExecOnFile(dctPath, u"insert into content(topic_id, data) values(2, ?1)"_s, {QString::fromLatin1(kMarkedTopic)});
        // The raw pointer takes over ownership until TearDownTestSuite deletes it. The modules
        // stay open for the whole suite, so tests must not change them.
        dct = OpenModule(dctPath).release();
        CreateSubjectWordIndex(*dct);
        const QString cmtPath = root->filePath(u"mine.cmt.qvm"_s);
        qvtest::NewModuleFile(cmtPath, TModuleKind::Commentary, u"Mine"_s, {{u"id"_s, u"my?cmt"_s}});
        // Topic 6 covers book 43, chapter 3, verses 16 to 18, which makes 43.3.16-43.3.18 in a
        // link.
        qvtest::ExecOnFile(cmtPath, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(6, 43, 3, 16, 18)"_s);
        qvtest::ExecOnFile(cmtPath, u"insert into content(topic_id, data) values(6, ?1)"_s, {QString::fromLatin1(kMarkedTopic)});
        cmt = OpenModule(cmtPath).release();
        const QString noIdPath = root->filePath(u"plain.dct.qvm"_s);
        qvtest::NewModuleFile(noIdPath, TModuleKind::Dictionary, u"Plain"_s);
        // Without this row the module reports that it has no identifier, which the warning test
        // asserts before it starts.
        qvtest::ExecOnFile(noIdPath, u"delete from config where name = 'id'"_s);
        qvtest::ExecOnFile(noIdPath, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'Alpha', 1)"_s);
        noId = OpenModule(noIdPath).release();
    }
    static void TearDownTestSuite()
    {
        // The modules are closed before the base class takes down the suite they were created in.
        delete dct;
        delete cmt;
        delete noId;
        ToolsTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        ToolsTest::SetUp();
        auto fake = std::make_shared<HyperlinkFakeModules>();
        fake->modules = {dct, cmt, noId};
        TRenderServices services;
        services.LinkModules = fake;
        // Link look-ups go through these services from here on, so they are bound before the
        // dialog is created and released after it is deleted.
        bound.emplace(std::move(services));
        // These callbacks are static members and outlive the test. TearDown must clear them, above
        // all the one that captures this.
        TfrmHyperlink::ListModules = [] { return TModules{cmt, dct, noId}; };
        TfrmHyperlink::ListBibles = [] { return vols; };
        TfrmHyperlink::OnUnloadModuleTopics = [this](const QString& id) { unloaded.append(id); };
        // A global flag that lets the missing identifier warning appear once. Without the reset
        // the result would depend on which test ran before.
        DisplayedWarnDlg = false;
        dlg = new TfrmHyperlink(nullptr, iniFile.get());
    }
    void TearDown() override
    {
        // The dialog goes first, while the callbacks and services it may still use are in place.
        delete dlg;
        TfrmHyperlink::ListModules = nullptr;
        TfrmHyperlink::ListBibles = nullptr;
        TfrmHyperlink::OnUnloadModuleTopics = nullptr;
        bound.reset();
        ToolsTest::TearDown();
    }

    // A new link from the editable text, as the main window opens it.
    void OpenNew(const QString& text = {}, TModule* cur = nullptr, int tid = 0, const QString& target = {})
    {
        // Text and target are set before Init, since a text or link given by the caller has to be
        // there when Init reads the fields. The dialog is not created anew, so earlier choices are
        // still in it.
        dlg->txtText->setReadOnly(false);
        dlg->txtText->setText(text);
        dlg->txtTarget->setText(target);
        dlg->Init(target, cur, tid);
    }
    void PickVerse(const QString& typed)
    {
        // Stands for typing a reference and taking the first suggestion. A failed assertion leaves
        // just this helper, and the test goes on.
        TRefPickLines items;
        dlg->txtRefPopulate(typed, items);
        ASSERT_FALSE(items.isEmpty()) << typed.toStdString();
        dlg->txtRefSelectedItem(items, 0);
    }
    void PickTopic(QRadioButton* option, QComboBox* list, TModule* md, int tid)
    {
        // Kind, then module, then topic: a topic id has a meaning within the chosen module alone.
        // The list is null for the current module option, which has no list to choose from.
        option->setChecked(true);
        if (list)
            list->setCurrentIndex(list->findData(md->ModuleID()));
        // Hands over a suggestion list with this one topic and picks its first line.
        dlg->edtTopicsSelectedItem({{md->GetTopicSubject(tid), tid}}, 0);
    }
    void ChooseBookmark(const QString& name)
    {
        // Looked up by name through the dialog's own routine, because the item text can hold more
        // than the name.
        dlg->cmbBkms->setCurrentIndex(TfrmHyperlink::GetBookmarkIndex(dlg->cmbBkms, name));
    }

    static inline TModule* dct = nullptr;
    static inline TModule* cmt = nullptr;
    static inline TModule* noId = nullptr;  // a dictionary without identifier
    // Optional so that the binding can start in SetUp and end in TearDown, before the fixture
    // itself is destroyed.
    std::optional<TScopedRenderServices> bound;
    QStringList unloaded;
    QStringList messages;
    // Records each message and answers OK, so no box blocks a test. It is declared after messages,
    // which it writes to, and is therefore destroyed first.
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        return IDOK;
    }};
    TfrmHyperlink* dlg = nullptr;
};

}  // namespace

TEST_F(HyperlinkTest, DefaultBibleVerseWithPopupModes)
{
    const struct {
        int popup;
        QString target;
    } cases[] = {{1, u"qv://bible.*?id=43.3.16"_s}, {0, u"qv://bible.*?id=43.3.16&popup=0"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.popup);
        // On the second pass this also shows that opening a new link drops the verse picked
        // before, as OK is disabled again.
        OpenNew();
        EXPECT_TRUE(dlg->optModBible->isChecked());
        EXPECT_EQ(dlg->cmbBible->currentIndex(), 0);
        EXPECT_FALSE(dlg->cmdOK->isEnabled());
        PickVerse(u"John 3:16"_s);
        dlg->cmbPopup->setCurrentIndex(c.popup);
        EXPECT_EQ(dlg->txtTarget->text(), c.target);
        // The proposed link text and the recognized label use different forms of the same
        // reference, form 3 here and form 1 below.
        EXPECT_EQ(dlg->txtText->text(), GlobalUtils::VerseTextRefFromBCV(TBCVR{_BCV(43, 3, 16), {}}, 3));
        EXPECT_EQ(dlg->lblRef->text(),
                  u"Recognized: \""_s + GlobalUtils::VerseTextRefFromBCV(TBCVR{_BCV(43, 3, 16), {}}, 1) + u'"');
        EXPECT_TRUE(dlg->cmdOK->isEnabled());
    }
    // Another Bible from the list names it.
    dlg->cmbBible->setCurrentIndex(dlg->cmbBible->findData(u"BBB"_s));
    // Popup 0 is still set from the last case, so it stays in the text when the Bible changes.
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://bible.BBB?id=43.3.16&popup=0"_s);
}

TEST_F(HyperlinkTest, CommentaryEntryWithTopicIdAndBookmarks)
{
    OpenNew();
    PickTopic(dlg->optModCmt, dlg->cmbCmt, cmt, 6);
    // The entry for none plus the three bookmarks of the topic.
    ASSERT_EQ(dlg->cmbBkms->count(), 4);
    EXPECT_EQ(dlg->cmbBkms->itemText(0), u"[None]"_s);
    // The question mark in the id my?cmt has to be escaped, or the query part would begin in the
    // middle of the id.
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://cmt.my%3Fcmt?tid=6"_s);
    EXPECT_EQ(dlg->txtText->text(),
              u"Mine: "_s + GlobalUtils::VerseTextRefFromBCV(TBCVR{_BCV(43, 3, 16), _BCV(43, 3, 18)}, 3));
    // The second list offers just what comes after the first choice, so b1 and b2 are missing from
    // it. It starts on the next bookmark, which gives the trailing dash.
    ChooseBookmark(u"b2"_s);
    EXPECT_EQ(dlg->cmbBkms2->currentText(), u"[Next bookmark]"_s);
    EXPECT_EQ(dlg->cmbBkms2->count(), 3);  // none, next, b3
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://cmt.my%3Fcmt?tid=6#b2-"_s);
    dlg->cmbBkms2->setCurrentIndex(0);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://cmt.my%3Fcmt?tid=6#b2"_s);
    dlg->cmbBkms2->setCurrentIndex(2);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://cmt.my%3Fcmt?tid=6#b2-b3"_s);
    // The escaped id reads back as the module.
    const IURLData back = ParseQvUrl(dlg->txtTarget->text());
    EXPECT_EQ(back->GetModule(), cmt);
    EXPECT_EQ(back->GetAnchor2(), u"b3"_s);
    // Without the topic id the entry is named by its verse range; the chosen bookmarks stay.
    dlg->chkUseTopicID->setChecked(false);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://cmt.my%3Fcmt?t=43.3.16-43.3.18#b2-b3"_s);
}

TEST_F(HyperlinkTest, SelfAlsoWhenTheEditedModuleIsPickedFromItsList)
{
    const struct {
        QRadioButton* option;
        QComboBox* list;
    } cases[] = {{dlg->optModCur, nullptr}, {dlg->optModDct, dlg->cmbDct}};
    // The edited module is the dictionary in both cases. Choosing it from the dictionary list must
    // give the same self link as the option for the current module.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option->objectName().toStdString());
        OpenNew(u"see"_s, dct, 1);
        EXPECT_TRUE(dlg->optModCur->isEnabled());
        EXPECT_EQ(dlg->optModCur->text(), u"a topic from the current modu&le (Notes)"_s);
        PickTopic(c.option, c.list, dct, 2);
        EXPECT_EQ(dlg->txtTarget->text(), u"qv://[self]?tid=2"_s);
    }
    // Leaving the edited module for the commentary hands it back.
    unloaded.clear();
    dlg->optModCmt->setChecked(true);
    EXPECT_EQ(unloaded, QStringList{u"notes"_s});
}

TEST_F(HyperlinkTest, SubjectIsEscapedUnlessTheTopicIdIsUsed)
{
    // The commentary is the edited module here, so a link to the dictionary names it and does not
    // become a self link.
    OpenNew(u"x"_s, cmt, 6);
    dlg->chkUseTopicID->setChecked(false);
    PickTopic(dlg->optModDct, dlg->cmbDct, dct, 2);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://dct.notes?t=a%26b%3Dc"_s);
    // The escaped subject is decoded to a&b=c and found again as topic 2. Unescaped, the ampersand
    // would have ended the value after the a.
    EXPECT_EQ(ParseQvUrl(dlg->txtTarget->text())->GetTopicID(), 2);
    dlg->chkUseTopicID->setChecked(true);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://dct.notes?tid=2"_s);
}

TEST_F(HyperlinkTest, ExistingLinksAreReadBack)
{
    // The link must be rebuilt unchanged from the controls: dictionary, topic 2, popup 2, and from
    // b1 to the next bookmark.
    OpenNew(u"text"_s, cmt, 6, u"qv://dct.notes?tid=2&popup=2#b1-"_s);
    EXPECT_TRUE(dlg->optModDct->isChecked());
    EXPECT_EQ(dlg->cmbDct->currentData().toString(), u"notes"_s);
    EXPECT_EQ(dlg->edtTopics->text(), u"a&b=c"_s);
    EXPECT_EQ(dlg->cmbPopup->currentIndex(), 2);
    EXPECT_TRUE(dlg->cmbBkms->currentText().startsWith(u"b1"_s));
    EXPECT_EQ(dlg->cmbBkms2->currentText(), u"[Next bookmark]"_s);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://dct.notes?tid=2&popup=2#b1-"_s);
    EXPECT_EQ(dlg->txtText->text(), u"text"_s);

    // The second opening switches the same dialog from the dictionary to a Bible, so the kind must
    // be read from the new link and not kept.
    OpenNew(u"text"_s, cmt, 6, u"qv://bible.AAA?id=43.3.16-43.3.18&popup=0"_s);
    EXPECT_TRUE(dlg->optModBible->isChecked());
    EXPECT_EQ(dlg->cmbBible->currentData().toString(), u"AAA"_s);
    EXPECT_EQ(dlg->txtRef->text(), GlobalUtils::VerseTextRefFromBCV(TBCVR{_BCV(43, 3, 16), _BCV(43, 3, 18)}, 1));
    EXPECT_EQ(dlg->cmbPopup->currentIndex(), 0);
}

TEST_F(HyperlinkTest, UnparsableTargetKeepsTheChoices)
{
    OpenNew();
    PickVerse(u"John 3:16"_s);
    dlg->cmbBible->setCurrentIndex(dlg->cmbBible->findData(u"BBB"_s));
    const QString ref = dlg->txtRef->text();
    // The first names a module that does not exist, the second a Bible passage that cannot be
    // read. Neither may disturb the Bible, the verse or the target text itself.
    for (const QString& bad : {u"qv://dct.nosuchmodule?tid=3"_s, u"qv://bible.*?id=nothing"_s}) {
        SCOPED_TRACE(bad.toStdString());
        OpenNew(u"t"_s, nullptr, 0, bad);
        EXPECT_TRUE(dlg->optModBible->isChecked());
        EXPECT_EQ(dlg->cmbBible->currentData().toString(), u"BBB"_s);
        EXPECT_EQ(dlg->txtRef->text(), ref);
        EXPECT_EQ(dlg->txtTarget->text(), bad);
    }
    // A topic kind left with an empty topic box is not given the edited
    // topic's id in its module either: the link keeps its target.
    const struct {
        QRadioButton* option;
        QComboBox* list;
        TModule* md;
        int editedTopic;  // a topic id the listed module has
    } kinds[] = {{dlg->optModDct, dlg->cmbDct, dct, 1}, {dlg->optModCmt, dlg->cmbCmt, cmt, 6}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.option->objectName().toStdString());
        k.list->setCurrentIndex(k.list->findData(k.md->ModuleID()));
        k.option->setChecked(true);
        dlg->cmbModuleChange();  // the reader emptied the topic box
        for (const QString& bad : {u"qv://dct.nosuchmodule?tid=3"_s, u"qv://bible.*?id=nothing"_s}) {
            SCOPED_TRACE(bad.toStdString());
            // The edited module is a third one, but the topic number also exists in the listed
            // module, 1 in the dictionary and 6 in the commentary. If it were wrongly taken over,
            // a topic would appear in the empty box.
            OpenNew(u"t"_s, noId, k.editedTopic, bad);
            EXPECT_TRUE(k.option->isChecked());
            EXPECT_EQ(k.list->currentData().toString(), k.md->ModuleID());
            EXPECT_EQ(dlg->edtTopics->text(), QString());
            EXPECT_EQ(dlg->TopicID, 0);
            EXPECT_EQ(dlg->txtTarget->text(), bad);
        }
    }
}

TEST_F(HyperlinkTest, NewLinkIsGivenTheEditedTopicOnlyOnTheCurrentModuleOption)
{
    const struct {
        QRadioButton* option;
        QComboBox* list;
        TModule* edited;
        QString target;
    } cases[] = {{dlg->optModDct, dlg->cmbDct, noId, QString()}, {dlg->optModCur, nullptr, dct, u"qv://[self]?tid=1"_s}};
    // The first opening makes the edited module known so that the option can be chosen; the second
    // keeps that choice and is the one tested. With the dictionary option no topic is filled in
    // and OK stays disabled, while the current module option gets topic 1, Aaron.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option->objectName().toStdString());
        OpenNew({}, c.edited, 1);
        if (c.list)
            c.list->setCurrentIndex(c.list->findData(dct->ModuleID()));
        c.option->setChecked(true);
        OpenNew({}, c.edited, 1);
        EXPECT_TRUE(c.option->isChecked());
        EXPECT_EQ(dlg->txtTarget->text(), c.target);
        EXPECT_EQ(dlg->edtTopics->text(), c.target.isEmpty() ? QString() : u"Aaron"_s);
        EXPECT_EQ(dlg->cmdOK->isEnabled(), !c.target.isEmpty());
    }
}

TEST_F(HyperlinkTest, WebAndMailTargetsAreEditedByHand)
{
    for (const QString& url : {u"https://example.org/page"_s, u"mailto:someone@example.org"_s}) {
        SCOPED_TRACE(url.toStdString());
        OpenNew();
        // Leaves a verse in the dialog first, so the switch to manual mode has something to hide
        // and must not overwrite the address.
        PickVerse(u"John 3:16"_s);
        OpenNew(u"Intro"_s, nullptr, 0, url);
        EXPECT_TRUE(dlg->optModMan->isChecked());
        EXPECT_FALSE(dlg->txtTarget->isReadOnly());
        EXPECT_EQ(dlg->txtTarget->text(), url);
        EXPECT_TRUE(dlg->cmdOK->isEnabled());
        // Nothing to choose in manual mode, the label included.
        EXPECT_TRUE(dlg->lblTargetRef->isHidden());
        EXPECT_TRUE(dlg->txtRef->isHidden());
        EXPECT_TRUE(dlg->edtTopics->isHidden());
    }
}

TEST_F(HyperlinkTest, OneSizeForEveryKindAndTheReadersFocusKept)
{
    OpenNew(u"see"_s, dct, 1);
    // Measured once for the starting kind. All other kinds must ask for the same height, so that
    // the dialog does not jump when the reader switches.
    const int height = dlg->minimumSizeHint().height();
    // The Bible option comes last on purpose: it is the chosen one when the focus is checked at
    // the end.
    for (QRadioButton* o : {dlg->optModCur, dlg->optModCmt, dlg->optModDct, dlg->optModBk, dlg->optModMan,
                            dlg->optModBible}) {
        SCOPED_TRACE(o->objectName().toStdString());
        o->setChecked(true);
        EXPECT_EQ(dlg->minimumSizeHint().height(), height);
    }
    // The control the reader was in keeps the focus on the next showing;
    // the chosen option takes it only when no control has it.
    dlg->txtText->setFocus();
    OpenNew(u"see"_s, dct, 1);
    EXPECT_EQ(dlg->focusWidget(), dlg->txtText);
    dlg->txtText->clearFocus();
    OpenNew(u"see"_s, dct, 1);
    EXPECT_EQ(dlg->focusWidget(), dlg->optModBible);
}

TEST_F(HyperlinkTest, TypedTextIsKeptUntilDefaultIsAsked)
{
    OpenNew();
    PickVerse(u"John 3:16"_s);
    dlg->txtText->setText(u"my words"_s);
    // setText does not emit textEdited, which Qt keeps for input by the user, so the signal is
    // sent by hand to mark the text as typed.
    Q_EMIT dlg->txtText->textEdited(dlg->txtText->text());
    PickVerse(u"Gen 1:1"_s);
    // The target follows the new verse although the text does not.
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://bible.*?id=1.1.1"_s);
    EXPECT_EQ(dlg->txtText->text(), u"my words"_s);
    dlg->cmdDefaultText->click();
    EXPECT_EQ(dlg->txtText->text(), GlobalUtils::VerseTextRefFromBCV(TBCVR{_BCV(1, 1, 1), {}}, 3));
    // A text given by the caller counts as typed.
    OpenNew(u"given"_s);
    PickVerse(u"Gen 1:1"_s);
    EXPECT_EQ(dlg->txtText->text(), u"given"_s);
}

TEST_F(HyperlinkTest, OkAndDelete)
{
    OpenNew();
    PickVerse(u"John 3:16"_s);
    // The target is valid, so the empty text is the one thing that holds OK back. The reader gets
    // a message and the dialog stays without a result.
    dlg->txtText->clear();
    dlg->cmdOKClick();
    EXPECT_EQ(messages, QStringList{_rcw(u"rc_hyper_notextwarn"_s)});
    EXPECT_EQ(dlg->result(), 0);
    OpenNew(u"link"_s, nullptr, 0, u"qv://bible.*?id=43.3.16"_s);
    dlg->cmdDeleteClick();
    // Deleting a link ends the dialog as accepted, with an empty target to tell it from an
    // ordinary OK.
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    EXPECT_TRUE(dlg->txtTarget->text().isEmpty());
}

TEST_F(HyperlinkTest, LinkColorsComeFromTheDefaultsOnceSet)
{
    OpenNew();
    dlg->clrText->SetColor(RGB(1, 2, 3));
    dlg->chkUnderline->setChecked(false);
    dlg->cmdSetAsDefaultClick();
    // Other values set after storing the defaults, so the check below fails if the next opening
    // merely leaves the controls alone.
    dlg->clrText->SetColor(RGB(9, 9, 9));
    dlg->chkUnderline->setChecked(true);
    OpenNew();
    EXPECT_EQ(dlg->clrText->Color(), RGB(1, 2, 3));
    EXPECT_FALSE(dlg->chkUnderline->isChecked());
}

TEST_F(HyperlinkTest, MissingIdentifierIsToldOncePerRun)
{
    ASSERT_FALSE(noId->GetHasModuleID());
    // The warning counts add up over the steps. A link within the edited module itself needs no
    // identifier and gives none; the first link from the commentary gives one, and the second adds
    // no more. The link is accepted each time.
    const struct {
        TModule* edited;
        int warnings;
    } steps[] = {{noId, 0}, {cmt, 1}, {cmt, 1}};
    for (const auto& step : steps) {
        OpenNew(u"see"_s, step.edited, 1);
        PickTopic(dlg->optModDct, dlg->cmbDct, noId, 1);
        dlg->cmdOKClick();
        EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
        EXPECT_EQ(messages.count(_rcw(u"rc_hyper_noidwarn"_s)), step.warnings);
    }
}

TEST_F(HyperlinkTest, TopicTreeDropDownChoosesAndKeepsItsSize)
{
    iniFile->WriteInteger(u"general"_s, u"hyperlink.popup.width"_s, 10);  // below the topic box: widened
    iniFile->WriteInteger(u"general"_s, u"hyperlink.popup.height"_s, 300);
    OpenNew(u"see"_s);
    // The dialog has to be shown, or the popup could not become visible.
    dlg->show();
    dlg->optModDct->setChecked(true);
    dlg->cmbDct->setCurrentIndex(dlg->cmbDct->findData(u"notes"_s));
    dlg->popupTopicsPopup();
    ASSERT_TRUE(dlg->popupTopics->isVisible());
    // The stored width of 10 is raised to that of the topic box, while the stored height of 300 is
    // used as it is.
    EXPECT_EQ(dlg->popupTopics->width(), dlg->edtTopics->width());
    EXPECT_EQ(dlg->popupTopics->height(), 300);
    // Calls the routine for a choice in the tree directly; it must fill the topic box, the target
    // and the bookmark list, just as a picked suggestion does.
    dlg->TopicTreeChosen(2);
    EXPECT_EQ(dlg->edtTopics->text(), u"a&b=c"_s);
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://dct.notes?tid=2"_s);
    EXPECT_EQ(dlg->cmbBkms->count(), 4);
    // Wider than the topic box, so that the new width is stored as it is when the popup closes.
    dlg->popupTopics->resize(dlg->edtTopics->width() + 40, 250);
    dlg->popupTopics->ClosePopup();
    // Lets pending events of the closing run before the stored size is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(iniFile->ReadInteger(u"general"_s, u"hyperlink.popup.width"_s, 0), dlg->edtTopics->width() + 40);
    EXPECT_EQ(iniFile->ReadInteger(u"general"_s, u"hyperlink.popup.height"_s, 0), 250);
    dlg->hide();
}

TEST_F(HyperlinkTest, TopicTreeDropDownWorksFromTheKeyboard)
{
    OpenNew(u"see"_s);
    dlg->show();
    dlg->optModDct->setChecked(true);
    dlg->cmbDct->setCurrentIndex(dlg->cmbDct->findData(u"notes"_s));
    QTreeView* tree = dlg->FFrmBookTopics->vt;
    // The popup gets the focus through the event loop, so events are processed before the tree is
    // checked. Keys sent below go straight to the tree.
    const auto open = [&] {
        dlg->popupTopicsPopup();
        QCoreApplication::processEvents();
        ASSERT_TRUE(dlg->popupTopics->isVisible());
        EXPECT_TRUE(tree->hasFocus());
    };
    // Processes events first, so that a closing that is put off to the event loop counts as well.
    const auto closed = [&] {
        QCoreApplication::processEvents();
        return !dlg->popupTopics->isVisible();
    };
    // Esc closes the tree alone.
    open();
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dlg->isVisible());
    // Alt+Down (or F4) in the topic box opens it too.
    QTest::keyClick(dlg->edtTopics, Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->popupTopics->isVisible());
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    // The dialog does not close while the tree is open: only the tree does.
    open();
    // Even an accepting end of the dialog is held back while the tree is open, so the reader does
    // not lose the dialog by closing the popup.
    dlg->done(QDialog::Accepted);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dlg->isVisible());
    // Down moves through the nodes, Enter picks the one reached.
    open();
    // Home gives a known starting node, so that Down reaches the one after it wherever the tree
    // stood before.
    QTest::keyClick(tree, Qt::Key_Home);
    QTest::keyClick(tree, Qt::Key_Down);
    // Read before Enter closes the tree. The check against 0 makes sure that a real topic was
    // reached, as the comparisons below would mean little without one.
    const int tid = dlg->FFrmBookTopics->Model()->TopicId(tree->currentIndex());
    ASSERT_NE(tid, 0);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->TopicID, tid);
    EXPECT_EQ(dlg->edtTopics->text(), dct->GetTopicSubject(tid));
    EXPECT_EQ(dlg->txtTarget->text(), u"qv://dct.notes?tid="_s + QString::number(tid));
    // With the tree closed, Esc in the topic box reaches the dialog and closes it.
    QTest::keyClick(dlg->edtTopics, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    dlg->hide();
}
