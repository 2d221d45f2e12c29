/*
 * Turns Strong's numbers, morphology codes with lemmas and links carrying word data into RTF
 * hyperlink fields. The tag functions read values from a tag, look for search hits among them,
 * fill the shown text into a format and let FieldResult join it to its control words before
 * RtfLinkField wraps the field. LinkToRtf instead leaves its field open for the text that follows
 * and parks transliteration and gloss fields in t_link, which LinkEndToRtf writes after closing
 * the field. ResetWordDataLinks must run before each new text on a thread, since t_link outlives a
 * conversion.
 */
#include "qvWordData.h"

#include "qvConst.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMorphLocate.h"
#include "qvParsingHelper.h"
#include "qvRenderServices.h"
#include "qvScripts.h"
#include "qvTextFormats.h"
#include "qvTransliteration.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The state of the link being converted (per thread, as conversions run on
// their own parsing state on one thread each).
struct TLinkState {
    int open = 0;                    // "a" fields not yet closed by "/a"
    QString FOrigTransLtagReplace;   // pending transliteration field
    QString FOrigGlosstagReplace;    // pending gloss field
};
// Lives as long as the thread, not the conversion. A link left open by one text would otherwise
// let a stray "/a" in the next one write closing braces that match nothing.
thread_local TLinkState t_link;

// The format filled with the text, or the fallback when the format is empty
// or takes no text.
QString FormatOr(const QString& format, const QString& fallback, const QString& text)
{
    if (!format.isEmpty()) {
        // The probe is a noncharacter that a format will hardly contain itself, so finding it in
        // the result proves that the format took the text. "(%s)" gives it back between
        // parentheses and is used; "abc" gives "abc" without it, and the fallback is used instead.
        static const QString probe(QChar(0xFFFF));
        if (GlobalUtils::FormatSafe(format, {probe}).contains(probe))
            return GlobalUtils::FormatSafe(format, {text});
    }
    return GlobalUtils::FormatSafe(fallback, {text});
}

QString DefaultFormat(const TParsingHelper& PH)
{
    // The second form holds the superscript inside a group of its own, so it ends with the shown
    // text. It starts with a brace, so FieldResult adds no blank before it.
    return PH.BFO.Interlinear ? u" %s"_s : u"{\\super  %s}"_s;
}

// A module id in a link: RTF-written and safe for the instruction.
QString LinkModule(const QString& id) { return GlobalUtils::UnicodeToRTF(EncodeLinkText(id)); }

// Highlight codes of a search hit with the palette colour of index.
QString HitCodes(TParsingHelper& PH, const QString& underline, int paletteIndex)
{
    // RTF refers to colours by their place in the colour table, so the palette colour must have an
    // entry there before its number can be written after "\chcbpat".
    const int entry = PH.FindOrAddColor(GetHLClr(paletteIndex, PH.DarkBackground));
    return MakeRtfHilightCodes(underline, u"\\chcbpat"_s + QString::number(entry));
}

bool GeneralSetting(const QString& key)
{
    // Without settings loaded, each key counts as off.
    return iniFile && iniFile->ReadBool(u"general"_s, key, false);
}

// Whether a gloss of the script may come from its word database; sets its
// dictionary module when so.
bool GlossDbApplies(TParsingHelper& PH, TOrigLng lng, bool settingOn, const TRenderServices& services)
{
    // The callbacks are optional, so each is tested before the call that needs it. A true result
    // also tells the caller that WordDbGloss may be called without another test.
    if (!settingOn || !services.WordDbReady || !services.WordDbGloss || !services.WordDbReady(lng))
        return false;
    // Choosing the module is optional as well: without this callback the word database still
    // supplies glosses.
    if (services.WordDbSetDctModuleID)
        services.WordDbSetDctModuleID(lng,
                                      lng == TOrigLng::Hebrew ? PH.BFO.origglossHModuleId : PH.BFO.origglossGModuleId);
    return true;
}

// The result of a word-data field: its formatting control words, then the
// shown text. RTF takes one blank after a control word as its end, so a
// shown text that begins with a blank (the interlinear format " %s"), a
// letter, a digit or a hyphen gets that blank of its own; otherwise
// " H7225" would lose its blank, "7225" would become part of "\fs20" and
// a letter part of the control word before it.
QString FieldResult(const QString& controls, const QString& shown)
{
    const char16_t c = shown.isEmpty() ? 0 : shown.front().unicode();
    // Examples: "\fs20" and "7225" become "\fs20 7225", while "\fs20" and "{\super  7225}" are
    // joined directly, because a brace or backslash already ends a control word.
    const bool joins = c == u' ' || c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                       (c >= u'A' && c <= u'Z');
    return joins ? controls + u' ' + shown : controls + shown;
}

}  // namespace

