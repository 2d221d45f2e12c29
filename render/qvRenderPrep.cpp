/*
 * Turns stored view settings and a Bible's own properties into the options a renderer works from,
 * and builds and adjusts the style sheet of the rich document. PreparePH fills the helper in a
 * fixed order: the Bible's data first, then colours and switches, then the choices that depend on
 * them. PrepareRV reads that result, so it has to run after PreparePH. Look-ups of modules,
 * reference sets, headings and word databases go through the bound render services, and some of
 * them fall back to the global managers. NewBibleStyleSheet needs no settings and gives fixed
 * starting styles, whose positions PrepareRV addresses by constant.
 */
#include "qvRenderPrep.h"

#include "qvConst.h"
#include "qvGlobalsSkin.h"
#include "qvHeadings.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"
#include "qvQtColors.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvXrefs.h"

#include <QColor>
#include <QTextOption>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Section of the store that does not depend on the view: layer formats, the Greek and Hebrew fonts
// and the first-line indent are read from here, the other settings from the view's own section.
const QString kGeneral = u"general"_s;
// Takes the place of an id when there is no Bible. KeyIdPart recognises it with and without a
// leading dot, and the key builders then return an empty key.
const QString kNoModuleID = u"NO_MODULEID"_s;

// ---- Look-ups through the render services (the module manager when unbound) ----

TModule* ModuleByID(const QString& id, TModType kind)
{
    // An empty id is answered here, so neither the service nor the manager is asked about it.
    if (id.isEmpty())
        return nullptr;
    const auto services = RenderServices();
    // A bound service has the last word: when it answers null, that null is returned and gModules
    // is not tried.
    if (services->GetModule)
        return services->GetModule(id, kind);
    return gModules ? gModules->GetModule(id, kind) : nullptr;
}

// Without a bound service and without a manager the list is empty, and ReadCommentaries then has
// no commentaries to link.
TModules ModulesWithVerseSync()
{
    const auto services = RenderServices();
    if (services->GetModulesWithVerseSync)
        return services->GetModulesWithVerseSync();
    return gModules ? gModules->GetModulesWithVerseSync() : TModules();
}

// The service for the wanted language is picked first and tested alone. An unbound Hebrew service
// therefore falls back to the manager even when the Greek one is bound, and the other way round.
TModule* DefaultStrongsModule(bool hebrew, const QString& section)
{
    const auto services = RenderServices();
    const auto& find = hebrew ? services->GetAStrongsHModule : services->GetAStrongsGModule;
    if (find)
        return find(section);
    if (!gModules)
        return nullptr;
    return hebrew ? gModules->GetAStrongsHModule(section) : gModules->GetAStrongsGModule(section);
}

// An unbound service counts as a database that is not loaded. The gloss checks combine this test
// with the two below, so without it they neither switch glosses off nor ask for a later check.
bool WordDbLoaded(TOrigLng lng)
{
    const auto services = RenderServices();
    return services->WordDbLoaded && services->WordDbLoaded(lng);
}
// False also covers an unbound service. Only together with WordDbLoaded does it mean a database
// that is there but not finished.
bool WordDbReady(TOrigLng lng)
{
    const auto services = RenderServices();
    return services->WordDbReady && services->WordDbReady(lng);
}
bool WordDbLowMemory(TOrigLng lng)
{
    const auto services = RenderServices();
    return services->WordDbLowMemory && services->WordDbLowMemory(lng);
}

// ---- Settings ----

// Reads one section of the store. A string key that is missing or stored
// empty gives its default.
class TKeys {
public:
    // The store pointer is kept, not owned, and is used without a null test, so callers check it
    // before they build a reader. The section name is copied.
    TKeys(const TMemIniFile* ini, const QString& section) : FIni(ini), FSection(section) {}

    QString Str(const QString& key, const QString& def) const
    {
        const QString v = FIni->ReadString(FSection, key, QString());
        return v.isEmpty() ? def : v;
    }
    // Unlike Str, the readers for switches, numbers and colours pass the default straight to the
    // store and add no check of their own.
    bool Bool(const QString& key, bool def) const { return FIni->ReadBool(FSection, key, def); }
    int Int(const QString& key, int def) const { return FIni->ReadInteger(FSection, key, def); }
    TColor Color(const QString& key, TColor def) const { return FIni->ReadInteger(FSection, key, def); }
    // A stored number outside 0..last gives the default.
    int Enum(const QString& key, int def, int last) const
    {
        // With last = 2 and def = 1, a stored 7 or -1 gives 1, while 0, 1 and 2 are kept. The
        // result can then be cast to the enumeration without leaving its range.
        const int v = Int(key, def);
        return v >= 0 && v <= last ? v : def;
    }

private:
    const TMemIniFile* FIni;
    QString FSection;
};

// Whether a format text from the settings can be filled with exactly one
// text: every placeholder is "%%" or a text placeholder "%s" (with the
// optional index 0, "-", width and precision) that reads the first argument.
// Anything else ("%d", "%s %s", "%*s", a "%" at the end) cannot.
bool FormatTakesOneText(const QString& format)
{
    // Argument that the next placeholder without an index would read. Since there is just one
    // text, only the value 0 can pass.
    int nextArg = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (format.at(i) != u'%')
            continue;
        // Steps from the "%" to the character after it; a "%" that ends the text has nothing to
        // introduce and fails.
        if (++i >= n)
            return false;
        if (format.at(i) == u'%')
            continue;
        // Reads a run of digits at i and moves i behind it; the result may be empty. The test
        // below 128 is needed because isDigit also accepts the digits of other scripts.
        const auto digits = [&] {
            qsizetype start = i;
            while (i < n && format.at(i).isDigit() && format.at(i).unicode() < 128)
                ++i;
            return format.mid(start, i - start);
        };
        // The first number can be an index or a width, and only a following ":" tells which. In
        // "%0:5s" the 0 is the index and the 5 the width; in "%5s" the 5 is already the width.
        int arg = nextArg;
        QString num = digits();
        if (i < n && format.at(i) == u':') {
            bool ok = false;
            // A ":" without a number means index 0. A number too large for an int fails the
            // conversion, and the whole text is rejected.
            arg = num.isEmpty() ? 0 : num.toInt(&ok);
            if (!num.isEmpty() && !ok)
                return false;
            ++i;
            // The number was the index, so it is cleared to let the "-" and the width after the
            // colon be read as well.
            num.clear();
        }
        // A "-" can only stand before the width. Once a width has been read without an index, a
        // "-" is left in place and fails the letter test below.
        if (num.isEmpty() && i < n && format.at(i) == u'-')
            ++i;
        if (num.isEmpty())
            digits();
        if (i < n && format.at(i) == u'.') {
            ++i;
            digits();
        }
        // Whatever is left must be the letter s or S and must read argument 0. For "%s %s" the
        // first placeholder passes with 0, the second arrives with 1 and fails.
        if (i >= n || (format.at(i) != u's' && format.at(i) != u'S') || arg != 0)
            return false;
        // Moves on from the argument just read, also after an explicit index. "%0:s %0:s" passes
        // because both name argument 0, but "%0:s %s" fails at its second placeholder.
        nextArg = arg + 1;
    }
    // A text without any placeholder also gets here, so a caller that needs the text to appear
    // must make sure of a placeholder itself, as ReadCrossReferences does.
    return true;
}

