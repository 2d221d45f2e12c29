#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvTestUtil.h"
#include "qvVersification.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The program's language set-up with the built-in English file, in a
// scratch place.
class BookNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qvtest::UseScratchProgram(home.path());
        iniFile = std::make_unique<TqVMemIniFileEx>(home.filePath(QStringLiteral("config.ini")));
        langs = home.filePath(QStringLiteral("langs"));
        qvtest::UseEnglishLocalization(langs);
    }
    void TearDown() override
    {
        qvLocalizationFinalize();
        iniFile.reset();
        ResetFolderCache();
    }
    QString CacheFile() const { return GetCacheFileName(_runDir() + QStringLiteral("book.patterns"), QStringLiteral(".dat")); }

    QTemporaryDir home;
    QString langs;
};

TEST_F(BookNames, NamesComeFromTheLanguageFile)
{
    EXPECT_EQ(gc_Books[1].name, QStringLiteral("Genesis"));
    EXPECT_EQ(gc_Books[43].aliases[3].name, QStringLiteral("John"));
    EXPECT_EQ(gc_Books[62].aliases[2].name, QStringLiteral("1John"));
    EXPECT_EQ(gc_Books[66].aliases[1].name, QStringLiteral("Revelation"));
    EXPECT_EQ(gc_BookSearchPatterns_MinLen, 2);

    // The default alias: missing, out of range or not a number gives the long names.
    for (const char* def : {"", "'0'", "'4'", "'x'", "3", "'3'"}) {
        QByteArray lng = DefaultLanguageFileBytes();
        lng.replace("rc_bk_def_alias='1'", QByteArray("rc_bk_def_alias=") + def);
        qvtest::WriteAll(langs + QStringLiteral("/other.lng"), lng);
        g_polMgr->SetLangsDir(QString());
        g_polMgr->SetLangsDir(langs);
        g_polMgr->SetCurrentLang(QStringLiteral("other"));
        _reset_lang();
        EXPECT_EQ(g_polMgr->CurrentLang(), QStringLiteral("other"));
        EXPECT_EQ(gc_Books[1].name, QString::fromLatin1(def) == QLatin1String("'3'") ? QStringLiteral("Gen") : QStringLiteral("Genesis")) << def;
    }
}

// A language file without book names (or with some missing) shows the
// English ones: a book is never shown without a name.
TEST_F(BookNames, AMissingBookNameTakesTheEnglishOne)
{
    QByteArray lng = DefaultLanguageFileBytes();
    const qsizetype books = lng.indexOf("[Books]");
    ASSERT_GE(books, 0);
    QByteArray cut = lng.left(books) + "[Books]\r\nrc_bk_alias1_43=Johannes\r\n";
    const qsizetype next = lng.indexOf("\n[", books + 1);
    if (next >= 0)
        cut += lng.mid(next + 1);
    qvtest::WriteAll(langs + QStringLiteral("/nobooks.lng"), cut);
    g_polMgr->SetLangsDir(QString());
    g_polMgr->SetLangsDir(langs);
    g_polMgr->SetCurrentLang(QStringLiteral("nobooks"));
    _reset_lang();
    ASSERT_EQ(g_polMgr->CurrentLang(), QStringLiteral("nobooks"));
    EXPECT_EQ(gc_Books[43].aliases[1].name, QStringLiteral("Johannes"));
    EXPECT_EQ(gc_Books[1].aliases[1].name, QStringLiteral("Genesis"));
    EXPECT_EQ(gc_Books[66].aliases[3].name, QStringLiteral("Rev"));
}

