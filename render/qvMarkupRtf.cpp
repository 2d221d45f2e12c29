#include "qvMarkupRtf.h"

#include "qvConst.h"
#include "qvParsingHelper.h"
#include "qvRegExHelper.h"
#include "qvRtfReader.h"
#include "qvScripts.h"
#include "qvTextFormats.h"
#include "qvWordData.h"

#include <QHash>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Styles of "span" tags: a background or text colour, or a bottom border.
constinit TLazyRegEx reBack(u"((background|color)\\s*:\\s*((#?[0-9a-f]+)|([a-z]+));?)|((border\\-bottom)\\s*:.*"
                            u"(solid|dashed|dotted|ridge)\\s*((#?[0-9a-f]+)|([a-z]+));?)",
                            roUntrusted);

const QHash<QString, QString>& TagTable()
{
    static const QHash<QString, QString> table = {
        {u"PI"_s, u"\\li600\\fi0 "_s},      {u"PF"_s, u"\\fi300 "_s},
        {u"PI1"_s, u"\\li600\\fi0 "_s},     {u"PF1"_s, u"\\fi300 "_s},
        {u"PI2"_s, u"\\li900\\fi0 "_s},     {u"PF2"_s, u"\\fi600 "_s},
        {u"PI3"_s, u"\\li1200\\fi0 "_s},    {u"PF3"_s, u"\\fi900 "_s},
        {u"PI4"_s, u"\\li1500\\fi0 "_s},    {u"PF4"_s, u"\\fi1200 "_s},
        {u"PI5"_s, u"\\li1800\\fi0 "_s},    {u"PF5"_s, u"\\fi1500 "_s},
        {u"PI6"_s, u"\\li2100\\fi0 "_s},    {u"PF6"_s, u"\\fi1800 "_s},
        {u"PI7"_s, u"\\li2400\\fi0 "_s},    {u"PF7"_s, u"\\fi2100 "_s},
        {u"PI0"_s, u"\\li0\\fi0 "_s},       {u"PF0"_s, u"\\fi-15 "_s},
        {u"Pi0"_s, u"\\li0\\fi0 "_s},       {u"CM"_s, u"\\par\\sb140\\ "_s},
        {u"CL"_s, u"\\line\\ "_s},          {u"CI"_s, u"\\par\\sb20\\sa20\\ "_s},
        {u"br"_s, u"\\line\\ "_s},          {u"p"_s, u"\\par\\sb140 "_s},
        {u"FU"_s, u"{\\ul "_s},             {u"Fu"_s, u"}"_s},
        {u"u"_s, u"{\\ul "_s},              {u"/u"_s, u"}"_s},
        {u"i"_s, u"{\\i "_s},               {u"/i"_s, u"}"_s},
        {u"b"_s, u"{\\b "_s},               {u"/b"_s, u"}"_s},
        {u"s"_s, u"{\\strike "_s},          {u"/s"_s, u"}"_s},
        {u"sup"_s, u"{\\super "_s},         {u"/sup"_s, u"}"_s},
        {u"sub"_s, u"{\\sub "_s},           {u"/sub"_s, u"}"_s},
        {u"font"_s, u"{"_s},                {u"/font"_s, u"}"_s},
        {u"span"_s, u"{"_s},                {u"/span"_s, u"}}"_s},
        {u"ltr"_s, u"{\\ltrch "_s},         {u"/ltr"_s, u"}"_s},
        {u"rtl"_s, u"{\\rtlch "_s},         {u"/rtl"_s, u"}"_s},
    };
    return table;
}

const QString kNoLinkField = u"{\\field{\\*\\fldinst HYPERLINK \"_NOLINK_|_IGNORE_\"}{\\fldrslt "_s;

bool StartsWithAny(const QString& s, std::initializer_list<QStringView> prefixes)
{
    for (QStringView p : prefixes)
        if (s.startsWith(p))
            return true;
    return false;
}

