#include "uFrmCustomWelcome.h"

#include "bsPolyglotUn.h"
#include "qvBookView.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleBar.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kWelcome = u"welcome"_s;

std::unique_ptr<TIniFileReader> FWelcomeIni;  // a file of its own
bool FWelcomeResolved = false;

// An INI file kept only when it has the section "welcome". The file is
// someone else's (named on the command line, or put beside the
// configuration): it is only read, never written, and opening it touches no
// file beside it, as the configuration store's own opening would (that one
// restores a "name.$$$" backup over the file).
std::unique_ptr<TIniFileReader> WelcomeFileAt(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    auto ini = std::make_unique<TIniFileReader>(path);
    return ini->SectionExists(kWelcome) ? std::move(ini) : nullptr;
}

}  // namespace

TMemIniFile* _GetWelcomeIni(TMemIniFile* config)
{
    if (!FWelcomeResolved) {
        FWelcomeResolved = true;
        FWelcomeIni = WelcomeFileAt(gWelcomeIniFileName);
        if (!FWelcomeIni && config && !config->FileName().isEmpty())
            FWelcomeIni = WelcomeFileAt(QFileInfo(config->FileName()).dir().filePath(u"welcome.ini"_s));
    }
    return FWelcomeIni ? FWelcomeIni.get() : config;
}

bool WelcomeIniIsOwnFile() { return FWelcomeIni != nullptr; }

void FreeWelcomeIni()
{
    FWelcomeIni.reset();
    FWelcomeResolved = false;
}

int CustomWelcomeInset(int size, int margin)
{
    // A margin below nothing would push the window past the one it covers.
    margin = std::max(0, margin);
    return size < 3 * margin ? size / 4 : margin;
}

TfrmCustomWelcome::TfrmCustomWelcome(QWidget* owner, TMemIniFile* config) : TQVForm(owner), FConfig(config)
{
    setObjectName(u"frmCustomWelcome"_s);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    spTB = new QLabel(u"Welcome to Quorvel"_s, this);
    spTB->setObjectName(u"spTB"_s);
    spTB->setContentsMargins(8, 4, 8, 4);
    QFont f = spTB->font();
    f.setBold(true);
    spTB->setFont(f);
    spTB->setAutoFillBackground(true);
    box->addWidget(spTB);
    mdck = new QWidget(this);
    mdck->setObjectName(u"mdck"_s);
    auto* dockBox = new QVBoxLayout(mdck);
    dockBox->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mdck, 1);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(8, 3, 8, 3);
    chkShowOnStartup = new QCheckBox(u"Show this welcome screen on startup"_s, this);
    chkShowOnStartup->setObjectName(u"chkShowOnStartup"_s);
    lblClose = new QLabel(u"Close and continue"_s, this);
    lblClose->setObjectName(u"lblClose"_s);
    lblClose->setCursor(Qt::PointingHandCursor);
    lblClose->installEventFilter(this);
    status->addWidget(chkShowOnStartup);
    status->addStretch(1);
    status->addWidget(lblClose);
    box->addLayout(status);

    polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

TfrmCustomWelcome::~TfrmCustomWelcome() = default;

void TfrmCustomWelcome::InitializeBookView(TFmBookView* bv, TModule* md, int tid)
{
    TMemIniFile* ini = _GetWelcomeIni(FConfig);
    const bool showToc = ini && ini->ReadBool(kWelcome, u"bkv.show.toc"_s, false);
    if (ini)
        bv->LoadSettings(ini, kWelcome);
    if (bv->dckPnlBookContents) {
        // The contents panel shows no caption, docked or not.
        bv->dckPnlBookContents->setTitleBarWidget(new QWidget(bv->dckPnlBookContents));
        if (!showToc)
            bv->dckPnlBookContents->hide();
    }
    if (bv->tlbxModules)
        bv->tlbxModules->hide();
    if (bv->cmdEditModule)
        bv->cmdEditModule->menuAction()->setVisible(false);
    for (QAction* a : {bv->cmdNewWindow, bv->cmdLink})
        if (a)
            a->setVisible(false);
    if (qobject_cast<QWidget*>(bv->parent()) != mdck)
        bv->setParent(mdck);
    mdck->layout()->addWidget(bv);
    bv->DisplayTopic(tid, md, true);

    QString caption = ini ? ini->ReadString(kWelcome, u"title"_s, md->GetTopicSubject(tid)) : md->GetTopicSubject(tid);
    if (caption.isEmpty())
        caption = md->Title();
    spTB->setText(caption);
    setWindowTitle(caption);

    const int xm = CustomWelcomeInset(width(), ini ? ini->ReadInteger(kWelcome, u"xmargin"_s, 100) : 100);
    const int ym = CustomWelcomeInset(height(), ini ? ini->ReadInteger(kWelcome, u"ymargin"_s, 50) : 50);
    // Kept inside the window it covers (the main window, on the screen): a
    // modal window partly off the screen could not be closed.
    setGeometry(x() + xm, y() + ym, width() - 2 * xm, height() - 2 * ym);

    if (bv->tlbxMain)
        bv->tlbxMain->setVisible(ini && ini->ReadBool(kWelcome, u"show.modules.toolbar"_s, false));
    const bool mayCheck = !ini || ini->ReadBool(kWelcome, u"show.on.startup.checked"_s, true);
    chkShowOnStartup->setChecked(mayCheck && !(FConfig && FConfig->ReadBool(kWelcome, u"hide"_s, false)));
}

void TfrmCustomWelcome::lblCloseClick() { close(); }

void TfrmCustomWelcome::hideEvent(QHideEvent* e)
{
    if (FConfig && !e->spontaneous())
        FConfig->WriteBool(kWelcome, u"hide"_s, !chkShowOnStartup->isChecked());
    TQVForm::hideEvent(e);
}

bool TfrmCustomWelcome::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lblClose && e->type() == QEvent::MouseButtonPress) {
        lblCloseClick();
        return true;
    }
    return TQVForm::eventFilter(watched, e);
}
