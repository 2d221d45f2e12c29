#include "qvVerseInsert.h"

#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvFilters.h"
#include "qvGlobals.h"
#include "qvHtmlFmt.h"
#include "qvInterlinear.h"
#include "qvMarkupRtf.h"
#include "qvRenderPrep.h"
#include "qvRtfReader.h"
#include "qvTextFormats.h"
#include "qvVolume.h"
#include "qvWordData.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTextCursor>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

TReCB ReCB;

// Step 2 of AddVerse: the search hits of the verse as formatting ranges, and
// the Strong's numbers and morphology queries to mark.
void SearchHits(int vi, const TVsRefArray& vss, TVolume* vol, TParsingHelper& PH, TTagDataList& tags)
{
    const TVsRef r = HighlightInfoExists(vi, vss, vol);
    const bool noUnderline = _confBool(u"suppress.search.results.underline"_s, QString(), false);
    const bool noHighlight = _confBool(u"suppress.search.results.highlight"_s, QString(), false);
    const qsizetype hits = std::min(r.b.size(), r.e.size());
    for (qsizetype i = 0; i < hits; ++i) {
        const int group = i < r.grpIdx.size() ? r.grpIdx.at(i) : 0;
        const TColor color = r.CompOn ? r.CompColor : GetHLClr(((group % 15) + 15) % 15 + 1, PH.DarkBackground);
        const QString rgb = GlobalUtils::clr2rgb(color);
        if (!noUnderline && !r.CompOn)
            tags.append(TTagData(u"2px ridge red"_s, r.b.at(i), r.e.at(i), ttUnderline));
        if (!noHighlight)
            tags.append(TTagData(rgb, r.b.at(i), r.e.at(i), ttBackColor));
    }
    PH.BFO.strongToHL = r.strongs;
    if (!r.morphs.isEmpty()) {
        PH.BFO.morphToHL = r.morphs;
        PH.BFO.morphToHLIgnoreCase = r.IgnoreCase;
        PH.BFO.morphToHLIgnoreDiacritics = r.IgnoreDiacritics;
    } else {
        PH.BFO.morphToHL.clear();
    }
}

// One replacement with titles, footnotes and note blocks folded away.
template <class F>
void Muted(QString& s, F&& change)
{
    QStringList parts;
    Filters::MuteNonVerseParts(s, parts);
    change(s);
    Filters::UnMuteNonVerseParts(s, parts);
}

QString ReplaceParagraphRuns(const QString& s, const TParsingHelper& PH)
{
    ReCB.Reset(s);
    PH.RegExNLs.Replace(s, [](const TMatch& m) { return ReCB.CxPxCB(m); });
    return ReCB.Text();
}

// Step 5 of AddVerse.
void CleanParagraphTags(QString& s, TParsingHelper& PH, TVolume* vol)
{
    const TBibleFormatOptions& BFO = PH.BFO;
    const bool hasParas = vol->HasParas();
    TBParas* own = hasParas ? vol->GetParasData() : nullptr;
    if (BFO.showParas || !hasParas) {
        if (BFO.paras != own || !own) {
            Muted(s, [&](QString& t) { t = GlobalUtils::TrimLeftZWNBSP(ReplaceParagraphRuns(t, PH)); });
        }
        if (hasParas) {
            Muted(s, [&](QString& t) { t = GlobalUtils::TrimLeftZWNBSP(PH.RegExNL2s.Replace(t, u"<NB> <Nb>"_s)); });
        }
    } else {
        Muted(s, [&](QString& t) {
            t = GlobalUtils::TrimLeftZWNBSP(ReplaceParagraphRuns(t, PH));
            t = PH.RegExNLsFirstNBFix.Replace(t, u"$1"_s);
        });
        s = PH.RegExSpaces.Replace(s, RegExSpacesEval);
    }
}

}  // namespace

TVsRef HighlightInfoExists(int vi, const TVsRefArray& vss, const TVolume* vol)
{
    for (const TVsRef& r : vss)
        if (r.vindex == vi && r.vol == vol)
            return r;
    return TVsRef();
}

void TReCB::Reset(const QString& text)
{
    FOriginal = text;
    FDone = 0;
    FText.clear();
    FInTag = false;
    FLastShown = QChar();
    FShownOut.clear();
    FShownIn.clear();
}

// Reads s on from where FText ends, as stripAllTags5 reads: "<" opens a
// tag, ">" closes it, and both are never shown.
void TReCB::Append(QStringView s)
{
    for (const QChar c : s) {
        if (c == u'<')
            FInTag = true;
        else if (c == u'>')
            FInTag = false;
        else if (!FInTag)
            FLastShown = c;
    }
    FText += s;
}