// The pieces of a list separated by the character, empty pieces left out.
QStringList Pieces(const QString& list, QChar separator)
{
    // An empty list splits into one empty piece, which the removal turns into no pieces at all.
    // "a||b" gives a and b. Spaces around a piece are kept and become part of the id or title
    // looked up.
    QStringList out = list.split(separator);
    out.removeAll(QString());
    return out;
}

TStrongDictionary* StrongDictionary(const QString& id, bool hebrew, const QString& section)
{
    // "[strong]" stands for the default Strong's dictionary, as it does when
    // a Strong's link is followed.
    TModule* m = id == u"[strong]"_s ? DefaultStrongsModule(hebrew, section) : ModuleByID(id, mtNone);
    // The cast gives null both for an id that names no module and for a module that is not a
    // Strong's dictionary, so callers need just one null test.
    return dynamic_cast<TStrongDictionary*>(m);
}

// ---- The Bible style sheet ----

TRichTextStyle TextStyle(const QString& name, double size, TColor color = clNone, bool bold = false)
{
    // Size is in points here, while the word layer sizes further down are in half-points. With
    // clNone no foreground is set, which leaves the colour to whatever the style is drawn over.
    TRichTextStyle s;
    s.name = name;
    s.look.setFontFamilies(QStringList{u"Tahoma"_s});
    s.look.setFontPointSize(size);
    if (color != clNone)
        s.look.setForeground(ToQColor(color));
    if (bold)
        s.look.setFontWeight(QFont::Bold);
    return s;
}

// Takes the style by value and returns the changed copy, so the helpers can be nested around
// TextStyle, as Link and this one are below.
TRichTextStyle RightToLeft(TRichTextStyle s)
{
    s.look.setProperty(RichProp::RightToLeft, true);
    return s;
}

TRichTextStyle Link(TRichTextStyle s)
{
    s.look.setAnchor(true);
    return s;
}

TRichParaStyle ParaStyle(const QString& name)
{
    TRichParaStyle s;
    s.name = name;
    return s;
}

TRichParaStyle RightAlignedRtl(TRichParaStyle s, const QString& name)
{
    s.name = name;
    // AlignAbsolute keeps "right" on the right-hand side. Without it Qt mirrors the alignment in a
    // right-to-left paragraph, and the text would move to the left edge.
    s.look.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    s.look.setLayoutDirection(Qt::RightToLeft);
    return s;
}

constexpr TColor kMaroon = RGB(128, 0, 0);
constexpr TColor kGreen = RGB(0, 128, 0);
constexpr TColor kGray = RGB(128, 128, 128);
constexpr TColor kNavy = RGB(0, 0, 128);
constexpr TColor kBlue = RGB(0, 0, 255);

void SetFamily(TRichTextStyle& s, const QString& family)
{
    s.look.setFontFamilies(QStringList{family});
}

}  // namespace

std::shared_ptr<TRichStyleSheet> NewBibleStyleSheet()
{
    // Positions in the sheet are what the TS_ and PS_ constants refer to, so the order in which
    // the two lists are filled matters. A new style belongs at the end, together with its
    // constant; inserting one in the middle shifts the styles after it.
    auto sheet = std::make_shared<TRichStyleSheet>();

    QList<TRichTextStyle> text;
    text << TextStyle(u"Normal text"_s, 10);
    {
        TRichTextStyle s = TextStyle(u"Verse numbers"_s, 9, kMaroon, true);
        // The offset is a percentage of the font height, so the numbers stand a quarter of it
        // above the baseline. The explicit direction keeps them left to right inside right-to-left
        // verses too.
        s.look.setBaselineOffset(25);
        s.look.setLayoutDirection(Qt::LeftToRight);
        text << s;
    }
    {
        TRichTextStyle s = TextStyle(u"Book name header"_s, 12, kMaroon, true);
        s.look.setProperty(RichProp::Protected, true);
        text << s;
    }
    {
        TRichTextStyle s = Link(TextStyle(u"Chapter links (header)"_s, 8, kGreen));
        s.look.setFontUnderline(true);
        // The hover colour is a property of this program on the character format, so code that
        // draws the link has to read it; Qt does not act on it.
        s.look.setProperty(BibleHoverColorProperty, ToQColor(kMaroon));
        text << s;
    }
    text << TextStyle(u"Normal font style"_s, 10);
    {
        TRichTextStyle s = TextStyle(u"user inline notes"_s, 9, 2656545);
        // The type has to be set along with the value: Qt takes letter spacing as a percentage by
        // default, and 1 would then mean one percent instead of one pixel.
        s.look.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        s.look.setFontLetterSpacing(1);
        text << s;
    }
    text << RightToLeft(TextStyle(u"Chapter headings R2L"_s, 12, clNone, true));
    text << TextStyle(u"Chapter headings"_s, 12, clNone, true);
    text << Link(TextStyle(u"XRefs"_s, 8, 16744448));
    text << Link(TextStyle(u"Relative Commentaries"_s, 8, 6619338));
    text << TextStyle(u"Bible Text"_s, 10);
    text << RightToLeft(TextStyle(u"Bible Text R2L"_s, 10));
    text << TextStyle(u"Chapter headings 2"_s, 11, clNone, true);
    text << RightToLeft(TextStyle(u"Chapter headings 2 R2L"_s, 11, clNone, true));
    text << TextStyle(u"Chapter headings 3"_s, 11);
    text << RightToLeft(TextStyle(u"Chapter headings 3 R2L"_s, 11));
    text << TextStyle(u"Chapter links (hearer) with no link"_s, 8, kMaroon, true);
    text << TextStyle(u"CM-header Bold"_s, 10, clNone, true);
    text << TextStyle(u"CM-header Gray"_s, 10, kGray);
    text << TextStyle(u"CM-verse ref"_s, 10, kMaroon);
    {
        TRichTextStyle s = TextStyle(u"Reading Plan Header"_s, 11, kMaroon);
        s.look.setProperty(RichProp::Protected, true);
        text << s;
    }
    {
        TRichTextStyle s = Link(TextStyle(u"Compare Percent and Character Number"_s, 9, kNavy));
        s.look.setProperty(BibleHoverColorProperty, ToQColor(kBlue));
        text << s;
    }
    // Checks the number of styles against the last constant in debug builds. It notices a missing
    // or extra style, but not two that have changed places.
    Q_ASSERT(text.size() == TS_COMPARE_PERCENT + 1);
    // Style 0 is replaced instead of added, so that list position i and sheet position i stay the
    // same; the loop therefore starts at 1.
    sheet->setTextStyle(0, text.first());
    for (qsizetype i = 1; i < text.size(); ++i)
        sheet->addTextStyle(text.at(i));

    QList<TRichParaStyle> para;
    {
        TRichParaStyle s = ParaStyle(u"Normal Text"_s);
        s.look.setLeftMargin(3);
        s.look.setRightMargin(3);
        s.look.setTopMargin(5);
        // With LineDistanceHeight the 2 is extra space between lines in pixels, not a line height.
        s.look.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        para << s;
    }
    {
        TRichParaStyle s = ParaStyle(u"Header"_s);
        s.look.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        para << s;
    }
    {
        TRichParaStyle s = ParaStyle(u"Footer"_s);
        s.look.setAlignment(Qt::AlignHCenter);
        para << s;
    }
    {
        TRichParaStyle s = ParaStyle(u"Inline commentaries"_s);
        s.look.setTopMargin(5);
        para << s;
    }
    // Kept in a variable because it goes in twice. The right-to-left copy is inserted before the
    // plain one, as the order of the paragraph constants requires.
    TRichParaStyle headings = ParaStyle(u"Chapter headings"_s);
    headings.look.setTopMargin(12);
    para << RightAlignedRtl(headings, u"Chapter headings R2L"_s) << headings;
    TRichParaStyle bibleText = ParaStyle(u"Bible Text"_s);
    bibleText.look.setRightMargin(3);
    bibleText.look.setTopMargin(2);
    bibleText.look.setBottomMargin(2);
    bibleText.look.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    TRichParaStyle newLines = ParaStyle(u"Used for new lines (<CM>)"_s);
    newLines.look.setTopMargin(12);
    newLines.look.setBottomMargin(12);
    para << bibleText << newLines << RightAlignedRtl(bibleText, u"Bible Text R2L"_s);
    {
        TRichParaStyle s = ParaStyle(u"Header book name"_s);
        s.look.setNonBreakableLines(true);
        para << s;
    }
    para << RightAlignedRtl(newLines, u"Used for new lnes (<CM>) R2L"_s);
    {
        TRichParaStyle s = ParaStyle(u"CM-header"_s);
        s.look.setTopMargin(5);
        s.look.setBackground(ToQColor(16510691));
        para << s;
    }
    {
        TRichParaStyle s = ParaStyle(u"Reading plan marker - start"_s);
        s.look.setRightMargin(5);
        s.look.setNonBreakableLines(true);
        para << s;
    }
    {
        TRichParaStyle s = ParaStyle(u"Reading plan marker - stop"_s);
        s.look.setLeftMargin(5);
        s.look.setRightMargin(5);
        s.look.setTopMargin(6);
        s.look.setBottomMargin(5);
        s.look.setNonBreakableLines(true);
        // A right tab: text after the tab character ends at position 500 instead of starting
        // there.
        s.look.setTabPositions({QTextOption::Tab(500, QTextOption::RightTab)});
        para << s;
    }
    // The same check and the same special handling of position 0 as for the text styles above.
    Q_ASSERT(para.size() == PS_READINGPLAN_STOP + 1);
    sheet->setParaStyle(0, para.first());
    for (qsizetype i = 1; i < para.size(); ++i)
        sheet->addParaStyle(para.at(i));
    return sheet;
}

