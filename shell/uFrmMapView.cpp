#include "uFrmMapView.h"

#include "qvDebug.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvRvBookUtil.h"
#include "uFmMapView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolBar>

using namespace Qt::StringLiterals;

TfrmMapView* frmMapView = nullptr;

TfrmMapView::TfrmMapView(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"frmMapView"_s);
    setWindowTitle(u"Graphics viewer"_s);
    // A window of its own, with its own taskbar button, also when a parent
    // owns it.
    setWindowFlag(Qt::Window, true);
    // The program ends with its main window, whether this one is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(800, 600);

    fmMapView = new TfmMapView(this);
    setCentralWidget(fmMapView);

    FToolBar = addToolBar(u"Graphics viewer"_s);
    FToolBar->setObjectName(u"tbMapView"_s);
    FToolBar->setMovable(false);
    auto action = [this](const char* name, const QString& caption, const QString& themeIcon,
                         const QList<QKeySequence>& keys, auto slot) {
        auto* a = new QAction(QIcon::fromTheme(themeIcon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    cmdPrevImage = action("cmdPrevImage", u"Previous Image"_s, u"go-previous"_s, {QKeySequence(Qt::Key_PageUp)},
                          [this] { cmdNextPrevImageClick(false); });
    cmdNextImage = action("cmdNextImage", u"Next Image"_s, u"go-next"_s, {QKeySequence(Qt::Key_PageDown)},
                          [this] { cmdNextPrevImageClick(true); });
    cmdZoomOut = action("cmdZoomOut", u"Zoom out"_s, u"zoom-out"_s,
                        {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)},
                        [this] { fmMapView->ZoomOut(); });
    cmdZoomIn = action("cmdZoomIn", u"Zoom in"_s, u"zoom-in"_s,
                       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(QKeySequence::ZoomIn)},
                       [this] { fmMapView->ZoomIn(); });
    cmdZoomIn->setToolTip(u"Zoom in - Hold down the CTRL key and use the mouse wheel to quickly zoom in/out"_s);
    cmdZoom100 = action("cmdZoom100", u"Actual view"_s, u"zoom-original"_s, {QKeySequence(Qt::Key_0)},
                        [this] { fmMapView->Zoom100(); });
    cmdZoomPage = action("cmdZoomPage", u"Fit to page"_s, u"zoom-fit-best"_s, {}, [this] { fmMapView->ZoomFit(); });
    cmdZoomPage->setCheckable(true);
    cmdCopy = action("cmdCopy", u"Copy"_s, u"edit-copy"_s, {QKeySequence(QKeySequence::Copy)},
                     [this] { cmdCopyClick(); });
    cmdSave = action("cmdSave", u"Save as PNG..."_s, u"document-save-as"_s, {QKeySequence(QKeySequence::Save)},
                     [this] { cmdSaveClick(); });
    cmdClose = action("cmdClose", u"Close"_s, u"window-close"_s, {QKeySequence(Qt::Key_Escape)}, [this] { close(); });
    for (QAction* a : {cmdPrevImage, cmdNextImage})
        FToolBar->addAction(a);
    FToolBar->addSeparator();
    for (QAction* a : {cmdZoomOut, cmdZoomIn, cmdZoom100, cmdZoomPage})
        FToolBar->addAction(a);
    FToolBar->addSeparator();
    for (QAction* a : {cmdCopy, cmdSave})
        FToolBar->addAction(a);
    FToolBar->addSeparator();
    FToolBar->addAction(cmdClose);

    connect(fmMapView, &TfmMapView::ZoomChanged, this, &TfrmMapView::UpdateZoomChecks);
    FindModule = [](const QString& id) { return gModules ? gModules->GetModule(id, mtNone, true) : nullptr; };
    EnableDisableNextPrevButtons();
    UpdateZoomChecks();
    UpdateTitle();
}

TfrmMapView* TfrmMapView::CreateIfNeeded()
{
    if (!frmMapView)
        frmMapView = new TfrmMapView();
    return frmMapView;
}

void TfrmMapView::ViewPicture(const QImage& picture, TModule* md, int topicId, int pictureIndex)
{
    TfrmMapView* w = CreateIfNeeded();
    w->SetGraphic(picture);
    w->SetGraphicModuleContext(md, topicId, pictureIndex);
    w->ShowAndRestore();
}

