/*
 * Turns pointer positions in a Bible view's text into popups and jumps. ReaderItemAt finds the
 * item under the pointer; HoverMove passes a link to HandleHyperlink, which fills the shared tip
 * window, and over plain text starts a timer that ends in the word study popup. readerJump follows
 * a click by trying commands, program links, outside addresses and verse references in that order.
 * The tip window comes from a bound set of services and carries keys of its content, which are
 * compared before anything is rendered.
 */
#include "qvReaderLinks.h"

#include "qvBibleView.h"
#include "qvDebug.h"
#include "qvDocVocabulary.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvRegExHelper.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRvBookUtil.h"
#include "qvSystem.h"
#include "qvTextFormats.h"
#include "qvTopicContent.h"
#include "qvURLs.h"
#include "qvVerseListRender.h"
#include "qvVerseMarks.h"
#include "qvVerseParsers.h"
#include "qvVolume.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// A local static is built on first use, so binding works at any point of start-up.
TServiceSlot<TReaderLinkServices>& Slot()
{
    static TServiceSlot<TReaderLinkServices> slot;
    return slot;
}

// The program's tip window behind ITipWindow. Its verse keys are cleared
// whenever the window clears its own id.
class TTipWindowBinding : public ITipWindow {
public:
    explicit TTipWindowBinding(Ttips2* tip) : FTip(tip)
    {
        // Both callbacks hold this object's address, so the destructor has to take them back from
        // a tip that outlives it.
        tip->OnCacheCleared = [this] {
            CacheVol = nullptr;
            CacheBCVR = BCVR0;
            CacheMD = nullptr;
        };
        // A click inside the tip is handled like a click in the reader of the view that filled it;
        // once that view is deleted the pointer is null and the click does nothing.
        tip->OnLinkClick = [this](QTextBrowser* reader2, QPointF pos) {
            if (FLinkView)
                FLinkView->readerJump(reader2, pos);
        };
    }
    ~TTipWindowBinding() override
    {
        if (FTip) {
            FTip->OnCacheCleared = nullptr;
            FTip->OnLinkClick = nullptr;
        }
    }
    bool GetCanRender() const override { return FTip && FTip->GetCanRender(); }
    bool IsActiveWindow() const override { return FTip && FTip->isActiveWindow(); }
    bool IsVisible() const override { return FTip && FTip->isVisible(); }
    QRect Geometry() const override { return FTip ? FTip->frameGeometry() : QRect(); }
    void PrepareFor(TTipsContentType kind) override
    {
        if (FTip)
            FTip->PrepareFor(kind);
    }
    TRichDoc& Content() override
    {
        Q_ASSERT(FTip);
        return FTip->Content();
    }
    void DisplayMe(QWidget* control) override
    {
        if (FTip)
            FTip->DisplayMe(control);
    }
    void HideMe(int snoozeMs) override
    {
        if (FTip)
            FTip->HideMe(snoozeMs);
    }
    void ActivateWindow() override
    {
        if (FTip)
            FTip->ActivateWindow();
    }
    void BindLinkClick(TfmBibleView* view) override { FLinkView = view; }
    void SetCacheTID(qint64 id) override
    {
        if (FTip)
            FTip->SetCacheTID(id);
    }
    qint64 CacheTID() const override { return FTip ? FTip->CacheTID() : -1; }
    void SetAnchor(const QString& anchor) override
    {
        if (FTip)
            FTip->Anchor = anchor;
    }
    TRichDoc* Displayed() override { return FTip ? TRichDoc::of(FTip->Reader2()->document()) : nullptr; }

private:
    QPointer<Ttips2> FTip;
    QPointer<TfmBibleView> FLinkView;
};

// The last pointer position at which a link popup was handled: repeated
// move messages at one place do not render it again.
int OldMMX = -1, OldMMY = -1;

// An outside address, possibly after "|"-joined parts.
const TRegExx& ReUrlQ()
{
    static const TRegExx re = TRegExx::Create(u"(.+\\|)?(.*://[^\\|]+)"_s);
    return re;
}

QString Unquoted(QString s)
{
    s = s.trimmed();
    // Only a matching pair goes, and a lone quote is too short to be one: 'abc' becomes abc, while
    // a text opening with one kind and closing with the other stays.
    if (s.size() >= 2 && (s.startsWith(u'"') || s.startsWith(u'\'')) && s.endsWith(s.front()))
        s = s.mid(1, s.size() - 2);
    return s;
}

