#include "qvChapterRender.h"

#include "qvColors.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvFilters.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvHeadings.h"
#include "qvInterlinear.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvParallel.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvRichWalk.h"
#include "qvRtfReader.h"
#include "qvRvBookUtil.h"
#include "qvSQLite3.h"
#include "qvVerseInsert.h"
#include "qvVerseKeys.h"
#include "qvVolume.h"
#include "qvXrefs.h"

#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QSet>
#include <QTextCursor>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// How long, in all, one render waits for a commentary file another program
// holds: the text is drawn on the window's thread.
constexpr int kCommentaryLockWaitMs = 20;

constexpr int kMaxExtraVerses = 1000;

TBCV NoSpan(TBCV bcv)
{
    bcv.setSpan(0);
    return bcv;
}

// A table of the header and the reading-plan markers: no grid, no spacing,
// no colour, the whole width.
QTextTableFormat PlainTableFormat(const QList<QTextLength>& widths)
{
    QTextTableFormat f;
    f.setBorder(0);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    f.setCellSpacing(0);
    f.setCellPadding(0);
    f.setMargin(0);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    f.setColumnWidthConstraints(widths);
    return f;
}

void CentreCell(QTextTable* t, int column)
{
    QTextTableCell cell = t->cellAt(0, column);
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cell.setFormat(f);
}

QImage ReadingPlanImage(int index)
{
    if (const auto services = RenderServices(); services->ReadingPlanImage) {
        QImage img = services->ReadingPlanImage(index);
        if (!img.isNull())
            return img;
    }
    // A green triangle (start) or a red square (stop) of 25 x 25 pixels.
    QImage img(25, 25, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (index == 0) {
        p.setBrush(QColor(40, 160, 60));
        const QPointF pts[] = {{6, 4}, {21, 12.5}, {6, 21}};
        p.drawPolygon(pts, 3);
    } else {
        p.setBrush(QColor(200, 50, 40));
        p.drawRect(6, 6, 13, 13);
    }
    return img;
}

// A verse paragraph style name: "Bible Text", or a non-empty beginning of it,
// or a name that begins with it.
bool BibleTextStyleName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QStringView prefix = DocVocab::BIBLE_TEXT_STYLE_PREFIX;
    return name.size() <= prefix.size() ? prefix.startsWith(name) : name.startsWith(prefix);
}

}  // namespace

int TextAmount(const QTextDocument& doc, int from, int lineChars)
{
    if (lineChars <= 0)
        return doc.characterCount() - from;
    // A paragraph takes whole lines: one of short verses, one a line, as
    // much room as one of long verses running on.
    int amount = 0;
    for (QTextBlock b = doc.findBlock(from); b.isValid(); b = b.next()) {
        const int chars = b.position() + b.length() - std::max(from, b.position());
        amount += (chars + lineChars - 1) / lineChars * lineChars;
    }
    return amount;
}

namespace {

class TRenderer {
public:
    TRenderer(TChapterRender& r, const TBCVR& range, bool adjust, const TRenderReadingSessions& RPSs)
        : R(r), PH(r.PH), BFO(r.PH.BFO), rv(r.rv), FRange(range), FAdjust(adjust), FSessions(RPSs)
    {
    }
    void Run() { Begin(0); }
    // Renders the range from its start; with cut inside it (a global verse
    // index) and a layout that can be cut, only down to verse cut, without
    // what ends the chapter; with fillChars, sooner: after the first verse
    // from fillFrom on past which the document holds fillChars characters
    // from where verse fillVi starts. Whether the range is whole.
    bool Begin(int cut, int fillVi = 0, int fillFrom = 0, int fillChars = 0, int lineChars = 0);
    // Appends the verses after the cut and what ends the chapter.
    void Rest();
    bool Whole() const { return FNextVi == 0; }
    // The last verse of a beginning (0 when whole).
    int LastVerse() const { return FNextVi > 0 ? FNextVi - 1 : 0; }
    // Where the first item of verse vi of the flow layout begins in the
    // document, -1 when it was not rendered so.
    int VerseStart(int vi) const
    {
        const qsizetype k = qsizetype(vi) - R.fromVi;
        return k >= 0 && k < qsizetype(FVerseStarts.size()) ? FVerseStarts[std::size_t(k)] : -1;
    }

private:
    // What holds while the renderer writes: the parsing state's caches
    // pointing at the renderer's, the wait for commentary files, one edit
    // block.
    class TStep {
    public:
        explicit TStep(TRenderer& r);
        ~TStep();

    private:
        TRenderer& r;
        TRtfSubSupStyles* oldSubSup;
        QHash<QString, QString>* oldStrong;
        std::vector<std::unique_ptr<TSqlLockWait>> cmtLockWaits;
    };
    // Whether a render may stop after a verse and go on later: the flow
    // layout of one Bible, without inline commentary entries (whose
    // paragraph styles the end of a render indents once).
    bool CanCut() const;
    TRichPart BeginBible(int volIndex);
    void Verses(int volIndex, const TRichPart& part, int from, int to);
    // The looks the end of a render gives what was rendered so far: sizes,
    // indents, links without target. Only what was added since the last
    // call is changed again.
    void FinishLooks();
    void Header();
    void SaveInterlinearTrace(const TVolume* vol) const;
    void Footer();
    void ReadingMarker(const TRichPart& part, bool start);
    void Bible(int volIndex);
    void Verse(int volIndex, TVolume* vol, const TRichPart& flowPart, int vi);
    void Headings(TVolume* vol, const TRichPart& part, int vi, bool& hasHeading);
    // Gives the paragraphs begun since the mark was taken that have no
    // direction of their own the direction of the Bible being rendered.
    void SetBibleDirection(const TRichPart& part, const TRichEndMark& since);
    void VerseNumber(TVolume* vol, const TRichPart& part, int vi, bool hasHeading, bool startedParagraph);
    void XRefsAfter(TVolume* vol, const TRichPart& part, int vi);
    void CommentaryLinks(const TRichPart& part, int vi);
    bool InlineCommentaries(const TRichPart& part, int vi);
    void ParagraphMark(const TRichPart& part, int vi, bool stopMarker);
    void Finish(const TRichPart& lastPart);

