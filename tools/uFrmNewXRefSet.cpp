/*
 * Builds the dialog, collects a name, a target file and an optional source set, and hands them out
 * through three getters; the set itself is created by the caller. FormShow must run after
 * construction, since the constructor leaves the file list and the source list empty. Changes of
 * the name, the file and the contents all end in Validate, which alone decides whether OK can be
 * pressed. The source list carries plain set pointers stored as integers, so the set it returns is
 * usable only while its owner keeps it alive.
 */
#include "uFrmNewXRefSet.h"

#include "bsPolyglotUn.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvUserDataManager.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Turns null by itself when the dialog is destroyed, so nothing has to reset it.
QPointer<TfrmNewXRefSet> frmNewXRefSet;

TfrmNewXRefSet::TfrmNewXRefSet(QWidget* parent) : QDialog(parent)
{
    frmNewXRefSet = this;
    setObjectName(u"frmNewXRefSet"_s);
    setWindowTitle(u"New cross-references set"_s);
    resize(460, 420);
    auto* box = new QVBoxLayout(this);

    auto* lblName = new QLabel(u"Name:"_s, this);
    lblName->setObjectName(u"lblName"_s);
    txtName = new QLineEdit(this);
    txtName->setObjectName(u"txtName"_s);
    lblName->setBuddy(txtName);
    box->addWidget(lblName);
    box->addWidget(txtName);

    auto* grpFile = new QGroupBox(u"Store the set in"_s, this);
    grpFile->setObjectName(u"grpFile"_s);
    auto* fileBox = new QVBoxLayout(grpFile);
    optExisting = new QRadioButton(u"an existing file:"_s, grpFile);
    optExisting->setObjectName(u"optExisting"_s);
    lstPaths = new QListWidget(grpFile);
    lstPaths->setObjectName(u"lstPaths"_s);
    // One line per path, the middle shortened.
    lstPaths->setWordWrap(false);
    lstPaths->setTextElideMode(Qt::ElideMiddle);
    lstPaths->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optNew = new QRadioButton(u"a new file:"_s, grpFile);
    optNew->setObjectName(u"optNew"_s);
    cmdBrowse = new QPushButton(u"Browse..."_s, grpFile);
    cmdBrowse->setObjectName(u"cmdBrowse"_s);
    cmdBrowse->setAutoDefault(false);
    lblFilename = new QLabel(grpFile);
    lblFilename->setObjectName(u"lblFilename"_s);
    lblFilename->setTextFormat(Qt::PlainText);
    fileBox->addWidget(optExisting);
    fileBox->addWidget(lstPaths, 1);
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(optNew);
    newRow->addWidget(cmdBrowse);
    newRow->addStretch(1);
    fileBox->addLayout(newRow);
    fileBox->addWidget(lblFilename);
    box->addWidget(grpFile, 1);
    // Neither file choice is checked yet; FormShow picks one. From then on the group keeps exactly
    // one of them on.
    auto* fileKind = new QButtonGroup(this);
    fileKind->addButton(optExisting);
    fileKind->addButton(optNew);

    auto* grpContent = new QGroupBox(u"Contents"_s, this);
    grpContent->setObjectName(u"grpContent"_s);
    auto* contentBox = new QVBoxLayout(grpContent);
    optNewSet = new QRadioButton(u"empty"_s, grpContent);
    optNewSet->setObjectName(u"optNewSet"_s);
    optCopySet = new QRadioButton(u"a copy of the set:"_s, grpContent);
    optCopySet->setObjectName(u"optCopySet"_s);
    cmbSets = new QComboBox(grpContent);
    cmbSets->setObjectName(u"cmbSets"_s);
    contentBox->addWidget(optNewSet);
    contentBox->addWidget(optCopySet);
    contentBox->addWidget(cmbSets);
    box->addWidget(grpContent);
    auto* contentKind = new QButtonGroup(this);
    contentKind->addButton(optNewSet);
    contentKind->addButton(optCopySet);
    // Checked before the signals are connected, so no handler runs on the half-built dialog.
    optNewSet->setChecked(true);

    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);

    // Runs when all the widgets exist but before the connections below, so a text it changes
    // triggers no handler.
    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    connect(txtName, &QLineEdit::textChanged, this, &TfrmNewXRefSet::Validate);
    connect(optExisting, &QRadioButton::toggled, this, &TfrmNewXRefSet::FileKindChosen);
    connect(optNew, &QRadioButton::toggled, this, &TfrmNewXRefSet::FileKindChosen);
    connect(lstPaths, &QListWidget::itemClicked, this, [this] { optExisting->setChecked(true); });
    connect(lstPaths, &QListWidget::currentRowChanged, this, &TfrmNewXRefSet::Validate);
    // The row may show its path shortened in the middle; a double click shows it in full.
    connect(lstPaths, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ShowMessageW(item->text(), MB_OK | MB_ICONINFORMATION, this);
    });
    connect(cmdBrowse, &QPushButton::clicked, this, &TfrmNewXRefSet::cmdBrowseClick);
    // One connection covers both content choices, because checking optNewSet unchecks optCopySet
    // through their group.
    connect(optCopySet, &QRadioButton::toggled, this, [this] {
        cmbSets->setEnabled(optCopySet->isChecked());
        Validate();
    });
    connect(cmbSets, &QComboBox::currentIndexChanged, this, &TfrmNewXRefSet::Validate);
    // Accepts without a check of its own: it relies on Validate keeping the button disabled while
    // an entry is lacking.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Set by hand because the toggled handler has not run yet.
    cmbSets->setEnabled(false);
    // With neither file choice checked this disables the list, the browse button and OK until
    // FormShow.
    FileKindChosen();
}

