#include "qvVersesRtf.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvParsingHelper.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRichWalk.h"
#include "qvRtfWriter.h"
#include "qvVerseInsert.h"
#include "qvVolume.h"

#include <QIODevice>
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
    if (__builtin_add_overflow(size, rel, &sum))
        throw ERangeError(u"Font size overflow"_s);
    return sum;
}

bool KeepsLink(const QString& tag)
{
    return tag.startsWith(u"http:"_s, Qt::CaseInsensitive) || tag.startsWith(u"file:"_s, Qt::CaseInsensitive) ||
           tag.startsWith(u"ftp://"_s, Qt::CaseInsensitive) || tag.startsWith(u"file://"_s, Qt::CaseInsensitive);
}

// Every item that is no link to an outside address loses its tag (and with
// it its link). All in one edit block: a cursor moved outside one asks the
// layout where it stands, which lays out its paragraph again after every
// change, and the verses of a copy share one paragraph.
void DropInnerTags(TRichDoc& rv)
{
    struct TRun {
        int pos, len;
    };
    QList<TRun> runs;
    rv.root().walk([&](const TRichItem& item) {
        if (item.isText() && !item.tag().isEmpty() && !KeepsLink(item.tag()))
            runs.append({item.position(), std::max(item.length(), 1)});
        return true;
    });
    QTextCursor edit(&rv);
    edit.beginEditBlock();
    for (const TRun& r : runs) {
        QTextCursor c(&rv);
        c.setPosition(r.pos);
        c.setPosition(std::min(r.pos + r.len, rv.characterCount() - 1), QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setAnchor(false);
        f.setAnchorHref(QString());
        f.setProperty(RichProp::Tag, QString());
        c.mergeCharFormat(f);
    }
    edit.endEditBlock();
}

}  // namespace