    void Text(const TRichPart& part, const QString& text, int styleNo, int paraNo, TRichStart start,
              const QString& tag = {})
    {
        rv.appendText(part, text, styleNo, paraNo, start, tag);
    }
    void LoadRtf(const TRichPart& part, const QString& rtf)
    {
        TRtfReadOptions options;
        options.subSupStyles = PH.SubSupStyles;
        TRtfReader(options).read(rtf.toLatin1(), rv, part);
    }

    TChapterRender& R;
    TParsingHelper& PH;
    TBibleFormatOptions& BFO;
    TRichDoc& rv;
    TBCVR FRange;
    bool FAdjust;
    const TRenderReadingSessions FSessions;
    bool FUseTable = false;
    // The sub- and superscript styles made at their larger size while the
    // verses were read (PH.SubSupStyles during the run).
    TRtfSubSupStyles FSubSup;

    QHash<QString, QString> FStrongRtf;
    // The first verse still to render after a cut, 0 when the range is whole;
    // the part the last verse went into.
    int FNextVi = 0;
    TRichPart FLast;
    // Per verse from the range's start: where its first item begins (the
    // flow layout only). A view places a beginning's verses by them without
    // looking for their checkpoints among all the items.
    std::vector<int> FVerseStarts;
    // The text styles FinishLooks has seen.
    int FLookedTextStyles = 0;

