#include "qvWordStudy.h"

#include "qvBibleView.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemDictionary.h"
#include "qvMemIniFile.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvQtColors.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRichWalk.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvRvBookUtil.h"
#include "qvScripts.h"
#include "qvSQLFunctions.h"
#include "qvSubjectIndex.h"
#include "qvSystem.h"
#include "qvTextFormats.h"
#include "qvTransliteration.h"
#include "qvURLs.h"
#include "qvVerseMarks.h"
#include "qvVolume.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextEdit>

#include <algorithm>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

// The views share this one object, so a run started in one view keeps the others from starting
// theirs.
TWordStudy g_WordStudy;

// ---- The guard ----

bool TWordStudy::TryStartBusy()
{
    // A failed exchange writes the current value into expected, so it is set afresh on each call.
    // Of two callers at the same moment exactly one gets true.
    int expected = 0;
    return FLockWord.compare_exchange_strong(expected, 1);
}

// Clears the word whoever took it, so it is for the holder alone to call.
void TWordStudy::ResetBusy() { FLockWord.exchange(0); }

// The answer may be out of date at once; to take the guard use TryStartBusy and its result.
bool TWordStudy::IsBusy() const { return FLockWord.load() == 1; }

// ---- Hashes ----

quint32 WordStudyHash::HashInt(qint32 value)
{
    // The cast to unsigned keeps the shifts well defined for negative values. Bytes go lowest
    // first on every machine: 258 is hashed as 02 01 00 00.
    const quint32 v = quint32(value);
    const unsigned char bytes[4] = {uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24)};
    return HashBytes(bytes, sizeof bytes);
}

quint32 WordStudyHash::HashWStr(const QString& text)
{
    // Each UTF-16 unit gives two bytes, low one first, so "A" becomes 41 00 and a Greek alpha
    // (U+03B1) B1 03. The hash does not depend on the machine's byte order.
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return HashBytes(bytes);
}

// ---- Services ----

namespace {

TServiceSlot<TWordStudyServices>& Slot()
{
    // Built on first use, so it is ready even when a static object of another unit asks for it
    // during start-up.
    static TServiceSlot<TWordStudyServices> slot;
    return slot;
}

}  // namespace

// The caller's shared pointer keeps its set of services alive while it works, even if another set
// is bound meanwhile.
std::shared_ptr<const TWordStudyServices> WordStudyServices() { return Slot().Get(); }
void BindWordStudyServices(TWordStudyServices services) { Slot().Bind(std::move(services)); }
TScopedWordStudyServices::TScopedWordStudyServices(TWordStudyServices services)
    : TScopedServices(Slot(), std::move(services))
{
}

// ---- Options ----

TWordStudyOptions TWordStudyOptions::Read(const TMemIniFile* ini, const QString& section, bool interlinear)
{
    // Without an ini file the defaults of the structure stand.
    TWordStudyOptions o;
    if (!ini)
        return o;
    // In an interlinear view the Strong's switch is read from "dbv.strongs.int", while its Ctrl
    // setting still comes from "dbv.strongs.ctrl".
    const QString suffix = interlinear ? u".int"_s : QString();
    // Whether a section is on and whether it shows on hover are set for the
    // column text apart (their ".int" keys decide there); the order of the
    // sections and the sections kept for Ctrl are one setting for every
    // kind of view, as the options pages write them.
    const auto modeBool = [&](const QString& key, bool def) { return ini->ReadBool(section, key + suffix, def); };
    const auto sharedBool = [&](const QString& key, bool def) { return ini->ReadBool(section, key, def); };
    o.order = ini->ReadString(section, u"dbv.word.popup.order"_s, o.order);
    o.origWord = modeBool(u"dbv.origword.popup"_s, true);
    o.origWordCtrl = sharedBool(u"dbv.origword.ctrl"_s, false);
    // The position in this table is the section digit less 2: "strongs" at index 3 is section 5.
    // Shown() is called with these indexes, so the order must not change.
    static const char* const names[6] = {"origtransl", "origgloss", "morph", "strongs", "lemma", "lemtransl"};
    for (int i = 0; i < 6; ++i) {
        const QString base = u"dbv."_s + QLatin1String(names[i]);
        o.feature[i] = modeBool(base, true);
        // The gloss (index 1) is the one feature shown on hover by default; the others wait for a
        // word study or a setting.
        o.popup[i] = modeBool(base + u".instead.popup"_s, i == 1);
        o.ctrl[i] = sharedBool(base + u".ctrl"_s, false);
    }
    o.stats = ini->ReadBool(section, u"dbv.word.popup.stats"_s, true);
    o.lookup = ini->ReadBool(section, u"dbv.lookup"_s, false);
    o.lookupCtrl = ini->ReadBool(section, u"dbv.lookup.ctrl"_s, false);
    o.lookupAll = ini->ReadBool(section, u"dbv.lookup.all"_s, false);
    o.lookupLemma = ini->ReadBool(section, u"dbv.lookup.lemma"_s, true);
    o.lookupSame = ini->ReadBool(section, u"dbv.lookup.same"_s, true);
    o.statsSortMethod = ini->ReadInteger(section, u"dbv.stats.sortmethod"_s, 1);
    o.wordStudy = ini->ReadBool(section, u"dbv.word.study"_s, false);
    return o;
}

TWordStudyDictionaries TWordStudyDictionaries::Of(const TVolume* vol)
{
    TWordStudyDictionaries d;
    if (vol) {
        d.morph = vol->GetMorphDct();
        d.strongsH = vol->GetStrongsHDct();
        d.strongsG = vol->GetStrongsGDct();
        d.lemmaH = vol->GetLemmaHDct();
        d.lemmaG = vol->GetLemmaGDct();
    }
    return d;
}

// ---- Stage 1: the entries ----