// "font" attributes: colour, size and face.
void FontExtras(TParsingHelper& PH, const QString& T, QString& replacement)
{
    const QString color = GlobalUtils::extractTagValue(T, u"color"_s, true);
    if (!color.isEmpty()) {
        int entry = -1;
        if (color.startsWith(u"defclr"_s, Qt::CaseInsensitive)) {
            bool ok = false;
            const int n = color.mid(6).toInt(&ok);
            if (ok && n >= 0 && n < PH.colors.size())
                entry = n;
        }
        if (entry < 0)
            entry = PH.FindOrAddColor(GlobalUtils::GetHtmlColor(color));
        replacement += u"\\cf"_s + QString::number(entry) + u' ';
    }
    const QString size = GlobalUtils::extractTagValue(T, u"size"_s, true);
    if (!size.isEmpty()) {
        bool ok = false;
        const int n = size.toInt(&ok);
        if (ok) {
            const bool sign = size.startsWith(u'+') || size.startsWith(u'-');
            const int base = (PH.VolRelativeFontSize + 10) * 2;
            replacement += u"\\fs"_s + QString::number(base + (sign ? 4 * n : 2 * n)) + u' ';
        }
    }
    const QString name = GlobalUtils::StrToLowerU(GlobalUtils::extractTagValue(T, u"name"_s, true));
    if (!name.isEmpty()) {
        if (name == u"[greek]")
            replacement += u"\\f2 "_s;
        else if (name == u"[hebrew]")
            replacement += u"\\f3 "_s;
        else if (name == u"[default]")
            replacement += u"\\f5 "_s;
        else
            replacement += u"\\f"_s + QString::number(PH.FindOrAddFont(name) + 6) + u' ';
    }
}

// "span" style: colour, background or bottom border.
void SpanExtras(TParsingHelper& PH, const QString& T, QString& replacement)
{
    const QString style = GlobalUtils::StrToLowerU(GlobalUtils::extractTagValue(T, u"style"_s, true));
    const TMatch m = reBack->Match(style);
    if (!m.Success()) {
        replacement = u"{{"_s;
        return;
    }
    const auto entryOf = [&PH](const QString& value) {
        return QString::number(PH.FindOrAddColor(GlobalUtils::GetHtmlColor(value)));
    };
    const QString kind = m.GetSafeGroupInfo(2).Value;
    if (kind == u"background")
        replacement += u"{\\chcbpat"_s + entryOf(m.GetSafeGroupInfo(3).Value) + u' ';
    else if (kind == u"color")
        replacement += u"{\\cf"_s + entryOf(m.GetSafeGroupInfo(3).Value) + u' ';
    else if (m.GetSafeGroupInfo(7).Value == u"border-bottom") {
        const QString th = PH.BFO.ThickUnderline ? u"th"_s : QString();
        const QString entry = entryOf(m.GetSafeGroupInfo(9).Value);
        const QString line = m.GetSafeGroupInfo(8).Value;
        if (line == u"solid")
            replacement += u"{\\ul"_s + th + u"\\ulc"_s + entry + u' ';
        else if (line == u"dashed")
            replacement += u"{\\ul"_s + th + u"dash\\ulc"_s + entry + u' ';
        else if (line == u"dotted")
            replacement += u"{\\ul"_s + th + u"d\\ulc"_s + entry + u' ';
        else
            replacement += u"{\\uldb\\ulc"_s + entry + u' ';
    }
}

// Writes a name of the font table: characters above 127 as escapes, and
// nothing that could end the entry or the table.
QString FontTableName(const QString& name)
{
    QString n = name;
    n.remove(u';');
    return GlobalUtils::UnicodeToRTF(GlobalUtils::EscapeRTFSpecialChars(n));
}

// An RTF piece that ends inside a control word, a hex escape or after a
// lone backslash: what follows it would be read on as part of it.
bool EndsOpen(QStringView rtf)
{
    const qsizetype k = rtf.lastIndexOf(u'\\');
    if (k < 0)
        return false;
    qsizetype run = k;
    while (run > 0 && rtf[run - 1] == u'\\')
        --run;
    if ((k - run) % 2 == 1)
        return false;  // the last backslash is the second of an escaped one
    const QStringView tail = rtf.mid(k + 1);
    if (tail.isEmpty())
        return true;
    if (tail[0] == u'\'')
        return tail.size() < 3;
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!letter(tail[0]))
        return false;  // a control symbol
    qsizetype i = 0;
    while (i < tail.size() && letter(tail[i]))
        ++i;
    if (i < tail.size() && tail[i] == u'-')
        ++i;
    while (i < tail.size() && tail[i] >= u'0' && tail[i] <= u'9')
        ++i;
    return i == tail.size();
}

