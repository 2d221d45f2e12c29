#include "uFrmInstallModules.h"

TfrmInstallModules::TfrmInstallModules(QWidget* parent) : QDialog(parent) {}
TfrmInstallModules::~TfrmInstallModules() = default;
void TfrmInstallModules::AddFileToInstallOnShow(const QString&, TInstallOrigin) {}
void TfrmInstallModules::RunInstallOnDisplay() {}
void TfrmInstallModules::ResetFiles() {}
void TfrmInstallModules::InstallFiles(const QStringList&, TInstallOrigin) {}
void TfrmInstallModules::showEvent(QShowEvent* e) { QDialog::showEvent(e); }
void TfrmInstallModules::hideEvent(QHideEvent* e) { QDialog::hideEvent(e); }
void TfrmInstallModules::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }
void TfrmInstallModules::dragEnterEvent(QDragEnterEvent*) {}
void TfrmInstallModules::dropEvent(QDropEvent*) {}
void TfrmInstallModules::ListQueued() {}
void TfrmInstallModules::ClearList() {}
void TfrmInstallModules::lstFilesClickCheck() {}
void TfrmInstallModules::cmdBrowseClick() {}
void TfrmInstallModules::cmdDownloadClick() {}
void TfrmInstallModules::cmdInstallSelectedClick() {}
TfrmInstallModules* frmInstallModules(QWidget*) { return nullptr; }
bool frmInstallModulesExists() { return false; }
