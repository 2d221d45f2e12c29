#include "qvLang.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvTestUtil.h"
#include "qvVersification.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kArabicDigits = QStringLiteral(u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669");

// The program's localization over language files beside a scratch program,
// each a copy of the built-in English file with its own separator and
// digits lines.
class LanguageFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qvtest::UseScratchProgram(home.path());
        FOldSeparator = CH_VS_SEP;
        FOldDigits = LOCALIZED_DIGITS;
        iniFile = std::make_unique<TqVMemIniFileEx>(home.filePath(QStringLiteral("config.ini")));
        qvtest::WriteAll(_runDir() + QStringLiteral("english.lng"), DefaultLanguageFileBytes());
    }
    void TearDown() override
    {
        qvLocalizationFinalize();
        iniFile.reset();
        ResetFolderCache();
        CH_VS_SEP = FOldSeparator;
        LOCALIZED_DIGITS = FOldDigits;
    }

    static void WriteLanguage(const QString& name, const QString& separatorLine, const QString& digitsLine)
    {
        QByteArray lng = DefaultLanguageFileBytes();
        lng.replace("chapter.verse.separator=':'", separatorLine.toUtf8());
        lng.replace("digits=0123456789", digitsLine.toUtf8());
        qvtest::WriteAll(_runDir() + name + QStringLiteral(".lng"), lng);
    }

    QTemporaryDir home;
    QString FOldSeparator, FOldDigits;
};

TEST_F(LanguageFormats, ReferencesAndNumbersAreShownInTheLanguagesSeparatorAndDigits)
{
    WriteLanguage(QStringLiteral("arabic"), QStringLiteral(u"chapter.verse.separator='\u060C'"), QStringLiteral("digits=") + kArabicDigits);
    WriteLanguage(QStringLiteral("nine"), QStringLiteral("chapter.verse.separator='.'"), QStringLiteral("digits=012345678"));
    WriteLanguage(QStringLiteral("blank"), QStringLiteral("chapter.verse.separator="), QStringLiteral("digits="));
    iniFile->WriteString(QStringLiteral("general"), QStringLiteral("lang"), QStringLiteral("arabic"));
    const TBCVR john316 = _BCVR(_BCV(43, 3, 16));

    // The language chosen at start applies at once.
    qvLocalizationInitialize();
    EXPECT_EQ(CH_VS_SEP, QStringLiteral(u"\u060C"));
    EXPECT_EQ(LOCALIZED_DIGITS, kArabicDigits);
    EXPECT_EQ(GlobalUtils::VerseTextRefFromBCV(john316, 1), QStringLiteral(u"John 3\u060C16"));
    EXPECT_EQ(GlobalUtils::IntToStrL(316), QStringLiteral(u"\u0663\u0661\u0666"));

    // Then every change of language; the cases run in this order.
    const struct {
        const char* lang;
        QString separator;
        QString digits;
    } cases[] = {
        // Nine digits are not a set of digits: the last ones stay.
        {"nine", QStringLiteral("."), kArabicDigits},
        {"english", QStringLiteral(":"), QStringLiteral("0123456789")},
        {"arabic", QStringLiteral(u"\u060C"), kArabicDigits},
        // An empty separator would run chapter and verse together.
        {"blank", QStringLiteral(":"), kArabicDigits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        g_polMgr->SetCurrentLang(QString::fromLatin1(c.lang));
        ASSERT_EQ(g_polMgr->CurrentLang(), QString::fromLatin1(c.lang));
        EXPECT_EQ(CH_VS_SEP, c.separator);
        EXPECT_EQ(LOCALIZED_DIGITS, c.digits);
        EXPECT_EQ(GlobalUtils::VerseTextRefFromBCV(john316, 1), QStringLiteral("John 3") + c.separator + QStringLiteral("16"));
    }
}

TEST_F(LanguageFormats, EnglishStaysOfferedAndDefaultBesideAnotherLanguage)
{
    // Only a German file beside the program, for a reader whose system is
    // not German: English is offered beside it and stays the language.
    ASSERT_NE(UserDefaultLangID(), 1031);
    QFile::remove(_runDir() + QStringLiteral("english.lng"));
    QByteArray lng = DefaultLanguageFileBytes();
    lng.replace("langid=1033", "langid=1031");
    lng.replace("name=English (EN)", "name=Deutsch (DE)");
    lng.replace("rc_app_message_title=Quorvel", "rc_app_message_title=Quorvel DE");
    qvtest::WriteAll(_runDir() + QStringLiteral("Deutsch.lng"), lng);

    qvLocalizationInitialize();
    EXPECT_EQ(g_polMgr->CurrentLang(), QStringLiteral("english"));
    EXPECT_EQ(iniFile->ReadString(QStringLiteral("general"), QStringLiteral("lang"), QString()), QStringLiteral("english"));
    const QStringList langs = TbsCorePolyglot::GetCorePolyglot()->Langs();
    EXPECT_EQ(langs, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("english")}));

    // The reader picks German and comes back to English.
    g_polMgr->SetCurrentLang(QStringLiteral("Deutsch"));
    EXPECT_EQ(g_polMgr->CurrentLang(), QStringLiteral("Deutsch"));
    g_polMgr->SetCurrentLang(QStringLiteral("english"));
    EXPECT_EQ(g_polMgr->CurrentLang(), QStringLiteral("english"));
    EXPECT_EQ(_rcw(QStringLiteral("rc_app_message_title")), QStringLiteral("Quorvel"));
}

}  // namespace
