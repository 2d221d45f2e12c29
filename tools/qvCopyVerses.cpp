/*
 * Puts Bible verses on the clipboard as RTF and plain text. A copy is first recorded as a TVCRec
 * of Bible keys, ranges and patterns; a short one is offered at once and rendered when a format is
 * asked for, a long one is composed in slices by TLongCopy and offered when finished. Both end in
 * a TVersesMimeData, which caches the bytes. A generation counter, raised by each new copy, keeps
 * a replaced long copy from reaching the clipboard. Lookups of Bibles, keys and windows go through
 * a bindable host, and FlushPendingCopy must run while the Bibles are still loaded.
 */
#include "qvCopyVerses.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvExceptions.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvRichDoc.h"
#include "uUtils.h"
#include "qvMemIniFile.h"
#include "qvParsingHelper.h"
#include "qvRenderPrep.h"
#include "qvStudyToolServices.h"
#include "qvVersesRtf.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uUtils2.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

TCopyVersesHost& Host()
{
    // Built on first use, so binding works at whatever point of start-up it happens. Its functions
    // may be unset; the callers below test them and fall back.
    static TCopyVersesHost host;
    return host;
}

QString Quoted(const QString& s) { return u'"' + s + u'"'; }

}  // namespace

// The largest number of verses still rendered on demand: with 400, a copy of 400 verses is lazy
// and one of 401 is composed in advance.
int g_LazyCopyVerses = 400;

void BindCopyVersesHost(TCopyVersesHost host) { Host() = std::move(host); }
const TCopyVersesHost& CopyVersesHost() { return Host(); }

QString CopyIniSection()
{
    // An unbound host and an empty answer both lead to the template section.
    QString s = Host().ActiveBibleViewIniSection ? Host().ActiveBibleViewIniSection() : QString();
    return s.isEmpty() ? u"tlbx.bibleview.template"_s : s;
}

TVolume* CopyVolumeFromKey(const QString& key, int vindex)
{
    if (Host().VolumeFromKey)
        return Host().VolumeFromKey(key, vindex);
    return g_volMgr ? g_volMgr->VolumeFromKey(key, vindex) : nullptr;
}

TVolumes CopyAllVolumes()
{
    if (Host().AllVolumes)
        return Host().AllVolumes();
    return g_volMgr ? g_volMgr->GetVolumesSorted() : TVolumes();
}

Qt::KeyboardModifiers CopyKeyState()
{
    // Asks for the keys held at this moment, not those of the last event handled, unless the host
    // supplies a state.
    return Host().KeyState ? Host().KeyState() : QGuiApplication::queryKeyboardModifiers();
}

// ---- Settings ----

TCopyVersesSettings ReadCopyVersesSettings(const TMemIniFile* ini, const QString& section, bool footerDefault,
                                           bool stripHeaderQuotes)
{
    TCopyVersesSettings s;
    // Set before the test of ini, so the caller's footer default also holds without a settings
    // file.
    s.footerOn = footerDefault;
    if (!ini)
        return s;
    const auto str = [&](const char* key, const QString& def) { return ini->ReadString(section, QLatin1String(key), def); };
    const auto unq = [&](const char* key, const QString& def) { return GlobalUtils::RemoveQuotes(str(key, def)); };
    const auto flag = [&](const char* key, bool def) { return ini->ReadBool(section, QLatin1String(key), def); };
    // Numbers outside their range are moved to the nearest limit instead of being replaced by the
    // default.
    const auto num = [&](const char* key, int def, int lo, int hi) {
        return std::clamp(ini->ReadInteger(section, QLatin1String(key), def), lo, hi);
    };
    s.name = str("name", QString());
    s.style = ini->ReadInteger(section, u"style"_s, s.style);
    s.headerOn = flag("header", false);
    s.footerOn = flag("footer", footerDefault);
    // The caller chooses whether quotes around the header pattern are removed, because the writer
    // below stores this one bare while it quotes the footer, before, after and chapter patterns.
    s.headerPat = stripHeaderQuotes ? unq("header.pat", s.headerPat) : str("header.pat", s.headerPat);
    s.footerPat = unq("footer.pat", s.footerPat);
    s.before = unq("before", s.before);
    s.after = unq("after", s.after);
    s.chapter = unq("chapter", s.chapter);
    // The value 3 stands for short names; another number reads as false, and a missing key counts
    // as 3.
    s.shortNames = ini->ReadInteger(section, u"alias"_s, 3) == 3;
    s.fontSize = num("font.size", 10, kCopyFontSizeMin, kCopyFontSizeMax);
    s.headerRelFontSize = num("header.rel.font.size", 1, kCopyRelFontSizeMin, kCopyRelFontSizeMax);
    s.footerRelFontSize = num("footer.rel.font.size", -2, kCopyRelFontSizeMin, kCopyRelFontSizeMax);
    s.asTextOnly = flag("astext.only", false);
    s.refsOnly = flag("refs.only", false);
    s.boldNonVerse = flag("bold.non.verse", true);
    s.noStep4ForSingleVerse = flag("no.step4.for.single.verse", false);
    return s;
}

