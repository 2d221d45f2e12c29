#include "qvClipboardViewer.h"

#include "qvDropShadow.h"
#include "qvFormPlacement.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvMyToolPalette.h"
#include "qvPacedLayout.h"
#include "qvQtColors.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QDeadlineTimer>
#include <QTextTable>
#include <QThreadPool>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

QPointer<TfrmClipboardViewer> frmClipboardViewer;

// One reading of a copied text on the worker.
struct TfrmClipboardViewer::TParseJob {
    std::atomic<bool> cancelled{false};  // superseded, or the monitor goes
    QDeadlineTimer deadline;
};

// The drawing of the document of one examination.
struct TfrmClipboardViewer::TDrawing {
    IClipboardViewerContent::TDrawStep step;
    QString text;  // the text the references were found in
};

IClipboardViewerContent::TDrawStep IClipboardViewerContent::Draw(const QList<TBRef>& refs, TRichDoc& doc)
{
    if (!Show(refs, doc))
        return {};
    return [](const QDeadlineTimer&) { return true; };
}

namespace {

const QString kSection = u"clipview"_s;

// The format of the character at a point of the reader's viewport; an
// invalid format when the point is over no text.
QTextCharFormat FormatAt(QTextEdit* view, const QPoint& viewportPos)
{
    QTextDocument* doc = view->document();
    const QPointF docPos(viewportPos.x() + view->horizontalScrollBar()->value(),
                         viewportPos.y() + view->verticalScrollBar()->value());
    const int pos = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0)
        return {};
    const QTextBlock block = doc->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.isValid() && f.position() <= pos && pos < f.position() + f.length())
            return f.charFormat();
    }
    return {};
}

// Every font size of the document from position from on times factor. The
// document's page is taken away meanwhile: told of the edit with its page,
// the layout would lay the whole document out up to the edit at once;
// given the page back, it lays it out anew in steps.
void ScaleFonts(QTextDocument* doc, double factor, int from = 0)
{
    if (std::abs(factor - 1.0) < 1e-9)
        return;
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = doc->findBlock(from); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // What lies before from was drawn (and scaled) before it.
            if (!f.isValid() || f.position() < from)
                continue;
            const double size = f.charFormat().fontPointSize() > 0 ? f.charFormat().fontPointSize()
                                                                    : doc->defaultFont().pointSizeF();
            QTextCharFormat m;
            m.setFontPointSize(std::max(1.0, size * factor));
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.mergeCharFormat(m);
        }
    }
    c.endEditBlock();
    doc->setPageSize(page);
}

// The text item under a point of the viewport when its checkpoint marks the
// heading of a reference: its start and length in the document.
std::optional<std::pair<int, int>> HeadingAt(QTextEdit* view, const QPoint& viewportPos)
{
    QTextDocument* doc = view->document();
    const QPointF docPos(viewportPos.x() + view->horizontalScrollBar()->value(),
                         viewportPos.y() + view->verticalScrollBar()->value());
    const int pos = doc->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0)
        return std::nullopt;
    TRichPart part(doc);
    QTextCursor c(doc);
    c.setPosition(pos);
    if (QTextTable* t = c.currentTable()) {
        const QTextTableCell cell = t->cellAt(pos);
        if (cell.isValid())
            part = TRichPart(t, cell.row(), cell.column());
    }
    for (const TRichItem& it : part.itemsFrom(pos, false)) {
        if (it.position() > pos)
            break;
        if (pos >= it.position() + it.length())
            continue;
        const auto cp = it.checkpoint();
        if (it.isText() && cp && cp->tag.contains(u"_QV_CMBCVR:"_s))
            return std::make_pair(it.position(), it.length());
        break;
    }
    return std::nullopt;
}

QIcon TestamentIcon(const QColor& color)
{
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, 8, 8), color);
    return QIcon(pm);
}

}  // namespace