namespace {

// A tag can carry up to six sets of values for one word; group 1 has no digit in its tag names.
constexpr int kGroups = 6;
// A text link whose text is the marker that RenderWordStudyRecords recognises and draws as a break
// instead of as words.
const QString kThickLine = u"qv://*.*?txt=_THICK_LINE_"_s;

// The tag name of group g: "_STRONG_", "_STRONG2_" ... "_STRONG6_".
QString GroupTag(QStringView name, int g)
{
    return u'_' + name.toString() + (g == 1 ? QString() : QString::number(g)) + u'_';
}

// The font of a text by its script.
QString FontCode(const QString& s)
{
    // A text that passes both tests gets the Hebrew font, since Hebrew is asked first. Other
    // scripts get no code and keep the font in force.
    if (GlobalUtils::IsHebrew(s))
        return u"\\f2"_s;
    if (GlobalUtils::IsGreek(s))
        return u"\\f1"_s;
    return QString();
}

// The font with the size of an original word.
QString FontCodeWithSize(const QString& s)
{
    // RTF counts sizes in half points: 28 is 14 point, 24 is 12 and 20 is 10.
    if (GlobalUtils::IsHebrew(s))
        return u"\\f2\\fs28"_s;
    if (GlobalUtils::IsGreek(s))
        return u"\\f1\\fs24"_s;
    return u"\\fs20"_s;
}

// A text of a module or the reader put into the rich text of an entry.
QString RtfText(const QString& s) { return GlobalUtils::EscapeRTFSpecialChars(s); }

// Escaping comes first; afterwards it would also escape the backslashes of the codes that
// UnicodeToRTF writes.
QString Caption(const QString& key) { return GlobalUtils::UnicodeToRTF(RtfText(_rcw(key))); }

// The rich text of a "txt=" value, written so that the link parser gives it
// back as it is: its own separators and "%", "+" escaped.
QString TextLink(const QString& rtf)
{
    // One pass over the source, so the "%" of an escape just written is not escaped again:
    // "a+b=50%" becomes "a%2Bb%3D50%25".
    QString v;
    v.reserve(rtf.size() + 16);
    for (const QChar c : rtf) {
        switch (c.unicode()) {
        case u'%': v += u"%25"_s; break;
        case u'+': v += u"%2B"_s; break;
        case u'&': v += u"%26"_s; break;
        case u'=': v += u"%3D"_s; break;
        case u'#': v += u"%23"_s; break;
        case u'|': v += u"%7C"_s; break;
        default: v += c;
        }
    }
    return u"qv://*.*?txt="_s + v;
}

// "{\b\fs20 caption:} font text": the original word and the homonym.
QString WordEntry(const QString& key, const QString& font, const QString& text)
{
    // The braces end the bold type with the caption, and the font code after them applies to the
    // text alone.
    return TextLink(u"{\\b\\fs20 "_s + Caption(key) + u":} "_s + font + u' ' + RtfText(text));
}

// "{\b\fs20 caption:} font\fs24 text": transliterations, Strong's and lemmas.
QString HeaderEntry(const QString& key, const QString& font, const QString& text)
{
    return TextLink(u"{\\b\\fs20 "_s + Caption(key) + u":} "_s + font + u"\\fs24 "_s + RtfText(text));
}

QString GlossEntry(const QString& text)
{
    return TextLink(u"{\\b\\fs20 "_s + Caption(u"rc_origgloss"_s) + u":} \\f0\\fs20 "_s + RtfText(text));
}

QString DictionaryEntry(const QString& dict, const QString& topic)
{
    // The topic is encoded for the link, the dictionary name is put in as it is.
    return u"qv://"_s + dict + u"?t="_s + GlobalUtils::EncodeUrlValW_QV(topic);
}

QString Transliteration(const QString& word)
{
    // An empty result means neither script; Lemma and Homonym then add no entry for it.
    if (GlobalUtils::IsGreek(word))
        return Translit::GreekToTransl(Translit::WordLetters(word));
    if (GlobalUtils::IsHebrew(word))
        return Translit::HebrewToTransl(Translit::WordLetters(word));
    return QString();
}

bool DbReady(const TRenderServices& rs, TOrigLng lng)
{
    // The functions themselves are tested before they are called, as a set of services may leave
    // them unset. A database counts only when it is both loaded and ready.
    return rs.WordDbLoaded && rs.WordDbReady && rs.WordDbLoaded(lng) && rs.WordDbReady(lng);
}

// Writes the entries of the chosen sections into out. It keeps references to its input and output,
// so both must outlive it, and it holds one set of services from construction on, so that all
// sections of a word use the same ones.
class TSectionBuilder {
public:
    TSectionBuilder(const TWordStudyInput& in, TWordStudySections& out)
        : in(in), out(out), rs(RenderServices()), ws(WordStudyServices())
    {
    }

    void Run(int digit);

private:
    QString Value(QStringView name, int g = 1) const
    {
        // A missing tag gives an empty string, which the sections take as no value in that group.
        return GlobalUtils::ExtractTagFromUrl(in.tag, GroupTag(name, g));
    }
    // Section switches: index 0 = section 2.
    bool Shown(int i) const
    {
        const TWordStudyOptions& o = in.options;
        // A feature that is on but not meant for hover appears in a word study only. One kept for
        // Ctrl needs in.ctrl, which RunWordStudy sets for every word study.
        return o.feature[i] && (o.popup[i] || in.wordStudy) && (in.ctrl || !o.ctrl[i]);
    }
    void Add(const QString& entry) { out.entries.append(entry); }

    void Original();
    void WordTransliteration();
    void Gloss();
    // Sections 4..7: one builder per group, a thick line before group g
    // when group g - 1 added anything.
    void Groups(const std::function<bool(int g)>& group);
    bool Morphology(int g);
    bool Strongs(int g);
    bool Lemma(int g, bool translit);
    bool Homonym(int g, bool translit);
    bool LemmaTransliteration(int g);
    QStringList DbWordField(TWordDbField field) const;

