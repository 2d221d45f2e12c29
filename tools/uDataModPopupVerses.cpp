/*
 * Keeps one verse menu in step with a chosen set of verses and carries out what is picked from it.
 * PreparePopup must run before the menu is shown: it stores the ranges as given, the same verses
 * split singly, and the Bibles, and the click handlers read that state later. Copying uses the
 * single verses, while adding to a list packs the original ranges through ListEntries. Targets
 * come from the bound host callbacks, and hovering over one marks its view until the menu hides.
 */
#include "uDataModPopupVerses.h"

#include "bsPolyglotUn.h"
#include "qvBibleView.h"
#include "qvConst.h"
#include "qvCopyVerses.h"
#include "qvDockGuide.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

using namespace Qt::StringLiterals;

TdataModPopupVerses* dataModPopupVerses = nullptr;

namespace {

TPopupVersesHost& Host()
{
    static TPopupVersesHost host;
    return host;
}

// The most verses one list entry holds: the span is kept in 8 bits.
constexpr int kMaxEntryVerses = 256;

}  // namespace

// Replaces the whole set: a callback left empty in the new host is empty afterwards, even if it
// was bound before.
void BindPopupVersesHost(TPopupVersesHost host) { Host() = std::move(host); }

bool HasBookViewsWithEditor()
{
    if (!Host().BookViewsWithEditor)
        return false;
    for (const TPopupViewInfo& info : Host().BookViewsWithEditor())
        if (info.view)
            return true;
    return false;
}

