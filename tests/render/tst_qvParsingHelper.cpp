/*
 * Checks the state that TParsingHelper carries while module text is parsed: its defaults, its
 * patterns, the toggle answers, what a verse or chapter reset clears, the footnote dictionary, and
 * the colour and font tables. The patterns are tested twice, first as stored text and options,
 * then by running them on small samples. Tests that use a helper build their own, so nothing
 * carries over between them. The dictionary tests also bind render services for a scope, and that
 * binding has to be in place before EnsureFDct is called.
 */
#include "qvParsingHelper.h"

#include "qvConst.h"
#include "qvRenderServices.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// ---- A new state ----

TEST(ParsingHelper, NewStateIsEmpty)
{
    TParsingHelper ph;
    EXPECT_TRUE(ph.colors.isEmpty());
    EXPECT_TRUE(ph.fonts.isEmpty());
    EXPECT_TRUE(ph.XRefsInline.isEmpty());
    EXPECT_TRUE(ph.FootnotesSideTextStack.isEmpty());
    // No dictionary exists until EnsureFDct is first called, so a state that meets no footnotes
    // costs none.
    EXPECT_EQ(ph.FDct, nullptr);
    EXPECT_EQ(ph.ini, nullptr);
    // Unlike the other flags checked here, this one starts on.
    EXPECT_TRUE(ph.TestAncientDataOnStartup);
    EXPECT_FALSE(ph.AncientDataNeedsCheck);
    EXPECT_FALSE(ph.AlwaysTrimVerses);
    EXPECT_FALSE(ph.BFO.NBRemoveBetween);
    EXPECT_FALSE(ph.BFO.Interlinear);
    EXPECT_FALSE(ph.BFO.AutoSplitWords);
    EXPECT_TRUE(ph.BFO.SwitchableKeysActive.isEmpty());
    EXPECT_EQ(ph.BFO.fnStyle, FNS_LINK);
    EXPECT_EQ(ph.BFO.xrefsNumbering, XRN_DEFAULT);
    EXPECT_EQ(ph.BFO.headings, nullptr);
    EXPECT_EQ(ph.BFO.strongHDCT, nullptr);
}

// ---- The patterns ----

struct PatternCase {
    const char* name;
    // A pointer to member lets the table be written without a helper; the loop applies it to a
    // live one with ph.*c.field.
    TRegExx TParsingHelper::*field;
    const char16_t* original;  // as written before any laziness rewrite
    // Set where the stored pattern must have gone through RegexMakeUnGreedy. TSs and XRefsMerged
    // spell out their own lazy quantifiers, and Spaces has to stay greedy to take the rest of a
    // run of blanks in one match.
    bool lazy;
    bool ignoreCase;
};

TEST(ParsingHelper, PatternsAreTheOriginalsWithTheLazinessRewriteWhereAsked)
{
    const PatternCase cases[] = {
        {"Fn", &TParsingHelper::RegExFn, u"<\\s*RF\\s*([^>]*)>(.*)<\\s*Rf\\s*>", true, false},
        {"NLs", &TParsingHelper::RegExNLs, u"(\\s*<\\s*(CM|CL|CI|(P[iIfF]\\d?)|BR|p)\\s*/?\\s*>\\s*)+", true, true},
        {"NLsFirstNBFix", &TParsingHelper::RegExNLsFirstNBFix, u"(^|Ts>)<NB>\\ <Nb>", false, false},
        {"TSs", &TParsingHelper::RegExTSs, u"(?<!^|^ |^  |^  |^   |<Ts>)(\\ *<TS\\d?>.*?<Ts>\\ *)+(?!$)", false,
         false},
        {"Spaces", &TParsingHelper::RegExSpaces, u"(?<=\\s)(\\s+)", false, false},
        {"NL2s", &TParsingHelper::RegExNL2s,
         u"(\\s*<\\s*(CM|CL|CI|(P[iIfF]\\d?)|BR|p)\\s*/?\\s*>\\s*)+(<[^>]+>)*\\Z", true, true},
        {"EndingNBs", &TParsingHelper::RegExEndingNBs, u"<NB>\\s+<Nb>\\Z", false, false},
        {"XRefs", &TParsingHelper::RegExXRefs,
         u"(<\\s*RX\\s*(\\d+)\\.(\\d+)\\.(\\d+)(([\\-\\+\\.\\:])(\\d+))?(?P<tags>\\ [^>]*)?\\s*>)", true, false},
        {"XRefsMerged", &TParsingHelper::RegExXRefsMerged, u"((<RX.*?>\\s*)+)", false, false},
    };
    TParsingHelper ph;
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRegExx& re = ph.*c.field;
        ASSERT_TRUE(re.IsInit());
        const QString original = QString::fromUtf16(c.original);
        // The expected text comes from RegexMakeUnGreedy itself, so this pins the source pattern
        // and whether it was rewritten, not what the rewrite yields. The matching tests below
        // cover the effect.
        EXPECT_EQ(re.Pattern(), c.lazy ? GlobalUtils::RegexMakeUnGreedy(original) : original);
        // Only this one bit is compared, so a pattern may carry further options without failing
        // here.
        EXPECT_EQ(bool(re.Options() & roIgnoreCase), c.ignoreCase);
        // Module text is matched under the limits of untrusted input.
        EXPECT_TRUE(re.Options() & roUntrusted);
    }
}