QColor ClipHoverColor(const QColor& back)
{
    const int step = IsDarkColor(FromQColor(back)) ? 60 : -60;
    return QColor(std::clamp(back.red() + step, 0, 255), std::clamp(back.green() + step, 0, 255),
                  std::clamp(back.blue() + step, 0, 255));
}

TfrmClipboardViewer::TfrmClipboardViewer(TMemIniFile* ini, IClipboardViewerContent* content, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FIni(ini), FContent(content)
{
    setObjectName(u"frmClipboardViewer"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    Build();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    resize(FIni->ReadInteger(kSection, u"userwidth"_s, 370), FIni->ReadInteger(kSection, u"userheight"_s, screenHeight / 2));
    FPpi = FIni->ReadInteger(kSection, u"ppi"_s, 0);
    LoadFormPosition(this, FIni, kSection, false);
    FPool = new QThreadPool(this);
    FPool->setObjectName(u"clipboardRefsPool"_s);
    FPool->setMaxThreadCount(1);
    // Examined from the event loop, never inside the copier's own call (a
    // program's copy announces itself while its clipboard write runs).
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ClipboardChanged(false); },
            Qt::QueuedConnection);
    frmClipboardViewer = this;
}

void TfrmClipboardViewer::StopReading()
{
    // The examination ends when the dropped result comes back (queued).
    if (FJob)
        FJob->cancelled = true;
    FPool->waitForDone();
}

TfrmClipboardViewer::~TfrmClipboardViewer()
{
    // A drawing half-way gives the document its page back while both are
    // there (not when the step already posted is dropped with this window).
    if (FDrawing)
        std::exchange(FDrawing, nullptr)->step = nullptr;
    // The reading still running stops at once; once it has ended, nothing
    // refers to this window any more (its result, posted to it, goes with it).
    if (FJob)
        FJob->cancelled = true;
    FPool->waitForDone();
    SaveFormPosition(this, FIni, kSection);
    FShadow.reset();
    TClipMonitorCore::SetVisibleMarker(false);
}

