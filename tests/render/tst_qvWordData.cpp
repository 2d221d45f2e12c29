/*
 * Compares the RTF that TParsingHelper makes of word-data tags (Strong's numbers, morphology,
 * lemmas, transliterations and glosses) with exact strings, or reads it back as a document. A test
 * fills a helper through Base, switches options on in its BFO, passes tagged text through Convert
 * and examines the fields that come out. Highlight colours and glosses come from hooks in the
 * fixture's services, which are bound again after a hook changes. Highlights are found by their
 * place in the helper's colour table, so that lookup comes after the conversion that adds them.
 * The last test calls the link and colour functions directly, without the fixture.
 */
#include "qvWordData.h"

#include "qvGlobals.h"
#include "qvParsingHelper.h"
#include "qvRenderServices.h"
#include "qvTestUtil.h"
#include "qvTransliteration.h"
#include "qvURLs.h"
#include "qvRichDoc.h"
#include "qvRtfReader.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Each colour has the value of its own index, 0 to 14, so an added highlight colour gets entry 15
// or later. Sizes tell Strong's (16), morphology (14) and lemma (18) apart in the \fs codes; both
// transliterations and the gloss share 12 and differ by colour, \cf12 to \cf14. No kind of word
// data is switched on here: each test does that itself.
void Base(TParsingHelper& PH)
{
    PH.colors = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    PH.BFO.strongFontSize = 16;
    PH.BFO.morphFontSize = 14;
    PH.BFO.lemmaFontSize = 18;
    PH.BFO.lemtranslFontSize = 12;
    PH.BFO.origtranslFontSize = 12;
    PH.BFO.origglossFontSize = 12;
    PH.BFO.strongGModuleID = u"SG"_s;
    PH.BFO.strongHModuleID = u"SH"_s;
    PH.BFO.morphModuleID = u"[morph]"_s;
    PH.BFO.lemmaGModuleID = u"LG"_s;
    PH.BFO.lemmaHModuleID = u"LH"_s;
    PH.BFO.origglossGModuleId = u"GG"_s;
    PH.BFO.origglossHModuleId = u"GH"_s;
}

// The reset lets one helper convert several texts in a row. Options set in BFO beforehand survive
// it, which the tests that convert more than once rely on.
QString Convert(TParsingHelper& PH, const QString& text)
{
    PH.VerseReset();
    return PH.tags2rtfPH(text, true);
}

// The colour table entry that a search-hit highlight of the palette index
// got: the skin's service hands out colours 1000 + index.
class WordDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Colours from 1000 up can't collide with the 0 to 14 of Base, so a table entry leads back
        // to the palette index that was asked for: index 9 gives colour 1009. The hook has to be
        // in place before Bind.
        services.HighlightColor = [](int index, bool) { return TColor(1000 + index); };
        Bind();
    }
    void TearDown() override
    {
        bound.reset();
        // iniFile is not a member of the fixture and outlives it. Without this, the gloss setting
        // written by one test would still be in force in the next.
        iniFile.reset();
    }
    // Binds the services as they stand now, in place of those bound before.
    void Bind()
    {
        // The old binding ends before the next one is made, so the two scopes don't overlap. A
        // test that changes a hook calls Bind again before it converts.
        bound.reset();
        bound.emplace(services);
    }
    TRenderServices services;
    std::optional<TScopedRenderServices> bound;
    // Returns -1 when the colour is not in the table, for instance when it is asked for before the
    // conversion that adds it.
    static int EntryOfPalette(const TParsingHelper& PH, int index) { return int(PH.colors.indexOf(TColor(1000 + index))); }
};

const QString kLambda = u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s;

