// The smaller controls of a book view: the module box on the module bar,
// the topic box with its typed list and its drop-down topics tree, the
// reader's background picture, the topics tree's colours, the reset of the
// zoom, the mouse's back and forward buttons over the tree and the tree
// options of the topics panel. What they change is saved with the view's
// settings (qvBookView.cpp).
//
// The two boxes are verse-select edits: the owner fills the candidates as
// the reader types and hears of the one committed after the key or click
// that committed it. The topic box is a combo box with such an edit inside,
// so its drop-down button can open the topics tree instead of a list.

#include "qvBookView.h"

#include "qvBibleViewSettings.h"
#include "qvBookTopics.h"
#include "qvBookViewServices.h"
#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvFrameUtils.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleBar.h"
#include "qvPopupForm.h"
#include "qvPrompt.h"
#include "qvQtColors.h"
#include "qvReaderBackground.h"
#include "qvRichViewEditEx.h"
#include "qvSubjectIndex.h"
#include "qvTipWindow.h"
#include "qvVerseSelectEdit.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Static, so all views share it: once SetBackgroundImage has shown its tip in one view, no other
// view shows it again.
bool TFmBookView::BackgroundTextureMessageShowedOnce = false;

namespace {

const QString kGeneral = u"general"_s;
// Used when there is no settings file or it has no custom.colors entry yet. CustomColorsFromText
// must be able to read it. Its 16 entries, A to P, fill QColorDialog's 16 custom cells exactly.
const QString kDefaultCustomColors =
    u"ColorA=C0CBCA,ColorB=ADC9D1,ColorC=4E8394,ColorD=ACD0AE,ColorE=608C79,ColorF=AAB3A2,ColorG=EAE2CE,"
    u"ColorH=CCB7AA,ColorI=C07E63,ColorJ=D2C9DE,ColorK=A894C9,ColorL=7958A0,ColorM=B4C7E2,ColorN=81A2C7,"
    u"ColorO=4D678A,ColorP=C4CCCC"_s;
// The module box's widths at 96 DPI: resting (its button alone), typing.
constexpr int kVolNarrow = 15;
constexpr int kVolWide = 35;
// 2 pixels less than the resting width of 15, so at rest the button covers nearly the whole box.
// edtVolEnter sets it to 0 while the reader types.
constexpr int kVolButton = 13;
// Only a default, and not scaled by DPI: a stored width may be smaller, down to the width of the
// topic box itself (see popupTopicsPopup).
constexpr int kTopicsPopupMinWidth = 350;

// Hands the events of a watched object to a function of the view; true
// eats the event. The view frees it before its widgets.
class TEventHook : public TBookViewFilter {
public:
    // Qt passes every event of the watched object through here before the object itself sees it,
    // so each function handed in has to test the event's type first and return false for whatever
    // it doesn't want to swallow.
    TEventHook(TFmBookView* view, QObject* watched, std::function<bool(QEvent*)> fn)
        : TBookViewFilter(view), FFn(std::move(fn))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return FFn(event); }

private:
    std::function<bool(QEvent*)> FFn;
};

// The topic box: its button opens the view's topics tree, not a list.
class TTopicBox : public QComboBox {
public:
    explicit TTopicBox(QWidget* parent) : QComboBox(parent) {}
    // While this is empty the box behaves as a plain combo box. CreateViewOptions sets it to
    // ToggleTopicsPopup, which also closes a tree that is already open.
    std::function<void()> OnButton;
    // QComboBox calls this virtual when its drop-down button is pressed, so overriding it is
    // enough to put the tree in place of the list, without handling the mouse here.
    void showPopup() override
    {
        if (OnButton)
            OnButton();
        else
            QComboBox::showPopup();
    }
};

// The topic list's rows: odd rows on a light button face, headers (rows
// without a topic) bold and centred in the highlight colour.
class TTopicRowDelegate : public QStyledItemDelegate {
public:
    // The list is the parent, so the delegate is freed with it. FBox is a plain pointer that paint
    // and sizeHint use unchecked: the box must live as long as the list paints.
    TTopicRowDelegate(TVerseSelectEdit* box) : QStyledItemDelegate(box->List()), FBox(box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the width comes from the text. The height is the list's own ItemHeight, so that the
        // rows drawn agree with the row height the list works with.
        return {QStyledItemDelegate::sizeHint(option, index).width(), FBox->List()->ItemHeight()};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        // The row is checked against Items first, since it comes from the list's model and not
        // from Items itself. Object 0 means "no topic" here as in edtTopicsSelectedItem, so both
        // tests must change together.
        const bool header = row < FBox->Items().size() && FBox->Items().at(row).object == 0;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        QColor back = pal.color(QPalette::Base);
        QColor text = pal.color(QPalette::Text);
        // The order of the cases matters: a header keeps its look even when selected, and
        // selection wins over the striping. Rows count from 0, so rows 1, 3 and 5 get the shade
        // and the first row stays plain.
        if (header) {
            text = pal.color(QPalette::Highlight);
        } else if (selected) {
            back = ToQColor(GlobalUtils::SetLuma(FromQColor(pal.color(QPalette::Highlight)), 225));
            text = pal.color(QPalette::WindowText);
        } else if (row % 2 == 1) {
            back = ToQColor(GlobalUtils::SetLuma(FromQColor(pal.color(QPalette::Button)), 230));
        }
        // The base class's paint is not called, so the background, the selection and the text all
        // have to be drawn here; nothing else fills the row.
        p->fillRect(option.rect, back);
        QFont f = option.font;
        f.setBold(header);
        p->setFont(f);
        p->setPen(text);
        const QRect r = option.rect.adjusted(2, 0, 0, 0);
        // Measured with f and not option.font: a header is bold and wider, and with the plain
        // font's metrics its end could run past the row instead of being elided.
        const QString s = QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, r.width());
        p->drawText(r, Qt::TextSingleLine | Qt::AlignVCenter | (header ? Qt::AlignHCenter : Qt::AlignLeft), s);
    }