void TfrmClipboardViewer::Build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(u"tbxdckTop"_s);
    top->setFixedHeight(23);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(2, 0, 0, 0);
    lblTranslation = new QLabel(u"(translation)"_s, top);
    lblTranslation->setObjectName(u"lblTranslation"_s);
    QFont small = lblTranslation->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    lblTranslation->setFont(small);
    prg = new QProgressBar(top);
    prg->setObjectName(u"prg"_s);
    prg->setTextVisible(false);
    prg->setFixedSize(60, 8);
    prg->setVisible(false);
    lblTop = new QLabel(top);
    lblTop->setObjectName(u"lblTop"_s);
    topRow->addWidget(lblTranslation);
    topRow->addWidget(prg);
    topRow->addWidget(lblTop, 1);
    tlbxTop = new QToolBar(top);
    tlbxTop->setObjectName(u"tlbxTop"_s);
    tlbxTop->setIconSize(QSize(10, 10));
    tlbxTop->setToolButtonStyle(Qt::ToolButtonTextOnly);
    topRow->addWidget(tlbxTop);
    top->installEventFilter(this);
    lblTranslation->installEventFilter(this);
    prg->installEventFilter(this);
    outer->addWidget(top);

    const auto add = [this](QAction*& a, const char* name, const QString& text, const QString& hint,
                            void (TfrmClipboardViewer::*slot)()) {
        a = tlbxTop->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
    };
    add(cmdOptions, "cmdOptions", u"\u2699"_s, u"Clipboard monitor preferences"_s, &TfrmClipboardViewer::OpenOptions);
    tlbxTop->addSeparator();
    add(cmdNext, "cmdNext", u"\u25BC"_s, u"Next verse"_s, &TfrmClipboardViewer::NextRef);
    add(cmdPrev, "cmdPrev", u"\u25B2"_s, u"Previous verse"_s, &TfrmClipboardViewer::PrevRef);
    tlbxTop->addSeparator();
    add(cmdDropMenu, "cmdDropMenu", u"\u2630"_s, u"Parsed verses' list"_s, &TfrmClipboardViewer::ShowReferenceList);
    add(cmdAppendToVerseList, "cmdAppendToVerseList", u"+"_s, u"Add all verses to current/active verse list"_s,
        &TfrmClipboardViewer::AppendAll);
    tlbxTop->addSeparator();
    const QString resetLine = u"\nRight-click with your mouse to reset zoom level to 100%."_s;
    add(cmdZoomIn, "cmdZoomIn", u"A+"_s, u"Increase font size (Ctrl+Mouse wheel up)."_s + resetLine,
        &TfrmClipboardViewer::ZoomIn);
    add(cmdZoomOut, "cmdZoomOut", u"A-"_s, u"Decrease font size (Ctrl+Mouse wheel down)."_s + resetLine,
        &TfrmClipboardViewer::ZoomOut);
    tlbxTop->addSeparator();
    add(cmdClose, "cmdClose", u"\u2715"_s, u"Close clipboard monitor window"_s, &TfrmClipboardViewer::HideEx);
    for (QAction* a : {cmdZoomIn, cmdZoomOut})
        if (QWidget* w = tlbxTop->widgetForAction(a))
            w->installEventFilter(this);
    cmdNext->setEnabled(false);
    cmdPrev->setEnabled(false);

    reader = new TRichViewEditEx(this, FContent ? FContent->StyleSheet() : nullptr);
    reader->setObjectName(u"reader"_s);
    reader->setReadOnly(true);
    reader->setFrameShape(QFrame::NoFrame);
    reader->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reader->viewport()->installEventFilter(this);
    reader->viewport()->setMouseTracking(true);
    outer->addWidget(reader, 1);
    // Thousands of references are laid out in slices after the popup shows.
    TPacedLayout::Of(reader->document());

    tmr = new QTimer(this);
    tmr->setObjectName(u"tmr"_s);
    tmr->setInterval(100);
    connect(tmr, &QTimer::timeout, this, [this] {
        prg->setValue(prg->value() + 1);
        if (prg->value() >= prg->maximum()) {
            tmr->stop();
            prg->setVisible(false);
            HideEx();
        }
    });
    tmrMouse = new QTimer(this);
    tmrMouse->setObjectName(u"tmrMouse"_s);
    tmrMouse->setInterval(200);
    connect(tmrMouse, &QTimer::timeout, this, &TfrmClipboardViewer::MouseTimer);
}

// ---- Pausing ----

void TfrmClipboardViewer::unhook()
{
    FCore.Unhook(FIni->ReadBool(kSection, u"disable.temporarily"_s, true), ShiftHeld());
}

void TfrmClipboardViewer::hook() { FCore.Hook(); }

bool TfrmClipboardViewer::BackgroundClipboardNotices(const QString& platformName)
{
    return !platformName.startsWith(u"wayland"_s);
}

bool TfrmClipboardViewer::BackgroundClipboardNotices()
{
    return BackgroundClipboardNotices(QGuiApplication::platformName());
}

bool TfrmClipboardViewer::WatchesOtherPrograms() const
{
    return PlatformNameOverride ? BackgroundClipboardNotices(PlatformNameOverride()) : BackgroundClipboardNotices();
}

QString TfrmClipboardViewer::DesktopNotice() const
{
    if (WatchesOtherPrograms())
        return QString();
    return _rcw_key(u"TfrmClipboardViewer"_s, u"rc_clip_desktop_notice"_s,
                    u"This desktop (Wayland) does not tell Quorvel when another program copies text, so the "
                    "clipboard monitor pops up only for copies made in Quorvel itself.\r\n\r\n"
                    "After copying a reference elsewhere, choose \"Parse clipboard contents now...\" in the "
                    "menu of Quorvel's tray icon, or press Ctrl+Shift+P where that key is turned on in the "
                    "clipboard monitor's preferences."_s);
}

