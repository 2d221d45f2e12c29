/*
 * Shows and edits the properties of one module in a tabbed dialog and runs maintenance actions on
 * it. The constructor builds the controls once; Init then loads a module into them and cmdOKClick
 * writes them back, so a field normally has a line in each. ShowModalCheckReOpen drives this and
 * loads the dialog again when ReOpenDialog is set, which happens when the user-module box is
 * switched. What may be edited depends on the mode found by Init, kept in FIsUserModuleInit and
 * FIsPlan. The free routines before the dialog supply link, size and version data.
 */
#include "uFrmModuleProperties.h"

#include "qvInfoText.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDetectVerseRefs.h"
#include "qvDocUtils.h"
#include "qvFileManager.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvLangCodes.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvRichDoc.h"
#include "qvRtfWriter.h"
#include "qvRvBookUtil.h"
#include "qvSubjectIndex.h"
#include "qvSystem.h"
#include "qvTopicContent.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvWaitBox.h"
#include "uBiblicalLngModel.h"
#include "uUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScopedValueRollback>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A QPointer turns null by itself when the dialog is destroyed; ShowModalCheckReOpen relies on
// that and tests it after each stretch of event handling.
QPointer<TfrmModuleProperties> frmModuleProperties;

namespace {

const QString kGeneral = u"general"_s;
// Where the attribute check pages live unless the configuration names
// another address.
const QString kDefaultWebService = u"https://quorvel.app"_s;

// Init indexes this with the module type's number and clamps it to 6, the last entry. A new name
// must therefore go before "Unknown", with the clamp raised to match.
const char* const TModTypeDescriptionsEn[] = {"Book", "Dictionary", "Commentary", "Media", "Reading Plan",
                                              "Virtual", "Unknown"};

// The position in this list is the action's number: cmbActionsChange tests for 5 and
// cmdExecuteActionClick switches on 0 to 6. Reordering the texts means changing both.
const char* const kActions[] = {
    "Prepare module for distribution...",
    "Detect all verse references and strongs/lemmas...",
    "Convert module content to rtf...",
    "Delete all user formatting from non-user module...",
    "Make permanent all user formatting from non-user module...",
    "Recreate the search index for subjects...",
    "Recreate the search and reference index for content...",
};

const int kTopicFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QString Msg(const char* key)
{
    return _rcw(QString::fromLatin1(key));
}

// "%s" / "%d" placeholders of a message, in order.
QString Fmt(const char* key, const QStringList& args)
{
    // Each argument goes into the leftmost placeholder still present, whichever kind it is: "%d of
    // %d" with 3 and 10 becomes "3 of 10". Arguments left over when no placeholder remains are
    // dropped.
    QString s = Msg(key);
    for (const QString& a : args) {
        // A placeholder that is not found counts as lying at the end of the text, so the other
        // kind wins; if both are missing, the loop stops.
        const qsizetype at = std::min(s.indexOf(u"%s"_s) < 0 ? s.size() : s.indexOf(u"%s"_s),
                                      s.indexOf(u"%d"_s) < 0 ? s.size() : s.indexOf(u"%d"_s));
        if (at >= s.size())
            break;
        s.replace(at, 2, a);
    }
    return s;
}

// The cast also accepts classes derived from TqVDictionary, and gives false for a null module, so
// callers need no test of their own.
bool IsDictionaryFamily(const TModule* md)
{
    return dynamic_cast<const TqVDictionary*>(md) != nullptr;
}

// The integer of an edit's text; nothing for text that is not one.
std::optional<int> EditInt(const QString& text)
{
    // Surrounding blanks are allowed, so " 12 " gives 12. An empty text, "1.5" or a number too
    // large for an int gives nothing, and each caller picks its own fallback.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// An up/down pair for a version edit.
QWidget* SpinEdit(QWidget* parent, QLineEdit*& edit, QToolButton*& down, QToolButton*& up, const QString& name)
{
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    edit = new QLineEdit(box);
    edit->setObjectName(name);
    edit->setMaximumWidth(70);
    down = new QToolButton(box);
    down->setArrowType(Qt::DownArrow);
    up = new QToolButton(box);
    up->setArrowType(Qt::UpArrow);
    l->addWidget(edit);
    l->addWidget(down);
    l->addWidget(up);
    // The step function keeps its own copy of the pointer, and the edit is the context of both
    // connections, so they end when it is destroyed.
    QLineEdit* e = edit;
    const auto step = [e](int by) {
        if (e->isReadOnly())
            return;
        // Text that is no number counts as 0, so one press up on an empty box gives 1. The result
        // never drops below 0.
        e->setText(QString::number(std::max(0, EditInt(e->text()).value_or(0) + by)));
    };
    QObject::connect(down, &QToolButton::clicked, e, [step] { step(-1); });
    QObject::connect(up, &QToolButton::clicked, e, [step] { step(1); });
    return box;
}

// The bare caption is kept as a property because the visible text is later replaced by an HTML
// anchor, and SetCheckLink and Init need the plain words each time they build it.
QLabel* LinkLabel(QWidget* parent, const QString& name, const QString& caption)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setProperty("caption", caption);
    l->setText(caption);
    l->setTextFormat(Qt::RichText);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// Opens only web links: nothing from a module ever runs a local file.
void OpenWebLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s)
        QDesktopServices::openUrl(url);
}

}  // namespace

// ---- Free routines ----

QString WebServiceAddress()
{
    // Trailing slashes are removed, however many there are, because SetCheckLink appends a path
    // that begins with one. Without a settings file the default address is used.
    QString base = iniFile ? iniFile->ReadString(kGeneral, u"web.service.url"_s, kDefaultWebService) : kDefaultWebService;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// The rounded size follows the user's locale and the exact count comes after it: with a decimal
// point, 1536 gives "1.5 KB (1536 bytes)".
QString SizeToStr(qint64 size)
{
    const QLocale loc;
    QString s;
    if (size < 1024)
        s = u"%1 bytes"_s.arg(size);
    else if (double(size) / 1024.0 < 1024.0)
        s = loc.toString(double(size) / 1024.0, 'f', 1) + u" KB"_s;
    else if (double(size) / 1048576.0 < 1024.0)
        s = loc.toString(double(size) / 1048576.0, 'f', 1) + u" MB"_s;
    else
        s = u"%1 bytes"_s.arg(size);
    return s + u" (%1 bytes)"_s.arg(size);
}

// A missing file and a path that names a folder both give 0.
qint64 GetFileSize(const QString& fileName)
{
    const QFileInfo fi(fileName);
    return fi.isFile() ? fi.size() : 0;
}

// The major number is what follows the last dot before the dash, the minor what follows the dash:
// "1.2.14-3" gives 14 and 3, and "1.4" gives 4 and 0. A part that is missing or not a number keeps
// its default, 1 for major and 0 for minor.
void LanguageFileVersion(const QString& version, int& major, int& minor)
{
    major = 1;
    minor = 0;
    if (version.isEmpty())
        return;
    const qsizetype dash = version.indexOf(u'-');
    const QString head = dash < 0 ? version : version.left(dash);
    if (dash >= 0)
        minor = EditInt(version.mid(dash + 1)).value_or(0);
    const qsizetype dot = head.lastIndexOf(u'.');
    if (dot >= 0)
        major = EditInt(head.mid(dot + 1)).value_or(1);
}

// Lists the installed items as id, major and minor version, for comparison with a catalogue. Items
// that are not modules get a prefix for their kind, such as "lng." or "skin.", which keeps a
// language file and a skin of the same name apart.
bool BuildRepoModulesList(TRepoModulesList& MDs)
{
    MDs.Add(u"quorvel"_s, GlobalUtils::GetAppBuildNumber(), 445);
    if (gModules)
        for (TModule* md : gModules->Modules())
            MDs.Add(md->ModuleID(), md->VersionMajor(), md->VersionMinor());
    if (g_volMgr) {
        for (TVolume* vol : g_volMgr->allVolumes()) {
            // The volume manager names a volume without an id after its file.
            QString id = vol->ModuleID;
            // Both an empty id and the file-name substitute count as having none, and the one
            // title tested below then gets a fixed id. Other volumes with the substitute are
            // listed under it; only an empty id is left out.
            const bool noId = id.isEmpty() || id.startsWith(u"no_id_use_filename:"_s);
            if (noId && vol->Title == u"Tanakh1917"_s)
                id = u"b206"_s;
            if (!id.isEmpty())
                MDs.Add(id, vol->VersionMajor, vol->VersionMinor);
        }
    }
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        for (const QString& name : core->Langs()) {
            int major = 1, minor = 0;
            // A language file without a version entry yields an empty text, which
            // LanguageFileVersion turns into 1 and 0.
            LanguageFileVersion(Utils::readIniFileEntry(core->LangFilePath(name), u"_main_"_s, u"version"_s, QString()), major,
                                minor);
            MDs.Add(u"lng."_s + name, major, minor);
        }
    }
    const auto files = [](const char* ext) {
        QStringList list;
        TFileManager::GetFilesWithExt(QString::fromLatin1(ext), list);
        return list;
    };
    // No version is read from these files, so each is entered as 1-0. Only the last extension is
    // cut: "en_US.dic" becomes "spelling.en_US".
    for (const QString& path : files(".dic"))
        MDs.Add(u"spelling."_s + QFileInfo(path).completeBaseName(), 1, 0);
    for (const QString& path : files(".skn")) {
        // Each skin file is asked for its own version numbers; a missing or unreadable one falls
        // back to the default given in the call.
        const auto part = [&](const char* key, int def) {
            return EditInt(Utils::readIniFileEntry(path, u"Skin"_s, QString::fromLatin1(key), QString())).value_or(def);
        };
        MDs.Add(u"skin."_s + QFileInfo(path).completeBaseName(), part("VerMaj", 1), part("VerMin", 0));
    }
    // Cuts four characters, the dot and three letters. The ".jpeg" files have a loop of their own
    // because five must go there.
    for (const char* ext : {".jpg", ".png"})
        for (const QString& path : files(ext))
            MDs.Add(u"img."_s + QFileInfo(path).fileName().chopped(4), 1, 0);
    for (const QString& path : files(".jpeg"))
        MDs.Add(u"img."_s + QFileInfo(path).fileName().chopped(5), 1, 0);
    for (const QString& path : files(".exe")) {
        const QStringList parts = GlobalUtils::GetFileInfo(path).split(u'.');
        bool okMajor = false, okMinor = false;
        const int major = parts.value(0).toInt(&okMajor), minor = parts.value(1).toInt(&okMinor);
        const bool versioned = okMajor && okMinor;
        MDs.Add(u"exe."_s + QFileInfo(path).fileName().chopped(4), versioned ? major : 1, versioned ? minor : 0);
    }
    for (const QString& path : files(".chm"))
        MDs.Add(u"chm."_s + QFileInfo(path).fileName().chopped(4), 1, 0);
    if (g_BLngs)
        for (int i = 0; i < g_BLngs->GetCount(); ++i)
            MDs.Add(g_BLngs->Get(i)->ModuleID(), g_BLngs->Get(i)->VersionMajor(), g_BLngs->Get(i)->VersionMinor());
    return true;
}

