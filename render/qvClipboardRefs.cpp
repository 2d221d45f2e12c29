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

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A run of chapter-and-verse numbers, ending before anything but a letter.
const TRegExx& NumberRun()
{
    static const TRegExx re = TRegExx::Create(
        uR"((\d{1}[\pZ\d\ \,\-\;\:\.\/\x{96}\x{97}\x{2013}\x{2014}\x{ff1a}abcf]*)(?=\PL|$))"_s, roNotEmpty);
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

// ---- Reading only the end of a part ----
//
// The single-reference pattern is anchored at the end of the part: its
// reference ends with a run of number characters that reaches the end, and
// before that run stand at most a book number (3), two separators, the name
// (20 letters, 40 UTF-16 units when they lie outside the BMP) and 11
// characters between name and numbers, 56 units in all. So the reference
// begins at most kNameReach units before the run of number characters at
// the end of the part, and only that tail needs to be read (with two units
// before it for the pattern's look-behinds). Blanks before the reference
// that the pattern may take as well are trimmed away from parsedText.
//
// The run of number characters at the end is looked for no further back
// than kReachBeforeRun before the part's own number run: only number runs
// joined by hyphens that are no NumberRun characters (U+00AD, U+2011,
// U+2012, U+2015) reach further, and a reference of hundreds of such numbers
// is no reference a reader copies. Each part thus costs its own number run
// and a constant, and a text costs linear time however many parts find
// nothing.

constexpr int kNameReach = 64;
constexpr int kReachBeforeRun = 320;

// Whether c may stand in the number run of the single-reference pattern
// once DetectVRefs_FixCommonCharsBeforeParsing has replaced it: a decimal
// digit, a separator, one of ",-;:./abcf" or what becomes one of those. Halves
// of surrogate pairs count, so that the run found is never shorter than the
// pattern's.
bool MayBeInNumbers(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'0' && u <= u'9') || u == u' ' || (u >= 0x09 && u <= 0x0D) || u == u',' || u == u'-'
               || u == u';' || u == u':' || u == u'.' || u == u'/' || u == u'a' || u == u'b' || u == u'c'
               || u == u'f';
    if (c.isDigit() || c.isSpace() || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph || c.isSurrogate())
        return true;
    const QChar fixed = DetectVRefs_FixCommonCharsBeforeParsing(QString(c)).front();
    return fixed != c && MayBeInNumbers(fixed);
}

bool IsGreekLetter(QChar c)  // as Utils::ContainsGreekLetters counts them
{
    const char16_t u = c.unicode();
    return u >= 0x0391 && u <= 0x03C9 && u != 0x03A2 && (u <= 0x03A9 || u >= 0x03B1);
}

