/*
 * Turns the reader's title and kind into the file path of a new module, and lets a browsed path
 * take its place. Edits to title or abbreviation run ProposePath and a chosen kind runs
 * KindChanged; both end in CheckOK, which decides whether OK can be pressed. Browsing loops
 * between the SaveDialog function and TakeBrowsedPath until a path is taken or the reader cancels.
 * FUserBrowsed is the switch between the two sources: while it is set, typing no longer changes
 * the path. The path has no field of its own; the text of lblPathShow is its storage, and Path()
 * reads it back.
 */
#include "uFrmNewModule.h"

#include "bsPolyglotUn.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "uBiblicalLngModel.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Becomes null by itself when the dialog is deleted, so test it before use.
QPointer<TfrmNewModule> frmNewModule;

namespace {

const QString kGeneral = u"general"_s;
// Holds the folder of the last browsed path that was taken: TakeBrowsedPath writes it,
// cmdBrowseClick reads it.
const QString kDefDirKey = u"new.mod.def.dir"_s;
// NewModuleKindExt picks entries by position, so the order matters. Each entry must stay four
// characters long, because KindChanged cuts the last eight characters of a path into a kind
// extension and ".qvm".
const QStringList kKindExts = {u".cmt"_s, u".dct"_s, u".gbk"_s, u".map"_s};

// The canonical form of a path that may not exist yet: its nearest existing
// folder made canonical, the rest appended.
QString CanonicalPath(const QString& path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Moves one component at a time from p to the front of rest until p exists. canonicalFilePath
    // gives an empty string for a path that does not exist, which is what drives the walk upwards.
    while (!p.isEmpty()) {
        const QString c = QFileInfo(p).canonicalFilePath();
        // With only /data/Books existing, /data/Books/new/x.qvm gets here on the third round with
        // rest "new/x.qvm", and the links in /data/Books are resolved before rest is put back.
        if (!c.isEmpty())
            return rest.isEmpty() ? c : QDir::cleanPath(c + u'/' + rest);
        const qsizetype slash = p.lastIndexOf(u'/');
        if (slash < 0)
            break;
        rest = rest.isEmpty() ? p.mid(slash + 1) : p.mid(slash + 1) + u'/' + rest;
        p = slash == 0 ? u"/"_s : p.left(slash);
        // Ends the walk at the root: its parent is the root again, so another round could repeat
        // for ever.
        if (p == u"/"_s && !rest.isEmpty())
            return QDir::cleanPath(u"/"_s + rest);
    }
    return QDir::cleanPath(path);
}

bool HebrewReady()
{
    // The language model may be absent altogether, so the pointer is tested before it is asked.
    return g_Hebrew && g_Hebrew->ReadyBool();
}

bool GreekReady()
{
    return g_Greek && g_Greek->ReadyBool();
}

}  // namespace

// Gives an empty string for None, so a path proposed before a kind is chosen ends in ".qvm" alone.
QString NewModuleKindExt(TNewModuleKind kind)
{
    switch (kind) {
    case TNewModuleKind::Commentary:
        return kKindExts[0];
    case TNewModuleKind::Dictionary:
        return kKindExts[1];
    case TNewModuleKind::Book:
        return kKindExts[2];
    case TNewModuleKind::Map:
        return kKindExts[3];
    case TNewModuleKind::None:
        break;
    }
    return QString();
}

bool PathIsInFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Both sides are made canonical, so a folder reached through a symbolic link matches its real
    // location.
    const QString p = CanonicalPath(path);
    QString f = CanonicalPath(folder);
    if (p == f)
        return true;
    // A root folder already ends in a slash; a second one would make the prefix test fail for
    // everything below it.
    if (!f.endsWith(u'/'))
        f += u'/';
    return p.startsWith(f);
}

QString NewModuleFileName(const QString& title)
{
    QString s = title;
    // One replace halves a run of blanks, so two passes bring up to four down to one. "Luke:
    // Notes" becomes "Luke  Notes" and then "Luke Notes". Five blanks go to three and end as two.
    // Blanks at either end are not trimmed.
    for (int pass = 0; pass < 2; ++pass) {
        for (QChar c : u"\\/:*?<>|\""_s)
            s.replace(c, u' ');
        s.replace(u"  "_s, u" "_s);
    }
    return s;
}

