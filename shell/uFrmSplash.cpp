/*
 * Builds the About dialog in code and fills it as it is used. The constructor lays out the header,
 * the tabbed pages and the lists, and binds three source functions that are not called until the
 * dialog is shown. showEvent fetches the texts once, decides which pages are visible and then
 * calls tabsChange, which also runs on each tab change. tabsChange empties the shared reader and
 * then either moves it to the chosen page with its text or fills that page's list if it is still
 * empty. The two sortable lists share one handler and one sort state, so a click in one affects
 * what the next click in the other does.
 */
#include "uFrmSplash.h"

#include "bsPolyglotUn.h"
#include "qvBranding.h"
#include "qvConst.h"
#include "qvDocUtils.h"
#include "qvFileManager.h"
#include "qvFilters.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvRichDoc.h"
#include "qvSystem.h"
#include "qvTextLinks.h"
#include "uUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <dlfcn.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// The file a lstFiles row stands for.
constexpr int kPathRole = Qt::UserRole + 1;

// The parent owns the label, so a caller may drop the returned pointer, as the Credits and File
// locations pages do with captions they do not need again.
QLabel* NamedLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// " (ver. 1.2)" when the language file names its version, else nothing.
QString VersionSuffix(const QString& langFile)
{
    // Trimmed first, so an entry made of blanks counts as missing and adds no empty brackets.
    const QString version = Utils::readIniFileEntry(langFile, u"_main_"_s, u"version"_s, QString()).trimmed();
    return version.isEmpty() ? QString() : u" (ver. "_s + version + u')';
}

// Gives the last dot of the file name and what follows it. The folder is taken off first, so
// "/a.b/notes" gives nothing, "/a.b/notes.tar.gz" gives ".gz", and ".profile" comes back whole.
QString FileExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

}  // namespace