// ---- Switchable keys ----

QString GetModuleID(const TVolume* vol)
{
    // Gives the placeholder id for a null Bible, so callers can build a key without testing the
    // pointer first.
    return vol ? vol->ModuleID : kNoModuleID;
}

namespace {

// The id part of a switchable-keys key: "." + id, or empty for no Bible.
QString KeyIdPart(const QString& ModuleID)
{
    // Both spellings of the placeholder are tested because the overloads that take a Bible put a
    // dot in front of it before they call.
    if (ModuleID == kNoModuleID || ModuleID == u'.' + kNoModuleID)
        return QString();
    // A leading dot is added only when there is none, so "abc" and ".abc" lead to the same key.
    return ModuleID.startsWith(u'.') ? ModuleID : u'.' + ModuleID;
}

}  // namespace

// For the id "abc" the key is "dbv.switchable.keys.abc", or "dbv.switchable.keys.int.abc" in
// interlinear mode. An empty result means there is no Bible and nothing to look up, which callers
// have to test for.
QString SwitchAbleKeysModuleID(bool Interlinear, const QString& ModuleID)
{
    const QString id = KeyIdPart(ModuleID);
    if (id.isEmpty())
        return QString();
    return (Interlinear ? u"dbv.switchable.keys.int"_s : u"dbv.switchable.keys"_s) + id;
}

QString SwitchAbleKeysModuleID(bool Interlinear, const TVolume* vol)
{
    return SwitchAbleKeysModuleID(Interlinear, u'.' + GetModuleID(vol));
}

// There is one key per Bible here, with no separate one for the interlinear mode.
QString SwitchAbleKeysInModuleID(const QString& ModuleID)
{
    const QString id = KeyIdPart(ModuleID);
    return id.isEmpty() ? QString() : u"dbv.user.switchable.keys.inmodule"_s + id;
}

QString SwitchAbleKeysInModuleID(const TVolume* vol)
{
    return SwitchAbleKeysInModuleID(u'.' + GetModuleID(vol));
}

// ---- Preparation ----