QString AskNewModulePath(QWidget* parent, const QString& folder, const QString& name)
{
    QFileDialog dialog(parent, QString(), QDir(folder).filePath(name), u"Quorvel (*.qvm)"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(u"qvm"_s);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                  : QString();
}

TfrmNewModule::TfrmNewModule(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmNewModule"_s);
    setWindowTitle(u"Create new module"_s);
    auto* top = new QVBoxLayout(this);
    const auto label = [this](QLabel*& l, const char* name, const QString& text) {
        l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    QFont bold = font();
    bold.setBold(true);
    top->addWidget(label(lblHeader, "lblHeader", u"Create a new user module"_s));
    lblHeader->setFont(bold);
    top->addWidget(label(lblInfo, "lblInfo", u"Choose the title, description and other information for your new module"_s));
    top->addWidget(label(lblQuestion, "lblQuestion",
                         u" What type of module do you want to create? (pause your mouse over each one to see a description of what each module is)"_s));
    lblQuestion->setWordWrap(true);

    auto* kinds = new QGridLayout;
    const auto option = [this](QRadioButton*& o, const char* name, const char* caption) {
        o = new QRadioButton(QString::fromLatin1(caption), this);
        o->setObjectName(QString::fromLatin1(name));
        // Changing the kind toggles two options, the one going off and the one coming on; reacting
        // to the latter alone runs KindChanged once, when Kind() already gives the new kind.
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                KindChanged();
        });
        return o;
    };
    const auto box = [this](QCheckBox*& c, const char* name, const char* caption) {
        c = new QCheckBox(QString::fromLatin1(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        // Uses clicked rather than toggled because LanguageBoxChanged unticks boxes itself:
        // setChecked does not emit clicked, so the handler does not call itself again.
        connect(c, &QCheckBox::clicked, this, &TfrmNewModule::LanguageBoxChanged);
        return c;
    };
    kinds->addWidget(option(optCmt, "optCmt", "Commentary "), 0, 0);
    kinds->addWidget(option(optDct, "optDct", "Dictionary "), 1, 0);
    auto* langs = new QHBoxLayout;
    langs->setSpacing(5);
    langs->addWidget(box(chkHeb, "chkHeb", "Hebrew"));
    langs->addWidget(box(chkGrk, "chkGrk", "Greek"));
    langs->addWidget(box(chkGloss, "chkGloss", "Gloss"));
    langs->addStretch(1);
    kinds->addLayout(langs, 1, 1);
    kinds->addWidget(option(optBk, "optBk", "Generic book "), 2, 0);
    kinds->addWidget(option(optMap, "optMap", "Map or images"), 3, 0);
    optMap->setToolTip(
        u"A map (graphics) module is identical to a book module; the only difference is that it is marked as such to allow easier grouping on the Book view."_s);
    top->addLayout(kinds);

    auto* fields = new QGridLayout;
    const auto field = [this, fields](QLineEdit*& e, const char* name, const char* caption, const char* labelName,
                                      int row) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setObjectName(QString::fromLatin1(labelName));
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        // Each edit shows its label's hint.
        e->setToolTip(l->toolTip());
        fields->addWidget(l, row, 0);
        fields->addWidget(e, row, 1, 1, 2);
    };
    field(txtTitle, "txtTitle", "Title:", "lblTitle", 0);
    field(txtAbbrev, "txtAbbrev", "Abbreviation:", "lblAbbrev", 1);
    field(txtDescr, "txtDescr", "Description:", "lblDescr", 2);
    // The link target is a dummy; the anchor is there so that the label emits linkActivated, which
    // resets the path.
    label(lblPath, "lblPath", u"<a href=\"#\">Path:</a>"_s);
    label(lblPathShow, "lblPathShow", QString());
    lblPathShow->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdBrowse = new QPushButton(u"..."_s, this);
    cmdBrowse->setObjectName(u"cmdBrowse"_s);
    fields->addWidget(lblPath, 3, 0);
    fields->addWidget(lblPathShow, 3, 1);
    fields->addWidget(cmdBrowse, 3, 2);
    fields->setColumnStretch(1, 1);
    label(lblPathTip, "lblPathTip", u"(click on Path to reset to default path)"_s);
    lblPathTip->setEnabled(false);
    fields->addWidget(lblPathTip, 4, 1);
    top->addLayout(fields);
    top->addWidget(label(lblMsg, "lblMsg", QString()));
    lblMsg->setStyleSheet(u"color: #b00000"_s);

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

    connect(txtTitle, &QLineEdit::textChanged, this, [this] { ProposePath(); });
    connect(txtAbbrev, &QLineEdit::textChanged, this, [this] { ProposePath(); });
    connect(cmdBrowse, &QPushButton::clicked, this, &TfrmNewModule::cmdBrowseClick);
    connect(lblPath, &QLabel::linkActivated, this, [this] { lblPathClick(); });
    connect(cmdOK, &QPushButton::clicked, this, &TfrmNewModule::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    SaveDialog = [this](const QString& folder, const QString& name) { return AskNewModulePath(this, folder, name); };

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    resize(560, 360);
    // Must come after the controls are made, since it reads the options and the path label and
    // sets the boxes and OK. With no kind chosen yet, it leaves the language boxes and OK
    // disabled.
    KindChanged();
}

TNewModuleKind TfrmNewModule::Kind() const
{
    if (optCmt->isChecked())
        return TNewModuleKind::Commentary;
    if (optDct->isChecked())
        return TNewModuleKind::Dictionary;
    if (optBk->isChecked())
        return TNewModuleKind::Book;
    if (optMap->isChecked())
        return TNewModuleKind::Map;
    return TNewModuleKind::None;
}

QString TfrmNewModule::Path() const
{
    return lblPathShow->text();
}

// Empties the texts at each showing but keeps the chosen kind and the language ticks.
void TfrmNewModule::showEvent(QShowEvent* e)
{
    FUserBrowsed = false;
    lblMsg->clear();
    txtAbbrev->clear();
    txtTitle->clear();
    txtDescr->clear();
    // Has to follow the clearing of the edits: emptying a filled title runs ProposePath, which
    // would otherwise leave "..." in the label.
    lblPathShow->clear();
    lblPathTip->setEnabled(false);
    CheckOK();
    TQVForm::showEvent(e);
}

void TfrmNewModule::ProposePath()
{
    // A browsed path is kept whatever is typed afterwards; only OK is judged anew.
    if (!FUserBrowsed) {
        const QString ext = NewModuleKindExt(Kind());
        if (txtTitle->text().trimmed().isEmpty()) {
            lblPathShow->setText(u"..."_s);
        } else {
            const QString data = GetUserDataFolder();
            QString folder = data + u"Books/"_s;
            if (Kind() == TNewModuleKind::Commentary && QFileInfo(data + u"Commentaries/"_s).isDir())
                folder = data + u"Commentaries/"_s;
            // Falls back to the data folder itself when the subfolder does not exist. A commentary
            // titled "Luke: Notes" gives Commentaries/Luke Notes.cmt.qvm, or Books/ when there is
            // no Commentaries folder.
            if (!QFileInfo(folder).isDir())
                folder = data;
            lblPathShow->setText(folder + NewModuleFileName(txtTitle->text()) + ext + u".qvm"_s);
            lblPathShow->setStyleSheet(QString());
            lblMsg->clear();
        }
    }
    CheckOK();
}

void TfrmNewModule::KindChanged()
{
    const bool dct = Kind() == TNewModuleKind::Dictionary;
    chkHeb->setEnabled(dct);
    chkGrk->setEnabled(dct);
    chkGloss->setEnabled(dct && (chkHeb->isChecked() || chkGrk->isChecked()));
    QString path = lblPathShow->text();
    // Requires more than eight characters, so something is left before the two extensions.
    if (path.endsWith(u".qvm"_s) && path.size() > 8) {
        const QString kindExt = path.mid(path.size() - 8, 4);
        if (kKindExts.contains(kindExt)) {
            // Swaps the kind extension in place, for browsed paths too. In /d/Books/Luke.dct.qvm,
            // 21 characters long, the four from position 13 are replaced, giving
            // /d/Books/Luke.cmt.qvm for a commentary.
            path.replace(path.size() - 8, 4, NewModuleKindExt(Kind()));
            lblPathShow->setText(path);
        }
    }
    CheckOK();
}

void TfrmNewModule::LanguageBoxChanged()
{
    // A tick for a language whose model is not ready is taken back at once, without a message.
    // This runs before the gloss box is judged, so a refused tick does not enable it.
    if (chkHeb->isChecked() && !HebrewReady())
        chkHeb->setChecked(false);
    if (chkGrk->isChecked() && !GreekReady())
        chkGrk->setChecked(false);
    const bool any = chkHeb->isChecked() || chkGrk->isChecked();
    if (!any)
        chkGloss->setChecked(false);
    chkGloss->setEnabled(any && Kind() == TNewModuleKind::Dictionary);
}

void TfrmNewModule::CheckOK()
{
    // Blank-only texts count as empty, and any text in lblMsg blocks OK. Whether the file exists
    // is left to cmdOKClick.
    cmdOK->setEnabled(!txtTitle->text().trimmed().isEmpty() && !txtAbbrev->text().trimmed().isEmpty() &&
                      lblMsg->text().isEmpty() && Kind() != TNewModuleKind::None);
}

bool TfrmNewModule::TakeBrowsedPath(const QString& chosen, QString& startName)
{
    const QFileInfo fi(chosen);
    // An existing file is refused first; cmdBrowseClick relies on the same test to tell the two
    // refusals apart.
    if (fi.exists()) {
        ShowMessageW(_rcw(u"rc_newmod_fileexists"_s), MB_OK | MB_ICONWARNING, this);
        startName = fi.fileName();
        return false;
    }
    const QString full = fi.absoluteFilePath();
    const QStringList known = TFileManager::GetKnownDirectories();
    bool inside = false;
    for (const QString& folder : known)
        inside = inside || PathIsInFolder(full, folder);
    if (!inside) {
        QString list;
        for (const QString& folder : known)
            list += u"  - "_s + folder + u'\r';
        ShowMessageW(_rcw(u"rc_newmod_wrongdir"_s).replace(u"%s"_s, list), MB_OK | MB_ICONWARNING, this);
        startName = fi.fileName();
        if (startName.isEmpty())
            startName = txtTitle->text().isEmpty() ? u"My Module"_s : txtTitle->text();
        return false;
    }
    FUserBrowsed = true;
    lblPathTip->setEnabled(true);
    QString name = fi.fileName();
    if (name.endsWith(u".qvm"_s, Qt::CaseInsensitive)) {
        name.chop(4);
        // Adds the kind extension only where the name has none: "Luke.qvm" becomes "Luke.cmt.qvm"
        // for a commentary, while "Luke.v2.qvm" stays as it is. The existence test above saw the
        // name before this change, so cmdOKClick has to test the final one.
        if (QFileInfo(name).suffix().isEmpty())
            name += NewModuleKindExt(Kind());
        // Writes the ending in lower case, whatever the reader typed, since KindChanged looks for
        // exactly ".qvm".
        name += u".qvm"_s;
    }
    lblPathShow->setText(QDir(fi.absolutePath()).filePath(name));
    lblMsg->clear();
    if (iniFile)
        iniFile->WriteString(kGeneral, kDefDirKey, fi.absolutePath() + u'/');
    CheckOK();
    return true;
}

void TfrmNewModule::cmdBrowseClick()
{
    const QString data = GetUserDataFolder();
    QString folder = data;
    const QString stored = iniFile ? iniFile->ReadString(kGeneral, kDefDirKey, QString()) : QString();
    if (!stored.isEmpty()) {
        const QString full = QFileInfo(stored).absoluteFilePath();
        // The stored folder is used when it lies in the data folder or contains it; otherwise
        // browsing starts in the data folder.
        if (PathIsInFolder(full, data) || PathIsInFolder(data, full))
            folder = full;
    }
    QString name = QFileInfo(Path()).fileName();
    // "..." is what ProposePath shows for a blank title, not a file name.
    if (name.isEmpty() || name == u"..."_s)
        name = txtTitle->text().isEmpty() ? u"My Module"_s : NewModuleFileName(txtTitle->text());
    for (;;) {
        QCoreApplication::processEvents();
        // An unset SaveDialog acts like Cancel and ends the loop.
        const QString chosen = SaveDialog ? SaveDialog(folder, name) : QString();
        if (chosen.isEmpty())
            return;
        if (TakeBrowsedPath(chosen, name))
            return;
        // After a refusal, a chosen file that does not exist was outside the known folders, so the
        // next round starts in the data folder. One that exists keeps its own folder, so the
        // reader can just change the name.
        if (!QFileInfo(chosen).exists())
            folder = data;
        else
            folder = QFileInfo(chosen).absolutePath();
    }
}

void TfrmNewModule::lblPathClick()
{
    // Must be cleared first, or ProposePath would keep the browsed path.
    FUserBrowsed = false;
    ProposePath();
    lblPathTip->setEnabled(false);
}

void TfrmNewModule::cmdOKClick()
{
    // Proposed paths are not tested before this point, and a browsed file may have appeared since
    // it was chosen. On refusal the dialog stays open with its fields intact.
    if (QFileInfo::exists(Path())) {
        ShowMessageW(_rcw(u"rc_newmod_fileexists"_s), MB_OK | MB_ICONWARNING, this);
        return;
    }
    accept();
}