// A range whose start has a vi() of 0 and that has no end of its own is widened to the chapter.
// The end is zeroed first, so an end equal to the start and a missing one reach the helper alike;
// other ranges come back unchanged.
TBCVR ExpandChapters(TBCVR r)
{
    if (r.fBCV.vi() == 0 && (r.tBCV.isZero() || r.tBCV == r.fBCV)) {
        r.tBCV = BCV0;
        _BCVRExpandChapter(r);
    }
    return r;
}

Qt::KeyboardModifiers Mods() { return QGuiApplication::queryKeyboardModifiers(); }

}  // namespace

std::shared_ptr<ITipWindow> TipWindowOf(Ttips2* tip)
{
    return tip ? std::make_shared<TTipWindowBinding>(tip) : nullptr;
}

std::shared_ptr<const TReaderLinkServices> ReaderLinkServices() { return Slot().Get(); }

void BindReaderLinkServices(TReaderLinkServices services) { Slot().Bind(std::move(services)); }

TScopedReaderLinkServices::TScopedReaderLinkServices(TReaderLinkServices services)
    : TScopedServices(Slot(), std::move(services))
{
}

QUrl SafeExternalUrl(const QString& link)
{
    // Strict mode refuses malformed text instead of repairing it. The scheme alone is not enough:
    // http:page has no host and a bare mailto: no recipient, so both give the invalid QUrl.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
        return url;
    if (scheme == u"mailto"_s && !url.path().isEmpty())
        return url;
    return {};
}

void ForgetLinkHoverPoint() { OldMMX = OldMMY = -1; }

std::optional<TRichItem> ReaderItemAt(const QTextEdit* editor, QPointF docPos)
{
    const TRichDoc* doc = editor ? TRichDoc::of(editor->document()) : nullptr;
    if (!doc)
        return std::nullopt;
    // docPos counts from the top of the document, scrolling included. An exact hit gives -1 beside
    // the text, where a fuzzy one would name the nearest character.
    const int pos = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0)
        return std::nullopt;
    const auto at = VerseMarks::ItemAtPosition(*doc, pos);
    if (!at)
        return std::nullopt;
    const QList<TRichItem> items = at->first.items();
    if (at->second < 0 || at->second >= items.size())
        return std::nullopt;
    const TRichItem& it = items.at(at->second);
    // The item covers length() positions from position(): 10 and 5 cover 10 to 14. One of length 0
    // still counts as one position.
    if (pos < it.position() || pos > it.position() + std::max(it.length(), 1) - 1)
        return std::nullopt;
    return it;
}

bool OpenExternalLink(const QString& link)
{
    const QUrl url = SafeExternalUrl(link);
    if (!url.isValid()) {
        // Files, programs and other schemes named by a document never leave
        // the program; the reader clicked a link that leads nowhere.
        debug(u"Link not opened (only web and mail addresses are): "_s + link.left(200));
        return false;
    }
    const auto services = ReaderLinkServices();
    const bool opened = services->OpenUrl ? services->OpenUrl(url) : QDesktopServices::openUrl(url);
    if (!opened)
        debug(u"Link could not be opened: "_s + url.toString());
    return opened;
}

// ---- The view's handlers ----