    const TWordStudyInput& in;
    TWordStudySections& out;
    std::shared_ptr<const TRenderServices> rs;
    std::shared_ptr<const TWordStudyServices> ws;
};

void TSectionBuilder::Run(int digit)
{
    switch (digit) {
    case 1: Original(); break;
    case 2: WordTransliteration(); break;
    case 3: Gloss(); break;
    case 4:
        if (Shown(2))
            Groups([this](int g) { return Morphology(g); });
        break;
    case 5:
        if (Shown(3))
            Groups([this](int g) { return Strongs(g); });
        break;
    case 6:
        if (Shown(4))
            Groups([this](int g) {
                // The lemma goes into a variable first so that the homonym is built as well;
                // "Lemma(...) || Homonym(...)" would skip the homonym whenever a lemma was added.
                const bool lemma = Lemma(g, false);
                return Homonym(g, false) || lemma;
            });
        break;
    case 7:
        if (Shown(5)) {
            // Two passes over the groups: first transliterations worked out from lemmas and
            // homonyms, then those the tag gives ready made.
            Groups([this](int g) {
                const bool lemma = Lemma(g, true);
                return Homonym(g, true) || lemma;
            });
            Groups([this](int g) { return LemmaTransliteration(g); });
        }
        break;
    default: break;
    }
}

void TSectionBuilder::Original()
{
    // Section 1 has switches of its own and does not go through Shown().
    if (in.options.origWord && (in.ctrl || !in.options.origWordCtrl)) {
        Add(WordEntry(u"rc_word"_s, FontCodeWithSize(out.trimmedOrigWord), out.origWord));
        // Without an original word in the tag the entry only repeats the text under the pointer.
        // RunWordStudy compares this count with the number of records: one record and one echo
        // means no popup on hover.
        if (GlobalUtils::ExtractTagFromUrl(in.tag, u"_ORIGWORD_"_s).isEmpty())
            ++out.echoes;
    }
}

void TSectionBuilder::WordTransliteration()
{
    if (!Shown(0))
        return;
    const QString& w = out.trimmedOrigWord;
    // Both entries can appear: one worked out from the letters, one given in the tag.
    if (GlobalUtils::IsHebrew(w) || GlobalUtils::IsGreek(w))
        Add(HeaderEntry(u"rc_origtransl"_s, FontCode(w), Transliteration(w)));
    const QString given = GlobalUtils::ExtractTagFromUrl(in.tag, u"_ORIGTRANSLIT_"_s);
    if (!given.isEmpty())
        Add(HeaderEntry(u"rc_origtransl"_s, FontCode(given), given));
}

void TSectionBuilder::Gloss()
{
    const TWordStudyOptions& o = in.options;
    // Low memory in either language is enough, whatever the language of this word.
    const bool lowMemory =
        rs->WordDbLowMemory && (rs->WordDbLowMemory(TOrigLng::Hebrew) || rs->WordDbLowMemory(TOrigLng::Greek));
    // The hover switch is left out here because the next test offers other ways to pass.
    const bool base = o.feature[1] && (in.ctrl || !o.ctrl[1]);
    // On hover the gloss stands in for the word databases' own popups while
    // they are in low-memory mode (an interlinear view shows it in place).
    if (base && (o.popup[1] || in.wordStudy || (lowMemory && !in.interlinear))) {
        // The key is the word itself if it is Greek or Hebrew, else the lemma, else the Strong's
        // number, and dic tells the database which of the three it gets.
        QString key;
        TGlossDic dic = TGlossDic::Words;
        std::optional<TOrigLng> lng;
        const QString& w = out.trimmedOrigWord;
        const QString lemma = Value(u"LEMMA");
        if (GlobalUtils::IsHebrew(w) || GlobalUtils::IsGreek(w)) {
            key = w;
            lng = GlobalUtils::IsHebrew(w) ? TOrigLng::Hebrew : TOrigLng::Greek;
        } else if (!lemma.isEmpty()) {
            key = lemma;
            dic = TGlossDic::Lemmas;
            if (GlobalUtils::IsHebrew(lemma))
                lng = TOrigLng::Hebrew;
            else if (GlobalUtils::IsGreek(lemma))
                lng = TOrigLng::Greek;
        } else {
            // Upper case makes "g25" count as Greek. A number without a letter leaves the language
            // open and adds no gloss.
            key = Value(u"STRONG").toUpper();
            dic = TGlossDic::Strongs;
            if (key.startsWith(u'H'))
                lng = TOrigLng::Hebrew;
            else if (key.startsWith(u'G'))
                lng = TOrigLng::Greek;
        }
        if (lng && !key.isEmpty()) {
            // Until the database is ready the entry shows the key itself in place of a gloss.
            QString gloss = key;
            if (DbReady(*rs, *lng) && rs->WordDbGloss)
                gloss = rs->WordDbGloss(*lng, key, dic, false);
            Add(GlossEntry(gloss));
        }
    }
    // The gloss in the tag comes in addition to the one from the database, and goes by the
    // ordinary switches.
    if (Shown(1)) {
        const QString given = GlobalUtils::ExtractTagFromUrl(in.tag, u"_ORIGGLOSS_"_s);
        if (!given.isEmpty())
            Add(GlossEntry(given));
    }
}

void TSectionBuilder::Groups(const std::function<bool(int g)>& group)
{
    // With values in group 1 only, its entries are followed by one line, put in before group 2,
    // which parts them from the next section. Groups 3 to 6 then add no more lines, since group 2
    // was empty.
    bool previousAdded = false;
    for (int g = 1; g <= kGroups; ++g) {
        if (g > 1 && previousAdded)
            Add(kThickLine);
        previousAdded = group(g);
    }
}

bool TSectionBuilder::Morphology(int g)
{
    const QString value = Value(u"MORPH", g);
    if (value.isEmpty())
        return false;
    // The value is used as the topic name in the volume's morphology dictionary, or in "[morph]"
    // when it names none.
    Add(DictionaryEntry(in.dicts.morph.isEmpty() ? u"[morph]"_s : in.dicts.morph, value));
    return true;
}

QStringList TSectionBuilder::DbWordField(TWordDbField field) const
{
    // Looks the word up by its own spelling, so it needs Greek or Hebrew letters; an English word
    // yields an empty list.
    const QString& w = out.trimmedOrigWord;
    std::optional<TOrigLng> lng;
    if (GlobalUtils::IsHebrew(w))
        lng = TOrigLng::Hebrew;
    else if (GlobalUtils::IsGreek(w))
        lng = TOrigLng::Greek;
    if (!lng || !DbReady(*rs, *lng) || !ws->WordDbWordField)
        return {};
    return ws->WordDbWordField(*lng, w, field);
}

bool TSectionBuilder::Strongs(int g)
{
    const QString value = Value(u"STRONG", g);
    QStringList numbers;
    // The database is asked in group 1 alone, and only when the tag has no number there. It knows
    // the word but no groups, so asking for each would repeat its numbers.
    if (g == 1 && value.isEmpty())
        numbers = DbWordField(TWordDbField::Strongs);
    if (!value.isEmpty())
        numbers.append(value);
    for (const QString& number : std::as_const(numbers)) {
        if (number.isEmpty())
            continue;
        // Only an upper-case "H" names the Hebrew dictionary here.
        QString dict = number.startsWith(u'H') ? in.dicts.strongsH : in.dicts.strongsG;
        if (dict.isEmpty())
            dict = u"[strong]"_s;
        // Each number gives two entries: a line with the number itself, then its topic in the
        // dictionary.
        Add(HeaderEntry(u"rc_strongs"_s, u"\\f3"_s, number));
        Add(DictionaryEntry(dict, number));
    }
    return !numbers.isEmpty();
}

bool TSectionBuilder::Lemma(int g, bool translit)
{
    // Three sources in turn: the tag, the lemma of the Strong's number in the same group, and for
    // group 1 the word database. A later one is asked only if those before it gave nothing.
    QString value = Value(u"LEMMA", g);
    if (value.isEmpty() && in.strongsToLemma) {
        const QString strong = Value(u"STRONG", g);
        if (!strong.isEmpty())
            value = in.strongsToLemma(strong);
    }
    QStringList lemmas;
    if (g == 1 && value.isEmpty())
        lemmas = DbWordField(TWordDbField::Lemma);
    if (!value.isEmpty())
        lemmas.append(value);
    bool added = false;
    for (const QString& lemma : std::as_const(lemmas)) {
        if (lemma.isEmpty())
            continue;
        added = true;
        // LemmaPopupInfo: the dictionary, font and transliteration by script.
        const bool hebrew = GlobalUtils::IsHebrew(lemma);
        QString dict = hebrew ? in.dicts.lemmaH : in.dicts.lemmaG;
        if (dict.isEmpty())
            dict = u"[lemma]"_s;
        const QString font = FontCode(lemma);
        if (!translit) {
            Add(HeaderEntry(u"rc_lemma"_s, font, lemma));
            Add(DictionaryEntry(dict, lemma));
        } else if (const QString t = Transliteration(lemma); !t.isEmpty()) {
            Add(HeaderEntry(u"rc_lemtransl"_s, font, t));
        }
    }
    return added;
}

bool TSectionBuilder::Homonym(int g, bool translit)
{
    const QString value = Value(u"LEMHOM", g);
    if (value.isEmpty())
        return false;
    if (!translit) {
        // A homonym is shown as text alone, with no dictionary entry after it as a lemma has.
        Add(WordEntry(u"rc_lemma_hom"_s, FontCodeWithSize(value), value));
    } else if (const QString t = Transliteration(value); !t.isEmpty()) {
        Add(HeaderEntry(u"rc_lemhomtransl"_s, FontCode(value), t));
    }
    return true;
}

bool TSectionBuilder::LemmaTransliteration(int g)
{
    const QString value = Value(u"LEMTRANSLIT", g);
    if (value.isEmpty())
        return false;
    // Taken from the tag as it stands, whereas Lemma() works its transliteration out from the
    // letters.
    Add(HeaderEntry(u"rc_lemtransl"_s, FontCode(value), value));
    return true;
}

}  // namespace