bool IsPunctuationOrSeparator(char32_t ucs)
{
    switch (QChar::category(ucs)) {
    case QChar::Punctuation_Connector: case QChar::Punctuation_Dash: case QChar::Punctuation_Open:
    case QChar::Punctuation_Close: case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: case QChar::Separator_Space: case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The part text[from, to) as `[\pP\pZ]+$` leaves it: the punctuation and
// separators at its end go, those before a line end that closes it too
// (the line end stays, as the pattern's "$" matches before it). keptEnd is
// where the kept text before that line end stops; lineEnd where the line
// end begins (to when there is none).
void TrimPart(const QString& text, qsizetype from, qsizetype to, qsizetype& keptEnd, qsizetype& lineEnd)
{
    lineEnd = to;
    if (to > from && text.at(to - 1) == u'\n')
        lineEnd = to - 2 >= from && text.at(to - 2) == u'\r' ? to - 2 : to - 1;
    else if (to > from && text.at(to - 1) == u'\r')
        lineEnd = to - 1;
    qsizetype j = lineEnd;
    while (j > from) {
        const QChar c = text.at(j - 1);
        if (c.isLowSurrogate() && j - 2 >= from && text.at(j - 2).isHighSurrogate()) {
            if (!IsPunctuationOrSeparator(QChar::surrogateToUcs4(text.at(j - 2), c)))
                break;
            j -= 2;
        } else {
            if (!IsPunctuationOrSeparator(c.unicode()))
                break;
            --j;
        }
    }
    keptEnd = j;
}

// The reference text of a match of the single-reference pattern read into
// ref; false when it holds no reference.
bool ReadMatchedReference(const TMatch& m, TBRef& ref)
{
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

// Reads the parts of one text, in order.
class TPartReader {
public:
    explicit TPartReader(const QString& text) : FText(text) {}

    // The reference at the end of the part text[from, to) (0-based) whose
    // number run starts at runStart, reading only the tail that can hold it.
    // Parts come in the order of their number runs.
    bool Read(qsizetype from, qsizetype to, qsizetype runStart, TBRef& ref)
    {
        qsizetype keptEnd = 0, lineEnd = 0;
        TrimPart(FText, from, to, keptEnd, lineEnd);
        if (keptEnd <= from)
            return false;  // nothing but punctuation: no name, no number
        const qsizetype reach = std::max<qsizetype>(from, runStart - kReachBeforeRun);
        qsizetype numbers = keptEnd;
        while (numbers > reach && MayBeInNumbers(FText.at(numbers - 1)))
            --numbers;
        FWork += keptEnd - numbers;
        qsizetype start = std::max(reach, numbers - kNameReach);
        if (start > from && FText.at(start).isLowSurrogate() && FText.at(start - 1).isHighSurrogate())
            --start;  // never between the halves of a pair
        // Two units before the tail for the look-behinds of the pattern.
        const qsizetype context = std::max<qsizetype>(from, start - 2);
        const QString tail = DetectVRefs_FixCommonCharsBeforeParsing(FText.mid(context, keptEnd - context)
                                                                     + FText.mid(lineEnd, to - lineEnd));
        FWork += tail.size();
        // The Greek numeral forms are allowed when the whole part holds a
        // Greek letter.
        for (; FGreekScan < keptEnd; ++FGreekScan)
            if (IsGreekLetter(FText.at(FGreekScan)))
                FLastGreek = FGreekScan;
        const bool greek = FLastGreek >= from;
        return ReadMatchedReference(SingleBookPattern(greek).Match(tail, int(start - context) + 1), ref);
    }

    // Characters examined so far.
    qint64 Work() const { return FWork; }

private:
    const QString& FText;
    qsizetype FGreekScan = 0;   // the text before it has been looked at for Greek letters
    qsizetype FLastGreek = -1;  // the last Greek letter found there
    qint64 FWork = 0;
};

}  // namespace

bool ParseClipboardRefPart(const QString& part, TBRef& ref)
{
    const QString text = DetectVRefs_FixCommonCharsBeforeParsing(part);
    return ReadMatchedReference(SingleBookPattern(Utils::ContainsGreekLetters(text)).Match(text), ref);
}

QList<TBRef> ParseClipboardRefs(const QString& text, TRefScanBudget* budget)
{
    QList<TBRef> refs;
    if (text.isEmpty())
        return refs;
    TPartReader reader(text);
    int prev = 1;
    int bOff = PartStart(text, prev);
    for (const TMatch& m : NumberRun().Matches(text)) {
        if (budget && budget->stop && budget->stop()) {
            budget->stopped = true;
            break;
        }
        const TSafeGroupInfo g = m.GetSafeGroupInfo(1);
        const int docPos = g.Index + g.Length;  // just after the run
        // The part: text[bOff, docPos] (1-based), one character after the run.
        TBRef ref;
        if (reader.Read(bOff - 1, std::min<qsizetype>(docPos, text.size()), g.Index - 1, ref)) {
            ref.BOff = bOff;
            ref.EOff = docPos;
            refs.append(ref);
            prev = docPos + 1;
            bOff = PartStart(text, prev);
        }
    }
    if (budget)
        budget->work += text.size() + reader.Work();  // the number runs, and the parts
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
    TClipRefsDrawing drawing(rv, refs, volumeFor, iniSection, headerColor);
    drawing.Step(QDeadlineTimer(QDeadlineTimer::Forever));
    return drawing.LastVolume();
}

TClipRefsDrawing::TClipRefsDrawing(TRichDoc& rv, QList<TBRef> refs, std::function<TVolume*(int vindex)> volumeFor,
                                   const QString& iniSection, int headerColor)
    : FDoc(rv), FRefs(std::move(refs)), FVolumeFor(std::move(volumeFor))
{
    rv.clear();
    if (TS_CM_VERSE_REF < rv.styles().textStyleCount()) {
        TRichTextStyle st = rv.styles().textStyle(TS_CM_VERSE_REF);
        st.look.setForeground(ToQColor(headerColor));
        rv.setTextStyle(TS_CM_VERSE_REF, st);
    }
    // One drawing for all references (a pasted text may hold thousands),
    // each step one edit of its own.
    FVerses = std::make_unique<TCMVerseRender>(rv, iniSection, true, false);
}

TClipRefsDrawing::~TClipRefsDrawing() = default;

bool TClipRefsDrawing::Step(const QDeadlineTimer& until)
{
    if (Done())
        return true;
    TRichDoc& rv = FDoc;
    FStepStart = std::max(0, rv.characterCount() - 1);
    QTextCursor edit(&rv);
    edit.beginEditBlock();
    do {
        const qsizetype i = FNext++;
        if (FRefs.at(i).bi <= 0)
            continue;
        const TBRef ref = ClipRefForRendering(FRefs, i);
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
        TVolume* vol = FVolumeFor ? FVolumeFor(first) : nullptr;
        FLast = vol;
        FVerses->Add(vol, ClipRefRanges(ref), int(i));
    } while (!Done() && !until.hasExpired());
    edit.endEditBlock();
    if (!Done())
        return false;
    // The page back: the layout takes the whole document as new.
    FVerses.reset();
    return true;
}