bool TfrmClipboardViewer::ShowDesktopNotice()
{
    if (FIni->ReadBool(kSection, u"disable"_s, false) || FIni->ReadBool(kSection, u"showed.wayland.notice"_s, false))
        return false;
    const QString notice = DesktopNotice();
    if (notice.isEmpty())
        return false;
    FIni->WriteBool(kSection, u"showed.wayland.notice"_s, true);
    ShowMessageW(notice, MB_ICONINFORMATION, nullptr);
    return true;
}

// ---- Examining and showing ----

void TfrmClipboardViewer::ParseClipboardNow() { ClipboardChanged(true); }

void TfrmClipboardViewer::ClipboardChanged(bool forced)
{
    ++FChangesSeen;
    const bool disabled = FIni->ReadBool(kSection, u"disable"_s, false);
    // Paused or off: the clipboard is not even read (reading the program's
    // own copy would make it render every format it offers).
    if (!forced && (!FCore.Hooked() || disabled)) {
        ++FChangesIgnored;
        return;
    }
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (!md || !md->hasText())
        return;
    const auto examined = FCore.Examine(md->text(), forced, disabled, FIni->ReadInteger(kSection, u"maxsize"_s, 100));
    if (!examined) {
        EndExamination();
        return;
    }
    lblTop->setText(examined->label);
    clpViewerText(examined->text);
}

void TfrmClipboardViewer::EndExamination()
{
    ++FExaminationsEnded;
    Q_EMIT ExaminationFinished();
}

void TfrmClipboardViewer::clpViewerText(const QString& text)
{
    DropDrawing();
    if (isVisible())
        HideEx();
    if (TClipMonitorCore::OtherMonitorVisible() || !FContent || !reader->Document()) {
        // A reading still running has nothing to show any more either.
        if (FJob)
            FJob->cancelled = true;
        FJob.reset();
        EndExamination();
        return;
    }
    StartParse(text);
}

void TfrmClipboardViewer::StartParse(const QString& text)
{
    if (FJob)
        FJob->cancelled = true;  // superseded: its result will be dropped
    auto job = std::make_shared<TParseJob>();
    job->deadline = QDeadlineTimer(ParseTimeLimitMs);
    FJob = job;
    const IClipboardViewerContent::TRefFinder find = FContent->RefFinder();
    // The worker keeps only its own copies; this window outlives it (the
    // destructor waits for the pool), so the queued call may name it.
    FPool->start([this, job, find, text] {
        QList<TBRef> refs;
        if (find && !job->cancelled) {
            TRefScanBudget budget;
            budget.stop = [&job] { return job->cancelled.load() || job->deadline.hasExpired(); };
            try {
                refs = find(text, budget);
            } catch (const std::exception&) {
                refs.clear();  // a text that cannot be read shows nothing, as one without references
            }
        }
        QMetaObject::invokeMethod(
            this, [this, job, text, refs] { Parsed(job, text, refs); }, Qt::QueuedConnection);
    });
}

void TfrmClipboardViewer::Parsed(const std::shared_ptr<TParseJob>& job, const QString& text, const QList<TBRef>& refs)
{
    if (job == FJob) {
        FJob.reset();
        // Shown, the examination ends when its document is whole.
        if (!job->cancelled && !refs.isEmpty() && StartDrawing(text, refs))
            return;
    }
    EndExamination();
}

bool TfrmClipboardViewer::StartDrawing(const QString& text, const QList<TBRef>& refs)
{
    DropDrawing();
    if (!FContent || !reader->Document())
        return false;
    SetHover(-1, 0);
    IClipboardViewerContent::TDrawStep step = FContent->Draw(refs, *reader->Document());
    if (!step)
        return false;

    auto drawing = std::make_shared<TDrawing>();
    drawing->step = std::move(step);
    drawing->text = text;
    FDrawing = drawing;
    // A new document, its fonts at 100 % until each step scales its part.
    FScale = 1.0;
    DrawStep(drawing);
    return true;
}

