/*
 * Checks how typed Bible references such as "Jn 3:16-18" turn into verse indexes, pick-list lines
 * and packed ranges. The suite writes three small Bible texts to a temporary folder once; before
 * each test, SetUp then builds the ini file, a Czech language file and the localization anew,
 * because the parser takes its book patterns and names from program-wide state. Most tests are
 * tables run through one parser function, with the expected place written through Vi as a verse
 * index or through R as a packed range.
 */
#include "qvVolumeRefs.h"

#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvTestUtil.h"
#include "qvVolume.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

int Vi(int b, int c, int v)
{
    return GlobalUtils::getVerseIndex(b, c, v);
}

// Builds a packed range from its two ends. The casts keep the low eight bits, so no part may
// exceed 255. Verse 0 stands for a whole chapter and chapter 0 for a whole book: R(43, 3, 0, 43,
// 3, 0) is John 3.
TBCVR R(int fb, int fc, int fv, int tb, int tc, int tv)
{
    return _BCVR(_BCV(uint8_t(fb), uint8_t(fc), uint8_t(fv)), _BCV(uint8_t(tb), uint8_t(tc), uint8_t(tv)));
}

// A second language whose names carry diacritics; its patterns are written
// as a translator writes them, with the diacritics.
const char kCzech[] =
    "\xEF\xBB\xBF[Books]\n"
    "rc_bk_def_alias='1'\n"
    "rc_bk_alias1_19=\xC5\xBD" "almy\n"
    "rc_bk_alias3_19=\xC5\xBD" "l\n"
    "rc_bk_alias1_43=Jan\n"
    "rc_bk_alias3_43=Jan\n"
    "rc_bk_alias1_45=\xC5\x98\xC3\xADman\xC5\xAFm\n"
    "rc_bk_alias3_45=\xC5\x98\xC3\xAD" "m\n"
    "rc_bk_alias1_46=1. Korintsk\xC3\xBDm\n"
    "rc_bk_alias3_46=1Kor\n"
    "[Search.Patterns]\n"
    "\xC5\xBD" "almy|19\n"
    "Jan|43\n"
    "Skutky|44\n"
    "\xC5\x98\xC3\xADman\xC5\xAFm|45\n"
    "1.Korintsk\xC3\xBDm1|46\n"
    "Juda|65\n"
    "Zjeven\xC3\xAD|66\n";

// The program's language set-up (the built-in English file and the second
// language, patterns of both chosen) and three Bible texts, one per kind.
class VolumeRefs_ : public ::testing::Test {
protected:
    // Each text holds one line "v" per verse, so a verse is known by its position alone.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(root->isValid());
        QDir().mkpath(root->filePath(u"Bibles"_s));
        for (const char* name : {"all.ont", "old.ot", "new.nt"}) {
            const QString file = QString::fromLatin1(name);
            // Verse indexes run from 1 through both testaments: old.ot ends at OT_VERSE_COUNT and
            // new.nt begins one later, which leaves it VERSE_COUNT - OT_VERSE_COUNT lines.
            const int first = file.endsWith(u".nt"_s) ? OT_VERSE_COUNT + 1 : 1;
            const int last = file.endsWith(u".ot"_s) ? OT_VERSE_COUNT : VERSE_COUNT;
            QByteArray bytes("\xEF\xBB\xBF");
            for (int vi = first; vi <= last; ++vi)
                bytes += "v\r\n";
            qvtest::WriteAll(root->filePath(u"Bibles/"_s + file), bytes);
        }
    }
    static void TearDownTestSuite() { delete root; }

    // The order matters: the ini setting and czech.lng are in place before UseEnglishLocalization
    // sets the languages up from that folder.
    void SetUp() override
    {
        qvtest::UseScratchProgram(root->path());
        iniFile = std::make_unique<TqVMemIniFileEx>(path(u"config.ini"_s));
        iniFile->WriteString(u"general"_s, u"vref.languages"_s, u"*"_s);
        const QString langs = path(u"langs"_s);
        QDir().mkpath(langs);
        qvtest::WriteAll(langs + u"/czech.lng"_s, QByteArray(kCzech));
        qvtest::UseEnglishLocalization(langs);
    }
    // Undoes SetUp in reverse, so the localization is finalized while the ini file still exists.
    void TearDown() override
    {
        qvLocalizationFinalize();
        iniFile.reset();
        ResetFolderCache();
    }

    // Changes the names that pick-list lines are written with. Reading needs no switch:
    // TypedReferencesInTwoLanguages reads "zalmy 23" without calling this and gets "Ps 23:1".
    static void Language(const QString& name)
    {
        g_polMgr->SetCurrentLang(name);
        _reset_lang();
    }
    static QString path(const QString& rel) { return root->filePath(rel); }
    static std::unique_ptr<TVolume> Open(const char* name)
    {
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(path(u"Bibles/"_s + QString::fromLatin1(name))),
                                         false, QStringList());
    }

    // Returns the verse indexes with the best candidate first and drops the typed chapter and
    // verse. A null volume sets no limit on the testaments.
    static QList<int> Candidates(const QString& text, const TVolume* vol = nullptr)
    {
        QList<int> vs;
        int v = -1, c = -1;
        VolumeRefs::ParseVerseStringW(text, vol, v, c, vs);
        return vs;
    }

    static inline QTemporaryDir* root = new QTemporaryDir;
};