    TBCVRs FReadingRanges;
    int btParaStyle = PS_BIBLE_TEXT;
    int btTextStyle = TS_BIBLE_TEXT;
    bool FR2L = false;
    TBCVRs FXRefs;
    QStringList tids;
    QSet<int> InlineCmtParaStyles;
    bool PreviousVerseHadComment = false;
    bool DoesNextVerseHasHeadings = false;
    bool AddedReadingStopMarker = false;
    // Per related commentary: the topic id and anchor of each verse of the range.
    QList<QList<int>> FRelTopics;
    QList<QStringList> FRelAnchors;
};

bool TRenderer::Begin(int cut, int fillVi, int fillFrom, int fillChars, int lineChars)
{
    TVolume* first = R.vols.value(0);

    // The trace of the regrouping is a diagnosis aid, only on request; each
    // render starts it afresh so its file holds that render alone.
    if (BFO.Interlinear) {
        Interl::SetDebug(_confBool(u"interlinear.debug"_s, QString(), false));
        if (Interl::GetDebug())
            Interl::ClearDebugList();
    }

    // Range cap and working values.
    TBCVR range = FRange;
    const int from = _VerseFromBCV(NoSpan(range.fBCV));
    int to = range.tBCV.isZero() ? from : _VerseFromBCV(NoSpan(range.tBCV));
    if (to < 0 || to < from)
        to = from;
    if (from > 0 && to - from > kMaxExtraVerses)
        to = from + kMaxExtraVerses;
    R.fromVi = from;
    R.toVi = to;
    R.ci = from > 0 ? GlobalUtils::chapterFromVerseIndex(from) : 0;
    R.bi = R.ci > 0 ? GlobalUtils::bookFromChapterIndex(R.ci) : 0;
    R.offset = R.ci > 0 ? GlobalUtils::verseFromChapterIndex(R.ci) - 1 : 0;

    // The styles an earlier render into this document added go, unless
    // items still use them. Reuse by look would not hold the sheet: the end
    // of a render changes some of the styles it added (sub- and superscript
    // sizes, the verse paragraphs' right indent and line spacing), so the
    // next render meets their looks no more and adds them again, and a view
    // rendering chapter after chapter into one document would slow down
    // with a sheet of thousands of styles.
    RVDeleteUnusedStyles(rv);
    R.StandardTextStylesCount = rv.styles().textStyleCount();
    R.StandardParaStylesCount = rv.styles().paraStyleCount();

    // Sub- and superscripts get their larger size as their styles are made
    // (resizing them in the finished document re-formats every run of
    // theirs); the last step resizes what other roads made.
    FSubSup.from = std::max(DEF_TEXT_STYLES, R.StandardTextStylesCount);
    FLookedTextStyles = FSubSup.from;

    // Reading ranges of the first session.
    if (!FSessions.isEmpty())
        for (const QString& item : FSessions.first().URLs) {
            const TBCVR r = _BCVRFromStr(item);
            if (!r.fBCV.isZero())
                FReadingRanges.append(r);
        }

    // The converter's colour numbers mean entries 0..14 of the table, so the
    // table starts afresh: laid down after the entries of an earlier render
    // (a state rendered twice without a new preparation) they would stand
    // at 15..29 and every verse would take the wrong colours.
    PH.colors.clear();
    AddDefaultColors(PH);
    R.multiVertical = PH.MultiVertical && R.vols.size() >= 2;
    PH.BVHeaderTableItemNo = -1;

    const TStep step(*this);
    if (BFO.headerFooter && R.ci > 0)
        Header();

    PH.BVTableItemNo = -1;
    FUseTable = ParallelLayout::Build(R);

    // Headings get 12 points of space before, none in a table.
    for (const int ps : {PS_HEADINGS, PS_HEADINGS_R2L}) {
        if (ps >= rv.styles().paraStyleCount())
            continue;
        TRichParaStyle s = rv.styles().paraStyle(ps);
        const qreal before = FUseTable ? 0 : 12;
        if (s.look.topMargin() != before) {
            s.look.setTopMargin(before);
            rv.setParaStyle(ps, s);
        }
    }

    // Related commentaries: the entry of each verse of the range.
    if (BFO.showRelCmts && !BFO.relCmts.isEmpty() && from > 0) {
        const TBCVR all = _BCVR(from, to);
        for (TModule* md : BFO.relCmts) {
            QStringList anchors;
            QList<int> ids;
            if (md) {
                try {
                    ids = TVerseKeys(*md).CommentsExist(all, anchors);
                } catch (const std::exception& e) {
                    debug(u"Chapter: commentary links of "_s + md->Abbrev() + u" not read: "_s +
                          QString::fromUtf8(e.what()));
                    ids.clear();
                    anchors.clear();
                }
            }
            FRelTopics.append(ids);
            FRelAnchors.append(anchors);
        }
    }

    if (FUseTable)
        ParallelLayout::ClearLastRow(R);
    PH.ChapterReset();

    const int nvols = FUseTable ? int(R.vols.size()) : (first ? 1 : 0);
    if (nvols == 1 && cut >= R.fromVi && cut < R.toVi && CanCut()) {
        const TRichPart part = BeginBible(0);
        if (fillChars <= 0) {
            Verses(0, part, R.fromVi, cut);
        } else {
            // Verse by verse until what follows the verse moved to would
            // fill the reader: the document's length is known at no cost,
            // the height of what was rendered only from a layout.
            int last = 0;
            for (int vi = R.fromVi; vi <= cut && last == 0; ++vi) {
                Verses(0, part, vi, vi);
                const int start = VerseStart(fillVi);
                if (vi >= fillFrom && start >= 0 && TextAmount(rv, start, lineChars) >= fillChars)
                    last = vi;
            }
            if (last == 0) {
                // Never filled before the last verse: the whole chapter now,
                // rather than a rest of one verse.
                Verses(0, part, cut + 1, R.toVi);
                Finish(FLast);
                return true;
            }
            cut = last;
        }
        FinishLooks();
        FNextVi = cut + 1;
        return false;
    }
    for (int v = 0; v < nvols; ++v)
        Bible(v);
    if (nvols == 0)
        Finish(rv.root());
    return true;
}

void TRenderer::Rest()
{
    if (FNextVi == 0)
        return;
    const TStep step(*this);
    Verses(0, FLast, std::exchange(FNextVi, 0), R.toVi);
    Finish(FLast);
}

TRenderer::TStep::TStep(TRenderer& renderer)
    : r(renderer), oldSubSup(renderer.PH.SubSupStyles), oldStrong(renderer.PH.StrongRtfCache)
{
    TParsingHelper& PH = r.PH;
    PH.StrongRtfCache = &r.FStrongRtf;
    if (r.FAdjust && !r.BFO.Interlinear && !PH.VerseThroughRtfText)
        PH.SubSupStyles = &r.FSubSup;
    // The commentaries drawn with the text are read on the window's thread
    // at every move: a file another program holds is waited for a moment in
    // all, not for the connection's time-out at every verse, and the chapter
    // comes without what could not be read (the next move reads it again).
    QSet<sqlite3*> waited;
    for (const TModules* list : {&r.BFO.relCmts, &r.BFO.inlineCmts})
        for (TModule* md : *list)
            if (md && md->Db() && !waited.contains(md->Db())) {
                waited.insert(md->Db());
                cmtLockWaits.push_back(std::make_unique<TSqlLockWait>(md->Db(), kCommentaryLockWaitMs));
            }
    QTextCursor(&r.rv).beginEditBlock();
}

TRenderer::TStep::~TStep()
{
    QTextCursor(&r.rv).endEditBlock();
    r.PH.SubSupStyles = oldSubSup;
    r.PH.StrongRtfCache = oldStrong;
}

bool TRenderer::CanCut() const
{
    return !FUseTable && !BFO.Interlinear && !BFO.InterlVer &&
           !(BFO.showInlineCmts && BFO.inlineCmtsAfter && !BFO.inlineCmts.isEmpty());
}

void TRenderer::Header()
{
    const TRichPart root = rv.root();
    rv.appendCheckpoint(root, {DocVocab::HEADER_SECTION.toString(), QString()});
    const int itemNo = root.itemCount();
    QTextTable* t = rv.appendTable(
        root, 1, 2,
        PlainTableFormat({QTextLength(QTextLength::VariableLength, 10), QTextLength(QTextLength::VariableLength, 0)}),
        DocVocab::HEADER_TABLE_NAME.toString());
    const int chapter = GlobalUtils::chapterFromChapterIndex(R.ci);
    const TRichPart c1(t, 0, 0), c2(t, 0, 1);
    Text(c1, gc_Books[R.bi].name + u' ' + GlobalUtils::IntToStrL(chapter), TS_BOOK_NAME_HEADER,
         PS_HEADER_BOOK_NAME, TRichStart::NewParagraph);
    Text(c2, u"  "_s, TS_NORMAL_FONT, PS_HEADER, TRichStart::NewParagraph);
    const int firstCh = GlobalUtils::chapterIndexFromChapter(R.bi, 1);
    const int count = GlobalUtils::BkToChpCnt(R.bi);
    for (int k = 0; k < count; ++k) {
        const int idx = firstCh + k;
        if (idx == R.ci)
            Text(c2, GlobalUtils::IntToStrL(k + 1), TS_CHAPTER_NO_LINK, -1, TRichStart::Continue);
        else
            Text(c2, GlobalUtils::IntToStrL(k + 1), TS_CHAPTER_LINKS, -1, TRichStart::Continue,
                 DocVocab::ViewChapterCommandTag(idx));
        Text(c2, u" "_s, TS_NORMAL_FONT, -1, TRichStart::Continue);
    }
    PH.BVHeaderTableItemNo = itemNo;

    if (BFO.paragraphMode) {
        bool skip = false;
        if (BFO.showHeadings) {
            int cnt = 0, pos = 0, level = 0;
            const bool firstHeadingNear =
                BFO.headings && !BFO.headings->GetHeading(_BCV(R.offset + 1), cnt, pos, level, 1).isEmpty() &&
                pos <= 3;
            skip = R.vols.size() > 1 || !BFO.headings || firstHeadingNear;
        }
        if (!skip)
            Text(root, QString(), TS_NORMAL, PS_BIBLE_TEXT, TRichStart::NewParagraph);
    }
    rv.appendCheckpoint(root, {DocVocab::HEADER_SECTION.toString(), QString()});
}

void TRenderer::ReadingMarker(const TRichPart& part, bool start)
{
    const TRenderReadingSession& session = FSessions.first();
    QTextTable* t = rv.appendTable(part, 1, 3,
                                   PlainTableFormat({QTextLength(QTextLength::VariableLength, 0),
                                                     QTextLength(QTextLength::PercentageLength, 100),
                                                     QTextLength(QTextLength::VariableLength, 0)}),
                                   (start ? DocVocab::READING_START_TABLE_NAME : DocVocab::READING_STOP_TABLE_NAME)
                                       .toString());
    const TRichPart c1(t, 0, 0), c2(t, 0, 1), c3(t, 0, 2);
    rv.appendPicture(c1, ReadingPlanImage(start ? 0 : 1), PS_READINGPLAN_START, TRichStart::NewParagraph,
                     (start ? DocVocab::READING_START_IMAGE_NAME : DocVocab::READING_STOP_IMAGE_NAME).toString());
    QString title = _rcw(start ? u"rc_rdp_bv_startreading"_s : u"rc_rdp_bv_stopreading"_s);
    if (session.day.isValid())
        title = GlobalUtils::FormatSafe(
            u"%s - %s"_s, {title, GlobalUtils::FormatDateTimeWin(QDateTime(session.day, QTime()), GlobalUtils::DATE_SHORTDATE)});
    Text(c2, title, TS_READINGPLAN_HEADER, PS_READINGPLAN_START, TRichStart::NewParagraph);
    Text(c3, u" "_s, TS_NORMAL, PS_READINGPLAN_START, TRichStart::NewParagraph);
    if (!session.done) {
        Text(c3, _rcw(u"rc_rdp_bv_done"_s), TS_CHAPTER_LINKS, -1, TRichStart::Continue,
             DocVocab::ReadingDoneCommandTag());
        Text(c3, u" | "_s, TS_READINGPLAN_HEADER, -1, TRichStart::Continue);
    }
    Text(c3, _rcw(u"rc_rdp_bv_close"_s), TS_CHAPTER_LINKS, -1, TRichStart::Continue,
         DocVocab::ReadingCloseCommandTag());
    CentreCell(t, 1);
    CentreCell(t, 2);
}

TRichPart TRenderer::BeginBible(int volIndex)
{
    TVolume* vol = R.vols.at(volIndex);
    TRichPart part = rv.root();
    if (FUseTable)
        part = ParallelLayout::BeginBible(R, volIndex);

    FR2L = vol && vol->r2l;
    btParaStyle = FR2L ? PS_BIBLE_TEXT_R2L : PS_BIBLE_TEXT;
    btTextStyle = FR2L ? TS_BIBLE_TEXT_R2L : TS_BIBLE_TEXT;

    // Cross references of the whole range, fetched once.
    FXRefs.clear();
    if (BFO.xrefs && vol && R.fromVi > 0) {
        const TBCVR all = _BCVR(R.fromVi, R.toVi);
        if (!BFO.xrefsHideOriginal)
            FXRefs = vol->GetXRefs(all);
        for (TBXrefs* set : BFO.xrefsOverlay)
            if (set)
                FXRefs += set->GetXRefs(all, true);
    }

    tids.clear();
    PreviousVerseHadComment = false;
    FLast = part;
    return part;
}

void TRenderer::Verses(int volIndex, const TRichPart& part, int from, int to)
{
    TVolume* vol = R.vols.at(volIndex);
    for (int vi = from; vi <= to; ++vi) {
        TRichPart vp = part;
        if (FUseTable)
            vp = ParallelLayout::VerseCell(R, volIndex, vi);
        Verse(volIndex, vol, vp, vi);
        FLast = vp;
    }
}

void TRenderer::Bible(int volIndex)
{
    Verses(volIndex, BeginBible(volIndex), R.fromVi, R.toVi);
    if (BFO.Interlinear && Interl::GetDebug())
        SaveInterlinearTrace(R.vols.at(volIndex));
    if (volIndex + 1 == (FUseTable ? int(R.vols.size()) : 1))
        Finish(FLast);
}

void TRenderer::SaveInterlinearTrace(const TVolume* vol) const
{
    // Named after what was rendered, so traces of several renders sit side
    // by side; a separator in a title must not lead out of the folder.
    QString title = vol ? vol->Title : QString();
    title.replace(u'/', u'_').replace(u'\\', u'_');
    const QString folder = GetAppCacheFolder();
    QDir().mkpath(folder);
    const QString name = u"InterDebug-"_s + title + u'_' + gc_Books[R.bi].name + u'_' + QString::number(R.ci) + u'_' +
                         QString::number(R.fromVi) + u'-' + QString::number(R.toVi) + u".intertags"_s;
    if (!Interl::SaveDebugListToFile(folder + name))
        debug(u"Chapter render: the interlinear trace could not be written to "_s + folder + name);
}

void TRenderer::Headings(TVolume* vol, const TRichPart& part, int vi, bool& hasHeading)
{
    TBHeadings* h = BFO.headings;
    if (!BFO.showHeadings || !h)
        return;
    int count = 0, pos = 0, level = 0;
    DoesNextVerseHasHeadings =
        vi < VERSE_COUNT && !h->GetHeading(_BCV(vi + 1), count, pos, level, 1).isEmpty() && pos < 3;
    const TBCV bcv = _BCV(vi);
    for (int k = 1;; ++k) {
        const QString text = h->GetHeading(bcv, count, pos, level, k);
        if (k > count || text.isEmpty() || pos >= 3)
            break;
        LoadRtf(part, PH.HeadingToRTF(text, level, vol && vol->r2l));
        ++PH.IgnoreFirstHeadingsForVerse;
        hasHeading = true;
    }
}

void TRenderer::SetBibleDirection(const TRichPart& part, const TRichEndMark& since)
{
    // A paragraph without a direction of its own takes that of its first
    // strong character: a heading of an English Bible that begins with a
    // Hebrew letter ("א ALEPH.") ran right to left, its full stop on the
    // wrong side. The Bible's headings and verse paragraphs follow the
    // Bible's direction instead; a paragraph that has its own keeps it, and
    // one begun before the mark is not touched.
    const Qt::LayoutDirection dir = FR2L ? Qt::RightToLeft : Qt::LeftToRight;
    TRichStyleSheet& sheet = rv.styles();
    for (const TRichItem& item : part.paragraphsSince(since)) {
        TRichParaStyle variant = sheet.paraStyle(item.paraNo());
        if (variant.look.layoutDirection() != Qt::LayoutDirectionAuto)
            continue;
        // The variant keeps the style's name: the views know a verse's
        // paragraphs by it ("Bible Text...").
        variant.look.setLayoutDirection(dir);
        variant.look = TRichStyleSheet::paraLook(variant.look);
        variant.standard = false;
        int no = -1;
        for (int p = 0; p < sheet.paraStyleCount() && no < 0; ++p)
            if (sheet.paraStyle(p).name == variant.name && sheet.paraStyle(p).look == variant.look)
                no = p;
        rv.setParaNo(item, no >= 0 ? no : sheet.addParaStyle(variant));
    }
}

void TRenderer::VerseNumber(TVolume* vol, const TRichPart& part, int vi, bool hasHeading, bool startedParagraph)
{
    const bool showNumber = R.fromVi != R.toVi || BFO.InterlVer;
    if (!BFO.showVerseNumbers) {
        Text(part, u"\uFEFF"_s, TS_BIBLE_TEXT_R2L, -1, TRichStart::Continue);
        if (BFO.paragraphMode && !startedParagraph) {
            Text(part, u" "_s, TS_VERSE_NUMBERS, -1, TRichStart::Continue);
            Text(part, u"\uFEFF"_s, TS_BIBLE_TEXT_R2L, -1, TRichStart::Continue);
        }
        return;
    }
    if (!showNumber)
        return;
    const QString n = GetVerseNumberString(vi, R.ci, false, true);
    const auto add = [&](const QString& s, int style) { Text(part, s, style, -1, TRichStart::Continue); };
    if (BFO.paragraphMode) {
        QString pad;
        if (BFO.showParas && vol && vol->HasParas() && !hasHeading) {
            QString raw;
            try {
                raw = vol->verseTextFromIndex_UTF8(vi, nullptr, praNo);
            } catch (const EVolumeBusy& e) {
                // Only the number's leading blanks come from the verse here;
                // the verse itself goes in below (and stays empty while the
                // Bible is busy), so the number goes without them rather than
                // failing the whole chapter.
                debug(u"Chapter render: verse %1 busy, its number without indent: "_s.arg(vi) + e.Message());
            }
            Filters::stripAllTags6(raw);
            qsizetype blanks = 0;
            while (blanks < raw.size() && raw.at(blanks) == u' ')
                ++blanks;
            const qsizetype keep = blanks - n.size() - 1;
            if (keep > 0)
                pad = raw.left(keep);
        }
        if (!FR2L) {
            add(u" "_s + pad + n + u" "_s, TS_VERSE_NUMBERS);
        } else {
            add(u" "_s + pad, TS_BIBLE_TEXT_R2L);
            add(u"\uFEFF"_s, TS_BIBLE_TEXT_R2L);
            add(n, TS_VERSE_NUMBERS);
            add(u"\uFEFF"_s, TS_BIBLE_TEXT_R2L);
            add(u" "_s, TS_VERSE_NUMBERS);
            add(u"\uFEFF"_s, TS_BIBLE_TEXT_R2L);
        }
    } else if (!FR2L) {
        add(n + u" "_s, TS_VERSE_NUMBERS);
    } else {
        add(n, TS_VERSE_NUMBERS);
        add(u"\uFEFF"_s, TS_BIBLE_TEXT_R2L);
        add(u" "_s, TS_VERSE_NUMBERS);
        add(u"\uFEFF"_s, TS_BIBLE_TEXT_R2L);
    }
}

void TRenderer::XRefsAfter(TVolume* vol, const TRichPart& part, int vi)
{
    if (!BFO.xrefs || FXRefs.isEmpty())
        return;
    const TBCV verse = _BCV(vi);
    const QString title = vol ? vol->Title : QString();
    QSet<uint32_t> xrefsIDs;
    QSet<uint32_t> inlineTargets;
    for (const TBCV& b : PH.XRefsInline)
        inlineTargets.insert(NoSpan(b).val);

    for (const TBCVR& x : FXRefs) {
        if (NoSpan(x.fBCV) != verse)
            continue;
        const TBCV to = x.tBCV.isZero() ? x.fBCV : x.tBCV;
        if (inlineTargets.contains(NoSpan(to).val) || xrefsIDs.contains(to.val))
            continue;
        xrefsIDs.insert(to.val);
        TBCVR target;
        try {
            target = _BCVSpan2BCVR(to);
        } catch (const ERangeError&) {
            continue;  // a stored pair beyond the versification
        }
        const QString tag = DocVocab::XrefItemTag({x.fBCV, x.tBCV, target, verse, title});
        Text(part, u" "_s + GlobalUtils::VerseTextRefFromBCV(target, 3) + u";"_s, TS_XREFS, -1, TRichStart::Continue,
             tag);
    }
    if (!BFO.xrefsBidi)
        return;
    QSet<uint32_t> starts;
    for (const TBCVR& x : FXRefs) {
        const TBCV to = x.tBCV.isZero() ? x.fBCV : x.tBCV;
        const TBCV from = NoSpan(x.fBCV);
        if (NoSpan(to) != verse || from == verse)
            continue;
        if (inlineTargets.contains(from.val) || xrefsIDs.contains(from.val) || starts.contains(from.val))
            continue;
        starts.insert(from.val);
        const QString text = GlobalUtils::FormatSafe(u" "_s + BFO.xrefsBidiPattern + u";"_s,
                                                     {GlobalUtils::VerseTextRefFromBCV(_BCVR(from), 3)});
        Text(part, text, TS_XREFS, -1, TRichStart::Continue,
             DocVocab::XrefItemTag({x.fBCV, x.tBCV, _BCVR(from), verse, title}));
    }
}

void TRenderer::CommentaryLinks(const TRichPart& part, int vi)
{
    if (!BFO.showRelCmts || BFO.relCmts.isEmpty())
        return;
    const int k = vi - R.fromVi;
    bool any = false;
    for (qsizetype m = 0; m < BFO.relCmts.size() && m < FRelTopics.size(); ++m) {
        TModule* md = BFO.relCmts.at(m);
        const int tid = FRelTopics.at(m).value(k, 0);
        if (!md || tid == 0)
            continue;
        const QString tag = DocVocab::CommentaryLinkTag(
            {md->ModuleID(), tid, int(BFO.relCmtsLinkStyle), FRelAnchors.at(m).value(k)});
        if (tag.isEmpty())
            continue;  // an id or anchor that cannot be written into a link
        Text(part, any ? u", "_s : u" ["_s, TS_REL_CMTS, -1, TRichStart::Continue);
        Text(part, md->Abbrev(), TS_REL_CMTS, -1, TRichStart::Continue, tag);
        any = true;
    }
    if (any)
        Text(part, u"]"_s, TS_REL_CMTS, -1, TRichStart::Continue);
}

bool TRenderer::InlineCommentaries(const TRichPart& part, int vi)
{
    if (!BFO.showInlineCmts || !BFO.inlineCmtsAfter || R.multiVertical || BFO.inlineCmts.isEmpty())
        return false;
    TRichStyleSheet& sheet = rv.styles();
    // The fixed paragraph styles move 23 pixels left while the entries are
    // drawn (their own indent comes back at the end of the render).
    const auto shift = [&](int by) {
        for (int p = 0; p < DEF_PARA_STYLES && p < sheet.paraStyleCount(); ++p) {
            TRichParaStyle s = sheet.paraStyle(p);
            s.look.setLeftMargin(s.look.leftMargin() + by);
            sheet.setParaStyle(p, s);
        }
    };
    shift(-23);
    bool added = false;
    const TBCV bcv = _BCV(vi);
    for (TModule* md : BFO.inlineCmts) {
        if (!md)
            continue;
        TBCVR matched;
        const int tid = InlineCommentaryEntry(md, bcv, matched);
        const QString key = GlobalUtils::FormatSafe(u"_%d_%s"_s, {QString::number(tid), md->Abbrev()});
        if (tid == 0 || tids.contains(key))
            continue;
        added = true;
        tids.append(key);
        if (BFO.inlineCmtsTitle)
            Text(part, md->Abbrev() + u" - "_s + GlobalUtils::VerseTextRefFromBCV(matched, 1), TS_INLINE_NOTES,
                 PS_INLINE_CMTS, TRichStart::NewParagraph);
        const QList<TRichItem> items = AddInlineCommentaryEntry(R, part, md, tid);
        QSet<int> paras;
        for (const TRichItem& it : items) {
            const int p = it.paraNo();
            paras.insert(p);
            InlineCmtParaStyles.insert(p);
        }
        if (BFO.useInlineCmtsAltLineColor)
            for (const int p : paras) {
                TRichParaStyle ps = sheet.paraStyle(p);
                ps.look.setBackground(ToQColor(BFO.inlineCmtsAltLineColor));
                rv.setParaStyle(p, ps);
            }
        if (!items.isEmpty())
            rv.setCheckpoint(items.first(), TRichCheckpoint{QString(), DocVocab::ModuleCheckpointTag(md->ModuleID())});
        if (BFO.paragraphMode)
            Text(part, QString(), TS_NORMAL, PS_NORMAL, TRichStart::NewParagraph);
    }
    shift(23);
    return added;
}

void TRenderer::ParagraphMark(const TRichPart& part, int vi, bool stopMarker)
{
    if (!BFO.showParas || !BFO.paras || BFO.InterlVer || (DoesNextVerseHasHeadings && BFO.paragraphMode))
        return;
    switch (BFO.paras->GetParaType(_BCV(vi))) {
    case ptLine:
        Text(part, QString(), btTextStyle, -1, TRichStart::NewLine);
        break;
    case ptParagraph:
        Text(part, QString(), TS_NORMAL, FR2L ? PS_NEW_LINES_R2L : PS_NEW_LINES, TRichStart::NewParagraph);
        break;
    case ptParagraphNoSpace:
        Text(part, QString(), TS_NORMAL, btParaStyle, TRichStart::NewParagraph);
        break;
    case ptNone:
        break;
    }
    if (stopMarker)
        Text(part, QString(), TS_NORMAL, FR2L ? PS_NEW_LINES_R2L : PS_NEW_LINES, TRichStart::NewParagraph);
}

void TRenderer::Verse(int volIndex, TVolume* vol, const TRichPart& part, int vi)
{
    PH.VerseReset();
    if (FUseTable && volIndex == 0)
        ParallelLayout::VerseRow(R, volIndex, vi);
    PH.VerseIndex = vi;
    const TBCV bcv = vi > 0 ? _BCV(vi) : BCV0;
    bool hasHeading = false;
    DoesNextVerseHasHeadings = false;
    // The verse's items are those appended from here on; the mark finds
    // them without the items of the verses before (taking those apart for
    // every verse would make a chapter cost the square of its length).
    const TRichEndMark verseStart = part.endMark();

    // Reading-plan start.
    if (!FSessions.isEmpty())
        for (const TBCVR& r : FReadingRanges)
            if (vi > 0 && NoSpan(r.fBCV) == bcv) {
                ReadingMarker(part, true);
                hasHeading = true;
                break;
            }

    if (vi > 0)
        Headings(vol, part, vi, hasHeading);

    // Paragraph start, unless the verse runs on in the current paragraph.
    const bool afterInlineEntry =
        PreviousVerseHadComment && BFO.showInlineCmts && BFO.inlineCmtsAfter && !R.multiVertical;
    const bool runOn = BFO.paragraphMode && !hasHeading && !FUseTable && vi != R.fromVi && !afterInlineEntry;
    bool startedParagraph = false;
    if (!runOn) {
        // The paragraph start is a zero-width no-break space rather than an
        // empty item: in the document model an empty paragraph followed by
        // text on its line is no item of its own, and its checkpoint (the
        // header's closing one) would give way to the verse's.
        const bool continuePara = BFO.InterlVer && vi != R.fromVi;
        Text(part, u"\uFEFF"_s, btTextStyle, continuePara ? -1 : btParaStyle,
             continuePara ? TRichStart::Continue : TRichStart::NewParagraph);
        startedParagraph = !continuePara;
    }

    rv.appendCheckpoint(part, {QString(), DocVocab::VerseCheckpointTag(std::max(vi - R.offset, 0))});
    // The verse number (or its stand-in) continues the line: it is the
    // checkpoint's item and begins where the part ends now.
    if (!FUseTable && vi - R.fromVi == qsizetype(FVerseStarts.size()))
        FVerseStarts.push_back(part.lastPosition());
    VerseNumber(vol, part, vi, hasHeading, startedParagraph);

    if (vi < 1 || !vol)
        Text(part, u"Invalid verse reference"_s, TS_NORMAL, -1, TRichStart::Continue);
    else
        AddVerse(rv, part, bcv, R.vss, vol, PH, vi - R.offset, QString(), 10);
    // Headings and verse text; what follows (notes, commentaries) has its
    // own direction rules.
    SetBibleDirection(part, verseStart);

    if (vi > 0) {
        XRefsAfter(vol, part, vi);
        CommentaryLinks(part, vi);
    }
    PreviousVerseHadComment = vi > 0 && InlineCommentaries(part, vi);

    bool stop = false;
    if (!FSessions.isEmpty())
        for (const TBCVR& r : FReadingRanges) {
            const TBCV end = r.tBCV.isZero() ? r.fBCV : r.tBCV;
            if (vi > 0 && NoSpan(end) == bcv) {
                ReadingMarker(part, false);
                AddedReadingStopMarker = stop = true;
                break;
            }
        }
    if (vi > 0)
        ParagraphMark(part, vi, stop && BFO.showParas);
}

void TRenderer::Finish(const TRichPart& lastPart)
{
    rv.appendCheckpoint(lastPart, {QString(), DocVocab::VerseEndCheckpointTag()});

    if (BFO.fnStyle == FNS_BOTTOM && !PH.FootnotesSideText.isEmpty())
        LoadRtf(lastPart, PH.BuildRTF(PH.FootnotesSideText, 10));

    if (BFO.headerFooter && R.ci > 0)
        Footer();

    FinishLooks();
}

void TRenderer::FinishLooks()
{
    TRichStyleSheet& sheet = rv.styles();
    for (const int p : std::exchange(InlineCmtParaStyles, {})) {
        if (p < 0 || p >= sheet.paraStyleCount())
            continue;
        TRichParaStyle s = sheet.paraStyle(p);
        s.look.setLeftMargin(s.look.leftMargin() + BFO.inlineCmtsIndent);
        s.look.setRightMargin(s.look.rightMargin() + BFO.inlineCmtsIndent);
        if (s.look.layoutDirection() != Qt::RightToLeft)
            s.look.setLayoutDirection(Qt::LeftToRight);
        rv.setParaStyle(p, s);
    }

    // A style enlarged once is not enlarged again when a cut render goes on:
    // the rest makes styles of its own for what it meets at the smaller
    // size.
    if (FAdjust && !BFO.Interlinear)
        EnlargeSubSup(rv, std::max(DEF_TEXT_STYLES, FLookedTextStyles), FSubSup.styles());

    RVRemove_NOLINK_LinkItems(rv);
    // The plain copies of link styles made just now have their size (copies
    // of styles enlarged already) and are passed over too.
    FLookedTextStyles = sheet.textStyleCount();

    if (!BFO.Interlinear)
        for (int p = DEF_PARA_STYLES; p < sheet.paraStyleCount(); ++p) {
            TRichParaStyle s = sheet.paraStyle(p);
            if (!BibleTextStyleName(s.name))
                continue;
            const bool indent = s.look.rightMargin() < 3;
            const bool spacing = s.look.lineHeightType() != QTextBlockFormat::LineDistanceHeight ||
                                 s.look.lineHeight() != 3;
            if (!indent && !spacing)
                continue;
            if (indent)
                s.look.setRightMargin(3);
            s.look.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
            rv.setParaStyle(p, s);
        }
}

void TRenderer::Footer()
{
    const TRichPart root = rv.root();
    Text(root, QString(), TS_VERSE_NUMBERS, PS_FOOTER, TRichStart::NewParagraph);
    rv.appendCheckpoint(root, {DocVocab::FOOTER_SECTION.toString(), QString()});
    bool first = true;
    const auto sep = [&] {
        if (!first)
            Text(root, u" | "_s, TS_NORMAL_FONT, -1, TRichStart::Continue);
        first = false;
    };
    const auto link = [&](const QString& text, const QString& tag) {
        const TRichStart start = first ? TRichStart::NewParagraph : TRichStart::Continue;
        sep();
        Text(root, text, TS_CHAPTER_LINKS, PS_FOOTER, start, tag);
    };
    if (R.ci > 1)
        link(_rcw(u"rc_btext_prev_chapter"_s) + u" ("_s + GlobalUtils::chapterTextRefFromindex(int16_t(R.ci - 1)) +
                 u")"_s,
             DocVocab::ViewChapterCommandTag(R.ci - 1));
    link(_rcw(u"rc_btext_start_of_chapter"_s), DocVocab::ScrollToTopCommandTag());
    if (R.ci < CHAPTER_COUNT)
        link(_rcw(u"rc_btext_next_chapter"_s) + u" ("_s + GlobalUtils::chapterTextRefFromindex(int16_t(R.ci + 1)) +
                 u")"_s,
             DocVocab::ViewChapterCommandTag(R.ci + 1));
    rv.appendCheckpoint(root, {DocVocab::FOOTER_SECTION.toString(), QString()});
}

}  // namespace

