// Links in the reader of a book view: what a click does, what the mouse
// resting on a link previews in the shared tip window.
//
// Link targets come from module topics. A "qv://" link is read by the one
// link grammar (qvURLs.h), which only ever compares module ids with the
// loaded modules and takes only its known commands. Anything else leaves
// the program only as a web or mail address, through the reader-link
// services' opener (qvReaderLinks.h); a file, a relative path or the item's
// text is never opened.

#include "qvBookView.h"

#include "qvBookEditing.h"
#include "qvChapterRender.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvReaderLinks.h"
#include "qvReadingPlanRender.h"
#include "qvRichHelpers.h"
#include "qvRichViewEditEx.h"
#include "qvRvBookUtil.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "qvVerseParsers.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvVerseListRender.h"
#include "qvBookViewServices.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

struct TLinkHit {
    QString tag;
    QString text;
    bool link = false;
    QString itemTag;              // the run's own tag (not its link target)
    int position = -1;            // where the run begins in the document
    std::optional<QString> note;  // the run is the mark of this footnote
};

// The run under a point of the reader's viewport (exactly, not the nearest).
std::optional<TLinkHit> HitAt(TRichViewEditEx* reader, QPoint viewportPos)
{
    QTextDocument* doc = reader->document();
    const QPointF docPos = viewportPos + QPointF(reader->horizontalScrollBar()->value(),
                                                 reader->verticalScrollBar()->value());
    const int pos = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0)
        return std::nullopt;
    const QTextBlock block = doc->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (pos < f.position() || pos >= f.position() + f.length())
            continue;
        const QTextCharFormat cf = f.charFormat();
        TLinkHit hit{cf.anchorHref(), f.text(), cf.isAnchor(), cf.stringProperty(RichProp::Tag), f.position(),
                     std::nullopt};
        if (cf.hasProperty(RichProp::Footnote))
            hit.note = cf.stringProperty(RichProp::Footnote);
        return hit;
    }
    return std::nullopt;
}

// The session of the done box under a point of the reader's viewport; 0
// when there is none.
int DoneBoxAt(TRichViewEditEx* reader, QPoint viewportPos)
{
    const QPointF docPos = viewportPos + QPointF(reader->horizontalScrollBar()->value(),
                                                 reader->verticalScrollBar()->value());
    return ReadingPlanUtils::DoneBoxSidAt(reader->document(), docPos);
}

// Over a done box the reader shows the hand cursor and the box's hint; the
// cursor it had before is kept on the viewport until the mouse leaves the
// box.
constexpr const char* kCursorBeforeBox = "qvCursorBeforeDoneBox";

void ShowDoneBoxHover(QWidget* viewport, QPoint pos, bool over)
{
    const QVariant before = viewport->property(kCursorBeforeBox);
    if (over) {
        if (!before.isValid())
            viewport->setProperty(kCursorBeforeBox, QVariant::fromValue(viewport->cursor()));
        viewport->setCursor(Qt::PointingHandCursor);
        QToolTip::showText(viewport->mapToGlobal(pos), _rcw(u"rc_rdpc_check_tip"_s), viewport);
    } else if (before.isValid()) {
        viewport->setProperty(kCursorBeforeBox, QVariant());
        if (viewport->cursor().shape() == Qt::PointingHandCursor)
            viewport->setCursor(before.value<QCursor>());
        QToolTip::hideText();
    }
}

// A tag that holds UTF-8 bytes read one character per byte.
QString DecodeTag(const QString& tag)
{
    return TFmBookView::DecodeCheckpointName(tag);
}

bool CenterLinkTarget()
{
    return iniFile && iniFile->ReadBool(u"general"_s, u"bkv.center.link.target"_s, false);
}

}  // namespace

