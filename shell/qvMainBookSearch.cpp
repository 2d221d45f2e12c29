// The main window's side of the book search views: making them, answering
// their host events and taking a found topic to a book view.

#include "qvMainReaderForm.h"

#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvConst.h"
#include "qvDetectVerseRefs.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvRichViewEditEx.h"
#include "qvRvDynaDraw.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTabsLayout.h"
#include "qvTipWindow.h"
#include "qvViewKinds.h"
#include "uFrmLibrary.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The verse references a text names, as the reader's editors detect them.
TBCVRs DetectRefsInText(const QString& text)
{
    TRichViewEditEx editor;
    TRichDoc* doc = editor.Document();
    doc->appendText(doc->root(), text, 0);
    TBCVRs ranges;
    DetectAllVerseRefsInDocumentBCVRs(editor, true, 0, 0, false, ranges);
    return ranges;
}

// The book views' module library as the drop-down of a book search view's
// manual choice. Made on first use with the ticks the view stored and kept
// while the view lives; grouped anew at every showing; OK writes the ticks
// into the view's section, where the search reads them.
void ShowBookSearchLibrary(QPointer<TfrmLibrary>& lib, TfmBookSearch* view, const QPoint& at)
{
    if (!lib) {
        lib = new TfrmLibrary(view->IniFile(), nullptr);
        lib->setObjectName(u"frmLibrary"_s);
        lib->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        QObject::connect(view, &QObject::destroyed, lib, &QObject::deleteLater);
        const QPointer<TfmBookSearch> owner = view;
        TfrmLibrary* form = lib;
        QObject::connect(form, &TfrmLibrary::Closed, form, [owner, form] {
            if (owner && owner->IniFile() && !owner->IniSection().isEmpty() && form->Layout())
                form->Layout()->SaveToIni(owner->IniFile(), owner->IniSection());
        });
        if (view->IniFile() && !view->IniSection().isEmpty()) {
            TTabsLayout stored;
            stored.LoadFromIni(view->IniFile(), view->IniSection(), u"BTL."_s);
            lib->LoadSet(stored);
        }
    }
    lib->LoadLibrary();
    lib->adjustSize();
    QPoint pos = at;
    if (const QScreen* s = QApplication::screenAt(at)) {
        const QRect area = s->availableGeometry();
        pos.setX(std::min(pos.x(), area.right() - lib->width()));
        pos.setY(std::min(pos.y(), area.bottom() - lib->height()));
    }
    lib->move(pos);
    lib->show();
    lib->raise();
    lib->activateWindow();
}

}  // namespace

TfmBookSearch* TMainReaderForm::GetActiveBookSearchViewNoCreate() const
{
    return static_cast<TfmBookSearch*>(FBookSearchViews.Active());
}

TViewHooks TMainReaderForm::BookSearchViewHooks()
{
    TViewHooks hooks;
    hooks.make = [this](QWidget* parent) {
        auto* view = new TfmBookSearch(parent, m_ini);
        view->OnGetSearchModule = [this]() -> TModule* {
            auto* bv = static_cast<TFmBookView*>(ActiveView(TViewKind::Book));
            return bv ? bv->CurModule() : nullptr;
        };
        view->OnGetAllModulesOfActiveBookView = [this] {
            auto* bv = static_cast<TFmBookView*>(ActiveView(TViewKind::Book));
            return bv ? bv->GetAllModules() : QList<TModule*>{};
        };
        view->OnDetectVerseRefs = DetectRefsInText;
        view->OnSelectModules = [lib = std::make_shared<QPointer<TfrmLibrary>>()](TfmBookSearch* v,
                                                                                 const QPoint& at) {
            ShowBookSearchLibrary(*lib, v, at);
        };
        view->OnTipLink = [this](const QString& tag) {
            // The active book view follows it as it follows its own links;
            // outside addresses leave the program only as web or mail links.
            auto* bv = static_cast<TFmBookView*>(ActiveView(TViewKind::Book));
            if (!bv)
                bv = actNewBookViewExecute();
            if (bv)
                bv->HandleHyperlink(tag);
        };
        connect(view, &TfmBookSearch::OnTopicDisplay, this,
                [this](TfmBookSearch* s, TModule* md, int tid, const QString& anchor,
                       const BookSearch::TSearchParams& params, int tcnt, const QStringList& nos) {
                    BSV_TopicDisplay(s, md, tid, anchor, params, tcnt, nos);
                });
        connect(view, &TfmBookSearch::OnCloseView, this, [this](TfmBookSearch* v) {
            if (TSpTbxDockablePanelEx* dp = PanelOf(v))
                ViewPanelClose(TViewKind::BookSearch, dp);
        });
        // A new window is placed by the docking rule, not where the reader
        // points, and starts as a copy of the sender's section.
        connect(view, &TfmBookSearch::OnNewWindow, this, [this](TfmBookSearch* sender) {
            auto* twin = static_cast<TfmBookSearch*>(
                CreateView(TViewKind::BookSearch, QString(), false, BookSearchViewHooks()));
            if (!twin || !OtherKind(TViewKind::BookSearch).Contains(sender))
                return;
            if (tips2 && !tips2->Reader2()->findChild<TRVDynaDraw*>())
                new TRVDynaDraw(tips2->Reader2());
            const QString section = ViewSection(twin);
            sender->SaveSettings(m_ini, ViewSection(sender));
            GlobalUtils::IniCopySection(m_ini, ViewSection(sender), section);
            twin->LoadSettings(m_ini, section);
        });
        return view;
    };
    hooks.save = [](QWidget* view, TMemIniFile* ini, const QString& section) {
        static_cast<TfmBookSearch*>(view)->SaveSettings(ini, section);
    };
    hooks.load = [](QWidget* view, TMemIniFile* ini, const QString& section) {
        static_cast<TfmBookSearch*>(view)->LoadSettings(ini, section);
    };
    return hooks;
}