int InlineCommentaryEntry(TModule* md, const TBCV& bcv, TBCVR& matched)
{
    matched = BCVR0;
    if (!md)
        return 0;
    try {
        return TVerseKeys(*md).CommentExistsForVerse(_BCVR(bcv), matched);
    } catch (const std::exception& e) {
        debug(u"Chapter: inline commentary "_s + md->Abbrev() + u" not read: "_s + QString::fromUtf8(e.what()));
        matched = BCVR0;
        return 0;
    }
}

QList<TRichItem> AddInlineCommentaryEntry(TChapterRender& R, const TRichPart& part, TModule* md, int tid)
{
    TRichDoc& rv = R.rv;
    const int lightenPerc = R.PH.BFO.inlineCmtsLightenPerc;
    // The entry's items are those appended from here on, found from the
    // part's end rather than in the whole part (the flow layout's part is
    // the whole document).
    const TRichEndMark entryStart = part.endMark();
    TRenderTopicOptions opts;
    opts.ApplyDefaultFontsIfApply = true;
    opts.ReplaceSELFlinks = true;
    try {
        RvBookUtil::RenderTopic(rv, part, tid, md, opts);
    } catch (const std::exception& e) {
        // Found a moment ago, unreadable now (another program took the
        // file): the chapter comes without the entry.
        debug(u"Chapter: inline commentary entry not read: "_s + QString::fromUtf8(e.what()));
    }
    if (lightenPerc >= 0)
        RvBibleUtil::EnsureUniqueStyles(rv, part.itemsSince(entryStart), R.StandardTextStylesCount,
                                        R.StandardParaStylesCount);
    // Taken again: new styles may have joined runs.
    QList<TRichItem> items = part.itemsSince(entryStart);
    LightenInlineCommentary(rv, items, lightenPerc);
    return items;
}