// In these rows a typed letter after the first adds 99000 minus 1000 times its index in the
// pattern. For "jn" the n is at index 3 of "john", giving 96000, and at index 2 of "jonah", giving
// 97000. A lone first letter scores 1, and a letter not found after the previous match makes the
// whole score 0.
TEST_F(VolumeRefs_, SmartMatchScores)
{
    const struct { const char* typed; const char* pattern; qint64 score; } cases[] = {
        {"jn", "jn", 98000},
        {"jn", "john", 96000},
        {"jn", "jonah", 97000},
        {"1cor", "1.corinthians1", 97000 + 96000 + 95000},
        {"jh", "john", 97000},     // the search starts after the first letter
        {"jj", "j", 0},            // the first letter is not matched twice
        {"naj", "nja", 0},          // an order the pattern does not have
        {"j", "john", 1},
        {"J", "john", 0},           // the first letter compared exactly
        {"Jn", "jn", 0},
        {"jx", "john", 0},
        {"", "john", 0},
        {"j", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeRefs::SmartMatch(QString::fromUtf8(c.typed), QString::fromUtf8(c.pattern)), c.score)
            << c.typed << " / " << c.pattern;
}

TEST_F(VolumeRefs_, TypedTextSplitsIntoBookChapterVerse)
{
    // The parts stay strings, so an empty one means "not typed". Blanks inside the book are
    // dropped, a lone number such as "66" counts as the book, and the end of a range is left out:
    // "13:4-7" gives verse 4.
    const struct { const char* text; const char* book; const char* ch; const char* vs; } cases[] = {
        {"1 Cor 13:4-7", "1Cor", "13", "4"},
        {"  Song of Solomon 2:1 ", "SongofSolomon", "2", "1"},
        {"Gen1", "Gen", "1", ""},
        {"Jn 3", "Jn", "3", ""},
        {"Jn 3:", "Jn", "3", ""},
        {"Ps 119 : 176", "Ps", "119", ""},  // one character after the chapter, then digits
        {"Ps 119.176", "Ps", "119", "176"},
        {"Gen", "Gen", "", ""},
        {"66", "66", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const TTypedRef r = VolumeRefs::SplitTypedReference(QString::fromUtf8(c.text));
        EXPECT_EQ(r.book, QString::fromUtf8(c.book)) << c.text;
        EXPECT_EQ(r.chapter, QString::fromUtf8(c.ch)) << c.text;
        EXPECT_EQ(r.verse, QString::fromUtf8(c.vs)) << c.text;
    }
}

TEST_F(VolumeRefs_, LocalizedDigitsAreNumbers)
{
    const QString saved = LOCALIZED_DIGITS;
    LOCALIZED_DIGITS = u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s;
    QList<int> vs;
    int v = 0, c = 0;
    VolumeRefs::ParseVerseStringW(u"Jn \u0663:\u0661\u0666"_s, nullptr, v, c, vs);
    // Restored before the checks, because a failing ASSERT leaves the test at once and the changed
    // digits would stay in the global.
    LOCALIZED_DIGITS = saved;
    EXPECT_EQ(c, 3);
    EXPECT_EQ(v, 16);
    ASSERT_FALSE(vs.isEmpty());
    EXPECT_EQ(vs.first(), Vi(43, 3, 16));
}

// The best candidate and the first pick-list line of typed references, in
// English and in the second language, typed with or without diacritics.
TEST_F(VolumeRefs_, TypedReferencesInTwoLanguages)
{
    // ChIdx and VsIdx report the numbers as typed, even where the candidate reads them otherwise:
    // "Jude 3" gives chapter 3 and verse 0 while the candidate is Jude 1:3, and "Ps 151" gives 151
    // with no candidate at all.
    const struct {
        const char* typed;
        int book, ch, vs;    // best candidate; book 0: none
        int ChIdx, VsIdx;    // as typed
        const char* line;    // first line of the pick list (not book-only)
    } cases[] = {
        {"Jn 3:16", 43, 3, 16, 3, 16, "John 3:16"},
        {"john 3:16", 43, 3, 16, 3, 16, "John 3:16"},
        {"Jn3:16", 43, 3, 16, 3, 16, "John 3:16"},
        {"1 Cor 13:4-7", 46, 13, 4, 13, 4, "1 Corinthians 13:4-7"},
        {"Gen 1", 1, 1, 1, 1, 0, "Gen 1:1"},
        {"Ps 119:176", 19, 119, 176, 119, 176, "Ps 119:176"},
        {"Jude 3", 65, 1, 3, 3, 0, "Jude 1:3"},           // one-chapter book: the number is the verse
        {"Jude 1:3", 65, 1, 3, 1, 3, "Jude 1:3"},
        {"Genesis", 1, 1, 1, 0, 0, "Gen 1:1"},
        {"Isaiah 53:5", 23, 53, 5, 53, 5, "Isa 53:5"},      // a pattern kept as written
        {"Rev 22:21", 66, 22, 21, 22, 21, "Rev 22:21"},
        {"Ps 151", 0, 0, 0, 151, 0, ""},                   // no such chapter
        {"Xq 1:1", 0, 0, 0, 1, 1, ""},
        // The second language.
        {"\xC5\xBD" "l 23:1", 19, 23, 1, 23, 1, "Ps 23:1"},
        {"Zl 23:1", 19, 23, 1, 23, 1, "Ps 23:1"},           // without the caron
        {"zalmy 23", 19, 23, 1, 23, 0, "Ps 23:1"},
        {"Rimanum 8:28", 45, 8, 28, 8, 28, "Rom 8:28"},     // without acute and ring
        {"\xC5\x98\xC3\xAD" "m 8:28", 45, 8, 28, 8, 28, "Rom 8:28"},
        {"1 Kor 13:4", 46, 13, 4, 13, 4, "1Cor 13:4"},
        {"Sk 2:38", 44, 2, 38, 2, 38, "Acts 2:38"},
        {"Zj 21:4", 66, 21, 4, 21, 4, "Rev 21:4"},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        QList<int> vs;
        // Starting at -1 shows that a 0 in the table was written by the parser and is not left
        // over.
        int VsIdx = -1, ChIdx = -1;
        VolumeRefs::ParseVerseStringW(typed, nullptr, VsIdx, ChIdx, vs);
        EXPECT_EQ(ChIdx, c.ChIdx) << c.typed;
        EXPECT_EQ(VsIdx, c.VsIdx) << c.typed;
        if (c.book == 0) {
            EXPECT_TRUE(vs.isEmpty()) << c.typed;
        } else {
            ASSERT_FALSE(vs.isEmpty()) << c.typed;
            EXPECT_EQ(vs.first(), Vi(c.book, c.ch, c.vs)) << c.typed;
        }
        // A set drops repeats, so equal sizes mean that no verse is proposed twice, although
        // patterns of two languages can lead to the same book.
        EXPECT_EQ(vs.size(), QSet<int>(vs.begin(), vs.end()).size()) << c.typed;

        TRefPickLines lines;
        TBCVR range;
        VolumeRefs::ParseVerseStringRangeW_BookNames(typed, nullptr, range, false, VsIdx, ChIdx, lines);
        EXPECT_EQ(lines.isEmpty() ? QString() : lines.first().text, QString::fromUtf8(c.line)) << c.typed;
        if (c.book != 0) {
            ASSERT_FALSE(lines.isEmpty()) << c.typed;
            // Lines of the range function carry the book number in object, while those of
            // ParseVerseStringW_BookNames carry a verse index, as LinesUseTheCurrentLanguagesNames
            // shows with 46 against Vi(45, 8, 28).
            EXPECT_EQ(lines.first().object, c.book) << c.typed;
            EXPECT_EQ(range.fBCV, _BCV(uint8_t(c.book), uint8_t(c.ch), uint8_t(c.vs))) << c.typed;
        }
    }
}

TEST_F(VolumeRefs_, LinesUseTheCurrentLanguagesNames)
{
    Language(u"czech"_s);
    TRefPickLines items;
    VolumeRefs::ParseVerseStringW_BookNames(u"Rimanum 8:28"_s, nullptr, items);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), (TRefPickLine{u"\u0158\u00EDm 8:28"_s, Vi(45, 8, 28)}));

    TBCVR range;
    int v = 0, c = 0;
    // The list still holds the lines of the first call, so the check below also shows that they
    // don't stay in front. A line with an end verse uses the long name here, a single verse the
    // short one.
    VolumeRefs::ParseVerseStringRangeW_BookNames(u"1 Kor 13:4-7"_s, nullptr, range, false, v, c, items);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), (TRefPickLine{u"1. Korintsk\u00FDm 13:4-7"_s, 46}));

    // The names of the lines read back to the same place.
    TBCVR picked;
    ASSERT_TRUE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET(items, 0, picked, false, nullptr));
    EXPECT_EQ(picked, R(46, 13, 4, 46, 13, 7));
}