void WriteCopyVersesSettings(TMemIniFile* ini, const QString& section, const TCopyVersesSettings& s, bool withName)
{
    if (!ini)
        return;
    // Without withName the section keeps the name it already has.
    if (withName)
        ini->WriteString(section, u"name"_s, s.name);
    ini->WriteInteger(section, u"style"_s, s.style);
    ini->WriteBool(section, u"header"_s, s.headerOn);
    ini->WriteBool(section, u"footer"_s, s.footerOn);
    ini->WriteString(section, u"header.pat"_s, s.headerPat);
    // Quoted here and unquoted again by the reader, so these patterns must go through both sides.
    ini->WriteString(section, u"footer.pat"_s, Quoted(s.footerPat));
    ini->WriteString(section, u"before"_s, Quoted(s.before));
    ini->WriteString(section, u"after"_s, Quoted(s.after));
    ini->WriteString(section, u"chapter"_s, Quoted(s.chapter));
    ini->WriteInteger(section, u"alias"_s, s.bookAlias());
    ini->WriteInteger(section, u"font.size"_s, s.fontSize);
    ini->WriteInteger(section, u"header.rel.font.size"_s, s.headerRelFontSize);
    ini->WriteInteger(section, u"footer.rel.font.size"_s, s.footerRelFontSize);
    ini->WriteBool(section, u"astext.only"_s, s.asTextOnly);
    ini->WriteBool(section, u"refs.only"_s, s.refsOnly);
    ini->WriteBool(section, u"bold.non.verse"_s, s.boldNonVerse);
    ini->WriteBool(section, u"no.step4.for.single.verse"_s, s.noStep4ForSingleVerse);
}

// ---- Verses ----

TBCVRs SplitIntoSingleVerses(const TBCVRs& ranges, const TVolumes& vols, TVolumes* outVols)
{
    TBCVRs out;
    if (outVols)
        outVols->clear();
    for (int i = 0; i < ranges.size(); ++i) {
        // Bibles pair with ranges by position; a range beyond the end of the list takes the first
        // Bible, and an empty list gives null entries. The output keeps one Bible per verse, so a
        // range of three verses yields its Bible three times.
        TVolume* vol = vols.isEmpty() ? nullptr : (i < vols.size() ? vols[i] : vols.first());
        // A range that starts outside 1 to VERSE_COUNT is dropped, together with its Bible, so the
        // two output lists stay in step.
        const int from = _VerseFromBCV(ranges[i].fBCV);
        if (from < 1 || from > VERSE_COUNT)
            continue;
        // A zero end means one verse. An end before the start or past the last verse also shrinks
        // the range to its first verse.
        int to = ranges[i].tBCV.isZero() ? from : _VerseFromBCV(ranges[i].tBCV);
        if (to < from || to > VERSE_COUNT)
            to = from;
        for (int vi = from; vi <= to; ++vi) {
            out.append(_BCVR(_BCV(vi)));
            if (outVols)
                outVols->append(vol);
        }
    }
    return out;
}

bool IsOneVerseCopy(const TBCVR& bcvr, const TBCVRs& bcvrs)
{
    // A non-empty list takes precedence over the single range, which is then not looked at. One
    // entry spanning several verses does not count as one verse.
    const auto one = [](const TBCVR& r) { return r.tBCV.isZero() || r.tBCV == r.fBCV; };
    return bcvrs.isEmpty() ? one(bcvr) : bcvrs.size() == 1 && one(bcvrs.first());
}

// ---- Rendering ----