TEST(ParsingHelper, FootnotePatternTakesEachNoteOnItsOwn)
{
    TParsingHelper ph;
    // A greedy body would run from the first RF to the last Rf and give one match instead of two.
    // The second note also shows that blanks are allowed inside both of its tags.
    const QList<TMatch> m = ph.RegExFn.Matches(u"a<RF q=1>one<Rf>b< RF >two< Rf >c"_s);
    // Has to stop the test on a mismatch, because the lines below index both matches.
    ASSERT_EQ(m.size(), 2);
    // The lazy blanks after "RF" leave the blanks before the attributes to
    // group 1: readers of the attributes trim them.
    EXPECT_EQ(m[0].GetSafeGroupInfo(1).Value, u" q=1"_s);
    EXPECT_EQ(m[0].GetSafeGroupInfo(2).Value, u"one"_s);
    EXPECT_EQ(m[1].GetSafeGroupInfo(1).Value, u" "_s);
    EXPECT_EQ(m[1].GetSafeGroupInfo(2).Value, u"two"_s);
}

TEST(ParsingHelper, CrossReferencePatternGroups)
{
    struct Case {
        QString tag;
        QString book, chapter, verse, sep, end, tags;
    };
    const Case cases[] = {
        {u"<RX 43.3.16>"_s, u"43"_s, u"3"_s, u"16"_s, {}, {}, {}},
        {u"<RX 43.3.16-18>"_s, u"43"_s, u"3"_s, u"16"_s, u"-"_s, u"18"_s, {}},
        {u"<RX43.3.16+2>"_s, u"43"_s, u"3"_s, u"16"_s, u"+"_s, u"2"_s, {}},
        {u"<RX 1.1.1 q=a>"_s, u"1"_s, u"1"_s, u"1"_s, {}, {}, u" q=a"_s},
    };
    TParsingHelper ph;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        // The letters on both sides make the comparison of Value() with the tag prove that the
        // match stops at the tag's own brackets.
        const TMatch m = ph.RegExXRefs.Match(u"x"_s + c.tag + u"y"_s);
        ASSERT_TRUE(m.Success());
        EXPECT_EQ(m.Value(), c.tag);
        // Group 1 is the whole tag and group 5 the separator together with its number, such as
        // "-18", which is why 1 and 5 are skipped here. A tag without a range leaves groups 6 and
        // 7 empty.
        EXPECT_EQ(m.GetSafeGroupInfo(2).Value, c.book);
        EXPECT_EQ(m.GetSafeGroupInfo(3).Value, c.chapter);
        EXPECT_EQ(m.GetSafeGroupInfo(4).Value, c.verse);
        EXPECT_EQ(m.GetSafeGroupInfo(6).Value, c.sep);
        EXPECT_EQ(m.GetSafeGroupInfo(7).Value, c.end);
        EXPECT_EQ(m.GetSafeGroupInfo(u"tags"_s).Value, c.tags);
    }
    // Attributes end at the tag's ">": the text and tags after it are no
    // part of the reference.
    EXPECT_EQ(ph.RegExXRefs.Match(u"a<RX 1.1.1 q=a> b <i>c</i>"_s).Value(), u"<RX 1.1.1 q=a>"_s);
    // A run of tags with the blanks between them is one merged match.
    const TMatch run = ph.RegExXRefsMerged.Match(u"w<RX 1.1.1> <RX 1.2.4> v"_s);
    // The blank before "v" belongs to the match because the blanks sit inside the repeated group,
    // so replacing a run also removes the blank after it.
    EXPECT_EQ(run.Value(), u"<RX 1.1.1> <RX 1.2.4> "_s);
}