TEST_F(WordDataTest, LemmaTransliteratedLemmaAndMorphologyInThatOrder)
{
    TParsingHelper PH;
    Base(PH);
    // Three options for one tag must give three fields in a row. The tag supplies the code N-NSM,
    // the lemma in l and the number 2 in lh, which comes back as "(2)" at the end of the text
    // link.
    PH.BFO.morph = PH.BFO.lemma = PH.BFO.lemtransl = true;
    PH.BFO.lemmaCTRL = true;
    PH.VerseIndex = 26000;
    const QString out = Convert(PH, u"<WTN-NSM l=\""_s + kLambda + u"\" lh=\"2\">"_s);

    const QString lemmaField = u"{\\field{\\*\\fldinst HYPERLINK \"qv://LG?t="_s + kLambda + u"&&popup=2|_IGNORE_|_LEMMA_"_s +
                               kLambda + u"|\"}{\\fldrslt \\ltrch\\f1\\cf11\\fs18{\\super  "_s + kLambda + u"}}}"_s;
    const QString translitField = u"{\\field{\\*\\fldinst HYPERLINK \"qv://LG?t="_s + kLambda + u"&|_IGNORE_|_LEMMA_"_s +
                                  kLambda + u"|_LEMTRANSLIT_"_s + Translit::GreekToTransl(kLambda) + u"|\"}{\\fldrslt \\ltrch\\f1\\cf12\\fs12{\\super  "_s +
                                  Translit::GreekToTransl(kLambda) + u"}}}"_s;
    // This has to be an assertion that stops the test: the morphology field is cut out below by
    // the lengths of these two, which means nothing if they are not at the start.
    ASSERT_TRUE(out.startsWith(lemmaField + translitField)) << out.toStdString();
    const QString morph = out.mid(lemmaField.size() + translitField.size());
    EXPECT_TRUE(morph.endsWith(u"\"}{\\fldrslt \\ltrch\\f4\\cf4\\fs14{\\super  N-NSM}}}"_s)) << morph.toStdString();

    // The morphology link carries the lemma's text link; both parse, and
    // the text link gives back its RTF.
    const QString link = morph.section(u'"', 1, 1);
    // The instruction stands between the first two quotes of the field. A raw brace or backslash
    // in it would be read as RTF and break the field, so the RTF carried by the text link must be
    // encoded here and decoded again by the parser.
    EXPECT_FALSE(link.contains(u'{') || link.contains(u'\\')) << link.toStdString();
    const IURLsData links = ParseQvURLs(link, nullptr, QString(), true);
    ASSERT_EQ(links.size(), 2) << link.toStdString();
    EXPECT_EQ(links[0]->GetModuleTestID(), u"[morph]"_s);
    EXPECT_TRUE(links[1]->GetIsTextLink());
    EXPECT_TRUE(links[1]->GetTextRTF().startsWith(u"{\\b\\fs20 Lemma:} \\fs28\\f1  \\u955?"_s))
        << links[1]->GetTextRTF().toStdString();
    EXPECT_TRUE(links[1]->GetTextRTF().endsWith(u"\\f0\\fs20  (2)"_s));
    EXPECT_TRUE(link.endsWith(u"|_MORPH_N-NSM|"_s));
}

TEST_F(WordDataTest, StrongsSearchHitsAndFormats)
{
    TParsingHelper PH;
    Base(PH);
    PH.BFO.strong = true;
    // The position in this list chooses the highlight: G3056 at 0 gets palette index 9 and H430 at
    // 1 gets 10. G25 is not listed, so its field must end without highlight codes.
    PH.BFO.strongToHL = {u"G3056"_s, u"H430"_s};
    PH.BFO.strongFormat = u"<%s>"_s;
    const QString out = Convert(PH, u"<WG3056><WH430><WG25>"_s);
    const int p9 = EntryOfPalette(PH, 9);   // (0 + 8) mod 15 + 1
    const int p10 = EntryOfPalette(PH, 10); // (1 + 8) mod 15 + 1
    // Base fills entries 0 to 14, so a highlight added by the conversion stands at 15 or above.
    // The check also catches the -1 of a colour that was not added.
    ASSERT_GE(p9, 15);
    ASSERT_GE(p10, 15);
    EXPECT_TRUE(out.contains(u"{\\fldrslt \\cf3\\fs16\\f4\\uldb\\ulc4\\chcbpat"_s + QString::number(p9) + u"<G3056>}}"_s))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"\\uldb\\ulc4\\chcbpat"_s + QString::number(p10) + u"<H430>}}"_s));
    EXPECT_TRUE(out.contains(u"qv://SH?t=H430&|_STRONG_H430|_IGNORE_\""_s));
    EXPECT_TRUE(out.endsWith(u"{\\fldrslt \\cf3\\fs16\\f4<G25>}}"_s));
}

