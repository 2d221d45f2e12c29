/*
 * Runs the picture viewer window: a toolbar around a TfmMapView, which holds the picture, its
 * scale and its zoom mode. A picture comes in through ViewPicture, which fills the one shared
 * window, records the module, topic and picture index it belongs to and brings the window to the
 * front; the previous and next commands step on from that record. Zoom requests from buttons, list
 * and typed text meet in cmbZoomSelect, and the view answers with ZoomChanged, from which
 * UpdateZoomChecks refreshes the controls. Settings are read once in the constructor and written
 * on each close and in the destructor.
 */
#include "uFrmMapView.h"

#include "qvDebug.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvRvBookUtil.h"
#include "uFmMapView.h"

#include "bsPolyglotUn.h"
#include "qvFormPlacement.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvSystem.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

// The one window that the static functions share; null until CreateIfNeeded makes it.
TfrmMapView* frmMapView = nullptr;

namespace {

const QString kMapViewSection = u"graphics.viewer"_s;

// A number with the label before it, for a toolbar menu.
QWidgetAction* MapViewSpinItem(QObject* parent, const QString& name, const QString& caption, QSpinBox*& spin, int lo,
                        int hi, int step)
{
    // Made without a parent because setDefaultWidget below gives it to the action, which then
    // deletes it. The spin box goes back to the caller through the reference parameter.
    auto* host = new QWidget();
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(8, 2, 8, 2);
    auto* label = new QLabel(caption, host);
    label->setObjectName(u"lbl"_s + name);
    spin = new QSpinBox(host);
    spin->setObjectName(name);
    spin->setRange(lo, hi);
    spin->setSingleStep(step);
    label->setBuddy(spin);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(spin);
    auto* action = new QWidgetAction(parent);
    action->setDefaultWidget(host);
    return action;
}

}  // namespace