namespace {

// The tag names the original word, Strong's numbers, morphology or lemmas
// of its run.
bool HasWordData(const QString& tag)
{
    // Names without a closing underscore match every group: "_STRONG" finds both "_STRONG_" and
    // "_STRONG2_". The names that end in one have no numbered forms.
    static const QStringView kWordData[] = {u"_ORIGWORD_", u"_STRONG", u"_MORPH", u"_LEMMA", u"_LEMHOM",
                                            u"_LEMTRANSLIT", u"_ORIGTRANSLIT_", u"_ORIGGLOSS_"};
    for (QStringView marker : kWordData)
        if (tag.contains(marker))
            return true;
    return false;
}

}  // namespace

// Returns the tag with the Strong's numbers that follow the word added as its groups. For "loved",
// a blank and links to G25 and G26 it gains "_STRONG_G25|_STRONG2_G26|". A tag that already has
// word data, or a word that is not the last of its run, comes back unchanged.
QString TagWithTheWordsNumbers(const QString& tag, const QList<TRichItem>& items, int index, int offset)
{
    // A Bible tagged with Strong's numbers draws them as links of their own
    // right after the word ("loved", then "G25"); the word's run knows none.
    if (HasWordData(tag) || index < 0 || index >= items.size())
        return tag;
    // Only the last word of a run is the one the numbers follow.
    const QString text = items.at(index).text();
    // Moves to the end of the word under the offset. In "God so loved" an offset in "so" leaves
    // letters behind it and the tag stays as it is; one in "loved" leaves none and the search goes
    // on.
    qsizetype end = std::max(0, offset);
    while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end).isMark()))
        ++end;
    if (std::any_of(text.cbegin() + std::min(end, text.size()), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        return tag;
    QString out = tag;
    int group = 0;
    for (qsizetype i = index + 1; i < items.size() && group < kGroups; ++i) {
        const TRichItem& next = items.at(i);
        // A number on the next line belongs to other text.
        if (!next.isText() || next.startsLine())
            break;
        const QString nextTag = next.tag();
        const QString number =
            nextTag.contains(u"qv://"_s) ? GlobalUtils::ExtractTagFromUrl(nextTag, u"_STRONG_"_s) : QString();
        // The first run that is neither blank nor a numbered link ends the search, so numbers of a
        // later word are not taken.
        if (number.isEmpty()) {
            if (next.text().trimmed().isEmpty())
                continue;  // the blank between the word and its number
            break;
        }
        // Counted for numbers found, not for items passed, so blanks leave no gaps between the
        // groups.
        ++group;
        // Without the separator the new field would run into the last value of the tag.
        if (!out.isEmpty() && !out.endsWith(u'|'))
            out += u'|';
        out += GroupTag(u"STRONG", group) + number + u'|';
    }
    return out;
}

QString WordStudyItemText(const QString& tag, const QString& text, int offset)
{
    // A run with word data stands for one word and is taken whole.
    if (HasWordData(tag))
        return text;
    // Apostrophes and hyphens count as letters, so "don't" and "well-known" stay in one piece.
    const auto inWord = [&](qsizetype i) {
        const QChar c = text.at(i);
        return c.isLetterOrNumber() || c.isMark() || c == u'\'' || c == u'\u2019' || c == u'-';
    };
    if (offset < 0 || offset >= text.size() || !inWord(offset))
        return {};
    // The range runs from the first letter up to, not including, the end. In "In the beginning"
    // offset 4 widens to 3 and 6 and gives "the".
    qsizetype from = offset, to = offset + 1;
    while (from > 0 && inWord(from - 1))
        --from;
    while (to < text.size() && inWord(to))
        ++to;
    return text.mid(from, to - from);
}

bool IsBareNumber(const QString& tag, const QString& text)
{
    if (HasWordData(tag))
        return false;  // a word whatever it reads
    // " 25 " is a number; "3a" is not, and neither is blank text, for which all_of alone would
    // answer true.
    const QString t = text.trimmed();
    return !t.isEmpty() && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); });
}

