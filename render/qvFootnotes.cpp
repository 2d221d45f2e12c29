/*
 * Replaces the footnote and cross-reference tags of a verse with RTF marks, links or inline text,
 * as the styles in BFO direct. ParseFootnotes and ParseXRefs run a regular expression over the
 * text, and its callbacks build each replacement. Text meant to stand apart from the verse gathers
 * in FootnotesSideText or XRefsSideText, which the callbacks extend and the Parse methods place.
 * The counters FnCount and XRefsCount are not reset here, so numbering runs on from one call to
 * the next. Each Parse method calls EnsureFDct before it starts replacing.
 */
#include "qvFootnotes.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvParsingHelper.h"
#include "qvRegExHelper.h"
#include "qvTextFormats.h"
#include "qvWordData.h"

using namespace Qt::StringLiterals;

namespace {

// Leaves two groups open, the field and its result, so whatever is appended must end with the two
// braces that close them.
const QString kNoLink = u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt"_s;

// A mark or label from module text, as RTF text.
QString RtfText(const QString& s) { return GlobalUtils::UnicodeToRTF(GlobalUtils::EscapeRTFSpecialChars(s)); }

QString LocalNumber(int n) { return GlobalUtils::UnicodeToRTF(GlobalUtils::IntToStrL(n)); }

TBCVR RangeOf(const TMatch& m)
{
    // The group numbers are those of RegExXRefs; group 5 is passed over. A change to that
    // pattern's groups must be matched here.
    return XRefRange(m.GetSafeGroupInfo(2).Value, m.GetSafeGroupInfo(3).Value, m.GetSafeGroupInfo(4).Value,
                     m.GetSafeGroupInfo(6).Value, m.GetSafeGroupInfo(7).Value);
}

QString XRefLink(const TBCVR& r)
{
    return u"qv://bible.*?id="_s + _BCVR2Str(r) + u"|_XREF_"_s + QString::number(r.fBCV.val) + u':' +
           QString::number(r.tBCV.val);
}

}  // namespace

TBCVR XRefRange(const QString& book, const QString& chapter, const QString& verse, const QString& separator,
                const QString& number)
{
    TBCVR r{};
    try {
        TBCV start = _BCV(book, chapter, verse);
        TBCV end{};
        if (separator == u"-" || separator == u".") {
            end = _BCV(book, chapter, number);
        } else if (separator == u"+" || separator == u":") {
            const int from = _VerseFromBCV(start);
            // The sum is made in 64 bits so that a huge number in a tag cannot overflow before the
            // range check. With a start at global verse 100, "+3" gives 103; a result outside 1 to
            // VERSE_COUNT leaves the end empty.
            const qint64 to = qint64(from) + number.toLongLong();
            if (from > 0 && to >= 1 && to <= VERSE_COUNT)
                end = _BCV(int(to));
        }
        if (!separator.isEmpty()) {
            // The span counts verses from start to end, so 100 to 103 stores 3. It is held in one
            // byte: longer ranges are cut to 255, and an end before the start gives 0.
            const int a = _VerseFromBCV(start);
            const int b = _VerseFromBCV(end);
            if (a > 0 && b > 0)
                start.setSpan(uint8_t(std::clamp(b - a, 0, 255)));
        }
        r.fBCV = start;
        r.tBCV = end;
    } catch (const std::exception& e) {
        // A module's reference outside the versification is no link target.
        debug(u"Cross-reference %1.%2.%3%4%5 has no range: "_s.arg(book, chapter, verse, separator, number) +
              QString::fromUtf8(e.what()));
        // A failure at either end drops the whole range, even when the start alone could be read.
        return TBCVR{};
    }
    return r;
}

// ---- Footnotes ----

