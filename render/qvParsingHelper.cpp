/*
 * Holds the bookkeeping behind verse conversion: the shared patterns, the counters and collected
 * notes, the display toggles and the colour and font lists. Each new state takes its patterns from
 * the file-level objects here. State is cleared at two levels, the chapter reset outside and the
 * verse reset inside it, so notes and chapter-wide counts survive from verse to verse. The
 * footnote dictionary is created on first demand and then reused, and the colour and font look-ups
 * only append, so numbers already handed out keep their meaning.
 */
#include "qvParsingHelper.h"

#include "qvConst.h"
#include "qvMemDictionary.h"
#include "qvRenderServices.h"

using namespace Qt::StringLiterals;

namespace {

// The patterns of every state. Fn, NLs, NL2s and XRefs are the lazy forms of
//   <\s*RF\s*([^>]*)>(.*)<\s*Rf\s*>
//   (\s*<\s*(CM|CL|CI|(P[iIfF]\d?)|BR|p)\s*/?\s*>\s*)+
//   (\s*<\s*(CM|CL|CI|(P[iIfF]\d?)|BR|p)\s*/?\s*>\s*)+(<[^>]+>)*\Z
//   (<\s*RX\s*(\d+)\.(\d+)\.(\d+)(([\-\+\.\:])(\d+))?(?P<tags>\ .*)?\s*>)
// as GlobalUtils::RegexMakeUnGreedy writes them.
constinit TLazyRegEx reFn(u"<\\s*?RF\\s*?([^>]*?)>(.*?)<\\s*?Rf\\s*?>", roUntrusted);
constinit TLazyRegEx reNLs(u"(\\s*?<\\s*?(CM|CL|CI|(P[iIfF]\\d?\?)|BR|p)\\s*?/?\?\\s*?>\\s*?)+",
                           TRegOptions(roIgnoreCase) | roUntrusted);
constinit TLazyRegEx reNLsFirstNBFix(u"(^|Ts>)<NB>\\ <Nb>", roUntrusted);
// The lookbehind leaves out a title at the start of the text, even after a few spaces, and one
// directly after another title; the lookahead leaves out a run that ends the text.
constinit TLazyRegEx reTSs(u"(?<!^|^ |^  |^  |^   |<Ts>)(\\ *<TS\\d?>.*?<Ts>\\ *)+(?!$)", roUntrusted);
// The lookbehind keeps the first white-space character out of the match: of three spaces in a row
// only the last two are matched.
constinit TLazyRegEx reSpaces(u"(?<=\\s)(\\s+)", roUntrusted);
// The anchor stretches the lazy parts to the end of the text, and other tags may follow the
// breaks: "text<CM><Fi>" matches "<CM><Fi>".
constinit TLazyRegEx reNL2s(u"(\\s*?<\\s*?(CM|CL|CI|(P[iIfF]\\d?\?)|BR|p)\\s*?/?\?\\s*?>\\s*?)+?(<[^>]+?>)*?\\Z",
                            TRegOptions(roIgnoreCase) | roUntrusted);
constinit TLazyRegEx reEndingNBs(u"<NB>\\s+<Nb>\\Z", roUntrusted);
// "<RX 40.5.3-7>" gives 40, 5 and 3 in groups 2 to 4, "-" in group 6 and 7 in group 7; without a
// range, groups 5 to 7 stay unset.
constinit TLazyRegEx reXRefs(
    u"(<\\s*?RX\\s*?(\\d+?)\\.(\\d+?)\\.(\\d+?)(([\\-\\+\\.\\:])(\\d+?))?\?(?P<tags>\\ [^>]*)?\?\\s*?>)", roUntrusted);
constinit TLazyRegEx reXRefsMerged(u"((<RX.*?>\\s*)+)", roUntrusted);

// The in-memory dictionary of the module manager, which resolves the popup
// links of footnotes by its id.
class TMemFootnoteDictionary final : public TFootnoteDictionary {
public:
    QString ModuleID() const override { return FDct.ModuleID(); }
    int AddTopic(const QString& subject, const QString& content) override { return FDct.AddTopic(subject, content); }
    void Clear() override { FDct.Clear(); }

private:
    TMemDictionary FDct;
};

}  // namespace

QString TStringStack::pop()
{
    // QList::takeLast needs a non-empty list, so this test has to come first.
    if (FItems.isEmpty())
        throw EQvException(u"TStringStack.pop: the stack is empty"_s);
    return FItems.takeLast();
}

TParsingHelper::TParsingHelper()
    : RegExFn(*reFn), RegExXRefs(*reXRefs), RegExXRefsMerged(*reXRefsMerged), RegExNLs(*reNLs),
      RegExNL2s(*reNL2s), RegExSpaces(*reSpaces), RegExTSs(*reTSs), RegExEndingNBs(*reEndingNBs),
      RegExNLsFirstNBFix(*reNLsFirstNBFix)
{
    // Everything else starts as its member initialiser says: zero, empty,
    // false or null, with TestAncientDataOnStartup set.
}