void LightenInlineCommentary(TRichDoc& rv, const QList<TRichItem>& items, int lightenPerc)
{
    if (lightenPerc < 0)
        return;
    const TRichStyleSheet& sheet = rv.styles();
    const int luma = (lightenPerc + 1) * 15 + 80;
    QSet<int> lightened;
    for (const TRichItem& it : items) {
        if (!it.isText())
            continue;
        const int s = it.styleNo();
        if (s < 0 || s >= sheet.textStyleCount() || lightened.contains(s))
            continue;
        TRichTextStyle ts = sheet.textStyle(s);
        if (!ts.look.isAnchor() && ts.nextStyleNo != -1)
            continue;
        ts.look.setForeground(ToQColor(GlobalUtils::SetLuma(FromQColor(ts.look.foreground().color()), luma)));
        ts.nextStyleNo = 0;
        lightened.insert(s);
        rv.setTextStyle(s, ts);
    }
}

QString GetVerseNumberString(int vi, int ci, bool addBookForCh1Vs1, bool ShowVerseNumbers)
{
    if (!ShowVerseNumbers)
        return QString();
    const int next = ci < CHAPTER_COUNT ? GlobalUtils::verseFromChapterIndex(ci + 1) : VERSE_COUNT + 1;
    if (vi < next)
        return GlobalUtils::IntToStrL(vi - GlobalUtils::verseFromChapterIndex(ci) + 1);
    const TBCV bcv = _BCV(vi);
    QString s = GlobalUtils::FormatSafe(u"%s:%s"_s, {GlobalUtils::IntToStrL(bcv.ci()), GlobalUtils::IntToStrL(bcv.vi())});
    if (addBookForCh1Vs1 && bcv.ci() == 1 && bcv.vi() == 1)
        s = gc_Books[bcv.bi()].aliases[3].name + u' ' + s;
    return s;
}