QString TParsingHelper::ParseFootnotes(const QString& text)
{
    EnsureFDct();
    const TFootnotesStyle style = BFO.fnStyle;
    // With FNS_BOTTOM the side text is not cleared, so notes from successive calls pile up in
    // FootnotesSideText and are not added to the returned text.
    if (style == FNS_AFTER || style == FNS_AFTER_NL || style == FNS_SIDE)
        FootnotesSideText.clear();
    // FootnotesEval pops this entry, extends it and pushes it back for each note, so the top of
    // the stack carries the notes gathered so far.
    FootnotesSideTextStack.push(FootnotesSideText);
    const int depth = FootnotesSideTextStack.count();
    QString s = RegExFn.Replace(text, [this](const TMatch& m) { return FootnotesEval(m); });
    // An evaluation that failed half-way leaves the stack as it found it.
    while (FootnotesSideTextStack.count() > depth)
        FootnotesSideTextStack.pop();
    FootnotesSideText = FootnotesSideTextStack.pop();

    switch (style) {
    case FNS_AFTER:
        s += FootnotesSideText;
        break;
    case FNS_AFTER_NL:
        s += u"\\par "_s + FootnotesSideText;
        break;
    case FNS_SIDE:
        s = u"{\\trowd\\cellx\\cellx{{\\intbl "_s + s + u"\\cell}{\\intbl "_s + FootnotesSideText +
            u"\\cell}}\\intbl\\row}"_s;
        break;
    default:
        break;
    }
    return s;
}

QString TParsingHelper::FootnotesEval(const TMatch& m)
{
    QString side = FootnotesSideTextStack.pop();
    const QString attrs = m.GetSafeGroupInfo(1).Value.trimmed();
    const QString note = m.GetSafeGroupInfo(2).Value;
    // Only a tag without attributes advances FnCount: after note 2, a note with its own mark
    // leaves the count alone and the next plain one becomes 3.
    QString mark;
    if (!attrs.isEmpty())
        mark = RtfText(GlobalUtils::extractTagValue(attrs, u"q"_s, true));
    else
        mark = LocalNumber(++FnCount);

    QString replacement;
    const QString markField = kNoLink + u" \\super\\cf5\\i\\fs18\\f4 "_s + mark + u" \\b0}}"_s;
    switch (BFO.fnStyle) {
    case FNS_LINK: {
        const QString doc = tags2rtfPH(BuildRTF(u"{\\f4 "_s + note + u'}', 10), false);
        // The note is converted to a document of its own first, because the link needs the topic
        // id that AddTopic returns.
        const int id = EnsureFDct()->AddTopic(QString(), doc);
        replacement = u"{\\field{\\*\\fldinst HYPERLINK \"qv://"_s + EncodeLinkText(FDct->ModuleID()) + u"?tid="_s +
                      QString::number(id) + u"|_IGNORE_|_BIBLEVIEWPOPUP_\"}{\\fldrslt \\super\\cf5\\fs18\\i\\f4 "_s +
                      mark + u" \\b0}}"_s;
        break;
    }
    case FNS_INLINE: {
        QString n = note;
        // A switch back to colour 0 inside the note would end the note's colour 5 early, so it is
        // turned into colour 5.
        n.replace(u"\\cf0"_s, u"\\cf5"_s);
        replacement = kNoLink + u"\\fs18\\f4 {\\super\\cf5\\f4 "_s + tags2rtfPH(n, false) + u"}}}"_s;
        break;
    }
    case FNS_AFTER:
    case FNS_AFTER_NL: {
        QString n = note;
        n.replace(u"\\cf0"_s, u"\\cf5"_s);
        replacement = markField;
        side = side + u" {\\super\\cf5\\f4\\b "_s + mark + u"\\b0}{\\fs18\\cf5\\f4 "_s + tags2rtfPH(n, false) + u'}';
        break;
    }
    case FNS_BOTTOM:
    case FNS_SIDE: {
        QString n = note;
        n.replace(u"\\cf0"_s, u"\\cf5"_s);
        replacement = markField;
        side = side + u"{\\cf5\\f4\\b\\super "_s + mark + u"\\b0}{\\fs18\\cf5\\f4 "_s + tags2rtfPH(n, false) +
               u"}\\par"_s;
        break;
    }
    }
    // Pushed back for every style, also when the note added nothing, since the next evaluation
    // pops it again.
    FootnotesSideTextStack.push(side);
    return replacement;
}

// ---- Cross references ----

QString TParsingHelper::ParseXRefs(const QString& text)
{
    XRefsSideText.clear();
    EnsureFDct();
    // Merging applies to the link style alone; other styles handle each tag separately even when
    // xrefsMerge is set.
    if (BFO.xrefsMerge && BFO.xrefsStyle == XRS_LINK)
        return RegExXRefsMerged.Replace(text, [this](const TMatch& m) { return XRefsMergedEval(m); });
    const QString s = RegExXRefs.Replace(text, [this](const TMatch& m) { return XRefsEval(m); });
    return s + XRefsSideText;
}