QStringList ExpandCopyPattern(const QString& pat, const QString& bk, int vi, int ci, const QString& range,
                              const QString& trans)
{
    QStringList lines;
    QString buf;
    const auto append = [&buf](const QString& s) {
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
    lines.append(buf);
    return lines;
}

void RenderVersesAsRTF(TRichDoc* rv, const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs, int bookAlias,
                       const TVersesRtfPatterns& pats, QIODevice* stream, int maxRenderedVerses, int outFormat,
                       int FontSize, int HeaderRelFontSize, int FooterRelFontSize, bool BoldForNonVerseElements,
                       bool OnlyVerseRefs, TParsingHelper* PH)
{
    std::unique_ptr<TRichDoc> ownDoc;
    if (!rv) {
        ownDoc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
        rv = ownDoc.get();
    }
    bool anyR2L = false;
    for (const TVolume* v : vols)
        anyR2L = anyR2L || (v && v->r2l);
    if (anyR2L) {
        QTextOption o = rv->defaultTextOption();
        o.setTextDirection(Qt::LeftToRight);
        rv->setDefaultTextOption(o);
    }
    if (vols.isEmpty() || !vols.first())
        return;
    TVolume* first = vols.first();
    const uint8_t alias = uint8_t(std::clamp(bookAlias, 0, 3));
    int versePara = first->r2l && !OnlyVerseRefs ? PS_BIBLE_TEXT_R2L : PS_BIBLE_TEXT;

    std::unique_ptr<TParsingHelper> ownPH;
    if (!PH) {
        ownPH = std::make_unique<TParsingHelper>();
        PreparePH(*ownPH, first, nullptr, QString());
        DefaultFormatOptions(ownPH->BFO);
        PH = ownPH.get();
    }
    AddDefaultColors(*PH);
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
            TRichTextStyle ts = sheet.textStyle(no);
            ts.look.setVerticalAlignment(QTextCharFormat::AlignNormal);
            ts.look.setFontPointSize(std::max(1, size));
            ts.look.setFontWeight(BoldForNonVerseElements ? QFont::Bold : QFont::Normal);
            rv->setTextStyle(no, ts);
        };
        setSize(1, AddSize(FontSize, FooterRelFontSize));
        setSize(2, AddSize(FontSize, HeaderRelFontSize));
        if (!first->GetFont().isEmpty()) {
            TRichTextStyle ts = sheet.textStyle(0);
            ts.look.setFontFamilies({first->GetFont()});
            rv->setTextStyle(0, ts);
        }
    }

    QTextCursor block(rv);
    block.beginEditBlock();
    const TRichPart root = rv->root();
    rv->appendText(root, QString(), 0, versePara, TRichStart::NewParagraph);

    const auto addPattern = [&](const QString& pat, const QString& bk, int textStyle, int vi, int ci,
                                const QString& range, const QString& trans) {
        const QStringList lines = ExpandCopyPattern(pat, bk, vi, ci, range, trans);
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                rv->appendText(root, QString(), textStyle, versePara, TRichStart::NewParagraph);
            if (!lines[i].isEmpty())
                rv->appendText(root, lines[i], textStyle, -1, TRichStart::Continue);
        }
    };
    const auto bookName = [alias](const TBCV& bcv) {
        const int bi = bcv.bi();
        return bi >= 1 && bi <= BOOK_COUNT && alias > 0 ? gc_Books[bi].aliases[alias].name : QString();
    };

    const bool listMode = !bcvrs.isEmpty();
    const QString rangeRef = listMode ? QString() : GlobalUtils::VerseTextRefFromBCV(bcvr, std::max<uint8_t>(alias, 1));
    if (!listMode && !pats.headerPat.isEmpty())
        addPattern(pats.headerPat, bookName(bcvr.fBCV), 2, bcvr.fBCV.vi(), bcvr.fBCV.ci(), rangeRef,
                   first->Description);

    const auto oneVerse = [&](TVolume* vol, int vi, int number) {
        PH->VerseReset();
        PH->VerseIndex = vi;
        const TBCV bcv = _BCV(vi);
        if (bcv.vi() == 1 && !pats.chPat.isEmpty())
            addPattern(pats.chPat, bookName(bcv), 2, bcv.vi(), bcv.ci(), QString(), vol->Description);
        if (!pats.bvPat.isEmpty())
            addPattern(pats.bvPat, bookName(bcv), 1, bcv.vi(), bcv.ci(), QString(), vol->Description);
        if (!OnlyVerseRefs)
            AddVerse(*rv, root, bcv, {}, vol, *PH, number, QString(), FontSize);
        if (!pats.avPat.isEmpty())
            addPattern(pats.avPat, bookName(bcv), 1, bcv.vi(), bcv.ci(), QString(), vol->Description);
    };

    if (listMode) {
        const QString defVolFont = PH->VolFont;
        for (int i = 0; i < bcvrs.size(); ++i) {
            TVolume* vol = i < vols.size() && vols[i] ? vols[i] : first;
            const QString font = vol->GetFont();
            PH->VolFont = font.isEmpty() ? defVolFont : font;
            versePara = vol->r2l && !OnlyVerseRefs ? PS_BIBLE_TEXT_R2L : PS_BIBLE_TEXT;
            const int vi = _VerseFromBCV(bcvrs[i].fBCV);
            if (vi >= 1 && vi <= VERSE_COUNT)
                oneVerse(vol, vi, i);
        }
    } else {
        const int fvi = _VerseFromBCV(bcvr.fBCV);
        int tvi = bcvr.tBCV.isZero() ? fvi : _VerseFromBCV(bcvr.tBCV);
        if (maxRenderedVerses > 0)
            tvi = std::min(tvi, fvi + maxRenderedVerses);
        for (int vi = std::max(1, fvi); vi <= std::min(tvi, int(VERSE_COUNT)); ++vi)
            oneVerse(first, vi, vi - fvi);
        QString footer = pats.footerPat;
        if (pats.avPat.endsWith(u' ') && footer.startsWith(u' '))
            footer = footer.trimmed();
        if (!footer.isEmpty())
            addPattern(footer, QString(), 1, 0, 0, rangeRef, first->Description);
    }
    block.endEditBlock();

    {
        TRichStyleSheet& sheet = rv->styles();
        QList<int> changed;
        for (int s = DEF_TEXT_STYLES; s < sheet.textStyleCount(); ++s) {
            TRichTextStyle ts = sheet.textStyle(s);
            const auto va = ts.look.verticalAlignment();
            if (va != QTextCharFormat::AlignSubScript && va != QTextCharFormat::AlignSuperScript)
                continue;
            ts.look.setFontPointSize(std::round(ts.look.fontPointSize() * 2 / 1.5));
            sheet.setTextStyle(s, ts);
            changed.append(s);
        }
        if (!changed.isEmpty())
            rv->applyTextStyles(changed);
    }
    DropInnerTags(*rv);

    if (!stream)
        return;
    switch (outFormat) {
    case vofRTF: stream->write(TRtfWriter::write(*rv)); break;
    case vofUnicodeText: {
        const QString text = rv->toPlainText();
        stream->write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        break;
    }
    case vofSystemText: stream->write(rv->toPlainText().toUtf8()); break;
    default: break;
    }
}

