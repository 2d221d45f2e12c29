#include "qvFoldings.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

struct QuotesCase {
    const char16_t* in;
    const char16_t* out;
};

TEST(RemoveQuotes, RemovesOneMatchingPairOnly)
{
    const QuotesCase cases[] = {
        {u"'ab'", u"ab"},
        {u"\"ab\"", u"ab"},
        {u"\"\"", u""},
        {u"\"'ab'\"", u"'ab'"},     // one pair only
        {u"\"ab'", u"\"ab'"},       // mixed kinds stay
        {u"\"", u"\""},             // a single quote character is no pair
        {u"'", u"'"},
        {u"ab", u"ab"},
        {u"", u""},
        {u"\"ab", u"\"ab"},
        {u"\u201Cab\u201D", u"\u201Cab\u201D"},  // typographic quotes are not removed
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::RemoveQuotes(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

struct PunctCase {
    const char16_t* in;
    bool dashToSpace;
    bool mark;
    const char16_t* out;
};

TEST(RemovePunctuation, DropsEveryPunctuationCategoryAndOnlyThose)
{
    // One character of each punctuation category: Pc _, Pd - and em dash,
    // Ps (, Pe ), Pi U+00AB, Pf U+00BB, Po ! and U+2019 (Pf). Symbols ($ + ^ `)
    // and marks are no punctuation.
    const PunctCase cases[] = {
        {u"a_b(c)d\u00ABe\u00BBf!g", false, false, u"abcdefg"},
        {u"don\u2019t", false, false, u"dont"},
        {u"$+^`|~", false, false, u"$+^`|~"},
        {u"e\u0301", false, false, u"e\u0301"},
        {u"a\u2014b", true, false, u"a b"},
        {u"a\u2014b", false, false, u"ab"},
        {u"a\u2014b", false, true, u"a\uE000b"},
        {u"a-b,c", true, true, u"a b\uE000c"},  // a dash becomes a blank even when marking
        {u"x\u2010y\u2013z", true, false, u"x y z"},
        {u"", true, true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::RemovePunctuation(QString::fromUtf16(c.in), c.dashToSpace, c.mark),
                  QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString() << " dash=" << c.dashToSpace << " mark=" << c.mark;
}

TEST(RemovePunctuation, MarkingKeepsEveryPosition)
{
    const QString s = QString::fromUtf16(u"\u00BFQu\u00E9? \u2014 \u00ABs\u00ED\u00BB, dijo.");
    const QString marked = Foldings::RemovePunctuation(s, false, true);
    ASSERT_EQ(marked.size(), s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isPunct())
            EXPECT_EQ(marked[i], QChar(Foldings::PlaceholderChar)) << i;
        else
            EXPECT_EQ(marked[i], s[i]) << i;
    }
}


// ---------------------------------------------------------------------------
// The character classes.

// The exact sets, written out independently of the implementation.
const std::set<char16_t>& ApostropheSet()
{
    static const std::set<char16_t> set = {0x0022, 0x0027, 0x0060, 0x00B4, 0x0374, 0x0384, 0x2018,
                                           0x2019, 0x201B, 0x201C, 0x201D, 0x201F, 0x2032, 0x2033,
                                           0x2034, 0x2035, 0x2036, 0x2037};
    return set;
}

const std::set<char16_t>& SpaceSet()
{
    static const std::set<char16_t> set = {0x0020, 0x00A0, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                           0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000,
                                           0xFEFF};
    return set;
}

TEST(CharClasses, ApostrophesAndSpacesAreExactlyTheirSets)
{
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t c = char16_t(u);
        EXPECT_EQ(Foldings::CharIsApostrophe(QChar(c)), ApostropheSet().count(c) == 1) << std::hex << unsigned(u);
        EXPECT_EQ(Foldings::CharIsSpace(QChar(c)), SpaceSet().count(c) == 1) << std::hex << unsigned(u);
    }
}

TEST(CharClasses, DashPunctuationIsCategoryPdOnly)
{
    const struct {
        char16_t c;
        bool dash;
    } cases[] = {
        {u'-', true},      {0x2010, true},  {0x2013, true},  {0x2014, true},  {0x05BE, true},  // maqaf
        {0x301C, true},    {0xFE58, true},  {u'_', false},   {u'(', false},   {0x2212, false},  // minus sign is Sm
        {u'~', false},     {0x00AD, false},  // soft hyphen is Cf
        {u'a', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::IsDashPunctuation(QChar(c.c)), c.dash) << std::hex << unsigned(c.c);
}

// ---------------------------------------------------------------------------
// RemoveDiacriticsPunc.

// Flags of RemoveDiacriticsPunc, in the order of its arguments.
enum : unsigned {
    kApos = 1,     // normalizeApostrophes
    kSpaces = 2,   // normalizeSpaces
    kSigma = 4,    // ChangeFinalSigma
    kLower = 8,    // LowerCase
    kPunct = 16,   // RemovePunctuation
    kDash = 32,    // DashToSpace
    kKeep = 64,    // KeepWC_X
    kAllFlags = 127,
};

QString Fold(const QString& s, unsigned f)
{
    return Foldings::RemoveDiacriticsPunc(s, f & kApos, f & kSpaces, f & kSigma, f & kLower, f & kPunct,
                                          f & kDash, f & kKeep);
}

QString U(const char16_t* s)
{
    return QString::fromUtf16(s);
}

QString Hex(const QString& s)
{
    QString out;
    for (const QChar c : s)
        out += QString::asprintf("%04X ", c.unicode());
    return out;
}

struct FoldCase {
    const char16_t* in;
    unsigned flags;
    const char16_t* out;
};

TEST(RemoveDiacriticsPunc, Cases)
{
    const FoldCase cases[] = {
        // Greek: breathings and accents go, final sigma only on request.
        {u"\u1F04\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2", 0, u"\u03B1\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2"},
        {u"\u1F04\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2", kSigma, u"\u03B1\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C3"},
        {u"\u1F85", 0, u"\u03B1"},                      // three levels of decomposition
        {u"\u0390", 0, u"\u03B9"},
        {u"\u0344", 0, u""},                            // decomposes into two marks
        {u"\u0344", kKeep, u"\uE000"},
        {u"\u037E", 0, u";"},                           // Greek question mark is a semicolon
        {u"\u037E", kPunct, u""},
        {u"\u0386\u039D\u0398\u03A1\u03A9\u03A0\u039F\u03A3", kLower, u"\u03B1\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C3"},
        // Latin: precomposed and decomposed letters alike; lone marks.
        {u"\u00E9", 0, u"e"},
        {u"e\u0301", 0, u"e"},
        {u"\u0301", 0, u""},
        {u"\u0301", kKeep, u"\uE000"},
        {u"e\u0301", kKeep, u"e\uE000"},
        {u"\u00C9COLE", 0, u"ECOLE"},
        {u"\u00C9COLE", kLower, u"ecole"},
        {u"\u212B", 0, u"A"},                           // angstrom sign: singleton decomposition
        {u"\u00A8\u00AA\u00BD", 0, u"\u00A8\u00AA\u00BD"},  // compatibility decompositions are not used
        {u"\u0130stanbul", kLower, u"istanbul"},        // simple lower case keeps the length
        {u"\u0130stanbul", kLower | kKeep, u"istanbul"},
        {u"\u0130", 0, u"I"},
        // Vietnamese: two marks on one letter.
        {u"Ti\u1EBFng Vi\u1EC7t", 0, u"Tieng Viet"},
        {u"\u01B0\u1EDD\u0301", 0, u"uo"},              // the horn is a combining mark too
        // Cyrillic.
        {u"\u0419\u0439\u0451\u0407", 0, u"\u0418\u0438\u0435\u0406"},
        // Hebrew: points and cantillation go, consonants stay; presentation forms decompose.
        {u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u0596\u05D9\u05EA", 0,
         u"\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA"},
        {u"\u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0\u05C3", 0, u"\u05D1\u05E8\u05D0\u05C3"},
        {u"\u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0\u05C3", kPunct, u"\u05D1\u05E8\u05D0"},
        {u"\u05D0\u05B6\u05EA\u05BE\u05D4\u05B7", kPunct | kDash, u"\u05D0\u05EA \u05D4"},  // maqaf is a dash
        {u"\uFB2A\uFB4B", 0, u"\u05E9\u05D5"},
        // Hangul syllables decompose into jamo; the leading consonant remains.
        {u"\uD55C", 0, u"\u1112"},
        // Dashes.
        {u"a\u2014b", kPunct | kDash, u"a b"},
        {u"a\u2014b", kPunct, u"ab"},
        {u"a\u2014b", kPunct | kKeep, u"a\uE000b"},
        {u"a\u2014b", kDash, u"a\u2014b"},              // dashes only change when punctuation goes
        // Apostrophes: the punctuation test runs on the normalised value.
        {u"don\u2019t", kApos, u"don't"},
        {u"don\u2019t", kApos | kPunct, u"dont"},
        {u"don\u00B4t", kPunct, u"don\u00B4t"},          // an acute accent is a symbol ...
        {u"don\u00B4t", kApos | kPunct, u"dont"},        // ... until it becomes an apostrophe
        {u"\"a`b\"", kApos, u"'a'b'"},
        {u"\u201Aa\u201E", kApos, u"\u201Aa\u201E"},     // low-9 quotes are no apostrophes
        {u"\u0374", 0, u"\u02B9"},                       // Greek numeral sign decomposes to a modifier prime
        {u"\u0374", kApos, u"'"},
        // Spaces: the blank survives punctuation removal.
        {u"a\u00A0b", kSpaces, u"a b"},
        {u"a\u00A0b", 0, u"a\u00A0b"},
        {u"a\u00A0b", kPunct, u"a\u00A0b"},
        {u"a\u3000b\uFEFFc\u2009d", kSpaces | kPunct, u"a b c d"},
        {u"\u2000", kSpaces, u"\u2002"},                 // en quad is no space variant but decomposes to one
        // Zero-width characters and placeholders already in the text.
        {u"a\u200Bb\u200Cc\u200Dd", 0, u"abcd"},
        {u"a\u200Db", kKeep, u"a\uE000b"},
        {u"a\uE000b", 0, u"ab"},
        {u"a\uE000b", kKeep, u"a\uE000b"},
        // Characters up to U+0080 are copied (apart from case and punctuation).
        {u"Az09\u007F\u0080", 0, u"Az09\u007F\u0080"},
        {u"A.B", kLower | kPunct, u"ab"},
        // Units of a surrogate pair are folded one by one: neither decomposes.
        {u"\U0001D15E\U0001D400", kAllFlags & ~kKeep, u"\U0001D15E\U0001D400"},
        // Everything a search asks for at once.
        {u"\u00AB\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD \u1F41 \u039B\u03CC\u03B3\u03BF\u03C2\u00BB",
         kApos | kSpaces | kSigma | kLower | kPunct | kDash,
         u"\u03B5\u03BD \u03B1\u03C1\u03C7\u03B7 \u03B7\u03BD \u03BF \u03BB\u03BF\u03B3\u03BF\u03C3"},
        {u"", kAllFlags, u""},
        {u"", 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Fold(U(c.in), c.flags)), Hex(U(c.out))) << Hex(U(c.in)).toStdString() << " flags " << c.flags;

    // A NUL counts as nothing, like a placeholder.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    EXPECT_EQ(Fold(withNul, 0), QStringLiteral("ab"));
    EXPECT_EQ(Fold(withNul, kKeep), withNul);
}

TEST(RemoveDiacritics, IsTheFoldWithEveryFlagOffAndIgnoresTheCodePage)
{
    const char16_t* texts[] = {u"\u1F04\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2, \u00C9t\u00E9!", u"a\u2019b\u00A0c",
                               u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", u""};
    for (const char16_t* t : texts) {
        const QString s = U(t);
        EXPECT_EQ(Foldings::RemoveDiacritics(s), Fold(s, 0));
        EXPECT_EQ(Foldings::RemoveDiacritics(s, 1253), Fold(s, 0));
        EXPECT_EQ(Foldings::RemoveDiacritics(s, 0), Fold(s, 0));
    }
}

// A plain transcription of the folding rules that decomposes with
// QString::normalized and lower-cases with QString::toLower: the reference
// the fold is checked against.
QString ReferenceFold(const QString& ws, unsigned f)
{
    QString out;
    for (const QChar ch : ws) {
        char16_t c = ch.unicode();
        if ((f & kLower) && !ch.isSurrogate())
            c = QString(ch).toLower().at(0).unicode();  // the simple mapping is the first unit here
        char16_t w;
        if ((f & kSigma) && c == 0x03C2) {
            w = 0x03C3;
        } else if ((f & kSpaces) && SpaceSet().count(c)) {
            w = u' ';
        } else if ((f & kApos) && ApostropheSet().count(c)) {
            w = u'\'';
        } else if (c > 0x80) {
            w = 0xE000;
            for (const QChar u : QString(QChar(c)).normalized(QString::NormalizationForm_D)) {
                if (!u.isMark()) {
                    w = u.unicode();
                    break;
                }
            }
            if (w >= 0x200B && w <= 0x200D)
                w = 0xE000;
        } else {
            w = c;
        }
        if ((f & kPunct) && QChar(w).isPunct())
            w = ((f & kDash) && QChar(w).category() == QChar::Punctuation_Dash) ? u' ' : ((f & kKeep) ? 0xE000 : 0);
        if ((f & kKeep) || (w != 0 && w != 0xE000))
            out.append(QChar(w));
    }
    return out;
}

TEST(RemoveDiacriticsPunc, EveryBmpUnitFoldsAsCanonicalDecompositionSays)
{
    const unsigned flagSets[] = {0, kKeep, kLower | kKeep, kAllFlags, kAllFlags & ~kKeep, kApos | kSpaces | kPunct};
    for (const unsigned f : flagSets) {
        int failures = 0;
        for (char32_t u = 0; u <= 0xFFFF && failures < 20; ++u) {
            const QString s{QChar(char16_t(u))};
            const QString got = Fold(s, f);
            const QString want = ReferenceFold(s, f);
            if (got != want) {
                ++failures;
                ADD_FAILURE() << "U+" << std::hex << unsigned(u) << " flags " << std::dec << f << ": got "
                              << Hex(got).toStdString() << " want " << Hex(want).toStdString();
            }
        }
    }
}

// Bible and everyday text in the scripts the program meets most.
const char16_t* const kSampleTexts[] = {
    u"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD \u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2, \u03BA\u03B1\u1F76 "
    u"\u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2 \u1F26\u03BD \u03C0\u03C1\u1F78\u03C2 \u03C4\u1F78\u03BD \u03B8\u03B5\u03CC\u03BD. "
    u"\u1F10\u03B3\u03AD\u03BD\u03B5\u03C4\u03BF \u1F04\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2, \u1F00\u03C0\u03B5\u03C3\u03C4\u03B1\u03BB\u03BC\u03AD\u03BD\u03BF\u03C2 "
    u"\u03C0\u03B1\u03C1\u1F70 \u03B8\u03B5\u03BF\u1FE6 \u1F44\u03BD\u03BF\u03BC\u03B1 \u03B1\u1F50\u03C4\u1FF7 \u1F38\u03C9\u03AC\u03BD\u03BD\u03B7\u03C2\u00B7 \u1FE5\u1FC6\u03BC\u03B1 \u1FBC\u1F8F",
    u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u0596\u05D9\u05EA \u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0 "
    u"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD \u05D0\u05B5\u05A5\u05EA \u05D4\u05B7\u05E9\u05BC\u05C1\u05B8\u05DE\u05B7\u0596\u05D9\u05B4\u05DD "
    u"\u05D5\u05B0\u05D0\u05B5\u05A5\u05EA \u05D4\u05B8\u05D0\u05B8\u05BD\u05E8\u05B6\u05E5\u05C3 \uFB2A\uFB2B\uFB35\uFB4B\u05D0\u05B6\u05EA\u05BE\u05D4\u05B7",
    u"\u0412 \u043D\u0430\u0447\u0430\u043B\u0435 \u0431\u044B\u043B\u043E \u0421\u043B\u043E\u0432\u043E, \u0438 \u0421\u043B\u043E\u0432\u043E "
    u"\u0431\u044B\u043B\u043E \u0443 \u0411\u043E\u0433\u0430. \u0419\u043E\u0301\u0448\u043A\u0430\u2014\u0451\u0436 \u0407\u0436\u0430\u043A \u040E",
    u"Trong c\u00F5i c\u00F4ng \u0111\u1EA7u, \u0110\u1EA1o v\u1EDBi \u0110\u1EE9c Ch\u00FAa Tr\u1EDDi; "
    u"Ng\u01B0\u1EDDi \u0111\u00E3 \u1EDF c\u00F9ng \u0111\u1EE9c Ch\u00FAa Tr\u1EDDi. Ti\u1EBFng Vi\u1EC7t \u1EF8 \u1EF3",
    u"Au commencement \u00E9tait la Parole\u00A0; \u00AB\u00A0na\u00EFve co\u00F6perate \u00C5ngstr\u00F6m\u00A0\u00BB "
    u"\u2014 Stra\u00DFe, \u0141\u00F3d\u017A, \u0130zmir, \u015Eeker, \u01C4 \u01C5 \u1E9E \uFB01 \u2126 \u212A don\u2019t \u201Cquoted\u201D",
};

TEST(RemoveDiacriticsPunc, SampleTextsFoldAsTheReferenceDoes)
{
    for (const char16_t* t : kSampleTexts) {
        const QString s = U(t);
        for (unsigned f = 0; f <= kAllFlags; ++f)
            ASSERT_EQ(Hex(Fold(s, f)), Hex(ReferenceFold(s, f))) << "flags " << f << " text " << s.toStdString();
    }
}

// Texts drawn at random from the units the folds treat differently.
QString RandomText(std::mt19937& rng, bool withPlaceholder)
{
    static const char16_t pool[] = {
        u'a', u'Z', u'0', u' ', u',', u'.', u'-', u'_', u'(', u'"', u'\'', u'`', 0x0080, 0x00A0, 0x00B4, 0x00C9,
        0x00E9, 0x0130, 0x0301, 0x0308, 0x0344, 0x0374, 0x037E, 0x0384, 0x0386, 0x03A3, 0x03C2, 0x03C3, 0x1F04,
        0x1F85, 0x1FBC, 0x1FEF, 0x1FFD, 0x0419, 0x0451, 0x05B0, 0x05BC, 0x05BE, 0x05C3, 0x05D0, 0x0596, 0xFB2A,
        0x1EC7, 0x1EDD, 0x2000, 0x2002, 0x200B, 0x200D, 0x2014, 0x2019, 0x201A, 0x2033, 0x202F, 0x3000, 0xFEFF,
        0xD55C, 0xD834, 0xDD5E, 0xE000,
    };
    std::uniform_int_distribution<int> len(0, 30);
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - (withPlaceholder ? 1 : 2));
    QString s;
    for (int i = len(rng); i > 0; --i)
        s.append(QChar(pool[pick(rng)]));
    return s;
}

TEST(RemoveDiacriticsPunc, RandomTextsFoldAsTheReferenceDoes)
{
    std::mt19937 rng(20240101);
    for (int n = 0; n < 300; ++n) {
        const QString s = RandomText(rng, true);
        for (unsigned f = 0; f <= kAllFlags; ++f)
            ASSERT_EQ(Hex(Fold(s, f)), Hex(ReferenceFold(s, f))) << "flags " << f << " text " << Hex(s).toStdString();
    }
}

TEST(RemoveDiacriticsPunc, KeepingPlaceholdersKeepsTheLength)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        const QString s = RandomText(rng, true);
        for (unsigned f = kKeep; f <= kAllFlags; f = (f + 1) | kKeep)
            ASSERT_EQ(Fold(s, f).size(), s.size()) << Hex(s).toStdString();
    }
}

// ---------------------------------------------------------------------------
// Position maps.

struct PosCase {
    qsizetype pos;
    const char16_t* text;
    bool removePunctuation;
    bool dashToSpace;
    qsizetype want;
};

TEST(FindPosWithDiacriticsPunc, Cases)
{
    const PosCase cases[] = {
        {3, u"a,bc", true, false, 4},  // folded "abc": its c stands at 4
        {5, u"a,bc", true, false, 5},  // beyond the folded text: length + 1
        {1, u"a,bc", true, false, 1},
        {2, u"a,bc", false, false, 2},  // punctuation kept: positions are the same
        {2, u"e\u0301x", false, false, 3},
        {2, u"\u05D1\u05BC\u05B0\u05E8", false, false, 4},
        {2, u"a\u2014b", true, true, 2},  // the dash became a blank and counts
        {2, u"a\u2014b", true, false, 3},
        {2, u"a\u00A0b", true, false, 2},
        {2, u"a\uE000b", false, false, 3},
        {2, u"a\u200Bb", false, false, 3},
        {2, u"\u201Cab\u201D", true, false, 3},
        {0, u"abc", false, false, 4},  // no position below 1
        {-1, u"abc", false, false, 4},
        {1, u"", true, true, 1},
        {1, u"\u0301,", true, false, 3},  // nothing survives the fold
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::FindPosWithDiacriticsPunc(c.pos, U(c.text), c.removePunctuation, c.dashToSpace), c.want)
            << Hex(U(c.text)).toStdString() << " pos " << c.pos;
}

TEST(FindPosWithPunctuation, Cases)
{
    const PosCase cases[] = {
        {3, u"a,bc", true, false, 4},
        {5, u"a,bc", true, false, 5},
        {2, u"\u00E9,x", true, false, 3},
        {2, u"e\u0301x", true, false, 2},  // marks are no punctuation
        {2, u"a-b", true, true, 2},
        {2, u"a-b", true, false, 3},
        {3, u"\u00AB\u00A0a\u00BB", true, false, 5},
        {0, u"abc", true, false, 4},
        {1, u"", true, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Foldings::FindPosWithPunctuation(c.pos, U(c.text), c.dashToSpace), c.want)
            << Hex(U(c.text)).toStdString() << " pos " << c.pos;
}

TEST(FindPosWithDiacriticsPunc, MapsEveryFoldedPositionToACharacterThatFoldsToIt)
{
    std::mt19937 rng(42);
    for (int n = 0; n < 300; ++n) {
        const QString s = RandomText(rng, true);
        for (const unsigned f : {0u, unsigned(kPunct), unsigned(kPunct | kDash)}) {
            const bool rp = f & kPunct, dts = f & kDash;
            const QString folded = Fold(s, kSpaces | f);
            qsizetype last = 0;
            for (qsizetype i = 1; i <= folded.size(); ++i) {
                const qsizetype p = Foldings::FindPosWithDiacriticsPunc(i, s, rp, dts);
                ASSERT_GT(p, last) << Hex(s).toStdString();
                ASSERT_LE(p, s.size());
                EXPECT_EQ(Fold(s.mid(p - 1, 1), kSpaces | f), folded.mid(i - 1, 1)) << Hex(s).toStdString() << " at " << i;
                last = p;
            }
            EXPECT_EQ(Foldings::FindPosWithDiacriticsPunc(folded.size() + 1, s, rp, dts), s.size() + 1);
        }
    }
}

TEST(FindPosWithPunctuation, MapsEveryPositionOfTheTextWithoutPunctuationBack)
{
    // Ordinary text holds no placeholder; one in the text would be kept by
    // RemovePunctuation but not counted by the map.
    std::mt19937 rng(43);
    for (int n = 0; n < 300; ++n) {
        const QString s = RandomText(rng, false);
        for (const bool dts : {false, true}) {
            const QString stripped = Foldings::RemovePunctuation(s, dts, false);
            qsizetype last = 0;
            for (qsizetype i = 1; i <= stripped.size(); ++i) {
                const qsizetype p = Foldings::FindPosWithPunctuation(i, s, dts);
                ASSERT_GT(p, last) << Hex(s).toStdString();
                ASSERT_LE(p, s.size());
                EXPECT_EQ(Foldings::RemovePunctuation(s.mid(p - 1, 1), dts, false), stripped.mid(i - 1, 1));
                last = p;
            }
            EXPECT_EQ(Foldings::FindPosWithPunctuation(stripped.size() + 1, s, dts), s.size() + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Greek accents.

struct ReOrientCase {
    const char16_t* in;
    bool tonosOnly;
    const char16_t* out;
};

TEST(ReOrientDiacriticsW, Cases)
{
    const ReOrientCase cases[] = {
        {u"\u1F70", false, u"\u03AC"},
        {u"\u1F70", true, u"\u1F70"},
        {u"\u1F71", true, u"\u03AC"},  // oxia to tonos always
        {u"\u1F71", false, u"\u03AC"},
        {u"\u1F02", false, u"\u1F04"},
        {u"\u1F02", true, u"\u1F02"},
        {u"\u1FD2", false, u"\u1FD3"},
        {u"\u1FD3", false, u"\u1FD3"},  // an oxia letter reached from varia is not turned further
        {u"\u1FE3", false, u"\u1FE3"},
        {u"\u1FEE", false, u"\u1FEE"},
        {u"\u1FED", false, u"\u1FEE"},
        {u"\u1FFD", true, u"\u0384"},
        {u"\u1FEF", false, u"\u0384"},
        {u"\u1FEF", true, u"\u1FEF"},
        {u"\u1F00\u1F10\u1FB6", false, u"\u1F00\u1F10\u1FB6"},  // no varia or oxia: unchanged
        {u"\u03C0\u03C1\u1F78\u03C2 \u03C4\u1F78\u03BD \u03B8\u03B5\u03CC\u03BD", false,
         u"\u03C0\u03C1\u03CC\u03C2 \u03C4\u03CC\u03BD \u03B8\u03B5\u03CC\u03BD"},
        {u"a\uE000\u1F70\uE000", true, u"a\u1F70"},  // placeholders are dropped
        {u"\u00E0\u0300\u2000", false, u"\u00E0\u0300\u2000"},
        {u"", false, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Foldings::ReOrientDiacriticsW(U(c.in), c.tonosOnly)), Hex(U(c.out))) << Hex(U(c.in)).toStdString();
}

TEST(ReOrientDiacriticsW, EveryGreekExtendedLetterTradesVariaOrOxiaForTheSameLetterWithAcute)
{
    // Tonos and oxia are canonically the same acute accent, so each mapping
    // keeps the letter and its other marks and only replaces the grave
    // (U+0300) by the acute (U+0301). The two spacing accents have no such
    // decomposition and are checked by the cases above.
    const auto nfd = [](char16_t c) { return QString(QChar(c)).normalized(QString::NormalizationForm_D); };
    int tonosChanges = 0;
    for (char16_t c = 0x1F00; c <= 0x1FFF; ++c) {
        if (QChar(c).category() == QChar::Other_NotAssigned || c == 0x1FEF || c == 0x1FFD)
            continue;
        const QString in{QChar(c)};
        const QString d = nfd(c);
        QString acute = d;
        acute.replace(QChar(0x0300), QChar(0x0301));

        const QString full = Foldings::ReOrientDiacriticsW(in, false);
        ASSERT_EQ(full.size(), 1);
        EXPECT_EQ(Hex(nfd(full[0].unicode())), Hex(acute)) << std::hex << unsigned(c);

        // Without varia nothing changes but the oxia letters that have a
        // monotonic twin: the same letter below U+1F00.
        const QString tonos = Foldings::ReOrientDiacriticsW(in, true);
        ASSERT_EQ(tonos.size(), 1);
        if (tonos != in) {
            ++tonosChanges;
            EXPECT_LT(tonos[0].unicode(), 0x1F00) << std::hex << unsigned(c);
            EXPECT_EQ(Hex(nfd(tonos[0].unicode())), Hex(d)) << std::hex << unsigned(c);
        }
        // Every letter with varia changes.
        EXPECT_EQ(full != in, d.contains(QChar(0x0300)) || tonos != in) << std::hex << unsigned(c);
    }
    EXPECT_EQ(tonosChanges, 14);  // the fifteenth, U+1FFD, is a spacing accent
}

// ---------------------------------------------------------------------------
// Normalisation.

struct NormCase {
    const char16_t* in;
    const char16_t* composed;
    const char16_t* decomposed;
};

TEST(Normalize, ComposesAndDecomposesCanonically)
{
    const NormCase cases[] = {
        {u"e\u0301", u"\u00E9", u"e\u0301"},
        {u"\u00E9", u"\u00E9", u"e\u0301"},
        {u"\u1F85", u"\u1F85", u"\u03B1\u0314\u0301\u0345"},
        {u"\u03B1\u0345\u0314\u0301", u"\u1F85", u"\u03B1\u0314\u0301\u0345"},  // marks are put in canonical order
        {u"q\u0307\u0323", u"q\u0323\u0307", u"q\u0323\u0307"},
        {u"\u212B", u"\u00C5", u"A\u030A"},
        {u"\uD55C", u"\uD55C", u"\u1112\u1161\u11AB"},
        {u"\u1112\u1161\u11AB", u"\uD55C", u"\u1112\u1161\u11AB"},
        {u"\u05E9\u05C1", u"\u05E9\u05C1", u"\u05E9\u05C1"},  // Hebrew presentation forms are not composed
        {u"\uFB2A", u"\u05E9\u05C1", u"\u05E9\u05C1"},
        {u"\u00BD\uFB01", u"\u00BD\uFB01", u"\u00BD\uFB01"},  // compatibility forms stay
        {u"abc", u"abc", u"abc"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        const QString in = U(c.in);
        EXPECT_EQ(Hex(Foldings::NormalizeCStr(in)), Hex(U(c.composed))) << Hex(in).toStdString();
        EXPECT_EQ(Hex(Foldings::NormalizeDStr(in)), Hex(U(c.decomposed))) << Hex(in).toStdString();
        EXPECT_EQ(Foldings::NormalizeDStrV1(in), Foldings::NormalizeDStr(in));
        QString out = QStringLiteral("stale");
        EXPECT_EQ(Foldings::NormalizedCStr(in, out), in == U(c.composed)) << Hex(in).toStdString();
        EXPECT_EQ(out, U(c.composed));
        if (in.size() == 1) {
            EXPECT_EQ(Hex(Foldings::NormalizeDChar(in[0])), Hex(U(c.decomposed)));
        }
    }
}

TEST(Normalize, DecomposesALoneSurrogateToItself)
{
    for (const char16_t c : {char16_t(0xD834), char16_t(0xDD5E)})
        EXPECT_EQ(Foldings::NormalizeDChar(QChar(c)), QString(QChar(c)));
}

}  // namespace