private:
    TVerseSelectEdit* FBox;
};

// Turns a length given for 96 DPI into pixels of the widget's screen, rounding halves up: 15 at a
// multiplier of 1.5 is 22.5 and gives 23.
int Scaled(const QWidget* w, int px)
{
    return int(std::lround(px * Utils::GetDPIMultiplierForHandle(w)));
}

}  // namespace

// Builds the combo box with a TVerseSelectEdit as its line edit. The casts of edtTopics to
// TTopicBox and of its lineEdit() to TVerseSelectEdit elsewhere in this code are unchecked and
// hold only for a box made here.
QComboBox* TFmBookView::NewTopicBox(QWidget* parent)
{
    auto* box = new TTopicBox(parent);
    box->setEditable(true);
    // Without this, Enter would add the typed text to the combo box's own item list.
    box->setInsertPolicy(QComboBox::NoInsert);
    auto* edit = new TVerseSelectEdit(box);
    edit->setObjectName(u"edtTopicsEdit"_s);
    // The combo box brings its own drop-down button, so the edit's inner one gets no room.
    edit->SetButtonWidth(0);
    box->setLineEdit(edit);
    // Must follow setLineEdit, which gives the new edit a default completer. Left in place, it
    // would complete the typed text beside the candidates that edtTopicsPopulate supplies.
    box->setCompleter(nullptr);
    return box;
}