// ---- The dialog ----

TfrmModuleProperties::TfrmModuleProperties(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmModuleProperties"_s);
    setWindowTitle(u"[ %s ]: module properties"_s);
    setSizeGripEnabled(true);
    // The controls must exist and carry their object names before the translator runs, since it
    // finds them by name.
    BuildControls();
    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    // The title still holds its "%s" here. It is kept as a pattern because Init replaces the
    // window title with one naming the module; a change of language fetches the pattern again.
    FCaptionMsg = windowTitle();
    polTr->AfterTranslate = [this] { FCaptionMsg = windowTitle(); };
    resize(640, 560);
}

TfrmModuleProperties::~TfrmModuleProperties() = default;

// Creates the four tabs, the buttons and the connections, once per dialog. Nothing here may depend
// on a module, as FMod is set only by Init.
void TfrmModuleProperties::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    pgc = new QTabWidget(this);
    pgc->setObjectName(u"pgc"_s);
    top->addWidget(pgc);

    // The helpers below fill a member through the reference they are given and also hand back the
    // widget or layout, so a control can be made and placed in one expression.
    const auto edit = [](QWidget* parent, QLineEdit*& e, const char* name) {
        e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto check = [](QWidget* parent, QCheckBox*& c, const char* name, const char* caption) {
        c = new QCheckBox(QString::fromLatin1(caption), parent);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    const auto group = [](QWidget* parent, QGroupBox*& g, const char* name, const char* caption) {
        g = new QGroupBox(QString::fromLatin1(caption), parent);
        g->setObjectName(QString::fromLatin1(name));
        return new QFormLayout(g);
    };
    const auto withLink = [](QWidget* parent, QWidget* field, QLabel* link) {
        auto* box = new QWidget(parent);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(field, 1);
        l->addWidget(link);
        return box;
    };

    // Properties
    tsProperties = new QWidget;
    tsProperties->setObjectName(u"tsProperties"_s);
    auto* pl = new QVBoxLayout(tsProperties);
    sbProperties = new QScrollArea(tsProperties);
    sbProperties->setObjectName(u"sbProperties"_s);
    sbProperties->setWidgetResizable(true);
    pl->addWidget(sbProperties);
    auto* props = new QWidget;
    auto* propsLayout = new QVBoxLayout(props);

    QFormLayout* f = group(props, grpGeneralInfo, "grpGeneralInfo", "General information");
    f->addRow(u"Title:"_s, edit(grpGeneralInfo, txtTitle, "txtTitle"));
    f->addRow(u"Abbreviation:"_s, edit(grpGeneralInfo, txtAbbrev, "txtAbbrev"));
    f->addRow(u"Description:"_s, edit(grpGeneralInfo, txtDescription, "txtDescription"));
    f->addRow(u"English title:"_s, edit(grpGeneralInfo, txtTitleEnglish, "txtTitleEnglish"));
    cmbLang = new QComboBox(grpGeneralInfo);
    cmbLang->setObjectName(u"cmbLang"_s);
    cmbLang->setEditable(true);
    // Entries have the form "code - name". cmdOKClick cuts such a text at the first dash to get
    // the code back, so the two must stay in step.
    for (const TLangCodeRec& r : gc_LangCodes)
        cmbLang->addItem(r.code.toString() + u" - "_s + r.nameEn.toString());
    lblCheckLang = LinkLabel(grpGeneralInfo, u"lblCheckLang"_s, u"ISO 639-2"_s);
    f->addRow(u"Language:"_s, withLink(grpGeneralInfo, cmbLang, lblCheckLang));
    edit(grpGeneralInfo, txtAuthor, "txtAuthor");
    lblCheckAuthor = LinkLabel(grpGeneralInfo, u"lblCheckAuthor"_s, u"Check"_s);
    f->addRow(u"Author:"_s, withLink(grpGeneralInfo, txtAuthor, lblCheckAuthor));
    f->addRow(u"Publish date:"_s, edit(grpGeneralInfo, txtPublishDate, "txtPublishDate"));
    f->addRow(u"Publisher:"_s, edit(grpGeneralInfo, txtPublisher, "txtPublisher"));
    f->addRow(u"ISBN:"_s, edit(grpGeneralInfo, txtISBN, "txtISBN"));
    edit(grpGeneralInfo, txtCategories, "txtCategories");
    lblCheckCategories = LinkLabel(grpGeneralInfo, u"lblCheckCategories"_s, u"Check"_s);
    f->addRow(u"Categories:"_s, withLink(grpGeneralInfo, txtCategories, lblCheckCategories));
    edit(grpGeneralInfo, txtKeywords, "txtKeywords");
    lblCheckKeywords = LinkLabel(grpGeneralInfo, u"lblCheckKeywords"_s, u"Check"_s);
    f->addRow(u"Keywords:"_s, withLink(grpGeneralInfo, txtKeywords, lblCheckKeywords));
    f->addRow(u"Creator:"_s, edit(grpGeneralInfo, txtCreator, "txtCreator"));
    f->addRow(u"Contributors:"_s, edit(grpGeneralInfo, txtContributors, "txtContributors"));
    f->addRow(u"Source:"_s, edit(grpGeneralInfo, txtSource, "txtSource"));
    f->addRow(u"Editorial comments:"_s, edit(grpGeneralInfo, txtEditorialComments, "txtEditorialComments"));
    f->addRow(u"Status:"_s, edit(grpGeneralInfo, txtStatus, "txtStatus"));
    propsLayout->addWidget(grpGeneralInfo);

    f = group(props, grpVersion, "grpVersion", "Version");
    auto* versions = new QWidget(grpVersion);
    auto* vl = new QHBoxLayout(versions);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(SpinEdit(versions, edtVersionMajor, udVersionMajor, udVersionMajorUp, u"edtVersionMajor"_s));
    vl->addWidget(new QLabel(u"-"_s, versions));
    vl->addWidget(SpinEdit(versions, edtVersionMinor, udVersionMinor, udVersionMinorUp, u"edtVersionMinor"_s));
    vl->addStretch(1);
    f->addRow(u"Version (major-minor):"_s, versions);
    dateVersion = new QDateEdit(grpVersion);
    dateVersion->setObjectName(u"dateVersion"_s);
    dateVersion->setCalendarPopup(true);
    dateVersion->setDisplayFormat(u"yyyy-MM-dd"_s);
    f->addRow(u"Version date:"_s, dateVersion);
    butCheckForUpdate = new QPushButton(u"Check for updates on module"_s, grpVersion);
    butCheckForUpdate->setObjectName(u"butCheckForUpdate"_s);
    f->addRow(QString(), butCheckForUpdate);
    propsLayout->addWidget(grpVersion);

    f = group(props, grpFile, "grpFile", "Module");
    // Never shown: the label only carries the type names as one comma-separated text under an
    // object name, where the translator can reach it. Init splits it at the commas and picks by
    // type number, so the order matters.
    lblTypes = new QLabel(u"General Book,Dictionary,Commentary,Map/Media"_s, grpFile);
    lblTypes->setObjectName(u"lblTypes"_s);
    lblTypes->setVisible(false);
    f->addRow(u"Type:"_s, edit(grpFile, txtType, "txtType"));
    f->addRow(u"Content type:"_s, edit(grpFile, txtContentType, "txtContentType"));
    edit(grpFile, txtFileName, "txtFileName");
    cmdOpenFolder = new QPushButton(u"..."_s, grpFile);
    cmdOpenFolder->setObjectName(u"cmdOpenFolder"_s);
    auto* fileBox = new QWidget(grpFile);
    auto* fl = new QHBoxLayout(fileBox);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(txtFileName, 1);
    fl->addWidget(cmdOpenFolder);
    f->addRow(u"File:"_s, fileBox);
    f->addRow(u"Size:"_s, edit(grpFile, txtSize, "txtSize"));
    edit(grpFile, txtID, "txtID");
    lblReqID = LinkLabel(grpFile, u"lblReqID"_s, u"Generate new identifier"_s);
    f->addRow(u"Identifier:"_s, withLink(grpFile, txtID, lblReqID));
    // These four are facts about the file and stay read-only for every module; Init's list of
    // editable fields leaves them out.
    for (QLineEdit* e : {txtType, txtContentType, txtFileName, txtSize})
        e->setReadOnly(true);
    propsLayout->addWidget(grpFile);
    propsLayout->addStretch(1);
    sbProperties->setWidget(props);
    pgc->addTab(tsProperties, u"Properties"_s);

    // Settings/Actions
    tsSettings = new QWidget;
    tsSettings->setObjectName(u"tsSettings"_s);
    auto* sl = new QVBoxLayout(tsSettings);
    sbSettings = new QScrollArea(tsSettings);
    sbSettings->setObjectName(u"sbSettings"_s);
    sbSettings->setWidgetResizable(true);
    sl->addWidget(sbSettings);
    auto* settings = new QWidget;
    auto* settingsLayout = new QVBoxLayout(settings);

    group(settings, grpGeneral, "grpGeneral", "General");
    auto* gl = new QVBoxLayout;
    // The helper has already given the box a form layout, and Qt refuses a second layout while one
    // is installed, so the first is deleted.
    delete grpGeneral->layout();
    grpGeneral->setLayout(gl);
    gl->addWidget(check(grpGeneral, chkUser, "chkUser", "User module (can be edited)"));
    gl->addWidget(check(grpGeneral, chkStrongs, "chkStrongs", "Contains Strong's definitions"));
    gl->addWidget(check(grpGeneral, chkMorph, "chkMorph", "Contains Greek morphological codes"));
    gl->addWidget(check(grpGeneral, chkCompressed, "chkCompressed", "Module is compressed (to save disk space)"));
    gl->addWidget(check(grpGeneral, chkCompressSD, "chkCompressSD",
                        "Compress also search data (will result in slower searches)"));
    gl->addWidget(check(grpGeneral, chkShowHiddenTopics, "chkShowHiddenTopics", "Show hidden topics"));
    gl->addWidget(check(grpGeneral, chkR2L, "chkR2L", "Module uses right-to-left alignment"));
    gl->addWidget(check(grpGeneral, chkAutosizeImages, "chkAutosizeImages", "Allow auto-resizing of images "));
    gl->addWidget(check(grpGeneral, chkGlossH, "chkGlossH", "Contains Hebrew Gloss"));
    gl->addWidget(check(grpGeneral, chkGlossG, "chkGlossG", "Contains Greek Gloss"));
    // Display only: Init ticks these two from the dictionary and cmdOKClick never writes them.
    chkStrongs->setEnabled(false);
    chkMorph->setEnabled(false);
    settingsLayout->addWidget(grpGeneral);

    f = group(settings, grpFonts, "grpFonts", "Fonts");
    optFontsMod = new QRadioButton(u"Use the fonts that are defined in the module"_s, grpFonts);
    optFontsMod->setObjectName(u"optFontsMod"_s);
    optFontsDef = new QRadioButton(u"Use the default Book View fonts"_s, grpFonts);
    optFontsDef->setObjectName(u"optFontsDef"_s);
    f->addRow(optFontsMod);
    f->addRow(optFontsDef);
    lblFonts = new QLabel(u"Fonts not to substitute (one per line):"_s, grpFonts);
    lblFonts->setObjectName(u"lblFonts"_s);
    memoFonts = new QPlainTextEdit(grpFonts);
    memoFonts->setObjectName(u"memoFonts"_s);
    memoFonts->setMaximumHeight(70);
    f->addRow(lblFonts);
    f->addRow(memoFonts);
    lblBuildFonts = new QLabel(u"Greek / Hebrew fonts:"_s, grpFonts);
    lblBuildFonts->setObjectName(u"lblBuildFonts"_s);
    auto* buildFonts = new QWidget(grpFonts);
    auto* bl = new QHBoxLayout(buildFonts);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(edit(buildFonts, txtBuildGRfont, "txtBuildGRfont"));
    bl->addWidget(edit(buildFonts, txtBuildHEBfont, "txtBuildHEBfont"));
    f->addRow(lblBuildFonts, buildFonts);
    lblBuildPlus = new QLabel(u"Size adjustments (book, Greek, Hebrew):"_s, grpFonts);
    lblBuildPlus->setObjectName(u"lblBuildPlus"_s);
    auto* plus = new QWidget(grpFonts);
    auto* pll = new QHBoxLayout(plus);
    pll->setContentsMargins(0, 0, 0, 0);
    // Builds the three size boxes from pairs of member address and object name. QSpinBox clamps to
    // its range, so a stored 50 would be shown as 40.
    for (auto [spin, name] : {std::pair{&BuildBVplus, "BuildBVplus"}, std::pair{&BuildGRplus, "BuildGRplus"},
                              std::pair{&BuildHEBplus, "BuildHEBplus"}}) {
        *spin = new QSpinBox(plus);
        (*spin)->setObjectName(QString::fromLatin1(name));
        (*spin)->setRange(-20, 40);
        pll->addWidget(*spin);
    }
    f->addRow(lblBuildPlus, plus);
    check(grpFonts, chkTopicsFont, "chkTopicsFont", "Use custom font:");
    cmbTopicsFont = new QComboBox(grpFonts);
    cmbTopicsFont->setObjectName(u"cmbTopicsFont"_s);
    cmbTopicsFont->setEditable(true);
    f->addRow(chkTopicsFont, cmbTopicsFont);
    check(grpFonts, chkTopicsFontSize, "chkTopicsFontSize", "Use custom font size:");
    cmbTopicsFontSize = new QComboBox(grpFonts);
    cmbTopicsFontSize->setObjectName(u"cmbTopicsFontSize"_s);
    cmbTopicsFontSize->setEditable(true);
    for (int s : kTopicFontSizes)
        cmbTopicsFontSize->addItem(QString::number(s));
    f->addRow(chkTopicsFontSize, cmbTopicsFontSize);
    settingsLayout->addWidget(grpFonts);

    f = group(settings, grpActions, "grpActions", "Actions");
    cmbActions = new QComboBox(grpActions);
    cmbActions->setObjectName(u"cmbActions"_s);
    for (const char* a : kActions)
        cmbActions->addItem(QString::fromLatin1(a));
    cmdExecuteAction = new QPushButton(u"Execute"_s, grpActions);
    cmdExecuteAction->setObjectName(u"cmdExecuteAction"_s);
    auto* actions = new QWidget(grpActions);
    auto* al = new QHBoxLayout(actions);
    al->setContentsMargins(0, 0, 0, 0);
    al->addWidget(cmbActions, 1);
    al->addWidget(cmdExecuteAction);
    f->addRow(actions);
    settingsLayout->addWidget(grpActions);
    settingsLayout->addStretch(1);
    sbSettings->setWidget(settings);
    pgc->addTab(tsSettings, u"Settings/Actions"_s);

    // Reading Plan
    tsReadingPlan = new QWidget;
    tsReadingPlan->setObjectName(u"tsReadingPlan"_s);
    auto* rl = new QVBoxLayout(tsReadingPlan);
    // The frame may be null; the tab then stays empty, and Init tests the pointer before using it.
    fmReadingPlan = CreateReadingPlanFrame(tsReadingPlan);
    if (fmReadingPlan)
        rl->addWidget(fmReadingPlan);
    else
        rl->addStretch(1);
    pgc->addTab(tsReadingPlan, u"Reading Plan"_s);

    // About
    tsAbout = new QWidget;
    tsAbout->setObjectName(u"tsAbout"_s);
    auto* abl = new QVBoxLayout(tsAbout);
    reAbout = new QTextEdit(tsAbout);
    reAbout->setObjectName(u"reAbout"_s);
    FAboutDoc = new TRichDoc(nullptr, reAbout);
    reAbout->setDocument(FAboutDoc);
    abl->addWidget(reAbout);
    pgc->addTab(tsAbout, u"About"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);

    // Handlers
    connect(cmdOK, &QPushButton::clicked, this, &TfrmModuleProperties::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Uses clicked and not toggled, so only the user's own click raises the question; setChecked
    // calls from code do not.
    connect(chkUser, &QCheckBox::clicked, this, &TfrmModuleProperties::chkUserClick);
    // Uses toggled, so the dependent box follows changes made by code as well, for instance when a
    // failed compression resets the tick.
    connect(chkCompressed, &QCheckBox::toggled, chkCompressSD, &QWidget::setEnabled);
    // This reacts to the radio button alone. UpdateFontControls runs after it in Init and has the
    // last word, locking the list for user modules.
    connect(optFontsDef, &QRadioButton::toggled, this, [this](bool on) { SetEditable(memoFonts, on); memoFonts->setEnabled(on); });
    connect(chkTopicsFont, &QCheckBox::toggled, cmbTopicsFont, &QWidget::setEnabled);
    connect(chkTopicsFontSize, &QCheckBox::toggled, cmbTopicsFontSize, &QWidget::setEnabled);
    // The activated signal comes only from the user's choice. Code that resets the index to -1
    // must therefore disable the Execute button itself.
    connect(cmbActions, qOverload<int>(&QComboBox::activated), this, &TfrmModuleProperties::cmbActionsChange);
    connect(cmdExecuteAction, &QPushButton::clicked, this, &TfrmModuleProperties::cmdExecuteActionClick);
    connect(butCheckForUpdate, &QPushButton::clicked, this, &TfrmModuleProperties::butCheckForUpdateClick);
    connect(lblReqID, &QLabel::linkActivated, this, [this] { lblReqIDClick(); });
    connect(cmdOpenFolder, &QPushButton::clicked, this, [this] {
        // The module's file, selected in its folder.
        if (FMod)
            GlobalUtils::OpenExplorer(FMod->DbPath());
    });
    // Checked when the reader leaves the field, not at each key, so a half-typed size is not
    // replaced. The line edit exists only because the combo box was made editable above.
    connect(cmbTopicsFontSize->lineEdit(), &QLineEdit::editingFinished, this,
            &TfrmModuleProperties::cmbTopicsFontSizeExit);
    // The link is rebuilt at each change, so it carries the text as it now stands in the box,
    // saved or not.
    connect(txtAuthor, &QLineEdit::textChanged, this,
            [this](const QString& t) { SetCheckLink(lblCheckAuthor, u"author"_s, t); });
    connect(txtCategories, &QLineEdit::textChanged, this,
            [this](const QString& t) { SetCheckLink(lblCheckCategories, u"categories"_s, t); });
    connect(txtKeywords, &QLineEdit::textChanged, this,
            [this](const QString& t) { SetCheckLink(lblCheckKeywords, u"keywords"_s, t); });
    connect(cmbLang, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { SetCheckLink(lblCheckLang, u"lang"_s, t); });
    for (QLabel* l : {lblCheckLang, lblCheckAuthor, lblCheckCategories, lblCheckKeywords})
        connect(l, &QLabel::linkActivated, this, [](const QString& link) { OpenWebLink(link); });
    // Loading and refitting pictures also change the document; FAboutLoading keeps those changes
    // from counting as edits by the user.
    connect(FAboutDoc, &QTextDocument::contentsChanged, this, [this] {
        if (!FAboutLoading)
            FAboutModified = true;
    });
}

void TfrmModuleProperties::SetCheckLink(QLabel* label, const QString& name, const QString& value)
{
    // The value is whatever stands in the field, so it is encoded before it becomes part of the
    // address.
    const QString link =
        WebServiceAddress() + u"/app/checkattr?name="_s + name + u"&value="_s + GlobalUtils::StrEncodeUrlU(value);
    label->setProperty("link", link);
    // Both arguments go in with one call, which replaces them in a single pass. Chained arg calls
    // would mistake an escape in the link such as "%2C" for the second placeholder. The HTML
    // escaping keeps the ampersand of the address intact inside the attribute.
    label->setText(u"<a href=\"%1\">%2</a>"_s.arg(link.toHtmlEscaped(), label->property("caption").toString().toHtmlEscaped()));
}

QString TfrmModuleProperties::CheckLink(const QLabel* label) const
{
    return label ? label->property("link").toString() : QString();
}

// Text fields become read-only instead of disabled, so their text can still be selected and
// copied. A combo box has no read-only state and is disabled; for kinds not listed only the
// background changes.
void TfrmModuleProperties::SetEditable(QWidget* control, bool editable)
{
    QPalette pal = control->palette();
    // Both colours come from the application's palette, not the control's, so switching back and
    // forth restores the normal background.
    pal.setColor(QPalette::Base, editable ? QApplication::palette().color(QPalette::Base)
                                          : QApplication::palette().color(QPalette::Button));
    control->setPalette(pal);
    if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setReadOnly(!editable);
    else if (auto* t = qobject_cast<QTextEdit*>(control))
        t->setReadOnly(!editable);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(control))
        p->setReadOnly(!editable);
    else if (auto* c = qobject_cast<QComboBox*>(control))
        c->setEnabled(editable);
    else if (auto* d = qobject_cast<QDateEdit*>(control)) {
        d->setReadOnly(!editable);
        d->setEnabled(editable);
    }
}

// Goes by the box, not by the module, and must run again whenever chkUser changes. Font
// substitution applies to modules that are not user modules; the two gloss marks can be set only
// in a user module that is a dictionary.
void TfrmModuleProperties::UpdateFontControls()
{
    const bool user = chkUser->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblFonts), static_cast<QWidget*>(optFontsMod),
                       static_cast<QWidget*>(optFontsDef), static_cast<QWidget*>(lblBuildFonts),
                       static_cast<QWidget*>(lblBuildPlus), static_cast<QWidget*>(txtBuildGRfont),
                       static_cast<QWidget*>(txtBuildHEBfont), static_cast<QWidget*>(BuildBVplus),
                       static_cast<QWidget*>(BuildGRplus), static_cast<QWidget*>(BuildHEBplus)})
        w->setEnabled(!user);
    // The list of fonts counts only with the default fonts chosen, so it needs both conditions;
    // the toggled handler of optFontsDef knows just one of them.
    memoFonts->setEnabled(!user && optFontsDef->isChecked());
    memoFonts->setReadOnly(user);
    const bool dct = FMod && FMod->GetModType() == mtDct;
    chkGlossH->setEnabled(user && dct);
    chkGlossG->setEnabled(user && dct);
}