void TfmBibleView::HoverMove(QTextEdit* sender, QPointF pos)
{
    // The local shared pointer keeps the services, and with them the raw tip pointer, alive until
    // the handler returns, even if others are bound meanwhile.
    const auto services = ReaderLinkServices();
    ITipWindow* tip = services->TipWindow.get();
    const std::optional<TRichItem> item = ReaderItemAt(sender, pos);
    if (!item) {
        if (tip)
            tip->HideMe(0);
        return;
    }
    // pos is in document coordinates; taking off the scroll values gives the place in the visible
    // area. With a scroll of 500, a document y of 620 is 120 here.
    const QPoint at = (pos - QPointF(sender->horizontalScrollBar()->value(), sender->verticalScrollBar()->value()))
                          .toPoint();
    if (item->isLink()) {
        // The hover timer is left as it is.
        if (at.x() == OldMMX && at.y() == OldMMY)
            return;
        HandleHyperlink(item->part(), item->index(), true);
        // Remembered even when no popup came of it, so further moves on the same spot cost nothing
        // until ForgetLinkHoverPoint or a link at another point changes it.
        OldMMX = at.x();
        OldMMY = at.y();
        return;
    }
    m_lastPoint = at;
    if (at.x() < 0 || at.y() < 0)
        return;
    // The timer is made at the first need. Starting it again restarts the wait, so while the
    // pointer keeps moving over text nothing opens; only a rest of the full delay, 300 ms unless
    // set, fires it.
    if (!m_hoverTimer) {
        m_hoverTimer = new QTimer(this);
        m_hoverTimer->setSingleShot(true);
        connect(m_hoverTimer, &QTimer::timeout, this, [this] { WMTimer(); });
    }
    const TMemIniFile* ini = Ini();
    // A negative delay (the setting is a number of the reader's) is no delay.
    const int delay = std::max(0, ini ? ini->ReadInteger(m_iniSection, u"dbv.lookup.delay"_s, 300) : 300);
    m_hoverTimer->start(delay);
}

bool TfmBibleView::HoverTimerActive() const { return m_hoverTimer && m_hoverTimer->isActive(); }

int TfmBibleView::HoverTimerInterval() const { return m_hoverTimer ? m_hoverTimer->interval() : -1; }

void TfmBibleView::WMTimer()
{
    if (m_hoverTimer)
        m_hoverTimer->stop();
    const auto services = ReaderLinkServices();
    ITipWindow* tip = services->TipWindow.get();
    if (!tip || !tip->GetCanRender() || tip->IsActiveWindow())
        return;
    if (services->WordStudyView)
        services->WordStudyView(this, true, QCursor::pos());
    else
        WordStudyView(true, QCursor::pos());
}

