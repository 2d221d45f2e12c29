#include "qvClipboardRefs.h"

#include "qvDetectVerseRefs.h"
#include "qvLang.h"
#include "qvQtColors.h"
#include "qvRegExHelper.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvVerseListRender.h"
#include "qvVolume.h"

#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// A run of chapter-and-verse numbers, ending before anything but a letter.
const TRegExx& NumberRun()
{
    static const TRegExx re = TRegExx::Create(
        uR"((\d{1}[\pZ\d\ \,\-\;\:\.\/\x{96}\x{97}\x{2013}\x{2014}\x{ff1a}abcf]*)(?=\PL|$))"_s, roNotEmpty);
    return re;
}

// Punctuation and separators at the end of a part.
const TRegExx& TrailingPunctuation()
{
    static const TRegExx re = TRegExx::Create(uR"([\pP\pZ]+$)"_s);
    return re;
}

const TRegExx& SingleBookPattern(bool greek)
{
    static const TRegExx latin = TRegExx::Create(DetectVRefs_GetSingleBookVrefPattern(0, false), roNotEmpty);
    static const TRegExx withGreek = TRegExx::Create(DetectVRefs_GetSingleBookVrefPattern(0, true), roNotEmpty);
    return greek ? withGreek : latin;
}

bool IsNonZeroDigit(QChar c) { return c >= u'1' && c <= u'9'; }

// Where the part that ends with the next number run starts: stepping back
// from prev - 1 (1-based) over blanks, full stops, "I" and digits 1..9, but
// not over a digit that ends the reference before (one after "-", a digit or
// ":").
int PartStart(const QString& s, int prev)
{
    int p = prev - 1;
    while (p >= 1) {
        const QChar c = s.at(p - 1);
        if (c == u' ' || c == u'.' || c == u'I') {
            --p;
            continue;
        }
        if (IsNonZeroDigit(c)) {
            if (p > 1) {
                const QChar before = s.at(p - 2);
                if (before == u'-' || before == u':' || IsNonZeroDigit(before))
                    break;
            }
            --p;
            continue;
        }
        break;
    }
    return p + 1;
}

// The passages of the ranges into ref; false when none was usable.
bool AppendPassages(const TBCVRs& ranges, TBRef& ref)
{
    for (TBCVR r : ranges) {
        try {
            if (!_BCVRValid(r))
                continue;
            if (r.tBCV.isZero())
                r.tBCV = r.fBCV;
            _BCVRExpandChapter(r);
            _BCVREnsureVersesWithinChapter(r);
        } catch (const ERangeError&) {
            // A chapter the book lacks: the range is no reference.
            continue;
        }
        const int vif = GlobalUtils::getVerseIndex(r.fbi(), r.fci(), r.fvi());
        const int vit = GlobalUtils::getVerseIndex(r.tbi(), r.tci(), r.tvi());
        if (vif <= 0 || vit < vif)
            continue;
        if (ref.bi == 0)
            ref.bi = r.fbi();
        TVsPassage p;
        p.chapter = r.fci();
        p.viFrom = r.fvi();
        p.viTo = r.tvi();
        p.vif = vif;
        p.vit = vit;
        ref.verses.append(p);
    }
    return !ref.verses.isEmpty();
}

}  // namespace

bool ParseClipboardRefPart(const QString& part, TBRef& ref)
{
    const QString text = DetectVRefs_FixCommonCharsBeforeParsing(part);
    const TMatch m = SingleBookPattern(Utils::ContainsGreekLetters(text)).Match(text);
    if (!m.Success())
        return false;
    ref.parsedText = m.Value().trimmed();
    TBCVRs ranges;
    QList<int> bOffs, eOffs;
    if (!Utils::ParseVerseList5(ref.parsedText, ranges, bOffs, eOffs, 0, 0))
        return false;
    ref.sBOff = bOffs.isEmpty() ? -1 : bOffs.first();
    ref.ndeEOff = eOffs.size() < 2 ? -1 : eOffs.at(eOffs.size() - 2);
    ref.bi = 0;
    ref.verses.clear();
    return AppendPassages(ranges, ref);
}

QList<TBRef> ParseClipboardRefs(const QString& text)
{
    QList<TBRef> refs;
    if (text.isEmpty())
        return refs;
    int prev = 1;
    for (const TMatch& m : NumberRun().Matches(text)) {
        const TSafeGroupInfo g = m.GetSafeGroupInfo(1);
        const int docPos = g.Index + g.Length;  // just after the run
        const int bOff = PartStart(text, prev);
        QString part = text.mid(bOff - 1, docPos - bOff + 1);
        part = TrailingPunctuation().Replace(part, QString());
        TBRef ref;
        if (ParseClipboardRefPart(part, ref)) {
            ref.BOff = bOff;
            ref.EOff = docPos;
            refs.append(ref);
            prev = docPos + 1;
        }
    }
    return refs;
}

TBRef ClipRefForRendering(const QList<TBRef>& refs, int i)
{
    TBRef ref = refs.at(i);
    if (i + 1 < refs.size()) {
        const TBRef& next = refs.at(i + 1);
        const int d = ref.EOff - next.BOff;
        if (d >= 0 && d >= next.sBOff && ref.verses.size() > 1 && ref.ndeEOff > 0) {
            ref.parsedText.truncate(ref.ndeEOff);
            ref.verses.removeLast();
        }
    }
    return ref;
}

QString ClipBookName(int bi)
{
    return (bi >= 1 && bi <= BOOK_COUNT) ? gc_Books[bi].aliases[1].name : QString();
}