TfrmSplash::TfrmSplash(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmSplash"_s);
    setWindowTitle(u"About"_s);
    setSizeGripEnabled(true);
    resize(640, 560);
    // The sources are stored as functions and called at showing time or later, so replacing one
    // after construction still takes effect.
    DisabledFilesSource = [] { return TFileManager::GetDisabledFiles(); };
    KnownFilesSource = [] { return TFileManager::GetAllFiles(); };
    // The lambda returns a copy of the bytes, so nothing refers to the local buffer after the
    // call. No bytes at all means that showEvent hides the About page.
    AboutTextSource = [] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        GetBrandedResource(u"ABOUT_TEXT"_s, out);
        return out.data();
    };

    auto* box = new QVBoxLayout(this);

    // The header: logo, product name, verse, free-use notice, addresses.
    auto* header = new QHBoxLayout;
    auto* logo = new QLabel(this);
    logo->setObjectName(u"imgLogo"_s);
    if (!QApplication::windowIcon().isNull())
        logo->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    logo->setAlignment(Qt::AlignTop);
    header->addWidget(logo);
    auto* headerText = new QVBoxLayout;
    lblTitleTop = NamedLabel(u"lblTitleTop"_s, u"Quorvel"_s, this);
    // The title's size is derived from the label's own font, so it follows the desktop setting: 10
    // points become 16.
    QFont titleFont = lblTitleTop->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    lblTitleTop->setFont(titleFont);
    lblVerse = NamedLabel(u"lblVerse"_s,
                          u"\"Now then we are ambassadors for Christ, as though God did beseech you by us: "
                          u"we pray you in Christ's stead, be ye reconciled to God.\" (2 Corinthians 5:18-21)"_s,
                          this);
    lblVerse->setWordWrap(true);
    lblCopyright = NamedLabel(u"lblCopyright"_s,
                              u"This program is free of charge. You may copy it and install it freely. "
                              u"It comes without any warranty."_s,
                              this);
    lblCopyright->setWordWrap(true);
    lblLink = NamedLabel(u"lblLink"_s, u"<a href=\"https://www.quorvel.org\">www.quorvel.org</a>"_s, this);
    lblMail = NamedLabel(u"lblMail"_s, u"<a href=\"mailto:support@quorvel.org\">support@quorvel.org</a>"_s, this);
    auto* addresses = new QHBoxLayout;
    for (QLabel* l : {lblLink, lblMail}) {
        l->setTextFormat(Qt::RichText);
        // With external opening on, the label would open the link itself and not emit
        // linkActivated, and OpenLanguageTextLink would be bypassed.
        l->setOpenExternalLinks(false);
        connect(l, &QLabel::linkActivated, this, [](const QString& link) { OpenLanguageTextLink(link); });
        addresses->addWidget(l);
    }
    addresses->addStretch(1);
    headerText->addWidget(lblTitleTop);
    headerText->addWidget(lblVerse);
    headerText->addWidget(lblCopyright);
    headerText->addLayout(addresses);
    header->addLayout(headerText, 1);
    box->addLayout(header);

    tabs = new QTabWidget(this);
    tabs->setObjectName(u"tabs"_s);
    // The page is made without a parent because addTab hands it to the tab widget, which owns it
    // from then on. Later code finds a page by its pointer, not by a number, so the order of the
    // calls below sets only the order on screen.
    const auto page = [this](const QString& name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(name);
        tabs->addTab(w, caption);
        return w;
    };
    tabAbout = page(u"tabAbout"_s, u"About this version"_s);
    tabCopyright = page(u"tabCopyright"_s, u"Copyright information"_s);
    tabDisabledModules = page(u"tabDisabledModules"_s, u"Disabled modules"_s);
    tabCredits = page(u"tabCredits"_s, u"Credits"_s);
    tabFiles = page(u"tabFiles"_s, u"File locations"_s);
    box->addWidget(tabs, 1);

    // The reader, on the About or the Copyright page.
    new QVBoxLayout(tabAbout);
    // Both pages need a layout from the start, although About's is still empty: ShowReaderOn adds
    // the panel to the page's layout without checking that there is one.
    new QVBoxLayout(tabCopyright);
    pnlReader = new QWidget(tabCopyright);
    pnlReader->setObjectName(u"pnlReader"_s);
    auto* readerBox = new QVBoxLayout(pnlReader);
    readerBox->setContentsMargins(0, 0, 0, 0);
    reader = new QTextBrowser(pnlReader);
    reader->setObjectName(u"reader"_s);
    // The browser must not follow a link by itself, as that would replace the text shown. Clicks
    // are dealt with in eventFilter instead.
    reader->setOpenLinks(false);
    // ShowReaderOn and tabsChange get this document back through TRichDoc::of and use the result
    // unchecked, so the reader has to keep a TRichDoc and not a plain text document. The reader is
    // its parent and frees it.
    reader->setDocument(new TRichDoc(nullptr, reader));
    // Mouse events of a scrolling text view arrive at its viewport, so a filter on the reader
    // itself would not see the clicks.
    reader->viewport()->installEventFilter(this);
    readerBox->addWidget(reader);
    tabCopyright->layout()->addWidget(pnlReader);

    // Disabled modules.
    auto* disabledBox = new QVBoxLayout(tabDisabledModules);
    lblDisabledTop = NamedLabel(u"lblDisabledTop"_s,
                                u"The following modules have been disabled because the program has no write-access "
                                u"to their folder:"_s,
                                tabDisabledModules);
    lblDisabledTop->setWordWrap(true);
    lvDisabledFiles = MakeList(u"lvDisabledFiles"_s, {u"Disabled modules"_s}, false);
    // The %s stays in the caption until the AfterTranslate hook below replaces it, so a translated
    // caption needs the same marker to show the folder.
    lblDisabledFix = NamedLabel(u"lblDisabledFix"_s,
                                u"To enable these modules, move them to the default modules' folder, which is '%s'."_s,
                                tabDisabledModules);
    lblDisabledFix->setWordWrap(true);
    lblDisabledFix->setTextInteractionFlags(Qt::TextSelectableByMouse);
    disabledBox->addWidget(lblDisabledTop);
    disabledBox->addWidget(lvDisabledFiles, 1);
    disabledBox->addWidget(lblDisabledFix);

    // Credits.
    auto* creditsBox = new QVBoxLayout(tabCredits);
    creditsBox->addWidget(NamedLabel(u"lblUses"_s, u"This program uses:"_s, tabCredits));
    const QList<std::pair<QString, QString>> uses = {
        {u"lblUses1"_s, u"Icons of the freedesktop.org icon theme and our own."_s},
        {u"lblUses2"_s, u"Background patterns drawn for this program."_s},
        {u"lblUses3"_s, u"The Qt toolkit for its windows, toolbars and menus."_s},
        {u"lblUses4"_s, u"Its own docking library, written for this program."_s},
    };
    for (const auto& [name, text] : uses) {
        QLabel* l = NamedLabel(name, text, tabCredits);
        l->setIndent(12);
        creditsBox->addWidget(l);
    }
    lblTranslators = NamedLabel(u"lblTranslators"_s, u"Translators:"_s, tabCredits);
    creditsBox->addWidget(lblTranslators);
    // FillCredits writes its cells in this column order.
    lstTranslatorCredits = MakeList(u"lstTranslatorCredits"_s, {u"Language"_s, u"File"_s, u"Translator/Credits"_s}, true);
    creditsBox->addWidget(lstTranslatorCredits, 1);

    // File locations.
    auto* filesBox = new QVBoxLayout(tabFiles);
    filesBox->addWidget(NamedLabel(u"lblType"_s, u"Folders and files used by the program:"_s, tabFiles));
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one row to the grid: caption, read-only path and a button. The button's handler keeps
    // the edit field's pointer and reads the text when clicked, so it opens the path
    // FillFileFields wrote last. Each call moves to the next row, so the order of the calls is the
    // order on screen. The two out pointers may be null, as they are for every row but the common
    // modules folder.
    const auto field = [&](const QString& label, const QString& caption, const QString& name, const QString& button,
                           QLabel** labelOut, QToolButton** buttonOut) {
        QLabel* l = NamedLabel(label, caption, tabFiles);
        auto* e = new QLineEdit(tabFiles);
        e->setObjectName(name);
        e->setReadOnly(true);
        auto* b = new QToolButton(tabFiles);
        b->setObjectName(button);
        b->setText(u"..."_s);
        connect(b, &QToolButton::clicked, this, [e] { GlobalUtils::OpenExplorer(e->text()); });
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        grid->addWidget(b, row, 2);
        ++row;
        if (labelOut)
            *labelOut = l;
        if (buttonOut)
            *buttonOut = b;
        return e;
    };
    txtFExe = field(u"lblMainExe"_s, u"Main executable file:"_s, u"txtFExe"_s, u"cmdFExe"_s, nullptr, nullptr);
    txtFDll = field(u"lblSqlDLL"_s, u"SQLite3 library file:"_s, u"txtFDll"_s, u"cmdFDll"_s, nullptr, nullptr);
    txtFPersonal =
        field(u"lblPersonal"_s, u"Personal files folder:"_s, u"txtFPersonal"_s, u"cmdFPersonal"_s, nullptr, nullptr);
    txtFCommon =
        field(u"lblFCommon"_s, u"Common modules folder:"_s, u"txtFCommon"_s, u"cmdFCommon"_s, &lblFCommon, &cmdFCommon);
    txtFCache = field(u"lblCache"_s, u"Cache folder:"_s, u"txtFCache"_s, u"cmdFCache"_s, nullptr, nullptr);
    txtFLang = field(u"lblLang"_s, u"Language files folder:"_s, u"txtFLang"_s, u"cmdFLang"_s, nullptr, nullptr);
    grid->setColumnStretch(1, 1);
    filesBox->addLayout(grid);
    auto* notes = new QHBoxLayout;
    lblCompact = NamedLabel(u"lblCompact"_s, u"(running in compact mode)"_s, tabFiles);
    lblSQLiteVer = NamedLabel(u"lblSQLiteVer"_s, u"(SQLite version %1)"_s.arg(QString::fromLatin1(sqlite3_libversion())),
                              tabFiles);
    notes->addWidget(lblCompact);
    notes->addStretch(1);
    notes->addWidget(lblSQLiteVer);
    filesBox->addLayout(notes);
    filesBox->addWidget(
        NamedLabel(u"lblAllUsed"_s, u"All used files (double click to open location):"_s, tabFiles));
    lstFiles = MakeList(u"lstFiles"_s, {u"File"_s, u"Type"_s, u"Path"_s}, true);
    connect(lstFiles, &QTreeWidget::itemDoubleClicked, this, [this] { lstFilesDblClick(); });
    filesBox->addWidget(lstFiles, 1);

    // The version below the pages at their right edge; OK beside it.
    auto* bottom = new QHBoxLayout;
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // This text is replaced as soon as the dialog is shown, by the version taken from the running
    // executable.
    lblVersion = NamedLabel(u"lblVersion"_s, u"version 7.0"_s, this);
    bottom->addWidget(cmdOK);
    bottom->addStretch(1);
    bottom->addWidget(lblVersion);
    box->addLayout(bottom);

    // Connected after the pages and their contents exist. Adding the first page already emits
    // currentChanged, and tabsChange would then reach for a reader and lists that are still null.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { tabsChange(); });

    polTr = new TbsPolyglotTranslator(this);
    // Assigned ahead of SetManager and Translate, so it is in place whenever a translation runs.
    // Once the folder has been put in, the text holds no marker, and a further run without fresh
    // text leaves it alone.
    polTr->AfterTranslate = [this] {
        lblDisabledFix->setText(lblDisabledFix->text().replace(u"%s"_s, GetCommonModulesFolder()));
    };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