TEST_F(VolumeRefs_, CandidatesStayInTheVolumesTestaments)
{
    const auto all = Open("all.ont");
    const auto ot = Open("old.ot");
    const auto nt = Open("new.nt");
    const struct { const char* typed; const TVolume* vol; int first; } cases[] = {
        {"Gen 1:1", nullptr, Vi(1, 1, 1)},
        {"Gen 1:1", all.get(), Vi(1, 1, 1)},
        {"Gen 1:1", ot.get(), Vi(1, 1, 1)},
        {"Gen 1:1", nt.get(), 0},
        {"Jn 3:16", ot.get(), 0},
        {"Jn 3:16", nt.get(), Vi(43, 3, 16)},
        {"Mal 4:6", ot.get(), Vi(39, 4, 6)},
        {"Matt 1:1", nt.get(), Vi(40, 1, 1)},
    };
    for (const auto& c : cases) {
        const QList<int> vs = Candidates(QString::fromUtf8(c.typed), c.vol);
        EXPECT_EQ(vs.isEmpty() ? 0 : vs.first(), c.first) << c.typed;
        // Looks at the whole list and not just its head, since a verse from the wrong testament
        // could hide behind a valid best candidate.
        for (const int vi : vs)
            EXPECT_TRUE(!c.vol || c.vol->isVerseValid(vi)) << c.typed << " " << vi;
    }
    // An Old Testament volume still proposes the Old Testament books of an
    // ambiguous "J".
    const QList<int> js = Candidates(u"J 1:1"_s, ot.get());
    EXPECT_TRUE(js.contains(Vi(6, 1, 1)));
    EXPECT_FALSE(js.contains(Vi(43, 1, 1)));
}

