#include "qvMainReaderForm.h"

#include "qvBibleSearchView.h"

#include "qvBibleModule.h"
#include "qvBibleView.h"
#include "qvBookTopics.h"
#include "qvBookView.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvRtfWriter.h"
#include "qvScratchProgramTest.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvDockManager.h"
#include "qvTestModules.h"
#include "qvTopicContent.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvWordStudy.h"
#include "uFrmHtmlViewer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A word-study document as a Bible view draws it.
std::unique_ptr<TRichDoc> StudyText(const QString& text)
{
    auto doc = std::make_unique<TRichDoc>();
    QTextCursor(doc.get()).insertText(text);
    return doc;
}

QString TopicText(TModule* md, int tid)
{
    QByteArray raw;
    TTopicContent(*md).GetContentRaw(tid, raw, true);
    return TTopicContent::GetSearchText(raw, u"rtf"_s);
}

// The top-level subjects of a module, in order.
QStringList Subjects(TModule* md)
{
    QStringList s;
    for (int i = 0; i < md->GetChildCount(0); ++i)
        s << md->GetTopicSubject(md->GetChildTopicId(0, i));
    return s;
}

// A shown main window over a scratch program with one Bible, a module
// manager of its own and one book view; every dock popup places the view.
// Boxes are answered with Yes and recorded.
class WordStudy : public qvtest::ScratchProgramTest<WordStudy> {
public:
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        gModules = std::make_unique<TModuleManager>();
        QDir().mkpath(QDir(GetUserDataFolder()).filePath(u"Books"_s));
        form = std::make_unique<TMainReaderForm>();
        form->resize(1000, 700);
        form->show();
        form->IsActiveWindowOverride = [] { return true; };
        form->DockToPopupAnswer = [this](TSpTbxDockablePanelEx* dp, bool&, bool&) {
            if (!place)
                return false;
            form->Docks()->DockPanel(dp, form->Docks()->MultiDock(TDockArea::Bottom), 0, -1);
            return true;
        };
        boxes = std::make_unique<TScopedMessageBoxHook>([this](const QString& text, const QString&, unsigned) {
            told << text;
            return IDYES;
        });
        ASSERT_TRUE(form->actNewBookViewExecute());
        g_WordStudy.ResetBusy();
    }
    void TearDown() override
    {
        boxes.reset();
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gModules.reset();
        QDir(QDir(GetUserDataFolder()).filePath(u"Books"_s)).removeRecursively();
        QFile::remove(TMainReaderForm::WordStudyBookPath());
        g_WordStudy.ResetBusy();
        ScratchProgramTest::TearDown();
    }

    // One study as the Bible view hands it over (it took the guard first).
    void Study(const QString& word, bool replace, const QString& text = u"study text"_s, TVolume* vol = nullptr,
               const QString& stats = QString())
    {
        ASSERT_TRUE(g_WordStudy.TryStartBusy());
        auto doc = StudyText(text);
        form->BV_OnWordStudy(form->BibleViews().first(), word, stats, stats.isEmpty() ? QString() : word, vol, false,
                             replace, *doc);
    }

    TModule* Book() const { return gModules->GetModule(QString::fromLatin1(kWordStudyModuleId)); }

    std::unique_ptr<TMainReaderForm> form;
    std::unique_ptr<TScopedMessageBoxHook> boxes;
    QStringList told;
    bool place = true;
};

