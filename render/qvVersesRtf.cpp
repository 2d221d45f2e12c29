/*
 * Composes copied Bible verses into a rich text document and writes that document out as RTF or
 * plain text. The constructor readies the document, its styles and the parsing state, opens one
 * edit block and draws the header; Step then appends verses, and the last Step adds the footer and
 * closes the block. Patterns are expanded to lines first and then appended between the verses in
 * text styles 1 and 2. The pieces share one TState, whose done and total counters decide when the
 * drawing ends. WriteVersesDocument belongs after that last Step.
 */
#include "qvVersesRtf.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvParsingHelper.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRichWalk.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvVerseInsert.h"
#include "qvVolume.h"

#include <QIODevice>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A font size plus its relative part; an overflow fails the copy.
int AddSize(int size, int rel)
{
    int sum = 0;
    // The builtin returns true when the sum does not fit an int. A negative result passes: 10 and
    // -12 give -2, which setSize later raises to 1.
    if (__builtin_add_overflow(size, rel, &sum))
        throw ERangeError(u"Font size overflow"_s);
    return sum;
}

// The address scheme must stand at the very start of the tag; a tag that has it further in counts
// as an inner one.
bool KeepsLink(const QString& tag)
{
    return tag.startsWith(u"http:"_s, Qt::CaseInsensitive) || tag.startsWith(u"file:"_s, Qt::CaseInsensitive) ||
           tag.startsWith(u"ftp://"_s, Qt::CaseInsensitive) || tag.startsWith(u"file://"_s, Qt::CaseInsensitive);
}

// Every item from position from on that is no link to an outside address
// loses its tag (and with it its link). All in one edit block: a cursor
// moved outside one asks the layout where it stands, which lays out its
// paragraph again after every change, and the verses of a copy share one
// paragraph. Done for each step's verses as they come, so that no pass
// over the whole of a long copy is left for its end.
int g_LargestPass = 0;

void DropInnerTags(TRichDoc& rv, int from, const TRichEndMark& mark)
{
    struct TRun {
        int pos, len;
    };
    // Positions are gathered before anything is edited. Changing formats moves no characters, so
    // the collected positions stay valid through the second loop.
    QList<TRun> runs;
    const QList<TRichItem> items = rv.root().itemsFrom(from, mark);
    g_LargestPass = std::max(g_LargestPass, int(items.size()));
    for (const TRichItem& item : items)
        if (item.isText() && !item.tag().isEmpty() && !KeepsLink(item.tag()))
            runs.append({item.position(), std::max(item.length(), 1)});
    QTextCursor edit(&rv);
    edit.beginEditBlock();
    for (const TRun& r : runs) {
        QTextCursor c(&rv);
        c.setPosition(r.pos);
        // The last position a cursor can take is characterCount() - 1, so a run of forced length 1
        // at the end must be cut back to it.
        c.setPosition(std::min(r.pos + r.len, rv.characterCount() - 1), QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setAnchor(false);
        f.setAnchorHref(QString());
        f.setProperty(RichProp::Tag, QString());
        // Merging overwrites just the three properties set above; the font, size and colour of the
        // run stay as drawn.
        c.mergeCharFormat(f);
    }
    edit.endEditBlock();
}

}  // namespace

