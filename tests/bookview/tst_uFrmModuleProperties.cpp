/*
 * Exercises the module properties dialog against real module files created in scratch folders, and
 * three helpers: size formatting, language file version parsing and the list of installed items. A
 * dialog test usually makes a module file with the config rows it needs, fills a dialog from it,
 * sets widgets and calls the click handlers directly, then checks the widgets, the module or the
 * file. Message boxes are answered by a hook that also records their text, so no test waits for a
 * user. The scratch program folder is shared by the whole suite, while module files, messages and
 * the dialog belong to one test.
 */
#include "uFrmModuleProperties.h"

#include "qvCoreServices.h"

#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvTestBibles.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "qvTopicContent.h"
#include "uUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Holds what a dialog needs to run: a started volume manager, a message box hook and the modules
// under test. The order of setup and teardown matters, because modules are opened after the
// manager starts and closed before it stops.
class ModulePropertiesTest : public ::testing::Test {
protected:
    // Builds the program folder once, since every test can start its volume manager on the same
    // one. The pointer is static because each test gets a new fixture object.
    static void SetUpTestSuite()
    {
        FRoot = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(FRoot->path(), {u"Tanakh1917"_s});
    }
    static void TearDownTestSuite()
    {
        // The modal test leaves a dialog behind in this global. It goes before the folder is
        // removed, and deleting null does nothing if that test did not run.
        delete frmModuleProperties.data();
        delete FRoot;
    }
    void SetUp() override
    {
        qvtest::StartVolumeManager(FRoot->path());
        // The lambda reads FAnswer when a box is raised, not when the hook is installed, so a test
        // can change the answer at any point before the click that asks.
        FHook.emplace([this](const QString& text, const QString&, unsigned) {
            FMessages.append(text);
            return FAnswer;
        });
    }
    void TearDown() override
    {
        FHook.reset();
        // Closes the module files while the volume manager is still running. Pointers returned by
        // Make are dangling from here on.
        FModules.clear();
        qvtest::StopVolumeManager();
    }

    // A module file of the kind in a scratch folder, opened.
    TModule* Make(const QString& name, TModuleKind kind, const QList<std::pair<QString, QString>>& config = {})
    {
        const QString path = FDir.filePath(name);
        // New files are the reader's own unless the config says otherwise.
        QList<std::pair<QString, QString>> rows{{u"user"_s, u"0"_s}};
        // Appended after the default row, so a config with user=1 gives the key twice. The tests
        // count on the later row winning.
        rows += config;
        qvtest::NewModuleFile(path, kind, u"Notes of Test"_s, rows);
        FModules.push_back(OpenModule(path));
        return FModules.back().get();
    }
    // A dialog filled for md.
    TfrmModuleProperties& Dialog(TModule* md)
    {
        FDialog = std::make_unique<TfrmModuleProperties>();
        FDialog->Init(md);
        return *FDialog;
    }
    // Looks through all recorded messages for one equal to the whole text of the key. Going
    // through _rcw keeps the check independent of the wording. A message with a number filled in
    // does not match its key, so such a text has to be built by the test.
    bool Said(const char* key) const
    {
        const QString text = _rcw(QString::fromLatin1(key));
        return std::any_of(FMessages.begin(), FMessages.end(), [&](const QString& m) { return m == text; });
    }

    static inline QTemporaryDir* FRoot = nullptr;
    QTemporaryDir FDir;
    std::vector<std::unique_ptr<TModule>> FModules;
    std::unique_ptr<TfrmModuleProperties> FDialog;
    std::optional<TScopedMessageBoxHook> FHook;
    QStringList FMessages;
    // Tests that need a refusal set IDNO before triggering the question.
    int FAnswer = IDYES;
};