// Loads everything afresh, as the same dialog serves one module after another: each control must
// be set on each path, or it would show the value of the module before.
void TfrmModuleProperties::Init(TModule* md, std::shared_ptr<TRichStyleSheet> DynaStyle)
{
    Q_ASSERT(md);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Cleared at each load; left set, it would make ShowModalCheckReOpen show the dialog again
    // without end.
    ReOpenDialog = false;
    FMod = md;
    FDynaStyle = std::move(DynaStyle);
    FIsPlan = md->GetModType() == mtPlan;
    const bool um = md->GetIsUserModule();
    // The mode at loading time decides which fields were editable, and cmdOKClick needs that after
    // the user has changed the box.
    FIsUserModuleInit = um;
    cmbActions->setCurrentIndex(-1);
    // Resetting the index above does not emit activated, so the button is switched off here.
    cmdExecuteAction->setEnabled(false);

    // Settings
    {
        const QSignalBlocker block(chkUser);
        chkUser->setChecked(um);
    }
    const bool dctFamily = IsDictionaryFamily(md);
    const auto* dct = dynamic_cast<const TqVDictionary*>(md);
    chkAutosizeImages->setEnabled(!um);
    chkAutosizeImages->setChecked(md->GetAutoSizeImages());
    chkCompressed->setChecked(md->Compressed());
    chkCompressed->setEnabled(!FIsPlan);
    chkCompressSD->setEnabled(chkCompressed->isChecked());
    chkCompressSD->setChecked(md->CompressedSD());
    chkR2L->setChecked(md->GetR2L());
    chkR2L->setEnabled(um);
    chkGlossH->setChecked(dct && dct->IsGlossH());
    chkGlossG->setChecked(dct && dct->IsGlossG());
    chkStrongs->setChecked(dct && dct->IsStrongs());
    chkMorph->setChecked(dct && dct->IsMorphs());
    // Offered only where it can matter: the module has hidden topics and is of the dictionary
    // family.
    chkShowHiddenTopics->setEnabled(md->HasHiddenTopics() && dctFamily);
    chkShowHiddenTopics->setChecked(md->ShowHiddenTopics());

    TTopicContent tc(*md);
    const bool preserve = tc.GetPreserveFonts();
    optFontsMod->setChecked(preserve);
    optFontsDef->setChecked(!preserve);
    QStringList preserved;
    tc.GetPreservedFonts(preserved);
    memoFonts->setPlainText(preserved.join(u", "_s));
    txtBuildGRfont->setText(md->BuildGRfont());
    txtBuildHEBfont->setText(md->BuildHEBfont());
    BuildBVplus->setValue(md->BuildBVplus());
    BuildGRplus->setValue(md->BuildGRplus());
    BuildHEBplus->setValue(md->BuildHEBplus());
    const QString subjectsFont = md->GetCustomSubjectsFont();
    // An empty font name means no custom font, and a size below 1 no custom size. cmdOKClick
    // writes these same values back for an unticked box.
    chkTopicsFont->setChecked(!subjectsFont.isEmpty());
    cmbTopicsFont->setEnabled(!subjectsFont.isEmpty());
    // The system's font families are listed only the first time. Filling an editable combo box can
    // set its text, so the module's font is put in afterwards.
    if (cmbTopicsFont->count() == 0)
        cmbTopicsFont->addItems(QFontDatabase::families());
    cmbTopicsFont->setCurrentText(subjectsFont);
    const int subjectsSize = md->GetCustomSubjectsFontSize();
    chkTopicsFontSize->setChecked(subjectsSize > 0);
    cmbTopicsFontSize->setEnabled(subjectsSize > 0);
    // With no custom size the disabled box shows 8 as a starting value; it is stored only if the
    // box beside it gets ticked.
    cmbTopicsFontSize->setCurrentText(subjectsSize < 1 ? u"8"_s : QString::number(subjectsSize));
    UpdateFontControls();

    // Properties
    txtTitle->setText(md->Title());
    txtAbbrev->setText(md->Abbrev());
    txtDescription->setText(md->Description());
    txtTitleEnglish->setText(md->GetTitleEnglish());
    // Drops the choice left by the module before. The text is then set as stored, so a code
    // without a matching entry still shows.
    cmbLang->setCurrentIndex(-1);
    cmbLang->setCurrentText(md->Lang());
    // Set explicitly, here and for the fields below, because textChanged stays silent when the new
    // text equals the old one, and the label would then have no link at the first showing.
    SetCheckLink(lblCheckLang, u"lang"_s, cmbLang->currentText());
    edtVersionMajor->setText(QString::number(md->VersionMajor()));
    edtVersionMinor->setText(QString::number(md->VersionMinor()));
    const QDateTime date = GlobalUtils::ParseDate(md->GetAttribute(u"version.date"_s));
    // A date that is missing, unreadable or before 1901 is shown as today. For an editable module,
    // OK then stores that date.
    dateVersion->setDate(date.isValid() && date.date().year() >= 1901 ? date.date() : QDate::currentDate());
    txtAuthor->setText(md->GetAttribute(u"author"_s));
    SetCheckLink(lblCheckAuthor, u"author"_s, txtAuthor->text());
    txtPublishDate->setText(md->GetAttribute(u"publish.date"_s));
    txtPublisher->setText(md->GetAttribute(u"publisher"_s));
    txtISBN->setText(md->GetAttribute(u"isbn"_s));
    const int kind = int(md->GetModType());
    const QStringList kinds = lblTypes->text().split(u',');
    // The label names only the first four types: 0 gives its first name, while 4 is past its end
    // and gives "Reading Plan" from the English table. Numbers above 6 give "Unknown".
    txtType->setText(kind < kinds.size() ? kinds[kind] : QString::fromLatin1(TModTypeDescriptionsEn[std::min(kind, 6)]));
    txtContentType->setText(md->ContentType());
    txtFileName->setText(md->DbPath());
    // With the cursor at the end, a long path shows its file name instead of its first folders.
    txtFileName->setCursorPosition(int(txtFileName->text().size()));
    txtSize->setText(SizeToStr(GetFileSize(md->DbPath())));
    txtID->setText(md->ModuleID());
    txtCategories->setText(md->GetAttribute(u"categories"_s));
    SetCheckLink(lblCheckCategories, u"categories"_s, txtCategories->text());
    txtKeywords->setText(md->GetAttribute(u"keywords"_s));
    SetCheckLink(lblCheckKeywords, u"keywords"_s, txtKeywords->text());
    txtCreator->setText(md->GetAttribute(u"creator"_s));
    txtContributors->setText(md->GetAttribute(u"contributors"_s));
    txtSource->setText(md->GetAttribute(u"source"_s));
    txtEditorialComments->setText(md->GetAttribute(u"editorial.comments"_s));
    txtStatus->setText(md->GetAttribute(u"status"_s));

    // The same rule as in cmdOKClick, which writes these fields only when it holds. A field added
    // to one list belongs in the other as well.
    const bool DoEnable = um || FIsPlan;
    for (QWidget* w : std::initializer_list<QWidget*>{
             cmbLang, txtAuthor, txtPublisher, txtISBN, txtCategories, txtKeywords, txtCreator, txtContributors,
             txtSource, txtEditorialComments, txtStatus, txtPublishDate, edtVersionMajor, edtVersionMinor,
             txtDescription, txtTitleEnglish, txtID, dateVersion, reAbout, txtTitle})
        SetEditable(w, DoEnable);
    for (QToolButton* b : {udVersionMajor, udVersionMajorUp, udVersionMinor, udVersionMinorUp})
        b->setEnabled(DoEnable);
    for (QLabel* l : {lblCheckAuthor, lblReqID, lblCheckCategories, lblCheckKeywords})
        l->setVisible(um);
    // The address is a dummy: it only makes the label emit linkActivated, and lblReqIDClick does
    // the work.
    lblReqID->setText(u"<a href=\"#\">%1</a>"_s.arg(lblReqID->property("caption").toString().toHtmlEscaped()));

    LoadAbout();

    // Works on a copy, so the pattern keeps its "%s" for the next module.
    setWindowTitle(QString(FCaptionMsg).replace(u"%s"_s, md->Title()));
    pgc->setCurrentWidget(tsProperties);
    sbProperties->verticalScrollBar()->setValue(0);
    const bool virt = md->GetModType() == mtVirtual || FIsPlan;
    grpActions->setVisible(!virt);
    butCheckForUpdate->setVisible(!virt);
    pgc->setTabVisible(pgc->indexOf(tsSettings), !FIsPlan);
    pgc->setTabVisible(pgc->indexOf(tsReadingPlan), FIsPlan);
    // The cast is unchecked and relies on mtPlan being the type of TReadingPlan objects only.
    if (FIsPlan && fmReadingPlan)
        fmReadingPlan->Init(static_cast<TReadingPlan*>(md));
    QApplication::restoreOverrideCursor();
}