// Fills and connects the view's option controls. The bars, docks, menus and actions it uses
// (tlbxModules, tlbxMain, edtTopics, fmTopics, actClose and others) must exist before the call, as
// they are used unchecked. To be called once per view: another call would add a second set of
// actions and event hooks.
void TFmBookView::CreateViewOptions()
{
    // ---- The module box ----
    TVerseSelectEdit* vol = tlbxModules->edtVol;
    vol->setToolTip(u"Search for a Book module (SHIFT+F2)"_s);
    vol->Button()->setToolTip(vol->toolTip());
    vol->Button()->setArrowType(Qt::NoArrow);
    vol->Button()->setText(u"\u2315"_s);
    // The box's button only leads into the box: it has no menu of verses.
    QObject::disconnect(vol->Button(), &QToolButton::clicked, vol, nullptr);
    // Taking the focus is all the click has to do: the FocusIn hook below then calls edtVolEnter,
    // which clears and widens the box.
    connect(vol->Button(), &QToolButton::clicked, vol, [vol] { vol->setFocus(Qt::MouseFocusReason); });
    vol->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        edtVolPopulate(text, items);
    };
    vol->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        edtVolSelectedItem(items, index);
    };
    // Focus drives the box's width: in widens it, out narrows it again. Escape empties the box and
    // closes the list but leaves the focus where it is. The hook returns false in each case, so
    // the edit still handles the event itself.
    new TEventHook(this, vol, [this, vol](QEvent* e) {
        if (e->type() == QEvent::FocusIn) {
            edtVolEnter();
        } else if (e->type() == QEvent::FocusOut) {
            edtVolExit();
        } else if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            vol->ClosePopup();
            vol->clear();
        }
        return false;
    });
    vol->SetButtonWidth(Scaled(this, kVolButton));
    vol->setFixedWidth(Scaled(this, kVolNarrow));

    // ---- The topic box ----
    auto* edit = static_cast<TVerseSelectEdit*>(edtTopics->lineEdit());
    edit->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        edtTopicsPopulate(text, items);
    };
    edit->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        edtTopicsSelectedItem(items, index);
    };
    edit->List()->setItemDelegate(new TTopicRowDelegate(edit));
    // Remembers that the text changed, so that the scroll handler further down doesn't expand
    // branches for the next movement of the tree. textChanged also fires when code changes the
    // text, not only on typing.
    connect(edit, &QLineEdit::textChanged, this, [this] { FTopicChangeScroll = true; });
    new TEventHook(this, edit, [edit](QEvent* e) {
        if (e->type() == QEvent::FocusIn)
            edit->SelectAllText();
        return false;
    });
    static_cast<TTopicBox*>(edtTopics)->OnButton = [this] { ToggleTopicsPopup(); };
    popupTopics = new TPopupForm(this);
    popupTopics->setObjectName(u"popupTopics"_s);
    auto* pbox = new QVBoxLayout(popupTopics);
    pbox->setContentsMargins(1, 1, 1, 1);
    // A layout would otherwise force its minimum size on the popup. The size has to stay what
    // popupTopicsPopup passes, which may be the reader's stored one.
    pbox->setSizeConstraint(QLayout::SetNoConstraint);
    FFrmBookTopics = new TfmBookTopics(popupTopics);
    FFrmBookTopics->setObjectName(u"FFrmBookTopics"_s);
    pbox->addWidget(FFrmBookTopics);
    // Losing the focus doesn't close the tree, so the view does it: on a second press of the
    // button, on a picked topic and when typing in the box fills the list.
    popupTopics->CloseOnLostFocus = false;
    popupTopics->OnClose = [this](TPopupForm*) { popupTopicsClose(); };
    // The hook sits on the viewport because an item view receives its mouse events there, and
    // their positions are in the viewport's coordinates, as indexAt and visualRect expect.
    new TEventHook(this, FFrmBookTopics->vt->viewport(), [this](QEvent* e) {
        if (e->type() != QEvent::MouseButtonRelease)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint at = me->position().toPoint();
        const QModelIndex index = FFrmBookTopics->vt->indexAt(at);
        // Only a click on the label: the expand button lies left of it.
        if (me->button() == Qt::LeftButton && index.isValid() && FFrmBookTopics->vt->visualRect(index).contains(at))
            vtPopupMouseUp(index);
        return false;
    });

    // ---- Reader and view ----
    for (QAction* zoom : {cmdZoomIn, cmdZoomOut})
        if (QWidget* b = tlbxMain->widgetForAction(zoom))
            new TEventHook(this, b, [this](QEvent* e) {
                // A right click on either zoom button resets the zoom. The event is eaten even if
                // ResetZoom found nothing to reset, so the button never sees this release.
                if (e->type() == QEvent::MouseButtonRelease &&
                    static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
                    ResetZoom();
                    return true;
                }
                return false;
            });
    // The mouse's back and forward buttons over the tree as over the reader.
    new TEventHook(this, fmTopics->vt->viewport(), [this](QEvent* e) {
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        const Qt::MouseButton b = static_cast<QMouseEvent*>(e)->button();
        if (b == Qt::BackButton)
            cmdHistoryPrevClick();
        else if (b == Qt::ForwardButton)
            cmdHistoryNextClick();
        // Eaten, so that the tree doesn't also take the press as a click on the topic under the
        // mouse.
        return b == Qt::BackButton || b == Qt::ForwardButton;
    });
    // The lambda keeps the last scroll position to tell the direction: after 40, a value of 25
    // gives value < last, so the tree moved up. The position is stored even when expanding is
    // skipped, or the next direction would be wrong.
    connect(fmTopics->vt->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, last = 0](int value) mutable {
        // Scrolling an expanded tree expands what comes into sight, unless
        // typing in the topic box moved it.
        if (cmdExpandAll->isChecked() && cmdExpandAll->isEnabled() && !FTopicChangeScroll)
            LazyExpand(value < last, 1000);
        // Cleared after every movement, so one change of text holds back one scroll step only and
        // expanding works again with the next.
        FTopicChangeScroll = false;
        last = value;
    });

    QMenu* opts = tlbxModules->cmdOptionsMenu;
    cmdChevronMove = new QAction(u"Move used items (when in single row)"_s, this);
    cmdChevronMove->setObjectName(u"cmdChevronMove"_s);
    cmdChevronMove->setCheckable(true);
    cmdChevronMove->setChecked(true);
    // insertAction puts the item directly before actClose, so items inserted this way appear in
    // the order of the calls: this one, then the background menu.
    opts->insertAction(actClose, cmdChevronMove);
    cmdBackgroundImage = new QMenu(u"Background image"_s, opts);
    cmdBackgroundImage->setObjectName(u"cmdBackgroundImage"_s);
    cmdBackgroundSelect = cmdBackgroundImage->addAction(u"Select..."_s);
    cmdBackgroundSelect->setObjectName(u"cmdBackgroundSelect"_s);
    cmdBackgroundImage->addSection(u"Background image placement"_s);
    // Each row gives the member to fill, the object name and the caption. The loop below must run
    // before the connects that follow, since only it creates the four actions.
    const std::pair<QAction**, std::pair<const char*, const char*>> placements[] = {
        {&cmdBackgroundCentered, {"cmdBackgroundCentered", "Centered"}},
        {&cmdBackgroundStretched, {"cmdBackgroundStretched", "Stretched"}},
        {&cmdBackgroundTiled, {"cmdBackgroundTiled", "Tiled"}},
        {&cmdBackgroundNone, {"cmdBackgroundNone", "No image (remove)"}},
    };
    for (const auto& [slot, names] : placements) {
        QAction* a = cmdBackgroundImage->addAction(QString::fromLatin1(names.second));
        a->setObjectName(QString::fromLatin1(names.first));
        a->setCheckable(true);
        *slot = a;
    }
    connect(cmdBackgroundSelect, &QAction::triggered, this, &TFmBookView::cmdBackgroundSelectClick);
    connect(cmdBackgroundCentered, &QAction::triggered, this, [this] { cmdBackgroundClick(bgCentered); });
    connect(cmdBackgroundStretched, &QAction::triggered, this, [this] { cmdBackgroundClick(bgStretched); });
    connect(cmdBackgroundTiled, &QAction::triggered, this, [this] { cmdBackgroundClick(bgTiled); });
    connect(cmdBackgroundNone, &QAction::triggered, this, [this] { cmdBackgroundClick(bgNone); });
    // The placements are in no action group, so a click changes only the clicked item's mark.
    // Setting all marks anew each time the menu opens keeps them in step with the picture actually
    // shown.
    connect(cmdBackgroundImage, &QMenu::aboutToShow, this, &TFmBookView::cmdBackgroundImagePopup);
    opts->insertMenu(actClose, cmdBackgroundImage);

    // ---- Tree options ----
    QMenu* tree = opts->findChild<QMenu*>(u"mnuTree"_s);
    Q_ASSERT(tree);
    cmdTreeTopics = new QAction(u"Left"_s, this);
    cmdTreeTopics->setObjectName(u"cmdTreeTopics"_s);
    // Checked: the panel is in the right dock (the button's second image).
    cmdTreeTopics->setCheckable(true);
    cmdShowTreePopup = new QAction(u"Show popup when mouse hovers over a topic"_s, this);
    cmdShowTreePopup->setObjectName(u"cmdShowTreePopup"_s);
    cmdShowTreePopup->setCheckable(true);
    cmdAutoExpand = new QAction(u"Auto-expand nodes on click"_s, this);
    cmdAutoExpand->setObjectName(u"cmdAutoExpand"_s);
    cmdAutoExpand->setCheckable(true);
    tree->addSeparator();
    tree->addActions({cmdTreeTopics, cmdShowTreePopup, cmdAutoExpand});
    QMenu* back = tree->addMenu(u"Background color"_s);
    back->setObjectName(u"mnuTopicColor"_s);
    cmdTopicColorSkin = back->addAction(u"Skin Color"_s);
    cmdTopicColorSkin->setObjectName(u"cmdTopicColorSkin"_s);
    cmdTopicColorOther = back->addAction(u"Other color..."_s);
    cmdTopicColorOther->setObjectName(u"cmdTopicColorOther"_s);
    QMenu* fore = tree->addMenu(u"Font color"_s);
    fore->setObjectName(u"mnuTopicFontColor"_s);
    cmdTopicFontColorSkin = fore->addAction(u"Skin Color"_s);
    cmdTopicFontColorSkin->setObjectName(u"cmdTopicFontColorSkin"_s);
    cmdTopicFontColorOther = fore->addAction(u"Other color..."_s);
    cmdTopicFontColorOther->setObjectName(u"cmdTopicFontColorOther"_s);
    for (QAction* a : {cmdTopicColorSkin, cmdTopicColorOther, cmdTopicFontColorSkin, cmdTopicFontColorOther})
        a->setCheckable(true);
    cmdTopicColorSkin->setChecked(true);
    cmdTopicFontColorSkin->setChecked(true);

    connect(cmdTreeTopics, &QAction::triggered, this, [this] {
        // The action turned itself over already; the click acts on the
        // state the button showed.
        cmdTreeTopics->setChecked(!cmdTreeTopics->isChecked());
        cmdTreeTopicsClick();
    });
    // Both trees preview as the box says from the start: a frame's own
    // default is to preview always, which an unchecked box must not show.
    const auto applyTreePopups = [this](bool on) {
        // Both frames need a definite value: 1 for previews on, 2 for off. popupTopicsPopup sets
        // the drop-down tree's value again with the same rule.
        fmTopics->ShowPopups = FFrmBookTopics->ShowPopups = on ? 1 : 2;
    };
    applyTreePopups(cmdShowTreePopup->isChecked());
    // toggled and not triggered, so a setChecked from code is followed too. It fires only on a
    // change, which is why the starting state is applied by hand just above.
    connect(cmdShowTreePopup, &QAction::toggled, this, applyTreePopups);
    connect(fmTopics->vt, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (cmdAutoExpand->isChecked() && index.isValid() && fmTopics->vt->model()->hasChildren(index))
            fmTopics->vt->setExpanded(index, !fmTopics->vt->isExpanded(index));
    });
    // Shows the colour dialog and returns the chosen colour, or nullopt if the reader cancels.
    // QColorDialog's custom colours are shared by the whole program: they are loaded from the
    // settings before the dialog runs and written back only after OK, so a cancel leaves the
    // stored ones alone.
    auto pickColor = [this](TColor start) -> std::optional<TColor> {
        QColorDialog dlg(this);
        const QList<QColor> custom =
            CustomColorsFromText(Ini() ? Ini()->ReadString(kGeneral, u"custom.colors"_s, kDefaultCustomColors)
                                       : kDefaultCustomColors);
        // Stops at whichever ends first: a stored list of 20 colours fills the 16 cells, and a
        // shorter one leaves the remaining cells as they were.
        for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, custom.at(i));
        if (start != clNone)
            dlg.setCurrentColor(ToQColor(start));
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        QList<QColor> colors;
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            colors.append(QColorDialog::customColor(i));
        if (Ini())
            Ini()->WriteString(kGeneral, u"custom.colors"_s, CustomColorsToText(colors));
        return FromQColor(dlg.currentColor());
    };
    connect(cmdTopicColorSkin, &QAction::triggered, this, &TFmBookView::cmdTopicColorSkinClick);
    connect(cmdTopicFontColorSkin, &QAction::triggered, this, &TFmBookView::cmdTopicFontColorSkinClick);
    // The click has already turned the check mark over when this runs. After a cancel it is turned
    // back; after a choice it is set explicitly, and only after SetTopicColor, which clears both
    // marks.
    connect(cmdTopicColorOther, &QAction::triggered, this, [this, pickColor] {
        if (const auto c = pickColor(FTopicColor)) {
            SetTopicColor(*c);
            cmdTopicColorOther->setChecked(true);
        } else {
            cmdTopicColorOther->setChecked(!cmdTopicColorOther->isChecked());
        }
    });
    // The same steps as for the background colour above, with the same need to set the mark after
    // the call.
    connect(cmdTopicFontColorOther, &QAction::triggered, this, [this, pickColor] {
        if (const auto c = pickColor(FTopicFontColor)) {
            SetTopicFontColor(*c);
            cmdTopicFontColorOther->setChecked(true);
        } else {
            cmdTopicFontColorOther->setChecked(!cmdTopicFontColorOther->isChecked());
        }
    });

    // ---- Other options ----
    connect(cmdAutoResizeImages, &QAction::triggered, this, [this](bool on) {
        // Pictures go back to their own size by showing the topic again.
        if (!on && FCurModule && FCurTopicID)
            DisplayTopic(FCurTopicID, nullptr, true, true);
    });
    connect(cmdFuzzyMatching, &QAction::triggered, this,
            [this] { MarkModulesWithSimilarSubject(FCurDctPhrase, FCurBCVR); });
    // Until settings say otherwise the reader has no colour of its own: the
    // "Reader color" menu shows that, and a save keeps it for the next run.
    CheckReaderColorItem(cmdReaderColorNone);
    // The browser keys of a keyboard or mouse step through the history.
    for (const auto& [key, next] : {std::pair{Qt::Key_Back, false}, std::pair{Qt::Key_Forward, true}}) {
        // These actions appear in no menu; they exist for their shortcuts alone. Adding them to
        // the view makes the shortcuts live, and their context limits them to times when the focus
        // is in this view or a child of it.
        auto* a = new QAction(this);
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, next ? &TFmBookView::cmdHistoryNextClick : &TFmBookView::cmdHistoryPrevClick);
        addAction(a);
    }

    // Texts made at run time follow the language: now and after each change.
    auto* polTr = new TbsPolyglotTranslator(this);
    // Set before Translate is called below, so that the first translation already runs it. The
    // caption's pattern is stored only while the title still contains %s, so a title that has been
    // filled in can't overwrite it.
    polTr->AfterTranslate = [this] {
        TVerseSelectEdit* box = tlbxModules->edtVol;
        box->Button()->setToolTip(box->toolTip());
        // The pattern of the verse-actions submenu's caption.
        if (cmdVerseLinkActions->title().contains(u"%s"_s))
            cmdVerseLinkActions->setProperty("caption", cmdVerseLinkActions->title());
        // Paired with the buttons by position: the B hint goes to btnB, C to btnC, V to btnV. Keep
        // both lists in the same order.
        const QStringList hints{u"rc_bookview_Bbutton_hint"_s, u"rc_bookview_Cbutton_hint"_s,
                                u"rc_bookview_Vbutton_hint"_s};
        QToolButton* buttons[] = {btnB, btnC, btnV};
        for (int i = 0; i < 3; ++i)
            buttons[i]->setToolTip(_rcw(hints.at(i)));
    };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