// Equal scores are ordered by book; neither the order of the pattern list
// nor anything else decides.
TEST_F(VolumeRefs_, EqualScoresAreInBookOrder)
{
    // Every book starting with J scores 1 for a single typed letter.
    const QList<int> js = Candidates(u"J 1:1"_s);
    QList<int> books;
    for (const int vi : js)
        books << GlobalUtils::bookFromVerseIndex(vi);
    // Joshua, Judges, Job, Jeremiah, Joel, Jonah, John, James and Jude. Jan and Juda of the Czech
    // patterns add no second entry for 43 and 65.
    EXPECT_EQ(books, (QList<int>{6, 7, 18, 24, 29, 32, 43, 59, 65}));

    // Two patterns that score alike, listed in both orders.
    for (const bool reversed : {false, true}) {
        // Candidates reads this global list, so refilling it decides which patterns the calls
        // below can match. Sort has to follow the last Append.
        gc_bookSearchPatterns_Sorted.Clear();
        const std::pair<const char*, int> entries[] = {{"qab", 40}, {"qab", 3}, {"qabx", 12}};
        for (int i = 0; i < 3; ++i) {
            const auto& e = entries[reversed ? 2 - i : i];
            gc_bookSearchPatterns_Sorted.Append(QString::fromLatin1(e.first), e.second);
        }
        gc_bookSearchPatterns_Sorted.Sort();
        // The three patterns tie at 98000 + 97000 = 195000 for "qab", leaving the book number to
        // decide: 3, 12, 40. With "qabx" the two shorter patterns lack the x and score 0, so book
        // 12 stands alone.
        EXPECT_EQ(Candidates(u"qab 2:3"_s), (QList<int>{Vi(3, 2, 3), Vi(12, 2, 3), Vi(40, 2, 3)})) << reversed;
        // A better score still comes first.
        EXPECT_EQ(Candidates(u"qabx 2:3"_s), (QList<int>{Vi(12, 2, 3)})) << reversed;
    }
}