// The conversion of one verse as it comes from the scanner: text pieces are
// views into the markup (or the text in own), replacements RTF.
struct TMarkupPiece {
    bool isText = false;
    bool kept = false;  // text that is a tag the conversion kept as written
    QStringView text;
    QString own;  // a replacement, or text made here
};

class TMarkupPieces final : public Filters::TTagScanSink {
public:
    std::vector<TMarkupPiece> pieces;
    void text(QStringView text) override { pieces.push_back({true, false, text, QString()}); }
    void kept(QStringView tag) override { pieces.push_back({true, true, tag, QString()}); }
    void replacement(const QString& replacement) override { pieces.push_back({false, false, {}, replacement}); }
};

// A piece as it stands in the verse's RTF text.
QString PieceRtf(const TMarkupPiece& p)
{
    return p.isText ? GlobalUtils::EscapeRTFSpecialChars(p.text.toString()) : p.own;
}

TMarkupPiece RtfPiece(QString rtf) { return {false, false, {}, std::move(rtf)}; }

// A kept tag whose first word begins with word ("<", blanks, the word).
bool KeptTagStarts(const TMarkupPiece& p, QStringView word)
{
    if (!p.kept)
        return false;
    qsizetype i = 1;
    while (i < p.text.size() && p.text[i].isSpace())
        ++i;
    return p.text.mid(i).startsWith(word);
}

bool AllBlank(QStringView v)
{
    return std::all_of(v.begin(), v.end(), [](QChar c) { return c.isSpace(); });
}

// The footnotes of the pieces as ParseFootnotes reworks them in the verse's
// RTF text. Only a kept start tag begins a match of the footnote pattern,
// and none reaches past the first kept end tag after it: each stretch from
// a start to that end is joined as RTF text and reworked alone, the rest
// stays in pieces. Not for notes beside the text (the verse becomes a
// table around its RTF text).
void FootnotesInPieces(TParsingHelper& PH, std::vector<TMarkupPiece>& pieces)
{
    Q_ASSERT(PH.BFO.fnStyle != FNS_SIDE);
    PH.EnsureFDct();
    const TFootnotesStyle style = PH.BFO.fnStyle;
    if (style == FNS_AFTER || style == FNS_AFTER_NL)
        PH.FootnotesSideText.clear();
    PH.FootnotesSideTextStack.push(PH.FootnotesSideText);
    const int depth = PH.FootnotesSideTextStack.count();
    std::vector<TMarkupPiece> out;
    out.reserve(pieces.size() + 1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::size_t end = i;
        if (KeptTagStarts(pieces[i], u"RF")) {
            for (std::size_t j = i + 1; j < pieces.size(); ++j)
                if (KeptTagStarts(pieces[j], u"Rf")) {
                    end = j;
                    break;
                }
        }
        if (end == i) {
            out.push_back(std::move(pieces[i]));
            continue;
        }
        QString stretch;
        for (std::size_t k = i; k <= end; ++k)
            stretch += PieceRtf(pieces[k]);
        out.push_back(RtfPiece(PH.RegExFn.Replace(stretch, [&PH](const TMatch& m) { return PH.FootnotesEval(m); })));
        i = end;
    }
    while (PH.FootnotesSideTextStack.count() > depth)
        PH.FootnotesSideTextStack.pop();
    PH.FootnotesSideText = PH.FootnotesSideTextStack.pop();
    if (style == FNS_AFTER)
        out.push_back(RtfPiece(PH.FootnotesSideText));
    else if (style == FNS_AFTER_NL)
        out.push_back(RtfPiece(u"\\par "_s + PH.FootnotesSideText));
    pieces = std::move(out);
}