void TfrmClipboardViewer::DrawStep(const std::shared_ptr<TDrawing>& drawing)
{
    if (drawing != FDrawing)
        return;  // dropped meanwhile
    QTextDocument* doc = reader->document();
    // The reader stays at the top while the document grows at its end (put
    // there while the document has no page, which costs nothing). A cursor
    // carried along by the drawing would cost the whole layout at once when
    // it is put back, and when the popup shows (the focus asks where the
    // cursor and its selection are).
    if (const QTextCursor c = reader->textCursor(); c.position() != 0 || c.anchor() != 0)
        reader->setTextCursor(QTextCursor(doc));
    const int from = std::max(0, doc->characterCount() - 1);
    const bool done = drawing->step(QDeadlineTimer(kDrawSliceMs));
    // The part drawn now at the zoom of the text.
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    ScaleFonts(doc, FPpi <= 0 ? 1.0 : double(FPpi) / dpi, from);
    if (!done) {
        QTimer::singleShot(0, this, [this, drawing] { DrawStep(drawing); });
        return;
    }
    FDrawing.reset();
    ShowFound(drawing->text);
    EndExamination();
}

void TfrmClipboardViewer::DropDrawing()
{
    if (!FDrawing)
        return;
    // The step goes now, not with the next step already posted (which holds
    // the drawing): what it holds gives the document its page back, which
    // must happen before a newer drawing takes the page away again, and
    // while the document is still there.
    std::exchange(FDrawing, nullptr)->step = nullptr;
    EndExamination();
}

void TfrmClipboardViewer::ShowFound(const QString& text)
{
    FLastText = text;
    curRef = 0;
    totRef = FContent->RefCount() - 1;
    cmdNext->setEnabled(totRef >= 0);
    cmdPrev->setEnabled(totRef >= 0);
    lblTranslation->setText(FContent->TranslationCaption());
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    FScale = FPpi <= 0 ? 1.0 : double(FPpi) / dpi;
    // The reader starts at the top (a drawing done at once may have moved
    // its cursor).
    if (const QTextCursor c = reader->textCursor(); c.position() != 0 || c.anchor() != 0)
        reader->setTextCursor(QTextCursor(reader->document()));

    FShowing = true;
    const QPoint pointer = Pointer();
    const QRect work = WorkArea(pointer);
    FitHeight(work);
    move(TClipMonitorCore::Place(FIni->ReadInteger(kSection, u"placement"_s, 4), work, size(), pointer, pos()));
    QTimer::singleShot(0, this, &TfrmClipboardViewer::ShowInitWarning);
    show();
    raise();
    FShowing = false;
    TClipMonitorCore::SetVisibleMarker(true);
    StartCountdown();
    mousePos = pointer;
    FMouseTicks = 0;
    if (FIni->ReadBool(kSection, u"closeonmouse"_s, true))
        tmrMouse->start();
}

void TfrmClipboardViewer::FitHeight(const QRect& work)
{
    QTextDocument* doc = reader->document();
    doc->setTextWidth(std::max(50, width() - 2 - reader->verticalScrollBar()->sizeHint().width()));
    // The document is laid out from its top only as far as the window can
    // grow (block by block, which lays out no further); a document that ends
    // before that is whole, and its size costs nothing more.
    const int limit = work.height() / 2;
    const int room = limit - (23 + 3 + 2);
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    bool taller = false;
    for (QTextBlock b = doc->begin(); b.isValid() && !taller; b = b.next())
        taller = layout->blockBoundingRect(b).bottom() >= room;
    const int docHeight = taller ? room : int(std::ceil(doc->size().height()));
    const int h = std::min(docHeight + 23 + 3 + 2, limit);
    resize(std::max(width(), minimumSizeHint().width()), std::max({h, 60, minimumSizeHint().height()}));
}

