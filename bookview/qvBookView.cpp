#include "qvBookView.h"
#include "qvTopicLoad.h"

#include "qvBookTopics.h"
#include "qvDebug.h"
#include "qvColorButton.h"
#include "qvDocUtils.h"
#include "qvDockManager.h"
#include "qvFormTranslator.h"
#include "qvBibleViewSettings.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvTipWindow.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleBar.h"
#include "qvModuleManager.h"
#include "qvQtColors.h"
#include "qvReaderBackground.h"
#include "qvRichViewEditEx.h"
#include "qvReaderLinks.h"
#include "qvRvBookUtil.h"
#include "qvTabsLayout.h"
#include "qvURLs.h"
#include "qvVerseParsers.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QWidgetAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kBtlPrefix = u"BTL."_s;
const QString kGeneral = u"general"_s;
const QString kDefaultCustomColors =
    u"ColorA=C0CBCA,ColorB=ADC9D1,ColorC=4E8394,ColorD=ACD0AE,ColorE=608C79,ColorF=AAB3A2,ColorG=EAE2CE,"
    u"ColorH=CCB7AA,ColorI=C07E63,ColorJ=D2C9DE,ColorK=A894C9,ColorL=7958A0,ColorM=B4C7E2,ColorN=81A2C7,"
    u"ColorO=4D678A,ColorP=C4CCCC"_s;
constexpr int kMinPpi = 10;
constexpr int kMaxPpi = 1000;
constexpr int kPpiStep = 4;
constexpr int kTopicsWidth = 152;
// The topics panel's width when the reader took hold of its splitter.
constexpr const char* kTopicsWidthAtPress = "qvTopicsWidthAtPress";

QAction* NewAction(QObject* parent, const QString& name, const QString& text)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(name);
    return a;
}

// A main window that lives inside the view, to give its toolbars and the
// topics panel a home. QMainWindow makes itself a window whatever flags it
// is given; left so, it would be an unshown window of its own and the view
// would show an empty panel. As a plain child it shows with the view.
QMainWindow* NewNestedMainWindow(QWidget* parent)
{
    auto* w = new QMainWindow(parent);
    w->setWindowFlags(Qt::Widget);
    Q_ASSERT(!w->isWindow());
    return w;
}

std::shared_ptr<TRichStyleSheet> MakeDefaultSheet()
{
    auto sheet = std::make_shared<TRichStyleSheet>();
    QTextCharFormat normal;
    normal.setFontFamilies({u"Segoe UI"_s});
    normal.setFontPointSize(10);
    sheet->setTextStyle(rvsDefaultNormal, {u"Normal"_s, true, -1, normal});
    QTextCharFormat jump = normal;
    jump.setForeground(Qt::blue);
    jump.setAnchor(true);
    sheet->addTextStyle({u"Jump"_s, true, -1, jump});
    QTextCharFormat bold = normal;
    bold.setFontWeight(QFont::Bold);
    sheet->addTextStyle({u"Normal bold"_s, true, -1, bold});
    QTextBlockFormat para;
    para.setBottomMargin(7);
    sheet->setParaStyle(rvsDefaultPara, {QString(), true, para});
    QTextBlockFormat centered;
    centered.setAlignment(Qt::AlignHCenter);
    sheet->addParaStyle({u"Centered"_s, true, centered});
    return sheet;
}

}  // namespace

