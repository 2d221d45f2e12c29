// The main window's end of the install hand-over (qvFileRegistration.h): a
// later start with "-install" and a file sends the file here and ends.

#include "qvMainReaderForm.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFileRegistration.h"
#include "qvFolders.h"
#include "qvHandOverCalls.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvSingleInstance.h"
#include "qvVolumeManager.h"
#include "uFrmInstallModules.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

void TMainReaderForm::StartHandOverListener()
{
    if (FHandOverReceiver)
        return;
    auto receiver = std::make_unique<THandOverReceiver>([this](const THandOverRequest& request) {
        return WMCopyData(request);
    });
    const QString name = TSingleInstance::MainWindowServerName(QCoreApplication::applicationPid());
    if (receiver->Listen(name)) {
        FHandOverReceiver = std::move(receiver);
        return;
    }
    // The program runs on without it, but a file opened from the desktop
    // meanwhile would be answered "already running" and installed nowhere:
    // the reader hears of it once the window is on screen.
    const QString text = GlobalUtils::FormatSafe(_rcw(u"rc_handover_cannotlisten"_s), {name, receiver->ErrorString()});
    QTimer::singleShot(0, this, [this, text] { ShowMessageW(text, MB_OK | MB_ICONWARNING, this); });
}

bool TMainReaderForm::WMCopyData(const THandOverRequest& request)
{
    const std::optional<THandOverCall> call = DecodeHandOverCall(request);
    if (!call) {
        debug(u"Main window: a handed-over request dropped (operation %1, %2 bytes)"_s.arg(request.op, 0, 16)
                  .arg(request.payload.size()));
        return false;
    }
    ++FHandOverCalls;
    switch (call->kind) {
    case THandOverCall::Install:
        HandleFileFromInstallParm(call->path);
        break;
    case THandOverCall::GotoVerse:
        displayVerse(_VsRefArray(call->vindex), false, nullptr);
        break;
    case THandOverCall::WordLookup:
        BV_OnWordClick(nullptr, call->phrase);
        break;
    }
    return true;
}

bool TMainReaderForm::HandOverListening() const
{
    return FHandOverReceiver != nullptr;
}

void TMainReaderForm::HandleFileFromInstallParm(const QString& path)
{
    // The reader opened a file on the desktop: the window comes to the front.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    stBarMain->setText(QDir::toNativeSeparators(path));

    const bool isKnown = TFileManager::IsQVModuleFileFromExt(path) && TFileManager::GetAllFiles().contains(path);
    if (!isKnown) {
        InstallHandedOverFile(path);
        return;
    }
    if (QFileInfo(path).fileName().endsWith(u".qvm"_s, Qt::CaseInsensitive)) {
        if (TModule* md = gModules ? gModules->GetModuleFromPath(path) : nullptr) {
            FNewModuleYesToAll = false;
            AddNewModule(md, true, false);
        }
        return;
    }
    if (TFileManager::IsBibleModExt(u'.' + QFileInfo(path).suffix())) {
        if (TVolume* vol = g_volMgr ? g_volMgr->volumeFromPath(path) : nullptr)
            displayVerse(_VsRefArray(m_currentVerse.vindex), true, vol);
    }
}

void TMainReaderForm::InstallHandedOverFile(const QString& path)
{
    // The reader handed the file over (opened it on the desktop): it counts
    // as picked.
    TfrmInstallModules* window = frmInstallModules(this);
    if (window->isVisible()) {
        // The window stays in front of the raised main window, and a
        // question it has open stays in front of the window (the listing
        // may ask for a password too).
        window->raise();
        QWidget* front = QApplication::activeModalWidget();
        if (front && front != window)
            front->raise();
        (front ? front : window)->activateWindow();
        // Listed at once, or once the listing or installation under way
        // has ended.
        window->AddFileToInstallOnShow(path, TInstallOrigin::Picked);
        return;
    }
    window->AddFileToInstallOnShow(path, TInstallOrigin::Picked);
    // Shown once the sender has its answer: the window's own loop must not
    // hold the request open.
    QTimer::singleShot(0, this, [this] {
        TfrmInstallModules* w = frmInstallModules(this);
        if (!w->isVisible())
            w->exec();
    });
}

void TMainReaderForm::actInstallModulesExecute()
{
    frmInstallModules(this)->exec();
}