void TfrmModuleProperties::LoadAbout()
{
    FAboutLoading = true;
    FAboutDoc->clear();
    SetInfoText(reAbout, FMod->About());
    // Fitting the pictures changes the document. In a user module, whose text can be edited and
    // saved, the fitted sizes could end up stored in the module.
    if (!FMod->GetIsUserModule()) {
        TImageFitArea area;
        area.clientSize = reAbout->viewport()->size();
        area.scrollBarWidth = reAbout->verticalScrollBar()->sizeHint().width();
        try {
            RvBibleUtil::AutosizeImages(*FAboutDoc, FMod, irmFitBoth, area);
        } catch (const EQvException&) {
            // A size that overflows leaves the pictures as they were.
        }
    }
    // Reset after the text is in place; from here on a change counts as the user's and makes
    // SaveAbout write.
    FAboutModified = false;
    FAboutLoading = false;
}

void TfrmModuleProperties::SaveAbout()
{
    // An untouched text is not written, since going through the RTF writer could change its source
    // even without an edit.
    if (!FAboutModified)
        return;
    FMod->SetAbout(QString::fromLatin1(TRtfWriter::write(*FAboutDoc)));
    FAboutModified = false;
}

// Compares the module's mode now with the one at the last Init. It turns true once cmdOKClick has
// stored the other mode, not when the box is ticked.
bool TfrmModuleProperties::UserModeChange() const
{
    return FMod && FMod->GetIsUserModule() != FIsUserModuleInit;
}