TEST_F(ModulePropertiesTest, EditabilityFollowsTheUserAndPlanFlags)
{
    struct Case {
        const char* name;
        TModuleKind kind;
        bool user;
        bool editable;
        bool links;
        bool settingsTab;
        bool planTab;
    };
    // Editability is not the same as the user flag: the plan row has user off, yet its fields are
    // editable. It differs from a user module in having no check links, no settings tab and a
    // visible plan tab.
    const Case cases[] = {
        {"user", TModuleKind::Dictionary, true, true, true, true, false},
        {"published", TModuleKind::Dictionary, false, false, false, true, false},
        {"plan", TModuleKind::ReadingPlan, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TModule* md = Make(QString::fromLatin1(c.name) + u".qvm"_s, c.kind,
                           c.user ? QList<std::pair<QString, QString>>{{u"user"_s, u"1"_s}}
                                  : QList<std::pair<QString, QString>>{});
        TfrmModuleProperties& d = Dialog(md);
        for (QLineEdit* e : {d.txtTitle, d.txtAuthor, d.txtDescription, d.txtID, d.edtVersionMajor})
            EXPECT_EQ(e->isReadOnly(), !c.editable) << e->objectName().toStdString();
        EXPECT_EQ(d.cmbLang->isEnabled(), c.editable);
        EXPECT_EQ(d.dateVersion->isEnabled(), c.editable);
        EXPECT_EQ(d.reAbout->isReadOnly(), !c.editable);
        // The abbreviation stays writable in all three cases, even when the other fields are
        // locked.
        EXPECT_FALSE(d.txtAbbrev->isReadOnly());
        // Locked fields are greyed, so the base colour must equal the application's own exactly
        // when the field is editable.
        EXPECT_EQ(d.txtTitle->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Base),
                  c.editable);
        // isHidden reports the explicit hide flag. isVisible would be false for every widget here,
        // because the dialog is never shown.
        EXPECT_EQ(!d.lblReqID->isHidden(), c.links);
        EXPECT_EQ(!d.lblCheckAuthor->isHidden(), c.links);
        EXPECT_EQ(d.pgc->isTabVisible(d.pgc->indexOf(d.tsSettings)), c.settingsTab);
        EXPECT_EQ(d.pgc->isTabVisible(d.pgc->indexOf(d.tsReadingPlan)), c.planTab);
        EXPECT_EQ(d.chkUser->isChecked(), c.user);
        // Font controls only while the module is not the reader's own.
        EXPECT_EQ(d.optFontsMod->isEnabled(), !c.user);
    }
}

TEST_F(ModulePropertiesTest, PublishedModuleStoresAbbreviationAndFontsOnly)
{
    // The author row gives the test a known value in the file, so an unwanted rewrite by OK would
    // show up.
    TModule* md = Make(u"pub.dct.qvm"_s, TModuleKind::Dictionary, {{u"author"_s, u"Someone"_s}});
    TfrmModuleProperties& d = Dialog(md);
    d.txtAbbrev->setText(u"PUB"_s);
    d.chkTopicsFontSize->setChecked(true);
    d.cmbTopicsFontSize->setCurrentText(u"14"_s);
    d.txtBuildGRfont->setText(u"Gentium Plus"_s);
    d.cmdOKClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(md->Abbrev(), u"PUB"_s);
    EXPECT_EQ(md->GetCustomSubjectsFontSize(), 14);
    EXPECT_EQ(md->BuildGRfont(), u"Gentium Plus"_s);
    // Nothing descriptive was written into the published file.
    EXPECT_FALSE(md->HasAttribute(u"version.date"_s));
    EXPECT_FALSE(md->HasAttribute(u"gloss.h"_s));
    EXPECT_EQ(md->GetAttribute(u"author"_s), u"Someone"_s);
}

TEST_F(ModulePropertiesTest, OkStoresTheFieldsOfAUserModule)
{
    struct Case {
        const char* name;
        QString lang, major, minor;
        QDate date;
        QString storedLang;
        int storedMajor, storedMinor;
        QString storedDate;
    };
    // Row one cuts "deu - German" down to its code. Row two keeps free text as typed, and since
    // "x" and "-3" are not usable numbers, the stored 1 and 4 remain. Row three keeps the whole
    // text because zzz is not a known code, reads " 5 " as 5 despite the blanks, and keeps 4 for
    // the empty minor. Dates are stored without zero padding, so 5 March 2024 becomes 2024-3-5.
    const Case cases[] = {
        {"language from the list", u"deu - German"_s, u"2"_s, u"7"_s, QDate(2024, 3, 5), u"deu"_s, 2, 7, u"2024-3-5"_s},
        {"typed language", u"Swabian"_s, u"x"_s, u"-3"_s, QDate(2001, 12, 31), u"Swabian"_s, 1, 4, u"2001-12-31"_s},
        {"unknown code", u"zzz - Nowhere"_s, u" 5 "_s, u""_s, QDate(1999, 1, 9), u"zzz - Nowhere"_s, 5, 4,
         u"1999-1-9"_s},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Versions 1 and 4 are the fallback values that the rejected inputs in the table are
        // expected to leave in place.
        TModule* md = Make(u"user%1.cmt.qvm"_s.arg(++n), TModuleKind::Commentary,
                           {{u"user"_s, u"1"_s}, {u"version.major"_s, u"1"_s}, {u"version.minor"_s, u"4"_s}});
        TfrmModuleProperties& d = Dialog(md);
        d.cmbLang->setCurrentText(c.lang);
        d.edtVersionMajor->setText(c.major);
        d.edtVersionMinor->setText(c.minor);
        d.dateVersion->setDate(c.date);
        d.txtDescription->setText(u"Described"_s);
        d.cmdOKClick();
        // Opens the file a second time, so the checks see what was written to disk and not values
        // held by md.
        const std::unique_ptr<TModule> again = OpenModule(md->DbPath());
        EXPECT_EQ(again->Lang(), c.storedLang);
        EXPECT_EQ(again->VersionMajor(), c.storedMajor);
        EXPECT_EQ(again->VersionMinor(), c.storedMinor);
        EXPECT_EQ(again->GetAttribute(u"version.date"_s), c.storedDate);
        EXPECT_EQ(again->Description(), u"Described"_s);
    }
}