TFmBookView::TFmBookView(QWidget* owner) : QWidget(owner)
{
    setObjectName(u"FmBookView"_s);
    rvsDyna = RvBookUtil::NewBookStyleSheet();
    rvsDefault = MakeDefaultSheet();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    FToolHost = NewNestedMainWindow(this);
    FToolHost->setObjectName(u"dckTop"_s);
    box->addWidget(FToolHost);

    tlbxMain = new QToolBar(u"tlbxMain"_s, FToolHost);
    tlbxMain->setObjectName(u"tlbxMain"_s);
    tlbxMain->setIconSize(QSize(16, 16));
    FToolHost->addToolBar(Qt::TopToolBarArea, tlbxMain);
    cmdHistoryPrev = NewAction(this, u"cmdHistoryPrev"_s, u"\u25C0"_s);
    cmdHistoryPrev->setToolTip(u"Go back"_s);
    cmdHistoryPrev->setEnabled(false);
    cmdHistoryNext = NewAction(this, u"cmdHistoryNext"_s, u"\u25B6"_s);
    cmdHistoryNext->setToolTip(u"Go forward"_s);
    cmdHistoryNext->setEnabled(false);
    cmdToggleEntries = NewAction(this, u"cmdToggleEntries"_s, u"\u2630"_s);
    cmdToggleEntries->setToolTip(u"Show/hide topics"_s);
    cmdToggleEntries->setCheckable(true);
    cmdToggleEntries->setChecked(true);
    cmdNewWindow = NewAction(this, u"cmdNewWindow"_s, u"+"_s);
    cmdNewWindow->setToolTip(u"Create new window"_s);
    cmdZoomIn = NewAction(this, u"cmdZoomIn"_s, u"A+"_s);
    cmdZoomIn->setToolTip(u"Increase font size"_s);
    cmdZoomOut = NewAction(this, u"cmdZoomOut"_s, u"A-"_s);
    cmdZoomOut->setToolTip(u"Decrease font size"_s);
    actClose = NewAction(this, u"actClose"_s, u"Close this view"_s);
    tlbxMain->addAction(cmdHistoryPrev);
    tlbxMain->addAction(cmdHistoryNext);
    tlbxMain->addAction(cmdToggleEntries);
    edtTopics = NewTopicBox(tlbxMain);
    edtTopics->setObjectName(u"edtTopics"_s);
    tlbxMain->addWidget(edtTopics);
    tlbxMain->addAction(cmdNewWindow);
    tlbxMain->addAction(cmdZoomIn);
    tlbxMain->addAction(cmdZoomOut);
    CreateSearchHitActions();
    tlbxMain->installEventFilter(this);
    // In a side dock of the view the buttons show images only.
    BindToolbarDisplayMode(tlbxMain, TToolbarKind::Options);

    auto* central = new QWidget(FToolHost);
    auto* cbox = new QVBoxLayout(central);
    cbox->setContentsMargins(0, 0, 0, 0);
    cbox->setSpacing(0);
    tlbxModules = new TModuleBar(central);
    cbox->addWidget(tlbxModules);
    FInnerDocks = NewNestedMainWindow(central);
    FInnerDocks->setObjectName(u"mcdckBook"_s);
    FInnerDocks->setDockOptions(QMainWindow::AnimatedDocks);
    cbox->addWidget(FInnerDocks, 1);
    FToolHost->setCentralWidget(central);

    auto* centerPnl = new QWidget(FInnerDocks);
    centerPnl->setObjectName(u"centerPnl"_s);
    auto* rbox = new QVBoxLayout(centerPnl);
    rbox->setContentsMargins(0, 0, 0, 0);
    reader = NewReader(this, centerPnl, rvsDyna);
    reader->setObjectName(u"reader"_s);
    reader->setReadOnly(true);
    reader->viewport()->installEventFilter(this);
    reader->installEventFilter(this);
    // The wait for a big topic, and the note on a topic shown only in part.
    pnlTopicBar = new QFrame(centerPnl);
    pnlTopicBar->setObjectName(u"pnlTopicBar"_s);
    pnlTopicBar->setFrameShape(QFrame::StyledPanel);
    auto* bbox = new QHBoxLayout(pnlTopicBar);
    bbox->setContentsMargins(6, 3, 6, 3);
    lblTopicBar = new QLabel(pnlTopicBar);
    lblTopicBar->setObjectName(u"lblTopicBar"_s);
    lblTopicBar->setWordWrap(true);
    bbox->addWidget(lblTopicBar, 1);
    pbTopicBar = new QProgressBar(pnlTopicBar);
    pbTopicBar->setObjectName(u"pbTopicBar"_s);
    pbTopicBar->setRange(0, 0);  // a wait of unknown length
    pbTopicBar->setMaximumWidth(120);
    pbTopicBar->setTextVisible(false);
    bbox->addWidget(pbTopicBar);
    btnTopicCancel = new QPushButton(u"Cancel"_s, pnlTopicBar);
    btnTopicCancel->setObjectName(u"btnTopicCancel"_s);
    bbox->addWidget(btnTopicCancel);
    connect(btnTopicCancel, &QPushButton::clicked, this, &TFmBookView::cmdCancelTopicLoadClick);
    pnlTopicBar->hide();
    rbox->addWidget(pnlTopicBar);
    rbox->addWidget(reader);
    FInnerDocks->setCentralWidget(centerPnl);
    // Emptying the document forgets its frame's margins.
    // Whatever empties the reader takes the place of a topic being read.
    reader->OnClear = [this](TRichViewEditEx*) {
        AbortBigPaste(false);
        CancelTopicLoad();
        ApplyReaderMargins();
    };
    ApplyReaderMargins();

    dckPnlBookContents = new QDockWidget(FInnerDocks);
    dckPnlBookContents->setObjectName(u"dckPnlBookContents"_s);
    dckPnlBookContents->setFeatures(QDockWidget::DockWidgetMovable);
    dckPnlBookContents->setAllowedAreas(Qt::AllDockWidgetAreas);
    fmTopics = new TfmBookTopics(dckPnlBookContents);
    fmTopics->AssocReader = reader;
    dckPnlBookContents->setWidget(fmTopics);
    FInnerDocks->addDockWidget(Qt::LeftDockWidgetArea, dckPnlBookContents);
    // The topics panel gets its width once the view has one to share out:
    // set now, it would be squeezed into the view's first, tiny size and
    // keep that when the view grows. The panel's own showing counts too: a
    // view built hidden gets its size before its children are shown.
    FInnerDocks->installEventFilter(this);
    // The reader's own scrolling lets go of an anchor held in sight.
    connect(reader->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        FHeldAnchor.anchor.clear();
        FPendingScroll.pos = -1;
    });
    dckPnlBookContents->installEventFilter(this);

    // The module bar's options menu: the module sets are filled on opening.
    QMenu* opts = tlbxModules->cmdOptionsMenu;
    lblLayouts = opts->addSection(u"Module sets"_s);
    lblLayouts->setObjectName(u"lblLayouts"_s);
    sepLayouts = opts->addSeparator();
    sepLayouts->setObjectName(u"sepLayouts"_s);
    cmdOrganize = opts->addAction(u"Define module sets..."_s);
    cmdOrganize->setObjectName(u"cmdOrganize"_s);
    connect(cmdOrganize, &QAction::triggered, this, &TFmBookView::cmdOrganizeClick);
    QMenu* colors = opts->addMenu(u"Reader color"_s);
    cmdReaderColorNone = colors->addAction(u"None"_s);
    cmdReaderColorSkin = colors->addAction(u"Skin color"_s);
    clrPalReader = new TColorPaletteGrid(TQvColorButton::PredefinedColors(), 8, colors);
    clrPalReader->setObjectName(u"clrPalReader"_s);
    auto* palItem = new QWidgetAction(colors);
    palItem->setDefaultWidget(clrPalReader);
    colors->addAction(palItem);
    cmdReaderColorPalette = palItem;
    cmdReaderColorOther = colors->addAction(u"Other color..."_s);
    for (QAction* a : {cmdReaderColorNone, cmdReaderColorSkin, cmdReaderColorPalette, cmdReaderColorOther})
        a->setCheckable(true);
    clrPalReader->OnChange = [this, colors](TColorPaletteGrid* p) {
        SetReaderColor(p->Color());
        CheckReaderColorItem(cmdReaderColorPalette);
        colors->close();
    };
    opts->addAction(actClose);
    connect(opts, &QMenu::aboutToShow, this, &TFmBookView::FillModuleSetsMenu);
    connect(cmdReaderColorNone, &QAction::triggered, this, [this] {
        SetReaderColor(clNone);
        CheckReaderColorItem(cmdReaderColorNone);
    });
    connect(cmdReaderColorSkin, &QAction::triggered, this, [this] {
        SetReaderColor(g_clSknWindow);
        CheckReaderColorItem(cmdReaderColorSkin);
    });
    connect(cmdReaderColorOther, &QAction::triggered, this, [this] {
        QColorDialog dlg(this);
        const QList<QColor> custom =
            CustomColorsFromText(Ini() ? Ini()->ReadString(kGeneral, u"custom.colors"_s, kDefaultCustomColors)
                                       : kDefaultCustomColors);
        for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, custom.at(i));
        if (FReaderColor != clNone)
            dlg.setCurrentColor(ToQColor(FReaderColor));
        if (dlg.exec() != QDialog::Accepted)
            return;
        SetReaderColor(FromQColor(dlg.currentColor()));
        CheckReaderColorItem(cmdReaderColorOther);
        QList<QColor> back;
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            back.append(QColorDialog::customColor(i));
        if (Ini())
            Ini()->WriteString(kGeneral, u"custom.colors"_s, CustomColorsToText(back));
    });

    CreateReadActions();
    CreatePictureActions();
    CreateReaderMouseActions();
    CreateReaderToolActions();
    auto* actToggleUser = new QAction(this);
    actToggleUser->setObjectName(u"actToggleUserModule"_s);
    actToggleUser->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    actToggleUser->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actToggleUser, &QAction::triggered, this, &TFmBookView::ToggleUserModule);
    addAction(actToggleUser);
    CreateEditActions();
    CreateTopicsTreeMenu();
    CreateExportAction();
    CreateFindLookupActions();
    CreateReaderMenuActions();
    CreateTabMenu();
    CreateViewOptions();
    FDynaTextStyles = rvsDyna->textStyleCount();
    FDynaParaStyles = rvsDyna->paraStyleCount();
    reader->viewport()->setMouseTracking(true);
    FMarkThread = std::make_unique<TMarkModulesThread>(
        this,
        [this](quint64 generation, const QList<quint64>& serials, const TMarkedStyles& styles) {
            UpdateMarkedModulesStateCB(generation, serials, styles);
        },
        NewDbMarkLookup());

    connect(tlbxModules, &TModuleBar::TabClicked, this, &TFmBookView::OnTabClick);
    tlbxModules->HintOf = [this](QAction* item) { return TabHint(item); };
    connect(fmTopics, &TfmBookTopics::TopicSelected, this, [this](int tid) {
        if (!FTreeMoveQuiet)
            DisplayTopic(tid);
    });
    connect(cmdHistoryPrev, &QAction::triggered, this, &TFmBookView::cmdHistoryPrevClick);
    connect(cmdHistoryNext, &QAction::triggered, this, &TFmBookView::cmdHistoryNextClick);
    connect(reader->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TFmBookView::HideImageButton);
    connect(reader->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        HideImageButton();
        if (FCurModule && FCurTopicID)
            FReaderCurrentVScrollPos = value;
        FireRelRefSyncEvent();
        FireMetaLinkSyncEvent();
    });
    // A change of the document (typing, a paste, a checkpoint set) may
    // bring another anchor into view; the changes of one event are tracked
    // once, when the reader has laid them out.
    connect(reader, &QTextEdit::textChanged, this, [this] {
        if (FRelRefSyncPosted)
            return;
        FRelRefSyncPosted = true;
        QMetaObject::invokeMethod(this, [this] {
            FRelRefSyncPosted = false;
            FireRelRefSyncEvent();
        }, Qt::QueuedConnection);
    });
    connect(cmdZoomIn, &QAction::triggered, this, &TFmBookView::cmdZoomInClick);
    connect(cmdZoomOut, &QAction::triggered, this, &TFmBookView::cmdZoomOutClick);
    connect(cmdNewWindow, &QAction::triggered, this, [this] { Q_EMIT OnNewWindow(this); });
    connect(actClose, &QAction::triggered, this, [this] { Q_EMIT OnCloseView(this); });
    connect(cmdToggleEntries, &QAction::toggled, dckPnlBookContents, &QWidget::setVisible);
}