TEST_F(BookNames, TypedNamesResolveToBooks)
{
    const struct { const char* typed; int book; } cases[] = {
        {"Gen", 1}, {"gen", 1}, {"Genesis", 1}, {"Exod", 2}, {"Ex", 2}, {"Judg", 7}, {"Judges", 7}, {"1Sam", 9},
        {"2Kgs", 12}, {"IIKings", 12}, {"1Chr", 13}, {"Ps", 19}, {"Psalms", 19}, {"Song", 22}, {"Canticles", 22},
        {"Isa", 23}, {"isa", 23}, {"Isaiah", 23}, {"isaiah", 23}, {"Jer", 24}, {"Ezek", 26}, {"Dan", 27},
        {"Matt", 40}, {"Mark", 41}, {"Luke", 42}, {"John", 43}, {"Jn", 43}, {"jn", 43}, {"Acts", 44}, {"Rom", 45},
        {"1Cor", 46}, {"Phi", 50}, {"phil", 50}, {"Phlm", 57}, {"Philemon", 57}, {"Heb", 58}, {"Jas", 59},
        {"1Jn", 62}, {"FirstJohn", 62}, {"3John", 64}, {"Jude", 65}, {"Rev", 66}, {"Apocalypse", 66},
        {"01", 1}, {"66", 66}, {"Σ", -1},
        // Exclusions, too short, exactly the typed-exactly part.
        {"of", -1}, {"in", -1}, {"era", -1}, {"1J", -1}, {"G", -1}, {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::parseBookNameW(QString::fromUtf8(c.typed)), c.book) << c.typed;
}

TEST_F(BookNames, MatchingRulesOnASmallList)
{
    TBookPatternList list;
    for (const auto& [p, b] : std::initializer_list<std::pair<const char*, int>>{
             {"abc", 1}, {"a.bd", 2}, {"x", 3}, {"@zz", 0}, {"가", 4}})
        list.Append(QString::fromUtf8(p), b);
    list.Sort();
    const struct { const char* typed; int minLen; int book; } cases[] = {
        {"x", 1, 3},     // one character equal to a whole pattern
        {"x", 2, -1},    // shorter than the minimum
        {"ab", 2, 1},    // abc: b at 2; a.bd needs more than "ab"
        {"abd", 2, 2},   // a.bd: d at 3 beats abc (no d)
        {"zz", 2, -1},   // excluded
        {"가", 2, 4},    // a Hangul name may be one character long
        {"q", 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlobalUtils::ParseBookNameW(QString::fromUtf8(c.typed), list, c.minLen), c.book) << c.typed;
}

TEST_F(BookNames, PatternCacheIsReusedWhileValidAndRebuiltOtherwise)
{
    ASSERT_TRUE(QFile::exists(CacheFile()));
    QByteArray cache = qvtest::ReadAll(CacheFile());
    EXPECT_TRUE(cache.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(cache.endsWith("|\r\n"));

    // A valid cache is used as it stands: a line slipped into it shows up.
    const qsizetype keyAt = cache.lastIndexOf("VER.3|");
    qvtest::WriteAll(CacheFile(), cache.left(keyAt) + "23|zzisaiah\r\n" + cache.mid(keyAt));
    _reset_lang();
    EXPECT_EQ(Utils::parseBookNameW(QStringLiteral("zzisaiah")), 23);

    // A cache written under other rules (the old key form) is rebuilt.
    const QByteArray oldKey = "VER.3|english-1|\r\n";
    qvtest::WriteAll(CacheFile(), cache.left(keyAt) + "23|zzisaiah\r\n" + oldKey);
    _reset_lang();
    EXPECT_EQ(Utils::parseBookNameW(QStringLiteral("zzisaiah")), -1);

    // So is one without its key line, and one whose languages differ.
    qvtest::WriteAll(CacheFile(), cache.left(keyAt));
    _reset_lang();
    EXPECT_EQ(qvtest::ReadAll(CacheFile()), cache);
    iniFile->WriteString(QStringLiteral("general"), QStringLiteral("vref.languages"), QStringLiteral("*"));
    qvtest::WriteAll(langs + QStringLiteral("/Deutsch.lng"), "[Search.Patterns]\n1.Mose1|1\n");
    g_polMgr->SetLangsDir(QString());
    g_polMgr->SetLangsDir(langs);
    g_polMgr->SetCurrentLang(QStringLiteral("english"));
    _reset_lang();
    EXPECT_NE(qvtest::ReadAll(CacheFile()), cache);
    EXPECT_EQ(Utils::parseBookNameW(QStringLiteral("1Mo")), 1);
}

TEST(LanguageHelpers, PropertyFromFileHeadAndIsoCodes)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("x.lng"));
    qvtest::WriteAll(f, "\xEF\xBB\xBF[_main_]\nname=Deutsch\n font = Gentium \nlangid=1031\n");
    EXPECT_EQ(GetPropertyFromFile(f, QStringLiteral("font"), 20), QStringLiteral(" Gentium "));
    EXPECT_EQ(GetPropertyFromFile(f, QStringLiteral("langid"), 3), QString());
    EXPECT_EQ(GetPropertyFromFile(f, QStringLiteral("Font"), 20), QString());
    EXPECT_EQ(GetPropertyFromFile(dir.filePath(QStringLiteral("none")), QStringLiteral("font"), 20), QString());
    EXPECT_EQ(LangNameISO639FromLangID(1033), QStringLiteral("en"));
    EXPECT_EQ(LangNameISO639FromLangID(1031), QStringLiteral("de"));
    EXPECT_EQ(LangNameISO639FromLangID(0x3FF), QString());
}

}  // namespace