TWordStudySections BuildWordStudySections(const TWordStudyInput& in)
{
    TWordStudySections out;
    out.origWord = GlobalUtils::ExtractTagFromUrl(in.tag, u"_ORIGWORD_"_s);
    // A run without an original word is studied by its visible text.
    if (out.origWord.isEmpty())
        out.origWord = in.itemText;
    // The full word is what the reader sees; the part before "\par" is used for script tests and
    // database lookups, which a second paragraph would upset. It has to be set before the builder
    // runs.
    out.trimmedOrigWord = out.origWord;
    if (const qsizetype par = out.origWord.indexOf(u"\\par"_s); par >= 0)
        out.trimmedOrigWord = out.origWord.left(par);

    TSectionBuilder builder(in, out);
    // An order of "251" runs section 2, then 5, then 1. Digits left out switch a section off, and
    // other characters are passed over.
    for (const QChar c : in.options.order)
        if (c >= u'1' && c <= u'7')
            builder.Run(c.unicode() - u'0');

    // Statistics go by the Strong's number where there is one, so G25 is both word and pattern.
    // Otherwise a lemma x gives the pattern "m/x@*". With neither, both stay empty and no
    // statistics are asked for.
    if (in.options.stats) {
        const QString strong = GlobalUtils::ExtractTagFromUrl(in.tag, u"_STRONG_"_s);
        if (!strong.isEmpty()) {
            out.statsWord = strong;
            out.statsPattern = strong;
        } else {
            out.statsWord = GlobalUtils::ExtractTagFromUrl(in.tag, u"_LEMMA_"_s);
            if (!out.statsWord.isEmpty())
                out.statsPattern = u"m/"_s + out.statsWord + u"@*"_s;
        }
    }
    return out;
}

// ---- Stage 2: the records ----

TWordStudyRecords::TWordStudyRecords() = default;
// Cropped records point at dictionaries this object owns, so the records may be used only as long
// as it lives.
TWordStudyRecords::~TWordStudyRecords() = default;

void TWordStudyRecords::Add(const QString& urlOrTag, const TURLData& link)
{
    RenderRec rec;
    rec.md = link.GetModule();
    rec.tid = link.GetTopicID();
    rec.Anchor = link.GetAnchor();
    rec.Anchor2 = link.GetAnchor2();
    if (urlOrTag.contains(u"_STRONG_IN_ORIG_"_s))
        rec.ExtraMsg = _rcw(u"rc_strong_in_orig"_s);
    if (urlOrTag.contains(u"_STRONG_SAME_AS_PREV_"_s))
        rec.ExtraMsg = _rcw(u"rc_strong_same_as_prev"_s);
    // Comes last so that the text of a text link replaces a message set above.
    if (link.GetIsTextLink())
        rec.ExtraMsg = link.GetTextRTF();
    // Cropping needs a module and both ends. If it fails, the record keeps the whole topic.
    if (rec.md && !rec.Anchor.isEmpty() && !rec.Anchor2.isEmpty()) {
        int newTid = 0;
        std::unique_ptr<TMemDictionary> tmp;
        if (CropTopic(rec.md, rec.tid, newTid, tmp, rec.Anchor2, rec.Anchor, CropStyles)) {
            // The source is noted before it is overwritten: the temporary dictionary is new each
            // time, so WordStudyCacheId needs the original module and topic.
            rec.srcMd = rec.md;
            rec.srcTid = rec.tid;
            rec.md = tmp.get();
            rec.tid = newTid;
            rec.FreeAtEnd = true;
            // Moving the pointer does not move the dictionary, so rec.md stays valid.
            FOwned.push_back(std::move(tmp));
        }
    }
    FRecs.push_back(std::move(rec));
}

void TWordStudyRecords::AddPopupUrl(const QString& url, const QString& iniSection)
{
    const IURLData link = ParseQvUrl(url, nullptr, iniSection);
    // Entries that do not parse, or do not lead to a popup in a book, are dropped without a word.
    if (link->GetValid() && link->GetIsBookLink() && link->GetPopup())
        Add(url, *link);
}

void TWordStudyRecords::AddTagLinks(const QString& tag, const QString& iniSection)
{
    if (!tag.contains(u"qv://"_s))
        return;
    // The first link decides for the whole tag; once it passes, the rest are added with it.
    const IURLsData links = ParseQvURLs(tag, nullptr, iniSection);
    if (links.isEmpty() || !links.first()->GetValid() || !links.first()->GetPopup() ||
        !links.first()->GetIsBookLink())
        return;
    for (const IURLData& link : links)
        Add(tag, *link);
}

void TWordStudyRecords::AddTopic(TModule* md, int tid)
{
    RenderRec rec;
    // The module is borrowed, not owned, and must outlive the records.
    rec.md = md;
    rec.tid = tid;
    FRecs.push_back(std::move(rec));
}

