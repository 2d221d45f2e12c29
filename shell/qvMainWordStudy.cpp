// Word studies kept in the word-study book, the Bible information window,
// and the broadcasts to every view after the Bibles or the book-view options
// changed.
//
// The word-study book is an ordinary general book found by its module id.
// A plain study always writes the one topic "Word Study" (moved to the
// front), a study with Shift the topic named after the word. Whatever path
// a study takes, the guard the Bible view took is released: here when no
// statistics search starts, by that search when one does.

#include "qvMainReaderForm.h"

#include "qvBibleView.h"
#include "qvBookTopics.h"
#include "qvBookView.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvConst.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvRtfWriter.h"
#include "qvSubjectIndex.h"
#include "qvTopicContent.h"
#include "qvVerseListView.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvWordStudy.h"
#include "uFrmHtmlViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

// ---- Word statistics ----

TStatGrpType TMainReaderForm::StatsSortGroup(int sortMethod)
{
    return TStatGrpType{true, sortMethod == 1, sortMethod == 2, sortMethod == 3};
}

void TMainReaderForm::BV_OnSearchStats(TfmBibleView* sender, const QString& patternW, TVolume* vol, TRichDoc& rve,
                                       bool, bool WordStudyBool)
{
    // Every path that starts no search gives the guard back.
    bool started = false;
    const auto release = qScopeGuard([&] {
        if (WordStudyBool && !started)
            g_WordStudy.ResetBusy();
    });
    TfmBibleSearch* sv = SearchViewForRequest();
    if (!sv || !vol)
        return;
    const int method = m_ini->ReadInteger(sender ? ViewSection(sender) : u"tlbx.bibleview.template"_s,
                                          u"dbv.stats.sortmethod"_s, 1);
    const TNearType near{0, 0, false, false, false, false};
    QPointer<TRichDoc> doc(&rve);
    started = true;
    sv->BibleSearchNonInteractive(patternW, TVolumes{vol}, near, StatsSortGroup(method),
                                  [doc, WordStudyBool](const QString& html) {
                                      if (doc && !html.isEmpty()) {
                                          QTextCursor c(doc.data());
                                          c.movePosition(QTextCursor::End);
                                          c.insertHtml(html);
                                      }
                                      if (WordStudyBool)
                                          g_WordStudy.ResetBusy();
                                  });
}

// ---- Word study ----

QString TMainReaderForm::WordStudyBookPath()
{
    const QString user = GetUserDataFolder();
    const QString books = QDir(user).filePath(u"Books"_s);
    const QString folder = QFileInfo(books).isDir() ? books : user;
    return QDir(folder).filePath(QString::fromLatin1(kWordStudyModuleId) +
                                 QString::fromLatin1(ModuleKindInfo(TModuleKind::GeneralBook)->fileSuffix));
}

// The word-study book: the module of that id, or a new one. Null, after a
// message, when the study cannot be stored (a module of that id in another
// layout, or the book could not be made). cleared: the book has no topics
// to look through.
static TBook* WordStudyBook(QWidget* owner, bool clearStudyWords, bool& cleared, bool& created)
{
    cleared = clearStudyWords;
    created = false;
    if (!gModules)
        return nullptr;
    const QString id = QString::fromLatin1(kWordStudyModuleId);
    if (TModule* found = gModules->GetModule(id, mtNone, true)) {
        auto* book = dynamic_cast<TBook*>(found);
        auto* dct = dynamic_cast<TqVDictionary*>(found);
        if (dct && clearStudyWords)
            dct->ClearEntries();
        if (book && found->GetModType() == mtBook)
            return book;
        // Another kind holds the id: nothing of it is overwritten. A
        // dictionary layout is marked to open as a book from now on.
        if (dct)
            dct->SetAttribute(u"type"_s, u"3"_s);
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_wordstudy_wrong_kind"_s), {found->GetFriendlyTitle()}),
                     MB_ICONERROR, owner);
        return nullptr;
    }
    const QString path = TMainReaderForm::WordStudyBookPath();
    try {
        TFileManager::AddFileToKnownFiles(path);
        std::unique_ptr<TBook> made = TBook::Create(path, _rcw(u"rc_wordstudy_title"_s),
                                                    _rcw(u"rc_wordstudy_description"_s),
                                                    _rcw(u"rc_wordstudy_description"_s), u"rtf"_s);
        made->SetAbbrev(_rcw(u"rc_wordstudy_abbrev"_s));
        // The id first: a user module stores it in its file.
        made->SetModuleID(id, false);
        made->SetUserModule(false);
        for (const char* flag : {"strong", "lemma", "preserve.fonts"})
            made->SetAttribute(QString::fromLatin1(flag), u"1"_s);
        made->SetCustomSubjectsFont(u"Accordance"_s);
        made->SetCustomSubjectsFontSize(12);
        made->SetVersionMajor(2);
        made->SetVersionMinor(0);
        TBook* book = made.get();
        gModules->AddNewModule(std::move(made));
        cleared = created = true;
        return book;
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_ICONERROR, owner);
    } catch (const std::exception& e) {
        ShowMessageW(QString::fromUtf8(e.what()), MB_ICONERROR, owner);
    }
    return nullptr;
}