void PreparePH_SetStrongAndMorph(TParsingHelper& PH, TMemIniFile* ini, const QString& section, TVolume* vol)
{
    // Without a store the options stay as they are. With one, the function relies on the Bible's
    // dictionary names and font already being in PH and on BFO.Interlinear being set; PreparePH
    // sees to the first two before it calls.
    if (!ini)
        return;
    TBibleFormatOptions& BFO = PH.BFO;
    const TKeys view(ini, section);
    const TKeys general(ini, kGeneral);
    // The interlinear mode has its own switches for the word layers.
    const auto mode = [&](const QString& key) { return BFO.Interlinear ? key + u".int"_s : key; };
    // A dictionary the Bible names wins when it is a loaded book module.
    const auto bibleDct = [](const QString& id) { return ModuleByID(id, mtNone) ? id : QString(); };

    // Strong's numbers.
    BFO.strong = view.Bool(mode(u"dbv.strongs"_s), true);
    // When word popups replace the numbers and the Bible supports them, the layer is switched off
    // in the text. Without a Bible, or with one that lacks popups, the stored switch stands.
    // Morphology and both lemma layers follow the same pattern.
    if (BFO.strong && view.Bool(mode(u"dbv.strongs.instead.popup"_s), false) && vol &&
        vol->SupportsStrongWordPopup())
        BFO.strong = false;
    BFO.strongHModuleID = bibleDct(PH.VolStrongsHDct);
    BFO.strongGModuleID = bibleDct(PH.VolStrongsGDct);
    // Falls back in steps: the dictionary the Bible names if it is loaded, then the key for Hebrew
    // or Greek, then this common key, and last "[strong]", the default dictionary. The lemma
    // dictionaries further down are chosen the same way.
    const QString strongsDct = view.Str(u"dbv.strongs.dct"_s, u"[strong]"_s);
    if (BFO.strongHModuleID.isEmpty())
        BFO.strongHModuleID = view.Str(u"dbv.strongs.h.dct"_s, strongsDct);
    if (BFO.strongGModuleID.isEmpty())
        BFO.strongGModuleID = view.Str(u"dbv.strongs.g.dct"_s, strongsDct);
    BFO.strongCTRL = view.Bool(u"dbv.strongs.ctrl"_s, false);
    BFO.strongUseOrigFont = view.Bool(u"dbv.strongs.use.orig.font"_s, true);
    // Cleared first, so dictionaries from an earlier preparation do not remain when the settings
    // below no longer ask for them.
    BFO.strongHDCT = nullptr;
    BFO.strongGDCT = nullptr;
    // Three cases: numbers as they are, the word from the dictionary, or a fixed text in place of
    // the number. The dictionary pointers are set in the second case only, and may be null even
    // then if the id names no Strong's dictionary.
    if (!view.Bool(u"dbv.strongs.instead"_s, false)) {
        BFO.strongInstead.clear();
    } else if (view.Bool(u"dbv.strongs.instead.orig"_s, false)) {
        BFO.strongHDCT = StrongDictionary(BFO.strongHModuleID, true, section);
        BFO.strongGDCT = StrongDictionary(BFO.strongGModuleID, false, section);
    } else {
        BFO.strongInstead = view.Str(u"dbv.strongs.instead.text"_s, u"s"_s);
    }

    // Morphology.
    BFO.morph = view.Bool(mode(u"dbv.morph"_s), true);
    if (BFO.morph && view.Bool(mode(u"dbv.morph.instead.popup"_s), false) && vol && vol->SupportsMorphWordPopup())
        BFO.morph = false;
    BFO.morphCTRL = view.Bool(u"dbv.morph.ctrl"_s, false);
    // An empty text means that nothing replaces the code. Because Str treats a stored empty text
    // as missing, a switched-on replacement is never empty.
    BFO.morphInstead = view.Bool(u"dbv.morph.instead"_s, false) ? view.Str(u"dbv.morph.instead.text"_s, u"m"_s)
                                                                : QString();
    BFO.morphModuleID = bibleDct(PH.VolMorphDct);
    if (BFO.morphModuleID.isEmpty())
        BFO.morphModuleID = view.Str(u"dbv.morph.dct"_s, u"[morph]"_s);
    BFO.morphCase = general.Int(u"morph.case"_s, 0);

    // Lemmas.
    BFO.lemma = view.Bool(mode(u"dbv.lemma"_s), true);
    if (BFO.lemma && view.Bool(mode(u"dbv.lemma.instead.popup"_s), false) && vol && vol->SupportsLemmaWordPopup())
        BFO.lemma = false;
    BFO.lemmaCTRL = view.Bool(u"dbv.lemma.ctrl"_s, false);
    BFO.lemmaUseOrigFont = view.Bool(u"dbv.lemma.use.orig.font"_s, true);
    BFO.lemmaInstead = view.Bool(u"dbv.lemma.instead"_s, false) ? view.Str(u"dbv.lemma.instead.text"_s, u"m"_s)
                                                                : QString();
    BFO.lemmaHModuleID = bibleDct(PH.VolLemmaHDct);
    BFO.lemmaGModuleID = bibleDct(PH.VolLemmaGDct);
    const QString lemmaDct = view.Str(u"dbv.lemma.dct"_s, u"[lemma]"_s);
    if (BFO.lemmaHModuleID.isEmpty())
        BFO.lemmaHModuleID = view.Str(u"dbv.lemma.h.dct"_s, lemmaDct);
    if (BFO.lemmaGModuleID.isEmpty())
        BFO.lemmaGModuleID = view.Str(u"dbv.lemma.g.dct"_s, lemmaDct);

    // Transliterated lemmas.
    BFO.lemtransl = view.Bool(mode(u"dbv.lemtransl"_s), true);
    if (BFO.lemtransl && view.Bool(mode(u"dbv.lemtransl.instead.popup"_s), false) && vol &&
        vol->SupportsLemmaWordPopup())
        BFO.lemtransl = false;
    BFO.lemtranslCTRL = view.Bool(u"dbv.lemtransl.ctrl"_s, false);
    BFO.lemtranslUseNBFont = view.Bool(u"dbv.lemtransl.use.non-biblical.font"_s, true);

    // Transliterations of the original words.
    BFO.origtransl = view.Bool(mode(u"dbv.origtransl"_s), true);
    // Here the popup switch alone decides; unlike the layers above, the Bible is not asked whether
    // it supports popups.
    if (view.Bool(mode(u"dbv.origtransl.instead.popup"_s), false))
        BFO.origtransl = false;
    BFO.origtranslCTRL = view.Bool(u"dbv.origtransl.ctrl"_s, false);
    BFO.origtranslUseNBFont = view.Bool(u"dbv.origtransl.use.non-biblical.font"_s, true);

    // Glosses.
    BFO.origgloss = view.Bool(mode(u"dbv.origgloss"_s), true);
    // The default is true, so a store without this key gives no glosses in the text, even though
    // the layer's own switch defaults to on.
    if (view.Bool(mode(u"dbv.origgloss.instead.popup"_s), true))
        BFO.origgloss = false;
    BFO.origglossCTRL = view.Bool(u"dbv.origgloss.ctrl"_s, false);
    BFO.origglossHModuleId = view.Str(u"dbv.origgloss.h.dct"_s, u"[origgloss]"_s);
    BFO.origglossGModuleId = view.Str(u"dbv.origgloss.g.dct"_s, u"[origgloss]"_s);
    BFO.origglossFirstOnly = view.Bool(mode(u"dbv.origgloss.first.only"_s), true);
    BFO.origglossUseNBFont = view.Bool(u"dbv.origgloss.use.non-biblical.font"_s, true);

    // A word database that has dropped its word lists to save memory cannot
    // give glosses for running text.
    if (BFO.origgloss && !BFO.Interlinear &&
        ((WordDbLoaded(TOrigLng::Greek) && WordDbLowMemory(TOrigLng::Greek)) ||
         (WordDbLoaded(TOrigLng::Hebrew) && WordDbLowMemory(TOrigLng::Hebrew))))
        BFO.origgloss = false;
    // Once per state: glosses are wanted while a database that should give
    // them is still building its word index, so the view renders again later.
    if (BFO.origgloss && PH.TestAncientDataOnStartup) {
        // Only a database that the general settings ask for and that is loaded but not ready
        // counts as waiting. One that is not loaded at all does not, since it would never become
        // ready and the view would wait for nothing.
        const auto waiting = [&](TOrigLng lng, const QString& key) {
            return general.Bool(key, false) && WordDbLoaded(lng) && !WordDbReady(lng);
        };
        if (waiting(TOrigLng::Hebrew, u"gloss.hebrew"_s) || waiting(TOrigLng::Greek, u"gloss.greek"_s))
            PH.AncientDataNeedsCheck = true;
        // Cleared only after a check that really took place. While glosses are off the flag
        // survives, so the check is still made when they are first switched on.
        PH.TestAncientDataOnStartup = false;
    }

    // The Bible's font is the fallback for both scripts, which is why PH.VolFont has to be settled
    // before this function runs.
    BFO.greekFont = general.Str(u"font.greek.name"_s, PH.VolFont);
    BFO.hebrewFont = general.Str(u"font.hebrew.name"_s, PH.VolFont);
}