TFmBookView::~TFmBookView()
{
    // A topic being read is dropped: the view never waits for it.
    CancelTopicLoad();
    // A paste under way stops; it is taken out again only where the
    // reader's words before it still wait to be stored.
    if (FBigPaste)
        AbortBigPaste(!BigPasteWordsStored());
    SaveReaderContent();
    // A copy still being made for a store is waited for (the store above
    // wrote it, unless the view had no module left to write it to).
    FBackgroundStore.reset();
    // Words of this view that could not be stored go with it; the other
    // views of the topic take writing again.
    EndTopicHolds();
    // The reader is emptied as it goes, after the bar over it has gone.
    reader->OnClear = nullptr;
    pnlTopicBar = nullptr;
    // The reader outlives the view's own members while its parent goes.
    disconnect(reader, nullptr, this, nullptr);
    // So do the other widgets, and their events (a focus leaving, their
    // destruction) would reach helpers that act on the view.
    qDeleteAll(findChildren<TBookViewFilter*>(Qt::FindDirectChildrenOnly));
    // The marking thread ends before the view: an answer it queued for the
    // view goes with the view unread.
    FMarkThread->ShutDown();
    Q_EMIT OnModuleViewChanged(this, FCurModule, nullptr);
}

TMemIniFile* TFmBookView::Ini() const
{
    return FIni ? FIni : iniFile.get();
}

void TFmBookView::SetTipWindow(Ttips2* tip)
{
    // Both topics trees (the panel's and the topic box's drop-down) preview
    // in the tip; a link clicked in a preview is followed as in the reader.
    for (TfmBookTopics* frame : {fmTopics, FFrmBookTopics}) {
        if (!frame)
            continue;
        frame->TipWindow = tip;
        frame->Config = Ini();
        frame->AssocReader = reader;
        frame->AssocLink = [this](const QString& href, const QString& text) { FollowTipLink(href, text); };
    }
}

void TFmBookView::FollowTipLink(const QString& href, const QString& text)
{
    if (HandleHyperlink(href))
        return;
    int16_t fvi = 0, tvi = 0;
    if (Utils::parseVerseReference(text, fvi, tvi) && fvi > 0) {
        Q_EMIT OnBookVerseClick(this, fvi, tvi > 0 ? tvi : -1, QString(), 0);
        return;
    }
    const QString target = DecodeCheckpointName(QUrl::fromPercentEncoding(href.toUtf8()));
    if (!TURLData::IsQvURL(target))
        OpenExternalLink(target);
}

// ---- Tabs ----

void TFmBookView::CreateTabs(std::unique_ptr<TTabsLayout> layout)
{
    setUpdatesEnabled(false);
    tlbxModules->ClearItems();
    FCurTabItem = nullptr;
    if (!layout) {
        layout = std::make_unique<TTabsLayout>();
        layout->GroupAllFlat({});
    }
    FCurTabsLayout = std::move(layout);
    BuildItems(nullptr, QString());
    // A new tab button starts at the bar's corner, over the options button,
    // and stays there until the bar is arranged: when the new tabs leave
    // the old module out, nothing selects a tab to do it, and the reader's
    // next click on the options button lands on a tab instead.
    tlbxModules->Rearrange();
    setUpdatesEnabled(true);
}

void TFmBookView::BuildItems(QAction* folder, const QString& pid)
{
    for (TTabLayoutRec* r : FCurTabsLayout->GetTabLayoutRecs(pid)) {
        if (!r->visible)
            continue;
        if (FCurTabsLayout->HasChildren(r->id)) {
            QAction* f = tlbxModules->AddFolder(folder, r->caption);
            f->setObjectName(u"folder:"_s + r->id);
            BuildItems(f, r->id);
            continue;
        }
        QString caption = r->caption;
        caption.replace(u"&"_s, u"&&"_s);
        QAction* tab = tlbxModules->AddTab(folder, caption + u"  "_s, r->md, !r->md, r->hide);
        if (r->md) {
            tab->setToolTip(TabHint(tab));  // shown by the folders' menus
            tab->setObjectName(u"tab:"_s + r->md->ModuleID());
        }
    }
    if (folder && folder->menu())
        folder->menu()->setToolTipsVisible(true);
}

QString TFmBookView::TabHint(QAction* item) const
{
    TMemIniFile* config = Ini();
    if (!item || (config && !config->ReadBool(kGeneral, u"bookview.show.tab.hints"_s, true)))
        return {};
    TModule* md = TModuleBar::ModuleOf(item);
    if (!md && item->menu() && item->isChecked()) {
        for (QAction* tab : GetAllModuleTabs(true))
            if (tab->isChecked()) {
                md = TModuleBar::ModuleOf(tab);
                break;
            }
    }
    return md ? WrapString(md->GetSummary(), 600) : QString();
}

QList<QAction*> TFmBookView::GetAllModuleTabs(bool onlyWithModules) const
{
    QList<QAction*> out;
    for (QAction* a : tlbxModules->AllItems())
        if (!onlyWithModules || TModuleBar::ModuleOf(a))
            out.append(a);
    return out;
}

TModules TFmBookView::GetAllAvailableModules() const
{
    TModules out;
    for (QAction* a : GetAllModuleTabs(true))
        out.append(TModuleBar::ModuleOf(a));
    return out;
}

TModules TFmBookView::GetAllModules() const
{
    TModules out;
    for (TModule* md : GetAllAvailableModules())
        if (!out.contains(md))
            out.append(md);
    return out;
}

bool TFmBookView::HasTab(TModule* md) const
{
    return md && GetAllModules().contains(md);
}

bool TFmBookView::CanAppendTab(TModule*) const
{
    return !FCurTabsLayout || !FCurTabsLayout->VirtualLayout;
}

QAction* TFmBookView::TopItemOf(QAction* item) const
{
    while (item && TModuleBar::FolderOf(item))
        item = TModuleBar::FolderOf(item);
    return item;
}

bool TFmBookView::SelectTab(TModule* md)
{
    for (QAction* a : GetAllModuleTabs(true)) {
        if (TModuleBar::ModuleOf(a) != md)
            continue;
        OnTabClick(a);
        if (!cmdChevronMove || cmdChevronMove->isChecked())
            tlbxModules->SetPriority(TopItemOf(a));
        return true;
    }
    return false;
}

void TFmBookView::CheckAlongPath(QAction* item)
{
    for (QAction* a : tlbxModules->AllItems())
        a->setChecked(false);
    for (QAction* a = item; a; a = TModuleBar::FolderOf(a))
        a->setChecked(true);
}

void TFmBookView::SelectTabWithModule(TModule* md, QAction* theItem)
{
    QAction* item = theItem;
    if (!item)
        for (QAction* a : GetAllModuleTabs(true))
            if (TModuleBar::ModuleOf(a) == md) {
                item = a;
                break;
            }
    if (!item)
        return;
    CheckAlongPath(item);
    FCurTabItem = item;
    if (!TModuleBar::FolderOf(item) && (!cmdChevronMove || cmdChevronMove->isChecked()))
        tlbxModules->SetPriority(item);
}

bool TFmBookView::ApplyNewLayout(std::unique_ptr<TTabsLayout> layout)
{
    const bool stored = SaveReaderContent();
    TModule* keep = nullptr;
    for (QAction* a : GetAllModuleTabs(true))
        if (a->isChecked()) {
            keep = TModuleBar::ModuleOf(a);
            break;
        }
    // A changed topic that could not be stored stays on screen: a layout
    // without its module is not taken, one with it only checks its tab.
    const auto hasTabOf = [&layout](TModule* md) {
        if (!layout)
            return true;  // every module, flat
        for (int i = 0; i < layout->Count(); ++i)
            if (layout->Rec(i)->md == md && layout->Rec(i)->visible)
                return true;
        return false;
    };
    if (!stored && (!keep || keep != FCurModule || !hasTabOf(keep)))
        return false;
    CreateTabs(std::move(layout));
    if (!stored) {
        SelectTabWithModule(keep, nullptr);
    } else if (keep && HasTab(keep)) {
        FForceRedisplay = true;
        SelectTab(keep);
        FForceRedisplay = false;
    } else {
        ClearDisplay();
    }
    // The new tabs are marked for the phrase and range the view follows;
    // the tree menu is the current module's.
    MarkModulesWithSimilarSubject(FCurDctPhrase, FCurBCVR);
    SetView(FCurModule);
    return true;
}