bool TFmBookView::HandleHyperlink(const QString& rawTag)
{
    const QString tag = DecodeTag(rawTag);
    if (tag.startsWith(u'#')) {
        AddCurrentViewToHistory();
        if (ScrollToAnchor(tag.mid(1), CenterLinkTarget()))
            return true;
    }
    if (!TURLData::IsQvURL(tag))
        return false;
    const IURLData ud = ParseQvUrl(tag, FCurModule, QString(), false);
    if (!ud || !ud->GetValid())
        return false;
    if (!ud->GetCommand().isEmpty()) {
        ProcessCommand(ud);
        return true;
    }
    if (ud->GetIsBookLink()) {
        TModule* md = ud->GetModule();
        if (!md)
            return false;
        int tid = ud->GetTopicID();
        if (tid == 0 && md->GetModType() == mtCmt && !ud->GetBCVR().fBCV.isZero())
            tid = TVerseKeys(*md).CommentExists(ud->GetBCVR());
        // Away from a changed topic that cannot be stored: the reader stays.
        if ((md != FCurModule || (tid && tid != FCurTopicID)) && (md == FCurModule || HasTab(md)) &&
            !SaveReaderContent())
            return true;
        if (md != FCurModule && HasTab(md)) {
            FDoNotAddToHistory = true;
            SelectTab(md);
        }
        FDoNotAddToHistory = false;
        if (md == FCurModule || HasTab(md)) {
            FWasLastTopicAddedToHistory = false;
            if (tid)
                DisplayTopic(tid, md, false, false, false, true);
            if (!ud->GetAnchor().isEmpty()) {
                if (!FWasLastTopicAddedToHistory)
                    AddCurrentViewToHistory();
                ScrollToAnchor(ud->GetAnchor(), CenterLinkTarget());
            }
        } else {
            Q_EMIT OnDisplayModuleTopic(this, md, tid, ud->GetAnchor());
        }
        return true;
    }
    TBCVR range = ud->GetBCVR();
    if (range.fBCV.isZero())
        return false;
    _BCVRExpandChapter(range);
    // Inside a reading plan the link carries the plan's session it names
    // (none when the plan has no such session).
    int rpsid = 0;
    if (auto* plan = dynamic_cast<TReadingPlan*>(FCurModule); plan && ud->GetRPSID() > 0)
        rpsid = plan->GetSession(ud->GetRPSID()).sid;
    // A range that ends where it starts has no end of its own.
    const bool noEnd = range.tBCV.isZero() || range.tBCV == range.fBCV;
    // The Bible the link names goes by its key, unique per file (several
    // Bibles may share a title).
    Q_EMIT OnBookVerseClick(this, _VerseFromBCV(range.fBCV), noEnd ? -1 : _VerseFromBCV(range.tBCV),
                            TVolumeManager::VolumeKey(ud->GetVolume()), rpsid);
    return true;
}

void TFmBookView::ProcessCommand(const IURLData& ud)
{
    const QString cmd = ud->GetCommand();
    if (cmd == QV_CMD_ADD_NEW_COMMENT) {
        auto* cmt = FCurModule && FCurModule->GetModType() == mtCmt ? static_cast<TCommentary*>(FCurModule) : nullptr;
        // The same check as the Edit menu's: a published commentary takes
        // no entries from a link of a page (nor of a topic).
        if (!cmt || !IsWritableModule(cmt))
            return;
        try {
            TBCVR range{};
            if (ud->GetTopicID())
                range = TVerseKeys(*cmt).GetBCV(ud->GetTopicID());
            if (range.fBCV.isZero())
                range = ud->GetBCVR();
            if (range.fBCV.isZero())
                range = _BCVRFromStr(ud->GetTopic());
            const int id = cmt->AddEntry(range);
            if (!id)
                return;
            SetCurrentModuleAlpha(cmt->AlphaTree(), true);
            Q_EMIT OnCmtTopicUpdated(this, cmt, range);
            DisplayTopic(id, nullptr, false, false, false, true);
            OpenEntryForWriting();
        } catch (const std::exception& e) {
            debug(u"Book view: new comment failed: "_s + QString::fromUtf8(e.what()));
        }
    } else if (cmd == QV_CMD_LIST_TOPICS) {
        edtTopics->clearEditText();
        edtTopics->setFocus();
        edtTopics->showPopup();
    } else if (cmd == QV_CMD_ADD_NEW_TOPIC) {
        // The generated page's "add a new topic" link: the same command as
        // the Edit menu's (it asks for the subject; read-only modules get
        // nothing).
        actNewTopicExecute();
    }
}

void TFmBookView::ReaderClickAt(QPoint pos)
{
    if (!FCurModule)
        return;
    // A done box of a drawn reading plan: a click ticks or unticks it, the
    // mark is stored, and the views that show the plan are told.
    if (auto* plan = dynamic_cast<TReadingPlan*>(FCurModule)) {
        if (const int sid = DoneBoxAt(reader, pos)) {
            const TReadingPlanSession session = plan->GetSession(sid);
            if (!session.sid)
                return;
            if (plan->SetStatus(sid, !session.done)) {
                ReadingPlanUtils::ReadingPlanSessionUpdate(*reader->Document(), plan->GetSession(sid));
                reader->document()->setModified(false);  // the mark is stored; the drawing is no edit
                Q_EMIT OnReadingPlanSessionChanged(this, plan, sid);
            } else {
                // The box stays as it was; the reader must not believe the
                // day is marked.
                ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_rdp_mark_not_stored"_s), {plan->DbPath()}),
                             MB_OK | MB_ICONERROR, this);
            }
            return;
        }
    }
    const std::optional<TLinkHit> hit = HitAt(reader, pos);
    if (!hit || !hit->link)
        return;
    if (HandleHyperlink(hit->tag))
        return;
    int16_t fvi = 0, tvi = 0;
    if (Utils::parseVerseReference(hit->text, fvi, tvi) && fvi > 0) {
        Q_EMIT OnBookVerseClick(this, fvi, tvi > 0 ? tvi : -1, QString(), 0);
        return;
    }
    const QString target = DecodeTag(QUrl::fromPercentEncoding(hit->tag.toUtf8()));
    if (!TURLData::IsQvURL(target))
        OpenExternalLink(target);
}