// A two-state scan: a "%" arms inPlaceholder and the next character settles it. "%b %c:%v" with
// "Gen", 3 and 16 gives the single line "Gen 3:16"; with ci and vi 0 the numbers vanish and "Gen
// :" is left.
QStringList ExpandCopyPattern(const QString& pat, const QString& bk, int vi, int ci, const QString& range,
                              const QString& trans)
{
    QStringList lines;
    QString buf;
    const auto append = [&buf](const QString& s) {
        // Checked before the text is added, so a line of exactly 1000 characters passes and the
        // next character throws. The count starts anew at each "%n", since that clears buf.
        if (buf.size() + s.size() > kMaxPatternLine)
            throw EPatternLineTooLong(_rcw(u"rc_copy_pattern_line_too_long"_s).replace(u"%d"_s,
                                                                                      QString::number(kMaxPatternLine)));
        buf += s;
    };
    bool inPlaceholder = false;
    for (const QChar ch : pat) {
        if (!inPlaceholder) {
            if (ch == u'%')
                inPlaceholder = true;
            else
                append(QString(ch));
            continue;
        }
        inPlaceholder = false;
        switch (ch.unicode()) {
        case u'b':
            if (!bk.isEmpty())
                append(bk);
            break;
        case u'c':
            if (ci > 0)
                append(GlobalUtils::IntToStrL(ci));
            break;
        case u'v':
            if (vi > 0)
                append(GlobalUtils::IntToStrL(vi));
            break;
        case u't': append(trans); break;
        case u'r':
            if (!range.isEmpty())
                append(range);
            break;
        case u'n':
            lines.append(buf);
            buf.clear();
            break;
        case u'%': append(u"%"_s); break;
        default: break;  // an unknown placeholder goes with its "%"
        }
    }
    // The rest after the last "%n" is added even when empty, so the result has at least one line:
    // "a%n" gives "a" and "", which AddPattern turns into a new paragraph after "a".
    lines.append(buf);
    return lines;
}

struct TVersesRtfRender::TState {
    // Declared first and therefore destroyed last, after the cursor in block that works on this
    // document.
    std::unique_ptr<TRichDoc> ownDoc;
    TRichDoc* rv = nullptr;
    TVolumes vols;
    TBCVR bcvr{};
    TBCVRs bcvrs;
    TVersesRtfPatterns pats;
    int FontSize = 10;
    bool OnlyVerseRefs = false;
    std::unique_ptr<TParsingHelper> ownPH;
    // Points to the caller's parsing state or to ownPH; it stays null when there is no Bible, and
    // Step returns before using it then.
    TParsingHelper* PH = nullptr;
    TVolume* first = nullptr;
    uint8_t alias = 0;
    int versePara = PS_BIBLE_TEXT;
    bool listMode = false;
    QString rangeRef;
    QString defVolFont;
    int fvi = 0;    // range mode: the first verse drawn
    int total = 0;  // verses (list entries) to go through
    int done = 0;
    bool finished = false;
    QTextCursor block;  // the edit block the verses are appended in
    // Sub- and superscript styles made at their larger size as the verses
    // are read, so that no pass over the whole copy gives it to them later.
    TRtfSubSupStyles subSup;

