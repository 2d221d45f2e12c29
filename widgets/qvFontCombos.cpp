/*
 * Offers two font pickers: a widget made of an edit, an arrow button and a popup list, and a
 * delegate that turns an ordinary QComboBox into a font list with previews. In the widget,
 * eventFilter handles the keys, focus and mouse of its parts, and TextChanged completes typed
 * names from the list. Enter or a chosen row moves the font to the top of the recent ones and
 * calls OnFontChanged. FOldText, taken when the edit gets the focus, is what ExitCheck puts back
 * for an unknown name. The delegate adds the fonts to its combo box at the first press or key.
 */
#include "qvFontCombos.h"

#include "qvFontUtils.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Recent fonts are extra rows at the top of the same list, told apart by kRecentRole; the
// installed entry of the same name stays further down.
constexpr int kRecentRole = Qt::UserRole + 1;
constexpr int kOrigNameRole = Qt::UserRole + 2;
constexpr int kEnglishNameRole = Qt::UserRole + 3;
constexpr int kMaxRecentFonts = 10;
constexpr int kListRowHeight = 21;
const QString kDefaultFace = QStringLiteral("Default");

// A face at a size; "Default" is the interface font.
QFont FaceFont(const QString& face, int points)
{
    QFont f = QApplication::font();
    if (face.compare(kDefaultFace, Qt::CaseInsensitive) != 0)
        f.setFamilies({face});
    f.setPointSize(points);
    return f;
}

// The selected row: a gradient from the highlight colour lightened by 30 at
// the left to lightened by 100 at the right.
void FillRow(QPainter* p, const QStyleOptionViewItem& opt)
{
    if (opt.state & QStyle::State_Selected) {
        const TColor hl = FromQColor(opt.palette.color(QPalette::Highlight));
        QLinearGradient g(opt.rect.topLeft(), opt.rect.topRight());
        g.setColorAt(0, ToQColor(GlobalSkins::Lighten(hl, 30)));
        g.setColorAt(1, ToQColor(GlobalSkins::Lighten(hl, 100)));
        p->fillRect(opt.rect, g);
    } else {
        p->fillRect(opt.rect, opt.palette.base());
    }
}

// Whether a key puts text into the edit (or moves through it sideways):
// only these complete a name.
bool IsTypingKey(const QKeyEvent* e)
{
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)
        return true;
    const QString t = e->text();
    // Backspace and Delete carry no printable text, so they do not count as typing; otherwise a
    // deleted ending would be completed again at once.
    return !t.isEmpty() && t.at(0).isPrint();
}

class TFontListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override
    {
        // The same height for each row, as setUniformItemSizes on the list requires.
        return QSize(opt.rect.width(), kListRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        p->save();
        FillRow(p, opt);
        const bool selected = opt.state & QStyle::State_Selected;
        const bool recent = index.data(kRecentRole).toBool();
        p->setPen(!selected && recent ? QColor(Qt::blue) : opt.palette.color(QPalette::Text));
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString orig = index.data(kOrigNameRole).toString();
        const QString english = index.data(kEnglishNameRole).toString();
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const auto draw = [&](const QRect& r, const QString& text, const QFont& f) {
            p->setFont(f);
            const QFontMetrics fm(f);
            p->drawText(r, flags, fm.elidedText(text, Qt::ElideRight, r.width()));
            // The width is that of the whole text, even if it was drawn elided. The caller places
            // the second name by it: an English name 80 pixels wide puts the bracketed part 85
            // pixels from the left.
            return fm.horizontalAdvance(text);
        };
        if (!orig.isEmpty() && !english.isEmpty() && orig != english) {
            const int w = draw(opt.rect, english, FaceFont(kDefaultFace, 12));
            draw(opt.rect.adjusted(w + 5, 0, 0, 0), QStringLiteral(" (") + orig + QLatin1Char(')'), FaceFont(orig, 12));
        } else {
            draw(opt.rect, name, FaceFont(name, 12));
        }
        // The grey line under the last recent font.
        if (recent && !index.sibling(index.row() + 1, 0).data(kRecentRole).toBool()) {
            // Past the end of the list the sibling index is invalid and its data reads as false,
            // so the line is drawn even if no installed font follows.
            p->setPen(QColor(Qt::gray));
            p->drawLine(opt.rect.left(), opt.rect.bottom(), opt.rect.right(), opt.rect.bottom());
        }
        p->restore();
    }
};