void TFmBookView::ReaderHoverAt(QPoint pos, Qt::KeyboardModifiers mods)
{
    {
        const bool overBox = dynamic_cast<TReadingPlan*>(FCurModule) && DoneBoxAt(reader, pos);
        ShowDoneBoxHover(reader->viewport(), pos, overBox);
        if (overBox)
            return;
    }
    // The picture button follows the mouse whatever the tip may show.
    {
        QTextDocument* doc = reader->document();
        const QPointF docPos = pos + QPointF(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value());
        const int at = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
        if (at >= 0 && IsPictureAt(doc, at))
            ShowImageButtonAt(at);
        else
            HideImageButton();
    }
    const std::shared_ptr<ITipWindow> tip = ReaderLinkServices()->TipWindow;
    if (!tip || !tip->GetCanRender())
        return;
    const std::optional<TLinkHit> hit = HitAt(reader, pos);
    if (hit && hit->note) {
        // A footnote's mark: the tip shows the note, drawn once while the
        // mouse stays on the same mark of the same module.
        const QString key = u"note:%1:%2"_s.arg(FCurTopicID).arg(hit->position);
        if (FPreviewKey == key && tip->CacheMD == FCurModule && tip->IsVisible())
            return;
        tip->PrepareFor(TCT_BOOK);
        TRichDoc& content = tip->Content();
        content.appendText(content.root(), *hit->note, 0, 0);
        FPreviewKey = key;
        tip->CacheMD = FCurModule;
        tip->CacheVol = nullptr;
        tip->SetCacheTID(hit->position);
        tip->DisplayMe(reader);
        return;
    }
    if (!hit || !hit->link) {
        if (!FPreviewKey.isEmpty()) {
            FPreviewKey.clear();
            tip->HideMe(0);
        }
        return;
    }
    const QString tag = DecodeTag(hit->tag);
    const IURLData ud = TURLData::IsQvURL(tag) ? ParseQvUrl(tag, FCurModule) : IURLData();
    if (!tag.isEmpty() && ud && ud->GetValid() && ud->GetIsBookLink() && ud->GetModule()) {
        int mode = Ini() ? Ini()->ReadInteger(u"general"_s, u"bookview.showpopup.on.links"_s, 1) : 1;
        if (FCurModule) {
            const TTriState forced = FCurModule->GetShowBookPopups();
            if (forced == tsYes)
                mode = 1;
            else if (forced == tsNo)
                mode = 0;
        }
        if (!ud->GetPopup() || !(mode == 1 || (mode == 2 && (mods & Qt::ControlModifier))))
            return;
        TModule* md = ud->GetModule();
        // A text link is known by its text, not by a sum of its codes.
        const QString key = ud->GetIsTextLink() ? u"txt:"_s + TextLinkPreviewKey(ud)
                                                : u"tid:"_s + QString::number(ud->GetTopicID());
        if (FPreviewKey == key && tip->CacheMD == md && tip->IsVisible())
            return;
        tip->PrepareFor(TCT_BOOK);
        TRenderTopicOptions opts;
        opts.title = true;
        opts.ReplaceSELFlinks = true;
        opts.ApplyDefaultFontsIfApply = true;
        opts.Normalize = true;
        if (ud->GetIsTextLink())
            opts.ExtraTopMsg = ud->GetTextRTF();
        try {
            RvBookUtil::RenderTopic(tip->Content(), tip->Content().root(), ud->GetTopicID(), md, opts);
        } catch (const std::exception& e) {
            debug(u"Book view: preview failed: "_s + QString::fromUtf8(e.what()));
            return;
        }
        FPreviewKey = key;
        tip->CacheMD = md;
        tip->CacheVol = nullptr;
        tip->SetCacheTID(ud->GetTopicID());
        // A link topic opens its main topic at its own anchor; a link with
        // two anchors shows only the part between them, under the topic's
        // title; a link with one anchor opens the topic there.
        try {
            tip->SetAnchor(TTopicContent(*md).GetMetaLinkAnchor(ud->GetTopicID()));
        } catch (const std::exception& e) {
            debug(u"Book view: anchor of the previewed topic failed: "_s + QString::fromUtf8(e.what()));
        }
        const QString first = ud->GetAnchor(), second = ud->GetAnchor2();
        if (!first.isEmpty() && !second.isEmpty() && RVCropBetweenCheckpoints(tip->Content(), first, second))
            RvBookUtil::AppendTopicTitle(tip->Content(), tip->Content().root(), md, ud->GetTopicID(), 0);
        tip->DisplayMe(reader);
        if (!first.isEmpty() && second.isEmpty())
            tip->SetAnchor(first);
        return;
    }

    // Verses: the ranges of a Bible link (previewed when the link asks for
    // it), else the tag or the item's text read as a reference.
    bool previews = true;
    TBCVRs ranges;
    if (ud && ud->GetValid() && ud->GetCommand().isEmpty()) {
        ranges = ud->GetBCVRs();
        if (ranges.isEmpty() && !ud->GetBCVR().fBCV.isZero())
            ranges.append(ud->GetBCVR());
        if (!ranges.isEmpty())
            previews = ud->GetPopup();
    }
    // A jump to a bookmark of the topic shows nothing.
    static const QRegularExpression bookmarkName(u"^[A-Za-z][A-Za-z0-9_]*$"_s);
    if (tag.size() >= 2 && tag.startsWith(u'#') && bookmarkName.match(tag.mid(1)).hasMatch())
        return;
    if (ranges.isEmpty()) {
        for (const QString& text : {tag, hit->text}) {
            int16_t from = 0, to = 0;
            if (!text.isEmpty() && Utils::parseVerseReference(text, from, to) && from > 0) {
                ranges.append(_BCVR(from, to > 0 ? to : 0));
                break;
            }
        }
    }
    for (TBCVR& r : ranges)
        _BCVRExpandChapter(r);
    if (ranges.isEmpty()) {
        if (tag.isEmpty() || tag.startsWith(u"qv://"_s, Qt::CaseInsensitive))
            return;
        // An outside address: the tip shows it.
        const QString key = u"url:"_s + tag;
        if (FPreviewKey == key && tip->IsVisible())
            return;
        tip->PrepareFor(TCT_BOOK);
        TRenderTopicOptions opts;
        opts.ExtraTopMsg = tag;
        RvBookUtil::RenderTopic(tip->Content(), tip->Content().root(), 0, nullptr, opts);
        FPreviewKey = key;
        tip->CacheMD = nullptr;
        tip->CacheVol = nullptr;
        tip->DisplayMe(reader);
        return;
    }
    if (previews)
        ShowVersePreview(ranges, ud && ud->GetValid() ? ud->GetVolume() : nullptr, mods);
}