void TfrmClipboardViewer::StartCountdown()
{
    const int s = TClipMonitorCore::AutoCloseSeconds(FIni->ReadBool(kSection, u"autoclose"_s, false),
                                                     FIni->ReadInteger(kSection, u"seconds"_s, 0),
                                                     FIni->ReadBool(kSection, u"cancelonmouse"_s, true));
    tmr->stop();
    prg->setVisible(false);
    if (s == 0)
        return;
    prg->setRange(1, std::abs(s) * 10);
    prg->setValue(1);
    prg->setVisible(true);
    tmr->start();
}

bool TfrmClipboardViewer::CountingDown() const { return tmr->isActive(); }

void TfrmClipboardViewer::HideEx()
{
    hide();
}

void TfrmClipboardViewer::hideEvent(QHideEvent* e)
{
    FShadow.reset();
    tmrMouse->stop();
    tmr->stop();
    prg->setVisible(false);
    TClipMonitorCore::SetVisibleMarker(false);
    QWidget::hideEvent(e);
}

void TfrmClipboardViewer::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    DrawShadow();
}

void TfrmClipboardViewer::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    DrawShadow();
}

void TfrmClipboardViewer::DrawShadow()
{
    FShadow.reset();
    if (isVisible())
        FShadow = TQvDropShadow::Make(this, frameGeometry(), 6, 40);
}

void TfrmClipboardViewer::ShowInitWarning()
{
    if (FIni->ReadBool(kSection, u"showed.init.notice"_s, false))
        return;
    FIni->WriteBool(kSection, u"showed.init.notice"_s, true);
    ShowMessageW(_rcw(u"rc_clip_init_notice"_s), MB_ICONINFORMATION, nullptr);
}

void TfrmClipboardViewer::PasteBack()
{
    if (FContent && FContent->PasteBack())
        HideEx();
}

QString TfrmClipboardViewer::ReaderText() const { return reader->toPlainText(); }

// ---- Commands ----

void TfrmClipboardViewer::GoToRef(int index)
{
    if (!FContent || index < 0 || index > totRef)
        return;
    curRef = index;
    FContent->ScrollTo(reader, u"v"_s + QString::number(curRef));
}

void TfrmClipboardViewer::NextRef() { GoToRef(std::min(curRef + 1, totRef)); }

void TfrmClipboardViewer::PrevRef() { GoToRef(std::max(curRef - 1, 0)); }

void TfrmClipboardViewer::AppendAll()
{
    if (FContent)
        FContent->AppendAll();
}

void TfrmClipboardViewer::OpenOptions()
{
    tmrMouse->stop();
    FShadow.reset();
    tmr->stop();
    prg->setVisible(false);
    const bool ok = FContent && FContent->OpenPreferences();
    DrawShadow();
    // The preferences may have turned the monitor on where it cannot watch.
    if (ok)
        ShowDesktopNotice();
    if (isVisible() && ok) {
        HideEx();
        // The clipboard text again, as it is, under the new settings.
        if (const QMimeData* md = QGuiApplication::clipboard()->mimeData(); md && md->hasText())
            clpViewerText(md->text());
    } else if (isVisible() && FIni->ReadBool(kSection, u"closeonmouse"_s, true)) {
        tmrMouse->start();
    }
}