// Makes an entry without a parent: the caller has to insert it into the list, which then owns it.
// Roles left unset read as an empty string or false.
QListWidgetItem* MakeItem(const QString& name, const std::optional<TFontData>& data, bool recent)
{
    auto* item = new QListWidgetItem(name);
    if (data) {
        item->setData(kOrigNameRole, data->OrigName);
        item->setData(kEnglishNameRole, data->EnglishName);
    }
    if (recent)
        item->setData(kRecentRole, true);
    return item;
}

}  // namespace

// ---- the font combo box ----

TSpTbxFontComboBoxEx::TSpTbxFontComboBoxEx(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FEdit = new QLineEdit(this);
    FButton = new QToolButton(this);
    FButton->setArrowType(Qt::DownArrow);
    // Were the button to take the focus, pressing it would send the edit a FocusOut, and ExitCheck
    // would discard a half-typed name before the list opened.
    FButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(FEdit);
    row->addWidget(FButton);
    setFocusProxy(FEdit);

    FPopupForm = new QFrame(this, Qt::Popup);
    FPopupForm->setFrameStyle(QFrame::Box | QFrame::Plain);
    FPopupForm->setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(FPopupForm);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    FList = new QListWidget(FPopupForm);
    FList->setFrameShape(QFrame::NoFrame);
    FList->setItemDelegate(new TFontListDelegate(FList));
    FList->setUniformItemSizes(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, itemEntered would come just while a mouse button is held. The row under
    // the pointer becomes the current one, and ChooseFromList accepts a row only if it is
    // selected.
    FList->setMouseTracking(true);
    column->addWidget(FList);
    // Sizable at the right and the bottom.
    column->addWidget(new QSizeGrip(FPopupForm), 0, Qt::AlignRight | Qt::AlignBottom);
    for (const TFontListItem& f : FontUtils::GetFontsW())
        FList->addItem(MakeItem(f.Name, f.Data, false));

    connect(FEdit, &QLineEdit::textChanged, this, &TSpTbxFontComboBoxEx::TextChanged);
    connect(FButton, &QToolButton::clicked, this, &TSpTbxFontComboBoxEx::DropDown);
    connect(FList, &QListWidget::itemEntered, FList, [this](QListWidgetItem* item) { FList->setCurrentItem(item); });
    connect(FList, &QListWidget::itemClicked, this, &TSpTbxFontComboBoxEx::ChooseFromList);
    FEdit->installEventFilter(this);
    FList->installEventFilter(this);
    FPopupForm->installEventFilter(this);
}

TSpTbxFontComboBoxEx::~TSpTbxFontComboBoxEx() = default;

QString TSpTbxFontComboBoxEx::Text() const { return FEdit->text(); }

void TSpTbxFontComboBoxEx::SetText(const QString& text)
{
    // The flag makes TextChanged return at once, so text set by the program is neither completed
    // nor looked up in the list.
    FIsChanging = true;
    FEdit->setText(text);
    FIsChanging = false;
}

QStringList TSpTbxFontComboBoxEx::Items() const
{
    QStringList items;
    for (int i = 0; i < FList->count(); ++i)
        items.append(FList->item(i)->text());
    return items;
}

bool TSpTbxFontComboBoxEx::IsRecentEntry(int i) const
{
    return i >= 0 && i < FList->count() && FList->item(i)->data(kRecentRole).toBool();
}

int TSpTbxFontComboBoxEx::IndexOf(const QString& name) const
{
    // The search runs from the top, so a recent font is found at its marker entry rather than at
    // its installed one. It also finds a recent font that is not installed.
    for (int i = 0; i < FList->count(); ++i)
        if (FList->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TSpTbxFontComboBoxEx::SetRecentFonts(const QStringList& fonts)
{
    // The list is stored even when KeepRecentFonts is off, but then no marker entries are made.
    // The empty name passed on means that no font is added in front.
    FRecentFonts = fonts;
    UpdateRecentFonts(QString());
}

void TSpTbxFontComboBoxEx::UpdateRecentFonts(const QString& newFont)
{
    if (!KeepRecentFonts)
        return;
    FList->setUpdatesEnabled(false);
    // Backwards, since taking a row moves the later ones up. takeItem gives up ownership, so the
    // item is deleted here, and pointers to recent entries are invalid from now on.
    for (int i = FList->count() - 1; i >= 0; --i)
        if (FList->item(i)->data(kRecentRole).toBool())
            delete FList->takeItem(i);
    if (!newFont.isEmpty()) {
        // A font used again moves to the front instead of appearing twice: Arial, Verdana and the
        // new font verdana give verdana, Arial.
        FRecentFonts.removeIf([&](const QString& f) { return f.compare(newFont, Qt::CaseInsensitive) == 0; });
        FRecentFonts.prepend(newFont);
    }
    while (FRecentFonts.size() > kMaxRecentFonts)
        FRecentFonts.removeLast();
    for (int i = 0; i < FRecentFonts.size(); ++i) {
        // The marker entry keeps the names of the installed entry.
        const int installed = IndexOf(FRecentFonts[i]);
        // The installed row is looked up anew for each font because every insertion moves the
        // installed entries down by one. A font without such a row still gets a marker entry, with
        // no second name.
        QListWidgetItem* item = MakeItem(FRecentFonts[i], std::nullopt, true);
        if (installed >= 0) {
            item->setData(kOrigNameRole, FList->item(installed)->data(kOrigNameRole));
            item->setData(kEnglishNameRole, FList->item(installed)->data(kEnglishNameRole));
        }
        FList->insertItem(i, item);
    }
    FList->setUpdatesEnabled(true);
}

bool TSpTbxFontComboBoxEx::PopupVisible() const { return FPopupForm->isVisible(); }

void TSpTbxFontComboBoxEx::ClosePopup()
{
    if (FPopupForm->isVisible())
        FPopupForm->hide();
}

void TSpTbxFontComboBoxEx::DropDown()
{
    if (FPopupForm->isVisible())
        return;
    QSize size(PopupW, PopupH);
    if (const QScreen* s = screen()) {
        const QRect work = s->availableGeometry();
        // At most about half the screen: a work area of 1920 x 1080 and a widget 24 high allow 955
        // x 511. The minimum of 50 x 50 is applied afterwards and so wins on a tiny screen.
        size = size.boundedTo(QSize(work.width() / 2 - 5, work.height() / 2 - height() - 5));
    }
    FPopupForm->resize(size.expandedTo(QSize(50, 50)));
    FPopupForm->move(mapToGlobal(QPoint(0, height())));
    FPopupForm->show();
}

void TSpTbxFontComboBoxEx::SelectEntryOfText()
{
    const QString text = FEdit->text();
    if (text.isEmpty())
        return;
    const int i = IndexOf(text);
    if (i >= 0) {
        // Without a match the current row stays as it is.
        FList->setCurrentRow(i);
        FList->scrollToItem(FList->item(i));
    }
}

void TSpTbxFontComboBoxEx::TextChanged()
{
    if (FIsChanging)
        return;
    // FEdit->setText below emits textChanged again; the flag stops that nested call.
    FIsChanging = true;
    const QString text = FEdit->text();
    if (!text.isEmpty() && FAutoCompleteCounter > 0) {
        // The shortest entry that starts with the text, the first of equals.
        int best = -1;
        for (int i = 0; i < FList->count(); ++i) {
            const QString entry = FList->item(i)->text();
            if (!entry.startsWith(text, Qt::CaseInsensitive))
                continue;
            // Strictly shorter, so the first of equally long entries stays. An entry as long as
            // the text is a full match that no other can beat, which ends the search.
            if (best < 0 || entry.size() < FList->item(best)->text().size())
                best = i;
            if (entry.size() == text.size())
                break;
        }
        if (best >= 0) {
            const QString entry = FList->item(best)->text();
            FEdit->setText(entry);
            // The added ending is selected, so the next typed letter replaces it. With Arial Black
            // and Arial in the list, typing "ar" gives "Arial" with the selection starting at 2, 3
            // characters long. The typed letters take the case of the entry.
            FEdit->setSelection(int(text.size()), int(entry.size() - text.size()));
        }
    }
    SelectEntryOfText();
    FIsChanging = false;
}

void TSpTbxFontComboBoxEx::ExitCheck()
{
    const QString t = FEdit->text().trimmed();
    if (!t.isEmpty() && IndexOf(t) >= 0)
        return;
    // An empty or unknown name gives way to the text the edit had when it got the focus.
    SetText(FOldText);
    FEdit->end(false);
}

void TSpTbxFontComboBoxEx::ChooseFromList(QListWidgetItem* item)
{
    if (!item || !item->isSelected())
        return;
    // The name is copied first because UpdateRecentFonts deletes the recent entries, and item may
    // be one of them.
    const QString name = item->text();
    // The text is set before the edit gets the focus back, so that its FocusIn stores the new name
    // in FOldText.
    SetText(name);
    ClosePopup();
    FEdit->setFocus();
    UpdateRecentFonts(name);
    if (OnFontChanged)
        OnFontChanged(this, name);
}

void TSpTbxFontComboBoxEx::hideEvent(QHideEvent* e)
{
    // The form is hiding: the popup goes with it.
    ClosePopup();
    QWidget::hideEvent(e);
}

bool TSpTbxFontComboBoxEx::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FEdit) {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                FEdit->end(false);
                // ExitCheck comes first, so an unknown name has turned back into FOldText by the
                // comparison below and is not reported as a change.
                ExitCheck();
                const QString text = FEdit->text();
                if (text != FOldText && !text.isEmpty()) {
                    UpdateRecentFonts(text);
                    if (OnFontChanged)
                        OnFontChanged(this, text);
                }
                ClosePopup();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                ClosePopup();
                // Emptying the edit makes ExitCheck fail and restore FOldText, which undoes the
                // typing.
                SetText(QString());
                ExitCheck();
                return true;
            }
            if (k->key() == Qt::Key_Down) {
                DropDown();
                return true;
            }
            if (IsTypingKey(k) && !k->isAutoRepeat())
                ++FAutoCompleteCounter;
            break;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (IsTypingKey(k) && !k->isAutoRepeat())
                FAutoCompleteCounter = std::max(0, FAutoCompleteCounter - 1);
            break;
        }
        case QEvent::FocusIn:
            // The edit handles the event first, so that its own focus handling cannot undo
            // selectAll. Calling event directly bypasses the event filters, and returning true
            // keeps the edit from getting the event a second time.
            static_cast<QObject*>(FEdit)->event(e);
            FOldText = FEdit->text();
            FEdit->selectAll();
            return true;
        case QEvent::FocusOut:
            // Opening the popup also takes the focus from the edit, but with this reason; the
            // typed text must survive that.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                FSelectedWithMouse = false;
                FAutoCompleteCounter = 0;
                ExitCheck();
            }
            break;
        case QEvent::MouseButtonRelease:
            // The first click after getting the focus selects the whole text; later ones place the
            // cursor as usual until FocusOut clears the flag.
            if (!FSelectedWithMouse) {
                static_cast<QObject*>(FEdit)->event(e);
                FSelectedWithMouse = true;
                FEdit->selectAll();
                return true;
            }
            break;
        case QEvent::Wheel:
            QCoreApplication::sendEvent(FList->viewport(), e);
            return true;
        default:
            break;
        }
    } else if (watched == FList && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            ChooseFromList(FList->currentItem());
            return true;
        }
    } else if (watched == FPopupForm) {
        if (e->type() == QEvent::Show) {
            // The row is chosen before the list gets the focus, so the arrow keys go on from the
            // font named in the edit.
            SelectEntryOfText();
            FList->setFocus();
        } else if (e->type() == QEvent::Hide) {
            // Keeps the size the user dragged the popup to for the next DropDown.
            PopupW = FPopupForm->width();
            PopupH = FPopupForm->height();
        } else if (e->type() == QEvent::MouseButtonPress) {
            // A press on the drop-down button only closes the open popup,
            // it does not reach the button to open it again.
            const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            const QRect button(FButton->mapToGlobal(QPoint(0, 0)), FButton->size());
            // Set at each press, to true or false, so that a press outside the button is still
            // replayed to the widget under it.
            FPopupForm->setAttribute(Qt::WA_NoMouseReplay, button.contains(global));
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- the converted combo box ----

namespace {

// Draws the rows of a QComboBox and, as its event filter, fills it with fonts. The combo box is
// its parent and thus deletes it, so cmb stays valid for the delegate's life.
class TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(QComboBox* combo)
        : QStyledItemDelegate(combo)
        , cmb(combo)
    {
        setObjectName(QStringLiteral("TDelegate"));
    }

    bool FPopulated = false;
    QComboBox* cmb;

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        return QSize(opt.rect.width(), FontComboRowHeight(index.data().toString()));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        p->save();
        FillRow(p, opt);
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = index.data().toString();
        const QFont ui = FaceFont(kDefaultFace, 8);
        p->setFont(ui);
        // Text after two dashes is a heading: "--Fonts" is drawn centred as "Fonts". Two dashes
        // alone are an ordinary row.
        if (text.size() >= 3 && text.startsWith(QLatin1String("--"))) {
            p->drawText(opt.rect, Qt::AlignCenter | Qt::TextSingleLine, text.mid(2));
        } else {
            const QRect r = opt.rect.adjusted(3 + 2, 0, -2, 0);
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            // The preview gets what the name leaves free. In a row 300 wide, r is 293; a name of
            // 60 takes 64 with its gap, and 229 remain for the preview, right-aligned and cut at
            // its left end.
            const int used = QFontMetrics(ui).horizontalAdvance(text) + 4;
            const QFont own = FaceFont(text, 13);
            const QRect preview = r.adjusted(used, 0, 0, 0);
            p->setFont(own);
            p->drawText(preview, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                        QFontMetrics(own).elidedText(text, Qt::ElideLeft, preview.width()));
        }
        p->restore();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The fonts are added just before the first drop-down opens.
        if (watched == cmb && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress))
            Populate();
        return QStyledItemDelegate::eventFilter(watched, e);
    }

    void Populate()
    {
        if (FPopulated)
            return;
        // Further presses and keys find the flag set, so the fonts are appended once, after the
        // entries the combo box already has.
        FPopulated = true;
        for (const TFontListItem& f : FontUtils::GetFontsW())
            if (f.Data || f.Name != kDefaultFace)
                cmb->addItem(f.Name);
    }
};

