/*
 * Runs Greek and Hebrew text through the transliteration functions and compares the Latin result
 * with a table of expectations. A test passes its labelled rows to the helper of its language,
 * which picks the conversion and hands the rows on to one shared loop. A mismatch is recorded
 * without stopping, so the rows after it are still checked. The tests share no state. The last one
 * first cuts words down with Translit::WordLetters and then converts what is left.
 */
#include "qvTransliteration.h"

#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Qt::StringLiterals;

// Expected texts are written as they read; the results are composed, so each
// expectation is composed before comparing. Failures show code points, since
// combining marks are hard to tell apart in a terminal.

namespace {

// One row of a table. The label is streamed into the failure message, so it must be a non-null
// string that outlives the check; the tables use literals.
struct Case {
    const char* what;
    QString in;
    QString out;
};

// Lists UTF-16 units, not whole characters: U+1F600 shows as "U+D83D U+DE00", while á shows as
// "U+00E1".
QString CodePoints(const QString& s)
{
    QString r;
    for (const QChar c : s)
        r += QStringLiteral("U+%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return r.trimmed();
}

// Only the expectation is composed here. The result is compared as it comes, so a conversion that
// returned decomposed text would fail even where it looks the same.
void CheckTable(QString (*op)(const QString&), std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const QString got = op(c.in);
        // Composing also reorders marks: ē with circumflex and then U+0327 becomes U+0229 U+0304
        // U+0302, so the tables may write the marks in reading order.
        const QString expected = c.out.normalized(QString::NormalizationForm_C);
        EXPECT_EQ(got, expected) << c.what << "\n  got:      " << CodePoints(got).toStdString()
                                 << "\n  expected: " << CodePoints(expected).toStdString();
    }
}

void Greek(std::initializer_list<Case> cases)
{
    CheckTable(&Translit::GreekToTransl, cases);
}

void Hebrew(std::initializer_list<Case> cases)
{
    CheckTable(&Translit::HebrewToTransl, cases);
}

}  // namespace

// ---- Greek ----

TEST(TranslitGreek, WordsOfReference)
{
    Greek({
        {"acute", u"λόγος"_s, u"lógos"_s},
        {"rough breathing", u"ἁμαρτία"_s, u"hamartía"_s},
        {"rough breathing on a capital", u"Ἁ"_s, u"Ha"_s},
        {"rough breathing on a diphthong", u"οὑ"_s, u"hou"_s},
        {"apostrophe moves before the first vowel", u"ἀρχή"_s, u"'archḗ"_s},
        {"accent moves before the apostrophe; gamma-gamma", u"ἄγγελος"_s, u"á'ngelos"_s},
        {"capital, circumflex", u"Ἰησοῦς"_s, u"'Iēsoûs"_s},
    });
}

