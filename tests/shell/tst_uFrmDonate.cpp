#include "uFrmDonate.h"

#include "bsPolyglotUn.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvReaderLinks.h"
#include "qvRichDoc.h"
#include "qvSystem.h"
#include "qvLinkClicks.h"
#include "qvTestUtil.h"
#include "uFrmSplash.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The link targets of a document, in order.
QStringList LinkTargets(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QString href = it.fragment().charFormat().anchorHref(); !href.isEmpty() && !out.contains(href))
                out << href;
    return out;
}

// The dialog over the language folder of the test: the built-in English
// file (with its notice) and the language files a test writes beside it.
class DonateDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir;
        langs = home->filePath(u"langs"_s);
        QDir().mkpath(langs);
        // Long enough to be taken as a notice, short enough not to be.
        QByteArray longNotice = "[_main_]\nname=Long\n[Notice]\n{\\rtf1 ";
        for (int i = 0; i < 45; ++i)
            longNotice += "Line " + QByteArray::number(i) + "\\par\n";
        longNotice += "}\n[Other]\na=b\n";
        qvtest::WriteAll(langs + u"/long.lng"_s, longNotice);
        qvtest::WriteAll(langs + u"/short.lng"_s, "[_main_]\nname=Short\n[Notice]\n{\\rtf1 Only this.\\par}\n");
        qvtest::WriteAll(langs + u"/none.lng"_s, "[_main_]\nname=None\n[Messages]\na=b\n");
        qvtest::UseEnglishLocalization(langs);
    }
    static void TearDownTestSuite()
    {
        qvLocalizationFinalize();
        delete home;
        home = nullptr;
    }
    void TearDown() override { g_polMgr->SetCurrentLang(u"english"_s); }

    QString ShownText(const QString& language)
    {
        g_polMgr->SetCurrentLang(language);
        TfrmDonate dlg(nullptr, &ini);
        dlg.NowOverride = [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); };
        dlg.show();
        return dlg.reader->toPlainText();
    }

    static inline QTemporaryDir* home = nullptr;
    static inline QString langs;
    TMemIniFile ini{QString()};
};

TEST_F(DonateDialogTest, NoticeFromTheLanguageFileElseTheBuiltInOne)
{
    struct Case {
        const char* language;
        const char* expected;  // a piece of the text shown
    };
    const QList<Case> cases = {
        {"long", "Line 44"},
        {"short", "Quorvel is given to you freely."},  // 40 lines or fewer
        {"none", "Quorvel is given to you freely."},   // no [Notice]
        {"english", "A few words from the people behind Quorvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(ShownText(QString::fromLatin1(c.language)).contains(QString::fromUtf8(c.expected)));
    }
}

// "Give a Gift" showed a notice that sent the reader to "Give a Gift": both
// notices now name the ways to give, as links.
TEST_F(DonateDialogTest, NoticesOfferTheWaysToGiveNotTheCommandThatShowsThem)
{
    for (const char* language : {"english", "none"}) {
        SCOPED_TRACE(language);
        g_polMgr->SetCurrentLang(QString::fromLatin1(language));
        TfrmDonate dlg(nullptr, &ini);
        dlg.show();
        EXPECT_FALSE(dlg.reader->toPlainText().contains(u"Give a Gift"_s));
        EXPECT_EQ(LinkTargets(dlg.reader->document()),
                  (QStringList{u"https://www.quorvel.org/index.php/product/donate/"_s,
                               u"https://www.quorvel.org/index.php/product-category/software/"_s,
                               u"mailto:support@quorvel.org"_s}));
    }
}

// A click on a link of the notice opens it when it is a web or mail
// address; the mail link was dropped before.
TEST_F(DonateDialogTest, ClickOnAMailOrWebLinkOfTheNoticeOpensIt)
{
    qvtest::TOpenedUrls urls;
    TfrmDonate dlg(nullptr, &ini);
    dlg.resize(900, 700);
    dlg.show();
    for (const QString& text : {u"support@quorvel.org"_s, u"www.quorvel.org/index.php/product/donate"_s}) {
        SCOPED_TRACE(text.toStdString());
        qvtest::ClickOnText(dlg.reader, text);
    }
    EXPECT_EQ(urls.opened, (QStringList{u"mailto:support@quorvel.org"_s,
                                        u"https://www.quorvel.org/index.php/product/donate/"_s}));
}

// The notice in its stricter mode (forced an hour ago), shown over a
// configuration and desktop registry of its own, at a fixed time.
struct TStrictNotice {
    QTemporaryDir dir;
    qvtest::TEnvGuard config{"XDG_CONFIG_HOME", dir.filePath(u"config"_s)};
    QDateTime now{QDate(2026, 6, 1), QTime(12, 0)};
    TMemIniFile ini{dir.filePath(u"config.ini"_s)};
    bool forced = Force(ini, now);
    TfrmDonate dlg{nullptr, &ini};
    static bool Force(TMemIniFile& ini, const QDateTime& now)
    {
        ini.WriteFloat(u"general"_s, u"info.force.old.donate.logic"_s, Donate::ToConfigDate(now.addSecs(-3600)));
        return true;
    }
    TStrictNotice()
    {
        dlg.NowOverride = [this] { return now; };
        dlg.show();
        EXPECT_TRUE(dlg.StrictMode());
    }
};

// In the stricter mode: closing at 60 seconds writes nothing; at 120 the
// notice is read: "info.dialog" and the registry value "DDS".
TEST(DonateCountdown, OnlyTheWholeTwoMinutesEndTheNotice)
{
    struct Case {
        int seconds;
        bool read;
    };
    for (const Case c : {Case{60, false}, Case{119, false}, Case{120, true}}) {
        SCOPED_TRACE(c.seconds);
        TStrictNotice notice;
        TfrmDonate& dlg = notice.dlg;
        TMemIniFile& ini = notice.ini;
        for (int i = 0; i < c.seconds; ++i)
            dlg.timerTimer();
        dlg.close();
        EXPECT_EQ(ini.ReadBool(u"general"_s, u"info.dialog"_s, false), c.read);
        EXPECT_EQ(GlobalUtils::GetRegistryValue(u"DDS"_s, GlobalUtils::TRegRoot::CurrentUser) == u"1"_s, c.read);
        EXPECT_FALSE(dlg.timer->isActive());
    }
}

// Escape leaves the notice early: the countdown stops with it and nothing
// is stored, however long the program runs on.
TEST(DonateCountdown, EscapeStopsTheCountdown)
{
    TStrictNotice notice;
    TfrmDonate& dlg = notice.dlg;
    TMemIniFile& ini = notice.ini;
    ASSERT_TRUE(dlg.timer->isActive());
    for (int i = 0; i < 60; ++i)
        dlg.timerTimer();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isHidden());
    EXPECT_FALSE(dlg.timer->isActive());
    EXPECT_FALSE(ini.ReadBool(u"general"_s, u"info.dialog"_s, false));
}