    QString BookName(const TBCV& bcv) const
    {
        // The range test comes before the index into gc_Books. Alias 0 means no book name, so "%b"
        // expands to nothing.
        const int bi = bcv.bi();
        return bi >= 1 && bi <= BOOK_COUNT && alias > 0 ? gc_Books[bi].aliases[alias].name : QString();
    }
    void AddPattern(const QString& pat, const QString& bk, int textStyle, int vi, int ci, const QString& range,
                    const QString& trans)
    {
        const TRichPart root = rv->root();
        const QStringList lines = ExpandCopyPattern(pat, bk, vi, ci, range, trans);
        for (int i = 0; i < lines.size(); ++i) {
            // The first line continues the paragraph already open; each later one opens its own
            // with an empty item, so an empty line still yields a paragraph. The lines "a", "",
            // "b" add two paragraphs, the first of them empty.
            if (i > 0)
                rv->appendText(root, QString(), textStyle, versePara, TRichStart::NewParagraph);
            if (!lines[i].isEmpty())
                rv->appendText(root, lines[i], textStyle, -1, TRichStart::Continue);
        }
    }
    void OneVerse(TVolume* vol, int vi, int number)
    {
        PH->VerseReset();
        PH->VerseIndex = vi;
        const TBCV bcv = _BCV(vi);
        // The chapter pattern hangs on verse 1 itself: a range starting at verse 5 gets none until
        // the next chapter begins.
        if (bcv.vi() == 1 && !pats.chPat.isEmpty())
            AddPattern(pats.chPat, BookName(bcv), 2, bcv.vi(), bcv.ci(), QString(), vol->Description);
        if (!pats.bvPat.isEmpty())
            AddPattern(pats.bvPat, BookName(bcv), 1, bcv.vi(), bcv.ci(), QString(), vol->Description);
        if (!OnlyVerseRefs)
            AddVerse(*rv, rv->root(), bcv, {}, vol, *PH, number, QString(), FontSize);
        if (!pats.avPat.isEmpty())
            AddPattern(pats.avPat, BookName(bcv), 1, bcv.vi(), bcv.ci(), QString(), vol->Description);
    }
    // Step i of the verses: entry i in list mode, verse fvi + i in range mode.
    void Verse(int i)
    {
        if (listMode) {
            TVolume* vol = i < vols.size() && vols[i] ? vols[i] : first;
            const QString font = vol->GetFont();
            // Set anew for each entry, because PH is shared: a Bible without its own font must not
            // inherit the one of the entry before it.
            PH->VolFont = font.isEmpty() ? defVolFont : font;
            versePara = vol->r2l && !OnlyVerseRefs ? PS_BIBLE_TEXT_R2L : PS_BIBLE_TEXT;
            const int vi = _VerseFromBCV(bcvrs[i].fBCV);
            // An entry that maps to no verse draws nothing, patterns included, but still counts in
            // VersesDone.
            if (vi >= 1 && vi <= VERSE_COUNT)
                OneVerse(vol, vi, i);
        } else {
            OneVerse(first, fvi + i, fvi + i - _VerseFromBCV(bcvr.fBCV));
        }
    }
    void Finish()
    {
        if (!listMode) {
            QString footer = pats.footerPat;
            // Keeps two spaces from meeting where the last verse's pattern runs into the footer.
            // trimmed() cuts both ends, so " (%r) " becomes "(%r)". The raw patterns are compared,
            // not their expansions.
            if (pats.avPat.endsWith(u' ') && footer.startsWith(u' '))
                footer = footer.trimmed();
            if (!footer.isEmpty())
                AddPattern(footer, QString(), 1, 0, 0, rangeRef, first->Description);
        }
        block.endEditBlock();
        // Sub- and superscript styles the verses made were made at their
        // larger size already (subSup); any other is enlarged now.
        TRichStyleSheet& sheet = rv->styles();
        const QList<int> made = subSup.styles();
        QList<int> changed;
        for (int s = DEF_TEXT_STYLES; s < sheet.textStyleCount(); ++s) {
            TRichTextStyle ts = sheet.textStyle(s);
            const auto va = ts.look.verticalAlignment();
            if (va != QTextCharFormat::AlignSubScript && va != QTextCharFormat::AlignSuperScript)
                continue;
            // Styles recorded in subSup must be skipped, or they would grow twice: 9 to 12, then
            // 12 to 16.
            if (made.contains(s))
                continue;
            // The factor is 4/3, rounded to whole points: 9 becomes 12, and 10 becomes 13.
            ts.look.setFontPointSize(std::round(ts.look.fontPointSize() * 2 / 1.5));
            sheet.setTextStyle(s, ts);
            changed.append(s);
        }
        if (!changed.isEmpty()) {
            rv->applyTextStyles(changed);  // a pass over every item
            g_LargestPass = std::max(g_LargestPass, rv->root().itemCount());
        }
        finished = true;
    }
};