QString TParsingHelper::XRefsEval(const TMatch& m)
{
    const TXRefsStyle style = BFO.xrefsStyle;
    if (style == XRS_AFTER_NO_LINKS)
        return QString();
    const TBCVR r = RangeOf(m);
    if (!_BCVRValid(r))
        return QString();
    const QString q = GlobalUtils::extractTagValue(m.GetSafeGroupInfo(u"tags"_s).Value, u"q"_s, true);
    const QString link = XRefLink(r);
    // Recorded only after the validity check, so a dropped reference leaves no entry and uses up
    // no number.
    XRefsInline.append(r.fBCV);

    if (style == XRS_AFTER) {
        ++XRefsCount;
        const QString mark = q.isEmpty() ? LocalNumber(XRefsCount) : RtfText(q);
        const QString ref = GlobalUtils::UnicodeToRTF(GlobalUtils::VerseTextRefFromBCV(r, 3));
        XRefsSideText = u' ' + XRefsSideText + u" {\\super\\cf6\\i\\fs18 "_s + mark + u'}' +
                        RtfLinkField(link + u"|_IGNORE_"_s, u"\\cf6\\f1\\fs16 "_s + ref + u"; "_s);
        return u"{\\super\\cf6\\f4\\i "_s + mark + u" }"_s;
    }
    QString label;
    if (style == XRS_INLINE)
        label = u' ' + GlobalUtils::UnicodeToRTF(GlobalUtils::VerseTextRefFromBCV(r, 3)) + u';';
    else
        label = u"{\\i "_s + (q.isEmpty() ? u' ' + XRefsGetNextIndexQuote() : RtfText(q)) + u'}';
    return RtfLinkField(link + u"|_IGNORE_"_s, u"{\\super\\cf6\\f4\\fs18 "_s + label + u'}');
}

QString TParsingHelper::XRefsMergedEval(const TMatch& m)
{
    // The text that stood between the merged tags is kept without its tags and put back after the
    // single link.
    QString between = m.Value();
    Filters::stripAllTags5(between);

    QStringList ranges;
    QString q;
    // The merged match is searched again with RegExXRefs, whose groups RangeOf expects. Two tags
    // give one link with both ranges joined by a comma, and the first q that is not empty supplies
    // the mark.
    for (const TMatch& x : RegExXRefs.Matches(m.Value())) {
        const TBCVR r = RangeOf(x);
        ranges << _BCVR2Str(r);
        XRefsInline.append(r.fBCV);
        if (q.isEmpty())
            q = GlobalUtils::extractTagValue(x.GetSafeGroupInfo(u"tags"_s).Value, u"q"_s, true);
    }
    const QString mark = q.isEmpty() ? u' ' + XRefsGetNextIndexQuote() : RtfText(q);
    const QString link = u"qv://bible.*?id="_s + ranges.join(u',');
    return u"{\\field{\\*\\fldinst HYPERLINK \""_s + link + u"|_XREFMULTI_|_IGNORE_"_s +
           (ranges.size() > 1 ? u"|_ACTIVATEONCLICK_"_s : QString()) + u"\"}{\\fldrslt\\super\\cf6\\fs18\\i\\f4 "_s +
           mark + u" \\b0}}"_s + between;
}

QString TParsingHelper::XRefsGetNextIndexQuote()
{
    switch (BFO.xrefsNumbering) {
    case XRN_ALPHA_VERSE:
    case XRN_ALPHA_CHAPTER: {
        // Counts from zero: 0 is "a", 25 is "z", 26 is "aa", 52 is "ba" and 701 is "zz".
        const int n = XRefsCount++;
        QString mark;
        if (n < 26)
            mark = QChar(u'a' + n);
        else
            mark = QString(QChar(u'a' + n / 26 - 1)) + QChar(u'a' + n % 26);
        // Past "zz" the letters run out: the characters that follow must not
        // become RTF.
        return RtfText(mark);
    }
    case XRN_NUM_VERSE:
    case XRN_NUM_CHAPTER:
        // Incremented before use, unlike the letters, so that the first number is 1.
        return LocalNumber(++XRefsCount);
    case XRN_DEFAULT:
        break;
    }
    // The default numbering gives every reference the same star and leaves XRefsCount untouched.
    return u"*"_s;
}