// The cross references of the pieces as ParseXRefs reworks them in the
// verse's RTF text. A match of either pattern lies within one tag: in a
// kept tag, or in RTF a footnote made. A run of tags merged into one link
// goes on over blanks to the next kept tag: the run is joined as RTF text
// and reworked alone.
void XRefsInPieces(TParsingHelper& PH, std::vector<TMarkupPiece>& pieces)
{
    PH.XRefsSideText.clear();
    PH.EnsureFDct();
    const bool merged = PH.BFO.xrefsMerge && PH.BFO.xrefsStyle == XRS_LINK;
    TRegExx& re = merged ? PH.RegExXRefsMerged : PH.RegExXRefs;
    const auto eval = [&PH, merged](const TMatch& m) { return merged ? PH.XRefsMergedEval(m) : PH.XRefsEval(m); };
    std::vector<TMarkupPiece> out;
    out.reserve(pieces.size() + 1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        TMarkupPiece& p = pieces[i];
        const bool candidate = p.isText ? p.kept && p.text.contains(u"RX") : p.own.contains(u"RX");
        if (!candidate) {
            out.push_back(std::move(p));
            continue;
        }
        QString run = PieceRtf(p);
        if (merged && p.kept) {
            for (;;) {
                std::size_t k = i + 1;
                QString blanks;
                while (k < pieces.size() && pieces[k].isText && !pieces[k].kept && AllBlank(pieces[k].text))
                    blanks += pieces[k++].text;
                if (k >= pieces.size() || !pieces[k].kept || !pieces[k].text.startsWith(u"<RX"))
                    break;
                run += blanks + PieceRtf(pieces[k]);
                i = k;
            }
        }
        out.push_back(RtfPiece(re.Replace(run, eval)));
    }
    if (!merged)
        out.push_back(RtfPiece(PH.XRefsSideText));
    pieces = std::move(out);
}

}  // namespace

bool gbf2rtfTableEntry(const QString& firstWord, QString& replacement)
{
    const auto it = TagTable().constFind(firstWord);
    if (it == TagTable().cend())
        return false;
    replacement = *it;
    return true;
}