QChar TReCB::FirstShownFrom(qsizetype pos)
{
    if (FShownOut.empty()) {
        // From the end back: outside a tag a character is shown itself and
        // ">" changes nothing; "<" goes on inside a tag, where ">" leads
        // out again.
        const qsizetype n = FOriginal.size();
        FShownOut.assign(n + 1, 0);
        FShownIn.assign(n + 1, 0);
        for (qsizetype i = n - 1; i >= 0; --i) {
            const char16_t c = FOriginal.at(i).unicode();
            FShownOut[i] = c == u'<' ? FShownIn[i + 1] : c == u'>' ? FShownOut[i + 1] : c;
            FShownIn[i] = c == u'>' ? FShownOut[i + 1] : FShownIn[i + 1];
        }
    }
    return QChar(FShownOut[std::clamp<qsizetype>(pos, 0, qsizetype(FShownOut.size()) - 1)]);
}

QString TReCB::CxPxCB(const TMatch& m)
{
    const qsizetype p = m.Index() - 1;  // 0-based start of the run in the original text
    const qsizetype l = m.Length();
    Q_ASSERT(p >= FDone);
    // The text before the run, the runs before it replaced.
    Append(QStringView(FOriginal).mid(FDone, std::max<qsizetype>(p - FDone, 0)));
    const bool blank = FLastShown == u' ' || FirstShownFrom(p + l) == u' ';
    QString replacement = m.Value();
    Filters::stripAllTags5(replacement);
    if (replacement.isEmpty() && !blank)
        replacement = u"<NB> <Nb>"_s;
    Append(replacement);
    FDone = std::max(FDone, p + l);
    return replacement;
}

QString TReCB::Text() const { return FText + FOriginal.mid(FDone); }

QString RegExSpacesEval(const TMatch& m)
{
    const QList<TGroup>& g = m.Groups();
    const int n = g.size() > 1 ? g.at(1).Length : 0;
    return QString(std::max(n, 0), QChar(0xFEFF));
}