// The order matters: the controls are built first, then filled from the view's own values, then
// translated, and the stored settings come last because they act on all of these. The closing
// calls bring buttons, zoom box and status bar into line with a window that has no picture yet.
TfrmMapView::TfrmMapView(QWidget* parent, TMemIniFile* ini) : QMainWindow(parent), FIni(ini)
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
    lblMain = new QLabel(this);
    lblMain->setObjectName(u"lblMain"_s);
    // The label shows a topic subject taken from a module; as plain text, any markup in it appears
    // literally.
    lblMain->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(lblMain, 1);

    FToolBar = addToolBar(u"Graphics viewer"_s);
    FToolBar->setObjectName(u"tbMapView"_s);
    FToolBar->setMovable(false);
    // Makes a command of the window. The slots run on triggered, which a user's click or shortcut
    // emits but setChecked does not, so code that checks a command must also tell the view.
    auto action = [this](const char* name, const QString& caption, const QString& themeIcon,
                         const QList<QKeySequence>& keys, auto slot) {
        auto* a = new QAction(QIcon::fromTheme(themeIcon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        // Added to the window itself, so that the shortcut works without depending on the action's
        // place in the toolbar or a menu.
        addAction(a);
        return a;
    };
    cmdPrevImage = action("cmdPrevImage", u"Previous Image"_s, u"go-previous"_s, {QKeySequence(Qt::Key_PageUp)},
                          [this] { cmdNextPrevImageClick(false); });
    cmdNextImage = action("cmdNextImage", u"Next Image"_s, u"go-next"_s, {QKeySequence(Qt::Key_PageDown)},
                          [this] { cmdNextPrevImageClick(true); });
    cmdZoomOut = action("cmdZoomOut", u"Zoom out"_s, u"zoom-out"_s,
                        {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)},
                        [this] { cmdZoomClick(cmdZoomOut); });
    cmdZoomIn = action("cmdZoomIn", u"Zoom in"_s, u"zoom-in"_s,
                       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(QKeySequence::ZoomIn)},
                       [this] { cmdZoomClick(cmdZoomIn); });
    cmdZoomIn->setToolTip(u"Zoom in - Hold down the CTRL key and use the mouse wheel to quickly zoom in/out"_s);
    cmdZoom100 = action("cmdZoom100", u"Actual view"_s, u"zoom-original"_s, {QKeySequence(Qt::Key_0)},
                        [this] { cmdZoomClick(cmdZoom100); });
    cmdZoomWidth = action("cmdZoomWidth", u"Fit width"_s, u"zoom-fit-width"_s, {},
                          [this] { cmdZoomClick(cmdZoomWidth); });
    cmdZoomHeight = action("cmdZoomHeight", u"Fit height"_s, u"zoom-fit-height"_s, {},
                           [this] { cmdZoomClick(cmdZoomHeight); });
    cmdZoomPage = action("cmdZoomPage", u"Fit to page"_s, u"zoom-fit-best"_s, {},
                         [this] { cmdZoomClick(cmdZoomPage); });
    auto* fits = new QActionGroup(this);
    // At most one fit is checked, and none while a percentage is in use, so the group must allow
    // an empty choice.
    fits->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* a : {cmdZoomWidth, cmdZoomHeight, cmdZoomPage}) {
        a->setCheckable(true);
        fits->addAction(a);
    }

    cmbZoom = new QComboBox(this);
    cmbZoom->setObjectName(u"cmbZoom"_s);
    cmbZoom->setEditable(true);
    // Enter on typed text must not add an item, since other methods address the items by position.
    cmbZoom->setInsertPolicy(QComboBox::NoInsert);
    // Positions count here: the seven percentages are items 0 to 6, and the fits added next are 7
    // (width), 8 (height) and 9 (page). Retranslated, UpdateZoomChecks, cmbZoomSelect and
    // cmdZoomClick use these numbers, so a percentage added or removed means changing them all.
    cmbZoom->addItems({u"25%"_s, u"50%"_s, u"100%"_s, u"150%"_s, u"200%"_s, u"300%"_s, u"500%"_s});
    cmbZoom->addItems({cmdZoomWidth->text(), cmdZoomHeight->text(), cmdZoomPage->text()});
    cmbZoom->setMinimumContentsLength(6);
    cmbZoom->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated reports a choice made by the user, not setCurrentIndex from code. Enter in the
    // edit field passes -1, which stands for the text as typed.
    connect(cmbZoom, &QComboBox::activated, this, &TfrmMapView::cmbZoomSelect);
    connect(cmbZoom->lineEdit(), &QLineEdit::returnPressed, this, [this] { cmbZoomSelect(-1); });

    cmdThumb = action("cmdThumb", u"Show/hide thumbnail"_s, u"view-preview"_s, {},
                      [this] { fmMapView->SetThumbEnabled(cmdThumb->isChecked()); });
    cmdThumb->setCheckable(true);
    auto* thumbMenu = new QMenu(this);
    thumbMenu->addAction(MapViewSpinItem(thumbMenu, u"spinThumbSize"_s, u"Size:"_s, spinThumbSize, 40, 500, 10));
    thumbMenu->addAction(MapViewSpinItem(thumbMenu, u"spinAlpha"_s, u"Transparency:"_s, spinAlpha, 0, 255, 5));
    cmdThumb->setMenu(thumbMenu);
    // A change of either number shows the thumbnail when it was off.
    auto thumbOn = [this] {
        if (!cmdThumb->isChecked()) {
            // setChecked does not run the command's slot, so the view is switched on separately.
            cmdThumb->setChecked(true);
            fmMapView->SetThumbEnabled(true);
        }
    };
    connect(spinThumbSize, &QSpinBox::valueChanged, this, [this, thumbOn](int v) {
        thumbOn();
        fmMapView->SetThumbSize(v);
    });
    connect(spinAlpha, &QSpinBox::valueChanged, this, [this, thumbOn](int v) {
        thumbOn();
        fmMapView->SetThumbAlpha(v);
    });

    auto* options = new QMenu(this);
    options->setObjectName(u"mnuOptions"_s);
    cmdQualityLow = action("cmdQualityLow", u"Low quality (fast redraw)"_s, QString(), {},
                           [this] { fmMapView->SetQuality(TMapQuality::Low); });
    cmdQualityGood = action("cmdQualityGood", u"Good quality (normal redraw)"_s, QString(), {},
                            [this] { fmMapView->SetQuality(TMapQuality::Good); });
    cmdQualityExcellent = action("cmdQualityExcellent", u"Excellent quality (slow redraw)"_s, QString(), {},
                                 [this] { fmMapView->SetQuality(TMapQuality::Excellent); });
    auto* qualities = new QActionGroup(this);
    for (QAction* a : {cmdQualityLow, cmdQualityGood, cmdQualityExcellent}) {
        a->setCheckable(true);
        qualities->addAction(a);
        options->addAction(a);
    }
    cmdQualityGood->setChecked(true);
    options->addSeparator();
    cmdPatternBackground = action("cmdPatternBackground", u"Pattern background"_s, QString(), {},
                                  [this] { fmMapView->SetPatternBackground(cmdPatternBackground->isChecked()); });
    cmdPatternBackground->setCheckable(true);
    cmdPatternBackground->setChecked(true);
    cmdOnTop = action("cmdOnTop", u"Always on top"_s, QString(), {}, [this] { SetOnTop(cmdOnTop->isChecked()); });
    cmdOnTop->setCheckable(true);
    options->addAction(cmdPatternBackground);
    options->addAction(cmdOnTop);
    mnuOptions = new QToolButton(this);
    mnuOptions->setObjectName(u"Options"_s);
    mnuOptions->setText(u"Options"_s);
    mnuOptions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mnuOptions->setPopupMode(QToolButton::InstantPopup);
    mnuOptions->setMenu(options);

    cmdCopy = action("cmdCopy", u"Copy"_s, u"edit-copy"_s, {QKeySequence(QKeySequence::Copy)},
                     [this] { cmdCopyClick(); });
    cmdSave = action("cmdSave", u"Save as PNG..."_s, u"document-save-as"_s, {QKeySequence(QKeySequence::Save)},
                     [this] { cmdSaveClick(); });
    cmdClose = action("cmdClose", u"Close"_s, u"window-close"_s, {QKeySequence(Qt::Key_Escape)}, [this] { close(); });
    for (QAction* a : {cmdPrevImage, cmdNextImage})
        FToolBar->addAction(a);
    FToolBar->addSeparator();
    for (QAction* a : {cmdZoomOut, cmdZoomIn, cmdZoom100, cmdZoomWidth, cmdZoomHeight, cmdZoomPage})
        FToolBar->addAction(a);
    FToolBar->addWidget(cmbZoom);
    FToolBar->addSeparator();
    FToolBar->addAction(cmdThumb);
    // The button itself toggles the thumbnail, and a separate arrow beside it opens the menu with
    // size and transparency.
    if (auto* b = qobject_cast<QToolButton*>(FToolBar->widgetForAction(cmdThumb)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    FToolBar->addWidget(mnuOptions);
    FToolBar->addSeparator();
    for (QAction* a : {cmdCopy, cmdSave})
        FToolBar->addAction(a);
    FToolBar->addSeparator();
    FToolBar->addAction(cmdClose);

    // Connected before the settings are loaded, so zoom changes made while loading already reach
    // the controls.
    connect(fmMapView, &TfmMapView::ZoomChanged, this, &TfrmMapView::UpdateZoomChecks);
    // The default lookup asks the global module manager and gives null while there is none. It is
    // held in a member, so another lookup can take its place.
    FindModule = [](const QString& id) { return gModules ? gModules->GetModule(id, mtNone, true) : nullptr; };

    {
        // The spin boxes show what the view starts with, quietly.
        const QSignalBlocker b1(spinThumbSize), b2(spinAlpha);
        // Unblocked, valueChanged would run thumbOn and switch the thumbnail on in a view that
        // starts with it off.
        spinThumbSize->setValue(fmMapView->ThumbSize());
        spinAlpha->setValue(fmMapView->ThumbAlpha());
    }
    cmdThumb->setChecked(fmMapView->ThumbEnabled());
    if (g_polMgr) {
        FTranslator = new TbsPolyglotTranslator(this);
        // Set before the first Translate call, because the zoom box holds copies of the fit
        // captions that Retranslated has to renew.
        FTranslator->AfterTranslate = [this] { Retranslated(); };
        FTranslator->SetManager(g_polMgr);
        FTranslator->Translate();
    }
    if (FIni) {
        LoadSettings(FIni, kMapViewSection);
        LoadFormPosition(this, FIni, kMapViewSection, true);
    }
    EnableDisableNextPrevButtons();
    UpdateZoomChecks();
    UpdateTitle();
}

// The settings object has to outlive this window. The controls that SaveSettings reads still exist
// here, as QWidget deletes its children after this body has run.
TfrmMapView::~TfrmMapView()
{
    if (FIni) {
        SaveSettings(FIni, kMapViewSection);
        SaveFormPosition(this, FIni, kMapViewSection);
    }
}

void TfrmMapView::closeEvent(QCloseEvent* e)
{
    // Kept at once: the window stays for the run, hidden.
    if (FIni) {
        SaveSettings(FIni, kMapViewSection);
        SaveFormPosition(this, FIni, kMapViewSection);
    }
    QMainWindow::closeEvent(e);
}

void TfrmMapView::Retranslated()
{
    // The last three items of the zoom box are the fit commands.
    const QSignalBlocker block(cmbZoom);
    // Changing the text of the current item also changes the edit field, so the text shown there
    // is kept and put back afterwards.
    const QString text = cmbZoom->currentText();
    const QString fits[] = {cmdZoomWidth->text(), cmdZoomHeight->text(), cmdZoomPage->text()};
    for (int i = 0; i < 3; ++i)
        cmbZoom->setItemText(7 + i, fits[i]);
    cmbZoom->setEditText(text);
    // The box is only about six characters wide; its drop-down list is widened to the longest item
    // plus 40 pixels so that the fit captions can be read.
    int widest = 0;
    for (int i = 0; i < cmbZoom->count(); ++i)
        widest = std::max(widest, cmbZoom->fontMetrics().horizontalAdvance(cmbZoom->itemText(i)));
    cmbZoom->view()->setMinimumWidth(widest + 40);
    // This is the object name Qt gives the toolbar's own button for items that do not fit. It is
    // not one of the window's commands, so its hint is set by hand.
    for (QToolButton* b : FToolBar->findChildren<QToolButton*>(u"qt_toolbar_ext_button"_s, Qt::FindDirectChildrenOnly))
        b->setToolTip(_rcw(u"rc_morebuttons_hint"_s));
}

void TfrmMapView::SetOnTop(bool on)
{
    // Read before the flag changes, since that change hides the window. A window that was hidden,
    // as during LoadSettings in the constructor, stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides the window.
    if (visible)
        show();
}

// Made without a parent and kept in frmMapView for later calls. If no settings source is set, the
// window gets null and neither loads nor saves anything.
TfrmMapView* TfrmMapView::CreateIfNeeded()
{
    if (!frmMapView)
        frmMapView = new TfrmMapView(nullptr, SettingsIni ? SettingsIni() : nullptr);
    return frmMapView;
}

// The picture goes in before its context, and the window is shown last, so it appears with
// matching title and buttons. With a null md the picture is still shown, but the status bar stays
// empty and both step buttons are off.
void TfrmMapView::ViewPicture(const QImage& picture, TModule* md, int topicId, int pictureIndex)
{
    TfrmMapView* w = CreateIfNeeded();
    w->SetGraphic(picture);
    w->SetGraphicModuleContext(md, topicId, pictureIndex);
    w->ShowAndRestore();
}

// With no visible window the output arguments are left untouched. With a visible window they are
// filled even when the result is false because the picture belongs to no module or topic. A
// minimised window still counts as visible.
bool TfrmMapView::CurrentPicture(QString& modId, int& topicId, int& pictureIndex)
{
    if (!frmMapView || !frmMapView->isVisible())
        return false;
    frmMapView->GetGraphicModuleContext(modId, topicId, pictureIndex);
    return !modId.isEmpty() && topicId > 0;
}

// Does not touch the module context; a caller that changes the picture sets the context right
// after it.
void TfrmMapView::SetGraphic(const QImage& picture)
{
    fmMapView->SetGraphic(picture);
    cmdCopy->setEnabled(!picture.isNull());
    cmdSave->setEnabled(!picture.isNull());
}

void TfrmMapView::SetGraphicModuleContext(TModule* md, int topicId, int pictureIndex)
{
    // The id is kept instead of the pointer, so each use looks the module up again and gets what
    // the lookup returns at that time.
    FMod = md ? md->ModuleID() : QString();
    FTid = topicId;
    FGrIdx = pictureIndex;
    // Both calls read the three fields above, so they come after the assignments.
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
    // Clears just the minimised bit, so a window that was maximised comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Null means no context or a failed lookup; callers have to test for it each time.
TModule* TfrmMapView::Module() const
{
    if (FMod.isEmpty() || !FindModule)
        return nullptr;
    return FindModule(FMod);
}

// Returns true only when another picture was found and is now shown. Without a module or a topic
// id above 0 there is no place to step from.
bool TfrmMapView::cmdNextPrevImageClick(bool next)
{
    TModule* md = Module();
    if (!md || FTid <= 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The search moves these copies. If it finds nothing, FTid and FGrIdx still describe the
    // picture on display.
    int tid = FTid, idx = FGrIdx;
    const std::optional<QImage> picture = RvBookUtil::GetNextPrevGraphic(md, next, true, tid, idx);
    // Restored before the early return below, or the wait cursor would stay after a search without
    // a result.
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
        // Without a module or a topic id above 0 the test stops before the search, and both
        // buttons go off.
        const bool can = md && FTid > 0 && RvBookUtil::GetNextPrevGraphic(md, next, false, tid, idx).has_value();
        (next ? cmdNextImage : cmdPrevImage)->setEnabled(can);
    }
}

QString TfrmMapView::StatusText() const { return lblMain->text(); }

// Writes the status bar label and leaves the window's caption alone. Abbreviation KJV, subject
// Jerusalem and picture index 2 give "KJV: Jerusalem (#2)"; without a module the label is empty.
void TfrmMapView::UpdateTitle()
{
    TModule* md = Module();
    lblMain->setText(md ? u"%1: %2 (#%3)"_s.arg(md->Abbrev(), md->GetTopicSubject(FTid)).arg(FGrIdx) : QString());
}

void TfrmMapView::UpdateZoomChecks()
{
    // The view is the source and the controls follow it. Checking the actions here does not
    // trigger them, so this cannot run back into cmdZoomClick.
    const TMapZoomMode mode = fmMapView->ZoomMode();
    cmdZoomWidth->setChecked(mode == TMapZoomMode::mzmWidth);
    cmdZoomHeight->setChecked(mode == TMapZoomMode::mzmHeight);
    cmdZoomPage->setChecked(mode == TMapZoomMode::mzmFit);
    // The box shows the scale in use, whatever chose it.
    const QSignalBlocker block(cmbZoom);
    // The sum below needs the fit modes to be numbered 1 to 3 in the order width, height, page,
    // which gives items 7 to 9.
    if (mode == TMapZoomMode::mzmDefault)
        cmbZoom->setCurrentIndex(-1);
    else
        cmbZoom->setCurrentIndex(6 + int(mode));
    // Comes after setCurrentIndex, which puts the item's own text into the field. A page fit at
    // scale 0.374 thus reads "37%" instead of the caption.
    if (!fmMapView->Graphic().isNull())
        cmbZoom->setEditText(u"%1%"_s.arg(qint64(std::nearbyint(fmMapView->Scale() * 100))));
}

namespace {

// The box's text as a whole percentage, without a trailing "%".
std::optional<int> MapViewBoxPercent(QString text)
{
    // " 150 % " becomes "150 %", then "150 " without the sign, and the second trim lets it convert
    // to 150. Text such as "12.5%" or a fit caption gives no value.
    text = text.trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

// Takes an item's position, or a negative number to use the text in the box. Buttons and stored
// settings use the second form too: they write a text and pass -1, so they get the same parsing
// and limits as typing.
void TfrmMapView::cmbZoomSelect(int index)
{
    if (index < 0) {
        // Typed: the name of an item counts as that item.
        index = cmbZoom->findText(cmbZoom->currentText().trimmed(), Qt::MatchFixedString);
    }
    // The positions are those set up in the constructor. Items 0 to 6, and typed text that matches
    // no item, go on to the percentage below.
    switch (index) {
    case 7:
        fmMapView->SetZoomMode(TMapZoomMode::mzmWidth);
        return;
    case 8:
        fmMapView->SetZoomMode(TMapZoomMode::mzmHeight);
        return;
    case 9:
        fmMapView->SetZoomMode(TMapZoomMode::mzmFit);
        return;
    default:
        break;
    }
    const QString text = index >= 0 ? cmbZoom->itemText(index) : cmbZoom->currentText();
    // A typed 1200 is limited to 900 and becomes scale 9.0; a typed 1 is raised to 2 and becomes
    // 0.02.
    const std::optional<int> percent = MapViewBoxPercent(text);
    if (!percent) {
        // No number: the picture keeps its size (a fit may have taken it
        // past what a typed percentage can reach); only the mode changes.
        fmMapView->SetZoomMode(TMapZoomMode::mzmDefault);
        return;
    }
    // Only what the view can show: 2 % .. 900 %.
    fmMapView->SetScale(std::clamp(*percent, 2, 900) / 100.0);
}

void TfrmMapView::cmdZoomClick(QAction* sender)
{
    if (sender == cmdZoomWidth || sender == cmdZoomHeight || sender == cmdZoomPage) {
        const int index = sender == cmdZoomWidth ? 7 : sender == cmdZoomHeight ? 8 : 9;
        // Setting the index from code does not emit activated, so cmbZoomSelect is called by hand.
        cmbZoom->setCurrentIndex(index);
        cmbZoomSelect(index);
        return;
    }
    // One step multiplies or divides by 1.25 and rounds to a whole percentage: from 100% in to
    // 125% and then 156%, or out to 80% and then 64%. A step in from 800% writes 1000%, which
    // cmbZoomSelect limits to 900%.
    const double scale = fmMapView->Scale();
    const QSignalBlocker block(cmbZoom);
    // This also empties the edit field. When no branch below applies, as for zooming in at scale 9
    // or out at 0.05, the field stays empty, and cmbZoomSelect then keeps the picture's size.
    cmbZoom->setCurrentIndex(-1);
    if (sender == cmdZoom100)
        cmbZoom->setEditText(u"100%"_s);
    else if (sender == cmdZoomIn && scale < 9)
        cmbZoom->setEditText(u"%1%"_s.arg(qint64(std::nearbyint(scale * 100 * 1.25))));
    else if (sender == cmdZoomOut && scale > 0.05)
        cmbZoom->setEditText(u"%1%"_s.arg(qint64(std::nearbyint(scale * 100 / 1.25))));
    cmbZoomSelect(-1);
}

void TfrmMapView::LoadSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // An exception while reading is logged and ends the loading, so the window still opens.
    // Settings already applied remain, and the later ones keep their former values.
    try {
        {
            const QSignalBlocker b1(spinThumbSize), b2(spinAlpha);
            spinThumbSize->setValue(ini->ReadInteger(section, u"thumb.size"_s, 150));
            spinAlpha->setValue(ini->ReadInteger(section, u"thumb.alpha"_s, 150));
        }
        // Taken from the spin boxes and not from the file, because they limit the number to their
        // range: a stored size of 9999 arrives as 500.
        fmMapView->SetThumbSize(spinThumbSize->value());
        fmMapView->SetThumbAlpha(spinAlpha->value());
        cmdThumb->setChecked(ini->ReadBool(section, u"thumb"_s, true));
        fmMapView->SetThumbEnabled(cmdThumb->isChecked());
        // 0 is low, 1 good and 2 excellent; another number counts as good. SaveSettings writes the
        // same numbers.
        const int quality = ini->ReadInteger(section, u"quality"_s, 1);
        QAction* q = quality == 0 ? cmdQualityLow : quality == 2 ? cmdQualityExcellent : cmdQualityGood;
        q->setChecked(true);
        fmMapView->SetQuality(quality == 0 ? TMapQuality::Low : quality == 2 ? TMapQuality::Excellent : TMapQuality::Good);
        cmdPatternBackground->setChecked(ini->ReadBool(section, u"pattern"_s, true));
        fmMapView->SetPatternBackground(cmdPatternBackground->isChecked());
        cmdOnTop->setChecked(ini->ReadBool(section, u"ontop"_s, false));
        SetOnTop(cmdOnTop->isChecked());
        // 0 means a percentage, and 1 to 3 are cast straight to a fit mode. The clamp keeps a
        // stored 7 from becoming a value outside that range.
        const int mode = std::clamp(ini->ReadInteger(section, u"zoom.mode"_s, 0), 0, 3);
        const QString perc = ini->ReadString(section, u"zoom.perc"_s, QString());
        if (mode != 0) {
            fmMapView->SetZoomMode(TMapZoomMode(mode));
        } else {
            {
                const QSignalBlocker block(cmbZoom);
                cmbZoom->setCurrentIndex(-1);
                // The number is stored without its sign: "150" becomes "150%", which cmbZoomSelect
                // matches to a list item and turns into scale 1.5. An empty entry leaves the box
                // empty and so sets the default mode without a new scale.
                cmbZoom->setEditText(perc.isEmpty() ? QString() : perc + u"%"_s);
            }
            cmbZoomSelect(-1);
        }
    } catch (const std::exception& e) {
        debug(u"Graphics viewer: settings not read: "_s + QString::fromUtf8(e.what()));
    }
}

void TfrmMapView::SaveSettings(TMemIniFile* ini, const QString& section) const
{
    if (!ini)
        return;
    ini->WriteBool(section, u"thumb"_s, cmdThumb->isChecked());
    ini->WriteInteger(section, u"thumb.size"_s, spinThumbSize->value());
    ini->WriteInteger(section, u"thumb.alpha"_s, spinAlpha->value());
    ini->WriteInteger(section, u"quality"_s,
                      cmdQualityLow->isChecked() ? 0 : cmdQualityGood->isChecked() ? 1 : 2);
    ini->WriteBool(section, u"pattern"_s, cmdPatternBackground->isChecked());
    ini->WriteBool(section, u"ontop"_s, cmdOnTop->isChecked());
    ini->WriteInteger(section, u"zoom.mode"_s, int(fmMapView->ZoomMode()));
    // When the box holds no whole number, the percentage stored earlier stays in place.
    // LoadSettings uses it only if the stored mode is 0.
    if (const std::optional<int> percent = MapViewBoxPercent(cmbZoom->currentText()))
        ini->WriteString(section, u"zoom.perc"_s, QString::number(*percent));
}

void TfrmMapView::cmdCopyClick()
{
    if (!fmMapView->Graphic().isNull())
        QApplication::clipboard()->setImage(fmMapView->Graphic());
}

// Returns true only once the file has been committed; no picture, a cancelled dialog and a failed
// write all give false.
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
    // Done before the extension is added. "Map: Egypt/Sinai 1" becomes "Map_ Egypt_Sinai 1"; an
    // empty result, as without a module, is replaced by "picture" below.
    suggested.replace(QRegularExpression(u"[\\\\/:*?\"<>|\\x00-\\x1f]"_s), u"_"_s);
    if (suggested.isEmpty())
        suggested = u"picture"_s;
    suggested += u".png"_s;
    // AskSaveFileName, when set, answers in place of the dialog. An empty path from either one
    // means cancelled.
    QString path = AskSaveFileName
                       ? AskSaveFileName(this, suggested)
                       : QFileDialog::getSaveFileName(this, u"Save Picture As"_s,
                                                      QDir::home().filePath(suggested), u"PNG pictures (*.png)"_s);
    if (path.isEmpty())
        return false;
    // "map" becomes "map.png". A name that already has a suffix is kept, and the content is PNG
    // either way.
    if (QFileInfo(path).suffix().isEmpty())
        path += u".png"_s;
    // The old file stays as it was unless the new one is written whole.
    QSaveFile f(path);
    // The steps run in this order and stop at the first failure, so nothing is committed after an
    // incomplete write.
    if (!f.open(QIODevice::WriteOnly) || !picture.save(&f, "PNG") || !GlobalUtils::CommitWhole(f)) {
        // Read before cancelWriting, which puts its own message in place of the real reason.
        const QString why = f.errorString();
        f.cancelWriting();
        debug(u"Graphics viewer: saving %1 failed: %2"_s.arg(path, why));
        ShowMessageW(u"The picture could not be saved to\n%1\n\n%2"_s.arg(QDir::toNativeSeparators(path), why),
                     MB_OK | MB_ICONWARNING, this);
        return false;
    }
    return true;
}