// The machine value: the first adapter that is not the loopback and has a
// hardware address; all zeros there means none.
TEST(DonateMachineValue, FirstAdapterAddress)
{
    using A = Donate::TAdapter;
    struct Case {
        const char* what;
        QList<A> adapters;
        QString expected;
    };
    const QList<Case> cases = {
        {"none", {}, {}},
        {"loopback only", {A{true, u"00:00:00:00:00:00"_s}}, {}},
        {"after the loopback", {A{true, u"00:00:00:00:00:00"_s}, A{false, u"52:54:00:ab:cd:ef"_s}}, u"525400ABCDEF"_s},
        {"a tunnel without address first", {A{false, {}}, A{false, u"52:54:00:12:34:56"_s}}, u"525400123456"_s},
        {"the first one counts", {A{false, u"02:00:00:00:00:01"_s}, A{false, u"52:54:00:12:34:56"_s}}, u"020000000001"_s},
        {"all zeros", {A{false, u"00:00:00:00:00:00"_s}, A{false, u"52:54:00:12:34:56"_s}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Donate::FirstAdapterAddress(c.adapters), c.expected);
    }
    const QString mac = TfrmDonate::GetMACAddress();
    EXPECT_TRUE(mac.isEmpty() || mac.size() == 12) << mac.toStdString();
}

// ---- Pictures of the dialogs ----

// Saves offscreen pictures of the About box (each page) and the notice,
// narrow and wide, into tests/dialog-shots of the build folder (or
// QV_DIALOG_SHOTS), for a look at text that is cut or crowded.
TEST_F(DonateDialogTest, SavesPicturesOfTheAboutBoxAndTheNotice)
{
    const QString folder = qEnvironmentVariableIsEmpty("QV_DIALOG_SHOTS")
                               ? QDir(QCoreApplication::applicationDirPath()).filePath(u"../dialog-shots"_s)
                               : qEnvironmentVariable("QV_DIALOG_SHOTS");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto save = [&](QWidget& w, const QString& name) {
        const QString path = QDir(folder).filePath(name + u".png"_s);
        EXPECT_TRUE(w.grab().toImage().save(path)) << path.toStdString();
    };
    for (const QSize size : {QSize(460, 420), QSize(900, 640)}) {
        const QString suffix = u"-%1"_s.arg(size.width());
        TfrmSplash about;
        about.DisabledFilesSource = [] { return QStringList{u"/media/ro/old.cmt.qvm"_s}; };
        about.resize(size);
        about.show();
        const QList<std::pair<QWidget*, QString>> pages = {{about.tabCopyright, u"copyright"_s},
                                                           {about.tabDisabledModules, u"disabled"_s},
                                                           {about.tabCredits, u"credits"_s},
                                                           {about.tabFiles, u"files"_s}};
        for (const auto& [page, name] : pages) {
            about.tabs->setCurrentWidget(page);
            save(about, u"about-"_s + name + suffix);
        }
        TfrmDonate notice(nullptr, &ini);
        notice.resize(size);
        notice.show();
        save(notice, u"notice"_s + suffix);
    }
}

}  // namespace