TagCallbackAction gbf2rtfCB(QStringView tag, QString& replacement, TParsingHelper& PH)
{
    TBibleFormatOptions& BFO = PH.BFO;
    QString t = tag.toString();

    // 1. The Bible's tag rules, each on the result of the last.
    for (TParseRule& rule : PH.VolTagRules) {
        const qsizetype n = std::min(rule.tagStart.size(), t.size());
        if (QStringView(rule.tagStart).left(n) != QStringView(t).left(n))
            continue;
        if (!rule.EnsureCompiled())
            continue;
        t = rule.rePR.Replace(t, rule.reReplacement);
    }
    // 2. RTF escapes undone.
    t = GlobalUtils::UnEscapeRTFSpecialChars(t);
    const QString T = t.trimmed();
    const QString word = Filters::extractFirstWord(t);

    replacement.clear();
    const QChar c0 = word.isEmpty() ? QChar() : word.at(0);
    const QChar c1 = word.size() > 1 ? word.at(1) : QChar();

    // Strong's numbers.
    if (BFO.strong && c0 == u'W' && (c1 == u'G' || c1 == u'H') && word.size() >= 3) {
        StrongToRtf(PH, word, replacement);
        return TAG_REPLACE;
    }
    // Morphology and lemmas.
    if ((BFO.morph || BFO.lemma || BFO.lemtransl) && word.startsWith(u"WT"_s) && T.size() > 2) {
        MorphToRtf(PH, T, replacement);
        return TAG_REPLACE;
    }
    // Footnotes.
    if (word == u"RF" || word == u"Rf") {
        const bool begin = word == u"RF";
        PH.ParsingFootnotes = begin;
        if (BFO.footnotes) {
            PH.HasFootnotes = true;
            return TAG_LEAVE_AS_IS;
        }
        return begin ? TAG_REMOVE_AND_TEXT_BETWEEN_START : TAG_REMOVE_AND_TEXT_BETWEEN_STOP;
    }
    // Cross references.
    if (StartsWithAny(word, {u"RX", u"Rx"})) {
        if (!BFO.xrefs || BFO.xrefsHideOriginal)
            return TAG_REMOVE;
        PH.HasXRefs = true;
        return TAG_LEAVE_AS_IS;
    }
    // Headings.
    if (StartsWithAny(word, {u"TS", u"Ts"}) && (word.size() == 2 || word.size() == 3)) {
        const bool begin = c1 == u'S';
        if (!BFO.showHeadings || BFO.headingsHideOriginal || PH.IgnoreFirstHeadingsForVerse > 0) {
            if (begin)
                return TAG_REMOVE_AND_TEXT_BETWEEN_START;
            if (PH.IgnoreFirstHeadingsForVerse > 0)
                --PH.IgnoreFirstHeadingsForVerse;
            return TAG_REMOVE_AND_TEXT_BETWEEN_STOP;
        }
        if (begin) {
            if (PH.TextFoundOutsideOfTags)
                replacement = u"\\par\\sb120 "_s;
            replacement += kNoLinkField + (PH.VolR2L ? u"\\qr"_s : u"\\ql"_s);
            replacement += word == u"TS3" ? u"\\fs22"_s : word == u"TS2" ? u"\\fs24"_s : u"\\b\\fs24"_s;
            replacement += u"\\cf7 "_s;
        } else {
            replacement = u"}}\\par "_s;
            if (PH.VolR2L)
                replacement += u"\\qr "_s;
            PH.TextFoundOutsideOfTags = false;
        }
        return TAG_REPLACE;
    }
    // Toggle blocks.
    if (StartsWithAny(word, {u"NB", u"Nb", u"ST", u"St"})) {
        const bool begin = c1.isUpper();
        if (!BFO.NBRemoveBetween) {
            BFO.NBRemoveBetween = !PH.IsToggleActive(GlobalUtils::extractTagValue(T, u"toggle"_s, true));
            BFO.NBRemoveDepth = 0;
        }
        if (BFO.NBRemoveBetween) {
            // Blocks nest: only the end of the block that started the
            // dropped stretch ends it, so the verse text after a hidden
            // block with a note block inside is kept.
            if (begin) {
                ++BFO.NBRemoveDepth;
                return TAG_REMOVE_AND_TEXT_BETWEEN_START;
            }
            if (--BFO.NBRemoveDepth <= 0) {
                BFO.NBRemoveDepth = 0;
                BFO.NBRemoveBetween = false;
            }
            return TAG_REMOVE_AND_TEXT_BETWEEN_STOP;
        }
        if (c0 == u'S')
            return TAG_REMOVE;
        replacement = begin ? u"{\\field{\\*\\fldinst HYPERLINK \"_NB_|_NOLINK_|_IGNORE_\"}{\\fldrslt "_s : u"}}"_s;
        return TAG_REPLACE;
    }
    // Added words.
    if (StartsWithAny(word, {u"FI", u"Fi"})) {
        if (c1 == u'I') {
            if (BFO.addedBrackets)
                replacement = RtfLinkField(u"_NOLINK_|_IGNORE_"_s, u"\\cf1 ["_s);
            replacement += BFO.addedItalics ? u"{\\cf1\\i "_s : u"{\\cf1 "_s;
        } else {
            replacement = u"}"_s;
            if (BFO.addedBrackets)
                replacement += RtfLinkField(u"_NOLINK_|_IGNORE_"_s, u"\\cf1 ]"_s);
        }
        return TAG_REPLACE;
    }
    // Old Testament quotations.
    if (StartsWithAny(word, {u"FO", u"Fo"})) {
        if (BFO.OTQuotes)
            replacement = c1 == u'O' ? u"{\\b "_s : u"}"_s;
        return TAG_REPLACE;
    }
    // Words of Jesus.
    if (StartsWithAny(word, {u"FR", u"Fr"})) {
        if (!BFO.woj)
            return TAG_REMOVE;
        replacement = c1 == u'R' ? u"{\\cf2 "_s : u"}"_s;
        return TAG_REPLACE;
    }
    // Links with word data.
    if (word == u"a" && !GlobalUtils::extractTagValue(T, u"href"_s, true).isEmpty()) {
        LinkToRtf(PH, T, replacement);
        return TAG_REPLACE;
    }
    if (word == u"/a")
        return LinkEndToRtf(replacement) ? TAG_REPLACE : TAG_REMOVE;
    // Raw RTF.
    if (word == u"rtf") {
        replacement = GlobalUtils::extractTagValue(t, u"tag"_s, false);
        return TAG_REPLACE;
    }
    if (word == u"/rtf") {
        replacement = u"}"_s;
        return TAG_REPLACE;
    }
    // The tag table.
    if (gbf2rtfTableEntry(word, replacement)) {
        if (PH.VolR2L && !PH.ParsingFootnotes) {
            if (replacement.startsWith(u"\\li"_s) && replacement.size() > 3 && replacement.at(3).isDigit())
                replacement = u"\\qr\\ri"_s + replacement.mid(3);
            replacement.replace(u"\\par"_s, u"\\par\\qr"_s);
            replacement.replace(u"\\line"_s, u"\\line\\qr"_s);
        }
        if (word == u"font")
            FontExtras(PH, T, replacement);
        else if (word == u"span")
            SpanExtras(PH, T, replacement);
        return TAG_REPLACE;
    }
    return PH.VolNoTags ? TAG_LEAVE_AS_IS : TAG_REMOVE;
}