// A field's shown text follows its control words; RTF takes one blank
// after a control word as its end, so the blank that the interlinear
// format puts before a number must come on top of it.
TEST_F(WordDataTest, TheShownTextKeepsItsBlankAfterTheFieldsControlWords)
{
    // Each case names the option setter, the tagged text and the plain text a reader must show.
    // The digits case needs a separator for another reason: 7225 written straight after \f4 would
    // be read as font 47225 and vanish from the text.
    const struct {
        const char* what;
        std::function<void(TBibleFormatOptions&)> set;
        QString text;
        QString shown;
    } cases[] = {
        {"interlinear Strong's number", [](TBibleFormatOptions& o) { o.Interlinear = o.strong = true; },
         u"beginning<WH7225>"_s, u"beginning H7225"_s},
        {"after search-hit codes", [](TBibleFormatOptions& o) {
             o.Interlinear = o.strong = true;
             o.strongToHL = {u"H7225"_s};
         }, u"beginning<WH7225>"_s, u"beginning H7225"_s},
        {"a number shown as digits", [](TBibleFormatOptions& o) {
             o.strong = true;
             o.strongFormat = u"%s"_s;
             o.strongInstead = u"7225"_s;
         }, u"beginning<WH7225>"_s, u"beginning7225"_s},
        {"interlinear morphology", [](TBibleFormatOptions& o) { o.Interlinear = o.morph = true; },
         u"word<WTN-NSM>"_s, u"word N-NSM"_s},
        {"interlinear lemma", [](TBibleFormatOptions& o) { o.Interlinear = o.lemma = true; },
         u"word<WT l=\"lemma\">"_s, u"word lemma"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TParsingHelper PH;
        Base(PH);
        c.set(PH.BFO);
        // The result goes through the RTF reader because a swallowed blank shows only once the
        // control words are parsed; a comparison of the raw RTF would have to count blanks.
        const QString rtf = PH.BuildRTF(Convert(PH, c.text), 10);
        TRichDoc doc;
        TRtfReader().read(rtf.toLatin1(), doc);
        EXPECT_EQ(doc.toPlainText(), c.shown) << rtf.toStdString();
    }
}

TEST_F(WordDataTest, LinksCarryTheirSearchHits)
{
    TParsingHelper PH;
    Base(PH);
    PH.BFO.strongToHL = {u"G3056"_s};
    PH.BFO.morphToHL = {u"V-PAI-3S"_s};
    // Only the second number of the link is a search hit, and that is enough to highlight the
    // link's text. Position 0 of the list gives palette index 2 for a link, but 9 for a Strong's
    // tag. The one blank before "w" ends the control word and is not shown.
    const QString strong = Convert(PH, u"<a href=\"_STRONG_G25|_STRONG2_G3056\">w</a>"_s);
    EXPECT_EQ(strong, u"{\\field{\\*\\fldinst HYPERLINK \"_STRONG_G25|_STRONG2_G3056\"}{\\fldrslt\\uldb\\ulc4\\chcbpat"_s +
                          QString::number(EntryOfPalette(PH, 2)) + u" w}}"_s);
    const QString morph = Convert(PH, u"<a href=\"_MORPH_N-NSM|_MORPH2_V-PAI-3S\">w</a>"_s);
    EXPECT_TRUE(morph.contains(u"{\\fldrslt\\uldb\\ulc1\\chcbpat"_s + QString::number(EntryOfPalette(PH, 2)) + u" w}}"_s))
        << morph.toStdString();
    // Morphology tags: palette index (0 + 6) mod 15 + 1.
    PH.BFO.morph = true;
    const QString tag = Convert(PH, u"<WTV-PAI-3S>"_s);
    EXPECT_TRUE(tag.contains(u"\\cf4\\fs14\\uldb\\ulc1\\chcbpat"_s + QString::number(EntryOfPalette(PH, 7))))
        << tag.toStdString();
}

TEST_F(WordDataTest, TransliterationAndGlossFollowTheLink)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    // Greek glosses are switched on in the configuration as well as in BFO; the file lies in a
    // temporary folder.
    iniFile->WriteBool(u"general"_s, u"gloss.greek"_s, true);

    TParsingHelper PH;
    Base(PH);
    PH.BFO.origtransl = PH.BFO.origgloss = true;
    const QString text = u"<a href=\"_ORIGWORD_"_s + kLambda + u"|_LEMMA_"_s + kLambda + u"\">word</a>"_s;

    // No word database: the original word is its own gloss.
    QString out = Convert(PH, text);
    const QString start = u"{\\field{\\*\\fldinst HYPERLINK \"_ORIGWORD_"_s + kLambda + u"|_LEMMA_"_s + kLambda +
                          u"\"}{\\fldrslt word}}"_s;
    ASSERT_TRUE(out.startsWith(start)) << out.toStdString();
    const QString translit = u"{\\field{\\*\\fldinst HYPERLINK \"qv://LG?t="_s + kLambda + u"&|_IGNORE_|_ORIGLANG_"_s +
                             kLambda + u"|_ORIGTRANSLIT_"_s + Translit::GreekToTransl(kLambda) + u"|_LEMMA_"_s + kLambda +
                             u"|\"}{\\fldrslt \\ltrch\\f1\\cf13\\fs12{\\super  "_s + Translit::GreekToTransl(kLambda) + u"}}}"_s;
    const QString gloss = u"{\\field{\\*\\fldinst HYPERLINK \"qv://GG?t="_s + kLambda + u"&|_IGNORE_|_ORIGLANG_"_s + kLambda +
                          u"|_ORIGGLOSS_"_s + kLambda + u"|_LEMMA_"_s + kLambda +
                          u"|\"}{\\fldrslt \\ltrch\\f1\\cf14\\fs12{\\super  "_s + kLambda + u"}}}"_s;
    // Compares the whole output, so the order is fixed too: the link itself, then the
    // transliteration, then the gloss.
    EXPECT_EQ(out, start + translit + gloss);

    // A ready database gives the gloss by lemma, with its dictionary set.
    QString dctSet;
    services.WordDbReady = [](TOrigLng l) { return l == TOrigLng::Greek; };
    services.WordDbSetDctModuleID = [&](TOrigLng, const QString& id) { dctSet = id; };
    services.WordDbGloss = [](TOrigLng, const QString& key, TGlossDic dic, bool) {
        // The gloss holds a quote and braces on purpose. In the link they must come out as %22,
        // %7D and %7B; in the shown text the braces get a backslash and the quote stays. The first
        // letter of the key shows that the lookup was made with the Greek word.
        return dic == TGlossDic::Lemmas ? u"word \"}{"_s + key.left(1) : u"?"_s;
    };
    Bind();
    out = Convert(PH, text);
    EXPECT_EQ(dctSet, u"GG"_s);
    EXPECT_TRUE(out.contains(u"|_ORIGGLOSS_word %22%7D%7B\u03BB|"_s)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(u"{\\super  word \"\\}\\{\u03BB}}}"_s)) << out.toStdString();

    // By Strong's number when there is no word or lemma.
    services.WordDbReady = [](TOrigLng) { return true; };
    // With this hook empty, the lookup by number also has to work when nobody takes the
    // dictionary's id.
    services.WordDbSetDctModuleID = {};
    services.WordDbGloss = [](TOrigLng, const QString& key, TGlossDic dic, bool) {
        return dic == TGlossDic::Strongs ? u"gloss of "_s + key : QString();
    };
    Bind();
    // The number is written with a small g, yet the lookup key and so the gloss must have G3056.
    out = Convert(PH, u"<a href=\"_STRONG_g3056\">w</a>"_s);
    EXPECT_TRUE(out.contains(u"|_ORIGGLOSS_gloss of G3056|"_s)) << out.toStdString();

    // An end of link without a link writes nothing.
    EXPECT_EQ(Convert(PH, u"x</a>"_s), u"x"_s);
}