TfrmSplash::~TfrmSplash() = default;

// Makes a flat list with one selectable row at a time. Qt's own sorting stays off even for a
// sortable list; rows keep the order they were added in until a header click goes to
// lstFilesColumnClick.
QTreeWidget* TfrmSplash::MakeList(const QString& name, const QStringList& columns, bool sortable)
{
    auto* list = new QTreeWidget(this);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(columns);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (sortable) {
        // A tree's header does not report clicks by default while Qt's sorting is off, so it has
        // to be made clickable here. The arrow stays hidden until a first click gives the rows an
        // order it could show.
        list->header()->setSectionsClickable(true);
        list->header()->setSortIndicatorShown(false);
        const auto clicked = [this, list](int column) { lstFilesColumnClick(list, column); };
        connect(list->header(), &QHeaderView::sectionClicked, this, clicked);
        // Two quick clicks on a header come as a click and a double click;
        // the second one turns the order round as a slow one does.
        connect(list->header(), &QHeaderView::sectionDoubleClicked, this, clicked);
    }
    return list;
}

QString TfrmSplash::CopyrightRtf()
{
    return u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Sans;}}\\pard\\sa80\\f0\\fs20 "
           "{\\b\\fs26 Quorvel}\\par "
           "Copyright \\'a9 The Quorvel team. All rights reserved.\\par\\par "
           "Quorvel is free of charge. You may copy it, give it away and install it on as many computers as you "
           "like, as long as you do not sell it and leave it as it is.\\par\\par "
           "The program is given as it is, without any warranty, express or implied, including the warranties "
           "of merchantability and fitness for a particular purpose. The makers are not liable for any damage "
           "that comes from its use.\\par\\par "
           "The Bible texts, books and other modules you use with Quorvel belong to their owners; each module "
           "names its own terms in its description.\\par\\par "
           "www.quorvel.org\\par}"_s;
}