void RenderChapter(TRichDoc& rv, TVolume* vol, const TVsRefArray& vss, TParsingHelper& PH,
                   const TRenderReadingSessions& RPSs)
{
    RenderChapter(rv, TVolumes{vol}, vss, PH, RPSs);
}

void RenderChapter(TRichDoc& rv, const TVolumes& vols, const TVsRefArray& vss, TParsingHelper& PH,
                   const TRenderReadingSessions& RPSs)
{
    TChapterSteps(rv, vols, vss, PH, RPSs).Begin(0);
}

struct TChapterSteps::TData {
    TData(TRichDoc& rv, const TVolumes& v, const TVsRefArray& s, TParsingHelper& PH)
        : vols(v), vss(s), r{rv, vols, PH, vss}
    {
    }
    // The render holds references to the Bibles and the verses: these
    // copies, which live as long as it does.
    TVolumes vols;
    TVsRefArray vss;
    TChapterRender r;
    std::unique_ptr<TRenderer> renderer;
    // Where a beginning may be cut: from the chapter's second verse to the
    // one before its last; 0 when the range is not a whole chapter.
    int firstCut = 0, lastCut = 0;
    // The verse moved to.
    int vi = 0;
};

TChapterSteps::TChapterSteps(TRichDoc& rv, const TVolumes& vols, const TVsRefArray& vss, TParsingHelper& PH,
                             const TRenderReadingSessions& RPSs)
    : d(std::make_unique<TData>(rv, vols, vss, PH))
{
    Q_ASSERT(!vss.isEmpty() && !vols.isEmpty());
    const int vi = vss.isEmpty() ? 1 : std::clamp(int(vss.first().vindex), 1, VERSE_COUNT);
    const int ci = GlobalUtils::chapterFromVerseIndex(vi);
    const int start = GlobalUtils::verseFromChapterIndex(ci);
    const int end = GlobalUtils::verseFromChapterIndex(ci + 1) - 1;
    TBCVR range = _BCVR(start, end);
    TVolume* first = vols.value(0);
    if (PH.BFO.InterlVer) {
        int from = vi - PH.BFO.InterlVerRangePlus;
        int to = vi + PH.BFO.InterlVerRangePlus;
        if (from < 1 || !first || !first->isVerseValid(from))
            from = vi;
        if (to > VERSE_COUNT || !first || !first->isVerseValid(to))
            to = vi;
        range = _BCVR(from, to);
        PH.BFO.Interlinear = true;
    } else {
        // Never before the verse asked for, and after two verses at least:
        // a range of one verse goes without its number.
        d->firstCut = std::max(vi, start + 1);
        d->lastCut = end - 1;
        d->vi = vi;
    }
    // A verse range of stacks reads best as one line scrolled sideways;
    // wrapping it is the reader's choice. Everything else wraps.
    bool wrap = true;
    if (PH.BFO.InterlVer) {
        const TMemIniFile* ini = PH.ini ? PH.ini : _getGlobalIni();
        wrap = ini && ini->ReadBool(PH.iniSection, u"dbv.interl.wordwrap"_s, false);
    }
    QTextOption option = rv.defaultTextOption();
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    rv.setDefaultTextOption(option);
    PrepareRV(rv, first, PH);
    d->renderer = std::make_unique<TRenderer>(d->r, range, true, RPSs);
}