namespace {

// Font size of a word layer in half-points: base + 2n + 2 x the Bible's
// relative size for a stored whole number n, else the fixed size.
int LayerFontSize(const TKeys& view, const QString& key, int base, int fallback, int relative)
{
    // A missing key reads as "0" and gives the base size; the fixed size is used only when the
    // stored text is not a whole number. With base 20, a stored "3" and a relative size of -1 the
    // result is 20 + 6 - 2 = 24 half-points, or 12 points.
    int n = 0;
    if (GlobalUtils::TryStrToInt(view.Str(key, u"0"_s).trimmed(), n))
        return base + 2 * n + 2 * relative;
    return fallback;
}

TXRefsNumbering NumberingOf(const QString& scheme)
{
    if (scheme == u"alpha.verse"_s)
        return XRN_ALPHA_VERSE;
    if (scheme == u"alpha.chapter"_s)
        return XRN_ALPHA_CHAPTER;
    if (scheme == u"number.verse"_s)
        return XRN_NUM_VERSE;
    if (scheme == u"number.chapter"_s)
        return XRN_NUM_CHAPTER;
    // Empty, or a scheme this program does not know: the plain mark.
    return XRN_DEFAULT;
}

void ReadCrossReferences(TParsingHelper& PH, TVolume* vol, const TKeys& view)
{
    TBibleFormatOptions& BFO = PH.BFO;
    BFO.xrefsClr = view.Color(u"dbv.xrefs.color"_s, 16744448);
    BFO.xrefsStyle = TXRefsStyle(view.Enum(u"dbv.xrefs.pos"_s, XRS_LINK, XRS_AFTER_NO_LINKS));
    BFO.xrefsBidi = view.Bool(u"dbv.xrefs.bidi"_s, true);
    BFO.xrefsMerge = view.Bool(u"dbv.xrefs.merge"_s, true);

    // The pattern is filled later with one reference text; a pattern that
    // cannot be filled with exactly one text is replaced by the plain one.
    QString pattern = view.Str(u"dbv.xrefs.back.pattern"_s, u"[%s]"_s);
    // A pattern without a place for the text gets one at its end: "see " becomes "see %s". A
    // pattern such as "%d" becomes "%d%s", fails the check below and is replaced by "%s".
    if (!pattern.contains(u"%s"_s))
        pattern += u"%s"_s;
    BFO.xrefsBidiPattern = FormatTakesOneText(pattern) ? pattern : u"%s"_s;

    // Both are reset before the early returns, so reference sets from an earlier preparation do
    // not stay when overlays are switched off or do not apply.
    BFO.xrefsOverlay.clear();
    BFO.xrefsHideOriginal = false;
    if (!view.Bool(u"dbv.xrefs.overlay"_s, true))
        return;
    const bool always = view.Bool(u"dbv.xrefs.overlay.always"_s, true);
    // Hiding the Bible's own references only makes sense while the reader's
    // sets are shown in their place.
    BFO.xrefsHideOriginal = always && view.Bool(u"dbv.xrefs.overlay.hide.original"_s, false);
    // Unless the overlay is to be shown at all times, it only fills in for a Bible without
    // references of its own.
    if (!always && vol && vol->HasXRefs())
        return;
    if (g_volMgr) {
        for (const QString& title : Pieces(view.Str(u"dbv.xrefs.overlay.list"_s, QString()), u'|')) {
            // The view's own Bible when the stored title is its; otherwise,
            // of several texts of that title, the whole Bible.
            const TVolume* other = vol && vol->Title.compare(title, Qt::CaseInsensitive) == 0
                                       ? vol
                                       : g_volMgr->VolumeForTitle(title);
            // Titles that match no volume, and volumes without reference data, are skipped. The
            // remaining sets keep the order of the list, and the reader's own sets are appended
            // after them.
            if (other && other->GetXRefData())
                BFO.xrefsOverlay.append(other->GetXRefData());
        }
    }
    if (const auto services = RenderServices(); services->XRefsFromID) {
        for (const QString& id : Pieces(view.Str(u"dbv.xrefs.overlay.userlist"_s, QString()), u'|'))
            if (TBXrefs* set = services->XRefsFromID(id))
                BFO.xrefsOverlay.append(set);
    }
}

TBHeadings* HeadingsFromID(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    // The service is asked first and the volume manager only when it gives nothing. This differs
    // from ModuleByID, where a bound service's null is final. ParasFromID works the same way.
    const auto services = RenderServices();
    TBHeadings* set = services->HeadingsFromID ? services->HeadingsFromID(id) : nullptr;
    if (!set && g_volMgr)
        set = g_volMgr->HeadingsFromID(id);
    return set;
}

TBParas* ParasFromID(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    const auto services = RenderServices();
    TBParas* set = services->ParasFromID ? services->ParasFromID(id) : nullptr;
    if (!set && g_volMgr)
        set = g_volMgr->ParasFromID(id);
    return set;
}

void ChooseHeadings(TParsingHelper& PH, TVolume* vol, const TKeys& view)
{
    TBibleFormatOptions& BFO = PH.BFO;
    // Null when there is no Bible or it has no headings, so the choices below need not tell the
    // two apart.
    TBHeadings* own = vol && vol->HasHeadings() ? vol->GetHeadingsData() : nullptr;
    BFO.headings = nullptr;
    if (BFO.showHeadings) {
        // -1 allows only the Bible's own headings, 1 only the alternative set. Any other value
        // prefers the Bible's own and takes the alternative set when there are none. If the choice
        // yields nothing, showHeadings is switched off, so a true value comes with a set.
        const int alt = view.Int(u"dbv.chapter.headings.alt"_s, 0);
        if (alt == -1) {
            BFO.headings = own;
            BFO.showHeadings = own != nullptr;
        } else if (alt != 1 && own) {
            BFO.headings = own;
        } else {
            BFO.headings = HeadingsFromID(view.Str(u"dbv.chapter.headings.alt.id"_s, QString()));
            BFO.showHeadings = BFO.headings != nullptr;
        }
    }
    // True only when another set has been chosen. It is also computed with headings switched off,
    // where it comes out false because no set is chosen.
    BFO.headingsHideOriginal = BFO.headings && BFO.headings != own;
}

void ChooseParas(TParsingHelper& PH, TVolume* vol, const TKeys& view)
{
    TBibleFormatOptions& BFO = PH.BFO;
    TBParas* own = vol && vol->HasParas() ? vol->GetParasData() : nullptr;
    BFO.paras = nullptr;
    if (!BFO.showParas)
        return;
    // -1 takes only the Bible's own paragraphs and 0 prefers them, with the alternative set as
    // fallback. Any other value takes only the alternative set, which differs from the headings,
    // where an unknown value acts like 0.
    const int alt = view.Int(u"dbv.paras.alt"_s, 0);
    if (alt == -1) {
        BFO.paras = own;
    } else {
        BFO.paras = ParasFromID(view.Str(u"dbv.paras.alt.id"_s, QString()));
        if (alt == 0 && own)
            BFO.paras = own;
    }
    // Afterwards showParas means that paragraph data is really there, and PrepareRV depends on
    // that for the first-line indent.
    BFO.showParas = BFO.paras != nullptr;
}

// The loaded modules of that kind named in a comma list, in its order;
// ids that name none are skipped.
TModules ModulesFromList(const QString& ids, TModType kind)
{
    TModules out;
    // Ids are not trimmed, and an id listed twice gives its module twice.
    for (const QString& id : Pieces(ids, u','))
        if (TModule* m = ModuleByID(id, kind))
            out.append(m);
    return out;
}

void ReadCommentaries(TParsingHelper& PH, const TKeys& view)
{
    TBibleFormatOptions& BFO = PH.BFO;
    BFO.showRelCmts = view.Bool(u"dbv.cmt.links"_s, true);
    BFO.relCmtsLinkStyle = TLinkStyle(view.Enum(u"dbv.cmt.links.popup"_s, LS_CTRL_PRESSED, LS_CTRL_PRESSED));
    BFO.relCmts.clear();
    if (BFO.showRelCmts) {
        if (view.Bool(u"dbv.cmt.links.all"_s, true)) {
            // Takes every module the look-up offers; the stored list counts only when this switch
            // is off.
            BFO.relCmts = ModulesWithVerseSync();
        } else {
            BFO.relCmts = ModulesFromList(view.Str(u"dbv.cmt.links.list"_s, QString()), mtNone);
        }
    }

    BFO.useInlineCmtsAltLineColor = view.Bool(u"dbv.inline.cmts.use.backcolor"_s, true);
    BFO.inlineCmtsAltLineColor = view.Color(u"dbv.inline.cmts.backcolor"_s, 16776434);
    BFO.showInlineCmts = view.Bool(u"dbv.inline.cmts"_s, false);
    BFO.inlineCmts.clear();
    BFO.inlineCmtsMergeCells = view.Bool(u"dbv.inline.cmts.merge"_s, false);
    if (BFO.showInlineCmts) {
        // Unlike the linked commentaries, which may be of any kind, modules here are asked for as
        // commentaries, so ids of other kinds are left to the look-up to refuse.
        BFO.inlineCmts = ModulesFromList(view.Str(u"dbv.inline.cmts.list"_s, QString()), mtCmt);
        BFO.inlineCmtsAfter = view.Bool(u"dbv.inline.cmts.after"_s, false);
        BFO.inlineCmtsIndent = view.Int(u"dbv.inline.cmts.indent"_s, 25);
        BFO.inlineCmtsTitle = view.Bool(u"dbv.inline.cmts.title"_s, true);
        BFO.inlineCmtsTitleBackClr = view.Color(u"dbv.inline.cmts.backcolor.title"_s, 16776434);
        BFO.inlineCmtsTitleClr = view.Color(u"dbv.inline.cmts.color.title"_s, 32768);
        // The step 0..8 of the lightening (10 % .. 90 %); a value outside
        // the steps is taken as the nearest one.
        BFO.inlineCmtsLightenPerc = view.Bool(u"dbv.inline.cmts.lighten"_s, true)
                                        ? std::clamp(view.Int(u"dbv.inline.cmts.lightenper"_s, 0), 0, 8)
                                        : -1;
    }
    PH.ShowHeaderWithCmts = view.Bool(u"dbv.inline.cmts.header"_s, true);
}

}  // namespace