// Asks the dynamic linker which loaded file holds the address of an SQLite function, so the answer
// comes from the running process and not from a search of library folders.
QString TfrmSplash::SqliteLibraryFile()
{
    Dl_info info{};
    // A result of 0 means that no loaded file matches the address. The caller then gets an empty
    // string, and the field on the File locations page stays blank.
    if (dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info) == 0 || !info.dli_fname)
        return {};
    const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
    // The canonical path follows symbolic links, so a link libsqlite3.so.0 that points to
    // libsqlite3.so.0.8.6 is shown as the latter. It is empty when the file cannot be found, and
    // then the absolute path is used.
    return file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
}

void TfrmSplash::showEvent(QShowEvent* e)
{
    TQVForm::showEvent(e);
    if (e->spontaneous())
        return;
    if (!FTextsLoaded) {
        FAboutText = AboutTextSource ? AboutTextSource() : QByteArray();
        FCopyrightText = CopyrightRtf();
        FTextsLoaded = true;
    }
    {
        // Hiding or choosing a tab can emit currentChanged and run tabsChange for pages passed on
        // the way. The signals are held back until the end of this block, and one direct call
        // afterwards does the work.
        const QSignalBlocker quiet(tabs);
        // Shown anyway while Ctrl and Shift are held, so that translators
        // see the page.
        const bool forced = GlobalUtils::IsCtrlPressed() && GlobalUtils::IsShiftPressed();
        tabs->setTabVisible(tabs->indexOf(tabDisabledModules),
                            forced || (DisabledFilesSource && !DisabledFilesSource().isEmpty()));
        tabs->setCurrentWidget(tabCopyright);
        tabs->setTabVisible(tabs->indexOf(tabAbout), !FAboutText.isEmpty());
        tabs->setCurrentWidget(tabCopyright);
    }
    tabsChange();
    lblVersion->setText(_rcw(u"rc_version"_s) + u' ' +
                        GlobalUtils::GetFileInfo(QCoreApplication::applicationFilePath()));
}