TfrmNewXRefSet::~TfrmNewXRefSet() = default;

QString TfrmNewXRefSet::ProposeName(const QStringList& descriptions)
{
    const QString base = _rcw(u"rc_xref_user_description"_s) + u' ';
    // Counting starts at 2: an empty list gives 2, a list with the numbers 2 and 3 gives 4, and
    // one with only 3 still gives 2. The comparison is exact, including case.
    int n = 2;
    while (descriptions.contains(base + QString::number(n)))
        ++n;
    return base + QString::number(n);
}

void TfrmNewXRefSet::FormShow()
{
    QStringList descriptions;
    lstPaths->clear();
    cmbSets->clear();
    // A path browsed for before an earlier show must not count as this set's file.
    FNewPath.clear();
    lblFilename->clear();
    // The pointer travels as an integer in the item's data; GetCopyFromXrefsSet casts it back, so
    // both sides must use the same type.
    const auto addSource = [this](const QString& text, TBXrefs* set) {
        cmbSets->addItem(text, QVariant::fromValue(quintptr(set)));
    };
    if (g_UserDataManager)
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
            TBXrefs* set = g_UserDataManager->GetXRefs(i);
            descriptions += set->Description();
            // Several sets can share a file, so a path is added only if no row names the same
            // file. Three sets in two files give two rows here but three entries in cmbSets.
            bool listed = false;
            for (int r = 0; r < lstPaths->count() && !listed; ++r)
                listed = TUserDataManager::SameFile(lstPaths->item(r)->text(), set->Path());
            if (!listed)
                lstPaths->addItem(set->Path());
            addSource(set->Description(), set);
        }
    // A Bible's entry shows the Bible's description but holds its cross-reference set. These
    // descriptions stay out of the list given to ProposeName.
    if (g_volMgr)
        for (TVolume* v : g_volMgr->allVolumes())
            if (v->HasXRefs())
                addSource(v->Description, v->GetXRefData());
    // A combo box selects its first item by itself when filled. Clearing that makes the reader
    // choose a source before a copy can be accepted.
    cmbSets->setCurrentIndex(-1);
    txtName->setText(ProposeName(descriptions));
    txtName->selectAll();
    optNewSet->setChecked(true);
    // A new set goes by default beside the reader's others.
    if (lstPaths->count() > 0)
        optExisting->setChecked(true);
    else
        optNew->setChecked(true);
    // Called directly because setChecked emits nothing when the button was already checked, as on
    // a second show.
    FileKindChosen();
}

// A switch between the two file choices toggles both buttons and so runs this twice; it only
// derives state from the buttons, so repeating it does no harm.
void TfrmNewXRefSet::FileKindChosen()
{
    const bool existing = optExisting->isChecked();
    // Picks the first file only when no row is current, so a row chosen earlier survives a switch
    // to the new file and back.
    if (existing && lstPaths->currentRow() < 0 && lstPaths->count() > 0)
        lstPaths->setCurrentRow(0);
    lstPaths->setEnabled(existing);
    cmdBrowse->setEnabled(optNew->isChecked());
    lblFilename->setEnabled(optNew->isChecked());
    Validate();
}

// The name is trimmed for this test only: blanks alone do not pass, but GetName returns the text
// as typed.
void TfrmNewXRefSet::Validate()
{
    const bool file = (optExisting->isChecked() && lstPaths->currentRow() >= 0)
                      || (optNew->isChecked() && !FNewPath.isEmpty());
    const bool content = optNewSet->isChecked() || (optCopySet->isChecked() && cmbSets->currentIndex() >= 0);
    cmdOK->setEnabled(!txtName->text().trimmed().isEmpty() && file && content);
}

void TfrmNewXRefSet::cmdBrowseClick()
{
    QFileDialog dlg(this, QString(), GetUserDataFolder(),
                    _rcw(u"rc_xrefs_files"_s) + u" (*.xrefs.qvm)"_s);
    dlg.setObjectName(u"dlg"_s);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the reader type the name of a file that does not exist yet.
    dlg.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix: "mine" becomes "mine.xrefs.qvm".
    dlg.setDefaultSuffix(u"xrefs.qvm"_s);
    // The set joins a file that exists: no question about replacing it.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancel leaves the earlier choice of file as it was.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    FileChosen(dlg.selectedFiles().first());
}

void TfrmNewXRefSet::FileChosen(const QString& path)
{
    // The folder must exist; the file itself need not.
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists())
        return;
    for (int r = 0; r < lstPaths->count(); ++r)
        if (TUserDataManager::SameFile(lstPaths->item(r)->text(), path)) {
            lstPaths->setCurrentRow(r);
            optExisting->setChecked(true);
            // Needed for the case that optExisting was checked already and emits no signal.
            FileKindChosen();
            return;
        }
    FNewPath = QFileInfo(path).absoluteFilePath();
    lblFilename->setText(FNewPath);
    optNew->setChecked(true);
    // After "Browse..." optNew is normally checked already, so no signal comes; without this call
    // OK would not learn of the new path.
    FileKindChosen();
}

QString TfrmNewXRefSet::GetName() const { return txtName->text(); }

QString TfrmNewXRefSet::GetPath() const
{
    if (optExisting->isChecked())
        return lstPaths->currentItem() ? lstPaths->currentItem()->text() : QString();
    return optNew->isChecked() ? FNewPath : QString();
}

TBXrefs* TfrmNewXRefSet::GetCopyFromXrefsSet() const
{
    // Null tells the caller to start with an empty set.
    if (!optCopySet->isChecked() || cmbSets->currentIndex() < 0)
        return nullptr;
    return reinterpret_cast<TBXrefs*>(cmbSets->currentData().value<quintptr>());
}