void AddVerse(TRichDoc& rv, const TRichPart& rvd, TBCV bcv, const TVsRefArray& vss, TVolume* vol,
              TParsingHelper& PH, int viChp, const QString& xtraTag, int DefFontSize)
{
    Q_ASSERT(vol);
    TBibleFormatOptions& BFO = PH.BFO;

    // 1-3. The verse text with highlights and search hits.
    const int vi = _VerseFromBCV(bcv);
    TTagDataList hitTags;
    if (!vss.isEmpty())
        SearchHits(vi, vss, vol, PH, hitTags);
    QString s;
    try {
        s = vol->verseTextFromIndex_UTF8(vi, BFO.showUserFormatting ? BFO.UF : nullptr, praYes,
                                         hitTags.isEmpty() ? nullptr : &hitTags, PH.ToggleCallback(), true);
    } catch (const EVolumeBusy& e) {
        // Another reader kept the Bible: the verse stays empty, not the view.
        debug(u"Verse insert: verse %1 busy, inserted empty: "_s.arg(vi) + e.Message());
        s.clear();
    }

    // 4. The text is escaped for RTF only on the RTF text road; the steps
    // below change nothing that escaping changes.
    CheckStringForNonInstalledLanguages(s, QString());
    if (PH.VerseThroughRtfText)
        s = GlobalUtils::EscapeRTFSpecialChars(s);

    // 5-6. Paragraph tags and titles.
    CleanParagraphTags(s, PH, vol);
    if (!BFO.showHeadings || BFO.headingsHideOriginal)
        s = PH.RegExTSs.Replace(s, u"<NB> <Nb>"_s);

    // 7.
    if (PH.AlwaysTrimVerses && s.size() > 1) {
        s = s.trimmed();
        if (s.endsWith(u'>'))
            s = PH.RegExEndingNBs.Replace(s, QString());
    }

    // 8-9. Conversion: into RTF text here on the RTF text road, else while
    // loading.
    const qsizetype colorCount = PH.colors.size();
    QString rtf;
    if (PH.VerseThroughRtfText) {
        rtf = GlobalUtils::TrimLeftZWNBSP(PH.tags2rtfPH(s, true));
        BFO.NBRemoveBetween = false;  // an unclosed hidden block ends with its verse
        BFO.NBRemoveDepth = 0;
    }

    // 10. Loading. The new items are those that begin after the part's old
    // end. One snapshot taken after the load serves everything below: it
    // runs from the last old item on (the item the verse joins), so its
    // positions in the list are not item numbers (those are the items'
    // index()). It never reaches back to the paragraph's start: a copy
    // joins all its verses to one paragraph.
    TRichStyleSheet& sheet = rv.styles();
    const int oldEnd = rvd.lastPosition();
    const TRichEndMark before = rvd.endMark();
    // The reader gives the new items their verse tags as it makes them,
    // unless the part ends in an empty block it might fill: an item there
    // begins at the old end and is not one of the new items below.
    const QTextBlock lastBlock = rvd.lastBlock();
    const bool tagWhileReading =
        !(lastBlock.length() <= 1 && !lastBlock.blockFormat().hasProperty(RichProp::ParaNo));
    {
        TRtfReadOptions options;
        // The reader never maps a loaded paragraph onto one of the fixed
        // paragraph styles (it maps a paragraph onto a style only when the
        // looks are equal).
        options.firstParaStyle = DEF_PARA_STYLES;
        // What every item's tag gets after its own, made once for the verse.
        const QString tagSuffix = DocVocab::VerseItemTagSuffix(xtraTag, bcv, vol->Title);
        if (tagWhileReading)
            options.itemTag = [&](const QString& tag) { return tag + tagSuffix; };
        const int size = DefFontSize + vol->RelevantFontSize;
        if (PH.VerseThroughRtfText) {
            TRtfReader(options).read(PH.BuildRTF(rtf, size).toLatin1(), rv, rvd);
        } else {
            options.subSupStyles = PH.SubSupStyles;
            TRtfPieceReader reader(rv, options);
            PH.FeedMarkup(reader, s, size);
            BFO.NBRemoveBetween = false;
            BFO.NBRemoveDepth = 0;
            reader.finish(rvd);
        }
    }
    // Item numbers are needed only for the interlinear word stacks; counting
    // the items before the line costs the whole part, and so does finding
    // the line without the mark taken before the load.
    const QList<TRichItem> items = BFO.Interlinear ? rvd.itemsFrom(oldEnd) : rvd.itemsFrom(oldEnd, before);
    int start = int(items.size());
    while (start > 0 && items[start - 1].position() > oldEnd)
        --start;
    const int firstNew = start < items.size() ? items[start].index() : -1;

    // 11. The new items join the line before them. Everything that does not
    // move text happens first, on the snapshot; the paragraphs are merged
    // last.
    if (start < items.size()) {
        if (start > 0) {
            const QTextBlockFormat first = sheet.paraStyle(items[start].paraNo()).look;
            const int li = qRound(first.leftMargin());
            const int sb = qRound(first.topMargin());
            const int fi = qRound(first.textIndent());
            const int ri = qRound(first.rightMargin());
            // The paragraph of the line joined is that of the item before
            // the new ones (a table or break is a line of its own).
            const TRichItem& line = items[start - 1];
            const int joined = GetParaStyleWithSimilarLeftOrRightIndent(rv, line.paraNo(), li, sb, fi, ri);
            if (line.kind() != TRichItemKind::Table && line.kind() != TRichItemKind::Break)
                rv.setParaNo(line, joined);
        }

        // Direction of the paragraph joined; names that keep the verse's
        // paragraph styles apart from the styles of later loads.
        const Qt::LayoutDirection dir =
            start > 0 ? sheet.paraStyle(items[start - 1].paraNo()).look.layoutDirection() : Qt::LayoutDirectionAuto;
        QSet<int> seen;
        for (int i = start; i < items.size(); ++i) {
            const TRichItem& it = items[i];
            if (it.kind() == TRichItemKind::Table || it.kind() == TRichItemKind::Break)
                continue;
            const int p = it.paraNo();
            if (p < DEF_PARA_STYLES || seen.contains(p))
                continue;
            seen.insert(p);
            TRichParaStyle style = sheet.paraStyle(p);
            bool changed = false;
            if (start > 0 && style.look.layoutDirection() != dir) {
                style.look.setLayoutDirection(dir);
                changed = true;
            }
            if (style.name != u"Bible Text_"_s) {
                style.name = DocVocab::VerseParaStyleName(
                    {p, int(QRandomGenerator::global()->bounded(100000000u))});
            }
            sheet.setParaStyle(p, style);
            if (changed)
                rv.applyParaStyle(p);
        }

        // Tags: the verse and the Bible.
        if (!tagWhileReading)
            for (int i = start; i < items.size(); ++i)
                rv.setTag(items[i], DocVocab::VerseItemTag(items[i].tag(), xtraTag, bcv, vol->Title));

        if (start > 0) {
            const TRichItem& prev = items[start - 1];
            const TRichItem& next = items[start];
            const bool prevInline = prev.kind() == TRichItemKind::Text || prev.kind() == TRichItemKind::Picture;
            const bool nextInline = next.kind() == TRichItemKind::Text || next.kind() == TRichItemKind::Picture;
            if (prevInline && nextInline && prev.block() != next.block() && next.startsParagraph()) {
                // Remove the paragraph end between them: the merged paragraph
                // keeps the format (and so the style) of the one before.
                QTextCursor c(&rv);
                c.setPosition(next.block().position());
                c.deletePreviousChar();
            }
        }
    }

    // 12.
    PH.colors.resize(colorCount);

    // 13. Interlinear word stacks.
    if (BFO.Interlinear && firstNew >= 0)
        Interl::AddSubInterlinears(rv, rvd, PH, firstNew, rvd.itemCount() - 1, viChp, vi);
}