void TfrmSplash::changeEvent(QEvent* e)
{
    TQVForm::changeEvent(e);
    // ActivationChange is sent both when the window gains and when it loses activation; the second
    // test leaves out the loss.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        lblVersion->setText(_rcw(u"rc_version"_s) + u' ' +
                            GlobalUtils::GetFileInfo(QCoreApplication::applicationFilePath()));
}

// Moves the one reader panel to the page and loads the text into it. The caller must have emptied
// the document, and the page must have a layout.
void TfrmSplash::ShowReaderOn(QWidget* page, const QByteArray& text, bool mayBeHtml)
{
    page->layout()->addWidget(pnlReader);
    // Adding the panel to another page's layout changes its parent, and Qt hides a widget when its
    // parent changes.
    pnlReader->show();
    TRichDoc* doc = TRichDoc::of(reader->document());
    // The bytes are decoded in two ways. HTML is taken as UTF-8, while RTF goes through Latin-1,
    // which turns each byte into exactly one character: a byte E9 survives as one character, where
    // UTF-8 decoding could replace it.
    const QString html = QString::fromUtf8(text);
    if (mayBeHtml && Filters::isHtml(html))
        doc->setHtml(html);
    else
        RvBibleUtil::RvAddRTFComplete(*doc, QString::fromLatin1(text));
}

void TfrmSplash::tabsChange()
{
    // Emptied for whichever page was chosen, so the text of the page just left is gone before
    // ShowReaderOn loads the next one.
    TRichDoc::of(reader->document())->clear();
    QWidget* page = tabs->currentWidget();
    if (page == tabAbout) {
        ShowReaderOn(tabAbout, FAboutText, true);
    } else if (page == tabCopyright) {
        ShowReaderOn(tabCopyright, FCopyrightText.toLatin1(), false);
    } else if (page == tabDisabledModules) {
        // A list without rows counts as not yet filled, so a source that returned nothing is asked
        // again at the next visit, while a filled list is kept. The files and credits lists below
        // work the same way.
        if (lvDisabledFiles->topLevelItemCount() == 0 && DisabledFilesSource)
            for (const QString& f : DisabledFilesSource())
                lvDisabledFiles->addTopLevelItem(new QTreeWidgetItem(QStringList{f}));
    } else if (page == tabFiles) {
        // The path fields are written at each visit, unlike the list below them.
        FillFileFields();
        if (lstFiles->topLevelItemCount() == 0)
            FillFiles();
    } else if (page == tabCredits) {
        if (lstTranslatorCredits->topLevelItemCount() == 0)
            FillCredits();
    }
}

void TfrmSplash::FillFileFields()
{
    lblCompact->setVisible(g_CompactMode);
    txtFExe->setText(QCoreApplication::applicationFilePath());
    txtFDll->setText(SqliteLibraryFile());
    txtFPersonal->setText(GetUserDataFolder());
    txtFCache->setText(GetAppCacheFolder());
    // The polyglot core can be missing; the language folder is then shown as empty. FillFiles and
    // FillCredits make the same test.
    const TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    txtFLang->setText(core ? core->LangsDir() : QString());
    txtFCommon->setText(GetCommonModulesFolder());
}