// ---- The module box ----

namespace {

// Widens or narrows the module box a pixel at a time for at most 100 ms;
// it ends at its width in any case. A bar of more than 100 items would
// lay itself out too often: the box takes its width at once there.
void AnimateBoxWidth(TModuleBar* bar, int from, int to)
{
    TVerseSelectEdit* box = bar->edtVol;
    // An animation still running, as when the focus leaves right after it came, would set the
    // width in turn with the new one. Deleting it doesn't emit finished, so its end width isn't
    // applied either.
    for (auto* old : box->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
        delete old;
    // The bar is laid out again after each width, because the other items have to move as the box
    // grows or shrinks.
    auto settle = [bar, box](int w) {
        box->setFixedWidth(w);
        bar->Rearrange();
    };
    if (bar->AllItems().size() > 100) {
        settle(to);
        return;
    }
    settle(from);
    auto* anim = new QVariantAnimation(box);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(100);
    // The box is the context object, so these connections end with it, and as the animation's
    // parent it frees the animation too.
    QObject::connect(anim, &QVariantAnimation::valueChanged, box, [settle](const QVariant& v) { settle(v.toInt()); });
    QObject::connect(anim, &QVariantAnimation::finished, box, [settle, to] { settle(to); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// Fills the list in two passes, so that modules whose abbreviation starts with the text come
// before those that only have it somewhere in the title. With "ab", a module abbreviated "Abc"
// precedes one titled "The abc book", whatever their order in GetAllModules. A module that fits
// both is listed once.
void TFmBookView::edtVolPopulate(const QString& text, TRefPickLines& items)
{
    items.clear();
    FVolCandidates.clear();
    if (text.isEmpty())
        return;
    const TModules all = GetAllModules();
    for (TModule* md : all)
        if (md->Abbrev().startsWith(text, Qt::CaseInsensitive))
            FVolCandidates.append(md);
    for (TModule* md : all)
        if (!FVolCandidates.contains(md) && md->GetFriendlyTitleWithAuthor().contains(text, Qt::CaseInsensitive))
            FVolCandidates.append(md);
    // The item's object is the position in FVolCandidates, not an id, so items and FVolCandidates
    // must always be filled together. edtVolSelectedItem turns it back into a module.
    for (int i = 0; i < FVolCandidates.size(); ++i)
        items.append({FVolCandidates.at(i)->GetFriendlyTitleWithAuthor(), i});
}

// Empties the box and finds the module behind the picked row. Empty text or an index outside the
// list leaves md null, and the queued call then only moves the focus to the reader.
void TFmBookView::edtVolSelectedItem(const TRefPickLines& items, int index)
{
    TVerseSelectEdit* vol = tlbxModules->edtVol;
    TModule* md = nullptr;
    if (!vol->text().isEmpty()) {
        vol->clear();
        if (index >= 0 && index < items.size()) {
            const int at = items.at(index).object;
            // A candidate of a list that was filled again is no longer known.
            if (at >= 0 && at < FVolCandidates.size() && GetAllModules().contains(FVolCandidates.at(at)))
                md = FVolCandidates.at(at);
        }
    }
    // Queued, so the tab and focus change only after the key or click that committed the row has
    // been handled. The module may be closed in between: the pointer is looked up again, without
    // being dereferenced, and replaced by null if it is gone.
    QMetaObject::invokeMethod(this, [this, md] { WMSETREADERFOCUS(GetAllModules().contains(md) ? md : nullptr); },
                              Qt::QueuedConnection);
}

void TFmBookView::WMSETREADERFOCUS(TModule* md)
{
    if (md)
        SelectTab(md);
    // Without a settings file the focus does move to the reader. When it leaves the module box,
    // the FocusOut hook narrows the box again through edtVolExit.
    if (!(Ini() && Ini()->ReadBool(kGeneral, u"keep.focus.on.inputbox"_s, false)))
        reader->setFocus(Qt::OtherFocusReason);
}

void TFmBookView::edtVolEnter()
{
    TVerseSelectEdit* vol = tlbxModules->edtVol;
    vol->clear();
    // Hides the button while typing, so the text gets the full width. edtVolExit gives the button
    // its room back.
    vol->SetButtonWidth(0);
    AnimateBoxWidth(tlbxModules, Scaled(this, kVolNarrow), Scaled(this, kVolWide));
}

void TFmBookView::edtVolExit()
{
    TVerseSelectEdit* vol = tlbxModules->edtVol;
    vol->clear();
    vol->ClosePopup();
    vol->SetButtonWidth(Scaled(this, kVolButton));
    // Starts a pixel below the full width, so the box is already smaller on the first layout: at
    // 96 DPI it runs from 34 to 15.
    AnimateBoxWidth(tlbxModules, Scaled(this, kVolWide) - 1, Scaled(this, kVolNarrow));
}

// ---- The topic box ----

void TFmBookView::edtTopicsPopulate(const QString& text, TRefPickLines& items)
{
    items.clear();
    if (!FCurModule || text.isEmpty())
        return;
    // The typed list and the topics tree both open from this box, so the tree is closed first;
    // popupTopicsPopup closes the list in the same way.
    popupTopics->ClosePopup();
    QList<TTopicMatch> found;
    // In a commentary the text is read as a verse reference, parsed with the volume of the active
    // Bible view; in other modules it is matched against the topics by LoadTopics_Match. The cast
    // to TCommentary relies on this type check.
    if (FCurModule->GetModType() == mtCmt) {
        TVolume* volume = nullptr;
        QString section;
        if (const auto info = BookViewServices()->GetBVInfo)
            info(volume, section);
        int vs = 0, ch = 0;
        QList<int> refs;
        VolumeRefs::ParseVerseStringW(text, volume, vs, ch, refs);
        auto* cmt = static_cast<TCommentary*>(FCurModule);
        // Of each parsed reference only at.bi() is used, while ch and vs are those of the whole
        // parse. Several references thus give filters that differ in at.bi() alone, and their
        // matches are gathered in one list.
        for (int vi : std::as_const(refs)) {
            const TBCV at = _BCV(vi);
            cmt->FilterTopics(found, _BCV(at.bi(), uint8_t(ch), uint8_t(vs)));
        }
    } else {
        LoadTopics_Match(*FCurModule, text, found);
    }
    // The object is the topic's id, which edtTopicsSelectedItem passes to DisplayTopic and which
    // the row delegate tests for 0.
    for (const TTopicMatch& m : std::as_const(found))
        items.append({FCurModule->GetModType() == mtCmt ? m.subject.trimmed() : m.subject, m.id});
}

void TFmBookView::edtTopicsSelectedItem(const TRefPickLines& items, int index)
{
    if (index < 0 || index >= items.size())
        return;
    auto* edit = static_cast<TVerseSelectEdit*>(edtTopics->lineEdit());
    const int tid = items.at(index).object;
    // A header row has no topic to show, so picking it just empties the box for a new search.
    if (tid == 0) {
        edit->clear();
        return;
    }
    try {
        DisplayTopic(tid);
    } catch (const std::exception& e) {
        // The box stays as it is: the reader may pick again.
        qWarning("topic box: %s", e.what());
    }
    // Runs after a failed display too: with all text selected, the next key typed replaces it.
    edit->SelectAllText();
}

// A popup that is still closing counts as closed, so pressing the button during that time opens
// the tree again instead of closing it twice.
bool TFmBookView::TopicsPopupVisible() const
{
    return popupTopics->isVisible() && !popupTopics->IsClosing();
}

void TFmBookView::ToggleTopicsPopup()
{
    FTopicPopupVisible = TopicsPopupVisible();
    if (FTopicPopupVisible)
        popupTopics->ClosePopup();
    else
        popupTopicsPopup();
}

namespace {

// The active Bible view's section, where the drop-down tree keeps its size.
QString PopupSizeSection()
{
    TVolume* volume = nullptr;
    QString section;
    if (const auto info = BookViewServices()->GetBVInfo)
        info(volume, section);
    return section;
}

}  // namespace

// Opens the tree below the box. The size is settled in steps: a default, then the stored size,
// then lower limits. With a box 200 wide and nothing stored the width is 350; a stored 150 becomes
// 200, and a stored height of 40 becomes 60.
void TFmBookView::popupTopicsPopup()
{
    static_cast<TVerseSelectEdit*>(edtTopics->lineEdit())->ClosePopup();
    const QString section = PopupSizeSection();
    int w = std::max(edtTopics->width(), kTopicsPopupMinWidth);
    // A height of 100 or less is taken for a frame that hasn't been laid out at a useful size yet,
    // and 300 is used instead.
    int h = FFrmBookTopics->height() > 100 ? FFrmBookTopics->height() : 300;
    if (Ini() && !section.isEmpty()) {
        w = Ini()->ReadInteger(section, u"bkv.topics.popup.width"_s, w);
        h = Ini()->ReadInteger(section, u"bkv.topics.popup.height"_s, h);
    }
    w = std::max(w, edtTopics->width());
    h = std::max(h, 60);
    if (FCurModule) {
        FFrmBookTopics->ShowPopups = cmdShowTreePopup->isChecked() ? 1 : 2;
        FFrmBookTopics->AssocReader = reader;
        FFrmBookTopics->TipWindow = fmTopics->TipWindow;
        // The module is set only if it changed, which spares the tree a needless reload.
        // SetTopicID has to come afterwards, as the current topic belongs to the current module.
        if (FFrmBookTopics->Module() != FCurModule)
            FFrmBookTopics->SetModule(FCurModule);
        FFrmBookTopics->SetTopicID(FCurTopicID);
    }
    const QPoint at = edtTopics->mapToGlobal(QPoint(0, edtTopics->height()));
    popupTopics->Popup(window(), at.x(), at.y(), w, h);
}

void TFmBookView::popupTopicsClose()
{
    // Asked again at closing time, so the size goes to the Bible view active now, which need not
    // be the one it was read from.
    const QString section = PopupSizeSection();
    if (!Ini() || section.isEmpty())
        return;
    Ini()->WriteInteger(section, u"bkv.topics.popup.width"_s, popupTopics->width());
    Ini()->WriteInteger(section, u"bkv.topics.popup.height"_s, popupTopics->height());
}

// Shows the topic clicked in the drop-down tree. The focus returns to the box and the popup closes
// first, so neither is left in the way while the topic loads.
void TFmBookView::vtPopupMouseUp(const QModelIndex& index)
{
    auto* edit = static_cast<TVerseSelectEdit*>(edtTopics->lineEdit());
    edtTopics->setFocus(Qt::MouseFocusReason);
    popupTopics->ClosePopup();
    edit->SelectAllText();
    if (FFrmBookTopics->TipWindow)
        FFrmBookTopics->TipWindow->HideMe(300);
    // The index must still fit the model at this point, so nothing above may refill the tree. An
    // id of 0 or the topic already shown loads nothing.
    const int tid = FFrmBookTopics->Model()->TopicId(index);
    if (tid != 0 && tid != FCurTopicID)
        DisplayTopic(tid);
}

// ---- Background picture ----

void TFmBookView::cmdBackgroundSelectClick()
{
    // The dialog opens at the current picture, or in the program's pictures folder if there is
    // none. A cancel returns an empty name and keeps the picture.
    QString start = FBackgroundImageFilename;
    if (QFileInfo(start).path().isEmpty() || start.isEmpty())
        start = GetBackgroundImagesFolder();
    const QString file = QFileDialog::getOpenFileName(this, QString(), start,
                                                      u"Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"_s);
    if (!file.isEmpty())
        SetBackgroundImage(file);
}

void TFmBookView::SetBackgroundImage(const QString& fileName)
{
    FBackgroundImageFilename = fileName;
    if (!FBackground)
        FBackground = new TReaderBackground(reader);
    FBackground->Assign(fileName);
    // A new picture with the style bgNone, as after "No image (remove)", is shown tiled. A
    // placement chosen earlier is kept.
    if (FBackground->Style() == bgNone)
        FBackground->SetStyle(bgTiled);
    const QString folder = QDir::cleanPath(GetBackgroundImagesFolder());
    const QString in = QDir::cleanPath(QFileInfo(fileName).absolutePath());
    // The folders are compared as cleaned paths without regard to case. The match must be exact,
    // so a picture in a subfolder of the pictures folder also brings up the tip.
    if (!BackgroundTextureMessageShowedOnce && !fileName.isEmpty() && in.compare(folder, Qt::CaseInsensitive) != 0) {
        BackgroundTextureMessageShowedOnce = true;
        NotifyUser(_rcw(u"rc_background_texture_tip"_s), MB_ICONINFORMATION);
    }
}

// bgNone forgets the file name and the picture as well as the style; the other styles change only
// the placement. A placement picked without a picture is kept for the next one, as
// SetBackgroundImage replaces only bgNone.
void TFmBookView::cmdBackgroundClick(int style)
{
    if (style == bgNone) {
        FBackgroundImageFilename.clear();
        if (FBackground) {
            FBackground->Assign(QString());
            FBackground->SetStyle(bgNone);
        }
        return;
    }
    if (!FBackground)
        FBackground = new TReaderBackground(reader);
    FBackground->SetStyle(style);
}

void TFmBookView::cmdBackgroundImagePopup()
{
    // A placement without a picture counts as none: the style may be bgCentered while no picture
    // is loaded, and the menu then marks "No image (remove)" alone.
    const int style = HasBackgroundPicture() ? BackgroundStyle() : int(bgNone);
    cmdBackgroundCentered->setChecked(style == bgCentered);
    cmdBackgroundStretched->setChecked(style == bgStretched);
    cmdBackgroundTiled->setChecked(style == bgTiled);
    cmdBackgroundNone->setChecked(!HasBackgroundPicture());
}

int TFmBookView::BackgroundStyle() const
{
    return FBackground ? FBackground->Style() : int(bgNone);
}

bool TFmBookView::HasBackgroundPicture() const
{
    return FBackground && FBackground->HasPicture();
}

// ---- Zoom ----

bool TFmBookView::ResetZoom()
{
    if (FPpi == 0 || FPpi == logicalDpiY())
        return false;
    // Painting is held back so that the steps of the change don't show. The wheel step is worked
    // out afterwards, once the new size is in force.
    reader->setUpdatesEnabled(false);
    SetPpi(0);
    reader->setUpdatesEnabled(true);
    CalculateReaderWheelStep();
    return true;
}

// ---- Topics panel and tree colours ----

bool TFmBookView::TopicsOnRight() const
{
    return FInnerDocks->dockWidgetArea(dckPnlBookContents) == Qt::RightDockWidgetArea;
}

// Moves the topics panel to the other side, going by the check mark and not by the dock area. The
// mark must therefore still show the old side on entry, which is why the triggered handler turns
// it back first.
void TFmBookView::cmdTreeTopicsClick()
{
    // A panel not shown yet has no width of its own: the stored one counts.
    const int width = dckPnlBookContents->isVisible() && dckPnlBookContents->width() > 10
                          ? dckPnlBookContents->width()
                          : FTopicsPanelWidth;
    const bool toRight = !cmdTreeTopics->isChecked();
    FInnerDocks->addDockWidget(toRight ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, dckPnlBookContents);
    cmdTreeTopics->setChecked(toRight);
    cmdTreeTopics->setText(toRight ? u"Right"_s : u"Left"_s);
    // Moving a dock can change its width, so the width noted before is set again. This is left out
    // while the view is hidden, when its docks aren't laid out.
    if (isVisible())
        FInnerDocks->resizeDocks({dckPnlBookContents}, {width}, Qt::Horizontal);
}

namespace {

// Colours a tree with its own colours or the skin's. The flag own covers both colours, and clNone
// falls back to the skin for that one alone. The skin's colours are read from the parent's
// palette, since the tree's own palette was overwritten by earlier calls.
void PaintTree(TfmBookTopics* frame, bool own, TColor back, TColor fore)
{
    QPalette p = frame->vt->palette();
    const QPalette skin = frame->vt->parentWidget() ? frame->vt->parentWidget()->palette() : QPalette();
    p.setColor(QPalette::Base, own && back != clNone ? ToQColor(back) : skin.color(QPalette::Base));
    p.setColor(QPalette::Text, own && fore != clNone ? ToQColor(fore) : skin.color(QPalette::Text));
    frame->vt->setPalette(p);
    frame->SetDarkBackground(own && back != clNone ? GlobalSkins::IsDarkColor(back) : false);
}

}  // namespace

// Clears both check marks and leaves it to the caller to set the right one. FTreeOwnColors applies
// to both colours, so from here on FTopicFontColor is painted too.
void TFmBookView::SetTopicColor(TColor color)
{
    FTopicColor = color;
    FTreeOwnColors = true;
    cmdTopicColorSkin->setChecked(false);
    cmdTopicColorOther->setChecked(false);
    PaintTree(fmTopics, FTreeOwnColors, FTopicColor, FTopicFontColor);
}

void TFmBookView::SetTopicFontColor(TColor color)
{
    FTopicFontColor = color;
    FTreeOwnColors = true;
    cmdTopicFontColorSkin->setChecked(false);
    cmdTopicFontColorOther->setChecked(false);
    PaintTree(fmTopics, FTreeOwnColors, FTopicColor, FTopicFontColor);
}

void TFmBookView::cmdTopicColorSkinClick()
{
    FTreeOwnColors = false;
    FTopicColor = g_clSknListNormal;
    cmdTopicColorSkin->setChecked(true);
    cmdTopicColorOther->setChecked(false);
    PaintTree(fmTopics, FTreeOwnColors, FTopicColor, FTopicFontColor);
}

void TFmBookView::cmdTopicFontColorSkinClick()
{
    FTreeOwnColors = false;
    FTopicFontColor = g_clSknListNormalText;
    cmdTopicFontColorSkin->setChecked(true);
    cmdTopicFontColorOther->setChecked(false);
    PaintTree(fmTopics, FTreeOwnColors, FTopicColor, FTopicFontColor);
}

void TFmBookView::UpdateVTReaderColors()
{
    // The skin's colours are copied when they are chosen, so a reader that follows the skin needs
    // the new value handed over here.
    if (cmdReaderColorSkin->isChecked())
        SetReaderColor(g_clSknWindow);
    if (FTreeOwnColors) {
        if (cmdTopicColorSkin->isChecked())
            cmdTopicColorSkinClick();
        if (cmdTopicFontColorSkin->isChecked())
            cmdTopicFontColorSkinClick();
    }
    // Painted in any case: a tree without colours of its own takes them from its parent's palette,
    // which may have changed with the skin.
    PaintTree(fmTopics, FTreeOwnColors, FTopicColor, FTopicFontColor);
}