TColor GetHLClr(int index, bool darkBackground)
{
    // Keeps the palette lookups within 1..15: both 0 and 16 give colour 1.
    if (index < 1 || index > 15)
        index = 1;
    if (const auto services = RenderServices(); services->HighlightColor)
        return services->HighlightColor(index, darkBackground);
    return GlobalSkins::GetHLClr(index, darkBackground);
}

QString MakeRtfHilightCodes(const QString& underline, const QString& highlight)
{
    static bool suppressUnderline = false;
    static bool suppressHighlight = false;
    static std::once_flag once;
    // The first call fixes both values for all threads. If the settings are not loaded by then,
    // both read as off and both kinds of code are written until the program ends.
    std::call_once(once, [] {
        suppressUnderline = GeneralSetting(u"suppress.search.results.underline"_s);
        suppressHighlight = GeneralSetting(u"suppress.search.results.highlight"_s);
    });
    QString r;
    if (!suppressUnderline)
        r += underline;
    if (!suppressHighlight)
        r += highlight;
    return r;
}

QString EncodeLinkText(const QString& s, bool forDecoding)
{
    QString r;
    r.reserve(s.size());
    // Works on single UTF-16 units. The escaped characters all lie below 0x80, so two hex digits
    // are enough and surrogate pairs pass through whole. A double quote becomes %22, a tab %09 and
    // an opening brace %7B.
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool escape = u < 0x20 || u == 0x7F || u == u'"' || u == u'\\' || u == u'{' || u == u'}' ||
                            (forDecoding && (u == u'%' || u == u'+'));
        if (escape)
            r += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            r += c;
    }
    return r;
}

QString RtfLinkField(const QString& link, const QString& result)
{
    // Inserts both parts as they are: the link must already be free of quotes and braces, and the
    // result must be finished RTF with balanced groups.
    return u"{\\field{\\*\\fldinst HYPERLINK \""_s + link + u"\"}{\\fldrslt "_s + result + u"}}"_s;
}

void ResetWordDataLinks() { t_link = TLinkState(); }

// ---- Strong's numbers ----

void StrongToRtf(TParsingHelper& PH, const QString& firstWord, QString& replacement)
{
    // The key is the word as written, suffix included, so "WG3056" and "WG3056x" have separate
    // entries. The cached field depends on the format options too, so a cache must not be kept
    // across a change of them.
    if (PH.StrongRtfCache)
        if (const auto known = PH.StrongRtfCache->constFind(firstWord); known != PH.StrongRtfCache->cend()) {
            replacement = *known;
            return;
        }
    const TBibleFormatOptions& BFO = PH.BFO;
    QString word = firstWord;
    // The word must not be empty, as its last character is read without a test. A final x or s is
    // a flag and not part of the number: "WG3056x" is cut to "WG3056" and leaves "G3056" as the
    // number.
    const QChar last = word.back();
    const bool inOrig = last == u'x' || last == u'X';
    const bool sameAsPrev = last == u's' || last == u'S';
    if (inOrig || sameAsPrev)
        word.chop(1);
    const QString number = word.mid(1).trimmed();
    // Only an "H" selects the Hebrew dictionary, font and module; any other number is treated as
    // Greek.
    const bool hebrew = number.startsWith(u'H');

    QString shown;
    QString font = u"\\f4"_s;
    TStrongDictionary* dct = hebrew ? BFO.strongHDCT : BFO.strongGDCT;
    // With a dictionary the original word is shown in place of the number. Without one the
    // configured substitute is shown, or else the number itself.
    if (dct) {
        shown = dct->GetOrigWord(number, false);
        if (BFO.strongUseOrigFont)
            font = hebrew ? u"\\f3"_s : u"\\f2"_s;
    } else
        shown = BFO.strongInstead.isEmpty() ? number : BFO.strongInstead;
    // Escaping comes before the formats are applied, because the formats may contain RTF codes
    // that have to survive.
    shown = GlobalUtils::EscapeRTFSpecialChars(shown);

    QString marker;
    if (inOrig) {
        marker = u"|_STRONG_IN_ORIG_"_s;
        shown = FormatOr(PH.VolUntranslatedStrongFormat, u"(%s)"_s, shown);
    } else if (sameAsPrev) {
        marker = u"|_STRONG_SAME_AS_PREV_"_s;
        shown = FormatOr(PH.VolSameWordAsPrevStrongFormat, u"[%s]"_s, shown);
    }

    QString hl;
    // The first matching search term decides the colour, so each term keeps its own: term 0 gets
    // palette index 9, term 6 gets 15 and term 7 wraps round to 1.
    for (qsizetype i = 0; i < BFO.strongToHL.size(); ++i) {
        if (word.compare(u'W' + BFO.strongToHL.at(i), Qt::CaseInsensitive) == 0) {
            hl = HitCodes(PH, u"\\uldb\\ulc4"_s, int((i + 8) % 15) + 1);
            break;
        }
    }

    // Wraps what the marker format above has already produced, so an "x" number without formats of
    // its own ends up as a superscript "(word)".
    shown = FormatOr(BFO.strongFormat, BFO.Interlinear ? u" %s"_s : u"\\super  %s"_s, shown);
    const QString popup = BFO.strongCTRL ? u"popup=2"_s : QString();
    const QString module = LinkModule(hebrew ? BFO.strongHModuleID : BFO.strongGModuleID);
    const QString safeNumber = EncodeLinkText(number);
    const QString link = u"qv://"_s + module + u"?t="_s + safeNumber + u'&' + popup + u"|_STRONG_"_s + safeNumber +
                         u"|_IGNORE_"_s + marker;
    const QString controls = u"\\cf3\\fs"_s + QString::number(BFO.strongFontSize) + font + hl;
    replacement = RtfLinkField(link, FieldResult(controls, shown));
    // A highlighted number's colour entry is looked up each time.
    if (PH.StrongRtfCache && hl.isEmpty())
        PH.StrongRtfCache->insert(firstWord, replacement);
}

