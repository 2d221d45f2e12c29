/*
 * Checks the decoding of quoted text literals, the choice of language with its fallbacks and
 * events, the translation of an open form, and the wrapping of long hints. The language tests
 * write two small files into a temporary folder and point the global manager at it; a switch of
 * language then reaches the form through the translator attached to it. Since the manager is
 * shared state, localization is finalized before and after each of those tests.
 */
#include "bsPolyglotUn.h"
#include "qvExceptions.h"
#include "qvFormTranslator.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvTestUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// A form as the program makes them: English texts set in code, widgets
// named as the language files address them, a translator on it.
class TTestForm : public QWidget {
    Q_OBJECT
public:
    TTestForm()
    {
        auto* lay = new QVBoxLayout(this);
        lblName = new QLabel(QStringLiteral("Name"), this);
        lblName->setObjectName(QStringLiteral("lblName"));
        // The button sits one level below the form, while the language file addresses it as plain
        // btnOK, so finding it by name must reach nested widgets.
        auto* inner = new QWidget(this);
        inner->setObjectName(QStringLiteral("pnlButtons"));
        btnOK = new QPushButton(QStringLiteral("OK"), inner);
        btnOK->setObjectName(QStringLiteral("btnOK"));
        btnOK->setToolTip(QStringLiteral("Accept"));
        vt = new QTreeWidget(this);
        vt->setObjectName(QStringLiteral("vt"));
        vt->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Book"), QStringLiteral("Verse")});
        cbKind = new QComboBox(this);
        cbKind->setObjectName(QStringLiteral("cbKind"));
        cbKind->addItems({QStringLiteral("Bible"), QStringLiteral("Commentary")});
        // Not the first item, which a filled combo box selects by itself, so a translation that
        // rebuilt the list and lost the selection would show.
        cbKind->setCurrentIndex(1);
        for (QWidget* w : {static_cast<QWidget*>(lblName), inner, static_cast<QWidget*>(vt), static_cast<QWidget*>(cbKind)})
            lay->addWidget(w);
        setWindowTitle(QStringLiteral("Test"));
        polTr = new TbsPolyglotTranslator(this);
    }
    QLabel* lblName;
    QPushButton* btnOK;
    QTreeWidget* vt;
    QComboBox* cbKind;
    TbsPolyglotTranslator* polTr;
};

namespace {

TEST(ValueLiterals, Decode)
{
    // In the first case the doubled quote gives one apostrophe, #13 a carriage return, and the
    // pieces are joined. Broken literals give an empty result; QString's comparison does not tell
    // null from empty, so QString() stands for both.
    const struct { const char* in; QString out; } cases[] = {
        {"'It''s'#13'done'", QStringLiteral("It's\rdone")},
        {"'abc'x", QString()},
        {"'never closed", QString()},
        {"#65#66'C'", QStringLiteral("ABC")},
        {"''", QString()},
        {"x", QString()},
        {"", QString()},
        {"Plain text, it's fine", QStringLiteral("Plain text, it's fine")},
        {"'Ελληνικά'", QStringLiteral("Ελληνικά")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertDFMStringToString(QString::fromUtf8(c.in)), c.out) << c.in;
    // Bad character codes throw instead of giving an empty result: 300 is refused as a value, the
    // other two have no digits after the #.
    for (const char* bad : {"#300", "'a'#", "#x"})
        EXPECT_THROW(ConvertDFMStringToString(QString::fromLatin1(bad)), EConvertError) << bad;
}

class Languages : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvLocalizationFinalize();
        TbsCorePolyglot::CreateCore();
        g_polMgr = new TbsPolyglotManager();
        // The extension is in capitals here and in small letters below, so counting two languages
        // proves that both spellings are found.
        qvtest::WriteAll(dir.filePath(QStringLiteral("English.LNG")),
                         "[_main_]\nname=English (EN)\nlangid=1033\n[Messages]\nrc_only_english='Only in English'\n"
                         "rc_both=Both (English)\n[Welcome]\nline one\nline two\n\n[Other]\nx=1\n");
        // Mixes good entries with ones that cannot be applied, placed between good ones to show
        // that a bad line does not end the translation. There is no [Welcome] section and no
        // rc_only_english, which forces the fallback to English.
        qvtest::WriteAll(dir.filePath(QStringLiteral("Deutsch.lng")),
                         "[_main_]\nname=Deutsch\nlangid=1031\n"
                         "[Messages]\nrc_both='Beide (Deutsch)'\n"
                         "[TTestForm]\n"
                         "Caption=Prüfung\n"
                         "lblName.Caption='Na''me:'\n"
                         "btnOK.Caption=#300\n"
                         "btnOK.Hint='Annehmen'\n"
                         "lblName.Bogus=1\n"
                         "nothere.Caption=x\n"
                         "vt.Header.Columns.(0).Text=Titel\n"
                         "vt.Header.Columns.(5).Text=Fünf\n"
                         "cbKind.Items='Bibel','Kommentar'\n");
        g_polMgr->SetLangsDir(dir.path());
    }
    // Runs before the fixture's members are destroyed, so the folder still exists while
    // localization is shut down.
    void TearDown() override { qvLocalizationFinalize(); }
    QTemporaryDir dir;
};

TEST_F(Languages, FilesAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(g_polMgr->LangCount(), 2);
    g_polMgr->SetCurrentLang(QStringLiteral("english"));
    // The name comes back as the caller spelled it, not as the file is named.
    EXPECT_EQ(g_polMgr->CurrentLang(), QStringLiteral("english"));
    EXPECT_EQ(_rcw(QStringLiteral("rc_only_english")), QStringLiteral("Only in English"));
    // A language that is not there leaves the current one.
    g_polMgr->SetCurrentLang(QStringLiteral("Klingon"));
    EXPECT_EQ(g_polMgr->CurrentLang(), QStringLiteral("english"));
}

