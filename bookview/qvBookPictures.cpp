// Pictures in the reader of a book view: auto-sizing to the reader, the
// small button on the picture under the mouse with its menu, the fixed
// sizes and the resizing allowance an author gives a picture of a user
// module, and the graphics viewer.
//
// Sizing never loops: every change of a picture's size made here runs with
// auto-sizing muted, and a resize of the reader (the only outside cause)
// asks for one reformat, posted to the view, which runs muted as well. A
// user module's pictures are sized by its author alone.
//
// The remembered picture is its document position: positions survive the
// reader's relayout, and a document that changed under it is checked again
// (the item there must still be a picture) before anything is done to it.

#include "qvBookView.h"

#include "qvBookViewServices.h"
#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvRichViewEditEx.h"
#include "qvRvBookUtil.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Finds the picture at a document position, lets the user resize it, tag it or open it in the
// viewer, and fits the pictures of published topics to the reader's window. ShowImageButtonAt
// stores the position in FImagePos; the menu's handlers look the picture up again from there
// through PictureAtRemembered before they act. Automatic fitting takes another path:
// UpdateImageResizingButton shows or hides the toolbar action, AutoSizeImages works only while
// that action is visible and checked, and WMReformat then lays the text out again.
// CreatePictureActions has to run before the rest, which uses its actions, button and timer.
const QString kAutosize = u"autosize"_s;

// The picture item at a document position, anywhere in the document
// (table cells included).
std::optional<TRichItem> PictureAt(TRichDoc* doc, int position)
{
    std::optional<TRichItem> found;
    if (!doc || position < 0)
        return found;
    doc->root().walk([&](const TRichItem& it) {
        // Returning false ends the walk. Outside tables an item past the position means the
        // picture is not coming, but an item in a cell never ends the search this way.
        if (it.position() > position && !it.part().isCell())
            return false;
        if (it.kind() == TRichItemKind::Picture && it.position() == position) {
            found = it;
            return false;
        }
        return true;
    });
    return found;
}

// The picture's rectangle in document coordinates.
QRectF PictureRect(QTextDocument* doc, const TRichItem& pic)
{
    const QTextBlock block = doc->findBlock(pic.position());
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const int at = pic.position() - block.position();
    // Qt's text layout counts from the start of its block, so the document position is made
    // relative first. For a picture at 130 in a block that starts at 120, the line holding offset
    // 10 is wanted.
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return {};
    const QRectF box = doc->documentLayout()->blockBoundingRect(block);
    // A size with either side at zero or below counts as empty, and the image's own pixel size
    // stands in for both sides.
    const QSizeF shown = pic.explicitSize().isEmpty() ? QSizeF(pic.image().size()) : pic.explicitSize();
    return {box.topLeft() + QPointF(line.cursorToX(at), line.y()), shown};
}

// The "autosize" line of a picture's tag: 1, 0, or -1 when absent.
int AllowanceOf(const QString& tag)
{
    // The first line whose key matches decides, whatever follows it. Case and blanks around key
    // and value are ignored, so " AutoSize = 1 " gives 1, while "autosize=2" gives -1, as if the
    // line were absent.
    for (const QString& line : tag.split(u'\n')) {
        const QString l = line.trimmed();
        if (l.section(u'=', 0, 0).trimmed().compare(kAutosize, Qt::CaseInsensitive) == 0)
            return l.section(u'=', 1).trimmed() == u"1"_s ? 1 : l.section(u'=', 1).trimmed() == u"0"_s ? 0 : -1;
    }
    return -1;
}

// Drops every existing allowance line and appends the new one last, so at most one remains; a
// negative allowance appends none. With 1, "a=b\nautosize=0" becomes "a=b\nautosize=1"; with -1 it
// becomes "a=b". Other lines keep their text and order, but empty ones are lost.
QString WithAllowance(const QString& tag, int allowance)
{
    QStringList lines;
    for (const QString& line : tag.split(u'\n', Qt::SkipEmptyParts))
        if (line.section(u'=', 0, 0).trimmed().compare(kAutosize, Qt::CaseInsensitive) != 0)
            lines.append(line);
    if (allowance >= 0)
        lines.append(kAutosize + u'=' + QString::number(allowance));
    return lines.join(u'\n');
}

}  // namespace