bool TFmBookView::AppendTab(TModule* md)
{
    if (!md)
        return false;
    if (FCurTabsLayout && FCurTabsLayout->VirtualLayout)
        return RefreshLayoutIfVirtual(md) && SelectTab(md);
    if (!HasTab(md)) {
        auto copy = FCurTabsLayout ? FCurTabsLayout->Duplicate() : std::make_unique<TTabsLayout>();
        copy->Insert(0, TTabsLayout::CreateTabLayoutRec(md->ModuleID(), QString(), md, md->Abbrev(), true, false,
                                                        QString()));
        ApplyNewLayout(std::move(copy));
    }
    SelectTab(md);
    return true;
}

bool TFmBookView::RefreshLayoutIfVirtual(TModule* md)
{
    if (!md || !FCurTabsLayout || !FCurTabsLayout->VirtualLayout ||
        !FCurTabsLayout->VirtualTypes.contains(md->GetModType()))
        return false;
    auto fresh = std::make_unique<TTabsLayout>();
    fresh->Name = FCurTabsLayout->Name;
    fresh->CreateVirtualLayout(FCurTabsLayout->VirtualTypes, FCurTabsLayout->VirtualOrder);
    ApplyNewLayout(std::move(fresh));
    return true;
}

void TFmBookView::CreateNewLayoutWithModule(TModule* md)
{
    auto layout = std::make_unique<TTabsLayout>();
    if (md)
        layout->Append(TTabsLayout::CreateTabLayoutRec(md->ModuleID(), QString(), md, md->Abbrev(), true, false,
                                                       QString()));
    CreateTabs(std::move(layout));
}

void TFmBookView::ClearDisplay()
{
    if (FCurModule)
        FCurModule->UnloadTopics();
    FCurModule = nullptr;
    FCurTopicID = 0;
    ForgetResolvedTopic();
    FMarkedModulesStyles.clear();
    fmTopics->SetModule(nullptr);
    edtTopics->clearEditText();
    reader->Clear();
    EndReaderDrawing();
}

QString TFmBookView::GetCurModulesSetName() const
{
    return FCurTabsLayout ? TTabsLayout::LocalizeLayoutName(FCurTabsLayout->Name) : QString();
}

void TFmBookView::LayoutUpdated(const QString& LayoutName)
{
    if (!FCurTabsLayout || FCurTabsLayout->Name.compare(LayoutName, Qt::CaseInsensitive) != 0 || !Ini())
        return;
    auto layout = std::make_unique<TTabsLayout>();
    layout->LoadFromIni(Ini(), kBtlPrefix + LayoutName, kBtlPrefix);
    if (layout->Count() > 0)
        ApplyNewLayout(std::move(layout));
}

void TFmBookView::FillModuleSetsMenu()
{
    QMenu* menu = tlbxModules->cmdOptionsMenu;
    const QList<QAction*> all = menu->actions();
    const qsizetype from = all.indexOf(lblLayouts), to = all.indexOf(sepLayouts);
    for (qsizetype i = from + 1; i < to; ++i) {
        menu->removeAction(all.at(i));
        all.at(i)->deleteLater();
    }
    if (!Ini())
        return;
    TSavedSetNames names;
    TTabsLayout::LoadSavedNames(names, Ini(), kBtlPrefix, true);
    const QString current = GetCurModulesSetName();
    int tag = 0;
    for (const TSavedSetName& n : std::as_const(names)) {
        const int index = tag++;
        if (!n.visible)
            continue;
        auto* a = new QAction(n.name, menu);
        a->setObjectName(u"set:"_s + n.name);
        a->setData(index);
        a->setCheckable(true);
        a->setChecked(!current.isEmpty() && n.name == current);
        connect(a, &QAction::triggered, this, [this, name = n.name] { LoadModuleSet(name); });
        menu->insertAction(sepLayouts, a);
    }
}

void TFmBookView::LoadModuleSet(const QString& displayName)
{
    if (!Ini())
        return;
    auto layout = std::make_unique<TTabsLayout>();
    layout->LoadFromIni(Ini(), kBtlPrefix + displayName, kBtlPrefix);
    ApplyNewLayout(std::move(layout));
    Q_EMIT OnDisplayedTopic(this, FCurModule, FCurTopicID);
}

// ---- Zoom ----

void TFmBookView::ApplyZoom()
{
    ApplyDocumentZoom(reader->document(), FPpi, logicalDpiY(), FZoomDevice);
}

void TFmBookView::SetPpi(int ppi)
{
    FPpi = ppi;
    ApplyZoom();
}

void TFmBookView::cmdZoomOutClick()
{
    if (FPpi == 0)
        FPpi = logicalDpiY();
    if (FPpi <= kMinPpi)
        return;
    FPpi -= kPpiStep;
    ApplyZoom();
}

void TFmBookView::cmdZoomInClick()
{
    if (FPpi >= kMaxPpi)
        return;
    if (FPpi == 0)
        FPpi = logicalDpiY();
    FPpi += kPpiStep;
    ApplyZoom();
}

// ---- Colours ----

void TFmBookView::SetReaderColor(TColor color)
{
    FReaderColor = color;
    QPalette p = reader->palette();
    p.setColor(QPalette::Base, color == clNone ? palette().color(QPalette::Base) : ToQColor(color));
    reader->setPalette(p);
    cmdReaderColorNone->setChecked(color == clNone);
    cmdReaderColorSkin->setChecked(color != clNone && color == g_clSknWindow);
    cmdReaderColorPalette->setChecked(false);
    cmdReaderColorOther->setChecked(color != clNone && color != g_clSknWindow);
}

void TFmBookView::CheckReaderColorItem(QAction* item)
{
    for (QAction* a : {cmdReaderColorNone, cmdReaderColorSkin, cmdReaderColorPalette, cmdReaderColorOther})
        a->setChecked(a == item);
    if (item == cmdReaderColorPalette && FReaderColor != clNone)
        clrPalReader->SetColor(FReaderColor);
}

QList<QColor> TFmBookView::CustomColorsFromText(const QString& text)
{
    QList<QColor> out;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint bgr = item.section(u'=', 1).trimmed().toUInt(&ok, 16);
        out.append(ok ? QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)) : QColor(Qt::white));
    }
    return out;
}

QString TFmBookView::CustomColorsToText(const QList<QColor>& colors)
{
    QStringList items;
    for (int i = 0; i < colors.size(); ++i) {
        const QColor& c = colors.at(i);
        const uint bgr = uint(c.red()) | (uint(c.green()) << 8) | (uint(c.blue()) << 16);
        items.append(u"Color"_s + QChar(u'A' + i) + u'=' + QString::number(bgr, 16).toUpper().rightJustified(6, u'0'));
    }
    return items.join(u',');
}

int TFmBookView::TopicBoxWidth(int leftover)
{
    return leftover >= 88 ? std::min(leftover - 8, 150) : 80;
}

void TFmBookView::tlbxMainResize()
{
    int used = 0;
    for (QAction* a : tlbxMain->actions())
        if (QWidget* w = tlbxMain->widgetForAction(a); w && w != edtTopics && a->isVisible())
            used += w->sizeHint().width();
    edtTopics->setFixedWidth(TopicBoxWidth(tlbxMain->width() - used));
}

void TFmBookView::FitTopicsWidth()
{
    // The topics get their width once the view has room for it; in a view
    // too narrow for both, the reader keeps the larger part, and the width
    // comes back when the view has room again. Only a shown panel beside the
    // reader is sized: the inner docks forget a width given to a hidden one.
    const int w = FInnerDocks->width();
    const Qt::DockWidgetArea area = FInnerDocks->dockWidgetArea(dckPnlBookContents);
    if (!dckPnlBookContents->isVisible() || dckPnlBookContents->isFloating() ||
        (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea))
        return;
    if (w >= 2 * FTopicsPanelWidth) {
        if (FTopicsWidthSet)
            return;
        if (dckPnlBookContents->width() == FTopicsPanelWidth)
            FTopicsWidthSet = true;
        else
            FInnerDocks->resizeDocks({dckPnlBookContents}, {FTopicsPanelWidth}, Qt::Horizontal);
        return;
    }
    FTopicsWidthSet = false;
    if (dckPnlBookContents->width() > w / 2)
        FInnerDocks->resizeDocks({dckPnlBookContents}, {std::min(kTopicsWidth, w / 3)}, Qt::Horizontal);
}