TEST(WordStudySort, StatisticsOrderFollowsTheViewsSortMethod)
{
    const struct {
        int method;
        bool num, txt, org;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                 {3, false, false, true},  {4, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const TStatGrpType g = TMainReaderForm::StatsSortGroup(c.method);
        EXPECT_TRUE(g.GrpOn);
        EXPECT_EQ(g.Num, c.num);
        EXPECT_EQ(g.Txt, c.txt);
        EXPECT_EQ(g.Org, c.org);
    }
}

// Without a word-study book one is made under "Books" of the user data
// folder; a plain study writes the one topic "Word Study" (moved back to
// the front when a word's topic went before it), a study with Shift the
// topic named after the word; the book view shows the topic studied.
TEST_F(WordStudy, PlainStudiesShareOneTopicAtTheFrontAndShiftStudiesNameTheirWord)
{
    ASSERT_EQ(Book(), nullptr);
    Study(u"logos"_s, true, u"first study"_s);
    TModule* md = Book();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->GetModType(), mtBook);
    EXPECT_EQ(QDir::cleanPath(md->DbPath()),
              QDir::cleanPath(QDir(GetUserDataFolder()).filePath(u"Books/WordStudy_Quorvel.gbk.qvm"_s)));
    EXPECT_TRUE(QFile::exists(md->DbPath()));
    EXPECT_FALSE(md->GetIsUserModule());
    EXPECT_EQ(md->GetAttribute(u"strong"_s), u"1"_s);
    EXPECT_EQ(md->Title(), _rcw(u"rc_wordstudy_title"_s));
    EXPECT_EQ(Subjects(md), QStringList{u"Word Study"_s});

    Study(u"agape"_s, false, u"agape study"_s);
    EXPECT_EQ(Subjects(md), (QStringList{u"agape"_s, u"Word Study"_s}));
    Study(u"pistis"_s, true, u"second study"_s);
    ASSERT_EQ(Subjects(md), (QStringList{u"Word Study"_s, u"agape"_s}));
    const int tid = md->GetChildTopicId(0, 0);
    EXPECT_TRUE(TopicText(md, tid).contains(u"second study"_s));
    Study(u"agape"_s, false, u"agape again"_s);
    EXPECT_EQ(md->GetChildCount(0), 2);

    TFmBookView* view = form->DisplayTopicBookView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CurModule(), md);
    EXPECT_EQ(md->GetTopicSubject(view->CurTopicID()), u"agape"_s);
    EXPECT_TRUE(view->reader->toPlainText().contains(u"agape again"_s));
    EXPECT_FALSE(g_WordStudy.IsBusy());
}

// Every study that starts no statistics search gives the guard back.
TEST_F(WordStudy, GuardIsReleasedOnEveryPathThatStartsNoStatistics)
{
    TRichDoc doc;
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"empty word", [&] { form->BV_OnWordStudy(form->BibleViews().first(), QString(), {}, {}, nullptr, false, true, doc); }},
        {"no statistics asked", [&] { form->BV_OnWordStudy(form->BibleViews().first(), u"w"_s, {}, {}, nullptr, false, true, doc); }},
        {"search view placement cancelled", [&] {
             place = false;
             form->BV_OnSearchStats(form->BibleViews().first(), u"w"_s, g_volMgr->volumeFromTitle(u"AAA"_s), doc,
                                    true, true);
             place = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(g_WordStudy.TryStartBusy());
        c.run();
        EXPECT_FALSE(g_WordStudy.IsBusy());
    }
}