TChapterSteps::~TChapterSteps() = default;

bool TChapterSteps::Begin(int lastVi)
{
    int cut = 0;
    if (lastVi > 0 && d->firstCut > 0 && d->firstCut <= d->lastCut)
        cut = std::clamp(lastVi, d->firstCut, d->lastCut + 1);
    return d->renderer->Begin(cut);
}

bool TChapterSteps::BeginFilling(int chars, int lineChars)
{
    if (chars <= 0 || d->firstCut <= 0 || d->firstCut > d->lastCut)
        return d->renderer->Begin(0);
    return d->renderer->Begin(d->lastCut, d->vi, d->firstCut, chars, lineChars);
}

bool TChapterSteps::Whole() const { return d->renderer->Whole(); }

int TChapterSteps::LastVerse() const { return d->renderer->LastVerse(); }

int TChapterSteps::VerseStart(int vi) const { return d->renderer->VerseStart(vi); }

void TChapterSteps::Rest() { d->renderer->Rest(); }

void RenderVersesAsChapter(TRichDoc& rv, TVolume* vol, const TBCVR& range, const TVsRefArray& vss,
                           TParsingHelper& PH, bool AdjustSubSupFontSize)
{
    RenderVersesAsChapter(rv, TVolumes{vol}, range, vss, PH, AdjustSubSupFontSize, {});
}

void RenderVersesAsChapter(TRichDoc& rv, const TVolumes& vols, const TBCVR& range, const TVsRefArray& vss,
                           TParsingHelper& PH, bool AdjustSubSupFontSize, const TRenderReadingSessions& RPSs)
{
    TChapterRender r{rv, vols, PH, vss};
    TRenderer(r, range, AdjustSubSupFontSize, RPSs).Run();
}