void PreparePH(TParsingHelper& PH, TVolume* vol, TMemIniFile* ini, const QString& section)
{
    // A null store keeps the store and section of an earlier call, so a helper can be prepared
    // again for another Bible without passing them. The colour list is cleared only when a store
    // is passed.
    if (ini) {
        PH.ini = ini;
        PH.iniSection = section;
        PH.colors.clear();
    }
    TBibleFormatOptions& BFO = PH.BFO;
    // The numbers of another Bible may read otherwise.
    if (PH.StrongRtfCache)
        PH.StrongRtfCache->clear();

    // The Bible.
    PH.VolFont = vol ? vol->GetFont() : QString();
    if (PH.VolFont.isEmpty())
        PH.VolFont = PH.ini ? TKeys(PH.ini, PH.iniSection).Str(u"font.name"_s, u"Segoe UI"_s) : u"Segoe UI"_s;
    PH.VolTagRules = vol ? vol->GetTagRules() : TParseRules();
    PH.VolUntranslatedStrongFormat = vol ? vol->UntranslatedStrongFormat() : QString();
    PH.VolSameWordAsPrevStrongFormat = vol ? vol->SameWordAsPrevStrongFormat() : QString();
    PH.VolNoTags = vol && vol->NoTags;
    PH.VolStrongsHDct = vol ? vol->GetStrongsHDct() : QString();
    PH.VolStrongsGDct = vol ? vol->GetStrongsGDct() : QString();
    PH.VolMorphDct = vol ? vol->GetMorphDct() : QString();
    PH.VolLemmaHDct = vol ? vol->GetLemmaHDct() : QString();
    PH.VolLemmaGDct = vol ? vol->GetLemmaGDct() : QString();
    PH.VolMorphCaseSensitive = vol && vol->MorphCaseSensitive;
    // In whole points: LayerFontSize doubles it before adding it to a size in half-points.
    PH.VolRelativeFontSize = vol ? vol->RelevantFontSize : 0;
    PH.VolR2L = vol && vol->r2l;
    PH.ParsingFootnotes = false;

    // Without a store only the data of the Bible has been refreshed; the format options keep the
    // values the caller gave them, for instance through DefaultFormatOptions.
    if (!PH.ini)
        return;
    TMemIniFile* store = PH.ini;
    const TKeys view(store, PH.iniSection);
    const TKeys general(store, kGeneral);

    // Fonts and colours. The default text colour comes first: words of
    // Jesus, added words and quotations fall back to it.
    BFO.defFont = view.Str(u"font.name"_s, u"Segoe UI"_s);
    BFO.othersFont =
        view.Bool(u"font.name.others.user"_s, true) ? view.Str(u"font.name.others"_s, u"Segoe UI"_s) : PH.VolFont;
    // With the skin switch on, the stored colours for background and text are ignored. Both come
    // from the same source in either case, so they stay a matching pair.
    if (view.Bool(u"dbv.def.color.skin"_s, false)) {
        PH.BackColor = g_clSknWindow;
        BFO.defClr = g_clSknWindowText;
    } else {
        PH.BackColor = view.Color(u"dbv.def.back.color"_s, ColorToRGB(clWindow));
        BFO.defClr = view.Color(u"dbv.def.font.color"_s, ColorToRGB(clWindowText));
    }
    // Has to follow the choice of the background, since it is worked out from the final colour.
    PH.DarkBackground = IsDarkColor(PH.BackColor);
    BFO.linkClr = view.Color(u"dbv.def.link.color"_s, 2931325);
    BFO.headerClr = view.Color(u"dbv.def.header.color"_s, 12483649);
    BFO.hoverClr = view.Color(u"dbv.def.hover.color"_s, 12214161);
    BFO.strongClr = view.Color(u"dbv.strongs.color"_s, 4099657);
    BFO.morphClr = view.Color(u"dbv.morph.color"_s, 11501569);
    BFO.lemmaClr = view.Color(u"dbv.lemma.color"_s, 12214161);
    BFO.lemtranslClr = view.Color(u"dbv.lemtransl.color"_s, 3107669);
    BFO.origtranslClr = view.Color(u"dbv.origtransl.color"_s, 755384);
    BFO.origglossClr = view.Color(u"dbv.origgloss.color"_s, 0);
    BFO.footnotesClr = view.Color(u"dbv.footnotes.color"_s, 4227327);
    BFO.headingsClr = view.Color(u"dbv.chapter.headings.color"_s, 4605510);
    BFO.relCmtsClr = view.Color(u"dbv.cmt.links.color"_s, 32896);
    BFO.compPerCharClr = view.Color(u"dbv.par.perc.clr"_s, 8388608);
    BFO.strongFormat = general.Str(u"strong.format"_s, QString());
    BFO.morphFormat = general.Str(u"morph.format"_s, QString());
    BFO.lemmaFormat = general.Str(u"lemma.format"_s, QString());
    BFO.lemtranslFormat = general.Str(u"lemtransl.format"_s, QString());
    BFO.origtranslFormat = general.Str(u"origtransl.format"_s, QString());
    BFO.origglossFormat = general.Str(u"origgloss.format"_s, QString());
    BFO.nbeFontStandard = vol && vol->NbeFontStandard;

    // Text elements.
    BFO.showUserFormatting = view.Bool(u"dbv.show.fmt"_s, true);
    BFO.AutoSplitWords = view.Bool(u"dbv.auto.split.words"_s, true);
    BFO.footnotes = view.Bool(u"dbv.footnotes"_s, true);
    BFO.fnStyle = TFootnotesStyle(view.Enum(u"dbv.footnotes.pos"_s, FNS_LINK, FNS_SIDE));
    BFO.xrefs = view.Bool(u"dbv.xrefs"_s, true);
    BFO.ThickUnderline = view.Bool(u"dbv.thick.underline"_s, true);
    BFO.woj = view.Bool(u"dbv.woj"_s, true);
    // With the layer off, the colour becomes the plain text colour instead of being left unset, so
    // code that uses it anyway draws ordinary text. Added words and quotations do the same.
    BFO.wojClr = BFO.woj ? view.Color(u"dbv.woj.color"_s, 223) : BFO.defClr;
    if (view.Bool(u"dbv.added"_s, true)) {
        BFO.addedClr = view.Color(u"dbv.added.color"_s, 8421504);
        BFO.addedItalics = view.Bool(u"dbv.added.italic"_s, true);
        BFO.addedBrackets = view.Bool(u"dbv.added.brackets"_s, false);
    } else {
        BFO.addedClr = BFO.defClr;
        BFO.addedItalics = false;
        BFO.addedBrackets = false;
    }
    BFO.OTQuotes = view.Bool(u"dbv.ot.quotes"_s, true);
    BFO.OTQuotesColor = BFO.OTQuotes ? view.Color(u"dbv.ot.quotes.color"_s, 0) : BFO.defClr;
    BFO.headerFooter = view.Bool(u"dbv.show.header.footer"_s, true);
    BFO.paragraphMode = view.Bool(u"dbv.paragraph.mode"_s, false);
    BFO.showVerseNumbers = view.Bool(u"dbv.verse.numbers"_s, true);
    BFO.noHighlightInGrabMode = view.Bool(u"dbv.no.verse.highlight.in.grab.mode"_s, false);
    // Without a Bible the key is empty, and no switchable keys are active. Interlinear and normal
    // mode keep separate sets for the same Bible.
    const QString keysKey = SwitchAbleKeysModuleID(BFO.Interlinear, vol);
    BFO.SwitchableKeysActive = keysKey.isEmpty() ? QString() : view.Str(keysKey, QString());

    // Placed after the Bible's fields, because it reads their dictionary names and font.
    PreparePH_SetStrongAndMorph(PH, store, PH.iniSection, vol);

    if (BFO.xrefs)
        ReadCrossReferences(PH, vol, view);

    // The switch ending in ".para" limits the element to paragraph mode, so paragraphMode must
    // have been read already. Headings are shown in both modes by default, paragraphs only in
    // paragraph mode.
    BFO.showHeadings = view.Bool(u"dbv.chapter.headings"_s, true);
    if (view.Bool(u"dbv.chapter.headings.para"_s, false))
        BFO.showHeadings = BFO.showHeadings && BFO.paragraphMode;
    BFO.showParas = view.Bool(u"dbv.paras"_s, true);
    if (view.Bool(u"dbv.paras.para"_s, true))
        BFO.showParas = BFO.showParas && BFO.paragraphMode;

    ReadCommentaries(PH, view);

    BFO.parUseAltClr = view.Bool(u"dbv.par.alt.clr.use"_s, true);
    if (BFO.parUseAltClr)
        BFO.parAltClr = view.Color(u"dbv.par.alt.clr"_s, 14351610);
    PH.ShowHeaderInParallel = view.Bool(u"dbv.par.header"_s, true);
    PH.MultiVertical = view.Bool(u"dbv.par.vertical"_s, false);
    PH.CompBaseColor = view.Color(u"dbv.par.base.clr"_s, 15780518);
    PH.CompSecColor = view.Color(u"dbv.par.sec.clr"_s, 12639424);

    // Font sizes of the word layers, in half-points.
    BFO.defFontSize = 10;
    const int rel = PH.VolRelativeFontSize;
    const int interl = 2 * BFO.defFontSize;
    // In interlinear mode the layers start from the same size, whatever base is passed. With
    // nothing stored and a relative size of 1, lemmas get 24 + 2 = 26 half-points in running text
    // and 20 + 2 = 22 in interlinear mode.
    const auto size = [&](const QString& key, int base, int fallback) {
        return BFO.Interlinear ? LayerFontSize(view, key, interl, interl, rel)
                               : LayerFontSize(view, key, base, fallback, rel);
    };
    BFO.strongFontSize = size(u"dbv.strongs.font.size"_s, 20, 26);
    BFO.morphFontSize = size(u"dbv.morph.font.size"_s, 20, 26);
    BFO.lemmaFontSize = size(u"dbv.lemma.font.size"_s, 24, 30);
    BFO.lemtranslFontSize = size(u"dbv.lemtransl.font.size"_s, 24, 30);
    BFO.origtranslFontSize = size(u"dbv.origtransl.font.size"_s, 24, 30);
    BFO.origglossFontSize = size(u"dbv.origgloss.font.size"_s, 24, 30);

    BFO.xrefsNumbering = NumberingOf(vol ? vol->XRefsNumberingScheme : QString());

    // Both choices can switch their element off again when no data is found, so they come after
    // the switches have been read and limited to paragraph mode.
    ChooseHeadings(PH, vol, view);
    ChooseParas(PH, vol, view);

    // Hands the chosen gloss dictionaries on to the word databases that are loaded. One loaded
    // later does not get its dictionary here until the next preparation.
    if (const auto services = RenderServices(); services->WordDbSetDctModuleID) {
        for (const auto& [lng, key] : {std::pair{TOrigLng::Greek, u"dbv.origgloss.g.dct"_s},
                                       std::pair{TOrigLng::Hebrew, u"dbv.origgloss.h.dct"_s}})
            if (WordDbLoaded(lng))
                services->WordDbSetDctModuleID(lng, view.Str(key, u"[origgloss]"_s));
    }
}