// ---- TParsingHelper: conversion ----

TagCallbackAction TParsingHelper::gbf2rtfCB_0(QStringView tag, QString& replacement)
{
    return gbf2rtfCB(tag, replacement, *this);
}

namespace {

// The first step of every conversion: untagged Greek or Hebrew split into
// words when the options ask for it, and the word-data links restarted.
QString PrepareMarkup(TParsingHelper& PH, const QString& text)
{
    QString s = text;
    if (PH.BFO.AutoSplitWords && !s.contains(u"_ORIGWORD_"_s) && !s.contains(u"<wt"_s, Qt::CaseInsensitive) &&
        (GlobalUtils::IsGreek(s) || GlobalUtils::IsHebrew(s)))
        s = PH.AddSplitTagsToWords(s);
    ResetWordDataLinks();
    return s;
}

// The last steps of a conversion, on its RTF text: the second scan of a link
// whose target held tags (whole only now) and, with allow, the footnotes and
// cross references the converter left as tags.
QString FinishRtf(TParsingHelper& PH, QString s, const TagCallbackFunction& cb, bool allow)
{
    if (Filters::GetIn_ahrefTag())
        s = Filters::tags2rtf(s, PH.TextFoundOutsideOfTags, cb);
    if (allow && PH.HasFootnotes)
        s = PH.ParseFootnotes(s);
    if (allow && PH.HasXRefs)
        s = PH.ParseXRefs(s);
    return s;
}

}  // namespace

QString TParsingHelper::tags2rtfPH(const QString& text, bool allow, const TagCallbackFunction& callback)
{
    QString s = PrepareMarkup(*this, text);
    const TagCallbackFunction own = [this](QStringView tag, QString& replacement) {
        return gbf2rtfCB_0(tag, replacement);
    };
    const TagCallbackFunction& cb = callback ? callback : own;
    return FinishRtf(*this, Filters::tags2rtf(s, TextFoundOutsideOfTags, cb), cb, allow);
}