// Fills and shows the tip for one link item. Each way through compares the link with the tip's
// cache keys, then stores new keys, calls PrepareFor for a fresh document, renders into Content
// and only then binds clicks and displays; a failed check leaves before anything is shown.
void TfmBibleView::HandleHyperlink(const TRichPart& part, int itemNo, bool show)
{
    Q_UNUSED(show);
    const auto services = ReaderLinkServices();
    ITipWindow* tip = services->TipWindow.get();
    if (!tip || !tip->GetCanRender() || itemNo < 0)
        return;
    const QList<TRichItem> items = part.items();
    if (itemNo >= items.size())
        return;
    const TRichItem& item = items.at(itemNo);
    const QString tag = item.tag();
    // A popup is a preview: whatever goes wrong while it is made goes to
    // the trace, never to the reader moving the pointer.
    try {
        TVolume* clicked =
            m_currentViewType == vtParallel ? ExtractVolumeFromURL(tag, m_currentVolume) : m_currentVolume;
        const bool xrefsCtrl = Ini() && Ini()->ReadBool(m_iniSection, u"dbv.xrefs.ctrl"_s, false);
        const auto showVerses = [&](TVolume* vol, const TBCVRs& ranges) {
            tip->CacheVol = vol;
            tip->CacheBCVR = ranges.value(0);
            tip->PrepareFor(TCT_BIBLE);
            RenderVersesForPopup_Multi(tip->Content(), vol, ranges, {}, m_iniSection, true, true, false, QString(),
                                       false);
            tip->BindLinkClick(this);
            tip->DisplayMe(reader);
        };

        if (!TURLData::IsQvURL(tag)) {
            int16_t from = 0, to = 0;
            // The visible text is tried as a verse reference first; only when it is none does the
            // tag itself become the popup.
            if (Utils::parseVerseReference(item.text(), from, to) && from > 0) {
                const TBCVR range = _BCVR(from, to > 0 ? to : 0);
                TVolume* vol = TVolume::ChooseVolume(clicked, m_defaultVolume, false, _BCV(from), Mods());
                if (!vol || (tip->CacheVol == vol && tip->CacheBCVR == range))
                    return;
                showVerses(vol, {range});
                return;
            }
            const qint64 h = GlobalUtils::HashString(tag);
            // CacheMD is tested along with the id because the hash of a text could equal the
            // number of a module's topic; a null module marks the id as a text's.
            if ((h != tip->CacheTID() || tip->CacheMD) && !tag.startsWith(DocVocab::COMMAND_PREFIX) &&
                !tag.startsWith(u"qv://"_s) && !tag.trimmed().isEmpty()) {
                tip->SetCacheTID(h);
                tip->CacheMD = nullptr;
                tip->PrepareFor(TCT_BOOK);
                TRenderTopicOptions opts;
                opts.ExtraTopMsg = tag;
                if (RvBookUtil::RenderTopic(tip->Content(), tip->Content().root(), 0, nullptr, opts)) {
                    tip->BindLinkClick(this);
                    tip->DisplayMe(reader);
                }
            }
            return;
        }

        const IURLsData links = ParseQvURLs(tag, nullptr, m_iniSection, false);
        if (links.isEmpty())
            return;
        // One tag may hold several links. The first decides validity, kind and cache keys; for a
        // topic popup the others are rendered after it into the same document.
        const IURLData& first = links.first();
        if (!first->GetValid() || !first->GetPopup())
            return;

        if (first->GetIsBookLink()) {
            if (first->GetTopicID() == tip->CacheTID() && first->GetModule() == tip->CacheMD) {
                if (!first->GetIsTextLink() || GlobalUtils::HashStr(first->GetTextRTF(), 0) == tip->CacheTID())
                    return;
            }
            tip->SetCacheTID(first->GetTopicID());
            tip->CacheMD = first->GetModule();
            tip->PrepareFor(tag.contains(u"_BIBLEVIEWPOPUP_"_s) ? TCT_BIBLE : TCT_BOOK);
            if (first->GetIsTextLink())
                tip->SetCacheTID(GlobalUtils::HashStr(first->GetTextRTF(), 0));
            TRichDoc& doc = tip->Content();
            bool rendered = false;
            for (const IURLData& link : links) {
                TRenderTopicOptions opts;
                opts.title = link->GetModule() != nullptr;
                // Later assignments win: the text of a text link replaces either of the two notes.
                if (tag.contains(u"_STRONG_IN_ORIG_"_s))
                    opts.ExtraTopMsg = _rcw(u"rc_strong_in_orig"_s);
                if (tag.contains(u"_STRONG_SAME_AS_PREV_"_s))
                    opts.ExtraTopMsg = _rcw(u"rc_strong_same_as_prev"_s);
                if (link->GetIsTextLink())
                    opts.ExtraTopMsg = link->GetTextRTF();
                // RenderTopic stands left of the ||, so it runs for each link even after one has
                // succeeded; the other way round the later links would be skipped.
                rendered = RvBookUtil::RenderTopic(doc, doc.root(), link->GetTopicID(), link->GetModule(), opts) ||
                           rendered;
            }
            if (!rendered)
                return;
            if (TModule* md = first->GetModule())
                tip->SetAnchor(TTopicContent(*md).GetMetaLinkAnchor(first->GetTopicID()));
            // Two anchors cut the text down to the part between them; a single one becomes the
            // tip's anchor further below, replacing the one taken from the topic.
            if (!first->GetAnchor().isEmpty() && !first->GetAnchor2().isEmpty()) {
                if (RVCropBetweenCheckpoints(doc, first->GetAnchor(), first->GetAnchor2()) && first->GetModule())
                    RvBookUtil::AppendTopicTitle(doc, doc.root(), first->GetModule(), first->GetTopicID(), 0);
            }
            tip->BindLinkClick(this);
            tip->DisplayMe(reader);
            if (!first->GetAnchor().isEmpty() && first->GetAnchor2().isEmpty())
                tip->SetAnchor(first->GetAnchor());
            return;
        }

        // A Bible link.
        TVolume* vol = first->GetVolume();
        if (!vol)
            vol = TVolume::ChooseVolume(clicked, m_defaultVolume, xrefsCtrl, first->GetBCVR().fBCV, Mods());
        if (!vol || (tip->CacheVol == vol && tip->CacheBCVR == first->GetBCVR()))
            return;
        // With dbv.xrefs.ctrl on, a cross reference opens its popup only while Ctrl is held; other
        // verse links are not affected.
        const bool xref = tag.contains(u"_XREF_"_s) || tag.contains(DocVocab::XREFMULTI);
        if (xref && xrefsCtrl && !(Mods() & Qt::ControlModifier))
            return;
        TBCVRs ranges;
        for (const TBCVR& r : first->GetBCVRs())
            if (_BCVRValid(r))
                ranges << ExpandChapters(r);
        if (ranges.isEmpty())
            return;
        showVerses(vol, ranges);
        // showVerses stored the widened range as the key, but the check above compares the link's
        // own one. Without this line a chapter link would be rendered anew at each new point of
        // the pointer.
        tip->CacheBCVR = first->GetBCVR();
    } catch (const std::exception& e) {
        debug(u"Link popup not shown: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        debug(u"Link popup not shown: unknown error"_s);
    }
}

void TfmBibleView::readerJump(QTextEdit* sender, QPointF pos)
{
    const std::optional<TRichItem> item = ReaderItemAt(sender, pos);
    if (!item)
        return;
    QString link = item->tag();
    if (link.isEmpty())
        link = item->text();
    if (link.isEmpty() || link.startsWith(u'#'))
        return;
    // Outside addresses and verse references are looked for in the decoded text; commands and
    // program links are read from the raw one.
    const QString decoded = Unquoted(QUrl::fromPercentEncoding(link.toUtf8()));
    const auto services = ReaderLinkServices();
    ITipWindow* tip = services->TipWindow.get();

    // Commands: exactly "cmd:" in front; a text that does not parse as one
    // of them does nothing.
    if (link.startsWith(DocVocab::COMMAND_PREFIX)) {
        const QString command = link.mid(DocVocab::COMMAND_PREFIX.size());
        const DocVocab::TDocCommand cmd = DocVocab::ParseCommandTag(link);
        if (cmd.kind == DocVocab::TDocCommandKind::ViewChapter) {
            DisplayVerseCurrentView(GlobalUtils::verseFromChapterIndex(cmd.chapterIndex));
        } else if (cmd.kind == DocVocab::TDocCommandKind::ScrollToTop) {
            QTextCursor c = sender->textCursor();
            c.movePosition(QTextCursor::Start);
            sender->setTextCursor(c);
            sender->verticalScrollBar()->setValue(0);
        } else if (command == u"parallelSelectBible"_s) {
            // The page that says no parallel Bibles are chosen links here.
            actParallelSelectExecute();
        } else if (cmd.kind == DocVocab::TDocCommandKind::ReadingClose) {
            CurRPS = {};
            RefreshView();
        } else if (cmd.kind == DocVocab::TDocCommandKind::ReadingDone) {
            // The session read: stored first; a mark that cannot be stored
            // leaves the session open, so the reader sees it was not taken.
            auto* plan = dynamic_cast<TReadingPlan*>(CurRPS.RP);
            const int sid = CurRPS.sid;
            if (!plan || sid == 0 || !plan->SetStatus(sid, true))
                return;
            // The handler runs while CurRPS still holds the session, already marked as done; only
            // then is it emptied, so the page is drawn again without a session.
            CurRPS.done = true;
            if (OnReadingPlanSessionChanged)
                OnReadingPlanSessionChanged(this, plan, sid);
            CurRPS = {};
            RefreshView();
        }
        return;
    }

    // This does not end the click: the pointer is put five pixels inside the tip's corner, and the
    // link is still followed below.
    if (tip && tip->IsVisible() && link.contains(DocVocab::ACTIVATEONCLICK)) {
        tip->ActivateWindow();
        QCursor::setPos(tip->Geometry().topLeft() + QPoint(5, 5));
    }

    if (TURLData::IsQvURL(link)) {
        const IURLData url = ParseQvUrl(link, nullptr, m_iniSection);
        if (!url->GetValid() || (url->GetModule() && url->GetModule()->IsMemoryOnly()))
            return;
        if (url->GetIsBookLink()) {
            if (OnBookTopic)
                OnBookTopic(this, url->GetModule(), QString::number(url->GetTopicID()), url->GetAnchor());
            return;
        }
        // The owner of the view sees the verse first and may set handled to stop the jump; without
        // a handler it stays false.
        bool handled = false;
        const TBCVR range = ExpandChapters(url->GetBCVR());
        if (OnVerseLink)
            OnVerseLink(this, range.fBCV, nullptr, handled);
        if (handled)
            return;
        if (tip && tip->IsVisible())
            tip->HideMe(0);
        const int vi = _VerseFromBCV(range.fBCV);
        if (vi < 1)
            return;
        if (url->GetVolume())
            DisplayBibleVerse(vi, url->GetVolume());
        else
            DisplayVerseCurrentView(vi);
        return;
    }

    if (const TMatch m = ReUrlQ().Match(decoded); m.Success()) {
        OpenExternalLink(m.GetSafeGroupInfo(2).Value);
        return;
    }

    int16_t from = 0, to = 0;
    if ((Utils::parseVerseReference(decoded, from, to) && from > 0) || (Utils::parseVerseReference(item->text(), from, to) && from > 0)) {
        bool handled = false;
        if (OnVerseLink)
            OnVerseLink(this, _BCV(from), nullptr, handled);
        if (!handled)
            DisplayBibleVerse(from, TVolume::ChooseVolume(m_currentVolume, m_defaultVolume, false, _BCV(from), Mods()));
        return;
    }

    // What is left is opened only when the policy lets it out; no folder of
    // module data becomes the working folder of anything.
    OpenExternalLink(decoded);
}

// True means the wheel was used up here, false leaves it to the caller. Ctrl is tested first, so
// zooming works even when the wheel is set to move by verses, where a negative delta goes to the
// next verse.
bool TfmBibleView::readerMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta)
{
    if (shift & Qt::ControlModifier) {
        if (wheelDelta > 0)
            actBibleZoomInExecute();
        else
            actBibleZoomOutExecute();
        return true;
    }
    const TMemIniFile* ini = Ini();
    if (ini && ini->ReadBool(m_iniSection, u"dbv.mwheel.moves.verse"_s, false)) {
        if (wheelDelta < 0)
            SetVerse(GetVerse() + 1);
        else
            SetVerse(GetVerse() - 1);
        return true;
    }
    return false;
}

