// The main window's end of the install hand-over (qvFileRegistration.h): a
// later start with "-install" and a file sends the file here and ends.

#include "qvMainReaderForm.h"

#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFileRegistration.h"
#include "qvHandOverCalls.h"
#include "qvModuleManager.h"
#include "qvSingleInstance.h"
#include "qvVolumeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

using namespace Qt::StringLiterals;

void TMainReaderForm::StartHandOverListener()
{
    if (FHandOverReceiver)
        return;
    auto receiver = std::make_unique<THandOverReceiver>([this](const THandOverRequest& request) {
        return WMCopyData(request);
    });
    // Without a listener the program runs on; later starts then start anew.
    if (receiver->Listen(TSingleInstance::MainWindowServerName(QCoreApplication::applicationPid())))
        FHandOverReceiver = std::move(receiver);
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
    if (!isKnown)
        return;  // installing new files is the installer's (not here yet)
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