// Writes the controls into the module and closes the dialog. The change of compression comes last
// because it alone has a failure path; by then the other settings are stored, and on failure the
// dialog stays open.
void TfrmModuleProperties::cmdOKClick()
{
    TModule* md = FMod;
    if (!md)
        return;
    // Taken from the mode at loading, not from chkUser: if the user has just ticked the box, the
    // fields were still locked and hold nothing new.
    const bool DoEnable = FIsUserModuleInit || FIsPlan;
    if (DoEnable) {
        md->SetDescription(txtDescription->text());
        md->SetTitleEnglish(txtTitleEnglish->text());
        SaveAbout();
    }
    md->SetUserModule(chkUser->isChecked());
    md->SetAbbrev(txtAbbrev->text());
    md->SetTitle(txtTitle->text());
    md->SetR2L(chkR2L->isChecked());
    md->SetAutoSizeImages(chkAutosizeImages->isChecked());

    // The descriptive fields were read-only for a published module: nothing
    // of them is written into its file.
    if (DoEnable) {
        // Text that is no number, or is negative, leaves the stored version as it is; no message
        // is shown.
        if (const auto v = EditInt(edtVersionMajor->text()); v && *v >= 0)
            md->SetVersionMajor(*v);
        if (const auto v = EditInt(edtVersionMinor->text()); v && *v >= 0)
            md->SetVersionMinor(*v);
        const QString lang = cmbLang->currentText();
        if (lang != md->Lang()) {
            QString stored = lang;
            // A picked entry "code - name" is reduced to its code, but only if the table has a row
            // with exactly that code. Otherwise the whole text is stored, dash included, so a
            // value typed by hand is not cut short.
            if (lang.contains(u'-')) {
                const QString code = lang.section(u'-', 0, 0).trimmed();
                const int row = LangCodesArrayIndexFromLANGID(code, true);
                if (row >= 0 && gc_LangCodes[row].code == code)
                    stored = code;
            }
            md->SetAttribute(u"lang"_s, stored);
        }
        // The keys must match those Init reads; a key changed on one side only would make the
        // field appear empty at the next opening.
        for (auto [key, e] : {std::pair{"author", txtAuthor}, std::pair{"publisher", txtPublisher},
                              std::pair{"isbn", txtISBN}, std::pair{"categories", txtCategories},
                              std::pair{"keywords", txtKeywords}, std::pair{"creator", txtCreator},
                              std::pair{"contributors", txtContributors}, std::pair{"source", txtSource},
                              std::pair{"editorial.comments", txtEditorialComments}, std::pair{"status", txtStatus},
                              std::pair{"publish.date", txtPublishDate}})
            md->SetAttribute(QString::fromLatin1(key), e->text());
        const QDate d = dateVersion->date();
        // Month and day are written without leading zeros: the fifth of March 2024 becomes
        // "2024-3-5".
        md->SetAttribute(u"version.date"_s, u"%1-%2-%3"_s.arg(d.year()).arg(d.month()).arg(d.day()));
        // A blank identifier is ignored, so the module cannot lose its own this way.
        if (txtID->text() != md->ModuleID() && !txtID->text().trimmed().isEmpty())
            md->SetModuleID(txtID->text().trimmed());
    }
    // Written only when the box differs from the stored value. A missing attribute counts as
    // unticked, so a module that never had one does not get a "0".
    for (auto [key, c] : {std::pair{"gloss.h", chkGlossH}, std::pair{"gloss.g", chkGlossG}})
        if ((md->GetAttribute(QString::fromLatin1(key)) == u"1"_s) != c->isChecked())
            md->SetAttribute(QString::fromLatin1(key), c->isChecked() ? u"1"_s : u"0"_s);
    md->SetBuildGRfont(txtBuildGRfont->text());
    md->SetBuildHEBfont(txtBuildHEBfont->text());
    md->SetBuildBVplus(BuildBVplus->value());
    md->SetBuildGRplus(BuildGRplus->value());
    md->SetBuildHEBplus(BuildHEBplus->value());

    TTopicContent tc(*md);
    tc.SetPreserveFonts(optFontsMod->isChecked());
    md->SetCustomSubjectsFont(chkTopicsFont->isChecked() ? cmbTopicsFont->currentText() : QString());
    // Zero stands for "no custom size" and is also what a text that is not a number gives.
    md->SetCustomSubjectsFontSize(chkTopicsFontSize->isChecked() ? EditInt(cmbTopicsFontSize->currentText()).value_or(0)
                                                                 : 0);
    // With the module's own fonts chosen the list was locked, so the stored one is left as it is.
    if (optFontsDef->isChecked()) {
        QString text = memoFonts->toPlainText();
        // Semicolons and line breaks become commas before the split. "A; B", an empty line and
        // then "C" gives "A, B,,C" with the blanks aside, and the empty part is dropped, leaving
        // three fonts.
        text.replace(u";"_s, u","_s).replace(u"\r\n"_s, u","_s).replace(u"\n"_s, u","_s);
        QStringList fonts;
        for (const QString& part : text.split(u','))
            if (!part.trimmed().isEmpty())
                fonts.append(part.trimmed());
        tc.SetPreservedFonts(fonts);
    }
    if (chkShowHiddenTopics->isChecked() != md->ShowHiddenTopics())
        md->SetShowHiddenTopics(chkShowHiddenTopics->isChecked());

    // The box for search data counts only while the module is to be compressed; without
    // compression a difference there starts nothing.
    if (chkCompressed->isChecked() != md->Compressed() ||
        (chkCompressed->isChecked() && chkCompressSD->isChecked() != md->CompressedSD())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!frmWait)
            frmWait = new TfrmWait();
        frmWait->SetWaitMessasge(Msg("rc_mp_compress"));
        frmWait->show();
        // Disabled while the work runs, so a second OK cannot start it again; it is enabled once
        // more before either way out.
        cmdOK->setEnabled(false);
        bool ok = false;
        try {
            // The order matters: the second call asks for the compression state the first one
            // left, so search data is never compressed in an uncompressed module. If the first
            // call fails, the second is not made.
            ok = tc.SetCompressed(chkCompressed->isChecked()) &&
                 tc.SetCompressedSD(md->Compressed() && chkCompressSD->isChecked());
        } catch (const std::exception& e) {
            debug(u"Compression of %1 not changed: %2"_s.arg(md->DbPath(), QString::fromUtf8(e.what())));
        }
        frmWait->hide();
        cmdOK->setEnabled(true);
        QApplication::restoreOverrideCursor();
        if (!ok) {
            // The module stays as it was; so do the boxes, and the dialog
            // stays open.
            chkCompressed->setChecked(md->Compressed());
            // Read back from the module, so the box shows the state actually reached.
            chkCompressSD->setChecked(md->CompressedSD());
            // chkUserClick may have set this before calling here. Left set, a later Cancel would
            // bring the dialog up again.
            ReOpenDialog = false;
            return;
        }
    }
    accept();
}