bool CropTopic(TModule* md, int tid, int& newTid, std::unique_ptr<TMemDictionary>& tmpMd, const QString& anchor2,
               const QString& anchor, const std::shared_ptr<TRichStyleSheet>& styles)
{
    // The outputs are cleared first and filled at the very end, so a false result leaves topic 0
    // and no dictionary.
    newTid = 0;
    tmpMd.reset();
    if (!md)
        return false;
    // A document stands in for the hidden editor: nothing is shown, and the
    // RTF writer needs no layout.
    TRichDoc doc(std::make_shared<TRichStyleSheet>(styles ? *styles : *RvBookUtil::NewBookStyleSheet()));
    if (!RvBookUtil::RenderTopic(doc, doc.root(), tid, md, TRenderTopicOptions{}))
        return false;
    // Without the anchors the whole topic is shown: more than asked, but
    // what the author linked to.
    RVCropBetweenCheckpoints(doc, anchor, anchor2);
    const QByteArray rtf = TRtfWriter::write(doc);
    auto dict = std::make_unique<TMemDictionary>();
    // Latin-1 maps each byte of the RTF to one character, so nothing is lost. A topic number of 0
    // means that nothing was added.
    const int id = dict->AddTopic(md->GetTopicSubject(tid), QString::fromLatin1(rtf));
    if (id == 0)
        return false;
    newTid = id;
    tmpMd = std::move(dict);
    return true;
}

// ---- Stage 3 ----

quint32 WordStudyCacheId(const std::vector<RenderRec>& recs, bool shift, const QString& studyWord,
                         const QString& statsPattern, const QString& statsWord, int sortMethod,
                         const QString& volumeModuleId)
{
    using namespace WordStudyHash;
    quint32 id = 0;
    for (const RenderRec& r : recs) {
        // A cropped record counts by its source, or the same link would get a new id on every
        // hover.
        const TModule* md = r.FreeAtEnd ? r.srcMd : r.md;
        const int tid = r.FreeAtEnd ? r.srcTid : r.tid;
        const qint32 identity = md ? qint32(md->Serial() & 0xFFFFFFFFu) : 0;
        // The id so far is hashed again before the new parts are mixed in, which makes the order
        // count. Plain XOR would give the same result for records A, B and B, A.
        id = HashInt(tid) ^ HashInt(qint32(id)) ^ HashInt(identity);
        // The "#" keeps the two anchors apart: without it equal names would cancel out under XOR,
        // and swapped ones would give the same id.
        if (r.FreeAtEnd)
            id ^= HashWStr(r.Anchor) ^ HashWStr(u'#' + r.Anchor2);
        if (!r.ExtraMsg.isEmpty())
            id ^= HashWStr(r.ExtraMsg);
    }
    // Shift starts statistics on hover, so the same word with Shift needs an id of its own or the
    // tip would count as already shown.
    id ^= HashInt(shift ? 1 : 0);
    id ^= HashWStr(studyWord);
    id ^= HashWStr(statsPattern);
    id ^= HashWStr(statsWord);
    id ^= HashInt(sortMethod);
    id ^= HashWStr(volumeModuleId);
    // RunWordStudy widens this to 64 bits, so an id is not negative and can be told from a
    // negative CacheTID().
    return id;
}

namespace {

// The rich text of a text entry as the content of a fragment topic.
QByteArray TextEntryRtf(const QString& rtf)
{
    // toLatin1 cannot carry Greek or Hebrew, so UnicodeToRTF has to turn them into codes first.
    QByteArray stream = GlobalUtils::UnicodeToRTF(_GenESWORDHeader(QString())).toLatin1();
    stream += "\\fs20\\uc1 ";
    stream += GlobalUtils::UnicodeToRTF(rtf).toLatin1();
    // Done when all the text is in, so that groups left open by the header or the entry are closed
    // at the end.
    GlobalUtils::AppendMissingRTFBraces(stream);
    return stream;
}

}  // namespace

void RenderWordStudyRecords(TRichDoc& doc, const std::vector<RenderRec>& recs)
{
    // As RvBookUtil::RenderTopics, except that a text entry is rich text of
    // the program's making and is read as such.
    static const QString thick = u"_THICK_LINE_"_s;
    const QColor lineColor = ToQColor(GlobalSkins::AdjustBrightness(FromQColor(QColor(Qt::white)), 50));
    const TRichPart part = doc.root();
    const size_t n = recs.size();
    for (size_t i = 0; i < n; ++i) {
        const RenderRec& r = recs[i];
        // A record without a module is a text entry, and the marker text makes it a line instead.
        const bool isThick = !r.md && r.ExtraMsg == thick;
        if (r.md) {
            TRenderTopicOptions o;
            o.title = true;
            o.ExtraTopMsg = r.ExtraMsg;
            o.Normalize = true;
            o.ApplyDefaultFontsIfApply = true;
            o.ReplaceSELFlinks = true;
            RvBookUtil::RenderTopic(doc, part, r.tid, r.md, o);
        } else if (!isThick) {
            TRtfReader().read(TextEntryRtf(r.ExtraMsg), doc, part);
        }
        // The record before a thick line gets no break of its own, or two lines would be drawn
        // together. For A, line, B the widths are none after A, 4 for the line and 1 after B.
        const bool nextThick = i + 1 < n && !recs[i + 1].md && recs[i + 1].ExtraMsg == thick;
        if (!nextThick)
            doc.appendBreak(part, isThick ? 4 : 1, lineColor);
    }
    RVRemove_NOLINK_LinkItems(doc);
}

void AppendStatisticsHeading(TRichDoc& doc, const QString& statsWord)
{
    const TRichStyleSheet& sheet = doc.styles();
    // A style sheet may have fewer styles than these numbers call for: with 8 text styles, number
    // 9 falls back to 0.
    const auto text = [&](int no) { return no < sheet.textStyleCount() ? no : 0; };
    const auto para = [&](int no) { return no < sheet.paraStyleCount() ? no : 0; };
    const int style = GlobalUtils::IsGreek(statsWord) ? 5 : GlobalUtils::IsHebrew(statsWord) ? 6 : 7;
    doc.appendText(doc.root(), statsWord, text(style), para(1), TRichStart::NewParagraph);
    doc.appendText(doc.root(), _rcw(u"rc_statistics"_s), text(9), para(2), TRichStart::NewParagraph);
}