namespace {

// The Bibles of a pending copy as they are now; empty when one is gone.
TVolumes PendingCopyVolumes(const TVCRec& rec)
{
    TVolumes vols;
    for (qsizetype i = 0; i < rec.vols.size(); ++i) {
        // The verse this Bible serves: its entry's in list mode, else the
        // range's start.
        const TBCVR& at = rec.bcvrs.isEmpty() ? rec.bcvr : rec.bcvrs.value(i, rec.bcvrs.first());
        TVolume* v = CopyVolumeFromKey(rec.vols[i], _VerseFromBCV(at.fBCV));
        if (!v) {
            debug(u"Copy of verses: Bible \""_s + rec.vols[i] + u"\" is gone; nothing rendered"_s);
            return {};
        }
        vols.append(v);
    }
    return vols;
}

// What composing a pending copy needs besides the copy: the parsing state
// prepared for its first Bible and the "CopyVerses" settings of now.
struct TPendingCopyRender {
    // Declared before render, which is given its address: members are destroyed in reverse order,
    // so the parsing state outlives the renderer.
    TParsingHelper PH;
    std::unique_ptr<TVersesRtfRender> render;

    // False when a Bible of the copy is gone. Raises what the patterns
    // raise.
    bool Start(const TVCRec& rec)
    {
        const TVolumes vols = PendingCopyVolumes(rec);
        if (vols.isEmpty())
            return false;
        TMemIniFile* ini = _getGlobalIni();
        // Supplies the font sizes, the bold and references-only flags and the single-verse rule.
        // The patterns come from the record, fixed when the copy was made.
        const TCopyVersesSettings s =
            ReadCopyVersesSettings(ini, QString::fromLatin1(kCopyVersesSection), true, false);
        TVersesRtfPatterns pats{rec.txtBefore, rec.txtAfter, rec.txtChapter, rec.header, rec.footer};
        // Empties three patterns for a single verse; the header and footer of the record stay.
        if (s.noStep4ForSingleVerse && IsOneVerseCopy(rec.bcvr, rec.bcvrs))
            pats.bvPat = pats.avPat = pats.chPat = QString();
        // Must come before the renderer is built, since that receives the prepared PH.
        PreparePH(PH, vols.first(), ini, rec.iniSection);
        render = std::make_unique<TVersesRtfRender>(nullptr, vols, rec.bcvr, rec.bcvrs, rec.bookAlias, pats, -1,
                                                    s.fontSize, s.headerRelFontSize, s.footerRelFontSize,
                                                    s.boldNonVerse, s.refsOnly, &PH);
        return true;
    }
};

QByteArray WrittenCopy(const TRichDoc& doc, int outFormat)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // A format other than cofRTF is written as system text.
    WriteVersesDocument(doc, &out, outFormat == cofRTF ? vofRTF : vofSystemText);
    return bytes;
}

}  // namespace

int PendingCopyVerses(const TVCRec& rec)
{
    // In list mode the entries are counted as they stand, which relies on the callers having split
    // them into single verses.
    if (!rec.bcvrs.isEmpty())
        return int(rec.bcvrs.size());
    const int from = _VerseFromBCV(rec.bcvr.fBCV);
    const int to = rec.bcvr.tBCV.isZero() ? from : _VerseFromBCV(rec.bcvr.tBCV);
    // Clips the range to valid verses and never returns less than 1: verses 10 to 14 give 14 - 10
    // + 1 = 5, and a reversed range gives 1. The result decides between a lazy and a long copy and
    // fills the wait text.
    return std::max(1, std::min(to, int(VERSE_COUNT)) - std::max(1, from) + 1);
}

QByteArray RenderPendingCopy(const TVCRec& rec, int outFormat)
{
    try {
        TPendingCopyRender r;
        if (!r.Start(rec) || !r.render->HasBible())
            return {};
        // Step(-1) composes the whole rest in one call, which suits this path because the asking
        // program waits for the bytes.
        r.render->Step(-1);
        return WrittenCopy(r.render->Document(), outFormat);
    } catch (const EQvException& e) {
        // A render runs when another program asks; nobody could be told.
        debug(u"Copy of verses not rendered: "_s + e.Message());
        return {};
    }
}

TVersesMimeData::TVersesMimeData(std::shared_ptr<const TVCRec> rec, QStringList formats)
    : FRec(std::move(rec)), FFormats(std::move(formats))
{
}