void TfrmModuleProperties::cmbTopicsFontSizeExit()
{
    // A text that is not a number is replaced by the module's stored size, or by 8 if it has none,
    // so cmdOKClick does not silently turn it into "no custom size".
    if (!EditInt(cmbTopicsFontSize->currentText())) {
        const int size = FMod ? FMod->GetCustomSubjectsFontSize() : 0;
        cmbTopicsFontSize->setCurrentText(size == 0 ? u"8"_s : QString::number(size));
    }
}

// Switching the mode saves and closes at once, and ShowModalCheckReOpen then loads the dialog anew
// with the fields of the new mode. Only ticking is questioned, with No as the default; unticking
// goes straight on.
void TfrmModuleProperties::chkUserClick()
{
    if (chkUser->isChecked() &&
        ShowMessageW(Msg("rc_mp_user"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDYES) {
        const QSignalBlocker block(chkUser);
        chkUser->setChecked(false);
        return;
    }
    UpdateFontControls();
    ShowMessageW(Msg("rc_mp_reopen"), MB_OK | MB_ICONWARNING, this);
    // Must be set before the call below, which clears it again when compression fails and the
    // dialog stays open.
    ReOpenDialog = true;
    cmdOKClick();
}

void TfrmModuleProperties::lblReqIDClick()
{
    // Only proposes an identifier in the field; the module gets it when OK is pressed.
    if (FMod)
        txtID->setText(FMod->GenerateModID());
}

void TfrmModuleProperties::cmbActionsChange()
{
    // Action 5 rebuilds the subject index, which is offered only for the dictionary family. The
    // choice is undone here, before the button can be used.
    if (cmbActions->currentIndex() == 5 && !IsDictionaryFamily(FMod)) {
        ShowMessageW(Msg("rc_mp_cmtsonly"), MB_OK | MB_ICONINFORMATION, this);
        cmbActions->setCurrentIndex(-1);
        cmdExecuteAction->setEnabled(false);
        return;
    }
    cmdExecuteAction->setEnabled(cmbActions->currentIndex() >= 0);
}

void TfrmModuleProperties::cmdExecuteActionClick()
{
    const int action = cmbActions->currentIndex();
    if (!FMod || action < 0)
        return;
    if (ShowMessageW(Fmt("rc_mp_selectaction", {cmbActions->currentText()}), MB_YESNO | MB_ICONQUESTION, this) !=
        IDYES)
        return;
    // Decides what is allowed: actions 1 and 2 rewrite topics and need a user module, 3 and 4 deal
    // with user formatting laid over a module that is not one. The others do not ask for the mode
    // here.
    const bool um = FMod->GetIsUserModule();
    TTopicContent tc(*FMod);
    switch (action) {
    case 0:
        ActionPrepare();
        break;
    case 1:
        if (!um)
            ShowMessageW(Msg("rc_mp_enc_user_notallowed"), MB_OK | MB_ICONWARNING, this);
        else
            ActionDetectVerseRefs();
        break;
    case 2:
        if (!um)
            ShowMessageW(Msg("rc_mp_enc_user_notallowed"), MB_OK | MB_ICONWARNING, this);
        else
            ActionConvertToRtf();
        break;
    case 3:
        if (um)
            ShowMessageW(Msg("rc_mp_nonuseronly"), MB_OK | MB_ICONWARNING, this);
        else
            tc.RestoreOriginalContentAll();
        break;
    case 4:
        if (um)
            ShowMessageW(Msg("rc_mp_nonenc_nonuser"), MB_OK | MB_ICONWARNING, this);
        else
            tc.MakePermanentAllUserFormatting();
        break;
    case 5:
        if (!GetAllowedRebuildSubjectWordIndex(*FMod)) {
            ShowMessageW(Msg("rc_mp_notallowed"), MB_OK | MB_ICONWARNING, this);
        } else {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                CreateSubjectWordIndex(*FMod);
            } catch (const std::exception& e) {
                // The cursor is restored before the message box opens, and the break skips the
                // second restore below, so each path undoes the override exactly once.
                QApplication::restoreOverrideCursor();
                ShowMessageW(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR, this);
                break;
            }
            QApplication::restoreOverrideCursor();
        }
        break;
    case 6:
        FMod->CheckSearchIndexExists(true, true, false, false);
        break;
    default:
        break;
    }
}

void TfrmModuleProperties::ActionPrepare()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!frmWait)
        frmWait = new TfrmWait();
    frmWait->SetWaitMessasge(Msg("rc_mp_compacting"));
    frmWait->show();
    const bool ok = TTopicContent(*FMod).PrepareForDistribution();
    // The wait box and cursor go first, so they do not stand in the way of the error message.
    frmWait->hide();
    QApplication::restoreOverrideCursor();
    if (!ok)
        ShowMessageW(Msg("rc_mp_compacting_err"), MB_OK | MB_ICONERROR, this);
}