bool TFmBookView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tlbxMain && event->type() == QEvent::Resize) {
        tlbxMainResize();
    } else if ((watched == FInnerDocks || watched == dckPnlBookContents) &&
               (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        FitTopicsWidth();
    } else if (watched == FInnerDocks && event->type() == QEvent::MouseButtonPress) {
        // A press on the inner docks themselves lies on a splitter between
        // the panel and the reader: the reader sizes the panel now.
        FTopicsWidthSet = true;
        FInnerDocks->setProperty(kTopicsWidthAtPress, dckPnlBookContents->width());
    } else if (watched == FInnerDocks && event->type() == QEvent::MouseButtonRelease) {
        // The reader's own drag is the width from now on, also the one that
        // comes back after the view was too narrow for it. The inner docks
        // apply a splitter's last move on their next turn: read after it.
        const QVariant before = FInnerDocks->property(kTopicsWidthAtPress);
        FInnerDocks->setProperty(kTopicsWidthAtPress, QVariant());
        if (before.isValid())
            QTimer::singleShot(0, this, [this, before = before.toInt()] {
                const int now = dckPnlBookContents->width();
                if (now != before && dckPnlBookContents->isVisible()) {
                    FTopicsPanelWidth = std::max(20, now);
                    FTopicsWidthSet = true;
                }
            });
    } else if (watched == reader && event->type() == QEvent::Resize) {
        HideImageButton();
        AutoSizeImages(true);
        if (!FHeldAnchor.anchor.isEmpty())
            QMetaObject::invokeMethod(this, &TFmBookView::KeepHeldAnchorInSight, Qt::QueuedConnection);
        if (FPendingScroll.pos >= 0)
            QMetaObject::invokeMethod(this, &TFmBookView::ApplyPendingScroll, Qt::QueuedConnection);
    } else if (watched == reader && event->type() == QEvent::Show) {
        // After the reader's own first showing, which scrolls to its cursor.
        if (FPendingScroll.pos >= 0)
            QMetaObject::invokeMethod(this, &TFmBookView::ApplyPendingScroll, Qt::QueuedConnection);
    } else if (watched == reader && event->type() == QEvent::KeyPress) {
        FPendingScroll.pos = -1;
    } else if (watched == reader->viewport() && event->type() == QEvent::MouseButtonPress) {
        FHeldAnchor.anchor.clear();
        FPendingScroll.pos = -1;
        auto* me = static_cast<QMouseEvent*>(event);
        ReaderPressAt(me->position().toPoint(), me->button());
        // In grab mode the press drags the page and selects nothing.
        if (me->button() == Qt::LeftButton && cmdGrabMode->isChecked())
            return true;
    } else if (watched == reader->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // The character under the mouse: the nearest caret position of
            // a point on a picture's right half lies after the picture.
            QTextDocument* doc = reader->document();
            const QPointF docPos = me->position() + QPointF(reader->horizontalScrollBar()->value(),
                                                            reader->verticalScrollBar()->value());
            int at = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
            if (at < 0 || !IsPictureAt(doc, at))
                at = reader->cursorForPosition(me->position().toPoint()).position();
            if (ViewImage(at))
                return true;
        }
    } else if (watched == reader->viewport() && event->type() == QEvent::ContextMenu) {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        PrepareReaderPopup(ce->pos());
        popupReader->popup(ce->globalPos() + QPoint(3, 3));
        return true;
    } else if (watched == reader->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const bool grab = me->button() == Qt::LeftButton && cmdGrabMode->isChecked();
        if (grab) {
            FMouseDownPointV = FMouseDownPointH = QPoint(-1, -1);
            reader->viewport()->setCursor(Qt::OpenHandCursor);
        }
        if (me->button() == Qt::LeftButton && !reader->textCursor().hasSelection())
            ReaderClickAt(me->position().toPoint());
        else if (me->button() == Qt::BackButton)
            cmdHistoryPrevClick();
        else if (me->button() == Qt::ForwardButton)
            cmdHistoryNextClick();
        if (grab)
            return true;
    } else if (watched == reader->viewport() && event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() == Qt::NoButton) {
            ReaderHoverAt(me->position().toPoint(), me->modifiers());
        } else if ((me->buttons() & Qt::LeftButton) && cmdGrabMode->isChecked()) {
            ReaderDragTo(me->position().toPoint());
            return true;
        }
    } else if (watched == reader->viewport() && event->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(event);
        if (we->modifiers() & Qt::ControlModifier) {
            if (we->angleDelta().y() > 0)
                cmdZoomIn->trigger();
            else
                cmdZoomOut->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Margins ----

QMargins TFmBookView::MarginsFromText(const QString& ltrb)
{
    static const QRegularExpression four(uR"(^\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*$)"_s);
    const QRegularExpressionMatch m = four.match(ltrb);
    if (!m.hasMatch())
        return QMargins(5, 5, 5, 0);
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toInt(&ok);
        if (!ok)
            return QMargins(5, 5, 5, 0);
    }
    return QMargins(v[0], v[1], v[2], v[3]);
}

void TFmBookView::SetReaderMargins(const QMargins& m)
{
    FReaderMargins = m;
    reader->setUpdatesEnabled(false);
    ApplyReaderMargins();
    reader->setUpdatesEnabled(true);
}

void TFmBookView::ApplyReaderMargins()
{
    QTextDocument* doc = reader ? reader->document() : nullptr;
    if (!doc)
        return;
    QTextFrame* root = doc->rootFrame();
    QTextFrameFormat ff = root->frameFormat();
    if (ff.leftMargin() == FReaderMargins.left() && ff.topMargin() == FReaderMargins.top() &&
        ff.rightMargin() == FReaderMargins.right() && ff.bottomMargin() == FReaderMargins.bottom())
        return;
    ff.setLeftMargin(FReaderMargins.left());
    ff.setTopMargin(FReaderMargins.top());
    ff.setRightMargin(FReaderMargins.right());
    ff.setBottomMargin(FReaderMargins.bottom());
    // Margins are how the view shows a topic, not an edit of it: a shown
    // topic stays unmodified, so leaving it stores nothing.
    const bool modified = doc->isModified();
    root->setFrameFormat(ff);
    doc->setModified(modified);
}

// ---- Settings ----

void TFmBookView::RestoreReaderScroll(int pos)
{
    // The stored place wins over an anchor the topic was opened at; the
    // text cursor goes to the topic's start, so that bringing it into sight
    // (the reader's first showing does) moves nothing.
    FHeldAnchor.anchor.clear();
    reader->setTextCursor(QTextCursor(reader->document()));
    FPendingScroll = {FCurModule, FCurTopicID, std::max(0, pos)};
    ApplyPendingScroll();
}

bool TFmBookView::PendingScrollHolds() const
{
    return FPendingScroll.pos >= 0 && FPendingScroll.module == FCurModule && FPendingScroll.topic == FCurTopicID &&
           FHeldAnchor.anchor.isEmpty();
}

void TFmBookView::ApplyPendingScroll()
{
    if (!PendingScrollHolds()) {
        FPendingScroll.pos = -1;
        return;
    }
    if (!reader->isVisible())
        return;  // put when shown
    reader->document()->size();  // lays the document out: the bar gets its range
    reader->verticalScrollBar()->setValue(FPendingScroll.pos);
}

void TFmBookView::LoadSettings(TMemIniFile* ini, const QString& section)
{
    // The tab layout and the toolbar positions always live in the program's
    // configuration store.
    TMemIniFile* config = Ini() ? Ini() : ini;
    auto readBool = [&](const QString& key, bool def) { return ini->ReadBool(section, key, def); };
    auto readInt = [&](const QString& key, int def) { return ini->ReadInteger(section, key, def); };
    SpTBIniLoadPositionsDataEx(FToolHost, config, section, false, IN_EXISTING_SECTION);

    cmdShowTreePopup->setChecked(readBool(u"bkv.tree.show.popup"_s, false));
    fmTopics->ShowPopups = cmdShowTreePopup->isChecked() ? 1 : 2;
    cmdAutoExpand->setChecked(readBool(u"bkv.auto.expand"_s, false));
    cmdFuzzyMatching->setChecked(readBool(u"bkv.fuzzy"_s, true));
    cmdReorientDiacritics->setChecked(readBool(u"bkv.reorient.diacritics"_s, true));
    cmdHighlightButtons->setChecked(readBool(u"bkv.highlight.matching.buttons"_s, true));
    // Tabs wrap into rows unless the reader chose one row with the chevron.
    tlbxModules->SetWrap(readBool(u"bkv.multirowtabs"_s, true));
    cmdChevronMove->setChecked(readBool(u"bkv.chevronmove"_s, true));
    cmdLinkEvenIfInactive->setChecked(readBool(u"bkv.link.evenifinactive"_s, true));
    cmdLink->setChecked(readBool(u"bkv.link"_s, true));
    cmdLinkCmt->setChecked(readBool(u"bkv.link.cmts"_s, true));
    cmdLinkDct->setChecked(readBool(u"bkv.link.dcts"_s, true));
    cmdToggleEntries->setChecked(readBool(u"bkv.show.toc"_s, true));
    const bool expanded = readBool(u"bkv.topics.tree.expanded"_s, false);
    cmdExpandAll->setChecked(expanded);
    cmdCollapseAll->setChecked(!expanded);
    dckPnlBookContents->setVisible(cmdToggleEntries->isChecked());

    // Reader colour: one of the three choices, or (none set) the palette's.
    const TColor readerColor = TColor(readInt(u"bkv.reader.color"_s, int(g_clSknWindow)));
    const bool readerSkin = readBool(u"bkv.reader.color.skin"_s, false);
    const bool readerNone = readBool(u"bkv.reader.color.none"_s, false);
    const bool readerOther = readBool(u"bkv.reader.color.other"_s, false);
    SetReaderColor(readerNone ? clNone : readerSkin ? g_clSknWindow : readerColor);
    // None of the three: the palette's choice, which the palette shows.
    CheckReaderColorItem(readerNone    ? cmdReaderColorNone
                         : readerSkin  ? cmdReaderColorSkin
                         : readerOther ? cmdReaderColorOther
                                       : cmdReaderColorPalette);

    // Tree colours: the tree's own, unless a "Skin Color" item says not.
    SetTopicColor(TColor(readInt(u"bkv.topic.color"_s, int(g_clSknListNormal))));
    const bool topicSkin = readBool(u"bkv.topic.color.skin"_s, false);
    cmdTopicColorSkin->setChecked(topicSkin);
    cmdTopicColorOther->setChecked(readBool(u"bkv.topic.color.other"_s, false));
    SetTopicFontColor(TColor(readInt(u"bkv.topic.font.color"_s, int(g_clSknListNormalText))));
    cmdTopicColorSkin->setChecked(topicSkin);
    const bool fontSkin = readBool(u"bkv.topic.font.color.skin"_s, false);
    cmdTopicFontColorSkin->setChecked(fontSkin);
    cmdTopicFontColorOther->setChecked(readBool(u"bkv.topic.font.color.other"_s, false));
    FTreeOwnColors = !topicSkin && !fontSkin;
    UpdateVTReaderColors();

    const int ppi = readInt(u"bkv.ppi"_s, logicalDpiY());
    FPpi = ppi == logicalDpiY() ? 0 : std::clamp(ppi, 0, kMaxPpi);
    ApplyZoom();

    // The reader's first text style takes the user's font.
    TRichTextStyle first = rvsDyna->textStyle(0);
    first.look.setFontFamilies({config->ReadString(kGeneral, u"default.bkv.user.font.name"_s, u"Tahoma"_s)});
    first.look.setFontPointSize(std::clamp(config->ReadInteger(kGeneral, u"default.bkv.user.font.size"_s, 10), 1, 200));
    rvsDyna->setTextStyle(0, first);

    cmdGrabMode->setChecked(readBool(u"bkv.grab.mode"_s, false));
    SetGrabMode(cmdGrabMode->isChecked());

    // The topics panel: placed by its dock, then always into the left or
    // the right one, keeping its width.
    static const Qt::DockWidgetArea areas[] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::TopDockWidgetArea,
                                               Qt::BottomDockWidgetArea};
    const int pos = readInt(u"bkv.topics.pos"_s, 0);
    FInnerDocks->addDockWidget(areas[pos >= 0 && pos < 4 ? pos : 0], dckPnlBookContents);
    FTopicsPanelWidth = std::max(20, readInt(u"bkv.topics.width"_s, kTopicsWidth));
    FTopicsPanelHeight = std::max(20, readInt(u"bkv.topics.height"_s, 300));
    cmdTreeTopics->setChecked(!readBool(u"bkv.topics.right"_s, false));
    cmdTreeTopicsClick();
    // The stored width, now or (a view not shown yet) at the first resize:
    // set before the docks are laid out, it would be lost.
    FTopicsWidthSet = false;
    if (isVisible())
        FitTopicsWidth();

    cmdAutoResizeImages->setChecked(readBool(u"image.autosize"_s, true));
    const int fit = readInt(u"image.autosize.mode"_s, 1);
    (fit == 2 ? cmdAutoResizeWidth : fit == 3 ? cmdAutoResizeHeight : cmdAutoResizeBoth)->setChecked(true);
    cmdShowBCVButtons->setChecked(readBool(u"bkv.show.bcv.buttons"_s, true));

    // The margins shared by all book views, or the view's own.
    const bool global = config->ReadBool(u"BookMargins"_s, u"page.margins.global.on"_s, false);
    SetReaderMargins(MarginsFromText(global ? config->ReadString(u"BookMargins"_s, u"page.margins.global.ltrb"_s,
                                                                 u"5,5,5,0"_s)
                                            : ini->ReadString(section, u"bkv.page.margins"_s, u"5,5,5,0"_s)));

    // The background picture: a name without a drive lies below the program
    // folder (resolved as a path; the current folder stays as it is).
    const int style = readInt(u"bkv.background.style"_s, 0);
    const QString picture =
        BackgroundImageFromStored(ini->ReadString(section, u"bkv.background.image"_s, QString()).trimmed(), _runDir());
    if (!picture.isEmpty() || style != 0 || FBackground) {
        if (!FBackground)
            FBackground = new TReaderBackground(reader);
        FBackground->SetStyle(style);
        FBackgroundImageFilename = picture;
        FBackground->Assign(picture);
    }

    auto layout = std::make_unique<TTabsLayout>();
    const QString name = ini->ReadString(section, u"bkv.layout"_s, QString());
    if (!name.isEmpty())
        layout->LoadFromIni(config, kBtlPrefix + name, kBtlPrefix);
    else
        layout->LoadFromIni(config, section, kBtlPrefix);
    if (layout->Count() == 0 && !layout->VirtualLayout)
        layout.reset();
    ApplyNewLayout(std::move(layout));

    // The topic shown: a module that is gone shows nothing; a section that
    // names none (a new view) opens the first tab's module.
    const QString modId = ini->ReadString(section, u"bkv.active.module"_s, QString());
    TModule* md = nullptr;
    if (modId.isEmpty()) {
        if (!GetAllModules().isEmpty())
            md = GetAllModules().first();
    } else if (TModule* found = gModules ? gModules->GetModule(modId) : nullptr; found && HasTab(found)) {
        md = found;
    }
    if (md && !modId.isEmpty()) {
        SelectTab(md);
        DisplayTopic(readInt(u"bkv.active.module.tid"_s, -1), nullptr, false, false, false, true);
        RestoreReaderScroll(readInt(u"bkv.active.module.vscrollpos"_s, 0));
    } else if (md) {
        SelectTab(md);
    }
    Q_EMIT OnDisplayedTopic(this, FCurModule, FCurTopicID);
}