TVersesMimeData::TVersesMimeData(QStringList formats, const QByteArray& rtf, const QByteArray& text)
    : FFormats(std::move(formats))
{
    // Finished bytes come without a record, so Bytes() can only serve the cache. The RTF may be
    // empty when it is not among the offered formats; FFormats then keeps it from being handed
    // out.
    FCache.insert(u"text/rtf"_s, rtf);
    FCache.insert(u"text/plain"_s, text);
    FRenders = 1;
}

// Answers from the stored list, so a program that only looks at what is on offer does not cause a
// render.
QStringList TVersesMimeData::formats() const { return FFormats; }

bool TVersesMimeData::hasFormat(const QString& mimeType) const { return FFormats.contains(mimeType); }

QByteArray TVersesMimeData::Bytes(const QString& mimeType) const
{
    // Both RTF names share one cache entry, so asking for each of them renders once. Whatever is
    // not RTF counts as text; retrieveData has already turned away formats that are not offered.
    const bool rtf = mimeType == u"text/rtf"_s || mimeType == u"application/rtf"_s;
    const QString key = rtf ? u"text/rtf"_s : u"text/plain"_s;
    if (const auto it = FCache.constFind(key); it != FCache.constEnd())
        return *it;
    if (!FRec)
        return {};
    QByteArray bytes;
    {
        // The pause ends with this block, before the result is cached, so the monitor rests just
        // for the render.
        std::optional<TClipboardMonitorPause> pause;
        if (FRec->DisableCM)
            pause.emplace();
        bytes = RenderPendingCopy(*FRec, rtf ? cofRTF : cofText);
    }
    ++FRenders;
    // An empty result is cached too, so a render that failed is not tried again for this format.
    FCache.insert(key, bytes);
    return bytes;
}

QVariant TVersesMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!FFormats.contains(mimeType))
        return {};
    const QByteArray bytes = Bytes(mimeType);
    // A caller that wants a string gets the UTF-8 decoded; otherwise the raw bytes go out.
    if (mimeType == u"text/plain"_s && type.id() == QMetaType::QString)
        return QString::fromUtf8(bytes);
    return bytes;
}

void TVersesMimeData::Materialize()
{
    // With text/rtf, application/rtf and text/plain on offer this renders twice, as the RTF names
    // share a cache entry. After that the record is no longer needed and later requests no longer
    // touch the Bibles.
    for (const QString& f : std::as_const(FFormats))
        Bytes(f);
    FRec.reset();
}

QStringList OfferedCopyFormats(const TMemIniFile* ini, bool asTextOnly)
{
    // A missing settings file or key means the format is on.
    const auto on = [ini](const char* key) { return !ini || ini->ReadBool(u"general"_s, QLatin1String(key), true); };
    QStringList formats;
    if (!asTextOnly && on("clipboard.format.bible.rtf"))
        formats << u"text/rtf"_s << u"application/rtf"_s;
    // Either of the two text settings is enough to offer plain text. With both off and asTextOnly
    // set the list comes back empty.
    if (on("clipboard.format.bible.unicode") || on("clipboard.format.bible.text"))
        formats << u"text/plain"_s;
    return formats;
}

// ---- Long copies ----
//
// A copy of many verses (a search's results can be a whole Bible) takes
// seconds to compose, and another program asks for it synchronously: the
// window would stand still while it is composed. Such a copy is composed
// when it is made instead: a few verses at a time between the window's
// events (the verse inserter belongs to the window's thread), with a wait
// in the status bar; the finished document is written as RTF and text on a
// pool thread, and only then is the copy put on the clipboard, whole, in
// every offered format. Until then the clipboard keeps what it had. A
// later copy, long or short, replaces the one being composed, which then
// never reaches the clipboard. The "CopyVerses" settings are those of the
// moment of the copy (a short copy reads them when it is asked for).