QString formatRefHeader(const QString& bookName, const TBRef& ref)
{
    QString s = bookName + u' ';
    int prevChapter = -1;
    for (int i = 0; i < ref.verses.size(); ++i) {
        const TVsPassage& p = ref.verses.at(i);
        if (i > 0)
            s += u"; "_s;
        if (p.chapter != prevChapter) {
            s += QString::number(p.chapter);
            if (p.viFrom > 0)
                s += CH_VS_SEP;
        }
        if (p.viFrom > 0) {
            s += QString::number(p.viFrom);
            if (p.viTo != p.viFrom)
                s += u'-' + QString::number(p.viTo);
        }
        prevChapter = p.chapter;
    }
    return s;
}

TBCVRs ClipRefRanges(const TBRef& ref)
{
    TBCVRs out;
    for (const TVsPassage& p : ref.verses)
        out.append(_BCVR(_BCV(p.vif), _BCV(p.vit)));
    return out;
}

TBCVRs ClipRefSingleVerses(const QList<TBRef>& refs)
{
    TBCVRs out;
    for (const TBRef& ref : refs)
        for (const TVsPassage& p : ref.verses)
            for (int v = p.vif; v <= p.vit; ++v)
                out.append(_BCVR(_BCV(v)));
    return out;
}

QList<quint32> ClipRefListEntries(const TBRef& ref)
{
    QList<quint32> out;
    for (const TVsPassage& p : ref.verses) {
        if (p.vif == p.vit)
            out.append(quint32(p.vif));
        else
            out.append((quint32(p.vit - p.vif) << 16) | quint32(p.vif & 0xFFFF));
    }
    return out;
}

bool ShiftClipRange(QList<TBRef>& refs, int refIdx, int rangeIdx, int delta)
{
    if (refIdx < 0 || refIdx >= refs.size() || rangeIdx < 0 || rangeIdx >= refs.at(refIdx).verses.size())
        return false;
    const int step = delta > 0 ? -1 : 1;
    TVsPassage& p = refs[refIdx].verses[rangeIdx];
    const int vif = p.vif + step;
    const int vit = p.vit + step;
    if (vif < 1 || vit < 1 || vif > VERSE_COUNT || vit > VERSE_COUNT)
        return false;
    p.vif = vif;
    p.vit = vit;
    return true;
}

TVolume* ChooseClipVolume(const QString& textSetting, const TClipBibleSources& sources, int vindex, bool& resetText)
{
    resetText = false;
    TVolume* vol = sources.defaultVolume;
    if (textSetting.compare(u"p:def"_s, Qt::CaseInsensitive) == 0) {
        vol = sources.defaultVolume;
    } else if (textSetting.compare(u"p:cur"_s, Qt::CaseInsensitive) == 0) {
        vol = sources.currentVolume ? sources.currentVolume : sources.defaultVolume;
    } else if (textSetting.size() >= 3) {
        TVolume* named = sources.byTitle ? sources.byTitle(textSetting.mid(2)) : nullptr;
        if (named && (!sources.isVisible || sources.isVisible(named))) {
            vol = named;
        } else {
            vol = sources.defaultVolume;
            resetText = named == nullptr;
        }
    }
    if (vindex > 0 && vol && sources.hasVerse && !sources.hasVerse(vol, vindex) && sources.defaultVolume
        && sources.hasVerse(sources.defaultVolume, vindex))
        vol = sources.defaultVolume;
    return vol;
}

TVolume* RenderClipRefs(TRichDoc& rv, const QList<TBRef>& refs, const std::function<TVolume*(int vindex)>& volumeFor,
                        const QString& iniSection, int headerColor)
{
    rv.clear();
    if (TS_CM_VERSE_REF < rv.styles().textStyleCount()) {
        TRichTextStyle st = rv.styles().textStyle(TS_CM_VERSE_REF);
        st.look.setForeground(ToQColor(headerColor));
        rv.setTextStyle(TS_CM_VERSE_REF, st);
    }
    TVolume* last = nullptr;
    for (int i = 0; i < refs.size(); ++i) {
        if (refs.at(i).bi <= 0)
            continue;
        const TBRef ref = ClipRefForRendering(refs, i);
        const TRichPart root = rv.root();
        const QString n = QString::number(i);
        rv.appendCheckpoint(root, {u"v"_s + n, QString()});
        rv.appendText(root, formatRefHeader(ClipBookName(ref.bi), ref) + u' ', TS_CM_HEADER_BOLD, PS_CM_HEADER,
                      TRichStart::NewParagraph);
        rv.appendText(root, u" ("_s + ref.parsedText + u')', TS_CM_HEADER_GRAY, -1, TRichStart::Continue);
        rv.appendText(root, u" - "_s, TS_NORMAL, -1, TRichStart::Continue);
        const std::pair<const char*, const char*> links[] = {
            {"rc_main_mnu_copy", "c"}, {"rc_clip_gotoverse", "g"}, {"rc_clip_pastetolist", "l"}};
        for (const auto& [key, cmd] : links) {
            rv.appendText(root, u"["_s, TS_NORMAL, -1, TRichStart::Continue);
            rv.appendText(root, _rcw(QString::fromLatin1(key)), TS_XREFS, -1, TRichStart::Continue,
                          QString::fromLatin1(cmd) + n + u"_0"_s);
            rv.appendText(root, u"] "_s, TS_NORMAL, -1, TRichStart::Continue);
        }
        const int first = ref.verses.isEmpty() ? 0 : ref.verses.first().vif;
        TVolume* vol = volumeFor ? volumeFor(first) : nullptr;
        last = vol;
        RenderVersesForCM(rv, vol, ClipRefRanges(ref), i == 0, iniSection, i);
    }
    return last;
}
