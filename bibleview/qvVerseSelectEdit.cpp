/*
 * Runs a text box whose drop-down offers candidates for what is typed. A key press edits the text
 * through the base class; its release asks the owner for candidates, rebuilds the rows and opens
 * or resizes the popup. FItems is the state shared by all of this: row n of the list stands for
 * FItems[n], so the two are changed together. A commit by Enter or mouse sets the text, closes the
 * popup and queues the owner's handler with a copy of the candidates. Losing the focus closes the
 * list, which is why the popup and its rows must leave the focus with the box.
 */
#include "qvVerseSelectEdit.h"

#include "qvBibleMenu.h"
#include "qvPopupForm.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// Time of the last mouse press in any verse select edit (milliseconds of a
// steady clock): two presses within PressSelectsAllMs select the whole text.
qint64 MouseDownCountTickCount = -1;
// The limit itself is outside: a second press after 299 ms selects all, one after 300 ms does not.
constexpr qint64 PressSelectsAllMs = 300;

qint64 TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keys the candidate list takes while it is open.
bool IsListKey(int key)
{
    // Enter is left out because its release commits instead of going to the list.
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Every row the same height, the list's own.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    TFixedRowDelegate(TVSEListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_list->ItemHeight()};
    }

private:
    TVSEListBox* m_list;
};

}  // namespace

// ---- TVSEListBox ----

TVSEListBox::TVSEListBox(QWidget* parent) : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    // A row that took the focus on a click would make the box lose it, and focusOutEvent would
    // close the list before the release could pick.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is down and the row would not follow
    // the pointer.
    setMouseTracking(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A horizontal bar would take its height from the rows that PopupHeight counts.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TFixedRowDelegate(this));
}

void TVSEListBox::SetItemHeight(int h)
{
    m_itemHeight = h;
    // The delegate's height is read during layout, so a new height shows only after the rows are
    // laid out again.
    doItemsLayout();
}

// For a widest text of 120 pixels, a 16 pixel scroll bar and a 1 pixel frame the result is 120 +
// 16 + 2 = 138.
int TVSEListBox::NeededWidth() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(item(i)->text()));
    return widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
           2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
}

void TVSEListBox::mouseMoveEvent(QMouseEvent* e)
{
    QListWidget::mouseMoveEvent(e);
    // Below the last row indexAt gives row -1, and the current row stays as it was.
    const int row = indexAt(e->position().toPoint()).row();
    if (row >= 0 && row != currentRow())
        setCurrentRow(row);
}

void TVSEListBox::mouseReleaseEvent(QMouseEvent* e)
{
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && currentRow() >= 0 && OnPick)
        OnPick();
}

// ---- TVerseSelectEdit ----

TVerseSelectEdit::TVerseSelectEdit(QWidget* parent) : QLineEdit(parent)
{
    // The prompt is drawn like ordinary text.
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, pal.color(QPalette::Text));
    setPalette(pal);

    FPopup = new TPopupForm(this);
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);  // the popup's height is ours to choose
    FList = new TVSEListBox(FPopup);
    FList->setFont(font());
    layout->addWidget(FList);
    FDefaultItemHeight = QFontMetrics(FList->font()).size(Qt::TextSingleLine, QStringLiteral("Wq")).height() + 10;
    FList->SetItemHeight(FDefaultItemHeight);
    FList->OnPick = [this] {
        const int row = FList->currentRow();
        if (row < 0 || row >= FItems.size())
            return;
        // CommitSelected leaves an empty box empty, so a picked row has to put its text in first.
        setText(FItems[row].text);
        end(false);
        setFocus(Qt::MouseFocusReason);
        CommitSelected();
    };

    FBibleMenu = new TBibleMenu(this);
    FButton = new QToolButton(this);
    FButton->setArrowType(Qt::DownArrow);
    FButton->setAutoRaise(true);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setObjectName(QStringLiteral("btnBibleMenu"));
    // The list closes on the press and the menu opens on the click, so the two are not open
    // together.
    connect(FButton, &QToolButton::pressed, this, &TVerseSelectEdit::ClosePopup);
    // The menu drops below the box, its right edge under the button when
    // there is no room to the right.
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (FBibleMenu->isVisible())
            return;
        FBibleMenu->popup(mapToGlobal(QPoint(0, height())));
    });
    PlaceButton();
}