void TFmBookView::SaveSettings(TMemIniFile* ini, const QString& section) const
{
    auto* self = const_cast<TFmBookView*>(this);
    TMemIniFile* config = Ini() ? Ini() : ini;
    auto writeBool = [&](const QString& key, bool value) { ini->WriteBool(section, key, value); };
    auto writeInt = [&](const QString& key, int value) { ini->WriteInteger(section, key, value); };
    writeBool(u"bkv.auto.expand"_s, cmdAutoExpand->isChecked());
    writeBool(u"bkv.tree.show.popup"_s, cmdShowTreePopup->isChecked());
    writeBool(u"bkv.fuzzy"_s, cmdFuzzyMatching->isChecked());
    writeBool(u"bkv.reorient.diacritics"_s, cmdReorientDiacritics->isChecked());
    writeBool(u"bkv.highlight.matching.buttons"_s, cmdHighlightButtons->isChecked());
    writeBool(u"bkv.multirowtabs"_s, tlbxModules->Wrap());
    writeBool(u"bkv.chevronmove"_s, cmdChevronMove->isChecked());
    writeBool(u"bkv.link"_s, cmdLink->isChecked());
    writeBool(u"bkv.link.evenifinactive"_s, cmdLinkEvenIfInactive->isChecked());
    writeBool(u"bkv.link.cmts"_s, cmdLinkCmt->isChecked());
    writeBool(u"bkv.link.dcts"_s, cmdLinkDct->isChecked());
    writeBool(u"bkv.show.toc"_s, cmdToggleEntries->isChecked());
    writeBool(u"bkv.topics.tree.expanded"_s, cmdExpandAll->isChecked());

    if (FCurTabsLayout) {
        ini->DeleteKey(section, u"bkv.layout"_s);
        if (!FCurTabsLayout->Name.isEmpty()) {
            // A named set is found again by its name alone: tabs of an
            // earlier unnamed layout would only be read if the set went.
            ini->WriteString(section, u"bkv.layout"_s, FCurTabsLayout->Name);
            for (const QString& line : config->ReadSectionValues(section)) {
                const QString key = line.section(u'=', 0, 0);
                if (key.startsWith(kBtlPrefix, Qt::CaseInsensitive))
                    config->DeleteKey(section, key);
            }
        } else {
            FCurTabsLayout->SaveToIni(config, section);
        }
    }

    writeInt(u"bkv.reader.color"_s, int(FReaderColor == clNone ? g_clSknWindow : FReaderColor));
    writeBool(u"bkv.reader.color.skin"_s, cmdReaderColorSkin->isChecked());
    writeBool(u"bkv.reader.color.none"_s, cmdReaderColorNone->isChecked());
    writeBool(u"bkv.reader.color.other"_s, cmdReaderColorOther->isChecked());
    writeInt(u"bkv.topic.color"_s, int(FTopicColor == clNone ? g_clSknListNormal : FTopicColor));
    writeBool(u"bkv.topic.color.skin"_s, cmdTopicColorSkin->isChecked());
    writeBool(u"bkv.topic.color.other"_s, cmdTopicColorOther->isChecked());
    writeInt(u"bkv.topic.font.color"_s, int(FTopicFontColor == clNone ? g_clSknListNormalText : FTopicFontColor));
    writeBool(u"bkv.topic.font.color.skin"_s, cmdTopicFontColorSkin->isChecked());
    writeBool(u"bkv.topic.font.color.other"_s, cmdTopicFontColorOther->isChecked());
    writeInt(u"bkv.ppi"_s, FPpi ? FPpi : logicalDpiY());
    writeBool(u"bkv.grab.mode"_s, cmdGrabMode->isChecked());
    writeBool(u"bkv.show.bcv.buttons"_s, cmdShowBCVButtons->isChecked());

    // Without a module nothing is shown: no earlier topic may reopen.
    if (FCurModule) {
        ini->WriteString(section, u"bkv.active.module"_s, FCurModule->ModuleID());
        writeInt(u"bkv.active.module.tid"_s, FCurTopicID);
        // A place not put yet (the view was never shown) is kept as it came.
        writeInt(u"bkv.active.module.vscrollpos"_s,
                 PendingScrollHolds() ? FPendingScroll.pos : reader->verticalScrollBar()->value());
    } else {
        for (const QString& key : {u"bkv.active.module"_s, u"bkv.active.module.tid"_s, u"bkv.active.module.vscrollpos"_s})
            ini->DeleteKey(section, key);
    }

    const Qt::DockWidgetArea area = FInnerDocks->dockWidgetArea(dckPnlBookContents);
    writeInt(u"bkv.topics.pos"_s, area == Qt::RightDockWidgetArea    ? 1
                                  : area == Qt::TopDockWidgetArea    ? 2
                                  : area == Qt::BottomDockWidgetArea ? 3
                                                                     : 0);
    const bool shown = dckPnlBookContents->isVisible() && dckPnlBookContents->width() > 0;
    writeInt(u"bkv.topics.width"_s, shown ? dckPnlBookContents->width() : FTopicsPanelWidth);
    writeInt(u"bkv.topics.height"_s, shown ? dckPnlBookContents->height() : FTopicsPanelHeight);
    // The panel fits the reader again: never taller than it, nor wider.
    if (shown) {
        if (dckPnlBookContents->height() > reader->height() - 20 && reader->height() > 20)
            self->FInnerDocks->resizeDocks({dckPnlBookContents}, {reader->height() - 20}, Qt::Vertical);
        if (reader->width() < dckPnlBookContents->width() && reader->width() > 10)
            self->FInnerDocks->resizeDocks({dckPnlBookContents}, {reader->width() - 10}, Qt::Horizontal);
    }
    writeBool(u"bkv.topics.right"_s, cmdTreeTopics->isChecked());
    writeBool(u"image.autosize"_s, cmdAutoResizeImages->isChecked());
    writeInt(u"image.autosize.mode"_s, cmdAutoResizeBoth->isChecked()    ? 1
                                       : cmdAutoResizeWidth->isChecked() ? 2
                                                                         : 3);

    ini->WriteString(section, u"bkv.background.image"_s, BackgroundImageToStored(FBackgroundImageFilename, _runDir()));
    writeInt(u"bkv.background.style"_s, BackgroundStyle());

    const QMargins m = FReaderMargins;
    ini->WriteString(section, u"bkv.page.margins"_s,
                     u"%1,%2,%3,%4"_s.arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom()));
    SpTBIniSavePositionsDataEx(FToolHost, config, section, false, IN_EXISTING_SECTION);
    // An edited topic is stored with the settings, the settings never wait
    // for it: a long topic's content is made ready on another thread (the
    // views showing the topic elsewhere take it up once it is stored).
    self->StoreReaderContent(TStoreCause::Leave, true);
}