bool TfrmMapView::CurrentPicture(QString& modId, int& topicId, int& pictureIndex)
{
    if (!frmMapView || !frmMapView->isVisible())
        return false;
    frmMapView->GetGraphicModuleContext(modId, topicId, pictureIndex);
    return !modId.isEmpty() && topicId > 0;
}

void TfrmMapView::SetGraphic(const QImage& picture)
{
    fmMapView->SetGraphic(picture);
    cmdCopy->setEnabled(!picture.isNull());
    cmdSave->setEnabled(!picture.isNull());
}

void TfrmMapView::SetGraphicModuleContext(TModule* md, int topicId, int pictureIndex)
{
    FMod = md ? md->ModuleID() : QString();
    FTid = topicId;
    FGrIdx = pictureIndex;
    UpdateTitle();
    EnableDisableNextPrevButtons();
}

void TfrmMapView::GetGraphicModuleContext(QString& modId, int& topicId, int& pictureIndex) const
{
    modId = FMod;
    topicId = FTid;
    pictureIndex = FGrIdx;
}

void TfrmMapView::ShowAndRestore()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

TModule* TfrmMapView::Module() const
{
    if (FMod.isEmpty() || !FindModule)
        return nullptr;
    return FindModule(FMod);
}

bool TfrmMapView::cmdNextPrevImageClick(bool next)
{
    TModule* md = Module();
    if (!md || FTid <= 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int tid = FTid, idx = FGrIdx;
    const std::optional<QImage> picture = RvBookUtil::GetNextPrevGraphic(md, next, true, tid, idx);
    QApplication::restoreOverrideCursor();
    if (!picture)
        return false;
    SetGraphic(*picture);
    SetGraphicModuleContext(md, tid, idx);
    return true;
}

void TfrmMapView::EnableDisableNextPrevButtons()
{
    TModule* md = Module();
    for (const bool next : {false, true}) {
        // A dry run of the step on copies: is there a picture that way?
        int tid = FTid, idx = FGrIdx;
        const bool can = md && FTid > 0 && RvBookUtil::GetNextPrevGraphic(md, next, false, tid, idx).has_value();
        (next ? cmdNextImage : cmdPrevImage)->setEnabled(can);
    }
}

void TfrmMapView::UpdateTitle()
{
    TModule* md = Module();
    if (!md) {
        setWindowTitle(u"Graphics viewer"_s);
        return;
    }
    setWindowTitle(u"%1: %2 (#%3)"_s.arg(md->Abbrev(), md->GetTopicSubject(FTid)).arg(FGrIdx));
}

void TfrmMapView::UpdateZoomChecks()
{
    cmdZoomPage->setChecked(fmMapView->ZoomMode() == TMapZoomMode::mzmFit);
}

void TfrmMapView::cmdCopyClick()
{
    if (!fmMapView->Graphic().isNull())
        QApplication::clipboard()->setImage(fmMapView->Graphic());
}

bool TfrmMapView::cmdSaveClick()
{
    const QImage picture = fmMapView->Graphic();
    if (picture.isNull())
        return false;
    // A name the reader recognises: the topic's subject and the picture's
    // place, without characters a file name cannot hold.
    QString suggested;
    if (TModule* md = Module())
        suggested = u"%1 %2"_s.arg(md->GetTopicSubject(FTid)).arg(FGrIdx).trimmed();
    suggested.replace(QRegularExpression(u"[\\\\/:*?\"<>|\\x00-\\x1f]"_s), u"_"_s);
    if (suggested.isEmpty())
        suggested = u"picture"_s;
    suggested += u".png"_s;
    QString path = AskSaveFileName
                       ? AskSaveFileName(this, suggested)
                       : QFileDialog::getSaveFileName(this, u"Save Picture As"_s,
                                                      QDir::home().filePath(suggested), u"PNG pictures (*.png)"_s);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".png"_s;
    // The old file stays as it was unless the new one is written whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !picture.save(&f, "PNG") || !f.commit()) {
        const QString why = f.errorString();
        f.cancelWriting();
        debug(u"Graphics viewer: saving %1 failed: %2"_s.arg(path, why));
        ShowMessageW(u"The picture could not be saved to\n%1\n\n%2"_s.arg(QDir::toNativeSeparators(path), why),
                     MB_OK | MB_ICONWARNING, this);
        return false;
    }
    return true;
}