TEST_F(ModulePropertiesTest, CheckLinksCarryTheValueUrlEncoded)
{
    TModule* md = Make(u"links.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"1"_s}});
    TfrmModuleProperties& d = Dialog(md);
    d.txtAuthor->setText(u"A B&C"_s);
    // The link is built from the current text of the field, so it reflects an edit that has not
    // been saved.
    EXPECT_EQ(d.CheckLink(d.lblCheckAuthor),
              WebServiceAddress() + u"/app/checkattr?name=author&value="_s + GlobalUtils::StrEncodeUrlU(u"A B&C"_s));
    // The comparison above uses the same encoder, so it would also pass if the encoder returned
    // its input unchanged. This check rules that out.
    EXPECT_FALSE(d.CheckLink(d.lblCheckAuthor).contains(u"A B&C"_s));
    // The configured address ends in a slash, and the expected link has a single slash before the
    // path, so the two must not be doubled when joined.
    iniFile->WriteString(u"general"_s, u"web.service.url"_s, u"https://example.test/"_s);
    d.txtKeywords->setText(u"k"_s);
    EXPECT_EQ(d.CheckLink(d.lblCheckKeywords), u"https://example.test/app/checkattr?name=keywords&value=k"_s);
}

TEST_F(ModulePropertiesTest, UntickingUserReopensTheDialogWithGreyFields)
{
    TModule* md = Make(u"reopen.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"1"_s}});
    int shown = 0;
    // Both start at the opposite of the expected result, so the test fails if the second showing
    // never happens.
    bool secondReadOnly = false, secondUser = true;
    QTimer poll;
    poll.setInterval(10);
    // ShowModalCheckReOpen blocks until the dialog is closed, so the test acts from a timer that
    // fires inside the modal event loop. The first pass unticks the box, which closes the dialog
    // and brings it up again. The second pass reads the state and rejects, which lets the blocked
    // call return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmModuleProperties* d = frmModuleProperties;
        if (!d || !d->isVisible() || d->property("seen").toInt() == shown + 1)
            return;
        d->setProperty("seen", ++shown);
        if (shown == 1) {
            d->chkUser->click();  // unticks: reopen notice, OK, close
        } else {
            secondReadOnly = d->txtTitle->isReadOnly();
            secondUser = d->chkUser->isChecked();
            d->reject();
        }
    });
    // Has to run before the modal call, as nothing after that call executes until the dialog is
    // finished.
    poll.start();
    TfrmModuleProperties::ShowModalCheckReOpen(md);
    poll.stop();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Said("rc_mp_reopen"));
    EXPECT_FALSE(md->GetIsUserModule());
    EXPECT_TRUE(secondReadOnly);
    EXPECT_FALSE(secondUser);
    // The flag is clear after the second close, so a plain reject does not ask for another round.
    EXPECT_FALSE(frmModuleProperties->ReOpenDialog);
}

TEST_F(ModulePropertiesTest, DecliningTheUserWarningLeavesTheModule)
{
    TModule* md = Make(u"decline.dct.qvm"_s, TModuleKind::Dictionary);
    TfrmModuleProperties& d = Dialog(md);
    // Set before the click, because the warning is raised and answered inside it.
    FAnswer = IDNO;
    d.chkUser->click();
    EXPECT_TRUE(Said("rc_mp_user"));
    // click() toggles the box before the handler runs, so an unticked box means the dialog took
    // the tick back after the No.
    EXPECT_FALSE(d.chkUser->isChecked());
    EXPECT_FALSE(d.ReOpenDialog);
    EXPECT_FALSE(md->GetIsUserModule());
}

