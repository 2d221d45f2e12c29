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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    const QString title = _rcw(u"rc_app_message_title"_s);
    // Archives need the unpacking of the install window, which this
    // program does not have.
    if (!TFileManager::IsQVModuleFileFromExt(path)) {
        FLastInstallText = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_unknowntype"_s), {path});
        MessageBoxW(this, FLastInstallText, title, MB_OK | MB_ICONERROR);
        return;
    }
    // A book module that cannot be read is bad input, dropped as a bad
    // request is.
    const bool bookModule = QFileInfo(path).fileName().endsWith(u".qvm"_s, Qt::CaseInsensitive);
    if (bookModule) {
        try {
            CheckModuleFile(path);
        } catch (const std::exception& e) {
            debug(u"Install: %1 not installed: %2"_s.arg(path, QString::fromUtf8(e.what())));
            return;
        }
    }
    const QString target = ModuleInstallTarget(path, GetCommonModulesFolder());
    if (QFileInfo::exists(target)) {
        // A file in use is replaced at the next start, after a Yes.
        QString ask = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_targetexists"_s), {target, target, u".backup"_s});
        if (!TFileManager::IsBibleModExt(u'.' + QFileInfo(target).suffix()))
            ask += _rcw(u"rc_instmod_targetexists_warning"_s);
        FLastInstallText = ask;
        if (MessageBoxW(this, ask, title, MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        if (!QueueInstallReplacement(target, path)) {
            FLastInstallText = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_copyfailed"_s), {QFileInfo(target).fileName()});
            MessageBoxW(this, FLastInstallText, title, MB_OK | MB_ICONERROR);
            return;
        }
        FLastInstallText = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_instsuccess"_s), {u"1"_s}) +
                           _rcw(u"rc_instmod_instsuccess_more"_s);
        MessageBoxW(this, FLastInstallText, title, MB_OK | MB_ICONINFORMATION);
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(path, target)) {
        FLastInstallText = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_copyfailed"_s), {QFileInfo(target).fileName()});
        MessageBoxW(this, FLastInstallText, title, MB_OK | MB_ICONERROR);
        return;
    }
    debug(u"Install: %1 copied to %2"_s.arg(path, target));
    TFileManager::AddFileToKnownFiles(target);
    // A book module is opened and placed at once; the other kinds are read
    // at the next start.
    if (bookModule && gModules) {
        try {
            if (std::unique_ptr<TModule> opened = OpenModule(target)) {
                TModule* md = opened.get();
                gModules->AddNewModule(std::move(opened));
                FNewModuleYesToAll = false;
                FLastInstallText.clear();
                AddNewModule(md, false, true);
                return;
            }
        } catch (const std::exception& e) {
            debug(u"Install: "_s + QString::fromUtf8(e.what()));
        }
    }
    FLastInstallText = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_instsuccess"_s), {u"1"_s});
    MessageBoxW(this, FLastInstallText, title, MB_OK | MB_ICONINFORMATION);
}