bool TfrmModuleProperties::DrawTopic(TRichDoc& doc, int topicID)
{
    TTopicContent tc(*FMod);
    // The topic's own type comes first, then the module's. If both are empty the topic is taken as
    // RTF; any other type is refused.
    QString type = tc.GetContentType(topicID, true);
    if (type.isEmpty())
        type = FMod->ContentType();
    if (!type.isEmpty() && type.compare(u"rtf"_s, Qt::CaseInsensitive) != 0)
        return false;
    // The caller uses one document for all topics, so the text of the one before must go.
    doc.clear();
    TRenderTopicOptions options;
    options.Normalize = true;
    RvBookUtil::TDrawReport drawn;
    // A damaged topic is drawn only as far as it reads: written back, the
    // rest would be gone.
    return RvBookUtil::RenderTopic(doc, doc.root(), topicID, FMod, options, &drawn) && !drawn.notWhole;
}

namespace {

// The effective content type of a topic (its own, else the module's).
bool IsRvfTopic(TTopicContent& tc, const TModule& md, int id)
{
    QString type = tc.GetContentType(id, true);
    if (type.isEmpty())
        type = md.ContentType();
    return IsUnsupportedRichText(type);
}

}  // namespace

// Redraws each readable topic, detects its verse references and stores it again as RTF, all in one
// transaction. Topics marked as meta or held in the other format are passed over, and a topic that
// fails is skipped without ending the run.
void TfrmModuleProperties::ActionDetectVerseRefs()
{
    if (ShowMessageW(Fmt("rc_mp_detectvrefs", {FMod->Title()}), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, this) !=
        IDYES)
        return;
    // This setting is global and shared with other callers, so its value is put back at the end,
    // on success and on failure alike.
    const bool keepIgnore = DetecteVerseRefs_IgnoreExistingLinks;
    bool ignoreExisting = true;
    // With Alt held down the user may also have existing links detected again: Yes turns the
    // ignoring off, No keeps it on, and Cancel stops before anything is changed.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) {
        const int answer = ShowMessageW(Msg("rc_mp_detectvrefs_redetect_existing"), MB_YESNOCANCEL | MB_ICONWARNING, this);
        if (answer == IDCANCEL)
            return;
        ignoreExisting = answer != IDYES;
    }
    Utils::StartLongOperation(Msg("rc_mp_detectvrefs_start"));
    TTopicContent tc(*FMod);
    const QList<int> ids = FMod->GetAllTopicIDs();
    Utils::EndLongOperation();
    if (ShowMessageW(Fmt("rc_mp_detectvrefs_confirm", {QString::number(ids.size())}), MB_YESNO | MB_ICONQUESTION,
                     this) != IDYES)
        return;

    // Set only after the last early return; set sooner, an answer of No would leave the global
    // setting changed.
    DetecteVerseRefs_IgnoreExistingLinks = ignoreExisting;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!frmWait)
        frmWait = new TfrmWait();
    frmWait->SetWaitMessasge(Msg("rc_mp_detectvrefs_progress"));
    frmWait->show();
    int changed = 0, rvf = 0;
    bool failed = false;
    try {
        FMod->BeginTransaction();
        TRichDoc doc(RvBookUtil::NewBookStyleSheet());
        for (int i = 0; i < ids.size(); ++i) {
            const QString current = Fmt("rc_mp_detectvrefs_current", {QString::number(i + 1), QString::number(ids.size())});
            Utils::StartLongOperation(current);
            frmWait->SetWaitMessasge(current);
            // Lets the wait box repaint between topics, as the loop otherwise keeps the event loop
            // from running.
            QCoreApplication::processEvents();
            const int id = ids[i];
            try {
                if (tc.IsContentTypeMeta(id))
                    continue;
                // Counted apart, because the result message reports them and the module's content
                // type may change only when there are none.
                if (IsRvfTopic(tc, *FMod, id)) {
                    ++rvf;
                    continue;
                }
                if (!DrawTopic(doc, id))
                    continue;
                DetectAllVerseRefsInDocument(doc, true, 0, 0, false);
                // Counted only when both the text and its type are stored, so the number in the
                // final message leaves out topics where either step failed.
                if (tc.UpdateContent(id, TRtfWriter::write(doc)) && tc.SetTopicContentType(id, u"rtf"_s))
                    ++changed;
            } catch (const std::exception& e) {
                // One topic that cannot be drawn or stored is skipped.
                debug(u"Verse references of topic %1 not detected: %2"_s.arg(id).arg(QString::fromUtf8(e.what())));
            }
        }
        // Done before the commit and within the try, so a failure to reload also takes the changes
        // back.
        FMod->LoadTopics(false, FMod->AlphaTree());
        FMod->Commit();
    } catch (const std::exception& e) {
        debug(u"Detection of verse references failed: %1"_s.arg(QString::fromUtf8(e.what())));
        FMod->Rollback();
        failed = true;
    }
    Utils::EndLongOperation();
    DetecteVerseRefs_IgnoreExistingLinks = keepIgnore;
    if (!failed) {
        // "rvf" topics left as they were still need the module's type when
        // they have none of their own.
        if (rvf == 0)
            FMod->SetContentType(u"rtf"_s);
        // The verse links changed: the reference table is built again.
        FMod->ResetSearchIndexRef();
        frmWait->SetWaitMessasge(Msg("rc_mp_compacting"));
    }
    frmWait->hide();
    QApplication::restoreOverrideCursor();
    if (failed)
        ShowMessageW(Msg("rc_mp_detectvrefs_err"), MB_OK | MB_ICONERROR, this);
    else
        ShowMessageW(Fmt("rc_mp_topics_done", {QString::number(changed), QString::number(rvf)}),
                     MB_OK | MB_ICONINFORMATION, this);
}