TEST(ParsingHelper, VersePatternsFindWhatTheVerseInserterReplaces)
{
    TParsingHelper ph;
    // Runs of paragraph tags, any letter case, with the blanks around them.
    EXPECT_EQ(ph.RegExNLs.Replace(u"a <CM> <cl/>b"_s, u"|"_s), u"a|b"_s);
    // Paragraph tags only count at the end of the verse (further tags may follow).
    EXPECT_EQ(ph.RegExNL2s.Replace(u"a<CM>b <CL><FI>"_s, u"#"_s), u"a<CM>b#"_s);
    // The "b" after the tag keeps the pattern from reaching its end anchor.
    EXPECT_FALSE(ph.RegExNL2s.IsMatch(u"a<CM>b"_s));
    // Titles inside a verse, but not one at its start.
    EXPECT_EQ(ph.RegExTSs.Replace(u"<TS>Head<Ts>one <TS>Mid<Ts> two"_s, u"[T]"_s), u"<TS>Head<Ts>one[T]two"_s);
    // The lookbehind keeps the first blank of a run: of the three after "a" one stays and the
    // other two become a single "_". The lone blank before "c" has no blank in front of it and is
    // left alone.
    EXPECT_EQ(ph.RegExSpaces.Replace(u"a   b c"_s, u"_"_s), u"a _b c"_s);
    // Only the pair at the very end goes, even with two blanks inside it; the same pair in
    // mid-verse stays.
    EXPECT_EQ(ph.RegExEndingNBs.Replace(u"x<NB> <Nb>y<NB>  <Nb>"_s, QString()), u"x<NB> <Nb>y"_s);
    // The replacement must put back $1, since the match also takes the "Ts>" that closes a title.
    // At the start of the text $1 is empty. The pair after "b" follows neither and remains.
    EXPECT_EQ(ph.RegExNLsFirstNBFix.Replace(u"<NB> <Nb>a<TS>t<Ts><NB> <Nb>b<NB> <Nb>"_s, u"$1"_s),
              u"a<TS>t<Ts>b<NB> <Nb>"_s);
}

// ---- Toggles ----

TEST(ParsingHelper, IsToggleActive)
{
    TParsingHelper ph;
    // A reference, so the changes made after the loop reach the helper too.
    TBibleFormatOptions& o = ph.BFO;
    o.footnotes = true;
    o.xrefs = false;
    o.showRelCmts = true;
    o.strong = true;
    o.morph = false;
    o.lemma = true;
    o.lemtransl = false;
    o.origgloss = true;
    o.origtransl = false;
    o.Interlinear = true;
    o.woj = false;
    o.showHeadings = true;
    o.paragraphMode = false;
    o.showVerseNumbers = true;
    o.defClr = 0;
    o.addedClr = 0x808080;
    // Holds the one-letter keys that are on. For "^q" the key "q" is not found, which gives false,
    // and the leading "^" turns that into true.
    o.SwitchableKeysActive = u"fx"_s;

    const struct {
        QString name;
        bool answer;
    } cases[] = {
        {u""_s, true},
        {u"footnotes"_s, true},
        {u"^footnotes"_s, false},
        {u"FootNotes"_s, true},
        {u"xrefs"_s, false},
        {u"^xrefs"_s, true},
        {u"cmts"_s, true},
        {u"strong"_s, true},
        {u"morph"_s, false},
        {u"lemma"_s, true},
        {u"lemtransl"_s, false},
        {u"origgloss"_s, true},
        {u"origtransl"_s, false},
        {u"interlinear"_s, true},
        {u"woj"_s, false},
        {u"Added"_s, true},
        {u"headings"_s, true},
        {u"paragraphs"_s, false},
        {u"verse.number"_s, true},
        // One-letter keys compare in lower case.
        {u"x"_s, true},
        {u"X"_s, true},
        {u"^x"_s, false},
        {u"q"_s, false},
        {u"^q"_s, true},
        // A lone "^" is the key "^" itself, negated.
        {u"^"_s, true},
        // A longer name nobody knows is never on.
        {u"unknown"_s, false},
        {u"^unknown"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ph.IsToggleActive(c.name), c.answer);
        // The callback has to agree with the direct call for every name, negated ones included.
        EXPECT_EQ(ph.ToggleCallback()(c.name), c.answer);
    }

    // "added" follows whether the added-word colour differs from the text colour.
    o.addedClr = o.defClr;
    EXPECT_FALSE(ph.IsToggleActive(u"added"_s));
    // The key list itself is compared as stored.
    o.SwitchableKeysActive = u"F"_s;
    // The name is lowered to "f" before the search while the stored "F" is not, so keys must be
    // stored in lower case to be found.
    EXPECT_FALSE(ph.IsToggleActive(u"f"_s));
    o.SwitchableKeysActive = u"^"_s;
    // Now the key "^" is in the list, so its negation is false; with "fx" above the same name gave
    // true.
    EXPECT_FALSE(ph.IsToggleActive(u"^"_s));
}