// A module of another layout holding the word-study id: the study stops
// with a message, the guard is free, nothing is made or written over.
TEST_F(WordStudy, ModuleOfAnotherLayoutWithTheIdStopsTheStudyWithAMessage)
{
    QTemporaryDir dir;
    const QString cmt = dir.filePath(u"ws.cmt.qvm"_s);
    qvtest::NewModuleFile(cmt, TModuleKind::Commentary, u"Other"_s, {{u"id"_s, u"WordStudy_Quorvel"_s}});
    gModules->AddNewModule(OpenModule(cmt));
    const QByteArray before = [&] {
        QFile f(cmt);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    told.clear();
    Study(u"logos"_s, true);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(u"Other"_s)) << told.first().toStdString();
    EXPECT_FALSE(QFile::exists(TMainReaderForm::WordStudyBookPath()));
    EXPECT_EQ(Book()->GetModType(), mtCmt);
    QFile f(cmt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(g_WordStudy.IsBusy());
}

// The reader's unsaved edits in the book view that showed a topic last are
// stored before the word study takes its place.
TEST_F(WordStudy, UnsavedEditsOfTheShownTopicAreStoredBeforeTheStudyIsShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"notes.gbk.qvm"_s);
    qvtest::NewModuleFile(path, TModuleKind::GeneralBook, u"Notes"_s, {{u"id"_s, u"Notes"_s}, {u"user"_s, u"1"_s}});
    qvtest::ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'mine', 1)"_s);
    qvtest::ExecOnFile(path, u"insert into content(topic_id, data) values(1, ?)"_s, {u"{\\rtf1 old words}"_s});
    // The word-study book exists already, in the same view as the notes.
    Study(u"first"_s, true);
    ASSERT_NE(Book(), nullptr);
    gModules->AddNewModule(OpenModule(path));
    TModule* notes = gModules->GetModule(u"Notes"_s);
    ASSERT_TRUE(form->AddNewModule(notes, false, false));
    ASSERT_TRUE(form->BSV_TopicDisplay(form->BibleViews().first(), notes, 1, QString()));
    TFmBookView* view = form->DisplayTopicBookView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->CurModule(), notes);
    QTextCursor c(view->reader->document());
    c.movePosition(QTextCursor::End);
    c.insertText(u" and new words"_s);
    view->reader->document()->setModified(true);

    Study(u"logos"_s, true);
    EXPECT_EQ(form->DisplayTopicBookView(), view);
    EXPECT_EQ(view->CurModule(), Book());
    EXPECT_TRUE(TopicText(notes, 1).contains(u"new words"_s)) << TopicText(notes, 1).toStdString();
}

// An about text "@name" reads a file inside the Bible's own folder only.
TEST(WordStudyAbout, AboutFileNamesOnlyFilesInsideTheBiblesFolder)
{
    QTemporaryDir dir;
    const QString bible = dir.filePath(u"Bibles/KJV.ont"_s);
    const QString folder = dir.filePath(u"Bibles"_s);
    const struct {
        const char* about;
        const char* file;  // relative to the folder; empty: none
    } cases[] = {
        {"@info.html", "info.html"},        {"@sub/info.html", "sub/info.html"},
        {"@../secret.html", ""},            {"@sub/../../secret.html", ""},
        {"@/etc/passwd", ""},               {"@file:///etc/passwd", ""},
        {"@C:/x.html", ""},                 {"@http://example.org/x.html", ""},
        {"info.html", ""},                  {"@", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.about);
        const QString got = TMainReaderForm::AboutFileOf(bible, QString::fromUtf8(c.about));
        const QString want = *c.file ? QDir::cleanPath(QDir(folder).filePath(QString::fromUtf8(c.file))) : QString();
        EXPECT_EQ(QDir::cleanPath(got), want);
        EXPECT_EQ(got.isEmpty(), want.isEmpty());
    }
}

// The information window shows a Bible's id, version and path with its
// about page; a page named by "@" comes from the Bible's folder, one that
// would leave it shows nothing.
TEST_F(WordStudy, InformationWindowShowsTheAboutPageFromTheBiblesFolderOnly)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(u"Bibles"_s));
    qDeleteAll(qvtest::MakeTextBibles(dir.filePath(u"Bibles"_s), {u"CCC"_s}));
    qvtest::WriteAll(dir.filePath(u"Bibles/info.html"_s), "<p>About this Bible</p>");
    qvtest::WriteAll(dir.filePath(u"secret.html"_s), "<p>Secret</p>");
    const struct {
        const char* about;
        const char* shown;
    } cases[] = {{"about=@info.html", "About this Bible"}, {"about=@../secret.html", ""}, {"about=<b>Plain</b>", "Plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.about);
        TVolume vol(std::make_unique<TBibleModule>(dir.filePath(u"Bibles/CCC.ont"_s)), false,
                    {QString::fromUtf8(c.about)});
        QString text, id;
        form->OnHtmlViewer = [&](TfrmHtmlViewer& w) {
            text = w.browser->toPlainText();
            id = w.lblID->text();
            EXPECT_EQ(w.windowTitle(), u"Information"_s);
            EXPECT_FALSE(w.lblVersion->isVisible());
            EXPECT_TRUE(w.txtPath->text().endsWith(u"CCC.ont"_s));
        };
        form->BV_OnVolumeInfo(nullptr, &vol);
        EXPECT_EQ(text.trimmed(), QString::fromUtf8(c.shown));
        EXPECT_EQ(id, vol.ModuleID);
    }
}

