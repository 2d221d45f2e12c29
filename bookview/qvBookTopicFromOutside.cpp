// A topic asked for from outside the view (a found topic, a word looked up
// elsewhere, a new module's first topic): whether the view may show it,
// the question when it is forced to, the anchor and the search marks.

#include "qvBookView.h"

#include "qvConst.h"
#include "qvDockGuide.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvRichViewEditEx.h"
#include "qvRvDynaDraw.h"

#include <QAction>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// Dictionaries, books and media collections follow "Link dictionaries/books".
bool IsDictionaryKind(const TModule* md)
{
    const TModType t = md->GetModType();
    return t == mtDct || t == mtBook || t == mtMedia;
}

}  // namespace

bool TFmBookView::IsLinkedFor(const TModule* md) const
{
    if (!md || !cmdLink->isChecked())
        return false;
    return (cmdLinkDct->isChecked() && IsDictionaryKind(md)) ||
           (cmdLinkCmt->isChecked() && md->GetModType() == mtCmt);
}

bool TFmBookView::DisplayBookTopic(TModule* md, int topicID, const QString& anchor, const TSearchMarks* marks,
                                   bool ForceAutoChange, bool WarnIfForcingAutoChange)
{
    if (!md)
        return false;
    const bool linked = IsLinkedFor(md);
    if (!linked && !ForceAutoChange)
        return false;
    FDoNotAddToHistory = true;
    // Asked for every tab of the view, the first one included: the view's
    // settings forbid the change whichever tab the module has.
    if (!linked && ForceAutoChange && WarnIfForcingAutoChange && GetAllAvailableModules().contains(md)) {
        QWidget* panel = parentWidget() ? parentWidget() : this;
        TfrmDockGuide* guide = DockGuide();
        guide->Display(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()));
        const QString text = GlobalUtils::FormatSafe(_rcw(u"rc_bookview_changemodule"_s), {md->GetFriendlyTitle()});
        const int answer = ShowMessageW(text, MB_YESNO | MB_ICONWARNING, this);
        guide->HideIt();
        if (answer != IDYES) {
            FDoNotAddToHistory = false;
            return false;
        }
        if (md->GetModType() == mtCmt)
            cmdLinkCmt->setChecked(true);
        if (IsDictionaryKind(md))
            cmdLinkDct->setChecked(true);
        cmdLink->setChecked(true);
    }
    if (ForceAutoChange)
        SelectTab(md);
    FDoNotAddToHistory = false;
    if (FCurModule != md)
        return false;

    if (!DisplayTopic(topicID, md, marks != nullptr) || FCurModule != md)
        return false;
    FCurDctPhrase = md->GetTopicSubject(FCurTopicID);
    if (!anchor.isEmpty())
        ScrollToAnchor(anchor, Ini() && Ini()->ReadBool(u"general"_s, u"bkv.center.link.target"_s, false));
    if (marks) {
        if (!FSearchHitPainter)
            FSearchHitPainter = new TRVDynaDraw(reader);
        ApplySearchMarks(*reader->Document(), *marks, 0);
        reader->document()->setModified(false);
        EndReaderDrawing();  // the marks are part of the drawing, not an edit to undo
        reader->viewport()->update();
        FEnableSearchHits(true);
        reader->setTextCursor(QTextCursor(reader->document()));
        GoToSearchHit(true);
    }
    return true;
}