// ---- The view ----

QString TfmBibleView::StrongsToLemma(const QString& strong) const
{
    // The letter decides the language, in either case; a number without one gives no lemma.
    const bool hebrew = strong.startsWith(u'H') || strong.startsWith(u'h');
    const bool greek = strong.startsWith(u'G') || strong.startsWith(u'g');
    if (!hebrew && !greek)
        return QString();
    const auto rs = RenderServices();
    TModule* md = nullptr;
    if (m_currentVolume) {
        // The dictionary the Bible names has first claim. The bound service looks it up if there
        // is one, otherwise the global module list, which may not exist yet.
        const QString id = hebrew ? m_currentVolume->GetStrongsHDct() : m_currentVolume->GetStrongsGDct();
        if (!id.isEmpty())
            md = rs->GetModule ? rs->GetModule(id, mtDct) : (gModules ? gModules->GetModule(id, mtDct) : nullptr);
    }
    if (!md) {
        // The view's own choice stands for a Bible that names none.
        const auto& pick = hebrew ? rs->GetAStrongsHModule : rs->GetAStrongsGModule;
        if (pick)
            md = pick(m_iniSection);
    }
    // The cast gives null both for no module and for a dictionary of another kind, and the word
    // database then answers instead.
    if (const auto* strongs = dynamic_cast<const TStrongDictionary*>(md)) {
        const QString orig = strongs->GetOrigWord(strong, true);
        const QChar lead = hebrew ? u'H' : u'G';
        // An answer that begins with the letter of the language is a number rather than a word in
        // that script, so it is passed over.
        if (!orig.isEmpty() && !orig.startsWith(lead, Qt::CaseInsensitive))
            return orig;
    }
    const TOrigLng lng = hebrew ? TOrigLng::Hebrew : TOrigLng::Greek;
    const auto ws = WordStudyServices();
    if (DbReady(*rs, lng) && ws->WordDbLemmaOfStrong)
        return ws->WordDbLemmaOfStrong(lng, strong);
    return QString();
}

bool TfmBibleView::CropTopic(TModule* md, int tid, int& newTid, std::unique_ptr<TMemDictionary>& tmpMd,
                             const QString& anchor2, const QString& anchor)
{
    // The "::" picks the free function; without it the method would call itself.
    return ::CropTopic(md, tid, newTid, tmpMd, anchor2, anchor, m_doc ? m_doc->sharedStyles() : nullptr);
}

void TfmBibleView::WordStudyView(bool hover, QPoint screenPt)
{
    // A popup is a preview: whatever goes wrong while it is made goes to the
    // trace, never to the reader moving the pointer. A word study the reader
    // asked for goes the same way; the guard is free again either way.
    try {
        RunWordStudy(hover, screenPt);
    } catch (const std::exception& e) {
        debug(u"Word study not made: "_s + QString::fromUtf8(e.what()));
    }
}