TParsingHelper::~TParsingHelper() = default;

void TParsingHelper::ChapterReset()
{
    XRefsSideText.clear();
    FootnotesSideText.clear();
    FootnotesSideTextStack.clear();
    FnCount = 0;
    XRefsCount = 0;
    // An existing dictionary is emptied but kept; none is created just to be cleared.
    if (FDct)
        FDct->Clear();
}

void TParsingHelper::VerseReset()
{
    XRefsInline.clear();
    HasFootnotes = false;
    HasXRefs = false;
    // The other numberings keep counting here and restart only with ChapterReset.
    if (BFO.xrefsNumbering == XRN_ALPHA_VERSE || BFO.xrefsNumbering == XRN_NUM_VERSE)
        XRefsCount = 0;
    IgnoreFirstHeadingsForVerse = 0;
    TextFoundOutsideOfTags = true;
}

bool TParsingHelper::IsToggleActive(const QString& toggle) const
{
    if (toggle.isEmpty())
        return true;
    QString name = toggle;
    const bool negate = name.startsWith(u'^');
    if (negate && name.size() > 1)
        name.remove(0, 1);

    // A lambda gathers the early returns into one result, so the negation is applied in a single
    // place.
    const auto answer = [&]() -> bool {
        struct Entry {
            QStringView name;
            bool TBibleFormatOptions::*option;
        };
        static constexpr Entry table[] = {
            {u"footnotes", &TBibleFormatOptions::footnotes},   {u"xrefs", &TBibleFormatOptions::xrefs},
            {u"cmts", &TBibleFormatOptions::showRelCmts},      {u"strong", &TBibleFormatOptions::strong},
            {u"morph", &TBibleFormatOptions::morph},           {u"lemma", &TBibleFormatOptions::lemma},
            {u"lemtransl", &TBibleFormatOptions::lemtransl},   {u"origgloss", &TBibleFormatOptions::origgloss},
            {u"origtransl", &TBibleFormatOptions::origtransl}, {u"interlinear", &TBibleFormatOptions::Interlinear},
            {u"woj", &TBibleFormatOptions::woj},
        };
        for (const Entry& e : table)
            if (GlobalUtils::StrSameIU(name, e.name))
                return BFO.*e.option;
        // There is no single switch for added words: they count as on when their colour differs
        // from the default text colour.
        if (GlobalUtils::StrSameIU(name, u"added"))
            return BFO.addedClr != BFO.defClr;
        if (GlobalUtils::StrSameIU(name, u"headings"))
            return BFO.showHeadings;
        if (GlobalUtils::StrSameIU(name, u"paragraphs"))
            return BFO.paragraphMode;
        if (GlobalUtils::StrSameIU(name, u"verse.number"))
            return BFO.showVerseNumbers;
        // A one-letter key the reader switched on for the Bible. A longer
        // name nobody knows is a toggle nobody can switch on.
        if (name.size() == 1)
            return BFO.SwitchableKeysActive.contains(GlobalUtils::CharToLowerU(name.at(0)));
        return false;
    };
    // With strong on, "^strong" gives true != true, so false; an unknown "^abc" gives false !=
    // true, so true.
    return answer() != negate;
}

TToggleActiveCallback TParsingHelper::ToggleCallback() const
{
    // The callback captures this state and not a copy of its options, so it answers with the
    // options as they are when it is called.
    return [this](const QString& toggle) { return IsToggleActive(toggle); };
}

TFootnoteDictionary* TParsingHelper::EnsureFDct()
{
    if (!FDct) {
        if (const auto services = RenderServices(); services->NewFootnoteDictionary)
            FDct = services->NewFootnoteDictionary();
        // Reached with no factory set or with one that returned null; both fall back to the
        // built-in kind, so the result is never null.
        if (!FDct)
            FDct = std::make_unique<TMemFootnoteDictionary>();
    }
    return FDct.get();
}

int TParsingHelper::FindOrAddColor(TColor color)
{
    const qsizetype at = colors.indexOf(color);
    if (at >= 0)
        return int(at);
    // Appending leaves earlier indexes alone: with entries 0 to 14 laid down, the first new colour
    // gets 15.
    colors.append(color);
    return int(colors.size() - 1);
}

int TParsingHelper::FindOrAddFont(const QString& name)
{
    for (qsizetype i = 0; i < fonts.size(); ++i)
        if (fonts.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    // The first spelling is kept: after "Arial" at index 0, "ARIAL" also returns 0.
    fonts.append(name);
    return int(fonts.size() - 1);
}