// Goes by the character format alone and needs a document that is not null. A position outside the
// document gives an invalid block with no fragments, hence false.
bool IsPictureAt(const QTextDocument* doc, int position)
{
    const QTextBlock block = doc->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Neighbouring characters of one format share a fragment, so the position is tested
        // against the fragment's whole range and not just its start.
        if (position >= f.position() && position < f.position() + f.length())
            return f.charFormat().isImageFormat();
    }
    return false;
}

int PictureAllowance(const QString& tag)
{
    return AllowanceOf(tag);
}

QString PictureTagWithAllowance(const QString& tag, int allowance)
{
    return WithAllowance(tag, allowance);
}

// Builds the toolbar action with its fit modes, the picture menu, and the small button with its
// timer. The initial checks are set before the signals are connected, so building them sizes
// nothing.
void TFmBookView::CreatePictureActions()
{
    auto checkable = [this](const QString& name, const QString& text) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setCheckable(true);
        return a;
    };
    cmdAutoResizeImages = checkable(u"cmdAutoResizeImages"_s, u"Auto-resize images"_s);
    cmdAutoResizeImages->setChecked(true);
    cmdAutoResizeBoth = checkable(u"cmdAutoResizeBoth"_s, u"Fit view"_s);
    cmdAutoResizeWidth = checkable(u"cmdAutoResizeWidth"_s, u"Fit width"_s);
    cmdAutoResizeHeight = checkable(u"cmdAutoResizeHeight"_s, u"Fit height"_s);
    auto* fit = new QActionGroup(this);
    for (QAction* a : {cmdAutoResizeBoth, cmdAutoResizeWidth, cmdAutoResizeHeight})
        fit->addAction(a);
    cmdAutoResizeBoth->setChecked(true);
    auto* resizeMenu = new QMenu(this);
    resizeMenu->addActions({cmdAutoResizeBoth, cmdAutoResizeWidth, cmdAutoResizeHeight});
    cmdAutoResizeImages->setMenu(resizeMenu);
    // Stays hidden until UpdateImageResizingButton finds a picture that may be resized;
    // AutoSizeImages does nothing before that.
    cmdAutoResizeImages->setVisible(false);
    tlbxMain->addAction(cmdAutoResizeImages);
    if (auto* b = qobject_cast<QToolButton*>(tlbxMain->widgetForAction(cmdAutoResizeImages)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    connect(cmdAutoResizeImages, &QAction::toggled, this, [this] { AutoSizeImages(true); });
    // The group's signal comes from the user's choice and not from setChecked, so one pick of a
    // mode runs the sizing once.
    connect(fit, &QActionGroup::triggered, this, [this] { AutoSizeImages(true); });

    popupImage = new QMenu(this);
    popupImage->setObjectName(u"popupImage"_s);
    cmdImageView = popupImage->addAction(u"Display in Graphics Viewer"_s);
    cmdImageView->setObjectName(u"cmdImageView"_s);
    cmdImageOriginalSize = popupImage->addAction(u"Original size"_s);
    cmdImageOriginalSize->setObjectName(u"cmdImageOriginalSize"_s);
    cmdImageFitToPage = popupImage->addAction(u"Fit to page"_s);
    cmdImageFitToPage->setObjectName(u"cmdImageFitToPage"_s);
    cmdAutosizeImage = popupImage->addMenu(u"Auto resizing allowance"_s);
    cmdAutosizeImage->setObjectName(u"cmdAutosizeImage"_s);
    cmdAutosizeImageFollowMod = checkable(u"cmdAutosizeImageFollowMod"_s,
                                          u"Allow auto-resizing according to module level property"_s);
    cmdAutosizeImageAlways = checkable(u"cmdAutosizeImageAlways"_s, u"Always allow auto-resizing this image"_s);
    cmdAutosizeImageNever = checkable(u"cmdAutosizeImageNever"_s, u"Never allow auto-resizing this image"_s);
    auto* allowance = new QActionGroup(this);
    for (QAction* a : {cmdAutosizeImageFollowMod, cmdAutosizeImageAlways, cmdAutosizeImageNever}) {
        allowance->addAction(a);
        cmdAutosizeImage->addAction(a);
    }
    connect(popupImage, &QMenu::aboutToShow, this, &TFmBookView::cmdImagePopup);
    connect(cmdAutosizeImage, &QMenu::aboutToShow, this, &TFmBookView::cmdAutosizeImagePopup);
    connect(cmdImageView, &QAction::triggered, this, [this] { ViewImage(FImagePos); });
    connect(cmdImageOriginalSize, &QAction::triggered, this, [this] { cmdZoom(false); });
    connect(cmdImageFitToPage, &QAction::triggered, this, [this] { cmdZoom(true); });
    // These listen to triggered, not toggled: cmdAutosizeImagePopup checks the items each time the
    // submenu opens, and with toggled that alone would rewrite the tag and mark the topic
    // modified.
    connect(cmdAutosizeImageFollowMod, &QAction::triggered, this, [this] { SetImageAllowance(-1); });
    connect(cmdAutosizeImageAlways, &QAction::triggered, this, [this] { SetImageAllowance(1); });
    connect(cmdAutosizeImageNever, &QAction::triggered, this, [this] { SetImageAllowance(0); });

    // A child of the viewport, so ShowImageButtonAt can place it in the coordinates of the visible
    // text.
    cmdImgView = new QToolButton(reader->viewport());
    cmdImgView->setObjectName(u"cmdImgView"_s);
    cmdImgView->setText(u"\u2026"_s);
    cmdImgView->setToolTip(u"Image properties/actions"_s);
    cmdImgView->setPopupMode(QToolButton::InstantPopup);
    cmdImgView->setMenu(popupImage);
    cmdImgView->hide();

    tmrImageButton = new QTimer(this);
    tmrImageButton->setInterval(500);
    // Twice a second the button is taken away if the mouse has left or the remembered position no
    // longer holds a picture. The timer then stops itself, and ShowImageButtonAt starts it again.
    connect(tmrImageButton, &QTimer::timeout, this, [this] {
        const QPoint p = reader->mapFromGlobal(QCursor::pos());
        if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height() || PictureAtRemembered() == nullptr) {
            tmrImageButton->stop();
            HideImageButton();
        }
    });
}