// Help > "Bible info" lists the sorted Bibles afresh at each opening, each
// item carrying its Bible's title; an item opens that Bible's information.
TEST_F(WordStudy, BibleInfoMenuIsRebuiltAtEachOpeningWithTitlesAsIds)
{
    QMenu* menu = form->mnuBibleInfo;
    ASSERT_NE(menu, nullptr);
    const auto open = [&] {
        Q_EMIT menu->aboutToShow();
        QStringList items;
        for (QAction* a : menu->actions())
            items << a->text() + u'|' + a->data().toString();
        return items;
    };
    TVolume* aaa = g_volMgr->volumeFromTitle(u"AAA"_s);
    TVolume* bbb = g_volMgr->volumeFromTitle(u"BBB"_s);
    ASSERT_TRUE(aaa && bbb);
    EXPECT_EQ(open(), (QStringList{aaa->Description + u"...|AAA"_s, bbb->Description + u"...|BBB"_s}));
    const QString kept = bbb->Description;
    bbb->Description = u"A renamed one"_s;
    const auto restore = qScopeGuard([&] { bbb->Description = kept; });
    const QStringList again = open();
    EXPECT_EQ(again.size(), 2);
    EXPECT_TRUE(again.contains(u"A renamed one...|BBB"_s)) << again.join(u", "_s).toStdString();

    QString shownId;
    form->OnHtmlViewer = [&](TfrmHtmlViewer& w) { shownId = w.lblID->text(); };
    for (QAction* a : menu->actions())
        if (a->data().toString() == u"BBB"_s)
            a->trigger();
    EXPECT_EQ(shownId, bbb->ModuleID);
}

}  // namespace

namespace {

// A study with statistics: the Bible search view (made after its note)
// counts the word, and the count is appended to the topic shown, which is
// then stored by the view like any edit; the guard is free when the search
// has ended.
TEST_F(WordStudy, StatisticsOfAStudyAreAppendedToTheShownTopic)
{
    told.clear();
    Study(u"loved"_s, true, u"the study"_s, g_volMgr->volumeFromTitle(u"AAA"_s), u"loved"_s);
    EXPECT_TRUE(told.join(u'\n').contains(_rcw(u"rc_biblesearch_create"_s).left(20))) << told.join(u'\n').toStdString();
    TFmBookView* view = form->DisplayTopicBookView();
    ASSERT_NE(view, nullptr);
    QDeadlineTimer limit(20000);
    while (g_WordStudy.IsBusy() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(g_WordStudy.IsBusy());
    QCoreApplication::processEvents();
    const QString text = view->reader->toPlainText();
    EXPECT_TRUE(text.startsWith(u"the study"_s)) << text.toStdString();
    EXPECT_GT(text.size(), QString(u"the study"_s).size() + 5) << text.toStdString();
    EXPECT_TRUE(view->reader->document()->isModified());
}

// A statistics run that never ends for its caller (the Bibles are read
// again, which cancels it) gives the guard back: word studies went silent
// for the rest of the run before.
TEST_F(WordStudy, CancelledStatisticsRunReleasesTheGuard)
{
    Study(u"loved"_s, true, u"the study"_s, g_volMgr->volumeFromTitle(u"AAA"_s), u"loved"_s);
    TfmBibleSearch* sv = form->GetActiveSearchViewNoCreate();
    ASSERT_NE(sv, nullptr);
    if (!g_WordStudy.IsBusy())
        GTEST_SKIP() << "the run ended before it could be cancelled";
    sv->StopReadingBibles();
    EXPECT_FALSE(g_WordStudy.IsBusy());
}

}  // namespace