namespace {

// How long one slice of composing keeps the window, at most (ms).
constexpr int kCopySliceMs = 20;

// One long copy from Start() to Written(). It lives on the window's thread and deletes itself when
// done or when composing fails; a newer copy deletes it earlier. Only the detached document goes
// to a pool thread, never this object. FId is compared with g_CopyGeneration to tell whether the
// copy is still the current one.
class TLongCopy : public QObject {
public:
    TLongCopy(std::shared_ptr<const TVCRec> rec, QStringList formats, quint64 id)
        : FRec(std::move(rec)), FFormats(std::move(formats)), FId(id)
    {
    }
    ~TLongCopy() override
    {
        // Pairs with StartLongOperation: a copy whose Start() failed never showed the wait and
        // must not end someone else's.
        if (FStarted)
            Utils::EndLongOperation();
        // The composer's cursor goes before its document leaves the thread.
        std::unique_ptr<TRichDoc> doc = FRender.render ? FRender.render->TakeDocument() : nullptr;
        FRender.render.reset();
        DropDocument(std::move(doc));
    }
    // False when there is nothing to compose (a Bible gone, a bad pattern).
    bool Start()
    {
        try {
            if (!FRender.Start(*FRec) || !FRender.render->HasBible())
                return false;
        } catch (const EQvException& e) {
            debug(u"Copy of verses not composed: "_s + e.Message());
            return false;
        }
        Utils::StartLongOperation(WaitText());
        FStarted = true;
        // The timer is bound to this object, so a copy deleted before the next slice is not called
        // again.
        QTimer::singleShot(0, this, [this] { Slice(); });
        return true;
    }
    quint64 Id() const { return FId; }
    // Falls to 0 once the document is being written, because the renderer is gone by then; Total()
    // does the same.
    int Done() const { return FRender.render ? FRender.render->VersesDone() : 0; }
    int Total() const { return FRender.render ? FRender.render->VersesTotal() : 0; }
    bool Writing() const { return FWriting; }
    // Composes and writes the rest now and puts it on the clipboard (the
    // program is ending); a copy already being written is left to its
    // thread.
    void FinishNow()
    {
        if (FWriting || !FRender.render)
            return;
        try {
            FRender.render->Step(-1);
        } catch (const EQvException& e) {
            debug(u"Copy of verses not composed: "_s + e.Message());
            return;
        }
        const TRichDoc& doc = FRender.render->Document();
        // Calls Written directly on this thread, so the clipboard is set before FinishNow returns.
        Written(FFormats.contains(u"text/rtf"_s) ? WrittenCopy(doc, cofRTF) : QByteArray(), WrittenCopy(doc, cofText));
    }
    // Runs parallel to FThen: entry i is the object on whose behalf action i runs. The pointer
    // turns null when that object dies, and the action is then skipped.
    QList<QPointer<QObject>> FThenContexts;
    QList<std::function<void()>> FThen;

    // The document of a copy let go: freed on a pool thread (freeing a
    // document of many thousand paragraphs is work of its own).
    static void DropDocument(std::unique_ptr<TRichDoc> doc)
    {
        if (!doc)
            return;
        // Gives up the thread affinity, which Qt allows only from the thread the object lives in.
        // Without it the document would be deleted on a thread that is not its own.
        doc->moveToThread(nullptr);
        QThreadPool::globalInstance()->start([raw = doc.release()] { delete raw; });
    }

private:
    QString WaitText() const
    {
        return _rcw_key(u"Messages"_s, u"rc_copy_verses_wait"_s, u"Copying %d verse(s)..."_s)
            .replace(u"%d"_s, QString::number(PendingCopyVerses(*FRec)));
    }
    void Slice();
    void Written(const QByteArray& rtf, const QByteArray& text);