// Looks the picture up afresh on each call. The pointer leads into FRememberedPicture, which the
// next call overwrites, the timer's included, so use it at once and do not keep it.
const TRichItem* TFmBookView::PictureAtRemembered()
{
    FRememberedPicture = PictureAt(reader->Document(), FImagePos);
    return FRememberedPicture ? &*FRememberedPicture : nullptr;
}

void TFmBookView::HideImageButton()
{
    if (cmdImgView)
        cmdImgView->hide();
}

void TFmBookView::ShowImageButtonAt(int position)
{
    const std::optional<TRichItem> pic = PictureAt(reader->Document(), position);
    if (!pic) {
        HideImageButton();
        return;
    }
    const QRectF r = PictureRect(reader->document(), *pic);
    // Taking off the scroll offset turns document coordinates into viewport ones. The floor of 0
    // keeps the button in sight when the picture's corner is scrolled away: a left edge at 120
    // scrolled by 100 gives 25, scrolled by 300 it gives 5.
    const int x = std::max(0, int(r.left()) - reader->horizontalScrollBar()->value()) + 5;
    const int y = std::max(0, int(r.top()) - reader->verticalScrollBar()->value()) + 5;
    cmdImgView->move(x, y);
    cmdImgView->show();
    cmdImgView->raise();
    FImagePos = position;
    tmrImageButton->start();
}