TVersesRtfRender::TVersesRtfRender(TRichDoc* rv, const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs,
                                   int bookAlias, const TVersesRtfPatterns& pats, int maxRenderedVerses, int FontSize,
                                   int HeaderRelFontSize, int FooterRelFontSize, bool BoldForNonVerseElements,
                                   bool OnlyVerseRefs, TParsingHelper* PH)
    : d(std::make_unique<TState>())
{
    if (!rv) {
        d->ownDoc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
        rv = d->ownDoc.get();
    }
    d->rv = rv;
    d->vols = vols;
    d->bcvr = bcvr;
    d->bcvrs = bcvrs;
    d->pats = pats;
    d->FontSize = FontSize;
    d->OnlyVerseRefs = OnlyVerseRefs;
    bool anyR2L = false;
    for (const TVolume* v : vols)
        anyR2L = anyR2L || (v && v->r2l);
    if (anyR2L) {
        QTextOption o = rv->defaultTextOption();
        o.setTextDirection(Qt::LeftToRight);
        rv->setDefaultTextOption(o);
    }
    if (vols.isEmpty() || !vols.first()) {
        // Marking the render finished makes every Step return at once, before it touches the
        // parsing state, which is not set up on this path.
        d->finished = true;  // no Bible: nothing is drawn or written
        d->first = nullptr;
        return;
    }
    TVolume* first = d->first = vols.first();
    d->alias = uint8_t(std::clamp(bookAlias, 0, 3));
    d->versePara = first->r2l && !OnlyVerseRefs ? PS_BIBLE_TEXT_R2L : PS_BIBLE_TEXT;

    if (!PH) {
        d->ownPH = std::make_unique<TParsingHelper>();
        PreparePH(*d->ownPH, first, nullptr, QString());
        DefaultFormatOptions(d->ownPH->BFO);
        PH = d->ownPH.get();
    }
    d->PH = PH;
    AddDefaultColors(*PH);
    // A reference, so these options are changed in the caller's PH too and are not put back
    // afterwards. A caller reusing its PH must set them again.
    TBibleFormatOptions& BFO = PH->BFO;
    BFO.showParas = false;
    BFO.xrefs = false;
    BFO.footnotes = false;
    BFO.headerFooter = false;
    BFO.paragraphMode = false;
    BFO.showHeadings = false;
    BFO.showUserFormatting = true;
    BFO.showVerseNumbers = true;
    PH->AlwaysTrimVerses = true;

    PrepareRV(*rv, first, *PH);
    RVDeleteUnusedStyles(*rv);
    rv->clear();
    {
        TRichStyleSheet& sheet = rv->styles();
        const auto setSize = [&](int no, int size) {
            if (no >= sheet.textStyleCount())
                return;
            // The style is copied, changed and set back through rv. Raised or lowered text is
            // reset to the baseline, as styles 1 and 2 serve here for pattern text.
            TRichTextStyle ts = sheet.textStyle(no);
            ts.look.setVerticalAlignment(QTextCharFormat::AlignNormal);
            ts.look.setFontPointSize(std::max(1, size));
            ts.look.setFontWeight(BoldForNonVerseElements ? QFont::Bold : QFont::Normal);
            rv->setTextStyle(no, ts);
        };
        // Style 1 draws the patterns around each verse and the footer, so it takes the footer's
        // relative size; style 2 draws the header and the chapter pattern.
        setSize(1, AddSize(FontSize, FooterRelFontSize));
        setSize(2, AddSize(FontSize, HeaderRelFontSize));
        if (!first->GetFont().isEmpty()) {
            TRichTextStyle ts = sheet.textStyle(0);
            ts.look.setFontFamilies({first->GetFont()});
            rv->setTextStyle(0, ts);
        }
    }

    d->subSup.from = DEF_TEXT_STYLES;
    d->block = QTextCursor(rv);
    // Stays open across all steps until Finish ends it, which joins the whole composition into one
    // edit.
    d->block.beginEditBlock();
    // Opens the paragraph that the header and the first verse continue; patterns start further
    // ones just at "%n".
    rv->appendText(rv->root(), QString(), 0, d->versePara, TRichStart::NewParagraph);

    d->listMode = !bcvrs.isEmpty();
    // The range reference needs a name form even when alias 0 suppresses "%b", hence at least 1.
    d->rangeRef =
        d->listMode ? QString() : GlobalUtils::VerseTextRefFromBCV(bcvr, std::max<uint8_t>(d->alias, 1));
    if (!d->listMode && !pats.headerPat.isEmpty())
        d->AddPattern(pats.headerPat, d->BookName(bcvr.fBCV), 2, bcvr.fBCV.vi(), bcvr.fBCV.ci(), d->rangeRef,
                      first->Description);
    if (d->listMode) {
        d->defVolFont = PH->VolFont;
        d->total = int(bcvrs.size());
    } else {
        const int fvi = _VerseFromBCV(bcvr.fBCV);
        int tvi = bcvr.tBCV.isZero() ? fvi : _VerseFromBCV(bcvr.tBCV);
        // The limit counts further verses: from verse index 100 to 120 with a limit of 5, tvi
        // becomes 105 and total 6. A zero end means a single verse, and an end before the start
        // gives total 0.
        if (maxRenderedVerses > 0)
            tvi = std::min(tvi, fvi + maxRenderedVerses);
        d->fvi = std::max(1, fvi);
        d->total = std::max(0, std::min(tvi, int(VERSE_COUNT)) - d->fvi + 1);
    }
}