// Appends to the list without clearing it, so it belongs after PreparePH, which sets these colours
// and empties the list when it is given a store.
void AddDefaultColors(TParsingHelper& PH)
{
    const TBibleFormatOptions& BFO = PH.BFO;
    for (const TColor c : {BFO.defClr, BFO.addedClr, BFO.wojClr, BFO.strongClr, BFO.morphClr, BFO.footnotesClr,
                           BFO.xrefsClr, BFO.headingsClr, BFO.OTQuotesColor, BFO.linkClr, BFO.headerClr,
                           BFO.lemmaClr, BFO.lemtranslClr, BFO.origtranslClr, BFO.origglossClr})
        PH.colors.append(ColorToRGB(c));

    // Each pair costs one comparison, so n colours need n(n-1)/2. The 15 added here need 105; the
    // limit stops the work within a list of 142 colours (10011 pairs), and later duplicates then
    // stay as they are.
    int comparisons = 0;
    QList<TColor>& colors = PH.colors;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        for (qsizetype j = i + 1; j < colors.size(); ++j) {
            if (++comparisons > 10000)
                return;
            if (colors.at(j) != colors.at(i))
                continue;
            // The later of two equal colours moves by one step of blue, the earlier one stays.
            // Three blacks become blue 0, 1 and 1 in the first pass, and the second pass moves the
            // last one to 2. Going up below 127 and down from there keeps the value within 0..255.
            const TColor c = colors.at(j);
            const int blue = GetBValue(c);
            colors[j] = RGB(GetRValue(c), GetGValue(c), blue < 127 ? blue + 1 : blue - 1);
        }
    }
}