void TfrmClipboardViewer::ShowReferenceList()
{
    if (!FContent)
        return;
    QMenu menu(this);
    menu.setObjectName(u"tbxPopup"_s);
    auto* palette = new TMyToolPalette(&menu);
    palette->setObjectName(u"tbxPopupPalette"_s);
    palette->SetCalcTextAsBold(true);
    palette->SetImages({TestamentIcon(QColor(0x80, 0x60, 0x30)), TestamentIcon(QColor(0x30, 0x60, 0xA0))},
                       QSize(10, 10));
    const QStringList headings = FContent->Headings();
    const QList<int> books = FContent->Books();
    for (int i = 0; i < headings.size(); ++i)
        palette->AddString(headings.at(i), i, i < books.size() && books.at(i) >= 40 ? 1 : 0);
    if (palette->Count() == 0)
        return;
    palette->SetMaxRowCount(20);
    palette->OnPaintText = [this](TMyToolPalette*, int index, QFont& f) { f.setBold(index == curRef); };
    palette->OnItemClick = [this](TMyToolPalette*, const QString&, int index, const QVariant&) {
        // Keeps the pointer watch from closing the popup when the list
        // reached beyond it.
        if (tmrMouse->isActive() && !rect().contains(mapFromGlobal(Pointer())))
            QCursor::setPos(reader->viewport()->mapToGlobal(QPoint(2, 2)));
        GoToRef(index);
    };
    TMyToolPalette::MakeMenuAction(palette, &menu);
    mnuVisible = true;
    menu.exec(tlbxTop->mapToGlobal(QPoint(0, 10 + tlbxTop->height() / 2)));
    mnuVisible = false;
}

// ---- Zoom ----

void TfrmClipboardViewer::ApplyZoom(int ppi)
{
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const double target = ppi <= 0 ? 1.0 : double(ppi) / dpi;
    ScaleFonts(reader->document(), target / FScale);
    FScale = target;
}

void TfrmClipboardViewer::ZoomIn()
{
    if (const auto v = TClipMonitorCore::ZoomIn(FPpi, logicalDpiY())) {
        FPpi = *v;
        ApplyZoom(FPpi);
        FIni->WriteInteger(kSection, u"ppi"_s, FPpi);
    }
}

void TfrmClipboardViewer::ZoomOut()
{
    if (const auto v = TClipMonitorCore::ZoomOut(FPpi, logicalDpiY())) {
        FPpi = *v;
        ApplyZoom(FPpi);
        FIni->WriteInteger(kSection, u"ppi"_s, FPpi);
    }
}

void TfrmClipboardViewer::ZoomReset()
{
    // Not written: the next start reads the saved zoom again.
    if (FPpi != logicalDpiY()) {
        FPpi = logicalDpiY();
        ApplyZoom(FPpi);
    }
}

// ---- Pointer ----

QPoint TfrmClipboardViewer::Pointer() const { return PointerOverride ? PointerOverride() : QCursor::pos(); }