    std::shared_ptr<const TVCRec> FRec;
    QStringList FFormats;
    quint64 FId;
    TPendingCopyRender FRender;
    bool FWriting = false;
    bool FStarted = false;
};

// Turns null by itself when the job is deleted, whichever way that happens.
QPointer<TLongCopy> g_LongCopy;
// Atomic because the pool thread reads it while the window's thread may raise it.
std::atomic<quint64> g_CopyGeneration{0};

void TLongCopy::Slice()
{
    QElapsedTimer clock;
    clock.start();
    try {
        // The time is checked between steps, so at least one step is made per slice and a slow
        // step can run past the limit. The zero timer lets waiting events through before the next
        // slice.
        while (!FRender.render->Step(2))
            if (clock.elapsed() >= kCopySliceMs) {
                QTimer::singleShot(0, this, [this] { Slice(); });
                return;
            }
    } catch (const EQvException& e) {
        debug(u"Copy of verses not composed: "_s + e.Message());
        // Deferred because this method is still running on the object; the destructor then ends
        // the wait.
        deleteLater();
        return;
    }
    // Composed: written away from the window, then handed back by id (this
    // copy may have been replaced meanwhile).
    std::unique_ptr<TRichDoc> doc = FRender.render->TakeDocument();
    FRender.render.reset();
    // From here FinishNow() keeps its hands off, as the document now belongs to the pool thread.
    FWriting = true;
    doc->moveToThread(nullptr);
    const bool rtf = FFormats.contains(u"text/rtf"_s);
    QPointer<TLongCopy> self(this);
    QThreadPool::globalInstance()->start([raw = doc.release(), rtf, self, id = FId] {
        // Takes ownership back from the raw pointer, so the document is freed here on the early
        // return as well.
        const std::unique_ptr<TRichDoc> written(raw);
        const QByteArray rtfBytes = rtf ? WrittenCopy(*written, cofRTF) : QByteArray();
        const QByteArray text = WrittenCopy(*written, cofText);
        // Spares the trip back when a newer copy has been made; Written() checks again, since one
        // can still come in between.
        if (g_CopyGeneration.load() != id)
            return;
        // Posted to qApp instead of to the job, which may be gone. self is tested on the window's
        // thread, where the job is deleted, so it cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, rtfBytes, text] {
                if (self)
                    self->Written(rtfBytes, text);
            },
            Qt::QueuedConnection);
    });
}

void TLongCopy::Written(const QByteArray& rtf, const QByteArray& text)
{
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                         : nullptr;
    if (clipboard && g_CopyGeneration.load() == FId) {
        std::optional<TClipboardMonitorPause> pause;
        if (FRec->DisableCM)
            pause.emplace();
        // The clipboard takes ownership of the data object.
        clipboard->setMimeData(new TVersesMimeData(FFormats, rtf, text));
        for (qsizetype i = 0; i < FThen.size(); ++i)
            if (FThenContexts[i])
                QTimer::singleShot(0, FThenContexts[i].data(), FThen[i]);
    }
    deleteLater();
}

// A new copy replaces the one being composed.
quint64 NewCopyGeneration()
{
    if (g_LongCopy) {
        // Actions waiting for the replaced copy are dropped with it.
        g_LongCopy->FThen.clear();
        delete g_LongCopy.data();
    }
    // Raised for short copies too, so a document still being written for an older copy finds its
    // id outdated.
    return ++g_CopyGeneration;
}

}  // namespace

bool LongCopyRunning(int* done, int* total)
{
    if (g_LongCopy) {
        // Either pointer may be null, and both targets keep their values when no long copy is
        // running.
        if (done)
            *done = g_LongCopy->Done();
        if (total)
            *total = g_LongCopy->Total();
    }
    return !g_LongCopy.isNull();
}

void AfterPendingCopy(QObject* context, std::function<void()> then)
{
    if (g_LongCopy) {
        g_LongCopy->FThenContexts.append(context);
        g_LongCopy->FThen.append(std::move(then));
        return;
    }
    // Without a long copy the action still waits for the event loop, so callers can rely on it not
    // running inside this call.
    QTimer::singleShot(0, context, std::move(then));
}

bool CopyVersesToClipboard(const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs, int bookAlias,
                           const QString& txtBefore, const QString& txtAfter, const QString& txtChapter,
                           const QString& header, const QString& footer, bool DisableCM, bool AsTextOnly,
                           bool /*RefsOnly: read from "refs.only" when rendering*/)
{
    // A program without a GUI application object has no clipboard, and asking for one there is not
    // allowed.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                         : nullptr;
    if (!clipboard)
        return false;
    auto rec = std::make_shared<TVCRec>();
    for (TVolume* v : vols)
        if (v)
            rec->vols << TVolumeManager::VolumeKey(v);
    rec->bcvr = bcvr;
    rec->bcvrs = bcvrs;
    rec->bookAlias = bookAlias;
    rec->txtBefore = txtBefore;
    rec->txtAfter = txtAfter;
    rec->txtChapter = txtChapter;
    rec->header = header;
    rec->footer = footer;
    rec->DisableCM = DisableCM;
    // Fixed now, as another Bible view may be active when the copy is rendered.
    rec->iniSection = CopyIniSection();
    // Cancels a running long copy before the choice below, so a short copy replaces it as well.
    const quint64 id = NewCopyGeneration();
    const QStringList formats = OfferedCopyFormats(_getGlobalIni(), AsTextOnly);
    if (PendingCopyVerses(*rec) > g_LazyCopyVerses && !formats.isEmpty()) {
        auto* job = new TLongCopy(rec, formats, id);
        g_LongCopy = job;
        // Deleting the job also clears g_LongCopy; the clipboard keeps its old content.
        if (!job->Start())
            delete job;
        return true;
    }
    // Covers the change of the clipboard itself; a later render makes its own pause in Bytes().
    std::optional<TClipboardMonitorPause> pause;
    if (DisableCM)
        pause.emplace();
    clipboard->setMimeData(new TVersesMimeData(std::move(rec), formats));
    return true;
}