TEST(TranslitGreek, Letters)
{
    // A gamma looks at the letter after it: before small gamma, chi or xi it becomes n, before
    // kappa it stays g. Both small sigmas give s, and a capital that needs two Latin letters
    // raises only the first, as in Th.
    Greek({
        {"small letters", u"αβγδεζηθικλμνξοπρσςτυφχψω"_s, u"abgdezēthiklmnxoprsstuphchpsō"_s},
        {"capitals", u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"_s, u"ABGDEZĒThIKLMNXOPRSTUPhChPsŌ"_s},
        {"gamma-chi", u"ἐλέγχω"_s, u"'elénchō"_s},
        {"gamma-xi", u"σάλπιγξ"_s, u"sálpinx"_s},
        {"gamma-kappa is read letter by letter", u"ἀνάγκη"_s, u"'anágkē"_s},
        {"gamma at the end", u"γ"_s, u"g"_s},
        {"gamma before a capital is not a digraph", u"γΓ"_s, u"gG"_s},
    });
}

TEST(TranslitGreek, Punctuation)
{
    // The semicolon is both an input (giving "?") and an output (from the raised dot). Replacing
    // the dots first and the semicolons afterwards would turn λέγει· into "légei?".
    Greek({
        {"semicolon is the question mark", u"τί;"_s, u"tí?"_s},
        {"Greek question mark", u"τί\u037E"_s, u"tí?"_s},
        {"middle dot", u"λέγει·"_s, u"légei;"_s},
        {"ano teleia", u"λέγει\u0387"_s, u"légei;"_s},
        {"undertie", u"καὶ‿ὁ"_s, u"kaì-ho"_s},
        {"parentheses", u"(τε)"_s, u"(te)"_s},
    });
}

TEST(TranslitGreek, Diacritics)
{
    // Spacing marks belong to the letter before them, so alpha followed by U+1FFE gives "ha". The
    // iota subscript becomes U+0327, and an apostrophe follows it even where the vowel has no
    // accent, as in ᾠδῇ.
    Greek({
        {"grave", u"καὶ"_s, u"kaì"_s},
        {"perispomeni", u"τοῦ"_s, u"toû"_s},
        {"small tilde", u"α˜"_s, u"â"_s},
        {"inverted breve", u"α\u0311"_s, u"â"_s},
        {"dialytika with tonos", u"Ἠσαΐας"_s, u"'Ēsaḯas"_s},
        {"spacing diaeresis", u"ι¨"_s, u"ï"_s},
        {"iota subscript", u"ᾳ"_s, u"a\u0327"_s},
        {"iota subscript under eta and omega", u"τῇ ᾠδῇ"_s, u"tē̂\u0327 ō\u0327'dē̂\u0327"_s},
        {"spacing ypogegrammeni", u"α\u037A"_s, u"a\u0327"_s},
        {"spacing dasia", u"α\u1FFE"_s, u"ha"_s},
        {"spacing psili", u"ε\u1FBFν"_s, u"'en"_s},
    });
}

TEST(TranslitGreek, RoughBreathingGoesBeforeItsVowels)
{
    // The h goes before the whole diphthong, although the breathing is written on its second
    // vowel. A capital passes to the h: Οἱ gives "Hoi", not "hOi". The h that belongs to th, ph,
    // ch or rh must not be moved by the same step.
    Greek({
        {"after a word", u"καὶ ὁ"_s, u"kaì ho"_s},
        {"capital diphthong", u"Οἱ"_s, u"Hoi"_s},
        {"accented diphthong", u"υἱός"_s, u"huiós"_s},
        {"capital eta", u"Ἡρῴδης"_s, u"Hērṓ\u0327dēs"_s},
        {"capital omega", u"Ὡς"_s, u"Hōs"_s},
        {"accent stays on the vowel", u"ἃ"_s, u"hà"_s},
        {"rho with rough breathing keeps rh", u"ῥῆμα"_s, u"rhē̂ma"_s},
        {"th, ph, ch do not move", u"θεὸς φῶς χάρις"_s, u"theòs phō\u0302s cháris"_s},
        {"two in one text", u"ὁ υἱὸς"_s, u"ho huiòs"_s},
    });
}

TEST(TranslitGreek, SmoothBreathing)
{
    // A single bare vowel gets its apostrophe in front ('en). With an accent, diaeresis or
    // subscript the apostrophe follows the marked vowel (à'n), and on a diphthong it follows the
    // second vowel (ei'mí).
    Greek({
        {"grave before the apostrophe", u"ἂν"_s, u"à'n"_s},
        {"circumflex on a diphthong", u"οἶκος"_s, u"oî'kos"_s},
        {"accent and subscript both move", u"ᾄδω"_s, u"á\u0327'dō"_s},
        {"diaeresis moves", u"α\u0313\u0308"_s, u"ä'"_s},
        {"unaccented initial vowel", u"ἐν"_s, u"'en"_s},
        {"on a diphthong the apostrophe stays", u"εἰμί"_s, u"ei'mí"_s},
        {"capital diphthong", u"Αὐτός"_s, u"Au'tós"_s},
    });
}

TEST(TranslitGreek, EveryInputFormReadsAlike)
{
    // Precomposed with tonos, Greek Extended with oxia, fully decomposed.
    Greek({
        {"tonos", u"λ\u03CCγος"_s, u"lógos"_s},
        {"oxia", u"λ\u1F79γος"_s, u"lógos"_s},
        {"decomposed", u"λο\u0301γος"_s, u"lógos"_s},
        {"precomposed breathing and accent", u"\u1F04"_s, u"á'"_s},
        {"decomposed breathing and accent", u"α\u0313\u0301"_s, u"á'"_s},
    });
}

TEST(TranslitGreek, UnknownCharactersAreCopied)
{
    // Copied text still has to match the composed expectation, so the Hebrew row holds up to
    // canonical order of its points. The last row needs both halves of a surrogate pair to come
    // through together.
    Greek({
        {"empty", QString(), QString()},
        {"Latin and digits", u"xyz 123"_s, u"xyz 123"_s},
        {"lunate sigma, digamma", u"ϲϜ"_s, u"ϲϜ"_s},
        {"Hebrew", u"שָׁלוֹם"_s, u"שָׁלוֹם"_s},
        {"outside the basic plane", u"α\U0001F600"_s, u"a\U0001F600"_s},
    });
}

// ---- Hebrew ----

TEST(TranslitHebrew, WordsOfReference)
{
    // Qamats reads as o, but as â together with a following he. Hiriq is ī alone and î with a yod.
    // Sheva gives ə also where it closes a syllable, as in yīśəroʾēl.
    Hebrew({
        {"plain qamats, vav-holam", u"שָׁלוֹם"_s, u"šolôm"_s},
        {"dagesh, hiriq-yod", u"בְּרֵאשִׁית"_s, u"bərēʾšîṯ"_s},
        {"sin dot, hiriq alone", u"יִשְׂרָאֵל"_s, u"yīśəroʾēl"_s},
        {"qamats-he", u"תּוֹרָה"_s, u"tôrâ"_s},
        {"hataf segol, holam", u"אֱלֹהִים"_s, u"ʾĕlōhîm"_s},
    });
}

TEST(TranslitHebrew, ShinAndSinDots)
{
    // Canonical order sorts qamats before dagesh and dagesh before the shin dot, so the dot can
    // stand apart from its shin and has to be searched for behind the other points. The
    // presentation forms decompose into the same sequences.
    Hebrew({
        {"shin dot", u"שׁ"_s, u"š"_s},
        {"sin dot", u"שׂ"_s, u"ś"_s},
        {"shin without a dot", u"ש"_s, u"sh"_s},
        {"dagesh with the dot is taken along", u"ש\u05BC\u05C1"_s, u"š"_s},
        {"dot written before the dagesh", u"ש\u05C1\u05BC"_s, u"š"_s},
        {"dot, dagesh and vowel in any order", u"ש\u05B8\u05C1\u05BC"_s, u"šo"_s},
        {"presentation form shin", u"\uFB2A"_s, u"š"_s},
        {"presentation form shin with dagesh", u"\uFB2C\u05B8"_s, u"šo"_s},
        {"presentation form sin", u"\uFB2B"_s, u"ś"_s},
        {"dot without a shin stays", u"ל\u05C2"_s, u"l\u05C2"_s},
        {"dot after another letter goes to the last shin", u"שׁל\u05C1"_s, u"š\u05C1l"_s},
    });
}

TEST(TranslitHebrew, VowelLetters)
{
    // A yod turns the vowel before it into a long vowel or a diphthong, and qamats then reads ā
    // instead of o (lāi). After sheva, or after a letter without a vowel, the yod stays the
    // consonant y.
    Hebrew({
        {"qamats-he", u"מָה"_s, u"mâ"_s},
        {"qamats-he with mappiq keeps the dagesh", u"לָהּ"_s, u"lâ\u05BC"_s},
        {"hiriq-yod", u"בִּי"_s, u"bî"_s},
        {"tsere-yod", u"בֵּית"_s, u"bêṯ"_s},
        {"segol-yod", u"אֶי"_s, u"ʾê"_s},
        {"patah-yod", u"חַי"_s, u"ḥai"_s},
        {"qamats-yod", u"לָי"_s, u"lāi"_s},
        {"holam-yod", u"אֹי"_s, u"ʾōi"_s},
        {"qubuts-yod", u"אֻי"_s, u"ʾui"_s},
        {"sheva before a yod", u"בְי"_s, u"ḇəy"_s},
        {"letter before a yod", u"ביה"_s, u"ḇyh"_s},
        {"vav-holam", u"לוֹ"_s, u"lô"_s},
        {"shureq", u"הוּא"_s, u"hûʾ"_s},
        {"shureq and yod", u"גּוּי"_s, u"gûi"_s},
        {"shureq, yod and sheva", u"קוּיְ"_s, u"qûə"_s},
        {"vav with a vowel is a consonant", u"וַ"_s, u"wa"_s},
    });
}

TEST(TranslitHebrew, DageshHardensTheLetter)
{
    // In canonical order the vowel stands before the dagesh, so hardening has to look past it:
    // bet, qamats, dagesh gives "bo". Letters without a hardened form keep the dagesh as U+05BC
    // after the Latin letter.
    Hebrew({
        {"bet", u"בּ"_s, u"b"_s},
        {"gimel", u"גּ"_s, u"g"_s},
        {"dalet", u"דּ"_s, u"d"_s},
        {"he", u"הּ"_s, u"h"_s},
        {"zayin", u"זּ"_s, u"z"_s},
        {"tet", u"טּ"_s, u"ṭ"_s},
        {"yod", u"יּ"_s, u"y"_s},
        {"kaf", u"כּ"_s, u"k"_s},
        {"final kaf", u"ךּ"_s, u"k"_s},
        {"lamed", u"לּ"_s, u"l"_s},
        {"mem", u"מּ"_s, u"m"_s},
        {"nun", u"נּ"_s, u"n"_s},
        {"samekh", u"סּ"_s, u"s"_s},
        {"pe", u"פּ"_s, u"p"_s},
        {"final pe", u"ףּ"_s, u"p"_s},
        {"tsadi", u"צּ"_s, u"ṣ"_s},
        {"qof", u"קּ"_s, u"q"_s},
        {"resh", u"רּ"_s, u"r"_s},
        {"shin without a dot", u"שּ"_s, u"sh\u0320"_s},
        {"tav", u"תּ"_s, u"t"_s},
        {"vowel written before the dagesh", u"ב\u05B8\u05BC"_s, u"bo"_s},
        {"presentation form", u"\uFB31\u05B8"_s, u"bo"_s},
        {"alef keeps its dagesh as a mark", u"אּ"_s, u"ʾ\u05BC"_s},
        {"het", u"חּ"_s, u"ḥ\u05BC"_s},
        {"final mem", u"םּ"_s, u"m\u05BC"_s},
        {"final nun", u"ןּ"_s, u"n\u05BC"_s},
        {"ayin", u"עּ"_s, u"ʿ\u05BC"_s},
        {"final tsadi", u"ץּ"_s, u"ṣ\u05BC"_s},
        {"dagesh with no letter before it", u"\u05BCב"_s, u"\u05BCḇ"_s},
    });
}

TEST(TranslitHebrew, TableText)
{
    // Without dagesh, bet, gimel, dalet, kaf, pe and tav take their soft forms, and final letters
    // read like the ordinary ones. Qamats and hataf qamats stay apart as o and ŏ.
    Hebrew({
        {"letters without points", u"אבגדהוזחטיךכלםמןנסעףפץצקרשת"_s, u"ʾḇḡḏhwzḥṭyḵḵlmmnnsʿp̄p̄ṣṣqrshṯ"_s},
        {"points", u"לְלֱלֲלֳלִלֵלֶלַלָלֹלֻ"_s, u"ləlĕlălŏlīlēlelalolōlū"_s},
        {"maqaf, rafe, sof pasuq, blank, bullet", u"כָּל־ב\u05BF׃ •"_s, u"kol-ḇ–. •"_s},
    });
}

TEST(TranslitHebrew, UnknownCharactersAreCopied)
{
    // The conversion alone leaves accents and meteg in the output, which is why the word tests
    // below run WordLetters first.
    Hebrew({
        {"empty", QString(), QString()},
        {"cantillation and meteg", u"\u05D1\u05BC\u05B0\u0591\u05E8\u05B8\u05BD\u05D0"_s, u"b\u0259\u0591ro\u05BD\u02BE"_s},
        {"holam haser for vav, qamats qatan", u"\u05D5\u05BA\u05DB\u05C7"_s, u"w\u05BAḵ\u05C7"_s},
        {"Latin and digits", u"abc 123"_s, u"abc 123"_s},
        {"Greek", u"λόγος"_s, u"λόγος"_s},
    });
}

// ---- Words from running text ----

// A word taken from running text (a footnote, a verse split into words)
// carries its punctuation and, in Hebrew, its cantillation; the
// transliteration shown beside it takes only its letters.
TEST(TranslitWord, OnlyTheLettersOfAWordAreTransliterated)
{
    // Unstripped, "(τί;)" would come out as "(tí?)", since the conversion maps the semicolon and
    // copies the parentheses.
    Greek({
        {"comma", Translit::WordLetters(u"παρακλητον,"_s), u"paraklēton"_s},
        {"colon", Translit::WordLetters(u"παρακλητον:"_s), u"paraklēton"_s},
        {"question mark and parentheses", Translit::WordLetters(u"(τί;)"_s), u"tí"_s},
        {"high dot", Translit::WordLetters(u"λέγει·"_s), u"légei"_s},
        {"elision mark", Translit::WordLetters(u"δι’"_s), u"di"_s},
    });
    // The maqaf is kept because it joins two words, while a paseq goes together with the blank
    // before it. A word of punctuation alone leaves an empty string.
    Hebrew({
        {"tipcha inside the word", Translit::WordLetters(u"בְּרֵאשִׁ֖ית"_s), u"bərēʾšîṯ"_s},
        {"meteg and sof pasuq", Translit::WordLetters(u"הָֽאָרֶץ׃"_s), u"hoʾoreṣ"_s},
        {"maqaf between two words stays", Translit::WordLetters(u"כָּל־הָאָֽרֶץ"_s), u"kol-hoʾoreṣ"_s},
        {"paseq after the word", Translit::WordLetters(u"אֱלֹהִים ׀"_s), u"ʾĕlōhîm"_s},
        {"punctuation only", Translit::WordLetters(u"׃"_s), QString()},
    });
}