TEST_F(VolumeRefs_, ShorterPrefixesOnlyWhenNothingMatched)
{
    // "Jnz" matches no pattern, "Jn" does: John.
    EXPECT_EQ(Candidates(u"Jnz 3:16"_s).value(0), Vi(43, 3, 16));
    // Psalm 151 matches the patterns but is no place: nothing, and no
    // shorter prefix ("P") is tried.
    EXPECT_TRUE(Candidates(u"Ps 151"_s).isEmpty());
    // Candidates already in the list are not repeated.
    QList<int> vs{Vi(43, 3, 16)};
    int v = 0, c = 0;
    // The parser adds to the caller's list instead of clearing it, so a caller that wants fresh
    // results must pass an empty one.
    VolumeRefs::ParseVerseStringW(u"Jn 3:16"_s, nullptr, v, c, vs);
    EXPECT_EQ(vs, (QList<int>{Vi(43, 3, 16)}));
}

TEST_F(VolumeRefs_, RangesAndBookOnlyLines)
{
    // An end beyond the chapter is cut to its last verse, 99 to 36 in John 3, while an end before
    // the start gives no line and BCVR0. A comma works like a hyphen, so "3:16,18" includes verse
    // 17. Book-only lines accept no end across chapters.
    const struct {
        const char* typed;
        bool bookOnly;
        const char* firstLine;  // "" for none
        TBCVR range;
    } cases[] = {
        {"Jn 3:16-18", false, "John 3:16-18", R(43, 3, 16, 43, 3, 18)},
        {"Jn 3:16\u201318", false, "John 3:16-18", R(43, 3, 16, 43, 3, 18)},
        {"Jn 3:16,18", false, "John 3:16-18", R(43, 3, 16, 43, 3, 18)},
        {"Jn 3:16-99", false, "John 3:16-36", R(43, 3, 16, 43, 3, 36)},
        {"Jn 3:16-10", false, "", BCVR0},               // an end before the start
        {"Jn 3:16 - 4:2", false, "John 3:16-4:2", R(43, 3, 16, 43, 4, 2)},
        {"Jn 3:16 - 4:2", true, "", BCVR0},
        {"Jn 3:16-Acts 2", false, "", BCVR0},          // a letter after the hyphen
        {"Jn 3:16-", false, "John 3:16", R(43, 3, 16, 43, 3, 16)},
        {"Jn 3:16", true, "John 3:16", R(43, 3, 16, 43, 3, 16)},
        {"Jn 3", true, "John 3", R(43, 3, 0, 43, 3, 0)},
        {"Gen", true, "Genesis", R(1, 0, 0, 1, 0, 0)},
        {"Jude 3", true, "Jude 3", R(65, 1, 0, 65, 1, 0)},
        {"", false, "", BCVR0},
    };
    for (const auto& c : cases) {
        TRefPickLines lines;
        // Preset to Genesis 1:1, so the BCVR0 rows prove that the range is reset when nothing is
        // found.
        TBCVR range = R(1, 1, 1, 1, 1, 1);
        int v = 0, ch = 0;
        VolumeRefs::ParseVerseStringRangeW_BookNames(QString::fromUtf8(c.typed), nullptr, range, c.bookOnly, v, ch,
                                                     lines);
        EXPECT_EQ(lines.isEmpty() ? QString() : lines.first().text, QString::fromUtf8(c.firstLine)) << c.typed;
        EXPECT_EQ(range, c.range) << c.typed;
    }

    // Book-only lines of an ambiguous "J" name each book once.
    TRefPickLines lines;
    TBCVR range;
    int v = 0, ch = 0;
    VolumeRefs::ParseVerseStringRangeW_BookNames(u"J"_s, nullptr, range, true, v, ch, lines);
    QStringList texts;
    for (const auto& l : lines)
        texts << l.text;
    EXPECT_EQ(texts.first(), u"Joshua"_s);
    EXPECT_EQ(texts.size(), QSet<QString>(texts.begin(), texts.end()).size());
}