// ---- Resets ----

TEST(ParsingHelper, ResetsPerChapterAndPerVerse)
{
    struct Case {
        TXRefsNumbering numbering;
        int countAfterVerseReset;
    };
    // Only the two numberings per verse restart the count at a verse; the others, the default
    // included, carry 5 on to the next one.
    const Case cases[] = {
        {XRN_DEFAULT, 5},   {XRN_ALPHA_VERSE, 0},  {XRN_ALPHA_CHAPTER, 5},
        {XRN_NUM_VERSE, 0}, {XRN_NUM_CHAPTER, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.numbering));
        TParsingHelper ph;
        ph.BFO.xrefsNumbering = c.numbering;
        // Each value set here differs from what its reset must leave, so a field that a reset
        // forgets shows up. That is why TextFoundOutsideOfTags, which resets to true, is set to
        // false.
        ph.FnCount = 3;
        ph.XRefsCount = 5;
        ph.XRefsInline = {TBCV(0x01010100)};
        ph.HasFootnotes = ph.HasXRefs = true;
        ph.IgnoreFirstHeadingsForVerse = 2;
        ph.TextFoundOutsideOfTags = false;
        ph.FootnotesSideText = u"side"_s;
        ph.XRefsSideText = u"xside"_s;
        ph.FootnotesSideTextStack.push(u"saved"_s);

        // Runs before ChapterReset on the same helper: the chapter's values must survive this call
        // and be cleared by the next.
        ph.VerseReset();
        EXPECT_TRUE(ph.XRefsInline.isEmpty());
        EXPECT_FALSE(ph.HasFootnotes);
        EXPECT_FALSE(ph.HasXRefs);
        EXPECT_EQ(ph.IgnoreFirstHeadingsForVerse, 0);
        EXPECT_TRUE(ph.TextFoundOutsideOfTags);
        EXPECT_EQ(ph.XRefsCount, c.countAfterVerseReset);
        // A verse leaves what collects for the chapter alone.
        EXPECT_EQ(ph.FnCount, 3);
        EXPECT_EQ(ph.FootnotesSideText, u"side"_s);

        ph.ChapterReset();
        EXPECT_EQ(ph.FnCount, 0);
        EXPECT_EQ(ph.XRefsCount, 0);
        EXPECT_TRUE(ph.FootnotesSideText.isEmpty());
        EXPECT_TRUE(ph.XRefsSideText.isEmpty());
        // A side text still saved on the stack must not be popped in the next chapter.
        EXPECT_TRUE(ph.FootnotesSideTextStack.isEmpty());
    }
}

TEST(ParsingHelper, StringStackPopsInReverseAndRefusesAnEmptyPop)
{
    TStringStack st;
    st.push(u"a"_s);
    // An empty string is a real entry: it counts towards the three and comes back in its turn.
    st.push(QString());
    st.push(u"c"_s);
    EXPECT_EQ(st.count(), 3);
    EXPECT_EQ(st.pop(), u"c"_s);
    EXPECT_EQ(st.pop(), QString());
    EXPECT_EQ(st.pop(), u"a"_s);
    // Popping too often throws, since returning an empty string would look just like the one
    // popped above.
    EXPECT_THROW(st.pop(), EQvException);
}

// ---- The footnote dictionary ----

struct DictLog {
    // The counts live outside the dictionary so that they can still be read once it has been
    // destroyed.
    int made = 0;
    int cleared = 0;
    int freed = 0;
    QStringList topics;
};