// The space a picture may fill, with a scroll bar's thickness and 5 pixels taken off both ways,
// whether or not the bars are showing. A client area of 800 by 600 with bars of 17 leaves 778 by
// 578.
QSize TFmBookView::PictureRoom() const
{
    const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize client = reader->contentsRect().size();
    return {client.width() - sb - 5, client.height() - sb - 5};
}

void TFmBookView::cmdImagePopup()
{
    const bool user = FCurModule && FCurModule->GetIsUserModule();
    cmdImageOriginalSize->setVisible(user);
    cmdImageFitToPage->setVisible(user);
    cmdAutosizeImage->menuAction()->setVisible(user);
    // Both start disabled, so they stay so when the early return below finds no picture.
    cmdImageOriginalSize->setEnabled(false);
    cmdImageFitToPage->setEnabled(false);
    const TRichItem* pic = PictureAtRemembered();
    if (!pic)
        return;
    const QSizeF set = pic->explicitSize();  // invalid when never set
    int W = set.isValid() ? int(std::lround(set.width())) : 0;
    int H = set.isValid() ? int(std::lround(set.height())) : 0;
    // Only a picture that was given a size has an original one to go back to.
    cmdImageOriginalSize->setEnabled(W != 0 || H != 0);
    // Each missing side is filled in from the image separately: a set size of 200 by 0 on a 400 by
    // 300 image is tested as 200 by 300.
    if (W == 0)
        W = pic->image().width();
    if (H == 0)
        H = pic->image().height();
    cmdImageFitToPage->setEnabled(CanFitPictureToPage({W, H}, PictureRoom()));
}

void TFmBookView::cmdAutosizeImagePopup()
{
    // The default for a picture without a usable allowance, or for no picture at all. The group is
    // exclusive, so checking another item below clears this one.
    cmdAutosizeImageFollowMod->setChecked(true);
    if (const TRichItem* pic = PictureAtRemembered()) {
        const int a = AllowanceOf(pic->tag());
        if (a == 1)
            cmdAutosizeImageAlways->setChecked(true);
        else if (a == 0)
            cmdAutosizeImageNever->setChecked(true);
    }
}

void TFmBookView::cmdZoom(bool fitToPage)
{
    const TRichItem* pic = PictureAtRemembered();
    if (!pic)
        return;
    // Worked out from the image's own pixels and not from the size now set, so repeated zooming
    // does not build on earlier results.
    const QSize size = ZoomedPictureSize(pic->image().size(), PictureRoom(), fitToPage);
    {
        const QScopedValueRollback mute(FMuteAutoSizingImages, true);
        // One undo step, whatever the document does to carry it out.
        QTextCursor group(reader->document());
        group.beginEditBlock();
        reader->Document()->setPictureSize(*pic, QSizeF(size));
        group.endEditBlock();
    }
    reader->document()->setModified(true);
    WMReformat();
}

// Changes the tag only; no picture changes size, so no reformat is needed. Passing -1 removes the
// allowance line.
void TFmBookView::SetImageAllowance(int allowance)
{
    const TRichItem* pic = PictureAtRemembered();
    if (!pic)
        return;
    reader->Document()->setTag(*pic, WithAllowance(pic->tag(), allowance));
    reader->document()->setModified(true);
}