// ---- Morphology and lemmas ----

void MorphToRtf(TParsingHelper& PH, const QString& T, QString& replacement)
{
    const TBibleFormatOptions& BFO = PH.BFO;
    // Skips the two letters of the tag name and stops at the first blank, where attributes begin:
    // for T = "WTV-PAI-3S l=..." the code is "V-PAI-3S".
    QString code = T.mid(2).trimmed();
    if (const qsizetype blank = code.indexOf(u' '); blank >= 0)
        code.truncate(blank);
    if (BFO.morphCase == 1)
        code = GlobalUtils::StrToLowerU(code);
    else if (BFO.morphCase == 2)
        code = GlobalUtils::StrToUpperU(code);
    const QString shownCode = BFO.morphInstead.isEmpty() ? code : BFO.morphInstead;

    QString hl;
    if (BFO.morph) {
        // The search runs on the whole tag with its brackets restored, not on the shortened code,
        // so a search term can also match the lemma attributes.
        const QString tag = u'<' + T + u'>';
        // The colours start at palette index 7 for term 0, reach 15 at term 8 and go on with 1 at
        // term 9.
        for (qsizetype i = 0; i < BFO.morphToHL.size(); ++i) {
            if (TaaSearchParser::LocateMorph(tag, BFO.morphToHL.at(i), BFO.morphToHLIgnoreCase,
                                             BFO.morphToHLIgnoreDiacritics, PH.VolMorphCaseSensitive)) {
                hl = HitCodes(PH, u"\\uldb\\ulc1"_s, int((i + 6) % 15) + 1);
                break;
            }
        }
    }

    const QString lh = GlobalUtils::extractTagValue(T, u"lh"_s, true);
    const QString lemma = GlobalUtils::extractTagValue(T, u"l"_s, true);
    replacement.clear();
    QString textLink;  // the lemma shown in the morphology popup
    if (!lemma.isEmpty()) {
        const QString homograph = lh.isEmpty() ? QString() : u"\\f0\\fs20  ("_s + GlobalUtils::EscapeRTFSpecialChars(lh) + u')';
        // This is a further link embedded in the morphology link, with finished RTF as its "txt"
        // value. It is built even when the lemma itself is not shown, but goes out only with the
        // morphology field.
        textLink = u"|qv://*.*?txt={\\b\\fs20 "_s + GlobalUtils::UnicodeToRTF(_rcw(u"rc_lemma"_s)) + u":} \\fs28\\f"_s +
                   QString::number(PH.VerseIndex <= 23145 ? 2 : 1) + u"  "_s +
                   GlobalUtils::UnicodeToRTF(GlobalUtils::EscapeRTFSpecialChars(lemma)) + homograph;
        const bool greek = GlobalUtils::IsGreek(lemma);
        const bool hebrew = !greek && GlobalUtils::IsHebrew(lemma);
        const QString module = LinkModule(greek ? BFO.lemmaGModuleID : BFO.lemmaHModuleID);
        const QString safeLemma = EncodeLinkText(lemma);
        // Letters in neither script are shown unchanged instead of transliterated, and their link
        // goes to the Hebrew lemma module.
        if (BFO.lemtransl) {
            const QString letters = Translit::WordLetters(lemma);
            const QString translit =
                greek ? Translit::GreekToTransl(letters) : hebrew ? Translit::HebrewToTransl(letters) : lemma;
            const QString shown = FormatOr(BFO.lemtranslFormat, DefaultFormat(PH), GlobalUtils::EscapeRTFSpecialChars(translit));
            const QString popup = BFO.lemtranslCTRL ? u"&popup=2"_s : QString();
            const QString link = u"qv://"_s + module + u"?t="_s + safeLemma + u'&' + popup + u"|_IGNORE_|_LEMMA_"_s +
                                 safeLemma + u"|_LEMTRANSLIT_"_s + EncodeLinkText(translit) + u'|';
            const QString controls = u"\\ltrch\\f"_s + (BFO.lemtranslUseNBFont ? u"5"_s : u"1"_s) + u"\\cf12\\fs"_s +
                                     QString::number(BFO.lemtranslFontSize);
            replacement = RtfLinkField(link, FieldResult(controls, shown));
        }
        if (BFO.lemma) {
            const QString shown = FormatOr(BFO.lemmaFormat, DefaultFormat(PH),
                                           GlobalUtils::EscapeRTFSpecialChars(BFO.lemmaInstead.isEmpty() ? lemma : BFO.lemmaInstead));
            const int font = BFO.lemmaUseOrigFont ? (greek ? 2 : 3) : 1;
            const QString popup = BFO.lemmaCTRL ? u"&popup=2"_s : QString();
            const QString link =
                u"qv://"_s + module + u"?t="_s + safeLemma + u'&' + popup + u"|_IGNORE_|_LEMMA_"_s + safeLemma + u'|';
            const QString controls =
                u"\\ltrch\\f"_s + QString::number(font) + u"\\cf11\\fs"_s + QString::number(BFO.lemmaFontSize);
            // Put in front of the transliteration written above, while the morphology field is
            // appended below. The shown order is therefore lemma, transliteration, code, whichever
            // of them are switched on.
            replacement.prepend(RtfLinkField(link, FieldResult(controls, shown)));
        }
    }
    if (BFO.morph) {
        const QString shown = FormatOr(BFO.morphFormat, DefaultFormat(PH), GlobalUtils::EscapeRTFSpecialChars(shownCode));
        const QString popup = BFO.morphCTRL ? u"&popup=2"_s : QString();
        // The lemma's text link holds RTF of its own: the whole link is
        // escaped and its "txt" part decoded when the link is read.
        const QString link = EncodeLinkText(u"qv://"_s + GlobalUtils::UnicodeToRTF(BFO.morphModuleID) + u"?t="_s + code +
                                                u'&' + popup + u"|_IGNORE_"_s + textLink + u"|_MORPH_"_s + code + u'|',
                                            true);
        const QString controls = u"\\ltrch\\f4\\cf4\\fs"_s + QString::number(BFO.morphFontSize) + hl;
        replacement += RtfLinkField(link, FieldResult(controls, shown));
    }
}