void TFmBookView::ShowVersePreview(const TBCVRs& ranges, TVolume* linkBible, Qt::KeyboardModifiers mods)
{
    const std::shared_ptr<ITipWindow> tip = ReaderLinkServices()->TipWindow;
    if (!tip || ranges.isEmpty())
        return;
    TVolume* bvVolume = nullptr;
    QString section;
    if (const auto info = BookViewServices()->GetBVInfo)
        info(bvVolume, section);
    TVolume* vol = linkBible;
    if (!vol)
        vol = TVolume::ChooseVolume(bvVolume, g_volMgr ? g_volMgr->DefaultVolume() : nullptr, false,
                                    ranges.first().fBCV, mods);
    if (!vol)
        return;
    const QString key = u"bible:"_s + _BCVR2Str(ranges.first());
    if (FPreviewKey == key && tip->CacheVol == vol && _BCVRsSame(tip->CacheBCVR, ranges.first()) && tip->IsVisible())
        return;
    try {
        tip->CacheVol = vol;
        tip->CacheBCVR = ranges.first();
        tip->CacheMD = nullptr;
        tip->PrepareFor(TCT_BIBLE);
        RenderVersesForPopup_Multi(tip->Content(), vol, ranges, {}, section, true, true, false, QString(), false);
    } catch (const std::exception& e) {
        // A preview never troubles the reader moving the mouse.
        debug(u"Book view: verse preview failed: "_s + QString::fromUtf8(e.what()));
        return;
    }
    FPreviewKey = key;
    tip->DisplayMe(reader);
}

void TFmBookView::ReadingPlanSessionUpdated(const TRenderReadingSession& RPS)
{
    auto* plan = dynamic_cast<TReadingPlan*>(FCurModule);
    if (!plan || plan != RPS.RP)
        return;
    TReadingPlanSession s;
    s.RP = plan;
    s.sid = RPS.sid;
    s.URLs = RPS.URLs;
    s.done = RPS.done;
    s.day = RPS.day;
    if (ReadingPlanUtils::ReadingPlanSessionUpdate(*reader->Document(), s))
        reader->document()->setModified(false);  // the drawing follows the stored mark; no edit
}