void VerseCopy::CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVRs& bcvrs)
{
    const Qt::KeyboardModifiers mods = CopyKeyState();
    CopyVersesListOrOpenWindow(vols, bcvrs,
                               !g_CopyVersesIgnoreCtrl && (mods & Qt::ControlModifier) && !(mods & Qt::ShiftModifier));
}

void VerseCopy::CopyVersesListOrOpenWindow(const TVolumes& vols, const TBCVRs& bcvrs, bool openWindow)
{
    TVolumes verseVols;
    const TBCVRs verses = SplitIntoSingleVerses(bcvrs, vols, &verseVols);
    if (openWindow && !vols.isEmpty() && !verses.isEmpty()) {
        // Without a bound window function the call ends here and nothing is copied.
        if (Host().OpenPresetWindow)
            Host().OpenPresetWindow(verseVols, verses.first(), verses, CopyIniSection());
        return;
    }
    if (vols.isEmpty() || verses.isEmpty())
        return;
    const TCopyVersesSettings s =
        ReadCopyVersesSettings(_getGlobalIni(), QString::fromLatin1(kCopyVersesSection), true, false);
    // Verses and Bibles are passed as parallel lists, one entry each. bcvrs.first() exists because
    // verses is not empty, and a list copy carries no header or footer.
    CopyVersesToClipboard(verseVols, bcvrs.first(), verses, s.bookAlias(), s.before, s.after, s.chapter, QString(),
                          QString(), true, s.asTextOnly, false);
}

void VerseCopy::CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader,
                                              bool forceNoFooter)
{
    // Unlike in the list version, Shift plays no part here.
    if (!g_CopyVersesIgnoreCtrl && (CopyKeyState() & Qt::ControlModifier) && !vols.isEmpty()) {
        TVolumes verseVols;
        // The window gets the range split into verses, while the direct copy below passes it whole
        // with an empty list.
        const TBCVRs verses = SplitIntoSingleVerses({bcvr}, {vols.first()}, &verseVols);
        if (Host().OpenPresetWindow && !verses.isEmpty())
            Host().OpenPresetWindow(verseVols, bcvr, verses, CopyIniSection());
        return;
    }
    if (vols.isEmpty() || !vols.first())
        return;
    const TCopyVersesSettings s =
        ReadCopyVersesSettings(_getGlobalIni(), QString::fromLatin1(kCopyVersesSection), true, true);
    // The caller can suppress a header or footer that the settings turn on, but cannot force one
    // that they turn off.
    const QString header = !forceNoHeader && s.headerOn ? s.headerPat : QString();
    const QString footer = !forceNoFooter && s.footerOn ? s.footerPat : QString();
    CopyVersesToClipboard({vols.first()}, bcvr, {}, s.bookAlias(), s.before, s.after, s.chapter, header, footer, true,
                          s.asTextOnly, false);
}

TVersesMimeData* CurrentVersesMimeData()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return nullptr;
    // Gives null when the clipboard holds something other than this program's verses. The cast
    // drops const because Materialize() changes the object.
    return const_cast<TVersesMimeData*>(qobject_cast<const TVersesMimeData*>(clipboard->mimeData()));
}

void FlushPendingCopy()
{
    // Goes first, so that a long copy finished here is already on the clipboard for the next step.
    // Its bytes are cached, so Materialize() has real work only for a lazy copy.
    if (g_LongCopy)
        g_LongCopy->FinishNow();
    if (TVersesMimeData* data = CurrentVersesMimeData())
        data->Materialize();
}