void TMainReaderForm::BV_OnWordStudy(TfmBibleView* sender, const QString& studyWord, const QString& studyStats,
                                     const QString& studyStats_Word, TVolume* vol, bool clearStudyWords,
                                     bool Replace, TRichDoc& rve)
{
    // The view took the guard before it asked: it is given back on every
    // path, unless the statistics search takes it over.
    bool handedOver = false;
    const auto release = qScopeGuard([&] {
        if (!handedOver)
            g_WordStudy.ResetBusy();
    });
    // A study that is not shown in the end may be asked for again at once.
    bool shown = false;
    QPointer<TfmBibleView> asker(sender);
    const auto forget = qScopeGuard([&] {
        if (!shown && asker)
            asker->ForgetWordStudy();
    });
    if (studyWord.isEmpty())
        return;
    FLastWordStudy = studyWord;
    bool cleared = false, created = false;
    TBook* md = WordStudyBook(this, clearStudyWords, cleared, created);
    if (!md)
        return;
    if (created)
        AddNewModule(md, false, false);

    const QByteArray raw = rve.isEmpty() ? QByteArray() : TRtfWriter::write(rve);
    const QString searchText = TTopicContent::GetSearchText(raw, u"rtf"_s);
    const QString refText = TTopicContent::GetSearchRefText(raw, u"rtf"_s);
    const QString subject = Replace ? _rcw(u"rc_wordstudy_replace_topic"_s) : studyWord;

    int tid = 0;
    if (!cleared) {
        try {
            bool fuzzy = false, reOrient = false;
            tid = TopicExists(*md, subject, fuzzy, reOrient, false, false, true);
            // Only the subject itself, whatever the index found.
            if (tid && md->GetTopicSubject(tid).compare(subject, Qt::CaseInsensitive) != 0)
                tid = 0;
        } catch (const std::exception& e) {
            debug(u"Word study: topic look-up failed: "_s + QString::fromUtf8(e.what()));
            tid = 0;
        }
    }
    // The reader's edits are stored before the study takes their place: in
    // the book view that showed a topic last, and in any view of the book
    // (whose topic may be the one rewritten). When one cannot be stored the
    // study stops, and the edits stay in their reader.
    QList<TFmBookView*> keep = BookViews();
    keep.removeIf([&](TFmBookView* v) { return v != DisplayTopicBookView() && v->CurModule() != md; });
    for (TFmBookView* v : std::as_const(keep))
        if (!v->SaveReaderContent())
            return;
    if (tid) {
        if (!md->UpdateEntry(tid, QString(), raw, searchText, refText, false, true))
            return;
        if (Replace && md->GetTopicRelOrderID(tid) > 1) {
            md->SetTopicOrder(tid, 0, true);
            md->LoadTopics(false, md->AlphaTree());
        }
    } else {
        tid = md->AddEntry(subject, raw, searchText, refText, 0, true, false, QString(), true);
        if (!tid)
            return;
        md->LoadTopics(false, md->AlphaTree());
    }

    // A view that shows this topic already shows it afresh.
    for (TFmBookView* v : BookViews())
        if (v->CurModule() == md && v->CurTopicID() == tid)
            v->DisplayTopic(tid, md, true, true, true);
    BSV_TopicDisplay(sender, md, tid, QString());
    TFmBookView* view = DisplayTopicBookView();
    if (!view || view->CurModule() != md)
        return;
    shown = true;
    view->AssignTopicsTree(md);
    view->fmTopics->SetTopicID(tid);
    if (!vol || studyStats.isEmpty() || studyStats_Word.isEmpty() || !view->reader->Document())
        return;
    // The statistics come when the search has run: they are collected apart
    // and appended only while the view still shows the study, so that they
    // never land in a topic the reader moved to meanwhile.
    auto* stats = new TRichDoc(nullptr, view->reader);
    QPointer<TFmBookView> target(view);
    connect(
        stats, &QTextDocument::contentsChanged, view,
        [stats, target, md, tid] {
            stats->deleteLater();
            if (!target || target->CurModule() != md || target->CurTopicID() != tid || !target->reader->Document())
                return;
            QTextCursor c(target->reader->document());
            c.movePosition(QTextCursor::End);
            c.insertFragment(QTextDocumentFragment(stats));
            target->reader->document()->setModified(true);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    handedOver = true;
    BV_OnSearchStats(sender, studyStats, vol, *stats, true, true);
}

// ---- Bible information ----

QString TMainReaderForm::AboutFileOf(const QString& biblePath, const QString& about)
{
    if (!about.startsWith(u'@'))
        return {};
    return TFolderBoundBrowser::FileInside(QFileInfo(biblePath).absolutePath(), about.mid(1).trimmed());
}

TfrmHtmlViewer* TMainReaderForm::HtmlViewer() const { return frmHtmlViewer; }

void TMainReaderForm::BV_OnVolumeInfo(QObject*, TVolume* volume)
{
    if (!volume)
        return;
    if (!frmHtmlViewer)
        frmHtmlViewer = new TfrmHtmlViewer(this);
    TfrmHtmlViewer& w = *frmHtmlViewer;
    w.setWindowTitle(u"Information"_s);
    w.lblVersion->hide();
    w.lblModuleVersion->show();
    w.lblPath->show();
    w.txtPath->show();
    w.lblModuleVersion->setText(u"Version: %1.%2"_s.arg(volume->VersionMajor).arg(volume->VersionMinor));
    w.lblID->setText(volume->ModuleID);
    const QString path = volume->GetPath();
    w.txtPath->setText(QDir::toNativeSeparators(path));
    QString text = volume->GetAboutUTF8();
    if (text.isEmpty())
        text = volume->Description;
    const QString folder = QFileInfo(path).absolutePath();
    if (text.startsWith(u'@'))
        w.setHtmlFromFile(AboutFileOf(path, text), folder);
    else
        w.setHtml(text, folder);
    if (OnHtmlViewer) {
        w.show();
        OnHtmlViewer(w);
        w.hide();
        return;
    }
    w.exec();
}

void TMainReaderForm::mnuBibleInfoPopup()
{
    if (!mnuBibleInfo)
        return;
    mnuBibleInfo->clear();
    if (!g_volMgr)
        return;
    for (TVolume* vol : g_volMgr->GetVolumesSorted()) {
        if (!vol)
            continue;
        QAction* a = mnuBibleInfo->addAction(QString(vol->Description).replace(u'&', u"&&"_s) + u"..."_s);
        a->setData(vol->Title);
        a->setObjectName(u"mnuBibleInfo:"_s + vol->Title);
        const QString title = vol->Title;
        connect(a, &QAction::triggered, this, [this, title] { OnVolumeInfoMenuHandler(title); });
    }
}

void TMainReaderForm::OnVolumeInfoMenuHandler(const QString& bibleTitle)
{
    if (g_volMgr)
        if (TVolume* vol = g_volMgr->volumeFromTitle(bibleTitle))
            BV_OnVolumeInfo(nullptr, vol);
}

// ---- Broadcasts ----

void TMainReaderForm::CF_BibleOrderOrVisibilityChanged()
{
    if (g_volMgr && (!m_defaultVolume || !g_volMgr->isVisible(m_defaultVolume)))
        m_defaultVolume = g_volMgr->DefaultVolume();
    for (TfmBibleView* v : BibleViews()) {
        v->LoadVolumes();
        v->VolumesRearranged();
    }
}

void TMainReaderForm::CF_BibleCustomFontChanged(TVolume* vol)
{
    for (TfmBibleView* v : BibleViews())
        v->RefreshIfVolume(vol);
}

void TMainReaderForm::CF_BookViewOptionsChanged()
{
    for (TFmBookView* v : BookViews())
        v->UpdateModuleTab(v->CurModule());
}

void TMainReaderForm::WMMigratedVerseLists()
{
    for (TfmBibleView* v : BibleViews())
        if (TfmVerseList* vl = v->VerseList())
            vl->Update(vlsAddedMany, 0, QString());
}