void TFmBookView::AutoSizeImages(bool Reformat)
{
    if (FMuteAutoSizingImages || !FCurModule || !reader->Document())
        return;
    // A hidden action also stops the sizing, so after a change of topic UpdateImageResizingButton
    // has to run before this. Unchecking the action ends here too, and the pictures keep the sizes
    // they have.
    if (!cmdAutoResizeImages->isVisible() || !cmdAutoResizeImages->isChecked() || FCurModule->GetIsUserModule())
        return;
    const TImageResizeMode mode = cmdAutoResizeWidth->isChecked()    ? irmFitWidth
                                  : cmdAutoResizeHeight->isChecked() ? irmFitHeight
                                                                     : irmFitBoth;
    bool changed = false;
    // Fitting the pictures to the window is a look, not a change of the
    // topic: the topic does not count as changed by it (a published topic
    // would be stored as the reader's own formatting), and it lands on the
    // undo stack only beside edits of the reader's that are there to keep.
    QTextDocument* qdoc = reader->document();
    const bool wasModified = qdoc->isModified();
    const bool undoWasOn = qdoc->isUndoRedoEnabled();
    // Switching undo off in a QTextDocument clears its stacks, so that is done only when there is
    // nothing to undo or redo. After the user has typed something, undo stays on and the sizing is
    // recorded with it.
    const bool keepUndo = qdoc->isUndoAvailable() || qdoc->isRedoAvailable();
    if (undoWasOn && !keepUndo)
        qdoc->setUndoRedoEnabled(false);
    {
        const QScopedValueRollback mute(FMuteAutoSizingImages, true);
        TImageFitArea area;
        area.clientSize = reader->contentsRect().size();
        area.scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The ratio of the screen's resolution to FPpi: 96 against 120 gives 0.8. Without a
        // positive FPpi the area keeps its own default, which also avoids a division by zero.
        if (FPpi > 0)
            area.reverseDpiMultiplier = double(logicalDpiY()) / FPpi;
        const int m = int(std::lround(reader->document()->documentMargin()));
        area.margins = QMargins(m, m, m, m);
        // A failure is caught here so that the undo and modified states below are still put back.
        // changed then remains false and no reformat is posted.
        try {
            changed = RvBibleUtil::AutosizeImages(*reader->Document(), FCurModule, mode, area);
        } catch (const std::exception& e) {
            debug(u"Book view: pictures cannot be sized: "_s + QString::fromUtf8(e.what()));
        }
    }
    if (undoWasOn && !keepUndo)
        qdoc->setUndoRedoEnabled(true);
    // Clears only the mark this sizing may have set; a topic with unsaved edits stays modified.
    if (!wasModified)
        qdoc->setModified(false);
    // The flag merges requests: several resizes before the event loop gets to WMReformat post a
    // single call, and WMReformat clears the flag so that later ones can post again.
    if (Reformat && changed && !FReformatPosted) {
        FReformatPosted = true;
        QMetaObject::invokeMethod(this, &TFmBookView::WMReformat, Qt::QueuedConnection);
    }
}

void TFmBookView::WMReformat()
{
    FReformatPosted = false;
    // A new layout can resize the reader, for instance when a scroll bar appears; muted, that
    // cannot start another round of sizing.
    const QScopedValueRollback mute(FMuteAutoSizingImages, true);
    QTextDocument* doc = reader->document();
    doc->markContentsDirty(0, doc->characterCount());
    ++FReformats;
}

void TFmBookView::UpdateImageResizingButton()
{
    bool visible = false;
    TModule* md = FCurModule;
    if (md && !md->GetIsUserModule() && reader->Document()) {
        // With the module's property on, the first picture found is enough; with it off, one
        // picture must carry the allowance 1. The walk ends as soon as one qualifies.
        const bool byModule = md->GetAutoSizeImages();
        reader->Document()->root().walk([&](const TRichItem& it) {
            if (it.kind() == TRichItemKind::Picture && (byModule || AllowanceOf(it.tag()) == 1))
                visible = true;
            return !visible;
        });
    }
    cmdAutoResizeImages->setVisible(visible);
}

// Returns true only when the picture was handed to the viewer. The picture is held in a local and
// not in FRememberedPicture, so a timer tick during the call cannot replace it.
bool TFmBookView::ViewImage(int position)
{
    const std::optional<TRichItem> pic = PictureAt(reader->Document(), position);
    if (!pic)
        return false;
    const auto services = BookViewServices();
    if (!services->ViewPicture) {
        debug(u"Book view: no graphics viewer to show the picture in"_s);
        return false;
    }
    services->ViewPicture(pic->image(), FCurModule, FCurTopicID,
                          RvBookUtil::GetGraphicIndexInTopic(pic->part(), pic->index()));
    return true;
}