// ---- The reading commands ----

void TFmBookView::CreateReadActions()
{
    auto checkable = [this](const QString& name, const QString& text, bool checked) {
        QAction* a = NewAction(this, name, text);
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    cmdPrevTopic = NewAction(this, u"cmdPrevTopic"_s, u"\u2191"_s);
    cmdPrevTopic->setToolTip(u"Previous topic"_s);
    cmdNextTopic = NewAction(this, u"cmdNextTopic"_s, u"\u2193"_s);
    cmdNextTopic->setToolTip(u"Next topic"_s);
    cmdExpandAll = checkable(u"cmdExpandAll"_s, u"Expand tree"_s, false);
    cmdCollapseAll = checkable(u"cmdCollapseAll"_s, u"Collapse tree"_s, true);
    cmdLink = checkable(u"cmdLink"_s, u"Link options"_s, true);
    cmdLinkCmt = checkable(u"cmdLinkCmt"_s, u"Link commentaries"_s, true);
    cmdLinkDct = checkable(u"cmdLinkDct"_s, u"Link dictionaries/books/maps"_s, true);
    cmdLinkEvenIfInactive = checkable(u"cmdLinkEvenIfInactive"_s, u"Link this view even if inactive"_s, true);
    cmdFuzzyMatching = checkable(u"cmdFuzzyMatching"_s, u"Fuzzy matching for topics"_s, true);
    cmdReorientDiacritics = checkable(u"cmdReorientDiacritics"_s, u"Re-Orient Diacritics"_s, true);
    cmdHighlightButtons =
        checkable(u"cmdHighlightButtons"_s, u"Highlight buttons' background for matching modules"_s, true);
    cmdShowBCVButtons = checkable(u"cmdShowBCVButtons"_s, u"Show 'B', 'C', 'V' button in topic selector box"_s, true);
    actJumpToVerse = NewAction(this, u"actJumpToVerse"_s, u"Jump to verse"_s);
    actJumpToVerse->setVisible(false);

    const QList<QAction*> after = tlbxMain->actions();
    QAction* beforeBox = after.value(after.indexOf(cmdToggleEntries) + 1);
    tlbxMain->insertAction(beforeBox, cmdPrevTopic);
    tlbxMain->insertAction(beforeBox, cmdNextTopic);
    // The B, C and V buttons sit right of the topic box.
    QAction* afterBox = tlbxMain->actions().value(tlbxMain->actions().indexOf(cmdNewWindow));
    const QStringList hints{u"rc_bookview_Bbutton_hint"_s, u"rc_bookview_Cbutton_hint"_s,
                            u"rc_bookview_Vbutton_hint"_s};
    QToolButton** buttons[] = {&btnB, &btnC, &btnV};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(tlbxMain);
        b->setObjectName(u"btnBCV"_s + QString(u"BCV"_s.at(i)));
        b->setText(QString(u"BCV"_s.at(i)));
        b->setToolTip(_rcw(hints.at(i)));
        b->setAutoRaise(true);
        QAction* host = tlbxMain->insertWidget(afterBox, b);
        host->setVisible(false);
        connect(b, &QToolButton::clicked, this, [this, i] { OnBCVButtonClick(i + 1); });
        *buttons[i] = b;
        b->setProperty("host", QVariant::fromValue(static_cast<QObject*>(host)));
    }

    QMenu* opts = tlbxModules->cmdOptionsMenu;
    QMenu* link = new QMenu(u"Link options"_s, opts);
    link->setObjectName(u"mnuLink"_s);
    link->addAction(cmdLink);
    link->addSeparator();
    for (QAction* a : {cmdLinkCmt, cmdLinkDct, cmdLinkEvenIfInactive, cmdFuzzyMatching, cmdReorientDiacritics})
        link->addAction(a);
    opts->insertMenu(actClose, link);
    QMenu* tree = new QMenu(u"Tree options"_s, opts);
    tree->setObjectName(u"mnuTree"_s);
    tree->addAction(cmdExpandAll);
    tree->addAction(cmdCollapseAll);
    tree->addSeparator();
    cmdShowAsList = checkable(u"cmdShowAsList"_s, u"Show as list"_s, true);
    cmdShowAsTree = checkable(u"cmdShowAsTree"_s, u"Show as tree"_s, false);
    cmdShowAsTreeFull = checkable(u"cmdShowAsTreeFull"_s, u"Show as tree, replacing missing nodes"_s, false);
    auto* styles = new QActionGroup(this);
    for (QAction* a : {cmdShowAsList, cmdShowAsTree, cmdShowAsTreeFull}) {
        styles->addAction(a);
        tree->addAction(a);
        connect(a, &QAction::triggered, this, &TFmBookView::cmdAlphaTreeClick);
    }
    {
        auto* host = new QWidget(tree);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(6, 2, 6, 2);
        auto* label = new QLabel(u"Show as tree, grouping on initials:"_s, host);
        spnDctAsTree = new QSpinBox(host);
        spnDctAsTree->setObjectName(u"spnDctAsTree"_s);
        spnDctAsTree->setRange(0, 3);
        label->setBuddy(spnDctAsTree);
        row->addWidget(label);
        row->addWidget(spnDctAsTree);
        auto* item = new QWidgetAction(this);
        item->setObjectName(u"cmdDctAsTree"_s);
        item->setText(label->text());
        item->setDefaultWidget(host);
        cmdDctAsTree = item;
        tree->addAction(cmdDctAsTree);
        // A new number of initials applies at once; the menu shows the result.
        connect(spnDctAsTree, &QSpinBox::valueChanged, this, [this] {
            cmdAlphaTreeClick();
            cmdTreeOptionsPopup();
        });
    }
    connect(tree, &QMenu::aboutToShow, this, &TFmBookView::cmdTreeOptionsPopup);
    opts->insertMenu(actClose, tree);
    for (QAction* a : {cmdHighlightButtons, cmdShowBCVButtons, actJumpToVerse})
        opts->insertAction(actClose, a);

    connect(cmdPrevTopic, &QAction::triggered, this, &TFmBookView::cmdPrevTopicClick);
    connect(cmdNextTopic, &QAction::triggered, this, &TFmBookView::cmdNextTopicClick);
    connect(cmdLink, &QAction::triggered, this, &TFmBookView::cmdLinkClick);
    connect(cmdExpandAll, &QAction::triggered, this, [this] {
        cmdExpandAll->setChecked(true);
        cmdCollapseAll->setChecked(false);
        LazyExpand(false, 1000);
    });
    connect(cmdCollapseAll, &QAction::triggered, this, [this] {
        cmdExpandAll->setChecked(false);
        cmdCollapseAll->setChecked(true);
        fmTopics->vt->collapseAll();
        FLastNodeTestedDownUp = QPersistentModelIndex();
    });
    connect(cmdHighlightButtons, &QAction::toggled, tlbxModules, qOverload<>(&QWidget::update));
    connect(cmdShowBCVButtons, &QAction::toggled, this, [this] { SetView(FCurModule); });
    connect(actJumpToVerse, &QAction::triggered, this, &TFmBookView::actJumpToVerseExecute);
    connect(opts, &QMenu::aboutToShow, this, &TFmBookView::actJumpToVerseUpdate);
    tlbxModules->MarkOf = [this](TModule* md) { return int(MarkedStyleOf(md)); };
    tlbxModules->HighlightMarks = [this] { return cmdHighlightButtons->isChecked(); };
}