// Lists the registry's files first and the language files after them. Each row carries its full
// path under kPathRole, because the visible columns hold it in pieces: "/books/notes.bok" is shown
// as "notes.bok", ".bok" and "/books/".
void TfrmSplash::FillFiles()
{
    QList<QTreeWidgetItem*> rows;
    if (KnownFilesSource)
        for (const QString& path : KnownFilesSource()) {
            const QFileInfo fi(path);
            QString folder = fi.path();
            // A file directly in the root already has the folder "/", which must not become "//".
            if (!folder.endsWith(u'/'))
                folder += u'/';
            auto* item = new QTreeWidgetItem(QStringList{fi.fileName(), FileExtension(path), folder});
            item->setData(0, kPathRole, path);
            rows << item;
        }
    if (const TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot())
        for (const QString& lang : core->Langs()) {
            const QString file = core->LangFilePath(lang);
            auto* item = new QTreeWidgetItem(QStringList{lang + VersionSuffix(file), u".lng"_s, file});
            item->setData(0, kPathRole, file);
            rows << item;
        }
    // The list takes ownership of the rows here. The columns are fitted afterwards, since their
    // widths depend on the contents.
    lstFiles->addTopLevelItems(rows);
    for (int c = 0; c < lstFiles->columnCount(); ++c)
        lstFiles->resizeColumnToContents(c);
}

// Adds one row per known language. A language file without a name or credits entry still gets its
// row, with that cell empty.
void TfrmSplash::FillCredits()
{
    const TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    if (!core)
        return;
    for (const QString& lang : core->Langs()) {
        const QString file = core->LangFilePath(lang);
        lstTranslatorCredits->addTopLevelItem(new QTreeWidgetItem(
            QStringList{Utils::readIniFileEntry(file, u"_main_"_s, u"name"_s, QString()),
                        lang + u".lng"_s + VersionSuffix(file),
                        Utils::readIniFileEntry(file, u"_main_"_s, u"credits"_s, QString())}));
    }
    for (int c = 0; c < lstTranslatorCredits->columnCount(); ++c)
        lstTranslatorCredits->resizeColumnToContents(c);
}

// Sorts by taking all rows out and putting them back in order. With the shared state, two clicks
// on column 0 of the files list sort ascending, then descending; a click on column 0 of the
// credits list after that sorts it ascending.
void TfrmSplash::lstFilesColumnClick(QTreeWidget* list, int column)
{
    if (column == FSortColumn) {
        FSortAscending = !FSortAscending;
    } else {
        FSortColumn = column;
        FSortAscending = true;
    }
    // Taking rows out changes the list's current row, so it is remembered here and set again at
    // the end.
    QTreeWidgetItem* current = list->currentItem();
    QList<QTreeWidgetItem*> items;
    items.reserve(list->topLevelItemCount());
    // A row taken out belongs to this function until addTopLevelItems gives it back, so there must
    // be no return in between.
    while (list->topLevelItemCount() > 0)
        items << list->takeTopLevelItem(0);
    // The stable sort keeps equal rows in their earlier order: sorting by name and then by type
    // leaves the names ordered within each type. Both directions compare strictly, since a sort
    // needs equal rows to count as neither before the other.
    std::stable_sort(items.begin(), items.end(), [column, asc = FSortAscending](const auto* a, const auto* b) {
        const int c = GlobalUtils::StrCompU(a->text(column), b->text(column));
        return asc ? c < 0 : c > 0;
    });
    list->addTopLevelItems(items);
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, FSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (current)
        list->setCurrentItem(current);
}

void TfrmSplash::lstFilesDblClick()
{
    const QList<QTreeWidgetItem*> selected = lstFiles->selectedItems();
    if (selected.isEmpty())
        return;
    // The path is read from the row's data and not from its texts, so it holds whatever the sort
    // order or the columns show.
    GlobalUtils::OpenExplorer(selected.first()->data(0, kPathRole).toString());
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* e)
{
    // Acts on the release, when it is known whether the press became a drag: releasing the button
    // after selecting text must not open a link. The event still goes on to the base class, so the
    // reader's own mouse handling is not cut short.
    if (watched == reader->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && !reader->textCursor().hasSelection()) {
            const QString text = LinkTextAt(reader, me->position().toPoint());
            if (!text.isEmpty() && LanguageTextAddress(text).isValid())
                OpenLanguageTextLink(text);
        }
    }
    return TQVForm::eventFilter(watched, e);
}