void TfrmModuleProperties::ActionConvertToRtf()
{
    if (ShowMessageW(Fmt("rc_mp_rtf", {FMod->Title()}), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDYES)
        return;
    Utils::StartLongOperation(Msg("rc_mp_rtf_progress"));
    const QList<int> ids = FMod->GetAllTopicIDs(u"rvf"_s);
    Utils::EndLongOperation();
    // Ends here with its own message, so the user is not asked to confirm work on zero topics.
    if (ids.isEmpty()) {
        ShowMessageW(Msg("rc_mp_rtf_nothingtodo"), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    if (ShowMessageW(Fmt("rc_mp_rtf_confirm", {QString::number(ids.size())}), MB_YESNO | MB_ICONQUESTION, this) !=
        IDYES)
        return;
    // The other editor's format cannot be read here, so no "rvf" topic can
    // be drawn and stored again: each is left untouched and counted.
    int rvf = 0;
    // Meta topics are left out of the count: with 12 topics found, 2 of them meta, the message
    // gets 0 done and 10 left as they were.
    TTopicContent tc(*FMod);
    for (int id : ids)
        if (!tc.IsContentTypeMeta(id))
            ++rvf;
    ShowMessageW(Fmt("rc_mp_topics_done", {QString::number(0), QString::number(rvf)}), MB_OK | MB_ICONINFORMATION,
                 this);
}

void TfrmModuleProperties::butCheckForUpdateClick()
{
    std::unique_ptr<TFrmDownloadModules> window = CreateDownloadModules(this);
    // The factory may give no window; the user is told so, and the list, which reads many files,
    // is not built.
    if (!window) {
        ShowMessageW(Msg("rc_mp_catalogue_unavailable"), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    TRepoModulesList list;
    BuildRepoModulesList(list);
    // The field for languages is optional in that window and is filled from the settings only if
    // it is there.
    if (QLineEdit* langs = window->txtAddTitleLang())
        langs->setText(iniFile ? iniFile->ReadString(kGeneral, u"check.for.new.titles.langs"_s, QString()) : QString());
    window->Initialize(list);
    window->InitRepositories();
    window->InitForModuleUpdates();
    window->ShowModal();
}

// ---- Showing ----

int TfrmModuleProperties::ShowModalCheckReOpen(TModule* md, std::shared_ptr<TRichStyleSheet> DynaStyle)
{
    // Shows the dialog until it closes without asking to be opened again, and returns the result
    // of the last showing only. It is made on first use, and again if it was destroyed in between.
    if (!frmModuleProperties)
        frmModuleProperties = new TfrmModuleProperties();
    int result = QDialog::Rejected;
    do {
        // Handling events may destroy the dialog, which is why the pointer is tested again right
        // after.
        QCoreApplication::processEvents();
        if (!frmModuleProperties)
            break;
        // The style sheet is passed as a copy of the shared pointer, not moved, since the loop may
        // need it for another round.
        frmModuleProperties->Init(md, DynaStyle);
        result = frmModuleProperties->exec();
    } while (frmModuleProperties && frmModuleProperties->ReOpenDialog);
    return result;
}

void TfrmModuleProperties::showEvent(QShowEvent* e)
{
    LoadFormPosition(this, iniFile.get(), u"ModuleProperties"_s, false);
    // Widens the drop-down list to its longest entry plus 20 pixels, so long action names are not
    // cut to the width of the closed box.
    cmbActions->view()->setMinimumWidth(cmbActions->view()->sizeHintForColumn(0) + 20);
    TQVForm::showEvent(e);
}

void TfrmModuleProperties::hideEvent(QHideEvent* e)
{
    // The wait box is a window of its own and would otherwise stay on screen after the dialog.
    if (frmWait)
        frmWait->hide();
    TQVForm::hideEvent(e);
}

void TfrmModuleProperties::done(int r)
{
    // accept and reject both end in done, so this one place covers OK and Cancel. The position is
    // read before the base class hides the window.
    SaveFormPosition(this, iniFile.get(), u"ModuleProperties"_s);
    TQVForm::done(r);
}

void TfrmModuleProperties::resizeEvent(QResizeEvent* e)
{
    TQVForm::resizeEvent(e);
    // Resizing may happen before the first Init, when there is no module yet. User modules are
    // left out for the same reason as in LoadAbout.
    if (FMod && !FMod->GetIsUserModule() && FAboutDoc) {
        // Marks the refitting as loading, so it does not count as an edit. The earlier value comes
        // back on leaving, even after an exception, so a resize in the middle of a load does not
        // end that state too soon.
        const QScopedValueRollback<bool> loading(FAboutLoading, true);
        TImageFitArea area;
        area.clientSize = reAbout->viewport()->size();
        area.scrollBarWidth = reAbout->verticalScrollBar()->sizeHint().width();
        try {
            RvBibleUtil::AutosizeImages(*FAboutDoc, FMod, irmFitBoth, area);
        } catch (const EQvException&) {
            // A size that overflows leaves the pictures as they were.
        }
    }
}