TVersesRtfRender::~TVersesRtfRender() = default;

bool TVersesRtfRender::Step(int count)
{
    if (d->finished)
        return true;
    // Added in 64 bits, since done plus a very large count could overflow an int.
    const int end = count < 0 ? d->total : int(std::min<qint64>(d->total, qint64(d->done) + count));
    // Taken before anything is appended, together with the end mark, so that the pass below sees
    // just what this step adds.
    const int stepFrom = d->rv->characterCount() - 1;
    const TRichEndMark mark = d->rv->root().endMark();
    TRtfSubSupStyles* const oldSubSup = std::exchange(d->PH->SubSupStyles, &d->subSup);
    // Puts the caller's pointer back even when a pattern line that is too long throws out of the
    // loop.
    const auto restore = qScopeGuard([&] { d->PH->SubSupStyles = oldSubSup; });
    while (d->done < end)
        d->Verse(d->done++);
    // Runs in the same step as the last verse, so DropInnerTags covers the footer too. With total
    // 0 the first Step finishes, whatever its count.
    if (d->done >= d->total)
        d->Finish();
    DropInnerTags(*d->rv, stepFrom, mark);
    return d->finished;
}

int TVersesRtfRender::VersesDone() const { return d->done; }
int TVersesRtfRender::VersesTotal() const { return d->total; }
bool TVersesRtfRender::Finished() const { return d->finished; }
bool TVersesRtfRender::HasBible() const { return d->first != nullptr; }
TRichDoc& TVersesRtfRender::Document() const { return *d->rv; }
// Ownership moves to the caller while rv keeps pointing at the document, so Document() remains
// usable just as long as the caller keeps it alive.
std::unique_ptr<TRichDoc> TVersesRtfRender::TakeDocument() { return std::move(d->ownDoc); }

int TakeLargestVersesRtfPass() { return std::exchange(g_LargestPass, 0); }

void WriteVersesDocument(const TRichDoc& rv, QIODevice* stream, int outFormat)
{
    if (!stream)
        return;
    switch (outFormat) {
    case vofRTF: stream->write(TRtfWriter::write(rv)); break;
    case vofUnicodeText: {
        const QString text = rv.toPlainText();
        // Two bytes per UTF-16 unit, in the machine's byte order, with no byte order mark and no
        // terminating zero.
        stream->write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        break;
    }
    case vofSystemText: stream->write(rv.toPlainText().toUtf8()); break;
    default: break;
    }
}

void RenderVersesAsRTF(TRichDoc* rv, const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs, int bookAlias,
                       const TVersesRtfPatterns& pats, QIODevice* stream, int maxRenderedVerses, int outFormat,
                       int FontSize, int HeaderRelFontSize, int FooterRelFontSize, bool BoldForNonVerseElements,
                       bool OnlyVerseRefs, TParsingHelper* PH)
{
    TVersesRtfRender render(rv, vols, bcvr, bcvrs, bookAlias, pats, maxRenderedVerses, FontSize, HeaderRelFontSize,
                            FooterRelFontSize, BoldForNonVerseElements, OnlyVerseRefs, PH);
    if (!render.HasBible())
        return;
    // An exception thrown here leaves before the write below, so the stream receives nothing of a
    // failed copy.
    render.Step(-1);
    WriteVersesDocument(render.Document(), stream, outFormat);
}