// A footnote quoting a Greek or Hebrew word is split into words with their
// punctuation; the transliteration after each takes only its letters.
TEST_F(WordDataTest, TheTransliterationOfAWordFromRunningTextHasOnlyItsLetters)
{
    const struct {
        const char* what;
        QString text;
        QString translit;
    } cases[] = {
        {"Greek word before a colon", u"Gr. παρακλητον: Counselor"_s, u"paraklēton"_s},
        {"Greek word before a comma", u"παρακλητον, or"_s, u"paraklēton"_s},
        {"Hebrew with cantillation and sof pasuq", u"הָאָ֑רֶץ׃"_s, u"hoʾoreṣ"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TParsingHelper PH;
        Base(PH);
        PH.BFO.origtransl = true;
        // The texts have no tags at all, so the words of the script have to be found by splitting.
        // Latin words such as "Gr." and "Counselor" must get no transliteration, hence the check
        // for a single marker.
        PH.BFO.AutoSplitWords = true;
        const QString out = Convert(PH, c.text);
        const QString marker = u"|_ORIGTRANSLIT_"_s;
        const qsizetype at = out.indexOf(marker);
        ASSERT_GE(at, 0) << out.toStdString();
        EXPECT_EQ(out.indexOf(marker, at + 1), -1) << "one word of the script";
        // Letters such as ē can be one character or a letter with a combining mark. Strings
        // compare by code units, so the expected value is brought to the composed form first.
        const QString translit = c.translit.normalized(QString::NormalizationForm_C);
        EXPECT_EQ(out.mid(at + marker.size(), out.indexOf(u'|', at + marker.size()) - at - marker.size()), translit);
        EXPECT_TRUE(out.contains(u"{\\super  "_s + translit + u'}')) << out.toStdString();
    }
}

TEST(WordDataLinks, ValuesCannotEndTheInstruction)
{
    // Quote, backslash, braces and the line break are encoded, while the percent sign, the plus
    // and the Greek letter stay. With true as second argument, percent and plus are encoded as
    // well.
    EXPECT_EQ(EncodeLinkText(u"a\"b\\c{d}e%f+g\u03BB\n"_s), u"a%22b%5Cc%7Bd%7De%f+g\u03BB%0A"_s);
    EXPECT_EQ(EncodeLinkText(u"%+"_s, true), u"%25%2B"_s);
    EXPECT_EQ(MakeRtfHilightCodes(u"\\ul"_s, u"\\chcbpat3"_s), u"\\ul\\chcbpat3"_s);
    // Default palettes without a hook.
    EXPECT_EQ(GetHLClr(1, false), TColor(0x0088FFFF));
    EXPECT_EQ(GetHLClr(16, true), TColor(0x0048B4CE));
}

}  // namespace