TEST_F(ModulePropertiesTest, SubjectIndexActionIsRefusedForCommentaries)
{
    TModule* md = Make(u"c.cmt.qvm"_s, TModuleKind::Commentary);
    TfrmModuleProperties& d = Dialog(md);
    d.cmbActions->setCurrentIndex(5);
    // Called directly, so the test does not depend on which combo box signal the dialog is
    // connected to.
    d.cmbActionsChange();
    EXPECT_TRUE(Said("rc_mp_cmtsonly"));
    // Index -1 means no selection: the refused action is deselected as well as disabled.
    EXPECT_EQ(d.cmbActions->currentIndex(), -1);
    EXPECT_FALSE(d.cmdExecuteAction->isEnabled());
    // A different action is accepted for the same commentary, so the refusal belongs to the action
    // and the button recovers from it.
    d.cmbActions->setCurrentIndex(6);
    d.cmbActionsChange();
    EXPECT_TRUE(d.cmdExecuteAction->isEnabled());
}

TEST_F(ModulePropertiesTest, ConversionWithOnlyRtfTopicsHasNothingToDo)
{
    TModule* md = Make(u"rtf.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"1"_s}});
    // The cast is unchecked and relies on Make having been given the Dictionary kind.
    auto* dct = static_cast<TqVDictionary*>(md);
    ASSERT_GT(dct->AddEntry(u"One"_s, "{\\rtf1 one}", u"one"_s, QString(), 0, false, false, QString(), false), 0);
    // Read after the topic is added, so that write is part of the baseline. Equal bytes at the end
    // prove that the action did not touch the file.
    const QByteArray before = qvtest::ReadAll(md->DbPath());
    TfrmModuleProperties& d = Dialog(md);
    d.cmbActions->setCurrentIndex(2);
    d.cmbActionsChange();
    d.cmdExecuteActionClick();
    EXPECT_TRUE(Said("rc_mp_rtf_nothingtodo"));
    EXPECT_EQ(qvtest::ReadAll(md->DbPath()), before);
}

TEST_F(ModulePropertiesTest, DetectionLinksReferencesAndLeavesRvfTopics)
{
    TModule* md = Make(u"detect.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"1"_s}});
    auto* dct = static_cast<TqVDictionary*>(md);
    const int rtf = dct->AddEntry(u"Love"_s, "{\\rtf1 See John 3:16 today.}", QString(), QString(), 0, false, false,
                                  QString(), false);
    const int rvf = dct->AddEntry(u"Old"_s, "-8\nbinary", QString(), QString(), 0, false, false, QString(), false);
    ASSERT_GT(rtf, 0);
    ASSERT_GT(rvf, 0);
    TTopicContent tc(*md);
    // Marks the second topic as rvf explicitly, so the dictionary holds one topic the action can
    // work on and one it must leave alone.
    ASSERT_TRUE(tc.SetTopicContentType(rvf, u"rvf"_s));
    TfrmModuleProperties& d = Dialog(md);
    d.cmbActions->setCurrentIndex(1);
    d.cmbActionsChange();
    d.cmdExecuteActionClick();

    QByteArray raw;
    ASSERT_TRUE(tc.GetContentRaw(rtf, raw, false));
    // John is book 43 in the link's numbering, so John 3:16 becomes 43.3.16.
    EXPECT_TRUE(raw.contains("qv://bible.*?id=43.3.16|_AUTODETECT_|")) << raw.toStdString();
    EXPECT_EQ(tc.GetContentType(rtf, false), u"rtf"_s);
    QByteArray old;
    ASSERT_TRUE(tc.GetContentRaw(rvf, old, false));
    EXPECT_EQ(old, QByteArray("-8\nbinary"));
    EXPECT_EQ(tc.GetContentType(rvf, false), u"rvf"_s);
    // Stops the test here if nothing was recorded, because last() must not be called on an empty
    // list.
    ASSERT_FALSE(FMessages.isEmpty());
    // The count is 1 although the dictionary has two topics, since the rvf one is not processed.
    EXPECT_EQ(FMessages.last(), _rcw(u"rc_mp_topics_done"_s).replace(u"%d"_s, u"1"_s));
}

TEST_F(ModulePropertiesTest, ActionsRefusedByModuleKind)
{
    struct Case {
        int action;
        bool user;
        const char* message;
    };
    // Actions 1 and 2 are refused for a module that is not the reader's own, actions 3 and 4 for
    // one that is. The user column therefore holds the value that triggers the refusal.
    const Case cases[] = {
        {1, false, "rc_mp_enc_user_notallowed"},
        {2, false, "rc_mp_enc_user_notallowed"},
        {3, true, "rc_mp_nonuseronly"},
        {4, true, "rc_mp_nonenc_nonuser"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TModule* md = Make(u"refuse%1.qvm"_s.arg(++n), TModuleKind::Dictionary,
                           c.user ? QList<std::pair<QString, QString>>{{u"user"_s, u"1"_s}}
                                  : QList<std::pair<QString, QString>>{});
        TfrmModuleProperties& d = Dialog(md);
        // The first two rows expect the same message, so without clearing, the second could pass
        // on the text left by the first.
        FMessages.clear();
        d.cmbActions->setCurrentIndex(c.action);
        d.cmbActionsChange();
        d.cmdExecuteActionClick();
        EXPECT_TRUE(Said(c.message));
    }
}

TEST_F(ModulePropertiesTest, UpdateCheckWithoutCatalogueSaysSo)
{
    // No catalogue is set up for this test, so the check must end in a message.
    TModule* md = Make(u"upd.qvm"_s, TModuleKind::Dictionary);
    TfrmModuleProperties& d = Dialog(md);
    d.butCheckForUpdateClick();
    EXPECT_TRUE(Said("rc_mp_catalogue_unavailable"));
}

#ifdef QV_FAULT_INJECTION
TEST_F(ModulePropertiesTest, FailedCompressionLeavesModuleAndDialog)
{
    TModule* md = Make(u"zip.dct.qvm"_s, TModuleKind::Dictionary, {{u"user"_s, u"1"_s}});
    auto* dct = static_cast<TqVDictionary*>(md);
    ASSERT_GT(dct->AddEntry(u"One"_s, "{\\rtf1 one}", u"one"_s, QString(), 0, false, false, QString(), false), 0);
    TfrmModuleProperties& d = Dialog(md);
    // QDialog uses 1 for accepted and 0 for rejected, so -1 shows later whether anything closed
    // the dialog.
    d.setResult(-1);
    d.chkCompressed->setChecked(true);
    {
        // Throws when compression reaches the "config" step and lets the other steps run. The
        // guard lives in its own block, so the fault is gone before the checks. The click handler
        // has to catch the exception itself, or the test fails.
        const TFaultGuard fault(TTopicContent::FaultSeam(), [](const QString& step) {
            if (step == u"config"_s)
                throw std::runtime_error("disk full");
        });
        d.cmdOKClick();
    }
    EXPECT_FALSE(md->Compressed());
    // The tick must follow the module's real state again, not the failed request.
    EXPECT_FALSE(d.chkCompressed->isChecked());
    EXPECT_EQ(d.result(), -1);  // still open
    EXPECT_TRUE(d.cmdOK->isEnabled());
}
#endif

TEST_F(ModulePropertiesTest, VanishedFileShowsSizeZero)
{
    TModule* md = Make(u"gone.qvm"_s, TModuleKind::Dictionary);
    // Removed after opening but before the dialog is filled, because Init is where the size text
    // is produced.
    QFile::remove(md->DbPath());
    TfrmModuleProperties& d = Dialog(md);
    EXPECT_EQ(d.txtSize->text(), u"0 bytes (0 bytes)"_s);
}

// The button beside the file name shows the module's file selected in its
// folder.
TEST_F(ModulePropertiesTest, FolderButtonShowsTheFileInItsFolder)
{
    TModule* md = Make(u"shown.qvm"_s, TModuleKind::Dictionary);
    QStringList calls;
    TCoreServices fake;
    // Records the plain folder call too, so using it in place of, or in addition to, showFile
    // would break the exact list comparison below.
    fake.openFolder = [&calls](const QString& folder) { calls << u"open "_s + QDir::cleanPath(folder); };
    fake.showFile = [&calls](const QString& f) { calls << u"show "_s + f; };
    // Declared after the fake and the list, so it is destroyed first and the fake services are
    // unbound while both still exist.
    const TScopedCoreServices bound{fake};
    TfrmModuleProperties& d = Dialog(md);
    d.cmdOpenFolder->click();
    EXPECT_EQ(calls, QStringList{u"show "_s + md->DbPath()});
}

TEST(SizeToStr, UnitsAndExactSize)
{
    // The expected texts use a grouping comma and a decimal point, so the locale is fixed to avoid
    // depending on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        qint64 size;
        const char* text;
    };
    // The unit changes at 1024 and 1048576 bytes. 1536 / 1024 gives 1.5 KB. 1048575 is one byte
    // short of a megabyte, so it stays in KB and rounds up to 1,024.0. The last row, 2147483648,
    // is one more than a signed 32-bit integer can hold and is expected in plain bytes; the qint64
    // cast keeps the shift itself from overflowing.
    const Case cases[] = {
        {0, "0 bytes (0 bytes)"},
        {500, "500 bytes (500 bytes)"},
        {1023, "1023 bytes (1023 bytes)"},
        {1536, "1.5 KB (1536 bytes)"},
        {1048575, "1,024.0 KB (1048575 bytes)"},
        {5 * 1048576, "5.0 MB (5242880 bytes)"},
        {qint64(2) << 30, "2147483648 bytes (2147483648 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeToStr(c.size), QString::fromLatin1(c.text)) << c.size;
    // The default locale is global to the process, so it is set to the C locale for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(LanguageFileVersion, PartsOfTheVersionText)
{
    struct Case {
        const char* version;
        int major, minor;
    };
    // The major comes from the part after the last dot and the minor from the part after the dash:
    // "7.0.1-12" gives 1 and 12. A missing or non-numeric major becomes 1, as in "7" and "7.x-3",
    // while a missing or non-numeric minor becomes 0, as in "7.2-x".
    const Case cases[] = {
        {"7.0.1-12", 1, 12}, {"7.0", 0, 0}, {"", 1, 0}, {"7", 1, 0}, {"7.2-x", 2, 0}, {"7.x-3", 1, 3},
    };
    for (const Case& c : cases) {
        // Neither -1 is an expected result, so an output the function fails to set is noticed.
        int major = -1, minor = -1;
        LanguageFileVersion(QString::fromLatin1(c.version), major, minor);
        EXPECT_EQ(major, c.major) << c.version;
        EXPECT_EQ(minor, c.minor) << c.version;
    }
}

TEST_F(ModulePropertiesTest, InstalledItemsList)
{
    TRepoModulesList list;
    EXPECT_TRUE(BuildRepoModulesList(list));
    EXPECT_GE(list.IndexOf(u"quorvel"_s), 0);
    const int b206 = list.IndexOf(u"B206"_s);
    // Must stop the test on failure, because the index is used on the next line. The id is stored
    // in lower case, so finding it as B206 shows that the lookup ignores case.
    ASSERT_GE(b206, 0);
    EXPECT_EQ(list.Items()[b206].id, u"b206"_s);
    EXPECT_GE(list.IndexOf(u"lng.English"_s), 0);
    // Sorted without case; the first version of an id stays.
    EXPECT_FALSE(list.Add(u"QUORVEL"_s, 9, 9));
    // Strictly less, so the loop checks the order and also that no two ids differ only in case.
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(list.Items()[i - 1].id.compare(list.Items()[i].id, Qt::CaseInsensitive), 0);
    TRepoModulesList packed;
    packed.Add(u"x"_s, 3, 17);
    // The major sits in the upper 16 bits and the minor in the lower: 3 * 65536 + 17 = 196625. A
    // higher major therefore outweighs any 16-bit minor when packed versions are compared.
    EXPECT_EQ(packed.Items().first().version, (3u << 16) | 17u);
}

// Saves pictures of both dialogs into QV_SCREENSHOT_DIR when it is set.
TEST_F(ModulePropertiesTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    TModule* md = Make(u"shot.dct.qvm"_s, TModuleKind::Dictionary,
                       {{u"user"_s, u"1"_s}, {u"author"_s, u"J. Doe"_s}, {u"lang"_s, u"eng"_s}});
    TfrmModuleProperties& d = Dialog(md);
    d.show();
    // Lets pending layout and paint events run before the picture is taken. The same is needed
    // again after switching the tab.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(QDir(dir).filePath(u"module_properties.png"_s)));
    d.pgc->setCurrentWidget(d.tsSettings);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(QDir(dir).filePath(u"module_properties_settings.png"_s)));
    d.hide();
}

}  // namespace