TdataModPopupVerses::TdataModPopupVerses(QObject* parent) : QObject(parent)
{
    setObjectName(u"dataModPopupVerses"_s);
    // A QMenu takes only a widget as parent, which this object is not, so the destructor has to
    // delete it; the submenus go with it.
    popupVerses = new QMenu;
    popupVerses->setObjectName(u"popupVerses"_s);
    lblVerses = popupVerses->addAction(u"[Verse]"_s);
    lblVerses->setObjectName(u"lblVerses"_s);
    QFont bold = lblVerses->font();
    bold.setBold(true);
    lblVerses->setFont(bold);
    lblVerses->setEnabled(false);
    popupVerses->addSeparator();
    mnuCopy = popupVerses->addAction(u"Copy"_s);
    mnuCopy->setObjectName(u"mnuCopy"_s);
    mnuSendToEditor = popupVerses->addMenu(u"Copy and paste to editor"_s);
    mnuSendToEditor->setObjectName(u"mnuSendToEditor"_s);
    mnuSendToEditor->menuAction()->setObjectName(u"mnuSendToEditorItem"_s);
    mnuPasteToList = popupVerses->addAction(u"Add to list"_s);
    mnuPasteToList->setObjectName(u"mnuPasteToList"_s);
    mnuPasteToListMulti = popupVerses->addMenu(u"Add to list"_s);
    mnuPasteToListMulti->setObjectName(u"mnuPasteToListMulti"_s);
    mnuPasteToListMulti->menuAction()->setObjectName(u"mnuPasteToListMultiItem"_s);
    mnuPasteToListMulti->menuAction()->setVisible(false);
    connect(mnuCopy, &QAction::triggered, this, [this] { mnuCopyClick(); });
    connect(mnuPasteToList, &QAction::triggered, this, [this] { mnuPasteToListClick(); });
    connect(mnuSendToEditor, &QMenu::aboutToHide, this, [this] { HideGuide(); });
    connect(mnuPasteToListMulti, &QMenu::aboutToHide, this, [this] { HideGuide(); });

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

TdataModPopupVerses::~TdataModPopupVerses()
{
    if (dataModPopupVerses == this)
        dataModPopupVerses = nullptr;
    delete popupVerses;
}

// Packs the first verse's index into the low 16 bits and the count of further verses above them.
// Indexes 1 to 600, for instance, give starts 1, 257 and 513 with 255, 255 and 87 further verses;
// the first entry is 0x00FF0001.
QList<quint32> TdataModPopupVerses::ListEntries(const TBCVRs& ranges)
{
    QList<quint32> out;
    for (const TBCVR& r : ranges) {
        const int from = _VerseFromBCV(r.fBCV);
        // A range whose start has no valid index is dropped whole, even if its end is valid.
        if (from < 1 || from > VERSE_COUNT)
            continue;
        int to = r.tBCV.isZero() ? from : _VerseFromBCV(r.tBCV);
        // An end before the start or beyond the last verse leaves just the first verse.
        if (to < from || to > VERSE_COUNT)
            to = from;
        for (int vi = from; vi <= to; vi += kMaxEntryVerses) {
            const int further = std::min(to - vi, kMaxEntryVerses - 1);
            out.append(quint32(further) << 16 | quint32(vi));
        }
    }
    return out;
}

void TdataModPopupVerses::PreparePopup(const TBCVRs& bcvrs, QMenu* mis, const TVolumes& Vols)
{
    FBCVRsOrig = bcvrs;
    FBCVRs = SplitIntoSingleVerses(bcvrs);
    FVols = Vols;
    if (FVols.isEmpty()) {
        TVolume* cur = Host().CurrentVolume ? Host().CurrentVolume() : nullptr;
        TVolume* def = g_volMgr ? g_volMgr->DefaultVolume() : nullptr;
        const TBCV first = FBCVRs.isEmpty() ? TBCV() : FBCVRs.first().fBCV;
        // When ChooseVolume settles on none, the current Bible is used, then the default. With
        // neither, FVols stays empty and the caption carries no Bible name.
        if (TVolume* v = TVolume::ChooseVolume(cur, def, false, first, CopyKeyState()))
            FVols << v;
        else if (cur || def)
            FVols << (cur ? cur : def);
    }
    QString caption = bcvrs.isEmpty() ? QString() : GlobalUtils::VerseTextRefFromBCV(bcvrs.first(), 1);
    // Shortened before the Bible's name is added, so the name stays whole and the caption can run
    // past this limit.
    caption = GlobalUtils::ShortenString(caption, 50);
    if (!FVols.isEmpty() && FVols.first())
        caption += u" ["_s + FVols.first()->Description + u']';
    lblVerses->setText(caption);

    FillEditorEntries(mnuSendToEditor, true);

    mnuPasteToListMulti->clear();
    const QList<TPopupViewInfo> views = Host().BibleViewsInfo ? Host().BibleViewsInfo() : QList<TPopupViewInfo>();
    for (const TPopupViewInfo& info : views) {
        if (!info.view)
            continue;
        QAction* a = mnuPasteToListMulti->addAction(info.caption);
        a->setProperty("Tag", QVariant::fromValue(quintptr(info.view.data())));
        QPointer<QWidget> view = info.view;
        connect(a, &QAction::triggered, this, [this, view] {
            if (view)
                OnPasteToListMultiClick(view);
        });
        connect(a, &QAction::hovered, this, [this, view] { ShowGuideOver(view); });
    }
    // Counted after vanished views were skipped. With none or one, the plain action remains and
    // goes to the active Bible view; from two on, the submenu replaces it.
    const bool multi = mnuPasteToListMulti->actions().size() >= 2;
    mnuPasteToList->setVisible(!multi);
    mnuPasteToListMulti->menuAction()->setVisible(multi);

    if (mis) {
        // The linked actions belong to popupVerses, so clearing the caller's submenu unlinks them
        // without deleting them.
        mis->clear();
        mis->addActions(popupVerses->actions());
    }
}

// copyFirst is fixed into each entry as it is made. Both kinds of preparation share
// mnuSendToEditor, so the last fill decides whether a click copies first or just pastes.
void TdataModPopupVerses::FillEditorEntries(QMenu* menu, bool copyFirst)
{
    // The entries are also shown in the callers' submenus, where clear()
    // would leave them alive: each fill deletes the ones it made before
    // (which takes them out of every menu that shows them).
    const QList<QAction*> before = menu->actions();
    for (QAction* a : before) {
        menu->removeAction(a);
        if (a->parent() == menu)
            delete a;
    }
    const QList<TPopupViewInfo> views =
        Host().BookViewsWithEditor ? Host().BookViewsWithEditor() : QList<TPopupViewInfo>();
    for (const TPopupViewInfo& info : views) {
        if (!info.view)
            continue;
        QAction* a = menu->addAction(info.caption);
        a->setProperty("Tag", QVariant::fromValue(quintptr(info.view.data())));
        QPointer<QWidget> view = info.view;
        connect(a, &QAction::triggered, this, [this, view, copyFirst] {
            if (view)
                OnSendToEditorItemClick(view, copyFirst);
        });
        connect(a, &QAction::hovered, this, [this, view] { ShowGuideOver(view); });
    }
    menu->menuAction()->setEnabled(!menu->actions().isEmpty());
}

void TdataModPopupVerses::PopulateWithPasteToEditorSubItems(const TBCVRs& bcvrs, QMenu* item, const TVolumes& Vols)
{
    PreparePopup(bcvrs, nullptr, Vols);
    if (!item)
        return;
    item->clear();
    item->addActions(mnuSendToEditor->actions());
    item->menuAction()->setEnabled(!item->actions().isEmpty());
    HideGuideWhenClosed(item);
}

void TdataModPopupVerses::PrepareCopytoUserEditorPopup() { FillEditorEntries(mnuSendToEditor, false); }

void TdataModPopupVerses::PopulateWithPasteToUserEditorSubItems(QMenu* item)
{
    PrepareCopytoUserEditorPopup();
    if (!item)
        return;
    item->clear();
    item->addActions(mnuSendToEditor->actions());
    item->menuAction()->setEnabled(!item->actions().isEmpty());
    HideGuideWhenClosed(item);
}

void TdataModPopupVerses::mnuCopyClick() { VerseCopy::CopyVersesToClipboardDefaults(FVols, FBCVRs); }

void TdataModPopupVerses::OnSendToEditorItemClick(QWidget* bookView, bool copyFirst)
{
    // The copy has to be made before AfterPendingCopy is called, which waits for the latest one;
    // with copyFirst off, that is the caller's own copy.
    if (copyFirst)
        mnuCopyClick();
    QPointer<QWidget> view = bookView;
    // Queued: the editor pastes once the menu has closed and the copy is on
    // the clipboard (a long copy gets there later; replaced, it pastes
    // nothing).
    AfterPendingCopy(this, [view] {
        if (view && Host().PasteToEditor)
            Host().PasteToEditor(view);
    });
}

void TdataModPopupVerses::mnuPasteToListClick()
{
    QWidget* w = Host().ActiveBibleView ? Host().ActiveBibleView() : nullptr;
    auto* view = qobject_cast<TfmBibleView*>(w);
    if (!view)
        return;
    view->AddVersesToList(ListEntries(FBCVRsOrig), FVols);
}

void TdataModPopupVerses::OnPasteToListMultiClick(QWidget* bibleView)
{
    auto* view = qobject_cast<TfmBibleView*>(bibleView);
    if (!view)
        return;
    // Null when there is no Bible. This path passes the first Bible for all entries, whereas
    // mnuPasteToListClick hands over the whole list.
    TVolume* vol = FVols.value(0);
    for (const quint32 e : ListEntries(FBCVRsOrig)) {
        // Undoes the packing of ListEntries: 0x00FF0001 gives vi 1 and further 255, so the range
        // runs from 1 to 256.
        const int vi = int(e & 0xFFFF), further = int(e >> 16);
        view->AddVersesToList(_BCVR(vi, vi + further), vol);
    }
}

void TdataModPopupVerses::ShowGuideOver(QWidget* view)
{
    // A hidden view has no visible area to mark; a guide already shown stays where it was.
    if (!view || !view->isVisible())
        return;
    DockGuide()->Display(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
}

void TdataModPopupVerses::HideGuideWhenClosed(QMenu* menu)
{
    // Once per menu, however often it is filled: a menu may be refilled
    // each time it opens.
    if (menu->property("qvHidesGuide").toBool())
        return;
    // The mark lives on the menu, so it goes when the menu does. Without it each refill would add
    // another connection, and HideGuide would run several times per close.
    menu->setProperty("qvHidesGuide", true);
    connect(menu, &QMenu::aboutToHide, this, [this] { HideGuide(); });
}

void TdataModPopupVerses::HideGuide()
{
    if (frmDockGuide)
        frmDockGuide->HideIt();
}