// ---- Module commands ----

void TFmBookView::ModuleWillBeDeleted(TModule* md)
{
    if (!md)
        return;
    // Nothing is stored into a module on its way out, a copy on its way
    // to it neither (even where the deletion fails after all).
    if (FCurModule == md) {
        reader->document()->setModified(false);
        DropBackgroundStore();
    }
    if (FCurTabsLayout && FCurTabsLayout->VirtualLayout) {
        RefreshLayoutIfVirtual(md);
    } else if (FCurTabsLayout && HasTab(md)) {
        std::unique_ptr<TTabsLayout> rest = FCurTabsLayout->Duplicate();
        rest->RemoveRecsOfModule(md);
        ApplyNewLayout(std::move(rest));
    }
    if (FCurModule == md) {
        reader->document()->setModified(false);
        ClearDisplay();
    }
    ForgetModule(md);
}

void TFmBookView::UpdateModuleTab(TModule* md)
{
    if (!md)
        return;
    if (FCurTabsLayout)
        FCurTabsLayout->SetTabLayoutRecCaption(md, md->Abbrev());
    UpdateModuleTitleInTab(md);
}

void TFmBookView::UpdateTopicsTree(TModule* md)
{
    if (!md)
        return;
    if (md->GetTopicLoaded()) {
        try {
            md->LoadTopics(true, md->AlphaTree());
        } catch (const std::exception& e) {
            // The topics loaded before stay: the tree keeps showing them.
            debug(u"Book view: topics of \"%1\" not reloaded: %2"_s.arg(md->ModuleID(), QString::fromUtf8(e.what())));
        }
    }
    RefreshIfNeeded(md, true);
    if (md == FCurModule && cmdToggleEntries->isChecked()) {
        SetCurrentModuleAlpha(FCurModuleAlpha, true);
        if (FCurTopicID)
            fmTopics->SetTopicID(FCurTopicID);
    }
}

void TFmBookView::ToggleUserModule()
{
    TModule* md = FCurModule;
    if (!md || md->GetModType() == mtPlan)
        return;
    if (!SaveReaderContent())
        return;
    if (!md->SetUserModule(!md->GetIsUserModule()))
        return;
    Q_EMIT OnModulePropertiesChanged(this, md);
    if (FCurTopicID)
        DisplayTopic(FCurTopicID, md, true, true);
}