TEST_F(Languages, MessagesFallBackToEnglishThenToDots)
{
    g_polMgr->SetCurrentLang(QStringLiteral("Deutsch"));
    EXPECT_EQ(_rcw(QStringLiteral("rc_both")), QStringLiteral("Beide (Deutsch)"));
    EXPECT_EQ(_rcw(QStringLiteral("rc_only_english")), QStringLiteral("Only in English"));
    EXPECT_EQ(_rcw(QStringLiteral("rc_nowhere_at_all")), QStringLiteral("..."));
    // Deutsch has no such section, so the English one is used, found despite the small first
    // letter. By this route the last line keeps its line end; read from the current language, as
    // below, it does not. The blank line before [Other] shows up in neither.
    EXPECT_EQ(_rcw_section(QStringLiteral("welcome")), QStringLiteral("line one\r\nline two\r\n"));
    // From the current file, lines without '=' come back as written.
    g_polMgr->SetCurrentLang(QStringLiteral("English"));
    EXPECT_EQ(_rcw_section(QStringLiteral("welcome")), QStringLiteral("line one\r\nline two"));
}

TEST_F(Languages, SwitchingLanguageRetranslatesAnOpenForm)
{
    g_polMgr->SetCurrentLang(QStringLiteral("English"));
    // The language file's section bears the name of this class, which Q_OBJECT makes known at run
    // time; without the macro className() would say QWidget.
    TTestForm form;
    form.polTr->SetManager(g_polMgr);
    form.polTr->Translate();
    EXPECT_EQ(form.lblName->text(), QStringLiteral("Name"));

    // No call to Translate follows: the switch alone must update the form, because its translator
    // was given the manager above.
    g_polMgr->SetCurrentLang(QStringLiteral("Deutsch"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Prüfung"));
    EXPECT_EQ(form.lblName->text(), QStringLiteral("Na'me:"));
    EXPECT_EQ(form.btnOK->toolTip(), QStringLiteral("Annehmen"));
    EXPECT_EQ(form.vt->headerItem()->text(0), QStringLiteral("Titel"));
    // Only column (0) has a usable entry, so this one keeps the text set in code.
    EXPECT_EQ(form.vt->headerItem()->text(1), QStringLiteral("Book"));
    EXPECT_EQ(form.cbKind->itemText(0), QStringLiteral("Bibel"));
    EXPECT_EQ(form.cbKind->currentIndex(), 1);
    // The bad character code, the unknown property and the unknown widget
    // were skipped and reported; everything after them was still applied.
    EXPECT_EQ(form.btnOK->text(), QStringLiteral("OK"));
    // The entry for column (5) of a tree with three columns is not among these three; it is passed
    // over without a report.
    EXPECT_EQ(form.polTr->Problems().size(), 3);

    // Back to a language without a section for the form: the texts set in
    // code come back.
    g_polMgr->SetCurrentLang(QStringLiteral("English"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Test"));
    EXPECT_EQ(form.lblName->text(), QStringLiteral("Name"));
    EXPECT_EQ(form.btnOK->toolTip(), QStringLiteral("Accept"));
    EXPECT_EQ(form.vt->headerItem()->text(0), QStringLiteral("Title"));
    EXPECT_EQ(form.cbKind->itemText(1), QStringLiteral("Commentary"));
}

TEST_F(Languages, ChangeCanBeCancelledAndEventsFrameTheTranslation)
{
    g_polMgr->SetCurrentLang(QStringLiteral("English"));
    QStringList events;
    g_polMgr->CurrentLangChanging = [&](const QString&, const QString& to, bool& cancel) {
        events << QStringLiteral("changing ") + to;
        // Refuses Deutsch only, so the later switch to the empty name goes through.
        cancel = (to == QStringLiteral("Deutsch"));
    };
    g_polMgr->BeforeAllTranslate = [&] { events << QStringLiteral("before"); };
    g_polMgr->AfterAllTranslate = [&] { events << QStringLiteral("after"); };
    g_polMgr->SetCurrentLang(QStringLiteral("Deutsch"));
    EXPECT_NE(g_polMgr->CurrentLang(), QStringLiteral("Deutsch"));
    g_polMgr->SetCurrentLang(QString());
    // The refused switch leaves just its "changing" entry. The accepted one adds its own, with
    // nothing after the space, and then the pair around the translation.
    EXPECT_EQ(events, QStringList({QStringLiteral("changing Deutsch"), QStringLiteral("changing "), QStringLiteral("before"),
                                   QStringLiteral("after")}));
}

TEST(HintWrapping, LongHintsBecomeSeveralLines)
{
    // 80 times five characters, less the trimmed last space, makes 399 characters with single
    // spaces between the words.
    const QString longHint = QString(QStringLiteral("word ")).repeated(80).trimmed();
    const QString wrapped = WrapString(longHint, 450);
    EXPECT_GT(wrapped.count(QLatin1Char('\n')), 0);
    // Turning each line break back into a space must restore the hint, so a break replaces exactly
    // one space and no character is lost or added.
    EXPECT_EQ(QString(wrapped).replace(QLatin1Char('\n'), QLatin1Char(' ')), longHint);
    EXPECT_EQ(WrapString(QStringLiteral("short"), 450), QStringLiteral("short"));
}

}  // namespace

#include "tst_bsPolyglotUn.moc"