// Collects what a click on a word looks up, in the order the digits of the setting give: 1 to 3
// take the tag's STRONG, MORPH and LEMMA values, 4 the word itself. With order 41, the word love
// and a STRONG value G26 the result is love, G26; with the all option off it is love alone.
QStringList TfmBibleView::WordClickValues(const QString& tag, const QString& word) const
{
    const TMemIniFile* ini = Ini();
    const bool all = !ini || ini->ReadBool(m_iniSection, u"dbv.lookupoptions.all"_s, true);
    const QString order = ini ? ini->ReadString(m_iniSection, u"dbv.lookupoptions.order"_s, u"1234"_s) : u"1234"_s;
    const auto firstOf = [&](const QString& marker) {
        for (int k = 1; k <= 6; ++k) {
            // A tag can number its values: the markers tried for STRONG are _STRONG_, _STRONG2_
            // and so on to _STRONG6_, and the first with a value wins.
            const QString m = k == 1 ? u"_%1_"_s.arg(marker) : u"_%1%2_"_s.arg(marker).arg(k);
            const QString v = GlobalUtils::ExtractTagFromUrl(tag, m);
            if (!v.isEmpty())
                return v;
        }
        return QString();
    };
    QStringList out;
    for (const QChar c : order) {
        if (c < u'1' || c > u'4')
            continue;
        if (ini && !ini->ReadBool(m_iniSection, u"dbv.lookupoptions.checked."_s + c, true))
            continue;
        QString value;
        switch (c.unicode()) {
        case u'1': value = firstOf(u"STRONG"_s); break;
        case u'2': value = firstOf(u"MORPH"_s); break;
        case u'3': value = firstOf(u"LEMMA"_s); break;
        default: value = word; break;
        }
        // Pure numbers are left out: 26 is dropped, G26 stays.
        bool number = false;
        value.toLongLong(&number);
        if (value.isEmpty() || number)
            continue;
        out << value;
        if (!all)
            break;
    }
    return out;
}

void TfmBibleView::ReaderWordClick(QTextEdit* sender, QPointF pos)
{
    const std::optional<TRichItem> item = ReaderItemAt(sender, pos);
    if (!item || !OnWordClick || item->tag().contains(DocVocab::CMTLINK))
        return;
    // The exact hit above proved that the pointer is on an item, so the nearest character is good
    // enough for finding the word.
    const int at = sender->document()->documentLayout()->hitTest(pos, Qt::FuzzyHit);
    const QString word = RvGetWordAt(sender->document(), at);
    for (const QString& value : WordClickValues(item->tag(), word))
        OnWordClick(this, value);
}