TVerseSelectEdit::~TVerseSelectEdit() = default;

void TVerseSelectEdit::SetOnVerseClick(TVerseClickEvent handler)
{
    FBibleMenu->OnVerseClick = std::move(handler);
}

TVerseClickEvent TVerseSelectEdit::OnVerseClick() const
{
    return FBibleMenu->OnVerseClick;
}

void TVerseSelectEdit::SetTextWhenEmpty(const QString& value)
{
    FTextWhenEmpty = value;
    // A focused box has its prompt blanked; the stored value then appears when focusOutEvent
    // restores it.
    if (!hasFocus())
        setPlaceholderText(value);
}

void TVerseSelectEdit::SetTextEx(const QString& value)
{
    // With the old candidates gone, a following Enter has nothing to commit over the new text.
    FItems.clear();
    FList->clear();
    setText(value);
}

void TVerseSelectEdit::ClosePopup()
{
    FPopup->ClosePopup();
}

bool TVerseSelectEdit::GetPopupVisible() const
{
    // A popup on its way out may still be visible but counts as closed, so keys and wheel go their
    // normal way.
    return FPopup->isVisible() && !FPopup->IsClosing();
}

void TVerseSelectEdit::SelectAllText()
{
    QMetaObject::invokeMethod(this, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void TVerseSelectEdit::CommitSelected()
{
    // A freshly filled list has no current row (-1), so Enter without a choice takes the first
    // candidate. A row that is current but not selected counts as no choice too.
    int index = FList->currentRow();
    if (index < 0 || index >= FItems.size() || !FList->item(index) || !FList->item(index)->isSelected())
        index = 0;
    if (FItems.isEmpty())
        return;
    if (!text().isEmpty())
        setText(FItems[index].text);
    FPopup->ClosePopup();
    end(false);
    PostSelectedItem(index);
}

void TVerseSelectEdit::PostSelectedItem(int index)
{
    // The candidates as they are now: the handler may change the box's own.
    QMetaObject::invokeMethod(
        this,
        [this, index, items = FItems] {
            // Looked up when the queued call runs, so a handler taken away in between is simply
            // not called.
            if (OnSelectedItem)
                OnSelectedItem(this, items, index);
        },
        Qt::QueuedConnection);
}

void TVerseSelectEdit::keyPressEvent(QKeyEvent* e)
{
    // While the list is open its keys belong to it; the release acts on them.
    if (GetPopupVisible() && (IsListKey(e->key()) || IsEnterKey(e->key()))) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TVerseSelectEdit::keyReleaseEvent(QKeyEvent* e)
{
    QLineEdit::keyReleaseEvent(e);
    const int key = e->key();

    // The test is on the candidates, not on the popup, so Enter also commits while the list is
    // closed.
    if (IsEnterKey(key) && !FItems.isEmpty()) {
        CommitSelected();
        e->accept();
        return;
    }
    // Must come before the IsListKey branch, which would pass Escape on to the list.
    if (key == Qt::Key_Escape) {
        if (GetPopupVisible()) {
            FPopup->ClosePopup();
            e->accept();
        } else {
            e->ignore();
        }
        return;
    }
    if (IsListKey(key)) {
        // The list has no focus and sees no keys of its own; it moves its row on the press, so a
        // press and release pair is made for it.
        QKeyEvent press(QEvent::KeyPress, key, e->modifiers());
        QKeyEvent release(QEvent::KeyRelease, key, e->modifiers());
        QCoreApplication::sendEvent(FList, &press);
        QCoreApplication::sendEvent(FList, &release);
        e->accept();
        return;
    }
    // The release of the Tab that brought the focus here arrives in this box and must not drop the
    // list.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || (key >= Qt::Key_F1 && key <= Qt::Key_F24))
        return;

    if (text().isEmpty()) {
        FPopup->ClosePopup();
        return;
    }
    // The owner edits FItems in place, and FillList right after brings the rows back in step with
    // it.
    if (OnPopulate)
        OnPopulate(this, text(), FItems);
    FillList();
    if (FItems.isEmpty()) {
        // Nothing to offer: an open list would show stale rows.
        FPopup->ClosePopup();
        return;
    }
    ShowCandidates();
}

void TVerseSelectEdit::FillList()
{
    FList->clear();
    for (const TRefPickLine& line : std::as_const(FItems))
        FList->addItem(line.text);
}

int TVerseSelectEdit::PopupWidth() const
{
    return std::max(width(), FList->NeededWidth());
}

int TVerseSelectEdit::PopupHeight() const
{
    // Three candidates in rows of 27 pixels give 3 * 27 + 2 = 83; twenty are cut to twelve rows
    // and give 326.
    const int rows = std::min<int>(FItems.size(), MaxShownRows);
    return FList->ItemHeight() * rows + 2;
}

void TVerseSelectEdit::ShowCandidates()
{
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // A popup that is already open is not opened again, only moved and resized below.
    if (!FPopup->isVisible() || FPopup->IsClosing()) {
        FPopup->CloseOnLostFocus = false;
        FPopup->TopMost = true;
        FPopup->Popup(window(), topLeft.x(), topLeft.y() + height(), PopupWidth(), PopupHeight());
    }

    const int w = PopupWidth();
    int left = topLeft.x();
    if (const QScreen* s = screen()) {
        const QRect wa = s->availableGeometry();
        // QRect::right() is one less than this edge. With an area from 0 to 1920, a popup of 400
        // at 1700 would end at 2100 and moves left to 1520; one wider than the area starts at its
        // left edge.
        const int waRight = wa.x() + wa.width();
        if (left + w > waRight)
            left = std::max(wa.x(), waRight - w);
    }
    FPopup->setGeometry(left, FPopup->y(), w, FPopup->height());
    if (FPopup->height() != PopupHeight())
        FPopup->SetNewHeight(PopupHeight());

    // Showing a window can move the focus, and the caret has to stay in the box.
    setFocus(Qt::OtherFocusReason);
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void TVerseSelectEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    setPlaceholderText(QString());
}

void TVerseSelectEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    setPlaceholderText(FTextWhenEmpty);
    ClosePopup();
}

void TVerseSelectEdit::NoteMousePress()
{
    const qint64 now = TickCount();
    // A value of -1 means no press yet. Presses at 1000, 1200 and 1400 select all on the second
    // and again on the third.
    if (MouseDownCountTickCount >= 0 && now - MouseDownCountTickCount < PressSelectsAllMs)
        SelectAllText();
    MouseDownCountTickCount = now;
}

void TVerseSelectEdit::mousePressEvent(QMouseEvent* e)
{
    QLineEdit::mousePressEvent(e);
    NoteMousePress();
}

void TVerseSelectEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt turns the second of two quick presses into a double click.
    QLineEdit::mouseDoubleClickEvent(e);
    NoteMousePress();
}

void TVerseSelectEdit::wheelEvent(QWheelEvent* e)
{
    if (GetPopupVisible()) {
        QCoreApplication::sendEvent(FList->viewport(), e);
        e->accept();
    } else {
        // An ignored wheel event goes on to the parent, which can scroll with it.
        e->ignore();
    }
}

void TVerseSelectEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    if (OnAfterPaint)
        OnAfterPaint(this);
}

void TVerseSelectEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    PlaceButton();
}

void TVerseSelectEdit::SetButtonWidth(int width)
{
    if (FButtonWidth == width)
        return;
    FButtonWidth = width;
    PlaceButton();
}

void TVerseSelectEdit::PlaceButton()
{
    // For a box of 200 by 24 with a frame of 2 and a narrow size hint, the button is 20 wide and
    // starts at 200 - 2 - 20 = 178.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int h = std::max(0, height() - 2 * frame);
    const int w = FButtonWidth >= 0 ? FButtonWidth : std::max(h, FButton->sizeHint().width());
    FButton->setVisible(w > 0);
    FButton->setGeometry(width() - frame - w, frame, w, h);
    // Keeps the text from running under the button; a width of 0 gives the room back.
    setTextMargins(0, 0, w, 0);
}