TfmBookSearch* TMainReaderForm::CreateBookSearchView()
{
    auto* view = static_cast<TfmBookSearch*>(CreateView(TViewKind::BookSearch, QString(), true, BookSearchViewHooks()));
    // The views' previews mark their hits: the shared tip paints marks as
    // the readers do (made once, after the tip's own paint filters).
    if (view && tips2 && !tips2->Reader2()->findChild<TRVDynaDraw*>())
        new TRVDynaDraw(tips2->Reader2());
    if (view)
        view->Activate();
    return view;
}

void TMainReaderForm::BSV_TopicDisplay(TfmBookSearch* sender, TModule* md, int topicid, const QString& anchor,
                                       const BookSearch::TSearchParams& params, int RefTopItemTCnt,
                                       const QStringList& RefLinkNos)
{
    TSearchMarks marks;
    marks.words = params.HighlightWords;
    marks.ignoreCase = params.rec.IgnoreCase;
    marks.ignoreDiacritics = params.rec.IgnoreDiacritics;
    marks.ignorePunctuation = params.rec.IgnorePunctuation;
    marks.wholeWords = params.rec.WholeWords;
    marks.markRefs = params.rec.BibleRefSearch || params.rec.OnlyBibleRefSearch;
    marks.refLinkNos = RefLinkNos;
    marks.refTotal = RefTopItemTCnt;
    BSV_TopicDisplay(sender, md, topicid, anchor, &marks);
}

void TMainReaderForm::BSV_ModuleWillBeDeleted(TModule* md)
{
    for (QWidget* w : Views(TViewKind::BookSearch))
        static_cast<TfmBookSearch*>(w)->ModuleWillBeDeleted(md);
}

void TMainReaderForm::BV_OnBookSearch(const QString& text, const QString& setName, int scope, bool isRef,
                                      const QString& layoutName)
{
    TfmBookSearch* view = GetActiveBookSearchViewNoCreate();
    if (!view) {
        ShowMessageW(_rcw(u"rc_booksearch_create"_s), MB_OK, this);
        view = CreateBookSearchView();
    }
    if (view)
        view->SearchForFromBible(text, setName, BookSearch::TSearchWhat(std::clamp(scope, 0, 5)), isRef, layoutName);
}

void TMainReaderForm::BKV_BookSearch(TFmBookView*, const QString& text, TModule*, const QString& setName,
                                     const QString& layoutName, bool isRef, int scope)
{
    // The search view's "current module" is the active book view's, which
    // is the asking view when its menu was used.
    TfmBookSearch* view = GetActiveBookSearchViewNoCreate();
    if (!view) {
        ShowMessageW(_rcw(u"rc_booksearch_create"_s), MB_OK, this);
        view = CreateBookSearchView();
    }
    if (view)
        view->SearchForFromBook(text, BookSearch::TSearchWhat(std::clamp(scope, 0, 5)), isRef, layoutName, setName);
}