void DefaultFormatOptions(TBibleFormatOptions& BFO)
{
    // Sets only part of the options and reads no store; fields not named here keep their values.
    // Some colours differ from the defaults PreparePH uses for missing keys, so the two sets are
    // not interchangeable.
    BFO.strong = true;
    BFO.morph = true;
    BFO.lemma = true;
    BFO.footnotes = true;
    BFO.showHeadings = true;
    BFO.showVerseNumbers = true;
    BFO.xrefs = true;
    BFO.showRelCmts = true;
    BFO.strongClr = 3381555;
    BFO.morphClr = 16711680;
    BFO.lemmaClr = 5704529;
    BFO.lemtranslClr = 3107669;
    BFO.origtranslClr = 755384;
    BFO.origglossClr = 0;
    BFO.footnotesClr = 6724095;
    BFO.xrefsClr = 16711748;
    BFO.wojClr = 3355647;
    BFO.addedClr = 10066329;
    BFO.OTQuotesColor = 0;
    BFO.defClr = 0;
    BFO.defFontSize = 10;
    BFO.fnStyle = FNS_LINK;
    BFO.inlineCmtsAltLineColor = 16382457;
}

// Changes the document's style sheet in place and leaves the document empty, so text has to be
// written after this call. PH should come from PreparePH, because its fonts, colours and paragraph
// choice are used as they are.
void PrepareRV(TRichDoc& rv, TVolume* vol, const TParsingHelper& PH)
{
    const TBibleFormatOptions& BFO = PH.BFO;
    rv.clear();
    TRichStyleSheet& sheet = rv.styles();
    // The Bible passed in decides the font; the one stored in PH only helps out when that Bible is
    // null or names none.
    const QString fn = vol && !vol->GetFont().isEmpty() ? vol->GetFont() : PH.VolFont;
    const QString others = BFO.othersFont;
    const int charset = !vol || vol->GetIsUTF8() ? 1 : vol->CharSet;
    const int verseNumberSize =
        PH.ini ? PH.ini->ReadInteger(PH.iniSection, u"dbv.verse.numbers.font.size"_s, 8) : 8;
    // Zero unless paragraphs are shown in paragraph mode. It is written to the styles either way,
    // so an indent from an earlier preparation is taken back.
    const int firstIndent =
        BFO.showParas && BFO.paragraphMode ? (PH.ini ? PH.ini->ReadInteger(kGeneral, u"bible.first.indent"_s, 20) : 20)
                                           : 0;

    // Changes one style by copying it, altering the copy and storing it again, so properties not
    // touched by the change are kept. A number past the end is ignored, which lets a shorter sheet
    // go through the same steps.
    const auto text = [&](int no, const std::function<void(TRichTextStyle&)>& change) {
        if (no >= sheet.textStyleCount())
            return;
        TRichTextStyle s = sheet.textStyle(no);
        change(s);
        sheet.setTextStyle(no, s);
    };
    const auto para = [&](int no, const std::function<void(TRichParaStyle&)>& change) {
        if (no >= sheet.paraStyleCount())
            return;
        TRichParaStyle s = sheet.paraStyle(no);
        change(s);
        sheet.setParaStyle(no, s);
    };
    // The inner function captures the colour by value, because it is used after the outer one has
    // returned and its parameter is gone.
    const auto color = [&](TColor c) { return [c](TRichTextStyle& s) { s.look.setForeground(ToQColor(c)); }; };

    text(TS_BIBLE_TEXT, [&](TRichTextStyle& s) { SetFamily(s, fn); });
    for (const int no : {TS_VERSE_NUMBERS, TS_BOOK_NAME_HEADER, TS_CHAPTER_LINKS, TS_XREFS, TS_REL_CMTS,
                         TS_READINGPLAN_HEADER, TS_COMPARE_PERCENT, TS_INLINE_NOTES})
        text(no, [&](TRichTextStyle& s) { SetFamily(s, others); });
    for (const int no : {TS_VERSE_NUMBERS, TS_BOOK_NAME_HEADER, TS_CHAPTER_LINKS, TS_XREFS, TS_REL_CMTS,
                         TS_COMPARE_PERCENT})
        text(no, [&](TRichTextStyle& s) { s.look.setProperty(RichProp::Charset, charset); });
    // The percentages shown in comparisons share the stored size of the verse numbers; the 9
    // points from NewBibleStyleSheet are replaced, by 8 when nothing is stored.
    for (const int no : {TS_VERSE_NUMBERS, TS_COMPARE_PERCENT})
        text(no, [&](TRichTextStyle& s) { s.look.setFontPointSize(verseNumberSize); });
    text(TS_COMPARE_PERCENT, [&](TRichTextStyle& s) {
        s.look.setForeground(ToQColor(BFO.compPerCharClr));
        s.look.setProperty(BibleHoverColorProperty, ToQColor(BFO.hoverClr));
    });

    for (const int no : {TS_VERSE_NUMBERS, TS_BOOK_NAME_HEADER, TS_CHAPTER_NO_LINK, TS_READINGPLAN_HEADER})
        text(no, color(BFO.headerClr));
    text(TS_CHAPTER_LINKS, color(BFO.linkClr));
    for (const int no : {TS_HEADINGS1_R2L, TS_HEADINGS1, TS_HEADINGS2, TS_HEADINGS2_R2L, TS_HEADINGS3,
                         TS_HEADINGS3_R2L})
        text(no, color(BFO.headingsClr));
    text(TS_BIBLE_TEXT, color(BFO.defClr));
    text(TS_XREFS, color(BFO.xrefsClr));
    text(TS_REL_CMTS, color(BFO.relCmtsClr));
    text(TS_INLINE_NOTES, color(BFO.inlineCmtsTitleClr));

    para(PS_HEADER_BOOK_NAME, [](TRichParaStyle& s) { s.look.setNonBreakableLines(true); });
    // The direction is fixed to left to right, so the equal indents on both sides do not depend on
    // the direction of the Bible.
    para(PS_INLINE_CMTS, [&](TRichParaStyle& s) {
        s.look.setBackground(ToQColor(BFO.inlineCmtsTitleBackClr));
        s.look.setLeftMargin(BFO.inlineCmtsIndent);
        s.look.setRightMargin(BFO.inlineCmtsIndent);
        s.look.setLayoutDirection(Qt::LeftToRight);
    });
    // Both directions are changed together, so left-to-right and right-to-left Bibles get the same
    // first-line indent.
    for (const int no : {PS_NEW_LINES, PS_NEW_LINES_R2L, PS_BIBLE_TEXT, PS_BIBLE_TEXT_R2L})
        para(no, [&](TRichParaStyle& s) { s.look.setTextIndent(firstIndent); });
    for (const int no : {PS_BIBLE_TEXT, PS_BIBLE_TEXT_R2L})
        para(no, [](TRichParaStyle& s) { s.look.setLeftMargin(0); });

    // The sheet's hover colour: the link styles that have none of their own.
    for (const int no : {TS_XREFS, TS_REL_CMTS})
        text(no, [&](TRichTextStyle& s) { s.look.setProperty(BibleHoverColorProperty, ToQColor(BFO.hoverClr)); });
    rv.clear();
}