// Reports its making, clearing and destruction to a DictLog that it holds by reference, so the log
// must outlive it.
class LoggingDictionary : public TFootnoteDictionary {
public:
    explicit LoggingDictionary(DictLog& log) : FLog(log) { ++FLog.made; }
    ~LoggingDictionary() override { ++FLog.freed; }
    QString ModuleID() const override { return u"_mem_obj_test"_s; }
    int AddTopic(const QString&, const QString& content) override
    {
        FLog.topics << content;
        // The number of a topic is the list's size after the append, so the first gets 1, and
        // numbering starts again after Clear.
        return int(FLog.topics.size());
    }
    void Clear() override
    {
        ++FLog.cleared;
        FLog.topics.clear();
    }

private:
    DictLog& FLog;
};

TEST(FootnoteDictionary, MadeOnFirstNeedEmptiedPerChapterFreedWithTheState)
{
    DictLog log;
    TRenderServices services;
    services.NewFootnoteDictionary = [&] { return std::make_unique<LoggingDictionary>(log); };
    // Declared after the log, which the factory captures by reference, and outside the inner
    // block, so both outlast the helper.
    const TScopedRenderServices bound(std::move(services));
    {
        TParsingHelper ph;
        ph.ChapterReset();  // nothing to empty yet
        EXPECT_EQ(log.made, 0);
        TFootnoteDictionary* d = ph.EnsureFDct();
        ASSERT_NE(d, nullptr);
        // Asking again returns the same object and calls the factory no second time.
        EXPECT_EQ(ph.EnsureFDct(), d);
        EXPECT_EQ(log.made, 1);
        EXPECT_EQ(d->AddTopic(QString(), u"note"_s), 1);
        ph.ChapterReset();
        // One, not two: the reset made before a dictionary existed did not count.
        EXPECT_EQ(log.cleared, 1);
        EXPECT_TRUE(log.topics.isEmpty());
        // The reset empties the dictionary but keeps it, so the pointer held in d stays valid
        // across chapters.
        EXPECT_EQ(log.freed, 0);
    }
    EXPECT_EQ(log.freed, 1);
}

TEST(FootnoteDictionary, WithoutOneFromTheServicesAPrivateStoreStandsIn)
{
    TRenderServices givesNone;
    givesNone.NewFootnoteDictionary = [] { return std::unique_ptr<TFootnoteDictionary>(); };
    for (const bool bind : {false, true}) {
        SCOPED_TRACE(bind ? "a service that gives none" : "unbound");
        // Left empty on the first pass, so nothing is bound then. On the second it holds the
        // binding until the end of that pass.
        std::optional<TScopedRenderServices> bound;
        if (bind)
            bound.emplace(givesNone);
        TParsingHelper a, b;
        TFootnoteDictionary* da = a.EnsureFDct();
        TFootnoteDictionary* db = b.EnsureFDct();
        ASSERT_NE(da, nullptr);
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(da->ModuleID().startsWith(u"_mem_obj_"_s));
        // Two states never share popup texts.
        EXPECT_NE(da->ModuleID(), db->ModuleID());
        EXPECT_EQ(da->AddTopic(QString(), u"one"_s), 1);
        EXPECT_EQ(da->AddTopic(QString(), u"two"_s), 2);
        da->Clear();
        // Numbers restart at 1 after Clear, as in the logging dictionary.
        EXPECT_EQ(da->AddTopic(QString(), u"again"_s), 1);
    }
}

// ---- Tables ----

TEST(ParsingHelper, ColoursAndFontsAreFoundBeforeTheyAreAppended)
{
    TParsingHelper ph;
    ph.colors = {0x0000FF, 0x00FF00};
    EXPECT_EQ(ph.FindOrAddColor(0x00FF00), 1);
    EXPECT_EQ(ph.FindOrAddColor(0x123456), 2);
    // The colour added a line above is now found at its index 2, so the table stays at three
    // entries.
    EXPECT_EQ(ph.FindOrAddColor(0x123456), 2);
    EXPECT_EQ(ph.colors.size(), 3);

    EXPECT_EQ(ph.FindOrAddFont(u"Gentium"_s), 0);
    EXPECT_EQ(ph.FindOrAddFont(u"Cardo"_s), 1);
    // Font names match without regard to case, and the spelling added first is the one kept.
    EXPECT_EQ(ph.FindOrAddFont(u"GENTIUM"_s), 0);
    EXPECT_EQ(ph.fonts, (QStringList{u"Gentium"_s, u"Cardo"_s}));
}

}  // namespace