void TfmBibleView::RunWordStudy(bool hover, QPoint screenPt)
{
    // The reader that sent the event goes before the view's main one.
    QTextEdit* sender = FsendReader ? FsendReader : static_cast<QTextEdit*>(reader);
    if (!sender)
        return;
    // 1. The item under the point, strictly.
    const QPoint client = sender->viewport()->mapFromGlobal(screenPt);
    // Adding the scroll positions turns viewport coordinates into document ones: 10 pixels down a
    // view scrolled by 500 is 510.
    const QPointF docPt(client.x() + sender->horizontalScrollBar()->value(),
                        client.y() + sender->verticalScrollBar()->value());
    const TRichDoc* doc = TRichDoc::of(sender->document());
    if (!doc)
        return;
    // An exact hit gives -1 beside the text, where a fuzzy one would name the nearest character.
    const int pos = doc->documentLayout()->hitTest(docPt, Qt::ExactHit);
    if (pos < 0)
        return;
    const auto at = VerseMarks::ItemAtPosition(*doc, pos);
    if (!at)
        return;
    // Kept in a variable because item below refers into this list.
    const QList<TRichItem> items = at->first.items();
    if (at->second < 0 || at->second >= items.size())
        return;
    const TRichItem& item = items.at(at->second);
    // Links have popups of their own; a verse number is not a word.
    if (!item.isText() || (hover && item.isLink()) || item.styleNo() == TS_VERSE_NUMBERS)
        return;
    const QString tag = item.tag();
    const TWordStudyOptions options =
        TWordStudyOptions::Read(Ini(), m_iniSection, m_currentViewType == vtInterlinear);

    TWordStudyRecords recs;
    // Has to be set before the first record is added, as cropping happens while adding.
    recs.CropStyles = m_doc ? m_doc->sharedStyles() : nullptr;
    // 2. The word's own links.
    recs.AddTagLinks(tag, m_iniSection);

    // 3. Keys.
    const bool ctrl = !hover || GlobalUtils::IsCtrlPressed();
    const bool shift = GlobalUtils::IsShiftPressed();

    // 4. The Bible of the word.
    m_currentHoverVolume = m_currentViewType == vtSingle ? m_currentVolume : ExtractVolumeFromURL(tag, nullptr);

    // 5. The sections. A run of plain text gives the word under the point,
    // not the whole run; nothing when the point is between words.
    const QString itemText = WordStudyItemText(tag, item.text(), pos - item.position());
    if (itemText.isEmpty() || IsBareNumber(tag, itemText))
        return;
    // A word study takes the Strong's numbers drawn after the word as the
    // word's own.
    const QString wordTag = hover ? tag : TagWithTheWordsNumbers(tag, items, at->second, pos - item.position());
    TWordStudySections sections;
    // In a list view, or without a Bible, no sections are built. The word is still worked out for
    // the lookup and the study word.
    if (m_currentViewType != vtList && m_currentHoverVolume) {
        TWordStudyInput in;
        in.tag = wordTag;
        in.itemText = itemText;
        in.wordStudy = !hover;
        in.ctrl = ctrl;
        in.interlinear = m_currentViewType == vtInterlinear;
        in.options = options;
        in.dicts = TWordStudyDictionaries::Of(m_currentHoverVolume);
        // The callback uses this view, and is needed no longer than the call below.
        in.strongsToLemma = [this](const QString& s) { return StrongsToLemma(s); };
        sections = BuildWordStudySections(in);
        for (const QString& entry : std::as_const(sections.entries))
            recs.AddPopupUrl(entry, m_iniSection);
    } else {
        sections.origWord = GlobalUtils::ExtractTagFromUrl(tag, u"_ORIGWORD_"_s);
        if (sections.origWord.isEmpty())
            sections.origWord = itemText;
        sections.trimmedOrigWord = sections.origWord.section(u"\\par"_s, 0, 0);
    }

    // 8. Dictionary lookup.
    if (options.lookup && (ctrl || !options.lookupCtrl)) {
        QString key;
        bool fuzzy = false;
        // The lemma is the preferred key, from the tag or by way of the Strong's number. With
        // neither, the word at the position is looked up and fuzzy is set.
        if (options.lookupLemma) {
            key = GlobalUtils::ExtractTagFromUrl(wordTag, u"_LEMMA_"_s);
            if (key.isEmpty()) {
                const QString strong = GlobalUtils::ExtractTagFromUrl(wordTag, u"_STRONG_"_s);
                if (!strong.isEmpty())
                    key = StrongsToLemma(strong);
            }
        }
        if (key.isEmpty()) {
            key = RvGetWordAt(sender->document(), pos);
            fuzzy = true;
        }
        // In a parallel view each column can have dictionaries of its own; the list is kept in the
        // view after this call.
        if (m_currentViewType == vtParallel && BibleTable() && !options.lookupSame)
            if (TVolume* column = ExtractVolumeFromURL(tag, nullptr))
                m_lookupModules = GetLookupModules(column);
        if (!key.isEmpty())
            for (TModule* md : std::as_const(m_lookupModules)) {
                // Set afresh for each module, so that nothing TopicExists leaves in them carries
                // over to the next.
                bool f = fuzzy;
                bool reOrient = true;
                const int tid = TopicExists(*md, key, f, reOrient, true, true, false);
                if (tid == 0)
                    continue;
                recs.AddTopic(md, tid);
                // Unless all are wanted, the first dictionary with the topic ends the search, so
                // their order matters.
                if (!options.lookupAll)
                    break;
            }
    }

    // 9. The study word.
    const QString studyWord =
        Foldings::NormalizeCStr(Foldings::ReOrientDiacriticsW(sections.trimmedOrigWord, false));
    // Nothing, or nothing but the hovered text again: no popup. A word
    // study the reader asked for is made all the same.
    if (recs.IsEmpty() || (hover && recs.Records().size() <= size_t(sections.echoes)))
        return;

    // 10. What the popup shows.
    const qint64 cacheId = WordStudyCacheId(recs.Records(), shift, studyWord, sections.statsPattern,
                                            sections.statsWord, options.statsSortMethod,
                                            m_currentHoverVolume ? m_currentHoverVolume->ModuleID : QString());

    // 11. Display or hand-over.
    const auto services = ReaderLinkServices();
    ITipWindow* tip = services->TipWindow.get();
    // With this option hovering starts a word study too, and the tip is not displayed from here.
    const bool study = !hover || options.wordStudy;
    if (!study) {
        // The tip keeps what it has when it already holds this id, which spares the work while the
        // pointer moves within one word.
        if (!tip || (tip->CacheTID() >= 0 && tip->CacheTID() == cacheId) || !tip->GetCanRender())
            return;
        tip->PrepareFor(TCT_BOOK);
        RenderWordStudyRecords(tip->Content(), recs.Records());
        // The tip shows neither verses nor one module's topic now.
        tip->CacheVol = nullptr;
        tip->CacheBCVR = BCVR0;
        tip->CacheMD = nullptr;
        // Set after rendering, so an exception on the way does not mark the tip with a word it
        // does not hold.
        tip->SetCacheTID(cacheId);
        tip->BindLinkClick(this);
        tip->DisplayMe(reader);
        // On hover, statistics need Shift, a pattern and a handler.
        if (sections.statsPattern.isEmpty() || !OnSearchStats || !shift)
            return;
        TRichDoc* shown = tip->Displayed();
        if (!shown)
            return;
        // Taken after the tip is up: a run already under way costs the reader the statistics, not
        // the popup.
        TWordStudyRun run(g_WordStudy);
        if (!run.Taken())
            return;
        AppendStatisticsHeading(*shown, sections.statsWord);
        OnSearchStats(this, sections.statsPattern, m_currentHoverVolume, *shown, true, true);
        // From here on the guard is no longer this function's to give back; a return or exception
        // before this point frees it.
        run.HandOver();
        return;
    }

    // A word study: nobody to hand it to, nothing to start.
    if (!OnWordStudy || cacheId == m_WordStudy_CacheId)
        return;
    TWordStudyRun run(g_WordStudy);
    if (!run.Taken())
        return;
    // Used when there is no tip window. It is gone when this function returns, so the handler must
    // take what it needs from the content during the call.
    std::unique_ptr<TRichDoc> own;
    TRichDoc* content = nullptr;
    if (tip) {
        tip->PrepareFor(TCT_BOOK);
        content = &tip->Content();
    } else {
        own = std::make_unique<TRichDoc>(RvBookUtil::NewBookStyleSheet());
        content = own.get();
    }
    RenderWordStudyRecords(*content, recs.Records());
    if (m_currentHoverVolume && !sections.statsPattern.isEmpty() && !sections.statsWord.isEmpty())
        AppendStatisticsHeading(*content, sections.statsWord);
    const qint64 previousId = m_WordStudy_CacheId;
    // Set before the call, so that the same word is refused if the handler leads back here.
    m_WordStudy_CacheId = cacheId;
    try {
        OnWordStudy(this, studyWord, sections.statsPattern, sections.statsWord, m_currentHoverVolume, false, !shift,
                    *content);
    } catch (...) {
        // Not handed over: the same word may be studied again at once.
        m_WordStudy_CacheId = previousId;
        // Goes on to WordStudyView, which writes standard exceptions to the trace.
        throw;
    }
    run.HandOver();
}