// ---- Links with word data ----

void LinkToRtf(TParsingHelper& PH, const QString& T, QString& replacement)
{
    const TBibleFormatOptions& BFO = PH.BFO;
    // The word data is read from the link target: read from the whole tag,
    // the last value would take the closing quote with it.
    const QString href = GlobalUtils::extractTagValue(T, u"href"_s, true);
    QString origWord, lemma;
    std::optional<TOrigLng> script;
    const auto scriptOf = [](const QString& s) -> std::optional<TOrigLng> {
        if (GlobalUtils::IsGreek(s))
            return TOrigLng::Greek;
        if (GlobalUtils::IsHebrew(s))
            return TOrigLng::Hebrew;
        return std::nullopt;
    };
    if (BFO.origgloss || BFO.origtransl) {
        origWord = GlobalUtils::ExtractTagFromUrl(href, u"_ORIGWORD_"_s);
        // A paragraph code that has got into the value ends the word.
        if (const qsizetype par = origWord.indexOf(u"\\par"_s); par >= 0)
            origWord.truncate(par);
        script = scriptOf(origWord);
        lemma = GlobalUtils::ExtractTagFromUrl(href, u"_LEMMA_"_s);
    }

    // Cleared even when no gloss will be made; otherwise the closing tag could write the gloss of
    // an earlier link. The transliteration is cleared below for the same reason.
    t_link.FOrigGlosstagReplace.clear();
    const bool glossH = GeneralSetting(u"gloss.hebrew"_s);
    const bool glossG = GeneralSetting(u"gloss.greek"_s);
    if (BFO.origgloss && (glossH || glossG)) {
        const auto services = RenderServices();
        const auto dbApplies = [&](TOrigLng lng) {
            return GlossDbApplies(PH, lng, lng == TOrigLng::Hebrew ? glossH : glossG, *services);
        };
        QString strong;
        // Strong's numbers count only when the link has no lemma. If the word gave no script, the
        // first letter of the number supplies it, and the number is then replaced by its gloss
        // where the database applies.
        if (lemma.isEmpty()) {
            strong = GlobalUtils::ExtractTagFromUrl(href, u"_STRONG_"_s);
            if (!strong.isEmpty() && !script) {
                strong = GlobalUtils::StrToUpperU(strong);
                if (strong.startsWith(u'G'))
                    script = TOrigLng::Greek;
                else if (strong.startsWith(u'H'))
                    script = TOrigLng::Hebrew;
                if (script && dbApplies(*script))
                    strong = services->WordDbGloss(*script, strong, TGlossDic::Strongs, BFO.origglossFirstOnly);
            }
        }
        if ((!origWord.isEmpty() || !lemma.isEmpty() || !strong.isEmpty()) && script) {
            QString gloss;
            // The lemma is the preferred key, then the word as written. Without a database for the
            // script the word itself is shown.
            if (dbApplies(*script)) {
                gloss = !lemma.isEmpty()
                            ? services->WordDbGloss(*script, lemma, TGlossDic::Lemmas, BFO.origglossFirstOnly)
                            : services->WordDbGloss(*script, origWord, TGlossDic::Words, false);
            } else
                gloss = origWord;
            // With neither word nor lemma, the Strong's entry is all there is: its gloss from
            // above, or the bare number in capitals.
            if (origWord.isEmpty() && lemma.isEmpty())
                gloss = strong;
            const QString shown = FormatOr(BFO.origglossFormat, DefaultFormat(PH), GlobalUtils::EscapeRTFSpecialChars(gloss));
            const QString popup = BFO.origglossCTRL ? u"&popup=2"_s : QString();
            const QString module =
                LinkModule(*script == TOrigLng::Greek ? BFO.origglossGModuleId : BFO.origglossHModuleId);
            const QString link = u"qv://"_s + module + u"?t="_s + EncodeLinkText(lemma) + u'&' + popup +
                                 u"|_IGNORE_|_ORIGLANG_"_s + EncodeLinkText(origWord) + u"|_ORIGGLOSS_"_s +
                                 EncodeLinkText(gloss) + u"|_LEMMA_"_s + EncodeLinkText(lemma) + u'|';
            const QString controls = u"\\ltrch\\f"_s + (BFO.origglossUseNBFont ? u"5"_s : u"1"_s) + u"\\cf14\\fs"_s +
                                     QString::number(BFO.origglossFontSize);
            t_link.FOrigGlosstagReplace = RtfLinkField(link, FieldResult(controls, shown));
        }
    }

    t_link.FOrigTransLtagReplace.clear();
    // Taken from the word alone, since the script found above may come from a Strong's number,
    // which has no letters to transliterate.
    const std::optional<TOrigLng> wordScript = scriptOf(origWord);
    if (BFO.origtransl && wordScript) {
        const bool greek = *wordScript == TOrigLng::Greek;
        // A word split from running text brings its punctuation along.
        const QString letters = Translit::WordLetters(origWord);
        const QString translit = greek ? Translit::GreekToTransl(letters) : Translit::HebrewToTransl(letters);
        const QString shown = FormatOr(BFO.origtranslFormat, DefaultFormat(PH), GlobalUtils::EscapeRTFSpecialChars(translit));
        const QString popup = BFO.origtranslCTRL ? u"&popup=2"_s : QString();
        const QString module = LinkModule(greek ? BFO.lemmaGModuleID : BFO.lemmaHModuleID);
        const QString link = u"qv://"_s + module + u"?t="_s + EncodeLinkText(lemma) + u'&' + popup +
                             u"|_IGNORE_|_ORIGLANG_"_s + EncodeLinkText(origWord) + u"|_ORIGTRANSLIT_"_s +
                             EncodeLinkText(translit) + u"|_LEMMA_"_s + EncodeLinkText(lemma) + u'|';
        const QString controls = u"\\ltrch\\f"_s + (BFO.origtranslUseNBFont ? u"5"_s : u"1"_s) + u"\\cf13\\fs"_s +
                                 QString::number(BFO.origtranslFontSize);
        t_link.FOrigTransLtagReplace = RtfLinkField(link, FieldResult(controls, shown));
    }

    // Search hits among the link's word data.
    QString hl;
    if (!BFO.morphToHL.isEmpty()) {
        QStringList withLemma, alone;
        // A link may carry up to six sets of data, marked _MORPH_, _MORPH2_ up to _MORPH6_. An
        // empty number is skipped without ending the search, so gaps do no harm.
        for (int k = 1; k <= 6; ++k) {
            const QString n = k == 1 ? QString() : QString::number(k);
            const QString m = GlobalUtils::ExtractTagFromUrl(href, u"_MORPH"_s + n + u'_');
            if (m.isEmpty())
                continue;
            const QString l = GlobalUtils::ExtractTagFromUrl(href, u"_LEMMA"_s + n + u'_');
            withLemma << (l.isEmpty() ? m : m + u" l=\""_s + l + u'"');
            alone << m;
        }
        // Gives the index of the first search term that matches one of the values, or -1. Each
        // value is dressed up as a "WT" tag, because LocateMorph compares tags.
        const auto firstHit = [&](const QStringList& values) -> int {
            for (qsizetype i = 0; i < BFO.morphToHL.size(); ++i)
                for (const QString& v : values)
                    if (TaaSearchParser::LocateMorph(u"<WT"_s + v + u'>', BFO.morphToHL.at(i), BFO.morphToHLIgnoreCase,
                                                     BFO.morphToHLIgnoreDiacritics, PH.VolMorphCaseSensitive))
                        return int(i);
            return -1;
        };
        if (const int i = firstHit(withLemma); i >= 0)
            hl = HitCodes(PH, u"\\uldb\\ulc1"_s, (i + 1) % 15 + 1);
        if (const int i = firstHit(alone); i >= 0)
            hl = HitCodes(PH, u"\\uldb\\ulc1"_s, (i + 1) % 15 + 1);
    }
    // Runs last, so a Strong's hit replaces the colour of a morphology hit. Terms are tried in
    // order: term 0 gets palette index 2 and term 14 wraps round to 1.
    if (!BFO.strongToHL.isEmpty()) {
        QStringList strongs;
        for (int k = 1; k <= 6; ++k) {
            const QString s =
                GlobalUtils::ExtractTagFromUrl(href, u"_STRONG"_s + (k == 1 ? QString() : QString::number(k)) + u'_');
            if (!s.isEmpty())
                strongs << s;
        }
        bool found = false;
        for (qsizetype i = 0; i < BFO.strongToHL.size() && !found; ++i) {
            for (const QString& s : strongs) {
                if (s.compare(BFO.strongToHL.at(i), Qt::CaseInsensitive) == 0) {
                    hl = HitCodes(PH, u"\\uldb\\ulc4"_s, int((i + 1) % 15) + 1);
                    found = true;
                    break;
                }
            }
        }
    }

    // Two groups stay open here, the field and its result, so the text up to "/a" becomes the
    // link's visible part. The final blank ends the last control word and is not shown.
    replacement = u"{\\field{\\*\\fldinst HYPERLINK \""_s + EncodeLinkText(href) + u"\"}{\\fldrslt"_s + hl + u' ';
    ++t_link.open;
}

bool LinkEndToRtf(QString& replacement)
{
    if (t_link.open <= 0)
        return false;
    --t_link.open;
    // The braces close the result and then the field. The pending fields follow outside it, as
    // they are links of their own: first the transliteration, then the gloss.
    replacement = u"}}"_s + t_link.FOrigTransLtagReplace + t_link.FOrigGlosstagReplace;
    t_link.FOrigTransLtagReplace.clear();
    t_link.FOrigGlosstagReplace.clear();
    return true;
}