// TDelegate has no Q_OBJECT, so the type test in findChild goes no further than
// QStyledItemDelegate; the object name is what singles it out.
TDelegate* DelegateOf(QComboBox* combo) { return combo->findChild<TDelegate*>(QStringLiteral("TDelegate"), Qt::FindDirectChildrenOnly); }

}  // namespace

// Measured at 14 points while the preview is drawn at 13, and at least 16 pixels.
int FontComboRowHeight(const QString& family) { return std::max(16, QFontMetrics(FaceFont(family, 14)).height()); }

void MakeSpTbxFontCombo(QComboBox* combo)
{
    Q_ASSERT(combo);
    // A second call changes nothing, so the combo box keeps a single delegate and its FPopulated
    // state.
    if (DelegateOf(combo))
        return;
    auto* d = new TDelegate(combo);
    combo->setItemDelegate(d);
    combo->view()->setMinimumWidth(400);
    combo->installEventFilter(d);
}

bool FontComboPopulated(QComboBox* combo)
{
    const TDelegate* d = DelegateOf(combo);
    // Also false for a combo box that MakeSpTbxFontCombo has not prepared.
    return d && d->FPopulated;
}

void PopulateFontCombo(QComboBox* combo)
{
    // Fills the list without waiting for a press or key; a combo box without the delegate is left
    // alone.
    if (TDelegate* d = DelegateOf(combo))
        d->Populate();
}