TEST_F(VolumeRefs_, PickedLineGivesItsRange)
{
    const struct {
        const char* typed;
        bool bookOnly;
        TBCVR range;
    } cases[] = {
        {"Jn 3", true, R(43, 3, 0, 43, 3, 0)},      // no verse typed: the chapter
        {"Jn 3:16", true, R(43, 3, 16, 43, 3, 16)},
        {"Jn 3:16", false, R(43, 3, 16, 43, 3, 16)},
        {"Gen", true, R(1, 0, 0, 1, 0, 0)},          // no chapter typed: the book
        {"Jn 3:16-18", false, R(43, 3, 16, 43, 3, 18)},
        {"1 Cor 13:4-7", false, R(46, 13, 4, 46, 13, 7)},
    };
    for (const auto& c : cases) {
        TRefPickLines lines;
        TBCVR range;
        int v = 0, ch = 0;
        VolumeRefs::ParseVerseStringRangeW_BookNames(QString::fromUtf8(c.typed), nullptr, range, c.bookOnly, v, ch,
                                                     lines);
        ASSERT_FALSE(lines.isEmpty()) << c.typed;
        TBCVR picked;
        ASSERT_TRUE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET(lines, 0, picked, c.bookOnly, nullptr)) << c.typed;
        EXPECT_EQ(picked, c.range) << c.typed;
    }

    // The line's book wins over what its text reads as first.
    TBCVR picked;
    // "Jn" alone reads as John, but the line names book 62, so the result is 1 John 3:16. This
    // keeps a pick right when several books match the same text.
    ASSERT_TRUE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET({{u"Jn 3:16"_s, 62}}, 0, picked, false, nullptr));
    EXPECT_EQ(picked, R(62, 3, 16, 62, 3, 16));
    // Out of range, no book, a text that reads as nothing.
    const TRefPickLines one{{u"John 3:16"_s, 43}};
    EXPECT_FALSE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET(one, 1, picked, false, nullptr));
    EXPECT_FALSE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET(one, -1, picked, false, nullptr));
    EXPECT_FALSE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET({{u"John 3:16"_s, 0}}, 0, picked, false, nullptr));
    EXPECT_FALSE(VolumeRefs::ParseVerseStringRangeW_BookNames_GET({{u"Xq 1"_s, 43}}, 0, picked, false, nullptr));
    // picked held 1 John 3:16 before the four refused calls, so a failure also clears the result.
    EXPECT_EQ(picked, BCVR0);
}

TEST_F(VolumeRefs_, TwoReferencesJoinedByAHyphen)
{
    // What a number after the hyphen means depends on the start: "Gen 1-3" has no verse, so 3 is a
    // chapter, while in "Jn 3:16-18" the 18 is a verse. Unlike the pick-list parser, this one
    // accepts a second book after the hyphen.
    const struct { const char* text; TBCVR range; } cases[] = {
        {"Gen 1-3", R(1, 1, 0, 1, 3, 0)},
        {"Jn 3:16-18", R(43, 3, 16, 43, 3, 18)},
        {"Jn 3:16-4:2", R(43, 3, 16, 43, 4, 2)},
        {"Gen 1 - Exod 2", R(1, 1, 0, 2, 2, 0)},
        {"Gen 50:26 - Exod 1:1", R(1, 50, 26, 2, 1, 1)},
        {"Jn 3:16", R(43, 3, 16, 43, 3, 16)},
        {"Gen", R(1, 0, 0, 1, 0, 0)},
        {"Xq 1-2", BCVR0},
        {"", BCVR0},
    };
    for (const auto& c : cases) {
        TBCVR range = R(1, 1, 1, 1, 1, 1);
        VolumeRefs::ParseVerseRange(QString::fromUtf8(c.text), range);
        EXPECT_EQ(range, c.range) << c.text;
    }
}

}  // namespace