QString TParsingHelper::BuildRTF(const QString& body, int size)
{
    const QString others = BFO.othersFont.isEmpty() ? VolFont : BFO.othersFont;
    TRtfHeaderCache& c = RtfHeaderCache;
    if (!c.valid || c.volFont != VolFont || c.othersFont != others || c.greekFont != BFO.greekFont ||
        c.hebrewFont != BFO.hebrewFont || c.defFont != BFO.defFont || c.nbeFontStandard != BFO.nbeFontStandard ||
        c.fonts != fonts || c.colors != colors) {
        const auto entry = [](int n, int charset, const QString& name) {
            return u"{\\f"_s + QString::number(n) + u"\\fcharset"_s + QString::number(charset) + u' ' +
                   FontTableName(name) + u";}"_s;
        };
        QString table = u"{\\fonttbl"_s;
        table += entry(0, 0, VolFont);
        table += entry(1, 0, others);
        table += entry(2, 161, BFO.greekFont);
        table += entry(3, 177, BFO.hebrewFont);
        table += entry(4, 0, BFO.nbeFontStandard ? others : VolFont);
        table += entry(5, 0, BFO.defFont);
        for (qsizetype i = 0; i < fonts.size(); ++i)
            table += entry(int(i) + 6, 0, fonts.at(i));
        table += u'}';
        c.header = GlobalUtils::UnicodeToRTF(u"{\\rtf1\\ansi\\ansicpg0\\deff0\\deflang0"_s + table +
                                             GlobalUtils::GetRTFColorTable(colors));
        c.volFont = VolFont;
        c.othersFont = others;
        c.greekFont = BFO.greekFont;
        c.hebrewFont = BFO.hebrewFont;
        c.defFont = BFO.defFont;
        c.nbeFontStandard = BFO.nbeFontStandard;
        c.fonts = fonts;
        c.colors = colors;
        c.valid = true;
    }

    // Most bodies are plain ASCII already.
    const bool ascii = std::all_of(body.begin(), body.end(), [](QChar ch) { return ch.unicode() <= 127; });
    QString doc;
    doc.reserve(c.header.size() + body.size() + 16);
    doc += c.header;
    doc += u"{\\fs"_s;
    doc += QString::number(2 * size);
    doc += u"\\cf0 "_s;
    doc += ascii ? body : GlobalUtils::UnicodeToRTF(body);
    doc += u"}}"_s;
    return doc;
}

void TParsingHelper::FeedMarkup(TRtfPieceReader& reader, const QString& markup, int size)
{
    // The markup is not escaped, but the callback and the Bible's tag rules
    // see each tag as the RTF text road shows it to them: escaped.
    const QString s = PrepareMarkup(*this, markup);
    const TagCallbackFunction cb = [this](QStringView tag, QString& replacement) {
        if (tag.contains(u'\\') || tag.contains(u'{') || tag.contains(u'}'))
            return gbf2rtfCB_0(GlobalUtils::EscapeRTFSpecialChars(tag.toString()), replacement);
        return gbf2rtfCB_0(tag, replacement);
    };
    TMarkupPieces out;
    Filters::tags2pieces(s, TextFoundOutsideOfTags, cb, out);
    std::vector<TMarkupPiece>& pieces = out.pieces;

    if (Filters::GetIn_ahrefTag() || (HasFootnotes && BFO.fnStyle == FNS_SIDE)) {
        // A link whose target held tags is scanned again, and a verse with
        // notes beside it becomes a table around its text: both are made in
        // the RTF text, the pieces joined as that text, the rest as
        // tags2rtfPH does.
        QString rtf;
        for (const TMarkupPiece& p : pieces)
            rtf += p.isText ? GlobalUtils::EscapeRTFSpecialChars(p.text.toString()) : p.own;
        const TagCallbackFunction own = [this](QStringView tag, QString& replacement) {
            return gbf2rtfCB_0(tag, replacement);
        };
        FeedRTF(reader, GlobalUtils::TrimLeftZWNBSP(FinishRtf(*this, std::move(rtf), own, true)), size);
        return;
    }

    if (HasFootnotes)
        FootnotesInPieces(*this, pieces);
    if (HasXRefs)
        XRefsInPieces(*this, pieces);
    // What a tag left empty is no piece (the blanks after it may be the
    // first of the text).
    std::erase_if(pieces, [](const TMarkupPiece& p) { return !p.isText && p.own.isEmpty(); });

    // Blanks at the start of the converted text become U+FEFF
    // (TrimLeftZWNBSP), across pieces.
    for (TMarkupPiece& p : pieces) {
        const QStringView v = p.isText ? p.text : QStringView(p.own);
        qsizetype k = 0;
        while (k < v.size() && v[k] == u' ')
            ++k;
        if (k == 0)
            break;
        const bool allBlank = k == v.size();
        QString changed(k, QChar(0xFEFF));
        changed.append(v.mid(k));
        p.own = std::move(changed);
        if (p.isText)
            p.text = p.own;
        if (!allBlank)
            break;
    }

    FeedHeader(reader, size);
    // Replacements in a row are read as one piece. Text after a piece that
    // ends inside a control word would run on into it in the RTF text, so
    // it joins that piece escaped.
    QString rtf;
    for (const TMarkupPiece& p : pieces) {
        if (!p.isText) {
            rtf += p.own;
        } else if (!rtf.isEmpty() && EndsOpen(rtf)) {
            rtf += GlobalUtils::EscapeRTFSpecialChars(p.text.toString());
        } else {
            if (!rtf.isEmpty()) {
                reader.feed(rtf);
                rtf.clear();
            }
            reader.text(p.text);
        }
    }
    rtf += u"}}"_s;
    reader.feed(rtf);
}