QRect TfrmClipboardViewer::WorkArea(const QPoint& at) const
{
    if (WorkAreaOverride)
        return WorkAreaOverride(at);
    const QScreen* s = QGuiApplication::screenAt(at);
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool TfrmClipboardViewer::ShiftHeld() const
{
    return ShiftHeldOverride ? ShiftHeldOverride()
                             : QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void TfrmClipboardViewer::MouseTimer()
{
    if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
        return;
    // A modal box (the monitor's own first-time notice among them) takes
    // the pointer away on purpose: the monitor stays, and a leaving counts
    // from where the pointer is once the box has closed.
    if (QApplication::activeModalWidget()) {
        mousePos = Pointer();
        FMouseTicks = 0;
        FModalWasUp = true;
        return;
    }
    // The pointer's last move to the box's button and the box's close may
    // both fall between two looks: where the pointer is at the first look
    // after the box is where a leaving counts from.
    if (std::exchange(FModalWasUp, false)) {
        mousePos = Pointer();
        FMouseTicks = 0;
        return;
    }
    ++FMouseTicks;
    if (FMouseTicks % 2 != 0)
        return;
    const QPoint now = Pointer();
    if (TClipMonitorCore::PointerLeft(mousePos, now, mapFromGlobal(now), size()) && !mnuVisible
        && !QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier))
        HideEx();
}

bool TfrmClipboardViewer::eventFilter(QObject* watched, QEvent* e)
{
    const auto stopCountdownOnHover = [this] {
        if (tmr->isActive() && TClipMonitorCore::AutoCloseSeconds(FIni->ReadBool(kSection, u"autoclose"_s, false),
                                                                   FIni->ReadInteger(kSection, u"seconds"_s, 0),
                                                                   FIni->ReadBool(kSection, u"cancelonmouse"_s, true))
                                    < 0) {
            tmr->stop();
            prg->setVisible(false);
        }
    };
    if (watched == reader->viewport()) {
        switch (e->type()) {
        case QEvent::MouseMove:
            stopCountdownOnHover();
            OverVRef(static_cast<QMouseEvent*>(e)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton || reader->textCursor().hasSelection())
                break;
            const QString tag = FormatAt(reader, me->position().toPoint()).property(RichProp::Tag).toString();
            if (FContent && !tag.isEmpty() && u"cgl"_s.contains(tag.front()) && tag.contains(u'_'))
                FContent->Link(tag);
            break;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            const int delta = we->angleDelta().y();
            if (we->modifiers().testFlag(Qt::ControlModifier)) {
                delta >= 1 ? ZoomIn() : ZoomOut();
                return true;
            }
            const QString cp = FormatAt(reader, we->position().toPoint()).property(RichProp::CpTag).toString();
            if (!cp.contains(u"_QV_CMBCVR:"_s))
                break;
            const int scroll = reader->verticalScrollBar()->value();
            reader->setUpdatesEnabled(false);
            if (FContent && FContent->Wheel(cp, delta, *reader->Document())) {
                FScale = 1.0;
                ApplyZoom(FPpi);
                // The heading was built again: found anew under the pointer.
                SetHover(-1, 0);
                OverVRef(we->position().toPoint());
            }
            reader->verticalScrollBar()->setValue(scroll);
            reader->setUpdatesEnabled(true);
            return true;
        }
        default:
            break;
        }
    } else if (e->type() == QEvent::MouseButtonPress && watched == prg) {
        tmr->stop();
        prg->setVisible(false);
    } else if (e->type() == QEvent::MouseMove) {
        stopCountdownOnHover();
    } else if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton
               && (watched == tlbxTop->widgetForAction(cmdZoomIn) || watched == tlbxTop->widgetForAction(cmdZoomOut))) {
        ZoomReset();
        return true;
    } else if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
               && (watched->objectName() == u"tbxdckTop"_s || watched == lblTranslation)) {
        // Dragging by the caption strip moves the window.
        tmrMouse->stop();
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        if (FIni->ReadBool(kSection, u"closeonmouse"_s, true))
            tmrMouse->start();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmClipboardViewer::OverVRef(const QPoint& viewportPos)
{
    const auto heading = HeadingAt(reader, viewportPos);
    QFont font = lblTranslation->font();
    font.setBold(bool(heading));
    lblTranslation->setFont(font);
    lblTranslation->setText(heading ? _rcw(u"rc_clip_offsetvref"_s)
                                    : (FContent ? FContent->TranslationCaption() : QString()));
    if (heading)
        SetHover(heading->first, heading->second);
    else
        SetHover(-1, 0);
}

void TfrmClipboardViewer::SetHover(int position, int length)
{
    if (position == PrevOverVRefItemNo && length == FOverVRefLength)
        return;
    PrevOverVRefItemNo = position;
    FOverVRefLength = length;
    if (position < 0) {
        reader->setExtraSelections({});
        return;
    }
    // Drawn under the text, the document untouched.
    QTextEdit::ExtraSelection hover;
    hover.cursor = QTextCursor(reader->document());
    hover.cursor.setPosition(position);
    hover.cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    hover.format.setBackground(ClipHoverColor(reader->palette().color(QPalette::Base)));
    reader->setExtraSelections({hover});
}

void TfrmClipboardViewer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    DrawShadow();
    if (isVisible() && !FShowing) {
        FIni->WriteInteger(kSection, u"userwidth"_s, width());
        FIni->WriteInteger(kSection, u"userheight"_s, height());
    }
}

void TfrmClipboardViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