void TParsingHelper::FeedHeader(TRtfPieceReader& reader, int size)
{
    // The pieces BuildRTF writes, in its order.
    const QString others = BFO.othersFont.isEmpty() ? VolFont : BFO.othersFont;
    reader.feed(u"{\\rtf1\\ansi\\ansicpg0\\deff0\\deflang0"_s);
    QList<TRtfFontEntry> table;
    table.reserve(6 + fonts.size());
    const auto entry = [&table](int n, int charset, const QString& name) {
        QString kept = name;
        kept.remove(u';');
        table.append({n, kept, charset});
    };
    entry(0, 0, VolFont);
    entry(1, 0, others);
    entry(2, 161, BFO.greekFont);
    entry(3, 177, BFO.hebrewFont);
    entry(4, 0, BFO.nbeFontStandard ? others : VolFont);
    entry(5, 0, BFO.defFont);
    for (qsizetype i = 0; i < fonts.size(); ++i)
        entry(int(i) + 6, 0, fonts.at(i));
    reader.setFonts(table);
    QList<QColor> table2;
    table2.reserve(colors.size());
    for (const TColor c : std::as_const(colors))
        table2.append(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    reader.setColors(table2);
    reader.feed(u"{\\fs"_s + QString::number(2 * size) + u"\\cf0 "_s);
}

void TParsingHelper::FeedRTF(TRtfPieceReader& reader, const QString& body, int size)
{
    FeedHeader(reader, size);
    reader.feed(body);
    reader.feed(u"}}");
}

QString TParsingHelper::HeadingToRTF(const QString& text, int level, bool r2l)
{
    const QString converted = tags2rtfPH(text, true);
    QString style = level == 1 ? u"\\b\\fs24"_s : level == 2 ? u"\\fs24"_s : level == 3 ? u"\\fs22"_s : QString();
    style.prepend(r2l ? u"\\qr\\rtlpar"_s : u"\\ql"_s);
    const QString body = u"\\sb"_s + QString::number(level == 1 ? 120 : 40) + kNoLinkField + style + u"\\cf7 "_s +
                         GlobalUtils::UnicodeToRTF(converted) + u" }}"_s;
    return BuildRTF(body, 10);
}

QString TParsingHelper::AddSplitTagsToWords(const QString& text)
{
    QString out;
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'<') {
            // The tag as it is; quotes inside it are tracked.
            QChar quote;
            while (i < n) {
                const QChar d = text.at(i);
                out += d;
                ++i;
                if (!quote.isNull()) {
                    if (d == quote)
                        quote = QChar();
                } else if (d == u'"' || d == u'\'')
                    quote = d;
                else if (d == u'>')
                    break;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n) {
            const QChar d = text.at(j);
            if (d == u' ' || d == u'\t' || d == u'\r' || d == u'\n' || d == u'<')
                break;
            ++j;
        }
        const QString w = text.mid(i, j - i);
        out += u"<wt><a href=\"_ORIGWORD_"_s + w + u"|_NOLINK_\">"_s + w + u"</a>"_s;
        i = j;
    }
    return out;
}
